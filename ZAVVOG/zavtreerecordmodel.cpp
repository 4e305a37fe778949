/*
 * Keeps the tree of sub-displays, formats and values in step with the display description and the
 * two stylesheets held in the same document. An edit first meets a before hook, which may refuse
 * it and remembers the old name or parent; the matching after hook picks that up, tells the object
 * tree by signals and regenerates the format's stylesheet share. Regeneration looks up the control
 * format's branch, checks names and numbers, computes record positions and then writes variables,
 * input entries and the level check. Template parts must be in place before that, because without
 * the control format's branch nothing is written.
 */
#include "zavtreerecordmodel.h"

#include "zavdatafolder.h"

#include "assignmentstring.h"
#include "duravo.h"
#include "conditionstring.h"
#include "zavtreeattributeitem.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavtreeprompt.h"
#include "zavtreevaluetypes.h"
#include "logmodule.h"
#include "zavxml.h"
#include "zavxmlreader.h"

#include <QColor>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QUndoCommand>
#include <QUndoStack>
#include <QUuid>
#include <QRegExp>
#include <QRegExpValidator>
#include <QRegularExpression>

#include <QScopeGuard>
#include <QSet>
#include <QSize>
#include <QTimer>

#include <functional>
#include <limits>

class ZAVTreeRecordModelPrivate
{
public:
    // Handed from beforeSetData to afterSetData, which takes the entry out again. A format is
    // stored with its plain name, other items with their assignment, so the after hook must read
    // the text by the kind of item.
    QMap<ZAVTreeItem *, QString> previousValues;
    // Set by beforeRemoveItem because a removed item no longer leads to its parent;
    // afterRemoveItem and removeFormatConditions read it, and afterRemoveItem resets it to null.
    // For a value it is the format, for a format the sub-display.
    ZAVTreeRecordItem *removedItemParent = nullptr;
    // Keyed by assignment, so a later colour for the same field replaces one still waiting for the
    // timer.
    QMap<QString, Qt::GlobalColor> textColorRequests;
    QTimer *decorationTimer = nullptr;
    QString displayName;
    // Which indicator a function item uses, as the assignment of format and indicator. Rename and
    // removal of an indicator search the values of this map to find the functions that depend on
    // it, so an entry must follow each change of a function's type column.
    QHash<ZAVTreeRecordItem *, QString> functionAssignments;
    // Not deleted by the model; while it is null, getPrompt answers with the message boxes. A
    // prompt set here has to outlive its use by the model.
    ZAVTreePrompt *prompt = nullptr;
    // Bulk additions run the record structure once at their end, for these formats.
    int bulkDepth = 0;
    // Filled by afterInsertItem while bulkDepth is above zero, each format once however many
    // values it receives, and emptied by the outermost bulk addition.
    QList<ZAVTreeRecordItem *> bulkFormats;
};

namespace {

using RT = ZAVTreeRecordItem;

// True when the item is a record item with every bit of the mask. Null and items of other classes
// give false, so callers can pass the result of child() unchecked.
bool hasAll(const ZAVTreeItem *item, ZAVTreeRecordItem::RecordType mask)
{
    auto *record = qobject_cast<const ZAVTreeRecordItem *>(item);
    return record && record->isRecordType(mask);
}

// True when at least one bit of the mask is set, in contrast to hasAll; an empty mask therefore
// matches nothing here.
bool hasAny(const ZAVTreeItem *item, ZAVTreeRecordItem::RecordType mask)
{
    auto *record = qobject_cast<const ZAVTreeRecordItem *>(item);
    return record && (record->getRecordType() & mask);
}

} // namespace

ZAVTreeRecordModel::ZAVTreeRecordModel(QObject *parent)
    : ZAVTreeReferenceModel(parent)
    , d(new ZAVTreeRecordModelPrivate)
{
    registerRecordValueTypes();
    qRegisterMetaType<ZAVTreeRecordItem *>("ZAVTreeRecordItem*");
    // The colour requests of the object model may cross threads in a designer.
    qRegisterMetaType<Qt::GlobalColor>("Qt::GlobalColor");

    // The base class has already made a root of its own kind. The record root is installed first
    // and the former one deleted afterwards, so the model is at no moment left with a deleted
    // root.
    ZAVTreeItem *referenceRoot = getRootItem();
    auto *root = new ZAVTreeRecordItem;
    setRootItem(root);
    delete referenceRoot;
    // The Header kind marks the root; setData exempts it from the name check, which would
    // otherwise judge column titles as record names.
    root->setRecordType(RT::Header);

    struct Header
    {
        int column;
        const char *text;
        int width;
    };
    // The order in which the headers are set.
    static const Header headers[] = {
        {0, QT_TR_NOOP("Name"), 110},   {1, QT_TR_NOOP("Size"), 40},         {2, QT_TR_NOOP("Dec."), 40},
        {7, QT_TR_NOOP("Reference"), 125}, {8, QT_TR_NOOP("Table"), 100},    {9, QT_TR_NOOP("Field"), 100},
        {10, QT_TR_NOOP("Simulation"), 75}, {5, QT_TR_NOOP("Type"), 120},    {6, QT_TR_NOOP("IO"), 40},
        {3, QT_TR_NOOP("Out"), 40},     {4, QT_TR_NOOP("In"), 40},           {11, QT_TR_NOOP("Comment"), 120},
        {12, QT_TR_NOOP("LevelCheck"), 120}};
    // The root item's own columns serve as the header: title, width with a fixed height of 25, and
    // left alignment are stored as item data under their roles.
    for (const Header &h : headers) {
        root->setData(h.column, QString::fromLatin1(h.text), Qt::EditRole);
        root->setData(h.column, QSize(h.width, 25), Qt::SizeHintRole);
        root->setData(h.column, int(Qt::AlignLeft), Qt::TextAlignmentRole);
    }

    // Starting a running single-shot timer begins its interval anew, so a burst of colour requests
    // ends in one updateDecoration, 100 ms after the last of them.
    d->decorationTimer = new QTimer(this);
    d->decorationTimer->setSingleShot(true);
    d->decorationTimer->setInterval(100);
    connect(d->decorationTimer, &QTimer::timeout, this, &ZAVTreeRecordModel::updateDecoration);
}

ZAVTreeRecordModel::~ZAVTreeRecordModel() = default;

ZAVTreeRecordItem *ZAVTreeRecordModel::getRecordRootItem() const
{
    return qobject_cast<ZAVTreeRecordItem *>(getRootItem());
}

// An empty mask lets every record child through, while another mask needs all its bits set. A null
// parent gives an empty list. The result is a separate list in child order, which lets callers
// remove items from the tree while they walk it.
QList<ZAVTreeRecordItem *> ZAVTreeRecordModel::filterRecordChildren(ZAVTreeItem *parent, RecordType mask)
{
    QList<ZAVTreeRecordItem *> result;
    if (!parent)
        return result;
    for (ZAVTreeItem *child : parent->getChildItems()) {
        auto *record = qobject_cast<ZAVTreeRecordItem *>(child);
        if (record && (!mask || record->isRecordType(mask)))
            result.append(record);
    }
    return result;
}

QStringList ZAVTreeRecordModel::getRecordNames(ZAVTreeItem *parent)
{
    QStringList names;
    for (ZAVTreeRecordItem *child : filterRecordChildren(parent, RecordType()))
        names.append(child->getName());
    return names;
}

QStringList ZAVTreeRecordModel::getSubDisplayNames() const
{
    QStringList names;
    if (ZAVTreeItem *root = getRootItem()) {
        for (ZAVTreeItem *child : root->getChildItems())
            names.append(child->getName());
    }
    return names;
}

QList<ZAVTreeRecordItem *> ZAVTreeRecordModel::getSubDisplayItems() const
{
    return filterRecordChildren(getRootItem(), RT::SubDisplay);
}

// Names are compared exactly, including case; the first match wins and null means there is none.
ZAVTreeRecordItem *ZAVTreeRecordModel::findSubDisplayItem(const QString &name) const
{
    for (ZAVTreeRecordItem *subDisplay : getSubDisplayItems()) {
        if (subDisplay->getName() == name)
            return subDisplay;
    }
    return nullptr;
}

// Searches the sub-displays in tree order and returns the first child of that name. Where two
// sub-displays hold a format of the same name, the later one is reached only through
// findFormatInSubDisplay.
ZAVTreeItem *ZAVTreeRecordModel::findRecordItem(const QString &name) const
{
    for (ZAVTreeRecordItem *subDisplay : getSubDisplayItems()) {
        for (ZAVTreeItem *child : subDisplay->getChildItems()) {
            if (child->getName() == name)
                return child;
        }
    }
    return nullptr;
}

// The lookup for one known sub-display; null when the item is missing or of another kind, so the
// result of findSubDisplayItem can be passed on directly.
ZAVTreeItem *ZAVTreeRecordModel::findFormatInSubDisplay(const QString &name, ZAVTreeRecordItem *subDisplay)
{
    if (!subDisplay || !subDisplay->isRecordType(RT::SubDisplay))
        return nullptr;
    for (ZAVTreeItem *child : subDisplay->getChildItems()) {
        if (child->getName() == name)
            return child;
    }
    return nullptr;
}

// Value names are compared without regard to case: "in04" finds "IN04". addRecordValue relies on
// this to see that a value is already there.
ZAVTreeItem *ZAVTreeRecordModel::findValueInFormat(const QString &name, ZAVTreeRecordItem *format)
{
    if (!format || !format->isRecordType(RT::Format))
        return nullptr;
    const QString wanted = name.toUpper();
    for (ZAVTreeItem *child : format->getChildItems()) {
        if (child->getName().toUpper() == wanted)
            return child;
    }
    return nullptr;
}

// The format is found by name across the whole display, so the first format of that name answers.
// The type is a mask whose bits must all be set in a child.
QList<ZAVTreeRecordItem *> ZAVTreeRecordModel::getFormatValues(const QString &formatName, RecordType type) const
{
    QList<ZAVTreeRecordItem *> result;
    ZAVTreeItem *format = findRecordItem(formatName);
    if (!format)
        return result;
    for (ZAVTreeItem *child : format->getChildItems()) {
        auto *record = qobject_cast<ZAVTreeRecordItem *>(child);
        if (record && record->isRecordType(type))
            result.append(record);
    }
    return result;
}

// Here a single common bit with the mask is enough, unlike filterRecordChildren, and an empty mask
// selects no format. An empty sub-display name means every sub-display; otherwise the name is
// compared with the item's object name.
QStringList ZAVTreeRecordModel::getFormatNames(RecordType mask, const QString &subDisplayName) const
{
    QStringList names;
    ZAVTreeItem *root = getRootItem();
    if (!root)
        return names;
    for (ZAVTreeRecordItem *subDisplay : filterRecordChildren(root, RecordType())) {
        if (!subDisplayName.isEmpty() && subDisplay->objectName() != subDisplayName)
            continue;
        for (ZAVTreeRecordItem *format : filterRecordChildren(subDisplay, RecordType())) {
            if (format->getRecordType() & mask)
                names.append(format->getName());
        }
    }
    return names;
}

// Takes the first free number from 01 upwards, so gaps are filled: with FMT01 and FMT03 taken the
// answer is FMT02. Two digits are a minimum width, and after FMT99 comes FMT100. The names in
// reserved count as taken although no item bears them yet.
QString ZAVTreeRecordModel::getNewFormatName(const QStringList &reserved) const
{
    // One set of the taken names, so that a display of many formats is searched once.
    QSet<QString> taken;
    if (ZAVTreeItem *root = getRootItem()) {
        // The names getFormatNames gives for every kind of format, gathered straight into the set.
        for (ZAVTreeItem *subDisplay : root->getChildItems()) {
            if (!qobject_cast<ZAVTreeRecordItem *>(subDisplay))
                continue;
            for (ZAVTreeItem *child : subDisplay->getChildItems()) {
                auto *format = qobject_cast<ZAVTreeRecordItem *>(child);
                if (format && format->getRecordType())
                    taken.insert(format->getName());
            }
        }
    }
    for (const QString &name : reserved)
        taken.insert(name);
    int n = 1;
    QString candidate = QStringLiteral("FMT01");
    while (taken.contains(candidate)) {
        ++n;
        candidate = QStringLiteral("FMT%1").arg(n, 2, 10, QLatin1Char('0'));
    }
    return candidate;
}

// The name of the first control format, which is also the "test" value by which the stylesheet
// branches of the sub-display are found. Null stands for the sub-display shown; an empty result
// means there is no control format, and the stylesheet code then does nothing.
QString ZAVTreeRecordModel::getControlFormatName(ZAVTreeItem *subDisplay) const
{
    ZAVTreeItem *item = subDisplay ? subDisplay : getDisplayRootItem();
    const QList<ZAVTreeRecordItem *> controls = filterRecordChildren(item, RT::Ctl);
    return controls.isEmpty() ? QString() : controls.first()->getName();
}

// Climbs by kind: a format's parent, a value's grandparent. Record items that are neither, nor a
// sub-display, answer with the sub-display shown; an item that is no record item gives null.
ZAVTreeItem *ZAVTreeRecordModel::getSubDisplayItem(ZAVTreeItem *item) const
{
    auto *record = qobject_cast<ZAVTreeRecordItem *>(item);
    if (!record)
        return nullptr;
    if (record->getRecordType() & RT::SubDisplay)
        return record;
    if (record->getRecordType() & RT::Format)
        return record->parentItem();
    if (record->isValueItem()) {
        ZAVTreeItem *parent = record->parentItem();
        return parent ? parent->parentItem() : nullptr;
    }
    return getDisplayRootItem();
}

void ZAVTreeRecordModel::showSubDisplay(const QString &name)
{
    if (ZAVTreeRecordItem *subDisplay = findSubDisplayItem(name))
        setDisplayRootItem(subDisplay);
}

// Keeps a format's children in three groups: functions, then indicators, then the other values.
// With the children function, indicator, variable, a function asked for at row 3 goes to row 1, an
// indicator asked for at row 0 goes to row 1, and a variable asked for at row 0 goes to row 2. The
// record positions follow this order of the children.
int ZAVTreeRecordModel::getInsertRow(ZAVTreeItem *parent, RecordType kind, int row)
{
    if (!parent)
        return row;
    const auto child = [parent](int r) { return parent->child(r); };
    const int count = parent->childCount();
    if (kind == RecordType(RT::Function)) {
        // Row 0 needs no search, since nothing may stand before the functions. From a later row
        // the search runs backwards to the place right behind the nearest function, or to the top
        // when there is none.
        if (row < 1)
            return row;
        for (int r = row; r > 0; --r) {
            if (hasAll(child(r - 1), RT::Function))
                return r;
        }
        return 0;
    }
    // First forward past functions that still follow the row, then back to right behind the
    // nearest indicator or function. Without the forward step an indicator asked for at the top
    // would land among the functions.
    if (kind == RecordType(RT::Indicator)) {
        int r = row;
        while (r < count && hasAll(child(r), RT::Function))
            ++r;
        if (r < 1)
            return r;
        for (; r > 0; --r) {
            if (hasAny(child(r - 1), RT::Indicator | RT::Function))
                return r;
        }
        return 0;
    }
    // Other values only move down: the wanted row is kept unless an indicator or function stands
    // there. A row at or behind the last child is returned unchanged.
    int r = row;
    while (r < count) {
        ZAVTreeItem *c = child(r);
        if (c && !hasAny(c, RT::Indicator | RT::Function))
            return r;
        ++r;
    }
    return r;
}

// Compares the shown text of the name column exactly. The creating methods ask this before they
// make an element, so a duplicate leaves the document untouched.
bool ZAVTreeRecordModel::isNameInUse(ZAVTreeItem *parent, const QString &name)
{
    if (!parent)
        return false;
    for (ZAVTreeItem *child : parent->getChildItems()) {
        if (child->data(0, Qt::DisplayRole).toString() == name)
            return true;
    }
    return false;
}

QString ZAVTreeRecordModel::getDisplayName() const
{
    return d->displayName;
}

void ZAVTreeRecordModel::setDisplayName(const QString &name)
{
    d->displayName = name;
}

ZAVTreePrompt *ZAVTreeRecordModel::getPrompt() const
{
    return d->prompt ? d->prompt : ZAVTreePrompt::messageBoxes();
}

void ZAVTreeRecordModel::setPrompt(ZAVTreePrompt *prompt)
{
    d->prompt = prompt;
}

// For items that need to ask or tell something themselves. An item that is null, or whose model is
// not a record model, is served by the plain message boxes.
ZAVTreePrompt *ZAVTreeRecordModel::promptFor(const ZAVTreeItem *item)
{
    auto *model = item ? qobject_cast<ZAVTreeRecordModel *>(item->getModel()) : nullptr;
    return model ? model->getPrompt() : ZAVTreePrompt::messageBoxes();
}

// Wires the two trees together. Renames of a sub-display travel in both directions, and
// connectRemovalVeto lets the object tree refuse the removal of a value in use. Call it once for
// an object model: Qt does not merge repeated connects, so a second call would deliver every
// signal twice.
void ZAVTreeRecordModel::connectObjectModel(ZAVTreeObjectModel *objectModel)
{
    if (!objectModel)
        return;
    ZAVTreeObjectModel *o = objectModel;
    connect(this, &ZAVTreeRecordModel::signalRecordValueChanged, o, &ZAVTreeObjectModel::slotRecordDataChanged);
    connectRemovalVeto(o, &ZAVTreeObjectModel::slotRecordValueAboutToBeRemoved);
    connect(this, &ZAVTreeRecordModel::signalRecordValueRemoved, o, &ZAVTreeObjectModel::slotRecordValueRemoved);
    connect(this, &ZAVTreeRecordModel::signalCreateSubdisplayObjectItem, o,
            &ZAVTreeObjectModel::slotCreateSubdisplayObjectItem);
    connect(this, &ZAVTreeRecordModel::signalAddCTLObjectItem, o, &ZAVTreeObjectModel::slotAddCTLObjectItem);
    connect(this, &ZAVTreeRecordModel::signalRenameSubdisplay, o, &ZAVTreeObjectModel::slotRenameSubdisplay);
    connect(o, &ZAVTreeObjectModel::signalRenameSubdisplay, this, &ZAVTreeRecordModel::slotRenameSubdisplay);
    connect(o, &ZAVTreeObjectModel::signalDeleteField, this, &ZAVTreeRecordModel::slotDeleteItems);
    connect(o, &ZAVTreeObjectModel::signalAssignmentChanged, this, &ZAVTreeRecordModel::recordTextColoring);
}

