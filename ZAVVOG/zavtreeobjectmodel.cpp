/*
 * Builds and maintains the item tree of screen descriptions. Elements of the DOM become object
 * items, and the rows of the type catalogue become their attribute items. Building runs from
 * buildControlFormats through buildControlFormat and buildFromElement to the item factories, which
 * come back to createAttributeItems for the rows. Attribute items announce the record variables
 * they gain and lose by signal; these feed one assignment index, which the clean-up, rename and
 * removal slots read. The edit hooks keep the document, the map of sub-display modes and that
 * index in step with edits, undo and redo. Code that changes sub-displays or modes has to call
 * updateSubDisplayModes afterwards, as the map holds plain item pointers.
 */
#include "zavtreeobjectmodel.h"

#include "duravo.h"
#include "logmodule.h"
#include "treexmlbounds.h"
#include "zavitemroles.h"
#include "zavtreeattributeitem.h"
#include "zavtreeobjectitem.h"
#include "zavtreemultiattributeitem.h"
#include "zavtreeprompt.h"
#include "zavtreevaluetypes.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"
#include "recordvaluetypes.h"
#include "dataformaterfieldtypes.h"
#include "zavvalidfieldsource.h"
#include "zavxml.h"
#include "conditionstring.h"

#include <QCheckBox>
#include <QColor>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMap>
#include <QMetaMethod>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QFont>
#include <QMimeData>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSharedPointer>
#include <QSize>
#include <QTimer>
#include <QVector>

#include <algorithm>

// State shared by the model's slots and hooks. The entries and their counts describe the same
// facts twice, so both change through addAssignment, eraseAssignment and clearAssignments; a
// direct change to one of the two containers makes slotUsedAssignments report wrong numbers.
class ZAVTreeObjectModelPrivate
{
public:
    // Gates slotCleanUpAssignments: without AssignmentCleanUp the collected variables are kept but
    // not offered for deletion. slotReceivedNewAuthorityState adds to the flags and takes none
    // away.
    ZAVTreeModel::AuthorityStates authority;
    // An item of the record model, whose getModel() is the way to the records. Held weakly, so it
    // turns null when that item is destroyed, and getValidFields and updateTextBoxLoop have to
    // test it on each use.
    QPointer<ZAVTreeItem> recordLink;
    // Variables that attributes have lost by edits, the latest first and without repeats.
    // slotCleanUpAssignments filters out those that are in use again and then empties the list.
    QStringList unassignedVariables;
    // The assignment index: one entry per variable an attribute item refers to, in the order
    // indexed. Items that are destroyed take their entries with them (see watch). The entries
    // stand side by side, not each in an allocation of its own: counting the uses of a variable
    // reads all of them.
    struct Assignment
    {
        // Not owned. It stays valid because slotAddNewAssignmentItem watches the item's
        // destruction and drops its entries then; an entry added past that slot would have no such
        // cover.
        ZAVTreeAttributeItem *item;
        // Stored with its braces, such as "{$FMT01-NAME}". Lookups compare the whole text, so a
        // name without braces finds nothing.
        QString variable;
    };
    QVector<Assignment> assignments;
    // How many entries name each variable; kept with every change of the entries.
    QHash<QString, int> uses;

    // Does not look for an equal entry: adding the same item and variable twice gives two entries
    // and a count of 2, and each then needs its own erase.
    void addAssignment(ZAVTreeAttributeItem *item, const QString &variable)
    {
        assignments.append({item, variable});
        ++uses[variable];
    }
    // The count goes down first, because the variable's text is gone once the entry is erased. A
    // count that reaches 0 loses its key. Erasing moves the later entries up, so a loop has to go
    // on from the returned iterator instead of advancing its old one.
    QVector<Assignment>::iterator eraseAssignment(QVector<Assignment>::iterator it)
    {
        const auto count = uses.find(it->variable);
        if (count != uses.end() && --count.value() <= 0)
            uses.erase(count);
        return assignments.erase(it);
    }
    void clearAssignments()
    {
        assignments.clear();
        uses.clear();
    }
    // The items whose destroyed signal is already connected to the model. It keeps an item that is
    // indexed again and again from collecting one connection each time, and tells the destructor
    // which connections to cut.
    QSet<ZAVTreeAttributeItem *> watched;
    // Not owned by the model; null stands for the ordinary message boxes (see getPrompt).
    ZAVTreePrompt *prompt = nullptr;
    // Fields whose removal from the record model was agreed to but has not happened yet.
    // slotRecordValueAboutToBeRemoved fills the list and slotRecordValueRemoved consumes it,
    // whatever the outcome was.
    QList<AssignmentString> pendingFieldRemovals;
    // Two timers for one slot: slotCleanUpAssignments tells by its sender whether to ask. The
    // first one leads to the dialog, the second, started by edits that are part of a removal, does
    // without it.
    QTimer *firstCleanUp = nullptr;
    QTimer *secondCleanUp = nullptr;
    // Sub-display name, then mode name, to the item. The pointers are neither owned nor guarded,
    // which is why inserting or removing a sub-display or mode rebuilds the whole map.
    ZAVTreeObjectModel::SubDisplayModes subDisplayModes;
    // The item made by createIntersectionItem. At most one exists: a new one replaces the last,
    // and the destructor deletes the one that is left.
    ZAVTreeObjectItem *intersection = nullptr;
    // The decorations of the rows, looked up once per model: a display has thousands of rows
    // and the lookup of an image that is not installed probes the file system every time.
    // Held as variants: every row stores the same shared value instead of a copy of its own.
    QHash<QString, QVariant> images;
    // The names a running drop keeps free (see setDropNames); null otherwise.
    const QSet<QString> *dropNames = nullptr;
};

// Lets QVector move entries as raw memory when it grows or closes a gap. That holds for a plain
// pointer and a QString; a member that depends on its own address would rule it out.
Q_DECLARE_TYPEINFO(ZAVTreeObjectModelPrivate::Assignment, Q_MOVABLE_TYPE);

