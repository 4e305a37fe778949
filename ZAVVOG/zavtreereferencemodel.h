#pragma once
// The item model of a reference tree: database fields (ZAVTreeReferenceItem) that the designer
// offers beside the record tree of a display, to be dragged onto record fields. Nothing can be
// dropped onto a reference tree. The host fills it; the model itself creates only its root, which
// carries the column headers. The record model (ZAVTreeRecordModel) derives from it for its drag
// operation and replaces the root with its own.

#include "zavtreemodel.h"

#include <QUuid>

class ZAVVOG_EXPORT ZAVTreeReferenceModel : public ZAVTreeModel
{
public:
    explicit ZAVTreeReferenceModel(QObject *parent = nullptr);
    ~ZAVTreeReferenceModel() override;

    // The live reference model (or record model) of this process with the identifier; null for
    // none. Every reference model gets an identifier of its own when it is made.
    static ZAVTreeReferenceModel *findModel(const QUuid &uuid);

    // Empty: views over a reference tree accept no drops.
    QStringList mimeTypes() const override;
    // The drag data of the first index's item alone, whatever else is selected; null for none.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
};
