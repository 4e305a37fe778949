// The MDI main window of the plug-in host: standard actions, merging of the active window's
// menus, tool bars, docks, status bar and button areas, the title, translations, the about box,
// window settings, and closing through the instances and web browsers.

#include "helpdockwidget.h"
#include "thirdpartynotices.h"
#include "webbrowser.h"
#include "widgetstorage.h"
#include "wndmoddialogs.h"
#include "wndmodfixtures.h"
#include "xkeyboard.h"
#include "zavconfig.h"
#include "zavmdiarea.h"
#include "zavmdisubwindow.h"
#include "zavwindowtemplate.h"

#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QRegularExpression>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>
#include "testsupport.h"

using WndModTest::FakeInstance;
using WndModTest::FakePlugin;
using WndModTest::makeStorage;

namespace {

// A plug-in dock that follows the main window's frame itself.
class ReferenceDock : public QDockWidget
{
    Q_OBJECT

public:
    using QDockWidget::QDockWidget;
    QList<QRect> rects;

public slots:
    void slotOnReferenceRectChanged(QRect rect) { rects.append(rect); }
};

// Object name, else text id, else text; "|" for a separator.
QStringList names(const QList<QAction *> &actions)
{
    QStringList list;
    for (QAction *action : actions) {
        if (action->isSeparator())
            list << QStringLiteral("|");
        else if (!action->objectName().isEmpty())
            list << action->objectName();
        else if (!action->property("PGTID").toString().isEmpty())
            list << action->property("PGTID").toString();
        else
            list << action->text();
    }
    return list;
}

QStatusBar *shownStatusBar(QMainWindow *window)
{
    return window->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly);
}

// The warnings written while it lives (passed on to the handler before it).
class WarningRecorder
{
public:
    WarningRecorder()
    {
        sRecorder = this;
        mPrevious = qInstallMessageHandler(&WarningRecorder::handle);
    }
    ~WarningRecorder()
    {
        qInstallMessageHandler(mPrevious);
        sRecorder = nullptr;
    }
    QStringList warnings;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (!sRecorder)
            return;
        if (type == QtWarningMsg)
            sRecorder->warnings << text;
        if (sRecorder->mPrevious)
            sRecorder->mPrevious(type, context, text);
    }
    static WarningRecorder *sRecorder;
    QtMessageHandler mPrevious = nullptr;
};

WarningRecorder *WarningRecorder::sRecorder = nullptr;

} // namespace

class tst_ZAVWindowTemplate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void standardActions_data();
    void standardActions();
    void windowActionsFollowTheWindowsRole();
    void dockOutWithOneSubWindowStillAsks();
    void utilitiesFollowTheActiveSubWindow();
    void sameActivationChangesNothingButPartialFlagsRunAgain();
    void inactiveMainWindowKeepsItsUtilities();
    void docksAndToolBarsWithSpecialProperties();
    void toolBarsThatDoNotFitStartARow();
    void zoomGetsAStatusBarOfItsOwn();
    void fittedWindowKeepsTheContentsSize_data();
    void fittedWindowKeepsTheContentsSize();
    void contentWithoutSizeHintOpensWithoutWarning();
    void title_data();
    void title();
    void languageChangeTranslatesTextIds();
    void close_data();
    void close();
    void closeAsksAlsoWhenAllSubWindowsAreHidden();
    void closeWithWebBrowserAnsweredNo();
    void closeWithWebBrowsersYesToAll();
    void aboutBoxNamesPluginHostAndLibraries();
    void windowSettingsSavedAndRestored();
    void customLayoutAndItsFallbacks_data();
    void customLayoutAndItsFallbacks();
    void roomTakenComesBackWithItsSize_data();
    void roomTakenComesBackWithItsSize();
    void firstStartFollowsTheFlags_data();
    void firstStartFollowsTheFlags();
    void crashKeepsTheStoredLayout();
    void menuDockNeverComesBackVisible();
    void frameGeometryFollowsMovesNotAHiddenLogo();
    void maximisedSubWindowStaysWholeBesideAWideDock_data();
    void maximisedSubWindowStaysWholeBesideAWideDock();
    void restoredSizeAndPlaceLieOnTheScreen_data();
    void restoredSizeAndPlaceLieOnTheScreen();
    void restoredSizeAndPlaceOnAnXDisplay_data();
    void restoredSizeAndPlaceOnAnXDisplay();
    void keptPlaceComesBackStartAfterStart_data();
    void keptPlaceComesBackStartAfterStart();
    void keptPlaceOnAnXDisplay_data();
    void keptPlaceOnAnXDisplay();
    void placedAtTheScreensCorner();
    void placedAtTheScreensCornerOnAnXDisplay_data();
    void placedAtTheScreensCornerOnAnXDisplay();
    void restoredWindowStaysOnTheScreenAsItsContentsGrow();
    void restoredWindowShrinksToTheScreenWithItsContents();
    void stateKeptOnAWiderScreenOpensInside_data();
    void stateKeptOnAWiderScreenOpensInside();
    void stateKeptOnAWiderScreenOnAnXDisplay_data();
    void stateKeptOnAWiderScreenOnAnXDisplay();
    void floatingDockOfAKeptLayoutStaysAboveItsWindow();
    void floatingDockAboveItsWindowOnAnXDisplay();
    void userResizeKeepsTheWindowsSize_data();
    void userResizeKeepsTheWindowsSize();
    void userResizeOnAnXDisplay_data();
    void userResizeOnAnXDisplay();
    void placeReportedBeforeTheWindowIsOnTheScreen_data();
    void placeReportedBeforeTheWindowIsOnTheScreen();

private:
    ZAVWindowTemplate *createWindow(WidgetStorage *first, GUIInstanceInterface *instance = nullptr, bool show = true);
    WidgetStorage *storage(const QString &title, QWidget **content = nullptr);
    void activate(ZAVWindowTemplate *window, ZAVMdiSubWindow *subWindow);
    ZAVWindowTemplate *windowWithStoredGeometry(const QString &file, const QRect &stored, WidgetStorage **first);

    FakePlugin mPlugin;
    QList<QPointer<ZAVWindowTemplate>> mWindows;
    QList<QPointer<WidgetStorage>> mStorages;
    QTemporaryDir mDir;
};

void tst_ZAVWindowTemplate::initTestCase()
{
    WndModTest::silenceOffscreenNotes();
    qRegisterMetaType<WidgetStorage *>();
    qRegisterMetaType<ZAVMdiSubWindow *>();
    qRegisterMetaType<GUIInstanceInterface *>();
    qRegisterMetaType<ZAVWindowTemplate *>();
    QVERIFY(mDir.isValid());
}

void tst_ZAVWindowTemplate::cleanup()
{
    for (const QPointer<ZAVWindowTemplate> &window : qAsConst(mWindows))
        delete window.data();
    mWindows.clear();
    for (const QPointer<WidgetStorage> &each : qAsConst(mStorages))
        delete each.data();
    mStorages.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WndModInternal::setQuestionPresenter({});
    WndModInternal::setBoxRunner({});
    delete mPlugin.config;
    mPlugin.config = nullptr;
    qApp->setProperty("IsExceptionOccured", QVariant());
}

ZAVWindowTemplate *tst_ZAVWindowTemplate::createWindow(WidgetStorage *first, GUIInstanceInterface *instance, bool show)
{
    auto *window = new ZAVWindowTemplate(instance, &mPlugin, first, nullptr, nullptr, Qt::WindowFlags());
    mWindows.append(window);
    window->resize(900, 700);
    if (!show)
        return window;
    window->show();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()))
        qWarning("window not active");
    return window;
}

WidgetStorage *tst_ZAVWindowTemplate::storage(const QString &title, QWidget **content)
{
    WidgetStorage *created = makeStorage(title, content);
    mStorages.append(created);
    return created;
}

void tst_ZAVWindowTemplate::activate(ZAVWindowTemplate *window, ZAVMdiSubWindow *subWindow)
{
    window->getMdiArea()->setActiveSubWindow(subWindow);
    ZAV_TRY_COMPARE(window->getMdiArea()->activeSubWindow(), subWindow);
}

// A window as the loader makes it where the plug-in's settings (the file named) keep a size and
// place (what saveGeometry stores for a window of that size and place): made, its first
// sub-window added and active; neither restored nor shown yet.
ZAVWindowTemplate *tst_ZAVWindowTemplate::windowWithStoredGeometry(const QString &file, const QRect &stored,
                                                                   WidgetStorage **first)
{
    mPlugin.config = new ZAVConfig(mDir.filePath(file));
    {
        QWidget earlier;
        earlier.setGeometry(stored);
        mPlugin.config->setValue(QStringLiteral("Appearance/MainWindow/Geometry"), earlier.saveGeometry());
    }
    *first = storage(QStringLiteral("A"));
    auto *window = new ZAVWindowTemplate(nullptr, &mPlugin, *first, nullptr, nullptr, Qt::WindowFlags());
    mWindows.append(window);
    activate(window, window->addSubWindow(*first, nullptr));
    return window;
}

// ---------------------------------------------------------------------------------------------

void tst_ZAVWindowTemplate::standardActions_data()
{
    QTest::addColumn<int>("menuFlags");
    QTest::addColumn<int>("toolBarFlags");
    QTest::addColumn<QStringList>("toolBar");   // empty: no window tool bar
    QTest::addColumn<QStringList>("windowMenu"); // below the window-list separator
    QTest::addColumn<bool>("aboutInMenuBar");

    QTest::newRow("default flags: start centre in the menu, about in the menu bar, screenshot in the tool bar")
        << 0x802 << 0x200 << QStringList{"CreateScreenshot"} << QStringList{"ActivateVodevEverer"} << true;
    QTest::newRow("no flags: no window tool bar and only the window-list separator")
        << 0 << 0 << QStringList() << QStringList() << false;
    QTest::newRow("dock in and change active window alone get no separator")
        << 0 << 0x18 << QStringList{"DockIn", "ChangeActiveWindow"} << QStringList() << false;
    QTest::newRow("the search toggle comes first with a separator, the group with one after it")
        << 0 << (0x2000 | 0x1 | 0x200 | 0x400)
        << QStringList{"PGM2859", "|", "CreateInstance", "|", "CreateScreenshot", "mHelpAction"} << QStringList()
        << false;
    QTest::newRow("toggle view closes the first group of the menu, zoom comes last")
        << (0x1 | 0x80 | 0x2 | 0x200 | 0x20000) << 0 << QStringList()
        << QStringList{"CreateInstance", "ToggleView", "|", "ActivateVodevEverer", "CreateScreenshot", "PGM3675"}
        << false;
}

