/*
 * Draws a warning picture on the time table at a height the code works out itself, since the item
 * is exempt from the view's transform. setPixmapHeight loads the picture and fixes the unzoomed
 * size; boundingRect and paint then multiply that size by the shared scale's zoom, except in the
 * overview map, where paint takes the map height as it is. The scale is a borrowed pointer that
 * has to outlive the item.
 */
#include "zavtimetablepixmapitem.h"

#include "duravo.h"
#include "zavtimetablescale.h"

#include <QPainter>
#include <QWidget>

class ZAVTimeTablePixmapItemPrivate
{
public:
    QPixmap source;
    double height = 0.0;
    double width = 0.0;
    double mapHeight = 0.0;
    ZAVTimeTableScale *scale = nullptr;
    // The last scaled picture, by height, so a repaint at the same zoom does not scale again.
    QPixmap scaled;
    int scaledHeight = -1;

    // Keeps one picture only, so painting in turn at two heights scales anew at each change. A
    // null source or a height of 0 gives a null picture, which paint skips.
    const QPixmap &scaledTo(int h)
    {
        if (h != scaledHeight) {
            scaledHeight = h;
            scaled = (source.isNull() || h <= 0) ? QPixmap()
                                                  : source.scaledToHeight(h, Qt::SmoothTransformation);
        }
        return scaled;
    }
};

ZAVTimeTablePixmapItem::ZAVTimeTablePixmapItem(ZAVTimeTableScale *scale, QGraphicsItem *parent)
    : QGraphicsPixmapItem(parent), d(new ZAVTimeTablePixmapItemPrivate)
{
    d->scale = scale;
    setFlags(QGraphicsItem::ItemIgnoresTransformations | QGraphicsItem::ItemSendsGeometryChanges);
}

ZAVTimeTablePixmapItem::~ZAVTimeTablePixmapItem() = default;

void ZAVTimeTablePixmapItem::setPixmapHeight(int h)
{
    d->source = GetDuravo()->createPixmap(QStringLiteral("log_warning.png"), QString());
    // Every overlap marker of a board shows the same picture at the same height: scale it once.
    QPixmap shown;
    if (!d->source.isNull() && h > 0) {
        const QString key = QStringLiteral("log_warning.png#HEIGHT#%1").arg(h);
        if (GetDuravo()->isPixmapCached(key)) {
            shown = GetDuravo()->createPixmap(key, QString());
        } else {
            shown = d->source.scaledToHeight(h, Qt::SmoothTransformation);
            GetDuravo()->addPixmapToCache(key, shown);
        }
    }
    // boundingRect is built from width and height, so the scene has to be told before they change.
    prepareGeometryChange();
    setPixmap(shown);
    d->width = shown.width();
    d->height = shown.height();
    // The source was loaded anew, so a picture scaled from the former one must not be reused.
    d->scaledHeight = -1;
}

void ZAVTimeTablePixmapItem::setMapHeight(double h)
{
    d->mapHeight = h;
}

double ZAVTimeTablePixmapItem::mapHeight() const
{
    return d->mapHeight;
}

double ZAVTimeTablePixmapItem::markerWidth() const
{
    return d->width;
}

double ZAVTimeTablePixmapItem::markerHeight() const
{
    return d->height;
}

QRectF ZAVTimeTablePixmapItem::boundingRect() const
{
    return QRectF(0, 0, d->scale->zoomX() * d->width, d->scale->zoomY() * d->height);
}

QPainterPath ZAVTimeTablePixmapItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void ZAVTimeTablePixmapItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    const bool inMap = widget && widget->property("objectType").toString() == QLatin1String("ViewportMap");
    // Truncated to whole pixels: zoom 1.5 on a height of 25 gives 37.
    const int h = inMap ? static_cast<int>(d->mapHeight) : static_cast<int>(d->scale->zoomY() * d->height);
    const QPixmap &picture = d->scaledTo(h);
    if (!picture.isNull())
        painter->drawPixmap(offset(), picture);
}

int ZAVTimeTablePixmapItem::type() const
{
    return Type;
}
