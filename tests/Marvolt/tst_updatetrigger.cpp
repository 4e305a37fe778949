// The update trigger: which orders a run gets and how they are marked, the start centre's own
// order, the versions written after a run, the results and the manual update.

#include "marvolt.h"
#include "plugin.h"
#include "profile.h"
#include "startcentretestsupport.h"
#include "updmodule.h"
#include "updorder.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include "testsupport.h"

using StartCentreTest::Installation;

namespace {

// A copy of what an order held during the run. The runner has to take it then, because the marks
// are removed from the orders once the run is over.
struct Seen
{
    QString program;
    bool disabled = false;
    QString text;
    QString connection;
    QString profile;
};

} // namespace

// Tests either replace the run by a function through setUpdateRunner(), to look at the orders or
// set their states, or let it start the fake Renovel, whose offers come from script() and whose
// log sent() reads. Most of them start from the two profiles of loadTwoProfiles().
class tst_UpdateTrigger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nothingToRun_data();
    void nothingToRun();
    void collection_data();
    void collection();
    void versionsWrittenForEveryRecordOfAFolder();
    void ordersNameThisBuildsPlatform_data();
    void ordersNameThisBuildsPlatform();
    void results_data();
    void results();
    void ownOrderDecidesTheResult_data();
    void ownOrderDecidesTheResult();
    void startFailureShowsTheBox();
    void manualUpdateRestoresRequestUpdates();
    void startUpUpdate_data();
    void startUpUpdate();
    void newOrdersNameTheProfilesSsl();

private:
    void writeEntry(const QString &profile, const QString &key, const QString &filePath);
    void loadTwoProfiles(bool requestA, bool requestB);
    void script(const QByteArray &lines);
    QStringList sent() const;

    std::unique_ptr<Installation> mInst;
    // Holds the fake's order log and script, apart from the installation, so that neither lies
    // among the program files.
    std::unique_ptr<QTemporaryDir> mDir;
};

void tst_UpdateTrigger::init()
{
    mInst = std::make_unique<Installation>();
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(QFile::copy(QStringLiteral(FAKE_RENOVEL_BINARY), mInst->programFolder + QStringLiteral("/Renovel")));
    // Passed through the environment because the fake runs as a child process and inherits it.
    qputenv("FAKE_RENOVEL_LOG", (mDir->path() + QStringLiteral("/orders.log")).toLocal8Bit());
    qputenv("FAKE_RENOVEL_SCRIPT", (mDir->path() + QStringLiteral("/script")).toLocal8Bit());
    qunsetenv("FAKE_RENOVEL_MODE");
    // An empty script offers no update, so a test that writes none gets a run without news.
    script("");
}

void tst_UpdateTrigger::cleanup()
{
    // startFailureShowsTheBox() sets a path to a program that does not exist. It is static and
    // would otherwise also apply to the tests that follow.
    UPDModule::setUpdateProgram(QString());
    mInst.reset();
    mDir.reset();
}