void tst_ZAVWindowTemplate::standardActions()
{
    QFETCH(int, menuFlags);
    QFETCH(int, toolBarFlags);
    QFETCH(QStringList, toolBar);
    QFETCH(QStringList, windowMenu);
    QFETCH(bool, aboutInMenuBar);

    WidgetStorage *first = storage(QStringLiteral("First"));
    first->getMenuActions() = WidgetStorage::ActionFlags(menuFlags);
    first->getToolBarActions() = WidgetStorage::ActionFlags(toolBarFlags);
    ZAVWindowTemplate *window = createWindow(first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    auto *windowToolBar = window->findChild<QToolBar *>(QStringLiteral("WindowToolBar"));
    if (toolBar.isEmpty()) {
        QVERIFY(!windowToolBar);
    } else {
        QVERIFY(windowToolBar);
        QCOMPARE(names(windowToolBar->actions()), toolBar);
    }
    auto *menuBar = window->findChild<QMenuBar *>(QStringLiteral("WindowMenuBar"));
    QVERIFY(menuBar);
    auto *menu = window->findChild<QMenu *>(QStringLiteral("Window Menu"));
    QVERIFY(menu);
    QList<QAction *> entries = menu->actions();
    QVERIFY(!entries.isEmpty() && entries.first()->isSeparator());
    entries.removeFirst();
    QCOMPARE(names(entries), windowMenu);
    QCOMPARE(names(menuBar->actions()).contains(QStringLiteral("AboutKRTAction")), aboutInMenuBar);
    QCOMPARE(window->objectName(), QStringLiteral("content_First"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Fake Plugin"));
}

void tst_ZAVWindowTemplate::windowActionsFollowTheWindowsRole()
{
    WidgetStorage *first = storage(QStringLiteral("First"));
    first->getToolBarActions() = WidgetStorage::ActionFlags(0xFF);
    ZAVWindowTemplate *window = createWindow(first);
    window->addSubWindow(first, nullptr);
    auto action = [window](const char *name) { return window->findChild<QAction *>(QLatin1String(name)); };

    QVERIFY(action("CreateInstance")->isVisible() && action("CreateInstance")->isEnabled());
    QVERIFY(!action("DockIn")->isVisible());
    QVERIFY(action("DockOut")->isVisible());
    QVERIFY(!action("DockOut")->isEnabled());
    QVERIFY(action("ChangeActiveWindow")->isEnabled());
    QCOMPARE(action("ChangeActiveWindow")->menu()->actions().size(), 1);

    window->addSubWindow(storage(QStringLiteral("Second")), nullptr);
    QVERIFY(action("DockOut")->isEnabled());

    window->setIsMainWindow(false);
    QVERIFY(action("DockIn")->isVisible() && action("DockIn")->isEnabled());
    QVERIFY(!action("DockOut")->isVisible());
    for (const char *name : {"CreateInstance", "ChangeActiveWindow", "Cascade", "Tile", "ToggleView"})
        QVERIFY2(!action(name)->isVisible() && !action(name)->isEnabled(), name);
}

void tst_ZAVWindowTemplate::dockOutWithOneSubWindowStillAsks()
{
    FakeInstance instance;
    WidgetStorage *first = storage(QStringLiteral("First"));
    first->getToolBarActions() = WidgetStorage::DockOut;
    ZAVWindowTemplate *window = createWindow(first, &instance);
    ZAVMdiSubWindow *subWindow = window->addSubWindow(first, &instance);
    QSignalSpy out(window, &ZAVWindowTemplate::dockOutWidget);
    QVERIFY(!window->findChild<QAction *>(QStringLiteral("DockOut"))->isEnabled());
    window->dockOut();
    QCOMPARE(out.count(), 1);
    QCOMPARE(out.at(0).at(0).value<ZAVMdiSubWindow *>(), subWindow);
    QCOMPARE(out.at(0).at(1).value<GUIInstanceInterface *>(), &instance);
    QVERIFY(!subWindow->getWindowAction()->isVisible());

    // Dock in asks for it back with the window action shown again.
    QSignalSpy in(window, &ZAVWindowTemplate::dockInWidget);
    window->dockIn();
    QCOMPARE(in.count(), 1);
    QVERIFY(subWindow->getWindowAction()->isVisible());
}

void tst_ZAVWindowTemplate::toolBarsThatDoNotFitStartARow()
{
    // Two tool bars of a description, each about half as wide as the window, beside the
    // window's own bar: no bar hides buttons behind its extension button; a bar that does not
    // fit beside the ones before it starts a row of its own, and in a window wide enough for all
    // they share one row again.
    WidgetStorage *a = storage(QStringLiteral("A"));
    QList<QToolBar *> bars;
    for (const QString &name : {QStringLiteral("first"), QStringLiteral("second")}) {
        auto *bar = new QToolBar(name);
        bar->setObjectName(name);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        for (int i = 1; i <= 5; ++i)
            bar->addAction(QStringLiteral("%1 action number %2").arg(name).arg(i));
        a->appendToolBarToList(bar);
        bars << bar;
    }
    ZAVWindowTemplate *window = createWindow(a);
    ZAVMdiSubWindow *sub = window->addSubWindow(a, nullptr);
    activate(window, sub);
    auto *windowToolBar = window->findChild<QToolBar *>(QStringLiteral("WindowToolBar"));
    QVERIFY(windowToolBar);
    bars << windowToolBar;
    const int together = bars.at(0)->sizeHint().width() + bars.at(1)->sizeHint().width();
    auto whole = [&bars, window]() {
        for (QToolBar *bar : qAsConst(bars)) {
            const auto *extension = bar->findChild<QWidget *>(QStringLiteral("qt_toolbar_ext_button"));
            if ((extension && extension->isVisible()) || bar->geometry().right() >= window->width())
                return false;
        }
        return true;
    };
    window->resize(together - 20, 600);
    ZAV_TRY_VERIFY2(whole(), qPrintable(QStringLiteral("%1 wide").arg(window->width())));
    QVERIFY(bars.at(1)->y() > bars.at(0)->y());

    window->resize(together + windowToolBar->sizeHint().width() + 200, 600);
    ZAV_TRY_VERIFY(whole() && bars.at(1)->y() == bars.at(0)->y() && bars.at(2)->y() == bars.at(0)->y());
}

void tst_ZAVWindowTemplate::utilitiesFollowTheActiveSubWindow()
{
    WidgetStorage *a = storage(QStringLiteral("A"));
    auto *menuA = new QMenu(QStringLiteral("FileA"));
    a->getPtrMenues()->append(menuA);
    auto *toolBarA = new QToolBar(QStringLiteral("tbA"));
    toolBarA->setObjectName(QStringLiteral("tbA"));
    a->appendToolBarToList(toolBarA);
    auto *dockA = new QDockWidget(QStringLiteral("dockA"));
    dockA->setObjectName(QStringLiteral("dockA"));
    a->appendDockWidgetToList(dockA);
    auto *statusA = new QStatusBar;
    a->setStatusBar(statusA);
    auto *buttonsA = new QToolBar;
    a->getPtrButtonAreas()->append(buttonsA);

    WidgetStorage *b = storage(QStringLiteral("B"));
    auto *menuB = new QMenu(QStringLiteral("FileB"));
    b->getPtrMenues()->append(menuB);
    auto *toolBarB = new QToolBar(QStringLiteral("tbB"));
    toolBarB->setObjectName(QStringLiteral("tbB"));
    toolBarB->setProperty("Area", int(Qt::BottomToolBarArea));
    b->appendToolBarToList(toolBarB);
    auto *dockB = new QDockWidget(QStringLiteral("dockB"));
    dockB->setObjectName(QStringLiteral("dockB"));
    dockB->setProperty("Area", int(Qt::RightDockWidgetArea));
    dockB->setProperty("Visible", false);
    b->appendDockWidgetToList(dockB);
    auto *statusB = new QStatusBar;
    b->setStatusBar(statusB);
    auto *buttonsB = new QToolBar;
    b->getPtrButtonAreas()->append(buttonsB);

    ZAVWindowTemplate *window = createWindow(a);
    ZAVMdiSubWindow *subA = window->addSubWindow(a, nullptr);
    ZAVMdiSubWindow *subB = window->addSubWindow(b, nullptr);
    auto *menuBar = window->findChild<QMenuBar *>(QStringLiteral("WindowMenuBar"));
    auto *windowMenu = window->findChild<QMenu *>(QStringLiteral("Window Menu"));
    auto *windowToolBar = window->findChild<QToolBar *>(QStringLiteral("WindowToolBar"));

    activate(window, subA);
    QCOMPARE(window->getCurrentUtilityWindow(), subA);
    QCOMPARE(menuBar->actions().at(0), menuA->menuAction());
    QCOMPARE(menuBar->actions().at(1), windowMenu->menuAction());
    QCOMPARE(names(menuBar->actions()).mid(2), QStringList({"|", "AboutKRTAction"}));
    QCOMPARE(toolBarA->parent(), window);
    QCOMPARE(window->toolBarArea(toolBarA), Qt::TopToolBarArea);
    QCOMPARE(toolBarA->property("Area").toInt(), 4);
    ZAV_TRY_VERIFY(toolBarA->geometry().right() < windowToolBar->geometry().left());
    QCOMPARE(dockA->parent(), window);
    QCOMPARE(window->dockWidgetArea(dockA), Qt::LeftDockWidgetArea);
    QCOMPARE(dockA->property("Area").toInt(), 1);
    QVERIFY(dockA->isVisible());
    QCOMPARE(shownStatusBar(window), statusA);
    QVERIFY(statusA->isVisible());
    QVERIFY(subA->isAncestorOf(buttonsA));
    QVERIFY(window->getMdiArea()->subWindowList().size() == 2);

    activate(window, subB);
    QVERIFY(!menuBar->actions().contains(menuA->menuAction()));
    QCOMPARE(menuBar->actions().at(0), menuB->menuAction());
    QVERIFY(!toolBarA->parent());
    QCOMPARE(window->toolBarArea(toolBarB), Qt::BottomToolBarArea);
    QVERIFY(!dockA->parent());
    QCOMPARE(window->dockWidgetArea(dockB), Qt::RightDockWidgetArea);
    QVERIFY(!dockB->isVisible());
    QCOMPARE(shownStatusBar(window), statusB);
    QVERIFY(subB->isAncestorOf(buttonsB));
    // The plug-in's own status bar left the window and lives on.
    QPointer<QStatusBar> guardA(statusA);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guardA && !statusA->parent());

    // Removing the active sub-window takes all of its utilities out; the next activation brings
    // in those of the other one.
    QPointer<ZAVMdiSubWindow> removed(subB);
    window->removeSubWindow(subB);
    QVERIFY(!toolBarB->parent() && !dockB->parent() && !statusB->parent());
    QVERIFY(!menuBar->actions().contains(menuB->menuAction()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!removed);
    ZAV_TRY_COMPARE(toolBarA->parent(), window);
    QCOMPARE(shownStatusBar(window), statusA);
    QCOMPARE(menuBar->actions().at(0), menuA->menuAction());
}

void tst_ZAVWindowTemplate::sameActivationChangesNothingButPartialFlagsRunAgain()
{
    WidgetStorage *a = storage(QStringLiteral("A"));
    auto *menuA = new QMenu(QStringLiteral("FileA"));
    a->getPtrMenues()->append(menuA);
    ZAVWindowTemplate *window = createWindow(a);
    ZAVMdiSubWindow *subA = window->addSubWindow(a, nullptr);
    activate(window, subA);
    auto *menuBar = window->findChild<QMenuBar *>(QStringLiteral("WindowMenuBar"));
    QVERIFY(menuBar->actions().contains(menuA->menuAction()));

    menuBar->clear();
    window->updateUtilityWidgets(subA);
    QVERIFY(!menuBar->actions().contains(menuA->menuAction()));
    window->updateUtilityWidgets(subA, ZAVWindowTemplate::UpdateMenus);
    QVERIFY(menuBar->actions().contains(menuA->menuAction()));
}

void tst_ZAVWindowTemplate::inactiveMainWindowKeepsItsUtilities()
{
    WidgetStorage *a = storage(QStringLiteral("A"));
    auto *toolBarA = new QToolBar;
    a->appendToolBarToList(toolBarA);
    ZAVWindowTemplate *window = createWindow(a);
    ZAVMdiSubWindow *subA = window->addSubWindow(a, nullptr);
    activate(window, subA);
    QCOMPARE(toolBarA->parent(), window);

    // The MDI area reports no window while another application is active.
    emit window->getMdiArea()->subWindowActivated(nullptr);
    QCOMPARE(toolBarA->parent(), window);
    QCOMPARE(window->getCurrentUtilityWindow(), subA);
    // Called directly, a null window takes everything out.
    window->updateUtilityWidgets(nullptr);
    QVERIFY(!toolBarA->parent());
}

void tst_ZAVWindowTemplate::docksAndToolBarsWithSpecialProperties()
{
    WidgetStorage *a = storage(QStringLiteral("A"));
    auto *following = new ReferenceDock(QStringLiteral("following"));
    following->setProperty("Visible", false);
    following->setProperty("InitDockOutState", true);
    a->appendDockWidgetToList(following);
    auto *misplacedDock = new QDockWidget;
    misplacedDock->setAllowedAreas(Qt::LeftDockWidgetArea);
    misplacedDock->setProperty("Area", int(Qt::RightDockWidgetArea));
    a->appendDockWidgetToList(misplacedDock);
    auto *misplacedBar = new QToolBar;
    misplacedBar->setAllowedAreas(Qt::TopToolBarArea);
    misplacedBar->setProperty("Area", int(Qt::BottomToolBarArea));
    a->appendToolBarToList(misplacedBar);
    auto *applicationBar = new QToolBar;
    applicationBar->setProperty("AddMenusToApplicationMenu", true);
    auto *applicationMenu = new QMenu(applicationBar);
    applicationMenu->setObjectName(QStringLiteral("applicationMenu"));
    a->appendToolBarToList(applicationBar);

    ZAVWindowTemplate *window = createWindow(a);
    activate(window, window->addSubWindow(a, nullptr));
    QCOMPARE(following->parent(), window);
    QVERIFY(!misplacedDock->parent());
    QVERIFY(!misplacedBar->parent());
    QCOMPARE(applicationBar->parent(), window);
    // The plug-in carries the window menu in its own application menu; the menu bar goes.
    auto *windowMenu = window->findChild<QMenu *>(QStringLiteral("Window Menu"));
    QVERIFY(applicationMenu->actions().contains(windowMenu->menuAction()));
    QVERIFY(!window->findChild<QMenuBar *>(QStringLiteral("WindowMenuBar"))->isVisible());

    following->rects.clear();
    window->move(window->pos() + QPoint(15, 10));
    ZAV_TRY_VERIFY(!following->rects.isEmpty());
    QCOMPARE(following->rects.last(), window->frameGeometry());
}

void tst_ZAVWindowTemplate::zoomGetsAStatusBarOfItsOwn()
{
    WidgetStorage *zoom = storage(QStringLiteral("Zoom"));
    zoom->appendToolBarActions(WidgetStorage::ZoomActions);
    zoom->appendMenuActions(WidgetStorage::ZoomActions);
    ZAVWindowTemplate *window = createWindow(zoom);
    ZAVMdiSubWindow *subWindow = window->addSubWindow(zoom, nullptr);
    activate(window, subWindow);

    QPointer<QStatusBar> bar = shownStatusBar(window);
    QVERIFY(bar);
    auto *label = bar->findChild<QLabel *>(QStringLiteral("ZoomStatusLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("<img src=\":/IMAGES/zoom_16.png\" />100%"));

    // The window's zoom actions work on the active sub-window; the label is made once.
    QAction *zoomIn = nullptr;
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->text() == QLatin1String("PGM3674"))
            zoomIn = action;
    }
    QVERIFY(zoomIn);
    zoomIn->trigger();
    QCOMPARE(subWindow->getZoomFactor(), 110);
    QCOMPARE(label->text(), QStringLiteral("<img src=\":/IMAGES/zoom_16.png\" />110%"));
    QCOMPARE(bar->findChildren<QLabel *>(QStringLiteral("ZoomStatusLabel")).size(), 1);

    // The status bar made for the zoom goes with its sub-window.
    window->removeSubWindow(subWindow);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!bar);
}

