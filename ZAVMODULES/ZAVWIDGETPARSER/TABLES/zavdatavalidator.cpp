/*
 * Checks the input of a formatted host field in two stages that share one private record.
 * Construction fills that record in a fixed order: init stores type and sizes, readChecks, where
 * attributes are given, takes a comparison, a range or a value list, and buildExpression derives a
 * pattern from type and sizes. While the user types, validate runs the text against the pattern
 * through QRegExpValidator. checkValue does not use the pattern; it applies the stored checks to a
 * whole value, by number for numeric fields and as blank-filled text for text fields, so passing
 * one stage says nothing about the other.
 */
#include "zavdatavalidator.h"

#include "duravo.h"
#include "logmodule.h"
#include "zavxml.h"

#include <QLocale>
#include <QRegExp>
#include <QXmlAttributes>

// Deprecated Qt classes such as QXmlAttributes are used down to the end of the code, where the
// matching pop restores the warnings.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class ZAVDataValidatorPrivate
{
public:
    // Tested bit by bit. The numeric bit is asked first everywhere, so it wins if the text bit is
    // set too.
    ZAVDataFormater::FieldTypes fieldTypes;
    bool rangeSet = false;
    bool valuesSet = false;
    int decimals = 0;
    // Limits the text as typed, separators and sign included, while originalSize counts the digits
    // of the format, decimals among them.
    int maxSize = 0;
    int originalSize = 0;
    // Kept as given for numeric fields too, because the failure message quotes it; the numeric
    // comparison itself uses comparisonNumber.
    QString comparisonText;
    QString rangeMinText;
    QString rangeMaxText;
    // Empty means that there is no comparison to make.
    QString comparisonOperator;
    double comparisonNumber = 0;
    double rangeMin = 0;
    double rangeMax = 0;
    QString expression;
    QStringList values;
    bool hidesInput = false;
};

namespace {

// Each list names the operators that hold for one outcome of a comparison: value less, equal or
// greater. LE stands in the first two, so it accepts both outcomes. Membership is a substring
// search, and the separators keep two neighbouring entries from forming another operator.
const char *const LessList = "LT, LE, NG, NE";
const char *const EqualList = "EQ, LE, GE, NL, NG";
const char *const GreaterList = "GT, GE, NL, NE";

// Text to number as the host library reads it: the default locale first, then the C locale.
double toNumber(const QString &text, bool *ok)
{
    // Text that neither locale can read gives 0, so a caller that must tell this from a real zero
    // has to pass ok.
    bool good = false;
    double value = QLocale().toDouble(text, &good);
    if (!good)
        value = QLocale::c().toDouble(text, &good);
    if (ok)
        *ok = good;
    return good ? value : 0.0;
}

QHash<QString, QString> toHash(const QXmlAttributes &attributes)
{
    QHash<QString, QString> hash;
    for (int i = 0; i < attributes.count(); ++i) {
        // The local name can be empty when the parser does no namespace processing; the qualified
        // name then serves as key. If two attributes end up with the same key, the later one
        // replaces the earlier.
        QString name = attributes.localName(i);
        if (name.isEmpty())
            name = attributes.qName(i);
        hash.insert(name, attributes.value(i));
    }
    return hash;
}

} // namespace

ZAVDataValidator::ZAVDataValidator(const QXmlAttributes &attributes, ZAVDataFormater::FieldTypes fieldTypes,
                                   int maxSize, int originalSize, int decimals, const QString &editCode,
                                   const QString &allowedChars, QObject *parent)
    : QRegExpValidator(parent), d(new ZAVDataValidatorPrivate)
{
    init(fieldTypes, maxSize, originalSize, decimals);
    // readChecks takes entries out of the hash it is given, so it works on a copy here and the
    // caller's attributes stay whole.
    QHash<QString, QString> hash = toHash(attributes);
    readChecks(hash);
    buildExpression(editCode, allowedChars);
}

