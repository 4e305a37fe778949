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

#include "barmodelmapper.h"
#include "logmodule.h"
#include "objectsettings.h"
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

// A host table: key, category and value columns in the data model behind a table view with its
// item cache, as the display's table view holds them.
class HostTable : public QTableView, public ZAVDataItemCacheInterface
{
public:
    HostTable(int rows, int valueColumns) : model(ZAVDataModel::CellMode, QStringLiteral("T"))
    {
        setObjectName(QStringLiteral("T"));
        const int columns = 2 + valueColumns;
        model.setupCells(rows, columns, false, false);
        for (int row = 0; row < rows; ++row) {
            model.setData(model.index(row, 0), QStringLiteral("k"), Qt::EditRole);
            model.setData(model.index(row, 1), categoryText(row), Qt::EditRole);
            for (int c = 2; c < columns; ++c) {
                const QModelIndex index = model.index(row, c);
                model.setData(index, QString::number(cellValue(row, c), 'f', 1), Qt::EditRole);
                model.setData(index, int(ZAVDataFormater::NumericField), ZAVDataItemRoleNames::FieldTypesRole);
                model.setData(index, cellValue(row, c), ZAVDataItemRoleNames::DataValueRole);
            }
        }
        getDataItemCache()->setDataItemInformation(ZAVDataItemCache::CellItem, 1, 0, QStringLiteral("F"),
                                                   QStringLiteral("CAT"));
        for (int c = 2; c < columns; ++c)
            getDataItemCache()->setDataItemInformation(ZAVDataItemCache::CellItem, c, 0, QStringLiteral("F"),
                                                       QStringLiteral("V%1").arg(c - 1));
        setModel(&model);
    }

    ZAVDataModel model;
};

QXmlAttributes attributesOf(const QList<QPair<QString, QString>> &pairs)
{
    QXmlAttributes attributes;
    for (const auto &pair : pairs)
        attributes.append(pair.first, QString(), pair.first, pair.second);
    return attributes;
}

struct OursBars
{
    explicit OursBars(bool grouping) : table(kBarRows, kValueColumns), series(&root)
    {
        table.setParent(&root);
        settings.setRootObject(&root);
        QStringList names;
        for (int c = 1; c <= kValueColumns; ++c)
            names << QStringLiteral("V%1").arg(c);
        series.applyXMLAttributes(QStringLiteral("DIAGREL:BarSeries"),
                                  attributesOf({{QStringLiteral("dataModel"), QStringLiteral("T")},
                                                {QStringLiteral("seriesType"), QStringLiteral("bar")},
                                                {QStringLiteral("X"), QStringLiteral("CAT")},
                                                {QStringLiteral("group"), grouping ? QStringLiteral("1") : QStringLiteral("0")},
                                                {QStringLiteral("YY"), names.join(QLatin1Char(','))}}),
                                  &settings, QString());
        series.finishElement(QStringLiteral("BarSeries"), &settings, QString());
    }

    int setCount() { return qobject_cast<QAbstractBarSeries *>(series.getSeries())->count(); }

    QWidget root;
    HostTable table;
    ObjectSettings settings;
    ZAVBarSeries series;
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
        mapper.setFirstBarSetColumn(2);
        mapper.setLastBarSetColumn(1 + kValueColumns);
        mapper.setSeries(&series);
        mapper.setModel(&model);
    }

    QStandardItemModel model;
    QBarSeries series;
    QVBarModelMapper mapper;
};

struct OursPie
{
    OursPie() : table(kSlices, 1), series(&root)
    {
        table.setParent(&root);
        settings.setRootObject(&root);
        series.applyXMLAttributes(QStringLiteral("DIAGREL:PieSeries"),
                                  attributesOf({{QStringLiteral("dataModel"), QStringLiteral("T")},
                                                {QStringLiteral("X"), QStringLiteral("CAT")},
                                                {QStringLiteral("Y"), QStringLiteral("V1")},
                                                {QStringLiteral("sliceLabelMode"), QStringLiteral("7")}}),
                                  &settings, QString());
        series.finishElement(QStringLiteral("PieSeries"), &settings, QString());
    }

