#pragma once
// The process of a plug-in loader as the start centre starts it: the loader begins with SIGTERM
// blocked, so that a termination request made before the loader has put its handler in place
// (loading its libraries takes a good part of its first 100 ms, before main) waits as pending
// instead of killing it. The loader unblocks the signal once its handler is in; a pending request
// then ends it orderly. Only for the loader: another program would never take the signal.

#include <QProcess>

class LoaderProcess : public QProcess
{
    Q_OBJECT

public:
    explicit LoaderProcess(QObject *parent = nullptr);

protected:
    // Runs in the child between fork and exec: the blocked signal survives the exec.
    void setupChildProcess() override;
};
