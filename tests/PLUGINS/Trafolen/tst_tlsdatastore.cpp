// The network store: the current company, the load sequence behind the splash, the route built
// by clicks, the two checks of the waypoint dialog, what the sheet shows, and the host
// connection against the host simulator, in the clear and over TLS.
#include "comservicerequest.h"
#include "hostsimulator.h"
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "tlsdataloader.h"
#include "tlsdatastore.h"
#include "tlsmanagementdialog.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"

#include <QDirIterator>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QtTest>

#include "testsupport.h"

using namespace TrafolenTest;

namespace {

// Stands in for the loader so that the store's load sequences run without a host. The overrides
// below hand their table name to step, and the tests read back from calls which tables were asked
// for and in what order.
class FakeLoader : public TLSDataLoader
{
public:
    using TLSDataLoader::TLSDataLoader;
    // The name is recorded before the verdict, so a failing table still appears in calls: with
    // failAt PQUSTAM the list ends in PQUSTAM. An empty failAt matches no table name, so all steps
    // succeed.
    bool step(const QString &name)
    {
        calls << name;
        return name != failAt;
    }
    bool loadPFISTAM() override { return step(QStringLiteral("PFISTAM")); }
    bool loadTransportMeans() override { return step(QStringLiteral("PTMSTAM")); }
    bool loadPTMSUB1() override { return step(QStringLiteral("PTMSUB1")); }
    bool loadPLOSTAM() override { return step(QStringLiteral("PLOSTAM")); }
    bool loadPQUSTAM() override { return step(QStringLiteral("PQUSTAM")); }
    bool loadPQUSUB1() override { return step(QStringLiteral("PQUSUB1")); }
    bool loadPSCHLUE() override { return step(QStringLiteral("PSCHLUE")); }
    bool loadPTLSTRE() override { return step(QStringLiteral("PTLSTRE")); }
    bool loadPTLSUB1() override { return step(QStringLiteral("PTLSUB1")); }
    bool loadPWPSTAM() override { return step(QStringLiteral("PWPSTAM")); }
    bool loadPWPSUB1() override { return step(QStringLiteral("PWPSUB1")); }
    QStringList calls;
    QString failAt;
};

// The returned company has no owner yet. The tests hand it straight to addCompany and do not
// delete it themselves.
Company *company(const QString &key)
{
    auto *c = new Company;
    c->setKey(key);
    return c;
}

// The first collision as a walk over every other waypoint meets it: quadrant by quadrant, each
// quadrant's waypoints in its map's order, the checked waypoint's storage locations, its racks.
QString firstCollisionByWalk(Company *c, Waypoint *own)
{
    for (Quadrant *quadrant : c->quadrants()) {
        const QHash<QString, Waypoint *> &others = quadrant->waypointMap();
        for (auto it = others.cbegin(); it != others.cend(); ++it) {
            // Compared by key, not by pointer, so a waypoint with the same key in another quadrant
            // is passed over as well, not just the checked one itself.
            if (it.key() == own->key())
                continue;
            for (const StockPlace *place : own->stockPlaces()) {
                // Racks can only clash within one storage location, so a waypoint that does not
                // hold this location key has nothing to compare.
                const StockPlace *theirs = it.value()->stockPlace(place->key());
                if (!theirs)
                    continue;
                for (const Shelf *r : place->racks()) {
                    // value() gives a null pointer when the other location has no rack of this
                    // number, which the condition below tests first.
                    const Shelf *q = theirs->racks().value(r->rack());
                    // Two level ranges clash when they share at least one level, ends included.
                    // Own 1-5 against 5-9: 5 >= 1 and 5 <= 5, a clash. Own 1-4 against 5-9:
                    // neither 5 nor 9 is <= 4, so none. The text names the location, the rack, the
                    // other range and the other waypoint, in the order firstRackCollision later
                    // splits it.
                    if (q && (q->fromPosition() >= r->fromPosition() || q->toPosition() >= r->fromPosition())
                        && (q->fromPosition() <= r->toPosition() || q->toPosition() <= r->toPosition()))
                        return QStringLiteral("KRT2046 %1|%2|%3|%4|%5")
                            .arg(place->key())
                            .arg(q->rack())
                            .arg(q->fromPosition())
                            .arg(q->toPosition())
                            .arg(it.value()->key());
                }
            }
        }
    }
    // A null string means no collision, the same answer rackCollisions demands of the store.
    return QString();
}

} // namespace

// Each data row runs against its own settings, store, dialog and fake loader, built in init and
// dropped in cleanup. The log folder, the certificate folder and the translator are shared by the
// whole run. What the store shows to a user ends up in mBoxes and mSplash, where the tests compare
// it as plain text.
class tst_TLSDataStore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, and init and cleanup around each test and
    // each of its data rows. A function ending in _data fills the table for the test of the same
    // name.
    void initTestCase();
    void init();
    void cleanup();
    void currentCompany_data();
    void currentCompany();
    void loadSequence_data();
    void loadSequence();
    void loadedCompanyIsNotLoadedAgain();
    void loadCompaniesFailure_data();
    void loadCompaniesFailure();
    void routeByClicks_data();
    void routeByClicks();
    void duplicateWaypoint();
    void rackCollisions_data();
    void rackCollisions();
    void firstRackCollision_data();
    void firstRackCollision();
    void graphicsItemsAndFilter();
    void connection_data();
    void connection();
    void connectionWithoutHost();

