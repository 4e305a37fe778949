// The table's context menu (button area, session menu, the recorder's sub-menu in its two forms)
// and the recorder's commands on a table with the script entries they leave. Dialogs are answered
// through the table's dialog runner.

#include "tablefixture_testsupport.h"

#include "testmanager.h"
#include "zavbuttonarea.h"
#include "zavsubdisplay.h"

#include <QAction>
#include <QDomDocument>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include "testsupport.h"

using TableTest::Table;

namespace {

// Attribute text that build() pastes into the <I> elements of one column each, in the order ART,
// QTY, LOC. The expectations lean on these settings: selection commands skip LOC cells as not
// editable but accept ART cells, so changing a type here changes what the commands record.
const QString kArt = QStringLiteral(R"(fmt="F" fld="ART" type="10" sz="4")");
const QString kQty = QStringLiteral(R"(fmt="F" fld="QTY" type="6" sz="5" d="2")");
const QString kLoc = QStringLiteral(R"(fmt="F" fld="LOC" type="8" sz="4")");

// A menu as text: entries "text|command|shortcut" (with "|on" when checked), "---" for a
// separator and "title{...}" for a sub-menu.
QString describe(const QMenu *menu)
{
    // The walk goes through sub-menus recursively, so one string covers a whole menu tree. An
    // entry without command or shortcut still keeps its bars: an action that has just the text
    // "Open" becomes "Open||". The menu must not be null.
    QStringList entries;
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        // Separators are tested first and contribute no text or command of their own, so a stray
        // or missing one shows up as a difference in the "---" entries.
        if (action->isSeparator()) {
            entries << QStringLiteral("---");
        } else if (action->menu()) {
            entries << action->text() + QLatin1Char('{') + describe(action->menu()) + QLatin1Char('}');
        } else {
            // The command is read from the action's object name. PortableText gives the same
            // shortcut spelling on each platform, which the fixed expected strings such as
            // "Ctrl+Alt+C" need.
            QString entry = action->text() + QLatin1Char('|') + action->objectName() + QLatin1Char('|')
                            + action->shortcut().toString(QKeySequence::PortableText);
            if (action->isChecked())
                entry += QStringLiteral("|on");
            entries << entry;
        }
    }
    return entries.join(QStringLiteral("; "));
}

// Looks at the direct entries of the menu and not below them, so nested menus are reached by
// calling it once per level. The first match wins. It gives nullptr when no sub-menu has the
// title, and describe() can't take that.
QMenu *subMenu(const QMenu *menu, const QString &title)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// An element as text with its attributes in name order: tag(a=1 b=2)[children]{text}.
QString canonical(const QDomElement &element)
{
    // Builds the text from the element downwards, for example
    // UserInput_000001[row_2_col_ART(check=2){b1}] for a step with one recorded value. A null
    // element gives an empty string.
    QString text = element.tagName();
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes << map.item(i).nodeName() + QLatin1Char('=') + map.item(i).nodeValue();
    // QDomNamedNodeMap promises no order for attributes. Without sorting, an expected string with
    // two or more of them could fail from run to run.
    attributes.sort();
    if (!attributes.isEmpty())
        text += QLatin1Char('(') + attributes.join(QLatin1Char(' ')) + QLatin1Char(')');
    QStringList children;
    QString own;
    // Child elements keep their document order, so the order in which entries were recorded is
    // part of the comparison. Text is joined into one piece and put after the children, so its
    // position between them is lost. Other node kinds are skipped.
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            children << canonical(child.toElement());
        else if (child.isText())
            own += child.nodeValue();
    }
    if (!children.isEmpty())
        text += QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
    if (!own.isEmpty())
        text += QLatin1Char('{') + own + QLatin1Char('}');
    return text;
}

// The text is "row,column" counted from 0, but the point holds the column as x and the row as y:
// "1,2" becomes QPoint(2, 1). Callers therefore pass y() before x(). A missing or unreadable
// number counts as 0.
QPoint cellAt(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    return QPoint(parts.value(1).toInt(), parts.value(0).toInt());
}

} // namespace

// Each test, and each data row of a test, runs between its own init() and cleanup(), so it starts
// with a new recorder and empty answer and message lists. The tests build their own Table as a
// local, and the members below carry what passes between a test and the dialog runner.
class TestZAVTableContextMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noMenuWithoutAreaOrSessionMenu();
    void areaThenSessionMenuThenRecorder();
    void recorderWithoutCurrentCell();
    void recorderForCurrentCell_data();
    void recorderForCurrentCell();
    void clipboardParametersInEverySubMenu();
    void specialCheckOnlyOnItsDisplay();
    void commands_data();
    void commands();
    void recorderBindsTablesAndForwardsKeys();

