/*
 * Stores one tree node: a value per column in mColumns, and named properties that all columns
 * share. data() and setData() translate item roles into one or the other. The tree is recorded
 * twice, in mChildren and mParent for the row order and in the QObject parents for ownership, and
 * insertChild() keeps the two in step. Nothing here notifies views, so changes to a displayed tree
 * have to go through the model.
 */
#include "vigilortreeitem.h"

#include "zavitemroles.h"

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <atomic>

namespace {

// Being atomic, the counter gives distinct ids even to items created in different threads.
std::atomic<int> &idCounter()
{
    static std::atomic<int> counter{0};
    return counter;
}

// These keys are also what itemProperty() takes, so renaming one breaks callers that pass the
// text.
const QString kItemSize = QStringLiteral("itemSize");
const QString kItemType = QStringLiteral("itemType");
const QString kParameters = QStringLiteral("filterConfiguration");
const QString kIconIsActive = QStringLiteral("iconIsActiveRole");
const QString kActiveIcon = QStringLiteral("activeIconRole");
const QString kIcon = QStringLiteral("iconRole");
const QString kFilterDialog = QStringLiteral("filterDialogEnabledRole");

} // namespace

VigilorTreeItem::VigilorTreeItem(VigilorTreeItem *parent, Qt::ItemFlags flags)
{
    setUp(parent, flags);
}

VigilorTreeItem::VigilorTreeItem(const QString &name, VigilorTreeItem *parent, Qt::ItemFlags flags)
{
    mColumns.append(name);
    setUp(parent, flags);
}

VigilorTreeItem::VigilorTreeItem(const QVector<QVariant> &columns, VigilorTreeItem *parent, Qt::ItemFlags flags)
    : mColumns(columns)
{
    setUp(parent, flags);
}

VigilorTreeItem::~VigilorTreeItem() = default;

// Sets both parent links but doesn't enter the item in the parent's mChildren. Until insertChild()
// or insertChildren() does that, the parent doesn't list it and row() is -1.
void VigilorTreeItem::setUp(VigilorTreeItem *parent, Qt::ItemFlags flags)
{
    // fetch_add() returns the value before the increment, so the first item gets id 0; 0 is a
    // valid id.
    mId = idCounter().fetch_add(1);
    mFlags = flags;
    mParent = parent;
    QObject::setParent(parent);
    mProperties.insert(kItemSize, QSize(26, 26));
}

Qt::ItemFlags VigilorTreeItem::flags(int column) const
{
    // The first column is never editable, even when the item carries the editable flag.
    if (column == 0)
        return mFlags & ~Qt::ItemIsEditable;
    return mFlags;
}

bool VigilorTreeItem::insertedHook()
{
    return false;
}

// removeChildren() calls this after taking the item out of the list and before deleting it, and
// ignores the result.
bool VigilorTreeItem::removedHook()
{
    return false;
}

bool VigilorTreeItem::insertChildren(int position, int count, int columns)
{
    if (position < 0 || position > mChildren.size() || count < 0)
        return false;
    for (int i = 0; i < count; ++i) {
        // The constructor already sets the parent, so only the list entry is missing. The new
        // items have the given number of columns, all holding invalid values.
        auto *item = new VigilorTreeItem(QVector<QVariant>(columns), this, Qt::ItemIsEnabled);
        mChildren.insert(position + i, item);
    }
    return true;
}

bool VigilorTreeItem::removeChildren(int position, int count)
{
    if (position < 0 || count < 0 || position + count > mChildren.size())
        return false;
    for (int i = 0; i < count; ++i) {
        // The index stays the same because the rest moves up: removing two at 1 from A, B, C, D
        // takes B, then C. The item leaves the list before it is deleted, so no dangling pointer
        // remains there.
        VigilorTreeItem *item = mChildren.takeAt(position);
        item->removedHook();
        delete item;
    }
    return true;
}

bool VigilorTreeItem::insertChild(int position, VigilorTreeItem *item)
{
    if (!item || item == this || position < 0 || position > mChildren.size())
        return false;
    // Leaving the old list first makes this a move as well as an insertion. In A, B, C, moving A
    // to position 2 leaves B, C and then gives B, C, A; position 3 passes the check above and is
    // cut to 2.
    if (item->mParent)
        item->mParent->mChildren.removeAll(item);
    // The position counts in the list without the item when it moves inside this parent.
    if (position > mChildren.size())
        position = mChildren.size();
    mChildren.insert(position, item);
    item->mParent = this;
    item->QObject::setParent(this);
    return true;
}

