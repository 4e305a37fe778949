// A long host list at work: 100,000 rows x 20 columns loaded in 200 blocks of 500 rows as the
// session receives them (the list display with its first block, then incremental displays through
// the object parser), and the table's return data over 50,000 rows with 0, 10 and 1,000 changed
// cells. Beside it, in the same run, a QTableView over a QStandardItemModel under a
// QSortFilterProxyModel filled from the same XML by the same SAX reader, block by block.
//
// - Load: every block appended and the list sorted again (ours: "sortDescByRowIndex", the
//   reference: a descending sort on the row number), the rows of the block sized to their
//   contents. Counters: the first completion and single blocks by index (ms), heap bytes per cell
//   after the last block and the cells that fit under the table's 1.5 GiB working-set guard.
// - Return data: ours through appendObjectData into a DOM document; the reference reads the source
//   items for the changed mark, puts the changed rows into view order and writes the same
//   "Record" elements.
//
// Ratios through the shared pair reporter.

#include "duravo.h"
#include "guiobjectcreator.h"
#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "pairratios.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavfiledownloaderinterface.h"
#include "zavtableview.h"
#include "zavxml.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

constexpr int kColumns = 20;
constexpr int kLoadRows = 100000;
constexpr int kBlock = 500;
constexpr int kReturnRows = 50000;
constexpr qint64 kGuard = 0x60000000;
constexpr int kRowRole = Qt::UserRole + 1;
constexpr int kChangedRole = Qt::UserRole + 2;

QString cellText(int row, int column)
{
    quint32 h = quint32(row) * 2654435761u ^ quint32(column) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    if (h % 10 < 3)
        return QString();
    if (column % 2 == 0)
        return QString::number(h % 100000);
    static const char *const words[] = {"pallet", "carton", "crate", "drum", "bag", "box", "roll", "tote"};
    return QStringLiteral("%1 %2").arg(QLatin1String(words[h % 8])).arg(h % 997);
}

QString fieldName(int column)
{
    return QStringLiteral("F%1").arg(column + 1, 2, 10, QLatin1Char('0'));
}

// The I elements of rows first..first+count-1 (1-based).
QString cells(int first, int count)
{
    QString xml;
    xml.reserve(count * kColumns * 64);
    for (int r = first; r < first + count; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            xml += QStringLiteral(R"(<I R="%1" C="%2" fmt="SFL01" fld="%3" type="10" sz="12" T="%4"/>)")
                       .arg(r)
                       .arg(c + 1)
                       .arg(fieldName(c), cellText(r, c));
        }
    }
    return xml;
}

QString listDisplay(int rows, int firstBlock, const QString &attributes)
{
    return QStringLiteral(R"(<SubDisplay Name="LIST" dds="LGDSP500" fmt="CTL01"><Table Name="T" rows="%1" incRows="%2" cols="%3" %4>)")
               .arg(rows)
               .arg(firstBlock)
               .arg(kColumns)
               .arg(attributes)
           + cells(1, firstBlock) + QStringLiteral("</Table></SubDisplay>");
}

QString listBlock(int first, int count)
{
    return QStringLiteral(R"(<SubDisplay Name="LIST" incData="1"><Table Name="T" incRows="%1">)").arg(count)
           + cells(first, count) + QStringLiteral("</Table></SubDisplay>");
}

// The documents of the load, made once: the display and the further blocks.
const std::vector<QString> &loadDocuments()
{
    static std::vector<QString> documents;
    if (documents.empty()) {
        documents.push_back(listDisplay(kLoadRows, kBlock, QStringLiteral(R"(sortDescByRowIndex="1")")));
        for (int first = kBlock + 1; first <= kLoadRows; first += kBlock)
            documents.push_back(listBlock(first, kBlock));
    }
    return documents;
}

bool readWith(QXmlDefaultHandler &handler, const QString &xml)
{
    QXmlSimpleReader reader;
    reader.setContentHandler(&handler);
    reader.setErrorHandler(&handler);
    QXmlInputSource source;
    source.setData(xml);
    return reader.parse(&source, false);
}

