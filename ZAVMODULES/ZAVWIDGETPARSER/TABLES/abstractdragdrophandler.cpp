/*
 * Ties a drag and drop handler to one table and translates between named drag entries and the
 * table's cells. The constructor finds the table, and the attribute calls fill the entry map and
 * the class settings. fieldValue() then turns a format and field into a column and a shown row
 * into a source row, and dragDropClass() builds on it when the class comes from an entry. Until
 * the attributes have named a class source, items have no class.
 */
#include "abstractdragdrophandler.h"

#include "assignmentstring.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavproxymodel.h"
#include "zavtableframe.h"
#include "zavtableview.h"
#include "zavxml.h"

#include <QMap>
#include <QPointer>
#include <QXmlAttributes>

// The three QPointers turn null when their object is destroyed, so a handler that outlives its
// table answers with invalid values instead of reaching into freed memory. The table, model and
// cache are not owned here.
class DragDropHandlerData
{
public:
    QMap<QString, AssignmentString> fieldMap;
    QPointer<ZAVDataItemCache> dataItemCache;
    QPointer<ZAVDataModel> dataModel;
    QPointer<ZAVTableView> tableView;
    QString mimeType;
    QString sessionId;
    // No class until the element names a source: an item then has no class.
    int classSource = AbstractDragDropHandler::NoClassSource;
    QString fixedClass;
    QString classKey = QStringLiteral("ddclass");
};

// A parent that is null, or neither a table nor a table frame, leaves the three pointers null. The
// model and cache are fetched only here, so the handler does not follow a table that changes them
// later.
AbstractDragDropHandler::AbstractDragDropHandler(QObject *parent)
    : d(std::make_unique<DragDropHandlerData>())
{
    ZAVTableView *table = qobject_cast<ZAVTableView *>(parent);
    if (!table) {
        if (auto *frame = qobject_cast<ZAVTableFrame *>(parent))
            table = frame->getTableView();
    }
    if (table) {
        d->tableView = table;
        d->dataItemCache = table->getDataItemCache();
        d->dataModel = table->getDataModel();
    }
}

AbstractDragDropHandler::~AbstractDragDropHandler() = default;

void AbstractDragDropHandler::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                                 ObjectSettings *settings, const QString &sessionId)
{
    Q_UNUSED(settings)
    d->sessionId = sessionId;
    // An entry returns before the code below, where a "type" or "ddclass" of its own would replace
    // settings of the whole handler. A later entry with the same name replaces the earlier one.
    if (nodeName == QLatin1String("DDE")) {
        QString format;
        QString field;
        QString name;
        ZAVXml::getAttribute(QStringLiteral("fmt"), attributes, format);
        ZAVXml::getAttribute(QStringLiteral("fld"), attributes, field);
        ZAVXml::getAttribute(QStringLiteral("name"), attributes, name);
        const AssignmentString assignment(format, field);
        if (assignment.isValid())
            d->fieldMap.insert(name, assignment);
        return;
    }
    QString value;
    // An unknown word keeps the source that was set before.
    if (ZAVXml::getAttribute(QStringLiteral("ddclasssrc"), attributes, value)) {
        if (value == QLatin1String("dde"))
            d->classSource = EntryClassSource;
        else if (value == QLatin1String("col"))
            d->classSource = ColumnClassSource;
        else if (value == QLatin1String("val"))
            d->classSource = FixedClassSource;
    }
    if (ZAVXml::getAttribute(QStringLiteral("ddclass"), attributes, value))
        d->fixedClass = value;
    if (ZAVXml::getAttribute(QStringLiteral("type"), attributes, value))
        d->mimeType = value;
}

void AbstractDragDropHandler::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &)
{
}

bool AbstractDragDropHandler::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

QSet<QString> AbstractDragDropHandler::getObjectNodeNames()
{
    return {QStringLiteral("DDE")};
}

QVariant AbstractDragDropHandler::fieldValue(int row, const AssignmentString &field, int role) const
{
    if (!d->dataItemCache || !d->dataModel || !field.isValid())
        return QVariant();
    ZAVDataItemCache::ItemTypes types;
    int column = -1;
    int subItem = -1;
    // The cache tells which column holds the field and, for a field inside a cell, which line; the
    // row stays the caller's.
    if (!d->dataItemCache->getItemData(field.getFormat(), field.getField(), types, column, subItem))
        return QVariant();
    QModelIndex index;
    auto *proxy = d->tableView ? qobject_cast<ZAVProxyModel *>(d->tableView->model()) : nullptr;
    // The caller counts rows as displayed: in a sorted table, shown row 0 may be source row 7. The
    // data model knows only source rows, so the index must be mapped before it is read.
    if (proxy) {
        const QModelIndex shown = proxy->index(row, column);
        if (!shown.isValid())
            return QVariant();
        index = proxy->mapToSource(shown);
    } else {
        index = d->dataModel->index(row, column);
    }
    if (!index.isValid())
        return QVariant();
    if (types.testFlag(ZAVDataItemCache::SubItem)) {
        // The table's model is flat: the lines of a cell are children of the cell's item.
        ZAVDataItem *cell = d->dataModel->itemFromIndex(index);
        // A line number outside the cell's children, or a child of another type, gives null and so
        // an invalid value.
        auto *line = cell && subItem >= 0 && subItem < cell->childCount()
                         ? dynamic_cast<ZAVDataItem *>(cell->child(subItem))
                         : nullptr;
        return line ? line->itemData(line->getColumn(), role) : QVariant();
    }
    return d->dataModel->data(index, role);
}

QString AbstractDragDropHandler::dragDropClass(ZAVDataItemCache::ItemTypes types, int column, int row,
                                               int subItem) const
{
    switch (d->classSource) {
    case EntryClassSource: {
        // The class is the displayed text of the field mapped under the class key, so it can
        // differ from row to row.
        const auto entry = d->fieldMap.constFind(d->classKey);
        if (entry == d->fieldMap.constEnd() || !entry.value().isValid())
            return QString();
        const QVariant value = fieldValue(row, entry.value(), Qt::DisplayRole);
        return value.isValid() ? value.toString() : QString();
    }
    case ColumnClassSource: {
        if (!d->dataItemCache)
            return QString();
        QString format;
        QString field;
        if (!d->dataItemCache->getItemData(types, column, subItem < 0 ? 0 : subItem, format, field))
            return QString();
        return field;
    }
    case FixedClassSource:
        return d->fixedClass;
    default:
        return QString();
    }
}

ZAVTableView *AbstractDragDropHandler::getTableView() const { return d->tableView.data(); }
ZAVDataModel *AbstractDragDropHandler::getDataModel() const { return d->dataModel.data(); }
ZAVDataItemCache *AbstractDragDropHandler::getDataItemCache() const { return d->dataItemCache.data(); }
QString AbstractDragDropHandler::getMimeType() const { return d->mimeType; }
QString AbstractDragDropHandler::getHandlerSessionId() const { return d->sessionId; }
int AbstractDragDropHandler::getClassSource() const { return d->classSource; }
QString AbstractDragDropHandler::getFixedClass() const { return d->fixedClass; }
QString AbstractDragDropHandler::getClassKey() const { return d->classKey; }
QMap<QString, AssignmentString> AbstractDragDropHandler::getFieldMap() const { return d->fieldMap; }
