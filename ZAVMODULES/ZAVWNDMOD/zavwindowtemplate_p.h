#pragma once
// The state of ZAVWindowTemplate, shared by its sources.

#include "zavwindowtemplate.h"

#include "logmodule.h"

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QSize>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;

#define WNDLOG(level) ZAVLOG(level, QStringLiteral("Hostlet"))

class ZAVWindowTemplate::Private
{
public:
    ZAVMdiArea *mdiArea = nullptr;
    QMenuBar *menuBar = nullptr;
    QMenu *windowMenu = nullptr;
    QToolBar *windowToolBar = nullptr;
    QToolBar *logoToolBar = nullptr;
    QLabel *logo = nullptr;
    int logoHeight = 0;
    QActionGroup *windowListGroup = nullptr;
    QAction *windowListSeparator = nullptr;

    QAction *vodevEvererAction = nullptr;
    QAction *cascadeAction = nullptr;
    QAction *createInstanceAction = nullptr;
    QAction *tileAction = nullptr;
    QAction *toggleViewAction = nullptr;
    QAction *dockOutAction = nullptr;
    QAction *dockInAction = nullptr;
    QAction *changeActiveWindowAction = nullptr;
    QAction *aboutAction = nullptr;
    QAction *leftToRightAction = nullptr;
    QAction *screenshotAction = nullptr;
    QAction *zoomAction = nullptr;
    QAction *zoomInAction = nullptr;
    QAction *zoomOutAction = nullptr;
    QAction *zoomResetAction = nullptr;
    QAction *webBrowserAction = nullptr;
    QAction *helpAction = nullptr;

    HelpDockWidget *helpDock = nullptr;
    QAction *wikiAction = nullptr;
    QAction *searchToggleAction = nullptr;
    QAction *searchAction = nullptr;
    SearchToolBar *searchToolBar = nullptr;

    bool mainWindow = true;
    int dockOutCount = 0;
    QPointer<ZAVMdiSubWindow> currentUtilityWindow;
    ZAVPluginLoader *loader = nullptr;
    QList<QPointer<GUIInstanceInterface>> instances;
    QList<QPointer<QDockWidget>> mergedDocks;
    QList<QPointer<QToolBar>> toolBars;
    // The width the tool bar rows were last arranged for.
    int toolBarRowsWidth = -1;
    // The height the tool bar rows beyond the first take.
    int extraToolBarRowsHeight = 0;
    bool shownOnce = false;
    // The window took its size from its contents, and what it has grown by for tool bar rows.
    bool sizedByItself = false;
    int grownForToolBarRows = 0;
    // The sizes the window gave itself last (on opening, for its status bar's labels, for tool
    // bar rows, to stay on the screen), the newest first and a few at most: a resize to one of
    // them is the window's own, also when the window system reports it late. Any other resize
    // of a window that sized itself is the user's (or a size given from outside): from then on
    // the window keeps its size and grows no more by itself.
    QList<QSize> sizesGiven;
    bool sizeKept = false;
    // The sizes the program asked the window system for while the window was shown (its own
    // resizes and those of its docks and keyboards), the newest first and a few at most, until
    // the window system answered them. A window manager answers them in their order, each late
    // by a moment: an answer that gives an older one while a newer is on its way is no size of
    // the window any more (code that took it for one, a keyboard docked the next moment, would
    // grow the window from it for good). The window keeps the newest and asks for it once more.
    QList<QSize> sizesAsked;
    // Set while the window resizes itself.
    bool resizingItself = false;
    // The window is kept inside the screen's available area, frame included, once more when its
    // frame changes (a window manager frames it after it opened): the frame it was last placed
    // with.
    bool keepInside = false;
    QMargins marginsKeptInside;
    // A restored window is kept inside once more when it comes onto the screen, unless the
    // program placed it itself after it was shown.
    bool keepInsideOnExpose = false;
    // The window came onto the screen (its first expose was handled).
    bool exposedOnce = false;
    // Where the program placed the window before showing it, held from its show until it comes
    // onto the screen. A window manager puts the window into a frame of its own at the screen's
    // corner before it places that frame, and the window system reports where the window lies
    // as the report is read, not as it was sent: read late, the window seems to lie at the
    // screen's corner, and the next resize of the window (it grows to its contents) would ask
    // the window manager for that place. The window takes its own place back meanwhile.
    bool placeHeld = false;
    QPoint heldPlace;
    int placeTakenBack = 0;
    // The program placed the window at the screen's top left corner: a resize the window system
    // took before the window manager's frame was known puts the window itself at the corner, its
    // title bar above the screen. The window then comes down into the screen (see
    // ZAVWindowTemplate::keepTitleBarInSight()), at most a few times, until it is hidden.
    bool placedAtTheCorner = false;
    // Its floating docks were named as its own to the window system since it was last shown.
    bool docksAnnounced = false;
    // Set while the window keeps itself inside the screen.
    bool keepingInside = false;
    QPointer<ZAVPluginInterface> plugin;
    QString groupId;
    QPointer<ZAVWindowTemplate> mainWindowOf;
    GUIInstanceInterface::CloseFlags closeFlags;

    // The status bar the window shows now (a description's or one made for zoom), and the ones
    // the window made itself for zoom-enabled descriptions without a status bar: one per
    // sub-window, freed with it.
    QPointer<QStatusBar> statusBar;
    QHash<ZAVMdiSubWindow *, QPointer<QStatusBar>> zoomStatusBars;

    // Set while closeEvent closes the sub-windows itself; it reports the empty window once.
    bool closingSubWindows = false;
    // The loader has been told that the window is empty; it closes the window then.
    bool reportedEmpty = false;
};
