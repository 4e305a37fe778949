// Starting plug-in entries: the loader's command line with each item and its condition, the
// credentials only in the loader's environment, the states of an entry while its loader starts
// and ends, a loader that cannot start, auto-start and creation requests of a profile. The
// loader is a stand-in script in the program folder that records its command line and
// environment.

#include "startcentretestsupport.h"
#include "teststartcentre.h"

#include "comipcchannel.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>
#include "testsupport.h"

using StartCentreTest::Installation;

// Runs the start-up code of Plugin and Profile against a temporary installation that init() builds
// and cleanup() tears down. Most launching tests write a shell script where the loader is
// expected, add entries with addEntry(), call start() and, once the entry is Idle again, read what
// the script recorded in the program folder. The message tests skip the process and feed text
// straight to handleMsg(). Two tests copy the real loader instead and talk to it through a
// listening TestStartCentre. Start parameters, the message answer and the information runner are
// static state shared by the tests, so init() sets a known start and cleanup() waits for running
// loaders before it removes the folders.
class TestPluginLaunch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clientIdsAreNumberedAcrossProfiles();
    void argumentItems_data();
    void argumentItems();
    void credentialsOnlyInTheEnvironment_data();
    void credentialsOnlyInTheEnvironment();
    void loaderHasTheProgramFolderOnItsLibraryPath_data();
    void loaderHasTheProgramFolderOnItsLibraryPath();
    void instanceArgumentsKeepTheOwnKeys_data();
    void instanceArgumentsKeepTheOwnKeys();
    void fileOutsideThePluginFoldersIsNotStarted();
    void startRunsTheLoaderUntilItEnds();
    void pluginModeRefusesFurtherStarts();
    void loaderThatCannotStart();
    void autoStartSkipsServicesAndOverride_data();
    void autoStartSkipsServicesAndOverride();
    void createInstance_data();
    void createInstance();
    void messagesStoreInformation_data();
    void messagesStoreInformation();
    void incompleteDataIsIgnored();
    void writeToStandardOutput_data();
    void writeToStandardOutput();
    void relayedCreateKeepsTheOwnItems();
    void channelCarriesInstanceRequestsAndClose();
    void removeRefusedWhileTheKeyRuns();
    void realLoaderReportsItsClientId();
    void earlyTerminationEndsTheLoaderOrderly_data();
    void earlyTerminationEndsTheLoaderOrderly();
    void nameWithServiceMark_data();
    void nameWithServiceMark();
    void loaderEndClosesOrShows_data();
    void loaderEndClosesOrShows();

private:
    Plugin *addEntry(Profile *profile, const QString &internalName, bool autoStart = false, bool service = false);
    void writeLoader(bool executable = true, bool waitForStop = false);
    // The program folder's own Hostlet with the test plug-in in its folder below PLUGINS, as an
    // entry of the profile.
    Plugin *addRealLoaderEntry();
    QStringList loaderArguments(const QString &internalName) const;
    QString loaderEnvironment(const QString &internalName) const;
    // Owns the temporary folders and the configuration. Paths and config values taken from it are
    // valid until cleanup() resets it.
    std::unique_ptr<Installation> mInst;
    // Registered through Profile::addProfile() in init() and not deleted by the tests. Each test
    // function gets a new one.
    Profile *mProfile = nullptr;
    // Message boxes raised during the current test, as "icon|title|text" with the icon as its
    // number. init() empties it.
    QStringList mBoxes;
};

void TestPluginLaunch::init()
{
    mInst = std::make_unique<Installation>();
    Marvolt::setStartParameters({});
    Marvolt::setSettingsPassword(QString());
    mProfile = new Profile(QStringLiteral("A"), nullptr);
    Profile::addProfile(mProfile);
    mProfile->setProfileName(QStringLiteral("Prod"));
    mProfile->setVersion(QStringLiteral("V2"));
    mBoxes.clear();
    // Answers each box with Ok, so that no modal dialog stops an unattended run, and keeps its
    // text for comparison. The lambda holds this, which is why cleanup() replaces it with an empty
    // function.
    Marvolt::setMessageAnswer([this](QMessageBox::Icon icon, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons) {
        mBoxes << QStringLiteral("%1|%2|%3").arg(int(icon)).arg(title, text);
        return QMessageBox::Ok;
    });
}

void TestPluginLaunch::cleanup()
{
    // Works on a copy, because an entry leaves the active list when its loader ends, which would
    // change the list during the loop. Waiting comes before mInst.reset(): a loader that is still
    // running writes its records into the program folder.
    const QList<Plugin *> running = Plugin::getActivePlugins();
    for (Plugin *plugin : running)
        ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
    mInst.reset();
    Marvolt::setStartParameters({});
    Marvolt::setSettingsPassword(QString());
    Marvolt::setMessageAnswer({});
}

// The loader records, per plug-in name, its arguments and its environment.
void TestPluginLaunch::writeLoader(bool executable, bool waitForStop)
{
    const QString path = Plugin::getLoaderProgram();
    // With waitForStop the script polls for a file named stop beside itself every 0.05 seconds.
    // The loop stands ahead of the recording, so the .args and .env files appear after the
    // release, not at the start.
    const QByteArray wait = waitForStop ? "while [ ! -f \"$(dirname \"$0\")/stop\" ]; do sleep 0.05; done\n" : "";
    // The script finds its own name in the arguments: -PluginName=Scenor makes it write
    // Scenor.args, one argument per line, and Scenor.env. It ends with code 3, a value other than
    // the usual 0, so that loaderEndClosesOrShows() can recognise it as the quit code. A failing
    // QVERIFY in this helper returns from the helper alone; the calling test goes on.
    QVERIFY(Installation::writeFile(path,
                                    "#!/bin/sh\n"
                                    + wait +
                                    "name=''\n"
                                    "for a in \"$@\"; do case \"$a\" in -PluginName=*) name=\"${a#-PluginName=}\";; esac; done\n"
                                    "dir=$(dirname \"$0\")\n"
                                    "printf '%s\\n' \"$@\" > \"$dir/$name.args\"\n"
                                    "env > \"$dir/$name.env\"\n"
                                    "exit 3\n"));
    // Without the execute permission the file exists but the system refuses to run it, which is
    // the case loaderThatCannotStart() needs.
    QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                           : QFile::ReadOwner | QFile::WriteOwner);
}

