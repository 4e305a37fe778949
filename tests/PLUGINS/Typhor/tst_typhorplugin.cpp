// The print-manager plug-in object and its instance: answers before and after init, captions per
// start type, the single instance, the plug-in file, and the instance's start and stop with the
// dialogs replaced by recorders.
#include "configdialog.h"
#include "controldialog.h"
#include "fakeoutqconnection.h"
#include "fakepdfprintkit.h"
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "reservedport.h"
#include "selectiondialog.h"
#include "srvinstanceinterface.h"
#include "threadprtjoblist.h"
#include "typhor.h"
#include "typhorctrl.h"
#include "typhorsettings.h"
#include "typhorwindowhooks.h"
#include "testsupport.h"
#include "zavconfig.h"
#include "zavtranslator.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QPluginLoader>
#include <QPointer>
#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The tests drive the plug-in object and its Typhor instance inside one process, with real print
// threads but recorded dialogs. init() gives each test fresh settings and default hooks; a test
// then stores a start type, starts the instance, moves the thread to a state by a queued
// slotSetState and ends it by quit() or by a stop. Settings, hooks and plug-in path belong to the
// whole process, not to one object, so cleanup() takes the hooks back. The declaration here lets
// State values recorded by a signal spy be read out of a QVariant.
Q_DECLARE_METATYPE(ZAVInstanceInterface::State)

class tst_TyphorPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void propertiesBeforeInit();
    void propertiesAfterInit();
    void instanceLabel_data();
    void instanceLabel();
    void oneInstance();
    void configureOnlyOnConfigRequest();
    void pluginFileLoads();
    void startByStartType_data();
    void startByStartType();
    void startWithoutJava();
    void startWithoutStartType_data();
    void startWithoutStartType();
    void startWithSettingsLackingTheirConnection_data();
    void startWithSettingsLackingTheirConnection();
    void lackingSettingNamedAsTheSettingsShowIt_data();
    void lackingSettingNamedAsTheSettingsShowIt();
    void pauseAndResumeRefused();
    void stopRefusedInInitialize();
    void stopWithAndWithoutWaitTime_data();
    void stopWithAndWithoutWaitTime();
    void selectionAccepted();
    void startStopFollowsThreadState_data();
    void startStopFollowsThreadState();
    void selectionCancelled();
    void controlWindowFollowsInstance();
    void ownDialogsWithoutHooks();

private:
    // One recorded message box. The order of the members matters: the hooks fill it from a braced
    // list of kind, title and text.
    struct Box
    {
        QString kind, title, text;
    };
    void setSetting(const QString &key, const QVariant &value);
    void installHooks(int configResult, const QString &startTypeToSave, const QString &selection);

    QTemporaryDir mDir;
    QTemporaryDir mJava;
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    std::unique_ptr<FakeConnections> mConnections;
    // The print server's port, kept for it while the test runs.
    std::unique_ptr<ZavTest::ReservedPort> mPort;
    // Boxes in the order in which they were shown. Tests rely on it: the invitation to choose the
    // settings comes first, the reason for a failed start second.
    QList<Box> mBoxes;
    // Set back to 0 by init(). The two texts below are not, so they tell something only once the
    // hook has run in the current test.
    int mConfigRuns = 0;
    QString mLastGroup;
    QString mLastCaption;
    ZavTest::LogFolder mLogs;
};

// Gives the group Instances/PRT1, which several tests also write out as a literal; a change here
// has to be made there too.
static const char *kKey = "PRT1";

void tst_TyphorPlugin::initTestCase()
{
    // Registers the type at run time, so that a signal spy can store arguments of this type.
    qRegisterMetaType<ZAVInstanceInterface::State>();
    QVERIFY(mDir.isValid());
    QVERIFY(mJava.isValid());
}

void tst_TyphorPlugin::init()
{
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    // A file of its own per test: settings objects of one file share their contents.
    static int number = 0;
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance%1.xml").arg(++number)));
    // With this prefix a short key is enough: "PRTSESSOutq" set through setSetting() is read back
    // as "Instances/PRT1/PRTSESSOutq".
    mInstance->setDefaultGroupPrefix(QStringLiteral("Instances/") + QLatin1String(kKey));
    // This plug-in object lives only until init() returns, but the settings it is given stay in
    // force for the Typhor objects that tests create directly. It gets plain pointers; the
    // settings objects remain owned by the test class.
    TyphorCTRL plugin;
    plugin.setConfig(mGlobal.get(), mInstance.get());
    // Every start type finds what it needs; the host side and the formatting workers are left out.
    setSetting(QStringLiteral("FOPNumber"), 0);
    setSetting(QStringLiteral("FOPNumberGen2"), 0);
    mConnections = std::make_unique<FakeConnections>();
    // instanceLabel is left out because one of its rows expects an empty port in the label, which
    // a stored port would fill. The other tests need an output queue and a port, or a start would
    // stop to ask for them.
    if (QLatin1String(QTest::currentTestFunction()) != QLatin1String("instanceLabel")) {
        setSetting(QStringLiteral("PRTSESSOutq"), QStringLiteral("Q1"));
        mPort = std::make_unique<ZavTest::ReservedPort>(true);
        QVERIFY(mPort->port());
        setSetting(QStringLiteral("PRTSRVPort"), QString::number(mPort->port()));
    }
    mBoxes.clear();
    mConfigRuns = 0;
    // An empty folder is enough for a start in these tests. It is set for each test because
    // startWithoutJava removes the variable.
    qputenv("JAVA_HOME", mJava.path().toLocal8Bit());
    // Clears the system-wide folder that startWithoutJava leaves set.
    Typhor::setSystemJavaDirectory(QString());
    // The default answers are those of a user who cancels: result 0 from the settings and an empty
    // text from the selection.
    installHooks(0, QString(), QString());
}

