// The transport-control plug-in object: identity, logging set-up, settings requests, exit codes.
#include "configdialog.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "tlsplugin.h"
#include "trafolenhooks.h"
#include "zavconfig.h"

#include <QDialog>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// Checks the plug-in root object KRTTLSSes, first through one object shared by the tests and
// finally through the built library. initTestCase() creates the two configurations and the plug-in
// once and connects them, so the later tests build on that set-up. The cancel flag and the dialog
// hook are static, so init() and cleanup() put them back around each test function and data row.
// The identity and logging checks run once per row of their _data tables.
class tst_TrafolenPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void identity_data();
    void identity();
    void pluginPath();
    void initLogging_data();
    void initLogging();
    void configureRequests();
    void instanceIsASessionWithoutParent();
    void deInitCodes();
    void pluginFileLoads();

private:
    // Declared ahead of the configurations, which are built on paths in this folder: members are
    // destroyed in reverse order, so the folder goes after both of them.
    QTemporaryDir mDir;
    std::unique_ptr<ZAVConfig> mGeneral;
    std::unique_ptr<ZAVConfig> mPluginConfig;
    // Set once in initTestCase(). setConfig() hands it plain pointers, so the configurations stay
    // owned by the two members above and have to outlive its use.
    KRTTLSSes *mPlugin = nullptr;
};

void tst_TrafolenPlugin::initTestCase()
{
    // QtTest runs no test function once initTestCase() has failed, so a folder that could not be
    // created stops the run before a test can meet a null mPlugin.
    QVERIFY(mDir.isValid());
    mGeneral = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("general.xml")));
    mPluginConfig = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("plugin.xml")));
    mPluginConfig->setDefaultGroupPrefix(QStringLiteral("Instances/TLS1"));
    mPlugin = new KRTTLSSes;
    mPlugin->setConfig(mGeneral.get(), mPluginConfig.get());
}

void tst_TrafolenPlugin::init()
{
    // A Logging/Level stored by one initLogging() row must not reach another row or test; the row
    // without a level counts on finding none.
    mPluginConfig->clear();
    // deInitCodes() leaves this flag true, which turns the exit code from 1002 to 0; resetting it
    // keeps the tests independent of their order.
    KRTTLSSes::setLogonCancelled(false);
}

void tst_TrafolenPlugin::cleanup()
{
    TrafolenHooks::reset();
}

void tst_TrafolenPlugin::identity_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("name") << "name" << QVariant(QStringLiteral("Transport Control System"));
    QTest::newRow("internal name") << "internalName" << QVariant(QStringLiteral("Trafolen"));
    QTest::newRow("version text names the word size")
        << "version" << QVariant(QStringLiteral("2.6.10.24 F %1-bit (Rev. 15603)").arg(QT_POINTER_SIZE * 8));
    QTest::newRow("version number") << "versionNumber" << QVariant(QStringLiteral("2.6.10.24"));
    QTest::newRow("internal version") << "internalVersion" << QVariant(QStringLiteral("02.06.10.24"));
    QTest::newRow("info") << "info" << QVariant(QStringLiteral("Transport Control System"));
    QTest::newRow("GUI plug-in") << "type" << QVariant(1);
    QTest::newRow("one instance requested") << "requested" << QVariant(1);
    QTest::newRow("one instance at most") << "max" << QVariant(1);
    QTest::newRow("empty label") << "label" << QVariant(QString());
    QTest::newRow("plug-in configuration") << "config" << QVariant(true);
    QTest::newRow("general configuration") << "general" << QVariant(true);
    QTest::newRow("set language") << "language" << QVariant(true);
}

