#pragma once
// The framework's own objects: the private state of the service object, the starter of -exec
// runs, and the handler that turns SIGTERM and control-socket requests into events of the
// application thread.

#include "qtservice.h"
#include "qtstewardo.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <csignal>
#include <vector>
#include <QLocalSocket>

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

namespace ServiceNotify {
// Sends one state ("READY=1", "STOPPING=1") to $NOTIFY_SOCKET; false when there is none.
bool send(const QByteArray &state);
}

class QtServiceBasePrivate
{
public:
    explicit QtServiceBasePrivate(QtServiceBase *service);
    ~QtServiceBasePrivate();

    bool install(const QString &account, const QString &password);
    // Runs the application; -1 when no application was created, else the event loop's result.
    int run(bool asService, const QStringList &arguments);

    QtServiceBase *q;
    QString description;
    QtServiceBase::StartupType startType = QtServiceBase::ManualStartup;
    QtServiceBase::ServiceFlags flags = QtServiceBase::Default;
    QStringList args;
    QtStewardo controller;

    // The application's argc and argv stay alive as long as it does.
    QList<QByteArray> argvData;
    std::vector<char *> argvPointers;
    int argc = 0;
};

class QtServiceStarter : public QObject
{
    Q_OBJECT

public:
    explicit QtServiceStarter(QtServiceBasePrivate *service);

public slots:
    void slotStart();

private:
    QtServiceBasePrivate *mService;
};

class QtStewardoHandler : public QObject
{
    Q_OBJECT

public:
    // The control events: 1000 + the control code.
    enum { StopEvent = 1001, PauseEvent = 1002, ResumeEvent = 1003, CommandEvent = 1128, StartEvent = 1256 };

    QtStewardoHandler(QtServiceBasePrivate *service, bool asService);
    ~QtStewardoHandler() override;

    QString controlPath() const;

protected:
    void customEvent(QEvent *event) override;

private:
    class ControlEvent : public QEvent
    {
    public:
        ControlEvent(int type, QLocalSocket *requester)
            : QEvent(static_cast<QEvent::Type>(type))
            , socket(requester)
        {
        }
        QPointer<QLocalSocket> socket;
    };

    void listen();
    void acceptConnection();
    void readRequest(QLocalSocket *socket);
    void readSigterm();

    QtServiceBasePrivate *mService;
    bool mAsService;
    bool mStopping = false;
    QLocalServer *mServer = nullptr;
    QSocketNotifier *mSigtermNotifier = nullptr;
    struct sigaction mPreviousAction;
};