void tst_TyphorPlugin::cleanup()
{
    mConnections.reset();
    mPort.reset();
    // Some tests install hooks that refer to their own local variables. Those hooks must be gone
    // before a later test can call them, and Qt Test runs cleanup() after a failed test as well.
    Typhor::setDialogHooks(Typhor::DialogHooks());
    TyphorWindowHooks::reset();
}

// Writes below the default group prefix, thus for the instance PRT1.
void tst_TyphorPlugin::setSetting(const QString &key, const QVariant &value)
{
    mInstance->setDefaultValue(key, value);
}

// Sets the answers of a user who is not there: configResult is what the settings dialog returns, 0
// for cancelled and 1 for saved, and an empty selection means cancelled. The hooks run long after
// this method has returned, so they hold copies of the arguments.
void tst_TyphorPlugin::installHooks(int configResult, const QString &startTypeToSave, const QString &selection)
{
    Typhor::DialogHooks hooks;
    hooks.messageBox = [this](const QString &kind, const QString &title, const QString &text) {
        mBoxes.append({kind, title, text});
    };
    hooks.configDialog = [this, configResult, startTypeToSave](const QString &group, bool, const QPixmap &) {
        ++mConfigRuns;
        mLastGroup = group;
        // Stores the start type before returning, as a dialog does that saves on accept. The group
        // comes from the caller, so a wrong group would leave the start without its type.
        if (!startTypeToSave.isEmpty())
            mInstance->setValue(group + QStringLiteral("/StartType"), startTypeToSave);
        return configResult;
    };
    hooks.selectionDialog = [this, selection](ThreadPrtJobList::CoreType, const QByteArray &, const QString &caption) {
        mLastCaption = caption;
        return selection;
    };
    Typhor::setDialogHooks(hooks);
}

void tst_TyphorPlugin::propertiesBeforeInit()
{
    TyphorCTRL plugin;
    QHash<QString, QVariant> expected;
    expected.insert(QStringLiteral("ConfigDialog"), true);
    expected.insert(QStringLiteral("MaxInstanceNumber"), 1);
    // The whole hash is compared, so an additional entry fails the test as much as a missing one.
    QCOMPARE(plugin.getPluginProperties(), expected);
    QCOMPARE(TyphorCTRL::pluginProperties(), expected);
    QCOMPARE(plugin.getPluginType(),
             ZAVPluginInterface::PluginTypes(ZAVPluginInterface::GUIPlugin | ZAVPluginInterface::ServicePlugin));
    QCOMPARE(plugin.getPluginInternalVersion(), QStringLiteral("01.06.10.24"));
    QCOMPARE(plugin.getPluginVersionNumber(), QStringLiteral("1.6.10.24"));
    QCOMPARE(plugin.getPluginInternalName(), QStringLiteral("Typhor"));
    QCOMPARE(plugin.getMaxInstanceNumber(), 1);
    // Without a running instance the requested number is already 1, the same as the maximum.
    QCOMPARE(plugin.getRequestedInstanceNumber(), 1);
    QVERIFY(!plugin.getPluginConfig());
    // The later starts make their work folder in it: it lies in the test's own folder.
    const QString folder = mDir.filePath(QStringLiteral("PLUGINS/Typhor"));
    // The path is kept for the class, not for this object. Qt Test runs the slots in the order of
    // their declaration, so this test has to stay ahead of those that start a print manager.
    QVERIFY(plugin.setPluginPath(folder));
    QCOMPARE(TyphorCTRL::pluginPath(), folder);
}

void tst_TyphorPlugin::propertiesAfterInit()
{
    // The instance's own level wins over what the host passes; an absent one counts as -1.
    setSetting(QStringLiteral("Logging/MaxFileAge"), 9);
    TyphorCTRL plugin;
    QHash<QString, QVariant> params;
    params.insert(QStringLiteral("logLevel"), 4);
    params.insert(QStringLiteral("maxFileAge"), 2);
    params.insert(QStringLiteral("InstanceLogPath"), mDir.filePath(QStringLiteral("log")));
    params.insert(QStringLiteral("Language"), QStringLiteral("de"));
    plugin.init(params);
    const QHash<QString, QVariant> props = plugin.getPluginProperties();
    // The host's 4 is no fallback here: the instance stores no level, so -1 comes back. The age is
    // stored as 9 and replaces the host's 2.
    QCOMPARE(props.value(QStringLiteral("logLevel")).toInt(), -1);
    QCOMPARE(props.value(QStringLiteral("maxFileAge")).toInt(), 9);
    QCOMPARE(props.value(QStringLiteral("Language")).toString(), QStringLiteral("de"));
    // The answers from before init() are replaced, not added to: the two entries that stood alone
    // then are absent now.
    QVERIFY(!props.contains(QStringLiteral("ConfigDialog")));
    QVERIFY(!props.contains(QStringLiteral("MaxInstanceNumber")));
    QCOMPARE(TyphorCTRL::pluginProperties(), props);
}

void tst_TyphorPlugin::instanceLabel_data()
{
    QTest::addColumn<QString>("startType");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("nothing") << QString() << QString() << QString() << QString();
    // The start type by the name of its entry in the settings dialog (a text id the start centre
    // translates), not by its internal value.
    QTest::newRow("print manager") << "Typhor" << "PRTMNGName" << "PM01" << "#TR#PGM2906## - PM01";
    QTest::newRow("print session") << "PRTSESSION" << "PRTSESSOutq" << "OUTQ7" << "#TR#PGM2913## - OUTQ7";
    QTest::newRow("print server") << "KRTPRTSVR" << "PRTSRVPort" << "9100" << "#TR#PGM2914## - Port: 9100";
    // A missing value leaves its place empty; the text up to "Port: " stays.
    QTest::newRow("server without port") << "KRTPRTSVR" << QString() << QString() << "#TR#PGM2914## - Port: ";
    // A value is stored, but the unknown type is tied to no field: the label shows the type as it
    // is stored and leaves PM01 out.
    QTest::newRow("unknown type") << "FAX" << "PRTMNGName" << "PM01" << "FAX - ";
}

