// The table's list taken out: CSV files saved where the user chooses or opened in the desktop's
// spreadsheet program, and the export into a spreadsheet workbook through the automation calls of
// the spreadsheet application.

#include "zavtableview.h"

#include "desktopopener.h"
#include "duravo.h"
#include "logmodule.h"
#include "tableprofile.h"
#include "zavautomationobject.h"
#include "zavconfig.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavexcelfiledialog.h"
#include "zavexportfolder.h"
#include "zavprogramfolder.h"
#include "zavproxymodel.h"
#include "zavtabletransfer_p.h"
#include "zavxlsxautomation.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextCodec>
#include <QTextStream>

#include <new>
#include <stdexcept>

#include <unistd.h>

using ZAVWidgetParserInternal::ExportFile;
using ZAVWidgetParserInternal::ExportFolder;
using ZAVWidgetParserInternal::TableTransferState;

namespace ZAVTableExportInternal {

const QString kScenorTag = QStringLiteral("Scenor");

// A function's static is built on first use, so the factory can be set before other globals of the
// program exist. While it is empty, exportToExcel uses the workbook writer of this platform.
ZAVTableView::AutomationFactory &automationFactory()
{
    static ZAVTableView::AutomationFactory factory;
    return factory;
}

// The wait cursor of a long table operation, taken back on every way out.
class WaitCursor
{
public:
    // Qt stacks override cursors, so each one set must be taken back exactly once.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { release(); }
    void release()
    {
        // The flag makes a second release harmless: the export releases by hand before it shows a
        // box, and the destructor then finds nothing to do.
        if (mActive)
            QApplication::restoreOverrideCursor();
        mActive = false;
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool mActive = true;
};

// The user's clipboard, lent to the export's paste and given back however the export ends.
class BorrowedClipboard
{
public:
    BorrowedClipboard() = default;
    ~BorrowedClipboard() { giveBack(); }
    BorrowedClipboard(const BorrowedClipboard &) = delete;
    BorrowedClipboard &operator=(const BorrowedClipboard &) = delete;

    // Puts the text on the clipboard. The first call keeps what the user had there; a second call
    // while it is lent changes only the text, so the export's own text is not mistaken for the
    // user's.
    void lend(const QString &text)
    {
        QClipboard *clipboard = QApplication::clipboard();
        if (!mSaved) {
            mSaved = true;
            const QMimeData *current = clipboard->mimeData(QClipboard::Clipboard);
            if (current) {
                // The bytes are copied format by format, because setText replaces the clipboard's
                // data and the pointer to it may not be used after that.
                for (const QString &format : current->formats())
                    mFormats.append(qMakePair(format, current->data(format)));
            }
        }
        clipboard->setText(text, QClipboard::Clipboard);
    }

    // Returns the user's content once; further calls do nothing, so the export can call it early
    // and again on its way out.
    void giveBack()
    {
        if (!mSaved)
            return;
        mSaved = false;
        QClipboard *clipboard = QApplication::clipboard();
        // Nothing was kept, so the clipboard was empty before, and clearing it takes the export's
        // text away.
        if (mFormats.isEmpty()) {
            clipboard->clear(QClipboard::Clipboard);
            return;
        }
        auto *data = new QMimeData;
        for (const auto &format : qAsConst(mFormats))
            data->setData(format.first, format.second);
        // The clipboard takes ownership of the data object, so it is not deleted here.
        clipboard->setMimeData(data, QClipboard::Clipboard);
    }

private:
    bool mSaved = false;
    QList<QPair<QString, QByteArray>> mFormats;
};

// A null item gives an invalid value, which converts to 0, false or an empty text. Callers can
// therefore chain a conversion without checking the item.
QVariant valueOf(ZAVDataItem *item, int role)
{
    return item ? item->itemData(item->getColumn(), role) : QVariant();
}

// Null for a null item, for a k past the last child and for a child of another type. k must not be
// negative.
ZAVDataItem *childOf(ZAVDataItem *item, int k)
{
    return item && k < item->childCount() ? dynamic_cast<ZAVDataItem *>(item->child(k)) : nullptr;
}

// Above 0 the cell is made of that many lines, each a child item. 0 stands for a plain cell and
// for no item alike, so callers treat "lines <= 0" as plain and still check the item.
int lineCount(ZAVDataItem *item)
{
    return item ? valueOf(item, ZAVDataItem::LineCountRole).toInt() : 0;
}

// The header text of a column: the header's text, or the texts of its visible lines.
QString headerText(ZAVProxyModel *proxy, int column)
{
    ZAVDataItem *item = proxy->getHeaderItem(column, Qt::Horizontal);
    const int lines = lineCount(item);
    if (lines <= 0)
        return proxy->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    QString text;
    // The item answers for one line at a time: CurrentLineRole chooses the line, and the reads
    // that follow refer to it.
    const int own = item->getColumn();
    for (int k = 0; k < lines; ++k) {
        item->setData(own, ZAVDataItem::CurrentLineRole, k);
        // Each visible line is followed by a blank: "Order" and "No" give "Order No ". The
        // workbook export trims that last blank, the CSV header keeps it.
        if (!item->itemData(own, ZAVDataItem::HiddenRole).toBool())
            text += item->itemData(own, Qt::DisplayRole).toString() + QLatin1Char(' ');
        // Set back to -1 for hidden lines too. The item belongs to the header on the screen and
        // would otherwise go on answering for line k.
        item->setData(own, ZAVDataItem::CurrentLineRole, -1);
    }
    return text;
}

// Tabs part the cells of the text pasted into the workbook, so one inside a value would push the
// rest of the row to the right.
QString tabsAsBlanks(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1String("    "));
}

// The Excel number format of a numeric field, in the workbook's own notation whatever the
// workstation's locale: "," groups, "." before the decimals.
QString excelNumberFormat(ZAVDataItem *item)
{
    // The format has four parts, for positive, negative, zero and text. With groups, 2 decimals,
    // sign and zero shown it is "#,##0.00;-#,##0.00;#,##0.00;@". With none of these it is
    // "0;0;;@": a negative number shows without its sign and a zero shows nothing.
    const int settings = valueOf(item, ZAVDataItem::FieldTypeSettingsRole).toInt();
    const int decimals = valueOf(item, ZAVDataItem::DecimalsRole).toInt();
    QString digits = (settings & ZAVDataFormater::GroupSeparatorShown) ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        digits += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return QStringLiteral("%1;%2%1;%3;@")
        .arg(digits, (settings & ZAVDataFormater::SignedEditCode) ? QStringLiteral("-") : QString(),
             (settings & ZAVDataFormater::ZeroShown) ? digits : QString());
}

} // namespace ZAVTableExportInternal

