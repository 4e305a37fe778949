// Text search over the table's cells (the window's find bar), the column search of the header and
// the footer totals computed over the rows the table shows.

#include "zavtableview.h"

#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavproxymodel.h"

#include <QItemSelectionModel>
#include <QLocale>
#include <QPersistentModelIndex>

namespace ZAVWidgetParserInternal {

// Keeps the search position between findText calls. It is stored as a QObject child of the table,
// so it is destroyed with the table, and Q_OBJECT lets findChild pick it out by type.
class TableFindState : public QObject
{
    Q_OBJECT

public:
    explicit TableFindState(QObject *parent) : QObject(parent) {}

    // Returns the table's single state object, creating it on first use. The lookup is limited to
    // direct children so that a table nested deeper can't supply its own state.
    static TableFindState *of(const ZAVTableView *table)
    {
        auto *state = table->findChild<TableFindState *>(QString(), Qt::FindDirectChildrenOnly);
        if (!state)
            state = new TableFindState(const_cast<ZAVTableView *>(table));
        return state;
    }

    // Row and column hold the last cell tested, not the next one; column -1 therefore means just
    // before the first cell of the row.
    int row = 0;
    int column = -1;
    QString lastText;
    // A persistent index follows its cell when rows move and turns invalid when the row is
    // removed, so the old highlight can still be found and cleared.
    QPersistentModelIndex lastHit;
};

} // namespace ZAVWidgetParserInternal

using ZAVWidgetParserInternal::TableFindState;

