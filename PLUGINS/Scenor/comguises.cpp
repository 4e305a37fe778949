#include "comguises.h"

#include "commultiserver.h"
#include "defaultcominstance.h"
#include "duravo.h"
#include "guiobjectcreator.h"
#include "logmodule.h"
#include "logondialog.h"
#include "multicomuixml.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "scenor.h"
#include "userprofile.h"
#include "zavcomcontrol.h"
#include "zavconfig.h"
#include "zavdatacontainer.h"
#include "zavkeyboardbuffer.h"
#include "zavtokenhandler.h"
#include "zavxml.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDomDocument>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMutex>
#include <QPointer>
#include <QRegExp>
#include <QRegExpValidator>
#include <QRegularExpression>
#include <QTimer>
#include <QXmlSimpleReader>

// Displays are read with the SAX reader on purpose: screen objects depend on its callbacks.
QT_WARNING_DISABLE_DEPRECATED

#define SESSIONLOG(level) ZAVLOG(level, d->sessionId)

namespace {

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
    QXmlSimpleReader *reader = nullptr;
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
    QString pendingProfileRequest;
    QMutex startGuard;
    QPointer<QLineEdit> sessionIdField;
    QPointer<QComboBox> startTypeField;
    bool profileListening = false;

    bool kerberosLogon() const
    {
        if (!globalValue(QStringLiteral("Kerberos"), false).toBool())
            return false;
        ZAVTokenHandler *handler = Scenor::getTokenHandler();
        return handler && handler->isUsingKerberos();
    }
    QString userName() const { return parameters.value(QStringLiteral("UserName")).toString(); }
    QString password() const { return parameters.value(QStringLiteral("Password")).toString(); }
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
    d->creator = new GuiObjectCreator();
    ObjectParser::addObjectCreateInterface(d->creator, QString());
    d->objectParser->setSessionID(d->sessionId);
    d->objectSettings->setInstanceConfig(Scenor::instanceConfig());
    d->objectSettings->setGlobalConfig(Scenor::globalConfig());
    d->objectSettings->setGlobalParams(&d->parameters);
    d->objectSettings->setEventFilterHash(&d->objectParser->getEventFilterList());

    d->reader = new QXmlSimpleReader();
    d->reader->setContentHandler(d->objectParser);
    d->reader->setErrorHandler(d->objectParser);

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
    SESSIONLOG(DEBUG) << "Initialize SessionRecoveryTimer with interval: <" << d->recoveryTimer->interval() << "> ms";

    QApplication::setQuitOnLastWindowClosed(false);
    applyConfig();
}

