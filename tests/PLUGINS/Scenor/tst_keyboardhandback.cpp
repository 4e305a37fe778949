// The session's keyboard watcher in a small program of its own on an X display without window
// manager, where nothing else hands the keyboard back: after a window the program hid, the
// keyboard goes to the window the user worked in, never to one that never had it (a window shown
// in the background), also when the program had not yet read that the hidden window had it; and
// the watcher leaves alone what is not its business (another program's window, a menu). Nor does
// it take the keys that X gives another program's window under the pointer while the keyboard is
// on the root window or on PointerRoot, unless the program had them (also where X put the keyboard
// there from a window the program flashed before it read X's focus events).

#include "keyboardhandback.h"
#include "testsupport.h"
#include "xkeyboard.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

namespace {

// A window of the program with a field to type into.
class Window : public QWidget
{
public:
    explicit Window(const QString &title)
    {
        setWindowTitle(title);
        auto *layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        layout->addWidget(field);
        resize(300, 100);
    }
    QLineEdit *field;
};

// True once the window has the keyboard by the X server's reckoning and by Qt's.
bool hasTheKeyboard(QWidget *window)
{
    return window->isVisible() && ZavTest::xInputFocus() == window->winId()
           && QGuiApplication::focusWindow() == window->windowHandle();
}

// Runs the program's queued work up to now (the watcher's hand-back included).
bool queuedWorkDone()
{
    bool done = false;
    QMetaObject::invokeMethod(qApp, [&done] { done = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&done] { return done; }, 20000);
}

// A window of another program (a connection of its own to the X server) that takes the keyboard.
class OtherProgram
{
public:
    bool start()
    {
        mConnection = xcb_connect(nullptr, nullptr);
        if (!mConnection || xcb_connection_has_error(mConnection))
            return false;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data;
        mWindow = xcb_generate_id(mConnection);
        xcb_create_window(mConnection, XCB_COPY_FROM_PARENT, mWindow, screen->root, 600, 400, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(mConnection, mWindow);
        QDeadlineTimer deadline(20000);
        for (;;) {
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(mConnection, xcb_get_window_attributes(mConnection, mWindow), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (viewable)
                break;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
        xcb_set_input_focus(mConnection, XCB_INPUT_FOCUS_PARENT, mWindow, XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(mConnection, xcb_get_input_focus(mConnection), nullptr));
        return true;
    }
    ~OtherProgram()
    {
        if (mConnection)
            xcb_disconnect(mConnection);
    }
    quint32 window() const { return mWindow; }

private:
    xcb_connection_t *mConnection = nullptr;
    xcb_window_t mWindow = 0;
};

// Another program (a process of its own) whose window lies under the pointer and takes the keys
// X gives it; the keyboard left on the root window, on PointerRoot, or where it was.
class KeyClient
{
public:
    ~KeyClient()
    {
        mProcess.kill();
        mProcess.waitForFinished(30000);
    }
    // True once the window is shown, the pointer over it and the keyboard where it was told.
    bool start(const QString &keyboard)
    {
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(QStringLiteral(XKEYCLIENT_BINARY), {keyboard});
        return QTest::qWaitFor([this] { return said("ready") || mProcess.state() == QProcess::NotRunning; }, 60000)
               && said("ready");
    }
    bool said(const QByteArray &line)
    {
        mOutput += mProcess.readAllStandardOutput();
        return mOutput.split('\n').contains(line);
    }
    QByteArray output() const { return mOutput; }

private:
    QProcess mProcess;
    QByteArray mOutput;
};

// Tells when the X server has sent the program a property change of a window: X stamps it with its
// time, and the program's next requests carry that time (a focus request older than the last
// focus change is one X ignores).
class PropertyChangeSeen : public QAbstractNativeEventFilter
{
public:
    PropertyChangeSeen(quint32 window, const QByteArray &property) : mWindow(window)
    {
        auto *connection = static_cast<xcb_connection_t *>(
            QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("connection"));
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, quint16(property.size()), property.constData()), nullptr);
        mAtom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        qApp->installNativeEventFilter(this);
    }
    ~PropertyChangeSeen() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            auto *change = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (change->window == mWindow && change->atom == mAtom)
                seen = true;
        }
        return false;
    }
    bool seen = false;

private:
    quint32 mWindow;
    xcb_atom_t mAtom = XCB_ATOM_NONE;
};

// Types a key as the user would (through the X server, to wherever X sends it).
bool typeAKey()
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        qWarning("xdotool is not installed (scripts/install-deps.sh installs it)");
    return !xdotool.isEmpty() && ZavTest::xTypeKey(QStringLiteral("x"));
}

} // namespace

