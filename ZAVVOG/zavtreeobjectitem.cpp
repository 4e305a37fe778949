/*
 * Ties one element of the screen description to its tree item: the type name, the attribute items
 * below it and the child objects. Trees are built by createFromElement, which makes the top item
 * through createTypeItem and then lets createSubObjects walk the child elements, with the model
 * inserting the items. insertChild keeps the order of the elements in step with the order of the
 * items. Names, texts and sizes are read from and written to the attribute items, which the cached
 * lookups find again until the tree's structure changes. Drags leave through mimeData and are
 * resolved to the live item by fromMimeData.
 */
#include "zavtreeobjectitem.h"

#include "duravo.h"
#include "assignmentstring.h"
#include "predefineditemlist.h"
#include "dataformaterfieldtypes.h"
#include "zavitemroles.h"
#include "zavtreeattributeitem.h"
#include "zavtreemodel.h"
#include "zavtreeobjectmodel.h"
#include "logmodule.h"
#include "zavxml.h"

#include <QRegularExpression>
#include <QSet>

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QtEndian>
#include <QVector>

class ZAVTreeObjectItemPrivate
{
public:
    // The type by which attributes, rules and sizes are chosen. It can differ from the element's
    // tag: an "AlphaButton" is held as "Button", and "Diagrel:Diagrel" as "Diagrel".
    QString typeName;
    // Text stored under RecordBufferRole; setData keeps it here and writes it neither to the
    // document nor to an attribute.
    QString extraText;
    // Set for items that are parts of another object, such as "VE", "TR", table cells or a
    // "Header" section.
    bool subObject = false;
    // Type names filled by loadObjectRules; mimeData hands them on as a property of the drag data.
    QStringList dropOnObjects;
    // Lookup index, valid for one structure generation.
    quint64 indexGeneration = 0;
    // The attribute items in the order collectAttributeItems delivered them. The pointers are
    // borrowed and hold good while indexGeneration equals the structure generation.
    QVector<ZAVTreeAttributeItem *> ordered;
    // Keyed by the UserRole value of column 0; of several attributes with the same key the first
    // one stays.
    QHash<QString, ZAVTreeAttributeItem *> byKey;
    // The first attribute for each flag mask asked for, null when none has it; filled as asked.
    QHash<uint, ZAVTreeAttributeItem *> byFlags;
};

namespace {

// The static lookups take a non-const item, so the cast sits here and in byName, and const getters
// can use both.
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
    // The base version is called directly, because this class's setData would first search for a
    // name attribute and a new item has no attributes yet.
    ZAVTreeItem::setData(0, typeName, Qt::EditRole);
    setObjectName(typeName);
}

ZAVTreeObjectItem::~ZAVTreeObjectItem()
{
    // What is left of the item while its base is destroyed is no object item: lookups that go by
    // the kind must not take it for one.
    setItemKind(PlainItem);
}

QVariant ZAVTreeObjectItem::data(int column, int role) const
{
    // The object's own roles answer for any column up to the column count.
    if (column < 0 || column > columnCount())
        return QVariant();
    switch (role) {
    case ZAVTreeRoles::TypeNameRole:
        return d->typeName.isEmpty() ? QStringLiteral("Object") : d->typeName;
    case ZAVTreeRoles::RecordBufferRole:
        return d->extraText;
    // The bare name, without the column, reference and text that composedName adds for display.
    case ZAVTreeRoles::PlainNameRole:
        return ZAVTreeItem::data(0, Qt::DisplayRole).toString();
    case ZAVTreeRoles::GroupBoxToolsRole:
        return property("HasGroupBoxTools").toBool();
    case Qt::DisplayRole:
        if (column == 0)
            return composedName();
        if (column == 1) {
            int id = 0;
            // A text entry shows its translation in column 1. With id 5 the text starts as "#tr#5"
            // in quotation marks; translateTextIds replaces the id and the quotation marks stay
            // around the translated words.
            if (d->typeName == QLatin1String("TR") && textEntryId(id)) {
                QString text = QStringLiteral("\"#tr#%1\"").arg(id);
                translateTextIds(text);
                return text;
            }
        }
        return ZAVTreeItem::data(column, role);
    default:
        return ZAVTreeItem::data(column, role);
    }
}

// Reads the number in the "id" attribute. The id argument is written on success alone, so a
// caller's start value survives a missing attribute or a text that is no number.
bool ZAVTreeObjectItem::textEntryId(int &id) const
{
    // An "id" without a value holds no number.
    const ZAVTreeAttributeItem *a = byName(this, QStringLiteral("id"));
    if (!a)
        return false;
    const QVariant value = a->data(1, Qt::EditRole);
    // A null variant of an integer type would still convert to 0 and report success, so it is
    // sorted out before the conversion.
    if (value.isNull())
        return false;
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok)
        id = number;
    return ok;
}

// Builds the display name from the stored name and what the attributes tell. A "LineEdit" with
// column 3, reference FLD1 and title Total reads: LineEdit : C=3, FLD1, "Total". For a value entry
// the title is joined with its value, as in: '1' = "Yes". Without additions the name stands alone,
// without the colon.
QString ZAVTreeObjectItem::composedName() const
{
    auto *self = const_cast<ZAVTreeObjectItem *>(this);
    QString text = ZAVTreeItem::data(0, Qt::DisplayRole).toString();
    QStringList additions;

    QString column;
    if (ZAVTreeAttributeItem::getAttributeStringByFlags(self, ZAVTreeAttributeItem::AttributeColumn, column,
                                                        Qt::EditRole)
        && !column.isEmpty())
        additions << QStringLiteral("C=%1").arg(column);
    QString reference;
    if (ZAVTreeAttributeItem::getAttributeStringByFlags(self, ZAVTreeAttributeItem::AttributeReference, reference,
                                                        Qt::DisplayRole)
        && !reference.isEmpty())
        additions << reference;
    QString shownText;
    const bool hasText = ZAVTreeAttributeItem::getAttributeStringByFlags(self, ZAVTreeAttributeItem::AttributeTitle,
                                                                         shownText, Qt::DisplayRole);
    QString value;
    const bool valueEntry = ZAVTreeAttributeItem::getAttributeString(self, QStringLiteral("value"), value)
                            && d->typeName == QLatin1String("VE");
    int id = 0;
    const bool hasId = textEntryId(id);
    if (hasId)
        text += QString::number(id);
    // A text entry names the attributes that use it in place of the additions gathered above, for
    // example "TR5: T, prefix", or just "TR5" when no attribute mentions the id.
    if (d->typeName == QLatin1String("TR") && hasId) {
        const QList<ZAVTreeAttributeItem *> references = findTextReferences(id);
        if (references.isEmpty())
            return QStringLiteral("TR%1").arg(id);
        QStringList names;
        for (ZAVTreeAttributeItem *a : references)
            names << a->data(0, Qt::DisplayRole).toString();
        return QStringLiteral("TR%1: %2").arg(id).arg(names.join(QStringLiteral(", ")));
    }
    // A title that equals the reference is left out, as it would stand in the name twice.
    if (hasText && shownText != reference) {
        if (valueEntry)
            additions << QStringLiteral("'%1' = \"%2\"").arg(value, shownText);
        else
            additions << QStringLiteral("\"%1\"").arg(shownText);
    }
    if (additions.isEmpty())
        return text;
    return QStringLiteral("%1 : %2").arg(text, additions.join(QStringLiteral(", ")));
}

namespace {

// One pass of the text-id substitution: ids of the pattern, each replaced at most once.
void substituteIds(QString &text, const QRegularExpression &pattern, const QDomElement &element,
                   const QString &language)
{
    // Ids already handled. A translation may itself contain an id, even its own; without this set
    // such a text would be replaced again and again and the loop would not end.
    QSet<QString> done;
    for (;;) {
        QString match;
        // The search starts anew in each round, because the replacement below changes the text and
        // with it the positions of the matches.
        QRegularExpressionMatchIterator it = pattern.globalMatch(text);
        while (it.hasNext()) {
            const QString candidate = it.next().captured(0);
            if (!done.contains(candidate)) {
                match = candidate;
                break;
            }
        }
        if (match.isEmpty())
            return;
        // Cuts off the four characters "#tr#", so "#tr#12" is looked up as "12".
        const QString id = match.mid(4);
        const QDomElement entry =
            ZAVXml::searchAttributeNodeDirectChild(element, QStringLiteral("TR"), QStringLiteral("id"), id);
        if (entry.isNull())
            return;
        const QDomElement translation =
            ZAVXml::searchAttributeNode(entry, QStringLiteral("Text"), QStringLiteral("lang"), language);
        done.insert(match);
        // An entry without a text in the language leaves an empty string in place of the id.
        text.replace(match, translation.isNull() ? QString() : translation.text(), Qt::CaseSensitive);
    }
}

} // namespace

void ZAVTreeObjectItem::translateTextIds(QString &text) const
{
    ZAVTreeModel *model = getModel();
    // Most texts hold no id: the views ask for every string value on every repaint.
    if (!model || !text.contains(QLatin1String("#tr#")))
        return;
    if (d->typeName == QLatin1String("VE") || d->typeName == QLatin1String("TR")) {
        // Value entries and text entries keep their texts in the choice object they belong to.
        ZAVTreeItem *up = parentItem();
        // A "VE" lies below a "ValueEntries" section, so the object holding its texts is two
        // levels up; a "TR" is a direct child and needs one step. If that ancestor is no object
        // item, the text stays unchanged.
        if (up && d->typeName == QLatin1String("VE"))
            up = up->parentItem();
        if (auto *owner = qobject_cast<ZAVTreeObjectItem *>(up))
            owner->translateTextIds(text);
        return;
    }
    QString language = model->getLanguage();
    if (language.isEmpty())
        language = QStringLiteral("DEU");
    // Longer ids first, so that #tr#12 is not read as #tr#1 and a 2.
    static const QRegularExpression longIds(QStringLiteral("(#tr#\\d\\d+)"));
    static const QRegularExpression shortIds(QStringLiteral("(#tr#\\d)"));
    const QDomElement element = getDomElement();
    substituteIds(text, longIds, element, language);
    substituteIds(text, shortIds, element, language);
}

