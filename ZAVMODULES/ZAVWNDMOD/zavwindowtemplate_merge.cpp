// Merging plug-in windows: sub-windows for descriptions, and the exchange of menus, tool bars,
// dock widgets, status bar and button areas whenever another sub-window becomes active.

#include "zavwindowtemplate.h"

#include "zavwindowtemplate_p.h"

#include "duravo.h"
#include "helpdockwidget.h"
#include "searchtoolbar.h"
#include "webbrowser.h"
#include "zavmdiarea.h"
#include "zavmdisubwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QWindow>
#include <QMetaMethod>

#include <algorithm>

// Builds the sub-window, adds it to the MDI area, hooks its action into the window lists and then
// merges the description's utilities through updateUtilityWidgets(). The order counts: size limits
// are set before the MDI area lays the sub-window out, and the fit to the content comes before the
// merge so that the growth caused by the merge can be measured.
ZAVMdiSubWindow *ZAVWindowTemplate::addSubWindow(WidgetStorage *widgetStorage, GUIInstanceInterface *instance)
{
    if (!widgetStorage) {
        WNDLOG(WARNING) << "WidgetStorage, instance or widget pointer are null.";
        return nullptr;
    }
    const WidgetStorage::States states = widgetStorage->getStates();

    // Arms the allSubWindowClosed report again, since the window now has a sub-window whose
    // closing may leave it empty.
    d->reportedEmpty = false;
    auto *subWindow = new ZAVMdiSubWindow(instance, this, Qt::CustomizeWindowHint);
    subWindow->setWidgetStorage(widgetStorage);
    connect(subWindow, &ZAVMdiSubWindow::subWindowTitleChanged, this, &ZAVWindowTemplate::setWindowTitle);
    WNDLOG(DEBUG) << "Creating new sub window: " << static_cast<const void *>(subWindow);

    if (states.testFlag(WidgetStorage::FillMdiArea)) {
        // FillMdiArea wins over UseSizeHint when both are set. The least size is the MDI area's
        // size at this moment and is not updated here when the area changes later.
        subWindow->setMinimumSize(d->mdiArea->size());
    } else if (states.testFlag(WidgetStorage::UseSizeHint)) {
        // A content without a layout of its own (panels placed by the host) gives no size hint:
        // its sub-window then takes the size of what it shows, with no least size from the hint.
        const QSize hint = widgetStorage->getSizeHint();
        // In a non-modal window the user may shrink the sub-window down to 300 x 200, whatever the
        // hint says; in a modal one a valid hint is itself the least size. With a hint of 640 x
        // 480 both open at 640 x 480, but the modal one cannot get smaller.
        if (windowModality() == Qt::NonModal)
            subWindow->setMinimumSize(QSize(300, 200));
        else if (hint.isValid())
            subWindow->setMinimumSize(hint);
        if (hint.isValid())
            subWindow->resize(hint);
    }

    WNDLOG(DEBUG) << "Adding sub window " << static_cast<const void *>(subWindow) << " to window "
                  << static_cast<const void *>(this);
    if (d->searchToolBar)
        connect(subWindow, &ZAVMdiSubWindow::subWindowChanged, d->searchToolBar, &SearchToolBar::clear);
    d->mdiArea->addSubWindow(subWindow);

    // Menu bar and logo visibility follow the description added last; activating another
    // sub-window later does not run these lines again.
    if (d->menuBar)
        d->menuBar->setVisible(states.testFlag(WidgetStorage::Menus));
    const bool logo = states.testFlag(WidgetStorage::WindowToolBar);
    d->logoToolBar->setVisible(logo);
    d->logo->setVisible(logo);
    // This line runs once per added sub-window on the same two objects, so the connection has to
    // be unique or the label would be set repeatedly for one change.
    connect(d->logoToolBar, &QToolBar::visibilityChanged, d->logo, &QLabel::setVisible, Qt::UniqueConnection);

    subWindow->updateTitle(widgetStorage->getWidget());
    if (auto *browser = qobject_cast<WebBrowser *>(widgetStorage->getWidget()))
        connect(browser, &WebBrowser::closeSubWindow, subWindow, &QMdiSubWindow::close);
    connect(subWindow, &ZAVMdiSubWindow::subWindowClosed, this, &ZAVWindowTemplate::subWindowClosed);
    connect(subWindow, &QMdiSubWindow::windowStateChanged, this, &ZAVWindowTemplate::subWindowStateChanged);

    QAction *windowAction = subWindow->getWindowAction();
    // Inserting before the separator keeps the window list together in the menu, in the order the
    // sub-windows were added. The same QAction also goes into the change-window menu below, so its
    // text and check mark agree in both places.
    if (d->windowMenu && windowAction && d->windowListSeparator) {
        windowAction->setActionGroup(d->windowListGroup);
        d->windowMenu->insertAction(d->windowListSeparator, windowAction);
    }
    if (d->changeActiveWindowAction && windowAction) {
        QMenu *menu = d->changeActiveWindowAction->menu();
        menu->addAction(windowAction);
        d->changeActiveWindowAction->setEnabled(!menu->actions().isEmpty());
    }

    const bool fit = states.testFlag(WidgetStorage::FitWindow);
    if (fit)
        fitWindowToSubWindow();
    // Applied after the fit, because fitWindowToSubWindow() measures a maximized sub-window by its
    // size hint and any other by its real size.
    subWindow->setWindowState(widgetStorage->getSubWindowState());
    subWindow->setHidden(states.testFlag(WidgetStorage::Hidden));
    subWindow->updateTabVisibility();
    // The window was fitted to the content; the tool bars, status bar and button areas that join
    // it now get room of their own instead of taking it from the content.
    const QSize roomBefore = fit ? roomAroundContent(subWindow) : QSize();
    // Returns at once if activation has already made this sub-window the current utility window;
    // otherwise it merges all parts the description's states ask for.
    updateUtilityWidgets(subWindow, UpdateAll);
    if (fit) {
        // Compares the room the bars take before and after the merge. If it was 40 x 60 and is now
        // 40 x 110, the window grows by 0 x 50. A negative difference is cut to zero, so the merge
        // cannot shrink the window here.
        const QSize grown = (roomAroundContent(subWindow) - roomBefore).expandedTo(QSize(0, 0));
        if (!grown.isNull())
            resize(size() + grown);
    }
    WNDLOG(DEBUG) << "Done Adding sub window " << static_cast<const void *>(subWindow) << " to window "
                  << static_cast<const void *>(this);
    updateWindowActions();
    connect(subWindow, &ZAVMdiSubWindow::signalRemoveWidgetStorage, this, &ZAVWindowTemplate::slotRemoveWidgetStorage);

    // A status bar made for this sub-window's zoom goes with it.
    connect(subWindow, &QObject::destroyed, this, [this, subWindow] {
        // The sub-window is already being destroyed here, so its pointer serves as a hash key and
        // must not be dereferenced. take() also drops the entry, so a later sub-window at the same
        // address cannot find a stale bar.
        QPointer<QStatusBar> bar = d->zoomStatusBars.take(subWindow);
        if (!bar)
            return;
        // A bar still shown has to leave the main window before it is deleted, so that
        // d->statusBar and the window's layout let go of it first.
        if (bar == d->statusBar)
            detachStatusBar();
        delete bar.data();
    });
    return subWindow;
}