// Lays the values of a format one behind the other in two records, one for output and one for
// input, counting from position 1. Sizes 10 (output), 1 (both) and 5 (input) give output positions
// 1, 11 and 0 and input positions 0, 1 and 2, with lengthOut 11 and lengthIn 6. An index on a
// value is led to its format; a sub-display has no record and is left alone.
void ZAVTreeRecordModel::updateOffset(QModelIndex index)
{
    if (!index.isValid() || index.model() != this)
        return;
    auto *item = qobject_cast<ZAVTreeRecordItem *>(getItem(index));
    if (!item)
        return;
    if (item->isValueItem()) {
        const QModelIndex parentIndex = index.parent();
        if (!parentIndex.isValid())
            return;
        item = qobject_cast<ZAVTreeRecordItem *>(getItem(parentIndex));
        if (!item)
            return;
    } else if (item->getRecordType() & RT::SubDisplay) {
        return;
    }
    // Summed wide and kept within an int: sizes of any value must not overflow the positions.
    const auto position = [](qint64 p) { return int(qMin<qint64>(p, std::numeric_limits<int>::max())); };
    qint64 posOut = 1;
    qint64 posIn = 1;
    // The order of the children decides the positions, so moving or inserting a value shifts the
    // ones behind it. The stylesheet generators read the resulting posOut and posIn from the
    // elements, which is why they call this method before they write.
    for (ZAVTreeRecordItem *child : filterRecordChildren(item, RecordType())) {
        const qint64 length = child->data(RT::SizeColumn, Qt::DisplayRole).toInt();
        const RecordType t = child->getRecordType();
        // Functions occupy no place in a record and variable-length values get no fixed one; their
        // columns stay as they are and the next value continues at the same position.
        if (t & (RT::Function | RT::Varlength))
            continue;
        if (t & RT::Output) {
            child->setData(RT::OutColumn, position(posOut), Qt::EditRole);
            posOut = qMin<qint64>(posOut + length, std::numeric_limits<int>::max());
        } else {
            // Zero means that the value has no part in that record. The generators test for a
            // position above zero before they write a variable or an input entry.
            child->setData(RT::OutColumn, 0, Qt::EditRole);
        }
        if (t & RT::Input) {
            child->setData(RT::InColumn, position(posIn), Qt::EditRole);
            posIn = qMin<qint64>(posIn + length, std::numeric_limits<int>::max());
        } else {
            child->setData(RT::InColumn, 0, Qt::EditRole);
        }
    }
    // The counter stands on the first free position, so one less is the record length; a format
    // without placed values gets 0.
    QDomElement element = item->getDomElement();
    if (!element.isNull()) {
        element.setAttribute(QStringLiteral("lengthOut"), QString::number(position(posOut - 1)));
        element.setAttribute(QStringLiteral("lengthIn"), QString::number(position(posIn - 1)));
    }
}

// Collects the request and leaves the tree alone until the timer fires; the colours are applied by
// updateDecoration.
void ZAVTreeRecordModel::recordTextColoring(QString assignment, Qt::GlobalColor colour)
{
    d->textColorRequests.insert(assignment, colour);
    d->decorationTimer->start();
}

void ZAVTreeRecordModel::updateDecoration()
{
    ZAVTreeItem *root = getRootItem();
    if (!root || d->textColorRequests.isEmpty())
        return;
    ZAVTreeItem *format = nullptr;
    // The map is sorted by assignment, so fields of one format tend to follow each other and the
    // format found last is used again without another search.
    for (auto it = d->textColorRequests.constBegin(); it != d->textColorRequests.constEnd(); ++it) {
        AssignmentString assignment;
        if (!assignment.setAssignmentString(it.key()) || !assignment.isValid())
            continue;
        if (!format || format->objectName() != assignment.getFormat()) {
            // A colour is applied only where the name is unambiguous. A format or field that is
            // found twice or not at all is passed over.
            const QList<ZAVTreeItem *> formats = root->findChildItems(false, assignment.getFormat());
            if (formats.size() != 1)
                continue;
            format = formats.first();
        }
        const QList<ZAVTreeItem *> fields = format->findChildItems(false, assignment.getField());
        if (fields.size() == 1)
            fields.first()->setData(0, QColor(it.value()), Qt::ForegroundRole);
    }
    // Requests that found no field are dropped as well, not kept for the next run.
    d->textColorRequests.clear();
}

// Checks a typed name before the edit enters the base class. The root's titles, the combined name
// value of a function item and a name equal to the present one skip the check, so opening and
// closing an editor without a change brings no message.
bool ZAVTreeRecordModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    auto *record = qobject_cast<ZAVTreeRecordItem *>(getItem(index));
    if (index.isValid() && record && index.column() == RT::NameColumn && role == Qt::EditRole
        && !(record->getRecordType() & RT::Header) && value.userType() != qMetaTypeId<NameColumnFunction>()
        && record->ZAVTreeItem::differsFromData(RT::NameColumn, value, role)) {
        QString title;
        QString text;
        // Siblings are compared ignoring case here. An empty name comes back with an empty title
        // and is refused without a message.
        if (!record->checkName(value.toString(), Qt::CaseInsensitive, &title, &text)) {
            if (!title.isEmpty())
                getPrompt()->critical(title, text, QMessageBox::Ok);
            return false;
        }
    }
    return ZAVTreeModel::setData(index, value, role);
}

// The way from the tree to the document: the root item's element leads to its owner document, and
// from there to both stylesheets. Null elements pass through this chain as null, so the callers
// test the final element only.
QDomElement ZAVTreeRecordModel::getRecordRoot() const
{
    ZAVTreeItem *root = getRootItem();
    return root ? root->getDomElement() : QDomElement();
}

QDomDocument ZAVTreeRecordModel::getDisplayDocument() const
{
    return getRecordRoot().ownerDocument();
}

QDomElement ZAVTreeRecordModel::getDocumentElement() const
{
    return getDisplayDocument().documentElement();
}

QDomElement ZAVTreeRecordModel::getOutputStylesheet() const
{
    const QDomElement documentElement = getDocumentElement();
    return documentElement.isNull() ? QDomElement()
                                    : ZAVXml::getElementByPath(documentElement, QStringLiteral("fileXSLtoTC"));
}

QDomElement ZAVTreeRecordModel::getInputStylesheet() const
{
    const QDomElement documentElement = getDocumentElement();
    return documentElement.isNull() ? QDomElement()
                                    : ZAVXml::getElementByPath(documentElement, QStringLiteral("fileXSLfromTC"));
}

namespace {

// Both directions are written "B"; descriptions written so far may also hold "H".
bool isOutputValue(const QDomElement &value)
{
    const QString io = value.attribute(QStringLiteral("ioType"));
    return io == QLatin1String("O") || io == QLatin1String("B") || io == QLatin1String("H");
}

// The filter bits add up: a format is taken as soon as one of them fits. NonSubfileFormats
// includes the control formats, since it excludes nothing but the type "SFL".
bool formatSelected(const QDomElement &format, int filter)
{
    const QString type = format.attribute(QStringLiteral("type"));
    return (filter & ZAVTreeRecordModel::AllFormats)
        || ((filter & ZAVTreeRecordModel::ControlFormats) && type == QLatin1String("CTL"))
        || ((filter & ZAVTreeRecordModel::SubfileFormats) && type == QLatin1String("SFL"))
        || ((filter & ZAVTreeRecordModel::NonSubfileFormats) && type != QLatin1String("SFL"));
}

// Appends one pair for each selected format in document order. Value names are gathered only when
// the filter asks for output fields or indicators; otherwise, and for a format without matching
// values, the list of names is empty but the format is still listed.
void listFormats(const QDomElement &subDisplay, int filter, QList<QPair<QString, QStringList>> *list)
{
    for (QDomElement format = subDisplay.firstChildElement(); !format.isNull();
         format = format.nextSiblingElement()) {
        if (!formatSelected(format, filter))
            continue;
        QStringList names;
        if (filter & (ZAVTreeRecordModel::OutputFields | ZAVTreeRecordModel::OutputIndicators)) {
            for (QDomElement value = format.firstChildElement(); !value.isNull();
                 value = value.nextSiblingElement()) {
                if (!isOutputValue(value))
                    continue;
                // OutputIndicators narrows the result even when OutputFields is set as well.
                if ((filter & ZAVTreeRecordModel::OutputIndicators) && value.nodeName() != QLatin1String("Indicator"))
                    continue;
                names.append(value.attribute(QStringLiteral("Name")));
            }
        }
        list->append(qMakePair(format.attribute(QStringLiteral("Name")), names));
    }
}

// The hash gives up the document order, and of two formats with the same name the later one
// replaces the earlier.
QHash<QString, QStringList> toHash(const QList<QPair<QString, QStringList>> &list)
{
    QHash<QString, QStringList> hash;
    for (const auto &entry : list)
        hash.insert(entry.first, entry.second);
    return hash;
}

} // namespace

// Covers the sub-display shown and reads the description rather than the tree. The list form keeps
// document order and repeated names, which getFormatFieldNames loses.
QList<QPair<QString, QStringList>> ZAVTreeRecordModel::getFormatFieldList(FieldListFilter filter) const
{
    QList<QPair<QString, QStringList>> list;
    ZAVTreeItem *shown = getDisplayRootItem();
    const QDomElement recordRoot = getRecordRoot();
    if (!getRootItem() || !shown || recordRoot.isNull())
        return list;
    const QString name = shown->getName();
    for (QDomElement subDisplay = recordRoot.firstChildElement(); !subDisplay.isNull();
         subDisplay = subDisplay.nextSiblingElement()) {
        if (subDisplay.attribute(QStringLiteral("Name")) == name)
            listFormats(subDisplay, int(filter), &list);
    }
    return list;
}

QHash<QString, QStringList> ZAVTreeRecordModel::getFormatFieldNames(FieldListFilter filter) const
{
    return toHash(getFormatFieldList(filter));
}

QHash<QString, QStringList> ZAVTreeRecordModel::getValidFields(int mask) const
{
    QList<QPair<QString, QStringList>> list;
    const QDomElement recordRoot = getRecordRoot();
    if (recordRoot.isNull())
        return {};
    // Sub-displays wherever the description holds them below the record root.
    for (QDomElement subDisplay = recordRoot.firstChildElement(); !subDisplay.isNull();
         subDisplay = subDisplay.nextSiblingElement()) {
        if (subDisplay.tagName() == QLatin1String("SubDisplay")) {
            listFormats(subDisplay, mask, &list);
            continue;
        }
        const QDomNodeList nested = subDisplay.elementsByTagName(QStringLiteral("SubDisplay"));
        for (int i = 0; i < nested.size(); ++i)
            listFormats(nested.at(i).toElement(), mask, &list);
    }
    return toHash(list);
}

// Proposes a free name by counting up the number in it. Sub-displays are compared with each other,
// formats with the formats of the whole display, and values with their siblings, each time without
// regard to case. The base name "IN91" with "in91" taken gives "IN92", and "IN99" goes on to
// "IN100".
QString ZAVTreeRecordModel::getNewRecordName(RecordType kind, const QStringList &extraNames, const QString &baseName,
                                             ZAVTreeItem *parent) const
{
    QString text;
    QStringList inUse;
    if (kind & RT::Function) {
        text = QStringLiteral("Var01");
        inUse = getRecordNames(parent);
    } else if (kind & RT::SubDisplay) {
        text = QStringLiteral("SubDSP001");
        inUse = getSubDisplayNames();
    } else if (kind & RT::Format) {
        text = QStringLiteral("FMT01");
        // With all bits set in the mask, formats of every kind count as taken, and the empty name
        // brings in all sub-displays.
        inUse = getFormatNames(RecordType(0xFFFFFFFFu), QString());
    } else if (kind & RT::Indicator) {
        text = QStringLiteral("IN01");
        inUse = getRecordNames(parent);
    } else if (kind & RT::Variable) {
        text = QStringLiteral("Variable01");
        inUse = getRecordNames(parent);
    } else if (kind & RT::DspAttr) {
        text = QStringLiteral("DSPATR01");
        inUse = getRecordNames(parent);
    } else {
        text = QStringLiteral("Var01");
        inUse = getRecordNames(parent);
    }
    // A given base name replaces the default for the kind but not the list of taken names. Spaces
    // go out, and a name that does not end in a digit gets "01", so there is something to count:
    // "Net Sum" becomes "NetSum01".
    if (!baseName.isEmpty()) {
        text = baseName;
        text.remove(QLatin1Char(' '));
        if (text.isEmpty() || !text.at(text.size() - 1).isDigit())
            text.append(QStringLiteral("01"));
    }
    QSet<QString> taken;
    for (const QString &name : inUse + extraNames)
        taken.insert(name.toLower());

    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch first = digits.match(text);
    // Counting starts from the first number in the text, whose width is kept as a minimum: "IN09"
    // is followed by "IN10".
    int n = first.hasMatch() ? first.captured(1).toInt() : 0;
    if (n < 1)
        n = 1;
    while (taken.contains(text.toLower())) {
        ++n;
        const QRegularExpressionMatch run = digits.match(text);
        const int width = run.hasMatch() ? run.capturedLength(1) : 0;
        const QString number = QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
        if (!run.hasMatch())
            break; // no digits to count with: nothing would change
        text.replace(digits, number);
    }
    return text;
}

QString ZAVTreeRecordModel::getSubDisplayControlFormatName(const QString &subDisplayName) const
{
    // Without such a sub-display, the one shown.
    return getControlFormatName(findSubDisplayItem(subDisplayName));
}

ZAVTreeRecordItem *ZAVTreeRecordModel::findFormatItem(const QString &formatName, const QString &subDisplayName) const
{
    ZAVTreeRecordItem *subDisplay = findSubDisplayItem(subDisplayName);
    if (!subDisplay)
        return nullptr;
    return qobject_cast<ZAVTreeRecordItem *>(findFormatInSubDisplay(formatName, subDisplay));
}

// Finds the format by exact name and the value in it without regard to case. Other children of a
// sub-display that are not formats give null.
ZAVTreeRecordItem *ZAVTreeRecordModel::findRecordValue(const QString &valueName, const QString &formatName) const
{
    auto *format = qobject_cast<ZAVTreeRecordItem *>(findRecordItem(formatName));
    if (!format || !(format->getRecordType() & RT::Format))
        return nullptr;
    return qobject_cast<ZAVTreeRecordItem *>(findValueInFormat(valueName, format));
}

// Null selects the first sub-display; with an empty tree the shown root stays as it is.
void ZAVTreeRecordModel::setCurrentSubDisplay(ZAVTreeItem *item)
{
    if (item) {
        setDisplayRootItem(item);
        return;
    }
    ZAVTreeItem *root = getRootItem();
    if (root && root->hasChildItems())
        setDisplayRootItem(root->child(0));
}

// Conditions in the object tree name a format and an indicator. Those that name the old format are
// rewritten with the new one, keeping indicator and value. The new name goes in as upper case,
// while the old one must match exactly. Without a linked object there is nothing to search.
void ZAVTreeRecordModel::renameFormatInConditions(ZAVTreeItem *format, const QString &oldName, QString newName)
{
    newName = newName.toUpper();
    auto *subDisplay = format ? qobject_cast<ZAVTreeRecordItem *>(format->parentItem()) : nullptr;
    ZAVTreeItem *linked = subDisplay ? subDisplay->getLinkedObjectItem() : nullptr;
    if (!linked)
        return;
    for (ZAVTreeObjectItem *object : ZAVTreeObjectItem::collectChildObjects(linked, false)) {
        for (ZAVTreeAttributeItem *attribute :
             ZAVTreeObjectItem::getAttributeItemsByType(object, ZAVTreeAttributeItem::AttributeCondition)) {
            // The condition the attribute holds; its shown form where it holds none.
            const QVariant value = attribute->data(0, Qt::EditRole);
            ConditionString condition;
            // The edit value is taken when it is a condition; otherwise the shown text is parsed,
            // and text that does not parse leaves the attribute unchanged.
            if (value.userType() == qMetaTypeId<ConditionString>())
                condition = qvariant_cast<ConditionString>(value);
            else if (!condition.setDisplayString(attribute->data(0, Qt::DisplayRole).toString()))
                continue;
            if (condition.getFormatName() != oldName)
                continue;
            condition.setCondition(newName, condition.getIndicatorName(), condition.getValue());
            attribute->setData(0, condition.getConditionString(), Qt::EditRole);
        }
    }
}

// Handed out by reference, as are the other containers below: a caller that changes them changes
// what the edit hooks work with.
QMap<ZAVTreeItem *, QString> &ZAVTreeRecordModel::previousValues()
{
    return d->previousValues;
}

ZAVTreeRecordItem *&ZAVTreeRecordModel::removedItemParent()
{
    return d->removedItemParent;
}

QMap<QString, Qt::GlobalColor> &ZAVTreeRecordModel::textColorRequests()
{
    return d->textColorRequests;
}

QHash<ZAVTreeRecordItem *, QString> &ZAVTreeRecordModel::functionAssignments()
{
    return d->functionAssignments;
}

QTimer *ZAVTreeRecordModel::decorationTimer() const
{
    return d->decorationTimer;
}

// --- creating ------------------------------------------------------------------------------

void ZAVTreeRecordModel::tellNameInUse(const QString &name)
{
    getPrompt()->critical(QStringLiteral("Name Already In Use"),
                          QStringLiteral("The entered name (%1) is already in use. Please choose another.").arg(name),
                          QMessageBox::Ok);
}

// Adds an empty sub-display in alphabetical place by the rules of the locale. An empty name gives
// null silently and a name in use gives null after a message. The stylesheet parts are not made
// here; they come with the control format, in afterInsertItem.
ZAVTreeRecordItem *ZAVTreeRecordModel::addSubDisplay(const QString &name, ActionOptions options)
{
    ZAVTreeItem *root = getRootItem();
    if (name.isEmpty() || !root)
        return nullptr;
    if (isNameInUse(root, name)) {
        tellNameInUse(name);
        return nullptr;
    }
    auto *item = new ZAVTreeRecordItem(root);
    QDomElement element = getRecordRoot().ownerDocument().createElement(QStringLiteral("SubDisplay"));
    element.setAttribute(QStringLiteral("Name"), name);
    item->setDomElement(element);
    // The new item goes before the first sibling that sorts behind it, or at the end: "B" among
    // "A" and "C" gets row 1. This presumes that the siblings are in order already.
    int row = root->childCount();
    for (int r = 0; r < root->childCount(); ++r) {
        if (QString::localeAwareCompare(root->child(r)->getName(), name) > 0) {
            row = r;
            break;
        }
    }
    item->setData(RT::NameColumn, name, Qt::EditRole);
    item->setData(RT::NameColumn, name, Qt::DisplayRole);
    item->setRecordType(RT::SubDisplay);
    item->setObjectName(name);
    // When the insertion is refused, the item is deleted only if the tree has not taken it as a
    // child; a child belongs to the tree.
    if (!insertItem(root, item, row, options)) {
        if (!item->parentItem())
            delete item;
        return nullptr;
    }
    return item;
}

