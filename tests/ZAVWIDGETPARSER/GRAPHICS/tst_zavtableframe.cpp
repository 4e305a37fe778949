// The frame around a host list: its bars and their order, the row-count message, the search
// field with its keys and the tool bar filled from the table's button area.
#include "widgettestsupport.h"

#include "searchlineedit.h"
#include "zavbuttonarea.h"
#include "zavcontextmenu.h"
#include "zavpanel.h"
#include "zavproxymodel.h"
#include "zavtableframe.h"
#include "zavtableview.h"

#include <QAction>
#include <QDomDocument>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include "testsupport.h"

using WidgetTest::Screen;

namespace {

// Reaches the frame through the table's parent widget. The result is null if parsing left no root,
// there is no table "T", or its parent is no frame, so callers check it before use.
ZAVTableFrame *frameOf(const Screen &screen)
{
    auto *table = screen.root ? screen.root->findChild<ZAVTableView *>(QStringLiteral("T")) : nullptr;
    return table ? qobject_cast<ZAVTableFrame *>(table->parentWidget()) : nullptr;
}

// A screen object inside the frame that answers the return data as told and counts the calls.
class DataChild : public QObject, public ZAVCommonObject
{
public:
    // The parent makes the object a child of the frame, which also deletes it.
    DataChild(bool answer, QObject *parent) : QObject(parent), mAnswer(answer) {}
    void applyXMLAttributes(const QString &, const QXmlAttributes &, ObjectSettings *, const QString &) override {}
    void applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) override {}
    bool appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *) override
    {
        // Counted before answering, so a refusing child can be told from one that was not asked.
        ++calls;
        return mAnswer;
    }
    // Public so that the test can read it directly after the call.
    int calls = 0;

private:
    const bool mAnswer;
};

} // namespace

// Each test parses a screen of its own and the class holds no data, so the tests do not depend on
// their order.
class TestZAVTableFrame : public QObject
{
    Q_OBJECT

private slots:
    void searchDirections_data();
    void searchDirections();
    void childrenAndOrder_data();
    void childrenAndOrder();
    void bars_data();
    void bars();
    void panelInsideTableGoesUnderTheView();
    void leastWidthHoldsTheContent_data();
    void leastWidthHoldsTheContent();
    void rowCountMessage_data();
    void rowCountMessage();
    void loadingStoppedNoticeStays();
    void filteredRowsReachTheLabel();
    void embeddedButtonClearsField();
    void returnIsConsumedByTheField_data();
    void returnIsConsumedByTheField();
    void keysLeadIntoSearchField_data();
    void keysLeadIntoSearchField();
    void buttonAreaInToolBar();
    void tableMenuRepeatsContextMenu();
    void addedToolBarActionsAreIconOnly();
    void returnDataFromChildren_data();
    void returnDataFromChildren();
};

void TestZAVTableFrame::childrenAndOrder_data()
{
    QTest::addColumn<QString>("element");
    QTest::newRow("Table") << "Table";
    QTest::newRow("Table4") << "Table4";
    // The attribute rides along in the element text. A layout given for the table must not change
    // how the frame stacks its bars, so the same checks apply to this row.
    QTest::newRow("Table with layout") << "Table layout=\"h\"";
}

