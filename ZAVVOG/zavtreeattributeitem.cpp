#include "zavtreeattributeitem.h"

#include "duravo.h"
#include "zavitemroles.h"
#include "zavtranslator.h"
#include "zavtreemodel.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavtreevaluetypes.h"

#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QVarLengthArray>

class ZAVTreeAttributeItemPrivate
{
public:
    QVariant defaultValue;
    QString name;
    QString displayName;
    QString valueText;
    ZAVTreeAttributeItem::AttributeType attributeType;
    int dataType = 0;
    int valueType = 0;
    QMap<QString, QVariant> predefinedItems;
    bool nameDrop = false;
    bool valueDrop = false;
};

namespace {

constexpr Qt::ItemFlags kAttributeFlags(Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);

// Splits a key/value list: "#SEP#" in any letter case, empty pieces dropped.
QStringList listPieces(const QString &text)
{
    return text.split(QStringLiteral("#SEP#"), Qt::SkipEmptyParts, Qt::CaseInsensitive);
}

int listCode(int dataType)
{
    switch (dataType) {
    case ZAVTreeAttributeItem::StringList2Type:
        return 0x12;
    case ZAVTreeAttributeItem::StringList4Type:
        return 0x22;
    case ZAVTreeAttributeItem::IntList2Type:
        return 0x11;
    case ZAVTreeAttributeItem::IntList4Type:
        return 0x21;
    case ZAVTreeAttributeItem::StringListVarType:
        return 0x42;
    default:
        return 0;
    }
}

bool isExpression(const QString &text)
{
    return text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}'));
}

} // namespace

ZAVTreeAttributeItem::ZAVTreeAttributeItem(const QString &name, QObject *parent)
    : ZAVTreeItem(parent, kAttributeFlags)
    , d(new ZAVTreeAttributeItemPrivate)
{
    d->name = name;
    d->displayName = name;
    setColumnCount(3);
    setItemKind(AttributeItem);
    ZAVTreeItem::setData(0, name, Qt::EditRole);
}

ZAVTreeAttributeItem::ZAVTreeAttributeItem(const QString &name, const QString &displayName,
                                           const QVariant &defaultValue, int dataType, QObject *parent)
    : ZAVTreeItem(parent, kAttributeFlags)
    , d(new ZAVTreeAttributeItemPrivate)
{
    d->name = name;
    d->displayName = displayName;
    setColumnCount(3);
    setItemKind(AttributeItem);
    const QString shown = !displayName.isEmpty() ? displayName
                                                 : (GetZAVTranslator() ? GetZAVTranslator()->translate(name) : name);
    ZAVTreeItem::setData(0, shown, Qt::EditRole);
    d->dataType = dataType;
    d->valueType = dataType;
    addValueColumnFlags(dataType);
    d->defaultValue = valueFromString(defaultValue.toString());
    ZAVTreeItem::setData(1, d->defaultValue, Qt::EditRole);
}

ZAVTreeAttributeItem::ZAVTreeAttributeItem(const ZAVTreeAttributeItem &other)
    : ZAVTreeItem(nullptr, kAttributeFlags)
    , d(new ZAVTreeAttributeItemPrivate(*other.d))
{
    setColumnCount(other.columnCount());
    copyColumnValues(&other);
    setDefaultFlags(other.getDefaultFlags());
    setColumnFlags(other.getColumnFlags());
    setItemKind(other.getItemKind());
    ZAVTreeItem::setData(0, other.getItemNumber(), ZAVTreeRoles::ItemNumberRole);
    setDomElement(other.getDomElement());
    setObjectName(other.objectName());
    copyItemProperties(&other);
}

ZAVTreeAttributeItem::~ZAVTreeAttributeItem() = default;

