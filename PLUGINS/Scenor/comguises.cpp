#include "comguises.h"

#include "dynamicdisplay.h"

#include "testmanager.h"

#include "commultiserver.h"
#include "defaultcominstance.h"
#include "dockkeyboard.h"
#include "duravo.h"
#include "guiobjectcreator.h"
#include "logmodule.h"
#include "logondialog.h"
#include "multicomuixml.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "scenor.h"
#include "testmanager.h"
#include "userprofile.h"
#include "webaccess.h"
#include "zavcomcontrol.h"
#include "zavconfig.h"
#include "zavdatacontainer.h"
#include "zavkeyboardbuffer.h"
#include "zavtokenhandler.h"
#include "zavxml.h"
#include "zavtelegramparts.h"
#include "zavxmlreader.h"
#include "xslmodule.h"
#include "comtelegramdump.h"
#include "logtime.h"
#include "widgetstorage.h"
#include "zavclientaction.h"
#include "zavcombreakmessage.h"
#include "zavpushbutton.h"
#include "zavpushbuttonhelp.h"
#include "zavsubdisplay.h"
#include "zavtableview.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QTextStream>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaMethod>
#include <QTime>
#include <QToolBar>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMutex>
#include <QPointer>
#include <QRegExp>
#include <QRegExpValidator>
#include <QSet>
#include <QTimer>
#include <QXmlContentHandler>
#include <QWindow>

#include <deque>
#include <memory>

// Displays are read as content-handler events on purpose: screen objects depend on their callbacks.
QT_WARNING_DISABLE_DEPRECATED

#define SESSIONLOG(level) ZAVLOG(level, d->sessionId)

namespace {

// What a user types once the logon is accepted belongs to the first screen: a user types the logon
// and the first screen's input in one go. From the Enter that accepts the logon until the
// session's window has the keyboard, the logon dialog stays on screen (a window that went would
// lose the keys typed meanwhile to other windows, or to none) and the keys that reach it are kept
// here, in the order typed. Then they go to the session's keyboard buffer, ahead of whatever is
// typed into the session's window after them. While the dialog asks for the logon again, its keys
// are its own. Escape still reaches the dialog and cancels the logon. No shortcut takes a key
// meanwhile: it would act before the keys typed ahead of it.
class LogonTypeAhead : public QObject
{
public:
    explicit LogonTypeAhead(LogonDialog *dialog) : QObject(dialog), mDialog(dialog)
    {
        dialog->installEventFilter(this);
        for (QWidget *widget : dialog->findChildren<QWidget *>())
            widget->installEventFilter(this);
    }

    // The kept keys to the buffer, oldest first, as if typed into the receiver.
    void handOver(ZAVKeyboardBuffer *buffer, QObject *receiver)
    {
        std::deque<std::unique_ptr<QKeyEvent>> keys;
        keys.swap(mKept);
        if (!buffer || !receiver)
            return;
        const QPointer<ZAVKeyboardBuffer> alive(buffer);
        for (const auto &key : keys) {
            if (!alive)
                return;
            buffer->eventFilter(receiver, key.get());
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) || !mDialog
            || mDialog->isAsking())
            return false;
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        const int key = keyEvent->key();
        if (type == QEvent::ShortcutOverride) {
            // No shortcut takes a key now: the session window's would take it out of its turn (an
            // Enter would open the menu's first entry before the digit typed ahead of it is there).
            if (key == Qt::Key_Escape)
                return false;
            event->accept();
            return true;
        }
        if (type == QEvent::KeyPress) {
            if (key == Qt::Key_Escape)
                return false;
            mPressed.insert(key);
        } else {
            // Only the release of a press kept here (not that of the Enter which accepted).
            if (!mPressed.contains(key))
                return false;
            if (!keyEvent->isAutoRepeat())
                mPressed.remove(key);
        }
        Q_UNUSED(watched)
        mKept.push_back(std::make_unique<QKeyEvent>(type, key, keyEvent->modifiers(), keyEvent->nativeScanCode(),
                                                    keyEvent->nativeVirtualKey(), keyEvent->nativeModifiers(),
                                                    keyEvent->text(), keyEvent->isAutoRepeat(), keyEvent->count()));
        // As many as the keyboard buffer holds; a key held down for minutes loses its oldest repeats.
        while (mKept.size() > kMaxKept)
            mKept.pop_front();
        event->accept();
        return true;
    }

private:
    static constexpr std::size_t kMaxKept = 3000;
    QPointer<LogonDialog> mDialog;
    QSet<int> mPressed;
    std::deque<std::unique_ptr<QKeyEvent>> mKept;
};

const char kHeaderApplication[] = "KRTUI";
const char kHeaderLogin[] = "VK";
const char kHeaderLoginToken[] = "VKTOKEN";
const char kHeaderVersion[] = "V01R01M01";
const char kHeaderProtocol[] = "UIXML";
const char kProfileProgram[] = "LGPGM2745";
const char kProfileFormat[] = "GETPRF_CTL";

QString g_lastLogonUserName;
QString g_lastLogonPassword;

QString field(const QString &text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '), true);
}

bool fitsLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// "PGM2350" names the field in its placeholder; an untranslated id has none.
QString invalidSessionIdText()
{
    const QString text = COMGUISES::tr("PGM2350");
    const QString name = COMGUISES::tr("PGM3022");
    return text.contains(QLatin1String("%1")) ? text.arg(name) : text + QLatin1Char(' ') + name;
}

QVariant globalValue(const QString &key, const QVariant &fallback)
{
    ZAVConfig *config = Scenor::globalConfig();
    return config ? config->valueDefault(key, fallback) : fallback;
}

QVariant instanceValue(const QString &key, const QVariant &fallback)
{
    ZAVConfig *config = Scenor::instanceConfig();
    return config ? config->valueDefault(key, fallback) : fallback;
}

} // namespace

class COMGUISES::Private
{
public:
    QHash<QString, QVariant> parameters;
    QString sessionId;
    COMMultiServer *channel = nullptr;
    QString connectionString;
    QTimer *killTimer = nullptr;
    QTimer *progressTimer = nullptr;
    QTimer *sendGuardTimer = nullptr;
    QTimer *loginGuardTimer = nullptr;
    QTimer *recoveryTimer = nullptr;
    int telegramCountIn = 1;
    int telegramCountOut = 1;
    ObjectSettings *objectSettings = nullptr;
    ObjectParser *objectParser = nullptr;
    GuiObjectCreator *creator = nullptr;
    SessionStates state;
    QString lastHostMessage;
    QString lastHostAnswerCode;
    UserProfile *userProfile = nullptr;
    QPointer<LogonDialog> logonDialog;
    QPointer<ZAVKeyboardBuffer> keyboardBuffer;
    bool clientTransformation = true;
    int logLevelSent = -1;
    QColor sessionColor;
    QStringList errorDetails;
    // The channel's socket was reported connected and not yet unconnected since.
    bool connectionUp = false;
    QString pendingProfileRequest;
    // The user ended the session and its exit request went to the host: the connection's end
    // ends the session, it is no loss to recover from.
    bool exitRequested = false;
    QMutex startGuard;
    QPointer<QLineEdit> sessionIdField;
    QPointer<QComboBox> startTypeField;
    bool profileListening = false;
    // The host dialogue.
    QPointer<QWidget> currentDisplay;
    XSLModule xsl;
    QByteArray transformationStylesheet;
    QByteArray parseInput;
    QByteArray userProfileData;
    QString dynamicDisplayFolder;
    // The "DynDisplay" element of the last display, with its tags, and what the dynamic display
    // gave to lay over it.
    QByteArray dynamicDisplayElement;
    QByteArray dynamicDocument;
    // The key of the display in the parse input.
    DynamicDisplay::DisplayKey displayKey;
    DynamicDisplay *dynamicDisplay = nullptr;
    int sessionControllerState = 0;
    QString sessionControllerMessage;
    QByteArray lastTelegram;
    QString displayInProgress;
    QString lastDisplayKey;
    QString lastMenuNumber;
    bool transmissionBusy = false;
    bool testExit = false;
    QPointer<TestManager> testManager;
    // Telegrams that arrive while one is being handled (a dialog runs a nested event loop).
    bool handling = false;
    QList<COMData> waitingTelegrams;
    // Readiness of a new display: signal-driven, bounded by the ready timer.
    QTimer *readyTimer = nullptr;
    QPointer<QWidget> waitingDisplay;
    QMetaObject::Connection readyConnection;
    QPointer<QWidget> handedOver;
    QStringList passwordFields;
    // Where the bytes of a frame the channel could not frame ended: the next read, which may
    // continue them, is masked as their continuation.
    ComInternal::ReceivedLogState receivedLog;

    bool kerberosLogon() const
    {
        if (!globalValue(QStringLiteral("Kerberos"), false).toBool())
            return false;
        ZAVTokenHandler *handler = Scenor::getTokenHandler();
        return handler && handler->isUsingKerberos();
    }
    QString userName() const { return parameters.value(QStringLiteral("UserName")).toString(); }
    QString password() const { return parameters.value(QStringLiteral("Password")).toString(); }

    // Keys typed once the logon was accepted (see LogonTypeAhead), and the wait for the session's
    // window to take the keyboard from the logon dialog.
    QPointer<LogonTypeAhead> logonTypeAhead;
    QMetaObject::Connection keyboardWatch;
    QTimer *keyboardWatchTimer = nullptr;
    int keyboardWatchTries = 0;
    void keepLogonTypeAhead()
    {
        if (!logonDialog || logonTypeAhead)
            return;
        logonTypeAhead = new LogonTypeAhead(logonDialog);
    }
    // forScreen: the logon went through and the kept keys go to the first screen, typed into the
    // focus widget (the buffer keeps them until there is one); otherwise the dialog asks again and
    // they go.
    void endLogonTypeAhead(bool forScreen)
    {
        stopKeyboardWatch();
        if (!logonTypeAhead)
            return;
        LogonTypeAhead *typeAhead = logonTypeAhead;
        logonTypeAhead.clear();
        if (forScreen) {
            // Never into the logon dialog: where the window system has not yet taken the keyboard
            // from it, the keys wait in the buffer for the next focus widget.
            if (QWidget *focus = QApplication::focusWidget()) {
                if (logonDialog && (focus == logonDialog || logonDialog->isAncestorOf(focus)))
                    focus->clearFocus();
            }
            QObject *receiver = QApplication::focusWidget();
            if (!receiver)
                receiver = QApplication::activeWindow();
            if (!receiver)
                receiver = currentDisplay.data();
            typeAhead->handOver(keyboardBuffer, receiver);
        }
        delete typeAhead;
    }
    void stopKeyboardWatch()
    {
        QObject::disconnect(keyboardWatch);
        if (keyboardWatchTimer)
            keyboardWatchTimer->stop();
        keyboardWatchTries = 0;
    }

    static QString defaultLanguage()
    {
        return QLocale::system().language() == QLocale::German ? QStringLiteral("DEU") : QStringLiteral("ENU");
    }
};

