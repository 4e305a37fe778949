#include "zavtreecontainer.h"

#include "logmodule.h"
#include "objectsettings.h"
#include "zavbasictreeitem.h"
#include "zavconfig.h"
#include "zavfiledownloaderinterface.h"
#include "zavtreeitemformater.h"
#include "zavxml.h"

#include <QColor>
#include <QHash>
#include <QLocale>
#include <QMultiHash>
#include <QPointer>
#include <QRegExp>
#include <QSet>
#include <QUndoStack>
#include <QXmlAttributes>

#include <cmath>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace ZAVTreeContainerInternal {

// Identifies a cell value among the field names and formats of the container. Every part is kept
// at full width: more than 255 item ids or 65,535 rows must not fold onto each other.
struct TreeCellKey
{
    int parentId;
    int row;
    int column;
    int subColumn;
    int role;

    bool operator==(const TreeCellKey &other) const
    {
        return parentId == other.parentId && row == other.row && column == other.column
               && subColumn == other.subColumn && role == other.role;
    }
};

inline uint qHash(const TreeCellKey &key, uint seed = 0)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.parentId);
    seed = combine(seed, key.row);
    seed = combine(seed, key.column);
    seed = combine(seed, key.subColumn);
    return combine(seed, key.role);
}

// A cell by its item, which survives row shifts that a plain model index would not. A null item
// with root set stands for the root (the host's id 0, or an id first given to a cell that did not
// exist).
struct CellRef
{
    QPointer<ZAVBasicTreeItem> item;
    int column = 0;
    bool root = false;
};

// The key under which a cell's value map files a sub-column: a one-character text whose code is
// the sub-column number. Built once; every read of a cell needs one.
const QString &subColumnKey(quint8 subColumn)
{
    static const QVector<QString> keys = [] {
        QVector<QString> all;
        all.reserve(256);
        for (int i = 0; i < 256; ++i)
            all.append(QString(QChar(ushort(i))));
        return all;
    }();
    return keys.at(subColumn);
}

// A cell keeps a role's value plain while only its first sub-column holds one; once another
// sub-column gets a value, the role holds a map from sub-column key to value. A value that is a
// map itself is always filed in such a map, so a stored map always means sub-columns.
QVariant entryOf(const QVariant &stored, quint8 subColumn)
{
    if (stored.userType() == QMetaType::QVariantMap)
        return static_cast<const QVariantMap *>(stored.constData())->value(subColumnKey(subColumn));
    return subColumn == 0 ? stored : QVariant();
}

int entryCount(const QVariant &stored)
{
    if (stored.userType() == QMetaType::QVariantMap)
        return static_cast<const QVariantMap *>(stored.constData())->size();
    return stored.isValid() ? 1 : 0;
}

// The stored value as a map from sub-column key to value, whichever way it is kept.
QVariant asSubColumnMap(const QVariant &stored)
{
    if (!stored.isValid() || stored.userType() == QMetaType::QVariantMap)
        return stored;
    QVariantMap map;
    map.insert(subColumnKey(0), stored);
    return map;
}

QVariant withEntry(const QVariant &stored, quint8 subColumn, const QVariant &value)
{
    const bool storedMap = stored.userType() == QMetaType::QVariantMap;
    if (!storedMap && subColumn == 0 && value.userType() != QMetaType::QVariantMap)
        return value;
    QVariantMap map;
    if (storedMap)
        map = *static_cast<const QVariantMap *>(stored.constData());
    else if (stored.isValid())
        map.insert(subColumnKey(0), stored);
    map.insert(subColumnKey(subColumn), value);
    return map;
}

// The value of a role of a cell: what the cell holds, else what the first row under the same
// parent holds (the first row supplies defaults for its siblings).
QVariant cellEntry(const ZAVBasicTreeItem *item, const ZAVBasicTreeItem *first, int column, int role,
                   quint8 subColumn)
{
    const QVariant stored = item->data(column, role);
    if (stored.isValid())
        return entryOf(stored, subColumn);
    if (!first || first == item)
        return QVariant();
    return entryOf(first->data(column, role), subColumn);
}

const ZAVBasicTreeItem *firstSibling(const ZAVBasicTreeItem *item)
{
    const ZAVBasicTreeItem *parent = item->parentItem();
    return parent ? parent->child(0) : nullptr;
}

