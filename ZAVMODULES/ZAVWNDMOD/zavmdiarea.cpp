/*
 * Derives the area's minimum size from the sub-windows that fill it, and asks for a new layout
 * when one of them changes state or visibility. The event filter only calls updateGeometry; the
 * surrounding layout then reads minimumSizeHint again.
 */
#include "zavmdiarea.h"

#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>

ZAVMdiArea::ZAVMdiArea(QWidget *parent) : QMdiArea(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &ZAVMdiArea::setFocused);
    connect(this, &QMdiArea::subWindowActivated, this, &ZAVMdiArea::setFocusToWidget);
}

ZAVMdiArea::~ZAVMdiArea() = default;

QSize ZAVMdiArea::minimumSizeHint() const
{
    QSize least = QMdiArea::minimumSizeHint();
    const QMargins margins = viewportMargins();
    const int frame = 2 * frameWidth();
    const QSize around(margins.left() + margins.right() + frame, margins.top() + margins.bottom() + frame);
    for (QMdiSubWindow *subWindow : subWindowList()) {
        // Hidden sub-windows need no room, and outside the tabbed view a sub-window that is not
        // maximised can be moved or scrolled to.
        if (subWindow->isHidden() || (viewMode() != TabbedView && !subWindow->isMaximized()))
            continue;
        // The larger value wins in each direction: minimum 300x100 and hint 200x150 give 300x150,
        // or 302x152 with a frame of 1 and no margins.
        least = least.expandedTo(subWindow->minimumSize().expandedTo(subWindow->minimumSizeHint()) + around);
    }
    return least;
}

bool ZAVMdiArea::eventFilter(QObject *watched, QEvent *event)
{
    // The area watches its sub-windows (QMdiArea installs the filter): a sub-window that is
    // maximised, restored, shown or hidden changes the room the area asks for.
    switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
        if (auto *subWindow = qobject_cast<QMdiSubWindow *>(watched); subWindow && subWindow->mdiArea() == this)
            updateGeometry();
        break;
    default:
        break;
    }
    return QMdiArea::eventFilter(watched, event);
}

void ZAVMdiArea::setFocused(QWidget *, QWidget *) {}

void ZAVMdiArea::setFocusToWidget(QMdiSubWindow *) {}