private:
    // Creates the three-row table, hands it the recorder and makes its screen the recorder's
    // current display. Returns false when the XML doesn't parse or the table isn't found, so
    // callers wrap it in QVERIFY. The display name goes into the dds attribute.
    bool build(Table &t, const QString &display = QString());

    // Created in init() and deleted in cleanup(), which also runs after a failed check has left
    // the test early.
    TestManager *mManager = nullptr;
    // Texts for the coming input dialogs, taken from the front one per accepted dialog. The
    // markers "<cancel>" and "<ended>" stay in the list when they are met, so further questions
    // are rejected too.
    QStringList mAnswers;
    // Becomes true when an input dialog appears while "<ended>" is next in line, and stays true
    // for the rest of the test.
    bool mAskedAfterEnd = false;
    // Texts of the message boxes in the order they appeared, which lets a test check both the
    // message and how often it was given.
    QStringList mMessages;
    QStringList mLabels;
};

void TestZAVTableContextMenu::init()
{
    mManager = new TestManager;
    // Recording is the starting state because most of the tests need the recorder's sub-menu or
    // commands. Tests for the plain menu switch to state 0 themselves.
    mManager->setState(TestManager::RecordingState);
    mAnswers.clear();
    mMessages.clear();
    mLabels.clear();
    mAskedAfterEnd = false;
    // The runner answers in place of a user, so no dialog blocks the test. It sits in the table
    // class and not in one table, so it is in place before a test builds its table.
    ZAVTableView::setDialogRunner([this](QDialog *dialog) {
        if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
            mLabels << input->labelText();
            // "<ended>": the command should have ended before this question.
            mAskedAfterEnd = mAskedAfterEnd || (!mAnswers.isEmpty() && mAnswers.first() == QLatin1String("<ended>"));
            // An empty list also rejects. A command that repeats its question until it gets a
            // usable entry therefore ends instead of looping once the answers run out.
            if (mAnswers.isEmpty() || mAnswers.first() == QLatin1String("<cancel>")
                || mAnswers.first() == QLatin1String("<ended>"))
                return int(QDialog::Rejected);
            // The text is set before Accepted is returned, so the command reads it from the dialog
            // as if it had been typed.
            input->setTextValue(mAnswers.takeFirst());
            return int(QDialog::Accepted);
        }
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            mMessages << box->text();
        // The return values are cast to int because they come from different enums, and a lambda
        // without a declared return type needs the same type in each return.
        return int(QMessageBox::Ok);
    });
}

void TestZAVTableContextMenu::cleanup()
{
    // The runner captures this test object and outlasts a single test, so it is taken out here.
    // The test's local Table is already destroyed at this point, so the recorder is deleted after
    // the table that was given it.
    ZAVTableView::setDialogRunner({});
    delete mManager;
}

bool TestZAVTableContextMenu::build(Table &t, const QString &display)
{
    // One row per list, in the column order of kArt, kQty and kLoc. The expectations are built on
    // these texts: "b1", for example, is ART in row 1 counted from 0, recorded under the key
    // row_2_col_ART.
    const QList<QStringList> rows{{"a1", "12.5", "L1"}, {"b1", "3", "L2"}, {"a2", "", "L3"}};
    QString xml = QStringLiteral("<SubDisplay dds=\"%1\"><Table Name=\"T\" rows=\"3\" cols=\"3\">").arg(display);
    const QStringList columns{kArt, kQty, kLoc};
    for (int r = 0; r < rows.size(); ++r) {
        // R and C count from 1 in the XML while the loops count from 0. The last arg() call fills
        // %3 and %4 together, so a percent sign in the column attributes isn't taken for a
        // placeholder of the cell text.
        for (int c = 0; c < columns.size(); ++c)
            xml += QStringLiteral("<I R=\"%1\" C=\"%2\" %3 T=\"%4\"/>").arg(r + 1).arg(c + 1).arg(columns.at(c),
                                                                                             rows.at(r).at(c));
    }
    xml += QStringLiteral("</Table></SubDisplay>");
    if (!t.screen.parse(xml))
        return false;
    t.table = t.screen.root->findChild<ZAVTableView *>(QStringLiteral("T"));
    if (!t.table)
        return false;
    // The recorder has to be known to the table for the sub-menu and the commands, and the current
    // display has to be known to the recorder. Here both are set by hand;
    // recorderBindsTablesAndForwardsKeys() goes through connectDisplayObjects() instead.
    t.table->setTestManager(mManager);
    mManager->setCurrentDisplay(qobject_cast<ZAVSubDisplay *>(t.screen.root.data()));
    return true;
}

