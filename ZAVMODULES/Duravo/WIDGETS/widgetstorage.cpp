/*
 * Holds the state of one window as plain fields with defaults, which a plug-in overwrites and a
 * host reads back. Setters only store: none of them emits a signal or sets a bit in the changed
 * states, so announcing a change is a separate step for the caller. deleteLater() raises a flag
 * that the accessors for widgets and lists check, while names, flags, sizes and the help URL stay
 * readable until destruction. The destructor then schedules the deletion of the owned parts that
 * still exist.
 */
#include "widgetstorage.h"

class WidgetStorage::Private
{
public:
    // Guarded although owned: a plug-in may still delete a part itself, and the storage must
    // not touch it afterwards.
    QPointer<QWidget> widget;
    // Not disposed of by the destructor; the guard turns it null when the widget is destroyed
    // elsewhere, for example along with its parent.
    QPointer<QWidget> focusWidget;
    Qt::FocusReason focusReason = Qt::TabFocusReason;
    QList<QPointer<QDockWidget>> dockWidgets;
    QList<QPointer<QToolBar>> toolBars;
    QList<QPointer<QToolBar>> buttonAreas;
    QList<QPointer<QObject>> searchObjects;
    QList<QPointer<QMenu>> menus;
    QPointer<QStatusBar> statusBar;
    QString name;
    bool deleted = false;
    QString groupId = QStringLiteral("MainWindow");
    QString groupIdSuffix;
    QString groupIdParent;
    QString settingsId = QStringLiteral("MainWindow");
    QString settingsSuffix;
    QUrl helpUrl;
    ActionFlags menuActions = ActionFlags(ActivateVodevEverer | AboutAction);
    ActionFlags toolBarActions = ActionFlags(CreateScreenshot);
    // The bits that only ask for a change (WindowTitle, Content, FocusWidget) are left out here,
    // as they belong in changedStates.
    States states = States(DockWidgets | ToolBars | HelpUrl | ButtonAreas | StatusBar | Menus | MainLabel
                           | WindowToolBar | UseSizeHint | WidgetResizable | SaveWindowSettings);
    QSize sizeHint = QSize(400, 300);
    // Negative means no size was requested, since a host uses this hint only when both values are
    // 0 or more.
    QSize windowSizeHint = QSize(-1, -1);
    Qt::WindowStates windowState = Qt::WindowMaximized;
    Qt::WindowModality windowModality = Qt::NonModal;
    Qt::WindowFlags windowFlags;
    Qt::WindowStates subWindowState = Qt::WindowMaximized;
    Qt::WindowFlags subWindowFlags;
    States changedStates;
    QMainWindow::DockOptions dockOptions =
        QMainWindow::DockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
    QString titleSuffix;
    QString titlePrefix;

    // Entries whose object is already gone read as null and are skipped. An object listed twice
    // does no harm, because repeated deleteLater() calls still delete it once.
    template <typename T>
    static void disposeAll(const QList<QPointer<T>> &list)
    {
        for (const QPointer<T> &entry : list) {
            if (entry)
                entry->deleteLater();
        }
    }
};

WidgetStorage::WidgetStorage() : QObject(nullptr), d(new Private) {}

// Everything is deferred, so a part that is a child of another may be destroyed first by its
// parent: Qt then drops the child's pending deletion. The search objects and the focus widget are
// left alone.
WidgetStorage::~WidgetStorage()
{
    Private::disposeAll(d->dockWidgets);
    Private::disposeAll(d->toolBars);
    Private::disposeAll(d->buttonAreas);
    Private::disposeAll(d->menus);
    if (d->statusBar)
        d->statusBar->deleteLater();
    if (d->widget)
        d->widget->deleteLater();
}

QString WidgetStorage::getName() const
{
    return d->name;
}

void WidgetStorage::setName(const QString &name)
{
    d->name = name;
}

QWidget *WidgetStorage::getWidget() const
{
    return d->deleted ? nullptr : d->widget.data();
}

// Only rebinds the pointer: a widget set earlier is not deleted here and is no longer covered by
// the destructor.
void WidgetStorage::setWidget(QWidget *widget)
{
    d->widget = widget;
}

