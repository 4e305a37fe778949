/*
 * Presents a tree of VigilorTreeItem objects to Qt's views and fills it from an XML document. The
 * root item is never a row: it stands for the invalid index, and its columns hold the header.
 * Every index carries its item in the internal pointer; getItem() goes from index to item and
 * indexOf() back. Text passes through readDocument() into loadDocument(), which needs
 * setGlobalConfig() beforehand to know the server address and version. Structural changes are
 * bracketed by the begin and end calls, so that views and persistent indexes follow them.
 */
#include "vigilortreemodel.h"

#include "duravo.h"
#include "vigilortreeitem.h"
#include "zavconfig.h"
#include "zavitemroles.h"
#include "zavxmlreader.h"

#include <QIcon>
#include <QRegularExpression>
#include <QVector>

namespace {

// The replacements run one after another in the hash's unspecified order, so a value should not
// contain another placeholder.
QString replacePlaceholders(QString text, const QHash<QString, QString> &placeholders)
{
    for (auto it = placeholders.constBegin(); it != placeholders.constEnd(); ++it)
        text.replace(it.key(), it.value(), Qt::CaseSensitive);
    return text;
}

// Loads and scales two images on every call, which is why loadElements() keeps the results per
// icon name.
QPixmap activePixmap(const QString &base)
{
    Duravo *duravo = GetDuravo();
    const QPixmap basePixmap = duravo->createPixmap(base, QString()).scaledToWidth(24, Qt::SmoothTransformation);
    const QPixmap overlay = duravo->createPixmap(QStringLiteral("filter.png"), QString()).scaledToWidth(12);
    return duravo->createOverlayPixmap(basePixmap, overlay, 0, 11, 0.75);
}

} // namespace

VigilorTreeModel::VigilorTreeModel(QObject *parent) : QAbstractItemModel(parent)
{
    // The empty name gives the root one column, and that sets the column count of the whole model.
    // The root has no QObject parent, so the destructor deletes it.
    mRoot = new VigilorTreeItem(QString(), nullptr, Qt::ItemIsEnabled);
}

VigilorTreeModel::~VigilorTreeModel()
{
    delete mRoot;
}

VigilorTreeItem *VigilorTreeModel::getItem(const QModelIndex &index) const
{
    // An invalid index, or one from another model, yields the root. Methods that must not touch
    // the root therefore check isValid() first.
    if (index.isValid() && index.model() == this) {
        if (auto *item = static_cast<VigilorTreeItem *>(index.internalPointer()))
            return item;
    }
    return mRoot;
}

VigilorTreeItem *VigilorTreeModel::rootItem() const
{
    return mRoot;
}

QModelIndex VigilorTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Following Qt's convention, only column 0 has children.
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    VigilorTreeItem *child = getItem(parent)->child(row);
    // The column limit comes from the root and not from the item, so all rows are equally wide.
    if (!child || column < 0 || column >= mRoot->columnCount())
        return QModelIndex();
    return createIndex(row, column, child);
}

QModelIndex VigilorTreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    VigilorTreeItem *item = getItem(index);
    auto *parentItem = qobject_cast<VigilorTreeItem *>(item->QObject::parent());
    // Top-level items report an invalid parent, because the root has no index of its own.
    if (!parentItem || parentItem == mRoot)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int VigilorTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return getItem(parent)->childCount();
}

int VigilorTreeModel::columnCount(const QModelIndex &) const
{
    return mRoot->columnCount();
}

bool VigilorTreeModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant VigilorTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    return getItem(index)->data(index.column(), role);
}

bool VigilorTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid())
        return false;
    if (!getItem(index)->setData(index.column(), value, role))
        return false;
    // Sent without a list of roles, which means that all may have changed; that fits, since one
    // role can affect another, as the open state does the icon.
    emit dataChanged(index, index);
    return true;
}

QVariant VigilorTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    // Header texts are the root's column values, so the header supports just the roles that an
    // item knows.
    return mRoot->data(section, role);
}