// The entry of a sub-column inside a stored value, or null; valid until the item changes.
const QVariant *entryIn(const QVariant *stored, quint8 subColumn)
{
    if (!stored)
        return nullptr;
    if (stored->userType() == QMetaType::QVariantMap) {
        const QVariantMap &map = *static_cast<const QVariantMap *>(stored->constData());
        const auto it = map.constFind(subColumnKey(subColumn));
        return it == map.cend() ? nullptr : &it.value();
    }
    return subColumn == 0 ? stored : nullptr;
}

int intOf(const QVariant *value)
{
    if (!value)
        return 0;
    return value->userType() == QMetaType::Int ? *static_cast<const int *>(value->constData()) : value->toInt();
}

QString stringOf(const QVariant *value)
{
    if (!value)
        return QString();
    return value->userType() == QMetaType::QString ? *static_cast<const QString *>(value->constData())
                                                   : value->toString();
}

// The format of a cell's sub-column (roles 33 to 39): what the cell holds (own, indexed by role
// from EditCodeRole), the first row under the same parent completing the rest.
FormaterParam formatOf(const ZAVBasicTreeItem *item, const QVariant *const *own, int column, quint8 subColumn)
{
    constexpr int firstRole = ZAVTreeContainer::EditCodeRole;
    constexpr int lastRole = ZAVTreeContainer::FieldTypeSettingsRole;
    constexpr int roles = lastRole - firstRole + 1;
    const ZAVBasicTreeItem *first = firstSibling(item);
    const QVariant *defaults[roles] = {};
    bool defaultsRead = false;
    auto entry = [&](int role) -> const QVariant * {
        const int at = role - firstRole;
        if (own[at])
            return entryIn(own[at], subColumn);
        if (!first || first == item)
            return nullptr;
        if (!defaultsRead) {
            first->storedValues(column, firstRole, lastRole, defaults);
            defaultsRead = true;
        }
        return entryIn(defaults[at], subColumn);
    };
    FormaterParam param;
    param.editCode = stringOf(entry(ZAVTreeContainer::EditCodeRole));
    param.decimals = intOf(entry(ZAVTreeContainer::DecimalsRole));
    param.maxLength = intOf(entry(ZAVTreeContainer::MaxLengthRole));
    param.displaySize = intOf(entry(ZAVTreeContainer::DisplaySizeRole));
    param.dateFormat = stringOf(entry(ZAVTreeContainer::DateFormatRole));
    param.fieldTypes = ZAVTreeItemFormater::FieldTypes(intOf(entry(ZAVTreeContainer::FieldTypesRole)));
    param.fieldTypeSettings =
        ZAVTreeItemFormater::FieldTypeSettings(intOf(entry(ZAVTreeContainer::FieldTypeSettingsRole)));
    return param;
}

FormaterParam formatOf(const ZAVBasicTreeItem *item, int column, quint8 subColumn)
{
    constexpr int firstRole = ZAVTreeContainer::EditCodeRole;
    constexpr int lastRole = ZAVTreeContainer::FieldTypeSettingsRole;
    const QVariant *own[lastRole - firstRole + 1];
    item->storedValues(column, firstRole, lastRole, own);
    return formatOf(item, own, column, subColumn);
}

// A cell value as text, as QVariant::toString gives it; dates, the common case, without a
// formatted print.
QString textOf(const QVariant *value)
{
    if (!value)
        return QString();
    if (value->userType() == QMetaType::QDate) {
        const QDate date = *static_cast<const QDate *>(value->constData());
        int year = 0;
        int month = 0;
        int day = 0;
        date.getDate(&year, &month, &day);
        if (date.isValid() && year > 0 && year <= 9999) {
            const QChar text[10] = {QChar('0' + year / 1000), QChar('0' + year / 100 % 10), QChar('0' + year / 10 % 10),
                                    QChar('0' + year % 10),   QChar('-'),                  QChar('0' + month / 10),
                                    QChar('0' + month % 10),  QChar('-'),                  QChar('0' + day / 10),
                                    QChar('0' + day % 10)};
            return QString(text, 10);
        }
    }
    return stringOf(value);
}

