#pragma once
// A tree model over a catalogue of object types: an empty root that takes drops. Kept for
// catalogue views; it adds nothing to the tree model.

#include "zavtreemodel.h"

class ZAVVOG_EXPORT ZAVTreeCatalogModel : public ZAVTreeModel
{
    Q_OBJECT

public:
    explicit ZAVTreeCatalogModel(QObject *parent = nullptr);
    ~ZAVTreeCatalogModel() override;
};
