// The display root: header members, reply flags, settings it publishes, level checks, focus
// search, return data and the signals of a finished display.

#include "widgettestsupport.h"

#include "zavsubdisplay.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include "testsupport.h"

using namespace WidgetTest;
using ScreenTest::attributes;

// Feeds display attributes either through the full parser or by calling applyXMLAttributes() and
// finishElement() directly, then compares what the display reports, publishes and emits. Header
// rows name a member that getters() turns into a call, so one test body serves many attributes.
// Settings may be null on the direct path, and finishElement() is the step that emits the title
// and ready signals. The focus tests depend on document order, and the return data tests on the
// format names of nested displays.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

using Getter = std::function<QVariant(const ZAVSubDisplay *)>;

// Maps the name in the "member" column of header_data() to a call on the display, wrapping each
// result in a QVariant so that strings, numbers, points and lists share one comparison. The table
// is built on the first call and then reused. A name missing here yields an empty std::function,
// and calling that throws, so a new member needs an entry before a row can use it.
const QHash<QString, Getter> &getters()
{
    static const QHash<QString, Getter> table = {
        {"displayFileName", [](const ZAVSubDisplay *s) { return s->getDisplayFileName(); }},
        {"formatName", [](const ZAVSubDisplay *s) { return s->getFormatName(); }},
        {"displayName", [](const ZAVSubDisplay *s) { return s->getDisplayName(); }},
        {"version", [](const ZAVSubDisplay *s) { return s->getVersion(); }},
        {"host", [](const ZAVSubDisplay *s) { return s->getHost(); }},
        {"user", [](const ZAVSubDisplay *s) { return s->getUser(); }},
        {"title", [](const ZAVSubDisplay *s) { return s->getTitle(); }},
        {"windowTitle", [](const ZAVSubDisplay *s) { return s->windowTitle(); }},
        {"firm", [](const ZAVSubDisplay *s) { return s->getFirm(); }},
        {"firmName", [](const ZAVSubDisplay *s) { return s->getFirmName(); }},
        {"holding", [](const ZAVSubDisplay *s) { return s->getHolding(); }},
        {"holdingName", [](const ZAVSubDisplay *s) { return s->getHoldingName(); }},
        {"language", [](const ZAVSubDisplay *s) { return s->getLanguage(); }},
        {"helpPath", [](const ZAVSubDisplay *s) { return s->getHelpPath(); }},
        {"serverDate", [](const ZAVSubDisplay *s) { return s->getServerDate(); }},
        {"serverTime", [](const ZAVSubDisplay *s) { return s->getServerTime(); }},
        {"cancelField", [](const ZAVSubDisplay *s) { return s->getCancelField(); }},
        {"selectionField", [](const ZAVSubDisplay *s) { return s->getSelectionField(); }},
        {"keyboardAlpha", [](const ZAVSubDisplay *s) { return s->getKeyboardAlphaMode(); }},
        {"keyboardNumeric", [](const ZAVSubDisplay *s) { return s->getKeyboardNumericMode(); }},
        {"telegramNumber", [](const ZAVSubDisplay *s) { return s->getTelegramNumber(); }},
        {"minimumWidth", [](const ZAVSubDisplay *s) { return s->minimumWidth(); }},
        {"minimumHeight", [](const ZAVSubDisplay *s) { return s->minimumHeight(); }},
        {"position", [](const ZAVSubDisplay *s) { return s->pos(); }},
        {"objectName", [](const ZAVSubDisplay *s) { return s->objectName(); }},
        {"levelChecks", [](const ZAVSubDisplay *s) { return s->getLevelChecks(); }},
    };
    return table;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot named with the suffix
// _data first to fill the rows of its partner.
class TestZAVSubDisplay : public QObject
{
    Q_OBJECT

private slots:
    void header_data();
    void header();
    void flags_data();
    void flags();
    void publishesIntoSettings();
    void emptyDisplayFinishes();
    void titleIsTranslated();
    void levelChecksOfDispIdAndRepeats();
    void levelChecksOfAParsedScreen();
    void focusSearch_data();
    void focusSearch();
    void focusFromScreenAttributes_data();
    void focusFromScreenAttributes();
    void returnDataSharedPerFormat();
    void returnDataAsksEveryChild();
    void sessionColour();
    void resizeSignal();
};

// Each row gives attributes, the key of a getter and the value expected from it. The rows also fix
// which values are trimmed, which are kept as they come and which fall back to a default.
void TestZAVSubDisplay::header_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("dds is trimmed") << R"(dds=" DSP01 ")" << "displayFileName" << QVariant("DSP01");
    // The two parts are joined without a separator: DSP01 and F1 give DSP01F1.
    QTest::newRow("display name joins file and format") << R"(dds="DSP01" fmt="F1")" << "displayName"
                                                        << QVariant("DSP01F1");
    QTest::newRow("version read as integer") << R"(version="3")" << "version" << QVariant(3);
    // Versions below 1 are raised to 1, so 0 and -4 both end there, as does text that is no
    // number.
    QTest::newRow("version 0 becomes 1") << R"(version="0")" << "version" << QVariant(1);
    QTest::newRow("negative version becomes 1") << R"(version="-4")" << "version" << QVariant(1);
    QTest::newRow("version that is no number leaves 1") << R"(version="x")" << "version" << QVariant(1);
    QTest::newRow("host trimmed") << R"(host=" AS400 ")" << "host" << QVariant("AS400");
    QTest::newRow("user trimmed") << R"(user=" MEIER ")" << "user" << QVariant("MEIER");
    // The precedence is T, then titel, then title, whatever the order in the XML; here T comes
    // last and still wins. The blanks around it are removed.
    QTest::newRow("T wins over title and titel") << R"(title="c" titel="b" T=" a ")" << "title" << QVariant("a");
    QTest::newRow("titel before title") << R"(title="c" titel="b")" << "title" << QVariant("b");
    QTest::newRow("title is the window title") << R"(T="Orders")" << "windowTitle" << QVariant("Orders");
    QTest::newRow("company number") << R"(firmNr=" 01 ")" << "firm" << QVariant("01");
    QTest::newRow("company name") << R"(firm=" ACME ")" << "firmName" << QVariant("ACME");
    QTest::newRow("holding number") << R"(konzNr="7")" << "holding" << QVariant("7");
    // The losing attribute is written first, so the result comes from precedence and not from the
    // position in the XML.
    QTest::newRow("konz wins over holding") << R"(holding="H" konz="K")" << "holdingName" << QVariant("K");
    QTest::newRow("holding alone") << R"(holding=" H ")" << "holdingName" << QVariant("H");
    // Unlike host or user, the language keeps its trailing blank. Only a value made up entirely of
    // blanks is dropped, as the next row shows.
    QTest::newRow("language kept unchanged") << R"(language="ENU ")" << "language" << QVariant("ENU ");
    QTest::newRow("blank language ignored") << R"(language="  ")" << "language" << QVariant("");
    QTest::newRow("help path") << R"(helpPath="a/b.html")" << "helpPath" << QVariant("a/b.html");
    QTest::newRow("server date") << R"(ServerDate="2026-12-13")" << "serverDate" << QVariant("2026-12-13");
    QTest::newRow("server time") << R"(ServerTime="18:00")" << "serverTime" << QVariant("18:00");
    QTest::newRow("cancel field default") << "" << "cancelField" << QVariant("IN03");
    QTest::newRow("cancel field") << R"(cancelFld="IN12")" << "cancelField" << QVariant("IN12");
    // Inner runs of blanks shrink to one as well, so this is more than the trimming done for the
    // other names.
    QTest::newRow("selection field simplified") << R"(selFld="  F1   F2 ")" << "selectionField"
                                                << QVariant("F1 F2");
    QTest::newRow("alpha keyboard shown") << R"(keyboardAlpha="1")" << "keyboardAlpha" << QVariant(1);
    QTest::newRow("numeric keyboard hidden") << R"(keyboardNumeric="2")" << "keyboardNumeric" << QVariant(2);
    // Only modes up to 2 are taken over; 3 and -1 leave the mode at 0.
    QTest::newRow("keyboard mode 3 ignored") << R"(keyboardAlpha="3")" << "keyboardAlpha" << QVariant(0);
    QTest::newRow("negative keyboard mode ignored") << R"(keyboardNumeric="-1")" << "keyboardNumeric"
                                                    << QVariant(0);
    // The default is -1 because 0 is a valid telegram number, as the next row shows.
    QTest::newRow("no telegram number") << "" << "telegramNumber" << QVariant(-1);
    QTest::newRow("telegram number 0") << R"(TNr="0")" << "telegramNumber" << QVariant(0);
    QTest::newRow("width sets the minimum width") << R"(width="321")" << "minimumWidth" << QVariant(321);
    // The attribute is read under the spelling "heigth"; the correctly spelled one leaves the
    // minimum height at 0.
    QTest::newRow("heigth sets the minimum height") << R"(heigth="123")" << "minimumHeight" << QVariant(123);
    QTest::newRow("height has no effect") << R"(height="123")" << "minimumHeight" << QVariant(0);
    // A position needs both coordinates. With just one of them the display stays at 0,0 and does
    // not move along a single axis.
    QTest::newRow("posX with posY moves") << R"(posX="15" posY="25")" << "position" << QVariant(QPoint(15, 25));
    QTest::newRow("posX alone moves nothing") << R"(posX="15")" << "position" << QVariant(QPoint(0, 0));
    QTest::newRow("posY alone moves nothing") << R"(posY="15")" << "position" << QVariant(QPoint(0, 0));
    // The list follows a fixed order, LVLCHK, LVLCHK-SFLCTL, LVLCHK-SFL, although the attributes
    // arrive as c, a, b. Each entry is the attribute name, a bar and the value.
    QTest::newRow("level checks of the header in order")
        << R"(LVLCHK-SFL="c" LVLCHK="a" LVLCHK-SFLCTL="b")" << "levelChecks"
        << QVariant(QStringList{"LVLCHK|a", "LVLCHK-SFLCTL|b", "LVLCHK-SFL|c"});
    QTest::newRow("object name SubDisplay by default") << "" << "objectName" << QVariant("SubDisplay");
    // The name comes from a child element, so this row supplies a complete screen; header()
    // recognises it by the leading "<".
    QTest::newRow("a Data child renames the display") << R"(<SubDisplay><Data Name="Renamed"/></SubDisplay>)"
                                                      << "objectName" << QVariant("Renamed");
}

