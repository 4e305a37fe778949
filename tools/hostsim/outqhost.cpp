/*
 * Scripts the host side of an output queue: a responder answers LOGIN telegrams from a state the
 * setters change, and push methods send jobs and keep-alive answers unasked. A LOGIN is first
 * tested for being a lookup, then answered by the chosen logon reply. The setters run in the
 * caller's thread and the responder in the simulator's own, so the state is shared behind a mutex.
 * The query methods keep no records of their own: they filter the telegrams the simulator has
 * kept.
 */
#include "outqhost.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

namespace ZavHostSim {

struct OutqHost::Shared
{
    QMutex mutex;
    LoginReply reply = LoginReply::Status;
    char status = '4';
    QByteArray writtenAnswer;
    bool lookupSet = false;
    LookupReply lookupReply = LookupReply::Payload;
    QByteArray lookupPayload;
    QList<QByteArray> jobsAfterLogon;
};

namespace {

Options outqOptions()
{
    Options options;
    options.family = Family::MultiServer;
    options.initialForm = InitialForm::First;
    options.envelopeReplies = true;
    return options;
}

} // namespace

OutqHost::OutqHost(QObject *parent) : QObject(parent), mShared(std::make_shared<Shared>()), mHost(outqOptions())
{
    // The weak reference lets the responder outlive this object: once the state is gone it returns
    // an empty reply.
    std::weak_ptr<Shared> weak = mShared;
    mHost.setReplyResponder([weak](const Telegram &t) {
        Reply reply;
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared || !t.payload.contains("<LOGIN>"))
            return reply;
        QMutexLocker lock(&shared->mutex);
        // A lookup is told apart by both elements being empty and adjacent in exactly this
        // spelling; self-closing tags would count as a logon. The test comes before the switch, as
        // a lookup is a LOGIN too.
        if (shared->lookupSet && t.payload.contains("<PRTMNG></PRTMNG><OUTQID></OUTQID>")) {
            if (shared->lookupReply == LookupReply::Hangup)
                reply.close = true;
            else if (shared->lookupReply == LookupReply::Payload && !shared->lookupPayload.isEmpty())
                reply.payloads << shared->lookupPayload;
            return reply;
        }
        switch (shared->reply) {
        case LoginReply::Status:
            reply.payloads << loginAnswer(shared->status);
            if (t.payload.contains("<LOGIN><TYP>0</TYP>")) {
                // The jobs go behind the logon answer in one reply. Clearing them keeps a
                // reconnect from getting them twice; a logon answered in another way than Status
                // leaves them waiting.
                reply.payloads << shared->jobsAfterLogon;
                shared->jobsAfterLogon.clear();
            }
            break;
        case LoginReply::MissingEndTag:
            reply.payloads << loginAnswer(shared->status, false);
            break;
        case LoginReply::CommentedStatus: {
            QByteArray answer = loginAnswer(shared->status);
            // The comment goes in front of the real LOGINSTATUS: a reader that searches the text
            // meets status 0 first, while an XML parser skips the comment and finds the set
            // status.
            answer.insert(answer.indexOf("<LOGINSTATUS>"), "<!-- " + loginAnswer('0') + " -->");
            reply.payloads << answer;
            break;
        }
        case LoginReply::Written:
            reply.payloads << shared->writtenAnswer;
            break;
        case LoginReply::Silence:
            break;
        case LoginReply::Hangup:
            reply.close = true;
            break;
        }
        return reply;
    });
    mKeepAlive = new QTimer(this);
    connect(mKeepAlive, &QTimer::timeout, this, &OutqHost::pushKeepAlive);
}

OutqHost::~OutqHost()
{
    stop();
}

bool OutqHost::start(quint16 port)
{
    return mHost.start(port, true);
}

void OutqHost::stop()
{
    // The timer stops first, so no keep-alive is pushed into a stopped host. start() does not
    // bring it back: after a restart setKeepAliveInterval() has to be called again.
    mKeepAlive->stop();
    mHost.stop();
}

quint16 OutqHost::port() const
{
    return mHost.port();
}

