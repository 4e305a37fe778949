// The plug-in loader program as the start centre sees it: the real Hostlet binary started with
// argument sets, its exit codes, and its IPC vocabulary against a test start centre on a local
// socket. The test plug-ins report what the loader did to them in an event file.

#include "hostnamespace.h"
#include "teststartcentre.h"
#include "testsupport.h"
#include "zavconfig.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <signal.h>

namespace {

// Starts its program with SIGTERM held (blocked), as a parent may do: a SIGTERM sent right after
// the start stays pending until the program takes it, so it arrives at a known point however fast
// or slow the machine is.
class HeldTerminationProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        sigset_t termination;
        sigemptyset(&termination);
        sigaddset(&termination, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &termination, nullptr);
    }
};

const QString kInfoGui = QStringLiteral(
    "PLUGINNAME=Test GUI Plugin#SEP#PLUGININTERNALNAME=tstguiplugin#SEP#PLUGINVERSION=Version 1.2.3.4 (test)#SEP#"
    "PLUGININTERNALVERSION=01.02.03.04#SEP#PLUGININFO=Plugin for tests: äöü#SEP#INSTANCELABEL=Label A %1#SEP#"
    "PLUGINTYPE=%2");
const QString kAck = QStringLiteral("ACK=SYSTRAYENTRYCLICKED");

// Exit codes reach the parent as their low 8 bits.
int low8(int code)
{
    return code & 0xff;
}

} // namespace

class tst_Hostlet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void exitCodes_data();
    void exitCodes();
    void loadFailureInTheProfilesLanguage();
    void serviceThatDoesNotStartIsDeleted();
    void informationRunAnswersAndExitsZero_data();
    void informationRunAnswersAndExitsZero();
    void loaderReachesItsCentreAfterARename();
    void outgoingMessages();
    void creationRules();
    void stylesAndClosingAllInstances();
    void terminationRequestClosesTheWindows();
    void terminationRightAfterTheStart();
    void usageTimeoutBlocksCommands();
    void credentialsComeFromTheEnvironmentAndStayOutOfTheLog();
    void serviceInstanceRunsUntilItFinishes();

private:
    QStringList arguments(const QString &plugin, const QStringList &extra = QStringList(),
                          const QStringList &removed = QStringList()) const;
    std::unique_ptr<QProcess> startHostlet(const QStringList &arguments,
                                           const QProcessEnvironment &environment = QProcessEnvironment());
    std::unique_ptr<TestStartCentre> startCentre();
    QStringList events() const;
    bool hasEvent(const QString &line) const;
    // Sends a tray entry the plug-in ignores and waits for its answer: everything sent before
    // has been handled then.
    bool ping(TestStartCentre &centre);
    static int finish(QProcess &process);

    QTemporaryDir mRuntime;
    std::unique_ptr<QTemporaryDir> mWork;
    int mCentres = 0;
    int mPings = 0;
};

void tst_Hostlet::initTestCase()
{
    QVERIFY(mRuntime.isValid());
    QFile::setPermissions(mRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Server and loader meet in this folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime.path()));
    QVERIFY2(QFileInfo(QStringLiteral(HOSTLET_BINARY)).isExecutable(), HOSTLET_BINARY);
}

void tst_Hostlet::init()
{
    mWork = std::make_unique<QTemporaryDir>();
    QVERIFY(mWork->isValid());
}

void tst_Hostlet::cleanup()
{
    if (QTest::currentTestFailed()) {
        qInfo().noquote() << "events:" << events().join(QLatin1Char('\n'));
        mWork->setAutoRemove(false);
        qInfo() << "work folder kept:" << mWork->path();
    }
}

