#pragma once
// The graphics view of the map element. Wheel turns reach the map item as one step each, taken
// from the wheel's angle: the vertical part, or the horizontal one when the vertical is 0.

#include <QGraphicsView>
#include <QPointer>

class MapItem;

class MapView : public QGraphicsView
{
    Q_OBJECT
public:
    MapView(QGraphicsScene *scene, QWidget *parent = nullptr);
    void setMapItem(MapItem *map);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QPointer<MapItem> mMap;
};