void TestZAVTableContextMenu::noMenuWithoutAreaOrSessionMenu()
{
    Table t;
    QVERIFY(build(t));
    t.setCurrent(0, 0);
    // The state is recording and there is a current cell, yet no menu is built: the recorder's
    // sub-menu joins an existing menu but doesn't bring one about.
    QVERIFY(!t.table->buildContextMenu());
    // The session's menu with nothing but its separator still counts.
    QMenu session;
    t.table->setContextMenu(&session);
    mManager->setState(0);
    // The caller owns the menu that buildContextMenu() returns, so the tests hold it in a
    // unique_ptr.
    std::unique_ptr<QMenu> menu(t.table->buildContextMenu());
    QVERIFY(menu);
    QCOMPARE(describe(menu.get()), QStringLiteral("---"));
    mManager->setState(TestManager::RecordingState);
    menu.reset(t.table->buildContextMenu());
    // Comparing the beginning is enough here: the separator of the session menu comes first, then
    // the recorder's sub-menu, which opens with the value choices because a cell is current. The
    // full content is compared in recorderForCurrentCell().
    QVERIFY(describe(menu.get()).startsWith(QStringLiteral("---; PGM3320{PGM3321|")));
}

void TestZAVTableContextMenu::areaThenSessionMenuThenRecorder()
{
    Table t;
    QVERIFY(build(t));
    ZAVButtonArea area;
    area.addAction(new QAction(QStringLiteral("Open"), &area));
    area.addAction(new QAction(QStringLiteral("Close"), &area));
    t.table->setButtonArea(&area);
    auto *session = new QMenu;
    session->addAction(QStringLiteral("Copy"));
    t.table->setContextMenu(session);
    QCOMPARE(t.table->getContextMenu(), session);
    // State 0 keeps the recorder's sub-menu out, leaving the button area and the session menu to
    // compare.
    mManager->setState(0);
    std::unique_ptr<QMenu> menu(t.table->buildContextMenu());
    // The separator belongs to the session part and follows it. After the session menu is deleted
    // below, the expected text loses "Copy" and the separator together.
    QCOMPARE(describe(menu.get()), QStringLiteral("Open||; Close||; Copy||; ---"));
    // The same objects: choosing one is pressing the button.
    QCOMPARE(menu->actions().first(), area.actions().first());
    // A destroyed session menu stops contributing.
    delete session;
    QVERIFY(!t.table->getContextMenu());
    // The first menu is destroyed by this reset, but Open and Close belong to the area as their
    // parent and survive it. The second menu can therefore show them again.
    menu.reset(t.table->buildContextMenu());
    QCOMPARE(describe(menu.get()), QStringLiteral("Open||; Close||"));
}

void TestZAVTableContextMenu::recorderWithoutCurrentCell()
{
    Table t;
    QVERIFY(build(t));
    QMenu session;
    t.table->setContextMenu(&session);
    // Guards the premise of the test: if the table picked a current cell by itself, the longer
    // form of the sub-menu would appear.
    QVERIFY(!t.table->currentIndex().isValid());
    std::unique_ptr<QMenu> menu(t.table->buildContextMenu());
    // Without a current cell just the row count and the removal of checks are left, as neither
    // refers to a particular cell. The value choices, selections and clipboard entries are gone.
    QCOMPARE(describe(menu.get()),
             QStringLiteral("---; PGM3320{PGM0579{PGM2244|TestCheckRecordCount|Ctrl+Alt+C; "
                            "PGM2767|TestCheckRemove|Ctrl+Alt+V}}"));
}

