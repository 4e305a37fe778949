// The route matrix of one transport mean: cells from routes and their reverse routes, the
// relaxation over all triples with handover points and its progress, and the fixed-width record
// fields the matrix is written in.
#include "jovalgorithmus.h"
#include "recordlayout.h"
#include "tlsalgorithmusdbfill.h"
#include "tlsdatastore.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"

#include <QCryptographicHash>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <climits>

using namespace TrafolenTest;

namespace {

// One connected cell the matrix must hold, looked up by the keys of its two ends. A meanRating of
// -1 stands for a connection that has only its plain rating, and carries is compared with the
// cell's carriesMean.
struct Expected
{
    QString from;
    QString to;
    double rating;
    double meanRating;
    bool carries;
};

} // namespace

// Lets the list travel through a test data column. The macro specialises a Qt template and must
// stand at global scope, so the unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(QList<Expected>)

namespace {

// Keeps the matrix as built, before the relaxation changes it.
class SnapshotAlgorithm : public JOVAlgorithmus
{
public:
    QVector<RouteMatrixCell> built;
    // Copies the cells row by row, so cell (a, b) lands at a * n + b, the position
    // literalRelaxation and the comparison loop use. The copy has to come before the base call,
    // which changes the cells in place.
    bool startCalculation() override
    {
        built.clear();
        for (int a = 0; a < waypointCount(); ++a)
            for (int b = 0; b < waypointCount(); ++b)
                built << cell(a, b);
        return JOVAlgorithmus::startCalculation();
    }
};

// The relaxation written out triple by triple as the rule states it, slow and plain.
void literalRelaxation(QVector<RouteMatrixCell> &m, const QVector<MatrixWaypoint> &w, int l, bool th, bool ud)
{
    // The parameter l is the length of the key prefix that forms a group, th is triangular
    // handling and ud is the direct route setting. The cells of m are indexed by the order of w,
    // so both must come from the same calculation.
    const int n = w.size();
    auto at = [&](int a, int b) -> RouteMatrixCell & { return m[a * n + b]; };
    auto prefix = [&](int i) { return w.at(i).key.mid(0, l).toUpper(); };
    // Tells whether going from a to b over c leaves the group at c: c is a group point, shares its
    // prefix with a, and b has another prefix or a key too short for one. With l = 3, ABC002 over
    // ABC001 to XYZ001 is true, to ABC003 false. Prefixes are compared in upper case.
    auto g = [&](int a, int b, int c) {
        return w.at(c).groupFlag && w.at(c).key.size() >= l && w.at(a).key.size() >= l && prefix(c) == prefix(a)
               && (w.at(b).key.size() < l || prefix(b) != prefix(c));
    };
    // At most n passes, fewer when a pass changes nothing. The bound is needed because with ud
    // equal connections can go on replacing each other, so that no pass is without a change.
    for (int left = n - 1; left >= 0; --left) {
        bool changed = false;
        // All three indices run downwards and the cells are changed in place, so later triples of
        // the same pass already see the new values. The order also decides which of several equal
        // connections stays, so it can't be turned round without changing results.
        for (int a = n - 1; a >= 0; --a)
            for (int b = n - 1; b >= 0; --b)
                for (int c = n - 1; c >= 0; --c) {
                    // With triangular handling a cell that has a plain rating but no mean rating
                    // is left as it is. That holds for whichever c is tried, so the loop over c
                    // ends here.
                    if (th && at(a, b).rating > -1.0 && at(a, b).meanRating < 0.0)
                        break;
                    // These are copies and not references: when c equals b, the cell from a to c
                    // is the very cell that is written below.
                    const RouteMatrixCell ac = at(a, c), cb = at(c, b);
                    // Both legs must be connected and the first also needs a mean rating; the
                    // second may have its plain rating only. A leg that passes through a is
                    // refused, which keeps a connection from returning to its own start.
                    if (ac.rating == -1.0 || cb.rating == -1.0 || ac.meanRating == -1.0 || a == c
                        || ac.path.contains(a) || cb.path.contains(a))
                        continue;
                    RouteMatrixCell &ab = at(a, b);
                    // When the second leg has no mean rating its -1 makes sMR meaningless. Only
                    // the first two branches use it, and both check cb.meanRating beforehand.
                    const double cur = ab.meanRating, sMR = ac.meanRating + cb.meanRating;
                    double mr, mo = ac.meanOffset + cb.meanOffset;
                    int h;
                    bool carries = false;
                    // The mean is carried over both legs, so the mean ratings add up and the new
                    // cell carries it too.
                    if (ac.carriesMean && cb.carriesMean && cb.meanRating > -1.0) {
                        // Replaces a missing or a strictly worse connection. With ud an equal one
                        // is replaced as well, but only if it has a handover point. The other
                        // three branches have no such exception for ties.
                        if (!(cur < 0.0 || cur > sMR || (ud && cur == sMR && ab.handover != -1)))
                            continue;
                        mr = sMR;
                        // The handover point of the first leg comes before that of the second, but
                        // leaving the group at c overrides both. In the next branch the order
                        // differs: there the first leg's own handover point beats the group rule.
                        h = ac.handover >= 0 ? ac.handover : cb.handover >= 0 ? cb.handover : -1;
                        if (g(a, b, c))
                            h = c;
                        carries = true;
                    } else if (ac.carriesMean && cb.meanRating > -1.0) {
                        // The second leg has a mean rating but does not carry the mean to its end.
                        // The mean ratings still add up, while carries stays false for the new
                        // cell.
                        if (!(cur < 0.0 || cur > sMR))
                            continue;
                        mr = sMR;
                        h = ac.handover >= 0 ? ac.handover : g(a, b, c) ? c : cb.handover;
                    } else if (ac.carriesMean) {
                        // The mean goes no further than c. The second leg counts with its plain
                        // rating, c's transshipment constant is added, and c becomes the handover
                        // point unless the first leg already has one.
                        mr = ac.meanRating + cb.rating + w.at(c).transshipmentConstant;
                        if (!(cur < 0.0 || cur > mr))
                            continue;
                        mo = ac.meanOffset + cb.offset;
                        h = ac.handover >= 0 ? ac.handover : c;
                    } else {
                        // The first leg already ended without the mean. The second adds its plain
                        // rating and no further constant, and the handover point, if there is one,
                        // is taken over unchanged.
                        mr = ac.meanRating + cb.rating;
                        if (!(cur < 0.0 || cur > mr))
                            continue;
                        mo = ac.meanOffset + cb.offset;
                        h = ac.handover;
                    }
                    ab.handover = h;
                    // The plain rating, offset and length are summed in the same way in all four
                    // cases. Only the mean values, the handover point and the carry flag depend on
                    // the branch taken.
                    ab.rating = ac.rating + cb.rating;
                    ab.meanRating = mr;
                    ab.offset = ac.offset + cb.offset;
                    ab.meanOffset = mo;
                    ab.carriesMean = carries;
                    ab.via = c;
                    ab.length = ac.length + cb.length;
                    // The path holds the points of the first leg, then those of the second, then
                    // c. It is not in travel order: a over x, c and y to b gives x, y, c. The
                    // relaxation only asks whether a point is contained.
                    ab.path = ac.path + cb.path;
                    ab.path << c;
                    changed = true;
                }
        if (!changed)
            break;
    }
}

} // namespace

