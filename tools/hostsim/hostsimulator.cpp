#include "hostsimulator.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

namespace ZavHostSim {

struct HostSimulator::Shared
{
    mutable QMutex mutex;
    Options options;
    Responder responder;
    ReplyResponder replyResponder;
    QList<QByteArray> replies;
    int nextReply = 0;
    QSslCertificate certificate;
    QSslKey key;
    QList<Telegram> telegrams;
    int keepAlives = 0;
    int connections = 0;
    QByteArray received;
};

// The listening side; lives in the simulator's thread.
class HostSimulator::Server : public QTcpServer
{
public:
    Server(std::shared_ptr<Shared> shared, HostSimulator *owner)
        : mShared(std::move(shared))
        , mOwner(owner)
    {
    }

    void sendToAll(const QByteArray &bytes)
    {
        const auto connections = mConnections;
        for (const ConnectionPtr &c : connections)
            write(c, bytes, false);
    }

    void closeAll()
    {
        const auto connections = mConnections;
        for (const ConnectionPtr &c : connections) {
            if (c->socket)
                c->socket->disconnectFromHost();
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        Options options;
        QSslCertificate certificate;
        QSslKey key;
        int number;
        {
            QMutexLocker locker(&mShared->mutex);
            options = mShared->options;
            certificate = mShared->certificate;
            key = mShared->key;
            number = ++mShared->connections;
        }
        QTcpSocket *socket = nullptr;
        if (!certificate.isNull()) {
            auto *ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            ssl->setLocalCertificate(certificate);
            ssl->setPrivateKey(key);
            ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connection->number = number;
        mConnections.append(connection);
        connect(socket, &QIODevice::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            for (int i = 0; i < mConnections.size(); ++i) {
                if (mConnections.at(i)->socket == socket) {
                    if (mConnections.at(i)->timer)
                        mConnections.at(i)->timer->deleteLater();
                    mConnections.at(i)->timer = nullptr;
                    mConnections.removeAt(i);
                    break;
                }
            }
            socket->deleteLater();
        });
        emit mOwner->connectionAccepted(number);
    }

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        int number = 0;
        QByteArray buffer;
        bool sawFirst = false;
        QList<QByteArray> outgoing; // pieces still to write
        QTimer *timer = nullptr;
        bool closeWhenDone = false;
    };
    // Shared, so that a connection closed while it is being answered stays valid to the end.
    using ConnectionPtr = std::shared_ptr<Connection>;

    ConnectionPtr find(QTcpSocket *socket)
    {
        for (const ConnectionPtr &c : qAsConst(mConnections)) {
            if (c->socket == socket)
                return c;
        }
        return nullptr;
    }

    void onReadyRead(QTcpSocket *socket)
    {
        const ConnectionPtr c = find(socket);
        if (!c)
            return;
        const QByteArray bytes = socket->readAll();
        Options options;
        {
            QMutexLocker locker(&mShared->mutex);
            mShared->received.append(bytes);
            options = mShared->options;
        }
        c->buffer.append(bytes);
        for (;;) {
            Telegram t;
            int consumed = 0;
            bool ok;
            if (options.family == Family::Envelope) {
                ok = Codec::readEnvelope(c->buffer, &t, &consumed);
            } else {
                const bool initial = options.initialForm == InitialForm::Every
                                     || (options.initialForm == InitialForm::First && !c->sawFirst)
                                     || (options.initialForm == InitialForm::Detect && !c->buffer.isEmpty()
                                         && c->buffer.at(0) != '\0');
                ok = Codec::readMultiServer(c->buffer, initial, options.telegramLength, options.stxEtx, &t, &consumed);
            }
            if (!ok)
                return;
            c->buffer.remove(0, consumed);
            c->sawFirst = true;
            t.connection = c->number;
            t.keepAlive = t.payload.contains("KeepAlive") || t.payload.contains("KEEPALIVE");
            handle(c, t, options);
            if (!c->socket)
                return;
        }
    }

