#include "zavtreerecordmodel.h"

#include "zavtreeobjectmodel.h"
#include "zavtreeprompt.h"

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
    for (const QString &name : getFormatNames(RecordType(0xFFFFFFFFu), QString()))
        taken.insert(name);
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
    Q_UNUSED(index)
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
    d->textColorRequests.clear();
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