// Qt Test calls init and cleanup around each data row, so each network starts from an empty
// company. A test lays its network with point() and link(), runs calculate() and reads cells by
// the positions index() finds. The two sameAs tests check the relaxation as a whole, one against
// literalRelaxation and one against stored digests.
class tst_RouteMatrix : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void matrixFromRoutes_data();
    void matrixFromRoutes();
    void keyInTwoQuadrants();
    void noWaypoints();
    void progress_data();
    void progress();
    void relaxation_data();
    void relaxation();
    void groupHandover();
    void useDirectRoute_data();
    void useDirectRoute();
    void sameAsTheLiteralRule_data();
    void sameAsTheLiteralRule();
    void sameRecordsAsBefore_data();
    void sameRecordsAsBefore();
    void numbers_data();
    void numbers();
    void record();

private:
    Quadrant *quadrant(const QString &key);
    // A constant below 0 gives the point no transport mean. The group flag is stored with the
    // mean, so it has no effect without a constant of 0 or more.
    Waypoint *point(const QString &quadrantKey, const QString &key, int constant = -1, bool group = false);
    // A route between two points; its reverse route is made only when reverseRating is 0 or more.
    Route *link(const QString &quadrantKey, const QString &from, const QString &to, int rating, int meanRating,
                int reverseRating = -1);
    int index(const QString &key) const;

    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
    std::unique_ptr<JOVAlgorithmus> mAlgorithm;
    // Made anew by init and handed to mStore; the tests reach it through this pointer and don't
    // delete it.
    Company *mCompany = nullptr;
    // Counts only message boxes with the text KRT0028; others are answered but not counted.
    int mBoxes = 0;
};

void tst_RouteMatrix::init()
{
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
    mCompany = new Company;
    mCompany->setKey(QStringLiteral("001001"));
    mStore->addCompany(mCompany);
    // A current company is a precondition of the calculation: without one startCalculation()
    // returns false, as noWaypoints checks.
    mStore->setCurrentCompany(mCompany->key());
    mAlgorithm = std::make_unique<JOVAlgorithmus>();
    mAlgorithm->setTransportMeanKey(QStringLiteral("STAP"));
    mBoxes = 0;
    // Answers message boxes with Ok in place of a user, so that a test run does not stop at one.
    TrafolenHooks::setBoxRunner([this](QMessageBox &box) {
        if (box.text() == QLatin1String("KRT0028"))
            ++mBoxes;
        return int(QMessageBox::Ok);
    });
}

