#pragma once
// The descriptor of one plug-in window. A GUI plug-in instance fills one storage per window it
// wants shown (the content widget and everything around it: menus, tool bars, docks, button
// areas, status bar, help page, search targets, plus flags that tell the plug-in loader how to
// present it) and hands it over with the GUI instance's signals. The loader places the widget
// into an MDI sub-window and merges the rest into its main window whenever that sub-window is
// active. The storage is the whole layout contract between the two sides.
//
// Change protocol: the plug-in updates fields, ORs the matching State bits into the changed
// states and emits changedWidgetStorage; the host re-applies those aspects and clears the bits.
//
// The storage owns the widget and the menus, tool bars, docks, button areas and status bar in
// its lists and disposes of them (deferred) when it goes; it does not own the focus widget or
// the search objects. After the storage's own deleteLater() every pointer accessor answers
// null, so a host that still holds the pointer until the event loop runs sees an empty window.
// GUI thread only.

#include "duravo_export.h"

#include <QDockWidget>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStack>
#include <QStatusBar>
#include <QString>
#include <QToolBar>
#include <QUrl>
#include <QWidget>

#include <memory>

class DURAVO_EXPORT WidgetStorage : public QObject
{
    Q_OBJECT

public:
    // Presentation flags; the bits marked "change" in the comments are also used in the changed
    // states to ask for a re-application.
    enum State {
        Hidden = 0x1,
        DockWidgets = 0x2,        // change: docks
        ToolBars = 0x4,           // change: tool bars
        HelpUrl = 0x8,            // change: help page (active window only)
        ButtonAreas = 0x10,       // change: button areas
        StatusBar = 0x20,         // change: status bar
        Menus = 0x40,             // change: menus
        MainLabel = 0x80,
        WindowTitle = 0x100,      // change only: title, labels, session colour
        WindowToolBar = 0x200,
        Content = 0x400,          // change only: the widget is placed again
        FocusWidget = 0x800,      // change only: the focus widget gets the focus
        FillMdiArea = 0x1000,
        UseSizeHint = 0x2000,
        WidgetResizable = 0x4000,
        SaveWindowSettings = 0x8000,
        FitWindow = 0x10000,
        WaitCursor = 0x100000,
        TabbedView = 0x200000,
        KeepScrollPosition = 0x400000
    };
    Q_DECLARE_FLAGS(States, State)
    Q_FLAG(States)

    // The host's standard window actions a storage asks for.
    enum ActionFlag {
        CreateInstance = 0x1,
        ActivateVodevEverer = 0x2,
        DockOut = 0x4,
        DockIn = 0x8,
        ChangeActiveWindow = 0x10,
        Cascade = 0x20,
        Tile = 0x40,
        ToggleView = 0x80,
        CreateScreenshot = 0x200,
        HelpAction = 0x400,
        AboutAction = 0x800,
        LeftToRightAction = 0x1000,
        SearchAction = 0x2000,
        WebBrowserAction = 0x8000,
        WikiWebBrowserAction = 0x10000,
        ZoomActions = 0x20000
    };
    Q_DECLARE_FLAGS(ActionFlags, ActionFlag)
    Q_FLAG(ActionFlags)

    WidgetStorage();
    // Disposes (deferred) of the owned parts that are still alive.
    ~WidgetStorage() override;

    QString getName() const;
    void setName(const QString &name);

    QWidget *getWidget() const;
    void setWidget(QWidget *widget);
    QWidget *getFocusWidget() const;
    void setFocusWidget(QWidget *widget);
    Qt::FocusReason getFocusReason() const;
    void setFocusReason(Qt::FocusReason reason);
    QStatusBar *getStatusBar() const;
    void setStatusBar(QStatusBar *statusBar);

    QUrl &getHelpUrl();

    QSize getSizeHint() const;
    void setSizeHint(const QSize &size);
    // Used for a new host main window only when width and height are both 0 or more.
    QSize getWindowSizeHint() const;
    void setWindowSizeHint(const QSize &size);

    // The flag getters return references so that both sides change bits in place.
    Qt::WindowStates &getWindowState();
    void setWindowState(Qt::WindowStates state);
    Qt::WindowFlags &getWindowFlags();
    void setWindowFlags(Qt::WindowFlags flags);
    Qt::WindowModality &getWindowModality();
    void setWindowModality(Qt::WindowModality modality);
    Qt::WindowStates &getSubWindowState();
    void setSubWindowState(Qt::WindowStates state);
    Qt::WindowFlags &getSubWindowFlags();
    void setSubWindowFlags(Qt::WindowFlags flags);
    States &getStates();
    void setStates(States states);
    States &getChangedStates();
    void setChangedStates(States states);
    QMainWindow::DockOptions &getDockOptions();
    void setDockOptions(QMainWindow::DockOptions options);
    ActionFlags &getMenuActions();
    ActionFlags &getToolBarActions();
    void appendMenuActions(ActionFlags actions);
    void appendToolBarActions(ActionFlags actions);

    // The full group id: group id followed by the group id suffix.
    QString getGroupId() const;
    void setGroupId(const QString &groupId);
    void setGroupIdSuffix(const QString &suffix);
    QString getGroupIdParent() const;
    void setGroupIdParent(const QString &groupId);
    QString getSettingsId() const;
    void setSettingsId(const QString &settingsId);
    QString getSettingsSuffix() const;
    void setSettingsSuffix(const QString &suffix);
    QString getTitlePrefix() const;
    void setTitlePrefix(const QString &prefix);
    QString getTitleSuffix() const;
    void setTitleSuffix(const QString &suffix);

    // The lists themselves, for the plug-in to fill; null after deleteLater().
    QList<QPointer<QDockWidget>> *getPtrDockWidgets();
    QList<QPointer<QToolBar>> *getPtrToolBars();
    QList<QPointer<QToolBar>> *getPtrButtonAreas();
    QList<QPointer<QObject>> *getPtrSearchObjects();
    QList<QPointer<QMenu>> *getPtrMenues();
    // Copies, for the host; empty after deleteLater().
    QList<QPointer<QDockWidget>> getDockWidgets() const;
    QList<QPointer<QToolBar>> getToolBars() const;
    QList<QPointer<QToolBar>> getButtonAreas() const;
    QList<QPointer<QObject>> getSearchObjects() const;
    QList<QPointer<QMenu>> getMenues() const;
    void appendToolBarToList(QToolBar *toolBar);
    void appendDockWidgetToList(QDockWidget *dockWidget);

    bool isDeleted() const;

public slots:
    void setHelpUrl(QUrl value);
    // Marks the storage as going, then deletes it like QObject::deleteLater.
    void deleteLater();

private:
    class Private;
    const std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WidgetStorage::States)
Q_DECLARE_OPERATORS_FOR_FLAGS(WidgetStorage::ActionFlags)

// The windows of a plug-in instance, newest on top.
class WidgetStorageList : public QStack<WidgetStorage *>
{
public:
    // The first storage whose widget is widget; null when none holds it.
    WidgetStorage *find(QWidget *widget) const
    {
        for (WidgetStorage *storage : *this) {
            if (storage && storage->getWidget() == widget)
                return storage;
        }
        return nullptr;
    }

    // The widget of every storage in list order; a storage without a widget gives null.
    QList<QWidget *> getWidgetList() const
    {
        QList<QWidget *> widgets;
        for (WidgetStorage *storage : *this)
            widgets.append(storage ? storage->getWidget() : nullptr);
        return widgets;
    }
};
