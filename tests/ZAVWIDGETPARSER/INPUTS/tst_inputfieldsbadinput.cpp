// Broken host attributes on input fields: values that do not parse, ranges the wrong way round,
// unknown codes and dates that match no format build a display that still works and returns data
// (a host value the field's own check refuses is not sent).

#include "widgettestsupport.h"

#include "zavcalendar.h"
#include "zavlineedit.h"
#include "zavradiogroup.h"
#include "zavslider.h"
#include "zavspinbox.h"

#include <QDomDocument>
#include <QTest>

using namespace WidgetTest;

// One table-driven test: each row gives a single element with broken attributes and the exact data
// it must return.
class TestInputFieldsBadInput : public QObject
{
    Q_OBJECT

private slots:
    void brokenAttributes_data();
    void brokenAttributes();
};

// Every element is named X, because the test looks it up by that name. "<DataIn/>" means that
// nothing is sent at all.
void TestInputFieldsBadInput::brokenAttributes_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("returned");

    QTest::newRow("line edit: size and decimals not numbers")
        << R"(<LineEdit Name="X" fld="X" fmt="R" type="6" sz="abc" d="-3" ec="?" T="1,2,3" MDT="1" factor="x"/>)"
        << "<DataIn/>";
    QTest::newRow("line edit: negative size") << R"(<LineEdit Name="X" fld="X" fmt="R" type="2" sz="-5" T="ab" MDT="1"/>)"
                                              << "<DataIn><R><X>ab</X></R></DataIn>";
    QTest::newRow("calendar: text that matches no format")
        << R"(<Calendar Name="X" fld="X" fmt="R" Format="TT.MM.JJ" Year="abcd" Text="99.99.99"/>)"
        << "<DataIn><R><X>99.99.99</X></R></DataIn>";
    QTest::newRow("calendar: day of week out of range")
        << R"(<Calendar Name="X" fld="X" fmt="R" firstDayOfWeek="12" Text="01.02.2026"/>)"
        << "<DataIn><R><X>01.02.2026</X></R></DataIn>";
    // With the minimum 50 above the maximum 10 and a value that is no number, the field settles on
    // its minimum and returns 50.
    QTest::newRow("spin box: minimum above maximum")
        << R"(<SpinBox Name="X" fld="X" fmt="R" minV="50" maxV="10" value="x" step="-1" MDT="1"/>)"
        << "<DataIn><R><X>50</X></R></DataIn>";
    // Text that is no number counts as 0 here, and the unknown codes do not keep the slider from
    // being built.
    QTest::newRow("slider: unknown tick code and orientation")
        << R"(<Slider Name="X" fld="X" fmt="R" tickPos="9" orientation="7" value="abc" MDT="1"/>)"
        << "<DataIn><R><X>0</X></R></DataIn>";
    QTest::newRow("progress bar: unknown colour") << R"(<ProgressBar Name="X" chunkcolor="nocolour" value="-5"/>)"
                                                  << "<DataIn/>";
    // Marked as changed, but without entries there is no choice to report, so no element is
    // written.
    QTest::newRow("radio group without entries, marked changed")
        << R"(<RadioGroup Name="X" fld="X" fmt="R" MDT="1"/>)" << "<DataIn/>";
}

// Parses the row's element, collects its data and draws it once, so a crash in any of these stages
// shows as well.
void TestInputFieldsBadInput::brokenAttributes()
{
    QFETCH(QString, element);
    QFETCH(QString, returned);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral("<SubDisplay>%1</SubDisplay>").arg(element)));
    // Looked up through the common base class, since the rows use different widget classes.
    auto *object = screen.find<ZAVObject>(QStringLiteral("X"));
    QVERIFY(object);
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    object->appendObjectData(node, true, errors, nullptr, QString(), nullptr);
    // An indent of -1 writes the document without line breaks or blanks, so it can be compared as
    // one string.
    QCOMPARE(doc.toString(-1), returned);
    // The widget still draws.
    QVERIFY(!object->getWidget()->grab().isNull());
}

QTEST_MAIN(TestInputFieldsBadInput)
#include "tst_inputfieldsbadinput.moc"
