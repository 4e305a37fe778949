// The analytics portal: the plug-in object, its instances around the analytics element (with a
// fake control), the close question, the icon resources and the settings dialog.

#include "brivant.h"
#include "brivantinstance.h"
#include "brivantprompt.h"
#include "configdialog.h"
#include "fakeanalyticscontrol.h"
#include "logfolder.h"
#include "tivanel.h"
#include "widgetstorage.h"
#include "zavconfig.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QResource>
#include <QtTest>
#include "testsupport.h"

using namespace AnalyticsTest;

// Drives one plug-in object through its start, its instances, the close question, the icon
// resources and the settings dialog, with prompts answered by a handler and the analytics control
// replaced by a fake. The set-up builds a plug-in folder, two configuration files and the plug-in
// once; the tests then share them. After a test the clean-up deletes the storages, shuts the
// instances down and puts the plug-in path back, so that numbering starts at 0 again. Order counts
// at the beginning: the first two tests need a plug-in that has not yet been started for a
// session.
Q_DECLARE_METATYPE(QList<int>)

class TestBrivant : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void propertiesBeforeInit();
    // Qt Test runs the slots in the order of their declaration. This one must stay ahead of the
    // tests that start logging, since it expects the log root not to exist yet.
    void startCentreCallerStartsNothing();
    void initStartsLoggingAndKeepsCredentialsOut();
    void iconResources();
    void instanceNumbers_data();
    void instanceNumbers();
    void sessionInfoList();
    void missingLibrary();
    void refusedDocument();
    void openedDocument();
    void closeQuestion();
    void dialogCancelWritesNothing();
    void dialogOkWritesTheFile_data();
    void dialogOkWritesTheFile();
    void dialogServesTwoInstances();

private:
    // Makes an instance through the plug-in and records the storages it hands out, so that
    // cleanup() can delete them.
    BrivantInstance *newInstance();
    void shutdownAll();
    // The plug-in initialised as the session starts it (logging into the log root), once.
    void startLogging();
    // Reads a value back from the file on disk, not from the memory of mInstance.
    QString instanceValue(const QString &group, const QString &key);

    // Holds the log root too: the log writer ends before it goes.
    ZavTest::LogFolder mDir;
    // A folder of the test's own, filled with the library link and the icon files; tests that need
    // a broken installation point the plug-in elsewhere.
    QString mPluginFolder;
    QString mLogRoot;
    // Set once the plug-in has been initialised for a session; startLogging() then does nothing
    // more.
    bool mLogging = false;
    // The two configurations are handed to the plug-in as raw pointers. They are declared before
    // mPlugin, so they are destroyed after it.
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    std::unique_ptr<Brivant> mPlugin;
    // Kind and title of the prompts shown since the last cleanup(), oldest first.
    QList<QPair<BrivantPrompt::Kind, QString>> mPrompts;
    // Storages the instances handed out; the window that shows them would own them.
    QList<QPointer<WidgetStorage>> mStorages;
    // What the prompt handler answers to a question. cleanup() does not reset it, so a test that
    // changes it puts No back.
    QMessageBox::StandardButton mAnswer = QMessageBox::No;
};

void TestBrivant::initTestCase()
{
    // QSignalSpy can only record arguments whose types are known to the meta-object system;
    // without these two lines the storage and state spies would have nothing to read.
    qRegisterMetaType<WidgetStorage *>();
    qRegisterMetaType<ZAVInstanceInterface::State>();
    QVERIFY(mDir.isValid());
    mPluginFolder = mDir.filePath(QStringLiteral("plugins"));
    mLogRoot = mDir.filePath(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(mPluginFolder));
    // A link, so that the portal's load reaches the library this test links (and its fake).
    QVERIFY(QFile::link(QStringLiteral(TIVANEL_LIBRARY_FILE), mPluginFolder + QStringLiteral("/libTivanel.so")));
    // Copies, not links: the plug-in loads the icons from this folder by these names, and
    // iconResources() expects the folder's path in the log.
    for (const char *name : {"functionicons.bin", "functionicons_sym.bin", "krtmenuicons.bin"}) {
        QVERIFY(QFile::copy(QStringLiteral(BRIVANT_RESOURCE_DIR "/") + QLatin1String(name),
                            mPluginFolder + QLatin1Char('/') + QLatin1String(name)));
    }
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    mGlobal->setValue(QStringLiteral("Server/QANDOCS/Path"), QStringLiteral("http://srv/docs/"));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    mInstance->setDefaultGroupPrefix(QStringLiteral("Instances/K1"));
    mInstance->setDefaultValue(QStringLiteral("qvwFile"), QStringLiteral("sales/q1.qvw"));
    // Comes back as the property "logLevel" once the plug-in is initialised.
    mInstance->setDefaultValue(QStringLiteral("Logging/Level"), 4);
    mPlugin = std::make_unique<Brivant>();
    mPlugin->setConfig(mGlobal.get(), mInstance.get());
    mPlugin->setPluginPath(mPluginFolder);
    // Replaces the message boxes, which would otherwise wait for a click. A question gets mAnswer,
    // other kinds get Ok, and the text of the prompt is ignored.
    BrivantPrompt::setHandler([this](BrivantPrompt::Kind kind, const QString &title, const QString &) {
        mPrompts.append({kind, title});
        return kind == BrivantPrompt::Kind::Question ? mAnswer : QMessageBox::Ok;
    });
}