void TestZAVTableContextMenu::recorderForCurrentCell_data()
{
    // A check of -1 means that no value is recorded beforehand; 1 ticks the "filled" choice and 2
    // the "same value" choice.
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("wait");
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<QString>("choices");
    // The waiting part carries its own trailing separator, "; ---; ", so that the test can put it
    // between the choices and the rest, and an empty string leaves no gap.
    QTest::addColumn<QString>("waiting");
    QTest::newRow("nothing recorded") << -1 << 0 << true
                                      << "PGM3321|TestValueNotRequired|Ctrl+Alt+N|on; PGM3322|TestValueTheSame|"
                                         "Ctrl+Alt+I; PGM3323|TestValueFilled|Ctrl+Alt+G; ---"
                                      << "";
    // A recorded wait offers its removal, with the time in whole thousands: 2500 is shown as 2.
    // With a wait of 0, as in the next row, adding is offered instead.
    QTest::newRow("same value with waiting on a refresh display")
        << 2 << 2500 << true
        << "PGM3321|TestValueNotRequired|Ctrl+Alt+N; PGM3322|TestValueTheSame|Ctrl+Alt+I|on; "
           "PGM3323|TestValueFilled|Ctrl+Alt+G; ---"
        << "PGM0180{PGM2767 (2PGM2877.)|TestRemoveWaiting|Ctrl+Alt+E}; ---; ";
    QTest::newRow("filled without waiting") << 1 << 0 << true
                                            << "PGM3321|TestValueNotRequired|Ctrl+Alt+N; PGM3322|TestValueTheSame|"
                                               "Ctrl+Alt+I; PGM3323|TestValueFilled|Ctrl+Alt+G|on; ---"
                                            << "PGM0180{PGM2766|TestAddToWaiting|Ctrl+Alt+W}; ---; ";
    // Same recorded value and wait as in the second row. The one difference is the refresh flag,
    // so the flag alone decides that the waiting menu is absent.
    QTest::newRow("no waiting without refresh flag") << 2 << 2500 << false
                                                     << "PGM3321|TestValueNotRequired|Ctrl+Alt+N; PGM3322|"
                                                        "TestValueTheSame|Ctrl+Alt+I|on; PGM3323|TestValueFilled|"
                                                        "Ctrl+Alt+G; ---"
                                                     << "";
}

void TestZAVTableContextMenu::recorderForCurrentCell()
{
    QFETCH(int, check);
    QFETCH(int, wait);
    QFETCH(bool, refresh);
    QFETCH(QString, choices);
    QFETCH(QString, waiting);
    Table t;
    QVERIFY(build(t));
    QMenu session;
    t.table->setContextMenu(&session);
    // Shown row 1 of the reversed list (b1, a2, a1) is the data model's row 2: its key counts from 1.
    t.table->getProxyModel()->sort(0, Qt::DescendingOrder);
    t.setCurrent(1, 0);
    // The value is stored under the data row's key. A menu that looked under the shown row would
    // ask for row_2_col_ART, find nothing and tick "not required".
    if (check >= 0)
        mManager->setTestValue(QStringLiteral("row_3_col_ART"), QStringLiteral("a2"), check, wait, QString());
    mManager->setF5Display(refresh);
    std::unique_ptr<QMenu> menu(t.table->buildContextMenu());
    QMenu *recording = subMenu(menu.get(), QStringLiteral("PGM3320"));
    QVERIFY(recording);
    // The parts after the choices and the waiting menu are the same for all data rows. The
    // clipboard menu ends in a bare separator because the recorder's clipboard holds no parameters
    // here.
    const QString expected = choices + QStringLiteral("; ") + waiting
                             + QStringLiteral("PGM2815{PGM2766 *ALL|TestSelectAll|Ctrl+Alt+A; PGM3423|TestSelectCount|"
                                              "Ctrl+Alt+S; PGM3334|TestClipboardParameter|Ctrl+Alt+P; PGM2767|"
                                              "TestSelectRemove|Ctrl+Alt+D}; ---; "
                                              "PGM0579{PGM2766|TestCheckAdd|; PGM3423|TestCheckAddCount|Ctrl+Alt+B; "
                                              "PGM2244|TestCheckRecordCount|Ctrl+Alt+C; PGM2767|TestCheckRemove|"
                                              "Ctrl+Alt+V}; ---; "
                                              "PGM3325{PGM2766|TestAddToClipboard|Ctrl+Alt+H; PGM3423|"
                                              "TestFilterClipboard|; ---}");
    QCOMPARE(describe(recording), expected);
    // The three choices exclude each other.
    QList<QAction *> choiceActions = recording->actions().mid(0, 3);
    choiceActions.at(1)->setChecked(true);
    // Ticking the second choice must clear the first and the third. The sum counts the ticked ones
    // among those two, so 0 means that at most one choice is ever on.
    QCOMPARE(int(choiceActions.at(0)->isChecked()) + int(choiceActions.at(2)->isChecked()), 0);
}

