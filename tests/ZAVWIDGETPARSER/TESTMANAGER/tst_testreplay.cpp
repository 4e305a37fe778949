// A replay on a shown display: what the next step of the script is, the one control prepared for
// it, the trigger with its postponements, the field and table checks with their values and
// colours, the table pass, the abort, the start from the execution dialog and the hand-over of a
// sequence. Every display is built from screen XML; the window and its navigation bar are small
// stand-ins; the waits are shortened and awaited through signals.

#include "widgettestsupport.h"

#include "navigationbarinterface.h"
#include "testexecutiondialog.h"
#include "testmanager.h"
#include "testmanagerrunner.h"
#include "widgetstorage.h"
#include "zavaction.h"
#include "zavcheckbox.h"
#include "zavcombobox.h"
#include "zavconfig.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavlineedit.h"
#include "zavpushbutton.h"
#include "zavtableview.h"
#include "zavtabwidget.h"
#include "zavtextbox.h"
#include "zavtreeview.h"

#include <QAction>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <memory>
#include "testsupport.h"

namespace {

using Parameters = QHash<QString, QVariant>;

// The window's navigation bar as far as the replay uses it.
class NavigationBar : public QToolBar, public NavigationBarInterface
{
public:
    // The object names set here are what the tests look for: performNextAction() expects
    // "enterAction" as the prepared control when Enter is due. The action joins the tool bar,
    // while the line stays a plain member without a place in the layout.
    NavigationBar()
    {
        line.setObjectName(QStringLiteral("mDirectLine"));
        enter.setObjectName(QStringLiteral("enterAction"));
        addAction(&enter);
    }
    void setDirectLineText(const QString &text) override { line.setText(text); }
    void setDirectLineReadOnly(bool readOnly) override { line.setReadOnly(readOnly); }
    void setEnterActionDisabled(bool disabled) override { enter.setDisabled(disabled); }
    // The interface's getters are const but hand out changeable objects, hence the casts. The bar
    // keeps ownership, so the returned pointers are good for as long as mBar lives.
    QAction *getEnterAction() const override { return const_cast<QAction *>(&enter); }
    QWidget *getDirectLineWidget() const override { return const_cast<QLineEdit *>(&line); }

    // Public, so that the tests read the text, the read-only state and the enabled state straight
    // from here instead of through the interface, which has setters for them but no getters.
    QLineEdit line;
    QAction enter{QStringLiteral("Enter"), nullptr};
};

// Wraps the records in a complete script. SessionID and StartType carry the same values that
// open() and execution() hand to the manager as parameters. The records go in unescaped and must
// be well-formed XML.
QString scriptText(const QString &records)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>"
                          "<SessionID>S1</SessionID><StartType>KRT</StartType>%1</Root>")
        .arg(records);
}

// Truncating lets a second call with the same path replace the first text. The file is closed as
// the function returns, so the content can be read back right afterwards.
bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    return true;
}

// A file that cannot be opened gives an empty string, so a test that counts report lines then
// fails on a count of 0.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A record of display D|F with body as its content.
QString record(int number, const QString &body, const QString &display = QStringLiteral("D|F"))
{
    // The number is padded to six digits and used in both tags: record(1, "x") gives
    // <UserInput_000001 display="D|F">x</UserInput_000001>. Display and body are put in together
    // by one call, so a percent sign with a digit in the display text is not taken for the place
    // of the body.
    return QStringLiteral("<UserInput_%1 display=\"%2\">%3</UserInput_%1>")
        .arg(number, 6, 10, QLatin1Char('0'))
        .arg(display, body);
}

// The dds and fmt values D and F make up the "D|F" that record() uses by default, so records and
// display belong together. The header lands inside the start tag and has to begin with a space, as
// in ' disableInc="1"'.
QString displayXml(const QString &body, const QString &header = QString())
{
    return QStringLiteral("<SubDisplay Name=\"DSP\" dds=\"D\" fmt=\"F\"%1>%2</SubDisplay>").arg(header, body);
}

// The keys behind the recorded fields: a record with IN03 set to 1 prepares the action F3, one
// with IN05 prepares F5. F5 is also the refresh used while fields are awaited.
const QString kKeys = QStringLiteral(R"(<ButtonArea Name="KEYS"><Button Name="F3" T="Exit" shortcut="F3"/>)"
                                     R"(<Button Name="F5" T="Refresh" shortcut="F5"/></ButtonArea>)");
// Both buttons share the field OPT of format ROWS and differ in aval alone, so the value recorded
// in a row decides between them: 4 leads to OB4, 5 to OB5.
const QString kOptions = QStringLiteral(R"(<ButtonArea Name="OPTS"><Button Name="OB4" T="Delete" type="OB" aval="4" fld="OPT" fmt="ROWS"/>)"
                                        R"(<Button Name="OB5" T="Show" type="OB" aval="5" fld="OPT" fmt="ROWS"/></ButtonArea>)");
// Page 1 is the one shown after parsing. A recorded PAGE of 2 therefore asks for a tab change, a
// recorded 1 does not.
const QString kTabs = QStringLiteral(R"(<TabWidget Name="TW" fld="PAGE" fmt="F"><TabPage Name="P1" T="One"/><TabPage Name="P2" T="Two"/></TabWidget>)");
// The format TRF ties this tree to the <TRF> records of a script; the same records are passed over
// when the display has no tree.
const QString kTree = QStringLiteral(R"(<TreeView Name="TREE" fmt="TRF"><H Col="1" T="Name"/><TI Row="1" T="A"/></TreeView>)");
// One field of several kinds, most with a starting value that differs from what fieldValues()
// records, so that a written value can be told from a kept one. RO is read-only, and mDirectLine
// is a display field that shares its name with the bar's line.
const QString kFields = QStringLiteral(
    R"(<LineEdit Name="ART" fld="ART" fmt="F" type="10" sz="8" T="A1"/>)"
    R"(<LineEdit Name="LOC" fld="LOC" fmt="F" type="10" sz="8" T="L1"/>)"
    R"(<LineEdit Name="RO" fld="RO" fmt="F" type="10" sz="8" T="r" ro="1"/>)"
    R"(<LineEdit Name="mDirectLine" fld="mDirectLine" fmt="F" type="10" sz="8"/>)"
    R"(<ComboBox Name="DOCK" fld="DOCK" fmt="F" T="Dock 1"><VE value="Dock 1"/><VE value="Dock 2"/></ComboBox>)"
    R"(<ComboBox Name="GATE" fld="GATE" fmt="F" T="Gate 1"><VE value="Gate 1"/><VE value="Gate 2"/></ComboBox>)"
    R"(<CheckBox Name="URG" fld="URG" fmt="F" cD="J" uD="N" D="N" T="Urgent"/>)"
    R"(<TextBox Name="NOTE" fld="NOTE" fmt="F"/>)");
// A table of these quantities; announcing more rows than it holds leaves it loading.
QString table(const QString &name, const QStringList &quantities, int announced = -1)
{
    // With the default of -1 the table announces as many rows as it holds and counts as complete.
    // table("T", {"1"}, 5) announces five and holds one, which keeps isLoadingFinished() false
    // until a test calls setLoadingFinished().
    QString xml = QStringLiteral("<Table Name=\"%1\" rows=\"%2\" cols=\"2\">")
                      .arg(name)
                      .arg(announced < 0 ? quantities.size() : announced);
    // Rows are numbered from 1 in the XML but from 0 in the model: quantity 0 of the list becomes
    // R="1" with the article A1, and is read back as getItem(0, 1).
    for (int r = 0; r < quantities.size(); ++r)
        xml += QStringLiteral(R"(<I R="%1" C="1" fmt="S" fld="ART" type="10" sz="4" T="A%1"/>)"
                              R"(<I R="%1" C="2" fmt="S" fld="QTY" type="10" sz="5" T="%2"/>)")
                   .arg(r + 1)
                   .arg(quantities.at(r));
    return xml + QStringLiteral("</Table>");
}

// The item is asked for its own column. Without a brush the conversion gives a default one, whose
// colour is black, so an unmarked cell differs from the green, red and dark blue the tests compare
// with.
QColor background(ZAVDataItem *item)
{
    return item->itemData(item->getColumn(), Qt::BackgroundRole).value<QBrush>().color();
}

} // namespace

