// Host trees: a tree of top-level items with 19 children each, 5 columns (text, numeric and date
// cells with their formats, as a host sends them), loaded into the tree container, and the same
// texts in a QStandardItemModel, in the same run. Two sizes: 100 and 500 top-level items (2,000
// and 10,000 items).
//
// - Load: the container fed its "I" elements directly (the container's own share), the whole
//   document through the object parser (reader included), and the QStandardItemModel filled row
//   by row with the same roles the container keeps for each cell: the display text, the typed
//   value, the field type, sizes, decimals, edit code and date format, field name and record
//   format where the host sends them, and the items found again by the host's ids.
// - Read: every cell's display text through the model interface, as a view asks for it; the
//   container formats each value on the way.
// - Memory: heap bytes the loaded model keeps (malloc statistics), per item, and the ratio of
//   container to QStandardItemModel.
//
// Unless told otherwise on the command line, every case runs 5 repetitions of at least 1 s,
// in random order (ours and the reference alternate), and a closing table gives ours, the
// reference and the ratio of the medians of CPU time at both sizes.

#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "zavfiledownloaderinterface.h"
#include "zavtreecontainer.h"

#include <QCoreApplication>
#include <QDate>
#include <QHash>
#include <QStandardItemModel>
#include <QXmlAttributes>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

constexpr int kChildren = 19;
constexpr int kColumns = 5;

int itemCount(int topLevel)
{
    return topLevel * (1 + kChildren);
}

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

const QVector<Item> &items(int topLevel)
{
    static std::map<int, QVector<Item>> all;
    QVector<Item> &out = all[topLevel];
    if (out.isEmpty()) {
        out.reserve(itemCount(topLevel));
        int id = 0;
        for (int top = 0; top < topLevel; ++top) {
            const int topId = ++id;
            out.append(Item{-1, top, cellsOf(topId, 0, top, top == 0)});
            for (int child = 0; child < kChildren; ++child) {
                ++id;
                out.append(Item{top, child, cellsOf(id, topId, child, child == 0)});
            }
        }
    }
    return out;
}

QXmlAttributes toAttributes(const QList<QPair<QString, QString>> &pairs)
{
    QXmlAttributes list;
    for (const auto &p : pairs)
        list.append(p.first, QString(), p.first, p.second);
    return list;
}

const QVector<QXmlAttributes> &elements(int topLevel)
{
    static std::map<int, QVector<QXmlAttributes>> all;
    QVector<QXmlAttributes> &out = all[topLevel];
    if (out.isEmpty()) {
        for (const Item &item : items(topLevel)) {
            for (const Cell &cell : item.cells)
                out.append(toAttributes(cell.attributes));
        }
    }
    return out;
}

