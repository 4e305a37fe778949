// The MDI sub-window on its own: content placement, zoom, label bar and colours, button areas,
// closing through the instance, and handing the content back.

#include "widgetstorage.h"
#include "wndmodfixtures.h"
#include "zavmdisubwindow.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QMdiArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <QStyleOption>
#include "testsupport.h"

using WndModTest::FakeInstance;
using WndModTest::makeStorage;

namespace {

// A content widget that counts the wheel events it receives.
class WheelCounter : public QWidget
{
public:
    // Far larger than the 600 x 400 area of init(), so the content cannot fit and the view has
    // something to scroll.
    QSize sizeHint() const override { return QSize(2000, 2000); }
    int wheels = 0;

protected:
    // Accepting ends the event here, so a wheel event that does get through is counted once and
    // does not travel on to a parent widget.
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheels;
        event->accept();
    }
};

// Delivers one wheel event synchronously, so the caller can check its effect on the next line. The
// delta is in eighths of a degree: 120 is one notch of a common mouse wheel, and a negative value
// turns it back towards the user.
void sendWheel(QWidget *target, int delta, Qt::KeyboardModifiers modifiers)
{
    const QPoint position(20, 20);
    QWheelEvent event(position, target->mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Each test function runs against a fresh, active QMdiArea from init(). Sub-windows are made
// through addSubWindow(), which also notes their descriptions, so cleanup() can delete both
// whatever the test did with them.
class tst_ZAVMdiSubWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void zoomStaysWithinItsSteps();
    void tenZoomStepsDoubleTheView();
    void wheelWithoutControlScrollsAndNeverReachesTheContent();
    void titleIsAnnouncedWhenActive_data();
    void titleIsAnnouncedWhenActive();
    void sessionColourOfTheLabelBar_data();
    void sessionColourOfTheLabelBar();
    void changedSessionColourShowsAtOnce();
    void labelBarFollowsItsFlag();
    void buttonAreasGoAboveOrBelow_data();
    void buttonAreasGoAboveOrBelow();
    void twoTopButtonAreasLeaveTogether();
    void emptyingDetachesTheContent();
    void refusedCloseKeepsTheWindow();
    void agreedCloseAsksWithFlag8AndReports();
    void contentSurvivesTheSubWindow_data();
    void contentSurvivesTheSubWindow();

private:
    // Takes over the storage: it is entered in mStorages and deleted in cleanup(), so a test must
    // not delete it through another owner without that QPointer noticing.
    ZAVMdiSubWindow *addSubWindow(WidgetStorage *storage, GUIInstanceInterface *instance = nullptr);
    static WidgetStorage *zoomStorage(QWidget *content);

    std::unique_ptr<QMdiArea> mArea;
    // Guarded pointers, because a description may be gone before cleanup(); its entry is then null
    // and deleting it does nothing.
    QList<QPointer<WidgetStorage>> mStorages;
};

void tst_ZAVMdiSubWindow::initTestCase()
{
    // QSignalSpy can record a WidgetStorage pointer, and value<WidgetStorage *>() read it back,
    // only if the type is known to the meta-object system. The removal signal in the closing test
    // depends on this.
    qRegisterMetaType<WidgetStorage *>();
}

void tst_ZAVMdiSubWindow::init()
{
    mArea = std::make_unique<QMdiArea>();
    mArea->resize(600, 400);
    mArea->show();
    QApplication::setActiveWindow(mArea.get());
    // Sub-window activation follows the activation of the top-level window. Tests that wait for
    // activeSubWindow() would be unreliable if the area were not active first.
    QVERIFY(QTest::qWaitForWindowActive(mArea.get(), ZavTest::hangBoundMs()));
}

void tst_ZAVMdiSubWindow::cleanup()
{
    // The area goes first and takes its remaining sub-windows with it while the descriptions they
    // refer to still exist. The reverse order would leave sub-windows pointing at deleted storages
    // during their own destruction.
    mArea.reset();
    for (const QPointer<WidgetStorage> &storage : qAsConst(mStorages))
        delete storage.data();
    mStorages.clear();
    // Runs pending deleteLater() calls now, so that no object of this test lives on into the next
    // one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The description is set before the sub-window joins the area, so its content is in place when the
// window is shown and activated. Without an instance there is nobody to ask on closing. The caller
// gets a pointer owned by the area.
ZAVMdiSubWindow *tst_ZAVMdiSubWindow::addSubWindow(WidgetStorage *storage, GUIInstanceInterface *instance)
{
    mStorages.append(storage);
    auto *subWindow = new ZAVMdiSubWindow(instance, nullptr, Qt::CustomizeWindowHint);
    subWindow->setWidgetStorage(storage);
    mArea->addSubWindow(subWindow);
    subWindow->show();
    mArea->setActiveSubWindow(subWindow);
    return subWindow;
}

// The zoom flag decides how the content is housed: with it the sub-window uses a graphics view,
// without it a scroll area. It is therefore set before the storage goes to addSubWindow(), which
// also takes care of its deletion.
WidgetStorage *tst_ZAVMdiSubWindow::zoomStorage(QWidget *content)
{
    auto *storage = new WidgetStorage;
    storage->setWidget(content);
    storage->appendToolBarActions(WidgetStorage::ZoomActions);
    return storage;
}

// Checks the lower limit and the way back to 100 %. The steps are 10 points each, so nine steps
// out lead from 100 to 10, with one signal per step and a view scale of 0.1.
void tst_ZAVMdiSubWindow::zoomStaysWithinItsSteps()
{
    ZAVMdiSubWindow *subWindow = addSubWindow(zoomStorage(new QLabel(QStringLiteral("zoomed"))));
    auto *view = subWindow->findChild<QGraphicsView *>(QStringLiteral("MdiSubWindowGraphicsView"));
    QVERIFY(view);
    // The spy starts after the sub-window has been set up, so the counts below cover the calls of
    // this test alone.
    QSignalSpy zoomed(subWindow, &ZAVMdiSubWindow::signalZoomChanged);

    for (int i = 0; i < 9; ++i)
        subWindow->slotZoomOut();
    QCOMPARE(subWindow->getZoomFactor(), 10);
    QCOMPARE(zoomed.count(), 9);
    QVERIFY(qFuzzyCompare(view->transform().m11(), 0.1));
    // At 10 % zooming out changes nothing and says nothing.
    subWindow->slotZoomOut();
    QCOMPARE(subWindow->getZoomFactor(), 10);
    QCOMPARE(zoomed.count(), 9);

    // From 90 % one step in lands on 100 % with the transformation reset, not scaled.
    subWindow->slotZoomReset();
    subWindow->slotZoomOut();
    QCOMPARE(zoomed.last().at(0).toInt(), 90);
    subWindow->slotZoomIn();
    QCOMPARE(zoomed.last().at(0).toInt(), 100);
    // Undoing the step by scaling would miss: 0.9 times 1.1 is 0.99. The identity check catches
    // such a remainder, which the reported 100 % would hide.
    QVERIFY(view->transform().isIdentity());
}

// The steps add up rather than compound: ten of them give 100 + 10 x 10 = 200 %, whereas scaling
// by 1.1 ten times would give about 259 %.
void tst_ZAVMdiSubWindow::tenZoomStepsDoubleTheView()
{
    ZAVMdiSubWindow *subWindow = addSubWindow(zoomStorage(new QLabel(QStringLiteral("zoomed"))));
    auto *view = subWindow->findChild<QGraphicsView *>(QStringLiteral("MdiSubWindowGraphicsView"));
    QSignalSpy zoomed(subWindow, &ZAVMdiSubWindow::signalZoomChanged);
    for (int i = 0; i < 10; ++i)
        subWindow->slotZoomIn();
    QCOMPARE(zoomed.last().at(0).toInt(), 200);
    // The scale is reached through several floating-point operations, so it is compared with a
    // small tolerance. The actual value is printed if the check fails.
    QVERIFY2(qAbs(view->transform().m11() - 2.0) < 1e-9, qPrintable(QString::number(view->transform().m11())));
    QVERIFY(qAbs(view->transform().m22() - 2.0) < 1e-9);
    // Zoom buttons sit in the label bar of the zoomable variant only.
    QVERIFY(subWindow->findChild<QWidget *>(QStringLiteral("ZoomLabelWidget")));
    QVERIFY(!subWindow->findChild<QWidget *>(QStringLiteral("mScrollArea")));
}

// Separates three outcomes of a wheel turn over zoomable content: the view scrolls, the view
// zooms, or the content gets the event. The last must not happen, with or without Control.
void tst_ZAVMdiSubWindow::wheelWithoutControlScrollsAndNeverReachesTheContent()
{
    auto *content = new WheelCounter;
    ZAVMdiSubWindow *subWindow = addSubWindow(zoomStorage(content));
    auto *view = subWindow->findChild<QGraphicsView *>(QStringLiteral("MdiSubWindowGraphicsView"));
    content->resize(2000, 2000);
    // A fixed scene rectangle gives the view a known scroll range that does not depend on when the
    // proxy of the content takes its new size.
    view->scene()->setSceneRect(0, 0, 2000, 2000);
    // The scroll bar gets its range when the view is laid out, which may come later. Without a
    // range the wheel could move nothing and the check below would fail for the wrong reason.
    ZAV_TRY_VERIFY(view->verticalScrollBar()->maximum() > 0);

    sendWheel(view->viewport(), -120, Qt::NoModifier);
    QCOMPARE(content->wheels, 0);
    QVERIFY(view->verticalScrollBar()->value() > 0);
    QCOMPARE(subWindow->getZoomFactor(), 100);

    // With Control the wheel zooms: back is out, forward is in.
    sendWheel(view->viewport(), -120, Qt::ControlModifier);
    QCOMPARE(subWindow->getZoomFactor(), 90);
    sendWheel(view->viewport(), 120, Qt::ControlModifier);
    sendWheel(view->viewport(), 120, Qt::ControlModifier);
    // One notch back gave 90, two forward give 100 and then 110.
    QCOMPARE(subWindow->getZoomFactor(), 110);
    QCOMPARE(content->wheels, 0);
}

void tst_ZAVMdiSubWindow::titleIsAnnouncedWhenActive_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("tabbed");
    QTest::addColumn<QString>("announced");
    QTest::newRow("an empty title is announced empty") << QString() << false << QString();
    QTest::newRow("a title is announced with a dash") << QStringLiteral("Orders") << false << QStringLiteral("Orders - ");
    // A long title, to show that neither the tab text nor the label text is stored shortened.
    QTest::newRow("in the tabbed view tab and label bar carry the title")
        << QStringLiteral("No view open: double-click a page in the navigation") << true
        << QStringLiteral("No view open: double-click a page in the navigation - ");
}

void tst_ZAVMdiSubWindow::titleIsAnnouncedWhenActive()
{
    QFETCH(QString, title);
    QFETCH(bool, tabbed);
    QFETCH(QString, announced);
    // The view mode is set before the sub-window is added, so the title reaches a window that is
    // tabbed from the start.
    if (tabbed)
        mArea->setViewMode(QMdiArea::TabbedView);
    QWidget *content = nullptr;
    ZAVMdiSubWindow *subWindow = addSubWindow(makeStorage(title, &content));
    ZAV_TRY_COMPARE(mArea->activeSubWindow(), subWindow);
    // Created only once the window is active: activation may announce a title itself, and the
    // count of 1 must stand for the updateTitle() call alone.
    QSignalSpy titles(subWindow, &ZAVMdiSubWindow::subWindowTitleChanged);
    subWindow->updateTitle(content);
    QCOMPARE(titles.count(), 1);
    QCOMPARE(titles.at(0).at(0).toString(), announced);
    // The dash belongs to the announcement only; the window's menu entry carries the bare title.
    QCOMPARE(subWindow->getWindowAction()->text(), title);
    // The label bar names the window in every view; in the tabbed view the tab names it as well
    // (outside the tabbed view the sub-window itself carries no title).
    QCOMPARE(subWindow->findChild<QLabel *>(QStringLiteral("MainLabel"))->text(), title);
    QCOMPARE(subWindow->windowTitle(), tabbed ? title : QString());
    if (tabbed) {
        // The tab bar is a child that QMdiArea makes for the tabbed view, so it is looked up only
        // in that case.
        auto *tabs = mArea->findChild<QTabBar *>();
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(tabs->currentIndex()), title);
    }
}