void tst_TyphorPlugin::instanceLabel()
{
    QFETCH(QString, startType);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, label);
    if (!startType.isEmpty())
        setSetting(QStringLiteral("StartType"), startType);
    if (!key.isEmpty())
        setSetting(key, value);
    TyphorCTRL plugin;
    // The parameters are empty and no instance exists, so the label has to come from the settings
    // alone.
    QCOMPARE(plugin.getInstanceLabel({}), label);
}

void tst_TyphorPlugin::oneInstance()
{
    TyphorCTRL plugin;
    QSignalSpy info(&plugin, &ZAVPluginInterface::updatePluginInformation);
    // The QPointer becomes null when the object is deleted, without which the test could not tell
    // a gone instance from a living one.
    QPointer<ZAVInstanceInterface> first = plugin.createInstance({{QStringLiteral("InstanceKey"), QStringLiteral("A")}});
    QVERIFY(first);
    QVERIFY(qobject_cast<SRVInstanceInterface *>(first.data()));
    ZAVInstanceInterface *second = plugin.createInstance({{QStringLiteral("InstanceKey"), QStringLiteral("B")}});
    // A second request gets the existing object, and its key B is ignored: the instance keeps A.
    QCOMPARE(second, first.data());
    auto *typhor = qobject_cast<Typhor *>(first.data());
    QCOMPARE(typhor->getInstanceKey(), QStringLiteral("A"));
    // Emitted by hand to see whether the plug-in object passes it on. The count of 1 also shows
    // that the second createInstance() did not connect the same object again, which would give 2.
    emit typhor->updatePluginInformation();
    QCOMPARE(info.count(), 1);
    // An instance that has gone counts as absent.
    delete first.data();
    ZAVInstanceInterface *third = plugin.createInstance({{QStringLiteral("InstanceKey"), QStringLiteral("C")}});
    QVERIFY(third);
    QCOMPARE(qobject_cast<Typhor *>(third)->getInstanceKey(), QStringLiteral("C"));
    delete third;
}

void tst_TyphorPlugin::configureOnlyOnConfigRequest()
{
    TyphorCTRL plugin;
    // A true result does not mean that the dialog was shown: START is accepted too, but the run
    // count stays 0.
    QVERIFY(plugin.configureInstance(QStringLiteral("K9"), QStringLiteral("START")));
    QCOMPARE(mConfigRuns, 0);
    QVERIFY(plugin.configureInstance(QStringLiteral("K9"), QStringLiteral("CONFIG")));
    QCOMPARE(mConfigRuns, 1);
    // The group is made from the key in the call, K9, and not from the default prefix for PRT1.
    QCOMPARE(mLastGroup, QStringLiteral("Instances/K9"));
}

void tst_TyphorPlugin::pluginFileLoads()
{
    // Goes through the library on disk instead of the class linked into the test, so the plug-in
    // metadata that QPluginLoader needs is covered as well.
    QPluginLoader loader(QStringLiteral(TYPHOR_PLUGIN_DIR "/Typhor.so"));
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    auto *plugin = qobject_cast<ZAVPluginInterface *>(loader.instance());
    QVERIFY(plugin);
    QCOMPARE(plugin->getPluginInternalName(), QStringLiteral("Typhor"));
    QCOMPARE(plugin->getPluginType(),
             ZAVPluginInterface::PluginTypes(ZAVPluginInterface::GUIPlugin | ZAVPluginInterface::ServicePlugin));
    // A loader hands out one root object; asking again must not create a second plug-in.
    QCOMPARE(qobject_cast<ZAVPluginInterface *>(loader.instance()), plugin);
}

void tst_TyphorPlugin::startByStartType_data()
{
    QTest::addColumn<QString>("startType");
    QTest::addColumn<int>("coreType");
    QTest::newRow("print manager") << "Typhor" << int(ThreadPrtJobList::PRTMNG);
    QTest::newRow("print session") << "PRTSESSION" << int(ThreadPrtJobList::PRTSESSION);
    QTest::newRow("print server") << "KRTPRTSVR" << int(ThreadPrtJobList::PRTSVR);
    // The -1 stands for no core type at all: the start is expected to be refused.
    QTest::newRow("unknown") << "FAX" << -1;
}

void tst_TyphorPlugin::startByStartType()
{
    QFETCH(QString, startType);
    QFETCH(int, coreType);
    setSetting(QStringLiteral("StartType"), startType);
    auto *typhor = new Typhor(QLatin1String(kKey));
    const bool started = typhor->start();
    // One column serves two checks: a core type of 0 or more expects a successful start, and its
    // value is then compared with that of the thread.
    QCOMPARE(started, coreType >= 0);
    if (coreType < 0) {
        QVERIFY(!typhor->getPrtThread());
        QCOMPARE(mBoxes.size(), 1);
        QCOMPARE(mBoxes.first().kind, QStringLiteral("critical"));
        // No translation is loaded in this test, so a text appears as its id. startsWith() leaves
        // open what follows the id.
        QVERIFY(mBoxes.first().text.startsWith(QStringLiteral("KRT2114")));
        delete typhor;
        return;
    }
    // Null once the thread object has been deleted, which is how the end of the test sees that the
    // instance dropped it.
    QPointer<ThreadPrtJobList> thread = typhor->getPrtThread();
    QVERIFY(thread);
    QCOMPARE(int(thread->getCoreType()), coreType);
    QCOMPARE(thread->getJavaDirectory(), mJava.path());
    ZAV_TRY_VERIFY(thread->isRunning());
    // The thread object lives in its own thread, so its slots run in that thread's event loop.
    // This is why tests call slotSetState through a queued invocation and then wait for the state.
    QCOMPARE(thread->thread(), thread.data());
    QVERIFY(mBoxes.isEmpty());
    // The thread ends by itself: the instance drops it.
    thread->quit();
    ZAV_TRY_VERIFY(!thread);
    QVERIFY(!typhor->getPrtThread());
    delete typhor;
}

