// The system-monitor plug-in object: its answers to the host before and after init, the
// instances it creates per item type, its resource file, the configuration dialog and the
// navigation-only window.
#include "duravo.h"
#include "logfilethread.h"
#include "logmodule.h"
#include "logsettings.h"
#include "loopbackhttpserver.h"
#include "testsupport.h"
#include "vigilorconfigdialog.h"
#include "vigilordialogs.h"
#include "vigiloremptyinstance.h"
#include "vigilornavigationwidget.h"
#include "vigilortreemodel.h"
#include "vigilorplugin.h"
#include "vigilorstandardwebviewinstance.h"
#include "vigilorwebtraceinstance.h"
#include "widgetstorage.h"
#include "zavconfig.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QLabel>
#include <QPluginLoader>
#include <QResource>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <QPushButton>

// Lets a State be stored in a QVariant, so that emptyInstanceCloseLeavesStorageToHost can take it
// out of a recorded signal argument with value<State>().
Q_DECLARE_METATYPE(ZAVInstanceInterface::State)

class tst_VigilorPlugin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these slots in the order declared here. initTestCase runs once, init and
    // cleanup run around every test function and every data row, and cleanupTestCase runs last.
    // All tests share one plug-in object and one navigation dock, so the order matters:
    // propertiesBeforeInit has to stay ahead of the first test that calls mPlugin->init(), and
    // deInitEndsLogging shuts the shared plug-in down at the end.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void identity_data();
    void identity();
    void propertiesBeforeInit();
    void propertiesAfterInitHoldNoSecrets();
    void loggingValues_data();
    void loggingValues();
    void resourceRegistration_data();
    void resourceRegistration();
    void demonstrationHostsFunctionIcons();
    void createInstanceByItemType_data();
    void createInstanceByItemType();
    void instanceWithoutTypeIsAlwaysTheSame();
    void configureInstanceTrueOnCancel();
    void configDialogLoadSaveCancel_data();
    void configDialogLoadSaveCancel();
    void emptyInstanceWindow();
    void emptyInstanceOpensOneSessionPerRequest();
    void emptyInstanceCloseLeavesStorageToHost();
    void emptyInstanceHiddenWhilePagesAreOpen();
    void pluginFileLoads();
    void deInitEndsLogging();

private:
    QString logText();
    QHash<QString, QVariant> hostParameters() const;

    // The folder is declared first and so destroyed last, after the server and both configurations
    // whose files lie in it. The plug-in gets plain pointers to mGlobal and mInstance, so these
    // two objects must not be replaced between tests; tests change values inside them instead.
    QTemporaryDir mDir;
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    std::unique_ptr<LoopbackHttpServer> mServer;
    VigilorPlugin *mPlugin = nullptr;
};

void tst_VigilorPlugin::initTestCase()
{
    // QSignalSpy copies signal arguments by their metatype, so both types have to be known before
    // the first spy is created.
    qRegisterMetaType<ZAVInstanceInterface::State>();
    qRegisterMetaType<WidgetStorage *>("WidgetStorage*");
    QVERIFY(mDir.isValid());
    mServer = std::make_unique<LoopbackHttpServer>();
    // The navigation holds one trace view and one standard view. These two entries are the two
    // rows createInstanceByItemType expects in the dock's model.
    mServer->setAnswer(QStringLiteral("/navigation"), 200,
                       "<Root><TraceView name=\"T\" link=\"/trace\"/><StandardView name=\"S\" link=\"/s\"/></Root>");
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    // The address exists only once the server does, so it is entered here, before the plug-in
    // receives the configuration and can ask for the navigation.
    mGlobal->setValue(QStringLiteral("Server/LOGCOLAPP/Path"), mServer->baseUrl());
    mPlugin = new VigilorPlugin();
    mPlugin->setConfig(mGlobal.get(), mInstance.get());
}

// The plug-in ends logging without waiting for the writer: its last lines are written before the
// test's folder goes, or the writer makes the folder again in the temporary folder.
void tst_VigilorPlugin::cleanupTestCase()
{
    QVERIFY(LogFileThread::getInstance()->waitForFlushed());
}

