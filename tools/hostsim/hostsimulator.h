#pragma once
// A small stand-in for the host on a loopback port, for tests and demonstrations. It reads the
// workstation's telegrams of either family (multi-server with initial header, length field and
// optional STX/ETX; "KRTSRVRQS" envelopes), records them, and answers: from code (a responder),
// from scripted replies (a list, or the files of a folder in name order), or by echoing the
// payload. Replies can be compressed, carry envelope attributes, be written in small pieces and
// be followed by closing the connection, as hosts do. It answers keep-alive telegrams and can
// speak TLS with a certificate the test provides. It can run in the caller's thread or in a
// thread of its own (needed when the caller blocks, as a synchronous send does).

#include "hostsimcodec.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <functional>
#include <memory>

namespace ZavHostSim {

struct Options
{
    Family family = Family::MultiServer;
    InitialForm initialForm = InitialForm::First; // how the client's telegrams are read
    int telegramLength = 10;                      // length field of normal telegrams, both ways
    bool stxEtx = false;
    Compression compression = Compression::None;  // multi-server replies
    Codec::EnvelopeOptions envelope;              // envelope replies
    int chunkSize = 0;     // write each reply in pieces of this many bytes (0: whole)
    int chunkDelayMs = 0;  // pause between two pieces
    bool closeAfterReply = false;
    bool answerKeepAlive = true;
    bool rawReplies = false; // replies are written as they are, without framing
    bool silent = false;     // read and record, never answer (with closeAfterReply: hang up instead)
    // Multi-server telegrams in, "KRTSRVRQS" envelopes out, as the host's output queues answer.
    bool envelopeReplies = false;
};

// Answers to one telegram: zero or more reply payloads.
using Responder = std::function<QList<QByteArray>(const Telegram &)>;

// Answers to one telegram, and whether the host hangs up after them (also without any).
struct Reply
{
    QList<QByteArray> payloads;
    bool close = false;
    bool raw = false; // the payloads are written as they are, without framing
};
using ReplyResponder = std::function<Reply(const Telegram &)>;

// Answers an HTTP request by code: path (decoded, without query) and the query; true with the
// body and its content type, false to leave the request to the table and the folder.
using HttpResponder = std::function<bool(const QString &path, const QString &query, QByteArray *body,
                                         QByteArray *contentType)>;

class HostSimulator : public QObject
{
    Q_OBJECT

public:
    explicit HostSimulator(const Options &options = Options(), QObject *parent = nullptr);
    ~HostSimulator() override;

    void setOptions(const Options &options);
    Options options() const;
    void setResponder(Responder responder);
    // Like setResponder, with the decision to hang up per telegram; it wins over a responder.
    void setReplyResponder(ReplyResponder responder);
    // Replies in order, one per telegram that is not a keep-alive; none once they are used up.
    void setReplies(const QList<QByteArray> &replies);
    bool loadReplies(const QString &folder, QString *errorString);
    void setTls(const QSslCertificate &certificate, const QSslKey &key);

    // Listens on 127.0.0.1 (port 0: any free one).
    bool start(quint16 port = 0, bool ownThread = false);
    void stop();
    quint16 port() const;

    QList<Telegram> telegrams() const;
    int telegramCount() const;
    int keepAliveCount() const;
    int connectionCount() const;
    // The numbers of the connections open now. A connection its peer closed leaves once the
    // simulator has read (and recorded) everything that came on it.
    QSet<int> openConnections() const;
    // Every byte received, over all connections, in order.
    QByteArray receivedBytes() const;
    void clear();

    // Plain HTTP on the same port, as a host's file server: a connection whose first bytes are
    // "GET " or "HEAD " gets the file of the request's path, from the table or else from below
    // the folder (never outside it), or "404 Not Found", and is then closed. The request lines
    // are kept. Without files every such request gets 404 at once.
    void setHttpFile(const QString &path, const QByteArray &bytes);
    void setHttpFolder(const QString &folder);
    // Asked first for every HTTP request; runs in the simulator's thread.
    void setHttpResponder(HttpResponder responder);
    QStringList httpRequests() const;

    // Writes raw bytes to every open connection (in pieces as configured).
    void sendToAll(const QByteArray &bytes);
    // Writes raw bytes to those of the open connections whose numbers are given.
    void sendTo(const QSet<int> &connections, const QByteArray &bytes);
    // Closes every open connection.
    void closeConnections();

signals:
    void telegramReceived(const ZavHostSim::Telegram &telegram);
    void connectionAccepted(int number);

private:
    class Server;
    struct Shared;
    std::shared_ptr<Shared> mShared;
    Server *mServer = nullptr;
    class QThread *mThread = nullptr;
};

} // namespace ZavHostSim

Q_DECLARE_METATYPE(ZavHostSim::Telegram)