void tst_RouteMatrix::cleanup()
{
    // The box runner set in init captures this object, so the hooks are reset first. The rest is
    // released in the reverse order of its creation.
    TrafolenHooks::reset();
    mAlgorithm.reset();
    mStore.reset();
    mConfigs.reset();
}

Quadrant *tst_RouteMatrix::quadrant(const QString &key)
{
    // Finds or creates, so point() and link() can name the same quadrant repeatedly and in
    // whatever order a test needs.
    if (Quadrant *q = mCompany->quadrant(key))
        return q;
    auto *q = new Quadrant;
    q->setKey(key);
    mCompany->addQuadrant(q);
    return q;
}

Waypoint *tst_RouteMatrix::point(const QString &quadrantKey, const QString &key, int constant, bool group)
{
    Quadrant *q = quadrant(quadrantKey);
    Waypoint *w = q->waypoint(key);
    if (!w)
        w = waypoint(q, key);
    // Runs for an existing point too. A point first made by link() without the mean can still get
    // it by a later call with a constant.
    if (constant >= 0) {
        TransportMean mean;
        mean.setKey(QStringLiteral("STAP"));
        mean.setTransshipConstant(constant);
        mean.setGroupLimit(group);
        w->addTransportMean(&mean);
    }
    return w;
}

// Makes the quadrant and the end points if they are missing and leaves existing points as they
// are. Returns nullptr when the quadrant refuses the route, so callers that lay random links must
// check the result before using it.
Route *tst_RouteMatrix::link(const QString &quadrantKey, const QString &from, const QString &to, int rating,
                             int meanRating, int reverseRating)
{
    Quadrant *q = quadrant(quadrantKey);
    auto *r = new Route(q);
    r->setKey(from + to);
    r->setWaypoints({point(quadrantKey, from), point(quadrantKey, to)});
    r->setRating(rating);
    // A fixed length lets a test expect 3.0 for a connection of two links.
    r->setLength(1.5);
    // The mean's rating acts as a percentage of the route's rating: 80 with 50 gives a mean rating
    // of 40 in the matrix. Below 0 the route is laid without the mean.
    if (meanRating >= 0) {
        TransportMean mean;
        mean.setKey(QStringLiteral("STAP"));
        mean.setRating(meanRating);
        r->addTransportMean(&mean, true);
    }
    // Without a rating of its own the reverse route is left to the matrix build, which gives it
    // 100 and no mean rating.
    if (reverseRating >= 0) {
        r->reverseRoute()->setWaypoints({point(quadrantKey, to), point(quadrantKey, from)});
        r->reverseRoute()->setRating(reverseRating);
    }
    if (!q->addRoute(r)) {
        r->removeFromParent(); // unregisters it from its points
        delete r;
        return nullptr;
    }
    return r;
}

// Gives -1 for an unknown key, which is no valid position for cell(). The waypoint list is emptied
// by removeMatrix(), so this needs a calculated matrix.
int tst_RouteMatrix::index(const QString &key) const
{
    int found = -1;
    for (int i = 0; i < mAlgorithm->waypoints().size(); ++i)
        if (mAlgorithm->waypoints().at(i).key == key)
            found = i; // the later entry, as the matrix takes it
    return found;
}

void tst_RouteMatrix::matrixFromRoutes_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<QList<Expected>>("cells"); // every other cell off the diagonal is unconnected
    QTest::newRow("an inactive route gives nothing, its active reverse its cell")
        << "inactive" << QList<Expected>{{"B", "A", 70, -1, false}};
    QTest::newRow("a reverse made during the build: rating 100, no mean")
        << "created" << QList<Expected>{{"A", "B", 80, 40, true}, {"B", "A", 100, -1, false}};
    QTest::newRow("a route whose end is no waypoint of the company is skipped")
        << "unknown" << QList<Expected>{{"A", "B", 50, -1, false}, {"B", "A", 100, -1, false}};
}