// Gives one list item per recorded line. An empty list means that there is no record, so callers
// wait for the entry to be Idle before they read. Skipping empty parts removes the piece behind
// the last line break.
QStringList TestPluginLaunch::loaderArguments(const QString &internalName) const
{
    QFile file(mInst->programFolder + "/" + internalName + ".args");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Returns the output of env as one text with NAME=value lines, or an empty string if the script
// left no record. Tests look for "=value" followed by a line break, so that a longer value does
// not match.
QString TestPluginLaunch::loaderEnvironment(const QString &internalName) const
{
    QFile file(mInst->programFolder + "/" + internalName + ".env");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Installs a library file named after the entry, for example libScenor.so for Scenor, and adds it
// to the profile. The result can be null when the profile does not take the file, so auto-start is
// set after a check.
Plugin *TestPluginLaunch::addEntry(Profile *profile, const QString &internalName, bool autoStart, bool service)
{
    const QString file = mInst->installPlugin(internalName, "lib" + internalName + ".so");
    Installation::writeInfoCache(QFileInfo(file).absolutePath(), internalName, internalName, "GUI");
    // The cache is refreshed on adding: the stand-in information run answers from the cache file.
    Plugin::setInformationRunner([](const QString &path, Profile *) {
        QHash<QString, QVariant> info;
        const QString name = Plugin::baseName(QFileInfo(path).fileName());
        info.insert("Name", name);
        info.insert("InternalName", name);
        info.insert("Version", "1.0");
        info.insert("InternalVersion", "01.00.00.00");
        return info;
    });
    Plugin *plugin = profile->addPlugin(file, service);
    if (plugin && autoStart)
        plugin->setAutoStart(true);
    return plugin;
}

// The second entry goes into a profile of its own. If the numbering began anew per profile, its
// number would not be the first one plus 1.
void TestPluginLaunch::clientIdsAreNumberedAcrossProfiles()
{
    auto *other = new Profile(QStringLiteral("B"), nullptr);
    Profile::addProfile(other);
    Plugin *first = addEntry(mProfile, "Scenor");
    Plugin *second = addEntry(other, "Typhor");
    QVERIFY(first && second);
    QCOMPARE(second->getClientID().toInt(), first->getClientID().toInt() + 1);
    QCOMPARE(first->getState(), Plugin::Idle);
    QCOMPARE(first->getRunningMode(), 0);
}

// The mode is the number that is cast to Plugin::StartMode: 1 gives INSTANCE, 2 gives PLUGIN, and
// 0, which is neither, is expected to give PLUGIN as well. An item in the absent column that ends
// in "=" is matched as a prefix, others must match a whole argument.
void TestPluginLaunch::argumentItems_data()
{
    QTest::addColumn<QVariantHash>("parameters");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("plain") << QVariantHash() << 1 << QStringList({"-StartMode=INSTANCE", "-WebbrowserEnabled=false"})
                           << QStringList({"-ConfigPrefix=", "-Testmodus", "-TestXML=", "-DebugKeyboardBufferIncoming",
                                           "-InstanceArguments=", "-AutoLoginActive="});
    QTest::newRow("plugin mode") << QVariantHash() << 2 << QStringList({"-StartMode=PLUGIN"}) << QStringList();
    QTest::newRow("no mode is plugin") << QVariantHash() << 0 << QStringList({"-StartMode=PLUGIN"}) << QStringList();
    QTest::newRow("config prefix") << QVariantHash({{"ConfigPrefix", "P1"}}) << 1 << QStringList({"-ConfigPrefix=P1"})
                                   << QStringList();
    // A prefix that is set but empty leaves the item out altogether, unlike the keyboard switches
    // in the next row, where an empty value still yields the bare item.
    QTest::newRow("empty config prefix") << QVariantHash({{"ConfigPrefix", ""}}) << 1 << QStringList()
                                         << QStringList({"-ConfigPrefix="});
    QTest::newRow("keyboard debug") << QVariantHash({{"DebugKeyboardBufferIncoming", ""}, {"DebugKeyboardBufferOutgoing", ""}})
                                    << 1 << QStringList({"-DebugKeyboardBufferIncoming", "-DebugKeyboardBufferOutgoing"})
                                    << QStringList();
    // The value 2 is passed on as it is. Since "-Testmodus" in the absent column has no "=", it is
    // compared as a whole and does not clash with the expected "-Testmodus=2".
    QTest::newRow("test mode 2") << QVariantHash({{"Testmodus", "2"}}) << 1 << QStringList({"-Testmodus=2"})
                                 << QStringList({"-Testmodus"});
    // A value other than 2 is not handed on: 7 becomes the bare switch, the same as for a
    // parameter without a value.
    QTest::newRow("test mode other") << QVariantHash({{"Testmodus", "7"}}) << 1 << QStringList({"-Testmodus"})
                                     << QStringList({"-Testmodus=7"});
    QTest::newRow("test mode no value") << QVariantHash({{"Testmodus", QVariant()}}) << 1 << QStringList({"-Testmodus"})
                                        << QStringList();
    QTest::newRow("test xml") << QVariantHash({{"TestXML", "t.xml"}}) << 1 << QStringList({"-TestXML=t.xml"})
                              << QStringList();
}

void TestPluginLaunch::argumentItems()
{
    QFETCH(QVariantHash, parameters);
    QFETCH(int, mode);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    Marvolt::setStartParameters(parameters);
    Marvolt::setLanguage("de");
    Plugin *plugin = addEntry(mProfile, "Scenor");
    // getStartArguments() takes the environment as a separate argument beside the returned list.
    // This test looks at the list; credentialsOnlyInTheEnvironment() looks at what reaches the
    // process.
    QProcessEnvironment environment;
    const QStringList args = plugin->getStartArguments(static_cast<Plugin::StartMode>(mode), {}, environment);
    // The file and folder items carry the resolved path. If the temporary folder is reached
    // through a symbolic link, a path put together from programFolder alone would not be equal to
    // them.
    const QString folder = QFileInfo(mInst->programFolder + "/PLUGINS/Scenor").canonicalFilePath();
    // These items are expected in each row, whatever the parameters and the mode. The folder items
    // end in a slash, the file item does not.
    const QStringList always = {
        "-PluginFileName=" + folder + "/libScenor.so", "-PluginName=Scenor", "-InstanceKey=" + plugin->getKey(),
        "-IPCServerID=Marvolt_" + QString::number(QCoreApplication::applicationPid()),
        "-IPCClientID=" + plugin->getClientID(), "-GlobalConfigKey=Profiles/A/",
        "-InstanceConfigPath=" + mProfile->getConfigPath() + "/", "-InstanceLogPath=" + mProfile->getLogPath() + "/",
        "-ProfilePath=" + mProfile->getProfilePath() + "/", "-GlobalPath=" + mInst->programFolder + "/",
        "-RUVEREPluginPath=" + folder + "/", "-Language=de", "-Version=V2", "-ProfileName=Prod",
        "-VodevEvererID=" + Marvolt::getRunId()};
    for (const QString &item : always + present)
        QVERIFY2(args.contains(item), qPrintable(item + " missing in " + args.join(' ')));
    // For "-ConfigPrefix=" an argument such as "-ConfigPrefix=P1" would fail the check; for
    // "-Testmodus" the argument "-Testmodus=2" passes and the bare "-Testmodus" fails.
    for (const QString &item : absent) {
        for (const QString &arg : args)
            QVERIFY2(!(arg == item || (item.endsWith('=') && arg.startsWith(item))), qPrintable(arg));
    }
    QCOMPARE(Marvolt::getRunId().size(), 36);
    // The order is checked at both ends: the plug-in file comes first and the run's ID last, with
    // the optional items in between.
    QVERIFY(args.indexOf("-PluginFileName=" + folder + "/libScenor.so") == 0);
    QVERIFY(args.last().startsWith("-VodevEvererID="));
}

void TestPluginLaunch::credentialsOnlyInTheEnvironment_data()
{
    QTest::addColumn<QVariantHash>("parameters");
    QTest::addColumn<bool>("autoLogin");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("autoLoginItem");
    // User and password from the start parameters win over the profile's auto-logon although that
    // is active, and the auto-logon item is then missing from the command line.
    QTest::newRow("parameters") << QVariantHash({{"UserName", "ADM"}, {"Password", "secret1"}}) << true << "ADM"
                                << "secret1" << false;
    // A user name without a password does not count as credentials. The profile's own pair is used
    // in its place, both parts of it, so ADM is not combined with the stored password.
    QTest::newRow("user without password, auto-logon") << QVariantHash({{"UserName", "ADM"}}) << true << "AUTO"
                                                       << "pässwort" << true;
    // With auto-logon off there is nothing to fall back on, and neither the ADM of the parameters
    // nor the stored AUTO may appear as a value.
    QTest::newRow("user without password, no auto-logon") << QVariantHash({{"UserName", "ADM"}}) << false << ""
                                                          << "" << false;
}

void TestPluginLaunch::credentialsOnlyInTheEnvironment()
{
    QFETCH(QVariantHash, parameters);
    QFETCH(bool, autoLogin);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, autoLoginItem);
    Marvolt::setStartParameters(parameters);
    Marvolt::setSettingsPassword("c2V0dGluZ3M=");
    mProfile->setAutoLoginActive(autoLogin);
    mProfile->setAutoLoginUserName("AUTO");
    mProfile->setAutoLoginPassword(QString::fromUtf8("pässwort"));
    writeLoader();
    Plugin *plugin = addEntry(mProfile, "Scenor");
    QVERIFY(plugin->start());
    // The script writes both records before it exits, so they are complete once the entry is Idle.
    ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
    const QStringList args = loaderArguments("Scenor");
    QVERIFY(!args.isEmpty());
    const QString joined = args.join('\n');
    // Rules out the key names as well as the values: an item with an empty password would also
    // fail here.
    QVERIFY(!joined.contains("UserName") && !joined.contains("Password") && !joined.contains("c2V0dGluZ3M="));
    QVERIFY(!joined.contains("secret1"));
    QCOMPARE(args.contains("-AutoLoginActive=true"), autoLoginItem);
    const QString env = loaderEnvironment("Scenor");
    QCOMPARE(env.contains("ZAV_SETTINGSPASSWORD=c2V0dGluZ3M=") || env.contains("=c2V0dGluZ3M="), true);
    // The values are compared, not the names of the variables that carry them. An empty user
    // column means that neither candidate may be there.
    if (user.isEmpty()) {
        QVERIFY(!env.contains("=AUTO\n") && !env.contains("=ADM\n"));
    } else {
        QVERIFY2(env.contains("=" + user + "\n"), qPrintable(env));
        QVERIFY(env.contains("=" + password + "\n"));
    }
}

// A plug-in copied into a profile's folder, and what it starts from there, find the program
// folder's shared libraries: its loader runs with the program folder first on the library path,
// ahead of what the start centre had there.
void TestPluginLaunch::loaderHasTheProgramFolderOnItsLibraryPath_data()
{
    // "%P" stands for the program folder, which is not known until the test runs; the test
    // function replaces it in both columns.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("none") << "" << "%P";
    QTest::newRow("other folders stay behind it") << "/usr/local/lib:/opt/x" << "%P:/usr/local/lib:/opt/x";
    // A program folder that already leads the path is not put there a second time.
    QTest::newRow("already first") << "%P:/opt/x" << "%P:/opt/x";
}

void TestPluginLaunch::loaderHasTheProgramFolderOnItsLibraryPath()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    const QString folder = Marvolt::getProgramFolder();
    before.replace(QStringLiteral("%P"), folder);
    after.replace(QStringLiteral("%P"), folder);
    // qgetenv() returns an empty array both for an unset and for an empty variable, so the
    // difference has to be remembered separately to restore it exactly.
    const bool had = qEnvironmentVariableIsSet("LD_LIBRARY_PATH");
    const QByteArray saved = qgetenv("LD_LIBRARY_PATH");
    // The variable belongs to the whole test process. The guard also runs when a failing check
    // returns early, so that later tests do not inherit the changed path.
    auto restore = qScopeGuard([had, saved]() {
        if (had)
            qputenv("LD_LIBRARY_PATH", saved);
        else
            qunsetenv("LD_LIBRARY_PATH");
    });
    if (before.isEmpty())
        qunsetenv("LD_LIBRARY_PATH");
    else
        qputenv("LD_LIBRARY_PATH", QFile::encodeName(before));
    writeLoader();
    Plugin *plugin = addEntry(mProfile, "Scenor");
    QVERIFY(plugin->start());
    ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
    const QString env = loaderEnvironment("Scenor");
    // env prints in no fixed order, so the variable may be in the first line or a later one.
    // Requiring the line start keeps out a variable whose name merely ends in the same letters,
    // and the closing line break makes the value exact.
    QVERIFY2(env.contains("\nLD_LIBRARY_PATH=" + after + "\n") || env.startsWith("LD_LIBRARY_PATH=" + after + "\n"),
             qPrintable(env));
}

