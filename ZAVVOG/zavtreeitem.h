#pragma once
// One node of a screen-description tree: the values of its columns, presentation properties
// answered per item role, item flags per column, the element of the display document it stands
// for, its children and its tree model. The item is passive and emits nothing: while views are
// attached every edit goes through the tree model (ZAVTreeModel), which calls the operations
// below in a fixed order. Object, attribute, record and reference items derive from it.

#include "zavtreemodeltypes.h"
#include "zavvog_export.h"

#include <QDomElement>
#include <QHash>
#include <QList>
#include <QObject>
#include <QVariant>

#include <memory>

class QMimeData;
class ZAVTreeModel;
class ZAVTreeItemPrivate;

class ZAVVOG_EXPORT ZAVTreeItem : public QObject
{
    Q_OBJECT

public:
    enum ItemKind {
        PlainItem = 0,
        ObjectItem = 1,
        AttributeItem = 2,
        RecordItem = 3,
        ReferenceItem = 5
    };

    explicit ZAVTreeItem(QObject *parent = nullptr,
                         Qt::ItemFlags defaultFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    ~ZAVTreeItem() override;

    virtual Qt::ItemFlags flags(int column) const;
    virtual void setFlags(int column, Qt::ItemFlags flags);
    virtual QHash<int, Qt::ItemFlags> getColumnFlags() const;
    virtual void setColumnFlags(const QHash<int, Qt::ItemFlags> &flags);
    virtual void setDefaultFlags(Qt::ItemFlags flags);
    virtual Qt::ItemFlags getDefaultFlags() const;
    virtual bool isSpecial() const;
    virtual QVariant data(int column, int role) const;
    virtual bool setData(int column, const QVariant &value, int role);
    virtual bool differsFromData(int column, const QVariant &value, int role) const;
    // The drag data of the item; null for a plain item, which cannot be dragged. The caller owns it.
    virtual QMimeData *mimeData();
    // Loads the item's columns from its element; writes nothing. Nothing to load in the base.
    virtual void updateFromDomElement();
    virtual QString getTypeName() const;
    virtual QString getName() const;
    virtual bool insertChild(int row, ZAVTreeItem *child, ZAVTreeModelTypes::ActionOptions options);
    virtual void removeChild(ZAVTreeItem *child, ZAVTreeModelTypes::ActionOptions options);
    virtual void onInserted(ZAVTreeModelTypes::ActionOptions options);
    virtual void onAboutToBeRemoved(ZAVTreeModelTypes::ActionOptions options);

    // Tree access.
    ZAVTreeItem *parentItem() const;
    ZAVTreeModel *getModel() const;
    ZAVTreeItem *child(int row) const;
    int childCount() const;
    bool hasChildItems() const;
    QList<ZAVTreeItem *> getChildItems() const;
    int row() const;
    int getItemKind() const;
    bool isType(int kind) const;
    bool isNotType(int kind) const;
    QList<ZAVTreeItem *> findChildItems(bool directOnly, const QString &name = QString()) const;
    void setModel(ZAVTreeModel *model);
    void setParentItem(ZAVTreeItem *parent);

    // Columns.
    int columnCount() const;
    QVariant columnValue(int column) const;
    bool setColumnCount(int count);
    bool insertColumns(int position, int count);
    bool removeColumns(int position, int count);
    void copyColumnValues(const ZAVTreeItem *other);

    // Properties and element.
    QVariant getItemProperty(const QString &key, const QVariant &defaultValue = QVariant()) const;
    void setItemProperty(const QString &key, const QVariant &value);
    QDomElement getDomElement() const;
    void setDomElement(const QDomElement &element);
    int getItemNumber() const;

    // Counts every change of any tree's structure or attribute keys in this process; caches of
    // lookups are valid while it stays the same (all trees live in the GUI thread).
    static quint64 structureGeneration();

protected:
    void setItemKind(int kind);
    // Stores a column value without any of setData's rules (loading from an element, copies).
    void setColumnValue(int column, const QVariant &value);
    // The stored value itself, an invalid value outside the columns: for answers that only look
    // at it (a copy of a value of a registered type takes a lock and an allocation).
    const QVariant &columnData(int column) const;
    // Takes over the other item's presentation properties (copies of items).
    void copyItemProperties(const ZAVTreeItem *other);
    // Changes with every change of a column value: caches of texts made from the columns keep it.
    quint32 columnsRevision() const;
    static void bumpStructureGeneration();

private:
    const std::unique_ptr<ZAVTreeItemPrivate> d;
};
