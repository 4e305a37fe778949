#include "zavtreeitemformater.h"

#include "logmodule.h"
#include "objectsettings.h"
#include "zavdataformater.h"
#include "zavxml.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <QXmlAttributes>

#include <cstring>
#include <limits>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace ZAVTreeItemFormaterInternal {

bool isOneOf(const QString &code, const char *const codes)
{
    // Edit codes are single characters; anything longer matches none of the sets.
    if (code.size() != 1)
        return false;
    const ushort c = code.at(0).unicode();
    return c > 0 && c < 128 && std::strchr(codes, char(c)) != nullptr;
}

const char groupSeparatorCodes[] = "12ABJKNO";
const char zeroShownCodes[] = "13ACJLNP";
const char unsignedCodes[] = "1234";
const char signedCodes[] = "ABCDJKLMNOPQ";

int clampedDecimals(int decimals)
{
    return qBound(0, decimals, ZAVDataFormater::MaxDecimalDigitNumber);
}

// Host dates and times come in a handful of fixed layouts. Qt's pattern reader costs a parser
// set-up and a look at the local time zone per call, so the layouts whose outcome is certain are
// read here: a text laid out exactly as its pattern (every number with all its digits), and
// texts that the reader cannot take. Anything else still goes through Qt's reader, so the result
// is always the one Qt gives.
enum class Reading { Valid, Invalid, Unknown };

int digitRun(const QString &text, int from)
{
    int at = from;
    while (at < text.size() && text.at(at).unicode() >= '0' && text.at(at).unicode() <= '9')
        ++at;
    return at - from;
}

int numberAt(const QString &text, int from, int digits)
{
    int value = 0;
    for (int i = from; i < from + digits; ++i)
        value = value * 10 + (text.at(i).unicode() - '0');
    return value;
}

// A literal of a date or time pattern that stands for itself.
bool plainLiteral(QChar c)
{
    return c.unicode() < 128 && !c.isLetterOrNumber() && !c.isSpace() && c != QLatin1Char('\'');
}

Reading readDateLayout(const QString &text, const QString &format, QDate &date)
{
    // An empty pattern takes only the empty text.
    if (format.isEmpty())
        return text.isEmpty() ? Reading::Unknown : Reading::Invalid;
    int day = -1;
    int month = -1;
    int year = -1;
    bool twoDigitYear = false;
    int pos = 0;
    int i = 0;
    bool firstSection = true;
    while (i < format.size()) {
        const QChar f = format.at(i);
        if (f == QLatin1Char('d') || f == QLatin1Char('M') || f == QLatin1Char('y')) {
            int run = 1;
            while (i + run < format.size() && format.at(i + run) == f)
                ++run;
            const bool known = (f == QLatin1Char('y') && (run == 2 || run == 4)) || (f != QLatin1Char('y') && run == 2);
            int &slot = f == QLatin1Char('d') ? day : (f == QLatin1Char('M') ? month : year);
            if (!known || slot >= 0)
                return Reading::Unknown;
            const int digits = digitRun(text, pos);
            // The reader takes at most `run` digits of the first number and then needs the literal
            // that follows; with a digit or another character there it gives up.
            const bool literalNext = i + run < format.size() && plainLiteral(format.at(i + run));
            if (firstSection && pos == 0 && digits > 0 && literalNext
                && (digits > run || (digits == run && (run >= text.size() || text.at(run) != format.at(i + run)))))
                return Reading::Invalid;
            if (digits != run)
                return Reading::Unknown;
            slot = numberAt(text, pos, run);
            if (f == QLatin1Char('y'))
                twoDigitYear = run == 2;
            pos += run;
            i += run;
            firstSection = false;
            continue;
        }
        if (!plainLiteral(f) || pos >= text.size() || text.at(pos) != f)
            return Reading::Unknown;
        ++pos;
        ++i;
        firstSection = false;
    }
    if (pos != text.size() || day < 0 || month < 0 || year < 0 || (!twoDigitYear && year < 1000))
        return Reading::Unknown;
    date = QDate(twoDigitYear ? 1900 + year : year, month, day);
    return date.isValid() ? Reading::Valid : Reading::Unknown;
}

} // namespace ZAVTreeItemFormaterInternal