void OutqHost::setLoginReply(LoginReply reply, char status)
{
    QMutexLocker lock(&mShared->mutex);
    mShared->reply = reply;
    mShared->status = status;
}

void OutqHost::setLoginAnswer(const QByteArray &answer)
{
    QMutexLocker lock(&mShared->mutex);
    mShared->reply = LoginReply::Written;
    mShared->writtenAnswer = answer;
}

void OutqHost::setJobsAfterLogon(const QList<QByteArray> &documents)
{
    QMutexLocker lock(&mShared->mutex);
    mShared->jobsAfterLogon = documents;
}

void OutqHost::setLookupReply(LookupReply reply, const QByteArray &payload)
{
    QMutexLocker lock(&mShared->mutex);
    mShared->lookupSet = true;
    mShared->lookupReply = reply;
    mShared->lookupPayload = payload;
}

// Names, descriptions and the element name go in as they stand, so the caller has to escape XML
// characters in them.
QByteArray OutqHost::lookupAnswer(const QList<QPair<QByteArray, QByteArray>> &entries, bool status,
                                  const QByteArray &entryElement)
{
    QByteArray out = "<RESPONSE>";
    if (status)
        out += "<STATUS>1</STATUS>";
    out += "<AVAILABLESESSIONS>";
    for (const auto &e : entries)
        out += "<" + entryElement + "><NAME>" + e.first + "</NAME><DESCRIPTION>" + e.second + "</DESCRIPTION></" +
               entryElement + ">";
    return out + "</AVAILABLESESSIONS></RESPONSE>";
}

void OutqHost::pushJob(const QByteArray &document, bool zipped)
{
    Codec::EnvelopeOptions options;
    options.zipElement = zipped;
    mHost.sendToAll(Codec::envelope(document, options));
}

void OutqHost::pushKeepAlive()
{
    mHost.sendToAll(Codec::keepAliveAnswer());
}

void OutqHost::setKeepAliveInterval(int ms)
{
    if (ms > 0)
        mKeepAlive->start(ms);
    else
        mKeepAlive->stop();
}

void OutqHost::closeConnections()
{
    mHost.closeConnections();
}

QList<Telegram> OutqHost::logins() const
{
    QList<Telegram> result;
    for (const Telegram &t : mHost.telegrams()) {
        if (t.payload.contains("<LOGIN>"))
            result << t;
    }
    return result;
}

// True as well when no LOGIN came. Logons that are not marked as initial are passed over, since
// the header belongs to a connection's first telegram.
bool OutqHost::headersValid() const
{
    for (const Telegram &t : logins()) {
        if (t.initial && t.header != expectedHeader())
            return false;
    }
    return true;
}

int OutqHost::confirmationCount() const
{
    int n = 0;
    // Counts telegrams, not elements, and the attributes must stand in exactly this order and
    // spelling.
    for (const Telegram &t : mHost.telegrams())
        n += t.payload.contains("<Confirmation direction=\"CLI2SRV\" time=\"") ? 1 : 0;
    return n;
}

QList<QByteArray> OutqHost::feedback() const
{
    QList<QByteArray> result;
    for (const Telegram &t : mHost.telegrams()) {
        if (t.payload.contains("<PRTJOBSTATUS>"))
            result << t.payload;
    }
    return result;
}

int OutqHost::connectionCount() const
{
    return mHost.connectionCount();
}

HostSimulator *OutqHost::simulator()
{
    return &mHost;
}

QByteArray OutqHost::expectedHeader()
{
    return Codec::header(QStringLiteral("KRTPRT"), QStringLiteral("PRTMNG"), QStringLiteral("V01R01M01"),
                         QStringLiteral("PRTOUTQ"));
}

QByteArray OutqHost::loginAnswer(char status, bool endTag)
{
    return "<RESPONSE><LOGINSTATUS><STATUS>" + QByteArray(1, status) + (endTag ? "</STATUS></LOGINSTATUS>" : "") +
           "</RESPONSE>";
}

} // namespace ZavHostSim
