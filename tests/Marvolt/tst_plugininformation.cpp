// The plug-in information of the start centre: the information run of the program folder's
// loader against a private server (real Hostlet with the test plug-ins, and a stand-in loader
// that answers only in part or not at all), the cache file beside the plug-in, the catalogue
// icon, and the configuration request of an entry.

#include "processtree.h"
#include "startcentretestsupport.h"
#include "teststartcentre.h"

#include "comipcchannel.h"

#include <signal.h>

#include <QSignalSpy>
#include <QtTest>
#include "testsupport.h"

using StartCentreTest::Installation;

class TestPluginInformation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void informationArguments_data();
    void informationArguments();
    void informationRunOfTheTestPlugins_data();
    void informationRunOfTheTestPlugins();
    void cacheIsReadBack_data();
    void cacheIsReadBack();
    void catalogueIcon_data();
    void catalogueIcon();
    void partialAndMissingAnswers_data();
    void partialAndMissingAnswers();
    void initPluginKeepsValuesWithoutAnswer();
    void newEntryTakesTheNextFreeNumber();
    void editStartsALoaderOrAsksTheRunningOne();

private:
    // Both install functions return the path of the copy, or an empty string when copying failed,
    // so callers check the result before going on.
    QString installLoader(const QString &binary);
    QString installTestPlugin(const QString &name);
    QString fakeLoaderPid() const;
    // Shared by all rows, unlike mInst: XDG_RUNTIME_DIR points here from initTestCase() on, so the
    // folder has to outlive each installation.
    QTemporaryDir mRuntime;
    std::unique_ptr<Installation> mInst;
    // Replaced by init() for every row and registered with Profile::addProfile(); a pointer kept
    // from an earlier row is not the current profile.
    Profile *mProfile = nullptr;
};

void TestPluginInformation::initTestCase()
{
    QVERIFY(mRuntime.isValid());
    // A runtime directory has to belong to its user alone; Qt complains about XDG_RUNTIME_DIR when
    // group or others have access.
    QFile::setPermissions(mRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime.path()));
    // QTEST_MAIN has created the application before this function runs, so the variable no longer
    // changes the platform of the test itself. It matters for processes started later that inherit
    // this environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// QtTest calls this before every data row, not once per test function, so no row finds files or
// settings of the one before in its installation.
void TestPluginInformation::init()
{
    mInst = std::make_unique<Installation>();
    Marvolt::setStartParameters({});
    Marvolt::setLanguage(QStringLiteral("ENU"));
    mProfile = new Profile(QStringLiteral("A"), nullptr);
    Profile::addProfile(mProfile);
    mProfile->setProfileName(QStringLiteral("Prod"));
    mProfile->setVersion(QStringLiteral("V2"));
    // Says Ok whatever the icon, texts and buttons are, so that no row waits for somebody to press
    // a button.
    Marvolt::setMessageAnswer([](QMessageBox::Icon, const QString &, const QString &, QMessageBox::StandardButtons) {
        return QMessageBox::Ok;
    });
}

void TestPluginInformation::cleanup()
{
    if (QTest::currentTestFailed()) {
        // Has to come before mInst.reset() below, which would otherwise remove the folder with the
        // files needed to look into the failure.
        mInst->dir.setAutoRemove(false);
        qInfo() << "installation kept:" << mInst->dir.path();
    }
    // The list is taken once and then worked through, so a plug-in that becomes idle during a wait
    // does not change what is looped over. The installation is given up only after these waits.
    const QList<Plugin *> running = Plugin::getActivePlugins();
    for (Plugin *plugin : running)
        ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
    // Rows set limits between 1000 and 20000; left in place, a short one would cut off the loader
    // of a later row that expects an answer.
    Plugin::setInformationRunLimits(0, 0);
    Marvolt::setMessageAnswer({});
    Marvolt::setLanguage(QString());
    qunsetenv("FAKE_LOADER_MODE");
    qunsetenv("FAKE_LOADER_REPLY");
    qunsetenv("ZAV_TEST_EVENT_FILE");
    mInst.reset();
}

