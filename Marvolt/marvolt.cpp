/*
 * Keeps the start centre's process-wide state behind static accessors and runs its side of the
 * talk with the plug-in loaders. A new channel is greeted with the style, its messages go through
 * msgDispatcher, and a CLIENTID message hands it to the matching plug-in entry. Language, style
 * and style-sheet changes are then broadcast to the entries' channels. The program folder and
 * start parameters must be in place before the global settings file is first asked for, since its
 * path is fixed then. A SIGTERM handler removes the sockets and the lock file.
 */
#include "marvolt.h"

#include "comipcchannel.h"
#include "comipcpath.h"
#include "comipcserver.h"
#include "duravo.h"
#include "passwordhash.h"
#include "profile.h"
#include "zavlaunchsecrets.h"
#include "logmodule.h"
#include "plugin.h"
#include "proxystyle.h"
#include "stylefactory.h"
#include "zavconfig.h"
#include "zavtranslator.h"
#include "zavxmlreader.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDialog>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QUuid>
#include <QWidget>

#include <memory>

#include <cerrno>
#include <climits>
#include <limits>
#include <csignal>
#include <signal.h>
#include <cstring>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The built-in style sheet lives in the start centre's library.
static void marvoltInitDefaultStyle()
{
    // The macro declares an external function and so cannot stand inside a namespace; this has to
    // stay a global function. loadStyleSheet's fallback depends on the resource being registered.
    Q_INIT_RESOURCE(defaultStyle);
}

namespace {

const QString kMarvoltModule = QStringLiteral("MARVOLT");

struct MarvoltState
{
    // Made by getGlobalConfig on demand and owned here.
    std::unique_ptr<ZAVConfig> ownConfig;
    // Set from outside and not owned; while set it takes precedence over ownConfig.
    ZAVConfig *config = nullptr;
    QString programFolder;
    bool msiUpdateParameter = false;
    // Empties itself when the window is destroyed, so getMainWindow then gives null instead of a
    // dangling pointer.
    QPointer<QObject> mainWindow;
    Marvolt::UpdateRunner updateRunner;
    QHash<QString, QVariant> startParameters;
    QString language;
    bool webbrowserEnabled = false;
    QString settingsPassword;
    QString runId;
    bool windowHidden = false;
    bool adminMode = false;
    bool expertEnvironment = false;
    bool overrideAutoStart = false;
    bool restartNoUpdate = false;
    Marvolt::QuitHandler quitHandler;
    Marvolt::MessageAnswer messageAnswer;
    Marvolt::DialogAnswer dialogAnswer;
    QStringList startupWarnings;
};

MarvoltState &state()
{
    // Created at the first call, so other static objects can use it whatever the order of their
    // initialisation.
    static MarvoltState s;
    return s;
}

// For the log lines only: a value without an enumerator name is written as its number.
QString buttonName(QMessageBox::StandardButton button)
{
    const QMetaObject &meta = QMessageBox::staticMetaObject;
    const int index = meta.indexOfEnumerator("StandardButtons");
    const char *name = index >= 0 ? meta.enumerator(index).valueToKey(button) : nullptr;
    return name ? QString::fromLatin1(name) : QString::number(int(button));
}

} // namespace

Marvolt::Marvolt(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    marvoltInitDefaultStyle();
    setMainWindow(this);
}

Marvolt::~Marvolt()
{
    // Channels taken over by a plug-in record belong to it; the others end here.
    QList<COMIPCChannel *> owned;
    // Collected first, so the loop below can tell an entry's channel even if it is still in
    // mChannels.
    for (Plugin *plugin : Plugin::getActivePlugins())
        owned << plugin->getChannel();
    for (const QPointer<COMIPCChannel> &channel : qAsConst(mChannels)) {
        if (!channel || owned.contains(channel.data()))
            continue;
        // Cut off before closing, so that nothing the channel still emits reaches a window already
        // being destroyed.
        disconnect(channel.data(), nullptr, this, nullptr);
        channel->closeChannel(1000);
        delete channel.data();
    }
    mChannels.clear();
    if (mServer)
        mServer->closeChannel();
    mServer.reset();
    endDefaultScreenRequestQueue();
    if (getMainWindow() == this) {
        setMainWindow(nullptr);
        // Without a window nothing is hidden: no loader's end may end the process.
        setWindowHidden(false);
    }
}