void dropDeleted()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// The block times the load counters show: the first completion and blocks by index.
const std::vector<int> &reportedBlocks()
{
    static const std::vector<int> blocks{1, 50, 100, 150, 199};
    return blocks;
}

void reportLoad(benchmark::State &state, const std::vector<double> &blockMs, double bytes)
{
    if (blockMs.empty())
        return;
    state.counters["first_ms"] = blockMs.front();
    for (int index : reportedBlocks()) {
        if (index < int(blockMs.size()))
            state.counters["block" + std::to_string(index) + "_ms"] = blockMs[size_t(index)];
    }
    const double cells = double(kLoadRows) * kColumns;
    state.counters["bytes_per_cell"] = bytes / cells;
    state.counters["cells_under_guard"] = bytes > 0 ? double(kGuard) / (bytes / cells) : 0;
}

// --- ours ----------------------------------------------------------------------------------------

struct Ours
{
    ObjectSettings settings;
    ObjectParser parser{&settings};
    std::unique_ptr<QObject> root;
    ZAVTableView *table = nullptr;
};

std::unique_ptr<Ours> loadOurs(const std::vector<QString> &documents, std::vector<double> *blockMs)
{
    auto ours = std::make_unique<Ours>();
    ours->parser.setSessionID(QStringLiteral("BENCH"));
    QElapsedTimer clock;
    for (size_t i = 0; i < documents.size(); ++i) {
        clock.start();
        ours->parser.setRootObject(nullptr);
        if (!readWith(ours->parser, documents[i]))
            return nullptr;
        if (i == 0) {
            ours->root.reset(ours->parser.getRootObject());
            ours->table = ours->root ? ours->root->findChild<ZAVTableView *>(QStringLiteral("T")) : nullptr;
            if (!ours->table)
                return nullptr;
        } else {
            // As the session does with an incremental display: its own root goes.
            ours->parser.deleteRootObject();
        }
        if (blockMs)
            blockMs->push_back(double(clock.nsecsElapsed()) / 1e6);
        dropDeleted();
    }
    return ours;
}

// --- reference -----------------------------------------------------------------------------------

// Collects the rows of one document; they are appended whole, each row in one insertion.
class ReferenceHandler : public QXmlDefaultHandler
{
public:
    std::vector<QList<QStandardItem *>> rows;

    bool startElement(const QString &, const QString &, const QString &name, const QXmlAttributes &attributes) override
    {
        if (name == QLatin1String("I")) {
            const int r = attributes.value(QStringLiteral("R")).toInt() - 1;
            const int c = attributes.value(QStringLiteral("C")).toInt() - 1;
            auto *item = new QStandardItem(attributes.value(QStringLiteral("T")));
            item->setData(r, kRowRole);
            if (c == 0)
                rows.emplace_back();
            if (!rows.empty())
                rows.back().append(item);
            else
                delete item;
        }
        return true;
    }

    // Hands the rows to the model (which owns them from then on).
    void appendTo(QStandardItemModel &model)
    {
        for (QList<QStandardItem *> &row : rows)
            model.appendRow(row);
        rows.clear();
    }
};

struct Reference
{
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    std::unique_ptr<QTableView> view;
};