// Fixture around one TestManager. The usual order in a test is open(), show(), then the call under
// test, because show() hands the display to a manager that exists already. The data functions feed
// the table-driven tests, and init() and cleanup() run around each of their rows.
class TestTestReplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void executeUserInput_data();
    void executeUserInput();
    void askingTwiceGivesTheSameAnswer();
    void performNextAction_data();
    void performNextAction();
    void resetMakesEverythingUsable();
    void triggerWaitsForTheTablePass();
    void triggerRefreshesWhileFieldsAreAwaited();
    void newDisplayEndsTheRunningPass();
    void escapeAbortsAStepByStepReplay();

    void fieldValues();
    void treeSelectionAndOneTablePass();
    void replayTable_data();
    void replayTable();

    void scriptList_data();
    void scriptList();
    void sequence_data();
    void sequence();
    void execution_data();
    void execution();

private:
    bool open(const QString &records, int mode, bool withSession = false);
    bool show(const QString &xml, const QString &header = QString());
    QString report();
    // Good from init() on, which creates the folder; the names given here need not exist yet.
    QString path(const QString &name) const { return mDir->filePath(name); }

    // Declared first and so destroyed last: when the fixture goes, mConfig can still write its
    // settings into the folder.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<ZAVConfig> mConfig;
    std::unique_ptr<TestManager> mManager;
    std::unique_ptr<WidgetTest::Screen> mScreen;
    std::unique_ptr<WidgetStorage> mWindow;
    std::unique_ptr<NavigationBar> mBar;
    // Texts of the message boxes in the order they came up. The runner set in init() answers them
    // with Ok and does not show them.
    QStringList mBoxes;
    // Stands in for the user at dialogs other than message boxes. While it is empty, such a dialog
    // counts as cancelled.
    std::function<int(QDialog *)> mAnswer;
};

void TestTestReplay::initTestCase()
{
    // Sends the standard locations to Qt's test folders, so a run does not touch the user's own
    // settings and files.
    QStandardPaths::setTestModeEnabled(true);
    // A fixed moment makes whatever the manager derives from this clock the same in each run. It
    // stays in force for the whole class, until cleanupTestCase().
    TestManagerInternal::setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
}

void TestTestReplay::cleanupTestCase()
{
    TestManagerInternal::setClock({});
}

// Qt Test calls this before each test function and again before each data row, so no row sees the
// scripts, settings or widgets of the one before.
void TestTestReplay::init()
{
    // The last test's settings are written back on destruction: before their folder goes.
    mConfig.reset();
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    mConfig = std::make_unique<ZAVConfig>(path(QStringLiteral("instance.xml")));
    // Keeps the scripts inside the temporary folder. It is set before any manager gets the
    // configuration, since the managers are created later, in open() or in execution().
    mConfig->setValue(QStringLiteral("TestManager/TestScriptPath"), mDir->path());
    mBoxes.clear();
    // The answer set by execution() refers to local variables of that function, so it must not
    // outlive the row into the next one.
    mAnswer = nullptr;
    // Replaces the modal showing of dialogs; a real one would block the test until somebody
    // clicked. The message box is tried first because it is a QDialog as well and would otherwise
    // reach mAnswer. The lambda holds this, which is why cleanup() removes it.
    TestManagerInternal::setDialogRunner([this](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            mBoxes << box->text();
            return int(QMessageBox::Ok);
        }
        return mAnswer ? mAnswer(dialog) : int(QDialog::Rejected);
    });
    mWindow = std::make_unique<WidgetStorage>();
    mBar = std::make_unique<NavigationBar>();
    // The window gets a bare pointer to a bar owned by mBar. cleanup() therefore drops the window
    // before the bar.
    mWindow->appendToolBarToList(mBar.get());
}

// Runs after a failed test too. The order goes from user to used: the manager holds pointers to
// the display and the window, and the window has the bar in its list. The dialog runner goes last,
// so it is still in place while the others are destroyed.
void TestTestReplay::cleanup()
{
    mManager.reset();
    mScreen.reset();
    mWindow.reset();
    mBar.reset();
    TestManagerInternal::setDialogRunner({});
}

// Creates the manager, writes the script and opens it in the given mode, positioned on record 1.
// withSession says whether the script runs in a session of its own; sequence() shows the
// difference. False means that writing or opening failed. No display is set here, that is left to
// show().
bool TestTestReplay::open(const QString &records, int mode, bool withSession)
{
    Parameters parameters{{QStringLiteral("SessionID"), QStringLiteral("S1")}, {QStringLiteral("StartType"), QStringLiteral("KRT")}};
    mManager = std::make_unique<TestManager>(parameters, mConfig.get());
    // Shortens the waits before anything can start one, so the tests that await a signal get it
    // quickly.
    mManager->setReplayTimings(0, 5, 5);
    const QString file = path(QStringLiteral("script.xml"));
    if (!writeFile(file, scriptText(records)))
        return false;
    if (!mManager->openTestScript(file, mode, withSession))
        return false;
    // Tests that start elsewhere, such as at a missing record, set another number after this call.
    mManager->setCurrentInputNumber(1);
    mManager->setCurrentWindow(mWindow.get());
    return true;
}

// Builds a display and makes it the manager's current one. The earlier display is destroyed by the
// assignment, unless the test has moved it out of mScreen first. False means that parsing failed
// or gave no root widget.
bool TestTestReplay::show(const QString &xml, const QString &header)
{
    mScreen = std::make_unique<WidgetTest::Screen>();
    if (!mScreen->parse(displayXml(xml, header)))
        return false;
    // A test that creates its manager itself must do so before calling show(), as execution()
    // does; otherwise the display is built but not handed over.
    if (mManager)
        mManager->setCurrentDisplay(mScreen->rootWidget());
    return mScreen->rootWidget() != nullptr;
}

// Flushes before reading, since report lines may still be held back in memory. The text is
// everything written so far, so counting a line in it tells how often a check was reported.
QString TestTestReplay::report()
{
    mManager->flushReport();
    return readFile(mManager->getReportFileName());
}

// --- The next step --------------------------------------------------------------------------------

