// Spin boxes from screen XML: range, step, prefix and suffix, decimals from the format, the
// formatted display after arrows and the wheel but not after typing, read only, and the plain
// value in the return data whatever the locale.

#include "widgettestsupport.h"

#include "systemlocale_testsupport.h"
#include "zavspinbox.h"

#include <QDomDocument>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Returns the exported XML on one line, without indentation, so that a record can be compared as a
// string, number format included.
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

class TestZAVSpinBox : public QObject
{
    Q_OBJECT

private slots:
    void attributes_data();
    void attributes();
    void formattedAfterArrowsNotTyping();
    void formattedAfterWheel();
    void pointInTheValueUnderGermanLocale();
};

// Each row gives the attributes, the widget state expected right after parsing, and the return
// data of a box nobody has touched. Rows without MDT expect no record.
void TestZAVSpinBox::attributes_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("returned");

    QTest::newRow("no value: 0") << "" << 0.0 << 0.0 << 100.0 << 0 << false << "" << "" << "<DataIn/>";
    // The missing value counts as 0 and is lifted to the minimum of 5. That correction is no user
    // change, so still nothing is returned.
    QTest::newRow("no value below minimum: the minimum") << R"(minV="5")" << 5.0 << 5.0 << 100.0 << 0 << false
                                                         << "" << "" << "<DataIn/>";
    // decs alone has no effect: without the numeric type the box keeps 0 decimals, and the value
    // returns as 3, not 3.00.
    QTest::newRow("decs without numeric type: whole numbers")
        << R"(decs="2" value="3" MDT="1")" << 3.0 << 0.0 << 100.0 << 0 << false << "" << ""
        << "<DataIn><REC><S>3</S></REC></DataIn>";
    // Here type and d give the box two decimals, yet the record holds 1250.5 without a padding
    // zero or a group separator.
    QTest::newRow("numeric with decimals") << R"(type="6" sz="7" d="2" maxV="5000" value="1250.5" MDT="1")"
                                           << 1250.5 << 0.0 << 5000.0 << 2 << false << "" << ""
                                           << "<DataIn><REC><S>1250.5</S></REC></DataIn>";
    // Unlike the slider, which returns the number as sent, the spin box returns the corrected one:
    // 150 becomes 100 both in the widget and in the record.
    QTest::newRow("above the maximum: corrected") << R"(value="150" MDT="true")" << 100.0 << 0.0 << 100.0 << 0
                                                  << false << "" << "" << "<DataIn><REC><S>100</S></REC></DataIn>";
    // The blank comes after the prefix and before the suffix by default, so "ca." turns into "ca.
    // " and "kg" into " kg".
    QTest::newRow("prefix and suffix with blanks") << R"(prefix="ca." suffix="kg")" << 0.0 << 0.0 << 100.0 << 0
                                                   << false << "ca. " << " kg" << "<DataIn/>";
    // Both spellings, "0" and "false", switch the blank off.
    QTest::newRow("without blanks") << R"(prefix="#" suffix="%" prefixSpace="0" suffixSpace="false")" << 0.0
                                    << 0.0 << 100.0 << 0 << false << "#" << "%" << "<DataIn/>";
    QTest::newRow("ro") << R"(ro="1")" << 0.0 << 0.0 << 100.0 << 0 << true << "" << "" << "<DataIn/>";
    QTest::newRow("protected display attribute") << R"(da="A")" << 0.0 << 0.0 << 100.0 << 0 << true << "" << ""
                                                 << "<DataIn/>";
    // An explicit ro wins over da: the same da="A" that made the box read only in the row above
    // leaves it editable here.
    QTest::newRow("ro 0 beats the display attribute") << R"(da="A" ro="0")" << 0.0 << 0.0 << 100.0 << 0 << false
                                                      << "" << "" << "<DataIn/>";
}

void TestZAVSpinBox::attributes()
{
    QFETCH(QString, attrs);
    QFETCH(double, value);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, decimals);
    QFETCH(bool, readOnly);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(QString, returned);

    Screen screen;
    QVERIFY(screen.parse(
        QStringLiteral(R"(<SubDisplay><SpinBox Name="S" fld="S" fmt="REC" %1/></SubDisplay>)").arg(attrs)));
    auto *spin = screen.find<ZAVSpinBox>(QStringLiteral("S"));
    QVERIFY(spin);
    // QCOMPARE compares doubles with a relative tolerance, which leaves no slack around an
    // expected 0.0.
    QCOMPARE(spin->value(), value);
    QCOMPARE(spin->minimum(), minimum);
    QCOMPARE(spin->maximum(), maximum);
    QCOMPARE(spin->decimals(), decimals);
    QCOMPARE(spin->isReadOnly(), readOnly);
    QCOMPARE(spin->prefix(), prefix);
    QCOMPARE(spin->suffix(), suffix);
    QCOMPARE(returnData(spin), returned);
}