COMGUISES::~COMGUISES()
{
    if (d->channel) {
        d->channel->disconnect(this);
        d->channel->setDisableProcessEvents(true);
        d->channel->closeChannel(1000, true);
        d->channel = nullptr;
    }
    delete d->reader;
    d->reader = nullptr;
    delete d->objectParser;
    d->objectParser = nullptr;
    delete d->userProfile;
    d->userProfile = nullptr;
    delete d->logonDialog.data();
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
        } else if (instanceValue(QStringLiteral("Misc/LineEdit/FieldExit"), 0).toInt() == -1 && d->keyboardBuffer) {
            d->logonDialog->installKeyboardBuffer(d->keyboardBuffer);
        }
        d->logonDialog->setSessionColor(d->sessionColor);
        connect(d->logonDialog, &LogonDialog::signalShowVodevEverer, this, &COMGUISES::signalShowVodevEverer);
        connect(d->logonDialog, &LogonDialog::signalCloseLogonDialog, this, &COMGUISES::slotCloseLogonDialog);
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
        d->logonDialog->stopLogonProgress(true);
        return true;
    }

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
            message += invalidSessionIdText();
            d->logonDialog->animateButtonMoreClick();
            continue;
        }
        const QString misfit = checkCredentials(userName, password);
        if (!misfit.isEmpty()) {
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
    connect(d->logonDialog, &QDialog::rejected, this, &COMGUISES::slotTerminateSession);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Receiving: the status answers of a waiting login and the first display

void COMGUISES::slotReceiveData(COMDataContainer::DataStates states, COMData data)
{
    if (!(states & COMDataContainer::DataStates(0x200))) {
        if (states & COMDataContainer::DataStates(0x400)) {
            SESSIONLOG(ERROR) << "Error receiving data: " << data.getMessage();
            SESSIONLOG(ERROR) << "Faulty data: START>" << data.getData() << "<<END";
        }
        return;
    }
    SESSIONLOG(INFO) << "Received data container with session state " << int(d->state);
    d->sendGuardTimer->stop();
    d->loginGuardTimer->stop();
    setTelegramCountIn(d->telegramCountIn + 1);
    const QByteArray payload = data.getData();

    if (d->state & (LoggingIn | Recovering)) {
        const QString code = QString::fromLatin1(payload.left(16)).trimmed();
        const QString message = QString::fromUtf8(payload.mid(16)).trimmed();
        if (code.startsWith(QLatin1String("AUTH")) || code.startsWith(QLatin1String("RECOERROR"))) {
            SESSIONLOG(WARNING) << "Login refused by the host: " << code << " " << message;
            d->progressTimer->stop();
            d->lastHostAnswerCode = code;
            d->lastHostMessage = message.isEmpty() ? code : message;
            createChannel();
            if (d->state.testFlag(Recovering))
                d->state |= RecoveryRejected;
            else
                d->state = SessionStates();
            emit changeSessionStates(d->state);
            emit signalStartSession();
            return;
        }
        if (code.startsWith(QLatin1String("SCC:"))) {
            SESSIONLOG(INFO) << message << "(" << code << ")";
            return;
        }
    }

    QDomDocument document;
    QString parseError;
    if (!document.setContent(payload, &parseError)) {
        // Neither a status answer nor a display: a waiting login keeps waiting for its answer.
        SESSIONLOG(ERROR) << "Received data is no XML document and was ignored: " << parseError;
        if (d->state & (LoggingIn | Recovering))
            d->loginGuardTimer->start();
        return;
    }
    // Control telegrams of the host: the exit ends the session.
    if (document.documentElement().tagName() == QLatin1String("Control")) {
        if (document.documentElement().attribute(QStringLiteral("type")) == QLatin1String("Exit")) {
            d->killTimer->stop();
            d->progressTimer->stop();
            d->state = Terminated;
            emit changeSessionStates(d->state);
        }
        return;
    }

    // Anything else is a display: the logon is through.
    if (d->state & (LoggingIn | Recovering)) {
        d->progressTimer->stop();
        d->lastHostMessage.clear();
        d->lastHostAnswerCode.clear();
        d->errorDetails.clear();
        d->channel->setBlockDataLogging(false);
        d->channel->setKeepAliveEnabled(true);
        if (d->logonDialog) {
            disconnect(d->logonDialog, &QDialog::rejected, nullptr, nullptr);
            d->logonDialog->stopLogonProgress(true);
        }
        d->state = Established;
        emit changeSessionStates(d->state);
    }
}

void COMGUISES::comInfo(COMDataContainer::InfoState info, QString message)
{
    if (info == COMDataContainer::InfoState(1)) {
        SESSIONLOG(ERROR) << message;
        if (!d->errorDetails.contains(message))
            d->errorDetails.append(message);
    } else {
        SESSIONLOG(DEBUG) << message;
    }
}

void COMGUISES::slotSocketStateChanged(QAbstractSocket::SocketState state)
{
    SESSIONLOG(DEBUG) << "Socket state changed: " << int(state);
}

void COMGUISES::socketError(QAbstractSocket::SocketError error)
{
    SESSIONLOG(DEBUG) << "Socket error: " << int(error);
}

// ---------------------------------------------------------------------------------------------
// Control telegrams and the end of the session

void COMGUISES::sendControlTelegram(QString type, QHash<QString, QString> attributes, QByteArray data)
{
    if (!d->state.testFlag(Established)) {
        SESSIONLOG(DEBUG) << "Control telegram " << type << " not sent, the session is not connected.";
        return;
    }
    QDomDocument document = ZAVXml::createDomDocument(QString(), QStringLiteral("Control"), QStringLiteral("utf-8"));
    QDomElement root = document.documentElement();
    root.setAttribute(QStringLiteral("type"), type);
    root.setAttribute(QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODate));
    root.setAttribute(QStringLiteral("direction"), QStringLiteral("CLI2SRV"));
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        const QStringList steps = it.key().split(QLatin1Char('/'));
        QDomElement target = root;
        for (int i = 0; i + 1 < steps.size(); ++i)
            target = ZAVXml::createElementOnce(target, steps.at(i));
        target.setAttribute(steps.last(), it.value());
    }
    if (!data.isEmpty()) {
        QDomDocument child;
        if (child.setContent(data))
            root.appendChild(document.importNode(child.documentElement(), true));
    }
    const QByteArray text = document.toByteArray(0);
    COMData telegram(false);
    telegram.getDataArray() = qCompress(text);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (d->channel->sendData(telegram)) {
            SESSIONLOG(INFO) << "Sent control telegram: >>" << text << "<<";
            return;
        }
        SESSIONLOG(ERROR) << QStringLiteral("Failed to send control telegram %1 times. Data was: >>%2<<")
                                 .arg(attempt)
                                 .arg(QString::fromUtf8(text));
    }
}

void COMGUISES::sendControlTelegram(QString type, QHash<QString, QString> attributes)
{
    sendControlTelegram(type, attributes, QByteArray());
}

void COMGUISES::sendControlTelegram(QString type)
{
    sendControlTelegram(type, QHash<QString, QString>(), QByteArray());
}

void COMGUISES::disconnectSession()
{
    SESSIONLOG(INFO) << "Exit and disconnect current session gracefully.";
    if (d->logonDialog && d->logonDialog->isVisible())
        d->logonDialog->reject();
    d->killTimer->start();
    setTelegramCountOut(d->telegramCountOut + 1);
    sendControlTelegram(QStringLiteral("MenuRequest"), {{QStringLiteral("mnu"), QStringLiteral("--EXITSESSION--")}});
}

void COMGUISES::slotKillTimerTimeout()
{
    d->killTimer->stop();
    d->progressTimer->stop();
    SESSIONLOG(WARNING) << "No answer to the exit request, the session ends without the host.";
    d->state = Terminated;
    emit changeSessionStates(d->state);
}

void COMGUISES::setErrorState(QString message, QString detail)
{
    SESSIONLOG(ERROR) << "Fatal Error ocurred, session will be shutdown, message: " << message << " " << detail;
    d->state |= FatalError;
    emit changeSessionStates(d->state);
}

void COMGUISES::updateProgress()
{
    emit changeSessionStates(d->state);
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
    const int level = LogModule::getCurrentLevel();
    if (level != d->logLevelSent) {
        d->logLevelSent = level;
        sendControlTelegram(QStringLiteral("Logging"), {{QStringLiteral("logLevel"), QString::number(level)}});
    }
}

void COMGUISES::setSessionColor(QColor color)
{
    d->sessionColor = color;
}