void TestBrivant::cleanup()
{
    // A storage may be gone already; its QPointer is then null and the delete does nothing.
    for (const QPointer<WidgetStorage> &storage : qAsConst(mStorages))
        delete storage.data();
    mStorages.clear();
    // Runs after the storages are deleted and waits until the instances are gone, so that the next
    // test finds their numbers free.
    shutdownAll();
    mPrompts.clear();
    // missingLibrary() leaves the plug-in pointing at an empty folder, also when one of its checks
    // fails.
    mPlugin->setPluginPath(mPluginFolder);
    // Takes the fake away again, so that a test which needs it has to install it itself.
    AnalyticsControl::setFactory({});
}

BrivantInstance *TestBrivant::newInstance()
{
    // The cast gives null if the plug-in made nothing or an object of another class; then there is
    // nothing to connect.
    auto *instance = qobject_cast<BrivantInstance *>(mPlugin->createInstance({}));
    if (instance) {
        // The connection is in place before startInstance(), which is where the storage is
        // announced.
        connect(instance, &GUIInstanceInterface::addWidgetStorage, this,
                [this](WidgetStorage *storage) { mStorages.append(storage); });
    }
    return instance;
}

void TestBrivant::shutdownAll()
{
    // An instance is not deleted within shutdown() but some time later. The guarded pointers let
    // the second loop wait for that, after the shutdown has been asked of the whole list.
    QList<QPointer<BrivantInstance>> gone;
    for (BrivantInstance *instance : Brivant::runningInstances()) {
        gone.append(instance);
        instance->shutdown(ZAVInstanceInterface::Immediate);
    }
    for (const QPointer<BrivantInstance> &instance : gone)
        ZAV_TRY_VERIFY(instance.isNull());
}

QString TestBrivant::instanceValue(const QString &group, const QString &key)
{
    // A second configuration object on the same file sees what was really written. The marker
    // "<absent>" tells a missing key from one stored with an empty text.
    ZAVConfig reread(mDir.filePath(QStringLiteral("instance.xml")));
    return reread.value(group + QLatin1Char('/') + key, QStringLiteral("<absent>")).toString();
}

void TestBrivant::propertiesBeforeInit()
{
    const QHash<QString, QVariant> properties = mPlugin->getPluginProperties();
    QCOMPARE(properties.value(QStringLiteral("ConfigDialog")).toBool(), true);
    QCOMPARE(properties.value(QStringLiteral("MaxInstanceNumber")).toInt(), 9999);
    QCOMPARE(mPlugin->getPluginInternalName(), QStringLiteral("Brivant"));
    QCOMPARE(mPlugin->getPluginInternalVersion(), QStringLiteral("02.06.10.24"));
    QCOMPARE(mPlugin->getPluginInfo(), QStringLiteral("=#TR#PGM3235##"));
    QCOMPARE(int(mPlugin->getPluginType()), 1);
    QVERIFY(!mPlugin->getPluginIcon().isNull());
    QVERIFY(!mPlugin->getPluginLogo().isNull());
}

// With this caller init() registers no icons and creates no log folder, although a log path is
// passed.
void TestBrivant::startCentreCallerStartsNothing()
{
    mPlugin->init({{QStringLiteral("Caller"), QStringLiteral("Marvolt")}, {QStringLiteral("InstanceLogPath"), mLogRoot}});
    QVERIFY(!QFile::exists(QStringLiteral(":/brivanttest/plain.txt")));
    QVERIFY(!QFile::exists(QStringLiteral(":/brivanttest/menu.txt")));
    QVERIFY(!QDir(mLogRoot).exists());
}

