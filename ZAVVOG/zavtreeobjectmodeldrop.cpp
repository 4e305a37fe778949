// Drag and drop, copy and paste of the object tree (ZAVTreeObjectModel): the drag data of a row,
// the routing of a dropped QMimeData to its handler, and the handlers that move, copy, create
// and paste objects and drop record fields, conditions and phrases onto them.

#include "zavtreeobjectmodel.h"

#include "conditionstring.h"
#include "dataformaterfieldtypes.h"
#include "duravo.h"
#include "formwizard.h"
#include "logmodule.h"
#include "treexmlbounds.h"
#include "zavitemroles.h"
#include "zavtreeattributeitem.h"
#include "zavtreemultiattributeitem.h"
#include "zavtreeobjectitem.h"
#include "zavtreeprompt.h"
#include "zavtreerecordmodel.h"
#include "zavxml.h"

#include <QApplication>
#include <QGuiApplication>
#include <QClipboard>
#include <QCursor>
#include <QDataStream>
#include <QDomDocument>
#include <QMimeData>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <QtEndian>

#include <functional>

namespace {

using A = ZAVTreeAttributeItem;
using Options = ZAVTreeModelTypes::ActionOptions;

// The item formats carry the class names of the tree items, because mimeData() uses the class name
// of the dragged item as its format. Renaming a class without its constant here would leave
// dispatchDrop() with a format it does not know.
const QString kObjectFormat = QStringLiteral("ZAVTreeObjectItem");
const QString kCatalogFormat = QStringLiteral("ZAVTreeCatalogItem");
const QString kRecordFormat = QStringLiteral("ZAVTreeRecordItem");
const QString kAttributeFormat = QStringLiteral("ZAVTreeAttributeItem");
const QString kTextFormat = QStringLiteral("ZAVTreeTextItem");
const QString kPasteFormat = QStringLiteral("CopyPasteMimeData");
const QString kLog = QStringLiteral("Scenor");

// Edits made for the user: undo command, hooks, item signal; no simulation per edit.
const Options kDropEdit = Options(0x1F);
// The same option bits as kDropEdit without the lowest one: 0x1F is 11111 in binary, 0x1E is
// 11110.
const Options kDeleteEdit = Options(0x1E);

// One undo step around a handler. A macro the caller already opened is the caller's: the handler
// adds to it and leaves it open. Without an undo stack there is none and edits are made directly.
class DropMacro
{
public:
    // Ownership is settled once, here: an undo stack must exist and no macro may be open. A
    // handler started from within another handler therefore finds the outer macro open and joins
    // it instead of starting a second step.
    DropMacro(ZAVTreeModel *model, const QString &text)
        : mModel(model)
        , mText(text)
        , mOwn(model->getUndoStack() && model->getOpenMacroText().isEmpty())
    {
        if (mOwn)
            mModel->beginCommandMacro(mText);
    }
    // A handler that returns early without calling discard() keeps its edits: the destructor
    // closes the macro as a normal undo step.
    ~DropMacro() { keep(); }
    DropMacro(const DropMacro &) = delete;
    DropMacro &operator=(const DropMacro &) = delete;

