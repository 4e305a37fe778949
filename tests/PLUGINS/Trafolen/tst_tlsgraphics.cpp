// How waypoints and routes draw themselves and answer the mouse: colours from the five drawing
// colours, arrowheads per active direction, the drag that moves the routes along and saves, and
// the context menus that reach the store's slots (the delete ones only after the handler).
#include "tlscolors.h"
#include "tlsdatasaver.h"
#include "tlsdatastore.h"
#include "sheet.h"
#include "tlsmanagementdialog.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsPathItem>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QGraphicsTextItem>
#include <QMenu>
#include <QMessageBox>
#include <QPainterPath>
#include <QPen>
#include <QtTest>
#include "testsupport.h"

using namespace TrafolenTest;

namespace {

// Saver double that writes down what it is asked to store instead of storing it. Each call is
// recorded before the failure check, so a save that is told to fail still shows up in the saved
// list.
class RecordingSaver : public TLSDataSaver
{
public:
    using TLSDataSaver::TLSDataSaver;
    void saveWaypoint(Waypoint *waypoint) override
    {
        // Clears the previous outcome first, so failWith alone decides whether this call reports
        // an error.
        clearError();
        // Key and position become one string to compare: a waypoint B at (140, 60) gives
        // "B@140,60", because arg() prints whole doubles without decimals.
        saved << QStringLiteral("%1@%2,%3").arg(waypoint->key()).arg(waypoint->pos().x()).arg(waypoint->pos().y());
        // Copies the state at the moment of the call, so a test can tell whether the waypoint was
        // already marked when the saver received it.
        states << waypoint->state();
        if (!failWith.isEmpty())
            setError(failWith);
    }
    QStringList saved;
    QList<int> states;
    // Empty means saves succeed; any other text is passed to setError on each save until it is
    // changed.
    QString failWith;
};

// Sends one hand-built mouse event straight to the scene, with no view involved. sendEvent is
// synchronous, so handlers, and the menu runners they reach, have finished when this returns.
void mouse(QGraphicsScene &scene, QEvent::Type type, Qt::MouseButton button, QPointF at)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(at);
    event.setScreenPos(at.toPoint());
    // Follows Qt's convention: a move has no causing button but keeps the held one in buttons(),
    // while a release names its button and leaves buttons() empty.
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : button);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    // The down position is set to this event's own point, for moves and releases too, not to the
    // point of the original press.
    event.setButtonDownScenePos(button, at);
    QCoreApplication::sendEvent(&scene, &event);
}