QWidget *WidgetStorage::getFocusWidget() const
{
    return d->deleted ? nullptr : d->focusWidget.data();
}

void WidgetStorage::setFocusWidget(QWidget *widget)
{
    d->focusWidget = widget;
}

Qt::FocusReason WidgetStorage::getFocusReason() const
{
    return d->focusReason;
}

void WidgetStorage::setFocusReason(Qt::FocusReason reason)
{
    d->focusReason = reason;
}

QStatusBar *WidgetStorage::getStatusBar() const
{
    return d->deleted ? nullptr : d->statusBar.data();
}

void WidgetStorage::setStatusBar(QStatusBar *statusBar)
{
    d->statusBar = statusBar;
}

// Returns the stored URL itself, so writing through the reference changes it just as setHelpUrl()
// does.
QUrl &WidgetStorage::getHelpUrl()
{
    return d->helpUrl;
}

void WidgetStorage::setHelpUrl(QUrl value)
{
    d->helpUrl = value;
}

QSize WidgetStorage::getSizeHint() const
{
    return d->sizeHint;
}

void WidgetStorage::setSizeHint(const QSize &size)
{
    d->sizeHint = size;
}

QSize WidgetStorage::getWindowSizeHint() const
{
    return d->windowSizeHint;
}

void WidgetStorage::setWindowSizeHint(const QSize &size)
{
    d->windowSizeHint = size;
}

Qt::WindowStates &WidgetStorage::getWindowState()
{
    return d->windowState;
}

void WidgetStorage::setWindowState(Qt::WindowStates state)
{
    d->windowState = state;
}

Qt::WindowFlags &WidgetStorage::getWindowFlags()
{
    return d->windowFlags;
}

void WidgetStorage::setWindowFlags(Qt::WindowFlags flags)
{
    d->windowFlags = flags;
}

Qt::WindowModality &WidgetStorage::getWindowModality()
{
    return d->windowModality;
}

void WidgetStorage::setWindowModality(Qt::WindowModality modality)
{
    d->windowModality = modality;
}

Qt::WindowStates &WidgetStorage::getSubWindowState()
{
    return d->subWindowState;
}

void WidgetStorage::setSubWindowState(Qt::WindowStates state)
{
    d->subWindowState = state;
}

Qt::WindowFlags &WidgetStorage::getSubWindowFlags()
{
    return d->subWindowFlags;
}

void WidgetStorage::setSubWindowFlags(Qt::WindowFlags flags)
{
    d->subWindowFlags = flags;
}

WidgetStorage::States &WidgetStorage::getStates()
{
    return d->states;
}

void WidgetStorage::setStates(States states)
{
    d->states = states;
}

// The reference lets one side add bits and the other clear them in the same field; bits gather
// until cleared, so several changes can be applied together.
WidgetStorage::States &WidgetStorage::getChangedStates()
{
    return d->changedStates;
}

// Replaces the whole set, so bits still waiting to be applied are lost unless the caller includes
// them.
void WidgetStorage::setChangedStates(States states)
{
    d->changedStates = states;
}

QMainWindow::DockOptions &WidgetStorage::getDockOptions()
{
    return d->dockOptions;
}

void WidgetStorage::setDockOptions(QMainWindow::DockOptions options)
{
    d->dockOptions = options;
}

WidgetStorage::ActionFlags &WidgetStorage::getMenuActions()
{
    return d->menuActions;
}

WidgetStorage::ActionFlags &WidgetStorage::getToolBarActions()
{
    return d->toolBarActions;
}

// Adds to the defaults instead of replacing them: 0x802 (ActivateVodevEverer and AboutAction) plus
// SearchAction, 0x2000, gives 0x2802. Taking an action away needs the reference from
// getMenuActions().
void WidgetStorage::appendMenuActions(ActionFlags actions)
{
    d->menuActions |= actions;
}

void WidgetStorage::appendToolBarActions(ActionFlags actions)
{
    d->toolBarActions |= actions;
}

// Group id "MainWindow" with suffix "_2" gives "MainWindow_2". Both parts are filled in by one
// arg() call, so a "%2" inside the group id stays as text.
QString WidgetStorage::getGroupId() const
{
    return QStringLiteral("%1%2").arg(d->groupId, d->groupIdSuffix);
}

