/*
 * Creates the Qt application and returns what ZAVStewardo::run gives back.
 */
#include "zavstewardo.h"
#include "zavprogramfolder.h"

#include <QApplication>

int main(int argc, char **argv)
{
    ZAVProgramFolder::keepFilesPrivate();
    QApplication app(argc, argv);
    return ZAVStewardo::run(argc, argv);
}
