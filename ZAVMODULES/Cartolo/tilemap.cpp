/*
 * Draws a Web Mercator map from tiles, with map objects and overlays on top. Positions pass
 * through one world plane: a coordinate is projected at zoom 0, multiplied by the scale and taken
 * relative to the widget's top left corner. A change of zoom, centre, size or template runs
 * through viewChanged, which cancels requests outside the view, starts the ones it lacks, repaints
 * and emits the signal. A finished reply is checked, decoded and cached, and the repaint it asks
 * for shows it. Painting reads tiles from the cache only and starts no request.
 */
#include "tilemap.h"

#include "geomapobject.h"
#include "geomapoverlay.h"
#include "logmodule.h"

#include <QBuffer>
#include <QCache>
#include <QGraphicsSceneResizeEvent>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

const double Pi = 3.141592653589793;
// Web Mercator stops short of the poles, where the projection is infinite.
const double MaxLatitude = 85.05112877980659;

double clampLatitude(double latitude)
{
    return std::max(-MaxLatitude, std::min(MaxLatitude, latitude));
}

// Brings a longitude into -180 to 180, leaving both ends as they are. 190 gives fmod(370, 360) =
// 10 and so -170; -190 gives -10, raised to 350, and so 170.
double normalizedLongitude(double longitude)
{
    if (longitude >= -180.0 && longitude <= 180.0)
        return longitude;
    double l = std::fmod(longitude + 180.0, 360.0);
    if (l < 0)
        l += 360.0;
    return l - 180.0;
}

// The cache and the pending requests share this key, so x must already be wrapped into the world;
// otherwise one tile would be fetched under several names.
QString tileKey(int z, int x, int y)
{
    return QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y);
}

struct TileId
{
    int z, x, y;
};

// The cache counts in KiB; a tile costs at least a full tile of 32-bit colour.
const int FullTileCost = TileMap::TileSize * TileMap::TileSize * 4 / 1024;

// Bytes are rounded up to whole KiB, and a small picture is charged 256 * 256 * 4 / 1024 = 256 KiB
// all the same, so that the cache's limit bounds the number of tiles as well as their memory.
int tileCost(const QImage &image)
{
    return std::max(FullTileCost, int((image.sizeInBytes() + 1023) / 1024));
}

// A picture in the cache; the bytes of all of them are counted as they come and go.
struct CachedTile
{
    CachedTile(const QImage &image, qint64 *total) : image(image), total(total) { *total += image.sizeInBytes(); }
    ~CachedTile() { *total -= image.sizeInBytes(); }
    // A copy would take its bytes off the total on destruction without ever having added them.
    CachedTile(const CachedTile &) = delete;
    CachedTile &operator=(const CachedTile &) = delete;

    const QImage image;
    qint64 *const total;
};

} // namespace

class TileMapPrivate
{
public:
    explicit TileMapPrivate(TileMap *q) : q(q), cache(TileMap::TileCacheCapacity * FullTileCost) {}

    // The centre in pixels of the whole world at the current zoom.
    QPointF centerWorld() const { return TileMap::worldPosition(center.latitude(), center.longitude()) * q->scale(); }
    QPointF topLeft() const
    {
        const QSizeF s = q->size();
        return centerWorld() - QPointF(s.width() / 2.0, s.height() / 2.0);
    }
    QGeoCoordinate worldToCoordinate(const QPointF &world) const;
    QList<TileId> visibleTiles() const;
    void viewChanged();
    void requestTiles();
    void tileFinished(QNetworkReply *reply);
    QImage decodeTile(const QString &key, const QByteArray &bytes) const;
    bool templateFetchable() const;

    TileMap *q;
    QString urlTemplate;
    bool templateUsable = false;
    int zoom = 3;
    QGeoCoordinate center{0.0, 0.0};
    QList<GeoMapObject *> objects;
    QList<GeoMapOverlay *> overlays;
    // Grows with each object added and settles the order of objects with equal z values.
    quint64 nextSerial = 1;
    qint64 cachedBytes = 0; // declared before the cache, which takes from it until it is gone
    QCache<QString, CachedTile> cache;
    // Running replies by tile key; an entry goes when its reply finishes or its tile leaves the
    // view.
    QHash<QString, QNetworkReply *> pending;
    QNetworkAccessManager *network = nullptr;
};