private:
    QString logText();
    bool openssl(const QStringList &arguments);
    Quadrant *quadrantWithRoutes(Company *c);

    // Shared by all tests, so the log text read in one test also holds the lines of the tests that
    // ran before it.
    ZavTest::LogFolder mLogs;
    QTemporaryDir mCerts;
    // Standard error of the last failed openssl call, kept so that the QVERIFY2 lines in
    // connection can print it.
    QString mSslError;
    IdTranslator mTranslator;
    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
    std::unique_ptr<RecordingManagementDialog> mDialog;
    // Made anew by init for each row and not deleted by the test, so use it only between init and
    // cleanup.
    FakeLoader *mLoader = nullptr;
    // One entry for each message box as title:text, for example KRT2053:KRT2045.
    QStringList mBoxes;
    // The splash as a flat list: begin, the step texts in order, end.
    QStringList mSplash;
};

void tst_TLSDataStore::initTestCase()
{
    // The log goes into the test's own folder, where logText can find and read it.
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
    LogModule::setCurrentLevel(DEBUG);
    // Qt does not take ownership of an installed translator, which is why it is a member and not a
    // local object here.
    QCoreApplication::installTranslator(&mTranslator);
}

void tst_TLSDataStore::init()
{
    // The settings come first and go last, because the store reads and writes them: currentCompany
    // finds the key given to the store under konzern in the plugin settings.
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
    // instance() must lead to the store just built, since code that reaches the store that way
    // would otherwise work on another object than the test.
    QCOMPARE(TLSDataStore::instance(), mStore.get());
    mDialog = std::make_unique<RecordingManagementDialog>();
    mStore->setManagementDialog(mDialog.get());
    mLoader = new FakeLoader(mStore.get());
    mStore->setDataLoader(mLoader);
    mBoxes.clear();
    mSplash.clear();
    // Takes the box instead of a user: the title and text are noted and the answer is Ok, so a
    // test does not wait for a click.
    TrafolenHooks::setBoxRunner([this](QMessageBox &box) {
        mBoxes << box.windowTitle() + QLatin1Char(':') + box.text();
        return int(QMessageBox::Ok);
    });
    // Begin and End become fixed words and any other event contributes its text, so one list shows
    // both the order of the steps and that the splash was closed.
    TrafolenHooks::setSplashObserver([this](TrafolenHooks::SplashEvent event, const QString &text) {
        mSplash << (event == TrafolenHooks::SplashEvent::Begin ? QStringLiteral("begin")
                    : event == TrafolenHooks::SplashEvent::End ? QStringLiteral("end")
                                                               : text);
    });
}

void tst_TLSDataStore::cleanup()
{
    // The hooks go first because their lambdas write into this object's lists. Whatever the dialog
    // and the store do while they are destroyed then no longer counts as a recorded event.
    TrafolenHooks::reset();
    mDialog.reset();
    mStore.reset();
    // The global pointer must be cleared with the store, or a later caller would follow it to a
    // destroyed object.
    QVERIFY(!TLSDataStore::instance());
    mConfigs.reset();
}