QStringList tst_Hostlet::arguments(const QString &plugin, const QStringList &extra, const QStringList &removed) const
{
    const QString work = mWork->path();
    QStringList list{
        QStringLiteral("-PluginFileName=") + plugin,
        QStringLiteral("-InstanceKey=A"),
        QStringLiteral("-StartMode=INSTANCE"),
        QStringLiteral("-GlobalConfigFile=") + work + QStringLiteral("/global.xml"),
        QStringLiteral("-GlobalConfigKey=Profile1"),
        QStringLiteral("-InstanceConfigPath=") + work,
        QStringLiteral("-InstanceLogPath=") + work + QStringLiteral("/log"),
        QStringLiteral("-ProfilePath=") + work,
        QStringLiteral("-ConfigPrefix=T"),
        QStringLiteral("-Language=ENU"),
        QStringLiteral("-RUVEREPluginPath=") + QStringLiteral(TEST_PLUGIN_DIR),
        QStringLiteral("-TestEventFile=") + work + QStringLiteral("/events.txt"),
    };
    for (const QString &key : removed) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&key](const QString &argument) { return argument.startsWith(key + QLatin1Char('=')); }),
                   list.end());
    }
    for (QString argument : extra)
        list << argument.replace(QStringLiteral("%WORK%"), work);
    return list;
}

std::unique_ptr<QProcess> tst_Hostlet::startHostlet(const QStringList &arguments, const QProcessEnvironment &environment)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString &key : environment.keys())
        env.insert(key, environment.value(key));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(mWork->path());
    process->start(QStringLiteral(HOSTLET_BINARY), arguments);
    return process;
}