// Creates the element with empty level check and zero lengths, which the first regeneration fills
// in. The new format becomes the first child of its sub-display. Null means that the name is in
// use or refused, or that the insertion did not happen.
ZAVTreeRecordItem *ZAVTreeRecordModel::addFormat(ZAVTreeItem *subDisplay, const QString &name, RecordType type,
                                                 ActionOptions options)
{
    if (!subDisplay)
        return nullptr;
    if (isNameInUse(subDisplay, name)) {
        tellNameInUse(name);
        return nullptr;
    }
    auto *item = new ZAVTreeRecordItem(subDisplay);
    // An unbound item writes nothing into its element, so the item is bound before the name and
    // kind are set.
    item->setBound();
    QDomElement element = getRecordRoot().ownerDocument().createElement(QStringLiteral("Format"));
    element.setAttribute(QStringLiteral("LVLCHK"), QString());
    element.setAttribute(QStringLiteral("lengthIn"), QStringLiteral("0"));
    element.setAttribute(QStringLiteral("lengthOut"), QStringLiteral("0"));
    element.setAttribute(QStringLiteral("Name"), name);
    // Only a subfile format points to the control format that drives it; the name is that of the
    // first control format present at this moment. renameControlFormat keeps it current later.
    if (type & RT::Sfl) {
        element.setAttribute(QStringLiteral("SFLCTLFMT"), getControlFormatName(subDisplay));
        element.setAttribute(QStringLiteral("SFLNXTCHG"), QString());
        element.setAttribute(QStringLiteral("SFLNXTCHGPOS"), QString());
        element.setAttribute(QStringLiteral("sendMode"), QStringLiteral("default"));
    }
    item->setDomElement(element);
    if (!item->setData(RT::NameColumn, name, Qt::EditRole)) {
        delete item;
        return nullptr;
    }
    // Set once the element is in place, because the kind is also written into the element's tag
    // and type attributes.
    item->setRecordType(type);
    if (!insertItem(subDisplay, item, 0, options)) {
        if (!item->parentItem())
            delete item;
        return nullptr;
    }
    return item;
}

// Takes the first format of that name in any sub-display; with equal names in several sub-displays
// pass the format item instead.
ZAVTreeRecordItem *ZAVTreeRecordModel::addRecordValue(const QString &formatName, int row, RecordType kind,
                                                      const QHash<QString, QString> &properties, ActionOptions options)
{
    ZAVTreeItem *format = findRecordItem(formatName);
    return format ? addRecordValue(format, row, kind, properties, options) : nullptr;
}

// Creates a value or function from named properties. An empty name gets a generated one. If the
// format already has a child of that name, ignoring case, that child is returned as it stands and
// the properties are not applied. Null means that the target is no format or the insertion was
// refused.
ZAVTreeRecordItem *ZAVTreeRecordModel::addRecordValue(ZAVTreeItem *format, int row, RecordType kind,
                                                      const QHash<QString, QString> &properties, ActionOptions options)
{
    auto *formatItem = qobject_cast<ZAVTreeRecordItem *>(format);
    if (!formatItem || !(formatItem->getRecordType() & RT::Format))
        return nullptr;
    QString name = properties.value(QStringLiteral("Name"));
    const QString size = properties.value(QStringLiteral("Size"));
    const QString decimalsText = properties.value(QStringLiteral("Decimals"));
    const QString simulation = properties.value(QStringLiteral("Simulation"));
    const QString typeText = properties.value(QStringLiteral("Type"));
    const QString varl = properties.value(QStringLiteral("Varlength"));
    const QString ioType = properties.value(QStringLiteral("IOType"));
    const QString refTable = properties.value(QStringLiteral("RefTable"));
    const QString refField = properties.value(QStringLiteral("RefField"));
    const QString comment = properties.value(QStringLiteral("Comment"));
    const QString functionFormat = properties.value(QStringLiteral("FunctionSFLFormat"));
    const QString functionIndicator = properties.value(QStringLiteral("FunctionIndicator"));

    if (name.isEmpty())
        name = getNewRecordName(kind, {}, QString(), formatItem);
    if (auto *existing = qobject_cast<ZAVTreeRecordItem *>(findValueInFormat(name, formatItem)))
        return existing;

    auto *item = new ZAVTreeRecordItem(formatItem);
    item->setBound();
    RecordType f = RT::Input | RT::Output;
    const RecordVariable typeCode(typeText, varl);
    const bool function = kind == RecordType(RT::Function);
    // A function has no element of its own in the description, so its insertion must leave the
    // document alone. For other kinds the tag "Dummy" is a placeholder that setRecordType replaces
    // with the tag of the kind.
    if (function)
        options |= KeepDocument;
    else
        item->setDomElement(formatItem->getDomElement().ownerDocument().createElement(QStringLiteral("Dummy")));
    RecordDirection direction;
    direction.setDirection(ioType);
    const QVariant typeValue = QVariant::fromValue(typeCode);
    const QVariant directionValue = QVariant::fromValue(direction);

    // In every branch the kind is set first, since the item interprets the columns written
    // afterwards by its kind. Display attributes and indicators have the fixed size 1.
    if (kind == RecordType(RT::DspAttr)) {
        item->setRecordType(RT::Output | RT::DspAttr);
        item->setData(RT::SizeColumn, 1, Qt::EditRole);
        item->setData(RT::TypeColumn, typeValue, Qt::EditRole);
        item->setData(RT::IOColumn, directionValue, Qt::EditRole);
    } else if (kind == RecordType(RT::Indicator)) {
        item->setRecordType(f | RT::Indicator);
        item->setData(RT::IOColumn, directionValue, Qt::EditRole);
        item->setData(RT::SizeColumn, 1, Qt::EditRole);
        item->setData(RT::TypeColumn, typeValue, Qt::EditRole);
    } else if (kind == RecordType(RT::Variable)) {
        f |= RT::Variable;
        // Both table and field are needed for a reference; one alone leaves an ordinary field.
        const bool referenced = !refField.isEmpty() && !refTable.isEmpty();
        if (referenced)
            f |= RT::Referenced;
        QString letter;
        QVariant sample = simulation;
        // The type decides three things together: the kind bits, the type letter and the form of
        // the sample, which is a number for numeric fields and text otherwise. A type not named
        // here counts as alphanumeric with variable length.
        switch (typeCode.type) {
        case RecordVariable::Numeric:
            f |= RT::Numeric;
            letter = QStringLiteral("N");
            sample = simulation.toDouble();
            break;
        case RecordVariable::AlphaNumeric:
            f |= RT::Alpha;
            letter = QStringLiteral("A");
            break;
        case RecordVariable::Unicode:
            f |= RT::Unicode;
            letter = QStringLiteral("U");
            break;
        case RecordVariable::UnicodeVarlength:
            f |= RT::Unicode | RT::Varlength;
            letter = QStringLiteral("U");
            break;
        default:
            f |= RT::Alpha | RT::Varlength;
            letter = QStringLiteral("A");
            break;
        }
        item->setRecordType(f);
        const int sizeValue = qMax(1, size.toInt());
        const int decimals = qMax(0, decimalsText.toInt());
        // Without a reference the size is written as given, including a value below 1. With a
        // reference the size is at least 1 and the decimals at least 0.
        if (!referenced) {
            item->setData(RT::TableColumn, QString(), Qt::EditRole);
            item->setData(RT::FieldColumn, QString(), Qt::EditRole);
            item->setData(RT::ReferenceColumn, QString(), Qt::EditRole);
            item->setData(RT::SizeColumn, size.toInt(), Qt::EditRole);
            if (!decimalsText.isEmpty())
                item->setData(RT::DecimalsColumn, decimals, Qt::EditRole);
        } else {
            // For a referenced field the type codes and the original size describe the database
            // field. The size is written as a RecordFieldSize, which keeps the original value
            // apart from a later change made in the designer.
            item->setTypeCode(letter);
            item->setOrgTypeCode(letter);
            RecordFieldSize sizeField;
            sizeField.fromReference = 1;
            sizeField.setOrgValue(sizeValue);
            item->setData(RT::SizeColumn, QVariant::fromValue(sizeField), Qt::EditRole);
            if (!decimalsText.isEmpty()) {
                RecordFieldSize decimalsField;
                decimalsField.fromReference = 1;
                decimalsField.setOrgValue(decimals);
                item->setData(RT::DecimalsColumn, QVariant::fromValue(decimalsField), Qt::EditRole);
            }
            item->setData(RT::ReferenceColumn, QString(), Qt::EditRole);
            item->setData(RT::TableColumn, refTable, Qt::EditRole);
            item->setData(RT::FieldColumn, refField, Qt::EditRole);
        }
        item->setData(RT::SimulationColumn, sample, Qt::DisplayRole);
        item->setData(RT::IOColumn, directionValue, Qt::EditRole);
        item->setData(RT::TypeColumn, typeValue, Qt::EditRole);
        item->setData(RT::CommentColumn, comment, Qt::EditRole);
    } else if (function) {
        item->setRecordType(RT::Function);
        item->setData(RT::NameColumn, name, Qt::EditRole);
        item->setData(RT::IOColumn, QString(), Qt::EditRole);
        item->setData(RT::SizeColumn, QString(), Qt::EditRole);
        item->setData(RT::DecimalsColumn, QString(), Qt::EditRole);
    }
    if (!function) {
        // The base class method is called on purpose: it stores the name without the item's own
        // name rules, and the attribute is then written by hand.
        item->ZAVTreeItem::setData(RT::NameColumn, name, Qt::EditRole);
        item->getDomElement().setAttribute(QStringLiteral("Name"), name);
    }
    // The wanted row is only a wish; the group order of functions, indicators and other values has
    // the last word.
    row = getInsertRow(formatItem, kind, row);
    if (!insertItem(formatItem, item, row, options)) {
        if (!item->parentItem())
            delete item;
        return nullptr;
    }
    // Name and state of a function are set after the insertion. The kind is told from the name; an
    // unknown name remains NoKind.
    if (function) {
        int functionKind = FunctionVariable::NoKind;
        if (name == QLatin1String("SFLNXTCHG"))
            functionKind = FunctionVariable::SflNxtChg;
        else if (name == QLatin1String("SFLDSP"))
            functionKind = FunctionVariable::SflDsp;
        else if (name == QLatin1String("SFLCLR"))
            functionKind = FunctionVariable::SflClr;
        else if (name.compare(QLatin1String("sendMode"), Qt::CaseInsensitive) == 0)
            functionKind = FunctionVariable::SendMode;
        // SFLNXTCHG keeps its plain text name. The other functions store the subfile format they
        // serve beside their kind, which renameSubfileFormatInXsl later looks for.
        if (functionKind != FunctionVariable::SflNxtChg) {
            NameColumnFunction names(functionKind);
            names.formatName = functionFormat;
            item->ZAVTreeItem::setData(RT::NameColumn, QVariant::fromValue(names), Qt::EditRole);
        }
        // A function starts as disabled. Given an indicator it switches to that indicator and is
        // registered under format and indicator name, so that a rename or removal of the indicator
        // finds it.
        FunctionVariable variable(functionKind, FunctionVariable::Disabled);
        variable.name = functionIndicator;
        if (!functionIndicator.isEmpty()) {
            variable.state = FunctionVariable::IndicatorState;
            d->functionAssignments.insert(item, AssignmentString(formatItem->getName(), functionIndicator)
                                                    .getAssignmentString());
        }
        item->setData(RT::TypeColumn, QVariant::fromValue(variable), Qt::EditRole);
    }
    return item;
}

// Adds the Indicator, DspAttr and Variable children of the document element to a format, reading
// their attributes as the properties of addRecordValue. The first value that cannot be added ends
// the run with false, and the values before it stay.
bool ZAVTreeRecordModel::addRecordValuesFromDocument(const QString &subDisplayName, const QString &formatName,
                                                     const QDomDocument &defaults, ActionOptions options)
{
    auto *format = qobject_cast<ZAVTreeRecordItem *>(
        findFormatInSubDisplay(formatName, findSubDisplayItem(subDisplayName)));
    if (!format)
        return false;
    // Neither undo steps nor item signals are made for the single values.
    options &= ~ActionOptions(RecordUndo | EmitItemSignals);
    // One run of the record structure at the end gives the documents of one run per value.
    ++d->bulkDepth;
    // Runs on every way out, also after a failed value, so the counter cannot remain raised. With
    // nested bulk additions only the outermost one regenerates.
    const auto finishBulk = qScopeGuard([this] {
        if (--d->bulkDepth > 0)
            return;
        // The list is copied and cleared first, so the regeneration works on its own copy while
        // the shared list is ready for new entries. A format that has no valid index is no longer
        // in the tree and is skipped.
        const QList<ZAVTreeRecordItem *> formats = d->bulkFormats;
        d->bulkFormats.clear();
        for (ZAVTreeRecordItem *pending : formats) {
            if (index(pending, 0).isValid())
                updateXslRecordStructure(index(pending, 0), pending);
        }
    });
    for (QDomElement e = defaults.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        RecordType kind;
        if (e.tagName() == QLatin1String("Indicator"))
            kind = RT::Indicator;
        else if (e.tagName() == QLatin1String("DspAttr"))
            kind = RT::DspAttr;
        else if (e.tagName() == QLatin1String("Variable"))
            kind = RT::Variable;
        else
            continue;
        QHash<QString, QString> properties;
        const QDomNamedNodeMap attributes = e.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr attribute = attributes.item(i).toAttr();
            properties.insert(attribute.name(), attribute.value());
        }
        // Each value after the last of its kind, so the defaults keep their document order.
        if (!addRecordValue(format, format->childCount(), kind, properties, options))
            return false;
    }
    format->setBound();
    return true;
}

// The sub-display must exist before its control format, and the format before its values. Each
// step ends the method with false when it fails; what the earlier steps added remains.
bool ZAVTreeRecordModel::addSubDisplayWithControlFormat(const QString &subDisplayName, const QString &formatName,
                                                        const QDomDocument &defaults, ActionOptions options)
{
    if (subDisplayName.isEmpty() || formatName.isEmpty())
        return false;
    ZAVTreeRecordItem *subDisplay = addSubDisplay(subDisplayName, ActionOptions(UserEdit));
    if (!subDisplay)
        return false;
    if (!addFormat(subDisplay, formatName, RT::Format | RT::Ctl, options & ~ActionOptions(RecordUndo)))
        return false;
    return addRecordValuesFromDocument(subDisplayName, formatName, defaults, options);
}

// Returns the format even when a value could not be added, since the result of adding the values
// is not looked at. Null means that the format itself was not made, for instance because the
// sub-display does not exist.
ZAVTreeRecordItem *ZAVTreeRecordModel::addFormatWithValues(const QString &subDisplayName, const QString &formatName,
                                                           RecordType type, const QDomDocument &defaults,
                                                           ActionOptions options)
{
    ZAVTreeRecordItem *format = addFormat(findSubDisplayItem(subDisplayName), formatName, type, options);
    if (!format)
        return nullptr;
    addRecordValuesFromDocument(subDisplayName, formatName, defaults, options);
    return format;
}

// --- level check ---------------------------------------------------------------------------

QByteArray ZAVTreeRecordModel::levelCheckFieldDescriptor(const QDomElement &element, bool *ok)
{
    // Characters above 0xFF have no Latin-1 form and would all be hashed alike. The flag records
    // that one occurred in any attribute, and levelCheckId then makes no check value.
    bool latin1 = true;
    const auto bytes = [&latin1](const QString &text) {
        for (const QChar c : text) {
            if (c.unicode() > 0xFF)
                latin1 = false;
        }
        return text.toLatin1();
    };
    // Names, types and directions are never cut; numbers fill six places, a longer one gives its
    // last six digits so that nothing is written beyond its place.
    const auto left = [&](const char *name, int width) {
        QByteArray value = bytes(element.attribute(QString::fromLatin1(name)));
        return value.size() >= width ? value : value + QByteArray(width - value.size(), ' ');
    };
    const auto right = [&](const char *name) {
        QByteArray value = bytes(element.attribute(QString::fromLatin1(name)));
        return value.size() >= 6 ? value.right(6) : QByteArray(6 - value.size(), '0') + value;
    };
    // Fixed columns keep neighbouring attributes apart in the hash. Name "QTY", type "N",
    // direction "B", size 7 and decimals 2 give "QTY" padded to 20 places, "N" and "B" to 10 each,
    // then "000007" and "000002", 52 bytes in all. A missing number reads as "000000". Changing a
    // width changes the level check of every format.
    const QByteArray descriptor = left("Name", 20) + left("type", 10) + left("ioType", 10) + right("size")
        + right("decs");
    if (ok)
        *ok = latin1;
    return descriptor;
}

// Fingerprint of a format's layout: MD5 over the descriptors of its children in order, cut to 13
// hexadecimal digits in upper case. Renaming, reordering, resizing or retyping a value changes it;
// positions, comments and samples do not. An empty result means a name or attribute outside
// Latin-1, with the reason in errorString when one is passed. A format without children still has
// a check value.
QString ZAVTreeRecordModel::levelCheckId(QDomElement format, QString *errorString)
{
    QByteArray all;
    for (QDomElement child = format.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        bool ok = true;
        all += levelCheckFieldDescriptor(child, &ok);
        if (!ok) {
            if (errorString)
                *errorString = QStringLiteral("Value \"%1\" of format %2 holds characters outside Latin-1; "
                                              "no level check is made")
                                   .arg(child.attribute(QStringLiteral("Name")), format.attribute(QStringLiteral("Name")));
            return QString();
        }
    }
    return QString::fromLatin1(QCryptographicHash::hash(all, QCryptographicHash::Md5).toHex().left(13)).toUpper();
}

// --- stylesheet record structure -----------------------------------------------------------

