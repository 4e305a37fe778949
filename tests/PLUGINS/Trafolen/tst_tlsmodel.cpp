// The transport network model: keys and refusals of the maps, quadrant numbering, removals that
// touch exactly what was asked for, reverse routes, entry copies with their save states, and
// the merge of storage locations.
#include "trafolenfixture.h"

#include <QtTest>

using namespace TrafolenTest;

// Each test builds its own objects; the translator alone is shared. The free functions waypoint(),
// route() and stockPlace() come from the fixture. The first two give null when the quadrant
// refuses the new object, which several tests use as their check.
class tst_TLSModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusals_data();
    void refusals();
    void createQuadrant_data();
    void createQuadrant();
    void removeChildPrefersTheRoute();
    void reverseRoute();
    void createReverseFrom();
    void meanRatingAndOffset_data();
    void meanRatingAndOffset();
    void waypointEntryStates_data();
    void waypointEntryStates();
    void routeEntryStates_data();
    void routeEntryStates();
    void stockPlaceMergeAndRemoval();
    void withdrawnRouteLeavesItsTwin();
    void removingAWaypointLeavesARouteOfItsKey();
    void errorTextIsTakenOnce();

private:
    // A member, because installing a translator passes a pointer and it has to live as long as the
    // tests run.
    IdTranslator mTranslator;
};

// Runs once before all tests. With this translator a message reads as its id followed by its
// arguments, as in "KRT0964 AABB", so the tests check which message came and with what values, not
// its wording.
void tst_TLSModel::initTestCase()
{
    QCoreApplication::installTranslator(&mTranslator);
}

// The kind selects the branch in refusals(). The last row is the counter-check: A-C shares its
// start with A-B but has a key of its own, so it must go through.
void tst_TLSModel::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("error");
    QTest::newRow("a second quadrant under a taken key is refused") << "quadrant" << false << "KRT0965";
    QTest::newRow("a second waypoint under a taken key is refused") << "waypoint" << false << "KRT2003";
    QTest::newRow("a route A-B under a taken key is refused") << "route" << false << "KRT0964 AABB";
    // The stored A-B has the key AABB, so BBAA is not taken as a forward key. It is refused
    // because it equals the key of the stored route's reverse, and the message names BBAA.
    QTest::newRow("a route B-A against a stored A-B is refused by its reverse key") << "reverse" << false
                                                                                   << "KRT0964 BBAA";
    QTest::newRow("a route A-C beside A-B is stored") << "other" << true << "";
}

// One stored quadrant, three points and the route A-B form the starting position; each row then
// tries to add one more object. Whatever the result, the stored objects must come out untouched.
void tst_TLSModel::refusals()
{
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    QFETCH(QString, error);
    Company company;
    // Created with new because the company takes it over: after addQuadrant() the company is its
    // parent.
    auto *q = new Quadrant;
    q->setKey(QStringLiteral("Q001"));
    QVERIFY(company.addQuadrant(q));
    QCOMPARE(q->parent(), &company);
    Waypoint *a = waypoint(q, QStringLiteral("AA"));
    Waypoint *b = waypoint(q, QStringLiteral("BB"));
    Waypoint *c = waypoint(q, QStringLiteral("CC"));
    Route *ab = route(q, {a, b});
    QVERIFY(ab);

    bool result = false;
    QString text;
    if (kind == QLatin1String("quadrant")) {
        // The twin may live on the stack only because it is refused: a refused object gets no
        // parent, so nobody else will delete it.
        Quadrant twin;
        twin.setKey(QStringLiteral("Q001"));
        result = company.addQuadrant(&twin);
        text = company.takeErrorMessage();
        QCOMPARE(company.quadrant(QStringLiteral("Q001")), q);
        QVERIFY(twin.parent() == nullptr);
    } else if (kind == QLatin1String("waypoint")) {
        Waypoint twin;
        twin.setKey(QStringLiteral("AA"));
        result = q->addWaypoint(&twin);
        // The text is fetched from the object that refused, here the quadrant and above the
        // company.
        text = q->takeErrorMessage();
        QCOMPARE(q->waypoint(QStringLiteral("AA")), a);
    } else {
        const QList<Waypoint *> points = kind == QLatin1String("route")     ? QList<Waypoint *>{a, b}
                                         : kind == QLatin1String("reverse") ? QList<Waypoint *>{b, a}
                                                                            : QList<Waypoint *>{a, c};
        auto *r = new Route(q);
        // The key is set before the points. A route without a key does not register with its
        // points, so the other order would build a different starting position.
        r->setKey(points.first()->key() + points.last()->key());
        r->setWaypoints(points);
        result = q->addRoute(r);
        text = q->takeErrorMessage();
        if (!result) {
            // The refused route has the quadrant as parent and may carry a stored key, yet it must
            // not remove the stored route under that key. It never entered the quadrant's map, so
            // the test deletes it itself.
            QVERIFY(!r->removeFromParent());
            delete r;
        }
        QCOMPARE(q->route(QStringLiteral("AABB")), ab);
    }
    QCOMPARE(result, accepted);
    QCOMPARE(text, error);
    // The stored route keeps its registration with its points whatever happened.
    QVERIFY(a->routes().contains(ab));
    // If the refused route had been signed off by key and not by object, A or B would have lost
    // the stored route here.
    QVERIFY(b->routes().contains(ab));
}

