#include "zavmdiarea.h"

#include <QApplication>
#include <QMdiSubWindow>

ZAVMdiArea::ZAVMdiArea(QWidget *parent) : QMdiArea(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &ZAVMdiArea::setFocused);
    connect(this, &QMdiArea::subWindowActivated, this, &ZAVMdiArea::setFocusToWidget);
}

ZAVMdiArea::~ZAVMdiArea() = default;

void ZAVMdiArea::setFocused(QWidget *, QWidget *) {}

void ZAVMdiArea::setFocusToWidget(QMdiSubWindow *) {}