void TestZAVTableFrame::childrenAndOrder()
{
    QFETCH(QString, element);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><%1 Name="T" rows="3" cols="2"/></SubDisplay>)").arg(element)));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    QCOMPARE(frame->objectName(), QStringLiteral("Tframe"));
    QCOMPARE(frame->getTableView()->objectName(), QStringLiteral("T"));

    QList<QWidget *> widgets;
    // children() follows the order of creation unless a widget is raised or lowered, so this
    // checks the child order apart from the layout order below.
    for (QObject *kid : frame->children()) {
        auto *widget = qobject_cast<QWidget *>(kid);
        // The table menu is a popup and therefore a window, which keeps it out of the list.
        if (widget && !widget->isWindow())
            widgets << widget;
    }
    // One list serves both checks: the order of the children and the order in the layout.
    const QList<QWidget *> expected{frame->getStatusBar(), frame->getToolBar(), frame->getTableView()};
    QCOMPARE(widgets, expected);

    // Top to bottom: status bar, tool bar, table; the table menu takes no place.
    auto *box = qobject_cast<QBoxLayout *>(frame->layout());
    QVERIFY(box);
    QCOMPARE(box->direction(), QBoxLayout::TopToBottom);
    QCOMPARE(box->count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(box->itemAt(i)->widget(), expected.at(i));
    QCOMPARE(box->spacing(), 0);
    // A default QMargins is zero on all sides, so bars and table lie flush with the frame's edges.
    QCOMPARE(box->contentsMargins(), QMargins());

    // The status bar's permanent widgets from left to right.
    SearchLineEdit *search = frame->getSearchLine();
    QCOMPARE(search->parentWidget(), frame->getStatusBar());
    QCOMPARE(search->maximumWidth(), 200);
    QCOMPARE(search->focusPolicy(), Qt::ClickFocus);
    // Only the end is compared, which leaves the words before the shortcut free.
    QVERIFY(search->placeholderText().endsWith(QStringLiteral(": Alt+F")));
    auto *previous = frame->findChild<QToolButton *>(QStringLiteral("previousHit"));
    auto *next = frame->findChild<QToolButton *>(QStringLiteral("nextHit"));
    QVERIFY(previous && next);
    QCOMPARE(previous->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QCOMPARE(frame->getRowCountLabel()->text(), QStringLiteral("Rows"));
    QCOMPARE(frame->getRowCountLabel()->textFormat(), Qt::RichText);
    // Positions mean nothing until the layout has run, so the window is shown and its exposure
    // awaited before any x() or y() is compared.
    frame->window()->resize(600, 400);
    frame->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame->window(), ZavTest::hangBoundMs()));
    // x() is relative to the parent widget, so these comparisons work only as long as all four
    // stay side by side in the same parent.
    QVERIFY(search->x() < previous->x());
    QVERIFY(previous->x() < next->x());
    QVERIFY(next->x() < frame->getRowCountLabel()->x());
    QVERIFY(frame->getStatusBar()->y() < frame->getToolBar()->y());
    QVERIFY(frame->getToolBar()->y() < frame->getTableView()->y());
}

void TestZAVTableFrame::bars_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("toolBar");
    QTest::addColumn<bool>("statusBar");
    // Without the attributes both bars are shown, so a host has to switch each one off explicitly.
    QTest::newRow("neither") << "" << true << true;
    QTest::newRow("showTB false") << R"(showTB="0")" << false << true;
    QTest::newRow("showSB false") << R"(showSB="0")" << true << false;
    QTest::newRow("both false") << R"(showTB="0" showSB="0")" << false << false;
    QTest::newRow("both true") << R"(showTB="1" showSB="1")" << true << true;
}

void TestZAVTableFrame::bars()
{
    QFETCH(QString, attributes);
    QFETCH(bool, toolBar);
    QFETCH(bool, statusBar);
    Screen screen;
    QVERIFY(screen.parse(
        QStringLiteral(R"(<SubDisplay><Table Name="T" rows="3" cols="2" %1/></SubDisplay>)").arg(attributes)));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    // isHidden() is asked instead of isVisible() because the window is never shown here:
    // isVisible() would be false for every bar, while isHidden() is true only for one hidden
    // explicitly.
    QCOMPARE(!frame->getToolBar()->isHidden(), toolBar);
    QCOMPARE(!frame->getStatusBar()->isHidden(), statusBar);
    // Holds in every row: no combination of the two bar attributes turns the grid on.
    QVERIFY(!frame->isGridShown());
}

void TestZAVTableFrame::panelInsideTableGoesUnderTheView()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(
        R"(<SubDisplay><Table Name="T" rows="3" cols="2"><Panel Name="P"/></Table></SubDisplay>)")));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    auto *panel = screen.find<ZAVPanel>(QStringLiteral("P"));
    QVERIFY(panel);
    // The cast gives both sides the same pointer type, which QCOMPARE needs.
    QCOMPARE(panel->parentWidget(), static_cast<QWidget *>(frame->getTableView()));
    // An index of -1 means the panel is not in the frame's layout, which still holds just the two
    // bars and the table.
    QCOMPARE(frame->layout()->indexOf(panel), -1);
    QCOMPARE(frame->layout()->count(), 3);
}

