// The window template: construction, the standard actions and the slots behind them, the logo.
// Merging lives in zavwindowtemplate_merge.cpp, window settings in _settings.cpp, title, about
// box and closing in _title.cpp.

#include "zavwindowtemplate.h"

#include "zavwindowtemplate_p.h"

#include "duravo.h"
#include "helpdockwidget.h"
#include "screenshot.h"
#include "searchtoolbar.h"
#include "webbrowser.h"
#include "zavmdiarea.h"
#include "zavmdisubwindow.h"
#include "zavplugininterface.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <algorithm>

namespace {

// Where the logo's lower edge lies, so that it sits on the tool-bar row below the menu bar.
constexpr int kLogoBaseline = 57;
constexpr int kLogoMargin = 4;

bool hasFlag(WidgetStorage::ActionFlags flags, WidgetStorage::ActionFlag flag)
{
    return flags.testFlag(flag);
}

} // namespace

ZAVWindowTemplate::ZAVWindowTemplate(GUIInstanceInterface *instance, ZAVPluginInterface *plugin,
                                     WidgetStorage *widgetStorage, QWidget *parent, ZAVPluginLoader *loader,
                                     Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
    , d(new Private)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (instance)
        d->instances.append(instance);
    d->plugin = plugin;
    d->loader = loader;
    d->mainWindowOf = this;

    setDockNestingEnabled(false);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::ForceTabbedDocks);
    setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);

    d->mdiArea = new ZAVMdiArea(this);
    d->mdiArea->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(d->mdiArea);
    d->mdiArea->setContentsMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    connect(d->mdiArea, &QMdiArea::subWindowActivated, this, &ZAVWindowTemplate::slotUpdateMainWindowTitle);
    d->mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    d->mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    d->helpDock = new HelpDockWidget(this);
    d->helpDock->setObjectName(QStringLiteral("HelpDockWidet"));
    d->helpDock->setWindowTitle(tr("PGM2972"));
    d->helpDock->setProperty("PGTID", QStringLiteral("PGM2972"));
    addDockWidget(Qt::RightDockWidgetArea, d->helpDock);
    d->helpDock->hide();

    createActions(widgetStorage);

    if (widgetStorage && widgetStorage->getStates().testFlag(WidgetStorage::Menus)) {
        d->menuBar = new QMenuBar(this);
        d->menuBar->setObjectName(QStringLiteral("WindowMenuBar"));
        setMenuBar(d->menuBar);
        d->windowMenu = new QMenu(tr("PGM2975"), this);
        d->windowMenu->setObjectName(QStringLiteral("Window Menu"));
        d->windowMenu->setSeparatorsCollapsible(true);
        d->menuBar->addMenu(d->windowMenu);
        d->windowListSeparator = d->windowMenu->addSeparator();
    } else {
        setMenuBar(nullptr);
    }

    QWidget *content = widgetStorage ? widgetStorage->getWidget() : nullptr;
    setObjectName(content && !content->objectName().isEmpty() ? content->objectName() : QStringLiteral("MainWindow"));
    setStatusBar(nullptr);

    d->windowToolBar = new QToolBar(this);
    d->windowToolBar->setObjectName(QStringLiteral("WindowToolBar"));
    d->windowToolBar->setWindowTitle(tr("PGM2975"));
    d->windowToolBar->setFloatable(false);

    fillWindowToolBar(widgetStorage);
    fillWindowMenu(widgetStorage);
    updateWindowActions();

    d->logoToolBar = new QToolBar(this);
    d->logoToolBar->setObjectName(QStringLiteral("mLogoToolBar"));
    d->logoToolBar->setWindowTitle(QStringLiteral("Logo"));
    d->logoToolBar->setFloatable(false);
    d->logoToolBar->setMovable(false);
    auto *spacer = new QLabel(d->logoToolBar);
    spacer->setObjectName(QStringLiteral("dummy"));
    spacer->setMargin(0);
    spacer->setMinimumHeight(32);
    spacer->setMinimumWidth(96);
    d->logoToolBar->addWidget(spacer);

    d->logo = new QLabel(this);
    d->logo->setObjectName(QStringLiteral("mLogo"));
    d->logo->setStyleSheet(QStringLiteral("background : transparent; border: none;"));
    d->logo->setAlignment(Qt::AlignCenter);
    QPixmap logo;
    if (plugin) {
        const QPixmap pluginLogo = plugin->getPluginLogo();
        if (!pluginLogo.isNull())
            logo = pluginLogo.scaled(QSize(96, 48), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        setWindowIcon(QIcon(plugin->getPluginIcon()));
    }
    d->logo->setPixmap(logo);
    d->logo->setGeometry(kLogoMargin, 6, logo.width(), logo.height());
    d->logo->move(kLogoMargin, kLogoBaseline - logo.height());
    d->logoHeight = logo.height();
    d->logo->hide();

    if (d->menuBar) {
        auto *corner = new QLabel(d->menuBar);
        corner->setMinimumSize(d->logo->width(), 2);
        corner->setMaximumSize(d->logo->width(), 2);
        d->menuBar->setCornerWidget(corner, Qt::TopLeftCorner);
    }

    addToolBar(Qt::TopToolBarArea, d->logoToolBar);
    d->logoToolBar->toggleViewAction()->setVisible(false);

    if (!d->windowToolBar->actions().isEmpty()) {
        addToolBar(Qt::TopToolBarArea, d->windowToolBar);
        d->toolBars.append(d->windowToolBar);
    } else {
        d->windowToolBar->deleteLater();
        d->windowToolBar = nullptr;
    }
    if (d->searchToolBar) {
        addToolBar(Qt::TopToolBarArea, d->searchToolBar);
        d->toolBars.append(d->searchToolBar);
    }

    setWindowTitle(QString());

    connect(d->mdiArea, &QMdiArea::subWindowActivated, this,
            QOverload<QMdiSubWindow *>::of(&ZAVWindowTemplate::updateUtilityWidgets));
    connect(this, &ZAVWindowTemplate::signalDeleteWidgetStorage, this, &ZAVWindowTemplate::slotDeleteWidgetStorage);
}