std::unique_ptr<TestStartCentre> tst_Hostlet::startCentre()
{
    auto centre = std::make_unique<TestStartCentre>(
        QStringLiteral("Marvolt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++mCentres));
    return centre;
}

QStringList tst_Hostlet::events() const
{
    return QString::fromUtf8(ZavTest::readFile(mWork->path() + QStringLiteral("/events.txt")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool tst_Hostlet::hasEvent(const QString &line) const
{
    return events().contains(line);
}

bool tst_Hostlet::ping(TestStartCentre &centre)
{
    // An acknowledgement does not name the entry it answers, and one still on its way from an
    // earlier entry would end the wait too soon: the ping's own line in the event file tells
    // that everything sent before it has been handled.
    const QString entry = QStringLiteral("ping:%1").arg(++mPings);
    const int before = centre.count(kAck);
    centre.send(QStringLiteral("SYSTRAYENTRYCLICKED=") + entry);
    QElapsedTimer timer;
    timer.start();
    while ((centre.count(kAck) == before || !hasEvent(QStringLiteral("tray|") + entry)) && timer.elapsed() < 10000)
        QTest::qWait(10);
    return centre.count(kAck) > before && hasEvent(QStringLiteral("tray|") + entry);
}

int tst_Hostlet::finish(QProcess &process)
{
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return -1000;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000;
}

// ---------------------------------------------------------------------------------------------

void tst_Hostlet::exitCodes_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("event");

    const QStringList none;
    QTest::newRow("fewer than ten parameters show the usage and end with -3000")
        << "tstguiplugin" << none << QStringList{"-PluginFileName", "-RUVEREPluginPath", "-TestEventFile", "-Language"}
        << -3000 << "Please check the Application start parameter." << QString();
    QTest::newRow("ten parameters of any keys pass; without a plug-in file the load fails")
        << "tstguiplugin" << none << QStringList{"-PluginFileName", "-RUVEREPluginPath", "-TestEventFile"} << -1
        << "Zavira Plugin Loader Application:" << QString();
    QTest::newRow("a plug-in missing from the plug-in folder is not loaded")
        << "tstnothere" << none << none << -1 << "was not found in the plugin folder" << QString();
    QTest::newRow("a plug-in with another interface id is refused")
        << "tstwrongidplugin" << none << none << -1 << "does not implement the interface" << QString();
    QTest::newRow("a plug-in the dynamic linker refuses is not loaded")
        << "tstbrokenplugin" << none << none << -1 << "zavTestSymbolThatDoesNotExist" << QString();
    QTest::newRow("a plug-in outside the plug-in folder is refused")
        << "%WORK%/tstguiplugin.so" << none << none << -1 << "lies outside the plugin folder" << QString();
    QTest::newRow("a Windows file name finds the library; no requested instance ends with -1")
        << "tstguiplugin.dll" << QStringList{"-TestRequested=0"} << none << -1 << QString() << "init|";
    QTest::newRow("plugin mode without a command creates nothing")
        << "tstguiplugin" << QStringList{"-StartMode=plugin"} << none << -1 << QString() << "config|Profile1|Instances/A";
    QTest::newRow("an instance that finishes during its start ends with the deInit result")
        << "tstguiplugin" << QStringList{"-TestFinishInStart=1", "-TestDeInit=42"} << none << 42 << QString()
        << "finished|A";
    QTest::newRow("a maximum of no instances creates none")
        << "tstguiplugin" << QStringList{"-TestMax=0"} << none << -1 << QString() << "init|";
    QTest::newRow("a plug-in that returns no instance ends with -1")
        << "tstguiplugin" << QStringList{"-TestKind=null"} << none << -1 << "Could not create instance of plugin: tstguiplugin."
        << "create|A|null|noargs";
    QTest::newRow("an instance of neither kind is refused and deleted")
        << "tstguiplugin" << QStringList{"-TestKind=other"} << none << -1 << "as its interface is not valid!"
        << "deleted|other";
    QTest::newRow("an instance through an intermediate class is refused")
        << "tstguiplugin" << QStringList{"-TestKind=indirect"} << none << -1 << "as its interface is not valid!"
        << "create|A|indirect|noargs";
    QTest::newRow("an information-only run without a channel exits 0")
        << "tstguiplugin" << QStringList{"-StartMode=PLUGIN", "-IPCComand=REQUEST=PLUGININFORMATION#SEP#EXIT"} << none << 0
        << QString() << "deInit|0";
    QTest::newRow("a service instance that does not start ends with -1")
        << "tstserviceplugin" << QStringList{"-TestServiceStart=0"} << none << -1 << QString() << "servicestart|0";
}

void tst_Hostlet::exitCodes()
{
    QFETCH(QString, plugin);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, removed);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, event);

    if (plugin.startsWith(QLatin1String("%WORK%"))) {
        plugin.replace(QStringLiteral("%WORK%"), mWork->path());
        QVERIFY(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/tstguiplugin.so"), plugin));
    }
    auto process = startHostlet(arguments(plugin, extra, removed));
    QCOMPARE(finish(*process), low8(exitCode));
    const QString errors = QString::fromLocal8Bit(process->readAllStandardError());
    if (!message.isEmpty())
        QVERIFY2(errors.contains(message), qPrintable(errors));
    const QStringList seen = events();
    if (!event.isEmpty())
        QVERIFY2(std::any_of(seen.cbegin(), seen.cend(), [&event](const QString &line) { return line.startsWith(event); }),
                 qPrintable(seen.join(QLatin1Char('\n'))));
}

// Before any plug-in has set up a language, the loader's own failure box takes its words from the
// profile's language file: no bare text ids, and the path apart from the phrase before it.
void tst_Hostlet::loadFailureInTheProfilesLanguage()
{
    QVERIFY(QDir().mkpath(mWork->path() + QStringLiteral("/LANG")));
    QVERIFY(ZavTest::writeFile(mWork->path() + QStringLiteral("/LANG/zav_enu.xml"),
                               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ROOT>\n"
                               "  <KRT0533>The file cannot be opened:</KRT0533>\n  <KRT2053>Error</KRT2053>\n</ROOT>\n"));
    auto process = startHostlet(arguments(QStringLiteral("tstnothere"), {}, {}));
    QCOMPARE(finish(*process), low8(-1));
    const QString errors = QString::fromLocal8Bit(process->readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("Zavira Plugin Loader Application:Error: The file cannot be opened: "
                                            TEST_PLUGIN_DIR "/tstnothere")),
             qPrintable(errors));
    QVERIFY2(!errors.contains(QStringLiteral("KRT")), qPrintable(errors));
}

// The plug-in never finishes a service that did not start: the program deletes it before it ends.
void tst_Hostlet::serviceThatDoesNotStartIsDeleted()
{
    auto process = startHostlet(arguments(QStringLiteral("tstserviceplugin"), {QStringLiteral("-TestServiceStart=0")}, {}));
    QCOMPARE(finish(*process), low8(-1));
    const QStringList seen = events();
    QVERIFY2(seen.contains(QStringLiteral("servicestart|0")), qPrintable(seen.join(QLatin1Char('\n'))));
    QVERIFY2(seen.contains(QStringLiteral("servicedeleted")), qPrintable(seen.join(QLatin1Char('\n'))));
}

void tst_Hostlet::informationRunAnswersAndExitsZero_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("information");
    QTest::addColumn<QString>("event");

    const QString arguments = QString::fromLatin1(QByteArray("-InstanceKey=B").toBase64());
    QTest::newRow("the information of a GUI plug-in; the instance arguments have left the parameters")
        << "tstguiplugin" << "REQUEST=PLUGININFORMATION#SEP#EXIT" << QStringList{"-InstanceArguments=" + arguments}
        << kInfoGui.arg("noargs", "GUI") << "deInit|0";
    QTest::newRow("values in any case")
        << "tstguiplugin" << "REQUEST=plugininformation#SEP#Exit" << QStringList() << kInfoGui.arg("noargs", "GUI")
        << "deInit|0";
    QTest::newRow("a plug-in of both types reports SERVICE")
        << "tstguiplugin" << "REQUEST=PLUGININFORMATION#SEP#EXIT" << QStringList{"-TestPluginType=3"}
        << kInfoGui.arg("noargs", "SERVICE") << "deInit|0";
    QTest::newRow("a configuration request configures, answers and exits")
        << "tstguiplugin" << "CALL=CONFIGDIALOG#SEP#EXIT" << QStringList() << kInfoGui.arg("noargs", "GUI")
        << "configure|A|CONFIG";
    QTest::newRow("a service plug-in")
        << "tstserviceplugin" << "REQUEST=PLUGININFORMATION#SEP#EXIT" << QStringList()
        << "PLUGINNAME=Test Service Plugin#SEP#PLUGININTERNALNAME=tstserviceplugin#SEP#PLUGINVERSION=2.0#SEP#"
           "PLUGININTERNALVERSION=02.00.00.00#SEP#PLUGININFO=#TR#PGM0001###SEP#INSTANCELABEL=A#SEP#PLUGINTYPE=SERVICE"
        << "deInit|service";
}

void tst_Hostlet::informationRunAnswersAndExitsZero()
{
    QFETCH(QString, plugin);
    QFETCH(QString, command);
    QFETCH(QStringList, extra);
    QFETCH(QString, information);
    QFETCH(QString, event);

    auto centre = startCentre();
    QVERIFY(centre->isListening());
    extra << QStringLiteral("-StartMode=PLUGIN") << QStringLiteral("-IPCServerID=") + centre->name()
          << QStringLiteral("-IPCClientID=4711") << QStringLiteral("-IPCComand=") + command;
    auto process = startHostlet(arguments(plugin, extra));
    QCOMPARE(finish(*process), 0);
    // The client id first, no INITIPC in plugin mode, then the information.
    ZAV_TRY_COMPARE(centre->messages(), QStringList({QStringLiteral("CLIENTID=4711"), information}));
    const QStringList seen = events();
    QVERIFY2(seen.contains(event), qPrintable(seen.join(QLatin1Char('\n'))));
    QVERIFY(!std::any_of(seen.cbegin(), seen.cend(), [](const QString &line) { return line.startsWith("create|"); }));
}

// Without XDG_RUNTIME_DIR the sockets lie in a folder of this machine in the user's cache
// folder. A loader that the start centre starts after the machine got another host name (DHCP,
// hostnamectl, another network) still finds the start centre's socket there.
void tst_Hostlet::loaderReachesItsCentreAfterARename()
{
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    const QString temporary = cache.path() + QStringLiteral("/tmp");
    QVERIFY(QDir().mkpath(temporary));
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        if (savedCache.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", savedCache);
    });
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    auto centre = startCentre();
    QVERIFY(centre->isListening());

    QString why;
    QStringList command = ZavTest::underHostName(
        QStringLiteral("zav-renamed-host"), QStringLiteral(HOSTLET_BINARY),
        arguments(QStringLiteral("tstguiplugin"),
                  {QStringLiteral("-StartMode=PLUGIN"), QStringLiteral("-IPCServerID=") + centre->name(),
                   QStringLiteral("-IPCClientID=4711"),
                   QStringLiteral("-IPCComand=REQUEST=PLUGININFORMATION#SEP#EXIT")}),
        &why);
    if (command.isEmpty())
        QSKIP(qPrintable(why));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    // Qt's own stand-in runtime folder then goes here, not into the system's temporary folder.
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(mWork->path());
    process.start(command.takeFirst(), command);
    QCOMPARE(finish(process), 0);
    ZAV_TRY_COMPARE(centre->messages(),
                 QStringList({QStringLiteral("CLIENTID=4711"), kInfoGui.arg(QStringLiteral("noargs"), QStringLiteral("GUI"))}));
}