ZAVDataValidator::ZAVDataValidator(QHash<QString, QString> &attributes, ZAVDataFormater::FieldTypes fieldTypes,
                                   int maxSize, int originalSize, int decimals, const QString &editCode,
                                   const QString &allowedChars, QObject *parent)
    : QRegExpValidator(parent), d(new ZAVDataValidatorPrivate)
{
    // init has to come first: readChecks needs the field type and originalSize, and
    // buildExpression needs the decimals as well.
    init(fieldTypes, maxSize, originalSize, decimals);
    readChecks(attributes);
    buildExpression(editCode, allowedChars);
}

ZAVDataValidator::ZAVDataValidator(ZAVDataFormater::FieldTypes fieldTypes, int maxSize, int originalSize,
                                   int decimals, const QString &editCode, const QString &allowedChars,
                                   QObject *parent)
    : QRegExpValidator(parent), d(new ZAVDataValidatorPrivate)
{
    init(fieldTypes, maxSize, originalSize, decimals);
    buildExpression(editCode, allowedChars);
}

ZAVDataValidator::~ZAVDataValidator() = default;

void ZAVDataValidator::init(ZAVDataFormater::FieldTypes fieldTypes, int maxSize, int originalSize, int decimals)
{
    d->fieldTypes = fieldTypes;
    d->decimals = decimals;
    d->maxSize = maxSize;
    d->originalSize = originalSize;
}

bool ZAVDataValidator::readValidationAttributes(const QXmlAttributes &attributes,
                                                ZAVDataFormater::FieldTypes fieldTypes, bool hasAllowedChars)
{
    return readValidationAttributes(toHash(attributes), fieldTypes, hasAllowedChars);
}

bool ZAVDataValidator::readValidationAttributes(const QHash<QString, QString> &attributes,
                                                ZAVDataFormater::FieldTypes fieldTypes, bool hasAllowedChars)
{
    // Numeric fields always need a validator, since their pattern comes from the format alone,
    // without any attribute.
    if (fieldTypes & ZAVDataFormater::NumericField)
        return true;
    // The same condition as in buildExpression; the two must change together, or a field with
    // allowed characters could go without its pattern.
    if ((fieldTypes & ZAVDataFormater::TextField) && !(int(fieldTypes) & 0x40) && hasAllowedChars)
        return true;
    return attributes.contains(QStringLiteral("Range")) || attributes.contains(QStringLiteral("Values"))
           || attributes.contains(QStringLiteral("CO"));
}

void ZAVDataValidator::readChecks(QHash<QString, QString> &attributes)
{
    const bool numeric = d->fieldTypes & ZAVDataFormater::NumericField;
    QString value;
    // The checks exclude each other: CO goes before Range, and Range before Values. Once CO is
    // found the others are not read, even if CV is absent and no comparison is stored.
    if (ZAVXml::getAttribute(QStringLiteral("CO"), attributes, value, true)) {
        QString comparison;
        if (ZAVXml::getAttribute(QStringLiteral("CV"), attributes, comparison, true)) {
            d->comparisonOperator = value;
            d->comparisonText = comparison;
            if (numeric)
                d->comparisonNumber = toNumber(comparison, nullptr);
        }
        return;
    }
    if (ZAVXml::getAttribute(QStringLiteral("Range"), attributes, value, true)) {
        QStringList parts = value.split(QStringLiteral("#SEP#"));
        // Both separators are accepted, so "1#SEP#10" and "1;10" give the same bounds. Without
        // exactly two parts no range is set.
        if (parts.size() != 2)
            parts = value.split(QLatin1Char(';'));
        if (parts.size() == 2) {
            d->rangeMinText = parts.at(0);
            d->rangeMaxText = parts.at(1);
            d->rangeMin = toNumber(parts.at(0), nullptr);
            d->rangeMax = toNumber(parts.at(1), nullptr);
            d->rangeSet = true;
        }
        return;
    }
    // "Values" stays in the hash: the data item reads it again for its value list.
    const auto it = attributes.constFind(QStringLiteral("Values"));
    if (it != attributes.constEnd()) {
        d->values = it.value().split(QStringLiteral("#SEP#"));
        d->valuesSet = true;
        if (d->fieldTypes & ZAVDataFormater::TextField) {
            // The loop appends to d->values, so it walks a copy. Each entry is added again, filled
            // with blanks or cut to originalSize: with size 4, "AB" also enters as "AB  ", the
            // form in which checkValue looks up text.
            const QStringList given = d->values;
            for (const QString &entry : given)
                d->values.append(entry.leftJustified(d->originalSize, QLatin1Char(' '), true));
        }
    }
}

