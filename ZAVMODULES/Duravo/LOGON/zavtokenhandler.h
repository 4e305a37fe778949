#pragma once
// The login tokens of one process against the host's token program "LGPGM2745": it asks for a
// token (by user name and password, or by a Kerberos ticket), keeps every token granted,
// renews them shortly before they lapse, deletes them, and reports through signals. All traffic
// goes through the process's screen-request queue; the first token granted becomes the queue's
// communication token, and the user name of that first answer the handler's user name (with
// Kerberos the request carries none and the host names the user).
//
// GUI thread only. Tokens and passwords never reach the log.

#include "duravo_export.h"
#include "zavtokenhandlerparam.h"

#include <QFlags>
#include <QMetaType>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

class ZAVScreenRequestSink;

// One token the host granted and the device type it was asked for. Equal when the tokens are
// equal; removal by token relies on that.
class DURAVO_EXPORT TokenDevice
{
public:
    TokenDevice(const QString &token, const QString &deviceType);
    bool operator==(const TokenDevice &other) const;

    QString token;
    QString deviceType;
};

class DURAVO_EXPORT ZAVTokenHandler : public QObject
{
    Q_OBJECT

public:
    enum LoginState { LoggedIn = 2 };
    Q_DECLARE_FLAGS(LoginStates, LoginState)

    // Talks to the process's queue (ZAVScreenRequestSink::getDefault()).
    ZAVTokenHandler(ZAVTokenHandlerParam &param, QObject *parent = nullptr);
    ZAVTokenHandler(ZAVTokenHandlerParam &param, ZAVScreenRequestSink *queue, QObject *parent = nullptr);
    ~ZAVTokenHandler() override;

    // The first held token; a null text while none is held.
    QString getMainTokenString() const;
    QString getUserName() const;
    QString getLastErrorMsg() const;
    int getCurrentKeepAlive() const;
    int getCurrentMaxLifeTime() const;
    bool isUsingKerberos() const;
    LoginStates getLoginStates() const;
    QList<TokenDevice> getTokens() const;

    // Each request returns at once; the answer arrives through the queue's signal.
    void generateNewToken(const QString &userName, const QString &password, const QString &deviceUuid,
                          const QString &deviceType);
    void generateNewToken(QString token, QString deviceType);
    // With all set, one delete request per held token first; then one for token unless it is a
    // null text.
    void deleteToken(const QString &token, bool all);

public slots:
    void login();
    // Deletes every held token, once each.
    void logout();
    void slotSendTokenKeepAlive();
    void slotResponseCOMUIXML(const QUuid &requestId, const QString &program, QObject *answer);

signals:
    void signalLoginStates(ZAVTokenHandler::LoginStates states);
    void signalSendToken(QString token);
    void signalTokenDeleted();
    void signalSendGeneralError(QString message);
    void signalSendTokenError(QString message);
    void signalComError();

private:
    class Private;
    const std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVTokenHandler::LoginStates)
Q_DECLARE_METATYPE(ZAVTokenHandler::LoginStates)