QString TestPluginInformation::installLoader(const QString &binary)
{
    const QString loader = Plugin::getLoaderProgram();
    // QFile::copy() does not overwrite, so without this a second call in one installation would
    // fail.
    QFile::remove(loader);
    if (!QFile::copy(binary, loader))
        return QString();
    QFile::setPermissions(loader, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return loader;
}

// Folder and file carry the plug-in's name: tstguiplugin becomes
// PLUGINS/tstguiplugin/tstguiplugin.so below the program folder. The information run's cache is
// expected in the same folder.
QString TestPluginInformation::installTestPlugin(const QString &name)
{
    const QString folder = mInst->programFolder + "/PLUGINS/" + name;
    QDir().mkpath(folder);
    const QString file = folder + "/" + name + ".so";
    QFile::remove(file);
    if (!QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/") + name + ".so", file))
        return QString();
    return file;
}

QString TestPluginInformation::fakeLoaderPid() const
{
    QFile file(mInst->programFolder + "/fakeloader.pid");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

void TestPluginInformation::informationArguments_data()
{
    QTest::addColumn<bool>("withProfile");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("count");
    // Without a profile the fixed arguments take places 0 to 9 and the command place 10, which
    // makes 11. A profile puts five more before the command, at 10 to 14, which makes 16. A prefix
    // changes no count, because -ConfigPrefix= is passed even when empty.
    QTest::newRow("no profile") << false << "" << 11;
    QTest::newRow("profile") << true << "" << 16;
    QTest::newRow("profile and prefix") << true << "T1" << 16;
}

void TestPluginInformation::informationArguments()
{
    QFETCH(bool, withProfile);
    QFETCH(QString, prefix);
    QFETCH(int, count);
    if (!prefix.isEmpty())
        Marvolt::setStartParameters({{"ConfigPrefix", prefix}});
    const QString file = mInst->installPlugin("Scenor", "libScenor.so");
    const QStringList args = Plugin::getInformationArguments(file, withProfile ? mProfile : nullptr);
    QCOMPARE(args.size(), count);
    // Canonical on both sides: where the temporary folder is reached through a symbolic link, the
    // plain path would differ from the one in the arguments.
    const QString pluginFolder = QFileInfo(file).canonicalPath();
    QCOMPARE(args.at(0), "-PluginFileName=" + QFileInfo(file).canonicalFilePath());
    QCOMPARE(args.at(1), QStringLiteral("-PluginName=Scenor"));
    QCOMPARE(args.at(2), "-IPCServerID=" + Marvolt::getIPCServerName() + "_PLUGININFO");
    QCOMPARE(args.at(3), QStringLiteral("-IPCClientID=4711"));
    QCOMPARE(args.at(4), QStringLiteral("-StartMode=PLUGIN"));
    QCOMPARE(args.at(7), "-ConfigPrefix=" + prefix);
    QCOMPARE(args.at(8), "-RUVEREPluginPath=" + pluginFolder + "/");
    QCOMPARE(args.at(9), QStringLiteral("-Language=ENU"));
    // The command is looked up with last() because its place depends on the profile: 10 without
    // one, 15 with one.
    QCOMPARE(args.last(), QStringLiteral("-IPCComand=REQUEST=PLUGININFORMATION#SEP#EXIT"));
    if (withProfile) {
        QCOMPARE(args.at(10), "-InstanceConfigPath=" + mProfile->getConfigPath() + "/");
        QCOMPARE(args.at(13), QStringLiteral("-Version=V2"));
        QCOMPARE(args.at(14), QStringLiteral("-ProfileName=Prod"));
    }
    // A plug-in file outside the plug-in and profiles folders is never handed to a loader.
    const QString outside = mInst->dir.path() + "/elsewhere/libScenor.so";
    // The file is really written, so a missing file cannot be the reason why both calls come back
    // empty.
    QDir().mkpath(QFileInfo(outside).absolutePath());
    QVERIFY(Installation::writeFile(outside, "x"));
    QVERIFY(Plugin::getInformationArguments(outside, nullptr).isEmpty());
    QVERIFY(Plugin::loadPluginInformation("libScenor.so", outside, true, nullptr).isEmpty());
}

void TestPluginInformation::informationRunOfTheTestPlugins_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QVariantHash>("expected");
    // The whole hash is compared, so a key too many fails as well as a missing one. The umlauts
    // show that the text survives the way from loader to start centre and through the cache as
    // UTF-8.
    QTest::newRow("gui plug-in") << "tstguiplugin"
                                 << QVariantHash{{"Name", "Test GUI Plugin"},
                                                 {"InternalName", "tstguiplugin"},
                                                 {"Version", "Version 1.2.3.4 (test)"},
                                                 {"InternalVersion", "01.02.03.04"},
                                                 {"PluginInfo", QString::fromUtf8("Plugin for tests: äöü")},
                                                 {"InstanceLabel", "Label  noargs"},
                                                 {"PluginType", "GUI"},
                                                 {"PluginIcon", "aWNvbg=="}};
    // No InstanceLabel is expected here, not even an empty one, whereas PluginIcon is present but
    // empty: the catalogue written by the test has an entry for tstguiplugin only.
    QTest::newRow("service plug-in") << "tstserviceplugin"
                                     << QVariantHash{{"Name", "Test Service Plugin"},
                                                     {"InternalName", "tstserviceplugin"},
                                                     {"Version", "2.0"},
                                                     {"InternalVersion", "02.00.00.00"},
                                                     {"PluginInfo", "#TR#PGM0001##"},
                                                     {"PluginType", "SERVICE"},
                                                     {"PluginIcon", ""}};
}

void TestPluginInformation::informationRunOfTheTestPlugins()
{
    QFETCH(QString, plugin);
    QFETCH(QVariantHash, expected);
    QVERIFY(!installLoader(QStringLiteral(HOSTLET_BINARY)).isEmpty());
    const QString file = installTestPlugin(plugin);
    QVERIFY(!file.isEmpty());
    QVERIFY(Installation::writeFile(mInst->programFolder + "/ZAVPLUGIN_CFG.xml",
                                    "<R><Plugin name=\"tstguiplugin\">aWNvbg==</Plugin></R>"));
    const QString fileName = QFileInfo(file).fileName();
    // With true as third argument the loader is run; with false, as in the second call below, the
    // cache is read.
    const QHash<QString, QVariant> info = Plugin::loadPluginInformation(fileName, file, true, mProfile);
    QCOMPARE(info, expected);
    // The cache beside the plug-in gives the same back, without a loader.
    const QString cache = QFileInfo(file).absolutePath() + "/" + plugin + "_PLUGININFO.xml";
    QVERIFY(QFileInfo::exists(cache));
    QFile written(cache);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readLine().startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>"));
    // With the loader gone, the second call can take its values only from the cache.
    QFile::remove(Plugin::getLoaderProgram());
    QCOMPARE(Plugin::loadPluginInformation(fileName, file, false, nullptr), expected);
}

void TestPluginInformation::cacheIsReadBack_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QVariantHash>("expected");
    // The test writes a catalogue entry for Scenor in every row, so a cache without a PluginIcon
    // element gets the icon from there.
    QTest::newRow("empty cache: the catalogue icon only") << QByteArray() << QVariantHash{{"PluginIcon", "aWNvbg=="}};
    QTest::newRow("short version padded")
        << QByteArray("<PluginInfo><InternalVersion>1.6.10.24</InternalVersion><PluginIcon/></PluginInfo>")
        << QVariantHash{{"InternalVersion", "01.06.10.24"}, {"PluginIcon", ""}};
    QTest::newRow("eleven characters kept")
        << QByteArray("<PluginInfo><InternalVersion>01.06.10.24</InternalVersion><PluginIcon>x</PluginIcon></PluginInfo>")
        << QVariantHash{{"InternalVersion", "01.06.10.24"}, {"PluginIcon", "x"}};
    // Padding needs four parts, so 1.6.10 stays as it is. An element of unknown name is passed on
    // under that name.
    QTest::newRow("three parts kept")
        << QByteArray("<PluginInfo><InternalVersion>1.6.10</InternalVersion><Other>o</Other></PluginInfo>")
        << QVariantHash{{"InternalVersion", "1.6.10"}, {"Other", "o"}, {"PluginIcon", "aWNvbg=="}};
    // Content that cannot be parsed counts as a cache without values, not as an error.
    QTest::newRow("no xml") << QByteArray("no xml at all")
                                << QVariantHash{{"PluginIcon", "aWNvbg=="}};
}

void TestPluginInformation::cacheIsReadBack()
{
    QFETCH(QByteArray, content);
    QFETCH(QVariantHash, expected);
    const QString file = mInst->installPlugin("Scenor", "libScenor.so");
    QVERIFY(Installation::writeFile(mInst->programFolder + "/ZAVPLUGIN_CFG.xml",
                                    "<R><Plugin name=\"Scenor\">aWNvbg==</Plugin></R>"));
    QVERIFY(Installation::writeFile(QFileInfo(file).absolutePath() + "/Scenor_PLUGININFO.xml", content));
    QCOMPARE(Plugin::loadPluginInformation("libScenor.so", file, false, nullptr), expected);
}

void TestPluginInformation::catalogueIcon_data()
{
    QTest::addColumn<QByteArray>("catalogue");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("icon");
    // Entries are looked up by the file name without its suffix and, as the next row shows,
    // without a leading lib: Scenor.dll and libScenor.so both find Scenor.
    QTest::newRow("first of two entries") << QByteArray("<R><Plugin name=\"Scenor\">Zmlyc3Q=</Plugin>"
                                                       "<Plugin name=\"Scenor\">c2Vjb25k</Plugin></R>")
                                          << "Scenor.dll" << "Zmlyc3Q=";
    QTest::newRow("other elements skipped") << QByteArray("<R><Icon name=\"Scenor\">no</Icon>"
                                                         "<Plugin name=\"Scenor\">eWVz</Plugin></R>")
                                            << "libScenor.so" << "eWVz";
    QTest::newRow("case matters") << QByteArray("<R><Plugin name=\"scenor\">eWVz</Plugin></R>") << "Scenor.dll" << "";
    // An empty catalogue makes the test skip writing the file. A null string would pass as well,
    // since QCOMPARE treats null and empty QStrings as equal.
    QTest::newRow("no catalogue") << QByteArray() << "Scenor.dll" << "";
}

void TestPluginInformation::catalogueIcon()
{
    QFETCH(QByteArray, catalogue);
    QFETCH(QString, fileName);
    QFETCH(QString, icon);
    if (!catalogue.isEmpty())
        QVERIFY(Installation::writeFile(mInst->programFolder + "/ZAVPLUGIN_CFG.xml", catalogue));
    QCOMPARE(Plugin::loadCatalogueIcon(fileName), icon);
}

void TestPluginInformation::partialAndMissingAnswers_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QVariantHash>("expected");
    // An empty expected hash stands for a run without a usable answer; the test then also picks
    // the short reply limit and expects no cache file.
    QTest::newRow("never connects") << "noconnect" << "" << QVariantHash();
    QTest::newRow("connects, silent") << "silent" << "" << QVariantHash();
    QTest::newRow("client id only") << "half" << "" << QVariantHash();
    // INSTANCELABEL= has no value and PLUGININFO=x=y has a second equals sign; both items are
    // dropped while PLUGINNAME=A is kept. The missing type becomes GUI, and the icon is empty but
    // present.
    QTest::newRow("items without value or with equals")
        << "reply" << "PLUGINNAME=A#SEP#INSTANCELABEL=#SEP#PLUGININFO=x=y"
        << QVariantHash{{"Name", "A"}, {"PluginType", "GUI"}, {"PluginIcon", ""}};
    // The internal name Typhor turns the missing type into SERVICE instead of GUI. Keys are
    // matched by case, so pluginname=lower yields no Name.
    QTest::newRow("print manager without type")
        << "reply" << "PLUGININTERNALNAME=Typhor#SEP#pluginname=lower"
        << QVariantHash{{"InternalName", "Typhor"}, {"PluginType", "SERVICE"}, {"PluginIcon", ""}};
}

