// Record model: one sub-display with 100 formats of 100 values each (10,100 record items of 13
// columns) inserted through the record model, each item made with its kind (type code, icons,
// colours, the composed name icon) and its name, size and positions; in the same run the same
// shape as rows of 13 QStandardItems with the same texts, an icon on the name, type and direction
// cells and a background. Measured: build time and heap bytes per item (malloc statistics); one
// repaint of a 5,000-item tree through every role; a new format name among 500 formats.

#include "logmodule.h"
#include "zavitemroles.h"
#include "pairratios.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSet>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

namespace {

constexpr int kFormats = 100;
constexpr int kValues = 100;
// One sub-display, 100 formats and 100 values in each format: 1 + 100 * 101 = 10,101 items. The
// memory cases divide by this number, so both builders must make exactly this many rows.
constexpr int kItems = 1 + kFormats * (1 + kValues);
const ZAVTreeModelTypes::ActionOptions kBuild(ZAVTreeModelTypes::CallAfterHook | ZAVTreeModelTypes::CallBeforeHook);

using R = ZAVTreeRecordItem;

// The flags combine what a value is with its direction, and the four combinations repeat: v = 5
// gives 5 % 4 = 1, a numeric variable for input and output.
R::RecordType valueKind(int v)
{
    switch (v % 4) {
    case 0:
        return R::Indicator | R::Output;
    case 1:
        return R::Variable | R::Numeric | R::Input | R::Output;
    case 2:
        return R::Variable | R::Alpha | R::Output;
    default:
        return R::Variable | R::Unicode | R::Input;
    }
}

// Goes from the top down: the sub-display is in the model before its formats, and a format before
// its values. The loop index serves as the insert position, so each item goes behind the ones
// already there.
std::unique_ptr<ZAVTreeRecordModel> buildRecords()
{
    auto model = std::make_unique<ZAVTreeRecordModel>();
    auto *subDisplay = new R;
    subDisplay->setRecordType(R::SubDisplay);
    subDisplay->setData(0, QStringLiteral("MAIN"), Qt::EditRole);
    model->insertItem(model->getRootItem(), subDisplay, 0, kBuild);
    for (int f = 0; f < kFormats; ++f) {
        auto *format = new R;
        format->setRecordType(R::Format);
        // The number is padded to three digits, so format 7 becomes FMT007; buildStandard()
        // composes the same names.
        format->setData(0, QStringLiteral("FMT%1").arg(f, 3, 10, QLatin1Char('0')), Qt::EditRole);
        model->insertItem(subDisplay, format, f, kBuild);
        for (int v = 0; v < kValues; ++v) {
            auto *value = new R;
            value->setRecordType(valueKind(v));
            value->setData(R::NameColumn, QStringLiteral("FIELD%1").arg(v), Qt::EditRole);
            value->setData(R::SizeColumn, 10, Qt::EditRole);
            // Every value is 10 long and starts right after the one before it: the first at 1, the
            // second at 11, the third at 21.
            value->setData(R::OutColumn, v * 10 + 1, Qt::EditRole);
            model->insertItem(format, value, v, kBuild);
        }
    }
    return model;
}

// The counterpart of buildRecords() with the same number of rows and the same names. The model
// owns the cells once appendRow() has taken them.
std::unique_ptr<QStandardItemModel> buildStandard()
{
    // A pixmap may be created only when the application object exists, so the icon is made on the
    // first call and not as a global constant. All rows share this one icon, and later builds
    // don't pay for drawing it.
    static const QIcon icon = [] {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::blue);
        return QIcon(pixmap);
    }();
    // The icon is static, so the lambda can use it without capturing it. Every cell is allocated,
    // even those that stay empty, because each QStandardItem is part of the memory being compared.
    const auto row = [](const QString &name) {
        QList<QStandardItem *> cells;
        for (int c = 0; c < 13; ++c)
            cells.append(new QStandardItem);
        cells[0]->setText(name);
        cells[0]->setIcon(icon);
        cells[0]->setBackground(QColor(3, 65, 109, 20));
        return cells;
    };
    auto model = std::make_unique<QStandardItemModel>(0, 13);
    QList<QStandardItem *> subDisplay = row(QStringLiteral("MAIN"));
    model->appendRow(subDisplay);
    for (int f = 0; f < kFormats; ++f) {
        QList<QStandardItem *> format = row(QStringLiteral("FMT%1").arg(f, 3, 10, QLatin1Char('0')));
        // Children hang from the first cell of their parent row; the other twelve cells have none.
        subDisplay.first()->appendRow(format);
        for (int v = 0; v < kValues; ++v) {
            QList<QStandardItem *> value = row(QStringLiteral("FIELD%1").arg(v));
            value[1]->setData(10, Qt::EditRole);
            value[3]->setData(v * 10 + 1, Qt::EditRole);
            value[5]->setIcon(icon);
            value[6]->setIcon(icon);
            format.first()->appendRow(value);
        }
    }
    return model;
}