int ZAVTreeAttributeItem::dataTypeFromWord(const QString &word)
{
    static const QHash<QString, int> words{{QStringLiteral("int"), IntType},
                                           {QStringLiteral("double"), DoubleType},
                                           {QStringLiteral("string"), StringType},
                                           {QStringLiteral("bool"), BoolType},
                                           {QStringLiteral("tristate"), TristateType},
                                           {QStringLiteral("color"), ColorType},
                                           {QStringLiteral("alignment"), AlignmentType},
                                           {QStringLiteral("fontType"), FontType},
                                           {QStringLiteral("fieldType"), FieldTypeType},
                                           {QStringLiteral("stringlist-2"), StringList2Type},
                                           {QStringLiteral("stringlist-4"), StringList4Type},
                                           {QStringLiteral("intlist-2"), IntList2Type},
                                           {QStringLiteral("intlist-4"), IntList4Type},
                                           {QStringLiteral("stringlist-var"), StringListVarType},
                                           {QStringLiteral("fileName"), FileNameType},
                                           {QStringLiteral("fontsizestring"), FontSizeStringType}};
    return words.value(word, NoType);
}

void ZAVTreeAttributeItem::addValueColumnFlags(int type)
{
    Qt::ItemFlags f1 = flags(1);
    if (type == BoolType)
        f1 |= Qt::ItemIsUserCheckable;
    else if (type == TristateType)
        f1 |= Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate;
    else
        f1 |= Qt::ItemIsEditable;
    setFlags(1, f1);
}

QVariant ZAVTreeAttributeItem::data(int column, int role) const
{
    if (column == 0 && role == Qt::UserRole) {
        // The key of the attribute: its name, for one entry of a key/value list also the entry's key.
        if (d->attributeType.testFlag(AttributeCompositeKey))
            return d->name + QLatin1Char('-') + getItemProperty(QStringLiteral("CompositeKeyValue")).toString();
        return d->name;
    }
    if (role == ZAVTreeRoles::EditValueRole)
        return ZAVTreeItem::data(1, Qt::EditRole);
    if (column == 1 && role == Qt::DisplayRole && d->valueType != StringType && d->valueType != NoType)
        return valueToString(ZAVTreeItem::data(1, Qt::EditRole));
    return ZAVTreeItem::data(column, role);
}

bool ZAVTreeAttributeItem::setData(int column, const QVariant &value, int role)
{
    if (column == 1 && role == Qt::EditRole) {
        QVariant typed = value;
        if (value.userType() == QMetaType::QString && d->valueType != StringType)
            typed = valueFromString(value.toString());
        // A name must stay free among the display's objects and sub-displays.
        if (d->attributeType.testFlag(AttributeName) && !isFreeName(typed)
            && typed.toString() != ZAVTreeItem::data(1, Qt::EditRole).toString())
            return false;
        const bool changed = ZAVTreeItem::setData(1, typed, Qt::EditRole);
        if (changed) {
            d->valueText = valueToString(typed);
            writeValueToElement();
        }
        return changed;
    }
    return ZAVTreeItem::setData(column, value, role);
}

void ZAVTreeAttributeItem::writeValueToElement()
{
    QDomElement element = getDomElement();
    if (element.isNull() || d->attributeType.testFlag(AttributeHeader) || d->name.isEmpty())
        return;
    const QVariant value = ZAVTreeItem::data(1, Qt::EditRole);
    if (d->attributeType.testFlag(AttributeCondition))
        return;
    if (equalsDefault(value))
        element.removeAttribute(d->name);
    else
        element.setAttribute(d->name, valueToString(value));
}

QMimeData *ZAVTreeAttributeItem::mimeData()
{
    if (!d->nameDrop)
        return nullptr;
    QByteArray text;
    writeText(this, &text);
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(metaObject()->className()),
                  ZAVTreeModel::encodeMimeText(QString::fromUtf8(text)));
    return mime;
}

QString ZAVTreeAttributeItem::getTypeName() const
{
    if (!d->attributeType.testFlag(AttributeCondition))
        return data(0, Qt::DisplayRole).toString();
    QString text = tr("Condition");
    if (parentItem())
        text += QStringLiteral(": ") + parentItem()->getTypeName();
    return text;
}

QString ZAVTreeAttributeItem::getName() const
{
    return d->name;
}