// A window fitted to its sub-window (as a window-type display opens) is sized to the content's
// size hint before the description's tool bar, status bar and button area join it; what they take
// must not come off the content.
void tst_ZAVWindowTemplate::fittedWindowKeepsTheContentsSize_data()
{
    QTest::addColumn<bool>("toolBar");
    QTest::addColumn<bool>("statusBar");
    QTest::addColumn<bool>("buttonArea");

    QTest::newRow("nothing joins") << false << false << false;
    QTest::newRow("a tool bar") << true << false << false;
    QTest::newRow("a status bar") << false << true << false;
    QTest::newRow("a button area") << false << false << true;
    QTest::newRow("all three") << true << true << true;
}

void tst_ZAVWindowTemplate::fittedWindowKeepsTheContentsSize()
{
    QFETCH(bool, toolBar);
    QFETCH(bool, statusBar);
    QFETCH(bool, buttonArea);

    QWidget *content = nullptr;
    WidgetStorage *fitted = storage(QStringLiteral("Fitted"), &content);
    const QSize hint(420, 160);
    fitted->setSizeHint(hint);
    fitted->setSubWindowState(Qt::WindowMaximized);
    // The states of a window-type display of the session: the defaults without menus, label,
    // stored settings and logo tool bar, fitted to its sub-window; each bar below joins by its flag.
    WidgetStorage::States states = fitted->getStates();
    states &= ~WidgetStorage::States(WidgetStorage::Menus | WidgetStorage::MainLabel | WidgetStorage::SaveWindowSettings
                                     | WidgetStorage::WindowToolBar | WidgetStorage::ToolBars | WidgetStorage::StatusBar
                                     | WidgetStorage::ButtonAreas);
    states |= WidgetStorage::FitWindow;
    auto bar = [](const QString &name) {
        auto *created = new QToolBar;
        created->setObjectName(name);
        created->addAction(QStringLiteral("Action of ") + name);
        return created;
    };
    if (toolBar) {
        states |= WidgetStorage::ToolBars;
        fitted->appendToolBarToList(bar(QStringLiteral("Edit")));
    }
    if (statusBar) {
        states |= WidgetStorage::StatusBar;
        auto *status = new QStatusBar;
        status->addWidget(new QLabel(QStringLiteral("Session")));
        fitted->setStatusBar(status);
    }
    if (buttonArea) {
        states |= WidgetStorage::ButtonAreas;
        fitted->getPtrButtonAreas()->append(bar(QStringLiteral("Keys")));
    }
    fitted->setStates(states);
    // As the loader opens a new window: made hidden, the sub-window added, then shown.
    ZAVWindowTemplate *window = createWindow(fitted, nullptr, false);
    window->setWindowModality(Qt::WindowModal);
    window->addSubWindow(fitted, nullptr);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    QWidget *view = content->parentWidget();
    QVERIFY(view);
    ZAV_TRY_VERIFY2(view->width() >= hint.width() && view->height() >= hint.height(),
                 qPrintable(QStringLiteral("%1 x %2 for the content in a window of %3 x %4")
                                .arg(view->width())
                                .arg(view->height())
                                .arg(window->width())
                                .arg(window->height())));
}

// A window-type display whose content has no layout of its own (its panels placed by the host)
// gives no size hint: its window opens at the size of what it shows, without Qt's warning about
// a least size of (-1,-1).
void tst_ZAVWindowTemplate::contentWithoutSizeHintOpensWithoutWarning()
{
    QWidget *content = nullptr;
    WidgetStorage *fitted = storage(QStringLiteral("Receipt booked"), &content);
    fitted->setSizeHint(QSize());
    fitted->setSubWindowState(Qt::WindowMaximized);
    WidgetStorage::States states = fitted->getStates();
    states &= ~WidgetStorage::States(WidgetStorage::Menus | WidgetStorage::MainLabel | WidgetStorage::SaveWindowSettings
                                     | WidgetStorage::WindowToolBar);
    states |= WidgetStorage::FitWindow;
    fitted->setStates(states);
    QVERIFY(states.testFlag(WidgetStorage::UseSizeHint));
    WarningRecorder recorder;
    ZAVWindowTemplate *window = createWindow(fitted, nullptr, false);
    window->setWindowModality(Qt::WindowModal);
    window->addSubWindow(fitted, nullptr);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    const QStringList negative = recorder.warnings.filter(QStringLiteral("Negative sizes"));
    QVERIFY2(negative.isEmpty(), qPrintable(negative.join(QLatin1Char('\n'))));
    QVERIFY(content->isVisible());
    QVERIFY(window->width() > 0 && window->height() > 0);
}

