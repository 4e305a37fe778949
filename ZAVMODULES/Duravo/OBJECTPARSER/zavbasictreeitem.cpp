/*
 * Implements a tree node: its child list, its values sorted by column and role, and texts computed
 * from them. Reads and writes locate a value by binary search, so each edit has to keep the order.
 * Changing values takes a new value serial and drops the kept texts. A child's place is recorded
 * in the parent's list, its parentItem and its QObject parent, which insertChild and removeChild
 * update together. Column shifts walk the whole subtree.
 */
#include "zavbasictreeitem.h"

#include <QVector>

#include <algorithm>
#include <atomic>

namespace ZAVBasicTreeItemInternal {

// One stored value. A tree holds many thousand items with a handful of values each: a sorted
// flat vector costs far less than a hash per item and keeps column shifts trivial.
struct Entry
{
    int column;
    int role;
    QVariant value;
};

// Orders by column first, then role: (2, 5) comes before (2, 7), and both come before (3, 0).
inline bool entryBefore(const Entry &e, const QPair<int, int> &key)
{
    return e.column < key.first || (e.column == key.first && e.role < key.second);
}

// A text computed from an item's values (see keepText).
struct KeptText
{
    int column;
    int slot;
    quint64 stamp;
    QString text;
};

// Starts at 1. Relaxed ordering is enough because only the uniqueness of the number matters; no
// other data is published through it.
quint64 nextValueSerial()
{
    static std::atomic<quint64> serial{0};
    return serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Selectable, drop target, enabled; not editable.
constexpr int defaultFlags = Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;

} // namespace ZAVBasicTreeItemInternal

using namespace ZAVBasicTreeItemInternal;

class ZAVBasicTreeItemPrivate
{
public:
    QList<ZAVBasicTreeItem *> children;
    // Sorted as entryBefore defines, with at most one entry per column and role; find depends on
    // both.
    QVector<Entry> values;
    ZAVBasicTreeItem *parentItem = nullptr;
    // Where the item stood in its parent's list when last asked; a guess, checked before use.
    mutable int rowHint = 0;
    quint32 serial = 0;
    bool released = false;
    quint64 valueSerial = nextValueSerial();
    mutable QVector<KeptText> kept;

    // Kept texts do not record the value serial, so they must be cleared in the same step or
    // keptText would return a text of the old values.
    void valuesChanged()
    {
        valueSerial = nextValueSerial();
        kept.clear();
    }

