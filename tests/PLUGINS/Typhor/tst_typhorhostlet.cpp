// The print-manager plug-in file loaded by the real plug-in loader: an information run answers
// the start centre with the plug-in's name, versions and both plug-in types.
#include "teststartcentre.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include "testsupport.h"

// The version texts state the build's word size.
#if QT_POINTER_SIZE == 8
#define ZAV_TEST_WORD_SIZE "64-bit"
#else
#define ZAV_TEST_WORD_SIZE "32-bit"
#endif

class tst_TyphorHostlet : public QObject
{
    Q_OBJECT

private slots:
    void informationRun();
};

void tst_TyphorHostlet::informationRun()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    TestStartCentre centre(QStringLiteral("Typhor_%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(centre.isListening());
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
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work.path());
    process.start(QStringLiteral(HOSTLET_BINARY), arguments);
    QVERIFY(process.waitForStarted());
    ZAV_TRY_COMPARE(centre.messages().size(), 2);
    QCOMPARE(centre.messages().first(), QStringLiteral("CLIENTID=4711"));
    const QString info = centre.messages().at(1);
    QVERIFY2(info.startsWith(QStringLiteral("PLUGINNAME=Vovevovivaru#SEP#PLUGININTERNALNAME=Typhor#SEP#"
                                            "PLUGINVERSION=1.6.10.24 F " ZAV_TEST_WORD_SIZE " (Rev. 15603)#SEP#"
                                            "PLUGININTERNALVERSION=01.06.10.24#SEP#PLUGININFO=Vovevovivaru")),
             qPrintable(info));
    QVERIFY2(info.endsWith(QStringLiteral("PLUGINTYPE=SERVICE")), qPrintable(info));
    if (process.state() != QProcess::NotRunning)
        QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

QTEST_MAIN(tst_TyphorHostlet)
#include "tst_typhorhostlet.moc"

