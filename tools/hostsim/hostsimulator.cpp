/*
 * Runs a loopback server that cuts incoming bytes into telegrams or one HTTP request and writes
 * the answers back. Settings, scripts and records sit in one mutex-guarded block shared by the
 * public methods and the server, while sockets, buffers and timers belong to the thread the server
 * lives in. A telegram goes from onReadyRead through handle, frame and write to writeNext; it is
 * recorded first, then signalled, then answered. Callbacks and signals run with the mutex
 * released, so they may use the getters and setters. Settings can be made before start and outlast
 * a stop.
 */
#include "hostsimulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace ZavHostSim {

namespace {

// The most an HTTP request head may take before it is refused.
constexpr int kMaxHttpHead = 16384;

// Whether bytes start, or could still start, an HTTP request rather than a telegram.
bool looksLikeHttp(const QByteArray &bytes, bool *undecided)
{
    static const QByteArray methods[] = {QByteArrayLiteral("GET "), QByteArrayLiteral("HEAD ")};
    *undecided = false;
    for (const QByteArray &method : methods) {
        if (bytes.startsWith(method))
            return true;
        // Too few bytes to tell: "GE" could still become "GET ", so the caller has to wait for
        // more. "GX" matches neither method and is settled as a telegram at once.
        if (bytes.size() < method.size() && method.startsWith(bytes))
            *undecided = true;
    }
    return false;
}

// Goes by the last suffix, whatever its case: "/Logo.PNG" gives "png" and so image/png. An unknown
// or absent suffix falls through to plain binary.
QByteArray contentTypeOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xml") || suffix == QLatin1String("xsl"))
        return "application/xml";
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("svg"))
        return "image/svg+xml";
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return "text/html; charset=utf-8";
    return "application/octet-stream";
}

QByteArray httpAnswer(int status, const QByteArray &reason, const QByteArray &body, const QByteArray &contentType,
                      bool withBody)
{
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    answer += "Content-Type: " + contentType + "\r\n";
    // Taken from the body even when withBody is false, so a HEAD request learns the size a GET
    // would bring.
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    if (withBody)
        answer += body;
    return answer;
}

} // namespace

// State used by both the caller's thread and the server's. Each access holds mutex; code that
// needs a value for longer copies it out first, because the mutex is not recursive and a callback
// may lock it again.
struct HostSimulator::Shared
{
    mutable QMutex mutex;
    Options options;
    Responder responder;
    ReplyResponder replyResponder;
    QList<QByteArray> replies;
    // Index of the next scripted reply. It stops at replies.size(), after which telegrams get no
    // scripted answer.
    int nextReply = 0;
    // A null certificate means plain TCP; otherwise new connections are encrypted.
    QSslCertificate certificate;
    QSslKey key;
    QList<Telegram> telegrams;
    int keepAlives = 0;
    // Counts accepted connections and supplies their numbers, so it only grows; clear() leaves it
    // alone.
    int connections = 0;
    QSet<int> openConnections;
    QByteArray received;
    // Keyed by the decoded request path with its leading slash and without the query.
    QHash<QString, QByteArray> httpFiles;
    QString httpFolder;
    HttpResponder httpResponder;
    QStringList httpRequests;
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
        // Works on a copy, since a write can end in a disconnect, whose handler removes the entry
        // from mConnections during the loop.
        const auto connections = mConnections;
        for (const ConnectionPtr &c : connections)
            write(c, bytes, false);
    }

    void sendTo(const QSet<int> &numbers, const QByteArray &bytes)
    {
        const auto connections = mConnections;
        for (const ConnectionPtr &c : connections) {
            if (numbers.contains(c->number))
                write(c, bytes, false);
        }
    }

    void closeAll()
    {
        // Asks each socket to close at once, without waiting for pieces still held in outgoing,
        // unlike the closeWhenDone route.
        const auto connections = mConnections;
        for (const ConnectionPtr &c : connections) {
            if (c->socket)
                c->socket->disconnectFromHost();
        }
    }