// What a view shows for a cell's sub-column: its value formatted with its format. The value and
// the cell's format come from one look-up.
QString displayTextOf(const ZAVBasicTreeItem *item, int column, quint8 subColumn, ZAVTreeItemFormater &formatter)
{
    constexpr int firstRole = ZAVTreeContainer::ValueRole;
    constexpr int lastRole = ZAVTreeContainer::FieldTypeSettingsRole;
    const QVariant *stored[lastRole - firstRole + 1];
    item->storedValues(column, firstRole, lastRole, stored);
    const QVariant *value = entryIn(stored[0], subColumn);
    const FormaterParam param =
        formatOf(item, stored + (ZAVTreeContainer::EditCodeRole - firstRole), column, subColumn);
    // A number goes to the formatter as it is: its text would be read back to the same number.
    if (value && value->userType() == QMetaType::Double && (param.fieldTypes & ZAVTreeItemFormater::NumericField)
        && std::isfinite(*static_cast<const double *>(value->constData())))
        return formatter.qVariantToDisplayText(*value, param);
    return formatter.qVariantToDisplayText(textOf(value), param);
}

// The attributes of one "I" element, taken in one walk over its attribute list; the first
// occurrence of a name counts, as for the list's own look-up.
struct ItemAttributes
{
    enum Name { R, P, SubC, C, ID, Fmt, Fld, T, TT, BC, FC, Fd, Ic, NameCount };

    explicit ItemAttributes(const QXmlAttributes &attributes)
    {
        for (int i = 0, count = attributes.count(); i < count; ++i) {
            const QString name = attributes.qName(i);
            const Name which = nameOf(name);
            if (which != NameCount) {
                if (!has(which)) {
                    values[which] = attributes.value(i);
                    present |= 1u << which;
                }
            } else {
                format.collect(name, attributes.value(i));
            }
        }
    }

    static Name nameOf(const QString &name)
    {
        const QChar *c = name.constData();
        switch (name.size()) {
        case 1:
            switch (c[0].unicode()) {
            case 'R':
                return R;
            case 'P':
                return P;
            case 'C':
                return C;
            case 'T':
                return T;
            default:
                return NameCount;
            }
        case 2:
            if (name == QLatin1String("ID"))
                return ID;
            if (name == QLatin1String("tT"))
                return TT;
            if (name == QLatin1String("BC"))
                return BC;
            if (name == QLatin1String("FC"))
                return FC;
            if (name == QLatin1String("fd"))
                return Fd;
            if (name == QLatin1String("ic"))
                return Ic;
            return NameCount;
        case 3:
            if (name == QLatin1String("fmt"))
                return Fmt;
            if (name == QLatin1String("fld"))
                return Fld;
            return NameCount;
        case 4:
            return name == QLatin1String("SubC") ? SubC : NameCount;
        default:
            return NameCount;
        }
    }

    bool has(Name name) const { return (present & (1u << name)) != 0; }
    const QString &text(Name name) const { return values[name]; }
    // Present and a number.
    bool number(Name name, int &value) const { return has(name) && ZAVXml::readAttributeInt(values[name], value); }
    bool colour(Name name, QColor &value) const
    {
        if (!has(name))
            return false;
        value.setNamedColor(values[name]);
        return true;
    }

    QString values[NameCount];
    quint32 present = 0;
    TreeFormatAttributes format;
};

// More columns than any view can show: a host number beyond it is refused, not allocated.
constexpr int maxHostColumns = 4096;

QString logModuleOf(const ZAVCommonObject *object)
{
    const QString session = object->getSessionID();
    return session.isEmpty() ? QStringLiteral("DURAVO") : session;
}

const QString nodeTR = QStringLiteral("TR");
const QString nodeText = QStringLiteral("Text");
const QString nodeH = QStringLiteral("H");
const QString nodeI = QStringLiteral("I");

} // namespace ZAVTreeContainerInternal

using namespace ZAVTreeContainerInternal;

const char *const ZAVTreeContainer::undoLimitKey = "ObjectParser/TreeUndoLimit";