// Finds the attributes whose edit value mentions the text id. It serves composedName, which lists
// their names behind a text entry's number.
QList<ZAVTreeAttributeItem *> ZAVTreeObjectItem::findTextReferences(int id) const
{
    ZAVTreeItem *source = const_cast<ZAVTreeObjectItem *>(this);
    // A text entry is used by the attributes around it, so the search for it starts at its parent;
    // any other object searches below itself.
    if (d->typeName == QLatin1String("TR"))
        source = parentItem();
    QList<ZAVTreeAttributeItem *> result;
    if (!source)
        return result;
    const QString key = QStringLiteral("#tr#%1").arg(id);
    const QList<ZAVTreeAttributeItem *> all = ZAVTreeAttributeItem::collectAttributeItems(source);
    for (ZAVTreeAttributeItem *a : all) {
        const QString value = a->data(1, Qt::EditRole).toString();
        if (!value.isEmpty() && value.contains(key))
            result << a;
    }
    return result;
}

// Returns the text ids mentioned in the attribute values of the object, including nested
// attributes and its value entries. An id used twice appears twice, and the order follows the walk
// over the stack, not the display. Other child objects are left out, as the loop descends into
// "VE" and "ValueEntries" alone.
QList<int> ZAVTreeObjectItem::collectTextIds() const
{
    QList<int> result;
    QList<ZAVTreeAttributeItem *> stack;
    for (ZAVTreeItem *child : getChildItems()) {
        if (auto *a = qobject_cast<ZAVTreeAttributeItem *>(child)) {
            stack.append(a);
        } else if (auto *o = qobject_cast<ZAVTreeObjectItem *>(child)) {
            if (o->objectName() == QLatin1String("VE") || o->objectName() == QLatin1String("ValueEntries"))
                result += o->collectTextIds();
        }
    }
    QStringList texts;
    // The stack replaces recursion for nested attributes: each attribute taken off hands in its
    // own attribute children.
    while (!stack.isEmpty()) {
        ZAVTreeAttributeItem *a = stack.takeLast();
        const QString value = a->data(1, Qt::EditRole).toString();
        if (!value.isEmpty())
            texts << value;
        for (ZAVTreeItem *child : a->getChildItems()) {
            if (auto *nested = qobject_cast<ZAVTreeAttributeItem *>(child))
                stack.append(nested);
        }
    }
    static const QRegularExpression ids(QStringLiteral("#tr#(\\d+)"));
    for (const QString &text : qAsConst(texts)) {
        QRegularExpressionMatchIterator it = ids.globalMatch(text);
        while (it.hasNext()) {
            bool ok = false;
            // The pattern accepts digits of any length; a number too large for an int fails to
            // convert and is skipped.
            const int id = it.next().captured(1).toInt(&ok);
            if (ok)
                result << id;
        }
    }
    return result;
}

namespace {

bool isValueEntryName(const QString &name)
{
    return name == QLatin1String("VE") || name == QLatin1String("ValueEntries");
}

// The text ids the attribute values of the object and of its value entries mention.
void collectReferencedIds(const ZAVTreeItem *object, QSet<int> &ids)
{
    static const QRegularExpression pattern(QStringLiteral("#tr#(\\d+)"));
    // Nested attributes join the same queue, while value entries are entered by recursion. Child
    // objects of other types are not searched.
    QList<ZAVTreeItem *> pending = object->getChildItems();
    while (!pending.isEmpty()) {
        ZAVTreeItem *child = pending.takeFirst();
        if (auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(child)) {
            QRegularExpressionMatchIterator it = pattern.globalMatch(attribute->data(1, Qt::EditRole).toString());
            while (it.hasNext()) {
                bool ok = false;
                const int id = it.next().captured(1).toInt(&ok);
                if (ok)
                    ids.insert(id);
            }
            pending += attribute->getChildItems();
        } else if (qobject_cast<ZAVTreeObjectItem *>(child) && isValueEntryName(child->objectName())) {
            collectReferencedIds(child, ids);
        }
    }
}

} // namespace

// Removes the text entries whose id no attribute value of the object or of its value entries
// mentions. With entries 1, 2 and 3 and values naming "#tr#1" and "#tr#3", the entry with id 2
// goes. All references are gathered before the first removal, and without a model nothing happens.
void ZAVTreeObjectItem::removeUnreferencedTranslations()
{
    ZAVTreeObjectItem *object = this;
    // Started on a "VE" or "ValueEntries" item, this climbs to the object the entries belong to.
    // The pointer becomes null when the chain ends at something that is no object item.
    while (object && isValueEntryName(object->objectName()))
        object = qobject_cast<ZAVTreeObjectItem *>(object->parentItem());
    if (!object)
        return;
    ZAVTreeModel *model = object->getModel();
    if (!model)
        return;
    QSet<int> referenced;
    collectReferencedIds(object, referenced);
    QSet<int> present;
    for (ZAVTreeItem *child : object->getChildItems()) {
        const QDomElement element = child->getDomElement();
        // An entry whose id is no number never gets into the set and so is not a candidate for
        // removal.
        bool ok = false;
        const int id = element.attribute(QStringLiteral("id")).toInt(&ok);
        if (element.tagName() == QLatin1String("TR") && ok)
            present.insert(id);
    }
    for (int id : qAsConst(present)) {
        if (referenced.contains(id))
            continue;
        // The children are collected anew for each id, since a removal in an earlier round has
        // changed the child list.
        const QList<ZAVTreeObjectItem *> children = collectChildObjects(object, true);
        for (ZAVTreeObjectItem *child : children) {
            if (child->getTypeName() == QLatin1String("TR")
                && child->getDomElement().attribute(QStringLiteral("id")) == QString::number(id))
                model->removeItem(child, ZAVTreeModelTypes::UserEdit);
        }
    }
}

// Collects object items breadth first; the start item itself is not part of the result. If the
// start has the children B and C, and B has a child D, the result is B, C, D, and with directOnly
// it is B, C.
QList<ZAVTreeObjectItem *> ZAVTreeObjectItem::collectChildObjects(ZAVTreeItem *start, bool directOnly)
{
    QList<ZAVTreeObjectItem *> result;
    if (!start)
        return result;
    ZAVTreeItem *current = start;
    // The result list is its own work queue: next marks the first entry whose children have not
    // been looked at.
    for (int next = 0;;) {
        for (ZAVTreeItem *child : current->getChildItems()) {
            if (auto *object = qobject_cast<ZAVTreeObjectItem *>(child))
                result.append(object);
        }
        if (directOnly || next >= result.size())
            break;
        current = result.at(next++);
    }
    return result;
}

// The two object roles go into the private fields whatever the column, and return before the base
// class is asked. An edit of column 0 is a rename and goes through the name attribute first.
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
            // Read before the write, so that the object name can be set back to the attribute's
            // value if the attribute refuses the new one.
            const QString current = name->data(1, Qt::EditRole).toString();
            if (name->setData(1, value, Qt::EditRole)) {
                setObjectName(value.toString());
            } else {
                // The attribute refused and the object name already agrees with it: nothing is to
                // be changed, and the edit is reported as failed.
                if (current == objectName())
                    return false;
                setObjectName(current);
            }
        }
    }
    return ZAVTreeItem::setData(column, value, role);
}

namespace {

// The child elements a dragged object carries: those whose tag names an object type of the
// catalogue as a whole word, or one of the structural elements. Built once per catalogue.
const QRegularExpression *carriedChildPattern()
{
    // The pattern outlives the call, and the returned pointer leads to it; a later call with
    // another catalogue replaces its contents.
    static QDomElement builtFor;
    static QRegularExpression pattern;
    static bool built = false;
    const QDomElement types =
        ZAVXml::getDocObjectAttributes().documentElement().firstChildElement(QStringLiteral("ObjectAttributes"));
    // Null tells the caller that the catalogue has no type list, which is different from a pattern
    // that matches nothing.
    if (types.isNull())
        return nullptr;
    // Comparing elements compares the nodes they refer to, not their content, so a newly loaded
    // catalogue leads to a new pattern.
    if (!built || builtFor != types) {
        QString text = QStringLiteral("\\b(");
        for (QDomElement type = types.firstChildElement(); !type.isNull(); type = type.nextSiblingElement()) {
            QString name = type.tagName();
            // The type tags are matched without "ZAV", so a catalogue entry "ZAVLabel" would let a
            // child "Label" through. As the pattern is searched for at word boundaries and not
            // anchored, a prefixed tag "Diagrel:Diagrel" matches the type "Diagrel" too.
            name.remove(QStringLiteral("ZAV"));
            text += QRegularExpression::escape(name) + QLatin1Char('|');
        }
        text += QStringLiteral("xsl:choose|xsl:for-each|Table|VE|H|TR)\\b");
        pattern = QRegularExpression(text);
        builtFor = types;
        built = true;
    }
    return &pattern;
}

} // namespace