namespace {

// The models alive in this process by UUID. The constructor enters a model and the destructor
// takes it out, so an id found in drag data leads to a living model or to nothing.
QHash<QUuid, ZAVTreeObjectModel *> &liveModels()
{
    static QHash<QUuid, ZAVTreeObjectModel *> models;
    return models;
}

// The object-type definitions by tag, variants in document order. Built once per catalogue
// document: the session reads the catalogue once per process, and looking a type up must not
// walk the whole catalogue for every object of a display.
// One attribute of a type definition as the attribute items need it, read from the catalogue
// once instead of once per object.
struct AttributeRow
{
    QString name;
    // The attribute name, or name and composite key joined by "-": name "Value" with key "2" gives
    // "Value-2". This is what tells rows of one object apart, while the name alone is what the
    // document uses.
    QString key;
    QString displayName;
    QString defaultValue;
    QString description;
    QString initValue;
    QString values;
    // Counts together with condValue: the two become item properties when both are filled, and
    // neither does when one is empty.
    QString condAttr;
    QString condValue;
    // Shown text to typed value. Being a QMap it sorts the choices by their text, not by catalogue
    // order, and of two choices with the same text the later one stays.
    QMap<QString, QVariant> valueList;
    QHash<QString, QVariant> properties;
    int typeCode = 0;
    uint flags = 0;
    // -1 means that the catalogue gives no number; the item's number role is then left unset.
    int sortGroup = -1;
    bool conditional = true;
    bool assignable = false;
    // True for a row with a composite key. Its conditional branches then take no dropped value,
    // even where the row itself does.
    bool keyed = false;
};

struct GroupRows
{
    QString name;
    QString description;
    // An invalid colour is a regular value here: it makes createAttributeItems clear the group's
    // background.
    QColor background;
    int sortGroup = -1;
    QVector<AttributeRow> attributes;
};

using TypeRows = QVector<GroupRows>;

// Holds DOM elements of the catalogue next to what was read from them. All members belong to the
// catalogue in builtFor and are replaced together.
struct DefinitionIndex
{
    QDomElement builtFor;
    QHash<QString, QVector<QDomElement>> byTag;
    // The fallback definition for tags the catalogue does not list and for objects below a parent
    // that no variant names. It may be null itself.
    QDomElement unknown;
    // The attribute rows of the definitions read so far, by the object type they were read for
    // (a name may give a flag for one type only); dropped with the index.
    QHash<QString, QVector<QPair<QDomElement, QSharedPointer<const TypeRows>>>> rows;
};

// Compares the current catalogue element with the one the index was made from on each call, and
// rebuilds when they differ. A null catalogue counts as a difference too, so without a catalogue
// the index is emptied again each time rather than kept from before.
DefinitionIndex &definitionIndex()
{
    static DefinitionIndex index;
    const QDomElement types =
        ZAVXml::getDocObjectAttributes().documentElement().firstChildElement(QStringLiteral("ObjectAttributes"));
    // The index holds the element it was built from, so a later catalogue can never reuse its
    // address and pass for it.
    if (types != index.builtFor || index.builtFor.isNull()) {
        // The rows go along with the tags, as they are stored by definition elements of the same
        // catalogue.
        index.byTag.clear();
        index.rows.clear();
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
    // Compared whole and with case: "T" is a title, "t" is nothing. Several names may share a
    // flag, as "d" and "dec" do, so a flag does not lead back to one name.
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
    // The one flag that depends on the object type. Because of it the rows read from a definition
    // are kept per type name and not per definition alone.
    if (name == QLatin1String("rows") && typeName == QLatin1String("Table"))
        return A::AttributeRows;
    return 0;
}

// Integer attributes of a definition: base 10, a text that is no number reads as 0.
int intAttribute(const QDomElement &e, const QString &name, int absent)
{
    // The fallback is for a missing attribute, not for an unreadable one: with a fallback of 1, no
    // "conditional" gives 1, but conditional="yes" gives 0.
    if (!e.hasAttribute(name))
        return absent;
    return e.attribute(name).toInt();
}

QPixmap lookUpImage(const QString &name)
{
    return GetDuravo()->createPixmap(name, QSize(16, 16), QString());
}

// The key under which an attribute item is found, with the composite part if it has one. Use it
// for comparing rows; getAttributeName gives the bare name.
QString attributeKey(ZAVTreeAttributeItem *item)
{
    return item->data(0, Qt::UserRole).toString();
}

// Names that go into the display's stylesheets (modes, sub-displays, formats): a mode ends up in
// "@terminal='<name>'", the others in template texts and XPath tests; only plain names keep
// each of them one name.
bool isDescriptionName(const QString &name)
{
    // Anchored with \A and \z because "$" would also match before a final line break, so that a
    // name ending in one would pass.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]{1,64}\\z"));
    return pattern.match(name).hasMatch();
}

const QString kDropOnObjects = QStringLiteral("dropOnObjects");
// Separates the parent types in a definition's dropOnObjects attribute, as in
// "SubDisplay#SEP#Table".
const QString kSep = QStringLiteral("#SEP#");

} // namespace

QPixmap ZAVTreeObjectModel::rowImage(ZAVTreeItem *item, const QString &name)
{
    return rowImageValue(item, name).value<QPixmap>();
}

// Looks the image up once per model and name and keeps whatever came back, an empty pixmap
// included, so a missing image is not searched again. An item without a model of this class gets a
// fresh lookup on each call.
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

// The root item comes first, since the header texts are stored in it. The model enters the live
// list last, when its id is set and the tree can be searched through findModel.
ZAVTreeObjectModel::ZAVTreeObjectModel(QObject *parent)
    : ZAVTreeModel(parent)
    , d(new ZAVTreeObjectModelPrivate)
{
    // Queued connections and signal spies take the mode map by value.
    qRegisterMetaType<SubDisplayModes>();
    // Needed for signalAssignmentChanged, whose colour argument has to be a known meta type before
    // a queued connection or a spy can carry it.
    qRegisterMetaType<Qt::GlobalColor>();
    auto *root = new ZAVTreeObjectItem(QStringLiteral("Root"));
    setRootItem(root);
    // Announces the three columns to attached views: name, value, and the one that shows the row's
    // button.
    beginInsertColumns(QModelIndex(), 0, 2);
    endInsertColumns();
    // The header texts; the root is no screen object, so its object name stays "Root".
    root->setData(0, tr("Name"), Qt::DisplayRole);
    root->setData(1, tr("Value"), Qt::DisplayRole);
    root->setObjectName(QStringLiteral("Root"));
    root->setData(0, QSize(150, 30), Qt::SizeHintRole);
    // The way from a name attribute to the object's own name: an edit of the attribute row emits
    // dataChanged, and the slot carries the text over.
    connect(this, &QAbstractItemModel::dataChanged, this, &ZAVTreeObjectModel::slotSetObjectItemName);
    d->firstCleanUp = new QTimer(this);
    d->secondCleanUp = new QTimer(this);
    // Single shot with 200 ms: a start while the timer runs restarts it, so a burst of edits leads
    // to one clean-up after the last of them.
    for (QTimer *timer : {d->firstCleanUp, d->secondCleanUp}) {
        timer->setSingleShot(true);
        timer->setInterval(200);
        connect(timer, &QTimer::timeout, this, &ZAVTreeObjectModel::slotCleanUpAssignments);
    }
    setUuid(QUuid::createUuid());
    liveModels().insert(getUuid(), this);
}

// Leaves the live list first, so that nobody can find the model while it is coming apart. The
// connections to the watched items have to be cut before the private data goes, as their handler
// writes to it.
ZAVTreeObjectModel::~ZAVTreeObjectModel()
{
    liveModels().remove(getUuid());
    // The items outlive this part of the model (the base deletes them): they must not report
    // to the index any more.
    for (ZAVTreeAttributeItem *item : qAsConst(d->watched))
        disconnect(item, &QObject::destroyed, this, nullptr);
    d->watched.clear();
    d->clearAssignments();
    // Taken out of the tree before it is deleted, with KeepDocument because its rows stand for
    // attributes of real objects whose values must stay in the description.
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

// A null id gives null without a lookup, and so does the id of a model that was destroyed.
ZAVTreeObjectModel *ZAVTreeObjectModel::findModel(const QUuid &uuid)
{
    return uuid.isNull() ? nullptr : liveModels().value(uuid);
}

// Turns a number from drag data back into an item. The address is compared with those of items
// that are in the tree now and is not dereferenced, so a stale or made-up number ends in null. The
// model check leaves out items that hang below the root as QObjects but belong to no or another
// model.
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
    // The mode is read from the condition around the element: below a branch with test
    // "@terminal='MFS'" the result is "MFS". A parent without a test, such as an xsl:otherwise or
    // a control format's plain branch with another condition, gives "Default". The names are tried
    // in the order given, so a test that holds two of them yields the first.
    const QString test = element.parentNode().toElement().attribute(QStringLiteral("test"));
    for (const char *mode : {"MDE", "MFS", "ONT"}) {
        if (test.contains(QLatin1String(mode)))
            return QLatin1String(mode);
    }
    return QStringLiteral("Default");
}

void ZAVTreeObjectModel::buildFromElement(ZAVTreeItem *parent, const QDomElement &element)
{
    // Checked before any item is made, because the items of the descendants are built to the depth
    // of the document and an overly deep one would otherwise be followed all the way down.
    if (!ZavvogInternal::elementNestingWithin(element, ZavvogInternal::kMaxXmlNesting)) {
        ZAVLOG(WARNING, QStringLiteral("Scenor"))
            << QStringLiteral("Display description \"%1\" not shown: its objects nest deeper than %2 levels")
                   .arg(element.attribute(QStringLiteral("Name")))
                   .arg(ZavvogInternal::kMaxXmlNesting);
        return;
    }
    const QString name = element.attribute(QStringLiteral("Name"));
    const QString mode = elementMode(element);
    // Makes building repeatable: a name and mode that are in the map already are skipped, so
    // buildControlFormats can run again after a new branch was appended and adds only what is new.
    // It also means that a second item of the same name and mode has to be made past this method,
    // as slotAddModus does.
    const auto known = d->subDisplayModes.constFind(name);
    if (known != d->subDisplayModes.constEnd() && known->contains(mode))
        return;
    ZAVTreeObjectItem *item = ZAVTreeObjectItem::createFromElement(element, this, parent, -1, ActionOptions());
    if (!item)
        return;
    // The map entry is provisional; updateSubDisplayModes derives it again from the tree. The
    // sub-display built last stays the display root, and with it the range that findObjectItem
    // searches.
    d->subDisplayModes[name].insert(mode, item);
    setDisplayRootItem(item);
}

ZAVTreeObjectItem *ZAVTreeObjectModel::findObjectItem(const QString &name) const
{
    // Searches the current display root and what lies below it, not the whole tree: an object of
    // another sub-display is not found, and without a display root nothing is. The root is tested
    // apart, because findChild looks at descendants only.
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
    // Reads with value() on both levels, so an unknown name or mode gives null and leaves no empty
    // entry in the map.
    return d->subDisplayModes.value(subDisplayName).value(mode);
}

// Rebuilds the map from the tree. A control format holds its sub-display either directly, which
// counts as the mode "Default", or below a Choose with one Modus per branch. For branches with
// "MDE" and xsl:otherwise the entry gets the keys "MDE" and "Default". Listeners are told on every
// call, whether or not the map has changed.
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
                // The sub-display is reached as the first child, so a Modus without children has
                // nothing to enter.
                if (mode->childCount() == 0)
                    continue;
                ZAVTreeItem *first = mode->child(0);
                const QDomElement element = mode->getDomElement();
                if (element.tagName() == QLatin1String("xsl:otherwise")) {
                    const QList<ZAVTreeObjectItem *> objects = ZAVTreeObjectItem::collectChildObjects(mode, true);
                    modes.insert(QStringLiteral("Default"), objects.value(0));
                } else if (element.tagName() == QLatin1String("xsl:when")) {
                    // captured(0) is the match with its quotes, which are taken off in the next
                    // step: "@terminal='MDE'" ends as "MDE".
                    const QRegularExpressionMatch match = quotedMode.match(element.attribute(QStringLiteral("test")));
                    QString text = match.hasMatch() ? match.captured(0) : QString();
                    text.remove(QLatin1Char('\''));
                    modes.insert(text, qobject_cast<ZAVTreeObjectItem *>(first));
                }
                name = first->getName();
            }
        }
        // A control format that showed no sub-display has no name to be stored under and is left
        // out.
        if (!name.isEmpty())
            d->subDisplayModes.insert(name, modes);
    }
    emit signalChangesToSubDisplay(d->subDisplayModes);
}

// Counterpart of afterRemoveItem. For a conditional value brought back by undo or redo it hangs
// the item's element into the document again; for ordinary inserts the caller has already placed
// the element. Objects refresh the mode map instead. Every path returns true, so this hook refuses
// no insertion.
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
        // The removal had taken the whole branch out, so the branch returns to the choice of the
        // owner. Its place among the other branches is not restored: it goes to the end.
        if (element.nodeName() == QLatin1String("xsl:when")) {
            QDomElement choose = owner.firstChildElement(QStringLiteral("xsl:choose"));
            if (choose.isNull())
                return true;
            choose.appendChild(element);
        } else if (element.nodeName() == QLatin1String("xsl:choose")) {
            owner.appendChild(element);
        } else {
            // The xsl:when to return to is found by its test text, but the item may hold the
            // condition as a ConditionString, as stored text or in its display form. All three are
            // brought to the stored form first, since the search compares text with text.
            const QVariant value = attribute->data(0, Qt::EditRole);
            QString expression = value.toString();
            ConditionString condition;
            if (value.userType() == qMetaTypeId<ConditionString>())
                expression = value.value<ConditionString>().getConditionString();
            else if ((condition.setConditionString(expression) && condition.getKind() != ConditionString::FreeText)
                     || condition.setDisplayString(expression))
                expression = condition.getConditionString();
            QDomElement branch =
                ZAVXml::searchAttributeNode(owner, QStringLiteral("xsl:when"), QStringLiteral("test"), expression);
            if (branch.isNull())
                return true;
            branch.appendChild(element);
        }
        // Binds the item to the deepest first child again: from an xsl:when through its
        // xsl:attribute to the xsl:value-of if the value is a variable, otherwise to the
        // xsl:attribute itself. The bound element had been widened to the removed subtree.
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
        // After undo or redo the object that came back is selected; an ordinary insertion leaves
        // the selection to its caller.
        if (options.testFlag(FromUndoRedo))
            emit signalSelectItems(index(object, 0));
    }
    return true;
}

// The first index that belongs to this model decides; the rest of a multiple selection does not
// enter the data.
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

// For display only: "{$FMT01-NAME}" becomes "FMT01: NAME". Each hyphen is replaced, so the result
// cannot be turned back into the variable in general.
QString ZAVTreeObjectModel::assignmentDisplayText(const QString &text)
{
    if (text.isEmpty())
        return QString();
    QString shown = text;
    shown.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('$'));
    shown.replace(QLatin1Char('-'), QStringLiteral(": "));
    return shown;
}

