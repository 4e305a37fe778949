// Host lists on screen: the tables of the table data bench (10,000 x 20 and 100,000 x 20 cells;
// numeric, text and date columns, 30 % empty) as display XML through the object parser into a
// shown ZAVTableView, and beside it, in the same run, a QTableView with its default
// QStyledItemDelegate over a QStandardItemModel under a QSortFilterProxyModel filled from the
// same XML by the same SAX reader.
//
// - Show: the document parsed, the view built and shown up to the first paint of its viewport.
// - Sort and filter through the view: three columns sorted up and down, then a filter on any
//   column set and cleared, each followed by a repaint of the viewport.
// - Repaint: a full repaint of a viewport of 50 rows x 15 columns; every 7th cell carries a
//   question-mark icon (the reference: the same picture as decoration) and every 11th an overlay
//   text (the reference: nothing to match it).
// - Memory: heap bytes per cell the shown view keeps (malloc statistics).
//
// Ratios through the shared pair reporter.

#include "duravo.h"
#include "guiobjectcreator.h"
#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "pairratios.h"
#include "zavfiledownloaderinterface.h"
#include "zavproxymodel.h"
#include "zavtableview.h"

#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// Builds the same generated table twice, once as a ZAVTableView made by ObjectParser and once as a
// QTableView over a proxy and a standard item model, and times or weighs both. The cell functions
// are pure functions of row and column, displayXml() turns them into one cached document per row
// count, and readWith() feeds that document to either handler. The show and memory cases build and
// drop a view in each iteration, while the sort and repaint cases share views kept by cached().
// main() must create the application and register the object creator and the icon before any case
// runs, and must empty the caches before the application goes.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

constexpr int kColumns = 20;
// The first column of each kind; these three must agree with kindOf(), since the sort cases use
// them to cover a numeric, a text and a date sort.
constexpr int kNumericColumn = 0;
constexpr int kTextColumn = 1;
constexpr int kDateColumn = 2;
constexpr int kRowHeight = 22;
constexpr int kColumnWidth = 80;
// With the sizes above, the viewport comes to 15 * 80 = 1200 by 50 * 22 = 1100 pixels; the
// remaining 5 of the 20 columns lie outside it.
constexpr int kVisibleRows = 50;
constexpr int kVisibleColumns = 15;

enum Kind { Numeric, Text, Date };

// Relies on the order of the enumerators: column 5 gives 5 % 3 = 2, which is Date. The document
// writer and the reference handler both ask this function, so a changed order or count of kinds
// has to fit both.
Kind kindOf(int column)
{
    return Kind(column % 3);
}

// Derives the cell text from a hash of its position, so every run and both views get identical
// data without storing it. Unsigned arithmetic lets the multiplications wrap in a defined way.
QString textOf(int row, int column)
{
    quint32 h = quint32(row) * 2654435761u ^ quint32(column) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // Remainders 0, 1 and 2 of ten leave the cell empty, about 30 % of them. Cell (0, 0) is one:
    // its hash stays 0 through all the steps.
    if (h % 10 < 3)
        return QString();
    switch (kindOf(column)) {
    case Numeric:
        // Ranges from 0.00 to 9999.99, always with two decimals, which matches the d="2" written
        // into the document.
        return QString::number(double(h % 1000000) / 100.0, 'f', 2);
    case Text: {
        static const char *const words[] = {"pallet", "carton", "crate", "drum", "bag", "box", "roll", "tote"};
        return QStringLiteral("%1 %2").arg(QLatin1String(words[h % 8])).arg(h % 997);
    }
    case Date:
        // Covers 2000 days, from 01.01.2020 to 22.06.2025. The format must stay the one that
        // ReferenceHandler parses and buildOurs() sets as the long date format.
        return QDate(2020, 1, 1).addDays(h % 2000).toString(QStringLiteral("dd.MM.yyyy"));
    }
    return QString();
}

// Numbers the cells row by row. Row 0 has icons in columns 0, 7 and 14, row 1 in columns 1, 8 and
// 15, so they run diagonally and reach columns of every kind.
bool hasIcon(int row, int column)
{
    return (row * kColumns + column) % 7 == 0;
}