void TestTestReplay::executeUserInput_data()
{
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("awaiting");
    // executeUserInput() gives two answers: the token, written into its argument, names the kind
    // of step, and the target, which it returns, says what to act on.
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("target");
    // Differs from mode in the Stop row for mode 2 alone.
    QTest::addColumn<int>("modeAfter");
    // Differs from number in the two Restart rows alone, where it falls back to 1.
    QTest::addColumn<int>("numberAfter");

    const QString f3 = record(1, "<DataIn><F><IN03>1</IN03></F></DataIn>");
    // The script has no record at all, which would otherwise end it with --Exit--. The waiting
    // field is looked at first, so the answer is the refresh.
    QTest::newRow("awaited fields ask for a refresh, even after the end")
        << QString() << QString() << 1 << 1 << true << "--Wait--" << "IN05" << 1 << 1;
    // Number 2 is asked for and the script ends at 1. The number stays at 2.
    QTest::newRow("a missing record ends the script") << f3 << QString() << 1 << 2 << false << "--Exit--"
                                                      << "--EXITSESSION--" << 1 << 2;
    QTest::newRow("a record with neither data nor control ends it")
        << record(1, "<DisplayWait>5</DisplayWait>") << QString() << 1 << 1 << false << "--Exit--" << "--EXITSESSION--"
        << 1 << 1;
    // Record 2 is missing, but the <Restart/> beside the records sends the script back: the number
    // becomes 1 and the answer comes from record 1, here its IN03.
    QTest::newRow("Restart continues at record 1") << "<Restart/>" + f3 << QString() << 1 << 2 << false << "Selection"
                                                   << "IN03" << 1 << 1;
    // Number 3 is missing, so the script goes back to record 1, which holds nothing to send. It
    // ends there instead of starting over again and again; the number stays at 1.
    QTest::newRow("Restart with a record 1 that sends nothing ends the script")
        << "<Restart/>" + record(1, "<DisplayWait>5</DisplayWait>") + record(2, "<DataIn/>") << QString() << 1 << 3
        << false << "--Exit--" << "--EXITSESSION--" << 1 << 1;
    // The control comes before the data: IN03 is marked as well, yet the answer is the call's
    // field ART.
    QTest::newRow("a function call answers its field")
        << record(1, "<Control type=\"FunctionCall\" fld=\"ART\" mnu=\"7\"/><DataIn><F><IN03>1</IN03></F></DataIn>")
        << QString() << 1 << 1 << false << "Selection" << "ART" << 1 << 1;
    QTest::newRow("a function call without a field answers empty")
        << record(1, "<Control type=\"FunctionCall\"/>") << QString() << 1 << 1 << false << "Selection" << "" << 1 << 1;
    QTest::newRow("a menu request answers its number")
        << record(1, "<Control type=\"MenuRequest\" mnu=\"42\"/>") << QString() << 1 << 1 << false << "Menu" << "42" << 1 << 1;
    // An unknown control type does not decide anything. IN12 is answered although the empty
    // display has no such key: the record alone counts here.
    QTest::newRow("another control lets the data decide")
        << record(1, "<Control type=\"X\"/><DataIn><F><IN12>1</IN12></F></DataIn>") << QString() << 1 << 1 << false
        << "Selection" << "IN12" << 1 << 1;
    // Compare the record holding just a DisplayWait, which ends the script: a control, even of an
    // unknown type, is enough for the record to count as a step.
    QTest::newRow("another control without data is Enter")
        << record(1, "<Control type=\"X\"/>") << QString() << 1 << 1 << false << "Enter" << "Enter" << 1 << 1;
    // IN01 has the lowest number but the value 0, so it is not marked. Of the marked IN12 and IN03
    // the lower one wins, whatever their order in the script.
    QTest::newRow("the lowest marked key wins")
        << record(1, "<DataIn><F><IN12>1</IN12><IN03>1</IN03><IN01>0</IN01></F></DataIn>") << kKeys << 1 << 1 << false
        << "Selection" << "IN03" << 1 << 1;
    // The display has the format F, so a key recorded under G is passed over and Enter remains.
    QTest::newRow("a key of another format is not looked at")
        << record(1, "<DataIn><G><IN03>1</IN03></G></DataIn>") << QString() << 1 << 1 << false << "Enter" << "Enter" << 1 << 1;
    // The target is put together from "Tab", the name of the widget and the recorded page:
    // Tab:TW:2.
    QTest::newRow("a tab page other than the shown one")
        << record(1, "<DataIn><F><PAGE>2</PAGE></F></DataIn>") << kTabs << 1 << 1 << false << "Tab" << "Tab:TW:2" << 1 << 1;
    // TW already shows page 1, so the search goes on to TW2, which reads its field from format G.
    // The recorded x names no page of it and is handed on as it stands.
    QTest::newRow("the shown tab page passes on to the next tab widget")
        << record(1, "<DataIn><F><PAGE>1</PAGE></F><G><PAGE2>x</PAGE2></G></DataIn>")
        << kTabs + R"(<TabWidget Name="TW2" fld="PAGE2" fmt="G"><TabPage Name="Q1" T="A"/><TabPage Name="Q2" T="B"/></TabWidget>)"
        << 1 << 1 << false << "Tab" << "Tab:TW2:x" << 1 << 1;
    QTest::newRow("the shown tab page alone is Enter")
        << record(1, "<DataIn><F><PAGE>1</PAGE></F></DataIn>") << kTabs << 1 << 1 << false << "Enter" << "Enter" << 1 << 1;
    // The empty OPT in row 1 matches no button, so the search reaches row 2, whose 5 is the aval
    // of OB5.
    QTest::newRow("a row button by its value in a row")
        << record(1, "<DataIn><ROWS><Record R=\"1\"><OPT/></Record><Record R=\"2\"><OPT>5</OPT></Record></ROWS></DataIn>")
        << kOptions << 1 << 1 << false << "Button-Record" << "OB5" << 1 << 1;
    // The script lists B before A. Taken in key order A comes first, and its 4 leads to OB4; in
    // script order the answer would be OB5.
    QTest::newRow("a tree row's code, the first id in key order")
        << record(1, "<DataIn><TRF><Record ID=\"B\"><AUSW>5</AUSW></Record><Record ID=\"A\"><AUSW>4</AUSW></Record></TRF></DataIn>")
        << kOptions + kTree << 1 << 1 << false << "Button-Record" << "OB4" << 1 << 1;
    QTest::newRow("tree rows without a tree view are not looked at")
        << record(1, "<DataIn><TRF><Record ID=\"A\"><AUSW>4</AUSW></Record></TRF></DataIn>") << kOptions << 1 << 1 << false
        << "Enter" << "Enter" << 1 << 1;
    // Mode 2 becomes 0, and the same call still gives the record's step, so the user finds IN03
    // prepared.
    QTest::newRow("Stop turns mode 2 into step mode and still answers")
        << record(1, "<Stop/><DataIn><F><IN03>1</IN03></F></DataIn>") << QString() << 2 << 1 << false << "Selection"
        << "IN03" << 0 << 1;
    QTest::newRow("Stop leaves mode 1 as it is")
        << record(1, "<Stop/><DataIn><F/></DataIn>") << QString() << 1 << 1 << false << "Enter" << "Enter" << 1 << 1;
    // Keys and row buttons are on the display, but the record has no value for them. Plain field
    // data leads to Enter.
    QTest::newRow("nothing else applies: Enter")
        << record(1, "<DataIn><F><ART>A1</ART></F></DataIn>") << kKeys + kOptions << 1 << 1 << false << "Enter"
        << "Enter" << 1 << 1;
}

void TestTestReplay::executeUserInput()
{
    QFETCH(QString, records);
    QFETCH(QString, display);
    QFETCH(int, mode);
    QFETCH(int, number);
    QFETCH(bool, awaiting);
    QFETCH(QString, token);
    QFETCH(QString, target);
    QFETCH(int, modeAfter);
    QFETCH(int, numberAfter);
    QVERIFY(open(records, mode));
    QVERIFY(show(display));
    // Overrides the 1 set by open(), so a row can ask for a record that does not exist.
    mManager->setCurrentInputNumber(number);
    // Fakes a field check that is still waiting, without running one. The rows depend on the entry
    // being there, not on its field.
    if (awaiting)
        mManager->getFieldWaitTable().insert(QStringLiteral("ART"), 5000);
    // No row expects this word, so a call that leaves the argument untouched is noticed.
    QString action = QStringLiteral("unset");
    QCOMPARE(mManager->executeUserInput(action), target);
    QCOMPARE(action, token);
    QCOMPARE(mManager->getState(), modeAfter);
    QCOMPARE(mManager->getCurrentInputNumber(), numberAfter);
}

// Asking is a mere question. Had the first call switched to page 2, the second would find that
// page shown and answer Enter; had it moved on, the number would be 2, as a second record is
// there.
void TestTestReplay::askingTwiceGivesTheSameAnswer()
{
    QVERIFY(open(record(1, "<DataIn><F><PAGE>2</PAGE></F></DataIn>") + record(2, "<DataIn/>"), 1));
    QVERIFY(show(kTabs));
    QString first;
    QString second;
    QCOMPARE(mManager->executeUserInput(first), mManager->executeUserInput(second));
    QCOMPARE(first, second);
    QCOMPARE(mManager->getCurrentInputNumber(), 1);
}

// --- The prepared control -------------------------------------------------------------------------