void tst_RouteMatrix::matrixFromRoutes()
{
    QFETCH(QString, network);
    QFETCH(QList<Expected>, cells);
    if (network == QLatin1String("inactive")) {
        Route *r = link("Q1", "A", "B", 60, -1, 70);
        r->setActive(false);
    } else if (network == QLatin1String("created")) {
        link("Q1", "A", "B", 80, 50);
    } else {
        link("Q1", "A", "B", 50, -1);
        // The end point belongs to another company.
        auto *other = new Company;
        other->setKey(QStringLiteral("002002"));
        mStore->addCompany(other);
        auto *elsewhere = new Quadrant;
        elsewhere->setKey(QStringLiteral("Q9"));
        other->addQuadrant(elsewhere);
        // The route lies in Q1 of the current company and is accepted there, but its end ELSE is
        // not among the waypoints of the matrix. The count below therefore stays at 2.
        auto *r = new Route(quadrant("Q1"));
        r->setKey(QStringLiteral("AELSE"));
        r->setWaypoints({point("Q1", "A"), waypoint(elsewhere, QStringLiteral("ELSE"))});
        QVERIFY(quadrant("Q1")->addRoute(r));
    }
    mAlgorithm->calculate();
    const int n = mAlgorithm->waypointCount();
    QCOMPARE(n, 2);
    // Only the expected cells are set after the relaxation too (nothing composes here).
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            const RouteMatrixCell &c = mAlgorithm->cell(a, b);
            QCOMPARE(c.row, a);
            QCOMPARE(c.column, b);
            // The diagonal is connected at no cost and carries the mean, so a leg from a point to
            // itself adds nothing to a sum.
            if (a == b) {
                QCOMPARE(c.rating, 0.0);
                QCOMPARE(c.meanRating, 0.0);
                QVERIFY(c.carriesMean);
                continue;
            }
            const QString from = mAlgorithm->waypoints().at(a).key;
            const QString to = mAlgorithm->waypoints().at(b).key;
            auto it = std::find_if(cells.cbegin(), cells.cend(),
                                   [&](const Expected &e) { return e.from == from && e.to == to; });
            if (it == cells.cend()) {
                QCOMPARE(c.rating, -1.0);
                continue;
            }
            QCOMPARE(c.rating, it->rating);
            QCOMPARE(c.meanRating, it->meanRating);
            QCOMPARE(c.carriesMean, it->carries);
        }
    }
    // Removing the matrix empties the waypoint list too, and a second call without a matrix must
    // be harmless.
    mAlgorithm->removeMatrix();
    QVERIFY(!mAlgorithm->hasMatrix());
    QVERIFY(mAlgorithm->waypoints().isEmpty());
    mAlgorithm->removeMatrix();
    QCOMPARE(mAlgorithm->waypointCount(), 0);
}

void tst_RouteMatrix::keyInTwoQuadrants()
{
    link("Q1", "A", "B", 40, -1, 40);
    // A second point with the key A, in another quadrant, gives three matrix entries for two keys.
    point("Q2", "A");
    mAlgorithm->calculate();
    QCOMPARE(mAlgorithm->waypointCount(), 3);
    int first = -1;
    for (int i = 0; i < 3; ++i)
        if (mAlgorithm->waypoints().at(i).key == QLatin1String("A") && first < 0)
            first = i;
    const int later = index("A");
    QVERIFY(first >= 0 && later > first);
    const int b = index("B");
    // Routes are assigned by key, so the route of Q1 lands on the later entry whichever quadrant
    // that entry belongs to.
    QCOMPARE(mAlgorithm->cell(later, b).rating, 40.0);
    // The earlier entry keeps only its diagonal.
    for (int j = 0; j < 3; ++j) {
        if (j != first) {
            QCOMPARE(mAlgorithm->cell(first, j).rating, -1.0);
            QCOMPARE(mAlgorithm->cell(j, first).rating, -1.0);
        }
    }
}

void tst_RouteMatrix::noWaypoints()
{
    // Once per mean, and the run goes on.
    for (const char *mean : {"STAP", "FORK"}) {
        mAlgorithm->setTransportMeanKey(QLatin1String(mean));
        // Each round starts the calculation twice, by calculate() and then directly, yet the count
        // of 2 after both rounds allows just one box per mean.
        mAlgorithm->calculate();
        QVERIFY(mAlgorithm->startCalculation());
        mAlgorithm->removeMatrix();
    }
    QCOMPARE(mBoxes, 2);
    // Without a current company nothing is calculated.
    mStore->setCurrentCompany(QStringLiteral("NONE"));
    QVERIFY(!mAlgorithm->startCalculation());
    QCOMPARE(mAlgorithm->iterationCount({"STAP"}), 0);
}

void tst_RouteMatrix::progress_data()
{
    QTest::addColumn<int>("points"); // a chain of points, every link carrying the mean
    QTest::newRow("one waypoint: one pass, one step") << 1;
    QTest::newRow("a chain of five: N x N steps, passes or not") << 5;
}

void tst_RouteMatrix::progress()
{
    QFETCH(int, points);
    // Made on its own because a chain of one point has no link that would create it.
    point("Q1", "P0");
    for (int i = 1; i < points; ++i)
        link("Q1", QStringLiteral("P%1").arg(i - 1), QStringLiteral("P%1").arg(i), 100, 50, 100);
    // The steps are points times points for each mean, so five points and two means give 50.
    const int steps = mAlgorithm->iterationCount({"STAP", "FORK"});
    QCOMPARE(steps, points * points * 2);
    mAlgorithm->setProgressEnabled(steps > 0);
    // The spy has to be connected before calculate(), since it records only signals sent after
    // that.
    QSignalSpy spy(mAlgorithm.get(), &TLSAlgorithmus::signalIteration);
    mAlgorithm->calculate();
    // The relaxation may stop before its last possible pass, but the progress must still reach the
    // full share of the mean, 25 for five points.
    QCOMPARE(mAlgorithm->progress(), points * points);
    QCOMPARE(spy.last().at(0).toInt(), points * points);
    if (points == 1)
        QCOMPARE(mAlgorithm->passes(), 1);
    else
        QVERIFY(mAlgorithm->passes() > 1 && mAlgorithm->passes() <= points);
    mAlgorithm->removeMatrix();
    mAlgorithm->setTransportMeanKey(QStringLiteral("FORK"));
    mAlgorithm->calculate();
    // The count goes on over the second mean and is not reset by removeMatrix(). FORK has no route
    // here and still adds its full share, 25 + 25 = 50.
    QCOMPARE(mAlgorithm->progress(), steps);
}

