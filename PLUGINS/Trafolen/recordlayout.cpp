#include "recordlayout.h"

#include <QtGlobal>

#include <cmath>

void RecordLayout::addField(const QString &name, int type, int length, int decimals)
{
    mFields.append(FieldDef{name, length, decimals, type});
}

int RecordLayout::width() const
{
    int width = 0;
    for (const FieldDef &field : mFields)
        width += field.length + (field.type == Number ? field.decimals : 0);
    return width;
}

QChar RecordLayout::signLetter(QChar digit) const
{
    const int d = digit.digitValue();
    if (mAS400)
        return d == 0 ? QChar(0xDC) : QChar('J' + d - 1);
    return QChar('P' + d);
}

QString RecordLayout::formatInteger(qint64 value, int length) const
{
    QString digits = QString::number(value < 0 ? -value : value);
    if (digits.size() > length)
        return QString();
    digits = digits.rightJustified(length, QLatin1Char('0'));
    if (value < 0 && length > 0)
        digits[length - 1] = signLetter(digits.at(length - 1));
    return digits;
}

QString RecordLayout::formatNumber(double value, int length, int decimals) const
{
    if (!std::isfinite(value))
        return QString();
    // Rounded as a whole, so that 12.9996 gives 13.000 and not 12.000.
    const double scale = std::pow(10.0, decimals);
    const qint64 scaled = qRound64(std::fabs(value) * scale);
    const qint64 whole = scaled / qint64(scale);
    const qint64 fraction = scaled % qint64(scale);
    QString integer = QString::number(whole);
    if (integer.size() > length)
        return QString();
    integer = integer.rightJustified(length, QLatin1Char('0'));
    QString part = QString::number(fraction).rightJustified(decimals, QLatin1Char('0'));
    // The sign goes with the value, also between -1 and 0.
    if (value < 0 && scaled != 0 && decimals > 0)
        part[decimals - 1] = signLetter(part.at(decimals - 1));
    return integer + part;
}

QString RecordLayout::format(const QHash<QString, QVariant> &values, QString *overflow) const
{
    QVector<QVariant> row;
    row.reserve(mFields.size());
    for (const FieldDef &field : mFields)
        row.append(values.value(field.name));
    return formatRow(row, overflow);
}

QString RecordLayout::formatRow(const QVector<QVariant> &values, QString *overflow) const
{
    QString record;
    record.reserve(width());
    for (int i = 0; i < mFields.size(); ++i) {
        const FieldDef &field = mFields.at(i);
        const QVariant value = i < values.size() ? values.at(i) : QVariant();
        if (field.type == Text) {
            record += value.toString().leftJustified(field.length, QLatin1Char(' '), true);
        } else if (field.type == Number) {
            const QString text = field.decimals > 0 ? formatNumber(value.toDouble(), field.length, field.decimals)
                                                    : formatInteger(value.toLongLong(), field.length);
            if (text.isEmpty()) {
                if (overflow)
                    *overflow = field.name;
                return QString();
            }
            record += text;
        }
    }
    return record;
}
