#pragma once
// The plug-in host's MDI main window. The loader (ZAVPluginLoader) creates one for the first
// window description (WidgetStorage) of an instance, and further ones for windows of another
// window group and for windows the user docks out; it hands every description to one of them.
// The window shows each description in a ZAVMdiSubWindow and, whenever a sub-window becomes
// active, merges that window's menus, tool bars, dock widgets, status bar and button areas into
// itself. It offers the standard actions a description asks for (new instance, start centre,
// dock out and in, window list, cascade, tile, tabbed view, screenshot, help, about, search, web
// browser, zoom), keeps its geometry and dock layout in the plug-in's settings, composes its
// title and closes its sub-windows through their instances.
//
// The window never deletes a plug-in's widgets, menus, tool bars or docks: they belong to the
// description. Everything runs in the GUI thread.

#include "zavwndmod_export.h"

#include "guiinstanceinterface.h"
#include "widgetstorage.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class HelpDockWidget;
class QMdiSubWindow;
class SearchToolBar;
class WebBrowser;
class ZAVMdiArea;
class ZAVMdiSubWindow;
class ZAVPluginInterface;
class ZAVPluginLoader;

class ZAVWNDMOD_EXPORT ZAVWindowTemplate : public QMainWindow
{
    Q_OBJECT

public:
    // What updateUtilityWidgets exchanges.
    enum UpdateUtilitiesFlag {
        UpdateDockWidgets = 1,
        UpdateMenus = 2,
        UpdateToolBars = 4,
        UpdateStatusBar = 8,
        UpdateButtonAreas = 16,
        UpdateAll = 31
    };
    Q_DECLARE_FLAGS(UpdateUtilitiesFlags, UpdateUtilitiesFlag)
    Q_FLAG(UpdateUtilitiesFlags)

    // The window flags are those of the first description; the instance may be null.
    ZAVWindowTemplate(GUIInstanceInterface *instance, ZAVPluginInterface *plugin, WidgetStorage *widgetStorage,
                      QWidget *parent, ZAVPluginLoader *loader, Qt::WindowFlags flags);
    ~ZAVWindowTemplate() override;

    // A sub-window for the description, or null for a null description.
    ZAVMdiSubWindow *addSubWindow(WidgetStorage *widgetStorage, GUIInstanceInterface *instance);
    void removeSubWindow(ZAVMdiSubWindow *subWindow);
    // True for the loader's main windows, false for a window holding docked-out sub-windows.
    void setIsMainWindow(bool mainWindow);
    bool isMainWindow() const;
    // The MDI area's active sub-window, else its only one; null otherwise.
    ZAVMdiSubWindow *getActiveSubWindow() const;

