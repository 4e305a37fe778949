// The keyboard buffer: keys queued and replayed in order, the processing switch, send keys, the
// calendar guard, keys kept while no widget has the focus; the scanner rules with their notation,
// rewriting, field exit and time-out; the logon line edit's field exits.

#include "abstractinputhandler.h"
#include "logfilethread.h"
#include "logmodule.h"
#include "logonlineedit.h"
#include "testsupport.h"
#include "zavkeyboardbuffer.h"
#include "zavkeyevent.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// One key stroke as plain data. Key and modifiers are ints so that Qt's enum values and a bare 0
// fit the same braces; type() casts them back. The text is separate because function and arrow
// keys carry none and control keys carry a control character.
struct TypedKey
{
    int key;
    QString text;
    int modifiers;
};
using KeyList = QVector<TypedKey>;

// A line edit that records the buffer's copies it receives and counts the ends of input.
class Recorder : public QLineEdit, public AbstractInputHandler
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;
    // Values are copied out, as an event must not be used after its delivery.
    struct Seen
    {
        QEvent::Type type;
        int key;
        QString text;
    };
    QVector<Seen> seen;
    int stopped = 0;

    void inputStarted() override {}
    // Counts and does nothing else: the focus stays, so keys after a field exit still land in the
    // same field and the tests can compare its whole text.
    void inputStopped() override { ++stopped; }

    int count(QEvent::Type type, int key) const
    {
        int n = 0;
        for (const Seen &s : seen)
            n += (s.type == type && s.key == key) ? 1 : 0;
        return n;
    }

protected:
    bool event(QEvent *e) override
    {
        // Ordinary QKeyEvents fail the cast and are not recorded. An empty list therefore proves
        // that keys came straight from the test and not out of the buffer.
        if (auto *copy = dynamic_cast<ZAVKeyEvent *>(e))
            seen.append({copy->type(), copy->key(), copy->text()});
        // The line edit still handles the event, so text() shows what the replayed keys did.
        return QLineEdit::event(e);
    }
};

// QTest sends the events straight to w, through its event filters, whether or not w has the focus.
// A press is preceded by a ShortcutOverride, so a key without modifiers makes three events. For
// held modifiers QTest also sends their own presses and releases.
void type(QWidget *w, const TypedKey &k)
{
    QTest::sendKeyEvent(QTest::Press, w, Qt::Key(k.key), k.text, Qt::KeyboardModifiers(k.modifiers));
    QTest::sendKeyEvent(QTest::Release, w, Qt::Key(k.key), k.text, Qt::KeyboardModifiers(k.modifiers));
}

// QKeySequence turns the character into its key code, for example "a" into Qt::Key_A; the letter
// case survives only in the text.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        type(w, {int(QKeySequence(QString(c))[0]), QString(c), 0});
}

// The text is what a control key yields: Ctrl+B gives code 2, since B is the second letter, and
// Ctrl+] gives 0x5D - 0x40 = 0x1D.
const TypedKey kStx{Qt::Key_B, QStringLiteral("\x02"), Qt::ControlModifier};
const TypedKey kCr{Qt::Key_Return, QStringLiteral("\r"), 0};
const TypedKey kGs{Qt::Key_BracketRight, QStringLiteral("\x1d"), Qt::ControlModifier};
TypedKey ch(char c)
{
    return {int(QKeySequence(QString(QLatin1Char(c)))[0]), QString(QLatin1Char(c)), 0};
}

// A window as the loader shows sessions: a tabbed area, one tab per session, each tab a display
// marked with its session's id and holding a field with that session's buffer.
struct SharedWindow
{
    // Held by value and parent of everything below, so the pointers in this struct own nothing and
    // become invalid together with it.
    QWidget window;
    QMdiArea *area = nullptr;
    QVector<QMdiSubWindow *> tabs;
    QVector<Recorder *> fields;

    // The labels come from the position in the list, S1 for the first buffer, S2 for the second.
    // Buffers have to be passed in that order with matching session ids.
    explicit SharedWindow(const QVector<ZAVKeyboardBuffer *> &buffers)
    {
        auto *layout = new QVBoxLayout(&window);
        area = new QMdiArea(&window);
        area->setViewMode(QMdiArea::TabbedView);
        layout->addWidget(area);
        int number = 0;
        for (ZAVKeyboardBuffer *buffer : buffers) {
            auto *display = new QWidget;
            // This property tells whose display a tab holds; keys typed without a focus widget are
            // assigned by it.
            display->setProperty("SessionLabel", QStringLiteral("S%1").arg(++number));
            auto *displayLayout = new QVBoxLayout(display);
            auto *field = new Recorder(display);
            field->setObjectName(QStringLiteral("field%1").arg(number));
            field->installEventFilter(buffer);
            displayLayout->addWidget(field);
            // addSubWindow() wraps the display in a sub-window and returns the wrapper, which is
            // what setActiveSubWindow() expects later.
            tabs.append(area->addSubWindow(display));
            fields.append(field);
        }
        window.resize(400, 300);
    }
};

// What a user types while no widget has the focus: the key event goes to the active window.
void typeWithoutFocus(QWidget *window, const QString &text)
{
    // With a focus widget present the keys would test another path. A failure here leaves only
    // this helper; the calling test runs on but is already marked as failed.
    QVERIFY(!QApplication::focusWidget());
    for (const QChar c : text)
        QTest::keyClick(window, Qt::Key(QKeySequence(QString(c))[0]), Qt::NoModifier);
}

} // namespace

// Lets QTest keep a KeyList in a data column. It has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(KeyList)

