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
#include <QMultiHash>
#include <QPointer>
#include <QRegExp>
#include <QSet>
#include <QUndoStack>
#include <QXmlAttributes>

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

QVariant mapEntry(const QVariant &stored, quint8 subColumn)
{
    if (stored.userType() != QMetaType::QVariantMap)
        return QVariant();
    return static_cast<const QVariantMap *>(stored.constData())->value(subColumnKey(subColumn));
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

FormaterParam formatOf(const ZAVTreeContainer *c, const QModelIndex &index, quint8 subColumn)
{
    FormaterParam param;
    param.editCode = readCell(c, index, ZAVTreeContainer::EditCodeRole, subColumn).toString();
    param.decimals = readCell(c, index, ZAVTreeContainer::DecimalsRole, subColumn).toInt();
    param.maxLength = readCell(c, index, ZAVTreeContainer::MaxLengthRole, subColumn).toInt();
    param.displaySize = readCell(c, index, ZAVTreeContainer::DisplaySizeRole, subColumn).toInt();
    param.dateFormat = readCell(c, index, ZAVTreeContainer::DateFormatRole, subColumn).toString();
    param.fieldTypes =
        ZAVTreeItemFormater::FieldTypes(readCell(c, index, ZAVTreeContainer::FieldTypesRole, subColumn).toInt());
    param.fieldTypeSettings = ZAVTreeItemFormater::FieldTypeSettings(
        readCell(c, index, ZAVTreeContainer::FieldTypeSettingsRole, subColumn).toInt());
    return param;
}

} // namespace ZAVTreeContainerInternal