// Takes a sub-window out without touching the widgets of its description: its action leaves the
// lists, the borrowed bars and docks are detached, the description is unlinked, and the sub-window
// is closed last.
void ZAVWindowTemplate::removeSubWindow(ZAVMdiSubWindow *subWindow)
{
    if (!subWindow)
        return;
    WNDLOG(DEBUG) << "Removing subwindow " << static_cast<const void *>(subWindow);
    QAction *windowAction = subWindow->getWindowAction();
    if (d->changeActiveWindowAction) {
        QMenu *menu = d->changeActiveWindowAction->menu();
        menu->removeAction(windowAction);
        d->changeActiveWindowAction->setEnabled(!menu->actions().isEmpty());
    }
    if (windowAction) {
        // The window menu is not cleaned explicitly: a QAction removes itself from the widgets
        // showing it when it is destroyed. deleteLater() puts that off until control is back in
        // the event loop, so a running signal of this action can finish.
        d->windowListGroup->removeAction(windowAction);
        windowAction->deleteLater();
    }
    subWindow->removeButtonAreas();
    // The merged utilities are taken out just when they came from this sub-window; those of
    // another active one stay. Clearing the pointer matters because updateUtilityWidgets() skips a
    // full update for the window it names.
    if (subWindow == d->currentUtilityWindow) {
        removeAllUtilities();
        d->currentUtilityWindow.clear();
    }
    // The description is unlinked before close(), so that closing the sub-window runs with no
    // description attached.
    subWindow->setWidgetStorage(nullptr);
    subWindow->close();
}

void ZAVWindowTemplate::updateUtilityWidgets(QMdiSubWindow *window)
{
    updateUtilityWidgets(window, UpdateAll);
}

