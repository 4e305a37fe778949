// The print manager headless in the real service loader: started as a print server from its
// settings, listening on its port, and stopped by SIGTERM.

#include "reservedport.h"
#include "testsupport.h"
#include "zavconfig.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// The single test writes a settings file, starts the service loader on it as a child process and
// judges it from outside: by whether its port takes a TCP connection, and by how the process ends.
// The port is probed before the start, during the run and after the end, so that the answer in the
// middle can be put down to the child.
class tst_TyphorDaemonet : public QObject
{
    Q_OBJECT

private slots:
    void printServerRunsHeadlessAndStops();
};

// Makes a real connection attempt of at most one second; abort() then drops the socket at once
// instead of waiting for a graceful close.
static bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(1000);
    socket.abort();
    return connected;
}

void tst_TyphorDaemonet::printServerRunsHeadlessAndStops()
{
    QTemporaryDir dir;
    QTemporaryDir java;
    QVERIFY(dir.isValid() && java.isValid());
    // Refused until the print server listens on it.
    ZavTest::ReservedPort reserved(true);
    const quint16 port = reserved.port();
    QVERIFY(port);
    {
        // The block ends the life of the settings object after sync(), so the file is complete
        // before the child reads it.
        ZAVConfig config(dir.filePath(QStringLiteral("Typhor_CFG.xml")));
        config.setValue(QStringLiteral("Instances/K1/StartType"), QStringLiteral("KRTPRTSVR"));
        config.setValue(QStringLiteral("Instances/K1/PRTSRVPort"), QString::number(port));
        config.setValue(QStringLiteral("Instances/K1/FOPNumberGen2"), 0);
        config.sync();
    }
    QVERIFY(!accepts(port));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JAVA_HOME"), java.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("ZAV_SERVICE_FAKE_DIR"), dir.filePath(QStringLiteral("units")));
    // The test may itself run under systemd; without these two variables the child cannot mistake
    // the test's unit or notification socket for its own.
    env.remove(QStringLiteral("INVOCATION_ID"));
    env.remove(QStringLiteral("NOTIFY_SOCKET"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(DAEMONET_BINARY),
                  {QStringLiteral("-e"), QStringLiteral("-PluginFileName=Typhor"), QStringLiteral("-PluginName=Typhor"),
                   QStringLiteral("-InstanceKey=K1"), QStringLiteral("-Version=2.0"),
                   QStringLiteral("-ProfileName=prof"),
                   QStringLiteral("-RUVEREPluginPath=") + QStringLiteral(TYPHOR_PLUGIN_DIR),
                   QStringLiteral("-GlobalConfigFile=") + dir.filePath(QStringLiteral("global.xml")),
                   QStringLiteral("-InstanceConfigPath=") + dir.path(),
                   QStringLiteral("-InstanceLogPath=") + dir.filePath(QStringLiteral("log"))});
    QVERIFY(process.waitForStarted());
    // waitForStarted() merely says that the process exists. The port opens some time later, hence
    // the repeated probe.
    ZAV_TRY_VERIFY(accepts(port));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(60000));
    // A process that dies of an unhandled SIGTERM is reported as CrashExit, so a normal exit with
    // code 0 shows that the signal was handled.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!accepts(port));
}

QTEST_GUILESS_MAIN(tst_TyphorDaemonet)
#include "tst_typhordaemonet.moc"
