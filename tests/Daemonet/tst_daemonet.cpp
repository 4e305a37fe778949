// The service loader with the test service plug-in: the foreground run and its stop by
// SIGTERM, the service flags the plug-in asks for, a missing plug-in, and the registration a
// command-line install makes.

#include "qtstewardo.h"
#include "servicebackend.h"
#include "testsupport.h"
#include "zavconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QDirIterator>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The service's control socket is named by the installation of its program.
QString daemonetFolder()
{
    // Passed with each control request below, so that the request goes to the socket of the loader
    // under test and not to one derived from the test program's own folder.
    return QFileInfo(QStringLiteral(DAEMONET_BINARY)).absolutePath();
}

// Put together from the plug-in's own title and the version, profile and instance key in
// arguments(). Changing one of those values there requires the same change here.
const char kServiceName[] = "Test Service Plugin 2.0@prof K1";

} // namespace

// Runs the real loader as a child process and watches it from outside: through the events the
// plug-in writes to a file, through the control socket, and through the service registrations. The
// environment set in init() is inherited by the child and ties both sides to one temporary folder.
// A start is awaited through the event file before a signal is sent, since a child that is merely
// running may not have loaded its plug-in yet.
class tst_Daemonet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void execStartsAndSigtermStops_data();
    void execStartsAndSigtermStops();
    void missingPluginKeepsRunning();
    void logsInAUsersProfileAreThatUsers();
    void installRegistersTheParameters_data();
    void installRegistersTheParameters();
    void versionShowsTheInitialName();
    void globalPathFolderJoinsTheSearchPath();
    void registeredServiceRunsThePlugin();

private:
    QStringList arguments(const QStringList &extra = QStringList()) const;
    QStringList events() const;
    QString eventFile() const { return mDir->filePath(QStringLiteral("events.txt")); }

    // Holds the event file, the registrations, the runtime folder and the logs of one test; init()
    // replaces it, so tests cannot see each other's traces.
    std::unique_ptr<QTemporaryDir> mDir;
    // Shared with ServiceBackend while it is the current backend, and kept here so that tests can
    // read the registrations directly.
    std::shared_ptr<FakeServiceBackend> mFake;
};

