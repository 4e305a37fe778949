/*
 * Answers the host's questions about the print-manager plug-in, creates its single Typhor instance
 * and works out the folders that instance writes to. Plug-in path and properties lie in one
 * process-wide state behind a mutex, so the static accessors can use a short-lived TyphorCTRL and
 * still see what the host set. Settings go through a second mutex, settingsGuard().
 * setPluginPath() and init() have to run before the folder functions, which start from the plug-in
 * path and the ProfilePath property. Of these, profileDocumentsFolder() decides whether copy-to
 * output goes to the user's documents, and workPath() is the fallback.
 */
#include "typhorctrl.h"

#include "configdialog.h"
#include "copytofolder.h"
#include "duravo.h"
#include "logmodule.h"
#include "typhor.h"
#include "typhorsettings.h"
#include "zavconfig.h"
#include "zavprogramfolder.h"
#include "zavtranslator.h"
#include "zavversion.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

namespace {

const int kVersion[4] = {1, 6, 10, 24};

// Process-wide state of the plug-in; the settings objects belong to the host.
struct PluginState
{
    // Guards the other members. It is not recursive, so code holding it must not call
    // pluginPath(), pluginProperties() or workPath(), which lock it themselves.
    QMutex mutex;
    QString path;
    // The work folder last named in the log; workPath() logs again only when its result differs
    // from this.
    QString announcedWorkPath;
    // Instances whose earlier copy-to output has been named in the log.
    QStringList announcedEarlierOutput;
    // Stays empty until init() fills it, which is how getPluginProperties() tells the time before
    // init() from the time after it.
    QHash<QString, QVariant> properties;
};

// The function-local static is built on first use, and C++ makes that initialization thread-safe.
// Locking the mutex before touching the members remains the caller's task.
PluginState &state()
{
    static PluginState s;
    return s;
}

} // namespace

TyphorCTRL::TyphorCTRL(QObject *parent) : ZAVPluginInterface(parent) {}

TyphorCTRL::~TyphorCTRL() = default;

QString TyphorCTRL::getPluginName()
{
    return tr("Vovevovivaru");
}

QString TyphorCTRL::getPluginInternalName()
{
    return tr("Typhor");
}

QString TyphorCTRL::getPluginVersion()
{
    return ZAVVersion::text(QStringLiteral("1.6.10.24"));
}

QString TyphorCTRL::getPluginVersionNumber()
{
    return QStringLiteral("1.6.10.24");
}

QString TyphorCTRL::internalVersion()
{
    // Pads each number to two digits with zeros: 1 and 6 become "01" and "06", while 10 and 24
    // stay as they are.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(kVersion[0], 2, 10, QLatin1Char('0'))
        .arg(kVersion[1], 2, 10, QLatin1Char('0'))
        .arg(kVersion[2], 2, 10, QLatin1Char('0'))
        .arg(kVersion[3], 2, 10, QLatin1Char('0'));
}

QString TyphorCTRL::getPluginInternalVersion()
{
    return internalVersion();
}

QString TyphorCTRL::getPluginInfo()
{
    return QStringLiteral("Vovevovivaru");
}

QPixmap TyphorCTRL::getPluginIcon()
{
    return GetDuravo()->createPixmap(QStringLiteral("Typhor_icon.png"), QString());
}

QPixmap TyphorCTRL::getPluginLogo()
{
    return GetDuravo()->createPixmap(QStringLiteral("Typhor_logo.png"), QString());
}

ZAVPluginInterface::PluginTypes TyphorCTRL::getPluginType()
{
    return GUIPlugin | ServicePlugin;
}

bool TyphorCTRL::setPluginPath(QString directory)
{
    // The path is stored unchecked; pluginFolderWritable() examines the folder anew at each use.
    QMutexLocker lock(&state().mutex);
    state().path = directory;
    return true;
}

QString TyphorCTRL::getPluginPath()
{
    return pluginPath();
}

bool TyphorCTRL::setLanguage(QString language)
{
    ZAVTranslator::getInstance()->setupLanguage(language, QStringLiteral("Typhor"), QString());
    return true;
}

// Hands out the existing instance while it lives and ignores the parameters of such a repeated
// call. The QPointer turns null when the instance is deleted, so a later call creates a fresh one.
// It does not own the instance, and the destructor here does not delete it.
ZAVInstanceInterface *TyphorCTRL::createInstance(QHash<QString, QVariant> parameters)
{
    if (mInstance)
        return mInstance.data();
    TYPHORLOG(INFO) << "New instance created";
    mInstance = new Typhor(parameters.value(QStringLiteral("InstanceKey")).toString());
    // A QPixmap needs a GUI application, so the icon is left out in a process that runs without a
    // QApplication.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        mInstance->setWindowIcon(getPluginIcon());
    connect(mInstance.data(), &Typhor::updatePluginInformation, this, &ZAVPluginInterface::updatePluginInformation);
    return mInstance.data();
}