    ZAVMdiArea *getMdiArea() const;
    ZAVMdiSubWindow *getCurrentUtilityWindow() const;
    HelpDockWidget *getHelpDock() const;
    SearchToolBar *getSearchToolBar() const;
    ZAVPluginInterface *getPlugin() const;
    ZAVPluginLoader *getLoader() const;
    QList<GUIInstanceInterface *> getInstances() const;
    GUIInstanceInterface::CloseFlags getCloseFlags() const;
    // The flags the next close passes to the instances (a loader that ends on a termination
    // request closes without a question).
    void setCloseFlags(GUIInstanceInterface::CloseFlags flags);

signals:
    void dockInWidget(ZAVMdiSubWindow *subWindow, GUIInstanceInterface *instance);
    void dockOutWidget(ZAVMdiSubWindow *subWindow, GUIInstanceInterface *instance);
    void allSubWindowClosed(ZAVWindowTemplate *window);
    void showVodevEverer();
    void createNewInstance(QHash<QString, QVariant> properties);
    void addWidgetStorageSignal(WidgetStorage *widgetStorage, bool forceNew, GUIInstanceInterface *instance);
    void removeWidgetStorageSignal(WidgetStorage *widgetStorage);
    void signalFrameGeometryChanged(QRect geometry);
    void signalDeleteWidgetStorage(WidgetStorage *widgetStorage);
    // A window of this window's own (a web browser) changed its description; the loader routes
    // it like an instance's change.
    void changedWidgetStorageSignal(WidgetStorage *widgetStorage);

public slots:
    // The title becomes text followed by the plug-in's name.
    void setWindowTitle(QString text);
    void slotUpdateMainWindowTitle(QMdiSubWindow *window);
    void fitWindowToSubWindow();
    void dockIn();
    void dockOut();
    void close();
    void subWindowClosed();
    void changedUtilityWidgets(ZAVMdiSubWindow *subWindow);
    void updateUtilityWidgets(QMdiSubWindow *window, ZAVWindowTemplate::UpdateUtilitiesFlags flags);
    void updateUtilityWidgets(QMdiSubWindow *window);
    void updateDockWidgets(WidgetStorage *widgetStorage);
    void updateMenus(WidgetStorage *widgetStorage);
    void updateToolBars(WidgetStorage *widgetStorage);
    void updateStatusBar(WidgetStorage *widgetStorage, ZAVMdiSubWindow *subWindow);
    void updateButtonAreas(WidgetStorage *widgetStorage, ZAVMdiSubWindow *subWindow);
    void takeScreenShot();
    void requestHelp(QUrl url);
    void requestHelp(bool show);
    void showHelpWidget(bool show);
    void saveWindowSettings(WidgetStorage *widgetStorage);
    void slotSaveCustomState(WidgetStorage *widgetStorage);
    void restoreWindowSettings(WidgetStorage *widgetStorage);
    void setGroupId(const QString &groupId);
    QString getGroupId() const;
    ZAVWindowTemplate *getMainWindow() const;
    void setMainWindow(ZAVWindowTemplate *window);
    int getCountDockOutWindows() const;
    void setCountDockOutWindows(int count);
    void updateWindowActions();
    void slotSetStatusBarZoomFactor(int percent);
    void subWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    void tileSubWindows();
    void cascadeSubWindows();
    void toggleView(bool tabbed);
    void createInstance();
    void showAboutKRT();
    void changeDirection(bool rightToLeft);
    void createWebBrowser();
    void overrideCursor(WidgetStorage::States states);
    void slotRemoveWidgetStorage(WidgetStorage *widgetStorage);
    void slotDeleteWidgetStorage(WidgetStorage *widgetStorage);

protected:
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void createActions(WidgetStorage *widgetStorage);
    void fillWindowToolBar(WidgetStorage *widgetStorage);
    void fillWindowMenu(WidgetStorage *widgetStorage);
    void placeLogo(Qt::LayoutDirection direction);
    // Resizes the window as the window's own size (see sizesGiven).
    void resizeItself(const QSize &size);
    // Widens a window that sized itself for its status bar's labels whole, as far as the screen
    // allows.
    void widenForStatusBar();
    // Shrinks and moves the window so that it lies inside its screen's available area, frame
    // included, as far as its least size allows.
    void keepInsideScreen();
    // The available area of the screen the window lies on (of its own screen where it lies on
    // none); invalid without screens.
    QRect availableAround() const;
    // The window's size bounded by that area less the frame, no smaller than its least size.
    QSize sizeOnTheScreen(const QRect &available, const QMargins &frame) const;
    // Kept inside the screen once more where the window is larger than the screen's room and
    // its least size lets it be smaller.
    void shrinkToTheScreen();
    void keepTitleBarInSight();
    // Its floating docks shown come above it.
    void raiseFloatingDocks();
    // Its floating docks shown are named to the window system as its own once more (on X).
    void announceFloatingDocks();
    // A size the window system reports for the shown window: false where it answers an older
    // request of the program late, with a newer one on its way (see sizesAsked); the window asks
    // for the newest once more then.
    bool takesAnswer(const QSize &size);
    // The frame a window manager put around the window (none before it is framed).
    QMargins frameMargins() const;
    // The window with that frame (the widget's own frameGeometry() may be older).
    QRect outerGeometry() const;
    // allSubWindowClosed, once until a sub-window comes again.
    void reportAllSubWindowsClosed();
    QSize getDecorationSize() const;
    // The least room that the window's bars and the sub-window's label bar and button areas take
    // beside the view of the sub-window's content.
    QSize roomAroundContent(ZAVMdiSubWindow *subWindow) const;
    void mergeDockWidget(QDockWidget *dockWidget);
    void mergeToolBar(QToolBar *toolBar);
    void mergeMenu(QMenu *menu);
    void removeMergedDockWidgets();
    void removeMergedToolBars();
    // Lays the top tool bars out in rows: a tool bar that would not fit beside the ones before
    // it starts a new row, so that none hides its buttons behind an extension button.
    void arrangeToolBarRows();
    void detachStatusBar();
    // Takes every merged dock, tool bar, menu and the status bar out of the window.
    void removeAllUtilities();
    QStringList getWebBrowserTitles() const;
    bool askCloseWebBrowser(WebBrowser *browser, ZAVMdiSubWindow *subWindow);
    void closeSubWindows(QCloseEvent *event, int round);
    void closeAgreedSubWindow(ZAVMdiSubWindow *subWindow);

    class Private;
    const std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVWindowTemplate::UpdateUtilitiesFlags)
