#pragma once
// One node of the record tree of a display description (ZAVTreeRecordModel): a sub-display, a
// record format (plain, subfile or subfile control), or a value of a format - field, indicator,
// display attribute - or a subfile function, in the style of host display files. Its kind is a
// set of RecordType bits; setRecordType applies a kind to the item's columns, icons and colours
// and, once a builder has bound the item to its element, to the element's tag and type
// attributes. Every record item has thirteen columns (names in ZAVTreeRecordModel).

#include "assignmentstring.h"
#include "recordvaluetypes.h"
#include "zavtreeitem.h"

#include <QFlags>

#include <memory>

class ZAVTreeRecordItemPrivate;

class ZAVVOG_EXPORT ZAVTreeRecordItem : public ZAVTreeItem
{
    Q_OBJECT

public:
    enum RecordTypeFlag : quint32 {
        NoRecordType = 0x0,
        Indicator = 0x1,
        DspAttr = 0x2,
        Variable = 0x4,
        Alpha = 0x8,
        Numeric = 0x10,
        Unicode = 0x20,
        SubDisplay = 0x100,
        Format = 0x200,
        Sfl = 0x400,
        Ctl = 0x800,
        Header = 0x1000,
        Output = 0x10000,
        Input = 0x20000,
        Referenced = 0x40000,
        Function = 0x80000,
        Simulated = 0x100000,
        Varlength = 0x200000
    };
    Q_DECLARE_FLAGS(RecordType, RecordTypeFlag)

    enum Column {
        NameColumn = 0,
        SizeColumn = 1,
        DecimalsColumn = 2,
        OutColumn = 3,
        InColumn = 4,
        TypeColumn = 5,
        IOColumn = 6,
        ReferenceColumn = 7,
        TableColumn = 8,
        FieldColumn = 9,
        SimulationColumn = 10,
        CommentColumn = 11,
        LevelCheckColumn = 12,
        ColumnCount = 13
    };

    explicit ZAVTreeRecordItem(QObject *parent = nullptr);
    ~ZAVTreeRecordItem() override;

    Qt::ItemFlags flags(int column) const override;

    // Applies a kind: type code, the element's tag, "type", "ioType", "varl", "orgType" and the
    // removal of "SFLCTLFMT" (bound items only), fonts, icons, colours and the type and
    // direction values of the columns.
    void setRecordType(const RecordType &type);
    RecordType getRecordType() const;
    // All bits of the mask set; the mask 0 matches only an item without any bit.
    bool isRecordType(RecordType mask) const;
    bool isValueItem() const;

    QString getTypeCode() const;
    void setTypeCode(const QString &code);
    QString getOrgTypeCode() const;
    void setOrgTypeCode(const QString &code);

    // True until a builder has bound the item to its element; while true nothing is written
    // into the element. Builders call setBound once the element is in place.
    bool isUnbound() const;
    void setBound();

    // The object item of the object tree that shows the same sub-display; set by the host that
    // links the two trees, null until then.
    ZAVTreeItem *getLinkedObjectItem() const;
    void setLinkedObjectItem(ZAVTreeItem *item);

    QString getFormatName() const;
    AssignmentString getAssignment() const;
    QString getAssignmentString() const;
    AssignmentString getFunctionAssignment() const;
    QList<ZAVTreeRecordItem *> getRecordChildren() const;
    static ZAVTreeRecordItem *findRecordChild(ZAVTreeItem *parent, int mask, const QString &name);
    // Sets "SFLCTLFMT" even on an unbound item; nothing on a null element.
    void setSflCtlFmt(const QString &name);

private:
    void applyElementType();
    void applyDecoration();

    const std::unique_ptr<ZAVTreeRecordItemPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVTreeRecordItem::RecordType)
Q_DECLARE_METATYPE(ZAVTreeRecordItem *)
