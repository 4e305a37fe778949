// Colour combo boxes from screen XML: the fixed list, the preset colour, changes and auto-send,
// the returned colour with and without a size, the padding rule and the painted swatch.

#include "widgettestsupport.h"

#include "zavcolorcombobox.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Lets the object append its data to a fresh DataIn element and returns the XML. toString(-1) adds
// no line breaks or indentation, so results compare with one-line literals; a plain <DataIn/>
// means that the object appended nothing. Errors and the return value are dropped here.
QString returnData(ZAVCommonObject *object, bool send = true)
{
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    object->appendObjectData(node, send, errors, nullptr, QString(), nullptr);
    return doc.toString(-1);
}

} // namespace

class TestZAVColorComboBox : public QObject
{
    Q_OBJECT

private slots:
    void list();
    void preset_data();
    void preset();
    void returnedColour_data();
    void returnedColour();
    void emptyEntryReturnsEmptyElement();
    void autoSendAndToolTip();
    void readOnly_data();
    void readOnly();
    void paddingRuleReplaced();
    void swatch();
};

void TestZAVColorComboBox::list()
{
    ZAVColorComboBox box;
    const QStringList names = QColor::colorNames();
    // Eight fixed entries come before Qt's colour names: the empty one at 0 and seven picked
    // colours at 1 to 7. The first name from colorNames() therefore sits at index 8, a position
    // other tests here rely on.
    QCOMPARE(box.count(), names.size() + 8);
    QCOMPARE(box.itemText(0), QString());
    // The empty entry carries the integer 0 as its background, not a colour.
    QCOMPARE(box.itemData(0, Qt::BackgroundRole), QVariant(0));
    QCOMPARE(box.itemText(1), QStringLiteral("blue"));
    QCOMPARE(box.itemText(2), QStringLiteral("red"));
    QCOMPARE(box.itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("red : #FF0000"));
    QCOMPARE(box.itemText(3), QStringLiteral("green"));
    // The named green is (0, 128, 0), not the brighter (0, 255, 0) of Qt::green.
    QCOMPARE(box.itemData(3, Qt::DecorationRole).value<QColor>(), QColor(0, 128, 0));
    QCOMPARE(box.itemText(4), QStringLiteral("yellow (hight contrast)"));
    QCOMPARE(box.itemData(4, Qt::ToolTipRole).toString(), QStringLiteral("yellow (hight contrast) : #B1B700"));
    QCOMPARE(box.itemText(7), QStringLiteral("magenta"));
    QCOMPARE(box.itemText(8), names.first());
    // QColor::name() writes the hex digits in lower case while the tool tip shows capitals, hence
    // toUpper().
    QCOMPARE(box.itemData(8, Qt::ToolTipRole).toString(),
             QStringLiteral("%1 : %2").arg(names.first(), QColor(names.first()).name().toUpper()));
    QVERIFY(!box.isEditable());
}

void TestZAVColorComboBox::preset_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("index");

    // Qt's own list contains red as well, but the first match wins, so the preset lands at 2. Case
    // does not matter: "#ff0000" finds the entry shown as #FF0000.
    QTest::newRow("#ff0000 is red near the top") << "#ff0000" << 2;
    // Blanks around the name are ignored.
    QTest::newRow("red by name") << " red " << 2;
    QTest::newRow("the dark yellow") << "#B1B700" << 4;
    QTest::newRow("aliceblue from the full list") << "aliceblue" << 8;
    QTest::newRow("no colour, no selection") << "" << -1;
    QTest::newRow("an unknown name, no selection") << "nocolour" << -1;
}

void TestZAVColorComboBox::preset()
{
    QFETCH(QString, colour);
    QFETCH(int, index);

    Screen screen;
    QVERIFY(screen.parse(
        QStringLiteral(R"(<SubDisplay><ColorComboBox Name="C" T="%1"/></SubDisplay>)").arg(colour)));
    auto *box = screen.find<ZAVColorComboBox>(QStringLiteral("C"));
    QVERIFY(box);
    QCOMPARE(box->currentIndex(), index);
    // Selecting the preset is not a change, so the box is unmodified and returns nothing.
    QVERIFY(!box->isModified());
    QCOMPARE(returnData(box), QStringLiteral("<DataIn/>"));
}

void TestZAVColorComboBox::returnedColour_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("expected");

    QTest::newRow("sz 7") << R"(sz="7")" << "#f0f8ff";
    // The size limits the returned text: the first four characters of "#f0f8ff" are "#f0f".
    QTest::newRow("sz 4") << R"(sz="4")" << "#f0f";
    // Even without a size the hex value goes back, not the entry's name "aliceblue".
    QTest::newRow("without sz the whole name") << "" << "#f0f8ff";
}

void TestZAVColorComboBox::returnedColour()
{
    QFETCH(QString, size);
    QFETCH(QString, expected);

    Screen screen;
    QVERIFY(screen.parse(
        QStringLiteral(R"(<SubDisplay><ColorComboBox Name="C" fmt="REC" %1/></SubDisplay>)").arg(size)));
    auto *box = screen.find<ZAVColorComboBox>(QStringLiteral("C"));
    // Index 8 is aliceblue, #f0f8ff. The box has no preset, so this selection is a real change.
    box->setCurrentIndex(8);
    QVERIFY(box->isModified());
    // The format becomes the enclosing element and the box's name the element inside it. With send
    // set to false even a modified box returns nothing.
    QCOMPARE(returnData(box), QStringLiteral("<DataIn><REC><C>%1</C></REC></DataIn>").arg(expected));
    QCOMPARE(returnData(box, false), QStringLiteral("<DataIn/>"));
}

