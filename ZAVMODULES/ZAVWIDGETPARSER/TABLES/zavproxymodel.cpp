/*
 * Decides which source rows are shown, in what order, and where a text search lands next. The
 * order follows a list of column and direction pairs: a sort hands its first entry to the base
 * class, which then asks lessThan about pairs of rows, and lessThan follows the whole list. During
 * a sort by a real column the cells are read once into keys; pairs the keys cannot decide go to
 * compareRows, which reads the items themselves. Filter and search both match the cells' joined
 * text and skip hidden columns. Settings that bear on the order are merely stored and take effect
 * with the next sort.
 */
#include "zavproxymodel.h"

#include "zavdataitem.h"
#include "zavdatamodel.h"

#include <QApplication>
#include <QDate>

#include <vector>

namespace {

enum class Order { Less, Equal, Greater };

constexpr int SubItemTypes = ZAVDataItem::SubItem | ZAVDataItem::SubItemLike;

// Whether the text is empty once white space is simplified away, without building that text:
// the sort asks this for both cells of every comparison.
bool isBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    // An empty text also ends here, as the loop has nothing to look at, so it counts as blank.
    return true;
}

// A display row given as a value: its whole number when it is one and not negative, else -1.
int displayRowOf(const QVariant &value)
{
    if (value.userType() == QMetaType::Int)
        return value.toInt() >= 0 ? value.toInt() : -1;
    const QString text = value.toString();
    if (text.isEmpty())
        return -1;
    const int number = text.toInt();
    return number >= 0 ? number : -1;
}

} // namespace

class ZAVProxyModelPrivate
{
public:
    explicit ZAVProxyModelPrivate(ZAVProxyModel *owner) : q(owner) {}

    // Takes an index of the source model, not of the proxy. The result is null while no
    // ZAVDataModel is set.
    ZAVDataItem *item(const QModelIndex &sourceIndex) const
    {
        return model ? model->itemFromIndex(sourceIndex) : nullptr;
    }
    // Orders by a key in a direction, whatever direction the base class sorts in.
    bool ordered(bool less, bool greater, Qt::SortOrder direction) const
    {
        // For a descending sort the base class calls lessThan with the two rows swapped, so "less"
        // already means "first in the base direction". A key with the other direction needs the
        // opposite answer. Example: the base sorts ascending and the second column descends; for 3
        // and 7 this returns 3 > 7, false, and for 7 and 3 true, so 7 comes first.
        return direction == q->sortOrder() ? less : greater;
    }
    Order compareItemValues(ZAVDataItem *a, ZAVDataItem *b) const;
    bool isEmptyValue(ZAVDataItem *item) const;
    bool compareRows(const QModelIndex &left, const QModelIndex &right, int level) const;
    int compareSortGroups(const QModelIndex &left, const QModelIndex &right) const;
    bool compareDisplayRows(const QModelIndex &left, const QModelIndex &right) const;
    int displayRow(const QModelIndex &index) const;

    // What one sort needs of a cell, read once per sort: a sort compares each row with about
    // log2(rows) others, and reading the items anew for each comparison cost far more than the
    // comparison itself. Made for the rows of the top level only, and kept only while that sort
    // runs: no cell can change under it.
    struct SortKey
    {
        // Borrowed from the model; the comparison only tests it for null.
        ZAVDataItem *item = nullptr;
        int itemTypes = 0;
        int lineCount = 0;
        int fieldTypes = 0;
        bool empty = false;
        int displayRow = -1;
        // The value as compareItemValues reads it, by the cell's own field types.
        bool dateValid = false;
        // One of number, value and text is filled, chosen by fieldTypes: the Julian day of a date,
        // the double of a numeric field, otherwise the text. A field that is both date and numeric
        // counts as a date, as in compareItemValues.
        qint64 number = 0;
        double value = 0;
        QString text;
    };
    // keys[level][source row]: the cell of that level's sort column. Made at the first
    // comparison, after the views have had the announcement of the new order (and any editor
    // has given back its text), dropped when the sort is done.
    std::vector<std::vector<SortKey>> keys;
    // Set just before the base class sorts; the first lessThan call sees it and makes the keys.
    // sortWithKeys clears it again afterwards because a sort of fewer than two rows may compare
    // nothing.
    bool keysWanted = false;
    // Stays false when makeKeys gives up, and every comparison of that sort then takes the full
    // path.
    bool keysValid = false;
    void makeKeys();
    void sortByFirstColumn(const ZAVProxyModel::SortColumn &first);
    void sortWithKeys(int column, Qt::SortOrder order)
    {
        keysWanted = true;
        q->QSortFilterProxyModel::sort(column, order);
        keysWanted = false;
        keysValid = false;
        keys.clear();
    }
    static Order compareKeys(const SortKey &a, const SortKey &b);
    // 1 or 0: the answer; below 0: the keys cannot answer from level -1 - result on (the full
    // comparison must, from there).
    int compareRowsByKeys(int leftRow, int rightRow, int level) const;
    bool isHidden(int column) const { return hiddenColumns.contains(column); }
    bool matches(const QModelIndex &index, const QString &text) const
    {
        return q->data(index, ZAVDataItem::JoinedTextRole).toString().contains(text, Qt::CaseInsensitive);
    }

