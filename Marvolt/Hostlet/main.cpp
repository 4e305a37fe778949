// Hostlet: the plug-in loader that the start centre starts once per running session plug-in.

#include "zavendwatchdog.h"
#include "zavpluginloader.h"
#include "zavprogramfolder.h"

#include <QApplication>
#include <QDir>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <chrono>
#include <memory>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes one byte to each: the GUI thread's notifier and the watchdog.
int terminationPipe[2] = {-1, -1};
int watchdogPipe[2] = {-1, -1};

// How long the process may take to end after SIGTERM before the watchdog ends it (with exit
// code 0, the logs flushed). Work held against the end (ZAVEndGrace) is looked at this often while
// the watchdog waits for it, and once it is done the rest of the end gets this long.
const ZAVEndWatchdog::Limits kTerminationLimits{std::chrono::seconds(8), std::chrono::milliseconds(100),
                                                std::chrono::seconds(3)};

void onTerminate(int)
{
    const char byte = 1;
    ssize_t written = ::write(terminationPipe[0], &byte, 1);
    written = ::write(watchdogPipe[0], &byte, 1);
    (void)written;
}

// SIGTERM (a desktop's logout, systemctl, QProcess::terminate) ends the loader orderly: the
// handler is in place before the plug-in loads, so a request during the start is not lost.
bool installTerminationSignal()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0)
        return false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, watchdogPipe) != 0)
        return false;
    // Output to a start centre that has ended fails instead of ending the loader.
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGTERM, &action, nullptr) == 0;
}

// A parent may start the loader with SIGTERM blocked, so that a request made before the handler
// exists waits instead of killing it; the loader takes it from here on (a pending one arrives now).
void acceptTerminationSignal()
{
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    ::sigprocmask(SIG_UNBLOCK, &termination, nullptr);
}

void connectTerminationNotifier(ZAVPluginLoader *loader)
{
    auto *notifier = new QSocketNotifier(terminationPipe[1], QSocketNotifier::Read, loader);
    QObject::connect(notifier, &QSocketNotifier::activated, loader, [loader, notifier]() {
        notifier->setEnabled(false);
        char byte = 0;
        const ssize_t got = ::read(terminationPipe[1], &byte, 1);
        (void)got;
        loader->closeOnTerminationRequest();
        notifier->setEnabled(true);
    });
}

} // namespace
#endif

int main(int argc, char **argv)
{
    ZAVProgramFolder::keepFilesPrivate();
#ifdef Q_OS_UNIX
    // First of all: building the application object takes a while, and a SIGTERM meanwhile must
    // end the loader orderly too, not kill it. The request waits in the pipe until the loader
    // can act on it.
    const bool terminationSignal = installTerminationSignal();
    acceptTerminationSignal();
    // Joined at the end of main.
    std::unique_ptr<ZAVEndWatchdog> watchdog;
    if (terminationSignal)
        watchdog = std::make_unique<ZAVEndWatchdog>(watchdogPipe[1], watchdogPipe[0], QStringLiteral("Hostlet"),
                                                    kTerminationLimits);
#endif
    QApplication application(argc, argv);
    auto *loader = new ZAVPluginLoader(argc, argv);
    int exitCode = loader->getExitCode();
#ifdef Q_OS_UNIX
    if (terminationSignal)
        connectTerminationNotifier(loader);
#endif
    if (!loader->hasEnded()) {
        // After the start sequence: the plug-in was found in its own folder already, and the
        // plug-ins' relative paths of images and resources count from the installation.
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        exitCode = loader->run();
    }
    delete loader;
    return exitCode;
}
