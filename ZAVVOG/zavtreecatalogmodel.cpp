/*
 * Installs the tree's root item during construction.
 */
#include "zavtreecatalogmodel.h"

#include "zavtreeitem.h"

ZAVTreeCatalogModel::ZAVTreeCatalogModel(QObject *parent)
    : ZAVTreeModel(parent)
{
    // These flags hold for any column without its own entry.
    setRootItem(new ZAVTreeItem(nullptr, Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled));
}

ZAVTreeCatalogModel::~ZAVTreeCatalogModel() = default;