    ZAVProxyModel *q;
    // The source model once more, as its own class. It is null for a model of another class:
    // filtering still works through sourceModel(), but lessThan then answers false for every pair.
    ZAVDataModel *model = nullptr;
    QString nodeName;
    bool emptyAsLast = true;
    Qt::SortOrder sortGroupOrder = Qt::AscendingOrder;
    bool sortGroupActive = false;
    bool hideFirstRow = false;
    bool sortByRowIndex = false;
    // Column to text. A negative column stands for a text that may occur in any column that is not
    // hidden.
    QMap<int, QString> filterMap;
    QMap<int, QString> searchMap;
    // Source columns that filter and search pass over; the comparison does not look at this list.
    QList<int> hiddenColumns;
    // Never left empty, since the comparisons and the sort calls use first() unchecked. The single
    // entry -1 means that no column is chosen.
    ZAVProxyModel::SortColumnList sortColumns{{-1, Qt::AscendingOrder}};
    bool sortFunctionEnabled = true;
};

// ---------------------------------------------------------------------------------------------
// Comparison

Order ZAVProxyModelPrivate::compareItemValues(ZAVDataItem *a, ZAVDataItem *b) const
{
    // The left cell's field types decide how both values are read. That is why the keys, each read
    // by its own cell's types, serve only pairs of equal types.
    const ZAVDataFormater::FieldTypes types = a->getFieldTypes();
    // Each item is read in its own column: a cell keeps its text there.
    const int role = (types & ZAVDataFormater::InputField) ? int(Qt::EditRole) : int(ZAVDataItem::DataValueRole);
    const QVariant va = a->itemData(a->getColumn(), role);
    const QVariant vb = b->itemData(b->getColumn(), role);
    if (types & ZAVDataFormater::DateField) {
        const QDate da = va.toDate();
        const QDate db = vb.toDate();
        // A missing date ranks below any valid one, and two missing dates are equal. This matters
        // where the rule that puts empty cells last is off or does not apply.
        if (!da.isValid() || !db.isValid()) {
            if (da.isValid() == db.isValid())
                return Order::Equal;
            return da.isValid() ? Order::Greater : Order::Less;
        }
        // Whole days are compared, so two values of the same day are equal whatever their time.
        const qint64 ja = da.toJulianDay();
        const qint64 jb = db.toJulianDay();
        return ja < jb ? Order::Less : (ja > jb ? Order::Greater : Order::Equal);
    }
    if (types & ZAVDataFormater::NumericField) {
        const double x = va.toDouble();
        const double y = vb.toDouble();
        if (x > y)
            return Order::Greater;
        if (x == y)
            return Order::Equal;
        return Order::Less;
    }
    const int c = QString::compare(va.toString(), vb.toString(), Qt::CaseSensitive);
    return c < 0 ? Order::Less : (c > 0 ? Order::Greater : Order::Equal);
}

bool ZAVProxyModelPrivate::isEmptyValue(ZAVDataItem *item) const
{
    const QVariant value = item->itemData(item->getColumn(), ZAVDataItem::DataValueRole);
    if (!value.isValid())
        return true;
    const int types = int(item->getFieldTypes());
    // A valid value in one of these fields counts as filled, whatever it holds, so a numeric 0 is
    // not moved to the end with the empty cells. The test stands before the one for input fields,
    // so it also settles numeric input fields.
    if (types & (ZAVDataFormater::DateField | ZAVDataFormater::TimeField | ZAVDataFormater::NumericField))
        return false;
    if (types & ZAVDataFormater::InputField)
        return isBlank(item->itemData(item->getColumn(), Qt::EditRole).toString());
    if (types & (ZAVDataFormater::TextField | 0x40))
        return isBlank(value.toString());
    return false;
}

// The row's vertical header has precedence; the cell is asked only when the header gives no row.
// The result is -1 when neither does.
int ZAVProxyModelPrivate::displayRow(const QModelIndex &index) const
{
    const int fromHeader = displayRowOf(model->headerData(index.row(), Qt::Vertical, ZAVDataItem::DisplayRowRole));
    if (fromHeader >= 0)
        return fromHeader;
    if (ZAVDataItem *cell = item(index))
        return displayRowOf(cell->itemData(cell->getColumn(), ZAVDataItem::DisplayRowRole));
    return -1;
}

bool ZAVProxyModelPrivate::compareDisplayRows(const QModelIndex &left, const QModelIndex &right) const
{
    int l = displayRow(left);
    int r = displayRow(right);
    // A display row and a source row are not comparable, so if one side has no display row, both
    // fall back to their source rows. With display rows 5 and -1 in source rows 8 and 2, the
    // comparison is 8 against 2.
    if (l < 0 || r < 0) {
        l = left.row();
        r = right.row();
    }
    if (l == r)
        return false;
    return ordered(l < r, l > r, sortColumns.first().second);
}