void TestZAVTableFrame::leastWidthHoldsTheContent_data()
{
    QTest::addColumn<int>("content");
    QTest::addColumn<int>("least");
    // A content of 0 adds no panel, so the table with its minW of 300 is the content measured.
    QTest::newRow("the table's own least width") << 0 << 300;
    // 600 exceeds the table's 300, so the frame passes only if it takes the widest of its contents
    // and not just the table's least width.
    QTest::newRow("a wider panel in the frame (table and chart)") << 600 << 600;
}

// Beside another pane of a splitter narrower than both need, the frame keeps the least width its
// content needs: the host's "minW" for the table, and more where the frame holds a wider panel
// (a dynamic panel with the table and a chart), which would otherwise stick out of it.
void TestZAVTableFrame::leastWidthHoldsTheContent()
{
    QFETCH(int, content);
    QFETCH(int, least);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Panel Name="S" layout="hs"><Panel Name="L"/>)"
                                        R"(<Table Name="T" rows="3" cols="2" minW="300"/></Panel></SubDisplay>)")));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    QCOMPARE(frame->getTableView()->minimumWidth(), 300);
    // The widget whose geometry is checked at the end: the table, or the added panel when there is
    // one.
    QWidget *inside = frame->getTableView();
    if (content > 0) {
        inside = new QWidget(frame);
        inside->setMinimumWidth(content);
        auto *box = qobject_cast<QBoxLayout *>(frame->layout());
        QVERIFY(box);
        // Put at the table's index, so it lands between the tool bar and the table and takes part
        // in the frame's layout like the frame's own widgets.
        box->insertWidget(box->indexOf(frame->getTableView()), inside);
    }
    QWidget *root = screen.rootWidget();
    QVERIFY(root);
    // 200 is less than either least width, 300 or 600, so the splitter is short of room even
    // before the left pane gets any.
    root->resize(200, 300);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root, ZavTest::hangBoundMs()));
    // Polled, because the layout settles only while events are processed. The geometry of a direct
    // child is in frame coordinates, so contains() fails if the content sticks out on any side. A
    // panel 600 wide at x 0 needs a frame at least 600 wide.
    ZAV_TRY_VERIFY2(frame->width() >= least && frame->rect().contains(inside->geometry()),
                 qPrintable(QStringLiteral("frame %1 wide, content %2 at %3").arg(frame->width())
                                .arg(inside->width()).arg(inside->x())));
}

void TestZAVTableFrame::rowCountMessage_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("expected");
    const QString prefix = QStringLiteral("PGM4424 ");
    const QString notice = QStringLiteral(" - PGM4680");
    // Builds the exact markup the label has to hold. The text is compared literally, so a change
    // of quoting or spacing in the frame fails here too.
    auto red = [](const QString &text) { return QStringLiteral("<span style=\"color:red\">") + text + "</span>"; };
    // A count below the total is shown in red: 12 of 1000 gets the span, 1000 of 1000 stays plain.
    QTest::newRow("filtered") << 12 << false << red(prefix + "12 / 1000");
    QTest::newRow("all rows") << 1000 << false << prefix + "1000 / 1000";
    QTest::newRow("loading stopped, all rows") << 1000 << true << prefix + "1000 / 1000" + notice;
    // With both conditions the notice stands inside the span, so it turns red along with the
    // numbers.
    QTest::newRow("loading stopped, filtered") << 5 << true << red(prefix + "5 / 1000" + notice);
}

void TestZAVTableFrame::rowCountMessage()
{
    QFETCH(int, count);
    QFETCH(bool, stopped);
    QFETCH(QString, expected);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="1000" cols="2"/></SubDisplay>)")));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    // The count is simply passed in and no filter runs. The total of 1000 comes from the table's
    // rows attribute, although the XML has no cells.
    frame->updateStatusBarMessage(count, stopped);
    QCOMPARE(frame->getRowCountLabel()->text(), expected);
}

void TestZAVTableFrame::loadingStoppedNoticeStays()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="4" cols="2"/></SubDisplay>)")));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    // Sent through the table's signal, so this also proves the connection to the frame. With -1 as
    // the count the label shows all rows, 4 of 4.
    emit frame->getTableView()->signalUpdateStatusBarMessage(-1, true);
    QCOMPARE(frame->getRowCountLabel()->text(), QStringLiteral("PGM4424 4 / 4 - PGM4680"));
    // A later report that does not mention the stop must not erase the notice: once set, it stays.
    frame->updateStatusBarMessage(4, false);
    QCOMPARE(frame->getRowCountLabel()->text(), QStringLiteral("PGM4424 4 / 4 - PGM4680"));
    // The same holds for the call with default arguments, which again shows 4 of 4.
    frame->updateStatusBarMessage();
    QCOMPARE(frame->getRowCountLabel()->text(), QStringLiteral("PGM4424 4 / 4 - PGM4680"));
}

