#pragma once
// The library's editable tree model: a QAbstractItemModel over ZAVBasicTreeItem objects in which
// every structural edit and every value change can be recorded on a QUndoStack. Each edit runs
// through one protected core operation per kind (add, detach, move, change); these call the
// overridable before and after hooks and emit the item signals, each switched by the action
// options passed with the call. Header values live in the invisible root item, so column
// operations carry the headers with them.
//
// The tree container of screen descriptions derives from it; any component that needs an
// editable tree with undo may use it directly.
//
// Ownership: the model owns its root item and with it every item in the tree. An item that an
// edit detaches belongs to whoever detached it: an undo command keeps it for undo and redo and
// frees it when the command is discarded while the item is still detached by that command;
// deleteItem and clearModel hand it to deleteLater. The stack the model creates itself is owned
// by the model; a stack handed to setUndoStack is not.

#include "duravo_export.h"

#include <QAbstractItemModel>
#include <QFlags>
#include <QList>
#include <QVariant>

#include <memory>

class QUndoCommand;
class QUndoStack;
class ZAVBasicTreeItem;
class ZAVBasicTreeModelPrivate;
class AddBasicTreeItemCmd;
class RemoveBasicTreeItemCmd;
class MoveBasicTreeItemCmd;
class ChangeBasicTreeItemCmd;

class DURAVO_EXPORT ZAVBasicTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Options passed with every edit.
    enum ActionOption {
        NoAction = 0x00,
        RecordUndo = 0x01,       // public edits push an undo command instead of editing directly
        CallAfterHook = 0x02,
        CallBeforeHook = 0x04,   // a before hook that returns false refuses the edit
        EmitItemSignals = 0x08,  // itemInserted/itemRemoved/itemMoved/itemChanged (+ signalModified)
        AppendRowOption = 0x20,  // passed by appendRow; read by nothing here
        FromUndoRedo = 0x40      // set by undo commands when they replay an edit
    };
    Q_DECLARE_FLAGS(ActionOptions, ActionOption)

    static constexpr ActionOptions AllActions = ActionOptions(RecordUndo | CallAfterHook | CallBeforeHook
                                                              | EmitItemSignals);
    static constexpr ActionOptions AllButUndo = ActionOptions(CallAfterHook | CallBeforeHook | EmitItemSignals);

    explicit ZAVBasicTreeModel(QObject *parent = nullptr);
    ~ZAVBasicTreeModel() override;

    // --- Qt's model interface -----------------------------------------------------------------

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // The model-wide column count, whatever the parent.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool insertColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // --- item interface -----------------------------------------------------------------------

    // Value change of one cell, always through the undo stack when there is one. False for a
    // null item, a column outside the model, or a change that the item or a hook refuses.
    virtual bool setData(ZAVBasicTreeItem *item, int column, const QVariant &value, int role);
    // Invalid for a null item, the root, a column outside the model or an item not in the tree.
    virtual QModelIndex index(ZAVBasicTreeItem *item, int column) const;
    virtual bool removeRow(int row, const QModelIndex &parent = QModelIndex());

    ZAVBasicTreeItem *getItem(const QModelIndex &index) const;
    ZAVBasicTreeItem *getRootItem() const;

    QUndoStack *getUndoStack() const;
    // The stack that commands go to from now on; the previous one is neither deleted nor cleared.
    void setUndoStack(QUndoStack *stack);
    // Bounds the current stack to limit commands (0: unbounded). Only an empty stack takes a new
    // limit; false otherwise.
    bool setUndoLimit(int limit);
    // Limit given to the stack every new model creates (default 1000).
    static void setDefaultUndoLimit(int limit);
    static int getDefaultUndoLimit();

    // Macros group the commands pushed meanwhile into one undo step; they do not nest.
    void beginCommandMacro(const QString &text);
    // Closes the open macro; keep false undoes it at once.
    void endCommandMacro(bool keep);
    // Closes the open macro only when it was opened under text.
    void endCommandMacro(const QString &text);

    // Stores value under (section, role) in the root item, whatever the orientation, and announces
    // a header change of that orientation. Note the argument order.
    bool setHeaderData(int section, const QVariant &value, Qt::Orientation orientation, int role);

    // The edits return false when refused (nothing changed, nothing pushed).
    bool insertItem(ZAVBasicTreeItem *parent, ZAVBasicTreeItem *item, int row, ActionOptions options);
    // All items at the same row, so they end up in reverse order. True when every item went in.
    bool insertItems(ZAVBasicTreeItem *parent, const QList<ZAVBasicTreeItem *> &items, int row,
                     ActionOptions options);
    // No undo, no hooks, no item signals; views still see the row.
    bool appendRow(ZAVBasicTreeItem *item, ZAVBasicTreeItem *parent);
    bool removeItem(ZAVBasicTreeItem *item, ActionOptions options);
    // True when every item was removed.
    bool removeItems(const QList<ZAVBasicTreeItem *> &items, ActionOptions options);
    // Removes the item (without undo) and hands it to deleteLater.
    bool deleteItem(ZAVBasicTreeItem *item);
    // Top-level items cannot be moved, and nothing can be moved to the top level.
    bool moveItem(ZAVBasicTreeItem *item, ZAVBasicTreeItem *newParent, int row, ActionOptions options);
    bool moveRow(QModelIndex source, int row, const QModelIndex &newParent);
    // Removes and deletes every top-level item without undo; the undo stack stays as it is.
    void clearModel();