// -1: not decided; otherwise the answer.
int ZAVProxyModelPrivate::compareSortGroups(const QModelIndex &left, const QModelIndex &right) const
{
    const QString l = model->headerData(left.row(), Qt::Vertical, ZAVDataItem::SortGroupKeyRole).toString();
    const QString r = model->headerData(right.row(), Qt::Vertical, ZAVDataItem::SortGroupKeyRole).toString();
    bool lok = false;
    bool rok = false;
    const qlonglong ln = l.toLongLong(&lok, 10);
    const qlonglong rn = r.toLongLong(&rok, 10);
    // Numbers are compared as numbers only if both keys parse completely: "9" then comes before
    // "10", while as texts "10" would come first. Equal keys leave the decision to the sort
    // columns.
    if (lok && rok) {
        if (ln == rn)
            return -1;
        // Groups have a direction of their own, so reversing the sort column does not reverse the
        // groups.
        return ordered(ln < rn, ln > rn, sortGroupOrder) ? 1 : 0;
    }
    if (l == r)
        return -1;
    return ordered(l < r, l > r, sortGroupOrder) ? 1 : 0;
}

bool ZAVProxyModelPrivate::compareRows(const QModelIndex &left, const QModelIndex &right, int level) const
{
    // The item tested here is the right cell as handed in: the base class's sort column at level
    // 0, the previous level's cell further on. compareRowsByKeys repeats this test through its
    // previous key, so change both together.
    ZAVDataItem *rightItem = item(right);
    if (!rightItem || (rightItem->itemData(rightItem->getColumn(), ZAVDataItem::ItemTypesRole).toInt() & SubItemTypes))
        return false;
    // Groups stand above all sort columns, so they are asked once, before the first one.
    if (sortGroupActive && level == 0) {
        const int decided = compareSortGroups(left, right);
        if (decided >= 0)
            return decided == 1;
    }
    if (level >= sortColumns.size())
        return compareDisplayRows(left, right);

    const ZAVProxyModel::SortColumn entry = sortColumns.at(level);
    // The base class hands over the cells of its sort column: those need no second lookup.
    const QModelIndex leftCell =
        entry.first == left.column() ? left : model->index(left.row(), entry.first, left.parent());
    const QModelIndex rightCell =
        entry.first == right.column() ? right : model->index(right.row(), entry.first, right.parent());
    ZAVDataItem *a = item(leftCell);
    ZAVDataItem *b = item(rightCell);
    if (!a || !b)
        return false;
    const int aTypes = a->itemData(a->getColumn(), ZAVDataItem::ItemTypesRole).toInt();
    const int bTypes = b->itemData(b->getColumn(), ZAVDataItem::ItemTypesRole).toInt();
    // A cell whose item types are 0 has no value to sort by here, so the pair is ordered by
    // display row and the remaining sort columns are not asked.
    if (aTypes == 0 || bTypes == 0)
        return compareDisplayRows(leftCell, rightCell);
    // Goes past ordered on purpose of direction: the answer is plain source order, and the base
    // class reverses it for a descending sort.
    if (sortByRowIndex)
        return leftCell.row() < rightCell.row();
    if (bTypes & SubItemTypes)
        return false;

    // Values follow the direction of their own entry, but the place of empty cells depends on the
    // first entry, the direction the base class sorts in. Ascending, an empty left cell answers
    // false; descending, where the arguments come swapped, it answers true. Either way the empty
    // cell ends up last, even in a second column that runs the other way.
    const Qt::SortOrder first = sortColumns.first().second;
    auto decide = [&](Order order) { return ordered(order == Order::Less, order == Order::Greater, entry.second); };
    auto emptyAnswer = [&](bool leftEmpty) {
        return leftEmpty ? first == Qt::DescendingOrder : first == Qt::AscendingOrder;
    };

    // The right cell's line count alone chooses between comparing the cells and comparing their
    // lines.
    const int lines = b->itemData(b->getColumn(), ZAVDataItem::LineCountRole).toInt();
    if (lines == 0) {
        const int leftFieldTypes = int(a->getFieldTypes());
        // A field with both date and time skips the rule for empty cells. Its missing dates are
        // ordered by compareItemValues and so come first when ascending.
        const bool neverEmpty = (leftFieldTypes & ZAVDataFormater::DateField) && (leftFieldTypes & ZAVDataFormater::TimeField);
        if (emptyAsLast && !neverEmpty) {
            const bool le = isEmptyValue(a);
            const bool re = isEmptyValue(b);
            if (le != re)
                return emptyAnswer(le);
            // Two empty cells say nothing about the order, so their values are not compared and
            // the next sort column decides.
            if (le && re)
                goto nextKey;
        }
        {
            const Order order = compareItemValues(a, b);
            if (order != Order::Equal)
                return decide(order);
        }
    } else {
        // A cell with lines is empty only when every compared line is. If just one of its lines is
        // blank, the cell is not moved to the end, and that line is compared by value below.
        if (emptyAsLast) {
            bool leftEmpty = true;
            bool rightEmpty = true;
            for (int i = 0; i < lines; ++i) {
                auto *la = dynamic_cast<ZAVDataItem *>(a->child(i));
                auto *lb = dynamic_cast<ZAVDataItem *>(b->child(i));
                if (!la || !lb)
                    continue;
                leftEmpty = leftEmpty && isEmptyValue(la);
                rightEmpty = rightEmpty && isEmptyValue(lb);
            }
            if (leftEmpty != rightEmpty)
                return emptyAnswer(leftEmpty);
            if (leftEmpty && rightEmpty)
                goto nextKey;
        }
        // Lines are compared from the top and the first difference decides: "A", "2" against "A",
        // "5" is settled by the second line. All lines follow the direction of the one entry.
        for (int i = 0; i < lines; ++i) {
            auto *la = dynamic_cast<ZAVDataItem *>(a->child(i));
            auto *lb = dynamic_cast<ZAVDataItem *>(b->child(i));
            if (!la || !lb) {
                if (i == lines - 1)
                    return false;
                continue;
            }
            const Order order = compareItemValues(la, lb);
            if (order != Order::Equal)
                return decide(order);
        }
    }
nextKey:
    // The cells of this level are passed on, not the original ones, because the next level tests
    // its right argument before looking up its own column.
    if (level + 1 < sortColumns.size())
        return compareRows(leftCell, rightCell, level + 1);
    return compareDisplayRows(leftCell, rightCell);
}