void ZAVDataValidator::buildExpression(const QString &editCode, const QString &allowedChars)
{
    QString expression;
    if (d->fieldTypes & ZAVDataFormater::NumericField)
        buildNumericRegExp(editCode, expression);
    else if ((d->fieldTypes & ZAVDataFormater::TextField) && !(int(d->fieldTypes) & 0x40) && !allowedChars.isEmpty())
        buildAllowedCharsRegExp(allowedChars, expression);
    else
        return;
    d->expression = expression;
    // Reached only when a pattern was built. Otherwise QRegExpValidator keeps its default, which
    // accepts any text, and expressionText stays empty.
    setRegExp(QRegExp(expression, Qt::CaseSensitive, QRegExp::RegExp));
}

void ZAVDataValidator::buildNumericRegExp(const QString &editCode, QString &expression) const
{
    // With originalSize 7 and decimals 2 this leaves 5 integer digits, and the plain pattern
    // becomes \d{0,5}(\.\d{0,2})? where the decimal point is a dot. Every digit count starts at 0
    // so that a partly typed number still matches.
    const int integers = d->originalSize - d->decimals;
    const int decimals = d->decimals;
    const QLocale locale = QLocale::system();
    const QString dp = locale.decimalPoint();
    const QString gs = locale.groupSeparator();
    const QString ns = locale.negativeSign();

    QString plainPattern = QStringLiteral("\\d{0,%1}").arg(integers);
    if (decimals > 0)
        plainPattern += QStringLiteral("(\\%2\\d{0,%1})?").arg(decimals).arg(dp);

    static const QStringList groupedCodes = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("A"),
                                             QStringLiteral("B"), QStringLiteral("J"), QStringLiteral("K"),
                                             QStringLiteral("N"), QStringLiteral("O")};
    QString grouped;
    // Three digits or fewer need no separator. For 5 digits the quotient is 1 and the remainder 2:
    // an optional group of up to two digits with separator, no pass through the loop, then the
    // last three digits, which lets "12,345" through. For 6 digits the remainder is 0 and the loop
    // adds one group.
    if (integers > 3 && groupedCodes.contains(editCode)) {
        const int quotient = integers / 3;
        const int remainder = integers % 3;
        if (remainder > 0)
            grouped += QStringLiteral("(\\d{0,%1}\\%2)?").arg(remainder).arg(gs);
        for (int i = 0; i < quotient - 1; ++i)
            grouped += QStringLiteral("(\\d{0,3}\\%1)?").arg(gs);
        grouped += QStringLiteral("(\\d{0,3})");
        if (decimals > 0)
            grouped += QStringLiteral("(\\%2\\d{0,%1})?").arg(decimals).arg(dp);
    }

    const QString code = editCode;
    const bool hasGroups = !grouped.isEmpty();
    // The numeric codes, and the last branch for an unknown or empty code, allow no sign. The
    // length tests matter because every string contains the empty one, which would otherwise land
    // in a branch with a sign.
    if (code == QLatin1String("1") || code == QLatin1String("2") || code == QLatin1String("3")
        || code == QLatin1String("4")) {
        expression = hasGroups ? QStringLiteral("(^%1$)|(^%2$)").arg(plainPattern, grouped)
                               : QStringLiteral("^%1$").arg(plainPattern);
    } else if (QStringLiteral("ABCDJKLM").contains(code) && code.length() == 1) {
        // Either copy of the plain pattern can match nothing, so the sign, or a blank in its
        // place, may stand before or after the digits. The grouped form takes it only at the end.
        expression = hasGroups ? QStringLiteral("(^%1[%2\\s]?%1$)|(^%3[%2\\s]?$)").arg(plainPattern, ns, grouped)
                               : QStringLiteral("^%1[%2\\s]?%1$").arg(plainPattern, ns);
    } else if (QStringLiteral("NOPQ").contains(code) && code.length() == 1) {
        // As above, but the grouped form takes the sign only in front.
        expression = hasGroups ? QStringLiteral("(^%1[%2\\s]?%1$)|(^[%2\\s]?%3$)").arg(plainPattern, ns, grouped)
                               : QStringLiteral("^%1[%2\\s]?%1$").arg(plainPattern, ns);
    } else {
        expression = QStringLiteral("^%1$").arg(plainPattern);
    }
}