protected:
    // Replaces QTcpServer's own handling, so the socket is built here from the descriptor and
    // nextPendingConnection() is not used. The connection is registered and its signals are wired
    // before connectionAccepted is emitted, so a directly connected slot can already send to that
    // number.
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
            // Incremented before use, so the first connection gets 1.
            number = ++mShared->connections;
            mShared->openConnections.insert(number);
        }
        QTcpSocket *socket = nullptr;
        if (!certificate.isNull()) {
            auto *ssl = new QSslSocket(this);
            // The descriptor, certificate and key must be in place before startServerEncryption(),
            // which begins the handshake with them.
            ssl->setSocketDescriptor(descriptor);
            ssl->setLocalCertificate(certificate);
            ssl->setPrivateKey(key);
            // The client is not asked for a certificate.
            ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        // Turns off the delay that gathers small writes, so that short pieces leave promptly
        // instead of being joined.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connection->number = number;
        mConnections.append(connection);
        connect(socket, &QIODevice::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Cleans up in one place, whichever side closed. The number leaves the open set, the timer
        // goes with the connection, and the socket is deleted later because this runs inside its
        // own signal.
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket, number] {
            {
                QMutexLocker locker(&mShared->mutex);
                mShared->openConnections.remove(number);
            }
            for (int i = 0; i < mConnections.size(); ++i) {
                if (mConnections.at(i)->socket == socket) {
                    if (mConnections.at(i)->timer)
                        mConnections.at(i)->timer->deleteLater();
                    // Cleared because write() may still hold this connection further up the stack
                    // and tests the pointer before starting the timer.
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
        // Turns null when the socket is destroyed, so code holding the connection longer can
        // notice.
        QPointer<QTcpSocket> socket;
        int number = 0;
        QByteArray buffer;
        // Set after the first complete telegram. It ends the test for HTTP and, with
        // InitialForm::First, the reading of headers.
        bool sawFirst = false;
        // Once set it stays, so later bytes on this connection also go to handleHttp.
        bool http = false;
        QList<QByteArray> outgoing; // pieces still to write
        QTimer *timer = nullptr;
        // Disconnect as soon as outgoing is empty.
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

    // Appends what came to the connection's buffer and handles as many complete telegrams as it
    // holds. An incomplete rest stays for the next read, so telegrams may arrive split or several
    // at once.
    void onReadyRead(QTcpSocket *socket)
    {
        const ConnectionPtr c = find(socket);
        if (!c)
            return;
        const QByteArray bytes = socket->readAll();
        Options options;
        {
            QMutexLocker locker(&mShared->mutex);
            // Recorded before any parsing, so receivedBytes() also shows HTTP requests and
            // incomplete telegrams.
            mShared->received.append(bytes);
            options = mShared->options;
        }
        c->buffer.append(bytes);
        if (!c->sawFirst && !c->http) {
            bool undecided = false;
            c->http = looksLikeHttp(c->buffer, &undecided);
            if (undecided)
                return;
        }
        if (c->http) {
            handleHttp(c);
            return;
        }
        for (;;) {
            Telegram t;
            int consumed = 0;
            bool ok;
            if (options.family == Family::Envelope) {
                ok = Codec::readEnvelope(c->buffer, &t, &consumed);
            } else {
                // First expects a header until one telegram has been read. Detect looks at each
                // telegram: a 300-byte payload with a binary length starts 00 00 01 2C, so its
                // zero first byte means normal form, while a header's first letter means initial
                // form.
                const bool initial = options.initialForm == InitialForm::Every
                                     || (options.initialForm == InitialForm::First && !c->sawFirst)
                                     || (options.initialForm == InitialForm::Detect && !c->buffer.isEmpty()
                                         && c->buffer.at(0) != '\0');
                ok = Codec::readMultiServer(c->buffer, initial, options.telegramLength, options.stxEtx, &t, &consumed);
            }
            if (!ok)
                return;
            // Removed before handling, so the buffer already starts at the next telegram when the
            // answer is made.
            c->buffer.remove(0, consumed);
            c->sawFirst = true;
            t.connection = c->number;
            // A plain text search in these two spellings, anywhere in the payload. For envelopes
            // the payload is the whole telegram, so tags and attributes count too.
            t.keepAlive = t.payload.contains("KeepAlive") || t.payload.contains("KEEPALIVE");
            handle(c, t, options);
            if (!c->socket)
                return;
        }
    }

    // One request per connection, answered and closed.
    void handleHttp(const ConnectionPtr &c)
    {
        // The request is complete at the blank line. Until then the bytes stay in the buffer, up
        // to the limit, and a longer unfinished head is answered with 431.
        const int end = c->buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (c->buffer.size() > kMaxHttpHead) {
                c->buffer.clear();
                write(c, httpAnswer(431, "Request Header Fields Too Large", QByteArray(), "text/plain", false), true);
            }
            return;
        }
        const QByteArray requestLine = c->buffer.left(c->buffer.indexOf("\r\n"));
        c->buffer.clear();
        c->sawFirst = true;
        // "GET /a.png?x=1 HTTP/1.1" splits into three parts and gives path "/a.png" and query
        // "x=1". value() yields an empty array for a missing part, so a malformed line ends in an
        // empty path rather than an out-of-range access.
        const QList<QByteArray> parts = requestLine.split(' ');
        const bool head = parts.value(0) == "HEAD";
        QString path = QUrl::fromPercentEncoding(parts.value(1));
        const int query = path.indexOf(QLatin1Char('?'));
        QString queryText;
        if (query >= 0) {
            queryText = path.mid(query + 1);
            path.truncate(query);
        }
        QByteArray body;
        bool found = false;
        QString folder;
        HttpResponder responder;
        {
            QMutexLocker locker(&mShared->mutex);
            mShared->httpRequests << QString::fromLatin1(requestLine);
            responder = mShared->httpResponder;
        }
        QByteArray contentType;
        // Called without the lock, so the responder may call the simulator's getters and setters.
        // Its answers go out with status 200 and its own content type.
        if (responder && responder(path, queryText, &body, &contentType)) {
            write(c, httpAnswer(200, "OK", body, contentType, !head), true);
            return;
        }
        {
            // Locked afresh after the responder ran, so a file it has just added with setHttpFile
            // is found when it returns false.
            QMutexLocker locker(&mShared->mutex);
            const auto it = mShared->httpFiles.constFind(path);
            if (it != mShared->httpFiles.constEnd()) {
                body = it.value();
                found = true;
            }
            folder = mShared->httpFolder;
        }
        // The table wins over the folder; the disk is read only when the path has no entry.
        if (!found && !folder.isEmpty())
            found = readBelow(folder, path, &body);
        if (found)
            write(c, httpAnswer(200, "OK", body, contentTypeOf(path), !head), true);
        else
            write(c, httpAnswer(404, "Not Found", QByteArray("not found\n"), "text/plain", !head), true);
    }

    // The file of an absolute request path below folder; nothing that leaves it.
    static bool readBelow(const QString &folder, const QString &path, QByteArray *body)
    {
        if (!path.startsWith(QLatin1Char('/')) || path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return false;
        const QString root = QFileInfo(folder).canonicalFilePath();
        // The canonical path resolves symbolic links and is empty for a missing file, so a link is
        // judged by where it points.
        const QString target = QFileInfo(folder + path).canonicalFilePath();
        // The added slash makes the match end at a folder boundary: with root "/srv/www", the
        // target "/srv/www2/a" is refused. A request for "/" yields the root itself and fails here
        // too.
        if (root.isEmpty() || target.isEmpty() || !target.startsWith(root + QLatin1Char('/')))
            return false;
        QFile file(target);
        if (!QFileInfo(target).isFile() || !file.open(QIODevice::ReadOnly))
            return false;
        *body = file.readAll();
        return true;
    }

    // Records the telegram and picks its answer: a reply responder wins over a responder, that
    // over the scripted list, and that over the echo. Keep-alives and silent mode bypass all four.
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
            // The scripted reply is taken under the same lock as the record, and its index moves
            // only when the list is really used. With replies A and B, the first two telegrams get
            // A and B and the third gets nothing; a keep-alive in between uses up neither.
            if (!options.silent && !t.keepAlive && !responder && !replyResponder) {
                if (!mShared->replies.isEmpty()) {
                    if (mShared->nextReply < mShared->replies.size())
                        answers << mShared->replies.at(mShared->nextReply++);
                } else {
                    answers << (options.family == Family::Envelope ? echoedEnvelopeBody(t.payload) : t.payload);
                }
            }
        }
        // The responders were copied above, so one set by a slot on this signal takes effect from
        // the next telegram.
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
        bool raw = options.rawReplies;
        if (replyResponder) {
            const Reply reply = replyResponder(t);
            answers = reply.payloads;
            // The options and the reply are combined with "or": a reply can add closing or raw
            // output but cannot switch off what the options demand.
            close = close || reply.close;
            raw = raw || reply.raw;
        } else if (responder) {
            answers = responder(t);
        }
        // All payloads are framed one by one but joined into one block, so the pieces cut in
        // write() can run across the border between two replies.
        QByteArray bytes;
        for (const QByteArray &answer : qAsConst(answers))
            bytes += raw ? answer : frame(answer, options);
        // An empty block still matters when closing, since write() then only marks the connection
        // to be closed.
        if (!bytes.isEmpty() || close)
            write(c, bytes, close);
    }

    // Takes what lies between the first opening tag and the last closing tag. In
    // "<KRTSRVRQS>hi</KRTSRVRQS>" open is 10 and end is 13, so mid(11, 2) gives "hi". Without a
    // matching pair the whole telegram is echoed.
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
        // Compression comes first, so it is the compressed bytes that are framed. Envelopes follow
        // their own options and ignore this setting.
        return Codec::multiServer(Codec::compress(payload, options.compression), options.telegramLength,
                                  options.stxEtx);
    }

    // Queues bytes behind whatever is still waiting, which keeps replies in order, and starts
    // sending. The options are read anew, so changed piece sizes and delays apply from the next
    // write.
    void write(const ConnectionPtr &c, const QByteArray &bytes, bool closeAfter)
    {
        Options options;
        {
            QMutexLocker locker(&mShared->mutex);
            options = mShared->options;
        }
        // With chunkSize 10, 25 bytes become pieces of 10, 10 and 5. The minimum of 1 keeps the
        // loop step positive when there is nothing to send.
        const int piece = options.chunkSize > 0 ? options.chunkSize : qMax(1, bytes.size());
        for (int i = 0; i < bytes.size(); i += piece)
            c->outgoing.append(bytes.mid(i, piece));
        // Once asked for, closing is not cancelled by a later write without it.
        c->closeWhenDone = c->closeWhenDone || closeAfter;
        if (options.chunkDelayMs > 0) {
            if (!c->timer) {
                c->timer = new QTimer(this);
                c->timer->setInterval(options.chunkDelayMs);
                // A weak pointer, so the timer does not keep a removed connection alive; a late
                // tick finds nothing and does nothing.
                std::weak_ptr<Connection> weak = c;
                connect(c->timer, &QTimer::timeout, this, [this, weak] {
                    if (ConnectionPtr conn = weak.lock())
                        writeNext(conn, 1);
                });
            }
            // The first piece goes out at once and the timer sends the rest, one per tick. If it
            // is already running, the new pieces wait their turn so that the pause is kept.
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
            // Pushes each piece out before the next is written, so they are not gathered in Qt's
            // write buffer. The socket is tested again each round because this can end the
            // connection.
            c->socket->flush();
        }
        if (c->outgoing.isEmpty()) {
            if (c->timer)
                c->timer->stop();
            if (c->closeWhenDone && c->socket) {
                // Cleared first, because disconnecting can run the disconnected handler before the
                // call returns. Data already given to the socket is still sent before it closes.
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
    // Needed for telegramReceived to reach a receiver in another thread, where the telegram is
    // copied into a queued event.
    qRegisterMetaType<ZavHostSim::Telegram>("ZavHostSim::Telegram");
    mShared->options = options;
}

HostSimulator::~HostSimulator()
{
    // The server emits signals through this object, so it has to be gone before the object is.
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

// Starts again from the first reply. An empty list brings back the echo, and the list has no
// effect while either responder is set.
void HostSimulator::setReplies(const QList<QByteArray> &replies)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->replies = replies;
    mShared->nextReply = 0;
}

// All or nothing: the files are gathered first, so a failure leaves the earlier replies in place.
// Names sort as text, so "10.xml" comes before "2.xml". An existing folder without files gives an
// empty list and thus the echo.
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

void HostSimulator::setHttpFile(const QString &path, const QByteArray &bytes)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->httpFiles.insert(path, bytes);
}

void HostSimulator::setHttpFolder(const QString &folder)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->httpFolder = folder;
}

void HostSimulator::setHttpResponder(HttpResponder responder)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->httpResponder = std::move(responder);
}

