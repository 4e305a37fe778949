#pragma once
// The item model over a tree of ZAVTreeItems and the base of every screen-description tree model
// (object tree of a display, record and reference trees). It answers the views from the items
// and is the only place where items are inserted, removed, moved and changed while views are
// attached: every edit runs through one of four workers (addItem, detachItem, swapItem,
// changeData) whose steps - hooks for derived models, model signals, undo recording,
// simulation trigger - are chosen by the edit's ActionOptions. With an undo stack set, edits
// carrying RecordUndo are pushed as commands whose first redo performs them.

#include "zavtreemodeltypes.h"
#include "zavvog_export.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QMap>
#include <QPointF>
#include <QUuid>

#include <memory>

class QMimeData;
class QUndoCommand;
class QUndoStack;
class ZAVTreeItem;
class ZAVTreeModelPrivate;

class ZAVVOG_EXPORT ZAVTreeModel : public QAbstractItemModel, public ZAVTreeModelTypes
{
    Q_OBJECT

public:
    // Payloads of tree drag data above this size are not decoded.
    static constexpr int MaxMimePayload = 16 * 1024 * 1024;

    explicit ZAVTreeModel(QObject *parent = nullptr);
    ~ZAVTreeModel() override;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool insertColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The tree's own virtual operations.
    virtual QModelIndex index(ZAVTreeItem *item, int column) const;
    virtual void setDisplayRootItem(ZAVTreeItem *item);
    virtual bool moveItemUp(const QModelIndex &index);
    virtual bool moveItemDown(const QModelIndex &index);
    virtual bool removeRow(int row, const QModelIndex &parent = QModelIndex());
    virtual bool beforeInsertItem(ZAVTreeItem *parent, ZAVTreeItem *item, int row, ActionOptions options);
    virtual bool afterInsertItem(ZAVTreeItem *parent, ZAVTreeItem *item, int row, ActionOptions options);
    virtual bool beforeRemoveItem(ZAVTreeItem *item, ActionOptions options);
    virtual bool afterRemoveItem(ZAVTreeItem *parent, ZAVTreeItem *item, ActionOptions options);
    virtual bool beforeSetData(ZAVTreeItem *item, int column, const QVariant &value, int role,
                               ActionOptions options);
    virtual bool afterSetData(ZAVTreeItem *item, int column, const QVariant &value, int role,
                              ActionOptions options);

    // Items.
    ZAVTreeItem *getItem(const QModelIndex &index) const;
    ZAVTreeItem *getRootItem() const;
    ZAVTreeItem *getDisplayRootItem() const;

    // Edits: each returns true when the edit was done or recorded.
    bool insertItem(ZAVTreeItem *parent, ZAVTreeItem *item, int row, ActionOptions options);
    bool removeItem(ZAVTreeItem *item, ActionOptions options);
    bool moveItem(ZAVTreeItem *item, ZAVTreeItem *newParent, int row, ActionOptions options);
    bool moveItem(const QModelIndex &parent, int row, const QModelIndex &index);
    bool setData(ZAVTreeItem *item, int column, const QVariant &value, int role, ActionOptions options);
    bool setData(const QMap<ZAVTreeItem *, QVariant> &values, int column, int changeKind, int role,
                 ActionOptions options);
    bool appendItem(ZAVTreeItem *item, ZAVTreeItem *parent);
    bool deleteItem(ZAVTreeItem *item);
    void clearItems();
    bool insertItems(ZAVTreeItem *parent, const QList<ZAVTreeItem *> &items, int row, ActionOptions options);
    bool removeItems(const QList<ZAVTreeItem *> &items, ActionOptions options);

    // The workers; the undo commands call them with the options they recorded.
    bool addItem(ZAVTreeItem *parent, ZAVTreeItem *item, int row, ActionOptions options);
    bool detachItem(ZAVTreeItem *parent, ZAVTreeItem *item, ActionOptions options);
    bool swapItem(ZAVTreeItem *item, ZAVTreeItem *newParent, int row, ActionOptions options);
    bool changeData(ZAVTreeItem *item, int column, const QVariant &value, int role, ActionOptions options);

    // Undo stack (external, not owned) and macros.
    void setUndoStack(QUndoStack *stack);
    QUndoStack *getUndoStack() const;
    bool addCommandToStack(QUndoCommand *command);
    void beginCommandMacro(QString text);
    void endCommandMacro(const QString &text);
    void closeCommandMacro(bool keep);
    QString getOpenMacroText() const;

    // Other services.
    QUuid getUuid() const;
    void setUuid(const QUuid &uuid);
    QString getLanguage() const;
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);
    bool isSimulationEnabled() const;
    void setSimulationEnabled(bool enabled);
    QModelIndex findIndex(const QString &text, int column, const QModelIndex &parent = QModelIndex()) const;
    void findItems(const QString &text, const QModelIndex &parent, QModelIndexList *found) const;
    void findItems(const QString &text, const QModelIndex &parent, QList<ZAVTreeItem *> *found) const;
    static QString getObjectName(ZAVTreeItem *item);
    static QHash<QString, QString> phraseTranslations(const QHash<QString, QString> &values,
                                                      const QVariant &unused = QVariant());
    // The key/value text of tree drag data (see the item classes' mimeData) with the entries
    // "AttributeDestination" and "MimeDataType" appended; broken or oversized payloads give only
    // the appended entries.
    static QString decodeMimeData(const QMimeData *mime);
    // The data-stream form of one text, as every tree drag format carries it.
    static QByteArray encodeMimeText(const QString &text);
    // Writes the "SubStringOut" of a dropped record field into the variable attribute of the
    // object named like the item; false when there is no such object, attribute or field data.
    bool applyRecordDrop(QObject *item, const QMimeData *mime);

signals:
    void rootItemReplaced(ZAVTreeItem *item);
    void signalModified(bool modified);
    void triggerSimulation();
    void itemCreated(ZAVTreeItem *item, ZAVTreeModel *model, QPointF position);
    void itemChanged(ZAVTreeItem *item);
    void signalSwitchToSubDisplay(QString name);
    void itemInserted(ZAVTreeItem *item);
    void itemRemoved(ZAVTreeItem *item);
    void itemMoved(ZAVTreeItem *item);
    void signalItemAboutToBeRemoved(QModelIndex index);

public slots:
    void slotRefreshLanguageLabel(QString language);
    void slotSignalDataChanged(QModelIndex topLeft, QModelIndex bottomRight);
    void slotReset();

protected:
    // Stores and binds the root item; the derived constructors call it once.
    void setRootItem(ZAVTreeItem *root);

private:
    void emitSimulation(ActionOptions options);

    const std::unique_ptr<ZAVTreeModelPrivate> d;
};
