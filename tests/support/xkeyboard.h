#pragma once
// Keyboard tests on an X display without window manager: a test function of this executable run
// again in a process of its own on a virtual display (Xvfb), and the X server asked where the
// keyboard is. A test that calls xInputFocus links xcb.

#include "testsupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace ZavTest {

// openbox started on the display of environment, and the wait until it manages the display (it
// names the desktops). Empty when it does; otherwise why not.
inline QString startWindowManager(QProcess &manager, const QProcessEnvironment &environment, const QString &logFile)
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    manager.setProcessEnvironment(environment);
    manager.setStandardOutputFile(logFile);
    manager.setStandardErrorFile(logFile, QIODevice::Append);
    manager.start(openbox, {QStringLiteral("--sm-disable")});
    if (!manager.waitForStarted())
        return QStringLiteral("openbox did not start");
    auto managing = [&environment, &xdotool] {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(xdotool, {QStringLiteral("get_num_desktops")});
        return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    };
    QDeadlineTimer deadline(hangBoundMs());
    while (!managing()) {
        if (deadline.hasExpired() || manager.state() != QProcess::Running)
            return QStringLiteral("openbox does not manage the display");
        QThread::msleep(50);
    }
    return QString();
}

// Runs function (all its rows) of this executable on a virtual display of its own (of the size
// given, managed by openbox where asked) on Qt's xcb platform. Empty when it passed; otherwise
// what it said (its FAIL lines and their locations) or why it did not run. skipped is set when
// Xvfb (or the window manager asked for, or xdotool that waits for it) is not installed.
inline QString runOnAVirtualDisplay(const QString &function, bool *skipped, const QSize &size = QSize(1280, 800),
                                    bool withWindowManager = false)
{
    *skipped = false;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        *skipped = true;
        return QStringLiteral("Xvfb is not installed (scripts/install-deps.sh installs it)");
    }
    if (withWindowManager && (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
                              || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())) {
        *skipped = true;
        return QStringLiteral("openbox or xdotool is not installed (scripts/install-deps.sh installs them)");
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    QProcess display;
    const QString displayName = startVirtualDisplay(display, xvfb, dir.filePath(QStringLiteral("xvfb.log")), size);
    if (displayName.isEmpty())
        return QStringLiteral("the virtual display did not start");
    QProcess test;
    test.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    test.setProcessEnvironment(environment);
    QProcess manager;
    auto endManager = [&manager] {
        if (manager.state() != QProcess::NotRunning) {
            manager.terminate();
            manager.waitForFinished(30000);
        }
    };
    if (withWindowManager) {
        const QString why = startWindowManager(manager, environment, dir.filePath(QStringLiteral("openbox.log")));
        if (!why.isEmpty()) {
            endManager();
            display.terminate();
            display.waitForFinished(30000);
            return why;
        }
    }
    test.start(QCoreApplication::applicationFilePath(), {function});
    QString result;
    if (!test.waitForStarted()) {
        result = QStringLiteral("the test did not start");
    } else {
        ChildTest run = awaitChildTest(test, 300000);
        if (run.ended && (!run.exitedCleanly || run.output.contains("SKIP")))
            run.said.prepend(QStringLiteral("exit code %1").arg(test.exitCode()));
        result = run.said.join(QLatin1Char('\n'));
    }
    endManager();
    display.terminate();
    display.waitForFinished(30000);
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

} // namespace ZavTest