// Follows one box through both ways of input, since the display rule differs: a step rewrites the
// text in the locale's format, typing leaves it alone. The record must stay plain in both cases.
void TestZAVSpinBox::formattedAfterArrowsNotTyping()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(
        R"(<SubDisplay><SpinBox Name="S" fld="S" fmt="REC" type="6" sz="7" d="2" ec="1" maxV="99999" value="1000" step="500"/></SubDisplay>)")));
    auto *spin = screen.find<ZAVSpinBox>(QStringLiteral("S"));
    QVERIFY(spin);
    QLineEdit *edit = spin->findChild<QLineEdit *>();
    QVERIFY(edit);
    screen.rootWidget()->show();
    // Keyboard focus takes effect only in an active window, so the window has to be active before
    // setFocus and the key clicks.
    QVERIFY(QTest::qWaitForWindowActive(screen.rootWidget(), ZavTest::hangBoundMs()));
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Up);
    QCOMPARE(spin->value(), 1500.0);
    // The expected text comes from the system locale, as separators differ between machines:
    // 1,500.00 in US English, 1.500,00 in German.
    const QString formatted = QLocale::system().toString(1500.0, 'f', 2);
    QCOMPARE(edit->text(), formatted);
    QCOMPARE(returnData(spin), QStringLiteral("<DataIn><REC><S>1500</S></REC></DataIn>"));

    // Typing keeps what was typed.
    edit->selectAll();
    // The digits replace the selected old text. It has to stay "42", not become "42.00", and the
    // value follows without Enter or a loss of focus.
    QTest::keyClicks(spin, QStringLiteral("42"));
    QCOMPARE(edit->text(), QStringLiteral("42"));
    QCOMPARE(spin->value(), 42.0);
    QCOMPARE(returnData(spin), QStringLiteral("<DataIn><REC><S>42</S></REC></DataIn>"));
}

// The element has no step attribute, so one notch adds the default step of 1: 2000 becomes 2001,
// shown with the one decimal that d="1" asks for.
void TestZAVSpinBox::formattedAfterWheel()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(
        R"(<SubDisplay><SpinBox Name="S" fld="S" fmt="REC" type="6" sz="7" d="1" ec="1" maxV="99999" value="2000"/></SubDisplay>)")));
    auto *spin = screen.find<ZAVSpinBox>(QStringLiteral("S"));
    QVERIFY(spin);
    QLineEdit *edit = spin->findChild<QLineEdit *>();
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowActive(screen.rootWidget(), ZavTest::hangBoundMs()));
    spin->setFocus();
    const QPoint at = spin->rect().center();
    // An angle delta of 120 is one notch of a usual mouse wheel; a positive one turns away from
    // the user and steps up.
    QWheelEvent wheel(at, spin->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so value and text can be checked on the next lines without
    // waiting.
    QApplication::sendEvent(spin, &wheel);
    QCOMPARE(spin->value(), 2001.0);
    QCOMPARE(edit->text(), QLocale::system().toString(2001.0, 'f', 1));
}

void TestZAVSpinBox::pointInTheValueUnderGermanLocale()
{
    // Set up before the screen is parsed, so that reading the value and writing the record both
    // happen under the German locale.
    TableTest::SystemLocale system(QStringLiteral("de_DE"));
    // Makes sure the comma is really in force; under a locale with a decimal point the check at
    // the end would pass without proving anything.
    QCOMPARE(QLocale::system().decimalPoint(), QLatin1Char(','));
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(
        R"(<SubDisplay><SpinBox Name="S" fld="S" fmt="REC" type="6" sz="7" d="2" maxV="5000" value="12.5" MDT="1"/></SubDisplay>)")));
    auto *spin = screen.find<ZAVSpinBox>(QStringLiteral("S"));
    QVERIFY(spin);
    // The 12.5 from the XML was read with a point and goes back with one, not as 12,5.
    QCOMPARE(returnData(spin), QStringLiteral("<DataIn><REC><S>12.5</S></REC></DataIn>"));
}

QTEST_MAIN(TestZAVSpinBox)
#include "tst_zavspinbox.moc"