    // Turns false after keep() or discard(), so it has to be asked before either of them.
    bool isOwn() const { return mOwn; }
    void keep()
    {
        if (mOwn)
            mModel->endCommandMacro(mText);
        // Clearing the flag makes a later keep(), and with it the destructor, do nothing; the
        // macro is ended exactly once.
        mOwn = false;
    }
    // Ends the open macro and undoes what was done under it.
    void discard(bool alsoForeign = false)
    {
        // Without alsoForeign a macro of the caller stays open and its edits stay in place, so a
        // handler running inside one has to take back its own work by other means, as
        // dropCatalogItem() does with removeItem().
        if (mOwn || alsoForeign)
            mModel->closeCommandMacro(false);
        mOwn = false;
    }

private:
    ZAVTreeModel *mModel;
    QString mText;
    bool mOwn;
};

// The catalogue drop and the paste build many items: the simulation waits until they are done.
class SimulationPause
{
public:
    // Pauses can be nested: an inner one finds the simulation already off and restores "off", and
    // only the outermost one switches it on again. It also restores the state on each early
    // return.
    explicit SimulationPause(ZAVTreeModel *model)
        : mModel(model)
        , mWasOn(model->isSimulationEnabled())
    {
        mModel->setSimulationEnabled(false);
    }
    ~SimulationPause() { mModel->setSimulationEnabled(mWasOn); }
    SimulationPause(const SimulationPause &) = delete;
    SimulationPause &operator=(const SimulationPause &) = delete;

private:
    ZAVTreeModel *mModel;
    bool mWasOn;
};

class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so each one set must be restored once; tying both to
    // the object's lifetime covers the early returns of the handler.
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// One value per key. Where a key may occur several times, as in a catalogue entry, the handler
// uses convertToMultiHash() instead.
QHash<QString, QString> payload(const QMimeData *data)
{
    return GetDuravo()->convertToHash(ZAVTreeModel::decodeMimeData(data));
}

// Format and field names go into condition expressions: only plain names.
bool isPlainName(const QString &text)
{
    // At least one character is required, so a missing format or field name is refused as well.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return name.match(text).hasMatch();
}

// Returns null when no record link is set or when the link belongs to another kind of model;
// callers have to handle both as "no records".
ZAVTreeRecordModel *linkedRecordModel(const ZAVTreeObjectModel *model)
{
    ZAVTreeItem *link = model->getRecordLink();
    return link ? qobject_cast<ZAVTreeRecordModel *>(link->getModel()) : nullptr;
}

QDomDocument displayDocument(const ZAVTreeModel *model)
{
    // A QDomDocument is a shared handle, so nodes imported through the returned value belong to
    // the display's own document. Without a root item the document is null.
    ZAVTreeItem *root = model->getRootItem();
    return root ? root->getDomElement().ownerDocument() : QDomDocument();
}

// A cut object waits outside the tree: its QObject parent is the model and it has no parent item.
ZAVTreeObjectItem *findDetachedObjectItem(const ZAVTreeObjectModel *model, quintptr address)
{
    const QList<ZAVTreeObjectItem *> items =
        model->findChildren<ZAVTreeObjectItem *>(QString(), Qt::FindDirectChildrenOnly);
    for (ZAVTreeObjectItem *item : items) {
        // The address comes from drag data and may be stale. It is only compared with the
        // addresses of living children and never dereferenced, so an item deleted meanwhile is
        // simply not found.
        if (reinterpret_cast<quintptr>(item) == address && !item->parentItem() && item != model->getRootItem())
            return item;
    }
    return nullptr;
}

// The names a drop has to keep free: those the display used when the drop began and those the
// drop handed out since. Taken once per drop, so that naming many new objects does not walk the
// whole tree for each of them.
class FreeNames
{
public:
    explicit FreeNames(const ZAVTreeObjectModel *model)
    {
        const QHash<QString, ZAVTreeItem *> used = model->usedObjectNames();
        for (auto it = used.constBegin(); it != used.constEnd(); ++it)
            mUsed.insert(it.key());
    }
    bool isFree(const QString &name) const { return !mUsed.contains(name); }
    void take(const QString &name) { mUsed.insert(name); }
    // The pointer refers to the live set: names taken later in the drop are visible through it at
    // once. It is valid only as long as this object lives.
    const QSet<QString> *names() const { return &mUsed; }
    // The rule of ZAVTreeObjectModel::uniqueObjectName over these names; the name is not taken
    // yet (an object takes it once it carries it). Names are only ever taken during a drop, so
    // the lowest free counter of a base only grows: the search goes on where the last one for
    // that base stopped.
    QString nextUnique(const QString &baseName)
    {
        QString base = baseName.isEmpty() ? QStringLiteral("Dummy") : baseName;
        static const QRegularExpression counter(QStringLiteral("[0-9]{3}$"));
        // An existing counter is dropped so that it is replaced and not extended: "Field007" gives
        // the base "Field", and with Field001 and Field002 in use the result is "Field003", not
        // "Field007001".
        if (counter.match(base).hasMatch())
            base.chop(3);
        // A base seen for the first time starts at 0 in the hash and is raised to 1 below. The
        // reference stays valid during the search because nothing is inserted into the hash
        // meanwhile.
        qint64 &n = mNextCounter[base];
        for (n = qMax<qint64>(n, 1);; ++n) {
            // Padding never shortens: 7 becomes "007", while 1000 stays "1000", so the search does
            // not end at 999.
            const QString candidate = base + QString::number(n).rightJustified(3, QLatin1Char('0'));
            // The counter stays on the returned candidate. If the caller does not take the name,
            // the next call offers the same one again; if it does, the next call finds it used and
            // moves on.
            if (!mUsed.contains(candidate))
                return candidate;
        }
    }
    // Gives the object the next unique name of the base; the name is taken whatever the
    // object's rules answer, so that no later object gets it.
    void rename(ZAVTreeObjectItem *item, const QString &baseName)
    {
        const QString name = nextUnique(baseName);
        // The name is taken only after this call. While setData() runs, the set handed to the
        // model does not contain it yet, so the object's new name does not count as used by
        // another.
        item->setData(0, name, Qt::EditRole);
        mUsed.insert(name);
    }

private:
    QSet<QString> mUsed;
    QHash<QString, qint64> mNextCounter;
};

// The model answers name questions from the drop's names while the drop runs.
class DropNamesInUse
{
public:
    // The names must outlive this object, since the model is given a bare pointer to their set.
    // Handlers declare the FreeNames first, and so it is destroyed last.
    DropNamesInUse(std::function<void(const QSet<QString> *)> set, const FreeNames &names)
        : mSet(std::move(set))
    {
        mSet(names.names());
    }
    // Resets the pointer on every way out of the handler; otherwise the model would go on reading
    // a set that no longer exists.
    ~DropNamesInUse() { mSet(nullptr); }
    DropNamesInUse(const DropNamesInUse &) = delete;
    DropNamesInUse &operator=(const DropNamesInUse &) = delete;

private:
    std::function<void(const QSet<QString> *)> mSet;
};

} // namespace

// --- drag data and dispatch ----------------------------------------------------------------------

QStringList ZAVTreeObjectModel::mimeTypes() const
{
    return {kObjectFormat, kCatalogFormat, kRecordFormat, kAttributeFormat, kPasteFormat};
}