void TestPluginInformation::partialAndMissingAnswers()
{
    QFETCH(QString, mode);
    QFETCH(QString, reply);
    QFETCH(QVariantHash, expected);
    QVERIFY(!installLoader(QStringLiteral(FAKE_LOADER_BINARY)).isEmpty());
    qputenv("FAKE_LOADER_MODE", mode.toLatin1());
    qputenv("FAKE_LOADER_REPLY", reply.toUtf8());
    // Rows without an answer wait out the reply limit, so it is short there; rows with an answer
    // get a limit a loaded machine cannot miss.
    Plugin::setInformationRunLimits(20000, expected.isEmpty() ? 1500 : 20000);
    const QString file = mInst->installPlugin("Scenor", "libScenor.so");
    const QString cache = QFileInfo(file).absolutePath() + "/Scenor_PLUGININFO.xml";
    // The loader as this process sees it while the run waits (the run's own waits let timers of
    // this thread fire): a loader given no answer to wait for is ended when the limit runs out,
    // which on a busy machine may come before the stand-in has got as far as noting itself.
    const QString command = QStringLiteral("-IPCComand=REQUEST=PLUGININFORMATION#SEP#EXIT");
    // Declared before the timer on purpose: the timer's function holds references to both, and
    // locals are destroyed in reverse order, so the timer is gone first even when a failed
    // comparison leaves the function early.
    qint64 seenPid = 0;
    QStringList seenCommandLine;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        for (const qint64 child : ZavTest::processChildren(QCoreApplication::applicationPid())) {
            const QStringList words = ZavTest::processCommandLine(child);
            // This process may have other children, so the loader is recognised by its command
            // argument, not by being a child.
            if (words.contains(command)) {
                seenPid = child;
                seenCommandLine = words;
            }
        }
    });
    watch.start();
    QCOMPARE(Plugin::loadPluginInformation("libScenor.so", file, true, nullptr), expected);
    watch.stop();
    // A run without an answer must leave no cache, or later calls would read it as the plug-in's
    // information.
    QCOMPARE(QFileInfo::exists(cache), !expected.isEmpty());
    // The loader was started with the information command, and does not outlive the run: as seen
    // here, or as the stand-in noted itself (it does so before it connects; one that answers may
    // have ended before this thread looked).
    QFile args(mInst->programFolder + "/fakeloader.args");
    const bool noted = args.open(QIODevice::ReadOnly);
    QVERIFY2(noted || seenPid != 0, "the loader was neither seen nor noted");
    if (seenPid != 0)
        QVERIFY2(seenCommandLine.contains(command), qPrintable(seenCommandLine.join(QLatin1Char(' '))));
    if (noted)
        QVERIFY(args.readAll().contains(command.toLatin1() + '\n'));
    const qint64 pid = seenPid != 0 ? seenPid : fakeLoaderPid().toLongLong();
    // Keeps 0 away from the next call, where kill() would address the test's own process group
    // instead of the loader.
    QVERIFY(pid > 0);
    // Signal 0 sends nothing and only asks whether the process exists. A process that has ended
    // but was not yet waited for still exists to kill(), so the run must also have collected its
    // loader before returning.
    QVERIFY2(::kill(pid_t(pid), 0) != 0, qPrintable(QString::number(pid)));
}

