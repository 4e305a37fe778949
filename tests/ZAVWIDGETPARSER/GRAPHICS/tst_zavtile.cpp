// Tiles from screen XML: a click on an inner widget is one click of the tile, clicks without
// return data, shortcut and tool tip, the layout grid on structure layouts only, and one value
// signal per click after a later "Data" element.

#include "widgettestsupport.h"

#include "zavlabel.h"
#include "zavtile.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Each name is passed as both the qualified and the local name, with an empty namespace URI, so a
// lookup by either form finds the value. This lets a case call applyXMLAttributes() by hand,
// without a parser run.
QXmlAttributes tileAttributes(const QList<QPair<QString, QString>> &pairs)
{
    QXmlAttributes attributes;
    for (const auto &pair : pairs)
        attributes.append(pair.first, QString(), pair.first, pair.second);
    return attributes;
}

} // namespace

// Apart from enabledSlots(), each case parses a small SubDisplay into its own Screen and looks up
// the widgets by their Name attribute, so no case depends on what another one left behind.
class TestZAVTile : public QObject
{
    Q_OBJECT

private slots:
    void creatorMakesTile();
    void clickOnInnerLabelRequestsOnce();
    void doNotSendReturnData();
    void shortcutAndToolTip_data();
    void shortcutAndToolTip();
    void gridOnlyOnStructureLayouts();
    void dataElementKeepsOneValueSignalPerClick();
    void returnDataCarriesButtonValue();
    void enabledSlots();
};

void TestZAVTile::creatorMakesTile()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Tile Name="T" tiletype="big" buttonValue="7"/></SubDisplay>)"));
    auto *tile = screen.find<ZAVTile>(QStringLiteral("T"));
    QVERIFY(tile);
    QCOMPARE(tile->property("tiletype").toString(), QStringLiteral("big"));
    QCOMPARE(tile->getSessionID(), QStringLiteral("TESTSESSION"));
    // QMargins() is 0 on all four sides: a tile whose XML gives no margins must not keep the
    // margins of the widget style.
    QCOMPARE(tile->contentsMargins(), QMargins());
}

void TestZAVTile::clickOnInnerLabelRequestsOnce()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Tile Name="T" buttonValue="42" layout="v">)"
                         R"(<Label Name="L" T="inner"/></Tile></SubDisplay>)"));
    auto *tile = screen.find<ZAVTile>(QStringLiteral("T"));
    auto *label = screen.find<ZAVLabel>(QStringLiteral("L"));
    QVERIFY(tile && label);
    // The label has to be a direct child of the tile; otherwise the click below would not show
    // that an inner widget passes its click on.
    QCOMPARE(label->parentWidget(), tile);
    tile->resize(200, 100);
    screen.rootWidget()->show();
    // The window is shown and exposed first so that the layout has given the label its real size;
    // the click is aimed at the centre of the label's rectangle.
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    // A spy records only what is emitted after its construction, so both stand before the click. A
    // count of 0 would mean that the label kept the click, a count of 2 that label and tile both
    // reported it.
    QSignalSpy requests(tile, SIGNAL(triggerDisplayRequest()));
    QSignalSpy values(tile, &ZAVTile::signalClickedActiveValue);
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
    QCOMPARE(requests.count(), 1);
    QCOMPARE(values.count(), 1);
    QCOMPARE(values.first().first().toString(), QStringLiteral("42"));
}

// DoNotSendReturnData suppresses the display request only: the click still reports its button
// value, so listeners inside the screen keep working.
void TestZAVTile::doNotSendReturnData()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Tile Name="T" buttonValue="9" DoNotSendReturnData="1"/></SubDisplay>)"));
    auto *tile = screen.find<ZAVTile>(QStringLiteral("T"));
    QVERIFY(tile);
    QSignalSpy requests(tile, SIGNAL(triggerDisplayRequest()));
    QSignalSpy values(tile, &ZAVTile::signalClickedActiveValue);
    tile->click();
    QCOMPARE(requests.count(), 0);
    QCOMPARE(values.count(), 1);
    QCOMPARE(values.first().first().toString(), QStringLiteral("9"));
}

void TestZAVTile::shortcutAndToolTip_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QKeySequence>("key");
    // The second and third rows have no showShortcut and still expect the key in brackets after
    // the tip. Without a shortcut the tip stays as it was written.
    QTest::newRow("with tip") << R"(tT="Start" shortcut="F5" showShortcut="1")" << "Start (F5)"
                              << QKeySequence(Qt::Key_F5);
    // The tool tip keeps the text from the XML, while the real key is folded onto Shift: 13 - 12 =
    // 1, so F13 is pressed as Shift+F1.
    QTest::newRow("F13 is Shift+F1") << R"(tT="Start" shortcut="F13")" << "Start (F13)"
                                     << QKeySequence(Qt::SHIFT + Qt::Key_F1);
    QTest::newRow("ENTER is Return") << R"(tT="Go" shortcut="ENTER")" << "Go (ENTER)"
                                     << QKeySequence(Qt::Key_Return);
    QTest::newRow("no shortcut") << R"(tT="Go")" << "Go" << QKeySequence();
}