QString tst_TLSDataStore::logText()
{
    // A thread of its own writes the log, so the files may lag behind the code under test. Without
    // the wait a line just logged could be missing. If the wait fails the result is a null string,
    // and the checks with contains then fail.
    if (!LogFileThread::getInstance()->waitForFlushed())
        return QString();
    QString all;
    // Reads the log files of all subfolders in whatever order the iterator finds them. The joined
    // text is therefore good for contains, not for checking the order of lines across files.
    QDirIterator it(mLogs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += QString::fromUtf8(ZavTest::readFile(it.next()));
    return all;
}

void tst_TLSDataStore::currentCompany_data()
{
    QTest::addColumn<QVariant>("konzern");
    QTest::addColumn<QString>("expected");
    // An invalid variant stands for a setting that was not written; the test then leaves out
    // setCurrentCompany altogether.
    QTest::newRow("no company stored") << QVariant() << "";
    QTest::newRow("a stored company that is not loaded") << QVariant("ZZZ999") << "";
    // The trailing blank belongs to the key. It has to survive the way into the settings and back,
    // so trimming a key anywhere on that way breaks this row.
    QTest::newRow("a stored, loaded company") << QVariant("01 02 ") << "01 02 ";
}

void tst_TLSDataStore::currentCompany()
{
    QFETCH(QVariant, konzern);
    QFETCH(QString, expected);
    mStore->addCompany(company(QStringLiteral("01 02 ")));
    mStore->addCompany(company(QStringLiteral("01 03 ")));
    if (konzern.isValid())
        mStore->setCurrentCompany(konzern.toString());
    Company *current = mStore->currentCompany();
    // No current company is compared as an empty string, which lets one column cover both
    // outcomes.
    QCOMPARE(current ? current->key() : QString(), expected);
    // The key stays stored even if no such company is loaded: with ZZZ999 the current company is
    // null while the setting still reads ZZZ999.
    QCOMPARE(mConfigs->plugin->value(QStringLiteral("konzern")), konzern);
    if (!current)
        QVERIFY(mStore->graphicsItems().isEmpty());
    // Replacing a company under its key keeps one.
    mStore->addCompany(company(QStringLiteral("01 02 ")));
    QCOMPARE(mStore->companies().size(), 2);
}

void tst_TLSDataStore::loadSequence_data()
{
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("splash");
    // The tables of one company in load order. PFISTAM is absent because loadCompanies asks for
    // it, not loadAll.
    const QStringList all{"PTMSTAM", "PTMSUB1", "PLOSTAM", "PQUSTAM", "PQUSUB1",
                          "PSCHLUE", "PTLSTRE", "PTLSUB1", "PWPSTAM", "PWPSUB1"};
    // Ten tables share seven messages, so the number of calls and the number of steps differ. When
    // PQUSTAM fails, for example, four tables were asked for but three messages shown.
    const QStringList steps{"TLS: PGM2839", "TLS: PGM2840", "TLS: PGM2841", "TLS: PGM2842",
                            "TLS: PGM2843", "TLS: PGM2844", "TLS: PGM2845"};
    // Builds the expected splash from the first count messages. splash(1) is begin, TLS: PGM2839,
    // end: the end is expected after a failure too, so the splash must not stay open when the
    // sequence breaks off.
    auto splash = [&](int count) { return QStringList(QStringList{"begin"} + steps.mid(0, count) + QStringList{"end"}); };
    QTest::newRow("every step loads in order") << "" << all << splash(7);
    QTest::newRow("the master means failing stops before their packing items") << "PTMSTAM" << QStringList(all.mid(0, 1)) << splash(1);
    QTest::newRow("the quadrants failing stop the sequence") << "PQUSTAM" << QStringList(all.mid(0, 4)) << splash(3);
    // PTLSUB1 is the exception among the tables before the last one tested here: its failure is
    // passed over and PWPSTAM and PWPSUB1 are still loaded.
    QTest::newRow("the via points failing do not stop it") << "PTLSUB1" << all << splash(7);
    QTest::newRow("the routes failing stop before their via points") << "PTLSTRE" << QStringList(all.mid(0, 7)) << splash(6);
    // Nothing follows the last table, so its failure leaves the same calls and the same splash as
    // a full success.
    QTest::newRow("the last table failing ends it too") << "PWPSUB1" << all << splash(7);
}

void tst_TLSDataStore::loadSequence()
{
    QFETCH(QString, failAt);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, splash);
    // The company has no quadrant, which is what makes loadAll load it; compare
    // loadedCompanyIsNotLoadedAgain.
    mStore->addCompany(company(QStringLiteral("AAABBB")));
    mStore->setCurrentCompany(QStringLiteral("AAABBB"));
    mLoader->failAt = failAt;
    mStore->loadAll();
    QCOMPARE(mLoader->calls, calls);
    QCOMPARE(mSplash, splash);
    // A failing table in loadAll raises no message box, unlike loadCompanies with a stored
    // company.
    QVERIFY(mBoxes.isEmpty());
    // overrideCursor is null once every override has been restored, so a path that leaves the
    // sequence early without restoring the cursor shows up here.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_TLSDataStore::loadedCompanyIsNotLoadedAgain()
{
    Company *c = company(QStringLiteral("AAABBB"));
    // One quadrant is enough for the company to count as loaded; loadAll then neither calls the
    // loader nor opens the splash.
    c->createQuadrant();
    mStore->addCompany(c);
    mStore->setCurrentCompany(QStringLiteral("AAABBB"));
    mStore->loadAll();
    QVERIFY(mLoader->calls.isEmpty());
    QVERIFY(mSplash.isEmpty());
    // Nor without a current company.
    mStore->setCurrentCompany(QStringLiteral("none"));
    mStore->loadAll();
    QVERIFY(mLoader->calls.isEmpty());
}

void tst_TLSDataStore::loadCompaniesFailure_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("on the first start the chooser follows without a message") << false << QStringList();
    QTest::newRow("a stored company that cannot be loaded is reported") << true << QStringList{"KRT2053:KRT2045"};
}

void tst_TLSDataStore::loadCompaniesFailure()
{
    QFETCH(bool, stored);
    QFETCH(QStringList, boxes);
    // A company from an earlier load. It must be gone afterwards even though the new load fails,
    // so the list is cleared before the loader is asked and not restored.
    mStore->addCompany(company(QStringLiteral("OLD")));
    if (stored)
        mStore->setCurrentCompany(QStringLiteral("AAABBB"));
    // The spies must be connected before loadCompanies, as they count only signals sent after
    // that.
    QSignalSpy cleared(mStore.get(), &TLSDataStore::companiesAboutToBeCleared);
    QSignalSpy status(mStore.get(), &TLSDataStore::setStatusBarInfo);
    mLoader->failAt = QStringLiteral("PFISTAM");
    QVERIFY(!mStore->loadCompanies());
    QCOMPARE(mBoxes, boxes);
    QCOMPARE(cleared.count(), 1);
    // The status bar gets no new text when the companies could not be loaded.
    QCOMPARE(status.count(), 0);
    QVERIFY(mStore->companies().isEmpty());
    QCOMPARE(mLoader->calls, QStringList{"PFISTAM"});
}