COMGUISES::COMGUISES(QHash<QString, QVariant> parameters, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    qRegisterMetaType<COMGUISES::SessionStates>("COMGUISES::SessionStates");
    d->clientTransformation = instanceValue(QStringLiteral("EnableLocalXSLTransform"), true).toBool();
    d->parameters = parameters;
    d->sessionId = d->parameters.value(QStringLiteral("SessionID")).toString();

    d->objectSettings = new ObjectSettings();
    d->objectParser = new ObjectParser(d->objectSettings);
    // One creator for every session of the process: the parser's registry keeps only the last
    // one registered, so a creator per session would be lost with each new session.
    static GuiObjectCreator *const sessionCreator = new GuiObjectCreator();
    d->creator = sessionCreator;
    ObjectParser::addObjectCreateInterface(d->creator, QString());
    d->objectParser->setSessionID(d->sessionId);
    d->objectSettings->setInstanceConfig(Scenor::instanceConfig());
    d->objectSettings->setGlobalConfig(Scenor::globalConfig());
    d->objectSettings->setGlobalParams(&d->parameters);
    d->objectSettings->setEventFilterHash(&d->objectParser->getEventFilterList());
    d->dynamicDisplay = new DynamicDisplay(d->objectSettings, d->sessionId, this);
    // Direct: the dynamic display keeps its changes when the telegram did not go out.
    connect(d->dynamicDisplay, &DynamicDisplay::sendControlTelegram, this,
            qOverload<QString, QHash<QString, QString>, QByteArray>(&COMGUISES::sendControlTelegram),
            Qt::DirectConnection);

    createChannel();

    auto seconds = [](const QString &key, const QVariant &fallback) {
        return globalValue(key, fallback).toInt() * 1000;
    };
    d->killTimer = new QTimer(this);
    d->killTimer->setInterval(seconds(QStringLiteral("KillSession"), 25));
    connect(d->killTimer, &QTimer::timeout, this, &COMGUISES::slotKillTimerTimeout);
    SESSIONLOG(DEBUG) << "Initialize KillTimer: <" << d->killTimer->interval() << ">";
    d->progressTimer = new QTimer(this);
    d->progressTimer->setInterval(globalValue(QStringLiteral("ProgressTimer"), 250).toInt());
    connect(d->progressTimer, &QTimer::timeout, this, &COMGUISES::updateProgress);
    SESSIONLOG(DEBUG) << "Initialize ProgressTimer: <" << d->progressTimer->interval() << ">";
    connect(this, &COMGUISES::signalStartSession, this, &COMGUISES::slotStartSession);
    d->sendGuardTimer = new QTimer(this);
    d->sendGuardTimer->setInterval(seconds(QStringLiteral("SendGuardTimer"), QStringLiteral("30")));
    SESSIONLOG(DEBUG) << "Initialize SendGuardTimer with interval: <" << d->sendGuardTimer->interval() << "> ms";
    d->loginGuardTimer = new QTimer(this);
    d->loginGuardTimer->setInterval(seconds(QStringLiteral("LoginGuardTimer"), QStringLiteral("30")));
    connect(d->loginGuardTimer, &QTimer::timeout, this, &COMGUISES::loginTimeout);
    SESSIONLOG(DEBUG) << "Initialize LoginGuardTimer with interval: <" << d->loginGuardTimer->interval() << "> ms";
    d->recoveryTimer = new QTimer(this);
    d->recoveryTimer->setSingleShot(true);
    d->recoveryTimer->setInterval(seconds(QStringLiteral("SessionRecoveryTimer"), 5));
    connect(d->recoveryTimer, &QTimer::timeout, this, &COMGUISES::sendLogin);
    connect(d->sendGuardTimer, &QTimer::timeout, this, &COMGUISES::lostSendTelegramDetected);
    d->readyTimer = new QTimer(this);
    d->readyTimer->setSingleShot(true);
    d->readyTimer->setInterval(seconds(QStringLiteral("DisplayReadyTimeout"), 10));
    connect(d->readyTimer, &QTimer::timeout, this, [this] {
        auto *display = qobject_cast<ZAVSubDisplay *>(d->waitingDisplay.data());
        if (!display || display != d->currentDisplay)
            return;
        SESSIONLOG(WARNING) << "Display " << display->getDisplayFileName() << " " << display->getFormatName()
                            << " not ready to use after " << d->readyTimer->interval() << " ms, it is shown anyway.";
        handOverDisplay(display, true);
    });
    connect(this, &COMGUISES::changeSessionStates, this, &COMGUISES::slotOnSignalChangeSessionStates);
    SESSIONLOG(DEBUG) << "Initialize SessionRecoveryTimer with interval: <" << d->recoveryTimer->interval() << "> ms";

    QApplication::setQuitOnLastWindowClosed(false);
    applyConfig();
}

COMGUISES::~COMGUISES()
{
    // Closing a channel whose thread is not yet ready runs the event loop, which may deliver the
    // deferred deletion of the parent (the instance asks for its own right after this object's):
    // the parent must not delete this object a second time meanwhile.
    setParent(nullptr);
    // The session's screen request still unanswered holds a conversation of the process's pool,
    // which other sessions share: it goes with the session, its connection closed.
    if (!d->pendingProfileRequest.isEmpty()) {
        if (MultiCOMUIXML *queue = GetDefaultComInstance()->getMultiCOMUIXML())
            queue->withdrawRequest(QUuid(d->pendingProfileRequest));
    }
    if (d->channel) {
        d->channel->disconnect(this);
        d->channel->setDisableProcessEvents(true);
        d->channel->closeChannel(1000, true);
        d->channel = nullptr;
    }
    delete d->objectParser;
    d->objectParser = nullptr;
    delete d->userProfile;
    d->userProfile = nullptr;
    delete d->logonDialog.data();
    // A display nobody took over dies with its session.
    if (d->currentDisplay && !d->currentDisplay->parent())
        delete d->currentDisplay.data();
    emit signalTransmissionStateChanged(2);
    delete d->objectSettings;
    // The creator stays registered for the process: displays of other sessions use it too.
}

void COMGUISES::createChannel()
{
    if (d->channel) {
        disconnect(d->channel, &COMMultiServer::signalReceiveData, nullptr, nullptr);
        disconnect(d->channel, &COMMultiServer::signalInfo, nullptr, nullptr);
        disconnect(d->channel, &COMMultiServer::signalSocketStateChanged, nullptr, nullptr);
        disconnect(d->channel, &COMMultiServer::signalSocketError, nullptr, nullptr);
        d->channel->closeChannel(1000, true);
        d->channel = nullptr;
    }
    d->connectionUp = false;

    QString text = QStringLiteral(" HOST=") + globalValue(QStringLiteral("MLTSRVHOST1"), QString()).toString();
    text += QStringLiteral(" PORT=") + globalValue(QStringLiteral("MLTSRVPORT1"), QString()).toString();
    if (globalValue(QStringLiteral("UseSSL"), false).toBool())
        text += QStringLiteral(" SSL");
    text += QStringLiteral(" MLTUSRTLG TLGLEN=-1 SENDZIPPED");
    text += QStringLiteral(" SESSION=") + d->sessionId;
    text += QStringLiteral(" KEEPALIVETIMEOUT=")
            + QString::number(globalValue(QStringLiteral("KeepAlive"), QStringLiteral("20")).toInt() * 1000);
    text += QStringLiteral(" NOAUTOCONNECT");
    d->connectionString = text;

    d->channel = new COMMultiServer(COMChannel::COMOptions(1), text);
    SESSIONLOG(INFO) << "Creating multiserver channel using the following connection settings: " << text;
    d->channel->setTelegram(QLatin1String(kHeaderApplication), QLatin1String(kHeaderLogin),
                            QLatin1String(kHeaderVersion), QLatin1String(kHeaderProtocol));

    QDomDocument keepAlive = ZAVXml::createDomDocument(QString(), QStringLiteral("Control"), QStringLiteral("utf-8"));
    QDomElement root = keepAlive.documentElement();
    root.setAttribute(QStringLiteral("type"), QStringLiteral("KeepAlive"));
    root.setAttribute(QStringLiteral("time"), QStringLiteral("%DATETIME%"));
    root.setAttribute(QStringLiteral("direction"), QStringLiteral("CLI2SRV"));
    d->channel->setKeepAliveTelegram(keepAlive.toByteArray(-1));

    d->channel->start(QThread::InheritPriority);
    connect(d->channel, &COMMultiServer::signalReceiveData, this, &COMGUISES::slotReceiveData);
    connect(d->channel, &COMMultiServer::signalInfo, this, &COMGUISES::comInfo);
    connect(d->channel, &COMMultiServer::signalSocketStateChanged, this, &COMGUISES::slotSocketStateChanged);
    connect(d->channel, &COMMultiServer::signalSocketError, this, &COMGUISES::socketError);

    if (!d->userProfile) {
        d->userProfile = new UserProfile(d->sessionId, this);
        connect(d->userProfile, &UserProfile::sendControlTelegram, this,
                qOverload<QString, QHash<QString, QString>, QByteArray>(&COMGUISES::sendControlTelegram));
    }
}

COMMultiServer *COMGUISES::getChannel() const
{
    return d->channel;
}

QString COMGUISES::getConnectionString() const
{
    return d->connectionString;
}

QHash<QString, QVariant> COMGUISES::getParameters() const
{
    return d->parameters;
}

void COMGUISES::setKeyboardBuffer(ZAVKeyboardBuffer *buffer)
{
    d->keyboardBuffer = buffer;
}

ObjectParser *COMGUISES::getObjectParser() const
{
    return d->objectParser;
}

ObjectSettings *COMGUISES::getObjectSettings() const
{
    return d->objectSettings;
}

UserProfile *COMGUISES::getUserProfile() const
{
    return d->userProfile;
}

LogonDialog *COMGUISES::getLogonDialog() const
{
    return d->logonDialog.data();
}

QString COMGUISES::getLastHostMessage() const
{
    return d->lastHostMessage;
}

QString COMGUISES::getPendingProfileRequest() const
{
    return d->pendingProfileRequest;
}

QTimer *COMGUISES::getLoginGuardTimer() const
{
    return d->loginGuardTimer;
}

QTimer *COMGUISES::getKillTimer() const
{
    return d->killTimer;
}

QTimer *COMGUISES::getSendGuardTimer() const
{
    return d->sendGuardTimer;
}

QTimer *COMGUISES::getRecoveryTimer() const
{
    return d->recoveryTimer;
}

QTimer *COMGUISES::getProgressTimer() const
{
    return d->progressTimer;
}

QWidget *COMGUISES::getCurrentDisplay() const
{
    return d->currentDisplay.data();
}

QString COMGUISES::getLastMenuNumber() const
{
    return d->lastMenuNumber;
}

bool COMGUISES::isClientTransformation() const
{
    return d->clientTransformation;
}

int COMGUISES::getSessionControllerState() const
{
    return d->sessionControllerState;
}

QString COMGUISES::getSessionControllerMessage() const
{
    return d->sessionControllerMessage;
}

QString COMGUISES::getLastHostAnswerCode() const
{
    return d->lastHostAnswerCode;
}

QByteArray COMGUISES::getUserProfileData() const
{
    return d->userProfileData;
}

QByteArray COMGUISES::getTransformationStylesheet() const
{
    return d->transformationStylesheet;
}

QByteArray COMGUISES::getParseInput() const
{
    return d->parseInput;
}

QByteArray COMGUISES::getDynamicDisplayData() const
{
    // The content of the element kept: the element is well-formed, so its start tag ends before
    // its end tag begins, and this is the content of the first one of the telegram.
    int position = 0;
    return ZAVXml::getRawXmlElementPart(d->dynamicDisplayElement, QStringLiteral("DynDisplay"), position, false, false);
}

QString COMGUISES::getDynamicDisplayFolder() const
{
    return d->dynamicDisplayFolder;
}

DynamicDisplay *COMGUISES::getDynamicDisplay() const
{
    return d->dynamicDisplay;
}

QByteArray COMGUISES::getDynamicDocument() const
{
    return d->dynamicDocument;
}

QByteArray COMGUISES::getLastTelegramData() const
{
    return d->lastTelegram;
}

QString COMGUISES::getDisplayInProgress() const
{
    return d->displayInProgress;
}

QString COMGUISES::getLastDisplayFileName() const
{
    return d->lastDisplayKey.section(QLatin1Char('_'), 0, 0);
}

void COMGUISES::setTestExit(bool on)
{
    d->testExit = on;
}

bool COMGUISES::getTestExit() const
{
    return d->testExit;
}

void COMGUISES::setTestManager(TestManager *manager)
{
    d->testManager = manager;
}

TestManager *COMGUISES::getTestManager() const
{
    return d->testManager.data();
}

int COMGUISES::getDisplayReadyTimeout() const
{
    return d->readyTimer->interval();
}

QString COMGUISES::buildLoginRecord(const LoginFields &f)
{
    QString record;
    record += field(f.hostAddress, 15);
    record += field(f.sessionId, 10);
    record += field(f.startType, 3);
    record += field(f.userName, kLoginUserWidth);
    record += field(f.password, kLoginPasswordWidth);
    record += field(f.profileName, 15);
    record += field(f.port, 5);
    record += field(f.hostSystem, 10);
    record += field(f.iniSection, 10);
    record += field(f.language, 3);
    record += field(QString(), 10);
    record += field(f.logLevel, 1);
    record += field(f.clientVersion, 12);
    record += field(f.serverTransformation, 1);
    record += field(f.sessionController, 1);
    record += field(f.device, 10);
    record += field(f.startCentreId, 36);
    if (f.withToken) {
        record += QLatin1Char(' ');
        record += field(f.token, 32);
    }
    return record;
}

QString COMGUISES::checkCredentials(const QString &userName, const QString &password)
{
    // The host would see a different credential if a name or password were cut or had
    // characters replaced, so such input is refused instead.
    if (userName.size() > kLoginUserWidth)
        return tr("The user name is longer than %1 characters and cannot be sent to the host.").arg(kLoginUserWidth);
    if (!fitsLatin1(userName))
        return tr("The user name holds characters the host cannot receive (only Latin-1 characters are allowed).");
    if (password.size() > kLoginPasswordWidth)
        return tr("The password is longer than %1 characters and cannot be sent to the host.").arg(kLoginPasswordWidth);
    if (!fitsLatin1(password))
        return tr("The password holds characters the host cannot receive (only Latin-1 characters are allowed).");
    return QString();
}

QString COMGUISES::expandEnvironment(const QString &text)
{
    QString result = text;
    QRegExp expression(QStringLiteral("%([A-Za-z0-9]+)%"));
    expression.setMinimal(true);
    int position = 0;
    while ((position = expression.indexIn(result, position)) != -1) {
        const QString match = expression.cap(0);
        result.replace(match, QString::fromLocal8Bit(qgetenv(expression.cap(1).toLocal8Bit().constData())));
        position += 1;
    }
    return result;
}

QString COMGUISES::getLastLogonUserName()
{
    return g_lastLogonUserName;
}

QString COMGUISES::getLastLogonPassword()
{
    return g_lastLogonPassword;
}