    void handle(const ConnectionPtr &c, const Telegram &t, const Options &options)
    {
        QList<QByteArray> answers;
        Responder responder;
        ReplyResponder replyResponder;
        {
            QMutexLocker locker(&mShared->mutex);
            mShared->telegrams.append(t);
            if (t.keepAlive)
                ++mShared->keepAlives;
            responder = mShared->responder;
            replyResponder = mShared->replyResponder;
            if (!options.silent && !t.keepAlive && !responder && !replyResponder) {
                if (!mShared->replies.isEmpty()) {
                    if (mShared->nextReply < mShared->replies.size())
                        answers << mShared->replies.at(mShared->nextReply++);
                } else {
                    answers << (options.family == Family::Envelope ? echoedEnvelopeBody(t.payload) : t.payload);
                }
            }
        }
        emit mOwner->telegramReceived(t);
        if (options.silent) {
            // A host that hangs up without a word.
            if (options.closeAfterReply)
                write(c, QByteArray(), true);
            return;
        }
        if (t.keepAlive) {
            if (!options.answerKeepAlive)
                return;
            if (options.family == Family::Envelope || options.envelopeReplies)
                write(c, Codec::keepAliveAnswer(), options.closeAfterReply);
            else
                write(c, frame("<Control type=\"KeepAlive\" direction=\"SRV2CLI\"/>", options), options.closeAfterReply);
            return;
        }
        bool close = options.closeAfterReply;
        if (replyResponder) {
            const Reply reply = replyResponder(t);
            answers = reply.payloads;
            close = close || reply.close;
        } else if (responder) {
            answers = responder(t);
        }
        QByteArray bytes;
        for (const QByteArray &answer : qAsConst(answers))
            bytes += options.rawReplies ? answer : frame(answer, options);
        if (!bytes.isEmpty() || close)
            write(c, bytes, close);
    }

    static QByteArray echoedEnvelopeBody(const QByteArray &telegram)
    {
        const int start = telegram.indexOf("<KRTSRVRQS");
        const int open = start < 0 ? -1 : telegram.indexOf('>', start);
        const int end = telegram.lastIndexOf("</KRTSRVRQS>");
        if (open < 0 || end < open)
            return telegram;
        return telegram.mid(open + 1, end - open - 1);
    }

    static QByteArray frame(const QByteArray &payload, const Options &options)
    {
        if (options.family == Family::Envelope || options.envelopeReplies)
            return Codec::envelope(payload, options.envelope);
        return Codec::multiServer(Codec::compress(payload, options.compression), options.telegramLength,
                                  options.stxEtx);
    }

    void write(const ConnectionPtr &c, const QByteArray &bytes, bool closeAfter)
    {
        Options options;
        {
            QMutexLocker locker(&mShared->mutex);
            options = mShared->options;
        }
        const int piece = options.chunkSize > 0 ? options.chunkSize : qMax(1, bytes.size());
        for (int i = 0; i < bytes.size(); i += piece)
            c->outgoing.append(bytes.mid(i, piece));
        c->closeWhenDone = c->closeWhenDone || closeAfter;
        if (options.chunkDelayMs > 0) {
            if (!c->timer) {
                c->timer = new QTimer(this);
                c->timer->setInterval(options.chunkDelayMs);
                std::weak_ptr<Connection> weak = c;
                connect(c->timer, &QTimer::timeout, this, [this, weak] {
                    if (ConnectionPtr conn = weak.lock())
                        writeNext(conn, 1);
                });
            }
            if (!c->timer->isActive()) {
                writeNext(c, 1);
                if (c->timer && !c->outgoing.isEmpty())
                    c->timer->start();
            }
            return;
        }
        writeNext(c, INT_MAX);
    }