class ZAVTreeContainerPrivate
{
public:
    int columnCount = 0;
    quint8 subColumn = 0;
    // Cell of the last "I" element that carried an id.
    CellRef currentCell;
    QHash<int, CellRef> itemsById;
    // The first id registered on each item, for the way back from a cell to its parent's id.
    QHash<const ZAVBasicTreeItem *, int> idByItem;
    QMultiHash<QUuid, CellRef> pendingPictures;
    QPointer<ZAVFileDownloaderInterface> downloader;
    QMetaObject::Connection downloaderConnection;
    QHash<TreeCellKey, QString> fieldNames;
    QHash<TreeCellKey, QString> formats;
    ZAVTreeItemFormater formatter;
    // Display texts are kept with their items (a view asks for each many times). Numbers show
    // the symbols of the system locale; other symbols start the kept texts again.
    quint64 numberSymbols = currentNumberSymbols();
    quint64 localeGeneration = 0;

    // The system locale changes its data in place, so a stored copy of it always compares equal:
    // the symbols themselves are compared.
    static quint64 currentNumberSymbols()
    {
        const QLocale system = QLocale::system();
        return quint64(system.decimalPoint().unicode()) | quint64(system.groupSeparator().unicode()) << 16
               | quint64(system.zeroDigit().unicode()) << 32 | quint64(system.negativeSign().unicode()) << 48;
    }

    QString displayText(const ZAVBasicTreeItem *item, int column, quint8 subColumn)
    {
        const quint64 symbols = currentNumberSymbols();
        if (symbols != numberSymbols) {
            numberSymbols = symbols;
            ++localeGeneration;
        }
        // The first row under the same parent supplies defaults: its values count too.
        const ZAVBasicTreeItem *first = firstSibling(item);
        const quint64 stamp = (localeGeneration << 48) ^ (first && first != item ? first->valueSerial() : 0);
        QString text;
        if (item->keptText(column, subColumn, stamp, text))
            return text;
        text = displayTextOf(item, column, subColumn, formatter);
        item->keepText(column, subColumn, stamp, text);
        return text;
    }
};

namespace ZAVTreeContainerInternal {

// Internal operations that need the container's protected model interface.
class Access
{
public:
    static QModelIndex cellIndex(const ZAVTreeContainer *c, const CellRef &ref)
    {
        return ref.item ? c->index(ref.item.data(), ref.column) : QModelIndex();
    }

    // The item a parent id stands for; the root for 0, unknown ids and ids of vanished items.
    static ZAVBasicTreeItem *parentFor(const ZAVTreeContainer *c, const ZAVTreeContainerPrivate *d, int id)
    {
        const auto it = d->itemsById.constFind(id);
        if (it == d->itemsById.cend() || it->root || !it->item)
            return c->getRootItem();
        return it->item.data();
    }

    // The host's id of an item; 0 for the root and for items without one.
    static int idOf(const ZAVTreeContainer *c, const ZAVTreeContainerPrivate *d, const ZAVBasicTreeItem *item)
    {
        if (!item || item == c->getRootItem())
            return 0;
        const int id = d->idByItem.value(item, 0);
        if (id == 0)
            return 0;
        // The address of a destroyed item can come back for a new one.
        const CellRef ref = d->itemsById.value(id);
        return ref.item.data() == item ? id : 0;
    }
};

} // namespace ZAVTreeContainerInternal

ZAVTreeContainer::ZAVTreeContainer(QObject *parent) : ZAVBasicTreeModel(parent), d(new ZAVTreeContainerPrivate)
{
    setFileDownloader(ZAVFileDownloaderInterface::getProcessDownloader());
}

ZAVTreeContainer::ZAVTreeContainer(int columns, QObject *parent)
    : ZAVBasicTreeModel(parent)
    , d(new ZAVTreeContainerPrivate)
{
    d->columnCount = columns;
    if (columns > 0)
        insertColumns(0, columns);
    setFileDownloader(ZAVFileDownloaderInterface::getProcessDownloader());
}

ZAVTreeContainer::~ZAVTreeContainer() = default;

ZAVFileDownloaderInterface *ZAVTreeContainer::getFileDownloader() const
{
    return d->downloader.data();
}

void ZAVTreeContainer::setFileDownloader(ZAVFileDownloaderInterface *downloader)
{
    if (d->downloaderConnection)
        disconnect(d->downloaderConnection);
    d->downloader = downloader;
    if (downloader) {
        d->downloaderConnection = connect(downloader, &ZAVFileDownloaderInterface::signalReceivedPixmap, this,
                                          &ZAVTreeContainer::slotReceivedPixmap);
    }
}

