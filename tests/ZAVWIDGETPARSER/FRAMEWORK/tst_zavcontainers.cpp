// Panels, scroll areas, tab widgets and tab pages from screen XML: their attributes, the return
// data they hand on to the objects inside, tab adoption with captions, colours and removed pages,
// requests on tab changes and the view settings they keep from one display to the next.

#include "widgettestsupport.h"

#include "zavcombobox.h"
#include "zavpanel.h"
#include "zavscrollarea.h"
#include "zavtabpage.h"
#include "zavtabwidget.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Collects the return data of object below a fresh "DataIn" element.
QString returnData(ZAVCommonObject *object, bool *ok = nullptr, bool flag = true)
{
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    // The result is kept apart from the text, so a caller can check both the refusal and the data
    // that were gathered before or after it.
    const bool result = object->appendObjectData(node, flag, errors, nullptr, QString(), nullptr);
    if (ok)
        *ok = result;
    // An indent of -1 makes QDomDocument write no line breaks, which lets the tests compare
    // against one-line strings.
    return doc.toString(-1);
}

// Builds a combo box whose return data the tests can predict: combo("C1", "F1", "a") comes back as
// F1 with the text a inside a REC element. Boxes built here share the format REC, so their fields
// end up side by side in one REC element. The name, field and value go into the XML unescaped.
QString combo(const QString &name, const QString &field, const QString &value)
{
    return QStringLiteral(R"(<ComboBox Name="%1" fmt="REC" fld="%2" MDT="1" T="%3"><VE value="a"/><VE value="b"/>)"
                          R"(</ComboBox>)")
        .arg(name, field, value);
}

// The placeholders take the contents of the three pages. The captions differ from the page names,
// so a test can tell whether it is looking at a tab's text or at an object's name.
const QString kTabs = QStringLiteral(R"(<TabPage Name="P1" T="One">%1</TabPage>)"
                                     R"(<TabPage Name="P2" T="Two">%2</TabPage>)"
                                     R"(<TabPage Name="P3" T="Three">%3</TabPage>)");

// Gives the three pages the fields F1=a, F2=b and F3=a, so the returned fields show which pages
// were asked. The attributes are pasted into the TabWidget tag as they stand. The multi-argument
// arg() replaces both places in one pass, so inserted text is not searched for placeholders again.
QString tabScreen(const QString &tabAttributes)
{
    return QStringLiteral(R"(<SubDisplay><TabWidget Name="TW" %1>%2</TabWidget></SubDisplay>)")
        .arg(tabAttributes,
             kTabs.arg(combo("C1", "F1", "a"), combo("C2", "F2", "b"), combo("C3", "F3", "a")));
}

} // namespace

// The slots are independent of one another: a test parses its own Screen and drives the objects it
// finds there by name. Slots ending in _data only fill the table for the test of the same name,
// which Qt Test then runs once per row. A test that needs settings to outlive a screen declares
// the ObjectSettings outside that screen's scope.
class TestZAVContainers : public QObject
{
    Q_OBJECT

private slots:
    void panelAttributes();
    void panelHandsReturnDataOn();
    void panelPaintsItsLayoutGridOnlyWhenShown();
    void scrollAreaAdoptsFirstScreenWidget();
    void scrollAreaWithoutContentLetsTheDisplayBeSent();
    void scrollPositions_data();
    void scrollPositions();
    void activeIndex_data();
    void activeIndex();
    void hostIndexWinsOverSavedTab();
    void savedTabIsRestored();
    void tabCaptionColour();
    void tabCaptionTranslated();
    void removedPageStaysInPageList();
    void autoTabChangeSendsOnlyTheIndexOnce();
    void activeDataOnly();
    void currentTabByName_data();
    void currentTabByName();
};

