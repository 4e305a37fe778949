#include "zavtreeobjectitem.h"

#include "duravo.h"
#include "zavitemroles.h"
#include "zavtreeattributeitem.h"
#include "zavtreemodel.h"
#include "zavtreeobjectmodel.h"

#include <QMimeData>

class ZAVTreeObjectItemPrivate
{
public:
    QString typeName;
    QString extraText;
    bool subObject = false;
    QStringList dropOnObjects;
    // Lookup index, valid for one structure generation.
    quint64 indexGeneration = 0;
    QVector<ZAVTreeAttributeItem *> ordered;
    QHash<QString, ZAVTreeAttributeItem *> byKey;
};

namespace {

ZAVTreeAttributeItem *byFlags(const ZAVTreeObjectItem *item, uint mask)
{
    return ZAVTreeAttributeItem::findAttributeByFlags(const_cast<ZAVTreeObjectItem *>(item),
                                                      ZAVTreeAttributeItem::AttributeType(mask));
}

ZAVTreeAttributeItem *byName(const ZAVTreeObjectItem *item, const QString &name)
{
    return ZAVTreeAttributeItem::findAttributeByName(const_cast<ZAVTreeObjectItem *>(item), name);
}

} // namespace

ZAVTreeObjectItem::ZAVTreeObjectItem(const QString &typeName, QObject *parent)
    : ZAVTreeItem(parent, Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled)
    , d(new ZAVTreeObjectItemPrivate)
{
    setDefaultFlags(getDefaultFlags() | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
    setColumnCount(3);
    setItemKind(ObjectItem);
    d->typeName = typeName;
    ZAVTreeItem::setData(0, typeName, Qt::EditRole);
    setObjectName(typeName);
}

ZAVTreeObjectItem::~ZAVTreeObjectItem() = default;

QVariant ZAVTreeObjectItem::data(int column, int role) const
{
    switch (role) {
    case ZAVTreeRoles::TypeNameRole:
        return d->typeName.isEmpty() ? QStringLiteral("Object") : d->typeName;
    case ZAVTreeRoles::RecordBufferRole:
        return d->extraText;
    case ZAVTreeRoles::PlainNameRole:
        return ZAVTreeItem::data(0, Qt::DisplayRole).toString();
    case ZAVTreeRoles::GroupBoxToolsRole:
        return property("HasGroupBoxTools").toBool();
    default:
        return ZAVTreeItem::data(column, role);
    }
}

bool ZAVTreeObjectItem::setData(int column, const QVariant &value, int role)
{
    if (role == ZAVTreeRoles::RecordBufferRole) {
        d->extraText = value.toString();
        return true;
    }
    if (role == ZAVTreeRoles::TypeNameRole) {
        d->typeName = value.toString();
        return true;
    }
    if (column == 0 && role == Qt::EditRole) {
        if (ZAVTreeAttributeItem *name = byFlags(this, ZAVTreeAttributeItem::AttributeName)) {
            const QString current = name->data(1, Qt::EditRole).toString();
            if (name->setData(1, value, Qt::EditRole)) {
                setObjectName(value.toString());
            } else {
                if (current == objectName())
                    return false;
                setObjectName(current);
            }
        }
    }
    return ZAVTreeItem::setData(column, value, role);
}

QMimeData *ZAVTreeObjectItem::mimeData()
{
    ZAVTreeModel *model = getModel();
    if (!model)
        return nullptr;
    // The address is only ever compared with the live items of the model that the UUID names.
    const quintptr address = reinterpret_cast<quintptr>(this);
    const QByteArray addressBytes(reinterpret_cast<const char *>(&address), sizeof address);
    QStringList pieces;
    pieces << QStringLiteral("UUID#=#%1").arg(model->getUuid().toString());
    pieces << QStringLiteral("ObjectParentName#=#%1").arg(parentItem() ? parentItem()->objectName() : QString());
    pieces << QStringLiteral("Address#=#%1").arg(QString::fromLatin1(addressBytes.toBase64()));
    pieces << QStringLiteral("ObjectTypeName#=#%1").arg(d->typeName);
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("ZAVTreeObjectItem"), ZAVTreeModel::encodeMimeText(pieces.join(QStringLiteral("#SEP#"))));
    mime->setProperty("DropOnObjects", d->dropOnObjects);
    return mime;
}

QString ZAVTreeObjectItem::getTypeName() const
{
    return d->typeName;
}

QString ZAVTreeObjectItem::getName() const
{
    return getDomElement().attribute(QStringLiteral("Name"));
}

void ZAVTreeObjectItem::setTypeName(const QString &typeName)
{
    d->typeName = typeName;
}

bool ZAVTreeObjectItem::isSubObject() const
{
    return d->subObject;
}

void ZAVTreeObjectItem::setSubObjectMark(bool mark)
{
    d->subObject = mark;
}

QStringList ZAVTreeObjectItem::getDropOnObjects() const
{
    return d->dropOnObjects;
}

void ZAVTreeObjectItem::setDropOnObjects(QStringList types)
{
    d->dropOnObjects = std::move(types);
}

double ZAVTreeObjectItem::x() const
{
    ZAVTreeAttributeItem *a = byFlags(this, ZAVTreeAttributeItem::AttributeX);
    return a ? a->data(1, Qt::DisplayRole).toDouble() : -1.0;
}

