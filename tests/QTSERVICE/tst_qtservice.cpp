// The framework's command line, run in child processes against the folder-backed fake service
// layer; the service path with INVOCATION_ID and a notify socket; controls over the control
// socket and SIGTERM.

#include "qtservice.h"
#include "qtstewardo.h"
#include "servicebackend.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs a service program in child processes and checks its exit code, its output, its registration
// and the lines it leaves in an event file. init() makes a temporary folder, puts a fake service
// layer on it and sets the environment that leads the children to the same place, so both sides
// share registrations and events. A controller in this process and options given to a second
// process then act on the same service. Tests wait for the start event before they send a signal
// or a control, because a started process is not yet a running service. cleanup() stops what is
// still active before the folder goes.
const char kName[] = "Test Service@prof KEY";

} // namespace

class tst_QtService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void serviceName_data();
    void serviceName();
    void execOptions_data();
    void execOptions();
    void startedByHandStartsTheInstalledService();
    void execRunsUntilSigterm();
    void serviceWithNotifySocket();
    void controlsOverTheControlSocket_data();
    void controlsOverTheControlSocket();
    void controlsOfAServiceRegisteredThroughALink_data();
    void controlsOfAServiceRegisteredThroughALink();

private:
    QProcessEnvironment environment() const;
    int run(const QStringList &arguments, QString *out = nullptr, QString *err = nullptr,
            const QProcessEnvironment &extra = QProcessEnvironment());
    QStringList events() const;
    // The children get this path through ZAV_TEST_EVENT_FILE; it is valid only between init() and
    // cleanup().
    QString eventFile() const { return mDir->filePath(QStringLiteral("events.txt")); }
    // The file name comes from the same ServiceUnit call that cleanup() uses, so the blanks and
    // the @ in the service name need no handling here.
    QString unitFile() const { return QDir(mFake->folder()).filePath(ServiceUnit::unitName(QLatin1String(kName))); }

    std::unique_ptr<QTemporaryDir> mDir;
    std::shared_ptr<FakeServiceBackend> mFake;
};

void tst_QtService::init()
{
    mDir.reset(new QTemporaryDir);
    QVERIFY(mDir->isValid());
    const QString units = mDir->filePath(QStringLiteral("units"));
    mFake = std::make_shared<FakeServiceBackend>(units);
    mFake->setStopWait(60000);
    // Makes controllers in this process use the fake; the children find the same folder through
    // the variable set next.
    ServiceBackend::setCurrent(mFake);
    // The fake starts services with this process's environment.
    qputenv("ZAV_SERVICE_FAKE_DIR", units.toLocal8Bit());
    // By convention the runtime files of a user go below this folder, so here they stay within the
    // folder of the test.
    qputenv("XDG_RUNTIME_DIR", mDir->path().toLocal8Bit());
    qputenv("ZAV_TEST_EVENT_FILE", eventFile().toLocal8Bit());
    // controlsOverTheControlSocket() and the link test set this variable in the test process
    // itself, so it would otherwise reach the children of later tests.
    qunsetenv("ZAV_TEST_SERVICE_FLAGS");
    // The test may itself run under systemd, which sets such variables. A child that inherited
    // INVOCATION_ID would take itself for the service instead of handling its command line.
    qunsetenv("INVOCATION_ID");
    qunsetenv("NOTIFY_SOCKET");
}

void tst_QtService::cleanup()
{
    const QString unit = ServiceUnit::unitName(QLatin1String(kName));
    // A failed check leaves a test function at once, so its service can still be running here. It
    // has to stop before its folder is removed.
    if (mFake->isActive(unit)) {
        QString error;
        mFake->stop(unit, &error);
    }
    // The fake is shared with ServiceBackend, so that reference is dropped too. The folder comes
    // last, as resetting the QTemporaryDir deletes it with its contents.
    ServiceBackend::setCurrent(nullptr);
    mFake.reset();
    mDir.reset();
}