void TestPluginLaunch::instanceArgumentsKeepTheOwnKeys_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("one") << QStringList({"User=ADM"}) << "User=ADM";
    // The arguments are joined with "#ARG#" in the given order. A leading dash and a second "="
    // are kept, because neither key is one that the start centre sets itself.
    QTest::newRow("two") << QStringList({"-IPCComand=X", "A=b=c"}) << "-IPCComand=X#ARG#A=b=c";
    // Keys of the start centre are dropped with or without the leading dash, and so is Password.
    // Of the four arguments just K=v is left.
    QTest::newRow("own keys dropped") << QStringList({"-PluginFileName=/tmp/x.so", "RUVEREPluginPath=/tmp/", "Password=x", "K=v"})
                                      << "K=v";
}

void TestPluginLaunch::instanceArgumentsKeepTheOwnKeys()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    Plugin *plugin = addEntry(mProfile, "Scenor");
    QProcessEnvironment environment;
    const QStringList args = plugin->getStartArguments(Plugin::INSTANCE, arguments, environment);
    const QStringList items = args.filter(QRegularExpression("^-InstanceArguments="));
    // Without arguments the item is left out, not passed with an empty value.
    if (expected.isEmpty()) {
        QVERIFY(items.isEmpty());
        return;
    }
    QCOMPARE(items.size(), 1);
    // "-InstanceArguments=" is 19 characters long, so mid(19) leaves the Base64 text. The encoding
    // carries separators and equal signs through the command line as one item.
    QCOMPARE(QString::fromLatin1(QByteArray::fromBase64(items.first().mid(19).toLatin1())), expected);
    // Exactly one file item remains: the one given as an argument neither replaces the entry's own
    // nor follows it.
    QCOMPARE(args.filter(QRegularExpression("^-PluginFileName=")).size(), 1);
}

