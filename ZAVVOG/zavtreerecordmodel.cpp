#include "zavtreerecordmodel.h"

#include "assignmentstring.h"
#include "conditionstring.h"
#include "zavtreeattributeitem.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavtreeprompt.h"
#include "zavxml.h"

#include <QColor>
#include <QRegularExpression>

#include <QSet>
#include <QSize>
#include <QTimer>

class ZAVTreeRecordModelPrivate
{
public:
    QMap<ZAVTreeItem *, QString> previousValues;
    ZAVTreeRecordItem *removedItemParent = nullptr;
    QMap<QString, Qt::GlobalColor> textColorRequests;
    QTimer *decorationTimer = nullptr;
    QString displayName;
    QHash<ZAVTreeRecordItem *, QString> functionAssignments;
    ZAVTreePrompt *prompt = nullptr;
};

namespace {

using RT = ZAVTreeRecordItem;

bool hasAll(const ZAVTreeItem *item, ZAVTreeRecordItem::RecordType mask)
{
    auto *record = qobject_cast<const ZAVTreeRecordItem *>(item);
    return record && record->isRecordType(mask);
}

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

    ZAVTreeItem *referenceRoot = getRootItem();
    auto *root = new ZAVTreeRecordItem;
    setRootItem(root);
    delete referenceRoot;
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
    for (const Header &h : headers) {
        root->setData(h.column, QString::fromLatin1(h.text), Qt::EditRole);
        root->setData(h.column, QSize(h.width, 25), Qt::SizeHintRole);
        root->setData(h.column, int(Qt::AlignLeft), Qt::TextAlignmentRole);
    }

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

ZAVTreeRecordItem *ZAVTreeRecordModel::findSubDisplayItem(const QString &name) const
{
    for (ZAVTreeRecordItem *subDisplay : getSubDisplayItems()) {
        if (subDisplay->getName() == name)
            return subDisplay;
    }
    return nullptr;
}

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

QString ZAVTreeRecordModel::getControlFormatName(ZAVTreeItem *subDisplay) const
{
    ZAVTreeItem *item = subDisplay ? subDisplay : getDisplayRootItem();
    const QList<ZAVTreeRecordItem *> controls = filterRecordChildren(item, RT::Ctl);
    return controls.isEmpty() ? QString() : controls.first()->getName();
}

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

int ZAVTreeRecordModel::getInsertRow(ZAVTreeItem *parent, RecordType kind, int row)
{
    if (!parent)
        return row;
    const auto child = [parent](int r) { return parent->child(r); };
    const int count = parent->childCount();
    if (kind == RecordType(RT::Function)) {
        if (row < 1)
            return row;
        for (int r = row; r > 0; --r) {
            if (hasAll(child(r - 1), RT::Function))
                return r;
        }
        return 0;
    }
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
    int r = row;
    while (r < count) {
        ZAVTreeItem *c = child(r);
        if (c && !hasAny(c, RT::Indicator | RT::Function))
            return r;
        ++r;
    }
    return r;
}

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

ZAVTreePrompt *ZAVTreeRecordModel::promptFor(const ZAVTreeItem *item)
{
    auto *model = item ? qobject_cast<ZAVTreeRecordModel *>(item->getModel()) : nullptr;
    return model ? model->getPrompt() : ZAVTreePrompt::messageBoxes();
}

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
    int posOut = 1;
    int posIn = 1;
    for (ZAVTreeRecordItem *child : filterRecordChildren(item, RecordType())) {
        const int length = child->data(RT::SizeColumn, Qt::DisplayRole).toInt();
        const RecordType t = child->getRecordType();
        if (t & (RT::Function | RT::Varlength))
            continue;
        if (t & RT::Output) {
            child->setData(RT::OutColumn, posOut, Qt::EditRole);
            posOut += length;
        } else {
            child->setData(RT::OutColumn, 0, Qt::EditRole);
        }
        if (t & RT::Input) {
            child->setData(RT::InColumn, posIn, Qt::EditRole);
            posIn += length;
        } else {
            child->setData(RT::InColumn, 0, Qt::EditRole);
        }
    }
    QDomElement element = item->getDomElement();
    if (!element.isNull()) {
        element.setAttribute(QStringLiteral("lengthOut"), QString::number(posOut - 1));
        element.setAttribute(QStringLiteral("lengthIn"), QString::number(posIn - 1));
    }
}

void ZAVTreeRecordModel::recordTextColoring(QString assignment, Qt::GlobalColor colour)
{
    d->textColorRequests.insert(assignment, colour);
    d->decorationTimer->start();
}

void ZAVTreeRecordModel::slotDeleteItems(QStringList assignments)
{
    Q_UNUSED(assignments)
}

void ZAVTreeRecordModel::slotRenameSubdisplay(QString oldName, QString newName)
{
    Q_UNUSED(oldName)
    Q_UNUSED(newName)
}

void ZAVTreeRecordModel::updateDecoration()
{
    ZAVTreeItem *root = getRootItem();
    if (!root || d->textColorRequests.isEmpty())
        return;
    ZAVTreeItem *format = nullptr;
    for (auto it = d->textColorRequests.constBegin(); it != d->textColorRequests.constEnd(); ++it) {
        AssignmentString assignment;
        if (!assignment.setAssignmentString(it.key()) || !assignment.isValid())
            continue;
        if (!format || format->objectName() != assignment.getFormat()) {
            const QList<ZAVTreeItem *> formats = root->findChildItems(false, assignment.getFormat());
            if (formats.size() != 1)
                continue;
            format = formats.first();
        }
        const QList<ZAVTreeItem *> fields = format->findChildItems(false, assignment.getField());
        if (fields.size() == 1)
            fields.first()->setData(0, QColor(it.value()), Qt::ForegroundRole);
    }
    d->textColorRequests.clear();
}