// Flattens a menu into a list in which a separator is "-", so one comparison checks entries, order
// and grouping together.
QStringList actionTexts(const QMenu &menu)
{
    QStringList texts;
    for (QAction *action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

class tst_TLSGraphics : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around every test function, once per data row, and feeds each
    // _data slot's rows to the function of the same name.
    void init();
    void cleanup();
    void waypointColours_data();
    void waypointColours();
    void intersectionOutline();
    void labelAndCircle();
    void sheetDrawsLikePlainItems();
    void routePens_data();
    void routePens();
    void singlePointAndEmptyRoutes();
    void dragMovesGroupAndRoutes_data();
    void dragMovesGroupAndRoutes();
    void pressWithoutMoveSavesNothing();
    void waypointMenus_data();
    void waypointMenus();
    void routeMenu();
    void routeIgnoresPressesOutsideItsRegion();

private:
    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
    std::unique_ptr<RecordingManagementDialog> mDialog;
    // Not deleted by this class; init points it at a new saver for every run.
    RecordingSaver *mSaver = nullptr;
    QStringList mBoxes;
    // Text of the action the menu runner should pick. When empty, no action is picked. routeMenu
    // installs its own runner and uses it as a plain keyword instead.
    QString mChoice;
    QStringList mMenu;
};

void tst_TLSGraphics::init()
{
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
    mDialog = std::make_unique<RecordingManagementDialog>();
    mStore->setManagementDialog(mDialog.get());
    mSaver = new RecordingSaver(mStore.get());
    mStore->setDataSaver(mSaver);
    mBoxes.clear();
    mChoice.clear();
    mMenu.clear();
    // Answers every message box at once with Ok and keeps its text, so the run never waits for a
    // user and tests can compare mBoxes.
    TrafolenHooks::setBoxRunner([this](QMessageBox &box) {
        mBoxes << box.text();
        return int(QMessageBox::Ok);
    });
    // Takes the place of showing the menu: it records the entries, then returns the action whose
    // text equals mChoice. With no match it returns null, meaning nothing was chosen.
    TrafolenHooks::setMenuRunner([this](QMenu &menu, const QPoint &) -> QAction * {
        mMenu = actionTexts(menu);
        for (QAction *action : menu.actions())
            if (!mChoice.isEmpty() && action->text() == mChoice)
                return action;
        return nullptr;
    });
}

void tst_TLSGraphics::cleanup()
{
    // The runners capture this and write to its members, so they go before anything else is torn
    // down. The objects then go in the reverse order of their creation in init.
    TrafolenHooks::reset();
    mDialog.reset();
    mStore.reset();
    mConfigs.reset();
}

void tst_TLSGraphics::waypointColours_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("type");
    QTest::addColumn<QColor>("brush");
    QTest::newRow("G is a green graphics point") << "G" << 0 << colorGreen;
    QTest::newRow("N is a blue stock waypoint") << "N" << 1 << colorBlue;
    QTest::newRow("P is a blue buffer waypoint") << "P" << 2 << colorBlue;
    QTest::newRow("an empty code is a stock waypoint") << "" << 1 << colorBlue;
    QTest::newRow("an unknown code is a stock waypoint") << "X" << 1 << colorBlue;
}

void tst_TLSGraphics::waypointColours()
{
    QFETCH(QString, code);
    QFETCH(int, type);
    QFETCH(QColor, brush);
    Waypoint w;
    w.setTypeFromCode(code);
    QCOMPARE(w.type(), type);
    QCOMPARE(w.circle()->brush().color(), brush);
    // The style is checked as well as the colour, because a default QBrush has a colour too but
    // the style NoBrush, which paints nothing.
    QCOMPARE(w.circle()->brush().style(), Qt::SolidPattern);
    // An unknown type is kept and leaves the colour alone.
    w.setType(5);
    QCOMPARE(w.type(), 5);
    QCOMPARE(w.circle()->brush().color(), brush);
    // The graphics item's own type stays the item group's.
    QCOMPARE(static_cast<QGraphicsItem &>(w).type(), int(QGraphicsItemGroup::Type));
}

void tst_TLSGraphics::intersectionOutline()
{
    Waypoint w;
    // Keeps the untouched outline for comparison, since setType is the call that may replace the
    // pen.
    const QPen plain = w.circle()->pen();
    w.setType(1);
    QCOMPARE(w.circle()->pen(), plain);
    w.setIntersectionPointId(QStringLiteral("S001"));
    QVERIFY(w.isIntersectionPoint());
    QCOMPARE(w.circle()->pen(), plain); // no repaint until the next setType
    w.setType(1);
    QCOMPARE(w.circle()->pen().color(), QColor(Qt::red));
    QCOMPARE(w.circle()->pen().width(), 2);
    // Clearing the id does not bring the first outline back: after the next setType the pen still
    // has width 2. The switch to the highlighted outline goes one way here.
    w.setIntersectionPointId(QString());
    w.setType(1);
    QCOMPARE(w.circle()->pen().width(), 2);
}

