/*
 * Accepts a worker's connection on a listen server and sorts what it sends into token, frames and
 * keep-alive count. Received data comes through a queued connection, so the recorded state changes
 * only while this thread's event loop runs, as it does inside the two wait functions. A test reads
 * the port, lets the worker connect, waits for the token, then sends or exchanges commands.
 */
#include "workerpeer.h"

#include "comdatachannel.h"
#include "comlistenserver.h"
#include "ipccmd.h"

#include <QSignalSpy>
#include <QTest>

WorkerPeer::WorkerPeer()
    : mServer(new COMListenServer(COMChannel::COMOptions(COMChannel::ListenServer),
                                  QStringLiteral("DATACHANNEL LOCALHOST PORT=0")))
{
    mServer->setParent(this);
    connect(mServer, &COMListenServer::signalIncomingDataChannel, this, &WorkerPeer::incoming);
}

WorkerPeer::~WorkerPeer()
{
    closeChannel();
}

int WorkerPeer::port() const
{
    return mServer->getConnectionUrl().port();
}

void WorkerPeer::incoming(COMDataChannel *channel)
{
    ++mConnections;
    if (mChannel) {
        // Deleted here, not later: a channel that was never started lives in its own thread, which
        // never runs, so a deferred deletion would never come (the channel and its connection
        // would stay for good). Nothing touches it after this signal.
        delete channel;
        return;
    }
    mChannel = channel;
    // Connected before start() so that the first frame, which carries the token, cannot be missed.
    connect(channel, &COMDataChannel::signalReceiveData, this, &WorkerPeer::received, Qt::QueuedConnection);
    channel->start();
}

void WorkerPeer::received(COMDataContainer::DataStates states, COMData data)
{
    // Tested first, so a keep-alive arriving early is not taken for the token.
    if (states & COMDataContainer::DataKeepAlive) {
        ++mKeepAlives;
    } else if (states & COMDataContainer::DataComplete) {
        if (!mHaveToken) {
            mHaveToken = true;
            mToken = data.getData();
        } else {
            mFrames << data.getData();
        }
    } else {
        return;
    }
    emit frameArrived();
}

bool WorkerPeer::waitForToken(int ms)
{
    return QTest::qWaitFor([this]() { return mHaveToken; }, ms);
}

// Counts all frames since construction, not new ones: with two already recorded, a count of 3
// waits for one more.
bool WorkerPeer::waitForFrames(int count, int ms)
{
    return QTest::qWaitFor([this, count]() { return mFrames.size() >= count; }, ms);
}

// Needs a connected channel, so wait for the token first; exchange() instead returns false without
// one.
void WorkerPeer::send(const IpcCmd &cmd)
{
    COMData data(false);
    data << cmd;
    mChannel->sendData(data);
}

bool WorkerPeer::exchange(IpcCmd &send, IpcCmd &receive, int ms)
{
    if (!mChannel)
        return false;
    COMData data(false);
    data << send;
    const COMData answer = mChannel->sendData(data, ulong(ms));
    if (answer.getDataStates() & COMDataContainer::DataError)
        return false;
    return receive.decode(answer.getData());
}

void WorkerPeer::closeChannel()
{
    if (mChannel) {
        mChannel->closeChannel(1000);
        // The QPointer turns null here, so the destructor's call after an explicit close does
        // nothing.
        delete mChannel.data();
    }
}
