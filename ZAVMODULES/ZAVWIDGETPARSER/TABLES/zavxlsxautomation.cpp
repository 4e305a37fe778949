/*
 * Answers spreadsheet automation calls without a spreadsheet program. Objects obtained from
 * querySubObject() share one Workbook, in which values, merges, bands, number formats and pasted
 * text are merely recorded. A workbook has to be opened before cells can be addressed. The first
 * SetVisible(true) on the application writes the whole record to an xlsx file through
 * libxlsxwriter and returns the path or the error. What is recorded after that no longer reaches
 * the file.
 */
#include "zavxlsxautomation.h"

#include "logmodule.h"
#include "zavexportfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QVariant>
#include <QVector>

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>

namespace ZAVXlsxInternal {

const QString kScenor = QStringLiteral("Scenor");

// Excel's constants as the export sends them.
constexpr int kAlignCenter = -4108;
constexpr int kAlignRight = -4152;
constexpr int kAlignLeft = -4131;
constexpr int kLineContinuous = 1;
constexpr int kLineDouble = -4119;
constexpr int kWeightMedium = -4138;
constexpr int kEdgeTop = 8;
constexpr int kEdgeBottom = 9;

struct CellRange
{
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0; // 1-based, inclusive
    bool contains(int r, int c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
};

// The workbook the automation calls build, written out when the application becomes visible.
struct Workbook
{
    QString targetWorksheet;
    // Set by Add() or Open(); until then the application hands out no cells or ranges.
    bool open = false;
    QString sheetName;

    struct Explicit
    {
        QVariant value;
        // 0 means no alignment was set, and the cell keeps the default.
        int alignment = 0;
    };
    // Keyed by row, then column. This order lets write() pick out the cells of one row with
    // lowerBound().
    QMap<QPair<int, int>, Explicit> cells;
    QVector<CellRange> merges;
    // Font weight and horizontal borders of one exact range. Overlapping ranges stay separate
    // bands and are combined cell by cell when the file is written.
    struct Band
    {
        CellRange range;
        bool bold = false;
        int top = LXW_BORDER_NONE;
        int bottom = LXW_BORDER_NONE;
    };
    QVector<Band> bands;
    struct NumberFormat
    {
        CellRange range;
        QByteArray format;
    };
    QVector<NumberFormat> numberFormats;
    // Clipboard text with the 1-based cell its first field goes to; pasteRow 0 means nothing was
    // pasted.
    QString pasted;
    int pasteRow = 0;
    int pasteColumn = 0;
    bool fit = false;
    CellRange fitRange;
    bool written = false;
    // What became of the file: its path once written, and why nothing was written.
    QString savedPath;
    QString failure;

    void write();
    // Both entries are empty before writing. Afterwards a path stands for success and an error for
    // failure.
    QVariantMap outcome() const
    {
        QVariantMap result;
        result.insert(QStringLiteral("path"), savedPath);
        result.insert(QStringLiteral("error"), failure);
        return result;
    }
};

// The role one object plays; it decides which calls the object understands.
enum class Kind { Application, Workbooks, Workbook, Worksheets, Sheet, Range, Font, Border, Columns };

// Reads letters as digits of base 26 from A = 1 to Z = 26: "AB" gives 1 * 26 + 2 = 28. Expects
// capital letters only, which parseAddress() ensures.
int columnNumber(const QString &letters)
{
    int n = 0;
    for (const QChar c : letters)
        n = n * 26 + (c.unicode() - 'A' + 1);
    return n;
}

// "B3:D7" becomes rows 3 to 7 and columns 2 to 4; "B3" alone is a range of one cell. Lower-case
// letters, row 0 and reversed ranges are refused. The range may already be overwritten when the
// result is false.
bool parseAddress(const QString &address, CellRange &range)
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Z]{1,3})(\\d+)(?::([A-Z]{1,3})(\\d+))?$"));
    const QRegularExpressionMatch match = pattern.match(address);
    if (!match.hasMatch())
        return false;
    range.c1 = columnNumber(match.captured(1));
    range.r1 = match.captured(2).toInt();
    range.c2 = match.captured(3).isEmpty() ? range.c1 : columnNumber(match.captured(3));
    range.r2 = match.captured(4).isEmpty() ? range.r1 : match.captured(4).toInt();
    if (range.r1 < 1 || range.c1 < 1 || range.r2 < range.r1 || range.c2 < range.c1)
        return false;
    return true;
}