void TestTestReplay::performNextAction_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("awaiting");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("prepared");    // object name, "" for none
    QTest::addColumn<QString>("barText");
    // True in the rows where the bar's own action is the prepared control, for Enter and for the
    // menu request. Otherwise the user could send something that differs from the script.
    QTest::addColumn<bool>("enterEnabled");
    // Actions are listed before buttons, in the order in which the test collects them.
    QTest::addColumn<QStringList>("enabled"); // display actions and buttons left enabled
    QTest::addColumn<QString>("focus");       // object name of the window's focus widget

    // Two buttons with a field and a value of their own. A record with ACT set to X matches GO; NO
    // has no matching record and serves to show that the rest is disabled.
    const QString button = QStringLiteral(R"(<Button Name="GO" fld="ACT" fmt="F" type="CF" aval="X"/>)"
                                          R"(<Button Name="NO" fld="ACT2" fmt="F" type="CF" aval="Y"/>)");
    // The bar shows the key together with a note that the replay is waiting. Nothing but F5 can be
    // used until the awaited fields are there.
    QTest::newRow("a refresh while fields are awaited prepares F5")
        << "<DataIn><F/></DataIn>" << kKeys << true << "--Wait--" << "F5" << "IN05 - Wait" << false
        << QStringList{"F5"} << "DSP";
    // GO and NO are on the display too and must go off, just like F5 and the bar's Enter.
    QTest::newRow("a function key prepares its action alone")
        << "<DataIn><F><IN03>1</IN03></F></DataIn>" << kKeys + button << false << "Selection" << "F3" << "IN03" << false
        << QStringList{"F3"} << "DSP";
    QTest::newRow("Enter prepares the bar's Enter action; buttons without their value go off")
        << "<DataIn><F><ART>1</ART></F></DataIn>" << kKeys + button << false << "Enter" << "enterAction" << "Enter" << true
        << QStringList{} << "DSP";
    // The token is still Enter, but the control is GO, since its aval X is what the record holds
    // for ACT. The bar's Enter goes off, so the value can only be sent through the button.
    QTest::newRow("a button whose recorded value is its own is prepared and takes the focus")
        << "<DataIn><F><ACT>X</ACT></F></DataIn>" << kKeys + button << false << "Enter" << "GO" << "Enter" << false
        << QStringList{"GO"} << "GO";
    // A menu number has no control of its own on the display. It travels on the Enter action as
    // the property MenuNumber, which the test reads back.
    QTest::newRow("a menu request keeps Enter usable")
        << "<Control type=\"MenuRequest\" mnu=\"42\"/>" << kKeys << false << "Menu" << "enterAction" << "42" << true
        << QStringList{} << "DSP";
    // The wanted page is left on the tab widget as the property TestManager_NextTab. Preparing
    // does not need an action or a button, so the list of enabled ones is empty.
    QTest::newRow("a tab page prepares its tab widget and focuses it")
        << "<DataIn><F><PAGE>2</PAGE></F></DataIn>" << kTabs << false << "Tab" << "TW" << "Tab:TW:2" << false
        << QStringList{} << "TW";
    // Unlike GO, a row button leaves the focus with the display.
    QTest::newRow("a row button is prepared")
        << "<DataIn><ROWS><Record R=\"1\"><OPT>4</OPT></Record></ROWS></DataIn>" << kOptions << false << "Button-Record"
        << "OB4" << "OB4" << false << QStringList{"OB4"} << "DSP";
}

// Runs the preparation once and then looks at the three places it changes: the bar, the display's
// actions and buttons, and the focus stored in the window. The argument false asks for preparing;
// true takes it back, see resetMakesEverythingUsable().
void TestTestReplay::performNextAction()
{
    QFETCH(QString, body);
    QFETCH(QString, display);
    QFETCH(bool, awaiting);
    QFETCH(QString, token);
    QFETCH(QString, prepared);
    QFETCH(QString, barText);
    QFETCH(bool, enterEnabled);
    QFETCH(QStringList, enabled);
    QFETCH(QString, focus);
    QVERIFY(open(record(1, body), 1));
    QVERIFY(show(display));
    if (awaiting)
        mManager->getFieldWaitTable().insert(QStringLiteral("ART"), 5000);
    QCOMPARE(mManager->performNextAction(false), token);
    // Compared by name through a null check, so a row that prepares nothing would fail with a
    // message instead of crashing.
    QObject *next = mManager->getNextActionObject();
    QCOMPARE(next ? next->objectName() : QString(), prepared);
    QCOMPARE(mBar->line.text(), barText);
    QVERIFY(mBar->line.isReadOnly());
    QCOMPARE(mBar->enter.isEnabled(), enterEnabled);
    if (token == QLatin1String("Menu"))
        QCOMPARE(mBar->enter.property("MenuNumber").toString(), QStringLiteral("42"));
    // next is not null here: a failed comparison above leaves the function, and the tab row
    // expects the name TW.
    if (token == QLatin1String("Tab"))
        QCOMPARE(next->property("TestManager_NextTab").toInt(), 2);
    QStringList on;
    for (ZAVAction *action : mScreen->root->findChildren<ZAVAction *>())
        if (action->isEnabled())
            on << action->objectName();
    for (ZAVPushButton *button : mScreen->root->findChildren<ZAVPushButton *>())
        if (button->isEnabled())
            on << button->objectName();
    QCOMPARE(on, enabled);
    // The window keeps the wish for the focus; it is read from there and does not depend on the
    // test window being active on the desktop.
    QVERIFY(mWindow->getFocusWidget());
    QCOMPARE(mWindow->getFocusWidget()->objectName(), focus);
    QCOMPARE(mWindow->getFocusReason(), Qt::MouseFocusReason);
    // The focus widget has to be flagged as changed as well, apart from being stored.
    QVERIFY(mWindow->getChangedStates().testFlag(WidgetStorage::FocusWidget));
}

void TestTestReplay::resetMakesEverythingUsable()
{
    QVERIFY(open(record(1, "<DataIn><F><IN03>1</IN03></F></DataIn>"), 0));
    QVERIFY(show(kKeys + R"(<Button Name="GO" fld="ACT" fmt="F" type="CF" aval="X"/>)"));
    // Preparing F3 switches off F5 and GO. The two checks after it make sure that the reset has
    // something to undo.
    mManager->performNextAction(false);
    QVERIFY(!mScreen->find<ZAVAction>(QStringLiteral("F5"))->isEnabled());
    QVERIFY(!mScreen->find<ZAVPushButton>(QStringLiteral("GO"))->isEnabled());
    // The call with true gives an empty token and forgets the prepared object. Without that the
    // next trigger could act on a control the user no longer expects.
    QCOMPARE(mManager->performNextAction(true), QString());
    QCOMPARE(mManager->getNextActionObject(), nullptr);
    QVERIFY(mScreen->find<ZAVAction>(QStringLiteral("F5"))->isEnabled());
    QVERIFY(mScreen->find<ZAVPushButton>(QStringLiteral("GO"))->isEnabled());
    QVERIFY(mBar->line.text().isEmpty());
    QVERIFY(!mBar->line.isReadOnly());
    QVERIFY(mBar->enter.isEnabled());

    // Without a navigation bar the display takes the focus.
    mWindow->getPtrToolBars()->clear();
    // With the list of tool bars emptied, preparing still finds F3. Just the bar's text and Enter
    // action fall away.
    mManager->performNextAction(false);
    QCOMPARE(mManager->getNextActionObject()->objectName(), QStringLiteral("F3"));
    QCOMPARE(mWindow->getFocusWidget(), mScreen->rootWidget());
}

// --- Trigger and table pass ------------------------------------------------------------------------

void TestTestReplay::triggerWaitsForTheTablePass()
{
    // IN05 makes F5 the record's own key here, so the spy on F5 counts the regular trigger and not
    // a refresh.
    QVERIFY(open(record(1, "<DataIn><F><IN05>1</IN05></F></DataIn>"), 1));
    // Five rows announced and one held: the table stays loading, and the pass has to wait for it.
    QVERIFY(show(kKeys + table(QStringLiteral("T"), {"1"}, 5)));
    auto *view = mScreen->find<ZAVTableView>(QStringLiteral("T"));
    QVERIFY(view && !view->isLoadingFinished());
    mManager->performNextAction(false);
    QSignalSpy fired(mScreen->find<ZAVAction>(QStringLiteral("F5")), &QAction::triggered);
    // Starts the table pass, which cannot finish yet.
    mManager->checkFieldValues(false);
    QVERIFY(mManager->isTablePassRunning());
    // While the pass runs, the trigger is merely remembered. If it fired now, the display would be
    // sent before its table had been checked.
    mManager->triggerTestNextAction();
    QVERIFY(mManager->isTriggerPending());
    QCOMPARE(fired.count(), 0);
    // Releases the pass. Once it is over the remembered trigger fires by itself, without a second
    // call to triggerTestNextAction().
    view->setLoadingFinished();
    ZAV_TRY_COMPARE(fired.count(), 1);
    QVERIFY(!mManager->isTablePassRunning());
    // The table was replayed once the pass had it: enabled again, its cells done.
    QVERIFY(view->isEnabled());
}

