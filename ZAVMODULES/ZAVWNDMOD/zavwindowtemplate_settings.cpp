// Window settings: geometry, dock and tool-bar layout and the tabbed view of a main window, per
// window description, in the plug-in's configuration under "Appearance/".

#include "zavwindowtemplate.h"

#include "zavwindowtemplate_p.h"

#include "zavconfig.h"
#include "zavmdiarea.h"
#include "zavplugininterface.h"

#include <QApplication>
#include <QDataStream>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QToolBar>

#include <optional>

namespace {

QString settingsGroup(WidgetStorage *widgetStorage)
{
    return QStringLiteral("Appearance/") + widgetStorage->getSettingsId() + widgetStorage->getSettingsSuffix();
}

// The room a docked dock made its window grow by (its "RoomTaken" property, given back when it
// hides) is kept with the window's state: the size kept includes that room. A window smaller than
// the size it grew to for the room (its dock's "RoomTakenAt" property) holds only the rest of it.
constexpr char kRoomTaken[] = "RoomTaken";

void saveRoomTaken(ZAVConfig *config, const QMainWindow *window)
{
    config->remove(QLatin1String(kRoomTaken));
    for (QDockWidget *dock : window->findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        QSize taken = dock->property("RoomTaken").toSize();
        const QSize grownTo = dock->property("RoomTakenAt").toSize();
        if (taken.isValid() && grownTo.isValid())
            taken = (taken - (grownTo - window->size()).expandedTo(QSize(0, 0))).expandedTo(QSize(0, 0));
        if (!dock->objectName().isEmpty() && !dock->isFloating() && !dock->isHidden() && taken.isValid()
            && !taken.isNull())
            config->setValue(QLatin1String(kRoomTaken) + QLatin1Char('/') + dock->objectName(), taken);
    }
}

// The room is given back only from the size it was taken in: a size kept on another screen that
// the window did not take (its width differs too much) holds none of it.
void restoreRoomTaken(ZAVConfig *config, const QMainWindow *window, const QString &prefix, bool sizeRestored)
{
    for (QDockWidget *dock : window->findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        const QVariant kept = dock->objectName().isEmpty() || !sizeRestored
                                  ? QVariant()
                                  : config->value(prefix + QLatin1String(kRoomTaken) + QLatin1Char('/') + dock->objectName());
        const bool docked = !dock->isFloating() && !dock->isHidden();
        dock->setProperty("RoomTaken", docked && kept.toSize().isValid() ? QVariant(kept.toSize()) : QVariant());
        dock->setProperty("RoomTakenAt", QVariant());
    }
}

// The window's own place (its frame left out) in a geometry kept by saveGeometry(), where the
// window was neither maximized nor full screen; none where the bytes say otherwise.
std::optional<QPoint> keptPlace(const QByteArray &geometry)
{
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    qint32 screen = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    stream >> magic >> major >> minor >> frame >> normal >> screen >> maximized >> fullScreen;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || major < 1 || major > 3 || !normal.isValid()
        || maximized || fullScreen)
        return std::nullopt;
    return normal.topLeft();
}

} // namespace

void ZAVWindowTemplate::saveWindowSettings(WidgetStorage *widgetStorage)
{
    // After a crash the windows may be in any state; the layout stored before stays.
    if (qApp->property("IsExceptionOccured").toBool())
        return;
    ZAVConfig *config = d->plugin ? d->plugin->getPluginConfig() : nullptr;
    if (!config || !widgetStorage || !widgetStorage->getStates().testFlag(WidgetStorage::SaveWindowSettings))
        return;
    config->beginDefaultGroup(settingsGroup(widgetStorage));
    config->setValue(QStringLiteral("Geometry"), saveGeometry());
    config->setValue(QStringLiteral("State"), saveState(0));
    config->setValue(QStringLiteral("TabbedView"), d->mdiArea->viewMode() == QMdiArea::TabbedView);
    saveRoomTaken(config, this);
    config->endGroup();
    config->sync();
}

void ZAVWindowTemplate::slotSaveCustomState(WidgetStorage *widgetStorage)
{
    ZAVConfig *config = d->plugin ? d->plugin->getPluginConfig() : nullptr;
    if (!config || !widgetStorage || !widgetStorage->getStates().testFlag(WidgetStorage::SaveWindowSettings))
        return;
    config->beginDefaultGroup(settingsGroup(widgetStorage) + QStringLiteral("/Custom"));
    config->setValue(QStringLiteral("Geometry"), saveGeometry());
    config->setValue(QStringLiteral("State"), saveState(0));
    saveRoomTaken(config, this);
    config->endGroup();
    config->sync();
}