// Packs the object into text of the form key#=#value, with "#SEP#" between the entries. The
// element goes along as XML, and model UUID and address allow fromMimeData to find the item itself
// again. The returned object has no parent and belongs to the caller; without an element or
// catalogue there is none.
QMimeData *ZAVTreeObjectItem::mimeData()
{
    const QDomElement element = getDomElement();
    if (element.isNull())
        return nullptr;
    // Without a catalogue nothing tells which children belong to the object: no drag data.
    const QRegularExpression *carried = carriedChildPattern();
    if (!carried)
        return nullptr;
    QDomDocument drag = ZAVXml::createDomDocument(QStringLiteral("DragAndDrop"), QStringLiteral("ROOT"),
                                                  QStringLiteral("utf-8"));
    // The flat import takes the tag and its attributes; the children follow in the loop, where the
    // pattern picks them. Nodes have to be imported because they belong to another document.
    QDomElement copy = drag.importNode(element, false).toElement();
    drag.documentElement().appendChild(copy);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (carried->match(child.tagName()).hasMatch())
            copy.appendChild(drag.importNode(child, true));
    }

    // The address is only ever compared with the live items of the model that the UUID names.
    const qint64 address = qint64(reinterpret_cast<intptr_t>(this));
    // Eight bytes in little-endian order, whatever the size of a pointer. fromMimeData checks for
    // that length and converts back from that order.
    const qint64 littleEndian = qToLittleEndian(address);
    const QByteArray addressBytes(reinterpret_cast<const char *>(&littleEndian), sizeof littleEndian);
    QStringList pieces;
    if (ZAVTreeModel *model = getModel())
        pieces << QStringLiteral("UUID#=#%1").arg(model->getUuid().toString());
    if (ZAVTreeItem *parent = parentItem())
        pieces << QStringLiteral("ObjectParentName#=#%1").arg(parent->data(0, Qt::EditRole).toString());
    // Base64 has no "#" among its characters, so neither the XML nor the address bytes can contain
    // one of the separators.
    pieces << QStringLiteral("ObjectDomElement#=#%1").arg(QString::fromLatin1(drag.toString(4).toUtf8().toBase64()));
    pieces << QStringLiteral("Address#=#%1").arg(QString::fromLatin1(addressBytes.toBase64()));
    pieces << QStringLiteral("ObjectTypeName#=#%1").arg(d->typeName);
    auto *mime = new QMimeData;
    // The format is the class name, the same "ZAVTreeObjectItem" that fromMimeData asks for.
    mime->setData(QString::fromLatin1(metaObject()->className()),
                  ZAVTreeModel::encodeMimeText(pieces.join(QStringLiteral("#SEP#"))));
    // The drop targets are a property of the mime object and not part of the encoded text.
    mime->setProperty("DropOnObjects", d->dropOnObjects);
    return mime;
}

QString ZAVTreeObjectItem::getTypeName() const
{
    return d->typeName;
}

// Reads the "Name" attribute straight from the element, where itemName asks the attribute item
// that carries the name flag for its display value.
QString ZAVTreeObjectItem::getName() const
{
    return getDomElement().attribute(QStringLiteral("Name"));
}

// Changes the stored type alone; changeType also renames the element and brings the attributes
// into line.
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

// The value -1 stands for an object without such an attribute; y() and col() follow the same rule,
// and the matching setters then do nothing.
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
    // The display value is read as a double and cut to an integer, so a text such as "3.7" gives
    // column 3, where a direct integer conversion of the text would fail.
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

// Writes the name to the name attribute, if there is one, and in any case to column 0 and the
// object name. An object without a name attribute can thus be named too, which createFromElement
// uses to give unnamed objects their type name.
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

// A missing attribute gives the number 0, which the caller cannot tell from a stored 0.
QVariant ZAVTreeObjectItem::attributeValueByType(uint mask) const
{
    ZAVTreeAttributeItem *a = byFlags(this, mask);
    return a ? a->data(1, Qt::DisplayRole) : QVariant(0);
}

