#pragma once
// The graphics view that shows a picture in the zoomable picture and the full-screen viewer.
// It reports double clicks, and while it is zoomable, Control with the mouse wheel zooms by a
// tenth per notch (never below a factor of 0.1, so that a fast backward spin cannot collapse or
// mirror the picture); every other wheel event scrolls.

#include "zavwidgetparser_export.h"

#include <QGraphicsView>

class ZAVWIDGETPARSER_EXPORT ZAVImageGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit ZAVImageGraphicsView(QWidget *parent = nullptr);
    ZAVImageGraphicsView(QGraphicsScene *scene, QWidget *parent = nullptr);
    ~ZAVImageGraphicsView() override;

    bool isZoomable() const;
    void setZoomable(bool zoomable);

signals:
    void signalDoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool mZoomable = false;
};