// Wraps the attributes in an empty SubDisplay, parses it and looks up the getter by the row's
// member name. The XML is printed when parsing fails, since the row name alone does not show the
// text that was built.
void TestZAVSubDisplay::header()
{
    QFETCH(QString, attrs);
    QFETCH(QString, member);
    QFETCH(QVariant, expected);

    Screen screen;
    // A row may give the whole screen instead of the display's attributes.
    const QString xml = attrs.startsWith(QLatin1Char('<')) ? attrs : QStringLiteral("<SubDisplay %1/>").arg(attrs);
    QVERIFY2(screen.parse(xml), qPrintable(xml));
    auto *display = qobject_cast<ZAVSubDisplay *>(screen.root.data());
    QVERIFY(display);
    QCOMPARE(getters().value(member)(display), expected);
}

// Expected values are the raw bits of the header flags. Some attributes are judged by their value,
// others count as soon as they are present, and the rows keep the two kinds apart.
void TestZAVSubDisplay::flags_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("expected");

    QTest::newRow("no attributes, no flags") << "" << 0;
    QTest::newRow("window true") << R"(window="true")" << 0x1;
    QTest::newRow("window 1") << R"(window="1")" << 0x1;
    // The comparison is case-sensitive: "true" and "1" set the bit, "TRUE" does not.
    QTest::newRow("window TRUE is false") << R"(window="TRUE")" << 0;
    // Presence alone sets this flag, so even "false" gives 0x2.
    QTest::newRow("Confirm false still confirms") << R"(Confirm="false")" << 0x2;
    // NoData suppresses Confirm: the result is 0x10 and not 0x12.
    QTest::newRow("Confirm with NoData leaves NoData") << R"(Confirm="1" NoData="")" << 0x10;
    // main and mainMenu share the bit 0x4, and both count by presence, so "0" and an empty value
    // set it too.
    QTest::newRow("main") << R"(main="0")" << 0x4;
    QTest::newRow("mainMenu") << R"(mainMenu="")" << 0x4;
    QTest::newRow("incData true") << R"(incData="true")" << 0x8;
    // incData decides whenever it is given. incDisplay would set 0x8 by itself, but the false
    // incData leaves 0 even though it stands second.
    QTest::newRow("incData false before incDisplay true") << R"(incDisplay="true" incData="false")" << 0;
    QTest::newRow("incDisplay alone") << R"(incDisplay="1")" << 0x8;
    QTest::newRow("disableInc") << R"(disableInc="no")" << 0x20;
    QTest::newRow("LMENUIsUnicode") << R"(LMENUIsUnicode="0")" << 0x40;
}

