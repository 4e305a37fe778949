#pragma once
// The frame of the overview map: the part of the time-table scene that the time table's view
// shows. It lives in the shared scene but paints only in the map, where it can be dragged.
// The scene deletes it with its other graphics at a refill; the map is told through
// setDestroyedHandler so it never touches a deleted frame.

#include "zavwidgetparser_export.h"

#include <QGraphicsRectItem>

#include <functional>

class ZAVWIDGETPARSER_EXPORT ZAVTimeTableViewportRect : public QGraphicsRectItem
{
public:
    enum { Type = QGraphicsItem::UserType + 10 };

    explicit ZAVTimeTableViewportRect(QGraphicsItem *parent = nullptr);
    ~ZAVTimeTableViewportRect() override;

    void setSize(double width, double height);
    double frameWidth() const;
    double frameHeight() const;
    void setDestroyedHandler(std::function<void()> handler);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;

private:
    double mWidth = 0.0;
    double mHeight = 0.0;
    std::function<void()> mDestroyed;
};