// The model goes out of scope at the end of each pass, so the time contains building and
// destroying it. BM_StandardBuild works the same way, which keeps the pair comparable.
void BM_RecordBuild(benchmark::State &state)
{
    for (auto _ : state) {
        auto model = buildRecords();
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

// malloc_trim() gives free memory back to the system before the arena statistics are read; both
// calls belong to glibc.
size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Takes any builder that returns a unique_ptr. The model is held until the second reading and
// released before the function returns, so the next call does not start with an old model on the
// heap.
template <typename Build>
double heapBytesOf(Build build)
{
    const size_t before = heapInUse();
    auto model = build();
    const size_t after = heapInUse();
    model.reset();
    return double(after) - double(before);
}

void BM_RecordMemory(benchmark::State &state)
{
    double bytes = 0;
    for (auto _ : state)
        bytes = heapBytesOf(buildRecords);
    // The reading of the last pass, divided by the number of items; earlier passes are
    // overwritten.
    state.counters["bytes_per_item"] = bytes / kItems;
}

void BM_StandardMemory(benchmark::State &state)
{
    double bytes = 0;
    for (auto _ : state)
        bytes = heapBytesOf(buildStandard);
    state.counters["bytes_per_item"] = bytes / kItems;
}

// One repaint: every cell of a 5,000-item tree (50 formats of 99 values) asked for every role a
// view and its delegate ask, and the record buffer, beside the same calls on the standard model.
constexpr int kRepaintFormats = 50;
// A format and its 99 values are 100 items, so 50 formats give 5,000; the sub-display comes on
// top.
constexpr int kRepaintValues = 99;
const int kRoles[] = {Qt::DisplayRole,        Qt::DecorationRole, Qt::EditRole,       Qt::ToolTipRole,
                      Qt::FontRole,           Qt::TextAlignmentRole, Qt::BackgroundRole, Qt::ForegroundRole,
                      Qt::CheckStateRole,     Qt::SizeHintRole,   ZAVTreeRoles::RecordBufferRole};

// Fills more columns than buildRecords(): decimals and a simulation value are set as well, so that
// the roles have more to answer from.
std::unique_ptr<ZAVTreeRecordModel> buildRepaintRecords()
{
    auto model = std::make_unique<ZAVTreeRecordModel>();
    auto *subDisplay = new R;
    subDisplay->setRecordType(R::SubDisplay);
    subDisplay->setData(0, QStringLiteral("MAIN"), Qt::EditRole);
    model->insertItem(model->getRootItem(), subDisplay, 0, kBuild);
    for (int f = 0; f < kRepaintFormats; ++f) {
        auto *format = new R;
        format->setRecordType(R::Format);
        format->setData(0, QStringLiteral("FMT%1").arg(f, 3, 10, QLatin1Char('0')), Qt::EditRole);
        model->insertItem(subDisplay, format, f, kBuild);
        for (int v = 0; v < kRepaintValues; ++v) {
            auto *value = new R;
            value->setRecordType(valueKind(v));
            value->setData(R::NameColumn, QStringLiteral("FIELD%1").arg(v), Qt::EditRole);
            value->setData(R::SizeColumn, 10, Qt::EditRole);
            value->setData(R::DecimalsColumn, 2, Qt::EditRole);
            value->setData(R::OutColumn, v * 10 + 1, Qt::EditRole);
            // Indicators, which are the values with v % 4 == 0, get the number 2 and all others
            // the text "12.5". Both branches are wrapped in QVariant because an int and a QString
            // have no common type for the ?: operator.
            value->setData(R::SimulationColumn, v % 4 == 0 ? QVariant(2) : QVariant(QStringLiteral("12.5")),
                           Qt::EditRole);
            model->insertItem(format, value, v, kBuild);
        }
    }
    model->setDisplayRootItem(subDisplay);
    return model;
}

// Holds texts only, without icons or backgrounds: a value row has its name and twelve cells with
// "10", while the other cells of the sub-display and format rows hold an empty text.
std::unique_ptr<QStandardItemModel> buildRepaintStandard()
{
    auto model = std::make_unique<QStandardItemModel>(0, 13);
    QList<QStandardItem *> subDisplay;
    for (int c = 0; c < 13; ++c)
        subDisplay.append(new QStandardItem(c == 0 ? QStringLiteral("MAIN") : QString()));
    model->appendRow(subDisplay);
    for (int f = 0; f < kRepaintFormats; ++f) {
        QList<QStandardItem *> format;
        for (int c = 0; c < 13; ++c)
            format.append(new QStandardItem(c == 0 ? QStringLiteral("FMT%1").arg(f) : QString()));
        subDisplay.first()->appendRow(format);
        for (int v = 0; v < kRepaintValues; ++v) {
            QList<QStandardItem *> value;
            for (int c = 0; c < 13; ++c)
                value.append(new QStandardItem(c == 0 ? QStringLiteral("FIELD%1").arg(v) : QStringLiteral("10")));
            format.first()->appendRow(value);
        }
    }
    return model;
}

// Walks the tree depth first and asks each cell for every role in kRoles and for its flags. The
// standard model has 5,001 rows of 13 cells, so with 11 roles that makes 715,143 data() calls. The
// sum only gives the calls a result that is used; it is not meant to be equal for the two models.
qint64 repaint(const QAbstractItemModel &model, const QModelIndex &parent)
{
    qint64 served = 0;
    const int rows = model.rowCount(parent);
    const int columns = model.columnCount(parent);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QModelIndex cell = model.index(r, c, parent);
            for (int role : kRoles)
                served += model.data(cell, role).isValid() ? 1 : 0;
            served += int(model.flags(cell));
        }
        // Only the cell in column 0 is asked for children, as Qt's tree models hang them there by
        // convention.
        const QModelIndex first = model.index(r, 0, parent);
        if (model.hasChildren(first))
            served += repaint(model, first);
    }
    return served;
}