// One class plays every automation object, told apart by its kind. The shared pointer keeps the
// workbook alive as long as any object refers to it, so sub-objects may outlive the application
// object.
class XlsxObject : public ZAVAutomationObject
{
public:
    XlsxObject(std::shared_ptr<Workbook> book, Kind kind, CellRange range = {}, int edge = 0)
        : mBook(std::move(book)), mKind(kind), mRange(range), mEdge(edge)
    {
    }

    std::unique_ptr<ZAVAutomationObject> querySubObject(const QString &call, const QVariantList &arguments) override;
    QVariant dynamicCall(const QString &call, const QVariantList &arguments) override;
    bool setProperty(const QString &name, const QVariant &value) override;

private:
    std::unique_ptr<ZAVAutomationObject> make(Kind kind, CellRange range = {}, int edge = 0) const
    {
        return std::make_unique<XlsxObject>(mBook, kind, range, edge);
    }
    Workbook::Band &band();

    std::shared_ptr<Workbook> mBook;
    Kind mKind;
    CellRange mRange;
    // The border index passed to Borders(int); objects of other kinds leave it at 0.
    int mEdge;
};

// Calls are matched by their literal signature text. Null is the answer to an unknown call, to one
// that does not fit the kind and to arguments out of range, so callers have to test the result.
std::unique_ptr<ZAVAutomationObject> XlsxObject::querySubObject(const QString &call, const QVariantList &arguments)
{
    // A missing argument reads as 0, which the range checks below then refuse.
    auto intArg = [&arguments](int i) { return i < arguments.size() ? arguments.at(i).toInt() : 0; };
    switch (mKind) {
    case Kind::Application:
        if (call == QLatin1String("Workbooks()"))
            return make(Kind::Workbooks);
        if (!mBook->open)
            return nullptr;
        if (call == QLatin1String("Cells(1, int)") && intArg(0) > 0)
            return make(Kind::Range, {1, intArg(0), 1, intArg(0)});
        if (call == QLatin1String("Cells(int, int)") && intArg(0) > 0 && intArg(1) > 0)
            return make(Kind::Range, {intArg(0), intArg(1), intArg(0), intArg(1)});
        if (call.startsWith(QLatin1String("Range(")) && call.endsWith(QLatin1Char(')'))) {
            CellRange range;
            // Cuts off the 6 characters of "Range(" and the closing bracket: "Range(A1:C3)" has 12
            // characters, and the 5 from position 6 on are "A1:C3".
            if (parseAddress(call.mid(6, call.size() - 7), range))
                return make(Kind::Range, range);
        }
        return nullptr;
    case Kind::Workbooks:
        if (call == QLatin1String("Add()") || call == QLatin1String("Open(QString)")) {
            // A new workbook either way: the target's file is never read or written.
            const QString name = call == QLatin1String("Open(QString)") ? mBook->targetWorksheet : QString();
            mBook->open = true;
            mBook->sheetName = name.isEmpty() ? QStringLiteral("Sheet1") : name;
            return make(Kind::Workbook);
        }
        return nullptr;
    case Kind::Workbook:
        if (call == QLatin1String("Worksheets"))
            return make(Kind::Worksheets);
        // The workbook has a single sheet, number 1.
        if (call == QLatin1String("Sheets(int)") && intArg(0) == 1)
            return make(Kind::Sheet);
        return nullptr;
    case Kind::Worksheets:
        if (call == QLatin1String("Item(int)") && intArg(0) == 1)
            return make(Kind::Sheet);
        return nullptr;
    case Kind::Range:
        // Keeps the top left cell and counts it in the new size: B2 resized to 3 rows and 2
        // columns covers rows 2 to 4 and columns 2 to 3.
        if (call == QLatin1String("Resize(int, int)") && intArg(0) > 0 && intArg(1) > 0)
            return make(Kind::Range, {mRange.r1, mRange.c1, mRange.r1 + intArg(0) - 1, mRange.c1 + intArg(1) - 1});
        if (call == QLatin1String("Merge()")) {
            // A single cell is not recorded, because the library refuses to merge one cell and its
            // text would then be missing from the file.
            if (mRange.r2 > mRange.r1 || mRange.c2 > mRange.c1)
                mBook->merges.append(mRange);
            return make(Kind::Range, mRange);
        }
        if (call == QLatin1String("Font"))
            return make(Kind::Font, mRange);
        if (call == QLatin1String("Borders(int)"))
            return make(Kind::Border, mRange, intArg(0));
        if (call == QLatin1String("EntireColumn"))
            return make(Kind::Columns, mRange);
        return nullptr;
    default:
        return nullptr;
    }
}