void COMGUISES::setLastLogonData(const QString &userName, const QString &password)
{
    g_lastLogonUserName = userName;
    g_lastLogonPassword = password;
}

// ---------------------------------------------------------------------------------------------
// Logon

void COMGUISES::startSession()
{
    emit signalStartSession();
}

void COMGUISES::slotStartSession()
{
    if (!d->startGuard.tryLock()) {
        SESSIONLOG(DEBUG) << "A new session is already starting, avoid additional call to slotStartSession.";
        return;
    }
    SESSIONLOG(INFO) << "Starting a new session, requesting login data from user.";
    d->receivedLog.clear();

    bool kerberosReady = false;
    if (globalValue(QStringLiteral("Kerberos"), false).toBool()) {
        ZAVTokenHandler *handler = Scenor::getTokenHandler();
        if (handler && handler->isUsingKerberos() && handler->getLastErrorMsg().isEmpty())
            kerberosReady = true;
        else
            d->lastHostMessage = handler ? handler->getLastErrorMsg() : QString();
    }
    const bool credentials = kerberosReady || (!d->userName().isEmpty() && !d->password().isEmpty());
    bool sessionIdInvalid = false;
    if (credentials) {
        if (!kerberosReady) {
            const QString misfit = checkCredentials(d->userName(), d->password());
            if (!misfit.isEmpty()) {
                SESSIONLOG(ERROR) << "Given logon data refused: " << misfit;
                d->lastHostMessage = misfit;
            }
        }
        if (!isSessionIDValid(d->sessionId)) {
            d->lastHostMessage = invalidSessionIdText();
            sessionIdInvalid = true;
        }
        if (d->lastHostMessage.isEmpty()) {
            if (!kerberosReady) {
                setLastLogonData(d->userName(), d->password());
                if (MultiCOMUIXML *queue = GetDefaultComInstance()->getMultiCOMUIXML())
                    queue->setUserName(d->userName());
            }
            sendLogin();
            d->startGuard.unlock();
            return;
        }
        // A test run asks nobody: the refusal ends the session and goes into the report.
        if (d->parameters.contains(QStringLiteral("TestXML"))) {
            d->state = Terminated;
            SESSIONLOG(INFO) << "TestManager: Exit session, login error";
            if (d->testManager) {
                d->testManager->setResultCode(TestManager::ResultSessionError);
                d->testManager->reportError(d->lastHostMessage);
            }
            emit changeSessionStates(d->state);
            d->startGuard.unlock();
            return;
        }
    }

    if (requestUserAndPassword(d->lastHostAnswerCode, d->lastHostMessage, d->errorDetails, sessionIdInvalid)) {
        sendLogin();
    } else {
        d->state = Terminated;
        SESSIONLOG(INFO) << "Exit session, user canceled login dialog.";
        emit changeSessionStates(d->state);
    }
    d->startGuard.unlock();
}

void COMGUISES::sendLogin()
{
    const bool kerberos = d->kerberosLogon();
    if (!kerberos && (d->userName().isEmpty() || d->password().isEmpty())) {
        slotTerminateSession();
        return;
    }
    if (!kerberos) {
        const QString misfit = checkCredentials(d->userName(), d->password());
        if (!misfit.isEmpty()) {
            // Never reached through the logon pass, which refuses such data before; a recovery
            // with changed parameters must not send a cut credential either.
            SESSIONLOG(ERROR) << "Login telegram not sent: " << misfit;
            d->lastHostMessage = misfit;
            emit signalStartSession();
            return;
        }
    }
    if (d->channel->getSocketState() == QAbstractSocket::ConnectedState) {
        SESSIONLOG(WARNING) << "sendLogin(): Connection already established, do not send login telegramm.";
        return;
    }
    d->channel->setTelegram(QLatin1String(kHeaderApplication),
                            QLatin1String(kerberos ? kHeaderLoginToken : kHeaderLogin),
                            QLatin1String(kHeaderVersion), QLatin1String(kHeaderProtocol));

    ZAVTokenHandler *handler = Scenor::getTokenHandler();
    if (kerberos && handler)
        d->parameters.insert(QStringLiteral("UserName"), handler->getUserName());

    LoginFields f;
    f.hostAddress = GetDuravo()->lookupHostName(globalValue(QStringLiteral("MLTSRVHOST1"), QString()).toString(),
                                                QAbstractSocket::IPv4Protocol);
    f.sessionId = d->parameters.value(QStringLiteral("SessionID")).toString();
    f.startType = d->parameters.value(QStringLiteral("StartType")).toString();
    f.userName = d->userName();
    f.password = kerberos ? QString() : d->password();
    f.profileName = globalValue(QStringLiteral("Profilname"), QString()).toString();
    f.port = globalValue(QStringLiteral("MLTSRVPORT1"), QString()).toString();
    f.hostSystem = globalValue(QStringLiteral("System"), QStringLiteral("AS400")).toString();
    f.iniSection = d->parameters.value(QStringLiteral("INISection")).toString();
    f.language = globalValue(QStringLiteral("General/Language"), Private::defaultLanguage()).toString();
    f.logLevel = QString::number(LogModule::getCurrentLevel());
    f.clientVersion = Scenor::internalVersion() + QLatin1Char(' ');
    f.serverTransformation = d->clientTransformation ? QStringLiteral("0") : QStringLiteral("1");
    f.sessionController = instanceValue(QStringLiteral("SessionControllerEnabled"), false).toString()
                                  == QLatin1String("true")
                              ? QStringLiteral("1")
                              : QStringLiteral("0");
    f.device = expandEnvironment(globalValue(QStringLiteral("General/Device"), QString()).toString());
    f.startCentreId = d->parameters.value(QStringLiteral("VodevEvererID")).toString().remove(QLatin1Char('{')).remove(
        QLatin1Char('}'));
    f.withToken = kerberos;
    if (kerberos && handler)
        f.token = handler->getMainTokenString();

    COMData telegram(false);
    telegram.appendData(buildLoginRecord(f));
    telegram.setInitialTelegram(true);
    d->logLevelSent = LogModule::getCurrentLevel();

    if (!d->state.testFlag(Recovering)) {
        d->state = LoggingIn;
        emit changeSessionStates(d->state);
        SESSIONLOG(DEBUG) << "Sent login data for user: " << f.userName;
        if (MultiCOMUIXML *queue = GetDefaultComInstance()->getMultiCOMUIXML()) {
            if (!d->profileListening) {
                connect(queue, &MultiCOMUIXML::responseCOMUIXML, this, &COMGUISES::slotResponseCOMUIXML);
                d->profileListening = true;
            }
            auto *container = new ZAVDataContainer(1, 1, nullptr);
            container->setObjectName(QLatin1String(kProfileFormat));
            container->setFormat(QLatin1String(kProfileFormat));
            container->setColumnData(0, 0, QStringLiteral("UPUSER"), f.userName.toUpper(), 10, true,
                                     QFlags<ZAVDataFormater::FieldType>(0x0A));
            COMUIXMLData request(QLatin1String(kProfileProgram), QLatin1String(kProfileFormat), container, d->sessionId,
                                 QString());
            // A logon attempt before this one no longer waits for its profile.
            if (!d->pendingProfileRequest.isEmpty())
                queue->withdrawRequest(QUuid(d->pendingProfileRequest));
            d->pendingProfileRequest = queue->requestCOMUIXML(request).toString();
        }
    } else {
        SESSIONLOG(DEBUG) << "Sent session recovery data.";
    }

    d->progressTimer->start();
    d->channel->setKeepAliveEnabled(false);
    d->channel->setBlockDataLogging(true);
    // SENDZIPPED: the channel leaves compression to its owner.
    COMData packed(false);
    packed.getDataArray() = qCompress(telegram.getData());
    packed.setInitialTelegram(true);
    if (!d->channel->sendData(packed))
        SESSIONLOG(ERROR) << "Failed to send login data to KRT.";

    SESSIONLOG(INFO) << "Waiting for server response...";
    d->loginGuardTimer->start();
}

void COMGUISES::slotResponseCOMUIXML(COMUIXMLData response)
{
    if (d->pendingProfileRequest.isEmpty() || response.getUuid().toString() != d->pendingProfileRequest)
        return;
    QObject *answer = response.getObject();
    if (!answer || qobject_cast<ZAVCOMControl *>(answer)
        || response.getProgramName() != QLatin1String(kProfileProgram))
        return;
    auto *container = answer->findChild<ZAVDataContainer *>(QLatin1String(kProfileFormat));
    if (!container && answer->objectName() == QLatin1String(kProfileFormat))
        container = qobject_cast<ZAVDataContainer *>(answer);
    if (!container)
        return;
    const int minutes = container->getTextValueByFieldName(QStringLiteral("USRINACT"), 0).toString().trimmed().toInt();
    if (minutes > 0)
        emit signalUsageTimeoutActivated(minutes * 60);
    const bool superUser =
        container->getTextValueByFieldName(QStringLiteral("UPSUSO"), 0).toString().trimmed().toInt() == 1;
    d->parameters.insert(QStringLiteral("IsSuperUser"), superUser);
    emit signalSuperUserKnown(superUser);
}

void COMGUISES::loginTimeout()
{
    d->loginGuardTimer->stop();
    SESSIONLOG(ERROR) << "Login procedure canceled due to login timeout...";
    createChannel();
    if (!d->state.testFlag(Recovering)) {
        d->lastHostMessage = tr("KRT2048");
        SESSIONLOG(ERROR) << d->lastHostMessage;
    }
    emit signalStartSession();
}

void COMGUISES::slotTerminateSession()
{
    d->state = Terminated;
    SESSIONLOG(INFO) << "Exit session, user canceled login dialog.";
    emit changeSessionStates(d->state);
}

void COMGUISES::slotCloseLogonDialog()
{
    if (d->state.testFlag(LoggingIn))
        slotTerminateSession();
}

bool COMGUISES::isSessionIDValid(QString id)
{
    if (id.isEmpty())
        return false;
    QRegExpValidator validator(QRegExp(QStringLiteral("[a-zA-Z]{1,1}[a-zA-Z0-9_]{0,9}"), Qt::CaseSensitive));
    int position = 0;
    return validator.validate(id, position) != QValidator::Invalid;
}

// ---------------------------------------------------------------------------------------------
// Logon dialog

void COMGUISES::addLogonKeyboard()
{
    // The host's keyboard (the path resolved against the web access's base), else the built-in one.
    QByteArray data;
    const QString path = instanceValue(QStringLiteral("Logon/KeyboardPath"), QString()).toString().trimmed();
    WebAccess *web = GetDefaultComInstance()->getWebAccess();
    if (web && !path.isEmpty()) {
        const QUrl url = web->resolveUrl(QUrl(path));
        // A relative path without a host to resolve it against names nothing to fetch.
        if (!url.scheme().isEmpty())
            data = web->getFile(url, QNetworkRequest::PreferCache);
    }
    if (data.isEmpty() || !data.contains("KeyboardButton")) {
        QFile builtIn(QStringLiteral(":/XML/Keyboard_num.xml"));
        data = builtIn.open(QIODevice::ReadOnly) ? builtIn.readAll() : QByteArray();
    }
    QString error;
    QWidget *keyboard = DockKeyboard::buildKeyboard(data, d->objectSettings, d->sessionId, &error);
    if (!keyboard) {
        ZAVLOG(ERROR, QStringLiteral("Scenor")) << "Error parsing keyboard configuration for logon dialog. Error: " << error;
        ZAVLOG(ERROR, QStringLiteral("Scenor")) << "Received data: START>>" << receivedForLog(data) << "<<END";
        return;
    }
    keyboard->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    keyboard->setMaximumSize(65535, 65535);
    d->logonDialog->setAdditionalContent(keyboard);
}