void tst_TrafolenPlugin::identity()
{
    QFETCH(QString, operation);
    QFETCH(QVariant, expected);
    // The lambdas run when a row asks for them, so building the map calls nothing on the plug-in
    // and a row runs just its own operation.
    const QHash<QString, std::function<QVariant()>> ops{
        {QStringLiteral("name"), [this] { return QVariant(mPlugin->getPluginName()); }},
        {QStringLiteral("internalName"), [this] { return QVariant(mPlugin->getPluginInternalName()); }},
        {QStringLiteral("version"), [this] { return QVariant(mPlugin->getPluginVersion()); }},
        {QStringLiteral("versionNumber"), [this] { return QVariant(mPlugin->getPluginVersionNumber()); }},
        {QStringLiteral("internalVersion"), [this] { return QVariant(mPlugin->getPluginInternalVersion()); }},
        {QStringLiteral("info"), [this] { return QVariant(mPlugin->getPluginInfo()); }},
        {QStringLiteral("type"), [this] { return QVariant(int(mPlugin->getPluginType())); }},
        {QStringLiteral("requested"), [this] { return QVariant(mPlugin->getRequestedInstanceNumber()); }},
        {QStringLiteral("max"), [this] { return QVariant(mPlugin->getMaxInstanceNumber()); }},
        {QStringLiteral("label"), [this] { return QVariant(mPlugin->getInstanceLabel({{"InstanceKey", "X"}})); }},
        {QStringLiteral("config"),
         [this] {
             return QVariant(mPlugin->getPluginConfig() == mPluginConfig.get()
                             && KRTTLSSes::pluginConfig() == mPluginConfig.get());
         }},
        {QStringLiteral("general"), [this] { return QVariant(KRTTLSSes::generalConfig() == mGeneral.get()); }},
        {QStringLiteral("language"), [this] { return QVariant(mPlugin->setLanguage(QStringLiteral("ENU"))); }},
    };
    // An unknown key would make value() return an empty std::function, and calling that throws;
    // this turns a misspelt row into an ordinary test failure.
    QVERIFY(ops.contains(operation));
    QCOMPARE(ops.value(operation)(), expected);
}

void tst_TrafolenPlugin::pluginPath()
{
    KRTTLSSes other;
    const QString folder = mDir.filePath(QStringLiteral("PLUGINS/Trafolen"));
    QVERIFY(mPlugin->setPluginPath(folder));
    QCOMPARE(mPlugin->getPluginPath(), folder);
    // One folder per process, whichever object asks.
    QCOMPARE(other.getPluginPath(), folder);
}

void tst_TrafolenPlugin::initLogging_data()
{
    QTest::addColumn<QVariant>("configured");
    QTest::addColumn<int>("hostLevel");
    QTest::addColumn<int>("expectedLevel");
    QTest::addColumn<int>("loggingLevel");
    // An invalid QVariant stands for no setting at all. The host level differs from the expected
    // one in each row, so passing it straight through would fail: configured 4 against host 1 must
    // give the property 4 and DEBUG.
    QTest::newRow("no level: warning whatever the host says") << QVariant() << 4 << -1 << int(WARNING);
    QTest::newRow("level 4 against the host's 1") << QVariant(4) << 1 << 4 << int(DEBUG);
    QTest::newRow("level 1 against the host's 4") << QVariant(1) << 4 << 1 << int(ERROR);
}

void tst_TrafolenPlugin::initLogging()
{
    QFETCH(QVariant, configured);
    QFETCH(int, hostLevel);
    QFETCH(int, expectedLevel);
    QFETCH(int, loggingLevel);
    if (configured.isValid())
        mPluginConfig->setDefaultValue(QStringLiteral("Logging/Level"), configured);
    const QHash<QString, QVariant> parameters{{QStringLiteral("logLevel"), hostLevel},
                                              {QStringLiteral("maxFileAge"), 30},
                                              {QStringLiteral("InstanceKey"), QStringLiteral("TLS1")},
                                              {QStringLiteral("ProfilePath"), mDir.path()},
                                              {QStringLiteral("LogPath"), mDir.filePath(QStringLiteral("LOGS"))}};
    QVERIFY(mPlugin->init(parameters));
    const QHash<QString, QVariant> properties = mPlugin->getPluginProperties();
    QCOMPARE(properties.value(QStringLiteral("logLevel")).toInt(), expectedLevel);
    // The host passes 30 and the plug-in has to report 5, so this value is replaced too, while
    // InstanceKey comes back as given.
    QCOMPARE(properties.value(QStringLiteral("maxFileAge")).toInt(), 5);
    QCOMPARE(properties.value(QStringLiteral("InstanceKey")).toString(), QStringLiteral("TLS1"));
    QCOMPARE(properties.size(), parameters.size());
    QCOMPARE(LogModule::getCurrentLevel(), loggingLevel);
}

