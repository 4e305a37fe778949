#pragma once
// The five colours the network drawing paints with; the symbol legend shows the same ones.

#include <QColor>

extern const QColor colorGreen;     // fill of a graphics point
extern const QColor colorBlue;      // fill of stock and buffer waypoints
extern const QColor colorDarkGreen; // route pen, both directions active
extern const QColor colorOrange;    // route pen, one direction active
extern const QColor colorRed;       // route pen, no direction active
