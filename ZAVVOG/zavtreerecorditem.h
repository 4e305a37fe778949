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
    // What a view or editor is shown: type texts, positions, formatted samples, editor values
    // with their choices, check states, tool tips and the sample in the record buffer's layout
    // (ZAVTreeRoles::RecordBufferRole).
    QVariant data(int column, int role) const override;
    // An edit of a column with its rules (names, sizes, type and direction changes, samples),
    // written into the bound element. A refused name shows its message through the model's
    // prompt and leaves item and element as they were.
    bool setData(int column, const QVariant &value, int role) override;
    // A change that setData would take: asks nothing, so a refused name is simply no change.
    bool differsFromData(int column, const QVariant &value, int role) const override;
    // Also places the child's element in this item's element, or binds the child to the
    // element of that name already there.
    bool insertChild(int row, ZAVTreeItem *child, ZAVTreeModelTypes::ActionOptions options) override;

    // Loads columns, kind and names from the bound element (written by no one: loading leaves the
    // description as it is) and marks the item bound.
    void updateFromDomElement() override;

    // Builds the record items of the sub-display of that name from the description below node:
    // sub-displays, formats with their function items, and values. The sub-display's item or null.
    static ZAVTreeRecordItem *buildSubDisplayItem(QObject *parent, QDomNode node, const QString &subDisplayName);
    static void buildRecordItems(QDomNode node, ZAVTreeItem *parent, const QString &subDisplayName);
    // Makes a new item the function item "SFLNXTCHG", "sendMode" (from the subfile format's
    // element), "SFLDSP" or "SFLCLR" (from the control format's indicator element).
    void initFunctionItem(const QString &function, const QDomElement &element, ZAVTreeRecordItem *format);
    // Writes a function item's setting into the description: the indicators' "function"/"fmt",
    // the format's "sendMode", the subfile formats' SFLDSP/SFLCLR with their positions.
    void writeFunctionToElement(const NameColumnFunction &names, const FunctionVariable &variable);
    void applyFunctionVariable(FunctionVariable variable);
    void applyNameColumnFunction(NameColumnFunction names);
    // The function no longer uses an indicator (state 2), as an undoable edit of the model.
    void releaseFunctionIndicator();

    // Sample host data for a designer's preview: the output values of the formats below item
    // (of the named sub-display, every one for an empty name) written into element as record
    // buffers ("rec" of each format, layout 0, or of its "Data" child, layout 1) or as one child
    // element per value (layout 2 and above); subfile formats with rowCount rows, left out for
    // none. Sample mode writes placeholders that show each field's room instead of its sample.
    static void createSimulationData(ZAVTreeRecordItem *item, QDomElement element, const QString &subDisplayName,
                                     const QString &language, int layout, bool sampleMode, int rowCount);
    static void appendSimulationBufferValue(ZAVTreeRecordItem *item, QDomElement element,
                                            const QString &subDisplayName, const QString &language, int layout,
                                            bool sampleMode, int rowCount);
    static void appendSimulationElementValue(ZAVTreeRecordItem *item, QDomElement element,
                                             const QString &subDisplayName, const QString &language, int layout,
                                             bool sampleMode, int rowCount);
    // The value of one item in a record buffer.
    static QString simulationBufferText(ZAVTreeRecordItem *item, const QString &language, bool sampleMode,
                                        int rowCount);

    // Why a name cannot be given to this item: the message title and text, an empty title for
    // an empty name; true when the name is acceptable. Siblings are compared ignoring case when
    // asked so (the model's check of a typed name), else exactly.
    bool checkName(const QString &typed, Qt::CaseSensitivity siblings, QString *title, QString *text) const;
    // The indicators a subfile-display or subfile-clear function may still choose: those the
    // other of the two functions of the control format does not use.
    QStringList getFreeFunctionIndicators(const QString &controlFormatName, const QStringList &candidates,
                                          const FunctionVariable &variable) const;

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

    // The XPath expression that reads the field from the host's record buffer, for the output or
    // the input side ("substring(FMT/Data/@rec, P, L )", "substring(@rec, P, L )" in a subfile
    // format); empty for sub-displays, formats, the root and fields without that side or position.
    QString getValuePath(bool output) const;
    // Reads the older "@krt" form of a value path back into the field below root it names.
    static bool parseValuePath(ZAVTreeItem *root, QString path, QString &formatName, QString &fieldName, int &position,
                               int &length, ZAVTreeRecordItem *&item, bool output);
    // The drag data of a value for the object tree: names, sizes, positions, value paths, type
    // codes and assignment; null for functions and items outside a record tree.
    QMimeData *mimeData() override;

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
    void loadField(QDomElement &element, RecordType f, const QString &sample);
    QVariant displayData(int column) const;
    QVariant editData(int column) const;
    QString recordBufferText() const;
    bool applyName(const QVariant &value, const QVariant &old);
    void applySize(int column, const QVariant &value);
    void applyType(const QVariant &value);
    void applyDirection(const QVariant &value);
    void applySimulation(const QVariant &value);
    void setAttribute(const QString &name, const QString &value);
    void removeAttribute(const QString &name);

    const std::unique_ptr<ZAVTreeRecordItemPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVTreeRecordItem::RecordType)
Q_DECLARE_METATYPE(ZAVTreeRecordItem *)
