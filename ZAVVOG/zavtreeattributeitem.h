#pragma once
// One attribute of a screen object, one row of the attribute view: column 0 the attribute's name,
// column 1 its value, column 2 spare. The item knows what the attribute is (attribute-type flags),
// how its value is typed (data type), its default, the values a user may choose from, and writes
// its value back into the element of its object. The static helpers find an object's attribute
// items by name or flags, read and write their values and convert values to and from the texts
// of the screen description.

#include "zavtreeitem.h"

#include "assignmentstring.h"

#include <QColor>
#include <QMap>
#include <QRectF>

class ZAVTreeObjectItem;
class ZAVTreeAttributeItemPrivate;

class ZAVVOG_EXPORT ZAVTreeAttributeItem : public ZAVTreeItem
{
    Q_OBJECT

public:
    enum AttributeTypeFlag : uint {
        AttributeNone = 0x0,
        AttributeHeader = 0x1,
        AttributeExpert = 0x2,
        AttributeMandatory = 0x4,
        AttributeCondition = 0x8,
        AttributeAssignment = 0x10,
        AttributeCompositeKey = 0x20,
        AttributeVariable = 0x40,
        AttributeIndicator = 0x80,
        AttributeName = 0x100,
        AttributeTitle = 0x200,
        AttributeSize = 0x400,
        AttributeDecimals = 0x800,
        AttributeFieldType = 0x1000,
        AttributeX = 0x2000,
        AttributeY = 0x4000,
        AttributeForeground = 0x8000,
        AttributeBackground = 0x10000,
        AttributeColumn = 0x20000,
        AttributeDisplayAttribute = 0x100000,
        AttributeField = 0x200000,
        AttributeFormat = 0x400000,
        AttributeReference = 0x800000,
        AttributeRows = 0x1000000,
        AttributeFont = 0x2000000,
        AttributeInput = 0x4000000,
        AttributeWidth = 0x8000000,
        AttributeHeight = 0x10000000,
        AttributeText = 0x20000000,
        AttributeTranslatable = 0x40000000,
        AttributeHidden = 0x80000000
    };
    Q_DECLARE_FLAGS(AttributeType, AttributeTypeFlag)

    // The catalogue's data types.
    enum DataType {
        NoType = 0,
        IntType = 16,
        UIntType = 32,
        DoubleType = 64,
        StringType = 128,
        BoolType = 256,
        TristateType = 512,
        ColorType = 1024,
        AlignmentType = 2048,
        FontType = 4096,
        FieldTypeType = 8192,
        StringList2Type = 16384,
        StringList4Type = 32768,
        IntList2Type = 65536,
        IntList4Type = 131072,
        StringListVarType = 262144,
        FileNameType = 524288,
        FontSizeStringType = 1048576
    };

    explicit ZAVTreeAttributeItem(const QString &name, QObject *parent = nullptr);
    ZAVTreeAttributeItem(const QString &name, const QString &displayName, const QVariant &defaultValue, int dataType,
                         QObject *parent = nullptr);
    // For builders that bind the new item to its element at once: initFromElement makes the
    // row's display, so the constructor leaves it unmade.
    enum DisplayOption { DisplayLater };
    ZAVTreeAttributeItem(const QString &name, const QString &displayName, const QVariant &defaultValue, int dataType,
                         DisplayOption, QObject *parent = nullptr);
    ZAVTreeAttributeItem(const ZAVTreeAttributeItem &other);
    ~ZAVTreeAttributeItem() override;

    // The catalogue word of a data type ("int", "string", ...) and back; 0 for an unknown word.
    static int dataTypeFromWord(const QString &word);

    QVariant data(int column, int role) const override;
    bool setData(int column, const QVariant &value, int role) override;
    bool differsFromData(int column, const QVariant &value, int role) const override;
    QMimeData *mimeData() override;
    QString getTypeName() const override;
    QString getName() const override;
    void removeChild(ZAVTreeItem *child, ZAVTreeModelTypes::ActionOptions options) override;
    void onInserted(ZAVTreeModelTypes::ActionOptions options) override;
    void onAboutToBeRemoved(ZAVTreeModelTypes::ActionOptions options) override;

    // Fields.
    QString getAttributeName() const;
    QString getDisplayName() const;
    QVariant getDefaultValue() const;
    QString getValueText() const;
    AttributeType getAttributeType() const;
    void setAttributeType(AttributeType flags);
    void setAttributeFlag(AttributeType flags, bool on);
    const int &getDataType() const;
    const int &getValueType() const;
    void setValueType(int type);
    QMap<QString, QVariant> getPredefinedItems() const;
    void setPredefinedItems(QMap<QString, QVariant> items);
    void setPredefinedItems(const QString &text);
    bool isNameDropEnabled() const;
    bool isValueDropEnabled() const;
    void setNameDropEnabled(bool on);
    void setValueDropEnabled(bool on);