class tst_ZAVKeyboardBuffer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keysAreReplayedInOrder();
    void keysWaitWhileProcessingIsOff();
    void pendingSendKeySchedulesNoReplay();
    void sendKeys_data();
    void sendKeys();
    void firstKeyAfterActivationIsNoSendKey();
    void disabledBufferLetsKeysThrough();
    void openComboListNeverSends();
    void calendarNavigationIsDropped();
    void keysWaitForAFocusWidget();
    void clearingDropsEverything();
    void keysWithoutFocusAreBounded();
    void keysWithoutFocusGoToTheCurrentSession();
    void shortcutsFireWithoutFocus_data();
    void shortcutsFireWithoutFocus();
    void otherWindowsKeepTheirKeys();

    void scannerOptions_data();
    void scannerOptions();
    void refusedOptionsKeepThePrevious();
    void scans_data();
    void scans();
    void scanInterruptedByTheTimeOut();
    void timeOutOfAnEndedScanSparesTheNext();

    void logonLineEditFieldExits();
    void debugLinesNeverShowTypedText();

private:
    // Owns both fields as children; the raw pointers below are valid from init() to cleanup().
    std::unique_ptr<QWidget> window;
    Recorder *field = nullptr;
    Recorder *second = nullptr;
    std::unique_ptr<ZAVKeyboardBuffer> buffer;
};

void tst_ZAVKeyboardBuffer::init()
{
    // Both values are static and outlive a test, and some tests change the time-out, so they are
    // set again before each one. 20 ms keeps replays quick; 2000 ms keeps a slow machine from
    // cutting off a scan.
    ZAVKeyboardBuffer::setReplayDelay(20);
    ZAVKeyboardBuffer::setScanTimeout(2000);
    window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    field = new Recorder(window.get());
    field->setObjectName(QStringLiteral("field"));
    second = new Recorder(window.get());
    second->setObjectName(QStringLiteral("second"));
    layout->addWidget(field);
    layout->addWidget(second);
    buffer = std::make_unique<ZAVKeyboardBuffer>(QStringLiteral("S1"));
    field->installEventFilter(buffer.get());
    second->installEventFilter(buffer.get());
    window->show();
    window->activateWindow();
    // Replayed keys go to the focus widget, and there is none until the window is active. Without
    // these two waits the first keys could stay in the buffer.
    QVERIFY(QTest::qWaitForWindowActive(window.get(), ZavTest::hangBoundMs()));
    field->setFocus();
    ZAV_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
}

void tst_ZAVKeyboardBuffer::cleanup()
{
    // The buffer goes first, so it no longer filters events while the fields are being destroyed.
    // Resetting an empty pointer does nothing, which lets a test call cleanup() itself before Qt
    // Test does.
    buffer.reset();
    window.reset();
}

void tst_ZAVKeyboardBuffer::keysAreReplayedInOrder()
{
    typeText(field, QStringLiteral("ab"));
    // No waiting: with processing on and the focus set, a key is replayed before the call that
    // typed it returns.
    QCOMPARE(field->text(), QStringLiteral("ab"));
    QCOMPARE(buffer->pendingEventCount(), 0);
    // Each key arrives as override, press and release, in the order typed.
    QVector<QEvent::Type> types;
    QString texts;
    for (const auto &s : field->seen) {
        types << s.type;
        texts += s.text;
    }
    const QVector<QEvent::Type> expected{QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease,
                                         QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease};
    QCOMPARE(types, expected);
    // The three events of a key carry the same text, so two keys give aaabbb.
    QCOMPARE(texts, QStringLiteral("aaabbb"));
}

void tst_ZAVKeyboardBuffer::keysWaitWhileProcessingIsOff()
{
    buffer->slotDisableKeyboardBufferProcess(true);
    typeText(field, QStringLiteral("xyz"));
    QCOMPARE(field->text(), QString());
    // Three keys at three events each: override, press and release.
    QCOMPARE(buffer->pendingEventCount(), 9);

    // Keys typed into another field still go to the focus widget when they are replayed.
    buffer->slotEnableKeyboardBufferProcess(true);
    QCOMPARE(field->text(), QString()); // scheduled, not at once
    ZAV_TRY_COMPARE(field->text(), QStringLiteral("xyz"));
    QCOMPARE(buffer->pendingEventCount(), 0);
}

void tst_ZAVKeyboardBuffer::pendingSendKeySchedulesNoReplay()
{
    // Return is delivered and leaves the send flag set. While it stands, switching processing back
    // on schedules no replay, so z stays queued as 3 events.
    type(field, kCr);
    QVERIFY(buffer->isSendKey());
    buffer->slotDisableKeyboardBufferProcess(true);
    typeText(field, QStringLiteral("z"));
    buffer->slotEnableKeyboardBufferProcess(true);
    // Proving that nothing happens needs time: four replay delays would let a wrongly scheduled
    // pass run.
    QTest::qWait(ZAVKeyboardBuffer::getReplayDelay() * 4);
    QCOMPARE(buffer->pendingEventCount(), 3);
    QCOMPARE(field->text(), QString());

    // The next screen is on display: the session resets the flag and restarts the pass.
    buffer->resetSendKey();
    buffer->slotProcessKeyboardBufferDelayed(0);
    ZAV_TRY_COMPARE(field->text(), QStringLiteral("z"));
    QVERIFY(!buffer->isSendKey());
}

