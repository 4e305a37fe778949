// Table clipboard and export, ours beside a straight writer of the same cells, in the same run:
//
// - CSV file of a 100,000 x 20 list (ours: the table's CSV writer; the reference: the same
//   fields, delimiters and separators written with a QTextStream).
// - .xlsx workbook of the same list (ours: the spreadsheet export through its automation calls
//   and the clipboard; the reference: the same cells written with libxlsxwriter).
// - Copy of 100,000 cells (5,000 rows x 20) as tab-separated text (the reference: the cells'
//   texts joined with a QTextStream) and paste of 10,000 x 10 values (the reference: the text
//   read back into fields with a QTextStream).
//
// Columns alternate between numbers with two decimals and texts of twelve characters. Each case
// reports MB/s of the text or file it produces or reads; the closing table gives the ratios.

#include "pairratios.h"

#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavtableview.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>
#include <QUrl>

#include <xlsxwriter.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Fills tables with generated cell values and times the table's own CSV, workbook, copy and paste
// paths, each paired with a plain loop over the same kind of table. Values come from a fixed hash
// of row and column, so both sides of a pair see equal input in every run. Tables are built before
// the timed loops and cached by size and kind, so benchmarks with equal keys share one, and paste
// benchmarks overwrite the cells of theirs. Sizes for the throughput figure are taken from the
// finished file, clipboard or input text. The application object has to exist before the first
// table is built.
constexpr int kColumns = 20;

// The text depends on nothing but row and column, so callers can regenerate it instead of storing
// it. Even columns give numbers from 0.00 to 99999.99, odd ones a word and a number. Cell (0, 0)
// leaves the hash at 0 and gives "0.00".
QString textOf(int row, int column)
{
    // Unsigned 32-bit arithmetic wraps on overflow, which is well defined; the shifts and the
    // multiplication below spread row and column over all the bits that the modulo operations use.
    quint32 h = quint32(row) * 2654435761u ^ quint32(column) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    if (column % 2 == 0)
        return QString::number(double(h % 10000000) / 100.0, 'f', 2);
    // The longest words have six letters and the number has at most five digits, so a text such as
    // "pallet 99996" reaches twelve characters and still fits the size of 12 set in table().
    static const char *const words[] = {"pallet", "carton", "crate", "drum", "bag", "box", "roll", "tote"};
    return QStringLiteral("%1 %2").arg(QLatin1String(words[h % 8])).arg(h % 99997);
}

// One loaded table per size, kept for the whole run.
ZAVTableView *table(int rows, int columns, bool input)
{
    // The benchmark library may call a function several times while it settles the iteration
    // count; the map keeps those calls from filling the cells again. Nothing here deletes the
    // views, so callers must not take ownership of the pointer.
    static std::map<std::tuple<int, int, bool>, ZAVTableView *> tables;
    // A new key yields a null pointer, which marks the table as not built yet. The reference stays
    // bound to the map entry, so assigning to it below stores the view in the cache.
    ZAVTableView *&view = tables[std::make_tuple(rows, columns, input)];
    if (view)
        return view;
    view = new ZAVTableView;
    view->getDataModel()->setupCells(rows, columns, false, false);
    ObjectSettings settings;
    QHash<QString, QString> hash;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // The hash is reused for every cell. Without the clearing, the "d" entry of a number
            // column would carry over into the text column after it.
            hash.clear();
            if (c % 2 == 0) {
                hash.insert(QStringLiteral("type"), input ? QStringLiteral("6") : QStringLiteral("4"));
                hash.insert(QStringLiteral("size"), QStringLiteral("9"));
                hash.insert(QStringLiteral("d"), QStringLiteral("2"));
            } else {
                hash.insert(QStringLiteral("type"), input ? QStringLiteral("10") : QStringLiteral("8"));
                hash.insert(QStringLiteral("size"), QStringLiteral("12"));
            }
            hash.insert(QStringLiteral("T"), textOf(r, c));
            view->getDataModel()->getItem(r, c)->applyItemAttributes(hash, ZAVDataItem::CellItem, QStringLiteral("I"),
                                                                     &settings, QString(), 0, 0, -1, false);
        }
    }
    return view;
}

QString scratch(const QString &name)
{
    // One directory serves the whole process and is removed with its contents when the static
    // object is destroyed. The function only builds a path; it creates no file.
    static QTemporaryDir dir;
    return dir.filePath(name);
}

