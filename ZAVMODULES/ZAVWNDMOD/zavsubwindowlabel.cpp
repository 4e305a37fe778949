/*
 * Turns mouse input on the label into signals for its owner, with a flag set by a left press and
 * cleared by a release deciding whether moves count as a drag.
 */
#include "zavsubwindowlabel.h"

#include <QMouseEvent>

ZAVSubWindowLabel::ZAVSubWindowLabel(QWidget *parent) : QLabel(parent) {}

ZAVSubWindowLabel::~ZAVSubWindowLabel() = default;

void ZAVSubWindowLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        mDragging = true;
        mPressPosition = parentWidget() ? mapToParent(event->pos()) : event->pos();
    }
    QLabel::mousePressEvent(event);
}

void ZAVSubWindowLabel::mouseReleaseEvent(QMouseEvent *event)
{
    mDragging = false;
    QLabel::mouseReleaseEvent(event);
}

void ZAVSubWindowLabel::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}

void ZAVSubWindowLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (!mDragging)
        return;
    // The press point is in parent coordinates, so the label's offset cancels out: at x 10,
    // pressed at 5 and moved to 25, it gives 25 - 15 + 10 = 20.
    const QPoint distance = event->pos() - mPressPosition;
    emit labelMoved(parentWidget() ? mapToParent(distance) : distance);
}
