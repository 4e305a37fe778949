// The drawing sheet and its view: filling, background, the Ctrl rubber band and the routes it
// hands on, zoom in steps and by wheel, and the context menu's new waypoint and route.
#include "sheet.h"
#include "tlsdataloader.h"
#include "tlsdatastore.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"
#include "view.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include "testsupport.h"

using namespace TrafolenTest;


// Drives a Sheet and the View on it with synthetic events and checks the resulting items,
// selection, transform and calls. init() builds a small network in the store before the sheet
// exists; updateGraphics() then brings its waypoints and routes onto the sheet, so tests that need
// items call it first. Mouse events go straight to the sheet in scene coordinates, while wheel and
// context menu events go to the view's viewport in pixels. Choices from the context menu end up in
// the management dialog, which records them as text.
class tst_SheetView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void updateGraphicsTwice();
    void background_data();
    void background();
    void rubberBand();
    void rubberBandHandsOnRoutes();
    void zoomSteps();
    void zoomLimits();
    void wheel();
    void contextMenu_data();
    void contextMenu();
    void itemsLeaveBeforeReload();
    void networkCentred();

private:
    // Ctrl is the default modifier because the rubber band needs it; a test without a band passes
    // NoModifier.
    void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = Qt::ControlModifier);

    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
    std::unique_ptr<RecordingManagementDialog> mDialog;
    std::unique_ptr<Sheet> mSheet;
    std::unique_ptr<View> mView;
    Company *mCompany = nullptr;
    Quadrant *mQuadrant = nullptr;
};

void tst_SheetView::init()
{
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
    // Replaces the loader's pause with nothing, so that no test waits for it; cleanup() puts the
    // default back with an empty function.
    TLSDataLoader::setPause([](int) {});
    TrafolenHooks::setBoxRunner([](QMessageBox &) { return int(QMessageBox::Ok); });
    mCompany = new Company;
    mCompany->setKey(QStringLiteral("K01F01"));
    mQuadrant = new Quadrant;
    mQuadrant->setKey(QStringLiteral("Q001"));
    mCompany->addQuadrant(mQuadrant);
    mStore->addCompany(mCompany);
    mStore->setCurrentCompany(mCompany->key());
    Company::setCurrentQuadrant(QStringLiteral("Q001"));
    // A, B and C form a right angle joined by the routes AB and BC. D lies apart without a route,
    // which gives the rubber band a waypoint to enclose on its own.
    Waypoint *a = waypoint(mQuadrant, QStringLiteral("A"), 1, QPointF(50, 50));
    Waypoint *b = waypoint(mQuadrant, QStringLiteral("B"), 1, QPointF(250, 50));
    Waypoint *c = waypoint(mQuadrant, QStringLiteral("C"), 1, QPointF(250, 250));
    route(mQuadrant, {a, b});
    route(mQuadrant, {b, c});
    waypoint(mQuadrant, QStringLiteral("D"), 1, QPointF(400, 400));
    mDialog = std::make_unique<RecordingManagementDialog>();
    // The store has to know the dialog before a menu choice is made, since contextMenu() finds the
    // resulting call there.
    mStore->setManagementDialog(mDialog.get());
    mSheet = std::make_unique<Sheet>();
    mView = std::make_unique<View>(mSheet.get());
}

void tst_SheetView::cleanup()
{
    // The view goes before the sheet it shows, and the sheet before the store, whose waypoints and
    // routes are items on it.
    mView.reset();
    mSheet.reset();
    mDialog.reset();
    TrafolenHooks::reset();
    TLSDataLoader::setPause({});
    mStore.reset();
    mConfigs.reset();
}

// Sends one mouse event directly to the sheet, so no view, scroll position or zoom affects the
// coordinates.
void tst_SheetView::mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(at);
    // Follows Qt's own convention: a move has no causing button but the left one held, and a
    // release names the left button while none is held any more.
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    event.setModifiers(modifiers);
    QCoreApplication::sendEvent(mSheet.get(), &event);
}

void tst_SheetView::updateGraphicsTwice()
{
    mSheet->updateGraphics();
    // The second update has to end with the same number of items and the same background object,
    // which shows that it reuses what is there and does not add the network again.
    const int count = mSheet->items().size();
    QGraphicsPixmapItem *background = mSheet->backgroundItem();
    QVERIFY(background);
    QVERIFY(mQuadrant->waypoint(QStringLiteral("A"))->scene() == mSheet.get());
    QVERIFY(mQuadrant->route(QStringLiteral("AB"))->scene() == mSheet.get());
    mSheet->updateGraphics();
    QCOMPARE(mSheet->items().size(), count);
    QCOMPARE(mSheet->backgroundItem(), background);
    QCOMPARE(mSheet->backgroundBrush().color(), QColor(Qt::white));
}