// boxes are the messages shown, routes the calls the dialog received, and open the points the
// store still holds after the last click. A refused click must leave the points drawn so far as
// they were, while an accepted end empties them.
void tst_TLSDataStore::routeByClicks_data()
{
    // Clicks: s = start, i = intermediate point, e = end, each on a waypoint key.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("routes");
    QTest::addColumn<QStringList>("open");
    QTest::newRow("start, graphics point, end hands the route over")
        << QStringList{"s:A", "i:G", "e:B"} << QStringList() << QStringList{"addRoute:A,G,B"} << QStringList();
    QTest::newRow("a graphics point cannot start a route")
        << QStringList{"s:G"} << QStringList{"KRT2053:Transport path start need not to be a graphics point!"}
        << QStringList() << QStringList();
    QTest::newRow("a graphics point cannot end a route and the route stays open")
        << QStringList{"s:A", "e:G"} << QStringList{"KRT2053:End marker point need not to be a graphics point!"}
        << QStringList() << QStringList{"A"};
    // The end is compared with the first point and not just with the last one clicked. The
    // repeated G also shows that the same intermediate point may be added twice in a row.
    QTest::newRow("an end on the start is refused, also after intermediate points")
        << QStringList{"s:A", "i:G", "i:G", "e:A"} << QStringList{"KRT2053:KRT0959"} << QStringList()
        << QStringList{"A", "G", "G"};
    QTest::newRow("an intermediate point without start") << QStringList{"i:G"} << QStringList{"KRT2053:KRT2047"}
                                                          << QStringList() << QStringList();
    QTest::newRow("an end without start") << QStringList{"e:B"} << QStringList{"KRT2053:KRT2047"} << QStringList()
                                          << QStringList();
    // The second start drops A and G together. A is then an ordinary waypoint again and may end
    // the route that begins at B.
    QTest::newRow("a second start replaces the first")
        << QStringList{"s:A", "i:G", "s:B", "e:A"} << QStringList() << QStringList{"addRoute:B,A"} << QStringList();
    QTest::newRow("after an end the next end needs a new start")
        << QStringList{"s:A", "e:B", "e:B"} << QStringList{"KRT2053:KRT2047"} << QStringList{"addRoute:A,B"}
        << QStringList();
    // X lies in another quadrant; d deletes a waypoint while the route is being drawn.
    QTest::newRow("an end in another quadrant is refused and the route stays open")
        << QStringList{"s:A", "e:X"} << QStringList{"KRT2053:End marker point must lie in the quadrant of the start point!"}
        << QStringList() << QStringList{"A"};
    QTest::newRow("an intermediate point of another quadrant is refused")
        << QStringList{"s:A", "i:X", "e:B"}
        << QStringList{"KRT2053:Transport path points must lie in the quadrant of the start point!"}
        << QStringList{"addRoute:A,B"} << QStringList();
    // Without its start the route is dropped as a whole, G included, so the click on B is answered
    // like an end without start.
    QTest::newRow("a deleted start ends the route being drawn")
        << QStringList{"s:A", "i:G", "d:A", "e:B"} << QStringList{"KRT2053:KRT2047"} << QStringList() << QStringList();
    QTest::newRow("a deleted intermediate point is left out")
        << QStringList{"s:A", "i:G", "d:G", "e:B"} << QStringList() << QStringList{"addRoute:A,B"} << QStringList();
}

void tst_TLSDataStore::routeByClicks()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, routes);
    QFETCH(QStringList, open);
    Quadrant q;
    // The third argument separates the kinds: G, made with 0, is the graphics point of the rows,
    // while A and B with 1 and 2 may start and end a route.
    waypoint(&q, QStringLiteral("A"), 1);
    waypoint(&q, QStringLiteral("B"), 2);
    waypoint(&q, QStringLiteral("G"), 0);
    Quadrant other;
    waypoint(&other, QStringLiteral("X"), 1);
    for (const QString &click : clicks) {
        // The key begins after the letter and the colon: s:A gives A.
        const QString key = click.mid(2);
        if (click.at(0) == QLatin1Char('d')) {
            // The current waypoint is cleared before the deletion, so that the store does not keep
            // the deleted one as current. The points of the route being drawn are left to the
            // store, which has to drop the deleted one itself.
            mStore->setCurrentWaypoint(nullptr);
            QVERIFY(q.removeWaypoint(key));
            continue;
        }
        // The keys of the two quadrants do not overlap, so only X falls through to the second one.
        mStore->setCurrentWaypoint(q.waypoint(key) ? q.waypoint(key) : other.waypoint(key));
        switch (click.at(0).toLatin1()) {
        case 's': mStore->addRouteStart(); break;
        case 'i': mStore->addRouteInterPoint(); break;
        default: mStore->addRouteEnd(); break;
        }
    }
    QCOMPARE(mBoxes, boxes);
    QCOMPARE(mDialog->calls(), routes);
    QStringList keys;
    for (Waypoint *w : mStore->routePoints())
        keys << w->key();
    QCOMPARE(keys, open);
}

void tst_TLSDataStore::duplicateWaypoint()
{
    Company *c = company(QStringLiteral("AAABBB"));
    mStore->addCompany(c);
    Quadrant *q1 = c->createQuadrant();
    Quadrant *q2 = c->createQuadrant();
    Waypoint *w1 = waypoint(q1, QStringLiteral("W01"));
    Waypoint *w2 = waypoint(q2, QStringLiteral("W01"));
    Waypoint *alone = waypoint(q2, QStringLiteral("W02"));
    // The search runs over the quadrants of the current company, so W01 is not found twice until
    // one is set.
    QVERIFY(!mStore->findDuplicateWaypoint(w1)); // no current company
    mStore->setCurrentCompany(c->key());
    QCOMPARE(mStore->findDuplicateWaypoint(w1), w2);
    QCOMPARE(mStore->findDuplicateWaypoint(w2), w1);
    // The waypoint itself must not count as its own duplicate, and W02 exists just once.
    QVERIFY(!mStore->findDuplicateWaypoint(alone));
    // A new waypoint not in any quadrant yet finds the first one in quadrant order.
    Waypoint fresh;
    fresh.setKey(QStringLiteral("W01"));
    Waypoint *first = mStore->findDuplicateWaypoint(&fresh);
    // The expected waypoint is read through quadrants() instead of naming w1, because the test
    // does not rely on the company listing its quadrants in the order they were created.
    QCOMPARE(first, c->quadrants().first()->waypoint(QStringLiteral("W01")));
}