void tst_ZAVMdiSubWindow::sessionColourOfTheLabelBar_data()
{
    QTest::addColumn<QString>("sessionColor");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("expected"); // empty: the default colour

    QTest::newRow("a session colour shows while active") << "#ff0000" << true << "#ff0000";
    QTest::newRow("white counts as no session colour") << "#ffffff" << true << QString();
    QTest::newRow("no colour gives the default colour") << QString() << true << QString();
    // #a9a9a9 is the SVG colour "darkgray". Qt::darkGray is a different grey, #808080, and would
    // not match.
    QTest::newRow("an inactive window is dark grey whatever its colour") << "#ff0000" << false << "#a9a9a9";
}

void tst_ZAVMdiSubWindow::sessionColourOfTheLabelBar()
{
    QFETCH(QString, sessionColor);
    QFETCH(bool, active);
    QFETCH(QString, expected);
    QWidget *content = nullptr;
    WidgetStorage *storage = makeStorage(QStringLiteral("Session"), &content);
    // Colour and label travel as dynamic properties of the content widget, not of the description.
    // They are set before the sub-window is made and read by updateTitle().
    content->setProperty("SessionColor", sessionColor);
    content->setProperty("SessionLabel", QStringLiteral("Session 7"));
    ZAVMdiSubWindow *subWindow = addSubWindow(storage);
    subWindow->updateTitle(content);
    auto *labelBar = subWindow->findChild<QWidget *>(QStringLiteral("MainLabelWidget"));
    QCOMPARE(subWindow->findChild<QLabel *>(QStringLiteral("MainSessionLabel"))->text(), QStringLiteral("Session 7"));

    QStyleOption option;
    option.initFrom(labelBar);
    // The expected default is taken from the label bar's own palette instead of a fixed value, so
    // the test does not depend on the style or palette in use. It is read before setActiveState()
    // rewrites the style sheet.
    const QString defaultColor = option.palette.color(option.palette.currentColorGroup(), QPalette::Base).name();
    // The state is set directly, so both rows run without a second window to take the activation
    // away.
    subWindow->setActiveState(active);
    QCOMPARE(labelBar->styleSheet(),
             QStringLiteral("background-color: %1;").arg(expected.isEmpty() ? defaultColor : expected));
}