bool ZAVTreeRecordModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    auto *record = qobject_cast<ZAVTreeRecordItem *>(getItem(index));
    if (index.isValid() && record && index.column() == RT::NameColumn && role == Qt::EditRole
        && !(record->getRecordType() & RT::Header) && value.userType() != qMetaTypeId<NameColumnFunction>()
        && record->ZAVTreeItem::differsFromData(RT::NameColumn, value, role)) {
        QString title;
        QString text;
        if (!record->checkName(value.toString(), Qt::CaseInsensitive, &title, &text)) {
            if (!title.isEmpty())
                getPrompt()->critical(title, text, QMessageBox::Ok);
            return false;
        }
    }
    return ZAVTreeModel::setData(index, value, role);
}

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

bool formatSelected(const QDomElement &format, int filter)
{
    const QString type = format.attribute(QStringLiteral("type"));
    return (filter & ZAVTreeRecordModel::AllFormats)
        || ((filter & ZAVTreeRecordModel::ControlFormats) && type == QLatin1String("CTL"))
        || ((filter & ZAVTreeRecordModel::SubfileFormats) && type == QLatin1String("SFL"))
        || ((filter & ZAVTreeRecordModel::NonSubfileFormats) && type != QLatin1String("SFL"));
}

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
                if ((filter & ZAVTreeRecordModel::OutputIndicators) && value.nodeName() != QLatin1String("Indicator"))
                    continue;
                names.append(value.attribute(QStringLiteral("Name")));
            }
        }
        list->append(qMakePair(format.attribute(QStringLiteral("Name")), names));
    }
}

QHash<QString, QStringList> toHash(const QList<QPair<QString, QStringList>> &list)
{
    QHash<QString, QStringList> hash;
    for (const auto &entry : list)
        hash.insert(entry.first, entry.second);
    return hash;
}

} // namespace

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

ZAVTreeRecordItem *ZAVTreeRecordModel::findRecordValue(const QString &valueName, const QString &formatName) const
{
    auto *format = qobject_cast<ZAVTreeRecordItem *>(findRecordItem(formatName));
    if (!format || !(format->getRecordType() & RT::Format))
        return nullptr;
    return qobject_cast<ZAVTreeRecordItem *>(findValueInFormat(valueName, format));
}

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
    if (!insertItem(root, item, row, options)) {
        if (!item->parentItem())
            delete item;
        return nullptr;
    }
    return item;
}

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
    item->setBound();
    QDomElement element = getRecordRoot().ownerDocument().createElement(QStringLiteral("Format"));
    element.setAttribute(QStringLiteral("LVLCHK"), QString());
    element.setAttribute(QStringLiteral("lengthIn"), QStringLiteral("0"));
    element.setAttribute(QStringLiteral("lengthOut"), QStringLiteral("0"));
    element.setAttribute(QStringLiteral("Name"), name);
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
    item->setRecordType(type);
    if (!insertItem(subDisplay, item, 0, options)) {
        if (!item->parentItem())
            delete item;
        return nullptr;
    }
    return item;
}

ZAVTreeRecordItem *ZAVTreeRecordModel::addRecordValue(const QString &formatName, int row, RecordType kind,
                                                      const QHash<QString, QString> &properties, ActionOptions options)
{
    ZAVTreeItem *format = findRecordItem(formatName);
    return format ? addRecordValue(format, row, kind, properties, options) : nullptr;
}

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
    if (function)
        options |= KeepDocument;
    else
        item->setDomElement(formatItem->getDomElement().ownerDocument().createElement(QStringLiteral("Dummy")));
    RecordDirection direction;
    direction.setDirection(ioType);
    const QVariant typeValue = QVariant::fromValue(typeCode);
    const QVariant directionValue = QVariant::fromValue(direction);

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
        const bool referenced = !refField.isEmpty() && !refTable.isEmpty();
        if (referenced)
            f |= RT::Referenced;
        QString letter;
        QVariant sample = simulation;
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
        if (!referenced) {
            item->setData(RT::TableColumn, QString(), Qt::EditRole);
            item->setData(RT::FieldColumn, QString(), Qt::EditRole);
            item->setData(RT::ReferenceColumn, QString(), Qt::EditRole);
            item->setData(RT::SizeColumn, size.toInt(), Qt::EditRole);
            if (!decimalsText.isEmpty())
                item->setData(RT::DecimalsColumn, decimals, Qt::EditRole);
        } else {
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
        item->ZAVTreeItem::setData(RT::NameColumn, name, Qt::EditRole);
        item->getDomElement().setAttribute(QStringLiteral("Name"), name);
    }
    row = getInsertRow(formatItem, kind, row);
    if (!insertItem(formatItem, item, row, options)) {
        if (!item->parentItem())
            delete item;
        return nullptr;
    }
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
        if (functionKind != FunctionVariable::SflNxtChg) {
            NameColumnFunction names(functionKind);
            names.formatName = functionFormat;
            item->ZAVTreeItem::setData(RT::NameColumn, QVariant::fromValue(names), Qt::EditRole);
        }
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

bool ZAVTreeRecordModel::addRecordValuesFromDocument(const QString &subDisplayName, const QString &formatName,
                                                     const QDomDocument &defaults, ActionOptions options)
{
    auto *format = qobject_cast<ZAVTreeRecordItem *>(
        findFormatInSubDisplay(formatName, findSubDisplayItem(subDisplayName)));
    if (!format)
        return false;
    options &= ~ActionOptions(RecordUndo | EmitItemSignals);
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
