/*
 * Keeps a month calendar and a date text in step and hands that text back as the return value.
 * Incoming text is parsed in the converted format and selected; from then on each change of
 * selection, by mouse, keyboard or page turn, rewrites the text through changeDate. The text, not
 * the widget's selection, is what appendObjectData sends. Format and year have to be known before
 * a text is parsed, because setDateText reads both.
 */
#include "zavcalendar.h"

#include "logmodule.h"
#include "zavxml.h"

#include <QDate>
#include <QDomNode>
#include <QHash>
#include <QLocale>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kCalendarModule = QStringLiteral("Scenor");
// The range form of dates, and the form used when the host gives no format.
const QString kPlainDateFormat = QStringLiteral("dd.MM.yyyy");

} // namespace

// dateFormat holds the format already converted to Qt's letters and stays empty if none came;
// effectiveFormat supplies the fallback. dateText can hold a text that did not parse.
class ZAVCalendarPrivate
{
public:
    QString yearText;
    QString dateText;
    QString dateFormat;
    bool formatMissingLogged = false;
};

ZAVCalendar::ZAVCalendar(QWidget *parent) : QCalendarWidget(parent), d(new ZAVCalendarPrivate)
{
    // setDateText relies on this connection too: its setSelectedDate call reaches changeDate
    // through the signal.
    connect(this, &QCalendarWidget::selectionChanged, this, &ZAVCalendar::changeDate);
    connect(this, &QCalendarWidget::activated, this, &ZAVCalendar::activate);
    connect(this, &QCalendarWidget::currentPageChanged, this, &ZAVCalendar::slotCurrentPageChanged);
    setFirstDayOfWeek(Qt::Monday);
    setGridVisible(true);
}

ZAVCalendar::~ZAVCalendar() = default;

void ZAVCalendar::setLanguage(const QString &language)
{
    static const QHash<QString, QString> locales{
        {QStringLiteral("ARA"), QStringLiteral("ar")}, {QStringLiteral("CHS"), QStringLiteral("zh")},
        {QStringLiteral("CSY"), QStringLiteral("cs")}, {QStringLiteral("DEU"), QStringLiteral("de")},
        {QStringLiteral("ENU"), QStringLiteral("en")}, {QStringLiteral("ESP"), QStringLiteral("es")},
        {QStringLiteral("FRA"), QStringLiteral("fr")}, {QStringLiteral("HRV"), QStringLiteral("hr")},
        {QStringLiteral("HUN"), QStringLiteral("hu")}, {QStringLiteral("ITA"), QStringLiteral("it")},
        {QStringLiteral("NLB"), QStringLiteral("nl")}, {QStringLiteral("PLK"), QStringLiteral("pl")},
        {QStringLiteral("RUS"), QStringLiteral("ru")}, {QStringLiteral("SKY"), QStringLiteral("sk")},
        {QStringLiteral("PTB"), QStringLiteral("pt")}, {QStringLiteral("NLD"), QStringLiteral("nl")}};
    // A new locale brings its own first day of the week; the calendar keeps the one it has
    // (Monday unless the host says otherwise).
    const Qt::DayOfWeek firstDay = firstDayOfWeek();
    // The codes are matched exactly, so "deu" in small letters also ends up as English.
    setLocale(QLocale(locales.value(language, QStringLiteral("en"))));
    setFirstDayOfWeek(firstDay);
}

QString ZAVCalendar::convertFormat(QString format)
{
    // No replacement yields a letter that a later one looks for, so their order is free. "M"
    // stays, as it already means the month in Qt: "TT.MM.JJ" becomes "dd.MM.yy".
    format.replace(QLatin1Char('T'), QLatin1Char('d'));
    format.replace(QLatin1Char('J'), QLatin1Char('y'));
    format.replace(QLatin1Char('Y'), QLatin1Char('y'));
    format.replace(QLatin1Char('D'), QLatin1Char('d'));
    format.replace(QLatin1Char('A'), QLatin1Char('y'));
    return format;
}

// Without a format from the host, dates are read and returned in the plain form, so that a
// picked date never goes back as an empty text.
QString ZAVCalendar::effectiveFormat() const
{
    return d->dateFormat.isEmpty() ? kPlainDateFormat : d->dateFormat;
}