void tst_ZAVKeyboardBuffer::sendKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QString>("internal");
    QTest::addColumn<bool>("sendKey");

    const int none = Qt::NoModifier;
    QTest::newRow("Return alone sends") << int(Qt::Key_Return) << none << QString() << QString() << true;
    QTest::newRow("Return with Shift does not send")
        << int(Qt::Key_Return) << int(Qt::ShiftModifier) << QString() << QString() << false;
    QTest::newRow("keypad Enter with Shift sends")
        << int(Qt::Key_Enter) << int(Qt::KeypadModifier | Qt::ShiftModifier) << QString() << QString() << true;
    QTest::newRow("Ctrl+Return does not send")
        << int(Qt::Key_Return) << int(Qt::ControlModifier) << QString() << QString() << false;
    QTest::newRow("F5 named by the screen sends")
        << int(Qt::Key_F5) << none << QStringLiteral(" F1, F5, ") << QString() << true;
    // Being named in the second list outweighs the first, although F5 stands in both.
    QTest::newRow("F5 the client handles itself does not send")
        << int(Qt::Key_F5) << none << QStringLiteral(" F1, F5, ") << QStringLiteral(" F5, ") << false;
    QTest::newRow("Shift+F5 matches SHIFT+F5 in any letter case")
        << int(Qt::Key_F5) << int(Qt::ShiftModifier) << QStringLiteral(" shift+f5, ") << QString() << true;
    QTest::newRow("Shift+F5 does not match plain F5")
        << int(Qt::Key_F5) << int(Qt::ShiftModifier) << QStringLiteral(" F5, ") << QString() << false;
    QTest::newRow("Shift+F15 is tested as F15")
        << int(Qt::Key_F15) << int(Qt::ShiftModifier) << QStringLiteral(" F15, ") << QString() << true;
    // The names are enclosed by a space and a comma in these lists. A bare search for F1 would
    // already hit in F10.
    QTest::newRow("F1 does not match F10 or F11")
        << int(Qt::Key_F1) << none << QStringLiteral(" F10, F11, ") << QString() << false;
    QTest::newRow("a letter never sends") << int(Qt::Key_A) << none << QStringLiteral(" F1, ") << QString() << false;
}

void tst_ZAVKeyboardBuffer::sendKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, used);
    QFETCH(QString, internal);
    QFETCH(bool, sendKey);
    // Set before the key is typed, as the decision is made when its press arrives.
    buffer->setUsedFHotKeys(used, internal);
    const QString text = key == Qt::Key_A ? QStringLiteral("a") : (key == Qt::Key_Return || key == Qt::Key_Enter) ? QStringLiteral("\r") : QString();
    // With Shift or Ctrl in the row, QTest also sends the modifier's press before the key and its
    // release afterwards. Neither may change the result.
    type(field, {key, text, modifiers});
    // The release that follows the press leaves the decision alone.
    QCOMPARE(buffer->isSendKey(), sendKey);
}

void tst_ZAVKeyboardBuffer::firstKeyAfterActivationIsNoSendKey()
{
    // Switching off and on again makes the next key the first after an activation. The first
    // Return is delivered without setting the flag, the second one sets it.
    buffer->setEnabled(false);
    buffer->setEnabled(true);
    type(field, kCr);
    QVERIFY(!buffer->isSendKey());
    type(field, kCr);
    QVERIFY(buffer->isSendKey());
    // Any later press that is no send key clears the flag.
    typeText(field, QStringLiteral("q"));
    QVERIFY(!buffer->isSendKey());
}

void tst_ZAVKeyboardBuffer::disabledBufferLetsKeysThrough()
{
    buffer->setEnabled(false);
    buffer->slotDisableKeyboardBufferProcess(true); // would hold keys back if they were taken
    typeText(field, QStringLiteral("ok"));
    QCOMPARE(field->text(), QStringLiteral("ok"));
    QCOMPARE(buffer->pendingEventCount(), 0);
    // The text arrived as ordinary events; a single replayed copy would have been recorded here.
    QVERIFY(field->seen.isEmpty());
}

void tst_ZAVKeyboardBuffer::openComboListNeverSends()
{
    // The buffer learns that a list is open from this property of the receiving widget. Return
    // then picks an entry, so it must not count as sending the screen.
    field->setProperty("isPopupShown", true);
    type(field, kCr);
    QVERIFY(!buffer->isSendKey());
    field->setProperty("isPopupShown", false);
    type(field, kCr);
    QVERIFY(buffer->isSendKey());
}

void tst_ZAVKeyboardBuffer::calendarNavigationIsDropped()
{
    // The guard goes by the object name, here the one Qt gives the inner view of its calendar
    // widget; a plain field with that name is enough.
    field->setObjectName(QStringLiteral("qt_calendar_calendarview"));
    buffer->slotDisableKeyboardBufferProcess(true);
    type(field, {Qt::Key_Left, QString(), 0});
    typeText(field, QStringLiteral("a"));
    // Two keys, six events. The trace below is 6 to 4 (override delivered, press dropped), to 3
    // (release dropped), to 0 (the letter passes whole).
    QCOMPARE(buffer->pendingEventCount(), 6);
    buffer->slotEnableKeyboardBufferProcess(true);
    // Override goes through, the press is dropped and the pass ends there.
    ZAV_TRY_COMPARE(buffer->pendingEventCount(), 4);
    QCOMPARE(field->count(QEvent::KeyPress, Qt::Key_Left), 0);
    buffer->slotProcessKeyboardBuffer(); // the release of Left is dropped as well
    QCOMPARE(buffer->pendingEventCount(), 3);
    // The letter is no navigation key, so this pass is not cut short and delivers its three
    // events.
    buffer->slotProcessKeyboardBuffer();
    QCOMPARE(buffer->pendingEventCount(), 0);
    QCOMPARE(field->text(), QStringLiteral("a"));
}

