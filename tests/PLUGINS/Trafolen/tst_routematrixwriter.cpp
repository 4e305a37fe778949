// Writing the route matrix to the host simulator: the delete of the mean's old rows, identity
// rows, connection rows in batches, yo-yo and handover-point skips, and the failures that stop a
// mean's writing.
#include "hostsimulator.h"
#include "jovalgorithmus.h"
#include "recordlayout.h"
#include "servicereplyextremes.h"
#include "tlsalgorithmusdbfill.h"
#include "tlsdataloader.h"
#include "tlsdatastore.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"
#include "transporthost.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QtTest>

using namespace TrafolenTest;
using ZavHostSim::TransportHost;
using Row = TransportHost::Row;

// Checks which requests and table rows result when a calculated route matrix is written to a
// simulated host. init() wires the parts: a TransportHost answers the simulator's telegrams, and
// the store connects to the simulator's port. The usual path through a test is to build waypoints
// and routes in mQuadrant, run calculate() on mAlgorithm, hand it to a TLSAlgorithmusDBFill and
// call fillDatabase(). The outcome is then read back from mHost as requests and PTPSTRE rows.
// calculate() has to come before the writing, because the writer takes its connections from the
// algorithm.
class tst_RouteMatrixWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void writesTheMean();
    void batches_data();
    void batches();
    void failures_data();
    void failures();
    void skips();
    void handoverPointCheck_data();
    void handoverPointCheck();
    void userFromTheEnvironment();
    void eightPointsThreeMeans();

private:
    Waypoint *point(const QString &key, bool carries);
    void link(const QString &from, const QString &to);
    int index(const QString &key) const;
    QList<Row> meanRows(const QString &mean) const;

    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
    std::unique_ptr<JOVAlgorithmus> mAlgorithm;
    // Holds the table rows and the list of requests. Its responder is plugged into mSim, so it has
    // to outlive the simulator.
    std::unique_ptr<TransportHost> mHost;
    std::unique_ptr<ZavHostSim::HostSimulator> mSim;
    // Handed to the store in init() and not deleted by this class, like mQuadrant, which is handed
    // to the company. Neither pointer is used once cleanup() has reset the store.
    Company *mCompany = nullptr;
    Quadrant *mQuadrant = nullptr;
    // A null array means USERNAME was not set at all, which cleanup() tells apart from a set but
    // empty value.
    QByteArray mSavedUser;
};

void tst_RouteMatrixWriter::init()
{
    mSavedUser = qgetenv("USERNAME");
    // Lower case on purpose of the check in writesTheMean(), which expects the upper-case TESTER
    // in TSAUSR.
    qputenv("USERNAME", "tester");
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
    mHost = std::make_unique<TransportHost>();
    ZavHostSim::Options options;
    options.family = ZavHostSim::Family::Envelope;
    options.envelope.jobType = QStringLiteral("CLD");
    mSim = std::make_unique<ZavHostSim::HostSimulator>(options);
    mSim->setReplyResponder(mHost->replyResponder());
    // The simulator has to be running before its port is read for the configuration below, and the
    // configuration has to be in place before the store connects.
    QVERIFY(mSim->start(0, true));
    mConfigs->general->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mConfigs->general->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mSim->port()));
    mStore->connectToServer();
    mCompany = new Company;
    mCompany->setKey(QStringLiteral("001001"));
    // This value comes back as TSKONZ in the written rows, so L1 here must match the rows that
    // writesTheMean() puts into the table beforehand.
    mCompany->setValue(QStringLiteral("FSKOLT"), QStringLiteral("L1"));
    mCompany->setValue(QStringLiteral("FSFILT"), QStringLiteral("L2"));
    mStore->addCompany(mCompany);
    mStore->setCurrentCompany(mCompany->key());
    mQuadrant = new Quadrant;
    mQuadrant->setKey(QStringLiteral("Q1"));
    mCompany->addQuadrant(mQuadrant);
    mAlgorithm = std::make_unique<JOVAlgorithmus>();
    // The default mean for the tests. The helpers point() and link() use the same key, and
    // eightPointsThreeMeans() replaces it before each calculation.
    mAlgorithm->setTransportMeanKey(QStringLiteral("STAP"));
    // Answers message boxes at once with Ok; a real modal box would block the test run.
    TrafolenHooks::setBoxRunner([](QMessageBox &) { return int(QMessageBox::Ok); });
}