void TestZAVColorComboBox::emptyEntryReturnsEmptyElement()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><ColorComboBox Name="C" T="red"/></SubDisplay>)"));
    auto *box = screen.find<ZAVColorComboBox>(QStringLiteral("C"));
    box->setCurrentIndex(0);
    // A cleared colour goes back as an empty element, which differs from an unchanged box that
    // adds no element.
    QCOMPARE(returnData(box), QStringLiteral("<DataIn><C></C></DataIn>"));

    Screen marked;
    // MDT="1" marks the box as changed from the start, so it returns its element although the
    // unknown preset selected nothing.
    QVERIFY(marked.parse(R"(<SubDisplay><ColorComboBox Name="C" MDT="1" T="nocolour"/></SubDisplay>)"));
    QCOMPARE(returnData(marked.find<ZAVColorComboBox>(QStringLiteral("C"))), QStringLiteral("<DataIn><C></C></DataIn>"));
}

void TestZAVColorComboBox::autoSendAndToolTip()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><ColorComboBox Name="C" auto="1" T="blue"/></SubDisplay>)"));
    auto *box = screen.find<ZAVColorComboBox>(QStringLiteral("C"));
    QSignalSpy request(box, &ZAVColorComboBox::triggerDisplayRequest);
    // With auto="1" a change made by code also sends a request, exactly one for the step from blue
    // to red.
    box->setCurrentColor(QStringLiteral("#ff0000"));
    QCOMPARE(request.count(), 1);
    QCOMPARE(box->toolTip(), QStringLiteral("red : #FF0000"));
    box->setCurrentColor(QString());
    // Setting an empty colour sends no further request, so the count stays at 1.
    QCOMPARE(request.count(), 1);
}

void TestZAVColorComboBox::readOnly_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("policy");

    QTest::newRow("ro disables and takes clicks only") << R"(ro="true")" << false << int(Qt::ClickFocus);
    QTest::newRow("ro false changes nothing") << R"(ro="false")" << true << int(Qt::WheelFocus);
    // Only ro alters the focus policy. The protected display code disables the box but leaves
    // WheelFocus, the QComboBox default.
    QTest::newRow("a protected display code disables") << R"(da="A")" << false << int(Qt::WheelFocus);
}

void TestZAVColorComboBox::readOnly()
{
    QFETCH(QString, attrs);
    QFETCH(bool, enabled);
    QFETCH(int, policy);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><ColorComboBox Name="C" %1/></SubDisplay>)").arg(attrs)));
    auto *box = screen.find<ZAVColorComboBox>(QStringLiteral("C"));
    QCOMPARE(box->isEnabled(), enabled);
    QCOMPARE(int(box->focusPolicy()), policy);
}

void TestZAVColorComboBox::paddingRuleReplaced()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><ColorComboBox Name="C" css="QComboBox{margin: 1px;}"/></SubDisplay>)"));
    auto *box = screen.find<ZAVColorComboBox>(QStringLiteral("C"));
    // The box adds its own padding rule, 25px by default, behind the element's css. The comparison
    // is exact, including the two blanks before the number.
    QCOMPARE(box->styleSheet(), QStringLiteral("QComboBox{margin: 1px;}ZAVColorComboBox{padding-left:  25px;}"));
    box->setPaddingLeft(30);
    // The second call has to replace the rule written by the first one, not just the default. One
    // padding rule remains and the margin from the css is kept.
    box->setPaddingLeft(31);
    QCOMPARE(box->styleSheet(), QStringLiteral("QComboBox{margin: 1px;}ZAVColorComboBox{padding-left:  31px;}"));
}

void TestZAVColorComboBox::swatch()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><ColorComboBox Name="C" T="#ff0000"/><ColorComboBox Name="N"/></SubDisplay>)"));
    auto *red = screen.find<ZAVColorComboBox>(QStringLiteral("C"));
    auto *none = screen.find<ZAVColorComboBox>(QStringLiteral("N"));
    // Both boxes get the same size, so one pixel position can be compared in both pictures.
    red->resize(150, 24);
    none->resize(150, 24);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    // Both pictures through QWidget::grab; the swatch square is at (5, 2), 15 pixels wide.
    const QImage withSwatch = red->grab().toImage();
    const QImage without = none->grab().toImage();
    // The point (12, 9) lies inside the swatch, which spans x from 5 to 19 and y from 2 to 16.
    QCOMPARE(withSwatch.pixelColor(12, 9), QColor(255, 0, 0));
    // The box without a colour is the counter-check: the red must come from the swatch and not
    // from the style's own painting.
    QVERIFY(without.pixelColor(12, 9) != QColor(255, 0, 0));
}

QTEST_MAIN(TestZAVColorComboBox)
#include "tst_zavcolorcombobox.moc"