class tst_KeyboardHandBack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onAnXDisplayWithoutWindowManager();
    void keyboardAfterAWindowGoes_data();
    void keyboardAfterAWindowGoes();
    void withThePointerOverAnotherProgram();
    void keyboardOverAnotherProgram_data();
    void keyboardOverAnotherProgram();
};

void tst_KeyboardHandBack::initTestCase()
{
    ScenorInternal::KeyboardHandBack::install();
    QVERIFY(ScenorInternal::KeyboardHandBack::instance());
}

void tst_KeyboardHandBack::onAnXDisplayWithoutWindowManager()
{
    bool skipped = false;
    const QString said =
        ZavTest::runOnAVirtualDisplay(QStringLiteral("keyboardAfterAWindowGoes"), &skipped, QSize(800, 600));
    if (skipped)
        QSKIP(qPrintable(said));
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

enum Case {
    HiddenBeforeTheProgramReadItsFocus,
    BoxClosedBesideABackgroundWindow,
    AnotherProgramHasTheKeyboard,
    AMenuClosed,
};

void tst_KeyboardHandBack::keyboardAfterAWindowGoes_data()
{
    QTest::addColumn<int>("what");
    QTest::newRow("a second window given the keyboard and hidden before the program read it")
        << int(HiddenBeforeTheProgramReadItsFocus);
    QTest::newRow("a box over the main window closed, a second window shown in the background")
        << int(BoxClosedBesideABackgroundWindow);
    QTest::newRow("a window hidden while another program has the keyboard") << int(AnotherProgramHasTheKeyboard);
    QTest::newRow("a menu closed") << int(AMenuClosed);
}

void tst_KeyboardHandBack::keyboardAfterAWindowGoes()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display, in the process onAnXDisplayWithoutWindowManager starts");
    QFETCH(int, what);
    // The window the user works in.
    Window main(QStringLiteral("Main"));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main, ZavTest::hangBoundMs()));
    main.activateWindow();
    ZAV_TRY_VERIFY(hasTheKeyboard(&main));

    switch (what) {
    case HiddenBeforeTheProgramReadItsFocus: {
        Window second(QStringLiteral("Second"));
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second, ZavTest::hangBoundMs()));
        // Given the keyboard, and hidden again before the program has read the X server's focus
        // events: by the program's reckoning the main window still has it.
        second.activateWindow();
        QDeadlineTimer deadline(20000);
        while (ZavTest::xInputFocus() != second.winId() && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QCOMPARE(ZavTest::xInputFocus(), quint32(second.winId()));
        QCOMPARE(QGuiApplication::focusWindow(), main.windowHandle());
        second.hide();
        ZAV_TRY_VERIFY(hasTheKeyboard(&main));
        break;
    }
    case BoxClosedBesideABackgroundWindow: {
        // Shown by the program; the user never turned to it.
        Window background(QStringLiteral("Background"));
        background.show();
        QVERIFY(QTest::qWaitForWindowExposed(&background, ZavTest::hangBoundMs()));
        QVERIFY(ZavTest::xInputFocus() == main.winId());
        QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Read me."), QMessageBox::Ok,
                        &main);
        QString said;
        QVERIFY2(ZavTest::closeTheBoxOnceItHasTheKeyboard(box, [&box] { return hasTheKeyboard(&box); }, &said),
                 qPrintable(said));
        ZAV_TRY_VERIFY(hasTheKeyboard(&main));
        // And the next key typed goes into the main window.
        QVERIFY(typeAKey());
        ZAV_TRY_COMPARE(main.field->text() + background.field->text(), QStringLiteral("x"));
        QCOMPARE(main.field->text(), QStringLiteral("x"));
        break;
    }
    case AnotherProgramHasTheKeyboard: {
        Window second(QStringLiteral("Second"));
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second, ZavTest::hangBoundMs()));
        second.activateWindow();
        ZAV_TRY_VERIFY(hasTheKeyboard(&second));
        OtherProgram other;
        QVERIFY(other.start());
        QCOMPARE(ZavTest::xInputFocus(), other.window());
        second.hide();
        QVERIFY(queuedWorkDone());
        QCOMPARE(ZavTest::xInputFocus(), other.window());
        break;
    }
    case AMenuClosed: {
        QMenu menu;
        menu.addAction(QStringLiteral("One"));
        menu.addAction(QStringLiteral("Two"));
        menu.popup(main.mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu, ZavTest::hangBoundMs()));
        menu.hide();
        QVERIFY(queuedWorkDone());
        ZAV_TRY_VERIFY(hasTheKeyboard(&main));
        QCOMPARE(ZavTest::xInputFocus(), quint32(main.winId()));
        break;
    }
    }
}