void TestZAVTableFrame::filteredRowsReachTheLabel()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="10" cols="2"/></SubDisplay>)")));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    // The label starts with a fixed word and gets its numbers from this call. A second call must
    // leave the same text.
    frame->updateToolBar();
    frame->updateToolBar();
    QCOMPARE(frame->getRowCountLabel()->text(), QStringLiteral("PGM4424 10 / 10"));
    // Emitted by hand, so only the path from the proxy model to the label is tested, not the
    // filtering. As 3 is below 10, the text turns red.
    emit frame->getTableView()->getProxyModel()->rowsFiltered(3);
    QCOMPARE(frame->getRowCountLabel()->text(), QStringLiteral("<span style=\"color:red\">PGM4424 3 / 10</span>"));
}

void TestZAVTableFrame::embeddedButtonClearsField()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="3" cols="2"/></SubDisplay>)")));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    SearchLineEdit *search = frame->getSearchLine();
    search->setText(QStringLiteral("abc"));
    // Takes the first button found inside the field; it has no name to search by here.
    auto *embedded = search->findChild<QAbstractButton *>();
    QVERIFY(embedded);
    // mouseClick aims at the middle of the button, so the button needs its real geometry first.
    frame->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame->window(), ZavTest::hangBoundMs()));
    QTest::mouseClick(embedded, Qt::LeftButton);
    QVERIFY(search->text().isEmpty());
}

void TestZAVTableFrame::returnIsConsumedByTheField_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    // The Enter key of the number pad arrives with the keypad modifier, so a filter that compares
    // the modifiers with none exactly would miss it.
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void TestZAVTableFrame::returnIsConsumedByTheField()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="3" cols="2"/></SubDisplay>)")));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    SearchLineEdit *search = frame->getSearchLine();
    // The field needs some text, or emptying it would go unnoticed.
    search->setText(QStringLiteral("abc"));
    // A key that got through to the line edit would emit returnPressed, so both spies have to be
    // in place before the key is sent.
    QSignalSpy returns(search, &QLineEdit::returnPressed);
    QSignalSpy searches(search, &SearchLineEdit::startSearch);
    // The data columns hold plain ints and are turned back into the Qt types here.
    QTest::keyClick(search, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The frame's filter takes the key: the field neither reports it nor empties itself.
    QCOMPARE(returns.count(), 0);
    QCOMPARE(searches.count(), 0);
    QCOMPARE(search->text(), QStringLiteral("abc"));
}

void TestZAVTableFrame::searchDirections_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    // From row 3 ("apple") the next "apple" downwards is row 5, upwards row 0.
    QTest::newRow("Return") << QStringLiteral("return") << 5;
    QTest::newRow("Shift+Return") << QStringLiteral("shiftreturn") << 0;
    QTest::newRow("next hit button") << QStringLiteral("next") << 5;
    QTest::newRow("previous hit button") << QStringLiteral("previous") << 0;
}

void TestZAVTableFrame::searchDirections()
{
    QFETCH(QString, how);
    QFETCH(int, row);
    Screen screen;
    QString xml = QStringLiteral(R"(<SubDisplay><Table Name="T" rows="6" cols="1">)");
    // "apple" stands in rows 0, 3 and 5, so from row 3 each direction has a target of its own and
    // a wrong direction cannot pass by chance.
    const QStringList values{"apple", "kiwi", "plum", "apple", "pear", "apple"};
    // R counts from 1 while the model counts from 0: the "apple" written with R="4" is model row
    // 3.
    for (int r = 0; r < values.size(); ++r)
        xml += QStringLiteral(R"(<I R="%1" C="1" type="10" sz="5" T="%2"/>)").arg(r + 1).arg(values.at(r));
    xml += QStringLiteral("</Table></SubDisplay>");
    QVERIFY(screen.parse(xml));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    ZAVTableView *table = frame->getTableView();
    // NoUpdate moves the current cell without selecting anything. This cell is where the search
    // starts from, so it is set before the step.
    table->selectionModel()->setCurrentIndex(table->model()->index(3, 0), QItemSelectionModel::NoUpdate);
    SearchLineEdit *search = frame->getSearchLine();
    search->setText(QStringLiteral("apple"));
    // Takes one step in the way the data row names. Keys go to the search field, hits to the two
    // buttons of the status bar.
    const auto step = [&] {
        if (how == QLatin1String("return"))
            QTest::keyClick(search, Qt::Key_Return);
        else if (how == QLatin1String("shiftreturn"))
            QTest::keyClick(search, Qt::Key_Return, Qt::ShiftModifier);
        else
            frame->findChild<QToolButton *>(how == QLatin1String("next") ? QStringLiteral("nextHit")
                                                                         : QStringLiteral("previousHit"))
                ->click();
    };
    step();
    // The hit is read from the current index, so a search that only marked the cell without moving
    // to it would fail.
    QCOMPARE(table->selectionModel()->currentIndex().row(), row);
}