// Gives the flat attribute list and, when the structure generation has moved on, first rebuilds
// the whole index. The reference leads into the item's private data: a later lookup after a
// structure change refills the list under a caller that still holds it.
const QVector<ZAVTreeAttributeItem *> &ZAVTreeObjectItem::orderedAttributes() const
{
    if (d->indexGeneration != structureGeneration()) {
        const QList<ZAVTreeAttributeItem *> all =
            ZAVTreeAttributeItem::collectAttributeItems(const_cast<ZAVTreeObjectItem *>(this));
        d->ordered = all.toVector();
        d->byKey.clear();
        // The answers by flag mask hold pointers from the old structure, and cached misses may no
        // longer be true, so they are dropped together with the rest.
        d->byFlags.clear();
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
    // Called for its side effect, the rebuild of the index; the returned list is not needed here.
    // An unknown key gives null.
    if (d->indexGeneration != structureGeneration())
        orderedAttributes();
    return d->byKey.value(key);
}

ZAVTreeAttributeItem *ZAVTreeObjectItem::attributeByFlags(uint mask) const
{
    if (d->indexGeneration != structureGeneration())
        orderedAttributes();
    // A mask that was asked for before is answered from the cache, including the answer that no
    // attribute has it.
    const auto known = d->byFlags.constFind(mask);
    if (known != d->byFlags.constEnd())
        return known.value();
    ZAVTreeAttributeItem *found = nullptr;
    for (ZAVTreeAttributeItem *a : qAsConst(d->ordered)) {
        const uint type = uint(a->getAttributeType());
        // Mask 0 asks for an attribute whose type is exactly 0. Any other mask needs all its bits:
        // 0x6 is met by a type 0x16 but not by 0x4.
        if (mask == 0 ? type == 0 : (type & mask) == mask) {
            found = a;
            break;
        }
    }
    d->byFlags.insert(mask, found);
    return found;
}

// Throws the object's attribute items away and creates them anew for its type. Pointers to the old
// attribute items are dead afterwards; child objects stay.
void ZAVTreeObjectItem::reloadAttributes()
{
    const QList<ZAVTreeItem *> children = getChildItems();
    for (int i = children.size() - 1; i >= 0; --i) {
        ZAVTreeItem *child = children.at(i);
        if (!child->isType(AttributeItem))
            continue;
        // The child is taken out of the item before it is deleted, so that the child list holds no
        // dead pointer when the next one is removed.
        removeChild(child, ZAVTreeModelTypes::ReloadEdit);
        delete child;
    }
    ZAVTreeObjectModel::createAttributeItems(d->typeName, this, false);
}

namespace {

// "maxsize" of every text entry below the element: the largest and the sum.
void textSizes(const QDomElement &element, int &largest, int &sum)
{
    largest = 0;
    sum = 0;
    const QDomNodeList texts = element.elementsByTagName(QStringLiteral("TR"));
    for (int i = 0; i < texts.size(); ++i) {
        // Text entries at any depth count. A missing "maxsize" or one that is no number counts as
        // 0; sizes of 4, 10 and 6 give 10 as the largest and 20 as the sum.
        const int size = texts.at(i).toElement().attribute(QStringLiteral("maxsize")).toInt();
        largest = qMax(largest, size);
        sum += size;
    }
}

int intOr(ZAVTreeItem *item, uint mask, int absent)
{
    int value = absent;
    // On failure the caller's substitute is returned and not the local variable, so it does not
    // matter whether the call changed it.
    if (!ZAVTreeAttributeItem::getAttributeIntByFlags(item, mask, value))
        return absent;
    return value;
}

// Writes the size unless it would shrink and only growing is allowed.
void writeSize(ZAVTreeItem *item, uint mask, int value, bool xSmaller)
{
    ZAVTreeAttributeItem *attribute = ZAVTreeAttributeItem::findAttributeByFlags(item, ZAVTreeAttributeItem::AttributeType(mask));
    if (!attribute)
        return;
    // With xSmaller false and a present width of 15, a value of 20 is written, while 15 or 12
    // leaves the attribute alone. With xSmaller true the value is written whatever the present
    // size is.
    if (!xSmaller && value <= attribute->data(1, Qt::EditRole).toInt())
        return;
    ZAVTreeAttributeItem::setAttributeValueByFlags(item, mask, value, true);
}

// A missing attribute counts as false, the same as one that is switched off.
bool attributeBool(ZAVTreeItem *item, const QString &name)
{
    bool value = false;
    return ZAVTreeAttributeItem::getAttributeBool(item, name, value) && value;
}

// The width of a numeric value: length, decimal separator, thousands separators and sign by the
// edit code.
int numericWidth(ZAVTreeObjectItem *item)
{
    using A = ZAVTreeAttributeItem;
    // Length 9, 2 decimals and edit code "A" give 1 for the decimal separator, (9 - 2 - 1) / 3 = 2
    // for thousands separators and 1 for the sign. The width is then 9 + 1 + 4 = 14 cells; without
    // an edit code it is 11.
    const int length = intOr(item, A::AttributeSize, -1);
    const int decimals = intOr(item, A::AttributeDecimals, -1);
    int extra = decimals > 0 ? 1 : 0;
    if (A *code = A::findAttributeByName(item, QStringLiteral("ec"))) {
        // The edit code can be held as a choice from a predefined list or as plain text; both are
        // brought to text before its letters are tested.
        const QVariant value = code->data(1, Qt::EditRole);
        const QString text = value.canConvert<PredefinedItemList>() && value.userType() == qMetaTypeId<PredefinedItemList>()
                                 ? value.value<PredefinedItemList>().getValue().toString()
                                 : value.toString();
        auto containsAny = [&text](const char *letters) {
            for (const char *c = letters; *c; ++c) {
                if (text.contains(QLatin1Char(*c)))
                    return true;
            }
            return false;
        };
        if (containsAny("12ABJKNO"))
            extra += (length - decimals - 1) / 3;
        if (containsAny("ABCDJKLMNOPQ"))
            extra += 1;
    }
    // More decimals than digits can make the extra negative, and it is then ignored. Length 2, 8
    // decimals and code "1" give 1 - 2 = -1, and the width stays 2 + 1 = 3.
    return extra >= 1 ? length + 1 + extra : length + 1;
}

// Gives the number behind the "ft" attribute, held either as a field type object or as a plain
// number. The callers test bit 0x10 to choose the numeric width; the 8 given without an "ft" lacks
// that bit, so such a field is not measured as numeric.
int fieldTypeWord(ZAVTreeItem *item)
{
    ZAVTreeAttributeItem *ft = ZAVTreeAttributeItem::findAttributeByName(item, QStringLiteral("ft"));
    if (!ft)
        return 8;
    const QVariant value = ft->data(1, Qt::EditRole);
    return value.userType() == qMetaTypeId<DataFormaterFieldTypes>() ? value.value<DataFormaterFieldTypes>().getFieldType()
                                                                     : value.toInt();
}

void writeByName(ZAVTreeItem *item, const QString &name, const QVariant &value)
{
    ZAVTreeAttributeItem::setAttributeValue(item, name, value, true);
}

} // namespace

// Puts a record variable into the attributes that fit it and returns whether something was
// written. A display attribute, an indicator or a named destination gets the variable text alone;
// otherwise variable, reference, size, decimals and field type are all filled from the field.
bool ZAVTreeObjectItem::assignRecordVariable(const QHash<QString, QString> &variable)
{
    using A = ZAVTreeAttributeItem;
    if (variable.isEmpty())
        return false;
    // Record items give their variable in its assignment form; any other text is no variable of
    // a record and would end up as plain text where an expression is expected.
    const QString given = variable.value(QStringLiteral("VariableString"));
    AssignmentString assignment;
    // The text has to equal one of the two forms the parsed assignment itself produces. A text
    // that is parsed but written back differently, for instance with something left over, is
    // refused.
    if (!assignment.setAssignmentString(given) || !assignment.isValid()
        || (given != assignment.getAssignmentString() && given != assignment.getDisplayString()))
        return false;
    // Whichever form was given, the assignment form is what gets stored.
    const QString text = assignment.getAssignmentString();
    const QString kind = variable.value(QStringLiteral("VariableType"));
    if (kind == QLatin1String("DspAttr"))
        return A::setAttributeValueByFlags(this, A::AttributeDisplayAttribute, text, true);
    if (kind == QLatin1String("Indicator"))
        return A::findAttributeByFlags(this, A::AttributeReference)
               && A::setAttributeValueByFlags(this, A::AttributeReference, text, true);
    // A destination named in the drop data wins over the general distribution below, and the other
    // values of the field are not written.
    if (variable.contains(QStringLiteral("AttributeDestination")))
        return A::setAttributeValue(this, variable.value(QStringLiteral("AttributeDestination")), text, true);

    // Entries missing from the hash convert to 0, so size and decimals are written as 0 then.
    // Attributes the object does not have are passed over in the loop.
    const QList<QPair<uint, QVariant>> writes{
        {A::AttributeVariable, text},
        {A::AttributeReference, text},
        {A::AttributeSize, variable.value(QStringLiteral("Size")).toInt()},
        {A::AttributeDecimals, variable.value(QStringLiteral("Decimals")).toInt()},
        {A::AttributeFieldType,
         QVariant::fromValue(DataFormaterFieldTypes(variable.value(QStringLiteral("FieldType")).toInt(),
                                                    variable.value(QStringLiteral("FieldTypeSetting")).toInt()))}};
    // The field's values are one edit for the user: one undo step.
    ZAVTreeModel *model = getModel();
    const QString macro = QObject::tr("Assign record variable");
    if (model)
        model->beginCommandMacro(macro);
    bool changed = false;
    for (const auto &write : writes) {
        if (A::findAttributeByFlags(this, A::AttributeType(write.first)))
            changed = A::setAttributeValueByFlags(this, write.first, write.second, true) || changed;
    }
    if (model)
        model->endCommandMacro(macro);
    return changed;
}

// Carries the values of a choice over when a combo box becomes a check box or the other way round.
// It works on the attributes and children of the element and leaves its tag alone; changeType is
// what renames it. Any other pair of types returns the element unchanged.
QDomElement ZAVTreeObjectItem::convertChoiceElement(QDomElement element, const QString &newType)
{
    if (element.isNull() || newType.isEmpty())
        return element;
    const QString tag = element.tagName();
    if (tag == QLatin1String("ComboBox") && newType == QLatin1String("CheckBox")) {
        bool first = true;
        for (QDomElement entry = element.firstChildElement(QStringLiteral("VE")); !entry.isNull();
             entry = entry.nextSiblingElement(QStringLiteral("VE"))) {
            // The first value entry becomes the checked value "cd" and a later one the unchecked
            // value "ud". Entries "Y" and "N" give cd="Y" and ud="N"; with more than two entries
            // the last one ends up in "ud".
            element.setAttribute(first ? QStringLiteral("cd") : QStringLiteral("ud"),
                                 entry.attribute(QStringLiteral("value")));
            first = false;
        }
        const AssignmentString field(element.attribute(QStringLiteral("fmt")), element.attribute(QStringLiteral("fld")));
        // A combo box names its field by "fmt" and "fld", while the check box gets both as one
        // assignment text in "D", empty when the two make no valid assignment.
        element.setAttribute(QStringLiteral("D"), field.isValid() ? field.getAssignmentString() : QString());
        element.setAttribute(QStringLiteral("T"), QString());
    } else if (tag == QLatin1String("CheckBox") && newType == QLatin1String("ComboBox")) {
        const QString unchecked = element.attribute(QStringLiteral("ud"));
        const QString checked = element.attribute(QStringLiteral("cd"));
        // The checked value is created first, because the opposite direction takes the first entry
        // for the checked one.
        ZAVXml::createElement(element, QStringLiteral("VE")).setAttribute(QStringLiteral("value"), checked);
        ZAVXml::createElement(element, QStringLiteral("VE")).setAttribute(QStringLiteral("value"), unchecked);
    }
    return element;
}

// Makes a combo box as wide as its longest text plus its size and 5 more cells. A longest text of
// 10 and a size of 2 give 17; without a size attribute it is 15.
void ZAVTreeObjectItem::adjustWidthToValues(bool xSmaller)
{
    int largest = 0;
    int sum = 0;
    textSizes(getDomElement(), largest, sum);
    const int spare = intOr(this, ZAVTreeAttributeItem::AttributeSize, 0) + 5;
    writeSize(this, ZAVTreeAttributeItem::AttributeWidth, largest + spare, xSmaller);
}

// Sizes a radio group by its layout. With texts of 4, 6 and 5, three entries and no size
// attribute, the spare is 4: vertical gives width 6 + 4 = 10 and height 3, horizontal gives width
// 15 + 4 + 9 - 3 = 25 and height 1. For any other layout text nothing is written.
void ZAVTreeObjectItem::adjustSizeToLayout(bool xSmaller)
{
    using A = ZAVTreeAttributeItem;
    A *layoutAttribute = A::findAttributeByName(this, QStringLiteral("layout"));
    const QString layout = layoutAttribute ? layoutAttribute->data(1, Qt::DisplayRole).toString() : QString();
    const int spare = intOr(this, A::AttributeSize, 3) + 1;
    int largest = 0;
    int sum = 0;
    textSizes(getDomElement(), largest, sum);
    const int entries = getDomElement().elementsByTagName(QStringLiteral("VE")).size();
    if (layout == QLatin1String("Vertical")) {
        writeSize(this, A::AttributeWidth, largest + spare, xSmaller);
        // Even without entries the group keeps a height of one row.
        writeSize(this, A::AttributeHeight, entries > 0 ? entries : 1, xSmaller);
    } else if (layout == QLatin1String("Horizontal")) {
        writeSize(this, A::AttributeWidth, entries > 0 ? sum + spare + 3 * entries - 3 : sum + spare, xSmaller);
        // One row is written even if shrinking is not allowed, since horizontal entries stand side
        // by side.
        writeSize(this, A::AttributeHeight, 1, true);
    }
}

// Computes the width of a numeric spin box from its number, the optional spaces and the prefix and
// suffix texts. A numeric width of 8, a prefix space and a suffix text of 3 give 8 + 1 + 3 + 3 =
// 15. Without a "w" attribute or the numeric bit nothing is changed.
void ZAVTreeObjectItem::adjustSpinBoxWidth()
{
    using A = ZAVTreeAttributeItem;
    if (!A::findAttributeByName(this, QStringLiteral("w")) || !(fieldTypeWord(this) & 0x10))
        return;
    int width = numericWidth(this);
    if (attributeBool(this, QStringLiteral("prefixSpace")))
        ++width;
    if (attributeBool(this, QStringLiteral("suffixSpace")))
        ++width;
    const QDomNodeList texts = getDomElement().elementsByTagName(QStringLiteral("TR"));
    for (const char *name : {"prefix", "suffix"}) {
        QString text;
        if (!A::getAttributeString(this, QLatin1String(name), text) || text.isEmpty())
            continue;
        // The last character of the text is the id of its text entry.
        const QString id = text.right(1);
        for (int i = 0; i < texts.size(); ++i) {
            const QDomElement entry = texts.at(i).toElement();
            if (entry.attribute(QStringLiteral("id")) == id)
                width += entry.attribute(QStringLiteral("maxsize")).toInt();
        }
    }
    writeByName(this, QStringLiteral("w"), double(width + 3));
}

// Sets width and height of a single-line field. Numeric fields are measured by numericWidth; for
// others the length in characters is converted to raster cells, with room added for the "ast" and
// "qm" options. The height becomes 1.
void ZAVTreeObjectItem::adjustFieldSize()
{
    using A = ZAVTreeAttributeItem;
    if (!A::findAttributeByName(this, QStringLiteral("w")))
        return;
    const int length = intOr(this, A::AttributeSize, -1);
    double width = 0;
    if (fieldTypeWord(this) & 0x10) {
        width = numericWidth(this);
    } else {
        double cells = length;
        ZAVTreeItem *parent = parentItem();
        const QString fontText = parent ? parent->property("Font").toString() : QString();
        const QSizeF raster = parent ? parent->property("RasterSize").toSizeF() : QSizeF();
        // Only a positive raster width scales: it is the divisor.
        if (!fontText.isEmpty() && raster.width() > 0) {
            A *sizeAttribute = A::findAttributeByValueType(this, A::FontSizeStringType, false);
            A *familyAttribute = A::findAttributeByValueType(this, A::FontType, false);
            const int pointSize = sizeAttribute ? sizeAttribute->data(1, Qt::DisplayRole).toString().toInt() : 0;
            const QString family = familyAttribute ? familyAttribute->data(1, Qt::DisplayRole).toString() : QString();
            const bool bold = attributeBool(this, QStringLiteral("b"));
            // Unless the field has a font setting of its own, the length already counts in raster
            // cells of the parent and needs no conversion.
            if (bold || pointSize != 0 || !family.isEmpty()) {
                QFont font;
                font.fromString(fontText);
                // The field's font starts as the parent's and takes over what the field sets
                // itself. The weight is set in both cases, so a bold parent font does not make a
                // field without "b" bold.
                font.setWeight(bold ? 75 : 50);
                if (pointSize != 0)
                    font.setPointSize(pointSize);
                if (!family.isEmpty())
                    font.setFamily(family);
                const QSizeF cell = GetDuravo()->calculateRasterSize(font, false);
                // A character cell 12 wide on a raster 8 wide turns a length of 10 into 12 * 10 /
                // 8 = 15 cells.
                cells = cell.width() * cells / raster.width();
            }
        }
        if (attributeBool(this, QStringLiteral("ast")))
            cells += 1;
        double total = cells + 1;
        if (attributeBool(this, QStringLiteral("qm")))
            total += 1;
        // Length 1 without options would give 2 cells; the width does not go below 3.
        width = qMax(3.0, total);
    }
    writeByName(this, QStringLiteral("w"), width);
    writeByName(this, QStringLiteral("h"), 1);
}

// Turns the object into another type: the element is renamed, attributes undefined for the item
// are removed, and then those of the new type are created. An empty name is refused, and the
// present type is a success without any change.
bool ZAVTreeObjectItem::changeType(const QString &typeName)
{
    if (typeName.isEmpty())
        return false;
    if (typeName == d->typeName)
        return true;
    QDomElement element = getDomElement();
    if (!element.isNull())
        element.setTagName(typeName);
    d->typeName = typeName;
    // Column 0 shows the object's name: writing the type there would rename the object.
    ZAVTreeItem::setData(0, typeName, ZAVTreeRoles::AliasRole);
    ZAVTreeObjectModel::removeUndefinedAttributes(this);
    return ZAVTreeObjectModel::createAttributeItems(typeName, this, false);
}

// Leads drag data back to the item it came from: the UUID finds the model, and the model looks for
// a live item with the address. Data written by an item without a model has no UUID entry and
// gives null, as does an address that is not eight bytes long.
ZAVTreeObjectItem *ZAVTreeObjectItem::fromMimeData(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(QStringLiteral("ZAVTreeObjectItem")))
        return nullptr;
    const QHash<QString, QString> entries = GetDuravo()->convertToHash(ZAVTreeModel::decodeMimeData(mime));
    const QUuid uuid(entries.value(QStringLiteral("UUID")));
    const QByteArray address = QByteArray::fromBase64(entries.value(QStringLiteral("Address")).toLatin1());
    if (uuid.isNull() || address.size() != int(sizeof(qint64)))
        return nullptr;
    ZAVTreeObjectModel *model = ZAVTreeObjectModel::findModel(uuid);
    if (!model)
        return nullptr;
    // The number is handed on for comparison and is not turned into a pointer here.
    const qint64 wanted = qFromLittleEndian<qint64>(address.constData());
    return model->findLiveObjectItem(quintptr(wanted));
}

