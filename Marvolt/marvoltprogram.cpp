// The start centre's start: construction of the main window from the command line, the steps
// before the event loop and those of its first turn.

#include "marvolt.h"

#include "comuixmlparam.h"
#include "defaultcominstance.h"
#include "multicomuixml.h"
#include "dumpwriter.h"
#include "duravo.h"
#include "logmodule.h"
#include "mainctrldlg.h"
#include "passworddialog.h"
#include "zavlaunchsecrets.h"
#include "plugin.h"
#include "profile.h"
#include "stylefactory.h"
#include "proxystyle.h"
#include "updmodule.h"
#include "vodevevererwizard.h"
#include "zavconfig.h"
#include "zavversion.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QLocale>
#include <QMultiMap>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QEventLoop>

#include <cstdio>
#include <QAction>

namespace {

// Tag under which the log lines of these functions are written.
const QString kProgramModule = QStringLiteral("MARVOLT");

// The default screen-request queue the start-up made (the start centre ends it).
QPointer<MultiCOMUIXML> &startupQueue()
{
    // The QPointer turns null by itself when the queue object is destroyed elsewhere, so
    // endDefaultScreenRequestQueue does not delete it a second time.
    static QPointer<MultiCOMUIXML> queue;
    return queue;
}

QString &restartProgram()
{
    // Empty until setRestartProgram fills it; startNewVodevEvererInstance then falls back to the
    // running executable.
    static QString program;
    return program;
}

void writeToStdout(const QString &text)
{
    // The text is converted to the local 8-bit encoding and flushed at once: standard output into
    // a pipe is buffered, and a waiting reader would otherwise see the line late.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

} // namespace

QString Marvolt::applicationVersionText()
{
    return ZAVVersion::text(QStringLiteral("1.6.10.24"));
}

QString Marvolt::productVersion()
{
    // Must stay four numbers separated by dots, because the update code splits this text into its
    // parts. applicationVersionText carries the same number as a literal of its own, so both
    // change together.
    return QStringLiteral("1.6.10.24");
}

// On a first start the mode this process was started with is stored; on later starts the stored
// value wins over it. Without a stored value the expert setting decides. It has to run before the
// first update check, which is skipped in this mode.
void Marvolt::settleInstallerUpdateMode(bool firstStart)
{
    ZAVConfig *config = getGlobalConfig();
    if (firstStart)
        config->setValue(QStringLiteral("General/MSIUpdate"), isMSIUpdate());
    else
        setMSIUpdateParameter(config->value(QStringLiteral("General/MSIUpdate"), isExpertEnvironment()).toBool());
    if (isMSIUpdate() || isExpertEnvironment())
        ZAVLOG(DEBUG, kProgramModule) << "Option " << (isMSIUpdate() ? "MSIUpdate" : "ExpertRuvEre")
                                      << " is enabled. The plugins won't be copied to profile folder, only links will be created.";
}

// The delegated constructor has finished before this body runs, so construct works on a complete
// window object. With argc 0 the list stays empty, and construct then takes the program path from
// Qt.
Marvolt::Marvolt(int argc, char **argv, QWidget *parent, Qt::WindowFlags flags)
    : Marvolt(parent, flags)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    construct(arguments);
}

