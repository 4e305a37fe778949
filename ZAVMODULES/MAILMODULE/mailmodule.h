#pragma once
// One mail over SMTP: the module connects, runs the dialogue (with AUTH LOGIN when asked, after
// STARTTLS when the server offers it) and sends one MIME multipart message with attachments.
// Everything runs synchronously in the calling thread; every step waits up to the time-out.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class QSslSocket;

class MailModule : public QObject
{
    Q_OBJECT
public:
    enum RecipientType { To = 0, Cc = 1, Bcc = 2 };
    enum SendState { Ehlo = 1, AuthLogin = 2, AuthUser = 3, AuthPassword = 4, MailFrom = 5, RcptTo = 6, Data = 7, Quit = 8 };

    MailModule(const QString &server, int port, bool connectErrorOutput, QObject *parent = nullptr);
    ~MailModule() override;

    void setSender(const QString &v) { sender = v; }
    void setSubject(const QString &v) { subject = v; }
    void setMessage(const QString &v) { message = v; }
    void setUser(const QString &v) { user = v; }
    void setPassword(const QString &v) { password = v; }
    void setAuthMode(int v) { authMode = v; }
    int getAuthMode() const { return authMode; }
    void addTo(const QString &address) { addRecipient(address, To); }
    void addCc(const QString &address) { addRecipient(address, Cc); }
    void addBcc(const QString &address) { addRecipient(address, Bcc); }
    void addTo(const QStringList &addresses);
    void addCc(const QStringList &addresses);
    void addBcc(const QStringList &addresses);
    void addAttachment(const QString &fileName, const QByteArray &content);
    void addAttachment(const QPair<QString, QByteArray> &attachment);

    bool sendMail();
    QString getErrorMessage() const { return errorMessage; }

    static QString encodeBase64(const QString &text);
    static QString decodeBase64(const QString &text);
    // Base64 in lines: the first of 75 characters, every further one of 74, joined by CR LF.
    static QString encodeBase64Lines(const QByteArray &content);
    // The message text as it goes out after DATA (before dot-stuffing); the Date line uses now.
    QByteArray createMessage() const;
    static QString createDateHeader(const QDateTime &now);

    // Every wait of the module (5000 ms by default).
    void setTimeout(int ms) { timeout = ms; }
    // Whether a server counts as local for AUTH without TLS; tests make loopback count as remote.
    static void setTreatLoopbackAsRemote(bool on);
    // Certificates trusted beside the system's (a test's own authority).
    static void setExtraCaCertificates(const QByteArray &pem);

signals:
    void signalErrorCloseAll(QString text);
    void signalSuccessQuit();

public slots:
    void outputErrorMsg(QString text);
    void slotReadLiner();
    void slotPutSendLine();

private:
    void addRecipient(const QString &address, RecipientType type);
    QString sendCommand(const QString &line, bool secret = false);
    QString readReply();
    void fail(const QString &text, bool log = true);
    void lost();
    bool startTls();
    bool serverIsLocal() const;
    static QString prepareAddress(const QString &text);
    static bool hasLineBreak(const QString &text);

    QHash<QString, RecipientType> recipients;
    QStringList recipientOrder;
    QString sender;
    QString subject;
    QString message;
    QList<QPair<QString, QByteArray>> attachments;
    QString server;
    int port;
    QString user;
    QString password;
    int authMode = 0;
    QSslSocket *socket;
    QString reply;
    QString replyCode;
    int state = 0;
    QByteArray pending;
    bool sent = false;
    int timeout = 5000;
    QString errorMessage;
    bool ended = false;
};