// Builds the label from the stored settings, not from the parameters. With StartType "KRTPRTSVR"
// and port 5000 it is "#TR#PGM2914## - Port: 5000". An unknown start type has no detail, and no
// start type at all gives an empty label.
QString TyphorCTRL::getInstanceLabel(QHash<QString, QVariant>)
{
    auto read = [](const char *key) { return instanceSetting(QLatin1String(key)).toString(); };
    const QString startType = read("StartType");
    QString detail;
    if (startType == QLatin1String("Typhor"))
        detail = read("PRTMNGName");
    else if (startType == QLatin1String("PRTSESSION"))
        detail = read("PRTSESSOutq");
    else if (startType == QLatin1String("KRTPRTSVR"))
        detail = QStringLiteral("Port: %1").arg(read("PRTSRVPort"));
    if (startType.isEmpty() && detail.isEmpty())
        return QString();
    // A start type is shown by the name its entry has in the settings dialog, as a text id that
    // whoever shows the label translates (the start centre in its own language); another one as
    // it is.
    static const QHash<QString, QString> names{{QStringLiteral("Typhor"), QStringLiteral("#TR#PGM2906##")},
                                               {QStringLiteral("PRTSESSION"), QStringLiteral("#TR#PGM2913##")},
                                               {QStringLiteral("KRTPRTSVR"), QStringLiteral("#TR#PGM2914##")}};
    // Both values go in through one arg() call, which substitutes in a single pass; a "%1" or "%2"
    // inside a configured name is therefore left alone.
    return QStringLiteral("%1 - %2").arg(names.value(startType, startType), detail);
}

// Handles only the request "CONFIG"; another one is answered with true and has no effect. The
// dialog is told whether the print thread is running, and an installed hook takes the place of the
// built-in dialog.
bool TyphorCTRL::configureInstance(QString instanceKey, QString request)
{
    if (request != QLatin1String("CONFIG"))
        return true;
    const bool running = mInstance && mInstance->getPrtThread() && mInstance->getPrtThread()->isRunning();
    const Typhor::DialogHooks hooks = Typhor::dialogHooks();
    if (hooks.configDialog)
        hooks.configDialog(QStringLiteral("Instances/") + instanceKey, running, getPluginIcon());
    else
        ConfigDialog::runConfiguration(QStringLiteral("Instances/") + instanceKey, running, getPluginIcon());
    return true;
}

bool TyphorCTRL::init(QHash<QString, QVariant> parameters)
{
    QHash<QString, QVariant> properties;
    {
        QMutexLocker lock(&state().mutex);
        // Merges key by key, so a repeated init() keeps earlier properties that the new parameters
        // do not name.
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            state().properties.insert(it.key(), it.value());
        // Set after the merge, so the stored logging settings win over parameters of the same
        // name. instanceSetting() takes settingsGuard() while the state mutex is held: the order
        // is state mutex first, then settings guard, and taking them the other way round elsewhere
        // could deadlock.
        state().properties.insert(QStringLiteral("logLevel"),
                                  instanceSetting(QStringLiteral("Logging/Level"), -1).toInt());
        state().properties.insert(QStringLiteral("maxFileAge"),
                                  instanceSetting(QStringLiteral("Logging/MaxFileAge"), 5).toInt());
        // A copy, so that logging and translation are set up below without the state mutex being
        // held.
        properties = state().properties;
    }
    LogModule::init(properties, true);
    ZAVTranslator::getInstance()->setBasePath(properties.value(QStringLiteral("ProfilePath")).toString());
    ZAVTranslator::getInstance()->setupLanguage(properties.value(QStringLiteral("Language")).toString(),
                                                QStringLiteral("Typhor"), QString());
    return true;
}

QHash<QString, QVariant> TyphorCTRL::getPluginProperties()
{
    QMutexLocker lock(&state().mutex);
    if (state().properties.isEmpty()) {
        // What the host needs before init; init's parameters replace it.
        QHash<QString, QVariant> defaults;
        defaults.insert(QStringLiteral("ConfigDialog"), true);
        defaults.insert(QStringLiteral("MaxInstanceNumber"), getMaxInstanceNumber());
        return defaults;
    }
    return state().properties;
}

