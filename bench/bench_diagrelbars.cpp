// Charts, bars, pies and the value axis: the bar mapper filling a bar series from a host table of
// 5,000 rows and 5 value columns (grouping off and on) beside QVBarModelMapper over the same
// numbers in a QStandardItemModel; one update of a pie of 1,000 slices (table read again, slices
// and their composed labels rebuilt) beside QVPieModelMapper; and the value axis over 5 line
// series of 10,000 points beside QChart::createDefaultAxes. At the end, the peak resident memory
// of a child process that builds and fills one of each.
//
// Unless told otherwise on the command line, every case runs 3 repetitions in random order, and
// a closing table gives ours, the reference and the ratio of the medians.

#include "pairratios.h"

#include "diagreltestsupport.h"

#include "barmodelmapper.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "proxyforabstractseries.h"
#include "zavabstractseries.h"
#include "zavbarseries.h"
#include "zavdataitemcache.h"
#include "zavdataitemcacheinterface.h"
#include "zavdataformater.h"
#include "zavdatamodel.h"
#include "zavdiagrel.h"
#include "zavitemroles.h"
#include "zavpieseries.h"
#include "zoomchart.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QWidget>
#include <QXmlAttributes>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QVBarModelMapper>
#include <QtCharts/QVPieModelMapper>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace QtCharts;

namespace {

constexpr int kBarRows = 5000;
constexpr int kValueColumns = 5;
constexpr int kCategories = 1000; // every category text occurs 5 times
constexpr int kSlices = 1000;
constexpr int kAxisSeries = 5;
constexpr int kAxisPoints = 10000;

QString categoryText(int row)
{
    return QStringLiteral("C%1").arg(row % kCategories, 4, 10, QLatin1Char('0'));
}

double cellValue(int row, int column)
{
    return double((row * 37 + column * 11) % 1000) + 0.5;
}

// A display with a host table "T" (key, category text and value columns, parsed from screen
// XML as the host sends it) and a chart holding one series element.
QString hostTable(int rows, int valueColumns)
{
    QList<ChartTest::Column> columns{{QStringLiteral("KEY"), 8, QStringLiteral("Key")},
                                     {QStringLiteral("CAT"), 8, QStringLiteral("Category")}};
    for (int c = 1; c <= valueColumns; ++c)
        columns.append({QStringLiteral("V%1").arg(c), 4, QStringLiteral("Value %1").arg(c)});
    QList<QStringList> values;
    values.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        QStringList line{QStringLiteral("k"), categoryText(row)};
        for (int c = 2; c < 2 + valueColumns; ++c)
            line << QString::number(int(cellValue(row, c)));
        values << line;
    }
    return ChartTest::tableXml(columns, values);
}

struct OursBars
{
    explicit OursBars(bool grouping)
    {
        QStringList names;
        for (int c = 1; c <= kValueColumns; ++c)
            names << QStringLiteral("V%1").arg(c);
        screen.build(hostTable(kBarRows, kValueColumns),
                     QStringLiteral("<DIAGREL:Diagrel Name=\"C\" seriesDisplayMode=\"Combobox\"><DIAGREL:BarSeries "
                                    "Name=\"S\" dataModel=\"T\" seriesType=\"bar\" X=\"CAT\" group=\"%1\" "
                                    "YY=\"%2\"/></DIAGREL:Diagrel>")
                         .arg(grouping ? 1 : 0)
                         .arg(names.join(QLatin1Char(','))));
        series = screen.find<ZAVBarSeries>(QStringLiteral("S"));
        // The reference fills a series outside any chart: so does ours here.
        if (QAbstractSeries *kit = series ? series->getSeries() : nullptr)
            if (kit->chart())
                kit->chart()->removeSeries(kit);
    }

    int setCount()
    {
        auto *bars = series ? qobject_cast<QAbstractBarSeries *>(series->getSeries()) : nullptr;
        return bars ? bars->count() : -1;
    }

    ChartTest::ChartScreen screen;
    ZAVBarSeries *series = nullptr;
};

struct ReferenceBars
{
    ReferenceBars() : model(kBarRows, 2 + kValueColumns)
    {
        for (int row = 0; row < kBarRows; ++row) {
            model.setItem(row, 0, new QStandardItem(QStringLiteral("k")));
            model.setItem(row, 1, new QStandardItem(categoryText(row)));
            for (int c = 2; c < 2 + kValueColumns; ++c) {
                auto *item = new QStandardItem;
                item->setData(cellValue(row, c), Qt::DisplayRole);
                model.setItem(row, c, item);
            }
        }
    }