void tst_Hostlet::outgoingMessages()
{
    auto centre = startCentre();
    auto process = startHostlet(arguments(QStringLiteral("tstguiplugin"),
                                          {QStringLiteral("-IPCServerID=") + centre->name(), QStringLiteral("-IPCClientID=7"),
                                           QStringLiteral("-TestDeInit=9")}));
    ZAV_TRY_COMPARE(centre->messages(), QStringList({QStringLiteral("INITIPC"), QStringLiteral("CLIENTID=7")}));

    // An information request without EXIT leaves the process running; the instance arguments
    // are gone from the parameters by now.
    centre->send(QStringLiteral("REQUEST=PLUGININFORMATION"));
    ZAV_TRY_COMPARE(centre->count(kInfoGui.arg("noargs", "GUI")), 1);

    const QList<QPair<QString, QString>> tray{
        {QStringLiteral("balloon"), QStringLiteral("BALLOONMSG=Title#SEP#Text#SEP#2#SEP#7")},
        // Place markers inside the title and text are text, not places for the icon or the seconds.
        {QStringLiteral("balloon:Rate %3 of %1|%4 left, %2 done"),
         QStringLiteral("BALLOONMSG=Rate %3 of %1#SEP#%4 left, %2 done#SEP#2#SEP#7")},
        {QStringLiteral("systray:on"), QStringLiteral("SYSTRAY=ENABLE")},
        {QStringLiteral("systray:off"), QStringLiteral("SYSTRAY=DISABLE")},
        {QStringLiteral("addentry:Print queue"), QStringLiteral("ADDSYSTRAYENTRY=Print queue")},
        {QStringLiteral("removeentry:Print queue"), QStringLiteral("REMOVESYSTRAYENTRY=Print queue")},
        {QStringLiteral("showstrctr"), QStringLiteral("CALL=SHOWSTRCTR")},
        // A value holding "=" reaches the plug-in whole and goes out unchanged.
        {QStringLiteral("ipcaction:OPENPROFILE=a=b"), QStringLiteral("OPENPROFILE=a=b")},
    };
    int acks = 0;
    for (const auto &entry : tray) {
        centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=") + entry.first);
        ++acks;
        ZAV_TRY_COMPARE(centre->count(kAck), acks);
        QVERIFY2(centre->count(entry.second) == 1, qPrintable(centre->messages().join(QLatin1Char('\n'))));
        QVERIFY(hasEvent(QStringLiteral("tray|") + entry.first));
    }

    centre->send(QStringLiteral("LANGUAGE=DEU#CMD#language=FRA"));
    centre->send(QStringLiteral("CALL=CONFIGDIALOG"));
    // Commands without a value, without a key or without "=" are skipped; EXIT alone is no exit.
    centre->send(QStringLiteral("KEY=#CMD#=VALUE#CMD#NOTHING#CMD#REQUEST=EXIT"));
    QVERIFY(ping(*centre));
    QVERIFY(hasEvent(QStringLiteral("language|DEU")));
    QVERIFY(hasEvent(QStringLiteral("language|FRA")));
    QVERIFY(hasEvent(QStringLiteral("configure|A|CONFIG")));
    QCOMPARE(centre->count(kInfoGui.arg("noargs", "GUI")), 2);
    QCOMPARE(process->state(), QProcess::Running);

    centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=finishall"));
    QCOMPARE(finish(*process), 9);
}