// Two panels are parsed side by side so that the value set by showGrid and the default without it
// are checked in the same run.
void TestZAVContainers::panelAttributes()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Panel Name="P" showGrid="true"/><Panel Name="Q"/></SubDisplay>)"));
    auto *panel = screen.find<ZAVPanel>(QStringLiteral("P"));
    auto *plain = screen.find<ZAVPanel>(QStringLiteral("Q"));
    QVERIFY(panel && plain);
    QVERIFY(panel->isGridShown());
    QVERIFY(!plain->isGridShown());
    QCOMPARE(panel->focusPolicy(), Qt::NoFocus);
    QCOMPARE(panel->contentsMargins(), QMargins(0, 0, 0, 0));
    QVERIFY(panel->property("IsContainer").toBool());
    // The signal is overloaded, so qOverload has to pick the variant that carries a RequestType.
    // The spy must exist before the slots are called, because it also has to catch a request sent
    // by the very first change.
    QSignalSpy disabled(panel, qOverload<ZAVCommonObject::RequestType>(&ZAVPanel::triggerDisplayRequest));
    panel->slotSetDisabled();
    QVERIFY(!panel->isEnabled());
    panel->slotSetEnabled();
    QVERIFY(panel->isEnabled());
    // Switching a panel off and on again is a local matter and must not cause a display request.
    QCOMPARE(disabled.count(), 0);
}

// Uses a panel nested in a panel, so return data and refusals have to travel through two levels
// before the outer panel reports them.
void TestZAVContainers::panelHandsReturnDataOn()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Panel Name="O">%1<Panel Name="I">%2</Panel></Panel></SubDisplay>)")
                             .arg(combo("C1", "F1", "a"), combo("C2", "F2", "b"))));
    auto *outer = screen.find<ZAVPanel>(QStringLiteral("O"));
    QVERIFY(outer);
    bool ok = false;
    // Both boxes use the format REC, so the value from the inner panel joins the existing REC
    // element instead of opening a second one.
    QCOMPARE(returnData(outer, &ok), QStringLiteral("<DataIn><REC><F1>a</F1><F2>b</F2></REC></DataIn>"));
    QVERIFY(ok);

    // A refusing child makes the panel refuse, but every child is still asked.
    auto *refusing = new ScreenTest::RecordingWidget(outer->findChild<ZAVPanel *>(QStringLiteral("I")));
    refusing->setObjectName(QStringLiteral("R"));
    refusing->failData = true;
    // This widget becomes a child of the outer panel after the inner one, so it is reached only if
    // the walk goes on past the refusal.
    auto *after = new ScreenTest::RecordingWidget(outer);
    after->setObjectName(QStringLiteral("A"));
    // The element A proves that the walk continued. The fields of the combo boxes stay in the
    // document although the overall result is false, and the refusing widget leaves no element of
    // its own.
    QCOMPARE(returnData(outer, &ok), QStringLiteral("<DataIn><REC><F1>a</F1><F2>b</F2></REC><A/></DataIn>"));
    QVERIFY(!ok);
    // Comparing the whole list also proves that the refusing widget was asked exactly once.
    QCOMPARE(refusing->calls, QStringList{"data"});
}

void TestZAVContainers::panelPaintsItsLayoutGridOnlyWhenShown()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Panel Name="P" layout="v" margins="10"><Panel Name="A" minH="20"/>)"
                         R"(<Panel Name="B" minH="20"/></Panel></SubDisplay>)"));
    auto *panel = screen.find<ZAVPanel>(QStringLiteral("P"));
    QVERIFY(panel);
    // The size is fixed because a single pixel is sampled further down: x = 10 is the left margin
    // and y = 40 is half of the height of 80. Changing the size or the margins means choosing the
    // sample point anew.
    panel->resize(120, 80);
    const QImage plain = panel->grab().toImage();
    panel->setGridShown(true);
    const QImage grid = panel->grab().toImage();
    QVERIFY(plain != grid);
    // The dotted frame of the contents rectangle runs along x = 10.
    QVERIFY(grid.pixelColor(10, 40) != plain.pixelColor(10, 40));
    // Comparing with the first picture shows that switching the grid off leaves no trace and that
    // the panel repaints by itself.
    panel->setGridShown(false);
    QCOMPARE(panel->grab().toImage(), plain);
}