void tst_TrafolenPlugin::configureRequests()
{
    QList<ConfigDialog *> dialogs;
    QStringList groups;
    // Runs in place of a modal dialog, which would wait for input. It captures locals by
    // reference, so it is valid just within this test; cleanup() removes it afterwards.
    TrafolenHooks::setDialogRunner([&](QDialog &dialog) {
        auto *config = qobject_cast<ConfigDialog *>(&dialog);
        dialogs << config;
        // The group is copied now because one dialog object serves both requests; read after the
        // second call, it would give TLS2 twice.
        groups << (config ? config->group() : QString());
        dialog.reject();
        return int(QDialog::Rejected);
    });
    QVERIFY(mPlugin->configureInstance(QStringLiteral("TLS1"), QStringLiteral("config")));
    QVERIFY(mPlugin->configureInstance(QStringLiteral("TLS1"), QStringLiteral("EDIT")));
    // Both requests above return true yet open nothing: the operation is compared with case, so
    // "config" is not CONFIG.
    QVERIFY(dialogs.isEmpty());
    QVERIFY(mPlugin->configureInstance(QStringLiteral("TLS1"), QStringLiteral("CONFIG")));
    QVERIFY(mPlugin->configureInstance(QStringLiteral("TLS2"), QStringLiteral("CONFIG")));
    QCOMPARE(dialogs.size(), 2);
    QVERIFY(dialogs.at(0));
    QCOMPARE(dialogs.at(0), dialogs.at(1));
    QCOMPARE(dialogs.at(0), KRTTLSSes::configDialog());
    QCOMPARE(groups, QStringList({QStringLiteral("Instances/TLS1"), QStringLiteral("Instances/TLS2")}));
}

void tst_TrafolenPlugin::instanceIsASessionWithoutParent()
{
    // The instance comes without a parent, so no QObject tree would delete it and the test takes
    // ownership here.
    std::unique_ptr<ZAVInstanceInterface> instance(mPlugin->createInstance({}));
    auto *session = qobject_cast<TLSPlugin *>(instance.get());
    QVERIFY(session);
    QVERIFY(!session->parent());
    QCOMPARE(QByteArray(session->metaObject()->superClass()->className()), QByteArray("GUIInstanceInterface"));
    QCOMPARE(session->getState(), ZAVInstanceInterface::NotInstantiated);
    QCOMPARE(session->getExitCode(), 1002);
}

void tst_TrafolenPlugin::deInitCodes()
{
    QCOMPARE(mPlugin->deInit(), 1002);
    KRTTLSSes::setLogonCancelled(true);
    QCOMPARE(mPlugin->deInit(), 0);
}

void tst_TrafolenPlugin::pluginFileLoads()
{
    QPluginLoader loader(QStringLiteral(TRAFOLEN_PLUGIN_DIR "/Trafolen.so"));
    auto *plugin = qobject_cast<ZAVPluginInterface *>(loader.instance());
    // A failed load gives a null instance, and a library without this interface gives a null cast;
    // for the first, errorString() holds the reason.
    QVERIFY2(plugin, qPrintable(loader.errorString()));
    QCOMPARE(plugin->getPluginInternalName(), QStringLiteral("Trafolen"));
    QCOMPARE(plugin->getPluginInternalVersion(), QStringLiteral("02.06.10.24"));
    // The loader keeps handing out the same root object.
    QCOMPARE(loader.instance(), static_cast<QObject *>(plugin));
}

QTEST_MAIN(tst_TrafolenPlugin)
#include "tst_trafolenplugin.moc"