namespace {

const char *const kModelSource = "zavtreerecordmodel";

void logError(const QString &text)
{
    if (LogModule::getCurrentLevel() >= ERROR)
        zavGlobalLogInternal(ERROR, QStringLiteral("Scenor"), QString::fromLatin1(kModelSource), __LINE__, false)
            << text;
}

// The first element below root in document order with that tag and attribute value. The
// branches of the control formats stand near the top of their stylesheet and are found by a
// short walk; what lies deeper (a format's row loop behind the entries of all formats before
// it) is looked for in the document's own walk by tag, which visits thousands of nodes without
// making a handle for each of them.
QDomElement firstDescendant(const QDomElement &root, const QString &tag, const QString &attribute,
                            const QString &value)
{
    if (root.isNull())
        return QDomElement();
    constexpr int kShortWalk = 64;
    int visited = 0;
    for (QDomNode n = root.firstChild(); !n.isNull() && visited < kShortWalk; ++visited) {
        if (n.isElement() && n.nodeName() == tag && n.toElement().attribute(attribute) == value)
            return n.toElement();
        QDomNode next = n.firstChild();
        // Without a child the walk climbs until some ancestor has a next sibling. It stops at
        // root, so nothing beside or above root is visited.
        for (QDomNode up = n; next.isNull() && !up.isNull() && up != root; up = up.parentNode())
            next = up.nextSibling();
        n = next;
        if (n.isNull())
            return QDomElement();
    }
    // Starts again from the top, which repeats the nodes of the short walk; they held no match, so
    // the first hit is still the first in document order.
    const QDomNodeList candidates = root.elementsByTagName(tag);
    for (int i = 0; i < candidates.size(); ++i) {
        const QDomElement e = candidates.at(i).toElement();
        if (e.attribute(attribute) == value)
            return e;
    }
    return QDomElement();
}

// Digits only (an empty text counts as none). Asked for every number of every field on each
// regeneration: a plain scan, no pattern.
bool isCount(const QString &text)
{
    // A sign is no digit, so "-1" fails. Empty passes because an absent attribute is read as 0
    // afterwards.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The longest record a format exchanges with the host. Sizes and positions beyond it come from a
// broken description; they must not become fillers of that length in the stylesheets.
constexpr qint64 kMaxRecordLength = 32767;

// A count of the description within the longest record (the text holds digits only).
bool withinRecord(const QString &text)
{
    // The limit on the number of digits comes first and keeps the conversion within 64 bits:
    // "32767" passes, "32768" does not.
    return text.size() <= 10 && text.toLongLong() <= kMaxRecordLength;
}

// One to 24 of A-Z, a-z, 0-9, "_" and "-".
bool isRecordName(const QString &name)
{
    // Names that pass can be put into XPath expressions without quoting or escaping. They may
    // contain a hyphen, which is why the patterns that search for names treat the hyphen as part
    // of a name.
    if (name.isEmpty() || name.size() > 24)
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool letterOrDigit = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (!letterOrDigit && u != '_' && u != '-')
            return false;
    }
    return true;
}

// The format name as a whole word of an expression: not part of a longer name before it, and
// followed by what the generator writes after it ("-" of a variable, "/" of a path) or the end.
QRegularExpression wholeName(const QString &name, const QString &after)
{
    // With the name FMT01 and "-" after it, "FMT01-QTY" and "$FMT01-QTY" match, but "XFMT01-QTY"
    // and "FMT012-QTY" do not. The text in after is used as a pattern and not escaped, so that
    // callers can pass alternatives.
    return QRegularExpression(QStringLiteral("(^|[^A-Za-z0-9_-])") + QRegularExpression::escape(name) + after);
}

// Whether text names the format as wholeName's pattern says. The pattern holds the name
// literally: texts without it (most of a branch's thousands of entries) need no match run.
bool namesFormat(const QRegularExpression &pattern, const QString &name, const QString &text)
{
    return text.contains(name) && pattern.match(text).hasMatch();
}

// Takes the format's variables out of the branch's direct children; the branch holds those of
// every format.
void removeOwnVariables(QDomElement branch, const QRegularExpression &ownVariable, const QString &name)
{
    const QString tag = QStringLiteral("xsl:variable");
    const QString key = QStringLiteral("name");
    // The next sibling is fetched before the removal, because a removed node has no siblings any
    // more.
    for (QDomElement variable = branch.firstChildElement(tag); !variable.isNull();) {
        const QDomElement next = variable.nextSiblingElement(tag);
        if (namesFormat(ownVariable, name, variable.attribute(key)))
            branch.removeChild(variable);
        variable = next;
    }
}

int number(const QDomElement &element, const char *name)
{
    return element.attribute(QString::fromLatin1(name)).toInt();
}

// An indicator takes one position of the record whether or not its element says so.
int fieldSize(const QDomElement &field)
{
    if (field.nodeName() == QLatin1String("Indicator") && !field.hasAttribute(QStringLiteral("size")))
        return 1;
    return number(field, "size");
}

// One field's share of the input record: what the user entered, else what the host sent, else
// zeros or blanks.
QDomElement inputEntry(QDomDocument document, const QDomElement &field, bool hostValue)
{
    // Builds an xsl:choose, where the first true branch wins, so the order of the branches is the
    // order of preference. For a field QTY of size 4 at output position 11 they give
    // substring(QTY/@T, 1, 4 ), then substring($ret, 11, 4 ), then four fill characters.
    const QString name = field.attribute(QStringLiteral("Name"));
    const int size = fieldSize(field);
    const int position = number(field, "posOut");
    QDomElement choose = document.createElement(QStringLiteral("xsl:choose"));
    QDomElement entered = ZAVXml::createElement(choose, QStringLiteral("xsl:when"));
    entered.setAttribute(QStringLiteral("test"), QStringLiteral("boolean(%1)").arg(name));
    ZAVXml::createElement(entered, QStringLiteral("xsl:value-of"))
        .setAttribute(QStringLiteral("select"), QStringLiteral("substring(%1/@T, 1, %2 )").arg(name).arg(size));
    // $ret is declared in the row loop and holds the record the host sent. The branch is left out
    // for a field without an output position, because that record has no place for it.
    if (hostValue) {
        QDomElement sent = ZAVXml::createElement(choose, QStringLiteral("xsl:when"));
        sent.setAttribute(QStringLiteral("test"), QStringLiteral("boolean($ret)"));
        ZAVXml::createElement(sent, QStringLiteral("xsl:value-of"))
            .setAttribute(QStringLiteral("select"), QStringLiteral("substring($ret, %1, %2 )").arg(position).arg(size));
    }
    QDomElement otherwise = ZAVXml::createElement(choose, QStringLiteral("xsl:otherwise"));
    // The filler has the full size of the field, so the fields behind it keep their positions in
    // the record: a numeric field of size 4 gives string('0000'), other types four blanks.
    const QChar fill = field.attribute(QStringLiteral("type")) == QLatin1String("N") ? QLatin1Char('0')
                                                                                     : QLatin1Char(' ');
    ZAVXml::createElement(otherwise, QStringLiteral("xsl:value-of"))
        .setAttribute(QStringLiteral("select"), QStringLiteral("string('%1')").arg(QString(qMax(0, size), fill)));
    return choose;
}

// An indicator that drives a subfile function names itself and its position on the subfile
// format it serves.
void applyIndicatorFunction(QDomElement field, QDomElement formatElement, int position)
{
    // The function's name becomes an attribute name on the subfile format, so an unsound one is
    // passed over. For SFLDSP with indicator IN91 at position 5 the target gets SFLDSP="IN91" and
    // SFLDSPPOS="5".
    const QString function = field.attribute(QStringLiteral("function"));
    if (function.isEmpty() || !isRecordName(function))
        return;
    const QString fmt = field.attribute(QStringLiteral("fmt"));
    // The target is searched within the same sub-display: the format named in "fmt", or the first
    // subfile format when none is named. The name found is written back into the indicator, so the
    // next run finds the same target.
    QDomElement parentElement = formatElement.parentNode().toElement();
    QDomElement target = fmt.isEmpty()
        ? firstDescendant(parentElement, QStringLiteral("Format"), QStringLiteral("type"), QStringLiteral("SFL"))
        : firstDescendant(parentElement, QStringLiteral("Format"), QStringLiteral("Name"), fmt);
    if (target.isNull())
        return;
    target.setAttribute(function, field.attribute(QStringLiteral("Name")));
    target.setAttribute(QStringLiteral("%1POS").arg(function), QString::number(position));
    field.setAttribute(QStringLiteral("fmt"), target.attribute(QStringLiteral("Name")));
}

// The format's level check, and the guard that stops host data of another level, first in the branch.
void writeLevelCheckGuard(QDomElement formatElement, QDomElement branch, const QString &name)
{
    // Called as the last step of both generators. The attribute on the format and the literal in
    // the guard come from one computation, so the two cannot differ.
    const QString level = ZAVTreeRecordModel::levelCheckId(formatElement);
    formatElement.setAttribute(QStringLiteral("LVLCHK"), level);
    // The former guard goes before the new one is written; without this every regeneration would
    // add one, and an outdated check value would stop the transformation.
    const QRegularExpression ownGuard = wholeName(name, QStringLiteral("/@LVLCHK"));
    for (const QDomElement &guard : ZAVXml::getDirectChildElements(branch, QStringLiteral("xsl:if"))) {
        if (namesFormat(ownGuard, name, guard.attribute(QStringLiteral("test"))))
            branch.removeChild(guard);
    }
    QDomElement guard = ZAVXml::createElementAsFirstChild(branch, QStringLiteral("xsl:if"));
    // The first half of the condition lets data without this format pass. removeFormatFromXsl
    // recognises a guard by the name followed by " and", so a change of this wording has to be
    // made there too.
    guard.setAttribute(QStringLiteral("test"), QStringLiteral("%1 and %1/@LVLCHK != '%2'").arg(name, level));
    QDomElement message = ZAVXml::appendValue(guard, QStringLiteral("xsl:message"),
                                              QStringLiteral("%1 Level-Check-ID is wrong. Expected: '%2'").arg(name, level));
    // xsl:message with terminate="yes" ends the XSLT transformation.
    message.setAttribute(QStringLiteral("terminate"), QStringLiteral("yes"));
}

} // namespace

// A missing DisplayInfo/Display element or version reads as 0 and so selects the first generation
// of stylesheets.
int ZAVTreeRecordModel::getDisplayVersion() const
{
    const QDomElement display = ZAVXml::getElementByPath(getDocumentElement(), QStringLiteral("DisplayInfo/Display"));
    return display.isNull() ? 0 : display.attribute(QStringLiteral("version")).toInt();
}

// The version of the description decides how a field is read: up to 1 by cutting positions out of
// one record string, from 2 on through an element for each field.
void ZAVTreeRecordModel::updateXslRecordStructure(const QModelIndex &index, ZAVTreeItem *format)
{
    if (!format)
        return;
    if (getDisplayVersion() >= 2)
        updateXslRecordStructureV2(index, format);
    else
        updateXslRecordStructureV1(index, format);
}

// Collects what both generators need and changes nothing. A sub-display without a control format
// ends it without a log entry; a missing name, stylesheet, branch or object is logged.
bool ZAVTreeRecordModel::prepareXslUpdate(ZAVTreeItem *format, XslUpdate *update)
{
    if (!format)
        return false;
    update->formatElement = format->getDomElement();
    update->name = format->getName();
    const QString &name = update->name;
    const QString control = getControlFormatName(format->parentItem());
    const QDomElement output = getOutputStylesheet();
    if (name.isEmpty()) {
        logError(QStringLiteral("Unable to retrieve the format name, abort update record structure"));
        return false;
    }
    if (control.isEmpty())
        return false;
    if (output.isNull()) {
        logError(QStringLiteral("Unable to retrieve fileXSLtoTC node, abort update record structure"));
        return false;
    }
    // Each control format has its own xsl:if whose test is just the format name. The exact
    // comparison keeps the level check guards, whose test is longer, from being taken for it.
    update->branch = firstDescendant(output, QStringLiteral("xsl:if"), QStringLiteral("test"), control);
    QDomElement &branch = update->branch;
    if (branch.isNull()) {
        logError(QStringLiteral("Unable to retrieve xsl:if node of the controlformat, abort update record structure"));
        return false;
    }
    QDomElement &firstObject = update->firstObject;
    // The variables of a format are inserted before this element, because an XSLT variable can be
    // used only by what follows its declaration. Guards and variables are skipped, as they are
    // generated themselves.
    for (QDomElement e = branch.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.nodeName() != QLatin1String("xsl:if") && e.nodeName() != QLatin1String("xsl:variable")) {
            firstObject = e;
            break;
        }
    }
    if (firstObject.isNull()) {
        logError(QStringLiteral("Unable to retrieve the first subdisplay object node, abort update record structure"));
        return false;
    }
    if (LogModule::getCurrentLevel() >= INFO)
        zavGlobalLogInternal(INFO, QStringLiteral("Scenor"), QString::fromLatin1(kModelSource), __LINE__, false)
            << QStringLiteral("Update record, first object node name: ") + firstObject.nodeName();
    return true;
}

// Looks at every value before the first change, so a value that cannot be written leaves the
// stylesheets as they were instead of half rewritten.
bool ZAVTreeRecordModel::checkXslUpdate(XslUpdate *update)
{
    const QString &name = update->name;
    QDomElement &formatElement = update->formatElement;
    // Names and numbers go into XPath expressions and patterns: only sound ones do.
    if (!isRecordName(name)) {
        logError(QStringLiteral("Format name \"%1\" is no record name, abort update record structure").arg(name));
        return false;
    }
    // The lengths of the two records the positions will be computed for.
    qint64 lengthOut = 0;
    qint64 lengthIn = 0;
    for (QDomElement field = formatElement.firstChildElement(); !field.isNull(); field = field.nextSiblingElement()) {
        const QString fieldName = field.attribute(QStringLiteral("Name"));
        // A variable-length field keeps size -1; it takes no place, so its size goes into no expression.
        const bool placed = number(field, "posOut") > 0 || number(field, "posIn") > 0;
        const QString size = field.attribute(QStringLiteral("size"));
        // The size -1 of a variable-length value is accepted as long as the value has no position;
        // with a position it would end up in a substring expression.
        const bool sizeSound = (isCount(size) && withinRecord(size)) || (!placed && size == QLatin1String("-1"));
        const QString posOut = field.attribute(QStringLiteral("posOut"));
        const QString posIn = field.attribute(QStringLiteral("posIn"));
        const QString decs = field.attribute(QStringLiteral("decs"));
        bool fits = true;
        // The two running sums limit the record as a whole: two output fields of 20000 each pass
        // on their own but together exceed 32767. They are kept by direction and independent of
        // the stored positions, which updateOffset recomputes only after this check.
        if (sizeSound && size != QLatin1String("-1")) {
            const QString io = field.attribute(QStringLiteral("ioType")).trimmed();
            const qint64 length = fieldSize(field);
            if (io == QLatin1String("B") || io == QLatin1String("O") || io == QLatin1String("H"))
                lengthOut += length;
            if (io == QLatin1String("B") || io == QLatin1String("I") || io == QLatin1String("H"))
                lengthIn += length;
            fits = lengthOut <= kMaxRecordLength && lengthIn <= kMaxRecordLength;
        }
        if (!isRecordName(fieldName) || !isCount(posOut) || !withinRecord(posOut) || !isCount(posIn)
            || !withinRecord(posIn) || !sizeSound || !fits || !isCount(decs) || !withinRecord(decs)) {
            logError(QStringLiteral("Value \"%1\" of format %2 has a name or number that cannot go into the "
                                    "stylesheets, abort update record structure")
                         .arg(fieldName, name));
            return false;
        }
    }
    QString levelError;
    // Computed once here just to learn whether it can be made, so writeLevelCheckGuard does not
    // meet an empty check value after the stylesheet has been changed.
    if (ZAVTreeRecordModel::levelCheckId(formatElement, &levelError).isEmpty()) {
        logError(levelError + QStringLiteral(", abort update record structure"));
        return false;
    }

    return true;
}