void tst_TLSGraphics::labelAndCircle()
{
    Quadrant q;
    Waypoint *w = waypoint(&q, QStringLiteral("W01"), 1, QPointF(30, 40));
    QCOMPARE(w->zValue(), 2.0);
    QCOMPARE(w->circle()->rect(), QRectF(-4, -4, 8, 8));
    QCOMPARE(w->label()->toPlainText(), QStringLiteral("W01"));
    QCOMPARE(w->label()->defaultTextColor(), QColor(Qt::red));
    // The label sits at the origin of the group's own coordinates, so its top left corner is at
    // the waypoint's position. The circle runs from -4 to 4 around the same origin, which puts its
    // centre at (30, 40) in the scene.
    QCOMPARE(w->label()->pos(), QPointF(0, 0));
    QCOMPARE(w->circle()->sceneBoundingRect().center(), QPointF(30, 40));
    // Renaming changes the key and the quadrant's lookup but not the drawn text. Until updateLabel
    // runs, the label still shows W01.
    QVERIFY(q.renameWaypoint(QStringLiteral("W01"), QStringLiteral("W09")));
    QCOMPARE(w->label()->toPlainText(), QStringLiteral("W01"));
    w->updateLabel();
    QCOMPARE(w->label()->toPlainText(), QStringLiteral("W09"));
    QCOMPARE(q.waypoint(QStringLiteral("W09")), w);
}

namespace {

// Renders a fixed part of a scene at scale 1: source and target are both 240 by 160, so scene
// point (0, 0) lands on pixel (20, 20). Both pictures must go through this function to be
// comparable pixel by pixel.
QImage frame(QGraphicsScene &scene)
{
    QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
    // Black shows wherever a scene paints no background of its own, so a sheet without a white
    // background would differ from the plain frame.
    image.fill(Qt::black);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), QRectF(-20, -20, 240, 160));
    return image;
}

// The same picture from plain items: per waypoint its label, then its circle, above the routes.
QImage plainFrame(const QList<Waypoint *> &points, const QList<Route *> &routes)
{
    QGraphicsScene scene;
    scene.setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
    for (const Route *r : routes) {
        // Path and pen are read from the route itself, so this comparison covers how things are
        // painted and stacked; the choice of colours is checked in routePens.
        auto *path = scene.addPath(r->path(), r->pen());
        path->setZValue(1.0);
    }
    for (const Waypoint *w : points) {
        // Items with equal z values stack in the order they were added. Adding the label before
        // the circle puts the circle on top, and later waypoints cover earlier ones.
        auto *label = scene.addText(w->label()->toPlainText());
        label->setDefaultTextColor(Qt::red);
        label->setPos(w->pos());
        label->setZValue(2.0);
        auto *circle = scene.addEllipse(-4, -4, 8, 8, w->circle()->pen(), w->circle()->brush());
        circle->setPos(w->pos());
        circle->setZValue(2.0);
    }
    return frame(scene);
}

} // namespace

void tst_TLSGraphics::sheetDrawsLikePlainItems()
{
    // Waypoints and routes on the sheet paint exactly what plain items of the same shapes paint,
    // frame after frame and after a relabelling.
    Quadrant q;
    Waypoint *a = waypoint(&q, QStringLiteral("W01"), 1, QPointF(20, 30));
    Waypoint *b = waypoint(&q, QStringLiteral("W02"), 0, QPointF(150, 90));
    Waypoint *c = waypoint(&q, QStringLiteral("W03"), 2, QPointF(60, 110));
    Route *ab = route(&q, {a, b});
    Route *bc = route(&q, {b, c});
    // Switching off one direction gives the second route a different pen and fewer arrowheads than
    // the first, so the picture holds two kinds of route.
    bc->setActive(false);
    QVERIFY(ab && bc);
    Sheet sheet;
    for (QGraphicsItem *item : QList<QGraphicsItem *>{a, b, c, ab, bc})
        sheet.addItem(item);
    const QImage expected = plainFrame({a, b, c}, {ab, bc});
    QCOMPARE(frame(sheet), expected);
    // Rendering again without a change catches anything the first pass leaves behind that would
    // alter the next one.
    QCOMPARE(frame(sheet), expected);
    QVERIFY(q.renameWaypoint(QStringLiteral("W02"), QStringLiteral("W22")));
    b->updateLabel();
    // plainFrame reads the label text afresh, so the new reference shows W22. The check that it
    // differs from the old one keeps the last comparison from passing on an unchanged picture.
    const QImage relabelled = plainFrame({a, b, c}, {ab, bc});
    QVERIFY(relabelled != expected);
    QCOMPARE(frame(sheet), relabelled);
}