// Makes the given sub-window the source of the merged utilities and exchanges the parts named in
// flags. After that it serves pending focus and title requests and points the zoom actions at this
// sub-window. A null window clears the utilities, unless the MDI area's own signal reported it.
void ZAVWindowTemplate::updateUtilityWidgets(QMdiSubWindow *window, UpdateUtilitiesFlags flags)
{
    if (!window) {
        // The MDI area reports no window while the whole main window is inactive (another
        // application has the focus): the utilities stay.
        if (sender() == d->mdiArea)
            return;
        removeAllUtilities();
        return;
    }
    auto *subWindow = qobject_cast<ZAVMdiSubWindow *>(window);
    if (!subWindow)
        return;
    // A full update for the window already current is skipped, which spares the bars and docks a
    // needless removal and reinsertion. A partial one still runs: UpdateMenus alone gives 2 & 31 =
    // 2, which is not 31.
    if (subWindow == d->currentUtilityWindow && (flags & UpdateAll) == UpdateAll)
        return;
    // Set before any merging, so that a full update for the same sub-window arriving during the
    // merge returns at the check above.
    d->currentUtilityWindow = subWindow;

    if (WidgetStorage *widgetStorage = subWindow->getWidgetStorage()) {
        // A sub-window in which no widget has had the focus yet gets a focus request, which the
        // FocusWidget step below serves in this same call if it can.
        if (!subWindow->focusWidget())
            widgetStorage->getChangedStates() |= WidgetStorage::FocusWidget;
        overrideCursor(widgetStorage->getStates());

        const WidgetStorage::States states = widgetStorage->getStates();
        // Each part is exchanged when the description's states contain it and the caller asked for
        // it. Otherwise the update function is not called, and what is merged for that part stays
        // as it is.
        if (states.testFlag(WidgetStorage::DockWidgets) && flags.testFlag(UpdateDockWidgets))
            updateDockWidgets(widgetStorage);
        if (d->menuBar && states.testFlag(WidgetStorage::Menus) && flags.testFlag(UpdateMenus))
            updateMenus(widgetStorage);
        if (states.testFlag(WidgetStorage::ToolBars) && flags.testFlag(UpdateToolBars))
            updateToolBars(widgetStorage);
        if (states.testFlag(WidgetStorage::StatusBar) && flags.testFlag(UpdateStatusBar))
            updateStatusBar(widgetStorage, subWindow);
        if (states.testFlag(WidgetStorage::ButtonAreas) && flags.testFlag(UpdateButtonAreas))
            updateButtonAreas(widgetStorage, subWindow);

        QMdiSubWindow *active = d->mdiArea->activeSubWindow();
        // Help follows the active sub-window alone, so updating one in the background does not
        // switch the page the user is reading.
        if (states.testFlag(WidgetStorage::HelpUrl) && active == subWindow)
            requestHelp(widgetStorage->getHelpUrl());

        // A reference into the description: clearing a bit marks that request as served. The focus
        // bit is cleared only once a focus widget was found, so without one the request waits for
        // a later update. changedUtilityWidgets() drops it instead.
        WidgetStorage::States &changed = widgetStorage->getChangedStates();
        // With no active sub-window, as while the main window is inactive, the request is served
        // too; it is held back just when a different sub-window is active.
        if (changed.testFlag(WidgetStorage::FocusWidget) && (active == subWindow || !active)) {
            if (QWidget *focus = widgetStorage->getFocusWidget()) {
                Duravo::ensureWidgetBecomesVisible(focus);
                focus->activateWindow();
                focus->setFocus(widgetStorage->getFocusReason());
                changed &= ~WidgetStorage::States(WidgetStorage::FocusWidget);
            }
        }
        if (changed.testFlag(WidgetStorage::WindowTitle)) {
            subWindow->updateTitle(widgetStorage->getWidget());
            changed &= ~WidgetStorage::States(WidgetStorage::WindowTitle);
            slotUpdateMainWindowTitle(subWindow);
        }
    }

    const QPair<QAction *, void (ZAVMdiSubWindow::*)()> zoom[] = {
        {d->zoomInAction, &ZAVMdiSubWindow::slotZoomIn},
        {d->zoomOutAction, &ZAVMdiSubWindow::slotZoomOut},
        {d->zoomResetAction, &ZAVMdiSubWindow::slotZoomReset},
    };
    for (const auto &entry : zoom) {
        if (!entry.first)
            continue;
        // With null receiver and slot this cuts all connections of the action's triggered signal,
        // including any made elsewhere. Without it, after switching from one sub-window to a
        // second, a single zoom click would zoom both.
        disconnect(entry.first, &QAction::triggered, nullptr, nullptr);
        connect(entry.first, &QAction::triggered, subWindow, entry.second);
    }
}

