#include "sheet.h"

#include "company.h"
#include "logmodule.h"
#include "quadrant.h"
#include "route.h"
#include "tlsdatasaver.h"
#include "tlsdatastore.h"

#include <QBrush>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPixmap>

#define TLSLOG(level) ZAVLOG(level, QStringLiteral("Trafolen"))

Sheet::Sheet(QObject *parent)
    : QGraphicsScene(parent)
{
    setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
    // Without a spatial index: a frame walks the items in stacking order instead of sorting what
    // a tree lookup found (the waypoints' circles and labels are child items), and dragging a
    // waypoint with its routes re-files nothing.
    setItemIndexMethod(QGraphicsScene::NoIndex);
    // The model's items must be out of the scene before the store deletes their objects.
    if (TLSDataStore *store = TLSDataStore::instance())
        connect(store, &TLSDataStore::companiesAboutToBeCleared, this, &Sheet::clearItems);
    // An item moved beyond the area widens it, so that the view can scroll to it.
    connect(this, &QGraphicsScene::changed, this, [this] {
        const QRectF network = itemsBoundingRect();
        if (!network.isEmpty() && !sceneRect().contains(network))
            setSceneRect(sceneRect().united(network.adjusted(-40, -40, 40, 40)));
    });
}

Sheet::~Sheet()
{
    // The waypoint and route items belong to the model: they leave before the scene deletes
    // what it still holds.
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all)
        if (item != mBackground && !item->parentItem())
            removeItem(item);
}

void Sheet::clearItems()
{
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all)
        if (item->scene() && !item->parentItem())
            removeItem(item);
    // The background item is ours; once out of the scene nothing else holds it.
    delete mBackground;
    mBackground = nullptr;
}

void Sheet::updateGraphics()
{
    TLSDataStore *store = TLSDataStore::instance();
    if (!store)
        return;
    for (QGraphicsItem *item : store->graphicsItems())
        if (!item->scene())
            addItem(item);
    fitToNetwork();
    Company *company = store->currentCompany();
    Quadrant *quadrant = company ? company->currentQuadrant() : nullptr;
    if (!quadrant || mBackground)
        return;
    // The name comes from the host and is only read as a picture; a name that does not exist
    // here (a drive or share of another system) leaves the background empty.
    QPixmap picture;
    const QString name = quadrant->image();
    if (!name.isEmpty() && !(QFileInfo::exists(name) && picture.load(name)))
        TLSLOG(WARNING) << "Background image of quadrant " << quadrant->key() << " not readable: " << name;
    mBackground = addPixmap(picture);
    mBackground->setZValue(-1.0);
    fitToNetwork();
}

void Sheet::fitToNetwork()
{
    const qreal margin = 40;
    const QRectF network = itemsBoundingRect();
    if (network.isEmpty())
        return;
    setSceneRect(network.adjusted(-margin, -margin, margin, margin));
}

void Sheet::setBackgroundImage(const QString &fileName)
{
    TLSDataStore *store = TLSDataStore::instance();
    Company *company = store ? store->currentCompany() : nullptr;
    Quadrant *quadrant = company ? company->currentQuadrant() : nullptr;
    if (!quadrant)
        return;
    quadrant->setImage(fileName);
    quadrant->setState(TLSObject::Modified);
    if (store->dataSaver())
        store->dataSaver()->saveQuadrant(quadrant);
    if (mBackground) {
        if (mBackground->scene())
            removeItem(mBackground);
        delete mBackground;
        mBackground = nullptr;
    }
    updateGraphics();
    invalidate(QRectF(), QGraphicsScene::AllLayers);
}

void Sheet::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->modifiers() == Qt::ControlModifier && event->button() == Qt::LeftButton)
        mOrigin = event->scenePos();
    QGraphicsScene::mousePressEvent(event);
}

void Sheet::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!views().isEmpty() && mOrigin != QPointF(0, 0)) {
        const int x0 = int(mOrigin.x());
        const int y0 = int(mOrigin.y());
        const int x1 = int(event->scenePos().x());
        const int y1 = int(event->scenePos().y());
        QPainterPath area;
        area.addRect(QRectF(x0, y0, qAbs(x0 - x1), qAbs(y0 - y1)));
        setSelectionArea(area, Qt::IntersectsItemShape, views().first()->transform());
        return;
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void Sheet::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    const bool rubberBand = mOrigin != QPointF(0, 0);
    mOrigin = QPointF(0, 0);
    QGraphicsScene::mouseReleaseEvent(event);
    if (!rubberBand)
        return;
    // The marked routes, in the scene's order, for the multi-selection dialog.
    QList<Route *> routes;
    for (QGraphicsItem *item : items(Qt::AscendingOrder))
        if (item->isSelected())
            if (auto *route = dynamic_cast<Route *>(item))
                routes << route;
    if (!routes.isEmpty())
        emit routesSelected(routes);
}
