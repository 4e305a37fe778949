// Host trees: a tree of 10,000 items x 5 columns (500 top-level items with 19 children each;
// text, numeric and date cells with their formats, as a host sends them) loaded into the tree
// container, and the same texts in a QStandardItemModel, in the same run.
//
// - Load: the container fed its "I" elements directly (the container's own share), the whole
//   document through the object parser (reader included), and the QStandardItemModel filled row
//   by row with the cells' texts.
// - Read: every cell's display text through the model interface, as a view asks for it; the
//   container formats each value on the way.
// - Memory: heap bytes the loaded model keeps (malloc statistics), per item, and the ratio of
//   container to QStandardItemModel.

#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "zavfiledownloaderinterface.h"
#include "zavtreecontainer.h"

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QXmlAttributes>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

constexpr int kTopLevel = 500;
constexpr int kChildren = 19;
constexpr int kColumns = 5;
constexpr int kItems = kTopLevel * (1 + kChildren);

struct Cell
{
    QList<QPair<QString, QString>> attributes;
    QString text;
};

// One item: its row under its parent (-1 for the top level), its parent's index among the
// top-level items, and its cells.
struct Item
{
    int parent;
    int row;
    QVector<Cell> cells;
};

QVector<Cell> cellsOf(int id, int parentId, int row, bool first)
{
    const QString r = QString::number(row + 1);
    QVector<Cell> cells;
    auto cell = [&](int column, QList<QPair<QString, QString>> attributes, const QString &text) {
        attributes.prepend({QStringLiteral("C"), QString::number(column)});
        attributes.prepend({QStringLiteral("R"), r});
        if (parentId > 0)
            attributes.append({QStringLiteral("P"), QString::number(parentId)});
        attributes.append({QStringLiteral("ID"), QString::number(column == 1 ? id : id * 10 + column)});
        attributes.append({QStringLiteral("T"), text});
        if (first) {
            attributes.append({QStringLiteral("fld"), QStringLiteral("FLD%1").arg(column)});
            attributes.append({QStringLiteral("fmt"), parentId > 0 ? QStringLiteral("TRE02") : QStringLiteral("TRE01")});
        }
        cells.append(Cell{attributes, text});
    };
    cell(1, {{"type", "8"}, {"sz", "30"}}, QStringLiteral("Item %1").arg(id));
    cell(2, {{"type", "8"}, {"sz", "20"}}, QStringLiteral("Location %1-%2").arg(id % 97).arg(row));
    cell(3, {{"type", "4"}, {"sz", "9"}, {"d", "2"}, {"ec", "J"}}, QStringLiteral("%1.50").arg(id * 7 % 10007));
    cell(4, {{"type", "16"}, {"size", "10"}}, QStringLiteral("2026-%1-%2").arg(1 + id % 12, 2, 10, QLatin1Char('0'))
                                                  .arg(1 + id % 28, 2, 10, QLatin1Char('0')));
    cell(5, {{"type", "8"}, {"sz", "10"}}, (id % 3) ? QStringLiteral("open") : QStringLiteral("done"));
    return cells;
}

const QVector<Item> &items()
{
    static const QVector<Item> all = [] {
        QVector<Item> out;
        out.reserve(kItems);
        int id = 0;
        for (int top = 0; top < kTopLevel; ++top) {
            const int topId = ++id;
            out.append(Item{-1, top, cellsOf(topId, 0, top, top == 0)});
            for (int child = 0; child < kChildren; ++child) {
                ++id;
                out.append(Item{top, child, cellsOf(id, topId, child, child == 0)});
            }
        }
        return out;
    }();
    return all;
}

QXmlAttributes toAttributes(const QList<QPair<QString, QString>> &pairs)
{
    QXmlAttributes list;
    for (const auto &p : pairs)
        list.append(p.first, QString(), p.first, p.second);
    return list;
}

const QVector<QXmlAttributes> &elements()
{
    static const QVector<QXmlAttributes> all = [] {
        QVector<QXmlAttributes> out;
        for (const Item &item : items()) {
            for (const Cell &cell : item.cells)
                out.append(toAttributes(cell.attributes));
        }
        return out;
    }();
    return all;
}

const QString &document()
{
    static const QString xml = [] {
        QString out = QStringLiteral("<TreeContainer Name=\"TREE\" cols=\"%1\">").arg(kColumns);
        for (int c = 1; c <= kColumns; ++c)
            out += QStringLiteral("<H C=\"%1\" T=\"Column %1\"/>").arg(c);
        for (const Item &item : items()) {
            for (const Cell &cell : item.cells) {
                out += QStringLiteral("<I");
                for (const auto &p : cell.attributes)
                    out += QStringLiteral(" %1=\"%2\"").arg(p.first, p.second.toHtmlEscaped());
                out += QStringLiteral("/>");
            }
        }
        return out + QStringLiteral("</TreeContainer>");
    }();
    return xml;
}

ObjectSettings &settings()
{
    static ObjectSettings s;
    return s;
}