// The order of the steps matters: parameters and settings come before the log, the log before the
// first messages, and the loaded profiles before the request queue and the installer mode, which
// both look at them. The event loop is not running yet; what needs it waits for
// triggerUpdateAndInitProfiles.
void Marvolt::construct(const QStringList &arguments)
{
    // The start centre begins in the tray; the first show builds the window.
    setWindowHidden(true);
    const QString program = getProgramFolder();
    QCoreApplication::addLibraryPath(program + QStringLiteral("/PLUGINS"));
    // Closing a dialog while the main window is hidden would otherwise end the application, since
    // that dialog is then the last visible window.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->setQuitOnLastWindowClosed(false);
    QDir::setCurrent(program);

    // The error is kept as text because the log is opened further down, with levels that come from
    // the settings.
    QString parseError;
    readStartParameters(arguments, parseError);
    ZAVConfig *config = getGlobalConfig();
    // The log limits are added to the start parameters, so LogModule gets one table. The settings
    // win here over values of the same names from the command line, -1 and 5 being the defaults.
    QHash<QString, QVariant> parameters = getStartParameters();
    parameters.insert(QStringLiteral("logLevel"), config->value(QStringLiteral("Logging/Level"), -1).toInt());
    parameters.insert(QStringLiteral("maxFileAge"), config->value(QStringLiteral("Logging/MaxFileAge"), 5).toInt());
    setStartParameters(parameters);
    LogModule::init(parameters, false);
    ZAVConfig::logLastMessages(QStringLiteral("Marvolt"));
    if (!parseError.isEmpty())
        ZAVLOG(ERROR, kProgramModule) << parseError;
    for (const QString &warning : takeStartupWarnings())
        ZAVLOG(WARNING, kProgramModule) << warning;

    const QString programPath = arguments.isEmpty() ? QCoreApplication::applicationFilePath()
                                                    : QFileInfo(arguments.first()).absoluteFilePath();
    // In test mode the reports of earlier crashes go to standard output, where the test run reads.
    if (getStartParameters().contains(QStringLiteral("TestXML")))
        DumpWriter::setReportPresenter([](const QString &dumpPath, const QString &, const QString &version) {
            writeToStdout(DumpWriter::reportText(dumpPath, version));
        });
    DumpWriter::install(programPath, productVersion(), false);
    // The shared icons; a missing file leaves the images to the folders and built-in resources.
    GetDuravo()->loadRessource(QDir(program).filePath(QStringLiteral("zavicons.bin")));

    ZAVLOG(INFO, kProgramModule) << "Start Marvolt";
    ZAVLOG(INFO, kProgramModule) << "Current path is: " << QDir::currentPath();

    // Programs the start centre starts are found in its folder first.
    const QByteArray path = qgetenv("PATH");
    // Entries are compared as whole strings, so the folder is not added again in a restarted
    // process that inherits this PATH. With PATH "/usr/bin" and the folder "/opt/a" the result is
    // "/opt/a:/usr/bin".
    const QByteArray current = QDir::currentPath().toUtf8();
    if (!path.split(':').contains(current)) {
        // An empty PATH gets no colon: an empty entry in PATH stands for the current directory of
        // whichever process searches it.
        const QByteArray newPath = QFile::encodeName(QDir::toNativeSeparators(QDir::currentPath()))
                                   + (path.isEmpty() ? QByteArray() : ":" + path);
        qputenv("PATH", newPath);
        ZAVLOG(DEBUG, kProgramModule) << "Setting PATH: " << QString::fromLocal8Bit(newPath);
    }
    // "%COMPUTERNAME%" expands here and in the programs started from here.
    if (qEnvironmentVariableIsEmpty("COMPUTERNAME"))
        qputenv("COMPUTERNAME", QHostInfo::localHostName().toUtf8());

    // The name is kept for startProfiles, which creates the style when it is about to show the
    // first-start wizard.
    mStyleName = config->value(QStringLiteral("General/Appearance/WidgetStyle"), StyleFactory::getDefaultStyle()).toString();
    loadStyleSheet(config->value(QStringLiteral("General/Appearance/StyleSheet/StylesheetFile"), QString()).toString(),
                   config->value(QStringLiteral("General/Appearance/StyleSheet/OverrideStylesheets"), false).toBool());
    // A style sheet belongs to QApplication; with a plain core or GUI application the cast gives
    // null and the step is skipped.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        qApp->setStyleSheet(mStyleSheet);

    ZAVLOG(DEBUG, kProgramModule) << "Start read profiles";
    // Profiles come first, then their plug-ins, then the queue, which takes host and port from the
    // default profile.
    Profile::loadProfiles(this);
    Profile::loadAllPlugins();
    initDefaultScreenRequestQueue();
    const QList<Profile *> profiles = Profile::getProfiles();
    for (Profile *profile : profiles)
        profile->requestExternalServers();

    const QString defaultLanguage = QLocale::system().language() == QLocale::German ? QStringLiteral("DEU")
                                                                                    : QStringLiteral("ENU");
    const QVariant storedLanguage = config->value(QStringLiteral("General/Language"));
    // The language set here is read back below instead of reusing the stored text, so that the
    // settings hold what is really in force.
    setCurrentLanguage(storedLanguage.isValid() ? storedLanguage.toString() : defaultLanguage);
    // Written back only when it changed: any write makes the sync below rewrite the whole file.
    if (!storedLanguage.isValid() || storedLanguage.toString() != getCurrentLanguage())
        config->setValue(QStringLiteral("General/Language"), getCurrentLanguage());

    // Created once and then kept, as it identifies this installation: the update process receives
    // it as "-DeviceUuid=", and a template import carries it over into the new settings.
    if (config->value(QStringLiteral("General/UUID"), QString()).toString().isEmpty())
        config->setValue(QStringLiteral("General/UUID"), QUuid::createUuid().toString(QUuid::WithoutBraces));

    // No loaded profile counts as a first start here, whereas startProfiles goes by the missing
    // profiles folder.
    settleInstallerUpdateMode(profiles.isEmpty());

    // The placeholder itself is stored, not the host name. It is expanded when the update command
    // line is built, so a renamed computer is reported under its new name.
    if (config->value(QStringLiteral("General/Device"), QString()).toString().isEmpty())
        config->setValue(QStringLiteral("General/Device"), QStringLiteral("%COMPUTERNAME%"));
    setWebbrowserEnabled(config->value(QStringLiteral("General/Permissions/UI/WebbrowserEnabled"), false).toBool());
    config->sync();
    getRunId();
}

