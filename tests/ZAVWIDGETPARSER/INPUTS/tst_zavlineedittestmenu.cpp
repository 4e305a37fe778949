// The line edit's menu while a test is recorded, and its test-recording commands against the
// recording fake of the test manager: the entries by the field's state and the test clipboard,
// the check and waiting entries, clipboard ids and parameters with their questions, put-ins,
// system values and comparisons.

#include "widgettestsupport.h"

#include "recordingtestmanager.h"
#include "zavlineedit.h"

#include <QAction>
#include <QMenu>
#include <QTest>

using namespace WidgetTest;

namespace {

// Every action of a menu and its submenus by object name, depth first.
QList<QAction *> allActions(QMenu *menu)
{
    // The list keeps the order in which the menu shows its entries, because the tests compare
    // whole lists and take entries by position.
    QList<QAction *> out;
    for (QAction *action : menu->actions()) {
        // An action that opens a submenu is replaced by that submenu's entries, so it never
        // appears in the list itself, whatever its object name.
        if (action->menu())
            out += allActions(action->menu());
        else if (!action->isSeparator() && !action->objectName().isEmpty())
            out << action;
    }
    return out;
}

// The prefix filter drops the standard edit entries. Names that occur more than once are kept, so
// a test can expect TestClipboardCompare twice for one clipboard item.
QStringList names(QMenu *menu)
{
    QStringList out;
    for (QAction *action : allActions(menu)) {
        if (action->objectName().startsWith(QLatin1String("Test")))
            out << action->objectName();
    }
    return out;
}

// Several entries may share one object name; a dynamic property then tells them apart. The first
// match in menu order wins. The result is null when nothing matches, so a test that triggers an
// entry relies on it being there.
QAction *find(QMenu *menu, const QString &name, const char *property = nullptr)
{
    for (QAction *action : allActions(menu)) {
        if (action->objectName() == name && (!property || action->property(property).isValid()))
            return action;
    }
    return nullptr;
}

} // namespace

// Each test drives one line edit named ART and reads back what it did from the call list of the
// recording manager. Qt Test runs init and cleanup around every test method and every data row, so
// no recorded call, answer or message carries over.
class TestZAVLineEditTestMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void outsideARecordingOnlyTheStandardMenu();
    void entries_data();
    void entries();
    void checkDigits_data();
    void checkDigits();
    void checkEntries();
    void passwordRecordsNoValue();
    void waiting();
    void clipboardIdAskedAgain();
    void parameterAndPutIn();
    void systemValueAndCompare();
    void tolerance();

private:
    // Returns null when the XML does not parse or holds no such line edit, which is why callers
    // verify the pointer before they use it.
    ZAVLineEdit *field(const QString &attrs);

    std::unique_ptr<Screen> mScreen;
    std::unique_ptr<RecordingTestManager> mManager;
    // Used from the front, one text per question. An empty text in the list is an answer of its
    // own and differs from an empty list, which cancels.
    QStringList mAnswers;
    // Each entry is the question's label and its preset text joined by a bar, as in "PGM2745|ART".
    QStringList mQuestions;
    QStringList mMessages;
};

void TestZAVLineEditTestMenu::init()
{
    mScreen = std::make_unique<Screen>();
    mManager = std::make_unique<RecordingTestManager>();
    mAnswers.clear();
    mQuestions.clear();
    mMessages.clear();
    // A question answers the next prepared text; "<cancel>" or none cancels it.
    ZAVLineEdit::setQuestionHandler([this](const QString &, const QString &label, const QString &text, bool *ok) {
        // Recorded before the answer is chosen, so a cancelled question counts as asked too.
        mQuestions << label + QLatin1Char('|') + text;
        // Cancelling when no answer is left also ends a command that keeps asking after a refusal;
        // without it such a loop would never return.
        const QString answer = mAnswers.isEmpty() ? QStringLiteral("<cancel>") : mAnswers.takeFirst();
        *ok = answer != QLatin1String("<cancel>");
        return *ok ? answer : QString();
    });
    // Only the message text is kept; the first argument is ignored here as it is for questions.
    ZAVLineEdit::setMessageHandler([this](const QString &, const QString &text) { mMessages << text; });
}

void TestZAVLineEditTestMenu::cleanup()
{
    // The handlers are static and capture this test object, so they are emptied before the objects
    // they serve go away.
    ZAVLineEdit::setQuestionHandler({});
    ZAVLineEdit::setMessageHandler({});
    // The line edit was given a bare pointer to the manager, so the screen goes first and the
    // manager after it.
    mScreen.reset();
    mManager.reset();
}