void tst_Daemonet::init()
{
    // First, because the paths below lie in this folder.
    mDir.reset(new QTemporaryDir);
    QVERIFY(mDir->isValid());
    const QString units = mDir->filePath(QStringLiteral("units"));
    mFake = std::make_shared<FakeServiceBackend>(units);
    ServiceBackend::setCurrent(mFake);
    // The backend set above serves this process alone. The child learns of the same folder through
    // the environment, so what it registers can be read here through mFake.
    qputenv("ZAV_SERVICE_FAKE_DIR", units.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", mDir->path().toLocal8Bit());
    qputenv("ZAV_TEST_EVENT_FILE", eventFile().toLocal8Bit());
    // qputenv() lasts beyond the test that called it, so flags set by an earlier test would reach
    // the next child. Without the variable the plug-in reports 1.
    qunsetenv("ZAV_TEST_SERVICE_FLAGS");
    // systemd sets these two for its services. If the tests themselves run under it, the child
    // would inherit them and could take itself for a started service.
    qunsetenv("INVOCATION_ID");
    qunsetenv("NOTIFY_SOCKET");
}

void tst_Daemonet::cleanup()
{
    // The backend is withdrawn before it is released, and the folder it works in is deleted last.
    ServiceBackend::setCurrent(nullptr);
    mFake.reset();
    mDir.reset();
}

QStringList tst_Daemonet::arguments(const QStringList &extra) const
{
    // The caller's switches come first, the parameters of the plug-in after them. Files and
    // folders point into the temporary folder, which keeps the machine's own configuration and
    // logs out of the test.
    QStringList list = extra;
    list << QStringLiteral("-PluginFileName=tstserviceplugin") << QStringLiteral("-PluginName=tstserviceplugin")
         << QStringLiteral("-InstanceKey=K1") << QStringLiteral("-Version=2.0") << QStringLiteral("-ProfileName=prof")
         << QStringLiteral("-RUVEREPluginPath=") + QStringLiteral(TEST_PLUGIN_DIR)
         << QStringLiteral("-GlobalConfigFile=") + mDir->filePath(QStringLiteral("global.xml"))
         << QStringLiteral("-InstanceConfigPath=") + mDir->path()
         << QStringLiteral("-InstanceLogPath=") + mDir->filePath(QStringLiteral("log"));
    return list;
}

QStringList tst_Daemonet::events() const
{
    // One event per line, as name|value. Skipping empty parts drops the piece after the final line
    // break and makes an empty file an empty list.
    return QString::fromUtf8(ZavTest::readFile(eventFile())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void tst_Daemonet::execStartsAndSigtermStops_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("controls");
    QTest::newRow("0 cannot be stopped") << 0 << "controls";
    QTest::newRow("1 default") << 1 << "controls stop";
    // The value is no plain set of bits: 2 alone allows stopping as well as pausing.
    QTest::newRow("2 can be paused") << 2 << "controls stop pause";
}

void tst_Daemonet::execStartsAndSigtermStops()
{
    QFETCH(int, flags);
    QFETCH(QString, controls);
    // Must precede start(), because the child gets its environment when it is launched.
    qputenv("ZAV_TEST_SERVICE_FLAGS", QByteArray::number(flags));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(DAEMONET_BINARY), arguments({QStringLiteral("-e")}));
    QVERIFY(process.waitForStarted());
    ZAV_TRY_VERIFY(events().contains(QStringLiteral("servicestart|1")));
    // One instance, asked for its flags before it was started.
    QCOMPARE(events(), (QStringList{"createInstance|K1", QStringLiteral("serviceflags|%1").arg(flags), "servicestart|1"}));

    const QString unit = ServiceUnit::unitName(QLatin1String(kServiceName));
    QString error;
    // The answer lists what the service accepts. With flags 0 it names neither stop nor pause, and
    // the request for a pause below is refused.
    QCOMPARE(ServiceControl::request(unit, QStringLiteral("controls"), &error, 30000, QString(), daemonetFolder()), controls);
    // A pause the flags allow only logs; the instance is not paused.
    QCOMPARE(ServiceControl::request(unit, QStringLiteral("pause"), &error, 30000, QString(), daemonetFolder()),
             flags == 2 ? QStringLiteral("ok") : QStringLiteral("refused"));

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    // SIGTERM ends the loader even with flags 0; these govern the requests of a service
    // controller, not the signal.
    QVERIFY(process.waitForFinished(60000));
    // A process killed by an unhandled signal would be reported as crashed, so a normal exit with
    // code 0 shows that the loader caught SIGTERM and shut down in order.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // Stopped, then deleted with the service before the process ends.
    QCOMPARE(events().mid(3), (QStringList{"servicestop|1", "servicedeleted"}));
}

// A service plug-in runs its loader as root and logs into the profile's folder in the user's
// home: what it makes there (folders, log files, the link to the current file) is the user's, as
// the user's own loader would have made it; the program still keeps its files private.
void tst_Daemonet::logsInAUsersProfileAreThatUsers()
{
    if (::geteuid() != 0)
        QSKIP("the service must run as root to write into another user's folder");
    const uid_t user = 65534; // nobody
    const gid_t group = 65534;
    const QString profile = mDir->filePath(QStringLiteral("home/profile"));
    QVERIFY(QDir().mkpath(profile));
    // mkpath() made both folders as root, so each has to be handed over. Mode 0700 shuts out other
    // users, as in a private home.
    for (const QString &folder : {mDir->filePath(QStringLiteral("home")), profile}) {
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), user, group), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    }
    // The instance's settings, the user's own, ask for every line.
    const QString settings = profile + QStringLiteral("/tstserviceplugin_CFG.xml");
    {
        ZAVConfig config(settings);
        config.setValue(QStringLiteral("Instances/K1/Logging/Level"), 4);
        config.sync();
    }
    // After sync() and the end of the block, when the file has been written by root. Left as it
    // is, it would fail the ownership check below by itself.
    QCOMPARE(::chown(QFile::encodeName(settings).constData(), user, group), 0);
    const QString logs = profile + QStringLiteral("/LOGS");
    QStringList list = arguments({QStringLiteral("-e")});
    // Moves logs and settings into the profile. The event file stays outside it, so what the
    // plug-in writes there as root is not examined.
    for (QString &argument : list) {
        if (argument.startsWith(QLatin1String("-InstanceLogPath=")))
            argument = QStringLiteral("-InstanceLogPath=") + logs;
        else if (argument.startsWith(QLatin1String("-InstanceConfigPath=")))
            argument = QStringLiteral("-InstanceConfigPath=") + profile;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(DAEMONET_BINARY), list);
    QVERIFY(process.waitForStarted());
    ZAV_TRY_VERIFY(events().contains(QStringLiteral("servicestart|1")));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);

    int logFiles = 0;
    // Hidden entries are included, and System also lists links whose target is gone, so nothing in
    // the profile escapes the check.
    QDirIterator it(profile, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        // lstat() looks at a link itself. stat() would follow it and report the owner of the log
        // file, hiding a link that belongs to root.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        QVERIFY2(st.st_uid == user && st.st_gid == group,
                 qPrintable(QStringLiteral("%1 belongs to %2:%3").arg(path).arg(st.st_uid).arg(st.st_gid)));
        // Regular files alone: the permission bits of a link say nothing about access to its
        // target.
        if (S_ISREG(st.st_mode) && path.endsWith(QLatin1String(".log"))) {
            ++logFiles;
            QCOMPARE(int(st.st_mode & 0777), 0600);
        } else if (S_ISDIR(st.st_mode)) {
            QCOMPARE(int(st.st_mode & 0777), 0700);
        }
    }
    // Without this the test would pass when the loader wrote no log at all.
    QVERIFY2(logFiles > 0, "the service logged nothing into the profile");
}