void TestZAVSubDisplay::flags()
{
    QFETCH(QString, attrs);
    QFETCH(int, expected);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral("<SubDisplay %1/>").arg(attrs)));
    auto *parsed = qobject_cast<ZAVSubDisplay *>(screen.root.data());
    QVERIFY(parsed);
    QCOMPARE(int(parsed->getHeaderFlags()), expected);
}

// Checks that parsing copies header values into the shared settings in their cleaned form: the
// names and the company number trimmed, version -2 raised to 1.
void TestZAVSubDisplay::publishesIntoSettings()
{
    Screen screen;
    // FIRM starts with an old value to show that it is overwritten, while KONZ is absent and has
    // to be added. Reading this local table afterwards proves that the settings write through the
    // pointer.
    QHash<QString, QVariant> globals{{"FIRM", "old"}};
    screen.settings.setGlobalParams(&globals);
    QVERIFY(screen.parse(R"(<SubDisplay dds=" D1 " fmt="F1" version="-2" language="FRA" firmNr=" 12 " konzNr="3"/>)"));
    QCOMPARE(screen.settings.getCurrentDisplayName(), QStringLiteral("D1"));
    QCOMPARE(screen.settings.getCurrentCtrlFormat(), QStringLiteral("F1"));
    QCOMPARE(screen.settings.getDisplayVersionNumber(), 1);
    // Screen preset the language to ENU, so FRA can only come from the display's attribute.
    QCOMPARE(screen.settings.getLanguage(), QStringLiteral("FRA"));
    QCOMPARE(globals.value("FIRM").toString(), QStringLiteral("12"));
    QCOMPARE(globals.value("KONZ").toString(), QStringLiteral("3"));

    // Without a global parameter table the numbers stay in the display.
    Screen bare;
    QVERIFY(bare.parse(R"(<SubDisplay firmNr="12"/>)"));
    QCOMPARE(qobject_cast<ZAVSubDisplay *>(bare.root.data())->getFirm(), QStringLiteral("12"));
}

