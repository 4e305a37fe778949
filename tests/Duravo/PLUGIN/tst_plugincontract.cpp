// The plug-in contract as both hosts rely on it: the cast by interface id, the defaults of the
// instance interfaces, and the credentials that travel in the environment.

#include "guiinstanceinterface.h"
#include "srvinstanceinterface.h"
#include "zavconfig.h"
#include "zavlaunchsecrets.h"
#include "zavplugininterface.h"

#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QtTest>
#include "testsupport.h"

namespace {

class MinimalPlugin : public ZAVPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(ZAVPluginInterface)

public:
    QString getPluginName() override { return QStringLiteral("Minimal"); }
    QString getPluginInternalName() override { return QStringLiteral("minimal"); }
    QString getPluginVersion() override { return QString(); }
    QString getPluginVersionNumber() override { return QString(); }
    QString getPluginInternalVersion() override { return QString(); }
    QString getPluginInfo() override { return QString(); }
    QPixmap getPluginIcon() override { return QPixmap(); }
    QPixmap getPluginLogo() override { return QPixmap(); }
    PluginTypes getPluginType() override { return GUIPlugin | ServicePlugin; }
    bool setPluginPath(QString) override { return true; }
    QString getPluginPath() override { return QString(); }
    bool setLanguage(QString) override { return true; }
    ZAVInstanceInterface *createInstance(QHash<QString, QVariant>) override { return nullptr; }
    QString getInstanceLabel(QHash<QString, QVariant>) override { return QString(); }
    bool configureInstance(QString, QString) override { return true; }
    bool init(QHash<QString, QVariant>) override { return true; }
    QHash<QString, QVariant> getPluginProperties() override { return {}; }
    int getRequestedInstanceNumber() override { return 1; }
    int getMaxInstanceNumber() override { return 1; }
    ZAVConfig *getPluginConfig() override { return nullptr; }
    int deInit() override { return 0; }
    void sysTrayEntryClicked(QString) override {}
};

class PlainGuiInstance : public GUIInstanceInterface
{
    Q_OBJECT

public:
    // Starts as Immediate so that a recorded Clean can only come from a call, not from the initial
    // value.
    ZAVInstanceInterface::ShutdownOptions lastShutdown = Immediate;
    int shutdowns = 0;
    // The override declares no default argument. C++ takes defaults from the static type, so a
    // call without options has to go through the base class.
    void shutdown(ZAVInstanceInterface::ShutdownOptions options) override
    {
        lastShutdown = options;
        ++shutdowns;
    }
};

// Overrides nothing, so whatever the tests read from it is the default of the service interface.
class PlainServiceInstance : public SRVInstanceInterface
{
    Q_OBJECT
};

} // namespace

// Each test builds its own objects, but the process environment and the shared configurations
// outlive a single test.
class tst_PluginContract : public QObject
{
    Q_OBJECT

private slots:
    void rootObjectCastsByInterfaceIdAndName();
    void instanceDefaults();
    void stateSignalCrossesThreads();
    void configDefaultsAreShared();
    void secretsTravelInTheEnvironment();
    void secretsFromTheCommandLineAreDropped_data();
    void secretsFromTheCommandLineAreDropped();
};