void tst_Hostlet::creationRules()
{
    auto centre = startCentre();
    auto process = startHostlet(arguments(QStringLiteral("tstguiplugin"),
                                          {QStringLiteral("-IPCServerID=") + centre->name(), QStringLiteral("-IPCClientID=8"),
                                           QStringLiteral("-TestMax=3"), QStringLiteral("-TestDeInit=11")}));
    ZAV_TRY_COMPARE(centre->messages().size(), 2);

    // Creation arguments lie over the parameters.
    centre->send(QStringLiteral("CREATE=INSTANCE#ARG#-InstanceKey=B"));
    QVERIFY(ping(*centre));
    QVERIFY(hasEvent(QStringLiteral("create|B|gui|noargs")));

    // Two creations, yet one emission sends the information once.
    centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=updateinfo"));
    QVERIFY(ping(*centre));
    QCOMPARE(centre->count(kInfoGui.arg("noargs", "GUI")), 1);

    // While the first instance is not ready, the start centre's request is refused, an
    // instance's own request is not.
    centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=state:A:1"));
    centre->send(QStringLiteral("CREATE=INSTANCE#ARG#-InstanceKey=C"));
    centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=newsession:D"));
    QVERIFY(ping(*centre));
    QVERIFY(!hasEvent(QStringLiteral("create|C|gui|noargs")));
    QVERIFY(hasEvent(QStringLiteral("create|D|gui|noargs")));

    // Three instances live: the maximum is reached.
    centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=state:A:2"));
    centre->send(QStringLiteral("CREATE=INSTANCE#ARG#-InstanceKey=E"));
    QVERIFY(ping(*centre));
    QVERIFY(!hasEvent(QStringLiteral("create|E|gui|noargs")));

    // A finished instance leaves the list and is deleted; then there is room again. Keys are
    // matched whole: a key that merely contains CREATE creates nothing.
    centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=finish:B"));
    QVERIFY(ping(*centre));
    ZAV_TRY_VERIFY(hasEvent(QStringLiteral("deleted|B")));
    centre->send(QStringLiteral("XCREATE=INSTANCE#ARG#-InstanceKey=F"));
    centre->send(QStringLiteral("create=instance#ARG#-InstanceKey=G"));
    QVERIFY(ping(*centre));
    QVERIFY(!hasEvent(QStringLiteral("create|F|gui|noargs")));
    QVERIFY(hasEvent(QStringLiteral("create|G|gui|noargs")));
    QCOMPARE(process->state(), QProcess::Running);

    centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=finishall"));
    QCOMPARE(finish(*process), 11);
    QCOMPARE(events().filter(QStringLiteral("deInit|")), QStringList{QStringLiteral("deInit|11")});
}