using namespace ZAVTreeItemFormaterInternal;

QDate ZAVTreeItemFormater::readDate(const QString &text, const QString &format)
{
    QDate date;
    switch (readDateLayout(text, format, date)) {
    case Reading::Valid:
        return date;
    case Reading::Invalid:
        return QDate();
    case Reading::Unknown:
        break;
    }
    return QDate::fromString(text, format);
}

QDate ZAVTreeItemFormater::readIsoDate(const QString &text)
{
    // The ISO reader wants at least ten characters with punctuation at the fifth and eighth.
    if (text.size() < 10 || !text.at(4).isPunct() || !text.at(7).isPunct())
        return QDate();
    if (text.size() == 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')
        && digitRun(text, 0) == 4 && digitRun(text, 5) == 2 && digitRun(text, 8) == 2) {
        const int year = numberAt(text, 0, 4);
        if (year > 0)
            return QDate(year, numberAt(text, 5, 2), numberAt(text, 8, 2));
    }
    return QDate::fromString(text, Qt::ISODate);
}

QTime ZAVTreeItemFormater::readTime(const QString &text)
{
    if (text.size() == 8 && text.at(2) == QLatin1Char(':') && text.at(5) == QLatin1Char(':')
        && digitRun(text, 0) == 2 && digitRun(text, 3) == 2 && digitRun(text, 6) == 2) {
        const QTime time(numberAt(text, 0, 2), numberAt(text, 3, 2), numberAt(text, 6, 2));
        if (time.isValid())
            return time;
    }
    return QTime::fromString(text, QStringLiteral("hh:mm:ss"));
}

class ZAVTreeItemFormater::Private
{
public:
    // The system locale as last seen, a copy of it without group separators and its minus sign:
    // a view formats thousands of numbers, each would otherwise copy and detach a locale.
    void follow(const QLocale &current)
    {
        if (ready && current == system)
            return;
        system = current;
        withoutGroups = current;
        withoutGroups.setNumberOptions(current.numberOptions() | QLocale::OmitGroupSeparator);
        negativeSign = current.negativeSign();
        ready = true;
    }

    QLocale system;
    QLocale withoutGroups;
    QString negativeSign;
    bool ready = false;
};

FormaterParam::FormaterParam(int size, int maxLength, int displaySize, ZAVTreeItemFormater::FieldTypes fieldTypes,
                             ZAVTreeItemFormater::FieldTypeSettings fieldTypeSettings, int decimals,
                             const QString &dateFormat, const QString &editCode)
    : size(size)
    , maxLength(maxLength)
    , displaySize(displaySize)
    , fieldTypes(fieldTypes)
    , fieldTypeSettings(fieldTypeSettings)
    , decimals(decimals)
    , dateFormat(dateFormat)
    , editCode(editCode)
{
}

ZAVTreeItemFormater::ZAVTreeItemFormater() : d(new Private)
{
}

ZAVTreeItemFormater::ZAVTreeItemFormater(const ZAVTreeItemFormater &) : d(new Private)
{
}

ZAVTreeItemFormater &ZAVTreeItemFormater::operator=(const ZAVTreeItemFormater &)
{
    // The record holds only caches: each formatter keeps its own.
    return *this;
}

ZAVTreeItemFormater::~ZAVTreeItemFormater()
{
    delete d;
}

bool TreeFormatAttributes::collect(const QString &name, const QString &value)
{
    Name which = NameCount;
    const QChar *c = name.constData();
    switch (name.size()) {
    case 1:
        if (c[0] == QLatin1Char('d'))
            which = D;
        else if (c[0] == QLatin1Char('l'))
            which = L;
        break;
    case 2:
        if (name == QLatin1String("sz"))
            which = Sz;
        else if (name == QLatin1String("ft"))
            which = Ft;
        else if (name == QLatin1String("ec"))
            which = Ec;
        else if (name == QLatin1String("lc"))
            which = Lc;
        break;
    case 3:
        if (name == QLatin1String("dsz"))
            which = Dsz;
        break;
    case 4:
        if (name == QLatin1String("size"))
            which = Size;
        else if (name == QLatin1String("type"))
            which = Type;
        else if (name == QLatin1String("decs"))
            which = Decs;
        break;
    case 6:
        if (name == QLatin1String("maxLen"))
            which = MaxLen;
        break;
    default:
        break;
    }
    if (which == NameCount)
        return false;
    if (!has(which)) {
        values[which] = value;
        present |= 1u << which;
    }
    return true;
}

