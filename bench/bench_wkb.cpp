// WKB LineStrings of the map: reading 100,000 and 1,000,000 points into a line (with its first
// thinned path) and thinning them for every zoom level 3 to 18, beside reading the same bytes into
// a QVector<QPointF> with QDataStream.

#include "mapline.h"
#include "pairratios.h"
#include "wkblinestring.h"

#include <QApplication>
#include <QDataStream>

namespace {

// Builds a little-endian WKB LineString: a 9-byte header (order mark 1, type 2, point count), then
// 16 bytes per point, so 100,000 points give 1,600,009 bytes.
QByteArray lineString(int count)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    // The casts fix the field widths at 1, 4 and 4 bytes; a plain int for the order mark would
    // take 4 bytes and shift all that follows.
    out << quint8(1) << qint32(2) << quint32(count);
    for (int i = 0; i < count; ++i)
        out << 7.0 + i * 1e-5 << 50.0 + i * 5e-6;
    return bytes;
}

// The first call builds both inputs and later calls share them. Callers fetch them before their
// loop or while timing is paused, so building is never measured. Any count other than 100000 gets
// the large input.
const QByteArray &bytesFor(int count)
{
    static const QByteArray small = lineString(100000);
    static const QByteArray large = lineString(1000000);
    return count == 100000 ? small : large;
}

void BM_WkbLine(benchmark::State &state)
{
    const QByteArray &bytes = bytesFor(int(state.range(0)));
    for (auto _ : state) {
        // A new line for each iteration, so its construction and destruction count towards the
        // time.
        MapLine line{QString()};
        line.readWkb(bytes);
        benchmark::DoNotOptimize(line.pathSize());
    }
}

void BM_WkbRead(benchmark::State &state)
{
    const QByteArray &bytes = bytesFor(int(state.range(0)));
    for (auto _ : state) {
        const MapKit::WkbLineString wkb = MapKit::readWkbLineString(bytes);
        benchmark::DoNotOptimize(wkb.points.constData());
    }
}

void BM_QDataStreamRead(benchmark::State &state)
{
    const QByteArray &bytes = bytesFor(int(state.range(0)));
    for (auto _ : state) {
        // A new stream starts at the first byte again; its settings must match those lineString()
        // wrote with.
        QDataStream in(bytes);
        in.setByteOrder(QDataStream::LittleEndian);
        in.setFloatingPointPrecision(QDataStream::DoublePrecision);
        quint8 order;
        qint32 type;
        quint32 count;
        in >> order >> type >> count;
        QVector<QPointF> points;
        // Reserving up front keeps reallocation while appending out of the reference time.
        points.reserve(int(count));
        for (quint32 i = 0; i < count && !in.atEnd(); ++i) {
            double x, y;
            in >> x >> y;
            points.append(QPointF(x, y));
        }
        benchmark::DoNotOptimize(points.constData());
    }
}

void BM_DetailLevel(benchmark::State &state)
{
    const int count = int(state.range(0));
    const int zoom = int(state.range(1));
    MapLine line{QString()};
    line.readWkb(bytesFor(count));
    // The full projection is made once per line; measure the thinning itself.
    line.slotUpdateDetailLevel(18);
    for (auto _ : state) {
        line.slotUpdateDetailLevel(zoom);
        benchmark::DoNotOptimize(line.pathSize());
    }
}

void BM_DetailLevelFirst(benchmark::State &state)
{
    // A line's first zoom change to a fine level, projection included.
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // On the heap so that the delete can fall inside the paused section; a local object would
        // be destroyed after timing resumes.
        auto *line = new MapLine(QString());
        line->readWkb(bytesFor(count));
        state.ResumeTiming();
        line->slotUpdateDetailLevel(16);
        benchmark::DoNotOptimize(line->pathSize());
        state.PauseTiming();
        delete line;
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_WkbLine)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_WkbRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_QDataStreamRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5);
// Two sizes by 16 zoom levels make 32 cases.
BENCHMARK(BM_DetailLevel)
    ->ArgsProduct({{100000, 1000000}, benchmark::CreateDenseRange(3, 18, 1)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailLevelFirst)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which picks the platform plugin; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The names must equal the registered functions, as the reporter matches on them. The empty
    // counter compares time per iteration, and a ratio below 1 means ours is faster.
    return BenchPairs::run(argc, argv,
                           {{"BM_WkbLine", "BM_QDataStreamRead", ""}, {"BM_WkbRead", "BM_QDataStreamRead", ""}});
}