namespace {

// Tests the cell's display text first, then the value of each child line. The loop is bounded by
// both LineCountRole and childCount(), and a null item simply skips it.
bool cellMatches(const QModelIndex &index, ZAVProxyModel *proxy, const QString &text)
{
    if (index.data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive))
        return true;
    ZAVDataItem *item = proxy->getItem(index);
    const int lines = index.data(ZAVDataItem::LineCountRole).toInt();
    for (int i = 0; item && i < lines && i < item->childCount(); ++i) {
        auto *line = dynamic_cast<ZAVDataItem *>(item->child(i));
        if (line && line->itemData(line->getColumn(), ZAVDataItem::FieldValueRole)
                        .toString()
                        .contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

// Puts the position one step outside the table, because findText moves before it tests. With 3
// rows and 4 columns, forward starts at (0, -1) and backward at (2, 4). The last text and hit are
// kept, so the next findText can still remove the old highlight.
void ZAVTableView::initializeFindText(bool forward)
{
    TableFindState *state = TableFindState::of(this);
    QAbstractItemModel *view = model();
    if (forward) {
        state->row = 0;
        state->column = -1;
    } else {
        state->row = view ? view->rowCount() - 1 : -1;
        state->column = view ? view->columnCount() : 0;
    }
}

bool ZAVTableView::findText(const QString &text, bool forward, bool &handled)
{
    handled = true;
    TableFindState *state = TableFindState::of(this);
    QAbstractItemModel *view = model();
    const int rows = view->rowCount();
    const int columns = view->columnCount();
    // References, so every move below is saved in the state for the next call.
    int &r = state->row;
    int &c = state->column;
    if (text != state->lastText) {
        // A new text is first tested on the cell where the last search stopped (the first cell of
        // a new pass).
        state->lastText = text;
        // This cancels the step below: after a hit in column 3, a changed text goes 3, 2, 3 and
        // retests that cell, while the same text goes on to 4. The bounds checks leave a freshly
        // initialized position alone.
        if (forward && c >= 0)
            --c;
        else if (!forward && c < columns)
            ++c;
    }
    c += forward ? 1 : -1;
    if (!forward && c < 0) {
        c = columns - 1;
        r = r < 1 ? rows - 1 : r - 1;
    } else if (forward && c >= columns) {
        c = 0;
        // In a 3-row, 4-column table, stepping on from (0, 3) continues at (1, 0), but from (2, 3)
        // the pass ends with false and the position returns to the first row.
        if (r < rows - 1) {
            ++r;
        } else {
            r = 0;
            return false;
        }
    }
    if (state->lastHit.isValid()) {
        view->setData(state->lastHit, false, ZAVDataItem::PaintFlagRole);
        viewport()->update(visualRect(state->lastHit));
    }
    state->lastHit = QPersistentModelIndex();
    while (r >= 0 && r < rows) {
        while (c >= 0 && c < columns) {
            const QModelIndex index = view->index(r, c);
            if (cellMatches(index, getProxyModel(), text)) {
                view->setData(index, true, ZAVDataItem::PaintFlagRole);
                state->lastHit = index;
                scrollTo(index);
                viewport()->update();
                return true;
            }
            c += forward ? 1 : -1;
        }
        // The inner loop leaves c outside the columns, so the next row has to start at its near
        // edge. A scan without a hit ends with r at -1 or at rows.
        c = forward ? 0 : columns - 1;
        r += forward ? 1 : -1;
    }
    return false;
}

void ZAVTableView::searchInColumn(int column, QString text, bool forward)
{
    // The search starts from the current index; without a match the selection stays as it is.
    const QModelIndex found = getProxyModel()->searchinColumn(text, column, forward, selectionModel()->currentIndex());
    if (found.isValid())
        selectionModel()->setCurrentIndex(found, QItemSelectionModel::Select | QItemSelectionModel::Current);
}

// --- footer totals -----------------------------------------------------------------------------

void ZAVTableView::calculateFooterFunction(int column, int subItem, int function)
{
    ZAVProxyModel *proxy = getProxyModel();
    if (function == 0 || proxy->rowCount() == 0)
        return;
    // subItem counts from 1: 2 picks child(1), while 0 or a number beyond the children falls back
    // to the cell itself.
    auto valueCell = [subItem](ZAVDataItem *item) -> ZAVDataItem * {
        if (item && subItem > 0 && subItem <= item->childCount())
            return dynamic_cast<ZAVDataItem *>(item->child(subItem - 1));
        return item;
    };
    double result = 0.0;
    if (function == 1) {
        result = column + 1;
    } else {
        int counted = 0;
        for (int r = 0; r < proxy->rowCount(); ++r) {
            ZAVDataItem *item = proxy->getItem(proxy->index(r, column));
            // Hidden is checked on the row's main item, even when the value comes from one of its
            // children.
            if (!item || item->itemData(item->getColumn(), ZAVDataItem::HiddenRole).toBool())
                continue;
            ZAVDataItem *cell = valueCell(item);
            if (!cell || !(cell->getFieldTypes() & ZAVDataFormater::NumericField))
                continue;
            const double value = cell->itemData(cell->getColumn(), ZAVDataItem::DataValueRole).toDouble();
            // The first value seeds the result, so the maximum of -5 and -3 is -3 rather than 0.
            // For 4, 10 and 1, function 2 gives 15, 3 gives 1, 4 gives 10 and 5 gives 5.
            if (counted == 0)
                result = value;
            else if (function == 2 || function == 5)
                result += value;
            else if (function == 3 && value <= result)
                result = value;
            else if (function == 4 && value > result)
                result = value;
            ++counted;
        }
        // With no numeric cell counted, the footer is left untouched and the division below never
        // sees zero.
        if (counted == 0)
            return;
        if (function == 5)
            result /= counted;
    }
    ZAVDataItem *target = valueCell(proxy->getFooterItem(column, Qt::Horizontal));
    if (!target || !(target->getFieldTypes() & ZAVDataFormater::NumericField))
        return;
    // The number is written and handed to formatText in the same C locale, so the decimal point is
    // read the same way whatever the user's locale.
    const QLocale c = QLocale::c();
    const QString number = c.toString(result, 'f', qMax(0, target->getDecimalDigitNumber()));
    target->setDataValue(0);
    const QString text = target->formatText(number, false, false, c);
    target->setData(target->getColumn(), Qt::EditRole, text);
}

void ZAVTableView::slotRowsFiltered(int rows)
{
    Q_UNUSED(rows)
    const QMap<QPair<int, int>, int> functions = getFooterFunctions();
    // Each key is a column and sub-item pair, and its value is the function code. The row count
    // passed in isn't needed, since every calculation walks the proxy's current rows again.
    for (auto it = functions.cbegin(); it != functions.cend(); ++it)
        calculateFooterFunction(it.key().first, it.key().second, it.value());
}

#include "zavtableview_find.moc"