using namespace ZAVTableExportInternal;

void ZAVTableView::setAutomationFactory(AutomationFactory factory)
{
    automationFactory() = std::move(factory);
}

void ZAVTableView::setTableProfile(TableProfile *profile)
{
    TableTransferState::of(this)->profile = profile;
}

TableProfile *ZAVTableView::getTableProfile() const
{
    return TableTransferState::of(this)->profile.data();
}

// Finds the footer among the table's direct children by class name or object name, so the headers
// inside the frozen table are not searched. Null means that the table has no footer, and callers
// have to check for it.
QHeaderView *ZAVTableView::getFooterView() const
{
    const QList<QHeaderView *> headers = findChildren<QHeaderView *>(QString(), Qt::FindDirectChildrenOnly);
    for (QHeaderView *header : headers) {
        if (header->inherits("ZAVFooterView") || header->objectName() == QLatin1String("FooterView"))
            return header;
    }
    return nullptr;
}

// Turns a column number counted from 0 into sheet letters: 0 is A, 25 is Z, 26 is AA, 701 is ZZ
// and 702 is AAA. A negative number gives "@".
QString ZAVTableView::getExcelColumnName(int column)
{
    if (column < 0)
        return QStringLiteral("@");
    QString letters;
    int n = column;
    while (n >= 26) {
        letters.prepend(QChar(QLatin1Char('A').unicode() + n % 26));
        // The 1 is taken off because these letters have no zero digit. For 26 the remainder 0
        // gives the last A, and 26 / 26 - 1 = 0 gives the A in front of it.
        n = n / 26 - 1;
    }
    letters.prepend(QChar(QLatin1Char('A').unicode() + n));
    return letters;
}

namespace ZAVTableExportInternal {

// The source columns that an export writes, in the order the header shows them.
QList<int> exportColumns(ZAVTableView *table, bool withoutSelectionColumns)
{
    QList<int> columns;
    QHeaderView *header = table->horizontalHeader();
    ZAVProxyModel *proxy = table->getProxyModel();
    // The CSV file leaves the selection columns out, while the workbook export asks for them to
    // stay.
    const QList<int> selection = withoutSelectionColumns ? table->getSelectionColumns() : QList<int>();
    // Walks the screen positions, so columns the user moved are written where the user sees them;
    // what is collected are the logical numbers that the models need.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // A column is left out when the view hides it or when its header item is marked hidden, as
        // either can be true without the other.
        if (logical < 0 || table->isColumnHidden(logical)
            || proxy->headerData(logical, Qt::Horizontal, ZAVDataItem::HiddenRole).toBool()
            || selection.contains(logical) || columns.contains(logical))
            continue;
        columns.append(logical);
    }
    return columns;
}

} // namespace ZAVTableExportInternal

// ---------------------------------------------------------------------------------------------
// CSV

namespace {

// A spreadsheet program reads a field that starts like a formula as one, and host texts are no
// formulas: such a text field is written behind a "'", which shows the text as it is.
QString withoutFormulaStart(const QString &text)
{
    if (text.isEmpty())
        return text;
    // A text field "=A1" becomes "'=A1", and a text "-5" becomes "'-5". Numeric fields are not
    // sent through here, so a negative amount stays a number.
    const QChar first = text.at(0);
    if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') || first == QLatin1Char('@')
        || first == QLatin1Char('\t') || first == QLatin1Char('\r'))
        return QLatin1Char('\'') + text;
    return text;
}

} // namespace

bool ZAVTableView::writeSubfileToFile(QString filePath)
{
    return writeSubfileToFile(filePath, nullptr);
}