// --- reading --------------------------------------------------------------------------------

namespace ZAVTreeContainerInternal {

QVariant readCell(const ZAVTreeContainer *c, const QModelIndex &index, int role, quint8 subColumn);

} // namespace ZAVTreeContainerInternal

QVariant ZAVTreeContainer::data(const QModelIndex &index, int role) const
{
    if (role == SubColumnRole)
        return int(d->subColumn);
    if (role == DisplayTextRole) {
        if (!index.isValid() || index.model() != this)
            return QVariant();
        return d->displayText(getItem(index), index.column(), d->subColumn);
    }
    return readCell(this, index, role, d->subColumn);
}

QVariant ZAVTreeContainer::data(const QModelIndex &index, int role, quint8 subColumn) const
{
    // Read without touching the selector: what the next plain read returns stays the same.
    if (role == SubColumnRole)
        return int(subColumn);
    if (role == DisplayTextRole) {
        if (!index.isValid() || index.model() != this)
            return QVariant();
        return d->displayText(getItem(index), index.column(), subColumn);
    }
    return readCell(this, index, role, subColumn);
}

QVariant ZAVTreeContainerInternal::readCell(const ZAVTreeContainer *c, const QModelIndex &index, int role,
                                            quint8 subColumn)
{
    if (!index.isValid() || index.model() != c)
        return QVariant();
    ZAVBasicTreeItem *item = c->getItem(index);
    const int column = index.column();
    if (role == ZAVTreeContainer::SubColumnCountRole)
        return entryCount(item->data(column, ZAVTreeContainer::ValueRole));
    return cellEntry(item, firstSibling(item), column, role, subColumn);
}

// --- writing --------------------------------------------------------------------------------

bool ZAVTreeContainer::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == SubColumnRole) {
        d->subColumn = quint8(value.toInt());
        return true;
    }
    return storeCell(index, value, role, d->subColumn, true);
}

bool ZAVTreeContainer::setData(const QModelIndex &index, const QVariant &value, int role, quint8 subColumn)
{
    d->subColumn = subColumn;
    return setData(index, value, role);
}

QVariant ZAVTreeContainer::valueForUndo(ZAVBasicTreeItem *item, int column, int role) const
{
    return item ? item->data(column, role) : QVariant();
}

// --- the parser's calls ---------------------------------------------------------------------

QSet<QString> ZAVTreeContainer::getObjectNodeNames()
{
    return QSet<QString>{nodeText, nodeTR, nodeH, nodeI};
}

void ZAVTreeContainer::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                          ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName == nodeTR || nodeName == nodeText) {
        ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
        return;
    }
    // "Arg" and "Data" reach every object: header texts of a tree take no arguments.
    if (nodeName == getNodeName() && attributes.count() > 0)
        applyTreeContainerAttributes(nodeName, attributes, settings, sessionId);
    else if (nodeName == nodeH)
        applyHeaderAttributes(nodeName, attributes, settings, sessionId);
    else if (nodeName == nodeI)
        applyItemAttributes(nodeName, attributes, settings, sessionId);
}

void ZAVTreeContainer::applyXMLCharacters(const QString &nodeName, const QString &characters,
                                          ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

bool ZAVTreeContainer::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                        QString sessionId, QObject *requester)
{
    Q_UNUSED(node)
    Q_UNUSED(flag)
    Q_UNUSED(errors)
    Q_UNUSED(settings)
    Q_UNUSED(sessionId)
    Q_UNUSED(requester)
    return true;
}

void ZAVTreeContainer::applyTreeContainerAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                                    ObjectSettings *settings, const QString &sessionId)
{
    Q_UNUSED(nodeName)
    Q_UNUSED(sessionId)
    interpretXMLAttributes(attributes, settings, getNamespace());

    // The undo limit of the screen's trees; only an empty stack takes one.
    if (settings && settings->getInstanceConfig()) {
        bool ok = false;
        const int limit = settings->getInstanceConfig()
                              ->valueDefault(QString::fromLatin1(undoLimitKey), getDefaultUndoLimit())
                              .toInt(&ok);
        if (ok && limit >= 0)
            setUndoLimit(limit);
    }

    int columns = 0;
    if (!ZAVXml::getAttribute(QStringLiteral("cols"), attributes, columns))
        return;
    if (columns < 0 || columns > maxHostColumns) {
        ZAVLOG(ERROR, logModuleOf(this))
            << QStringLiteral("TreeContainer %1: %2 columns refused (0 to %3 are taken).")
                   .arg(objectName(), QString::number(columns), QString::number(maxHostColumns));
        return;
    }
    // Applied again (a dynamic update of the display), the element brings the whole tree anew:
    // what the container held goes, instead of the new columns and rows joining the old ones.
    if (columnCount() > 0 || getRootItem()->childCount() > 0)
        clearContent();
    d->columnCount = columns;
    if (columns > 0) {
        insertColumns(0, columns);
        CellRef root;
        root.root = true;
        d->itemsById.insert(0, root);
    }
}