    void writeNext(const ConnectionPtr &c, int pieces)
    {
        if (!c->socket)
            return;
        while (pieces-- > 0 && !c->outgoing.isEmpty() && c->socket) {
            c->socket->write(c->outgoing.takeFirst());
            c->socket->flush();
        }
        if (c->outgoing.isEmpty()) {
            if (c->timer)
                c->timer->stop();
            if (c->closeWhenDone && c->socket) {
                c->closeWhenDone = false;
                c->socket->disconnectFromHost();
            }
        }
    }

    std::shared_ptr<Shared> mShared;
    HostSimulator *mOwner;
    QList<ConnectionPtr> mConnections;
};

HostSimulator::HostSimulator(const Options &options, QObject *parent)
    : QObject(parent)
    , mShared(std::make_shared<Shared>())
{
    qRegisterMetaType<ZavHostSim::Telegram>("ZavHostSim::Telegram");
    mShared->options = options;
}

HostSimulator::~HostSimulator()
{
    stop();
}

void HostSimulator::setOptions(const Options &options)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->options = options;
}

Options HostSimulator::options() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->options;
}

void HostSimulator::setResponder(Responder responder)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->responder = std::move(responder);
}

void HostSimulator::setReplyResponder(ReplyResponder responder)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->replyResponder = std::move(responder);
}

void HostSimulator::setReplies(const QList<QByteArray> &replies)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->replies = replies;
    mShared->nextReply = 0;
}

bool HostSimulator::loadReplies(const QString &folder, QString *errorString)
{
    QDir dir(folder);
    if (!dir.exists()) {
        if (errorString)
            *errorString = QStringLiteral("Reply folder %1 does not exist").arg(folder);
        return false;
    }
    QList<QByteArray> replies;
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            if (errorString)
                *errorString = QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString());
            return false;
        }
        replies << file.readAll();
    }
    setReplies(replies);
    return true;
}

void HostSimulator::setTls(const QSslCertificate &certificate, const QSslKey &key)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->certificate = certificate;
    mShared->key = key;
}

bool HostSimulator::start(quint16 port, bool ownThread)
{
    stop();
    mServer = new Server(mShared, this);
    if (!ownThread)
        return mServer->listen(QHostAddress::LocalHost, port);
    mThread = new QThread;
    mThread->setObjectName(QStringLiteral("hostsim"));
    mServer->moveToThread(mThread);
    mThread->start();
    bool ok = false;
    QMetaObject::invokeMethod(
        mServer, [this, port, &ok] { ok = mServer->listen(QHostAddress::LocalHost, port); }, Qt::BlockingQueuedConnection);
    return ok;
}

void HostSimulator::stop()
{
    if (!mServer)
        return;
    if (mThread) {
        Server *server = mServer;
        QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        mThread->quit();
        mThread->wait();
        delete mThread;
        mThread = nullptr;
    } else {
        delete mServer;
    }
    mServer = nullptr;
}

quint16 HostSimulator::port() const
{
    if (!mServer)
        return 0;
    return mServer->serverPort();
}

QList<Telegram> HostSimulator::telegrams() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->telegrams;
}

int HostSimulator::telegramCount() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->telegrams.size();
}

int HostSimulator::keepAliveCount() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->keepAlives;
}

int HostSimulator::connectionCount() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->connections;
}

QByteArray HostSimulator::receivedBytes() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->received;
}

void HostSimulator::clear()
{
    QMutexLocker locker(&mShared->mutex);
    mShared->telegrams.clear();
    mShared->received.clear();
    mShared->keepAlives = 0;
}

void HostSimulator::sendToAll(const QByteArray &bytes)
{
    if (!mServer)
        return;
    Server *server = mServer;
    if (mThread)
        QMetaObject::invokeMethod(server, [server, bytes] { server->sendToAll(bytes); }, Qt::BlockingQueuedConnection);
    else
        server->sendToAll(bytes);
}

void HostSimulator::closeConnections()
{
    if (!mServer)
        return;
    Server *server = mServer;
    if (mThread)
        QMetaObject::invokeMethod(server, [server] { server->closeAll(); }, Qt::BlockingQueuedConnection);
    else
        server->closeAll();
}

} // namespace ZavHostSim