void setBytes(benchmark::State &state, qint64 bytes)
{
    // The library expects the total over all iterations, while callers pass the size of one output
    // or input. Three iterations of 10 MB are reported as 30 MB.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void BM_CsvOurs(benchmark::State &state)
{
    ZAVTableView *view = table(int(state.range(0)), kColumns, false);
    const QString path = scratch(QStringLiteral("ours.csv"));
    for (auto _ : state)
        benchmark::DoNotOptimize(view->writeSubfileToFile(path));
    setBytes(state, QFileInfo(path).size());
}

void BM_CsvQTextStream(benchmark::State &state)
{
    const int rows = int(state.range(0));
    ZAVTableView *view = table(rows, kColumns, false);
    ZAVDataModel *model = view->getDataModel();
    const QString path = scratch(QStringLiteral("reference.csv"));
    for (auto _ : state) {
        // Opened and truncated in each iteration, so creating and closing the file counts as part
        // of the time. The stream is declared after the file and is therefore destroyed before it.
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QTextStream stream(&file);
        stream.setCodec(QTextCodec::codecForName("UTF-8"));
        // This has to precede the first output, because the mark can only stand at the start of
        // the file.
        stream.setGenerateByteOrderMark(true);
        for (int c = 0; c < kColumns; ++c)
            stream << "\"C" << c << "\";";
        stream << '\n';
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                ZAVDataItem *item = model->getItem(r, c);
                const QString field = item->itemData(item->getColumn(), ZAVDataItem::FieldValueRole).toString();
                // Numbers go out bare and texts in quotes, each followed by a semicolon, including
                // the last field of a row. The texts need no escaping, as textOf() never produces
                // a quote.
                if (c % 2 == 0)
                    stream << field << ';';
                else
                    stream << '"' << field << "\";";
            }
            stream << '\n';
        }
        stream.flush();
    }
    setBytes(state, QFileInfo(path).size());
}

void BM_XlsxOurs(benchmark::State &state)
{
    ZAVTableView *view = table(int(state.range(0)), kColumns, false);
    QString written;
    // The opener launches nothing; it notes the local path of the URL it is handed. That is how
    // the loop below learns which file to measure and remove.
    Duravo::setUrlOpener([&written](const QUrl &url) {
        written = url.toLocalFile();
        return true;
    });
    // Returns Accepted without running the dialog, so no user input is needed during the run.
    ZAVTableView::setDialogRunner([](QDialog *) { return int(QDialog::Accepted); });
    qint64 bytes = 0;
    for (auto _ : state) {
        view->exportToExcel();
        // Measuring and deleting the file stay outside the timing. The size is read before the
        // removal, and the one from the last iteration is reported.
        state.PauseTiming();
        bytes = QFileInfo(written).size();
        QFile::remove(written);
        state.ResumeTiming();
    }
    setBytes(state, bytes);
}

void BM_XlsxLibxlsxwriter(benchmark::State &state)
{
    const int rows = int(state.range(0));
    ZAVDataModel *model = table(rows, kColumns, false)->getDataModel();
    const QByteArray path = QFile::encodeName(scratch(QStringLiteral("reference.xlsx")));
    // The name "x" only serves to get at the scratch directory; no such file is made. The array is
    // not const because the options take a plain char pointer.
    QByteArray tmpdir = QFile::encodeName(QFileInfo(scratch(QStringLiteral("x"))).absolutePath());
    for (auto _ : state) {
        lxw_workbook_options options = {};
        // In this mode libxlsxwriter holds only the current row in memory, so rows must be written
        // in ascending order. The header goes first and the row loop stays outside the column
        // loop; swapping the loops would lose cells.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir.data();
        lxw_workbook *book = workbook_new_opt(path.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, "KRTINPUT");
        lxw_format *bold = workbook_add_format(book);
        format_set_bold(bold);
        format_set_bottom(bold, LXW_BORDER_MEDIUM);
        lxw_format *number = workbook_add_format(book);
        // The sections apply to positive, negative, zero and text values. The empty third one
        // makes a zero show as a blank cell, though the value is still stored.
        format_set_num_format(number, "0.00;0.00;;@");
        lxw_format *text = workbook_add_format(book);
        format_set_num_format(text, "@");
        for (int c = 0; c < kColumns; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), "C", bold);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                ZAVDataItem *item = model->getItem(r, c);
                if (c % 2 == 0)
                    worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                           item->itemData(item->getColumn(), ZAVDataItem::DataValueRole).toDouble(),
                                           number);
                else
                    worksheet_write_string(
                        sheet, lxw_row_t(r + 1), lxw_col_t(c),
                        item->itemData(item->getColumn(), ZAVDataItem::FieldValueRole).toString().toUtf8().constData(),
                        text);
            }
        }
        // Closing assembles the file on disk and frees the book with its sheet and formats, so it
        // belongs inside the timed loop and none of those pointers may be used afterwards.
        workbook_close(book);
    }
    setBytes(state, QFileInfo(QFile::decodeName(path)).size());
}