bool VigilorTreeModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal)
        return false;
    if (!mRoot->setData(section, value, role))
        return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags VigilorTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemFlags();
    return getItem(index)->flags(index.column());
}

bool VigilorTreeModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // Blank rows can't be added at the top level; items get there through loadDocument() or
    // insertItem().
    if (!parent.isValid())
        return false;
    VigilorTreeItem *item = getItem(parent);
    if (row < 0 || row > item->childCount() || count <= 0)
        return false;
    // Qt expects the last row inclusively: three rows at row 2 are announced as 2 to 4. The checks
    // above cover those in insertChildren(), so the announced rows really appear.
    beginInsertRows(parent, row, row + count - 1);
    const bool ok = item->insertChildren(row, count, mRoot->columnCount());
    endInsertRows();
    return ok;
}

bool VigilorTreeModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // Unlike insertRows(), this accepts an invalid parent and then removes top-level rows, which
    // removeColumns() relies on.
    VigilorTreeItem *item = getItem(parent);
    if (row < 0 || count <= 0 || row + count > item->childCount())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    const bool ok = item->removeChildren(row, count);
    endRemoveRows();
    return ok;
}

bool VigilorTreeModel::insertColumns(int position, int count, const QModelIndex &)
{
    if (position < 0 || position > mRoot->columnCount() || count <= 0)
        return false;
    beginInsertColumns(QModelIndex(), position, position + count - 1);
    // The root passes the change down to its descendants.
    const bool ok = mRoot->insertColumns(position, count);
    endInsertColumns();
    return ok;
}

bool VigilorTreeModel::removeColumns(int position, int count, const QModelIndex &)
{
    if (position < 0 || count <= 0 || position + count > mRoot->columnCount())
        return false;
    beginRemoveColumns(QModelIndex(), position, position + count - 1);
    const bool ok = mRoot->removeColumns(position, count);
    endRemoveColumns();
    // Without columns no row can be addressed any more, so the remaining items are removed as
    // well.
    if (mRoot->columnCount() == 0 && mRoot->childCount() > 0)
        removeRows(0, mRoot->childCount());
    return ok;
}

void VigilorTreeModel::setGlobalConfig(ZAVConfig *config)
{
    mGlobalConfig = config;
}

QString VigilorTreeModel::serverAddress(ZAVConfig *globalConfig)
{
    QString address = globalConfig
        ? globalConfig->valueDefault(QStringLiteral("Server/LOGCOLAPP/Path")).toString()
        : QString();
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (!scheme.match(address).hasMatch())
        address.prepend(QStringLiteral("http://"));
    return address;
}

bool VigilorTreeModel::readDocument(const QByteArray &text, QDomDocument *document, QString *error)
{
    QString localError;
    QString &why = error ? *error : localError;
    why.clear();
    // Cleared up front, so that after a failure the caller holds an empty document and not an
    // earlier one.
    if (document)
        *document = QDomDocument();
    // The navigation's own bound on the levels: building and tearing down a document goes as
    // deep as its elements do.
    ZAVXmlReader::Options options = ZAVXmlReader::domOptions(false);
    options.bounds.levels = MaximumDocumentDepth;
    QDomDocument result;
    // Parsing goes into a local document, which reaches the caller only on success.
    const ZAVXmlReader::Result read = ZAVXmlReader::readDom(result, text, options);
    if (!read) {
        why = QStringLiteral("%1 (line %2, column %3)").arg(read.errorString).arg(read.line).arg(read.column);
        return false;
    }
    if (document)
        *document = result;
    return true;
}