QMimeData *ZAVTreeObjectModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    // Only the first index is dragged; a selection of several rows yields the data of one.
    const QModelIndex &first = indexes.first();
    if (first.row() < 0 || first.column() < 0 || first.model() != this)
        return nullptr;
    ZAVTreeItem *item = getItem(first);
    const QDomElement element = item ? item->getDomElement() : QDomElement();
    if (element.isNull())
        return nullptr;
    QDomDocument drag = ZAVXml::createDomDocument(QStringLiteral("DragAndDrop"), QStringLiteral("ROOT"),
                                                  QStringLiteral("utf-8"));
    // importNode() makes a deep copy for the new document. Appending the element itself would take
    // it out of the display.
    drag.documentElement().appendChild(drag.importNode(element, true));

    // The address only ever names an item again when the identity is this model's (see dropObjectItem).
    const qint64 address = qToLittleEndian(qint64(reinterpret_cast<intptr_t>(item)));
    const QByteArray addressBytes(reinterpret_cast<const char *>(&address), sizeof address);
    ZAVTreeItem *parent = item->parentItem();
    // Each piece is key, "#=#" and value, and the pieces are joined with "#SEP#". The element text
    // and the address are base64, whose alphabet has no "#", so neither can contain a separator.
    const QStringList pieces{
        QStringLiteral("UUID#=#%1").arg(getUuid().toString()),
        QStringLiteral("ObjectParentName#=#%1").arg(parent ? parent->data(0, Qt::EditRole).toString() : QString()),
        QStringLiteral("ObjectDomElement#=#%1").arg(QString::fromLatin1(drag.toString(4).toUtf8().toBase64())),
        QStringLiteral("Address#=#%1").arg(QString::fromLatin1(addressBytes.toBase64()))};
    auto *mime = new QMimeData;
    // The class name as format lets the receiver route the data without decoding it: an object row
    // arrives as kObjectFormat, which leads to dropObjectItem().
    mime->setData(QString::fromLatin1(item->metaObject()->className()),
                  encodeMimeText(pieces.join(QStringLiteral("#SEP#"))));
    return mime;
}

bool ZAVTreeObjectModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                      const QModelIndex &parent)
{
    return dispatchDrop(data, action, row, column, parent, nullptr);
}

// followUp is a second payload to be applied to what the first one creates. Only dropCatalogItem()
// reads it; a plain drop from a view passes none.
bool ZAVTreeObjectModel::dispatchDrop(const QMimeData *data, Qt::DropAction action, int row, int column,
                                      const QModelIndex &parent, const QMimeData *followUp)
{
    if (!data)
        return false;
    // The first matching format wins, so the order matters when the data carries several.
    // Condition data also holds a kRecordFormat part, which dropCondition() reads; testing the
    // record format first would send it to dropRecordVariable().
    if (data->hasFormat(kPasteFormat))
        return pasteObjects(data, action, row, column, parent, followUp);
    if (data->hasFormat(kAttributeFormat))
        return dropCondition(data, action, row, column, parent, followUp);
    if (data->hasFormat(kRecordFormat))
        return dropRecordVariable(data, action, row, column, parent, followUp, kDropEdit);
    if (data->hasFormat(kCatalogFormat))
        return dropCatalogItem(data, action, row, column, parent, followUp);
    if (data->hasFormat(kObjectFormat))
        return dropObjectItem(data, action, row, column, parent, followUp);
    if (data->hasFormat(kTextFormat))
        return dropTranslation(data, action, row, column, parent, followUp);
    return false;
}

// --- objects --------------------------------------------------------------------------------------