void TestPluginLaunch::fileOutsideThePluginFoldersIsNotStarted()
{
    writeLoader();
    Plugin *plugin = addEntry(mProfile, "Scenor");
    const QString outside = mInst->dir.path() + "/elsewhere/libScenor.so";
    QDir().mkpath(QFileInfo(outside).absolutePath());
    // The file really exists, so the refusal comes from its place outside PLUGINS and not from a
    // missing file.
    QVERIFY(Installation::writeFile(outside, "library"));
    plugin->setFilePath(outside);
    QProcessEnvironment environment;
    // An empty argument list is how getStartArguments() reports the refusal. start() then returns
    // false with the entry still Idle, and the missing .args file shows that no loader ran.
    QVERIFY(plugin->getStartArguments(Plugin::INSTANCE, {}, environment).isEmpty());
    QVERIFY(!plugin->start());
    QCOMPARE(plugin->getState(), Plugin::Idle);
    QVERIFY(!Plugin::getActivePlugins().contains(plugin));
    QVERIFY(!QFileInfo::exists(mInst->programFolder + "/Scenor.args"));
}

void TestPluginLaunch::startRunsTheLoaderUntilItEnds()
{
    writeLoader();
    Plugin *plugin = addEntry(mProfile, "Scenor");
    QSignalSpy states(plugin, &Plugin::changeStates);
    QVERIFY(plugin->start());
    // The first state change is already recorded when start() returns, without an event loop in
    // between.
    QCOMPARE(states.value(0).value(0).value<Plugin::States>(), Plugin::Starting);
    // start() without a mode means INSTANCE, running mode 1. The mode goes back to 0 when the
    // loader has ended.
    QCOMPARE(plugin->getRunningMode(), 1);
    QVERIFY(Plugin::getActivePlugins().contains(plugin));
    // Still starting: a further start is refused.
    QVERIFY(!plugin->start());
    ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
    QCOMPARE(plugin->getRunningMode(), 0);
    QVERIFY(!Plugin::getActivePlugins().contains(plugin));
    QVERIFY(QFileInfo::exists(mInst->programFolder + "/Scenor.args"));
}