void tst_ZAVKeyboardBuffer::keysWaitForAFocusWidget()
{
    buffer->slotDisableKeyboardBufferProcess(true);
    typeText(field, QStringLiteral("ab"));
    field->clearFocus();
    QVERIFY(!QApplication::focusWidget());
    buffer->slotEnableKeyboardBufferProcess(true);
    QTest::qWait(ZAVKeyboardBuffer::getReplayDelay() * 4);
    // Enabling without a focus widget loses nothing: both keys are still there with three events
    // each.
    QCOMPARE(buffer->pendingEventCount(), 6);

    // Setting the focus is the only trigger here; no slot is called. The keys follow the focus and
    // not the field they were typed into.
    second->setFocus();
    ZAV_TRY_COMPARE(second->text(), QStringLiteral("ab"));
    QCOMPARE(field->text(), QString());
}

void tst_ZAVKeyboardBuffer::clearingDropsEverything()
{
    // Sets the send flag first, so the test can see that clearing resets it along with the queue.
    type(field, kCr);
    buffer->slotDisableKeyboardBufferProcess(true);
    typeText(field, QStringLiteral("abc"));
    buffer->clearKeyBoardBuffer();
    QCOMPARE(buffer->pendingEventCount(), 0);
    QVERIFY(!buffer->isSendKey());
    // Switching on again afterwards must not bring back the three keys typed before the clearing.
    buffer->slotEnableKeyboardBufferProcess(true);
    QTest::qWait(ZAVKeyboardBuffer::getReplayDelay() * 3);
    QCOMPARE(field->text(), QString());
}

void tst_ZAVKeyboardBuffer::keysWithoutFocusAreBounded()
{
    QTemporaryDir logs;
    LogModule::init({{QStringLiteral("InstanceLogPath"), logs.path()}, {QStringLiteral("logLevel"), 3}});
    buffer->setSessionID(QStringLiteral("FULL"));
    // The log is written by a thread of its own, so the files are read after a flush. If that
    // fails the empty result makes the counts below fail. The files lie one folder below the log
    // path.
    auto logText = [&logs]() {
        if (!LogFileThread::getInstance()->waitForFlushed())
            return QString();
        QString all;
        for (const QFileInfo &f : QDir(logs.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QFileInfo &log : QDir(f.filePath()).entryInfoList({QStringLiteral("*.log")}, QDir::Files))
                all += QString::fromUtf8(ZavTest::readFile(log.filePath()));
        }
        return all;
    };
    const QString warning = QStringLiteral("Keyboard buffer full");

    // Far more keys than the buffer keeps, typed while no widget has the focus.
    const int typed = 1500;
    // Hides the free function of the same name. Keys go straight to the field, whose event filter
    // takes them even though it has lost the focus.
    auto typeWithoutFocus = [this](int count) {
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        QVERIFY(!QApplication::focusWidget());
        for (int i = 0; i < count; ++i)
            type(field, ch('x'));
        typeText(field, QStringLiteral("yz"));
    };
    typeWithoutFocus(typed);
    // The limit is measured, not repeated as a number, so changing it in the buffer does not break
    // the test while it stays below 1502 keys with 3 events each, 4506 in all.
    const int kept = buffer->pendingEventCount();
    QVERIFY2(kept > 0 && kept < (typed + 2) * 3, qPrintable(QString::number(kept)));
    // Old keys are dropped whole; a remainder would mean a release or press left without the rest
    // of its key.
    QCOMPARE(kept % 3, 0);
    // One more key pushes out the oldest one: the count stays the same and no second warning is
    // written.
    type(field, ch('z'));
    QCOMPARE(buffer->pendingEventCount(), kept);
    QCOMPARE(logText().count(warning), 1);

    // The newest keys are the ones kept.
    second->setFocus();
    ZAV_TRY_COMPARE(buffer->pendingEventCount(), 0);
    // The last three keys are y, z and the extra z, the rest are x. If 300 events were kept, that
    // would be 100 keys: 97 times x and then yzz.
    QCOMPARE(second->text(), QString(kept / 3 - 3, QLatin1Char('x')) + QStringLiteral("yzz"));

    // Once the buffer was empty, a new overflow says so again, once.
    second->clear();
    // The focus is on the second field by now and is taken away again inside the helper, otherwise
    // the keys would be delivered at once and nothing would fill up.
    typeWithoutFocus(typed);
    QCOMPARE(buffer->pendingEventCount(), kept);
    // The writer keeps running: it cannot be started again in this process.
    const QString all = logText();
    // The log folder goes with this function: the writer that keeps running writes no more lines.
    LogModule::mCurrentLevel = NOTICE - 1;
    QCOMPARE(all.count(warning), 2);
    // The warning may say that keys were lost but not which: the long run of x must not turn up in
    // the log.
    QVERIFY(!all.contains(QLatin1String("xxx")));
}