void tst_SheetView::background_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("picture");
    QTest::newRow("a picture of this system") << "picture" << true;
    QTest::newRow("no picture") << "" << false;
    QTest::newRow("a Windows share path") << "\\\\server\\bilder\\halle.png" << false;
    QTest::newRow("a drive path") << "Z:/bilder/halle.png" << false;
}

void tst_SheetView::background()
{
    QFETCH(QString, name);
    QFETCH(bool, picture);
    if (name == QLatin1String("picture")) {
        // "picture" stands for a real file, written here into the configuration's directory
        // because its path is not known when the data rows are built.
        name = mConfigs->dir.filePath(QStringLiteral("halle.png"));
        QPixmap pixmap(20, 10);
        pixmap.fill(Qt::blue);
        QVERIFY(pixmap.save(name));
    }
    // As loaded from the host: read, never written.
    mQuadrant->setImage(name);
    mSheet->updateGraphics();
    // A name that cannot be loaded leaves an empty pixmap, but the quadrant keeps the name
    // unchanged, as the next line checks.
    QCOMPARE(!mSheet->backgroundItem()->pixmap().isNull(), picture);
    QCOMPARE(mQuadrant->image(), name);
    // The user's choice is stored and saved; an empty name clears it.
    mQuadrant->setState(TLSObject::Unchanged);
    mSheet->setBackgroundImage(QString());
    QCOMPARE(mQuadrant->image(), QString());
    QVERIFY(mSheet->backgroundItem()->pixmap().isNull());
    // Changing the picture must not put a second background item on the sheet or take the existing
    // one off.
    QCOMPARE(mSheet->items().count(mSheet->backgroundItem()), 1);
    mSheet->setBackgroundImage(name);
    QCOMPARE(mQuadrant->image(), name);
    QCOMPARE(!mSheet->backgroundItem()->pixmap().isNull(), picture);
}

void tst_SheetView::rubberBand()
{
    mSheet->updateGraphics();
    // Ctrl at the origin starts nothing.
    mouse(QEvent::GraphicsSceneMousePress, QPointF(0, 0));
    // This move would span A, B and C, so the empty selection comes from the refused start and not
    // from a lack of items.
    mouse(QEvent::GraphicsSceneMouseMove, QPointF(300, 300));
    QVERIFY(mSheet->selectedItems().isEmpty());
    mouse(QEvent::GraphicsSceneMouseRelease, QPointF(300, 300));
    // From (100, 100) towards (40, 70): the area lies right of and below the origin.
    mouse(QEvent::GraphicsSceneMousePress, QPointF(100, 100));
    mouse(QEvent::GraphicsSceneMouseMove, QPointF(40, 70));
    QPainterPath expected;
    // The size is the distance from the press point, |40 - 100| = 60 and |70 - 100| = 30, and the
    // corner stays at the press point. A normalised rectangle would start at (40, 70) instead.
    expected.addRect(QRectF(100, 100, 60, 30));
    QCOMPARE(mSheet->selectionArea().boundingRect(), expected.boundingRect());
    mouse(QEvent::GraphicsSceneMouseRelease, QPointF(40, 70));
    // Without Ctrl no band.
    mSheet->clearSelection();
    // Starts beside the origin, so that the missing Ctrl is the one reason for no band here.
    mouse(QEvent::GraphicsSceneMousePress, QPointF(10, 10), Qt::NoModifier);
    mouse(QEvent::GraphicsSceneMouseMove, QPointF(300, 300), Qt::NoModifier);
    QVERIFY(mSheet->selectedItems().isEmpty());
    mouse(QEvent::GraphicsSceneMouseRelease, QPointF(300, 300), Qt::NoModifier);
}

