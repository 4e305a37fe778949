// The start-centre program in a scratch installation: test-mode exits, a second start beside a
// running one (message, test mode, restart taking the lock), the keys of the first start and the
// clean-up of replaced update files.

#include "comipcpath.h"
#include "hostnamespace.h"
#include "zavconfig.h"

#include <QDir>
#include <QDirIterator>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include "testsupport.h"

class TestMarvoltProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void testModeExits_data();
    void testModeExits();
    void secondStart();
    void firstStartWritesTheInstallationKeys();
    void crashLeavesADumpTheNextStartReports();
    void testModeStartsTheDefaultProfilesSession();
    void ipcSocketsOfEndedStartCentres();
    void ipcSocketsOfAnotherMachineStay();
    void renamedMachineKeepsItsStartCentre();
    void orderlyEndLeavesNoSocketFolder();

private:
    std::unique_ptr<QProcess> start(const QStringList &arguments);
    // Starts the start centre without XDG_RUNTIME_DIR, with the cache folder given; under another
    // host name when one is given (empty with *why set where the machine forbids that).
    std::unique_ptr<QProcess> startWithoutRuntimeFolder(const QString &cache, const QStringList &arguments,
                                                        const QString &hostName = QString(), QString *why = nullptr);
    static int finish(QProcess &process);
    QString lockHolder() const;
    QTemporaryDir mRuntime;
    std::unique_ptr<QTemporaryDir> mDir;
    QString mProgram;
    std::vector<std::unique_ptr<QProcess>> mProcesses;
};