void TestPluginInformation::initPluginKeepsValuesWithoutAnswer()
{
    QVERIFY(!installLoader(QStringLiteral(FAKE_LOADER_BINARY)).isEmpty());
    qputenv("FAKE_LOADER_MODE", "half");
    Plugin::setInformationRunLimits(20000, 1000);
    const QString file = mInst->installPlugin("Scenor", "libScenor.so");
    // Stands in for the information run while the entry is added, so the entry starts with known
    // values and no loader is needed yet.
    Plugin::setInformationRunner([](const QString &, Profile *) {
        return QHash<QString, QVariant>{{"Name", "Stored"}, {"Version", "1"}};
    });
    Plugin *plugin = mProfile->addPlugin(file, false);
    QVERIFY(plugin);
    Plugin::setInformationRunner({});
    QCOMPARE(plugin->getName(), QStringLiteral("Stored"));
    QVERIFY(!plugin->initPlugin());
    QCOMPARE(plugin->getName(), QStringLiteral("Stored"));
    // The settings are checked beside the object, since a run without an answer could spoil either
    // of them.
    QCOMPARE(mInst->config->value(plugin->getConfigKey() + "Name").toString(), QStringLiteral("Stored"));
    // A full answer replaces the values, the icon and the tool tip. It is waited for as long as
    // a loaded machine may need to start the loader and hear it (the short wait above only saves
    // the time of the answer that never comes).
    Plugin::setInformationRunLimits(20000, 20000);
    qputenv("FAKE_LOADER_MODE", "reply");
    qputenv("FAKE_LOADER_REPLY", "PLUGINNAME=Fresh#SEP#PLUGINVERSION=7#SEP#PLUGININFO=About");
    // A real image is needed here, because the entry's icon is checked by its size and not just by
    // its text.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    QVERIFY(Installation::writeFile(mInst->programFolder + "/ZAVPLUGIN_CFG.xml",
                                    "<R><Plugin name=\"Scenor\">" + png.toBase64() + "</Plugin></R>"));
    QVERIFY(plugin->initPlugin());
    QCOMPARE(plugin->getName(), QStringLiteral("Fresh"));
    QCOMPARE(mInst->config->value(plugin->getConfigKey() + "Version").toString(), QStringLiteral("7"));
    // The catalogue holds the icon as base64, the settings hold the decoded bytes, so the
    // comparison is with png itself.
    QCOMPARE(mInst->config->value(plugin->getConfigKey() + "PluginIcon").toByteArray(), png);
    QCOMPARE(plugin->getIcon().size(), QSize(4, 4));
    QVERIFY(plugin->getDescription().startsWith("<b>Fresh</b><br>"));
    QVERIFY(plugin->getDescription().endsWith(" 7<br><br>About"));
}