void TestBrivant::startLogging()
{
    // The flag keeps init() from running a second time when several tests, or a single selected
    // one, ask for logging.
    if (mLogging)
        return;
    mPlugin->init({{QStringLiteral("Caller"), QStringLiteral("Hostlet")}, {QStringLiteral("InstanceLogPath"), mLogRoot}});
    mLogging = true;
}

void TestBrivant::initStartsLoggingAndKeepsCredentialsOut()
{
    // Set before init(), so that a check failing further down does not make a later test
    // initialise the plug-in again.
    mLogging = true;
    mPlugin->init({{QStringLiteral("Caller"), QStringLiteral("Hostlet")},
                   {QStringLiteral("InstanceLogPath"), mLogRoot},
                   {QStringLiteral("UserName"), QStringLiteral("u1")},
                   {QStringLiteral("Password"), QStringLiteral("s3cret")},
                   {QStringLiteral("SettingsPassword"), QStringLiteral("s3ttings")},
                   {QStringLiteral("AccessToken"), QStringLiteral("t0ken")},
                   {QStringLiteral("Language"), QStringLiteral("ENG")}});
    const QHash<QString, QVariant> properties = mPlugin->getPluginProperties();
    // The names are passed as the failure message, which then tells which credential got through.
    for (const char *key : {"UserName", "Password", "SettingsPassword", "AccessToken"})
        QVERIFY2(!properties.contains(QLatin1String(key)), key);
    QCOMPARE(properties.value(QStringLiteral("Language")).toString(), QStringLiteral("ENG"));
    QCOMPARE(properties.value(QStringLiteral("Caller")).toString(), QStringLiteral("Hostlet"));
    QCOMPARE(properties.value(QStringLiteral("logLevel")).toInt(), 4);
    // No configuration here sets this value; 5 is what the plug-in fills in.
    QCOMPARE(properties.value(QStringLiteral("maxFileAge")).toInt(), 5);
    // Logging runs, and no secret reaches a log file.
    LogReader log(mLogRoot, QStringLiteral("Brivant"));
    mPlugin->initResources();
    // Proves that the log holds text at all; without it the search for secrets below could pass on
    // an empty folder.
    QVERIFY(log.count(QStringLiteral("Loading resource file")) > 0);
    // Goes through the subfolders too and looks for the three secret values; the user name is not
    // among them.
    QDirIterator files(mLogRoot, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QByteArray text = ZavTest::readFile(files.next());
        QVERIFY(!text.contains("s3cret") && !text.contains("s3ttings") && !text.contains("t0ken"));
    }
}

// Takes the icons through three states: plain, symbolic after a save in the dialog, and a folder
// without icon files. Existence of a ":/" path shows whether a resource file is registered at the
// moment.
void TestBrivant::iconResources()
{
    startLogging();
    LogReader log(mLogRoot, QStringLiteral("Brivant"));
    // The setting picks between "functionicons.bin" and "functionicons_sym.bin"; the menu icons
    // are loaded either way.
    mInstance->setDefaultValue(QStringLiteral("ShowSymbolicIcons"), false);
    mPlugin->initResources();
    QVERIFY(QFile::exists(QStringLiteral(":/brivanttest/plain.txt")));
    QVERIFY(!QFile::exists(QStringLiteral(":/brivanttest/symbolic.txt")));
    QVERIFY(QFile::exists(QStringLiteral(":/brivanttest/menu.txt")));
    QCOMPARE(log.count(QStringLiteral("Loading resource file \"%1/functionicons.bin\" with retcode: 1").arg(mPluginFolder)), 1);
    QCOMPARE(log.count(QStringLiteral("Loading resource file \"%1/krtmenuicons.bin\" with retcode: 1").arg(mPluginFolder)), 1);

    // Saving the settings registers again: now the symbolic icons instead of the plain ones.
    mInstance->setDefaultValue(QStringLiteral("ShowSymbolicIcons"), true);
    ConfigDialog *dialog = Brivant::configDialog();
    dialog->openConfig(mInstance->getDefaultGroupPrefix());
    // Ok is enough to swap the icons: no call of initResources() follows, yet the plain ones must
    // be gone and not merely joined by the symbolic ones.
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!QFile::exists(QStringLiteral(":/brivanttest/plain.txt")));
    QVERIFY(QFile::exists(QStringLiteral(":/brivanttest/symbolic.txt")));
    QVERIFY(QFile::exists(QStringLiteral(":/brivanttest/menu.txt")));
    QCOMPARE(log.count(QStringLiteral("Loading resource file \"%1/functionicons_sym.bin\" with retcode: 1").arg(mPluginFolder)), 1);

    // A file that is missing is logged with 0.
    mPlugin->setPluginPath(mDir.filePath(QStringLiteral("nowhere")));
    mPlugin->initResources();
    QCOMPARE(log.count(QStringLiteral("krtmenuicons.bin\" with retcode: 0")), 1);
    // Puts the folder and the plain icons back and registers once more, because cleanup() restores
    // the path but neither the setting nor the resources.
    mPlugin->setPluginPath(mPluginFolder);
    mInstance->setDefaultValue(QStringLiteral("ShowSymbolicIcons"), false);
    mPlugin->initResources();
    QVERIFY(QFile::exists(QStringLiteral(":/brivanttest/plain.txt")));
    QVERIFY(!QFile::exists(QStringLiteral(":/brivanttest/symbolic.txt")));
}