// Drives the display without a parser, in the order a parser would use: attributes first, then the
// end of the element. With no attributes at all, every value must still reach its default.
void TestZAVSubDisplay::emptyDisplayFinishes()
{
    ZAVSubDisplay display;
    display.setNodeName(QStringLiteral("SubDisplay"));
    // Gives the window a title beforehand, so that the empty title has something to replace.
    display.setWindowTitle(QStringLiteral("before"));
    QSignalSpy title(&display, &ZAVSubDisplay::displayTitle);
    QSignalSpy ready(&display, &ZAVSubDisplay::displayReady);
    ObjectSettings settings;
    display.applyXMLAttributes(QStringLiteral("SubDisplay"), QXmlAttributes(), &settings, QString());
    display.finishElement(QStringLiteral("SubDisplay"), &settings, QString());
    QCOMPARE(title.count(), 1);
    QCOMPARE(title.at(0).at(0).toString(), QString());
    // The ready signal belongs to finishElement(). Calling that again further down raises the
    // count to 2, so the display does not suppress a repeated finish.
    QCOMPARE(ready.count(), 1);
    QCOMPARE(display.windowTitle(), QString());
    QCOMPARE(display.getVersion(), 1);
    QCOMPARE(display.getCancelField(), QStringLiteral("IN03"));
    QCOMPARE(int(display.getHeaderFlags()), 0);
    QVERIFY(display.property("IsContainer").toBool());
    // The caller without settings is served too.
    display.finishElement(QStringLiteral("SubDisplay"), nullptr, QString());
    QCOMPARE(ready.count(), 2);
}

void TestZAVSubDisplay::titleIsTranslated()
{
    Screen screen;
    // The texts stand inside the display, after the T attribute that refers to them, so the
    // placeholders can be resolved only once the children have been read. With the language ENU,
    // #tr#1 becomes "Order" and #tr#2 becomes "Lines". The DEU text comes first in its entry and
    // must not be picked merely for that.
    QVERIFY(screen.parse(R"(<SubDisplay T="#tr#1 - #tr#2">)"
                         R"(<TR id="1" textid="KRT0001"><Text lang="DEU">Auftrag</Text><Text lang="ENU">Order</Text></TR>)"
                         R"(<TR id="2" textid="KRT0002"><Text lang="ENU">Lines</Text></TR></SubDisplay>)"));
    auto *display = qobject_cast<ZAVSubDisplay *>(screen.root.data());
    QVERIFY(display);
    QCOMPARE(display->getTitle(), QStringLiteral("Order - Lines"));
    QCOMPARE(display->windowTitle(), QStringLiteral("Order - Lines"));
}