// Two sessions in one tabbed window, the one made last waiting for its host: keys typed while no
// widget has the focus belong to the session of the current tab and reach its field in order,
// after the ones typed before.
void tst_ZAVKeyboardBuffer::keysWithoutFocusGoToTheCurrentSession()
{
    // Removes the window and buffer made by init(), whose session id S1 is used again here.
    cleanup();
    ZAVKeyboardBuffer first(QStringLiteral("S1"));
    ZAVKeyboardBuffer last(QStringLiteral("S2"));
    // Declared after the buffers and so destroyed before them: the filters outlive the fields they
    // watch.
    SharedWindow shared({&first, &last});
    Recorder *firstField = shared.fields.at(0);
    Recorder *lastField = shared.fields.at(1);
    shared.window.show();
    shared.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shared.window, ZavTest::hangBoundMs()));
    // Stands for a session waiting for its host. Keys that went to it by mistake would stay
    // visible in its pending count.
    last.slotDisableKeyboardBufferProcess(true);

    // The first session's tab is the current one.
    shared.area->setActiveSubWindow(shared.tabs.at(0));
    firstField->setFocus();
    ZAV_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(firstField));
    typeText(firstField, QStringLiteral("a"));
    firstField->clearFocus();
    // Taking the focus away must leave the tab current, since the current tab decides which
    // session gets the keys.
    QCOMPARE(shared.area->currentSubWindow(), shared.tabs.at(0));
    // a was delivered while the field had the focus; b and c wait for the focus and have to follow
    // it, which gives abc.
    typeWithoutFocus(&shared.window, QStringLiteral("bc"));
    QCOMPARE(last.pendingEventCount(), 0);
    firstField->setFocus();
    ZAV_TRY_COMPARE(firstField->text(), QStringLiteral("abc"));
    QCOMPARE(first.pendingEventCount(), 0);

    // The waiting session's tab is the current one: its keys wait for its host's answer.
    shared.area->setActiveSubWindow(shared.tabs.at(1));
    // Activating the tab is expected to move the focus into its field without further help.
    ZAV_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(lastField));
    // Queued although the field has the focus, as this session's processing is off. The next two
    // keys come in by way of the window and have to line up behind it.
    typeText(lastField, QStringLiteral("x"));
    lastField->clearFocus();
    typeWithoutFocus(&shared.window, QStringLiteral("yz"));
    QCOMPARE(first.pendingEventCount(), 0);
    QVERIFY(last.pendingEventCount() > 0);
    // Still no focus widget at this point, so the replay starts with the line below and not here.
    last.slotEnableKeyboardBufferProcess(true);
    lastField->setFocus();
    ZAV_TRY_COMPARE(lastField->text(), QStringLiteral("xyz"));
    QCOMPARE(firstField->text(), QStringLiteral("abc"));
    QCOMPARE(last.pendingEventCount(), 0);
}

// The window's shortcuts fire at once while no widget has the focus, as without a buffer, and
// leave nothing in the buffer; a plain key is kept for the next focus widget.
void tst_ZAVKeyboardBuffer::shortcutsFireWithoutFocus_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("action");
    // The session installs its buffer on the screen's objects, its function-key actions too.
    QTest::addColumn<bool>("bufferOnAction");
    QTest::newRow("direct line, Alt+D") << int(Qt::Key_D) << int(Qt::AltModifier) << false << false;
    QTest::newRow("function key F3") << int(Qt::Key_F3) << int(Qt::NoModifier) << true << false;
    QTest::newRow("function key F12") << int(Qt::Key_F12) << int(Qt::NoModifier) << true << false;
    QTest::newRow("screen's function key F3") << int(Qt::Key_F3) << int(Qt::NoModifier) << true << true;
    QTest::newRow("screen's shortcut F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << false << true;
}

void tst_ZAVKeyboardBuffer::shortcutsFireWithoutFocus()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, action);
    QFETCH(bool, bufferOnAction);
    // With processing off, a key taken by the buffer would stay there and be counted. The shortcut
    // has to fire all the same.
    buffer->slotDisableKeyboardBufferProcess(true);
    // Makes the window count as the display of the buffer's session. Without the label its keys
    // would be left alone and the last part of the test could not work.
    window->setProperty("SessionLabel", QStringLiteral("S1"));
    const QKeySequence sequence(key | modifiers);
    int fired = 0;
    if (action) {
        // As a screen's function key: an action of the window.
        auto *functionKey = new QAction(window.get());
        functionKey->setShortcut(sequence);
        functionKey->setShortcutContext(Qt::WindowShortcut);
        // An action's shortcut works only once the action has been added to a widget.
        window->addAction(functionKey);
        connect(functionKey, &QAction::triggered, this, [&fired] { ++fired; });
        // The shortcut event goes to the action itself and so passes through the buffer's filter
        // first, which has to let it through.
        if (bufferOnAction)
            functionKey->installEventFilter(buffer.get());
    } else {
        auto *shortcut = new QShortcut(sequence, window.get());
        connect(shortcut, &QShortcut::activated, this, [&fired] { ++fired; });
        if (bufferOnAction)
            shortcut->installEventFilter(buffer.get());
    }
    field->clearFocus();
    QVERIFY(!QApplication::focusWidget());
    // The key itself, with its modifiers held (their own presses are keys like any other).
    QTest::simulateEvent(window.get(), true, key, Qt::KeyboardModifiers(modifiers), QString(), false);
    QCOMPARE(fired, 1);
    // The press was used up by the shortcut; its release must not be kept as half a key.
    QTest::simulateEvent(window.get(), false, key, Qt::KeyboardModifiers(modifiers), QString(), false);
    QCOMPARE(buffer->pendingEventCount(), 0);

    // A key no shortcut takes still waits for the widget that gets the focus.
    typeWithoutFocus(window.get(), QStringLiteral("7"));
    // Press and release: a key typed at the window leaves two events, where a key sent to a field
    // leaves three.
    QCOMPARE(buffer->pendingEventCount(), 2);
    buffer->slotEnableKeyboardBufferProcess(true);
    second->setFocus();
    ZAV_TRY_COMPARE(second->text(), QStringLiteral("7"));
    // Still 1: replaying the kept key sets off no shortcut a second time.
    QCOMPARE(fired, 1);
}