// Read anew at each call, so variables that a test has set with qputenv() before are included.
QProcessEnvironment tst_QtService::environment() const
{
    return QProcessEnvironment::systemEnvironment();
}

// Returns the exit code of the program, or a negative number that no expected code can equal:
// -1000 if it did not start or did not end within two minutes, -2000 if it crashed. Entries in
// extra replace those of the same name. Output is handed over only for pointers that are not null,
// and not at all after -1000.
int tst_QtService::run(const QStringList &arguments, QString *out, QString *err, const QProcessEnvironment &extra)
{
    QProcess process;
    QProcessEnvironment env = environment();
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SERVICE_PROGRAM), arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return -1000;
    }
    if (out)
        *out = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (err)
        *err = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000;
}

// A missing file counts as no events, since a child that reports nothing need not create it.
// Skipping empty parts keeps the line break at the end from adding an entry.
QStringList tst_QtService::events() const
{
    QFile file(eventFile());
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

namespace {

// Only constructed, never executed, so the handlers have nothing to do.
class NamedService : public QtService<QCoreApplication>
{
public:
    NamedService(int argc, char **argv, const QString &name)
        : QtService<QCoreApplication>(argc, argv, name)
    {
    }

protected:
    void start() override {}
    void beforeInstall() override {}
    void beforeUninstall() override {}
};

} // namespace

// A name ends before its first backslash, so Svc\part\more becomes Svc, and is cut to 255
// characters, so 300 letters lose 45.
void tst_QtService::serviceName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Typhor 1.6@PROD K1" << "Typhor 1.6@PROD K1";
    QTest::newRow("backslash ends it") << "Svc\\part\\more" << "Svc";
    QTest::newRow("too long") << QString(300, QLatin1Char('a')) << QString(255, QLatin1Char('a'));
}

void tst_QtService::serviceName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    char program[] = "prog";
    char *argv[] = {program, nullptr};
    // An expected message that does not come fails the test, so this also demands the warning for
    // each name that is changed.
    if (name != expected)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QtService: 'name' ")));
    NamedService service(1, argv, name);
    QCOMPARE(service.serviceName(), expected);
    QCOMPARE(QtServiceBase::instance(), &service);
}

// The column installed tells whether the service is registered before the program runs. A text
// given as QString() is null and is not compared at all, which differs from expecting empty
// output.
void tst_QtService::execOptions_data()
{
    const QString program = QStringLiteral(SERVICE_PROGRAM);
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutText");
    QTest::addColumn<QString>("stderrText");
    QTest::addColumn<QStringList>("expectedEvents");
    QTest::addColumn<bool>("installedAfter");

    QTest::newRow("-i") << false << QStringList{"-i"} << 0 << QString() << QString() << QStringList{"beforeInstall"} << true;
    QTest::newRow("-install on an installed service")
        << true << QStringList{"-install"} << 0 << QString() << QString() << QStringList{"beforeInstall"} << true;
    QTest::newRow("-u") << true << QStringList{"-u"} << 0 << QString() << QString() << QStringList{"beforeUninstall"}
                        << false;
    // Uninstalling what is not there still runs the handler and ends with 0.
    QTest::newRow("-uninstall, not installed")
        << false << QStringList{"-uninstall"} << 0 << QString() << QString() << QStringList{"beforeUninstall"} << false;
    QTest::newRow("-v not installed")
        << false << QStringList{"-v"} << 0
        << QStringLiteral("The service\n\t%1\n\t%2\n\nis not installed and not running\n\n").arg(kName, program)
        << QString() << QStringList() << false;
    QTest::newRow("-version installed")
        << true << QStringList{"-version"} << 0
        << QStringLiteral("The service\n\t%1\n\t%2\n\nis installed and not running\n\n").arg(kName, program)
        << QString() << QStringList() << true;
    QTest::newRow("-h") << false << QStringList{"-h"} << 0 << QtServiceBase::helpText(program) << QString()
                        << QStringList() << false;
    QTest::newRow("-help") << false << QStringList{"-help"} << 0 << QtServiceBase::helpText(program) << QString()
                           << QStringList() << false;
    // Options are case-sensitive. An unknown one ends like a call without arguments for a service
    // that is not installed: code 252 and the message on the error output.
    QTest::newRow("-Install is no option")
        << false << QStringList{"-Install"} << 252 << QString()
        << QStringLiteral("The service %1 could not start\n").arg(kName) << QStringList() << false;
    QTest::newRow("no arguments, not installed")
        << false << QStringList() << 252 << QString() << QStringLiteral("The service %1 could not start\n").arg(kName)
        << QStringList() << false;
    // From here on, the options address a service that is installed but not running. They end with
    // 0 all the same, leave no event and do not start it.
    QTest::newRow("-t not running") << true << QStringList{"-t"} << 0 << QString() << QString() << QStringList()
                                    << true;
    QTest::newRow("-p not running") << true << QStringList{"-p"} << 0 << QString() << QString() << QStringList() << true;
    QTest::newRow("-r not running") << true << QStringList{"-r"} << 0 << QString() << QString() << QStringList() << true;
    QTest::newRow("-c 200") << true << QStringList{"-c", "200"} << 0 << QString() << QString() << QStringList() << true;
    QTest::newRow("-command without number")
        << true << QStringList{"-command"} << 0 << QString() << QString() << QStringList() << true;
}