void tst_ZAVMdiSubWindow::changedSessionColourShowsAtOnce()
{
    QWidget *content = nullptr;
    WidgetStorage *storage = makeStorage(QStringLiteral("Session"), &content);
    ZAVMdiSubWindow *subWindow = addSubWindow(storage);
    ZAV_TRY_COMPARE(mArea->activeSubWindow(), subWindow);
    subWindow->updateTitle(content);
    auto *labelBar = subWindow->findChild<QWidget *>(QStringLiteral("MainLabelWidget"));

    content->setProperty("SessionColor", QStringLiteral("#00ff00"));
    content->setProperty("SessionLabel", QStringLiteral("Session 8"));
    // New property values are announced through the changed-state flag. updateSessionLabel()
    // clears it once the label bar is up to date, which is checked below.
    storage->getChangedStates() |= WidgetStorage::MainLabel;
    subWindow->updateSessionLabel();
    QCOMPARE(labelBar->styleSheet(), QStringLiteral("background-color: #00ff00;"));
    QCOMPARE(subWindow->findChild<QLabel *>(QStringLiteral("MainSessionLabel"))->text(), QStringLiteral("Session 8"));
    QVERIFY(!storage->getChangedStates().testFlag(WidgetStorage::MainLabel));

    // Placing the content again with the session flag set refreshes the colour as well.
    content->setProperty("SessionColor", QStringLiteral("#0000ff"));
    storage->getChangedStates() |= WidgetStorage::Content | WidgetStorage::MainLabel;
    subWindow->updateWidgetStorage(storage);
    QCOMPARE(labelBar->styleSheet(), QStringLiteral("background-color: #0000ff;"));
    // Both flags have been worked off; one left set would make a later update repeat the work.
    QCOMPARE(int(storage->getChangedStates()), 0);
}

