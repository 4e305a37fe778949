// Charts: one rebuild of an XY series (the table read again after a change, as the update cycle
// does) over a host table model of 10,000 and 100,000 rows, with numeric X and Y, and with a text
// X plotted through the index companion; beside it, in the same run, the same table in a
// QStandardItemModel read into a QLineSeries by QVXYModelMapper. With text X the reference plots
// what ours plots, each Y over the number of its row: the kit mapper cannot place a text, so its
// model carries the texts beside a column of row numbers that the mapper reads as X (a mapper
// reading the texts themselves would put every point at X 0). Also the X category axis of
// 10,000 texts, and the peak resident memory of a child process that builds and rebuilds one
// series of each kind.
//
// Unless told otherwise on the command line, every case runs 3 repetitions in random order, and
// a closing table gives ours, the reference and the ratio of the medians.

#include "pairratios.h"

#include "diagreltestsupport.h"

#include "logmodule.h"
#include "objectsettings.h"
#include "zavdataitemcache.h"
#include "zavdataitemcacheinterface.h"
#include "zavdatamodel.h"
#include "zavxyseries.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QWidget>
#include <QXmlAttributes>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QVXYModelMapper>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace QtCharts;

namespace {

constexpr int kKeyColumn = 0;
constexpr int kXColumn = 1;
constexpr int kTextColumn = 2;
constexpr int kYColumn = 3;
constexpr int kColumns = 4;

// Whole numbers: the numeric fields of the host table carry no decimals and round a text with
// decimals, which the reference would read as it is.
QString xText(int row)
{
    return QString::number(row * 2);
}
QString dayText(int row)
{
    return QStringLiteral("D%1").arg(row);
}
QString yText(int row)
{
    return QString::number((row * 37) % 1000 + 1);
}

// A display holding the host table "T" (key, X number, day text and Y number per row), parsed
// from screen XML as the host sends it, so that every cell carries its field and type. Built once
// per size and kept: a table of 100,000 rows takes a while to parse.
std::map<int, std::unique_ptr<ChartTest::ChartScreen>> &hostScreens()
{
    static std::map<int, std::unique_ptr<ChartTest::ChartScreen>> screens;
    return screens;
}

ChartTest::ChartScreen &hostScreen(int rows)
{
    std::unique_ptr<ChartTest::ChartScreen> &screen = hostScreens()[rows];
    if (!screen) {
        const QList<ChartTest::Column> columns{{QStringLiteral("KEY"), 8, QStringLiteral("Key")},
                                               {QStringLiteral("X"), 4, QStringLiteral("X")},
                                               {QStringLiteral("DAY"), 8, QStringLiteral("Day")},
                                               {QStringLiteral("Y"), 4, QStringLiteral("Y")}};
        QList<QStringList> values;
        values.reserve(rows);
        for (int row = 0; row < rows; ++row)
            values << QStringList{QStringLiteral("k"), xText(row), dayText(row), yText(row)};
        screen = std::make_unique<ChartTest::ChartScreen>();
        if (!screen->build(ChartTest::tableXml(columns, values)) || !screen->table)
            std::abort();
    }
    return *screen;
}

// A series of the display, outside any chart (the reference fills a series outside any chart).
struct OursSetup
{
    OursSetup(int rows, bool textX) : screen(hostScreen(rows)), series(screen.screen.rootWidget())
    {
        QXmlAttributes attributes;
        attributes.append(QStringLiteral("dataModel"), QString(), QStringLiteral("dataModel"), QStringLiteral("T"));
        attributes.append(QStringLiteral("seriesType"), QString(), QStringLiteral("seriesType"), QStringLiteral("line"));
        attributes.append(QStringLiteral("X"), QString(), QStringLiteral("X"), textX ? QStringLiteral("DAY") : QStringLiteral("X"));
        attributes.append(QStringLiteral("Y"), QString(), QStringLiteral("Y"), QStringLiteral("Y"));
        series.applyXMLAttributes(QStringLiteral("DIAGREL:XYSeries"), attributes, &screen.screen.settings, QString());
        series.finishElement(QStringLiteral("XYSeries"), &screen.screen.settings, QString());
    }

    ChartTest::ChartScreen &screen;
    ZAVXYSeries series;
};

struct ReferenceSetup
{
    explicit ReferenceSetup(int rows, bool textX) : model(rows, kColumns)
    {
        for (int row = 0; row < rows; ++row) {
            model.setItem(row, kKeyColumn, new QStandardItem(QStringLiteral("k")));
            model.setItem(row, kXColumn, new QStandardItem(textX ? QString::number(row) : xText(row)));
            if (textX)
                model.setItem(row, kTextColumn, new QStandardItem(dayText(row)));
            model.setItem(row, kYColumn, new QStandardItem(yText(row)));
        }
        mapper.setXColumn(kXColumn);
        mapper.setYColumn(kYColumn);
        mapper.setSeries(&series);
        mapper.setModel(&model);
    }