void dropDeleted()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<ZAVTreeContainer> loadContainer()
{
    std::unique_ptr<ZAVTreeContainer> container(new ZAVTreeContainer);
    const QString node = QStringLiteral("TreeContainer");
    const QString session = QStringLiteral("BENCH");
    container->setNodeName(node);
    container->applyXMLAttributes(node, toAttributes({{"Name", "TREE"}, {"cols", QString::number(kColumns)}}),
                                  &settings(), session);
    const QString itemNode = QStringLiteral("I");
    for (const QXmlAttributes &attributes : elements())
        container->applyXMLAttributes(itemNode, attributes, &settings(), session);
    container->finishElement(node, &settings(), session);
    return container;
}

std::unique_ptr<QStandardItemModel> loadStandardModel()
{
    std::unique_ptr<QStandardItemModel> model(new QStandardItemModel(0, kColumns));
    QStandardItem *root = model->invisibleRootItem();
    QStandardItem *currentTop = nullptr;
    for (const Item &item : items()) {
        QList<QStandardItem *> row;
        row.reserve(kColumns);
        for (const Cell &cell : item.cells)
            row.append(new QStandardItem(cell.text));
        if (item.parent < 0) {
            root->appendRow(row);
            currentTop = row.first();
        } else {
            currentTop->appendRow(row);
        }
    }
    return model;
}

// Every cell's display text, as a view asks for it.
qint64 readAll(const QAbstractItemModel &model)
{
    qint64 characters = 0;
    const int tops = model.rowCount();
    for (int r = 0; r < tops; ++r) {
        const QModelIndex top = model.index(r, 0);
        for (int c = 0; c < kColumns; ++c)
            characters += model.index(r, c).data(Qt::DisplayRole).toString().size();
        const int children = model.rowCount(top);
        for (int k = 0; k < children; ++k) {
            for (int c = 0; c < kColumns; ++c)
                characters += model.index(k, c, top).data(Qt::DisplayRole).toString().size();
        }
    }
    return characters;
}

void setItemCounters(benchmark::State &state)
{
    state.counters["items_per_second"] =
        benchmark::Counter(double(state.iterations()) * kItems, benchmark::Counter::kIsRate);
}

void BM_TreeContainerLoad(benchmark::State &state)
{
    elements();
    for (auto _ : state) {
        auto container = loadContainer();
        state.PauseTiming();
        if (container->rowCount() != kTopLevel)
            state.SkipWithError("wrong tree");
        container.reset();
        dropDeleted();
        state.ResumeTiming();
    }
    setItemCounters(state);
}

void BM_TreeContainerParse(benchmark::State &state)
{
    const QString &xml = document();
    ObjectParser parser(&settings());
    for (auto _ : state) {
        parser.setRootObject(nullptr);
        QXmlSimpleReader reader;
        reader.setContentHandler(&parser);
        reader.setErrorHandler(&parser);
        QXmlInputSource source;
        source.setData(xml);
        reader.parse(&source, false);
        state.PauseTiming();
        std::unique_ptr<QObject> root(parser.getRootObject());
        auto *container = dynamic_cast<ZAVTreeContainer *>(root.get());
        if (!container || container->rowCount() != kTopLevel)
            state.SkipWithError("wrong tree");
        root.reset();
        dropDeleted();
        state.ResumeTiming();
    }
    setItemCounters(state);
}

void BM_StandardItemModelLoad(benchmark::State &state)
{
    items();
    for (auto _ : state) {
        auto model = loadStandardModel();
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    setItemCounters(state);
}

template<typename Load>
void readCells(benchmark::State &state, Load load)
{
    auto model = load();
    qint64 characters = 0;
    for (auto _ : state)
        characters = readAll(*model);
    benchmark::DoNotOptimize(characters);
    state.counters["cells_per_second"] =
        benchmark::Counter(double(state.iterations()) * kItems * kColumns, benchmark::Counter::kIsRate);
    state.counters["characters"] = double(characters);
}

void BM_TreeContainerReadDisplay(benchmark::State &state)
{
    readCells(state, loadContainer);
}

void BM_StandardItemModelReadDisplay(benchmark::State &state)
{
    readCells(state, loadStandardModel);
}

// --- memory ----------------------------------------------------------------------------------

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

template<typename Load>
double heapBytesOf(Load load)
{
    dropDeleted();
    const size_t before = heapInUse();
    auto model = load();
    const size_t after = heapInUse();
    model.reset();
    dropDeleted();
    return double(after) - double(before);
}

void BM_Memory(benchmark::State &state)
{
    elements();
    double container = 0;
    double standard = 0;
    for (auto _ : state) {
        container = heapBytesOf(loadContainer);
        standard = heapBytesOf(loadStandardModel);
    }
    state.counters["container_bytes_per_item"] = container / kItems;
    state.counters["standard_bytes_per_item"] = standard / kItems;
    state.counters["container_to_standard"] = standard > 0 ? container / standard : 0;
}

BENCHMARK(BM_TreeContainerLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeContainerParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardItemModelLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeContainerReadDisplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardItemModelReadDisplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

QT_WARNING_POP

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // No pictures: nothing to download.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
