#pragma once
// The input check of a formatted host field. While the user types it is the field's validator:
// a regular expression built from the field's format (digits, decimals, edit code, the system
// locale's separators and sign) or from the display's allowed characters lets through only
// keystrokes that can still lead to a valid value. Before a value is used, checkValue applies
// the host's checks (length and number syntax of numeric fields, a range, a list of allowed
// values or a comparison) and reports a failure as a translated message.
//
// Created by line edits and text boxes from their element, by the table's data items from their
// attribute hash, and by the navigation tool bar for its direct-input line.

#include "zavwidgetparser_export.h"

#include "zavdataformater.h"

#include <QHash>
#include <QRegExpValidator>
#include <QStringList>

#include <memory>

class QXmlAttributes;
class ZAVDataValidatorPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVDataValidator : public QRegExpValidator
{
    Q_OBJECT

public:
    ZAVDataValidator(const QXmlAttributes &attributes, ZAVDataFormater::FieldTypes fieldTypes, int maxSize,
                     int originalSize, int decimals, const QString &editCode, const QString &allowedChars,
                     QObject *parent = nullptr);
    // "CO", "CV" and "Range" leave the hash when read; "Values" stays for the data item.
    ZAVDataValidator(QHash<QString, QString> &attributes, ZAVDataFormater::FieldTypes fieldTypes, int maxSize,
                     int originalSize, int decimals, const QString &editCode, const QString &allowedChars,
                     QObject *parent = nullptr);
    ZAVDataValidator(ZAVDataFormater::FieldTypes fieldTypes, int maxSize, int originalSize, int decimals,
                     const QString &editCode, const QString &allowedChars, QObject *parent = nullptr);
    ~ZAVDataValidator() override;

    // Whether a field needs a validator at all.
    static bool readValidationAttributes(const QXmlAttributes &attributes, ZAVDataFormater::FieldTypes fieldTypes,
                                         bool hasAllowedChars);
    static bool readValidationAttributes(const QHash<QString, QString> &attributes,
                                         ZAVDataFormater::FieldTypes fieldTypes, bool hasAllowedChars);

    State validate(QString &text, int &position) const override;
    // Acceptable when every host check passes; otherwise Invalid and, for numeric and
    // alphanumeric fields, the message.
    State checkValue(const QString &text, QString &message) const;
    void addValue(const QString &value);
    // A field that hides its input (a password field): a refused keystroke is logged with the
    // length of the text, never the text.
    void setHidesInput(bool hides);

    void buildNumericRegExp(const QString &editCode, QString &expression) const;
    static void buildAllowedCharsRegExp(const QString &allowedChars, QString &expression);

    // Read back for the cell editor and the tests.
    QString expressionText() const;
    QStringList allowedValues() const;
    bool hasRange() const;
    bool hasValues() const;
    QString comparisonOperator() const;

private:
    void init(ZAVDataFormater::FieldTypes fieldTypes, int maxSize, int originalSize, int decimals);
    void readChecks(QHash<QString, QString> &attributes);
    void buildExpression(const QString &editCode, const QString &allowedChars);
    QString operatorText(const QString &op) const;

    std::unique_ptr<ZAVDataValidatorPrivate> d;
};