// Adds the document's items under the parent, beginning at the given row, which has to lie between
// 0 and the parent's child count. False means that "Root" is missing or has no child element, and
// that nothing was changed. True doesn't promise that any item was created.
bool VigilorTreeModel::loadDocument(const QDomDocument &document, int row, const QModelIndex &parent)
{
    const QDomElement root = document.firstChildElement(QStringLiteral("Root"));
    if (root.isNull())
        return false;
    const QDomElement first = root.firstChildElement();
    if (first.isNull())
        return false;

    const QString server = serverAddress(mGlobalConfig.data());
    QString host = server;
    host.remove(QRegularExpression(QStringLiteral("^.+://")));
    QHash<QString, QString> placeholders;
    placeholders.insert(QStringLiteral("$$_KRT_VERSION_$$"),
                        mGlobalConfig ? mGlobalConfig->valueDefault(QStringLiteral("Version")).toString() : QString());
    placeholders.insert(QStringLiteral("$$_HOSTNAME_$$"), host);
    loadElements(first, getItem(parent), row, placeholders, server);
    return true;
}

bool VigilorTreeModel::appendLoadedItem(const QModelIndex &parentIndex, VigilorTreeItem *parentItem, int row,
                                        VigilorTreeItem *item)
{
    // The views are told before the insertion, so the row must be valid and the item must not
    // belong to a tree yet.
    beginInsertRows(parentIndex, row, row);
    const bool inserted = parentItem->insertChild(row, item);
    endInsertRows();
    return inserted;
}