ZAVLineEdit *TestZAVLineEditTestMenu::field(const QString &attrs)
{
    // The name and field are fixed to ART, which is why ART stands in every recorded call. The
    // attributes passed in add the type, the text and the state under test.
    if (!mScreen->parse(QStringLiteral(R"(<SubDisplay><LineEdit Name="ART" fld="ART" fmt="REC" %1/></SubDisplay>)")
                            .arg(attrs)))
        return nullptr;
    auto *line = mScreen->find<ZAVLineEdit>(QStringLiteral("ART"));
    if (line)
        line->setTestManager(mManager.get());
    return line;
}

void TestZAVLineEditTestMenu::outsideARecordingOnlyTheStandardMenu()
{
    ZAVLineEdit *line = field(QStringLiteral(R"(type="2" T="x")"));
    QVERIFY(line);
    // The other tests leave the state as the fake starts with it and do get test entries; state 0
    // is what takes them away here.
    mManager->setState(0);
    // The caller owns the built menu, so each test holds it in a unique_ptr.
    std::unique_ptr<QMenu> menu(line->buildContextMenu());
    QVERIFY(names(menu.get()).isEmpty());
    QVERIFY(menu->styleSheet().isEmpty());
}

void TestZAVLineEditTestMenu::entries_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QStringList>("expected");

    // These three come first in every expected list, because the comparison covers the order as
    // well as the names.
    const QStringList checks{"TestValueNotRequired", "TestValueTheSame", "TestValueFilled"};
    const QStringList system{"TestClipboardSystemUserName", "TestClipboardSystemSessionID",
                             "TestClipboardSystemHoldingNumber", "TestClipboardSystemCompanyNumber"};
    // The single clipboard item gives one put-in entry but two compare entries: one for equality
    // and one with a tolerance, both under the same object name.
    QTest::newRow("empty field: no add-to-clipboard entries")
        << R"(type="2")"
        << checks + QStringList{"TestDoNotUseClipboard", "TestClipboardParameter", "TestPutInFromClipboard",
                                "TestClipboardCompare", "TestClipboardCompare"}
               + system;
    QTest::newRow("filled field")
        << R"(type="2" T="A1")"
        << checks + QStringList{"TestAddToClipboard", "TestAddToClipboard(0-9)", "TestDoNotUseClipboard",
                                "TestClipboardParameter", "TestPutInFromClipboard", "TestClipboardCompare",
                                "TestClipboardCompare"}
               + system;
    // The field is filled and the clipboard has an item, yet neither brings an entry beyond the
    // checks.
    QTest::newRow("password: the checks alone") << R"(type="2" pwd="1" T="secret")" << checks;
    // The entries that would change the field are gone: parameter, put-in and system values. Those
    // that only read its text stay.
    QTest::newRow("read only: compare and checks remain")
        << R"(type="2" ro="1" T="A1")"
        << checks + QStringList{"TestAddToClipboard", "TestAddToClipboard(0-9)", "TestClipboardCompare",
                                "TestClipboardCompare"};
}

void TestZAVLineEditTestMenu::entries()
{
    QFETCH(QString, attrs);
    QFETCH(QStringList, expected);

    ZAVLineEdit *line = field(attrs);
    QVERIFY(line);
    // Inserted before the menu is built, since the entries are made from the clipboard at that
    // moment. "A-12" is not all digits, so no check digit entry joins the expected names.
    mManager->getClipboard().insert(QStringLiteral("LOC"), QStringLiteral("A-12"));
    std::unique_ptr<QMenu> menu(line->buildContextMenu());
    QCOMPARE(names(menu.get()), expected);
    QVERIFY(menu->styleSheet().contains(QStringLiteral("#CCCCFF")));
}

void TestZAVLineEditTestMenu::checkDigits_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("digits");

    QTest::newRow("letters") << "12A" << false;
    // The value is judged as text made of digits, so leading zeros do not matter.
    QTest::newRow("leading zeros") << "000123" << true;
    QTest::newRow("twelve digits") << "123456789012" << true;
    // Twenty digits is the longest value accepted. This one is already larger than a signed 64-bit
    // integer can hold, and one more digit in the next row turns the answer to no.
    QTest::newRow("twenty digits") << "12345678901234567890" << true;
    QTest::newRow("twenty-one digits") << "123456789012345678901" << false;
}