    QStandardItemModel model;
    QLineSeries series;
    QVXYModelMapper mapper;
};

// The points a series shows: with text X each Y over the number of its row.
bool plotsTable(QXYSeries *series, int rows, bool textX)
{
    if (!series || series->count() != rows)
        return false;
    for (int row : {0, 1, rows / 2, rows - 1}) {
        const QPointF point = series->at(row);
        if (point.x() != (textX ? row : xText(row).toDouble()) || point.y() != yText(row).toDouble())
            return false;
    }
    return true;
}

void BM_OursRebuild(benchmark::State &state)
{
    OursSetup setup(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        setup.series.updateSortSeries();
    if (!plotsTable(qobject_cast<QXYSeries *>(setup.series.getSeries()), int(state.range(0)), state.range(1) != 0))
        state.SkipWithError("wrong points");
}

void BM_ReferenceRebuild(benchmark::State &state)
{
    ReferenceSetup setup(int(state.range(0)), state.range(1) != 0);
    // The mapper reads the whole table again when the model's layout changes; handing it the
    // same model again does nothing.
    for (auto _ : state)
        emit setup.model.layoutChanged();
    if (!plotsTable(&setup.series, int(state.range(0)), state.range(1) != 0))
        state.SkipWithError("wrong points");
}

void BM_OursCategoryAxis(benchmark::State &state)
{
    OursSetup setup(int(state.range(0)), true);
    for (auto _ : state) {
        std::unique_ptr<QAbstractAxis> axis(setup.series.createAxisX());
        benchmark::DoNotOptimize(axis.get());
    }
}

void BM_ReferenceCategoryAxis(benchmark::State &state)
{
    QStringList texts;
    for (int row = 0; row < state.range(0); ++row)
        texts << dayText(row);
    for (auto _ : state) {
        QBarCategoryAxis axis;
        axis.append(texts);
        benchmark::DoNotOptimize(&axis);
    }
}


BENCHMARK(BM_OursRebuild)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceRebuild)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursCategoryAxis)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceCategoryAxis)->Arg(10000)->Unit(benchmark::kMillisecond);

qint64 statusBytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

// Builds the table and one series of the kind, rebuilds it once; prints the peak resident bytes.
int peakWork(bool ours, int rows, bool textX)
{
    const qint64 start = statusBytes("VmRSS:");
    if (ours) {
        OursSetup setup(rows, textX);
        setup.series.updateSortSeries();
    } else {
        ReferenceSetup setup(rows, textX);
        emit setup.model.layoutChanged();
    }
    std::printf("%lld\n", statusBytes("VmHWM:") - start);
    hostScreens().clear();
    return 0;
}

void reportPeaks(const char *program)
{
    std::printf("\nPeak resident memory of one table and series (MB):\n");
    for (int rows : {10000, 100000}) {
        for (int textX : {0, 1}) {
            double peak[2] = {0, 0};
            for (int ours : {1, 0}) {
                QProcess child;
                child.start(QString::fromLocal8Bit(program),
                            {QStringLiteral("--peak"), ours ? QStringLiteral("ours") : QStringLiteral("reference"),
                             QString::number(rows), QString::number(textX)});
                child.waitForFinished(-1);
                peak[ours] = child.readAllStandardOutput().trimmed().toDouble() / (1024.0 * 1024.0);
            }
            std::printf("rows %6d %-8s ours %8.1f  reference %8.1f  ours/reference %.2fx\n", rows,
                        textX ? "text X" : "numeric", peak[1], peak[0], peak[0] > 0 ? peak[1] / peak[0] : 0.0);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    if (argc == 5 && std::strcmp(argv[1], "--peak") == 0)
        return peakWork(std::strcmp(argv[2], "ours") == 0, std::atoi(argv[3]), std::atoi(argv[4]) != 0);

    std::vector<char *> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=3";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!given)
        args.insert(args.begin() + 1, repetitions);
    const int status = BenchPairs::run(int(args.size()), args.data(),
                                       {{"BM_OursRebuild", "BM_ReferenceRebuild", ""},
                                        {"BM_OursCategoryAxis", "BM_ReferenceCategoryAxis", ""}});
    hostScreens().clear();
    reportPeaks(argv[0]);
    return status;
}