bool COMGUISES::requestUserAndPassword(QString answerCode, QString message, QStringList details,
                                       bool sessionIdInvalid)
{
    if (!d->logonDialog) {
        const bool numeric = instanceValue(QStringLiteral("Logon/Dialog"), QStringLiteral("Default")).toString()
                             == QLatin1String("Numeric");
        d->logonDialog = new LogonDialog(QStringLiteral("Viskor"), QStringLiteral("Scenor"), nullptr,
                                         numeric ? LogonDialog::Numeric : LogonDialog::Standard);
        if (numeric) {
            d->logonDialog->setUserPrefix(instanceValue(QStringLiteral("Logon/Prefix"), QStringLiteral("A")).toString());
            if (instanceValue(QStringLiteral("Logon/UseKeyboard"), false).toBool())
                addLogonKeyboard();
        } else if (instanceValue(QStringLiteral("Misc/LineEdit/FieldExit"), 0).toInt() == -1 && d->keyboardBuffer) {
            d->logonDialog->installKeyboardBuffer(d->keyboardBuffer);
        }
        d->logonDialog->setSessionColor(d->sessionColor);
        connect(d->logonDialog, &LogonDialog::signalShowVodevEverer, this, &COMGUISES::signalShowVodevEverer);
        connect(d->logonDialog, &LogonDialog::signalCloseLogonDialog, this, &COMGUISES::slotCloseLogonDialog);
        // The keys typed after the Enter that accepts the logon are kept from that Enter on (the
        // rest of what the keyboard delivered with it comes before the dialog returns). A changed
        // password is no logon yet: the dialog asks for it next.
        connect(d->logonDialog, &QDialog::accepted, this, [this] {
            if (d->logonDialog && d->logonDialog->getLogonType() != LogonDialog::ChangePassword)
                d->keepLogonTypeAhead();
        });
        d->logonDialog->setConfig(Scenor::globalConfig());

        auto *idLabel = new QLabel(tr("PGM3022:"));
        auto *idField = new QLineEdit();
        idField->setObjectName(QStringLiteral("LogonDialogSessionIdLineEdit"));
        idField->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[A-Za-z0-9_]*")), this));
        auto *typeLabel = new QLabel(tr("PGM2980:"));
        auto *typeField = new QComboBox();
        typeField->setObjectName(QStringLiteral("LogonDialogStartTypeComboBox"));
        typeField->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        typeField->addItem(tr("PGM2875"), QStringLiteral("KRT"));
        typeField->addItem(tr("PGM2982"), QStringLiteral("MFS"));
        typeField->addItem(tr("PGM2879"), QStringLiteral("MDE"));
        typeField->addItem(tr("PGM2871"), QStringLiteral("ONT"));
        typeField->addItem(QStringLiteral("DEM"), QStringLiteral("DEM"));
        d->logonDialog->addOptionWidget(idLabel, idField);
        d->logonDialog->addOptionWidget(typeLabel, typeField);
    }
    if (!d->sessionIdField)
        d->sessionIdField = d->logonDialog->findChild<QLineEdit *>(QStringLiteral("LogonDialogSessionIdLineEdit"));
    if (!d->startTypeField)
        d->startTypeField = d->logonDialog->findChild<QComboBox *>(QStringLiteral("LogonDialogStartTypeComboBox"));

    if (sessionIdInvalid)
        d->logonDialog->animateButtonMoreClick();
    disconnect(d->logonDialog, &QDialog::rejected, nullptr, nullptr);

    if (!g_lastLogonUserName.isEmpty() && !g_lastLogonPassword.isEmpty() && message.isEmpty()) {
        d->parameters.insert(QStringLiteral("UserName"), g_lastLogonUserName);
        d->parameters.insert(QStringLiteral("Password"), g_lastLogonPassword);
        d->endLogonTypeAhead(true);
        d->logonDialog->stopLogonProgress(true);
        return true;
    }

    d->endLogonTypeAhead(false);
    d->logonDialog->stopLogonProgress(false);
    d->logonDialog->setLabelProfileName(globalValue(QStringLiteral("Version"), QString()).toString() + QLatin1Char('@')
                                        + globalValue(QStringLiteral("Profilname"), QString()).toString());
    if (d->sessionIdField)
        d->sessionIdField->setText(d->sessionId);
    if (d->startTypeField) {
        const QString startType = d->parameters.value(QStringLiteral("StartType")).toString().leftJustified(3, QLatin1Char(' '), true);
        d->startTypeField->setCurrentIndex(d->startTypeField->findData(startType, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }

    QString userName;
    QString password;
    QString sessionId;
    QString startType;
    for (;;) {
        userName = g_lastLogonUserName;
        password.clear();
        const int result = d->logonDialog->requestLogonData(userName, password, answerCode, message, details);
        if (result == 0) {
            d->state = Terminated;
            SESSIONLOG(INFO) << "Exit session, user canceled login dialog.";
            emit changeSessionStates(d->state);
            return false;
        }
        sessionId = d->sessionIdField ? d->sessionIdField->text() : d->sessionId;
        startType = d->startTypeField ? d->startTypeField->currentData().toString() : QString();
        if (!isSessionIDValid(sessionId)) {
            d->endLogonTypeAhead(false);
            message += invalidSessionIdText();
            d->logonDialog->animateButtonMoreClick();
            continue;
        }
        const QString misfit = checkCredentials(userName, password);
        if (!misfit.isEmpty()) {
            d->endLogonTypeAhead(false);
            SESSIONLOG(ERROR) << "Logon data refused: " << misfit;
            message = misfit;
            continue;
        }
        break;
    }

    SESSIONLOG(INFO) << "Logon with user: " << userName;
    setLastLogonData(userName, password);
    d->sessionId = sessionId;
    d->lastHostMessage.clear();
    d->parameters.insert(QStringLiteral("UserName"), userName);
    d->parameters.insert(QStringLiteral("Password"), password);
    d->parameters.insert(QStringLiteral("StartType"), startType);
    d->parameters.insert(QStringLiteral("SessionID"), sessionId);
    if (MultiCOMUIXML *queue = GetDefaultComInstance()->getMultiCOMUIXML())
        queue->setUserName(userName);
    emit changedSessionParameters(sessionId, startType);
    d->objectParser->setSessionID(sessionId);
    d->channel->setSessionID(sessionId);
    d->logonDialog->startLogonProgress();
    d->keepLogonTypeAhead();
    connect(d->logonDialog, &QDialog::rejected, this, &COMGUISES::slotTerminateSession);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Receiving host telegrams

namespace {

// Host date notation to Qt's, applied in this order.
QString convertDateFormat(QString text)
{
    static const char *const kSteps[][2] = {{"T", "d"}, {"J", "y"}, {"Y", "y"}, {"D", "d"}, {"A", "y"}};
    for (const auto &step : kSteps)
        text.replace(QLatin1String(step[0]), QLatin1String(step[1]), Qt::CaseSensitive);
    return text;
}

// The element of that name with its tags (or, without, its content), the first in the bytes of the
// telegram as the format agreed with the host places it; empty when there is none or it is not
// closed.
QByteArray rawPart(const QByteArray &data, const char *name, bool withTags, bool unescape = false)
{
    int position = 0;
    const QByteArray part = ZAVXml::getRawXmlElementPart(data, QLatin1String(name), position, withTags, unescape);
    return position < 0 ? QByteArray() : part;
}

// All the bytes of a part as text: a NUL byte is a character like any other, not the end.
QString utf8Text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

// The first element of that name in the telegram with its tags, as rawPart cuts it, for the user
// profile and the dynamic display, which read it into a tree. It is read through first where the
// telegram holds it, with nothing built, and copied only when it reads: a start tag in a comment
// or a section in front of the objects makes the cut reach over the whole display to the real
// element's end tag, and a tree of that would cost many times the telegram before its reading
// failed at the end. Such a part is refused and the telegram goes on without it.
QByteArray soundPart(const QByteArray &data, const char *name, const QString &sessionId)
{
    const QByteArray open = QByteArray("<") + name;
    const int begin = data.indexOf(open);
    if (begin < 0)
        return QByteArray();
    const QByteArray close = QByteArray("</") + name + '>';
    const int end = data.indexOf(close, begin);
    if (end < 0)
        return QByteArray();
    const QByteArray part = QByteArray::fromRawData(data.constData() + begin, end + close.size() - begin);
    const ZAVXmlReader::Result read = ZAVXmlReader::check(part);
    if (!read) {
        ZAVLOG(WARNING, sessionId) << "The " << name << " part of the received data is not well-formed and is not used"
                                   << " (line/column " << read.line << "/" << read.column << " of the part). Message: "
                                   << read.errorString;
        return QByteArray();
    }
    return QByteArray(part.constData(), part.size());
}

ZAVSubDisplay *subDisplayOf(QObject *object)
{
    return qobject_cast<ZAVSubDisplay *>(object);
}

void stopClientActionTimers(QObject *display)
{
    for (ZAVClientAction *action : display->findChildren<ZAVClientAction *>())
        action->slotStopTimer();
}

} // namespace

void COMGUISES::slotReceiveData(COMDataContainer::DataStates states, COMData data)
{
    if (!(states & COMDataContainer::DataStates(0x200))) {
        if (states & COMDataContainer::DataStates(0x400)) {
            SESSIONLOG(ERROR) << "Error receiving data: " << data.getMessage();
            SESSIONLOG(ERROR) << "Faulty data: START>" << receivedForLog(data.getData(), true) << "<<END";
        }
        return;
    }
    // A dialog opened while a telegram is handled runs a nested event loop: what arrives
    // meanwhile waits until that telegram is done, in the order of arrival.
    if (d->handling) {
        SESSIONLOG(DEBUG) << "Telegram received while another is being handled; it waits for its turn.";
        d->waitingTelegrams.append(data);
        return;
    }
    d->handling = true;
    handleTelegram(data);
    while (!d->waitingTelegrams.isEmpty())
        handleTelegram(d->waitingTelegrams.takeFirst());
    d->handling = false;
}

void COMGUISES::handleWaitingTelegrams()
{
    if (d->handling || d->waitingTelegrams.isEmpty())
        return;
    d->handling = true;
    while (!d->waitingTelegrams.isEmpty())
        handleTelegram(d->waitingTelegrams.takeFirst());
    d->handling = false;
}

void COMGUISES::handleTelegram(const COMData &data)
{
    SESSIONLOG(INFO) << "Received data container with session state " << int(d->state);
    d->sendGuardTimer->stop();
    d->loginGuardTimer->stop();
    setTelegramCountIn(d->telegramCountIn + 1);
    // A whole telegram: the channel reads in step again, nothing of a broken frame goes on.
    d->receivedLog.clear();
    const QByteArray payload = data.getData();

    if (d->state & (LoggingIn | Recovering)) {
        // Every byte of the code counts: a NUL among them makes it no code this session knows.
        const QByteArray codeBytes = payload.left(16);
        const QString code = QString::fromLatin1(codeBytes.constData(), codeBytes.size()).trimmed();
        const QString message = utf8Text(payload.mid(16)).trimmed();
        const bool recovering = d->state.testFlag(Recovering);
        auto keep = [&] {
            d->lastHostAnswerCode = code;
            // An empty message would let the next logon re-use the refused data unasked.
            d->lastHostMessage = message.isEmpty() ? code : message;
        };
        if (code.startsWith(QLatin1String("RECOERROR"))) {
            d->progressTimer->stop();
            createChannel();
            keep();
            d->state = SessionStates();
            emit changeSessionStates(d->state);
            SESSIONLOG(ERROR) << "Session recovery failed. Error: " << code << " Message: " << message;
            emit signalStartSession();
            return;
        }
        if (code.startsWith(QLatin1String("AUTH"))) {
            d->progressTimer->stop();
            if (recovering) {
                if (code == QLatin1String("AUTH_ALREADYUSED"))
                    createChannel();
                keep();
                SESSIONLOG(ERROR) << "Session recovery failed. Error: " << code << " Message: " << message;
                if (code == QLatin1String("AUTH_ALREADYUSED") || code == QLatin1String("AUTH_FAIL")) {
                    d->recoveryTimer->start();
                    return;
                }
                d->state = RecoveryRejected;
                emit changeSessionStates(d->state);
                emit signalAbortSession(d->currentDisplay.data(), QStringLiteral("Errorcode %1: %2").arg(code, message));
                return;
            }
            if (code != QLatin1String("AUTH_MAXSES"))
                createChannel();
            keep();
            SESSIONLOG(ERROR) << "Login error: " << code << " Message: " << message;
            d->state = SessionStates();
            emit changeSessionStates(d->state);
            emit signalStartSession();
            return;
        }
        if (code.startsWith(QLatin1String("SCC:"))) {
            d->sessionControllerMessage = message;
            if (code == QLatin1String("SCC:ACTIVE")) {
                SESSIONLOG(INFO) << message << "(" << code << ")";
                d->sessionControllerState = 1;
            } else if (code == QLatin1String("SCC:INACTIVE")) {
                SESSIONLOG(WARNING) << message << "(" << code << ")";
                d->sessionControllerState = 0;
            } else if (code == QLatin1String("SCC:ERROR")) {
                SESSIONLOG(WARNING) << message << "(" << code << ")";
                d->sessionControllerState = 2;
            }
            return;
        }
    }

    d->state |= Transmitting;
    emit changeSessionStates(d->state);
    LogTime *watch = GetLogTime(d->sessionId);
    watch->stamp(QStringLiteral("Wait for data from KRT and receive"));
    d->lastHostMessage.clear();
    d->channel->setBlockDataLogging(false);
    if (LogModule::getCurrentLevel() >= DEBUG)
        SESSIONLOG(DEBUG) << "Data received: START>>" << receivedForLog(payload) << "<<END";
    d->displayKey = DynamicDisplay::DisplayKey();
    d->parseInput.clear();
    d->dynamicDisplayElement.clear();

    // The parts beside the display are found in the bytes of the payload, before anything of it
    // is read, as the format agreed with the host places them: the first occurrence counts.
    if (d->clientTransformation && payload.contains("<DataOut")) {
        if (!transformTelegram(payload))
            return;
    } else {
        d->parseInput = payload;
    }
    d->userProfileData = soundPart(payload, "USRPRF", d->sessionId);
    updateRunTimeInfo(data);
    SESSIONLOG(INFO) << "Transformation done. Incoming data will now be parsed.";
    d->dynamicDisplayFolder.clear();
    if (payload.contains("<DynDisplay")) {
        const QByteArray element = soundPart(payload, "DynDisplay", d->sessionId);
        int position = 0;
        const QByteArray folder = XSLModule::getXmlAttribute(element, QStringLiteral("folder"), position);
        d->dynamicDisplayFolder = position < 0 ? QString() : utf8Text(folder);
        d->dynamicDisplayElement = element;
        if (LogModule::getCurrentLevel() >= DEBUG) {
            const QByteArray content = getDynamicDisplayData();
            if (!content.isEmpty())
                SESSIONLOG(DEBUG) << "Received DynamicDisplay (KRT to Viskor): START>>"
                                  << receivedForLog(content) << "<<END";
        }
    }
    parseXmlInputSource();
}

void COMGUISES::transformationFailed(const QString &error, const QByteArray &xml)
{
    sendErrorMessage(QStringLiteral("KRT2154"),
                     QStringLiteral("The Viskor was unable to transform the incoming fileXSLtoTC; message: ") + error);
    SESSIONLOG(ERROR) << "The XSL transformation failed with the following error:" << error;
    SESSIONLOG(ERROR) << "Faulty transformation XML: START>>" << receivedForLog(xml) << "<<END";
    SESSIONLOG(ERROR) << "Faulty transformation XSL (KRT to Viskor): START>>"
                      << receivedForLog(d->transformationStylesheet) << "<<END";
    // Nothing is parsed. The session stays busy until the host's next display or control
    // telegram ends the exchange.
    d->parseInput.clear();
}

bool COMGUISES::transformTelegram(const QByteArray &payload)
{
    LogTime *watch = GetLogTime(d->sessionId);
    SESSIONLOG(DEBUG) << "New incoming data will be transformed.";
    QByteArray dataOut;
    try {
        dataOut = rawPart(payload, "DataOut", true);
        // The style sheet is the first one from the end of the data on: one only in front of it
        // leaves none, and a telegram without one keeps the sheet of an earlier one.
        if (payload.contains("<fileXSLtoTC>")) {
            int position = qMax(payload.indexOf("</DataOut>"), 0);
            const QByteArray sheet =
                XSLModule::getXmlElementPart(payload, QStringLiteral("fileXSLtoTC"), position, false, false);
            d->transformationStylesheet = position < 0 ? QByteArray() : sheet;
        }
        watch->stamp(QStringLiteral("Display for transformation prepared"));
        QString error;
        QByteArray output;
        if (!d->xsl.transform(dataOut, d->transformationStylesheet, output, error, 0, 0)) {
            transformationFailed(error, dataOut);
            return false;
        }
        d->parseInput = output;
        if (LogModule::getCurrentLevel() >= DEBUG)
            SESSIONLOG(DEBUG) << "Transformation succeeded. Output XML: START>>"
                              << receivedForLog(output) << "<<END";
        watch->stamp(QStringLiteral("Transformation finshed"));
    } catch (const std::bad_alloc &) {
        sendErrorMessage(QStringLiteral("KRT2154"),
                         QStringLiteral("The Viskor was unable to transform the incoming fileXSLtoTC; message: Out of memory exception."));
        SESSIONLOG(ERROR) << "The XSL transformation failed with the following error: Out of memory exception.";
        d->parseInput.clear();
        return false;
    } catch (const std::exception &e) {
        const QString what = QString::fromLocal8Bit(e.what());
        sendErrorMessage(QStringLiteral("KRT2154"),
                         QStringLiteral("The Viskor was unable to transform the incoming fileXSLtoTC; message: Exception occured: ")
                             + what);
        SESSIONLOG(ERROR) << "The XSL transformation failed with the following error: Exception occured: " << what;
        d->parseInput.clear();
        return false;
    }
    return true;
}

void COMGUISES::updateRunTimeInfo(const COMData &data)
{
    const QByteArray info = rawPart(data.getData(), "RUNTIMEINFO", true);
    if (!info.isEmpty()) {
        const QString longFormat = utf8Text(rawPart(info, "dateFormatLong", false, true));
        const QString shortFormat = utf8Text(rawPart(info, "dateFormatShort", false, true));
        d->objectSettings->setAllowedChars(utf8Text(rawPart(info, "jobCharSet", false, true) + '\n'));
        d->objectSettings->setRunTimeDateFormatLong(convertDateFormat(longFormat));
        d->objectSettings->setRunTimeDateFormatShort(convertDateFormat(shortFormat));
        emit signalNewAllowedChars(d->objectSettings->getAllowedChars());
    }
    GetLogTime(d->sessionId)->stamp(QStringLiteral("Update run time info"));
}

// ---------------------------------------------------------------------------------------------
// Parsing and dispatching

void COMGUISES::parseXmlInputSource()
{
    slotSafeObjectSettings();
    d->channel->setKeepAliveEnabled(true);
    LogTime *watch = GetLogTime(d->sessionId);
    watch->stamp(QStringLiteral("Widget parser preparation"));
    watch->stamp(QStringLiteral("Set QXmlInputSource"));

    // The key of the display, found in the bytes of the parse input like the parts beside it
    // (before the reading, so that nothing of its search is held while the objects are built).
    d->displayKey = DynamicDisplay::displayKeyOf(d->parseInput);
    // One reading of the parse input into the object parser; the parts beside the display were
    // taken from the telegram's bytes before. The dynamic display is not built with the display:
    // the session lays it over the built display itself.
    d->objectParser->setRootObject(nullptr);
    ZAVTelegramParts parts(d->objectParser);
    parts.take(QStringLiteral("DynDisplay"), ZAVTelegramParts::Hidden);
    // The reading is bounded (levels, attributes, namespace bindings, entities, size): a
    // telegram beyond the bounds stops at the first bound it exceeds and fails like any other
    // that cannot be parsed.
    const ZAVXmlReader::Result result = ZAVXmlReader::read(&parts, d->parseInput);
    if (!result) {
        if (!result.errorString.isEmpty()) {
            SESSIONLOG(ERROR) << "Incoming data could not be parsed (line/column " << result.line << "/"
                              << result.column << "). Message: " << result.errorString;
            sendErrorMessage(QStringLiteral("KRT2154"),
                             QStringLiteral("The Viskor was unable to parse the incoming data; message: ")
                                 + result.errorString);
        } else {
            SESSIONLOG(ERROR) << "Incoming data could not be parsed for unknown reason.";
            sendErrorMessage(QStringLiteral("KRT2154"), QStringLiteral("The Viskor was unable to parse the incoming data. "));
        }
        // Half-built objects of the broken document belong to nothing.
        if (d->objectParser->getRootObject() && d->objectParser->getRootObject() != d->currentDisplay)
            d->objectParser->deleteRootObject();
        // A login that got no display keeps waiting for its answer.
        if (d->state & (LoggingIn | Recovering)) {
            d->state &= ~SessionStates(Transmitting);
            emit changeSessionStates(d->state);
            d->loginGuardTimer->start();
        }
        return;
    }

    if (dispatchControlTelegram() || dispatchBreakMessage())
        return;
    if (dispatchDisplay()) {
        if (d->logonDialog)
            disconnect(d->logonDialog, &QDialog::rejected, nullptr, nullptr);
        closeLogonDialogForScreen();
        d->channel->setKeepAliveEnabled(true);
    }
}

// The logon dialog goes once the window system has given the keyboard to the session's window
// (Qt's focus window is it, or a window of its own): every key typed before that reached the
// dialog and is kept for the first screen, every key after it reaches the session's window, in
// the order the window system delivers them. How long the window system takes does not matter:
// while the dialog has the keyboard it stays and keeps what is typed, and the session's window
// asks for the keyboard again every few seconds (a window manager may have let the first request
// pass). While another program has the keyboard, the kept keys wait. Only when the window system
// has not moved the keyboard after kLogonKeyboardTries requests does the dialog go all the same;
// the kept keys then still wait for the session's window, never for the dialog or another window.
namespace {
const int kLogonKeyboardInterval = 3000;
const int kLogonKeyboardTries = 10;
} // namespace

void COMGUISES::closeLogonDialogForScreen()
{
    const QPointer<LogonDialog> dialog = d->logonDialog;
    // The session's window, where the screen shows.
    auto sessionWindow = [this]() -> QWidget * {
        QWidget *display = d->currentDisplay.data();
        QWidget *window = display ? display->window() : nullptr;
        return window && window->isVisible() ? window : nullptr;
    };
    // No keys kept, or no window to take the keyboard: nothing to wait for.
    if (!d->logonTypeAhead || !sessionWindow()) {
        if (dialog)
            dialog->stopLogonProgress(true);
        d->endLogonTypeAhead(true);
        return;
    }
    // True when the window system gives the keys to the session's window or a window it owns.
    auto sessionHasKeyboard = [sessionWindow, dialog] {
        QWindow *keyboard = QGuiApplication::focusWindow();
        QWidget *session = sessionWindow();
        if (!keyboard || !session || (dialog && keyboard == dialog->windowHandle()))
            return false;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() != keyboard)
                continue;
            for (QWidget *widget = top; widget; widget = widget->parentWidget()) {
                if (widget == session)
                    return true;
            }
        }
        return false;
    };
    auto release = [this, dialog] {
        d->stopKeyboardWatch();
        if (dialog)
            dialog->stopLogonProgress(true);
        d->endLogonTypeAhead(true);
    };
    d->stopKeyboardWatch();
    // Focus moves are told in the order of the keys around them: the keys before a move reached
    // the dialog, the ones after it reach its new window.
    d->keyboardWatch = connect(qApp, &QGuiApplication::focusWindowChanged, this, [release, sessionHasKeyboard] {
        if (sessionHasKeyboard())
            release();
    });
    if (!d->keyboardWatchTimer) {
        d->keyboardWatchTimer = new QTimer(this);
        d->keyboardWatchTimer->setInterval(kLogonKeyboardInterval);
    }
    d->keyboardWatchTimer->disconnect(this);
    connect(d->keyboardWatchTimer, &QTimer::timeout, this, [this, dialog, release, sessionHasKeyboard, sessionWindow] {
        if (sessionHasKeyboard()) {
            release();
            return;
        }
        // Asked for again only while the keyboard is with the dialog: never taken from another
        // program.
        QWindow *keyboard = QGuiApplication::focusWindow();
        if (!dialog || !dialog->isVisible() || !keyboard || keyboard != dialog->windowHandle())
            return;
        if (++d->keyboardWatchTries >= kLogonKeyboardTries) {
            SESSIONLOG(WARNING) << "The session's window did not get the keyboard from the logon dialog; the dialog closes.";
            // The kept keys stay kept until the session's window has the keyboard.
            d->keyboardWatchTimer->stop();
            dialog->stopLogonProgress(true);
            return;
        }
        SESSIONLOG(DEBUG) << "The logon dialog still has the keyboard; the session's window asks for it again.";
        if (QWidget *session = sessionWindow())
            session->activateWindow();
    });
    d->keyboardWatchTries = 0;
    d->keyboardWatchTimer->start();
    if (sessionHasKeyboard())
        release();
}

bool COMGUISES::dispatchControlTelegram()
{
    auto *control = qobject_cast<ZAVCOMControl *>(d->objectParser->getRootObject());
    if (!control)
        return false;
    GetLogTime(d->sessionId)->stamp(QStringLiteral("Parsing finished, control telegram received"));
    SESSIONLOG(DEBUG) << "Received control command: " << control->getTypeString();
    const QString text = control->getMessage() + QStringLiteral(" ID: ") + control->getMessageId();
    switch (control->getType()) {
    case ZAVCOMControl::Exit:
        d->state = Terminated;
        d->progressTimer->stop();
        d->killTimer->stop();
        SESSIONLOG(INFO) << "Received EXIT command, will terminate the current session.";
        emit changeSessionStates(d->state);
        break;
    case ZAVCOMControl::NoData:
        setTransmitting(false);
        break;
    case ZAVCOMControl::MessageFatal:
        SESSIONLOG(FATAL) << text;
        break;
    case ZAVCOMControl::MessageError:
        SESSIONLOG(ERROR) << text;
        break;
    case ZAVCOMControl::MessageWarning:
        SESSIONLOG(WARNING) << text;
        break;
    case ZAVCOMControl::MessageInfo:
        SESSIONLOG(INFO) << text;
        break;
    case ZAVCOMControl::MessageDebug:
        SESSIONLOG(DEBUG) << text;
        break;
    case ZAVCOMControl::DisplayClose:
        SESSIONLOG(DEBUG) << "Display closed by the host: " << control->getDisplay();
        if (d->userProfile)
            d->userProfile->cleanupTemporaryData(control->getDisplay());
        break;
    case ZAVCOMControl::SessionController: {
        const QString state = control->getState();
        if (state == QLatin1String("ACTIVE")) {
            SESSIONLOG(INFO) << control->getMessage();
            d->sessionControllerState = 1;
            d->sessionControllerMessage = control->getMessage();
        } else if (state == QLatin1String("INACTIVE") || state == QLatin1String("ERROR")) {
            SESSIONLOG(WARNING) << control->getMessage();
            d->sessionControllerState = state == QLatin1String("ERROR") ? 2 : 0;
            d->sessionControllerMessage = control->getMessage();
        } else if (state == QLatin1String("SUCCESS")) {
            SESSIONLOG(INFO) << control->getMessage();
        } else if (state == QLatin1String("FAILURE")) {
            SESSIONLOG(WARNING) << control->getMessage();
        }
        break;
    }
    case ZAVCOMControl::MenuRequestError:
        if (control->getState() == QLatin1String("ExitSessionFailed") && d->testExit) {
            d->state = Terminated;
            const QString message = QStringLiteral("%1 - %2").arg(tr("PGM3319"), tr("PGM3317"));
            SESSIONLOG(INFO) << "TestManager: " << message;
            setTelegramCountOut(d->telegramCountOut + 1);
            d->testExit = false;
            sendControlTelegram(QStringLiteral("TerminateSession"), {{QStringLiteral("message"), message}});
        }
        break;
    default:
        break;
    }
    d->objectParser->deleteRootObject();
    return true;
}

bool COMGUISES::dispatchBreakMessage()
{
    auto *message = qobject_cast<ZAVCOMBreakMessage *>(d->objectParser->getRootObject());
    if (!message)
        return false;
    GetLogTime(d->sessionId)->stamp(QStringLiteral("Parsing finished, break message received"));
    setTransmitting(false);
    // The parser forgets it: whoever takes the message owns it.
    d->objectParser->setRootObject(nullptr);
    if (isSignalConnected(QMetaMethod::fromSignal(&COMGUISES::breakMessage)))
        emit breakMessage(message);
    else
        message->deleteLater();
    return true;
}

bool COMGUISES::dispatchDisplay()
{
    QObject *root = d->objectParser->getRootObject();
    ZAVSubDisplay *display = subDisplayOf(root);
    if (!display) {
        // Nothing to show: a logon keeps waiting for its screen, and the keys typed meanwhile stay
        // kept for it.
        SESSIONLOG(WARNING) << "Received data holds no display; "
                            << (root ? root->metaObject()->className() : "nothing") << " is ignored.";
        if (root)
            d->objectParser->deleteRootObject();
        if (d->state & (LoggingIn | Recovering)) {
            d->state &= ~SessionStates(Transmitting);
            emit changeSessionStates(d->state);
            d->loginGuardTimer->start();
        }
        return false;
    }
    LogTime *watch = GetLogTime(d->sessionId);
    const bool dataPending = d->state.testFlag(DataPending);
    const QString key = QStringLiteral("%1_%2_%3")
                            .arg(display->getDisplayFileName(), display->getFormatName(),
                                 display->getLevelChecks().join(QLatin1Char('-')));

    if (display->getDisplayFileName().contains(QLatin1String("EXITDSP"))) {
        d->state = Terminated;
        d->progressTimer->stop();
        d->killTimer->stop();
        SESSIONLOG(INFO) << "Received ExitDisplay command, will terminate the current session.";
        emit changeSessionStates(d->state);
        d->objectParser->deleteRootObject();
        return false;
    }
    if (display->testHeaderFlag(ZAVSubDisplay::ConfirmFlag)) {
        watch->stamp(QStringLiteral("Parsing finished, confirmation received"));
        d->objectParser->deleteRootObject();
        return false;
    }
    const bool incremental = display->testHeaderFlag(ZAVSubDisplay::IncrementalFlag);
    if (incremental || display->testHeaderFlag(ZAVSubDisplay::NoDataFlag)) {
        watch->stamp(QStringLiteral("Parsing finished, incremental data received"));
        if (d->keyboardBuffer) {
            d->keyboardBuffer->resetSendKey();
            d->keyboardBuffer->slotProcessKeyboardBufferDelayed(100);
        }
        setTransmitting(false);
        d->objectParser->deleteRootObject();
        if (incremental)
            emit updateTableDetailInfo();
        return false;
    }

    watch->stamp(QStringLiteral("Parsing finished, display received"));
    SESSIONLOG(INFO) << "Received display: " << display->getDisplayFileName() << " " << display->getFormatName();

    // After a recovery with unconfirmed data the host shows the same display again when it has
    // not processed them (its telegram number 0, or none): they go once more.
    const int number = display->getTelegramNumber();
    if (dataPending && key == d->lastDisplayKey && number <= 0 && !d->lastTelegram.isEmpty()) {
        SESSIONLOG(INFO) << "Host did not process the last return data, send them again.";
        d->objectParser->deleteRootObject();
        d->state = Established;
        if (d->currentDisplay)
            d->currentDisplay->setEnabled(true);
        repeatSendReturnData();
        return false;
    }
    if (number == 0) {
        SESSIONLOG(INFO) << "Telegram number 0 received, reset the telegam counter to 1";
        setTelegramCountOut(1);
    }

    if (d->state & (LoggingIn | Recovering)) {
        d->lastHostAnswerCode.clear();
        d->errorDetails.clear();
    }
    d->lastDisplayKey = key;
    d->lastTelegram.clear();
    SESSIONLOG(INFO) << "Incoming data was parsed, signal newly received display.";
    d->state = Established | Transmitting;
    sendControlTelegram(QStringLiteral("Confirmation"));
    sendLogLevel();
    if (display->getDisplayFileName() == QLatin1String("LGDSP975") || display->testHeaderFlag(ZAVSubDisplay::MainMenuFlag)) {
        d->state |= AtMenu | AtMainMenu;
        // Back at the main menu no table keeps its unsaved view state.
        if (d->userProfile)
            d->userProfile->cleanupTemporaryData(QString());
    } else if (display->getDisplayFileName() == QLatin1String("LGDSP835"))
        d->state |= AtMenu;
    emit changeSessionStates(d->state);
    if (display->testHeaderFlag(ZAVSubDisplay::UnicodeMenuFlag))
        emit signalNewAllowedChars(QString());
    if (d->userProfile && !d->userProfileData.isEmpty())
        d->userProfile->setUserProfileData(display->getUser(), display->getDisplayFileName(), display->getFormatName(),
                                           d->userProfileData);
    d->displayInProgress.clear();
    // The object-attribute catalogue is read once per process: a profile may bring its own,
    // otherwise the one the installation ships in the program folder counts. Its merged dump
    // goes into the profile folder, which is the user's.
    const QString profilePath = d->parameters.value(QStringLiteral("ProfilePath")).toString();
    if (!profilePath.isEmpty() && ZAVXml::getDocObjectAttributes().isNull()) {
        QString catalogueFolder = profilePath;
        if (!QFileInfo::exists(QDir(profilePath).filePath(QStringLiteral("objects.xml")))) {
            QString programFolder = d->parameters.value(QStringLiteral("GlobalPath")).toString();
            if (programFolder.isEmpty())
                programFolder = QCoreApplication::applicationDirPath();
            if (QFileInfo::exists(QDir(programFolder).filePath(QStringLiteral("objects.xml"))))
                catalogueFolder = programFolder;
        }
        ZAVXml::readObjectAttributesFromFiles(catalogueFolder, profilePath);
    }

    QPointer<QWidget> previous = d->currentDisplay;
    d->currentDisplay = display;
    // The receiver of the display change owns the displays it shows and throws away the ones it
    // replaces; without one the session drops the replaced display itself.
    if (previous && previous != display && !previous->parent()
        && !isSignalConnected(QMetaMethod::fromSignal(&COMGUISES::changeWidget)))
        previous->deleteLater();
    collectPasswordFields(display);
    d->dynamicDocument = d->dynamicDisplay->processIncomingDisplay(d->displayKey, d->dynamicDisplayElement,
                                                                   d->dynamicDisplayFolder);
    layDynamicDocument();
    watch->stamp(QStringLiteral("Data receiving finished"));
    slotEmitChangeWidget();
    return true;
}

bool COMGUISES::layDynamicDocument()
{
    if (d->dynamicDocument.isEmpty() || !d->currentDisplay)
        return false;
    QDomDocument document;
    const ZAVXmlReader::Result read = ZAVXmlReader::readDom(document, d->dynamicDocument);
    if (!read) {
        SESSIONLOG(ERROR) << "The dynamic display could not be parsed: " << read.errorString;
        sendErrorMessage(QStringLiteral("KRT2154"),
                         QStringLiteral("The Viskor was unable to parse the dynamic display; message: ")
                             + read.errorString);
        return false;
    }
    // The stored document wraps the elements that name objects of the display.
    QList<QDomElement> parts;
    const QDomElement top = document.documentElement();
    if (top.tagName() == QLatin1String("DynDisplay")) {
        for (QDomElement child = top.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            parts << child;
    } else {
        parts << top;
    }
    bool ok = true;
    d->objectParser->setState(ObjectParser::Dynamic);
    for (const QDomElement &part : qAsConst(parts)) {
        QString text;
        QTextStream stream(&text);
        part.save(stream, -1);
        stream.flush();
        const ZAVXmlReader::Result laid = ZAVXmlReader::read(d->objectParser, text);
        if (!laid) {
            ok = false;
            SESSIONLOG(ERROR) << "The dynamic display could not be laid over the display." << laid.errorString;
        }
    }
    d->objectParser->removeState(ObjectParser::Dynamic);
    return ok;
}

void COMGUISES::slotRefreshDynDSP()
{
    if (!d->currentDisplay)
        return;
    // The same display again: the dynamic display hands out its current, edited document.
    d->dynamicDocument =
        d->dynamicDisplay->processIncomingDisplay(d->displayKey, QByteArray(), d->dynamicDisplayFolder);
    layDynamicDocument();
}

bool COMGUISES::removeDynamicDisplay()
{
    d->dynamicDocument.clear();
    if (!d->dynamicDisplay->deleteDynDSP())
        return false;
    if (d->parseInput.contains("incData") || d->parseInput.contains("incDisplay")) {
        sendRefresh();
        return true;
    }
    // The display once more from its text, now without the dynamic display.
    d->objectParser->setRootObject(nullptr);
    ZAVTelegramParts display(d->objectParser);
    display.take(QStringLiteral("DynDisplay"), ZAVTelegramParts::Hidden);
    if (ZAVXmlReader::read(&display, d->parseInput)) {
        if (ZAVSubDisplay *display = subDisplayOf(d->objectParser->getRootObject())) {
            QPointer<QWidget> previous = d->currentDisplay;
            d->currentDisplay = display;
            if (previous && previous != display && !previous->parent()
                && !isSignalConnected(QMetaMethod::fromSignal(&COMGUISES::changeWidget)))
                previous->deleteLater();
            slotEmitChangeWidget();
        }
    }
    return true;
}

void COMGUISES::slotEmitChangeWidget()
{
    auto *display = subDisplayOf(d->currentDisplay.data());
    if (!display || d->handedOver == display)
        return;
    if (!display->readyToUse()) {
        if (d->waitingDisplay != display) {
            disconnect(d->readyConnection);
            d->waitingDisplay = display;
            d->readyConnection = connect(display->getSignalSlotWrapper(),
                                         &ZAVCommonObjectHelper::SignalSlotWrapper::signalReadyToUse, this,
                                         &COMGUISES::slotEmitChangeWidget, Qt::QueuedConnection);
            d->readyTimer->start();
        }
        return;
    }
    handOverDisplay(display, false);
}

void COMGUISES::handOverDisplay(ZAVSubDisplay *display, bool forced)
{
    Q_UNUSED(forced)
    if (!display || d->handedOver == display || display != d->currentDisplay)
        return;
    disconnect(d->readyConnection);
    d->readyTimer->stop();
    d->waitingDisplay.clear();
    d->handedOver = display;
    setTransmitting(false);
    // A dialog the receiver opens must not start the next display change inside this one.
    const bool outer = !d->handling;
    d->handling = true;
    emit changeWidget(display);
    if (outer) {
        d->handling = false;
        QTimer::singleShot(0, this, &COMGUISES::handleWaitingTelegrams);
    }
    GetLogTime(d->sessionId)->stamp(QStringLiteral("Change widget finished"));
    d->progressTimer->stop();
    if (display->getWindow())
        resetDisplayBusy(display);
}

void COMGUISES::slotOnSignalChangeSessionStates(COMGUISES::SessionStates states)
{
    const bool busy = states.testFlag(Transmitting);
    if (busy == d->transmissionBusy)
        return;
    d->transmissionBusy = busy;
    emit signalTransmissionStateChanged(busy ? 0 : 1);
}

void COMGUISES::slotUpdateToolBar()
{
    if (d->currentDisplay)
        emit changeWidget(d->currentDisplay.data());
}

void COMGUISES::slotSafeObjectSettings()
{
    if (auto *display = subDisplayOf(d->currentDisplay.data()))
        display->saveObjectSettings(d->objectSettings, display->getDisplayFileName(), display->getFormatName());
}

void COMGUISES::slotRestoreObjectSettings()
{
    if (auto *display = subDisplayOf(d->currentDisplay.data()))
        display->restoreObjectSettings(d->objectSettings, display->getDisplayFileName(), display->getFormatName());
}

void COMGUISES::setTransmitting(bool on)
{
    if (on)
        d->state |= Transmitting;
    else
        d->state &= ~SessionStates(Transmitting);
    emit changeSessionStates(d->state);
}

// ---------------------------------------------------------------------------------------------
// Connection errors and session recovery

void COMGUISES::comInfo(COMDataContainer::InfoState info, QString message)
{
    if (int(info) <= 1) {
        SESSIONLOG(ERROR) << "Received communication error message: " << message;
        if (!d->errorDetails.contains(message))
            d->errorDetails.append(message);
    } else {
        SESSIONLOG(DEBUG) << "Received communication info message: " << message;
    }
}

void COMGUISES::slotSocketStateChanged(QAbstractSocket::SocketState state)
{
    // A replaced channel may still have reports on their way.
    if (sender() && sender() != d->channel)
        return;
    SESSIONLOG(DEBUG) << "Socket state changed: " << int(state);
    if (state == QAbstractSocket::ConnectedState) {
        d->connectionUp = true;
        return;
    }
    if (state != QAbstractSocket::UnconnectedState)
        return;
    const bool wasUp = d->connectionUp;
    d->connectionUp = false;
    if (d->state.testFlag(Established) && !d->state.testFlag(Terminated)) {
        // Return data still waiting for their answer go again once the session is back.
        prepareSessionRecovery(d->state.testFlag(Transmitting) && !d->lastTelegram.isEmpty());
        return;
    }
    // A connection that ends while a logon or a recovery waits for the host's answer ends the
    // wait at once, as the host's closing it does. The channel may have dropped it itself (an
    // answer whose length it could not take): no socket error tells that.
    if (wasUp && (d->state & (LoggingIn | Recovering)) && !d->state.testFlag(Terminated)) {
        SESSIONLOG(INFO) << "The connection ended before the server answered the login.";
        connectionFailed(true);
    }
}

void COMGUISES::socketError(QAbstractSocket::SocketError error)
{
    if (sender() && sender() != d->channel)
        return;
    SESSIONLOG(DEBUG) << "Socket error: " << int(error);
    connectionFailed(error == QAbstractSocket::ConnectionRefusedError || error == QAbstractSocket::RemoteHostClosedError
                     || error == QAbstractSocket::HostNotFoundError
                     || error == QAbstractSocket::SslHandshakeFailedError);
}

void COMGUISES::connectionFailed(bool unreachable)
{
    d->loginGuardTimer->stop();
    if (unreachable && d->state.testFlag(LoggingIn)) {
        d->progressTimer->stop();
        d->state = SessionStates();
        emit changeSessionStates(d->state);
        createChannel();
        d->lastHostMessage = tr("KRT2048");
        SESSIONLOG(ERROR) << d->lastHostMessage;
        emit signalStartSession();
        d->errorDetails.clear();
        return;
    }
    d->errorDetails.clear();
    if (d->state.testFlag(Recovering)) {
        // This connection's end is taken care of: its unconnected state that follows is not.
        d->connectionUp = false;
        SESSIONLOG(INFO) << "Unable to connect to server, restart session recovery.";
        d->recoveryTimer->start();
    }
}

void COMGUISES::prepareSessionRecovery(bool pending)
{
    if (d->exitRequested) {
        endAfterExitRequest();
        return;
    }
    d->channel->setKeepAliveEnabled(false);
    createChannel();
    if (d->currentDisplay) {
        d->currentDisplay->setEnabled(false);
        emit signalLostConnection(d->currentDisplay.data());
    }
    SESSIONLOG(INFO) << "Session aborted, start session recovery.";
    d->state = Recovering;
    if (pending) {
        SESSIONLOG(DEBUG) << "Pending send data";
        d->state |= DataPending;
    }
    emit changeSessionStates(d->state);
    sendLogin();
}

void COMGUISES::prepareSessionRecovery()
{
    prepareSessionRecovery(false);
}

void COMGUISES::lostSendTelegramDetected()
{
    d->sendGuardTimer->stop();
    SESSIONLOG(INFO) << "No confirmation from server received, send data again...";
    prepareSessionRecovery(true);
}

void COMGUISES::endAfterExitRequest()
{
    d->state = Terminated;
    d->progressTimer->stop();
    d->loginGuardTimer->stop();
    d->sendGuardTimer->stop();
    d->recoveryTimer->stop();
    d->killTimer->stop();
    d->channel->setKeepAliveEnabled(false);
    SESSIONLOG(INFO) << "The connection ended after the exit request, the session ends.";
    emit changeSessionStates(d->state);
}

void COMGUISES::slotKillTimerTimeout()
{
    d->state = Terminated;
    d->progressTimer->stop();
    d->channel->setKeepAliveEnabled(false);
    d->killTimer->stop();
    SESSIONLOG(WARNING) << "Timeout while trying to disconnect session, terminate the session now.";
    emit changeSessionStates(d->state);
}

void COMGUISES::setErrorState(QString message, QString detail)
{
    Q_UNUSED(detail)
    if (TestManager *manager = d->testManager.data()) {
        const int state = manager->getState();
        if (state == TestManager::StepMode || state == TestManager::AutoMode || state == TestManager::AutoMessageMode)
            manager->reportError(message);
    }
    d->state = FatalError | Terminated;
    SESSIONLOG(FATAL) << "Fatal Error ocurred, session will be shutdown, message: " << message;
    emit changeSessionStates(d->state);
}

void COMGUISES::updateProgress()
{
    emit changeSessionStates(d->state);
}

// ---------------------------------------------------------------------------------------------
// Return data

void COMGUISES::setDisplayBusy(ZAVSubDisplay *display)
{
    if (!display || !display->getWindow())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    WidgetStorage *window = display->getWindow();
    window->setStates(window->getStates() | WidgetStorage::States(WidgetStorage::WaitCursor));
}

void COMGUISES::resetDisplayBusy(ZAVSubDisplay *display)
{
    if (!display || !display->getWindow())
        return;
    WidgetStorage *window = display->getWindow();
    if (!(window->getStates() & WidgetStorage::States(WidgetStorage::WaitCursor)))
        return;
    QApplication::restoreOverrideCursor();
    window->setStates(window->getStates() & ~WidgetStorage::States(WidgetStorage::WaitCursor));
}

void COMGUISES::sendReturnData()
{
    sendReturnData(ZAVCommonObject::NormalRequest);
}

void COMGUISES::sendReturnData(ZAVCommonObject::RequestType type)
{
    if (d->state.testFlag(Transmitting)) {
        SESSIONLOG(INFO) << "Data transfer already in process, avoid to send further data.";
        return;
    }
    if (type == ZAVCommonObject::IncrementalRequest) {
        sendIncrementalRequest();
        return;
    }
    QPointer<QObject> origin = sender();
    QPointer<QWidget> focus = QApplication::focusWidget();
    LogTime *watch = GetLogTime(d->sessionId);
    watch->start();
    QPointer<ZAVSubDisplay> display = subDisplayOf(d->currentDisplay.data());
    if (!display) {
        SESSIONLOG(ERROR) << "Could not send data to KRT: No root display object found.";
        return;
    }
    if (!display->readyToUse()) {
        // Bounded and signal-driven: the display's readiness, its end, or the time-out.
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(display->getSignalSlotWrapper(), &ZAVCommonObjectHelper::SignalSlotWrapper::signalReadyToUse, &loop,
                &QEventLoop::quit);
        connect(display.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        bound.start(d->readyTimer->interval());
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!display) {
            SESSIONLOG(ERROR) << "Could not send data to KRT: No root display object found.";
            return;
        }
        if (!display->readyToUse())
            SESSIONLOG(WARNING) << "Display not ready to use after " << d->readyTimer->interval()
                                << " ms, its data are sent anyway.";
        if (d->state.testFlag(Transmitting)) {
            SESSIONLOG(INFO) << "Data transfer already in process, avoid to send further data.";
            return;
        }
    }
    if (d->userProfile) {
        // The tables' unsaved view state reaches the host ahead of the display's data.
        d->userProfile->sendTemporaryData(display->getDisplayFileName());
        // So do column widths the user changed just before: stored at the end of their delay,
        // they would come while the display is in progress, be refused, and take the display's
        // profiles with them (a slow answer or a busy machine makes that likely).
        for (ZAVTableView *table : display->findChildren<ZAVTableView *>())
            table->storePendingColumnSizes();
        d->displayInProgress = display->getDisplayFileName();
    }
    // Each list keeps where the user left it; its profile sends that ahead of the display's data.
    for (ZAVTableView *table : display->findChildren<ZAVTableView *>())
        table->saveViewState();

    // Sender analysis: menu request, function call or the display's full data.
    enum Outcome { FullData, FunctionCall, MenuRequest } outcome = FullData;
    QString menuNumber;
    QObject *from = origin.data();
    // A script replayed in mode 2 sends with Enter what it prepared, whatever has the focus.
    const bool replayIgnoresFocus = d->testManager && d->testManager->getState() == TestManager::AutoMessageMode;
    if (from && focus && from->objectName() == QLatin1String("enterAction") && !replayIgnoresFocus) {
        if (auto *pushButton = qobject_cast<ZAVPushButton *>(focus.data())) {
            static_cast<ZAVPushButtonHelp *>(pushButton)->click();
            from = pushButton;
        }
    }
    ZAVPushButtonHelp *button = dynamic_cast<ZAVPushButtonHelp *>(from);
    const bool enterAction = from && from->objectName() == QLatin1String("enterAction");
    if (enterAction && !from->property("MenuNumber").toString().isEmpty()) {
        outcome = MenuRequest;
        menuNumber = from->property("MenuNumber").toString();
        from->setProperty("MenuNumber", QString());
    } else if (enterAction && focus && !replayIgnoresFocus && focus->objectName() == QLatin1String("mDirectLine")) {
        outcome = MenuRequest;
        menuNumber = focus->property("MenuNumber").toString();
        if (auto *line = qobject_cast<QLineEdit *>(focus.data()))
            line->clear();
    } else if (button) {
        if (button->hasMenuNumber() && !button->getMenuNumber().isEmpty()) {
            outcome = MenuRequest;
            menuNumber = button->getMenuNumber();
        } else if (button->isTransmittingType()) {
            outcome = FullData;
        } else {
            outcome = FunctionCall;
        }
    }

    // A function call sends no data that would stop them: the automatic triggers are stopped here,
    // before one fires behind the call.
    if (outcome == FunctionCall)
        stopClientActionTimers(display);
    static_cast<ZAVCommonObject *>(display.data())->cleanupObject();

    auto tail = [this](const QString &line) {
        d->lastTelegram.clear();
        d->state |= Transmitting;
        emit changeSessionStates(d->state);
        d->progressTimer->start();
        d->channel->setKeepAliveEnabled(false);
        d->sendGuardTimer->start();
        setTelegramCountOut(d->telegramCountOut + 1);
        SESSIONLOG(INFO) << line;
    };
    if (outcome == FunctionCall) {
        auto *common = dynamic_cast<ZAVCommonObject *>(from);
        const QString field = common ? common->getReturnFieldName() : QString();
        QString format = common ? common->getReturnFormatName() : QString();
        if (format.isEmpty())
            format = display->getFormatName();
        setDisplayBusy(display);
        sendControlTelegram(QStringLiteral("FunctionCall"), {{QStringLiteral("fld"), field},
                                                             {QStringLiteral("fmt"), format},
                                                             {QStringLiteral("op"), QStringLiteral("CA")},
                                                             {QStringLiteral("T"), button->getButtonValue()}});
        tail(QStringLiteral("Send function call CA: ") + field + QStringLiteral(" format: ") + format);
        return;
    }
    if (outcome == MenuRequest) {
        setDisplayBusy(display);
        d->lastMenuNumber = menuNumber;
        sendControlTelegram(QStringLiteral("MenuRequest"), {{QStringLiteral("mnu"), menuNumber}});
        tail(QStringLiteral("Send menue request: ") + menuNumber);
        return;
    }

    setDisplayBusy(display);
    QDomDocument document = ZAVXml::createDomDocument(QString(), QStringLiteral("ROOT"), QStringLiteral("utf-8"));
    QDomElement root = document.documentElement();
    root.setAttribute(QStringLiteral("content"), QStringLiteral("DataIn"));
    QDomElement dataIn = document.createElement(QStringLiteral("DataIn"));
    root.appendChild(dataIn);
    dataIn.setAttribute(QStringLiteral("time"), QTime::currentTime().toString(Qt::TextDate));
    dataIn.setAttribute(QStringLiteral("version"), QStringLiteral("2"));
    dataIn.setAttribute(QStringLiteral("fmt"), display->getFormatName());
    dataIn.setAttribute(QStringLiteral("dds"), display->getDisplayFileName());

    QStringList errors;
    if (WidgetStorage *window = display->getWindow()) {
        if (QList<QPointer<QToolBar>> *areas = window->getPtrButtonAreas()) {
            for (const QPointer<QToolBar> &area : qAsConst(*areas)) {
                if (!area)
                    continue;
                for (QObject *child : area->children()) {
                    if (auto *object = dynamic_cast<ZAVCommonObject *>(child))
                        object->appendObjectData(dataIn, true, errors, d->objectSettings, d->sessionId, from);
                }
            }
        }
    }
    const bool accepted = static_cast<ZAVCommonObject *>(display.data())
                              ->appendObjectData(dataIn, true, errors, d->objectSettings, d->sessionId, from);
    if (!accepted) {
        resetDisplayBusy(display);
        if (d->keyboardBuffer) {
            d->keyboardBuffer->resetSendKey();
            d->keyboardBuffer->slotProcessKeyboardBufferDelayed(100);
        }
        if (!errors.isEmpty()) {
            SESSIONLOG(ERROR) << "Unable to parse through display objects. Error: (" << errors.join(QStringLiteral(", "))
                              << ")";
            QString text = tr("KRT2052");
            text.replace(QLatin1String("%1"), errors.join(QStringLiteral("<br>")));
            QMessageBox::warning(nullptr, tr("KRT2050"), text, QMessageBox::Ok);
        }
        return;
    }
    SESSIONLOG(DEBUG) << "Finished parsing through display objects.";
    watch->stamp(QStringLiteral("Prepare return data to KRT"));
    QByteArray payload;
    ZAVXml::writeXML(payload, document, 2);
    d->lastTelegram = payload;
    if (LogModule::getCurrentLevel() >= DEBUG)
        SESSIONLOG(DEBUG) << "Collected return data START>>" << maskForLog(payload) << "<<END";
    // After the payload is written: the recorder moves the data out of the document.
    if (d->testManager)
        sendReturnDataTestManager(document);
    watch->stamp(QStringLiteral("Create return xml"));
    d->state |= Transmitting;
    emit changeSessionStates(d->state);
    d->progressTimer->start();
    d->channel->setKeepAliveEnabled(false);
    if (sendPayload(payload)) {
        SESSIONLOG(INFO) << "Send return data to KRT.";
        if (LogModule::getCurrentLevel() >= DEBUG)
            SESSIONLOG(DEBUG) << "Sending return data of " << payload.size() << " bytes to server: START>>"
                              << maskForLog(payload) << "<<END";
    } else {
        SESSIONLOG(ERROR) << "Failed to send data of " << payload.size() << " bytes to server: START>>"
                          << maskForLog(payload) << "<<END";
    }
    watch->stamp(QStringLiteral("Sending data to KRT"));
    d->sendGuardTimer->start();
    setTelegramCountOut(d->telegramCountOut + 1);
}

bool COMGUISES::sendPayload(const QByteArray &payload)
{
    // SENDZIPPED: the channel leaves compression to its owner.
    COMData telegram(false);
    telegram.getDataArray() = qCompress(payload);
    return d->channel->sendData(telegram);
}

void COMGUISES::sendReturnDataTestManager(QDomDocument document)
{
    TestManager *manager = d->testManager.data();
    if (!manager)
        return;
    switch (manager->getState()) {
    case TestManager::RecordingState:
        // Fields that hide their input are recorded empty: no password reaches a script.
        manager->recordReturnData(document, d->passwordFields);
        break;
    case TestManager::StepMode:
    case TestManager::AutoMode:
    case TestManager::AutoMessageMode:
        manager->applyUserInputAttributes();
        break;
    default:
        break;
    }
}

void COMGUISES::collectPasswordFields(QWidget *display)
{
    for (QLineEdit *line : display->findChildren<QLineEdit *>()) {
        if (line->echoMode() == QLineEdit::Normal)
            continue;
        auto *object = dynamic_cast<ZAVCommonObject *>(line);
        QString name = object ? object->getReturnFieldName() : QString();
        if (name.isEmpty())
            name = line->objectName();
        if (!name.isEmpty() && !d->passwordFields.contains(name))
            d->passwordFields.append(name);
    }
}

QString COMGUISES::maskForLog(const QByteArray &xml) const
{
    return ComInternal::maskXmlSecrets(QString::fromUtf8(xml.constData(), xml.size()), d->passwordFields);
}

QString COMGUISES::receivedForLog(const QByteArray &bytes, bool fromConnection) const
{
    return ComInternal::receivedForLog(bytes, fromConnection ? &d->receivedLog : nullptr, d->passwordFields);
}

// ---------------------------------------------------------------------------------------------
// Control telegrams and the end of the session

bool COMGUISES::sendControlTelegram(QString type, QHash<QString, QString> attributes, QByteArray data)
{
    if (d->state == SessionStates() || (d->state & (LoggingIn | Recovering | FatalError))) {
        SESSIONLOG(DEBUG) << "Do not send control telegram as there is currently no connection to the server. XML data: "
                          << maskForLog(data);
        return false;
    }
    QDomDocument document = ZAVXml::createDomDocument(QString(), QStringLiteral("Control"), QStringLiteral("utf-8"));
    QDomElement root = document.documentElement();
    root.setAttribute(QStringLiteral("type"), type);
    root.setAttribute(QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODate));
    root.setAttribute(QStringLiteral("direction"), QStringLiteral("CLI2SRV"));
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        QStringList steps = it.key().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (steps.isEmpty())
            continue;
        const QString name = steps.takeLast();
        QDomElement target = steps.isEmpty() ? root : ZAVXml::createElementByPath(root, steps.join(QLatin1Char('/')));
        target.setAttribute(name, it.value());
    }
    if (!data.isEmpty()) {
        QDomDocument child;
        if (ZAVXmlReader::readDom(child, data))
            root.appendChild(document.importNode(child.documentElement(), true));
    }
    const QString display = root.attribute(QStringLiteral("display"));
    if (!d->displayInProgress.isEmpty() && display == d->displayInProgress) {
        SESSIONLOG(WARNING) << "The user profile for display " << display
                            << " was not sent to the server, because action 'SendReturnData' for display "
                            << d->displayInProgress << " is in progress. Maybe the display will be closed.";
        // The next screen of the display brings the host's stored profile again.
        if (d->userProfile)
            d->userProfile->dropTableProfiles(root.attribute(QStringLiteral("user")), display,
                                              root.attribute(QStringLiteral("fmt")));
        return false;
    }
    QByteArray text;
    ZAVXml::writeXML(text, document, 0);
    if (d->testManager && (type == QLatin1String("FunctionCall") || type == QLatin1String("MenuRequest")))
        sendReturnDataTestManager(document);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (sendPayload(text)) {
            SESSIONLOG(INFO) << "Sent control telegram: >>" << maskForLog(text) << "<<";
            return true;
        }
        if (attempt == 1) {
            SESSIONLOG(ERROR) << QStringLiteral("Failed to send control telegram %1 times. Retry it. Data was: >>%2<<")
                                     .arg(1)
                                     .arg(maskForLog(text));
        } else {
            SESSIONLOG(ERROR) << QStringLiteral("Failed to send control telegram %1 times. Abort sending and start "
                                                "session recovery. Data was: >>%2<<")
                                     .arg(2)
                                     .arg(maskForLog(text));
            prepareSessionRecovery(true);
        }
    }
    return false;
}