void ZAVProxyModelPrivate::makeKeys()
{
    keys.clear();
    // Made once per sort, whether or not they can serve it.
    keysWanted = false;
    // The keys hold no group keys, so a sort with active groups is left to compareRows.
    if (!model || sortGroupActive || sortColumns.isEmpty())
        return;
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    // All columns are checked before anything is stored. A list set from outside may name a column
    // the model does not have, and -1 is no column either; in both cases the keys stay unused.
    for (const ZAVProxyModel::SortColumn &entry : qAsConst(sortColumns)) {
        if (entry.first < 0 || entry.first >= columns)
            return;
    }
    keys.resize(size_t(sortColumns.size()));
    for (int level = 0; level < sortColumns.size(); ++level) {
        std::vector<SortKey> &column = keys[size_t(level)];
        column.resize(size_t(rows));
        const int c = sortColumns.at(level).first;
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = model->index(r, c);
            SortKey &key = column[size_t(r)];
            // A null item is stored as it is, and the comparison answers false for it, as
            // compareRows does.
            key.item = item(index);
            key.displayRow = displayRow(index);
            ZAVDataItem *cell = key.item;
            if (!cell)
                continue;
            key.itemTypes = cell->itemData(cell->getColumn(), ZAVDataItem::ItemTypesRole).toInt();
            // Ordered by source row, the comparison asks nothing more of a cell.
            if (sortByRowIndex)
                continue;
            key.lineCount = cell->itemData(cell->getColumn(), ZAVDataItem::LineCountRole).toInt();
            // Lines are not copied into the keys; the line count alone tells compareRowsByKeys to
            // hand the pair over.
            if (key.lineCount != 0)
                continue;
            key.fieldTypes = int(cell->getFieldTypes());
            key.empty = isEmptyValue(cell);
            // Must pick the same role as compareItemValues, or a sort with keys would order input
            // fields differently from one without.
            const int role = (key.fieldTypes & ZAVDataFormater::InputField) ? int(Qt::EditRole)
                                                                            : int(ZAVDataItem::DataValueRole);
            const QVariant value = cell->itemData(cell->getColumn(), role);
            if (key.fieldTypes & ZAVDataFormater::DateField) {
                const QDate date = value.toDate();
                key.dateValid = date.isValid();
                key.number = key.dateValid ? date.toJulianDay() : 0;
            } else if (key.fieldTypes & ZAVDataFormater::NumericField) {
                key.value = value.toDouble();
            } else {
                key.text = value.toString();
            }
        }
    }
    keysValid = true;
}

// The same order as compareItemValues for two cells of the same field types.
Order ZAVProxyModelPrivate::compareKeys(const SortKey &a, const SortKey &b)
{
    if (a.fieldTypes & ZAVDataFormater::DateField) {
        if (!a.dateValid || !b.dateValid) {
            if (a.dateValid == b.dateValid)
                return Order::Equal;
            return a.dateValid ? Order::Greater : Order::Less;
        }
        return a.number < b.number ? Order::Less : (a.number > b.number ? Order::Greater : Order::Equal);
    }
    if (a.fieldTypes & ZAVDataFormater::NumericField) {
        if (a.value > b.value)
            return Order::Greater;
        if (a.value == b.value)
            return Order::Equal;
        return Order::Less;
    }
    const int c = QString::compare(a.text, b.text, Qt::CaseSensitive);
    return c < 0 ? Order::Less : (c > 0 ? Order::Greater : Order::Equal);
}

