/*
 * Runs a socket server on a private thread and cuts the incoming bytes into frames of a four-byte
 * big-endian length plus payload. Calls from the test are posted to that thread: setup blocks
 * until done, while writes and closes are queued. Sockets, buffer and handler are touched only
 * there, so they need no lock; the recorded frames and counters are shared and guarded by mLock.
 */
#include "framepeer.h"

#include <QAbstractSocket>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

FramePeer::FramePeer()
{
    mThread = new QThread;
    mThread->start();
    moveToThread(mThread);
}

FramePeer::~FramePeer()
{
    // Sockets and servers must be deleted in the thread they live in, and before its event loop
    // quits. Blocking on the peer's own thread would deadlock, so the handler must not destroy the
    // peer.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (mConnection)
                mConnection->close();
            delete mConnection;
            delete mLocal;
            delete mTcp;
            // Only the owning thread may give the object up; afterwards the destructor can finish
            // in the caller's thread.
            moveToThread(nullptr);
        },
        Qt::BlockingQueuedConnection);
    mThread->quit();
    mThread->wait();
    delete mThread;
}

bool FramePeer::listenLocal(const QString &path)
{
    bool ok = false;
    QMetaObject::invokeMethod(
        this,
        [&] {
            // A socket file left by a crashed run would make listen() fail on Unix.
            QLocalServer::removeServer(path);
            mLocal = new QLocalServer(this);
            ok = mLocal->listen(path);
            connect(mLocal, &QLocalServer::newConnection, this, [this] {
                while (QLocalSocket *s = mLocal->nextPendingConnection())
                    accept(s);
            });
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

quint16 FramePeer::listenTcp()
{
    quint16 port = 0;
    QMetaObject::invokeMethod(
        this,
        [&] {
            mTcp = new QTcpServer(this);
            if (mTcp->listen(QHostAddress::LocalHost, 0))
                port = mTcp->serverPort();
            connect(mTcp, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *s = mTcp->nextPendingConnection())
                    accept(s);
            });
        },
        Qt::BlockingQueuedConnection);
    return port;
}

void FramePeer::setHandler(Handler handler)
{
    QMetaObject::invokeMethod(
        this, [this, handler] { mHandler = handler; }, Qt::BlockingQueuedConnection);
}

void FramePeer::accept(QIODevice *connection)
{
    // The newest connection takes over: a partial frame from the previous one is dropped, and the
    // check in the lambda ignores its later data.
    mConnection = connection;
    mBuffer.clear();
    {
        QMutexLocker locker(&mLock);
        ++mConnections;
    }
    connect(connection, &QIODevice::readyRead, this, [this, connection] {
        if (connection == mConnection)
            readFrames();
    });
}

void FramePeer::readFrames()
{
    mBuffer += mConnection->readAll();
    // One read may hold several frames or part of one. A 10-byte payload needs 14 bytes; with 12
    // present the loop returns and keeps them for the next read.
    while (mBuffer.size() >= 4) {
        const qint32 length = qFromBigEndian<qint32>(mBuffer.constData());
        // Only the length field is skipped, so a good frame right after a zero length is still
        // read.
        if (length <= 0) {
            mBuffer.remove(0, 4);
            QMutexLocker locker(&mLock);
            ++mBadLengths;
            continue;
        }
        if (mBuffer.size() < 4 + length)
            return;
        const QByteArray payload = mBuffer.mid(4, length);
        mBuffer.remove(0, 4 + length);
        if (payload.startsWith("IPCINTERNAL#SEP#KEEPALIVE")) {
            QMutexLocker locker(&mLock);
            ++mKeepAlives;
            continue;
        }
        {
            QMutexLocker locker(&mLock);
            mFrames << payload;
        }
        // The lock is released by now, so the handler can call frames() without deadlocking, and
        // finds this payload already recorded.
        if (mHandler)
            mHandler(*this, payload);
    }
}

void FramePeer::doWrite(const QByteArray &bytes)
{
    if (!mConnection)
        return;
    mConnection->write(bytes);
    if (auto *tcp = qobject_cast<QAbstractSocket *>(mConnection.data()))
        tcp->flush();
    else if (auto *local = qobject_cast<QLocalSocket *>(mConnection.data()))
        local->flush();
}

void FramePeer::write(const QByteArray &bytes, int delayMs)
{
    QMetaObject::invokeMethod(
        this,
        [this, bytes, delayMs] {
            // The connection is looked up when the bytes go out, not when write() is called. A
            // delayed write can be overtaken by a later one with no delay.
            if (delayMs > 0)
                QTimer::singleShot(delayMs, this, [this, bytes] { doWrite(bytes); });
            else
                doWrite(bytes);
        },
        Qt::QueuedConnection);
}

void FramePeer::closeConnection(int delayMs)
{
    QMetaObject::invokeMethod(
        this,
        [this, delayMs] {
            QTimer::singleShot(qMax(0, delayMs), this, [this] {
                if (mConnection)
                    mConnection->close();
            });
        },
        Qt::QueuedConnection);
}

QList<QByteArray> FramePeer::frames() const
{
    QMutexLocker locker(&mLock);
    return mFrames;
}

int FramePeer::keepAlives() const
{
    QMutexLocker locker(&mLock);
    return mKeepAlives;
}

int FramePeer::connections() const
{
    QMutexLocker locker(&mLock);
    return mConnections;
}

int FramePeer::badLengths() const
{
    QMutexLocker locker(&mLock);
    return mBadLengths;
}

QByteArray FramePeer::lengthField(qint32 length)
{
    QByteArray field(4, '\0');
    qToBigEndian<qint32>(length, reinterpret_cast<uchar *>(field.data()));
    return field;
}

QByteArray FramePeer::frame(const QByteArray &payload)
{
    // A 3-byte payload gives 7 bytes; an empty one gives length 0, which readFrames() counts as
    // bad.
    return lengthField(payload.size()) + payload;
}

QByteArray FramePeer::keepAlive()
{
    return frame("IPCINTERNAL#SEP#KEEPALIVE");
}
