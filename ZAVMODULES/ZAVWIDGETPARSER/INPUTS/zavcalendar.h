#pragma once
// The month calendar of host screens ("Calendar"). The host sends a date as text in a format of
// its own ("Format", written with the letters of several languages: TT.MM.JJJJ is dd.MM.yyyy);
// the calendar selects it, keeps two-digit years inside one century ("Year" or the current year)
// and returns the selected date in the same format. Activating a date (double click, Enter) asks
// for the display. Without "Format" dates are read and written as dd.MM.yyyy.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QCalendarWidget>

#include <memory>

class ZAVCalendarPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVCalendar : public QCalendarWidget, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QCalendarWidget)

    explicit ZAVCalendar(QWidget *parent = nullptr);
    ~ZAVCalendar() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    // The locale of the three-letter session language ("DEU", "FRA", ...); English otherwise.
    void setLanguage(const QString &language);
    QString getDateText() const;
    QString getDateFormat() const;
    // The host's letters turned into those of QDate::toString.
    static QString convertFormat(QString format);
    void setDateText(const QString &text);

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();
    void doubleClickEvent();

public slots:
    void slotInvertBlinkProperty();
    void changeDate();
    void activate(const QDate &date);
    void slotCurrentPageChanged(int year, int month);

private:
    QString effectiveFormat() const;

    const std::unique_ptr<ZAVCalendarPrivate> d;
};