std::unique_ptr<Reference> loadReference(const std::vector<QString> &documents, std::vector<double> *blockMs)
{
    auto reference = std::make_unique<Reference>();
    reference->proxy.setDynamicSortFilter(false);
    reference->proxy.setSortRole(kRowRole);
    reference->proxy.setSourceModel(&reference->model);
    reference->view = std::make_unique<QTableView>();
    reference->view->setModel(&reference->proxy);
    QElapsedTimer clock;
    for (const QString &document : documents) {
        clock.start();
        ReferenceHandler handler;
        if (!readWith(handler, document))
            return nullptr;
        const int base = reference->model.rowCount();
        handler.appendTo(reference->model);
        reference->proxy.invalidate();
        reference->proxy.sort(0, Qt::DescendingOrder);
        for (int r = base; r < reference->model.rowCount(); ++r)
            reference->view->resizeRowToContents(reference->proxy.mapFromSource(reference->model.index(r, 0)).row());
        if (blockMs)
            blockMs->push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return reference;
}

// --- load ----------------------------------------------------------------------------------------

void BM_OursLoad(benchmark::State &state)
{
    const std::vector<QString> &documents = loadDocuments();
    std::vector<double> blockMs;
    double bytes = 0;
    for (auto _ : state) {
        blockMs.clear();
        const size_t before = heapInUse();
        auto ours = loadOurs(documents, &blockMs);
        if (!ours || ours->table->getDataModel()->rowCount() != kLoadRows) {
            state.SkipWithError("the list did not load");
            break;
        }
        state.PauseTiming();
        bytes = double(heapInUse()) - double(before);
        ours.reset();
        dropDeleted();
        state.ResumeTiming();
    }
    reportLoad(state, blockMs, bytes);
}

void BM_ReferenceLoad(benchmark::State &state)
{
    const std::vector<QString> &documents = loadDocuments();
    std::vector<double> blockMs;
    double bytes = 0;
    for (auto _ : state) {
        blockMs.clear();
        const size_t before = heapInUse();
        auto reference = loadReference(documents, &blockMs);
        if (!reference || reference->model.rowCount() != kLoadRows) {
            state.SkipWithError("the list did not load");
            break;
        }
        state.PauseTiming();
        bytes = double(heapInUse()) - double(before);
        reference.reset();
        dropDeleted();
        state.ResumeTiming();
    }
    reportLoad(state, blockMs, bytes);
}

// --- return data ---------------------------------------------------------------------------------

// The cells changed for a case: spread over the list, never in the same cell twice.
std::vector<std::pair<int, int>> changedCells(int count)
{
    std::vector<std::pair<int, int>> result;
    for (int i = 0; i < count; ++i)
        result.emplace_back(int((qint64(i) * 7919) % kReturnRows), (i * 7) % kColumns);
    return result;
}

QString changedText(int row, int column)
{
    return QStringLiteral("N%1-%2").arg(row).arg(column);
}

// The lists of the return-data cases, made on first use and dropped before the application ends.
std::unique_ptr<Ours> &returnOursSlot()
{
    static std::unique_ptr<Ours> ours;
    return ours;
}

std::unique_ptr<Reference> &returnReferenceSlot()
{
    static std::unique_ptr<Reference> reference;
    return reference;
}

Ours *returnOurs()
{
    std::unique_ptr<Ours> &ours = returnOursSlot();
    if (!ours) {
        auto made = std::make_unique<Ours>();
        made->parser.setSessionID(QStringLiteral("BENCH"));
        made->parser.setRootObject(nullptr);
        if (!readWith(made->parser, listDisplay(kReturnRows, kReturnRows, QString())))
            return nullptr;
        made->root.reset(made->parser.getRootObject());
        made->table = made->root ? made->root->findChild<ZAVTableView *>(QStringLiteral("T")) : nullptr;
        if (!made->table)
            return nullptr;
        ours = std::move(made);
    }
    return ours.get();
}

Reference *returnReference()
{
    std::unique_ptr<Reference> &reference = returnReferenceSlot();
    if (!reference) {
        auto made = std::make_unique<Reference>();
        made->proxy.setSortRole(kRowRole);
        made->proxy.setSourceModel(&made->model);
        ReferenceHandler handler;
        if (!readWith(handler, listDisplay(kReturnRows, kReturnRows, QString())))
            return nullptr;
        handler.appendTo(made->model);
        reference = std::move(made);
    }
    return reference.get();
}

void markOurs(Ours *ours, int count, bool marked)
{
    ZAVDataModel *model = ours->table->getDataModel();
    for (const auto &cell : changedCells(count)) {
        ZAVDataItem *item = model->getItem(cell.first, cell.second);
        if (!item)
            continue;
        if (marked)
            item->setCellText(changedText(cell.first, cell.second));
        item->setMarked(marked, item->getColumn());
    }
}

void BM_OursReturnData(benchmark::State &state)
{
    Ours *ours = returnOurs();
    if (!ours) {
        state.SkipWithError("the list did not load");
        return;
    }
    const int changed = int(state.range(0));
    markOurs(ours, changed, true);
    int records = 0;
    for (auto _ : state) {
        QDomDocument document;
        QDomElement root = document.createElement(QStringLiteral("DataIn"));
        document.appendChild(root);
        QStringList errors;
        if (!ours->table->appendObjectData(root, false, errors, &ours->settings, QStringLiteral("BENCH"), nullptr)) {
            state.SkipWithError("the table refused its data");
            break;
        }
        records = root.firstChildElement().childNodes().count();
        benchmark::DoNotOptimize(records);
    }
    markOurs(ours, changed, false);
    state.counters["records"] = records;
}

void BM_ReferenceReturnData(benchmark::State &state)
{
    Reference *reference = returnReference();
    if (!reference) {
        state.SkipWithError("the list did not load");
        return;
    }
    const int changed = int(state.range(0));
    for (const auto &cell : changedCells(changed)) {
        QStandardItem *item = reference->model.item(cell.first, cell.second);
        item->setText(changedText(cell.first, cell.second));
        item->setData(true, kChangedRole);
    }
    int records = 0;
    QStandardItemModel &model = reference->model;
    QSortFilterProxyModel &proxy = reference->proxy;
    for (auto _ : state) {
        QDomDocument document;
        QDomElement root = document.createElement(QStringLiteral("DataIn"));
        document.appendChild(root);
        QDomElement format = document.createElement(QStringLiteral("SFL01"));
        root.appendChild(format);
        // The cheapest way to the same records: the items read straight from the source model
        // (no proxy index per cell), then only the rows holding changes put into view order.
        std::vector<std::pair<int, int>> changedRows; // view row, source row
        const int rows = model.rowCount();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const QStandardItem *item = model.item(r, c);
                if (item && item->data(kChangedRole).toBool()) {
                    changedRows.emplace_back(proxy.mapFromSource(model.index(r, 0)).row(), r);
                    break;
                }
            }
        }
        std::sort(changedRows.begin(), changedRows.end());
        // The rightmost changed field first, as the host expects them.
        for (const auto &row : changedRows) {
            QDomElement record = document.createElement(QStringLiteral("Record"));
            record.setAttribute(QStringLiteral("R"), row.second + 1);
            format.appendChild(record);
            for (int c = kColumns - 1; c >= 0; --c) {
                const QStandardItem *item = model.item(row.second, c);
                if (!item->data(kChangedRole).toBool())
                    continue;
                QDomElement field = document.createElement(fieldName(c));
                field.appendChild(document.createTextNode(item->text()));
                record.appendChild(field);
            }
        }
        records = format.childNodes().count();
        benchmark::DoNotOptimize(records);
    }
    for (const auto &cell : changedCells(changed))
        reference->model.item(cell.first, cell.second)->setData(QVariant(), kChangedRole);
    state.counters["records"] = records;
}