void VigilorTreeModel::loadElements(const QDomElement &first, VigilorTreeItem *parentItem, int row,
                                    const QHash<QString, QString> &placeholders, const QString &server)
{
    // One walk over the document, without recursion: a frame per open element. Items are made
    // when their element starts (so they are numbered in document order); the HTTP parameters
    // below an element are gathered as the walk passes them and handed up to the enclosing
    // element when it ends, so every parameter is read once, however deep the views nest.
    struct Frame
    {
        QDomElement next;                     // the next child element to visit
        VigilorTreeItem *children = nullptr;  // where item elements below go; none below other elements
        QModelIndex childrenIndex;            // the index of children
        int row = 0;                          // the row of the next item in children
        VigilorTreeItem *view = nullptr;      // the view item of this element
        QVariantHash parameters;              // the view's parameter hash without "httpparams"
        bool collect = false;                 // a view encloses this element (or is it)
        QVariantHash httpParams;              // every "HttpParam" below, later names winning
    };

    Duravo *duravo = GetDuravo();
    QHash<QString, QIcon> activeIcons;
    QVector<Frame> stack;
    stack.append(Frame());
    // The bottom frame has no view and doesn't collect, so an "HttpParam" outside every view is
    // ignored.
    stack.last().next = first;
    stack.last().children = parentItem;
    stack.last().childrenIndex = indexOf(parentItem);
    stack.last().row = row;

    while (!stack.isEmpty()) {
        // This reference points into the vector and becomes invalid with the next append or
        // takeLast, so nothing may use it after either.
        Frame &frame = stack.last();
        if (frame.next.isNull()) {
            Frame done = stack.takeLast();
            if (done.view) {
                // Only at the end of the element are all its parameters known, so the view's hash
                // is stored here and not when the item is made.
                done.parameters.insert(QStringLiteral("httpparams"), done.httpParams);
                done.view->setData(0, done.parameters, VigilorTreeRoles::ParametersRole);
            }
            if (!stack.isEmpty() && stack.last().collect && !done.httpParams.isEmpty()) {
                QVariantHash &outer = stack.last().httpParams;
                // The usual case of a single source shares the hash instead of copying its
                // entries.
                if (outer.isEmpty()) {
                    outer = done.httpParams;
                } else {
                    // Suppose a view sets x = 1 and a view nested after it sets x = 2: the inner
                    // one ends with 2 and the outer one takes over 2 as well. If the outer x = 1
                    // stood after the nested view, the outer one would keep 1.
                    for (auto it = done.httpParams.constBegin(); it != done.httpParams.constEnd(); ++it)
                        outer.insert(it.key(), it.value());
                }
            }
            continue;
        }
        const QDomElement element = frame.next;
        // Advanced before anything is pushed, so the walk resumes at the sibling once the subtree
        // is done.
        frame.next = element.nextSiblingElement();

        const QString tag = element.tagName();
        if (tag == QLatin1String("HttpParam") && frame.collect) {
            const QString name = element.attribute(QStringLiteral("name"));
            // Placeholders are replaced in the value but not in the name; a parameter without a
            // name is dropped.
            if (!name.isEmpty())
                frame.httpParams.insert(name,
                                        replacePlaceholders(element.attribute(QStringLiteral("value")), placeholders));
        }
        const bool group = tag == QLatin1String("Group");
        const bool standard = tag == QLatin1String("StandardView");
        const bool trace = tag == QLatin1String("TraceView");

        Frame inner;
        inner.next = element.firstChildElement();
        // Collecting is inherited but the children pointer is not: below an unknown element inside
        // a view, parameters still count while nested views or groups create no items.
        inner.collect = frame.collect;
        if (frame.children && (group || standard || trace)) {
            const QString name = replacePlaceholders(element.attribute(QStringLiteral("name")), placeholders);
            // Created without a parent so that insertChild() alone links it, and enabled but not
            // selectable, which is how groups stay.
            auto *item = new VigilorTreeItem(name, nullptr, Qt::ItemIsEnabled);
            const QString iconName = group ? QStringLiteral("tree.png")
                                     : standard ? QStringLiteral("commandprompt.png")
                                                : QStringLiteral("commandprompttrace.png");
            // Set before the insertion, so that the views find the icon as soon as they learn of
            // the row.
            item->setData(0, QVariant::fromValue(duravo->createIcon(iconName, QString())),
                          VigilorTreeRoles::StandardIconRole);
            if (!appendLoadedItem(frame.childrenIndex, frame.children, frame.row, item)) {
                delete item;
                // Nothing was pushed for this element, so its whole subtree is skipped.
                continue;
            }
            inner.children = item;
            // Built from the known row, which saves the search in row(). It stays correct during
            // the walk because later siblings are inserted behind this one.
            inner.childrenIndex = createIndex(frame.row, 0, item);
            // Siblings keep document order: loading three at row 3 puts them at 3, 4 and 5.
            ++frame.row;
            if (!group) {
                // Each of the two view icons is composed at most once per load, however many views
                // use it.
                auto active = activeIcons.find(iconName);
                if (active == activeIcons.end())
                    active = activeIcons.insert(iconName, QIcon(activePixmap(iconName)));
                item->setData(0, QVariant::fromValue(active.value()), VigilorTreeRoles::ActiveIconRole);
                inner.parameters.insert(QStringLiteral("name"), name);
                inner.parameters.insert(QStringLiteral("link"), element.attribute(QStringLiteral("link")));
                if (trace) {
                    inner.parameters.insert(QStringLiteral("now"),
                                            element.attribute(QStringLiteral("now"), QStringLiteral("0")));
                    // A missing attribute or "0" means no dialog; any other value, even an empty
                    // one, switches it on.
                    const bool dialog = element.hasAttribute(QStringLiteral("showDialog"))
                                        && element.attribute(QStringLiteral("showDialog")) != QLatin1String("0");
                    item->setData(0, dialog, VigilorTreeRoles::FilterDialogEnabledRole);
                    // Trace views have type 1 and standard views type 0. Groups get no type, and
                    // an invalid value converts to 0 as well, so test its validity before taking
                    // an item for a standard view.
                    item->setData(0, 1, VigilorTreeRoles::ItemTypeRole);
                } else {
                    item->setData(0, 0, VigilorTreeRoles::ItemTypeRole);
                }
                item->addFlags(Qt::ItemIsSelectable);
                inner.parameters.insert(QStringLiteral("servername"), server);
                inner.view = item;
                inner.collect = true;
            }
        } else if (inner.next.isNull() || !inner.collect) {
            // Nothing below an element that is no item counts, unless a view gathers its parameters.
            continue;
        }
        stack.append(inner);
    }
}