// The area is given two panels but can hold one content widget. C comes first in the XML and is
// adopted, D is not, and the return data of the area are those of the combo box inside C.
void TestZAVContainers::scrollAreaAdoptsFirstScreenWidget()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><ScrollArea Name="S" resizeContent="true" autoFillBG="true">)"
                                        R"(<Panel Name="C">%1</Panel><Panel Name="D"/></ScrollArea></SubDisplay>)")
                             .arg(combo("C1", "F1", "b"))));
    auto *area = screen.find<ZAVScrollArea>(QStringLiteral("S"));
    QVERIFY(area);
    QCOMPARE(area->widget(), screen.find<QWidget>(QStringLiteral("C")));
    QVERIFY(area->widgetResizable());
    QVERIFY(area->autoFillBackground());
    QCOMPARE(area->focusPolicy(), Qt::NoFocus);
    // The viewport and the scroll bar are created by Qt and not by the screen XML, so the area
    // itself has to put this mark on them.
    QVERIFY(area->viewport()->property("VOG:DontSetTransparentForMouseEvents").toBool());
    QVERIFY(area->verticalScrollBar()->property("VOG:DontSetTransparentForMouseEvents").toBool());
    bool ok = false;
    QCOMPARE(returnData(area, &ok), QStringLiteral("<DataIn><REC><F1>b</F1></REC></DataIn>"));
    QVERIFY(ok);
}

// An area without content has nothing to return, yet it must report success. A false result would
// make the surrounding panel refuse too, as panelHandsReturnDataOn shows, although the combo box
// next to the area has valid data.
void TestZAVContainers::scrollAreaWithoutContentLetsTheDisplayBeSent()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Panel Name="P"><ScrollArea Name="S"/>%1</Panel></SubDisplay>)")
                             .arg(combo("C1", "F1", "a"))));
    auto *panel = screen.find<ZAVPanel>(QStringLiteral("P"));
    auto *area = screen.find<ZAVScrollArea>(QStringLiteral("S"));
    QVERIFY(panel && area);
    QVERIFY(!area->widget());
    bool ok = false;
    QCOMPARE(returnData(area, &ok), QStringLiteral("<DataIn/>"));
    QVERIFY(ok);
    QCOMPARE(returnData(panel, &ok), QStringLiteral("<DataIn><REC><F1>a</F1></REC></DataIn>"));
    QVERIFY(ok);
}

// The value 17 is the position set just before restoring, so finding it afterwards means that
// restoring changed nothing. The value -2 stands for half the maximum, which is known only once
// the window has been laid out.
void TestZAVContainers::scrollPositions_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<int>("expected");

    QTest::newRow("a position inside the range is restored") << "middle" << -2;
    QTest::newRow("position 0 is not applied") << "zero" << 17;
    QTest::newRow("the maximum is not applied") << "maximum" << 17;
    QTest::newRow("nothing saved keeps the position") << "none" << 17;
}

// One screen saves its scroll position and a second one built from the same XML restores it. The
// store is the only thing that passes between them.
void TestZAVContainers::scrollPositions()
{
    QFETCH(QString, saved);
    QFETCH(int, expected);

    const QString xml = QStringLiteral(R"(<SubDisplay><ScrollArea Name="S"><Panel Name="C" minW="2000" minH="2000"/>)"
                                       R"(</ScrollArea></SubDisplay>)");
    ObjectSettings store;
    int maximum = 0;
    {
        // The inner scope destroys the first screen before the second is built, so nothing but the
        // stored settings can carry the position over.
        Screen first;
        QVERIFY(first.parse(xml));
        auto *area = first.find<ZAVScrollArea>(QStringLiteral("S"));
        // The area must be much smaller than its content of 2000 x 2000 pixels, otherwise the
        // scroll bars have no range to test.
        area->resize(200, 200);
        first.rootWidget()->show();
        // The scroll bars get their final range when the shown window is laid out, so the maximum
        // must not be read before this wait.
        QVERIFY(QTest::qWaitForWindowExposed(first.rootWidget(), ZavTest::hangBoundMs()));
        maximum = area->verticalScrollBar()->maximum();
        // With a maximum above 100, half of it is at least 50 and cannot be mistaken for the 17
        // that marks an unchanged position.
        QVERIFY(maximum > 100);
        int value = 0;
        if (saved == QLatin1String("middle"))
            value = maximum / 2;
        else if (saved == QLatin1String("maximum"))
            value = maximum;
        // In the row "zero" the value simply stays 0, and in that case 0 is really saved. Only the
        // row "none" leaves the store empty.
        area->verticalScrollBar()->setValue(value);
        // The vertical maximum serves for both directions because the area and its content are
        // square.
        area->horizontalScrollBar()->setValue(value);
        if (saved != QLatin1String("none"))
            area->saveObjectSettings(&store, QStringLiteral("DSP"), QStringLiteral("FMT"));
    }
    if (expected == -2)
        expected = maximum / 2;

    Screen second;
    QVERIFY(second.parse(xml));
    auto *area = second.find<ZAVScrollArea>(QStringLiteral("S"));
    area->resize(200, 200);
    second.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.rootWidget(), ZavTest::hangBoundMs()));
    // The ranges must agree, or the saved maximum would be an ordinary position inside the range
    // of the second screen.
    QCOMPARE(area->verticalScrollBar()->maximum(), maximum);
    // Starts from a position that is neither 0 nor the maximum nor the saved middle, so a restored
    // value and an untouched one can be told apart.
    area->verticalScrollBar()->setValue(17);
    area->horizontalScrollBar()->setValue(17);
    area->restoreObjectSettings(&store, QStringLiteral("DSP"), QStringLiteral("FMT"));
    QCOMPARE(area->verticalScrollBar()->value(), expected);
    QCOMPARE(area->horizontalScrollBar()->value(), expected);
}