// A new instance takes the lowest free number. With three made (0, 1, 2) and 1 closed, the next
// two get 1 and 3; with two made and 0 closed, they get 0 and 2.
void TestBrivant::instanceNumbers_data()
{
    QTest::addColumn<int>("made");
    QTest::addColumn<QList<int>>("closed");
    QTest::addColumn<QList<int>>("next");
    QTest::newRow("none in use") << 0 << QList<int>{} << QList<int>{0, 1};
    QTest::newRow("0 and 2 in use give 1, then 3") << 3 << QList<int>{1} << QList<int>{1, 3};
    QTest::newRow("a shut-down first number comes back") << 2 << QList<int>{0} << QList<int>{0, 2};
}

void TestBrivant::instanceNumbers()
{
    QFETCH(int, made);
    QFETCH(QList<int>, closed);
    QFETCH(QList<int>, next);
    QList<BrivantInstance *> instances;
    for (int i = 0; i < made; ++i)
        instances.append(newInstance());
    // A number serves as index into the list here, which holds because the instances were numbered
    // from 0 in the order they were made.
    for (int number : closed) {
        QPointer<BrivantInstance> instance(instances.at(number));
        QSignalSpy finished(instance.data(), &ZAVInstanceInterface::changedState);
        instance->shutdown(ZAVInstanceInterface::Clean);
        // The state change arrives within shutdown(), exactly once, while the object itself goes
        // later; hence the wait below.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<ZAVInstanceInterface::State>(), ZAVInstanceInterface::Finished);
        ZAV_TRY_VERIFY(instance.isNull());
    }
    for (int number : next) {
        BrivantInstance *instance = newInstance();
        QCOMPARE(instance->number(), number);
        QCOMPARE(instance->getSessionID(), QStringLiteral("QAN-%1").arg(number));
    }
}

void TestBrivant::sessionInfoList()
{
    BrivantInstance *a = newInstance();
    BrivantInstance *b = newInstance();
    BrivantInstance *c = newInstance();
    QCOMPARE(b->getSessionInfoList(), (QStringList{"QAN-0", "QAN-1", "QAN-2"}));
    b->shutdown(ZAVInstanceInterface::Clean);
    // Takes number 1 straight after the shutdown: the number is free although nothing has waited
    // for the old object to be deleted.
    BrivantInstance *d = newInstance();
    // The order of construction, not of the numbers.
    QCOMPARE(a->getSessionInfoList(), (QStringList{"QAN-0", "QAN-2", "QAN-1"}));
    QCOMPARE(c->getSessionInfoList(), d->getSessionInfoList());
}

// Without the library the instance logs two messages, hands out no storage and has no element. The
// fake is installed all the same, so that an empty call list proves the control was not touched.
void TestBrivant::missingLibrary()
{
    startLogging();
    installFake();
    const QString empty = mDir.filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(empty));
    mPlugin->setPluginPath(empty);
    BrivantInstance *instance = newInstance();
    // An instance logs under its own label, not under the "Brivant" name that the plug-in uses.
    LogReader log(mLogRoot, instance->label());
    QSignalSpy storages(instance, &GUIInstanceInterface::addWidgetStorage);
    instance->startInstance();
    QCOMPARE(storages.count(), 0);
    QVERIFY(!instance->element());
    QCOMPARE(log.count(QStringLiteral("Unable to load additional plugin Tivanel. Error message: ")), 1);
    QCOMPARE(log.count(QStringLiteral("Tivanel could not be created")), 1);
    QVERIFY(calls().isEmpty());
}