// Opening for writing truncates the file, so each call replaces the whole script. It must be
// called before the run that is to use it.
void tst_UpdateTrigger::script(const QByteArray &lines)
{
    QFile file(mDir->path() + QStringLiteral("/script"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lines);
}

// No log means that no update process wrote one, and gives an empty list. Lines starting with "18
// " are left out, as is the empty piece that split() yields after the last newline.
QStringList tst_UpdateTrigger::sent() const
{
    QFile file(mDir->path() + QStringLiteral("/orders.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty() && !line.startsWith("18 "))
            out << QString::fromUtf8(line);
    }
    return out;
}

void tst_UpdateTrigger::writeEntry(const QString &profile, const QString &key, const QString &filePath)
{
    const QString group = QStringLiteral("Profiles/") + profile + QStringLiteral("/Plugins/") + key + QLatin1Char('/');
    mInst->config->setValue(group + QStringLiteral("FilePath"), filePath);
    mInst->config->setValue(group + QStringLiteral("Name"), key);
    mInst->config->setValue(group + QStringLiteral("InternalName"), key);
    mInst->config->setValue(group + QStringLiteral("Version"), QStringLiteral("1.0"));
    mInst->config->setValue(group + QStringLiteral("InternalVersion"), QStringLiteral("01.00.00.00"));
    mInst->config->setValue(group + QStringLiteral("PluginInfo"), QStringLiteral("Info"));
    mInst->config->setValue(group + QStringLiteral("InstanceLabel"), QStringLiteral("Label"));
    mInst->config->setValue(group + QStringLiteral("PluginIcon"), QByteArray());
}

// Profile A (host ha:1) with Calvor and a record of Scenor's folder; profile B (default, host
// hb:2, SSL) with Typhor and the record of Scenor's folder that owns the folder's order.
void tst_UpdateTrigger::loadTwoProfiles(bool requestA, bool requestB)
{
    mInst->installPlugin(QStringLiteral("Scenor"), QStringLiteral("libScenor.so"));
    mInst->installPlugin(QStringLiteral("Typhor"), QStringLiteral("Typhor.so"));
    mInst->installPlugin(QStringLiteral("Calvor"), QStringLiteral("Calvor.so"));
    // This record and Scenor02 in B point to the same library. Four records thus lie in three
    // folders and give three plug-in orders; the start centre's own order makes it four.
    writeEntry(QStringLiteral("A"), QStringLiteral("Scenor01"), QStringLiteral("PLUGINS/Scenor/libScenor.so"));
    writeEntry(QStringLiteral("A"), QStringLiteral("Calvor01"), QStringLiteral("PLUGINS/Calvor/Calvor.so"));
    writeEntry(QStringLiteral("B"), QStringLiteral("Typhor01"), QStringLiteral("PLUGINS/Typhor/Typhor.so"));
    writeEntry(QStringLiteral("B"), QStringLiteral("Scenor02"), QStringLiteral("PLUGINS/Scenor/libScenor.so"));
    mInst->config->setValue(QStringLiteral("Profiles/B/DefaultProfile"), true);
    QVERIFY(Profile::loadProfiles(nullptr));
    Profile::loadAllPlugins();
    Profile *a = Profile::findProfile(QStringLiteral("A"));
    Profile *b = Profile::findProfile(QStringLiteral("B"));
    // Stops here if a profile was not loaded, before the calls below would use a null pointer.
    QVERIFY(a && b);
    a->setServerHost(QStringLiteral("ha"));
    a->setServerPort(QStringLiteral("1"));
    b->setServerHost(QStringLiteral("hb"));
    b->setServerPort(QStringLiteral("2"));
    b->setUseSSL(true);
    a->setRequestUpdates(requestA);
    b->setRequestUpdates(requestB);
}

void tst_UpdateTrigger::newOrdersNameTheProfilesSsl()
{
    loadTwoProfiles(true, true);
    for (const QString &id : {QStringLiteral("A"), QStringLiteral("B")}) {
        Profile *profile = Profile::findProfile(id);
        QVERIFY(profile && !profile->getPlugins().isEmpty());
        // The order belongs to the caller, so the smart pointer deletes it.
        std::unique_ptr<UPDOrder> order(profile->createUpdateOrder(profile->getPlugins().first()));
        // The blanks are part of the comparison. A new order for B ends in a blank after SSL,
        // whereas the orders seen in collection() do not.
        QCOMPARE(order->connectionString, id == QLatin1String("B") ? QStringLiteral(" HOST=hb PORT=2 SRVCLDJOB  SSL ")
                                                                   : QStringLiteral(" HOST=ha PORT=1 SRVCLDJOB "));
    }
}

// Two ways to have nothing to do, with different results: 0 without a default profile, 2 when
// profiles exist but none of them requests updates.
void tst_UpdateTrigger::nothingToRun_data()
{
    QTest::addColumn<bool>("profiles");
    QTest::addColumn<int>("result");
    QTest::newRow("no default profile, no order") << false << 0;
    QTest::newRow("only requested, none requests") << true << 2;
}

void tst_UpdateTrigger::nothingToRun()
{
    QFETCH(bool, profiles);
    QFETCH(int, result);
    if (profiles)
        loadTwoProfiles(false, false);
    // No runner function is set in this test, so a run would go to the fake process and leave its
    // log behind.
    Marvolt window;
    QCOMPARE(window.startUpdate(Marvolt::OnlyRequested | Marvolt::Automatic), result);
    QVERIFY(!QFile::exists(mDir->path() + QStringLiteral("/orders.log"))); // no update process was started
}

// An entry such as "Calvor01:" is an order that may run, while text after the colon means it is
// disabled, with the text as the reason.
void tst_UpdateTrigger::collection_data()
{
    QTest::addColumn<bool>("requestA");
    QTest::addColumn<bool>("requestB");
    QTest::addColumn<QString>("running"); // folder of a running plug-in
    QTest::addColumn<QStringList>("expected"); // program:text, in run order

    QTest::newRow("all requested") << true << true << QString()
                                   << QStringList({"Calvor01:", "Marvolt:", "Scenor02:", "Typhor01:"});
    // Only Calvor is disabled. Scenor's folder is used by A as well, but its order belongs to B's
    // record and B requests updates.
    QTest::newRow("A requests none") << false << true << QString()
                                     << QStringList({"Calvor01:PGM3447", "Marvolt:", "Scenor02:", "Typhor01:"});
    // The start centre's own order follows the default profile, so it is disabled together with
    // B's orders although A requests updates.
    QTest::newRow("default requests none")
        << true << false << QString()
        << QStringList({"Calvor01:", "Marvolt:PGM3447", "Scenor02:PGM3447", "Typhor01:PGM3447"});
    // A running plug-in disables the order for its folder and the start centre's own order. Orders
    // for other folders still run.
    QTest::newRow("a plug-in runs") << true << true << "Calvor"
                                    << QStringList({"Calvor01:KRT2100", "Marvolt:KRT2100", "Scenor02:", "Typhor01:"});
}

void tst_UpdateTrigger::collection()
{
    QFETCH(bool, requestA);
    QFETCH(bool, requestB);
    QFETCH(QString, running);
    QFETCH(QStringList, expected);
    loadTwoProfiles(requestA, requestB);
    if (!running.isEmpty()) {
        for (Plugin *plugin : Profile::findProfile(QStringLiteral("A"))->getPlugins()) {
            if (plugin->getFileDir().endsWith(running))
                plugin->setRunning(true);
        }
    }
    QList<Seen> seen;
    int seenFlags = -1;
    // Takes the place of the update process. It only reads the orders and leaves their states
    // alone, so the result below is the one for a run that brought nothing new.
    Marvolt::setUpdateRunner([&](QList<UPDOrder *> &orders, int flags) {
        seenFlags = flags;
        for (UPDOrder *o : orders) {
            seen.append({o->program, o->properties.value(QStringLiteral("UpdateDisabled")).toBool(),
                         o->properties.value(QStringLiteral("Text")).toString(), o->connectionString,
                         o->properties.value(QStringLiteral("ProfileId")).toString()});
        }
    });
    Marvolt window;
    // OnlyRequested is not passed. Orders of profiles that request nothing are therefore still
    // collected, but marked as disabled.
    QCOMPARE(window.startUpdate(Marvolt::Automatic), 2);
    QCOMPARE(seenFlags, int(Marvolt::Automatic));
    QStringList got;
    int firstOfDefault = -1;
    int own = -1;
    for (int i = 0; i < seen.size(); ++i) {
        const Seen &s = seen.at(i);
        got << s.program + QLatin1Char(':') + s.text;
        // Mark and reason must go together: no disabled order without a text, and no text on an
        // order that runs.
        QCOMPARE(s.disabled, !s.text.isEmpty());
        const bool inB = s.profile == QLatin1String("B");
        QCOMPARE(s.connection, inB ? QStringLiteral(" HOST=hb PORT=2 SRVCLDJOB  SSL")
                                   : QStringLiteral(" HOST=ha PORT=1 SRVCLDJOB "));
        // The own order is kept out of firstOfDefault, which means the first plug-in order of B.
        // If A's single order comes first, the own one is at 1 and B's first at 2. Should neither
        // be found, -1 against -2 fails as well.
        if (s.program == QLatin1String("Marvolt"))
            own = i;
        else if (inB && firstOfDefault < 0)
            firstOfDefault = i;
    }
    QCOMPARE(own, firstOfDefault - 1); // directly before the default profile's first order
    // The lists in the data are in alphabetical order. The position that matters was checked just
    // before, on the unsorted run.
    got.sort();
    QCOMPARE(got, expected);
    for (UPDOrder *o : Profile::getUpdateOrders()) // the marks are gone after the run
        QVERIFY(!o->properties.contains(QStringLiteral("UpdateDisabled")));
}

// One order updates a folder, but each record that uses the folder has to learn the new version.
// The update is offered for Scenor02 in B, and Scenor01 in A must show 2.1 as well.
void tst_UpdateTrigger::versionsWrittenForEveryRecordOfAFolder()
{
    loadTwoProfiles(true, true);
    script("10 Scenor02 2 new=2.1 force\n");
    Marvolt window;
    QCOMPARE(window.startUpdate(Marvolt::Automatic | Marvolt::UpdateCheckOnly), 2);
    QVERIFY(sent().contains(QStringLiteral("12 Scenor02")));
    for (const QString &group : {QStringLiteral("Profiles/A/Plugins/Scenor01/"),
                                 QStringLiteral("Profiles/B/Plugins/Scenor02/")}) {
        QCOMPARE(mInst->config->value(group + QStringLiteral("Version")).toString(), QStringLiteral("2.1"));
        QCOMPARE(mInst->config->value(group + QStringLiteral("InternalVersion")).toString(), QStringLiteral("2.1"));
        // Parsing with a fixed format also checks the layout: a stored time in another form gives
        // an invalid date.
        const QDateTime when = QDateTime::fromString(mInst->config->value(group + QStringLiteral("UpdateDateTime"))
                                                         .toString(),
                                                     QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        QVERIFY(when.isValid());
    }
    // Typhor was not offered anything, so its record keeps the version from writeEntry().
    QCOMPARE(mInst->config->value(QStringLiteral("Profiles/B/Plugins/Typhor01/Version")).toString(),
             QStringLiteral("1.0"));
    // The loaded plug-in object must match the settings without being loaded again, even for the
    // record that did not own the order.
    QCOMPARE(Profile::findProfile(QStringLiteral("A"))->findPluginByKey(QStringLiteral("Scenor01"))->getVersion(),
             QStringLiteral("2.1"));
}

void tst_UpdateTrigger::ordersNameThisBuildsPlatform_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("environment");
    QTest::newRow("default") << QString() << "linux-x86_64_RELEASE";
    QTest::newRow("set") << "linux-arm64_RELEASE" << "linux-arm64_RELEASE";
}

void tst_UpdateTrigger::ordersNameThisBuildsPlatform()
{
    QFETCH(QString, setting);
    QFETCH(QString, environment);
    // The default row has a null string, so the key is not written at all and the built-in value
    // has to apply.
    if (!setting.isNull())
        mInst->config->setValue(QStringLiteral("Update/Environment"), setting);
    auto order = std::make_unique<UPDOrder>(QStringLiteral("Scenor"), QStringLiteral("01.00.00.00"),
                                            QStringLiteral("Scenor"), QStringLiteral("/opt/Scenor"));
    // Starts with a foreign platform, so the check can pass only if the run itself sets the
    // environment.
    order->environment = QStringLiteral("win32-msvc2010_RELEASE");
    QList<UPDOrder *> orders{order.get()};
    QCOMPARE(Marvolt::runUpdateOrders(orders, Marvolt::Automatic | Marvolt::UpdateCheckOnly), 2);
    QCOMPARE(order->environment, environment);
    // The default is static and may have been changed by the run with the setting, so it is put
    // back for the tests that follow.
    UPDOrder::setDefaultEnvironment(QStringLiteral("linux-x86_64_RELEASE"));
}

// The result is 1 when a restart is due, be it for the start centre's own update or because a
// plug-in asks for one. A failed own update gives 2, the same as no offer at all.
void tst_UpdateTrigger::results_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("result");
    QTest::newRow("nothing offered") << QByteArray() << 2;
    QTest::newRow("own update") << QByteArray("10 Marvolt 2 new=1.7 force\n") << 1;
    QTest::newRow("plug-in asks for a restart") << QByteArray("10 Typhor01 2 new=2 force\n12 Typhor01 7 restart\n")
                                                << 1;
    QTest::newRow("own update failed") << QByteArray("10 Marvolt 2 new=1.7 force\n12 Marvolt 9\n") << 2;
}

void tst_UpdateTrigger::results()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, result);
    loadTwoProfiles(true, true);
    script(lines);
    Marvolt window;
    QCOMPARE(window.startUpdate(Marvolt::Automatic | Marvolt::UpdateCheckOnly), result);
}