ZAVWindowTemplate::~ZAVWindowTemplate()
{
    // QWidget's destructor hides and deletes the children after this body, when the private
    // state is gone (a hidden help dock, for one, still reports its toggle): nothing of theirs
    // may reach this window any more.
    const QList<QObject *> descendants = findChildren<QObject *>();
    for (QObject *descendant : descendants)
        disconnect(descendant, nullptr, this, nullptr);
    const QList<QMdiSubWindow *> windows = d->mdiArea->subWindowList();
    for (QMdiSubWindow *window : windows) {
        // A web browser's description belongs to this window alone (it has no instance).
        auto *subWindow = qobject_cast<ZAVMdiSubWindow *>(window);
        if (subWindow && !subWindow->getInstance() && subWindow->getWidgetStorage()
            && qobject_cast<WebBrowser *>(subWindow->getWidget()))
            subWindow->getWidgetStorage()->deleteLater();
    }

    // Whatever of a plug-in's window is merged here goes back to its description before the
    // window takes its children with it.
    removeMergedDockWidgets();
    removeMergedToolBars();
    detachStatusBar();
    for (const QPointer<QStatusBar> &bar : qAsConst(d->zoomStatusBars))
        delete bar.data();
    d->zoomStatusBars.clear();
}

// ---------------------------------------------------------------------------------------------
// Standard actions

void ZAVWindowTemplate::createActions(WidgetStorage *widgetStorage)
{
    WidgetStorage::ActionFlags flags;
    if (widgetStorage)
        flags = widgetStorage->getMenuActions() | widgetStorage->getToolBarActions();

    d->windowListGroup = new QActionGroup(this);
    d->windowListGroup->setExclusive(true);

    auto make = [this](const char *objectName, const char *image, const char *textId) {
        auto *action = new QAction(GetDuravo()->createIcon(QLatin1String(image), QString()), tr(textId), this);
        action->setProperty("PGTID", QLatin1String(textId));
        action->setObjectName(QLatin1String(objectName));
        return action;
    };

    if (hasFlag(flags, WidgetStorage::CreateInstance)) {
        d->createInstanceAction = make("CreateInstance", "window_new.png", "PGM2955");
        connect(d->createInstanceAction, &QAction::triggered, this, &ZAVWindowTemplate::createInstance);
    }
    if (hasFlag(flags, WidgetStorage::ActivateVodevEverer)) {
        d->vodevEvererAction = make("ActivateVodevEverer", "marvolt.png", "PGM2963");
        connect(d->vodevEvererAction, &QAction::triggered, this, &ZAVWindowTemplate::showVodevEverer);
        d->vodevEvererAction->setEnabled(true);
    }
    if (hasFlag(flags, WidgetStorage::DockOut)) {
        d->dockOutAction = make("DockOut", "window_dockout.png", "PGM2964");
        d->dockOutAction->setEnabled(false);
        connect(d->dockOutAction, &QAction::triggered, this, &ZAVWindowTemplate::dockOut);
    }
    if (hasFlag(flags, WidgetStorage::DockIn)) {
        d->dockInAction = make("DockIn", "window_dockin.png", "PGM2965");
        connect(d->dockInAction, &QAction::triggered, this, &ZAVWindowTemplate::dockIn);
    }
    if (hasFlag(flags, WidgetStorage::ChangeActiveWindow)) {
        d->changeActiveWindowAction = make("ChangeActiveWindow", "window_select.png", "PGM2966");
        d->changeActiveWindowAction->setEnabled(false);
        d->changeActiveWindowAction->setMenu(new QMenu(this));
        connect(d->changeActiveWindowAction, &QAction::triggered, d->mdiArea, &QMdiArea::activateNextSubWindow);
    }
    if (hasFlag(flags, WidgetStorage::Cascade)) {
        d->cascadeAction = make("Cascade", "window_cascade.png", "PGM2967");
        connect(d->cascadeAction, &QAction::triggered, this, &ZAVWindowTemplate::cascadeSubWindows);
    }
    if (hasFlag(flags, WidgetStorage::Tile)) {
        d->tileAction = make("Tile", "window_tile.png", "PGM2968");
        connect(d->tileAction, &QAction::triggered, this, &ZAVWindowTemplate::tileSubWindows);
    }
    if (hasFlag(flags, WidgetStorage::ToggleView)) {
        d->toggleViewAction = make("ToggleView", "window_toggleview.png", "PGM2969");
        d->toggleViewAction->setCheckable(true);
        d->toggleViewAction->setIconVisibleInMenu(false);
        connect(d->toggleViewAction, &QAction::toggled, this, &ZAVWindowTemplate::toggleView);
    }
    if (hasFlag(flags, WidgetStorage::CreateScreenshot)) {
        d->screenshotAction = make("CreateScreenshot", "action_screenshot.png", "PGM2974");
        d->screenshotAction->setIcon(QIcon(GetDuravo()->checkImagePath(QStringLiteral("action_screenshot.png"), QString())));
        connect(d->screenshotAction, &QAction::triggered, this, &ZAVWindowTemplate::takeScreenShot);
    }
    if (hasFlag(flags, WidgetStorage::LeftToRightAction)) {
        d->leftToRightAction = make("mLeftToRightAction", "action_lefttoright.png", "PGM2971");
        d->leftToRightAction->setCheckable(true);
        d->leftToRightAction->setVisible(false);
        connect(d->leftToRightAction, &QAction::triggered, this, &ZAVWindowTemplate::changeDirection);
    }
    if (hasFlag(flags, WidgetStorage::HelpAction)) {
        d->helpAction = d->helpDock->toggleViewAction();
        d->helpAction->setIcon(GetDuravo()->createIcon(QStringLiteral("action_help.png"), QString()));
        d->helpAction->setText(tr("PGM2972"));
        d->helpAction->setProperty("PGTID", QStringLiteral("PGM2972"));
        d->helpAction->setObjectName(QStringLiteral("mHelpAction"));
        d->helpAction->setShortcuts({QKeySequence(QStringLiteral("Ctrl+F1"))});
        connect(d->helpAction, &QAction::toggled, this, QOverload<bool>::of(&ZAVWindowTemplate::requestHelp));
    }
    if (hasFlag(flags, WidgetStorage::SearchAction)) {
        d->searchToolBar = new SearchToolBar(this);
        d->searchToolBar->setObjectName(QStringLiteral("SearchToolBar"));
        d->searchToolBar->setWindowTitle(tr("PGM2859"));
        d->searchToolBar->setProperty("PGTID", QStringLiteral("PGM2859"));
        d->searchToolBar->setFloatable(false);
        d->searchToolBar->hide();
        d->searchToggleAction = d->searchToolBar->toggleViewAction();
        d->searchToggleAction->setIcon(GetDuravo()->createIcon(QStringLiteral("window_search.png"), QString()));
        d->searchToggleAction->setText(tr("PGM2859"));
        d->searchToggleAction->setProperty("PGTID", QStringLiteral("PGM2859"));
        d->searchAction = new QAction(tr("PGM2859"), this);
        d->searchAction->setProperty("PGTID", QStringLiteral("PGM2859"));
        d->searchAction->setObjectName(QStringLiteral("mSearchAction"));
        d->searchAction->setShortcut(QKeySequence::Find);
        addAction(d->searchAction);
        connect(d->searchAction, &QAction::triggered, d->searchToolBar, &SearchToolBar::requestSearch);
    }
    if (hasFlag(flags, WidgetStorage::AboutAction)) {
        d->aboutAction = new QAction(d->plugin ? d->plugin->getPluginVersion() : QString(), this);
        d->aboutAction->setObjectName(QStringLiteral("AboutKRTAction"));
        connect(d->aboutAction, &QAction::triggered, this, &ZAVWindowTemplate::showAboutKRT);
    }
    if (hasFlag(flags, WidgetStorage::WebBrowserAction)) {
        d->webBrowserAction = make("mWebBrowserAction", "action_internet.png", "PGM3122");
        connect(d->webBrowserAction, &QAction::triggered, this, &ZAVWindowTemplate::createWebBrowser);
    }
    if (hasFlag(flags, WidgetStorage::WikiWebBrowserAction)) {
        d->wikiAction = make("CreateWikiWebBrowser", "action_wiki.png", "PGM3202");
        connect(d->wikiAction, &QAction::triggered, this, &ZAVWindowTemplate::createWebBrowser);
    }
    if (hasFlag(flags, WidgetStorage::ZoomActions)) {
        d->zoomAction = new QAction(GetDuravo()->createIcon(QStringLiteral("zoom.png"), QString()), tr("PGM3675"), this);
        auto *zoomMenu = new QMenu(this);
        d->zoomAction->setMenu(zoomMenu);
        d->zoomInAction = zoomMenu->addAction(GetDuravo()->createIcon(QStringLiteral("zoom_in.png"), QString()), tr("PGM3674"));
        QList<QKeySequence> zoomIn = QKeySequence::keyBindings(QKeySequence::ZoomIn);
        zoomIn.append(QKeySequence(Qt::CTRL + Qt::Key_BracketRight));
        d->zoomInAction->setShortcuts(zoomIn);
        d->zoomOutAction = zoomMenu->addAction(GetDuravo()->createIcon(QStringLiteral("zoom_out.png"), QString()), tr("PGM3673"));
        d->zoomOutAction->setShortcuts(QKeySequence::ZoomOut);
        d->zoomResetAction =
            zoomMenu->addAction(GetDuravo()->createIcon(QStringLiteral("zoom_reset.png"), QString()), tr("PGM3672"));
        d->zoomResetAction->setShortcut(QKeySequence(tr("Ctrl+0")));
    }
}