// Same numbering with another step: columns 0 and 11 in row 0, then 2 and 13 in row 1. As 7 and 11
// share no factor, every 77th cell carries both icon and overlay.
bool hasOverlay(int row, int column)
{
    return (row * kColumns + column) % 11 == 0;
}

const QString &displayXml(int rows)
{
    // One document per row count, kept until the process ends. The returned reference stays valid
    // when another size is added, because std::map does not move its elements.
    static std::map<int, QString> documents;
    QString &xml = documents[rows];
    if (!xml.isEmpty())
        return xml;
    // Reserves 60 characters per cell up front, 12 million for 10,000 rows, to avoid most of the
    // regrowing while appending.
    xml.reserve(rows * kColumns * 60);
    xml += QStringLiteral(R"(<SubDisplay><Table Name="T" rows="%1" cols="%2">)").arg(rows).arg(kColumns);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // Rows and columns count from 1 in the document; ReferenceHandler subtracts 1 again.
            xml += QStringLiteral(R"(<I R="%1" C="%2" )").arg(r + 1).arg(c + 1);
            switch (kindOf(c)) {
            case Numeric:
                xml += QStringLiteral(R"(type="4" size="9" d="2")");
                break;
            case Text:
                xml += QStringLiteral(R"(type="8" size="20")");
                break;
            case Date:
                xml += QStringLiteral(R"(type="16" size="10")");
                break;
            }
            if (hasIcon(r, c))
                xml += QStringLiteral(R"( qm="1")");
            if (hasOverlay(r, c))
                xml += QStringLiteral(R"( ovl="T#=#!#SEP#color#=#red")");
            // Empty cells are written too, with T="". The text goes in unescaped, which holds as
            // long as textOf() yields only letters, digits, dots and spaces.
            xml += QStringLiteral(R"( T=")") + textOf(r, c) + QStringLiteral(R"("/>)");
        }
    }
    xml += QStringLiteral("</Table></SubDisplay>");
    return xml;
}

// One handler receives both content and errors. The document is parsed in one go, not
// incrementally, and a false result makes the build functions return null.
bool readWith(QXmlDefaultHandler &handler, const QString &xml)
{
    QXmlSimpleReader reader;
    reader.setContentHandler(&handler);
    reader.setErrorHandler(&handler);
    QXmlInputSource source;
    source.setData(xml);
    return reader.parse(&source, false);
}

// Deferred deletions are sent explicitly because processEvents() alone does not carry them out
// when no outer event loop is running, as is the case here. Without this, objects of one iteration
// would still take up memory in the next.
void dropDeleted()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QPixmap questionMark()
{
    // Created on the first call, which has to come after the QApplication, as a QPixmap needs one.
    static QPixmap pixmap = [] {
        QPixmap p(8, 14);
        p.fill(Qt::darkGreen);
        return p;
    }();
    return pixmap;
}

// Counts the paints of a viewport.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the viewport still paints.
        return false;
    }
};