void BM_RecordRepaint(benchmark::State &state)
{
    auto model = buildRepaintRecords();
    for (auto _ : state)
        benchmark::DoNotOptimize(repaint(*model, QModelIndex()));
}

void BM_StandardRepaint(benchmark::State &state)
{
    auto model = buildRepaintStandard();
    for (auto _ : state)
        benchmark::DoNotOptimize(repaint(*model, QModelIndex()));
}

// A new format name among 500 formats, beside a search of the same names in a plain set.
constexpr int kNamedFormats = 500;

// The names run from FMT01 to FMT500; the width of 2 is a minimum, so 5 becomes FMT05 and 100
// stays FMT100. The new name is not inserted, so every pass searches the same 500 formats.
void BM_NewFormatName(benchmark::State &state)
{
    ZAVTreeRecordModel model;
    auto *subDisplay = new R;
    subDisplay->setRecordType(R::SubDisplay);
    model.insertItem(model.getRootItem(), subDisplay, 0, kBuild);
    for (int f = 1; f <= kNamedFormats; ++f) {
        auto *format = new R;
        format->setRecordType(R::Format);
        format->setData(0, QStringLiteral("FMT%1").arg(f, 2, 10, QLatin1Char('0')), Qt::EditRole);
        model.insertItem(subDisplay, format, f - 1, kBuild);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(model.getNewFormatName({}));
}

// The set is filled anew in each pass, so collecting the names belongs to the measured time. The
// search then starts at FMT01, finds 500 names taken and stops at FMT501.
void BM_PlainNewName(benchmark::State &state)
{
    QStringList names;
    for (int f = 1; f <= kNamedFormats; ++f)
        names << QStringLiteral("FMT%1").arg(f, 2, 10, QLatin1Char('0'));
    for (auto _ : state) {
        QSet<QString> taken;
        for (const QString &name : names)
            taken.insert(name);
        int n = 1;
        QString candidate = QStringLiteral("FMT01");
        // n is raised before it is used, so the candidate after FMT01 is FMT02. The loop ends
        // because the set is finite and the numbers keep rising.
        while (taken.contains(candidate))
            candidate = QStringLiteral("FMT%1").arg(++n, 2, 10, QLatin1Char('0'));
        benchmark::DoNotOptimize(candidate);
    }
}

} // namespace

BENCHMARK(BM_RecordRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewFormatName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainNewName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardBuild)->Unit(benchmark::kMillisecond);
// The number of passes is fixed because one reading is enough for the counter; the last of the
// three is reported, when one-time allocations are already behind.
BENCHMARK(BM_RecordMemory)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before the first model is built, since the standard rows draw a QPixmap for their
    // icon.
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // Icons are loaded once per process; the first build pays for it outside the measurement.
    buildRecords();
    // "bytes_per_item" is the counter that both memory cases set; the name must be the same here
    // and there.
    return BenchPairs::run(argc, argv,
                           {{"BM_RecordBuild", "BM_StandardBuild", ""},
                            {"BM_RecordMemory", "BM_StandardMemory", "bytes_per_item"},
                            {"BM_RecordRepaint", "BM_StandardRepaint", ""},
                            {"BM_NewFormatName", "BM_PlainNewName", ""}});
}
