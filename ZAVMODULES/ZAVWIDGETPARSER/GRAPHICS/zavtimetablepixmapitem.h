#pragma once
// The warning marker on a time-table bar that overlaps others: the warning picture, as high as a
// bar in the time table's view (scaled with the vertical zoom) and at its own height in the
// overview map. Its tool tip lists the overlapping tasks.

#include "zavwidgetparser_export.h"

#include <QGraphicsPixmapItem>

#include <memory>

class ZAVTimeTablePixmapItemPrivate;
class ZAVTimeTableScale;

class ZAVWIDGETPARSER_EXPORT ZAVTimeTablePixmapItem : public QGraphicsPixmapItem
{
public:
    enum { Type = QGraphicsItem::UserType + 4 };

    explicit ZAVTimeTablePixmapItem(ZAVTimeTableScale *scale, QGraphicsItem *parent = nullptr);
    ~ZAVTimeTablePixmapItem() override;

    // The warning picture scaled to height h; width and height follow from it.
    void setPixmapHeight(int h);
    void setMapHeight(double h);
    double mapHeight() const;
    double markerWidth() const;
    double markerHeight() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override;

private:
    const std::unique_ptr<ZAVTimeTablePixmapItemPrivate> d;
};