void showUntilPainted(QAbstractItemView *view)
{
    PaintCounter counter;
    // The filter sits on the viewport because an item view receives its paint events there and not
    // on its own widget.
    view->viewport()->installEventFilter(&counter);
    view->show();
    while (counter.paints == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The counter lives on the stack, so it is taken off before it goes out of scope.
    view->viewport()->removeEventFilter(&counter);
}

// Sections of the repaint case: 50 rows by 15 columns fill the viewport exactly.
void fitViewport(QTableView *view)
{
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    for (int c = 0; c < kColumns; ++c)
        view->setColumnWidth(c, kColumnWidth);
    const int frame = 2 * view->frameWidth();
    view->resize(kVisibleColumns * kColumnWidth + view->verticalHeader()->sizeHint().width() + frame,
                 kVisibleRows * kRowHeight + view->horizontalHeader()->sizeHint().height() + frame);
}

// --- ours ----------------------------------------------------------------------------------------

struct Ours
{
    ObjectSettings settings;
    ObjectParser parser{&settings};
    std::unique_ptr<QObject> root;
    ZAVTableView *table = nullptr;
};

// Returns null when the document does not parse or holds no table named T. Otherwise the table has
// been painted at least once on return, so timing this call covers everything up to the first
// paint.
std::unique_ptr<Ours> buildOurs(int rows)
{
    auto ours = std::make_unique<Ours>();
    ours->settings.setRunTimeDateFormatLong(QStringLiteral("dd.MM.yyyy"));
    ours->settings.setRunTimeDateFormatShort(QStringLiteral("dd.MM.yy"));
    ours->parser.setSessionID(QStringLiteral("BENCH"));
    ours->parser.setRootObject(nullptr);
    if (!readWith(ours->parser, displayXml(rows)))
        return nullptr;
    ours->root.reset(ours->parser.getRootObject());
    ours->table = ours->root ? ours->root->findChild<ZAVTableView *>(QStringLiteral("T")) : nullptr;
    if (!ours->table)
        return nullptr;
    // The view stands alone as a window of the repaint size.
    ours->table->setParent(nullptr);
    fitViewport(ours->table);
    showUntilPainted(ours->table);
    return ours;
}

// Accepts null. The table goes first because it no longer has a parent that would delete it; then
// the rest, then whatever these destructors left for deferred deletion.
void dropOurs(std::unique_ptr<Ours> &ours)
{
    if (ours && ours->table)
        delete ours->table;
    ours.reset();
    dropDeleted();
}

// --- reference -----------------------------------------------------------------------------------

class ReferenceHandler : public QXmlDefaultHandler
{
public:
    QStandardItemModel *model = nullptr;
    bool startElement(const QString &, const QString &, const QString &name, const QXmlAttributes &attributes) override
    {
        if (name == QLatin1String("Table")) {
            model->setRowCount(attributes.value(QStringLiteral("rows")).toInt());
            model->setColumnCount(attributes.value(QStringLiteral("cols")).toInt());
        } else if (name == QLatin1String("I")) {
            const int r = attributes.value(QStringLiteral("R")).toInt() - 1;
            const int c = attributes.value(QStringLiteral("C")).toInt() - 1;
            const QString text = attributes.value(QStringLiteral("T"));
            auto *item = new QStandardItem(text);
            // The user role holds a typed value for sorting. As text, "10.00" would come before
            // "9.00", and "02.01.2021" before "03.01.2020". Empty cells keep the empty string.
            if (!text.isEmpty() && kindOf(c) == Numeric)
                item->setData(text.toDouble(), Qt::UserRole);
            else if (!text.isEmpty() && kindOf(c) == Date)
                item->setData(QDate::fromString(text, QStringLiteral("dd.MM.yyyy")), Qt::UserRole);
            else
                item->setData(text, Qt::UserRole);
            // Only the presence of the attribute counts, not its value.
            if (attributes.index(QStringLiteral("qm")) >= 0)
                item->setData(questionMark(), Qt::DecorationRole);
            // The model takes ownership of the item.
            model->setItem(r, c, item);
        }
        return true;
    }
};

// Destroyed in reverse order: the view first, then the proxy it shows, then the source model.
// Reordering the members would break that.
struct Reference
{
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    std::unique_ptr<QTableView> view;
};

std::unique_ptr<Reference> buildReference(int rows)
{
    auto reference = std::make_unique<Reference>();
    ReferenceHandler handler;
    handler.model = &reference->model;
    if (!readWith(handler, displayXml(rows)))
        return nullptr;
    // Sorting reads the typed values, while filtering stays on the proxy's default role, the
    // displayed text. Key column -1 makes the filter look at all columns.
    reference->proxy.setSortRole(Qt::UserRole);
    reference->proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    reference->proxy.setFilterKeyColumn(-1);
    reference->proxy.setSourceModel(&reference->model);
    reference->view = std::make_unique<QTableView>();
    // A view does not own its delegate; the parent passed here frees it.
    reference->view->setItemDelegate(new QStyledItemDelegate(reference->view.get()));
    reference->view->setModel(&reference->proxy);
    // Switching sorting on sorts at once by the header's current section, so one sort is part of
    // the reference's show time.
    reference->view->setSortingEnabled(true);
    fitViewport(reference->view.get());
    showUntilPainted(reference->view.get());
    return reference;
}

void dropReference(std::unique_ptr<Reference> &reference)
{
    reference.reset();
    dropDeleted();
}

// What the cached views need to be freed while the application object still exists.
std::vector<std::function<void()>> &cacheCleanups()
{
    static std::vector<std::function<void()>> cleanups;
    return cleanups;
}

// Returns the view for a row count, building it on first use. The map exists once per type T, so
// the sort and repaint cases of one side share a view. The build happens before the timing loop of
// the caller and is not measured. A failed build leaves the slot null, so the next call tries
// again.
template<typename T>
T *cached(std::unique_ptr<T> (*build)(int), int rows)
{
    static std::map<int, std::unique_ptr<T>> views;
    // A static initialiser runs once, so the cleanup is registered a single time however often
    // cached() is called.
    static const bool registered = [] {
        cacheCleanups().push_back([] { views.clear(); });
        return true;
    }();
    Q_UNUSED(registered)
    auto &slot = views[rows];
    if (!slot)
        slot = build(rows);
    return slot.get();
}

// --- cases -----------------------------------------------------------------------------------

void BM_OursShow(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        auto ours = buildOurs(rows);
        if (!ours) {
            state.SkipWithError("parse failed");
            // SkipWithError() does not leave the loop by itself.
            break;
        }
        // Tearing down is kept out of the measured time.
        state.PauseTiming();
        dropOurs(ours);
        state.ResumeTiming();
    }
    state.counters["cells"] = double(rows) * kColumns;
}