void tst_RouteMatrixWriter::cleanup()
{
    // failures() shortens the timeout through a static setter, so the value would otherwise carry
    // over into the next test.
    TLSDataLoader::setTimeoutOverride(0);
    TrafolenHooks::reset();
    // The users go before what they use: algorithm and store first, then the simulator, then the
    // host whose responder the simulator holds, and the configuration last.
    mAlgorithm.reset();
    mStore.reset();
    if (mSim)
        mSim->stop();
    mSim.reset();
    mHost.reset();
    mConfigs.reset();
    if (mSavedUser.isNull())
        qunsetenv("USERNAME");
    else
        qputenv("USERNAME", mSavedUser);
}

// Returns the waypoint with this key from mQuadrant and creates it on first use. With carries
// false an existing waypoint keeps the mean it has, so link() can look up A after point("A", true)
// without taking STAP from it.
Waypoint *tst_RouteMatrixWriter::point(const QString &key, bool carries)
{
    Waypoint *w = mQuadrant->waypoint(key);
    if (!w)
        w = waypoint(mQuadrant, key);
    if (carries) {
        TransportMean mean;
        mean.setKey(QStringLiteral("STAP"));
        w->addTransportMean(&mean);
    }
    return w;
}

// Adds a route that STAP runs on, in one direction. The mean is entered on the route but not on
// its end points, so a point created here, such as C in writesTheMean(), does not carry it and
// gets no identity row. A failed check at the end returns from this helper only; the calling test
// goes on.
void tst_RouteMatrixWriter::link(const QString &from, const QString &to)
{
    auto *r = new Route(mQuadrant);
    r->setKey(from + to);
    r->setWaypoints({point(from, false), point(to, false)});
    r->setLength(2.5);
    TransportMean mean;
    mean.setKey(QStringLiteral("STAP"));
    r->addTransportMean(&mean, true);
    // With the way back active, the matrix would also hold connections such as B-A, and the
    // expected row counts would no longer fit.
    r->reverseRoute()->setActive(false);
    QVERIFY(mQuadrant->addRoute(r));
}

// Gives the position of a key in the algorithm's waypoint list, so it is meaningful after
// calculate(). A key that is not found gives -1, which checkYoyo() receives in skips() as its case
// without a third point; a misspelt key would pass as that case.
int tst_RouteMatrixWriter::index(const QString &key) const
{
    for (int i = 0; i < mAlgorithm->waypoints().size(); ++i)
        if (mAlgorithm->waypoints().at(i).key == key)
            return i;
    return -1;
}

// Picks the table rows of one mean by TSTPMI, in the order the host holds them. Callers that
// compare several rows sort their texts first.
QList<Row> tst_RouteMatrixWriter::meanRows(const QString &mean) const
{
    QList<Row> out;
    for (const Row &row : mHost->rows(QStringLiteral("PTPSTRE")))
        if (row.value(QStringLiteral("TSTPMI")) == mean)
            out << row;
    return out;
}