signals:
    void rootItemReplaced(ZAVBasicTreeItem *item);
    void signalModified(bool modified);
    void itemChanged(ZAVBasicTreeItem *item);
    void itemInserted(ZAVBasicTreeItem *item);
    void itemRemoved(ZAVBasicTreeItem *item);
    void itemMoved(ZAVBasicTreeItem *item);
    void signalItemAboutToBeRemoved(const QModelIndex &index);

protected:
    // Hooks: a subclass refuses an edit by returning false from a before hook. The before hooks
    // are asked before anything changes or is announced.
    virtual bool beforeInsertItem(ZAVBasicTreeItem *parent, ZAVBasicTreeItem *item, int row, ActionOptions options);
    virtual bool afterInsertItem(ZAVBasicTreeItem *parent, ZAVBasicTreeItem *item, int row, ActionOptions options);
    virtual bool beforeRemoveItem(ZAVBasicTreeItem *item, ActionOptions options);
    virtual bool afterRemoveItem(ZAVBasicTreeItem *item, ActionOptions options);
    virtual bool beforeSetData(ZAVBasicTreeItem *item, int column, const QVariant &value, int role,
                               ActionOptions options);
    virtual bool afterSetData(ZAVBasicTreeItem *item, int column, const QVariant &value, int role,
                              ActionOptions options);
    // The value a change command records for undo. By default what the model presents for the
    // cell; a subclass that presents values differently from how it stores them returns the
    // stored value, so that undo restores exactly what was there.
    virtual QVariant valueForUndo(ZAVBasicTreeItem *item, int column, int role) const;

    // Core operations: each edit and its replay by the undo commands runs through these.
    bool addItem(ZAVBasicTreeItem *parent, ZAVBasicTreeItem *item, int row, ActionOptions options);
    bool detachItem(ZAVBasicTreeItem *parent, ZAVBasicTreeItem *item, ActionOptions options);
    bool swapItem(ZAVBasicTreeItem *item, ZAVBasicTreeItem *newParent, int row, ActionOptions options);
    bool changeData(ZAVBasicTreeItem *item, int column, const QVariant &value, int role, ActionOptions options);
    // False without undo stack; else the command is pushed (and executed unless it already ran).
    bool addCommandToStack(QUndoCommand *command);

    // True when item is the root or hangs below it through listed children.
    bool isInTree(const ZAVBasicTreeItem *item) const;

private:
    friend class AddBasicTreeItemCmd;
    friend class RemoveBasicTreeItemCmd;
    friend class MoveBasicTreeItemCmd;
    friend class ChangeBasicTreeItemCmd;

    QModelIndex parentIndexOf(ZAVBasicTreeItem *parent) const;

    const std::unique_ptr<ZAVBasicTreeModelPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVBasicTreeModel::ActionOptions)