QVariant ZAVTreeContainer::data(const QModelIndex &index, int role) const
{
    if (role == SubColumnRole)
        return int(d->subColumn);
    if (role == DisplayTextRole) {
        if (!index.isValid() || index.model() != this)
            return QVariant();
        ZAVBasicTreeItem *item = getItem(index);
        const QString text = mapEntry(item->data(index.column(), ValueRole), d->subColumn).toString();
        return d->formatter.qVariantToDisplayText(text, formatOf(this, index, d->subColumn));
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
        ZAVBasicTreeItem *item = getItem(index);
        const QString text = mapEntry(item->data(index.column(), ValueRole), subColumn).toString();
        return d->formatter.qVariantToDisplayText(text, formatOf(this, index, subColumn));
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
    if (role == ZAVTreeContainer::SubColumnCountRole) {
        const QVariant stored = item->data(column, ZAVTreeContainer::ValueRole);
        return stored.userType() == QMetaType::QVariantMap
                   ? static_cast<const QVariantMap *>(stored.constData())->size()
                   : 0;
    }
    const QVariant stored = item->data(column, role);
    if (stored.isValid())
        return mapEntry(stored, subColumn);
    // The first row of each parent supplies defaults for its siblings.
    ZAVBasicTreeItem *parent = item->parentItem();
    ZAVBasicTreeItem *first = parent ? parent->child(0) : nullptr;
    if (!first || first == item)
        return QVariant();
    return mapEntry(first->data(column, role), subColumn);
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
    d->columnCount = columns;
    if (columns > 0) {
        insertColumns(0, columns);
        CellRef root;
        root.root = true;
        d->itemsById.insert(0, root);
    }
}

void ZAVTreeContainer::applyHeaderAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                             ObjectSettings *settings, const QString &sessionId)
{
    Q_UNUSED(nodeName)
    Q_UNUSED(settings)
    Q_UNUSED(sessionId)
    int column = 0;
    if (ZAVXml::getAttribute(QStringLiteral("C"), attributes, column))
        column -= 1;
    else
        column = 0;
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

void ZAVTreeContainer::applyItemAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                           ObjectSettings *settings, const QString &sessionId)
{
    Q_UNUSED(nodeName)

    int row = 0;
    if (ZAVXml::getAttribute(QStringLiteral("R"), attributes, row))
        row -= 1;
    else
        row = 0;
    int parentId = 0;
    ZAVXml::getAttribute(QStringLiteral("P"), attributes, parentId);
    ZAVBasicTreeItem *parentItem = Access::parentFor(this, d.get(), parentId);

    int subColumn = 0;
    if (ZAVXml::getAttribute(QStringLiteral("SubC"), attributes, subColumn))
        subColumn -= 1;
    else
        subColumn = 0;
    d->subColumn = quint8(subColumn);

    int column = 0;
    const bool hasColumn = ZAVXml::getAttribute(QStringLiteral("C"), attributes, column);
    column = hasColumn ? column - 1 : 0;

    // The first column of an item's first sub-column makes the item.
    if (hasColumn && column == 0 && d->subColumn == 0) {
        auto *item = new ZAVBasicTreeItem(parentItem);
        if (!addItem(parentItem, item, row, AllButUndo))
            delete item;
    }

    int id = 0;
    if (ZAVXml::getAttribute(QStringLiteral("ID"), attributes, id)) {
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
    const int keyParentId = haveCell ? Access::idOf(this, d.get(), cellItem->parentItem()) : 0;
    const int keyRow = haveCell ? cellItem->row() : -1;
    const int keyColumn = haveCell ? cell.column() : -1;

    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("fmt"), attributes, text) && haveCell) {
        storeCell(cell, text, RecordFormatRole, d->subColumn, false);
        d->formats.insert(TreeCellKey{keyParentId, keyRow, keyColumn, d->subColumn, RecordFormatRole}, text);
    }
    if (ZAVXml::getAttribute(QStringLiteral("fld"), attributes, text) && haveCell) {
        storeCell(cell, text, FieldNameRole, d->subColumn, false);
        d->fieldNames.insert(TreeCellKey{keyParentId, keyRow, keyColumn, d->subColumn, FieldNameRole}, text);
    }

    FormaterParam param;
    d->formatter.applyFormatAttribute(attributes, settings, sessionId, param);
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
        param = formatOf(this, cell, d->subColumn);
    }

    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, text))
        storeCell(cell, d->formatter.xmlStringToQVariant(text, param), ValueRole, d->subColumn, false);
    if (ZAVXml::getAttribute(QStringLiteral("tT"), attributes, text))
        storeCell(cell, text, ToolTipRole, d->subColumn, false);
    QColor colour;
    if (ZAVXml::getAttribute(QStringLiteral("BC"), attributes, colour))
        storeCell(cell, colour, BackgroundColorRole, d->subColumn, false);
    if (ZAVXml::getAttribute(QStringLiteral("FC"), attributes, colour))
        storeCell(cell, colour, TextColorRole, d->subColumn, false);

    if (!d->downloader)
        return;
    if (ZAVXml::getAttribute(QStringLiteral("fd"), attributes, text)) {
        const QUuid request =
            d->downloader->requestFileWithFileDownloader(ZAVFileDownloaderInterface::Pixmap, text, sessionId);
        d->pendingPictures.insert(request, d->currentCell);
    }
    if (ZAVXml::getAttribute(QStringLiteral("ic"), attributes, text)) {
        const QUuid request = d->downloader->requestFileWithWebAccess(ZAVFileDownloaderInterface::Pixmap, text,
                                                                      sessionId, QNetworkRequest::PreferNetwork);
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
    ZAVBasicTreeItem *parent = item->parentItem();
    ZAVBasicTreeItem *first = parent ? parent->child(0) : nullptr;
    // A value that is the first row's whole value map adds nothing to what the row shows. Only
    // an associative value can equal a map: others skip the costly mixed-type comparison.
    const int type = value.userType();
    if (first && first != item && (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash)
        && value == first->data(column, ZAVTreeContainer::ValueRole))
        return true;
    QVariantMap map = item->data(column, role).toMap();
    map.insert(subColumnKey(subColumn), value);
    if (undoable)
        return ZAVBasicTreeModel::setData(index, QVariant(map), role);
    // Host data: hooks, signals and view notifications, but nothing for undo.
    return changeData(item, column, map, role, AllButUndo);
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
