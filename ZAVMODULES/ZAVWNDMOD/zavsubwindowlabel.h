#pragma once
// A label of the MDI sub-window's label bar (ZAVMdiSubWindow). The label bar stands in for the
// title bar, so the label turns a double click and a drag with the left button into signals
// with which the sub-window maximizes itself or follows the mouse.

#include "zavwndmod_export.h"

#include <QLabel>
#include <QPoint>

class ZAVWNDMOD_EXPORT ZAVSubWindowLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ZAVSubWindowLabel(QWidget *parent = nullptr);
    ~ZAVSubWindowLabel() override;

signals:
    void doubleClicked();
    // The distance dragged so far, in the coordinates of the label's parent.
    void labelMoved(QPoint distance);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint mPressPosition;
    bool mDragging = false;
};