// The catcher watches the whole application: a window that shows no display of a session (a
// dialog, another plug-in's window) gets its keys as ever while no widget has the focus.
void tst_ZAVKeyboardBuffer::otherWindowsKeepTheirKeys()
{
    // Has no SessionLabel and no child that could take the focus, so the keys must end in its own
    // keyPressEvent().
    class KeyWindow : public QWidget
    {
    public:
        QString typed;

    protected:
        void keyPressEvent(QKeyEvent *event) override { typed += event->text(); }
    };
    KeyWindow other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other, ZavTest::hangBoundMs()));
    QVERIFY(!QApplication::focusWidget());
    typeWithoutFocus(&other, QStringLiteral("ok"));
    QCOMPARE(other.typed, QStringLiteral("ok"));
    // The buffer from init() exists all this time and must not have picked up any of these keys.
    QCOMPARE(buffer->pendingEventCount(), 0);
}

// Scanner ---------------------------------------------------------------------------------------

void tst_ZAVKeyboardBuffer::scannerOptions_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("expectedPrefix");
    QTest::addColumn<QString>("expectedSuffix");
    QTest::addColumn<QStringList>("expectedRules");

    // Ctrl with a letter gives the letter's code minus 0x40: M is 0x4D, which leaves 0x0D. The
    // plain literals fill QString columns because QTest converts them.
    QTest::newRow("hex and Ctrl notation give STX and CR")
        << "0x02" << "Ctrl+M" << QString() << "\x02" << "\r" << QStringList();
    // Strg is the German name of the Ctrl key. Blanks around the plus sign and the letter case
    // make no difference.
    QTest::newRow("ctrl + m with blanks and STRG+M both give CR")
        << "ctrl + m" << "STRG+M" << QString() << "\r" << "\r" << QStringList();
    QTest::newRow("an upper-case X is no hex notation") << "0X0D" << "0x0d" << QString() << "0X0D" << "\r" << QStringList();
    // The value still fits an int, but a QChar holds 16 bits, so the lower half 0xFFFF is what
    // remains.
    QTest::newRow("the largest signed 32-bit value gives code 0xFFFF")
        << "0x7FFFFFFF" << "x" << QString() << QString(QChar(0xFFFF)) << "x" << QStringList();
    // The same subtraction at the ends of the range: @ is 0x40 and gives 0, [ is 0x5B and gives
    // 0x1B.
    QTest::newRow("Ctrl+@ and Ctrl+[ give NUL and ESC")
        << "Ctrl+@" << "Ctrl+[" << QString() << QString(QChar(0)) << "\x1b" << QStringList();
    QTest::newRow("Ctrl+\\ Ctrl+] Ctrl+^ Ctrl+_ give 28 to 31")
        << "Ctrl+\\" << "Ctrl+_" << "Ctrl+]#SEP#a#SEP#Ctrl+^#SEP#b#SEP#" << "\x1c" << "\x1f"
        << QStringList{"\x1d", "a", "\x1e", "b"};
    // Hex and Ctrl notation in a replacement is kept as text, so 0x41 inserts four characters and
    // not an A.
    QTest::newRow("only search texts are converted")
        << "" << "" << "0x1D#SEP#0x41#SEP#Ctrl+A#SEP#Ctrl+B#SEP#" << "" << ""
        << QStringList{"\x1d", "0x41", "\x01", "Ctrl+B"};
    QTest::newRow("an unpaired last piece is dropped")
        << "" << "" << "a#SEP#b#SEP#c#SEP#" << "" << "" << QStringList{"a", "b"};
    QTest::newRow("text after the last separator is dropped")
        << "" << "" << "a#SEP#b#SEP#c" << "" << "" << QStringList{"a", "b"};
    // 1 is 0x31 and lies below 0x40, so it has no control character; the notation is then used as
    // six ordinary characters.
    QTest::newRow("Ctrl with a digit is taken literally") << "Ctrl+1" << "" << QString() << "Ctrl+1" << "" << QStringList();
}

void tst_ZAVKeyboardBuffer::scannerOptions()
{
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(QString, rules);
    QFETCH(QString, expectedPrefix);
    QFETCH(QString, expectedSuffix);
    QFETCH(QStringList, expectedRules);
    QString error;
    QVERIFY2(buffer->setScannerInputOptions(prefix, suffix, rules, error), qPrintable(error));
    QCOMPARE(buffer->getBarcodePrefix(), expectedPrefix);
    QCOMPARE(buffer->getBarcodeSuffix(), expectedSuffix);
    // Search text and replacement are laid out in turn so that the pairs can be compared with a
    // plain list; order counts.
    QStringList flat;
    for (const auto &rule : buffer->getReplaceRules())
        flat << rule.first << rule.second;
    QCOMPARE(flat, expectedRules);
}

