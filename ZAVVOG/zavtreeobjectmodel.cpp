#include "zavtreeobjectmodel.h"

#include "duravo.h"
#include "logmodule.h"
#include "zavitemroles.h"
#include "zavtreeattributeitem.h"
#include "zavtreeobjectitem.h"
#include "zavtreemultiattributeitem.h"
#include "zavvalidfieldsource.h"
#include "zavxml.h"
#include "conditionstring.h"

#include <QColor>
#include <QFont>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <QTimer>
#include <QVector>

class ZAVTreeObjectModelPrivate
{
public:
    ZAVTreeModel::AuthorityStates authority;
    QPointer<ZAVTreeItem> recordLink;
    QStringList unassignedVariables;
    QList<QPointer<ZAVTreeAttributeItem>> assignmentItems;
    QList<AssignmentString> pendingFieldRemovals;
    QTimer *firstCleanUp = nullptr;
    QTimer *secondCleanUp = nullptr;
    ZAVTreeObjectModel::SubDisplayModes subDisplayModes;
    ZAVTreeObjectItem *intersection = nullptr;
    // The decorations of the rows, looked up once per model: a display has thousands of rows
    // and the lookup of an image that is not installed probes the file system every time.
    // Held as variants: every row stores the same shared value instead of a copy of its own.
    QHash<QString, QVariant> images;
};

