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

#include <memory>

class QTimer;

namespace ZavHostSim {

class OutqHost : public QObject
{
    Q_OBJECT

public:
    enum class LoginReply { Status, MissingEndTag, Silence, Hangup };

    explicit OutqHost(QObject *parent = nullptr);
    ~OutqHost() override;

    // Listens on 127.0.0.1 (port 0: any free one); the simulator runs in a thread of its own.
    bool start(quint16 port = 0);
    void stop();
    quint16 port() const;

    // The answer to every LOGIN: "<LOGINSTATUS><STATUS>status</STATUS></LOGINSTATUS>" by default.
    void setLoginReply(LoginReply reply, char status = '4');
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