void tst_ZAVKeyboardBuffer::refusedOptionsKeepThePrevious()
{
    QString error;
    QVERIFY(buffer->setScannerInputOptions(QStringLiteral("0x02"), QStringLiteral("0x0D"), QStringLiteral("a#SEP#b#SEP#"), error));
    // 0x80000000 is 2147483648, one more than an int can hold; the second value does not even fit
    // into 32 bits.
    for (const QString &bad : {QStringLiteral("0x80000000"), QStringLiteral("0xFFFFFFFFFF")}) {
        // Prefix and suffix are valid here and only the rule is bad. Nothing may be taken over in
        // that case, so the options are either accepted together or not at all.
        QVERIFY(!buffer->setScannerInputOptions(QStringLiteral("0x03"), QStringLiteral("0x0A"),
                                                QStringLiteral("%1#SEP#-#SEP#").arg(bad), error));
        QCOMPARE(error, QStringLiteral("Scanneroptions failed! The hex value of (%1) can't convert to int").arg(bad));
    }
    QCOMPARE(buffer->getBarcodePrefix(), QStringLiteral("\x02"));
    QCOMPARE(buffer->getBarcodeSuffix(), QStringLiteral("\r"));
    QCOMPARE(buffer->getReplaceRules().size(), 1);
}

void tst_ZAVKeyboardBuffer::scans_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<KeyList>("keys");
    QTest::addColumn<QString>("text");
    // How often the field is told that its input has ended, by a finished scan or by the suffix
    // alone.
    QTest::addColumn<int>("stopped");

    QTest::newRow("STX 1 2 3 CR arrives as 1 2 3 and ends the input")
        << "0x02" << "Ctrl+M" << QString() << KeyList{kStx, ch('1'), ch('2'), ch('3'), kCr} << "123" << 1;
    QTest::newRow("a group separator becomes a hyphen")
        << "0x02" << "0x0D" << "0x1D#SEP#-#SEP#" << KeyList{kStx, ch('A'), kGs, ch('B'), kCr} << "A-B" << 1;
    // 12 becomes 22 by the first rule and 33 by the second. In the opposite order it would be 13
    // and then 23.
    QTest::newRow("two rules apply in list order")
        << "0x02" << "0x0D" << "1#SEP#2#SEP#2#SEP#3#SEP#" << KeyList{kStx, ch('1'), ch('2'), kCr} << "33" << 1;
    QTest::newRow("a replacement written as hex stays as typed")
        << "0x02" << "0x0D" << "x#SEP#0x41#SEP#" << KeyList{kStx, ch('x'), kCr} << "0x41" << 1;
    QTest::newRow("a rule with an empty search text is left out")
        << "0x02" << "0x0D" << "#SEP#-#SEP#" << KeyList{kStx, ch('7'), ch('8'), kCr} << "78" << 1;
    // The first # opens and closes a scan, 1 is then typed as an ordinary key, and the last # does
    // the same again: text 1 and two ends of input.
    QTest::newRow("prefix equal to suffix ends the scan at once with an empty code")
        << "#" << "#" << QString() << KeyList{ch('#'), ch('1'), ch('#')} << "1" << 2;
    QTest::newRow("keys outside a scan are typed as they come")
        << "0x02" << "0x0D" << QString() << KeyList{ch('a'), kStx, ch('b'), kCr, ch('c')} << "abc" << 1;
    // No prefix means that no scan ever starts, yet each CR still ends the input and is not
    // recorded as text.
    QTest::newRow("the suffix alone is a field exit")
        << "" << "Ctrl+M" << QString() << KeyList{ch('a'), kCr, ch('b'), kCr} << "ab" << 2;
    QTest::newRow("without a suffix nothing ends the input")
        << "0x02" << "" << QString() << KeyList{ch('a'), kCr} << "a" << 0;
}

void tst_ZAVKeyboardBuffer::scans()
{
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(QString, rules);
    QFETCH(KeyList, keys);
    QFETCH(QString, text);
    QFETCH(int, stopped);
    QString error;
    QVERIFY2(buffer->setScannerInputOptions(prefix, suffix, rules, error), qPrintable(error));
    for (const TypedKey &k : keys)
        type(field, k);
    QCOMPARE(field->text(), text);
    QCOMPARE(field->stopped, stopped);
    // A scan left open would swallow the keys that follow until its time-out.
    QVERIFY(!buffer->isScanActive());
    // Neither frame character reaches the widget as a character of its own.
    for (const auto &s : field->seen)
        QVERIFY2(s.text != QLatin1String("\x02") || s.type != QEvent::KeyPress, "the prefix was replayed");
}

void tst_ZAVKeyboardBuffer::scanInterruptedByTheTimeOut()
{
    ZAVKeyboardBuffer::setScanTimeout(100);
    QString error;
    QVERIFY(buffer->setScannerInputOptions(QStringLiteral("0x02"), QStringLiteral("0x0D"), QString(), error));
    // Deliberately without the suffix: the scan stays open and its two digits are held back from
    // the field.
    for (const TypedKey &k : {kStx, ch('1'), ch('2')})
        type(field, k);
    QVERIFY(buffer->isScanActive());
    ZAV_TRY_VERIFY(!buffer->isScanActive());
    // What was recorded is lost; later keys are ordinary and the suffix is a field exit.
    for (const TypedKey &k : {ch('3'), kCr})
        type(field, k);
    // Had the recorded digits been handed over at the time-out, the text would be 123.
    QCOMPARE(field->text(), QStringLiteral("3"));
    QCOMPARE(field->stopped, 1);
}

