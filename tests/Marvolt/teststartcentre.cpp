/*
 * Accepts IPC channels, keeps them in order of arrival and collects the text of their completed
 * messages for the tests to query. Channels stay in the list until the destructor, so clients()
 * also counts those whose peer has gone.
 */
#include "teststartcentre.h"

#include "comipcchannel.h"
#include "comipcserver.h"

TestStartCentre::TestStartCentre(const QString &name)
    : mServer(std::make_unique<COMIPCServer>(COMChannel::COMOptions(COMChannel::LocalServer), name, QString()))
{
    connect(mServer.get(), &COMIPCServer::signalIncomingChannel, this, [this](COMIPCChannel *channel) {
        mChannels.append(channel);
        connect(channel, &COMIPCChannel::signalReceiveData, this,
                [this](COMDataContainer::DataStates states, COMData data) {
                    if (states.testFlag(COMDataContainer::DataComplete))
                        mMessages.append(QString::fromUtf8(data.getData()));
                });
        // Started only after the data signal is connected, so no early message is missed.
        channel->start(QThread::InheritPriority);
    });
}

TestStartCentre::~TestStartCentre()
{
    // The channels are closed and deleted here, while mServer still exists; members are destroyed
    // after this body.
    for (COMIPCChannel *channel : qAsConst(mChannels)) {
        channel->closeChannel(1000);
        delete channel;
    }
}

bool TestStartCentre::isListening() const
{
    return mServer->isListening();
}

QString TestStartCentre::name() const
{
    return mServer->getServerName();
}

int TestStartCentre::clients() const
{
    return mChannels.size();
}

QStringList TestStartCentre::messages() const
{
    return mMessages;
}

int TestStartCentre::count(const QString &message) const
{
    return mMessages.count(message);
}

void TestStartCentre::send(const QString &text)
{
    if (!mChannels.isEmpty())
        mChannels.last()->sendData(COMData(text.toUtf8()));
}
