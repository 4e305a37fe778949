// The map view: panning a 1280 x 800 map with 5,000 markers and 100 WKB lines of 10,000 points in
// 50 steps, rendering each frame into an image, and 1,000 hit queries; beside the same pixmaps and
// paths as plain QGraphicsPixmapItems and QGraphicsPathItems in a QGraphicsScene.

#include "mapline.h"
#include "mapmarker.h"
#include "pairratios.h"
#include "tilemap.h"

#include <QApplication>
#include <QDataStream>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace {

// Draws one set of random markers and lines twice, through a TileMap and through a QGraphicsScene,
// and times panning and hit tests on both. A single Fixture holds the two, and all four benchmarks
// reach it through fixture(). Scene items lie in world pixels at the map's zoom level, so a screen
// point becomes a scene point by adding the fixture's origin. That holds only while the map is
// centred on Centre. Panning moves the shared map, so each map benchmark sets the centre again
// before it relies on it.
const int Markers = 5000;
const int Lines = 100;
const int LinePoints = 10000;
const int Zoom = 9;
const QGeoCoordinate Centre(50.2, 7.5);

// Builds one line as a random walk: the start lies within 4 by 2 degrees, and each step moves at
// most 0.005 degrees in longitude and 0.003 in latitude.
QByteArray lineString(QRandomGenerator &random)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, but the leading byte 1 announces little-endian
    // data, so the two must agree.
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    // The header takes 1 + 4 + 4 bytes and each point two 8-byte doubles, 160,009 bytes for 10,000
    // points.
    out << quint8(1) << qint32(2) << quint32(LinePoints);
    double lon = 5.5 + random.generateDouble() * 4, lat = 49.2 + random.generateDouble() * 2;
    for (int i = 0; i < LinePoints; ++i) {
        lon += (random.generateDouble() - 0.5) * 0.01;
        lat += (random.generateDouble() - 0.5) * 0.006;
        out << lon << lat;
    }
    return bytes;
}

struct Fixture
{
    Fixture()
    {
        // Markers, lines and query points draw from this one seeded generator in turn, so an extra
        // draw anywhere changes everything generated after it.
        QRandomGenerator random(7);
        map.resize(1280, 800);
        map.setZoomLevel(Zoom);
        map.setCenter(Centre);
        for (int i = 0; i < Markers; ++i) {
            auto *marker = new MapMarker(i % 5);
            marker->setCoordinate(QGeoCoordinate(49.2 + random.generateDouble() * 2, 5.5 + random.generateDouble() * 4));
            marker->setZValue(50);
            map.addMapObject(marker);
        }
        for (int i = 0; i < Lines; ++i) {
            auto *line = new MapLine(QString());
            line->readWkb(lineString(random));
            line->slotUpdateDetailLevel(Zoom);
            line->slotUpdateLineWidth(Zoom);
            map.addMapObject(line);
        }
        // The same pictures and paths in a plain scene, in the map's pixel coordinates at the zoom level.
        const double scale = map.scale();
        for (GeoMapObject *o : map.mapObjects()) {
            if (auto *marker = qobject_cast<MapMarker *>(o)) {
                const QPointF world = TileMap::worldPosition(marker->coordinate().latitude(), marker->coordinate().longitude());
                auto *item = scene.addPixmap(marker->shownPixmap());
                // The offset is added after scaling because it is in pixels and must not grow with
                // the zoom.
                item->setPos(world * scale + marker->offset());
                item->setZValue(50);
            } else if (auto *line = qobject_cast<MapLine *>(o)) {
                QPainterPath path;
                // The first point has to open the path with moveTo, or the line would start at (0,
                // 0).
                bool first = true;
                for (const QGeoCoordinate &c : line->path()) {
                    const QPointF p = TileMap::worldPosition(c.latitude(), c.longitude()) * scale;
                    first ? path.moveTo(p) : path.lineTo(p);
                    first = false;
                }
                auto *item = scene.addPath(path, line->pen());
                item->setZValue(30);
            }
        }
        // Half of 1280 x 800 is subtracted, which turns the centre's pixel into that of the view's
        // top left corner.
        origin = TileMap::worldPosition(Centre.latitude(), Centre.longitude()) * scale - QPointF(640, 400);
        scene.setSceneRect(scene.itemsBoundingRect());
        scene.items(origin); // builds the scene's index
        for (int i = 0; i < 1000; ++i)
            queries.append(QPointF(random.bounded(1280), random.bounded(800)));
    }

    TileMap map;
    QGraphicsScene scene;
    QPointF origin;
    QVector<QPointF> queries;
};

// Built on the first call, after main has created the QApplication that pixmaps need, and before
// the caller's timed loop.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_MapPanFrames(benchmark::State &state)
{
    Fixture &f = fixture();
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Each iteration starts from the same place and ends 500 by 250 pixels away; without this
        // the view would drift off the objects.
        f.map.setCenter(Centre);
        for (int step = 0; step < 50; ++step) {
            f.map.pan(10, 5);
            QPainter painter(&image);
            f.map.paint(&painter, nullptr, nullptr);
        }
    }
    // The rate divides by the seconds and the inversion flips it: 10 iterations in 2 s give 0.5 /
    // 2 = 0.25, inverted 4 ms per frame.
    state.counters["ms/frame"] = benchmark::Counter(50.0 * state.iterations() / 1000.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScenePanFrames(benchmark::State &state)
{
    Fixture &f = fixture();
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPointF origin = f.origin;
        for (int step = 0; step < 50; ++step) {
            origin += QPointF(10, 5);
            QPainter painter(&image);
            // Rendering the scene does not clear the image, so the previous frame would show
            // through without this fill.
            painter.fillRect(image.rect(), QColor(0xE5, 0xE3, 0xDF));
            f.scene.render(&painter, QRectF(0, 0, 1280, 800), QRectF(origin, QSizeF(1280, 800)));
        }
    }
    state.counters["ms/frame"] = benchmark::Counter(50.0 * state.iterations() / 1000.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MapHitQueries(benchmark::State &state)
{
    Fixture &f = fixture();
    // The pan benchmark leaves the map moved, and the query points would then meet other objects
    // than in the scene.
    f.map.setCenter(Centre);
    for (auto _ : state) {
        int hits = 0;
        for (const QPointF &p : f.queries)
            hits += f.map.mapObjectsAtScreenPosition(p).size();
        benchmark::DoNotOptimize(hits);
    }
}

void BM_SceneHitQueries(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        int hits = 0;
        for (const QPointF &p : f.queries)
            hits += f.scene.items(f.origin + p).size();
        benchmark::DoNotOptimize(hits);
    }
}

} // namespace

BENCHMARK(BM_MapPanFrames)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ScenePanFrames)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_MapHitQueries)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_SceneHitQueries)->Unit(benchmark::kMillisecond)->Repetitions(3);

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plug-in when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchPairs::run(argc, argv,
                           {{"BM_MapPanFrames", "BM_ScenePanFrames", ""}, {"BM_MapHitQueries", "BM_SceneHitQueries", ""}});
}