void tst_TyphorPlugin::startWithoutJava()
{
    // Both sources of a Java folder have to go: the variable here and the system-wide folder on
    // the next line, which is set to a path that does not exist.
    qunsetenv("JAVA_HOME");
    Typhor::setSystemJavaDirectory(mDir.filePath(QStringLiteral("no-such-jvm")));
    setSetting(QStringLiteral("StartType"), QStringLiteral("Typhor"));
    Typhor typhor{QLatin1String(kKey)};
    QVERIFY(!typhor.start());
    QVERIFY(!typhor.getPrtThread());
    // The missing Java ends the start with a single box; the settings dialog is not offered.
    QCOMPARE(mBoxes.size(), 1);
    QCOMPARE(mBoxes.first().kind, QStringLiteral("critical"));
    QCOMPARE(mBoxes.first().title, QStringLiteral("KRT2053"));
    QVERIFY(mBoxes.first().text.startsWith(QStringLiteral("KRT2111")));
    // The system-wide folder is taken when there is no other.
    Typhor::setSystemJavaDirectory(mJava.path());
    // JAVA_HOME is still unset at this point, so the answer can only come from the system-wide
    // folder.
    QCOMPARE(Typhor::findJavaDirectory(), mJava.path());
}

void tst_TyphorPlugin::startWithoutStartType_data()
{
    QTest::addColumn<int>("configResult");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("critical");
    // Cancelling and saving without a start type both end the start, but with different messages:
    // KRT2113 for the first and KRT2114 for the second.
    QTest::newRow("cancelled") << 0 << QString() << false << "KRT2113";
    QTest::newRow("saved print server") << 1 << "KRTPRTSVR" << true << QString();
    QTest::newRow("saved nothing") << 1 << QString() << false << "KRT2114";
}

void tst_TyphorPlugin::startWithoutStartType()
{
    QFETCH(int, configResult);
    QFETCH(QString, saved);
    QFETCH(bool, started);
    QFETCH(QString, critical);
    // No start type is stored, so start() has to ask. Whatever the hook saves takes effect only
    // because start() reads the settings again after the dialog.
    installHooks(configResult, saved, QString());
    auto *typhor = new Typhor(QLatin1String(kKey));
    QSignalSpy info(typhor, &Typhor::updatePluginInformation);
    QCOMPARE(typhor->start(), started);
    // The dialog is offered once per start, also when the start type is still missing afterwards.
    QCOMPARE(mConfigRuns, 1);
    QCOMPARE(mLastGroup, QStringLiteral("Instances/PRT1"));
    // The signal is expected in each row, the cancelled one included.
    QCOMPARE(info.count(), 1);
    QVERIFY(mBoxes.size() >= 1);
    QCOMPARE(mBoxes.first().kind, QStringLiteral("information"));
    QCOMPARE(mBoxes.first().title, QStringLiteral("PGM2703"));
    QCOMPARE(mBoxes.first().text, QStringLiteral("KRT2112"));
    if (started) {
        QCOMPARE(mBoxes.size(), 1);
        QCOMPARE(typhor->getPrtThread()->getCoreType(), ThreadPrtJobList::PRTSVR);
        QPointer<ThreadPrtJobList> thread = typhor->getPrtThread();
        ZAV_TRY_VERIFY(thread->isRunning());
        thread->quit();
        ZAV_TRY_VERIFY(!thread);
    } else {
        // The first box asks for the settings, the second tells why the start ended.
        QCOMPARE(mBoxes.size(), 2);
        QVERIFY(mBoxes.at(1).text.startsWith(critical));
        QVERIFY(!typhor->getPrtThread());
    }
    delete typhor;
}

void tst_TyphorPlugin::startWithSettingsLackingTheirConnection_data()
{
    QTest::addColumn<QString>("startType");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<int>("coreType");
    // As the settings dialog saves a field left empty, or a file without the key; the user then
    // enters the value ("port": the test's reserved port) or cancels (empty).
    QTest::newRow("print manager, name saved empty")
        << "Typhor" << "PRTMNGName" << QVariant(QString()) << "PM01" << int(ThreadPrtJobList::PRTMNG);
    QTest::newRow("print manager, name saved empty, asked and cancelled")
        << "Typhor" << "PRTMNGName" << QVariant(QString()) << QString() << -1;
    QTest::newRow("print session, output queue saved empty")
        << "PRTSESSION" << "PRTSESSOutq" << QVariant(QString()) << "Q2" << int(ThreadPrtJobList::PRTSESSION);
    // The invalid QVariant makes the test remove the key, whereas the row above stores an empty
    // text; both have to count as missing.
    QTest::newRow("print session without output queue")
        << "PRTSESSION" << "PRTSESSOutq" << QVariant() << "Q2" << int(ThreadPrtJobList::PRTSESSION);
    // The text "0" is not empty, but it is no port to listen on, so it must lead to the same
    // question as an empty field.
    QTest::newRow("print server, port saved as 0")
        << "KRTPRTSVR" << "PRTSRVPort" << QVariant(QStringLiteral("0")) << "port" << int(ThreadPrtJobList::PRTSVR);
}