// The next number is the highest one plus one; gaps are not filled, so Q001 and Q009 give Q010 and
// not Q002.
void tst_TLSModel::createQuadrant_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("created");
    QTest::newRow("no quadrant gives Q001") << QStringList() << "Q001";
    QTest::newRow("Q001 and Q009 give Q010") << QStringList{"Q001", "Q009"} << "Q010";
    // Three digits are the minimum width, not a limit: 999 + 1 simply grows to four digits.
    QTest::newRow("Q999 gives Q1000") << QStringList{"Q999"} << "Q1000";
    // Shows that numbers are compared and not texts. As text Q1000 sorts before Q999, and the next
    // key would be Q1000 again, which is taken.
    QTest::newRow("Q999 and Q1000 give Q1001") << QStringList{"Q999", "Q1000"} << "Q1001";
    QTest::newRow("keys that are no number count for nothing") << QStringList{"QA12", "HALLE"} << "Q001";
    // If Q5 counted, the result would be Q006. With fewer than three digits it is passed over, and
    // Q002 leads to Q003.
    QTest::newRow("a short number is no quadrant number") << QStringList{"Q5", "Q002"} << "Q003";
}

// createQuadrant() does not just build the object: it is already stored in the company under its
// new key, so the caller must not add it again.
void tst_TLSModel::createQuadrant()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, created);
    Company company;
    for (const QString &key : keys) {
        auto *q = new Quadrant;
        q->setKey(key);
        QVERIFY(company.addQuadrant(q));
    }
    Quadrant *q = company.createQuadrant();
    QVERIFY(q);
    QCOMPARE(q->key(), created);
    QCOMPARE(company.quadrant(created), q);
    QCOMPARE(q->parent(), &company);
    QCOMPARE(company.quadrants().size(), keys.size() + 1);
}

