#include "zavtreeitem.h"

#include "zavitemroles.h"
#include "zavtreemodel.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QMimeData>
#include <QPair>
#include <QString>
#include <QVarLengthArray>
#include <QVector>

#include <utility>

namespace {

// The property that a role reads and writes, "%1" being the column.
QString makePropertyKey(int role, int column)
{
    const QString c = QString::number(column);
    switch (role) {
    case Qt::DecorationRole:
        return QStringLiteral("itemIcon_") + c;
    case Qt::ToolTipRole:
        return QStringLiteral("tooltip");
    case Qt::FontRole:
        return QStringLiteral("itemFont_") + c;
    case Qt::TextAlignmentRole:
        return QStringLiteral("itemAlignment_") + c;
    case Qt::BackgroundRole:
        return QStringLiteral("itemColor");
    case Qt::ForegroundRole:
        return QStringLiteral("itemTextColor_") + c;
    case Qt::SizeHintRole:
        return QStringLiteral("itemSize_") + c;
    case ZAVTreeRoles::SearchMarkRole:
        return QStringLiteral("SearchDecoration");
    case ZAVTreeRoles::DescriptionRole:
        return QStringLiteral("itemDescription");
    case ZAVTreeRoles::AliasRole:
        return QStringLiteral("itemAlias");
    default:
        return QString();
    }
}

// Views ask for fonts, icons and colours of every cell on every repaint: the keys of the columns
// that trees have (the record tree has 13) are made once, and items store these very texts (shared,
// not copied) for them, so that a lookup by role compares the address of a text instead of its
// characters (all trees live in the GUI thread; the table is built on first use). Roles that share
// a key ("tooltip" of every column) share its text.
struct PropertyKeys
{
    static constexpr int kColumns = 16;
    static constexpr int kRoles = ZAVTreeRoles::AliasRole + 1;

    QVector<QString> keys; // by role * kColumns + column; empty for roles without a property
    QHash<QString, int> slotOf;

    // Out of line: the table is built once, the lookup that may build it runs on every cell.
    Q_NEVER_INLINE PropertyKeys()
        : keys(kColumns * kRoles)
    {
        for (int r = 0; r < kRoles; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const int slot = r * kColumns + c;
                const QString key = makePropertyKey(r, c);
                if (key.isEmpty())
                    continue;
                const int first = slotOf.value(key, slot);
                keys[slot] = first == slot ? key : keys.at(first);
                slotOf.insert(key, first);
            }
        }
    }

    static bool inTable(int role, int column)
    {
        return column >= 0 && column < kColumns && role >= 0 && role < kRoles;
    }
};

inline const PropertyKeys &propertyKeys()
{
    static const PropertyKeys table;
    return table;
}

QString propertyKey(int role, int column)
{
    if (!PropertyKeys::inTable(role, column))
        return makePropertyKey(role, column);
    return propertyKeys().keys.at(role * PropertyKeys::kColumns + column);
}

// The table's own text of a key that roles use, else the key itself.
QString sharedPropertyKey(const QString &key)
{
    const PropertyKeys &table = propertyKeys();
    const auto it = table.slotOf.constFind(key);
    return it == table.slotOf.constEnd() ? key : table.keys.at(it.value());
}

// The font of a cell without one of its own: QFont() is the application's font, which views ask
// for on every cell; the value is made once and made again when the application's font changes.
QVariant defaultFontValue()
{
    static QVariant cached;
    static QPointer<QCoreApplication> owner;
    QCoreApplication *instance = QCoreApplication::instance();
    if (instance && owner.data() == instance)
        return cached;
    auto *app = qobject_cast<QGuiApplication *>(instance);
    if (!app)
        return QVariant(QFont());
    owner = app;
    cached = QVariant(QFont());
    QObject::connect(app, &QGuiApplication::fontChanged, app, [] { cached = QVariant(QFont()); });
    return cached;
}

quint64 sStructureGeneration = 1;

} // namespace