void tst_TLSGraphics::routePens_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("arrows");
    QTest::newRow("both directions active: dark green, two arrowheads") << true << true << colorDarkGreen << 2;
    QTest::newRow("only the forward route active: orange, arrowhead at the end") << true << false << colorOrange << 1;
    QTest::newRow("only the reverse route active: orange, arrowhead at the start") << false << true << colorOrange << 1;
    QTest::newRow("no direction active: red, no arrowhead") << false << false << colorRed << 0;
}

void tst_TLSGraphics::routePens()
{
    QFETCH(bool, forward);
    QFETCH(bool, backward);
    QFETCH(QColor, colour);
    QFETCH(int, arrows);
    Quadrant q;
    Waypoint *a = waypoint(&q, QStringLiteral("A"), 1, QPointF(0, 0));
    Waypoint *p1 = waypoint(&q, QStringLiteral("P1"), 0, QPointF(50, 0));
    Waypoint *p2 = waypoint(&q, QStringLiteral("P2"), 0, QPointF(50, 50));
    Waypoint *b = waypoint(&q, QStringLiteral("B"), 1, QPointF(100, 50));
    Route *r = route(&q, {a, p1, p2, b});
    // The route's pen and arrowheads depend on both flags, its own and that of its reverse route,
    // so both are set before anything is read.
    r->reverseRoute()->setActive(backward);
    r->setActive(forward);
    QCOMPARE(r->pen().color(), colour);
    QCOMPARE(r->pen().width(), 3);
    QCOMPARE(r->pen().capStyle(), Qt::RoundCap);
    QCOMPARE(r->zValue(), 1.0);
    // Each arrowhead is a subpath of its own, placed before the line through the waypoints. The
    // line is therefore the last polygon, and the count is the arrowheads plus one.
    const QList<QPolygonF> parts = r->path().toSubpathPolygons();
    QCOMPARE(parts.size(), arrows + 1);
    QCOMPARE(parts.last(), QPolygonF({QPointF(0, 0), QPointF(50, 0), QPointF(50, 50), QPointF(100, 50)}));
    if (backward) {
        // The tip on A, the wings 15 back towards P1.
        const QPolygonF head = parts.first();
        // Point 0 of an arrowhead is a wing and point 1 the tip. The first segment runs along x
        // from (0, 0), so the wing lies at x = 15 and 2.5 to one side; which side is left open.
        QCOMPARE(head.at(1), QPointF(0, 0));
        QVERIFY(qAbs(head.at(0).x() - 15) < 1e-9 && qAbs(qAbs(head.at(0).y()) - 2.5) < 1e-9);
    }
    if (forward) {
        // The end's arrowhead is the last one before the line: index 1 when both are drawn, index
        // 0 when it is alone. The last segment runs from (50, 50) to (100, 50), so the wing is at
        // x = 100 - 15 = 85.
        const QPolygonF head = parts.at(arrows - 1);
        QCOMPARE(head.at(1), QPointF(100, 50));
        QVERIFY(qAbs(head.at(0).x() - 85) < 1e-9);
    }
    // The reverse route keeps its own pen, which the sheet never shows.
    QVERIFY(!q.routes().contains(r->reverseRoute()));
}

void tst_TLSGraphics::singlePointAndEmptyRoutes()
{
    Quadrant q;
    Waypoint *a = waypoint(&q, QStringLiteral("A"), 1, QPointF(10, 20));
    Route single(&q);
    single.setKey(QStringLiteral("AA"));
    single.setWaypoints({a});
    // One waypoint gives a path with a single element, its position, and no line or arrowhead.
    QCOMPARE(single.path().elementCount(), 1);
    QCOMPARE(QPointF(single.path().elementAt(0)), QPointF(10, 20));
    const QPainterPath before = single.path();
    // An empty list leaves the old path standing, even after updatePath, and does not take the
    // route off the waypoint's list. That is why the test removes it by hand before checking the
    // route without a key.
    single.setWaypoints({});
    single.updatePath();
    QCOMPARE(single.path(), before);
    QVERIFY(a->routes().contains(&single));
    a->removeRoute(&single);
    // A route without key is not registered; registering twice keeps one entry.
    Route unnamed(&q);
    unnamed.setWaypoints({a});
    QVERIFY(a->routes().isEmpty());
    a->addRoute(&single);
    a->addRoute(&single);
    QCOMPARE(a->routes().size(), 1);
}

