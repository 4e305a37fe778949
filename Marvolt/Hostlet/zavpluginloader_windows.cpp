// The windows of GUI instances: every storage an instance hands over gets a main window of its
// own; requests about a storage are routed to its window, and the process ends through the
// instance handling when the last window has gone and no instance is left.

#include "zavpluginloader.h"

#include "zavpluginloader_p.h"

#include "guiinstanceinterface.h"
#include "hostletwindow.h"
#include "widgetstorage.h"

#include <QApplication>

using HostletInternal::StorageWindow;

QMainWindow *ZAVPluginLoader::addWidgetStorage(WidgetStorage *widgetStorage)
{
    return addWidgetStorage(widgetStorage, false, nullptr);
}

QMainWindow *ZAVPluginLoader::addWidgetStorage(WidgetStorage *widgetStorage, bool, GUIInstanceInterface *instance)
{
    HOSTLETLOG(DEBUG) << "Add main widget called";
    if (!instance)
        instance = dynamic_cast<GUIInstanceInterface *>(sender());
    if (!widgetStorage) {
        if (!instance)
            HOSTLETLOG(FATAL) << "Could not add widgetstorage while the instance seems to be no gui instance";
        else
            HOSTLETLOG(FATAL) << "No valid widgetstorage is set";
        return nullptr;
    }

    auto *window = new StorageWindow(widgetStorage, instance);
    if (d->plugin)
        window->setWindowIcon(QIcon(d->plugin->getPluginIcon()));
    d->mainWindows.append(QPointer<QMainWindow>(window));
    window->setHidden(widgetStorage->getStates().testFlag(WidgetStorage::Hidden));
    QApplication::setActiveWindow(window);
    window->activateWindow();
    window->raise();
    return window;
}

QMainWindow *ZAVPluginLoader::findWindow(WidgetStorage *widgetStorage)
{
    if (!widgetStorage)
        return nullptr;
    for (const QPointer<QMainWindow> &window : qAsConst(d->mainWindows)) {
        auto *storageWindow = qobject_cast<StorageWindow *>(window.data());
        if (storageWindow && storageWindow->getWidgetStorage() == widgetStorage)
            return storageWindow;
    }
    return nullptr;
}

QMainWindow *ZAVPluginLoader::changedWidgetStorage(WidgetStorage *widgetStorage)
{
    auto *window = qobject_cast<StorageWindow *>(findWindow(widgetStorage));
    if (!window)
        return nullptr;
    WidgetStorage::States &changed = widgetStorage->getChangedStates();
    if (changed & (WidgetStorage::Content | WidgetStorage::WindowTitle)) {
        window->placeContent();
        changed &= ~WidgetStorage::States(WidgetStorage::Content | WidgetStorage::MainLabel | WidgetStorage::WindowTitle);
    }
    return window;
}

void ZAVPluginLoader::activateWidgetStorage(WidgetStorage *widgetStorage)
{
    if (QMainWindow *window = findWindow(widgetStorage)) {
        window->show();
        window->activateWindow();
        window->raise();
    }
}

QMainWindow *ZAVPluginLoader::removeWidgetStorage(WidgetStorage *widgetStorage)
{
    auto *window = qobject_cast<StorageWindow *>(findWindow(widgetStorage));
    if (!window)
        return nullptr;
    HOSTLETLOG(DEBUG) << "Removing widget storage " << static_cast<const void *>(widgetStorage) << " from window "
                      << static_cast<const void *>(window);
    window->releaseContent();
    window->hide();
    removeWindow(window);
    window->deleteLater();
    return window;
}

void ZAVPluginLoader::updatesEnabled(WidgetStorage *widgetStorage, bool enabled)
{
    if (QMainWindow *window = findWindow(widgetStorage))
        window->setUpdatesEnabled(enabled);
}

void ZAVPluginLoader::saveWindowSettings(WidgetStorage *) {}

void ZAVPluginLoader::slotSaveCustomState(WidgetStorage *) {}

void ZAVPluginLoader::restoreWindowSettings(WidgetStorage *) {}

void ZAVPluginLoader::closeWindow(QMainWindow *window)
{
    if (!window)
        return;
    removeWindow(window);
    window->close();
    window->deleteLater();
}

void ZAVPluginLoader::removeWindow(QMainWindow *window)
{
    d->mainWindows.removeAll(QPointer<QMainWindow>(window));
    const int remaining = getMainWindows().size();
    if (remaining == 0) {
        HOSTLETLOG(DEBUG) << "Number of remaining windows: " << 0 << " change state to finish";
        HOSTLETLOG(WARNING) << "Cannot apply state changes while the sender of this signal could not be determined. "
                               "Sender: "
                            << (window ? window->objectName() : QString());
        finishInstance(window);
    }
    HOSTLETLOG(DEBUG) << "Number of remaining windows: " << remaining;
}

void ZAVPluginLoader::closeAllWindows()
{
    const QList<QMainWindow *> windows = getMainWindows();
    for (QMainWindow *window : windows)
        window->close();
}