const QString &document(int topLevel)
{
    static std::map<int, QString> all;
    QString &out = all[topLevel];
    if (out.isEmpty()) {
        out = QStringLiteral("<TreeContainer Name=\"TREE\" cols=\"%1\">").arg(kColumns);
        for (int c = 1; c <= kColumns; ++c)
            out += QStringLiteral("<H C=\"%1\" T=\"Column %1\"/>").arg(c);
        for (const Item &item : items(topLevel)) {
            for (const Cell &cell : item.cells) {
                out += QStringLiteral("<I");
                for (const auto &p : cell.attributes)
                    out += QStringLiteral(" %1=\"%2\"").arg(p.first, p.second.toHtmlEscaped());
                out += QStringLiteral("/>");
            }
        }
        out += QStringLiteral("</TreeContainer>");
    }
    return out;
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

std::unique_ptr<ZAVTreeContainer> loadContainer(int topLevel)
{
    std::unique_ptr<ZAVTreeContainer> container(new ZAVTreeContainer);
    const QString node = QStringLiteral("TreeContainer");
    const QString session = QStringLiteral("BENCH");
    container->setNodeName(node);
    container->applyXMLAttributes(node, toAttributes({{"Name", "TREE"}, {"cols", QString::number(kColumns)}}),
                                  &settings(), session);
    const QString itemNode = QStringLiteral("I");
    for (const QXmlAttributes &attributes : elements(topLevel))
        container->applyXMLAttributes(itemNode, attributes, &settings(), session);
    container->finishElement(node, &settings(), session);
    return container;
}

// The reference keeps, beside its items, the host's ids as the container does.
class StandardTree : public QStandardItemModel
{
public:
    StandardTree() : QStandardItemModel(0, kColumns) {}
    QHash<int, QStandardItem *> itemsById;
};

// The typed value in a role of its own: QStandardItem keeps display and edit text in one slot.
constexpr int kValueRole = Qt::UserRole + 20;

// One cell with the roles the container keeps for it, read from the host's attributes.
QStandardItem *standardCell(const Cell &cell, StandardTree &tree)
{
    auto *item = new QStandardItem(cell.text);
    int type = 0;
    for (const auto &attribute : cell.attributes) {
        const QString &name = attribute.first;
        const QString &value = attribute.second;
        if (name == QLatin1String("type")) {
            type = value.toInt();
            item->setData(type, ZAVTreeContainer::FieldTypesRole);
        } else if (name == QLatin1String("sz") || name == QLatin1String("size")) {
            item->setData(value.toInt(), ZAVTreeContainer::DisplaySizeRole);
        } else if (name == QLatin1String("d")) {
            item->setData(value.toInt(), ZAVTreeContainer::DecimalsRole);
        } else if (name == QLatin1String("ec")) {
            item->setData(value, ZAVTreeContainer::EditCodeRole);
        } else if (name == QLatin1String("fld")) {
            item->setData(value, ZAVTreeContainer::FieldNameRole);
        } else if (name == QLatin1String("fmt")) {
            item->setData(value, ZAVTreeContainer::RecordFormatRole);
        } else if (name == QLatin1String("ID")) {
            tree.itemsById.insert(value.toInt(), item);
        }
    }
    if (type & 0x4) {
        item->setData(cell.text.toDouble(), kValueRole);
    } else if (type & 0x10) {
        item->setData(QDate::fromString(cell.text, Qt::ISODate), kValueRole);
        item->setData(settings().getRunTimeDateFormatLong(), ZAVTreeContainer::DateFormatRole);
    } else {
        item->setData(cell.text, kValueRole);
    }
    return item;
}

std::unique_ptr<StandardTree> loadStandardModel(int topLevel)
{
    std::unique_ptr<StandardTree> model(new StandardTree);
    QStandardItem *root = model->invisibleRootItem();
    QStandardItem *currentTop = nullptr;
    for (const Item &item : items(topLevel)) {
        QList<QStandardItem *> row;
        row.reserve(kColumns);
        for (const Cell &cell : item.cells)
            row.append(standardCell(cell, *model));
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

int topLevelOf(const benchmark::State &state)
{
    return int(state.range(0));
}

void setItemCounters(benchmark::State &state)
{
    state.counters["items_per_second"] =
        benchmark::Counter(double(state.iterations()) * itemCount(topLevelOf(state)), benchmark::Counter::kIsRate);
}

void BM_TreeContainerLoad(benchmark::State &state)
{
    const int topLevel = topLevelOf(state);
    elements(topLevel);
    for (auto _ : state) {
        auto container = loadContainer(topLevel);
        state.PauseTiming();
        if (container->rowCount() != topLevel)
            state.SkipWithError("wrong tree");
        container.reset();
        dropDeleted();
        state.ResumeTiming();
    }
    setItemCounters(state);
}

void BM_TreeContainerParse(benchmark::State &state)
{
    const int topLevel = topLevelOf(state);
    const QString &xml = document(topLevel);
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
        if (!container || container->rowCount() != topLevel)
            state.SkipWithError("wrong tree");
        root.reset();
        dropDeleted();
        state.ResumeTiming();
    }
    setItemCounters(state);
}

void BM_StandardItemModelLoad(benchmark::State &state)
{
    const int topLevel = topLevelOf(state);
    items(topLevel);
    for (auto _ : state) {
        auto model = loadStandardModel(topLevel);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    setItemCounters(state);
}

template<typename Load>
void readCells(benchmark::State &state, Load load)
{
    const int topLevel = topLevelOf(state);
    auto model = load(topLevel);
    qint64 characters = 0;
    for (auto _ : state)
        characters = readAll(*model);
    benchmark::DoNotOptimize(characters);
    state.counters["cells_per_second"] = benchmark::Counter(double(state.iterations()) * itemCount(topLevel) * kColumns,
                                                            benchmark::Counter::kIsRate);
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
double heapBytesOf(Load load, int topLevel)
{
    dropDeleted();
    const size_t before = heapInUse();
    auto model = load(topLevel);
    const size_t after = heapInUse();
    model.reset();
    dropDeleted();
    return double(after) - double(before);
}

void BM_Memory(benchmark::State &state)
{
    const int topLevel = topLevelOf(state);
    elements(topLevel);
    double container = 0;
    double standard = 0;
    for (auto _ : state) {
        container = heapBytesOf(loadContainer, topLevel);
        standard = heapBytesOf(loadStandardModel, topLevel);
    }
    state.counters["container_bytes_per_item"] = container / itemCount(topLevel);
    state.counters["standard_bytes_per_item"] = standard / itemCount(topLevel);
    state.counters["container_to_standard"] = standard > 0 ? container / standard : 0;
}

constexpr int kSmall = 100;
constexpr int kLarge = 500;

BENCHMARK(BM_TreeContainerLoad)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeContainerParse)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardItemModelLoad)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeContainerReadDisplay)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardItemModelReadDisplay)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory)->Arg(kSmall)->Arg(kLarge)->Iterations(3)->Unit(benchmark::kMillisecond);