    // Display: recomputes the value text, fonts and icons of the row from the current value.
    void updateDisplay();
    // Equality of two attribute values by value type: values of different types never equal.
    static bool valueEquals(const QVariant &a, const QVariant &b);
    bool hasDefaultValue() const;
    // Removes the object's text entries whose ids the old value used and the new one does not.
    bool removeDroppedTextEntries(const QVariant &oldValue, const QVariant &newValue);

    // Editing: binds the item to its element and loads the value; writes a value into the element
    // (plain XML attribute, one entry of a composite key, or the XSL of a conditional variant).
    void initFromElement(const QDomElement &element);
    void writeValueToElement(const QVariant &value);
    bool checkAssignment(const QVariant &value, ZAVTreeModelTypes::ActionOptions options, bool suppressRemoveSignal);
    void setAssignment(bool on, ZAVTreeModelTypes::ActionOptions options, bool suppressRemoveSignal,
                       bool suppressNewSignal);

    // Values.
    bool setValue(QVariant value, bool throughModel);
    void clearValue();
    bool equalsDefault(const QVariant &value) const;
    bool isFreeName(const QVariant &value) const;
    QVariant valueFromString(const QString &text) const;
    QString valueToString(const QVariant &value) const;

    // Owner and lookups.
    ZAVTreeObjectItem *getOwnerObjectItem() const;
    static QList<ZAVTreeAttributeItem *> collectAttributeItems(ZAVTreeItem *item);
    static ZAVTreeAttributeItem *findAttributeByName(ZAVTreeItem *item, const QString &name);
    static ZAVTreeAttributeItem *findAttributeByFlags(ZAVTreeItem *item, AttributeType mask);
    static ZAVTreeAttributeItem *findAttributeByValueType(ZAVTreeItem *item, int type, bool directOnly);
    ZAVTreeAttributeItem *findChildAttributeByFlags(AttributeType mask, bool directOnly) const;
    ZAVTreeAttributeItem *findChildAttributeByFlags(const QString &objectName, AttributeType mask,
                                                    bool directOnly) const;

    // Typed access to an object's attribute values.
    static bool setAttributeValue(ZAVTreeItem *item, const QString &name, QVariant value, bool throughModel);
    static bool setAttributeValueByFlags(ZAVTreeItem *item, uint mask, QVariant value, bool throughModel);
    static bool getAttributeString(ZAVTreeItem *item, const QString &name, QString &out);
    static bool getAttributeBool(ZAVTreeItem *item, const QString &name, bool &out);
    static bool getAttributeInt(ZAVTreeItem *item, const QString &name, int &out);
    static bool getAttributeStringByFlags(ZAVTreeItem *item, uint mask, QString &out, int role = Qt::EditRole);
    static bool getAttributeBoolByFlags(ZAVTreeItem *item, uint mask, bool &out);
    static bool getAttributeValueByFlags(ZAVTreeItem *item, uint mask, QVariant &out);
    static bool getAttributeIntByFlags(ZAVTreeItem *item, uint mask, int &out);
    static bool getAttributeDoubleByFlags(ZAVTreeItem *item, uint mask, double &out);
    static bool getGeometry(ZAVTreeItem *item, QRectF &rect);
    static bool setGeometry(ZAVTreeItem *item, const QRectF &rect);

    // Conversions between values and the texts of the screen description.
    static QVariant fromString(int dataType, const QString &text);
    static QString toString(int dataType, const QVariant &value);
    static QString colorName(const QColor &colour);
    static QMap<QString, QVariant> parsePredefinedItems(const QString &text, int dataType);
    static QHash<QString, QVariant> parsePredefinedItemHash(const QString &text, int dataType);

    // The key/value text of an attribute (drag data), UTF-8.
    static void writeText(ZAVTreeAttributeItem *item, QByteArray *out);
    static ZAVTreeAttributeItem *readText(ZAVTreeAttributeItem *item, const QByteArray &text);

signals:
    void signalNewAssignmentAttribute(ZAVTreeAttributeItem *item, ZAVTreeModelTypes::ActionOptions options);
    void signalRemoveAssignmentAttribute(ZAVTreeAttributeItem *item, ZAVTreeModelTypes::ActionOptions options);

public slots:
    void deleteAttributeValue();

private:
    void setUp(const QString &displayName, const QVariant &defaultValue, int dataType);
    void addValueColumnFlags(int type);
    QVariant baseValue(int column) const;
    QHash<QString, QStringList> validFields(int mask) const;
    AssignmentString referenceValue() const;
    QVariant typedFromText(const QString &text) const;
    bool refusesDirectReferenceEdit() const;
    bool setPlainValue(const QVariant &value, ZAVTreeModelTypes::ActionOptions options);
    bool setConditionText(const QVariant &value);
    QDomElement conditionElement() const;

    const std::unique_ptr<ZAVTreeAttributeItemPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVTreeAttributeItem::AttributeType)
