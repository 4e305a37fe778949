// Window routing: which MDI main window (ZAVWindowTemplate) shows a window description
// (WidgetStorage) of a GUI instance, the routing of every later request about a description to
// its sub-window, the close of main windows, and docking a sub-window out into a main window of
// its own and back in.

#include "zavpluginloader.h"

#include "zavpluginloader_p.h"

#include "guiinstanceinterface.h"
#include "hostletwindow.h"
#include "widgetstorage.h"
#include "zavmdiarea.h"
#include "zavmdisubwindow.h"
#include "zavwindowtemplate.h"

#include <QApplication>
#include <QRegularExpression>

namespace {

// The last main window of the list whose group id is groupId (two empty ids are equal).
ZAVWindowTemplate *lastWindowOfGroup(const QList<QPointer<ZAVWindowTemplate>> &windows, const QString &groupId)
{
    // Walks from the back because new windows are appended, so of several windows with the same
    // group id the newest wins. Entries whose window has been deleted read as null and are
    // skipped.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        ZAVWindowTemplate *window = it->data();
        if (window && window->getGroupId() == groupId)
            return window;
    }
    return nullptr;
}

// Number 2 gives "DockOut2". widgetDockIn strips this text from the settings suffix by pattern, so
// a change of the prefix has to be made in both places.
QString dockOutName(int number)
{
    return QStringLiteral("DockOut") + QString::number(number);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Placing a description

ZAVWindowTemplate *ZAVPluginLoader::getWindowForWidgetStorage(WidgetStorage *widgetStorage,
                                                              GUIInstanceInterface *instance, bool &created)
{
    // Without forceNew a window that already has the description's group id is reused.
    return getWindowForWidgetStorage(widgetStorage, instance, created, false);
}

// Finds a window by group id or, failing that or with forceNew, builds one, wires its signals to
// the loader and appends it to d->mainWindows. The caller learns from created which of the two
// happened, and gets null only for a null description.
ZAVWindowTemplate *ZAVPluginLoader::getWindowForWidgetStorage(WidgetStorage *widgetStorage,
                                                              GUIInstanceInterface *instance, bool &created,
                                                              bool forceNew)
{
    using Hash = QHash<QString, QVariant>;
    // Cleared before the early returns, so it is true only when a window was really built.
    created = false;
    if (!widgetStorage) {
        HOSTLETLOG(FATAL) << "No valid widgetstorage is set";
        return nullptr;
    }
    const QString groupId = widgetStorage->getGroupId();
    // Two descriptions without a group id count as the same group and therefore share a window.
    // Docking out passes forceNew to get past this search.
    if (!forceNew) {
        if (ZAVWindowTemplate *found = lastWindowOfGroup(d->mainWindows, groupId))
            return found;
    }

    const Qt::WindowModality modality = widgetStorage->getWindowModality();
    QWidget *parent = nullptr;
    // Only a modal window gets a parent, the newest window of the parent group. That lookup may
    // give null, and the window then stands on its own, as does each window made with forceNew.
    if (!forceNew && (modality == Qt::WindowModal || modality == Qt::ApplicationModal))
        parent = lastWindowOfGroup(d->mainWindows, widgetStorage->getGroupIdParent());

    auto *window = new ZAVWindowTemplate(instance, d->plugin.data(), widgetStorage, parent, this,
                                         widgetStorage->getWindowFlags());
    window->setGroupId(groupId);
    window->setWindowModality(modality);
    // An empty option set means the description has no wish, so the window keeps the options it
    // was built with.
    if (widgetStorage->getDockOptions() != QMainWindow::DockOptions())
        window->setDockOptions(widgetStorage->getDockOptions());
    created = true;

    // From here on the window drives the loader: its closing, docking and description signals end
    // in the methods below. QOverload names the exact signature where the slot has several
    // overloads, because the bare name would be ambiguous.
    connect(window, &ZAVWindowTemplate::allSubWindowClosed, this, &ZAVPluginLoader::closeWindow);
    connect(window, &ZAVWindowTemplate::showVodevEverer, this, &ZAVPluginLoader::showVodevEverer);
    connect(window, &ZAVWindowTemplate::dockInWidget, this, &ZAVPluginLoader::widgetDockIn);
    connect(window, &ZAVWindowTemplate::dockOutWidget, this, &ZAVPluginLoader::widgetDockOut);
    connect(window, &ZAVWindowTemplate::createNewInstance, this, QOverload<Hash>::of(&ZAVPluginLoader::loadInstance));
    connect(window, &ZAVWindowTemplate::addWidgetStorageSignal, this,
            QOverload<WidgetStorage *, bool, GUIInstanceInterface *>::of(&ZAVPluginLoader::addWidgetStorage));
    connect(window, &ZAVWindowTemplate::removeWidgetStorageSignal, this, &ZAVPluginLoader::removeWidgetStorage);
    // The window's own web browsers report their changes like an instance does.
    connect(window, &ZAVWindowTemplate::changedWidgetStorageSignal, this, &ZAVPluginLoader::changedWidgetStorage);
    // A window can be built without an instance, and there is then no help signal to connect.
    if (instance)
        connect(instance, &GUIInstanceInterface::signalEnableHelpWidget, window, &ZAVWindowTemplate::showHelpWidget);

    d->mainWindows.append(window);
    // A default QSize is (-1, -1), which stands for no hint. Both sides must be 0 or more: a hint
    // of 800 x -1 leaves the window's size alone.
    const QSize hint = widgetStorage->getWindowSizeHint();
    if (hint.width() >= 0 && hint.height() >= 0)
        window->resize(hint);
    return window;
}

// Reuses the group's window if there is one, and leaves the instance to be found from the signal's
// sender.
ZAVWindowTemplate *ZAVPluginLoader::addWidgetStorage(WidgetStorage *widgetStorage)
{
    return addWidgetStorage(widgetStorage, false, nullptr);
}

// The null instance makes the full overload ask sender(). That still works in the nested call,
// because sender() stays valid for as long as the slot runs.
ZAVWindowTemplate *ZAVPluginLoader::addWidgetStorage(WidgetStorage *widgetStorage, bool forceNew)
{
    return addWidgetStorage(widgetStorage, forceNew, nullptr);
}

// Does the whole placement: picks the window, puts the description into it as a sub-window, sets
// place and size, shows and activates it. Both shorter overloads and both docking methods end
// here.
ZAVWindowTemplate *ZAVPluginLoader::addWidgetStorage(WidgetStorage *widgetStorage, bool forceNew,
                                                     GUIInstanceInterface *instance)
{
    HOSTLETLOG(DEBUG) << "Add main widget called";
    if (!instance)
        instance = dynamic_cast<GUIInstanceInterface *>(sender());
    // A description without an instance is accepted. An instance without a description passes this
    // test, but getWindowForWidgetStorage then returns null and the method ends at the next check.
    if (!instance && !widgetStorage) {
        HOSTLETLOG(FATAL) << "Could not add widgetstorage while the instance seems to be no gui instance";
        return nullptr;
    }

    bool created = false;
    ZAVWindowTemplate *window = getWindowForWidgetStorage(widgetStorage, instance, created, forceNew);
    if (!window) {
        HOSTLETLOG(FATAL) << "No current window for widget found.";
        return nullptr;
    }
    // Later requests find a description through d->subWindows, so a sub-window that is not
    // recorded here cannot be updated, activated or removed by the loader.
    if (ZAVMdiSubWindow *subWindow = window->addSubWindow(widgetStorage, instance))
        d->subWindows.append(subWindow);

    QWidget *parent = window->parentWidget();
    // Centres a modal window over its parent. QRect::right() is left + width - 1, so a parent at x
    // 100 with width 800 gives (100 + 899) / 2 = 499, and a window 400 wide starts at 299. This
    // comes before the restore below, so that a kept place wins over the centred one.
    if (window->windowModality() != Qt::NonModal && parent) {
        const QRect frame = parent->geometry();
        window->move((frame.left() + frame.right()) / 2 - window->width() / 2,
                     (frame.top() + frame.bottom()) / 2 - window->height() / 2);
    }
    // A new window takes the size, place and layout kept from its last session before it is
    // shown: a window manager frames it with them, where a size given to a window it is framing
    // already may be dropped.
    if (created)
        window->restoreWindowSettings(widgetStorage);
    // setHidden(false) is what makes a new window visible; there is no separate show().
    window->setHidden(widgetStorage->getStates().testFlag(WidgetStorage::Hidden));
    QApplication::setActiveWindow(window);
    window->activateWindow();
    window->raise();
    // Comes last because it measures the MDI viewport, whose size the steps above can still
    // change.
    narrowForMde(window, widgetStorage);
    return window;
}

// Acts only on descriptions whose "StartType" property is "MDE"; a property that was never set
// gives an invalid QVariant and ends the method. Neither pointer is checked, so callers must have
// a window and a description in hand.
void ZAVPluginLoader::narrowForMde(ZAVWindowTemplate *window, WidgetStorage *widgetStorage)
{
    const QVariant startType = widgetStorage->property("StartType");
    if (!startType.isValid() || startType.toString() != QLatin1String("MDE"))
        return;
    HostletInternal::narrowFields(window->getMdiArea()->viewport()->rect(), widgetStorage->getWidget());
}

// ---------------------------------------------------------------------------------------------
// Lookups

ZAVMdiSubWindow *ZAVPluginLoader::findMdiSubWindow(WidgetStorage *widgetStorage)
{
    // Looks only in the active main window; a description shown in a background window gives null.
    return findMdiSubWindow(widgetStorage, true);
}

// Scans for the first live sub-window that shows this very description, compared by pointer.
// isActiveWindow() asks about the top-level window around the sub-window, so activeOnly does not
// demand that it is the current one of its MDI area.
ZAVMdiSubWindow *ZAVPluginLoader::findMdiSubWindow(WidgetStorage *widgetStorage, bool activeOnly)
{
    if (!widgetStorage)
        return nullptr;
    for (const QPointer<ZAVMdiSubWindow> &subWindow : qAsConst(d->subWindows)) {
        if (subWindow && subWindow->getWidgetStorage() == widgetStorage && (!activeOnly || subWindow->isActiveWindow()))
            return subWindow;
    }
    return nullptr;
}

// Like the matching findMdiSubWindow overload, this answers only for the active main window.
ZAVWindowTemplate *ZAVPluginLoader::findWindow(WidgetStorage *widgetStorage)
{
    return findWindow(widgetStorage, true);
}

ZAVWindowTemplate *ZAVPluginLoader::findWindow(WidgetStorage *widgetStorage, bool activeOnly)
{
    // Goes from description to sub-window to main window; a null from the first step is passed on
    // as null.
    return findWindow(findMdiSubWindow(widgetStorage, activeOnly));
}

ZAVWindowTemplate *ZAVPluginLoader::findWindow(ZAVMdiSubWindow *subWindow)
{
    if (!subWindow)
        return nullptr;
    // Asks the MDI areas themselves who holds the sub-window, so one that has already been taken
    // out of its area has no window here.
    for (const QPointer<ZAVWindowTemplate> &window : qAsConst(d->mainWindows)) {
        if (window && window->getMdiArea()->subWindowList().contains(subWindow))
            return window;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Requests about a description

ZAVWindowTemplate *ZAVPluginLoader::changedWidgetStorage(WidgetStorage *widgetStorage)
{
    // The search covers background windows too, since a description may change while its window is
    // not active.
    ZAVMdiSubWindow *subWindow = findMdiSubWindow(widgetStorage, false);
    if (!subWindow)
        return nullptr;
    const WidgetStorage::States changed = widgetStorage->getChangedStates();
    // When content and label changed together, only the content update runs.
    if (changed.testFlag(WidgetStorage::Content))
        subWindow->updateWidgetStorage(widgetStorage);
    else if (changed.testFlag(WidgetStorage::MainLabel))
        // A new session label or colour shows at once.
        subWindow->updateSessionLabel();
    if (changed.testFlag(WidgetStorage::Hidden)) {
        // A description that hides (or shows again) takes its sub-window, and its tab, along.
        widgetStorage->getChangedStates() &= ~WidgetStorage::States(WidgetStorage::Hidden);
        // The new visibility comes from getStates(), while the changed flags only say that it
        // differs. The tests above read the copy taken at the start, so clearing the bit on the
        // description does not disturb them.
        subWindow->setHidden(widgetStorage->getStates().testFlag(WidgetStorage::Hidden));
        subWindow->updateTabVisibility();
    }
    ZAVWindowTemplate *window = findWindow(subWindow);
    if (!window)
        return nullptr;
    narrowForMde(window, widgetStorage);
    // The utility widgets belong to the current sub-window, so a change in one behind it leaves
    // them untouched.
    if (subWindow->mdiArea() && subWindow->mdiArea()->currentSubWindow() == subWindow)
        window->changedUtilityWidgets(subWindow);
    return window;
}

// Must not be limited to the active window: a description in a background window is just the one
// that needs activating.
void ZAVPluginLoader::activateWidgetStorage(WidgetStorage *widgetStorage)
{
    if (ZAVMdiSubWindow *subWindow = findMdiSubWindow(widgetStorage, false))
        subWindow->activate();
}

// Takes the description's sub-window out of its main window and returns that window, which
// widgetDockOut needs as the origin of the new one. The description itself is not deleted here, so
// it can be placed again.
ZAVWindowTemplate *ZAVPluginLoader::removeWidgetStorage(WidgetStorage *widgetStorage)
{
    ZAVMdiSubWindow *subWindow = findMdiSubWindow(widgetStorage, false);
    if (!subWindow)
        return nullptr;
    // Uses the top-level widget around the sub-window. If that is no ZAVWindowTemplate, only the
    // list entry goes and the result is null.
    auto *window = dynamic_cast<ZAVWindowTemplate *>(subWindow->window());
    if (window) {
        HOSTLETLOG(DEBUG) << "Removing widget storage " << static_cast<const void *>(widgetStorage) << " from window "
                          << static_cast<const void *>(window);
        // Saved while the sub-window is still in place, and under the settings suffix the
        // description has at this moment.
        window->saveWindowSettings(widgetStorage);
        window->removeSubWindow(subWindow);
    }
    d->subWindows.removeAll(QPointer<ZAVMdiSubWindow>(subWindow));
    return window;
}

// Switches painting for the whole main window, so the other sub-windows in it stop and resume
// along with this one.
void ZAVPluginLoader::updatesEnabled(WidgetStorage *widgetStorage, bool enabled)
{
    if (ZAVWindowTemplate *window = findWindow(findMdiSubWindow(widgetStorage, false)))
        window->setUpdatesEnabled(enabled);
}

void ZAVPluginLoader::saveWindowSettings(WidgetStorage *widgetStorage)
{
    // Passes false so that settings are also saved for a window in the background; the two methods
    // below do the same.
    if (ZAVWindowTemplate *window = findWindow(widgetStorage, false))
        window->saveWindowSettings(widgetStorage);
}

void ZAVPluginLoader::slotSaveCustomState(WidgetStorage *widgetStorage)
{
    if (ZAVWindowTemplate *window = findWindow(widgetStorage, false))
        window->slotSaveCustomState(widgetStorage);
}

void ZAVPluginLoader::restoreWindowSettings(WidgetStorage *widgetStorage)
{
    if (ZAVWindowTemplate *window = findWindow(widgetStorage, false))
        window->restoreWindowSettings(widgetStorage);
}

// ---------------------------------------------------------------------------------------------
// Closing main windows

void ZAVPluginLoader::removeWindow(ZAVWindowTemplate *window)
{
    d->mainWindows.removeAll(QPointer<ZAVWindowTemplate>(window));
    // Drops the entries of windows deleted elsewhere, so that the count below covers living
    // windows only.
    d->mainWindows.removeAll(QPointer<ZAVWindowTemplate>());
    const int remaining = d->mainWindows.size();
    if (remaining == 0) {
        HOSTLETLOG(DEBUG) << "Number of remaining windows: " << 0 << " change state to finish";
        // The last window is a known sender, not an instance: its close ends the instances'
        // work as Finished would, and there is nothing unexplained for the operator to look at.
        HOSTLETLOG(DEBUG) << "The last window closed: " << (window ? window->objectName() : QString());
        finishInstance(window);
    }
    HOSTLETLOG(DEBUG) << "Number of remaining windows: " << remaining;
}

void ZAVPluginLoader::closeWindow(ZAVWindowTemplate *window)
{
    if (!window)
        return;
    // Above 0 when sub-windows were docked out of this window, which decides below whether a
    // successor is needed.
    const int dockedOut = window->getCountDockOutWindows();
    // Off the list first, so the loop below cannot pick the closing window as its own successor: a
    // main window may name itself as its main window.
    removeWindow(window);
    if (dockedOut < 1) {
        // The plug-in goes only when no instance is left that could still use it.
        if (d->plugin && d->instances.isEmpty()) {
            delete d->plugin.data();
            d->plugin.clear();
        }
    } else {
        // The first window that holds sub-windows docked out of the closing one takes its place.
        ZAVWindowTemplate *newMain = nullptr;
        // Counts the docked-out windows besides the successor. With A, B and C docked out of the
        // closing window, A becomes the main window, B and C point to A, and A's count is 2.
        int count = 0;
        for (const QPointer<ZAVWindowTemplate> &other : qAsConst(d->mainWindows)) {
            if (!other)
                continue;
            if (other->getMainWindow() == window) {
                if (!newMain) {
                    newMain = other;
                    newMain->setIsMainWindow(true);
                    newMain->setMainWindow(newMain);
                } else {
                    other->setMainWindow(newMain);
                    ++count;
                }
            }
            other->updateWindowActions();
        }
        // Stays null when no listed window names the closing one as its main window.
        if (newMain)
            newMain->setCountDockOutWindows(count);
    }
    window->close();
    // The call can come from the window's own allSubWindowClosed signal, so deletion waits for the
    // event loop instead of destroying the sender while its signal is still running.
    window->deleteLater();
}

void ZAVPluginLoader::closeAllWindows()
{
    // Works on a copy, so that a close which leads to removeWindow cannot change the list under
    // the loop.
    const QList<QPointer<ZAVWindowTemplate>> windows = d->mainWindows;
    for (const QPointer<ZAVWindowTemplate> &window : windows) {
        if (window)
            window->close();
    }
}

// ---------------------------------------------------------------------------------------------
// Docking

void ZAVPluginLoader::widgetDockOut(ZAVMdiSubWindow *subWindow, GUIInstanceInterface *instance)
{
    // Fetched before the removal, because the description is what moves on to the new window while
    // the old sub-window is left behind.
    WidgetStorage *widgetStorage = subWindow ? subWindow->getWidgetStorage() : nullptr;
    if (!widgetStorage)
        return;
    QPointer<ZAVWindowTemplate> main = removeWidgetStorage(widgetStorage);
    if (!main)
        return;
    main->updateWindowActions();
    // The number comes from the origin window's count: the first docked-out sub-window gets
    // "DockOut1", the next "DockOut2".
    const int number = main->getCountDockOutWindows() + 1;
    main->setCountDockOutWindows(number);
    // Gives the docked-out window settings of its own. This must follow the removal above, which
    // saves the old window's settings under the old suffix, and precede addWidgetStorage, which
    // restores by the new one.
    widgetStorage->setSettingsSuffix(widgetStorage->getSettingsSuffix() + dockOutName(number));
    widgetStorage->setGroupIdSuffix(dockOutName(number));

    // forceNew, as docking out needs a window of its own even when one of the same group exists.
    ZAVWindowTemplate *window = addWidgetStorage(widgetStorage, true, instance);
    if (!window)
        return;
    // This link is how closeWindow later finds the windows docked out of a closing main window.
    window->setMainWindow(main);
    window->setIsMainWindow(false);
    window->updateWindowActions();
}

void ZAVPluginLoader::widgetDockIn(ZAVMdiSubWindow *subWindow, GUIInstanceInterface *instance)
{
    WidgetStorage *widgetStorage = subWindow ? subWindow->getWidgetStorage() : nullptr;
    if (!widgetStorage)
        return;
    // Comes first so that the docked-out window's settings are still saved under its "DockOut"
    // suffix.
    removeWidgetStorage(widgetStorage);
    static const QRegularExpression dockedOut(QStringLiteral("DockOut[0-9]{0,3}"));
    // Removes just the docking part: "ListDockOut2" becomes "List" again, and "DockOut1" becomes
    // empty.
    QString suffix = widgetStorage->getSettingsSuffix();
    suffix.remove(dockedOut);
    widgetStorage->setSettingsSuffix(suffix);
    widgetStorage->setGroupIdSuffix(QString());

    // With the group suffix cleared, the normal search by group id applies; if no window of the
    // group is left, a new one is built.
    ZAVWindowTemplate *window = addWidgetStorage(widgetStorage, false, instance);
    if (!window)
        return;
    // The last window docked back in brings the count to 0, so that the main window closes
    // like any other again.
    window->setCountDockOutWindows(qMax(window->getCountDockOutWindows() - 1, 0));
    window->updateWindowActions();
}