// The check wants B1 and the display shows A1, so ART is awaited with a budget of 7000. Each
// refresh takes 5000 off: 7000, 2000, -3000. With the budget below zero the next check gives up,
// and then the record's own key F3 is sent.
void TestTestReplay::triggerRefreshesWhileFieldsAreAwaited()
{
    QVERIFY(open(record(1, "<ART check=\"2\" wait=\"7000\">B1</ART><DataIn><F><IN03>1</IN03></F></DataIn>")
                     + record(2, "<DataIn/>"),
                 1));
    QVERIFY(show(kKeys + kFields));
    // Prepares F3 before the check has put ART on the wait list. The trigger must still choose F5
    // later on.
    mManager->performNextAction(false);
    mManager->checkFieldValues(false);
    QCOMPARE(mManager->getFieldWaitTable().value(QStringLiteral("ART")), 7000);
    QSignalSpy refresh(mScreen->find<ZAVAction>(QStringLiteral("F5")), &QAction::triggered);
    QSignalSpy exit(mScreen->find<ZAVAction>(QStringLiteral("F3")), &QAction::triggered);
    // One trigger gives one refresh, and F3 must stay untouched: sending it now would leave the
    // display before the awaited value had come.
    mManager->triggerTestNextAction();
    ZAV_TRY_COMPARE(refresh.count(), 1);
    QCOMPARE(exit.count(), 0);
    QCOMPARE(mManager->getFieldWaitTable().value(QStringLiteral("ART")), 2000);
    // Sending advances the record again: the refreshed display replays the same record.
    QCOMPARE(mManager->getCurrentInputNumber(), 0);
    // Waits until the trigger has settled, so that a second refresh, if there were one, would show
    // up in the count below.
    ZAV_TRY_VERIFY(!mManager->isTriggerPending());
    QCOMPARE(refresh.count(), 1);

    // The next round takes the budget below zero; the check itself then ends the wait.
    mManager->setCurrentInputNumber(1);
    // The number was put back to 1 by hand, in place of the advance that sending would bring. This
    // round takes 5000 from the remaining 2000.
    mManager->triggerTestNextAction();
    ZAV_TRY_COMPARE(refresh.count(), 2);
    QCOMPARE(mManager->getFieldWaitTable().value(QStringLiteral("ART")), -3000);
    mManager->setCurrentInputNumber(1);
    // The budget of -3000 is used up: the entry is removed instead of renewed, and the mismatch
    // now counts as a failed field check.
    mManager->checkFieldValues(false);
    QVERIFY(mManager->getFieldWaitTable().isEmpty());
    QCOMPARE(mManager->getCurrentResultCode(), int(TestManager::ResultFieldCheck));
    // With the wait list empty the trigger goes to F3 again.
    mManager->triggerTestNextAction();
    ZAV_TRY_COMPARE(exit.count(), 1);
}

// A pass may still be waiting for a table when the next display arrives. The new display must get
// its own pass, and the old one must neither mark cells nor write to the report.
void TestTestReplay::newDisplayEndsTheRunningPass()
{
    QVERIFY(open(record(1, "<row_1_col_QTY check=\"2\">1</row_1_col_QTY><DataIn/>"), 1));
    QVERIFY(show(table(QStringLiteral("T"), {"1"}, 5)));
    // Moved out of the fixture to stay alive: show() would otherwise destroy it together with the
    // table that is examined at the end.
    auto first = std::move(mScreen);
    auto *loading = first->find<ZAVTableView>(QStringLiteral("T"));
    mManager->checkFieldValues(false);
    QVERIFY(mManager->isTablePassRunning());

    // Complete and with disableInc set, this table needs no waiting: its pass is over by the time
    // checkFieldValues() returns.
    QVERIFY(show(table(QStringLiteral("T"), {"1"}), QStringLiteral(" disableInc=\"1\"")));
    mManager->checkFieldValues(false);
    QVERIFY(!mManager->isTablePassRunning());
    // Row 1, column QTY of the script is item (0, 1) of the model: the check counts rows from 1
    // and names the column.
    ZAVDataItem *cell = mScreen->find<ZAVTableView>(QStringLiteral("T"))->getDataModel()->getItem(0, 1);
    QCOMPARE(background(cell), QColor(Qt::green));
    // The first display's pass ended unreported: its table was never replayed.
    QVERIFY(loading->getDataModel()->getItem(0, 1)->isEnabled(0));
    QVERIFY(background(loading->getDataModel()->getItem(0, 1)) != QColor(Qt::green));
    // A second line would mean that the first display had been checked too, since both tables hold
    // the same 1 that the check wants.
    QCOMPARE(report().count(QStringLiteral("row_1_col_QTY=1 - OK")), 1);
}

void TestTestReplay::escapeAbortsAStepByStepReplay()
{
    QVERIFY(open(record(1, "<DataIn><F><IN03>1</IN03></F></DataIn>"), TestManager::StepMode));
    QVERIFY(show(kKeys + kFields));
    mManager->performNextAction(false);
    mManager->checkFieldValues(false);
    QVERIFY(!mScreen->find<ZAVLineEdit>(QStringLiteral("ART"))->isEnabled());
    // Taken before the abort, which closes the report. The finished report has the same name with
    // _OK.html added, as nothing failed in this replay.
    const QString open = mManager->getReportFileName();
    // A field outside the display is enough: the manager sees the key as an event filter, wherever
    // that filter is installed.
    QLineEdit field;
    field.installEventFilter(mManager.get());
    QTest::keyClick(&field, Qt::Key_Escape);
    QCOMPARE(mManager->getState(), int(TestManager::IdleState));
    QVERIFY(!mManager->isReportOpen());
    QVERIFY(QFile::exists(open + QStringLiteral("_OK.html")));
    // The abort has to undo both preparations, the disabled keys of performNextAction() and the
    // disabled fields of checkFieldValues(), and give the bar back to the user.
    QVERIFY(mScreen->find<ZAVAction>(QStringLiteral("F5"))->isEnabled());
    QVERIFY(mScreen->find<ZAVLineEdit>(QStringLiteral("ART"))->isEnabled());
    QVERIFY(mBar->enter.isEnabled());
    QVERIFY(mBar->line.text().isEmpty());
    QVERIFY(!mBar->line.isReadOnly());
}

// --- Fields and tables ------------------------------------------------------------------------------

void TestTestReplay::fieldValues()
{
    // The elements before DataIn are the checks, those inside are the values to write. DOCK and
    // ART match what the display shows; GATE (Gate 9 against Gate 1), URG (J against N) and the
    // direct line fail. LOC, RO and NOTE have values but no check.
    const QString checks = QStringLiteral(
        "<DOCK check=\"2\">Dock 1</DOCK><GATE check=\"2\">Gate 9</GATE><ART check=\"2\">A1</ART>"
        "<URG check=\"2\">J</URG><mDirectLine check=\"1\"/>"
        "<DataIn><F><DOCK>Dock 2</DOCK><GATE>Gate 2</GATE><ART>A9</ART><LOC>L2</LOC><RO>x</RO><URG>J</URG>"
        "<NOTE>first line</NOTE><mDirectLine>7</mDirectLine></F></DataIn>");
    QVERIFY(open(record(1, checks), 1));
    QVERIFY(show(kFields));
    auto *art = mScreen->find<ZAVLineEdit>(QStringLiteral("ART"));
    auto *loc = mScreen->find<ZAVLineEdit>(QStringLiteral("LOC"));
    auto *direct = mScreen->find<ZAVLineEdit>(QStringLiteral("mDirectLine"));
    auto *dock = mScreen->find<ZAVComboBox>(QStringLiteral("DOCK"));
    auto *gate = mScreen->find<ZAVComboBox>(QStringLiteral("GATE"));
    auto *urgent = mScreen->find<ZAVCheckBox>(QStringLiteral("URG"));
    auto *note = mScreen->find<ZAVTextBox>(QStringLiteral("NOTE"));
    QVERIFY(art && loc && direct && dock && gate && urgent && note);
    // A host style stays beside the check colour.
    art->setStyleSheet(QStringLiteral("color: blue;"));
    // ART has a bare declaration, which gets wrapped in QLineEdit { } before the colour rule is
    // added, as the two forms cannot be mixed in one sheet. GATE has a selector already, so the
    // colour rule is simply appended.
    gate->setStyleSheet(QStringLiteral("QComboBox { color: navy; }"));

    mManager->checkFieldValues(false);
    // A matching check: green, and a combo box still gets the record's value; a line edit does not.
    QCOMPARE(dock->styleSheet(), QStringLiteral("QComboBox {background: #8BFF61; }; "));
    // The check compared Dock 1, and after that the record's Dock 2 was written. Writing first
    // would have made the check fail.
    QCOMPARE(dock->currentText(), QStringLiteral("Dock 2"));
    QVERIFY(dock->isModified());
    QCOMPARE(art->styleSheet(), QStringLiteral("QLineEdit { color: blue; } QLineEdit {background: #8BFF61; }; "));
    QCOMPARE(art->text(), QStringLiteral("A1"));
    // A failing check: red, the host's value stays.
    QCOMPARE(gate->styleSheet(), QStringLiteral("QComboBox { color: navy; }QComboBox {background: #FF4400; }; "));
    QCOMPARE(gate->currentText(), QStringLiteral("Gate 1"));
    QCOMPARE(urgent->styleSheet(), QStringLiteral("QCheckBox {background: #FF4400; }; "));
    // The record holds J for URG too, but after the failed check the box keeps the N it came with.
    QCOMPARE(urgent->getCheckValue(), QStringLiteral("N"));
    // Without a check: written and marked; read-only fields keep theirs.
    QCOMPARE(loc->text(), QStringLiteral("L2"));
    QVERIFY(loc->isModified());
    // The recorded x is dropped because the field is read-only.
    QCOMPARE(mScreen->find<ZAVLineEdit>(QStringLiteral("RO"))->text(), QStringLiteral("r"));
    // The direct line stays usable, yet is checked like any field.
    QVERIFY(direct->isEnabled());
    QCOMPARE(direct->styleSheet(), QStringLiteral("QLineEdit {background: #FF4400; }; "));
    // Checked or written, the fields are locked while the replay is on, so the user cannot change
    // what the script has set.
    QVERIFY(!art->isEnabled() && !dock->isEnabled() && !urgent->isEnabled() && !note->isEnabled());
    QCOMPARE(note->toPlainText(), QStringLiteral("first line"));
    QCOMPARE(mManager->getCurrentResultCode(), int(TestManager::ResultFieldCheck));

    // A value already shown is not written again.
    loc->setModified(false);
    // The flag was cleared just before, so writing LOC again would set it and be noticed. DOCK now
    // shows Dock 2 from the first round while its check still wants Dock 1, hence the change from
    // green to red further down.
    mManager->checkFieldValues(false);
    QVERIFY(!loc->isModified());
    // A second check keeps one colour rule beside the host's; the filled box now fails its check.
    QCOMPARE(art->styleSheet(), QStringLiteral("QLineEdit { color: blue; } QLineEdit {background: #8BFF61; }; "));
    QCOMPARE(dock->styleSheet(), QStringLiteral("QComboBox {background: #FF4400; }; "));

    // Enabling keeps the colours and fills the text box again.
    note->setPlainText(QStringLiteral("changed"));
    // The call with true is the way back: the fields are usable again. It does not check again, so
    // the colours stay as the last check left them. The text box alone is seen to be refilled,
    // replacing the text changed by hand.
    mManager->checkFieldValues(true);
    QVERIFY(art->isEnabled() && dock->isEnabled() && urgent->isEnabled() && note->isEnabled());
    QCOMPARE(note->toPlainText(), QStringLiteral("first line"));
    QCOMPARE(dock->styleSheet(), QStringLiteral("QComboBox {background: #FF4400; }; "));
    QCOMPARE(art->styleSheet(), QStringLiteral("QLineEdit { color: blue; } QLineEdit {background: #8BFF61; }; "));
}