void ZAVWindowTemplate::removeAllUtilities()
{
    removeMergedDockWidgets();
    removeMergedToolBars();
    // Takes the entries off the bar without deleting the menus. The window menu and the about
    // action go too; updateMenus() puts them back.
    if (d->menuBar)
        d->menuBar->clear();
    detachStatusBar();
    WNDLOG(INFO) << "Utility widgets remove all objects";
}

// Serves the changes a description has marked since the last call. Unlike updateUtilityWidgets()
// it is driven by the changed states rather than the description's full states, and it runs for
// the current utility window as well.
void ZAVWindowTemplate::changedUtilityWidgets(ZAVMdiSubWindow *subWindow)
{
    WidgetStorage *widgetStorage = subWindow ? subWindow->getWidgetStorage() : nullptr;
    if (!widgetStorage)
        return;
    WidgetStorage::States &changed = widgetStorage->getChangedStates();
    // Tests a change bit and clears it before the update runs, so that a change marked again
    // during the update is kept for the next call.
    auto take = [&changed](WidgetStorage::State flag) {
        if (!changed.testFlag(flag))
            return false;
        changed &= ~WidgetStorage::States(flag);
        return true;
    };
    if (take(WidgetStorage::DockWidgets))
        updateDockWidgets(widgetStorage);
    if (take(WidgetStorage::Menus))
        updateMenus(widgetStorage);
    if (take(WidgetStorage::ToolBars))
        updateToolBars(widgetStorage);
    if (take(WidgetStorage::StatusBar))
        updateStatusBar(widgetStorage, subWindow);
    if (take(WidgetStorage::ButtonAreas))
        updateButtonAreas(widgetStorage, subWindow);
    // Not done with take(), because the bit must survive while the sub-window is not the active
    // one.
    if (changed.testFlag(WidgetStorage::HelpUrl) && d->mdiArea->activeSubWindow() == subWindow) {
        changed &= ~WidgetStorage::States(WidgetStorage::HelpUrl);
        requestHelp(widgetStorage->getHelpUrl());
    }
    // currentSubWindow() still names a sub-window while the main window is inactive, where
    // activeSubWindow() gives null. The focus can therefore be set in the background, and without
    // activateWindow() the application is not brought to the front.
    if (changed.testFlag(WidgetStorage::FocusWidget) && subWindow->mdiArea()
        && subWindow->mdiArea()->currentSubWindow() == subWindow) {
        if (QWidget *focus = widgetStorage->getFocusWidget()) {
            Duravo::ensureWidgetBecomesVisible(focus);
            focus->setFocus(widgetStorage->getFocusReason());
        }
        changed &= ~WidgetStorage::States(WidgetStorage::FocusWidget);
    }
    if (take(WidgetStorage::WindowTitle)) {
        subWindow->updateTitle(widgetStorage->getWidget());
        slotUpdateMainWindowTitle(subWindow);
    }
}

// ---------------------------------------------------------------------------------------------
// Dock widgets

void ZAVWindowTemplate::updateDockWidgets(WidgetStorage *widgetStorage)
{
    // Removing first makes the call repeatable: a dock in both the old and the new set is taken
    // out and added once more, with its properties applied again.
    removeMergedDockWidgets();
    if (!widgetStorage)
        return;
    const QList<QPointer<QDockWidget>> docks = widgetStorage->getDockWidgets();
    for (const QPointer<QDockWidget> &dock : docks) {
        if (dock)
            mergeDockWidget(dock);
    }
}

