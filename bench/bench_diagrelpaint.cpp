// Charts on screen: a line chart of 100,000 points painted into an 800 × 600 image, and one zoom
// in (the chart widget fits its axes to the recorded range on every zoom) painted again. The way
// back to the whole chart is not timed: each side takes its own (the chart widget's "ZoomReset"
// builds its axes anew; the bare chart resets its zoom), so every zoom starts from the whole
// chart. Ours is the chart widget of a display whose line series reads a host table of
// 100,000 rows; beside it, in the same run, a bare QChartView of the same size showing a
// QLineSeries of the same points on the default axes, antialiased as the chart widget's view
// always is.
//
// Unless told otherwise on the command line, every case runs 3 repetitions in random order, and
// a closing table gives ours, the reference and the ratio of the medians.

#include "pairratios.h"

#include "diagreltestsupport.h"

#include "chartgraphicsview.h"
#include "logmodule.h"
#include "zavdiagrel.h"
#include "zavxyseries.h"
#include "zoomchart.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cstring>
#include <memory>

using namespace QtCharts;

namespace {

constexpr int kPoints = 100000;
const QSize kSize(800, 600);

double xValue(int row)
{
    return row;
}

double yValue(int row)
{
    return (row * 37) % 1000;
}

struct OursChart
{
    OursChart()
    {
        const QList<ChartTest::Column> columns{{QStringLiteral("KEY"), 8, QStringLiteral("Key")},
                                               {QStringLiteral("X"), 4, QStringLiteral("X")},
                                               {QStringLiteral("Y"), 4, QStringLiteral("Y")}};
        QList<QStringList> values;
        values.reserve(kPoints);
        for (int row = 0; row < kPoints; ++row)
            values << QStringList{QStringLiteral("k"), QString::number(xValue(row)), QString::number(yValue(row))};
        screen.build(ChartTest::tableXml(columns, values),
                     QStringLiteral("<DIAGREL:Diagrel Name=\"C\" seriesDisplayMode=\"Combobox\"><DIAGREL:XYSeries "
                                    "Name=\"S\" dataModel=\"T\" seriesType=\"line\" X=\"X\" Y=\"Y\"/>"
                                    "</DIAGREL:Diagrel>"));
        chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
        series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
        if (!chart || !series)
            return;
        // The chart widget stands alone at the size of the reference's view.
        chart->setParent(nullptr);
        chart->getChart()->setAnimationOptions(QChart::NoAnimation);
        chart->resize(kSize);
        chart->show();
    }

    ~OursChart()
    {
        // The chart widget left the display; it goes before the table its series reads.
        delete chart;
    }

    int points() const
    {
        auto *line = series ? qobject_cast<QXYSeries *>(series->getSeries()) : nullptr;
        return line ? line->count() : -1;
    }

    ChartTest::ChartScreen screen;
    ZAVDiagrel *chart = nullptr;
    ZAVXYSeries *series = nullptr;
};

struct ReferenceChart
{
    ReferenceChart()
    {
        auto *line = new QLineSeries;
        QVector<QPointF> points;
        points.reserve(kPoints);
        for (int row = 0; row < kPoints; ++row)
            points << QPointF(xValue(row), yValue(row));
        line->replace(points);
        chart = new QChart;
        chart->addSeries(line);
        chart->createDefaultAxes();
        chart->setAnimationOptions(QChart::NoAnimation);
        view = std::make_unique<QChartView>(chart);
        view->setRenderHint(QPainter::Antialiasing);
        view->resize(kSize);
        view->show();
    }

    QChart *chart = nullptr;
    std::unique_ptr<QChartView> view;
};

// Each side built once (a table of 100,000 rows takes a while to parse) and released before the
// application goes.
std::unique_ptr<OursChart> &oursSlot()
{
    static std::unique_ptr<OursChart> made;
    return made;
}

std::unique_ptr<ReferenceChart> &referenceSlot()
{
    static std::unique_ptr<ReferenceChart> made;
    return made;
}

OursChart &ours()
{
    if (!oursSlot())
        oursSlot() = std::make_unique<OursChart>();
    return *oursSlot();
}

ReferenceChart &reference()
{
    if (!referenceSlot())
        referenceSlot() = std::make_unique<ReferenceChart>();
    return *referenceSlot();
}

void paint(QWidget *widget, QImage &image)
{
    image.fill(Qt::white);
    QPainter painter(&image);
    widget->render(&painter);
}

void BM_OursPaint(benchmark::State &state)
{
    OursChart &setup = ours();
    if (setup.points() != kPoints) {
        state.SkipWithError("wrong point count");
        return;
    }
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paint(setup.chart, image);
}

void BM_ReferencePaint(benchmark::State &state)
{
    ReferenceChart &setup = reference();
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paint(setup.view.get(), image);
}

void BM_OursZoom(benchmark::State &state)
{
    OursChart &setup = ours();
    if (setup.points() != kPoints) {
        state.SkipWithError("wrong point count");
        return;
    }
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    ZoomChart *chart = setup.chart->getChart();
    for (auto _ : state) {
        chart->zoomIn();
        paint(setup.chart, image);
        state.PauseTiming();
        setup.chart->slotCreateAxesAndResize();
        state.ResumeTiming();
    }
}

void BM_ReferenceZoom(benchmark::State &state)
{
    ReferenceChart &setup = reference();
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        setup.chart->zoomIn();
        paint(setup.view.get(), image);
        state.PauseTiming();
        setup.chart->zoomReset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_OursPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferencePaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceZoom)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);

    std::vector<char *> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=3";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!given)
        args.insert(args.begin() + 1, repetitions);
    const int status = BenchPairs::run(int(args.size()), args.data(),
                                       {{"BM_OursPaint", "BM_ReferencePaint", ""}, {"BM_OursZoom", "BM_ReferenceZoom", ""}});
    oursSlot().reset();
    referenceSlot().reset();
    return status;
}