// Replaces the object by one built from a converted copy of its element. The steps up to the trial
// change nothing in the tree; from the macro on, the change is one undo step. The item passed in
// is no longer part of the tree on success, so callers have to go on with the new item at the same
// row.
bool ZAVTreeObjectModel::changeObjectType(ZAVTreeItem *item, const QString &typeName)
{
    auto *object = qobject_cast<ZAVTreeObjectItem *>(item);
    if (typeName.isEmpty() || !object || object->getModel() != this)
        return false;
    ZAVTreeItem *parent = object->parentItem();
    QDomElement element = object->getDomElement();
    if (!parent || element.isNull() || element.parentNode().isNull())
        return false;
    // The order matters: the conversion looks at the old tag to know what it converts from, the
    // cleaning looks at the new tag to know what is allowed. Both work on the copy, and the
    // element in the document stays as it is until the old object is removed.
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

    // Taken before the removal, as the object has no row afterwards; the replacement goes to the
    // same one.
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

// Makes one item that stands for all selected objects. A copy of the first object serves as the
// pattern, each of its attribute rows is replaced by a collecting row, and that row gathers the
// attributes with the same key from every selected object. At least two indexes are needed, and
// the root item cannot be the first.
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
    // Copied rather than built anew, so the groups, order and editors of the rows are those of a
    // real object.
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
    // Goes to the base class on purpose: the object item's own setData keeps the name attribute
    // equal to column 0, and this name is a label, not a value for an attribute.
    copy->ZAVTreeItem::setData(0, name, Qt::EditRole);
    copy->setData(0, name, ZAVTreeRoles::TypeNameRole);
    copy->setObjectName(name);

    QList<ZAVTreeMultiAttributeItem *> rows;
    // Held weakly, since rows are taken out and scheduled for deletion while the list is walked.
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
        // With two labels and a field selected, a key found in all three collects three
        // attributes; a key the field lacks hides its row, even though the labels have it. Names
        // are hidden as well, because one shared name would make the objects indistinguishable.
        for (ZAVTreeMultiAttributeItem *row : qAsConst(rows)) {
            A *found = object->attributeByKey(row->data(0, Qt::UserRole).toString());
            if (found && !found->getAttributeType().testFlag(A::AttributeName))
                row->addAttributeItem(found);
            else
                row->setAttributeFlag(A::AttributeHidden, true);
        }
    }
    // Detaches the copied element in case it has a parent, so that the description is not left
    // with an object that exists for the selection only.
    QDomElement clone = copy->getDomElement();
    if (!clone.parentNode().isNull())
        clone.parentNode().removeChild(clone);
    return index(copy, 0);
}

// --- translation entries ------------------------------------------------------------------

