/*
 * Builds a small tree and records what happens to it in one log. The constructor turns model
 * signals into fixed words, and the overridden hooks add their name with the options they were
 * given, so hook calls and signals appear in a single sequence in the order they occur.
 * buildSample fills the tree and then empties the log, which leaves a test with its own entries.
 */
#include "treefixtures.h"

TestTreeModel::TestTreeModel(QObject *parent)
    : ZAVTreeModel(parent)
{
    auto *root = new ZAVTreeItem(nullptr, Qt::ItemIsEnabled);
    root->setColumnCount(2);
    root->setData(0, QStringLiteral("Name"), Qt::DisplayRole);
    root->setData(1, QStringLiteral("Value"), Qt::DisplayRole);
    setRootItem(root);

    // Connected after setRootItem, so nothing the model emits while the root is set reaches the
    // log.
    connect(this, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { log << "rowsAboutToBeInserted"; });
    connect(this, &QAbstractItemModel::rowsInserted, this, [this] { log << "rowsInserted"; });
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { log << "rowsAboutToBeRemoved"; });
    connect(this, &QAbstractItemModel::rowsRemoved, this, [this] { log << "rowsRemoved"; });
    connect(this, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { log << "rowsAboutToBeMoved"; });
    connect(this, &QAbstractItemModel::rowsMoved, this, [this] { log << "rowsMoved"; });
    connect(this, &QAbstractItemModel::dataChanged, this, [this] { log << "dataChanged"; });
    connect(this, &ZAVTreeModel::signalModified, this, [this] { log << "modified"; });
    connect(this, &ZAVTreeModel::triggerSimulation, this, [this] { log << "simulation"; });
    connect(this, &ZAVTreeModel::itemInserted, this, [this] { log << "itemInserted"; });
    connect(this, &ZAVTreeModel::itemRemoved, this, [this] { log << "itemRemoved"; });
    connect(this, &ZAVTreeModel::itemMoved, this, [this] { log << "itemMoved"; });
    connect(this, &ZAVTreeModel::itemChanged, this, [this] { log << "itemChanged"; });
    connect(this, &ZAVTreeModel::signalItemAboutToBeRemoved, this, [this] { log << "aboutToBeRemoved"; });
}

// The text goes to column 0 only, and the item has no parent until it is inserted.
ZAVTreeItem *TestTreeModel::makeItem(const QString &name, int columns)
{
    auto *item = new ZAVTreeItem(nullptr, Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    item->setColumnCount(columns);
    item->setData(0, name, Qt::DisplayRole);
    return item;
}

// Meant to be called once per model, with refuseBefore off: a second call points a and b at new
// items, while aChildren still keeps the children of the first a.
void TestTreeModel::buildSample(int children)
{
    a = makeItem(QStringLiteral("a"));
    b = makeItem(QStringLiteral("b"));
    appendItem(a, getRootItem());
    appendItem(b, getRootItem());
    for (int i = 0; i < children; ++i) {
        ZAVTreeItem *c = makeItem(QStringLiteral("a%1").arg(i));
        appendItem(c, a);
        aChildren << c;
    }
    log.clear();
}

void TestTreeModel::note(const char *what, ActionOptions options)
{
    // The options are written in hexadecimal without a prefix: a value of 26 gives before-set:1a.
    log << QStringLiteral("%1:%2").arg(QLatin1String(what)).arg(int(options), 0, 16);
}

// The call is logged even when it is refused. refuseBefore acts on the before hooks for insert,
// remove and set alike; the after hooks return true regardless.
bool TestTreeModel::beforeInsertItem(ZAVTreeItem *, ZAVTreeItem *, int, ActionOptions options)
{
    note("before-insert", options);
    return !refuseBefore;
}

bool TestTreeModel::afterInsertItem(ZAVTreeItem *, ZAVTreeItem *, int, ActionOptions options)
{
    note("after-insert", options);
    return true;
}

bool TestTreeModel::beforeRemoveItem(ZAVTreeItem *, ActionOptions options)
{
    note("before-remove", options);
    return !refuseBefore;
}

bool TestTreeModel::afterRemoveItem(ZAVTreeItem *, ZAVTreeItem *, ActionOptions options)
{
    note("after-remove", options);
    return true;
}

bool TestTreeModel::beforeSetData(ZAVTreeItem *, int, const QVariant &, int, ActionOptions options)
{
    note("before-set", options);
    return !refuseBefore;
}

bool TestTreeModel::afterSetData(ZAVTreeItem *, int, const QVariant &, int, ActionOptions options)
{
    note("after-set", options);
    return true;
}