class ZAVTreeItemPrivate
{
public:
    // Presentation properties by key. A row holds half a dozen (icons, colours, tool tip,
    // description): a short list inside the item, searched in order, costs neither a hash nor an
    // allocation per entry, which mattered for displays of tens of thousands of rows.
    // Keys that roles use are the table's texts (sharedPropertyKey).
    QVarLengthArray<QPair<QString, QVariant>, 6> properties;
    Qt::ItemFlags defaultFlags;
    // Flags of the columns that differ from the default, by column: rows have three columns at
    // most, and a hash per row cost an allocation of its own for one or two entries.
    QVarLengthArray<std::pair<int, Qt::ItemFlags>, 3> columnFlags;
    int kind = ZAVTreeItem::PlainItem;
    int itemNumber = 0;
    QDomElement element;
    QList<ZAVTreeItem *> children;
    // A vector, not a list: a list would allocate every value of every row on its own.
    QVector<QVariant> columns;
    ZAVTreeItem *parent = nullptr;
    ZAVTreeModel *model = nullptr;
    // Where the item last stood among its siblings: views ask for rows all the time, and a
    // search of the sibling list per question made a walk over wide trees quadratic.
    int rowHint = -1;
    // Counts the changes of the column values, for the caches of items that derive texts from them.
    quint32 columnsRevision = 0;

    const QVariant *findProperty(const QString &key) const
    {
        for (const auto &entry : properties) {
            if (entry.first == key)
                return &entry.second;
        }
        return nullptr;
    }

    // The property a role shows in a column.
    const QVariant *findRoleProperty(int role, int column) const
    {
        if (!PropertyKeys::inTable(role, column)) {
            const QString key = makePropertyKey(role, column);
            return key.isEmpty() ? nullptr : findProperty(key);
        }
        const QString &key = propertyKeys().keys.at(role * PropertyKeys::kColumns + column);
        if (key.isEmpty())
            return nullptr;
        const QChar *text = key.constData();
        for (const auto &entry : properties) {
            if (entry.first.constData() == text)
                return &entry.second;
        }
        return nullptr;
    }

    QVariant property(const QString &key, const QVariant &absent = QVariant()) const
    {
        const QVariant *found = findProperty(key);
        return found ? *found : absent;
    }

    QVariant roleProperty(int role, int column) const
    {
        const QVariant *found = findRoleProperty(role, column);
        return found ? *found : QVariant();
    }

    // shared: the key is already the table's text (a role's key from propertyKey).
    void setProperty(const QString &key, const QVariant &value, bool shared = false)
    {
        for (auto &entry : properties) {
            if (entry.first == key) {
                entry.second = value;
                return;
            }
        }
        properties.append(qMakePair(shared ? key : sharedPropertyKey(key), value));
    }

    void columnsChanged() { ++columnsRevision; }
};

quint64 ZAVTreeItem::structureGeneration()
{
    return sStructureGeneration;
}

void ZAVTreeItem::bumpStructureGeneration()
{
    ++sStructureGeneration;
}

ZAVTreeItem::ZAVTreeItem(QObject *parent, Qt::ItemFlags defaultFlags)
    : QObject(parent)
    , d(new ZAVTreeItemPrivate)
{
    // A new item may be made as the object child of a tree item, outside insertChild.
    bumpStructureGeneration();
    d->defaultFlags = defaultFlags;
}

ZAVTreeItem::~ZAVTreeItem()
{
    bumpStructureGeneration();
    // Children go first, each through its own destructor; they find this item's list empty.
    const QList<ZAVTreeItem *> children = d->children;
    d->children.clear();
    for (ZAVTreeItem *c : children) {
        c->d->parent = nullptr;
        delete c;
    }
    // An item deleted while still in a tree leaves no dangling pointer in its parent.
    if (d->parent)
        d->parent->d->children.removeAll(this);
}