void TestPluginLaunch::pluginModeRefusesFurtherStarts()
{
    writeLoader();
    Plugin *plugin = addEntry(mProfile, "Scenor");
    // The running mode follows the argument of start(): PLUGIN gives 2. The recorded command line
    // below confirms that the loader was told the same mode.
    QVERIFY(plugin->start(Plugin::PLUGIN));
    QCOMPARE(plugin->getRunningMode(), 2);
    QVERIFY(!plugin->start());
    ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
    QVERIFY(loaderArguments("Scenor").contains("-StartMode=PLUGIN"));
}

void TestPluginLaunch::loaderThatCannotStart()
{
    writeLoader(false);
    Plugin *plugin = addEntry(mProfile, "Scenor");
    QSignalSpy states(plugin, &Plugin::changeStates);
    QVERIFY(!plugin->start());
    // Both state changes happen inside start(), which reports the failure through its return
    // value. The entry ends up Idle, with mode 0 and off the active list, so it could be started
    // again.
    QCOMPARE(states.size(), 2);
    QCOMPARE(mBoxes, QStringList{QStringLiteral("%1|Loading Plugins|Couldn't load Plugin: %2")
                                     .arg(int(QMessageBox::Warning))
                                     .arg(plugin->getKey())});
    QCOMPARE(plugin->getState(), Plugin::Idle);
    QCOMPARE(plugin->getRunningMode(), 0);
    QVERIFY(!Plugin::getActivePlugins().contains(plugin));
}

void TestPluginLaunch::autoStartSkipsServicesAndOverride_data()
{
    QTest::addColumn<bool>("override");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("started");
    // The result column is the return value of startAutostartProfiles(): true when an entry was
    // started, false when the override holds the start back.
    QTest::newRow("auto-start") << false << true << QStringList({"Scenor"});
    QTest::newRow("override") << true << false << QStringList();
}

void TestPluginLaunch::autoStartSkipsServicesAndOverride()
{
    QFETCH(bool, override);
    QFETCH(bool, result);
    QFETCH(QStringList, started);
    if (override)
        Marvolt::setStartParameters({{"OverrideAutoStart", true}});
    writeLoader();
    Plugin *gui = addEntry(mProfile, "Scenor", true);
    // Marked for auto-start like the first entry and different from it in being a service, which
    // alone must keep it from starting here.
    Plugin *service = addEntry(mProfile, "Servor", true, true);
    Plugin *manual = addEntry(mProfile, "Typhor", false);
    QVERIFY(gui && service && manual);
    QCOMPARE(Profile::startAutostartProfiles(), result);
    QCOMPARE(gui->getRunningMode() != 0, started.contains("Scenor"));
    QCOMPARE(service->getRunningMode(), 0);
    QCOMPARE(manual->getRunningMode(), 0);
    // In the override row the entry was never started, so this returns at once. In the other row
    // it lets the loader finish before the last check.
    ZAV_TRY_VERIFY(gui->getState() == Plugin::Idle);
    QVERIFY(!Profile::startAutostartPluginsOf("NOPROFILE"));
}

void TestPluginLaunch::createInstance_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("started");
    QTest::addColumn<QString>("instanceArguments");
    // Pieces are separated by "#ARG#". The PLUGIN piece selects the entry by name and is taken
    // out; what remains becomes the instance arguments. A later row puts PLUGIN last to show that
    // its position does not matter.
    QTest::newRow("name and argument") << "CREATE=INSTANCE#ARG#PLUGIN=Scenor#ARG#User=ADM" << "Scenor" << "User=ADM";
    QTest::newRow("name only") << "CREATE=INSTANCE#ARG#PLUGIN=Typhor" << "Typhor" << "";
    QTest::newRow("argument with two equals") << "CREATE=INSTANCE#ARG#A=b=c#ARG#PLUGIN=Scenor" << "Scenor" << "A=b=c";
    QTest::newRow("empty name") << "CREATE=INSTANCE#ARG#PLUGIN=" << "" << "";
    QTest::newRow("no name") << "CREATE=INSTANCE#ARG#User=A" << "" << "";
    QTest::newRow("unknown name") << "CREATE=INSTANCE#ARG#PLUGIN=Nobody" << "" << "";
}

void TestPluginLaunch::createInstance()
{
    QFETCH(QString, message);
    QFETCH(QString, started);
    QFETCH(QString, instanceArguments);
    writeLoader();
    Plugin *scenor = addEntry(mProfile, "Scenor");
    Plugin *typhor = addEntry(mProfile, "Typhor");
    mProfile->createInstance(message);
    // createInstance() gives no result that the test could check, so the running modes tell which
    // entry was started. With no usable name both must still be 0.
    QCOMPARE(scenor->getRunningMode() != 0, started == "Scenor");
    QCOMPARE(typhor->getRunningMode() != 0, started == "Typhor");
    if (started.isEmpty())
        return;
    Plugin *plugin = started == "Scenor" ? scenor : typhor;
    ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
    const QStringList items = loaderArguments(started).filter(QRegularExpression("^-InstanceArguments="));
    if (instanceArguments.isEmpty()) {
        QVERIFY(items.isEmpty());
    } else {
        QCOMPARE(items.size(), 1);
        QCOMPARE(QString::fromLatin1(QByteArray::fromBase64(items.first().mid(19).toLatin1())), instanceArguments);
    }
}

void TestPluginLaunch::messagesStoreInformation_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("emitted");
    // Two pieces joined by "#SEP#" are both stored, yet the update signal comes once per message
    // and not once per piece.
    QTest::newRow("name and label") << "PLUGINNAME=Scenor X#SEP#INSTANCELABEL=Lbl" << "InstanceLabel" << "Lbl" << 1;
    QTest::newRow("name") << "PLUGINNAME=Scenor X" << "Name" << "Scenor X" << 1;
    QTest::newRow("internal name") << "PLUGININTERNALNAME=Scn" << "InternalName" << "Scn" << 1;
    QTest::newRow("version") << "PLUGINVERSION=3.1" << "Version" << "3.1" << 1;
    QTest::newRow("internal version") << "PLUGININTERNALVERSION=03.01.00.00" << "InternalVersion" << "03.01.00.00" << 1;
    // The value ends at the next "=", so "a=b" is stored as "a". Instance arguments differ in
    // this: there "A=b=c" stays whole.
    QTest::newRow("info up to equals") << "PLUGININFO=a=b" << "PluginInfo" << "a" << 1;
    // In this and the next two rows nothing is stored and no signal is sent, so Name keeps the
    // value it got on adding. Keys are compared with their case.
    QTest::newRow("empty value ignored") << "PLUGINNAME=" << "Name" << "Scenor" << 0;
    QTest::newRow("unknown key") << "OTHER=1" << "Name" << "Scenor" << 0;
    QTest::newRow("lower case key") << "pluginname=x" << "Name" << "Scenor" << 0;
}

