/*
 * Keeps a parsed SVG together with one raster image of it. Loading drops the image, and draw()
 * makes a new one through render() only when none fits the target. The renderer handed out is the
 * one used here, so loading through it directly leaves an old image in place.
 */
#include "qtsvgpixmapcache.h"

#include <QPainter>
#include <QSvgRenderer>

class QtSvgPixmapCachePrivate
{
public:
    QSvgRenderer renderer;
    QPixmap pixmap;
};

QtSvgPixmapCache::QtSvgPixmapCache(QObject *parent) : QObject(parent), d(new QtSvgPixmapCachePrivate)
{
}

// The cast picks the QObject constructor; a bare nullptr would also match the QString one.
QtSvgPixmapCache::QtSvgPixmapCache(const QString &fileName) : QtSvgPixmapCache(static_cast<QObject *>(nullptr))
{
    load(fileName);
}

QtSvgPixmapCache::~QtSvgPixmapCache() = default;

bool QtSvgPixmapCache::load(const QString &fileName)
{
    d->pixmap = QPixmap();
    return d->renderer.load(fileName);
}

bool QtSvgPixmapCache::load(const QByteArray &data)
{
    d->pixmap = QPixmap();
    return d->renderer.load(data);
}

bool QtSvgPixmapCache::isValid() const
{
    return d->renderer.isValid();
}

QSize QtSvgPixmapCache::defaultSize() const
{
    return d->renderer.defaultSize();
}

void QtSvgPixmapCache::render(const QSizeF &size)
{
    d->pixmap = QPixmap(size.toSize());
    d->pixmap.fill(Qt::transparent);
    if (d->pixmap.isNull())
        return;
    QPainter painter(&d->pixmap);
    d->renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(d->pixmap.size())));
}

void QtSvgPixmapCache::draw(QPainter *painter, const QRectF &rect)
{
    if (!isValid() || !painter)
        return;
    // Sizes are compared after rounding, as render() rounds: 10.2 and 10.4 both give 10 and share
    // one pixmap.
    if (d->pixmap.isNull() || d->pixmap.size() != rect.size().toSize())
        render(rect.size());
    // An empty rect gives a null pixmap even after render().
    if (!d->pixmap.isNull())
        painter->drawPixmap(rect.topLeft(), d->pixmap);
}

QPixmap QtSvgPixmapCache::pixmap() const
{
    return d->pixmap;
}

QSvgRenderer *QtSvgPixmapCache::renderer() const
{
    return &d->renderer;
}