void tst_TLSGraphics::dragMovesGroupAndRoutes_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("the saved drag shows nothing") << "";
    QTest::newRow("a failed save shows the saver's text") << "host refused the position";
}

void tst_TLSGraphics::dragMovesGroupAndRoutes()
{
    QFETCH(QString, failure);
    QGraphicsScene scene;
    Quadrant q;
    Waypoint *a = waypoint(&q, QStringLiteral("A"), 1, QPointF(0, 0));
    Waypoint *b = waypoint(&q, QStringLiteral("B"), 1, QPointF(100, 0));
    Waypoint *c = waypoint(&q, QStringLiteral("C"), 1, QPointF(200, 0));
    Route *ab = route(&q, {a, b});
    Route *bc = route(&q, {b, c});
    for (QGraphicsItem *item : QList<QGraphicsItem *>{a, b, c, ab, bc})
        scene.addItem(item);
    // Starts from Unchanged so that the Modified seen by the saver can only come from the drag.
    b->setState(TLSObject::Unchanged);
    mSaver->failWith = failure;

    // B's centre is also the end of both routes, but waypoints have z value 2 and routes 1, so the
    // press goes to the waypoint.
    mouse(scene, QEvent::GraphicsSceneMousePress, Qt::LeftButton, QPointF(100, 0));
    QCOMPARE(b->circle()->brush().color(), QColor(Qt::red));
    mouse(scene, QEvent::GraphicsSceneMouseMove, Qt::LeftButton, QPointF(120, 30));
    QVERIFY(b->isDragged());
    mouse(scene, QEvent::GraphicsSceneMouseMove, Qt::LeftButton, QPointF(140, 60));
    QCOMPARE(b->pos(), QPointF(140, 60));
    QCOMPARE(b->circle()->sceneBoundingRect().center(), QPointF(140, 60));
    QCOMPARE(b->label()->scenePos(), QPointF(140, 60));
    // The last subpath is the line itself. B ends ab and starts bc, hence last() for one and
    // first() for the other; in the reverse of ab, B comes first again.
    QCOMPARE(ab->path().toSubpathPolygons().last().last(), QPointF(140, 60));
    QCOMPARE(bc->path().toSubpathPolygons().last().first(), QPointF(140, 60));
    // The reverse routes' paths follow too.
    QCOMPARE(ab->reverseRoute()->path().toSubpathPolygons().last().first(), QPointF(140, 60));
    // Moving updates the picture only. Saving waits for the release, so a drag with several moves
    // produces one save, with the final position.
    QVERIFY(mSaver->saved.isEmpty());

    mouse(scene, QEvent::GraphicsSceneMouseRelease, Qt::LeftButton, QPointF(140, 60));
    QCOMPARE(mSaver->saved, QStringList{"B@140,60"});
    // The state is already Modified when the saver is called, so a saver can rely on it to
    // recognise a changed waypoint.
    QCOMPARE(mSaver->states, QList<int>{int(TLSObject::Modified)});
    QCOMPARE(mBoxes, failure.isEmpty() ? QStringList() : QStringList{failure});
    QVERIFY(!b->isDragged());
    QCOMPARE(b->circle()->brush().color(), colorBlue);
    QCOMPARE(a->pos(), QPointF(0, 0));
    // QGraphicsScene deletes the items it still holds when it is destroyed, so they are taken out
    // before the local objects go.
    for (QGraphicsItem *item : QList<QGraphicsItem *>{a, b, c, ab, bc})
        scene.removeItem(item);
}