void TestZAVTableContextMenu::clipboardParametersInEverySubMenu()
{
    Table t;
    QVERIFY(build(t));
    QMenu session;
    t.table->setContextMenu(&session);
    t.setCurrent(1, 1);
    // P2 goes in before P1, while the expected menus list P1 first: the entries follow the
    // parameter names and not the order of insertion.
    mManager->getClipboard().insert(QStringLiteral("P2"), QStringLiteral("v2"));
    mManager->getClipboard().insert(QStringLiteral("P1"), QStringLiteral("v1"));
    std::unique_ptr<QMenu> menu(t.table->buildContextMenu());
    QMenu *recording = subMenu(menu.get(), QStringLiteral("PGM3320"));
    QVERIFY(recording);
    // A pattern for the parameter sub-menu, shared by selections and checks. Both of its entries
    // carry the same command (%5), and arg() with five texts replaces them all in one pass.
    const QString params = QStringLiteral("PGM3325{%1: %2|%5|; %3: %4|%5|}");
    QVERIFY(describe(subMenu(recording, QStringLiteral("PGM2815")))
                .contains(params.arg("P1", "v1", "P2", "v2", "TestSelectClipboard")));
    QVERIFY(describe(subMenu(recording, QStringLiteral("PGM0579")))
                .contains(params.arg("P1", "v1", "P2", "v2", "TestCheckClipboard")));
    QCOMPARE(describe(subMenu(recording, QStringLiteral("PGM3325"))),
             QStringLiteral("PGM2766|TestAddToClipboard|Ctrl+Alt+H; PGM3423|TestFilterClipboard|; ---; "
                            "P1: v1{PGM0579 =|TestClipboardCompare|; PGM0579 +/-|TestClipboardCompare|}; "
                            "P2: v2{PGM0579 =|TestClipboardCompare|; PGM0579 +/-|TestClipboardCompare|}"));
    QMenu *first = subMenu(subMenu(recording, QStringLiteral("PGM3325")), QStringLiteral("P1: v1"));
    // The "=" and "+/-" entries have the same command name, so the property tells them apart: its
    // name picks the kind of comparison and its value is the parameter's name, not the parameter's
    // content.
    QCOMPARE(first->actions().at(0)->property("TestClipboardCompare").toString(), QStringLiteral("P1"));
    QCOMPARE(first->actions().at(1)->property("TestClipboardComparePlusMinus").toString(), QStringLiteral("P1"));
    QMenu *select = subMenu(subMenu(recording, QStringLiteral("PGM2815")), QStringLiteral("PGM3325"));
    QCOMPARE(select->actions().at(1)->property("TestSelectClipboard").toString(), QStringLiteral("P2"));
}

void TestZAVTableContextMenu::specialCheckOnlyOnItsDisplay()
{
    // The second name differs in its last digit, which shows that the whole display name has to
    // match and not just its beginning.
    for (const QString &display : {QStringLiteral("LGDSP65"), QStringLiteral("LGDSP66")}) {
        Table t;
        QVERIFY(build(t, display));
        QMenu session;
        t.table->setContextMenu(&session);
        t.setCurrent(0, 1);
        std::unique_ptr<QMenu> menu(t.table->buildContextMenu());
        const QString checks = describe(subMenu(subMenu(menu.get(), QStringLiteral("PGM3320")), "PGM0579"));
        QCOMPARE(checks.contains(QStringLiteral("PGM3156 TEBLU5=992|TestCheckTEBLU5specialCheck|")),
                 display == QLatin1String("LGDSP65"));
        if (display == QLatin1String("LGDSP65")) {
            // Chosen from the menu, it records the fixed check of the current row.
            for (QAction *action : subMenu(subMenu(menu.get(), QStringLiteral("PGM3320")), "PGM0579")->actions()) {
                if (action->objectName() == QLatin1String("TestCheckTEBLU5specialCheck"))
                    action->trigger();
            }
            // The recorded entry names TEBLU5 although the table has no such column and the
            // current cell is in QTY. From the current cell only the row is used: row 0 becomes
            // row_1.
            QCOMPARE(canonical(mManager->currentUserInput()),
                     QStringLiteral("UserInput_000001[row_1_col_TEBLU5(check=2 substr=1,3 wait=60000){992}]"));
        }
    }
}