int TyphorCTRL::getRequestedInstanceNumber()
{
    return 1;
}

int TyphorCTRL::getMaxInstanceNumber()
{
    return 1;
}

ZAVConfig *TyphorCTRL::getPluginConfig()
{
    return nullptr;
}

int TyphorCTRL::deInit()
{
    LogModule::deInit(false);
    return 1002;
}

void TyphorCTRL::sysTrayEntryClicked(QString) {}

// Toggles the print manager: it starts when there is no thread or the thread is in state Stop, and
// stops when the thread is Running. In another state the click is ignored, so a change already
// under way is not disturbed.
void TyphorCTRL::slotStartStop(bool on)
{
    TYPHORLOG(DEBUG) << "Typhor::slotStartStop(" << on << ") aufgerufen...";
    if (!mInstance)
        return;
    ThreadPrtJobList *thread = mInstance->getPrtThread();
    if (!thread) {
        mInstance->start();
        return;
    }
    const ThreadPrtJobList::State s = thread->getCurrentState();
    if (s == ThreadPrtJobList::Running)
        mInstance->stop();
    else if (s == ThreadPrtJobList::Stop)
        mInstance->start();
}

// Not recursive: code that holds it must not call instanceSetting(), setInstanceSetting() or the
// TyphorSettings functions that lock it too, or the thread blocks on itself.
QMutex &TyphorCTRL::settingsGuard()
{
    static QMutex guard;
    return guard;
}

QVariant TyphorCTRL::instanceSetting(const QString &key, const QVariant &defaultValue)
{
    QMutexLocker lock(&settingsGuard());
    ZAVConfig *config = instanceConfig();
    return config ? config->valueDefault(key, defaultValue) : defaultValue;
}

void TyphorCTRL::setInstanceSetting(const QString &fullKey, const QVariant &value)
{
    QMutexLocker lock(&settingsGuard());
    if (ZAVConfig *config = instanceConfig())
        config->setValue(fullKey, value);
}

QString TyphorCTRL::pluginPath()
{
    QMutexLocker lock(&state().mutex);
    return state().path;
}

namespace {

// The profile's own folder as the host names it; empty without one.
QString profileFolder()
{
    // Requires an absolute, existing folder other than the root. The cleaned path has no trailing
    // slash, which workPath() relies on when it takes the last part as the profile's name:
    // fileName() of "/home/u/p1/" would be empty.
    const QString path = TyphorCTRL::pluginProperties().value(QStringLiteral("ProfilePath")).toString();
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isDir() || QDir::cleanPath(path) == QLatin1String("/"))
        return QString();
    return QDir::cleanPath(path);
}

// Makes the folder and its missing parents; new ones are the user's alone.
bool makePrivateFolder(const QString &path)
{
    // A folder that already exists keeps its permissions; it only has to be writable.
    if (QFileInfo(path).isDir())
        return ZAVProgramFolder::isWritable(path);
    QStringList made;
    // The missing levels are noted before mkpath(), since afterwards new and old folders look
    // alike. If only "/home/u/p1" exists, "/home/u/p1/WORK/Typhor" yields the levels "WORK" and
    // "WORK/Typhor", and just these two are restricted to the owner.
    for (QString part = path; !part.isEmpty() && !QFileInfo::exists(part) && part != QLatin1String("/");
         part = QFileInfo(part).path())
        made.prepend(part);
    if (!QDir().mkpath(path))
        return false;
    for (const QString &folder : made)
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return ZAVProgramFolder::isWritable(path);
}

// Makes a standard folder of the user's (the documents folder) and its missing parents as the
// user's own programs would: with the mode the user's umask gives, not this program's private one.
bool makeUserFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    QStringList missing;
    // Walks upwards and prepends, so the list runs from the topmost missing folder down and each
    // parent exists when its child is made.
    for (QString part = path; !part.isEmpty() && !QFileInfo::exists(part) && part != QLatin1String("/");
         part = QFileInfo(part).path())
        missing.prepend(part);
    for (const QString &folder : missing) {
        const QFileInfo info(folder);
        // O_PATH gives a handle that serves only as the base for making the child, and it needs no
        // read permission on the parent.
        const int parent = ::open(QFile::encodeName(info.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const bool made =
            parent >= 0 && TyphorInternal::CopyToFolder::makeFolderAt(parent, QFile::encodeName(info.fileName()));
        if (parent >= 0)
            ::close(parent);
        // A failed attempt is accepted if the folder is there now, for instance because another
        // program made it in the meantime.
        if (!made && !QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(path).isDir();
}

// The user's documents folder; empty where there is none of the user's own.
QString userDocumentsFolder()
{
    // Without a usable HOME, as for a service account whose home is "/", there is no folder that
    // could count as the user's own.
    const QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home) || QDir::cleanPath(home) == QLatin1String("/"))
        return QString();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir::isAbsolutePath(documents) || QDir::cleanPath(documents) == QLatin1String("/"))
        return QString();
    return QDir::cleanPath(documents);
}