bool ZAVTreeObjectModel::dropObjectItem(const QMimeData *data, Qt::DropAction action, int row, int,
                                        const QModelIndex &parent, const QMimeData *)
{
    // Moves an object within this model, found by its address, or builds a copy from the element
    // text. A cut object is pasted by the move branch too, since it still exists outside the tree.
    const QHash<QString, QString> entries = payload(data);
    ZAVTreeItem *parentItem = getItem(parent);
    auto *target = qobject_cast<ZAVTreeObjectItem *>(parentItem);
    if (row < 0) {
        // Dropped onto an item: the object goes in front of it.
        if (!target)
            return false;
        row = parentItem->row();
        target = qobject_cast<ZAVTreeObjectItem *>(parentItem->parentItem());
    }
    // Covers a target that is no object as well as the root: objects are not dropped directly
    // below the root item.
    if (!target || target == getRootItem())
        return false;

    // A missing or unreadable UUID gives a null QUuid, which would equal the identity of a model
    // that has none; the second test keeps such data out of the address branch.
    const bool sameModel = QUuid(entries.value(QStringLiteral("UUID"))) == getUuid() && !getUuid().isNull();
    if (sameModel && action == Qt::MoveAction) {
        const QByteArray addressBytes = QByteArray::fromBase64(entries.value(QStringLiteral("Address")).toLatin1());
        // qFromLittleEndian() reads eight bytes whatever the length of the array, so any other
        // size is refused before it is called.
        if (addressBytes.size() != int(sizeof(qint64)))
            return false;
        const quintptr address = quintptr(qFromLittleEndian<qint64>(addressBytes.constData()));
        ZAVTreeObjectItem *source = findLiveObjectItem(address);
        if (!source)
            source = findDetachedObjectItem(this, address);
        if (!source || source == getRootItem())
            return false;
        // An object must not go below itself.
        for (ZAVTreeItem *up = target; up; up = up->parentItem()) {
            // The walk starts at the target itself, so dropping an object into itself is refused
            // along with dropping it into one of its descendants.
            if (up == source)
                return false;
        }
        // The row was counted with the source still in place. With children A, B, C, D, moving A
        // to row 3 means "in front of D"; once A is gone D stands at row 2, so the row is reduced
        // by one. A source behind the row changes nothing.
        if (source->parentItem() == target && source->row() < row)
            --row;
        bool done = false;
        // An object without a parent was cut before. It is inserted as the very same item, not
        // rebuilt from its text.
        if (!source->parentItem()) {
            done = insertItem(target, source, row, kDropEdit);
            if (done) {
                // The clipboard now offers a copy of the object; it owns what it is given.
                auto *copy = new QMimeData;
                for (const QString &format : data->formats())
                    copy->setData(format, data->data(format));
                // The object is back in the tree now, so a second paste must not move it again;
                // marked as a copy, the clipboard content can be used repeatedly.
                copy->setProperty("action", QStringLiteral("CopyAction"));
                // The clipboard needs a QGuiApplication. In a program without one nobody takes
                // over the data, so it has to be deleted here.
                if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                    QGuiApplication::clipboard()->setMimeData(copy, QClipboard::Clipboard);
                else
                    delete copy;
            }
        } else {
            done = moveItem(source, target, row, kDropEdit);
        }
        if (done)
            emit signalSelectItems(index(source, 0));
        return done;
    }
    // Moves have returned above, so this refuses what is neither move nor copy, such as a link.
    // Data of another model passes with any action and is treated as a copy; its source is not
    // touched here.
    if (sameModel && action != Qt::CopyAction)
        return false;

    // A copy from the element text: of another model, another program, or a copy asked for.
    QDomDocument text;
    const QByteArray xml = QByteArray::fromBase64(entries.value(QStringLiteral("ObjectDomElement")).toLatin1());
    if (xml.isEmpty())
        return false;
    QString error;
    if (!ZavvogInternal::parseBoundedXml(xml, &text, &error)) {
        ZAVLOG(WARNING, kLog) << QStringLiteral("Dropped object refused: its element text is unreadable: %1").arg(error);
        return false;
    }
    // mimeData() wraps the element in a ROOT element, so the object is the first child of the
    // document element.
    const QDomElement dragged = text.documentElement().firstChildElement();
    QDomElement rootElement = getRootItem() ? getRootItem()->getDomElement() : QDomElement();
    if (dragged.isNull() || rootElement.isNull())
        return false;
    // Taken before the copy enters the tree, so the set holds the names of the existing objects
    // and not those the copy brings along.
    FreeNames names(this);
    const DropNamesInUse inUse([this](const QSet<QString> *set) { setDropNames(set); }, names);
    QDomElement copy = rootElement.ownerDocument().importNode(dragged, true).toElement();
    // The element needs a place in the display's document before an item is created from it; the
    // root element serves as the first one.
    rootElement.appendChild(copy);
    DropMacro macro(this, tr("Drop Object: %1").arg(copy.tagName()));
    ZAVTreeObjectItem *made =
        ZAVTreeObjectItem::createFromElement(copy, this, target, row < 0 ? target->childCount() : row, kDropEdit);
    if (!made) {
        macro.discard();
        // Undoing may already have moved or removed the element, so it is taken out only if it
        // still hangs where it was put.
        if (copy.parentNode() == rootElement)
            rootElement.removeChild(copy);
        return false;
    }
    static const QSet<QString> keepNames{QStringLiteral("ValueEntries"), QStringLiteral("ValueEntry"),
                                         QStringLiteral("VE"),           QStringLiteral("TR"),
                                         QStringLiteral("Text"),         QStringLiteral("DDE")};
    QList<ZAVTreeObjectItem *> renamed{made};
    renamed << ZAVTreeObjectItem::collectChildObjects(made, false);
    for (ZAVTreeObjectItem *item : qAsConst(renamed)) {
        // Unlike a paste, a copy is always renamed, from its type: a copied "Label" called
        // "Customer" becomes "Label001" if that is free. The same is done for its child objects,
        // except for those that carry one of the fixed names.
        if (!keepNames.contains(item->objectName()))
            names.rename(item, item->getTypeName());
    }
    macro.keep();
    emit signalSelectItems(index(made, 0));
    return true;
}