void tst_PluginContract::rootObjectCastsByInterfaceIdAndName()
{
    MinimalPlugin plugin;
    QObject *root = &plugin;
    // The cast starts from a plain QObject pointer, which is what a plug-in loader hands to a
    // host, and must lead back to the same object.
    QCOMPARE(qobject_cast<ZAVPluginInterface *>(root), &plugin);
    QVERIFY(root->qt_metacast("com.zavhaus.plugins.ZAVPluginInterface/1.1"));
    QVERIFY(root->qt_metacast("ZAVPluginInterface"));
    // The class is in an anonymous namespace, and either spelling of its name in the meta object
    // is accepted.
    QVERIFY(root->qt_metacast("MinimalPlugin") || root->qt_metacast("(anonymous namespace)::MinimalPlugin"));
    // The id is matched as a whole, version included, so a host asking for 1.0 gets no object of
    // interface 1.1.
    QVERIFY(!root->qt_metacast("com.zavhaus.plugins.ZAVPluginInterface/1.0"));
    // An object that does not implement the interface must give null and not a wrongly typed
    // pointer.
    QObject other;
    QVERIFY(!qobject_cast<ZAVPluginInterface *>(&other));
    QCOMPARE(QString::fromLatin1(qobject_interface_iid<ZAVPluginInterface *>()),
             QStringLiteral("com.zavhaus.plugins.ZAVPluginInterface/1.1"));
    QVERIFY(plugin.getPluginType().testFlag(ZAVPluginInterface::ServicePlugin));
    QVERIFY(!plugin.isUsageTimeoutElapsed());
}

void tst_PluginContract::instanceDefaults()
{
    PlainGuiInstance gui;
    // Without a parent, no other object deletes the instance; its creator has to.
    QCOMPARE(gui.parent(), nullptr);
    QCOMPARE(gui.getState(), ZAVInstanceInterface::NotInstantiated);
    QCOMPARE(gui.getExitCode(), 1002);
    QVERIFY(gui.getSessionInfoList().isEmpty());
    QVERIFY(!gui.closeWidgetStorage(nullptr, GUIInstanceInterface::CloseBySubWindow));
    // The kind a host sees: the direct base class.
    QCOMPARE(gui.metaObject()->superClass()->className(), "GUIInstanceInterface");
    // Called through the base class because the default argument is declared there. The call still
    // lands in the override, which must see Clean.
    static_cast<ZAVInstanceInterface &>(gui).shutdown();
    QCOMPARE(gui.shutdowns, 1);
    QCOMPARE(gui.lastShutdown, ZAVInstanceInterface::Clean);
    // A call by name without arguments works because moc also registers the form of the method
    // that leaves out its default argument. The second count shows that it reaches the override
    // too.
    QVERIFY(QMetaObject::invokeMethod(&gui, "shutdown"));
    QCOMPARE(gui.shutdowns, 2);
    // The host combines these options, so each needs a bit of its own: 1, 2, 4 and 8 together give
    // 15, while a bit used twice would leave a gap.
    QCOMPARE(int(GUIInstanceInterface::CloseWithoutQuestion | GUIInstanceInterface::CloseAllSessions
                 | GUIInstanceInterface::CloseByMainWindow | GUIInstanceInterface::CloseBySubWindow),
             15);

    PlainServiceInstance service;
    QCOMPARE(service.metaObject()->superClass()->className(), "SRVInstanceInterface");
    QVERIFY(service.getServiceDescription().isEmpty());
    QCOMPARE(int(service.getServiceFlags()), 1);
    // A service that overrides nothing reports failure for all four control calls, so a host does
    // not take it for running.
    QVERIFY(!service.start());
    QVERIFY(!service.stop());
    QVERIFY(!service.pause());
    QVERIFY(!service.resume());

    // A known state gives its enumerator name; the next check covers a value without one, which
    // gives its number as text.
    QCOMPARE(ZAVInstanceInterface::stateName(ZAVInstanceInterface::Shuttingdown), QStringLiteral("Shuttingdown"));
    // 7 has no name but is still a value the state type can hold (9 is not).
    QCOMPARE(ZAVInstanceInterface::stateName(ZAVInstanceInterface::State(7)), QStringLiteral("7"));
}

