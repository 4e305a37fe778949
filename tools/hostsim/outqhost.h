#pragma once
// The host's output queues on a loopback port: it reads the print manager's MLTUSRTLG telegrams
// (the first one of a connection behind its header, whose ids it checks), answers the LOGIN with
// a scripted logon status - any status character, a missing end tag, silence or a hang-up - in a
// "KRTSRVRQS" envelope, pushes job documents (also zip-coded) and keep-alive answers, and
// records the LOGINs, Confirmations and job-status feedback documents it receives.

#include "hostsimulator.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>

#include <memory>

class QTimer;

namespace ZavHostSim {

class OutqHost : public QObject
{
    Q_OBJECT

public:
    // CommentedStatus: the answer with status, behind a comment that holds an answer with status 0.
    // Written: the answer given to setLoginAnswer, as it stands.
    enum class LoginReply { Status, MissingEndTag, Silence, Hangup, CommentedStatus, Written };

    explicit OutqHost(QObject *parent = nullptr);
    ~OutqHost() override;

    // Listens on 127.0.0.1 (port 0: any free one); the simulator runs in a thread of its own.
    bool start(quint16 port = 0);
    void stop();
    quint16 port() const;

    // The answer to every LOGIN: "<LOGINSTATUS><STATUS>status</STATUS></LOGINSTATUS>" by default.
    void setLoginReply(LoginReply reply, char status = '4');
    // The answer to every LOGIN: these bytes, whatever they hold.
    void setLoginAnswer(const QByteArray &answer);
    // The answer to a lookup - a LOGIN that names neither print manager nor output queue - once
    // set: the given payload, silence when it is empty, or a hang-up. Unset, a lookup gets the
    // logon answer like any LOGIN.
    enum class LookupReply { Payload, Silence, Hangup };
    void setLookupReply(LookupReply reply, const QByteArray &payload = QByteArray());
    // The host's list of print managers or print sessions: "<RESPONSE>" with the status marker
    // (when status) and one "SESSION" element per entry (name, description).
    static QByteArray lookupAnswer(const QList<QPair<QByteArray, QByteArray>> &entries, bool status = true,
                                   const QByteArray &entryElement = "SESSION");
    // Job documents that follow the logon answer of a print manager's own LOGIN (type 0), once
    // per host run: the first such logon gets them, later ones (reconnects) do not.
    void setJobsAfterLogon(const QList<QByteArray> &documents);
    // Sends a job document to every open connection.
    void pushJob(const QByteArray &document, bool zipped = false);
    void pushKeepAlive();
    // Keep-alive answers at this interval (0: none).
    void setKeepAliveInterval(int ms);
    void closeConnections();

    QList<Telegram> logins() const;
    // Every LOGIN came behind the header the print manager writes.
    bool headersValid() const;
    int confirmationCount() const;
    QList<QByteArray> feedback() const;
    int connectionCount() const;
    HostSimulator *simulator();

    static QByteArray expectedHeader();
    static QByteArray loginAnswer(char status, bool endTag = true);

private:
    struct Shared;
    std::shared_ptr<Shared> mShared;
    HostSimulator mHost;
    QTimer *mKeepAlive = nullptr;
};

} // namespace ZavHostSim