// Settings saved with the field their start type cannot work without left empty: the start asks
// for the settings again, as the first one did, instead of ending with the same error each time.
void tst_TyphorPlugin::startWithSettingsLackingTheirConnection()
{
    QFETCH(QString, startType);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, entered);
    QFETCH(int, coreType);
    setSetting(QStringLiteral("StartType"), startType);
    const QString fullKey = QStringLiteral("Instances/PRT1/") + key;
    // init() has stored an output queue and a port, so a row without a value has to take the key
    // out by its full name; leaving it alone would test a complete setting.
    if (stored.isValid())
        mInstance->setValue(fullKey, stored);
    else
        mInstance->remove(fullKey);
    // The number cannot stand in the data row: Qt Test runs the data function before init(), which
    // reserves the port.
    if (entered == QLatin1String("port"))
        entered = QString::number(mPort->port());
    // Starts from the hooks that init() installed and replaces one of them, so the message boxes
    // are still recorded.
    Typhor::DialogHooks hooks = Typhor::dialogHooks();
    QString shownValue;
    // Refers to local variables of this test. That holds because start() calls it before it
    // returns, and cleanup() removes it afterwards.
    hooks.configDialog = [&](const QString &group, bool, const QPixmap &) {
        ++mConfigRuns;
        // Read before the new value is written: this is what the dialog would show the user.
        shownValue = mInstance->value(group + QLatin1Char('/') + key).toString();
        if (entered.isEmpty())
            return 0;
        mInstance->setValue(group + QLatin1Char('/') + key, entered);
        return 1;
    };
    Typhor::setDialogHooks(hooks);
    auto *typhor = new Typhor(QLatin1String(kKey));
    QSignalSpy info(typhor, &Typhor::updatePluginInformation);
    const bool started = typhor->start();
    QCOMPARE(mConfigRuns, 1);
    // The dialog has to meet the stored value unchanged, for example "0" for the port. An invalid
    // QVariant gives an empty text, which fits the removed key.
    QCOMPARE(shownValue, stored.toString());
    QCOMPARE(info.count(), 1);
    QVERIFY(!mBoxes.isEmpty());
    QCOMPARE(mBoxes.first().kind, QStringLiteral("information"));
    QCOMPARE(mBoxes.first().title, QStringLiteral("PGM2703"));
    QCOMPARE(mBoxes.first().text, QStringLiteral("KRT2112"));
    if (coreType < 0) {
        QVERIFY(!started);
        QCOMPARE(mBoxes.size(), 2);
        QVERIFY(mBoxes.at(1).text.startsWith(QStringLiteral("KRT2113")));
        QVERIFY(!typhor->getPrtThread());
        delete typhor;
        return;
    }
    QVERIFY(started);
    QCOMPARE(mBoxes.size(), 1);
    QPointer<ThreadPrtJobList> thread = typhor->getPrtThread();
    QVERIFY(thread);
    QCOMPARE(int(thread->getCoreType()), coreType);
    // Filling in the missing field must leave the start type as it was.
    QCOMPARE(TyphorSettings::value(TyphorSettings::StartType).toString(), startType);
    // The thread ends by itself and the instance drops it. (No event loop here: an earlier
    // critical message of this process ended the application's loops for good.)
    thread->quit();
    // Blocks until the thread has ended and needs no event loop. The two calls after it then
    // deliver by hand what a loop would have delivered.
    QVERIFY(thread->wait());
    QCoreApplication::sendPostedEvents();
    // Deferred deletions are asked for by their event type, since a plain sendPostedEvents()
    // outside an event loop need not carry them out. Without this line the thread object could
    // still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!thread);
    QVERIFY(!typhor->getPrtThread());
    delete typhor;
}

void tst_TyphorPlugin::lackingSettingNamedAsTheSettingsShowIt_data()
{
    QTest::addColumn<QString>("startType");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("warning");
    QTest::newRow("print manager without its name")
        << "Typhor" << "PRTMNGName"
        << "The settings of start type Typhor lack the field \"Print manager\" (PGM2906)";
    QTest::newRow("print session without its output queue")
        << "PRTSESSION" << "PRTSESSOutq"
        << "The settings of start type PRTSESSION lack the field \"Print session\" (PGM2913)";
    QTest::newRow("print server without its port")
        << "KRTPRTSVR" << "PRTSRVPort" << "The settings of start type KRTPRTSVR lack the field \"Port\" (PGM3154)";
}