void tst_PluginContract::stateSignalCrossesThreads()
{
    PlainGuiInstance instance;
    QThread thread;
    QObject receiver;
    // The receiver is the context of the connection below, so moving it makes the lambda run in
    // the second thread.
    receiver.moveToThread(&thread);
    QList<ZAVInstanceInterface::State> received;
    QMutex lock;
    // A queued call stores a copy of its argument, so the state type must be known to Qt's
    // meta-type system. The list is written in one thread and read in the other, hence the lock.
    connect(&instance, &ZAVInstanceInterface::changedState, &receiver, [&](ZAVInstanceInterface::State state) {
        QMutexLocker locker(&lock);
        received.append(state);
    }, Qt::QueuedConnection);
    thread.start();
    emit instance.changedState(ZAVInstanceInterface::Finished);
    // Delivery happens some time after the emit, so the size is polled. The lambda takes the lock
    // only for each single look and so cannot hold up the receiver.
    ZAV_TRY_COMPARE(([&] { QMutexLocker locker(&lock); return received.size(); })(), 1);
    QCOMPARE(received.first(), ZAVInstanceInterface::Finished);
    // The thread must have ended before the locals go: the lambda refers to the list and the lock,
    // and a QThread must not be destroyed while it runs.
    thread.quit();
    thread.wait();
}

void tst_PluginContract::configDefaultsAreShared()
{
    MinimalPlugin first;
    MinimalPlugin second;
    auto *global = new ZAVConfig;
    auto *instance = new ZAVConfig;
    // Only the first plug-in is given the configurations; the second must see the same pointers,
    // so they are held for all plug-ins together.
    first.setConfig(global, instance);
    QCOMPARE(second.getGlobalConfig(), global);
    QCOMPARE(second.getInstanceConfig(), instance);
    // The host owns them; once gone, the plug-in sees null.
    delete global;
    delete instance;
    // The plug-in has to notice the deletion by itself, as nobody calls setConfig again. A plain
    // pointer would still hold the old address here.
    QCOMPARE(first.getGlobalConfig(), nullptr);
    QCOMPARE(first.getInstanceConfig(), nullptr);
}

void tst_PluginContract::secretsTravelInTheEnvironment()
{
    // The password holds a non-ASCII letter, a hash and an equals sign, characters that a careless
    // split or encoding would damage.
    QHash<QString, QVariant> outgoing{{QStringLiteral("UserName"), QStringLiteral("anna")},
                                      {QStringLiteral("Password"), QStringLiteral("pä#s=s")},
                                      {QStringLiteral("Language"), QStringLiteral("DEU")}};
    QProcessEnvironment environment;
    ZAVLaunchSecrets::moveToEnvironment(outgoing, environment);
    // The secrets are moved, not copied: what stays in the parameters may be passed on openly, and
    // that is only the language.
    QCOMPARE(outgoing.keys(), QStringList{QStringLiteral("Language")});
    QCOMPARE(environment.value(QStringLiteral("ZAV_PASSWORD")), QStringLiteral("pä#s=s"));
    // A key that is no secret has no variable name, so an empty result tells the two kinds apart.
    QCOMPARE(ZAVLaunchSecrets::environmentName(QStringLiteral("Language")), QString());

    // The started side: the environment wins and is cleared afterwards.
    qputenv("ZAV_PASSWORD", QStringLiteral("pä#s=s").toUtf8());
    qputenv("ZAV_USERNAME", "anna");
    QHash<QString, QVariant> incoming{{QStringLiteral("Password"), QStringLiteral("cli")}};
    // The returned list names the secrets that were already among the parameters. The password is
    // reported although the environment replaces it; the user name came from the environment alone
    // and is not.
    const QStringList fromCommandLine = ZAVLaunchSecrets::takeFromEnvironment(incoming);
    QCOMPARE(fromCommandLine, QStringList{QStringLiteral("Password")});
    QCOMPARE(incoming.value(QStringLiteral("Password")).toString(), QStringLiteral("pä#s=s"));
    QCOMPARE(incoming.value(QStringLiteral("UserName")).toString(), QStringLiteral("anna"));
    // A secret without a variable gets no entry at all, not an empty one.
    QVERIFY(!incoming.contains(QStringLiteral("SettingsPassword")));
    // Variables left in place would be inherited by processes started later.
    QVERIFY(!qEnvironmentVariableIsSet("ZAV_PASSWORD"));
    QVERIFY(!qEnvironmentVariableIsSet("ZAV_USERNAME"));
}