void tst_TLSDataStore::rackCollisions_data()
{
    QTest::addColumn<int>("ownRack");
    QTest::addColumn<int>("ownFrom");
    QTest::addColumn<int>("ownTo");
    QTest::addColumn<int>("otherRack");
    QTest::addColumn<int>("otherFrom");
    QTest::addColumn<int>("otherTo");
    QTest::addColumn<QString>("result");
    // The ranges meet in level 5 alone, which is enough. The text carries the other waypoint's
    // rack and levels, not the checked one's.
    QTest::newRow("levels 1-5 and 5-9 on one rack collide") << 3 << 1 << 5 << 3 << 5 << 9
                                                            << "KRT2046 L1 B1|3|5|9|OTHER";
    QTest::newRow("levels 1-4 and 5-9 do not") << 3 << 1 << 4 << 3 << 5 << 9 << "";
    QTest::newRow("the same levels on another rack do not") << 3 << 1 << 5 << 4 << 1 << 5 << "";
    QTest::newRow("a range inside another collides") << 7 << 1 << 9 << 7 << 3 << 4 << "KRT2046 L1 B1|7|3|4|OTHER";
    // Here neither end of the other range lies within 3-4, so a check that looks only for ends
    // inside the own range would miss it.
    QTest::newRow("a range around another collides") << 7 << 3 << 4 << 7 << 1 << 9 << "KRT2046 L1 B1|7|1|9|OTHER";
}

void tst_TLSDataStore::rackCollisions()
{
    QFETCH(int, ownRack);
    QFETCH(int, ownFrom);
    QFETCH(int, ownTo);
    QFETCH(int, otherRack);
    QFETCH(int, otherFrom);
    QFETCH(int, otherTo);
    QFETCH(QString, result);
    Company *c = company(QStringLiteral("AAABBB"));
    mStore->addCompany(c);
    mStore->setCurrentCompany(c->key());
    Quadrant *q1 = c->createQuadrant();
    Quadrant *q2 = c->createQuadrant();
    Waypoint *own = waypoint(q1, QStringLiteral("OWN"));
    Waypoint *other = waypoint(q2, QStringLiteral("OTHER"));
    Waypoint *twin = waypoint(q2, QStringLiteral("OWN")); // the same key never collides
    // A waypoint without any storage location gets its own message before collisions are looked
    // at.
    QCOMPARE(mStore->checkStockPlaceAssignment(own), QStringLiteral("KRT2039"));
    // The storage locations remain owned by the test, and the same object is given to both own and
    // twin below, so a waypoint must not treat the pointer it receives as its property.
    std::unique_ptr<StockPlace> mine(stockPlace(QStringLiteral("L1"), QStringLiteral("B1"), {{ownRack, ownFrom, ownTo}}));
    std::unique_ptr<StockPlace> theirs(
        stockPlace(QStringLiteral("L1"), QStringLiteral("B1"), {{otherRack, otherFrom, otherTo}}));
    // Same area, rack and levels as the checked waypoint but in location L2. It must not be
    // reported, since both parts of the location key have to match.
    std::unique_ptr<StockPlace> elsewhere(stockPlace(QStringLiteral("L2"), QStringLiteral("B1"), {{ownRack, ownFrom, ownTo}}));
    own->addStockPlace(mine.get());
    other->addStockPlace(theirs.get());
    other->addStockPlace(elsewhere.get());
    twin->addStockPlace(mine.get());
    const QString text = mStore->checkStockPlaceAssignment(own);
    QCOMPARE(text, result);
    // The absence of a collision must be a null string and not merely an empty one, a difference
    // QCOMPARE on two strings does not notice.
    QCOMPARE(text.isNull(), result.isEmpty());
}

void tst_TLSDataStore::firstRackCollision_data()
{
    QTest::addColumn<QString>("change"); // made after the first check, to the waypoint reported
    QTest::newRow("none") << "";
    QTest::newRow("its rack's levels moved away") << "levels";
    QTest::newRow("its rack removed") << "rack";
    QTest::newRow("it is removed") << "waypoint";
    QTest::newRow("its quadrant is taken out") << "quadrant";
    QTest::newRow("a colliding rack added to a waypoint met before") << "earlier";
    // A rack put straight into a storage location that a waypoint met before already holds, as
    // the waypoint dialog does.
    QTest::newRow("a colliding rack added to a location held before") << "shelf";
}