void TestZAVTile::shortcutAndToolTip()
{
    QFETCH(QString, attributes);
    QFETCH(QString, toolTip);
    QFETCH(QKeySequence, key);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Tile Name="T" %1/></SubDisplay>)").arg(attributes)));
    auto *tile = screen.find<ZAVTile>(QStringLiteral("T"));
    QVERIFY(tile);
    QCOMPARE(tile->toolTip(), toolTip);
    QCOMPARE(tile->shortcut(), key);
    // An empty key sequence leaves nothing to press, so that row ends after the tip and shortcut
    // checks.
    if (key.isEmpty())
        return;
    screen.rootWidget()->show();
    screen.rootWidget()->activateWindow();
    // Qt matches a button's shortcut only while its window is active, so being shown is not enough
    // here.
    QVERIFY(QTest::qWaitForWindowActive(screen.rootWidget(), ZavTest::hangBoundMs()));
    QSignalSpy requests(tile, SIGNAL(triggerDisplayRequest()));
    // key[0] holds the key and its modifiers in one integer. The two masks split them: Shift+F1
    // becomes Key_F1 and ShiftModifier, the form keyClick() takes.
    QTest::keyClick(screen.rootWidget(), Qt::Key(key[0] & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(key[0] & Qt::KeyboardModifierMask));
    ZAV_TRY_COMPARE(requests.count(), 1);
}

void TestZAVTile::gridOnlyOnStructureLayouts()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Tile Name="S" layout="v" margins="10" showGrid="1">)"
                         R"(<Label Name="A" T="a"/><Label Name="B" T="b"/></Tile>)"
                         R"(<Tile Name="P" showGrid="1"/></SubDisplay>)"));
    auto *structured = screen.find<ZAVTile>(QStringLiteral("S"));
    auto *plain = screen.find<ZAVTile>(QStringLiteral("P"));
    QVERIFY(structured && plain);
    QVERIFY(structured->isGridShown());
    structured->resize(120, 80);
    const QImage withGrid = structured->grab().toImage();
    // The grid is switched off through the property here and through setGridShown() below, so both
    // ways are exercised. The size stays the same between the two grabs, which leaves the grid as
    // the only difference between the images.
    structured->setProperty("GridShown", false);
    const QImage withoutGrid = structured->grab().toImage();
    QVERIFY(withGrid != withoutGrid);

    // A layout of the toolkit's own is no screen layout: nothing is drawn over the tile.
    auto *layout = new QVBoxLayout(plain);
    layout->setContentsMargins(10, 10, 10, 10);
    plain->resize(120, 80);
    const QImage plainGrid = plain->grab().toImage();
    plain->setGridShown(false);
    // Equal images with the flag on and off show that the flag has no effect on this tile,
    // although showGrid was set in its XML.
    QCOMPARE(plain->grab().toImage(), plainGrid);
}

// Attributes are applied three times in all: once by the parser and twice here. If each pass
// connected the click anew, a single click would give more than one value signal. The last value,
// 3, has to win.
void TestZAVTile::dataElementKeepsOneValueSignalPerClick()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Tile Name="T" buttonValue="1"/></SubDisplay>)"));
    auto *tile = screen.find<ZAVTile>(QStringLiteral("T"));
    QVERIFY(tile);
    tile->applyXMLAttributes(QStringLiteral("Data"), tileAttributes({{"buttonValue", "2"}}), &screen.settings,
                             QStringLiteral("TESTSESSION"));
    tile->applyXMLAttributes(QStringLiteral("Data"), tileAttributes({{"buttonValue", "3"}}), &screen.settings,
                             QStringLiteral("TESTSESSION"));
    QSignalSpy values(tile, &ZAVTile::signalClickedActiveValue);
    QSignalSpy requests(tile, SIGNAL(triggerDisplayRequest()));
    tile->click();
    QCOMPARE(values.count(), 1);
    QCOMPARE(values.first().first().toString(), QStringLiteral("3"));
    QCOMPARE(requests.count(), 1);
}

void TestZAVTile::returnDataCarriesButtonValue()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay fmt="CTL"><Tile Name="T" fmt="REC" buttonValue="55"/></SubDisplay>)"));
    auto *tile = screen.find<ZAVTile>(QStringLiteral("T"));
    QVERIFY(tile);
    // The click comes before the data is collected, as it would when a user's click leads to a
    // request.
    tile->click();
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    QVERIFY(tile->appendObjectData(node, true, errors, nullptr, QString(), tile));
    // Neither the name nor the formats contain 55, so finding it in the document means that the
    // button value was written. The indent of -1 keeps the text on one line for the failure
    // message.
    QVERIFY2(doc.toString(-1).contains(QStringLiteral("55")), qPrintable(doc.toString(-1)));
}

// The tile is built without a screen or parser. Each slot changes the state once, so two signals
// are expected, each carrying the new state.
void TestZAVTile::enabledSlots()
{
    ZAVTile tile;
    QSignalSpy changes(&tile, &ZAVTile::signalEnabledChanged);
    tile.slotSetDisabled();
    QVERIFY(!tile.isEnabled());
    tile.slotSetEnabled();
    QVERIFY(tile.isEnabled());
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(0).first().toBool(), false);
    QCOMPARE(changes.at(1).first().toBool(), true);
}

// QTEST_MAIN supplies main() with a QApplication, which widgets need. The moc output is included
// after it because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestZAVTile)
#include "tst_zavtile.moc"