void ZAVWindowTemplate::fillWindowToolBar(WidgetStorage *widgetStorage)
{
    if (!d->windowToolBar)
        return;
    WidgetStorage::ActionFlags flags;
    if (widgetStorage)
        flags = widgetStorage->getToolBarActions();
    QToolBar *toolBar = d->windowToolBar;
    auto add = [&](QAction *action, WidgetStorage::ActionFlag flag) {
        if (!action || !flags.testFlag(flag))
            return false;
        toolBar->addAction(action);
        return true;
    };

    if (add(d->searchToggleAction, WidgetStorage::SearchAction))
        toolBar->addSeparator();
    bool separator = false;
    separator |= add(d->createInstanceAction, WidgetStorage::CreateInstance);
    separator |= add(d->vodevEvererAction, WidgetStorage::ActivateVodevEverer);
    separator |= add(d->dockOutAction, WidgetStorage::DockOut);
    add(d->dockInAction, WidgetStorage::DockIn);
    add(d->changeActiveWindowAction, WidgetStorage::ChangeActiveWindow);
    separator |= add(d->cascadeAction, WidgetStorage::Cascade);
    separator |= add(d->tileAction, WidgetStorage::Tile);
    separator |= add(d->toggleViewAction, WidgetStorage::ToggleView);
    if (separator)
        toolBar->addSeparator();
    add(d->screenshotAction, WidgetStorage::CreateScreenshot);
    add(d->helpAction, WidgetStorage::HelpAction);
    add(d->webBrowserAction, WidgetStorage::WebBrowserAction);
    add(d->wikiAction, WidgetStorage::WikiWebBrowserAction);

    const bool any = !toolBar->actions().isEmpty();
    toolBar->setVisible(any);
    toolBar->setEnabled(any);
}