void tst_QtService::execOptions()
{
    QFETCH(bool, installed);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutText);
    QFETCH(QString, stderrText);
    QFETCH(QStringList, expectedEvents);
    QFETCH(bool, installedAfter);

    QtStewardo controller{QString::fromLatin1(kName)};
    // Registers another command than the test program, so a registration that was replaced can be
    // told from one that was kept.
    if (installed)
        QVERIFY(controller.install(QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, QString(), QString()));
    const QByteArray before = ZavTest::readFile(unitFile());

    QString out;
    QString err;
    QCOMPARE(run(arguments, &out, &err), exitCode);
    if (!stdoutText.isNull())
        QCOMPARE(out, stdoutText);
    // Only contained, not equal, because other messages may share the error output.
    if (!stderrText.isNull())
        QVERIFY2(err.contains(stderrText), qPrintable(err));
    QCOMPARE(events(), expectedEvents);
    QCOMPARE(controller.isInstalled(), installedAfter);
    QVERIFY(!controller.isRunning());
    // Installing again must leave the file as it was, byte for byte: the registration of
    // /bin/sleep stays, although the handler beforeInstall ran.
    if (installed && installedAfter)
        QCOMPARE(ZavTest::readFile(unitFile()), before);
    if (!installed && installedAfter) {
        // Registered with the program itself, its arguments and its description.
        QCOMPARE(controller.serviceFilePath(), QFileInfo(QStringLiteral(SERVICE_PROGRAM)).canonicalFilePath());
        QCOMPARE(controller.description(), QStringLiteral("A service for tests"));
        ServiceRecord record;
        QVERIFY(mFake->read(controller.unitName(), &record));
        // The first entry is the program and is skipped. One argument has a blank and the other a
        // percent sign, both special in the command line of a unit file, and both must come back
        // unchanged.
        QCOMPARE(record.command.mid(1), (QStringList{"-Name=with blank", "-Percent=100%"}));
    }
}

void tst_QtService::startedByHandStartsTheInstalledService()
{
    QString err;
    QCOMPARE(run({QStringLiteral("-i")}), 0);
    QtStewardo controller{QString::fromLatin1(kName)};
    // Without arguments the program asks the service layer to start the installed service and then
    // ends with 0; the service itself is another process. If nothing is installed, the same call
    // gives 252.
    QCOMPARE(run(QStringList(), nullptr, &err), 0);
    QVERIFY2(controller.isRunning(), qPrintable(err));
    // The fake started the program with INVOCATION_ID: it runs as the service.
    ZAV_TRY_VERIFY(events().contains(QStringLiteral("start")));
    // The option returns only after the service has ended, so the state and the stop event can be
    // checked without waiting.
    QCOMPARE(run({QStringLiteral("-t")}), 0);
    QVERIFY(!controller.isRunning());
    QCOMPARE(events(), (QStringList{"beforeInstall", "start", "stop"}));
}