void TestPluginInformation::newEntryTakesTheNextFreeNumber()
{
    const QString file = mInst->installPlugin("Scenor", "Scenor.dll");
    // Only the settings know these two entries; no Plugin object exists for them. The next number
    // therefore has to come from the stored keys: 01 and 02 are taken, which leaves Scenor03.
    mInst->config->setValue(mProfile->getProfileKey() + "Plugins/Scenor01/FilePath", "PLUGINS/Scenor/Scenor.dll");
    mInst->config->setValue(mProfile->getProfileKey() + "Plugins/Scenor02/FilePath", "PLUGINS/Scenor/Scenor.dll");
    Plugin::setInformationRunner([](const QString &, Profile *) { return QHash<QString, QVariant>{{"Name", "S"}}; });
    Plugin *plugin = Plugin::addToProfile(mProfile, file, false);
    QVERIFY(plugin);
    QCOMPARE(plugin->getKey(), QStringLiteral("Scenor03"));
    // The absolute path given to addToProfile() is stored relative to the program folder, in the
    // same form as the two entries above.
    QCOMPARE(mInst->config->value(plugin->getConfigKey() + "FilePath").toString(), QStringLiteral("PLUGINS/Scenor/Scenor.dll"));
    // The entry was made through Plugin::addToProfile() directly, not through
    // mProfile->addPlugin(), and the test deletes it itself.
    delete plugin;
}

