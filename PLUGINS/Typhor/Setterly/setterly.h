#pragma once
// The formatting-objects worker: a console process that the print manager starts for one slot of
// its pool. It connects back to the print manager's listen server, proves itself with the token
// it found in its environment, answers the print manager's commands (one IpcCmd per frame), and
// formats print jobs with the formatter it hosts. It never reconnects: every loss of contact ends
// it with exit code 1, and the print manager starts a fresh worker. Its exit code is its last
// report (0 closed, above 0 restart me, below 0 restarting is useless).

#include "comdata.h"
#include "comdatacontainer.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class COMDataChannel;
class IpcCmd;
class QTimer;
class SetterlyFormatter;

// The worker's waits in ms; the test tree shortens them.
struct SetterlyWorkerWaits
{
    int watchdog = 20000;
    int reconnectDelay = 2000;
    int checksumPause = 1000;
    // Keep-alive frames while the formatter starts: the print manager waits for the answer to
    // its initialisation command as long as they come.
    int initKeepAlive = 2000;
};

class Setterly : public QObject
{
    Q_OBJECT

public:
    // Takes over the formatter. A command line without a usable server address logs a FATAL line
    // and leaves earlyExitCode() at -1: main then ends without an event loop.
    Setterly(int argc, char **argv, std::unique_ptr<SetterlyFormatter> formatter,
             const SetterlyWorkerWaits &waits = SetterlyWorkerWaits(), QObject *parent = nullptr);
    ~Setterly() override;

    QString getModuleName() const;
    // 0 unless the worker ended before its event loop could run.
    int earlyExitCode() const;
    static QString versionText();

public slots:
    void initJavaVM(IpcCmd &cmd);
    void incomingOrder(COMDataContainer::DataStates states, COMData data);
    void stop(int exitCode);
    void socketStateChanged(QAbstractSocket::SocketState state);
    void socketError(QAbstractSocket::SocketError error);
    void info(COMDataContainer::InfoState state, QString text);
    void reconnectSocket();

private:
    void parseParameters(int argc, char **argv);
    void sendResult(COMDataChannel *channel, IpcCmd &cmd);
    bool runTransformation(IpcCmd &cmd);

    QUrl serverUrl;
    QString moduleName;
    QString fopId;
    QString maxMemSize;
    int generation = 1;
    std::unique_ptr<SetterlyFormatter> formatter;
    bool formatterReady = false;
    bool jvmReady = false;
    QTimer *watchdog = nullptr;
    COMDataChannel *channel = nullptr;
    const SetterlyWorkerWaits waits;
    int earlyExit = 0;
    bool stopping = false;
    // Set by a transformation without a defined result: the worker answers, then ends with 1.
    bool restartAfterAnswer = false;
};
