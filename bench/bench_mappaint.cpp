// The map element's picture while the user pans and zooms: a 1280 x 800 map item with tiles from
// a loopback tile server, 400 polygons of 60 points (WKB outlines, the element's colours) spread
// over four times the shown area, and the label picture of the label layer, painted into an image
// for 60 frames (40 pan steps at zoom 10, a zoom to 11 with 10 steps, back to 10 with 10 steps).
// Every tile is in the cache before the timing starts (no network in the frames). The reference is
// one QGraphicsScene per zoom level with the same items: the tile pictures as QGraphicsPixmapItems,
// the polygons as QGraphicsPolygonItems with the same pen and brush, and the label picture as a
// pixmap item placed where the label layer draws it; each frame renders the same rectangle.

#include "loopbackhttpserver.h"
#include "mapitem.h"
#include "maplabellayer.h"
#include "mappolygon.h"
#include "pairratios.h"
#include "tilemap.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QRandomGenerator>

#include <memory>

namespace {

const int Polygons = 400;
const int PolygonPoints = 60;
const QGeoCoordinate Centre(50.2, 7.5);
const QSize ViewSize(1280, 800);

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A tile with a little drawing on it, different per tile.
QByteArray tilePng(int z, int x, int y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((x * 37 + y * 11 + z * 5) % 360, 40, 235));
    QPainter painter(&image);
    painter.setPen(QColor(120, 120, 120));
    for (int i = 0; i < 256; i += 32) {
        painter.drawLine(0, i, 255, i);
        painter.drawLine(i, 0, i, 255);
    }
    painter.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
    return png(image);
}

// The label picture of a view: transparent, with place names.
QByteArray labelPng(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QRandomGenerator random(3);
    for (int i = 0; i < 200; ++i)
        painter.drawText(QPointF(random.bounded(width), random.bounded(height)), QStringLiteral("Place %1").arg(i));
    return png(image);
}

QByteArray outlineWkb(QRandomGenerator &random)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << quint8(1) << qint32(2) << quint32(PolygonPoints);
    // Within about twice the shown width and height around the centre at zoom 10.
    const double lon = 5.75 + random.generateDouble() * 3.5;
    const double lat = 49.6 + random.generateDouble() * 1.2;
    const double radius = 0.01 + random.generateDouble() * 0.04;
    for (int i = 0; i < PolygonPoints; ++i) {
        const double angle = 2 * M_PI * i / PolygonPoints;
        const double r = radius * (0.7 + 0.3 * random.generateDouble());
        out << lon + r * 1.5 * std::cos(angle) << lat + r * std::sin(angle);
    }
    return bytes;
}

struct Frame
{
    int zoom = 10;
    int dx = 0;
    int dy = 0;
    QPointF origin;      // the view's top left in pixels of the zoom level
    QPointF labelOffset; // where the label layer draws its picture
};