void tst_VigilorPlugin::init()
{
    // Takes back what an earlier test left in the plug-in's static state, such as a registered
    // resource file; resourceRegistration checks that effect directly.
    VigilorPlugin::resetForTest();
    // Tests write their own level and file age into the shared configuration. Without this removal
    // the row "a level missing gives -1" would find the level of the row before it.
    mInstance->remove(QStringLiteral("Logging"));
    // Some tests point the plug-in at another folder: identity leaves "/opt/x" behind, and the
    // resource tests leave a temporary folder that is gone by now.
    mPlugin->setPluginPath(mDir.path());
    // Message boxes are answered with Ok at once, since a real one would wait for a user and stop
    // the run.
    VigilorDialogs::setBoxRunner([](QMessageBox &) { return int(QMessageBox::Ok); });
}

void tst_VigilorPlugin::cleanup()
{
    // The dialog runners capture local variables of their test by reference, so they must not stay
    // installed once that test has returned.
    VigilorDialogs::setBoxRunner({});
    VigilorDialogs::setDialogRunner({});
}

// The start parameters a host would pass to init(). InstanceLogPath has to name the same "logs"
// folder that logText() searches, or the log checks would read nothing.
QHash<QString, QVariant> tst_VigilorPlugin::hostParameters() const
{
    return {{QStringLiteral("Caller"), QStringLiteral("Launcher")},
            {QStringLiteral("ProfilePath"), mDir.path()},
            {QStringLiteral("Language"), QString()},
            {QStringLiteral("InstanceKey"), QStringLiteral("MON1")},
            {QStringLiteral("InstanceLogPath"), mDir.filePath(QStringLiteral("logs"))}};
}