bool ZAVTreeObjectModel::dropCatalogItem(const QMimeData *data, Qt::DropAction action, int row, int column,
                                         const QModelIndex &parent, const QMimeData *followUp)
{
    // Builds the XML element first, then the item from it, then lets the receivers of the signals
    // attach a format and a field. Each step that fails or is cancelled has to remove the element
    // as well as what the macro recorded.
    SimulationPause pause(this);
    QMultiHash<QString, QString> parameters = GetDuravo()->convertToMultiHash(decodeMimeData(data));
    if (!getRootItem() || getRootItem()->getDomElement().isNull())
        return false;
    const QString type = parameters.value(QStringLiteral("Name"));
    if (type.isEmpty()) {
        ZAVLOG(ERROR, kLog) << QStringLiteral("Can't drop object: No ObjectTypeName found.");
        return false;
    }
    // The type becomes an element name: a tag, optionally behind an upper-case namespace prefix.
    static const QRegularExpression typeName(QStringLiteral("^(?:[A-Z]+:)?[A-Za-z_][A-Za-z0-9_.-]*$"));
    // createElement() needs a valid tag name. "Label" and "AB:Label" pass; "ab:Label" and "Label
    // 1" do not.
    if (!typeName.match(type).hasMatch()) {
        ZAVLOG(ERROR, kLog) << QStringLiteral("Can't drop object: \"%1\" is no object type name.").arg(type);
        return false;
    }
    ZAVTreeItem *parentItem = getItem(parent);
    QDomElement parentElement = parentItem ? parentItem->getDomElement() : QDomElement();
    if (parentElement.isNull())
        return false;

    const bool namespaced = type.contains(QLatin1Char(':'));
    const QString localType = namespaced ? type.section(QLatin1Char(':'), 1, 1) : type;
    // Only attributes the type defines are set from the entry.
    const QStringList defined = ZAVTreeObjectItem::loadObjectAttributes(localType);
    QList<QPair<QString, QString>> attributes;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (!it.key().startsWith(QLatin1String("ATTR:")))
            continue;
        const QString name = it.key().mid(5);
        if (!defined.contains(name)) {
            ZAVLOG(WARNING, kLog)
                << QStringLiteral("Dropped object \"%1\": attribute \"%2\" is not defined for the type; skipped")
                       .arg(type, name);
            continue;
        }
        // A QMultiHash yields the values of one key from the newest to the oldest. Prepending
        // reverses this, so when an attribute is given twice the newest value is set last and
        // wins, as it would with value().
        attributes.prepend({name, it.value()});
    }

    QString name = type;
    // The object name is built from the local part only: "AB:Label" leaves "Label" as the base for
    // the counter.
    if (namespaced)
        name.remove(QRegularExpression(QStringLiteral("[A-Z]+:")));
    name = uniqueObjectName(name);

    DropMacro macro(this, tr("Drop Object: %1").arg(name));
    QDomElement element;
    if (namespaced) {
        const QString prefix = type.section(QLatin1Char(':'), 0, 0);
        // The prefix serves as the namespace URI as well: "AB:Label" becomes an element AB:Label
        // in the namespace "AB".
        element = parentElement.ownerDocument().createElementNS(prefix, prefix + QLatin1Char(':') + localType);
        parentElement.appendChild(element);
    } else {
        element = ZAVXml::createElement(parentElement, type);
    }
    for (const auto &attribute : qAsConst(attributes))
        element.setAttribute(attribute.first, attribute.second);
    // The element may have lost its parent by the time this runs, for instance after the macro was
    // undone, so the parent is checked first.
    auto removeElement = [&element]() {
        if (!element.parentNode().isNull())
            element.parentNode().removeChild(element);
    };

    const QStringList formatRequests = parameters.values(QStringLiteral("CMD:CreateSFLFormat"));
    for (const QString &request : formatRequests) {
        // A request counts only as a number of at least 1; "0", an empty value or other text
        // converts to 0 and is skipped.
        if (request.toInt() < 1)
            continue;
        ZAVTreeRecordModel *records = linkedRecordModel(this);
        if (!records) {
            ZAVLOG(DEBUG, kLog) << QStringLiteral("Dropped object \"%1\": no record model to choose a subfile format; "
                                                  "not asked")
                                       .arg(name);
            continue;
        }
        QString subDisplay;
        // The nearest enclosing SubDisplay narrows the list of formats to its own name. Outside of
        // any, the name stays empty.
        for (ZAVTreeItem *up = parentItem; up; up = up->parentItem()) {
            auto *object = qobject_cast<ZAVTreeObjectItem *>(up);
            if (object && object->getTypeName() == QLatin1String("SubDisplay")) {
                A::getAttributeStringByFlags(object, A::AttributeName, subDisplay);
                break;
            }
        }
        QStringList choices = records->getFormatNames(ZAVTreeRecordItem::Sfl, subDisplay);
        // The entry for a new format is always first and preselected. Below, choosing it is passed
        // on as an empty format name.
        choices.prepend(tr("New SFL-Format"));
        bool ok = false;
        const QString chosen = records->getPrompt()->getItem(
            tr("SFL format"), tr("Choose an existing or create a new subfile format!"), choices, 0, false, &ok);
        // Cancelling the question cancels the whole drop. No item exists yet, so only the element
        // has to go.
        if (!ok || chosen.isEmpty()) {
            removeElement();
            macro.discard();
            return false;
        }
        emit signalAssingFormatToObject(element, chosen == choices.first() ? QString() : chosen);
    }

    ZAVTreeObjectItem *made = ZAVTreeObjectItem::createFromElement(element, this, parentItem, row, kDropEdit);
    if (!made) {
        macro.discard();
        removeElement();
        return false;
    }
    if (followUp) {
        const QMultiHash<QString, QString> more = GetDuravo()->convertToMultiHash(decodeMimeData(followUp));
        // insert() on a QMultiHash adds and does not replace. For a key present in both payloads
        // value() then returns the one of the follow-up, since the newest entry comes first.
        for (auto it = more.constBegin(); it != more.constEnd(); ++it)
            parameters.insert(it.key(), it.value());
    }
    // Set after the merge, so that an ObjectName from the follow-up cannot hide the name this drop
    // has chosen.
    parameters.replace(QStringLiteral("ObjectName"), name);
    A::setAttributeValueByFlags(made, A::AttributeName, name, true);

    bool removeAgain = false;
    // The receiver answers through the reference, so the result is read right after the signal.
    // This relies on a direct connection.
    emit signalCreateFieldAndAssign(made, parameters, removeAgain);
    if (removeAgain) {
        // Under an undo step of its own the drop is undone whole and leaves no step behind.
        if (macro.isOwn())
            macro.discard();
        else
            removeItem(made, kDeleteEdit);
        return false;
    }
    // Runs while the macro is still open, so the follow-up's edits join the same undo step. Its
    // result is not looked at: the new object stays even if the follow-up is refused.
    if (followUp && (followUp->hasFormat(kTextFormat) || followUp->hasFormat(kRecordFormat)))
        dispatchDrop(followUp, action, row, column, parent, nullptr);
    macro.keep();
    emit signalModified(true);
    emit signalSelectItems(index(made, 0));
    return true;
}

// --- paste ----------------------------------------------------------------------------------------