// Waypoints and routes are kept apart, so a waypoint may have the key that a route gets from its
// ends, here AB. Calling removeChild() with such a key takes the route first and the waypoint on
// the next call.
void tst_TLSModel::removeChildPrefersTheRoute()
{
    Quadrant q;
    Waypoint *a = waypoint(&q, QStringLiteral("A"));
    Waypoint *b = waypoint(&q, QStringLiteral("B"));
    Route *ab = route(&q, {a, b});
    Waypoint *named = waypoint(&q, QStringLiteral("AB"));
    QVERIFY(ab && named);
    // The route removes itself as a route, so the waypoint of the same key is left alone.
    QVERIFY(ab->removeFromParent());
    QCOMPARE(q.waypoint(QStringLiteral("AB")), named);

    // The key is free again after the removal, so the same pair can be connected a second time.
    Route *again = route(&q, {a, b});
    QVERIFY(q.removeChild(QStringLiteral("AB")));
    QVERIFY(!q.route(QStringLiteral("AB")));
    QCOMPARE(q.waypoint(QStringLiteral("AB")), named);
    Q_UNUSED(again)
    QVERIFY(q.removeChild(QStringLiteral("AB")));
    QVERIFY(!q.waypoint(QStringLiteral("AB")));
    QVERIFY(!q.removeChild(QStringLiteral("AB")));
    QVERIFY(!q.removeWaypoint(QStringLiteral("AB")));
    // The arguments are the missing key and, after the bar, the key of the quadrant, which is
    // empty here because none was set.
    QCOMPARE(q.takeErrorMessage(), QStringLiteral("KRT2004 AB|"));
}

// The first call of reverseRoute() makes the reverse, and later calls return the same object. Its
// key comes from the end points in the other order: W01W02 gives W02W01.
void tst_TLSModel::reverseRoute()
{
    Quadrant q;
    Waypoint *w1 = waypoint(&q, QStringLiteral("W01"), 1, QPointF(0, 0));
    Waypoint *w2 = waypoint(&q, QStringLiteral("W02"), 1, QPointF(100, 0));
    auto *r = new Route(&q);
    r->setKey(QStringLiteral("W01W02"));
    r->setWaypoints({w1, w2});
    Route *back = r->reverseRoute();
    QCOMPARE(back->key(), QStringLiteral("W02W01"));
    QVERIFY(back->isReverse());
    QVERIFY(!r->isReverse());
    QCOMPARE(back->parent(), &q);
    QCOMPARE(back->rating(), 100);
    QCOMPARE(back->offset(), 100);
    // The length starts at zero and is not worked out from the points, although they lie 100
    // apart.
    QCOMPARE(back->length(), 0.0);
    QVERIFY(back->isActive());
    QCOMPARE(back->state(), int(TLSObject::New));
    QCOMPARE(r->reverseRoute(), back);
    // A key set by hand stays: asking for the reverse again does not derive it anew from the ends.
    back->setKey(QStringLiteral("OWN"));
    QCOMPARE(r->reverseRoute()->key(), QStringLiteral("OWN"));
    QVERIFY(q.addRoute(r));
}

// Takes over the values of a given route into a new reverse of the route itself, as needed when
// both directions exist as separate data.
void tst_TLSModel::createReverseFrom()
{
    Quadrant q;
    Waypoint *a = waypoint(&q, QStringLiteral("A"));
    Waypoint *p1 = waypoint(&q, QStringLiteral("P1"), 0);
    Waypoint *p2 = waypoint(&q, QStringLiteral("P2"), 0);
    Waypoint *b = waypoint(&q, QStringLiteral("B"));
    auto *r = new Route(&q);
    r->setKey(QStringLiteral("AB"));
    r->setWaypoints({a, p1, p2, b});
    // A local object, so the reverse must be a copy of its values and never the object itself. The
    // values all differ from the defaults of a new reverse (100, 100, active, New), so a field
    // left out of the copy would show.
    Route other(&q, true);
    other.setLength(12.5);
    other.setState(TLSObject::Unchanged);
    other.setOffset(7);
    other.setRating(80);
    other.setActive(false);
    other.setDescription(QStringLiteral("back"));
    r->createReverseFrom(&other);
    Route *back = r->existingReverseRoute();
    QVERIFY(back && back != &other);
    // The two ends change places while the points between them keep their forward order: A, P1,
    // P2, B becomes B, P1, P2, A.
    QCOMPARE(back->waypoints(), (QList<Waypoint *>{b, p1, p2, a}));
    QCOMPARE(back->key(), QStringLiteral("BA"));
    QCOMPARE(back->length(), 12.5);
    QCOMPARE(back->state(), int(TLSObject::Unchanged));
    QCOMPARE(back->offset(), 7);
    QCOMPARE(back->rating(), 80);
    QVERIFY(!back->isActive());
    QCOMPARE(back->description(), QStringLiteral("back"));
    // Made without a key, it was not registered with its points.
    QVERIFY(!a->routes().contains(back));
    QVERIFY(q.addRoute(r));
}