// Covers the tree and the number of table replays in one display: the tree must stay usable for
// its recorded row, and two tables must give two row checks.
void TestTestReplay::treeSelectionAndOneTablePass()
{
    QVERIFY(open(record(1, "<DataIn><TRF><Record ID=\"A\"><AUSW>4</AUSW></Record></TRF></DataIn>"
                           "<TableCheck><SubfileRows count=\"1\"/></TableCheck>"),
                 1));
    // Both tables are complete and disableInc is set, so the whole pass runs inside
    // checkFieldValues() and can be judged right after it.
    QVERIFY(show(kOptions + kTree + table(QStringLiteral("T1"), {"1"}) + table(QStringLiteral("T2"), {"2"}),
                 QStringLiteral(" disableInc=\"1\"")));
    auto *tree = mScreen->find<ZAVTreeView>(QStringLiteral("TREE"));
    QVERIFY(tree);
    mManager->checkFieldValues(false);
    QVERIFY(tree->isEnabled());
    // Each table replayed once: one row check each, then the pass is over.
    QVERIFY(!mManager->isTablePassRunning());
    // Each table has one row and the script asks for one, so each reports "Count is 1" once. A
    // table replayed twice would raise the count above 2.
    QCOMPARE(report().count(QStringLiteral("Table row check: </b><span>Count is 1 ")), 2);

    // A display without tables starts no pass.
    QVERIFY(show(kFields));
    mManager->checkFieldValues(false);
    QVERIFY(!mManager->isTablePassRunning());
}

void TestTestReplay::replayTable_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("tableType");
    QTest::addColumn<QStringList>("quantities"); // cell texts of column QTY afterwards
    // One character for each of the two rows; a dash means none of the three colours.
    QTest::addColumn<QString>("colours");        // per row of column QTY: g, r, b(lue) or -
    QTest::addColumn<bool>("disabled");          // the cells were disabled by the cell checks
    QTest::addColumn<QString>("clipboard");      // value of clipboard id K afterwards

    // The checks run on what the host sent: 1 equals 1 gives green, 2 against 9 gives red.
    // Afterwards the record for R="2" replaces the 2 by 8, and the colour stays.
    QTest::newRow("cell checks see the host's cells, then the records are written")
        << "<row_1_col_QTY check=\"2\">1</row_1_col_QTY><row_2_col_QTY check=\"2\">9</row_2_col_QTY>"
           "<DataIn><S><Record R=\"2\"><QTY>8</QTY></Record></S></DataIn>"
        << 0 << QStringList{"1", "8"} << "gr" << true << "";
    // Row 1 changes from 1 to 3, and the written cell is then checked against 5, which gives red.
    // Without the cell pass the cells stay enabled. The clipboard line picks QTY from the row
    // whose ART is A2 and stores its 2 under K.
    QTest::newRow("table type 2: no cell pass, yet the written record is checked")
        << "<row_1_col_QTY check=\"2\">5</row_1_col_QTY><DataIn><S><Record R=\"1\"><QTY>3</QTY></Record></S></DataIn>"
           "<ClipboardInput><TableView><QTY sel=\"ART=A2\">K</QTY></TableView></ClipboardInput>"
        << 2 << QStringList{"3", "2"} << "r-" << false << "2";
    QTest::newRow("a record without a numeric row is skipped")
        << "<DataIn><S><Record R=\"x\"><QTY>8</QTY></Record><Record><QTY>7</QTY></Record></S></DataIn>" << 0
        << QStringList{"1", "2"} << "--" << true << "";
    // R counts from 1, so R="1" means model row 0. R="0" would point before the first row and must
    // not write anything.
    QTest::newRow("a row number of 0 has no cell")
        << "<DataIn><S><Record R=\"0\"><QTY>8</QTY></Record></S></DataIn>" << 0 << QStringList{"1", "2"} << "--" << true
        << "";
    // The selection counts from 0, unlike R: Row 1, Col 1 is the second row's QTY, hence "-b".
    // With a selection recorded, the 8 for the first row is left unwritten.
    QTest::newRow("a recorded selection keeps the values unwritten and selects blue")
        << "<DataIn><S><Record R=\"1\"><QTY>8</QTY></Record></S></DataIn>"
           "<TableSelection><SelectionModel><Index><Row>1</Row><Col>1</Col></Index></SelectionModel></TableSelection>"
        << 0 << QStringList{"1", "2"} << "-b" << true << "";
}

// Calls the replay of one table directly, without the pass around it, so the table type can be
// chosen freely and the result is there when the call returns.
void TestTestReplay::replayTable()
{
    QFETCH(QString, body);
    QFETCH(int, tableType);
    QFETCH(QStringList, quantities);
    QFETCH(QString, colours);
    QFETCH(bool, disabled);
    QFETCH(QString, clipboard);
    QVERIFY(open(record(1, body), 1));
    QVERIFY(show(table(QStringLiteral("T"), {"1", "2"})));
    auto *view = mScreen->find<ZAVTableView>(QStringLiteral("T"));
    QVERIFY(view);
    ZAVDataModel *model = view->getDataModel();
    // Starts with an invalid index to show that old content is cleared: the size must equal the
    // number of blue cells, so 0 in most rows and 1 in the selection row.
    QList<QModelIndex> selection{QModelIndex()};
    mManager->replayTable(view, model, &selection, tableType);
    for (int row = 0; row < 2; ++row) {
        ZAVDataItem *cell = model->getItem(row, 1);
        QCOMPARE(cell->childText(true).trimmed(), quantities.at(row));
        // Read per cell; the last branch rules out all three marking colours instead of expecting
        // a particular one.
        const QColor colour = background(cell);
        const QChar expected = colours.at(row);
        if (expected == QLatin1Char('g'))
            QCOMPARE(colour, QColor(Qt::green));
        else if (expected == QLatin1Char('r'))
            QCOMPARE(colour, QColor(Qt::red));
        else if (expected == QLatin1Char('b'))
            QCOMPARE(colour, QColor(Qt::darkBlue));
        else
            QVERIFY(colour != QColor(Qt::green) && colour != QColor(Qt::red) && colour != QColor(Qt::darkBlue));
        QCOMPARE(!cell->isEnabled(0), disabled);
    }
    QCOMPARE(selection.size(), colours.count(QLatin1Char('b')));
    // Looks up K in each row. Where the script fills no clipboard the value is empty, as for a
    // missing key.
    QCOMPARE(mManager->getClipboard().value(QStringLiteral("K")), clipboard);
}