void TestMarvoltProgram::initTestCase()
{
    QVERIFY(mRuntime.isValid());
    QFile::setPermissions(mRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestMarvoltProgram::init()
{
    // Locks that killed start centres of earlier cases left behind name other installations.
    for (const QString &name : QDir(mRuntime.path()).entryList({"Marvolt-*.lock"}, QDir::Files))
        QFile::remove(mRuntime.path() + "/" + name);
    mDir = std::make_unique<QTemporaryDir>();
    mProgram = mDir->path() + "/RUVERE";
    QDir().mkpath(mProgram + "/PLUGINS");
    QDir().mkpath(mProgram + "/LANG");
    QVERIFY(QFile::copy(QStringLiteral(MARVOLT_BINARY), mProgram + "/Marvolt"));
    QFile::setPermissions(mProgram + "/Marvolt", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestMarvoltProgram::cleanup()
{
    for (auto &process : mProcesses) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
    mProcesses.clear();
}

std::unique_ptr<QProcess> TestMarvoltProgram::start(const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", mRuntime.path());
    process->setProcessEnvironment(environment);
    process->start(mProgram + "/Marvolt", arguments);
    return process;
}

std::unique_ptr<QProcess> TestMarvoltProgram::startWithoutRuntimeFolder(const QString &cache,
                                                                         const QStringList &arguments,
                                                                         const QString &hostName, QString *why)
{
    QStringList command{mProgram + "/Marvolt"};
    command += arguments;
    if (!hostName.isEmpty()) {
        command = ZavTest::underHostName(hostName, command.first(), arguments, why);
        if (command.isEmpty())
            return nullptr;
    }
    // Without a runtime folder Qt makes a stand-in of its own in the temporary folder: that is the
    // test's, so that nothing stays in the system's.
    const QString temporary = cache + QStringLiteral("/tmp");
    QDir().mkpath(temporary);
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("XDG_CACHE_HOME", cache);
    environment.insert("TMPDIR", temporary);
    process->setProcessEnvironment(environment);
    process->start(command.takeFirst(), command);
    return process;
}

int TestMarvoltProgram::finish(QProcess &process)
{
    if (!process.waitForFinished(30000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

namespace {

// A socket file as a process leaves it when it ends without closing its server.
bool leaveSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= int(sizeof(address.sun_path))) {
        ::close(fd);
        return false;
    }
    qstrcpy(address.sun_path, name.constData());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// Runs a short process to its end and gives its pid, which then names no running process (unless
// a busy machine gives it to a new one). Fails the running test (and returns) where it does not
// end or gives no pid.
void endedProcessId(qint64 *pid)
{
    QProcess ended;
    QObject::connect(&ended, &QProcess::started, [&ended, pid] { *pid = ended.processId(); });
    ended.start(QStringLiteral("true"), QStringList());
    QVERIFY(ended.waitForFinished(10000));
    QVERIFY(*pid > 0);
}

} // namespace

// The process id in the instance lock of this installation (empty while nobody holds it).
QString TestMarvoltProgram::lockHolder() const
{
    const QStringList locks = QDir(mRuntime.path()).entryList({"Marvolt-*.lock"}, QDir::Files);
    for (const QString &name : locks) {
        QFile file(mRuntime.path() + "/" + name);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromLatin1(file.readLine()).trimmed();
    }
    return QString();
}

void TestMarvoltProgram::testModeExits_data()
{
    QTest::addColumn<bool>("scriptExists");
    QTest::addColumn<QString>("output");
    QTest::newRow("missing script") << false << "TestManager: File %1 not found - cancel start";
    QTest::newRow("nothing to start") << true << "TestManager: No profile found - cancel start";
}

void TestMarvoltProgram::testModeExits()
{
    QFETCH(bool, scriptExists);
    QFETCH(QString, output);
    const QString script = mDir->path() + "/script.xml";
    if (scriptExists) {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    auto process = start({"-TestXML=" + script});
    QCOMPARE(finish(*process), 40);
    if (output.contains(QLatin1String("%1")))
        output = output.arg(script);
    QVERIFY2(process->readAllStandardOutput().contains(output.toLocal8Bit()), qPrintable(output));
}

void TestMarvoltProgram::secondStart()
{
    mProcesses.push_back(start({}));
    QProcess &first = *mProcesses.back();
    QVERIFY(first.waitForStarted());
    ZAV_TRY_COMPARE(lockHolder(), QString::number(first.processId()));

    auto tested = start({"-TestXML=" + mDir->path() + "/none.xml"});
    QCOMPARE(finish(*tested), 40);
    QVERIFY(tested->readAllStandardOutput().contains("Application is already running. Program abort."));
    auto plain = start({});
    QCOMPARE(finish(*plain), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // A restart runs beside the old start centre and holds the lock once that one has ended.
    mProcesses.push_back(start({"-RestartCleanup", "-RestartNoUpdate"}));
    QProcess &restarted = *mProcesses.back();
    QVERIFY(restarted.waitForStarted());
    QCOMPARE(lockHolder(), QString::number(first.processId()));
    first.kill();
    QVERIFY(first.waitForFinished(10000));
    ZAV_TRY_COMPARE(lockHolder(), QString::number(restarted.processId()));
    QCOMPARE(restarted.state(), QProcess::Running);
}

void TestMarvoltProgram::firstStartWritesTheInstallationKeys()
{
    QFile leftover(mProgram + "/PLUGINS/libScenor.so_tempDelete");
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    QDir().mkpath(mDir->path() + "/PROFILES/A");
    QFile profileLeftover(mDir->path() + "/PROFILES/A/x_tempDelete");
    QVERIFY(profileLeftover.open(QIODevice::WriteOnly));
    profileLeftover.close();
    mProcesses.push_back(start({"-MSIUpdate", "-ConfigPrefix=T"}));
    QProcess &process = *mProcesses.back();
    const QString configFile = mProgram + "/CONFIGS/T_Marvolt_CFG.xml";
    ZAV_TRY_VERIFY(QFileInfo::exists(configFile) && !QFileInfo::exists(leftover.fileName())
                       && !QFileInfo::exists(profileLeftover.fileName()));
    QCOMPARE(process.state(), QProcess::Running);
    process.kill();
    QVERIFY(process.waitForFinished(10000));
    ZAVConfig config(configFile);
    QCOMPARE(config.value("General/MSIUpdate").toBool(), true);
    QCOMPARE(config.value("General/Device").toString(), QStringLiteral("%COMPUTERNAME%"));
    QCOMPARE(config.value("General/UUID").toString().size(), 36);
    QVERIFY(QStringList({"DEU", "ENU"}).contains(config.value("General/Language").toString()));
}

void TestMarvoltProgram::crashLeavesADumpTheNextStartReports()
{
    mProcesses.push_back(start({}));
    QProcess &first = *mProcesses.back();
    QVERIFY(first.waitForStarted());
    ZAV_TRY_COMPARE(lockHolder(), QString::number(first.processId()));
    // The lock is taken before the crash handler is installed; the window's first log line (no
    // task bar under the offscreen platform) comes after it.
    auto windowLogged = [this] {
        const QDir logs(mProgram + "/LOGS/MARVOLT");
        const QFileInfoList files = logs.entryInfoList({"*.log"}, QDir::Files);
        return !files.isEmpty() && files.first().size() > 0;
    };
    ZAV_TRY_VERIFY(windowLogged());
    ::kill(pid_t(first.processId()), SIGSEGV);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitStatus(), QProcess::CrashExit);
    const QStringList dumps = QDir(mProgram).entryList({"Marvolt_*.dmp"}, QDir::Files);
    QCOMPARE(dumps.size(), 1);
    // The next start tells about it once its event loop runs (in test mode on standard output).
    const QString script = mDir->path() + "/script.xml";
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    auto next = start({"-TestXML=" + script});
    QCOMPARE(finish(*next), 40);
    QVERIFY(next->readAllStandardOutput().contains(dumps.first().toLocal8Bit()));
}

void TestMarvoltProgram::testModeStartsTheDefaultProfilesSession()
{
    // A default profile with a complete GUI-session entry, and a loader that notes its command
    // line and ends with 7.
    QDir().mkpath(mProgram + "/PLUGINS/Scenor");
    QFile library(mProgram + "/PLUGINS/Scenor/libScenor.so");
    QVERIFY(library.open(QIODevice::WriteOnly));
    library.close();
    QFile loader(mProgram + "/Hostlet");
    QVERIFY(loader.open(QIODevice::WriteOnly));
    loader.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/loader.args\"\n"
                 "env > \"$(dirname \"$0\")/loader.env\"\nexit 7\n");
    loader.close();
    loader.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(mProgram + "/CONFIGS");
    {
        ZAVConfig config(mProgram + "/CONFIGS/Marvolt_CFG.xml");
        config.setValue("Profiles/PRODV1/Profilname", "PROD");
        config.setValue("Profiles/PRODV1/Version", "V1");
        config.setValue("Profiles/PRODV1/DefaultProfile", true);
        const QString entry = "Profiles/PRODV1/Plugins/Scenor01/";
        config.setValue(entry + "FilePath", "PLUGINS/Scenor/libScenor.so");
        for (const char *key : {"Name", "InternalName"})
            config.setValue(entry + key, "Scenor");
        for (const char *key : {"Version", "InternalVersion", "PluginInfo", "InstanceLabel"})
            config.setValue(entry + key, "1");
        config.setValue(entry + "PluginIcon", QByteArray("x"));
        config.sync();
    }
    const QString script = mDir->path() + "/script.xml";
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    auto process = start({"-TestXML=" + script, "-Password=geheim", "-UserName=anna"});
    // The start centre stays hidden; the end of its only loader ends it with the loader's code.
    QCOMPARE(finish(*process), 7);
    QFile args(mProgram + "/loader.args");
    QVERIFY(args.open(QIODevice::ReadOnly));
    const QByteArray line = args.readAll();
    QVERIFY(line.contains("-PluginName=Scenor\n"));
    QVERIFY(line.contains("-TestXML=" + script.toLocal8Bit()));
    QVERIFY(!line.contains("geheim"));
    // The credentials travel in the loader's environment; the program folder leads the search
    // path and the computer name is set.
    QFile env(mProgram + "/loader.env");
    QVERIFY(env.open(QIODevice::ReadOnly));
    const QStringList variables = QString::fromLocal8Bit(env.readAll()).split('\n');
    QVERIFY(variables.contains("ZAV_PASSWORD=geheim"));
    QVERIFY(variables.contains("ZAV_USERNAME=anna"));
    const QStringList path = variables.filter(QRegularExpression("^PATH="));
    QCOMPARE(path.size(), 1);
    QVERIFY2(path.first().startsWith("PATH=" + mProgram + ":"), qPrintable(path.first()));
    QVERIFY(!variables.filter(QRegularExpression("^COMPUTERNAME=.+")).isEmpty());
}

void TestMarvoltProgram::ipcSocketsOfEndedStartCentres()
{
    // A process that has ended: its pid runs no more.
    qint64 endedPid = 0;
    endedProcessId(&endedPid);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(::kill(pid_t(endedPid), 0) != 0);
    const QString gone = QString::number(endedPid);
    const QString running = QString::number(QCoreApplication::applicationPid());
    const QString folder = mRuntime.path() + QLatin1Char('/');
    // Left by start centres killed earlier, or not a start centre's socket at all.
    QVERIFY(leaveSocket(folder + "Marvolt_" + gone));
    QVERIFY(leaveSocket(folder + "Marvolt_" + running));
    QVERIFY(leaveSocket(folder + "Marvolt_" + gone + "_PLUGININFO"));
    QVERIFY(leaveSocket(folder + "Marvolt_0" + gone));
    QFile plain(folder + "Marvolt_1" + gone);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    const QStringList instanceFilesBefore =
        QDir(mRuntime.path()).entryList({"Marvolt-*"}, QDir::AllEntries | QDir::System | QDir::Hidden);
    mProcesses.push_back(start({}));
    QProcess &centre = *mProcesses.back();
    QVERIFY(centre.waitForStarted());
    const QString own = folder + "Marvolt_" + QString::number(centre.processId());
    ZAV_TRY_VERIFY(QFileInfo(own).exists());
    // Only the socket of the start centre that no longer runs has gone (unless a busy machine has
    // given its number to a new process meanwhile: then that socket rightly stays).
    if (::kill(pid_t(endedPid), 0) != 0)
        QVERIFY(!QFileInfo::exists(folder + "Marvolt_" + gone));
    for (const QString &kept : {"Marvolt_" + running, "Marvolt_" + gone + "_PLUGININFO", "Marvolt_0" + gone,
                                "Marvolt_1" + gone})
        QVERIFY2(QFileInfo::exists(folder + kept), qPrintable(kept));

    // The single-instance lock of the running start centre: its lock file and its socket (named
    // after its installation, which no earlier case shares).
    auto instanceFilesNow = [this, &instanceFilesBefore] {
        QStringList files = QDir(mRuntime.path()).entryList({"Marvolt-*"}, QDir::AllEntries | QDir::System | QDir::Hidden);
        for (const QString &before : instanceFilesBefore)
            files.removeAll(before);
        return files;
    };
    ZAV_TRY_COMPARE(instanceFilesNow().size(), 2);

    // SIGTERM ends the start centre, which leaves no socket of its own nor its lock's files.
    QCOMPARE(::kill(pid_t(centre.processId()), SIGTERM), 0);
    QVERIFY(centre.waitForFinished(30000));
    QCOMPARE(centre.exitStatus(), QProcess::CrashExit);
    QVERIFY(!QFileInfo::exists(own));
    QVERIFY2(instanceFilesNow().isEmpty(), qPrintable(instanceFilesNow().join(QLatin1Char(' '))));
    for (const QString &name : QDir(mRuntime.path()).entryList({"Marvolt_*"}, QDir::AllEntries | QDir::System))
        QFile::remove(folder + name);
}

// Without XDG_RUNTIME_DIR the sockets lie in the user's cache folder, which a home shared between
// machines shares as well: a start centre there may run on another machine, where this one cannot
// see its process. Its socket stays, in the folder another machine uses and in the folder where
// all machines once put them; the start centre's own socket lies in this machine's folder.
void TestMarvoltProgram::ipcSocketsOfAnotherMachineStay()
{
    qint64 endedPid = 0;
    endedProcessId(&endedPid);
    if (QTest::currentTestFailed())
        return;
    const QString gone = QStringLiteral("Marvolt_") + QString::number(endedPid);
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    const QString shared = cache.path() + QStringLiteral("/zavipc");
    const QString otherMachine = shared + QStringLiteral("/0123456789abcdef");
    QVERIFY(ComInternal::machineKey() != QLatin1String("0123456789abcdef"));
    QVERIFY(QDir().mkpath(otherMachine));
    for (const QString &folder : {shared, otherMachine})
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(leaveSocket(shared + QLatin1Char('/') + gone));
    QVERIFY(leaveSocket(otherMachine + QLatin1Char('/') + gone));

    mProcesses.push_back(startWithoutRuntimeFolder(cache.path(), QStringList()));
    QProcess &centre = *mProcesses.back();
    QVERIFY(centre.waitForStarted());
    // Once the start centre listens, it has looked for left-overs.
    const QString ownName = QStringLiteral("Marvolt_") + QString::number(centre.processId());
    auto listening = [&shared, &ownName]() {
        QDirIterator it(shared, {ownName}, QDir::System | QDir::AllEntries, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    };
    ZAV_TRY_VERIFY(!listening().isEmpty());
    QVERIFY(QFileInfo::exists(shared + QLatin1Char('/') + gone));
    QVERIFY(QFileInfo::exists(otherMachine + QLatin1Char('/') + gone));
    const QString own = shared + QLatin1Char('/') + ComInternal::machineKey() + QLatin1Char('/') + ownName;
    QCOMPARE(listening(), own);

    QCOMPARE(::kill(pid_t(centre.processId()), SIGTERM), 0);
    QVERIFY(centre.waitForFinished(30000));
    QVERIFY(!QFileInfo::exists(own));
    // This machine's folder goes with its last socket; the one another machine uses stays, and so
    // does the folder that holds it.
    QVERIFY(!QFileInfo::exists(shared + QLatin1Char('/') + ComInternal::machineKey()));
    QVERIFY(QFileInfo::exists(otherMachine + QLatin1Char('/') + gone));
}

// A start centre that ends by itself leaves no empty socket folder in the cache folder either.
void TestMarvoltProgram::orderlyEndLeavesNoSocketFolder()
{
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    auto process = startWithoutRuntimeFolder(cache.path(), {"-TestXML=" + mDir->path() + "/none.xml"});
    QVERIFY(process);
    QCOMPARE(finish(*process), 40);
    QVERIFY(process->readAllStandardOutput().contains("cancel start"));
    QVERIFY2(!QFileInfo::exists(cache.path() + QStringLiteral("/zavipc")),
             qPrintable(QDir(cache.path() + QStringLiteral("/zavipc/") + ComInternal::machineKey())
                            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                            .join(' ')));
}

// The machine's folder below "zavipc" stays the same while the machine runs: a start centre
// started before a change of the host name still holds the lock for those started after it.
void TestMarvoltProgram::renamedMachineKeepsItsStartCentre()
{
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    QString why;
    mProcesses.push_back(startWithoutRuntimeFolder(cache.path(), QStringList(), QStringLiteral("zav-before"), &why));
    if (!mProcesses.back())
        QSKIP(qPrintable(why));
    QProcess &first = *mProcesses.back();
    QVERIFY(first.waitForStarted());
    const QString machine = cache.path() + QStringLiteral("/zavipc/") + ComInternal::machineKey();
    const QString own = machine + QStringLiteral("/Marvolt_") + QString::number(first.processId());
    ZAV_TRY_VERIFY(QFileInfo::exists(own));

    auto second = startWithoutRuntimeFolder(cache.path(), {"-TestXML=" + mDir->path() + "/none.xml"},
                                            QStringLiteral("zav-after"), &why);
    QVERIFY2(second, qPrintable(why));
    QCOMPARE(finish(*second), 40);
    QVERIFY(second->readAllStandardOutput().contains("Application is already running. Program abort."));
    QCOMPARE(first.state(), QProcess::Running);
    // One folder for the machine, whatever its name was at each start.
    QCOMPARE(QDir(cache.path() + QStringLiteral("/zavipc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{ComInternal::machineKey()});

    QCOMPARE(::kill(pid_t(first.processId()), SIGTERM), 0);
    QVERIFY(first.waitForFinished(30000));
    QVERIFY(!QFileInfo::exists(own));
    // Ended by SIGTERM too, the last start centre leaves no empty socket folder behind.
    QVERIFY2(!QFileInfo::exists(cache.path() + QStringLiteral("/zavipc")),
             qPrintable(QDir(machine).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).join(' ')));
}

QTEST_MAIN(TestMarvoltProgram)
#include "tst_marvoltprogram.moc"
