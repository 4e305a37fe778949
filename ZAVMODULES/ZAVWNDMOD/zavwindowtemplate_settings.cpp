// Window settings: geometry, dock and tool-bar layout and the tabbed view of a main window, per
// window description, in the plug-in's configuration under "Appearance/".

#include "zavwindowtemplate.h"

#include "zavwindowtemplate_p.h"

#include "zavconfig.h"
#include "zavmdiarea.h"
#include "zavplugininterface.h"

#include <QApplication>
#include <QDockWidget>
#include <QLayout>
#include <QToolBar>

namespace {

QString settingsGroup(WidgetStorage *widgetStorage)
{
    return QStringLiteral("Appearance/") + widgetStorage->getSettingsId() + widgetStorage->getSettingsSuffix();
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

    QPointer<QWidget> focus = QApplication::focusWidget();
    restoreState(state, 0);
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
        arrangeToolBarRows();
        if (layout())
            layout()->activate();
        d->keepInside = true;
        keepInsideScreen();
    }

    const bool tabbedDefault = widgetStorage->getStates().testFlag(WidgetStorage::TabbedView);
    toggleView(config->value(QStringLiteral("TabbedView"), tabbedDefault).toBool());
    config->endGroup();

    d->logoToolBar->setVisible(widgetStorage->getStates().testFlag(WidgetStorage::WindowToolBar));
}