void tst_SheetView::rubberBandHandsOnRoutes()
{
    mSheet->updateGraphics();
    QList<QList<Route *>> emitted;
    // The signal passes its list by reference; the lambda stores a copy, which stays valid after
    // the emission.
    connect(mSheet.get(), &Sheet::routesSelected, this, [&emitted](QList<Route *> &routes) { emitted << routes; });
    // Over both routes and waypoint B.
    mouse(QEvent::GraphicsSceneMousePress, QPointF(20, 20));
    mouse(QEvent::GraphicsSceneMouseMove, QPointF(280, 280));
    mouse(QEvent::GraphicsSceneMouseRelease, QPointF(280, 280));
    // One band gives one emission, however many routes it covers and however often the mouse moved
    // before the release.
    QCOMPARE(emitted.size(), 1);
    const QList<Route *> routes = emitted.first();
    QCOMPARE(routes.size(), 2);
    QVERIFY(routes.contains(mQuadrant->route(QStringLiteral("AB"))));
    QVERIFY(routes.contains(mQuadrant->route(QStringLiteral("BC"))));
    // A band over a waypoint only hands on nothing.
    mSheet->clearSelection();
    mouse(QEvent::GraphicsSceneMousePress, QPointF(390, 390));
    mouse(QEvent::GraphicsSceneMouseMove, QPointF(410, 410));
    mouse(QEvent::GraphicsSceneMouseRelease, QPointF(410, 410));
    // Still one: with no route under the band the signal is not emitted at all, not even with an
    // empty list.
    QCOMPARE(emitted.size(), 1);
}

// The view opens on the middle of the network, also where an item stood far off while loading,
// and keeps it there when the window's size changes, until the user scrolls.
void tst_SheetView::networkCentred()
{
    // An item that stood far off while the network was loading, and left.
    QGraphicsRectItem *stray = mSheet->addRect(-1500, -900, 10, 10);
    // Without a fixed rectangle a QGraphicsScene enlarges its scene rect for new items and does
    // not shrink it when they leave. The middle of the scene rect is therefore far from the
    // network after this.
    QVERIFY(mSheet->sceneRect().contains(QPointF(-1495, -895)));
    mSheet->removeItem(stray);
    // removeItem() hands the item back to the caller, so it has to be deleted here.
    delete stray;
    mSheet->updateGraphics();
    // Taken from the items present now, which leaves the enlarged scene rect out of the
    // calculation.
    const QPointF middle = mSheet->itemsBoundingRect().center();
    // A lambda, so that every use maps the viewport's middle afresh and repeated checks see the
    // current position.
    auto shown = [this] { return mView->mapToScene(mView->viewport()->rect().center()); };
    // Two scene units of tolerance absorb the rounding to whole pixels and scroll bar steps.
    auto near = [](QPointF a, QPointF b) { return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2; };
    mView->resize(450, 420);
    mView->show();
    QVERIFY(QTest::qWaitForWindowExposed(mView.get(), ZavTest::hangBoundMs()));
    ZAV_TRY_VERIFY2(near(shown(), middle), qPrintable(QStringLiteral("(%1, %2) shown, (%3, %4) the middle")
                                                      .arg(shown().x()).arg(shown().y()).arg(middle.x()).arg(middle.y())));
    mView->resize(700, 500);
    ZAV_TRY_VERIFY2(near(shown(), middle), qPrintable(QStringLiteral("(%1, %2) shown after a resize, (%3, %4) the middle")
                                                      .arg(shown().x()).arg(shown().y()).arg(middle.x()).arg(middle.y())));
    // Scrolled by the user: the place stays.
    mView->resize(400, 400);
    ZAV_TRY_VERIFY(near(shown(), middle));
    // Without a scroll range the action below would move nothing and the test would prove nothing.
    QVERIFY(mView->horizontalScrollBar()->maximum() > mView->horizontalScrollBar()->minimum());
    // triggerAction() also emits actionTriggered, as scrolling by hand does; setValue() would
    // report the new value alone.
    mView->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QVERIFY(!near(shown(), middle));
    mView->resize(410, 405);
    // Even an explicit request to centre leaves the place alone once the user has scrolled.
    mView->centreNetwork();
    QVERIFY(!near(shown(), middle));
}

// The step's factor changes with repetition: 1.1 for the first step in, 1.2 for the second, so the
// scale is 1.32. The step out that follows multiplies by 0.9 and gives 1.188. zoomFactor() reports
// this last multiplier, not the scale.
void tst_SheetView::zoomSteps()
{
    mView->zoomIn();
    QCOMPARE(mView->transform().m11(), 1.1);
    mView->zoomIn();
    QVERIFY(qFuzzyCompare(mView->transform().m11(), 1.1 * 1.2));
    mView->zoomOut();
    QVERIFY(qFuzzyCompare(mView->transform().m11(), 1.1 * 1.2 * 0.9));
    QVERIFY(qFuzzyCompare(mView->zoomFactor(), 0.9));
}