void BM_CopyOurs(benchmark::State &state)
{
    // The argument counts cells here, not rows: 100,000 / 20 gives 5,000 rows.
    const int rows = int(state.range(0)) / kColumns;
    ZAVTableView *view = table(rows, kColumns, false);
    // Selected once, outside the timing. Both corners are inclusive, so (0, 0) to (4999, 19)
    // covers the full table, and any earlier selection on the shared view is replaced.
    view->selectionModel()->select(
        QItemSelection(view->model()->index(0, 0), view->model()->index(rows - 1, kColumns - 1)),
        QItemSelectionModel::ClearAndSelect);
    for (auto _ : state)
        view->slotCopySelectionWithSeparator();
    setBytes(state, QApplication::clipboard()->text().toUtf8().size());
}

void BM_CopyQTextStream(benchmark::State &state)
{
    const int rows = int(state.range(0)) / kColumns;
    ZAVDataModel *model = table(rows, kColumns, false)->getDataModel();
    QLocale locale = QLocale::system();
    // Group separators are left out, so a value reads 12345.67 and not 12,345.67 in a locale with
    // those signs.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    for (auto _ : state) {
        QString text;
        QTextStream stream(&text);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                ZAVDataItem *item = model->getItem(r, c);
                if (c % 2 == 0)
                    stream << locale.toString(item->itemData(item->getColumn(), ZAVDataItem::DataValueRole).toDouble(), 'f', 2);
                else
                    stream << item->childText(false);
                if (c < kColumns - 1)
                    stream << '\t';
            }
            stream << '\n';
        }
        stream.flush();
        // Setting the clipboard is timed too, and the size below is read back from it.
        QApplication::clipboard()->setText(text);
    }
    setBytes(state, QApplication::clipboard()->text().toUtf8().size());
}

// Builds tab-separated lines, each ending in a newline, the last one included.
QString pasteText(int rows, int columns)
{
    QString text;
    QTextStream stream(&text);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            QLocale locale = QLocale::system();
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            // Row 0 of the text takes the values of generated row 7, so the first paste brings
            // other values than those loaded by table(). Numbers are parsed from their point
            // notation and written in the system locale, so 12345.67 becomes 12345,67 where the
            // comma is the decimal sign.
            stream << (c % 2 == 0 ? locale.toString(textOf(r + 7, c).toDouble(), 'f', 2) : textOf(r + 7, c).left(12));
            stream << (c < columns - 1 ? "\t" : "\n");
        }
    }
    stream.flush();
    return text;
}

void BM_PasteOurs(benchmark::State &state)
{
    const int rows = int(state.range(0));
    ZAVTableView *view = table(rows, 10, true);
    // Makes the top left cell current before the loop; the text has exactly as many rows and
    // columns as the table.
    view->setCurrentIndex(view->model()->index(0, 0));
    const QString text = pasteText(rows, 10);
    QString error;
    for (auto _ : state) {
        if (!view->pasteTextWithSeparator(text, &error))
            state.SkipWithError(error.toUtf8().constData());
    }
    setBytes(state, text.toUtf8().size());
}

void BM_PasteQTextStream(benchmark::State &state)
{
    const int rows = int(state.range(0));
    ZAVDataModel *model = table(rows, 10, true)->getDataModel();
    const QString text = pasteText(rows, 10);
    for (auto _ : state) {
        // The stream takes a pointer to a string that is not const. The copy shares its data with
        // the original, so it costs little.
        QString copy = text;
        QTextStream stream(&copy, QIODevice::ReadOnly);
        QString line;
        int r = 0;
        while (stream.readLineInto(&line)) {
            // The fields point into the line buffer and hold only until the next line is read,
            // hence the conversion to a string for each cell. The newline ending the text yields
            // no extra line, so r stays below the row count.
            const QVector<QStringRef> fields = line.splitRef(QLatin1Char('\t'));
            for (int c = 0; c < fields.size(); ++c)
                model->getItem(r, c)->setCellText(fields.at(c).toString());
            ++r;
        }
    }
    setBytes(state, text.toUtf8().size());
}

} // namespace

BENCHMARK(BM_CsvOurs)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvQTextStream)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxOurs)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlsxLibxlsxwriter)->Arg(100000)->Unit(benchmark::kMillisecond);
// The argument is a number of cells for the copy pair and a number of rows for the others.
BENCHMARK(BM_CopyOurs)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyQTextStream)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteOurs)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteQTextStream)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Set before the application object is constructed, because Qt picks its platform plugin
    // there; the run then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Redirects the standard writable locations to test directories, away from the user's own
    // settings and data.
    QStandardPaths::setTestModeEnabled(true);
    LogModule::setCurrentLevel(FATAL);
    // The names in each pair have to match the functions registered above, so renaming a benchmark
    // means changing it here as well.
    return BenchPairs::run(argc, argv,
                           {{"BM_CsvOurs", "BM_CsvQTextStream", ""},
                            {"BM_XlsxOurs", "BM_XlsxLibxlsxwriter", ""},
                            {"BM_CopyOurs", "BM_CopyQTextStream", ""},
                            {"BM_PasteOurs", "BM_PasteQTextStream", ""}});
}
