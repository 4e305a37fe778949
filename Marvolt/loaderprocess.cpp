#include "loaderprocess.h"

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

LoaderProcess::LoaderProcess(QObject *parent)
    : QProcess(parent)
{
}

void LoaderProcess::setupChildProcess()
{
#ifdef Q_OS_UNIX
    // Only async-signal-safe calls here: the child of a threaded parent until exec.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &termination, nullptr);
#endif
}