void tst_Daemonet::missingPluginKeepsRunning()
{
    QProcess process;
    QStringList list = arguments({QStringLiteral("-e")});
    // Changes the file name alone; the other parameters still describe the plug-in. With nothing
    // loaded there is no title to build a service name from, so the loader keeps its own.
    list.replaceInStrings(QStringLiteral("-PluginFileName=tstserviceplugin"), QStringLiteral("-PluginFileName=nosuchplugin"));
    process.start(QStringLiteral(DAEMONET_BINARY), list);
    QVERIFY(process.waitForStarted());
    // Still running: it answers on the control socket of the loader's own name.
    const QString unit = ServiceUnit::unitName(QStringLiteral("Zav Service Loader"));
    QString error;
    // There is no start event to wait for, so the request is repeated with a short time limit
    // until the socket answers. The expected controls equal those of flags 1.
    ZAV_TRY_COMPARE(ServiceControl::request(unit, QStringLiteral("controls"), &error, 1000, QString(), daemonetFolder()),
                    QStringLiteral("controls stop"));
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    // No instance was created, and nothing was reported as stopped or deleted at the end.
    QVERIFY(events().isEmpty());
}

void tst_Daemonet::installRegistersTheParameters_data()
{
    QTest::addColumn<QString>("startType");
    QTest::addColumn<int>("expectedType");
    QTest::newRow("Auto") << "Auto" << 0;
    // The comparison is case-sensitive: "auto" is not recognised and gives the same type as
    // "Manual".
    QTest::newRow("auto in lower case") << "auto" << 1;
    QTest::newRow("Manual") << "Manual" << 1;
}