void BM_ReferenceShow(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        auto reference = buildReference(rows);
        if (!reference) {
            state.SkipWithError("parse failed");
            break;
        }
        state.PauseTiming();
        dropReference(reference);
        state.ResumeTiming();
    }
    state.counters["cells"] = double(rows) * kColumns;
}

// One iteration makes six sorts and two filter changes, each followed by repaint(), which paints
// immediately where update() would merge requests. No two successive sorts are alike, also across
// iterations, so none can be skipped as already done.
void BM_OursSortFilter(benchmark::State &state)
{
    Ours *ours = cached(buildOurs, int(state.range(0)));
    if (!ours) {
        state.SkipWithError("parse failed");
        return;
    }
    ZAVTableView *view = ours->table;
    for (auto _ : state) {
        for (int column : {kNumericColumn, kTextColumn, kDateColumn}) {
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                view->sortByColumn(column, order);
                view->viewport()->repaint();
            }
        }
        // The text is found in cells such as "crate 9", "crate 95" or "crate 950", not in "crate
        // 19".
        view->getProxyModel()->setFilterColumnMap({{-1, QStringLiteral("crate 9")}});
        view->viewport()->repaint();
        view->getProxyModel()->setFilterColumnMap({});
        view->viewport()->repaint();
    }
}

void BM_ReferenceSortFilter(benchmark::State &state)
{
    Reference *reference = cached(buildReference, int(state.range(0)));
    if (!reference) {
        state.SkipWithError("parse failed");
        return;
    }
    QTableView *view = reference->view.get();
    for (auto _ : state) {
        for (int column : {kNumericColumn, kTextColumn, kDateColumn}) {
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                view->sortByColumn(column, order);
                view->viewport()->repaint();
            }
        }
        // Searches for the same text as the other side, as a plain substring and not as a pattern.
        reference->proxy.setFilterFixedString(QStringLiteral("crate 9"));
        view->viewport()->repaint();
        reference->proxy.setFilterFixedString(QString());
        view->viewport()->repaint();
    }
}