bool ZAVTreeObjectModel::pasteObjects(const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent,
                                      const QMimeData *)
{
    // Works in two phases: names and formats are prepared in the parsed document and shown in the
    // wizard, and only then are items created from it. Up to the macro nothing in the tree is
    // changed, so every return before it leaves the display as it was.
    SimulationPause pause(this);
    ZAVTreeItem *root = getRootItem();
    if (!root || root->getDomElement().isNull())
        return false;
    const QByteArray bytes = data->data(kPasteFormat);
    QDomDocument document;
    QString error;
    // The size is tested before parsing, so oversized data is never handed to the XML parser.
    if (bytes.size() > MaxMimePayload || !ZavvogInternal::parseBoundedXml(bytes, &document, &error)) {
        ZAVLOG(ERROR, kLog) << QStringLiteral("Dropping item failed. Couln't read mimedata:");
        return false;
    }

    const QDomElement top = document.documentElement();
    QDomElement parameterList = top.firstChildElement(QStringLiteral("ParameterList"));
    if (!parameterList.isNull()) {
        const QDomNodeList replaces = parameterList.elementsByTagName(QStringLiteral("Replace"));
        // The entries are sorted into lists first: a QDomNodeList is live, and the changes to the
        // document below would make it be evaluated again.
        QList<QDomElement> names;
        QList<QDomElement> formats;
        QDomElement firstVariable;
        for (int i = 0; i < replaces.size(); ++i) {
            const QDomElement entry = replaces.at(i).toElement();
            const QString kind = entry.attribute(QStringLiteral("type"));
            if (kind == QLatin1String("Name"))
                names << entry;
            else if (kind == QLatin1String("Format"))
                formats << entry;
            else if (kind == QLatin1String("Variable") && firstVariable.isNull())
                firstVariable = entry;
        }
        // Adds a Name child with a name that is already in use. The entry is passed by value, but
        // a QDomElement is a handle, so the node in the document is changed. With no child yet,
        // the new one becomes the first.
        auto forbid = [&document](QDomElement entry, const QString &name) {
            QDomElement taken = document.createElement(QStringLiteral("Name"));
            taken.setAttribute(QStringLiteral("n"), name);
            entry.insertBefore(taken, entry.firstChild());
        };
        for (QDomElement entry : qAsConst(names)) {
            entry.setAttribute(QStringLiteral("newName"), uniqueObjectName(entry.attribute(QStringLiteral("oldName"))));
            const QHash<QString, ZAVTreeItem *> used = usedObjectNames();
            for (auto it = used.constBegin(); it != used.constEnd(); ++it)
                forbid(entry, it.key());
        }
        ZAVTreeRecordModel *records = linkedRecordModel(this);
        QStringList handedOut;
        for (QDomElement entry : qAsConst(formats)) {
            // A new name is proposed only when the entry asks for a new format and brings no name
            // of its own.
            const bool wantsNew = entry.attribute(QStringLiteral("list")) == QLatin1String("new")
                                  && entry.attribute(QStringLiteral("newName")).isEmpty();
            if (!records) {
                // Nothing to compare with: the format keeps its name.
                if (wantsNew)
                    entry.setAttribute(QStringLiteral("newName"), entry.attribute(QStringLiteral("oldName")));
                continue;
            }
            const QStringList recordNames = records->getFormatNames(
                ZAVTreeRecordItem::Format | ZAVTreeRecordItem::Sfl | ZAVTreeRecordItem::Ctl, QString());
            for (const QString &recordName : recordNames) {
                forbid(entry, recordName);
                // Field names are collected on the first Variable entry only; the other Variable
                // entries get no such list.
                if (!firstVariable.isNull()) {
                    for (const QString &field : ZAVTreeRecordModel::getRecordNames(records->findRecordItem(recordName)))
                        forbid(firstVariable, field);
                }
            }
            if (wantsNew) {
                // Proposed formats do not exist in the record model yet. Passing the names handed
                // out so far keeps two entries of one paste from getting the same one.
                const QString fresh = records->getNewFormatName(handedOut);
                handedOut << fresh;
                entry.setAttribute(QStringLiteral("newName"), fresh);
            }
        }
        // The wizard works on the document itself, so the object list is read from it again
        // afterwards. An empty parameter list skips the question.
        if (parameterList.hasChildNodes() && !FormWizard::run(&document))
            return false;
    }

    // Objects go below objects only: a paste onto an attribute row would hang them into the
    // attribute list.
    auto *target = qobject_cast<ZAVTreeObjectItem *>(getItem(parent));
    if (!target)
        return false;
    QDomDocument display = displayDocument(this);
    DropMacro macro(this, tr("Paste Objects"));
    ZAVTreeObjectItem *last = nullptr;
    // Filled before the first object is created and used for all of them, so a later object also
    // avoids the names taken by earlier ones.
    FreeNames names(this);
    const DropNamesInUse inUse([this](const QSet<QString> *set) { setDropNames(set); }, names);
    QList<QDomElement> objects;
    for (QDomElement e = document.documentElement().firstChildElement(QStringLiteral("ObjectList")).firstChildElement();
         !e.isNull(); e = e.nextSiblingElement())
        objects << e;
    for (const QDomElement &object : qAsConst(objects)) {
        QDomElement imported = display.importNode(object, true).toElement();
        ZAVTreeObjectItem *made = ZAVTreeObjectItem::createFromElement(imported, this, target, row, kDropEdit);
        if (!made) {
            // A failed paste closes the macro even if the caller opened it: objects already
            // created by this loop are undone, together with whatever else was done under that
            // macro.
            macro.discard(true);
            ZAVLOG(ERROR, kLog) << QStringLiteral("Couldn't create Object.");
            return false;
        }
        QList<ZAVTreeObjectItem *> renamed{made};
        renamed << ZAVTreeObjectItem::collectChildObjects(made, false);
        for (ZAVTreeObjectItem *item : qAsConst(renamed)) {
            QString current;
            // Objects without a name stay without one.
            if (!A::getAttributeStringByFlags(item, A::AttributeName, current) || current.isEmpty())
                continue;
            // A name no other object uses is free: the object keeps the name chosen in the
            // wizard instead of moving on to the next counter.
            if (names.isFree(current))
                names.take(current);
            else
                names.rename(item, current);
        }
        last = made;
    }

    const QDomElement fieldRequest = document.documentElement().firstChildElement(QStringLiteral("CreateFieldAndAssign"));
    if (!fieldRequest.isNull() && last) {
        // The attribute rows of the last pasted object become the field description: key from the
        // name column, text from the value column. The three entries below are inserted afterwards
        // and so replace attributes of the same key.
        QHash<QString, QString> fields;
        for (A *attribute : last->getAttributeItems())
            fields.insert(attribute->data(0, Qt::UserRole).toString(), attribute->data(1, Qt::DisplayRole).toString());
        fields.insert(QStringLiteral("MimeDataType"), kCatalogFormat);
        fields.insert(QStringLiteral("Name"), fieldRequest.firstChildElement().attribute(QStringLiteral("Name")));
        fields.insert(QStringLiteral("ObjectName"), last->objectName());
        bool removeAgain = false;
        emit signalCreateFieldAndAssign(last, fields, removeAgain);
        if (removeAgain) {
            removeItem(last, kDeleteEdit);
            return false;
        }
    }
    macro.keep();
    emit signalModified(true);
    // Without any object in the list nothing is selected, and the receiver gets an invalid index.
    emit signalSelectItems(last ? index(last, 0) : QModelIndex());
    // Hands over the document with the names set above and in the wizard, so that the formats can
    // be made to match the pasted objects.
    emit signalCreateFormat(document);
    return true;
}

