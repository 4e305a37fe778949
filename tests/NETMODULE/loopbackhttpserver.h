#pragma once
// A small HTTP server on loopback for the web access tests. It runs in a thread of its own, so a
// test whose main thread is blocked in a fetch is still answered. As an origin server it answers
// paths from a table (status, body, delay; a delay below 0 never answers). As a proxy it answers
// every request itself with "via proxy " and the requested URL, or with 407 when asked to.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <memory>

class QTcpServer;

class LoopbackHttpServer
{
public:
    enum class Mode { Origin, Proxy, ProxyAuthRequired };

    explicit LoopbackHttpServer(Mode mode = Mode::Origin);
    ~LoopbackHttpServer();

    quint16 port() const;
    QString baseUrl() const;

    void setMode(Mode mode);
    void setAnswer(const QString &path, int status, const QByteArray &body, int delayMs = 0);
    // First lines of the requests seen ("GET /x HTTP/1.1").
    QStringList requestLines() const;
    // The first bytes of every connection, in order (a TLS handshake starts with 0x16).
    QList<QByteArray> firstBytes() const;

private:
    struct Answer
    {
        int status = 404;
        QByteArray body;
        int delayMs = 0;
    };
    void handle(class QTcpSocket *socket);
    void respond(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &extraHeaders = {});

    mutable QMutex mMutex;
    Mode mMode;
    QHash<QString, Answer> mAnswers;
    QStringList mRequestLines;
    QList<QByteArray> mFirstBytes;
    quint16 mPort = 0;
    QThread mThread;
    QObject *mContext = nullptr;
    QTcpServer *mServer = nullptr;
};