void tst_RouteMatrix::relaxation_data()
{
    QTest::addColumn<QString>("network");
    QTest::addColumn<bool>("triangular");
    QTest::addColumn<double>("meanRating"); // of the cell A to C afterwards
    QTest::addColumn<bool>("carries");
    QTest::addColumn<QString>("handover");
    QTest::newRow("two links with the mean compose") << "chain" << false << 100.0 << true << "";
    // A to B gives 100 at 50 percent = 50, B to C adds its plain 30 and B's constant 7, together
    // 87.
    QTest::newRow("the mean ends at B: plain rating and B's constant, handover B")
        << "leave" << false << 87.0 << false << "B";
    // The direct route has a plain rating of 100 but no mean rating, so the way over B replaces it
    // although its plain ratings add up to 200.
    QTest::newRow("a direct route without the mean is replaced") << "direct" << false << 100.0 << true << "";
    QTest::newRow("triangular handling keeps the direct route") << "direct" << true << -1.0 << false << "";
}

void tst_RouteMatrix::relaxation()
{
    QFETCH(QString, network);
    QFETCH(bool, triangular);
    QFETCH(double, meanRating);
    QFETCH(bool, carries);
    QFETCH(QString, handover);
    mConfigs->plugin->setValue(QStringLiteral("Triangularhandling"), triangular);
    // B gets its constant before the links are laid; link() then finds the point and keeps it.
    point("Q1", "B", 7);
    link("Q1", "A", "B", 100, 50);
    link("Q1", "B", "C", network == QLatin1String("leave") ? 30 : 100, network == QLatin1String("leave") ? -1 : 50);
    if (network == QLatin1String("direct"))
        link("Q1", "A", "C", 100, -1);
    mAlgorithm->calculate();
    const RouteMatrixCell &ac = mAlgorithm->cell(index("A"), index("C"));
    QCOMPARE(ac.meanRating, meanRating);
    QCOMPARE(ac.carriesMean, carries);
    QCOMPARE(ac.handover, handover.isEmpty() ? -1 : index(handover));
    // The direct route kept by triangular handling has no intermediate point, so there is nothing
    // to compare.
    if (meanRating > 0) {
        QCOMPARE(ac.via, index("B"));
        QCOMPARE(ac.path, QVector<int>{index("B")});
        QCOMPARE(ac.length, 3.0);
    }
    // No connection passes through its own start.
    const int n = mAlgorithm->waypointCount();
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            QVERIFY(!mAlgorithm->cell(a, b).path.contains(a));
}

void tst_RouteMatrix::groupHandover()
{
    // Sets the length of the group prefix: with 3 the points ABC001 to ABC003 form one group and
    // XYZ001 lies outside it.
    mCompany->setValue(QStringLiteral("Bytesggnf"), 3);
    point("Q1", "ABC001", 0, true);
    link("Q1", "ABC002", "ABC001", 100, 100);
    link("Q1", "ABC001", "XYZ001", 100, 100);
    link("Q1", "ABC001", "ABC003", 100, 100);
    mAlgorithm->calculate();
    // Leaving the group at ABC001 makes it the handover point; staying inside does not.
    QCOMPARE(mAlgorithm->cell(index("ABC002"), index("XYZ001")).handover, index("ABC001"));
    QCOMPARE(mAlgorithm->cell(index("ABC002"), index("ABC003")).handover, -1);
    QCOMPARE(mAlgorithm->cell(index("ABC002"), index("XYZ001")).meanRating, 200.0);
}

void tst_RouteMatrix::useDirectRoute_data()
{
    QTest::addColumn<bool>("direct");
    QTest::newRow("off: an equal connection never replaces") << false;
    QTest::newRow("on: an equal connection replaces one with a handover point") << true;
}

