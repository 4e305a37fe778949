// Sliders and progress bars from screen XML: ranges, ticks, orientation, read only, the value as
// the host sent it, the full bar above the maximum, the chunk colour, and their return data.

#include "widgettestsupport.h"

#include "zavprogressbar.h"
#include "zavslider.h"

#include <QDomDocument>
#include <QTest>

using namespace WidgetTest;

namespace {

// Runs the object's own export into an empty document, so a result of "<DataIn/>" means it added
// nothing. Indent -1 makes QDom write no line breaks or blanks between elements, so the tests can
// compare whole strings. Messages put into errors are dropped here.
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

class TestZAVSliderAndBar : public QObject
{
    Q_OBJECT

private slots:
    void slider_data();
    void slider();
    void sliderMoved();
    void progressBar_data();
    void progressBar();
};

// The attrs text of a row is pasted into the Slider element that slider() parses. The returned
// column holds the record expected with transmit on, before any user input.
void TestZAVSliderAndBar::slider_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("returned");

    // The enum values go through int because the columns are int; slider() casts the widget's
    // getters the same way.
    const int v = int(Qt::Vertical);
    const int h = int(Qt::Horizontal);
    QTest::newRow("defaults") << "" << 0 << v << int(QSlider::NoTicks) << true << "<DataIn/>";
    // Two values are at play: the widget is held at its maximum of 50, while the record still
    // carries the 80 from the XML. MDT="1" makes the slider return a record although nobody moved
    // it.
    QTest::newRow("value above maxV returned as sent")
        << R"(maxV="50" value="80" MDT="1")" << 50 << v << int(QSlider::NoTicks) << true
        << "<DataIn><REC><V>80</V></REC></DataIn>";
    // The reverse case: the minimum lifts the shown value to 10, but the record keeps 0, so the
    // range must not leak into the return data.
    QTest::newRow("no value with minV: the record keeps 0")
        << R"(minV="10" MDT="1")" << 10 << v << int(QSlider::NoTicks) << true
        << "<DataIn><REC><V>0</V></REC></DataIn>";
    // The codes 4 and 5 are not Qt's own numbers (TicksAbove is 1, TicksBelow is 2), so the
    // attribute has to be translated and cannot simply be cast.
    QTest::newRow("horizontal, ticks 4 above") << R"(orientation="1" tickPos="4" tickInterval="5")" << 0 << h
                                               << int(QSlider::TicksAbove) << true << "<DataIn/>";
    QTest::newRow("ticks 5 below") << R"(tickPos="5")" << 0 << v << int(QSlider::TicksBelow) << true << "<DataIn/>";
    QTest::newRow("ticks 3 both") << R"(tickPos="3")" << 0 << v << int(QSlider::TicksBothSides) << true
                                  << "<DataIn/>";
    QTest::newRow("ro 1 disables") << R"(ro="1")" << 0 << v << int(QSlider::NoTicks) << false << "<DataIn/>";
    // Pairs with the row above: the attribute's value decides, not its mere presence.
    QTest::newRow("ro 0 does nothing") << R"(ro="0")" << 0 << v << int(QSlider::NoTicks) << true << "<DataIn/>";
}

void TestZAVSliderAndBar::slider()
{
    QFETCH(QString, attrs);
    QFETCH(int, shown);
    QFETCH(int, orientation);
    QFETCH(int, ticks);
    QFETCH(bool, enabled);
    QFETCH(QString, returned);

    Screen screen;
    QVERIFY(screen.parse(
        QStringLiteral(R"(<SubDisplay><Slider Name="S" fld="V" fmt="REC" %1/></SubDisplay>)").arg(attrs)));
    auto *slider = screen.find<ZAVSlider>(QStringLiteral("S"));
    // A failed QVERIFY leaves the test function, so the lines below never use a null pointer.
    QVERIFY(slider);
    QCOMPARE(slider->value(), shown);
    QCOMPARE(int(slider->orientation()), orientation);
    QCOMPARE(int(slider->tickPosition()), ticks);
    QCOMPARE(slider->isEnabled(), enabled);
    QCOMPARE(returnData(slider), returned);
    // With transmit off nothing is returned, not even in the rows whose MDT="1" gave a record one
    // line earlier.
    QCOMPARE(returnData(slider, false), QStringLiteral("<DataIn/>"));
}

void TestZAVSliderAndBar::sliderMoved()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(
        R"(<SubDisplay><Slider Name="S" fld="V" fmt="REC" orientation="1" step="5" value="20"/></SubDisplay>)")));
    auto *slider = screen.find<ZAVSlider>(QStringLiteral("S"));
    QVERIFY(slider);
    // Taking the value 20 from the XML must not count as a change; otherwise the record below
    // would prove nothing about the key press.
    QVERIFY(!slider->isChanged());
    // One single step to the right: 20 + 5 = 25. The element has no MDT, so it is the move that
    // brings the record.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(returnData(slider), QStringLiteral("<DataIn><REC><V>25</V></REC></DataIn>"));
}

void TestZAVSliderAndBar::progressBar_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("textVisible");
    QTest::addColumn<QString>("css");
    QTest::addColumn<QString>("text");

    // QProgressBar itself ignores a setValue outside its range, so 150 has to be limited to 100
    // before it is set for the bar to show full.
    QTest::newRow("above the maximum: full") << R"(maxV="100" value="150")" << 100 << true << "" << "100%";
    // QProgressBar replaces %v with the value and %m with the maximum, hence "50 of 200" and no
    // percentage.
    QTest::newRow("value and format") << R"(maxV="200" value="50" textFormat="%v of %m")" << 50 << true << ""
                                      << "50 of 200";
    // Hiding the text only clears the visible flag; text() still gives "10%", which also shows
    // that the maximum is 100 without maxV.
    QTest::newRow("text hidden") << R"(value="10" textVisible="0")" << 10 << false << "" << "10%";
    QTest::newRow("chunk colour") << R"(value="10" chunkcolor="red")" << 10 << true
                                  << "QProgressBar::chunk{ background: #ff0000; }" << "10%";
}

void TestZAVSliderAndBar::progressBar()
{
    QFETCH(QString, attrs);
    QFETCH(int, shown);
    QFETCH(bool, textVisible);
    QFETCH(QString, css);
    QFETCH(QString, text);

    Screen screen;
    QVERIFY(screen.parse(
        QStringLiteral(R"(<SubDisplay><ProgressBar Name="P" fld="P" fmt="REC" %1/></SubDisplay>)").arg(attrs)));
    auto *bar = screen.find<ZAVProgressBar>(QStringLiteral("P"));
    QVERIFY(bar);
    QCOMPARE(bar->value(), shown);
    QCOMPARE(bar->isTextVisible(), textVisible);
    // Looks for the rule inside the style sheet, so other rules may stand beside it. The colour
    // name red is expected in its hex form.
    QVERIFY(bar->styleSheet().contains(css));
    QCOMPARE(bar->text(), text);
    // A bar only displays: it returns no record even with transmit on and with fld and fmt set.
    QCOMPARE(returnData(bar), QStringLiteral("<DataIn/>"));
}

QTEST_MAIN(TestZAVSliderAndBar)
#include "tst_zavsliderandbar.moc"
