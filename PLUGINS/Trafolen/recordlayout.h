#pragma once
// A fixed-width host record: ordered text and number fields. Text is left-justified with blanks
// and cut to its length; a number is right-justified with zeros, decimals follow the integer
// digits without a point, and a negative number carries its sign in its last digit as a letter
// (the host's zoned format). A number that does not fit its field is never cut into another
// value: the record is refused and the field named.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

struct FieldDef
{
    QString name;
    int length = 0;   // characters; for a number with decimals, its integer digits
    int decimals = 0; // numbers only
    int type = 0;     // 0 text, 1 number
};

class RecordLayout
{
public:
    enum Type { Text = 0, Number = 1 };

    void addField(const QString &name, int type, int length, int decimals);
    void setAS400(bool on) { mAS400 = on; }
    bool isAS400() const { return mAS400; }
    const QList<FieldDef> &fields() const { return mFields; }
    // The record width in characters.
    int width() const;

    // The record; an empty text, with the field's name in *overflow, when a number does not fit.
    QString format(const QHash<QString, QVariant> &values, QString *overflow = nullptr) const;
    // The same with the values in field order (missing ones at the end count as invalid).
    QString formatRow(const QVector<QVariant> &values, QString *overflow = nullptr) const;
    // One number with decimals; an empty text when its integer part has more than length digits.
    QString formatNumber(double value, int length, int decimals) const;
    // One whole number; an empty text when it has more than length digits.
    QString formatInteger(qint64 value, int length) const;

private:
    QChar signLetter(QChar digit) const;

    QList<FieldDef> mFields;
    bool mAS400 = true;
};