void tst_TLSGraphics::pressWithoutMoveSavesNothing()
{
    QGraphicsScene scene;
    Quadrant q;
    Waypoint *w = waypoint(&q, QStringLiteral("W1"), 1, QPointF(10, 10));
    w->setState(TLSObject::Unchanged);
    scene.addItem(w);
    mouse(scene, QEvent::GraphicsSceneMousePress, Qt::LeftButton, QPointF(10, 10));
    QCOMPARE(w->circle()->brush().color(), QColor(Qt::red));
    mouse(scene, QEvent::GraphicsSceneMouseRelease, Qt::LeftButton, QPointF(10, 10));
    QCOMPARE(w->circle()->brush().color(), colorBlue);
    QVERIFY(mSaver->saved.isEmpty());
    // A plain click changes only the colour while the button is down. The waypoint must not be
    // marked as modified, or it would look changed without having moved.
    QCOMPARE(w->state(), int(TLSObject::Unchanged));
    scene.removeItem(w);
}

void tst_TLSGraphics::waypointMenus_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("menu");
    // calls lists what the dialog was asked to do, and points the keys left in the store's list of
    // route points.
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("points");
    // Types 1 and 2 share the stock menu; type 0 gets the shorter one, without the edit entry.
    const QStringList stock{"PGM2832", "PGM2833", "-", "PGM2834", "PGM2836"};
    const QStringList graphics{"PGM2833", "-", "PGM2835"};
    QTest::newRow("edit reaches the dialog at once") << 1 << "PGM2832" << stock << QStringList{"editWaypoint"} << QStringList();
    QTest::newRow("a route start takes the point") << 2 << "PGM2834" << stock << QStringList() << QStringList{"W1"};
    QTest::newRow("a graphics point offers delete and intermediate point")
        << 0 << "PGM2835" << graphics << QStringList() << QStringList();
    QTest::newRow("delete on a graphics point") << 0 << "PGM2833" << graphics << QStringList{"delWaypoint"}
                                               << QStringList();
}

void tst_TLSGraphics::waypointMenus()
{
    QFETCH(int, type);
    QFETCH(QString, choice);
    QFETCH(QStringList, menu);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, points);
    QGraphicsScene scene;
    Quadrant q;
    Waypoint *w = waypoint(&q, QStringLiteral("W1"), type, QPointF(10, 10));
    scene.addItem(w);
    mChoice = choice;
    mouse(scene, QEvent::GraphicsSceneMousePress, Qt::RightButton, QPointF(10, 10));
    QCOMPARE(mMenu, menu);
    // The waypoint becomes the dialog's current one whichever entry is picked, even when no dialog
    // call follows.
    QCOMPARE(mDialog->currentWaypoint(), w);
    // The menu's colours are gone once it closed.
    QCOMPARE(w->circle()->brush().color(), type == 0 ? colorGreen : colorBlue);
    if (choice == QLatin1String("PGM2833")) {
        // Deleting runs only after the handler returned.
        QVERIFY(mDialog->calls().isEmpty());
        // The delete call is still missing when the press returns, so the comparison is retried
        // until the call arrives. Deleting inside the handler could destroy the item whose event
        // is being processed.
        ZAV_TRY_COMPARE(mDialog->calls(), calls);
    } else {
        QCOMPARE(mDialog->calls(), calls);
    }
    QStringList keys;
    for (Waypoint *point : mStore->routePoints())
        keys << point->key();
    QCOMPARE(keys, points);
    // With no route started, picking this entry ends in a message box, and the point is not added
    // to the store's list.
    if (choice == QLatin1String("PGM2835"))
        QCOMPARE(mBoxes, QStringList{"KRT2047"});
    // Ends any mouse grab the press began before the item leaves the scene.
    mouse(scene, QEvent::GraphicsSceneMouseRelease, Qt::RightButton, QPointF(10, 10));
    scene.removeItem(w);
}