void ZAVTreeContainer::clearContent()
{
    clearModel();
    if (columnCount() > 0)
        removeColumns(0, columnCount());
    d->columnCount = 0;
    d->subColumn = 0;
    d->currentCell = CellRef();
    d->itemsById.clear();
    d->idByItem.clear();
    d->pendingPictures.clear();
    d->fieldNames.clear();
    d->formats.clear();
}

void ZAVTreeContainer::applyHeaderAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                             ObjectSettings *settings, const QString &sessionId)
{
    Q_UNUSED(nodeName)
    Q_UNUSED(settings)
    Q_UNUSED(sessionId)
    int column = 0;
    if (ZAVXml::getAttribute(QStringLiteral("C"), attributes, column)) {
        if (column < 1) {
            ZAVLOG(ERROR, logModuleOf(this))
                << QStringLiteral("TreeContainer %1: header of column %2 ignored.")
                                                    .arg(objectName(), QString::number(column));
            return;
        }
        column -= 1;
    }
    QString orientationText = QStringLiteral("horizontal");
    ZAVXml::getAttribute(QStringLiteral("orientation"), attributes, orientationText);
    Qt::Orientation orientation;
    if (orientationText == QLatin1String("horizontal"))
        orientation = Qt::Horizontal;
    else if (orientationText == QLatin1String("vertical"))
        orientation = Qt::Vertical;
    else
        return;

    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, text))
        setHeaderData(column, text, orientation, Qt::EditRole);
    QColor colour;
    if (ZAVXml::getAttribute(QStringLiteral("BC"), attributes, colour))
        setHeaderData(column, colour, orientation, Qt::BackgroundRole);
}