void ZAVTreeObjectItem::slotAdjustObjectSize(bool xSmaller)
{
    using A = ZAVTreeAttributeItem;
    int size = -1;
    if (!A::getAttributeIntByFlags(this, A::AttributeSize, size))
        size = -1;
    const QString &type = d->typeName;
    // The type decides how the size is found. xSmaller matters for combo boxes and radio groups,
    // also when they are reached through their value entries; the other branches write their
    // result even if it is smaller.
    if (type == QLatin1String("ColorComboBox")) {
        A::setAttributeValueByFlags(this, A::AttributeWidth, 25, true);
    } else if (type == QLatin1String("ComboBox")) {
        adjustWidthToValues(xSmaller);
    } else if (type == QLatin1String("RadioGroup")) {
        adjustSizeToLayout(xSmaller);
    } else if (type == QLatin1String("SpinBox")) {
        adjustSpinBoxWidth();
    } else if (type == QLatin1String("ValueEntries")) {
        // The entries have no size of their own; a change in them resizes the combo box or radio
        // group that owns them.
        auto *owner = qobject_cast<ZAVTreeObjectItem *>(parentItem());
        if (owner && owner->getTypeName() == QLatin1String("ComboBox"))
            owner->adjustWidthToValues(xSmaller);
        else if (owner && owner->getTypeName() == QLatin1String("RadioGroup"))
            owner->adjustSizeToLayout(xSmaller);
    } else if (size > 0) {
        // Other types are measured from their length, so without a positive size there is nothing
        // to calculate from.
        adjustFieldSize();
    }
}

void ZAVTreeObjectItem::slotAdjustObjectSize()
{
    // Called without an argument, the adjustment may also shrink the object.
    slotAdjustObjectSize(true);
}

// Inserts the child into the tree and first puts its element at the matching place in the
// document. If a new object goes in at the row of B, between the objects A and B, its element is
// moved right behind that of A. A child without an element is refused, unless KeepDocument is set
// or this item has no element either.
bool ZAVTreeObjectItem::insertChild(int row, ZAVTreeItem *child, ZAVTreeModelTypes::ActionOptions options)
{
    if (!child)
        return false;
    QDomElement own = getDomElement();
    // Sections such as "ValueEntries" stand for the same element as their owner. That element
    // cannot be moved into itself, so they leave the document alone.
    if (!options.testFlag(ZAVTreeModelTypes::KeepDocument) && child->getDomElement() != own) {
        QDomElement element = child->getDomElement();
        if (element.isNull())
            return false;
        // The nearest object child before the row and the nearest one at or after it; searched
        // outward from the row, so appending to a wide display stays linear.
        QDomElement previous;
        QDomElement next;
        const int count = childCount();
        // A row past the end is cut to the child count. With a negative row there is no previous
        // object, and the search for the next one begins at 0.
        for (int i = qMin(row, count) - 1; i >= 0; --i) {
            ZAVTreeItem *item = ZAVTreeItem::child(i);
            if (item->isType(ObjectItem)) {
                previous = item->getDomElement();
                break;
            }
        }
        for (int i = qMax(row, 0); i < count; ++i) {
            ZAVTreeItem *item = ZAVTreeItem::child(i);
            if (item->isType(ObjectItem)) {
                next = item->getDomElement();
                break;
            }
        }
        // An element that already stands between both neighbours stays (building a display from
        // its document must not reorder it); the root may stand for no element at all. One that
        // a caller appended beforehand (a catalogue drop) is not in place when an object follows.
        auto comesBefore = [](const QDomNode &first, const QDomNode &second) {
            // Walks forward over the siblings, so close neighbours are found after few steps;
            // nodes with different parents give false.
            for (QDomNode n = first.nextSibling(); !n.isNull(); n = n.nextSibling()) {
                if (n == second)
                    return true;
            }
            return false;
        };
        // A neighbour that stands for this object's own element is a section and marks no position
        // in the document, so it is treated like a missing neighbour here and below.
        const bool inPlace = element.parentNode() == own
                             && (previous.isNull() || previous == own || comesBefore(previous, element))
                             && (next.isNull() || next == own || next == element || comesBefore(element, next));
        if (!own.isNull() && !inPlace) {
            // Right after the element of the object before it, else right before that of the
            // object after it, else at the end.
            if (!previous.isNull() && previous != own && previous != element)
                own.insertAfter(element, previous);
            else if (!next.isNull() && next != own && next != element)
                own.insertBefore(element, next);
            else
                own.appendChild(element);
        }
    }
    return ZAVTreeItem::insertChild(row, child, options);
}

// Gives the attributes of this object, each direct one followed by those nested in it. Attributes
// of child objects are not included, because the loop goes into attribute children alone.
QList<ZAVTreeAttributeItem *> ZAVTreeObjectItem::getAttributeItems() const
{
    QList<ZAVTreeAttributeItem *> result;
    for (ZAVTreeItem *child : getChildItems()) {
        auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(child);
        if (!attribute || !child->isType(AttributeItem))
            continue;
        result.append(attribute);
        result += attribute->findChildren<ZAVTreeAttributeItem *>();
    }
    return result;
}

QList<ZAVTreeAttributeItem *> ZAVTreeObjectItem::getAttributeItemsByType(ZAVTreeItem *item, uint mask)
{
    QList<ZAVTreeAttributeItem *> result;
    auto *object = qobject_cast<ZAVTreeObjectItem *>(item);
    // Mask 0 gives an empty list here, whereas attributeByFlags takes it as the question for an
    // attribute of type 0.
    if (!object || mask == 0 || !object->isType(ObjectItem))
        return result;
    const QList<ZAVTreeAttributeItem *> all = object->getAttributeItems();
    for (ZAVTreeAttributeItem *a : all) {
        if ((uint(a->getAttributeType()) & mask) == mask)
            result.append(a);
    }
    return result;
}

// Cuts the two assignment signals of the item and of everything below it from their receivers. The
// null receiver and slot are wildcards, so all connections to these signals go, whoever made them.
void ZAVTreeObjectItem::disconnectAssignmentSignals(ZAVTreeItem *item)
{
    if (!item)
        return;
    if (auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(item)) {
        QObject::disconnect(attribute, &ZAVTreeAttributeItem::signalNewAssignmentAttribute, nullptr, nullptr);
        QObject::disconnect(attribute, &ZAVTreeAttributeItem::signalRemoveAssignmentAttribute, nullptr, nullptr);
    }
    for (ZAVTreeItem *child : item->getChildItems())
        disconnectAssignmentSignals(child);
}