void tst_Hostlet::stylesAndClosingAllInstances()
{
    auto centre = startCentre();
    auto process = startHostlet(arguments(QStringLiteral("tstguiplugin"),
                                          {QStringLiteral("-IPCServerID=") + centre->name(), QStringLiteral("-IPCClientID=9"),
                                           QStringLiteral("-TestDeInit=6")}));
    ZAV_TRY_COMPARE(centre->messages().size(), 2);
    const auto lastReport = [this] {
        const QStringList reports = events().filter(QRegularExpression(QStringLiteral("^report\\|")));
        return reports.isEmpty() ? QString() : reports.last();
    };

    // Both commands of one message apply, in order; a sheet holding "=" arrives whole.
    const QString sheet = QStringLiteral("QLabel[text=\"a=b\"] { color: red; }");
    centre->send(QStringLiteral("STYLE=Windows#CMD#STYLESHEET=") + sheet);
    centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=report"));
    QVERIFY(ping(*centre));
    QCOMPARE(lastReport(), QStringLiteral("report|styleSheet=%1|base=QWindowsStyle").arg(sheet));

    // An instance adds its own sheet (applied once its signal has been handled, queued); the
    // broadcast one comes first.
    centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=style:QWidget { margin: 1px; }"));
    QVERIFY(ping(*centre));
    centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=report"));
    QVERIFY(ping(*centre));
    QCOMPARE(lastReport(), QStringLiteral("report|styleSheet=%1QWidget { margin: 1px; }|base=QWindowsStyle").arg(sheet));

    // A style that does not exist here falls back; a new broadcast sheet keeps the instance's.
    centre->send(QStringLiteral("STYLE=windowsvista#CMD#STYLESHEET=QLabel { color: blue; }"));
    centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=report"));
    QVERIFY(ping(*centre));
    QCOMPARE(lastReport(),
             QStringLiteral("report|styleSheet=QLabel { color: blue; }QWidget { margin: 1px; }|base=QFusionStyle"));

    // Every window is asked as part of its main window's closing; the instance agrees and ends.
    centre->send(QStringLiteral("CLOSE=ALLINSTANCES"));
    QCOMPARE(finish(*process), 6);
    QVERIFY(hasEvent(QStringLiteral("close|A|4")));
    QVERIFY(hasEvent(QStringLiteral("finished|A")));
}