// The inverse of worldPosition at the current scale. A y in the middle of the world gives n = 0
// and latitude 0; y = 0 gives n = pi and about 85.05, the northern limit. Positions past the edges
// are clamped in latitude and wrapped in longitude.
QGeoCoordinate TileMapPrivate::worldToCoordinate(const QPointF &world) const
{
    const double size = TileMap::TileSize * q->scale();
    const double lon = world.x() / size * 360.0 - 180.0;
    const double n = Pi - 2.0 * Pi * world.y() / size;
    const double lat = 180.0 / Pi * std::atan(0.5 * (std::exp(n) - std::exp(-n)));
    return QGeoCoordinate(clampLatitude(lat), normalizedLongitude(lon));
}

// Rows are cut to the world, columns are wrapped around it. For a 600 by 400 widget centred on 0,
// 0 at zoom 1 the top left corner is (-44, 56): rows 0 to 1, columns -1 to 2. The loop stops after
// columns -1 and 0, which become 1 and 0, because the world has only two columns.
QList<TileId> TileMapPrivate::visibleTiles() const
{
    QList<TileId> tiles;
    const QSizeF s = q->size();
    if (s.width() <= 0 || s.height() <= 0)
        return tiles;
    const QPointF tl = topLeft();
    const int count = 1 << zoom;
    const int x0 = int(std::floor(tl.x() / TileMap::TileSize));
    // The 1 taken off keeps out a tile that starts exactly at the far edge: a width of 256 from x
    // = 0 needs column 0 alone.
    const int x1 = int(std::floor((tl.x() + s.width() - 1) / TileMap::TileSize));
    const int y0 = std::max(0, int(std::floor(tl.y() / TileMap::TileSize)));
    const int y1 = std::min(count - 1, int(std::floor((tl.y() + s.height() - 1) / TileMap::TileSize)));
    QSet<QString> seen;
    for (int y = y0; y <= y1; ++y) {
        // The world repeats from west to east; a wide view shows each tile once in the list.
        for (int x = x0; x <= x1 && x - x0 < count; ++x) {
            // The remainder of a negative number is negative in C++, so count is added before the
            // second remainder: with 8 columns, -1 becomes 7.
            const int wx = ((x % count) + count) % count;
            tiles.append({zoom, wx, y});
        }
    }
    return tiles;
}

bool TileMapPrivate::templateFetchable() const
{
    return templateUsable;
}

void TileMapPrivate::viewChanged()
{
    requestTiles();
    q->update();
    emit q->viewChanged();
}

// Brings the running requests in line with the view. Cancelling comes before the check of the
// template, so requests out of view end even when no new ones may start.
void TileMapPrivate::requestTiles()
{
    const QList<TileId> tiles = visibleTiles();
    QSet<QString> wanted;
    for (const TileId &t : tiles)
        wanted.insert(tileKey(t.z, t.x, t.y));

    // Tiles that left the view are not worth the traffic any more.
    const QList<QString> keys = pending.keys();
    // The loop runs over a copy of the keys because take() removes entries from pending on the
    // way.
    for (const QString &key : keys) {
        if (!wanted.contains(key)) {
            QNetworkReply *reply = pending.take(key);
            // Disconnected first: abort() emits finished, which would otherwise lead into
            // tileFinished for a reply already dealt with here.
            reply->disconnect(q);
            reply->abort();
            reply->deleteLater();
        }
    }
    if (!templateFetchable())
        return;
    if (!network)
        network = new QNetworkAccessManager(q);
    for (const TileId &t : tiles) {
        const QString key = tileKey(t.z, t.x, t.y);
        if (cache.contains(key) || pending.contains(key))
            continue;
        QString url = urlTemplate;
        url.replace(QLatin1String("{z}"), QString::number(t.z))
            .replace(QLatin1String("{x}"), QString::number(t.x))
            .replace(QLatin1String("{y}"), QString::number(t.y));
        QNetworkRequest request{QUrl(url)};
        // Redirects are followed, except from https down to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = network->get(request);
        // tileFinished learns from this property which tile the reply was for.
        reply->setProperty("tileKey", key);
        pending.insert(key, reply);
        QObject::connect(reply, &QNetworkReply::finished, q, [this, reply] { tileFinished(reply); });
        // An answer beyond the bound is not read into memory.
        QObject::connect(reply, &QNetworkReply::downloadProgress, q, [reply](qint64 received, qint64 total) {
            // The total is -1 while the length is unknown, so the bytes received are checked too;
            // an announced length over the bound ends the transfer early.
            if (received > TileMap::MaximumTileBytes || total > TileMap::MaximumTileBytes) {
                // Set before abort(), since that leads to tileFinished, which tells this case from
                // other errors by the property.
                reply->setProperty("tooLarge", true);
                reply->abort();
            }
        });
    }
}