using Parameters = QHash<QString, QVariant>;

void tst_PluginContract::secretsFromTheCommandLineAreDropped_data()
{
    QTest::addColumn<Parameters>("commandLine");
    QTest::addColumn<Parameters>("environment");
    QTest::addColumn<Parameters>("expected");
    QTest::addColumn<QStringList>("reported");

    const Parameters plain{{QStringLiteral("Language"), QStringLiteral("DEU")}};
    // All rows start from the plain parameters, so each also checks that the language, which is no
    // secret, passes through untouched.
    Parameters allOnCommandLine = plain;
    allOnCommandLine.insert(QStringLiteral("UserName"), QStringLiteral("cliuser"));
    allOnCommandLine.insert(QStringLiteral("Password"), QStringLiteral("clipass"));
    allOnCommandLine.insert(QStringLiteral("SettingsPassword"), QStringLiteral("clisettings"));
    Parameters passwordOnCommandLine = plain;
    passwordOnCommandLine.insert(QStringLiteral("Password"), QStringLiteral("clipass"));
    const Parameters passwordInEnvironment{{QStringLiteral("Password"), QStringLiteral("envpass")}};
    Parameters passwordFromEnvironment = plain;
    passwordFromEnvironment.insert(QStringLiteral("Password"), QStringLiteral("envpass"));

    // Nothing replaces the three values, so they vanish and only the language remains. The
    // comparison respects order, so the names must be reported in a fixed sequence and not in that
    // of the hash.
    QTest::newRow("credentials only on the command line reach nobody")
        << allOnCommandLine << Parameters() << plain
        << QStringList{QStringLiteral("UserName"), QStringLiteral("Password"), QStringLiteral("SettingsPassword")};
    QTest::newRow("a password on the command line and none in the environment is dropped")
        << passwordOnCommandLine << Parameters() << plain << QStringList{QStringLiteral("Password")};
    // The value changes from clipass to envpass, and the key is still reported because it had been
    // on the command line.
    QTest::newRow("the environment's password replaces the one of the command line")
        << passwordOnCommandLine << passwordInEnvironment << passwordFromEnvironment
        << QStringList{QStringLiteral("Password")};
    QTest::newRow("a password only in the environment is taken and nothing is reported")
        << plain << passwordInEnvironment << passwordFromEnvironment << QStringList();
}

void tst_PluginContract::secretsFromTheCommandLineAreDropped()
{
    // The alias is needed here: a comma inside the template arguments would split the type into
    // two macro arguments.
    QFETCH(Parameters, commandLine);
    QFETCH(Parameters, environment);
    QFETCH(Parameters, expected);
    QFETCH(QStringList, reported);

    // Clears what the surrounding system or an earlier row may have set, so that a row sees just
    // its own variables.
    for (const QString &key : ZAVLaunchSecrets::keys())
        qunsetenv(ZAVLaunchSecrets::environmentName(key).toLatin1().constData());
    for (auto it = environment.constBegin(); it != environment.constEnd(); ++it)
        qputenv(ZAVLaunchSecrets::environmentName(it.key()).toLatin1().constData(), it.value().toString().toUtf8());

    // The call changes the hash in place and also returns the report, so both results are checked.
    Parameters parameters = commandLine;
    QCOMPARE(ZAVLaunchSecrets::takeFromEnvironment(parameters), reported);
    QCOMPARE(parameters, expected);
    // All variables must be gone after the call, whether or not a parameter of the same key was
    // dropped.
    for (const QString &key : ZAVLaunchSecrets::keys())
        QVERIFY(!qEnvironmentVariableIsSet(ZAVLaunchSecrets::environmentName(key).toLatin1().constData()));
}

QTEST_MAIN(tst_PluginContract)
#include "tst_plugincontract.moc"