void ZAVTreeAttributeItem::removeChild(ZAVTreeItem *child, ZAVTreeModelTypes::ActionOptions options)
{
    auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(child);
    if (attribute && !options.testFlag(ZAVTreeModelTypes::KeepDocument)) {
        QDomElement element = attribute->getDomElement();
        if (attribute->d->attributeType.testFlag(AttributeCondition)) {
            // The variant sits in XSL wrappers; wrappers left empty go with it, never the object's own element.
            ZAVTreeObjectItem *owner = getOwnerObjectItem();
            const QDomNode stop = owner ? QDomNode(owner->getDomElement()) : QDomNode();
            QDomNode node = element;
            QDomNode parentNode = node.parentNode();
            if (!parentNode.isNull())
                parentNode.removeChild(node);
            for (int level = 0; level < 2 && !parentNode.isNull() && parentNode != stop; ++level) {
                if (parentNode.hasChildNodes())
                    break;
                QDomNode grand = parentNode.parentNode();
                if (grand.isNull())
                    break;
                grand.removeChild(parentNode);
                parentNode = grand;
            }
        } else if (!element.isNull()) {
            element.removeAttribute(attribute->d->name);
        }
    }
    ZAVTreeItem::removeChild(child, options | ZAVTreeModelTypes::KeepDocument);
}

void ZAVTreeAttributeItem::onInserted(ZAVTreeModelTypes::ActionOptions options)
{
    if (d->attributeType & (AttributeCondition | AttributeAssignment))
        emit signalNewAssignmentAttribute(this, options);
}

void ZAVTreeAttributeItem::onAboutToBeRemoved(ZAVTreeModelTypes::ActionOptions options)
{
    if (d->attributeType & (AttributeCondition | AttributeAssignment))
        emit signalRemoveAssignmentAttribute(this, options);
}

QString ZAVTreeAttributeItem::getAttributeName() const
{
    return d->name;
}

QString ZAVTreeAttributeItem::getDisplayName() const
{
    return d->displayName;
}

QVariant ZAVTreeAttributeItem::getDefaultValue() const
{
    return d->defaultValue;
}

QString ZAVTreeAttributeItem::getValueText() const
{
    return d->valueText;
}

ZAVTreeAttributeItem::AttributeType ZAVTreeAttributeItem::getAttributeType() const
{
    return d->attributeType;
}