Qt::ItemFlags ZAVTreeItem::flags(int column) const
{
    for (const auto &entry : d->columnFlags) {
        if (entry.first == column)
            return entry.second;
    }
    return d->defaultFlags;
}

void ZAVTreeItem::setFlags(int column, Qt::ItemFlags flags)
{
    for (auto &entry : d->columnFlags) {
        if (entry.first == column) {
            entry.second = flags;
            return;
        }
    }
    d->columnFlags.append(std::make_pair(column, flags));
}

QHash<int, Qt::ItemFlags> ZAVTreeItem::getColumnFlags() const
{
    QHash<int, Qt::ItemFlags> flags;
    for (const auto &entry : d->columnFlags)
        flags.insert(entry.first, entry.second);
    return flags;
}

void ZAVTreeItem::setColumnFlags(const QHash<int, Qt::ItemFlags> &flags)
{
    d->columnFlags.clear();
    for (auto it = flags.constBegin(); it != flags.constEnd(); ++it)
        d->columnFlags.append(std::make_pair(it.key(), it.value()));
}

void ZAVTreeItem::setDefaultFlags(Qt::ItemFlags flags)
{
    d->defaultFlags = flags;
}

Qt::ItemFlags ZAVTreeItem::getDefaultFlags() const
{
    return d->defaultFlags;
}

bool ZAVTreeItem::isSpecial() const
{
    return false;
}

QVariant ZAVTreeItem::data(int column, int role) const
{
    if (column < 0 || column >= d->columns.size())
        return QVariant();
    if (role > ZAVTreeRoles::ColumnTextRole)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return d->columns.at(column);
    case Qt::DecorationRole:
    case Qt::ToolTipRole:
    case Qt::SizeHintRole:
    case ZAVTreeRoles::DescriptionRole:
        return d->roleProperty(role, column);
    case Qt::FontRole: {
        const QVariant *font = d->findRoleProperty(role, column);
        if (column != 0 && (!font || !font->isValid()))
            font = d->findRoleProperty(role, 0);
        return font && font->isValid() ? *font : defaultFontValue();
    }
    // The defaults are made once.
    case Qt::BackgroundRole: {
        static const QVariant white = QColor(Qt::white);
        const QVariant *stored = d->findRoleProperty(role, column);
        return stored ? *stored : white;
    }
    case Qt::ForegroundRole: {
        static const QVariant none = QColor();
        const QVariant *stored = d->findRoleProperty(role, column);
        return stored ? *stored : none;
    }
    case ZAVTreeRoles::SearchMarkRole: {
        const QVariant *stored = d->findRoleProperty(role, column);
        return stored ? *stored : QVariant(false);
    }
    case ZAVTreeRoles::DefaultValueRole:
        return d->property(QStringLiteral("defaultvalue"));
    case ZAVTreeRoles::AliasRole: {
        const QVariant *stored = d->findRoleProperty(role, column);
        return stored ? *stored : QVariant(QString(QLatin1String("")));
    }
    case ZAVTreeRoles::ItemNumberRole:
        return d->itemNumber;
    case ZAVTreeRoles::ColumnTextRole:
        return d->columns.at(column).toString();
    default:
        // The alignment role among them: the base answers none, items that align answer it themselves.
        return QVariant();
    }
}

bool ZAVTreeItem::setData(int column, const QVariant &value, int role)
{
    if (column < 0 || column >= d->columns.size() || role > ZAVTreeRoles::ItemNumberRole)
        return false;
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0)
            setObjectName(value.toString());
        if (value == d->columns.at(column))
            return false;
        d->columns[column] = value;
        d->columnsChanged();
        return true;
    case Qt::EditRole:
        if (value == d->columns.at(column))
            return false;
        if (column == 0)
            setObjectName(value.toString());
        d->columns[column] = value;
        d->columnsChanged();
        return true;
    case Qt::DecorationRole:
    case Qt::ToolTipRole:
    case Qt::FontRole:
    case Qt::TextAlignmentRole:
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::SizeHintRole:
    case ZAVTreeRoles::SearchMarkRole:
    case ZAVTreeRoles::DescriptionRole:
    case ZAVTreeRoles::AliasRole:
        d->setProperty(propertyKey(role, column), value, PropertyKeys::inTable(role, column));
        return true;
    case ZAVTreeRoles::ItemNumberRole:
        d->itemNumber = value.toInt();
        return true;
    default:
        return false;
    }
}