QVariant VigilorTreeItem::data(int column, int role) const
{
    // This applies to every role, so an item without columns doesn't even report its id.
    if (column < 0 || column >= mColumns.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return mColumns.at(column);
    case Qt::DecorationRole:
        if (column != 0)
            return QVariant();
        // The open state selects the icon, so changing InstanceOpenRole also changes what
        // DecorationRole returns.
        if (mProperties.value(kIconIsActive).toBool())
            return mProperties.value(kActiveIcon);
        return mProperties.value(kIcon);
    case Qt::SizeHintRole:
        return mProperties.value(kItemSize, QSize(-1, -1));
    case VigilorTreeRoles::ItemIdRole:
        return mId;
    case VigilorTreeRoles::ItemTypeRole:
        return mProperties.value(kItemType);
    case VigilorTreeRoles::ParametersRole:
        return mProperties.value(kParameters);
    case VigilorTreeRoles::InstanceOpenRole:
        return mProperties.value(kIconIsActive);
    case VigilorTreeRoles::ActiveIconRole:
        return mProperties.value(kActiveIcon);
    case VigilorTreeRoles::StandardIconRole:
        return mProperties.value(kIcon);
    case VigilorTreeRoles::FilterDialogEnabledRole:
        return mProperties.value(kFilterDialog);
    default:
        return QVariant();
    }
}

bool VigilorTreeItem::setData(const QVariant &value, int role)
{
    return setData(0, value, role);
}

bool VigilorTreeItem::setData(int column, const QVariant &value, int role)
{
    if (column < 0 || column >= mColumns.size())
        return false;
    // Only the display and edit roles depend on the column. The id has no case here and so can't
    // be changed.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        mColumns[column] = value;
        return true;
    case Qt::SizeHintRole:
        mProperties.insert(kItemSize, value);
        return true;
    case VigilorTreeRoles::ItemTypeRole:
        mProperties.insert(kItemType, value);
        return true;
    case VigilorTreeRoles::ParametersRole:
        mProperties.insert(kParameters, value);
        return true;
    case VigilorTreeRoles::InstanceOpenRole:
        mProperties.insert(kIconIsActive, value);
        return true;
    case VigilorTreeRoles::ActiveIconRole:
        mProperties.insert(kActiveIcon, value);
        return true;
    case VigilorTreeRoles::StandardIconRole:
        // Refusing an invalid value keeps the icon set earlier.
        if (!value.isValid())
            return false;
        mProperties.insert(kIcon, value);
        return true;
    case VigilorTreeRoles::FilterDialogEnabledRole:
        mProperties.insert(kFilterDialog, value);
        return true;
    default:
        return false;
    }
}

VigilorTreeItem *VigilorTreeItem::child(int row) const
{
    // Out-of-range rows give null, which lets the model pass on unchecked rows.
    return row >= 0 && row < mChildren.size() ? mChildren.at(row) : nullptr;
}

int VigilorTreeItem::childCount() const
{
    return mChildren.size();
}

int VigilorTreeItem::columnCount() const
{
    return mColumns.size();
}

int VigilorTreeItem::row() const
{
    // A linear search among the siblings; the result is -1 for a root.
    return mParent ? mParent->mChildren.indexOf(const_cast<VigilorTreeItem *>(this)) : -1;
}

VigilorTreeItem *VigilorTreeItem::parentItem() const
{
    return mParent;
}

int VigilorTreeItem::id() const
{
    return mId;
}

bool VigilorTreeItem::insertColumns(int position, int count)
{
    if (position < 0 || position > mColumns.size() || count < 0)
        return false;
    // Inserting repeatedly at one position is fine because the new values are all alike. The
    // children follow, and the result speaks for this item alone.
    for (int i = 0; i < count; ++i)
        mColumns.insert(position, QVariant());
    for (VigilorTreeItem *item : qAsConst(mChildren))
        item->insertColumns(position, count);
    return true;
}

bool VigilorTreeItem::removeColumns(int position, int count)
{
    if (position < 0 || count < 0 || position + count > mColumns.size())
        return false;
    mColumns.remove(position, count);
    for (VigilorTreeItem *item : qAsConst(mChildren))
        item->removeColumns(position, count);
    return true;
}

void VigilorTreeItem::addFlags(Qt::ItemFlags flags)
{
    mFlags |= flags;
}

void VigilorTreeItem::removeFlags(Qt::ItemFlags flags)
{
    mFlags &= ~flags;
}

QVariant VigilorTreeItem::itemProperty(const QString &name) const
{
    return mProperties.value(name);
}