// Performs the actions that return a plain value. An unknown call returns an invalid QVariant and
// changes nothing.
QVariant XlsxObject::dynamicCall(const QString &call, const QVariantList &arguments)
{
    const QVariant first = arguments.value(0);
    switch (mKind) {
    case Kind::Application:
        if (call == QLatin1String("SetVisible(bool)") && first.toBool()) {
            // Writing happens once, even if it failed; a repeated call gets the first outcome
            // again.
            if (!mBook->written)
                mBook->write();
            return mBook->outcome();
        }
        return QVariant();
    case Kind::Worksheets:
        if (call == QLatin1String("Count()"))
            return 1;
        return QVariant();
    case Kind::Sheet:
        if (call == QLatin1String("Name()"))
            return mBook->sheetName;
        if (call == QLatin1String("SetName(QString)"))
            mBook->sheetName = first.toString();
        return QVariant();
    case Kind::Range:
        if (call == QLatin1String("PasteSpecial()")) {
            // The clipboard is read at this moment, so the export does not depend on what is
            // copied later. A second paste replaces the first.
            mBook->pasted = QApplication::clipboard()->text(QClipboard::Clipboard);
            mBook->pasteRow = mRange.r1;
            mBook->pasteColumn = mRange.c1;
        }
        return QVariant();
    case Kind::Columns:
        if (call == QLatin1String("AutoFit()")) {
            // Just noted here, because the text widths are not known until the rows are written.
            // The last range asked for counts.
            mBook->fit = true;
            mBook->fitRange = mRange;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

// Finds the band with exactly this range or adds one, so that Font and Borders of the same range
// work on the same entry. The reference is good until another band is appended.
Workbook::Band &XlsxObject::band()
{
    for (Workbook::Band &b : mBook->bands) {
        if (b.range.r1 == mRange.r1 && b.range.c1 == mRange.c1 && b.range.r2 == mRange.r2 && b.range.c2 == mRange.c2)
            return b;
    }
    Workbook::Band b;
    b.range = mRange;
    mBook->bands.append(b);
    return mBook->bands.last();
}

// Records a property and returns false for one the kind does not know. Value and alignment go to
// the top left cell of the range, a number format to the whole range.
bool XlsxObject::setProperty(const QString &name, const QVariant &value)
{
    switch (mKind) {
    case Kind::Range:
        if (name == QLatin1String("Value")) {
            mBook->cells[qMakePair(mRange.r1, mRange.c1)].value = value;
            return true;
        }
        if (name == QLatin1String("HorizontalAlignment")) {
            mBook->cells[qMakePair(mRange.r1, mRange.c1)].alignment = value.toInt();
            return true;
        }
        if (name == QLatin1String("NumberFormat")) {
            const QByteArray format = value.userType() == QMetaType::QByteArray ? value.toByteArray()
                                                                              : value.toString().toUtf8();
            mBook->numberFormats.append({mRange, format});
            return true;
        }
        return false;
    case Kind::Font:
        if (name == QLatin1String("Bold")) {
            band().bold = value.toInt() != 0;
            return true;
        }
        return false;
    case Kind::Border: {
        // A pointer to member selects which border the code below changes; edges other than top
        // and bottom are refused.
        int Workbook::Band::*edge = mEdge == kEdgeTop ? &Workbook::Band::top
                                    : mEdge == kEdgeBottom ? &Workbook::Band::bottom
                                                           : nullptr;
        if (!edge)
            return false;
        Workbook::Band &b = band();
        if (name == QLatin1String("LineStyle")) {
            const int style = value.toInt();
            // A line style other than double or continuous removes the border.
            b.*edge = style == kLineDouble ? LXW_BORDER_DOUBLE
                                           : style == kLineContinuous ? LXW_BORDER_THIN : LXW_BORDER_NONE;
            return true;
        }
        if (name == QLatin1String("Weight")) {
            // Weight only thickens a thin line, so LineStyle has to be set first. Double lines and
            // missing borders stay as they are, yet the call still counts as accepted.
            if (value.toInt() == kWeightMedium && b.*edge == LXW_BORDER_THIN)
                b.*edge = LXW_BORDER_MEDIUM;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Formats of the written workbook, made once per combination.
class FormatCache
{
public:
    explicit FormatCache(lxw_workbook *book) : mBook(book) {}

    // Null stands for the default format and is returned when nothing special is asked for.
    // Otherwise the properties form the key: bold with a thin bottom border gives "1,0,1,0,". The
    // number format comes last, so commas inside it cannot be confused with the separators.
    lxw_format *get(bool bold, int top, int bottom, int alignment, const QByteArray &number)
    {
        if (!bold && top == LXW_BORDER_NONE && bottom == LXW_BORDER_NONE && alignment == 0 && number.isEmpty())
            return nullptr;
        const QByteArray key = QByteArray::number(int(bold)) + ',' + QByteArray::number(top) + ','
                               + QByteArray::number(bottom) + ',' + QByteArray::number(alignment) + ',' + number;
        // The reference points into the hash: a new key starts as null, and the format made below
        // is stored through it.
        lxw_format *&format = mFormats[key];
        if (!format) {
            format = workbook_add_format(mBook);
            if (bold)
                format_set_bold(format);
            if (top != LXW_BORDER_NONE)
                format_set_top(format, uint8_t(top));
            if (bottom != LXW_BORDER_NONE)
                format_set_bottom(format, uint8_t(bottom));
            if (alignment == kAlignCenter)
                format_set_align(format, LXW_ALIGN_CENTER);
            else if (alignment == kAlignRight)
                format_set_align(format, LXW_ALIGN_RIGHT);
            else if (alignment == kAlignLeft)
                format_set_align(format, LXW_ALIGN_LEFT);
            if (!number.isEmpty())
                format_set_num_format(format, number.constData());
        }
        return format;
    }

private:
    // The workbook owns the formats made here and frees them when it is closed, so the cache must
    // not be used after that.
    lxw_workbook *mBook;
    QHash<QByteArray, lxw_format *> mFormats;
};

// A pasted field as the spreadsheet program reads it: a field in double quotes loses them and
// its doubled quotes become single ones.
QString unquoted(const QStringRef &field)
{
    // Needs two characters at least, so a lone quote is kept. The field "5"" pipe", quotes
    // included, becomes 5" pipe.
    if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
        return field.mid(1, field.size() - 2).toString().replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return field.toString();
}

// Turns the record into a file: creates the export file, writes row after row, sets column widths
// and closes the workbook. Within a row the pasted fields come first, then the explicit cells,
// which replace pasted ones at the same place, then blanks for the rest of the bands. Any failure
// leaves savedPath empty and puts the reason in failure.
void Workbook::write()
{
    // Set before anything can fail, so a failed export is not tried again by a later call.
    written = true;
    QString error;
    ZAVWidgetParserInternal::ExportFolder::removeOldFiles();
    ZAVWidgetParserInternal::ExportFile exportFile;
    if (!exportFile.create(QStringLiteral("export_%1").arg(QDateTime::currentDateTime().toString(
                               QStringLiteral("yyyyMMddhhmmss"))),
                           QStringLiteral("xlsx"), &error)) {
        ZAVLOG(ERROR, kScenor) << "Export to Excel failed: " << error;
        failure = error;
        return;
    }
    const QString path = exportFile.path();
    // The writer takes names: they lead through the checked folder, whatever stands at its path.
    const QByteArray nativePath = QFile::encodeName(exportFile.fileThroughDescriptor());
    // The options take a plain pointer into this array, so it has to stay alive and unchanged
    // while the library uses it.
    QByteArray tmpdir = QFile::encodeName(exportFile.folderThroughDescriptor());
    lxw_workbook_options options = {};
    // In this mode the library keeps one row in memory and flushes it when a later one begins.
    // Rows must therefore be written in ascending order and finished before the next, which shapes
    // the loop below.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    lxw_workbook *book = workbook_new_opt(nativePath.constData(), &options);
    if (!book) {
        ZAVLOG(ERROR, kScenor) << "Export to Excel failed: cannot create " << path;
        failure = QStringLiteral("Cannot create %1").arg(path);
        return;
    }
    const QByteArray name = sheetName.toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(book, name.constData());
    // The library refuses names that are too long or contain characters such as a slash. The
    // export then goes on with the library's default name.
    if (!sheet) {
        ZAVLOG(WARNING, kScenor) << "Worksheet name not usable in a workbook: " << sheetName;
        sheet = workbook_add_worksheet(book, nullptr);
    }
    FormatCache formats(book);

    // The pasted lines, by row.
    QVector<QStringRef> lines;
    if (pasteRow > 0 && !pasted.isEmpty()) {
        // The lines are references into the pasted text, which must not change until the rows are
        // written.
        lines = pasted.splitRef(QLatin1Char('\n'));
        // Text that ends in a line break yields an empty last part, which is not a row.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    int lastRow = 0;
    int lastColumn = 0;
    // The last row is the furthest one reached by explicit cells, bands or pasted lines; 5 lines
    // pasted at row 3 reach row 7. Number formats alone do not extend the sheet.
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        lastRow = qMax(lastRow, it.key().first);
        lastColumn = qMax(lastColumn, it.key().second);
    }
    for (const Band &b : bands) {
        lastRow = qMax(lastRow, b.range.r2);
        lastColumn = qMax(lastColumn, b.range.c2);
    }
    if (!lines.isEmpty())
        lastRow = qMax(lastRow, pasteRow + lines.size() - 1);
    // Rows beyond the format's limit are dropped.
    lastRow = qMin(lastRow, int(LXW_ROW_MAX));

    // Per column, the number format of the data rows: numeric columns take numbers.
    QHash<int, const NumberFormat *> columnFormats;
    // One format is kept per column: if several ranges cover it, the one recorded last wins, with
    // its own row limits. The pointers lead into numberFormats, which must not change meanwhile.
    for (const NumberFormat &format : numberFormats) {
        for (int c = format.range.c1; c <= format.range.c2; ++c)
            columnFormats.insert(c, &format);
    }
    auto numberFormatAt = [&columnFormats](int r, int c) -> const NumberFormat * {
        const NumberFormat *format = columnFormats.value(c);
        return format && r >= format->range.r1 && r <= format->range.r2 ? format : nullptr;
    };
    QVector<int> widths;
    // Indexed by the 1-based column, so entry 0 stays unused. Keeps the longest text seen.
    auto widen = [&widths](int c, int length) {
        if (c >= widths.size())
            widths.resize(c + 1);
        widths[c] = qMax(widths.at(c), length);
    };
    const QLocale system = QLocale::system();
    QVector<const Band *> rowBands;
    // The format of a pasted cell outside every band only depends on its column and whether the
    // row lies in the column's number-format range.
    QHash<int, lxw_format *> plainFormats;
    // One flag per column of the current row, set once a cell is written, so that the blanks of
    // the bands do not overwrite values.
    QVector<char> done;

    for (int r = 1; r <= lastRow; ++r) {
        // Collecting the bands of this row once saves searching the complete list for every cell.
        rowBands.clear();
        for (const Band &b : bands) {
            if (r >= b.range.r1 && r <= b.range.r2)
                rowBands.append(&b);
        }
        // Combines the bands that cover the cell: bold from any of them is enough, and for borders
        // the last band that has one wins. A band without a border does not remove another's.
        auto formatAt = [&](int c, int alignment) {
            bool bold = false;
            int top = LXW_BORDER_NONE, bottom = LXW_BORDER_NONE;
            for (const Band *b : qAsConst(rowBands)) {
                if (c >= b->range.c1 && c <= b->range.c2) {
                    bold = bold || b->bold;
                    if (b->top != LXW_BORDER_NONE)
                        top = b->top;
                    if (b->bottom != LXW_BORDER_NONE)
                        bottom = b->bottom;
                }
            }
            const NumberFormat *number = numberFormatAt(r, c);
            return formats.get(bold, top, bottom, alignment, number ? number->format : QByteArray());
        };
        // Sized to make lastColumn a valid index; pasted fields further right enlarge it through
        // markDone().
        done.fill(0, lastColumn + 2);
        auto markDone = [&done](int c) {
            if (c >= done.size())
                done.resize(c + 1);
            done[c] = 1;
        };
        auto isDone = [&done](int c) { return c < done.size() && done.at(c); };
        const int lineIndex = r - pasteRow;
        if (!lines.isEmpty() && lineIndex >= 0 && lineIndex < lines.size()) {
            const QVector<QStringRef> fields = lines.at(lineIndex).split(QLatin1Char('\t'));
            for (int i = 0; i < fields.size(); ++i) {
                const int c = pasteColumn + i;
                if (c > LXW_COL_MAX + 1)
                    break;
                const QStringRef &field = fields.at(i);
                // An empty field is not marked as done, so a band can still give the cell its font
                // and border.
                if (field.isEmpty())
                    continue;
                const QString text = field.startsWith(QLatin1Char('"')) ? unquoted(field) : field.toString();
                if (text.isEmpty())
                    continue;
                markDone(c);
                const NumberFormat *number = numberFormatAt(r, c);
                lxw_format *format = nullptr;
                if (rowBands.isEmpty()) {
                    // Columns start at 1, so the sign can tell the two cases apart: column 4 uses
                    // key 4 inside its number-format rows and -4 outside them.
                    const int key = number ? c : -c;
                    auto cached = plainFormats.constFind(key);
                    format = cached != plainFormats.constEnd() ? cached.value() : plainFormats.insert(key, formatAt(c, 0)).value();
                } else {
                    format = formatAt(c, 0);
                }
                bool isNumber = false;
                double value = 0;
                // "@" is the text format: such a column keeps its digits as text, leading zeros
                // included. Other formats are read by the system locale, so "1.234,50" becomes
                // 1234.5 under German settings. Text that does not parse is written as a string.
                if (number && number->format != "@")
                    value = system.toDouble(text, &isNumber);
                if (isNumber)
                    worksheet_write_number(sheet, lxw_row_t(r - 1), lxw_col_t(c - 1), value, format);
                else
                    worksheet_write_string(sheet, lxw_row_t(r - 1), lxw_col_t(c - 1), text.toUtf8().constData(), format);
                widen(c, text.size());
            }
        }
        // The map is ordered by row, so the walk starts at the first cell of this row and ends
        // with the first cell of another.
        for (auto it = cells.lowerBound(qMakePair(r, 0)); it != cells.cend() && it.key().first == r; ++it) {
            const int c = it.key().second;
            const QString text = it.value().value.toString();
            lxw_format *format = formatAt(c, it.value().alignment);
            // A merge is found by its top left cell and so takes effect when that cell has an
            // explicit entry.
            const auto merge = std::find_if(merges.cbegin(), merges.cend(), [r, c](const CellRange &m) {
                return m.r1 == r && m.c1 == c;
            });
            if (merge != merges.cend()) {
                worksheet_merge_range(sheet, lxw_row_t(merge->r1 - 1), lxw_col_t(merge->c1 - 1), lxw_row_t(merge->r2 - 1),
                                      lxw_col_t(merge->c2 - 1), text.toUtf8().constData(), format);
                // Marks the merged columns of this row so that no blank is written over them. The
                // text does not count for the column width, since it spreads over several columns.
                for (int k = merge->c1; k <= merge->c2; ++k)
                    markDone(k);
            } else {
                worksheet_write_string(sheet, lxw_row_t(r - 1), lxw_col_t(c - 1), text.toUtf8().constData(), format);
                markDone(c);
                widen(c, text.size());
            }
        }
        // Cells of a band without a value still show its font and border.
        for (const Band *b : qAsConst(rowBands)) {
            for (int c = b->range.c1; c <= b->range.c2; ++c) {
                // Skips the columns already filled; a blank written there would replace the value.
                if (!isDone(c)) {
                    worksheet_write_blank(sheet, lxw_row_t(r - 1), lxw_col_t(c - 1), formatAt(c, 0));
                    markDone(c);
                }
            }
        }
    }
    if (fit) {
        for (int c = qMax(1, fitRange.c1); c <= fitRange.c2 && c < widths.size(); ++c) {
            // Two characters are added and the result is kept between 8 and 100: a longest text of
            // 3 gives 8, 20 gives 22, 150 gives 100. Columns without measured text keep their
            // default width.
            if (widths.at(c) > 0)
                worksheet_set_column(sheet, lxw_col_t(c - 1), lxw_col_t(c - 1), qBound(8, widths.at(c) + 2, 100),
                                     nullptr);
        }
    }
    // The file is completed here, and the library frees the workbook even on an error, so sheet
    // and formats must not be used afterwards.
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        ZAVLOG(ERROR, kScenor) << "Export to Excel failed: " << lxw_strerror(result) << ": " << path;
        failure = QStringLiteral("%1: %2").arg(QString::fromUtf8(lxw_strerror(result)), path);
        // The incomplete file is removed only if the name still leads to the file created here;
        // otherwise something else would be deleted.
        if (exportFile.unchanged())
            QFile::remove(exportFile.fileThroughDescriptor());
        return;
    }
    // The desktop program opens the path: it must still name the file written.
    if (!exportFile.unchanged(&error)) {
        ZAVLOG(ERROR, kScenor) << "Export to Excel failed: " << error;
        failure = error;
        return;
    }
    // The caller has the desktop open it and tells the user what became of it.
    savedPath = path;
}

} // namespace ZAVXlsxInternal

using namespace ZAVXlsxInternal;

// Starts a fresh, empty workbook on every call. The target name is used only if the caller opens a
// workbook with Open(QString): it becomes the sheet's name, or "Sheet1" if it is empty.
std::unique_ptr<ZAVAutomationObject> ZAVXlsxAutomation::createApplication(const QString &targetWorksheet)
{
    auto book = std::make_shared<Workbook>();
    book->targetWorksheet = targetWorksheet;
    return std::make_unique<XlsxObject>(book, Kind::Application);
}