// The result is entry times route divided by 100, as both are percentages: 150 x 80 / 100 = 120.
void tst_TLSModel::meanRatingAndOffset_data()
{
    QTest::addColumn<int>("entryRating");
    QTest::addColumn<int>("routeRating");
    QTest::addColumn<int>("entryOffset");
    QTest::addColumn<int>("routeOffset");
    QTest::addColumn<bool>("withEntry");
    QTest::addColumn<double>("rating");
    QTest::addColumn<double>("offset");
    QTest::newRow("150 on 80 gives 120") << 150 << 80 << 100 << 100 << true << 120.0 << 100.0;
    // 3 x 3 / 100 is 0.09 and 1 x 50 / 100 is 0.5; an integer division would give 0 for both.
    QTest::newRow("divided as a double") << 3 << 3 << 1 << 50 << true << 0.09 << 0.5;
    // -1 marks a means of transport the route has no entry for; the route's own rating and offset
    // are not used in its place.
    QTest::newRow("no entry gives -1") << 150 << 80 << 1 << 1 << false << -1.0 << -1.0;
    // Products beyond the int range are computed in double, without overflow.
    QTest::newRow("the largest host values") << 99999 << 99999 << 99999 << 99999 << true << 99998000.01 << 99998000.01;
    // The entry's 100 leaves the route's value unchanged, and for the offset the two roles are
    // swapped, so both factors are tried at the upper end of int.
    QTest::newRow("100 x 2147483647") << 100 << 2147483647 << 2147483647 << 100 << true << 2147483647.0 << 2147483647.0;
}

void tst_TLSModel::meanRatingAndOffset()
{
    QFETCH(int, entryRating);
    QFETCH(int, routeRating);
    QFETCH(int, entryOffset);
    QFETCH(int, routeOffset);
    QFETCH(bool, withEntry);
    QFETCH(double, rating);
    QFETCH(double, offset);
    Route r;
    r.setRating(routeRating);
    r.setOffset(routeOffset);
    if (withEntry) {
        // The entry ends with this block, before the results are asked for, so the route has to
        // hold its own copy.
        TransportMean entry;
        entry.setKey(QStringLiteral("STAP"));
        entry.setRating(entryRating);
        entry.setOffset(entryOffset);
        r.addTransportMean(&entry, true);
    }
    QCOMPARE(r.meanRating(QStringLiteral("STAP")), rating);
    QCOMPARE(r.meanOffset(QStringLiteral("STAP")), offset);
}

// The numbers are the save states: 0 unchanged, 1 new, 2 modified. Without an entry, a modified
// source becomes new. With one, the existing state decides: unchanged or modified gives modified,
// new takes the state of the source.
void tst_TLSModel::waypointEntryStates_data()
{
    QTest::addColumn<int>("existing"); // -1: none
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("result");
    QTest::newRow("a new source without entry stays new") << -1 << 1 << 1;
    QTest::newRow("an unchanged source without entry stays unchanged") << -1 << 0 << 0;
    QTest::newRow("a modified source without entry is new") << -1 << 2 << 1;
    QTest::newRow("over an unchanged entry it is modified") << 0 << 2 << 2;
    QTest::newRow("over a modified entry it is modified") << 2 << 1 << 2;
    QTest::newRow("over a new entry it follows the source") << 1 << 0 << 0;
}

