#pragma once
// Tests on an X display of their own: a test function of this executable run again in a process
// of its own on a virtual display (Xvfb), without window manager or with openbox managing it, and
// the X server asked where the keyboard is. A test that calls xInputFocus links xcb.

#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QList>
#include <QMessageBox>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

namespace ZavTest {

// The environment variable that tells a test function run by runOnAVirtualDisplay that a window
// manager frames its windows.
constexpr char kWindowManagerVariable[] = "ZAV_TEST_WINDOW_MANAGER";

inline bool windowManagerRuns()
{
    return !qEnvironmentVariableIsEmpty(kWindowManagerVariable);
}

// What Qt Test's stack dump of a test function that timed out takes at most: gdb attaches to the
// process and reads its libraries' symbols, slowly on a loaded machine.
constexpr int kStackDumpMs = 30000;

// Runs function (all its rows) of this executable on a virtual display of its own (of the size
// given) on Qt's xcb platform, with openbox managing the display where asked (the function finds
// kWindowManagerVariable set then). Empty when it passed; otherwise what it said (its FAIL lines
// and their locations) or why it did not run. A function that hangs is ended a little after the
// hang bound: then it says where its main thread waited and whether the display still ran. skipped is set when Xvfb (or openbox, or xdotool,
// which tells when openbox manages the display) is not installed.
inline QString runOnAVirtualDisplay(const QString &function, bool *skipped, const QSize &size = QSize(1280, 800),
                                    bool withManager = false)
{
    *skipped = true;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return QStringLiteral("Xvfb is not installed (scripts/install-deps.sh installs it)");
    const QString openbox = withManager ? QStandardPaths::findExecutable(QStringLiteral("openbox")) : QString();
    const QString xdotool = withManager ? QStandardPaths::findExecutable(QStringLiteral("xdotool")) : QString();
    if (withManager && (openbox.isEmpty() || xdotool.isEmpty()))
        return QStringLiteral("openbox or xdotool is not installed (scripts/install-deps.sh installs them)");
    *skipped = false;
    QTemporaryDir dir;
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    QProcess display;
    const QString displayName = startVirtualDisplay(display, xvfb, dir.filePath(QStringLiteral("xvfb.log")), size);
    if (displayName.isEmpty())
        return QStringLiteral("the virtual display did not start");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QLatin1String(kWindowManagerVariable));
    QProcess manager;
    auto endDisplay = [&display, &manager] {
        for (QProcess *process : {&manager, &display}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(30000);
            }
        }
    };
    if (withManager) {
        const QString log = dir.filePath(QStringLiteral("openbox.log"));
        manager.setProcessEnvironment(environment);
        manager.setStandardOutputFile(log);
        manager.setStandardErrorFile(log, QIODevice::Append);
        manager.start(openbox, {QStringLiteral("--sm-disable")});
        // openbox manages the display once it has named its desktops.
        auto managing = [&environment, &xdotool] {
            QProcess probe;
            probe.setProcessEnvironment(environment);
            probe.start(xdotool, {QStringLiteral("get_num_desktops")});
            return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
        };
        bool managed = manager.waitForStarted();
        QDeadlineTimer deadline(hangBoundMs());
        while (managed && !managing()) {
            if (deadline.hasExpired() || manager.state() != QProcess::Running)
                managed = false;
            else
                QThread::msleep(50);
        }
        if (!managed) {
            endDisplay();
            return QStringLiteral("openbox did not come to manage the display");
        }
        environment.insert(QLatin1String(kWindowManagerVariable), QStringLiteral("openbox"));
    }
    // The function gets a watchdog of its own a little beyond the bound of one wait: a wait of its
    // own that gives up reports first, and one without a bound (a modal loop, a blocking call)
    // ends with Qt Test's stack dump of the process (where gdb is installed) and "Test function
    // timed out". It is waited for that long and for the dump, well within the bound of the whole
    // test program, which goes on with its next function.
    const int watchdogMs = hangBoundMs() + hangBoundMs() / 3;
    environment.insert(QStringLiteral("QTEST_FUNCTION_TIMEOUT"), QString::number(watchdogMs));
    // A function ended by its watchdog leaves a crash report, and the program's crash handler
    // notes it for the program's next start, which would tell the user in a message box: the
    // next function run here would wait on that box until its own watchdog. The report stays
    // beside the program; only the note is dropped, before and after each run.
    const QString pendingReports = QCoreApplication::applicationFilePath() + QStringLiteral("_pending_dumps.txt");
    QFile::remove(pendingReports);
    QProcess test;
    test.setProcessChannelMode(QProcess::MergedChannels);
    test.setProcessEnvironment(environment);
    test.start(QCoreApplication::applicationFilePath(), {function});
    QString result;
    if (!test.waitForStarted()) {
        result = QStringLiteral("the test did not start");
    } else {
        ChildTest run = awaitChildTest(test, watchdogMs + kStackDumpMs);
        if (run.ended && (!run.exitedCleanly || run.output.contains("SKIP")))
            run.said.prepend(QStringLiteral("exit code %1").arg(test.exitCode()));
        if (!run.ended || !run.stacks.isEmpty()) {
            // What the display was doing meanwhile, said before where the function waited.
            QStringList state;
            for (QProcess *process : {&display, &manager}) {
                if (process == &manager && !withManager)
                    continue;
                const QString name = process == &display ? QStringLiteral("The virtual display %1").arg(displayName)
                                                          : QStringLiteral("openbox");
                state << (process->state() == QProcess::Running
                              ? name + QStringLiteral(" was still running")
                              : name + QStringLiteral(" had ended (exit code %1)").arg(process->exitCode()));
            }
            if (display.state() != QProcess::Running) {
                const QByteArray log = readFile(dir.filePath(QStringLiteral("xvfb.log"))).trimmed();
                state << QStringLiteral("Xvfb said last: ") + QString::fromLocal8Bit(log.right(300));
            }
            int at = 0;
            while (at < run.said.size() && !run.said.at(at).startsWith(QLatin1String("its main thread"))
                   && !run.said.at(at).startsWith(QLatin1String("hung;")))
                ++at;
            for (const QString &line : qAsConst(state))
                run.said.insert(at++, line);
            // The whole stacks in the test's log (a failure's message is cut short).
            if (!run.stacks.isEmpty())
                qWarning("%s on %s: its stacks when Qt Test ended it:\n%s", qPrintable(function),
                         qPrintable(displayName), qPrintable(run.stacks.join(QLatin1Char('\n'))));
        }
        result = run.said.join(QLatin1Char('\n'));
    }
    QFile::remove(pendingReports);
    endDisplay();
    return result;
}

