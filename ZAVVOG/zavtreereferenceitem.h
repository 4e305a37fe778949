#pragma once
// One database field of a reference tree (ZAVTreeReferenceModel): name, size, decimals, CCSID,
// description, type code, referenced table and field, library and table in its ten columns. A
// reference can be dragged onto a record field, never edited; its drag data describe the field
// for the record tree that takes the drop.

#include "zavtreeitem.h"

class ZAVVOG_EXPORT ZAVTreeReferenceItem : public ZAVTreeItem
{
    Q_OBJECT

public:
    enum Column {
        NameColumn = 0,
        SizeColumn = 1,
        DecimalsColumn = 2,
        CcsidColumn = 3,
        DescriptionColumn = 4,
        TypeColumn = 5,
        RefTableColumn = 6,
        FieldColumn = 7,
        LibraryColumn = 8,
        TableColumn = 9,
        ColumnCount = 10
    };

    explicit ZAVTreeReferenceItem(QObject *parent = nullptr);
    ~ZAVTreeReferenceItem() override;

    QVariant data(int column, int role) const override;
    // Format "ZAVTreeReferenceItem": name, size, type, decimals (numeric fields only), table,
    // the reference and the owning model's identity, marked as coming from a reference tree.
    QMimeData *mimeData() override;
};