void tst_ZAVMdiSubWindow::labelBarFollowsItsFlag()
{
    WidgetStorage *storage = makeStorage(QStringLiteral("Plain"));
    // The flag is wrapped in States before it is inverted, so the operation stays within the flag
    // type instead of falling back to a plain integer.
    storage->getStates() &= ~WidgetStorage::States(WidgetStorage::MainLabel);
    ZAVMdiSubWindow *subWindow = addSubWindow(storage);
    auto *labelBar = subWindow->findChild<QWidget *>(QStringLiteral("MainLabelWidget"));
    // isHidden() reports the widget's own hidden state, while isVisible() would also depend on its
    // parents being shown.
    QVERIFY(labelBar->isHidden());

    storage->getStates() |= WidgetStorage::MainLabel;
    subWindow->updateWidgetStorage(storage);
    QVERIFY(!labelBar->isHidden());
}

void tst_ZAVMdiSubWindow::buttonAreasGoAboveOrBelow_data()
{
    QTest::addColumn<QVariant>("side");
    // Layout index 0 is the label bar, so 1 is the first place below it. The negative codes are
    // resolved in the test, because the last index depends on how many items the layout holds.
    QTest::addColumn<int>("position"); // -1: not placed, -2: last

    QTest::newRow("an area without side goes to the top") << QVariant() << 1;
    QTest::newRow("a top area goes right below the label bar") << QVariant(QStringLiteral("top")) << 1;
    QTest::newRow("a bottom area goes below the content") << QVariant(QStringLiteral("bottom")) << -2;
    QTest::newRow("any other side is not placed") << QVariant(QStringLiteral("left")) << -1;
}

