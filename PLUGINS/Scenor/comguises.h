#pragma once
// The host session of one GUI session instance. It owns the host channel (a COMMultiServer in a
// thread of its own) with its connection string, the 39-character telegram header and the
// keep-alive telegram, the screen machinery of the session's displays, the user profile and the
// session timers. It logs the user on (given credentials, a Kerberos token or the logon
// dialog), sends the fixed-layout login record as the initial telegram, asks the host for the
// user's profile and restarts the logon when the host does not answer in time.
//
// The channel is opened with SENDZIPPED, and the channel itself never compresses: every payload
// this object hands to the channel is compressed here first (qCompress form: a 4-byte big-endian
// length and a zlib stream). The keep-alive telegram, which the channel sends by itself, goes
// uncompressed.
//
// Lives in the GUI thread; the channel reaches it only through queued signals.

#include "comdata.h"
#include "comdatacontainer.h"
#include "comuixmldata.h"
#include "zavcommonobject.h"

#include <QAbstractSocket>
#include <QColor>
#include <QDomDocument>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class COMMultiServer;
class DynamicDisplay;
class LogonDialog;
class ObjectParser;
class ObjectSettings;
class QDomDocument;
class QTimer;
class TestManager;
class UserProfile;
class ZAVCOMBreakMessage;
class ZAVKeyboardBuffer;
class ZAVSubDisplay;

class COMGUISES : public QObject
{
    Q_OBJECT

public:
    enum SessionState {
        LoggingIn = 0x001,
        Established = 0x002,
        Recovering = 0x004,
        Transmitting = 0x008,
        AtMenu = 0x010,
        AtMainMenu = 0x020,
        RecoveryRejected = 0x040,
        Terminated = 0x080,
        DataPending = 0x100,
        FatalError = 0x200
    };
    Q_DECLARE_FLAGS(SessionStates, SessionState)
    Q_FLAG(SessionStates)

    // Widths of the login record's fields, in their order.
    static const int kLoginUserWidth = 10;
    static const int kLoginPasswordWidth = 20;

    COMGUISES(QHash<QString, QVariant> parameters, QObject *parent);
    ~COMGUISES() override;

    // Closes a channel that exists and makes and starts a new one.
    void createChannel();
    COMMultiServer *getChannel() const;
    QString getConnectionString() const;
    QHash<QString, QVariant> getParameters() const;
    void setKeyboardBuffer(ZAVKeyboardBuffer *buffer);
    ObjectParser *getObjectParser() const;
    ObjectSettings *getObjectSettings() const;
    UserProfile *getUserProfile() const;
    LogonDialog *getLogonDialog() const;
    QString getLastHostMessage() const;
    QString getPendingProfileRequest() const;
    QTimer *getLoginGuardTimer() const;
    QTimer *getKillTimer() const;
    QTimer *getSendGuardTimer() const;
    QTimer *getRecoveryTimer() const;
    QTimer *getProgressTimer() const;

    // The display shown (the root widget of the last new display), null before the first.
    QWidget *getCurrentDisplay() const;
    // The menu number of the last menu request sent.
    QString getLastMenuNumber() const;
    // Whether displays are transformed on this side (instance setting "EnableLocalXSLTransform").
    bool isClientTransformation() const;
    // The session-controller state (0 inactive, 1 active, 2 error) and its last message.
    int getSessionControllerState() const;
    QString getSessionControllerMessage() const;
    QString getLastHostAnswerCode() const;
    // What the last display telegram carried besides the display.
    QByteArray getUserProfileData() const;
    QByteArray getTransformationStylesheet() const;
    QByteArray getParseInput() const;
    QByteArray getDynamicDisplayData() const;
    QString getDynamicDisplayFolder() const;
    // The session's dynamic display, and the document laid over the current display (empty
    // when there is none).
    DynamicDisplay *getDynamicDisplay() const;
    QByteArray getDynamicDocument() const;
    // The payload of the last return-data document sent, kept for a resend.
    QByteArray getLastTelegramData() const;
    QString getDisplayInProgress() const;
    // The part of the last display key before the first "_".
    QString getLastDisplayFileName() const;
    // While a test-manager display asks for it, a failed exit ends the session.
    void setTestExit(bool on);
    bool getTestExit() const;
    // The test manager of a session started for testing or recording; null otherwise (not owned).
    void setTestManager(TestManager *manager);
    TestManager *getTestManager() const;
    // How long a new display may take to become ready before it is shown anyway.
    int getDisplayReadyTimeout() const;

    // Wait cursor and busy window state while a display's data are on their way.
    void setDisplayBusy(ZAVSubDisplay *display);
    void resetDisplayBusy(ZAVSubDisplay *display);
    // Values of password fields of the shown display, and secrets by name, masked for a log line.
    QString maskForLog(const QByteArray &xml) const;
    // Bytes the host sent (or a text made of them) as one masked log line; fromConnection: bytes
    // as they came from the connection, taken as the continuation of those logged before.
    QString receivedForLog(const QByteArray &bytes, bool fromConnection = false) const;

