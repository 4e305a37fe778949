#pragma once
// The drawing surface of the current quadrant: the graphics items of its waypoints and routes
// over its background image. A rubber band drawn with Ctrl held selects items; when it marked
// at least one route, the routes go out with routesSelected on release. The items belong to the
// model objects; the sheet only adds them to the scene and takes them out.

#include <QGraphicsScene>
#include <QList>
#include <QPointF>

class QGraphicsPixmapItem;
class QGraphicsSceneMouseEvent;
class Route;

class Sheet : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit Sheet(QObject *parent = nullptr);
    ~Sheet() override;

    // Every item leaves the scene (not deleted); the background item is forgotten.
    void clearItems();
    // The user's choice of background for the current quadrant (empty: none); saved at once.
    void setBackgroundImage(const QString &fileName);
    QGraphicsPixmapItem *backgroundItem() const { return mBackground; }

signals:
    void routesSelected(QList<Route *> &routes);

public slots:
    void updateGraphics();
    // The sheet's area: the network's items with a margin, not every place an item ever was (a
    // view centres the area, so an area grown by items placed and moved while loading left the
    // network off-centre); it grows when an item is moved beyond it.
    void fitToNetwork();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QPointF mOrigin;
    QGraphicsPixmapItem *mBackground = nullptr;
};