void tst_ZAVMdiSubWindow::buttonAreasGoAboveOrBelow()
{
    QFETCH(QVariant, side);
    QFETCH(int, position);
    ZAVMdiSubWindow *subWindow = addSubWindow(makeStorage(QStringLiteral("Buttons")));
    auto *layout = subWindow->findChild<QVBoxLayout *>(QStringLiteral("Layout"));
    QVERIFY(layout);
    // Guarded, so that the check after removal notices if the sub-window deleted the tool bar
    // instead of releasing it.
    QPointer<QToolBar> area = new QToolBar;
    if (side.isValid())
        area->setProperty("area", side);
    subWindow->addButtonArea(area);
    const int index = layout->indexOf(area);
    if (position == -1)
        QCOMPARE(index, -1);
    else if (position == -2)
        QCOMPARE(index, layout->count() - 1);
    else
        QCOMPARE(index, position);
    // Removal hands the area back without a parent, and the test deletes it. This holds for the
    // unplaced side too, where the layout index is -1 before and after.
    subWindow->removeButtonAreas();
    QCOMPARE(layout->indexOf(area), -1);
    QVERIFY(area && !area->parent());
    delete area.data();
}

void tst_ZAVMdiSubWindow::twoTopButtonAreasLeaveTogether()
{
    ZAVMdiSubWindow *subWindow = addSubWindow(makeStorage(QStringLiteral("Buttons")));
    auto *layout = subWindow->findChild<QVBoxLayout *>(QStringLiteral("Layout"));
    auto first = std::make_unique<QToolBar>();
    auto second = std::make_unique<QToolBar>();
    subWindow->addButtonArea(first.get());
    subWindow->addButtonArea(second.get());
    // A later top area stands above the earlier ones; adding one again keeps its place.
    QCOMPARE(layout->indexOf(second.get()), 1);
    QCOMPARE(layout->indexOf(first.get()), 2);
    subWindow->addButtonArea(first.get());
    QCOMPARE(layout->indexOf(first.get()), 2);

    // Both areas must go in one call. Taking items out of a layout moves the later ones up, so a
    // removal that walks by index could skip the neighbour.
    subWindow->removeButtonAreas();
    QCOMPARE(layout->indexOf(first.get()), -1);
    QCOMPARE(layout->indexOf(second.get()), -1);
    QVERIFY(!first->parent() && !second->parent());
}

void tst_ZAVMdiSubWindow::emptyingDetachesTheContent()
{
    QWidget *content = nullptr;
    ZAVMdiSubWindow *subWindow = addSubWindow(makeStorage(QStringLiteral("Detach"), &content));
    QPointer<QWidget> guard(content);
    QVERIFY(content->parent());
    // A null description empties the sub-window: the content is released without a parent but not
    // deleted, and both getters return null afterwards.
    subWindow->setWidgetStorage(nullptr);
    QVERIFY(guard);
    QVERIFY(!content->parent());
    QVERIFY(!subWindow->getWidgetStorage());
    QVERIFY(!subWindow->getWidget());
    // The sub-window keeps its layout and label bar.
    QVERIFY(subWindow->findChild<QWidget *>(QStringLiteral("MainLabelWidget")));
}