// Returns the text of all log files below the "logs" folder, in no particular file order. Nothing
// here empties that folder between tests, so lines of earlier tests can be included; a search for
// an expected line needs something unique to the test, as the temporary folder's name is in
// resourceRegistration.
QString tst_VigilorPlugin::logText()
{
    // Lines are written by a separate thread, so the files may lack the latest ones until it has
    // flushed. If the flush does not come in time the result is an empty string.
    if (!LogFileThread::getInstance()->waitForFlushed())
        return QString();
    QString all;
    QDirIterator it(mDir.filePath(QStringLiteral("logs")), {QStringLiteral("*.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all += QString::fromUtf8(ZavTest::readFile(it.next()));
    return all;
}

void tst_VigilorPlugin::identity_data()
{
    // Each row names an operation, which identity() looks up in its table of calls, and the value
    // that call must give.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("internal name") << "internalName" << QVariant(QStringLiteral("Vigilor"));
    QTest::newRow("version text") << "version" << QVariant(QStringLiteral("1.6.10.24 F %1-bit (Rev. 15603)").arg(sizeof(void *) * 8));
    QTest::newRow("version number") << "versionNumber" << QVariant(QStringLiteral("1.6.10.24"));
    QTest::newRow("internal version with two digits each") << "internalVersion" << QVariant(QStringLiteral("01.06.10.24"));
    QTest::newRow("info is not translated") << "info" << QVariant(QStringLiteral("System Monitor"));
    QTest::newRow("a GUI plug-in") << "type" << QVariant(1);
    QTest::newRow("one instance requested") << "requested" << QVariant(1);
    QTest::newRow("65535 instances at most") << "max" << QVariant(65535);
    QTest::newRow("no instance label") << "label" << QVariant(QString());
    // Pictures are checked only for being present, so the two image rows and the configuration row
    // expect a bool and not the object itself.
    QTest::newRow("icon from the plug-in's images") << "iconIsSet" << QVariant(true);
    QTest::newRow("logo from the plug-in's images") << "logoIsSet" << QVariant(true);
    QTest::newRow("the instance configuration") << "pluginConfigIsInstance" << QVariant(true);
}

void tst_VigilorPlugin::identity()
{
    QFETCH(QString, operation);
    QFETCH(QVariant, expected);
    // Each call wraps its result in a QVariant, so that one comparison serves strings, numbers and
    // flags alike. The wrapped type has to fit the one in the data row, which is why the plug-in
    // type is cast to int.
    const QHash<QString, std::function<QVariant()>> ops{
        {QStringLiteral("internalName"), [this] { return QVariant(mPlugin->getPluginInternalName()); }},
        {QStringLiteral("version"), [this] { return QVariant(mPlugin->getPluginVersion()); }},
        {QStringLiteral("versionNumber"), [this] { return QVariant(mPlugin->getPluginVersionNumber()); }},
        {QStringLiteral("internalVersion"), [this] { return QVariant(mPlugin->getPluginInternalVersion()); }},
        {QStringLiteral("info"), [this] { return QVariant(mPlugin->getPluginInfo()); }},
        {QStringLiteral("type"), [this] { return QVariant(int(mPlugin->getPluginType())); }},
        {QStringLiteral("requested"), [this] { return QVariant(mPlugin->getRequestedInstanceNumber()); }},
        {QStringLiteral("max"), [this] { return QVariant(mPlugin->getMaxInstanceNumber()); }},
        {QStringLiteral("label"), [this] { return QVariant(mPlugin->getInstanceLabel({})); }},
        {QStringLiteral("iconIsSet"), [this] { return QVariant(!mPlugin->getPluginIcon().isNull()); }},
        {QStringLiteral("logoIsSet"), [this] { return QVariant(!mPlugin->getPluginLogo().isNull()); }},
        {QStringLiteral("pluginConfigIsInstance"), [this] { return QVariant(mPlugin->getPluginConfig() == mInstance.get()); }},
    };
    // value() would return an empty function for an unknown name, and calling that throws; a
    // mistyped row fails here instead.
    QVERIFY(ops.contains(operation));
    QCOMPARE(ops.value(operation)(), expected);
    // Runs for every row and leaves the path changed; init() sets it back before the next one.
    QVERIFY(mPlugin->setPluginPath(QStringLiteral("/opt/x")));
    QCOMPARE(mPlugin->getPluginPath(), QStringLiteral("/opt/x"));
}

void tst_VigilorPlugin::propertiesBeforeInit()
{
    // The whole hash is compared, so an additional key fails the test as well as a missing one.
    // After init() neither of these two keys is reported any more, as the next test checks.
    const QHash<QString, QVariant> expected{{QStringLiteral("ConfigDialog"), true},
                                            {QStringLiteral("MaxInstanceNumber"), 65535}};
    QCOMPARE(mPlugin->getPluginProperties(), expected);
}

void tst_VigilorPlugin::propertiesAfterInitHoldNoSecrets()
{
    QHash<QString, QVariant> parameters = hostParameters();
    parameters.insert(QStringLiteral("UserName"), QStringLiteral("anna"));
    parameters.insert(QStringLiteral("Password"), QStringLiteral("s3cret"));
    parameters.insert(QStringLiteral("SettingsPassword"), QStringLiteral("s3cret2"));
    parameters.insert(QStringLiteral("KerberosToken"), QStringLiteral("tok"));
    parameters.insert(QStringLiteral("ServiceTicket"), QStringLiteral("tkt"));
    // Has to be set before init(), which takes the level over into the properties. Level 4 is
    // DEBUG, so the log searched below is written with the debug lines in it.
    mInstance->setValue(QStringLiteral("Logging/Level"), 4);
    QVERIFY(mPlugin->init(parameters));
    const QHash<QString, QVariant> properties = mPlugin->getPluginProperties();
    QCOMPARE(properties.value(QStringLiteral("UserName")).toString(), QStringLiteral("anna"));
    QCOMPARE(properties.value(QStringLiteral("InstanceKey")).toString(), QStringLiteral("MON1"));
    QCOMPARE(properties.value(QStringLiteral("logLevel")).toInt(), 4);
    // No MaxFileAge is configured here, because init() of this test class removed the Logging
    // group, so 5 is the plug-in's default.
    QCOMPARE(properties.value(QStringLiteral("maxFileAge")).toInt(), 5);
    QVERIFY(!properties.contains(QStringLiteral("ConfigDialog")));
    QVERIFY(!properties.contains(QStringLiteral("MaxInstanceNumber")));
    // The key is also the failure message, so a failing run names the credential that got through.
    for (const char *key : {"Password", "SettingsPassword", "KerberosToken", "ServiceTicket"})
        QVERIFY2(!properties.contains(QLatin1String(key)), key);
    const QString log = logText();
    // "s3cret2" contains "s3cret", so this one search covers both the password and the settings
    // password.
    QVERIFY(!log.contains(QLatin1String("s3cret")));
    QVERIFY(!log.contains(QLatin1String("tkt")));
}

void tst_VigilorPlugin::loggingValues_data()
{
    // An invalid QVariant in the first two columns means that the parameter or setting is absent,
    // not that it is empty. The column "level" is what the properties report and "running" is what
    // the log writer uses: with no level configured these are -1 and 2. Where "logging" is false
    // neither number is compared.
    QTest::addColumn<QVariant>("caller");
    QTest::addColumn<QVariant>("configuredLevel");
    QTest::addColumn<bool>("logging");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("running");  // the level the log writer takes (-1 means its default)
    QTest::newRow("the start centre leaves logging alone") << QVariant(QStringLiteral("Marvolt")) << QVariant(2) << false
                                                           << 0 << 0;
    QTest::newRow("without caller logging starts") << QVariant() << QVariant(3) << true << 3 << 3;
    QTest::newRow("a level missing gives -1") << QVariant(QStringLiteral("Launcher")) << QVariant() << true << -1 << 2;
}

void tst_VigilorPlugin::loggingValues()
{
    QFETCH(QVariant, caller);
    QFETCH(QVariant, configuredLevel);
    QFETCH(bool, logging);
    QFETCH(int, level);
    QFETCH(int, running);
    QHash<QString, QVariant> parameters = hostParameters();
    // hostParameters() already names a caller, so it is taken out first; otherwise the row without
    // a caller would still run as "Launcher".
    parameters.remove(QStringLiteral("Caller"));
    if (caller.isValid())
        parameters.insert(QStringLiteral("Caller"), caller);
    if (configuredLevel.isValid())
        mInstance->setValue(QStringLiteral("Logging/Level"), configuredLevel);
    QVERIFY(mPlugin->init(parameters));
    const QHash<QString, QVariant> properties = mPlugin->getPluginProperties();
    // Both logging properties appear together or not at all, depending on the caller.
    QCOMPARE(properties.contains(QStringLiteral("logLevel")), logging);
    QCOMPARE(properties.contains(QStringLiteral("maxFileAge")), logging);
    if (logging) {
        QCOMPARE(properties.value(QStringLiteral("logLevel")).toInt(), level);
        QCOMPARE(LogModule::getCurrentLevel(), running);
    }
}

void tst_VigilorPlugin::resourceRegistration_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::newRow("file beside the plug-in") << true;
    QTest::newRow("no file") << false;
}

void tst_VigilorPlugin::resourceRegistration()
{
    QFETCH(bool, withFile);
    // Each row gets a new folder, so "no file" cannot find the copy made for the row before, and
    // the folder's name makes the log line searched for below unique.
    QTemporaryDir folder;
    if (withFile)
        QVERIFY(QFile::copy(QStringLiteral(VIGILOR_FIXTURE_BIN), folder.filePath(QStringLiteral("functionicons.bin"))));
    mPlugin->setPluginPath(folder.path());
    // The line about the resource file is looked for in the log, so the level is set to DEBUG
    // before init() registers the file.
    mInstance->setValue(QStringLiteral("Logging/Level"), 4);
    QVERIFY(mPlugin->init(hostParameters()));
    // The return code is 1 when the file was registered and 0 when there was none; init() succeeds
    // in both cases.
    const QString expected = QStringLiteral("Load Resource file: %1/functionicons.bin retcode: %2")
                                 .arg(folder.path())
                                 .arg(withFile ? 1 : 0);
    QVERIFY2(logText().contains(expected), qPrintable(expected));
    // The ":/" path is visible only while the resource file is registered, which shows that its
    // content arrived and not just that a log line was written.
    QCOMPARE(QFile::exists(QStringLiteral(":/IMAGES/fixtureicon.png")), withFile);
    // Called here, and not left to the next init(), so that the removal of the registration can be
    // checked.
    VigilorPlugin::resetForTest();
    QVERIFY(!QFile::exists(QStringLiteral(":/IMAGES/fixtureicon.png")));
}

// The function-key pictures the demonstration host delivers beside the plug-in.
void tst_VigilorPlugin::demonstrationHostsFunctionIcons()
{
    QTemporaryDir folder;
    QVERIFY(QFile::copy(QStringLiteral(VIGILOR_DEMO_FUNCTIONICONS), folder.filePath(QStringLiteral("functionicons.bin"))));
    mPlugin->setPluginPath(folder.path());
    QVERIFY(mPlugin->init(hostParameters()));
    // Loading each picture into a QPixmap shows that it can be decoded; a check for existence
    // would also accept a damaged image.
    for (int key = 1; key <= 24; ++key) {
        const QString name = QStringLiteral(":/IMAGES/ZAVAction_F%1.png").arg(key);
        QVERIFY2(!QPixmap(name).isNull(), qPrintable(name));
    }
    for (const char *name : {"ZAVAction_F6_RTL.png", "ZAVAction_Enter.png", "ZAVAction_Autorefresh.png"})
        QVERIFY2(!QPixmap(QStringLiteral(":/IMAGES/") + QLatin1String(name)).isNull(), name);
    VigilorPlugin::resetForTest();
    QVERIFY(!QFile::exists(QStringLiteral(":/IMAGES/ZAVAction_F1.png")));
}

void tst_VigilorPlugin::createInstanceByItemType_data()
{
    // Only item types 0 and 1 lead to a page of their own. Any other case tested, the unknown 2 as
    // well as a missing type, ends in the navigation window.
    QTest::addColumn<QVariant>("itemType");
    QTest::addColumn<QString>("className");
    QTest::newRow("standard view") << QVariant(0) << "VigilorStandardWebViewInstance";
    QTest::newRow("trace view") << QVariant(1) << "VigilorWebTraceInstance";
    QTest::newRow("unknown type gives the navigation window") << QVariant(2) << "VigilorEmptyInstance";
    QTest::newRow("no type gives the navigation window") << QVariant() << "VigilorEmptyInstance";
}

void tst_VigilorPlugin::createInstanceByItemType()
{
    QFETCH(QVariant, itemType);
    QFETCH(QString, className);
    QHash<QString, QVariant> parameters{{QStringLiteral("name"), QStringLiteral("View")},
                                        {QStringLiteral("itemid"), 4711}};
    if (itemType.isValid())
        parameters.insert(QStringLiteral("itemtype"), itemType);
    ZAVInstanceInterface *instance = mPlugin->createInstance(parameters);
    QVERIFY(instance);
    QCOMPARE(QString::fromLatin1(instance->metaObject()->className()), className);
    // The host tells a GUI instance by its direct base.
    QCOMPARE(QByteArray(instance->metaObject()->superClass()->className()), QByteArray("GUIInstanceInterface"));
    // Creating an instance also sets up the shared dock and loads the navigation, so its model
    // holds the two entries of the server's answer for every row.
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    QVERIFY(dock->isInitialized());
    QCOMPARE(dock->model()->rowCount(), 2);
    // Only the page instances carry an item id and are listed in the dock, so the cast separates
    // them from the navigation window.
    if (auto *view = dynamic_cast<VigilorInstanceInterface *>(instance)) {
        QCOMPARE(view->getItemId(), 4711);
        QCOMPARE(view->getInstanceName(), QStringLiteral("View"));
        QCOMPARE(dock->openInstance(4711), view);
        auto *gui = static_cast<GUIInstanceInterface *>(instance);
        // Closing must report the state change once and take the page out of the dock's list. The
        // deletion after it must not report again, so the count is still 1; the spy keeps its own
        // record and can be read after the instance is gone.
        QSignalSpy finished(instance, &ZAVInstanceInterface::changedState);
        QVERIFY(gui->closeWidgetStorage(nullptr, GUIInstanceInterface::CloseFlags()));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!dock->openInstance(4711));
        delete instance;
        QCOMPARE(finished.count(), 1);
    } else {
        // This is the plug-in's own shared object, handed out again on later calls, so unlike a
        // page it must not be deleted here.
        QCOMPARE(instance, static_cast<ZAVInstanceInterface *>(mPlugin->emptyInstance()));
    }
}

void tst_VigilorPlugin::instanceWithoutTypeIsAlwaysTheSame()
{
    // The request count is compared before and after because earlier tests may have loaded the
    // navigation already. Then no request is added; if this test runs alone there is one.
    const QStringList before = mServer->requestLines();
    ZAVInstanceInterface *first = mPlugin->createInstance({});
    // A name without an item type makes no difference: the same object comes back.
    ZAVInstanceInterface *second = mPlugin->createInstance({{QStringLiteral("name"), QStringLiteral("x")}});
    QVERIFY(first);
    QCOMPARE(first, second);
    // The navigation is loaded once per process.
    QVERIFY(mServer->requestLines().size() - before.size() <= 1);
}

void tst_VigilorPlugin::configureInstanceTrueOnCancel()
{
    mInstance->setValue(QStringLiteral("Logging/Level"), 1);
    int runs = 0;
    // Stands in for running the dialog. It selects level 4 before rejecting, so the stored level
    // still being 1 afterwards proves that Cancel drops a real change and not merely an untouched
    // dialog.
    VigilorDialogs::setDialogRunner([&runs](QDialog &dialog) {
        ++runs;
        auto *combo = dialog.findChild<QComboBox *>();
        if (combo)
            combo->setCurrentIndex(combo->findData(4));
        dialog.reject();
        return int(QDialog::Rejected);
    });
    QVERIFY(mPlugin->configureInstance(QStringLiteral("MON1"), QStringLiteral("CONFIG")));
    QCOMPARE(runs, 1);
    QCOMPARE(mInstance->value(QStringLiteral("Logging/Level")).toInt(), 1);
    // The same dialog, prepared again, on every request.
    VigilorConfigDialog *dialog = mPlugin->configDialog();
    QVERIFY(mPlugin->configureInstance(QString(), QString()));
    QCOMPARE(mPlugin->configDialog(), dialog);
    QCOMPARE(runs, 2);
}

void tst_VigilorPlugin::configDialogLoadSaveCancel_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("Ok stores and applies") << true;
    QTest::newRow("Cancel writes nothing") << false;
}