// Writes a small chain over a table that already holds one row of STAP and one of FORK. The two
// old rows differ in the mean alone, so they show that the delete is limited to the mean being
// written.
void tst_RouteMatrixWriter::writesTheMean()
{
    mHost->setRows(QStringLiteral("PTPSTRE"),
                   {Row{{"TSKONZ", "L1"}, {"TSFIRM", "L2"}, {"TSTPMI", "STAP"}, {"TSVWP", "OLD"}, {"TSNWP", "X"},
                        {"TSTTLS", "1"}, {"TSTRES", "0"}, {"TSTCON", "0"}, {"TSTYM", "0"}},
                    Row{{"TSKONZ", "L1"}, {"TSFIRM", "L2"}, {"TSTPMI", "FORK"}, {"TSVWP", "OLD"}, {"TSNWP", "X"},
                        {"TSTTLS", "1"}, {"TSTRES", "0"}, {"TSTCON", "0"}, {"TSTYM", "0"}}});
    point("A", true);
    point("B", true);
    link("A", "B");
    link("B", "C");
    mAlgorithm->calculate();
    TLSAlgorithmusDBFill fill(mAlgorithm.get());
    QVERIFY(fill.fillDatabase());
    // The old STAP row went, the other mean's stayed; A and B get identity rows, C none (it does not
    // carry the mean), and the connections A-B, B-C, A-C one row each.
    QCOMPARE(mHost->rows("PTPSTRE").size(), 1 + 5);
    const QList<Row> rows = meanRows(QStringLiteral("STAP"));
    // Five rows are two identities and three connections. The FORK row is in the table but was not
    // sent, so it counts in the table size above and not here.
    QCOMPARE(fill.rowsSent(), 5);
    QStringList pairs;
    for (const Row &row : rows)
        pairs << row.value("TSVWP") + "-" + row.value("TSNWP") + "/" + row.value("TSUMPK");
    pairs.sort();
    // The part after the slash is the handover point. It is empty for A-C too, because STAP runs
    // on both routes and C is reached without leaving the mean, although C itself does not carry
    // it.
    QCOMPARE(pairs, (QStringList{"A-A/", "A-B/", "A-C/", "B-B/", "B-C/"}));
    for (const Row &row : rows) {
        QCOMPARE(row.value("TSKONZ"), QStringLiteral("L1"));
        QCOMPARE(row.value("TSAUSR"), QStringLiteral("TESTER"));
        QCOMPARE(row.value("TSTTLS"), QStringLiteral("1"));
        QCOMPARE(row.value("TSTCON"), QStringLiteral("0"));
        // The month is padded to two digits, so March is expected as 03.
        QCOMPARE(row.value("TSAMO"), QStringLiteral("%1").arg(QDate::currentDate().month(), 2, 10, QLatin1Char('0')));
        // The year is spread over two fields; joined they have to give the full year.
        QCOMPARE(row.value("TSAJH") + row.value("TSAJA"), QString::number(QDate::currentDate().year()));
        if (row.value("TSVWP") == row.value("TSNWP")) {
            // An identity row has no route behind it and still holds a length and a TSWPKT of 1,
            // not 0. The length digits are 0000001 followed by three more zeros.
            QCOMPARE(row.value("TSWSTR"), QStringLiteral("0000001000"));
            QCOMPARE(row.value("TSWPKT"), QStringLiteral("0000001"));
        }
    }
    // The delete names the table's own fields.
    QVERIFY(mHost->requests().first().contains("<TSTCON>*</TSTCON>"));
}

void tst_RouteMatrixWriter::batches_data()
{
    QTest::addColumn<int>("points"); // each carries the mean: one identity row each
    QTest::addColumn<int>("writes");
    // Three points at batch size 3 fill the batch exactly. A writer that sent its remainder
    // without checking for rows would produce a second, empty write here.
    QTest::newRow("exactly one batch: no empty request after it") << 3 << 1;
    QTest::newRow("one more: a second batch of one") << 4 << 2;
}

// The points have no routes between them, so the rows to send are the identity rows and their
// number equals the number of points.
void tst_RouteMatrixWriter::batches()
{
    QFETCH(int, points);
    QFETCH(int, writes);
    for (int i = 0; i < points; ++i)
        point(QStringLiteral("P%1").arg(i), true);
    mAlgorithm->calculate();
    TLSAlgorithmusDBFill fill(mAlgorithm.get());
    fill.setBatchSize(3);
    // Drops what was recorded so far, so that the count below covers fillDatabase() alone.
    mHost->clearRequests();
    QVERIFY(fill.fillDatabase());
    // The 1 is the delete that precedes the writes. Four points at batch size 3 give one delete, a
    // batch of three and a batch of one, so three requests.
    QCOMPARE(mHost->requestCount(), 1 + writes);
    QCOMPARE(fill.rowsSent(), points);
    QCOMPARE(meanRows(QStringLiteral("STAP")).size(), points);
}