void TileMapPrivate::tileFinished(QNetworkReply *reply)
{
    const QString key = reply->property("tileKey").toString();
    // The entry goes only if it still belongs to this reply; one made for a newer request of the
    // same tile would stay.
    if (pending.value(key) == reply)
        pending.remove(key);
    // Deletion waits for the event loop because this runs inside a signal of the reply itself.
    reply->deleteLater();
    // Asked before error(), as the abort also leaves an error on the reply and the log is to name
    // the size as the cause.
    if (reply->property("tooLarge").toBool()) {
        ZAVLOG(WARNING, QStringLiteral("Cartolo"))
            << QStringLiteral("Tile %1 dropped: larger than %2 bytes").arg(key).arg(TileMap::MaximumTileBytes);
        return;
    }
    // A failed or broken tile stays missing; the next change of view asks for it again.
    if (reply->error() != QNetworkReply::NoError) {
        ZAVLOG(DEBUG, QStringLiteral("Cartolo")) << QStringLiteral("Tile %1 not loaded: %2").arg(key, reply->errorString());
        return;
    }
    // One byte more than the bound is read, so that decodeTile can tell an answer that is too long
    // from one that just fits.
    const QImage image = decodeTile(key, reply->read(TileMap::MaximumTileBytes + 1));
    if (image.isNull())
        return;
    // The cache owns the tile from here on and may delete others to make room; their destructors
    // lower cachedBytes.
    cache.insert(key, new CachedTile(image, &cachedBytes), tileCost(image));
    q->update();
}

// Checks go from cheap to costly: the byte count, the size in the header, then the pixels.
// Whatever is refused comes back as a null image, which the caller does not cache.
QImage TileMapPrivate::decodeTile(const QString &key, const QByteArray &bytes) const
{
    if (bytes.size() > TileMap::MaximumTileBytes) {
        ZAVLOG(WARNING, QStringLiteral("Cartolo"))
            << QStringLiteral("Tile %1 dropped: larger than %2 bytes").arg(key).arg(TileMap::MaximumTileBytes);
        return QImage();
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the picture's header, before any pixel is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        ZAVLOG(DEBUG, QStringLiteral("Cartolo")) << QStringLiteral("Tile %1 is no picture").arg(key);
        return QImage();
    }
    if (size.width() > TileMap::MaximumTileSide || size.height() > TileMap::MaximumTileSide) {
        ZAVLOG(WARNING, QStringLiteral("Cartolo"))
            << QStringLiteral("Tile %1 dropped: a picture of %2 x %3 pixels is larger than %4 x %4")
                   .arg(key)
                   .arg(size.width())
                   .arg(size.height())
                   .arg(TileMap::MaximumTileSide);
        return QImage();
    }
    // Each side is bounded by itself, so 1024 by 512 becomes 256 by 256. The changed proportions
    // do not matter, as paint stretches every tile to a square.
    const QSize shown = size.boundedTo(QSize(TileMap::TileSize, TileMap::TileSize));
    if (shown != size)
        reader.setScaledSize(shown);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        ZAVLOG(DEBUG, QStringLiteral("Cartolo")) << QStringLiteral("Tile %1 is no picture").arg(key);
        return QImage();
    }
    // A reader that cannot scale while decoding hands the picture over as it is.
    if (image.width() > TileMap::TileSize || image.height() > TileMap::TileSize)
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

TileMap::TileMap(QGraphicsItem *parent) : QGraphicsWidget(parent), d(new TileMapPrivate(this))
{
    setFlag(ItemClipsToShape);
}

// Overlays belong to others and only lose their pointer to the map. Replies are disconnected
// before the abort so that no handler runs on a map being torn down. The objects are owned and are
// deleted.
TileMap::~TileMap()
{
    for (GeoMapOverlay *overlay : qAsConst(d->overlays))
        overlay->mMap = nullptr;
    for (QNetworkReply *reply : qAsConst(d->pending)) {
        reply->disconnect(this);
        reply->abort();
    }
    d->pending.clear();
    clearMapObjects();
}