// Only the state of the own order varies here. A downgrade has a result of its own, 3, because the
// restart after it must not update again; a failed or stopped order gives 2 and so leads to no
// restart.
void tst_UpdateTrigger::ownOrderDecidesTheResult_data()
{
    QTest::addColumn<int>("ownState");
    QTest::addColumn<int>("result");
    QTest::newRow("updated") << 7 << 1;
    QTest::newRow("downgraded") << 12 << 3;
    QTest::newRow("failed") << 9 << 2;
    QTest::newRow("stopped") << 10 << 2;
}

void tst_UpdateTrigger::ownOrderDecidesTheResult()
{
    QFETCH(int, ownState);
    QFETCH(int, result);
    loadTwoProfiles(true, true);
    int own = 0;
    Marvolt::setUpdateRunner([&](QList<UPDOrder *> &orders, int) {
        for (UPDOrder *order : orders) {
            if (order->program == QLatin1String("Marvolt")) {
                // Counted because the result means something only if the own order was in the run,
                // and there exactly once.
                ++own;
                order->state = ownState;
            }
        }
    });
    Marvolt window;
    QCOMPARE(window.startUpdate(0), result);
    QCOMPARE(own, 1);
}

void tst_UpdateTrigger::startFailureShowsTheBox()
{
    UPDModule::setUpdateProgram(mDir->path() + QStringLiteral("/NoSuchRenovel"));
    QStringList boxes;
    Marvolt::setMessageAnswer(
        [&boxes](QMessageBox::Icon icon, const QString &, const QString &text, QMessageBox::StandardButtons buttons) {
            // Only a critical box with Ok as its sole button is recorded. One of another kind
            // would leave the list empty and fail the comparison.
            if (icon == QMessageBox::Critical && buttons == QMessageBox::Ok)
                boxes << text;
            return QMessageBox::Ok;
        });
    // The run has no orders at all, and still a program that cannot be started must be reported
    // and give 0.
    QList<UPDOrder *> none;
    const int result = Marvolt::runUpdateOrders(none, Marvolt::Automatic);
    // The handler refers to the local list, so it is removed before the function ends.
    Marvolt::setMessageAnswer({});
    QCOMPARE(result, 0);
    QCOMPARE(boxes, QStringList{QStringLiteral("<b>PGM3530.</b><br><br>Could not initialize Renovel.")});
}