void tst_ZAVWindowTemplate::title_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected");

    QTest::newRow("an empty title without prefix and suffix gives the plug-in's name alone")
        << QString() << QString() << QString() << "Fake Plugin";
    QTest::newRow("prefix and suffix frame the title") << "Orders" << "P" << "S" << "P Orders S - Fake Plugin";
    QTest::newRow("a title alone") << "Orders" << QString() << QString() << "Orders - Fake Plugin";
    QTest::newRow("a title that is the plug-in's name stands once")
        << "Fake Plugin" << QString() << QString() << "Fake Plugin";
    QTest::newRow("the plug-in's name framed is no repetition")
        << "Fake Plugin" << "P" << QString() << "P Fake Plugin - Fake Plugin";
}

void tst_ZAVWindowTemplate::title()
{
    QFETCH(QString, title);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    WidgetStorage *first = storage(title);
    first->setTitlePrefix(prefix);
    first->setTitleSuffix(suffix);
    ZAVWindowTemplate *window = createWindow(first);
    ZAVMdiSubWindow *subWindow = window->addSubWindow(first, nullptr);
    window->slotUpdateMainWindowTitle(subWindow);
    QCOMPARE(window->windowTitle(), expected);
}

void tst_ZAVWindowTemplate::languageChangeTranslatesTextIds()
{
    WidgetStorage *first = storage(QStringLiteral("First"));
    first->getToolBarActions() = WidgetStorage::ActionFlags(0x2000 | 0x1 | 0x20000);
    auto *pluginBar = new QToolBar;
    QAction *marked = pluginBar->addAction(QStringLiteral("PGM1234"));
    marked->setParent(pluginBar);
    marked->setProperty("PGTID", QStringLiteral("PGM1234"));
    QAction *plain = pluginBar->addAction(QStringLiteral("Plain"));
    plain->setParent(pluginBar);
    pluginBar->setProperty("PGTID", QStringLiteral("PGM4321"));
    first->appendToolBarToList(pluginBar);
    ZAVWindowTemplate *window = createWindow(first);
    activate(window, window->addSubWindow(first, nullptr));
    QCOMPARE(pluginBar->parent(), window);

    WndModTest::MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    ZAV_TRY_COMPARE(window->findChild<QAction *>(QStringLiteral("CreateInstance"))->text(), QStringLiteral("T:PGM2955"));
    QCOMPARE(window->findChild<QMenu *>(QStringLiteral("Window Menu"))->title(), QStringLiteral("T:PGM2975"));
    QCOMPARE(window->findChild<QToolBar *>(QStringLiteral("WindowToolBar"))->windowTitle(), QStringLiteral("T:PGM2975"));
    QCOMPARE(window->findChild<QToolBar *>(QStringLiteral("SearchToolBar"))->windowTitle(), QStringLiteral("T:PGM2859"));
    QCOMPARE(window->findChild<QAction *>(QStringLiteral("AboutKRTAction"))->text(), QStringLiteral("Version 9.8.7 (fake)"));
    QCOMPARE(marked->text(), QStringLiteral("T:PGM1234"));
    QCOMPARE(plain->text(), QStringLiteral("Plain"));
    QCOMPARE(pluginBar->windowTitle(), QStringLiteral("T:PGM4321"));
    QCoreApplication::removeTranslator(&translator);
}

void tst_ZAVWindowTemplate::close_data()
{
    QTest::addColumn<bool>("answerFirst");
    QTest::addColumn<bool>("answerSecond");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<int>("questions");

    QTest::newRow("both instances agree: every window closes") << true << true << 0 << 2;
    QTest::newRow("the first refusal stops the close before the second is asked") << false << true << 2 << 1;
    QTest::newRow("a refusal after an agreement keeps only the refusing window") << true << false << 1 << 2;
}

void tst_ZAVWindowTemplate::close()
{
    QFETCH(bool, answerFirst);
    QFETCH(bool, answerSecond);
    QFETCH(int, remaining);
    QFETCH(int, questions);

    FakeInstance first;
    first.answer = answerFirst;
    FakeInstance second;
    second.answer = answerSecond;
    WidgetStorage *a = storage(QStringLiteral("A"));
    WidgetStorage *b = storage(QStringLiteral("B"));
    QPointer<ZAVWindowTemplate> window = createWindow(a, &first);
    ZAVMdiSubWindow *subA = window->addSubWindow(a, &first);
    window->addSubWindow(b, &second);
    activate(window, subA);
    QSignalSpy allClosed(window.data(), &ZAVWindowTemplate::allSubWindowClosed);

    const bool closed = window->QWidget::close();
    QCOMPARE(closed, remaining == 0);
    QCOMPARE(first.asked.size() + second.asked.size(), questions);
    for (const auto &question : first.asked + second.asked)
        QCOMPARE(question.second, int(GUIInstanceInterface::CloseByMainWindow));
    QCOMPARE(allClosed.count(), remaining == 0 ? 1 : 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (remaining == 0) {
        QVERIFY(!window);
    } else {
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->getMdiArea()->subWindowList().size(), remaining);
    }
}

void tst_ZAVWindowTemplate::closeAsksAlsoWhenAllSubWindowsAreHidden()
{
    FakeInstance instance;
    WidgetStorage *a = storage(QStringLiteral("A"));
    a->getStates() |= WidgetStorage::Hidden;
    QPointer<ZAVWindowTemplate> window = createWindow(a, &instance);
    window->addSubWindow(a, &instance);
    // Nothing current in an active window: the MDI area has deactivated its hidden windows.
    window->getMdiArea()->setActiveSubWindow(nullptr);
    QVERIFY(!window->getMdiArea()->currentSubWindow());
    QSignalSpy allClosed(window.data(), &ZAVWindowTemplate::allSubWindowClosed);
    QVERIFY(window->QWidget::close());
    QCOMPARE(instance.asked.size(), 1);
    QCOMPARE(allClosed.count(), 1);
}