// Searches the direct child objects and returns the first whose flagged attribute shows the value.
// The display value is compared as a variant; null is the answer for mask 0 or an item that is no
// object.
ZAVTreeObjectItem *ZAVTreeObjectItem::findChildObjectByAttribute(ZAVTreeItem *item, uint mask, const QVariant &value)
{
    auto *object = qobject_cast<ZAVTreeObjectItem *>(item);
    if (!object || mask == 0 || !object->isType(ObjectItem))
        return nullptr;
    for (ZAVTreeObjectItem *child : collectChildObjects(object, true)) {
        ZAVTreeAttributeItem *a = ZAVTreeAttributeItem::findAttributeByFlags(child, ZAVTreeAttributeItem::AttributeType(mask));
        if (a && a->data(1, Qt::DisplayRole) == value)
            return child;
    }
    return nullptr;
}

namespace {

QDomElement catalogueTypes()
{
    return ZAVXml::getDocObjectAttributes().documentElement().firstChildElement(QStringLiteral("ObjectAttributes"));
}

// Adds the attribute names of a type to the list, going through all levels of its groups. The
// visiting set holds the types on the present inheritance path and breaks a circle after a
// warning.
void collectTypeAttributes(const QDomElement &types, const QString &typeName, QStringList &names, QSet<QString> &visiting)
{
    if (visiting.contains(typeName)) {
        ZAVLOG(WARNING, QStringLiteral("Scenor"))
            << QStringLiteral("Object type %1 inherits from itself; its attributes are taken once").arg(typeName);
        return;
    }
    const QDomElement type = types.firstChildElement(typeName);
    if (type.isNull())
        return;
    visiting.insert(typeName);
    // The explicit stack reaches attributes at any depth below the groups. As the last node is
    // taken first, the names do not come in document order.
    QList<QDomNode> stack;
    const QDomElement ownGroups = type.firstChildElement(QStringLiteral("Groups"));
    const QDomNodeList groups = ownGroups.childNodes();
    for (int i = 0; i < groups.size(); ++i)
        stack.append(groups.at(i));
    while (!stack.isEmpty()) {
        const QDomNode node = stack.takeLast();
        const QDomNodeList children = node.childNodes();
        for (int i = 0; i < children.size(); ++i)
            stack.append(children.at(i));
        if (node.isElement() && node.toElement().tagName() == QLatin1String("Attribute"))
            names.append(node.toElement().attribute(QStringLiteral("name")));
    }
    // The merged catalogue already holds the inherited groups in every type that has groups of
    // its own; only a type without any takes its names from the types it names.
    if (ownGroups.isNull()) {
        for (QDomElement inherits = type.firstChildElement(QStringLiteral("Inherits")); !inherits.isNull();
             inherits = inherits.nextSiblingElement(QStringLiteral("Inherits")))
            collectTypeAttributes(types, inherits.text(), names, visiting);
    }
    // The type leaves the path again, so that a type reached by two different branches is read in
    // both and not reported as a circle.
    visiting.remove(typeName);
}

} // namespace

// Takes drop targets and tools for the type from the catalogue. "dropOnObjects" replaces the
// default list, and an empty one means no default targets; "addDropOnObjects" is added to either.
// With just "addDropOnObjects" set to "Table", the five defaults and "Table" result. A type that
// is not in the catalogue leaves the item as it is.
void ZAVTreeObjectItem::loadObjectRules()
{
    const QDomElement type = catalogueTypes().firstChildElement(d->typeName);
    if (d->typeName.isEmpty() || type.isNull())
        return;
    const QString drop = type.hasAttribute(QStringLiteral("dropOnObjects"))
                             ? type.attribute(QStringLiteral("dropOnObjects"))
                             : QStringLiteral("GroupBox#SEP#Panel#SEP#SubDisplay#SEP#ScrollArea#SEP#TabPage");
    QStringList targets = drop.split(QStringLiteral("#SEP#"), Qt::SkipEmptyParts);
    targets += type.attribute(QStringLiteral("addDropOnObjects")).split(QStringLiteral("#SEP#"), Qt::SkipEmptyParts);
    setDropOnObjects(targets);
    if (type.attribute(QStringLiteral("objectTools")) == QLatin1String("GroupBoxTools"))
        setProperty("HasGroupBoxTools", true);
}

// The list may hold a name more than once when inherited types share it; cleanElementForType turns
// it into a set.
QStringList ZAVTreeObjectItem::loadObjectAttributes(const QString &typeName)
{
    QStringList names;
    const QDomElement types = catalogueTypes();
    if (types.isNull() || typeName.isEmpty())
        return names;
    QSet<QString> visiting;
    collectTypeAttributes(types, typeName, names, visiting);
    return names;
}

// Strips from an element what its type does not know: attributes, choices that set such
// attributes, and value entries outside a combo box together with their texts. The element is
// edited in place, and the same node is returned.
QDomNode ZAVTreeObjectItem::cleanElementForType(QDomNode node)
{
    QDomElement element = node.toElement();
    if (element.isNull())
        return node;
    // Plug-in tags carry a prefix ("Diagrel:Diagrel"); the catalogue knows the type by its name.
    QString type = element.tagName();
    if (catalogueTypes().firstChildElement(type).isNull())
        type = type.section(QLatin1Char(':'), -1);
    if (catalogueTypes().firstChildElement(type).isNull()) {
        ZAVLOG(WARNING, QStringLiteral("Scenor"))
            << QStringLiteral("Object type %1 is not in the catalogue; its element keeps its attributes")
                   .arg(element.tagName());
        return node;
    }
    const QStringList allowedList = loadObjectAttributes(type);
    const QSet<QString> allowed(allowedList.cbegin(), allowedList.cend());
    const QDomNamedNodeMap attributes = element.attributes();
    // The names are collected before the first removal, as the attribute map shrinks with each one
    // and its positions would shift.
    QStringList unknown;
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.item(i).nodeName();
        if (!allowed.contains(name))
            unknown << name;
    }
    for (const QString &name : qAsConst(unknown))
        element.removeAttribute(name);

    const bool keepsValueEntries = element.tagName() == QLatin1String("ComboBox");
    // Walk a snapshot: a value entry takes its text entry along, which may come later.
    QList<QDomElement> children;
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        children.append(e);
    for (QDomElement &e : children) {
        // A text entry that was removed together with a value entry is still in the snapshot; its
        // parent tells that it is gone.
        if (e.parentNode() != element)
            continue;
        if (e.tagName() == QLatin1String("xsl:choose")) {
            // The choice sets the attribute that is named in its "xsl:when" branch, so that name
            // decides whether it stays.
            const QString name = ZAVXml::getElementByPath(e, QStringLiteral("xsl:when/xsl:attribute"))
                                     .attribute(QStringLiteral("name"));
            if (!allowed.contains(name))
                element.removeChild(e);
        } else if (e.tagName() == QLatin1String("VE") && !keepsValueEntries) {
            QString id = e.attribute(QStringLiteral("T"));
            // The entry refers to its text as "#tr#3", while the text entry carries the plain id
            // "3".
            id.remove(QStringLiteral("#tr#"));
            // An entry without a text id names no text entry (not one without an id).
            const QDomElement text = id.isEmpty() ? QDomElement()
                                                  : ZAVXml::getElementByAttributeValue(element, QStringLiteral("TR"),
                                                                                       QStringLiteral("id"), id);
            if (!text.isNull())
                element.removeChild(text);
            element.removeChild(e);
        }
    }
    return node;
}

namespace {

// Element names with their icons; an empty icon file means no icon.
const QHash<QString, QString> &typeIcons()
{
    // createTypeItem also uses this table to tell built-in types from others, so a built-in type
    // needs a line here even if it has no icon.
    static const QHash<QString, QString> icons = [] {
        QHash<QString, QString> table;
        auto add = [&table](const char *icon, std::initializer_list<const char *> names) {
            for (const char *name : names)
                table.insert(QLatin1String(name), QLatin1String(icon));
        };
        add("zavlgdsp.png", {"SubDisplay", "ControlFormat", "Choose", "Modus"});
        add("zavlineedit.png", {"LineEdit", "TextBox"});
        add("zavspinbox.png", {"SpinBox", "Slider"});
        add("zavhorizontalprogressbar.png", {"ProgressBar"});
        add("groupBoxItem.png", {"RadioGroup", "GroupBox", "Panel", "DynamicPanel", "ScrollArea"});
        add("zavlabel.png", {"Label", "TR", "Arg"});
        add("zavwidget.png", {"ServiceObject", "TabWidget", "TabPage", "TableDragHandler", "TableDropHandler"});
        add("buttonAreaItem.png", {"ButtonArea"});
        add("calendarItem.png", {"Calendar"});
        add("zavcombobox.png", {"ComboBox", "ColorComboBox"});
        add("zavcheckbox.png", {"CheckBox", "Sound", "FileUpload"});
        add("pixmapItem.png", {"Pixmap", "PixmapExt"});
        add("popupItem.png", {"Popup"});
        add("zavpushbutton.png", {"Button", "AlphaButton"});
        add("tableItem.png", {"Table"});
        add("treeviewItem.png", {"TreeView"});
        add("chartItem.png", {"Chart"});
        add("webItem.jpg", {"WebView"});
        add("gaugeItem.png", {"Gauge"});
        add("speedometerItem.png", {"Speedometer"});
        add("tile.png", {"Tile"});
        add("zavtableviewheader.png", {"H", "F"});
        add("zavtableviewitem.png", {"IR", "I", "VI", "TI"});
        add("", {"Signature", "Line", "SvgWidget", "ButtonTree", "ClientAction", "Widget", "ContextMenu", "Menu",
                 "SI", "VE", "Text", "DDE"});
        return table;
    }();
    return icons;
}

// Plug-in icons are decoded once per type, and only below this size.
constexpr int kMaxPluginIconBytes = 1024 * 1024;

QIcon pluginIcon(const QString &type)
{
    static QHash<QString, QIcon> cache;
    const auto it = cache.constFind(type);
    if (it != cache.constEnd())
        return it.value();
    QIcon icon;
    const QString text = catalogueTypes().firstChildElement(type).firstChildElement(QStringLiteral("Icon")).text();
    // Base64 writes three bytes as four characters, so the limit of 1048576 bytes becomes 1398105
    // characters. The length is checked before anything is decoded.
    if (!text.isEmpty() && text.size() <= kMaxPluginIconBytes * 4 / 3 + 4) {
        QPixmap pixmap;
        if (pixmap.loadFromData(QByteArray::fromBase64(text.toLatin1())))
            icon = QIcon(pixmap);
    }
    // An empty icon is remembered as well, so a type without a usable image is not decoded again.
    // The entries stay for the whole run of the program.
    cache.insert(type, icon);
    return icon;
}

// The icons of one tree build by file name. The pixmap cache keeps only images it found: a type
// whose image file is missing was looked for on disk, in three places, for every object of it.
// Kept for one build only, so that an image folder filled later is seen by the next one.
class IconLookups
{
public:
    // The outermost instance provides the table. One created while another is active finds the
    // pointer set, uses that table and does not clear it at its end.
    IconLookups()
        : mOwn(!sActive)
    {
        if (mOwn)
            sActive = &mIcons;
    }
    ~IconLookups()
    {
        if (mOwn)
            sActive = nullptr;
    }
    // A copy would also take itself for the owner and clear the shared pointer while the first
    // instance is still in use.
    IconLookups(const IconLookups &) = delete;
    IconLookups &operator=(const IconLookups &) = delete;

