// Hostlet: the plug-in loader that the start centre starts once per running session plug-in.

#include "zavpluginloader.h"

#include <QApplication>
#include <QDir>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int terminationPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    const ssize_t written = ::write(terminationPipe[0], &byte, 1);
    (void)written;
}

// SIGTERM (what QProcess::terminate sends) closes the windows as "CLOSE=ALLINSTANCES" does,
// so that the plug-in ends orderly instead of being killed.
void installTerminationHandler(ZAVPluginLoader *loader)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(terminationPipe[1], QSocketNotifier::Read, loader);
    QObject::connect(notifier, &QSocketNotifier::activated, loader, [loader, notifier]() {
        notifier->setEnabled(false);
        char byte = 0;
        const ssize_t got = ::read(terminationPipe[1], &byte, 1);
        (void)got;
        loader->closeOnTerminationRequest();
        notifier->setEnabled(true);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace
#endif

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    auto *loader = new ZAVPluginLoader(argc, argv);
    int exitCode = loader->getExitCode();
#ifdef Q_OS_UNIX
    installTerminationHandler(loader);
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