void tst_VigilorPlugin::configDialogLoadSaveCancel()
{
    QFETCH(bool, confirm);
    mInstance->setValue(QStringLiteral("Logging/Level"), 2);
    mInstance->setValue(QStringLiteral("Logging/MaxFileAge"), 9);
    // Sets the running level to a known start, so that the switch to DEBUG on Ok, and its absence
    // on Cancel, can be seen at the end.
    LogModule::setCurrentLevel(WARNING);
    VigilorConfigDialog *dialog = mPlugin->configDialog();
    // Start values that differ from the expected 2 and 9, so the checks below fail if the runner
    // was never called.
    int shownLevel = -99;
    int shownAge = -1;
    VigilorDialogs::setDialogRunner([&](QDialog &d) {
        auto *combo = d.findChild<QComboBox *>();
        auto *spin = d.findChild<QSpinBox *>();
        // The shown values have to be read before the edits below overwrite them; they prove that
        // the dialog loaded the configuration.
        shownLevel = combo->currentData().toInt();
        shownAge = spin->value();
        combo->setCurrentIndex(combo->findData(int(DEBUG)));
        spin->setValue(12);
        auto *buttons = d.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        // Clicks the real button, so the dialog's own connections accept or reject it, and
        // d.result() then passes on the outcome.
        buttons->button(confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        return d.result();
    });
    const int result = dialog->execConfig(QStringLiteral("any key"));
    QCOMPARE(result, confirm ? 1 : 0);
    QCOMPARE(shownLevel, 2);
    QCOMPARE(shownAge, 9);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("System Monitor - PGM2857"));
    QCOMPARE(dialog->objectName(), QStringLiteral("VigilorConfigDialog"));
    // With Ok the level goes from 2 to 4 and the age from 9 to 12, and the running level becomes
    // DEBUG at once. With Cancel all three keep their values.
    QCOMPARE(mInstance->value(QStringLiteral("Logging/Level")).toInt(), confirm ? 4 : 2);
    QCOMPARE(mInstance->value(QStringLiteral("Logging/MaxFileAge")).toInt(), confirm ? 12 : 9);
    QCOMPARE(LogModule::getCurrentLevel(), confirm ? int(DEBUG) : int(WARNING));
}

