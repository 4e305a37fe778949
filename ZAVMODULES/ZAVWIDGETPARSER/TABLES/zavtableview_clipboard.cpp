// The table's clipboard: the selection copied as separated or fixed-width text, and text or
// spreadsheet data pasted into the cells from the current one on. A paste checks every value
// before it writes any, so a refused paste leaves the table as it was.

#include "zavtableview.h"

#include "duravo.h"
#include "zavclipboardimportexportmenu.h"
#include "logmodule.h"
#include "zavconfig.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavdatavalidator.h"
#include "zavproxymodel.h"
#include "zavtabletransfer_p.h"
#include "zavxmlreader.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QDomDocument>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QMimeData>
#include <QMenu>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>
#include <vector>

namespace ZAVWidgetParserInternal {

// The state object is kept as a direct child of the table and found again by its type, so the
// table needs no member for it. The first request creates it, even from a const getter such as
// getImportType, which is why the constness is cast away. It is found again only if the
// constructor makes the table its parent.
TableTransferState *TableTransferState::of(const ZAVTableView *table)
{
    auto *state = table->findChild<TableTransferState *>(QString(), Qt::FindDirectChildrenOnly);
    if (!state)
        state = new TableTransferState(const_cast<ZAVTableView *>(table));
    return state;
}

// The comparison is case-sensitive, so "tab" in small letters would separate with those three
// letters, and a longer text is used whole as one separator. The translation happens at the moment
// of copying or pasting; the state keeps what was configured, and the getters answer that.
QString clipboardSeparator(const QString &chosen)
{
    if (chosen.isEmpty() || chosen == QLatin1String("TAB"))
        return QStringLiteral("\t");
    return chosen;
}

} // namespace ZAVWidgetParserInternal

using ZAVWidgetParserInternal::TableTransferState;
using ZAVWidgetParserInternal::clipboardSeparator;