void tst_RouteMatrixWriter::failures_data()
{
    QTest::addColumn<QString>("failure");
    // Counts the delete as well: an unanswered batch gives 1 + 10 attempts = 11.
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("rows"); // confirmed
    QTest::addColumn<QByteArray>("reply"); // the batches' answer for the failure "reply"
    QTest::newRow("the delete is refused: nothing is written") << "delete" << 1 << 0 << QByteArray();
    QTest::newRow("a batch never answers: ten attempts, then the mean stops") << "silent" << 11 << 0 << QByteArray();
    // Three requests are the delete, the batch with the identity rows A-A and B-B, and the batch
    // with A-B, which is refused. The two identity rows were confirmed before that and stay, and
    // the refused batch is sent once.
    QTest::newRow("a return code with text is not repeated") << "refused" << 3 << 2 << QByteArray();
    // Answers beyond the bounds of the system's XML reader, a return code behind the extreme part:
    // each refused at once, none confirms its batch.
    for (const ZavTest::ServiceReplyExtreme &extreme : ZavTest::serviceReplyExtremes("Response", "<RETCODE/>"))
        QTest::newRow(QByteArray("a batch answered with ") + extreme.name + ": ten attempts, then the mean stops")
            << "reply" << 11 << 0 << extreme.payload;
}

// Sets up A-B for one failure at a time and checks three things together: the number of requests,
// the rows the writer counts as sent and the rows the host really holds. The last two have to
// agree, so an unconfirmed row must not be counted.
void tst_RouteMatrixWriter::failures()
{
    QFETCH(QString, failure);
    QFETCH(int, requests);
    QFETCH(int, rows);
    QFETCH(QByteArray, reply);
    point("A", true);
    point("B", true);
    link("A", "B");
    mAlgorithm->calculate();
    TLSAlgorithmusDBFill fill(mAlgorithm.get());
    if (failure == QLatin1String("delete")) {
        // The delete is recognisable by the star in TSVWP, where a written row has a waypoint key.
        mHost->refuseWrites(QStringLiteral("PTPSTRE"), {{"TSTPMI", "STAP"}, {"TSVWP", "*"}}, QStringLiteral("gesperrt"));
    } else if (failure == QLatin1String("silent")) {
        // The scripted answer serves the first request, the delete; the requests after it get the
        // standing answer set on the next line. Without the script the delete itself would go
        // unanswered and no batch would be reached.
        mHost->setScript({TransportHost::Answer::Normal});
        mHost->setAnswer(TransportHost::Answer::Silent);
        // Ten attempts have to run into the timeout one after the other, so the test's duration
        // grows with this value.
        TLSDataLoader::setTimeoutOverride(150);
    } else if (failure == QLatin1String("reply")) {
        // The host answers the delete; every batch, which it leaves unanswered and unwritten, gets
        // the reply.
        mHost->setScript({TransportHost::Answer::Normal});
        mHost->setAnswer(TransportHost::Answer::Silent);
        // The original responder is kept and called first, so that the host still records requests
        // and answers the delete itself.
        const ZavHostSim::ReplyResponder host = mHost->replyResponder();
        mSim->setReplyResponder([host, reply](const ZavHostSim::Telegram &telegram) {
            ZavHostSim::Reply answer = host(telegram);
            // An empty payload list marks a request the host left silent. The delete has an answer
            // and passes through unchanged.
            if (answer.payloads.isEmpty())
                answer.payloads << reply;
            return answer;
        });
    } else {
        // Matches the connection A-B and neither identity row, so the failure comes after one
        // confirmed batch.
        mHost->refuseWrites(QStringLiteral("PTPSTRE"), {{"TSVWP", "A"}, {"TSNWP", "B"}}, QStringLiteral("voll"));
    }
    mHost->clearRequests();
    ZavTest::AtOnceTimer timer;
    QVERIFY(!fill.fillDatabase());
    // Only the "reply" rows carry a payload. They must be turned down on arrival, not by waiting
    // for the timeout; the silent case does wait and is not timed.
    if (!reply.isEmpty())
        QVERIFY2(timer.within(requests), qPrintable(timer.said()));
    QCOMPARE(mHost->requestCount(), requests);
    QCOMPARE(fill.rowsSent(), rows);
    QCOMPARE(meanRows(QStringLiteral("STAP")).size(), rows);
}