// The generator for record strings. It writes three places: variables in the output branch, the
// "rec" attribute in the input stylesheet, and positions and level check on the format's element.
// The branches and values are checked before the first change.
void ZAVTreeRecordModel::updateXslRecordStructureV1(const QModelIndex &index, ZAVTreeItem *format)
{
    XslUpdate update;
    if (!prepareXslUpdate(format, &update))
        return;
    const QString control = getControlFormatName(format->parentItem());
    QDomElement formatElement = update.formatElement;
    const QString name = update.name;
    QDomElement branch = update.branch;
    QDomElement firstObject = update.firstObject;
    const QDomElement input = getInputStylesheet();
    QDomElement inputBranch = firstDescendant(input, QStringLiteral("xsl:if"), QStringLiteral("test"), control);
    if (inputBranch.isNull()) {
        logError(QStringLiteral("Unable to retrieve control format node (fileXSLfromTC), abort update record structure"));
        return;
    }
    if (!checkXslUpdate(&update))
        return;

    QDomDocument document = getOutputStylesheet().ownerDocument();
    const bool subfile = formatElement.attribute(QStringLiteral("type")) == QLatin1String("SFL");
    // C: the row loop and the record attribute of the input stylesheet.
    QDomElement loop = firstDescendant(input, QStringLiteral("xsl:for-each"), QStringLiteral("select"), name);
    QDomElement record;
    // The first run for a format builds its part in DataIn: an element with the format's name,
    // holding a loop and an attribute "rec" that collects the input entries. Later runs find the
    // loop by its select value and only refill the attribute. removeFormatFromXsl finds the part
    // by the name of the outer element.
    if (loop.isNull()) {
        QDomElement dataIn = inputBranch.firstChildElement(QStringLiteral("DataIn"));
        if (dataIn.isNull()) {
            logError(QStringLiteral("Unable to retrieve DataIn node (fileXSLfromTC), abort update record structure"));
            return;
        }
        QDomElement holder = ZAVXml::createElement(dataIn, name);
        loop = ZAVXml::createElement(holder, QStringLiteral("xsl:for-each"));
        loop.setAttribute(QStringLiteral("select"), name);
        QDomElement data;
        // A format that is not a subfile has one record, so the host's data is reached by a plain
        // path. The variable must be named "ret", since the entries made by inputEntry refer to
        // $ret.
        if (!subfile) {
            QDomElement ret = ZAVXml::createElement(loop, QStringLiteral("xsl:variable"));
            ret.setAttribute(QStringLiteral("name"), QStringLiteral("ret"));
            ret.setAttribute(QStringLiteral("select"), QStringLiteral("/ROOT/DataOut/%1/Data/@rec").arg(name));
            data = ZAVXml::createElement(loop, QStringLiteral("Data"));
        } else {
            // The row number is first stored in $R. Inside the predicate Data[@R = $R] the
            // expression @R means the host's Data element, so the row of the loop could not be
            // named there without the variable.
            QDomElement row = ZAVXml::createElement(loop, QStringLiteral("xsl:variable"));
            row.setAttribute(QStringLiteral("name"), QStringLiteral("R"));
            row.setAttribute(QStringLiteral("select"), QStringLiteral("@R"));
            QDomElement ret = ZAVXml::createElement(loop, QStringLiteral("xsl:variable"));
            ret.setAttribute(QStringLiteral("name"), QStringLiteral("ret"));
            ret.setAttribute(QStringLiteral("select"), QStringLiteral("/ROOT/DataOut/%1/Data[@R = $R]/@rec").arg(name));
            data = ZAVXml::createElement(loop, QStringLiteral("Data"));
            // The braces make this an attribute value template: XSLT writes the row number itself,
            // not the text.
            data.setAttribute(QStringLiteral("R"), QStringLiteral("{@R}"));
        }
        record = ZAVXml::createElement(data, QStringLiteral("xsl:attribute"));
        record.setAttribute(QStringLiteral("name"), QStringLiteral("rec"));
    } else {
        record = firstDescendant(loop, QStringLiteral("xsl:attribute"), QStringLiteral("name"), QStringLiteral("rec"));
    }
    // Emptied completely, because the entries are written again below for all input fields.
    while (!record.isNull() && record.hasChildNodes())
        record.removeChild(record.firstChild());

    // D: positions follow the sizes.
    updateOffset(index.isValid() ? index : this->index(format, 0));

    const QRegularExpression ownVariable = wholeName(name, QStringLiteral("-"));
    if (!subfile) {
        // E: one variable per output field before the first object, one input entry per input field.
        removeOwnVariables(branch, ownVariable, name);
        for (QDomElement field = formatElement.firstChildElement(); !field.isNull();
             field = field.nextSiblingElement()) {
            // Zero or a missing position means that the value has no share in that direction, so a
            // value can yield a variable, an input entry, both or neither.
            const int p = number(field, "posOut");
            const int size = fieldSize(field);
            const int q = number(field, "posIn");
            const bool indicator = field.nodeName() == QLatin1String("Indicator");
            if (p > 0) {
                // Inserting each variable before the same object keeps the variables in field
                // order. A field QTY of size 7 at position 11 of FMT01 becomes the variable
                // FMT01-QTY with select "substring(FMT01/Data/@rec, 11, 7 )".
                QDomElement variable = ZAVXml::createElementBeforeNode(QStringLiteral("xsl:variable"), firstObject, branch);
                variable.setAttribute(QStringLiteral("name"), name + QLatin1Char('-') + field.attribute(QStringLiteral("Name")));
                variable.setAttribute(QStringLiteral("select"),
                                      QStringLiteral("substring(%1/Data/@rec, %2, %3 )").arg(name).arg(p).arg(size));
            }
            if (indicator && p > 0)
                applyIndicatorFunction(field, formatElement, p);
            // Indicators are written without the branch for the host's value: when the screen does
            // not return one, it goes back as filler instead of repeating what was sent.
            if (q > 0 && !record.isNull())
                record.appendChild(inputEntry(document, field, p > 0 && !indicator));
        }
    } else {
        // F: the row loops of the format, each with its variables; the input entries once.
        const QRegularExpression ownLoop = wholeName(name, QStringLiteral("([-/]|$)"));
        QList<QDomElement> loops;
        // The list follows changes of the document, so the format's own loops are copied out of it
        // before anything is edited.
        const QDomNodeList all = branch.elementsByTagName(QStringLiteral("xsl:for-each"));
        for (int i = 0; i < all.size(); ++i) {
            const QDomElement e = all.at(i).toElement();
            if (namesFormat(ownLoop, name, e.attribute(QStringLiteral("select"))))
                loops.append(e);
        }
        // The fields are gathered in reverse because each variable and input entry is inserted as
        // first child; the last inserted stands first, which restores the order of the fields. For
        // the input entries this order is the layout of the record.
        QList<QDomElement> fields;
        for (QDomElement field = formatElement.firstChildElement(); !field.isNull(); field = field.nextSiblingElement())
            fields.prepend(field);
        // A format can be shown by several row loops. Each needs its variables, but the input
        // record exists once, so its entries are written with the first loop only.
        bool inputWritten = false;
        for (QDomElement rowLoop : loops) {
            for (const QDomElement &variable : ZAVXml::getDirectChildElements(rowLoop, QStringLiteral("xsl:variable")))
                rowLoop.removeChild(variable);
            for (QDomElement field : fields) {
                const int p = number(field, "posOut");
                const int q = number(field, "posIn");
                const bool indicator = field.nodeName() == QLatin1String("Indicator");
                if (p > 0) {
                    QDomElement variable = ZAVXml::createElementAsFirstChild(rowLoop, QStringLiteral("xsl:variable"));
                    variable.setAttribute(QStringLiteral("name"),
                                          name + QLatin1Char('-') + field.attribute(QStringLiteral("Name")));
                    // Inside the row loop the context is the row itself, so @rec needs no path,
                    // unlike the variables of a single record.
                    variable.setAttribute(QStringLiteral("select"),
                                          QStringLiteral("substring(@rec, %1, %2 )").arg(p).arg(fieldSize(field)));
                }
                if (q > 0 && !inputWritten && !record.isNull())
                    record.insertBefore(inputEntry(document, field, p > 0 && !indicator), record.firstChild());
                // For an indicator with a function, the SFLNXTCHG setting is taken from the
                // function item in the tree. In the indicator state name and position are written,
                // enabled gives position -1 and disabled 0, both without a name. Without such a
                // function item both attributes go.
                if (indicator && !field.attribute(QStringLiteral("function")).isEmpty() && p > 0) {
                    bool found = false;
                    for (ZAVTreeRecordItem *function : getFormatValues(formatElement.attribute(QStringLiteral("Name")),
                                                                       RT::Function)) {
                        const QVariant value = function->data(RT::TypeColumn, Qt::EditRole);
                        if (value.userType() != qMetaTypeId<FunctionVariable>())
                            continue;
                        const FunctionVariable variable = qvariant_cast<FunctionVariable>(value);
                        if (variable.kind != FunctionVariable::SflNxtChg)
                            continue;
                        found = true;
                        if (variable.state == FunctionVariable::IndicatorState) {
                            formatElement.setAttribute(QStringLiteral("SFLNXTCHG"), field.attribute(QStringLiteral("Name")));
                            formatElement.setAttribute(QStringLiteral("SFLNXTCHGPOS"), field.attribute(QStringLiteral("posOut")));
                        } else if (variable.state == FunctionVariable::Enabled
                                   || variable.state == FunctionVariable::Disabled) {
                            formatElement.removeAttribute(QStringLiteral("SFLNXTCHG"));
                            formatElement.setAttribute(QStringLiteral("SFLNXTCHGPOS"),
                                                       variable.state == FunctionVariable::Enabled ? QStringLiteral("-1")
                                                                                                   : QStringLiteral("0"));
                        }
                    }
                    if (!found) {
                        formatElement.removeAttribute(QStringLiteral("SFLNXTCHG"));
                        formatElement.removeAttribute(QStringLiteral("SFLNXTCHGPOS"));
                    }
                }
            }
            inputWritten = true;
        }
    }

    // H: the level check and its guard, first in the branch.
    writeLevelCheckGuard(formatElement, branch, name);
}

// The generator for element data. A field is addressed as FMT01/QTY instead of by position, so no
// input stylesheet is touched. Positions are still computed: they decide whether a value is output
// at all, and the function attributes carry them.
void ZAVTreeRecordModel::updateXslRecordStructureV2(const QModelIndex &index, ZAVTreeItem *format)
{
    XslUpdate update;
    if (!prepareXslUpdate(format, &update) || !checkXslUpdate(&update))
        return;
    QDomElement formatElement = update.formatElement;
    const QString name = update.name;
    QDomElement branch = update.branch;
    updateOffset(index.isValid() ? index : this->index(format, 0));

    if (formatElement.attribute(QStringLiteral("type")) != QLatin1String("SFL")) {
        const QRegularExpression ownVariable = wholeName(name, QStringLiteral("-"));
        removeOwnVariables(branch, ownVariable, name);
        for (QDomElement field = formatElement.firstChildElement(); !field.isNull();
             field = field.nextSiblingElement()) {
            const int p = number(field, "posOut");
            // A value without output position is input only, or has variable length, and gets no
            // variable.
            if (p <= 0)
                continue;
            const QString fieldName = field.attribute(QStringLiteral("Name"));
            QDomElement variable =
                ZAVXml::createElementBeforeNode(QStringLiteral("xsl:variable"), update.firstObject, branch);
            variable.setAttribute(QStringLiteral("name"), name + QLatin1Char('-') + fieldName);
            variable.setAttribute(QStringLiteral("select"), name + QLatin1Char('/') + fieldName);
            if (field.nodeName() == QLatin1String("Indicator"))
                applyIndicatorFunction(field, formatElement, p);
        }
    } else {
        // Settled once for the format, independent of its row loops. The states are written as in
        // the first generation: position of the indicator, -1 for enabled, 0 for disabled, and no
        // attributes without a function item.
        bool found = false;
        for (ZAVTreeRecordItem *function : getFormatValues(formatElement.attribute(QStringLiteral("Name")), RT::Function)) {
            const QVariant value = function->data(RT::TypeColumn, Qt::EditRole);
            if (value.userType() != qMetaTypeId<FunctionVariable>())
                continue;
            const FunctionVariable variable = qvariant_cast<FunctionVariable>(value);
            if (variable.kind != FunctionVariable::SflNxtChg)
                continue;
            found = true;
            if (variable.state == FunctionVariable::IndicatorState) {
                QDomElement indicator;
                // The position is looked up by the indicator's name among the format's own
                // children. If none has that name, the attribute receives an empty text.
                for (const QDomElement &e : ZAVXml::getDirectChildElements(formatElement, QStringLiteral("Indicator"))) {
                    if (e.attribute(QStringLiteral("Name")) == variable.name) {
                        indicator = e;
                        break;
                    }
                }
                formatElement.setAttribute(QStringLiteral("SFLNXTCHG"), variable.name);
                formatElement.setAttribute(QStringLiteral("SFLNXTCHGPOS"), indicator.attribute(QStringLiteral("posOut")));
            } else if (variable.state == FunctionVariable::Enabled || variable.state == FunctionVariable::Disabled) {
                formatElement.removeAttribute(QStringLiteral("SFLNXTCHG"));
                formatElement.setAttribute(QStringLiteral("SFLNXTCHGPOS"), variable.state == FunctionVariable::Enabled
                                                                                ? QStringLiteral("-1")
                                                                                : QStringLiteral("0"));
            }
        }
        if (!found) {
            formatElement.removeAttribute(QStringLiteral("SFLNXTCHG"));
            formatElement.removeAttribute(QStringLiteral("SFLNXTCHGPOS"));
        }
        const QRegularExpression ownLoop = wholeName(name, QStringLiteral("([-/]|$)"));
        QList<QDomElement> loops;
        const QDomNodeList all = branch.elementsByTagName(QStringLiteral("xsl:for-each"));
        for (int i = 0; i < all.size(); ++i) {
            const QDomElement e = all.at(i).toElement();
            if (namesFormat(ownLoop, name, e.attribute(QStringLiteral("select"))))
                loops.append(e);
        }
        for (QDomElement loop : loops) {
            // Rows are elements named Record in this generation, so a loop that still selects
            // another path of the format is turned to it.
            loop.setAttribute(QStringLiteral("select"), name + QStringLiteral("/Record"));
            for (const QDomElement &variable : ZAVXml::getDirectChildElements(loop, QStringLiteral("xsl:variable")))
                loop.removeChild(variable);
            // Walked from the last field to the first, because inserting as first child reverses
            // the order again.
            for (QDomElement field = formatElement.lastChildElement(); !field.isNull();
                 field = field.previousSiblingElement()) {
                if (number(field, "posOut") <= 0)
                    continue;
                QDomElement variable = ZAVXml::createElementAsFirstChild(loop, QStringLiteral("xsl:variable"));
                variable.setAttribute(QStringLiteral("name"), name + QLatin1Char('-') + field.attribute(QStringLiteral("Name")));
                // Relative to the Record element the loop stands on, the field's name alone is the
                // path.
                variable.setAttribute(QStringLiteral("select"), field.attribute(QStringLiteral("Name")));
            }
        }
    }
    writeLevelCheckGuard(formatElement, branch, name);
}

// --- stylesheet upkeep when formats come, go or change name -----------------------------------

namespace {

// Placeholder values become text of the template's markup: escaped, so that a name can never
// add elements or attributes to what goes into the stylesheets.
QString xmlEscaped(const QString &text)
{
    // toHtmlEscaped covers the characters < > & and the double quote; the apostrophe is added
    // because XML attributes may be delimited by it as well.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return escaped;
}

// The format name as a whole name, not the tail of a longer one.
QString nameStart(const QString &name)
{
    // The lookbehind consumes nothing, so a match begins at the name itself. The name is the first
    // capture group, whose start replaceWhole relies on. FMT01 is found in "$FMT01/Data" but not
    // in "XFMT01/Data".
    return QStringLiteral("(?<![A-Za-z0-9_-])(") + QRegularExpression::escape(name) + QLatin1Char(')');
}

bool containsWhole(const QString &text, const QString &name, const QString &after,
                   QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption)
{
    return QRegularExpression(nameStart(name) + QRegularExpression::escape(after), options).match(text).hasMatch();
}

// Every whole occurrence of NAME followed by after, in any letter case, becomes newName + after.
QString replaceWhole(QString text, const QString &name, const QString &after, const QString &newName,
                     const QString &notFollowedBy = QString())
{
    // The text in after is required, and it is written again behind the new name. Renaming FMT01
    // to ORD with "/" turns "FMT01/Data and XFMT01/Data" into "ORD/Data and XFMT01/Data". With an
    // empty after, notFollowedBy has to mark the end of the name, or FMT012 would be changed too.
    QString pattern = nameStart(name) + QRegularExpression::escape(after);
    if (!notFollowedBy.isEmpty())
        pattern += QStringLiteral("(?!") + notFollowedBy + QLatin1Char(')');
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    // The result is put together by hand, so the new name is inserted literally; in
    // QString::replace with a pattern a backslash and digit would be read as a back reference.
    QString result;
    int last = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += text.midRef(last, m.capturedStart(1) - last);
        result += newName + after;
        last = m.capturedEnd(0);
    }
    result += text.midRef(last);
    return result;
}

bool isNameCharacter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('-');
}

// text begins with prefix + name, and the name ends there.
bool beginsWithWhole(const QString &text, const QString &prefix, const QString &name)
{
    const QString head = prefix + name;
    return text.startsWith(head) && (text.size() == head.size() || !isNameCharacter(text.at(head.size())));
}

// Looks at direct children only and compares the whole test, so neither nested conditions nor the
// longer tests of the guards are found.
QDomElement directChildIf(const QDomElement &parent, const QString &test)
{
    for (QDomElement e = parent.firstChildElement(QStringLiteral("xsl:if")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("xsl:if"))) {
        if (e.attribute(QStringLiteral("test")) == test)
            return e;
    }
    return QDomElement();
}

QDomElement directChildWhen(const QDomElement &choose, const QString &test)
{
    for (QDomElement e = choose.firstChildElement(QStringLiteral("xsl:when")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("xsl:when"))) {
        if (e.attribute(QStringLiteral("test")) == test)
            return e;
    }
    return QDomElement();
}

// The template's screen part fitted to the terminal variants the display tells apart.
void fitToTerminals(QDomElement toPart, bool mde, bool mfs)
{
    // The template carries a variant for MDE, one for MFS and a general one. With neither in the
    // display, the choice is replaced by the general SubDisplay; with one of them, the branch of
    // the other goes; with both, everything stays.
    QDomElement choose = toPart.firstChildElement(QStringLiteral("xsl:choose"));
    if (choose.isNull())
        return;
    const QDomElement whenMfs = directChildWhen(choose, QStringLiteral("@terminal='MFS'"));
    const QDomElement whenMde = directChildWhen(choose, QStringLiteral("@terminal='MDE'"));
    QDomElement otherwise = choose.firstChildElement(QStringLiteral("xsl:otherwise"));
    const QDomElement subDisplay = otherwise.firstChildElement(QStringLiteral("SubDisplay"));
    if (!mde && !mfs) {
        // replaceChild moves the element out of the branch it lies in. If the template has no
        // general SubDisplay, the choice remains as it is.
        if (!subDisplay.isNull())
            toPart.replaceChild(subDisplay, choose);
    } else if (mde && !mfs) {
        if (!whenMfs.isNull())
            choose.removeChild(whenMfs);
    } else if (mfs && !mde) {
        if (!whenMde.isNull())
            choose.removeChild(whenMde);
    }
}

QDomElement firstTemplate(const QDomElement &stylesheet)
{
    return stylesheet.isNull() ? QDomElement()
                               : ZAVXml::getFirstNamedElement(stylesheet, QStringLiteral("xsl:template"));
}

} // namespace

// One folder for the whole designer: the object model's format template reads the same one.
QString ZAVTreeRecordModel::installationFolder()
{
    return ZAVDataFolder::path();
}

void ZAVTreeRecordModel::setInstallationFolder(const QString &folder)
{
    ZAVDataFolder::setPath(folder);
}

// The placeholders are replaced in the text before it is parsed, hence the escaping. An empty
// document is the answer to another kind, a file that does not open and a text that does not
// parse; callers notice it by the missing document element.
QDomDocument ZAVTreeRecordModel::loadFormatTemplate(RecordType kind, QString formatName, QString subDisplayName,
                                                    QString displayName) const
{
    if (kind != RT::Format && kind != RT::SubDisplay)
        return QDomDocument();
    QFile file(QDir(installationFolder()).filePath(QStringLiteral("templateXmlFormat.xml")));
    if (!file.open(QIODevice::ReadOnly))
        return QDomDocument();
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QLatin1String("#FMTXX#"), xmlEscaped(formatName));
    text.replace(QLatin1String("#SubDisplayXX#"), xmlEscaped(subDisplayName));
    text.replace(QLatin1String("#DisplayXX#"), xmlEscaped(displayName));
    QDomDocument document;
    QString message;
    int line = 0;
    if (!ZAVXmlReader::readDom(document, text, false, &message, &line)) {
        logError(QStringLiteral("Format template %1 does not parse (line %2: %3); no stylesheet parts are added")
                     .arg(file.fileName())
                     .arg(line)
                     .arg(message));
        return QDomDocument();
    }
    return document;
}

void ZAVTreeRecordModel::getTerminalVariants(bool &mde, bool &mfs) const
{
    ZAVXml::checkForModus(getDisplayDocument(), mde, mfs);
}