void ZAVWindowTemplate::restoreWindowSettings(WidgetStorage *widgetStorage)
{
    ZAVConfig *config = d->plugin ? d->plugin->getPluginConfig() : nullptr;
    if (!config || !widgetStorage || !widgetStorage->getStates().testFlag(WidgetStorage::SaveWindowSettings))
        return;
    config->beginDefaultGroup(settingsGroup(widgetStorage));
    const bool useCustom = config->value(QStringLiteral("UseCustomLayout"), false).toBool();
    const QByteArray state = (useCustom && config->contains(QStringLiteral("Custom/State")))
                                 ? config->value(QStringLiteral("Custom/State")).toByteArray()
                                 : config->value(QStringLiteral("State")).toByteArray();
    const QByteArray geometry = (useCustom && config->contains(QStringLiteral("Custom/Geometry")))
                                    ? config->value(QStringLiteral("Custom/Geometry")).toByteArray()
                                    : config->value(QStringLiteral("Geometry")).toByteArray();
    // A size and place stored on another screen, or before a window manager framed the window,
    // may not fit this one: the window stays inside the screen's available area, frame
    // included, and once more when a window manager frames it later.
    const bool restored = restoreGeometry(geometry);
    // Qt keeps room for a title bar above a window kept near the screen's top and opens it that
    // much lower (20 px) than it was, also where no window manager draws a title bar, and so
    // after every start. The window opens exactly where it was kept where that lies on the
    // screen; a window manager's frame, and one above the screen, are kept inside below.
    if (restored && windowState() == Qt::WindowNoState) {
        const std::optional<QPoint> kept = keptPlace(geometry);
        QScreen *screen = kept ? QGuiApplication::screenAt(*kept) : nullptr;
        const QRect now = QWidget::geometry();
        if (screen && screen->availableGeometry().contains(*kept) && now.y() != kept->y())
            setGeometry(QRect(QPoint(now.x(), kept->y()), now.size()));
    }

    QPointer<QWidget> focus = QApplication::focusWidget();
    restoreState(state, 0);
    restoreRoomTaken(config, this,
                     useCustom && config->contains(QStringLiteral("Custom/State")) ? QStringLiteral("Custom/")
                                                                                    : QString(),
                     restored);
    const QList<QPointer<QDockWidget>> docks = widgetStorage->getDockWidgets();
    for (const QPointer<QDockWidget> &dock : docks) {
        if (dock && dock->objectName() == QLatin1String("MenuDock"))
            dock->hide();
    }
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);

    if (restored) {
        // The tool bars take their rows for the width restored, and the least height is the one
        // with those rows and the docks restored, before the size is bounded by the screen.
        const QSize kept = size();
        arrangeToolBarRows();
        if (layout()) {
            layout()->activate();
            // A menu bar not shown yet counts its rows for the width it had before this layout
            // (one row more than at the window's width, say): told of the width it has now, it
            // counts them anew, and the least height is the one with its rows at that width.
            if (QWidget *menu = menuWidget(); menu && menu->testAttribute(Qt::WA_PendingResizeEvent)) {
                QResizeEvent resize(menu->size(), QSize());
                QCoreApplication::sendEvent(menu, &resize);
                menu->setAttribute(Qt::WA_PendingResizeEvent, false);
                layout()->invalidate();
                layout()->activate();
            }
            // The size restored, where the least size it settled on lets it: a least size held
            // larger for a moment leaves no height behind (a keyboard docked gives back the room
            // it took, no more).
            const QSize settled = kept.expandedTo(minimumSize()).boundedTo(maximumSize());
            if (settled != size())
                resize(settled);
        }
    }
    // Inside the screen whatever was kept: also a window that did not take the size kept (on a
    // screen a quarter wider, say), with the docks of the kept layout that may make it larger
    // than the screen for a moment. One not shown yet is kept inside when it is shown (see
    // showEvent()). Where nothing was kept, the window stays where it was placed.
    if (restored || !geometry.isEmpty()) {
        d->keepInside = true;
        if (restored || isVisible())
            keepInsideScreen();
    }

    const bool tabbedDefault = widgetStorage->getStates().testFlag(WidgetStorage::TabbedView);
    toggleView(config->value(QStringLiteral("TabbedView"), tabbedDefault).toBool());
    config->endGroup();

    d->logoToolBar->setVisible(widgetStorage->getStates().testFlag(WidgetStorage::WindowToolBar));
}