// Also fixes which fields a waypoint takes from the source: group limit and transship constant,
// but not rating and comment.
void tst_TLSModel::waypointEntryStates()
{
    QFETCH(int, existing);
    QFETCH(int, source);
    QFETCH(int, result);
    Waypoint w;
    if (existing >= 0) {
        TransportMean first;
        first.setKey(QStringLiteral("STAP"));
        w.addTransportMean(&first);
        // The state is set on the stored copy after adding, because adding works out a state of
        // its own.
        w.transportMean(QStringLiteral("STAP"))->setState(existing);
    }
    TransportMean src;
    src.setKey(QStringLiteral("STAP"));
    src.setState(source);
    src.setGroupLimit(true);
    src.setTransshipConstant(42);
    src.setRating(7);
    src.setComment(QStringLiteral("not copied"));
    w.addTransportMean(&src);
    TransportMean *entry = w.transportMean(QStringLiteral("STAP"));
    QVERIFY(entry && entry != &src);
    QCOMPARE(entry->state(), result);
    QVERIFY(entry->groupLimit());
    QCOMPARE(entry->transshipConstant(), 42);
    // The source had 7; 100 is the default of a new entry, so the rating was not copied.
    QCOMPARE(entry->rating(), 100);
    QVERIFY(entry->comment().isEmpty());
    // The cast is there because QCOMPARE wants the same type on both sides and parent() returns
    // the base type.
    QCOMPARE(entry->parent(), static_cast<TLSObject *>(&w));
    QCOMPARE(w.transportMeans().size(), 1);
    w.removeTransportMean(QStringLiteral("STAP"));
    QVERIFY(!w.hasTransportMean(QStringLiteral("STAP")));
    // Removing a key that is no longer there must do nothing.
    w.removeTransportMean(QStringLiteral("STAP"));
}

// Routes follow other rules than waypoints: a modified source without an entry stays modified
// here, while a waypoint makes it new. The flag isNew overrides everything and gives new, even
// over an unchanged entry.
void tst_TLSModel::routeEntryStates_data()
{
    QTest::addColumn<int>("existing"); // -1: none
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<int>("result");
    QTest::newRow("a dialog's entry is new") << 0 << 0 << true << 1;
    QTest::newRow("a loaded entry keeps its state") << -1 << 0 << false << 0;
    QTest::newRow("over a new entry the source's state holds") << 1 << 0 << false << 0;
    QTest::newRow("over an unchanged entry it is modified") << 0 << 0 << false << 2;
    QTest::newRow("a modified source without entry stays modified") << -1 << 2 << false << 2;
}

// The counterpart to the waypoint test: a route copies rating, offset and comment but leaves the
// transship constant at 0, although the source has 9.
void tst_TLSModel::routeEntryStates()
{
    QFETCH(int, existing);
    QFETCH(int, source);
    QFETCH(bool, isNew);
    QFETCH(int, result);
    Route r;
    if (existing >= 0) {
        TransportMean first;
        first.setKey(QStringLiteral("STAP"));
        r.addTransportMean(&first, true);
        r.transportMean(QStringLiteral("STAP"))->setState(existing);
    }
    TransportMean src;
    src.setKey(QStringLiteral("STAP"));
    src.setState(source);
    src.setRating(150);
    src.setOffset(3);
    src.setComment(QStringLiteral("slow"));
    src.setTransshipConstant(9);
    r.addTransportMean(&src, isNew);
    TransportMean *entry = r.transportMean(QStringLiteral("STAP"));
    QCOMPARE(entry->state(), result);
    QCOMPARE(entry->rating(), 150);
    QCOMPARE(entry->offset(), 3);
    QCOMPARE(entry->comment(), QStringLiteral("slow"));
    QCOMPARE(entry->transshipConstant(), 0);
    // Adding under an existing key changes that entry and does not put a second one beside it.
    QCOMPARE(r.transportMeans().size(), 1);
    r.removeTransportMean(QStringLiteral("STAP"));
    QVERIFY(!r.hasTransportMean(QStringLiteral("STAP")));
}