void tst_Hostlet::terminationRequestClosesTheWindows()
{
    auto centre = startCentre();
    auto process = startHostlet(arguments(QStringLiteral("tstguiplugin"),
                                          {QStringLiteral("-IPCServerID=") + centre->name(), QStringLiteral("-IPCClientID=12"),
                                           QStringLiteral("-TestDeInit=6")}));
    ZAV_TRY_COMPARE(centre->messages().size(), 2);
    QVERIFY(ping(*centre));
    // As a desktop's logout ends a loader: the windows close without a question (every session),
    // the instance ends, the plug-in's deInit runs, and the process reports success whatever
    // deInit returns.
    process->terminate();
    QCOMPARE(finish(*process), 0);
    QVERIFY(hasEvent(QStringLiteral("close|A|7")));
    QVERIFY(hasEvent(QStringLiteral("finished|A")));
    QVERIFY(hasEvent(QStringLiteral("deInit|6")));
}

void tst_Hostlet::terminationRightAfterTheStart()
{
    // SIGTERM at once after the start: the loader takes it first thing in main, before its
    // application object is built, and ends orderly once it can (its window closed, the instance
    // finished, exit code 0), not killed by the signal nor ended by the watchdog.
    auto centre = startCentre();
    HeldTerminationProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(mWork->path());
    process.start(QStringLiteral(HOSTLET_BINARY),
                  arguments(QStringLiteral("tstguiplugin"),
                            {QStringLiteral("-IPCServerID=") + centre->name(), QStringLiteral("-IPCClientID=12")}));
    QVERIFY(process.waitForStarted(10000));
    QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    QCOMPARE(finish(process), 0);
    QVERIFY(hasEvent(QStringLiteral("close|A|7")));
    QVERIFY(hasEvent(QStringLiteral("finished|A")));
}

void tst_Hostlet::usageTimeoutBlocksCommands()
{
    auto centre = startCentre();
    auto process = startHostlet(arguments(QStringLiteral("tstguiplugin"),
                                          {QStringLiteral("-IPCServerID=") + centre->name(), QStringLiteral("-IPCClientID=10"),
                                           QStringLiteral("-TestUsageTimeout=1"), QStringLiteral("-TestDeInit=4")}));
    ZAV_TRY_COMPARE(centre->messages().size(), 2);
    centre->send(QStringLiteral("REQUEST=PLUGININFORMATION#SEP#EXIT#CMD#LANGUAGE=DEU#CMD#SYSTRAYENTRYCLICKED=x#CMD#"
                                "CREATE=INSTANCE#ARG#-InstanceKey=B#CMD#CALL=CONFIGDIALOG#SEP#EXIT#CMD#STYLE=windows"));
    // Closing is not blocked; the instance agrees and the process ends through it.
    centre->send(QStringLiteral("CLOSE=ALLINSTANCES"));
    QCOMPARE(finish(*process), 4);
    QCOMPARE(centre->messages(), QStringList({QStringLiteral("INITIPC"), QStringLiteral("CLIENTID=10")}));
    const QStringList seen = events();
    QVERIFY(!seen.contains(QStringLiteral("language|DEU")));
    QVERIFY(!seen.contains(QStringLiteral("tray|x")));
    QVERIFY(!seen.contains(QStringLiteral("configure|A|CONFIG")));
    QVERIFY(!std::any_of(seen.cbegin(), seen.cend(), [](const QString &line) { return line.startsWith("create|B"); }));
}