    // The kit's mapper reads the table when it gets series and model, and again only when a
    // setting changes (not on a layout change): a fresh mapper per read, after the old bar sets
    // went, as ours drops and rebuilds them.
    void read()
    {
        series.clear();
        QVBarModelMapper mapper;
        mapper.setFirstBarSetColumn(2);
        mapper.setLastBarSetColumn(1 + kValueColumns);
        mapper.setSeries(&series);
        mapper.setModel(&model);
    }

    QStandardItemModel model;
    QBarSeries series;
};

struct OursPie
{
    OursPie()
    {
        screen.build(hostTable(kSlices, 1),
                     QStringLiteral("<DIAGREL:Diagrel Name=\"C\" seriesDisplayMode=\"Combobox\"><DIAGREL:PieSeries "
                                    "Name=\"S\" dataModel=\"T\" X=\"CAT\" Y=\"V1\" sliceLabelMode=\"7\"/>"
                                    "</DIAGREL:Diagrel>"));
        series = screen.find<ZAVPieSeries>(QStringLiteral("S"));
        if (QAbstractSeries *kit = series ? series->getSeries() : nullptr)
            if (kit->chart())
                kit->chart()->removeSeries(kit);
    }

    ChartTest::ChartScreen screen;
    ZAVPieSeries *series = nullptr;
};

struct ReferencePie
{
    ReferencePie() : model(kSlices, 3)
    {
        for (int row = 0; row < kSlices; ++row) {
            model.setItem(row, 0, new QStandardItem(QStringLiteral("k")));
            model.setItem(row, 1, new QStandardItem(categoryText(row)));
            auto *item = new QStandardItem;
            item->setData(cellValue(row, 2), Qt::DisplayRole);
            model.setItem(row, 2, item);
        }
    }

    // As for the bars: a fresh mapper per read of the table.
    void read()
    {
        series.clear();
        QVPieModelMapper mapper;
        mapper.setLabelsColumn(1);
        mapper.setValuesColumn(2);
        mapper.setSeries(&series);
        mapper.setModel(&model);
    }

    QStandardItemModel model;
    QPieSeries series;
};

QList<QLineSeries *> makeLines()
{
    QList<QLineSeries *> lines;
    for (int s = 0; s < kAxisSeries; ++s) {
        auto *line = new QLineSeries;
        QVector<QPointF> points;
        points.reserve(kAxisPoints);
        for (int i = 0; i < kAxisPoints; ++i)
            points << QPointF(i, cellValue(i, s) - 500 * s);
        line->replace(points);
        lines << line;
    }
    return lines;
}

// A series that only hands over a line it was given: the value axis looks at the chart's kit
// series, not at tables.
class GivenLine : public ZAVAbstractSeries
{
public:
    explicit GivenLine(QLineSeries *line)
    {
        setChartSeries(line);
        ZAVAbstractSeries::setSeriesType(LineSeries);
    }
    QString getTypeName() override { return QString(); }
    QAbstractSeries *createChartSeries(const QString &, const QXmlAttributes &, ObjectSettings *,
                                       const QString &) override
    {
        return nullptr;
    }
    void applyRowAttributes(const QXmlAttributes &) override {}
    void applyColumnAttributes(const QXmlAttributes &) override {}
    void setDataOrientation(const QString &) override {}
    void setXSection(int) override {}
    void setYSection(int) override {}
    int getXSection() const override { return -1; }
    int getYSection() const override { return -1; }
};

struct OursAxis
{
    OursAxis()
    {
        const QList<QLineSeries *> lines = makeLines();
        for (QLineSeries *line : lines)
            chart.getChart()->addSeries(line);
        first = std::make_unique<GivenLine>(lines.first());
    }
    ~OursAxis()
    {
        // The chart deletes its series; the stand-in must not outlive it holding one.
        first.reset();
    }

    ZAVDiagrel chart;
    std::unique_ptr<GivenLine> first;
};

struct ReferenceAxis
{
    ReferenceAxis()
    {
        for (QLineSeries *line : makeLines())
            chart.addSeries(line);
    }

    QChart chart;
};

void BM_OursBarMapper(benchmark::State &state)
{
    OursBars setup(state.range(0) != 0);
    BarModelMapperPrivate *mapper = setup.series->getBarMapper()->d();
    for (auto _ : state)
        mapper->initializeBarFromModel();
    const int expected = state.range(0) != 0 ? kValueColumns * kBarRows / kCategories : kValueColumns;
    if (setup.setCount() != expected)
        state.SkipWithError(("wrong bar set count " + std::to_string(setup.setCount())).c_str());
}

void BM_ReferenceBarMapper(benchmark::State &state)
{
    ReferenceBars setup;
    for (auto _ : state)
        setup.read();
    if (setup.series.count() != kValueColumns || setup.series.barSets().first()->count() != kBarRows)
        state.SkipWithError("wrong bar sets");
}