// The attribute counts from 1 and the widget from 0, so activeIndex 2 is expected as index 1. Both
// 0 and 4 lie outside the three tabs and fall back to the first one.
void TestZAVContainers::activeIndex_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("expected");

    QTest::newRow("activeIndex 2 shows the second tab") << R"(activeIndex="2")" << 1;
    QTest::newRow("activeIndex 3 shows the last tab") << R"(activeIndex="3")" << 2;
    QTest::newRow("activeIndex 0 shows the first tab") << R"(activeIndex="0")" << 0;
    QTest::newRow("activeIndex past the tabs shows the first") << R"(activeIndex="4")" << 0;
    QTest::newRow("no activeIndex shows the first tab") << "" << 0;
}

void TestZAVContainers::activeIndex()
{
    QFETCH(QString, attributes);
    QFETCH(int, expected);

    Screen screen;
    QVERIFY(screen.parse(tabScreen(attributes)));
    auto *tabs = screen.find<ZAVTabWidget>(QStringLiteral("TW"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("One"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Three"));
    QCOMPARE(tabs->currentIndex(), expected);
    // The active and the last index must already match the tab shown after parsing, so that the
    // starting tab does not look like a change of tab.
    QCOMPARE(tabs->getActiveIndex(), expected);
    QCOMPARE(tabs->getLastIndex(), expected);
    QVERIFY(tabs->tabBar()->property("VOG:DontSetTransparentForMouseEvents").toBool());
}

// The screen asks for index 1 by activeIndex="2" while the settings hold index 2. The numbers
// differ on purpose, so the final index tells which source won.
void TestZAVContainers::hostIndexWinsOverSavedTab()
{
    Screen screen;
    screen.settings.setCurrentDisplayName(QStringLiteral("DSP"));
    screen.settings.setCurrentCtrlFormat(QStringLiteral("FMT"));
    // The entry is found by display name, control format, object name and key. It is stored before
    // parsing, so it is available during the parse as well as in the explicit restore below.
    screen.settings.save(QStringLiteral("DSP"), QStringLiteral("FMT"), QStringLiteral("TW"),
                         QStringLiteral("CurrentIndex"), 2);
    QVERIFY(screen.parse(tabScreen(R"(activeIndex="2")")));
    auto *tabs = screen.find<ZAVTabWidget>(QStringLiteral("TW"));
    tabs->restoreObjectSettings(&screen.settings, QStringLiteral("DSP"), QStringLiteral("FMT"));
    QCOMPARE(tabs->currentIndex(), 1);
}

// The counterpart of hostIndexWinsOverSavedTab: without an activeIndex attribute the saved tab is
// taken over. Both screens name the tab widget TW, which is what lets the second one find the
// entry of the first.
void TestZAVContainers::savedTabIsRestored()
{
    ObjectSettings store;
    {
        Screen first;
        QVERIFY(first.parse(tabScreen(QString())));
        auto *tabs = first.find<ZAVTabWidget>(QStringLiteral("TW"));
        tabs->setCurrentIndex(2);
        tabs->saveObjectSettings(&store, QStringLiteral("DSP"), QStringLiteral("FMT"));
    }
    Screen second;
    QVERIFY(second.parse(tabScreen(QString())));
    auto *tabs = second.find<ZAVTabWidget>(QStringLiteral("TW"));
    // The new screen has to start on the first tab, otherwise the index 2 below would not prove
    // that anything was restored.
    QCOMPARE(tabs->currentIndex(), 0);
    tabs->restoreObjectSettings(&store, QStringLiteral("DSP"), QStringLiteral("FMT"));
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(tabs->getActiveIndex(), 2);
    QCOMPARE(tabs->getLastIndex(), 2);
}

// The caption colour is taken from the page's css, whether it is a rule with a selector (P1) or a
// bare declaration (P3), with or without blanks between the numbers. The alpha value is kept, as
// the 128 of P3 shows.
void TestZAVContainers::tabCaptionColour()
{
    Screen screen;
    // The raw strings need the delimiter x because the css of P3 ends in a closing bracket
    // followed by a quote, which would end an ordinary raw string.
    QVERIFY(screen.parse(R"x(<SubDisplay><TabWidget Name="TW"><TabPage Name="P1" T="Red" css="QWidget{color: rgba(255, 0, 0, 255);}"/>)x"
                         R"x(<TabPage Name="P2" T="Plain"/><TabPage Name="P3" T="Half" css="color:rgba(0,0,255,128)"/>)x"
                         R"(</TabWidget></SubDisplay>)"));
    auto *tabs = screen.find<ZAVTabWidget>(QStringLiteral("TW"));
    QVERIFY(tabs);
    QCOMPARE(tabs->tabBar()->tabTextColor(0), QColor(255, 0, 0, 255));
    // An invalid colour is what QTabBar reports for a tab without a colour of its own, so a page
    // without css must not set one.
    QVERIFY(!tabs->tabBar()->tabTextColor(1).isValid());
    QCOMPARE(tabs->tabBar()->tabTextColor(2), QColor(0, 0, 255, 128));
}

// The caption #tr#4 points to the TR element with id 4 nested in the page. Both the tab and the
// page itself must give the translated text and not the reference.
void TestZAVContainers::tabCaptionTranslated()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><TabWidget Name="TW"><TabPage Name="P1" T="#tr#4">)"
                         R"(<TR id="4" textid="KRT0004"><Text lang="ENU">Stock</Text></TR></TabPage>)"
                         R"(</TabWidget></SubDisplay>)"));
    auto *tabs = screen.find<ZAVTabWidget>(QStringLiteral("TW"));
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Stock"));
    QCOMPARE(screen.find<ZAVTabPage>(QStringLiteral("P1"))->getText(), QStringLiteral("Stock"));
}

