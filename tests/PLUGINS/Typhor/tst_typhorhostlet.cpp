// The print-manager plug-in file loaded by the real plug-in loader: an information run answers
// the start centre with the plug-in's name, versions and both plug-in types; the start centre's
// close of all programs ends the loader of a running print manager.
#include "reservedport.h"
#include "teststartcentre.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include "testsupport.h"

// The version texts state the build's word size.
#if QT_POINTER_SIZE == 8
#define ZAV_TEST_WORD_SIZE "64-bit"
#else
#define ZAV_TEST_WORD_SIZE "32-bit"
#endif

// Both tests run the loader as a child process while a TestStartCentre in the test plays the start
// centre. The child gets the centre's name by -IPCServerID and first reports CLIENTID= with the
// number from its command line. The information run carries its request in the arguments and ends
// by itself; the other test keeps a print manager running until the centre sends the close.
// Settings and logs lie in a temporary folder of each test, so runs do not see each other's files.
class tst_TyphorHostlet : public QObject
{
    Q_OBJECT

private slots:
    void informationRun();
    void closeOfAllProgramsEndsTheLoader_data();
    void closeOfAllProgramsEndsTheLoader();
};

void tst_TyphorHostlet::informationRun()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The process id in the name keeps test runs that go on at the same time apart; the child is
    // told the result through centre.name().
    TestStartCentre centre(QStringLiteral("Typhor_%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(centre.isListening());
    // The last argument joins two commands with #SEP#: the request for the plug-in information and
    // EXIT. The loader therefore answers and ends without a further message from the centre.
    const QStringList arguments{
        QStringLiteral("-PluginFileName=Typhor"),
        QStringLiteral("-InstanceKey=A"),
        QStringLiteral("-GlobalConfigFile=") + work.filePath(QStringLiteral("global.xml")),
        QStringLiteral("-GlobalConfigKey=Profile1"),
        QStringLiteral("-InstanceConfigPath=") + work.path(),
        QStringLiteral("-InstanceLogPath=") + work.filePath(QStringLiteral("log")),
        QStringLiteral("-ProfilePath=") + work.path(),
        QStringLiteral("-ConfigPrefix=T"),
        QStringLiteral("-Language=ENU"),
        QStringLiteral("-RUVEREPluginPath=" TYPHOR_PLUGIN_DIR),
        QStringLiteral("-StartMode=PLUGIN"),
        QStringLiteral("-IPCServerID=") + centre.name(),
        QStringLiteral("-IPCClientID=4711"),
        QStringLiteral("-IPCComand=REQUEST=PLUGININFORMATION#SEP#EXIT"),
    };
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child create its widgets on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work.path());
    process.start(QStringLiteral(HOSTLET_BINARY), arguments);
    QVERIFY(process.waitForStarted());
    // The client id and the information text arrive as two separate messages, in this order; a
    // size other than 2 fails the test.
    ZAV_TRY_COMPARE(centre.messages().size(), 2);
    QCOMPARE(centre.messages().first(), QStringLiteral("CLIENTID=4711"));
    const QString info = centre.messages().at(1);
    QVERIFY2(info.startsWith(QStringLiteral("PLUGINNAME=Vovevovivaru#SEP#PLUGININTERNALNAME=Typhor#SEP#"
                                            "PLUGINVERSION=1.6.10.24 F " ZAV_TEST_WORD_SIZE " (Rev. 15603)#SEP#"
                                            "PLUGININTERNALVERSION=01.06.10.24#SEP#PLUGININFO=Vovevovivaru")),
             qPrintable(info));
    QVERIFY2(info.endsWith(QStringLiteral("PLUGINTYPE=SERVICE")), qPrintable(info));
    // waitForFinished() returns false for a process that has already ended, so it may be asked
    // only while the child still runs.
    if (process.state() != QProcess::NotRunning)
        QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

namespace {

// Gives false as soon as the connection is refused, or after one second without an answer.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(1000);
    socket.abort();
    return connected;
}

// Reads the files anew on each call, because the child writes them while the test polls. A missing
// folder or a file that cannot be opened adds no text, so an empty result just means that nothing
// has been logged yet.
QString logsBelow(const QString &folder)
{
    QString text;
    QDirIterator it(folder, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

} // namespace

void tst_TyphorHostlet::closeOfAllProgramsEndsTheLoader_data()
{
    QTest::addColumn<bool>("portTaken");
    QTest::newRow("print server running") << false;
    // In this row the print server cannot listen, yet the loader must obey the close in the same
    // way.
    QTest::newRow("print server stopped, its port taken") << true;
}

// The start centre's "Close all applications?" Yes sends every loader CLOSE=ALLINSTANCES. The
// print manager's window only minimises on its own close; its loader ends all the same, so that
// nothing keeps the start centre's entry running.
void tst_TyphorHostlet::closeOfAllProgramsEndsTheLoader()
{
    QFETCH(bool, portTaken);
    QTemporaryDir work;
    QTemporaryDir java;
    QVERIFY(work.isValid() && java.isValid());
    ZavTest::ReservedPort reserved(true);
    const quint16 port = reserved.port();
    QVERIFY(port);
    // Declared outside the condition so that it holds the port to the end of the test; inside the
    // branch it would free the port before the child starts.
    QTcpServer taker;
    if (portTaken)
        QVERIFY(taker.listen(QHostAddress::Any, port));
    {
        // The group Instances/A has to match -InstanceKey=A below, or the child would find no
        // start type.
        ZAVConfig config(work.filePath(QStringLiteral("Typhor_CFG.xml")));
        config.setValue(QStringLiteral("Instances/A/StartType"), QStringLiteral("KRTPRTSVR"));
        config.setValue(QStringLiteral("Instances/A/PRTSRVPort"), QString::number(port));
        config.setValue(QStringLiteral("Instances/A/FOPNumberGen2"), 0);
        config.sync();
    }
    TestStartCentre centre(QStringLiteral("Typhor_%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(centre.isListening());
    const QString logs = work.filePath(QStringLiteral("log"));
    const QStringList arguments{
        QStringLiteral("-PluginFileName=Typhor"),
        QStringLiteral("-PluginName=Typhor"),
        QStringLiteral("-InstanceKey=A"),
        QStringLiteral("-GlobalConfigFile=") + work.filePath(QStringLiteral("global.xml")),
        QStringLiteral("-GlobalConfigKey=Profile1"),
        QStringLiteral("-InstanceConfigPath=") + work.path(),
        QStringLiteral("-InstanceLogPath=") + logs,
        QStringLiteral("-ProfilePath=") + work.path(),
        QStringLiteral("-Language=ENU"),
        QStringLiteral("-RUVEREPluginPath=" TYPHOR_PLUGIN_DIR),
        QStringLiteral("-StartMode=INSTANCE"),
        QStringLiteral("-IPCServerID=") + centre.name(),
        QStringLiteral("-IPCClientID=4712"),
    };
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("JAVA_HOME"), java.path());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work.path());
    process.start(QStringLiteral(HOSTLET_BINARY), arguments);
    QVERIFY(process.waitForStarted());
    // A failed check returns from the test at once; this guard then ends the child so that it does
    // not outlive the test. After a regular end the state is NotRunning and the guard does
    // nothing.
    auto end = qScopeGuard([&process] {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    });
    // The loader must be connected before the centre can send it anything.
    ZAV_TRY_VERIFY(centre.messages().contains(QStringLiteral("CLIENTID=4712")));
    // The close should meet a print manager that has already tried to listen. With the port taken,
    // a probe would reach taker and succeed at once, so the log has to tell.
    if (portTaken)
        ZAV_TRY_VERIFY(logsBelow(logs).contains(QStringLiteral("Error while creating listenserver on port")));
    else
        ZAV_TRY_VERIFY(accepts(port));

    centre.send(QStringLiteral("CLOSE=ALLINSTANCES"));
    QVERIFY2(process.waitForFinished(ZavTest::hangBoundMs()), "the loader still runs after the close of all programs");
    // Ended, not killed (the code is the plug-in's own, whatever it reports at its end).
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // With the port taken, taker still listens here and a probe would say nothing about the child.
    if (!portTaken)
        QVERIFY(!accepts(port));
}

QTEST_MAIN(tst_TyphorHostlet)
#include "tst_typhorhostlet.moc"

