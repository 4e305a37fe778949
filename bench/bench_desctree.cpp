// Screen-description tree base: a tree of 50,000 items (500 parents with 99 children each, two
// columns) built through the tree model's add worker, once quietly (0x20) and once with every
// step of a user edit (0x1F: hooks, item signals, simulation trigger), and in the same run the
// same shape in a QStandardItemModel. Measured: build time, heap bytes per item (malloc
// statistics), and one walk over every cell's display text through the model interface.

#include "logmodule.h"
#include "pairratios.h"
#include "zavtreeitem.h"
#include "zavtreemodel.h"

#include <QCoreApplication>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

namespace {

constexpr int kParents = 500;
constexpr int kChildren = 99;
// Each parent counts as an item beside its children: 500 * (1 + 99) = 50,000. The memory cases
// divide by this number, so both builders must create exactly this many rows.
constexpr int kItems = kParents * (1 + kChildren);

class BenchTreeModel : public ZAVTreeModel
{
public:
    BenchTreeModel()
    {
        auto *root = new ZAVTreeItem;
        root->setColumnCount(2);
        setRootItem(root);
    }
};

// The item is created without a parent and handed to the caller, which places it in a tree through
// addItem. Both columns carry the same number n, so item 7 shows "Object7" and "Value 7".
ZAVTreeItem *makeItem(int n)
{
    auto *item = new ZAVTreeItem(nullptr, Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    item->setColumnCount(2);
    item->setData(0, QStringLiteral("Object%1").arg(n), Qt::DisplayRole);
    item->setData(1, QStringLiteral("Value %1").arg(n), Qt::DisplayRole);
    return item;
}

// Adds each parent to the root before its children, so every child goes under an item already
// placed in the model. Numbers run depth first: parent p gets p * 100 and its children the next
// 99, so parent 2 is 200 and its children are 201 to 299.
std::unique_ptr<BenchTreeModel> buildTree(ZAVTreeModelTypes::ActionOptions options)
{
    auto model = std::make_unique<BenchTreeModel>();
    int n = 0;
    for (int p = 0; p < kParents; ++p) {
        ZAVTreeItem *parent = makeItem(n++);
        // p equals the number of parents added so far, so each insert lands at the end; c does the
        // same among the children.
        model->addItem(model->getRootItem(), parent, p, options);
        for (int c = 0; c < kChildren; ++c)
            model->addItem(parent, makeItem(n++), c, options);
    }
    return model;
}

// Must keep the shape, numbering and texts of buildTree, or the paired results would no longer
// compare like with like.
std::unique_ptr<QStandardItemModel> buildStandard()
{
    auto model = std::make_unique<QStandardItemModel>(0, 2);
    int n = 0;
    for (int p = 0; p < kParents; ++p) {
        QList<QStandardItem *> parentRow{new QStandardItem(QStringLiteral("Object%1").arg(n)),
                                         new QStandardItem(QStringLiteral("Value %1").arg(n))};
        ++n;
        model->appendRow(parentRow);
        for (int c = 0; c < kChildren; ++c) {
            // Children hang under the item in column 0, the only column walk descends into.
            parentRow.first()->appendRow({new QStandardItem(QStringLiteral("Object%1").arg(n)),
                                          new QStandardItem(QStringLiteral("Value %1").arg(n))});
            ++n;
        }
    }
    return model;
}

void BM_TreeBuildQuiet(benchmark::State &state)
{
    // The model is local to the loop body, so its destruction falls within the measured time as
    // well as its construction.
    for (auto _ : state) {
        auto model = buildTree(ZAVTreeModelTypes::QuietAppend);
        benchmark::DoNotOptimize(model.get());
    }
    state.counters["items"] = kItems;
}

void BM_TreeBuildUserEdit(benchmark::State &state)
{
    for (auto _ : state) {
        auto model = buildTree(ZAVTreeModelTypes::UserEdit);
        benchmark::DoNotOptimize(model.get());
    }
    state.counters["items"] = kItems;
}

void BM_StandardBuild(benchmark::State &state)
{
    for (auto _ : state) {
        auto model = buildStandard();
        benchmark::DoNotOptimize(model.get());
    }
    state.counters["items"] = kItems;
}

// Sums the text lengths of a subtree, depth first: the row of item 0 gives 7 + 7 = 14. Returning
// the sum lets the caller keep the reads from being optimised away.
qint64 walk(const QAbstractItemModel &model, const QModelIndex &parent)
{
    qint64 chars = 0;
    const int rows = model.rowCount(parent);
    const int columns = model.columnCount(parent);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            chars += model.data(model.index(r, c, parent), Qt::DisplayRole).toString().size();
        const QModelIndex first = model.index(r, 0, parent);
        // Leaves are skipped here, which ends the recursion.
        if (model.hasChildren(first))
            chars += walk(model, first);
    }
    return chars;
}

void BM_TreeWalk(benchmark::State &state)
{
    // Built once ahead of the loop, so only the walk is timed.
    auto model = buildTree(ZAVTreeModelTypes::QuietAppend);
    for (auto _ : state)
        benchmark::DoNotOptimize(walk(*model, QModelIndex()));
}

void BM_StandardWalk(benchmark::State &state)
{
    auto model = buildStandard();
    for (auto _ : state)
        benchmark::DoNotOptimize(walk(*model, QModelIndex()));
}

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

template<typename Build>
double heapBytesOf(Build build)
{
    // Both readings must enclose the build alone, and the second must come while the model is
    // still alive; reset() therefore follows it.
    const size_t before = heapInUse();
    auto model = build();
    const size_t after = heapInUse();
    model.reset();
    // Converted before subtracting, because size_t would wrap if the second reading were the
    // smaller.
    return double(after) - double(before);
}

void BM_TreeMemory(benchmark::State &state)
{
    // Each iteration overwrites the value, so the counter reports the last build and not an
    // average.
    double bytes = 0;
    for (auto _ : state)
        bytes = heapBytesOf([] { return buildTree(ZAVTreeModelTypes::QuietAppend); });
    state.counters["bytes_per_item"] = bytes / kItems;
}

void BM_StandardMemory(benchmark::State &state)
{
    double bytes = 0;
    for (auto _ : state)
        bytes = heapBytesOf(buildStandard);
    state.counters["bytes_per_item"] = bytes / kItems;
}

} // namespace

BENCHMARK(BM_TreeBuildQuiet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeBuildUserEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardWalk)->Unit(benchmark::kMillisecond);
// The result is a byte count and not a time, so a fixed three iterations replace the library's own
// time-based choice.
BENCHMARK(BM_TreeMemory)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // The names must match the registered functions. Both tree builds share one reference, and the
    // memory pair names the counter that its two cases set.
    return BenchPairs::run(argc, argv,
                           {{"BM_TreeBuildQuiet", "BM_StandardBuild", ""},
                            {"BM_TreeBuildUserEdit", "BM_StandardBuild", ""},
                            {"BM_TreeWalk", "BM_StandardWalk", ""},
                            {"BM_TreeMemory", "BM_StandardMemory", "bytes_per_item"}});
}