void ZAVTreeContainer::applyItemAttributes(const QString &nodeName, const QXmlAttributes &xmlAttributes,
                                           ObjectSettings *settings, const QString &sessionId)
{
    Q_UNUSED(nodeName)
    using A = ItemAttributes;
    const ItemAttributes attributes(xmlAttributes);

    // Rows, columns and sub-columns count from 1.
    int row = 0;
    int subColumn = 0;
    int column = 0;
    const bool hasRow = attributes.number(A::R, row);
    const bool hasSubColumn = attributes.number(A::SubC, subColumn);
    const bool hasColumn = attributes.number(A::C, column);
    if ((hasRow && row < 1) || (hasSubColumn && subColumn < 1) || (hasColumn && column < 1)) {
        ZAVLOG(ERROR, logModuleOf(this)) << QStringLiteral("TreeContainer %1: cell at row %2, column %3, sub-column "
                                                           "%4 ignored.")
                                                .arg(objectName(), attributes.text(A::R), attributes.text(A::C),
                                                     attributes.text(A::SubC));
        return;
    }
    row = hasRow ? row - 1 : 0;
    subColumn = hasSubColumn ? subColumn - 1 : 0;
    column = hasColumn ? column - 1 : 0;

    int parentId = 0;
    attributes.number(A::P, parentId);
    ZAVBasicTreeItem *parentItem = Access::parentFor(this, d.get(), parentId);
    d->subColumn = quint8(subColumn);

    // The first column of an item's first sub-column makes the item.
    if (hasColumn && column == 0 && d->subColumn == 0) {
        auto *item = new ZAVBasicTreeItem(parentItem);
        if (!addItem(parentItem, item, row, AllButUndo))
            delete item;
    }

    int id = 0;
    if (attributes.number(A::ID, id)) {
        const QModelIndex parentIndex = parentItem == getRootItem() ? QModelIndex() : index(parentItem, 0);
        const QModelIndex cell = (parentIndex.isValid() || parentItem == getRootItem())
                                     ? index(row, column, parentIndex)
                                     : QModelIndex();
        CellRef ref;
        if (cell.isValid()) {
            ref.item = getItem(cell);
            ref.column = column;
        } else {
            ref.root = true;
        }
        d->currentCell = ref;
        // The first registration of an id wins.
        if (!d->itemsById.contains(id)) {
            d->itemsById.insert(id, ref);
            if (ref.item && !d->idByItem.contains(ref.item.data()))
                d->idByItem.insert(ref.item.data(), id);
        }
    }

    const QModelIndex cell = Access::cellIndex(this, d->currentCell);
    // A cell that does not exist receives nothing, not even its names.
    const bool haveCell = cell.isValid();
    ZAVBasicTreeItem *cellItem = haveCell ? getItem(cell) : nullptr;

    if (haveCell && (attributes.has(A::Fmt) || attributes.has(A::Fld))) {
        const int keyParentId = Access::idOf(this, d.get(), cellItem->parentItem());
        const int keyRow = cellItem->row();
        const int keyColumn = cell.column();
        if (attributes.has(A::Fmt)) {
            const QString &text = attributes.text(A::Fmt);
            storeCell(cell, text, RecordFormatRole, d->subColumn, false);
            d->formats.insert(TreeCellKey{keyParentId, keyRow, keyColumn, d->subColumn, RecordFormatRole}, text);
        }
        if (attributes.has(A::Fld)) {
            const QString &text = attributes.text(A::Fld);
            storeCell(cell, text, FieldNameRole, d->subColumn, false);
            d->fieldNames.insert(TreeCellKey{keyParentId, keyRow, keyColumn, d->subColumn, FieldNameRole}, text);
        }
    }

    FormaterParam param;
    d->formatter.applyFormatAttribute(attributes.format, settings, param);
    if (haveCell) {
        if (!param.editCode.isEmpty())
            storeCell(cell, param.editCode, EditCodeRole, d->subColumn, false);
        if (param.decimals != 0)
            storeCell(cell, param.decimals, DecimalsRole, d->subColumn, false);
        if (param.maxLength != 0)
            storeCell(cell, param.maxLength, MaxLengthRole, d->subColumn, false);
        if (param.displaySize != 0)
            storeCell(cell, param.displaySize, DisplaySizeRole, d->subColumn, false);
        if (!param.dateFormat.isEmpty())
            storeCell(cell, param.dateFormat, DateFormatRole, d->subColumn, false);
        if (param.fieldTypes != 0)
            storeCell(cell, int(param.fieldTypes), FieldTypesRole, d->subColumn, false);
        if (param.fieldTypeSettings != 0)
            storeCell(cell, int(param.fieldTypeSettings), FieldTypeSettingsRole, d->subColumn, false);
        // What this element left open comes from earlier elements of the cell or the first row.
        param = formatOf(cellItem, cell.column(), d->subColumn);
    }

    if (attributes.has(A::T))
        storeCell(cell, d->formatter.xmlStringToQVariant(attributes.text(A::T), param), ValueRole, d->subColumn,
                  false);
    if (attributes.has(A::TT))
        storeCell(cell, attributes.text(A::TT), ToolTipRole, d->subColumn, false);
    QColor colour;
    if (attributes.colour(A::BC, colour))
        storeCell(cell, colour, BackgroundColorRole, d->subColumn, false);
    if (attributes.colour(A::FC, colour))
        storeCell(cell, colour, TextColorRole, d->subColumn, false);

    if (!d->downloader)
        return;
    if (attributes.has(A::Fd)) {
        const QUuid request = d->downloader->requestFileWithFileDownloader(ZAVFileDownloaderInterface::Pixmap,
                                                                           attributes.text(A::Fd), sessionId);
        d->pendingPictures.insert(request, d->currentCell);
    }
    if (attributes.has(A::Ic)) {
        const QUuid request = d->downloader->requestFileWithWebAccess(
            ZAVFileDownloaderInterface::Pixmap, attributes.text(A::Ic), sessionId, QNetworkRequest::PreferNetwork);
        d->pendingPictures.insert(request, d->currentCell);
    }
}