void TestZAVTableContextMenu::commands_data()
{
    // A command is a word, "word|value" or "word|property=value"; "filter" is a step of the test
    // itself. Cells are "row,column" from 0, a selection joins them with semicolons, and the
    // clipboard is one "name=value". The expected text is in the form of canonical().
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("messages");

    const QString step = QStringLiteral("UserInput_000001");
    // The filter keeps the rows with L1, one of three, so a count of shown rows would give 1
    // instead of 3.
    QTest::newRow("row count: all rows of the model, filtered too, recorded once")
        << QStringList{"filter", "TestCheckRecordCount", "TestCheckRecordCount"} << "0,0" << "" << ""
        << QStringList{} << step + "[TableCheck[SubfileRows(count=3)]]" << QStringList{};
    QTest::newRow("check removal takes every check")
        << QStringList{"TestCheckAdd", "TestCheckRecordCount", "TestCheckRemove"} << "0,0" << "0,0" << ""
        << QStringList{} << step << QStringList{};
    QTest::newRow("selection removal")
        << QStringList{"TestSelectAll", "TestSelectRemove"} << "0,0" << "0,0" << "" << QStringList{} << step
        << QStringList{};
    QTest::newRow("same value under the cell key of the model row")
        << QStringList{"TestValueTheSame"} << "1,0" << "" << "" << QStringList{}
        << step + "[row_2_col_ART(check=2){b1}]" << QStringList{};
    QTest::newRow("waiting added keeps value and check, removed again")
        << QStringList{"TestValueTheSame", "TestAddToWaiting"} << "1,0" << "" << "" << QStringList{}
        << step + "[row_2_col_ART(check=2 wait=60000){b1}]" << QStringList{};
    QTest::newRow("waiting removed")
        << QStringList{"TestValueTheSame", "TestAddToWaiting", "TestRemoveWaiting"} << "1,0" << "" << ""
        << QStringList{} << step + "[row_2_col_ART(check=2){b1}]" << QStringList{};
    QTest::newRow("not required removes the expected value")
        << QStringList{"TestValueTheSame", "TestValueNotRequired"} << "1,0" << "" << "" << QStringList{} << step
        << QStringList{};
    QTest::newRow("filled stores no value, also for a number")
        << QStringList{"TestValueFilled"} << "0,1" << "" << "" << QStringList{}
        << step + "[row_1_col_QTY(check=1)]" << QStringList{};
    // Three LOC cells are selected: the first gives the text L1 and the other two give count=2.
    // The sel attribute names the current cell, ART with a1, which isn't part of the selection.
    QTest::newRow("checks of a selection: first named cell, count of the others")
        << QStringList{"TestCheckAddCount"} << "0,0" << "0,2;1,2;2,2" << "" << QStringList{}
        << step + "[TableCheck[LOC(count=2 sel=ART=a1){L1}]]" << QStringList{};
    // Two commands leave two equal entries, so checks pile up, unlike the row count above, which
    // is recorded once.
    QTest::newRow("check of one cell has no count")
        << QStringList{"TestCheckAddCount", "TestCheckAdd"} << "0,0" << "1,0" << "" << QStringList{}
        << step + "[TableCheck[ART(sel=ART=a1){b1},ART(sel=ART=a1){b1}]]" << QStringList{};
    // The parameter's name P1 takes the place of the cell text in sel, and its value v1 doesn't
    // appear in the script. The second command has no parameter and adds nothing.
    QTest::newRow("check against a clipboard parameter")
        << QStringList{"TestCheckClipboard|P1", "TestCheckClipboard"} << "0,0" << "1,0" << "P1=v1"
        << QStringList{} << step + "[TableCheck[ART(ClipboardID=1 sel=ART=P1){b1}]]" << QStringList{};
    QTest::newRow("select all: the last editable selected cell")
        << QStringList{"TestSelectAll"} << "0,0" << "0,0;1,2;2,0" << "" << QStringList{}
        << step + "[TableSelection[ART{a2}]]" << QStringList{};
    // The LOC cell can't be the target but still counts: three selected cells less the target a2
    // give count=2.
    QTest::newRow("select count: the last editable cell, count of the others")
        << QStringList{"TestSelectCount"} << "0,0" << "1,0;2,2;2,0" << "" << QStringList{}
        << step + "[TableSelection[ART(count=2 sel=ART=a1){a2}]]" << QStringList{};
    QTest::newRow("select count of non-editable cells records nothing")
        << QStringList{"TestSelectCount"} << "0,0" << "0,2;1,2" << "" << QStringList{} << step
        << QStringList{};
    QTest::newRow("select from a clipboard parameter")
        << QStringList{"TestSelectClipboard|P1"} << "0,0" << "1,0" << "P1=v1" << QStringList{}
        << step + "[TableSelection[ART(ClipboardID=1 sel=ART=P1){b1}]]" << QStringList{};
    QTest::newRow("clipboard parameter named in a dialog, an empty entry asks again")
        << QStringList{"TestClipboardParameter"} << "0,0" << "1,0" << "" << QStringList{"", "PX"}
        << step + "[TableSelection[ART(ClipboardID=1 defaultValue=a1 parameter=1 sel=ART=PX){b1}]]"
        << QStringList{};
    QTest::newRow("cell into the clipboard; a known name is refused and asked again")
        << QStringList{"TestAddToClipboard"} << "1,0" << "" << "P1=v1" << QStringList{"P1", "P2"}
        << step + "[ClipboardInput[row_2_col_ART{P2}]]" << QStringList{"KRT0504"};
    QTest::newRow("cell into the clipboard cancelled")
        << QStringList{"TestAddToClipboard"} << "1,0" << "" << "" << QStringList{"<cancel>"} << step
        << QStringList{};
    QTest::newRow("filter value into the clipboard")
        << QStringList{"TestFilterClipboard"} << "0,0" << "0,2;2,2" << "" << QStringList{"F1"}
        << step + "[ClipboardInput[TableView[LOC(sel=ART=a1){F1}]]]" << QStringList{};
    // The attribute's value is itself an equals sign, so canonical() prints name, "=" and value as
    // "compare==".
    QTest::newRow("compare with a parameter")
        << QStringList{"TestClipboardCompare|TestClipboardCompare=P1"} << "1,0" << "" << "P1=v1" << QStringList{}
        << step + "[ClipboardOutput[row_2_col_ART(compare==){P1}]]"
        << QStringList{};
    QTest::newRow("compare with an offset: no sign and a letter are refused with the message")
        << QStringList{"TestClipboardCompare|TestClipboardComparePlusMinus=P1"} << "1,0" << "" << "P1=v1"
        << QStringList{"5", "+x", "-2.5"}
        << step + "[ClipboardOutput[row_2_col_ART(compare=-2.5){P1}]]"
        << QStringList{"KRT0772", "KRT0772"};
    // The empty answer is used up by the first question. If the command asked again, the runner
    // would meet "<ended>" and set mAskedAfterEnd, which the test checks at its end.
    QTest::newRow("cell into the clipboard: an empty id ends the command")
        << QStringList{"TestAddToClipboard"} << "1,0" << "" << "" << QStringList{"", "<ended>"} << step << QStringList{};
    QTest::newRow("filter value into the clipboard: an empty id ends the command")
        << QStringList{"TestFilterClipboard"} << "0,0" << "0,2;2,2" << "" << QStringList{"", "<ended>"} << step
        << QStringList{};
    // The second command shows that the ignored word neither leaves an entry nor disturbs what is
    // recorded after it.
    QTest::newRow("the numbered clipboard word does nothing on a table")
        << QStringList{"TestAddToClipboard(0-9)", "TestValueTheSame"} << "1,0" << "" << "" << QStringList{}
        << step + "[row_2_col_ART(check=2){b1}]" << QStringList{};
}