void TileMap::setTileUrlTemplate(const QString &urlTemplate)
{
    d->urlTemplate = urlTemplate;
    d->templateUsable = false;
    if (!urlTemplate.isEmpty()) {
        // The scheme is judged with the tokens filled in, as in a real request.
        QString probe = urlTemplate;
        probe.replace(QLatin1String("{z}"), QLatin1String("0"))
            .replace(QLatin1String("{x}"), QLatin1String("0"))
            .replace(QLatin1String("{y}"), QLatin1String("0"));
        const QString scheme = QUrl(probe).scheme().toLower();
        d->templateUsable = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        if (!d->templateUsable)
            ZAVLOG(WARNING, QStringLiteral("Cartolo"))
                << QStringLiteral("Map tiles are fetched over http or https only; no tiles from %1").arg(urlTemplate);
    }
    // Cache keys do not name the template, so tiles of the former source would otherwise be shown
    // as if they came from the new one.
    d->cache.clear();
    d->viewChanged();
}

QString TileMap::tileUrlTemplate() const
{
    return d->urlTemplate;
}

int TileMap::zoomLevel() const
{
    return d->zoom;
}

int TileMap::minimumZoomLevel() const
{
    return MinimumZoomLevel;
}

int TileMap::maximumZoomLevel() const
{
    return MaximumZoomLevel;
}

void TileMap::setZoomLevel(int zoomLevel)
{
    // Clamped before the comparison, so that asking for 25 at zoom 18 counts as no change and
    // emits nothing.
    const int z = std::max(MinimumZoomLevel, std::min(MaximumZoomLevel, zoomLevel));
    if (z == d->zoom)
        return;
    d->zoom = z;
    d->viewChanged();
}

QGeoCoordinate TileMap::center() const
{
    return d->center;
}

void TileMap::setCenter(const QGeoCoordinate &center)
{
    if (!center.isValid())
        return;
    // The comparison below uses the clamped centre: asking for latitude 89 twice moves the map to
    // about 85.05 once and then does nothing.
    const QGeoCoordinate c(clampLatitude(center.latitude()), normalizedLongitude(center.longitude()));
    if (c == d->center)
        return;
    d->center = c;
    d->viewChanged();
}

// The shift is in screen pixels, so the same dx covers half as many degrees at the next higher
// zoom level.
void TileMap::pan(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    const QPointF world = d->centerWorld() + QPointF(dx, dy);
    d->center = d->worldToCoordinate(world);
    d->viewChanged();
}

QGeoRectangle TileMap::viewport() const
{
    const QSizeF s = size();
    const QPointF tl = d->topLeft();
    const double worldSize = TileSize * scale();
    QGeoCoordinate topLeftCoord = d->worldToCoordinate(tl);
    QGeoCoordinate bottomRightCoord = d->worldToCoordinate(tl + QPointF(s.width(), s.height()));
    // A widget as wide as the world shows every longitude, but its wrapped corners would not say
    // so: 600 pixels centred on 0 at zoom 1 give corners at about 149 and -149, a strip of 62
    // degrees.
    if (s.width() >= worldSize) {
        topLeftCoord.setLongitude(-180.0);
        bottomRightCoord.setLongitude(180.0);
    }
    return QGeoRectangle(topLeftCoord, bottomRightCoord);
}

QGeoCoordinate TileMap::screenPositionToCoordinate(const QPointF &screenPosition) const
{
    return d->worldToCoordinate(d->topLeft() + screenPosition);
}

QPointF TileMap::coordinateToScreenPosition(const QGeoCoordinate &coordinate) const
{
    return worldToScreen(worldPosition(coordinate.latitude(), coordinate.longitude()));
}

// Longitudes -180, 0 and 180 give x = 0, 128 and 256; latitude 0 gives y = 128 and the northern
// limit about 0. The latitude is clamped first because the tangent and 1 / cos grow without bound
// towards the poles.
QPointF TileMap::worldPosition(double latitude, double longitude)
{
    const double lat = clampLatitude(latitude) * Pi / 180.0;
    const double x = (longitude + 180.0) / 360.0 * TileSize;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / Pi) / 2.0 * TileSize;
    return QPointF(x, y);
}

QPointF TileMap::worldToScreen(const QPointF &worldPosition) const
{
    return worldPosition * scale() - d->topLeft();
}

double TileMap::scale() const
{
    return double(1 << d->zoom);
}

QList<GeoMapObject *> TileMap::mapObjects() const
{
    return d->objects;
}

QList<GeoMapObject *> TileMap::mapObjectsAtScreenPosition(const QPointF &screenPosition) const
{
    QList<GeoMapObject *> hits;
    for (GeoMapObject *o : qAsConst(d->objects)) {
        if (o->mVisible && o->contains(screenPosition))
            hits.append(o);
    }
    // This order must stay the same as in paint, so that the last hit is the object drawn on top.
    std::stable_sort(hits.begin(), hits.end(), [](const GeoMapObject *a, const GeoMapObject *b) {
        return a->mZValue != b->mZValue ? a->mZValue < b->mZValue : a->mSerial < b->mSerial;
    });
    return hits;
}

