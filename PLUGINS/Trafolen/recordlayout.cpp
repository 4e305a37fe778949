/*
 * Turns a row of values into one text record of fixed width, field after field in the order of the
 * addField() calls. Numbers are zero-filled digits without a decimal point, and a negative one
 * shows its sign by a letter in place of its last digit. Values come by name through format() or
 * by position through formatRow(). A number that does not fit gives a null string instead of a cut
 * value.
 */
#include "recordlayout.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

void RecordLayout::addField(const QString &name, int type, int length, int decimals)
{
    mFields.append(FieldDef{name, length, decimals, type});
}

// A number with length 5 and 2 decimals takes 7 columns; neither point nor sign needs one of its
// own.
int RecordLayout::width() const
{
    int width = 0;
    for (const FieldDef &field : mFields)
        width += field.length + (field.type == Number ? field.decimals : 0);
    return width;
}

// With mAS400 set, the digits 1 to 9 become J to R and 0 becomes U+00DC; otherwise 0 to 9 become P
// to Y.
QChar RecordLayout::signLetter(QChar digit) const
{
    const int d = digit.digitValue();
    if (mAS400)
        return d == 0 ? QChar(0xDC) : QChar('J' + d - 1);
    return QChar('P' + d);
}

// Writes value right-justified with zeros into out[0..width); false when it has more digits.
static bool putDigits(QChar *out, int width, quint64 value)
{
    // Filled from the last digit; what remains of value did not fit. For 1234 in width 3 this
    // writes 234 and returns false.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QChar('0' + int(value % 10));
        value /= 10;
    }
    return value == 0;
}

// The integer part (length digits) and the decimals of value, without sign; false when the
// integer part does not fit.
static bool putNumber(QChar *out, double value, int length, int decimals, bool *negative)
{
    if (!std::isfinite(value))
        return false;
    // Rounded as a whole, so that 12.9996 gives 13.000 and not 12.000.
    qint64 scale = 1;
    // At most 18 decimals are possible, as 10 to the 19th exceeds qint64.
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const double magnitude = std::fabs(value) * double(scale);
    // Keeps the value within qint64 before it is rounded.
    if (magnitude >= 9.0e18)
        return false;
    // A value that rounds to zero loses its sign: -0.001 with 2 decimals is not negative.
    const quint64 scaled = quint64(qRound64(magnitude));
    *negative = value < 0 && scaled != 0;
    return putDigits(out, length, scaled / quint64(scale)) && putDigits(out + length, decimals, scaled % quint64(scale));
}

QString RecordLayout::formatInteger(qint64 value, int length) const
{
    QString text(length, QLatin1Char('0'));
    // Negated as unsigned, so the smallest qint64 works too. With length 5, -123 becomes "0012L"
    // under mAS400 and "0012S" otherwise.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    if (!putDigits(text.data(), length, magnitude))
        return QString();
    if (value < 0 && length > 0)
        text[length - 1] = signLetter(text.at(length - 1));
    return text;
}

QString RecordLayout::formatNumber(double value, int length, int decimals) const
{
    QString text(length + decimals, QLatin1Char('0'));
    bool negative = false;
    if (!putNumber(text.data(), value, length, decimals, &negative))
        return QString();
    // The sign goes with the value, also between -1 and 0.
    if (negative && decimals > 0)
        text[length + decimals - 1] = signLetter(text.at(length + decimals - 1));
    return text;
}

QString RecordLayout::format(const QHash<QString, QVariant> &values, QString *overflow) const
{
    QVector<QVariant> row;
    row.reserve(mFields.size());
    // A name without a value gives an invalid QVariant, written as blanks in a text field and as
    // zeros in a number field.
    for (const FieldDef &field : mFields)
        row.append(values.value(field.name));
    return formatRow(row, overflow);
}

QString RecordLayout::formatRow(const QVector<QVariant> &values, QString *overflow) const
{
    QString record(width(), QLatin1Char(' '));
    QChar *out = record.data();
    int at = 0;
    for (int i = 0; i < mFields.size(); ++i) {
        const FieldDef &field = mFields.at(i);
        const QVariant value = i < values.size() ? values.at(i) : QVariant();
        bool fits = true;
        if (field.type == Text) {
            const QString text = value.toString();
            // Text that is too long is cut without being reported; only numbers count as overflow.
            const int n = qMin(text.size(), field.length);
            std::copy(text.constData(), text.constData() + n, out + at);
            at += field.length; // the rest stays blank
        } else if (field.type == Number && field.decimals > 0) {
            bool negative = false;
            fits = putNumber(out + at, value.toDouble(), field.length, field.decimals, &negative);
            at += field.length + field.decimals;
            if (fits && negative)
                out[at - 1] = signLetter(out[at - 1]);
        } else if (field.type == Number) {
            const qint64 number = value.toLongLong();
            fits = putDigits(out + at, field.length, number < 0 ? quint64(0) - quint64(number) : quint64(number));
            at += field.length;
            if (fits && number < 0 && field.length > 0)
                out[at - 1] = signLetter(out[at - 1]);
        }
        // The first number that does not fit ends the whole record, and overflow names its field.
        if (!fits) {
            if (overflow)
                *overflow = field.name;
            return QString();
        }
    }
    return record;
}