void TestZAVTableFrame::keysLeadIntoSearchField_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Alt+F") << QKeySequence(Qt::ALT | Qt::Key_F);
    // The standard key depends on the platform, so the sequence may be empty.
    QTest::newRow("Find") << QKeySequence(QKeySequence::Find);
}

void TestZAVTableFrame::keysLeadIntoSearchField()
{
    QFETCH(QKeySequence, keys);
    // With an empty sequence no key would be pressed and the focus check could only fail, so the
    // row is skipped.
    if (keys.isEmpty())
        QSKIP("The platform has no Find key");
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="3" cols="2"/></SubDisplay>)")));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    QWidget *window = frame->window();
    window->show();
    // Keyboard focus and shortcuts work only in the active window, so the test has to wait for
    // activation before it sets the focus.
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()));
    // The focus starts on the table, so finding it in the search field afterwards proves that the
    // keys moved it.
    frame->getTableView()->setFocus();
    ZAV_TRY_VERIFY(frame->getTableView()->hasFocus());
    QTest::keySequence(frame->getTableView(), keys);
    // Polled, as the focus change may need a turn of the event loop.
    ZAV_TRY_VERIFY(frame->getSearchLine()->hasFocus());
}

void TestZAVTableFrame::buttonAreaInToolBar()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(
        R"(<SubDisplay><ButtonArea Name="AREA"><Button Name="A" T="One"/><Button Name="B" T="Two"/>)"
        R"(<Button Name="C" T="Three"/></ButtonArea><Table Name="T" rows="3" cols="2"/></SubDisplay>)")));
    ZAVTableFrame *frame = frameOf(screen);
    auto *area = screen.find<ZAVButtonArea>(QStringLiteral("AREA"));
    QVERIFY(frame && area);
    const QList<QAction *> areaActions = area->actions();
    QCOMPARE(areaActions.size(), 3);
    // Set on the middle action only, so the neighbours show that the property affects its own
    // button and no other.
    areaActions.at(1)->setProperty("HideTextInToolBar", true);
    frame->getTableView()->setButtonArea(area);

    // Called twice on purpose: a refresh has to replace the area's actions, not add them again.
    // The count of 1 below would otherwise be 2.
    frame->updateToolBar();
    frame->updateToolBar();
    const QList<QAction *> bar = frame->getToolBar()->actions();
    // The area's three actions take places 0 to 2 in their own order, ahead of the bar's own
    // actions.
    QCOMPARE(bar.mid(0, 3), areaActions);
    QCOMPARE(bar.count(areaActions.at(0)), 1);
    QVERIFY(!bar.at(3)->isVisible()); // the anchor
    // The same action objects are shared between area and bar; filling the bar must not take them
    // out of the area.
    QCOMPARE(area->actions(), areaActions);
    // Matches the order One, Two, Three: the second has its text hidden by the property set above.
    const Qt::ToolButtonStyle styles[] = {Qt::ToolButtonTextBesideIcon, Qt::ToolButtonIconOnly,
                                          Qt::ToolButtonTextBesideIcon};
    for (int i = 0; i < 3; ++i) {
        // The style belongs to the button the tool bar made for the action, not to the action, so
        // it has to be looked up through the bar.
        auto *button = qobject_cast<QToolButton *>(frame->getToolBar()->widgetForAction(areaActions.at(i)));
        QVERIFY(button);
        QCOMPARE(button->toolButtonStyle(), styles[i]);
    }
    // The table menu's button shows its icon only and opens at once.
    auto *menuButton =
        qobject_cast<QToolButton *>(frame->getToolBar()->widgetForAction(frame->getTableMenu()->menuAction()));
    QVERIFY(menuButton);
    QCOMPARE(menuButton->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // With InstantPopup a plain click opens the menu, without an arrow part or a delay.
    QCOMPARE(menuButton->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(frame->getTableMenu()->menuAction()->text(), QStringLiteral("PGM2706"));
}

void TestZAVTableFrame::tableMenuRepeatsContextMenu()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="3" cols="2"/></SubDisplay>)")));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    // Only the parent given here ties the menu to the table; nothing else registers it with the
    // frame.
    auto *context = new ZAVContextMenu(frame->getTableView());
    context->addAction(QStringLiteral("first"));
    context->addAction(QStringLiteral("second"));
    frame->updateToolBar();
    // Compares the pointers, so both menus share the same actions and a change to one, such as
    // disabling it, shows in both.
    QCOMPARE(frame->getTableMenu()->actions(), context->actions());
    frame->updateToolBar();
    // Still 2 and not 4: the refresh clears the earlier entries before it adds them.
    QCOMPARE(frame->getTableMenu()->actions().size(), 2);
    // The menu owns the actions it made from plain texts, so they are deleted with it. The refresh
    // after that has to cope with a table that no longer has a context menu and leave the table
    // menu empty.
    delete context;
    frame->updateToolBar();
    QVERIFY(frame->getTableMenu()->actions().isEmpty());
}