// Places a dock by the dynamic properties it carries: Area, Floating, Geometry and Visible. A dock
// without an Area goes to the left and has that written back, so the next merge finds it. One
// whose area is not allowed is not added or recorded in mergedDocks.
void ZAVWindowTemplate::mergeDockWidget(QDockWidget *dockWidget)
{
    WNDLOG(DEBUG) << "Adding dock widget " << static_cast<const void *>(dockWidget) << " to window "
                  << static_cast<const void *>(this);
    int area = Qt::LeftDockWidgetArea;
    const QVariant areaProperty = dockWidget->property("Area");
    if (areaProperty.isValid()) {
        area = areaProperty.toInt();
        WNDLOG(DEBUG) << "Adding the dock widget to area " << area;
    } else {
        dockWidget->setProperty("Area", area);
    }
    if (!dockWidget->allowedAreas().testFlag(Qt::DockWidgetArea(area))) {
        WNDLOG(ERROR) << "Unable to add dockwidget, area is not allowed: " << area;
        return;
    }
    // Read before addDockWidget(), so that a change to these properties caused by the docking
    // itself does not alter the state applied below.
    const QVariant floating = dockWidget->property("Floating");
    const QVariant geometry = dockWidget->property("Geometry");
    const QVariant visible = dockWidget->property("Visible");
    addDockWidget(Qt::DockWidgetArea(area), dockWidget);
    d->mergedDocks.append(dockWidget);
    if (floating.isValid() && floating.toBool()) {
        WNDLOG(DEBUG) << "Adding the dock widget as a floating widget";
        dockWidget->setFloating(true);
    }
    // Comes after setFloating(), since the main window's layout would override a geometry given to
    // a dock that is still docked.
    if (geometry.isValid())
        dockWidget->setGeometry(geometry.toRect());
    // A dock with no recorded visibility is shown, and InitDockOutState is then not looked at.
    if (!visible.isValid()) {
        dockWidget->show();
        return;
    }
    if (dockWidget->property("InitDockOutState").toBool()) {
        // Such a dock decides its visibility itself and follows the main window's frame.
        const int slot = dockWidget->metaObject()->indexOfSlot("slotOnReferenceRectChanged(QRect)");
        // The dock's class is not known here, so signal and slot are looked up by signature at run
        // time; an index of -1 means there is none and no connection is made. The connection is
        // unique because the same dock is merged again on later activations.
        const int signal = metaObject()->indexOfSignal("signalFrameGeometryChanged(QRect)");
        if (slot >= 0 && signal >= 0) {
            connect(this, metaObject()->method(signal), dockWidget, dockWidget->metaObject()->method(slot),
                    Qt::UniqueConnection);
        }
        return;
    }
    dockWidget->setVisible(visible.toBool());
}

void ZAVWindowTemplate::removeMergedDockWidgets()
{
    // Works on a copy, because entries are removed from d->mergedDocks during the loop.
    const QList<QPointer<QDockWidget>> docks = d->mergedDocks;
    for (const QPointer<QDockWidget> &dock : docks) {
        if (!dock) {
            d->mergedDocks.removeAll(dock);
            continue;
        }
        // The help dock belongs to the window and stays through each exchange.
        if (dock == d->helpDock)
            continue;
        // Taking the dock out hides it. The recorded visibility is saved and put back, so that
        // this hiding does not count as the state to restore at the next merge.
        const QVariant visible = dock->property("Visible");
        removeDockWidget(dock);
        // Without a parent the dock survives this window's destruction and can be merged into
        // another window; it belongs to the description.
        dock->setParent(nullptr);
        if (visible.isValid())
            dock->setProperty("Visible", visible);
        d->mergedDocks.removeAll(dock);
    }
}

// ---------------------------------------------------------------------------------------------
// Menus

void ZAVWindowTemplate::updateMenus(WidgetStorage *widgetStorage)
{
    if (!d->menuBar)
        return;
    // The bar is rebuilt from empty with the window's own entries first, because mergeMenu() uses
    // the window menu as the place to insert before.
    d->menuBar->clear();
    if (d->windowMenu)
        d->menuBar->addMenu(d->windowMenu);
    if (d->aboutAction) {
        d->menuBar->addSeparator();
        d->menuBar->addAction(d->aboutAction);
    }
    if (!widgetStorage)
        return;
    const QList<QPointer<QMenu>> menus = widgetStorage->getMenues();
    for (const QPointer<QMenu> &menu : menus) {
        if (menu)
            mergeMenu(menu);
    }
}

void ZAVWindowTemplate::mergeMenu(QMenu *menu)
{
    if (!d->menuBar || !d->windowMenu)
        return;
    WNDLOG(DEBUG) << "Add menu " << static_cast<const void *>(menu) << " to window " << static_cast<const void *>(this);
    // Inserting each menu before the same entry keeps the description's order: menus A and B end
    // up as A, B, window menu, about.
    d->menuBar->insertMenu(d->windowMenu->menuAction(), menu);
    WNDLOG(DEBUG) << "Done add menu " << static_cast<const void *>(menu) << " to window "
                  << static_cast<const void *>(this);
}

// ---------------------------------------------------------------------------------------------
// Tool bars