namespace ZAVTreeItemFormaterInternal {

// The first of the two names whose text reads as an integer, as the attribute readers do.
bool readIntOf(const TreeFormatAttributes &attributes, TreeFormatAttributes::Name first,
               TreeFormatAttributes::Name second, int &value)
{
    if (attributes.has(first) && ZAVXml::readAttributeInt(attributes.value(first), value))
        return true;
    return second != TreeFormatAttributes::NameCount && attributes.has(second)
           && ZAVXml::readAttributeInt(attributes.value(second), value);
}

} // namespace ZAVTreeItemFormaterInternal

void ZAVTreeItemFormater::applyFormatAttribute(const QXmlAttributes &attributes, ObjectSettings *settings,
                                               QString nameSpace, FormaterParam &param)
{
    Q_UNUSED(nameSpace)
    TreeFormatAttributes format;
    for (int i = 0, count = attributes.count(); i < count; ++i)
        format.collect(attributes.qName(i), attributes.value(i));
    applyFormatAttribute(format, settings, param);
}

void ZAVTreeItemFormater::applyFormatAttribute(const TreeFormatAttributes &attributes, ObjectSettings *settings,
                                               FormaterParam &param)
{
    using A = TreeFormatAttributes;
    int size = 0;
    if (readIntOf(attributes, A::Size, A::Sz, size))
        param.size = size;

    int maxLength = 0;
    if (readIntOf(attributes, A::MaxLen, A::NameCount, maxLength) && maxLength <= size)
        param.maxLength = maxLength;

    int displaySize = size;
    readIntOf(attributes, A::Dsz, A::NameCount, displaySize);
    param.displaySize = displaySize;

    // The steps below look at the type of this element only, not at one the record held before.
    int type = 0;
    if (readIntOf(attributes, A::Type, A::Ft, type))
        param.fieldTypes = FieldTypes(type);

    if (type & DateField) {
        if (!settings || size < 8)
            param.dateFormat = QString();
        else
            param.dateFormat = size >= 10 ? settings->getRunTimeDateFormatLong() : settings->getRunTimeDateFormatShort();
    }

    if (type & NumericField) {
        int decimals = 0;
        readIntOf(attributes, A::Decs, A::D, decimals);
        if (decimals > ZAVDataFormater::MaxDecimalDigitNumber)
            DURAVOLOG(WARNING) << "Number of decimals " << decimals << " out of range, "
                               << ZAVDataFormater::MaxDecimalDigitNumber << " used";
        param.decimals = clampedDecimals(decimals);
        param.editCode = attributes.has(A::Ec) ? attributes.value(A::Ec) : QString();
        initNumericFormat(param);
    } else {
        const A::Name lowerCase = attributes.has(A::Lc) ? A::Lc : A::L;
        if (attributes.has(lowerCase) && ZAVXml::readAttributeBool(attributes.value(lowerCase)))
            param.fieldTypeSettings = LowerCasePermitted;
    }
}

void ZAVTreeItemFormater::initNumericFormat(FormaterParam &param)
{
    const QString &code = param.editCode;
    // Lengths near the int bounds must neither wrap nor overflow.
    qint64 length = param.maxLength;
    if (param.decimals > 0 && !code.isEmpty()) {
        param.fieldTypeSettings |= DecimalPointShown;
        length += 1;
    }
    param.fieldTypeSettings |= NumericFormatInitialised;
    if (isOneOf(code, groupSeparatorCodes)) {
        param.fieldTypeSettings |= GroupSeparatorShown;
        length += (length - 1) / 3;
    }
    if (isOneOf(code, zeroShownCodes))
        param.fieldTypeSettings |= ZeroShown;
    else
        param.fieldTypeSettings &= ~FieldTypeSettings(ZeroShown);
    if (isOneOf(code, unsignedCodes)) {
        param.fieldTypeSettings |= UnsignedEditCode;
    } else if (isOneOf(code, signedCodes)) {
        param.fieldTypeSettings |= SignedEditCode;
        length += 1;
    }
    param.maxLength = int(qBound<qint64>(std::numeric_limits<int>::min(), length, std::numeric_limits<int>::max()));
}