void tst_VigilorPlugin::emptyInstanceWindow()
{
    VigilorEmptyInstance instance;
    // The spy has to exist before startInstance(), which announces the storage while it runs.
    QSignalSpy added(&instance, &GUIInstanceInterface::addWidgetStorage);
    instance.startInstance();
    QCOMPARE(added.count(), 1);
    WidgetStorage *storage = instance.getWidgetStorage();
    QCOMPARE(added.at(0).at(0).value<WidgetStorage *>(), storage);
    QWidget *main = storage->getWidget();
    QCOMPARE(main, instance.getMainWidget());
    QCOMPARE(main->windowTitle(), QStringLiteral("PGM3422"));
    QVERIFY(main->property("TabbedView").toBool());
    // Compares the complete set of flags, so any single flag added or lost fails here. The menu
    // and tool bar actions below are checked bit by bit.
    QCOMPARE(int(storage->getStates()), 0x20E2FE);
    QVERIFY(storage->getMenuActions() & WidgetStorage::ActionFlags(0x80));
    QVERIFY(!(storage->getMenuActions() & WidgetStorage::ActionFlags(0x400)));
    QVERIFY(storage->getToolBarActions() & WidgetStorage::ActionFlags(0x2000));
    QCOMPARE(storage->getDockWidgets().size(), 1);
    // The dock is the process-wide one, not a copy for this instance, although the instance here
    // is a separate object from the plug-in's own.
    QCOMPARE(storage->getDockWidgets().first().data(), static_cast<QDockWidget *>(VigilorNavigationWidget::getInstance()));
    QCOMPARE(storage->getMenues().size(), 2);
    QCOMPARE(storage->getMenues().at(0)->objectName(), QStringLiteral("FileMenu"));
    QVERIFY(!storage->getMenues().at(1)->isEnabled());

    // The logo stands in the middle, scaled to 500 pixels.
    auto *logo = main->findChild<QLabel *>(QStringLiteral("pictureWidget"));
    QVERIFY(logo);
    QCOMPARE(logo->pixmap(Qt::ReturnByValue).width(), 500);
    // The window is made larger than the 500-pixel logo and shown first, because the label has its
    // final place only after the layout has run.
    main->resize(1200, 900);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main, ZavTest::hangBoundMs()));
    const QRect r = logo->geometry();
    // Two pixels of tolerance absorb integer rounding: a label 500 wide at x = 350 covers 350 to
    // 849, so its centre is 599, while half of 1200 is 600.
    QVERIFY(qAbs(r.center().x() - main->width() / 2) <= 2);
    QVERIFY(qAbs(r.center().y() - main->height() / 2) <= 2);
    main->hide();
}