void ZAVDataValidator::buildAllowedCharsRegExp(const QString &allowedChars, QString &expression)
{
    QString escaped = QRegExp::escape(allowedChars);
    // QRegExp::escape leaves the hyphen alone, and inside brackets it would form a range. Escaped,
    // "a-c" admits a, c and the hyphen, but not b.
    escaped.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    expression = QLatin1Char('[') + escaped + QStringLiteral("]+");
}

QValidator::State ZAVDataValidator::validate(QString &text, int &position) const
{
    const State state = QRegExpValidator::validate(text, position);
    // Intermediate passes silently, so an unfinished but still possible entry neither beeps nor
    // fills the log.
    if (state == Invalid) {
        Duravo::beep(Duravo::Default);
        const QString shown = d->hidesInput ? QStringLiteral("(%1 characters)").arg(text.length()) : text;
        ZAVLOG(WARNING, QStringLiteral("Scenor")) << "Warning: Input data or field contains invalid data: >" << shown
                                                  << "<";
    }
    return state;
}

QString ZAVDataValidator::operatorText(const QString &op) const
{
    // The map holds message ids and not translated text, so each call translates with the
    // translators installed at that moment.
    static const QHash<QString, const char *> ids = {
        {QStringLiteral("LT"), "KRT2059"}, {QStringLiteral("LE"), "KRT2060"}, {QStringLiteral("EQ"), "KRT2061"},
        {QStringLiteral("GE"), "KRT2062"}, {QStringLiteral("GT"), "KRT2063"}, {QStringLiteral("NL"), "KRT2064"},
        {QStringLiteral("NE"), "KRT2065"}, {QStringLiteral("NG"), "KRT2066"}};
    const auto it = ids.constFind(op);
    return it == ids.constEnd() ? QString() : tr(it.value());
}