// Compares the store's answer with the plain walk of firstCollisionByWalk, before and after one
// change to the network. The store may keep gathered racks between checks, so each kind of change
// has to make it look again, and the collision it reports must still be the first in walk order.
void tst_TLSDataStore::firstRackCollision()
{
    QFETCH(QString, change);
    // The walk's order is the maps' own: a fixed seed keeps it from run to run.
    qSetGlobalQHashSeed(0);
    // Passing -1 returns Qt to a random hash seed. The guard does so on every way out, including
    // the early return and a failed QVERIFY, which also returns.
    const auto randomSeed = qScopeGuard([] { qSetGlobalQHashSeed(-1); });
    Company *c = company(QStringLiteral("AAABBB"));
    mStore->addCompany(c);
    mStore->setCurrentCompany(c->key());
    // Three quadrants of waypoints with racks in three storage locations, colliding with the
    // checked waypoint in many places; a waypoint under the checked one's key never collides.
    QRandomGenerator random(17);
    const QStringList areas{"B1", "B2", "B3"};
    // bounded(n) yields 0 to n-1, so racks run from 1 to 6, the lower level from 1 to 8, and the
    // upper level lies 0 to 2 above it, at most 10. The numbers 99 and 100 used further down rely
    // on lying outside these ranges.
    auto place = [&](const QString &area, int racks) {
        QList<std::tuple<int, int, int>> list;
        for (int k = 0; k < racks; ++k) {
            const int from = 1 + int(random.bounded(8));
            list << std::make_tuple(1 + int(random.bounded(6)), from, from + int(random.bounded(3)));
        }
        return std::unique_ptr<StockPlace>(stockPlace(QStringLiteral("L1"), area, list));
    };
    QList<Quadrant *> quadrants;
    for (int q = 0; q < 3; ++q) {
        quadrants << c->createQuadrant();
        for (int w = 0; w < 12; ++w) {
            // Quadrant 2 and waypoint 5 give W205. The quadrant number in the key keeps the keys
            // distinct across quadrants, so a reported key leads to exactly one waypoint.
            Waypoint *other = waypoint(quadrants.last(), QStringLiteral("W%1%2").arg(q).arg(w, 2, 10, QLatin1Char('0')));
            // An area is taken with even odds, so some waypoints hold all three locations and
            // others may hold none. The temporary storage location dies at the end of the
            // statement, so the waypoint must not keep the pointer it is given.
            for (const QString &area : areas)
                if (random.bounded(2) == 0)
                    other->addStockPlace(place(area, 1 + int(random.bounded(3))).get());
        }
    }
    // The namesake lies in the first quadrant and the checked waypoint in the last. A check that
    // skipped only the checked object itself could report this one.
    waypoint(quadrants.first(), QStringLiteral("OWN"))->addStockPlace(place(QStringLiteral("B1"), 6).get());
    Waypoint *own = waypoint(quadrants.last(), QStringLiteral("OWN"));
    for (const QString &area : areas)
        own->addStockPlace(place(area, 3).get());

    // The first other waypoint of the walk, and the checked one's first rack.
    Waypoint *first = nullptr;
    const QHash<QString, Waypoint *> &firstMap = c->quadrants().first()->waypointMap();
    // Skips the namesake, which also lies in this first quadrant and may come first in the map.
    for (auto it = firstMap.cbegin(); it != firstMap.cend() && !first; ++it)
        if (it.key() != own->key())
            first = it.value();
    QVERIFY(first);
    const StockPlace *mine = own->stockPlaces().first();
    const Shelf *firstRack = mine->racks().first();
    if (change == QLatin1String("shelf")) {
        // The location, held before the checks with a rack of a number no waypoint uses.
        std::unique_ptr<StockPlace> held(stockPlace(mine->location(), mine->area(), {{99, 100, 100}}));
        first->addStockPlace(held.get());
    }

    // Checked twice: the second check, with the network as it was, reads the racks gathered.
    const QString before = mStore->checkStockPlaceAssignment(own);
    QVERIFY(before.startsWith(QLatin1String("KRT2046")));
    QCOMPARE(before, firstCollisionByWalk(c, own));
    // An unchanged network must give the same text again, even when the answer comes from racks
    // gathered by the first check.
    QCOMPARE(mStore->checkStockPlaceAssignment(own), before);
    if (change.isEmpty())
        return;
    // KRT2046 and its blank take eight characters. KRT2046 L1 B1|3|5|9|OTHER leaves location L1
    // B1, rack 3, levels 5 to 9 and waypoint OTHER; the location key itself contains a blank, so
    // only the bar may separate the fields.
    const QStringList fields = before.mid(8).split(QLatin1Char('|'));
    const QString placeKey = fields.at(0);
    const int rack = fields.at(1).toInt();
    Waypoint *reported = nullptr;
    Quadrant *holder = nullptr;
    for (Quadrant *q : quadrants)
        if (Waypoint *w = q->waypoint(fields.at(4)))
            reported = w, holder = q;
    QVERIFY(reported);
    if (change == QLatin1String("levels")) {
        // The levels are changed on the rack itself, past the waypoint and its quadrant. Level 100
        // lies above the highest level of the checked waypoint, so this rack can no longer
        // collide.
        Shelf *shelf = reported->stockPlace(placeKey)->racks().value(rack);
        shelf->setFromPosition(100);
        shelf->setToPosition(100);
    } else if (change == QLatin1String("rack")) {
        // Only the reported rack is named here; the waypoint may hold further racks that still
        // collide, which the comparison with the walk allows for.
        reported->removeStockPlace(placeKey, rack);
    } else if (change == QLatin1String("waypoint")) {
        QVERIFY(holder->removeWaypoint(reported->key()));
    } else if (change == QLatin1String("quadrant")) {
        // Deleting the quadrant of the checked waypoint would take that waypoint with it, and it
        // is used again below.
        QVERIFY(holder != own->parent());
        QVERIFY(c->takeQuadrant(holder));
        // takeQuadrant leaves the quadrant to the caller, so it is deleted here. The list
        // quadrants still holds the old pointer and must not be used after this; the walk goes
        // through the company instead.
        delete holder;
    } else if (change == QLatin1String("earlier")) {
        // The first other waypoint of the walk gets the checked one's first rack.
        QVERIFY(first != reported);
        const Shelf *r = firstRack;
        std::unique_ptr<StockPlace> copy(
            stockPlace(mine->location(), mine->area(), {{r->rack(), r->fromPosition(), r->toPosition()}}));
        first->removeStockPlace(copy->key(), -1);
        first->addStockPlace(copy.get());
    } else {
        // The checked one's first rack goes straight into the location the first other waypoint
        // of the walk holds.
        QVERIFY(first != reported);
        // Fetched from the waypoint, because the object built before the checks was only the
        // pattern and is already gone.
        StockPlace *held = first->stockPlace(mine->key());
        QVERIFY(held);
        // The rack goes in without addStockPlace, so nothing on the waypoint is called that could
        // announce the change. Number and key must agree, the key being the rack number as text.
        auto *shelf = new Shelf;
        shelf->setRack(firstRack->rack());
        shelf->setKey(QString::number(firstRack->rack()));
        shelf->setFromPosition(firstRack->fromPosition());
        shelf->setToPosition(firstRack->toPosition());
        shelf->setParent(held);
        held->addShelf(shelf);
        // The location must list this very object under its number, otherwise the next check would
        // not meet the rack that was added.
        QCOMPARE(held->racks().value(firstRack->rack()), shelf);
    }
    const QString after = mStore->checkStockPlaceAssignment(own);
    QCOMPARE(after, firstCollisionByWalk(c, own));
    // Guards the test itself: had the change not altered the result, an outdated answer would pass
    // the comparison unnoticed.
    QVERIFY(after != before);
    QCOMPARE(mStore->checkStockPlaceAssignment(own), after);
}