namespace ZAVTableClipboardInternal {

const QString kScenor = QStringLiteral("Scenor");
// Qt's name on Windows for the native clipboard format "XML Spreadsheet". Where a clipboard does
// not offer it, slotPasteFormatedText falls back to the plain text.
const QString kSpreadsheetMime = QStringLiteral("application/x-qt-windows-mime;value=\"XML Spreadsheet\"");

// One runner shared by every table of the process. It is answered by reference so that
// setDialogRunner can replace it, and as a local static it is built at the first use, whatever the
// order of the other statics.
ZAVTableView::DialogRunner &tableDialogRunner()
{
    static ZAVTableView::DialogRunner runner;
    return runner;
}

QLocale clipboardLocale()
{
    QLocale locale = QLocale::system();
    // Group marks are neither written nor read. Where the comma is the decimal mark, 1234.5 goes
    // out as "1234,5", and a pasted "1.234" is refused rather than taken for 1234.
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

QVariant itemValue(ZAVDataItem *item, int role)
{
    return item->itemData(item->getColumn(), role);
}

// Integers cross the clipboard in 64 bits: a 15-digit quantity must come back as it went.
bool toInteger(double value, qint64 &out)
{
    // The bound lies just below the largest 64-bit integer (about 9.223e18), so the rounding below
    // cannot overflow. NaN and infinity fail here too. On false the output is left untouched and
    // the caller has to supply its own result.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return false;
    out = qRound64(value);
    return true;
}

// Counts the digits 0 to 9 and leaves out sign and decimal mark: "-123.45" has 5. That makes the
// result comparable with the item's original size, which covers the digits before and after the
// mark together.
int digitCount(const QString &text)
{
    int digits = 0;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
    }
    return digits;
}

// Lines of a pasted text: "\n" or "\r\n" ends a line; a break at the very end starts none.
QStringList pastedLines(const QString &text)
{
    // For "a\r\nb\r\n" the split gives "a\r", "b\r" and an empty rest; the rest is dropped and the
    // carriage returns are cut off. A text of a single break becomes one blank line, and of
    // several breaks at the end just the last is swallowed.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

enum class CellKind { Numeric, Date, Text };

CellKind kindOf(ZAVDataItem *item)
{
    // The numeric flag is asked first, so a field that carries both flags is treated as a number.
    // Whatever is neither number nor date counts as text.
    const auto types = item->getFieldTypes();
    if (types & ZAVDataFormater::NumericField)
        return CellKind::Numeric;
    if (types & ZAVDataFormater::DateField)
        return CellKind::Date;
    return CellKind::Text;
}

bool lowerCaseAllowed(ZAVDataItem *item)
{
    return item->getFieldTypeSettings() & ZAVDataFormater::LowerCasePermitted;
}

bool readsAsDate(const QString &text, const QString &format)
{
    return QDateTime::fromString(text, format).isValid();
}

// A message text with its places %1 and %2 filled; a text without them stays as it is.
QString withPlaces(QString text, int first, int second)
{
    if (text.contains(QLatin1String("%1")))
        text = text.arg(first);
    if (text.contains(QLatin1String("%1")) || text.contains(QLatin1String("%2")))
        text = text.arg(second);
    return text;
}

// One checked value, written in the second pass.
struct PendingValue
{
    // A borrowed pointer from the data model. The checking pass stores it and the writing pass
    // uses it, so the model must keep the item alive in between.
    ZAVDataItem *item = nullptr;
    int row = 0;    // the cell as the view shows it
    int column = 0; // logical
    QString text;     // for numbers: the value in C notation
    double number = 0;
    // Becomes false in the spreadsheet import alone, for text in a numeric field that does not
    // read as a number. The other paste methods refuse such a value before it gets here.
    bool parsed = true; // the number holds the text's value
    bool numeric = false;
    // Set by the spreadsheet import for a numeric field without text: write() then shows nothing
    // and stores 0, where a formatted number would show a zero.
    bool empty = false;
};

} // namespace ZAVTableClipboardInternal

using namespace ZAVTableClipboardInternal;

// ---------------------------------------------------------------------------------------------
// Settings and hooks

void ZAVTableView::setDialogRunner(DialogRunner runner)
{
    tableDialogRunner() = std::move(runner);
}

int ZAVTableView::runTableDialog(QDialog *dialog)
{
    if (tableDialogRunner())
        return tableDialogRunner()(dialog);
    return dialog->exec();
}

void ZAVTableView::showTableMessage(int icon, const QString &title, const QString &text)
{
    // The box lives on the stack, so a runner installed through setDialogRunner must be done with
    // the pointer when it returns.
    QMessageBox box(QMessageBox::Icon(icon), title, text, QMessageBox::Ok, this);
    box.setDefaultButton(QMessageBox::NoButton);
    runTableDialog(&box);
}

ZAVTableView::TextClipboardConf ZAVTableView::getImportType() const
{
    return TableTransferState::of(this)->importType;
}

QString ZAVTableView::getImportSeparator() const
{
    return TableTransferState::of(this)->importSeparator;
}

ZAVTableView::TextClipboardConf ZAVTableView::getExportType() const
{
    return TableTransferState::of(this)->exportType;
}

QString ZAVTableView::getExportSeparator() const
{
    return TableTransferState::of(this)->exportSeparator;
}

void ZAVTableView::slotChangeImportTypeForClipboardText(TextClipboardConf type, QString separator)
{
    // Type and separator are stored together, also when the type makes no use of a separator. The
    // next copy or paste reads them; the configuration is not written here.
    TableTransferState *state = TableTransferState::of(this);
    state->importType = type;
    state->importSeparator = separator;
}

void ZAVTableView::slotChangeExportTypeForClipboardText(TextClipboardConf type, QString separator)
{
    TableTransferState *state = TableTransferState::of(this);
    state->exportType = type;
    state->exportSeparator = separator;
}

int ZAVTableView::getDisplayColumnNumber(int column) const
{
    if (isShowSelectionColumns())
        return column;
    int result = column;
    // Each selection column with a smaller number takes one off: with selection columns 0 and 2
    // hidden, column 5 is reported as 3. When the selection columns are shown, the number stays as
    // it is.
    for (int selection : getSelectionColumns()) {
        if (selection < column)
            --result;
    }
    return result;
}

QAction *ZAVTableView::getTransferAction(const QString &name) const
{
    return findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}

// Fills the clipboard state from the configuration and then builds actions and menus from it. The
// state has to come first because the sub-menus are constructed with its types and separators. A
// repeated call finds the actions by their object names, and Qt::UniqueConnection and the menu
// check keep slots from being connected twice.
void ZAVTableView::initTransfer()
{
    TableTransferState *state = TableTransferState::of(this);
    ZAVConfig *config = getInstanceConfig();
    // Without a configuration, without an entry or with an entry that is no number, the type is 4,
    // TextWithSeparator. Another number is cast as it stands: the copy slot answers a type it does
    // not know with a message, and the paste slot treats it as plain text.
    auto readType = [config](const QString &key) {
        bool ok = false;
        const int value = config ? config->valueDefault(key, 4).toInt(&ok) : 4;
        return ok || !config ? TextClipboardConf(value) : TextWithSeparator;
    };
    state->importType = readType(QStringLiteral("Misc/TableView/ClipboardImportType"));
    if (state->importType == TextWithSeparator && config)
        state->importSeparator = config->valueDefault(QStringLiteral("Misc/TableView/ClipboardImportSeparator"),
                                                      QString()).toString();
    state->exportType = readType(QStringLiteral("Misc/TableView/ClipboardExportType"));
    if (state->exportType == TextWithSeparator && config)
        state->exportSeparator = config->valueDefault(QStringLiteral("Misc/TableView/ClipboardExportSeparator"),
                                                      QString()).toString();

    // The object name is the action's identity: getTransferAction finds it by that name and an
    // existing action is reused with its text set anew. The table owns the action, and addAction
    // is what lets its shortcut react to the table's focus.
    auto makeAction = [this](const QString &name, const QString &image, const QString &textId) {
        QAction *action = getTransferAction(name);
        if (!action) {
            action = new QAction(this);
            action->setObjectName(name);
            addAction(action);
        }
        action->setText(tr(qPrintable(textId)));
        if (!image.isEmpty())
            action->setIcon(QIcon(GetDuravo()->checkImagePath(image, QString())));
        return action;
    };
    QAction *copy = makeAction(QStringLiteral("copyselection"), QStringLiteral("copygridselection.png"),
                               QStringLiteral("PGM3504"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // With the widget context the shortcut fires when the table itself has the focus. An open cell
    // editor keeps its own keys, and two tables in one window do not compete for the same
    // combination.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &ZAVTableView::slotCopySelectionAction, Qt::UniqueConnection);
    QAction *paste = makeAction(QStringLiteral("pasteselection"), QStringLiteral("pasteintogrid.png"),
                                QStringLiteral("PGM0425"));
    paste->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    paste->setShortcutContext(Qt::WidgetShortcut);
    connect(paste, &QAction::triggered, this, &ZAVTableView::slotPasteFormatedText, Qt::UniqueConnection);
    // The clipboard configuration: copy, paste and the kinds of import and export.
    QAction *configuration = makeAction(QStringLiteral("clipboardconf"), QString(), QStringLiteral("PGM3325"));
    configuration->setIcon(GetDuravo()->createIcon(QStringLiteral("clipboard_conf.png"), QString()));
    // The menu is built once and belongs to the table. Its import and export sub-menus begin with
    // the state read above and report a later choice through signalTypeChanged, whose slots write
    // it back into the state.
    if (!configuration->menu()) {
        auto *menu = new QMenu(this);
        menu->addAction(copy);
        menu->addAction(paste);
        menu->addSeparator();
        auto *importMenu = new ZAVClipboardImportExportMenu(PlainText | FormatedPlainText | TextWithSeparator,
                                                            tr("PGM2902"), state->importType, state->importSeparator,
                                                            menu);
        importMenu->setObjectName(QStringLiteral("clipboardimport"));
        // Export leaves out PlainText, which import offers, because slotCopySelectionAction has a
        // layout for the other two types only.
        auto *exportMenu = new ZAVClipboardImportExportMenu(FormatedPlainText | TextWithSeparator, tr("PGM0229"),
                                                            state->exportType, state->exportSeparator, menu);
        exportMenu->setObjectName(QStringLiteral("clipboardexport"));
        menu->addMenu(importMenu);
        menu->addMenu(exportMenu);
        // The cast picks the form of signalTypeChanged that carries type and separator together,
        // as the slot expects them.
        connect(importMenu,
                static_cast<void (ZAVClipboardImportExportMenu::*)(TextClipboardConf, QString)>(
                    &ZAVClipboardImportExportMenu::signalTypeChanged),
                this, &ZAVTableView::slotChangeImportTypeForClipboardText);
        connect(exportMenu,
                static_cast<void (ZAVClipboardImportExportMenu::*)(TextClipboardConf, QString)>(
                    &ZAVClipboardImportExportMenu::signalTypeChanged),
                this, &ZAVTableView::slotChangeExportTypeForClipboardText);
        configuration->setMenu(menu);
    }
    connect(makeAction(QStringLiteral("excelexport"), QStringLiteral("table_excelexport.png"),
                       QStringLiteral("PGM3059")),
            &QAction::triggered, this, &ZAVTableView::exportToExcel, Qt::UniqueConnection);
    connect(makeAction(QStringLiteral("opencsvfile"), QStringLiteral("table_opencsv.png"), QStringLiteral("PGM3023")),
            &QAction::triggered, this, &ZAVTableView::openCSVFile, Qt::UniqueConnection);
    connect(makeAction(QStringLiteral("savecsvfile"), QStringLiteral("table_savecsv.png"), QStringLiteral("PGM3024")),
            &QAction::triggered, this, &ZAVTableView::saveCSVFile, Qt::UniqueConnection);
}

// ---------------------------------------------------------------------------------------------
// Copy

void ZAVTableView::copyAction()
{
    // currentIndex() belongs to the proxy, while the data model counts rows in source order, so
    // the index is mapped first. Without a current cell the mapping stays invalid and the
    // clipboard keeps its content.
    const QModelIndex cell = getProxyModel()->mapToSource(currentIndex());
    ZAVDataItem *item = cell.isValid() ? getDataModel()->getItem(cell.row(), cell.column()) : nullptr;
    if (!item)
        return;
    QApplication::clipboard()->setText(item->childText(false), QClipboard::Clipboard);
}

void ZAVTableView::cutAction()
{
    const QModelIndex cell = getProxyModel()->mapToSource(currentIndex());
    ZAVDataItem *item = cell.isValid() ? getDataModel()->getItem(cell.row(), cell.column()) : nullptr;
    // A read-only cell stops here before the clipboard is touched, so a cut there does not act as
    // a copy.
    if (!item || !(item->itemFlags(0) & Qt::ItemIsEditable))
        return;
    // The text has to be on the clipboard before the next line empties the cell.
    QApplication::clipboard()->setText(item->childText(false), QClipboard::Clipboard);
    item->setCellText(QString());
    viewport()->update(visualRect(currentIndex()));
}

void ZAVTableView::slotCopySelectionAction()
{
    const TextClipboardConf type = TableTransferState::of(this)->exportType;
    if (type == FormatedPlainText) {
        slotCopySelectionAsFormatedPlainText();
    } else if (type == TextWithSeparator) {
        slotCopySelectionWithSeparator();
    } else {
        showTableMessage(QMessageBox::Critical, tr("KRT2053"), tr("KRT0635"));
    }
}

void ZAVTableView::slotCopySelectionWithSeparator()
{
    QApplication::clipboard()->setText(copySelectionText(TextWithSeparator), QClipboard::Clipboard);
}

void ZAVTableView::slotCopySelectionAsFormatedPlainText()
{
    QApplication::clipboard()->setText(copySelectionText(FormatedPlainText), QClipboard::Clipboard);
}

// Works in three steps: the selected cells are gathered with their view row and visual column,
// their texts are placed in a grid the size of the surrounding box, and the box is written line by
// line. Unselected places stay empty: A in the top left and B in the bottom right corner of a 2 by
// 3 box give "A", two tabs, a break, two tabs, "B" and a break.
QString ZAVTableView::copySelectionText(TextClipboardConf layout)
{
    QItemSelectionModel *selection = selectionModel();
    if (!selection)
        return QString();
    QHeaderView *header = horizontalHeader();
    QSet<int> excluded;
    if (!isShowSelectionColumns()) {
        // The excluded columns are kept by visual position, since the ranges below are compared
        // after their logical columns have been turned into visual ones.
        for (int column : getSelectionColumns())
            excluded.insert(header->visualIndex(column));
    }
    const QLocale locale = clipboardLocale();
    ZAVDataModel *data = getDataModel();
    ZAVProxyModel *proxy = getProxyModel();

    // Turns one item into its text for the chosen layout. A missing or hidden item gives an empty
    // text but keeps its place, so the columns after it do not shift.
    auto cellText = [&](ZAVDataItem *item) -> QString {
        if (!item || (item->getState(item->getColumn()) & ZAVDataItem::Hidden))
            return QString();
        const CellKind kind = kindOf(item);
        const int decimals = item->getDecimalDigitNumber();
        if (kind == CellKind::Numeric) {
            const double value = itemValue(item, ZAVDataItem::DataValueRole).toDouble();
            if (layout == TextWithSeparator) {
                // The separated layout writes the bare number. Without decimals it is rounded to
                // an integer, and one beyond 64 bits gives an empty field; with 2 decimals 1234.5
                // becomes "1234.50", or "1234,50" where the system uses the comma.
                qint64 whole = 0;
                if (decimals <= 0)
                    return toInteger(value, whole) ? QString::number(whole) : QString();
                return locale.toString(value, 'f', decimals);
            }
            // The fixed layout always spends one place on the sign. With size 5 and 2 decimals,
            // -12.5 becomes "-" followed by "12.50" right-justified to 6, together the 7
            // characters "- 12.50". pasteFormatedPlainText computes the same width, so both must
            // change together.
            const int width = item->getOriginalSize();
            const QString sign = value < 0 ? QStringLiteral("-") : QStringLiteral("+");
            const double magnitude = std::fabs(value);
            if (decimals <= 0) {
                const qint64 whole = magnitude < 9.2e18 ? qint64(magnitude) : 0;
                return sign + QString::number(whole).rightJustified(width, QLatin1Char(' '), true);
            }
            return sign + locale.toString(magnitude, 'f', decimals).rightJustified(width + 1, QLatin1Char(' '), true);
        }
        const QString joined = item->childText(false);
        if (layout == TextWithSeparator || kind == CellKind::Date)
            return joined;
        // Text is padded or cut to exactly the item's maximum size. The fixed-width paste finds
        // the next field by counting that many characters.
        return joined.leftJustified(item->getMaxSize(), QLatin1Char(' '), true);
    };

    // The gathered cells by row and visual column; the box starts at the first cell. The
    // selection is walked by its ranges: a block of many rows is one range, not many indexes.
    struct Gathered
    {
        int row;
        int visual;
        // Null when the row has no source row or the model no item; cellText answers that with an
        // empty text.
        ZAVDataItem *item;
    };
    std::vector<Gathered> gathered;
    bool any = false;
    // The maxima start below the minima so that, with nothing gathered, the output loops run zero
    // times and the result is an empty text.
    int minRow = 0, maxRow = -1, minColumn = 0, maxColumn = -1;
    const QItemSelection ranges = selection->selection();
    for (const QItemSelectionRange &range : ranges) {
        // Rows and columns of a range from a different model would mean nothing to this proxy and
        // could not be mapped.
        if (!range.isValid() || range.model() != proxy)
            continue;
        // The proxy sorts and filters rows only: each row is mapped to its source row once, and
        // the cells are walked row by row, as they lie in the model.
        std::vector<QPair<int, int>> columns; // logical, visual
        for (int column = range.left(); column <= range.right(); ++column) {
            const int visual = header->visualIndex(column);
            // visualIndex answers -1 for a column the header does not know; such a column has no
            // place in the box.
            if (visual >= 0 && !excluded.contains(visual))
                columns.push_back(qMakePair(column, visual));
        }
        if (columns.empty())
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const int sourceRow = proxy->mapToSource(proxy->index(row, range.left(), range.parent())).row();
            for (const auto &column : columns) {
                const int visual = column.second;
                // The first cell sets all four bounds. Without this case the starting values would
                // stretch the box to row 0 and column 0.
                if (!any) {
                    minRow = maxRow = row;
                    minColumn = maxColumn = visual;
                    any = true;
                } else {
                    minRow = qMin(minRow, row);
                    maxRow = qMax(maxRow, row);
                    minColumn = qMin(minColumn, visual);
                    maxColumn = qMax(maxColumn, visual);
                }
                gathered.push_back({row, visual, sourceRow >= 0 ? data->getItem(sourceRow, column.first) : nullptr});
            }
        }
    }
    // Calculated in 64 bits, as are the area and the keys below, because rows times columns of a
    // wide-spread selection can exceed an int.
    const qint64 width = qint64(maxColumn) - minColumn + 1;
    const qint64 area = any ? (qint64(maxRow) - minRow + 1) * width : 0;
    // A dense grid while the box is not much larger than what was gathered; a hash otherwise.
    const bool dense = area <= qMax<qint64>(qint64(gathered.size()) * 4, 4096);
    // Two cells in opposite corners of 100,000 rows by 20 columns span 2,000,000 places against a
    // limit of 4096, so they go into the hash. 2,000 selected cells allow a box of up to 8,000
    // places before the vector gives way.
    std::vector<QString> denseGrid(dense ? size_t(area) : 0);
    QHash<qint64, QString> sparseGrid;
    for (const Gathered &cell : gathered) {
        // Position in the box, row by row. With first row 2, first column 1 and width 3, the cell
        // at row 3, column 3 gets 1 * 3 + 2 = 5. The output loop computes the same key. A cell in
        // two ranges simply lands on the same place again.
        const qint64 key = (qint64(cell.row) - minRow) * width + (cell.visual - minColumn);
        QString text = cellText(cell.item);
        if (dense)
            denseGrid[size_t(key)] = std::move(text);
        else
            sparseGrid.insert(key, text);
    }
    // The fixed layout needs no separator, since the padding already tells where a field ends.
    const QString separator = layout == FormatedPlainText
                                  ? QString()
                                  : clipboardSeparator(TableTransferState::of(this)->exportSeparator);
    QString text;
    QTextStream stream(&text);
    for (int row = minRow; row <= maxRow; ++row) {
        for (int column = minColumn; column <= maxColumn; ++column) {
            const qint64 key = (qint64(row) - minRow) * width + (column - minColumn);
            stream << (dense ? denseGrid[size_t(key)] : sparseGrid.value(key));
            if (column < maxColumn)
                stream << separator;
        }
        stream << '\n';
    }
    stream.flush();
    return text;
}

// ---------------------------------------------------------------------------------------------
// Paste

void ZAVTableView::pasteAction()
{
    slotPasteFormatedText();
}

// Chooses the reader, then either tidies up after success or reports the refusal. Spreadsheet data
// take precedence over text whatever import type is set; the type decides among the three text
// readers only.
void ZAVTableView::slotPasteFormatedText()
{
    QClipboard *clipboard = QApplication::clipboard();
    QString message;
    bool done = false;
    const QMimeData *mime = clipboard->mimeData(QClipboard::Clipboard);
    if (mime && mime->hasFormat(kSpreadsheetMime)) {
        done = importXmlSpreadsheet(mime->data(kSpreadsheetMime), &message);
    } else {
        const QString text = clipboard->text(QClipboard::Clipboard);
        switch (TableTransferState::of(this)->importType) {
        case FormatedPlainText:
            done = pasteFormatedPlainText(text, &message);
            break;
        case TextWithSeparator:
            done = pasteTextWithSeparator(text, &message);
            break;
        default:
            done = pasteText(text, &message);
            break;
        }
    }
    if (done) {
        // The pasted values must show, not what an open editor still holds.
        QAbstractItemDelegate *delegate = itemDelegate();
        // The method is looked up by name in the delegate's meta-object, so a delegate without it
        // still works and the branch below closes the editor instead.
        if (delegate && delegate->metaObject()->indexOfMethod("closeCurrentEditor()") >= 0) {
            QMetaObject::invokeMethod(delegate, "closeCurrentEditor");
        } else if (state() == EditingState) {
            QWidget *editor = QApplication::focusWidget();
            // Item view editors are children of the viewport, so the check keeps a focused widget
            // elsewhere from being closed. RevertModelCache discards what was typed, which would
            // otherwise overwrite the pasted value.
            if (editor && editor->parentWidget() == viewport())
                closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        }
        return;
    }
    // An empty message marks a refusal that is not reported: pasteText gives none when the table
    // has no editable cell to start in.
    if (message.isEmpty())
        return;
    ZAVLOG(ERROR, kScenor) << "Error while pasting data: " << message;
    showTableMessage(QMessageBox::Critical, tr("KRT2232"), message);
}

namespace ZAVTableClipboardInternal {

// The target cells of a paste: rows as the view shows them, columns by their visual position.
class PasteGrid
{
public:
    PasteGrid(ZAVTableView *table) : mTable(table), mHeader(table->horizontalHeader()) {}

    // The cell at (row, visual), checked for existence and editability. The proxy filters and
    // sorts rows only: a row is mapped to its source row once, its cells are the source's.
    ZAVDataItem *target(int row, int visual, QModelIndex *proxyIndex, QString *error) const
    {
        // A position outside the header becomes -1 and ends below as a missing cell, so data wider
        // than the table are refused.
        const int logical = visual >= 0 && visual < mHeader->count() ? mHeader->logicalIndex(visual) : -1;
        ZAVProxyModel *proxy = mTable->getProxyModel();
        // The callers go through a row from left to right, so the proxy is asked once per row. The
        // remembered source row holds only while sorting and filtering stay unchanged, which is
        // why a grid serves one paste and is not kept.
        if (row != mRow) {
            mRow = row;
            const QModelIndex first = row >= 0 && row < proxy->rowCount() ? proxy->index(row, 0) : QModelIndex();
            mSourceRow = first.isValid() ? proxy->mapToSource(first).row() : -1;
        }
        ZAVDataItem *item = logical >= 0 && logical < proxy->columnCount() && mSourceRow >= 0
                                ? mTable->getDataModel()->getItem(mSourceRow, logical)
                                : nullptr;
        if (!item) {
            *error = ZAVTableView::tr("KRT2236");
            return nullptr;
        }
        // The position in the message counts from 1 and leaves out hidden selection columns,
        // matching what the user sees.
        if (!item->itemFlags(0).testFlag(Qt::ItemIsEditable)) {
            *error = withPlaces(ZAVTableView::tr("KRT2233"), mTable->getDisplayColumnNumber(visual + 1), row + 1);
            return nullptr;
        }
        if (proxyIndex)
            *proxyIndex = QModelIndex();
        // Recorded on success only; after a refusal lastRow() and lastColumn() still name the cell
        // found before.
        mLastRow = row;
        mLastColumn = logical;
        return item;
    }

    // The view position of the cell target() found last.
    int lastRow() const { return mLastRow; }
    int lastColumn() const { return mLastColumn; }

    bool start(int *row, int *visual) const
    {
        // The start column is turned into its visual position, so a paste runs along the columns
        // as the user has arranged them. Without a current cell the outputs stay untouched and the
        // callers have to check the result.
        const QModelIndex current = mTable->currentIndex();
        if (!current.isValid())
            return false;
        *row = current.row();
        *visual = mHeader->visualIndex(current.column());
        return true;
    }

    // Writes the checked values; every one is marked for the host.
    void write(const std::vector<PendingValue> &values, bool formatAgain) const
    {
        // Many cells repaint with the viewport at once rather than one by one.
        const bool many = values.size() > 64;
        for (const PendingValue &value : values) {
            ZAVDataItem *item = value.item;
            QString text = value.text;
            if (value.numeric) {
                // The formatter reads the C notation and keeps the number as the cell's value.
                if (value.empty) {
                    // An emptied number needs both steps: the shown text is cleared and the stored
                    // value becomes 0, so no old number remains behind an empty cell.
                    text.clear();
                    item->setCellData(ZAVDataItem::DataValueRole, 0.0);
                } else {
                    QString shown;
                    // The same value again leaves the formatter's output alone: format the text then.
                    text = value.parsed && item->setFormatedValue(value.number, shown)
                               ? shown
                               : item->formatText(text, true, false, QLocale::c());
                }
            } else if (formatAgain) {
                // Requested by the fixed-width paste alone. For the other methods a text or date
                // is written just as the check left it.
                text = item->formatText(text, true, false, QLocale::c());
            }
            item->setCellText(text);
            item->setCellData(ZAVDataItem::MarkedRole, true);
            if (!many)
                mTable->update(mTable->getProxyModel()->index(value.row, value.column));
        }
        if (many)
            mTable->viewport()->update();
    }

private:
    ZAVTableView *mTable;
    QHeaderView *mHeader;
    // -2 is a row no caller passes, so the first call of target() always maps its row. These
    // members are mutable because target() is const and the paste methods hold the grid as const.
    mutable int mRow = -2;
    mutable int mSourceRow = -1;
    mutable int mLastRow = -1;
    mutable int mLastColumn = -1;
};

QString valueMessage(int field, int line, const QString &value)
{
    // The three texts are filled in by a single arg() call. Chained calls would also replace a
    // "%2" or "%3" that happens to stand in the pasted value.
    return QStringLiteral("%1\n\n%2: %3")
        .arg(withPlaces(ZAVTableView::tr("KRT2234"), field, line), ZAVTableView::tr("KRT2053"), value);
}

} // namespace ZAVTableClipboardInternal

using namespace ZAVTableClipboardInternal;

// Line l and field f go to the cell l rows below and f visual columns right of the current one:
// with the current cell at row 3, column 2, the second field of the first line lands at row 3,
// column 3. Every failed check returns before write(), so nothing has been changed by then.
bool ZAVTableView::pasteTextWithSeparator(QString text, QString *errorMessage)
{
    QString message;
    const QString separator = clipboardSeparator(TableTransferState::of(this)->importSeparator);
    const PasteGrid grid(this);
    int startRow = -1, startVisual = -1;
    const bool hasStart = grid.start(&startRow, &startVisual);
    const QLocale locale = clipboardLocale();
    std::vector<PendingValue> pending;
    // An empty text would still split into one blank line and clear a cell; here it gives no lines
    // and the paste succeeds without writing.
    const QStringList lines = text.isEmpty() ? QStringList() : pastedLines(text);

    for (int l = 0; l < lines.size(); ++l) {
        // Empty parts are kept because each stands for a cell: in "a;;c" the middle cell is
        // addressed too. An empty field empties a text cell, while a number or date cell refuses
        // it.
        const QStringList fields = lines.at(l).split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
        for (int f = 0; f < fields.size(); ++f) {
            const QString &field = fields.at(f);
            const int row = startRow + l;
            const int visual = startVisual + f;
            QModelIndex index;
            // Without a start cell the comma expression sets the message and yields null, so both
            // failures leave through the same check below.
            ZAVDataItem *item = hasStart ? grid.target(row, visual, &index, &message)
                                         : (message = tr("KRT2236"), nullptr);
            if (!item) {
                if (errorMessage)
                    *errorMessage = message;
                return false;
            }
            PendingValue value;
            value.item = item;
            value.row = grid.lastRow();
            value.column = grid.lastColumn();
            switch (kindOf(item)) {
            case CellKind::Numeric: {
                bool ok = false;
                const double number = locale.toDouble(field, &ok);
                const int decimals = item->getDecimalDigitNumber();
                qint64 whole = 0;
                // The C notation has the digits of the system's: one text serves the digit check.
                if (ok && decimals > 0)
                    value.text = QString::number(number, 'f', decimals);
                else if (ok && toInteger(number, whole))
                    value.text = QString::number(whole);
                else
                    ok = false;
                // The digits are counted after rounding. With size 5 and 2 decimals "123.456"
                // becomes "123.46" and fits with 5 digits, while "1234.5" becomes "1234.50" and is
                // refused with 6. A whole number beyond 64 bits has cleared ok above and is
                // refused here as well.
                if (!ok || digitCount(value.text) > item->getOriginalSize()) {
                    if (errorMessage)
                        *errorMessage = valueMessage(f + 1, l + 1, field);
                    return false;
                }
                value.numeric = true;
                // Read back from the rounded text, so the stored number agrees with the one shown:
                // 123.46 for a pasted 123.456.
                value.number = value.text.toDouble();
                break;
            }
            case CellKind::Date:
                // The field must have the full length of the cell as well as match its date
                // format, since some formats also read shorter texts, such as a day of one digit.
                if (field.length() < item->getMaxSize()
                    || !readsAsDate(field, itemValue(item, ZAVDataItem::DateFormatRole).toString())) {
                    if (errorMessage)
                        *errorMessage = valueMessage(f + 1, l + 1, field);
                    return false;
                }
                value.text = field;
                break;
            case CellKind::Text:
                // Text that is too long is cut, not refused. The cut comes after the change to
                // capitals because that can lengthen a text: "ß" becomes "SS".
                value.text = (lowerCaseAllowed(item) ? field : field.toUpper()).left(item->getMaxSize());
                break;
            }
            pending.push_back(value);
        }
    }
    grid.write(pending, false);
    return true;
}

// The counterpart of the fixed-width copy. A line has no separators; each target cell says how
// many characters it takes, and position moves on by that many. A cell of size 5 with 2 decimals
// takes 7 characters and the next field begins right after them.
bool ZAVTableView::pasteFormatedPlainText(QString text, QString *errorMessage)
{
    QString message;
    const PasteGrid grid(this);
    int startRow = -1, startVisual = -1;
    const bool hasStart = grid.start(&startRow, &startVisual);
    const QString decimalPoint = QLocale::system().decimalPoint();
    std::vector<PendingValue> pending;
    const QStringList lines = text.isEmpty() ? QStringList() : pastedLines(text);
    auto refuse = [errorMessage](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return false;
    };

    for (int l = 0; l < lines.size(); ++l) {
        const QString &line = lines.at(l);
        int position = 0;
        int f = 0;
        // The loop body runs at least once, so a blank line still asks for one cell and is refused
        // as too short if that cell has a length.
        do {
            const int row = startRow + l;
            const int visual = startVisual + f;
            QModelIndex index;
            ZAVDataItem *item = hasStart ? grid.target(row, visual, &index, &message)
                                         : (message = tr("KRT2236"), nullptr);
            if (!item)
                return refuse(message);
            PendingValue value;
            value.item = item;
            value.row = grid.lastRow();
            value.column = grid.lastColumn();
            const CellKind kind = kindOf(item);
            if (kind == CellKind::Numeric) {
                const int decimals = item->getDecimalDigitNumber();
                // One place for the sign, the digits, and one for the decimal mark where the field
                // has decimals: size 5 with 2 decimals gives 7.
                const int width = item->getOriginalSize() + 1 + (decimals > 0 ? 1 : 0);
                const QString field = line.mid(position, width);
                // Either decimal mark is read: the copy writes the system's, other programs theirs.
                const QRegularExpression pattern(
                    QStringLiteral("^(?=.{%1}$)([\\+\\- ])(0*| *)([0-9]\\d*)(([\\.,])(\\d{%2}))?$")
                        .arg(width)
                        .arg(qMax(0, decimals)));
                // The field must fill its width exactly. In "- 12.50" the groups are the sign "-",
                // one blank of padding, the digits "12", the mark and "50", giving "-12.50". The
                // padding may be blanks or zeros, and since one digit must remain, a field of
                // zeros reads as 0. The decimals may be missing, but if present their number must
                // match.
                const QRegularExpressionMatch match = pattern.match(field);
                if (!match.hasMatch())
                    return refuse(valueMessage(f + 1, l + 1, field));
                const QString sign = match.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString();
                value.text = sign + match.captured(3);
                // Whichever mark was read, a point is written, because the text is passed on in C
                // notation.
                if (!match.captured(5).isEmpty())
                    value.text += QLatin1Char('.') + match.captured(6);
                Q_UNUSED(decimalPoint)
                value.numeric = true;
                value.number = value.text.toDouble();
                position += width;
            } else {
                const int width = item->getMaxSize();
                const QString field = line.mid(position, width);
                // A field cut short by the end of the line means the text was not laid out for
                // these columns, so the paste is refused instead of guessing.
                if (field.length() < width)
                    return refuse(valueMessage(f + 1, l + 1, field));
                if (kind == CellKind::Date) {
                    if (!readsAsDate(field, itemValue(item, ZAVDataItem::DateFormatRole).toString()))
                        return refuse(valueMessage(f + 1, l + 1, field));
                    value.text = field;
                } else {
                    QString cased = lowerCaseAllowed(item) ? field : field.toUpper();
                    // Takes away the blanks with which the fixed-width copy pads a text to its
                    // cell.
                    value.text = ZAVDataFormater::removeTrailingWhiteSpace(cased);
                }
                position += width;
            }
            pending.push_back(value);
            // A cell without length leaves position where it is, so the next column is tried for
            // the same characters. The loop then ends when target() runs out of columns, or at the
            // latest at the bound in the condition.
            ++f;
        } while (position < line.length() && f < 1 << 20);
    }
    grid.write(pending, true);
    return true;
}

bool ZAVTableView::pasteText(QString text, QString *errorMessage)
{
    // Plain text flows into the editable cells in the table's traversal order, from the current
    // cell on. All or nothing: every piece is checked before the first cell is written.
    QAbstractItemModel *view = model();
    QModelIndex cell = currentIndex();
    if (!cell.isValid() || !getProxyModel()->getItem(cell) || !(cell.flags() & Qt::ItemIsEditable)) {
        // Called without the wrapped argument, the search goes on from the other end, so the paste
        // may start before the current cell. Getting the same cell back means that no other one is
        // editable, and the paste ends without a message.
        const QModelIndex next = nextEditableIndex(cell, true, this);
        if (!next.isValid() || next == cell || !(next.flags() & Qt::ItemIsEditable))
            return false;
        cell = next;
    }
    auto refuse = [errorMessage](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return false;
    };
    auto cellMessage = [this](const QModelIndex &at, const QString &value) {
        return QStringLiteral("%1\n\n%2: %3")
            .arg(withPlaces(tr("KRT2234"), horizontalHeader()->visualIndex(at.column()) + 1, at.row() + 1),
                 tr("KRT2053"), value);
    };
    const QLocale system = clipboardLocale();
    std::vector<PendingValue> pending;
    // The pair "\r\n" stands first in the pattern so that it counts as one break. A blank line
    // uses no cell, because the inner loop is not entered for it.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("(\r\n|\n|\r)")));
    const int cells = view->rowCount() * view->columnCount();
    for (const QString &line : lines) {
        QString remaining = line;
        int skipped = 0;
        while (!remaining.isEmpty()) {
            if (!cell.isValid())
                // More text than editable cells after the start: nothing is poured over cells
                // already filled.
                return refuse(tr("KRT2236"));
            ZAVDataItem *item = getProxyModel()->getItem(cell);
            const int length = item ? item->getMaxSize() : 0;
            bool wrapped = false;
            if (length <= 0) {
                // A field without length takes nothing; the text goes on in the next cell.
                if (++skipped > cells)
                    return refuse(tr("KRT2236"));
                cell = nextEditableIndex(cell, true, this, &wrapped);
                if (wrapped)
                    cell = QModelIndex();
                continue;
            }
            skipped = 0;
            const QStringList pieces = GetDuravo()->splitText(remaining.left(length + 1), length);
            // Just the first piece is used; the rest stays in remaining for the following cells.
            // If that piece is empty, a plain cut takes its place, so every round consumes at
            // least one character and the loop comes to an end.
            QString value = pieces.isEmpty() ? remaining : pieces.first();
            if (value.isEmpty())
                value = remaining.left(length);
            PendingValue entry;
            entry.item = item;
            entry.row = cell.row();
            entry.column = cell.column();
            switch (kindOf(item)) {
            case CellKind::Numeric: {
                bool ok = false;
                // Blanks around the number are ignored for reading, but they still count as
                // consumed when the piece is removed from the text below.
                const double number = system.toDouble(value.trimmed(), &ok);
                if (!ok)
                    return refuse(cellMessage(cell, value));
                entry.numeric = true;
                entry.number = number;
                entry.text = QLocale::c().toString(number, 'f', qMax(0, item->getDecimalDigitNumber()));
                break;
            }
            case CellKind::Date:
                if (value.length() < length
                    || !readsAsDate(value, itemValue(item, ZAVDataItem::DateFormatRole).toString()))
                    return refuse(cellMessage(cell, value));
                entry.text = value;
                break;
            case CellKind::Text:
                entry.text = (lowerCaseAllowed(item) ? value : value.toUpper()).left(length);
                break;
            }
            pending.push_back(entry);
            // Removed by the length of the piece taken, not of the text stored, since the change
            // to capitals and the cut can alter the latter.
            remaining.remove(0, value.length());
            // Passing the last editable cell makes cell invalid instead of going on at the top. A
            // text that ends exactly there is still accepted; the refusal comes only if another
            // character is waiting.
            cell = nextEditableIndex(cell, true, this, &wrapped);
            if (wrapped)
                cell = QModelIndex();
        }
    }
    PasteGrid(this).write(pending, false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Spreadsheet data

bool ZAVTableView::importXmlSpreadsheet(QByteArray data, QString *errorMessage)
{
    auto refuse = [errorMessage](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return false;
    };
    // Clipboard data may carry closing null bytes, which are not allowed after the end of an XML
    // document.
    while (data.endsWith('\0'))
        data.chop(1);
    // What another program put on the clipboard is read within the bounds of DOM documents.
    QDomDocument document;
    if (!ZAVXmlReader::readDom(document, data, ZAVXmlReader::domOptions(false)))
        return refuse(tr("KRT2235"));
    const QDomElement table = document.elementsByTagName(QStringLiteral("Table")).item(0).toElement();
    // Data without a table, or with one that announces no rows or columns, count as a paste of
    // nothing: the result is true and no cell is touched.
    if (table.isNull())
        return true;
    const int columns = qMax(0, table.attribute(QStringLiteral("ss:ExpandedColumnCount")).toInt());
    const int rows = qMax(0, table.attribute(QStringLiteral("ss:ExpandedRowCount")).toInt());
    if (columns == 0 || rows == 0)
        return true;

    const PasteGrid grid(this);
    int r0 = -1, c0 = -1;
    // The whole block must fit from the current cell on. With 10 columns and the current one at
    // visual position 7, a block of 4 is refused, because 3 are left. The start is tested first,
    // since r0 and c0 mean nothing without it.
    if (!grid.start(&r0, &c0) || getProxyModel()->columnCount() - c0 < columns
        || getProxyModel()->rowCount() - r0 < rows)
        return refuse(tr("KRT2236"));
    // The block as the data describe it; positions the data leave out are empty cells without a type.
    struct Cell
    {
        // The type as the data name it. The code below knows "String", "Number" and "DateTime"; it
        // stays empty for a position without data.
        QString type;
        QString text;
    };
    const qint64 count = qint64(rows) * columns;
    // The announced counts, not the cells really present, decide how much is allocated below. The
    // product is formed in 64 bits and limited to 67,108,864 positions.
    if (count > (qint64(1) << 26))
        return refuse(tr("KRT2236"));
    std::vector<Cell> block(static_cast<size_t>(count));
    QDomElement rowElement = table.firstChildElement(QStringLiteral("Row"));
    for (int r = 0; r < rows && !rowElement.isNull(); ++r, rowElement = rowElement.nextSiblingElement(QStringLiteral("Row"))) {
        int c = 0;
        for (QDomElement cell = rowElement.firstChildElement(QStringLiteral("Cell")); !cell.isNull() && c < columns;
             cell = cell.nextSiblingElement(QStringLiteral("Cell"))) {
            bool ok = false;
            // The data count from 1 and use the index to skip cells they leave out. If the next
            // place is 1 and the index says 5, the cell goes to place 4, and places 1 to 3 stay
            // empty.
            const int index = cell.attribute(QStringLiteral("ss:Index")).toInt(&ok);
            // An index that points back keeps the cell at its own place.
            if (ok && index - 1 > c)
                c = index - 1;
            // A place beyond the announced width would fall into the next row of the block, so the
            // rest of the row is dropped.
            if (c >= columns)
                break;
            const QDomElement dataElement = cell.firstChildElement(QStringLiteral("Data"));
            if (!dataElement.isNull()) {
                block[size_t(r) * columns + c].type = dataElement.attribute(QStringLiteral("ss:Type"));
                block[size_t(r) * columns + c].text = dataElement.text();
            }
            // A merged cell also covers the places to its right. One at place 1 that merges 2
            // across puts the next cell at place 4; places 2 and 3 remain empty cells and are
            // checked and written as such.
            const int across = cell.attribute(QStringLiteral("ss:MergeAcross")).toInt(&ok);
            if (ok && across > 0)
                c += across;
            ++c;
        }
    }

    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n\\v\\f]+"));
    static const QRegularExpression exponent(QStringLiteral("[eE][+-]\\d+"));
    static const QRegularExpression trailingZeros(QStringLiteral("0+$"));
    const QLocale system = clipboardLocale();
    auto trimFraction = [](QString number, QChar point) {
        // Zeros are removed behind a point only: "12.500" becomes "12.5" and "7.000" becomes "7",
        // while "100" must stay as it is.
        if (number.contains(point)) {
            number.remove(trailingZeros);
            if (number.endsWith(point))
                number.chop(1);
        }
        return number;
    };

    // First pass: every cell checked and its value normalised.
    std::vector<PendingValue> pending;
    pending.reserve(block.size());
    QString message;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            Cell &cell = block[size_t(r) * columns + c];
            const int row = r0 + r;
            const int visual = c0 + c;
            QModelIndex index;
            ZAVDataItem *item = grid.target(row, visual, &index, &message);
            if (!item)
                return refuse(message);
            auto position = [&] { return withPlaces(tr("KRT2234"), visual + 1, row + 1); };
            const auto types = item->getFieldTypes();
            // A date field accepts a date or a text in its own format and nothing else. An empty
            // position has neither type, so it refuses the whole paste.
            if (types & ZAVDataFormater::DateField) {
                if (cell.type == QLatin1String("String")) {
                    const QString format = itemValue(item, ZAVDataItem::DateFormatRole).toString();
                    QDateTime value = QDateTime::fromString(cell.text, format);
                    if (!value.isValid())
                        return refuse(position());
                    // A format with a two-digit year leaves the century open, and Qt fills in the
                    // 1900s: "24" is read as 1924. The last two digits go to createCentury, which
                    // supplies the full year or refuses it.
                    if (format.count(QLatin1Char('y')) == 2) {
                        int year = 0;
                        const QDate date = value.date();
                        if (!GetDuravo()->createCentury(date.year() % 100, year))
                            return refuse(position());
                        value.setDate(QDate(year, date.month(), date.day()));
                    }
                    // A text date is brought into the ISO form that the "DateTime" cells are read
                    // with, so a single conversion further down serves both.
                    cell.text = value.toString(Qt::ISODate);
                    cell.type = QStringLiteral("DateTime");
                } else if (cell.type != QLatin1String("DateTime")) {
                    return refuse(position());
                }
            }
            if (cell.type == QLatin1String("String")) {
                // A run of tabs and line breaks shrinks to one blank, so text from a spreadsheet
                // cell of several lines arrives as one line.
                cell.text.replace(breaks, QStringLiteral(" "));
                if (!lowerCaseAllowed(item))
                    cell.text = cell.text.toUpper();
            }
            QString value = cell.text;
            if (cell.type == QLatin1String("Number")
                && (cell.text.contains(QLatin1Char('.')) || cell.text.contains(exponent))) {
                // Spreadsheet numbers can carry the noise of binary fractions. With 2 decimals
                // "0.10000000000000001" becomes "0.1"; the validator gets the same number in the
                // system's notation, such as "0,1". Fields that are not numeric keep up to 10
                // decimals. Digits without point or exponent skip this, so their text stays exact.
                const int decimals = (types & ZAVDataFormater::NumericField) ? item->getDecimalDigitNumber() : 10;
                const double number = cell.text.toDouble();
                cell.text = trimFraction(QString::number(number, 'f', qMax(0, decimals)), QLatin1Char('.'));
                value = trimFraction(system.toString(number, 'f', qMax(0, decimals)), system.decimalPoint());
            }
            if (ZAVDataValidator *validator = item->getValidator()) {
                QString why;
                // A value that is merely on the way to being valid (Intermediate) is refused as
                // well, because nobody will go on typing here.
                if (validator->checkValue(value, why) != QValidator::Acceptable)
                    return refuse(position() + QStringLiteral("\n\n") + tr("PGM2739:") + QLatin1Char(' ') + why);
            }
            PendingValue entry;
            entry.item = item;
            entry.row = grid.lastRow();
            entry.column = grid.lastColumn();
            if (types & ZAVDataFormater::NumericField) {
                entry.numeric = true;
                entry.empty = cell.text.isEmpty();
                // A cell typed as a number is already in C notation. Any other text is read in the
                // system's: where the comma is the decimal mark, "12,5" becomes "12.50" for a
                // field with 2 decimals. Text that is no number is kept as it is.
                if (cell.type == QLatin1String("Number")) {
                    entry.text = cell.text;
                } else {
                    bool ok = false;
                    const double number = system.toDouble(cell.text, &ok);
                    entry.text = ok ? QLocale::c().toString(number, 'f', qMax(0, item->getDecimalDigitNumber()))
                                    : cell.text;
                }
                // If this fails, parsed turns false and write() gives the text to the formatter
                // instead of using the number.
                entry.number = entry.text.toDouble(&entry.parsed);
            } else if (cell.type == QLatin1String("DateTime")) {
                const QDateTime when = QDateTime::fromString(cell.text, Qt::ISODate);
                // A date field shows the date in its own format. In a field of another kind the
                // date becomes text in the system's short format, cut to the size of the cell.
                entry.text = (types & ZAVDataFormater::DateField)
                                 ? when.toString(itemValue(item, ZAVDataItem::DateFormatRole).toString())
                                 : QLocale::system().toString(when, QLocale::ShortFormat);
                entry.text = entry.text.left(item->getMaxSize());
            } else {
                entry.text = cell.text.left(item->getMaxSize());
            }
            pending.push_back(entry);
        }
    }
    // Second pass: the normalised values written.
    grid.write(pending, false);
    return true;
}
