// Host tables: 10,000 x 20 and 100,000 x 20 cells, loaded into the table data model through the
// item attribute reader (each cell's entry filtered and read as the table view does), and the
// same texts in a QStandardItemModel under a QSortFilterProxyModel, in the same run. Columns
// cycle through numeric (two decimals), text and date (dd.MM.yyyy) fields; 30 % of the cells are
// empty.
//
// - Load: the model built and every cell filled (ours: the attribute reader; the reference:
//   one QStandardItem per cell with the text, numbers and dates as typed values so that its
//   default comparison orders them as ours does).
// - Sort by one column: the numeric, the text and the date column, each ascending then
//   descending. Sort by three columns: date, then text, then numeric (ours: the sort list; the
//   reference: a proxy whose comparison walks the same three columns).
// - Filter on any column: a text set and cleared again.
// - Memory: heap bytes the loaded model keeps (malloc statistics) and the peak resident bytes of
//   a child process that loads, sorts and filters one table, each per cell, and the ratios.
//
// Unless told otherwise on the command line, every case runs 3 repetitions of at least 0.5 s in
// random order, and a closing table gives ours, the reference and the ratio of the medians.

#include "logmodule.h"
#include "objectsettings.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavproxymodel.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QXmlAttributes>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

constexpr int kColumns = 20;
constexpr int kNumericColumn = 0;
constexpr int kTextColumn = 1;
constexpr int kDateColumn = 2;

enum Kind { Numeric, Text, Date };

Kind kindOf(int column)
{
    return Kind(column % 3);
}

// Deterministic texts: the same for both sides and every run.
QString textOf(int row, int column)
{
    quint32 h = quint32(row) * 2654435761u ^ quint32(column) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    if (h % 10 < 3)
        return QString();
    switch (kindOf(column)) {
    case Numeric:
        return QString::number(double(h % 1000000) / 100.0, 'f', 2);
    case Text: {
        static const char *const words[] = {"pallet", "carton", "crate", "drum", "bag", "box", "roll", "tote"};
        return QStringLiteral("%1 %2").arg(QLatin1String(words[h % 8])).arg(h % 997);
    }
    case Date:
        return QDate(2020, 1, 1).addDays(h % 2000).toString(QStringLiteral("dd.MM.yyyy"));
    }
    return QString();
}

// The element attributes of one cell, as the table view receives them.
QXmlAttributes entryOf(int row, int column)
{
    QXmlAttributes attributes;
    auto add = [&](const char *name, const QString &value) {
        attributes.append(QString::fromLatin1(name), QString(), QString::fromLatin1(name), value);
    };
    switch (kindOf(column)) {
    case Numeric:
        add("type", QStringLiteral("4"));
        add("size", QStringLiteral("9"));
        add("d", QStringLiteral("2"));
        break;
    case Text:
        add("type", QStringLiteral("8"));
        add("size", QStringLiteral("20"));
        break;
    case Date:
        add("type", QStringLiteral("16"));
        add("size", QStringLiteral("10"));
        break;
    }
    add("T", textOf(row, column));
    return attributes;
}

ObjectSettings *settings()
{
    static ObjectSettings *instance = [] {
        auto *s = new ObjectSettings;
        s->setRunTimeDateFormatLong(QStringLiteral("dd.MM.yyyy"));
        s->setRunTimeDateFormatShort(QStringLiteral("dd.MM.yy"));
        return s;
    }();
    return instance;
}

struct Ours
{
    ZAVDataModel model{ZAVDataModel::CellMode, QStringLiteral("Bench")};
    ZAVProxyModel proxy{QStringLiteral("TAB")};
};

std::unique_ptr<Ours> loadOurs(int rows)
{
    auto ours = std::make_unique<Ours>();
    ours->model.setupCells(rows, kColumns, false, false);
    QHash<QString, QString> hash;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // Every attribute is consumed: the emptied hash is used again as it is.
            if (!hash.isEmpty())
                hash.clear();
            ZAVDataItem::filterItemAttributes(entryOf(r, c), hash, QStringLiteral("I"));
            ours->model.getItem(r, c)->applyItemAttributes(hash, ZAVDataItem::CellItem, QStringLiteral("I"),
                                                           settings(), QString(), 0, 0, -1, false);
        }
    }
    ours->proxy.setSourceModel(&ours->model);
    return ours;
}

// The reference orders by three columns in one comparison, as ours does.
class ThreeColumnProxy : public QSortFilterProxyModel
{
public:
    bool threeColumns = false;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        if (!threeColumns)
            return QSortFilterProxyModel::lessThan(left, right);
        for (int column : {kDateColumn, kTextColumn, kNumericColumn}) {
            const QModelIndex l = left.sibling(left.row(), column);
            const QModelIndex r = right.sibling(right.row(), column);
            if (QSortFilterProxyModel::lessThan(l, r))
                return true;
            if (QSortFilterProxyModel::lessThan(r, l))
                return false;
        }
        return false;
    }
};