void tst_UpdateTrigger::manualUpdateRestoresRequestUpdates()
{
    // The two profiles start with different settings on purpose: restoring both to the same value
    // would fail for one of them.
    loadTwoProfiles(false, true);
    QList<bool> during;
    int seenFlags = -1;
    Marvolt::setUpdateRunner([&](QList<UPDOrder *> &orders, int flags) {
        seenFlags = flags;
        // During the run both profiles must request updates, and for that reason no order may
        // carry the disabled mark.
        for (Profile *p : Profile::getProfiles())
            during << p->isRequestUpdates();
        for (UPDOrder *o : orders)
            QVERIFY(!o->properties.contains(QStringLiteral("UpdateDisabled")));
    });
    Marvolt window;
    window.startManualUpdate();
    QCOMPARE(seenFlags, 0);
    QCOMPARE(during, QList<bool>({true, true}));
    QVERIFY(!Profile::findProfile(QStringLiteral("A"))->isRequestUpdates());
    QVERIFY(Profile::findProfile(QStringLiteral("B"))->isRequestUpdates());
}

// A state of 7 leads to a restart with -RestartCleanup, and 12 adds -RestartNoUpdate. In the last
// two rows the state has no effect, because the update is skipped and the runner is never called.
void tst_UpdateTrigger::startUpUpdate_data()
{
    QTest::addColumn<QStringList>("commandLine");
    QTest::addColumn<int>("ownState");
    QTest::addColumn<bool>("restartStarts");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("restart"); // the restart's flags; empty: no restart
    QTest::newRow("own update restarts") << QStringList() << 7 << true << 1 << "-RestartCleanup";
    QTest::newRow("own downgrade restarts without update")
        << QStringList() << 12 << true << 1 << "-RestartCleanup -RestartNoUpdate";
    QTest::newRow("nothing new goes on") << QStringList() << 8 << true << 1 << "";
    QTest::newRow("restart that cannot start goes on") << QStringList() << 7 << false << 1 << "";
    QTest::newRow("after a restart without update") << QStringList{"-RestartNoUpdate"} << 7 << true << 0 << "";
    QTest::newRow("installer updates") << QStringList{"-MSIUpdate"} << 7 << true << 0 << "";
}