// In the installation's English: the log names the field the settings lack by the label the
// settings dialog shows for it, and the box that asks for the settings has a title of its kind,
// as the print manager's other boxes have, not its whole message.
void tst_TyphorPlugin::lackingSettingNamedAsTheSettingsShowIt()
{
    QFETCH(QString, startType);
    QFETCH(QString, key);
    QFETCH(QString, warning);
    ZAVTranslator *translator = ZAVTranslator::getInstance();
    // The language files are taken from the source tree, so the test needs no installation.
    translator->setBasePath(QStringLiteral(ZAV_SOURCE_DIR));
    ZAVTranslator::setLanguageChangeEventTime(0);
    // Set up once; installed again for each row, as the end of the one before removed it.
    if (translator->getLanguage() != QLatin1String("ENU"))
        translator->setupLanguage(QStringLiteral("ENU"));
    QCoreApplication::installTranslator(translator);
    // The other tests compare bare text ids, so the translator has to go on every way out, a
    // failed check included.
    auto restoreLanguage = qScopeGuard([translator] { QCoreApplication::removeTranslator(translator); });
    // Read before LogModule::init() changes it, so that the guard below can put it back.
    const LOGLEVEL level = LOGLEVEL(LogModule::getCurrentLevel());
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), int(WARNING)}});
    auto restoreLog = qScopeGuard([level] {
        LogModule::deInit(false);
        LogModule::setCurrentLevel(level);
    });
    // The log is written by a thread of its own, so reading without waiting for the flush could
    // miss the line. A result of -1 means that the flush did not come, as opposed to 0 for a line
    // that is not there.
    auto count = [this](const QString &line) {
        if (!LogFileThread::getInstance()->waitForFlushed())
            return -1;
        int found = 0;
        QDirIterator it(mLogs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found += QString::fromUtf8(ZavTest::readFile(it.next())).count(line);
        return found;
    };
    // What the log holds on settings that lack something, for a failure to show.
    auto lacking = [this]() {
        QStringList found;
        QDirIterator it(mLogs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            for (const QString &l : QString::fromUtf8(ZavTest::readFile(it.next())).split(QLatin1Char('\n')))
                if (l.contains(QLatin1String(" lack ")))
                    found << l;
        return found.join(QLatin1Char('\n'));
    };
    // The parts around the warning tie the match to its level and to the full message: a longer
    // text or another level does not count.
    const QString line = QStringLiteral("|WARNING|") + warning + QStringLiteral(" | file: ");
    // The log folder belongs to the test class and is shared by the rows, so the test compares the
    // count before and after the start instead of expecting a fixed number.
    const int before = count(line);
    QVERIFY(before >= 0);

    setSetting(QStringLiteral("StartType"), startType);
    // Overwrites what init() stored for the session and server rows, so that the field is present
    // but empty.
    mInstance->setValue(QStringLiteral("Instances/PRT1/") + key, QString());
    auto *typhor = new Typhor(QLatin1String(kKey));
    // The user cancels the settings: the start ends there.
    QVERIFY(!typhor->start());
    delete typhor;
    // Exactly one more line: the warning must be written, and not repeated within one start.
    QVERIFY2(count(line) == before + 1, qPrintable(lacking()));
    QVERIFY(!mBoxes.isEmpty());
    QCOMPARE(mBoxes.first().kind, QStringLiteral("information"));
    // With the translator installed the id PGM2703, which other tests see as the title, reads
    // "Information".
    QCOMPARE(mBoxes.first().title, QStringLiteral("Information"));
    QCOMPARE(mBoxes.first().text, QStringLiteral("The print manager is not set up yet: choose its settings now."));
}

void tst_TyphorPlugin::pauseAndResumeRefused()
{
    Typhor typhor{QLatin1String(kKey)};
    QVERIFY(!typhor.pause());
    QVERIFY(!typhor.resume());
    // The instance has not been started, and the refused calls leave it in the state that says so.
    QCOMPARE(typhor.getState(), ZAVInstanceInterface::NotInstantiated);
    QCOMPARE(typhor.getServiceFlags(), SRVInstanceInterface::ServiceFlags(SRVInstanceInterface::ServiceDefault));
}

void tst_TyphorPlugin::stopRefusedInInitialize()
{
    setSetting(QStringLiteral("StartType"), QStringLiteral("Typhor"));
    QPointer<Typhor> typhor = new Typhor(QLatin1String(kKey));
    QVERIFY(typhor->start());
    QPointer<ThreadPrtJobList> thread = typhor->getPrtThread();
    QSignalSpy states(typhor.data(), &ZAVInstanceInterface::changedState);
    // No state is pushed to the thread here, unlike in the other stop tests, so it is still where
    // start() left it.
    QCOMPARE(thread->getCurrentState(), ThreadPrtJobList::Initialize);
    QVERIFY(!typhor->stop());
    // A refusal must not announce a shutdown: no change of state may be seen by the host.
    QCOMPARE(states.count(), 0);
    // A stop that was merely queued would show only after the events have run, so they are handled
    // before the checks.
    QCoreApplication::processEvents();
    QVERIFY(typhor);
    QCOMPARE(typhor->getPrtThread(), thread.data());
    QVERIFY(thread->isRunning());
    // stop() is refused in this state, so the thread is ended directly.
    thread->quit();
    ZAV_TRY_VERIFY(!thread);
    delete typhor.data();
}

void tst_TyphorPlugin::stopWithAndWithoutWaitTime_data()
{
    QTest::addColumn<QVariant>("waitTime");
    // The invalid QVariant leaves StopWaitTime unset, so the built-in default applies; this is not
    // the same as the row with 0.
    QTest::newRow("default wait time") << QVariant();
    QTest::newRow("wait time") << QVariant(20000);
    QTest::newRow("no wait time") << QVariant(0);
}

void tst_TyphorPlugin::stopWithAndWithoutWaitTime()
{
    QFETCH(QVariant, waitTime);
    setSetting(QStringLiteral("StartType"), QStringLiteral("KRTPRTSVR"));
    if (waitTime.isValid())
        setSetting(QStringLiteral("StopWaitTime"), waitTime);
    // Held by a QPointer and not deleted by the test: after a stop the instance deletes itself,
    // and a delete here would be the second one.
    QPointer<Typhor> typhor = new Typhor(QLatin1String(kKey));
    QVERIFY(typhor->start());
    QPointer<ThreadPrtJobList> thread = typhor->getPrtThread();
    // The thread has to leave Initialize first, because a stop is refused there. The call is
    // queued so that the slot runs in the thread that owns the object.
    QMetaObject::invokeMethod(thread.data(), "slotSetState", Qt::QueuedConnection,
                              Q_ARG(ThreadPrtJobList::State, ThreadPrtJobList::Running));
    ZAV_TRY_COMPARE(thread->getCurrentState(), ThreadPrtJobList::Running);
    // The spies are created after Running has been reached, so they record just the states that
    // the stop brings.
    QSignalSpy threadStates(thread.data(), &ThreadPrtJobList::signState);
    QSignalSpy states(typhor.data(), &ZAVInstanceInterface::changedState);
    // In the row with 20000 ms, an end within 10000 ms shows that stop() returns on the thread's
    // confirmation and does not sit out the limit.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(typhor->stop());
    // The stop is confirmed long before any wait limit.
    QVERIFY(timer.elapsed() < 10000);
    // No events are processed between stop() and this check, so both changes have to be announced
    // before stop() returns.
    QCOMPARE(states.count(), 2);
    QCOMPARE(states.at(0).at(0).value<ZAVInstanceInterface::State>(), ZAVInstanceInterface::Shuttingdown);
    QCOMPARE(states.at(1).at(0).value<ZAVInstanceInterface::State>(), ZAVInstanceInterface::Finished);
    QList<ThreadPrtJobList::State> seen;
    for (const QList<QVariant> &args : qAsConst(threadStates))
        seen.append(args.at(0).value<ThreadPrtJobList::State>());
    // A wait time of 0 skips WaitAndStop: the thread gets Stop at once. With the default or 20000
    // it is first asked to finish, then to stop.
    if (waitTime == QVariant(0))
        QCOMPARE(seen, (QList<ThreadPrtJobList::State>{ThreadPrtJobList::Stop}));
    else
        QCOMPARE(seen, (QList<ThreadPrtJobList::State>{ThreadPrtJobList::WaitAndStop, ThreadPrtJobList::Stop}));
    // The instance and its thread go away.
    ZAV_TRY_VERIFY(!typhor);
    ZAV_TRY_VERIFY(!thread);
}

void tst_TyphorPlugin::selectionAccepted()
{
    setSetting(QStringLiteral("StartType"), QStringLiteral("Typhor"));
    setSetting(QStringLiteral("PRTMNGName"), QStringLiteral("OLD"));
    // The selection hook answers PM02, while the stored name is OLD, so the later comparison shows
    // which of them won.
    installHooks(0, QString(), QStringLiteral("PM02"));
    auto *typhor = new Typhor(QLatin1String(kKey));
    QVERIFY(typhor->start());
    QPointer<ThreadPrtJobList> thread = typhor->getPrtThread();
    QSignalSpy info(typhor, &Typhor::updatePluginInformation);
    // Emitted from the test in place of the thread, as if the host had refused the connection. The
    // instance answers by showing the selection.
    emit thread->signSendErrorTelegram(QByteArray("refused"));
    ZAV_TRY_COMPARE(info.count(), 1);
    QCOMPARE(mLastCaption, QStringLiteral("KRT2115"));
    // The choice is stored in the field that belongs to the start type, here PRTMNGName.
    QCOMPARE(mInstance->value(QStringLiteral("Instances/PRT1/PRTMNGName")).toString(), QStringLiteral("PM02"));
    QVERIFY(mBoxes.isEmpty());
    // An accepted selection neither stops nor replaces the running thread.
    QCOMPARE(typhor->getPrtThread(), thread.data());
    thread->quit();
    ZAV_TRY_VERIFY(!thread);
    delete typhor;
}

void tst_TyphorPlugin::selectionCancelled()
{
    setSetting(QStringLiteral("StartType"), QStringLiteral("PRTSESSION"));
    setSetting(QStringLiteral("PRTSESSOutq"), QStringLiteral("Q1"));
    // The empty selection stands for a user who cancels.
    installHooks(0, QString(), QString());
    QPointer<Typhor> typhor = new Typhor(QLatin1String(kKey));
    QVERIFY(typhor->start());
    QPointer<ThreadPrtJobList> thread = typhor->getPrtThread();
    // Cancelling leads to a stop, and a stop in Initialize would be refused; the instance would
    // then stay and the last checks would fail.
    QMetaObject::invokeMethod(thread.data(), "slotSetState", Qt::QueuedConnection,
                              Q_ARG(ThreadPrtJobList::State, ThreadPrtJobList::Running));
    ZAV_TRY_COMPARE(thread->getCurrentState(), ThreadPrtJobList::Running);
    QSignalSpy info(typhor.data(), &Typhor::updatePluginInformation);
    // Called directly and not through the thread's signal, so the box and the signal are there
    // when it returns and need no waiting.
    typhor->showSelectionDialog(QByteArray("refused"));
    QCOMPARE(info.count(), 1);
    QCOMPARE(mBoxes.size(), 1);
    QCOMPARE(mBoxes.first().kind, QStringLiteral("warning"));
    QCOMPARE(mBoxes.first().text, QStringLiteral("KRT2116"));
    // Cancelling must not touch the stored output queue.
    QCOMPARE(mInstance->value(QStringLiteral("Instances/PRT1/PRTSESSOutq")).toString(), QStringLiteral("Q1"));
    // The print manager stops.
    ZAV_TRY_VERIFY(!typhor);
    ZAV_TRY_VERIFY(!thread);
}

void tst_TyphorPlugin::startStopFollowsThreadState_data()
{
    QTest::addColumn<ThreadPrtJobList::State>("state");
    QTest::addColumn<bool>("stops");
    // Of the four states tested, Running is the one in which the switch stops the print manager;
    // the others leave instance and thread as they are.
    QTest::newRow("running") << ThreadPrtJobList::Running << true;
    QTest::newRow("printing") << ThreadPrtJobList::Printing << false;
    QTest::newRow("reconnect") << ThreadPrtJobList::Reconnect << false;
    QTest::newRow("hold") << ThreadPrtJobList::Hold << false;
}

void tst_TyphorPlugin::startStopFollowsThreadState()
{
    QFETCH(ThreadPrtJobList::State, state);
    QFETCH(bool, stops);
    setSetting(QStringLiteral("StartType"), QStringLiteral("KRTPRTSVR"));
    // With no wait time the stopping row does not depend on a WaitAndStop phase.
    setSetting(QStringLiteral("StopWaitTime"), 0);
    TyphorCTRL plugin;
    // Created through the plug-in object, since the switch acts on the instance that this object
    // holds.
    QPointer<Typhor> typhor =
        qobject_cast<Typhor *>(plugin.createInstance({{QStringLiteral("InstanceKey"), QLatin1String(kKey)}}));
    QVERIFY(typhor);
    // Without a print thread the switch starts the print manager.
    plugin.slotStartStop(true);
    QPointer<ThreadPrtJobList> thread = typhor->getPrtThread();
    QVERIFY(thread);
    QMetaObject::invokeMethod(thread.data(), "slotSetState", Qt::QueuedConnection,
                              Q_ARG(ThreadPrtJobList::State, state));
    ZAV_TRY_COMPARE(thread->getCurrentState(), state);
    plugin.slotStartStop(false);
    if (stops) {
        ZAV_TRY_VERIFY(!typhor);
        ZAV_TRY_VERIFY(!thread);
        return;
    }
    // Gives a stop that was queued by mistake the chance to show before the checks.
    QCoreApplication::processEvents();
    QVERIFY(typhor);
    QCOMPARE(typhor->getPrtThread(), thread.data());
    QCOMPARE(thread->getCurrentState(), state);
    thread->quit();
    ZAV_TRY_VERIFY(!thread);
    delete typhor.data();
}

void tst_TyphorPlugin::controlWindowFollowsInstance()
{
    setSetting(QStringLiteral("StartType"), QStringLiteral("KRTPRTSVR"));
    setSetting(QStringLiteral("StopWaitTime"), 0);
    QPointer<Typhor> typhor = new Typhor(QLatin1String(kKey));
    // The content of the picture does not matter; it only has to be non-null, so that the window
    // can be seen to take over the instance's icon.
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    typhor->setWindowIcon(icon);
    QVERIFY(typhor->start());
    // Shows at the end that the window was deleted together with the instance, not just hidden.
    QPointer<ControlDialog> window = typhor->getControlDialog();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->windowFlags().testFlag(Qt::Dialog));
    QVERIFY(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window->windowIcon().isNull());
    // The thread of the first start ends by itself; a later start shows the same window again.
    QPointer<ThreadPrtJobList> first = typhor->getPrtThread();
    // Ends the thread alone: the instance and its window stay, which makes the second start
    // possible.
    first->quit();
    ZAV_TRY_VERIFY(!first);
    // Hidden on purpose, so that the visibility checked below must come from the second start.
    window->hide();
    QVERIFY(typhor->start());
    QCOMPARE(typhor->getControlDialog(), window.data());
    QVERIFY(window->isVisible());
    QPointer<ThreadPrtJobList> thread = typhor->getPrtThread();
    QMetaObject::invokeMethod(thread.data(), "slotSetState", Qt::QueuedConnection,
                              Q_ARG(ThreadPrtJobList::State, ThreadPrtJobList::Running));
    // The window learns the state from the other thread, so its text is awaited. Without a
    // translation the state appears as its id.
    ZAV_TRY_COMPARE(window->form().statusbar->currentMessage(), QStringLiteral("Vovevovivaru - PGM0616"));
    ZAV_TRY_VERIFY(window->form().labelInfo->text().contains(QStringLiteral("PGM2914")));
    // The thread announces a state before it takes it.
    ZAV_TRY_COMPARE(thread->getCurrentState(), ThreadPrtJobList::Running);
    // The window's exit action stops the print manager; the window goes with the instance.
    window->form().mExitAction->trigger();
    ZAV_TRY_VERIFY(!typhor);
    ZAV_TRY_VERIFY(!thread);
    ZAV_TRY_VERIFY(!window);
}