void ZAVTreeAttributeItem::setAttributeType(AttributeType flags)
{
    bumpStructureGeneration();
    d->attributeType = flags;
    Qt::ItemFlags f0 = this->flags(0);
    Qt::ItemFlags f1 = this->flags(1);
    if (d->valueType == BoolType)
        f1 |= Qt::ItemIsUserCheckable;
    else if (d->dataType == TristateType)
        f1 |= Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate;
    else
        f1 |= Qt::ItemIsEditable;
    if (flags.testFlag(AttributeHeader) && !flags.testFlag(AttributeCondition)) {
        f0 &= ~(Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
        f1 &= ~(Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
    } else {
        f1.setFlag(Qt::ItemIsDropEnabled, d->valueDrop);
        f0.setFlag(Qt::ItemIsDropEnabled, d->nameDrop);
        f0.setFlag(Qt::ItemIsEditable, flags.testFlag(AttributeCondition));
    }
    setFlags(0, f0);
    setFlags(1, f1);
    if (!flags.testFlag(AttributeHeader) && parentItem()) {
        QColor colour = parentItem()->data(0, Qt::BackgroundRole).value<QColor>();
        int alpha = data(0, ZAVTreeRoles::ItemNumberRole).toInt() == -1 ? 60 : 50;
        if (flags.testFlag(AttributeCondition))
            alpha -= 20;
        colour.setAlpha(alpha);
        if (getModel())
            setData(0, colour, Qt::BackgroundRole);
    }
}

void ZAVTreeAttributeItem::setAttributeFlag(AttributeType flags, bool on)
{
    bumpStructureGeneration();
    if (on)
        d->attributeType |= flags;
    else
        d->attributeType &= ~flags;
}

const int &ZAVTreeAttributeItem::getDataType() const
{
    return d->dataType;
}

const int &ZAVTreeAttributeItem::getValueType() const
{
    return d->valueType;
}

void ZAVTreeAttributeItem::setValueType(int type)
{
    d->valueType = type;
    addValueColumnFlags(type);
}

QMap<QString, QVariant> ZAVTreeAttributeItem::getPredefinedItems() const
{
    return d->predefinedItems;
}

void ZAVTreeAttributeItem::setPredefinedItems(QMap<QString, QVariant> items)
{
    d->predefinedItems = std::move(items);
}

void ZAVTreeAttributeItem::setPredefinedItems(const QString &text)
{
    d->predefinedItems = parsePredefinedItems(text, d->valueType);
}

bool ZAVTreeAttributeItem::isNameDropEnabled() const
{
    return d->nameDrop;
}

bool ZAVTreeAttributeItem::isValueDropEnabled() const
{
    return d->valueDrop;
}

void ZAVTreeAttributeItem::setNameDropEnabled(bool on)
{
    d->nameDrop = on;
    Qt::ItemFlags f0 = flags(0);
    f0.setFlag(Qt::ItemIsDropEnabled, on);
    setFlags(0, f0);
}

void ZAVTreeAttributeItem::setValueDropEnabled(bool on)
{
    d->valueDrop = on;
    Qt::ItemFlags f1 = flags(1);
    f1.setFlag(Qt::ItemIsDropEnabled, on);
    setFlags(1, f1);
}

void ZAVTreeAttributeItem::deleteAttributeValue()
{
    if (columnCount() >= 2)
        ZAVTreeItem::setData(1, d->defaultValue, Qt::EditRole);
}

bool ZAVTreeAttributeItem::setValue(QVariant value, bool throughModel)
{
    if (throughModel) {
        ZAVTreeModel *model = getModel();
        return model && model->setData(this, 1, value, Qt::EditRole, ZAVTreeModelTypes::UserEdit);
    }
    return setData(1, value, Qt::EditRole);
}

void ZAVTreeAttributeItem::clearValue()
{
    if (ZAVTreeModel *model = getModel())
        model->setData(this, 1, QString(QLatin1String("")), Qt::EditRole, ZAVTreeModelTypes::UserEdit);
}

bool ZAVTreeAttributeItem::equalsDefault(const QVariant &value) const
{
    if (d->valueType == FontType)
        return value.value<FontString>().getText() == d->defaultValue.value<FontString>().getText();
    if (d->valueType == FileNameType)
        return value.value<FileNameString>().getText() == d->defaultValue.value<FileNameString>().getText();
    return value == d->defaultValue;
}

bool ZAVTreeAttributeItem::isFreeName(const QVariant &value) const
{
    const QString text = value.toString();
    if (text.isEmpty())
        return false;
    auto *model = qobject_cast<ZAVTreeObjectModel *>(getModel());
    if (!getModel())
        return true;
    if (!model)
        return true;
    return !model->getObjectNameTable().contains(text) && !model->getSubDisplayModes().contains(text);
}

QVariant ZAVTreeAttributeItem::valueFromString(const QString &text) const
{
    return fromString(d->valueType, text);
}

QString ZAVTreeAttributeItem::valueToString(const QVariant &value) const
{
    return toString(d->valueType, value);
}

ZAVTreeObjectItem *ZAVTreeAttributeItem::getOwnerObjectItem() const
{
    ZAVTreeItem *item = parentItem();
    while (item && item->isType(AttributeItem))
        item = item->parentItem();
    return item && item->isType(ObjectItem) ? qobject_cast<ZAVTreeObjectItem *>(item) : nullptr;
}

QList<ZAVTreeAttributeItem *> ZAVTreeAttributeItem::collectAttributeItems(ZAVTreeItem *item)
{
    QList<ZAVTreeAttributeItem *> result;
    if (!item)
        return result;
    ZAVTreeItem *owner = qobject_cast<ZAVTreeObjectItem *>(item);
    if (!owner) {
        if (auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(item))
            owner = attribute->getOwnerObjectItem();
    }
    if (!owner)
        return result;
    // Breadth-first: the object's own attribute rows, then the rows below them, level by level.
    QList<QObject *> queue = owner->children();
    for (int i = 0; i < queue.size(); ++i) {
        auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(queue.at(i));
        if (!attribute)
            continue;
        result.append(attribute);
        queue.append(attribute->children());
    }
    return result;
}

namespace {

// The owner object of an item as the lookups see it: the item itself, or an attribute's object.
ZAVTreeItem *lookupOwner(ZAVTreeItem *item)
{
    if (!item)
        return nullptr;
    if (item->isType(ZAVTreeItem::ObjectItem))
        return qobject_cast<ZAVTreeObjectItem *>(item);
    if (auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(item))
        return attribute->getOwnerObjectItem();
    return nullptr;
}

} // namespace

ZAVTreeAttributeItem *ZAVTreeAttributeItem::findAttributeByName(ZAVTreeItem *item, const QString &name)
{
    if (!item || name.isEmpty())
        return nullptr;
    auto *owner = qobject_cast<ZAVTreeObjectItem *>(lookupOwner(item));
    return owner ? owner->attributeByKey(name) : nullptr;
}

ZAVTreeAttributeItem *ZAVTreeAttributeItem::findAttributeByFlags(ZAVTreeItem *item, AttributeType mask)
{
    if (!item)
        return nullptr;
    auto *owner = qobject_cast<ZAVTreeObjectItem *>(lookupOwner(item));
    if (!owner)
        return nullptr;
    const QVector<ZAVTreeAttributeItem *> &all = owner->orderedAttributes();
    for (ZAVTreeAttributeItem *a : all) {
        if (mask == AttributeType() ? a->d->attributeType == AttributeType() : (a->d->attributeType & mask) == mask)
            return a;
    }
    return nullptr;
}

ZAVTreeAttributeItem *ZAVTreeAttributeItem::findAttributeByValueType(ZAVTreeItem *item, int type, bool directOnly)
{
    if (!item)
        return nullptr;
    const QList<ZAVTreeItem *> items = item->findChildItems(directOnly);
    for (ZAVTreeItem *i : items) {
        auto *a = qobject_cast<ZAVTreeAttributeItem *>(i);
        if (a && a->d->valueType == type)
            return a;
    }
    return nullptr;
}

ZAVTreeAttributeItem *ZAVTreeAttributeItem::findChildAttributeByFlags(AttributeType mask, bool directOnly) const
{
    return findChildAttributeByFlags(QString(), mask, directOnly);
}

ZAVTreeAttributeItem *ZAVTreeAttributeItem::findChildAttributeByFlags(const QString &objectName, AttributeType mask,
                                                                      bool directOnly) const
{
    const QList<ZAVTreeItem *> items = findChildItems(directOnly, objectName);
    for (ZAVTreeItem *i : items) {
        auto *a = qobject_cast<ZAVTreeAttributeItem *>(i);
        if (!a)
            continue;
        if (mask == AttributeType() ? a->d->attributeType == AttributeType() : (a->d->attributeType & mask) == mask)
            return a;
    }
    return nullptr;
}

namespace {

bool writeFound(ZAVTreeAttributeItem *attribute, const QVariant &value, bool throughModel)
{
    if (!attribute)
        return false;
    if (throughModel) {
        ZAVTreeModel *model = attribute->getModel();
        // Outside a model there is nothing to record through: the change is made on the item.
        if (!model)
            return attribute->setData(1, value, Qt::EditRole);
        return model->setData(attribute, 1, value, Qt::EditRole, ZAVTreeModelTypes::UserEdit);
    }
    return attribute->setData(1, value, Qt::EditRole);
}

} // namespace

bool ZAVTreeAttributeItem::setAttributeValue(ZAVTreeItem *item, const QString &name, QVariant value, bool throughModel)
{
    return writeFound(findAttributeByName(item, name), value, throughModel);
}

bool ZAVTreeAttributeItem::setAttributeValueByFlags(ZAVTreeItem *item, uint mask, QVariant value, bool throughModel)
{
    return writeFound(findAttributeByFlags(item, AttributeType(mask)), value, throughModel);
}

bool ZAVTreeAttributeItem::getAttributeString(ZAVTreeItem *item, const QString &name, QString &out)
{
    ZAVTreeAttributeItem *a = findAttributeByName(item, name);
    if (!a)
        return false;
    out = a->data(1, Qt::EditRole).toString();
    return true;
}

bool ZAVTreeAttributeItem::getAttributeBool(ZAVTreeItem *item, const QString &name, bool &out)
{
    ZAVTreeAttributeItem *a = findAttributeByName(item, name);
    if (!a)
        return false;
    out = a->data(1, Qt::EditRole).toBool();
    return true;
}

bool ZAVTreeAttributeItem::getAttributeInt(ZAVTreeItem *item, const QString &name, int &out)
{
    ZAVTreeAttributeItem *a = findAttributeByName(item, name);
    if (!a)
        return false;
    bool ok = false;
    const int value = a->data(1, Qt::EditRole).toInt(&ok);
    if (ok)
        out = value;
    return ok;
}

bool ZAVTreeAttributeItem::getAttributeStringByFlags(ZAVTreeItem *item, uint mask, QString &out, int role)
{
    ZAVTreeAttributeItem *a = findAttributeByFlags(item, AttributeType(mask));
    if (!a)
        return false;
    out = a->data(1, role).toString();
    return true;
}

bool ZAVTreeAttributeItem::getAttributeBoolByFlags(ZAVTreeItem *item, uint mask, bool &out)
{
    ZAVTreeAttributeItem *a = findAttributeByFlags(item, AttributeType(mask));
    if (!a)
        return false;
    out = a->data(1, Qt::EditRole).toBool();
    return true;
}

bool ZAVTreeAttributeItem::getAttributeValueByFlags(ZAVTreeItem *item, uint mask, QVariant &out)
{
    ZAVTreeAttributeItem *a = findAttributeByFlags(item, AttributeType(mask));
    if (!a)
        return false;
    out = a->data(1, Qt::EditRole);
    return true;
}

bool ZAVTreeAttributeItem::getAttributeIntByFlags(ZAVTreeItem *item, uint mask, int &out)
{
    ZAVTreeAttributeItem *a = findAttributeByFlags(item, AttributeType(mask));
    if (!a)
        return false;
    bool ok = false;
    const int value = a->data(1, Qt::EditRole).toInt(&ok);
    if (ok)
        out = value;
    return ok;
}

bool ZAVTreeAttributeItem::getAttributeDoubleByFlags(ZAVTreeItem *item, uint mask, double &out)
{
    ZAVTreeAttributeItem *a = findAttributeByFlags(item, AttributeType(mask));
    if (!a)
        return false;
    bool ok = false;
    const double value = a->data(1, Qt::EditRole).toDouble(&ok);
    if (ok)
        out = value;
    return ok;
}

bool ZAVTreeAttributeItem::getGeometry(ZAVTreeItem *item, QRectF &rect)
{
    double v = 0;
    if (getAttributeDoubleByFlags(item, AttributeX, v))
        rect.setLeft(v);
    if (getAttributeDoubleByFlags(item, AttributeY, v))
        rect.setTop(v);
    if (getAttributeDoubleByFlags(item, AttributeWidth, v))
        rect.setWidth(v);
    if (getAttributeDoubleByFlags(item, AttributeHeight, v))
        rect.setHeight(v);
    return rect.width() > 0 && rect.height() > 0;
}

bool ZAVTreeAttributeItem::setGeometry(ZAVTreeItem *item, const QRectF &rect)
{
    setAttributeValueByFlags(item, AttributeX, rect.x(), true);
    setAttributeValueByFlags(item, AttributeY, rect.y(), true);
    setAttributeValueByFlags(item, AttributeWidth, rect.width(), true);
    setAttributeValueByFlags(item, AttributeHeight, rect.height(), true);
    return true;
}

QVariant ZAVTreeAttributeItem::fromString(int dataType, const QString &text)
{
    if (isExpression(text))
        return text;
    switch (dataType) {
    case IntType:
    case UIntType: {
        bool ok = false;
        const int value = text.toInt(&ok);
        return ok ? QVariant(value) : QVariant(QVariant::Int);
    }
    case DoubleType: {
        QString t = text;
        t.replace(QLocale::system().decimalPoint(), QLatin1Char('.'));
        bool ok = false;
        const double value = QLocale::c().toDouble(t, &ok);
        return ok ? QVariant(value) : QVariant(QVariant::Double);
    }
    case StringType:
        return text;
    case BoolType:
        if (text == QLatin1String("1") || text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("0") || text == QLatin1String("false"))
            return false;
        return QVariant(QVariant::Bool);
    case TristateType:
        if (text == QLatin1String("1") || text == QLatin1String("true"))
            return 2u;
        if (text == QLatin1String("0") || text == QLatin1String("false"))
            return 0u;
        return 1u;
    case ColorType: {
        QColor colour;
        colour.setNamedColor(text);
        return colour;
    }
    case AlignmentType: {
        const QStringList codes = listPieces(text);
        Qt::Alignment alignment;
        if (codes.contains(QLatin1String("l")))
            alignment = Qt::AlignLeft;
        else if (codes.contains(QLatin1String("r")))
            alignment = Qt::AlignRight;
        else if (codes.contains(QLatin1String("hc")) || codes.contains(QLatin1String("c")))
            alignment = Qt::AlignCenter;
        else
            alignment = Qt::AlignLeft;
        if (codes.contains(QLatin1String("t")))
            alignment |= Qt::AlignTop;
        else if (codes.contains(QLatin1String("b")))
            alignment |= Qt::AlignBottom;
        else if (codes.contains(QLatin1String("vc")))
            alignment |= Qt::AlignVCenter;
        else
            alignment |= Qt::AlignTop;
        return QVariant::fromValue(alignment);
    }
    case FontType:
        return QVariant::fromValue(FontString(text));
    case FieldTypeType: {
        DataFormaterFieldTypes types;
        if (!text.isEmpty())
            types = DataFormaterFieldTypes(text.toInt(), 0);
        return QVariant::fromValue(types);
    }
    case StringList2Type:
    case StringList4Type:
    case IntList2Type:
    case IntList4Type:
    case StringListVarType:
        return QVariant::fromValue(ListAttribute(text, listCode(dataType)));
    case FileNameType:
        return QVariant::fromValue(FileNameString(text));
    case FontSizeStringType:
        return QVariant::fromValue(FontSizeString(text));
    default:
        return QVariant();
    }
}

QString ZAVTreeAttributeItem::toString(int dataType, const QVariant &value)
{
    switch (dataType) {
    case IntType:
        return QString::number(value.toInt());
    case UIntType:
        return QString::number(value.toUInt());
    case DoubleType:
        return QString::number(value.toDouble(), 'f', 2);
    case StringType:
        return value.toString();
    case BoolType:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case TristateType: {
        const uint state = value.toUInt();
        return state == 2 ? QStringLiteral("1") : state == 0 ? QStringLiteral("0") : QString();
    }
    case ColorType:
        return colorName(value.value<QColor>());
    case AlignmentType: {
        const Qt::Alignment a = value.value<Qt::Alignment>();
        QStringList codes;
        if (a & Qt::AlignLeft)
            codes << QStringLiteral("l");
        else if (a & Qt::AlignRight)
            codes << QStringLiteral("r");
        else if (a & Qt::AlignHCenter)
            codes << QStringLiteral("hc");
        if (a & Qt::AlignTop)
            codes << QStringLiteral("t");
        else if (a & Qt::AlignBottom)
            codes << QStringLiteral("b");
        else if ((a & Qt::AlignVCenter) == Qt::AlignVCenter)
            codes << QStringLiteral("vc");
        return codes.join(QStringLiteral("#SEP#"));
    }
    case FontType:
        return value.value<FontString>().getText();
    case FieldTypeType:
        return QString::number(value.value<DataFormaterFieldTypes>().getFieldType());
    case StringList2Type:
    case StringList4Type:
    case IntList2Type:
    case IntList4Type:
    case StringListVarType:
        return value.value<ListAttribute>().getText();
    case FileNameType:
        return value.value<FileNameString>().getText();
    case FontSizeStringType:
        return value.value<FontSizeString>().getText();
    default:
        return QString();
    }
}

QString ZAVTreeAttributeItem::colorName(const QColor &colour)
{
    if (!colour.isValid())
        return QString();
    QColor opaque = colour;
    opaque.setAlpha(255);
    static const QStringList names = QColor::colorNames();
    static const QHash<QRgb, QString> byColour = [] {
        QHash<QRgb, QString> table;
        for (const QString &name : names) {
            const QRgb rgb = QColor(name).rgba();
            if (!table.contains(rgb))
                table.insert(rgb, name);
        }
        return table;
    }();
    // Only an opaque colour can equal a named one.
    if (colour.alpha() == 255) {
        const auto it = byColour.constFind(colour.rgba());
        if (it != byColour.constEnd())
            return it.value();
    }
    return opaque.name();
}

QMap<QString, QVariant> ZAVTreeAttributeItem::parsePredefinedItems(const QString &text, int dataType)
{
    QMap<QString, QVariant> items;
    const QStringList pieces = listPieces(text);
    for (const QString &piece : pieces) {
        const QStringList parts = piece.split(QStringLiteral("#=#"), Qt::SkipEmptyParts);
        if (parts.size() == 2)
            items.insert(parts.at(0), fromString(dataType, parts.at(1)));
    }
    return items;
}

QHash<QString, QVariant> ZAVTreeAttributeItem::parsePredefinedItemHash(const QString &text, int dataType)
{
    QHash<QString, QVariant> items;
    const QMap<QString, QVariant> map = parsePredefinedItems(text, dataType);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        items.insert(it.key(), it.value());
    return items;
}

void ZAVTreeAttributeItem::writeText(ZAVTreeAttributeItem *item, QByteArray *out)
{
    if (!item || !out)
        return;
    QStringList pieces;
    const QUuid uuid = item->getModel() ? item->getModel()->getUuid() : QUuid();
    pieces << QStringLiteral("UUID#=#%1").arg(uuid.toString());
    pieces << QStringLiteral("name#=#%1").arg(item->d->name);
    pieces << QStringLiteral("defaultValue#=#%1").arg(item->valueToString(item->d->defaultValue));
    pieces << QStringLiteral("displayName#=#%1")
                  .arg(item->d->displayName.isEmpty() ? item->data(0, Qt::DisplayRole).toString() : item->d->displayName);
    pieces << QStringLiteral("attributeType#=#%1").arg(uint(item->d->attributeType));
    const QString description = item->data(0, ZAVTreeRoles::DescriptionRole).toString();
    pieces << QStringLiteral("description#=#%1").arg(description.isEmpty() ? QStringLiteral("empty") : description);
    pieces << QStringLiteral("dataType#=#%1").arg(item->d->dataType);
    pieces << QStringLiteral("currentValue#=#%1").arg(item->data(1, Qt::DisplayRole).toString());
    if (item->d->attributeType.testFlag(AttributeCondition))
        pieces << QStringLiteral("condition#=#%1").arg(item->data(0, Qt::DisplayRole).toString());
    out->append(pieces.join(QStringLiteral("#SEP#")).toUtf8());
}

ZAVTreeAttributeItem *ZAVTreeAttributeItem::readText(ZAVTreeAttributeItem *item, const QByteArray &text)
{
    if (!item)
        return nullptr;
    const QHash<QString, QString> table = GetDuravo()->convertToHash(QString::fromUtf8(text));
    bumpStructureGeneration();
    item->d->name = table.value(QStringLiteral("name"));
    item->d->defaultValue = table.value(QStringLiteral("defaultValue"));
    item->d->displayName = table.value(QStringLiteral("displayName"));
    item->setData(0, item->d->displayName, Qt::EditRole);
    item->setAttributeType(AttributeType(table.value(QStringLiteral("attributeType")).toUInt()));
    item->d->dataType = table.value(QStringLiteral("dataType")).toInt();
    item->d->valueType = item->d->dataType;
    item->addValueColumnFlags(item->d->valueType);
    item->setData(0, table.value(QStringLiteral("description")), ZAVTreeRoles::DescriptionRole);
    item->setData(1, table.value(QStringLiteral("currentValue")), Qt::EditRole);
    return item;
}