// The first turn of the start centre's event loop: the update with all three flags, a restart on
// the results 1 and 3 (ending this start centre with 0), otherwise the window.
void tst_UpdateTrigger::startUpUpdate()
{
    QFETCH(QStringList, commandLine);
    QFETCH(int, ownState);
    QFETCH(bool, restartStarts);
    QFETCH(int, runs);
    QFETCH(QString, restart);
    loadTwoProfiles(true, true);
    QDir().mkpath(Profile::getProfilesFolder());
    QString error;
    // The list is built like a real command line, with the program name in front of the options.
    Marvolt::readStartParameters(QStringList{QStringLiteral("Marvolt")} + commandLine, error);
    const QString argsFile = mDir->path() + QStringLiteral("/restart.args");
    // For a restart that must fail, the path leads into a folder that does not exist.
    const QString program = mInst->programFolder + (restartStarts ? QStringLiteral("/Marvolt") : QStringLiteral("/no/Marvolt"));
    if (restartStarts) {
        // Writes to a ".part" file first and renames it, so the awaited file is complete when it
        // appears. printf puts a blank after each argument, hence the trimmed() when it is read.
        QVERIFY(Installation::writeFile(program, "#!/bin/sh\nprintf '%s ' \"$@\" > " + argsFile.toLocal8Bit() + ".part\n"
                                                 "mv " + argsFile.toLocal8Bit() + ".part " + argsFile.toLocal8Bit() + "\n"));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Marvolt::setRestartProgram(program);
    QStringList boxes;
    Marvolt::setMessageAnswer([&boxes](QMessageBox::Icon, const QString &, const QString &text,
                                       QMessageBox::StandardButtons) {
        boxes << text;
        return QMessageBox::Ok;
    });
    QList<int> seenFlags;
    Marvolt::setUpdateRunner([&](QList<UPDOrder *> &orders, int flags) {
        seenFlags << flags;
        for (UPDOrder *order : orders) {
            if (order->program == QLatin1String("Marvolt"))
                order->state = ownState;
        }
    });
    QList<int> quits;
    Marvolt::setQuitHandler([&quits](int code) { quits << code; });
    {
        // The window lives in its own block so that it is gone before the handlers are removed and
        // the start parameters are put back.
        Marvolt window;
        window.createActions();
        window.triggerUpdateAndInitProfiles();
        QCOMPARE(seenFlags.size(), runs);
        // first() must not be called on an empty list, which is what the rows without a run leave.
        if (runs)
            QCOMPARE(seenFlags.first(), int(Marvolt::UpdateCheckOnly | Marvolt::Automatic | Marvolt::OnlyRequested));
        // Holds in each row, including the one started with -RestartNoUpdate: the flag is used up
        // by this start and must not suppress a later update.
        QVERIFY(!Marvolt::isRestartNoUpdate());
        if (restart.isEmpty()) {
            QVERIFY(window.isVisible());
            QCoreApplication::processEvents();
            QVERIFY(quits.isEmpty());
            // Only the restart that could not start shows a box; the other rows in this branch go
            // on silently.
            QCOMPARE(boxes.size(), restartStarts ? 0 : 1);
        } else {
            QVERIFY(!window.isVisible());
            ZAV_TRY_COMPARE(quits, QList<int>{0});
            ZAV_TRY_VERIFY(QFile::exists(argsFile));
            QFile file(argsFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString arguments = QString::fromUtf8(file.readAll()).trimmed();
            // Further arguments may follow the flags, so only the beginning is compared.
            QVERIFY2(arguments.startsWith(restart), qPrintable(arguments));
            // Needed besides the check above: "-RestartCleanup" is also the beginning of the
            // downgrade's flags, so an unwanted -RestartNoUpdate would otherwise go unnoticed.
            QCOMPARE(arguments.contains(QLatin1String("-RestartNoUpdate")), restart.contains(QLatin1String("NoUpdate")));
        }
    }
    Marvolt::setQuitHandler({});
    Marvolt::setMessageAnswer({});
    Marvolt::setRestartProgram(QString());
    // Reading a command line with nothing but the program name brings back the plain start, so
    // that -MSIUpdate or -RestartNoUpdate from this row does not reach the next.
    Marvolt::readStartParameters(QStringList{QStringLiteral("Marvolt")}, error);
    Marvolt::setStartParameters({});
}

QTEST_MAIN(tst_UpdateTrigger)
#include "tst_updatetrigger.moc"