QVariant ZAVTreeItemFormater::xmlStringToQVariant(const QString &text, FormaterParam param)
{
    if (param.fieldTypes & NumericField)
        return QVariant(text.toDouble());
    if (param.fieldTypes & TextField)
        return QVariant(text);

    const QString simplified = text.simplified();
    if (param.fieldTypes & DateField) {
        QDate date = readDate(simplified, param.dateFormat);
        if (!date.isValid())
            date = readIsoDate(simplified);
        if (!date.isValid()) {
            // Two-digit years: below 60 they belong to this century, from 60 on to the last one.
            if (text.right(2).toInt() < 60) {
                QString full = text;
                full.insert(qMax(0, full.size() - 2), QStringLiteral("20"));
                date = readDate(full, QStringLiteral("dd.MM.yyyy"));
            } else {
                date = readDate(simplified, QStringLiteral("dd.MM.yy"));
            }
        }
        return QVariant(date);
    }
    return QVariant(readTime(simplified));
}

QString ZAVTreeItemFormater::qVariantToDisplayText(const QVariant &value, FormaterParam param)
{
    if (param.fieldTypes & NumericField) {
        QString output;
        formatDoubleToViewString(value.toDouble(), output, param.decimals, param.fieldTypeSettings);
        return output;
    }
    if (param.fieldTypes & TextField)
        return formatText(value.toString(), param.decimals, param.fieldTypes, param.fieldTypeSettings, true, false);
    if (param.fieldTypes & (DateField | TimeField)) {
        // As the value converts to text, in the form the system has always shown: Qt 5 would
        // add milliseconds to times.
        switch (value.userType()) {
        case QMetaType::QTime:
            return value.toTime().toString(Qt::ISODate);
        case QMetaType::QDateTime:
            return value.toDateTime().toString(Qt::ISODate);
        default:
            return value.toString();
        }
    }
    return QString();
}

QString ZAVTreeItemFormater::qVariantToXMLString(const QVariant &value)
{
    Q_UNUSED(value)
    return QString();
}

QString ZAVTreeItemFormater::formatText(const QString &text, int decimals, FieldTypes types,
                                        FieldTypeSettings settings, bool removeTrailingBlanks, bool trimLines)
{
    // Most texts carry no marker and end in no blank: they show as they are.
    if (!(types & NumericField) && !trimLines && !text.isEmpty() && !text.at(text.size() - 1).isSpace()
        && !text.contains(QLatin1Char('#')))
        return text;
    QString cleaned = text;
    cleaned.remove(QStringLiteral("#NOP#"));
    if (types & NumericField) {
        QString output;
        formatDoubleToViewString(cleaned.toDouble(), output, decimals, settings);
        return output;
    }
    if (trimLines) {
        QStringList lines = cleaned.split(QLatin1Char('\n'));
        for (QString &line : lines)
            line = line.trimmed();
        return lines.join(QLatin1Char('\n'));
    }
    if (removeTrailingBlanks)
        return removeTrailingWhiteSpace(cleaned);
    return cleaned;
}

bool ZAVTreeItemFormater::formatDoubleToViewString(double value, QString &output, int decimals,
                                                   FieldTypeSettings settings)
{
    if (!(settings & ZeroShown) && value == 0.0) {
        output = QString();
        return true;
    }
    d->follow(QLocale::system());
    const QLocale &locale = (settings & GroupSeparatorShown) ? d->system : d->withoutGroups;
    QString text = locale.toString(value, 'f', clampedDecimals(decimals));
    if (!(settings & SignedEditCode))
        text.remove(d->negativeSign);
    if (!(settings & DecimalPointShown))
        text.remove(locale.decimalPoint());
    output = text;
    return true;
}

QString ZAVTreeItemFormater::removeTrailingWhiteSpace(QString &text)
{
    return ZAVDataFormater::removeTrailingWhiteSpace(text);
}

QT_WARNING_POP