void TestZAVTableFrame::addedToolBarActionsAreIconOnly()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="3" cols="2"/></SubDisplay>)")));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    auto *one = new QAction(QStringLiteral("one"), frame);
    auto *two = new QAction(QStringLiteral("two"), frame);
    // The bar already holds actions of its own, so the places of the new ones are counted from
    // here.
    const int before = frame->getToolBar()->actions().size();
    frame->addToolBarActions({one, two});
    const QList<QAction *> bar = frame->getToolBar()->actions();
    // Three more for two actions, because a separator is put in front of them.
    QCOMPARE(bar.size(), before + 3);
    QVERIFY(bar.at(before)->isSeparator());
    // mid() without a length runs to the end, so this also proves that nothing follows the two new
    // actions.
    QCOMPARE(bar.mid(before + 1), (QList<QAction *>{one, two}));
    auto *button = qobject_cast<QToolButton *>(frame->getToolBar()->widgetForAction(two));
    QVERIFY(button);
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // autoRaise keeps the button flat until the mouse is over it, as tool bar buttons usually
    // look.
    QVERIFY(button->autoRaise());
}

void TestZAVTableFrame::returnDataFromChildren_data()
{
    QTest::addColumn<bool>("firstAnswer");
    QTest::addColumn<bool>("secondAnswer");
    QTest::addColumn<bool>("expected");
    QTest::newRow("both answer") << true << true << true;
    // The decisive row: the refusal comes first, and the second child must be asked all the same.
    QTest::newRow("first refuses") << false << true << false;
    QTest::newRow("second refuses") << true << false << false;
}

void TestZAVTableFrame::returnDataFromChildren()
{
    QFETCH(bool, firstAnswer);
    QFETCH(bool, secondAnswer);
    QFETCH(bool, expected);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="3" cols="2"/></SubDisplay>)")));
    ZAVTableFrame *frame = frameOf(screen);
    QVERIFY(frame);
    // Both become children of the frame after parsing, in the order first and second, and are
    // deleted with it.
    auto *first = new DataChild(firstAnswer, frame);
    auto *second = new DataChild(secondAnswer, frame);
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("Data"));
    // The element is put into the document so that the children get a node of a complete tree.
    document.appendChild(root);
    QStringList errors;
    // The result is true only if both children agree. That the row with two agreeing children
    // gives true also shows that the frame's own contents do not refuse.
    QCOMPARE(frame->appendObjectData(root, false, errors, &screen.settings, QStringLiteral("TESTSESSION"), nullptr),
             expected);
    // Both counts are 1 in every row, so the frame may not stop at the first refusal: with false
    // and true the result is false, yet the second child has been called. Nor may it ask a child
    // twice.
    QCOMPARE(first->calls, 1);
    QCOMPARE(second->calls, 1);
}

QTEST_MAIN(TestZAVTableFrame)
#include "tst_zavtableframe.moc"