// Adds the parts of a new format to both stylesheets. If the control format already has its
// branch, only the format's own pieces go into it; otherwise the whole branch is taken from the
// template. updateXslRecordStructure fills in the fields afterwards.
void ZAVTreeRecordModel::insertXslFormatParts(QString subDisplayName, QString controlFormatName, QString formatName,
                                              QString displayName)
{
    if (subDisplayName.isEmpty() || controlFormatName.isEmpty() || formatName.isEmpty())
        return;
    QDomDocument tmpl = loadFormatTemplate(RT::Format, formatName, subDisplayName, displayName);
    const QDomElement root = tmpl.documentElement();
    if (root.isNull())
        return;
    const QDomElement fromHolder = root.firstChildElement(QStringLiteral("SUBDISPLAY_FMT_FROM_TC"));
    const QDomElement toHolder = root.firstChildElement(QStringLiteral("SUBDISPLAY_FMT_TO_TC"));
    if (fromHolder.isNull() || toHolder.isNull())
        return;
    const QDomElement fromPart = fromHolder.firstChildElement();
    const QDomElement dataInPart = ZAVXml::getFirstNamedElement(fromHolder, QStringLiteral("DataIn"));
    QDomElement toPart = toHolder.firstChildElement();
    // Both stylesheets must have a template element before either is changed; otherwise a display
    // would know the format in one direction only.
    QDomElement toTemplate = firstTemplate(getOutputStylesheet());
    QDomElement fromTemplate = firstTemplate(getInputStylesheet());
    if (toTemplate.isNull() || fromTemplate.isNull())
        return;

    QDomDocument display = getDisplayDocument();
    // In an existing input branch the DataIn element must belong to this sub-display. If it does
    // not, the method ends here and the output side is not changed either.
    QDomElement fromBranch = directChildIf(fromTemplate, controlFormatName);
    if (fromBranch.isNull()) {
        if (!fromPart.isNull())
            fromTemplate.appendChild(display.importNode(fromPart, true));
    } else {
        QDomElement dataIn = fromBranch.firstChildElement(QStringLiteral("DataIn"));
        if (dataIn.isNull() || dataIn.attribute(QStringLiteral("Name")) != subDisplayName)
            return;
        for (QDomElement e = dataInPart.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            dataIn.appendChild(display.importNode(e, true));
    }

    if (toPart.isNull())
        return;
    // An existing output branch receives the first element of the template part at its front.
    // Fitting to the terminals concerns a new branch only, since an existing one has its screen
    // part already.
    QDomElement toBranch = directChildIf(toTemplate, controlFormatName);
    if (!toBranch.isNull()) {
        const QDomElement first = toPart.firstChildElement();
        if (!first.isNull())
            toBranch.insertBefore(display.importNode(first, true), toBranch.firstChild());
    } else {
        bool mde = false;
        bool mfs = false;
        getTerminalVariants(mde, mfs);
        fitToTerminals(toPart, mde, mfs);
        // A node belongs to its document: it has to be imported, here with everything below it,
        // before another document can take it in.
        toTemplate.appendChild(display.importNode(toPart, true));
    }
}

// Supplies the input branch of a new control format. The output branch is not written here,
// although its stylesheet must exist. An input branch that is already there is kept, so a repeated
// call adds nothing.
void ZAVTreeRecordModel::insertXslSubdisplayPart(QString subDisplayName, QString controlFormatName,
                                                 QString formatName, QString displayName)
{
    if (subDisplayName.isEmpty() || controlFormatName.isEmpty() || formatName.isEmpty())
        return;
    QDomDocument tmpl = loadFormatTemplate(RT::Format, formatName, subDisplayName, displayName);
    const QDomElement fromHolder = tmpl.documentElement().firstChildElement(QStringLiteral("SUBDISPLAY_FMT_FROM_TC"));
    if (fromHolder.isNull())
        return;
    QDomElement toTemplate = firstTemplate(getOutputStylesheet());
    QDomElement fromTemplate = firstTemplate(getInputStylesheet());
    if (toTemplate.isNull() || fromTemplate.isNull())
        return;
    const QDomElement fromPart = fromHolder.firstChildElement();
    if (!fromPart.isNull() && directChildIf(fromTemplate, controlFormatName).isNull())
        fromTemplate.appendChild(getDisplayDocument().importNode(fromPart, true));
}

// Gives the output part of the template to a caller that places it itself. An empty document means
// that a name is missing or the template has no such part.
QDomDocument ZAVTreeRecordModel::getSubdisplayTemplate(QString subDisplayName, QString formatName,
                                                       QString displayName) const
{
    if (subDisplayName.isEmpty() || formatName.isEmpty())
        return QDomDocument();
    QDomDocument tmpl = loadFormatTemplate(RT::Format, formatName, subDisplayName, displayName);
    const QDomElement toHolder = tmpl.documentElement().firstChildElement(QStringLiteral("SUBDISPLAY_FMT_TO_TC"));
    if (toHolder.isNull())
        return QDomDocument();
    bool mde = false;
    bool mfs = false;
    getTerminalVariants(mde, mfs);
    // DOM elements are handles to shared nodes, so fitting this element changes the document that
    // is returned.
    fitToTerminals(toHolder.firstChildElement(), mde, mfs);
    return tmpl;
}

// Climbs from the item until a control format or a sub-display is met; from a sub-display the
// first control format answers. Null starts at the sub-display shown. A field of a subfile format
// thus leads to the control format beside it.
ZAVTreeRecordItem *ZAVTreeRecordModel::getControlFormatItem(ZAVTreeItem *item) const
{
    ZAVTreeItem *current = item ? item : getDisplayRootItem();
    while (current) {
        auto *record = qobject_cast<ZAVTreeRecordItem *>(current);
        if (!record)
            return nullptr;
        if (record->getRecordType() & RT::Ctl)
            return record;
        if (record->getRecordType() & RT::SubDisplay) {
            const QList<ZAVTreeRecordItem *> controls = filterRecordChildren(record, RT::Ctl);
            return controls.isEmpty() ? nullptr : controls.first();
        }
        current = record->parentItem();
    }
    return nullptr;
}

// Renames a subfile format in two places: in the function items of the control format that serve
// it, and in the row loops below the linked object. The second part is skipped when the
// sub-display has no object with an element.
void ZAVTreeRecordModel::renameSubfileFormatInXsl(ZAVTreeItem *format, QString oldName, QString newName)
{
    if (!format || oldName.isEmpty() || newName.isEmpty())
        return;
    if (ZAVTreeRecordItem *control = getControlFormatItem(format)) {
        for (ZAVTreeRecordItem *child : filterRecordChildren(control, RecordType())) {
            const QVariant value = child->data(RT::NameColumn, Qt::EditRole);
            if (value.userType() != qMetaTypeId<NameColumnFunction>())
                continue;
            NameColumnFunction function = qvariant_cast<NameColumnFunction>(value);
            if (function.formatName != oldName)
                continue;
            // The function also holds the list of names to choose from; the old name leaves it and
            // the new one is added at its end, so that the selected name remains one of the
            // choices.
            QStringList names = function.getFormatNames();
            names.removeAll(oldName);
            names.append(newName);
            function.setFormatNames(names);
            function.formatName = newName;
            child->setBound();
            child->setData(RT::NameColumn, QVariant::fromValue(function), Qt::EditRole);
        }
    }

    // The sub-display's objects; without a linked object there is nothing to search.
    auto *subDisplay = qobject_cast<ZAVTreeRecordItem *>(format->parentItem());
    ZAVTreeItem *object = subDisplay ? subDisplay->getLinkedObjectItem() : nullptr;
    const QDomElement objects = object ? object->getDomElement() : QDomElement();
    if (objects.isNull())
        return;
    QList<QDomElement> loops;
    // elementsByTagName lists descendants only, so the object's own element is tested separately.
    if (objects.nodeName() == QLatin1String("xsl:for-each"))
        loops.append(objects);
    const QDomNodeList all = objects.elementsByTagName(QStringLiteral("xsl:for-each"));
    for (int i = 0; i < all.size(); ++i)
        loops.append(all.at(i).toElement());
    const QString slash = QStringLiteral("/");
    const QString dash = QStringLiteral("-");
    const QString display = QStringLiteral("/@SFLDSP");
    for (QDomElement loop : loops) {
        if (!containsWhole(loop.attribute(QStringLiteral("select")), oldName, slash))
            continue;
        // The select value has been found to hold the old name followed by a slash; the whole name
        // is then replaced wherever it occurs in it. The last argument keeps FMT012 unchanged when
        // FMT01 is renamed.
        loop.setAttribute(QStringLiteral("select"),
                          replaceWhole(loop.attribute(QStringLiteral("select")), oldName, QString(), newName,
                                       QStringLiteral("[A-Za-z0-9_-]")));
        // The variables are named format, hyphen, field. Their names and the tests that refer to
        // them must change together, or the conditions below would name variables that do not
        // exist.
        for (QDomElement variable : ZAVXml::getDirectChildElements(loop, QStringLiteral("xsl:variable"))) {
            const QString renamed = replaceWhole(variable.attribute(QStringLiteral("name")), oldName, dash, newName);
            if (!renamed.isEmpty())
                variable.setAttribute(QStringLiteral("name"), renamed);
        }
        QDomElement parent = loop.parentNode().toElement();
        if (!parent.isNull()) {
            const QDomNamedNodeMap attributes = parent.attributes();
            for (int i = 0; i < attributes.size(); ++i) {
                QDomAttr attribute = attributes.item(i).toAttr();
                if (containsWhole(attribute.value(), oldName, slash))
                    attribute.setValue(replaceWhole(attribute.value(), oldName, QString(), newName,
                                                    QStringLiteral("[A-Za-z0-9_-]")));
            }
        }
        const QDomNodeList whens = loop.elementsByTagName(QStringLiteral("xsl:when"));
        for (int i = 0; i < whens.size(); ++i) {
            QDomElement when = whens.at(i).toElement();
            const QString test = when.attribute(QStringLiteral("test"));
            if (containsWhole(test, oldName, dash))
                when.setAttribute(QStringLiteral("test"), replaceWhole(test, oldName, dash, newName));
        }
        if (parent.isNull())
            continue;
        // The display switch of the subfile can be queried outside the loop, so the element around
        // the loop and those below it are searched for the name followed by /@SFLDSP.
        QList<QDomElement> scope{parent};
        scope += ZAVXml::getChildElements(parent);
        for (const QDomElement &e : scope) {
            const QDomNamedNodeMap attributes = e.attributes();
            for (int i = 0; i < attributes.size(); ++i) {
                QDomAttr attribute = attributes.item(i).toAttr();
                if (containsWhole(attribute.value(), oldName, display))
                    attribute.setValue(replaceWhole(attribute.value(), oldName, display, newName));
            }
        }
    }
}

// Removes the guards, the variables and the input part generated for a format. The patterns match
// what the generators write: a guard's test begins with the name and " and", a variable's select
// holds the name before a slash in both generations.
void ZAVTreeRecordModel::removeFormatFromXsl(QString formatName)
{
    // An empty name would match every guard and variable.
    if (formatName.isEmpty())
        return;
    const QDomElement output = getOutputStylesheet();
    const QDomElement input = getInputStylesheet();
    QList<QDomElement> doomed;
    if (!output.isNull()) {
        QList<QDomElement> scope{output};
        scope += ZAVXml::getChildElements(output);
        const QRegularExpression guard(nameStart(formatName) + QStringLiteral(" and"));
        const QRegularExpression variable(nameStart(formatName) + QLatin1Char('/'));
        for (const QDomElement &e : scope) {
            if (e.nodeName() == QLatin1String("xsl:if") && guard.match(e.attribute(QStringLiteral("test"))).hasMatch())
                doomed.append(e);
        }
        for (const QDomElement &e : scope) {
            if (e.nodeName() == QLatin1String("xsl:variable")
                && variable.match(e.attribute(QStringLiteral("select"))).hasMatch())
                doomed.append(e);
        }
    }
    if (!input.isNull()) {
        // The input part is an element named after the format. The matches are collected first and
        // removed at the end, since the node list would shrink during the removal.
        const QDomNodeList records = input.elementsByTagName(formatName);
        for (int i = 0; i < records.size(); ++i)
            doomed.append(records.at(i).toElement());
    }
    for (QDomElement e : doomed) {
        QDomNode parent = e.parentNode();
        if (!parent.isNull())
            parent.removeChild(e);
    }
}

// Clears what still points to a removed subfile format: the row attributes and "sflfmt" of tables,
// and the row loops with everything in them. The table itself stays. Names are compared to their
// end, so "{FMT012" is untouched when FMT01 goes.
void ZAVTreeRecordModel::removeSubfileReferences(QDomElement element, QString formatName)
{
    if (element.isNull() || formatName.isEmpty())
        return;
    const QString rows = QStringLiteral("rows");
    const QString incRows = QStringLiteral("incRows");
    const QString sflfmt = QStringLiteral("sflfmt");
    const QString brace = QStringLiteral("{");
    const QDomNode stop = element.parentNode();
    QList<QDomElement> loops;
    QDomElement e = element;
    while (!e.isNull()) {
        bool descend = true;
        const QString tag = e.nodeName();
        if (tag == QLatin1String("Table")) {
            if (beginsWithWhole(e.attribute(incRows), brace, formatName))
                e.removeAttribute(incRows);
            if (beginsWithWhole(e.attribute(rows), brace, formatName))
                e.removeAttribute(rows);
            if (e.attribute(sflfmt) == formatName)
                e.removeAttribute(sflfmt);
        } else if (tag == QLatin1String("xsl:for-each")
                   && beginsWithWhole(e.attribute(QStringLiteral("select")), QString(), formatName)) {
            loops.append(e);
            // Nothing below a loop that will be removed needs a visit.
            descend = false;
        }
        QDomElement next = descend ? e.firstChildElement() : QDomElement();
        // Climbs to the next element in document order. The parent of the starting element marks
        // the end; elements beside the starting one are still visited.
        for (QDomElement up = e; next.isNull() && !up.isNull();) {
            next = up.nextSiblingElement();
            if (!next.isNull())
                break;
            const QDomNode parent = up.parentNode();
            up = (parent.isNull() || parent == stop) ? QDomElement() : parent.toElement();
        }
        e = next;
    }
    // Removed after the walk, which needs the parent and sibling links of the loops to find its
    // way on.
    for (QDomElement loop : loops)
        loop.parentNode().removeChild(loop);
}

// The control format's name is the key of both stylesheet branches, so they are renamed before
// anything is regenerated under the new name. Afterwards its subfile formats and the references in
// the object tree follow. The new name is written in upper case.
void ZAVTreeRecordModel::renameControlFormat(ZAVTreeRecordItem *item, QString oldName, QString newName)
{
    if (!item || oldName.isEmpty() || newName.isEmpty())
        return;
    newName = newName.toUpper();
    const QDomElement output = getOutputStylesheet();
    if (output.isNull()) {
        logError(QStringLiteral("Unable to retrieve fileXSLToTC node, abort update record structure"));
        return;
    }
    // Both branches are looked up before either is changed. A missing input stylesheet is
    // accepted; one without the branch stops the rename.
    QDomElement outputBranch = firstDescendant(output, QStringLiteral("xsl:if"), QStringLiteral("test"), oldName);
    if (outputBranch.isNull()) {
        logError(QStringLiteral("Unable to retrieve xsl:if node from totc-controlformat, abort update record structure"));
        return;
    }
    const QDomElement input = getInputStylesheet();
    QDomElement inputBranch;
    if (!input.isNull()) {
        inputBranch = firstDescendant(input, QStringLiteral("xsl:if"), QStringLiteral("test"), oldName);
        // Both branches or neither: a display whose stylesheets name different control formats
        // would stop working.
        if (inputBranch.isNull()) {
            logError(QStringLiteral("Unable to retrieve xsl:if node from fromtc-controlformat, abort update record "
                                    "structure"));
            return;
        }
    }
    outputBranch.setAttribute(QStringLiteral("test"), newName);
    if (!inputBranch.isNull())
        inputBranch.setAttribute(QStringLiteral("test"), newName);

    auto *subDisplay = qobject_cast<ZAVTreeRecordItem *>(item->parentItem());
    for (ZAVTreeRecordItem *subfile : filterRecordChildren(subDisplay, RT::Sfl)) {
        QDomElement element = subfile->getDomElement();
        if (!element.isNull())
            element.setAttribute(QStringLiteral("SFLCTLFMT"), newName);
    }
    ZAVTreeItem *object = subDisplay ? subDisplay->getLinkedObjectItem() : nullptr;
    if (!object)
        return;
    // Walks the objects level by level and includes children of items that are no objects
    // themselves.
    QList<ZAVTreeItem *> level = object->getChildItems();
    while (!level.isEmpty()) {
        QList<ZAVTreeItem *> nextLevel;
        for (ZAVTreeItem *child : level) {
            nextLevel += child->getChildItems();
            if (!qobject_cast<ZAVTreeObjectItem *>(child))
                continue;
            const QList<ZAVTreeAttributeItem *> references =
                ZAVTreeObjectItem::getAttributeItemsByType(child, ZAVTreeAttributeItem::AttributeReference);
            ZAVTreeAttributeItem *reference = references.isEmpty() ? nullptr : references.first();
            // A reference reads as an assignment composed of the object's format and field.
            const QVariant referenceValue = reference ? reference->data(1, Qt::EditRole) : QVariant();
            const QString assignmentText = referenceValue.userType() == qMetaTypeId<AssignmentString>()
                ? referenceValue.value<AssignmentString>().getAssignmentString()
                : referenceValue.toString();
            // A reference that names a format decides alone. The separate format attribute is
            // looked at only when the object has no such reference.
            if (!assignmentText.isEmpty()) {
                AssignmentString assignment;
                assignment.setAssignmentString(assignmentText);
                if (assignment.getFormat() == oldName) {
                    assignment.setFormat(newName);
                    reference->setData(1, assignment.getAssignmentString(), Qt::EditRole);
                }
                continue;
            }
            const QList<ZAVTreeAttributeItem *> formats =
                ZAVTreeObjectItem::getAttributeItemsByType(child, ZAVTreeAttributeItem::AttributeFormat);
            if (!formats.isEmpty() && formats.first()->data(1, Qt::EditRole).toString() == oldName)
                formats.first()->setData(1, newName, Qt::EditRole);
        }
        level = nextLevel;
    }
}

// Tells the user about leftovers and changes nothing. The search is a plain one without regard to
// case, so names that merely contain the text are reported too: FMT01 also lists FMT012. True
// means that something was found and shown.
bool ZAVTreeRecordModel::checkRemainingReferences(QString name)
{
    const QDomElement root = getDocumentElement();
    if (name.isEmpty() || root.isNull())
        return false;
    QStringList lines;
    for (const QDomElement &e : ZAVXml::getChildElements(root)) {
        const QDomNamedNodeMap attributes = e.attributes();
        for (int i = 0; i < attributes.size(); ++i) {
            const QDomAttr attribute = attributes.item(i).toAttr();
            if (attribute.value().contains(name, Qt::CaseInsensitive))
                lines << QStringLiteral("%1 '%2' - %3='%4'")
                             .arg(e.nodeName(), e.attribute(QStringLiteral("Name")), attribute.name(), attribute.value());
        }
    }
    if (lines.isEmpty())
        return false;
    getPrompt()->warning(QStringLiteral("Warning"),
                         QStringLiteral("Still %1 occurences of '%2' in the XML-document left: \n")
                                 .arg(lines.size())
                                 .arg(name)
                             + lines.join(QStringLiteral(" \n")),
                         QMessageBox::Ok);
    return true;
}

// --- edit hooks --------------------------------------------------------------------------------

namespace {

QString itemText(const ZAVTreeItem *item)
{
    return item ? item->data(RT::NameColumn, Qt::DisplayRole).toString() : QString();
}

// Stricter than isRecordName: at most ten characters, a letter first, and no hyphen, which in the
// variable names separates format and field.
bool isValidFormatName(const QString &name)
{
    static const QRegExp pattern(QStringLiteral("[A-Za-z][A-Za-z0-9_]*"));
    QRegExpValidator validator(pattern);
    QString text = name;
    int position = 0;
    return validator.validate(text, position) != QValidator::Invalid && name.size() <= 10;
}

} // namespace

// Judges a new name and keeps the old one for afterSetData; false refuses the edit. Renaming a
// sub-display does its outside work here, while the item still bears the old name.
bool ZAVTreeRecordModel::beforeSetData(ZAVTreeItem *item, int column, const QVariant &value, int role,
                                       ActionOptions options)
{
    Q_UNUSED(role)
    Q_UNUSED(options)
    auto *record = qobject_cast<ZAVTreeRecordItem *>(item);
    if (!item)
        return false;
    if (record && column == RT::NameColumn && (record->getRecordType() & RT::SubDisplay)) {
        const QString oldName = itemText(record);
        const QString newName = value.toString();
        // The name goes into DataIn@Name and the stylesheets' parts.
        if (!isRecordName(newName)) {
            // The name is written into the stylesheets and there must not need quoting. This
            // refusal is only logged, whereas a refused format name is shown to the user.
            logError(QStringLiteral("Sub-display name \"%1\" is no record name; the sub-display keeps its name")
                         .arg(newName));
            return false;
        }
        emit signalRenameSubdisplay(oldName, newName);
        // The input part of the sub-display is found by its old name, and insertXslFormatParts
        // later compares this attribute with the sub-display's name. If it were not renamed, new
        // formats could not be added to the part.
        QDomElement dataIn = firstDescendant(getInputStylesheet(), QStringLiteral("DataIn"), QStringLiteral("Name"),
                                             oldName);
        if (!dataIn.isNull())
            dataIn.setAttribute(QStringLiteral("Name"), newName);
    } else if (record && column == RT::NameColumn && (record->getRecordType() & RT::Format)) {
        const QString name = value.toString();
        if (!isValidFormatName(name)) {
            getPrompt()->critical(QStringLiteral("Invalid Input"),
                                  QStringLiteral("The name you entered (%1) is invalid. Please choose another.")
                                      .arg(name),
                                  QMessageBox::Ok);
            return false;
        }
        d->previousValues.insert(item, itemText(record));
        return true;
    }
    // For a value the assignment names format and field together, which is what the object tree
    // and functionAssignments know it by.
    d->previousValues.insert(item, record ? record->getAssignmentString() : QString());
    return true;
}

// Prepares a removal and may refuse it by returning false. It works by kind: a sub-display takes
// its object and stylesheet blocks along, a format first loses its values one by one, and a value
// needs the consent of the object tree and, if functions use it, of the user.
bool ZAVTreeRecordModel::beforeRemoveItem(ZAVTreeItem *item, ActionOptions options)
{
    if (!item)
        return false;
    auto *record = qobject_cast<ZAVTreeRecordItem *>(item);
    if (!record)
        return true;
    d->removedItemParent = qobject_cast<ZAVTreeRecordItem *>(record->parentItem());
    const RecordType type = record->getRecordType();

    if (type & RT::SubDisplay) {
        // The view moves to another sub-display before the shown one disappears: to the first in
        // the tree, or the second if the first is the one that goes. Without another one the
        // display root is set to null.
        if (record == getDisplayRootItem()) {
            ZAVTreeItem *root = getRootItem();
            ZAVTreeItem *other = nullptr;
            if (root && root->childCount() > 0)
                other = root->child(0) != record ? root->child(0) : (root->childCount() > 1 ? root->child(1) : nullptr);
            setDisplayRootItem(other);
            if (other)
                emit signalSwitchToSubDisplay(other->objectName());
        }
        // The object is taken out through its own model if it really hangs in one; an object
        // outside a tree is left to deleteLater. The control blocks are removed here because their
        // lookup needs the control format, which is still a child of the sub-display.
        if (ZAVTreeItem *object = record->getLinkedObjectItem()) {
            ZAVTreeItem *objectParent = object->parentItem();
            if (objectParent && objectParent->getChildItems().contains(object) && object->getModel()) {
                object->getModel()->removeItem(object, options);
                removeControlBlocks(record);
            } else {
                object->deleteLater();
            }
        }
        return true;
    }
    if (type & RT::Format) {
        // Each value passes through its own removal, so the object tree hears of it. During undo
        // and redo this is skipped, because the recorded removals of the values are replayed by
        // themselves.
        if (record->childCount() > 0 && !options.testFlag(FromUndoRedo)) {
            for (ZAVTreeRecordItem *child : filterRecordChildren(record, RecordType())) {
                if (!(child->getRecordType() & RT::Function))
                    removeItem(child, ActionOptions(0x9F));
            }
        }
        // Set again, because the removals of the values above have changed it and reset it to
        // null.
        d->removedItemParent = qobject_cast<ZAVTreeRecordItem *>(record->parentItem());
        return true;
    }
    if (record->isValueItem()) {
        // The receivers get this flag by reference and clear it to refuse. The question below
        // therefore comes up only for a value that the object tree gives free.
        bool allow = true;
        const QString assignment = record->getAssignmentString();
        emit signalRecordValueAboutToBeRemoved(assignment, record->getFormatName(), record->objectName(), allow,
                                               options);
        if (!allow)
            return false;
        QString listing;
        int users = 0;
        for (auto it = d->functionAssignments.constBegin(); it != d->functionAssignments.constEnd(); ++it) {
            if (it.value() != assignment || assignment.isEmpty())
                continue;
            ++users;
            listing += QStringLiteral("\n%1-%2").arg(it.key()->getFormatName(), itemText(it.key()));
        }
        // The question is left out when the value goes as part of a larger removal, where one
        // answer for each value would be asked. Without a Yes the value stays.
        if (!listing.isEmpty() && !options.testFlag(PartOfRemoval)) {
            const QMessageBox::StandardButton answer = getPrompt()->information(
                QStringLiteral("Really delete?"),
                QStringLiteral("The item %1 is in use with %2 functions:%3\nReally delete?")
                    .arg(assignment)
                    .arg(users)
                    .arg(listing),
                QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return false;
        }
    }
    return true;
}

// Removes the requested values from the sub-display shown; a read-only model ignores the request.
// The question about emptied formats waits until all removals are done and is put once for each
// format.
void ZAVTreeRecordModel::slotDeleteItems(QStringList assignments)
{
    ZAVTreeItem *shown = getDisplayRootItem();
    if (isReadOnly() || !shown)
        return;
    QModelIndexList removed;
    QList<ZAVTreeRecordItem *> touched;
    for (const QString &text : qAsConst(assignments)) {
        AssignmentString requested;
        requested.setAssignmentString(text);
        for (ZAVTreeItem *child : shown->getChildItems()) {
            auto *format = qobject_cast<ZAVTreeRecordItem *>(child);
            // The request names the format whole: FMT01's request touches no XFMT01.
            if (!format || requested.getFormat() != format->getName()
                || !text.contains(format->getName() + QLatin1Char('-')))
                continue;
            if (!touched.contains(format))
                touched.append(format);
            for (ZAVTreeRecordItem *value : filterRecordChildren(format, RecordType())) {
                if (value->getAssignmentString() != text)
                    continue;
                // Taken before the removal, since a removed item has no index any more. The signal
                // therefore carries the former places of the values.
                const QModelIndex before = index(value, 0);
                removeItem(value, ActionOptions(0x1F));
                // Only removals that happened: a veto or a "No" keeps the value in its place.
                if (value->parentItem() != format)
                    removed.append(before);
            }
        }
    }
    emit signalRemovedIndexes(removed);
    for (ZAVTreeRecordItem *format : qAsConst(touched))
        askDeleteEmptyFormat(format, ActionOptions(0x1F));
}

void ZAVTreeRecordModel::slotRenameSubdisplay(QString oldName, QString newName)
{
    ZAVTreeRecordItem *subDisplay = findSubDisplayItem(oldName);
    if (!subDisplay)
        return;
    if (!isRecordName(newName)) {
        logError(QStringLiteral("Sub-display name \"%1\" is no record name; sub-display %2 keeps its name")
                     .arg(newName, oldName));
        return;
    }
    subDisplay->setData(RT::NameColumn, newName, Qt::EditRole);
}

// Offers to delete a format that has nothing left: no children at all or, for a subfile format, a
// single record child. During undo and redo nobody is asked. The result is true only if the format
// has really left its parent, not merely on consent.
bool ZAVTreeRecordModel::askDeleteEmptyFormat(ZAVTreeRecordItem *format, ActionOptions options)
{
    if (!format || !(format->getRecordType() & RT::Format) || options.testFlag(FromUndoRedo))
        return false;
    const bool empty = format->childCount() == 0
        || ((format->getRecordType() & RT::Sfl) && filterRecordChildren(format, RecordType()).size() == 1);
    if (!empty)
        return false;
    const QMessageBox::StandardButton answer = getPrompt()->questionWithDetails(
        QString(), QStringLiteral("There are no fields left for format %1.").arg(itemText(format)),
        QStringLiteral("Do you want to delete the format?"), QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    if (answer != QMessageBox::Ok)
        return false;
    ZAVTreeItem *parent = format->parentItem();
    removeItem(format, options);
    return format->parentItem() != parent;
}

// Removes the control format's branch from the input stylesheet. It is looked for below the
// template and in the whole stylesheet, and both searches may give the same element; after its
// removal that element has no parent, so the second pass leaves it alone.
void ZAVTreeRecordModel::removeControlBlocks(ZAVTreeItem *subDisplay)
{
    const QString control = getControlFormatName(subDisplay);
    const QDomElement input = getInputStylesheet();
    if (control.isEmpty() || input.isNull())
        return;
    QDomElement inTemplate = ZAVXml::getElementByAttributeValue(firstTemplate(input), QStringLiteral("xsl:if"),
                                                                QStringLiteral("test"), control);
    QDomElement atTop =
        ZAVXml::getElementByAttributeValue(input, QStringLiteral("xsl:if"), QStringLiteral("test"), control);
    for (QDomElement block : {inTemplate, atTop}) {
        if (!block.isNull() && !block.parentNode().isNull())
            block.parentNode().removeChild(block);
    }
}

bool ZAVTreeRecordModel::afterInsertItem(ZAVTreeItem *parent, ZAVTreeItem *item, int row, ActionOptions options)
{
    Q_UNUSED(row)
    auto *parentRecord = qobject_cast<ZAVTreeRecordItem *>(parent);
    auto *record = qobject_cast<ZAVTreeRecordItem *>(item);
    if (!parentRecord || !record)
        return false;
    const RecordType type = record->getRecordType();
    // Template parts come with the first insertion only: removing a format leaves them, so undo
    // and redo that bring an item back must not add them a second time.
    const bool replay = options.testFlag(FromUndoRedo);
    // A sub-display that arrives with children, for instance through redo, is completed in one go:
    // object, input part, fields of the control format, and the view is switched to it. An empty
    // one passes through without action, as its parts come with its control format.
    if ((type & RT::SubDisplay) && record->childCount() > 0) {
        if (ZAVTreeItem *object = record->getLinkedObjectItem())
            emit signalAddCTLObjectItem(object);
        const QString control = getControlFormatName(record);
        if (!replay)
            insertXslSubdisplayPart(record->getName(), control, control, d->displayName);
        emit rootItemReplaced(getRootItem());
        if (ZAVTreeItem *controlItem = findFormatInSubDisplay(control, record))
            updateXslRecordStructure(index(controlItem, 0), controlItem);
        setDisplayRootItem(record);
        emit signalSwitchToSubDisplay(record->objectName());
    } else if (type & RT::Ctl) {
        emit signalCreateSubdisplayObjectItem(parentRecord->getName(), record->getName(), d->displayName);
        if (!replay)
            insertXslSubdisplayPart(parentRecord->getName(), record->getName(), record->getName(), d->displayName);
        emit rootItemReplaced(getRootItem());
        updateXslRecordStructure(index(record, 0), record);
    } else if (type & RT::Format) {
        // The format's own sub-display, which need not be the one shown.
        if (!replay)
            insertXslFormatParts(parentRecord->getName(), getControlFormatName(parentRecord), record->getName(),
                                 d->displayName);
        updateXslRecordStructure(index(record, 0), record);
        emit rootItemReplaced(getRootItem());
    } else if (record->isValueItem()) {
        // During a bulk addition the format is just noted; regenerating after every value would
        // repeat the whole work for each of them.
        if (d->bulkDepth > 0) {
            if (!d->bulkFormats.contains(parentRecord))
                d->bulkFormats.append(parentRecord);
        } else {
            updateXslRecordStructure(index(parentRecord, 0), parentRecord);
        }
    } else if (type & RT::Function) {
        // Covers functions that come back with their indicator already set; one being created has
        // no valid assignment yet and is registered by addRecordValue.
        const AssignmentString assignment = record->getFunctionAssignment();
        if (assignment.isValid())
            d->functionAssignments.insert(record, assignment.getAssignmentString());
    }
    return true;
}

bool ZAVTreeRecordModel::afterSetData(ZAVTreeItem *item, int column, const QVariant &value, int role,
                                      ActionOptions options)
{
    Q_UNUSED(role)
    auto *record = qobject_cast<ZAVTreeRecordItem *>(item);
    if (!record)
        return false;
    auto *parentRecord = qobject_cast<ZAVTreeRecordItem *>(record->parentItem());
    const bool inSubfile = parentRecord && (parentRecord->getRecordType() & RT::Sfl);
    // Taking the entry removes it, so an old name cannot be mistaken for that of a later edit, or
    // of another item at the same address.
    const QString oldText = d->previousValues.take(item);
    const QString newText = value.toString();
    const RecordType type = record->getRecordType();

    if (type & RT::Format) {
        // A refused rename leaves the name as it was: nothing moved, nothing to clean up (the
        // clean-up of the old name would take the format's current entries).
        if (column != RT::NameColumn || oldText.isEmpty() || itemText(record) == oldText)
            return true;
        // The object tree refers to values by format and field, so a renamed format changes the
        // assignment of each of its children. The old assignment is composed from the remembered
        // name and sent with the child.
        for (ZAVTreeRecordItem *child : record->getRecordChildren())
            emit signalRecordValueChanged(AssignmentString(oldText, itemText(child)).getAssignmentString(), child,
                                          inSubfile, options);
        // The order matters: the branch of a control format must bear the new name before the
        // regeneration looks for it, and the old entries are removed after the new ones are
        // written. The closing check then reports what is left of the old name.
        if (type & RT::Ctl)
            renameControlFormat(record, oldText, newText);
        if (type & RT::Sfl)
            renameSubfileFormatInXsl(record, oldText, newText);
        renameFormatInConditions(record, oldText, newText);
        updateXslRecordStructure(index(record, 0), record);
        removeFormatFromXsl(oldText);
        emit rootItemReplaced(getRootItem());
        if (parentRecord) {
            if (ZAVTreeItem *object = parentRecord->getLinkedObjectItem()) {
                if (auto *objectModel = qobject_cast<ZAVTreeObjectModel *>(object->getModel()))
                    objectModel->updateSubDisplayModes();
            }
        }
        checkRemainingReferences(oldText);
        return true;
    }
    // The work of a sub-display rename has been done in beforeSetData.
    if (type & RT::SubDisplay)
        return true;

    // Only these columns influence the record layout or the identity of a value. A new comment or
    // sample leaves the stylesheets alone.
    if (column == RT::NameColumn || column == RT::SizeColumn || column == RT::DecimalsColumn
        || column == RT::TypeColumn || column == RT::IOColumn) {
        emit signalRecordValueChanged(oldText, record, inSubfile, options);
        if (parentRecord)
            updateXslRecordStructure(index(parentRecord, 0), parentRecord);
    }
    // The function may now use another indicator or none, so the old entry goes in any case and a
    // new one is made only for a valid assignment.
    if (column == RT::TypeColumn && (type & RT::Function)) {
        d->functionAssignments.remove(record);
        const AssignmentString assignment = record->getFunctionAssignment();
        if (assignment.isValid())
            d->functionAssignments.insert(record, assignment.getAssignmentString());
    }
    if (column == RT::NameColumn && record->isValueItem() && !oldText.isEmpty()) {
        // The users are gathered before the loop that follows, because that loop removes and
        // inserts entries of the same map.
        QList<ZAVTreeRecordItem *> users;
        for (auto it = d->functionAssignments.constBegin(); it != d->functionAssignments.constEnd(); ++it) {
            if (it.value() == oldText)
                users.append(it.key());
        }
        for (ZAVTreeRecordItem *function : qAsConst(users)) {
            d->functionAssignments.remove(function);
            FunctionVariable variable = qvariant_cast<FunctionVariable>(function->data(RT::TypeColumn, Qt::EditRole));
            // The function stores the bare name of the indicator, while the map stores it with the
            // format; both are renewed here, so the next rename finds the function again.
            variable.name = newText;
            function->setData(RT::TypeColumn, QVariant::fromValue(variable), Qt::EditRole);
            const AssignmentString assignment = function->getFunctionAssignment();
            if (assignment.isValid())
                d->functionAssignments.insert(function, assignment.getAssignmentString());
        }
    }
    return true;
}

// Cleans up after an item has left the tree. For a format its traces in stylesheets, conditions
// and tables go and leftovers are reported; for a value the format it came from is regenerated, so
// the positions close up.
bool ZAVTreeRecordModel::afterRemoveItem(ZAVTreeItem *parent, ZAVTreeItem *item, ActionOptions options)
{
    auto *record = qobject_cast<ZAVTreeRecordItem *>(item);
    if (!record)
        return true;
    const RecordType type = record->getRecordType();
    if (type & RT::SubDisplay) {
        // Nothing of formats or values.
    } else if (type & RT::Format) {
        const QString name = record->objectName();
        if (options.testFlag(EmitItemSignals))
            emit rootItemReplaced(getRootItem());
        removeFormatFromXsl(name);
        removeFormatConditions(name);
        if (type & RT::Sfl)
            removeSubfileReferences(getDocumentElement(), name);
        checkRemainingReferences(name);
    } else if (ZAVTreeRecordItem *format = d->removedItemParent) {
        updateXslRecordStructure(index(format, 0), format);
    }
    // The functions that used a removed value let go of it. From undo or redo the stack
    // replays those changes itself.
    auto *parentRecord = qobject_cast<ZAVTreeRecordItem *>(parent);
    // The parent is passed in because the removed item cannot name its format any more; the
    // assignment is put together from both names.
    if (record->isValueItem() && parentRecord && !options.testFlag(FromUndoRedo)) {
        const QString assignment = AssignmentString(parentRecord->getFormatName(), itemText(record)).getAssignmentString();
        QList<ZAVTreeRecordItem *> users;
        for (auto it = d->functionAssignments.constBegin(); it != d->functionAssignments.constEnd(); ++it) {
            if (!assignment.isEmpty() && it.value() == assignment)
                users.append(it.key());
        }
        for (ZAVTreeRecordItem *function : qAsConst(users)) {
            FunctionVariable variable = qvariant_cast<FunctionVariable>(function->data(RT::TypeColumn, Qt::EditRole));
            // The functions lose the indicator in different ways: SFLDSP and SFLCLR only forget
            // the name, SFLNXTCHG switches to disabled. The change goes through the model with the
            // options of the removal.
            if (variable.kind == FunctionVariable::SflDsp || variable.kind == FunctionVariable::SflClr) {
                variable.name.clear();
            } else if (variable.kind == FunctionVariable::SflNxtChg) {
                variable.state = FunctionVariable::Disabled;
                variable.name = QStringLiteral("Disabled");
            }
            setData(function, RT::TypeColumn, QVariant::fromValue(variable), Qt::EditRole, options);
        }
    }
    if (options.testFlag(EmitItemSignals))
        emit signalRecordValueRemoved(true);
    d->removedItemParent = nullptr;
    return true;
}

// Removes the conditions that depend on a removed format from the linked object tree. The
// remembered parent is the sub-display here. The name is raised to upper case, as
// renameFormatInConditions also writes it.
void ZAVTreeRecordModel::removeFormatConditions(QString formatName)
{
    formatName = formatName.toUpper();
    ZAVTreeRecordItem *subDisplay = d->removedItemParent;
    ZAVTreeItem *object = subDisplay ? subDisplay->getLinkedObjectItem() : nullptr;
    ZAVTreeModel *objectModel = object ? object->getModel() : nullptr;
    if (!objectModel || formatName.isEmpty())
        return;
    QList<ZAVTreeAttributeItem *> doomed;
    QList<ZAVTreeItem *> pending = object->getChildItems();
    while (!pending.isEmpty()) {
        ZAVTreeItem *current = pending.takeFirst();
        pending += current->getChildItems();
        if (!qobject_cast<ZAVTreeObjectItem *>(current))
            continue;
        for (ZAVTreeAttributeItem *attribute :
             ZAVTreeObjectItem::getAttributeItemsByType(current, ZAVTreeAttributeItem::AttributeCondition)) {
            const QVariant value = attribute->data(0, Qt::EditRole);
            if (value.userType() == qMetaTypeId<ConditionString>()
                && value.value<ConditionString>().getFormatName() == formatName && !doomed.contains(attribute))
                doomed.append(attribute);
        }
    }
    // The conditions are collected first, so the tree is not changed while it is being walked. The
    // parent is noted before each removal, because an attribute that contained the condition has
    // to renew its text afterwards.
    for (ZAVTreeAttributeItem *attribute : qAsConst(doomed)) {
        ZAVTreeItem *former = attribute->parentItem();
        objectModel->removeItem(attribute, ActionOptions(0x1F));
        if (auto *formerAttribute = qobject_cast<ZAVTreeAttributeItem *>(former))
            formerAttribute->updateDisplay();
    }
}

// Creates a complete subfile: the format with default values, its two functions, and in the
// control format two indicators with the functions that use them. The control format and the file
// with the defaults are required; without them nothing is added.
bool ZAVTreeRecordModel::addDefaultSubfileFormat(ZAVTreeItem *item)
{
    const QString formatName = getNewFormatName({});
    if (formatName.isEmpty())
        return false;
    ZAVTreeItem *subDisplay = item ? getSubDisplayItem(item) : getDisplayRootItem();
    auto *subDisplayRecord = qobject_cast<ZAVTreeRecordItem *>(subDisplay);
    if (!subDisplayRecord)
        return false;
    auto *control = qobject_cast<ZAVTreeRecordItem *>(
        findFormatInSubDisplay(getControlFormatName(subDisplayRecord), subDisplayRecord));
    if (!control)
        return false;
    QFile file(QDir(installationFolder()).filePath(QStringLiteral("defaultFormatValues.xml")));
    QDomDocument defaults;
    QString message;
    if (!file.open(QIODevice::ReadOnly) || !ZAVXmlReader::readDom(defaults, &file, false, &message)) {
        logError(QStringLiteral("Default subfile format: %1 cannot be read%2; no format is added")
                     .arg(file.fileName(), message.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(message)));
        return false;
    }
    // addRecordValuesFromDocument reads the children of a document element, but the defaults lie
    // one level deeper, so they are copied under a root of their own.
    QDomDocument values = ZAVXml::createDomDocument(QStringLiteral("xhtml"), QStringLiteral("xhtml"),
                                                    QStringLiteral("utf-8"));
    QDomElement valuesRoot = values.documentElement();
    const QDomElement subfileFormat = defaults.documentElement().firstChildElement(QStringLiteral("SubFileFormat"));
    for (QDomElement e = subfileFormat.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        valuesRoot.appendChild(values.importNode(e, true));

    const ActionOptions options(0x1F);
    ZAVTreeRecordItem *format =
        addFormatWithValues(subDisplayRecord->objectName(), formatName, RT::Format | RT::Sfl, values, options);
    if (!format)
        return false;

    using Properties = QHash<QString, QString>;
    // The function is attached to indicator IN04 by name only; addRecordValue does not check here
    // that the format has such a value.
    addRecordValue(format, 0, RT::Function,
                   Properties{{QStringLiteral("IOType"), QStringLiteral("O")},
                              {QStringLiteral("FunctionSFLFormat"), formatName},
                              {QStringLiteral("FunctionType"), QStringLiteral("SFLNXTCHG")},
                              {QStringLiteral("FunctionIndicator"), QStringLiteral("IN04")},
                              {QStringLiteral("Name"), QStringLiteral("SFLNXTCHG")}},
                   options);
    // "default" is the send mode's state, not an indicator: no assignment is made for it.
    if (ZAVTreeRecordItem *sendMode =
            addRecordValue(format, 0, RT::Function,
                           Properties{{QStringLiteral("FunctionSFLFormat"), formatName},
                                      {QStringLiteral("FunctionType"), QStringLiteral("sendMode")},
                                      {QStringLiteral("Name"), QStringLiteral("sendMode")}},
                           options)) {
        FunctionVariable mode = qvariant_cast<FunctionVariable>(sendMode->data(RT::TypeColumn, Qt::EditRole));
        mode.state = FunctionVariable::DefaultState;
        sendMode->setData(RT::TypeColumn, QVariant::fromValue(mode), Qt::EditRole);
    }
    ZAVTreeRecordItem *indicators[2] = {nullptr, nullptr};
    // The wanted names are starting points: if the control format already has IN91, the next free
    // number is taken, for example IN92.
    const QString bases[2] = {QStringLiteral("IN91"), QStringLiteral("IN95")};
    for (int i = 0; i < 2; ++i) {
        const QString name = getNewRecordName(RT::Indicator, {}, bases[i], control);
        indicators[i] = addRecordValue(control, 0, RT::Indicator,
                                       Properties{{QStringLiteral("IOType"), QStringLiteral("O")},
                                                  {QStringLiteral("Name"), name}},
                                       options);
    }
    // The functions come after the indicators, because they need the names that were really given.
    // Where an indicator could not be added, its function is left out.
    const QString kinds[2] = {QStringLiteral("SFLDSP"), QStringLiteral("SFLCLR")};
    for (int i = 0; i < 2; ++i) {
        if (!indicators[i])
            continue;
        addRecordValue(control, 0, RT::Function,
                       Properties{{QStringLiteral("IOType"), QStringLiteral("O")},
                                  {QStringLiteral("FunctionSFLFormat"), formatName},
                                  {QStringLiteral("FunctionType"), kinds[i]},
                                  {QStringLiteral("FunctionIndicator"), itemText(indicators[i])},
                                  {QStringLiteral("Name"), kinds[i]}},
                       options);
    }
    return true;
}

// --- drag and drop -------------------------------------------------------------------------------

namespace {

// What setReference changes beside the columns: the item's kind and type codes and, with them,
// the attributes of its element. One command per direct change, so that undo and redo of the
// reference's macro bring item and element back together.
struct FieldState
{
    // The state is a copy of plain values, so it remains valid when the element is changed or
    // replaced later.
    ZAVTreeRecordItem::RecordType type;
    QString typeCode;
    QString orgTypeCode;
    QList<QPair<QString, QString>> attributes;

    static FieldState of(ZAVTreeRecordItem *field)
    {
        FieldState state;
        state.type = field->getRecordType();
        state.typeCode = field->getTypeCode();
        state.orgTypeCode = field->getOrgTypeCode();
        const QDomNamedNodeMap map = field->getDomElement().attributes();
        for (int i = 0; i < map.size(); ++i)
            state.attributes.append({map.item(i).nodeName(), map.item(i).nodeValue()});
        return state;
    }

    void applyTo(ZAVTreeRecordItem *field) const
    {
        // setRecordType itself writes attributes into the element. The saved attributes therefore
        // come last, and they replace everything that is there.
        field->setRecordType(type);
        field->setTypeCode(typeCode);
        field->setOrgTypeCode(orgTypeCode);
        QDomElement element = field->getDomElement();
        if (element.isNull())
            return;
        // The map shrinks with each removal, so its first entry is taken until none is left.
        while (element.attributes().size() > 0)
            element.removeAttribute(element.attributes().item(0).nodeName());
        for (const auto &attribute : attributes)
            element.setAttribute(attribute.first, attribute.second);
    }
};

class FieldStateCommand : public QUndoCommand
{
public:
    FieldStateCommand(ZAVTreeRecordModel *model, ZAVTreeRecordItem *field, const FieldState &before,
                      const FieldState &after, const QString &text)
        : QUndoCommand(text)
        , mModel(model)
        , mField(field)
        , mBefore(before)
        , mAfter(after)
    {
    }
    void redo() override
    {
        // The change is made before the command is pushed.
        if (mFirst) {
            // QUndoStack::push calls redo at once. The first call is skipped, as the item is
            // already in the new state; from the second on the state is applied.
            mFirst = false;
            return;
        }
        apply(mAfter);
    }
    void undo() override { apply(mBefore); }

private:
    void apply(const FieldState &state)
    {
        // Model and field are held by guarded pointers, which become null when the object is
        // deleted, so a command that outlives them does nothing.
        if (!mModel || !mField)
            return;
        state.applyTo(mField);
        const QModelIndex first = mModel->index(mField, 0);
        // Kind and type codes affect several columns, so the whole row is reported as changed.
        if (first.isValid())
            emit mModel->dataChanged(first, first.sibling(first.row(), ZAVTreeRecordItem::ColumnCount - 1));
        // The format's share of the stylesheets reads the restored element.
        if (ZAVTreeItem *format = mField->parentItem())
            mModel->updateXslRecordStructure(mModel->index(format, 0), format);
    }
    QPointer<ZAVTreeRecordModel> mModel;
    QPointer<ZAVTreeRecordItem> mField;
    FieldState mBefore;
    FieldState mAfter;
    bool mFirst = true;
};

} // namespace

QStringList ZAVTreeRecordModel::mimeTypes() const
{
    return {QStringLiteral("ZAVTreeReferenceItem")};
}

// Accepts a reference dragged from a reference tree and applies it to the field under the pointer.
// The order is: origin, then target, then the question to the user, so a drop that cannot be taken
// ends without a dialog. An ignored drop counts as handled.
bool ZAVTreeRecordModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                      const QModelIndex &parent)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data)
        return false;
    QHash<QString, QString> values = GetDuravo()->convertToHash(decodeMimeData(data));
    // Only references of a reference tree of this process: a drag from another program or
    // another kind of tree changes nothing.
    ZAVTreeReferenceModel *source = ZAVTreeReferenceModel::findModel(QUuid(values.value(QStringLiteral("UUID"))));
    // The identifier must belong to a living reference model. Record models derive from that class
    // as well and are excluded, so a drag within the record tree does not count as a reference.
    if (values.value(QStringLiteral("DragSource")) != QLatin1String("REFERENCE")
        || values.value(QStringLiteral("MimeDataType")) != QLatin1String("ZAVTreeReferenceItem") || !source
        || qobject_cast<ZAVTreeRecordModel *>(source)) {
        if (LogModule::getCurrentLevel() >= WARNING)
            zavGlobalLogInternal(WARNING, QStringLiteral("Scenor"), QString::fromLatin1(kModelSource), __LINE__, false)
                << QStringLiteral("Drop onto the record tree refused: no reference of a reference tree of this designer");
        return false;
    }
    // A view reports a drop onto an item with row and column -1: the item itself is the target.
    const QModelIndex target = row < 0 && column < 0 ? parent : index(row, qMax(0, column), parent);
    auto *field = qobject_cast<ZAVTreeRecordItem *>(getItem(target));
    // Only a field takes a reference: nobody is asked about a drop that cannot be taken.
    if (!field || !(field->getRecordType() & RT::Variable))
        return false;
    const QVariant typeValue = field->data(RT::TypeColumn, Qt::EditRole);
    const int variable =
        typeValue.userType() == qMetaTypeId<RecordVariable>() ? qvariant_cast<RecordVariable>(typeValue).type : 0;
    const QString type = values.value(QStringLiteral("Type"));
    // The user is asked when the reference's type letter and the field's present type form one of
    // these pairs; otherwise the size and decimals of the reference are taken over without a
    // question.
    const bool ask = (variable == 0 && type == QLatin1String("N"))
        || (variable >= 1 && variable <= 4 && (type == QLatin1String("A") || type == QLatin1String("U")));
    if (ask) {
        const int answer = getPrompt()->choose(tr("New Reference"), tr("Size and Decimal?"),
                                               {tr("Overwrite"), tr("Keep"), tr("Cancel")}, 0, 2);
        // The answer is the index of the button: 1 keeps, 0 overwrites, anything else gives up the
        // drop.
        if (answer == 1)
            values.insert(QStringLiteral("Keep"), QStringLiteral("1"));
        else if (answer != 0)
            return false;
    }
    return setReference(field, values);
}

// Turns a field into one that follows a database field, or into an ordinary one if table or field
// is missing. All changes form one undo step: item edits go through the model's setData, and the
// change of kind becomes a FieldStateCommand.
bool ZAVTreeRecordModel::setReference(ZAVTreeRecordItem *field, const QHash<QString, QString> &values)
{
    if (!field || !(field->getRecordType() & RT::Variable))
        return false;
    const QString size = values.value(QStringLiteral("Size"));
    const QString decimals = values.value(QStringLiteral("Decimals"));
    const QString simulation = values.value(QStringLiteral("Simulation"));
    const QString typeText = values.value(QStringLiteral("Type"));
    const QString ioType = values.value(QStringLiteral("IOType"));
    const QString refTable = values.value(QStringLiteral("RefTable"));
    const QString refField = values.value(QStringLiteral("RefField"));
    const QString comment = values.value(QStringLiteral("Comment"));
    const QString varl = values.value(QStringLiteral("Varlength"));
    const bool keep = !values.value(QStringLiteral("Keep")).isEmpty();
    const ActionOptions options(0x1F);
    const QString text = QStringLiteral("Set Reference: %1").arg(refField);

    // Every way from here leads to endCommandMacro at the end. A return in between would leave the
    // macro open and swallow later edits into it.
    beginCommandMacro(text);
    field->setBound();
    // Columns never set hold no value, which undo could not write back: they start empty.
    for (int column : {int(RT::ReferenceColumn), int(RT::TableColumn), int(RT::FieldColumn), int(RT::CommentColumn)}) {
        if (!field->ZAVTreeItem::data(column, Qt::EditRole).isValid())
            field->ZAVTreeItem::setData(column, QString(), Qt::EditRole);
    }
    const RecordType oldType = field->getRecordType();
    // What the field shows before it changes kind: "Keep" keeps it.
    const QString shownSize = field->data(RT::SizeColumn, Qt::DisplayRole).toString();
    const QString shownDecimals = field->data(RT::DecimalsColumn, Qt::DisplayRole).toString();
    // Only the direction is carried over from the old kind. Type, variable length and reference
    // are decided anew, so nothing of the former type remains set.
    RecordType newType = RT::Variable | (oldType & (RT::Output | RT::Input));
    if (!refTable.isEmpty() && !refField.isEmpty())
        newType |= RT::Referenced;
    const RecordVariable variable(typeText, varl);
    QString code;
    QVariant sample;
    // The same three results as in addRecordValue: kind, letter and form of the sample. A type not
    // listed counts here as alphanumeric with fixed length.
    switch (variable.type) {
    case RecordVariable::Numeric:
        newType |= RT::Numeric;
        code = QStringLiteral("N");
        sample = simulation.toDouble();
        break;
    case RecordVariable::Unicode:
        newType |= RT::Unicode;
        code = QStringLiteral("U");
        sample = simulation;
        break;
    case RecordVariable::UnicodeVarlength:
        newType |= RT::Unicode | RT::Varlength;
        code = QStringLiteral("U");
        sample = simulation;
        break;
    case RecordVariable::AlphaNumericVarlength:
        newType |= RT::Alpha | RT::Varlength;
        code = QStringLiteral("A");
        sample = simulation;
        break;
    default:
        newType |= RT::Alpha;
        code = QStringLiteral("A");
        sample = simulation;
        break;
    }
    // Direct changes of the item become commands of the macro as well.
    const auto changeDirectly = [this, field, &text](const std::function<void()> &change) {
        const FieldState before = FieldState::of(field);
        change();
        if (getUndoStack())
            addCommandToStack(new FieldStateCommand(this, field, before, FieldState::of(field), text));
    };

    // The new kind before the sizes: a field reads a written size by its kind (a referenced one
    // as database size and change), so sizes written under the old kind would be stored as 0.
    changeDirectly([field, newType, &code] {
        // The codes are in place before the kind is applied, because setRecordType also writes the
        // type attributes of the element.
        if (newType & RT::Referenced) {
            field->setTypeCode(code);
            field->setOrgTypeCode(code);
        }
        field->setRecordType(newType);
    });
    // Without a reference the three reference columns are emptied. Size and decimals are touched
    // only if the reference supplies them.
    if (!(newType & RT::Referenced)) {
        setData(field, RT::TableColumn, QString(), Qt::EditRole, options);
        setData(field, RT::FieldColumn, QString(), Qt::EditRole, options);
        setData(field, RT::ReferenceColumn, QString(), Qt::EditRole, options);
        if (!size.isEmpty())
            setData(field, RT::SizeColumn, size.toInt(), Qt::EditRole, options);
        if (!decimals.isEmpty())
            setData(field, RT::DecimalsColumn, decimals.toInt(), Qt::EditRole, options);
    } else {
        const auto referencedSize = [&](int column, const QString &value, int lowest, const QString &shown) {
            const QVariant current = field->data(column, Qt::EditRole);
            RecordFieldSize fieldSize = current.userType() == qMetaTypeId<RecordFieldSize>()
                ? qvariant_cast<RecordFieldSize>(current)
                : RecordFieldSize();
            fieldSize.fromReference = 1;
            // The reference supplies the original size, and the deviation is kept beside it. A
            // plain field showing 12 that gets a reference of size 10 stores 10 with the change
            // "12" when the user keeps his size, and 10 without a change when he overwrites. A
            // field that already had a reference keeps its former change.
            fieldSize.setOrgValue(qMax(lowest, value.toInt()));
            if (!keep)
                fieldSize.setChange(QString());
            else if (!(oldType & RT::Referenced))
                fieldSize.setChange(shown);
            setData(field, column, QVariant::fromValue(fieldSize), Qt::EditRole, options);
        };
        // A size is at least 1, while 0 is a proper number of decimals.
        if (!size.isEmpty())
            referencedSize(RT::SizeColumn, size, 1, shownSize);
        if (!decimals.isEmpty())
            referencedSize(RT::DecimalsColumn, decimals, 0, shownDecimals);
        setData(field, RT::TableColumn, refTable, Qt::EditRole, options);
        setData(field, RT::FieldColumn, refField, Qt::EditRole, options);
    }
    // Written after the sizes, when the item already has its new kind.
    setData(field, RT::TypeColumn, QVariant::fromValue(variable), Qt::EditRole, options);
    setData(field, RT::SimulationColumn, sample, Qt::DisplayRole, options);
    // An empty comment or direction means that the reference says nothing about it, so the field
    // keeps its own.
    if (!comment.isEmpty())
        setData(field, RT::CommentColumn, comment, Qt::EditRole, options);
    if (!ioType.isEmpty()) {
        RecordDirection direction(RecordDirection::Both, false);
        direction.setDirection(ioType);
        setData(field, RT::IOColumn, QVariant::fromValue(direction), Qt::EditRole, options);
    }
    endCommandMacro(text);
    return true;
}