// Uses the view the sort case may have used before, so the rows stand in whatever order that left.
// Scrolling to the top happens outside the timing and fixes which rows are painted: 50 * 15 = 750
// cells.
void BM_OursRepaint(benchmark::State &state)
{
    Ours *ours = cached(buildOurs, int(state.range(0)));
    if (!ours) {
        state.SkipWithError("parse failed");
        return;
    }
    ours->table->scrollToTop();
    for (auto _ : state)
        ours->table->viewport()->repaint();
    state.counters["cells_painted"] = double(kVisibleRows) * kVisibleColumns;
}

void BM_ReferenceRepaint(benchmark::State &state)
{
    Reference *reference = cached(buildReference, int(state.range(0)));
    if (!reference) {
        state.SkipWithError("parse failed");
        return;
    }
    reference->view->scrollToTop();
    for (auto _ : state)
        reference->view->viewport()->repaint();
    state.counters["cells_painted"] = double(kVisibleRows) * kVisibleColumns;
}

// Specific to glibc. mallinfo2() reports in size_t, so large heaps do not overflow as with the int
// fields of mallinfo().
size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

void BM_OursMemory(benchmark::State &state)
{
    const int rows = int(state.range(0));
    double bytes = 0;
    for (auto _ : state) {
        // Deletions still pending would otherwise fall between the two readings and lower the
        // result.
        dropDeleted();
        const size_t before = heapInUse();
        auto ours = buildOurs(rows);
        // Read while the view is still alive, so the difference is what it keeps and not what
        // building it used for a time.
        const size_t after = heapInUse();
        dropOurs(ours);
        // Converted before subtracting, since a shrinking heap would wrap around in size_t. A
        // growth of 20,000,000 bytes at 10,000 rows gives 20,000,000 / 200,000 = 100 bytes per
        // cell.
        bytes = double(after) - double(before);
    }
    state.counters["bytes_per_cell"] = bytes / (double(rows) * kColumns);
}

void BM_ReferenceMemory(benchmark::State &state)
{
    const int rows = int(state.range(0));
    double bytes = 0;
    for (auto _ : state) {
        dropDeleted();
        const size_t before = heapInUse();
        auto reference = buildReference(rows);
        const size_t after = heapInUse();
        dropReference(reference);
        bytes = double(after) - double(before);
    }
    state.counters["bytes_per_cell"] = bytes / (double(rows) * kColumns);
}

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;

BENCHMARK(BM_OursShow)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceShow)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursSortFilter)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceSortFilter)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursRepaint)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceRepaint)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
// One iteration is enough, as the result is the counter and further ones would only overwrite it.
BENCHMARK(BM_OursMemory)->Arg(kSmall)->Arg(kLarge)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceMemory)->Arg(kSmall)->Arg(kLarge)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

QT_WARNING_POP

int main(int argc, char **argv)
{
    // Has to be set before the QApplication is constructed, which is when the platform plugin is
    // chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    ObjectParser::addObjectCreateInterface(new GuiObjectCreator, QString());
    // Puts the very pixmap the reference shows as decoration into the cache, so both sides draw
    // the same picture.
    GetDuravo()->addPixmapToCache(QStringLiteral("questionmark.png"), questionMark());

    // Copied after QApplication has removed its own options from argc and argv. The added default
    // is a static, writable array because the arguments are passed on as char pointers.
    std::vector<char *> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=3";
    bool given = false;
    // Compares the 23 characters of the option name, so any value given, such as =5, counts and
    // keeps the default out.
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!given)
        args.insert(args.begin() + 1, repetitions);
    // The names must match the registered functions, and the memory pair is compared by its
    // bytes_per_cell counter.
    const int result = BenchPairs::run(int(args.size()), args.data(),
                                       {{"BM_OursShow", "BM_ReferenceShow", ""},
                                        {"BM_OursSortFilter", "BM_ReferenceSortFilter", ""},
                                        {"BM_OursRepaint", "BM_ReferenceRepaint", ""},
                                        {"BM_OursMemory", "BM_ReferenceMemory", "bytes_per_cell"}});
    // The views go before the application object they belong to.
    for (const auto &cleanup : cacheCleanups())
        cleanup();
    // Carries out the deletions the cleanups deferred while the application object still exists.
    dropDeleted();
    return result;
}