void TestZAVTableContextMenu::commands()
{
    QFETCH(QStringList, commands);
    QFETCH(QString, current);
    QFETCH(QString, selection);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, answers);
    QFETCH(QString, expected);
    QFETCH(QStringList, messages);
    Table t;
    QVERIFY(build(t));
    if (!clipboard.isEmpty())
        mManager->getClipboard().insert(clipboard.section(QLatin1Char('='), 0, 0),
                                        clipboard.section(QLatin1Char('='), 1));
    const QPoint cell = cellAt(current);
    t.setCurrent(cell.y(), cell.x());
    for (const QString &entry : selection.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QPoint selected = cellAt(entry);
        t.select(selected.y(), selected.x(), selected.y(), selected.x());
    }
    mAnswers = answers;
    // Opens the step that the commands write into, so rows in which nothing is recorded expect the
    // bare step name.
    mManager->startUserInput();
    for (const QString &command : commands) {
        if (command == QLatin1String("filter")) {
            t.table->getProxyModel()->setFilterColumnMap({{2, QStringLiteral("L1")}});
            continue;
        }
        // As the menu entry: the command is the action's name, a parameter its property.
        QAction action;
        const QString word = command.section(QLatin1Char('|'), 0, 0);
        action.setObjectName(word);
        const QString property = command.section(QLatin1Char('|'), 1);
        if (!property.isEmpty()) {
            // "TestCheckClipboard|P1" sets the property TestCheckClipboard to P1, while
            // "TestClipboardCompare|TestClipboardComparePlusMinus=P1" sets the named property and
            // keeps the first word as the command. Section -1 is the part after the last equals
            // sign, or the whole text if there is none.
            const QString name = property.contains(QLatin1Char('=')) ? property.section(QLatin1Char('='), 0, 0)
                                                                      : word;
            action.setProperty(qPrintable(name), property.section(QLatin1Char('='), -1));
        }
        // The slot gets no argument. With the table as the connection's context, Qt makes this
        // action the table's sender() during the call. The trigger runs the slot at once, before
        // the local action goes out of scope.
        connect(&action, &QAction::triggered, t.table, [&t]() { t.table->testManagerMenuAction(); });
        action.trigger();
    }
    QCOMPARE(canonical(mManager->currentUserInput()), expected);
    // A parameter of the selection makes the script hand its clipboard on.
    QCOMPARE(mManager->getScript().documentElement().firstChildElement(QStringLiteral("TransferClipboard")).text(),
             expected.contains(QLatin1String("parameter=1")) ? QStringLiteral("1") : QString());
    QCOMPARE(mMessages, messages);
    // An ordinary answer left over means that a command asked fewer questions than expected. The
    // two markers are allowed because the runner doesn't remove them.
    QVERIFY2(mAnswers.isEmpty() || mAnswers == QStringList{"<cancel>"} || mAnswers == QStringList{"<ended>"},
             qPrintable(mAnswers.join('|')));
    QVERIFY(!mAskedAfterEnd);
}