namespace {

QHash<QString, QString> phraseData(const QMimeData *mime)
{
    return GetDuravo()->convertToHash(ZAVTreeModel::decodeMimeData(mime));
}

// A number the phrase gives as text; 0 when it is missing or no decimal number.
int phraseNumber(const QHash<QString, QString> &phrase, const QString &key)
{
    // Surrounding blanks are accepted, " 12 " gives 12. Zero therefore means missing, unreadable
    // or really 0; callers that need to tell these apart cannot use this function.
    bool ok = false;
    const int value = phrase.value(key).trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// Counts the placeholders of a phrase: "Page &1 of &2" gives 2.
int argumentMarks(const QString &text)
{
    static const QRegularExpression mark(QStringLiteral("(&\\d+)"));
    int count = 0;
    for (QRegularExpressionMatchIterator it = mark.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

} // namespace

// Steps from an attribute to the object a text belongs to. A value entry leads over its
// "ValueEntries" to the choice object, so an entry text of a combo box ends at the combo box. The
// two tests stand in this order because the first step lands on what the second one tests. Null if
// the way breaks off.
ZAVTreeObjectItem *ZAVTreeObjectModel::ownerObjectItem(ZAVTreeAttributeItem *attribute)
{
    ZAVTreeObjectItem *owner = attribute ? attribute->getOwnerObjectItem() : nullptr;
    if (owner && owner->getTypeName() == QLatin1String("VE"))
        owner = qobject_cast<ZAVTreeObjectItem *>(owner->parentItem());
    if (owner && owner->getTypeName() == QLatin1String("ValueEntries"))
        owner = qobject_cast<ZAVTreeObjectItem *>(owner->parentItem());
    return owner;
}

void ZAVTreeObjectModel::adjustOwnerSize(ZAVTreeAttributeItem *attribute)
{
    if (ZAVTreeObjectItem *owner = ownerObjectItem(attribute))
        owner->slotAdjustObjectSize(true);
}

// Empty when there is no data or no object to own the text. applyTranslation relies on this to
// pass over single attributes of a multiple selection.
QHash<QString, QString> ZAVTreeObjectModel::translationsFromMime(ZAVTreeAttributeItem *attribute,
                                                                  const QMimeData *mime) const
{
    if (!mime || !ownerObjectItem(attribute))
        return {};
    return phraseTranslations(phraseData(mime));
}

// Widens the object for a dropped phrase. The width grows to the phrase's BaseSize and does not
// shrink: with BaseSize 12 a width of 8 becomes 12 and one of 20 stays. Attributes that are no
// title, and objects whose width is 0 or unset, keep their size but still give true, as the drop
// itself may go on.
bool ZAVTreeObjectModel::adaptSizeToText(ZAVTreeAttributeItem *attribute, const QMimeData *mime)
{
    using A = ZAVTreeAttributeItem;
    // A collecting row has no single owner to measure; applyTranslation calls this method again
    // for each attribute behind it.
    if (qobject_cast<ZAVTreeMultiAttributeItem *>(attribute))
        return true;
    ZAVTreeObjectItem *owner = ownerObjectItem(attribute);
    if (!owner || !mime)
        return false;
    const QHash<QString, QString> phrase = phraseData(mime);
    int width = 0;
    if (!A::getAttributeIntByFlags(owner, A::AttributeWidth, width))
        width = 0;
    const int needed = phraseNumber(phrase, QStringLiteral("BaseSize"));
    if (attribute->getAttributeType().testFlag(A::AttributeTitle) && width > 0 && width < needed)
        A::setAttributeValueByFlags(owner, A::AttributeWidth, needed, true);
    return true;
}

// Gives the attribute a text id and stores the phrase under that id as a "TR" entry of the owning
// object. The steps build on each other: clear the old value, drop entries nobody uses, choose a
// free number, write the id, then create the entry with its texts and arguments.
bool ZAVTreeObjectModel::applyTranslation(ZAVTreeAttributeItem *attribute, const QMimeData *mime,
                                          const QHash<QString, QString> &translations)
{
    if (auto *multi = qobject_cast<ZAVTreeMultiAttributeItem *>(attribute)) {
        bool all = true;
        for (ZAVTreeAttributeItem *one : multi->getAttributeItems()) {
            const QHash<QString, QString> own = translationsFromMime(one, mime);
            // The call stands left of "&&" so that it runs for each attribute even after one has
            // failed. Attributes without translations are passed over and do not count as
            // failures.
            if (!own.isEmpty() && adaptSizeToText(one, mime))
                all = applyTranslation(one, mime, own) && all;
        }
        return all;
    }
    ZAVTreeObjectItem *owner = ownerObjectItem(attribute);
    // Both the attribute and its owner have to be in this model, because the edits below run
    // through it and its undo stack.
    if (!owner || !mime || owner->getModel() != this || attribute->getModel() != this)
        return false;
    QDomElement ownerElement = owner->getDomElement();
    if (ownerElement.isNull()) {
        ZAVLOG(WARNING, QStringLiteral("Scenor"))
            << QStringLiteral("Translation refused: object \"%1\" has no element").arg(owner->objectName());
        return false;
    }
    const QHash<QString, QString> phrase = phraseData(mime);

    // An attribute that is empty already changes nothing here.
    setData(attribute, 1, QString(), Qt::EditRole, UserEdit);
    // Has to follow the clearing of the value: only then does the attribute's former entry count
    // as unused, which frees its number for the search below.
    owner->removeUnreferencedTranslations();
    QList<int> used = owner->collectTextIds();
    std::sort(used.begin(), used.end());
    int number = 1;
    // Finds the smallest free number from 1 on. Used ids 1, 1, 2, 4 take the number to 2, leave it
    // at 2, take it to 3 and stop at 4, so 3 is used. The list has to be sorted for this, and
    // repeated ids do no harm because they are smaller than the number by then.
    for (int id : qAsConst(used)) {
        if (id == number)
            ++number;
        else if (id > number)
            break;
    }
    if (!setData(attribute, 1, QStringLiteral("#tr#%1").arg(number), Qt::EditRole, UserEdit))
        return false;

    QDomElement entry = ZAVXml::createElement(ownerElement, QStringLiteral("TR"));
    entry.setAttribute(QStringLiteral("id"), number);
    // A size that is no number counts as missing.
    bool sized = false;
    const int maxSize = phrase.value(QStringLiteral("MaxSize")).trimmed().toInt(&sized, 10);
    entry.setAttribute(QStringLiteral("maxsize"), sized ? QString::number(maxSize) : QString());
    const QString baseLanguage = phrase.value(QStringLiteral("BaseLang"));
    if (!baseLanguage.isEmpty())
        entry.setAttribute(QStringLiteral("defaultLanguage"), baseLanguage);
    entry.setAttribute(QStringLiteral("textid"), phrase.value(QStringLiteral("PHR-ID")));
    // The entry is recorded for undo and passes the hooks; its texts and arguments are appended
    // quietly below, since they come and go with the entry.
    const ActionOptions entryOptions(RecordUndo | CallAfterHook | CallBeforeHook);
    ZAVTreeObjectItem *entryItem =
        ZAVTreeObjectItem::createTypeItem(QStringLiteral("TR"), entry, owner, this, false, -1, entryOptions);
    if (!entryItem) {
        // No item to hold it: the entry must not stay in the description unseen.
        entry.parentNode().removeChild(entry);
        return false;
    }
    int arguments = 0;
    // One "Text" element per language. The argument count is the largest among them, so if one
    // language has one placeholder and another has two, two "Arg" elements with the ids 1 and 2
    // are made.
    for (auto it = translations.constBegin(); it != translations.constEnd(); ++it) {
        QDomElement text = ZAVXml::appendValue(entry, QStringLiteral("Text"), it.value());
        arguments = qMax(arguments, argumentMarks(it.value()));
        text.setAttribute(QStringLiteral("lang"), it.key());
        ZAVTreeObjectItem::createTypeItem(QStringLiteral("Text"), text, entryItem, this, false, -1,
                                          ActionOptions(QuietAppend));
    }
    for (int i = 1; i <= arguments; ++i) {
        QDomElement argument = ZAVXml::createElement(entry, QStringLiteral("Arg"));
        argument.setAttribute(QStringLiteral("id"), i);
        ZAVTreeObjectItem::createTypeItem(QStringLiteral("Arg"), argument, entryItem, this, false, -1,
                                          ActionOptions(QuietAppend));
    }
    return true;
}

// The names that uniqueObjectName has to avoid. Of several objects with one name the first found
// is kept, with the display root ahead of all. Sub-objects are left out: their names do not block
// a number.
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

// Appends the first free three-digit number. "Label" and "Label007" both start at "Label001" and
// get "Label002" if that is taken. Just the last three digits count as a counter, so "Box1234" is
// continued as "Box1001".
QString ZAVTreeObjectModel::uniqueObjectName(const QString &baseName) const
{
    QString base = baseName.isEmpty() ? QStringLiteral("Dummy") : baseName;
    // The base's own counter is never kept: Label007 starts again at Label001.
    static const QRegularExpression counter(QStringLiteral("[0-9]{3}$"));
    if (counter.match(base).hasMatch())
        base.chop(3);
    // Collected once before the loop, so trying many numbers costs one walk through the tree.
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

// Derives the flags of an attribute from its catalogue entry. They are combined, so a mandatory
// "x" gets both AttributeMandatory and AttributeX. Later code finds attributes by these flags and
// not by name, so a renamed catalogue attribute loses its role here.
uint ZAVTreeObjectModel::attributeFlagsFor(const QDomElement &definition, const QString &objectTypeName)
{
    using A = ZAVTreeAttributeItem;
    const QString name = definition.attribute(QStringLiteral("name"));
    uint flags = 0;
    if (intAttribute(definition, QStringLiteral("mandatory"), 0) == 1)
        flags |= A::AttributeMandatory;
    // One number with two meanings: 1 marks the row for experts, 2 hides it. Other values set
    // neither flag.
    const int expert = intAttribute(definition, QStringLiteral("expert"), 0);
    if (expert == 1)
        flags |= A::AttributeExpert;
    else if (expert == 2)
        flags |= A::AttributeHidden;
    if (intAttribute(definition, QStringLiteral("translatable"), 0) == 1)
        flags |= A::AttributeTranslatable;
    flags |= nameFlag(name, objectTypeName);
    // A plain substring test with case. "Variable" is looked for first, so a name that holds both
    // words counts as a variable and not as an indicator.
    if (name.contains(QLatin1String("Variable")))
        flags |= A::AttributeVariable;
    else if (name.contains(QLatin1String("Indicator")))
        flags |= A::AttributeIndicator;
    if (!definition.attribute(QStringLiteral("compositeKey")).isEmpty())
        flags |= A::AttributeCompositeKey;
    return flags;
}

// Chooses the definition for an item's type. If the first variant names no parents, it is taken at
// once. Otherwise the variants are searched in document order for one that lists the parent's
// type, and if none does the fallback definition is used. The item has to be below its parent
// already, unless the caller gives the parent type.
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
            // Split into whole names, so that "Table" is not found inside a longer type name that
            // begins with it.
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
    // Looks for a header row of that name among the direct children before making one. This allows
    // createAttributeItems to run again on an object that has its groups. The group is returned in
    // both cases, and null means that it could not be inserted.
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
    // An object that is in no model yet takes the row directly, since there is no model to
    // announce the insertion to views.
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

namespace {

// Reads one definition into plain rows. It works on the catalogue alone and not on an object, so
// the result can be shared by all objects of the type; what depends on an object, such as its
// conditional branches, is added in createAttributeItems.
TypeRows readAttributeRows(const QDomElement &definition, const QString &typeName)
{
    using A = ZAVTreeAttributeItem;
    TypeRows rows;
    const QDomElement groups = definition.firstChildElement(QStringLiteral("Groups"));
    for (QDomElement g = groups.firstChildElement(); !g.isNull(); g = g.nextSiblingElement()) {
        GroupRows group;
        group.name = g.tagName();
        group.sortGroup = intAttribute(g, QStringLiteral("sortGroup"), -1);
        // A missing or unknown colour leaves the value invalid, which later clears the background;
        // a valid one is made translucent.
        group.background.setNamedColor(g.attribute(QStringLiteral("BC")));
        if (group.background.isValid())
            group.background.setAlpha(150);
        group.description = g.attribute(QStringLiteral("description"));
        for (QDomElement a = g.firstChildElement(); !a.isNull(); a = a.nextSiblingElement()) {
            AttributeRow row;
            row.name = a.attribute(QStringLiteral("name"));
            const QString compositeKey = a.attribute(QStringLiteral("compositeKey"));
            row.keyed = !compositeKey.isEmpty();
            row.key = compositeKey.isEmpty() ? row.name : row.name + QLatin1Char('-') + compositeKey;
            row.typeCode = ZAVTreeObjectModel::typeCodeFromKeyword(a.attribute(QStringLiteral("type")));
            row.flags = ZAVTreeObjectModel::attributeFlagsFor(a, typeName);
            row.conditional = intAttribute(a, QStringLiteral("conditional"), 1) == 1;
            row.assignable = intAttribute(a, QStringLiteral("assignment"), 0) == 1;
            // Switches and strings, and titles of whatever type, take variables even without
            // assignment="1". The three flags listed here are the exception: for them only the
            // catalogue's own statement counts. A string "fld" without that statement is therefore
            // not assignable, while a string "Name" is.
            const uint neverByType = A::AttributeField | A::AttributeFormat | A::AttributeReference;
            if ((row.typeCode == A::BoolType || row.typeCode == A::StringType || (row.flags & A::AttributeTitle))
                && !(row.flags & neverByType))
                row.assignable = true;

            // Finds "Value" elements at any depth below the attribute, not just its direct
            // children. Their values are converted to the row's type, so the type code has to be
            // known by now.
            const QDomNodeList choices = a.elementsByTagName(QStringLiteral("Value"));
            for (int i = 0; i < choices.size(); ++i) {
                const QDomElement v = choices.at(i).toElement();
                row.valueList.insert(v.attribute(QStringLiteral("T")),
                                     A::fromString(row.typeCode, v.attribute(QStringLiteral("value"))));
            }
            if (!choices.isEmpty() && intAttribute(a, QStringLiteral("mandatory"), 0) == 0
                && row.typeCode == A::StringType)
                row.valueList.insert(QString(QLatin1String("")), QString(QLatin1String("")));

            // Overrides the catalogue: a row with a composite key takes no condition, whatever its
            // "conditional" says.
            if (!compositeKey.isEmpty()) {
                row.conditional = false;
                row.properties.insert(QStringLiteral("CompositeKeyValue"), compositeKey);
            }
            row.displayName = a.attribute(QStringLiteral("displayName"));
            row.defaultValue = a.attribute(QStringLiteral("defaultValue"));
            row.description = a.attribute(QStringLiteral("description"));
            row.initValue = a.attribute(QStringLiteral("initValue"));
            row.values = a.attribute(QStringLiteral("values"));
            row.sortGroup = intAttribute(a, QStringLiteral("sortGroup"), -1);
            row.condAttr = a.attribute(QStringLiteral("condAttr"));
            row.condValue = a.attribute(QStringLiteral("condValue"));
            group.attributes.append(row);
        }
        rows.append(group);
    }
    return rows;
}

// The catalogue is read once per process and not edited afterwards: the rows of a definition
// are read on its first use and kept with the type index.
QSharedPointer<const TypeRows> attributeRowsFor(const QDomElement &definition, const QString &typeName)
{
    // Returns shared ownership, so the rows stay alive for a caller that is still walking them
    // when a new catalogue empties the index.
    DefinitionIndex &index = definitionIndex();
    // A reference into the hash, in use until the new rows are appended. Reading the rows in
    // between must not touch the index, or the reference could be left dangling.
    auto &known = index.rows[typeName];
    for (const auto &entry : qAsConst(known)) {
        if (entry.first == definition)
            return entry.second;
    }
    QSharedPointer<const TypeRows> rows(new TypeRows(readAttributeRows(definition, typeName)));
    // A definition outside the indexed catalogue is read every time, never kept.
    if (!index.builtFor.isNull() && definition.ownerDocument() == index.builtFor.ownerDocument())
        known.append(qMakePair(definition, rows));
    return rows;
}

} // namespace

// Gives an object its groups and attribute rows and, below a row, one item per conditional value
// found in the element. Rows whose key exists are left alone, so the method can complete an object
// after a type change. False means there was no type name, model, element or definition; a single
// row that cannot be made is just passed over.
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
        // elementsByTagName goes to any depth, so the branches of choices nested inside a branch
        // are collected too.
        const QDomNodeList whens = choose.elementsByTagName(QStringLiteral("xsl:when"));
        for (int i = 0; i < whens.size(); ++i)
            branches.append(whens.at(i).toElement());
    }
    // Called without a parent type, so the item's real parent decides; the object has to be
    // inserted before its attributes are made.
    const QDomElement definition = findObjectTypeDefinition(item, QString());
    if (definition.isNull())
        return false;
    const QSharedPointer<const TypeRows> rows = attributeRowsFor(definition, typeName);

    // The object's attribute items by key, first match as findAttributeByKey gives it; kept
    // current while items are added, so building stays linear in the number of attributes.
    QHash<QString, A *> byKey;
    // Read once up front. Searching the tree for each key instead would cost a walk per attribute.
    const QList<A *> existing = A::collectAttributeItems(item);
    for (A *a : existing) {
        const QString key = attributeKey(a);
        if (!byKey.contains(key))
            byKey.insert(key, a);
    }

    const QString noInitValue;
    for (const GroupRows &g : *rows) {
        A *group = findOrCreateGroupItem(g.name, item, g.sortGroup);
        if (!group)
            continue;
        if (g.background.isValid())
            group->setData(0, g.background, Qt::BackgroundRole);
        else
            group->setData(0, QVariant(), Qt::BackgroundRole);
        group->setData(0, g.description, Qt::ToolTipRole);
        // The header is bound to the object's element, the same one its attribute rows read from.
        group->setDomElement(element);

        for (const AttributeRow &a : g.attributes) {
            if (byKey.contains(a.key))
                continue;
            A *made = model->createAttributeItem(a.name, a.displayName, a.defaultValue, a.description, a.conditional,
                                                 a.assignable, item, element, a.typeCode, a.flags,
                                                 initialValues ? a.initValue : noInitValue, group, a.values,
                                                 a.valueList, a.sortGroup, a.properties);
            if (!made)
                continue;
            const bool conditionProperties = !a.condAttr.isEmpty() && !a.condValue.isEmpty();
            if (conditionProperties) {
                made->setItemProperty(QStringLiteral("condAttr"), a.condAttr);
                made->setItemProperty(QStringLiteral("condValue"), a.condValue);
            }
            byKey.insert(a.key, made);
            // A branch that sets "FC" produces an item below the row "FC"; branches that do not
            // mention the attribute are skipped. If the value is taken from a variable, the item
            // is bound to the xsl:value-of and marked as an assignment, otherwise to the
            // xsl:attribute that holds the text.
            for (const QDomElement &branch : qAsConst(branches)) {
                const QDomElement value = ZAVXml::getElementByAttributeValue(branch, QStringLiteral("xsl:attribute"),
                                                                             QStringLiteral("name"), a.name);
                if (value.isNull())
                    continue;
                const QDomElement valueOf = ZAVXml::getElementByPath(value, QStringLiteral("xsl:value-of"));
                uint branchFlags = a.flags | A::AttributeCondition;
                if (!valueOf.isNull())
                    branchFlags |= A::AttributeAssignment;
                // Made without name drop, as a branch already is a condition.
                A *branchItem = model->createAttributeItem(
                    a.name, a.displayName, a.defaultValue, a.description, false, a.assignable && !a.keyed, item,
                    valueOf.isNull() ? value : valueOf, a.typeCode, branchFlags,
                    initialValues ? a.initValue : noInitValue, made, a.values, a.valueList,
                    valueOf.isNull() ? g.sortGroup : a.sortGroup, a.properties);
                if (branchItem && conditionProperties) {
                    branchItem->setItemProperty(QStringLiteral("condAttr"), a.condAttr);
                    branchItem->setItemProperty(QStringLiteral("condValue"), a.condValue);
                }
            }
            // The row was displayed when it was bound, before it had branches, so it has to be
            // refreshed once they are below it.
            if (!branches.isEmpty())
                made->updateDisplay();
        }
    }
    return true;
}

namespace {

// The meta-object indices of the assignment signals and the model's slots for them, looked up
// once: connecting by index spares every row the functor object of a member-pointer connection.
struct AssignmentConnection
{
    // -1 stands for not found. All four have to be found, or connectAssignmentSignals takes the
    // slower way.
    int newSignal = -1;
    int removeSignal = -1;
    int addSlot = -1;
    int removeSlot = -1;
};

const AssignmentConnection &assignmentConnection()
{
    static const AssignmentConnection indices = [] {
        AssignmentConnection found;
        found.newSignal = QMetaMethod::fromSignal(&ZAVTreeAttributeItem::signalNewAssignmentAttribute).methodIndex();
        found.removeSignal =
            QMetaMethod::fromSignal(&ZAVTreeAttributeItem::signalRemoveAssignmentAttribute).methodIndex();
        const QMetaObject &model = ZAVTreeObjectModel::staticMetaObject;
        // Looked up by text, which has to agree with the slot's declaration, type spelling
        // included. Changing the parameters there without changing them here gives -1.
        found.addSlot = model.indexOfSlot(
            QMetaObject::normalizedSignature("slotAddNewAssignmentItem(ZAVTreeAttributeItem*,ZAVTreeModel::ActionOptions)"));
        found.removeSlot = model.indexOfSlot(
            QMetaObject::normalizedSignature("slotRemoveAssignmentItem(ZAVTreeAttributeItem*,ZAVTreeModel::ActionOptions)"));
        return found;
    }();
    return indices;
}

// Connects the item's assignment signals to the model, directly.
void connectAssignmentSignals(ZAVTreeAttributeItem *item, ZAVTreeObjectModel *model)
{
    // Direct connections, so the index is up to date when the emit returns. Nothing here prevents
    // a second connection: an item connected twice would enter its variables twice, so this is
    // called once, when the item is made.
    const AssignmentConnection &c = assignmentConnection();
    if (c.newSignal >= 0 && c.removeSignal >= 0 && c.addSlot >= 0 && c.removeSlot >= 0) {
        QMetaObject::connect(item, c.newSignal, model, c.addSlot, Qt::DirectConnection);
        QMetaObject::connect(item, c.removeSignal, model, c.removeSlot, Qt::DirectConnection);
        return;
    }
    // Same effect through member pointers, for the case that an index was not found.
    QObject::connect(item, &ZAVTreeAttributeItem::signalNewAssignmentAttribute, model,
                     &ZAVTreeObjectModel::slotAddNewAssignmentItem, Qt::DirectConnection);
    QObject::connect(item, &ZAVTreeAttributeItem::signalRemoveAssignmentAttribute, model,
                     &ZAVTreeObjectModel::slotRemoveAssignmentItem, Qt::DirectConnection);
}

} // namespace

// Makes one attribute row and binds it to its element. The row goes into the tree first, which
// settles its ownership: a row that cannot be appended is deleted here and null returned. Binding
// comes last because it relies on the type, the choices and the initial value set before it.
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
    // The list given as text has precedence; the map of choices is used only without it.
    if (!valuesText.isEmpty())
        item->setPredefinedItems(valuesText);
    else if (!valueList.isEmpty())
        item->setPredefinedItems(valueList);
    // Connected ahead of initFromElement, so that an assignment announced while the element is
    // read reaches the index.
    connectAssignmentSignals(item, this);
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

// Adds a value that applies under a condition: an xsl:attribute inside an xsl:when with that test,
// and a branch item below the attribute's row. Null for an attribute of another model or one
// without an element.
ZAVTreeAttributeItem *ZAVTreeObjectModel::addConditionalValue(ZAVTreeAttributeItem *attribute, const QString &condition)
{
    using A = ZAVTreeAttributeItem;
    if (!attribute || attribute->getModel() != this)
        return nullptr;
    QDomElement owner = attribute->getDomElement();
    if (owner.isNull())
        return nullptr;
    QDomElement choose;
    // Finds the choice already in use by climbing from the first branch's element. From an
    // xsl:value-of it is three steps up, over xsl:attribute and xsl:when; from an xsl:attribute it
    // is two. What is found there is checked by name before it is used.
    auto *firstBranch = qobject_cast<A *>(attribute->child(0));
    if (firstBranch && firstBranch->getAttributeType().testFlag(A::AttributeCondition)) {
        const QDomElement bound = firstBranch->getDomElement();
        choose = bound.nodeName() == QLatin1String("xsl:value-of")
                     ? bound.parentNode().parentNode().parentNode().toElement()
                     : bound.parentNode().parentNode().toElement();
    }
    if (choose.isNull() || choose.nodeName() != QLatin1String("xsl:choose")) {
        // The choice goes before the first child because XSLT requires the attributes of an output
        // element to be made before its content.
        const QDomElement firstChild = owner.firstChildElement();
        choose = firstChild.isNull() ? ZAVXml::createElement(owner, QStringLiteral("xsl:choose"))
                                     : ZAVXml::createElementBeforeNode(QStringLiteral("xsl:choose"), firstChild, owner);
    }
    QDomElement when;
    // A branch with the same test is reused, so several attributes under one condition share one
    // xsl:when. The comparison is textual: the same condition written differently gets a branch of
    // its own.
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
    // Stores the condition as the branch's own column 0, past the attribute item's handling of
    // edits.
    branch->ZAVTreeItem::setData(0, condition, Qt::EditRole);
    // The branch made its display text from the attribute's name; it shows the condition.
    branch->updateDisplay();
    attribute->updateDisplay();
    emit itemInserted(branch);
    return branch;
}

// Makes a copy of an attribute row below that row, with the added flags. It serves as the visible
// side of a branch whose element the caller has created. With takeOverValue the branch starts with
// the source's current value instead of reading one from the element.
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
    // The assignment state is cleared before the value is copied, so the branch does not start out
    // in a state left over from its making.
    if (takeOverValue) {
        item->setAssignment(false, ActionOptions(), true, true);
        item->ZAVTreeItem::setData(1, source->data(1, Qt::EditRole), Qt::EditRole);
    }
    item->setNameDropEnabled(source->isNameDropEnabled());
    item->setValueDropEnabled(source->isValueDropEnabled());
    if (!source->getPredefinedItems().isEmpty())
        item->setPredefinedItems(source->getPredefinedItems());
    // UniqueConnection keeps the signals from reaching the index twice if the item is connected
    // already.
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
    // Bound after the value was set and before it is written, as the writing goes to the element
    // bound here.
    item->setDomElement(element);
    // The branch shows the value it took over; the document gets it too, so the two agree.
    if (takeOverValue && !element.isNull() && !item->getValueText().isEmpty())
        item->writeValueToElement(item->data(1, Qt::EditRole));
    item->updateDisplay();
    return item;
}

// Finds or makes the header row for one condition below the parent. The condition may be given as
// it is stored or as it is shown; both are compared. If several groups match, the last one is
// returned.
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
    // A parent without a model gets no group. The new row is deleted then, as nobody else owns it.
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
    // The condition is kept in column 1, where the search above looks for it; column 0 keeps the
    // row's label.
    group->ZAVTreeItem::setData(1, condition, Qt::EditRole);
    return group;
}

