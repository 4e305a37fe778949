#include "zavtreeobjectmodel.h"

#include "duravo.h"
#include "zavitemroles.h"
#include "zavtreeattributeitem.h"
#include "zavtreeobjectitem.h"
#include "zavvalidfieldsource.h"
#include "zavxml.h"

#include <QFont>
#include <QPointer>

class ZAVTreeObjectModelPrivate
{
public:
    ZAVTreeObjectModel::SubDisplayModes subDisplayModes;
    QList<QPointer<ZAVTreeAttributeItem>> assignmentItems;
    QPointer<ZAVTreeItem> recordLink;
};

namespace {

QHash<QUuid, ZAVTreeObjectModel *> &liveModels()
{
    static QHash<QUuid, ZAVTreeObjectModel *> models;
    return models;
}

// The exact-name flags, tested in this order; the first match wins.
uint nameFlag(const QString &name, const QString &typeName)
{
    using A = ZAVTreeAttributeItem;
    static const QList<QPair<QString, uint>> names{
        {"x", A::AttributeX},       {"y", A::AttributeY},        {"w", A::AttributeWidth},
        {"h", A::AttributeHeight},  {"Name", A::AttributeName},  {"T", A::AttributeTitle},
        {"title", A::AttributeTitle}, {"C", A::AttributeColumn}, {"Col", A::AttributeColumn},
        {"sz", A::AttributeSize},   {"size", A::AttributeSize},  {"d", A::AttributeDecimals},
        {"dec", A::AttributeDecimals}, {"ft", A::AttributeFieldType}, {"fld", A::AttributeField},
        {"fmt", A::AttributeFormat}, {"ref", A::AttributeReference}, {"da", A::AttributeDisplayAttribute},
        {"input", A::AttributeInput}, {"font", A::AttributeFont}, {"FC", A::AttributeForeground},
        {"BC", A::AttributeBackground}};
    for (const auto &entry : names) {
        if (entry.first == name)
            return entry.second;
    }
    if (name == QLatin1String("rows") && typeName == QLatin1String("Table"))
        return A::AttributeRows;
    return 0;
}

int intAttribute(const QDomElement &e, const char *name, int absent)
{
    if (!e.hasAttribute(QLatin1String(name)))
        return absent;
    return e.attribute(QLatin1String(name)).toInt();
}

} // namespace

ZAVTreeObjectModel::ZAVTreeObjectModel(QObject *parent)
    : ZAVTreeModel(parent)
    , d(new ZAVTreeObjectModelPrivate)
{
    auto *root = new ZAVTreeObjectItem(QStringLiteral("Root"));
    root->setData(0, tr("Name"), Qt::DisplayRole);
    root->setData(1, tr("Value"), Qt::DisplayRole);
    setRootItem(root);
    setUuid(QUuid::createUuid());
    liveModels().insert(getUuid(), this);
}

ZAVTreeObjectModel::~ZAVTreeObjectModel()
{
    liveModels().remove(getUuid());
}

ZAVTreeObjectModel *ZAVTreeObjectModel::findModel(const QUuid &uuid)
{
    return uuid.isNull() ? nullptr : liveModels().value(uuid);
}

ZAVTreeObjectItem *ZAVTreeObjectModel::findLiveObjectItem(quintptr address) const
{
    ZAVTreeItem *root = getRootItem();
    if (!root)
        return nullptr;
    if (reinterpret_cast<quintptr>(root) == address)
        return qobject_cast<ZAVTreeObjectItem *>(root);
    const QList<ZAVTreeObjectItem *> items = root->findChildren<ZAVTreeObjectItem *>();
    for (ZAVTreeObjectItem *item : items) {
        if (reinterpret_cast<quintptr>(item) == address && item->getModel() == this)
            return item;
    }
    return nullptr;
}

ZAVTreeObjectItem *ZAVTreeObjectModel::getObjectRootItem() const
{
    return qobject_cast<ZAVTreeObjectItem *>(getRootItem());
}

ZAVTreeObjectItem *ZAVTreeObjectModel::findObjectItem(const QString &name) const
{
    ZAVTreeObjectItem *root = getObjectRootItem();
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    return root->findChild<ZAVTreeObjectItem *>(name);
}

QHash<QString, ZAVTreeItem *> ZAVTreeObjectModel::getObjectNameTable() const
{
    QHash<QString, ZAVTreeItem *> table;
    ZAVTreeItem *top = getDisplayRootItem() ? getDisplayRootItem() : getRootItem();
    if (!top)
        return table;
    auto add = [&table](ZAVTreeItem *item) {
        auto *object = qobject_cast<ZAVTreeObjectItem *>(item);
        if (object && !object->isSubObject() && !object->objectName().isEmpty())
            table.insert(object->objectName(), object);
    };
    if (top != getRootItem())
        add(top);
    const QList<ZAVTreeObjectItem *> items = top->findChildren<ZAVTreeObjectItem *>();
    for (ZAVTreeObjectItem *item : items) {
        if (item->getModel() == this)
            add(item);
    }
    return table;
}