void TestZAVTableContextMenu::recorderBindsTablesAndForwardsKeys()
{
    Table t;
    // Cells that open no editor, so that the focus stays with the table.
    QVERIFY(t.screen.parse(QStringLiteral(
        R"(<SubDisplay><Table Name="T" rows="1" cols="2"><H C="1" sz="3" T="Art"/><H C="2" sz="3" T="Qty"/>)"
        R"(<I R="1" C="1" fmt="F" fld="ART" type="8" sz="4" T="a1"/><I R="1" C="2" fmt="F" fld="QTY" type="8" sz="5" T="7"/>)"
        R"(</Table></SubDisplay>)")));
    auto *table = t.screen.root->findChild<ZAVTableView *>(QStringLiteral("T"));
    QVERIFY(table);
    // Set to whole rows on purpose, so that the change to single cells made by
    // connectDisplayObjects() can be seen below.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Called on the root widget, it reaches the table inside. build() isn't used in this test, so
    // the table's recorder, the field names as header tool tips and the current display must come
    // from this call.
    mManager->connectDisplayObjects(t.screen.rootWidget());
    QCOMPARE(table->getTestManager(), mManager);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectItems);
    QCOMPARE(table->model()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("QTY"));
    QCOMPARE(mManager->getCurrentDisplay(), t.screen.rootWidget());

    QWidget *window = t.screen.rootWidget();
    window->show();
    // A widget gets the application's focus only in an active window, so the test waits for that
    // before it sets the focus and checks it.
    QVERIFY(QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()));
    table->setCurrentIndex(table->model()->index(0, 0));
    table->setFocus();
    ZAV_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(table));
    QAction key;
    key.setObjectName(QStringLiteral("TestValueTheSame"));
    // The action is connected to the recorder and not to the table. The table can get the command
    // only by being forwarded to, which is why it holds the focus first.
    connect(&key, &QAction::triggered, mManager, &TestManager::slotForwardTestManagerShortCut);
    key.trigger();
    QCOMPARE(canonical(mManager->currentUserInput()), QStringLiteral("UserInput_000001[row_1_col_ART(check=2){a1}]"));
}

// Supplies main() with a QApplication, which widgets need. The moc file has to be included after
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestZAVTableContextMenu)

#include "tst_zavtablecontextmenu.moc"
