#include "zavdataformater.h"

#include "logmodule.h"
#include "zavxml.h"

#include <QStringList>
#include <QXmlAttributes>

#include <algorithm>
#include <limits>

namespace {

// The marker with which the host asks for a value to be shown without formatting.
const QString noFormatMarker = QStringLiteral("#NOP#");

// Edit codes whose values show group separators.
bool groupsShown(const QString &code)
{
    static const QStringList codes{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("A"), QStringLiteral("B"),
                                   QStringLiteral("J"), QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("O")};
    return codes.contains(code);
}

// Edit codes that show a zero value (the others leave the field empty).
bool zeroShown(const QString &code)
{
    static const QStringList codes{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("A"), QStringLiteral("C"),
                                   QStringLiteral("J"), QStringLiteral("L"), QStringLiteral("N"), QStringLiteral("P")};
    return codes.contains(code);
}

bool unsignedCode(const QString &code)
{
    static const QStringList codes{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
    return codes.contains(code);
}

bool signedCode(const QString &code)
{
    static const QStringList codes{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                   QStringLiteral("J"), QStringLiteral("K"), QStringLiteral("L"), QStringLiteral("M"),
                                   QStringLiteral("N"), QStringLiteral("O"), QStringLiteral("P"), QStringLiteral("Q")};
    return codes.contains(code);
}

// Decimals as the host sent them, within what a field can show: a value beyond the bound would
// cost seconds and gigabytes for every value formatted, or end the process.
int boundedDecimals(int decimals)
{
    if (decimals > ZAVDataFormater::MaxDecimalDigitNumber) {
        DURAVOLOG(WARNING) << "Number of decimals " << decimals << " out of range, "
                           << ZAVDataFormater::MaxDecimalDigitNumber << " used";
        return ZAVDataFormater::MaxDecimalDigitNumber;
    }
    return std::max(0, decimals);
}

// Field sizes grow by the characters formatting adds; host sizes near the int bounds must
// neither wrap nor overflow.
int saturated(qint64 size)
{
    return int(std::min<qint64>(std::max<qint64>(size, std::numeric_limits<int>::min()),
                                std::numeric_limits<int>::max()));
}

int registerMetaType()
{
    return qRegisterMetaType<ZAVDataFormater>("ZAVDataFormater");
}

} // namespace

ZAVDataFormater::ZAVDataFormater()
{
    // Cells carry the format inside a QVariant; the name must be known before the first one.
    static const int typeId = registerMetaType();
    Q_UNUSED(typeId)
}

namespace FormatAttributeNames {
// Alternative names of the format attributes, made once: the readers run for every cell.
const QStringList sizeNames{QStringLiteral("size"), QStringLiteral("sz")};
const QStringList typeNames{QStringLiteral("type"), QStringLiteral("ft")};
const QStringList decimalNames{QStringLiteral("decs"), QStringLiteral("d")};
const QStringList lowerCaseNames{QStringLiteral("lc"), QStringLiteral("l")};
} // namespace FormatAttributeNames

int ZAVDataFormater::applyFormatAttribute(const QXmlAttributes &attributes, ObjectSettings *settings,
                                          const QString &nameSpace)
{
    Q_UNUSED(settings)
    Q_UNUSED(nameSpace)
    int counted = 0;
    int number = 0;

    if (ZAVXml::getAttribute(FormatAttributeNames::sizeNames, attributes, number)) {
        mMaxSize = number;
        mOriginalSize = number;
        ++counted;
    }
    // maxLen may only narrow the field in an element; the hash form below takes it as it stands.
    if (ZAVXml::getAttribute(QStringLiteral("maxLen"), attributes, number) && number <= mMaxSize)
        mMaxSize = number;
    mDisplaySize = mOriginalSize;
    if (ZAVXml::getAttribute(QStringLiteral("dsz"), attributes, number)) {
        mDisplaySize = number;
        ++counted;
    }
    if (ZAVXml::getAttribute(FormatAttributeNames::typeNames, attributes, number)) {
        mFieldTypes = FieldTypes(number);
        ++counted;
    }

    if (mFieldTypes.testFlag(NumericField)) {
        mFieldTypeSettings |= ZeroShown;
        if (ZAVXml::getAttribute(FormatAttributeNames::decimalNames, attributes, number)) {
            mDecimalDigitNumber = number;
            ++counted;
        }
        mDecimalDigitNumber = boundedDecimals(mDecimalDigitNumber);
        QString code;
        if (ZAVXml::getAttribute(QStringLiteral("ec"), attributes, code)) {
            mEditCode = code;
            ++counted;
        }
        initNumericFormat(mEditCode);
    } else {
        bool lowerCase = false;
        if (ZAVXml::getAttribute(FormatAttributeNames::lowerCaseNames, attributes, lowerCase)) {
            if (lowerCase)
                mFieldTypeSettings |= LowerCasePermitted;
            ++counted;
        }
    }

    bool scp = false;
    if (ZAVXml::getAttribute(QStringLiteral("scp"), attributes, scp) && scp) {
        mFieldBehaviors |= ScpFieldBehavior;
        ++counted;
    }
    return counted;
}

void ZAVDataFormater::applyFormatAttribute(QHash<QString, QString> &attributes, ObjectSettings *settings,
                                           const QString &nameSpace, const QString &fieldName)
{
    Q_UNUSED(settings)
    Q_UNUSED(nameSpace)
    int number = 0;

    if (ZAVXml::getAttribute(FormatAttributeNames::sizeNames, attributes, number, true)) {
        mMaxSize = number;
        mOriginalSize = number;
    }
    if (ZAVXml::getAttribute(QStringLiteral("maxLen"), attributes, number, true))
        mMaxSize = number;
    mDisplaySize = mOriginalSize;
    if (ZAVXml::getAttribute(QStringLiteral("dsz"), attributes, number, true))
        mDisplaySize = number;
    if (ZAVXml::getAttribute(FormatAttributeNames::typeNames, attributes, number, true))
        mFieldTypes = FieldTypes(number);
    if (fieldName.startsWith(QLatin1String("DT_")))
        mFieldTypes |= DateField;
    else if (fieldName.startsWith(QLatin1String("TI_")))
        mFieldTypes |= TimeField;

    if (mFieldTypes.testFlag(NumericField)) {
        mFieldTypeSettings |= ZeroShown;
        if (ZAVXml::getAttribute(FormatAttributeNames::decimalNames, attributes, number, true))
            mDecimalDigitNumber = number;
        mDecimalDigitNumber = boundedDecimals(mDecimalDigitNumber);
        QString code;
        if (ZAVXml::getAttribute(QStringLiteral("ec"), attributes, code, true))
            mEditCode = code;
        initNumericFormat(mEditCode);
    } else {
        // Decimals and edit codes mean nothing to a text field; they must not reach the
        // widget's generic attribute handling either.
        attributes.remove(QStringLiteral("d"));
        attributes.remove(QStringLiteral("ec"));
        bool lowerCase = false;
        if (ZAVXml::getAttribute(FormatAttributeNames::lowerCaseNames, attributes, lowerCase, true)
            && lowerCase)
            mFieldTypeSettings |= LowerCasePermitted;
    }

    bool scp = false;
    if (ZAVXml::getAttribute(QStringLiteral("scp"), attributes, scp, true) && scp)
        mFieldBehaviors |= ScpFieldBehavior;
}

void ZAVDataFormater::initNumericFormat(const QString &editCode)
{
    // The host's field size counts digits only; the display needs room for the characters that
    // formatting adds (decimal point, group separators, sign).
    qint64 size = mMaxSize;
    if (mDecimalDigitNumber > 0 && !editCode.isEmpty()) {
        mFieldTypeSettings |= DecimalPointShown;
        ++size;
    }
    mFieldTypeSettings |= NumericFormatInitialised;
    if (groupsShown(editCode)) {
        mFieldTypeSettings |= GroupSeparatorShown;
        size += (size - 1) / 3;
    }
    if (zeroShown(editCode))
        mFieldTypeSettings |= ZeroShown;
    else
        mFieldTypeSettings &= ~FieldTypeSettings(ZeroShown);
    if (unsignedCode(editCode)) {
        mFieldTypeSettings |= UnsignedEditCode;
    } else if (signedCode(editCode)) {
        mFieldTypeSettings |= SignedEditCode;
        ++size;
    }
    mMaxSize = saturated(size);
}

QString ZAVDataFormater::formatText(const QString &text, bool removeTrailingBlanks, bool trimLines,
                                    const QLocale &locale)
{
    QString copy = text;
    copy.remove(noFormatMarker);

    if (!mFieldTypes.testFlag(NumericField)) {
        if (trimLines) {
            QStringList lines = copy.split(QLatin1Char('\n'));
            for (QString &line : lines)
                line = line.trimmed();
            return lines.join(QLatin1Char('\n'));
        }
        if (removeTrailingBlanks)
            return removeTrailingWhiteSpace(copy);
        return copy;
    }

    // The original text is parsed on purpose: a value marked "#NOP#" fails to parse and is shown
    // as the host sent it.
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    if (!ok)
        return copy;
    QString output;
    // A repeated value leaves setFormatedValue's output alone; it still has to be shown formatted.
    if (!setFormatedValue(value, output))
        output = formatNumber(value);
    return output;
}

QString ZAVDataFormater::unFormatText(QString text, const QLocale &locale)
{
    if (mFieldTypes.testFlag(NumericField))
        convertNumericOutgoing(text, locale);
    return text.normalized(QString::NormalizationForm_C);
}

bool ZAVDataFormater::setFormatedValue(double value, QString &output)
{
    if (value != 0.0 && value == mDataValue.toDouble())
        return false;
    mDataValue = QVariant(value);
    output = formatNumber(value);
    return true;
}

QString ZAVDataFormater::formatNumber(double value) const
{
    if (!mFieldTypeSettings.testFlag(ZeroShown) && value == 0.0)
        return QString();

    // Numbers are shown in the workstation's own locale, whatever locale the caller parsed with.
    QLocale locale = QLocale::system();
    QLocale::NumberOptions options = locale.numberOptions();
    // Qt 5's C locale omits group separators by default; the edit code decides here.
    if (mFieldTypeSettings.testFlag(GroupSeparatorShown))
        options &= ~QLocale::NumberOptions(QLocale::OmitGroupSeparator);
    else
        options |= QLocale::OmitGroupSeparator;
    locale.setNumberOptions(options);

    QString result = locale.toString(value, 'f', mDecimalDigitNumber);
    if (!mFieldTypeSettings.testFlag(SignedEditCode))
        result.remove(locale.negativeSign());
    if (!mFieldTypeSettings.testFlag(DecimalPointShown))
        result.remove(locale.decimalPoint());
    return result;
}

bool ZAVDataFormater::convertNumericOutgoing(QString &text, const QLocale &locale)
{
    text = text.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("0");
    text.remove(locale.groupSeparator());

    // The host only takes a sign for edit codes that have one; an unsigned field gets the amount.
    if (text.contains(locale.negativeSign())) {
        text.remove(locale.negativeSign());
        if (mFieldTypeSettings.testFlag(SignedEditCode))
            text.prepend(QLatin1Char('-'));
    }

    const QChar point = locale.decimalPoint();
    if (mDecimalDigitNumber > 0 && !text.contains(point))
        text.append(point);
    int position = text.indexOf(point);
    if (position >= 0) {
        const int decimals = text.size() - position - 1;
        if (decimals < mDecimalDigitNumber)
            text.append(QString(mDecimalDigitNumber - decimals, QLatin1Char('0')));
        // The host field holds no more decimals than it has: the surplus is cut, not rounded.
        const int after = text.size() - position - 1;
        if (after > mDecimalDigitNumber)
            text.chop(after - mDecimalDigitNumber);
    }
    if (mDecimalDigitNumber < 1)
        text.remove(point);
    else
        text.replace(point, QLatin1Char('.'));
    return true;
}

QString ZAVDataFormater::removeTrailingWhiteSpace(QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    int end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

QString ZAVDataFormater::getEditCode() const
{
    return mEditCode;
}

void ZAVDataFormater::setEditCode(const QString &code)
{
    mEditCode = code;
}

int ZAVDataFormater::getDecimalDigitNumber() const
{
    return mDecimalDigitNumber;
}

void ZAVDataFormater::setDecimalDigitNumber(int decimals)
{
    mDecimalDigitNumber = boundedDecimals(decimals);
}

int ZAVDataFormater::getMaxSize() const
{
    return mMaxSize;
}

void ZAVDataFormater::setMaxSize(int size)
{
    mMaxSize = size;
}

int ZAVDataFormater::getDisplaySize() const
{
    return mDisplaySize;
}

void ZAVDataFormater::setDisplaySize(int size)
{
    mDisplaySize = size;
}

int ZAVDataFormater::getOriginalSize() const
{
    return mOriginalSize;
}

void ZAVDataFormater::setOriginalSize(int size)
{
    mOriginalSize = size;
}

QVariant ZAVDataFormater::getDataValue() const
{
    return mDataValue;
}

void ZAVDataFormater::setDataValue(const QVariant &value)
{
    mDataValue = value;
}

ZAVDataFormater::FieldTypes ZAVDataFormater::getFieldTypes() const
{
    return mFieldTypes;
}

void ZAVDataFormater::setFieldTypes(FieldTypes types)
{
    mFieldTypes = types;
}

ZAVDataFormater::FieldBehaviors ZAVDataFormater::getFieldBehaviors() const
{
    return mFieldBehaviors;
}

void ZAVDataFormater::setFieldTypeBehaviors(FieldBehaviors behaviors)
{
    mFieldBehaviors = behaviors;
}

ZAVDataFormater::FieldTypeSettings ZAVDataFormater::getFieldTypeSettings() const
{
    return mFieldTypeSettings;
}

void ZAVDataFormater::setFieldTypeSettings(FieldTypeSettings settings)
{
    mFieldTypeSettings = settings;
}

ZAVDataFormater::InternalTypes ZAVDataFormater::getInternalTypes() const
{
    return mInternalTypes;
}

void ZAVDataFormater::setInternalType(InternalTypes types)
{
    mInternalTypes = types;
}