Quadrant *tst_TLSDataStore::quadrantWithRoutes(Company *c)
{
    Quadrant *q = c->createQuadrant();
    Waypoint *a = waypoint(q, QStringLiteral("A"));
    Waypoint *b = waypoint(q, QStringLiteral("B"));
    Waypoint *d = waypoint(q, QStringLiteral("D"));
    // Both means end with this function, while the waypoints and routes go on being used by the
    // caller, so those must not hold on to these objects.
    TransportMean stap;
    stap.setKey(QStringLiteral("STAP"));
    TransportMean fork;
    fork.setKey(QStringLiteral("FORK"));
    a->addTransportMean(&stap);
    b->addTransportMean(&fork);
    Route *ab = route(q, {a, b});
    ab->addTransportMean(&stap, true);
    Route *bd = route(q, {b, d});
    // FORK is set on the way back only, so this route passes the FORK filter through its reverse
    // direction alone.
    bd->reverseRoute()->addTransportMean(&fork, true);
    // A route the loader built without its reverse yet.
    auto *ad = new Route(q);
    ad->setKey(QStringLiteral("AD"));
    ad->addTransportMean(&fork, true);
    q->addRoute(ad);
    return q;
}

void tst_TLSDataStore::graphicsItemsAndFilter()
{
    Company *c = company(QStringLiteral("AAABBB"));
    mStore->addCompany(c);
    mStore->setCurrentCompany(c->key());
    Quadrant *q = quadrantWithRoutes(c);
    QVERIFY(mStore->graphicsItems().isEmpty()); // no current quadrant
    // The items shown are those of the current quadrant, which is chosen by key through a static
    // call and not on the company object.
    Company::setCurrentQuadrant(q->key());
    QCOMPARE(c->currentQuadrant(), q);

    // The label wandered off (as a scene may leave it); the list gathers it back.
    Waypoint *a = q->waypoint(QStringLiteral("A"));
    a->removeFromGroup(a->label());
    const QList<QGraphicsItem *> items = mStore->graphicsItems();
    // Three waypoints followed by three routes. Reverse directions are not listed as items of
    // their own, or there would be more than six.
    QCOMPARE(items.size(), 6);
    for (int i = 0; i < 3; ++i)
        QVERIFY(dynamic_cast<Waypoint *>(items.at(i)));
    for (int i = 3; i < 6; ++i)
        QVERIFY(dynamic_cast<Route *>(items.at(i)));
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(a->label()->parentItem(), static_cast<QGraphicsItem *>(a));

    // Collects the keys of the visible waypoints and routes. They are sorted because the order in
    // the quadrant is not what is being tested.
    auto visible = [q] {
        QStringList keys;
        for (Waypoint *w : q->waypoints())
            if (w->isVisible())
                keys << w->key();
        for (Route *r : q->routes())
            if (r->isVisible())
                keys << r->key();
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    mStore->showOnlyItemsWithTransportMeans({QStringLiteral("STAP")});
    // A and AB carry STAP. B stays hidden although AB ends there: a waypoint is judged by its own
    // means, not by those of its routes.
    QCOMPARE(visible(), (QStringList{"A", "AB"}));
    mStore->showOnlyItemsWithTransportMeans({QStringLiteral("FORK")});
    QCOMPARE(visible(), (QStringList{"AD", "B", "BD"}));
    // Only active directions count.
    q->route(QStringLiteral("BD"))->reverseRoute()->setActive(false);
    // The forward direction of BD has no FORK, so with its reverse switched off the route drops
    // out, while AD keeps its place through its forward direction.
    mStore->showOnlyItemsWithTransportMeans({QStringLiteral("FORK")});
    QCOMPARE(visible(), (QStringList{"AD", "B"}));
    // The route without reverse got one as it was looked at.
    QVERIFY(q->route(QStringLiteral("AD"))->existingReverseRoute());
    mStore->showOnlyItemsWithTransportMeans({});
    // An empty list means that nothing matches, not that there is no filter; showAllItems is the
    // way back to the full view.
    QVERIFY(visible().isEmpty());
    mStore->showAllItems();
    QCOMPARE(visible().size(), 6);
}

// Runs the openssl program found on the path inside the certificate folder, so the plain file
// names in the arguments refer to files there. Returns false if the program cannot be started,
// takes longer than 30 seconds, crashes or exits with an error.
bool tst_TLSDataStore::openssl(const QStringList &arguments)
{
    QProcess p;
    p.setWorkingDirectory(mCerts.path());
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        mSslError = QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

void tst_TLSDataStore::connection_data()
{
    QTest::addColumn<bool>("ssl");
    QTest::addColumn<QString>("logged");
    QTest::newRow("in the clear, with a warning about the password")
        << false << "is not encrypted: the logon password travels in the clear";
    QTest::newRow("over TLS") << true << "Host connection HOST=127.0.0.1";
}

void tst_TLSDataStore::connection()
{
    QFETCH(bool, ssl);
    QFETCH(QString, logged);
    ZavHostSim::Options options;
    options.family = ZavHostSim::Family::Envelope;
    options.envelope.jobType = QStringLiteral("CLD");
    ZavHostSim::HostSimulator sim(options);
    // Answers any telegram with an empty return code, which the request further down must accept
    // as a reply without error.
    sim.setResponder([](const ZavHostSim::Telegram &) -> QList<QByteArray> {
        return {"<Response><PARM><RETCODE></RETCODE></PARM></Response>"};
    });
    if (ssl) {
        // Skipping ends only this data row; the row without TLS still runs.
        if (!QSslSocket::supportsSsl())
            QSKIP("No TLS support in this Qt build");
        QFile ext(mCerts.filePath(QStringLiteral("host.ext")));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        // Closing writes the buffered text to disk, which has to happen before openssl reads the
        // file to sign the host certificate.
        ext.close();
        // The files build on one another: the authority's key, its self-signed certificate, the
        // host's key, the host's signing request, and last the host certificate, which needs all
        // of these but the host's key, plus host.ext.
        QVERIFY2(openssl({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "ca.key"}), qPrintable(mSslError));
        QVERIFY2(openssl({"req", "-x509", "-new", "-key", "ca.key", "-sha256", "-days", "2", "-subj", "/CN=TestCA",
                          "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                          "keyUsage=critical,keyCertSign,cRLSign", "-out", "ca.pem"}),
                 qPrintable(mSslError));
        QVERIFY2(openssl({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "host.key"}),
                 qPrintable(mSslError));
        QVERIFY2(openssl({"req", "-new", "-key", "host.key", "-subj", "/CN=host", "-out", "host.csr"}),
                 qPrintable(mSslError));
        QVERIFY2(openssl({"x509", "-req", "-in", "host.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                          "-days", "2", "-sha256", "-extfile", "host.ext", "-out", "host.pem"}),
                 qPrintable(mSslError));
        // The test authority is added to the known ones and made the default for sockets created
        // from now on. This has to come before connectToServer, or the simulator's certificate
        // would be refused as coming from an unknown issuer.
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> authorities = conf.caCertificates();
        authorities << QSslCertificate::fromPath(mCerts.filePath(QStringLiteral("ca.pem")));
        conf.setCaCertificates(authorities);
        QSslConfiguration::setDefaultConfiguration(conf);
        QFile keyFile(mCerts.filePath(QStringLiteral("host.key")));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        // The key type must fit the key made with ecparam; read as another type the key would be
        // null.
        sim.setTls(QSslCertificate::fromPath(mCerts.filePath(QStringLiteral("host.pem"))).first(),
                   QSslKey(keyFile.readAll(), QSsl::Ec));
        mConfigs->general->setValue(QStringLiteral("UseSSL"), true);
    }
    // Port 0 lets the system choose a free port, so the port can be put into the settings only
    // after the start.
    QVERIFY(sim.start(0, true));
    mConfigs->general->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mConfigs->general->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(sim.port()));
    mStore->connectToServer();
    COMServiceRequest *channel = mStore->serviceRequest();
    QVERIFY(channel);
    const QString expected = QStringLiteral("HOST=127.0.0.1 PORT=%1 SRVCLDJOB%2").arg(sim.port()).arg(ssl ? " SSL" : "");
    QCOMPARE(channel->getConnectionString(), expected);
    COMSRVData request;
    request.createRequest(QStringLiteral("LGPGM2711"), QStringLiteral("GETTABDATA"), QStringLiteral("V01R01M01"),
                          QStringLiteral("DEU"), QString(), QString(), QString(), QString(), QString(),
                          QStringLiteral("utf-8"));
    COMSRVData reply = channel->sendData(request, 10000);
    QVERIFY2(!reply.testDataState(COMDataContainer::DataError), qPrintable(reply.getMessage()));
    // Exactly one telegram, so neither connecting nor a repeated attempt may have sent another.
    QCOMPARE(sim.telegramCount(), 1);
    QVERIFY(sim.telegrams().first().payload.contains("GETTABDATA"));
    const QString log = logText();
    // On failure only the last 600 characters are printed, because the log has grown over all
    // tests so far.
    QVERIFY2(log.contains(logged), qPrintable(log.right(600)));
    // A second connection replaces the first channel.
    mStore->connectToServer();
    // Only the new channel may be used from here on; the pointer fetched before the second
    // connection is not touched again.
    QVERIFY(mStore->serviceRequest());
}

void tst_TLSDataStore::connectionWithoutHost()
{
    // No built-in address: an empty host is logged and the first request answers with an error.
    mConfigs->general->setValue(QStringLiteral("MLTSRVPORT1"), QStringLiteral("1"));
    mStore->connectToServer();
    QVERIFY(logText().contains(QStringLiteral("No host address under MLTSRVHOST1")));
    COMServiceRequest *channel = mStore->serviceRequest();
    // A channel exists even without a host, so callers need not test for null after connecting;
    // the failure reaches them as the error state of the reply.
    QVERIFY(channel);
    COMSRVData request;
    request.createRequest(QStringLiteral("LGPGM2711"), QStringLiteral("GETTABDATA"), QStringLiteral("V01R01M01"),
                          QStringLiteral("DEU"), QString(), QString(), QString(), QString(), QString(),
                          QStringLiteral("utf-8"));
    COMSRVData reply = channel->sendData(request, 10000);
    QVERIFY(reply.testDataState(COMDataContainer::DataError));
}

// Message boxes and graphics items need a full widget application, which this macro creates. The
// moc file is included below because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_MAIN(tst_TLSDataStore)
#include "tst_tlsdatastore.moc"