struct Fixture
{
    Fixture()
    {
        server.setHandler([this](const QString &target, int *status, QByteArray *body, QByteArray *type) {
            const QStringList parts = target.split(QLatin1Char('/'));
            *type = "image/png";
            *status = 200;
            if (target.startsWith(QLatin1String("/tiles/")) && parts.size() == 5) {
                QMutexLocker lock(&mutex);
                QByteArray &cached = tiles[target];
                if (cached.isEmpty())
                    cached = tilePng(parts.at(2).toInt(), parts.at(3).toInt(), parts.at(4).section(QLatin1Char('.'), 0, 0).toInt());
                *body = cached;
                return true;
            }
            if (target.startsWith(QLatin1String("/labels"))) {
                QMutexLocker lock(&mutex);
                if (labels.isEmpty())
                    labels = labelPng(ViewSize.width(), ViewSize.height());
                *body = labels;
                return true;
            }
            return false;
        });
        map.resize(ViewSize);
        map.setZoomLevel(10);
        map.setCenter(Centre);
        map.setTileUrlTemplate(server.baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png"));
        labelLayer = new MapLabelLayer;
        labelLayer->setUrl(server.baseUrl() + QStringLiteral("/labels?w=%1&h=%2&b=%3,%4,%5,%6"));
        map.addMapOverlay(labelLayer);
        QRandomGenerator random(5);
        const QStringList colours{QStringLiteral("#cc2200"), QStringLiteral("#0055aa"), QStringLiteral("#22aa44"),
                                  QStringLiteral("#aa8800")};
        for (int i = 0; i < Polygons; ++i) {
            auto *polygon = new MapPolygon;
            polygon->readWkb(outlineWkb(random));
            polygon->setColor(colours.at(i % colours.size()));
            polygon->setZValue(20);
            map.addMapObject(polygon);
        }

        // The frames, with every tile they show fetched and the label picture of the start.
        for (int i = 0; i < 60; ++i) {
            Frame f;
            f.zoom = i < 40 ? 10 : (i < 50 ? 11 : 10);
            f.dx = 12;
            f.dy = 6;
            frames.append(f);
        }
        labelLayer->slotDownloadImage(map.viewport(), map.size());
        settle();
        labelStart = labelLayer->offset();
        replay([this](int i) {
            settle();
            frames[i].origin = TileMap::worldPosition(map.center().latitude(), map.center().longitude()) * map.scale()
                               - QPointF(ViewSize.width() / 2.0, ViewSize.height() / 2.0);
            frames[i].labelOffset = labelLayer->offset();
        });
        if (labelLayer->image().isNull())
            qFatal("no label picture");

        // The reference: one scene per zoom level with the same pictures and outlines.
        for (int zoom : {10, 11}) {
            auto scene = std::make_unique<QGraphicsScene>();
            const double scale = double(1 << zoom);
            QSet<QString> placed;
            for (const Frame &f : qAsConst(frames)) {
                if (f.zoom != zoom)
                    continue;
                const int x0 = int(std::floor(f.origin.x() / 256)), x1 = int(std::floor((f.origin.x() + ViewSize.width() - 1) / 256));
                const int y0 = int(std::floor(f.origin.y() / 256)), y1 = int(std::floor((f.origin.y() + ViewSize.height() - 1) / 256));
                for (int y = y0; y <= y1; ++y) {
                    for (int x = x0; x <= x1; ++x) {
                        const QString path = QStringLiteral("/tiles/%1/%2/%3.png").arg(zoom).arg(x).arg(y);
                        if (placed.contains(path))
                            continue;
                        placed.insert(path);
                        QPixmap pixmap;
                        pixmap.loadFromData(tiles.value(path), "PNG");
                        scene->addPixmap(pixmap)->setPos(x * 256.0, y * 256.0);
                    }
                }
            }
            for (GeoMapObject *o : map.mapObjects()) {
                auto *polygon = qobject_cast<MapPolygon *>(o);
                if (!polygon)
                    continue;
                QPolygonF outline;
                for (const QGeoCoordinate &c : polygon->path())
                    outline.append(TileMap::worldPosition(c.latitude(), c.longitude()) * scale);
                auto *item = scene->addPolygon(outline, polygon->pen(), polygon->brush());
                item->setZValue(20);
            }
            labelItems[zoom] = scene->addPixmap(QPixmap::fromImage(labelLayer->image()));
            labelItems[zoom]->setZValue(100);
            scene->setSceneRect(scene->itemsBoundingRect());
            scene->items(QPointF()); // builds the scene's index
            scenes[zoom] = std::move(scene);
        }
    }

    // Lets the tile and label requests of the current view finish.
    void settle()
    {
        QElapsedTimer waited;
        waited.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        } while ((map.pendingTileCount() > 0 || waited.elapsed() < 30) && waited.elapsed() < 10000);
    }

    // Runs the frames on the map from the start: zoom changes, pans, the label layer told as the
    // element tells it; after(i) is called after frame i's change.
    template<typename After>
    void replay(After after)
    {
        map.setZoomLevel(10);
        map.setCenter(Centre);
        for (int i = 0; i < frames.size(); ++i) {
            const Frame &f = frames.at(i);
            if (f.zoom != map.zoomLevel()) {
                const QGeoCoordinate centre = map.center();
                map.setZoomLevel(f.zoom);
                map.setCenter(centre);
            } else {
                map.pan(f.dx, f.dy);
                labelLayer->slotPan(f.dx, f.dy);
            }
            after(i);
        }
    }

    LoopbackHttpServer server;
    QMutex mutex;
    QHash<QString, QByteArray> tiles;
    QByteArray labels;
    MapItem map;
    MapLabelLayer *labelLayer = nullptr;
    QPointF labelStart;
    QVector<Frame> frames;
    std::map<int, std::unique_ptr<QGraphicsScene>> scenes;
    std::map<int, QGraphicsPixmapItem *> labelItems;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_MapPanZoomFrames(benchmark::State &state)
{
    Fixture &f = fixture();
    QImage image(ViewSize, QImage::Format_ARGB32_Premultiplied);
    const QPointF start = f.labelStart;
    for (auto _ : state) {
        // The label picture moves with every pan; it starts where the recorded frames started.
        f.labelLayer->slotPan(f.labelLayer->offset().x() - start.x(), f.labelLayer->offset().y() - start.y());
        f.replay([&](int) {
            QPainter painter(&image);
            static_cast<TileMap &>(f.map).paint(&painter, nullptr, nullptr);
        });
    }
    state.counters["ms/frame"] = benchmark::Counter(double(f.frames.size()) * state.iterations() / 1000.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScenePanZoomFrames(benchmark::State &state)
{
    Fixture &f = fixture();
    QImage image(ViewSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (const Frame &frame : qAsConst(f.frames)) {
            f.labelItems[frame.zoom]->setPos(frame.origin + frame.labelOffset);
            QPainter painter(&image);
            painter.fillRect(image.rect(), QColor(0xE5, 0xE3, 0xDF));
            f.scenes[frame.zoom]->render(&painter, QRectF(QPointF(0, 0), QSizeF(ViewSize)),
                                         QRectF(frame.origin, QSizeF(ViewSize)));
        }
    }
    state.counters["ms/frame"] = benchmark::Counter(double(f.frames.size()) * state.iterations() / 1000.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_MapPanZoomFrames)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ScenePanZoomFrames)->Unit(benchmark::kMillisecond)->Repetitions(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchPairs::run(argc, argv, {{"BM_MapPanZoomFrames", "BM_ScenePanZoomFrames", ""}});
}