namespace {

QHash<QUuid, ZAVTreeObjectModel *> &liveModels()
{
    static QHash<QUuid, ZAVTreeObjectModel *> models;
    return models;
}

// The object-type definitions by tag, variants in document order. Built once per catalogue
// document: the session reads the catalogue once per process, and looking a type up must not
// walk the whole catalogue for every object of a display.
struct DefinitionIndex
{
    QDomElement builtFor;
    QHash<QString, QVector<QDomElement>> byTag;
    QDomElement unknown;
};

const DefinitionIndex &definitionIndex()
{
    static DefinitionIndex index;
    const QDomElement types =
        ZAVXml::getDocObjectAttributes().documentElement().firstChildElement(QStringLiteral("ObjectAttributes"));
    // The index holds the element it was built from, so a later catalogue can never reuse its
    // address and pass for it.
    if (types != index.builtFor || index.builtFor.isNull()) {
        index.byTag.clear();
        index.builtFor = types;
        index.unknown = types.firstChildElement(QStringLiteral("UnknownObject"));
        for (QDomElement e = types.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            index.byTag[e.tagName()].append(e);
    }
    return index;
}

// The exact-name flags, tested in this order; the first match wins.
uint nameFlag(const QString &name, const QString &typeName)
{
    using A = ZAVTreeAttributeItem;
    static const QList<QPair<QString, uint>> names{
        {QStringLiteral("x"), A::AttributeX},           {QStringLiteral("y"), A::AttributeY},
        {QStringLiteral("w"), A::AttributeWidth},       {QStringLiteral("h"), A::AttributeHeight},
        {QStringLiteral("Name"), A::AttributeName},     {QStringLiteral("T"), A::AttributeTitle},
        {QStringLiteral("title"), A::AttributeTitle},   {QStringLiteral("C"), A::AttributeColumn},
        {QStringLiteral("Col"), A::AttributeColumn},    {QStringLiteral("sz"), A::AttributeSize},
        {QStringLiteral("size"), A::AttributeSize},     {QStringLiteral("d"), A::AttributeDecimals},
        {QStringLiteral("dec"), A::AttributeDecimals},  {QStringLiteral("ft"), A::AttributeFieldType},
        {QStringLiteral("fld"), A::AttributeField},     {QStringLiteral("fmt"), A::AttributeFormat},
        {QStringLiteral("ref"), A::AttributeReference}, {QStringLiteral("da"), A::AttributeDisplayAttribute},
        {QStringLiteral("input"), A::AttributeInput},   {QStringLiteral("font"), A::AttributeFont},
        {QStringLiteral("FC"), A::AttributeForeground}, {QStringLiteral("BC"), A::AttributeBackground}};
    for (const auto &entry : names) {
        if (entry.first == name)
            return entry.second;
    }
    if (name == QLatin1String("rows") && typeName == QLatin1String("Table"))
        return A::AttributeRows;
    return 0;
}

// Integer attributes of a definition: base 10, a text that is no number reads as 0.
int intAttribute(const QDomElement &e, const QString &name, int absent)
{
    if (!e.hasAttribute(name))
        return absent;
    return e.attribute(name).toInt();
}

QPixmap lookUpImage(const QString &name)
{
    return GetDuravo()->createPixmap(name, QSize(16, 16), QString());
}

QString attributeKey(ZAVTreeAttributeItem *item)
{
    return item->data(0, Qt::UserRole).toString();
}

const QString kDropOnObjects = QStringLiteral("dropOnObjects");
const QString kSep = QStringLiteral("#SEP#");

} // namespace

QPixmap ZAVTreeObjectModel::rowImage(ZAVTreeItem *item, const QString &name)
{
    return rowImageValue(item, name).value<QPixmap>();
}

QVariant ZAVTreeObjectModel::rowImageValue(ZAVTreeItem *item, const QString &name)
{
    auto *model = item ? qobject_cast<ZAVTreeObjectModel *>(item->getModel()) : nullptr;
    if (!model)
        return lookUpImage(name);
    auto found = model->d->images.constFind(name);
    if (found == model->d->images.constEnd())
        found = model->d->images.insert(name, lookUpImage(name));
    return *found;
}

ZAVTreeObjectModel::ZAVTreeObjectModel(QObject *parent)
    : ZAVTreeModel(parent)
    , d(new ZAVTreeObjectModelPrivate)
{
    // Queued connections and signal spies take the mode map by value.
    qRegisterMetaType<SubDisplayModes>();
    auto *root = new ZAVTreeObjectItem(QStringLiteral("Root"));
    setRootItem(root);
    beginInsertColumns(QModelIndex(), 0, 2);
    endInsertColumns();
    // The header texts; the root is no screen object, so its object name stays "Root".
    root->setData(0, tr("Name"), Qt::DisplayRole);
    root->setData(1, tr("Value"), Qt::DisplayRole);
    root->setData(0, QSize(150, 30), Qt::SizeHintRole);
    connect(this, &QAbstractItemModel::dataChanged, this, &ZAVTreeObjectModel::slotSetObjectItemName);
    d->firstCleanUp = new QTimer(this);
    d->secondCleanUp = new QTimer(this);
    for (QTimer *timer : {d->firstCleanUp, d->secondCleanUp}) {
        timer->setSingleShot(true);
        timer->setInterval(200);
        connect(timer, &QTimer::timeout, this, &ZAVTreeObjectModel::slotCleanUpAssignments);
    }
    setUuid(QUuid::createUuid());
    liveModels().insert(getUuid(), this);
}

ZAVTreeObjectModel::~ZAVTreeObjectModel()
{
    liveModels().remove(getUuid());
    if (d->intersection) {
        // The intersection stands for several objects and owns no element of the display.
        if (d->intersection->parentItem())
            removeItem(d->intersection, ActionOptions(KeepDocument));
        delete d->intersection;
        d->intersection = nullptr;
    }
    delete d->firstCleanUp;
    d->firstCleanUp = nullptr;
    delete d->secondCleanUp;
    d->secondCleanUp = nullptr;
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

// --- building and lookup ------------------------------------------------------------------

QString ZAVTreeObjectModel::elementMode(const QDomElement &element)
{
    const QString test = element.parentNode().toElement().attribute(QStringLiteral("test"));
    for (const char *mode : {"MDE", "MFS", "ONT"}) {
        if (test.contains(QLatin1String(mode)))
            return QLatin1String(mode);
    }
    return QStringLiteral("Default");
}

void ZAVTreeObjectModel::buildFromElement(ZAVTreeItem *parent, const QDomElement &element)
{
    const QString name = element.attribute(QStringLiteral("Name"));
    const QString mode = elementMode(element);
    const auto known = d->subDisplayModes.constFind(name);
    if (known != d->subDisplayModes.constEnd() && known->contains(mode))
        return;
    ZAVTreeObjectItem *item = ZAVTreeObjectItem::createFromElement(element, this, parent, -1, ActionOptions());
    if (!item)
        return;
    d->subDisplayModes[name].insert(mode, item);
    setDisplayRootItem(item);
}

ZAVTreeObjectItem *ZAVTreeObjectModel::findObjectItem(const QString &name) const
{
    ZAVTreeItem *top = getDisplayRootItem();
    if (!top)
        return nullptr;
    if (top->objectName() == name)
        return qobject_cast<ZAVTreeObjectItem *>(top);
    return top->findChild<ZAVTreeObjectItem *>(name);
}

QModelIndex ZAVTreeObjectModel::indexOfObjectItem(const QString &name) const
{
    ZAVTreeObjectItem *item = findObjectItem(name);
    return item ? index(item, 0) : QModelIndex();
}

ZAVTreeObjectItem *ZAVTreeObjectModel::modeObjectItem(const QString &subDisplayName, const QString &mode) const
{
    return d->subDisplayModes.value(subDisplayName).value(mode);
}

void ZAVTreeObjectModel::updateSubDisplayModes()
{
    d->subDisplayModes.clear();
    static const QRegularExpression quotedMode(QStringLiteral("'([A-Za-z_0-9]*)'"));
    const QList<ZAVTreeObjectItem *> controls = ZAVTreeObjectItem::collectChildObjects(getRootItem(), true);
    for (ZAVTreeObjectItem *control : controls) {
        QMap<QString, ZAVTreeObjectItem *> modes;
        QString name;
        for (ZAVTreeObjectItem *child : ZAVTreeObjectItem::collectChildObjects(control, true)) {
            if (child->getTypeName() == QLatin1String("SubDisplay")) {
                modes.insert(QStringLiteral("Default"), child);
                name = child->getName();
                continue;
            }
            if (child->getTypeName() != QLatin1String("Choose"))
                continue;
            for (ZAVTreeObjectItem *mode : ZAVTreeObjectItem::collectChildObjects(child, true)) {
                if (mode->childCount() == 0)
                    continue;
                ZAVTreeItem *first = mode->child(0);
                const QDomElement element = mode->getDomElement();
                if (element.tagName() == QLatin1String("xsl:otherwise")) {
                    const QList<ZAVTreeObjectItem *> objects = ZAVTreeObjectItem::collectChildObjects(mode, true);
                    modes.insert(QStringLiteral("Default"), objects.value(0));
                } else if (element.tagName() == QLatin1String("xsl:when")) {
                    const QRegularExpressionMatch match = quotedMode.match(element.attribute(QStringLiteral("test")));
                    QString text = match.hasMatch() ? match.captured(0) : QString();
                    text.remove(QLatin1Char('\''));
                    modes.insert(text, qobject_cast<ZAVTreeObjectItem *>(first));
                }
                name = first->getName();
            }
        }
        if (!name.isEmpty())
            d->subDisplayModes.insert(name, modes);
    }
    emit signalChangesToSubDisplay(d->subDisplayModes);
}

bool ZAVTreeObjectModel::afterInsertItem(ZAVTreeItem *parent, ZAVTreeItem *item, int row, ActionOptions options)
{
    Q_UNUSED(row)
    if (auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(item)) {
        if (!options.testFlag(FromUndoRedo)
            || !attribute->getAttributeType().testFlag(ZAVTreeAttributeItem::AttributeCondition))
            return true;
        QDomElement owner = parent ? parent->getDomElement() : QDomElement();
        QDomElement element = attribute->getDomElement();
        if (owner.isNull() || element.isNull())
            return true;
        if (element.nodeName() == QLatin1String("xsl:when")) {
            QDomElement choose = owner.firstChildElement(QStringLiteral("xsl:choose"));
            if (choose.isNull())
                return true;
            choose.appendChild(element);
        } else if (element.nodeName() == QLatin1String("xsl:choose")) {
            owner.appendChild(element);
        } else {
            const QVariant value = attribute->data(0, Qt::EditRole);
            QString expression = value.toString();
            ConditionString condition;
            if (value.userType() == qMetaTypeId<ConditionString>())
                expression = value.value<ConditionString>().getConditionString();
            else if (condition.setConditionString(expression) || condition.setDisplayString(expression))
                expression = condition.getConditionString();
            QDomElement branch =
                ZAVXml::searchAttributeNode(owner, QStringLiteral("xsl:when"), QStringLiteral("test"), expression);
            if (branch.isNull())
                return true;
            branch.appendChild(element);
        }
        QDomElement innermost = element;
        while (!innermost.firstChildElement().isNull())
            innermost = innermost.firstChildElement();
        attribute->initFromElement(innermost);
        return true;
    }
    if (auto *object = qobject_cast<ZAVTreeObjectItem *>(item)) {
        const QString type = object->getTypeName();
        if (type == QLatin1String("SubDisplay") || type == QLatin1String("Modus")) {
            updateSubDisplayModes();
            emit signalSwitchToSubDisplay(QString());
        }
        if (options.testFlag(FromUndoRedo))
            emit signalSelectItems(index(object, 0));
    }
    return true;
}

QMimeData *ZAVTreeObjectModel::itemMimeData(const QModelIndexList &indexes) const
{
    for (const QModelIndex &i : indexes) {
        // Only indexes of this model carry one of its items.
        if (i.row() < 0 || i.column() < 0 || i.model() != this)
            continue;
        ZAVTreeItem *item = getItem(i);
        return item ? item->mimeData() : nullptr;
    }
    return nullptr;
}

QString ZAVTreeObjectModel::assignmentDisplayText(const QString &text)
{
    if (text.isEmpty())
        return QString();
    QString shown = text;
    shown.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('$'));
    shown.replace(QLatin1Char('-'), QStringLiteral(": "));
    return shown;
}

bool ZAVTreeObjectModel::changeObjectType(ZAVTreeItem *item, const QString &typeName)
{
    auto *object = qobject_cast<ZAVTreeObjectItem *>(item);
    if (typeName.isEmpty() || !object || object->getModel() != this)
        return false;
    ZAVTreeItem *parent = object->parentItem();
    QDomElement element = object->getDomElement();
    if (!parent || element.isNull() || element.parentNode().isNull())
        return false;
    QDomElement copy = ZAVTreeObjectItem::convertChoiceElement(element.cloneNode(true).toElement(), typeName);
    copy.setTagName(typeName);
    ZAVTreeObjectItem::cleanElementForType(copy);

    // Whether the new type makes an object with a definition is tried apart from the display
    // first: the old object must not go when nothing can take its place.
    {
        ZAVTreeObjectModel trial;
        auto *trialParent = new ZAVTreeObjectItem(qobject_cast<ZAVTreeObjectItem *>(parent) ? parent->getTypeName()
                                                                                           : QStringLiteral("Root"));
        trial.appendItem(trialParent, trial.getRootItem());
        ZAVTreeObjectItem *made = ZAVTreeObjectItem::createFromElement(copy.cloneNode(true).toElement(), &trial,
                                                                       trialParent, -1, ActionOptions(QuietAppend));
        if (!made || findObjectTypeDefinition(made, QString()).isNull())
            return false;
    }

    const int row = object->row();
    const QString macro = tr("Change Object");
    beginCommandMacro(macro);
    // The copy takes the old element's place among its siblings.
    element.parentNode().insertBefore(copy, element);
    removeItem(object, ActionOptions(UserEdit));
    ZAVTreeObjectItem *made = ZAVTreeObjectItem::createFromElement(copy, this, parent, row, ActionOptions(UserEdit));
    // Texts only the dropped attributes referred to go with them, in the same undo step.
    if (made)
        made->removeUnreferencedTranslations();
    endCommandMacro(macro);
    return made != nullptr;
}

QModelIndex ZAVTreeObjectModel::createIntersectionItem(const QModelIndexList &indexes)
{
    using A = ZAVTreeAttributeItem;
    if (indexes.size() < 2)
        return QModelIndex();
    auto *first = qobject_cast<ZAVTreeObjectItem *>(getItem(indexes.first()));
    if (!first || first == getRootItem())
        return QModelIndex();
    if (d->intersection) {
        if (d->intersection->parentItem())
            removeItem(d->intersection, ActionOptions(KeepDocument));
        d->intersection->deleteLater();
        d->intersection = nullptr;
    }
    ZAVTreeObjectItem *copy = first->duplicate(true);
    if (!copy)
        return QModelIndex();
    // Quietly: the intersection stands for several objects and is no part of the document.
    if (!appendItem(copy, getRootItem())) {
        delete copy;
        return QModelIndex();
    }
    d->intersection = copy;
    const QString name = QStringLiteral("Intersection");
    copy->ZAVTreeItem::setData(0, name, Qt::EditRole);
    copy->setData(0, name, ZAVTreeRoles::TypeNameRole);
    copy->setObjectName(name);

    QList<ZAVTreeMultiAttributeItem *> rows;
    QList<QPointer<A>> attributes;
    for (A *attribute : copy->getAttributeItems())
        attributes.append(attribute);
    for (const QPointer<A> &attribute : qAsConst(attributes)) {
        if (!attribute || attribute->getAttributeType().testFlag(A::AttributeHeader) || !attribute->parentItem())
            continue;
        auto *row = new ZAVTreeMultiAttributeItem(*attribute);
        if (!appendItem(row, attribute->parentItem())) {
            delete row;
            continue;
        }
        rows.append(row);
        if (removeItem(attribute, ActionOptions(KeepDocument)))
            attribute->deleteLater();
    }

    for (const QModelIndex &index : indexes) {
        auto *object = index.model() == this ? qobject_cast<ZAVTreeObjectItem *>(getItem(index)) : nullptr;
        if (!object || object == getRootItem())
            return QModelIndex();
        for (ZAVTreeMultiAttributeItem *row : qAsConst(rows)) {
            A *found = object->attributeByKey(row->data(0, Qt::UserRole).toString());
            if (found && !found->getAttributeType().testFlag(A::AttributeName))
                row->addAttributeItem(found);
            else
                row->setAttributeFlag(A::AttributeHidden, true);
        }
    }
    QDomElement clone = copy->getDomElement();
    if (!clone.parentNode().isNull())
        clone.parentNode().removeChild(clone);
    return index(copy, 0);
}

QHash<QString, ZAVTreeItem *> ZAVTreeObjectModel::usedObjectNames() const
{
    QHash<QString, ZAVTreeItem *> names;
    ZAVTreeItem *top = getDisplayRootItem();
    if (!top)
        return names;
    names.insert(top->objectName(), top);
    const QList<ZAVTreeObjectItem *> items = top->findChildren<ZAVTreeObjectItem *>();
    for (ZAVTreeObjectItem *item : items) {
        const QString name = item->objectName();
        if (item->getModel() != this || item->isSubObject() || name.isEmpty() || names.contains(name))
            continue;
        names.insert(name, item);
    }
    return names;
}

QString ZAVTreeObjectModel::uniqueObjectName(const QString &baseName) const
{
    QString base = baseName.isEmpty() ? QStringLiteral("Dummy") : baseName;
    // The base's own counter is never kept: Label007 starts again at Label001.
    static const QRegularExpression counter(QStringLiteral("[0-9]{3}$"));
    if (counter.match(base).hasMatch())
        base.chop(3);
    const QHash<QString, ZAVTreeItem *> used = usedObjectNames();
    // Past 999 the counter takes four and more digits, so a free name is always found.
    for (qint64 n = 1;; ++n) {
        const QString candidate = base + QString::number(n).rightJustified(3, QLatin1Char('0'));
        if (!used.contains(candidate))
            return candidate;
    }
}

// --- object-type definitions --------------------------------------------------------------

int ZAVTreeObjectModel::typeCodeFromKeyword(const QString &keyword)
{
    return ZAVTreeAttributeItem::dataTypeFromWord(keyword);
}

uint ZAVTreeObjectModel::attributeFlagsFor(const QDomElement &definition, const QString &objectTypeName)
{
    using A = ZAVTreeAttributeItem;
    const QString name = definition.attribute(QStringLiteral("name"));
    uint flags = 0;
    if (intAttribute(definition, QStringLiteral("mandatory"), 0) == 1)
        flags |= A::AttributeMandatory;
    const int expert = intAttribute(definition, QStringLiteral("expert"), 0);
    if (expert == 1)
        flags |= A::AttributeExpert;
    else if (expert == 2)
        flags |= A::AttributeHidden;
    if (intAttribute(definition, QStringLiteral("translatable"), 0) == 1)
        flags |= A::AttributeTranslatable;
    flags |= nameFlag(name, objectTypeName);
    if (name.contains(QLatin1String("Variable")))
        flags |= A::AttributeVariable;
    else if (name.contains(QLatin1String("Indicator")))
        flags |= A::AttributeIndicator;
    if (!definition.attribute(QStringLiteral("compositeKey")).isEmpty())
        flags |= A::AttributeCompositeKey;
    return flags;
}

QDomElement ZAVTreeObjectModel::findObjectTypeDefinition(ZAVTreeObjectItem *item, const QString &parentType)
{
    const DefinitionIndex &index = definitionIndex();
    if (index.builtFor.isNull() || !item || item->getTypeName().isEmpty())
        return QDomElement();
    const QVector<QDomElement> variants = index.byTag.value(item->getTypeName());
    QDomElement candidate = variants.value(0);
    if (!candidate.isNull() && candidate.hasAttribute(kDropOnObjects)) {
        QString parent = parentType;
        if (parent.isEmpty()) {
            auto *parentObject = qobject_cast<ZAVTreeObjectItem *>(item->parentItem());
            parent = parentObject ? parentObject->getTypeName() : QString();
        }
        candidate = QDomElement();
        for (const QDomElement &variant : variants) {
            if (variant.attribute(kDropOnObjects).split(kSep).contains(parent)) {
                candidate = variant;
                break;
            }
        }
    }
    return candidate.isNull() ? index.unknown : candidate;
}

// --- attribute items ----------------------------------------------------------------------

ZAVTreeAttributeItem *ZAVTreeObjectModel::findOrCreateGroupItem(const QString &name, ZAVTreeItem *objectItem,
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
    bool appended = false;
    if (ZAVTreeModel *model = objectItem->getModel())
        appended = model->appendItem(group, objectItem);
    else
        appended = objectItem->insertChild(objectItem->childCount(), group, ZAVTreeModelTypes::QuietAppend);
    if (!appended) {
        delete group;
        return nullptr;
    }
    group->setAttributeType(ZAVTreeAttributeItem::AttributeHeader);
    QFont bold;
    bold.setWeight(QFont::Bold);
    group->setData(0, bold, Qt::FontRole);
    group->setData(0, rowImageValue(objectItem, QStringLiteral("list.png")), Qt::DecorationRole);
    group->setData(2, rowImageValue(objectItem, QStringLiteral("property_tree_button.png")), Qt::DecorationRole);
    if (sortNumber >= 0)
        group->setData(0, sortNumber, ZAVTreeRoles::ItemNumberRole);
    return group;
}

bool ZAVTreeObjectModel::createAttributeItems(const QString &typeName, ZAVTreeItem *objectItem, bool initialValues)
{
    using A = ZAVTreeAttributeItem;
    auto *item = qobject_cast<ZAVTreeObjectItem *>(objectItem);
    if (typeName.isEmpty() || !item)
        return false;
    auto *model = qobject_cast<ZAVTreeObjectModel *>(item->getModel());
    if (!model)
        return false;
    item->setData(0, typeName, ZAVTreeRoles::AliasRole);
    const QDomElement element = item->getDomElement();
    if (element.isNull())
        return false;
    // The branches of conditional values: every "xsl:when" below a choice of the object's own.
    QList<QDomElement> branches;
    for (QDomElement choose = element.firstChildElement(QStringLiteral("xsl:choose")); !choose.isNull();
         choose = choose.nextSiblingElement(QStringLiteral("xsl:choose"))) {
        const QDomNodeList whens = choose.elementsByTagName(QStringLiteral("xsl:when"));
        for (int i = 0; i < whens.size(); ++i)
            branches.append(whens.at(i).toElement());
    }
    const QDomElement definition = findObjectTypeDefinition(item, QString());
    if (definition.isNull())
        return false;

    // The object's attribute items by key, first match as findAttributeByKey gives it; kept
    // current while items are added, so building stays linear in the number of attributes.
    QHash<QString, A *> byKey;
    const QList<A *> existing = A::collectAttributeItems(item);
    for (A *a : existing) {
        const QString key = attributeKey(a);
        if (!byKey.contains(key))
            byKey.insert(key, a);
    }

    const QDomElement groups = definition.firstChildElement(QStringLiteral("Groups"));
    for (QDomElement g = groups.firstChildElement(); !g.isNull(); g = g.nextSiblingElement()) {
        A *group = findOrCreateGroupItem(g.tagName(), item, intAttribute(g, QStringLiteral("sortGroup"), -1));
        if (!group)
            continue;
        QColor background;
        background.setNamedColor(g.attribute(QStringLiteral("BC")));
        if (background.isValid()) {
            background.setAlpha(150);
            group->setData(0, background, Qt::BackgroundRole);
        } else {
            group->setData(0, QVariant(), Qt::BackgroundRole);
        }
        group->setData(0, g.attribute(QStringLiteral("description")), Qt::ToolTipRole);
        group->setDomElement(element);

        for (QDomElement a = g.firstChildElement(); !a.isNull(); a = a.nextSiblingElement()) {
            const QString name = a.attribute(QStringLiteral("name"));
            const QString compositeKey = a.attribute(QStringLiteral("compositeKey"));
            const QString key = compositeKey.isEmpty() ? name : name + QLatin1Char('-') + compositeKey;
            if (byKey.contains(key))
                continue;
            const int typeCode = typeCodeFromKeyword(a.attribute(QStringLiteral("type")));
            const uint flags = attributeFlagsFor(a, typeName);
            bool conditional = intAttribute(a, QStringLiteral("conditional"), 1) == 1;
            bool assignable = intAttribute(a, QStringLiteral("assignment"), 0) == 1;
            const uint neverByType = A::AttributeField | A::AttributeFormat | A::AttributeReference;
            if ((typeCode == A::BoolType || typeCode == A::StringType || (flags & A::AttributeTitle))
                && !(flags & neverByType))
                assignable = true;

            QMap<QString, QVariant> valueList;
            const QDomNodeList choices = a.elementsByTagName(QStringLiteral("Value"));
            for (int i = 0; i < choices.size(); ++i) {
                const QDomElement v = choices.at(i).toElement();
                valueList.insert(v.attribute(QStringLiteral("T")),
                                 A::fromString(typeCode, v.attribute(QStringLiteral("value"))));
            }
            if (!choices.isEmpty() && intAttribute(a, QStringLiteral("mandatory"), 0) == 0
                && typeCode == A::StringType)
                valueList.insert(QString(QLatin1String("")), QString(QLatin1String("")));

            QHash<QString, QVariant> properties;
            if (!compositeKey.isEmpty()) {
                conditional = false;
                properties.insert(QStringLiteral("CompositeKeyValue"), compositeKey);
            }
            A *made = model->createAttributeItem(
                name, a.attribute(QStringLiteral("displayName")), a.attribute(QStringLiteral("defaultValue")),
                a.attribute(QStringLiteral("description")), conditional, assignable, item, element, typeCode, flags,
                initialValues ? a.attribute(QStringLiteral("initValue")) : QString(), group,
                a.attribute(QStringLiteral("values")), valueList, intAttribute(a, QStringLiteral("sortGroup"), -1),
                properties);
            if (!made)
                continue;
            const QString condAttr = a.attribute(QStringLiteral("condAttr"));
            const QString condValue = a.attribute(QStringLiteral("condValue"));
            const bool conditionProperties = !condAttr.isEmpty() && !condValue.isEmpty();
            if (conditionProperties) {
                made->setItemProperty(QStringLiteral("condAttr"), condAttr);
                made->setItemProperty(QStringLiteral("condValue"), condValue);
            }
            byKey.insert(key, made);
            for (const QDomElement &branch : qAsConst(branches)) {
                const QDomElement value = ZAVXml::getElementByAttributeValue(branch, QStringLiteral("xsl:attribute"),
                                                                             QStringLiteral("name"), name);
                if (value.isNull())
                    continue;
                const QDomElement valueOf = ZAVXml::getElementByPath(value, QStringLiteral("xsl:value-of"));
                uint branchFlags = flags | A::AttributeCondition;
                if (!valueOf.isNull())
                    branchFlags |= A::AttributeAssignment;
                A *branchItem = model->createAttributeItem(
                    name, a.attribute(QStringLiteral("displayName")), a.attribute(QStringLiteral("defaultValue")),
                    a.attribute(QStringLiteral("description")), false, assignable && compositeKey.isEmpty(), item,
                    valueOf.isNull() ? value : valueOf, typeCode, branchFlags,
                    initialValues ? a.attribute(QStringLiteral("initValue")) : QString(), made,
                    a.attribute(QStringLiteral("values")), valueList,
                    valueOf.isNull() ? intAttribute(g, QStringLiteral("sortGroup"), -1)
                                     : intAttribute(a, QStringLiteral("sortGroup"), -1),
                    properties);
                if (branchItem && conditionProperties) {
                    branchItem->setItemProperty(QStringLiteral("condAttr"), condAttr);
                    branchItem->setItemProperty(QStringLiteral("condValue"), condValue);
                }
            }
            if (!branches.isEmpty())
                made->updateDisplay();
        }
    }
    return true;
}

ZAVTreeAttributeItem *ZAVTreeObjectModel::createAttributeItem(
    const QString &name, const QString &displayName, const QString &defaultText, const QString &description,
    bool conditional, bool assignable, ZAVTreeObjectItem *objectItem, const QDomElement &element, int dataType,
    uint attributeFlags, const QString &initValue, ZAVTreeItem *parentItem, const QString &valuesText,
    const QMap<QString, QVariant> &valueList, int sortNumber, const QHash<QString, QVariant> &properties)
{
    Q_UNUSED(objectItem)
    // Its display is made once, by initFromElement below.
    auto *item = new ZAVTreeAttributeItem(name, displayName, defaultText, dataType, ZAVTreeAttributeItem::DisplayLater);
    if (!appendItem(item, parentItem)) {
        delete item;
        return nullptr;
    }
    item->setAttributeType(ZAVTreeAttributeItem::AttributeType(attributeFlags));
    item->setNameDropEnabled(conditional);
    item->setValueDropEnabled(assignable);
    if (!initValue.isEmpty())
        item->setItemProperty(QStringLiteral("initValue"), item->valueFromString(initValue));
    if (!valuesText.isEmpty())
        item->setPredefinedItems(valuesText);
    else if (!valueList.isEmpty())
        item->setPredefinedItems(valueList);
    connect(item, &ZAVTreeAttributeItem::signalNewAssignmentAttribute, this,
            &ZAVTreeObjectModel::slotAddNewAssignmentItem, Qt::DirectConnection);
    connect(item, &ZAVTreeAttributeItem::signalRemoveAssignmentAttribute, this,
            &ZAVTreeObjectModel::slotRemoveAssignmentItem, Qt::DirectConnection);
    item->setData(0, description, ZAVTreeRoles::DescriptionRole);
    item->setData(0, description, Qt::ToolTipRole);
    item->setData(2, rowImageValue(parentItem, QStringLiteral("property_clear.png")), Qt::DecorationRole);
    if (sortNumber >= 0)
        item->setData(0, sortNumber, ZAVTreeRoles::ItemNumberRole);
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        item->setItemProperty(it.key(), it.value());
    // Binding reads the element's value; an initial value is written into the element instead.
    item->initFromElement(element);
    return item;
}

ZAVTreeAttributeItem *ZAVTreeObjectModel::addConditionalValue(ZAVTreeAttributeItem *attribute, const QString &condition)
{
    using A = ZAVTreeAttributeItem;
    if (!attribute || attribute->getModel() != this)
        return nullptr;
    QDomElement owner = attribute->getDomElement();
    if (owner.isNull())
        return nullptr;
    QDomElement choose;
    auto *firstBranch = qobject_cast<A *>(attribute->child(0));
    if (firstBranch && firstBranch->getAttributeType().testFlag(A::AttributeCondition)) {
        const QDomElement bound = firstBranch->getDomElement();
        choose = bound.nodeName() == QLatin1String("xsl:value-of")
                     ? bound.parentNode().parentNode().parentNode().toElement()
                     : bound.parentNode().parentNode().toElement();
    }
    if (choose.isNull() || choose.nodeName() != QLatin1String("xsl:choose")) {
        const QDomElement firstChild = owner.firstChildElement();
        choose = firstChild.isNull() ? ZAVXml::createElement(owner, QStringLiteral("xsl:choose"))
                                     : ZAVXml::createElementBeforeNode(QStringLiteral("xsl:choose"), firstChild, owner);
    }
    QDomElement when;
    for (QDomElement w = choose.firstChildElement(QStringLiteral("xsl:when")); !w.isNull();
         w = w.nextSiblingElement(QStringLiteral("xsl:when"))) {
        if (w.attribute(QStringLiteral("test")) == condition) {
            when = w;
            break;
        }
    }
    if (when.isNull()) {
        // Through the DOM: the condition is an attribute value, whatever characters it holds.
        when = ZAVXml::createElement(choose, QStringLiteral("xsl:when"));
        when.setAttribute(QStringLiteral("test"), condition);
    }
    QDomElement value = ZAVXml::createElement(when, QStringLiteral("xsl:attribute"));
    value.setAttribute(QStringLiteral("name"), attribute->getAttributeName());
    A *branch = createBranchItem(attribute, A::AttributeCondition, value, true);
    if (!branch)
        return nullptr;
    branch->ZAVTreeItem::setData(0, condition, Qt::EditRole);
    attribute->updateDisplay();
    emit itemInserted(branch);
    return branch;
}

ZAVTreeAttributeItem *ZAVTreeObjectModel::createBranchItem(ZAVTreeAttributeItem *source, int addedFlags,
                                                           const QDomElement &element, bool takeOverValue)
{
    using A = ZAVTreeAttributeItem;
    auto *model = source ? qobject_cast<ZAVTreeObjectModel *>(source->getModel()) : nullptr;
    if (!model)
        return nullptr;
    const A::AttributeType flags = source->getAttributeType() | A::AttributeType(uint(addedFlags));
    auto *item = new A(source->getAttributeName(), source->getDisplayName(), source->data(1, Qt::EditRole),
                       source->getDataType());
    if (!model->appendItem(item, source)) {
        delete item;
        return nullptr;
    }
    item->setAttributeType(flags);
    if (takeOverValue) {
        item->setAssignment(false, ActionOptions(), true, true);
        item->ZAVTreeItem::setData(1, source->data(1, Qt::EditRole), Qt::EditRole);
    }
    item->setNameDropEnabled(source->isNameDropEnabled());
    item->setValueDropEnabled(source->isValueDropEnabled());
    if (!source->getPredefinedItems().isEmpty())
        item->setPredefinedItems(source->getPredefinedItems());
    connect(item, &A::signalNewAssignmentAttribute, model, &ZAVTreeObjectModel::slotAddNewAssignmentItem,
            Qt::UniqueConnection);
    connect(item, &A::signalRemoveAssignmentAttribute, model, &ZAVTreeObjectModel::slotRemoveAssignmentItem,
            Qt::UniqueConnection);
    item->setData(0, QString(), ZAVTreeRoles::DescriptionRole);
    item->setData(0, QString(), Qt::ToolTipRole);
    item->setData(2, rowImage(source, QStringLiteral("property_clear.png")), Qt::DecorationRole);
    item->setData(2, tr("Clear value"), Qt::ToolTipRole);
    item->setData(0, source->data(0, ZAVTreeRoles::ItemNumberRole).toInt(), ZAVTreeRoles::ItemNumberRole);
    // The source's properties (those kept as item properties).
    for (const char *key : {"CompositeKeyValue", "condAttr", "condValue"}) {
        const QVariant v = source->getItemProperty(QLatin1String(key));
        if (v.isValid())
            item->setItemProperty(QLatin1String(key), v);
    }
    item->setDomElement(element);
    // The branch shows the value it took over; the document gets it too, so the two agree.
    if (takeOverValue && !element.isNull() && !item->getValueText().isEmpty())
        item->writeValueToElement(item->data(1, Qt::EditRole));
    item->updateDisplay();
    return item;
}

ZAVTreeAttributeItem *ZAVTreeObjectModel::findOrCreateConditionGroup(const QString &condition, ZAVTreeItem *parent)
{
    using A = ZAVTreeAttributeItem;
    if (!parent)
        return nullptr;
    A *found = nullptr;
    for (ZAVTreeItem *child : parent->getChildItems()) {
        auto *group = qobject_cast<A *>(child);
        if (group && group->getAttributeType().testFlag(A::AttributeHeader)
            && group->getAttributeType().testFlag(A::AttributeCondition)
            && (group->columnValue(1).toString() == condition || group->data(1, Qt::DisplayRole).toString() == condition))
            found = group;
    }
    if (found)
        return found;
    auto *group = new A(QStringLiteral("Condition"));
    ZAVTreeModel *model = parent->getModel();
    if (!model || !model->appendItem(group, parent)) {
        delete group;
        return nullptr;
    }
    group->setData(0, QColor(QStringLiteral("#853AFF")), Qt::BackgroundRole);
    group->setData(0, tr("Conditional group"), Qt::ToolTipRole);
    QFont bold;
    bold.setWeight(QFont::Bold);
    group->setData(0, bold, Qt::FontRole);
    group->setData(0, rowImage(parent, QStringLiteral("list.png")), Qt::DecorationRole);
    group->setData(2, rowImage(parent, QStringLiteral("editcomment.png")), Qt::DecorationRole);
    if (auto *objectModel = qobject_cast<ZAVTreeObjectModel *>(model)) {
        connect(group, &A::signalNewAssignmentAttribute, objectModel, &ZAVTreeObjectModel::slotAddNewAssignmentItem,
                Qt::DirectConnection);
        connect(group, &A::signalRemoveAssignmentAttribute, objectModel,
                &ZAVTreeObjectModel::slotRemoveAssignmentItem, Qt::DirectConnection);
    }
    group->setAttributeType(A::AttributeType(A::AttributeHeader | A::AttributeCondition));
    group->ZAVTreeItem::setData(1, condition, Qt::EditRole);
    return group;
}

bool ZAVTreeObjectModel::removeUndefinedAttributes(ZAVTreeObjectItem *objectItem)
{
    using A = ZAVTreeAttributeItem;
    if (!objectItem)
        return false;
    auto *model = qobject_cast<ZAVTreeObjectModel *>(objectItem->getModel());
    if (!model || objectItem->getTypeName().isEmpty() || objectItem->getDomElement().isNull())
        return false;
    const QDomElement definition = findObjectTypeDefinition(objectItem, QString());
    if (definition.isNull())
        return false;

    QSet<QString> defined;
    const QDomElement groups = definition.firstChildElement(QStringLiteral("Groups"));
    for (QDomElement g = groups.firstChildElement(); !g.isNull(); g = g.nextSiblingElement()) {
        for (QDomElement a = g.firstChildElement(); !a.isNull(); a = a.nextSiblingElement())
            defined.insert(a.attribute(QStringLiteral("name")).toLower());
    }

    // Taken once: the removals below change the tree, never this list. Items are held weakly,
    // as removing a parent takes its children out with it.
    const QList<A *> collected = A::collectAttributeItems(objectItem);
    QList<QPointer<A>> items;
    items.reserve(collected.size());
    for (A *a : collected)
        items.append(a);

    const ActionOptions removal(DeleteEdit);
    auto removeWithChildren = [model, removal](A *item) {
        ZAVTreeItem *parent = item->parentItem();
        if (!parent || !model->index(item, 0).isValid() || !model->index(parent, 0).isValid())
            return;
        const QList<ZAVTreeItem *> children = item->getChildItems();
        for (ZAVTreeItem *child : children)
            model->removeItem(child, removal);
        model->removeItem(item, removal);
    };

    for (const QPointer<A> &item : qAsConst(items)) {
        if (!item || item->getAttributeType().testFlag(A::AttributeHeader))
            continue;
        // Composite keys ("name-value") count by their name. A name that holds a "-" itself
        // is also looked up whole, so changing back to a type keeps that type's own attributes.
        const QString key = attributeKey(item);
        if (defined.contains(key.section(QLatin1Char('-'), 0, 0).toLower())
            || defined.contains(item->getAttributeName().toLower()))
            continue;
        removeWithChildren(item);
    }
    for (const QPointer<A> &item : qAsConst(items)) {
        if (item && item->getAttributeType().testFlag(A::AttributeHeader) && item->childCount() == 0)
            removeWithChildren(item);
    }
    return true;
}

// --- state --------------------------------------------------------------------------------

ZAVTreeObjectItem *ZAVTreeObjectModel::getObjectRootItem() const
{
    return qobject_cast<ZAVTreeObjectItem *>(getRootItem());
}

ZAVTreeModel::AuthorityStates ZAVTreeObjectModel::getAuthorityStates() const
{
    return d->authority;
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

QStringList ZAVTreeObjectModel::getUnassignedVariables() const
{
    return d->unassignedVariables;
}

QList<AssignmentString> ZAVTreeObjectModel::getPendingFieldRemovals() const
{
    return d->pendingFieldRemovals;
}

ZAVTreeObjectItem *ZAVTreeObjectModel::getIntersectionItem() const
{
    return d->intersection;
}

QTimer *ZAVTreeObjectModel::cleanUpTimer(bool partOfRemoval) const
{
    return partOfRemoval ? d->secondCleanUp : d->firstCleanUp;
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

// --- slots --------------------------------------------------------------------------------

void ZAVTreeObjectModel::slotRemoveAssignmentItem(ZAVTreeAttributeItem *item, ZAVTreeModel::ActionOptions options)
{
    if (!item || options.testFlag(FromUndoRedo))
        return;
    d->assignmentItems.removeAll(item);
    item->setAttributeFlag(ZAVTreeAttributeItem::AttributeAssignment, false);
}

void ZAVTreeObjectModel::slotAddNewAssignmentItem(ZAVTreeAttributeItem *item, ZAVTreeModel::ActionOptions options)
{
    if (!item || options.testFlag(FromUndoRedo))
        return;
    if (!d->assignmentItems.contains(item))
        d->assignmentItems.append(item);
}

void ZAVTreeObjectModel::slotRecordDataChanged(QString, ZAVTreeRecordItem *, bool, ZAVTreeModel::ActionOptions) {}

void ZAVTreeObjectModel::slotRecordValueAboutToBeRemoved(QString, QString, QString, bool &,
                                                         ZAVTreeModel::ActionOptions)
{
}

void ZAVTreeObjectModel::slotRecordValueRemoved(bool) {}

void ZAVTreeObjectModel::slotUpdateFormatColor() {}

void ZAVTreeObjectModel::slotCreateSubdisplayObjectItem(QString, QString, QString) {}

void ZAVTreeObjectModel::slotAddCTLObjectItem(ZAVTreeItem *) {}

void ZAVTreeObjectModel::slotRenameSubdisplay(QString oldName, QString newName)
{
    if (oldName == newName || newName.isEmpty() || d->subDisplayModes.contains(newName)
        || !d->subDisplayModes.contains(oldName))
        return;
    const QMap<QString, ZAVTreeObjectItem *> modes = d->subDisplayModes.value(oldName);
    for (ZAVTreeObjectItem *item : modes) {
        if (!item)
            continue;
        // Through the items: the rename belongs to the record model's edit, no step of its own. The
        // modes of one sub-display share its name, so the check for a free name does not apply.
        if (ZAVTreeAttributeItem *name = ZAVTreeAttributeItem::findAttributeByFlags(item, ZAVTreeAttributeItem::AttributeName)) {
            name->ZAVTreeItem::setData(1, newName, Qt::EditRole);
            name->writeValueToElement(newName);
            name->updateDisplay();
        }
        item->ZAVTreeItem::setData(0, newName, Qt::EditRole);
        item->setObjectName(newName);
    }
    d->subDisplayModes.insert(newName, modes);
    d->subDisplayModes.remove(oldName);
    renameDataInEntry(oldName, newName);
}

void ZAVTreeObjectModel::renameDataInEntry(const QString &oldName, const QString &newName)
{
    const QDomElement root = getRootItem() ? getRootItem()->getDomElement() : QDomElement();
    const QDomElement document = root.ownerDocument().documentElement();
    const QDomElement fromTC = ZAVXml::getFirstNamedElement(document, QStringLiteral("fileXSLfromTC"));
    const QDomElement templ = ZAVXml::getFirstNamedElement(fromTC, QStringLiteral("xsl:template"));
    QDomElement entry = ZAVXml::searchAttributeNode(templ, QStringLiteral("DataIn"), QStringLiteral("Name"), oldName);
    if (!entry.isNull())
        entry.setAttribute(QStringLiteral("Name"), newName);
}

void ZAVTreeObjectModel::clearSubDisplayModes()
{
    for (const QMap<QString, ZAVTreeObjectItem *> &modes : qAsConst(d->subDisplayModes)) {
        for (ZAVTreeObjectItem *item : modes) {
            if (item)
                ZAVTreeObjectItem::disconnectAssignmentSignals(item);
        }
    }
    d->subDisplayModes.clear();
}

namespace {

// Mode names end up in "@terminal='<name>'": only names keep that one comparison.
bool isModeName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]{1,64}\\z"));
    return pattern.match(name).hasMatch();
}

} // namespace

void ZAVTreeObjectModel::slotAddModus(QString mode)
{
    if (!isModeName(mode)) {
        ZAVLOG(WARNING, QStringLiteral("Scenor")) << QStringLiteral("Mode name \"%1\" refused: only letters, digits, "
                                                                     "\"_\" and \"-\" (1 to 64)").arg(mode);
        return;
    }
    if (d->subDisplayModes.isEmpty() || d->subDisplayModes.first().contains(mode))
        return;
    const bool simulation = isSimulationEnabled();
    setSimulationEnabled(false);
    const QString macro = tr("Add Modus:") + mode;
    beginCommandMacro(macro);
    const ActionOptions quiet(QuietAppend);
    const SubDisplayModes modes = d->subDisplayModes;
    for (const QMap<QString, ZAVTreeObjectItem *> &entry : modes) {
        ZAVTreeObjectItem *shown = entry.isEmpty() ? nullptr : entry.first();
        auto *above = shown ? qobject_cast<ZAVTreeObjectItem *>(shown->parentItem()) : nullptr;
        if (!above)
            continue;
        ZAVTreeObjectItem *choose = nullptr;
        if (above->getTypeName() == QLatin1String("ControlFormat")) {
            // The sub-display has no modes yet: its description becomes the default branch.
            QDomElement chooseElement = ZAVXml::createElement(above->getDomElement(), QStringLiteral("xsl:choose"));
            choose = ZAVTreeObjectItem::createTypeItem(QStringLiteral("Choose"), chooseElement, above, this, true, -1, quiet);
            QDomElement otherwise = ZAVXml::createElement(chooseElement, QStringLiteral("xsl:otherwise"));
            ZAVTreeObjectItem *defaultMode =
                choose ? ZAVTreeObjectItem::createTypeItem(QStringLiteral("Modus"), otherwise, choose, this, true, -1, quiet)
                       : nullptr;
            if (!defaultMode)
                continue;
            moveItem(shown, defaultMode, defaultMode->childCount(), ActionOptions(UserEdit));
        } else {
            choose = qobject_cast<ZAVTreeObjectItem *>(above->parentItem());
        }
        if (!choose)
            continue;
        QDomElement when = ZAVXml::createElement(choose->getDomElement(), QStringLiteral("xsl:when"));
        when.setAttribute(QStringLiteral("test"), QStringLiteral("@terminal='%1'").arg(mode));
        ZAVTreeObjectItem *newMode =
            ZAVTreeObjectItem::createTypeItem(QStringLiteral("Modus"), when, choose, this, true, 0, ActionOptions(UserEdit));
        if (!newMode)
            continue;
        const QDomElement copy = when.appendChild(shown->getDomElement().cloneNode(true)).toElement();
        // Built directly: the copy has the name of a sub-display the map already holds.
        ZAVTreeObjectItem::createFromElement(copy, this, newMode, -1, quiet);
    }
    endCommandMacro(macro);
    updateSubDisplayModes();
    setSimulationEnabled(simulation);
    emit signalSwitchToSubDisplay(QString());
}

void ZAVTreeObjectModel::slotRemoveModus(QString mode)
{
    if (d->subDisplayModes.isEmpty() || !d->subDisplayModes.first().contains(mode))
        return;
    const bool simulation = isSimulationEnabled();
    setSimulationEnabled(false);
    const QString macro = tr("Remove Modus:") + mode;
    beginCommandMacro(macro);
    const ActionOptions edit(UserEdit);
    const SubDisplayModes modes = d->subDisplayModes;
    for (const QMap<QString, ZAVTreeObjectItem *> &entry : modes) {
        ZAVTreeObjectItem *item = entry.value(mode);
        if (!item)
            continue;
        ZAVTreeItem *modeItem = item->parentItem();
        if (entry.size() == 2) {
            ZAVTreeItem *choose = modeItem ? modeItem->parentItem() : nullptr;
            ZAVTreeItem *control = choose ? choose->parentItem() : nullptr;
            ZAVTreeObjectItem *kept = entry.value(QStringLiteral("Default"));
            if (kept && modeItem->getTypeName() == QLatin1String("Modus") && choose->getTypeName() == QLatin1String("Choose")
                && control && control->getTypeName() == QLatin1String("ControlFormat")) {
                moveItem(kept, control, control->childCount(), edit);
                removeItem(choose, edit);
            }
        } else if (modeItem) {
            removeItem(modeItem, edit);
        }
    }
    endCommandMacro(macro);
    updateSubDisplayModes();
    setSimulationEnabled(simulation);
}

void ZAVTreeObjectModel::slotCleanUpAssignments() {}

void ZAVTreeObjectModel::slotUsedAssignments(QString, int &) {}

void ZAVTreeObjectModel::slotSetObjectItemName(QModelIndex index)
{
    if (!index.isValid() || index.model() != this)
        return;
    auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(getItem(index));
    if (!attribute || !attribute->getAttributeType().testFlag(ZAVTreeAttributeItem::AttributeName))
        return;
    ZAVTreeObjectItem *object = attribute->getOwnerObjectItem();
    if (!object)
        return;
    // Through the item itself: the rename is part of the attribute's edit, which is already
    // recorded, and must not become an undo step of its own.
    object->setData(0, attribute->data(1, Qt::DisplayRole), Qt::EditRole);
    const QModelIndex objectIndex = this->index(object, 0);
    if (objectIndex.isValid())
        emit dataChanged(objectIndex, objectIndex);
}

void ZAVTreeObjectModel::slotReceivedNewAuthorityState(ZAVTreeModel::AuthorityStates states)
{
    d->authority |= states;
}
