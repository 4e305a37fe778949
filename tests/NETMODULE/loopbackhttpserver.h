#pragma once
// A small HTTP server on loopback for the web access tests. It runs in a thread of its own, so a
// test whose main thread is blocked in a fetch is still answered. As an origin server it answers
// paths from a table (status, body, delay; a delay below 0 never answers). As a proxy it answers
// every request itself with "via proxy " and the requested URL, or with 407 when asked to. A
// handler, when set, answers every origin request that it accepts (called in the server's thread).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <functional>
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
    void setAnswer(const QString &path, int status, const QByteArray &body, int delayMs = 0,
                   const QByteArray &contentType = "application/octet-stream");
    // Called with the request target ("/x?a=1"); returns false to leave the request to the table.
    using Handler = std::function<bool(const QString &target, int *status, QByteArray *body, QByteArray *contentType)>;
    void setHandler(Handler handler);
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
        QByteArray contentType = "application/octet-stream";
    };
    void handle(class QTcpSocket *socket);
    void respond(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &extraHeaders = {},
                 const QByteArray &contentType = "application/octet-stream");

    mutable QMutex mMutex;
    Mode mMode;
    QHash<QString, Answer> mAnswers;
    Handler mHandler;
    QStringList mRequestLines;
    QList<QByteArray> mFirstBytes;
    quint16 mPort = 0;
    QThread mThread;
    QObject *mContext = nullptr;
    QTcpServer *mServer = nullptr;
};