void TestPluginInformation::editStartsALoaderOrAsksTheRunningOne()
{
    // Without a loader: one is started for the configuration dialog, reports over the start
    // centre's server and ends.
    QVERIFY(!installLoader(QStringLiteral(HOSTLET_BINARY)).isEmpty());
    const QString file = installTestPlugin("tstguiplugin");
    const QString events = mInst->dir.path() + "/events.txt";
    qputenv("ZAV_TEST_EVENT_FILE", QFile::encodeName(events));
    // The name Gui differs from the one the real plug-in reports, so the later check for Test GUI
    // Plugin proves that the loader's report has arrived.
    Plugin::setInformationRunner([](const QString &, Profile *) {
        return QHash<QString, QVariant>{{"Name", "Gui"}, {"InternalName", "tstguiplugin"}};
    });
    Plugin *plugin = mProfile->addPlugin(file, false);
    QVERIFY(plugin);
    Marvolt window;
    // The server has to listen before edit() starts the loader, which reports to it.
    QVERIFY(window.createIPCServer());
    // Set up before edit(), so that a report arriving early is counted too.
    QSignalSpy information(plugin, &Plugin::updatePluginInformations);
    QVERIFY(plugin->edit());
    QCOMPARE(plugin->getRunningMode(), int(Plugin::PLUGIN));
    // The loader started for the dialog counts as running, so a second start is refused until the
    // entry is idle again.
    QVERIFY(!plugin->start());
    ZAV_TRY_VERIFY(information.size() >= 1);
    QCOMPARE(plugin->getName(), QStringLiteral("Test GUI Plugin"));
    ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);

    // A loader without a channel yet: nothing goes out.
    QVERIFY(!installLoader(QStringLiteral(FAKE_LOADER_BINARY)).isEmpty());
    qputenv("FAKE_LOADER_MODE", "noconnect");
    QVERIFY(plugin->start());
    QVERIFY(!plugin->edit());
    // Connected: the request goes over the channel.
    TestStartCentre centre(QStringLiteral("tstedit_%1").arg(QCoreApplication::applicationPid()));
    auto *channel = new COMIPCChannel(COMChannel::COMOptions(COMChannel::LocalClient),
                                      QStringLiteral("SERVERNAME=") + centre.name());
    channel->start(QThread::InheritPriority);
    // Waits for the connection before the entry gets the channel, so the request finds a receiver.
    ZAV_TRY_COMPARE(centre.clients(), 1);
    plugin->setChannel(channel);
    QVERIFY(plugin->edit());
    // The whole list is compared: exactly one message, so the refused edit() before has not been
    // sent late.
    ZAV_TRY_COMPARE(centre.messages(), QStringList{"CALL=CONFIGDIALOG"});
    // The stand-in notes its process id once it runs.
    ZAV_TRY_VERIFY(!fakeLoaderPid().isEmpty());
    // Read only after the wait above: an empty text would turn into 0, and kill() with 0 would end
    // the test's own process group.
    const QString pid = fakeLoaderPid();
    ::kill(pid.toInt(), SIGKILL);
    ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
}

// Needs the full application object and not the guiless one: the tests create the start centre's
// window and load icons.
QTEST_MAIN(TestPluginInformation)
#include "tst_plugininformation.moc"