    QWidget root;
    HostTable table;
    ObjectSettings settings;
    ZAVPieSeries series;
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
        mapper.setLabelsColumn(1);
        mapper.setValuesColumn(2);
        mapper.setSeries(&series);
        mapper.setModel(&model);
    }

    QStandardItemModel model;
    QPieSeries series;
    QVPieModelMapper mapper;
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
    BarModelMapperPrivate *mapper = setup.series.getBarMapper()->d();
    for (auto _ : state)
        mapper->initializeBarFromModel();
    const int expected = state.range(0) != 0 ? kValueColumns * kBarRows / kCategories : kValueColumns;
    if (setup.setCount() != expected)
        state.SkipWithError("wrong bar set count");
}

void BM_ReferenceBarMapper(benchmark::State &state)
{
    ReferenceBars setup;
    // Setting the first bar-set column (to the same value) makes the mapper read the table again;
    // the sets cleared here come back only so.
    setup.series.clear();
    for (auto _ : state)
        setup.mapper.setFirstBarSetColumn(2);
    if (setup.series.count() != kValueColumns || setup.series.barSets().first()->count() != kBarRows)
        state.SkipWithError("wrong bar sets");
}

void BM_OursPieUpdate(benchmark::State &state)
{
    OursPie setup;
    for (auto _ : state)
        setup.series.updateSortSeries();
    auto *pie = qobject_cast<QPieSeries *>(setup.series.getSeries());
    if (!pie || pie->count() != kSlices)
        state.SkipWithError("wrong slice count");
}

void BM_ReferencePieUpdate(benchmark::State &state)
{
    ReferencePie setup;
    // Handing the mapper its model again makes it read the table again, as ours does; the
    // slices cleared here come back only so.
    setup.series.clear();
    for (auto _ : state)
        setup.mapper.setModel(&setup.model);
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

// Builds one case, fills it once more; prints the peak resident bytes above the start.
int peakWork(bool ours, const char *name)
{
    const qint64 start = statusBytes("VmRSS:");
    const QByteArray which(name);
    if (which == "bars" || which == "groupedbars") {
        if (ours) {
            OursBars setup(which == "groupedbars");
            setup.series.getBarMapper()->d()->initializeBarFromModel();
        } else {
            ReferenceBars setup;
            setup.mapper.setFirstBarSetColumn(2);
        }
    } else if (which == "pie") {
        if (ours) {
            OursPie setup;
            setup.series.updateSortSeries();
        } else {
            ReferencePie setup;
            setup.mapper.setModel(&setup.model);
        }
    } else {
        if (ours) {
            OursAxis setup;
            setup.chart.createValueAxis(setup.first.get());
        } else {
            ReferenceAxis setup;
            setup.chart.createDefaultAxes();
        }
    }
    std::printf("%lld\n", statusBytes("VmHWM:") - start);
    return 0;
}

void reportPeaks(const char *program)
{
    std::printf("\nPeak resident memory of one case (MB):\n");
    for (const char *name : kCases) {
        double peak[2] = {0, 0};
        for (int ours : {1, 0}) {
            QProcess child;
            child.start(QString::fromLocal8Bit(program),
                        {QStringLiteral("--peak"), ours ? QStringLiteral("ours") : QStringLiteral("reference"),
                         QString::fromLatin1(name)});
            child.waitForFinished(-1);
            peak[ours] = child.readAllStandardOutput().trimmed().toDouble() / (1024.0 * 1024.0);
        }
        std::printf("%-12s ours %8.1f  reference %8.1f  ours/reference %.2fx\n", name, peak[1], peak[0],
                    peak[0] > 0 ? peak[1] / peak[0] : 0.0);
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
