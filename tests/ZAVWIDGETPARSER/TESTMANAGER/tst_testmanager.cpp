// The widget side of the test recorder: its state, the entries a field writes into the current
// user-input record, the test clipboard and the recorded pop-ups.

#include "testmanager.h"

#include <QTest>

// Each test builds its own manager without parameters, settings or display, so the tests share
// nothing and may run in any order.
class TestTestManager : public QObject
{
    Q_OBJECT

private slots:
    void recordingState_data();
    void recordingState();
    void testValuesReplaceAndRead();
    void clipboardEntries();
    void popUpsOnlyWhileRecording();
};

void TestTestManager::recordingState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("recording");
    QTest::newRow("idle") << 0 << false;
    QTest::newRow("replaying") << 1 << false;
    QTest::newRow("recording") << 5 << true;
}

void TestTestManager::recordingState()
{
    QFETCH(int, state);
    QFETCH(bool, recording);
    TestManager manager;
    manager.setState(state);
    QCOMPARE(manager.getState(), state);
    QCOMPARE(manager.isRecording(), recording);
}

void TestTestManager::testValuesReplaceAndRead()
{
    TestManager manager;
    manager.setState(TestManager::RecordingState);
    QString value = QStringLiteral("untouched");
    int check = -1;
    int wait = -1;
    // A failed lookup returns false and leaves the caller's value as it was.
    QVERIFY(!manager.getTestValue(QStringLiteral("ART"), value, check, wait));
    QCOMPARE(value, QStringLiteral("untouched"));

    manager.setTestValue(QStringLiteral("ART"), QStringLiteral("A1"), 2, 0, QString());
    // The same field again replaces the first entry instead of adding one, so A2 is read back and
    // the record holds a single ART.
    manager.setTestValue(QStringLiteral("ART"), QStringLiteral("A2"), 2, 60000, QStringLiteral("2"));
    QVERIFY(manager.getTestValue(QStringLiteral("ART"), value, check, wait));
    QCOMPARE(value, QStringLiteral("A2"));
    QCOMPARE(check, 2);
    QCOMPARE(wait, 60000);
    const QDomElement record = manager.currentUserInput();
    QCOMPARE(record.tagName(), QStringLiteral("UserInput_000001"));
    QCOMPARE(record.elementsByTagName(QStringLiteral("ART")).size(), 1);
    QCOMPARE(record.firstChildElement(QStringLiteral("ART")).attribute(QStringLiteral("substr")), QStringLiteral("2"));

    // Opens a new record. Lookups go to the current record only, so the value from the one before
    // is no longer found.
    manager.startUserInput();
    QVERIFY(!manager.getTestValue(QStringLiteral("ART"), value, check, wait));
}

void TestTestManager::clipboardEntries()
{
    TestManager manager;
    manager.setState(TestManager::RecordingState);
    // An empty id is refused, and so is the next one with a space in it. Neither reaches the
    // clipboard, as the list of keys shows.
    QVERIFY(!manager.addClipboardInputField(QStringLiteral("ART"), QString(), QStringLiteral("x"), false));
    QVERIFY(!manager.addClipboardInputField(QStringLiteral("ART"), QStringLiteral("a b"), QStringLiteral("x"), false));
    // With the last argument true, A-12-3 is stored as 123: the letter goes as well as the dashes.
    // With false, X-1 is kept whole.
    QVERIFY(manager.addClipboardInputField(QStringLiteral("LOC"), QStringLiteral("L"), QStringLiteral("A-12-3"), true));
    QVERIFY(manager.addClipboardInputField(QStringLiteral("ART"), QStringLiteral("A"), QStringLiteral("X-1"), false));
    QCOMPARE(manager.getClipboard().keys(), (QStringList{"A", "L"}));
    QCOMPARE(manager.getClipboard().value(QStringLiteral("L")), QStringLiteral("123"));

    // The clipboard value of A is appended to the text already in the field: "old" and "X-1" give
    // "oldX-1".
    QCOMPARE(manager.addClipboardOutput(QStringLiteral("TestPutInFromClipboard"), QStringLiteral("F"),
                                        QStringLiteral("A"), QStringLiteral("old"), QString()),
             QStringLiteral("oldX-1"));
    // P is not in the clipboard, so the result is empty, yet an entry is still recorded. That
    // makes the second F counted below.
    QCOMPARE(manager.addClipboardOutput(QStringLiteral("TestClipboardParameter"), QStringLiteral("F"),
                                        QStringLiteral("P"), QString(), QString()),
             QString());
    const QDomElement outputs = manager.currentUserInput().firstChildElement(QStringLiteral("ClipboardOutput"));
    QCOMPARE(outputs.elementsByTagName(QStringLiteral("F")).size(), 2);
    // The name between the # signs selects the group of clipboard outputs. One call removes both F
    // entries, and the element fetched earlier shows it at once because it is a shared handle.
    manager.removeTestValue(QStringLiteral("#ClipboardOutput#"), QStringLiteral("F"));
    QCOMPARE(outputs.elementsByTagName(QStringLiteral("F")).size(), 0);
}

void TestTestManager::popUpsOnlyWhileRecording()
{
    TestManager manager;
    manager.addPopUp(QStringLiteral("ignored"));
    // Outside recording the pop-up is dropped, and no empty record is left behind either.
    QVERIFY(manager.currentUserInput().isNull());
    manager.setState(TestManager::RecordingState);
    manager.addPopUp(QStringLiteral("Stock too low"));
    QCOMPARE(manager.currentUserInput().firstChildElement(QStringLiteral("PopUp")).text(),
             QStringLiteral("Stock too low"));
    QVERIFY(!manager.getF5Display());
    manager.setF5Display(true);
    QVERIFY(manager.getF5Display());
}

QTEST_MAIN(TestTestManager)
#include "tst_testmanager.moc"