// --- record fields, conditions, phrases --------------------------------------------------------------

namespace {

// The item a drop lands on: the child at row and column of the parent index when there is one,
// else the parent index's item.
ZAVTreeItem *dropTarget(const ZAVTreeModel *model, int row, int column, const QModelIndex &parent)
{
    // For a drop straight onto an item Qt passes -1 for row and column; the parent index is then
    // the item meant.
    const QModelIndex child = model->index(row, column, parent);
    return child.isValid() ? model->getItem(child) : model->getItem(parent);
}

} // namespace

// What a field does depends on where it lands: in the value column it becomes the value, in the
// name column a condition, and on an object it is assigned to the object as a whole.
bool ZAVTreeObjectModel::dropRecordVariable(const QMimeData *data, Qt::DropAction, int row, int column,
                                            const QModelIndex &parent, const QMimeData *, ActionOptions options)
{
    const QHash<QString, QString> field = payload(data);
    DropMacro macro(this, tr("Drop Recordvariable: ") + field.value(QStringLiteral("Name")));
    ZAVTreeItem *target = dropTarget(this, row, column, parent);
    const QString variable = field.value(QStringLiteral("VariableString"));

    auto writeValue = [&](ZAVTreeItem *item) {
        // With RecordUndo the value goes through the model's setData() and its undo command;
        // without it the item is written directly.
        return options.testFlag(RecordUndo) ? setData(item, 1, variable, Qt::EditRole, kDropEdit)
                                            : item->setData(1, variable, Qt::EditRole);
    };

    if (auto *attribute = qobject_cast<A *>(target)) {
        const A::AttributeType flags = attribute->getAttributeType();
        if (flags & A::AttributeReference) {
            if (writeValue(attribute)) {
                const QModelIndex value = index(attribute, 1);
                emit dataChanged(value, value);
            }
            emit signalModified(true);
            return true;
        }
        // Reference attributes have returned above and take a field in either column. The cases
        // below depend on the column of the parent index, so a drop without a valid one is
        // refused.
        if ((flags & A::AttributeHeader) || parent.row() < 0 || parent.column() < 0)
            return false;
        if (parent.isValid() && parent.column() == 1 && attribute->isValueDropEnabled()) {
            ZAVTreeItem *valueItem = getItem(parent);
            if (writeValue(valueItem))
                emit dataChanged(parent, parent);
            if (flags & A::AttributeVariable) {
                // The owning object is two levels up: the attribute hangs below an intermediate
                // item, which in turn hangs below the object.
                ZAVTreeItem *above = attribute->parentItem();
                auto *object = qobject_cast<ZAVTreeObjectItem *>(above ? above->parentItem() : nullptr);
                if (object && object->assignRecordVariable(field)) {
                    const QModelIndex objectIndex = index(object, 0);
                    emit dataChanged(objectIndex, objectIndex);
                }
            }
            emit signalModified(true);
            return true;
        }
        if (parent.isValid() && parent.column() == 0
            && (attribute->isNameDropEnabled() || (flags & A::AttributeCondition))) {
            const QString direction = field.value(QStringLiteral("IOType"));
            const QString format = field.value(QStringLiteral("FormatName"));
            const QString name = field.value(QStringLiteral("Name"));
            // Only fields with IOType "O" or "B" can serve as a condition. Both names are checked
            // because they are put into the expression unquoted.
            if ((direction == QLatin1String("O") || direction == QLatin1String("B")) && isPlainName(format)
                && isPlainName(name)) {
                // Format "FMT1" and field "IN01" give "($FMT1-IN01 = '1')".
                const QString condition = QStringLiteral("($%1-%2 = '1')").arg(format, name);
                // A row that is already a condition gets the new expression in place of the old
                // one; on any other row a conditional value is added.
                if (flags & A::AttributeCondition)
                    attribute->setData(0, condition, Qt::EditRole);
                else
                    addConditionalValue(attribute, condition);
            }
            // The condition is added, yet the drop reports false: a view must not remove the field.
            return false;
        }
        return false;
    }

    auto *object = qobject_cast<ZAVTreeObjectItem *>(target);
    if (!object)
        return false;
    if (object->getTypeName() == QLatin1String("Label")) {
        if (A *size = A::findAttributeByFlags(object, A::AttributeSize)) {
            const int length = size->data(1, Qt::DisplayRole).toInt();
            // A label of size 10 refuses a field of size 12 and accepts one of size 10. A size of
            // 0, which is also what a text without a number gives, sets no limit.
            if (length != 0 && length < field.value(QStringLiteral("Size")).toInt())
                return false;
        }
    }
    if (object->assignRecordVariable(field)) {
        const QModelIndex objectIndex = index(object, 0);
        emit dataChanged(objectIndex, objectIndex);
        emit signalModified(true);
        emit triggerSimulation();
    }
    object->removeUnreferencedTranslations();
    A *fieldType = object->attributeByKey(QStringLiteral("ft"));
    A *alignment = object->attributeByKey(QStringLiteral("a"));
    if (fieldType && alignment) {
        const DataFormaterFieldTypes kind = fieldType->data(1, Qt::EditRole).value<DataFormaterFieldTypes>();
        // The attribute may hold its value as Qt::Alignment or as a plain number; both are brought
        // to the same type.
        const QVariant current = alignment->data(1, Qt::EditRole);
        Qt::Alignment align = current.canConvert<Qt::Alignment>() ? current.value<Qt::Alignment>()
                                                                  : Qt::Alignment(current.toInt());
        if (kind.getFieldType() & 0x4) {
            // Only the horizontal flags are replaced, so a vertical alignment such as Qt::AlignTop
            // survives.
            align &= ~(Qt::AlignLeft | Qt::AlignHCenter);
            align |= Qt::AlignRight;
        } else {
            align &= ~(Qt::AlignRight | Qt::AlignHCenter);
            align |= Qt::AlignLeft;
        }
        alignment->setData(1, QVariant::fromValue(align), Qt::EditRole);
    }
    return true;
}

