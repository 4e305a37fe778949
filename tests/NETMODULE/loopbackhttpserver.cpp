#include "loopbackhttpserver.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

LoopbackHttpServer::LoopbackHttpServer(Mode mode) : mMode(mode)
{
    // This object only stands for the thread: calls invoked on it run there, so server and sockets
    // are created where their events are handled.
    mContext = new QObject;
    mContext->moveToThread(&mThread);
    mThread.start();
    QMetaObject::invokeMethod(
        mContext,
        [this]() {
            mServer = new QTcpServer;
            // Port 0 lets the system pick a free one. The blocking call ends after it is stored,
            // so port() is right as soon as the constructor returns.
            mServer->listen(QHostAddress::LocalHost, 0);
            {
                QMutexLocker locker(&mMutex);
                mPort = mServer->serverPort();
            }
            QObject::connect(mServer, &QTcpServer::newConnection, mServer, [this]() {
                while (QTcpSocket *socket = mServer->nextPendingConnection()) {
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() { handle(socket); });
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                }
            });
        },
        Qt::BlockingQueuedConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The server goes first, in its own thread, and takes its sockets with their pending delayed
    // answers along; only then may the event loop stop. Being a blocking call, this must not be
    // run from a handler.
    QMetaObject::invokeMethod(
        mContext,
        [this]() {
            delete mServer;
            mContext->deleteLater();
        },
        Qt::BlockingQueuedConnection);
    mThread.quit();
    mThread.wait();
}

quint16 LoopbackHttpServer::port() const
{
    QMutexLocker locker(&mMutex);
    return mPort;
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LoopbackHttpServer::setMode(Mode mode)
{
    QMutexLocker locker(&mMutex);
    mMode = mode;
}

void LoopbackHttpServer::setAnswer(const QString &path, int status, const QByteArray &body, int delayMs,
                                   const QByteArray &contentType)
{
    QMutexLocker locker(&mMutex);
    mAnswers.insert(path, Answer{status, body, delayMs, contentType});
}

void LoopbackHttpServer::setHandler(Handler handler)
{
    QMutexLocker locker(&mMutex);
    mHandler = std::move(handler);
}

QStringList LoopbackHttpServer::requestLines() const
{
    QMutexLocker locker(&mMutex);
    return mRequestLines;
}

QList<QByteArray> LoopbackHttpServer::firstBytes() const
{
    QMutexLocker locker(&mMutex);
    return mFirstBytes;
}

void LoopbackHttpServer::handle(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    {
        QMutexLocker locker(&mMutex);
        if (!socket->property("seen").toBool())
            mFirstBytes << buffer.left(8);
    }
    socket->setProperty("seen", true);
    if (buffer.startsWith('\x16')) {
        // A TLS handshake: this server speaks plain HTTP only.
        socket->abort();
        return;
    }
    if (!buffer.contains("\r\n\r\n")) {
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("buffer", QByteArray());
    const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    const QString target = parts.size() > 1 ? QString::fromLatin1(parts.at(1)) : QString();
    Mode mode;
    Answer answer;
    Handler handler;
    {
        // What the answer needs is copied under one lock and used after it, so a handler may call
        // setAnswer() without a deadlock.
        QMutexLocker locker(&mMutex);
        mRequestLines << QString::fromLatin1(line);
        mode = mMode;
        // The query is cut off for the lookup: /x?a=1 finds the entry /x. An unknown path gets the
        // default answer, 404 with an empty body.
        answer = mAnswers.value(QUrl(target).path(), Answer());
        handler = mHandler;
    }
    if (mode == Mode::Origin && handler) {
        Answer handled;
        if (handler(target, &handled.status, &handled.body, &handled.contentType)) {
            respond(socket, handled.status, handled.body, {}, handled.contentType);
            return;
        }
    }
    if (mode == Mode::ProxyAuthRequired) {
        respond(socket, 407, "proxy wants credentials", "Proxy-Authenticate: Basic realm=\"loopback\"\r\n");
        return;
    }
    if (mode == Mode::Proxy) {
        respond(socket, 200, "via proxy " + target.toLatin1());
        return;
    }
    if (answer.delayMs < 0)
        return;
    if (answer.delayMs == 0) {
        respond(socket, answer.status, answer.body, {}, answer.contentType);
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(answer.delayMs, socket, [this, guard, answer]() {
        if (guard)
            respond(guard, answer.status, answer.body, {}, answer.contentType);
    });
}

void LoopbackHttpServer::respond(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &extraHeaders,
                                 const QByteArray &contentType)
{
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : status == 407 ? "Proxy Authentication Required" : "Status";
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Extra headers must bring their own line end, as the next header follows directly.
    head += extraHeaders;
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    // Waits for the written bytes to go out before closing, so the body is not cut off.
    socket->disconnectFromHost();
}