// Removes the rows that the object's present type does not define, then the group headers left
// empty. It is run on an object whose type name has been changed. The removals go through the
// model, so they can be undone.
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

    // Held in lower case, and both tests below convert too, so upper and lower case do not decide
    // whether a row stays.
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
        // Rows that left the tree together with a parent have no valid index any more and are
        // passed over. The children go first, each with a removal of its own, so that the branches
        // of a conditional value pass through the hook that takes them out of the document.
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
        // "Value-2" is looked up as "value", the part before the first hyphen, and then by the
        // item's whole name. Either match keeps the row.
        if (defined.contains(key.section(QLatin1Char('-'), 0, 0).toLower())
            || defined.contains(item->getAttributeName().toLower()))
            continue;
        removeWithChildren(item);
    }
    // Has to be a second pass: whether a header is empty is known only after the rows below it
    // have been dealt with.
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

// During a drop the names given by setDropNames replace the table altogether. Otherwise the table
// is collected anew for each question, which walks the whole display.
bool ZAVTreeObjectModel::isObjectNameInUse(const QString &name) const
{
    if (d->dropNames)
        return d->dropNames->contains(name);
    return getObjectNameTable().contains(name);
}

// Keeps the pointer and makes no copy. The caller has to keep the set alive for as long as it is
// in effect and to pass null at the end.
void ZAVTreeObjectModel::setDropNames(const QSet<QString> *names)
{
    d->dropNames = names;
}

// Unlike usedObjectNames this falls back to the tree's root when no display is set, and of several
// objects with one name the last found wins. The root item itself is not entered, as "Root" is no
// object of the display.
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

// Gives access to the map itself. Changes made through it emit no signal and last until the next
// updateSubDisplayModes.
ZAVTreeObjectModel::SubDisplayModes &ZAVTreeObjectModel::subDisplayModes()
{
    return d->subDisplayModes;
}

// Each item once, however many variables it refers to, in the order they were first indexed.
QList<ZAVTreeAttributeItem *> ZAVTreeObjectModel::getAssignmentItems() const
{
    QList<ZAVTreeAttributeItem *> items;
    for (const auto &entry : d->assignments) {
        if (!items.contains(entry.item))
            items.append(entry.item);
    }
    return items;
}

// One element per index entry, so an item with two entries for the variable appears twice. The
// size of the list is the number of uses and not the number of different items.
QList<ZAVTreeAttributeItem *> ZAVTreeObjectModel::assignmentItemsOf(const QString &variable) const
{
    QList<ZAVTreeAttributeItem *> items;
    for (const auto &entry : d->assignments) {
        if (entry.variable == variable)
            items.append(entry.item);
    }
    return items;
}

QStringList ZAVTreeObjectModel::assignedVariables() const
{
    QStringList variables;
    for (const auto &entry : d->assignments) {
        if (!variables.contains(entry.variable))
            variables.append(entry.variable);
    }
    return variables;
}

namespace {

// The text a column holds as stored (an assignment in its "{$...}" form).
QString rawColumnText(ZAVTreeAttributeItem *item, int column)
{
    // Takes the base class's value to get at the stored AssignmentString; the item's own data()
    // may give a form meant for display or editing.
    const QVariant value = item->ZAVTreeItem::data(column, Qt::EditRole);
    if (value.userType() == qMetaTypeId<AssignmentString>())
        return value.value<AssignmentString>().getAssignmentString();
    return item->data(column, ZAVTreeRoles::ColumnTextRole).toString();
}

} // namespace

// The variables an item refers to, in the form the index uses. Conditions are searched for the
// "$FMT" pattern in both columns: "$FMT01-IND01='1'" gives "{$FMT01-IND01}". An assignment
// contributes the stored text of its value as it is. The flags decide what is read, so they have
// to be set before the item announces itself.
QStringList ZAVTreeObjectModel::assignmentVariables(ZAVTreeAttributeItem *item)
{
    using A = ZAVTreeAttributeItem;
    QStringList variables;
    if (!item)
        return variables;
    const A::AttributeType flags = item->getAttributeType();
    if (flags.testFlag(A::AttributeCondition)) {
        static const QRegularExpression mark(QStringLiteral("\\$FMT[A-Z0-9_-]{1,}"));
        for (int column : {0, 1}) {
            QRegularExpressionMatchIterator it = mark.globalMatch(rawColumnText(item, column));
            while (it.hasNext())
                variables << QLatin1Char('{') + it.next().captured(0) + QLatin1Char('}');
        }
    }
    if (flags.testFlag(A::AttributeAssignment))
        variables << rawColumnText(item, 1);
    return variables;
}