// --- Lists, sequences, start ------------------------------------------------------------------------

void TestTestReplay::scriptList_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("pattern"); // below the folder; "" names the folder itself
    QTest::addColumn<QStringList>("expected");
    // T2 is written before T1, so the expected order comes from the names and not from the time of
    // creation. notes.txt has to be left out.
    const QStringList set{"T2.xml", "T1.xml", "notes.txt"};
    QTest::newRow("a folder: its scripts in name order") << set << "" << QStringList{"T1.xml", "T2.xml"};
    QTest::newRow("T2*: from T2 on") << set << "/T2*" << QStringList{"T2.xml"};
    // The pattern marks where to begin; it does not filter. T2.xml does not match T1* but follows
    // the first match and is taken along.
    QTest::newRow("T1*: from T1 on") << set << "/T1*" << QStringList{"T1.xml", "T2.xml"};
    QTest::newRow("X*: nothing") << set << "/X*" << QStringList{};
    // C1.xml follows B1.xml and is included although it does not begin with B, while A1.xml lies
    // before the start.
    QTest::newRow("B*: from the middle on, whatever the names after it")
        << QStringList{"A1.xml", "B1.xml", "C1.xml"} << "/B*" << QStringList{"B1.xml", "C1.xml"};
    QTest::newRow("an empty folder") << QStringList{} << "" << QStringList{};
}

void TestTestReplay::scriptList()
{
    QFETCH(QStringList, files);
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    const QString folder = path(QStringLiteral("scripts"));
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : files)
        QVERIFY(writeFile(folder + QLatin1Char('/') + name, scriptText(QString())));
    QStringList paths;
    // canonicalFilePath() gives an empty string for a missing file, so the files have to be
    // written first.
    for (const QString &name : expected)
        paths << QFileInfo(folder + QLatin1Char('/') + name).canonicalFilePath();
    QCOMPARE(TestManager::getTestScriptList(folder + pattern), paths.join(QLatin1Char(';')));
    // Anything else comes back as it is; a pattern in a missing folder gives the folder.
    QCOMPARE(TestManager::getTestScriptList(QStringLiteral("a.xml;b.xml")), QStringLiteral("a.xml;b.xml"));
    // The folder does not exist, so there is nothing to list; the part behind the last slash is
    // cut off and the folder's path remains.
    QCOMPARE(TestManager::getTestScriptList(path(QStringLiteral("none/X*"))), path(QStringLiteral("none")));
}

void TestTestReplay::sequence_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("withSession");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("resultCode");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<bool>("requested");
    // The messages appear by their ids: PGM3318 after a passed run, PGM3319 after a failed one.
    QTest::addColumn<QStringList>("boxes");

    // The first entry is the script that has just run. It is taken off, and the others are handed
    // to the next session.
    QTest::newRow("the next script in a new session") << "a;b;c" << true << 2 << 0 << "b;c" << true << QStringList{};
    // The finished script is removed wherever it stands in the list, so a;b;a leaves just b and
    // the sequence cannot go round in circles.
    QTest::newRow("a repeated first script is dropped") << "a;b;a" << true << 1 << 0 << "b" << true << QStringList{};
    // With a gone, the empty entry would be the next script; it is skipped so that b leads the
    // list. In the following row the empty entry lies behind b and is kept.
    QTest::newRow("an empty entry adds nothing at the start") << "a;;b" << true << 1 << 0 << "b" << true << QStringList{};
    QTest::newRow("an empty entry later stays") << "a;b;;c" << true << 1 << 0 << "b;;c" << true << QStringList{};
    QTest::newRow("the last script in mode 2: passed") << "a" << true << 2 << 0 << "" << false << QStringList{"PGM3318"};
    QTest::newRow("the last script in mode 2: failed") << "a" << true << 2 << -2002 << "" << false << QStringList{"PGM3319"};
    QTest::newRow("the last script in mode 1: no message") << "a" << true << 1 << -2002 << "" << false << QStringList{};
    // The scripts b and c remain in the list, but no session is requested for them, and the
    // closing message comes although the list is not empty.
    QTest::newRow("started in a running session: only the first runs")
        << "a;b;c" << false << 0 << 0 << "b;c" << false << QStringList{"PGM3318"};
}

// Puts the manager in the state at the end of a script and lets it decide what follows: a new
// session for the rest of the list or a closing message.
void TestTestReplay::sequence()
{
    QFETCH(QString, list);
    QFETCH(bool, withSession);
    QFETCH(int, mode);
    QFETCH(int, resultCode);
    QFETCH(QString, rest);
    QFETCH(bool, requested);
    QFETCH(QStringList, boxes);
    QVERIFY(open(record(1, "<DataIn><F><IN03>1</IN03></F></DataIn>"), mode, withSession));
    QVERIFY(show(kKeys));
    // Deliberately stale settings: TestXML and Testmodus have to be replaced, TestSequenz removed,
    // and Language passed on unchanged. Testmodus comes as text and must leave as an integer.
    mManager->setSettingsSource([] {
        return Parameters{{QStringLiteral("Language"), QStringLiteral("ENU")}, {QStringLiteral("TestSequenz"), 5},
                          {QStringLiteral("TestXML"), QStringLiteral("old")}, {QStringLiteral("Testmodus"), QStringLiteral("9")}};
    });
    mManager->setTestXml(list);
    mManager->setResultCode(resultCode);
    mManager->getClipboard().insert(QStringLiteral("ORDER"), QStringLiteral("4711"));
    // Disables F5, so that the last block can tell whether the display was given back.
    mManager->performNextAction(false);
    // Set up before the call, since the request is emitted while startTestSequence() runs.
    QSignalSpy sessions(mManager.get(), &TestManager::createTestSession);
    mManager->startTestSequence();

    QCOMPARE(mManager->getState(), int(TestManager::IdleState));
    QCOMPARE(mManager->getTestXml(), rest);
    QCOMPARE(mBoxes, boxes);
    QCOMPARE(sessions.count(), requested ? 1 : 0);
    if (requested) {
        const Parameters next = sessions.first().first().value<Parameters>();
        QCOMPARE(next.value(QStringLiteral("TestXML")).toString(), rest);
        QCOMPARE(next.value(QStringLiteral("Testmodus")).type(), QVariant::Int);
        QCOMPARE(next.value(QStringLiteral("Testmodus")).toInt(), mode);
        QVERIFY(!next.contains(QStringLiteral("TestSequenz")));
        QCOMPARE(next.value(QStringLiteral("Language")).toString(), QStringLiteral("ENU"));
    }
    // The clipboard travels in the session file and is gone from memory.
    QVERIFY(mManager->getClipboard().isEmpty());
    // Memory was just found empty, so the value can only come from the session file. This is how a
    // following script gets what an earlier one stored.
    mManager->loadClipboardFromSession(true);
    QCOMPARE(mManager->getClipboard().value(QStringLiteral("ORDER")), QStringLiteral("4711"));
    // A script run inside the session hands the display back.
    if (!withSession) {
        QVERIFY(mScreen->find<ZAVAction>(QStringLiteral("F5"))->isEnabled());
        QCOMPARE(mManager->getNextActionObject(), nullptr);
    }
    // A session opened for the script ends with it. One that the user was working in has to stay.
    QCOMPARE(mManager->isSessionToEnd(), withSession);
}