void tst_RouteMatrix::useDirectRoute()
{
    QFETCH(bool, direct);
    mConfigs->plugin->setValue(QStringLiteral("UseDirectRoute"), direct);
    mCompany->setValue(QStringLiteral("Bytesggnf"), 3);
    point("Q1", "ABC1", 0, true);
    // Two ways of the same rating from ABC2 to XYZ1: through the group point ABC1 (a handover
    // point) and through QQQ1 (none).
    link("Q1", "ABC2", "ABC1", 100, 50);
    link("Q1", "ABC1", "XYZ1", 100, 50);
    link("Q1", "ABC2", "QQQ1", 100, 50);
    link("Q1", "QQQ1", "XYZ1", 100, 50);
    mAlgorithm->calculate();
    const RouteMatrixCell &c = mAlgorithm->cell(index("ABC2"), index("XYZ1"));
    QCOMPARE(c.meanRating, 100.0);
    // The triples run with c descending: the way met first sets the cell.
    const bool groupFirst = index("ABC1") > index("QQQ1");
    // QQQ1 sets the result if it is met first, because an equal way can't replace a cell without a
    // handover point. If ABC1 is met first, it stays when the setting is off and gives way to QQQ1
    // when it is on. The waypoint order is not fixed here, so both cases are provided for.
    const int expected = direct || !groupFirst ? -1 : index("ABC1");
    QCOMPARE(c.handover, expected);
    QCOMPARE(c.via, expected == -1 ? index("QQQ1") : index("ABC1"));
}

void tst_RouteMatrix::sameAsTheLiteralRule_data()
{
    QTest::addColumn<bool>("triangular");
    QTest::addColumn<bool>("direct");
    QTest::newRow("plain") << false << false;
    QTest::newRow("triangular handling and direct routes") << true << true;
}

void tst_RouteMatrix::sameAsTheLiteralRule()
{
    QFETCH(bool, triangular);
    QFETCH(bool, direct);
    mConfigs->plugin->setValue(QStringLiteral("Triangularhandling"), triangular);
    mConfigs->plugin->setValue(QStringLiteral("UseDirectRoute"), direct);
    // Must equal the prefix length 2 passed to literalRelaxation below, or the two would form
    // different groups.
    mCompany->setValue(QStringLiteral("Bytesggnf"), 2);
    // A random network of 24 points in three groups, some with the mean, some group points.
    QRandomGenerator random(7);
    const QStringList groups{"AA", "BB", "CC"};
    for (int i = 0; i < 24; ++i) {
        const bool carries = random.bounded(3) != 0;
        point("Q1", groups.at(i % 3) + QString::number(i), carries ? int(random.bounded(20)) : -1,
              random.bounded(4) == 0);
    }
    for (int k = 0; k < 50; ++k) {
        const int from = int(random.bounded(24)), to = int(random.bounded(24));
        if (from == to)
            continue;
        Route *r = link("Q1", groups.at(from % 3) + QString::number(from), groups.at(to % 3) + QString::number(to),
                        50 + int(random.bounded(100)), random.bounded(3) == 0 ? -1 : 20 + int(random.bounded(100)),
                        random.bounded(2) == 0 ? -1 : 60 + int(random.bounded(80)));
        // The link may have been refused, for which link() returns nullptr.
        if (r)
            r->setLength(random.bounded(10.0));
    }
    SnapshotAlgorithm algorithm;
    algorithm.setTransportMeanKey(QStringLiteral("STAP"));
    algorithm.calculate();
    // Both relaxations start from the same built cells, so no stored results are needed and the
    // comparison holds for whatever network was drawn.
    QVector<RouteMatrixCell> expected = algorithm.built;
    // The waypoints must be those of this algorithm, since handover, via and path hold positions
    // in its list.
    literalRelaxation(expected, algorithm.waypoints(), 2, triangular, direct);
    const int n = algorithm.waypointCount();
    int connected = 0;
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            const RouteMatrixCell &got = algorithm.cell(a, b);
            const RouteMatrixCell &want = expected.at(a * n + b);
            QCOMPARE(got.meanRating, want.meanRating);
            QCOMPARE(got.rating, want.rating);
            QCOMPARE(got.meanOffset, want.meanOffset);
            QCOMPARE(got.length, want.length);
            QCOMPARE(got.handover, want.handover);
            QCOMPARE(got.carriesMean, want.carriesMean);
            QCOMPARE(got.path, want.path);
            connected += a != b && got.meanRating > -1.0;
        }
    }
    QVERIFY(connected > 50); // the network is not trivial
}

void tst_RouteMatrix::sameRecordsAsBefore_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("triangular");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<bool>("whole"); // route ratings in whole hundreds: whole mean ratings, many ties
    // Counts the records written, one for each pair of different points with a mean rating: 87607
    // of the 300 * 299 = 89700 pairs in the first row.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("passes");
    QTest::addColumn<QByteArray>("digest"); // SHA-1 of the records, one after the other
    // Taken from the straightforward relaxation over all triples, pass after pass.
    QTest::newRow("300 points") << 300 << 11u << false << false << false << 87607 << 7
                                << QByteArray("05f7e410db0ce0a37044f2b5b0dd321c03436bb3");
    QTest::newRow("300 points, triangular handling") << 300 << 23u << true << false << false << 87710 << 8
                                                     << QByteArray("8532b4dfcbb464ecc9d249939ae259ea4276c445");
    // Equal connections through a handover point replace each other again in every pass.
    QTest::newRow("60 points, triangular handling and direct routes")
        << 60 << 5u << true << true << false << 3268 << 60 << QByteArray("e43ec537454dacc3d0f23f50c82a33e0b74c5070");
    // Whole ratings: among equal connections the first found stays.
    QTest::newRow("300 points, whole ratings") << 300 << 7u << false << false << true << 87905 << 5
                                               << QByteArray("d8dbedad19b857d1417ef0bd69c735cc064b6c69");
    // The 60 passes are the limit of one pass per point, reached because ties with a handover
    // point keep changing cells.
    QTest::newRow("60 points, whole ratings, triangular handling and direct routes")
        << 60 << 9u << true << true << true << 3101 << 60 << QByteArray("e86efc61f0b7cb961c9feb4293bbb8eae1ab01ef");
}