// A page with v="0" loses its tab and its contents but remains an object that the tab widget knows
// and asks for data.
void TestZAVContainers::removedPageStaysInPageList()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay fmt="CTL"><TabWidget Name="TW">)"
                                        R"(<TabPage Name="P1" T="One">%1</TabPage><TabPage Name="P2" T="Two" v="0">%2</TabPage>)"
                                        R"(<TabPage Name="P3" T="Three">%3</TabPage></TabWidget></SubDisplay>)")
                             .arg(combo("C1", "F1", "a"), combo("C2", "F2", "b"), combo("C3", "F3", "b"))));
    auto *tabs = screen.find<ZAVTabWidget>(QStringLiteral("TW"));
    auto *removed = screen.find<ZAVTabPage>(QStringLiteral("P2"));
    QVERIFY(tabs && removed);
    QVERIFY(removed->isRemoved());
    QCOMPARE(tabs->count(), 2);
    // The tabs close up, so P3 has tab index 1 although it is the third of the pages. Tab indexes
    // and positions in the page list must not be mixed once a page is removed.
    QCOMPARE(tabs->tabText(1), QStringLiteral("Three"));
    QCOMPARE(tabs->getPages().size(), 3);
    // The objects inside the removed page go at the next turn of the event loop.
    QPointer<QObject> inside = removed->findChild<QObject *>(QStringLiteral("C2"));
    // The object must still exist here. If it had never been found, the null check that follows
    // would pass without proving its deletion.
    QVERIFY(inside);
    ZAV_TRY_VERIFY(inside.isNull());

    // Without activeDataOnly the removed page is still asked.
    auto *probe = new ScreenTest::RecordingWidget(removed);
    // The probe is added only after the old contents are gone. Its object name becomes the element
    // name in the return data.
    probe->setObjectName(QStringLiteral("Probe"));
    // F2 is missing because its combo box was deleted, while the Probe element shows that the page
    // itself was asked.
    QCOMPARE(returnData(tabs), QStringLiteral("<DataIn><REC><F1>a</F1><F3>b</F3></REC><Probe/></DataIn>"));
    QCOMPARE(probe->calls, QStringList{"data"});
}