// From scale 1, twenty steps in and nine steps out take effect, and one more in either direction
// changes nothing.
void tst_SheetView::zoomLimits()
{
    for (int i = 0; i < 20; ++i) {
        const double before = mView->transform().m11();
        mView->zoomIn();
        QVERIFY2(mView->transform().m11() > before, qPrintable(QString::number(i)));
    }
    double before = mView->transform().m11();
    mView->zoomIn();
    QCOMPARE(mView->transform().m11(), before);

    // The steps out are counted from an unscaled view, so a second one is opened on the same
    // sheet; mView stands at its upper limit by now.
    View fresh(mSheet.get());
    for (int i = 0; i < 9; ++i) {
        const double was = fresh.transform().m11();
        fresh.zoomOut();
        QVERIFY2(fresh.transform().m11() < was, qPrintable(QString::number(i)));
    }
    before = fresh.transform().m11();
    fresh.zoomOut();
    QCOMPARE(fresh.transform().m11(), before);
}

void tst_SheetView::wheel()
{
    // A sheet far larger than the view gives the wheel room to scroll, so the unchanged scroll bar
    // below shows that a plain wheel turn is ignored.
    mSheet->setSceneRect(0, 0, 5000, 5000);
    mView->resize(400, 400);
    mView->show();
    QWheelEvent plain(QPointF(100, 100), mView->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    const int scrolled = mView->verticalScrollBar()->value();
    QCoreApplication::sendEvent(mView->viewport(), &plain);
    QCOMPARE(mView->verticalScrollBar()->value(), scrolled);
    QCOMPARE(mView->transform().m11(), 1.0);

    QWheelEvent ctrl(QPointF(100, 100), mView->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, 120),
                     Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(mView->viewport(), &ctrl);
    // One notch of 120 multiplies the scale by the cube root of 2, about 1.26, so three notches
    // double it.
    QVERIFY(qFuzzyCompare(mView->transform().m11(), std::pow(2.0, 1.0 / 3.0)));
    // Near the upper limit a step that would pass 100 is refused.
    mView->setTransform(QTransform::fromScale(90, 90));
    // 90 x 1.26 is about 113, so the step is dropped entirely; the scale stays at 90 and is not
    // set to 100.
    QCoreApplication::sendEvent(mView->viewport(), &ctrl);
    QCOMPARE(mView->transform().m11(), 90.0);
    mView->setTransform(QTransform::fromScale(0.08, 0.08));
    QWheelEvent down(QPointF(100, 100), mView->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    // A notch down by the same factor would give about 0.063, which is refused in the same way.
    QCoreApplication::sendEvent(mView->viewport(), &down);
    QCOMPARE(mView->transform().m11(), 0.08);
}

void tst_SheetView::contextMenu_data()
{
    // The position of the chosen action in the menu, so the order of the menu's entries matters to
    // these rows.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("call");
    QTest::newRow("new waypoint at the clicked point") << 0 << "addWaypoint:30,40";
    QTest::newRow("new route") << 1 << "addRoute:";
}

void tst_SheetView::contextMenu()
{
    QFETCH(int, choice);
    QFETCH(QString, call);
    QStringList texts;
    // Takes the place of showing the menu: it notes the texts on offer and returns the chosen
    // action as if it had been clicked.
    TrafolenHooks::setMenuRunner([&](QMenu &menu, const QPoint &) -> QAction * {
        for (QAction *action : menu.actions())
            texts << action->text();
        return menu.actions().at(choice);
    });
    mView->resize(400, 400);
    mView->setSceneRect(0, 0, 400, 400);
    // The event carries viewport pixels, so the scene point is converted first; the view has to
    // convert it back to (30, 40) for the new waypoint.
    const QPoint at = mView->mapFromScene(QPointF(30, 40));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, mView->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(mView->viewport(), &event);
    QCOMPARE(texts, (QStringList{"PGM2837", "PGM2838"}));
    QCOMPARE(mView->contextPoint(), QPoint(30, 40));
    // The waypoint call carries the clicked point, the route call none.
    QCOMPARE(mDialog->calls(), QStringList{call});
}

void tst_SheetView::itemsLeaveBeforeReload()
{
    // Fills the sheet first, as an empty one would pass the checks below without the store doing
    // anything.
    mSheet->updateGraphics();
    QVERIFY(!mSheet->items().isEmpty());
    // The store clears its companies (deleting the items' objects): the sheet lets go first.
    mStore->clearCompanies();
    QVERIFY(mSheet->items().isEmpty());
    // The background leaves with the network items, and the sheet gives no pointer to it any more.
    QVERIFY(!mSheet->backgroundItem());
}

QTEST_MAIN(tst_SheetView)
#include "tst_sheetview.moc"