void tst_KeyboardHandBack::withThePointerOverAnotherProgram()
{
    bool skipped = false;
    const QString said =
        ZavTest::runOnAVirtualDisplay(QStringLiteral("keyboardOverAnotherProgram"), &skipped, QSize(800, 600));
    if (skipped)
        QSKIP(qPrintable(said));
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

enum Hidden {
    ABackgroundWindow,
    ADialog,
    ABoxTheUserWorkedIn,
    AWindowFlashed,
    TwoWindowsFlashed,
    // Not hidden: boxes shown while the other program has the keyboard (the host's answer came).
    ABoxShown,
    TwoBoxesShown,
};

void tst_KeyboardHandBack::keyboardOverAnotherProgram_data()
{
    QTest::addColumn<QString>("keyboard");
    QTest::addColumn<int>("hidden");
    QTest::addColumn<bool>("keyForTheOtherProgram");
    QTest::newRow("keyboard on the root, a background window hidden after a new title")
        << QStringLiteral("root") << int(ABackgroundWindow) << true;
    QTest::newRow("keyboard on the root, a dialog hidden after a new title")
        << QStringLiteral("root") << int(ADialog) << true;
    QTest::newRow("keyboard on PointerRoot, a background window hidden after a new title")
        << QStringLiteral("pointerroot") << int(ABackgroundWindow) << true;
    QTest::newRow("keyboard on PointerRoot, a dialog hidden after a new title")
        << QStringLiteral("pointerroot") << int(ADialog) << true;
    QTest::newRow("a box the user worked in closed") << QStringLiteral("keep") << int(ABoxTheUserWorkedIn) << false;
    QTest::newRow("keyboard on the main window, a window given it and hidden before the program read it")
        << QStringLiteral("keep") << int(AWindowFlashed) << false;
    QTest::newRow("keyboard on the other program's window, a window given it and hidden before the program read it")
        << QStringLiteral("own") << int(AWindowFlashed) << true;
    QTest::newRow("keyboard on the root, a window given it and hidden before the program read it")
        << QStringLiteral("root") << int(AWindowFlashed) << true;
    QTest::newRow("keyboard on the main window, two windows given it and hidden back to back")
        << QStringLiteral("keep") << int(TwoWindowsFlashed) << false;
    QTest::newRow("keyboard on the other program's window, two windows given it and hidden back to back")
        << QStringLiteral("own") << int(TwoWindowsFlashed) << true;
    QTest::newRow("keyboard on the root, two windows given it and hidden back to back")
        << QStringLiteral("root") << int(TwoWindowsFlashed) << true;
    QTest::newRow("keyboard on the other program's window, a box shown")
        << QStringLiteral("own") << int(ABoxShown) << true;
    QTest::newRow("keyboard on the other program's window, two boxes shown one over the other")
        << QStringLiteral("own") << int(TwoBoxesShown) << true;
    QTest::newRow("keyboard on the root, a box shown") << QStringLiteral("root") << int(ABoxShown) << true;
}

// The pointer rests over another program's window. Where the keyboard is on the root window or on
// PointerRoot, X gives that window the keys, and a window the program hides leaves them there; where
// the program had them (a box the user worked in, a window the program gave them and hid again
// before it read X's focus events, which leaves them on the root window, also when the next window,
// shown as that one went, is given them and hidden the same way), they come back to the program; a
// window that took them from the other program gives them back to it, as do boxes the program
// shows meanwhile (one over the other too).
void tst_KeyboardHandBack::keyboardOverAnotherProgram()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display, in the process withThePointerOverAnotherProgram starts");
    QFETCH(QString, keyboard);
    QFETCH(int, hidden);
    QFETCH(bool, keyForTheOtherProgram);
    Window main(QStringLiteral("Main"));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main, ZavTest::hangBoundMs()));
    main.activateWindow();
    ZAV_TRY_VERIFY(hasTheKeyboard(&main));
    // Shown by the program; the user never turned to them.
    Window background(QStringLiteral("Background"));
    QDialog dialog(&main);
    dialog.setWindowTitle(QStringLiteral("Dialog"));
    auto *dialogField = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(dialogField);
    QWidget *window = hidden == ADialog ? static_cast<QWidget *>(&dialog) : &background;
    Window flashed(QStringLiteral("Flashed"));
    Window next(QStringLiteral("Next"));
    if (hidden == ABackgroundWindow || hidden == ADialog) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
        QCOMPARE(ZavTest::xInputFocus(), quint32(main.winId()));
    }

    KeyClient other;
    QVERIFY2(other.start(keyboard), other.output().constData());
    if (hidden == ABoxTheUserWorkedIn) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Read me."), QMessageBox::Ok,
                        &main);
        QString said;
        QVERIFY2(ZavTest::closeTheBoxOnceItHasTheKeyboard(box, [&box] { return hasTheKeyboard(&box); }, &said),
                 qPrintable(said));
        ZAV_TRY_VERIFY(hasTheKeyboard(&main));
    } else if (hidden == AWindowFlashed || hidden == TwoWindowsFlashed) {
        // The program's requests newer than the other program's focus change (below).
        PropertyChangeSeen titled(quint32(main.winId()), "_NET_WM_NAME");
        main.setWindowTitle(QStringLiteral("Main: next display"));
        ZAV_TRY_VERIFY(titled.seen);
        flashed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&flashed, ZavTest::hangBoundMs()));
        // Given the keyboard, and hidden again before the program has read the X server's focus
        // events: X puts the keyboard on the root window, and the keys go to the window under the
        // pointer.
        const auto flash = [](QWidget *window) {
            window->activateWindow();
            QDeadlineTimer deadline(ZavTest::hangBoundMs());
            while (ZavTest::xInputFocus() != window->winId() && !deadline.hasExpired())
                QThread::yieldCurrentThread();
            QCOMPARE(ZavTest::xInputFocus(), quint32(window->winId()));
            QVERIFY(QGuiApplication::focusWindow() != window->windowHandle());
            window->hide();
        };
        flash(&flashed);
        if (QTest::currentTestFailed())
            return;
        if (hidden == TwoWindowsFlashed) {
            // The next window shown as the first goes, in the same turn (X has the keyboard on the
            // root window, the pointer over the other program's window); given the keyboard once the
            // program has it on the screen, and hidden before it read X's focus events in its turn.
            next.show();
            QVERIFY(QTest::qWaitForWindowExposed(&next, ZavTest::hangBoundMs()));
            flash(&next);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(queuedWorkDone());
    } else if (hidden == ABoxShown || hidden == TwoBoxesShown) {
        // Modal boxes, as the session shows them for the host's answer: each asks for the
        // keyboard as it comes onto the screen, and gives it back to the other program.
        QMessageBox box(QMessageBox::Information, QStringLiteral("Booked"), QStringLiteral("Receipt booked"),
                        QMessageBox::Ok, &main);
        QList<QWidget *> boxes{&dialog};
        if (hidden == TwoBoxesShown)
            boxes.prepend(&box);
        for (QWidget *shown : boxes) {
            bool hadTheKeyboard = false;
            QMetaObject::Connection seen = connect(qApp, &QGuiApplication::focusWindowChanged, shown,
                                                   [&](QWindow *focus) { hadTheKeyboard |= focus == shown->windowHandle(); });
            shown->setWindowModality(Qt::ApplicationModal);
            shown->show();
            QVERIFY(QTest::qWaitForWindowExposed(shown, ZavTest::hangBoundMs()));
            ZAV_TRY_VERIFY(hadTheKeyboard);
            disconnect(seen);
            QVERIFY(queuedWorkDone());
        }
        ZAV_TRY_VERIFY(QGuiApplication::focusWindow() == nullptr);
    } else {
        // The next display's title, read back from the X server before the program hides the
        // window: the program's requests are newer than the other program's focus change.
        PropertyChangeSeen titled(quint32(main.winId()), "_NET_WM_NAME");
        main.setWindowTitle(QStringLiteral("Main: next display"));
        QVERIFY(QTest::qWaitFor([&titled] { return titled.seen; }, 60000));
        window->hide();
        QVERIFY(queuedWorkDone());
    }

    QVERIFY(typeAKey());
    const auto typedIntoTheProgram = [&] {
        return main.field->text() + background.field->text() + dialogField->text() + flashed.field->text()
               + next.field->text();
    };
    QVERIFY(QTest::qWaitFor([&] { return other.said("key") || !typedIntoTheProgram().isEmpty(); }, 60000));
    if (keyForTheOtherProgram) {
        QCOMPARE(typedIntoTheProgram(), QString());
        QVERIFY(other.said("key"));
    } else {
        QCOMPARE(main.field->text(), QStringLiteral("x"));
        QVERIFY(!other.said("key"));
    }
}

QTEST_MAIN(tst_KeyboardHandBack)
#include "tst_keyboardhandback.moc"