void tst_RouteMatrix::sameRecordsAsBefore()
{
    QFETCH(int, points);
    QFETCH(quint32, seed);
    QFETCH(bool, triangular);
    QFETCH(bool, direct);
    QFETCH(bool, whole);
    QFETCH(int, rows);
    QFETCH(int, passes);
    QFETCH(QByteArray, digest);
    // The order of the waypoints (the map's own) decides between connections of equal rating:
    // a fixed seed keeps it from run to run.
    qSetGlobalQHashSeed(0);
    // A guard and not a last statement, because a failing QCOMPARE returns from the function
    // early. The value -1 brings back the random seed for the tests that follow.
    const auto randomSeed = qScopeGuard([] { qSetGlobalQHashSeed(-1); });
    mConfigs->plugin->setValue(QStringLiteral("Triangularhandling"), triangular);
    mConfigs->plugin->setValue(QStringLiteral("UseDirectRoute"), direct);
    mCompany->setValue(QStringLiteral("Bytesggnf"), 2);
    // A random network in six groups: most points carry the mean with a transshipment constant,
    // some are group points; three links out of every point, some without the mean, some with a
    // reverse route of their own, ratings with halves.
    QRandomGenerator random(seed);
    const QStringList groups{"AA", "BB", "CC", "DD", "EE", "FF"};
    // Pads the number to four digits behind the group prefix: 7 gives BB0007, as 7 % 6 = 1.
    auto name = [&](int i) { return groups.at(i % 6) + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')); };
    for (int i = 0; i < points; ++i) {
        // Drawn one by one, in the order the digests were taken with: as arguments of one call
        // the order of the draws would be the compiler's choice.
        const bool carries = random.bounded(5) != 0;
        // Drawn even for a point without the mean, where it has no effect. Leaving the draw out
        // would shift all later ones and with them the network behind the digest.
        const bool groupPoint = random.bounded(6) == 0;
        const int constant = carries ? int(random.bounded(30)) : -1;
        point("Q1", name(i), constant, groupPoint);
    }
    for (int i = 0; i < points; ++i) {
        for (int k = 0; k < 3; ++k) {
            const int to = int(random.bounded(points));
            if (to == i)
                continue;
            // Drawn in this order, the one the digests were taken with.
            const int reverseRating = random.bounded(3) != 0 ? -1
                                      : whole                ? 100 * (1 + int(random.bounded(2)))
                                                             : 30 + int(random.bounded(120));
            const int meanRating = random.bounded(4) == 0 ? -1 : 10 + int(random.bounded(150));
            // Whole hundreds make the percentage come out whole: 200 at 37 percent is 74. So many
            // ways have exactly equal ratings, and the rows with whole set test how ties are
            // decided.
            const int rating = whole ? 100 * (1 + int(random.bounded(3))) : 20 + int(random.bounded(200));
            Route *r = link("Q1", name(i), name(to), rating, meanRating, reverseRating);
            // Length and offset are drawn only for accepted links, so whether a route is accepted
            // also affects the sequence of the draws.
            if (r) {
                // Eighths are exact in binary, so the summed lengths carry no rounding error into
                // the digest.
                r->setLength(double(random.bounded(4000)) / 8.0);
                r->setOffset(int(random.bounded(20)));
            }
        }
    }
    mAlgorithm->calculate();
    // The records the writer sends for the mean, in its order and with its rule.
    TLSAlgorithmusDBFill fill(mAlgorithm.get());
    // Keeps all records pending, so that pendingData() returns the whole matrix and not just the
    // rest after the last batch.
    fill.setBatchSize(INT_MAX);
    const int n = mAlgorithm->waypointCount();
    const QVector<MatrixWaypoint> &w = mAlgorithm->waypoints();
    int written = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const RouteMatrixCell &c = mAlgorithm->cell(i, j);
            // A connection with only a plain rating gives no record; the row count depends on this
            // test.
            if (i == j || c.meanRating <= -1.0)
                continue;
            // The ratings are cut to whole numbers, and the last value is cut after adding. A mean
            // rating of 87.5 with an offset of 2.5 gives 87, 2 and 90, not 89.
            written += fill.addRouteRecord(w.at(i).key, w.at(j).key, c.handover >= 0 ? w.at(c.handover).key : QString(),
                                           int(c.meanRating), int(c.meanOffset), c.length,
                                           int(c.meanRating + c.meanOffset));
        }
    }
    const QByteArray got = QCryptographicHash::hash(fill.pendingData().toUtf8(), QCryptographicHash::Sha1).toHex();
    // The row count and the passes are compared first, since they say more about a difference than
    // the digest does.
    QCOMPARE(written, rows);
    QCOMPARE(mAlgorithm->passes(), passes);
    QCOMPARE(got, digest);
}