void ZAVWindowTemplate::fillWindowMenu(WidgetStorage *widgetStorage)
{
    if (!d->windowMenu)
        return;
    WidgetStorage::ActionFlags flags;
    if (widgetStorage)
        flags = widgetStorage->getMenuActions();
    QMenu *menu = d->windowMenu;
    auto add = [&](QAction *action, WidgetStorage::ActionFlag flag) {
        if (!action || !flags.testFlag(flag))
            return false;
        menu->addAction(action);
        return true;
    };

    if (add(d->searchToggleAction, WidgetStorage::SearchAction))
        menu->addSeparator();
    bool any = false;
    any |= add(d->createInstanceAction, WidgetStorage::CreateInstance);
    any |= add(d->dockOutAction, WidgetStorage::DockOut);
    any |= add(d->dockInAction, WidgetStorage::DockIn);
    any |= add(d->cascadeAction, WidgetStorage::Cascade);
    any |= add(d->tileAction, WidgetStorage::Tile);
    if (add(d->toggleViewAction, WidgetStorage::ToggleView) || any)
        menu->addSeparator();
    add(d->vodevEvererAction, WidgetStorage::ActivateVodevEverer);
    add(d->screenshotAction, WidgetStorage::CreateScreenshot);
    add(d->helpAction, WidgetStorage::HelpAction);
    add(d->webBrowserAction, WidgetStorage::WebBrowserAction);
    add(d->wikiAction, WidgetStorage::WikiWebBrowserAction);
    add(d->zoomAction, WidgetStorage::ZoomActions);
    if (d->aboutAction && flags.testFlag(WidgetStorage::AboutAction) && d->menuBar) {
        d->menuBar->addSeparator();
        d->menuBar->addAction(d->aboutAction);
    }
}

void ZAVWindowTemplate::updateWindowActions()
{
    const bool main = d->mainWindow;
    for (QAction *action : {d->createInstanceAction, d->changeActiveWindowAction, d->cascadeAction, d->tileAction,
                            d->toggleViewAction}) {
        if (action) {
            action->setVisible(main);
            action->setEnabled(main);
        }
    }
    if (d->dockInAction) {
        const bool on = windowModality() == Qt::NonModal && !main;
        d->dockInAction->setEnabled(on);
        d->dockInAction->setVisible(on);
    }
    if (d->dockOutAction) {
        d->dockOutAction->setEnabled(d->mdiArea->subWindowList().size() >= 2);
        d->dockOutAction->setVisible(main);
    }
}

// ---------------------------------------------------------------------------------------------
// Accessors

void ZAVWindowTemplate::setIsMainWindow(bool mainWindow)
{
    d->mainWindow = mainWindow;
    updateWindowActions();
}

bool ZAVWindowTemplate::isMainWindow() const
{
    return d->mainWindow;
}

ZAVMdiSubWindow *ZAVWindowTemplate::getActiveSubWindow() const
{
    QMdiSubWindow *window = d->mdiArea->activeSubWindow();
    if (!window) {
        const QList<QMdiSubWindow *> windows = d->mdiArea->subWindowList();
        if (windows.size() == 1)
            window = windows.first();
    }
    return qobject_cast<ZAVMdiSubWindow *>(window);
}

ZAVMdiArea *ZAVWindowTemplate::getMdiArea() const
{
    return d->mdiArea;
}

ZAVMdiSubWindow *ZAVWindowTemplate::getCurrentUtilityWindow() const
{
    return d->currentUtilityWindow.data();
}

HelpDockWidget *ZAVWindowTemplate::getHelpDock() const
{
    return d->helpDock;
}

SearchToolBar *ZAVWindowTemplate::getSearchToolBar() const
{
    return d->searchToolBar;
}

ZAVPluginInterface *ZAVWindowTemplate::getPlugin() const
{
    return d->plugin.data();
}

ZAVPluginLoader *ZAVWindowTemplate::getLoader() const
{
    return d->loader;
}

QList<GUIInstanceInterface *> ZAVWindowTemplate::getInstances() const
{
    QList<GUIInstanceInterface *> instances;
    for (const QPointer<GUIInstanceInterface> &instance : d->instances) {
        if (instance)
            instances.append(instance.data());
    }
    return instances;
}

GUIInstanceInterface::CloseFlags ZAVWindowTemplate::getCloseFlags() const
{
    return d->closeFlags;
}

void ZAVWindowTemplate::setCloseFlags(GUIInstanceInterface::CloseFlags flags)
{
    d->closeFlags = flags;
}

void ZAVWindowTemplate::setGroupId(const QString &groupId)
{
    d->groupId = groupId;
}

QString ZAVWindowTemplate::getGroupId() const
{
    return d->groupId;
}

ZAVWindowTemplate *ZAVWindowTemplate::getMainWindow() const
{
    return d->mainWindowOf.data();
}

void ZAVWindowTemplate::setMainWindow(ZAVWindowTemplate *window)
{
    d->mainWindowOf = window;
}

int ZAVWindowTemplate::getCountDockOutWindows() const
{
    return d->dockOutCount;
}

void ZAVWindowTemplate::setCountDockOutWindows(int count)
{
    d->dockOutCount = count;
}

// ---------------------------------------------------------------------------------------------
// Slots behind the actions

void ZAVWindowTemplate::createInstance()
{
    emit createNewInstance(d->plugin ? d->plugin->getPluginProperties() : QHash<QString, QVariant>());
}

void ZAVWindowTemplate::dockIn()
{
    ZAVMdiSubWindow *subWindow = getActiveSubWindow();
    if (!subWindow) {
        WNDLOG(WARNING) << "DockIn(): no active sub window found to dock in";
        return;
    }
    WNDLOG(DEBUG) << "DockIn: " << static_cast<const void *>(subWindow);
    subWindow->getWindowAction()->setVisible(true);
    emit dockInWidget(subWindow, subWindow->getInstance());
}