void TestBrivant::refusedDocument()
{
    startLogging();
    // This fake refuses to open the document.
    installFake(false);
    BrivantInstance *instance = newInstance();
    // Read now, because the instance finishes by itself inside startInstance() and is deleted soon
    // after.
    const int number = instance->number();
    LogReader log(mLogRoot, instance->label());
    QPointer<BrivantInstance> guard(instance);
    QSignalSpy storages(instance, &GUIInstanceInterface::addWidgetStorage);
    QSignalSpy states(instance, &ZAVInstanceInterface::changedState);
    instance->startInstance();
    QCOMPARE(storages.count(), 0);
    QCOMPARE(mPrompts.size(), 1);
    QCOMPARE(mPrompts.first().first, BrivantPrompt::Kind::Critical);
    QCOMPARE(mPrompts.first().second, BrivantInstance::tr("KRT2053"));
    QCOMPARE(states.count(), 1);
    // The number is given back together with the finish, before the object is gone.
    QVERIFY(!Brivant::usedNumbers().contains(number));
    QCOMPARE(log.count(QStringLiteral("Additional plugin Tivanel was loaded.")), 1);
    QCOMPARE(log.count(QStringLiteral("Please check the QlikOCX Version. Version 9.0 is requried!")), 1);
    QCOMPARE(log.count(QStringLiteral("ERROR")), 2);
    // Uses value() and not at(), so a shorter call list fails the comparison instead of stopping
    // the program.
    QCOMPARE(calls().value(1), QStringLiteral("open http://srv/docs/sales/q1.qvw||"));
    ZAV_TRY_VERIFY(guard.isNull());
}

// The good case: one storage is announced, it holds the element with the opened document, and its
// menus carry the instance's own exit and settings actions.
void TestBrivant::openedDocument()
{
    startLogging();
    installFake();
    BrivantInstance *instance = newInstance();
    LogReader log(mLogRoot, instance->label());
    QSignalSpy storages(instance, &GUIInstanceInterface::addWidgetStorage);
    instance->startInstance();
    QCOMPARE(storages.count(), 1);
    auto *storage = storages.first().first().value<WidgetStorage *>();
    QCOMPARE(storage, instance->widgetStorage());
    Tivanel *element = instance->element();
    QVERIFY(element);
    QCOMPARE(storage->getWidget(), element);
    QCOMPARE(element->windowTitle(), QStringLiteral("http://srv/docs/sales/q1.qvw"));
    QCOMPARE(element->property("SessionLabel").toString(), instance->label());
    QCOMPARE(element->getSessionID(), instance->label());
    // The five bits add up to 0x8e2. The whole mask is compared, so an additional action fails the
    // test as much as a missing one.
    QCOMPARE(int(storage->getMenuActions()), 0x2 | 0x20 | 0x40 | 0x80 | 0x800);
    QCOMPARE(int(storage->getToolBarActions()), 0);
    const QList<QPointer<QMenu>> menus = *storage->getPtrMenues();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus.at(0)->objectName(), QStringLiteral("mFileMenu"));
    QCOMPARE(menus.at(0)->actions(), QList<QAction *>{instance->exitAction()});
    QCOMPARE(menus.at(1)->objectName(), QStringLiteral("mEditMenu"));
    QCOMPARE(menus.at(1)->actions(), QList<QAction *>{instance->configAction()});
    QCOMPARE(log.count(QStringLiteral("QlikView resolved path: http://srv/docs/sales/q1.qvw")), 1);
    QCOMPARE(log.count(QStringLiteral("ERROR")), 0);
    QVERIFY(mPrompts.isEmpty());
}