void TestZAVSubDisplay::levelChecksOfDispIdAndRepeats()
{
    ZAVSubDisplay display;
    display.setNodeName(QStringLiteral("SubDisplay"));
    // The same header is applied twice below, and A1 then stands in the list twice: checks are
    // appended, without removing duplicates or clearing earlier ones.
    const QXmlAttributes header = attributes({{"LVLCHK", "A1"}});
    display.applyXMLAttributes(QStringLiteral("SubDisplay"), header, nullptr, QString());
    display.applyXMLAttributes(QStringLiteral("SubDisplay"), header, nullptr, QString());
    // Here value maps to LVLCHK, sfl to LVLCHK-SFL and kopf to LVLCHK-SFLCTL. The order is again
    // fixed, but not the header's: SFL comes before SFLCTL.
    display.applyXMLAttributes(QStringLiteral("dispId"),
                               attributes({{"kopf", "K"}, {"sfl", "S"}, {"value", "V"}}), nullptr, QString());
    QCOMPARE(display.getLevelChecks(),
             QStringList({"LVLCHK|A1", "LVLCHK|A1", "LVLCHK|V", "LVLCHK-SFL|S", "LVLCHK-SFLCTL|K"}));
    // The loading flags come from an "LGDSP" element as well; its header attributes do not.
    display.applyXMLAttributes(QStringLiteral("LGDSP"), attributes({{"Confirm", ""}, {"dds", "X"}}), nullptr,
                               QString());
    // An empty Confirm is enough here too, while the dds="X" of the same element is not taken over
    // as the file name.
    QVERIFY(display.testHeaderFlag(ZAVSubDisplay::ConfirmFlag));
    QCOMPARE(display.getDisplayFileName(), QString());
}

void TestZAVSubDisplay::levelChecksOfAParsedScreen()
{
    // The element reaches the display through the parser, as a host screen brings it.
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay LVLCHK="A1"><dispId value="V" sfl="S" kopf="K"/></SubDisplay>)"));
    auto *parsed = qobject_cast<ZAVSubDisplay *>(screen.root.data());
    QVERIFY(parsed);
    // The header's own check comes first, because the display's attributes are applied before its
    // child element is reached.
    QCOMPARE(parsed->getLevelChecks(), QStringList({"LVLCHK|A1", "LVLCHK|V", "LVLCHK-SFL|S", "LVLCHK-SFLCTL|K"}));
}

// The search takes the first visible widget in document order that is either named by selFld or
// has the property "setFocus". Neither kind of request outranks the other. Widgets that merely
// accept focus by tab count only when there is no such request.
void TestZAVSubDisplay::focusSearch_data()
{
    QTest::addColumn<QString>("selFld");
    QTest::addColumn<QStringList>("setFocus");   // names whose property "setFocus" is true
    QTest::addColumn<QStringList>("tabFocus");   // names that take focus by tab
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("reason");

    const QStringList none;
    QTest::newRow("nothing asks: no widget") << "" << none << none << none << "" << int(Qt::NoFocusReason);
    QTest::newRow("the selection field by name") << "C" << none << none << none << "C" << int(Qt::TabFocusReason);
    QTest::newRow("a nested widget by name") << "B1" << none << none << none << "B1" << int(Qt::TabFocusReason);
    // A stands before C, so its property wins over the selection field. The next row swaps the
    // roles, and A wins again by position.
    QTest::newRow("earlier setFocus beats later name") << "C" << QStringList{"A"} << none << none << "A"
                                                       << int(Qt::TabFocusReason);
    QTest::newRow("earlier name beats later setFocus") << "A" << QStringList{"C"} << none << none << "A"
                                                       << int(Qt::TabFocusReason);
    // A is both first and named, but hidden, so the search goes on to C.
    QTest::newRow("hidden widgets are skipped") << "A" << QStringList{"C"} << none << QStringList{"A"} << "C"
                                                << int(Qt::TabFocusReason);
    QTest::newRow("all hidden: no widget") << "A" << QStringList{"C"} << none << QStringList{"A", "B", "C"} << ""
                                           << int(Qt::NoFocusReason);
    // The nested B1 comes before C, so the search goes down into B before it moves on to B's
    // sibling.
    QTest::newRow("first tab-focus widget as fallback") << "" << none << QStringList{"B1", "C"} << none << "B1"
                                                        << int(Qt::TabFocusReason);
    // A accepts tab focus and stands first, yet the search must not stop there, since C is
    // requested by name further on.
    QTest::newRow("a named target beats the tab fallback") << "C" << none << QStringList{"A"} << none << "C"
                                                           << int(Qt::TabFocusReason);
}

