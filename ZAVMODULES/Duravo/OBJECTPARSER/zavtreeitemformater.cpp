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

int boundedDecimals(int decimals)
{
    return qBound(0, decimals, ZAVDataFormater::MaxDecimalDigitNumber);
}

} // namespace ZAVTreeItemFormaterInternal

using namespace ZAVTreeItemFormaterInternal;

class ZAVTreeItemFormater::Private
{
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
    // The record holds nothing: each formatter keeps its own.
    return *this;
}

ZAVTreeItemFormater::~ZAVTreeItemFormater()
{
    delete d;
}

void ZAVTreeItemFormater::applyFormatAttribute(const QXmlAttributes &attributes, ObjectSettings *settings,
                                               QString nameSpace, FormaterParam &param)
{
    Q_UNUSED(nameSpace)
    int size = 0;
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("size"), QStringLiteral("sz")}, attributes, size))
        param.size = size;

    int maxLength = 0;
    if (ZAVXml::getAttribute(QStringLiteral("maxLen"), attributes, maxLength) && maxLength <= size)
        param.maxLength = maxLength;

    int displaySize = size;
    ZAVXml::getAttribute(QStringLiteral("dsz"), attributes, displaySize);
    param.displaySize = displaySize;

    // The steps below look at the type of this element only, not at one the record held before.
    int type = 0;
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("type"), QStringLiteral("ft")}, attributes, type))
        param.fieldTypes = FieldTypes(type);

    if (type & DateField) {
        if (!settings || size < 8)
            param.dateFormat = QString();
        else
            param.dateFormat = size >= 10 ? settings->getRunTimeDateFormatLong() : settings->getRunTimeDateFormatShort();
    }

    if (type & NumericField) {
        int decimals = 0;
        ZAVXml::getAttribute(QStringList{QStringLiteral("decs"), QStringLiteral("d")}, attributes, decimals);
        if (decimals > ZAVDataFormater::MaxDecimalDigitNumber)
            DURAVOLOG(WARNING) << "Number of decimals " << decimals << " out of range, "
                               << ZAVDataFormater::MaxDecimalDigitNumber << " used";
        param.decimals = boundedDecimals(decimals);
        QString editCode;
        ZAVXml::getAttribute(QStringLiteral("ec"), attributes, editCode);
        param.editCode = editCode;
        initNumericFormat(param);
    } else {
        bool lowerCase = false;
        if (ZAVXml::getAttribute(QStringList{QStringLiteral("lc"), QStringLiteral("l")}, attributes, lowerCase)
            && lowerCase)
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
        QDate date = QDate::fromString(simplified, param.dateFormat);
        if (!date.isValid())
            date = QDate::fromString(simplified, Qt::ISODate);
        if (!date.isValid()) {
            // Two-digit years: below 60 they belong to this century, from 60 on to the last one.
            if (text.right(2).toInt() < 60) {
                QString full = text;
                full.insert(qMax(0, full.size() - 2), QStringLiteral("20"));
                date = QDate::fromString(full, QStringLiteral("dd.MM.yyyy"));
            } else {
                date = QDate::fromString(simplified, QStringLiteral("dd.MM.yy"));
            }
        }
        return QVariant(date);
    }
    return QVariant(QTime::fromString(simplified, QStringLiteral("hh:mm:ss")));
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
    QLocale locale = QLocale::system();
    if (!(settings & ZeroShown) && value == 0.0) {
        output = QString();
        return true;
    }
    if (!(settings & GroupSeparatorShown))
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', boundedDecimals(decimals));
    if (!(settings & SignedEditCode))
        text.remove(locale.negativeSign());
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
