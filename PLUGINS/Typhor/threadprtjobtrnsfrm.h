#pragma once
// The transformation thread of one output queue. Its send primitive is the one way every command
// after a worker's initialisation reaches the worker: it keeps no state, so any thread may call
// it on any worker's channel.

#include <QThread>

class COMDataChannel;
class IpcCmd;

class ThreadPrtJobTrnsfrm : public QThread
{
    Q_OBJECT

public:
    using QThread::QThread;

public slots:
    // timeout in ms; 0 hands the command over without waiting (receive stays untouched). True when
    // handed over, or answered by a complete record with the request's job name.
    static bool sendDataToProcess(COMDataChannel *channel, IpcCmd &send, IpcCmd &receive, int timeout);
    static bool sendDataToProcess(COMDataChannel *channel, IpcCmd &send, IpcCmd &receive);
};