void WidgetStorage::setGroupId(const QString &groupId)
{
    d->groupId = groupId;
}

void WidgetStorage::setGroupIdSuffix(const QString &suffix)
{
    d->groupIdSuffix = suffix;
}

QString WidgetStorage::getGroupIdParent() const
{
    return d->groupIdParent;
}

void WidgetStorage::setGroupIdParent(const QString &groupId)
{
    d->groupIdParent = groupId;
}

// Unlike getGroupId(), this returns the bare id; the settings suffix has its own getter, and
// joining the two is up to the caller.
QString WidgetStorage::getSettingsId() const
{
    return d->settingsId;
}

void WidgetStorage::setSettingsId(const QString &settingsId)
{
    d->settingsId = settingsId;
}

QString WidgetStorage::getSettingsSuffix() const
{
    return d->settingsSuffix;
}

void WidgetStorage::setSettingsSuffix(const QString &suffix)
{
    d->settingsSuffix = suffix;
}

QString WidgetStorage::getTitlePrefix() const
{
    return d->titlePrefix;
}

void WidgetStorage::setTitlePrefix(const QString &prefix)
{
    d->titlePrefix = prefix;
}

QString WidgetStorage::getTitleSuffix() const
{
    return d->titleSuffix;
}

void WidgetStorage::setTitleSuffix(const QString &suffix)
{
    d->titleSuffix = suffix;
}

// Points into the private data, so it must not be kept beyond the storage's life. Entries added
// through it are disposed of by the destructor like the others.
QList<QPointer<QDockWidget>> *WidgetStorage::getPtrDockWidgets()
{
    return d->deleted ? nullptr : &d->dockWidgets;
}

QList<QPointer<QToolBar>> *WidgetStorage::getPtrToolBars()
{
    return d->deleted ? nullptr : &d->toolBars;
}

QList<QPointer<QToolBar>> *WidgetStorage::getPtrButtonAreas()
{
    return d->deleted ? nullptr : &d->buttonAreas;
}

QList<QPointer<QObject>> *WidgetStorage::getPtrSearchObjects()
{
    return d->deleted ? nullptr : &d->searchObjects;
}

QList<QPointer<QMenu>> *WidgetStorage::getPtrMenues()
{
    return d->deleted ? nullptr : &d->menus;
}

// The copy protects a caller's loop from changes to the stored list, but its entries are still
// guarded pointers that can turn null, so each needs a check before use.
QList<QPointer<QDockWidget>> WidgetStorage::getDockWidgets() const
{
    return d->deleted ? QList<QPointer<QDockWidget>>() : d->dockWidgets;
}

QList<QPointer<QToolBar>> WidgetStorage::getToolBars() const
{
    return d->deleted ? QList<QPointer<QToolBar>>() : d->toolBars;
}

QList<QPointer<QToolBar>> WidgetStorage::getButtonAreas() const
{
    return d->deleted ? QList<QPointer<QToolBar>>() : d->buttonAreas;
}

QList<QPointer<QObject>> WidgetStorage::getSearchObjects() const
{
    return d->deleted ? QList<QPointer<QObject>>() : d->searchObjects;
}

QList<QPointer<QMenu>> WidgetStorage::getMenues() const
{
    return d->deleted ? QList<QPointer<QMenu>>() : d->menus;
}

// Takes the entry without checking for null or duplicates, and also after deleteLater(), when the
// getters no longer show it; the destructor still disposes of it.
void WidgetStorage::appendToolBarToList(QToolBar *toolBar)
{
    d->toolBars.append(QPointer<QToolBar>(toolBar));
}

void WidgetStorage::appendDockWidgetToList(QDockWidget *dockWidget)
{
    d->dockWidgets.append(QPointer<QDockWidget>(dockWidget));
}

bool WidgetStorage::isDeleted() const
{
    return d->deleted;
}

// The flag is set first, so the accessors answer null from this moment and not only once the event
// loop deletes the object. QObject's deleteLater() is not virtual: a direct call through a QObject
// pointer bypasses this one and leaves the flag unset.
void WidgetStorage::deleteLater()
{
    d->deleted = true;
    QObject::deleteLater();
}