    static QPixmap pixmap(const QString &file)
    {
        // Outside a tree build there is no table, and the image is looked up directly.
        if (!sActive)
            return GetDuravo()->createPixmap(file, QSize(16, 16), QString());
        auto it = sActive->constFind(file);
        if (it == sActive->constEnd())
            it = sActive->insert(file, GetDuravo()->createPixmap(file, QSize(16, 16), QString()));
        return it.value();
    }

private:
    // Trees are built in the GUI thread only.
    static QHash<QString, QPixmap> *sActive;
    QHash<QString, QPixmap> mIcons;
    bool mOwn;
};

QHash<QString, QPixmap> *IconLookups::sActive = nullptr;

void setIcon(ZAVTreeObjectItem *item, const QString &file)
{
    if (!file.isEmpty())
        item->setData(0, IconLookups::pixmap(file), Qt::DecorationRole);
}

// Makes a section item such as "Header" that groups children of its owner and stands for the
// element given, often the owner's own. It is not in the tree yet; inserting it is left to the
// caller.
ZAVTreeObjectItem *newSubObject(const QString &name, ZAVTreeItem *owner, const QDomElement &element)
{
    auto *item = new ZAVTreeObjectItem(name);
    item->setObjectName(name);
    item->setDomElement(element);
    item->setSubObjectMark(true);
    Q_UNUSED(owner)
    return item;
}

// The first object with that object name among the parent's child objects, direct ones first.
ZAVTreeObjectItem *findSection(ZAVTreeItem *parent, const QString &name)
{
    for (ZAVTreeObjectItem *child : ZAVTreeObjectItem::collectChildObjects(parent, false)) {
        if (child->objectName() == name)
            return child;
    }
    return nullptr;
}

// Last step for most new items: insert, create the attributes, load the rules. The function takes
// over the item; if the model refuses it, the item is deleted and the caller gets null. The three
// types named below get no attribute items.
ZAVTreeObjectItem *complete(ZAVTreeObjectItem *item, ZAVTreeItem *parent, ZAVTreeModel *model, bool initialValues,
                            int row, ZAVTreeModelTypes::ActionOptions options)
{
    if (!model->insertItem(parent, item, row, options)) {
        delete item;
        return nullptr;
    }
    const QString type = item->getTypeName();
    if (type != QLatin1String("ControlFormat") && type != QLatin1String("Choose") && type != QLatin1String("Modus"))
        ZAVTreeObjectModel::createAttributeItems(type, item, initialValues);
    item->loadObjectRules();
    return item;
}

} // namespace

// Makes the item for one element and inserts it, sorted by tag name: plug-in and unknown types,
// elements that become attributes, value entries, table parts, and the remaining types. Null does
// not have to mean failure: "Text" and "DDE" elements end up as attribute items of the parent
// object. A negative row appends.
ZAVTreeObjectItem *ZAVTreeObjectItem::createTypeItem(const QString &typeName, QDomElement element, ZAVTreeItem *parent,
                                                     ZAVTreeModel *model, bool initialValues, int row,
                                                     ZAVTreeModelTypes::ActionOptions options)
{
    if (!parent || !model)
        return nullptr;
    // The request to append is remembered, because a table part may go into a section whose child
    // count differs from that of the parent.
    const int rowGiven = row;
    if (row < 0)
        row = parent->childCount();
    auto *objectModel = qobject_cast<ZAVTreeObjectModel *>(model);
    const auto icon = typeIcons().constFind(typeName);

    // A name outside the table is either a plug-in type, recognised by its prefix, or an element
    // that must carry a "Name" to become an object. An "xsl:for-each" without a name therefore
    // gives no item, and createSubObjects goes on with its children.
    if (icon == typeIcons().constEnd()) {
        if (typeName.contains(QLatin1Char(':')) && !typeName.contains(QLatin1String("xsl"))) {
            // "Diagrel:Diagrel" becomes the type "Diagrel", the name under which the catalogue
            // lists its icon.
            const QString local = typeName.section(QLatin1Char(':'), 1, 1);
            auto *item = new ZAVTreeObjectItem(local);
            item->setDomElement(element);
            item->setData(0, pluginIcon(local), Qt::DecorationRole);
            return complete(item, parent, model, initialValues, row, options);
        }
        if (element.attribute(QStringLiteral("Name")).isEmpty())
            return nullptr;
        auto *item = new ZAVTreeObjectItem(typeName);
        item->setDomElement(element);
        setIcon(item, typeName.toLower() + QStringLiteral(".png"));
        return complete(item, parent, model, initialValues, row, options);
    }

    // A translated text becomes an attribute named after its language below the "Translation"
    // attribute of the owner. If there is no such attribute, the element is passed over.
    if (typeName == QLatin1String("Text")) {
        auto *owner = qobject_cast<ZAVTreeObjectItem *>(parent);
        ZAVTreeAttributeItem *translation =
            owner && objectModel ? ZAVTreeAttributeItem::findAttributeByName(owner, QStringLiteral("Translation")) : nullptr;
        if (translation) {
            const QString language = element.attribute(QStringLiteral("lang"));
            objectModel->createAttributeItem(language, language, QString(), QStringLiteral("Translation"), false, false,
                                             owner, element, ZAVTreeAttributeItem::StringType,
                                             ZAVTreeAttributeItem::AttributeText, QString(), translation, QString(),
                                             {}, -1, {});
        }
        return nullptr;
    }
    if (typeName == QLatin1String("DDE")) {
        auto *owner = qobject_cast<ZAVTreeObjectItem *>(parent);
        ZAVTreeAttributeItem *mapping = nullptr;
        if (owner) {
            // A direct "Mapping" attribute is preferred; one nested deeper is taken when there is
            // no direct one.
            for (ZAVTreeItem *child : owner->getChildItems()) {
                auto *a = qobject_cast<ZAVTreeAttributeItem *>(child);
                if (a && a->objectName() == QLatin1String("Mapping")) {
                    mapping = a;
                    break;
                }
            }
            if (!mapping) {
                const QList<ZAVTreeAttributeItem *> all = owner->findChildren<ZAVTreeAttributeItem *>(QStringLiteral("Mapping"));
                mapping = all.isEmpty() ? nullptr : all.first();
            }
        }
        if (!mapping || !objectModel)
            return nullptr;
        const QString shown = element.attribute(QStringLiteral("displayName"));
        const int string = ZAVTreeAttributeItem::StringType;
        const QString description = QStringLiteral("DragDropEntry");
        // One drag-and-drop entry becomes three attributes of the same element. With the display
        // name "Customer" they are shown as "Customer", "Customer_Field" and "Customer_Formt".
        objectModel->createAttributeItem(typeName, shown, QString(), description, false, true, owner, element, string,
                                         ZAVTreeAttributeItem::AttributeReference, QString(), mapping, QString(), {},
                                         -1, {});
        objectModel->createAttributeItem(QStringLiteral("fld"), shown + QStringLiteral("_Field"), QString(), description,
                                         false, true, owner, element, string, 0x80200000u, QString(), mapping,
                                         QString(), {}, -1, {});
        objectModel->createAttributeItem(QStringLiteral("fmt"), shown + QStringLiteral("_Formt"), QString(), description,
                                         false, true, owner, element, string, 0x80400000u, QString(), mapping,
                                         QString(), {}, -1, {});
        return nullptr;
    }
    if (typeName == QLatin1String("VE")) {
        ZAVTreeItem *container = parent->objectName() == QLatin1String("ValueEntries")
                                     ? parent
                                     : findSection(parent, QStringLiteral("ValueEntries"));
        // The section is made when the first value entry needs it. It stands for the parent's own
        // element, so its insertion moves nothing in the document.
        if (!container) {
            ZAVTreeObjectItem *entries = newSubObject(QStringLiteral("ValueEntries"), parent, parent->getDomElement());
            if (!model->insertItem(parent, entries, row, options)) {
                delete entries;
                return nullptr;
            }
            container = entries;
            // The caller's options have been used for the section; the entry inside it is then
            // added quietly.
            options = ZAVTreeModelTypes::QuietAppend;
        }
        auto *item = new ZAVTreeObjectItem(typeName);
        item->setDomElement(element);
        item->setProperty("ValueEntry", true);
        item->setSubObjectMark(true);
        // Value entries go to the end of their section, whatever row was asked for.
        return complete(item, container, model, initialValues, container->childCount(), options);
    }
    // Table parts and the section each belongs to. "SI" has an empty section name and stays
    // directly below the parent, as does a part whose section does not exist.
    static const QHash<QString, QString> sections{{"H", "Header"}, {"IR", "Input"}, {"I", "Items"}, {"VI", "Items"},
                                                  {"TI", "Items"},   {"F", "Footer"}, {"SI", QString()}};
    const auto section = sections.constFind(typeName);
    if (section != sections.constEnd()) {
        ZAVTreeItem *under = parent;
        if (!section.value().isEmpty() && parent->objectName() != section.value()) {
            if (ZAVTreeObjectItem *found = findSection(parent, section.value()))
                under = found;
        }
        if (rowGiven < 0)
            row = under->childCount();
        auto *item = new ZAVTreeObjectItem(typeName);
        item->setProperty("tableItem", true);
        item->setDomElement(element);
        item->setSubObjectMark(true);
        setIcon(item, icon.value());
        return complete(item, under, model, initialValues, row, options);
    }

    // An "AlphaButton" is handled as a "Button" from here on, while its element keeps its own tag.
    const QString name = typeName == QLatin1String("AlphaButton") ? QStringLiteral("Button") : typeName;
    auto *item = new ZAVTreeObjectItem(name);
    item->setDomElement(element);
    setIcon(item, icon.value());
    if (typeName == QLatin1String("TR") || typeName == QLatin1String("Arg"))
        item->setSubObjectMark(true);
    if (typeName == QLatin1String("Arg")) {
        QColor green(0, 255, 0);
        green.setAlpha(60);
        item->setData(0, green, Qt::BackgroundRole);
    }

    // These four types get section items of their own, so they are finished below and not by
    // complete().
    const bool valueOwner = typeName == QLatin1String("RadioGroup") || typeName == QLatin1String("ComboBox");
    const bool table = typeName == QLatin1String("Table") || typeName == QLatin1String("TreeView");
    if (!valueOwner && !table) {
        ZAVTreeObjectItem *made = complete(item, parent, model, initialValues, row, options);
        if (made && typeName == QLatin1String("TableDropHandler") && objectModel) {
            ZAVTreeAttributeItem *group =
                ZAVTreeAttributeItem::findAttributeByFlags(made, ZAVTreeAttributeItem::AttributeHeader);
            if (group) {
                // The allowed drag classes of a drop handler are one more attribute in its header
                // group. For table type 2 it is bound to the first "I" element of the table,
                // otherwise to the handler's element. A missing type counts as -1 and a text that
                // is no number as 0.
                const QDomElement tableElement = parent->getDomElement();
                bool ok = false;
                int tableType = tableElement.attribute(QStringLiteral("tableType"), QStringLiteral("-1")).toInt(&ok);
                if (!ok)
                    tableType = 0;
                const QDomElement bound = tableType == 2 ? ZAVXml::getFirstNamedElement(tableElement, QStringLiteral("I"))
                                                         : element;
                const uint flags = tableType == 2 ? 0x4u : 0x800014u;
                objectModel->createAttributeItem(QStringLiteral("ddclasses"), QStringLiteral("Allowed DragDropClass"),
                                                 QString(), QString(), false, true, made, bound,
                                                 ZAVTreeAttributeItem::StringListVarType, flags, QString(), group,
                                                 QString(), {}, -1, {});
            }
        }
        return made;
    }
    if (!model->insertItem(parent, item, row, options)) {
        delete item;
        return nullptr;
    }
    ZAVTreeObjectModel::createAttributeItems(item->getTypeName(), item, initialValues);
    // The sections are made before the child elements are read, so that each "VE" or table part
    // finds its section by name afterwards.
    if (valueOwner) {
        model->appendItem(newSubObject(QStringLiteral("ValueEntries"), item, element), item);
    } else {
        QDomElement rows = ZAVXml::getElementByPath(element, QStringLiteral("xsl:for-each"));
        // The "Items" section stands for the row loop, so a table without one gets it here with a
        // placeholder selection. The other sections stand for the table element itself.
        if (rows.isNull()) {
            rows = ZAVXml::createElement(element, QStringLiteral("xsl:for-each"));
            rows.setAttribute(QStringLiteral("select"), QStringLiteral("dummy"));
        }
        const QStringList names = typeName == QLatin1String("Table")
                                      ? QStringList{"Header", "Input", "Items", "Footer"}
                                      : QStringList{"Header", "Items"};
        for (const QString &sectionName : names)
            model->appendItem(newSubObject(sectionName, item, sectionName == QLatin1String("Items") ? rows : element),
                              item);
    }
    item->loadObjectRules();
    return item;
}

