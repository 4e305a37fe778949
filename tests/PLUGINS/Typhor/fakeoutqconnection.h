#pragma once
// A connection without a host: it records what the job list asks of it, and the test moves its
// state and hands it jobs. A container whose payload begins with "JOB:" counts as a completely
// received job of the output queue named after the colon.

#include "outqconnection.h"
#include "threadprtjoblist.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

class FakeOutqConnection : public OutqConnection
{
    Q_OBJECT

public:
    using OutqConnection::OutqConnection;

    COMMultiServer *createMultiServer(OutqConnectionType type, QString prtMngName, QByteArray outq) override
    {
        setKind(type);
        mPrtMngName = prtMngName;
        mOutqId = outq;
        mConState = ConNotConnected;
        ++created;
        return nullptr;
    }
    bool startMultiServer() override
    {
        ++started;
        return true;
    }
    void establishConnection() override
    {
        if (mConnectionType == PrintSessionOutq)
            mPrtMngName = QString::fromLatin1(mOutqId);
        ++established;
    }
    void closeConnection() override { ++closed; }
    bool isFeedbackChannelConnected() const override { return channelUp; }
    bool sendFeedback(const QByteArray &data) override
    {
        sent.append(data);
        return true;
    }
    void incomingData(COMDataContainer::DataStates states, COMData data) override
    {
        ++incoming;
        if (data.getDataStates() & COMDataContainer::DataKeepAlive)
            return;
        const QByteArray payload = data.getData();
        if ((states & COMDataContainer::DataComplete) && payload.startsWith("JOB:")) {
            setReceiveState(3);
            setPrtJobOutq(payload.mid(4));
        } else {
            setReceiveState(1);
        }
    }
    void moveTo(int state)
    {
        setConState(state);
        emit signConnectionChanged();
    }

    bool channelUp = false;
    QList<QByteArray> sent;
    int created = 0;
    int started = 0;
    int established = 0;
    int closed = 0;
    int incoming = 0;
};

// Installs fake connections for every kind; the last made ones stay reachable.
struct FakeConnections
{
    FakeConnections()
    {
        ThreadPrtJobList::setConnectionFactory([this](int type, const QString &name, const QByteArray &outq,
                                                      COMMultiServer *channel, qint64 *counter,
                                                      ThreadPrtJobList *owner) -> OutqConnection * {
            FakeOutqConnection *c = nullptr;
            if (type == ThreadPrtJobList::PRTSVR)
                c = new FakeOutqConnection(channel, counter, owner);
            else if (type == ThreadPrtJobList::PRTMNG)
                c = new FakeOutqConnection(counter, owner);
            else
                c = new FakeOutqConnection(type, name, outq, counter, owner);
            QMutexLocker lock(&mutex);
            made.append(c);
            channels.append(channel);
            return c;
        });
    }
    ~FakeConnections() { ThreadPrtJobList::setConnectionFactory({}); }
    QMutex mutex;
    QList<QPointer<FakeOutqConnection>> made;
    QList<COMMultiServer *> channels;
};