ZAVTreeObjectModel::SubDisplayModes ZAVTreeObjectModel::getSubDisplayModes() const
{
    return d->subDisplayModes;
}

ZAVTreeObjectModel::SubDisplayModes &ZAVTreeObjectModel::subDisplayModes()
{
    return d->subDisplayModes;
}

QList<ZAVTreeAttributeItem *> ZAVTreeObjectModel::getAssignmentItems() const
{
    QList<ZAVTreeAttributeItem *> items;
    for (const QPointer<ZAVTreeAttributeItem> &item : d->assignmentItems) {
        if (item)
            items.append(item);
    }
    return items;
}

void ZAVTreeObjectModel::slotAddNewAssignmentItem(ZAVTreeAttributeItem *item, ZAVTreeModelTypes::ActionOptions options)
{
    if (!item || options.testFlag(FromUndoRedo))
        return;
    if (!d->assignmentItems.contains(item))
        d->assignmentItems.append(item);
}

void ZAVTreeObjectModel::slotRemoveAssignmentItem(ZAVTreeAttributeItem *item, ZAVTreeModelTypes::ActionOptions options)
{
    if (!item || options.testFlag(FromUndoRedo))
        return;
    d->assignmentItems.removeAll(item);
    item->setAttributeFlag(ZAVTreeAttributeItem::AttributeAssignment, false);
}

QDomElement ZAVTreeObjectModel::findObjectTypeDefinition(ZAVTreeObjectItem *item, const QString &parentType)
{
    const QDomDocument doc = ZAVXml::getDocObjectAttributes();
    const QDomElement all = doc.documentElement().firstChildElement(QStringLiteral("ObjectAttributes"));
    if (all.isNull() || !item || item->getTypeName().isEmpty())
        return QDomElement();
    const QString type = item->getTypeName();
    QDomElement candidate = all.firstChildElement(type);
    if (!candidate.isNull() && candidate.hasAttribute(QStringLiteral("dropOnObjects"))) {
        QString parent = parentType;
        if (parent.isEmpty()) {
            ZAVTreeItem *p = item->parentItem();
            auto *parentObject = qobject_cast<ZAVTreeObjectItem *>(p);
            parent = parentObject ? parentObject->getTypeName() : QString();
        }
        while (!candidate.isNull()
               && !candidate.attribute(QStringLiteral("dropOnObjects")).split(QStringLiteral("#SEP#")).contains(parent))
            candidate = candidate.nextSiblingElement(type);
    }
    if (candidate.isNull())
        candidate = all.firstChildElement(QStringLiteral("UnknownObject"));
    return candidate;
}

ZAVTreeAttributeItem *ZAVTreeObjectModel::findOrCreateGroupItem(const QString &name, ZAVTreeObjectItem *objectItem,
                                                                int sortNumber)
{
    if (!objectItem)
        return nullptr;
    const QList<ZAVTreeItem *> children = objectItem->getChildItems();
    for (ZAVTreeItem *child : children) {
        auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(child);
        if (attribute && attribute->getAttributeType().testFlag(ZAVTreeAttributeItem::AttributeHeader)
            && attribute->getAttributeName() == name)
            return attribute;
    }
    auto *group = new ZAVTreeAttributeItem(name);
    group->setAttributeType(ZAVTreeAttributeItem::AttributeHeader);
    QFont bold;
    bold.setBold(true);
    group->setData(0, bold, Qt::FontRole);
    group->setData(0, sortNumber, ZAVTreeRoles::ItemNumberRole);
    ZAVTreeModel *model = objectItem->getModel();
    if (model)
        model->appendItem(group, objectItem);
    else
        objectItem->insertChild(objectItem->childCount(), group, ZAVTreeModelTypes::QuietAppend);
    return group;
}