BENCHMARK(BM_OursLoad)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceLoad)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursReturnData)->Arg(0)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceReturnData)->Arg(0)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

QT_WARNING_POP

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
    ObjectParser::addObjectCreateInterface(new GuiObjectCreator, QString());
    // The bench measures the loading itself: its own heap never stops the list (the guard's
    // reach is reported from the bytes per cell instead).
    ZAVTableView::setMemoryProbe([] { return qint64(0); });

    std::vector<char *> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=3";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!given)
        args.insert(args.begin() + 1, repetitions);
    std::vector<BenchPairs::Pair> pairs{{"BM_OursReturnData", "BM_ReferenceReturnData", ""},
                                        {"BM_OursLoad", "BM_ReferenceLoad", ""},
                                        {"BM_OursLoad", "BM_ReferenceLoad", "first_ms"},
                                        {"BM_OursLoad", "BM_ReferenceLoad", "bytes_per_cell"}};
    for (int index : reportedBlocks())
        pairs.push_back({"BM_OursLoad", "BM_ReferenceLoad", "block" + std::to_string(index) + "_ms"});
    const int status = BenchPairs::run(int(args.size()), args.data(), pairs);
    returnOursSlot().reset();
    returnReferenceSlot().reset();
    dropDeleted();
    return status;
}