void ZAVWindowTemplate::updateToolBars(WidgetStorage *widgetStorage)
{
    // Remembers by object name which bars are hidden, so that a bar of the same name in the new
    // set stays hidden. This has to precede the removal, which hides the bars and empties the
    // list. The hidden attribute is used since isVisible() is also false for bars of a window not
    // yet shown.
    QStringList hidden;
    for (const QPointer<QToolBar> &toolBar : qAsConst(d->toolBars)) {
        if (toolBar && toolBar->testAttribute(Qt::WA_WState_Hidden))
            hidden.append(toolBar->objectName());
    }
    removeMergedToolBars();
    if (!widgetStorage)
        return;
    const QList<QPointer<QToolBar>> toolBars = widgetStorage->getToolBars();
    for (const QPointer<QToolBar> &toolBar : toolBars) {
        if (!toolBar)
            continue;
        mergeToolBar(toolBar);
        if (hidden.contains(toolBar->objectName()))
            toolBar->hide();
    }
    // Runs after the hiding above, because hidden bars take no room in the rows.
    arrangeToolBarRows();
}

void ZAVWindowTemplate::arrangeToolBarRows()
{
    // In the order the top area shows them: the logo, the merged bars (inserted before the
    // window's own bar), the window's bar and the search bar.
    QList<QToolBar *> ordered;
    // Accepts a bar once, and just if it sits in the top area of this window. Null bars and bars
    // in other areas are passed over.
    auto take = [this, &ordered](QToolBar *toolBar) {
        if (toolBar && !ordered.contains(toolBar) && toolBarArea(toolBar) == Qt::TopToolBarArea
            && toolBar->parentWidget() == this)
            ordered << toolBar;
    };
    take(d->logoToolBar);
    for (const QPointer<QToolBar> &toolBar : qAsConst(d->toolBars)) {
        if (toolBar != d->windowToolBar && toolBar != d->searchToolBar)
            take(toolBar);
    }
    take(d->windowToolBar);
    take(d->searchToolBar);

    // A window not shown yet opens at least as wide as its bars and content need.
    const int available = isVisible() ? width() : std::max(width(), minimumSizeHint().width());
    // The width this arrangement was computed for is kept with the window's state.
    d->toolBarRowsWidth = available;
    int used = 0;
    int rowHeight = 0;
    d->extraToolBarRowsHeight = 0;
    for (QToolBar *toolBar : qAsConst(ordered)) {
        // Old breaks are removed before measuring, so a window that became wider gets its bars
        // back into fewer rows.
        if (toolBarBreak(toolBar))
            removeToolBarBreak(toolBar);
        if (toolBar->isHidden())
            continue;
        const QSize needed = toolBar->sizeHint();
        // With 800 available and bars of 300, 350 and 200, the first two use 650 and the third
        // would reach 850, so it starts a new row. The test for used > 0 keeps a bar wider than
        // the window from getting a break when it is first in its row.
        if (used > 0 && used + needed.width() > available) {
            insertToolBarBreak(toolBar);
            // Adds the height of the row just finished. Rows of 30 and 40 give 30 extra: the last
            // row is not counted, as one row is the normal case.
            d->extraToolBarRowsHeight += rowHeight;
            used = 0;
            rowHeight = 0;
        }
        used += needed.width();
        rowHeight = std::max(rowHeight, needed.height());
    }
    // A window that took its size from its contents grows by the rows it gains, so that its
    // content keeps the room it has with one row.
    if (d->sizedByItself && !d->sizeKept && isVisible() && windowState() == Qt::WindowNoState
        && d->extraToolBarRowsHeight > d->grownForToolBarRows) {
        // Grows by what is new since the last time: 30 already granted and 62 needed now gives 32.
        // The new total is recorded before resizing, so that an arrangement triggered by the
        // resize does not grow the window again.
        int grow = d->extraToolBarRowsHeight - d->grownForToolBarRows;
        d->grownForToolBarRows = d->extraToolBarRowsHeight;
        // Never beyond the screen's height.
        QScreen *screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QMargins frame = frameMargins();
            // height() leaves out the window manager's frame, so the frame is subtracted too. With
            // 1040 available, a frame of 30 above and 8 below and a height of 990, at most 12
            // remain. The result can be zero or negative, in which case nothing is resized.
            grow = std::min(grow, screen->availableGeometry().height() - frame.top() - frame.bottom() - height());
        }
        if (grow > 0)
            resizeItself(QSize(width(), height() + grow));
    }
}