QModelIndex VigilorTreeModel::indexOf(VigilorTreeItem *item) const
{
    if (!item || item == mRoot)
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

// Searches the start index, its later siblings and everything below them, but not earlier siblings
// or the parent. A search of the whole tree has to start at the first top-level row.
QModelIndex VigilorTreeModel::findIndexById(int id, const QModelIndex &start) const
{
    if (!start.isValid())
        return QModelIndex();
    // Pre-order without recursion: the start and its following siblings, each with its subtree.
    QVector<QPair<QModelIndex, int>> stack; // a parent and the next row to look at under it
    stack.append({start.parent(), start.row()});
    while (!stack.isEmpty()) {
        const QModelIndex parentIndex = stack.last().first;
        const int row = stack.last().second;
        if (row >= rowCount(parentIndex)) {
            stack.removeLast();
            continue;
        }
        // Counted up before a child level is pushed, because the append may move the entries. On
        // return to this level the search goes on with the next sibling.
        ++stack.last().second;
        const QModelIndex current = index(row, 0, parentIndex);
        if (getItem(current)->id() == id)
            return current;
        if (rowCount(current) > 0)
            stack.append({current, 0});
    }
    return QModelIndex();
}

bool VigilorTreeModel::moveUp(const QModelIndex &index)
{
    if (!index.isValid())
        return false;
    VigilorTreeItem *item = getItem(index);
    VigilorTreeItem *parentItem = item->parentItem();
    const int row = item->row();
    if (!parentItem || row <= 0)
        return false;
    const QModelIndex parentIndex = index.parent();
    // Qt wants the row before which the item will stand, in the numbering before the move; going
    // up, that is simply row - 1.
    if (!beginMoveRows(parentIndex, row, row, parentIndex, row - 1))
        return false;
    parentItem->insertChild(row - 1, item);
    endMoveRows();
    return true;
}

bool VigilorTreeModel::moveDown(const QModelIndex &index)
{
    if (!index.isValid())
        return false;
    VigilorTreeItem *item = getItem(index);
    VigilorTreeItem *parentItem = item->parentItem();
    const int row = item->row();
    if (!parentItem || row < 0 || row + 1 >= parentItem->childCount())
        return false;
    const QModelIndex parentIndex = index.parent();
    // Going down, the two numberings differ. To move row 2 to row 3, Qt is told 4, the row it will
    // stand before, while insertChild() gets 3 because it counts without the item. Qt rejects row
    // + 1 here as a move to the same place.
    if (!beginMoveRows(parentIndex, row, row, parentIndex, row + 2))
        return false;
    parentItem->insertChild(row + 1, item);
    endMoveRows();
    return true;
}

bool VigilorTreeModel::insertItem(int row, int count, const QModelIndex &parent, VigilorTreeItem *item)
{
    Q_UNUSED(count) // one item is one row
    if (!item || item == mRoot)
        return false;
    // A negative row means the front, not the end.
    if (row < 0)
        row = 0;
    VigilorTreeItem *parentItem = getItem(parent);
    if (row > parentItem->childCount())
        return false;
    // Everything the item's insertChild refuses is refused before the views hear of a new row.
    for (VigilorTreeItem *above = parentItem; above; above = above->parentItem()) {
        if (above == item)
            return false;
    }
    // An item that already sits in a tree is refused. One that was merely constructed with a
    // parent has row -1 and passes.
    if (item->parentItem() && item->row() >= 0)
        return false;
    beginInsertRows(parent, row, row);
    const bool ok = parentItem->insertChild(row, item);
    endInsertRows();
    if (!ok) {
        // An item class that refuses for its own reasons: the views have been told of a row
        // that is not there, so they start over.
        beginResetModel();
        endResetModel();
    }
    return ok;
}

// The model takes over the new root and deletes the old one with its whole tree. Pointers to old
// items are dead afterwards, and the column count and header now come from the new root.
void VigilorTreeModel::replaceRoot(VigilorTreeItem *item)
{
    if (!item || item == mRoot)
        return;
    beginResetModel();
    // Deleted inside the reset, during which views must not use their old indexes.
    delete mRoot;
    mRoot = item;
    endResetModel();
    // Sent after the reset has ended, so receivers can already query the new tree.
    emit rootItemReplaced();
}