void ZAVWindowTemplate::dockOut()
{
    ZAVMdiSubWindow *subWindow = getActiveSubWindow();
    if (!subWindow) {
        WNDLOG(WARNING) << "DockOut(): no active sub window found to dock out";
        return;
    }
    WNDLOG(DEBUG) << "DockOut: " << static_cast<const void *>(subWindow);
    subWindow->getWindowAction()->setVisible(false);
    d->mdiArea->activatePreviousSubWindow();
    emit dockOutWidget(subWindow, subWindow->getInstance());
}

void ZAVWindowTemplate::tileSubWindows()
{
    if (d->mdiArea->viewMode() == QMdiArea::TabbedView)
        toggleView(false);
    d->mdiArea->tileSubWindows();
}

void ZAVWindowTemplate::cascadeSubWindows()
{
    if (d->mdiArea->viewMode() == QMdiArea::TabbedView)
        toggleView(false);
    d->mdiArea->cascadeSubWindows();
}

void ZAVWindowTemplate::toggleView(bool tabbed)
{
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (tabbed) {
        d->mdiArea->setViewMode(QMdiArea::TabbedView);
        if (auto *tabBar = d->mdiArea->findChild<QTabBar *>())
            tabBar->setExpanding(false);
        // The new tab row has a tab for every sub-window; the hidden ones leave it again.
        for (QMdiSubWindow *window : d->mdiArea->subWindowList()) {
            if (auto *subWindow = qobject_cast<ZAVMdiSubWindow *>(window))
                subWindow->updateTabVisibility();
        }
    } else {
        const bool wasTabbed = d->mdiArea->viewMode() == QMdiArea::TabbedView;
        d->mdiArea->setViewMode(QMdiArea::SubWindowView);
        if (wasTabbed && d->mdiArea->activeSubWindow())
            d->mdiArea->activeSubWindow()->showMaximized();
    }
    if (d->toggleViewAction) {
        // The action's own toggled() leads here; the state is already applied.
        const QSignalBlocker blocker(d->toggleViewAction);
        d->toggleViewAction->setChecked(tabbed);
    }
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    const QList<QMdiSubWindow *> windows = d->mdiArea->subWindowList();
    for (QMdiSubWindow *window : windows) {
        if (auto *subWindow = qobject_cast<ZAVMdiSubWindow *>(window))
            subWindow->updateTitle(subWindow->getWidget());
    }
}

void ZAVWindowTemplate::subWindowStateChanged(Qt::WindowStates, Qt::WindowStates) {}

void ZAVWindowTemplate::subWindowClosed()
{
    const int remaining = d->mdiArea->subWindowList().size();
    if (d->dockOutAction)
        d->dockOutAction->setEnabled(remaining >= 2);
    if (remaining == 0 && !d->closingSubWindows)
        reportAllSubWindowsClosed();
}

void ZAVWindowTemplate::reportAllSubWindowsClosed()
{
    // The close that the loader runs on the report would report once more.
    if (d->reportedEmpty)
        return;
    d->reportedEmpty = true;
    emit allSubWindowClosed(this);
}

void ZAVWindowTemplate::takeScreenShot()
{
    auto *dialog = new Screenshot(this, Qt::Dialog, getActiveSubWindow(), d->plugin ? d->plugin->getPluginConfig() : nullptr);
    dialog->show();
}

void ZAVWindowTemplate::requestHelp(bool show)
{
    ZAVMdiSubWindow *subWindow = getActiveSubWindow();
    if (!d->helpDock || !subWindow || !show || !subWindow->getInstance() || !subWindow->getWidgetStorage())
        return;
    d->helpDock->showUrl(subWindow->getWidgetStorage()->getHelpUrl());
}

void ZAVWindowTemplate::requestHelp(QUrl url)
{
    if (d->helpDock && d->helpAction && d->helpAction->isChecked())
        d->helpDock->showUrl(url);
}

void ZAVWindowTemplate::showHelpWidget(bool show)
{
    if (!d->helpDock)
        return;
    if (!show) {
        d->helpDock->hide();
        return;
    }
    d->helpDock->show();
    ZAVMdiSubWindow *subWindow = getActiveSubWindow();
    if (subWindow && subWindow->getWidgetStorage())
        d->helpDock->showUrl(subWindow->getWidgetStorage()->getHelpUrl());
}

void ZAVWindowTemplate::createWebBrowser()
{
    const bool wiki = sender() && sender() == d->wikiAction;
    auto *browser = new WebBrowser(wiki ? 0 : 1, d->plugin.data(), this);
    browser->setWindowTitle(wiki ? tr("PGM3202") : tr("PGM3122"));
    WidgetStorage *widgetStorage = browser->createWidgetStorage();
    browser->appendStandardToolBarActions();
    browser->createMenus();
    connect(browser, &WebBrowser::changedWidgetStorage, this, &ZAVWindowTemplate::changedWidgetStorageSignal);
    emit addWidgetStorageSignal(widgetStorage, false, nullptr);
}