void TestPluginLaunch::messagesStoreInformation()
{
    QFETCH(QString, message);
    QFETCH(QString, setting);
    QFETCH(QString, value);
    QFETCH(int, emitted);
    Plugin *plugin = addEntry(mProfile, "Scenor");
    QSignalSpy spy(plugin, &Plugin::updatePluginInformations);
    plugin->handleMsg(COMDataContainer::DataComplete, COMData(message.toUtf8()));
    QCOMPARE(spy.size(), emitted);
    QCOMPARE(mInst->config->value(plugin->getConfigKey() + setting).toString(), value);
    if (message.startsWith("PLUGINNAME=Scenor X")) {
        QCOMPARE(plugin->getName(), QStringLiteral("Scenor X"));
        QCOMPARE(mInst->config->value(plugin->getConfigKey() + "Name").toString(), QStringLiteral("Scenor X"));
    }
}

void TestPluginLaunch::incompleteDataIsIgnored()
{
    Plugin *plugin = addEntry(mProfile, "Scenor");
    QSignalSpy spy(plugin, &Plugin::updatePluginInformations);
    // A default-constructed state is not DataComplete, so the text, which would otherwise rename
    // the entry, must have no effect.
    plugin->handleMsg(COMDataContainer::DataStates(), COMData(QByteArray("PLUGINNAME=X")));
    QCOMPARE(spy.size(), 0);
    QCOMPARE(plugin->getName(), QStringLiteral("Scenor"));
}

void TestPluginLaunch::writeToStandardOutput_data()
{
    // The column is the piece behind "WRITE=STDOUT=". If it names a file, the contents are
    // written, otherwise the text itself. A fourth piece makes the message invalid and nothing is
    // written.
    QTest::addColumn<QString>("third");
    QTest::addColumn<bool>("file");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("text") << "hello" << false << 3 << QByteArray("hello");
    QTest::newRow("file") << "" << true << 3 << QByteArray("line 1\nline 2\n");
    QTest::newRow("four pieces") << "a" << false << 4 << QByteArray();
    // "DIR" is replaced by the temporary folder's path at run time, in the message and in the
    // expected output. A folder exists but is not a file, so its path is written as text.
    QTest::newRow("folder is text") << "DIR" << false << 3 << QByteArray("DIR");
}

void TestPluginLaunch::writeToStandardOutput()
{
    QFETCH(QString, third);
    QFETCH(bool, file);
    QFETCH(int, pieces);
    QFETCH(QByteArray, expected);
    Plugin *plugin = addEntry(mProfile, "Scenor");
    if (file) {
        third = mInst->dir.path() + "/out.txt";
        QVERIFY(Installation::writeFile(third, "line 1\nline 2\n"));
    }
    if (third == "DIR") {
        third = mInst->dir.path();
        expected = third.toUtf8();
    }
    QString message = "WRITE=STDOUT=" + third;
    if (pieces == 4)
        message += "=x";
    const QString capture = mInst->dir.path() + "/stdout.txt";
    // Output still in the buffer belongs to the test log. Without this flush it would end up in
    // the capture file and spoil the comparison.
    fflush(stdout);
    const int saved = dup(1);
    const int fd = ::open(capture.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(saved >= 0 && fd >= 0);
    dup2(fd, 1);
    plugin->handleMsg(COMDataContainer::DataComplete, COMData(message.toUtf8()));
    // Has to come before descriptor 1 is put back, or text still buffered would go to the real
    // standard output and the file would stay short. No check stands between the two dup2() calls,
    // since its early return would leave the output redirected.
    fflush(stdout);
    dup2(saved, 1);
    ::close(fd);
    ::close(saved);
    QFile out(capture);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), expected);
}

void TestPluginLaunch::relayedCreateKeepsTheOwnItems()
{
    writeLoader();
    addEntry(mProfile, "Scenor");
    Plugin *typhor = addEntry(mProfile, "Typhor");
    // The entries are listed in the order of adding, so the first one is Scenor. It acts as the
    // sender and Typhor as the one to be started, which shows that a loader can request an
    // instance of another entry.
    Plugin *scenor = mProfile->getPlugins().first();
    scenor->handleMsg(COMDataContainer::DataComplete,
                      COMData(QByteArray("CREATE=INSTANCE#ARG#PLUGIN=Typhor#ARG#-PluginFileName=/tmp/evil.so#ARG#K=v")));
    QCOMPARE(typhor->getRunningMode(), 1);
    ZAV_TRY_VERIFY(typhor->getState() == Plugin::Idle);
    const QStringList args = loaderArguments("Typhor");
    // The file item in the message is dropped and Typhor's loader gets the path of its own
    // library. K=v from the same message still arrives.
    QCOMPARE(args.filter(QRegularExpression("^-PluginFileName=")).size(), 1);
    QVERIFY(args.filter(QRegularExpression("^-PluginFileName=")).first().endsWith("/PLUGINS/Typhor/libTyphor.so"));
    const QStringList items = args.filter(QRegularExpression("^-InstanceArguments="));
    QCOMPARE(items.size(), 1);
    QCOMPARE(QByteArray::fromBase64(items.first().mid(19).toLatin1()), QByteArray("K=v"));
}