// Builds the tree A, B with B1 inside, and C. Nested displays serve as plain targets, and the
// property, focus policy and visibility are set on them after parsing.
void TestZAVSubDisplay::focusSearch()
{
    QFETCH(QString, selFld);
    QFETCH(QStringList, setFocus);
    QFETCH(QStringList, tabFocus);
    QFETCH(QStringList, hidden);
    QFETCH(QString, expected);
    QFETCH(int, reason);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay selFld="%1"><SubDisplay Name="A"/>)"
                                        R"(<SubDisplay Name="B"><SubDisplay Name="B1"/></SubDisplay>)"
                                        R"(<SubDisplay Name="C"/></SubDisplay>)")
                             .arg(selFld)));
    auto *display = qobject_cast<ZAVSubDisplay *>(screen.root.data());
    QVERIFY(display);
    for (const QString &name : setFocus)
        screen.find<QWidget>(name)->setProperty("setFocus", true);
    for (const QString &name : tabFocus)
        screen.find<QWidget>(name)->setFocusPolicy(Qt::StrongFocus);
    // The screen is never shown, so isVisible() would be false for every widget. The hidden rows
    // work only through this explicit hiding.
    for (const QString &name : hidden)
        screen.find<QWidget>(name)->setVisible(false);

    // Both arguments start with values no row expects, so the search has to overwrite them. When
    // it finds nothing, it must reset the widget to null and the reason to NoFocusReason.
    QWidget *widget = display;
    Qt::FocusReason focusReason = Qt::PopupFocusReason;
    display->findFocusWidget(widget, focusReason);
    QCOMPARE(widget ? widget->objectName() : QString(), expected);
    QCOMPARE(int(focusReason), reason);
}

void TestZAVSubDisplay::focusFromScreenAttributes_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("expected");

    // B and C both ask for the focus, B by name and C by sel, and B wins because it stands first.
    QTest::newRow("the selection field beats a later sel")
        << R"(<SubDisplay selFld="B"><ComboBox Name="A"/><ComboBox Name="B"/><ComboBox Name="C" sel="1"/></SubDisplay>)"
        << "B";
    // A accepts focus by tab and comes earlier, but the request through s="1" on B goes before the
    // tab fallback.
    QTest::newRow("s asks for the focus")
        << R"(<SubDisplay><Label Name="L"/><ComboBox Name="A"/><ComboBox Name="B" s="1"/></SubDisplay>)" << "B";
    // No widget asks here, since sel="0" does not count as a request. A is passed over because of
    // ft="1" and the label does not qualify either, which leaves B.
    QTest::newRow("sel false asks nothing: the first box by tab")
        << R"(<SubDisplay><Label Name="L"/><ComboBox Name="A" ft="1"/><ComboBox Name="B" sel="0"/></SubDisplay>)"
        << "B";
    // A is hidden by v="0", so its own sel="1" has no effect.
    QTest::newRow("a hidden box is passed over")
        << R"(<SubDisplay><ComboBox Name="A" v="0" sel="1"/><ColorComboBox Name="B" sel="1"/></SubDisplay>)" << "B";
    // The search enters containers that are not displays, and a label can be a target when selFld
    // names it.
    QTest::newRow("inside a group box") << R"(<SubDisplay selFld="X"><GroupBox Name="G"><Label Name="X"/></GroupBox>)"
                                           R"(</SubDisplay>)"
                                        << "X";
}

