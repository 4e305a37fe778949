#include "zavstewardo.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return ZAVStewardo::run(argc, argv);
}