void COMGUISES::sendControlTelegram(QString type, QHash<QString, QString> attributes)
{
    sendControlTelegram(type, attributes, QByteArray());
}

void COMGUISES::sendControlTelegram(QString type)
{
    sendControlTelegram(type, QHash<QString, QString>(), QByteArray());
}

void COMGUISES::sendIncrementalRequest()
{
    if (!subDisplayOf(d->currentDisplay.data()))
        return;
    d->channel->setKeepAliveEnabled(false);
    sendControlTelegram(QStringLiteral("IncrementalRequest"));
    d->channel->setKeepAliveEnabled(true);
}

void COMGUISES::sendErrorMessage(QString id, QString detail)
{
    d->channel->setKeepAliveEnabled(false);
    sendControlTelegram(QStringLiteral("Error"), {{QStringLiteral("id"), id}, {QStringLiteral("detail"), detail}});
    SESSIONLOG(INFO) << "Sending error information to server: " << id << " message: " << detail;
    d->channel->setKeepAliveEnabled(true);
}

void COMGUISES::sendLogLevel()
{
    const int level = LogModule::getCurrentLevel();
    if (level == d->logLevelSent)
        return;
    d->logLevelSent = level;
    sendControlTelegram(QStringLiteral("Logging"), {{QStringLiteral("logLevel"), QString::number(level)}});
}

