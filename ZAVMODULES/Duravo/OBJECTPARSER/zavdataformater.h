#pragma once
// The format of one host field: size, decimals, edit code and field type, and the conversion of
// its values between the host's form and the display form. Value-bearing screen widgets inherit
// it as a second base; every cell of a host table keeps one in its format role, so it is a plain
// copyable value that travels inside a QVariant (metatype "ZAVDataFormater").
//
// Numbers are shown with the rules of the host's numeric edit codes (1-4, A-D, J-Q) and are sent
// back in the host's form: group separators removed, "." as decimal point, the decimals padded or
// cut (never rounded), and a minus sign only for edit codes that carry one.

#include "duravo_export.h"

#include <QFlags>
#include <QHash>
#include <QLocale>
#include <QMetaType>
#include <QString>
#include <QVariant>

class ObjectSettings;
class QXmlAttributes;

class DURAVO_EXPORT ZAVDataFormater
{
public:
    // Kind of field, the host's "type"/"ft" word. Only the bits named here are read by the
    // library; widgets test further bits of the same word.
    enum FieldType {
        NoFieldType = 0x0,
        InputField = 0x2,
        NumericField = 0x4,
        TextField = 0x8,
        DateField = 0x10,
        TimeField = 0x100
    };
    Q_DECLARE_FLAGS(FieldTypes, FieldType)

    // Switches derived from the attributes and the edit code.
    enum FieldTypeSetting {
        NoFieldTypeSetting = 0x0,
        UnsignedEditCode = 0x1,
        SignedEditCode = 0x4,     // negative values keep their sign
        GroupSeparatorShown = 0x10,
        ZeroShown = 0x20,         // without it a zero value shows as empty text
        NumericFormatInitialised = 0x40,
        LowerCasePermitted = 0x200,
        DecimalPointShown = 0x1000
    };
    Q_DECLARE_FLAGS(FieldTypeSettings, FieldTypeSetting)

    // Behaviour flags kept for the widgets of the GUI session.
    enum FieldBehavior {
        NoFieldBehavior = 0x0,
        DefaultFieldBehavior = 0x2,
        ScpFieldBehavior = 0x8   // attribute "scp"
    };
    Q_DECLARE_FLAGS(FieldBehaviors, FieldBehavior)

    // Flag word owned by the widgets; the formatter only stores it.
    enum InternalType {
        NoInternalType = 0x0
    };
    Q_DECLARE_FLAGS(InternalTypes, InternalType)

    // No numeric host field holds more digits, and so no more decimals, than this; larger
    // "decs"/"d" values are cut to it (logged).
    static constexpr int MaxDecimalDigitNumber = 63;

    ZAVDataFormater();
    ZAVDataFormater(const ZAVDataFormater &other) = default;
    ZAVDataFormater &operator=(const ZAVDataFormater &other) = default;
    ~ZAVDataFormater() = default;

    // Reads the format attributes of a field element; returns how many of the counted
    // attributes were read. The settings and the namespace are not needed.
    int applyFormatAttribute(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &nameSpace);
    // The same from an attribute hash; every attribute read leaves the hash. The field name
    // adds the date ("DT_") or time ("TI_") flag.
    void applyFormatAttribute(QHash<QString, QString> &attributes, ObjectSettings *settings, const QString &nameSpace,
                              const QString &fieldName);

    // Display form of a host value. "#NOP#" markers are dropped; a text that carries one is
    // shown as it stands, without formatting.
    QString formatText(const QString &text, bool removeTrailingBlanks, bool trimLines, const QLocale &locale);
    // Host form of a display value (always in Unicode normalisation form C).
    QString unFormatText(QString text, const QLocale &locale);
    // Formats value into output with the system locale; false, and output untouched, when value
    // is the non-zero value formatted last.
    bool setFormatedValue(double value, QString &output);

    static QString removeTrailingWhiteSpace(QString &text);

    QString getEditCode() const;
    void setEditCode(const QString &code);
    int getDecimalDigitNumber() const;
    // Kept within 0 and MaxDecimalDigitNumber like the attribute.
    void setDecimalDigitNumber(int decimals);
    int getMaxSize() const;
    void setMaxSize(int size);
    int getDisplaySize() const;
    void setDisplaySize(int size);
    int getOriginalSize() const;
    void setOriginalSize(int size);
    QVariant getDataValue() const;
    void setDataValue(const QVariant &value);
    FieldTypes getFieldTypes() const;
    void setFieldTypes(FieldTypes types);
    FieldBehaviors getFieldBehaviors() const;
    void setFieldTypeBehaviors(FieldBehaviors behaviors);
    FieldTypeSettings getFieldTypeSettings() const;
    void setFieldTypeSettings(FieldTypeSettings settings);
    InternalTypes getInternalTypes() const;
    void setInternalType(InternalTypes types);

protected:
    void initNumericFormat(const QString &editCode);
    bool convertNumericOutgoing(QString &text, const QLocale &locale);

private:
    QString formatNumber(double value) const;

    QString mEditCode;
    int mDecimalDigitNumber = 0;
    int mMaxSize = 0;
    int mDisplaySize = 0;
    int mOriginalSize = 0;
    QVariant mDataValue;
    FieldTypes mFieldTypes;
    FieldBehaviors mFieldBehaviors = DefaultFieldBehavior;
    FieldTypeSettings mFieldTypeSettings;
    InternalTypes mInternalTypes;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVDataFormater::FieldTypes)
Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVDataFormater::FieldTypeSettings)
Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVDataFormater::FieldBehaviors)
Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVDataFormater::InternalTypes)
Q_DECLARE_METATYPE(ZAVDataFormater)