// compareRows on the keys, step by step; where a cell needs more than the keys hold (lines,
// cells of differing field types), the full comparison takes over at that level.
int ZAVProxyModelPrivate::compareRowsByKeys(int leftRow, int rightRow, int level) const
{
    const size_t l = size_t(leftRow);
    const size_t r = size_t(rightRow);
    // The right cell of the level before (at the first level the base class's sort column,
    // which is the first sort column) must be an item and no sub-item.
    const SortKey &previous = keys[size_t(qMax(0, level - 1))][r];
    if (!previous.item || (previous.itemTypes & SubItemTypes))
        return 0;
    const SortKey &a = keys[size_t(level)][l];
    const SortKey &b = keys[size_t(level)][r];
    if (!a.item || !b.item)
        return 0;
    auto displayRows = [&]() {
        int dl = a.displayRow;
        int dr = b.displayRow;
        if (dl < 0 || dr < 0) {
            dl = leftRow;
            dr = rightRow;
        }
        if (dl == dr)
            return 0;
        return ordered(dl < dr, dl > dr, sortColumns.first().second) ? 1 : 0;
    };
    if (a.itemTypes == 0 || b.itemTypes == 0)
        return displayRows();
    if (sortByRowIndex)
        return leftRow < rightRow ? 1 : 0;
    if (b.itemTypes & SubItemTypes)
        return 0;
    // 0 and 1 are answers, so a level is handed back as -1 - level: level 0 gives -1, level 2
    // gives -3. lessThan turns it back the same way, -1 - (-3) = 2.
    if (b.lineCount != 0 || a.lineCount != 0 || a.fieldTypes != b.fieldTypes)
        return -1 - level;

    const ZAVProxyModel::SortColumn entry = sortColumns.at(level);
    const Qt::SortOrder first = sortColumns.first().second;
    const bool neverEmpty = (a.fieldTypes & ZAVDataFormater::DateField) && (a.fieldTypes & ZAVDataFormater::TimeField);
    bool bothEmpty = false;
    if (emptyAsLast && !neverEmpty) {
        if (a.empty != b.empty) {
            const bool answer = a.empty ? first == Qt::DescendingOrder : first == Qt::AscendingOrder;
            return answer ? 1 : 0;
        }
        // Left false when the rule for empty cells does not apply; two empty cells are then
        // compared by value like any others.
        bothEmpty = a.empty && b.empty;
    }
    if (!bothEmpty) {
        const Order order = compareKeys(a, b);
        if (order != Order::Equal)
            return ordered(order == Order::Less, order == Order::Greater, entry.second) ? 1 : 0;
    }
    // An answer below 0 from a deeper level passes through unchanged. The levels before it were
    // equal, so the full comparison can start at that level without repeating them.
    if (level + 1 < sortColumns.size())
        return compareRowsByKeys(leftRow, rightRow, level + 1);
    return displayRows();
}

// ---------------------------------------------------------------------------------------------

ZAVProxyModel::ZAVProxyModel(const QString &nodeName, QObject *parent)
    : QSortFilterProxyModel(parent), d(new ZAVProxyModelPrivate(this))
{
    d->nodeName = nodeName;
    // Rows are not sorted anew when the source changes. It also lets the base class sort again for
    // the same column and direction, which is needed when only a later entry of the list has
    // changed.
    setDynamicSortFilter(false);
}

ZAVProxyModel::~ZAVProxyModel() = default;

void ZAVProxyModel::setSourceModel(QAbstractItemModel *sourceModel)
{
    if (d->model)
        disconnect(d->model, &ZAVDataModel::footerDataChanged, this, &ZAVProxyModel::_q_sourceFooterDataChanged);
    // Set before the base class takes the model over: that resets the proxy, and attached views
    // may ask for items at once.
    d->model = qobject_cast<ZAVDataModel *>(sourceModel);
    QSortFilterProxyModel::setSourceModel(sourceModel);
    if (d->model)
        connect(d->model, &ZAVDataModel::footerDataChanged, this, &ZAVProxyModel::_q_sourceFooterDataChanged);
}

QString ZAVProxyModel::getNodeName() const
{
    return d->nodeName;
}

void ZAVProxyModel::setNodeName(const QString &nodeName)
{
    d->nodeName = nodeName;
}

bool ZAVProxyModel::isEmptyAsLast() const
{
    return d->emptyAsLast;
}

// Stores the value without sorting; the rows keep their places until the next sort. The same holds
// for the other setters of sort options here.
void ZAVProxyModel::setEmptyAsLast(bool emptyAsLast)
{
    d->emptyAsLast = emptyAsLast;
}

Qt::SortOrder ZAVProxyModel::getSortGroupOrder() const
{
    return d->sortGroupOrder;
}

void ZAVProxyModel::setSortGroupOrder(Qt::SortOrder order)
{
    d->sortGroupOrder = order;
}

bool ZAVProxyModel::isSortGroupActive() const
{
    return d->sortGroupActive;
}

void ZAVProxyModel::setSortGroupActive(bool active)
{
    d->sortGroupActive = active;
}

