// Calendars from screen XML: the host's date format letters, the century of two-digit years, the
// session languages, paging, activation and the returned date.

#include "widgettestsupport.h"

#include "zavcalendar.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Asks one object for its return data under a fresh DataIn element and gives the document back as
// a string. An indent of -1 keeps QDom from laying out the elements, so the tests can compare the
// result literally.
QString returnData(ZAVCommonObject *object, bool transmit = true)
{
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    object->appendObjectData(node, transmit, errors, nullptr, QString(), nullptr);
    return doc.toString(-1);
}

} // namespace

// Apart from formatLetters(), which calls the static convertFormat() directly, the tests parse a
// small SubDisplay and look the calendar up by its Name, so attribute reading is checked through
// the real parser. A slot with a _data partner runs once per row of that table.
class TestZAVCalendar : public QObject
{
    Q_OBJECT

private slots:
    void formatLetters_data();
    void formatLetters();
    void dates_data();
    void dates();
    void languages_data();
    void languages();
    void pagingAndActivation();
    void attributes();
};

void TestZAVCalendar::formatLetters_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("format");

    // Day letters T or D become d, and year letters J, Y or A become y; M and the separators stay.
    // The last row guards a format that already has Qt's letters against being changed.
    QTest::newRow("German") << "TT.MM.JJJJ" << "dd.MM.yyyy";
    QTest::newRow("English") << "DD/MM/YYYY" << "dd/MM/yyyy";
    QTest::newRow("Spanish/French years") << "DD-MM-AAAA" << "dd-MM-yyyy";
    QTest::newRow("Qt letters stay") << "yyyy-MM-dd" << "yyyy-MM-dd";
}

void TestZAVCalendar::formatLetters()
{
    QFETCH(QString, host);
    QFETCH(QString, format);
    QCOMPARE(ZAVCalendar::convertFormat(host), format);
}

void TestZAVCalendar::dates_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QDate>("selected");
    QTest::addColumn<QDate>("minimum");
    QTest::addColumn<QDate>("maximum");
    QTest::addColumn<QString>("returned");

    // Integer division drops the last two digits, so 2024 / 100 * 100 gives 2000. Taking it from
    // today's date keeps the rows below right in a later century.
    const int century = QDate::currentDate().year() / 100 * 100;
    // Year lends its century here: 2024 gives 2000, and the 24 of the text makes that 2024. The
    // expected range is that whole century, within which a two-digit year names exactly one year.
    QTest::newRow("two-digit year in the century of Year")
        << R"(Format="TT.MM.JJ" Year="2024" Text="05.03.24")" << QDate(2024, 3, 5) << QDate(2000, 1, 1)
        << QDate(2099, 12, 31) << "05.03.24";
    // A Year of 24 holds no century of its own and must not be read as the year 24; the expected
    // date is built on the current century instead.
    QTest::newRow("two-digit Year: the current century")
        << R"(Format="TT.MM.JJ" Year="24" Text="05.03.24")" << QDate(century + 24, 3, 5) << QDate(century, 1, 1)
        << QDate(century + 99, 12, 31) << "05.03.24";
    QTest::newRow("no Year: the current century")
        << R"(Format="TT.MM.JJ" Text="01.12.99")" << QDate(century + 99, 12, 1) << QDate(century, 1, 1)
        << QDate(century + 99, 12, 31) << "01.12.99";
    // QDate reads a bare two-digit year as 19xx by itself, so the selected date of this row would
    // not show a missing shift of the century; the limits 1900 and 1999 do.
    QTest::newRow("Year 1987 gives the 20th century")
        << R"(Format="TT.MM.JJ" Year="1987" Text="31.12.87")" << QDate(1987, 12, 31) << QDate(1900, 1, 1)
        << QDate(1999, 12, 31) << "31.12.87";
    // Four digits already name the century, so the two null dates ask for no limits beyond those
    // of the base widget.
    QTest::newRow("ten characters: no range")
        << R"(Format="dd.MM.yyyy" Text="15.03.2024")" << QDate(2024, 3, 15) << QDate() << QDate()
        << "15.03.2024";
    QTest::newRow("no format: the plain form")
        << R"(Text="15.03.2024")" << QDate(2024, 3, 15) << QDate() << QDate()
        << "15.03.2024";
}

void TestZAVCalendar::dates()
{
    QFETCH(QString, attrs);
    QFETCH(QDate, selected);
    QFETCH(QDate, minimum);
    QFETCH(QDate, maximum);
    QFETCH(QString, returned);

    Screen screen;
    // The row's attributes replace %1. fmt and fld name the elements around the returned date, REC
    // and D.
    QVERIFY(screen.parse(
        QStringLiteral(R"(<SubDisplay><Calendar Name="K" fld="D" fmt="REC" %1/></SubDisplay>)").arg(attrs)));
    auto *calendar = screen.find<ZAVCalendar>(QStringLiteral("K"));
    QVERIFY(calendar);
    QCOMPARE(calendar->selectedDate(), selected);
    // No date marks the base widget's own limits.
    const QCalendarWidget plain;
    QCOMPARE(calendar->minimumDate(), minimum.isValid() ? minimum : plain.minimumDate());
    QCOMPARE(calendar->maximumDate(), maximum.isValid() ? maximum : plain.maximumDate());
    QVERIFY(!calendar->isDateEditEnabled());
    // The date goes back in the calendar's own format: 5 March 2024 with TT.MM.JJ returns
    // 05.03.24, without the century the calendar worked out.
    QCOMPARE(returnData(calendar), QStringLiteral("<DataIn><REC><D>%1</D></REC></DataIn>").arg(returned));
    QCOMPARE(returnData(calendar, false), QStringLiteral("<DataIn/>"));
}

