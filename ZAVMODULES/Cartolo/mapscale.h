#pragma once
// The scale bar in the lower right corner of the map: a label over five black and white blocks
// whose total length stands for a round distance at the zoom level and latitude.

#include <QGraphicsItem>

class MapScale : public QGraphicsItem
{
public:
    explicit MapScale(QGraphicsItem *parent = nullptr);

    void setScale(int zoomLevel, double latitude);
    int zoomLevel() const;
    double metresPerPixel() const;
    // The distance the bar stands for, in kilometres, its label and its length in pixels.
    double distanceKm() const;
    QString label() const;
    double barLength() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    int mZoom = 1;
    // Before the first setScale the bar stands for the equator at zoom 1.
    double mMetresPerPixel = 2 * 3.141592653589793 * 6378137 / (2 * 256);
};