ZAVTreePrompt *ZAVTreeObjectModel::getPrompt() const
{
    return d->prompt ? d->prompt : ZAVTreePrompt::messageBoxes();
}

void ZAVTreeObjectModel::setPrompt(ZAVTreePrompt *prompt)
{
    d->prompt = prompt;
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

// True picks the timer whose clean-up deletes without asking, false the one that asks.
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
    // The record model is reached through an interface, hence the dynamic_cast. No link, or a
    // model without that interface, gives an empty result.
    const auto *source = dynamic_cast<const ZAVValidFieldSource *>(d->recordLink->getModel());
    return source ? source->getValidFields(mask) : QHash<QString, QStringList>();
}

// --- slots --------------------------------------------------------------------------------

void ZAVTreeObjectModel::slotRemoveAssignmentItem(ZAVTreeAttributeItem *item, ZAVTreeModel::ActionOptions options)
{
    // Takes all entries of the item out of the index and remembers their variables as candidates
    // for the clean-up. Undo and redo do not add candidates, because such a step restores a state
    // and must not lead to a question about deleting fields.
    if (!item)
        return;
    QStringList variables;
    for (auto it = d->assignments.begin(); it != d->assignments.end();) {
        if (it->item == item) {
            variables << it->variable;
            it = d->eraseAssignment(it);
        } else {
            ++it;
        }
    }
    if (!options.testFlag(FromUndoRedo)) {
        // The newly lost variables go in front and repeats are dropped: losing A while B and A are
        // listed gives A, B.
        QStringList merged;
        for (const QString &variable : variables + d->unassignedVariables) {
            if (!merged.contains(variable))
                merged << variable;
        }
        d->unassignedVariables = merged;
    }
    item->setAttributeFlag(ZAVTreeAttributeItem::AttributeAssignment, false);
}

// Enters the variables the item has at this moment. Earlier entries of the item are not taken out
// here, so an item whose value changes has to signal the removal first, or the old variable stays
// indexed.
void ZAVTreeObjectModel::slotAddNewAssignmentItem(ZAVTreeAttributeItem *item, ZAVTreeModel::ActionOptions options)
{
    if (!item)
        return;
    if (!d->watched.contains(item)) {
        // Entries of an item never outlive it, whether or not it announced losing them.
        d->watched.insert(item);
        // By the time destroyed is emitted the derived parts of the item are gone. The handler
        // therefore uses the pointer for comparison only and does not call the item.
        connect(item, &QObject::destroyed, this, [this, item]() {
            d->watched.remove(item);
            for (auto it = d->assignments.begin(); it != d->assignments.end();) {
                if (it->item == item)
                    it = d->eraseAssignment(it);
                else
                    ++it;
            }
        });
    }
    for (const QString &variable : assignmentVariables(item)) {
        // A variable in use again is no candidate for deletion any more.
        if (!options.testFlag(FromUndoRedo))
            d->unassignedVariables.removeAll(variable);
        d->addAssignment(item, variable);
        emit signalAssignmentChanged(variable, Qt::black);
    }
}

void ZAVTreeObjectModel::slotRecordDataChanged(QString oldVariable, ZAVTreeRecordItem *recordItem, bool subfileFormat,
                                               ZAVTreeModel::ActionOptions options)
{
    using A = ZAVTreeAttributeItem;
    // Carries a change of a record field over to the attributes that use it. Attributes that show
    // the field as their title pass its size, reference, field type and decimals on to the
    // object's other attributes; if the field was renamed, references in values and conditions are
    // rewritten.
    if (oldVariable.isEmpty() || !recordItem)
        return;
    const QString newVariable = recordItem->getAssignmentString();
    const auto core = [](QString text) { return text.remove(QLatin1Char('{')).remove(QLatin1Char('}')); };
    const QString oldCore = core(oldVariable);
    const QString newCore = core(newVariable);
    const bool renamed = newVariable != oldVariable;
    // Whole variables only: the core of field F must not touch a reference to F2.
    const QRegularExpression oldUse(QRegularExpression::escape(oldCore) + QStringLiteral("(?![A-Za-z0-9_-])"));

    // Collected before anything is written: the edits below signal removed and new assignments,
    // which changes the index while it would be walked.
    QList<QPointer<A>> users;
    for (A *item : assignmentItemsOf(oldVariable))
        users.append(item);
    for (const QPointer<A> &attribute : qAsConst(users)) {
        if (!attribute)
            continue;
        // Read before the edits, since rewriting a value can clear the assignment flag that is
        // tested further down.
        const A::AttributeType flags = attribute->getAttributeType();
        if (flags.testFlag(A::AttributeTitle) && !flags.testFlag(A::AttributeCondition)) {
            if (ZAVTreeObjectItem *object = attribute->getOwnerObjectItem()) {
                if (A *size = A::findAttributeByFlags(object, A::AttributeSize))
                    size->setData(1, recordItem->data(ZAVTreeRecordItem::SizeColumn, Qt::DisplayRole).toInt(),
                                  Qt::EditRole);
                if (renamed) {
                    if (A *reference = A::findAttributeByFlags(object, A::AttributeReference))
                        reference->setData(1, newVariable, Qt::EditRole);
                }
                if (A *fieldType = A::findAttributeByFlags(object, A::AttributeFieldType)) {
                    const QVariant current = fieldType->data(1, Qt::EditRole);
                    const DataFormaterFieldTypes was = current.value<DataFormaterFieldTypes>();
                    int types = was.getFieldType();
                    int settings = was.getFieldSetting();
                    const QVariant kind = recordItem->data(ZAVTreeRecordItem::TypeColumn, Qt::EditRole);
                    // The cases change a few bits and keep the others. A value of 0x06 with case 1
                    // loses 0x04 and gains 0x08, which gives 0x0A; the setting loses 0x800 there,
                    // while cases 3 and 4 set it.
                    if (kind.canConvert<RecordVariable>()) {
                        switch (kind.value<RecordVariable>().type) {
                        case 0: types = (types & ~0x48) | 0x04; settings &= ~0x800; break;
                        case 1: types = (types & ~0x44) | 0x08; settings &= ~0x800; break;
                        case 2: types = (types & ~0x04) | 0x48; settings &= ~0x800; break;
                        case 3: types = (types & ~0x04) | 0x48; settings |= 0x800; break;
                        case 4: types = (types & ~0x44) | 0x08; settings |= 0x800; break;
                        default: break;
                        }
                    }
                    const QVariant io = recordItem->data(ZAVTreeRecordItem::IOColumn, Qt::EditRole);
                    // For a subfile format, directions 0 and 2 leave the field's present bits
                    // alone unless the change is an undo or redo; direction 1 applies in each
                    // case. With 0x0A, direction 1 gives 0x09.
                    const bool replay = !subfileFormat || options.testFlag(FromUndoRedo);
                    if (io.canConvert<RecordDirection>()) {
                        switch (io.value<RecordDirection>().direction) {
                        case 0: if (replay) types = (types & ~0x01) | 0x02; break;
                        case 1: types = (types & ~0x02) | 0x01; break;
                        case 2: if (replay) types |= 0x03; break;
                        default: break;
                        }
                    }
                    fieldType->setData(1, QVariant::fromValue(DataFormaterFieldTypes(types, settings)), Qt::EditRole);
                }
                if (A *decimals = A::findAttributeByFlags(object, A::AttributeDecimals)) {
                    const QString text = recordItem->data(ZAVTreeRecordItem::DecimalsColumn, Qt::DisplayRole).toString();
                    // An empty column means no decimals were given and is stored as -1, which
                    // keeps it apart from a real 0.
                    decimals->setData(1, text.isEmpty() ? -1 : text.toInt(), Qt::EditRole);
                }
            }
        }
        if (renamed && attribute) {
            for (int column : {1, 0}) {
                const bool applies = column == 1 ? flags.testFlag(A::AttributeAssignment)
                                                 : flags.testFlag(A::AttributeCondition);
                if (!applies)
                    continue;
                QString text = attribute->data(column, ZAVTreeRoles::ColumnTextRole).toString();
                text.replace(oldUse, newCore);
                attribute->setData(column, text, Qt::EditRole);
            }
        }
    }
    // Rewriting the attributes has listed the old name as lost. The field still exists under its
    // new name, so the old one must not be offered for deletion.
    if (renamed)
        d->unassignedVariables.removeAll(oldVariable);
}

void ZAVTreeObjectModel::slotRecordValueAboutToBeRemoved(QString variable, QString format, QString field,
                                                         bool &remove, ZAVTreeModel::ActionOptions options)
{
    // First half of a field's removal. The answer goes back through the reference, and an
    // incomplete name leaves it as the caller set it. Once agreed to, the field waits in the
    // pending list until slotRecordValueRemoved reports the outcome.
    if (variable.isEmpty() || format.isEmpty() || field.isEmpty())
        return;
    const int uses = assignmentItemsOf(variable).size();
    // Asks if the field is in use, unless the removal is part of a larger one.
    if (uses >= 1 && !options.testFlag(PartOfRemoval)) {
        // The message box runs an event loop in which the model can be destroyed. After that no
        // member may be touched; only the caller's reference is set.
        QPointer<ZAVTreeObjectModel> self(this);
        const QMessageBox::StandardButton answer = getPrompt()->information(
            tr("Really delete?"),
            tr("The item %1 is in use with %2 attribute items.\nReally delete?").arg(field).arg(uses),
            QMessageBox::Yes | QMessageBox::No);
        if (!self) {
            remove = false;
            return;
        }
        if (answer != QMessageBox::Yes) {
            remove = false;
            // One refusal drops the fields agreed to earlier in the same round as well, so that
            // none of them is cleared later.
            d->pendingFieldRemovals.clear();
            return;
        }
    }
    remove = true;
    d->pendingFieldRemovals.append(AssignmentString(format, field));
}

// Second half of a field's removal: clears the attributes that used the pending fields. The list
// is emptied before the edits start, as they can lead back here through the hooks, and a second
// run would otherwise work on the same fields.
void ZAVTreeObjectModel::slotRecordValueRemoved(bool removed)
{
    const QList<AssignmentString> pending = d->pendingFieldRemovals;
    d->pendingFieldRemovals.clear();
    if (!removed)
        return;
    // PartOfRemoval makes afterSetData start the timer for the clean-up without a question, since
    // the user has already agreed.
    const ActionOptions options(UserEdit | PartOfRemoval);
    for (const AssignmentString &field : pending) {
        const QString variable = field.getAssignmentString();
        QList<QPointer<ZAVTreeAttributeItem>> users;
        for (ZAVTreeAttributeItem *item : assignmentItemsOf(variable))
            users.append(item);
        for (const QPointer<ZAVTreeAttributeItem> &item : qAsConst(users)) {
            if (!item)
                continue;
            setData(item, 1, QVariant(), ZAVTreeRoles::EditValueRole, options);
            // Removes an entry that the edit has left behind. The loop has to end after the erase,
            // because the iterator is no longer usable for stepping on.
            for (auto it = d->assignments.begin(); it != d->assignments.end(); ++it) {
                if (it->item == item && it->variable == variable) {
                    d->eraseAssignment(it);
                    break;
                }
            }
        }
    }
}