// Uses two instances, since a confirmed close finishes the first for good and the close without
// question needs a fresh one.
void TestBrivant::closeQuestion()
{
    installFake();
    BrivantInstance *first = newInstance();
    BrivantInstance *second = newInstance();
    first->startInstance();
    second->startInstance();
    QSignalSpy firstStates(first, &ZAVInstanceInterface::changedState);
    QSignalSpy secondStates(second, &ZAVInstanceInterface::changedState);

    mAnswer = QMessageBox::No;
    // The return value is false after No, and it is also false further down where the close goes
    // through, so it does not tell the two apart; the state changes do.
    QCOMPARE(first->closeWidgetStorage(first->widgetStorage(), GUIInstanceInterface::CloseFlags()), false);
    QCOMPARE(mPrompts.size(), 1);
    QCOMPARE(mPrompts.first().second, Brivant::displayName());
    QCOMPARE(firstStates.count(), 0);

    mAnswer = QMessageBox::Yes;
    // The exit action asks the same question as closing the window. No events are processed
    // between this and the next close request, so the finished instance still exists then.
    first->exitAction()->trigger();
    QCOMPARE(mPrompts.size(), 2);
    QCOMPARE(firstStates.count(), 1);
    // Confirmed once: a later request neither asks nor finishes again.
    first->closeWidgetStorage(first->widgetStorage(), GUIInstanceInterface::CloseBySubWindow);
    QCOMPARE(mPrompts.size(), 2);
    QCOMPARE(firstStates.count(), 1);

    // Without question: at once.
    QCOMPARE(second->closeWidgetStorage(second->widgetStorage(), GUIInstanceInterface::CloseWithoutQuestion), false);
    QCOMPARE(mPrompts.size(), 2);
    QCOMPARE(secondStates.count(), 1);
    mAnswer = QMessageBox::No;
}

void TestBrivant::dialogCancelWritesNothing()
{
    ConfigDialog *dialog = Brivant::configDialog();
    dialog->openConfig(QStringLiteral("Instances/K7"));
    // This group has no entry yet, so the field starts empty.
    QCOMPARE(dialog->fileEdit()->text(), QString());
    dialog->fileEdit()->setText(QStringLiteral("other.qvw"));
    QSignalSpy saved(dialog, &ConfigDialog::signalSettingsSaved);
    dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(saved.count(), 0);
    QVERIFY(dialog->isHidden());
    // Not even an empty value may have been written.
    QCOMPARE(instanceValue(QStringLiteral("Instances/K7"), QStringLiteral("qvwFile")), QStringLiteral("<absent>"));
}

void TestBrivant::dialogOkWritesTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("a document") << "finance/q2.qvw";
    // An emptied field has to be saved as an empty text; instanceValue() would return "<absent>"
    // if the dialog skipped it.
    QTest::newRow("empty") << "";
}

void TestBrivant::dialogOkWritesTheFile()
{
    QFETCH(QString, file);
    ConfigDialog *dialog = Brivant::configDialog();
    dialog->openConfig(QStringLiteral("Instances/K8"));
    QVERIFY(dialog->windowTitle().startsWith(Brivant::displayName() + QStringLiteral(" - ")));
    dialog->fileEdit()->setText(file);
    QSignalSpy saved(dialog, &ConfigDialog::signalSettingsSaved);
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(instanceValue(QStringLiteral("Instances/K8"), QStringLiteral("qvwFile")), file);
}

// The dialog works on the group opened last. Opening B over A must load B's value, and Ok must
// write to B alone.
void TestBrivant::dialogServesTwoInstances()
{
    mInstance->setValue(QStringLiteral("Instances/A/qvwFile"), QStringLiteral("a.qvw"));
    mInstance->setValue(QStringLiteral("Instances/B/qvwFile"), QStringLiteral("b.qvw"));
    ConfigDialog *dialog = Brivant::configDialog();
    dialog->openConfig(QStringLiteral("Instances/A"));
    QCOMPARE(dialog->fileEdit()->text(), QStringLiteral("a.qvw"));
    dialog->openConfig(QStringLiteral("Instances/B"));
    QCOMPARE(dialog->group(), QStringLiteral("Instances/B"));
    QCOMPARE(dialog->fileEdit()->text(), QStringLiteral("b.qvw"));
    dialog->fileEdit()->setText(QStringLiteral("b2.qvw"));
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(instanceValue(QStringLiteral("Instances/A"), QStringLiteral("qvwFile")), QStringLiteral("a.qvw"));
    QCOMPARE(instanceValue(QStringLiteral("Instances/B"), QStringLiteral("qvwFile")), QStringLiteral("b2.qvw"));
}

// The dialogs and menus are widgets, so the test needs a full QApplication.
QTEST_MAIN(TestBrivant)
#include "tst_brivant.moc"