namespace {

// What a SIGTERM removes before the process ends: the socket of this start centre's IPC server,
// and the socket and lock file of its single-instance lock (then their folder, when it is empty).
// Each entry is written while its flag is clear, so the handler never reads one half written.
struct TerminationFile
{
    // A fixed buffer, because a signal handler must not allocate memory or touch a QString.
    char path[PATH_MAX] = {0};
    // The type that can be read in a signal handler without being caught half written.
    volatile std::sig_atomic_t set = 0;
};
// The last enumerator is the number of slots and sizes the array below; new slots go before it.
enum TerminationSlot { IpcSocket, InstanceSocket, InstanceLock, TerminationSlots };
TerminationFile terminationFiles[TerminationSlots];

// SIGTERM is blocked while its handler runs, so the raise at the end stays pending and strikes
// with the default action on return. The parent process therefore still sees an end by SIGTERM,
// not an ordinary exit.
void onTerminationRemoveFiles(int signalNumber)
{
    for (const TerminationFile &file : terminationFiles) {
        if (file.set)
            ::unlink(file.path);
    }
    // The socket folder in the user's cache folder goes with its last file, as at an orderly end.
    ComInternal::removeEmptyIpcFolders();
    // Then the signal's own end, as before.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Can be called again for the same slot with another path. The flag goes down before the buffer is
// touched and up only after the copy is complete.
void removeOnTermination(TerminationSlot slot, const QString &path)
{
    TerminationFile &file = terminationFiles[slot];
    file.set = 0;
    const QByteArray bytes = QFile::encodeName(path);
    // The terminating zero must fit as well. An empty or overlong path leaves the slot unset, so
    // the handler passes over it.
    if (bytes.isEmpty() || bytes.size() >= int(sizeof(file.path)))
        return;
    // The extra byte copies the zero that QByteArray keeps behind its data.
    std::memcpy(file.path, bytes.constData(), size_t(bytes.size()) + 1);
    file.set = 1;
    // The handler goes in only while SIGTERM has its default action. A second slot finds it
    // already installed, and a handler set by someone else is left alone.
    struct sigaction current = {};
    if (::sigaction(SIGTERM, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
        return;
    struct sigaction action = {};
    action.sa_handler = onTerminationRemoveFiles;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

void Marvolt::removeSocketOnTermination(const QString &socketPath)
{
    // A path that does not fit sun_path with its zero cannot be bound as a socket: where the field
    // has 108 bytes, 107 are the most. Such a path leaves the slot as it was.
    const QByteArray path = QFile::encodeName(socketPath);
    if (path.isEmpty() || path.size() >= int(sizeof(sockaddr_un::sun_path)))
        return;
    removeOnTermination(IpcSocket, socketPath);
}

void Marvolt::removeInstanceFilesOnTermination(const QString &socketPath, const QString &lockPath)
{
    removeOnTermination(InstanceSocket, socketPath);
    removeOnTermination(InstanceLock, lockPath);
}

int Marvolt::removeStaleIPCSockets()
{
    // Only sockets of this user named after a start centre's process that no longer runs: a
    // start centre that was killed (or crashed) left them behind.
    const QString folder = ComInternal::ipcRuntimeFolder();
    if (folder.isEmpty())
        return 0;
    // Must match the names getIPCServerName makes. "Marvolt_4711" fits; "Marvolt_0" and
    // "Marvolt_007" do not, which also keeps 0 away from kill, where it would mean the caller's
    // whole process group.
    static const QRegularExpression pattern(QStringLiteral("^Marvolt_([1-9][0-9]{0,9})$"));
    int removed = 0;
    // QDir lists sockets only with the System filter.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        bool number = false;
        const qint64 pid = match.captured(1).toLongLong(&number);
        // Ten digits can exceed pid_t: 9999999999 would be cut to some other process's number in
        // the cast below. This process's own socket is left out too.
        if (!number || pid > std::numeric_limits<pid_t>::max() || pid == QCoreApplication::applicationPid())
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray encoded = QFile::encodeName(path);
        struct stat info;
        // lstat does not follow links, so a symbolic link of that name is no socket here and
        // stays.
        if (::lstat(encoded.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        // A process that runs (or that this user may not even signal) keeps its socket.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        // Counted only when the removal succeeds; another start centre may have cleared the same
        // name in the meantime.
        if (::unlink(encoded.constData()) == 0) {
            ++removed;
            ZAVLOG(INFO, kMarvoltModule) << "Removed the IPC socket of start centre " << pid
                                         << ", which no longer runs: " << path;
        }
    }
    return removed;
}

bool Marvolt::createIPCServer()
{
    // A SIGTERM ends the start centre as before, but no longer leaves its socket behind: the
    // handler is in place before the socket exists, so no signal falls between the two. The
    // server already listens once it is constructed: the handler comes first.
    removeSocketOnTermination(ComInternal::ipcSocketPath(getIPCServerName()));
    if (!mServer) {
        // Only at the first call, before this process has a server of its own.
        removeStaleIPCSockets();
        mServer = std::make_unique<COMIPCServer>(COMChannel::COMOptions(COMChannel::LocalServer), getIPCServerName(),
                                                 QString());
        connect(mServer.get(), &COMIPCServer::signalIncomingChannel, this, &Marvolt::incomingChannel);
    }
    // After a failure the server object stays, so a later call tries again with the same one.
    if (mServer->openChannel() != 0) {
        ZAVLOG(ERROR, kMarvoltModule) << "IPC server " << getIPCServerName() << " does not listen";
        return false;
    }
    ZAVLOG(DEBUG, kMarvoltModule) << "SERVER IS LISTENING";
    return true;
}

COMIPCServer *Marvolt::getIPCServer() const
{
    return mServer.get();
}

QString Marvolt::getStyleName() const
{
    return mStyleName;
}

QString Marvolt::getStyleSheetText() const
{
    return mStyleSheet;
}

void Marvolt::showBalloonMsg(const QString &title, const QString &text, int icon, int ms)
{
    // The icon number is held to the range of MessageIcon, 0 to 3: 7 becomes 3 and -1 becomes 0.
    if (mTrayIcon && mTrayIcon->isVisible())
        mTrayIcon->showMessage(title, text, QSystemTrayIcon::MessageIcon(qBound(0, icon, 3)), ms);
    else
        ZAVLOG(INFO, kMarvoltModule) << "Balloon message: " << title << ": " << text;
    // Goes out whether or not a tray icon showed the message, and with the icon number as given.
    emit balloonMessage(title, text, icon, ms);
}

// Connects, records and only then starts the channel's thread, so nothing it reads can arrive
// without a receiver. The greeting fills both placeholders in one arg call; a "%2" inside the
// style name would thus not be replaced by the style sheet.
void Marvolt::incomingChannel(COMIPCChannel *channel)
{
    if (!channel)
        return;
    // This connection stays the channel's only receiver, also once the channel belongs to its
    // entry: the dispatcher passes the entry's messages on. Swapping receivers while the
    // channel thread reads would lose what it emits between the two. The dispatcher learns the
    // channel from the connection itself, since sender() is not set for a functor.
    const QPointer<COMIPCChannel> from(channel);
    connect(channel, &COMIPCChannel::signalReceiveData, this,
            [this, from](COMDataContainer::DataStates states, COMData data) {
                if (!from)
                    return;
                // Tells msgDispatcher which channel the message came from; valid for the length of
                // this call only.
                mDispatchingChannel = from.data();
                msgDispatcher(states, data);
                mDispatchingChannel = nullptr;
            });
    // The channels' information texts are not wanted (slotInfo drops them): left unconnected,
    // the channel writes frames from this thread directly instead of through its own.
    mChannels.append(channel);
    channel->start(QThread::InheritPriority);
    // The greeting goes out without waiting: the loader answers nothing to it.
    channel->sendData(COMData(QStringLiteral("STYLE=%1#CMD#STYLESHEET=%2").arg(mStyleName, mStyleSheet).toUtf8()));
    ZAVLOG(DEBUG, kMarvoltModule) << "Incoming channel, send style and stylesheet ";
}

// Messages from a channel that already has an entry are passed on unread. Only channels still
// without one have their text read here as KEY=value.
void Marvolt::msgDispatcher(COMDataContainer::DataStates states, COMData data)
{
    // Unfinished deliveries are dropped; a message is handled when it is complete.
    if (!states.testFlag(COMDataContainer::DataComplete))
        return;
    // Messages the channel delivered before it was handed to its entry are the entry's.
    COMIPCChannel *const channelOfMessage
        = mDispatchingChannel ? mDispatchingChannel.data() : qobject_cast<COMIPCChannel *>(sender());
    if (COMIPCChannel *from = channelOfMessage) {
        // The channel is compared by address with those of the active entries; the first match
        // takes the message.
        const QList<Plugin *> active = Plugin::getActivePlugins();
        for (Plugin *plugin : active) {
            if (plugin->getChannel() == from) {
                plugin->handleMsg(states, data);
                return;
            }
        }
    }
    const QString text = QString::fromUtf8(data.getData());
    ZAVLOG(DEBUG, kMarvoltModule) << "INCOMING DATA from Hostlet: " << text;
    // Cut at each "=" and joined again behind the key, so that a value may contain the sign:
    // "BALLOONMSG=a=b" gives the key BALLOONMSG and the value "a=b". Empty pieces fall away, which
    // makes "CLIENTID=" a single piece and so ignored.
    QStringList pieces = text.split(QLatin1Char('='), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return;
    const QString key = pieces.takeFirst();
    const QString value = pieces.join(QLatin1Char('='));
    // The loader names the entry it was started for. An ID that no active entry has changes
    // nothing, and the channel stays with the window.
    if (key == QLatin1String("CLIENTID")) {
        const QList<Plugin *> active = Plugin::getActivePlugins();
        for (Plugin *plugin : active) {
            if (plugin->getClientID() != value)
                continue;
            COMIPCChannel *channel = channelOfMessage;
            if (!channel) {
                ZAVLOG(FATAL, kMarvoltModule) << "CANNOT MAP INCOMING DATA TO CHANNEL";
                ZAVLOG(FATAL, kMarvoltModule) << "Mapping of Client ID to IPC Channel fails";
                return;
            }
            // Taken off the window's list before the hand-over: from here on the channel belongs
            // to the entry, not to the window's destructor.
            mChannels.removeAll(channel);
            plugin->setChannel(channel, false);
            return;
        }
    } else if (key == QLatin1String("BALLOONMSG")) {
        // Title, text, icon and time: "Backup#SEP#Done#SEP#1#SEP#5000" shows icon 1 for 5000 ms. A
        // time that is no number drops the message, while such an icon counts as 0.
        const QStringList items = value.split(QStringLiteral("#SEP#"));
        if (items.size() != 4)
            return;
        bool timeIsNumber = false;
        const int ms = items.at(3).toInt(&timeIsNumber);
        if (!timeIsNumber)
            return;
        showBalloonMsg(items.at(0), items.at(1), items.at(2).toInt(), ms);
    } else if (key == QLatin1String("CALL") && value == QLatin1String("SHOWSTRCTR")) {
        showMainWindow();
    }
}

void Marvolt::slotInfo(COMDataContainer::InfoState info, QString message)
{
    Q_UNUSED(info)
    Q_UNUSED(message)
}

// The text is encoded once for all receivers. An entry whose loader has not connected yet is
// passed over; it gets the style and the style sheet from the greeting in incomingChannel.
void Marvolt::broadCastMsg(const QString &msg)
{
    const COMData payload(msg.toUtf8());
    const QList<Plugin *> active = Plugin::getActivePlugins();
    for (Plugin *plugin : active) {
        if (COMIPCChannel *channel = plugin->getChannel())
            channel->sendData(payload);
    }
}

void Marvolt::setCurrentLanguage(QString language)
{
    // Compared with the stored code, so a language already stored through setLanguage is not set
    // up again here.
    if (language == state().language)
        return;
    state().language = language;
    ZAVTranslator *translator = ZAVTranslator::getInstance();
    // With a base path the language files lie in its RUVERE folder, not in the program's.
    const QString base = getStartParameters().value(QStringLiteral("BasePath")).toString();
    translator->setBasePath(base.isEmpty() ? getProgramFolder() : base + QStringLiteral("/RUVERE/"));
    translator->setupLanguage(language, QStringLiteral("Marvolt"));
    broadCastMsg(QStringLiteral("LANGUAGE=%1").arg(language));
}

QString Marvolt::getCurrentLanguage()
{
    return state().language;
}

// The application takes ownership of the new style. The name is kept for the greeting of loaders
// that connect later.
void Marvolt::styleChanged(QString style)
{
    QApplication::setStyle(StyleFactory::createStyle(style));
    mStyleName = style;
    broadCastMsg(QStringLiteral("STYLE=") + style);
}

// Three outcomes: a given file that exists is used; with useGiven false, or an empty or missing
// path, the built-in sheet is; and if opening fails, the former sheet stays and nothing is
// broadcast.
void Marvolt::loadStyleSheet(QString filePath, bool useGiven)
{
    if (!useGiven) {
        ZAVLOG(DEBUG, kMarvoltModule) << "Try to load the default style sheet";
        filePath.clear();
    }
    if (filePath.isEmpty() || !QFileInfo::exists(filePath))
        filePath = QStringLiteral(":/defaultStyle.css");
    filePath = QFileInfo(filePath).absoluteFilePath();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ZAVLOG(DEBUG, kMarvoltModule) << "Could not open stylesheet file: " << QDir::toNativeSeparators(filePath);
        return;
    }
    mStyleSheet = QString::fromLatin1(file.readAll());
    ZAVLOG(DEBUG, kMarvoltModule) << "Set style sheet: " << filePath;
    // A hidden window is not restyled; the text waits in mStyleSheet, while the loaders get it in
    // either case.
    if (!isHidden())
        setStyleSheet(mStyleSheet);
    broadCastMsg(QStringLiteral("STYLESHEET=") + mStyleSheet);
}

void Marvolt::setDialogAnswer(DialogAnswer answer)
{
    state().dialogAnswer = std::move(answer);
}

bool Marvolt::hasDialogAnswer()
{
    return bool(state().dialogAnswer);
}

int Marvolt::answerDialog(QDialog &dialog)
{
    // A copy, so that the handler may itself call setDialogAnswer without destroying the function
    // that is running. Without a handler the result is 0, which is QDialog::Rejected.
    const DialogAnswer answer = state().dialogAnswer;
    const int result = answer ? answer(dialog) : 0;
    ZAVLOG(INFO, kMarvoltModule) << "Dialog \"" << dialog.windowTitle() << "\" answered " << result;
    return result;
}

bool Marvolt::isHeadless()
{
    // Qt's two platform plug-ins that put nothing on a screen.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void Marvolt::setRestartNoUpdate(bool set)
{
    state().restartNoUpdate = set;
}

void Marvolt::setMessageAnswer(MessageAnswer answer)
{
    state().messageAnswer = std::move(answer);
}

// The answer comes from the first of three sources that applies: the installed answer function,
// the headless rule, or a real modal box. Callers cannot tell which, but the log line below is
// written for all three.
QMessageBox::StandardButton Marvolt::showMessage(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                                 const QString &text, QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    QMessageBox::StandardButton answer;
    // Copied for the same reason as in answerDialog: the function may replace itself while it
    // runs.
    const MessageAnswer answerer = state().messageAnswer;
    if (answerer) {
        answer = answerer(icon, title, text, buttons);
    } else if (isHeadless()) {
        // Nobody could answer a box without a screen: the default button (else the first) counts.
        answer = defaultButton;
        // The button values are single bits, so doubling walks through them upwards from Ok. For
        // Yes and No without a default the first bit found is 0x4000, Yes, not the 0x10000 of No.
        // Without any buttons the answer remains NoButton.
        for (int bit = QMessageBox::FirstButton; answer == QMessageBox::NoButton && bit <= QMessageBox::LastButton;
             bit <<= 1) {
            if (buttons.testFlag(QMessageBox::StandardButton(bit)))
                answer = QMessageBox::StandardButton(bit);
        }
    } else {
        QMessageBox box(icon, title, text, buttons, parent);
        box.setDefaultButton(defaultButton);
        answer = QMessageBox::StandardButton(box.exec());
    }
    ZAVLOG(INFO, kMarvoltModule) << "Message box \"" << title << "\": " << text << " answered " << buttonName(answer);
    return answer;
}

// The caller does not own the result. A file made here keeps its path even if the parameters or
// the program folder change later; setGlobalConfig(nullptr) makes it be worked out anew.
ZAVConfig *Marvolt::getGlobalConfig()
{
    MarvoltState &s = state();
    if (s.config)
        return s.config;
    if (!s.ownConfig) {
        const QString base = s.startParameters.value(QStringLiteral("BasePath")).toString();
        const QString prefix = s.startParameters.value(QStringLiteral("ConfigPrefix")).toString();
        // With BasePath "/data" and ConfigPrefix "A" the file is
        // /data/RUVERE/CONFIGS/A_Marvolt_CFG.xml; with neither it is CONFIGS/Marvolt_CFG.xml in
        // the program folder.
        const QString root = base.isEmpty() ? getProgramFolder() : base + QStringLiteral("/RUVERE");
        const QString name = (prefix.isEmpty() ? QString() : prefix + QLatin1Char('_')) + QStringLiteral("Marvolt_CFG.xml");
        s.ownConfig = std::make_unique<ZAVConfig>(QDir::cleanPath(root + QStringLiteral("/CONFIGS/") + name));
    }
    return s.ownConfig.get();
}

void Marvolt::setGlobalConfig(ZAVConfig *config)
{
    // The object stays the caller's and must outlive its use here; pass null before it is
    // destroyed.
    state().config = config;
    // Null also forgets a file made earlier: the next call makes it from the parameters again.
    if (!config)
        state().ownConfig.reset();
}

QString Marvolt::getProgramFolder()
{
    const MarvoltState &s = state();
    if (!s.programFolder.isEmpty())
        return s.programFolder;
    return QCoreApplication::applicationDirPath();
}

void Marvolt::setProgramFolder(const QString &folder)
{
    // Made absolute at once, so a later change of the working directory does not move it. An empty
    // text goes back to the executable's folder.
    state().programFolder = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

bool Marvolt::isMSIUpdate()
{
    // The start parameter decides without a look at the file; otherwise the settings are asked
    // anew on each call, so a changed value counts at once.
    if (state().msiUpdateParameter)
        return true;
    return getGlobalConfig()->value(QStringLiteral("General/MSIUpdate"), false).toBool();
}

bool Marvolt::isNotMSIUpdate()
{
    return !isMSIUpdate();
}

void Marvolt::setMSIUpdateParameter(bool set)
{
    state().msiUpdateParameter = set;
}

QObject *Marvolt::getMainWindow()
{
    return state().mainWindow.data();
}

void Marvolt::setMainWindow(QObject *window)
{
    state().mainWindow = window;
}

Marvolt::UpdateRunner Marvolt::updateRunner()
{
    return state().updateRunner;
}

void Marvolt::setUpdateRunner(UpdateRunner runner)
{
    state().updateRunner = std::move(runner);
}

namespace {

// A missing parameter is false, and so are an empty text, "0" and "false" in any case. Other texts
// are true, "no" among them.
bool parameterFlag(const QHash<QString, QVariant> &parameters, const QString &key)
{
    const QVariant value = parameters.value(key);
    if (!value.isValid())
        return false;
    if (value.type() == QVariant::Bool)
        return value.toBool();
    const QString text = value.toString();
    return !(text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

// Returns the key as it is spelled in the hash, or an empty text. If two keys differ only in case,
// which one is found depends on the hash's order.
QString keyIgnoringCase(const QHash<QString, QVariant> &parameters, const QString &name)
{
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return QString();
}

// Tells the stored form from base64: "$" is not in the base64 alphabet, so an encoded text cannot
// begin like this.
const QString kStoredPasswordMark = QStringLiteral("$pbkdf2-");

// A settings password handed in as base64 of the text (old settings, "-SettingsPassword=") or
// already in its stored form; empty when it holds no byte.
QString storedSettingsPassword(const QString &given)
{
    // Already hashed, so it is passed through; hashing it again would make the password unusable.
    if (given.startsWith(kStoredPasswordMark))
        return given;
    const QByteArray plain = QByteArray::fromBase64(given.toLatin1());
    if (plain.isEmpty())
        return QString();
    return QString::fromLatin1(LogonInternal::createPasswordHash(QString::fromUtf8(plain)));
}

} // namespace

void Marvolt::readStartParameters(int argc, char **argv, QString &error)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    readStartParameters(arguments, error);
}

// The steps build on each other: command line, then parameter_config.xml, then exact spelling of
// the names, then credentials from the environment. Only the finished set gives the flags, the
// folders and the settings file. A failure to read the XML is reported in error, but the start
// goes on with what the command line gave.
void Marvolt::readStartParameters(const QStringList &commandLine, QString &error)
{
    MarvoltState &s = state();
    QHash<QString, QVariant> parameters;
    // The first item is the program's path, no parameter.
    QStringList arguments = commandLine.mid(1);
    GetDuravo()->extractAllParameter(arguments, parameters);

    // Looked for in the program folder, so setProgramFolder has to come before this call.
    QFile file(getProgramFolder() + QStringLiteral("/parameter_config.xml"));
    if (file.exists()) {
        QDomDocument document;
        QString message;
        int line = 0;
        int column = 0;
        if (!file.open(QIODevice::ReadOnly)
            || !ZAVXmlReader::readDom(document, &file, false, &message, &line, &column)) {
            error = QStringLiteral("Error at parsing the parameter_config.xml line(%1) column(%2) Message(%3)")
                        .arg(line)
                        .arg(column)
                        .arg(message);
        } else {
            for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull();
                 e = e.nextSiblingElement()) {
                const QString text = e.text();
                // An empty element says nothing and leaves a command-line value standing.
                if (text.isEmpty())
                    continue;
                QString name = e.tagName();
                // The element takes over the spelling already in the hash; otherwise two entries
                // for one parameter would arise.
                const QString existing = keyIgnoringCase(parameters, name);
                if (!existing.isEmpty())
                    name = existing;
                // Without the attribute the file wins over the command line. Only an element
                // marked overridable, with a value other than "false", gives way to a value
                // already present.
                const QString overridable = e.attribute(QStringLiteral("overridable"), QStringLiteral("false"));
                if (parameters.contains(name) && overridable != QLatin1String("false"))
                    continue;
                // "false" removes the parameter instead of storing it. With AdminMode on the
                // command line and a non-overridable <AdminMode>false</AdminMode> in the file,
                // admin mode is off.
                if (text == QLatin1String("false"))
                    parameters.remove(name);
                else if (text == QLatin1String("true"))
                    parameters.insert(name, true);
                else
                    parameters.insert(name, text);
            }
        }
    }

    // Later lookups in the hash are case-sensitive, so the known names get their exact spelling
    // here: "adminmode" becomes "AdminMode".
    for (const char *canonical : {"AdminMode", "ConfigPrefix", "BasePath", "TemplateProfile", "ExpertRuvEre", "MSIUpdate",
                                  "OverrideAutoStart", "RestartNoUpdate", "TestXML", "Testmodus", "AutoLoginActive",
                                  "UserName", "Password", "TestSequenz"}) {
        const QString name = QString::fromLatin1(canonical);
        const QString found = keyIgnoringCase(parameters, name);
        if (!found.isEmpty() && found != name)
            parameters.insert(name, parameters.take(found));
    }

    // Credentials from the environment (a restart hands them on there) win over the command line.
    const QStringList secretKeys = ZAVLaunchSecrets::keys();
    for (const QString &key : secretKeys) {
        const QString variable = ZAVLaunchSecrets::environmentName(key);
        if (qEnvironmentVariableIsSet(variable.toLatin1().constData())) {
            // Read, then taken out of the environment, so that processes started from here on do
            // not inherit the credential.
            parameters.insert(key, QString::fromUtf8(qgetenv(variable.toLatin1().constData())));
            qunsetenv(variable.toLatin1().constData());
        } else if (parameters.contains(key)) {
            s.startupWarnings << QStringLiteral("The parameter %1 was given on the command line, where every local "
                                                "user can read it.")
                                     .arg(key);
        }
    }

    s.adminMode = parameterFlag(parameters, QStringLiteral("AdminMode"));
    s.expertEnvironment = parameterFlag(parameters, QStringLiteral("ExpertRuvEre"));
    // The expert environment switches MSI update mode on as well, even without the MSIUpdate
    // parameter.
    s.msiUpdateParameter = parameterFlag(parameters, QStringLiteral("MSIUpdate")) || s.expertEnvironment;
    s.overrideAutoStart = parameterFlag(parameters, QStringLiteral("OverrideAutoStart"));
    s.restartNoUpdate = parameterFlag(parameters, QStringLiteral("RestartNoUpdate"));
    // For these two mere presence counts: even a value of "0" turns them on.
    for (const QString &key : {QStringLiteral("DebugKeyboardBufferIncoming"), QStringLiteral("DebugKeyboardBufferOutgoing")}) {
        if (parameters.contains(key))
            parameters.insert(key, true);
    }
    // Changes values in place and leaves the keys alone, so the iterator stays valid. It must come
    // before BasePath is read below, which may contain a variable; the flags above were taken from
    // the unresolved texts.
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        if (it.value().type() == QVariant::String)
            it.value() = GetDuravo()->resolveEnvironmentVariables(it.value().toString());
    }

    // Taken out before the hash is stored, so that getStartParameters does not hand the password
    // around.
    const QString given = parameters.value(QStringLiteral("SettingsPassword")).toString();
    parameters.remove(QStringLiteral("SettingsPassword"));
    // Must be stored before getGlobalConfig below, which reads BasePath and ConfigPrefix from it.
    s.startParameters = parameters;
    const QString base = parameters.value(QStringLiteral("BasePath")).toString();
    // A base path "/data" gives /data/RUVERE/LOGS/; without one it is LOGS in the program folder.
    s.startParameters.insert(QStringLiteral("InstanceLogPath"),
                             QDir::toNativeSeparators(base.isEmpty() ? QDir(getProgramFolder()).absolutePath()
                                                                           + QStringLiteral("/LOGS")
                                                                     : base + QStringLiteral("/RUVERE/LOGS/")));
    ZAVConfig *config = getGlobalConfig();
    s.startParameters.insert(QStringLiteral("GlobalConfigFile"), QDir::toNativeSeparators(config->fileName()));

    // The settings file's password wins; an old base64 value becomes the stored form once.
    const QString key = QStringLiteral("General/Appearance/StyleSheet/CfgPw");
    const QString kept = QString::fromLatin1(config->value(key).toByteArray());
    // Already in stored form: used as it is, and the file is not written.
    if (kept.startsWith(kStoredPasswordMark)) {
        s.settingsPassword = kept;
    } else if (!QByteArray::fromBase64(kept.toLatin1()).isEmpty()) {
        s.settingsPassword = storedSettingsPassword(kept);
        // Written back at once, so the next start finds the mark and takes the branch above.
        config->setValue(key, s.settingsPassword.toLatin1());
        config->sync();
    } else {
        // The file holds no password, so the one from the parameters applies for this run; it is
        // not written to the file.
        s.settingsPassword = storedSettingsPassword(given);
    }

    if (!base.isEmpty()) {
        Profile::setProfilesFolder(base + QStringLiteral("/PROFILES/"));
        GetZAVTranslator()->setBasePath(base + QStringLiteral("/RUVERE/"));
        // The language files are copied only while the base path has no LANG folder; an existing
        // one is not refreshed.
        if (!QFileInfo::exists(base + QStringLiteral("/RUVERE/LANG"))) {
            QDir().mkpath(base + QStringLiteral("/RUVERE"));
            GetDuravo()->copyCompleteFolder(getProgramFolder() + QStringLiteral("/LANG"), base + QStringLiteral("/RUVERE"),
                                            1, false);
        }
    }
}

QStringList Marvolt::takeStartupWarnings()
{
    QStringList warnings;
    // The swap empties the stored list, so each warning is handed out once and a second call
    // returns nothing.
    warnings.swap(state().startupWarnings);
    return warnings;
}

bool Marvolt::isAdminMode()
{
    return state().adminMode;
}

bool Marvolt::isExpertEnvironment()
{
    return state().expertEnvironment;
}

bool Marvolt::isOverrideAutoStart()
{
    return state().overrideAutoStart;
}

bool Marvolt::isRestartNoUpdate()
{
    return state().restartNoUpdate;
}

QHash<QString, QVariant> Marvolt::getStartParameters()
{
    return state().startParameters;
}

void Marvolt::setStartParameters(const QHash<QString, QVariant> &parameters)
{
    // Replaces only the hash. Flags such as admin mode were derived in readStartParameters and
    // keep their values.
    state().startParameters = parameters;
}

QString Marvolt::getLanguage()
{
    return state().language;
}

void Marvolt::setLanguage(const QString &language)
{
    // Only stores the code, with no translator set up and no broadcast; setCurrentLanguage does
    // both.
    state().language = language;
}

bool Marvolt::isWebbrowserEnabled()
{
    return state().webbrowserEnabled;
}

void Marvolt::setWebbrowserEnabled(bool enabled)
{
    state().webbrowserEnabled = enabled;
}

QString Marvolt::getSettingsPassword()
{
    // After readStartParameters this is the hashed form, not the plain text; empty means that no
    // password is set.
    return state().settingsPassword;
}

void Marvolt::setSettingsPassword(const QString &password)
{
    // Kept as given: no hashing happens here, so the caller must pass the stored form.
    state().settingsPassword = password;
}

QString Marvolt::getRunId()
{
    // Made at the first request and the same for the rest of the process.
    QString &id = state().runId;
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return id;
}

QString Marvolt::getIPCServerName()
{
    // The process number keeps start centres running side by side apart, and lets
    // removeStaleIPCSockets tell whose socket a file is. A change here needs its pattern changed
    // too.
    return QStringLiteral("Marvolt_%1").arg(QCoreApplication::applicationPid());
}

bool Marvolt::isWindowHidden()
{
    return state().windowHidden;
}

void Marvolt::setWindowHidden(bool hidden)
{
    state().windowHidden = hidden;
}

void Marvolt::showMainWindow()
{
    // The main window is held as a QObject; with none, or one that is no widget, nothing happens.
    // showNormal brings back both a hidden and a minimised window.
    if (auto *window = qobject_cast<QWidget *>(state().mainWindow.data())) {
        window->showNormal();
        window->activateWindow();
        window->raise();
    }
}

void Marvolt::quit(int exitCode)
{
    // An installed handler replaces the exit altogether. Without one, exit acts only on a running
    // event loop: a call made before exec has no effect.
    const QuitHandler handler = state().quitHandler;
    if (handler)
        handler(exitCode);
    else
        QCoreApplication::exit(exitCode);
}

void Marvolt::setQuitHandler(QuitHandler handler)
{
    state().quitHandler = std::move(handler);
}