bool ZAVTreeItem::differsFromData(int column, const QVariant &value, int role) const
{
    Q_UNUSED(role)
    if (column < 0 || column >= d->columns.size())
        return false;
    return value != d->columns.at(column);
}

QMimeData *ZAVTreeItem::mimeData()
{
    return nullptr;
}

void ZAVTreeItem::updateFromDomElement() {}

QString ZAVTreeItem::getTypeName() const
{
    QString name = d->element.tagName();
    if (name.isEmpty())
        name = d->element.nodeName();
    if (name.isEmpty())
        name = QStringLiteral("ZAVTreeItem");
    return name;
}

QString ZAVTreeItem::getName() const
{
    const QString name = d->element.attribute(QStringLiteral("Name"));
    if (!name.isEmpty())
        return name;
    return data(0, Qt::DisplayRole).toString();
}

bool ZAVTreeItem::insertChild(int row, ZAVTreeItem *child, ZAVTreeModelTypes::ActionOptions options)
{
    if (!child || child == this)
        return false;
    bumpStructureGeneration();
    row = qBound(0, row, d->children.size());
    d->children.insert(row, child);
    child->d->rowHint = row;
    child->setModel(d->model);
    child->setParent(this);
    child->d->parent = this;
    child->onInserted(options);
    return true;
}

void ZAVTreeItem::removeChild(ZAVTreeItem *child, ZAVTreeModelTypes::ActionOptions options)
{
    if (!child)
        return;
    if (!options.testFlag(ZAVTreeModelTypes::KeepDocument)) {
        QDomElement own = d->element;
        QDomElement other = child->d->element;
        if (!own.isNull() && !other.isNull() && own != other && other.parentNode() == own)
            own.removeChild(other);
    }
    child->onAboutToBeRemoved(options);
    bumpStructureGeneration();
    // Where the child stands is mostly known (its row hint): a wide parent is not searched.
    const int at = child->d->parent == this ? child->row() : -1;
    if (at >= 0 && d->children.at(at) == child)
        d->children.removeAt(at);
    else
        d->children.removeOne(child);
    if (child->d->model)
        child->setParent(child->d->model);
    child->setModel(nullptr);
    child->d->parent = nullptr;
}

void ZAVTreeItem::onInserted(ZAVTreeModelTypes::ActionOptions) {}

void ZAVTreeItem::onAboutToBeRemoved(ZAVTreeModelTypes::ActionOptions) {}

ZAVTreeItem *ZAVTreeItem::parentItem() const
{
    return d->parent;
}

ZAVTreeModel *ZAVTreeItem::getModel() const
{
    return d->model;
}

ZAVTreeItem *ZAVTreeItem::child(int row) const
{
    return row >= 0 && row < d->children.size() ? d->children.at(row) : nullptr;
}

int ZAVTreeItem::childCount() const
{
    return d->children.size();
}

bool ZAVTreeItem::hasChildItems() const
{
    return !d->children.isEmpty();
}

QList<ZAVTreeItem *> ZAVTreeItem::getChildItems() const
{
    return d->children;
}

int ZAVTreeItem::row() const
{
    if (!d->parent)
        return -1;
    const QList<ZAVTreeItem *> &siblings = d->parent->d->children;
    const int hint = d->rowHint;
    if (hint >= 0 && hint < siblings.size() && siblings.at(hint) == this)
        return hint;
    d->rowHint = siblings.indexOf(const_cast<ZAVTreeItem *>(this));
    return d->rowHint;
}