// Makes one path component of a label: "7@A/B:1" becomes "7@A_B_1". Replacing the separators and
// the names "." and ".." keeps the result from leading to another level.
QString safeFolderName(QString name)
{
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|]"));
    name.replace(unsafe, QStringLiteral("_"));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");
    return name;
}

// Also true when the path is empty or names no folder; workPath() then returns that path
// unchanged, which can be an empty string.
bool pluginFolderWritable(const QString &plugin)
{
    return plugin.isEmpty() || !QFileInfo(plugin).isDir() || ZAVProgramFolder::isWritable(plugin);
}

} // namespace

QString TyphorCTRL::workPath()
{
    const QString plugin = pluginPath();
    // A plug-in folder the user can write (a build, a demo) keeps the files, as it always did.
    if (pluginFolderWritable(plugin))
        return plugin;
    QString work;
    const QString profile = profileFolder();
    if (!profile.isEmpty()) {
        const QString own = profile + QStringLiteral("/WORK/Typhor");
        if (makePrivateFolder(own))
            work = own;
    }
    if (work.isEmpty()) {
        work = ZAVProgramFolder::writableFolder(plugin);
        // Profiles stay apart there too.
        if (!work.isEmpty() && !profile.isEmpty()) {
            const QString own = work + QLatin1Char('/') + QFileInfo(profile).fileName();
            work = makePrivateFolder(own) ? own : QString();
        }
    }
    if (work.isEmpty())
        return work;
    QMutexLocker lock(&state().mutex);
    const bool first = state().announcedWorkPath != work;
    state().announcedWorkPath = work;
    // Released before logging, so the log call does not run under the state mutex.
    lock.unlock();
    if (first)
        TYPHORLOG(INFO) << "The plug-in folder " << plugin << " is not writable; files are written to " << work;
    return work;
}

// Only computes the path and creates nothing; copyToBase() does the making. With documents in
// "/home/u/Documents", version "7" and profile "P1" it returns "/home/u/Documents/Zavira/7@P1";
// without a version the last part is just "P1".
QString TyphorCTRL::profileDocumentsFolder()
{
    if (pluginFolderWritable(pluginPath()))
        return QString();
    // The user's documents folder, where a user looks for documents; never one at the root.
    const QString documents = userDocumentsFolder();
    if (documents.isEmpty())
        return QString();
    // The profile as the start centre and the print manager's window name it.
    const QString version = TyphorSettings::globalValue(TyphorSettings::GlobalVersion).toString();
    const QString name = profileLabelName();
    if (name.isEmpty())
        return QString();
    const QString label = version.isEmpty() ? name : version + QLatin1Char('@') + name;
    return QDir::cleanPath(documents + QStringLiteral("/Zavira/") + safeFolderName(label));
}

QString TyphorCTRL::profileLabelName()
{
    // The global setting comes first, then the host's ProfileName property, then the last part of
    // the profile folder. Without any of these the name is empty, and profileDocumentsFolder()
    // gives up.
    QString name = TyphorSettings::globalValue(TyphorSettings::GlobalProfilname).toString();
    if (name.isEmpty())
        name = pluginProperties().value(QStringLiteral("ProfileName")).toString();
    if (name.isEmpty())
        name = QFileInfo(profileFolder()).fileName();
    return name;
}

QString TyphorCTRL::copyToBase()
{
    const QString documents = profileDocumentsFolder();
    if (!documents.isEmpty()) {
        // The documents folder is the user's, made as the user's own programs make it; what is
        // made below it for the print manager stays the user's alone.
        const QString standard = userDocumentsFolder();
        // The order matters: makePrivateFolder() would otherwise create a missing documents folder
        // itself and restrict it to the owner.
        if (makeUserFolder(standard) && makePrivateFolder(documents))
            return documents;
    }
    return workPath();
}

QString TyphorCTRL::defaultCopyToFolder()
{
    const QString configured = TyphorSettings::value(TyphorSettings::CpyToDir).toString();
    if (!configured.isEmpty())
        return configured;
    return profileDocumentsFolder();
}

