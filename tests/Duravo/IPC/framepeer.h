#pragma once
// A scripted peer for the framed channels (local IPC and TCP data channel), written against the
// frame format itself rather than the channel code: it listens in a thread of its own, records
// every frame it reads, answers through a handler, and writes whatever bytes a test asks for
// (split, concatenated, late, malformed).

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QIODevice;
class QLocalServer;
class QTcpServer;
class QThread;

class FramePeer : public QObject
{
    Q_OBJECT

public:
    // Runs in the peer's thread for every complete frame that is not a keep-alive.
    using Handler = std::function<void(FramePeer &peer, const QByteArray &payload)>;

    FramePeer();
    ~FramePeer() override;

    bool listenLocal(const QString &path);
    // Listens on 127.0.0.1; returns the port (0 on failure).
    quint16 listenTcp();
    void setHandler(Handler handler);

    // Thread-safe; the bytes go to the last accepted connection.
    void write(const QByteArray &bytes, int delayMs = 0);
    void closeConnection(int delayMs = 0);

    QList<QByteArray> frames() const;
    int keepAlives() const;
    int connections() const;
    int badLengths() const;

    static QByteArray frame(const QByteArray &payload);
    static QByteArray lengthField(qint32 length);
    static QByteArray keepAlive();

private:
    void accept(QIODevice *connection);
    void readFrames();
    void doWrite(const QByteArray &bytes);

    QThread *mThread = nullptr;
    QLocalServer *mLocal = nullptr;
    QTcpServer *mTcp = nullptr;
    QPointer<QIODevice> mConnection;
    QByteArray mBuffer;
    Handler mHandler;

    mutable QMutex mLock;
    QList<QByteArray> mFrames;
    int mKeepAlives = 0;
    int mConnections = 0;
    int mBadLengths = 0;
};