// The waypoint copies what it is given, so the test keeps ownership of both sources through
// unique_ptr and can add the first one again later. In the lists each triple is a rack number with
// its from and to position.
void tst_TLSModel::stockPlaceMergeAndRemoval()
{
    Waypoint w;
    std::unique_ptr<StockPlace> first(stockPlace(QStringLiteral("L1"), QStringLiteral("B1"), {{1, 1, 5}, {3, 2, 4}}));
    first->setState(TLSObject::Unchanged);
    w.addStockPlace(first.get());
    StockPlace *entry = w.stockPlace(QStringLiteral("L1 B1"));
    QVERIFY(entry && entry != first.get());
    QCOMPARE(entry->state(), int(TLSObject::Unchanged));
    QCOMPARE(entry->racks().keys(), (QList<int>{1, 3}));
    // The copied racks count as new even though the storage place itself came in as unchanged.
    QCOMPARE(entry->racks().value(1)->state(), int(TLSObject::New));

    // The same key again: location and area stay, the entry is modified, rack 3 is replaced.
    std::unique_ptr<StockPlace> second(stockPlace(QStringLiteral("L1"), QStringLiteral("B1"), {{3, 7, 9}, {8, 1, 1}}));
    // Changed after the key was formed, so the place is still found under "L1 B1" and merged. The
    // entry keeps L1, as a merge does not take over the location.
    second->setLocation(QStringLiteral("other"));
    w.addStockPlace(second.get());
    QCOMPARE(w.stockPlace(QStringLiteral("L1 B1")), entry);
    QCOMPARE(entry->location(), QStringLiteral("L1"));
    QCOMPARE(entry->state(), int(TLSObject::Modified));
    // Rack 1 is missing from the second source but stays, 3 is replaced and 8 is added: the racks
    // are united, not exchanged as a whole.
    QCOMPARE(entry->racks().keys(), (QList<int>{1, 3, 8}));
    QCOMPARE(entry->racks().value(3)->fromPosition(), 7);
    QCOMPARE(entry->racks().value(3)->toPosition(), 9);

    w.removeStockPlace(QStringLiteral("L1 B1"), 3);
    QCOMPARE(entry->racks().keys(), (QList<int>{1, 8}));
    w.removeStockPlace(QStringLiteral("L1 B1"), 1);
    w.removeStockPlace(QStringLiteral("L1 B1"), 8);
    // Removing the last rack leaves the place behind without racks. It goes with the next removal,
    // whatever rack number that one names; here it is 5, which never existed.
    QVERIFY(w.hasStockPlace(QStringLiteral("L1 B1")));
    QVERIFY(w.stockPlace(QStringLiteral("L1 B1"))->racks().isEmpty());
    w.removeStockPlace(QStringLiteral("L1 B1"), 5);
    QVERIFY(!w.hasStockPlace(QStringLiteral("L1 B1")));

    w.addStockPlace(first.get());
    // With -1 the place goes at once, together with all its racks.
    w.removeStockPlace(QStringLiteral("L1 B1"), -1);
    QVERIFY(w.stockPlaces().isEmpty());
    w.removeStockPlace(QStringLiteral("none"), -1);
}

void tst_TLSModel::withdrawnRouteLeavesItsTwin()
{
    // A route built for the same pair as a stored one is refused; withdrawing it must leave the
    // stored route, its reverse and their registrations as they were.
    Quadrant q;
    Waypoint *a = waypoint(&q, QStringLiteral("A"));
    Waypoint *p = waypoint(&q, QStringLiteral("P"), 0);
    Waypoint *b = waypoint(&q, QStringLiteral("B"));
    Route *stored = route(&q, {a, p, b});
    Route *storedBack = stored->reverseRoute();
    // Here the reverse is registered with the points as well, so each point lists two routes, the
    // forward one first.
    QCOMPARE(a->routes(), (QList<Route *>{stored, storedBack}));

    auto *twin = new Route(&q);
    twin->setKey(QStringLiteral("AB"));
    twin->setWaypoints({a, b});
    // The twin gets a complete reverse with points of its own, so that both of its directions
    // could disturb the stored registrations.
    twin->reverseRoute()->setWaypoints({b, a});
    QVERIFY(!q.addRoute(twin));
    // The quadrant holds another object under the key AB, so the twin has nothing to remove and
    // gets false.
    QVERIFY(!twin->removeFromParent());
    delete twin;

    QCOMPARE(q.route(QStringLiteral("AB")), stored);
    QCOMPARE(a->routes(), (QList<Route *>{stored, storedBack}));
    QCOMPARE(b->routes(), (QList<Route *>{stored, storedBack}));
    // P lies on the stored route alone; with A and B it shows that deleting the twin signed off
    // neither direction of the stored one.
    QCOMPARE(p->routes(), (QList<Route *>{stored, storedBack}));
    QCOMPARE(stored->waypoints(), (QList<Waypoint *>{a, p, b}));

    // The real removal takes both directions off all three points, including P in the middle, but
    // the points themselves stay.
    QVERIFY(stored->removeFromParent());
    QVERIFY(q.routes().isEmpty());
    QVERIFY(a->routes().isEmpty());
    QVERIFY(p->routes().isEmpty());
    QCOMPARE(q.waypoints().size(), 3);
}