void tst_RouteMatrixWriter::skips()
{
    // Makes the first three characters of the keys count. ABC010, ABC020 and ABC001 share them, so
    // that connection is refused; with XYZ001 as the third or AB1 as the second key the three no
    // longer match and the connection is accepted.
    mCompany->setValue(QStringLiteral("Bytesggnf"), 3);
    for (const char *key : {"ABC010", "ABC020", "ABC001", "XYZ001", "AB1"})
        point(QLatin1String(key), false);
    mAlgorithm->calculate();
    TLSAlgorithmusDBFill fill(mAlgorithm.get());
    QVERIFY(!fill.checkYoyo(index("ABC010"), index("ABC020"), index("ABC001")));
    QVERIFY(fill.checkYoyo(index("ABC010"), index("ABC020"), index("XYZ001")));
    QVERIFY(fill.checkYoyo(index("ABC010"), index("AB1"), index("ABC001")));
    QVERIFY(fill.checkYoyo(index("ABC010"), index("ABC020"), -1));
}

void tst_RouteMatrixWriter::handoverPointCheck_data()
{
    QTest::addColumn<bool>("check");
    QTest::addColumn<QStringList>("pairs");
    QTest::newRow("off: a connection that leaves the mean is written")
        << false << QStringList{"A-A/", "A-B/", "A-C/B", "B-B/"};
    QTest::newRow("on: start and handover both of key type 2 are skipped") << true << QStringList{"A-A/", "A-B/", "B-B/"};
}

// STAP runs from A to B, and the route on to C is without it, so A-C leaves the mean at B. The
// switch decides whether that row is written when A and B both have SLSTYP 2. B-C is expected in
// neither case, since it would start on a route without the mean.
void tst_RouteMatrixWriter::handoverPointCheck()
{
    QFETCH(bool, check);
    QFETCH(QStringList, pairs);
    mConfigs->plugin->setValue(QStringLiteral("TransferPointCheck"), check);
    point("A", true)->setValue(QStringLiteral("SLSTYP"), 2);
    point("B", true)->setValue(QStringLiteral("SLSTYP"), 2);
    // A key in a second quadrant gets no second identity row.
    auto *second = new Quadrant;
    second->setKey(QStringLiteral("Q2"));
    mCompany->addQuadrant(second);
    TransportMean mean;
    mean.setKey(QStringLiteral("STAP"));
    // The twin has the same key, mean and type as A in the first quadrant, so a writer that went
    // through the quadrants without comparing keys would send A-A twice.
    Waypoint *twin = waypoint(second, QStringLiteral("A"));
    twin->addTransportMean(&mean);
    twin->setValue(QStringLiteral("SLSTYP"), 2);
    link("A", "B");
    auto *r = new Route(mQuadrant); // without the mean: B-C has no rating for it
    r->setKey(QStringLiteral("BC"));
    // B is looked up here, not created, and keeps the mean and SLSTYP it was given above.
    r->setWaypoints({point("B", false), point("C", false)});
    r->reverseRoute()->setActive(false);
    QVERIFY(mQuadrant->addRoute(r));
    mAlgorithm->calculate();
    TLSAlgorithmusDBFill fill(mAlgorithm.get());
    QVERIFY(fill.fillDatabase());
    QStringList got;
    for (const Row &row : meanRows(QStringLiteral("STAP")))
        got << row.value("TSVWP") + "-" + row.value("TSNWP") + "/" + row.value("TSUMPK");
    got.sort();
    QCOMPARE(got, pairs);
}