void TestZAVSubDisplay::focusFromScreenAttributes()
{
    QFETCH(QString, xml);
    QFETCH(QString, expected);

    Screen screen;
    QVERIFY(screen.parse(xml));
    auto *display = qobject_cast<ZAVSubDisplay *>(screen.root.data());
    QVERIFY(display);
    QWidget *widget = nullptr;
    Qt::FocusReason reason = Qt::NoFocusReason;
    display->findFocusWidget(widget, reason);
    QCOMPARE(widget ? widget->objectName() : QString(), expected);
    // Each row ends with a widget, so the reason is the same for a direct request and for the tab
    // fallback.
    QCOMPARE(reason, Qt::TabFocusReason);
}

// Each format name owns one element under DataIn, which displays of the same format share. A and B
// both use REC, and C reuses the CTL of the outer display, so four displays give two elements.
void TestZAVSubDisplay::returnDataSharedPerFormat()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay fmt="CTL"><SubDisplay Name="A" fmt="REC"/>)"
                         R"(<SubDisplay Name="B" fmt="REC"/><SubDisplay Name="C" fmt="CTL"/></SubDisplay>)"));
    auto *display = qobject_cast<ZAVSubDisplay *>(screen.root.data());
    QDomDocument doc;
    QDomElement dataIn = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(dataIn);
    QStringList errors;
    QVERIFY(display->appendObjectData(dataIn, true, errors, &screen.settings, QString(), nullptr));
    // The second pass finds the elements of the first and reuses them; otherwise CTL and REC would
    // appear twice.
    QVERIFY(display->appendObjectData(dataIn, true, errors, &screen.settings, QString(), nullptr));
    QCOMPARE(doc.toString(-1), QStringLiteral("<DataIn><CTL/><REC/></DataIn>"));
    QVERIFY(errors.isEmpty());
}

void TestZAVSubDisplay::returnDataAsksEveryChild()
{
    ZAVSubDisplay display;
    auto *first = new ScreenTest::RecordingWidget(&display);
    first->setObjectName(QStringLiteral("first"));
    // The first child fails on purpose, to show that the second is still asked.
    first->failData = true;
    auto *second = new ScreenTest::RecordingWidget(&display);
    second->setObjectName(QStringLiteral("second"));
    new QWidget(&display); // no screen object: skipped

    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    // One failing child makes the overall result false, but the loop does not stop: both children
    // record a call, the error list names the first, and the second still writes its element.
    QVERIFY(!display.appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QCOMPARE(first->calls, QStringList{"data"});
    QCOMPARE(second->calls, QStringList{"data"});
    QCOMPARE(errors, QStringList{"first"});
    // A display without format name writes no empty element of its own.
    QCOMPARE(doc.toString(-1), QStringLiteral("<DataIn><second/></DataIn>"));
}

void TestZAVSubDisplay::sessionColour()
{
    ZAVSubDisplay display;
    // The colour can be read back as text through the property SessionColor: 255, 0, 0 becomes
    // #ff0000.
    display.setSessionColor(QColor(255, 0, 0));
    QCOMPARE(display.property("SessionColor").toString(), QStringLiteral("#ff0000"));
    // inherits() compares class names from the meta-object, so this fails if the class loses its
    // Q_OBJECT macro.
    QVERIFY(display.inherits("ZAVSubDisplay"));
    display.triggerAction(QStringLiteral("F12")); // no such action: nothing happens
}

void TestZAVSubDisplay::resizeSignal()
{
    ZAVSubDisplay display;
    QSignalSpy resized(&display, &ZAVSubDisplay::signalResized);
    QSignalSpy visible(&display, &ZAVSubDisplay::signalEnsureVisibleForWidget);
    // Qt holds back the resize event of a widget that is not yet shown, so the signal is awaited
    // after show(). Window systems may resize more than once, hence at least one signal and not
    // exactly one.
    display.resize(200, 100);
    display.show();
    ZAV_TRY_VERIFY(resized.count() >= 1);
    // Created on the stack after its parent, so it is destroyed first and leaves the parent's
    // child list before the display would delete it.
    QWidget child(&display);
    // The slot passes the widget on through the signal; the same pointer must come out.
    display.slotEnsureVisibleForWidget(&child);
    QCOMPARE(visible.count(), 1);
    QCOMPARE(visible.at(0).at(0).value<QWidget *>(), &child);
}

// Ends the section opened at the top, so deprecation warnings apply again to the test main and the
// generated meta-object code.
QT_WARNING_POP

QTEST_MAIN(TestZAVSubDisplay)
#include "tst_zavsubdisplay.moc"