struct Reference
{
    QStandardItemModel model;
    ThreeColumnProxy proxy;
};

std::unique_ptr<Reference> loadReference(int rows)
{
    auto reference = std::make_unique<Reference>();
    reference->model.setRowCount(rows);
    reference->model.setColumnCount(kColumns);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // The same attribute list reaches both sides; the reference takes the text.
            const QXmlAttributes entry = entryOf(r, c);
            const QString text = entry.value(QStringLiteral("T"));
            auto *item = new QStandardItem(text);
            if (!text.isEmpty() && kindOf(c) == Numeric)
                item->setData(text.toDouble(), Qt::UserRole);
            else if (!text.isEmpty() && kindOf(c) == Date)
                item->setData(QDate::fromString(text, QStringLiteral("dd.MM.yyyy")), Qt::UserRole);
            else
                item->setData(text, Qt::UserRole);
            reference->model.setItem(r, c, item);
        }
    }
    reference->proxy.setDynamicSortFilter(false);
    reference->proxy.setSortRole(Qt::UserRole);
    reference->proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    reference->proxy.setFilterKeyColumn(-1);
    reference->proxy.setSourceModel(&reference->model);
    return reference;
}

// Loaded tables are kept between cases: a load of the large table takes seconds.
template<typename T>
T *cached(std::unique_ptr<T> (*load)(int), int rows)
{
    static std::map<int, std::unique_ptr<T>> tables;
    auto &slot = tables[rows];
    if (!slot)
        slot = load(rows);
    return slot.get();
}

void dropDeleted()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// --- load ------------------------------------------------------------------------------------

void BM_OursLoad(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        auto ours = loadOurs(rows);
        benchmark::DoNotOptimize(ours.get());
        state.PauseTiming();
        ours.reset();
        dropDeleted();
        state.ResumeTiming();
    }
    state.counters["cells"] = double(rows) * kColumns;
}

void BM_ReferenceLoad(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        auto reference = loadReference(rows);
        benchmark::DoNotOptimize(reference.get());
        state.PauseTiming();
        reference.reset();
        state.ResumeTiming();
    }
    state.counters["cells"] = double(rows) * kColumns;
}

// --- sort ------------------------------------------------------------------------------------

void BM_OursSortOne(benchmark::State &state)
{
    Ours *ours = cached(loadOurs, int(state.range(0)));
    for (auto _ : state) {
        for (int column : {kNumericColumn, kTextColumn, kDateColumn}) {
            ours->proxy.sort(column, Qt::AscendingOrder);
            ours->proxy.sort(column, Qt::DescendingOrder);
        }
    }
}

void BM_ReferenceSortOne(benchmark::State &state)
{
    Reference *reference = cached(loadReference, int(state.range(0)));
    reference->proxy.threeColumns = false;
    for (auto _ : state) {
        for (int column : {kNumericColumn, kTextColumn, kDateColumn}) {
            reference->proxy.sort(column, Qt::AscendingOrder);
            reference->proxy.sort(column, Qt::DescendingOrder);
        }
    }
}

void BM_OursSortThree(benchmark::State &state)
{
    Ours *ours = cached(loadOurs, int(state.range(0)));
    for (auto _ : state) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            ours->proxy.setSortColumns({{kDateColumn, order}, {kTextColumn, order}, {kNumericColumn, order}});
            ours->proxy.sort(kDateColumn, order, true); // flips the first key
            ours->proxy.sort(kDateColumn, order, true); // and back: a sort of all three in the given order
        }
    }
}

void BM_ReferenceSortThree(benchmark::State &state)
{
    Reference *reference = cached(loadReference, int(state.range(0)));
    reference->proxy.threeColumns = true;
    for (auto _ : state) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            reference->proxy.sort(kDateColumn, order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
            reference->proxy.sort(kDateColumn, order);
        }
    }
    reference->proxy.threeColumns = false;
}

// --- filter ----------------------------------------------------------------------------------

void BM_OursFilterAny(benchmark::State &state)
{
    Ours *ours = cached(loadOurs, int(state.range(0)));
    for (auto _ : state) {
        ours->proxy.setFilterColumnMap({{-1, QStringLiteral("Crate 9")}});
        benchmark::DoNotOptimize(ours->proxy.rowCount());
        ours->proxy.setFilterColumnMap({});
    }
}

void BM_ReferenceFilterAny(benchmark::State &state)
{
    Reference *reference = cached(loadReference, int(state.range(0)));
    for (auto _ : state) {
        reference->proxy.setFilterFixedString(QStringLiteral("Crate 9"));
        benchmark::DoNotOptimize(reference->proxy.rowCount());
        reference->proxy.setFilterFixedString(QString());
    }
}

// --- memory ----------------------------------------------------------------------------------

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