void tst_ZAVWindowTemplate::closeWithWebBrowserAnsweredNo()
{
    FakeInstance instance;
    WidgetStorage *a = storage(QStringLiteral("A"));
    a->getToolBarActions() |= WidgetStorage::WebBrowserAction;
    QPointer<ZAVWindowTemplate> window = createWindow(a, &instance);
    window->addSubWindow(a, &instance);
    QList<ZAVMdiSubWindow *> browsers;
    connect(window.data(), &ZAVWindowTemplate::addWidgetStorageSignal, this,
            [&](WidgetStorage *ws, bool, GUIInstanceInterface *) { browsers << window->addSubWindow(ws, nullptr); });
    window->findChild<QAction *>(QStringLiteral("mWebBrowserAction"))->trigger();
    QCOMPARE(browsers.size(), 1);
    activate(window, browsers.first());

    int questions = 0;
    WndModInternal::setQuestionPresenter([&](QWidget *, const QString &title, const QString &, QMessageBox::StandardButtons buttons) {
        ++questions;
        [&] {
            QCOMPARE(title, QStringLiteral("Zavira Plugin Loader Application"));
            QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No);
        }();
        return QMessageBox::No;
    });
    QVERIFY(!window->QWidget::close());
    QCOMPARE(questions, 1);
    QVERIFY(instance.asked.isEmpty());
    QCOMPARE(window->getMdiArea()->subWindowList().size(), 2);

    // Yes closes only that browser; the main window stays.
    WndModInternal::setQuestionPresenter([&](QWidget *, const QString &, const QString &, QMessageBox::StandardButtons) {
        ++questions;
        return QMessageBox::Yes;
    });
    QPointer<WidgetStorage> browserStorage = browsers.first()->getWidgetStorage();
    QVERIFY(!window->QWidget::close());
    QCOMPARE(questions, 2);
    QVERIFY(instance.asked.isEmpty());
    QCOMPARE(window->getMdiArea()->subWindowList().size(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    QVERIFY(!browserStorage);
    QCOMPARE(int(window->getCloseFlags()), 0);
}

void tst_ZAVWindowTemplate::closeWithWebBrowsersYesToAll()
{
    FakeInstance instance;
    WidgetStorage *a = storage(QStringLiteral("A"));
    a->getToolBarActions() |= WidgetStorage::WebBrowserAction;
    QPointer<ZAVWindowTemplate> window = createWindow(a, &instance);
    window->addSubWindow(a, &instance);
    QList<ZAVMdiSubWindow *> browsers;
    connect(window.data(), &ZAVWindowTemplate::addWidgetStorageSignal, this,
            [&](WidgetStorage *ws, bool, GUIInstanceInterface *) { browsers << window->addSubWindow(ws, nullptr); });
    window->findChild<QAction *>(QStringLiteral("mWebBrowserAction"))->trigger();
    window->findChild<QAction *>(QStringLiteral("mWebBrowserAction"))->trigger();
    QCOMPARE(browsers.size(), 2);
    // The MDI area makes the next window in creation order current when one closes: after the
    // first browser the second, then the plug-in's window.
    activate(window, browsers.at(0));

    int questions = 0;
    WndModInternal::setQuestionPresenter([&](QWidget *, const QString &, const QString &, QMessageBox::StandardButtons) {
        ++questions;
        return QMessageBox::YesToAll;
    });
    QSignalSpy allClosed(window.data(), &ZAVWindowTemplate::allSubWindowClosed);
    window->QWidget::close();
    QCOMPARE(questions, 1);
    QCOMPARE(instance.asked.size(), 1);
    QCOMPARE(instance.asked.at(0).second, 7);
    QCOMPARE(window->getMdiArea()->subWindowList().size(), 0);
    QCOMPARE(allClosed.count(), 1);
}

void tst_ZAVWindowTemplate::aboutBoxNamesPluginHostAndLibraries()
{
    WidgetStorage *first = storage(QStringLiteral("First"));
    ZAVWindowTemplate *window = createWindow(first);
    QString text;
    QString title;
    QStringList buttons;
    QSize icon;
    WndModInternal::setBoxRunner([&](QMessageBox &box) {
        text = box.text();
        title = box.windowTitle();
        icon = box.iconPixmap().size();
        for (QAbstractButton *button : box.buttons())
            buttons << button->text();
    });
    window->findChild<QAction *>(QStringLiteral("AboutKRTAction"))->trigger();

    QCOMPARE(title, QStringLiteral("PGM2973"));
    QVERIFY(buttons.contains(QStringLiteral("PGM2973 Qt")));
    QCOMPARE(icon, QSize(64, 64));
    const QString head = QStringLiteral("<h2>Fake Plugin</h2>KRT2084: Version 9.8.7 (fake)<br><hr>"
                                        "<br><b>Zavira Plugin Loader Application<br></b>KRT2084: %1<br><hr><br>")
                             .arg(WndModInternal::hostVersionText());
    QVERIFY2(text.startsWith(head), qPrintable(text));
    QVERIFY(WndModInternal::hostVersionText().startsWith(QLatin1String("1.6.10.24")));
    for (const QString &library : {QStringLiteral("Qt ") + QString::fromLatin1(qVersion()), QStringLiteral("QtWebKit"),
                                   QStringLiteral("OpenSSL"), QStringLiteral("Xerces-C++"), QStringLiteral("Xalan-C++"),
                                   QStringLiteral("MIT Kerberos"), QStringLiteral("zlib")})
        QVERIFY2(text.contains(QStringLiteral("<hr><br>This product uses ") + library), qPrintable(library));
    // The OpenSSL notice names the version found at run time.
    QVERIFY2(QRegularExpression(QStringLiteral("OpenSSL \\d")).match(text).hasMatch(), qPrintable(text));
}

// ---------------------------------------------------------------------------------------------
// Window settings

void tst_ZAVWindowTemplate::windowSettingsSavedAndRestored()
{
    mPlugin.config = new ZAVConfig(mDir.filePath(QStringLiteral("settings.xml")));
    mPlugin.config->setDefaultGroupPrefix(QStringLiteral("Instances/A"));
    WidgetStorage *a = storage(QStringLiteral("A"));
    ZAVWindowTemplate *window = createWindow(a);
    activate(window, window->addSubWindow(a, nullptr));
    window->resize(640, 480);
    window->toggleView(true);
    window->saveWindowSettings(a);
    QVERIFY(mPlugin.config->contains(QStringLiteral("Instances/A/Appearance/MainWindow/Geometry")));
    QVERIFY(mPlugin.config->contains(QStringLiteral("Instances/A/Appearance/MainWindow/State")));
    QCOMPARE(mPlugin.config->value(QStringLiteral("Instances/A/Appearance/MainWindow/TabbedView")).toBool(), true);

    // A docked-out window keeps its settings under its suffix.
    a->setSettingsSuffix(QStringLiteral("DockOut1"));
    window->saveWindowSettings(a);
    QVERIFY(mPlugin.config->contains(QStringLiteral("Instances/A/Appearance/MainWindowDockOut1/Geometry")));
    a->setSettingsSuffix(QString());

    WidgetStorage *b = storage(QStringLiteral("B"));
    ZAVWindowTemplate *other = createWindow(b);
    other->addSubWindow(b, nullptr);
    other->resize(900, 700);
    other->restoreWindowSettings(b);
    ZAV_TRY_COMPARE(other->size(), QSize(640, 480));
    QCOMPARE(other->getMdiArea()->viewMode(), QMdiArea::TabbedView);
}

void tst_ZAVWindowTemplate::customLayoutAndItsFallbacks_data()
{
    QTest::addColumn<bool>("useCustom");
    QTest::addColumn<bool>("customState");
    QTest::addColumn<bool>("customGeometry");
    QTest::addColumn<int>("dockArea");
    QTest::addColumn<QSize>("size");

    QTest::newRow("custom state without custom geometry: custom state, normal geometry")
        << true << true << false << int(Qt::LeftDockWidgetArea) << QSize(640, 480);
    QTest::newRow("custom layout asked for before one was saved: the normal layout")
        << true << false << false << int(Qt::RightDockWidgetArea) << QSize(640, 480);
    QTest::newRow("custom layout saved but not asked for: the normal layout")
        << false << true << true << int(Qt::RightDockWidgetArea) << QSize(640, 480);
    QTest::newRow("custom layout saved and asked for: custom state and geometry")
        << true << true << true << int(Qt::LeftDockWidgetArea) << QSize(500, 400);
}

void tst_ZAVWindowTemplate::customLayoutAndItsFallbacks()
{
    QFETCH(bool, useCustom);
    QFETCH(bool, customState);
    QFETCH(bool, customGeometry);
    QFETCH(int, dockArea);
    QFETCH(QSize, size);

    mPlugin.config = new ZAVConfig(mDir.filePath(QStringLiteral("custom_%1.xml").arg(QTest::currentDataTag()).remove(' ')));
    mPlugin.config->setDefaultGroupPrefix(QStringLiteral("Instances/A"));
    WidgetStorage *a = storage(QStringLiteral("A"));
    auto *dock = new QDockWidget(QStringLiteral("Layout dock"));
    dock->setObjectName(QStringLiteral("LayoutDock"));
    a->appendDockWidgetToList(dock);
    ZAVWindowTemplate *window = createWindow(a);
    activate(window, window->addSubWindow(a, nullptr));

    // The custom layout: dock left, 500 x 400; the normal one: dock right, 640 x 480.
    window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    window->resize(500, 400);
    ZAV_TRY_COMPARE(window->size(), QSize(500, 400));
    window->slotSaveCustomState(a);
    window->addDockWidget(Qt::RightDockWidgetArea, dock);
    window->resize(640, 480);
    ZAV_TRY_COMPARE(window->size(), QSize(640, 480));
    window->saveWindowSettings(a);
    const QString group = QStringLiteral("Instances/A/Appearance/MainWindow/");
    if (!customState)
        mPlugin.config->remove(group + QStringLiteral("Custom/State"));
    if (!customGeometry)
        mPlugin.config->remove(group + QStringLiteral("Custom/Geometry"));
    mPlugin.config->setValue(group + QStringLiteral("UseCustomLayout"), useCustom);

    window->addDockWidget(Qt::BottomDockWidgetArea, dock);
    window->resize(800, 600);
    window->restoreWindowSettings(a);
    QCOMPARE(int(window->dockWidgetArea(dock)), dockArea);
    ZAV_TRY_COMPARE(window->size(), size);
}

// The room a docked dock made its window grow by is kept with the window's size: restored where
// that size is, not where the size was kept on a screen the window does not take it from (one a
// quarter wider or narrower).
void tst_ZAVWindowTemplate::roomTakenComesBackWithItsSize_data()
{
    QTest::addColumn<int>("keptOnAScreenWide");
    QTest::addColumn<bool>("roomBack");
    QTest::newRow("kept on this screen") << 800 << true;
    QTest::newRow("kept on a screen of 1280") << 1280 << false;
}

void tst_ZAVWindowTemplate::roomTakenComesBackWithItsSize()
{
    QFETCH(int, keptOnAScreenWide);
    QFETCH(bool, roomBack);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().width(), 800);
    mPlugin.config = new ZAVConfig(mDir.filePath(QStringLiteral("room_%1.xml").arg(keptOnAScreenWide)));
    WidgetStorage *a = storage(QStringLiteral("A"));
    auto *dock = new QDockWidget(QStringLiteral("Keys"));
    dock->setObjectName(QStringLiteral("Keys"));
    dock->setWidget(new QWidget(dock));
    a->appendDockWidgetToList(dock);
    ZAVWindowTemplate *window = createWindow(a);
    activate(window, window->addSubWindow(a, nullptr));
    window->addDockWidget(Qt::BottomDockWidgetArea, dock);
    window->resize(600, 500);
    dock->setProperty("RoomTaken", QSize(0, 120));
    window->saveWindowSettings(a);
    const QString key = QStringLiteral("Appearance/MainWindow/Geometry");
    QByteArray geometry = mPlugin.config->value(key).toByteArray();
    // The width of the screen the size was kept on, as the kept geometry has it.
    QDataStream stream(&geometry, QIODevice::ReadWrite);
    QVERIFY(stream.device()->seek(46));
    stream << qint32(keptOnAScreenWide);
    mPlugin.config->setValue(key, geometry);

    dock->setProperty("RoomTaken", QVariant());
    window->restoreWindowSettings(a);
    QCOMPARE(dock->property("RoomTaken").toSize().isValid(), roomBack);
    if (roomBack)
        QCOMPARE(dock->property("RoomTaken").toSize(), QSize(0, 120));
}

void tst_ZAVWindowTemplate::firstStartFollowsTheFlags_data()
{
    QTest::addColumn<int>("states");
    QTest::addColumn<bool>("tabbed");
    QTest::addColumn<bool>("logo");

    QTest::newRow("default flags: sub-window view, logo shown") << 0xE2FE << false << true;
    QTest::newRow("tabbed-view flag without logo flag") << ((0xE2FE | 0x200000) & ~0x200) << true << false;
}

void tst_ZAVWindowTemplate::firstStartFollowsTheFlags()
{
    QFETCH(int, states);
    QFETCH(bool, tabbed);
    QFETCH(bool, logo);
    mPlugin.config = new ZAVConfig(mDir.filePath(QStringLiteral("first_%1.xml").arg(states)));
    WidgetStorage *a = storage(QStringLiteral("A"));
    a->setStates(WidgetStorage::States(states));
    ZAVWindowTemplate *window = createWindow(a);
    window->addSubWindow(a, nullptr);
    window->resize(777, 555);
    ZAV_TRY_COMPARE(window->size(), QSize(777, 555));
    window->restoreWindowSettings(a);
    QCOMPARE(window->size(), QSize(777, 555));
    QCOMPARE(window->getMdiArea()->viewMode() == QMdiArea::TabbedView, tabbed);
    QCOMPARE(window->findChild<QToolBar *>(QStringLiteral("mLogoToolBar"))->isVisible(), logo);
}

void tst_ZAVWindowTemplate::crashKeepsTheStoredLayout()
{
    mPlugin.config = new ZAVConfig(mDir.filePath(QStringLiteral("crash.xml")));
    WidgetStorage *a = storage(QStringLiteral("A"));
    ZAVWindowTemplate *window = createWindow(a);
    window->addSubWindow(a, nullptr);
    qApp->setProperty("IsExceptionOccured", true);
    window->saveWindowSettings(a);
    QVERIFY(!mPlugin.config->contains(QStringLiteral("Appearance/MainWindow/Geometry")));
    window->slotSaveCustomState(a);
    QVERIFY(mPlugin.config->contains(QStringLiteral("Appearance/MainWindow/Custom/Geometry")));

    // Without the settings flag nothing is written at all.
    qApp->setProperty("IsExceptionOccured", QVariant());
    WidgetStorage *b = storage(QStringLiteral("B"));
    b->setSettingsSuffix(QStringLiteral("Other"));
    b->getStates() &= ~WidgetStorage::States(WidgetStorage::SaveWindowSettings);
    window->saveWindowSettings(b);
    window->slotSaveCustomState(b);
    QVERIFY(!mPlugin.config->childGroups().isEmpty());
    QVERIFY(!mPlugin.config->contains(QStringLiteral("Appearance/MainWindowOther/Geometry")));
    QVERIFY(!mPlugin.config->contains(QStringLiteral("Appearance/MainWindowOther/Custom/Geometry")));
}