void tst_RouteMatrix::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("as400");
    QTest::addColumn<QString>("text");
    // The letter Ü, which stands for a negative number with the last digit 0 on the AS400;
    // elsewhere that letter is P.
    const QString u = QString(QChar(0xDC));
    // The length counts the integer digits only and the decimals come on top, without a point: 7 +
    // 3 = 10 characters, 0000012 and 500.
    QTest::newRow("12.5") << 12.5 << 7 << 3 << true << "0000012500";
    QTest::newRow("1.0") << 1.0 << 7 << 3 << true << "0000001000";
    // A negative number has no minus sign; its last digit becomes a letter. The digits 0000012250
    // lose their final 0 to it, so the width stays at 10.
    QTest::newRow("-12.25 on the AS400") << -12.25 << 7 << 3 << true << QString("000001225" + u);
    QTest::newRow("-12.25 elsewhere") << -12.25 << 7 << 3 << false << "000001225P";
    QTest::newRow("-0.5 keeps its sign") << -0.5 << 7 << 3 << false << "000000050P";
    // The same letter can mean different digits: P is 7 on the AS400 but 0 elsewhere, so a field
    // can only be read back knowing the setting.
    QTest::newRow("-3.007: the letter of 7 on the AS400") << -3.007 << 7 << 3 << true << "000000300P";
    QTest::newRow("rounding carries into the integer digits") << 12.9996 << 7 << 3 << true << "0000013000";
    // A number with too many integer digits gives an empty string and is not cut.
    QTest::newRow("eight integer digits do not fit") << 12345678.0 << 7 << 3 << true << "";
    QTest::newRow("whole 123") << 123.0 << 7 << 0 << true << "0000123";
    QTest::newRow("whole 12345678 does not fit") << 12345678.0 << 7 << 0 << true << "";
    QTest::newRow("whole -12 on the AS400") << -12.0 << 5 << 0 << true << "0001K";
    QTest::newRow("whole -12 elsewhere") << -12.0 << 5 << 0 << false << "0001R";
}

void tst_RouteMatrix::numbers()
{
    QFETCH(double, value);
    QFETCH(int, length);
    QFETCH(int, decimals);
    QFETCH(bool, as400);
    QFETCH(QString, text);
    RecordLayout layout;
    layout.setAS400(as400);
    // The rows with 0 decimals hold whole values, so the cast to an integer loses nothing.
    const QString got = decimals > 0 ? layout.formatNumber(value, length, decimals)
                                     : layout.formatInteger(qint64(value), length);
    QCOMPARE(got, text);
}

void tst_RouteMatrix::record()
{
    RecordLayout layout;
    // The fields stand in the record in the order they are added, while format() takes the values
    // by name.
    layout.addField(QStringLiteral("TSVWP"), RecordLayout::Text, 10, 0);
    layout.addField(QStringLiteral("TSUMPK"), RecordLayout::Text, 10, 0);
    layout.addField(QStringLiteral("TSWPKT"), RecordLayout::Number, 7, 0);
    layout.addField(QStringLiteral("TSWSTR"), RecordLayout::Number, 7, 3);
    layout.addField(QStringLiteral("TSAMO"), RecordLayout::Number, 2, 0);
    // 10 + 10 + 7 + (7 + 3) + 2 = 39; the decimals of TSWSTR add to its width.
    QCOMPARE(layout.width(), 39);
    QString overflow;
    // Text that is too long is cut, here the K of the eleven letters, whereas a number that is too
    // long refuses the whole record.
    const QString text = layout.format({{"TSVWP", "ABCDEFGHIJK"}, {"TSUMPK", " "}, {"TSWPKT", 123},
                                        {"TSWSTR", 12.5}, {"TSAMO", 3}},
                                       &overflow);
    QCOMPARE(text, QStringLiteral("ABCDEFGHIJ") + QString(10, ' ') + "0000123" + "0000012500" + "03");
    QVERIFY(overflow.isEmpty());
    // A number that does not fit refuses the record and names its field.
    QVERIFY(layout.format({{"TSWPKT", 12345678}}, &overflow).isEmpty());
    QCOMPARE(overflow, QStringLiteral("TSWPKT"));
    // Missing values: blanks and zeros.
    QCOMPARE(layout.format({}), QString(20, ' ') + QString(19, '0'));
}

// The test class with Q_OBJECT is defined in a source file and not in a header, so its moc file
// has to be included after it.
QTEST_MAIN(tst_RouteMatrix)
#include "tst_routematrix.moc"