// Entry point for building an object with all that lies below it. The row and options apply to the
// top item; the items below are appended quietly by createSubObjects.
ZAVTreeObjectItem *ZAVTreeObjectItem::createFromElement(QDomElement element, ZAVTreeModel *model, ZAVTreeItem *parent,
                                                        int row, ZAVTreeModelTypes::ActionOptions options)
{
    // Lives until the whole object is built, so the items made by createSubObjects share its
    // images.
    const IconLookups icons;
    // One XSL wrapper (an "xsl:if" around an object) is looked through.
    if (element.nodeName().contains(QLatin1String("xsl")))
        element = element.firstChildElement();
    ZAVTreeObjectItem *item = createTypeItem(element.nodeName(), element, parent, model, false, row, options);
    if (!item)
        return nullptr;
    // An object without a name is shown under its type name.
    const QString name = item->itemName();
    item->setItemName(name.isEmpty() ? item->getTypeName() : name);
    createSubObjects(element, item, model);
    return item;
}

void ZAVTreeObjectItem::createSubObjects(const QDomElement &element, ZAVTreeObjectItem *item, ZAVTreeModel *model)
{
    if (!item || !model)
        return;
    // Depth first in document order without recursion: one level per element of the path. A
    // level's next child is looked up only when the one before is done, as its items may add
    // elements to the document.
    struct Level
    {
        // The element whose children are walked, the child reached so far (null before the first)
        // and the item under which new items go.
        QDomElement element;
        QDomElement current;
        ZAVTreeObjectItem *item;
    };
    QVector<Level> path{{element, QDomElement(), item}};
    while (!path.isEmpty()) {
        Level &level = path.last();
        level.current = level.current.isNull() ? level.element.firstChildElement() : level.current.nextSiblingElement();
        if (level.current.isNull()) {
            path.removeLast();
            continue;
        }
        // Copies, because growing the path further down may move the levels in memory and leave
        // the reference to this one dangling.
        const QDomElement child = level.current;
        ZAVTreeObjectItem *under = level.item;
        ZAVTreeObjectItem *made =
            createTypeItem(child.nodeName(), child, under, model, false, -1, ZAVTreeModelTypes::QuietAppend);
        // An item can ask through its "AvoidCreateSubObjects" property that the elements below it
        // are left alone.
        bool avoid = false;
        if (made) {
            made->setData(0, QSize(120, 20), Qt::SizeHintRole);
            const QString name = child.attribute(QStringLiteral("Name"));
            made->setItemProperty(QStringLiteral("objectName"), name);
            // Reading through the role replaces an empty type by "Object", which is then stored as
            // the type.
            made->setTypeName(made->data(0, ZAVTreeRoles::TypeNameRole).toString());
            if (!name.isEmpty())
                made->setData(0, name, Qt::EditRole);
            avoid = made->getItemProperty(QStringLiteral("AvoidCreateSubObjects"), false).toBool();
        }
        // An element that gave no item passes its owner down. The "I" elements in a table's
        // "xsl:for-each" are thus built with the table as parent, and createTypeItem puts them
        // under "Items".
        if (child.hasChildNodes() && !avoid)
            path.append({child, QDomElement(), made ? made : under});
    }
}

// Makes a copy that belongs to neither tree nor document when it is returned; the caller owns it
// and inserts it where it is wanted. The copy is built beside the original in the usual way and
// then taken out again. Without a model, a parent or an element that hangs in a document there is
// no copy.
ZAVTreeObjectItem *ZAVTreeObjectItem::duplicate(bool deep)
{
    ZAVTreeModel *model = getModel();
    ZAVTreeItem *parent = parentItem();
    const QDomElement element = getDomElement();
    if (!model || !parent || element.isNull() || element.parentNode().isNull())
        return nullptr;
    // With deep set the child elements are cloned too; otherwise the copy has the element's
    // attributes alone.
    QDomElement clone = element.cloneNode(deep).toElement();
    element.parentNode().appendChild(clone);
    ZAVTreeObjectItem *copy = createFromElement(clone, model, parent, -1, ZAVTreeModelTypes::NoAction);
    if (!copy) {
        // No item stands for the clone, so the document is put back as it was.
        clone.parentNode().removeChild(clone);
        return nullptr;
    }
    model->removeItem(copy, ZAVTreeModelTypes::NoAction);
    // A clone the copy no longer stands for must not stay in the document.
    if (!clone.parentNode().isNull())
        clone.parentNode().removeChild(clone);
    // Without this the former parent could still own the copy and delete it along with itself.
    copy->setParent(nullptr);
    // Dynamic properties are not part of the element, so building from the clone does not bring
    // them along.
    const QList<QByteArray> names = dynamicPropertyNames();
    for (const QByteArray &name : names)
        copy->setProperty(name.constData(), property(name.constData()));
    return copy;
}