QValidator::State ZAVDataValidator::checkValue(const QString &text, QString &message) const
{
    const QLocale locale = QLocale::system();
    if (d->fieldTypes & ZAVDataFormater::NumericField) {
        // Measured before the separators are removed, so "1,234.56" counts as 8 characters.
        if (text.length() > d->maxSize) {
            message = tr("KRT2069").arg(d->originalSize);
            return Invalid;
        }
        QString cleaned = text;
        cleaned.remove(locale.groupSeparator());
        const QString sign = locale.negativeSign();
        // Moves a trailing sign to the front for the number conversion: "12-" becomes "-12". The
        // sign is handled as a string because a locale's sign may be longer than one character.
        if (!sign.isEmpty() && cleaned.endsWith(sign)) {
            cleaned.chop(sign.length());
            cleaned.prepend(sign);
        }
        double number = 0;
        // An empty field counts as 0 and still goes through the checks below, so a range from 1 to
        // 5 refuses it.
        if (!cleaned.isEmpty()) {
            bool ok = false;
            number = toNumber(cleaned, &ok);
            if (!ok) {
                message = tr("KRT2070").arg(cleaned);
                return Invalid;
            }
        }
        if (d->rangeSet && (number < d->rangeMin || number > d->rangeMax)) {
            message = tr("KRT2068")
                          .arg(QString::number(number, 'g'), QString::number(d->rangeMin, 'g'),
                               QString::number(d->rangeMax, 'g'));
            return Invalid;
        }
        // The lookup compares text, not numbers: with maxSize 5, "42" is looked up as "00042".
        if (d->valuesSet && !d->values.contains(cleaned.rightJustified(d->maxSize, QLatin1Char('0'), true))) {
            message = tr("PGM2417");
            return Invalid;
        }
        if (!d->comparisonOperator.isEmpty()) {
            const QString &op = d->comparisonOperator;
            const bool inLess = QLatin1String(LessList).contains(op);
            const bool inEqual = QLatin1String(EqualList).contains(op);
            const bool inGreater = QLatin1String(GreaterList).contains(op);
            if (inLess || inEqual || inGreater) {
                // One matching outcome is enough. With LE and 10, the value 10 passes through the
                // equal list and 11 fails. Exact equality works for different spellings because
                // both sides come from toNumber: "10.10" and "10.1" give the same double.
                const bool pass = (inLess && number < d->comparisonNumber)
                                  || (inEqual && number == d->comparisonNumber)
                                  || (inGreater && number > d->comparisonNumber);
                if (!pass) {
                    message = tr("KRT2067").arg(cleaned, operatorText(op), d->comparisonText);
                    return Invalid;
                }
            }
        }
        return Acceptable;
    }
    if (d->fieldTypes & ZAVDataFormater::TextField) {
        // Value and limits are brought to the same length, so trailing blanks make no difference
        // to the comparisons below.
        const QString filled = text.leftJustified(d->maxSize, QLatin1Char(' '), true);
        if (!d->comparisonOperator.isEmpty()) {
            const QString other = d->comparisonText.leftJustified(d->maxSize, QLatin1Char(' '), true);
            // The order is that of the locale's collation, not of character codes; the outcome
            // picks the one list that must contain the operator.
            const int outcome = QString::localeAwareCompare(filled, other);
            const char *list = outcome < 0 ? LessList : (outcome == 0 ? EqualList : GreaterList);
            if (!QLatin1String(list).contains(d->comparisonOperator)) {
                const QString shown = d->comparisonText.isEmpty() ? tr("KRT2058") : d->comparisonText;
                message = tr("KRT2067").arg(text, operatorText(d->comparisonOperator), shown);
                return Invalid;
            }
        }
        if (d->rangeSet) {
            const QString low = d->rangeMinText.leftJustified(d->maxSize, QLatin1Char(' '), true);
            const QString high = d->rangeMaxText.leftJustified(d->maxSize, QLatin1Char(' '), true);
            // Both bounds belong to the range.
            if (QString::localeAwareCompare(filled, low) < 0 || QString::localeAwareCompare(filled, high) > 0) {
                message = tr("KRT2068").arg(text, d->rangeMinText, d->rangeMaxText);
                return Invalid;
            }
        }
        if (d->valuesSet && !d->values.contains(filled)) {
            message = tr("PGM2417");
            return Invalid;
        }
        return Acceptable;
    }
    return Invalid;
}

void ZAVDataValidator::addValue(const QString &value)
{
    // The entry is stored as given, so it must already have the filled form that checkValue looks
    // up. valuesSet is not touched: the list is consulted only if readChecks found Values.
    d->values.append(value);
}

void ZAVDataValidator::setHidesInput(bool hides)
{
    // Only validate reads this flag, so it has to be set before the first keystroke is checked.
    d->hidesInput = hides;
}

QString ZAVDataValidator::expressionText() const
{
    return d->expression;
}

QStringList ZAVDataValidator::allowedValues() const
{
    return d->values;
}

bool ZAVDataValidator::hasRange() const
{
    return d->rangeSet;
}

bool ZAVDataValidator::hasValues() const
{
    return d->valuesSet;
}

QString ZAVDataValidator::comparisonOperator() const
{
    return d->comparisonOperator;
}

QT_WARNING_POP