// The console report, then ours beside the reference: medians of CPU time when the cases ran
// repeatedly, else the single result.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const std::string name = run.run_name.str();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            Result &result = mResults[name];
            if (median || !result.fromMedian) {
                if (median || result.cpuMs < 0) {
                    result.cpuMs = run.GetAdjustedCPUTime();
                    result.fromMedian = median;
                }
            }
            for (const auto &counter : run.counters)
                result.counters[counter.first] = counter.second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::cout << "\nours against QStandardItemModel (CPU time; bytes per item)\n";
        for (int size : {kSmall, kLarge}) {
            const std::string arg = "/" + std::to_string(size);
            std::cout << itemCount(size) << " items:\n";
            ratio("  load (elements fed)", "BM_TreeContainerLoad" + arg, "BM_StandardItemModelLoad" + arg);
            ratio("  load (parser, reader included)", "BM_TreeContainerParse" + arg, "BM_StandardItemModelLoad" + arg);
            ratio("  display-text reads", "BM_TreeContainerReadDisplay" + arg, "BM_StandardItemModelReadDisplay" + arg);
            const auto memory = mResults.find("BM_Memory" + arg + "/iterations:3");
            if (memory != mResults.end()) {
                const double ours = memory->second.counters["container_bytes_per_item"];
                const double reference = memory->second.counters["standard_bytes_per_item"];
                std::printf("  %-34s %10.0f B %10.0f B %7.2fx\n", "bytes per item", ours, reference,
                            reference > 0 ? ours / reference : 0.0);
            }
        }
        std::fflush(stdout);
    }

private:
    struct Result
    {
        double cpuMs = -1;
        bool fromMedian = false;
        std::map<std::string, double> counters;
    };

    void ratio(const char *what, const std::string &ours, const std::string &reference)
    {
        const auto a = mResults.find(ours);
        const auto b = mResults.find(reference);
        if (a == mResults.end() || b == mResults.end() || b->second.cpuMs <= 0)
            return;
        std::printf("  %-34s %9.2f ms %9.2f ms %7.2fx\n", what, a->second.cpuMs, b->second.cpuMs,
                    a->second.cpuMs / b->second.cpuMs);
    }

    std::map<std::string, Result> mResults;
};

} // namespace

QT_WARNING_POP

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // No pictures: nothing to download.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);

    // Fair defaults, each overridden by the same flag on the command line: repetitions of a
    // minimum time (a single load of the large tree runs long enough for a handful of iterations
    // only), in random order so that ours and the reference alternate.
    std::vector<char *> args(argv, argv + argc);
    std::vector<std::string> defaults{"--benchmark_repetitions=5", "--benchmark_min_time=1",
                                      "--benchmark_enable_random_interleaving=true"};
    for (const std::string &flag : defaults) {
        const std::string name = flag.substr(0, flag.find('='));
        bool given = false;
        for (int i = 1; i < argc; ++i)
            given = given || std::strncmp(argv[i], name.c_str(), name.size()) == 0;
        if (!given)
            args.insert(args.begin() + 1, const_cast<char *>(flag.c_str()));
    }
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