void tst_TLSGraphics::routeMenu()
{
    QGraphicsScene scene;
    Quadrant q;
    Waypoint *a = waypoint(&q, QStringLiteral("A"), 1, QPointF(0, 0));
    Waypoint *b = waypoint(&q, QStringLiteral("B"), 1, QPointF(100, 0));
    Route *r = route(&q, {a, b});
    scene.addItem(r);
    QColor during;
    // Replaces the runner from init, because the pen has to be read while the menu is open. It
    // picks by position, 0 for "edit" and 1 for anything else, and holds references to locals, so
    // it must not be called after this test.
    TrafolenHooks::setMenuRunner([&](QMenu &menu, const QPoint &) -> QAction * {
        mMenu = actionTexts(menu);
        during = r->pen().color();
        return menu.actions().at(mChoice == QLatin1String("edit") ? 0 : 1);
    });
    mChoice = QStringLiteral("edit");
    // The middle of the line from (0, 0) to (100, 0). The waypoints are not in this scene, so
    // nothing else can take the press.
    mouse(scene, QEvent::GraphicsSceneMousePress, Qt::RightButton, QPointF(50, 0));
    QCOMPARE(mMenu, (QStringList{"PGM2812", "PGM2813"}));
    QCOMPARE(during, QColor(Qt::red));
    QCOMPARE(r->pen().color(), colorDarkGreen);
    QCOMPARE(mDialog->currentRoute(), r);
    QCOMPARE(mDialog->calls(), QStringList{"editRoute"});
    mouse(scene, QEvent::GraphicsSceneMouseRelease, Qt::RightButton, QPointF(50, 0));
    mChoice = QStringLiteral("delete");
    mouse(scene, QEvent::GraphicsSceneMousePress, Qt::RightButton, QPointF(50, 0));
    // Right after the press the list still holds only the earlier edit; the delete call follows
    // once the handler has returned.
    QCOMPARE(mDialog->calls(), QStringList{"editRoute"});
    ZAV_TRY_COMPARE(mDialog->calls(), (QStringList{"editRoute", "delRoute"}));
    mouse(scene, QEvent::GraphicsSceneMouseRelease, Qt::RightButton, QPointF(50, 0));
    scene.removeItem(r);
}

void tst_TLSGraphics::routeIgnoresPressesOutsideItsRegion()
{
    // A diagonal route's bounding box has empty corners; a press there reaches the item below.
    QGraphicsScene scene;
    Quadrant q;
    Waypoint *a = waypoint(&q, QStringLiteral("A"), 1, QPointF(0, 0));
    Waypoint *b = waypoint(&q, QStringLiteral("B"), 1, QPointF(200, 200));
    Route *r = route(&q, {a, b});
    scene.addItem(r);
    // The rectangle covers x 150 to 190 and y 10 to 50, inside the route's bounding box of about
    // 200 by 200 but well away from its diagonal. The press at (170, 30) is about 99 units from
    // the line.
    auto *below = scene.addRect(QRectF(150, 10, 40, 40));
    below->setZValue(0);
    // A plain item ignores mouse presses. Being selectable makes it accept the left button and
    // become the mouse grabber, which the last check relies on.
    below->setFlag(QGraphicsItem::ItemIsSelectable);
    // If the route did take the press, this choice would open the editor, so an empty menu list
    // and a null current route show that it did not.
    mChoice = QStringLiteral("PGM2812");
    mouse(scene, QEvent::GraphicsSceneMousePress, Qt::RightButton, QPointF(170, 30));
    QVERIFY(mMenu.isEmpty());
    QVERIFY(mDialog->currentRoute() == nullptr);
    mouse(scene, QEvent::GraphicsSceneMouseRelease, Qt::RightButton, QPointF(170, 30));
    mouse(scene, QEvent::GraphicsSceneMousePress, Qt::LeftButton, QPointF(170, 30));
    // The grabber is the item that accepted the press, so this shows that the route above let it
    // through.
    QCOMPARE(scene.mouseGrabberItem(), static_cast<QGraphicsItem *>(below));
    mouse(scene, QEvent::GraphicsSceneMouseRelease, Qt::LeftButton, QPointF(170, 30));
    scene.removeItem(r);
}

// Supplies main() with an application object, which the text items and menus need. The moc include
// after it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_TLSGraphics)
#include "tst_tlsgraphics.moc"