    // The fields of the login record: host address, session id, start type, user,
    // password, profile, port, host system, settings section, language, reserved, log level,
    // client version, transformation, session controller, device, start-centre id and, with a
    // Kerberos token, a blank and the token. Each field left-justified to its width and cut.
    struct LoginFields
    {
        QString hostAddress, sessionId, startType, userName, password, profileName, port, hostSystem, iniSection,
            language, logLevel, clientVersion, serverTransformation, sessionController, device, startCentreId, token;
        bool withToken = false;
    };
    static QString buildLoginRecord(const LoginFields &fields);
    // Why user name or password cannot travel in the login record unchanged (too long, or a
    // character outside Latin-1); empty when they fit.
    static QString checkCredentials(const QString &userName, const QString &password);
    // %NAME% replaced by the environment variable NAME (empty when unset).
    static QString expandEnvironment(const QString &text);

    // Process-wide data of the last accepted logon; a further session re-uses them.
    static QString getLastLogonUserName();
    static QString getLastLogonPassword();
    static void setLastLogonData(const QString &userName, const QString &password);

signals:
    void signalStartSession();
    void changeSessionStates(COMGUISES::SessionStates states);
    void changedSessionParameters(QString sessionId, QString startType);
    void signalShowVodevEverer();
    void signalUsageTimeoutActivated(int seconds);
    // The user profile told whether the user is a super user.
    void signalSuperUserKnown(bool superUser);
    void updateTableDetailInfo();
    void signalTransmissionStateChanged(int state);
    void changeWidget(QWidget *widget);
    void signalAbortSession(QWidget *display, QString text);
    void signalLostConnection(QWidget *display);
    void signalNewAllowedChars(QString chars);
    void breakMessage(ZAVCOMBreakMessage *message);

public slots:
    void startSession();
    void slotStartSession();
    void slotTerminateSession();
    void sendLogin();
    int getTelegramCountIn();
    void setTelegramCountIn(int count);
    int getTelegramCountOut();
    void setTelegramCountOut(int count);
    QString getAllowedChars();
    COMGUISES::SessionStates getSessionState();
    void disconnectSession();
    QString getSessionID();
    void applyConfig();
    void setErrorState(QString message, QString detail);
    void setSessionColor(QColor color);
    void slotReceiveData(COMDataContainer::DataStates states, COMData data);
    void comInfo(COMDataContainer::InfoState info, QString message);
    void slotSocketStateChanged(QAbstractSocket::SocketState state);
    void socketError(QAbstractSocket::SocketError error);
    void slotResponseCOMUIXML(COMUIXMLData response);
    // True when the telegram went out to the host.
    bool sendControlTelegram(QString type, QHash<QString, QString> attributes, QByteArray data);
    void sendControlTelegram(QString type, QHash<QString, QString> attributes);
    void sendControlTelegram(QString type);
    void slotKillTimerTimeout();
    void loginTimeout();
    void updateProgress();
    bool requestUserAndPassword(QString answerCode, QString message, QStringList details, bool sessionIdInvalid);
    void closeLogonDialogForScreen();
    void slotCloseLogonDialog();
    bool isSessionIDValid(QString id);

    void parseXmlInputSource();
    void slotEmitChangeWidget();
    void slotOnSignalChangeSessionStates(COMGUISES::SessionStates states);
    void slotUpdateToolBar();
    void slotSafeObjectSettings();
    void slotRestoreObjectSettings();
    void prepareSessionRecovery(bool pending);
    void prepareSessionRecovery();
    void lostSendTelegramDetected();
    void sendReturnData(ZAVCommonObject::RequestType type);
    void sendReturnData();
    // A document just sent to the host, for the test manager: recorded while it records, the
    // next record of the script taken up while it replays. The document may be changed.
    void sendReturnDataTestManager(QDomDocument document);
    void sendErrorMessage(QString id, QString detail);
    void sendIncrementalRequest();
    void sendLogLevel();
    void repeatSendReturnData();
    void sendRefresh();
    // Lays the current dynamic display over the current display again (after panel edits).
    void slotRefreshDynDSP();
    // Deletes the current dynamic display on the host, after asking, and shows the display
    // without it; false when nothing was deleted.
    bool removeDynamicDisplay();

private:
    // The host closed the connection once the exit request was sent: the session ends.
    void endAfterExitRequest();
    // Lays the dynamic document over the current display in the parser's dynamic mode.
    bool layDynamicDocument();
    // The numeric logon form's on-screen keyboard ("Logon/UseKeyboard", "Logon/KeyboardPath").
    void addLogonKeyboard();
    void handleTelegram(const COMData &data);
    void handleWaitingTelegrams();
    // The data of a telegram cut out of its bytes and transformed into the display to read (the
    // parse input); false when the transformation failed (reported to the host).
    bool transformTelegram(const QByteArray &payload);
    void transformationFailed(const QString &error, const QByteArray &xml);
    // The runtime information of the telegram, found in its bytes, applied to the object settings.
    void updateRunTimeInfo(const COMData &data);
    bool dispatchControlTelegram();
    bool dispatchBreakMessage();
    bool dispatchDisplay();
    void handOverDisplay(ZAVSubDisplay *display, bool forced);
    void setTransmitting(bool on);
    bool sendPayload(const QByteArray &payload);
    void collectPasswordFields(QWidget *display);
    // The connection of a logon or a recovery failed or ended (unreachable: refused, closed, no
    // such host, no TLS) before the host's answer came.
    void connectionFailed(bool unreachable);

    class Private;
    const std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(COMGUISES::SessionStates)
Q_DECLARE_METATYPE(COMGUISES::SessionStates)