// Adds a plug-in's bar to the area named by its Area property, the top by default, and records it
// in d->toolBars. A bar whose area is not allowed is neither added nor recorded.
void ZAVWindowTemplate::mergeToolBar(QToolBar *toolBar)
{
    WNDLOG(DEBUG) << "Add ToolBar " << static_cast<const void *>(toolBar) << " to window "
                  << static_cast<const void *>(this);
    int area = Qt::TopToolBarArea;
    const QVariant areaProperty = toolBar->property("Area");
    if (areaProperty.isValid()) {
        area = areaProperty.toInt();
        WNDLOG(DEBUG) << "Adding the tool bar to area " << area;
    } else {
        toolBar->setProperty("Area", area);
    }
    if (!toolBar->allowedAreas().testFlag(Qt::ToolBarArea(area))) {
        WNDLOG(ERROR) << "Unable to add toolbar, area is not allowed: " << area;
        return;
    }
    if (toolBar->property("AddMenusToApplicationMenu").toBool()) {
        // The plug-in carries the host's window menu in its own application menu.
        if (auto *applicationMenu = toolBar->findChild<QMenu *>(QStringLiteral("applicationMenu"))) {
            // This runs at each merge of the bar. Adding an action a menu already holds moves it
            // to the end rather than doubling it, so the entries do not pile up.
            if (d->windowMenu)
                applicationMenu->addMenu(d->windowMenu);
            if (d->aboutAction)
                applicationMenu->addAction(d->aboutAction);
            if (d->menuBar)
                d->menuBar->hide();
        }
    }
    // Top bars go before the window's own bar, which therefore stays last among them;
    // arrangeToolBarRows() relies on that order.
    if (d->windowToolBar && area == Qt::TopToolBarArea)
        insertToolBar(d->windowToolBar, toolBar);
    else
        addToolBar(Qt::ToolBarArea(area), toolBar);
    d->toolBars.append(toolBar);
    const QVariant visible = toolBar->property("Visible");
    // Set explicitly because the bar was hidden when it last left a window. updateToolBars() may
    // hide it again afterwards for a remembered name.
    toolBar->setVisible(visible.isValid() ? visible.toBool() : true);
}

void ZAVWindowTemplate::removeMergedToolBars()
{
    const QList<QPointer<QToolBar>> toolBars = d->toolBars;
    for (const QPointer<QToolBar> &toolBar : toolBars) {
        if (!toolBar) {
            d->toolBars.removeAll(toolBar);
            continue;
        }
        // The window's own bars stay in place and in the list; the others lose their parent, so
        // the window does not delete them.
        if (toolBar == d->windowToolBar || toolBar == d->searchToolBar || toolBar == d->logoToolBar)
            continue;
        removeToolBar(toolBar);
        toolBar->setParent(nullptr);
        d->toolBars.removeAll(toolBar);
    }
}

// ---------------------------------------------------------------------------------------------
// Status bar and button areas

void ZAVWindowTemplate::detachStatusBar()
{
    // QMainWindow deletes a status bar it still holds when another one is set; a plug-in's
    // status bar must leave the window first.
    if (d->statusBar) {
        d->statusBar->hide();
        d->statusBar->setParent(nullptr);
    }
    d->statusBar.clear();
    setStatusBar(nullptr);
}

// Shows the description's own status bar. If it has none but asks for zoom actions, in the menus
// or the tool bars, a bar kept for this sub-window is used to show the zoom. With neither, the
// window is left without a status bar.
void ZAVWindowTemplate::updateStatusBar(WidgetStorage *widgetStorage, ZAVMdiSubWindow *subWindow)
{
    detachStatusBar();
    if (!widgetStorage)
        return;
    QStatusBar *statusBar = widgetStorage->getStatusBar();
    int zoom = 0;
    if ((widgetStorage->getMenuActions() | widgetStorage->getToolBarActions()).testFlag(WidgetStorage::ZoomActions)) {
        if (!statusBar) {
            // One per sub-window, reused on every activation and freed with the sub-window.
            statusBar = d->zoomStatusBars.value(subWindow);
            if (!statusBar) {
                statusBar = new QStatusBar;
                d->zoomStatusBars.insert(subWindow, statusBar);
            }
        }
        if (subWindow) {
            zoom = subWindow->getZoomFactor();
            // The status bar is updated at every activation, so a plain connection would add one
            // more call per zoom change each time.
            connect(subWindow, &ZAVMdiSubWindow::signalZoomChanged, this, &ZAVWindowTemplate::slotSetStatusBarZoomFactor,
                    Qt::UniqueConnection);
        }
    }
    if (!statusBar)
        return;
    setStatusBar(statusBar);
    d->statusBar = statusBar;
    statusBar->show();
    // A factor of 0 means that no zoom applies here, and the bar is left without one.
    if (zoom != 0)
        slotSetStatusBarZoomFactor(zoom);
}

