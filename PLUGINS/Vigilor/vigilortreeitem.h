#pragma once
// One item of the system monitor's navigation tree: a group, a standard view or a trace view of
// the monitoring server. Items are each other's QObject children, so deleting an item deletes
// its subtree. Every item gets a process-wide id that is never reused; the navigation dock finds
// the item of an open view by it.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

class VigilorTreeItem : public QObject
{
    Q_OBJECT

public:
    explicit VigilorTreeItem(VigilorTreeItem *parent = nullptr, Qt::ItemFlags flags = Qt::ItemIsEnabled);
    VigilorTreeItem(const QString &name, VigilorTreeItem *parent, Qt::ItemFlags flags = Qt::ItemIsEnabled);
    VigilorTreeItem(const QVector<QVariant> &columns, VigilorTreeItem *parent, Qt::ItemFlags flags = Qt::ItemIsEnabled);
    ~VigilorTreeItem() override;

    virtual Qt::ItemFlags flags(int column) const;
    virtual bool insertedHook();
    virtual bool removedHook();
    virtual bool insertChildren(int position, int count, int columns);
    virtual bool removeChildren(int position, int count);
    virtual bool insertChild(int position, VigilorTreeItem *item);
    virtual QVariant data(int column, int role) const;
    virtual bool setData(const QVariant &value, int role);
    virtual bool setData(int column, const QVariant &value, int role);

    VigilorTreeItem *child(int row) const;
    int childCount() const;
    int columnCount() const;
    int row() const;
    VigilorTreeItem *parentItem() const;
    int id() const;
    bool insertColumns(int position, int count);
    bool removeColumns(int position, int count);
    void addFlags(Qt::ItemFlags flags);
    void removeFlags(Qt::ItemFlags flags);
    // The item's own property behind a role ("itemType", "filterConfiguration", ...).
    QVariant itemProperty(const QString &name) const;

private:
    void setUp(VigilorTreeItem *parent, Qt::ItemFlags flags);

    QList<VigilorTreeItem *> mChildren;
    VigilorTreeItem *mParent = nullptr;
    QVector<QVariant> mColumns;
    QHash<QString, QVariant> mProperties;
    Qt::ItemFlags mFlags;
    int mId = 0;
};
