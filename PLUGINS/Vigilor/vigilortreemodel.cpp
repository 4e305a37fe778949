#include "vigilortreemodel.h"

#include "duravo.h"
#include "vigilortreeitem.h"
#include "zavconfig.h"
#include "zavitemroles.h"

#include <QIcon>
#include <QRegularExpression>

namespace {

QString replacePlaceholders(QString text, const QHash<QString, QString> &placeholders)
{
    for (auto it = placeholders.constBegin(); it != placeholders.constEnd(); ++it)
        text.replace(it.key(), it.value(), Qt::CaseSensitive);
    return text;
}

// Every "HttpParam" below the element, nested item elements included; later names win.
void collectHttpParams(const QDomElement &element, const QHash<QString, QString> &placeholders,
                       QVariantHash &params)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("HttpParam")) {
            const QString name = child.attribute(QStringLiteral("name"));
            if (!name.isEmpty())
                params.insert(name, replacePlaceholders(child.attribute(QStringLiteral("value")), placeholders));
        }
        collectHttpParams(child, placeholders, params);
    }
}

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
    mRoot = new VigilorTreeItem(QString(), nullptr, Qt::ItemIsEnabled);
}

VigilorTreeModel::~VigilorTreeModel()
{
    delete mRoot;
}

VigilorTreeItem *VigilorTreeModel::getItem(const QModelIndex &index) const
{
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
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    VigilorTreeItem *child = getItem(parent)->child(row);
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
    emit dataChanged(index, index);
    return true;
}

QVariant VigilorTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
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
    if (!parent.isValid())
        return false;
    VigilorTreeItem *item = getItem(parent);
    if (row < 0 || row > item->childCount() || count <= 0)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    const bool ok = item->insertChildren(row, count, mRoot->columnCount());
    endInsertRows();
    return ok;
}

bool VigilorTreeModel::removeRows(int row, int count, const QModelIndex &parent)
{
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

void VigilorTreeModel::loadElements(const QDomElement &first, VigilorTreeItem *parentItem, int row,
                                    const QHash<QString, QString> &placeholders, const QString &server)
{
    Duravo *duravo = GetDuravo();
    for (QDomElement element = first; !element.isNull(); element = element.nextSiblingElement()) {
        const QString tag = element.tagName();
        const bool group = tag == QLatin1String("Group");
        const bool standard = tag == QLatin1String("StandardView");
        const bool trace = tag == QLatin1String("TraceView");
        if (!group && !standard && !trace)
            continue;

        const QString name = replacePlaceholders(element.attribute(QStringLiteral("name")), placeholders);
        auto *item = new VigilorTreeItem(name, nullptr, Qt::ItemIsEnabled);
        const QString iconName = group ? QStringLiteral("tree.png")
                                 : standard ? QStringLiteral("commandprompt.png")
                                            : QStringLiteral("commandprompttrace.png");
        item->setData(0, QVariant::fromValue(duravo->createIcon(iconName, QString())),
                      VigilorTreeRoles::StandardIconRole);
        const QModelIndex parentIndex = indexOf(parentItem);
        beginInsertRows(parentIndex, row, row);
        parentItem->insertChild(row, item);
        endInsertRows();
        ++row;

        if (!group) {
            item->setData(0, QVariant::fromValue(QIcon(activePixmap(iconName))), VigilorTreeRoles::ActiveIconRole);
            QVariantHash params;
            params.insert(QStringLiteral("name"), name);
            params.insert(QStringLiteral("link"), element.attribute(QStringLiteral("link")));
            if (trace) {
                params.insert(QStringLiteral("now"), element.attribute(QStringLiteral("now"), QStringLiteral("0")));
                const bool dialog = element.hasAttribute(QStringLiteral("showDialog"))
                                    && element.attribute(QStringLiteral("showDialog")) != QLatin1String("0");
                item->setData(0, dialog, VigilorTreeRoles::FilterDialogEnabledRole);
                item->setData(0, 1, VigilorTreeRoles::ItemTypeRole);
            } else {
                item->setData(0, 0, VigilorTreeRoles::ItemTypeRole);
            }
            item->addFlags(Qt::ItemIsSelectable);
            QVariantHash httpParams;
            collectHttpParams(element, placeholders, httpParams);
            params.insert(QStringLiteral("httpparams"), httpParams);
            params.insert(QStringLiteral("servername"), server);
            item->setData(0, params, VigilorTreeRoles::ParametersRole);
        }
        const QDomElement child = element.firstChildElement();
        if (!child.isNull())
            loadElements(child, item, 0, placeholders, server);
    }
}

QModelIndex VigilorTreeModel::indexOf(VigilorTreeItem *item) const
{
    if (!item || item == mRoot)
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

QModelIndex VigilorTreeModel::findIndexById(int id, const QModelIndex &start) const
{
    if (!start.isValid())
        return QModelIndex();
    const QModelIndex parentIndex = start.parent();
    for (int row = start.row(); row < rowCount(parentIndex); ++row) {
        const QModelIndex current = index(row, 0, parentIndex);
        if (getItem(current)->id() == id)
            return current;
        if (rowCount(current) > 0) {
            const QModelIndex found = findIndexById(id, index(0, 0, current));
            if (found.isValid())
                return found;
        }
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
    if (!beginMoveRows(parentIndex, row, row, parentIndex, row + 2))
        return false;
    parentItem->insertChild(row + 1, item);
    endMoveRows();
    return true;
}

bool VigilorTreeModel::insertItem(int row, int count, const QModelIndex &parent, VigilorTreeItem *item)
{
    if (!item)
        return false;
    if (row < 0)
        row = 0;
    VigilorTreeItem *parentItem = getItem(parent);
    if (row > parentItem->childCount())
        return false;
    beginInsertRows(parent, row, row + qMax(count, 1) - 1);
    const bool ok = parentItem->insertChild(row, item);
    endInsertRows();
    return ok;
}

void VigilorTreeModel::replaceRoot(VigilorTreeItem *item)
{
    if (!item || item == mRoot)
        return;
    beginResetModel();
    delete mRoot;
    mRoot = item;
    endResetModel();
    emit rootItemReplaced();
}