void TestZAVContainers::autoTabChangeSendsOnlyTheIndexOnce()
{
    Screen screen;
    QVERIFY(screen.parse(tabScreen(R"(auto="true" fmt="TAB" fld="ACTIDX")")));
    auto *tabs = screen.find<ZAVTabWidget>(QStringLiteral("TW"));
    QVERIFY(tabs);
    // Created after parsing, so only the tab change made by the test is counted.
    QSignalSpy requests(tabs, qOverload<ZAVCommonObject::RequestType>(&ZAVTabWidget::triggerDisplayRequest));
    tabs->setCurrentIndex(2);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).value<ZAVCommonObject::RequestType>(), ZAVCommonObject::NormalRequest);
    // Has to be checked before the data are collected, because collecting them resets the state.
    QVERIFY(tabs->isRequestTriggered());

    // The index goes out counted from 1, so tab index 2 becomes 3. While the request is pending,
    // the fields of the pages are left out.
    QCOMPARE(returnData(tabs), QStringLiteral("<DataIn><TAB><ACTIDX>3</ACTIDX></TAB></DataIn>"));
    // Once those data are collected, the pages return theirs again and the index is not repeated.
    QVERIFY(!tabs->isRequestTriggered());
    QCOMPARE(returnData(tabs), QStringLiteral("<DataIn><REC><F1>a</F1><F2>b</F2><F3>a</F3></REC></DataIn>"));
}

// Return data come from the current page alone and follow the tab: F2 for activeIndex="2", then F1
// after the change to index 0.
void TestZAVContainers::activeDataOnly()
{
    Screen screen;
    QVERIFY(screen.parse(tabScreen(R"(activeDataOnly="true" activeIndex="2")")));
    auto *tabs = screen.find<ZAVTabWidget>(QStringLiteral("TW"));
    QVERIFY(tabs);
    QCOMPARE(returnData(tabs), QStringLiteral("<DataIn><REC><F2>b</F2></REC></DataIn>"));
    tabs->setCurrentIndex(0);
    // The spy starts after the tab change, so the count of 0 below covers only the collecting of
    // data.
    QSignalSpy requests(tabs, qOverload<ZAVCommonObject::RequestType>(&ZAVTabWidget::triggerDisplayRequest));
    QCOMPARE(returnData(tabs), QStringLiteral("<DataIn><REC><F1>a</F1></REC></DataIn>"));
    QCOMPARE(requests.count(), 0);
}

// The screen starts on index 1 rather than 0, so a name that changes nothing can be told from a
// fallback to the first tab. C1 exists on the screen but is a combo box, so finding an object by
// that name is not enough.
void TestZAVContainers::currentTabByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");

    QTest::newRow("a page's name makes it current") << "P3" << 2;
    QTest::newRow("an unknown name changes nothing") << "Nope" << 1;
    QTest::newRow("an object that is no page changes nothing") << "C1" << 1;
}

void TestZAVContainers::currentTabByName()
{
    QFETCH(QString, name);
    QFETCH(int, expected);

    Screen screen;
    QVERIFY(screen.parse(tabScreen(R"(activeIndex="2")")));
    auto *tabs = screen.find<ZAVTabWidget>(QStringLiteral("TW"));
    tabs->slotSetCurrentTabByName(name);
    QCOMPARE(tabs->currentIndex(), expected);
}

// The test class is declared in a .cpp file, so the code moc generates for its Q_OBJECT macro has
// to be included by hand after it.
QTEST_MAIN(TestZAVContainers)
#include "tst_zavcontainers.moc"