// Resolves a relative setting for display: "out" becomes "/home/u/Documents/Zavira/7@P1/out" when
// the profile has a documents folder, else "out" below the work folder.
QString TyphorCTRL::copyToFolderText()
{
    const QString configured = TyphorSettings::value(TyphorSettings::CpyToDir).toString();
    const QString documents = profileDocumentsFolder();
    if (configured.isEmpty())
        return documents;
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    const QString base = documents.isEmpty() ? workPath() : documents;
    return base.isEmpty() ? QString() : QDir::cleanPath(base + QLatin1Char('/') + configured);
}

void TyphorCTRL::settleCopyToFolder(const QString &instanceKey)
{
    const QString documents = profileDocumentsFolder();
    const QString userDocuments = userDocumentsFolder();
    const QString ours = userDocuments.isEmpty() ? QString() : userDocuments + QStringLiteral("/Zavira");
    QStringList earlier;
    // Collects each existing folder once and drops the current documents folder, which is not an
    // earlier one.
    auto note = [&earlier, &documents](const QString &folder) {
        const QString clean = QDir::cleanPath(folder);
        if (clean != documents && !earlier.contains(clean) && QFileInfo(clean).isDir())
            earlier << clean;
    };
    // A documents folder an earlier start stored as its own ("<documents>/Zavira/<version>@<profile>"):
    // it names an old version's or another profile's folder. The folder is worked out at every
    // start instead.
    const QString stored = TyphorSettings::value(TyphorSettings::CpyToDir).toString();
    // Only a direct child of "<documents>/Zavira" with an "@" in its name counts as stored by an
    // earlier start; ".../Zavira/6@P1" is forgotten, while ".../Zavira/reports" stays.
    if (!stored.isEmpty() && !ours.isEmpty() && QDir::isAbsolutePath(stored)
        && QFileInfo(QDir::cleanPath(stored)).path() == ours && QFileInfo(stored).fileName().contains(QLatin1Char('@'))) {
        TyphorSettings::remove(instanceKey, TyphorSettings::CpyToDir);
        TYPHORLOG(NOTICE) << "The stored copy-to folder " << stored
                          << " was made for an earlier start; the folder is worked out at every start now";
        note(stored);
    }
    if (documents.isEmpty())
        return;
    TYPHORLOG(NOTICE) << "Copy-to output without a folder of its own goes to the profile's documents folder "
                      << documents;
    // Where earlier output of this profile lies: the folders of its other versions, and the
    // stand-in folder an older installation wrote into.
    const QString name = safeFolderName(profileLabelName());
    // Not empty here, since a documents folder exists only where the user's documents folder was
    // found.
    const QDir zavira(ours);
    // Matches all versions of this profile: for "P1" both "6@P1" and "7@P1", of which note() drops
    // the current one. The name went through the same clean-up as the folder names, or the pattern
    // would miss them.
    for (const QString &folder : zavira.entryList({QStringLiteral("*@") + name}, QDir::Dirs | QDir::NoDotAndDotDot))
        note(zavira.filePath(folder));
    const QString standIn = ZAVProgramFolder::standIn(pluginPath());
    if (!standIn.isEmpty())
        for (const char *kind : {"COPYTO", "PDF"})
            note(standIn + QLatin1Char('/') + QLatin1String(kind));
    if (earlier.isEmpty())
        return;
    {
        // Limits the message to once per instance key and process; the lock ends with this block,
        // before the logging.
        QMutexLocker lock(&state().mutex);
        if (state().announcedEarlierOutput.contains(instanceKey))
            return;
        state().announcedEarlierOutput << instanceKey;
    }
    TYPHORLOG(NOTICE) << "Documents of earlier versions or installations lie in: " << earlier.join(QStringLiteral(", "));
}

QString TyphorCTRL::imagePath()
{
    const QString work = workPath();
    return work.isEmpty() ? QString() : work + QStringLiteral("/images");
}

ZAVConfig *TyphorCTRL::instanceConfig()
{
    // The accessor is a member function, so a temporary object serves to call it. No lock is taken
    // here: the caller holds settingsGuard() for as long as it uses the returned object, and must
    // expect null.
    TyphorCTRL plugin;
    return plugin.getInstanceConfig();
}

ZAVConfig *TyphorCTRL::globalConfig()
{
    TyphorCTRL plugin;
    return plugin.getGlobalConfig();
}

QHash<QString, QVariant> TyphorCTRL::pluginProperties()
{
    TyphorCTRL plugin;
    return plugin.getPluginProperties();
}

// Null before createInstance() and after the instance has been deleted. The temporary objects of
// the static accessors have no instance.
Typhor *TyphorCTRL::getInstance() const
{
    return mInstance.data();
}