void tst_VigilorPlugin::emptyInstanceOpensOneSessionPerRequest()
{
    VigilorEmptyInstance instance;
    QSignalSpy sessions(&instance, &GUIInstanceInterface::createNewSession);
    // The nested hash is part of the request on purpose: the comparison below requires the whole
    // request, HTTP parameters included, to reach the host unchanged.
    const QVariantHash request{{QStringLiteral("name"), QStringLiteral("Trace")},
                               {QStringLiteral("itemid"), 3},
                               {QStringLiteral("itemtype"), 1},
                               {QStringLiteral("httpparams"), QVariantHash{{QStringLiteral("sort"), QStringLiteral("desc")}}}};
    instance.slotOpenSession(request);
    QCOMPARE(sessions.count(), 1);
    const QVariantHash received = sessions.at(0).at(0).value<QVariantHash>();
    QCOMPARE(received, request);
    // The same request a second time gives a second session; identical requests are not merged.
    instance.slotOpenSession(request);
    QCOMPARE(sessions.count(), 2);
}

void tst_VigilorPlugin::emptyInstanceCloseLeavesStorageToHost()
{
    auto *instance = new VigilorEmptyInstance();
    // A QPointer turns null when its object is destroyed, which is how the end of the storage is
    // noticed below.
    QPointer<WidgetStorage> storage = instance->getWidgetStorage();
    QSignalSpy states(instance, &ZAVInstanceInterface::changedState);
    QSignalSpy removed(instance, &GUIInstanceInterface::removeWidgetStorage);
    QVERIFY(instance->closeWidgetStorage(nullptr, GUIInstanceInterface::CloseFlags()));
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.at(0).at(0).value<ZAVInstanceInterface::State>(), ZAVInstanceInterface::Finished);
    // The instance reports only that it has finished. It does not ask for its storage to be
    // removed, so the storage is still there for the host to dispose of.
    QCOMPARE(removed.count(), 0);
    // The host disposes of the storage; the shared dock outlives it.
    storage->deleteLater();
    delete instance;
    QCOMPARE(states.count(), 1);
    // deleteLater() takes effect only when deferred deletions are processed, so the check waits.
    // The remaining ones are then carried out before the dock is looked at, so that a late
    // deletion cannot go unnoticed.
    ZAV_TRY_VERIFY(storage.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(VigilorNavigationWidget::getInstance());
    QVERIFY(VigilorNavigationWidget::getInstance()->model());
}