// Button areas go into the sub-window itself, not the main window, so several sub-windows can show
// theirs at once. The old ones are removed even when there is no description.
void ZAVWindowTemplate::updateButtonAreas(WidgetStorage *widgetStorage, ZAVMdiSubWindow *subWindow)
{
    if (!subWindow)
        return;
    subWindow->removeButtonAreas();
    if (!widgetStorage)
        return;
    const QList<QPointer<QToolBar>> areas = widgetStorage->getButtonAreas();
    for (const QPointer<QToolBar> &area : areas) {
        if (area)
            subWindow->addButtonArea(area);
    }
}

// ---------------------------------------------------------------------------------------------
// Size

void ZAVWindowTemplate::fitWindowToSubWindow()
{
    // Without an active sub-window, as while the main window is inactive, the first one in
    // activation order is measured instead.
    QMdiSubWindow *window = d->mdiArea->activeSubWindow();
    if (!window) {
        const QList<QMdiSubWindow *> windows = d->mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
        if (windows.isEmpty())
            return;
        window = windows.first();
    }
    // A sub-window that is not maximized has a size of its own to build on. A maximized one merely
    // mirrors the MDI area, so the size hint of its content is used below.
    if (!window->isMaximized()) {
        resize(window->size() + getDecorationSize());
        return;
    }
    auto *subWindow = qobject_cast<ZAVMdiSubWindow *>(window);
    if (!subWindow) {
        if (window->widget())
            resize(window->widget()->sizeHint() + getDecorationSize());
        return;
    }
    WidgetStorage *widgetStorage = subWindow->getWidgetStorage();
    if (!widgetStorage)
        return;
    QSize hint = widgetStorage->getSizeHint();
    // A content without a layout reports an invalid hint of -1 x -1, which would make the window
    // smaller than its decorations; 300 x 300 stands in for it.
    if (hint.width() < 0 || hint.height() < 0)
        hint = QSize(300, 300);
    resize(hint + getDecorationSize());
}

QSize ZAVWindowTemplate::roomAroundContent(ZAVMdiSubWindow *subWindow) const
{
    // Subtracting the MDI area's least size from the window's leaves what the bars around it need:
    // 400 x 260 less 300 x 150 gives 100 x 110.
    const QSize window = (minimumSizeHint() - d->mdiArea->minimumSizeHint()).expandedTo(QSize(0, 0));
    return window + (subWindow ? subWindow->getRoomAroundContent() : QSize(0, 0));
}

// Estimates what the window needs beyond its content: the difference of the least sizes, the
// thickest visible docked bar on each side, frame widths and a few pixels of reserve. Bars on one
// side are not added up, so top bars of 30 and 36 count as 36.
QSize ZAVWindowTemplate::getDecorationSize() const
{
    const QSize base = minimumSizeHint() - d->mdiArea->minimumSizeHint() + QSize(5, 5);
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    for (const QPointer<QToolBar> &toolBar : qAsConst(d->toolBars)) {
        if (!toolBar || toolBar->isFloating() || toolBar->testAttribute(Qt::WA_WState_Hidden))
            continue;
        const QVariant areaProperty = toolBar->property("Area");
        // A bar without an Area property is judged by its orientation: horizontal counts as top,
        // vertical as left.
        const int area = areaProperty.isValid()
                             ? areaProperty.toInt()
                             : (toolBar->orientation() == Qt::Horizontal ? Qt::TopToolBarArea : Qt::LeftToolBarArea);
        switch (area) {
        case Qt::LeftToolBarArea:
            left = qMax(left, toolBar->width());
            break;
        case Qt::RightToolBarArea:
            right = qMax(right, toolBar->width());
            break;
        case Qt::TopToolBarArea:
            top = qMax(top, toolBar->height());
            break;
        case Qt::BottomToolBarArea:
            bottom = qMax(bottom, toolBar->height());
            break;
        default:
            break;
        }
    }
    const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int defaultFrame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // With a base of 20 x 50, one top bar of 36, a sub-window frame of 4 and a default frame of 1,
    // the result is 20 + 8 + 2 + 5 = 35 wide and 50 + 36 + 4 + 2 = 92 high. The sub-window frame
    // counts once in height and twice in width.
    return QSize(base.width() + left + right + 2 * frame + 2 * defaultFrame + 5,
                 base.height() + top + bottom + frame + 2 * defaultFrame);
}