void tst_Daemonet::installRegistersTheParameters()
{
    QFETCH(QString, startType);
    QFETCH(int, expectedType);
    QProcess process;
    process.start(QStringLiteral(DAEMONET_BINARY),
                  arguments({QStringLiteral("-i"), QStringLiteral("-ServiceStartType=") + startType,
                             QStringLiteral("-ServicePassword=topsecret"), QStringLiteral("-Language=")}));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);

    // Only the name links this controller to what the child registered; it finds the entry through
    // the shared folder.
    QtStewardo controller{QString::fromLatin1(kServiceName)};
    QVERIFY(controller.isInstalled());
    QVERIFY(!controller.isRunning());
    QCOMPARE(static_cast<int>(controller.startupType()), expectedType);
    // Canonical on both sides of the comparison, so a build folder reached through a link does not
    // matter.
    QCOMPARE(controller.serviceFilePath(), QFileInfo(QStringLiteral(DAEMONET_BINARY)).canonicalFilePath());
    QCOMPARE(controller.description(),
             QStringLiteral("Test Service Plugin for Profile 2.0@prof. The internal instance key is K1, path to plugin "
                            "is \"tstserviceplugin\"."));
    ServiceRecord record;
    QVERIFY(mFake->read(controller.unitName(), &record));
    // The parameter table's order; the password is not registered.
    const QStringList expected{"-PluginFileName=tstserviceplugin",
                               "-PluginName=tstserviceplugin",
                               "-InstanceKey=K1",
                               "-GlobalConfigFile=" + mDir->filePath(QStringLiteral("global.xml")),
                               "-InstanceConfigPath=" + mDir->path(),
                               "-InstanceLogPath=" + mDir->filePath(QStringLiteral("log")),
                               "-RUVEREPluginPath=" + QStringLiteral(TEST_PLUGIN_DIR),
                               "-Language=",
                               "-Version=2.0",
                               "-ServiceStartType=" + startType,
                               "-ProfileName=prof"};
    // The first element is the program itself. The switch -i is not registered, the empty
    // -Language= is, and the start type is kept as typed, even where it was not recognised.
    QCOMPARE(record.command.mid(1), expected);
    // Searches the raw file, so the password is also found outside the command, for example in the
    // description.
    QVERIFY(!ZavTest::readFile(QDir(mFake->folder()).filePath(controller.unitName())).contains("topsecret"));
}

void tst_Daemonet::versionShowsTheInitialName()
{
    QProcess process;
    process.start(QStringLiteral(DAEMONET_BINARY), arguments({QStringLiteral("-v")}));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    // The arguments name the plug-in, yet the loader's own name is shown: this query does not take
    // the name from the plug-in.
    QVERIFY2(out.startsWith(QLatin1String("The service\n\tZav Service Loader\n")), qPrintable(out));
    QVERIFY(out.contains(QLatin1String("is not installed and not running")));
}

void tst_Daemonet::globalPathFolderJoinsTheSearchPath()
{
    const QString pathFile = mDir->filePath(QStringLiteral("path.txt"));
    QProcess process;
    // Starts from the current environment because setProcessEnvironment() replaces it whole; the
    // variables from init() would otherwise be lost to the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZAV_TEST_PATH_FILE"), pathFile);
    // A fixed search path makes the expected result independent of the machine.
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(DAEMONET_BINARY),
                  arguments({QStringLiteral("-e"), QStringLiteral("-GlobalPath=/opt/zav global/bin/global.xml")}));
    QVERIFY(process.waitForStarted());
    ZAV_TRY_VERIFY(events().contains(QStringLiteral("servicestart|1")));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    // Appended with the system's separator, once.
    QCOMPARE(QString::fromUtf8(ZavTest::readFile(pathFile)).trimmed(), QStringLiteral("/usr/bin:/bin:/opt/zav global/bin"));
}

void tst_Daemonet::registeredServiceRunsThePlugin()
{
    // As the service controller registers it: the loader with the plug-in's parameters.
    mFake->setStopWait(60000);
    QtStewardo controller{QString::fromLatin1(kServiceName)};
    // No -e here: the process is to be started as a service by the backend, not as a foreground
    // run from a command line.
    QVERIFY2(controller.install(QStringLiteral(DAEMONET_BINARY), arguments(), QString(), QString()),
             qPrintable(controller.lastError()));
    QVERIFY2(controller.start(), qPrintable(controller.lastError()));
    ZAV_TRY_VERIFY(events().contains(QStringLiteral("servicestart|1")));
    QVERIFY(controller.isRunning());
    QVERIFY2(controller.stop(), qPrintable(controller.lastError()));
    QVERIFY(!controller.isRunning());
    // The whole life of one instance in order. The comparison is retried, since the last lines may
    // reach the file after stop() has returned.
    ZAV_TRY_COMPARE(events(), (QStringList{"createInstance|K1", "serviceflags|1", "servicestart|1",
                                           "servicestop|1", "servicedeleted"}));
}

// The tests need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(tst_Daemonet)
#include "tst_daemonet.moc"