// The navigation-only window's hint to open a page takes no tab beside open pages: its window
// is hidden (the host told) from the first page on and shows again once the last has closed.
void tst_VigilorPlugin::emptyInstanceHiddenWhilePagesAreOpen()
{
    // Uses the plug-in's shared navigation instance, the one affected by pages opened through
    // createInstance(). It starts out visible only because earlier tests closed the pages they
    // opened.
    auto *empty = qobject_cast<VigilorEmptyInstance *>(mPlugin->createInstance({}));
    QVERIFY(empty);
    empty->startInstance();
    WidgetStorage *storage = empty->getWidgetStorage();
    QSignalSpy changed(empty, &GUIInstanceInterface::changedWidgetStorage);
    auto hidden = [storage] { return storage->getStates().testFlag(WidgetStorage::Hidden); };
    // True if the host was told exactly once, about this storage, and the window is now in the
    // expected state. Taking the signal out empties the spy, so the next check counts from zero
    // again.
    auto told = [&](bool expectHidden) {
        if (changed.count() != 1 || changed.takeFirst().at(0).value<WidgetStorage *>() != storage)
            return false;
        const bool flagged = storage->getChangedStates().testFlag(WidgetStorage::Hidden);
        // Clears the change mark as a host would after handling it. Left set, it would make the
        // next check accept a signal that did not mark the change.
        storage->getChangedStates() &= ~WidgetStorage::States(WidgetStorage::Hidden);
        return flagged && hidden() == expectHidden;
    };
    QVERIFY(!hidden());

    auto open = [this](int id, int type) {
        return dynamic_cast<GUIInstanceInterface *>(mPlugin->createInstance(
            {{QStringLiteral("name"), QStringLiteral("Page %1").arg(id)}, {QStringLiteral("itemid"), id},
             {QStringLiteral("itemtype"), type}}));
    };
    // The number of open pages goes 1, 2, 1, 0 and then 1, 0. A signal is due only at the steps
    // from 0 to 1 and from 1 to 0; the second page and the closing of the first must stay silent,
    // with the window still hidden.
    std::unique_ptr<GUIInstanceInterface> first(open(11, 0));
    QVERIFY(first);
    QVERIFY(told(true));
    std::unique_ptr<GUIInstanceInterface> second(open(12, 1));
    QVERIFY(second);
    QCOMPARE(changed.count(), 0);

    QVERIFY(first->closeWidgetStorage(nullptr, GUIInstanceInterface::CloseFlags()));
    QCOMPARE(changed.count(), 0);
    QVERIFY(hidden());
    QVERIFY(second->closeWidgetStorage(nullptr, GUIInstanceInterface::CloseFlags()));
    QVERIFY(told(false));

    // And again with the next page.
    std::unique_ptr<GUIInstanceInterface> third(open(13, 0));
    QVERIFY(told(true));
    QVERIFY(third->closeWidgetStorage(nullptr, GUIInstanceInterface::CloseFlags()));
    QVERIFY(told(false));
}

void tst_VigilorPlugin::pluginFileLoads()
{
    // Loads the built library as a host does. This covers the exported plug-in object and its
    // interface declaration, which the other tests bypass by creating the class directly.
    QPluginLoader loader(QStringLiteral(VIGILOR_PLUGIN_DIR "/Vigilor.so"));
    QObject *root = loader.instance();
    QVERIFY2(root, qPrintable(loader.errorString()));
    auto *plugin = qobject_cast<ZAVPluginInterface *>(root);
    QVERIFY(plugin);
    QCOMPARE(plugin->getPluginInternalName(), QStringLiteral("Vigilor"));
    // Asking the loader again must give the same root object, not a second plug-in.
    QCOMPARE(loader.instance(), root);
}

void tst_VigilorPlugin::deInitEndsLogging()
{
    QVERIFY(mPlugin->init(hostParameters()));
    // The flag shows whether the log module has taken over Qt's messages: init() must set it and
    // deInit() must clear it again.
    QVERIFY(LogModule::mQtMsgHandlerInstalled.load());
    mPlugin->deInit();
    QVERIFY(!LogModule::mQtMsgHandlerInstalled.load());
}

QTEST_MAIN(tst_VigilorPlugin)
#include "tst_vigilorplugin.moc"