void Marvolt::initDefaultScreenRequestQueue()
{
    // The process's screen requests (further servers, service objects) go to the default
    // profile's host; without a default profile there is no queue.
    Profile *profile = Profile::getDefaultProfile();
    if (!profile)
        return;
    QUrl url;
    url.setHost(profile->getServerHost());
    bool isNumber = false;
    const int port = profile->getServerPort().toInt(&isNumber, 10);
    // Text that is not a decimal number gives port 0: "8443" becomes 8443, "http" becomes 0.
    url.setPort(isNumber ? port : 0);
    COMUIXMLParam param(url, profile->isUseSSL(), true, 30);
    startupQueue() = GetDefaultComInstance()->initMultiCOMUIXML(param, nullptr, nullptr, 1);
}

// Takes the queue out of the shared pointer first, so a second call finds null and returns. Then
// it shuts the queue down, waits for open conversations and deletes it.
void Marvolt::endDefaultScreenRequestQueue()
{
    MultiCOMUIXML *queue = startupQueue();
    startupQueue().clear();
    if (!queue)
        return;
    // A queue that is still the default instance's own is shut down through that instance; one
    // that has been replaced there is shut down directly, unless that is already under way.
    if (GetDefaultComInstance()->getMultiCOMUIXML() == queue)
        GetDefaultComInstance()->shutdownMultiCOMUIXML();
    else if (!queue->isShuttingDown())
        queue->shutdown();
    // Requests still under way get a moment to finish; the process is ending.
    if (!queue->getConversations().isEmpty()) {
        // The local loop ends with shutdownFinished or after 5000 ms, whichever comes first. User
        // input is held back, so nobody can start new work from a window in the meantime.
        QEventLoop loop;
        QObject::connect(queue, &MultiCOMUIXML::shutdownFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    delete queue;
}

// Returns 0 to go on or 40 when the test script is missing. That check comes first, so a cancelled
// test run leaves no tray icon and no IPC server behind.
int Marvolt::initVodevEverer()
{
    const QHash<QString, QVariant> parameters = getStartParameters();
    if (parameters.contains(QStringLiteral("TestXML"))) {
        const QString script = parameters.value(QStringLiteral("TestXML")).toString();
        if (!QFileInfo::exists(script)) {
            const QString text = QStringLiteral("TestManager: File ") + script + QStringLiteral(" not found - cancel start");
            ZAVLOG(WARNING, kProgramModule) << text;
            writeToStdout(text);
            return 40;
        }
    }
    createActions();
    createTrayIcon();
    createIPCServer();
    const QString program = getProgramFolder();
    UPDModule::cleanupUpdateFiles(program);
    ZAVLOG(INFO, kProgramModule) << "Cleanup RUVERE folder after program restart: " << program;
    // The profiles folder lies beside the program folder: "/opt/a/RUVERE" leads to
    // "/opt/a/PROFILES".
    const QString profiles = QDir::cleanPath(program + QStringLiteral("/../PROFILES"));
    UPDModule::cleanupUpdateFiles(profiles);
    ZAVLOG(INFO, kProgramModule) << "Cleanup PROFILES folder after program restart: " << profiles;
    return 0;
}

void Marvolt::endEventLoop(int code)
{
    // The zero timer lets the calling method return before the process quits. With this as
    // context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [code] { quit(code); });
}

// Runs in the first turn of the event loop: template import, then update check, then the profiles.
// Each of the first two may hand over to a new process; the method then returns at once, so that
// no plug-in is started in a process about to end.
void Marvolt::triggerUpdateAndInitProfiles()
{
    QString importError;
    // False with an empty error text means there was nothing to import, and the start goes on
    // quietly; with a text the import failed, which is shown, and the start goes on as well.
    if (importTemplateProfile(importError)) {
        // The imported settings take effect in a new start centre.
        if (startNewVodevEvererInstance(false) == 0) {
            endEventLoop(0);
            return;
        }
    } else if (!importError.isEmpty()) {
        showMessage(QMessageBox::Critical, this, tr("PGM3551"), tr("PGM4411") + QLatin1Char('\n') + tr("PGM4410"));
        ZAVLOG(ERROR, kProgramModule) << "Import Template Error: " << importError;
    }
    if (isRestartNoUpdate()) {
        ZAVLOG(INFO, kProgramModule) << "No update after restart shall be done.";
        setRestartNoUpdate(false);
    } else if (!isMSIUpdate()) {
        // Result 1 means the start centre itself was updated or a restart is required, 3 that it
        // was downgraded. After a downgrade the new process is told to skip its update check, or
        // it could bring the newer version straight back.
        const int update = startUpdate(UpdateCheckOnly | Automatic | OnlyRequested);
        // A restart that could not be started was reported; this start centre goes on.
        if (update == 1 || update == 3) {
            const int code = startNewVodevEvererInstance(update == 3);
            if (code == 0) {
                endEventLoop(code);
                return;
            }
        }
    }
    const int result = startProfiles();
    if (result > 0)
        endEventLoop(result);
}

// Tries the ways to start in order: test script, profile and plug-in pairs from the command line,
// autostart profiles, and finally the window, preceded by the wizard on a first start. The first
// that succeeds ends the method; a result above 0 makes the caller quit.
int Marvolt::startProfiles()
{
    const QHash<QString, QVariant> parameters = getStartParameters();
    if (parameters.contains(QStringLiteral("TestXML"))) {
        if (!Profile::startPluginInDefaultProfile(QStringLiteral("Scenor"))) {
            const QString text = QStringLiteral("TestManager: No profile found - cancel start");
            ZAVLOG(WARNING, kProgramModule) << text;
            writeToStdout(text);
            return 40;
        }
        return 0;
    }
    // "profile2" belongs to "plugin2" and so on up to 9; numbers with either half missing are
    // skipped, so gaps are allowed. The multimap lets one profile start several plug-ins.
    QMultiMap<QString, QString> pairs;
    for (int i = 1; i <= 9; ++i) {
        const QString profileName = parameters.value(QStringLiteral("profile%1").arg(i)).toString();
        const QString pluginName = parameters.value(QStringLiteral("plugin%1").arg(i)).toString();
        if (profileName.isEmpty() || pluginName.isEmpty())
            continue;
        for (Profile *profile : Profile::getProfiles()) {
            if (profile->getProfileName() == profileName)
                pairs.insert(profile->getId(), pluginName);
        }
    }
    // Pairs that match no profile or fail to start do not end the start; autostart is tried next.
    if (!pairs.isEmpty() && Profile::startPluginsOfProfiles(pairs))
        return 0;
    if (Profile::startAutostartProfiles()) {
        if (mHideAction) {
            mHideAction->setVisible(false);
            mShowAction->setVisible(true);
        }
        // Without a tray the window stands in for it, minimised.
        if (!getTrayIcon())
            showMinimized();
        return 0;
    }
    // The folder decides, not the list of profiles: a folder without usable profiles does not
    // bring up the wizard.
    if (!QFileInfo::exists(Profile::getProfilesFolder())) {
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QApplication::setStyle(StyleFactory::createStyle(mStyleName));
            qApp->setStyleSheet(mStyleSheet);
        }
        if (isHeadless() && !hasDialogAnswer()) {
            ZAVLOG(WARNING, kProgramModule) << "First start without a screen: the wizard is not shown.";
        } else {
            VodevEvererWizard wizard(QApplication::activeWindow(), Qt::WindowFlags());
            wizard.execfirstStart();
        }
        if (MainCtrlDlg::instance)
            MainCtrlDlg::instance->refreshProfileView();
    }
    ZAVLOG(INFO, kProgramModule) << "Show the marvolt";
    if (mHideAction) {
        mHideAction->setVisible(true);
        mShowAction->setVisible(false);
    }
    // Being the first show, this also builds the window.
    show();
    return 0;
}

// Builds the command line for a successor that should behave like this process. Secret values
// leave by way of the environment passed in, so the caller must hand that same environment to the
// new process.
QStringList Marvolt::getRestartArguments(bool noUpdate, QProcessEnvironment &environment)
{
    QStringList arguments{QStringLiteral("-RestartCleanup")};
    if (noUpdate)
        arguments << QStringLiteral("-RestartNoUpdate");
    if (isExpertEnvironment())
        arguments << QStringLiteral("-ExpertRuvEre");
    if (isMSIUpdate())
        arguments << QStringLiteral("-MSIUpdate");
    if (isOverrideAutoStart())
        arguments << QStringLiteral("-OverrideAutoStart");
    QHash<QString, QVariant> parameters = getStartParameters();
    QHash<QString, QVariant> secrets;
    for (const QString &key : ZAVLaunchSecrets::keys()) {
        // take removes the key from the copied table, so the loop below cannot put its value on
        // the command line.
        if (parameters.contains(key))
            secrets.insert(key, parameters.take(key));
    }
    // Inserted after the loop, so the password now in force replaces one given at the start.
    if (!getSettingsPassword().isEmpty())
        secrets.insert(QStringLiteral("SettingsPassword"), getSettingsPassword());
    ZAVLaunchSecrets::moveToEnvironment(secrets, environment);
    QStringList keys = parameters.keys();
    // A QHash has no fixed order; sorting gives the same command line for the same parameters.
    std::sort(keys.begin(), keys.end());
    for (const QString &key : qAsConst(keys)) {
        const QString item = QStringLiteral("-") + key;
        // Skips parameters already covered by the switches above: with "-MSIUpdate" in the list, a
        // start parameter MSIUpdate is not added again.
        const bool held = std::any_of(arguments.cbegin(), arguments.cend(),
                                      [&item](const QString &present) { return present.contains(item); });
        if (held)
            continue;
        const QString value = parameters.value(key).toString();
        arguments << (value.isEmpty() ? item : item + QLatin1Char('=') + value);
    }
    return arguments;
}

void Marvolt::setRestartProgram(const QString &program)
{
    restartProgram() = program;
}

// Returns 0 once the successor runs and -1 after reporting a failure. It does not end this
// process; that is left to the caller.
int Marvolt::startNewVodevEvererInstance(bool noUpdate)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Must precede setProcessEnvironment: getRestartArguments adds the secrets to this
    // environment, and QProcess keeps a copy of what it is given.
    process.setArguments(getRestartArguments(noUpdate, environment));
    process.setProcessEnvironment(environment);
    process.setProgram(restartProgram().isEmpty() ? QCoreApplication::applicationFilePath() : restartProgram());
    process.setWorkingDirectory(getProgramFolder());
    qint64 pid = 0;
    // A detached process outlives the QProcess object and this start centre.
    if (!process.startDetached(&pid)) {
        ZAVLOG(ERROR, kProgramModule) << "Restart failed, the start centre could not be started: " << process.program();
        showMessage(QMessageBox::Critical, this, tr("Zavira Vodev Everer"),
                    tr("The start centre could not be restarted: %1").arg(process.program()));
        return -1;
    }
    ZAVLOG(INFO, kProgramModule) << "Restarted as process " << pid;
    return 0;
}

// True when no password is set or the dialog was accepted. A prepared answer comes before the
// check for a screen, so scripted runs work without one; with neither, the result stays Rejected.
bool Marvolt::checkSettingsPassword()
{
    const QString stored = getSettingsPassword();
    if (stored.isEmpty())
        return true;
    PasswordDialog dialog(stored.toLatin1(), false, nullptr);
    int result = QDialog::Rejected;
    if (hasDialogAnswer())
        result = answerDialog(dialog);
    else if (isHeadless())
        ZAVLOG(WARNING, kProgramModule) << "Settings password asked without a screen: refused.";
    else
        result = dialog.exec();
    return result == QDialog::Accepted;
}