void ZAVCalendar::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                     ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    QString text;
    // "Format" and "Year" are read before "Text", since setDateText uses both at once. A missing
    // attribute leaves the earlier value in place.
    if (ZAVXml::getAttribute(QStringLiteral("Format"), attributes, text)) {
        const QString converted = convertFormat(text);
        if (converted != d->dateFormat)
            d->dateFormat = converted;
    }
    if (d->dateFormat.isEmpty() && !d->formatMissingLogged) {
        d->formatMissingLogged = true;
        ZAVLOG(WARNING, kCalendarModule) << "Calendar " << objectName() << " without \"Format\": dates use "
                                         << kPlainDateFormat;
    }
    ZAVXml::getAttribute(QStringLiteral("Year"), attributes, d->yearText);
    if (ZAVXml::getAttribute(QStringLiteral("Text"), attributes, text))
        setDateText(text);
    bool flag = false;
    // This stores a property and does not move the focus itself.
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("sel"), QStringLiteral("s")}, attributes, flag))
        setProperty("setFocus", flag);
    int day = 0;
    // Qt counts from Monday as 1 to Sunday as 7; a number outside that range leaves the first day
    // unchanged.
    if (ZAVXml::getAttribute(QStringLiteral("firstDayOfWeek"), attributes, day) && day >= 1 && day <= 7)
        setFirstDayOfWeek(Qt::DayOfWeek(day));
    if (ZAVXml::getAttribute(QStringLiteral("showGrid"), attributes, flag))
        setGridVisible(flag);
}

void ZAVCalendar::setDateText(const QString &text)
{
    if (text == d->dateText)
        return;
    // The text is stored before it is parsed, so one that does not match the format still goes
    // back to the host as it came, while the selection stays where it was.
    d->dateText = text;
    QDate date = QDate::fromString(text, effectiveFormat());
    if (!date.isValid()) {
        ZAVLOG(INFO, kCalendarModule) << "Calendar " << objectName() << ": date " << text
                                      << " does not match the format " << effectiveFormat();
        return;
    }
    // A text under nine characters is taken to have a two-digit year, which Qt reads as 19yy. With
    // "15.03.24" in dd.MM.yy and the year "2025", the century is 20, so 1924 moves by 2000 - 1900
    // = 100 years to 2024, and the range becomes 01.01.2000 to 31.12.2099. A year text that is not
    // a four-character number gives way to the current year.
    if (text.size() < 9) {
        QString source = d->yearText;
        bool numeric = false;
        source.toInt(&numeric);
        if (source.size() != 4 || !numeric)
            source = QString::number(QDate::currentDate().year());
        const int century = source.left(2).toInt();
        date = date.addYears(century * 100 - 1900);
        setDateRange(QDate::fromString(QStringLiteral("01.01.%1").arg(century * 100), kPlainDateFormat),
                     QDate::fromString(QStringLiteral("31.12.%1").arg(century * 100 + 99), kPlainDateFormat));
    }
    // The range is set first because Qt limits a selected date to the range in force.
    setSelectedDate(date);
}

void ZAVCalendar::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

void ZAVCalendar::finishElement(const QString &, ObjectSettings *, const QString &)
{
    // Qt's calendar otherwise opens a small date editor when the user types.
    setDateEditEnabled(false);
}

bool ZAVCalendar::appendObjectData(QDomNode node, bool flag, QStringList &, ObjectSettings *, QString, QObject *)
{
    // Without the flag or a name nothing is written, which does not count as a refusal. The text
    // is empty as long as none was set and the selection has not changed.
    if (flag && !objectName().isEmpty())
        ZAVXml::appendValue(ZAVXml::createElementOnce(node, getReturnFormatName()), getReturnFieldName(),
                            d->dateText);
    return true;
}

QString ZAVCalendar::getDateText() const
{
    return d->dateText;
}

QString ZAVCalendar::getDateFormat() const
{
    return d->dateFormat;
}

void ZAVCalendar::changeDate()
{
    d->dateText = selectedDate().toString(effectiveFormat());
}

void ZAVCalendar::activate(const QDate &)
{
    // The date argument is not needed, because changeDate has already put the selection into
    // dateText.
    emit triggerDisplayRequest(NormalRequest);
}

void ZAVCalendar::slotCurrentPageChanged(int year, int month)
{
    // Turning the page takes the selection along, and with it the returned date: from 15.03.2024 a
    // step to April selects 15.04.2024. From 31.03. there is no such day in April, so the
    // selection stays in March. When setSelectedDate itself turned the page, this yields the date
    // just selected and changes nothing.
    const QDate date(year, month, selectedDate().day());
    if (date.isValid())
        setSelectedDate(date);
}

void ZAVCalendar::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

QT_WARNING_POP