void BM_OursPieUpdate(benchmark::State &state)
{
    OursPie setup;
    for (auto _ : state)
        setup.series->updateSortSeries();
    auto *pie = qobject_cast<QPieSeries *>(setup.series->getSeries());
    if (!pie || pie->count() != kSlices)
        state.SkipWithError("wrong slice count");
}

void BM_ReferencePieUpdate(benchmark::State &state)
{
    ReferencePie setup;
    for (auto _ : state)
        setup.read();
    if (setup.series.count() != kSlices)
        state.SkipWithError("wrong slice count");
}

void BM_OursValueAxis(benchmark::State &state)
{
    OursAxis setup;
    for (auto _ : state)
        setup.chart.createValueAxis(setup.first.get());
}

void BM_ReferenceValueAxis(benchmark::State &state)
{
    ReferenceAxis setup;
    for (auto _ : state)
        setup.chart.createDefaultAxes();
}

BENCHMARK(BM_OursBarMapper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceBarMapper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursPieUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferencePieUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursValueAxis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceValueAxis)->Unit(benchmark::kMillisecond);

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

const char *const kCases[] = {"bars", "groupedbars", "pie", "axis"};

// Resets the peak to the present resident size (Linux: "5" into clear_refs) and remembers it, so
// that the peak after a fill tells what the fill itself took beside the table.
struct FillMark
{
    void set()
    {
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        if (refs.open(QIODevice::WriteOnly))
            refs.write("5");
        resident = statusBytes("VmRSS:");
    }
    qint64 resident = 0;
};

// Builds one case (table and series), fills it once more; prints the peak resident bytes above
// the start, then the peak of the second fill above the built case.
int peakWork(bool ours, const char *name)
{
    const qint64 start = statusBytes("VmRSS:");
    qint64 whole = 0;
    FillMark mark;
    const QByteArray which(name);
    auto fill = [&](auto &&read) {
        whole = statusBytes("VmHWM:") - start;
        mark.set();
        read();
    };
    if (which == "bars" || which == "groupedbars") {
        if (ours) {
            OursBars setup(which == "groupedbars");
            fill([&] { setup.series->getBarMapper()->d()->initializeBarFromModel(); });
        } else {
            ReferenceBars setup;
            setup.read();
            fill([&] { setup.read(); });
        }
    } else if (which == "pie") {
        if (ours) {
            OursPie setup;
            fill([&] { setup.series->updateSortSeries(); });
        } else {
            ReferencePie setup;
            setup.read();
            fill([&] { setup.read(); });
        }
    } else {
        if (ours) {
            OursAxis setup;
            fill([&] { setup.chart.createValueAxis(setup.first.get()); });
        } else {
            ReferenceAxis setup;
            fill([&] { setup.chart.createDefaultAxes(); });
        }
    }
    const qint64 fillPeak = statusBytes("VmHWM:") - mark.resident;
    std::printf("%lld %lld\n", qMax(whole, statusBytes("VmHWM:") - start), fillPeak);
    return 0;
}

void reportPeaks(const char *program)
{
    std::printf("\nPeak resident memory (MB): whole case (table, series, two fills), and the last fill alone:\n");
    for (const char *name : kCases) {
        double whole[2] = {0, 0};
        double fill[2] = {0, 0};
        for (int ours : {1, 0}) {
            QProcess child;
            child.start(QString::fromLocal8Bit(program),
                        {QStringLiteral("--peak"), ours ? QStringLiteral("ours") : QStringLiteral("reference"),
                         QString::fromLatin1(name)});
            child.waitForFinished(-1);
            const QList<QByteArray> numbers = child.readAllStandardOutput().trimmed().split(' ');
            whole[ours] = numbers.value(0).toDouble() / (1024.0 * 1024.0);
            fill[ours] = numbers.value(1).toDouble() / (1024.0 * 1024.0);
        }
        std::printf("%-12s whole: ours %7.1f reference %7.1f ratio %5.2fx   fill: ours %6.2f reference %6.2f ratio %5.2fx\n",
                    name, whole[1], whole[0], whole[0] > 0 ? whole[1] / whole[0] : 0.0, fill[1], fill[0],
                    fill[0] > 0 ? fill[1] / fill[0] : 0.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return peakWork(std::strcmp(argv[2], "ours") == 0, argv[3]);

    std::vector<char *> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=3";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!given)
        args.insert(args.begin() + 1, repetitions);
    const int status = BenchPairs::run(int(args.size()), args.data(),
                                       {{"BM_OursBarMapper", "BM_ReferenceBarMapper", ""},
                                        {"BM_OursPieUpdate", "BM_ReferencePieUpdate", ""},
                                        {"BM_OursValueAxis", "BM_ReferenceValueAxis", ""}});
    reportPeaks(argv[0]);
    return status;
}