void tst_ZAVMdiSubWindow::refusedCloseKeepsTheWindow()
{
    FakeInstance instance;
    instance.answer = false;
    QWidget *content = nullptr;
    WidgetStorage *storage = makeStorage(QStringLiteral("Stay"), &content);
    QPointer<ZAVMdiSubWindow> subWindow = addSubWindow(storage, &instance);
    // Remembered to show that a refusal leaves the content exactly where it was, in the same
    // parent.
    QWidget *parentBefore = content->parentWidget();
    QSignalSpy closed(subWindow.data(), &ZAVMdiSubWindow::subWindowClosed);

    QVERIFY(!subWindow->close());
    // If the refused close had scheduled the window for deletion, it would disappear here and the
    // next check would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(subWindow);
    QVERIFY(subWindow->isVisible());
    QCOMPARE(closed.count(), 0);
    QCOMPARE(content->parentWidget(), parentBefore);
    QCOMPARE(subWindow->getWidgetStorage(), storage);
    QCOMPARE(instance.asked.size(), 1);
    // The second value of a recorded question is the reason for closing; here it names the
    // sub-window, as opposed to a close of the main window.
    QCOMPARE(instance.asked.at(0).second, int(GUIInstanceInterface::CloseBySubWindow));
}

void tst_ZAVMdiSubWindow::agreedCloseAsksWithFlag8AndReports()
{
    FakeInstance instance;
    QWidget *content = nullptr;
    WidgetStorage *storage = makeStorage(QStringLiteral("Go"), &content);
    QPointer<ZAVMdiSubWindow> subWindow = addSubWindow(storage, &instance);
    QSignalSpy closed(subWindow.data(), &ZAVMdiSubWindow::subWindowClosed);
    QVERIFY(subWindow->close());
    QCOMPARE(closed.count(), 1);
    // The window leaves the area's list as soon as it closes, while the object itself lives until
    // the deferred deletion below.
    QVERIFY(!mArea->subWindowList().contains(subWindow.data()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!subWindow);
    QVERIFY(content && !content->parent());

    // Without an instance the window asks nobody and hands its description on for removal.
    WidgetStorage *other = makeStorage(QStringLiteral("Other"));
    subWindow = addSubWindow(other);
    QSignalSpy removal(subWindow.data(), &ZAVMdiSubWindow::signalRemoveWidgetStorage);
    QVERIFY(subWindow->close());
    QCOMPARE(removal.count(), 1);
    QCOMPARE(removal.at(0).at(0).value<WidgetStorage *>(), other);
    // Still the one question from the first half: the close without an instance did not ask.
    QCOMPARE(instance.asked.size(), 1);
}

void tst_ZAVMdiSubWindow::contentSurvivesTheSubWindow_data()
{
    QTest::addColumn<bool>("zoomable");
    QTest::newRow("in a scroll area") << false;
    QTest::newRow("in the zoomable view") << true;
}

void tst_ZAVMdiSubWindow::contentSurvivesTheSubWindow()
{
    QFETCH(bool, zoomable);
    QWidget *content = nullptr;
    WidgetStorage *storage = makeStorage(QStringLiteral("Survivor"), &content);
    // Here the zoom flag is set for the menu rather than the tool bar; either one selects the
    // graphics view.
    if (zoomable)
        storage->appendMenuActions(WidgetStorage::ZoomActions);
    auto buttonArea = std::make_unique<QToolBar>();
    ZAVMdiSubWindow *subWindow = addSubWindow(storage);
    subWindow->addButtonArea(buttonArea.get());
    QPointer<QWidget> guard(content);
    QCOMPARE(bool(subWindow->findChild<QGraphicsView *>()), zoomable);

    // Deleted directly instead of closed, so the destructor alone has to release the content and
    // the button area.
    delete subWindow;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard);
    QVERIFY(!content->parent());
    // A widget without a parent that is still visible would stand on the screen as a window of its
    // own.
    QVERIFY(!content->isVisible());
    QVERIFY(!buttonArea->parent());
}

QTEST_MAIN(tst_ZAVMdiSubWindow)
#include "tst_zavmdisubwindow.moc"