void ZAVProxyModel::setSortByRowIndex(bool byRowIndex)
{
    d->sortByRowIndex = byRowIndex;
}

void ZAVProxyModel::setSortFunctionEnabled(bool enabled)
{
    d->sortFunctionEnabled = enabled;
}

// Unlike the sort options this acts at once, but without the rowsFiltered signal that the filter
// setters send.
void ZAVProxyModel::setHideFirstRow(bool hide)
{
    if (hide == d->hideFirstRow)
        return;
    d->hideFirstRow = hide;
    invalidateFilter();
}

const QMap<int, QString> &ZAVProxyModel::getFilterColumnMap() const
{
    return d->filterMap;
}

const QMap<int, QString> &ZAVProxyModel::getSearchColumnMap() const
{
    return d->searchMap;
}

const QList<int> &ZAVProxyModel::getHiddenColumns() const
{
    return d->hiddenColumns;
}

const ZAVProxyModel::SortColumnList &ZAVProxyModel::getSortColumns() const
{
    return d->sortColumns;
}

bool ZAVProxyModel::hasFilter() const
{
    return !d->filterMap.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Sort list

void ZAVProxyModel::sort(int column, Qt::SortOrder order)
{
    sort(column, order, false);
}

void ZAVProxyModel::sort(int column, Qt::SortOrder order, bool add)
{
    if (column < 0) {
        setSortRole(ZAVDataItem::DisplayRowRole);
        d->sortColumns = {{-1, order}};
        // Column 0 stands in because the base class, given -1, would go back to the source order
        // without asking lessThan. The keys are left out, as makeKeys refuses column -1.
        QSortFilterProxyModel::sort(0, order);
        return;
    }
    setSortRole(Qt::DisplayRole);
    // The keyboard is read at the moment of the call, so a sort started from code while Shift is
    // held also adds to the list. Shift together with another modifier does not count.
    if (QApplication::keyboardModifiers() == Qt::ShiftModifier || add) {
        bool done = false;
        for (int i = 0; i < d->sortColumns.size(); ++i) {
            SortColumn &entry = d->sortColumns[i];
            // The entry for "no column" cannot stand beside real ones, so the new column replaces
            // the list.
            if (entry.first == -1) {
                d->sortColumns = {{column, order}};
                done = true;
                break;
            }
            if (entry.first == column) {
                // For a column already listed the passed order is ignored and its direction
                // flipped; its priority stays. With column 2 ascending in the list, adding column
                // 2 gives 2 descending, while adding column 5 appends it behind.
                entry.second = entry.second == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
                done = true;
                break;
            }
        }
        if (!done)
            d->sortColumns.append({column, order});
    } else {
        d->sortColumns = {{column, order}};
    }
    // After an addition the first entry can differ from the arguments, and the base class must
    // sort by the first entry, since the comparison assumes its column and direction.
    const SortColumn first = d->sortColumns.first();
    d->sortWithKeys(first.first, first.second);
}

// The base class sorts in the direction of the first sort column; the comparison follows the
// whole list. A changed list is sorted anew in the direction of its (new) first column.
void ZAVProxyModelPrivate::sortByFirstColumn(const ZAVProxyModel::SortColumn &first)
{
    q->setSortRole(first.first < 0 ? int(ZAVDataItem::DisplayRowRole) : int(Qt::DisplayRole));
    if (first.first < 0)
        q->QSortFilterProxyModel::sort(0, first.second);
    else
        sortWithKeys(first.first, first.second);
}

void ZAVProxyModel::changeSortPriority(int column, bool up)
{
    if (d->sortColumns.size() < 2)
        return;
    int position = -1;
    for (int i = 0; i < d->sortColumns.size(); ++i) {
        if (d->sortColumns.at(i).first == column) {
            position = i;
            break;
        }
    }
    const int target = up ? position - 1 : position + 1;
    // The position needs its own test: for a column not in the list it is -1, and moving down
    // would give target 0, which looks valid.
    if (position < 0 || target < 0 || target >= d->sortColumns.size())
        return;
    d->sortColumns.move(position, target);
    d->sortByFirstColumn(d->sortColumns.first());
}

void ZAVProxyModel::removeSortColumn(int column)
{
    for (int i = 0; i < d->sortColumns.size(); ++i) {
        if (d->sortColumns.at(i).first == column) {
            d->sortColumns.removeAt(i);
            if (d->sortColumns.isEmpty())
                d->sortColumns = {{-1, Qt::AscendingOrder}};
            d->sortByFirstColumn(d->sortColumns.first());
            return;
        }
    }
}

// Only stores the list; sortBySortColumns must follow for the rows to move.
void ZAVProxyModel::setSortColumns(const SortColumnList &columns)
{
    d->sortColumns = columns.isEmpty() ? SortColumnList{{-1, Qt::AscendingOrder}} : columns;
}

void ZAVProxyModel::sortBySortColumns()
{
    d->sortByFirstColumn(d->sortColumns.first());
}

bool ZAVProxyModel::toggleSortOrder(int column)
{
    for (const SortColumn &entry : qAsConst(d->sortColumns)) {
        if (entry.first == column && column >= 0) {
            // Adding keeps the other entries and lets sort flip this one in place. The return
            // right after it matters, because sort may change the list this loop walks.
            sort(column, entry.second == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder, true);
            return true;
        }
    }
    return false;
}

// A negative column asks whether the table is sorted by any column at all.
bool ZAVProxyModel::isSortColumn(int column) const
{
    if (column < 0)
        return d->sortColumns.size() > 1 || (d->sortColumns.size() == 1 && d->sortColumns.first().first >= 0);
    for (const SortColumn &entry : qAsConst(d->sortColumns)) {
        if (entry.first == column)
            return true;
    }
    return false;
}

// Priorities count from 1, so the first sort column gives 1; a column that is not in the list
// gives -1.
int ZAVProxyModel::getSortPriority(int column) const
{
    for (int i = 0; i < d->sortColumns.size(); ++i) {
        if (d->sortColumns.at(i).first == column)
            return i + 1;
    }
    return -1;
}

// -1 asks for the leading direction. A column that is not in the list gives ascending too, so
// isSortColumn is needed to tell the two apart.
Qt::SortOrder ZAVProxyModel::getSortOrder(int column) const
{
    if (d->sortColumns.isEmpty())
        return Qt::AscendingOrder;
    if (column == -1)
        return d->sortColumns.first().second;
    for (const SortColumn &entry : qAsConst(d->sortColumns)) {
        if (entry.first == column)
            return entry.second;
    }
    return Qt::AscendingOrder;
}

// ---------------------------------------------------------------------------------------------
// Filter

void ZAVProxyModel::setFilterColumnMap(const QMap<int, QString> &map)
{
    if (map == d->filterMap)
        return;
    d->filterMap = map;
    invalidateFilter();
    // Sent after the filter has run, so that the count is the new one.
    emit rowsFiltered(rowCount());
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

// Search words do not affect which rows are shown, so nothing is filtered or announced.
void ZAVProxyModel::setSearchColumnMap(const QMap<int, QString> &map)
{
    if (map != d->searchMap)
        d->searchMap = map;
}

// A negative column empties the list. The rows are filtered again because an entry for a hidden
// column no longer counts, and a text for any column has one cell fewer to be found in.
void ZAVProxyModel::addHiddenColumn(int column)
{
    if (column < 0)
        d->hiddenColumns.clear();
    else if (!d->hiddenColumns.contains(column))
        d->hiddenColumns.append(column);
    invalidateFilter();
    emit rowsFiltered(rowCount());
}

// Every entry of the map must hold. With 2: "ab" and -1: "x" a row needs "ab" in column 2 and "x"
// in some column that is not hidden; case does not matter. Rows below another item are always
// accepted, so they show whenever their parent does.
bool ZAVProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid())
        return true;
    if (d->hideFirstRow && sourceRow == 0)
        return false;
    if (d->filterMap.isEmpty())
        return true;
    QAbstractItemModel *source = sourceModel();
    for (auto it = d->filterMap.constBegin(); it != d->filterMap.constEnd(); ++it) {
        // A filter on a hidden column is passed over rather than failed; otherwise it would remove
        // rows for a reason the user cannot see.
        if (d->isHidden(it.key()))
            continue;
        bool holds = false;
        if (it.key() >= 0) {
            holds = source->data(source->index(sourceRow, it.key()), ZAVDataItem::JoinedTextRole)
                        .toString()
                        .contains(it.value(), Qt::CaseInsensitive);
        } else {
            const int columns = source->columnCount();
            for (int c = 0; c < columns && !holds; ++c) {
                if (d->isHidden(c))
                    continue;
                holds = source->data(source->index(sourceRow, c), ZAVDataItem::JoinedTextRole)
                            .toString()
                            .contains(it.value(), Qt::CaseInsensitive);
            }
        }
        if (!holds)
            return false;
    }
    return true;
}