// The mirror image of removeChildPrefersTheRoute(): this time the waypoint AB goes and the route
// AB has to stay.
void tst_TLSModel::removingAWaypointLeavesARouteOfItsKey()
{
    Quadrant q;
    Waypoint *a = waypoint(&q, QStringLiteral("A"));
    Waypoint *b = waypoint(&q, QStringLiteral("B"));
    Route *ab = route(&q, {a, b});
    Waypoint *named = waypoint(&q, QStringLiteral("AB"));
    QVERIFY(named->removeFromParent());
    QCOMPARE(q.route(QStringLiteral("AB")), ab);
    QVERIFY(!q.waypoint(QStringLiteral("AB")));
    // This point has the right key and the right parent but was never added. The removal has to
    // compare the object and not just the key, or it would throw out the stored A.
    Waypoint loose;
    loose.setKey(QStringLiteral("A"));
    loose.setParent(&q);
    QVERIFY(!loose.removeFromParent());
    QCOMPARE(q.waypoint(QStringLiteral("A")), a);
}

void tst_TLSModel::errorTextIsTakenOnce()
{
    Quadrant q;
    // This message is left untaken on purpose; the next failure replaces it, as the Q7 in the text
    // shows.
    QVERIFY(!q.removeRoute(QStringLiteral("XY")));
    q.setKey(QStringLiteral("Q7"));
    QVERIFY(!q.removeRoute(QStringLiteral("XY")));
    QCOMPARE(q.takeErrorMessage(), QStringLiteral("KRT2005 XY|Q7"));
    // Taking the message empties it, so a second call gives an empty text and an old error cannot
    // be reported twice.
    QCOMPARE(q.takeErrorMessage(), QString());
    // An earlier refusal stays after a successful waypoint insert; addRoute clears it.
    Waypoint *a = waypoint(&q, QStringLiteral("A"));
    QVERIFY(!waypoint(&q, QStringLiteral("A")));
    QVERIFY(waypoint(&q, QStringLiteral("B")));
    // Adding B succeeded, yet the text from the refused second A is still there. A caller should
    // therefore look at the return value first and not take a text as proof of a failure.
    QCOMPARE(q.takeErrorMessage(), QStringLiteral("KRT2003"));
    QVERIFY(!waypoint(&q, QStringLiteral("A")));
    // The refused A just before has left a message; addRoute() clears it, so the text is empty
    // after the successful insert.
    QVERIFY(route(&q, {a, q.waypoint(QStringLiteral("B"))}));
    QCOMPARE(q.takeErrorMessage(), QString());
    QVERIFY(!q.value(QStringLiteral("never")).isValid());
    QVERIFY(q.removeChild(QStringLiteral("none")) == false);
    TLSObject plain;
    // The base class answers true for any key, whereas a quadrant gives false for an unknown one.
    QVERIFY(plain.removeChild(QStringLiteral("x")));
}

// QTEST_MAIN creates the application object before the tests run, which initTestCase() needs for
// its translator.
QTEST_MAIN(tst_TLSModel)
#include "tst_tlsmodel.moc"