int ZAVTreeItem::getItemKind() const
{
    return d->kind;
}

bool ZAVTreeItem::isType(int kind) const
{
    return d->kind == kind;
}

bool ZAVTreeItem::isNotType(int kind) const
{
    return d->kind != kind;
}

QList<ZAVTreeItem *> ZAVTreeItem::findChildItems(bool directOnly, const QString &name) const
{
    const QList<ZAVTreeItem *> all = findChildren<ZAVTreeItem *>(name);
    if (!directOnly)
        return all;
    QList<ZAVTreeItem *> direct;
    for (ZAVTreeItem *item : all) {
        if (item->d->parent == this)
            direct.append(item);
    }
    return direct;
}

void ZAVTreeItem::setModel(ZAVTreeModel *model)
{
    if (d->model == model)
        return;
    d->model = model;
    const QList<ZAVTreeItem *> children = d->children;
    for (ZAVTreeItem *c : children)
        c->setModel(model);
}

void ZAVTreeItem::setParentItem(ZAVTreeItem *parent)
{
    bumpStructureGeneration();
    if (parent) {
        setModel(parent->d->model);
        setParent(parent);
        d->parent = parent;
        return;
    }
    if (d->model)
        setParent(d->model);
    setModel(nullptr);
    d->parent = nullptr;
}

int ZAVTreeItem::columnCount() const
{
    return d->columns.size();
}

QVariant ZAVTreeItem::columnValue(int column) const
{
    return d->columns.value(column);
}

bool ZAVTreeItem::setColumnCount(int count)
{
    if (d->columns.size() > count)
        return false;
    d->columns.resize(count);
    d->columnsChanged();
    return true;
}

bool ZAVTreeItem::insertColumns(int position, int count)
{
    if (position < 0 || position > d->columns.size())
        return false;
    for (int i = 0; i < count; ++i)
        d->columns.insert(position, QVariant());
    d->columnsChanged();
    bool ok = true;
    for (ZAVTreeItem *c : qAsConst(d->children))
        ok = c->insertColumns(position, count) && ok;
    return ok;
}

bool ZAVTreeItem::removeColumns(int position, int count)
{
    if (position < 0 || count < 0 || position + count > d->columns.size())
        return false;
    for (int i = 0; i < count; ++i)
        d->columns.removeAt(position);
    d->columnsChanged();
    for (ZAVTreeItem *c : qAsConst(d->children))
        c->removeColumns(position, count);
    return true;
}

void ZAVTreeItem::copyColumnValues(const ZAVTreeItem *other)
{
    if (other) {
        d->columns = other->d->columns;
        d->columnsChanged();
    }
}

QVariant ZAVTreeItem::getItemProperty(const QString &key, const QVariant &defaultValue) const
{
    return d->property(key, defaultValue);
}

void ZAVTreeItem::setItemProperty(const QString &key, const QVariant &value)
{
    bumpStructureGeneration();
    d->setProperty(key, value);
}

QDomElement ZAVTreeItem::getDomElement() const
{
    return d->element;
}

void ZAVTreeItem::setDomElement(const QDomElement &element)
{
    d->element = element;
}

int ZAVTreeItem::getItemNumber() const
{
    return d->itemNumber;
}

void ZAVTreeItem::setItemKind(int kind)
{
    d->kind = kind;
}

void ZAVTreeItem::setColumnValue(int column, const QVariant &value)
{
    if (column >= 0 && column < d->columns.size()) {
        d->columns[column] = value;
        d->columnsChanged();
    }
}

const QVariant &ZAVTreeItem::columnData(int column) const
{
    static const QVariant none;
    return column >= 0 && column < d->columns.size() ? d->columns.at(column) : none;
}

quint32 ZAVTreeItem::columnsRevision() const
{
    return d->columnsRevision;
}

void ZAVTreeItem::copyItemProperties(const ZAVTreeItem *other)
{
    if (other)
        d->properties = other->d->properties;
}