bool ZAVProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // False for both orders of a pair means equal, so the rows stay in the order they have.
    if (!d->sortFunctionEnabled || !d->model)
        return false;
    if (d->keysWanted)
        d->makeKeys();
    // The keys cover top-level rows and the cells of the first sort column. Child rows, sorted in
    // the same run, take the full comparison.
    if (d->keysValid && !left.parent().isValid() && !right.parent().isValid()
        && left.column() == d->sortColumns.first().first && right.column() == left.column()
        && size_t(qMax(left.row(), right.row())) < d->keys.front().size() && left.row() >= 0 && right.row() >= 0) {
        const int answer = d->compareRowsByKeys(left.row(), right.row(), 0);
        if (answer >= 0)
            return answer == 1;
        const int level = -1 - answer;
        if (level == 0)
            return d->compareRows(left, right, 0);
        // compareRows expects the cells of the level before, so they are rebuilt from that level's
        // column; at level 2 that is the column of entry 1.
        const int column = d->sortColumns.at(level - 1).first;
        return d->compareRows(d->model->index(left.row(), column), d->model->index(right.row(), column), level);
    }
    return d->compareRows(left, right, 0);
}

// ---------------------------------------------------------------------------------------------
// Items and header data

QVariant ZAVProxyModel::footerData(int section, Qt::Orientation orientation, int role) const
{
    return d->model ? d->model->footerData(section, orientation, role) : QVariant();
}

