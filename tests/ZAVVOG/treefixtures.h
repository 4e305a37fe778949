#pragma once
// A tree model over plain items for the tests of the tree base: a root with two columns, hooks
// that log their calls and can be told to refuse, and a log of every model signal in the order
// the model emits them.

#include "zavtreeitem.h"
#include "zavtreemodel.h"

#include <QStringList>

class TestTreeModel : public ZAVTreeModel
{
    Q_OBJECT

public:
    explicit TestTreeModel(QObject *parent = nullptr);

    // "a" under the root with the children "a0" .. "a<n-1>", and "b" under the root.
    ZAVTreeItem *a = nullptr;
    ZAVTreeItem *b = nullptr;
    QList<ZAVTreeItem *> aChildren;

    static ZAVTreeItem *makeItem(const QString &name, int columns = 2);

    bool refuseBefore = false;
    QStringList log;

    bool beforeInsertItem(ZAVTreeItem *parent, ZAVTreeItem *item, int row, ActionOptions options) override;
    bool afterInsertItem(ZAVTreeItem *parent, ZAVTreeItem *item, int row, ActionOptions options) override;
    bool beforeRemoveItem(ZAVTreeItem *item, ActionOptions options) override;
    bool afterRemoveItem(ZAVTreeItem *parent, ZAVTreeItem *item, ActionOptions options) override;
    bool beforeSetData(ZAVTreeItem *item, int column, const QVariant &value, int role,
                       ActionOptions options) override;
    bool afterSetData(ZAVTreeItem *item, int column, const QVariant &value, int role,
                      ActionOptions options) override;

    void buildSample(int children);

private:
    void note(const char *what, ActionOptions options);
};