void TestTestReplay::execution_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("mode");
    // 0 asks for a new session, 1 for the running one.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("renumber");
    QTest::addColumn<QStringList>("boxes");   // messages before the user cancels
    QTest::addColumn<int>("requested");       // createTestSession emitted
    // 4 is the idle state: the manager stays in it when a new session takes over the replay and
    // when the start is refused. Otherwise the state equals the chosen mode.
    QTest::addColumn<int>("stateAfter");
    QTest::addColumn<int>("numberAfter");

    const QStringList none;
    // The start number 2 is not used here, it travels to the new session as TestSequenz.
    QTest::newRow("a new session, step mode") << "ex.xml" << "0" << "0" << "2" << false << none << 1 << 4 << 1;
    // After the message the dialog comes up again; the answer below cancels it, so nothing is
    // started.
    QTest::newRow("a missing script is named") << "nope.xml" << "0" << "1" << "1" << false
                                               << QStringList{"KRT2210"} << 0 << 4 << 1;
    QTest::newRow("two scripts of the folder are fine") << "ex.xml;ex2.xml" << "0" << "0" << "1" << false << none << 1
                                                        << 4 << 1;
    QTest::newRow("a second one missing is not") << "ex.xml;nope.xml" << "0" << "0" << "1" << false
                                                 << QStringList{"KRT2210"} << 0 << 4 << 1;
    // No file begins with zz. A pattern is not checked against the folder at this point and goes
    // into the request as typed.
    QTest::newRow("a pattern is accepted whatever the files") << "zz*" << "0" << "0" << "1" << false << none << 1 << 4
                                                              << 1;
    QTest::newRow("a start that is no number, also for a new session")
        << "ex.xml" << "0" << "0" << "x" << false << QStringList{"PGM3060 - KRT0642"} << 0 << 4 << 1;
    QTest::newRow("this session, step mode, the first record") << "ex.xml" << "0" << "1" << "1" << false << none << 0
                                                               << 0 << 1;
    QTest::newRow("this session from record 2 (ui), mode 2 triggers at once")
        << "ex.xml" << "2" << "1" << "2" << false << none << 0 << 2 << 2;
    // Record 3 belongs to E|G while D|F is shown. A replay in the running session has to begin on
    // the display in front of the user, so the start is refused and both displays are named.
    QTest::newRow("a start record of another display")
        << "ex.xml" << "0" << "1" << "3" << false << QStringList{"PGM3060 - KRT0642 (EG <> D|F)"} << 0 << 4 << 1;
    // A missing record has no display, which leaves the first place in the message empty.
    QTest::newRow("a start record that is missing")
        << "ex.xml" << "0" << "1" << "9" << false << QStringList{"PGM3060 - KRT0642 ( <> D|F)"} << 0 << 4 << 1;
    // The script has the records 1 and 4. Renumbering turns 4 into 2, and only then is there a
    // record 2 to start from.
    QTest::newRow("renumbered first") << "gaps.xml" << "0" << "1" << "2" << true << none << 0 << 0 << 2;
}

// Does not use open(): testStartExecution() opens the script itself after the dialog. The manager
// is created before show(), so the display reaches it.
void TestTestReplay::execution()
{
    QFETCH(QString, fileName);
    QFETCH(QString, mode);
    QFETCH(QString, where);
    QFETCH(QString, start);
    QFETCH(bool, renumber);
    QFETCH(QStringList, boxes);
    QFETCH(int, requested);
    QFETCH(int, stateAfter);
    QFETCH(int, numberAfter);

    Parameters parameters{{QStringLiteral("SessionID"), QStringLiteral("S1")}, {QStringLiteral("StartType"), QStringLiteral("KRT")}};
    mManager = std::make_unique<TestManager>(parameters, mConfig.get());
    mManager->setCurrentWindow(mWindow.get());
    mManager->setSettingsSource([] { return Parameters{{QStringLiteral("Language"), QStringLiteral("ENU")}}; });
    QVERIFY(show(kKeys));
    // Asked from the manager, so files are written where it will look for them. File names are
    // appended without a slash, so the path has to end with one.
    const QString scripts = mManager->getScriptDirectory();
    QVERIFY(QDir().mkpath(scripts));
    const QString records = record(1, "<DataIn><F><IN03>1</IN03></F></DataIn>")
        + record(2, "<DataIn><F><IN05>1</IN05></F></DataIn>") + record(3, "<DataIn/>", QStringLiteral("E|G"));
    QVERIFY(writeFile(scripts + QStringLiteral("ex.xml"), scriptText(records)));
    QVERIFY(writeFile(scripts + QStringLiteral("ex2.xml"), scriptText(records)));
    // Record 1 belongs to X|Y and record 4 to D|F. The display of the renumbered record 2
    // therefore proves that the old 4 moved there.
    QVERIFY(writeFile(scripts + QStringLiteral("gaps.xml"),
                      scriptText("<TestCaseContinue>4</TestCaseContinue>" + record(1, "<DataIn/>", "X|Y")
                                 + record(4, "<DataIn><F><IN03>1</IN03></F></DataIn>"))));

    int shown = 0;
    // Fills in the dialog as a user would. The object names are the link to the real dialog:
    // renaming a field there makes findChild() return null here.
    mAnswer = [&](QDialog *dialog) {
        auto *execution = qobject_cast<TestExecutionDialog *>(dialog);
        // Refused input brings the dialog back. Without the counter the same wrong entries would
        // be accepted again and again, and the test would not end.
        if (!execution || shown++ > 0)
            return int(QDialog::Rejected); // the second showing is cancelled
        dialog->findChild<QLineEdit *>(QStringLiteral("objFilename"))->setText(fileName);
        auto *type = dialog->findChild<QComboBox *>(QStringLiteral("objStarttyp"));
        // Chosen by the data behind the entry, not by its text, which may be translated.
        type->setCurrentIndex(type->findData(mode));
        auto *session = dialog->findChild<QComboBox *>(QStringLiteral("objStartSession"));
        session->setCurrentIndex(session->findData(where));
        dialog->findChild<QLineEdit *>(QStringLiteral("objStart"))->setText(start);
        dialog->findChild<QCheckBox *>(QStringLiteral("objEnumerate"))->setChecked(renumber);
        return int(QDialog::Accepted);
    };
    QSignalSpy sessions(mManager.get(), &TestManager::createTestSession);
    // Counts F5, the key of record 2. Both spies have to exist before the start, as mode 2
    // triggers within the call.
    QSignalSpy exits(mScreen->find<ZAVAction>(QStringLiteral("F5")), &QAction::triggered);
    mManager->testStartExecution();

    QCOMPARE(mBoxes, boxes);
    QCOMPARE(sessions.count(), requested);
    if (requested) {
        const Parameters next = sessions.first().first().value<Parameters>();
        // A single existing script is passed on with its full path. "ex.xml;ex2.xml" and "zz*" are
        // not files under that name and stay as typed.
        const QString expected = QFileInfo::exists(scripts + fileName) ? scripts + fileName : fileName;
        QCOMPARE(next.value(QStringLiteral("TestXML")).toString(), expected);
        QCOMPARE(next.value(QStringLiteral("Testmodus")).toString(), mode);
        // The line edit delivers text, but the start number must arrive as an integer.
        QCOMPARE(next.value(QStringLiteral("TestSequenz")).type(), QVariant::Int);
        QCOMPARE(next.value(QStringLiteral("TestSequenz")).toInt(), start.toInt());
        QCOMPARE(next.value(QStringLiteral("Language")).toString(), QStringLiteral("ENU"));
    }
    QCOMPARE(mManager->getState(), stateAfter);
    // In the idle rows no replay was started here, so there is no report and no prepared control
    // to look at.
    if (stateAfter == TestManager::IdleState)
        return;
    QVERIFY(mManager->isReportOpen());
    QCOMPARE(mManager->getCurrentInputNumber(), numberAfter);
    QCOMPARE(mManager->getStartInputNumber(), numberAfter);
    QVERIFY(mManager->getNextActionObject());
    // Renumbering changes the script on disk, so the result is read back from the file and not
    // from the manager.
    if (renumber) {
        QString display;
        QVERIFY(TestManager::readTestScriptValue(scripts + fileName, QStringLiteral("UserInput_000002"), &display,
                                                 QStringLiteral("display")));
        QCOMPARE(display, QStringLiteral("D|F"));
    }
    if (mode == QLatin1String("2")) {
        // Record 2 asks for F5; mode 2 triggers it at once.
        QCOMPARE(exits.count(), 1);
        // Still F5 after the trigger, as no new display has arrived to prepare the next step.
        QCOMPARE(mManager->getNextActionObject()->objectName(), QStringLiteral("F5"));
    } else {
        QCOMPARE(exits.count(), 0);
    }
}

// Supplies main() with the application object that the widgets need. The include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTestReplay)
#include "tst_testreplay.moc"