void TileMap::addMapObject(GeoMapObject *object)
{
    if (!object || object->mMap == this)
        return;
    // The former map lets go before mMap is changed; removeMapObject does nothing for an object
    // whose mMap is not that map.
    if (object->mMap)
        object->mMap->removeMapObject(object);
    object->mMap = this;
    // An object removed and added again gets a new serial and so moves above others of the same z
    // value.
    object->mSerial = d->nextSerial++;
    d->objects.append(object);
    update();
}

void TileMap::removeMapObject(GeoMapObject *object)
{
    if (!object || object->mMap != this)
        return;
    d->objects.removeOne(object);
    object->mMap = nullptr;
    update();
}

void TileMap::clearMapObjects()
{
    // The list is emptied and each link to the map cut before the delete, so that the map no
    // longer knows an object when its destructor runs.
    const QList<GeoMapObject *> objects = d->objects;
    d->objects.clear();
    for (GeoMapObject *o : objects) {
        o->mMap = nullptr;
        delete o;
    }
    update();
}

void TileMap::addMapOverlay(GeoMapOverlay *overlay)
{
    if (!overlay || d->overlays.contains(overlay))
        return;
    if (overlay->mMap)
        overlay->mMap->removeMapOverlay(overlay);
    overlay->mMap = this;
    d->overlays.append(overlay);
    update();
}

void TileMap::removeMapOverlay(GeoMapOverlay *overlay)
{
    // An overlay that is not on this map, or a null one, is not in the list and changes nothing.
    if (d->overlays.removeOne(overlay)) {
        overlay->mMap = nullptr;
        update();
    }
}

QList<GeoMapOverlay *> TileMap::mapOverlays() const
{
    return d->overlays;
}

int TileMap::cachedTileCount() const
{
    return d->cache.count();
}

qint64 TileMap::cachedTileBytes() const
{
    return d->cachedBytes;
}

int TileMap::pendingTileCount() const
{
    return d->pending.count();
}

void TileMap::objectChanged(GeoMapObject *)
{
    update();
}

void TileMap::resizeEvent(QGraphicsSceneResizeEvent *event)
{
    QGraphicsWidget::resizeEvent(event);
    // The centre stays while the top left corner moves with the size, so other tiles may come into
    // view.
    d->viewChanged();
}

void TileMap::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF bounds(QPointF(0, 0), size());
    painter->save();
    painter->setClipRect(bounds);
    painter->fillRect(bounds, QColor(0xE5, 0xE3, 0xDF));

    const QPointF tl = d->topLeft();
    const int count = 1 << d->zoom;
    const int x0 = int(std::floor(tl.x() / TileSize));
    const int x1 = int(std::floor((tl.x() + bounds.width() - 1) / TileSize));
    const int y0 = std::max(0, int(std::floor(tl.y() / TileSize)));
    const int y1 = std::min(count - 1, int(std::floor((tl.y() + bounds.height() - 1) / TileSize)));
    for (int y = y0; y <= y1; ++y) {
        // Unlike in visibleTiles the columns are not limited to one world: a wide view draws the
        // same cached tile again in each repeat.
        for (int x = x0; x <= x1; ++x) {
            const int wx = ((x % count) + count) % count;
            // A lookup also marks the tile as recently used, so tiles on screen outlast others in
            // the cache. A tile not there yet leaves the background showing.
            if (const CachedTile *tile = d->cache.object(tileKey(d->zoom, wx, y))) {
                // Placed by the unwrapped x, which tells the repeats of the world apart.
                const QRectF target(x * double(TileSize) - tl.x(), y * double(TileSize) - tl.y(), TileSize, TileSize);
                painter->drawImage(target, tile->image);
            }
        }
    }

    QList<GeoMapObject *> shown;
    shown.reserve(d->objects.size());
    for (GeoMapObject *o : qAsConst(d->objects)) {
        if (o->mVisible)
            shown.append(o);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const GeoMapObject *a, const GeoMapObject *b) {
        return a->mZValue != b->mZValue ? a->mZValue < b->mZValue : a->mSerial < b->mSerial;
    });
    for (GeoMapObject *o : qAsConst(shown))
        o->paint(painter);

    // Overlays come last and so cover the objects. The loop walks a copy, so the list may change
    // while an overlay paints.
    const QList<GeoMapOverlay *> overlays = d->overlays;
    for (GeoMapOverlay *overlay : overlays)
        overlay->paint(painter);
    painter->restore();
}