void TestZAVCalendar::languages_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("locale");

    QTest::newRow("DEU") << "DEU" << int(QLocale::German);
    QTest::newRow("FRA") << "FRA" << int(QLocale::French);
    QTest::newRow("NLB") << "NLB" << int(QLocale::Dutch);
    QTest::newRow("PTB") << "PTB" << int(QLocale::Portuguese);
    QTest::newRow("unknown gives English") << "XYZ" << int(QLocale::English);
    // Codes are matched with their case, so deu takes the same way as XYZ and ends at English, not
    // at German.
    QTest::newRow("lower case is unknown") << "deu" << int(QLocale::English);
}

void TestZAVCalendar::languages()
{
    QFETCH(QString, language);
    QFETCH(int, locale);

    Screen screen;
    // The language is in the settings before the parse, so it is there when the calendar is made.
    screen.settings.setLanguage(language);
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Calendar Name="K"/></SubDisplay>)")));
    auto *calendar = screen.find<ZAVCalendar>(QStringLiteral("K"));
    QVERIFY(calendar);
    QCOMPARE(int(calendar->locale().language()), locale);
}

void TestZAVCalendar::pagingAndActivation()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(
        R"(<SubDisplay><Calendar Name="K" fld="D" fmt="REC" Format="TT.MM.JJJJ" Text="31.01.2024"/></SubDisplay>)")));
    auto *calendar = screen.find<ZAVCalendar>(QStringLiteral("K"));
    QVERIFY(calendar);
    // February 2024 has no 31st, so the selection is expected to stay on 31 January. The 15th used
    // next exists in both months and moves along; Qt's own showNextMonth() would turn the page and
    // leave the selection alone.
    calendar->showNextMonth();
    QCOMPARE(calendar->selectedDate(), QDate(2024, 1, 31));
    calendar->setSelectedDate(QDate(2024, 1, 15));
    calendar->showNextMonth();
    QCOMPARE(calendar->selectedDate(), QDate(2024, 2, 15));
    QCOMPARE(calendar->getDateText(), QStringLiteral("15.02.2024"));

    // The signal is overloaded, so qOverload picks the form with a RequestType. A date set from
    // code must send no request; Return in the calendar must send one.
    QSignalSpy spy(calendar, qOverload<ZAVCommonObject::RequestType>(&ZAVCalendar::triggerDisplayRequest));
    calendar->setSelectedDate(QDate(2024, 3, 15));
    QCOMPARE(spy.count(), 0);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowActive(screen.rootWidget(), ZavTest::hangBoundMs()));
    // This is the object name QCalendarWidget gives its inner table view. The key has to go there,
    // as that view turns Return into the activation of the date.
    QWidget *view = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(view);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(returnData(calendar), QStringLiteral("<DataIn><REC><D>15.03.2024</D></REC></DataIn>"));
}

void TestZAVCalendar::attributes()
{
    Screen screen;
    // A asks for the focus with s, B with sel, and both must end in the same property. Day 7 is
    // Sunday, as in Qt::DayOfWeek. B leaves out the other two attributes and so shows the
    // defaults, Monday and a visible grid.
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Calendar Name="A" s="1" firstDayOfWeek="7" showGrid="0"/>)"
                                        R"(<Calendar Name="B" sel="1"/><Calendar fld="X"/></SubDisplay>)")));
    auto *a = screen.find<ZAVCalendar>(QStringLiteral("A"));
    auto *b = screen.find<ZAVCalendar>(QStringLiteral("B"));
    QVERIFY(a && b);
    QCOMPARE(a->property("setFocus"), QVariant(true));
    QCOMPARE(b->property("setFocus"), QVariant(true));
    QCOMPARE(a->firstDayOfWeek(), Qt::Sunday);
    QVERIFY(!a->isGridVisible());
    QCOMPARE(b->firstDayOfWeek(), Qt::Monday);
    QVERIFY(b->isGridVisible());
    // A calendar without a name returns nothing.
    const auto calendars = screen.root->findChildren<ZAVCalendar *>();
    // The third calendar cannot be looked up by name, so it is picked out by its empty object
    // name.
    for (ZAVCalendar *calendar : calendars) {
        if (calendar->objectName().isEmpty())
            QCOMPARE(returnData(calendar), QStringLiteral("<DataIn/>"));
    }
}

QTEST_MAIN(TestZAVCalendar)
#include "tst_zavcalendar.moc"
