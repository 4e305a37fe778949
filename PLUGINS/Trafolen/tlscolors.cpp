/*
 * Defines the shared drawing colours, orange by its own RGBA values.
 */
#include "tlscolors.h"

const QColor colorGreen(Qt::green);
const QColor colorBlue(Qt::blue);
const QColor colorDarkGreen(Qt::darkGreen);
const QColor colorOrange(255, 140, 0, 255);
const QColor colorRed(Qt::red);
