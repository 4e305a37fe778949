// The plug-in file Scenor.so in the plug-in loader: found in the plug-in folder, initialised, a
// session logged on with the credentials of the environment, and a second session of the same
// process, against the host simulator on loopback.

#include "duravo.h"
#include "guiinstanceinterface.h"
#include "hostletmessages.h"
#include "sessionhost.h"
#include "zavconfig.h"
#include "zavpluginloader.h"
#include "zavplugininterface.h"

#include <QHostAddress>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

using ZavHostSim::LoginRecord;
using ZavHostSim::SessionHost;

class tst_ScenorPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loaderRunsTwoSessions();

private:
    QTemporaryDir mWork;
    SessionHost mHost;
};

void tst_ScenorPlugin::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mWork.isValid());
    QVERIFY(mHost.start(0, true));
    HostletInternal::setMessagePresenter([](QMessageBox::Icon, const QString &title, const QString &text) {
        qWarning("Unexpected message box: %s: %s", qPrintable(title), qPrintable(text));
    });
    Duravo::setLocalAddressSource([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("10.1.2.3"))}; });
}

void tst_ScenorPlugin::loaderRunsTwoSessions()
{
    const QString work = mWork.path();
    {
        ZAVConfig global(work + QStringLiteral("/global.xml"));
        global.setValue(QStringLiteral("Profile1/MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
        global.setValue(QStringLiteral("Profile1/MLTSRVPORT1"), QString::number(mHost.port()));
        global.setValue(QStringLiteral("Profile1/Version"), QStringLiteral("WMS"));
        global.setValue(QStringLiteral("Profile1/General/Language"), QStringLiteral("DEU"));
        global.sync();
    }
    // Credentials travel in the environment only.
    qputenv("ZAV_USERNAME", "erika");
    qputenv("ZAV_PASSWORD", "Sommer24");
    QByteArrayList arguments{
        "tst_scenorplugin",
        "-PluginFileName=Scenor",
        "-InstanceKey=A",
        "-StartMode=INSTANCE",
        "-GlobalConfigFile=" + QFile::encodeName(work) + "/global.xml",
        "-GlobalConfigKey=Profile1",
        "-InstanceConfigPath=" + QFile::encodeName(work),
        "-InstanceLogPath=" + QFile::encodeName(work) + "/log",
        "-ProfilePath=" + QFile::encodeName(work),
        "-ConfigPrefix=T",
        "-Caller=Marvolt",
        "-RUVEREPluginPath=" SCENOR_PLUGIN_DIR,
    };
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(!loader.hasEnded());
    ZAVPluginInterface *plugin = loader.getPlugin();
    QVERIFY(plugin);
    QCOMPARE(plugin->getPluginInternalName(), QStringLiteral("Scenor"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Viskor"));
    QCOMPARE(plugin->getPluginType(), ZAVPluginInterface::PluginTypes(ZAVPluginInterface::GUIPlugin));
    QCOMPARE(plugin->getPluginPath(), QDir(SCENOR_PLUGIN_DIR).canonicalPath());
    QVERIFY(qEnvironmentVariableIsEmpty("ZAV_PASSWORD"));

    QVERIFY(loader.start());
    QCOMPARE(loader.getInstances().size(), 1);
    QPointer<ZAVInstanceInterface> first = loader.getInstances().first();
    QVERIFY(qobject_cast<GUIInstanceInterface *>(first.data()));
    QTRY_COMPARE(mHost.loginCount(), 1);
    LoginRecord login = mHost.logins().first();
    QVERIFY(login.headerOk);
    QVERIFY(login.compressed);
    QVERIFY(login.lengthOk);
    // Automatic id: the version and the address 10.1.2.3 as 01 02 03, then the session number.
    QCOMPARE(login.sessionId, QStringLiteral("WMS0102030"));
    QCOMPARE(login.userName, QStringLiteral("erika     "));
    QCOMPARE(login.password, QStringLiteral("Sommer24").leftJustified(20));
    QCOMPARE(login.iniSection, QStringLiteral("WMS_QTC   "));
    QCOMPARE(login.language, QStringLiteral("DEU"));
    QTRY_COMPARE(first->getState(), ZAVInstanceInterface::Instantiated);
    QCOMPARE(qobject_cast<GUIInstanceInterface *>(first.data())->getSessionInfoList(), QStringList({"WMS0102030"}));

    // A second session of the same process, asked for by the start centre.
    QVERIFY(loader.loadInstance({{QStringLiteral("InstanceKey"), QStringLiteral("A")}}, true));
    QCOMPARE(loader.getInstances().size(), 2);
    QPointer<ZAVInstanceInterface> second = loader.getInstances().at(1);
    QTRY_COMPARE(mHost.loginCount(), 2);
    login = mHost.logins().at(1);
    QCOMPARE(login.sessionId, QStringLiteral("WMS0102031"));
    QCOMPARE(login.userName, QStringLiteral("erika     "));
    QTRY_COMPARE(second->getState(), ZAVInstanceInterface::Instantiated);
    QCOMPARE(qobject_cast<GUIInstanceInterface *>(second.data())->getSessionInfoList(),
             QStringList({"WMS0102030", "WMS0102031"}));

    // Both end through the host's exit answer.
    second->shutdown();
    first->shutdown();
    QTRY_VERIFY(!second || second->getState() == ZAVInstanceInterface::Finished);
    QTRY_VERIFY(!first || first->getState() == ZAVInstanceInterface::Finished);
    Duravo::setLocalAddressSource({});
}

QTEST_MAIN(tst_ScenorPlugin)
#include "tst_scenorplugin.moc"