void tst_ZAVKeyboardBuffer::timeOutOfAnEndedScanSparesTheNext()
{
    // The first scan starts at 0 and its time-out is due at 400 ms; the second starts at about 250
    // and is due at 650. The last keys come at about 500, between the two.
    ZAVKeyboardBuffer::setScanTimeout(400);
    QString error;
    QVERIFY(buffer->setScannerInputOptions(QStringLiteral("0x02"), QStringLiteral("0x0D"), QString(), error));
    for (const TypedKey &k : {kStx, ch('1'), kCr})
        type(field, k);
    QTest::qWait(250);
    for (const TypedKey &k : {kStx, ch('2')})
        type(field, k);
    QTest::qWait(250); // past the first scan's 400 ms, well within the second's
    for (const TypedKey &k : {ch('3'), kCr})
        type(field, k);
    // If the first scan's timer were still running it would end the second scan at 400 ms, the 2
    // would be lost and the text would be 13.
    QCOMPARE(field->text(), QStringLiteral("123"));
    QCOMPARE(field->stopped, 2);
}

// Logon line edit --------------------------------------------------------------------------------

void tst_ZAVKeyboardBuffer::logonLineEditFieldExits()
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    // The order of creation is also the tab order, so the password field is the one that follows
    // the user field.
    auto *user = new LogonLineEdit(&form);
    auto *password = new LogonLineEdit(&form);
    auto *untouched = new LogonLineEdit(&form);
    layout->addWidget(user);
    layout->addWidget(password);
    layout->addWidget(untouched);
    user->setFieldExitType(LogonLineEdit::FieldExitNext);
    password->setFieldExitType(LogonLineEdit::ReturnPressed);
    QCOMPARE(untouched->getFieldExitType(), LogonLineEdit::FieldExitNone);
    // A separate buffer for this form; the one from init() stays with its own two fields.
    ZAVKeyboardBuffer scanner(QStringLiteral("L"));
    QString error;
    QVERIFY(scanner.setScannerInputOptions(QStringLiteral("0x02"), QStringLiteral("0x0D"), QString(), error));
    for (LogonLineEdit *e : {user, password, untouched})
        e->installEventFilter(&scanner);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form, ZavTest::hangBoundMs()));
    user->setFocus();
    ZAV_TRY_VERIFY(user->hasFocus());

    QSignalSpy returns(password, &QLineEdit::returnPressed);
    // The CR closes the scan, the code is put into the field and then the end of input moves the
    // focus on. In reverse order the 42 would land in the password field.
    for (const TypedKey &k : {kStx, ch('4'), ch('2'), kCr})
        type(user, k);
    QCOMPARE(user->text(), QStringLiteral("42"));
    QVERIFY(password->hasFocus());

    for (const TypedKey &k : {kStx, ch('9'), kCr})
        type(password, k);
    QCOMPARE(password->text(), QStringLiteral("9"));
    // Exactly one: the field exit emits the signal, and the CR is not delivered as a Return key
    // too, which would make QLineEdit emit it again.
    QCOMPARE(returns.count(), 1);
    QVERIFY(password->hasFocus());

    untouched->setFocus();
    ZAV_TRY_VERIFY(untouched->hasFocus());
    QSignalSpy untouchedReturns(untouched, &QLineEdit::returnPressed);
    // Called directly, without a scan, to show that the default type neither moves the focus nor
    // emits the signal.
    untouched->inputStopped();
    QVERIFY(untouched->hasFocus());
    QCOMPARE(untouchedReturns.count(), 0);
    // The end of input found through the meta-object by the interface's name.
    QVERIFY(untouched->qt_metacast("AbstractInputHandler"));
}

void tst_ZAVKeyboardBuffer::debugLinesNeverShowTypedText()
{
    QTemporaryDir logs;
    LogModule::init({{QStringLiteral("InstanceLogPath"), logs.path()}, {QStringLiteral("logLevel"), 4}});
    buffer->setSessionID(QStringLiteral("DBG"));
    // Both directions are logged, so typed text could leak on its way into the buffer as well as
    // on its way out.
    buffer->setDebugKeyboardBufferIncoming(true);
    buffer->setDebugKeyboardBufferOutgoing(true);
    QString error;
    QVERIFY(buffer->setScannerInputOptions(QStringLiteral("0x02"), QStringLiteral("0x0D"), QString(), error));
    typeText(field, QStringLiteral("secret"));
    for (const TypedKey &k : {kStx, ch('4'), ch('7'), ch('1'), ch('1'), kCr})
        type(field, k);
    QCOMPARE(field->text(), QStringLiteral("secret4711"));
    QVERIFY(LogFileThread::getInstance()->waitForFlushed());
    QString all;
    for (const QFileInfo &f : QDir(logs.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QFileInfo &log : QDir(f.filePath()).entryInfoList({QStringLiteral("*.log")}, QDir::Files))
            all += QString::fromUtf8(ZavTest::readFile(log.filePath()));
    }
    // Comes after the files have been read. Qt Test runs the slots in the order of their
    // declaration and this one is last; a test that needs the log has to stand before it, as the
    // writer cannot be started again in this process.
    LogModule::deInit(true);
    // These two checks come first because they prove that debug lines were written; in an empty
    // log the search for typed text would find nothing and pass.
    QVERIFY2(all.contains(QLatin1String("Incoming key event")), qPrintable(all.left(500)));
    QVERIFY(all.contains(QLatin1String("Barcode-Suffix")));
    // The patterns include their delimiters, as a lone s or e would match ordinary words of the
    // log.
    for (const QString &secret : {QStringLiteral("<s>"), QStringLiteral("\"4711\""), QStringLiteral("<e>"),
                                  QStringLiteral("text(\"4\")")})
        QVERIFY2(!all.contains(secret), qPrintable(secret));
}

// Creates the QApplication that widgets need and runs the slots. The moc output is included below
// because the Q_OBJECT classes are defined in this source and not in a header.
QTEST_MAIN(tst_ZAVKeyboardBuffer)
#include "tst_zavkeyboardbuffer.moc"