void COMGUISES::disconnectSession()
{
    SESSIONLOG(INFO) << "Exit and disconnect current session gracefully.";
    if (d->logonDialog && d->logonDialog->isVisible())
        d->logonDialog->reject();
    d->killTimer->start();
    setTelegramCountOut(d->telegramCountOut + 1);
    if (sendControlTelegram(QStringLiteral("MenuRequest"), {{QStringLiteral("mnu"), QStringLiteral("--EXITSESSION--")}},
                            QByteArray()))
        d->exitRequested = true;
}

// ---------------------------------------------------------------------------------------------
// Resending and refresh

void COMGUISES::repeatSendReturnData()
{
    if (d->lastTelegram.isEmpty()) {
        SESSIONLOG(INFO) << "No return data kept, nothing to send again.";
        return;
    }
    d->state |= Transmitting;
    emit changeSessionStates(d->state);
    d->progressTimer->start();
    d->channel->setKeepAliveEnabled(false);
    const QByteArray marker("TNr=\"");
    const int at = d->lastTelegram.indexOf(marker);
    if (at >= 0) {
        const int start = at + marker.size();
        const int quote = d->lastTelegram.indexOf('"', start);
        if (quote >= 0)
            d->lastTelegram.remove(start, quote - start);
        d->lastTelegram.insert(start, '1');
    }
    const QByteArray payload = d->lastTelegram;
    if (sendPayload(payload)) {
        SESSIONLOG(INFO) << "Send return data to KRT again.";
        if (LogModule::getCurrentLevel() >= DEBUG)
            SESSIONLOG(DEBUG) << "Repeat sending return data of " << payload.size() << " bytes to server: START>>"
                              << maskForLog(payload) << "<<END";
    } else {
        SESSIONLOG(ERROR) << "Failed to send repeat data of size " << payload.size() << " bytes to server: START>>"
                          << maskForLog(payload) << "<<END";
    }
    setTelegramCountOut(2);
    GetLogTime(d->sessionId)->stamp(QStringLiteral("Repeat sending data to KRT"));
    d->sendGuardTimer->start();
}

