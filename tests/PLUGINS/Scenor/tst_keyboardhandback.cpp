// The session's keyboard watcher in a small program of its own on an X display without window
// manager, where nothing else hands the keyboard back: after a window the program hid, the
// keyboard goes to the window the user worked in, never to one that never had it (a window shown
// in the background), also when the program had not yet read that the hidden window had it; and
// the watcher leaves alone what is not its business (another program's window, a menu).

#include "keyboardhandback.h"
#include "xkeyboard.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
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

} // namespace

class tst_KeyboardHandBack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onAnXDisplayWithoutWindowManager();
    void keyboardAfterAWindowGoes_data();
    void keyboardAfterAWindowGoes();
};

void tst_KeyboardHandBack::initTestCase()
{
    ScenorInternal::KeyboardHandBack::install();
    QVERIFY(ScenorInternal::KeyboardHandBack::instance());
}

void tst_KeyboardHandBack::onAnXDisplayWithoutWindowManager()
{
    bool skipped = false;
    const QString said = ZavTest::runOnAVirtualDisplay(QStringLiteral("keyboardAfterAWindowGoes"), &skipped);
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
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(hasTheKeyboard(&main), 20000);

    switch (what) {
    case HiddenBeforeTheProgramReadItsFocus: {
        Window second(QStringLiteral("Second"));
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        // Given the keyboard, and hidden again before the program has read the X server's focus
        // events: by the program's reckoning the main window still has it.
        second.activateWindow();
        QDeadlineTimer deadline(20000);
        while (ZavTest::xInputFocus() != second.winId() && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QCOMPARE(ZavTest::xInputFocus(), quint32(second.winId()));
        QCOMPARE(QGuiApplication::focusWindow(), main.windowHandle());
        second.hide();
        QTRY_VERIFY_WITH_TIMEOUT(hasTheKeyboard(&main), 20000);
        break;
    }
    case BoxClosedBesideABackgroundWindow: {
        // Shown by the program; the user never turned to it.
        Window background(QStringLiteral("Background"));
        background.show();
        QVERIFY(QTest::qWaitForWindowExposed(&background));
        QVERIFY(ZavTest::xInputFocus() == main.winId());
        QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Read me."), QMessageBox::Ok,
                        &main);
        bool closed = false;
        QTimer user;
        user.setInterval(10);
        connect(&user, &QTimer::timeout, &box, [&] {
            if (!closed && hasTheKeyboard(&box)) {
                closed = true;
                box.button(QMessageBox::Ok)->click();
            }
        });
        user.start();
        box.exec();
        QVERIFY(closed);
        QTRY_VERIFY_WITH_TIMEOUT(hasTheKeyboard(&main), 20000);
        // And the next key typed goes into the main window.
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        QVERIFY2(!xdotool.isEmpty(), "xdotool is not installed (scripts/install-deps.sh installs it)");
        QCOMPARE(QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("x")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(main.field->text() + background.field->text(), QStringLiteral("x"), 20000);
        QCOMPARE(main.field->text(), QStringLiteral("x"));
        break;
    }
    case AnotherProgramHasTheKeyboard: {
        Window second(QStringLiteral("Second"));
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        second.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(hasTheKeyboard(&second), 20000);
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
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        menu.hide();
        QVERIFY(queuedWorkDone());
        QTRY_VERIFY_WITH_TIMEOUT(hasTheKeyboard(&main), 20000);
        QCOMPARE(ZavTest::xInputFocus(), quint32(main.winId()));
        break;
    }
    }
}

QTEST_MAIN(tst_KeyboardHandBack)
#include "tst_keyboardhandback.moc"
