// Host tree views in the same run as their plain Qt counterparts:
//
// - Build: a tree of 10,000 rows x 3 columns on five levels, each row three "TI" elements (one
//   per column, the first with an ID), parsed into a display through the GUI object creator;
//   beside it a QTreeWidget filled with the same texts in code, and the reading of the document
//   alone (reader and a handler that does nothing), a share the reference does not have.
// - Filter: 50,000 rows on five levels, every row with an ID; filterRowsByValue hides every row
//   whose subtree does not hold the value; beside it a QSortFilterProxyModel with recursive
//   filtering over a QStandardItemModel of the same rows, shown in a QTreeView. Each iteration
//   filters by another leaf's ID, so both sides do the whole work every time.
//
// Both build benchmarks also count the heap bytes the finished tree holds ("heap_bytes", taken
// from the allocator's statistics while the tree is alive).
//
// The closing table gives the medians of both sides and their ratio.

#include "guiobjectcreator.h"
#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "pairratios.h"
#include "zavtreeview.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>
#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <functional>
#include <malloc.h>
#include <memory>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

struct Row
{
    int level;
    QString texts[3];
    QString id;
};

// Depth-first rows: seven children per row down to level 4, as many top-level rows as needed.
QVector<Row> makeRows(int count)
{
    QVector<Row> rows;
    rows.reserve(count);
    std::function<void(int)> add = [&](int level) {
        if (rows.size() >= count)
            return;
        const int n = rows.size() + 1;
        rows.append(Row{level,
                        {QStringLiteral("Row %1").arg(n), QStringLiteral("Article %1").arg(n * 7),
                         QStringLiteral("Place %1").arg(n % 97)},
                        QStringLiteral("K%1").arg(n)});
        if (level < 4) {
            for (int child = 0; child < 7; ++child)
                add(level + 1);
        }
    };
    while (rows.size() < count)
        add(0);
    return rows;
}

QString treeXml(const QVector<Row> &rows)
{
    QString xml = QStringLiteral(R"(<SubDisplay dds="BENCH" fmt="F1"><TreeView Name="T" cols="3" fmt="TRF">)");
    xml += QStringLiteral(R"(<H Col="1" T="Name" selCol="1" fld="OPT"/><H Col="2" T="Article"/><H Col="3" T="Place"/>)");
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        // Every element of a row names its level: an element of a further column describes the
        // last row made on its level, so without it the texts of child rows would all land on the
        // last top-level row.
        xml += QStringLiteral(R"(<TI Row="%1" level="%2" T="%3" ID="%4"/><TI Row="%1" level="%2" Col="2" T="%5"/>)"
                              R"(<TI Row="%1" level="%2" Col="3" T="%6"/>)")
                   .arg(i + 1)
                   .arg(row.level)
                   .arg(row.texts[0], row.id, row.texts[1], row.texts[2]);
    }
    return xml + QStringLiteral("</TreeView></SubDisplay>");
}

GuiObjectCreator *creator()
{
    static GuiObjectCreator *instance = [] {
        auto *c = new GuiObjectCreator;
        ObjectParser::addObjectCreateInterface(c, QString());
        return c;
    }();
    return instance;
}

QWidget *parseDisplay(const QString &text)
{
    creator();
    ObjectSettings settings;
    settings.setLanguage(QStringLiteral("ENU"));
    ObjectParser parser(&settings);
    parser.setSessionID(QStringLiteral("BENCH"));
    QXmlSimpleReader reader;
    reader.setContentHandler(&parser);
    reader.setErrorHandler(&parser);
    QXmlInputSource source;
    source.setData(text);
    reader.parse(&source, false);
    return qobject_cast<QWidget *>(parser.getRootObject());
}

// Heap bytes in use now, from the allocator's statistics, after the allocator has given back
// what it keeps free (as both readings of every case do, so neither counts the other's leftovers).
double heapInUse()
{
    malloc_trim(0);
    return double(mallinfo2().uordblks);
}

const QVector<Row> &buildRows()
{
    static const QVector<Row> rows = makeRows(10000);
    return rows;
}

const QVector<Row> &filterRows()
{
    static const QVector<Row> rows = makeRows(50000);
    return rows;
}

// Leaves (level 4) spread over the tree, used in turn as filter values.
QStringList leafIds(const QVector<Row> &rows)
{
    QStringList ids;
    for (int i = 0; i < rows.size(); i += 997) {
        int j = i;
        while (j < rows.size() && rows.at(j).level != 4)
            ++j;
        if (j < rows.size())
            ids << rows.at(j).id;
    }
    return ids;
}

