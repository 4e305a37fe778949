#pragma once
// The host's side of a GUI session, beside the screen protocol on the same port. A session
// connection begins with an initial telegram whose 39-character header starts with "KRTUI"; its
// payload is the fixed-layout login record of 172 characters (205 with a logon token), which
// may come compressed (a 4-byte big-endian size and a zlib stream). Later telegrams on that
// connection carry a four-byte length and, compressed or not, the session's control telegrams;
// keep-alives are counted and not answered. Every other connection is left to the ScreenHost,
// which answers screen requests (the user-profile request among them).
//
// A login is answered with a display by default; a responder or a list of answers can refuse it
// with a status code ("AUTH_FAIL", "RECOERROR…", "SCC:…"), send control telegrams, stay silent or
// drop the connection. The exit request ("MenuRequest" with "--EXITSESSION--") is answered with
// an "Exit" control telegram unless a telegram responder decides otherwise.

#include "screenhost.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace ZavHostSim {

// One login record as the host reads it.
struct LoginRecord
{
    int connection = 0;
    QByteArray header;     // the 39 header characters
    bool headerOk = false; // 39 characters: "KRTUI", "VK" or "VKTOKEN", "V01R01M01", "UIXML", each padded
    QString loginKind;     // the header's second field, trimmed
    bool compressed = false;
    QByteArray record;     // the record after unpacking
    bool lengthOk = false; // 172 characters, or 205 with a token
    bool withToken = false;
    QString hostAddress, sessionId, startType, userName, password, profileName, port, hostSystem, iniSection,
        language, reserved, logLevel, clientVersion, serverTransformation, sessionController, device, startCentreId,
        token;

    static LoginRecord parse(const QByteArray &header, const QByteArray &payload);
};

// One later telegram of a session connection.
struct SessionTelegram
{
    int connection = 0;
    bool compressed = false;
    QByteArray payload; // unpacked
    QString controlType; // the "type" of a Control document, empty otherwise
    QHash<QString, QString> attributes; // the Control element's attributes
};

struct SessionReply
{
    QList<QByteArray> payloads;
    bool close = false;
    bool raw = false; // the payloads go out as they are, without a length field

    // The short status answer: the code padded to 16 characters, then the message (UTF-8).
    static SessionReply status(const QString &code, const QString &message = QString());
    static SessionReply display(const QByteArray &xml = QByteArray());
    static SessionReply control(const QString &type, const QString &message = QString());
    static SessionReply silent();
    static SessionReply drop();
    // Bytes as they stand, a broken frame among them, and the connection closed after them if asked.
    static SessionReply bytes(const QByteArray &bytes, bool close = false);
};

// A dynamic display as the host keeps it, and what became of one "DynDisplay" telegram.
struct StoredDynDisplay
{
    QString user, device, folder, display, format; // upper case
    QByteArray document;                            // the plain XML, decoded
};

struct DynDisplayRequest
{
    int connection = 0;
    QString action;     // "CREATE", "DELETE" or whatever came
    QString loginUser;  // the user of the session that sent it
    StoredDynDisplay target;
    bool accepted = false;
    QString reason;     // why it was refused, empty when accepted
};

class SessionHost : public QObject
{
    Q_OBJECT

public:
    explicit SessionHost(QObject *parent = nullptr);
    ~SessionHost() override;

    // Listens on 127.0.0.1 (port 0: any free one), in a thread of its own when asked.
    bool start(quint16 port = 0, bool ownThread = false);
    void stop();
    quint16 port() const;
    ScreenHost *screenHost();

    // Answers to logins, used in order; once used up, the responder, else a display.
    void setLoginAnswers(const QList<SessionReply> &answers);
    void setLoginResponder(std::function<SessionReply(const LoginRecord &)> responder);
    void setTelegramResponder(std::function<SessionReply(const SessionTelegram &)> responder);
    // Runs in the host's thread when a login comes, before it is answered: a test holds the
    // answer back until it has done what it wants to do while the session waits.
    void setLoginGate(std::function<void(const LoginRecord &)> gate);

    QList<LoginRecord> logins() const;
    int loginCount() const;
    QList<SessionTelegram> telegrams() const;
    // Keep-alive telegrams received on session connections.
    int keepAliveCount() const;
    // Connections open now, sessions' and screen requests' alike: one its peer closed leaves once
    // everything that came on it has been read (a session's telegrams recorded).
    int openConnections() const;
    // Writes a telegram (four-byte length form) to every open connection that logged a session
    // on; other connections (screen requests) get nothing of it.
    void sendToSessions(const QByteArray &payload);
    void dropSessions();
    // Forgets logins, telegrams, user profiles and dynamic displays.
    void clear();

    // The host's user profiles: only a super user's session may store or delete dynamic
    // displays. A user without a profile here is no super user.
    void setUserProfile(const QString &user, bool superUser);
    // Dynamic displays kept from "DynDisplay" telegrams, and every such telegram's outcome.
    QList<StoredDynDisplay> dynDisplays() const;
    QList<DynDisplayRequest> dynDisplayRequests() const;
    void storeDynDisplay(const StoredDynDisplay &entry);
    // The document chosen for a user on a device: the user's own, else the device's, else the
    // default one. False when there is none.
    bool findDynDisplay(const QString &user, const QString &device, const QString &display, const QString &format,
                        StoredDynDisplay *found) const;
    // The screen answer to a load request for that choice: "GETDSP_CTL" and the document in
    // "GETDSP_SFL" rows of at most rowChars Base64 characters; one row with EXIST "0" when
    // there is no document.
    QByteArray dynDisplayLoadAnswer(const QString &user, const QString &device, const QString &display,
                                    const QString &format, int rowChars = 32 * 1024) const;
    // The same from the parts: path as "<folder>/<display>-<format>.xml"; a message goes to KTRMSG.
    static QByteArray dynDisplayLoadXml(const QString &path, const QByteArray &document, int rowChars = 32 * 1024,
                                        const QString &message = QString());

    // A compressed payload unpacked; other bytes as they are.
    static QByteArray unpack(const QByteArray &payload, bool *compressed);
    static QByteArray displayXml(const QString &title = QStringLiteral("Main menu"));

signals:
    void loginReceived(const ZavHostSim::LoginRecord &record);

private:
    struct Shared;
    std::shared_ptr<Shared> mShared;
    ScreenHost mScreen;
};

} // namespace ZavHostSim

Q_DECLARE_METATYPE(ZavHostSim::LoginRecord)