    // Gives the first entry not before the key. That may be the end or an entry with another key,
    // so the caller must compare column and role before using it.
    QVector<Entry>::iterator find(int column, int role)
    {
        return std::lower_bound(values.begin(), values.end(), qMakePair(column, role), entryBefore);
    }
    QVector<Entry>::const_iterator find(int column, int role) const
    {
        return std::lower_bound(values.cbegin(), values.cend(), qMakePair(column, role), entryBefore);
    }
};

ZAVBasicTreeItem::ZAVBasicTreeItem(QObject *parent) : QObject(parent), d(new ZAVBasicTreeItemPrivate)
{
}

ZAVBasicTreeItem::~ZAVBasicTreeItem()
{
    // The children die with QObject's clean-up after this body; they must not reach back into
    // this item's list then.
    for (ZAVBasicTreeItem *child : qAsConst(d->children)) {
        // A child that setParentItem has since pointed at another item keeps that link.
        if (child->d->parentItem == this)
            child->d->parentItem = nullptr;
    }
    d->children.clear();
    // Deleted directly while still listed: leave no dangling pointer in the parent.
    if (d->parentItem) {
        const int at = d->parentItem->indexOfChild(this);
        if (at >= 0)
            d->parentItem->d->children.removeAt(at);
        d->parentItem = nullptr;
    }
}

Qt::ItemFlags ZAVBasicTreeItem::flags(int column) const
{
    const QVariant stored = data(column, FlagsRole);
    // A stored 0 is a valid value and means no flags at all; only a missing value falls back to
    // the default.
    return Qt::ItemFlags(stored.isValid() ? stored.toInt() : defaultFlags);
}

void ZAVBasicTreeItem::setFlags(int column, Qt::ItemFlags flags)
{
    setData(column, int(flags), FlagsRole);
}

bool ZAVBasicTreeItem::insertChild(int row, ZAVBasicTreeItem *child, ZAVBasicTreeModel::ActionOptions options)
{
    Q_UNUSED(options)
    if (!child || child == this)
        return false;
    // With three children, row 9 becomes 3 and appends, and row -1 becomes 0.
    row = qBound(0, row, d->children.size());
    d->children.insert(row, child);
    // Only this item's list is changed. A child still listed by another parent has to be removed
    // there first, or both lists would hold it.
    child->QObject::setParent(this);
    child->d->parentItem = this;
    child->d->rowHint = row;
    return true;
}

void ZAVBasicTreeItem::removeChild(ZAVBasicTreeItem *child, ZAVBasicTreeModel::ActionOptions options)
{
    Q_UNUSED(options)
    const int at = indexOfChild(child);
    if (at < 0)
        return;
    d->children.removeAt(at);
    // From here the child has no QObject parent, so the caller has to take over its ownership.
    child->QObject::setParent(nullptr);
    child->d->parentItem = nullptr;
}

QVariant ZAVBasicTreeItem::data(int column, int role) const
{
    if (role == Qt::DisplayRole)
        role = Qt::EditRole;
    const auto it = d->find(column, role);
    if (it == d->values.cend() || it->column != column || it->role != role)
        return QVariant();
    return it->value;
}

void ZAVBasicTreeItem::storedValues(int column, int firstRole, int lastRole, const QVariant **out) const
{
    // out must have room for lastRole - firstRole + 1 pointers. The display role is not mapped to
    // the edit role as in data(); its slot stays null, since setData never stores it.
    for (int role = firstRole; role <= lastRole; ++role)
        out[role - firstRole] = nullptr;
    // One search finds the start and the sort order does the rest. With roles 0 to 2 asked for and
    // 0 and 2 stored, out[0] and out[2] are set and out[1] stays null.
    for (auto it = d->find(column, firstRole); it != d->values.cend() && it->column == column && it->role <= lastRole;
         ++it)
        out[it->role - firstRole] = &it->value;
}

bool ZAVBasicTreeItem::setData(int column, const QVariant &value, int role)
{
    if (role == Qt::DisplayRole)
        return false;
    auto it = d->find(column, role);
    const bool present = it != d->values.end() && it->column == column && it->role == role;
    if (!value.isValid()) {
        // Removing a value that was not there succeeds too, but leaves the value serial and the
        // kept texts as they are.
        if (present) {
            d->values.erase(it);
            d->valuesChanged();
        }
        return true;
    }
    // Values are not compared, so writing an equal one also counts as a change. The iterator stays
    // valid because valuesChanged does not touch the values vector.
    d->valuesChanged();
    if (present)
        it->value = value;
    else
        d->values.insert(it, Entry{column, role, value});
    return true;
}

ZAVBasicTreeItem *ZAVBasicTreeItem::parentItem() const
{
    return d->parentItem;
}

void ZAVBasicTreeItem::setParentItem(ZAVBasicTreeItem *item)
{
    // No child list is changed here: until the new parent lists this item, row() gives -1.
    QObject::setParent(item);
    d->parentItem = item;
}

ZAVBasicTreeItem *ZAVBasicTreeItem::child(int row) const
{
    if (row < 0 || row >= d->children.size())
        return nullptr;
    return d->children.at(row);
}

int ZAVBasicTreeItem::childCount() const
{
    return d->children.size();
}

int ZAVBasicTreeItem::indexOfChild(const ZAVBasicTreeItem *child) const
{
    if (!child)
        return -1;
    const QList<ZAVBasicTreeItem *> &list = d->children;
    const int size = list.size();
    const int hint = child->d->rowHint;
    // Single insertions and removals shift a sibling by one: try the guess and its neighbours.
    for (int guess : {hint, hint - 1, hint + 1}) {
        // The bounds come first because the hint may stem from a longer list or another parent.
        // With hint 4 and an earlier sibling removed, the child is found at 3 by the second guess.
        if (guess >= 0 && guess < size && list.at(guess) == child) {
            child->d->rowHint = guess;
            return guess;
        }
    }
    // The full search settles what the guesses missed, and gives -1 for a child this item does not
    // list.
    const int at = list.indexOf(const_cast<ZAVBasicTreeItem *>(child));
    if (at >= 0)
        child->d->rowHint = at;
    return at;
}

int ZAVBasicTreeItem::row() const
{
    return d->parentItem ? d->parentItem->indexOfChild(this) : -1;
}

QList<ZAVBasicTreeItem *> ZAVBasicTreeItem::childItems() const
{
    return d->children;
}

bool ZAVBasicTreeItem::insertColumns(int position, int count)
{
    if (count <= 0)
        return true;
    // Iterative: a host can nest items deeply, the stack must not depend on it.
    QVector<ZAVBasicTreeItem *> pending{this};
    while (!pending.isEmpty()) {
        ZAVBasicTreeItem *item = pending.takeLast();
        // Each item of the subtree gets a new serial, even one with no value at or after position.
        item->d->valuesChanged();
        // The entries from position on shift alike, so the order stays sorted.
        for (Entry &e : item->d->values) {
            // With position 2 and count 3, a value in column 2 moves to 5 while one in column 1
            // stays.
            if (e.column >= position)
                e.column += count;
        }
        for (ZAVBasicTreeItem *child : qAsConst(item->d->children))
            pending.append(child);
    }
    return true;
}

bool ZAVBasicTreeItem::removeColumns(int position, int count)
{
    if (count <= 0)
        return true;
    QVector<ZAVBasicTreeItem *> pending{this};
    while (!pending.isEmpty()) {
        ZAVBasicTreeItem *item = pending.takeLast();
        item->d->valuesChanged();
        QVector<Entry> &values = item->d->values;
        // The removed columns must go before the shift, or later columns would land on keys still
        // in use. With position 1 and count 2, columns 1 and 2 go and column 3 becomes 1.
        // remove_if keeps the remaining order, so the vector stays sorted.
        values.erase(std::remove_if(values.begin(), values.end(),
                                    [&](const Entry &e) {
                                        return e.column >= position && e.column < position + count;
                                    }),
                     values.end());
        for (Entry &e : values) {
            if (e.column >= position + count)
                e.column -= count;
        }
        for (ZAVBasicTreeItem *child : qAsConst(item->d->children))
            pending.append(child);
    }
    return true;
}

QList<QPair<int, int>> ZAVBasicTreeItem::storedKeys() const
{
    QList<QPair<int, int>> keys;
    keys.reserve(d->values.size());
    for (const Entry &e : qAsConst(d->values))
        keys.append(qMakePair(e.column, e.role));
    return keys;
}

quint64 ZAVBasicTreeItem::valueSerial() const
{
    return d->valueSerial;
}

bool ZAVBasicTreeItem::keptText(int column, int slot, quint64 stamp, QString &text) const
{
    // keepText holds one entry per column and slot, so the first match decides. When false is
    // returned, text is left as the caller passed it.
    for (const KeptText &k : qAsConst(d->kept)) {
        if (k.column == column && k.slot == slot) {
            if (k.stamp != stamp)
                return false;
            text = k.text;
            return true;
        }
    }
    return false;
}

void ZAVBasicTreeItem::keepText(int column, int slot, quint64 stamp, const QString &text) const
{
    // A new stamp overwrites the entry, so only the latest text of a column and slot is kept and
    // the list does not grow with each stamp.
    for (KeptText &k : d->kept) {
        if (k.column == column && k.slot == slot) {
            k.stamp = stamp;
            k.text = text;
            return;
        }
    }
    d->kept.append(KeptText{column, slot, stamp, text});
}

quint32 ZAVBasicTreeItem::structureSerial() const
{
    return d->serial;
}

void ZAVBasicTreeItem::bumpStructureSerial()
{
    ++d->serial;
}

bool ZAVBasicTreeItem::isReleased() const
{
    return d->released;
}

void ZAVBasicTreeItem::markReleased()
{
    // Nothing here sets it back, so a released item stays released until it is destroyed.
    d->released = true;
}