bool ZAVTreeObjectModel::dropCondition(const QMimeData *data, Qt::DropAction, int row, int column,
                                       const QModelIndex &parent, const QMimeData *)
{
    auto *attribute = qobject_cast<A *>(dropTarget(this, row, column, parent));
    // Conditions belong to the name column (0) of an attribute that is no header and either allows
    // drops on its name or is a condition itself.
    const bool accepts = attribute && !(attribute->getAttributeType() & A::AttributeHeader) && parent.isValid()
                         && parent.column() == 0
                         && (attribute->isNameDropEnabled()
                             || (attribute->getAttributeType() & A::AttributeCondition));
    if (accepts) {
        QMimeData only;
        // The payload is read from an object holding the record format alone, so the attribute
        // format that led here cannot be decoded in its place.
        only.setData(kRecordFormat, data->data(kRecordFormat));
        const QHash<QString, QString> entries = payload(&only);
        const auto found = entries.constFind(QStringLiteral("condition"));
        if (found != entries.constEnd()) {
            // Only a condition of the tree's own grammar becomes a "test" of the stylesheet.
            ConditionString condition;
            // setConditionString() may accept text that it can only classify as FreeText; that is
            // refused too, as is an empty condition.
            if (found.value().isEmpty() || !condition.setConditionString(found.value())
                || condition.getKind() == ConditionString::FreeText) {
                ZAVLOG(WARNING, kLog) << QStringLiteral("Dropped condition \"%1\" is no condition; ignored")
                                             .arg(found.value());
                return false;
            }
            if (attribute->getAttributeType() & A::AttributeCondition)
                attribute->setData(0, found.value(), Qt::EditRole);
            else
                addConditionalValue(attribute, found.value());
        }
    }
    emit signalModified(true);
    return true;
}

bool ZAVTreeObjectModel::dropTranslation(const QMimeData *data, Qt::DropAction, int row, int column,
                                         const QModelIndex &parent, const QMimeData *)
{
    WaitCursor wait;
    ZAVTreeItem *target = dropTarget(this, row, column, parent);
    auto *attribute = qobject_cast<A *>(target);
    if (!attribute) {
        // Dropped onto an object, the phrase goes to its title attribute. An object without one
        // refuses the drop.
        if (auto *object = qobject_cast<ZAVTreeObjectItem *>(target))
            attribute = A::findAttributeByFlags(object, A::AttributeTitle);
    }
    if (!attribute)
        return false;
    const QHash<QString, QString> table = translationsFromMime(attribute, data);
    // Tested before the macro is opened, so data without translations leaves no empty undo step.
    if (table.isEmpty())
        return false;
    DropMacro macro(this, tr("Add Translation: ") + table.value(QStringLiteral("DEU")));
    // The size is dealt with before the text is written; if the text cannot be fitted, the
    // translation is not applied at all.
    if (!adaptSizeToText(attribute, data)) {
        macro.discard();
        return false;
    }
    const bool done = applyTranslation(attribute, data, table);
    if (done) {
        // Done before the macro is closed, so that one undo takes back the text and the new size
        // together.
        adjustOwnerSize(attribute);
        macro.keep();
    } else {
        macro.discard();
    }
    return done;
}

// Goes through all assignment items and returns the column 0 index of the object owning each
// match. An object with several matching assignments appears once for each of them.
QModelIndexList ZAVTreeObjectModel::indexesOfVariable(const QString &variable) const
{
    QModelIndexList found;
    if (variable.isEmpty())
        return found;
    for (A *item : getAssignmentItems()) {
        const QStringList variables = assignmentVariables(item);
        if (variables.contains(variable))
            found << index(item->getOwnerObjectItem(), 0);
    }
    return found;
}