void tst_TyphorPlugin::ownDialogsWithoutHooks()
{
    // Only the boxes are recorded; the print manager's own dialogs run through the window hooks.
    Typhor::DialogHooks hooks;
    hooks.messageBox = [this](const QString &kind, const QString &title, const QString &text) {
        mBoxes.append({kind, title, text});
    };
    Typhor::setDialogHooks(hooks);
    // The factory holds its own reference, so the kit lives as long as the factory is installed.
    // The cast is there because the factory has to return a pointer to the base type.
    auto kit = std::make_shared<FakePdfPrintKit>();
    TyphorWindowHooks::setKitFactory([kit] { return std::static_pointer_cast<PdfPrintKit>(kit); });
    QStringList seen;
    // Runs in place of the modal loop: it gets the finished dialog, notes which class it is, acts
    // as the user would and returns the result. It writes to a local list, so cleanup() has to
    // remove it.
    TyphorWindowHooks::setDialogRunner([&](QDialog &d) {
        seen << d.metaObject()->className();
        if (auto *selection = qobject_cast<SelectionDialog *>(&d)) {
            seen << selection->form().labelErrorMsg->text();
            // Records "1" if the dialog has a parent window.
            seen << QString::number(selection->parentWidget() != nullptr);
            // Takes the first row, which is the only session in the telegram further down, so the
            // result is known to be Q2.
            selection->form().tableSelection->setCurrentCell(0, 1);
            d.accept();
            return int(QDialog::Accepted);
        }
        // Dialogs other than the selection are rejected, after noting whether they carry an icon.
        seen << QString::number(!d.windowIcon().isNull());
        d.reject();
        return int(QDialog::Rejected);
    });
    TyphorCTRL plugin;
    // The result is true although the dialog was rejected: it does not tell whether anything was
    // saved.
    QVERIFY(plugin.configureInstance(QLatin1String(kKey), QStringLiteral("CONFIG")));
    QCOMPARE(seen, (QStringList{QStringLiteral("ConfigDialog"), QStringLiteral("1")}));

    // Drops the entries of the settings dialog, so that the next comparison covers the selection
    // alone.
    seen.clear();
    setSetting(QStringLiteral("StartType"), QStringLiteral("PRTSESSION"));
    setSetting(QStringLiteral("PRTSESSOutq"), QStringLiteral("Q1"));
    auto *typhor = new Typhor(QLatin1String(kKey));
    QVERIFY(typhor->start());
    QPointer<ThreadPrtJobList> thread = typhor->getPrtThread();
    // The telegram offers the single session Q2. The real dialog has to read it into its table,
    // since no hook supplies the choice here.
    typhor->showSelectionDialog("<A><RESPONSE><AVAILABLESESSIONS><SESSION><NAME>Q2</NAME></SESSION>"
                                "</AVAILABLESESSIONS></RESPONSE></A>");
    QCOMPARE(seen, (QStringList{QStringLiteral("SelectionDialog"), QStringLiteral("KRT2115"), QStringLiteral("1")}));
    // Q2 from the telegram has replaced the stored Q1, so the choice went from the table through
    // the dialog into the settings.
    QCOMPARE(mInstance->value(QStringLiteral("Instances/PRT1/PRTSESSOutq")).toString(), QStringLiteral("Q2"));
    QVERIFY(mBoxes.isEmpty());
    thread->quit();
    ZAV_TRY_VERIFY(!thread);
    delete typhor;
}

QTEST_MAIN(tst_TyphorPlugin)
#include "tst_typhorplugin.moc"