void tst_RouteMatrixWriter::userFromTheEnvironment()
{
    const QByteArray user = qgetenv("USER");
    // init() has set USERNAME, which would win over USER; cleanup() puts the original value back.
    qunsetenv("USERNAME");
    qputenv("USER", "other");
    point("A", true);
    mAlgorithm->calculate();
    TLSAlgorithmusDBFill fill(mAlgorithm.get());
    QVERIFY(fill.fillDatabase());
    QCOMPARE(fill.userName(), QStringLiteral("OTHER"));
    // A value that does not fit its field is never cut into the record.
    QVERIFY(!fill.addRouteRecord("A", "B", QString(), 123456, 0, 1.0, 1));
    // 123456 has one digit too many for its field. The record is dropped as a whole, so no partial
    // record is left in the buffer.
    QVERIFY(fill.pendingData().isEmpty());
    QVERIFY(fill.addRouteRecord("A", "B", QString(), 12345, 0, 1.0, 1));
    // The buffer was empty before, so 156 is the length of one complete record.
    QCOMPARE(fill.pendingData().size(), 156);
    if (user.isNull())
        qunsetenv("USER");
    else
        qputenv("USER", user);
}

void tst_RouteMatrixWriter::eightPointsThreeMeans()
{
    // The chain A-B-C-D-E-F-G-H (rating and offset 100, length 1, one way). M1 runs on A-D and is
    // carried by A to D (D with transshipment constant 10); M2 runs on E-G and is carried by E to
    // G; M3 runs nowhere and only H carries it.
    const QStringList keys{"A", "B", "C", "D", "E", "F", "G", "H"};
    auto entry = [](const QString &mean, int constant) {
        TransportMean m;
        m.setKey(mean);
        m.setTransshipConstant(constant);
        return m;
    };
    for (const QString &key : keys)
        waypoint(mQuadrant, key);
    for (const char *key : {"A", "B", "C"}) {
        TransportMean m = entry("M1", 0);
        mQuadrant->waypoint(QLatin1String(key))->addTransportMean(&m);
    }
    TransportMean d = entry("M1", 10);
    mQuadrant->waypoint("D")->addTransportMean(&d);
    for (const char *key : {"E", "F", "G"}) {
        TransportMean m = entry("M2", 0);
        mQuadrant->waypoint(QLatin1String(key))->addTransportMean(&m);
    }
    TransportMean h = entry("M3", 0);
    mQuadrant->waypoint("H")->addTransportMean(&h);
    for (int i = 0; i + 1 < keys.size(); ++i) {
        auto *r = new Route(mQuadrant);
        r->setKey(keys.at(i) + keys.at(i + 1));
        r->setWaypoints({mQuadrant->waypoint(keys.at(i)), mQuadrant->waypoint(keys.at(i + 1))});
        r->setLength(1.0);
        // Index 3 is D-E and index 6 is G-H. They get no mean, and they are the routes on which M1
        // and M2 are left behind.
        const QString mean = i < 3 ? QStringLiteral("M1") : (i == 4 || i == 5) ? QStringLiteral("M2") : QString();
        if (!mean.isEmpty()) {
            TransportMean m;
            m.setKey(mean);
            r->addTransportMean(&m, true);
        }
        r->reverseRoute()->setActive(false);
        QVERIFY(mQuadrant->addRoute(r));
    }
    // Worked out by hand: mean, from, to, mean rating, mean offset, length, handover.
    struct Row8
    {
        const char *mean, *from, *to;
        int rating, offset, length;
        const char *handover;
    };
    // M1 from A to E: 300 for A-D, 10 for the change at D and 100 for D-E give the rating 410,
    // while the offset is plain 4 x 100 = 400. D-E and G-H are missing on purpose, because a
    // connection has to begin on a route of the mean. M3 has no entry, as it runs on no route.
    const QList<Row8> expected{
        // M1: the mean carries A-D; beyond D the plain route rating and D's constant 10 count.
        {"M1", "A", "B", 100, 100, 1, ""}, {"M1", "A", "C", 200, 200, 2, ""}, {"M1", "A", "D", 300, 300, 3, ""},
        {"M1", "B", "C", 100, 100, 1, ""}, {"M1", "B", "D", 200, 200, 2, ""}, {"M1", "C", "D", 100, 100, 1, ""},
        {"M1", "A", "E", 410, 400, 4, "D"}, {"M1", "A", "F", 510, 500, 5, "D"}, {"M1", "A", "G", 610, 600, 6, "D"},
        {"M1", "A", "H", 710, 700, 7, "D"}, {"M1", "B", "E", 310, 300, 3, "D"}, {"M1", "B", "F", 410, 400, 4, "D"},
        {"M1", "B", "G", 510, 500, 5, "D"}, {"M1", "B", "H", 610, 600, 6, "D"}, {"M1", "C", "E", 210, 200, 2, "D"},
        {"M1", "C", "F", 310, 300, 3, "D"}, {"M1", "C", "G", 410, 400, 4, "D"}, {"M1", "C", "H", 510, 500, 5, "D"},
        // M2: E-G carry it; H is reached through G.
        {"M2", "E", "F", 100, 100, 1, ""}, {"M2", "E", "G", 200, 200, 2, ""}, {"M2", "F", "G", 100, 100, 1, ""},
        {"M2", "E", "H", 300, 300, 3, "G"}, {"M2", "F", "H", 200, 200, 2, "G"}};
    // Turns one row into a comparable line, used for both the expected and the stored rows. The
    // third number is the sum of rating and offset: 410 and 400 become 00410 00400 0000810.
    // Trimming removes the blank left behind by an empty handover.
    auto text = [](const QString &mean, const QString &from, const QString &to, int rating, int offset, int length,
                   const QString &handover) {
        return QStringLiteral("%1 %2-%3 %4 %5 %6 %7 %8")
            .arg(mean, from, to)
            .arg(rating, 5, 10, QLatin1Char('0'))
            .arg(offset, 5, 10, QLatin1Char('0'))
            .arg(rating + offset, 7, 10, QLatin1Char('0'))
            .arg(QStringLiteral("%1000").arg(length, 7, 10, QLatin1Char('0')), handover)
            .trimmed();
    };
    QStringList want;
    for (const Row8 &r : expected)
        want << text(r.mean, r.from, r.to, r.rating, r.offset, r.length, r.handover);
    // Identity rows have rating and offset 0, so the sum would read 0000000. The table holds 1
    // there, hence the replacement.
    for (const auto &identity : QList<QPair<QString, QString>>{
             {"M1", "A"}, {"M1", "B"}, {"M1", "C"}, {"M1", "D"}, {"M2", "E"}, {"M2", "F"}, {"M2", "G"}, {"M3", "H"}})
        want << text(identity.first, identity.second, identity.second, 0, 0, 1, QString()).replace(" 0000000 ", " 0000001 ");
    want.sort();

    // One writer serves the three means in turn. The rows are read after the last one, so a delete
    // that reached beyond its own mean would show up as missing rows.
    TLSAlgorithmusDBFill fill(mAlgorithm.get());
    for (const char *mean : {"M1", "M2", "M3"}) {
        mAlgorithm->setTransportMeanKey(QLatin1String(mean));
        mAlgorithm->calculate();
        QVERIFY(fill.fillDatabase());
        // Clears the finished mean's matrix before the next mean is calculated on the same
        // algorithm.
        mAlgorithm->removeMatrix();
    }
    QStringList got;
    // text() computes the sum itself, which would hide a wrong TSWPKT. The computed sum is
    // therefore swapped for the stored field, so that the comparison covers what was written.
    for (const Row &row : mHost->rows(QStringLiteral("PTPSTRE")))
        got << text(row.value("TSTPMI"), row.value("TSVWP"), row.value("TSNWP"), row.value("TSBEWE").toInt(),
                    row.value("TSOFFS").toInt(), row.value("TSWSTR").left(7).toInt(), row.value("TSUMPK"))
                   .replace(QStringLiteral(" %1 ").arg(row.value("TSBEWE").toInt() + row.value("TSOFFS").toInt(), 7,
                                                        10, QLatin1Char('0')),
                            QLatin1Char(' ') + row.value("TSWPKT") + QLatin1Char(' '));
    got.sort();
    QCOMPARE(got, want);
}

QTEST_MAIN(tst_RouteMatrixWriter)
#include "tst_routematrixwriter.moc"