void tst_ZAVWindowTemplate::menuDockNeverComesBackVisible()
{
    mPlugin.config = new ZAVConfig(mDir.filePath(QStringLiteral("menudock.xml")));
    WidgetStorage *a = storage(QStringLiteral("A"));
    auto *menuDock = new QDockWidget(QStringLiteral("Menu"));
    menuDock->setObjectName(QStringLiteral("MenuDock"));
    a->appendDockWidgetToList(menuDock);
    ZAVWindowTemplate *window = createWindow(a);
    activate(window, window->addSubWindow(a, nullptr));
    ZAV_TRY_VERIFY(menuDock->isVisible());
    window->saveWindowSettings(a);
    window->restoreWindowSettings(a);
    QVERIFY(!menuDock->isVisible());
}

void tst_ZAVWindowTemplate::frameGeometryFollowsMovesNotAHiddenLogo()
{
    WidgetStorage *a = storage(QStringLiteral("A"));
    a->getStates() &= ~WidgetStorage::States(WidgetStorage::WindowToolBar);
    ZAVWindowTemplate *window = createWindow(a);
    window->addSubWindow(a, nullptr);
    auto *logo = window->findChild<QLabel *>(QStringLiteral("mLogo"));
    QVERIFY(logo && logo->isHidden());
    const QPoint before = logo->pos();
    QSignalSpy frames(window, &ZAVWindowTemplate::signalFrameGeometryChanged);
    window->changeDirection(true);
    QCOMPARE(frames.count(), 0);
    window->changeDirection(false);
    QCOMPARE(logo->pos(), before);
    // The logo of the fake plug-in (200 x 50) scales to 96 x 24 and sits on the line at 56.
    QCOMPARE(logo->geometry(), QRect(4, 57 - 24, 96, 24));
    window->move(window->pos() + QPoint(5, 5));
    ZAV_TRY_VERIFY(frames.count() >= 1);
}

void tst_ZAVWindowTemplate::maximisedSubWindowStaysWholeBesideAWideDock_data()
{
    QTest::addColumn<bool>("tabbed");
    QTest::newRow("sub-windows") << false;
    QTest::newRow("tabs") << true;
}

// A dock whose content asks for most of the window's width (a file tree whose columns all read
// whole, say) takes no room that the maximised sub-window needs at least: the sub-window, with
// the scroll bars of its content, stays whole inside the MDI area, at the window's size and
// when the window is made smaller; the dock gives way.
void tst_ZAVWindowTemplate::maximisedSubWindowStaysWholeBesideAWideDock()
{
    QFETCH(bool, tabbed);
    WidgetStorage *a = storage(QStringLiteral("A"));
    auto *dock = new QDockWidget;
    dock->setWidget(new QLabel(QString(150, QLatin1Char('x'))));
    a->appendDockWidgetToList(dock);
    ZAVWindowTemplate *window = createWindow(a, nullptr, false);
    if (tabbed)
        window->getMdiArea()->setViewMode(QMdiArea::TabbedView);
    window->resize(760, 430);
    ZAVMdiSubWindow *subWindow = window->addSubWindow(a, nullptr);
    QVERIFY(subWindow);
    QVERIFY(subWindow->minimumWidth() >= 300);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    for (const QSize &size : {QSize(760, 430), QSize(640, 400)}) {
        window->resize(size);
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents();
        const QRect area = window->getMdiArea()->viewport()->rect();
        QVERIFY2(area.contains(subWindow->geometry()),
                 qPrintable(QStringLiteral("at %1 x %2 the sub-window %3 x %4 lies in an area %5 x %6")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(subWindow->width())
                                .arg(subWindow->height())
                                .arg(area.width())
                                .arg(area.height())));
        QVERIFY(dock->isVisible());
    }
}

namespace {

// The frame of a window, as "WxH at X,Y" with the window's own size.
QString describe(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect available = window->screen()->availableGeometry();
    return QStringLiteral("the window %1x%2, its frame %3x%4 at %5,%6, the screen's available area %7x%8 at %9,%10")
        .arg(window->width()).arg(window->height()).arg(frame.width()).arg(frame.height()).arg(frame.x())
        .arg(frame.y()).arg(available.width()).arg(available.height()).arg(available.x()).arg(available.y());
}

// A window manager put its frame around the window (where one runs); without one there is none.
bool framedAsExpected(const QWidget *window)
{
    return !ZavTest::windowManagerRuns() || window->frameGeometry() != window->geometry();
}

// The X server has taken every request sent so far and the events it answered with are handled.
void syncWithTheXServer()
{
    if (auto *connection = static_cast<xcb_connection_t *>(
            QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("connection")))
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace

// A size and place stored by an earlier session (on a larger screen, with the on-screen keyboard
// beside the window, or before a window manager framed the window) is restored inside the
// screen's available area, frame included: as it was where it fits, else smaller and moved in.
namespace {

// The sizes and places stored, for a screen of 800 x 600.
const QList<QPair<const char *, QRect>> &storedGeometries()
{
    static const QList<QPair<const char *, QRect>> rows{
        {"wider and higher than the screen", QRect(0, 0, 1228, 653)},
        {"its foot where a frame takes the screen's last pixels", QRect(0, 0, 533, 585)},
        {"partly right of and below the screen", QRect(600, 450, 500, 300)},
        {"inside the screen with room for a frame", QRect(100, 80, 500, 300)}};
    return rows;
}

} // namespace

void tst_ZAVWindowTemplate::restoredSizeAndPlaceLieOnTheScreen_data()
{
    QTest::addColumn<QRect>("stored");
    for (const auto &row : storedGeometries())
        QTest::newRow(row.first) << row.second;
}

void tst_ZAVWindowTemplate::restoredSizeAndPlaceLieOnTheScreen()
{
    QFETCH(QRect, stored);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display of its own (restoredSizeAndPlaceOnAnXDisplay)");
    // As the loader opens a window: made, the sub-window added, shown, the settings restored.
    WidgetStorage *a = nullptr;
    ZAVWindowTemplate *window = windowWithStoredGeometry(
        QStringLiteral("restored_%1.xml").arg(QTest::currentDataTag()).remove(' '), stored, &a);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    window->restoreWindowSettings(a);
    const QRect available = window->screen()->availableGeometry();
    QVERIFY(available.contains(stored.topLeft()));
    // Once framed (a window manager may come to it later), the window lies inside the screen.
    auto inside = [window, &available] {
        syncWithTheXServer();
        return framedAsExpected(window) && available.contains(window->frameGeometry());
    };
    QVERIFY2(QTest::qWaitFor(inside, ZavTest::hangBoundMs()), qPrintable(describe(window)));
    const QRect frame = window->frameGeometry();
    const QSize margins = frame.size() - window->size();
    if (QRect(stored.topLeft(), stored.size() + margins).intersected(available) == QRect(stored.topLeft(), stored.size() + margins)) {
        // Where it fits, it is restored as it was.
        QVERIFY2(window->size() == stored.size(), qPrintable(describe(window)));
    } else {
        // Else it takes the room the screen has, no more than it had.
        QCOMPARE(window->size(), stored.size().boundedTo(available.size() - margins));
    }
    QVERIFY2(window->size().width() <= stored.width() && window->size().height() <= stored.height(),
             qPrintable(describe(window)));
}

// A restored window whose contents grow after it came onto the screen (docks of its kept layout
// settling on their least sizes) grows with them and stays inside the screen.
void tst_ZAVWindowTemplate::restoredWindowStaysOnTheScreenAsItsContentsGrow()
{
    const QRect stored(100, 300, 500, 250);
    WidgetStorage *a = nullptr;
    ZAVWindowTemplate *window = windowWithStoredGeometry(QStringLiteral("growing.xml"), stored, &a);
    window->restoreWindowSettings(a);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    const QRect available = window->screen()->availableGeometry();
    ZAV_TRY_VERIFY(available.contains(window->frameGeometry()));
    QCOMPARE(window->geometry().topLeft(), stored.topLeft());
    // A dock that needs most of the screen's height.
    auto *dock = new QDockWidget(QStringLiteral("Grows"), window);
    auto *contents = new QWidget(dock);
    contents->setMinimumSize(100, available.height() - 150);
    dock->setWidget(contents);
    window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    ZAV_TRY_VERIFY(window->height() >= available.height() - 150);
    QVERIFY2(available.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("the window %1x%2 at %3,%4 on a screen of %5x%6")
                            .arg(window->frameGeometry().width()).arg(window->frameGeometry().height())
                            .arg(window->frameGeometry().x()).arg(window->frameGeometry().y())
                            .arg(available.width()).arg(available.height())));
}

// A floating dock of a kept layout, shown before its window came onto the screen under a window
// manager, stays above the window when the user clicks on its title bar or into it.
void tst_ZAVWindowTemplate::floatingDockOfAKeptLayoutStaysAboveItsWindow()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !ZavTest::windowManagerRuns())
        QSKIP("runs on an X display of its own with a window manager (floatingDockAboveItsWindowOnAnXDisplay)");
    WidgetStorage *a = nullptr;
    ZAVWindowTemplate *window = windowWithStoredGeometry(QStringLiteral("floating.xml"), QRect(50, 60, 500, 350), &a);
    auto *dock = new QDockWidget(QStringLiteral("Keys"), window);
    dock->setObjectName(QStringLiteral("FloatingKeys"));
    dock->setWidget(new QWidget(dock));
    window->addDockWidget(Qt::RightDockWidgetArea, dock);
    // As a kept layout brings it back: floating, shown before the window.
    dock->setFloating(true);
    dock->setGeometry(300, 200, 200, 150);
    dock->show();
    QVERIFY(QTest::qWaitForWindowExposed(dock, ZavTest::hangBoundMs()));
    window->restoreWindowSettings(a);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    ZAV_TRY_VERIFY((syncWithTheXServer(), framedAsExpected(window)));
    auto dockAbove = [&] {
        syncWithTheXServer();
        const QList<quint32> ids = ZavTest::xStackingOrder();
        const int windowAt = ids.indexOf(quint32(window->winId()));
        const int dockAt = ids.indexOf(quint32(dock->winId()));
        return windowAt >= 0 && dockAt > windowAt;
    };
    ZAV_TRY_VERIFY(dockAbove());
    // A click on the window's title bar: the window manager raises the window and the program
    // hears nothing of it. The window manager keeps the dock above it as the window's own.
    const QPoint title(window->geometry().center().x(), window->geometry().top() - window->windowHandle()->frameMargins().top() / 2);
    QVERIFY(ZavTest::xClickAt(title));
    QVERIFY(ZavTest::waitForTheWindowManager());
    QVERIFY2(dockAbove(), "a click on the title bar put the floating dock under its window");
    // A click into the window, where the dock does not cover it. The window manager raises the
    // window before the program gets the press.
    struct Presses : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::MouseButtonPress ? 1 : 0;
            return false;
        }
    } presses;
    window->windowHandle()->installEventFilter(&presses);
    QVERIFY(ZavTest::xClickAt(window->mapToGlobal(QPoint(20, window->height() / 2))));
    ZAV_TRY_VERIFY(presses.count > 0);
    QVERIFY2(QTest::qWaitFor(dockAbove, ZavTest::hangBoundMs()), "the floating dock went under its window");
    window->windowHandle()->removeEventFilter(&presses);
}

