#pragma once
// The print manager's end of one worker's data channel, for tests: a loopback listen server that
// takes the first connection (later ones are counted and dropped), records every frame the worker
// sends (keep-alives counted apart) and sends commands, with or without waiting for the answer.

#include "comdata.h"
#include "comdatachannel.h"
#include "comdatacontainer.h"

#include <QList>
#include <QObject>
#include <QPointer>

class COMListenServer;
class IpcCmd;

class WorkerPeer : public QObject
{
    Q_OBJECT

public:
    WorkerPeer();
    ~WorkerPeer() override;

    int port() const;
    COMDataChannel *channel() const { return mChannel.data(); }
    // Waits for the worker's connection and its first frame (the token).
    bool waitForToken(int ms);
    QByteArray token() const { return mToken; }
    // Frames after the token, decoded; keep-alive frames only counted.
    QList<QByteArray> frames() const { return mFrames; }
    int keepAliveFrames() const { return mKeepAlives; }
    // Connections the worker opened, the first included.
    int connections() const { return mConnections; }
    bool waitForFrames(int count, int ms);
    void send(const IpcCmd &cmd);
    // Sends and waits for the next frame; false on a time-out or error.
    bool exchange(IpcCmd &send, IpcCmd &receive, int ms);
    void closeChannel();

signals:
    void frameArrived();

private:
    void incoming(COMDataChannel *channel);
    void received(COMDataContainer::DataStates states, COMData data);

    COMListenServer *mServer;
    QPointer<COMDataChannel> mChannel;
    bool mHaveToken = false;
    QByteArray mToken;
    QList<QByteArray> mFrames;
    int mKeepAlives = 0;
    int mConnections = 0;
};