// True when the tree holds the rows in their order and levels with the texts of all three columns,
// as the reference does.
bool treeMatches(QWidget *display, const QVector<Row> &rows)
{
    auto *tree = display ? display->findChild<ZAVTreeView *>(QStringLiteral("T")) : nullptr;
    if (!tree || !tree->model())
        return false;
    const QAbstractItemModel *model = tree->model();
    int next = 0;
    std::function<bool(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int level) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            if (next >= rows.size() || rows.at(next).level != level)
                return false;
            const Row &row = rows.at(next++);
            for (int c = 0; c < 3; ++c) {
                if (model->index(r, c, parent).data().toString() != row.texts[c])
                    return false;
            }
            if (!walk(model->index(r, 0, parent), level + 1))
                return false;
        }
        return true;
    };
    return walk(QModelIndex(), 0) && next == rows.size();
}

void BM_TreeBuildParsed(benchmark::State &state)
{
    const QString xml = treeXml(buildRows());
    {
        std::unique_ptr<QWidget> display(parseDisplay(xml));
        if (!treeMatches(display.get(), buildRows())) {
            state.SkipWithError("the tree does not hold the rows of the reference");
            return;
        }
    }
    double held = 0;
    for (auto _ : state) {
        const double before = heapInUse();
        std::unique_ptr<QWidget> display(parseDisplay(xml));
        held = heapInUse() - before;
        benchmark::DoNotOptimize(display.get());
    }
    state.counters["heap_bytes"] = held;
}

// The share of reading the screen text: the same document through the reader with a handler that
// does nothing.
void BM_TreeScreenSaxOnly(benchmark::State &state)
{
    const QString xml = treeXml(buildRows());
    for (auto _ : state) {
        QXmlDefaultHandler handler;
        QXmlSimpleReader reader;
        reader.setContentHandler(&handler);
        QXmlInputSource source;
        source.setData(xml);
        benchmark::DoNotOptimize(reader.parse(&source, false));
    }
}

void BM_TreeBuildQTreeWidget(benchmark::State &state)
{
    const QVector<Row> &rows = buildRows();
    double held = 0;
    for (auto _ : state) {
        const double before = heapInUse();
        auto tree = std::make_unique<QTreeWidget>();
        tree->setColumnCount(3);
        tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Article"), QStringLiteral("Place")});
        QVector<QTreeWidgetItem *> path(5, nullptr);
        for (const Row &row : rows) {
            QTreeWidgetItem *item = row.level == 0 ? new QTreeWidgetItem(tree.get()) : new QTreeWidgetItem(path[row.level - 1]);
            for (int c = 0; c < 3; ++c)
                item->setText(c, row.texts[c]);
            item->setData(0, Qt::UserRole, row.id);
            path[row.level] = item;
        }
        for (int c = 0; c < 3; ++c)
            tree->resizeColumnToContents(c);
        held = heapInUse() - before;
        benchmark::DoNotOptimize(tree.get());
    }
    state.counters["heap_bytes"] = held;
}

void BM_TreeFilterByValue(benchmark::State &state)
{
    std::unique_ptr<QWidget> display(parseDisplay(treeXml(filterRows())));
    auto *tree = display->findChild<ZAVTreeView *>(QStringLiteral("T"));
    if (!tree) {
        state.SkipWithError("no tree");
        return;
    }
    const QStringList ids = leafIds(filterRows());
    int n = 0;
    for (auto _ : state) {
        const bool found = tree->filterRowsByValue(QModelIndex(), ids.at(n++ % ids.size()));
        benchmark::DoNotOptimize(found);
    }
}

void BM_TreeFilterProxyModel(benchmark::State &state)
{
    const QVector<Row> &rows = filterRows();
    QStandardItemModel model;
    model.setColumnCount(3);
    QVector<QStandardItem *> path(5, nullptr);
    for (const Row &row : rows) {
        QList<QStandardItem *> cells;
        for (int c = 0; c < 3; ++c)
            cells << new QStandardItem(row.texts[c]);
        cells.first()->setData(row.id, Qt::UserRole);
        if (row.level == 0)
            model.appendRow(cells);
        else
            path[row.level - 1]->appendRow(cells);
        path[row.level] = cells.first();
    }
    QSortFilterProxyModel proxy;
    proxy.setRecursiveFilteringEnabled(true);
    proxy.setFilterRole(Qt::UserRole);
    proxy.setFilterKeyColumn(0);
    proxy.setSourceModel(&model);
    QTreeView view;
    view.setModel(&proxy);
    const QStringList ids = leafIds(rows);
    int n = 0;
    for (auto _ : state) {
        proxy.setFilterRegularExpression(
            QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(ids.at(n++ % ids.size())) + QLatin1Char('$')));
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}

BENCHMARK(BM_TreeBuildParsed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeBuildQTreeWidget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeScreenSaxOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeFilterByValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeFilterProxyModel)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv,
                           {{"BM_TreeBuildParsed", "BM_TreeBuildQTreeWidget", ""},
                            {"BM_TreeBuildParsed", "BM_TreeBuildQTreeWidget", "heap_bytes"},
                            {"BM_TreeFilterByValue", "BM_TreeFilterProxyModel", ""}});
}

QT_WARNING_POP