void TestZAVLineEditTestMenu::checkDigits()
{
    QFETCH(QString, value);
    QFETCH(bool, digits);

    ZAVLineEdit *line = field(QStringLiteral(R"(type="2")"));
    QVERIFY(line);
    // Only the value of A varies. B and C are single digits in every row, so they always get a
    // check digit entry and give the fixed part of the count.
    mManager->getClipboard().insert(QStringLiteral("A"), value);
    mManager->getClipboard().insert(QStringLiteral("B"), QStringLiteral("7"));
    mManager->getClipboard().insert(QStringLiteral("C"), QStringLiteral("8"));
    std::unique_ptr<QMenu> menu(line->buildContextMenu());
    QList<QAction *> puts;
    QList<QAction *> firstDigits;
    for (QAction *action : allActions(menu.get())) {
        if (action->objectName() == QLatin1String("TestPutInFromClipboard"))
            puts << action;
        if (action->objectName() == QLatin1String("TestPutInFromClipboard_add_checkdigit"))
            firstDigits << action;
    }
    // The plain put-in entry exists for every item, whatever its value looks like.
    QCOMPARE(puts.size(), 3);
    QCOMPARE(puts.at(0)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+1")));
    QCOMPARE(puts.at(2)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+3")));
    QCOMPARE(puts.at(0)->property("TestPutInFromClipboard").toString(), QStringLiteral("A"));
    // With "12A" only B and C qualify, which gives 2; with "000123" all three do.
    QCOMPARE(firstDigits.size(), digits ? 3 : 2);
    // The last entry belongs to C and keeps the number 3 even when A has no check digit entry. The
    // shortcut follows the item's place in the clipboard, not the count of such entries.
    QCOMPARE(firstDigits.last()->shortcut(), QKeySequence(QStringLiteral("Ctrl+3")));
}

void TestZAVLineEditTestMenu::checkEntries()
{
    ZAVLineEdit *line = field(QStringLiteral(R"(type="6" sz="5" d="2" ec="J" T="12.5")"));
    QVERIFY(line);
    std::unique_ptr<QMenu> menu(line->buildContextMenu());
    // With nothing recorded yet, "not required" is the entry that shows the check mark.
    QVERIFY(find(menu.get(), QStringLiteral("TestValueNotRequired"))->isChecked());
    find(menu.get(), QStringLiteral("TestValueFilled"))->trigger();
    // The parts are field, value, check and waiting time. The text 12.5 is recorded as 12.50
    // because the field has two decimals; check 1 stands for "filled" and 2, further down, for
    // "the same".
    QCOMPARE(mManager->calls.last(), QStringLiteral("setTestValue|ART|12.50|1|0|"));

    // The menu is built again because the check marks are set while it is built; the old menu
    // would still show the former state.
    menu.reset(line->buildContextMenu());
    QVERIFY(find(menu.get(), QStringLiteral("TestValueFilled"))->isChecked());
    QVERIFY(!find(menu.get(), QStringLiteral("TestValueNotRequired"))->isChecked());
    // The test manager's shortcut reaches the same command.
    line->testManagerMenuAction(QStringLiteral("TestValueTheSame"));
    QCOMPARE(mManager->calls.last(), QStringLiteral("setTestValue|ART|12.50|2|0|"));
}

void TestZAVLineEditTestMenu::passwordRecordsNoValue()
{
    ZAVLineEdit *line = field(QStringLiteral(R"(type="2" pwd="1" T="secret")"));
    QVERIFY(line);
    // Without an item to put in, the silence of the put-in command below would prove nothing about
    // passwords.
    mManager->getClipboard().insert(QStringLiteral("LOC"), QStringLiteral("A-12"));
    line->testManagerMenuAction(QStringLiteral("TestValueTheSame"));
    // The value between the bars is empty: the check is recorded, but the password text is not.
    QCOMPARE(mManager->calls.last(), QStringLiteral("setTestValue|ART||2|0|"));
    // Commands the test manager's shortcuts could reach do nothing for a password.
    const int before = mManager->calls.size();
    // An answer is ready, so a question would succeed if it were asked; the empty question list
    // then shows that the command stopped before asking.
    mAnswers = QStringList{QStringLiteral("LOC")};
    line->testManagerMenuAction(QStringLiteral("TestAddToClipboard"));
    line->testManagerMenuAction(QStringLiteral("TestPutInFromClipboard"), QStringLiteral("LOC"));
    QCOMPARE(mManager->calls.size(), before);
    QVERIFY(mQuestions.isEmpty());
    QCOMPARE(line->text(), QStringLiteral("secret"));
}

void TestZAVLineEditTestMenu::waiting()
{
    ZAVLineEdit *line = field(QStringLiteral(R"(type="2" T="abc")"));
    QVERIFY(line);
    // The flag stays on for the whole test, so the entry missing now and present at the end
    // depends on the recorded value alone.
    mManager->setF5Display(true);
    std::unique_ptr<QMenu> menu(line->buildContextMenu());
    QVERIFY(!find(menu.get(), QStringLiteral("TestAddToWaiting")));   // nothing recorded yet

    line->testManagerMenuAction(QStringLiteral("TestAddToWaiting"));
    // The command works without a menu entry and without an earlier record: it records "the same"
    // (2) together with a waiting time of 60000.
    QCOMPARE(mManager->calls.last(), QStringLiteral("setTestValue|ART|abc|2|60000|"));
    menu.reset(line->buildContextMenu());
    QAction *remove = find(menu.get(), QStringLiteral("TestRemoveWaiting"));
    QVERIFY(remove);
    // Only the start of the number is compared, so the rest of the label may change freely.
    QVERIFY(remove->text().contains(QStringLiteral(" (60")));
    QCOMPARE(remove->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+E")));
    remove->trigger();
    // Removing the wait sets the time back to 0 and leaves check 2 in place. The field therefore
    // still has a record, and the rebuilt menu offers to add a wait again.
    QCOMPARE(mManager->calls.last(), QStringLiteral("setTestValue|ART|abc|2|0|"));
    menu.reset(line->buildContextMenu());
    QVERIFY(find(menu.get(), QStringLiteral("TestAddToWaiting")));
}

void TestZAVLineEditTestMenu::clipboardIdAskedAgain()
{
    ZAVLineEdit *line = field(QStringLiteral(R"(type="2" T="A1-7")"));
    QVERIFY(line);
    mManager->acceptClipboardIds = false;
    // The first id is refused and the question comes again; the cancel then ends the command. That
    // makes two questions, but one message and one call.
    mAnswers = QStringList{QStringLiteral("bad"), QStringLiteral("<cancel>")};
    line->testManagerMenuAction(QStringLiteral("TestAddToClipboard(0-9)"));
    QCOMPARE(mQuestions, (QStringList{"PGM2745|ART", "PGM2745|ART"}));
    QCOMPARE(mMessages, QStringList{"KRT0504"});
    // The whole text A1-7 goes to the manager, and the final 1 marks the digits-only command; the
    // plain command sends 0.
    QCOMPARE(mManager->calls, QStringList{"clipboardInput|ART|bad|A1-7|1"});

    // An empty id ends the command as cancel does.
    mQuestions.clear();
    // The question is confirmed with an empty text here. The answer list being empty afterwards
    // shows that this text was really taken.
    mAnswers = QStringList{QString()};
    line->testManagerMenuAction(QStringLiteral("TestAddToClipboard"));
    QCOMPARE(mQuestions, QStringList{"PGM2745|ART"});
    QCOMPARE(mManager->calls.size(), 1);
    QVERIFY(mAnswers.isEmpty());

    mManager->acceptClipboardIds = true;
    mAnswers = QStringList{QStringLiteral("LOC")};
    line->testManagerMenuAction(QStringLiteral("TestAddToClipboard"));
    QCOMPARE(mManager->calls.last(), QStringLiteral("clipboardInput|ART|LOC|A1-7|0"));
}

void TestZAVLineEditTestMenu::parameterAndPutIn()
{
    ZAVLineEdit *line = field(QStringLiteral(R"(type="2" T="old")"));
    QVERIFY(line);
    // For the parameter command a non-empty answer from the manager means refusal; for a put-in
    // the same member supplies the new text of the field.
    mManager->clipboardAnswer = QStringLiteral("refused");
    mAnswers = QStringList{QStringLiteral("P1"), QStringLiteral("<cancel>")};
    line->testManagerMenuAction(QStringLiteral("TestClipboardParameter"));
    QCOMPARE(mMessages, QStringList{"KRT0504"});
    // A refused and then cancelled parameter must leave the field unmodified; the accepted one
    // below marks it modified.
    QVERIFY(!line->isModified());
    mManager->clipboardAnswer.clear();
    mAnswers = QStringList{QStringLiteral("P2")};
    line->testManagerMenuAction(QStringLiteral("TestClipboardParameter"));
    QVERIFY(line->isModified());
    QCOMPARE(mManager->calls.last(), QStringLiteral("clipboardOutput|TestClipboardParameter|ART|P2||"));

    mManager->getClipboard().insert(QStringLiteral("LOC"), QStringLiteral("4711"));
    // The check digit comes from the manager: the line edit sends the id LOC with its old text and
    // takes over whatever is returned, here 4711 followed by 3.
    mManager->clipboardAnswer = QStringLiteral("47113");
    std::unique_ptr<QMenu> menu(line->buildContextMenu());
    find(menu.get(), QStringLiteral("TestPutInFromClipboard_add_checkdigit"))->trigger();
    QCOMPARE(mManager->calls.last(), QStringLiteral("clipboardOutput|add_checkdigit|ART|LOC|old|"));
    QCOMPARE(line->text(), QStringLiteral("47113"));
    // From a shortcut the parameter names the entry; without one nothing is put in.
    line->testManagerMenuAction(QStringLiteral("TestPutInFromClipboard"), QStringLiteral("LOC"));
    // The text sent along is now 47113, the result of the previous put-in.
    QCOMPARE(mManager->calls.last(), QStringLiteral("clipboardOutput|TestPutInFromClipboard|ART|LOC|47113|"));
    const int calls = mManager->calls.size();
    line->testManagerMenuAction(QStringLiteral("TestPutInFromClipboard"));
    QCOMPARE(mManager->calls.size(), calls);

    line->testManagerMenuAction(QStringLiteral("TestDoNotUseClipboard"));
    QCOMPARE(mManager->calls.last(), QStringLiteral("removeTestValue|ClipboardOutput|ART"));
}

void TestZAVLineEditTestMenu::systemValueAndCompare()
{
    ZAVLineEdit *line = field(QStringLiteral(R"(type="2" T="x")"));
    QVERIFY(line);
    mManager->getClipboard().insert(QStringLiteral("QTY"), QStringLiteral("5"));
    mManager->clipboardAnswer = QStringLiteral("anna");
    std::unique_ptr<QMenu> menu(line->buildContextMenu());
    find(menu.get(), QStringLiteral("TestClipboardSystemUserName"))->trigger();
    // All system entries share the command TestClipboardSystem; the id SYS_UserName says which
    // value is wanted.
    QCOMPARE(mManager->calls.last(), QStringLiteral("clipboardOutput|TestClipboardSystem|ART|SYS_UserName|x|"));
    QCOMPARE(line->text(), QStringLiteral("anna"));
    QVERIFY(line->isModified());

    // The property picks the equality entry, which sends "=" as its last part. The tolerance entry
    // with the same object name sends the entered text there.
    find(menu.get(), QStringLiteral("TestClipboardCompare"), "TestClipboardCompare")->trigger();
    QCOMPARE(mManager->calls.last(), QStringLiteral("clipboardOutput|TestClipboardCompare|ART|QTY||="));
}

void TestZAVLineEditTestMenu::tolerance()
{
    ZAVLineEdit *line = field(QStringLiteral(R"(type="2" T="x")"));
    QVERIFY(line);
    mManager->getClipboard().insert(QStringLiteral("QTY"), QStringLiteral("5"));
    std::unique_ptr<QMenu> menu(line->buildContextMenu());
    // "5" has no sign and "+x" has no number, so both are refused and asked again; "-2" has both
    // and is passed on.
    mAnswers = QStringList{QStringLiteral("5"), QStringLiteral("+x"), QStringLiteral("-2")};
    find(menu.get(), QStringLiteral("TestClipboardCompare"), "TestClipboardComparePlusMinus")->trigger();
    QCOMPARE(mQuestions.size(), 3);
    // The label carries the id and its present clipboard value, and the preset "+0" shows the
    // expected form with a sign.
    QCOMPARE(mQuestions.first(), QStringLiteral("PGM0579 QTY: 5|+0"));
    // Both refusals, the missing sign as well, come with the message.
    QCOMPARE(mMessages, (QStringList{"KRT0772", "KRT0772"}));
    QCOMPARE(mManager->calls.last(), QStringLiteral("clipboardOutput|TestClipboardComparePlusMinus|ART|QTY||-2"));
}

// The test builds widgets, so it needs the QApplication that this macro creates when Qt Widgets is
// in use.
QTEST_MAIN(TestZAVLineEditTestMenu)
#include "tst_zavlineedittestmenu.moc"