void tst_QtService::execRunsUntilSigterm()
{
    QProcess process;
    process.setProcessEnvironment(environment());
    // With -e the program serves in this very process and needs no registration, so the events
    // below hold no beforeInstall.
    process.start(QStringLiteral(SERVICE_PROGRAM), {QStringLiteral("-e")});
    QVERIFY(process.waitForStarted());
    // A signal sent earlier could meet a program that does not handle it yet and would simply be
    // killed by it.
    ZAV_TRY_VERIFY(events().contains(QStringLiteral("start")));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(events(), (QStringList{"start", "stop"}));
}

void tst_QtService::serviceWithNotifySocket()
{
    const QByteArray path = mDir->filePath(QStringLiteral("notify")).toLocal8Bit();
    // A datagram socket keeps each message apart. Non-blocking lets receive() return as soon as
    // nothing is left, instead of hanging in recv().
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    QVERIFY(fd >= 0);
    struct sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Strictly less, so that at least one zero byte from the memset() above remains to end the
    // path.
    QVERIFY(path.size() < static_cast<int>(sizeof address.sun_path));
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // Bound before the child starts, as its first message would otherwise find no receiver.
    QCOMPARE(::bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address), 0);
    // Every datagram that has arrived, in order.
    QList<QByteArray> received;
    // Adds to the list and returns all of it, so it can be called again and again while waiting
    // without losing a message that came earlier.
    auto receive = [fd, &received]() {
        char buffer[256];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            received << QByteArray(buffer, static_cast<int>(n));
        return received;
    };

    QProcess process;
    QProcessEnvironment env = environment();
    // This variable is what makes a program without arguments run as the service rather than try
    // to start an installed one.
    env.insert(QStringLiteral("INVOCATION_ID"), QStringLiteral("0123456789abcdef"));
    env.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(path));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SERVICE_PROGRAM), QStringList());
    QVERIFY(process.waitForStarted());
    ZAV_TRY_COMPARE(receive().size(), 1);
    QCOMPARE(received.first(), QByteArray("READY=1"));
    // Ready only once start() has run.
    QVERIFY(events().contains(QStringLiteral("start")));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    ZAV_TRY_COMPARE(receive(), (QList<QByteArray>{"READY=1", "STOPPING=1"}));
    QCOMPARE(events(), (QStringList{"start", "stop"}));
    ::close(fd);
}

// The default, 0, allows stopping but not pausing. The value 1 adds pausing, and 2 refuses a stop.
void tst_QtService::controlsOverTheControlSocket_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("pauses");
    QTest::addColumn<bool>("stops");
    QTest::newRow("default") << 0 << false << true;
    QTest::newRow("can be suspended") << 1 << true << true;
    QTest::newRow("cannot be stopped") << 2 << false << false;
}