void COMGUISES::sendRefresh()
{
    auto *display = subDisplayOf(d->currentDisplay.data());
    if (!display) {
        SESSIONLOG(ERROR) << "Could not send data to KRT: No root display object found.";
        return;
    }
    stopClientActionTimers(display);
    for (ZAVTableView *table : display->findChildren<ZAVTableView *>())
        table->saveViewState();
    static_cast<ZAVCommonObject *>(display)->cleanupObject();
    setDisplayBusy(display);
    const QString format = display->getFormatName();
    sendControlTelegram(QStringLiteral("FunctionCall"), {{QStringLiteral("fld"), QStringLiteral("IN05")},
                                                         {QStringLiteral("fmt"), format},
                                                         {QStringLiteral("op"), QStringLiteral("CA")},
                                                         {QStringLiteral("T"), QStringLiteral("1")}});
    d->lastTelegram.clear();
    d->state |= Transmitting;
    emit changeSessionStates(d->state);
    d->progressTimer->start();
    d->channel->setKeepAliveEnabled(false);
    d->sendGuardTimer->start();
    setTelegramCountOut(d->telegramCountOut + 1);
    SESSIONLOG(INFO) << "Send function call CA: IN05 format: " << format;
}

// ---------------------------------------------------------------------------------------------
// Small accessors