// The window that has the keyboard on the X server of this process's display, asked in a round
// trip (Qt's own view follows the focus events still on their way): 0 for none or the root
// window, and when the process is not on X.
inline quint32 xInputFocus()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    auto *connection = static_cast<xcb_connection_t *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("connection"));
    if (!connection)
        return 0;
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return 0;
    quint32 focus = reply->focus;
    std::free(reply);
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem;
         xcb_screen_next(&screen)) {
        if (screen.data->root == focus)
            focus = 0;
    }
    return focus == XCB_INPUT_FOCUS_POINTER_ROOT ? 0 : focus;
}

namespace Internal {

inline xcb_connection_t *xConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return static_cast<xcb_connection_t *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("connection"));
}

inline xcb_atom_t xAtom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace Internal

// The stacking order the window manager keeps of the windows it manages, lowest first (empty off
// X or without a window manager).
inline QList<quint32> xStackingOrder()
{
    QList<quint32> ids;
    xcb_connection_t *connection = Internal::xConnection();
    if (!connection)
        return ids;
    const xcb_atom_t atom = Internal::xAtom(connection, "_NET_CLIENT_LIST_STACKING");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_property_reply_t *list = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    if (!list)
        return ids;
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list));
    for (int i = 0; i < xcb_get_property_value_length(list) / int(sizeof(xcb_window_t)); ++i)
        ids << quint32(windows[i]);
    std::free(list);
    return ids;
}

// Waits until the window manager has handled what reached it so far (a click on a window's frame,
// say): it is asked for the frame it would give a new window, which it answers in its turn.
// False where it did not answer within the hang bound, or off X.
inline bool waitForTheWindowManager()
{
    xcb_connection_t *connection = Internal::xConnection();
    if (!connection)
        return false;
    const xcb_atom_t request = Internal::xAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Internal::xAtom(connection, "_NET_FRAME_EXTENTS");
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = probe;
    message.type = request;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    bool answered = false;
    QDeadlineTimer deadline(hangBoundMs());
    while (!answered && !deadline.hasExpired()) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        answered = reply && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
        if (!answered)
            QThread::msleep(10);
    }
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    return answered;
}

// Clicks the first mouse button at a point of the screen (xdotool, the pointer moved there first).
inline bool xClickAt(const QPoint &at)
{
    QProcess click;
    click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                            QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    return click.waitForFinished(hangBoundMs()) && click.exitStatus() == QProcess::NormalExit && click.exitCode() == 0;
}

// Types a key (xdotool's name of it) as the user would: through the X server, to wherever X sends
// it. False where xdotool failed or did not end within the hang bound.
inline bool xTypeKey(const QString &key)
{
    QProcess type;
    type.start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    return type.waitForFinished(hangBoundMs()) && type.exitStatus() == QProcess::NormalExit && type.exitCode() == 0;
}

// Runs a box modally, as the program shows its boxes, and closes it with its OK button as the
// user would once it has the keyboard (hasTheKeyboard tells, asked every 10 ms). The box's loop is
// bounded: where the box does not get the keyboard within the hang bound, it is closed all the
// same and said tells where X and Qt had the keyboard then. True when the user closed it.
inline bool closeTheBoxOnceItHasTheKeyboard(QMessageBox &box, const std::function<bool()> &hasTheKeyboard,
                                            QString *said)
{
    bool closed = false;
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, &box, [&] {
        if (!closed && box.isVisible() && hasTheKeyboard()) {
            closed = true;
            box.button(QMessageBox::Ok)->click();
        }
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &box, [&] {
        const QWindow *focus = QGuiApplication::focusWindow();
        *said = QStringLiteral("The box did not get the keyboard within %1 ms: shown %2, X's input focus on "
                               "window 0x%3 (the box is 0x%4), Qt's focus window \"%5\", active window \"%6\"")
                    .arg(hangBoundMs())
                    .arg(box.isVisible() ? "yes" : "no")
                    .arg(xInputFocus(), 0, 16)
                    .arg(quint32(box.winId()), 0, 16)
                    .arg(focus ? focus->title() : QStringLiteral("none"),
                         QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle()
                                                      : QStringLiteral("none"));
        box.reject();
    });
    user.start();
    bound.start(hangBoundMs());
    box.exec();
    return closed;
}

} // namespace ZavTest