QStringList HostSimulator::httpRequests() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->httpRequests;
}

// Read when a connection is accepted, so open connections keep the mode they began with.
void HostSimulator::setTls(const QSslCertificate &certificate, const QSslKey &key)
{
    QMutexLocker locker(&mShared->mutex);
    mShared->certificate = certificate;
    mShared->key = key;
}

// Returns whether listening succeeded. Without its own thread the server depends on the caller's
// event loop. A restart keeps the records, settings and connection numbering.
bool HostSimulator::start(quint16 port, bool ownThread)
{
    stop();
    mServer = new Server(mShared, this);
    if (!ownThread)
        return mServer->listen(QHostAddress::LocalHost, port);
    mThread = new QThread;
    mThread->setObjectName(QStringLiteral("hostsim"));
    // Moved before listening, so that the sockets and timers made later belong to the same thread.
    // This works because the server has no parent.
    mServer->moveToThread(mThread);
    mThread->start();
    bool ok = false;
    // Blocks until listen() has run, which keeps the captured reference to ok valid and lets
    // port() give the real number right after start.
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
        // Deleted in its own thread, because its child sockets and timers live there. The event
        // loop must still be running for this, so quit() comes afterwards. Like the other blocking
        // calls, it must not come from the simulator's own thread, as from a responder, or it
        // would wait for itself.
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

// Also 0 when listening failed.
quint16 HostSimulator::port() const
{
    if (!mServer)
        return 0;
    return mServer->serverPort();
}

// Returns a copy taken under the lock, so the caller can walk it while telegrams keep arriving.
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

QSet<int> HostSimulator::openConnections() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->openConnections;
}

QByteArray HostSimulator::receivedBytes() const
{
    QMutexLocker locker(&mShared->mutex);
    return mShared->received;
}

// Empties the records only. Connection numbers, the position in the scripted replies and all
// settings carry on, so a test can clear between steps.
void HostSimulator::clear()
{
    QMutexLocker locker(&mShared->mutex);
    mShared->telegrams.clear();
    mShared->received.clear();
    mShared->keepAlives = 0;
    mShared->httpRequests.clear();
}

// Returns once the bytes are queued; with a delay set, pieces may still be going out. HTTP
// connections that are still open get them too.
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

// Numbers that are not open are passed over without an error.
void HostSimulator::sendTo(const QSet<int> &connections, const QByteArray &bytes)
{
    if (!mServer)
        return;
    Server *server = mServer;
    if (mThread)
        QMetaObject::invokeMethod(server, [server, connections, bytes] { server->sendTo(connections, bytes); },
                                  Qt::BlockingQueuedConnection);
    else
        server->sendTo(connections, bytes);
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