void ZAVWindowTemplate::overrideCursor(WidgetStorage::States states)
{
    if (states.testFlag(WidgetStorage::WaitCursor))
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void ZAVWindowTemplate::slotRemoveWidgetStorage(WidgetStorage *widgetStorage)
{
    emit removeWidgetStorageSignal(widgetStorage);
    emit signalDeleteWidgetStorage(widgetStorage);
}

void ZAVWindowTemplate::slotDeleteWidgetStorage(WidgetStorage *widgetStorage)
{
    if (widgetStorage)
        widgetStorage->deleteLater();
}

void ZAVWindowTemplate::close()
{
    QWidget::close();
}

// ---------------------------------------------------------------------------------------------
// Logo and geometry

void ZAVWindowTemplate::placeLogo(Qt::LayoutDirection direction)
{
    if (!d->logo)
        return;
    const int y = kLogoBaseline - d->logoHeight;
    if (direction == Qt::RightToLeft) {
        QWidget *active = QApplication::activeWindow();
        if (!active)
            return;
        d->logo->move(active->width() - d->logo->width() - kLogoMargin, y);
    } else {
        d->logo->move(kLogoMargin, y);
    }
}

namespace {

// How many of the sizes the window gave itself last are known as its own.
constexpr int kSizesGiven = 4;
// How many requests to the window system the window awaits answers to at most.
constexpr int kSizesAsked = 8;
// How often a window takes its place back before it is on the screen at most (see moveEvent()).
constexpr int kPlaceTakenBack = 3;

// The screen a window is on, or will be shown on.
QScreen *screenOf(const QWidget *window)
{
    QScreen *screen = window->windowHandle() ? window->windowHandle()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::screenAt(window->geometry().center());
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The width a window's status bar asks for to show its labels whole (the bar's preferred width;
// its least width stays small).
int statusBarWidth(const QWidget *window, QStatusBar *bar)
{
    const QMargins margins = window->contentsMargins() + window->layout()->contentsMargins();
    int wanted = bar->sizeHint().width() + margins.left() + margins.right();
    // The bar's hint leaves out a widget whose width it ignores, though the bar gives it its
    // least width.
    for (QWidget *widget : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!widget->isWindow() && widget->isVisibleTo(bar)
            && widget->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            wanted += widget->minimumWidth();
    }
    return wanted;
}

} // namespace

QMargins ZAVWindowTemplate::frameMargins() const
{
    // The window system's own word: the widget's copy of the frame is brought up to date by a
    // move or resize only, and a window manager that frames the window where and as large as it
    // asked sends neither.
    if (QWindow *window = windowHandle(); window && isVisible())
        return window->frameMargins();
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    return QMargins(std::max(0, inner.left() - outer.left()), std::max(0, inner.top() - outer.top()),
                    std::max(0, outer.right() - inner.right()), std::max(0, outer.bottom() - inner.bottom()));
}

QRect ZAVWindowTemplate::outerGeometry() const
{
    return geometry().marginsAdded(frameMargins());
}

void ZAVWindowTemplate::resizeItself(const QSize &size)
{
    d->resizingItself = true;
    resize(size);
    d->resizingItself = false;
    if (!d->sizeKept) {
        d->sizesGiven.removeAll(this->size());
        d->sizesGiven.prepend(this->size());
        while (d->sizesGiven.size() > kSizesGiven)
            d->sizesGiven.removeLast();
    }
}

// Widens a window that is narrower than its status bar's labels whole, as far as the screen it
// is on has room: the window, frame included, never becomes wider than the screen's available
// width and stays inside it. A window given its size elsewhere is not touched here.
void ZAVWindowTemplate::widenForStatusBar()
{
    QStatusBar *bar = d->statusBar;
    if (!bar || bar->isHidden() || !layout())
        return;
    QScreen *screen = screenOf(this);
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = frameMargins();
    const int wanted = std::min({statusBarWidth(this, bar), available.width() - frame.left() - frame.right(),
                                 maximumWidth()});
    if (wanted <= width())
        return;
    resizeItself(QSize(wanted, height()));
    const QRect outer = outerGeometry();
    if (outer.right() > available.right())
        move(std::max(available.left(), available.right() + 1 - outer.width()), outer.top());
}

QRect ZAVWindowTemplate::availableAround() const
{
    QScreen *screen = QGuiApplication::screenAt(outerGeometry().center());
    if (!screen)
        screen = screenOf(this);
    return screen ? screen->availableGeometry() : QRect();
}

QSize ZAVWindowTemplate::sizeOnTheScreen(const QRect &available, const QMargins &frame) const
{
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    // The least size holds where the screen is smaller still.
    return size().boundedTo(room).expandedTo(minimumSize());
}

void ZAVWindowTemplate::keepInsideScreen()
{
    if (!isWindow() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QRect available = availableAround();
    if (!available.isValid())
        return;
    const QMargins frame = frameMargins();
    d->marginsKeptInside = frame;
    QScopedValueRollback<bool> keeping(d->keepingInside, true);
    const QSize size = sizeOnTheScreen(available, frame);
    if (size != this->size())
        resizeItself(size);
    const QRect outer = outerGeometry();
    QPoint place = outer.topLeft();
    place.setX(std::max(available.left(), std::min(place.x(), available.right() + 1 - outer.width())));
    place.setY(std::max(available.top(), std::min(place.y(), available.bottom() + 1 - outer.height())));
    if (place != outer.topLeft())
        move(place);
}

void ZAVWindowTemplate::keepTitleBarInSight()
{
    if (!d->placedAtTheCorner || d->keepingInside || !isVisible() || windowState() != Qt::WindowNoState)
        return;
    const QRect available = availableAround();
    const QMargins frame = frameMargins();
    if (!available.isValid() || frame.top() <= 0 || frameGeometry().top() >= available.top())
        return;
    if (d->placeTakenBack >= kPlaceTakenBack) {
        d->placedAtTheCorner = false;
        return;
    }
    ++d->placeTakenBack;
    WNDLOG(DEBUG) << "Window placed at the screen's corner came with its title bar above the screen";
    keepInsideScreen();
}

void ZAVWindowTemplate::shrinkToTheScreen()
{
    const QRect available = availableAround();
    if (available.isValid() && sizeOnTheScreen(available, frameMargins()) != size())
        keepInsideScreen();
}

bool ZAVWindowTemplate::event(QEvent *event)
{
    if (event->type() == QEvent::ApplicationLayoutDirectionChange)
        placeLogo(QApplication::layoutDirection());
    const bool done = QMainWindow::event(event);
    // Floating docks stay above their window when it becomes the active one (see eventFilter()).
    if (event->type() == QEvent::WindowActivate && isWindow())
        raiseFloatingDocks();
    // Shown again, a window manager takes the window anew: its floating docks are named anew.
    if (event->type() == QEvent::Hide && isWindow()) {
        d->placeHeld = false;
        d->placedAtTheCorner = false;
        d->docksAnnounced = false;
        d->sizesAsked.clear();
    }
    // A label of the status bar that got a longer text (the host's header after the window
    // opened) widens a window that still has the size it gave itself.
    if (event->type() == QEvent::LayoutRequest && d->sizedByItself && !d->sizeKept && isVisible()
        && windowState() == Qt::WindowNoState)
        widenForStatusBar();
    // A window kept larger than the screen by its least size (the docks of a kept layout not
    // settled yet) takes the screen's size once its least size lets it: one restored, and one
    // that took its size from its contents (its kept size not taken) while it still has a size
    // it gave itself. A size the user or the program gave it is theirs.
    if (event->type() == QEvent::LayoutRequest && d->keepInside && isVisible() && !d->keepingInside
        && windowState() == Qt::WindowNoState && !(d->sizedByItself && d->sizeKept))
        shrinkToTheScreen();
    return done;
}

bool ZAVWindowTemplate::takesAnswer(const QSize &size)
{
    // The oldest request of that size is the one answered: it and those before it are done.
    int answered = -1;
    for (int index = d->sizesAsked.size() - 1; index >= 0 && answered < 0; --index) {
        if (d->sizesAsked.at(index) == size)
            answered = index;
    }
    if (answered < 0) {
        // A size of the window system's or the user's own: what was asked before is overtaken.
        d->sizesAsked.clear();
        return true;
    }
    d->sizesAsked.erase(d->sizesAsked.begin() + answered, d->sizesAsked.end());
    if (d->sizesAsked.isEmpty() || d->sizesAsked.first() == size)
        return true;
    // Answered late, with newer requests on their way: the window keeps the newest, asked once
    // more (the window system answers that too, in its turn), where it lies now; each such answer
    // takes an older request off the list, so the window asks no more often than it asked before.
    QRect asked(geometry().topLeft(), d->sizesAsked.first());
    if (QWindow *window = windowHandle())
        window->setGeometry(asked);
    resize(asked.size());
    return false;
}

void ZAVWindowTemplate::resizeEvent(QResizeEvent *event)
{
    // The program's own requests to the window system while the window is shown with a size of
    // its own, and the window system's answers: the size the window has now is the window
    // system's newest word (the event may carry an older one it had on its way).
    if (event && isWindow() && (!isVisible() || windowState() != Qt::WindowNoState)) {
        d->sizesAsked.clear();
    } else if (event && isWindow()) {
        if (!event->spontaneous() && d->sizesAsked.value(0) != event->size()) {
            d->sizesAsked.prepend(event->size());
            while (d->sizesAsked.size() > kSizesAsked)
                d->sizesAsked.removeLast();
        } else if (event->spontaneous() && !takesAnswer(size())) {
            return;
        }
    }
    if (event)
        QMainWindow::resizeEvent(event);
    // A window that sized itself keeps a size it did not give itself from then on. Its least or
    // most size may have moved it (its contents grew). A size below its least size is no one's
    // to keep: a window manager that bounded the window by the screen while the docks of its
    // kept layout made it larger for a moment gave it.
    if (event && d->shownOnce && d->sizedByItself && !d->sizeKept && !d->resizingItself
        && windowState() == Qt::WindowNoState && !d->sizesGiven.contains(size())
        && size().expandedTo(minimumSize()) == size()) {
        const QSize bounded = d->sizesGiven.value(0).expandedTo(minimumSize()).boundedTo(maximumSize());
        if (size() == bounded) {
            d->sizesGiven.prepend(size());
            while (d->sizesGiven.size() > kSizesGiven)
                d->sizesGiven.removeLast();
        } else {
            d->sizeKept = true;
        }
    }
    if (event && width() != d->toolBarRowsWidth)
        arrangeToolBarRows();
    // A size the program gave the window after it was shown is its to keep; one its least size
    // gave it is not.
    const bool followsLeastSize =
        event && event->size() == event->oldSize().expandedTo(minimumSize()).boundedTo(maximumSize());
    if (event && !event->spontaneous() && !d->keepingInside && !followsLeastSize)
        d->keepInsideOnExpose = false;
    const bool byLeastSize = followsLeastSize && !event->spontaneous() && event->size() != event->oldSize();
    // A window kept inside the screen stays there when its frame becomes known and when its
    // contents make it larger (docks of a kept layout settle on their least sizes after it came
    // onto the screen).
    if (event && d->keepInside && isVisible() && !d->keepingInside && windowState() == Qt::WindowNoState
        && (byLeastSize || frameMargins() != d->marginsKeptInside))
        keepInsideScreen();
    if (event && event->spontaneous())
        keepTitleBarInSight();
    // Hidden only when the description does not ask for it; a window that is not shown yet
    // still places it.
    if (d->logo && d->logo->isVisibleTo(this)) {
        placeLogo(layoutDirection());
        emit signalFrameGeometryChanged(frameGeometry());
    }
}

void ZAVWindowTemplate::showEvent(QShowEvent *event)
{
    // A window that took the size of its contents when it was first shown (no size of its own,
    // none restored) gets the height of its further tool bar rows on top.
    const bool first = !d->shownOnce && !event->spontaneous();
    if (first) {
        d->shownOnce = true;
        d->sizedByItself = !testAttribute(Qt::WA_Resized);
        if (d->sizedByItself) {
            d->sizesGiven = {size()};
            // Its frame is not known before a window manager framed it: the window is kept
            // inside the screen once more then.
            d->keepInside = true;
            d->marginsKeptInside = frameMargins();
        }
        // The size taken from the contents is at most two thirds of the screen: the status bar's
        // labels get their whole width where the screen has room for it.
        if (d->sizedByItself && windowState() == Qt::WindowNoState)
            widenForStatusBar();
    }
    // Showing asks the window system for the window's size as it is now: an answer to that which
    // comes after a newer request (the window grew as it was shown) is a late one.
    if (!event->spontaneous() && isWindow() && windowState() == Qt::WindowNoState)
        d->sizesAsked = {size()};
    // A window the program placed keeps that place until it is on the screen (see moveEvent()).
    if (!event->spontaneous()) {
        d->placeHeld = isWindow() && testAttribute(Qt::WA_Moved) && windowState() == Qt::WindowNoState;
        d->heldPlace = geometry().topLeft();
        d->placeTakenBack = 0;
        d->placedAtTheCorner = d->placeHeld && d->heldPlace.x() >= 0 && d->heldPlace.y() >= 0
                               && d->heldPlace.x() <= frameMargins().left() && d->heldPlace.y() <= frameMargins().top();
    }
    QMainWindow::showEvent(event);
    if (d->sizedByItself)
        arrangeToolBarRows();
    // A size and place restored before the window was shown may have grown by its layout since
    // (its docks and tool bars come with its state): kept inside the screen as it comes onto it.
    if (first && d->keepInside && !d->sizedByItself) {
        keepInsideScreen();
        // Once more when it is on the screen: a window manager has framed it then, and its docks
        // have settled on their least sizes.
        d->keepInsideOnExpose = windowHandle() != nullptr;
    }
    // Its first expose and the presses of the mouse buttons in it (see eventFilter()).
    if (first) {
        if (QWindow *window = windowHandle())
            window->installEventFilter(this);
    }
}

bool ZAVWindowTemplate::eventFilter(QObject *watched, QEvent *event)
{
    QWindow *window = windowHandle();
    if (window && watched == window && event->type() == QEvent::Expose && window->isExposed() && !d->exposedOnce) {
        d->exposedOnce = true;
        if (d->keepInsideOnExpose && d->keepInside && windowState() == Qt::WindowNoState)
            keepInsideScreen();
        d->keepInsideOnExpose = false;
        keepTitleBarInSight();
        // Docks its kept layout brought back floating were shown before the window: they come
        // above it.
        raiseFloatingDocks();
    }
    if (window && watched == window && event->type() == QEvent::Expose && window->isExposed()
        && !d->docksAnnounced) {
        d->docksAnnounced = true;
        announceFloatingDocks();
    } else if (window && watched == window && event->type() == QEvent::MouseButtonPress) {
        // A click raised the window: its floating docks stay above it (a window manager that took
        // a dock for no transient of the window, shown before the window came onto the screen,
        // would leave it below).
        raiseFloatingDocks();
    }
    return QMainWindow::eventFilter(watched, event);
}

void ZAVWindowTemplate::announceFloatingDocks()
{
    // A floating dock names its window as the one it belongs to when it is shown (WM_TRANSIENT_FOR).
    // A window manager reads that name as the dock comes onto the screen and finds no window of
    // that name where the dock came first (a kept layout brings its floating docks back before
    // the window is shown): it keeps the dock as a window of its own, which a click on the
    // window's title bar puts below the window. Named once more now that the window is on the
    // screen, the dock is the window's, kept above it by the window manager.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto *connection =
        native ? static_cast<xcb_connection_t *>(native->nativeResourceForIntegration("connection")) : nullptr;
    if (!connection)
        return;
    const auto owner = xcb_window_t(winId());
    bool named = false;
    for (QDockWidget *dock : findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!dock->isFloating() || !dock->isVisible() || !dock->windowHandle())
            continue;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(dock->winId()), XCB_ATOM_WM_TRANSIENT_FOR,
                            XCB_ATOM_WINDOW, 32, 1, &owner);
        named = true;
    }
    if (named)
        xcb_flush(connection);
}

void ZAVWindowTemplate::raiseFloatingDocks()
{
    for (QDockWidget *dock : findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (dock->isFloating() && dock->isVisible())
            dock->raise();
    }
}

void ZAVWindowTemplate::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Until the window is on the screen, a place the window system reports is where the window
    // lay as the report was read: a window manager framing the window has it at the screen's
    // corner for a moment, in a frame it places later. A window reported there takes the place
    // the program gave it back (a place the program gives it meanwhile is the one held), so that
    // its next resize asks for that place and not the corner. Any other place reported is the
    // window manager's (one that moves the window onto the screen, say), and a window manager
    // that puts it at the corner again and again has its way after a few times. Once the window
    // is on the screen, a place reported is the window manager's or the user's.
    if (d->placeHeld && (!isWindow() || windowState() != Qt::WindowNoState || !windowHandle()
                         || windowHandle()->isExposed() || d->placeTakenBack >= kPlaceTakenBack))
        d->placeHeld = false;
    const QPoint reported = geometry().topLeft();
    auto atTheCorner = [this](const QPoint &place) {
        const QMargins frame = frameMargins();
        return place.x() >= 0 && place.y() >= 0 && place.x() <= frame.left() && place.y() <= frame.top();
    };
    // A window placed at the corner itself is framed there: that report is where it belongs.
    if (d->placeHeld && !event->spontaneous()) {
        d->heldPlace = reported;
    } else if (d->placeHeld && reported != d->heldPlace && atTheCorner(reported) && !atTheCorner(d->heldPlace)) {
        WNDLOG(DEBUG) << "Window reported at " << reported.x() << "," << reported.y()
                      << " before it came onto the screen, placed at " << d->heldPlace.x() << ","
                      << d->heldPlace.y();
        ++d->placeTakenBack;
        setGeometry(QRect(d->heldPlace, size()));
    }
    if (!event->spontaneous() && !d->keepingInside)
        d->keepInsideOnExpose = false;
    if (d->keepInside && isVisible() && frameMargins() != d->marginsKeptInside)
        keepInsideScreen();
    keepTitleBarInSight();
    emit signalFrameGeometryChanged(frameGeometry());
}

void ZAVWindowTemplate::changeDirection(bool rightToLeft)
{
    QApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    resizeEvent(nullptr);
}