void tst_ZAVWindowTemplate::floatingDockAboveItsWindowOnAnXDisplay()
{
    bool skipped = false;
    const QString said = ZavTest::runOnAVirtualDisplay(QStringLiteral("floatingDockOfAKeptLayoutStaysAboveItsWindow"),
                                                       &skipped, QSize(800, 600), true);
    if (skipped)
        QSKIP(qPrintable(said));
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

// A restored window that its least size kept higher than the screen (docks not settled yet) takes
// the screen's room once its least size shrinks.
void tst_ZAVWindowTemplate::restoredWindowShrinksToTheScreenWithItsContents()
{
    WidgetStorage *a = nullptr;
    ZAVWindowTemplate *window = windowWithStoredGeometry(QStringLiteral("shrinking.xml"), QRect(0, 0, 500, 700), &a);
    auto *dock = new QDockWidget(QStringLiteral("Settles"), window);
    auto *contents = new QWidget(dock);
    contents->setMinimumSize(100, 680);
    dock->setWidget(contents);
    window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    window->restoreWindowSettings(a);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    const QRect available = window->screen()->availableGeometry();
    ZAV_TRY_VERIFY(window->height() >= 680);
    contents->setMinimumSize(100, 100);
    ZAV_TRY_VERIFY(available.contains(window->frameGeometry()));
}

// A size, place and layout kept on a screen of 1280 px with a dock docked at the window's foot
// (an on-screen keyboard), the window opened on 800 x 600: the kept size is not taken (the
// screen's width differs by more than a quarter), the dock comes back docked, and the window
// opens inside the screen's available area, frame included, no smaller than its least size;
// also where the dock makes it higher than the screen for a moment and settles on a smaller
// least size after the window came onto the screen.
void tst_ZAVWindowTemplate::stateKeptOnAWiderScreenOpensInside_data()
{
    QTest::addColumn<bool>("settles");
    QTest::addColumn<bool>("shownFirst");
    QTest::newRow("the dock's least size fits the screen") << false << false;
    QTest::newRow("the dock settles on a smaller least size once shown") << true << false;
    QTest::newRow("restored into the window shown larger than the screen") << false << true;
}

void tst_ZAVWindowTemplate::stateKeptOnAWiderScreenOpensInside()
{
    QFETCH(bool, settles);
    QFETCH(bool, shownFirst);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display of its own (stateKeptOnAWiderScreenOnAnXDisplay)");
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(800, 600));
    mPlugin.config = new ZAVConfig(mDir.filePath(QStringLiteral("wider_%1_%2.xml").arg(settles).arg(shownFirst)));
    WidgetStorage *a = storage(QStringLiteral("A"));
    // The dock as the session makes it for each window: its contents with their least height.
    QWidget *contents = nullptr;
    auto windowWithDock = [&] {
        auto *window = new ZAVWindowTemplate(nullptr, &mPlugin, a, nullptr, nullptr, Qt::WindowFlags());
        mWindows.append(window);
        activate(window, window->addSubWindow(a, nullptr));
        auto *dock = new QDockWidget(QStringLiteral("Keys"), window);
        dock->setObjectName(QStringLiteral("Keys"));
        contents = new QWidget(dock);
        contents->setMinimumSize(400, 200);
        dock->setWidget(contents);
        window->addDockWidget(Qt::BottomDockWidgetArea, dock);
        return window;
    };
    {
        // The session before, on the larger screen: the window 1003 x 700 at 100,50 with the dock
        // docked, grown by 180 px for it.
        ZAVWindowTemplate *kept = windowWithDock();
        kept->setGeometry(100, 50, 1003, 700);
        kept->findChild<QDockWidget *>(QStringLiteral("Keys"))->setProperty("RoomTaken", QSize(0, 180));
        kept->saveWindowSettings(a);
        delete kept;
    }
    const QString key = QStringLiteral("Appearance/MainWindow/Geometry");
    QByteArray geometry = mPlugin.config->value(key).toByteArray();
    // The width of the screen the size was kept on, as the kept geometry has it.
    QDataStream stream(&geometry, QIODevice::ReadWrite);
    QVERIFY(stream.device()->seek(46));
    stream << qint32(1280);
    mPlugin.config->setValue(key, geometry);

    // As the loader opens the window: made, the sub-window added, the settings restored, shown.
    // Or the kept layout asked for again by the plug-in, in a window shown at a size the program
    // gave it.
    ZAVWindowTemplate *window = windowWithDock();
    if (settles)
        contents->setMinimumSize(400, available.height());
    if (shownFirst) {
        window->resize(900, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    }
    window->restoreWindowSettings(a);
    QDockWidget *dock = window->findChild<QDockWidget *>(QStringLiteral("Keys"));
    QVERIFY(!dock->isFloating() && !dock->isHidden());
    QVERIFY(!dock->property("RoomTaken").isValid());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    QVERIFY(QTest::qWaitFor([window] { syncWithTheXServer(); return framedAsExpected(window); }, ZavTest::hangBoundMs()));
    if (settles) {
        ZAV_TRY_VERIFY(window->minimumHeight() > available.height());
        contents->setMinimumSize(400, 200);
    }
    auto inside = [&] {
        syncWithTheXServer();
        window->layout()->activate();
        return available.contains(window->windowHandle()->frameGeometry()) && window->width() >= window->minimumWidth()
               && window->height() >= window->minimumHeight() && window->minimumHeight() < available.height();
    };
    QVERIFY2(QTest::qWaitFor(inside, ZavTest::hangBoundMs()),
             qPrintable(describe(window) + QStringLiteral(", least %1x%2").arg(window->minimumWidth())
                                               .arg(window->minimumHeight())));
}

void tst_ZAVWindowTemplate::stateKeptOnAWiderScreenOnAnXDisplay_data()
{
    QTest::addColumn<bool>("withManager");
    QTest::newRow("800 x 600 without window manager") << false;
    QTest::newRow("800 x 600 with openbox") << true;
}

void tst_ZAVWindowTemplate::stateKeptOnAWiderScreenOnAnXDisplay()
{
    QFETCH(bool, withManager);
    bool skipped = false;
    const QString said = ZavTest::runOnAVirtualDisplay(QStringLiteral("stateKeptOnAWiderScreenOpensInside"), &skipped,
                                                       QSize(800, 600), withManager);
    if (skipped)
        QSKIP(qPrintable(said));
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

// Each row in a process of its own, so that a failing one reports within the test function's
// time.
void tst_ZAVWindowTemplate::restoredSizeAndPlaceOnAnXDisplay_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("withManager");
    for (bool withManager : {false, true}) {
        for (const auto &row : storedGeometries())
            QTest::addRow("800 x 600 %s: %s", withManager ? "with openbox" : "without window manager", row.first)
                << QString::fromLatin1(row.first) << withManager;
    }
}

void tst_ZAVWindowTemplate::restoredSizeAndPlaceOnAnXDisplay()
{
    QFETCH(QString, row);
    QFETCH(bool, withManager);
    bool skipped = false;
    const QString said = ZavTest::runOnAVirtualDisplay(QStringLiteral("restoredSizeAndPlaceLieOnTheScreen:") + row,
                                                       &skipped, QSize(800, 600), withManager);
    if (skipped)
        QSKIP(qPrintable(said));
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

// A window reopens exactly where it was kept, frame and window, start after start: none creeps
// down by the room a title bar would take where no window manager draws one, nor by its frame
// where one does.
void tst_ZAVWindowTemplate::keptPlaceComesBackStartAfterStart_data()
{
    QTest::addColumn<QPoint>("place");
    QTest::newRow("at the screen's top left corner") << QPoint(0, 0);
    QTest::newRow("a little below the screen's top") << QPoint(1, 12);
    QTest::newRow("inside the screen") << QPoint(150, 100);
}

void tst_ZAVWindowTemplate::keptPlaceComesBackStartAfterStart()
{
    QFETCH(QPoint, place);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display of its own (keptPlaceOnAnXDisplay)");
    mPlugin.config = new ZAVConfig(mDir.filePath(QStringLiteral("kept_%1_%2.xml").arg(place.x()).arg(place.y())));
    QRect keptFrame;
    QRect kept;
    constexpr int kStarts = 4;
    for (int start = 0; start < kStarts; ++start) {
        // As the loader opens a window: made, the sub-window added, the settings restored, shown.
        WidgetStorage *a = storage(QStringLiteral("A"));
        auto *window = new ZAVWindowTemplate(nullptr, &mPlugin, a, nullptr, nullptr, Qt::WindowFlags());
        mWindows.append(window);
        activate(window, window->addSubWindow(a, nullptr));
        if (start == 0)
            window->resize(500, 360);
        window->restoreWindowSettings(a);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
        QVERIFY2(QTest::qWaitFor([window] { syncWithTheXServer(); return framedAsExpected(window); },
                                 ZavTest::hangBoundMs()),
                 qPrintable(describe(window)));
        if (start == 0) {
            // The user puts the window there; it is kept where the window system put it.
            window->move(place);
            QVERIFY2(QTest::qWaitFor([window, &place] { syncWithTheXServer(); return window->frameGeometry().topLeft() == place; },
                                     ZavTest::hangBoundMs()),
                     qPrintable(describe(window)));
            keptFrame = window->frameGeometry();
            kept = window->geometry();
        } else {
            auto there = [window, &keptFrame, &kept] {
                syncWithTheXServer();
                return window->frameGeometry() == keptFrame && window->geometry() == kept;
            };
            const QString said = QStringLiteral("start %1: kept the window %2x%3 at %4,%5, its frame at %6,%7; now %8 at %9,%10")
                                     .arg(start).arg(kept.width()).arg(kept.height()).arg(kept.x()).arg(kept.y())
                                     .arg(keptFrame.x()).arg(keptFrame.y());
            QVERIFY2(QTest::qWaitFor(there, ZavTest::hangBoundMs()),
                     qPrintable(said.arg(describe(window)).arg(window->x()).arg(window->geometry().y())));
            // And it stays there.
            syncWithTheXServer();
            QVERIFY2(there(), qPrintable(said.arg(describe(window)).arg(window->x()).arg(window->geometry().y())));
        }
        window->saveWindowSettings(a);
        mWindows.removeAll(window);
        delete window;
        mStorages.removeAll(a);
        delete a;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void tst_ZAVWindowTemplate::keptPlaceOnAnXDisplay_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("withManager");
    for (const QSize &screen : {QSize(800, 600), QSize(1024, 768)}) {
        for (bool withManager : {false, true})
            QTest::addRow("%d x %d %s", screen.width(), screen.height(),
                          withManager ? "with openbox" : "without window manager")
                << screen << withManager;
    }
}

void tst_ZAVWindowTemplate::keptPlaceOnAnXDisplay()
{
    QFETCH(QSize, screen);
    QFETCH(bool, withManager);
    bool skipped = false;
    const QString said = ZavTest::runOnAVirtualDisplay(QStringLiteral("keptPlaceComesBackStartAfterStart"), &skipped,
                                                       screen, withManager);
    if (skipped)
        QSKIP(qPrintable(said));
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

// A window the program places at the screen's top left corner, growing as it comes onto the
// screen, opens there whole: a window manager framing it there is not a place read too early.
void tst_ZAVWindowTemplate::placedAtTheScreensCorner()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display of its own (placedAtTheScreensCornerOnAnXDisplay)");
    // The first window of the process, as a session's window is.
    ZAVWindowTemplate *window = createWindow(storage(QStringLiteral("A")), nullptr, false);
    window->resize(500, 360);
    window->move(0, 0);
    window->show();
    window->resize(500, 380);
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    auto whole = [window] {
        syncWithTheXServer();
        const QRect frame = window->frameGeometry();
        // The title bar in sight at the screen's top, the window itself at its left edge (a window
        // manager may leave its frame's thin border beyond that edge).
        return framedAsExpected(window) && window->size() == QSize(500, 380) && frame.top() == 0
            && frame.left() <= 0 && window->geometry().left() >= 0
            && window->geometry().top() - frame.top() == window->windowHandle()->frameMargins().top();
    };
    QVERIFY2(QTest::qWaitFor(whole, ZavTest::hangBoundMs()), qPrintable(QStringLiteral("placed at 0,0; now ") + describe(window)));
    // And it stays there once the window manager has answered everything.
    QCoreApplication::processEvents();
    QVERIFY2(whole(), qPrintable(QStringLiteral("placed at 0,0; later ") + describe(window)));
}

void tst_ZAVWindowTemplate::placedAtTheScreensCornerOnAnXDisplay_data()
{
    keptPlaceOnAnXDisplay_data();
}

void tst_ZAVWindowTemplate::placedAtTheScreensCornerOnAnXDisplay()
{
    QFETCH(QSize, screen);
    QFETCH(bool, withManager);
    bool skipped = false;
    const QString said = ZavTest::runOnAVirtualDisplay(QStringLiteral("placedAtTheScreensCorner"), &skipped, screen,
                                                       withManager);
    if (skipped)
        QSKIP(qPrintable(said));
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

// A window that took its size from its contents grows with its status bar's labels while nobody
// resized it; once the user resized it, in width, in height or both, it keeps the size the user
// gave it, also when a longer text comes.
void tst_ZAVWindowTemplate::userResizeKeepsTheWindowsSize_data()
{
    QTest::addColumn<QSize>("resizeBy");
    QTest::newRow("nobody resizes it: it grows with its labels") << QSize(0, 0);
    QTest::newRow("the user makes it higher") << QSize(0, 60);
    QTest::newRow("the user makes it lower") << QSize(0, -40);
    QTest::newRow("the user makes it narrower") << QSize(-40, 0);
    QTest::newRow("the user makes it wider and higher") << QSize(30, 40);
}

void tst_ZAVWindowTemplate::userResizeKeepsTheWindowsSize()
{
    QFETCH(QSize, resizeBy);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X display of its own (userResizeOnAnXDisplay)");
    QWidget *content = nullptr;
    WidgetStorage *a = storage(QStringLiteral("A"), &content);
    auto *bar = new QStatusBar;
    auto *label = new QLabel(QStringLiteral("Short"));
    label->setObjectName(QStringLiteral("CompanyLabel"));
    // It gives way in a narrower window, as the session's labels do.
    label->setMinimumWidth(20);
    bar->addPermanentWidget(label);
    a->setStatusBar(bar);
    a->getStates() |= WidgetStorage::StatusBar;
    // No size of its own: it takes the size of its contents when it is shown.
    auto *window = new ZAVWindowTemplate(nullptr, &mPlugin, a, nullptr, nullptr, Qt::WindowFlags());
    mWindows.append(window);
    activate(window, window->addSubWindow(a, nullptr));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    QVERIFY(QTest::qWaitFor([window] { syncWithTheXServer(); return framedAsExpected(window); }, ZavTest::hangBoundMs()));
    ZAV_TRY_VERIFY(bar->isVisible());
    const QRect available = window->screen()->availableGeometry();
    const QSize frame = window->frameGeometry().size() - window->size();
    QVERIFY2(window->width() + frame.width() + 200 < available.width(), qPrintable(describe(window)));

    QSize expected = window->size();
    if (!resizeBy.isNull()) {
        // The user's resize reaches the window through the X server (and its window manager).
        expected += resizeBy;
        auto *connection = static_cast<xcb_connection_t *>(
            QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("connection"));
        QVERIFY(connection);
        const quint32 values[] = {quint32(expected.width()), quint32(expected.height())};
        xcb_configure_window(connection, xcb_window_t(window->winId()),
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(connection);
        QVERIFY2(QTest::qWaitFor([&] { syncWithTheXServer(); return window->size() == expected; }, ZavTest::hangBoundMs()),
                 qPrintable(describe(window)));
    }

    // A longer text: 150 px more than the window has room for, less than the screen's width.
    QString longer = QStringLiteral("Demo warehouse");
    while (label->fontMetrics().horizontalAdvance(longer) < window->width() + 150)
        longer += QStringLiteral(" and more");
    label->setText(longer);
    QVERIFY2(label->sizeHint().width() + frame.width() < available.width(), qPrintable(describe(window)));
    syncWithTheXServer();
    if (!resizeBy.isNull()) {
        QVERIFY2(window->size() == expected, qPrintable(QStringLiteral("resized to %1x%2 by the user: ")
                                                            .arg(expected.width()).arg(expected.height())
                                                        + describe(window)));
    } else {
        ZAV_TRY_VERIFY(window->width() > expected.width());
        QVERIFY2(available.contains(window->frameGeometry()), qPrintable(describe(window)));
    }
    QVERIFY2(QTest::qWaitFor([window, &available] { syncWithTheXServer(); return available.contains(window->frameGeometry()); },
                             ZavTest::hangBoundMs()),
             qPrintable(describe(window)));
}

void tst_ZAVWindowTemplate::userResizeOnAnXDisplay_data()
{
    QTest::addColumn<bool>("withManager");
    QTest::newRow("800 x 600 without window manager") << false;
    QTest::newRow("800 x 600 with openbox") << true;
}

void tst_ZAVWindowTemplate::userResizeOnAnXDisplay()
{
    QFETCH(bool, withManager);
    bool skipped = false;
    const QString said = ZavTest::runOnAVirtualDisplay(QStringLiteral("userResizeKeepsTheWindowsSize"), &skipped,
                                                       QSize(800, 600), withManager);
    if (skipped)
        QSKIP(qPrintable(said));
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

QTEST_MAIN(tst_ZAVWindowTemplate)
// A window the program placed, reported elsewhere by the window system: before it is on the
// screen, a report of it at the screen's corner (a window manager framing it there, its place read
// late) leaves it at its place, and the window grows there; a report of another place (a window
// manager's own, onto the screen, say), or one once the window is on the screen, is taken.
void tst_ZAVWindowTemplate::placeReportedBeforeTheWindowIsOnTheScreen_data()
{
    QTest::addColumn<QPoint>("reported");
    QTest::addColumn<bool>("onTheScreen");
    QTest::addColumn<bool>("keepsItsPlace");
    QTest::newRow("at the corner") << QPoint(0, 0) << false << true;
    QTest::newRow("elsewhere") << QPoint(150, 120) << false << false;
    QTest::newRow("at the corner once on the screen") << QPoint(0, 0) << true << false;
}

void tst_ZAVWindowTemplate::placeReportedBeforeTheWindowIsOnTheScreen()
{
    QFETCH(QPoint, reported);
    QFETCH(bool, onTheScreen);
    QFETCH(bool, keepsItsPlace);
    ZAVWindowTemplate *window = createWindow(storage(QStringLiteral("A")), nullptr, false);
    window->resize(400, 300);
    window->move(100, 80);
    window->winId();
    QPoint placed;
    auto report = [&] {
        placed = window->geometry().topLeft();
        QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
            window->windowHandle(), QRect(reported, window->size()));
        window->resize(400, 320);
    };
    // The report comes as the window is shown, before it is mapped.
    struct OnShow : QObject {
        std::function<void()> act;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Show && act)
                std::exchange(act, nullptr)();
            return false;
        }
    } onShow;
    if (!onTheScreen) {
        onShow.act = report;
        window->windowHandle()->installEventFilter(&onShow);
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    if (onTheScreen)
        report();
    QCoreApplication::processEvents();
    const QPoint at = window->geometry().topLeft();
    if (keepsItsPlace) {
        QCOMPARE(at, placed);
    } else {
        // Where it was reported, give or take the platform's frame (the window grew there).
        const QMargins frame = window->windowHandle()->frameMargins();
        QVERIFY2(at != placed && (at - reported).manhattanLength() <= frame.left() + frame.top(),
                 qPrintable(QStringLiteral("at %1,%2").arg(at.x()).arg(at.y())));
    }
    QCOMPARE(window->size(), QSize(400, 320));
}

#include "tst_zavwindowtemplate.moc"
