// Container layouts: one layout pass over a container of 500 children (labels of 40 x 20 pixels,
// as a host screen holds them) for each layout type, and the same children in the plain Qt
// layout in the same run:
//
// - box (top to bottom)      beside QVBoxLayout
// - grid (25 rows x 20)      beside QGridLayout with the same cells
// - uniform grid             beside QGridLayout with the same cells
// - flow (20 a line)         beside QGridLayout with the lines the flow makes
// - character raster         beside QGridLayout with the same cells
// - splitter (500 panes)     beside QSplitter, the plain Qt counterpart of a layout that is a widget
//
// A pass is what the container's layout costs when something inside it changed: the layout is
// invalidated and given its rectangle again, so that every item is measured and placed anew
// (the widgets stay where they are, so that no side pays for moving more widgets than the
// other). The splitter, a widget itself, gets the resize event that makes it lay out its panes.
// Memory: heap bytes (malloc statistics) that making the layout and handing it the 500 children
// takes, ours beside the reference; the counter "to_reference" is the ratio.

#include "logmodule.h"
#include "zavboxlayout.h"
#include "zavflowlayout.h"
#include "zavfontbasedlayout.h"
#include "zavgridlayout.h"
#include "zavlabel.h"
#include "zavsplitterlayout.h"
#include "zavuniformgridlayout.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QResizeEvent>
#include <QSplitter>
#include <QWidget>
#include <QXmlAttributes>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <memory>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

constexpr int kChildren = 500;
constexpr int kColumns = 20;
constexpr int kWidth = 800;
constexpr int kHeight = 600;

enum Kind { Box, Grid, UniformGrid, Flow, Raster, Splitter };

QXmlAttributes attributes(const QList<QPair<QString, QString>> &pairs)
{
    QXmlAttributes list;
    for (const auto &p : pairs)
        list.append(p.first, QString(), p.first, p.second);
    return list;
}

QString cell(int index)
{
    return QStringLiteral("%1#SEP#%2").arg(index / kColumns).arg(index % kColumns);
}

// A container with its children; the layout comes separately.
struct Screen
{
    std::unique_ptr<QWidget> container;
    QList<ZAVLabel *> children;
    QLayout *layout = nullptr;
    QSplitter *splitter = nullptr;
};

Screen makeChildren()
{
    Screen screen;
    screen.container.reset(new QWidget);
    screen.container->resize(kWidth, kHeight);
    for (int i = 0; i < kChildren; ++i) {
        auto *label = new ZAVLabel(screen.container.get());
        label->setObjectName(QStringLiteral("L%1").arg(i));
        label->setText(QString::number(i));
        label->setFixedSize(40, 20);
        // Cells of the character raster: 4 columns wide, one row high.
        static_cast<ZAVObject *>(label)->setGeometry(QRectF((i % kColumns) * 4, i / kColumns, 4, 1));
        screen.children << label;
    }
    return screen;
}

void makeOurs(Screen &screen, Kind kind)
{
    QWidget *container = screen.container.get();
    const QXmlAttributes none;
    ZAVStructureObject *structure = nullptr;
    switch (kind) {
    case Box:
        structure = new ZAVBoxLayout(none, QBoxLayout::TopToBottom, container);
        break;
    case Grid:
        structure = new ZAVGridLayout(none, container);
        break;
    case UniformGrid:
        structure = new ZAVUniformGridLayout(none, container);
        break;
    case Flow:
        structure = new ZAVFlowLayout(none, 0, container);
        break;
    case Raster:
        structure = new ZAVFontBasedLayout(attributes({{"rows", "25"}, {"col", "80"}}), container);
        break;
    case Splitter:
        structure = new ZAVSplitterLayout(none, Qt::Vertical, container);
        screen.splitter = static_cast<ZAVSplitterLayout *>(structure);
        break;
    }
    for (int i = 0; i < kChildren; ++i) {
        const bool cells = kind == Grid || kind == UniformGrid;
        structure->analyzeChildObject(QStringLiteral("Label"), cells ? attributes({{"gridPos", cell(i)}}) : none,
                                      nullptr, QString(), screen.children.at(i));
    }
    screen.layout = container->layout();
}

void makeReference(Screen &screen, Kind kind)
{
    QWidget *container = screen.container.get();
    if (kind == Splitter) {
        auto *grid = new QGridLayout(container);
        grid->setContentsMargins(0, 0, 0, 0);
        screen.splitter = new QSplitter(Qt::Vertical, container);
        grid->addWidget(screen.splitter, 0, 0);
        for (ZAVLabel *child : qAsConst(screen.children))
            screen.splitter->addWidget(child);
        screen.layout = grid;
        return;
    }
    if (kind == Box) {
        auto *box = new QVBoxLayout(container);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        for (ZAVLabel *child : qAsConst(screen.children))
            box->addWidget(child);
        screen.layout = box;
        return;
    }
    auto *grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int i = 0; i < kChildren; ++i)
        grid->addWidget(screen.children.at(i), i / kColumns, i % kColumns);
    screen.layout = grid;
}

void layoutPass(Screen &screen)
{
    if (screen.splitter) {
        QResizeEvent event(screen.splitter->size(), screen.splitter->size());
        QCoreApplication::sendEvent(screen.splitter, &event);
        return;
    }
    screen.layout->invalidate();
    screen.layout->setGeometry(QRect(0, 0, kWidth, kHeight));
}

template<bool Ours>
void BM_LayoutPass(benchmark::State &state)
{
    const Kind kind = Kind(state.range(0));
    Screen screen = makeChildren();
    if (Ours)
        makeOurs(screen, kind);
    else
        makeReference(screen, kind);
    screen.container->show();
    QCoreApplication::processEvents();
    for (auto _ : state)
        layoutPass(screen);
    state.counters["children_per_second"] =
        benchmark::Counter(double(kChildren) * double(state.iterations()), benchmark::Counter::kIsRate);
}

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

template<bool Ours>
double layoutBytes(Kind kind)
{
    Screen screen = makeChildren();
    const size_t before = heapInUse();
    if (Ours)
        makeOurs(screen, kind);
    else
        makeReference(screen, kind);
    const size_t after = heapInUse();
    return double(after) - double(before);
}

void BM_LayoutMemory(benchmark::State &state)
{
    const Kind kind = Kind(state.range(0));
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        ours = layoutBytes<true>(kind);
        reference = layoutBytes<false>(kind);
    }
    state.counters["ours_bytes"] = ours;
    state.counters["reference_bytes"] = reference;
    state.counters["to_reference"] = reference > 0 ? ours / reference : 0;
}

void kinds(benchmark::internal::Benchmark *bench)
{
    bench->ArgName("kind");
    for (int kind = Box; kind <= Splitter; ++kind)
        bench->Arg(kind);
}

BENCHMARK_TEMPLATE(BM_LayoutPass, true)->Apply(kinds)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_LayoutPass, false)->Apply(kinds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutMemory)->Apply(kinds)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

QT_WARNING_POP

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on size hints are no news here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type >= QtCriticalMsg)
            fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