int COMGUISES::getTelegramCountIn()
{
    return d->telegramCountIn;
}

void COMGUISES::setTelegramCountIn(int count)
{
    if (count != d->telegramCountIn)
        d->telegramCountIn = count;
}

int COMGUISES::getTelegramCountOut()
{
    return d->telegramCountOut;
}

void COMGUISES::setTelegramCountOut(int count)
{
    if (count != d->telegramCountOut)
        d->telegramCountOut = count;
}

QString COMGUISES::getAllowedChars()
{
    return d->objectSettings ? d->objectSettings->getAllowedChars() : QString();
}

COMGUISES::SessionStates COMGUISES::getSessionState()
{
    return d->state;
}

QString COMGUISES::getSessionID()
{
    return d->sessionId;
}

void COMGUISES::applyConfig()
{
    const QString fallback = QStringLiteral("Arial,9,-1,5,50,0,0,0,0,0");
    QFont base;
    base.fromString(instanceValue(QStringLiteral("Appearance/Fonts/GeneralFont"), fallback).toString());
    QFont table;
    table.fromString(instanceValue(QStringLiteral("Appearance/Fonts/TableFont"), fallback).toString());
    d->objectSettings->setBaseFont(base);
    d->objectSettings->setTableFont(table);
    sendLogLevel();
}

void COMGUISES::setSessionColor(QColor color)
{
    d->sessionColor = color;
}