bool ZAVProxyModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // The section goes to the source unmapped: for the vertical header it is a source row, not a
    // row of the sorted view.
    return sourceModel() ? sourceModel()->setHeaderData(section, orientation, value, role) : false;
}

ZAVDataItem *ZAVProxyModel::getHeaderItem(int section, Qt::Orientation orientation) const
{
    return d->model ? d->model->getHeaderItem(section, orientation) : nullptr;
}

ZAVDataItem *ZAVProxyModel::getFooterItem(int section, Qt::Orientation orientation) const
{
    return d->model ? d->model->getFooterItem(section, orientation) : nullptr;
}

// Takes an index of the proxy, unlike the private item(), and maps it to the source first.
ZAVDataItem *ZAVProxyModel::getItem(const QModelIndex &index) const
{
    return d->model ? d->model->itemFromIndex(mapToSource(index)) : nullptr;
}

void ZAVProxyModel::_q_sourceFooterDataChanged(Qt::Orientation orientation, int first, int last)
{
    emit footerDataChanged(orientation, first, last);
}

// ---------------------------------------------------------------------------------------------
// Search

QModelIndex ZAVProxyModel::nextIndex(const QModelIndex &from, int column, bool forward) const
{
    const QModelIndex parent = from.parent();
    const int rows = rowCount(parent);
    const int columns = columnCount(parent);
    if (rows <= 0 || columns <= 0)
        return QModelIndex();
    const int step = forward ? 1 : -1;
    int row = from.row();
    int col;
    // Without a column the walk goes cell by cell and wraps at the row ends. In 3 rows of 4
    // columns, forward from row 2, column 3 the column becomes 4, so it wraps to 0, and row 3
    // wraps to 0 below: the next cell is the first one.
    if (column < 0) {
        col = from.column() + step;
        if (col >= columns) {
            col = 0;
            row += step;
        } else if (col < 0) {
            col = columns - 1;
            row += step;
        }
    } else {
        col = column;
        const bool sameRow = (column < from.column() && forward) || (column > from.column() && !forward);
        if (!sameRow)
            row += step;
    }
    if (row >= rows)
        row = 0;
    else if (row < 0)
        row = rows - 1;
    return index(row, col, parent);
}

QModelIndex ZAVProxyModel::nextVisibleIndex(const QModelIndex &from, int column, bool forward) const
{
    // A walk along one hidden column would never reach a visible cell nor its start.
    if (column >= 0 && d->isHidden(column))
        return QModelIndex();
    const QModelIndex parent = from.parent();
    // Every cell once, and the start again: the walk cannot go on longer than that.
    const qint64 limit = qint64(rowCount(parent)) * columnCount(parent) + 1;
    QModelIndex current = from;
    for (qint64 i = 0; i < limit; ++i) {
        current = nextIndex(current, column, forward);
        if (!current.isValid())
            return QModelIndex();
        if (!d->isHidden(current.column()))
            return current;
        // Only a hidden start is recognised here, since a visible one has already been returned:
        // the round is complete and no visible cell was met.
        if (current == from)
            return QModelIndex();
    }
    return QModelIndex();
}

QModelIndex ZAVProxyModel::searchinColumn(const QString &text, int column, bool forward, const QModelIndex &start,
                                          const QModelIndex &second)
{
    Q_UNUSED(second)
    if (text.isEmpty())
        return QModelIndex();
    QModelIndex position = start;
    // A search needs a visible cell to start from, or the loop below could never meet its origin
    // again.
    if (!position.isValid() || d->isHidden(position.column()))
        position = nextVisibleIndex(index(0, 0), column, forward);
    if (!position.isValid())
        return QModelIndex();
    if (column >= columnCount(position.parent()))
        return QModelIndex();
    QModelIndex origin = position;
    // The start lies in another column, so the walk first steps into the wanted one. The cell
    // reached is tested at once and then becomes the origin of the round.
    if (column >= 0 && column != position.column()) {
        const QModelIndex candidate = nextVisibleIndex(position, column, forward);
        if (!candidate.isValid())
            return QModelIndex();
        if (d->matches(candidate, text))
            return candidate;
        origin = candidate;
    }
    QModelIndex candidate = origin;
    for (;;) {
        candidate = nextVisibleIndex(candidate, column, forward);
        if (!candidate.isValid())
            return QModelIndex();
        if (d->matches(candidate, text))
            return candidate;
        // The origin is tested before this check, as the last cell of the round. A single match in
        // the start cell is therefore found again instead of being reported as missing.
        if (candidate == origin)
            return QModelIndex();
    }
}