void ZAVTreeObjectItem::setX(double x)
{
    if (ZAVTreeAttributeItem *a = byFlags(this, ZAVTreeAttributeItem::AttributeX))
        a->setData(1, x, Qt::EditRole);
}

double ZAVTreeObjectItem::y() const
{
    ZAVTreeAttributeItem *a = byFlags(this, ZAVTreeAttributeItem::AttributeY);
    return a ? a->data(1, Qt::DisplayRole).toDouble() : -1.0;
}

void ZAVTreeObjectItem::setY(double y)
{
    if (ZAVTreeAttributeItem *a = byFlags(this, ZAVTreeAttributeItem::AttributeY))
        a->setData(1, y, Qt::EditRole);
}

int ZAVTreeObjectItem::col() const
{
    ZAVTreeAttributeItem *a = byName(this, QStringLiteral("C"));
    return a ? int(a->data(1, Qt::DisplayRole).toDouble()) : -1;
}

void ZAVTreeObjectItem::setCol(int col)
{
    if (ZAVTreeAttributeItem *a = byName(this, QStringLiteral("C")))
        a->setData(1, col, Qt::EditRole);
}

QString ZAVTreeObjectItem::itemName() const
{
    ZAVTreeAttributeItem *a = byFlags(this, ZAVTreeAttributeItem::AttributeName);
    return a ? a->data(1, Qt::DisplayRole).toString() : QString();
}

void ZAVTreeObjectItem::setItemName(const QString &name)
{
    if (ZAVTreeAttributeItem *a = byFlags(this, ZAVTreeAttributeItem::AttributeName))
        a->setData(1, name, Qt::EditRole);
    setData(0, name, Qt::EditRole);
    setData(0, name, Qt::DisplayRole);
    setObjectName(name);
}

QString ZAVTreeObjectItem::itemText() const
{
    ZAVTreeAttributeItem *a = byName(this, QStringLiteral("T"));
    return a ? a->data(1, Qt::DisplayRole).toString() : QString();
}

void ZAVTreeObjectItem::setItemText(const QString &text)
{
    ZAVTreeAttributeItem *a = byName(this, QStringLiteral("Text"));
    if (!a)
        a = byName(this, QStringLiteral("T"));
    if (a)
        a->setData(1, text, Qt::EditRole);
}

QString ZAVTreeObjectItem::layoutType() const
{
    ZAVTreeAttributeItem *a = byName(this, QStringLiteral("layout"));
    return a ? a->data(1, Qt::DisplayRole).toString() : QString();
}

void ZAVTreeObjectItem::setLayoutType(const QString &layout)
{
    if (ZAVTreeAttributeItem *a = byName(this, QStringLiteral("Layout")))
        a->setData(1, layout, Qt::EditRole);
}

QVariant ZAVTreeObjectItem::attributeValueByType(uint mask) const
{
    ZAVTreeAttributeItem *a = byFlags(this, mask);
    return a ? a->data(1, Qt::DisplayRole) : QVariant(0);
}

const QVector<ZAVTreeAttributeItem *> &ZAVTreeObjectItem::orderedAttributes() const
{
    if (d->indexGeneration != structureGeneration()) {
        const QList<ZAVTreeAttributeItem *> all =
            ZAVTreeAttributeItem::collectAttributeItems(const_cast<ZAVTreeObjectItem *>(this));
        d->ordered = all.toVector();
        d->byKey.clear();
        for (ZAVTreeAttributeItem *a : all) {
            const QString key = a->data(0, Qt::UserRole).toString();
            if (!d->byKey.contains(key))
                d->byKey.insert(key, a);
        }
        d->indexGeneration = structureGeneration();
    }
    return d->ordered;
}

ZAVTreeAttributeItem *ZAVTreeObjectItem::attributeByKey(const QString &key) const
{
    orderedAttributes();
    return d->byKey.value(key);
}

void ZAVTreeObjectItem::reloadAttributes()
{
    const QList<ZAVTreeItem *> children = getChildItems();
    for (int i = children.size() - 1; i >= 0; --i) {
        ZAVTreeItem *child = children.at(i);
        if (!child->isType(AttributeItem))
            continue;
        removeChild(child, ZAVTreeModelTypes::ReloadEdit);
        delete child;
    }
    ZAVTreeObjectModel::createAttributeItems(d->typeName, this, false);
}

ZAVTreeObjectItem *ZAVTreeObjectItem::fromMimeData(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(QStringLiteral("ZAVTreeObjectItem")))
        return nullptr;
    const QHash<QString, QString> entries = GetDuravo()->convertToHash(ZAVTreeModel::decodeMimeData(mime));
    const QUuid uuid(entries.value(QStringLiteral("UUID")));
    const QByteArray address = QByteArray::fromBase64(entries.value(QStringLiteral("Address")).toLatin1());
    if (uuid.isNull() || address.size() != int(sizeof(quintptr)))
        return nullptr;
    ZAVTreeObjectModel *model = ZAVTreeObjectModel::findModel(uuid);
    if (!model)
        return nullptr;
    quintptr wanted = 0;
    memcpy(&wanted, address.constData(), sizeof wanted);
    return model->findLiveObjectItem(wanted);
}

void ZAVTreeObjectItem::slotAdjustObjectSize(bool) {}

void ZAVTreeObjectItem::slotAdjustObjectSize()
{
    slotAdjustObjectSize(true);
}