void tst_QtService::controlsOverTheControlSocket()
{
    QFETCH(int, flags);
    QFETCH(bool, pauses);
    QFETCH(bool, stops);
    // Has to come before the start, because a process gets its environment when it is created.
    qputenv("ZAV_TEST_SERVICE_FLAGS", QByteArray::number(flags));
    QCOMPARE(run({QStringLiteral("-i")}), 0);
    QtStewardo controller{QString::fromLatin1(kName)};
    QVERIFY2(controller.start(), qPrintable(controller.lastError()));
    ZAV_TRY_VERIFY(events().contains(QStringLiteral("start")));
    // The control socket is there once start() has run.
    ZAV_TRY_VERIFY(QFile::exists(ServiceControl::socketPath(controller.unitName())));

    // In process and through the command line of a second process.
    QCOMPARE(controller.pause(), pauses);
    if (!pauses)
        QVERIFY(!controller.lastError().isEmpty());
    // The option ends with 0 even where the service was never paused; only the missing resume
    // event tells the difference.
    QCOMPARE(run({QStringLiteral("-r")}), 0);
    QVERIFY(controller.sendCommand(0));
    QCOMPARE(run({QStringLiteral("-c"), QStringLiteral("127")}), 0);
    // Commands from 0 to 127 reach the service and larger ones do not. The command line hides the
    // refusal of 200 behind exit code 0, while sendCommand(128) reports it by returning false.
    QCOMPARE(run({QStringLiteral("-c"), QStringLiteral("200")}), 0);
    QVERIFY(!controller.sendCommand(128));

    QStringList expected{"beforeInstall", "start"};
    if (pauses)
        expected << "pause" << "resume";
    expected << "command|0" << "command|127";
    // Each request was answered after the service ran it: the events are there already.
    QCOMPARE(events(), expected);

    // With flag 2 the request is refused and the service keeps running, so the branch below ends
    // it through the fake. Either way exactly one stop event must follow.
    QCOMPARE(controller.stop(), stops);
    if (!stops) {
        QVERIFY(!controller.lastError().isEmpty());
        QVERIFY(controller.isRunning());
        // The service manager still ends it with SIGTERM at shutdown.
        QString error;
        QVERIFY2(mFake->stop(controller.unitName(), &error), qPrintable(error));
    }
    QVERIFY(!controller.isRunning());
    // The operator appends to the list itself before it is compared.
    QCOMPARE(events(), expected << "stop");
}

void tst_QtService::controlsOfAServiceRegisteredThroughALink_data()
{
    QTest::addColumn<QString>("link"); // "file": the program is a link; "folder": its folder is
    QTest::newRow("a linked program file") << "file";
    QTest::newRow("a program in a linked folder") << "folder";
}

// A service registered under a path with links: its controller finds the control socket that the
// running service made, which knows its folder with the links resolved.
void tst_QtService::controlsOfAServiceRegisteredThroughALink()
{
    QFETCH(QString, link);
    const QFileInfo real(QStringLiteral(SERVICE_PROGRAM));
    QString program;
    if (link == QLatin1String("file")) {
        program = mDir->filePath(QStringLiteral("service"));
        // The link gets an absolute target, since a relative one would be resolved from the folder
        // that holds the link.
        QVERIFY(QFile::link(real.absoluteFilePath(), program));
    } else {
        QVERIFY(QFile::link(real.absolutePath(), mDir->filePath(QStringLiteral("bin"))));
        program = mDir->filePath(QStringLiteral("bin/") + real.fileName());
    }
    // With this flag the service accepts pause and resume, which are both expected to succeed
    // below.
    qputenv("ZAV_TEST_SERVICE_FLAGS", "1");
    QtStewardo controller{QString::fromLatin1(kName)};
    QVERIFY2(controller.install(program, QStringList(), QString(), QString()), qPrintable(controller.lastError()));
    // The path is kept as it was registered, with the link in it. Only an installation by the
    // program itself, as in execOptions(), gives the resolved path.
    QCOMPARE(controller.serviceFilePath(), program);
    QVERIFY2(controller.start(), qPrintable(controller.lastError()));
    ZAV_TRY_VERIFY(events().contains(QStringLiteral("start")));
    ZAV_TRY_VERIFY(QFile::exists(ServiceControl::socketPath(controller.unitName())));

    QVERIFY2(controller.pause(), qPrintable(controller.lastError()));
    QVERIFY2(controller.resume(), qPrintable(controller.lastError()));
    QVERIFY2(controller.sendCommand(5), qPrintable(controller.lastError()));
    // No beforeInstall here: the controller in this process registered the service, and the
    // program was not asked to install itself.
    QCOMPARE(events(), (QStringList{"start", "pause", "resume", "command|5"}));
    QVERIFY2(controller.stop(), qPrintable(controller.lastError()));
    QCOMPARE(events(), (QStringList{"start", "pause", "resume", "command|5", "stop"}));
}

// A QCoreApplication is enough, as no widget is used.
QTEST_GUILESS_MAIN(tst_QtService)
#include "tst_qtservice.moc"