bool ZAVTreeContainer::storeCell(const QModelIndex &index, const QVariant &value, int role, quint8 subColumn,
                                 bool undoable)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (!index.isValid() || index.model() != this)
        return false;
    ZAVBasicTreeItem *item = getItem(index);
    const int column = index.column();
    const ZAVBasicTreeItem *first = firstSibling(item);
    // A value that is the first row's whole value map adds nothing to what the row shows. Only
    // an associative value can equal a map: others skip the costly mixed-type comparison.
    const int type = value.userType();
    if (first && first != item && (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash)
        && value == asSubColumnMap(first->data(column, ZAVTreeContainer::ValueRole)))
        return true;
    const QVariant stored = withEntry(item->data(column, role), subColumn, value);
    if (undoable)
        return ZAVBasicTreeModel::setData(index, stored, role);
    // Host data: hooks, signals and view notifications, but nothing for undo.
    return changeData(item, column, stored, role, AllButUndo);
}

void ZAVTreeContainer::finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId)
{
    Q_UNUSED(nodeName)
    Q_UNUSED(sessionId)
    const QString language = settings ? settings->getLanguage() : QString();
    static const QRegExp placeholder(QStringLiteral("(#tr#[0-9]+)"), Qt::CaseSensitive);
    // Only the headers that exist are looked at, however many columns the host declared.
    const QList<QPair<int, int>> keys = getRootItem()->storedKeys();
    for (const auto &key : keys) {
        if (key.second != Qt::EditRole || key.first < 0 || key.first >= d->columnCount)
            continue;
        const QString text = headerData(key.first, Qt::Horizontal, Qt::EditRole).toString();
        if (placeholder.indexIn(text) < 0)
            continue;
        setHeaderData(key.first, resolveTranslation(text, language), Qt::Horizontal, Qt::EditRole);
    }
}

// --- queries --------------------------------------------------------------------------------

int ZAVTreeContainer::getItemLevel(const QModelIndex &index) const
{
    if (!index.isValid())
        return 0;
    int level = 0;
    for (const ZAVBasicTreeItem *item = getItem(index); item && item != getRootItem(); item = item->parentItem())
        ++level;
    return level;
}

int ZAVTreeContainer::getItemParentID(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return 0;
    return Access::idOf(this, d.get(), getItem(index)->parentItem());
}

int ZAVTreeContainer::getColumn(int level, const QString &fieldName, const QString &format) const
{
    // Level of the cells below a parent id: 1 + the level of the parent's item; -1 when that item
    // has left the tree.
    QHash<int, int> levels;
    auto levelBelow = [&](int parentId) {
        const auto known = levels.constFind(parentId);
        if (known != levels.cend())
            return *known;
        int result = 1;
        const CellRef ref = d->itemsById.value(parentId);
        if (parentId != 0 && !ref.root) {
            const QModelIndex parentIndex = ref.item ? index(ref.item.data(), 0) : QModelIndex();
            result = parentIndex.isValid() ? getItemLevel(parentIndex) + 1 : -1;
        }
        levels.insert(parentId, result);
        return result;
    };

    bool formatAtLevel = false;
    for (auto it = d->formats.cbegin(); it != d->formats.cend() && !formatAtLevel; ++it)
        formatAtLevel = it.value() == format && levelBelow(it.key().parentId) == level;
    if (!formatAtLevel)
        return -1;
    for (auto it = d->fieldNames.cbegin(); it != d->fieldNames.cend(); ++it) {
        if (it.value() == fieldName && levelBelow(it.key().parentId) == level)
            return it.key().column;
    }
    return -1;
}

// --- pictures -------------------------------------------------------------------------------

void ZAVTreeContainer::slotReceivedPixmap(const QUuid &requestId, const QPixmap &picture)
{
    // Answers for ids that are not pending belong to other objects, or came twice.
    const QList<CellRef> cells = d->pendingPictures.values(requestId);
    if (cells.isEmpty())
        return;
    d->pendingPictures.remove(requestId);
    for (const CellRef &ref : cells) {
        const QModelIndex cell = Access::cellIndex(this, ref);
        // Pictures belong to the first sub-column; the selector the views read stays as it is.
        if (cell.isValid())
            storeCell(cell, picture, PictureRole, 0, false);
    }
}

QT_WARNING_POP
