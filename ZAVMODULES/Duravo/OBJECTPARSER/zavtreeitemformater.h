#pragma once
// Converts the values of tree cells between the host's text form and typed values and formats
// them for display. Unlike the field formatter of screen widgets it keeps no state: the format of
// a cell travels in a FormaterParam record, which the tree container fills from a cell's format
// attributes, keeps per cell under item roles and hands back with every conversion. Numbers
// follow the same edit-code rules as ZAVDataFormater.

#include "duravo_export.h"

#include <QDate>
#include <QFlags>
#include <QTime>
#include <QString>
#include <QVariant>

class FormaterParam;
class ObjectSettings;
class QXmlAttributes;

// The format attributes of one element ("size"/"sz", "maxLen", "dsz", "type"/"ft", "decs"/"d",
// "ec", "lc"/"l"), gathered while the caller walks the element's attribute list once. As with
// the attribute list itself, the first occurrence of a name counts.
class DURAVO_EXPORT TreeFormatAttributes
{
public:
    enum Name { Size, Sz, MaxLen, Dsz, Type, Ft, Decs, D, Ec, Lc, L, NameCount };

    // Takes the attribute when its name is one of the format attributes; false otherwise.
    bool collect(const QString &name, const QString &value);
    bool has(Name name) const { return (present & (1u << name)) != 0; }
    const QString &value(Name name) const { return values[name]; }

private:
    QString values[NameCount];
    quint32 present = 0;
};

class DURAVO_EXPORT ZAVTreeItemFormater
{
public:
    enum FieldType {
        NoFieldType = 0x0,
        NumericField = 0x4,
        TextField = 0x8,
        DateField = 0x10,
        TimeField = 0x100
    };
    Q_DECLARE_FLAGS(FieldTypes, FieldType)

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

    ZAVTreeItemFormater();
    ZAVTreeItemFormater(const ZAVTreeItemFormater &other);
    ZAVTreeItemFormater &operator=(const ZAVTreeItemFormater &other);
    ~ZAVTreeItemFormater();

    // Fills param from a cell's format attributes ("size"/"sz", "maxLen", "dsz", "type"/"ft",
    // "decs"/"d", "ec", "lc"/"l"). Date formats come from the settings, which may be null.
    void applyFormatAttribute(const QXmlAttributes &attributes, ObjectSettings *settings, QString nameSpace,
                              FormaterParam &param);
    // The same from attributes gathered beforehand.
    void applyFormatAttribute(const TreeFormatAttributes &attributes, ObjectSettings *settings, FormaterParam &param);
    // A host text as a typed value by the record's field type: number, text, date, else a time.
    // A date or time that cannot be read gives a null value.
    QVariant xmlStringToQVariant(const QString &text, FormaterParam param);
    // The display text; a record without a field type shows nothing.
    QString qVariantToDisplayText(const QVariant &value, FormaterParam param);
    // Tree cells send nothing back: always empty.
    QString qVariantToXMLString(const QVariant &value);

private:
    void initNumericFormat(FormaterParam &param);
    QString formatText(const QString &text, int decimals, FieldTypes types, FieldTypeSettings settings,
                       bool removeTrailingBlanks, bool trimLines);
    bool formatDoubleToViewString(double value, QString &output, int decimals, FieldTypeSettings settings);
    QString removeTrailingWhiteSpace(QString &text);
    // What QDate::fromString / QTime::fromString give for these patterns.
    static QDate readDate(const QString &text, const QString &format);
    static QDate readIsoDate(const QString &text);
    static QTime readTime(const QString &text);

    class Private;
    Private *d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVTreeItemFormater::FieldTypes)
Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVTreeItemFormater::FieldTypeSettings)

// The format of one tree cell, copied by value.
class DURAVO_EXPORT FormaterParam
{
public:
    FormaterParam(int size = 0, int maxLength = 0, int displaySize = 0,
                  ZAVTreeItemFormater::FieldTypes fieldTypes = ZAVTreeItemFormater::NoFieldType,
                  ZAVTreeItemFormater::FieldTypeSettings fieldTypeSettings = ZAVTreeItemFormater::NoFieldTypeSetting,
                  int decimals = 0, const QString &dateFormat = QString(), const QString &editCode = QString());

    int size;
    // Including the characters that formatting adds.
    int maxLength;
    int displaySize;
    ZAVTreeItemFormater::FieldTypes fieldTypes;
    ZAVTreeItemFormater::FieldTypeSettings fieldTypeSettings;
    int decimals;
    // Pattern for reading dates.
    QString dateFormat;
    // The host's numeric edit code.
    QString editCode;
};