// Reports each assigned variable once as in use, which is what black stands for here; gray is sent
// for variables the user chose to keep without a use.
void ZAVTreeObjectModel::slotUpdateFormatColor()
{
    for (const QString &variable : assignedVariables())
        emit signalAssignmentChanged(variable, Qt::black);
}

void ZAVTreeObjectModel::slotCreateSubdisplayObjectItem(QString subDisplayName, QString formatName,
                                                        QString displayName)
{
    // The names are filled into the format template's text and end up in XPath tests. The
    // display name only fills a placeholder of the template: a display that has none yet (the
    // record model's default) leaves it empty.
    const QStringList names = displayName.isEmpty() ? QStringList{subDisplayName, formatName}
                                                    : QStringList{subDisplayName, formatName, displayName};
    for (const QString &name : names) {
        if (!isDescriptionName(name)) {
            ZAVLOG(WARNING, QStringLiteral("Scenor"))
                << QStringLiteral("Sub-display not created: name \"%1\" is not 1 to 64 letters, digits, \"_\" or \"-\"")
                       .arg(name);
            return;
        }
    }
    ZAVTreeItem *root = getRootItem();
    QDomElement rootElement = root ? root->getDomElement() : QDomElement();
    QDomDocument document = rootElement.ownerDocument();
    if (document.isNull())
        return;
    const QDomDocument filled =
        ZAVXml::getFormatTemplateDocument(document, formatName, subDisplayName, displayName);
    const QDomElement part =
        ZAVXml::getElementByPath(filled.documentElement(), QStringLiteral("SUBDISPLAY_FMT_TO_TC"));
    // The template wraps the control format, so the part to be taken over is its first child
    // element.
    const QDomElement branch = part.firstChildElement();
    if (branch.isNull()) {
        ZAVLOG(WARNING, QStringLiteral("Scenor"))
            << QStringLiteral("Sub-display \"%1\" not created: the format template has no control format")
                   .arg(subDisplayName);
        return;
    }
    // importNode is needed as the branch belongs to the filled template, a document of its own.
    // Afterwards all branches are walked again, and those with items are recognised by their
    // element.
    rootElement.appendChild(document.importNode(branch, true));
    buildControlFormats(document);
}

// Starts building for a whole document: below "fileXSLtoTC" the template that matches "/DataOut"
// holds one xsl:if per control format. Without that template nothing is made and the map stays as
// it was.
void ZAVTreeObjectModel::buildControlFormats(const QDomDocument &document)
{
    if (document.isNull())
        return;
    const QDomElement sheet =
        ZAVXml::getFirstNamedElement(document.documentElement(), QStringLiteral("fileXSLtoTC"));
    const QDomElement templ =
        ZAVXml::searchAttributeNode(sheet, QStringLiteral("xsl:template"), QStringLiteral("match"),
                                    QStringLiteral("/DataOut"));
    ZAVTreeItem *root = getRootItem();
    if (templ.isNull() || !root)
        return;
    // Bound the first time only. slotCreateSubdisplayObjectItem finds the document through this
    // element, so it does nothing before a description was built.
    if (root->getDomElement().isNull())
        root->setDomElement(templ);
    const QDomElement first = ZAVXml::getFirstNamedElement(templ, QStringLiteral("xsl:if"));
    for (QDomElement branch = first; !branch.isNull(); branch = branch.nextSiblingElement(QStringLiteral("xsl:if")))
        buildControlFormat(branch);
    // Comes after all branches, because the map is read from the finished tree.
    updateSubDisplayModes();
}

void ZAVTreeObjectModel::buildControlFormat(const QDomElement &branch)
{
    ZAVTreeItem *root = getRootItem();
    if (!root || branch.isNull())
        return;
    const ActionOptions quiet(QuietAppend);
    ZAVTreeObjectItem *control = nullptr;
    for (ZAVTreeObjectItem *child : ZAVTreeObjectItem::collectChildObjects(root, true)) {
        // Compares the identity of the DOM nodes and not their content, so two branches with equal
        // text are still two control formats.
        if (child->getDomElement() == branch) {
            control = child;
            break;
        }
    }
    if (!control)
        control = ZAVTreeObjectItem::createTypeItem(QStringLiteral("ControlFormat"), branch, root, this, true, -1, quiet);
    if (!control)
        return;
    // Without a choice the control format has a single sub-display directly below it; with one,
    // each child of the choice gets a Modus item that holds that mode's sub-display.
    const QDomElement choose = branch.firstChildElement(QStringLiteral("xsl:choose"));
    if (choose.isNull()) {
        buildFromElement(control, ZAVXml::getElementByPath(branch, QStringLiteral("SubDisplay")));
        return;
    }
    auto *chooseItem = qobject_cast<ZAVTreeObjectItem *>(control->childCount() > 0 ? control->child(0) : nullptr);
    if (!chooseItem || chooseItem->getDomElement() != choose)
        chooseItem = ZAVTreeObjectItem::createTypeItem(QStringLiteral("Choose"), choose, control, this, true, -1, quiet);
    if (!chooseItem)
        return;
    for (QDomElement mode = choose.firstChildElement(); !mode.isNull(); mode = mode.nextSiblingElement()) {
        ZAVTreeObjectItem *modeItem =
            ZAVTreeObjectItem::createTypeItem(QStringLiteral("Modus"), mode, chooseItem, this, true, -1, quiet);
        if (modeItem)
            buildFromElement(modeItem, ZAVXml::getElementByPath(mode, QStringLiteral("SubDisplay")));
    }
}

// Puts a control format back among its siblings, which are ordered by their test text in the order
// of the locale. It goes before the first sibling with a greater text, so with equal texts it
// comes after those present, and at the end if none is greater.
void ZAVTreeObjectModel::slotAddCTLObjectItem(ZAVTreeItem *formatItem)
{
    ZAVTreeItem *root = getRootItem();
    if (!formatItem || !root || formatItem == root)
        return;
    const QString test = formatItem->getDomElement().attribute(QStringLiteral("test"));
    int row = 0;
    const int count = root->childCount();
    for (; row < count; ++row) {
        const QString other = root->child(row)->getDomElement().attribute(QStringLiteral("test"));
        if (QString::localeAwareCompare(test, other) < 0)
            break;
    }
    insertItem(root, formatItem, row, ActionOptions(DeleteEdit));
    updateSubDisplayModes();
}