// Saves the list under the given path. On failure it logs the reason, hands it back if the caller
// passed an error text, and returns false.
bool ZAVTableView::writeSubfileToFile(const QString &filePath, QString *error)
{
    // The content goes to a temporary file that takes the target's place only at commit, so a
    // failed save leaves an older file of that name as it was.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        ZAVLOG(ERROR, kScenorTag) << "Cannot write the CSV file " << filePath << ": " << file.errorString();
        if (error)
            *error = file.errorString();
        return false;
    }
    ZAVProgramFolder::saveWithStartUmask(file);
    // commit runs only when the list was written completely; otherwise the half-written temporary
    // file is dropped when the object goes.
    if (!writeSubfile(file, filePath) || !file.commit()) {
        ZAVLOG(ERROR, kScenorTag) << "Cannot write the CSV file " << filePath << ": " << file.errorString();
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Writes the list as CSV to a device the caller has opened and will close or commit; the path
// serves only the log. Saving and opening share this method, so both give the same content.
bool ZAVTableView::writeSubfile(QIODevice &file, const QString &filePath)
{
    WaitCursor wait;
    ZAVConfig *config = getInstanceConfig();
    const QString separator = config ? config->valueDefault(QStringLiteral("Misc/TableView/csvSeparator"),
                                                            QStringLiteral(";")).toString()
                                     : QStringLiteral(";");
    const QString delimiter = config ? config->valueDefault(QStringLiteral("Misc/TableView/csvTextDelimiter"),
                                                            QStringLiteral("\"")).toString()
                                     : QStringLiteral("\"");
    // A delimiter inside a text is written twice: say "hi" becomes "say ""hi""" in the file.
    const QString doubled = delimiter + delimiter;
    auto delimited = [&](QString text) {
        // With an empty delimiter the text goes out unchanged. This check is needed, because
        // replacing an empty text would match between all the characters.
        if (delimiter.isEmpty())
            return text;
        return delimiter + text.replace(delimiter, doubled) + delimiter;
    };

    QTextStream stream(&file);
    stream.setCodec(QTextCodec::codecForName("UTF-8"));
    // The mark tells spreadsheet programs that the file is UTF-8. It goes out with the first text,
    // so it must be asked for before anything is written.
    stream.setGenerateByteOrderMark(true);

    ZAVProxyModel *proxy = getProxyModel();
    ZAVDataModel *data = getDataModel();
    // Settled once for header, data and footer, so their fields stay in the same order and number.
    const QList<int> columns = exportColumns(this, true);

    // Header line.
    for (int column : columns)
        stream << delimited(headerText(proxy, column)) << separator;
    // The last column is followed by a separator too: headers A and B give "A";"B"; and the data
    // lines end in the same way.
    stream << '\n';

    // Appends one field of a data or footer line.
    auto appendDelimited = [&](QString &line, const QString &value) {
        line += delimiter;
        if (!delimiter.isEmpty() && value.contains(delimiter))
            line += QString(value).replace(delimiter, doubled);
        else
            line += value;
        line += delimiter;
    };
    // The characters of a field that need care, found in one pass over it: the export reads
    // every cell of the list, and most fields hold none of them. A separator or delimiter of
    // more than one character is looked for as a text.
    const ushort separatorChar = separator.size() == 1 ? separator.at(0).unicode() : ushort('\t');
    const ushort delimiterChar = delimiter.size() == 1 ? delimiter.at(0).unicode() : ushort('\t');
    struct Found
    {
        bool tab = false;
        bool newline = false;
        bool separator = false;
        bool delimiter = false;
    };
    auto scan = [&](const QString &value) {
        Found found;
        for (const QChar c : value) {
            const ushort u = c.unicode();
            // The single bars compare all four without a branch between them, so an ordinary
            // character costs one jump.
            if ((u == '\t') | (u == '\n') | (u == separatorChar) | (u == delimiterChar)) {
                found.tab = found.tab || u == '\t';
                found.newline = found.newline || u == '\n';
                found.separator = found.separator || u == separatorChar;
                found.delimiter = found.delimiter || u == delimiterChar;
            }
        }
        if (separator.size() != 1)
            found.separator = separator.size() > 1 && value.contains(separator);
        if (delimiter.size() != 1)
            found.delimiter = delimiter.size() > 1 && value.contains(delimiter);
        return found;
    };
    auto appendField = [&](QString &line, ZAVDataItem *item, bool footer) {
        // Only the field's content is left out; the caller still writes the separator, so later
        // columns keep their place. The same holds for a hidden cell.
        if (!item)
            return;
        const int lines = lineCount(item);
        if (lines <= 0) {
            if (item->getState(item->getColumn()) & ZAVDataItem::Hidden)
                return;
            QString value = item->itemData(item->getColumn(), ZAVDataItem::FieldValueRole).toString();
            const bool numeric = item->getFieldTypes() & ZAVDataFormater::NumericField;
            // Checked before the tabs are replaced, since a leading tab also counts as a formula
            // start: a tab followed by "x" becomes "'" with four blanks and the x.
            if (!numeric)
                value = withoutFormulaStart(value);
            Found found = scan(value);
            if (found.tab || found.newline) {
                if (found.tab)
                    value = tabsAsBlanks(value);
                if (found.newline)
                    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
                // The blanks put in may be the separator.
                found = scan(value);
            }
            // A number that holds the separator or the delimiter goes between delimiters too.
            if (!numeric || found.separator || found.delimiter) {
                line += delimiter;
                if (found.delimiter)
                    line += QString(value).replace(delimiter, doubled);
                else
                    line += value;
                line += delimiter;
            } else {
                // A bare number: 1,50 stays 1,50 when the separator is ";", but is written as
                // "1,50" when it is ",".
                line += value;
            }
            return;
        }
        // A cell of several lines becomes one field: "Main St" and "5" give "Main St 5". A hidden
        // line adds neither its text nor a blank.
        QString value;
        for (int k = 0; k < lines; ++k) {
            ZAVDataItem *sub = childOf(item, k);
            if (!sub || sub->itemData(sub->getColumn(), ZAVDataItem::HiddenRole).toBool())
                continue;
            const QString text = sub->itemData(sub->getColumn(), ZAVDataItem::FieldValueRole).toString();
            // A footer's lines keep their tabs here, whereas those of a data cell are replaced by
            // blanks.
            value += footer ? text : tabsAsBlanks(text);
            if (k < lines - 1)
                value += QLatin1Char(' ');
        }
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // When the lines give no character at all the field stays empty, without delimiters,
        // unlike an empty plain text, which is written as "".
        if (!value.isEmpty())
            appendDelimited(line, withoutFormulaStart(value));
    };

    // The lines go to the stream in blocks a little larger than the stream's own buffer, which
    // writes such a block out at once (taking it over without a copy when it holds nothing
    // else). Emptied, not freed, the block keeps its room.
    constexpr int blockSize = 16384;
    // Counted and read in the data model, not through the proxy, so rows filtered out on the
    // screen are in the file too, in the model's own order.
    const int rows = data->rowCount();
    QString line;
    // The extra 1024 is room for the row that takes the block past its size; a longer row only
    // makes the text grow.
    line.reserve(blockSize + 1024);
    for (int row = 0; row < rows; ++row) {
        for (int column : columns) {
            appendField(line, data->getItem(row, column), false);
            line += separator;
        }
        line += QLatin1Char('\n');
        if (line.size() > blockSize) {
            stream << line;
            line.resize(0);
        }
    }
    QHeaderView *footer = getFooterView();
    // isHidden asks whether the footer itself was hidden, so it is also written for a table that
    // is not on the screen at the moment.
    if (footer && !footer->isHidden()) {
        for (int column : columns) {
            appendField(line, proxy->getFooterItem(column, Qt::Horizontal), true);
            line += separator;
        }
        line += QLatin1Char('\n');
    }
    stream << line;
    // Flushed before the status is read, or an error with the text still in the buffer, such as a
    // full disk, would go unnoticed.
    stream.flush();
    if (stream.status() != QTextStream::Ok) {
        ZAVLOG(ERROR, kScenorTag) << "Cannot write the CSV file " << filePath << ": " << file.errorString();
        return false;
    }
    return true;
}

namespace {

// The folder the save dialog of CSV files opened last in the session: the next one opens there.
QString &lastCsvFolder()
{
    static QString folder;
    return folder;
}

// Where the save dialog of CSV files opens: the folder used last, else the user's documents
// folder, else the home folder; never the program's folder (which the user may not write).
QString csvSaveFolder()
{
    // Tested again each time, because the remembered folder may have been removed since.
    if (!lastCsvFolder().isEmpty() && QFileInfo(lastCsvFolder()).isDir())
        return lastCsvFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

// What the user reads after the file's path when no program opened it: why, and what to do.
QString notOpenedAdvice(const DuravoInternal::OpenerEnd &end, const QString &kind)
{
    if (end.noProgram)
        return QStringLiteral("No program on this computer opens %1. The file is saved: open it with a spreadsheet "
                              "program, or copy it to a computer that has one.")
            .arg(kind);
    return QStringLiteral("The program for %1 did not open it (%2). The file is saved: open it from its folder "
                          "with a spreadsheet program.")
        .arg(kind, end.reason);
}

} // namespace

// Writes the list into a file of the export folder and hands that file to the desktop. Failures up
// to the hand-over end in the one warning made by the lambda below; what happens afterwards is
// told by the opener's callback.
void ZAVTableView::openCSVFile()
{
    ZAVLOG(INFO, kScenorTag) << "Open subfile as CSV file...";
    ExportFolder::removeOldFiles();
    QString error;
    ExportFile exportFile;
    auto failed = [this](const QString &why) {
        ZAVLOG(ERROR, kScenorTag) << "Cannot open the subfile as CSV file: " << why;
        showTableMessage(QMessageBox::Warning, tr("PGM3023"),
                         QStringLiteral("The list could not be written into a file to open:\n%1\n\nMake room in "
                                        "your home folder, or save the list with \"%2\" into another folder.")
                             .arg(why, tr("PGM3024")));
    };
    if (!exportFile.create(QStringLiteral("export_temp_%1")
                               .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"))),
                           QStringLiteral("csv"), &error)) {
        failed(error);
        return;
    }
    const QString path = exportFile.path();
    // Written through the descriptor of the file created in the checked folder.
    QFile file;
    // The duplicate is closed with this QFile, while exportFile keeps its own descriptor for the
    // check that follows. If the open fails, writeSubfile is not called.
    if (!file.open(::dup(exportFile.descriptor()), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
        || !writeSubfile(file, path)) {
        failed(path + QStringLiteral(": ") + file.errorString());
        return;
    }
    // Closed first, so that the content has left the buffer before the file is checked and given
    // to another program.
    file.close();
    if (!exportFile.unchanged(&error)) {
        failed(error);
        return;
    }
    // No program for CSV files is no fault of the export: the message names the file written,
    // why no program opened it and what the user can do.
    const QString shown = QDir::toNativeSeparators(path);
    // The callback can run after this method has returned, so it captures the path text by value
    // and not by reference.
    DuravoInternal::openFileByDesktopService(path, kScenorTag, this, [this, shown](const DuravoInternal::OpenerEnd &end) {
        // A late end concerns a program that had already started, so it is only logged and the
        // user gets no box.
        if (end.late) {
            ZAVLOG(INFO, kScenorTag) << "The program of the opened CSV file ended (" << end.reason << "): " << shown;
            return;
        }
        if (end.opened) {
            ZAVLOG(INFO, kScenorTag) << "CSV file opened: " << shown;
            return;
        }
        if (end.noProgram)
            ZAVLOG(INFO, kScenorTag) << "CSV file saved; no program on this computer opens it (" << end.reason
                                     << "): " << shown;
        else
            ZAVLOG(WARNING, kScenorTag) << "CSV file saved; its program did not open it (" << end.reason
                                        << "): " << shown;
        // Reached only when the file was not opened. The two cases differ in the log level and in
        // the advice, not in the kind of box.
        showTableMessage(QMessageBox::Information, tr("PGM2703"),
                         tr("PGM3023") + QStringLiteral(": ") + tr("KRT0533") + shown + QStringLiteral("\n\n")
                             + notOpenedAdvice(end, QStringLiteral("CSV files")));
    });
}

// Asks for a target, remembers its folder and saves the list there. Cancelling the dialog changes
// nothing, not even the remembered folder.
void ZAVTableView::saveCSVFile()
{
    ZAVLOG(INFO, kScenorTag) << "Save subfile as CSV file...";
    const QString proposed =
        QStringLiteral("export_%1.csv").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
    const QString folder = csvSaveFolder();
    QFileDialog dialog(this, tr("PGM3024"), folder, QStringLiteral("*.csv"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(folder);
    dialog.selectFile(QDir(folder).filePath(proposed));
    if (runTableDialog(&dialog) != QDialog::Accepted)
        return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    // Made absolute before its folder is remembered, so the next dialog does not depend on the
    // working directory.
    const QString target = QFileInfo(chosen.first()).absoluteFilePath();
    // Remembered before writing, so after a failed save the next dialog still opens in the folder
    // the user chose.
    lastCsvFolder() = QFileInfo(target).absolutePath();
    QString error;
    if (!writeSubfileToFile(QDir::toNativeSeparators(target), &error)) {
        showTableMessage(QMessageBox::Warning, tr("PGM3024"),
                         QStringLiteral("The list could not be saved as %1:\n%2\n\nChoose a folder you may write "
                                        "to (your documents folder, for example) and save again.")
                             .arg(QDir::toNativeSeparators(target), error));
        return;
    }
    ZAVLOG(INFO, kScenorTag) << "CSV file saved: " << QDir::toNativeSeparators(target);
}

// ---------------------------------------------------------------------------------------------
// Spreadsheet export

namespace ZAVTableExportInternal {

// Ends the export early: the caller shows the failure box.
struct ExportFailed
{
};

// Turns a missing automation object into ExportFailed, so a chain of calls needs no checks of its
// own. It is used for the objects the export cannot do without; optional ones, such as fonts and
// borders, are tested with a plain if. The unique_ptr keeps ownership.
template<typename T>
T *required(const std::unique_ptr<T> &object)
{
    if (!object)
        throw ExportFailed();
    return object.get();
}

} // namespace ZAVTableExportInternal

// Asks for the target, then fills a sheet through automation calls: header cells first, then the
// footer, then column formats, and last the data, pasted as one text from the clipboard. Each
// sheet column is counted from the lines of the table's columns, and header, footer, formats and
// text must all count alike or they drift apart.
void ZAVTableView::exportToExcel()
{
    ZAVLOG(INFO, kScenorTag) << "Export to Excel started...";
    TableTransferState *state = TableTransferState::of(this);
    TableProfile *profile = state->profile.data();
    // Declared outside the block below because the dialog works on it through a pointer. Without a
    // profile the list starts empty and its changes are not kept.
    QList<ExcelWorkbookInfo> targets = profile ? profile->getExcelWorkbooks() : QList<ExcelWorkbookInfo>();
    ExcelWorkbookInfo target;
    bool withFooter = false;
    {
        ZAVExcelFileDialog dialog(&targets);
        const int accepted = runTableDialog(&dialog);
        // The dialog edits the profile's list in place.
        if (profile)
            profile->setExcelWorkbooks(targets);
        if (!accepted)
            return;
        target = dialog.getSelectedWorkbookInfo();
        withFooter = dialog.isFooterTextChecked();
    }
    if (profile && !(getTableFunctions() & NoSettingsToHostFunction))
        profile->sendSettings();

    // Created only now, so that the dialog was used with the normal pointer. Both objects stand
    // before the try block and outlive it, so the catch branches can still use them.
    WaitCursor wait;
    BorrowedClipboard clipboard;
    // What the application said of the file when it became visible (a program of this platform
    // writes a file; Excel answers nothing).
    QVariantMap outcome;
    try {
        using Object = std::unique_ptr<ZAVAutomationObject>;
        Object application = automationFactory() ? automationFactory()(QStringLiteral("Excel.Application"))
                                                 : ZAVXlsxAutomation::createApplication(target.worksheet);
        ZAVAutomationObject *app = required(application);
        Object workbooks = app->querySubObject(QStringLiteral("Workbooks()"));
        // Without a file name a new workbook is made, otherwise the chosen one is opened.
        Object workbook = target.fileName.isEmpty()
                              ? required(workbooks)->querySubObject(QStringLiteral("Add()"))
                              : required(workbooks)->querySubObject(QStringLiteral("Open(QString)"), {target.fileName});
        Object sheets = required(workbook)->querySubObject(QStringLiteral("Worksheets"));
        const int sheetCount = required(sheets)->dynamicCall(QStringLiteral("Count()")).toInt();
        Object sheet;
        // Sheets count from 1. The first one bearing either name is taken, so the order in the
        // workbook decides when both are there.
        for (int i = 1; i <= sheetCount; ++i) {
            Object item = sheets->querySubObject(QStringLiteral("Item(int)"), {i});
            if (!item)
                continue;
            const QString name = item->dynamicCall(QStringLiteral("Name()")).toString();
            if (name == target.worksheet || name == QLatin1String("KRTINPUT")) {
                sheet = std::move(item);
                break;
            }
        }
        if (!sheet) {
            // No sheet had a fitting name, so the first one is used and renamed.
            sheet = workbook->querySubObject(QStringLiteral("Sheets(int)"), {1});
            if (sheet)
                sheet->dynamicCall(QStringLiteral("SetName(QString)"), {QStringLiteral("KRTINPUT")});
        }
        if (sheet)
            sheet->dynamicCall(QStringLiteral("Select()"));
        app->dynamicCall(QStringLiteral("Calculation"), {-4135});
        // Keeps the application from redrawing during the many single calls; switched on again
        // once the sheet is filled.
        app->dynamicCall(QStringLiteral("ScreenUpdating"), {false});

        ZAVProxyModel *proxy = getProxyModel();
        ZAVDataModel *data = getDataModel();
        const int rows = data->rowCount();
        // Without row filtering: a list filtered to no row still has its columns.
        const QList<int> columns = exportColumns(this, false);
        // The number of lines is read from row 0 and taken for the whole column, so the rows must
        // agree in it. In an empty list it is 0, and each table column takes one sheet column.
        auto subColumns = [&](int column) { return rows > 0 ? lineCount(data->getItem(0, column)) : 0; };
        // Centred is tested before right, and whatever is neither gets the last value. An
        // alignment of 0 does not come here, since writeCell skips it.
        auto alignmentValue = [](int alignment) {
            if (alignment & Qt::AlignHCenter)
                return -4108;
            if (alignment & Qt::AlignRight)
                return -4152;
            return -4131;
        };
        // One cell of the header or footer row, merged over the column's sub-columns.
        auto writeCell = [&](Object cell, int column, const QString &text, int alignment, int &counter) {
            if (!cell)
                return;
            // With 3 lines in a column that starts at sheet column 2, the cell is merged over
            // columns 2 to 4 and the counter goes to 4. The caller's next step then makes it 5,
            // the first free one.
            const int width = subColumns(column);
            if (width > 0) {
                Object resized = cell->querySubObject(QStringLiteral("Resize(int, int)"), {1, width});
                if (resized) {
                    Object merged = resized->querySubObject(QStringLiteral("Merge()"));
                }
                counter += width - 1;
            }
            // Trimming removes the blank that follows the last line in texts joined from several
            // lines.
            cell->setProperty(QStringLiteral("Value"), text.trimmed());
            if (alignment != 0)
                cell->setProperty(QStringLiteral("HorizontalAlignment"), alignmentValue(alignment));
        };

        int counter = 0;
        for (int column : columns) {
            // Raised before use, since sheet columns count from 1.
            ++counter;
            ZAVDataItem *headerItem = proxy->getHeaderItem(column, Qt::Horizontal);
            const int alignment = valueOf(headerItem, Qt::TextAlignmentRole).toInt();
            const QString text = headerText(proxy, column);
            writeCell(app->querySubObject(QStringLiteral("Cells(1, int)"), {counter}), column, text, alignment,
                      counter);
        }
        // The counter now holds the number of sheet columns, lines included, while letters count
        // from 0: 5 columns end at index 4, which is E.
        const QString lastLetters = getExcelColumnName(counter - 1);
        Object headerRange = app->querySubObject(QStringLiteral("Range(A%1:%2%3)").arg(1).arg(lastLetters).arg(1));
        // Without this range the export ends; its font and borders are only looks and are skipped
        // when missing.
        required(headerRange);
        if (Object font = headerRange->querySubObject(QStringLiteral("Font")))
            font->setProperty(QStringLiteral("Bold"), 1);
        if (Object border = headerRange->querySubObject(QStringLiteral("Borders(int)"), {9}))
            border->setProperty(QStringLiteral("LineStyle"), 1);
        if (Object border = headerRange->querySubObject(QStringLiteral("Borders(int)"), {9}))
            border->setProperty(QStringLiteral("Weight"), -4138);

        // The data rows travel as tab-separated text, in the data model's order.
        QString text;
        for (int row = 0; row < rows; ++row) {
            for (int column : columns) {
                ZAVDataItem *item = data->getItem(row, column);
                const int lines = lineCount(item);
                QString cell;
                if (lines <= 0) {
                    if (item && !valueOf(item, ZAVDataItem::HiddenRole).toBool())
                        cell = tabsAsBlanks(valueOf(item, ZAVDataItem::FieldValueRole).toString());
                } else {
                    // Each line of a cell gets a sheet column of its own.
                    for (int k = 0; k < lines; ++k) {
                        ZAVDataItem *line = childOf(item, k);
                        if (line && !line->itemData(line->getColumn(), ZAVDataItem::HiddenRole).toBool())
                            cell += tabsAsBlanks(line->itemData(line->getColumn(), ZAVDataItem::FieldValueRole).toString());
                        // Written for a hidden line too, so that the lines after it stay in their
                        // columns. The last line gets its tab further down, like a plain cell.
                        if (k < lines - 1)
                            cell += QLatin1Char('\t');
                    }
                }
                // In pasted text a quote could open a quoted cell, so the quotes are doubled and
                // the cell is put between quotes: 5" pipe becomes "5"" pipe".
                if (cell.contains(QLatin1Char('"')))
                    cell = QLatin1Char('"') + cell.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
                // A line break would start a new sheet row in the middle of the list.
                cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
                text += cell;
                text += QLatin1Char('\t');
            }
            // The tab behind the last cell becomes the line's end: cells a and b give a, tab, b,
            // line break. Left in, it would add an empty column.
            if (text.endsWith(QLatin1Char('\t')))
                text[text.size() - 1] = QLatin1Char('\n');
        }

        // Row 1 holds the header and the data starts at row 2, so 10 rows end at row 11.
        int lastRow = rows + 1;
        QHeaderView *footer = getFooterView();
        if (withFooter && footer && !footer->isHidden()) {
            // The footer comes right below the data, for 10 rows in row 12. The pasted text ends
            // one row above it, so the later paste does not overwrite it.
            lastRow = rows + 2;
            // Counts as the header's counter does, so the footer cells are merged over the same
            // sheet columns.
            int footerCounter = 0;
            for (int column : columns) {
                ++footerCounter;
                ZAVDataItem *item = proxy->getFooterItem(column, Qt::Horizontal);
                const int lines = lineCount(item);
                QString footerText;
                if (lines <= 0) {
                    if (item && !valueOf(item, ZAVDataItem::HiddenRole).toBool())
                        footerText = valueOf(item, ZAVDataItem::FieldValueRole).toString();
                } else {
                    for (int k = 0; k < lines; ++k) {
                        ZAVDataItem *line = childOf(item, k);
                        if (line && !line->itemData(line->getColumn(), ZAVDataItem::HiddenRole).toBool())
                            footerText += line->itemData(line->getColumn(), ZAVDataItem::FieldValueRole).toString()
                                          + QLatin1Char(' ');
                    }
                }
                writeCell(app->querySubObject(QStringLiteral("Cells(int, int)"), {lastRow, footerCounter}), column,
                          footerText, valueOf(item, Qt::TextAlignmentRole).toInt(), footerCounter);
            }
            if (Object footerRange = app->querySubObject(
                    QStringLiteral("Range(A%1:%2%3)").arg(lastRow).arg(lastLetters).arg(lastRow))) {
                if (Object font = footerRange->querySubObject(QStringLiteral("Font")))
                    font->setProperty(QStringLiteral("Bold"), 1);
                if (Object border = footerRange->querySubObject(QStringLiteral("Borders(int)"), {8}))
                    border->setProperty(QStringLiteral("LineStyle"), -4119);
            }
        }

        // Lent only when the text is complete, and given back right after the paste, so the user's
        // clipboard is away for a short time.
        clipboard.lend(text);
        Object pasteTarget = app->querySubObject(QStringLiteral("Range(A2)"));
        // Counts sheet columns from 0, one for a plain cell and one for each line of the others,
        // in step with the pasted text.
        int k = 0;
        for (int column : columns) {
            ZAVDataItem *cell = rows > 0 ? data->getItem(0, column) : nullptr;
            const int lines = lineCount(cell);
            for (int i = 0; i < qMax(1, lines); ++i) {
                // For a list without rows this is null, so its columns get the text format.
                ZAVDataItem *sub = lines > 0 ? childOf(cell, i) : cell;
                const QString letters = getExcelColumnName(k++);
                // Reaches down to the last row used, so a footer takes the format of its column as
                // well.
                Object range =
                    app->querySubObject(QStringLiteral("Range(%1%2:%3%4)").arg(letters).arg(2).arg(letters).arg(lastRow));
                if (!range)
                    continue;
                const bool numeric =
                    sub && (valueOf(sub, ZAVDataItem::FieldTypesRole).toInt() & ZAVDataFormater::NumericField);
                // The formats must be in place before the paste: in a text column "007" stays as
                // it is, while a column without a format would turn it into 7.
                const QString format = numeric ? excelNumberFormat(sub) : QStringLiteral("@");
                range->setProperty(QStringLiteral("NumberFormat"), format.toLocal8Bit());
            }
        }
        if (pasteTarget)
            pasteTarget->dynamicCall(QStringLiteral("PasteSpecial()"));
        // Given back here already, as nothing after this needs it; the later calls then do
        // nothing.
        clipboard.giveBack();

        // Runs after the paste, since the widths are taken from the content.
        if (Object range = app->querySubObject(
                QStringLiteral("Range(%1%2:%3%4)").arg(QStringLiteral("A")).arg(2).arg(lastLetters).arg(lastRow))) {
            if (Object entire = range->querySubObject(QStringLiteral("EntireColumn")))
                entire->dynamicCall(QStringLiteral("AutoFit()"));
        }
        if (Object first = app->querySubObject(QStringLiteral("Range(A1)")))
            first->dynamicCall(QStringLiteral("Select()"));
        // An application that answers nothing leaves an empty map, which reportExportOutcome takes
        // as nothing to report.
        outcome = app->dynamicCall(QStringLiteral("SetVisible(bool)"), {true}).toMap();
        app->dynamicCall(QStringLiteral("ScreenUpdating"), {true});
        app->dynamicCall(QStringLiteral("Calculation"), {-4105});
    } catch (const ExportFailed &) {
        // Done by hand before the box opens: the destructors run only at the end of the method,
        // and until then the user would have the wait cursor and the export's text on the
        // clipboard.
        clipboard.giveBack();
        wait.release();
        showTableMessage(QMessageBox::Critical, tr("KRT2053"), tr("PGM3167"));
    } catch (const std::bad_alloc &) {
        // This branch has to stand before the one for std::exception, which would catch bad_alloc
        // as well.
        clipboard.giveBack();
        wait.release();
        ZAVLOG(FATAL, kScenorTag) << "Export to Excel failed: Out of memory exception.";
        showTableMessage(QMessageBox::Critical, tr("KRT2053"), QStringLiteral("Export to Excel failed: Out of memory."));
    } catch (const std::exception &e) {
        clipboard.giveBack();
        const QString description = QString::fromLocal8Bit(e.what());
        ZAVLOG(FATAL, kScenorTag) << "Export to Excel failed: Exception occurred: " << description;
        showTableMessage(QMessageBox::Critical, tr("KRT2053"),
                         QStringLiteral("Export to Excel failed: Exception occurred: %1").arg(description));
        return;
    }
    // The failure branch for ExportFailed also comes through here. Both calls then find nothing to
    // do, and the outcome is still empty, since required is not called after SetVisible; so no
    // second box appears.
    clipboard.giveBack();
    wait.release();
    reportExportOutcome(outcome);
}

// Without a program that opens the written file, the user learns where it lies; a file that could
// not be written is a failed export, with its reason.
void ZAVTableView::reportExportOutcome(const QVariantMap &outcome)
{
    const QString error = outcome.value(QStringLiteral("error")).toString();
    const QString path = QDir::toNativeSeparators(outcome.value(QStringLiteral("path")).toString());
    // An error counts before a path: a file that could not be written is not offered for opening,
    // even if its path is given.
    if (!error.isEmpty()) {
        showTableMessage(QMessageBox::Critical, tr("KRT2053"), tr("PGM3167") + QLatin1Char('\n') + error);
        return;
    }
    // No file was named, so there is nothing to open or to tell, as when the application shows the
    // workbook itself.
    if (path.isEmpty())
        return;
    // A computer without a spreadsheet program is no fault of the export: the user is told where
    // the file lies, and the log says so without alarm. The desktop's opener tells that when it
    // ends, after it started.
    DuravoInternal::openFileByDesktopService(path, kScenorTag, this, [this, path](const DuravoInternal::OpenerEnd &end) {
        // The program had already opened the workbook, so its end is only noted in the log.
        if (end.late) {
            ZAVLOG(INFO, kScenorTag) << "The program of the exported workbook ended (" << end.reason << "): " << path;
            return;
        }
        if (end.opened) {
            ZAVLOG(INFO, kScenorTag) << "Exported workbook opened: " << path;
            return;
        }
        if (end.noProgram)
            ZAVLOG(INFO, kScenorTag) << "Exported workbook saved; no program on this computer opens it (" << end.reason
                                     << "): " << path;
        else
            ZAVLOG(WARNING, kScenorTag) << "Exported workbook saved; its program did not open it (" << end.reason
                                        << "): " << path;
        // Only a workbook that was not opened gets a box. It names the path, as the user has to
        // find the file without help from the desktop.
        showTableMessage(QMessageBox::Information, tr("PGM3059"),
                         QStringLiteral("The workbook was saved as %1\n\n").arg(path)
                             + notOpenedAdvice(end, QStringLiteral("workbooks")));
    });
}