void tst_Hostlet::credentialsComeFromTheEnvironmentAndStayOutOfTheLog()
{
    {
        // Log everything down to DEBUG, so that the incoming commands are logged.
        ZAVConfig config(mWork->path() + QStringLiteral("/T_DURAVO_CFG.xml"));
        config.setValue(QStringLiteral("Instances/A/Logging/Level"), 4);
        config.sync();
    }
    auto centre = startCentre();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ZAV_USERNAME"), QStringLiteral("anna"));
    environment.insert(QStringLiteral("ZAV_PASSWORD"), QStringLiteral("geheim#1"));
    environment.insert(QStringLiteral("ZAV_SETTINGSPASSWORD"), QStringLiteral("c2V0dGluZ3M="));
    auto process = startHostlet(arguments(QStringLiteral("tstguiplugin"),
                                          {QStringLiteral("-IPCServerID=") + centre->name(), QStringLiteral("-IPCClientID=11"),
                                           QStringLiteral("-Password=fromthecommandline")}),
                                environment);
    ZAV_TRY_COMPARE(centre->messages().size(), 2);
    centre->send(QStringLiteral("CREATE=INSTANCE#ARG#-InstanceKey=B#ARG#-Password=secret2#ARG#-X=1"));
    QVERIFY(ping(*centre));
    QVERIFY(hasEvent(QStringLiteral("create|B|gui|noargs")));
    centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=finishall"));
    QCOMPARE(finish(*process), 0);

    // The environment wins over the command line.
    QVERIFY(hasEvent(QStringLiteral("credentials|anna|geheim#1|c2V0dGluZ3M=")));
    QString log;
    const QStringList files = QDir(mWork->path() + QStringLiteral("/log/T_Hostlet")).entryList(QDir::Files);
    for (const QString &file : files)
        log += QString::fromUtf8(ZavTest::readFile(mWork->path() + QStringLiteral("/log/T_Hostlet/") + file));
    QVERIFY2(log.contains(QLatin1String("Incoming IPC: CREATE values: INSTANCE#ARG#-InstanceKey=B#ARG#-Password=****#ARG#-X=1")),
             qPrintable(log));
    QVERIFY(log.contains(QLatin1String("Credentials passed on the command line")));
    QVERIFY(!log.contains(QLatin1String("secret2")));
    QVERIFY(!log.contains(QLatin1String("geheim")));
    QVERIFY(!log.contains(QLatin1String("fromthecommandline")));
}

void tst_Hostlet::serviceInstanceRunsUntilItFinishes()
{
    auto centre = startCentre();
    auto process = startHostlet(arguments(QStringLiteral("tstserviceplugin"),
                                          {QStringLiteral("-IPCServerID=") + centre->name(), QStringLiteral("-IPCClientID=12"),
                                           QStringLiteral("-TestDeInit=5")}));
    ZAV_TRY_COMPARE(centre->messages().size(), 2);
    ZAV_TRY_VERIFY(hasEvent(QStringLiteral("servicestart|1")));
    centre->send(QStringLiteral("SYSTRAYENTRYCLICKED=finishall"));
    QCOMPARE(finish(*process), 5);
    // The answer still goes out before the channel closes.
    ZAV_TRY_VERIFY(centre->messages().contains(kAck));
}

QTEST_GUILESS_MAIN(tst_Hostlet)
#include "tst_hostlet.moc"
