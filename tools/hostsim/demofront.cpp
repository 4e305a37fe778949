#include "demofront.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace ZavHostSim {

namespace {

// Bytes a connection may send before its route must be clear; what is undecided by then goes to
// the session host, which answers or refuses it.
constexpr int kDecideWithin = 256;

} // namespace

struct DemoFront::Pair
{
    QTcpSocket *client = nullptr;
    QTcpSocket *backend = nullptr;
    QByteArray pending; // client bytes read before the backend was there
    bool routed = false;
};

DemoFront::DemoFront(QObject *parent) : QObject(parent), mServer(new QTcpServer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, &DemoFront::accept);
}

DemoFront::~DemoFront()
{
    const QList<Pair *> pairs = mPairs.values();
    for (Pair *pair : pairs)
        drop(pair);
}

void DemoFront::setBackend(Route route, quint16 port)
{
    mBackends.insert(int(route), port);
}

bool DemoFront::start(quint16 port)
{
    return mServer->listen(QHostAddress::LocalHost, port);
}

quint16 DemoFront::port() const
{
    return mServer->serverPort();
}

bool DemoFront::classify(const QByteArray &first, Route *route)
{
    static const QByteArray outq("KRTPRT");
    static const QByteArray envelope("<KRTSRVRQS");
    if (first.isEmpty())
        return false;
    if (first.startsWith(outq)) {
        *route = Route::OutputQueue;
        return true;
    }
    if (first.size() < outq.size() && outq.startsWith(first))
        return false;
    // An envelope may follow a short prefix (a length, a declaration); it shows within a few
    // bytes. A binary length or a header of another dialogue decides at once.
    if (first.contains(envelope)) {
        *route = Route::Tables;
        return true;
    }
    const char c = first.at(0);
    const bool text = c == '<' || c == ' ' || (c >= '0' && c <= '9');
    if (text && first.size() < kDecideWithin)
        return false;
    *route = Route::Session;
    return true;
}

void DemoFront::accept()
{
    while (QTcpSocket *client = mServer->nextPendingConnection()) {
        auto *pair = new Pair;
        pair->client = client;
        mPairs.insert(client, pair);
        connect(client, &QTcpSocket::readyRead, this, [this, pair] { readClient(pair); });
        connect(client, &QTcpSocket::disconnected, this, [this, pair] { drop(pair); });
    }
}

void DemoFront::readClient(Pair *pair)
{
    const QByteArray bytes = pair->client->readAll();
    if (pair->routed) {
        if (pair->backend->state() == QAbstractSocket::ConnectedState)
            pair->backend->write(bytes);
        else
            pair->pending += bytes;
        return;
    }
    pair->pending += bytes;
    Route route = Route::Session;
    if (!classify(pair->pending, &route))
        return;
    pair->routed = true;
    pair->backend = new QTcpSocket(this);
    QTcpSocket *backend = pair->backend;
    connect(backend, &QTcpSocket::connected, this, [pair] {
        pair->backend->write(pair->pending);
        pair->pending.clear();
    });
    connect(backend, &QTcpSocket::readyRead, this, [pair] { pair->client->write(pair->backend->readAll()); });
    connect(backend, &QTcpSocket::disconnected, this, [pair] {
        // What the backend said last still goes out before the client's side closes.
        pair->client->write(pair->backend->readAll());
        pair->client->disconnectFromHost();
    });
    connect(backend, &QTcpSocket::errorOccurred, this, [pair](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            pair->client->disconnectFromHost();
    });
    backend->connectToHost(QHostAddress::LocalHost, mBackends.value(int(route)));
}

void DemoFront::drop(Pair *pair)
{
    if (!mPairs.contains(pair->client))
        return;
    mPairs.remove(pair->client);
    pair->client->disconnect(this);
    pair->client->deleteLater();
    if (pair->backend) {
        pair->backend->disconnect(this);
        pair->backend->disconnectFromHost();
        pair->backend->deleteLater();
    }
    delete pair;
}

} // namespace ZavHostSim