bool ZAVTreeObjectModel::createAttributeItems(const QString &typeName, ZAVTreeObjectItem *item, bool initialValues)
{
    if (typeName.isEmpty() || !item)
        return false;
    auto *model = qobject_cast<ZAVTreeObjectModel *>(item->getModel());
    if (!model)
        return false;
    item->setData(0, typeName, ZAVTreeRoles::AliasRole);
    QDomElement element = item->getDomElement();
    if (element.isNull())
        return false;
    const QDomElement definition = findObjectTypeDefinition(item, QString());
    const QDomElement groups = definition.firstChildElement(QStringLiteral("Groups"));
    for (QDomElement g = groups.firstChildElement(); !g.isNull(); g = g.nextSiblingElement()) {
        ZAVTreeAttributeItem *group = findOrCreateGroupItem(g.tagName(), item, intAttribute(g, "sortGroup", -1));
        for (QDomElement a = g.firstChildElement(); !a.isNull(); a = a.nextSiblingElement()) {
            const QString name = a.attribute(QStringLiteral("name"));
            const int dataType = ZAVTreeAttributeItem::dataTypeFromWord(a.attribute(QStringLiteral("type")));
            uint flags = 0;
            if (intAttribute(a, "mandatory", 0) == 1)
                flags |= ZAVTreeAttributeItem::AttributeMandatory;
            const int expert = intAttribute(a, "expert", 0);
            if (expert == 1)
                flags |= ZAVTreeAttributeItem::AttributeExpert;
            else if (expert == 2)
                flags |= ZAVTreeAttributeItem::AttributeHidden;
            if (intAttribute(a, "translatable", 0) == 1)
                flags |= ZAVTreeAttributeItem::AttributeTranslatable;
            flags |= nameFlag(name, typeName);
            if (name.contains(QLatin1String("Variable")))
                flags |= ZAVTreeAttributeItem::AttributeVariable;
            else if (name.contains(QLatin1String("Indicator")))
                flags |= ZAVTreeAttributeItem::AttributeIndicator;
            const QString compositeKey = a.attribute(QStringLiteral("compositeKey"));
            QHash<QString, QVariant> properties;
            if (!compositeKey.isEmpty()) {
                flags |= ZAVTreeAttributeItem::AttributeCompositeKey;
                properties.insert(QStringLiteral("CompositeKeyValue"), compositeKey);
            }
            QMap<QString, QVariant> choices;
            const QDomNodeList values = a.elementsByTagName(QStringLiteral("Value"));
            for (int i = 0; i < values.size(); ++i) {
                const QDomElement v = values.at(i).toElement();
                choices.insert(v.attribute(QStringLiteral("T")),
                               ZAVTreeAttributeItem::fromString(dataType, v.attribute(QStringLiteral("value"))));
            }
            if (!values.isEmpty() && intAttribute(a, "mandatory", 0) == 0 && dataType == ZAVTreeAttributeItem::StringType)
                choices.insert(QString(QLatin1String("")), QString(QLatin1String("")));
            model->createAttributeItem(name, a.attribute(QStringLiteral("displayName")),
                                       a.attribute(QStringLiteral("defaultValue")),
                                       a.attribute(QStringLiteral("description")), false, false, item, element,
                                       dataType, flags,
                                       initialValues ? a.attribute(QStringLiteral("initValue")) : QString(), group,
                                       a.attribute(QStringLiteral("values")), choices,
                                       intAttribute(a, "sortGroup", -1), properties);
        }
    }
    return true;
}

ZAVTreeAttributeItem *ZAVTreeObjectModel::createAttributeItem(
    const QString &name, const QString &displayName, const QString &defaultText, const QString &description,
    bool nameDrop, bool valueDrop, ZAVTreeObjectItem *objectItem, const QDomElement &element, int dataType,
    uint attributeType, const QString &initValue, ZAVTreeItem *parentItem, const QString &predefinedText,
    const QMap<QString, QVariant> &predefinedItems, int itemNumber, const QHash<QString, QVariant> &properties)
{
    Q_UNUSED(objectItem)
    auto *item = new ZAVTreeAttributeItem(name, displayName, defaultText, dataType);
    item->setDomElement(element);
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        item->setItemProperty(it.key(), it.value());
    if (itemNumber >= 0)
        item->setData(0, itemNumber, ZAVTreeRoles::ItemNumberRole);
    appendItem(item, parentItem);
    item->setNameDropEnabled(nameDrop);
    item->setValueDropEnabled(valueDrop);
    item->setAttributeType(ZAVTreeAttributeItem::AttributeType(attributeType));
    if (!initValue.isEmpty())
        item->setItemProperty(QStringLiteral("initValue"), item->valueFromString(initValue));
    if (!predefinedText.isEmpty())
        item->setPredefinedItems(predefinedText);
    else if (!predefinedItems.isEmpty())
        item->setPredefinedItems(predefinedItems);
    connect(item, &ZAVTreeAttributeItem::signalNewAssignmentAttribute, this,
            &ZAVTreeObjectModel::slotAddNewAssignmentItem, Qt::DirectConnection);
    connect(item, &ZAVTreeAttributeItem::signalRemoveAssignmentAttribute, this,
            &ZAVTreeObjectModel::slotRemoveAssignmentItem, Qt::DirectConnection);
    item->setData(0, description, ZAVTreeRoles::DescriptionRole);
    item->setData(0, description, Qt::ToolTipRole);
    item->setData(2, GetDuravo()->createPixmap(QStringLiteral("property_clear.png"), QSize(16, 16), QString()),
                  Qt::DecorationRole);
    // The element's own value, when it has one, is the current value.
    item->initFromElement(element);
    return item;
}

ZAVTreeItem *ZAVTreeObjectModel::getRecordLink() const
{
    return d->recordLink;
}

void ZAVTreeObjectModel::setRecordLink(ZAVTreeItem *item)
{
    d->recordLink = item;
}

QHash<QString, QStringList> ZAVTreeObjectModel::getValidFields(int mask) const
{
    if (!d->recordLink)
        return {};
    const auto *source = dynamic_cast<const ZAVValidFieldSource *>(d->recordLink->getModel());
    return source ? source->getValidFields(mask) : QHash<QString, QStringList>();
}