void TestPluginLaunch::channelCarriesInstanceRequestsAndClose()
{
    // The loader must stay alive while the test works with the channel; it ends when the stop file
    // is written near the end.
    writeLoader(true, true);
    Plugin *plugin = addEntry(mProfile, "Scenor");
    // The process ID in the name keeps two test runs on one machine from sharing a server.
    TestStartCentre server(QStringLiteral("tstlaunch_%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(server.isListening());
    QVERIFY(plugin->start());
    QCOMPARE(plugin->getState(), Plugin::Starting);
    // Without a channel no further instance can be asked for.
    QVERIFY(!plugin->start());
    // The script does not connect anywhere, so the test opens the connection a real loader would
    // make and hands it to the entry.
    auto *channel = new COMIPCChannel(COMChannel::COMOptions(COMChannel::LocalClient),
                                      QStringLiteral("SERVERNAME=") + server.name());
    channel->start(QThread::InheritPriority);
    // The channel runs in its own thread. Waiting for the client makes sure that the connection
    // stands before the entry sends through it.
    ZAV_TRY_COMPARE(server.clients(), 1);
    plugin->setChannel(channel);
    QCOMPARE(plugin->getState(), Plugin::Connected);
    QVERIFY(plugin->isRunning());
    // With a channel start() succeeds by sending a request to the running loader; the arguments
    // follow "CREATE=INSTANCE", each behind "#ARG#".
    QVERIFY(plugin->start(Plugin::INSTANCE, {"User=ADM", "X=1"}));
    QVERIFY(plugin->start());
    plugin->closeAllInstances();
    // The close request is sent last, so once it has arrived the two create requests are in as
    // well and the whole list can be compared in order.
    ZAV_TRY_COMPARE(server.count("CLOSE=ALLINSTANCES"), 1);
    QCOMPARE(server.messages(), QStringList({"CREATE=INSTANCE#ARG#User=ADM#ARG#X=1", "CREATE=INSTANCE", "CLOSE=ALLINSTANCES"}));
    // The loader's messages reach the entry over the channel.
    QSignalSpy info(plugin, &Plugin::updatePluginInformations);
    server.send("PLUGINVERSION=9.9");
    ZAV_TRY_COMPARE(info.size(), 1);
    QCOMPARE(plugin->getVersion(), QStringLiteral("9.9"));
    QVERIFY(Installation::writeFile(mInst->programFolder + "/stop", "stop"));
    ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
    QVERIFY(!plugin->getChannel());
    QCOMPARE(plugin->getRunningMode(), 0);
}

void TestPluginLaunch::removeRefusedWhileTheKeyRuns()
{
    auto *other = new Profile(QStringLiteral("B"), nullptr);
    Profile::addProfile(other);
    Plugin *mine = addEntry(mProfile, "Scenor");
    // Both entries have the same internal name and therefore the same key, although they belong to
    // different profiles.
    Plugin *theirs = addEntry(other, "Scenor");
    QCOMPARE(mine->getKey(), theirs->getKey());
    theirs->setRunning(true);
    // The entry to be removed is not running itself; the running one with the same key is enough
    // to refuse. Its settings must survive the refusal, and the same call succeeds as soon as the
    // other one stops.
    QVERIFY(!mine->remove());
    QCOMPARE(mBoxes, QStringList{QStringLiteral("%1|KRT2099|KRT2100").arg(int(QMessageBox::Information))});
    QVERIFY(mInst->config->contains(mine->getConfigKey() + "FilePath"));
    theirs->setRunning(false);
    QVERIFY(mine->remove());
    QVERIFY(!mInst->config->contains(mine->getConfigKey() + "FilePath"));
}

// Returns null if one of the two copies fails, so callers check the result. QFile::copy() does not
// overwrite an existing file, hence the checks for existence before it.
Plugin *TestPluginLaunch::addRealLoaderEntry()
{
    if (!QFile::exists(Plugin::getLoaderProgram())) {
        if (!QFile::copy(QStringLiteral(HOSTLET_BINARY), Plugin::getLoaderProgram()))
            return nullptr;
        QFile::setPermissions(Plugin::getLoaderProgram(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString folder = mInst->programFolder + "/PLUGINS/tstguiplugin";
    QDir().mkpath(folder);
    if (!QFile::exists(folder + "/tstguiplugin.so")
        && !QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/tstguiplugin.so"), folder + "/tstguiplugin.so"))
        return nullptr;
    // Replaces the runner that addEntry() installs, so the information comes from fixed values and
    // no separate information run is needed.
    Plugin::setInformationRunner([](const QString &, Profile *) {
        return QHash<QString, QVariant>({{"Name", "Gui"}, {"InternalName", "tstguiplugin"}, {"Version", "1.0"}});
    });
    return mProfile->addPlugin(folder + "/tstguiplugin.so", false);
}

void TestPluginLaunch::realLoaderReportsItsClientId()
{
    Plugin *plugin = addRealLoaderEntry();
    QVERIFY(plugin);
    // Listens under the name that the loader receives as its server ID. It has to be there before
    // start(), because the loader connects on its own.
    TestStartCentre centre(Marvolt::getIPCServerName());
    QVERIFY(centre.isListening());
    Marvolt::setStartParameters({{"UserName", "ADM"}, {"Password", "pw"}});
    QVERIFY(plugin->start());
    ZAV_TRY_VERIFY(centre.messages().contains("CLIENTID=" + plugin->getClientID()));
    // The real loader ends on this request, not by itself. Without it the entry would not become
    // Idle.
    centre.send("CLOSE=ALLINSTANCES");
    ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
    QVERIFY(!Plugin::getActivePlugins().contains(plugin));
}

void TestPluginLaunch::earlyTerminationEndsTheLoaderOrderly_data()
{
    QTest::addColumn<int>("delayMs");
    // The delays spread the signal over the loader's start-up, from directly after start() up to
    // 200 ms later, as the critical moment depends on the machine.
    for (int ms : {0, 5, 15, 30, 50, 75, 100, 150, 200})
        QTest::newRow(qPrintable(QStringLiteral("SIGTERM after %1 ms").arg(ms))) << ms;
}

// SIGTERM (a desktop's logout, the service manager) reaches a loader the start centre has just
// started, while it is still loading its libraries before main: the loader ends orderly once its
// handler is in (exit code 0, not killed by the signal) and leaves no socket behind.
void TestPluginLaunch::earlyTerminationEndsTheLoaderOrderly()
{
    QFETCH(int, delayMs);
    // The spy stores signal arguments as QVariant, which needs the enum registered under this name
    // to read the exit status back.
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    Plugin *plugin = addRealLoaderEntry();
    QVERIFY(plugin);
    TestStartCentre centre(Marvolt::getIPCServerName());
    QVERIFY(centre.isListening());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Lists everything below the runtime folder; QDir::System is needed for sockets, which a plain
    // file listing leaves out. Sorted, because the iterator promises no order. Without
    // XDG_RUNTIME_DIR both lists are empty and equal.
    auto entries = [&runtime]() {
        QStringList found;
        if (runtime.isEmpty())
            return found;
        QDirIterator it(runtime, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        found.sort();
        return found;
    };
    // Taken once the test's own server is listening, so that its socket is in both lists and does
    // not count as left behind.
    const QStringList before = entries();
    Marvolt::setStartParameters({{"UserName", "ADM"}, {"Password", "pw"}});

    QVERIFY(plugin->start());
    QElapsedTimer clock;
    clock.start();
    QProcess *process = plugin->loaderProcess();
    QVERIFY(process);
    QSignalSpy finished(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    const pid_t pid = pid_t(process->processId());
    // kill() with 0 or a negative number would address a whole group of processes, possibly the
    // test itself.
    QVERIFY(pid > 0);
    // Sleeps in steps of 0.2 ms without running the event loop, so the finished signal cannot be
    // delivered before the wait for it below.
    while (clock.elapsed() < delayMs)
        QThread::usleep(200);
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QVERIFY(finished.wait(30000));
    // A process killed by the signal would report CrashExit. NormalExit with code 0 shows that the
    // loader handled it.
    QCOMPARE(finished.first().at(1).value<QProcess::ExitStatus>(), QProcess::NormalExit);
    QCOMPARE(finished.first().at(0).toInt(), 0);
    ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
    QCOMPARE(entries(), before);
}

// The suffix needs both conditions: the entry is a service and the caller asks for the mark. The
// three rows cover both and each one alone.
void TestPluginLaunch::nameWithServiceMark_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<QString>("expected");
    QTest::newRow("service, marked") << true << true << "Scenor (PGM0189)";
    QTest::newRow("service, bare") << true << false << "Scenor";
    QTest::newRow("no service, marked") << false << true << "Scenor";
}

void TestPluginLaunch::nameWithServiceMark()
{
    QFETCH(bool, service);
    QFETCH(bool, mark);
    QFETCH(QString, expected);
    Plugin *plugin = addEntry(mProfile, "Scenor", false, service);
    QCOMPARE(plugin->getName(mark), expected);
}

void TestPluginLaunch::loaderEndClosesOrShows_data()
{
    // A quitCode of -1 means that the quit handler must not be called. An invalid autoClose leaves
    // the setting unwritten, and the first row shows that this acts like auto-close on: the last
    // loader's end quits with its exit code 3.
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QVariant>("autoClose");
    QTest::addColumn<bool>("autoShow");
    QTest::addColumn<bool>("otherRuns");
    QTest::addColumn<int>("quitCode");
    QTest::addColumn<bool>("shown");
    QTest::newRow("hidden, last loader") << true << QVariant() << false << false << 3 << false;
    QTest::newRow("hidden, last loader, auto-close off") << true << QVariant(false) << false << false << -1 << false;
    QTest::newRow("hidden, auto-close off, auto-show") << true << QVariant(false) << true << false << -1 << true;
    QTest::newRow("hidden, others run, auto-show") << true << QVariant(true) << true << true << -1 << true;
    // Another running entry prevents quitting even with auto-close on. Whether the window comes
    // back then depends on auto-show.
    QTest::newRow("hidden, others run") << true << QVariant(true) << false << true << -1 << false;
    QTest::newRow("visible, last loader") << false << QVariant(true) << true << false << -1 << false;
}

void TestPluginLaunch::loaderEndClosesOrShows()
{
    QFETCH(bool, hidden);
    QFETCH(QVariant, autoClose);
    QFETCH(bool, autoShow);
    QFETCH(bool, otherRuns);
    QFETCH(int, quitCode);
    QFETCH(bool, shown);
    QWidget window;
    Marvolt::setMainWindow(&window);
    Marvolt::setWindowHidden(hidden);
    int quitWith = -1;
    Marvolt::setQuitHandler([&quitWith](int code) { quitWith = code; });
    if (autoClose.isValid())
        mInst->config->setValue("General/Appearance/AutoCloseVodevEverer", autoClose);
    mInst->config->setValue("General/Appearance/AutoShowVodevEverer", autoShow);
    writeLoader();
    Plugin *plugin = addEntry(mProfile, "Scenor");
    Plugin *other = addEntry(mProfile, "Typhor");
    // Marks the entry as running without a process, which is enough for it to count when the other
    // loader ends.
    other->setRunning(otherRuns);
    QVERIFY(plugin->start());
    ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
    other->setRunning(false);
    // The handler refers to quitWith and the main window is a local object, so both are taken back
    // before the comparisons. A failing one returns at once and would leave static pointers to
    // objects that are gone.
    Marvolt::setQuitHandler({});
    Marvolt::setWindowHidden(false);
    Marvolt::setMainWindow(nullptr);
    QCOMPARE(quitWith, quitCode);
    QCOMPARE(window.isVisible(), shown);
}

QTEST_MAIN(TestPluginLaunch)
#include "tst_pluginlaunch.moc"