void ZAVTreeObjectModel::slotRenameSubdisplay(QString oldName, QString newName)
{
    // Refuses a name another sub-display already has, as the map could not hold both under it. An
    // unknown old name or an unchanged one leaves everything as it is.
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
            // Value, element and display are set one by one here, since the base class's setData
            // changes the stored value alone.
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

// Keeps the receiving side of the description in step: the "DataIn" entry with the old name in
// "fileXSLfromTC" gets the new one. A description without such an entry is left as it is.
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

// Forgets the map after cutting the assignment signals of its items. Taking these items down
// afterwards then adds nothing to the variables offered for deletion; their index entries go when
// the items are destroyed.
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


void ZAVTreeObjectModel::slotAddModus(QString mode)
{
    if (!isDescriptionName(mode)) {
        ZAVLOG(WARNING, QStringLiteral("Scenor")) << QStringLiteral("Mode name \"%1\" refused: only letters, digits, "
                                                                     "\"_\" and \"-\" (1 to 64)").arg(mode);
        return;
    }
    // The first sub-display speaks for all: modes are added to and removed from every sub-display
    // together, so if it has the mode the others are taken to have it too.
    if (d->subDisplayModes.isEmpty() || d->subDisplayModes.first().contains(mode))
        return;
    // Switched off while the tree is being rebuilt and set back to what it was at the end, so a
    // disabled simulation stays disabled.
    const bool simulation = isSimulationEnabled();
    setSimulationEnabled(false);
    const QString macro = tr("Add Modus:") + mode;
    beginCommandMacro(macro);
    const ActionOptions quiet(QuietAppend);
    // A copy, because inserting a Modus runs afterInsertItem, which rebuilds the member map in the
    // middle of this loop. The same holds for slotRemoveModus.
    const SubDisplayModes modes = d->subDisplayModes;
    for (const QMap<QString, ZAVTreeObjectItem *> &entry : modes) {
        // The map is sorted by mode name, so the first entry is not necessarily "Default".
        // Whichever it is serves as the pattern for the new mode.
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
            // Moved, not copied: the existing sub-display keeps its items and becomes the content
            // of the default branch.
            moveItem(shown, defaultMode, defaultMode->childCount(), ActionOptions(UserEdit));
        } else {
            // The sub-display already hangs below a Modus, whose parent is the choice that takes
            // the new branch.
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

// Takes a mode away from every sub-display as one undo step. If one other mode remains, the choice
// has no purpose any more and is dissolved; with three or more modes just the one Modus goes.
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
                // The default sub-display has to move up to the control format before the choice
                // is removed, as the removal takes along whatever is still below it.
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

// Offers variables without any use left for deletion and sends the chosen ones out with
// signalDeleteField. It is reached from the two timers and directly from afterRemoveItem; a direct
// call counts as one that asks.
void ZAVTreeObjectModel::slotCleanUpAssignments()
{
    const bool withoutAsking = sender() && sender() == d->secondCleanUp;
    if (!d->authority.testFlag(AssignmentCleanUp) || d->unassignedVariables.isEmpty())
        return;
    QStringList candidates;
    for (const QString &variable : qAsConst(d->unassignedVariables)) {
        // Skips variables without a field part, such as "{$FMT01-}", and those that an attribute
        // has come to use again since they were listed.
        if (variable.isEmpty() || variable.endsWith(QLatin1String("-}")) || !assignmentItemsOf(variable).isEmpty()
            || candidates.contains(variable))
            continue;
        candidates << variable;
    }
    // Emptied before the dialog opens, so that the same variables are not offered a second time by
    // a clean-up that runs meanwhile.
    d->unassignedVariables.clear();
    if (candidates.isEmpty())
        return;

    auto *dialog = new QDialog;
    dialog->setWindowTitle(tr("Clean Up Assignments"));
    dialog->setWindowIcon(QIcon(GetDuravo()->createPixmap(QStringLiteral("Scenor_icon.png"), QSize(), QString())));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(
        tr("There are no assignments left for these fields. \nSelect the format variables you want to delete."),
        dialog));
    auto *all = new QCheckBox(tr("Select / Deselect"), dialog);
    all->setObjectName(QStringLiteral("selectAll"));
    all->setChecked(true);
    layout->addWidget(all);
    auto *scroll = new QScrollArea(dialog);
    auto *list = new QWidget;
    auto *listLayout = new QVBoxLayout(list);
    QList<QCheckBox *> boxes;
    for (const QString &candidate : qAsConst(candidates)) {
        QString bare = candidate;
        bare.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('$'));
        const QStringList parts = bare.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        // Just a format and a field can be offered: "{$FMT01-NAME}" is shown as "NAME (FMT01)". A
        // variable that splits into more or fewer parts gets no box.
        if (parts.size() != 2)
            continue;
        auto *box = new QCheckBox(QStringLiteral("%1 (%2)").arg(parts.at(1), parts.at(0)), list);
        // The box keeps the full variable, since its label cannot be turned back into one.
        box->setProperty("ASSIGNMENT", candidate);
        box->setChecked(true);
        connect(all, &QCheckBox::toggled, box, &QCheckBox::setChecked);
        listLayout->addWidget(box);
        boxes << box;
    }
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    auto *buttons = new QHBoxLayout;
    auto *remove = new QPushButton(QIcon(GetDuravo()->createPixmap(QStringLiteral("ZAVAction_Enter.png"), QSize(), QString())),
                                   tr("Delete"), dialog);
    auto *cancel = new QPushButton(QIcon(GetDuravo()->createPixmap(QStringLiteral("ZAVAction_F3.png"), QSize(), QString())),
                                   tr("Cancel"), dialog);
    connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(remove);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    int result = QDialog::Accepted;
    // Without the question the dialog is built but not shown. All boxes are checked from the
    // start, so every offered field is then deleted.
    if (!withoutAsking) {
        // The dialog runs its own event loop: the model may be gone when it returns.
        QPointer<ZAVTreeObjectModel> self(this);
        QPointer<QDialog> guard(dialog);
        result = getPrompt()->execDialog(dialog);
        if (!self || !guard) {
            if (guard)
                guard->deleteLater();
            return;
        }
    }
    if (result == QDialog::Accepted) {
        QStringList chosen;
        for (QCheckBox *box : qAsConst(boxes)) {
            if (box->isChecked())
                chosen << box->property("ASSIGNMENT").toString();
        }
        if (!chosen.isEmpty())
            emit signalDeleteField(chosen);
    } else {
        // After a refusal the fields stay, and gray marks them as unused.
        for (QCheckBox *box : qAsConst(boxes))
            emit signalAssignmentChanged(box->property("ASSIGNMENT").toString(), Qt::gray);
    }
    dialog->deleteLater();
}

// --- edit hooks ---------------------------------------------------------------------------

bool ZAVTreeObjectModel::beforeSetData(ZAVTreeItem *item, int column, const QVariant &value, int role,
                                       ActionOptions options)
{
    // Runs before the value changes, and this is the point: the object's name is still the old one
    // here, so the signal can carry the old and the new name together.
    Q_UNUSED(options)
    auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(item);
    ZAVTreeObjectItem *object = attribute ? attribute->getOwnerObjectItem() : nullptr;
    if (object && object->getTypeName() == QLatin1String("SubDisplay") && column == 1 && role == Qt::EditRole
        && attribute->getAttributeType().testFlag(ZAVTreeAttributeItem::AttributeName))
        emit signalRenameSubdisplay(object->objectName(), value.toString());
    return true;
}

// Follows up an edit: it restarts the clean-up timer, refreshes the modes if a sub-display was
// renamed, and adapts the loop of a text box whose title has changed. Undo and redo do not start
// the timer.
bool ZAVTreeObjectModel::afterSetData(ZAVTreeItem *item, int column, const QVariant &value, int role,
                                      ActionOptions options)
{
    using A = ZAVTreeAttributeItem;
    if (!options.testFlag(FromUndoRedo))
        cleanUpTimer(options.testFlag(PartOfRemoval))->start(200);
    auto *attribute = qobject_cast<A *>(item);
    ZAVTreeObjectItem *object = attribute ? attribute->getOwnerObjectItem() : nullptr;
    if (!object)
        return true;
    const A::AttributeType flags = attribute->getAttributeType();
    const QString type = object->getTypeName();
    if (type == QLatin1String("SubDisplay") && column == 1 && role == Qt::EditRole
        && flags.testFlag(A::AttributeName)) {
        updateSubDisplayModes();
        emit signalChangesToSubDisplay(d->subDisplayModes);
        emit signalSwitchToSubDisplay(value.toString());
    }
    const bool assignmentRole = role == ZAVTreeRoles::EditValueRole;
    if (type == QLatin1String("TextBox") && (column == 1 || assignmentRole) && (role == Qt::EditRole || assignmentRole)
        && flags.testFlag(A::AttributeTitle))
        updateTextBoxLoop(object, value);
    return true;
}

// A text box that shows a subfile field needs a loop over the records; for another field the loop
// is taken out. For "{$FMT02-TEXT}" with FMT02 a subfile, the loop selects "FMT02/Record", its
// variable "FMT02-TEXT" selects "TEXT", and the line "T" outputs "$FMT02-TEXT".
void ZAVTreeObjectModel::updateTextBoxLoop(ZAVTreeObjectItem *textBox, const QVariant &value)
{
    QDomElement element = textBox->getDomElement();
    if (element.isNull())
        return;
    AssignmentString assignment;
    if (value.userType() == qMetaTypeId<AssignmentString>())
        assignment = value.value<AssignmentString>();
    else
        assignment.setAssignmentString(value.toString());
    const QString format = assignment.getFormat();
    const QString field = assignment.getField();
    auto *records = d->recordLink ? qobject_cast<ZAVTreeRecordModel *>(d->recordLink->getModel()) : nullptr;
    // Without a record model nobody can tell whether the format is a subfile: the loop stays.
    if (!records)
        return;
    // An incomplete assignment, such as plain text, gives no record and so leads to the branch
    // without a loop.
    auto *record = !format.isEmpty() && !field.isEmpty()
                       ? qobject_cast<ZAVTreeRecordItem *>(records->findRecordItem(format))
                       : nullptr;
    QDomElement loop = ZAVXml::getElementByPath(element, QStringLiteral("xsl:for-each"));
    ZAVTreeAttributeItem *kind = ZAVTreeAttributeItem::findAttributeByName(textBox, QStringLiteral("type"));
    if (record && record->isRecordType(ZAVTreeRecordItem::Sfl)) {
        if (loop.isNull()) {
            loop = ZAVXml::createElement(element, QStringLiteral("xsl:for-each"));
            loop.setAttribute(QStringLiteral("select"), format + QStringLiteral("/Record"));
        }
        // Each level is looked for before it is made, so running this again on a complete loop
        // adds no second variable or line.
        QDomElement variable = ZAVXml::getElementByPath(loop, QStringLiteral("xsl:variable"));
        if (variable.isNull()) {
            variable = ZAVXml::createElement(loop, QStringLiteral("xsl:variable"));
            variable.setAttribute(QStringLiteral("name"), format + QLatin1Char('-') + field);
            variable.setAttribute(QStringLiteral("select"), field);
        }
        QDomElement line = ZAVXml::getElementByPath(loop, QStringLiteral("T"));
        if (line.isNull())
            line = ZAVXml::createElement(loop, QStringLiteral("T"));
        QDomElement valueOf = ZAVXml::getElementByPath(line, QStringLiteral("xsl:value-of"));
        if (valueOf.isNull())
            valueOf = ZAVXml::createElement(line, QStringLiteral("xsl:value-of"));
        valueOf.setAttribute(QStringLiteral("select"), QLatin1Char('$') + format + QLatin1Char('-') + field);
        if (kind)
            kind->setData(1, 2, Qt::EditRole);
    } else {
        if (!loop.isNull())
            element.removeChild(loop);
        if (kind)
            kind->setData(1, 1, Qt::EditRole);
    }
    if (record)
        records->updateXslRecordStructure(records->index(record, 0), record);
    emit triggerSimulation();
}

// Takes the element of a removed conditional value out of the document, and with it the xsl:when
// or xsl:choose that would be left empty. For removed objects it refreshes the modes and completes
// pending field removals. It returns true on every path.
bool ZAVTreeObjectModel::afterRemoveItem(ZAVTreeItem *parent, ZAVTreeItem *item, ActionOptions options)
{
    Q_UNUSED(parent)
    if (auto *attribute = qobject_cast<ZAVTreeAttributeItem *>(item)) {
        if (!attribute->getAttributeType().testFlag(ZAVTreeAttributeItem::AttributeCondition))
            return true;
        const QDomElement element = attribute->getDomElement();
        // The item may be bound to the branch, to its xsl:attribute or to the xsl:value-of inside;
        // each is followed up to the xsl:when. An element outside a branch is left alone.
        QDomNode when;
        if (element.tagName() == QLatin1String("xsl:when"))
            when = element;
        else if (element.tagName() == QLatin1String("xsl:attribute"))
            when = element.parentNode();
        else if (element.tagName() == QLatin1String("xsl:value-of"))
            when = element.parentNode().parentNode();
        if (when.isNull() || when.toElement().tagName() != QLatin1String("xsl:when"))
            return true;
        QDomNode choose = when.parentNode();
        QDomNode owner = choose.parentNode();
        if (choose.isNull() || owner.isNull())
            return true;
        // Removes as little as possible. If the branch also sets other attributes, just this one's
        // xsl:attribute goes; if it was the last value but the choice has other children, the
        // branch goes; otherwise the whole choice does.
        if (when.childNodes().count() > 1) {
            QDomNode own = element;
            if (element.tagName() == QLatin1String("xsl:value-of"))
                own = element.parentNode();
            if (own != when)
                when.removeChild(own);
        } else if (choose.childNodes().count() > 1) {
            // The item is bound to the subtree that leaves with it. It is the item's hold on that
            // subtree, and afterInsertItem tells by its tag where it has to return to.
            attribute->setDomElement(when.toElement());
            choose.removeChild(when);
        } else {
            attribute->setDomElement(choose.toElement());
            owner.removeChild(choose);
        }
        return true;
    }
    if (auto *object = qobject_cast<ZAVTreeObjectItem *>(item)) {
        const QString type = object->getTypeName();
        if (type == QLatin1String("SubDisplay") || type == QLatin1String("ControlFormat")
            || type == QLatin1String("Modus")) {
            updateSubDisplayModes();
            emit signalSwitchToSubDisplay(QString());
        }
        // The clean-up can open a dialog, during which the model may be destroyed; the call after
        // it has to check for that.
        QPointer<ZAVTreeObjectModel> self(this);
        if (!options.testFlag(FromUndoRedo))
            slotCleanUpAssignments();
        if (self)
            slotRecordValueRemoved(true);
    }
    return true;
}

// Answers for a format or for a variable. "FMT01" counts the entries that begin with "{$FMT01-"
// and has to walk the index for it; a full variable such as "{$FMT01-NAME}" is answered from the
// kept counts.
void ZAVTreeObjectModel::slotUsedAssignments(QString name, int &count)
{
    static const QRegularExpression formatName(QStringLiteral("\\AFMT\\d+\\z"));
    count = 0;
    if (formatName.match(name).hasMatch()) {
        // The entries of that format only: "FMT01" does not count those of "FMT011".
        const QString prefix = QStringLiteral("{$") + name + QLatin1Char('-');
        for (const auto &entry : qAsConst(d->assignments)) {
            if (entry.variable.startsWith(prefix))
                ++count;
        }
        return;
    }
    count = d->uses.value(name);
}

// Copies a changed name attribute into the object's column 0. It also receives the signal it emits
// at the end, but that index belongs to an object item, so the attribute test ends the second run
// at once.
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

// Adds the given states to those present; passing fewer flags than before withdraws nothing.
void ZAVTreeObjectModel::slotReceivedNewAuthorityState(ZAVTreeModel::AuthorityStates states)
{
    d->authority |= states;
}