template<typename Load>
double heapBytesOf(Load load, int rows)
{
    dropDeleted();
    const size_t before = heapInUse();
    auto table = load(rows);
    const size_t after = heapInUse();
    table.reset();
    dropDeleted();
    return double(after) - double(before);
}

qint64 statusBytes(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Loads, sorts by three columns and filters one table: the work whose peak a child measures.
void peakWork(bool ours, int rows)
{
    if (ours) {
        auto table = loadOurs(rows);
        table->proxy.setSortColumns({{kDateColumn, Qt::AscendingOrder}, {kTextColumn, Qt::AscendingOrder}});
        table->proxy.sort(kNumericColumn, Qt::AscendingOrder, true);
        table->proxy.setFilterColumnMap({{-1, QStringLiteral("crate 9")}});
    } else {
        auto table = loadReference(rows);
        table->proxy.threeColumns = true;
        table->proxy.sort(kDateColumn, Qt::AscendingOrder);
        table->proxy.setFilterFixedString(QStringLiteral("crate 9"));
    }
}

// Peak resident bytes that the work adds to a fresh process of this program: the peak of a
// process only grows, and a forked child would reuse its parent's freed pages.
double peakResidentOf(bool ours, int rows)
{
    const QString command = QStringLiteral("'%1' --peak %2 %3")
                                .arg(QCoreApplication::applicationFilePath(), ours ? QStringLiteral("ours")
                                                                                   : QStringLiteral("reference"))
                                .arg(rows);
    FILE *pipe = popen(command.toLocal8Bit().constData(), "r");
    if (!pipe)
        return 0;
    char line[64] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return got ? std::atof(line) : 0;
}

void BM_Memory(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const double cells = double(rows) * kColumns;
    double ours = 0;
    double reference = 0;
    double oursPeak = 0;
    double referencePeak = 0;
    for (auto _ : state) {
        ours = heapBytesOf(loadOurs, rows);
        reference = heapBytesOf(loadReference, rows);
        oursPeak = peakResidentOf(true, rows);
        referencePeak = peakResidentOf(false, rows);
    }
    state.counters["ours_heap_per_cell"] = ours / cells;
    state.counters["reference_heap_per_cell"] = reference / cells;
    state.counters["ours_peak_per_cell"] = oursPeak / cells;
    state.counters["reference_peak_per_cell"] = referencePeak / cells;
}

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;

BENCHMARK(BM_OursLoad)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceLoad)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursSortOne)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceSortOne)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursSortThree)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceSortThree)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursFilterAny)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFilterAny)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory)->Arg(kSmall)->Arg(kLarge)->Iterations(1)->Unit(benchmark::kMillisecond);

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
            if (median || result.cpuMs < 0) {
                result.cpuMs = run.GetAdjustedCPUTime();
                result.fromMedian = median;
            }
            for (const auto &counter : run.counters)
                result.counters[counter.first] = counter.second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::cout << "\nours against QStandardItemModel + QSortFilterProxyModel (CPU time; bytes per cell)\n";
        for (int rows : {kSmall, kLarge}) {
            const std::string arg = "/" + std::to_string(rows);
            std::cout << rows << " x " << kColumns << " cells:\n";
            ratio("  load", "BM_OursLoad" + arg, "BM_ReferenceLoad" + arg);
            ratio("  sort by one column (3 x up, down)", "BM_OursSortOne" + arg, "BM_ReferenceSortOne" + arg);
            ratio("  sort by three columns (up, down)", "BM_OursSortThree" + arg, "BM_ReferenceSortThree" + arg);
            ratio("  filter on any column (set, clear)", "BM_OursFilterAny" + arg, "BM_ReferenceFilterAny" + arg);
            const auto memory = mResults.find("BM_Memory" + arg + "/iterations:1");
            if (memory != mResults.end()) {
                auto &c = memory->second.counters;
                bytes("  heap bytes per cell", c["ours_heap_per_cell"], c["reference_heap_per_cell"]);
                bytes("  peak resident bytes per cell", c["ours_peak_per_cell"], c["reference_peak_per_cell"]);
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
        std::printf("  %-40s %9.2f ms %9.2f ms %7.2fx\n", what, a->second.cpuMs, b->second.cpuMs,
                    a->second.cpuMs / b->second.cpuMs);
    }

    static void bytes(const char *what, double ours, double reference)
    {
        std::printf("  %-40s %10.0f B %10.0f B %7.2fx\n", what, ours, reference, reference > 0 ? ours / reference : 0.0);
    }

    std::map<std::string, Result> mResults;
};

} // namespace

QT_WARNING_POP

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
        const qint64 start = statusBytes("VmRSS:");
        peakWork(std::strcmp(argv[2], "ours") == 0, std::atoi(argv[3]));
        std::printf("%lld\n", statusBytes("VmHWM:") - start);
        return 0;
    }

    std::vector<char *> args(argv, argv + argc);
    std::vector<std::string> defaults{"--benchmark_repetitions=3", "--benchmark_min_time=0.5",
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
