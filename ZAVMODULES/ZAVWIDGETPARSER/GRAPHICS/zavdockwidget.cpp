/*
 * Builds a dock whose title bar is a tool bar and whose body is a vertical layout, both filled
 * once by createUi during construction. The constructor works out the help address first and
 * stores it, so later configuration changes don't reach the help button. The tool-bar actions are
 * wired to slots of the dock or to Qt's own view toggle. Derived docks or their owners add content
 * through getBodyLayout and the tool-bar methods, and answer searches by overriding the virtual
 * hooks.
 */
#include "zavdockwidget.h"

#include "duravo.h"
#include "searchlineedit.h"
#include "zavconfig.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

ZAVDockWidget::ZAVDockWidget(const QString &title, ZAVConfig *settings, QWidget *parent, const QString &helpPage,
                             Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags), mSettings(settings)
{
    // Spaces are dropped, so the title "Host Fields" gives the name "DockHostFields". QMainWindow
    // finds docks by object name when it saves and restores a layout, so titles in one window must
    // still differ without their spaces. setTitle leaves this name unchanged.
    setObjectName(QStringLiteral("Dock%1").arg(QString(title).remove(QLatin1Char(' '))));
    mToolBar = new QToolBar(this);
    mToolBar->setObjectName(QStringLiteral("DockWidgetToolBar"));
    mToolBar->setWindowTitle(title);
    mTitleLabel = new QLabel(QStringLiteral("ZAVDockWidget"), this);
    if (!title.isEmpty())
        mTitleLabel->setText(title);

    // A version such as "2.5.3" selects the first name space; any other version, an empty one
    // included, selects the second.
    const QString versionSpace = QCoreApplication::applicationVersion().startsWith(QLatin1String("2.5"))
                                     ? QStringLiteral("molvi_2.5")
                                     : QStringLiteral("tamrisk_2.6");
    const QString pageId = QStringLiteral("prc_intern:vog:help:") + versionSpace + QLatin1Char(':') + helpPage;
    mHelpUrl = QUrl(buildHelpUrl(pageId));
    createUi();
}

ZAVDockWidget::~ZAVDockWidget() = default;

void ZAVDockWidget::createUi()
{
    Duravo *duravo = GetDuravo();
    mTitleLabel->setStyleSheet(QStringLiteral("font-size: 17px;"));
    mTitleLabel->setAlignment(Qt::AlignCenter);
    mTitleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    mHelpAction = new QAction(this);
    mHelpAction->setToolTip(QStringLiteral("Start Help"));
    mHelpAction->setIcon(duravo->createIcon(QStringLiteral("action_help.png"), QString()));
    mDockOutAction = new QAction(this);
    mDockOutAction->setToolTip(tr("Dock out"));
    mDockOutAction->setIcon(duravo->createIcon(QStringLiteral("more.png"), QString()));
    mCloseAction = new QAction(this);
    mCloseAction->setToolTip(tr("Close"));
    mCloseAction->setIcon(duravo->createIcon(QStringLiteral("log_error.png"), QString()));
    mSearchAction = new QAction(tr("Search"), this);
    mSearchAction->setIcon(duravo->createIcon(QStringLiteral("window_search_extended.png"), QString()));
    mSearchAction->setCheckable(true);
    // The shortcut context limits both key sequences to focus within a widget that holds this
    // action or within its children, so several docks in one window can use the same keys.
    mSearchAction->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+F")), QKeySequence(QKeySequence::Find)});
    mSearchAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    mSearchAction->setVisible(false);

    mSearchLine = new SearchLineEdit(this);
    mSearchLine->hide();

    mToolBar->addAction(mSearchAction);
    mToolBar->addWidget(mTitleLabel);
    mToolBar->addAction(mHelpAction);
    mToolBar->addAction(mDockOutAction);
    mToolBar->addAction(mCloseAction);
    setTitleBarWidget(mToolBar);

    // Closing goes through the dock's own view action, so a menu entry made from toggleViewAction
    // keeps the right check mark.
    connect(mCloseAction, &QAction::triggered, toggleViewAction(), &QAction::trigger);
    connect(mHelpAction, &QAction::triggered, this, &ZAVDockWidget::slotStartHelp);
    connect(mDockOutAction, &QAction::triggered, this, &ZAVDockWidget::dockOut);
    connect(mSearchAction, &QAction::toggled, this, &ZAVDockWidget::setSearchlineVisible);

    mBody = new QWidget(this);
    mBodyLayout = new QVBoxLayout(mBody);
    mBodyLayout->setObjectName(QStringLiteral("DockWidgetVBoxLayout"));
    // The search line is the layout's first item, so content appended through getBodyLayout lands
    // below it.
    mBodyLayout->addWidget(mSearchLine);
    mBodyLayout->setContentsMargins(0, 1, 0, 0);
    mBodyLayout->setSpacing(1);
    setWidget(mBody);
    // Called during construction, this runs the version of this class even if a derived dock
    // overrides it.
    resetSearchFlags();
}

void ZAVDockWidget::setTitle(const QString &title)
{
    mTitleLabel->setText(title);
}

QString ZAVDockWidget::title() const
{
    return mTitleLabel->text();
}

QWidget *ZAVDockWidget::addToolBarWidget(QWidget *widget)
{
    if (widget)
        mToolBar->addWidget(widget);
    return widget;
}

QAction *ZAVDockWidget::addToolBarAction(QAction *action)
{
    if (action)
        mToolBar->addAction(action);
    return action;
}

QAction *ZAVDockWidget::addToolBarSeparator()
{
    return mToolBar->addSeparator();
}

// Each insertion goes in front of the current first item, so inserting A and then B shows B before
// A. A hidden action still counts as the first item, as actions() lists it too.
QWidget *ZAVDockWidget::insertToolBarWidget(QWidget *widget)
{
    if (!widget)
        return widget;
    const QList<QAction *> items = mToolBar->actions();
    if (items.isEmpty())
        mToolBar->addWidget(widget);
    else
        mToolBar->insertWidget(items.first(), widget);
    return widget;
}

QAction *ZAVDockWidget::insertToolBarAction(QAction *action)
{
    if (!action)
        return action;
    const QList<QAction *> items = mToolBar->actions();
    if (items.isEmpty())
        mToolBar->addAction(action);
    else
        mToolBar->insertAction(items.first(), action);
    return action;
}

QAction *ZAVDockWidget::insertToolBarSeparator()
{
    const QList<QAction *> items = mToolBar->actions();
    if (items.isEmpty())
        return mToolBar->addSeparator();
    return mToolBar->insertSeparator(items.first());
}

QString ZAVDockWidget::buildHelpUrl(const QString &pageId) const
{
    QString base;
    if (mSettings) {
        base = mSettings->valueDefault(QStringLiteral("Server/KRTWIKI/Path"), QString()).toString();
        if (base.isEmpty())
            base = mSettings->valueDefault(QStringLiteral("Help/WikiUrl"), QString()).toString();
    }
    // Without settings, or with both entries empty, the base becomes a single "/". A base that
    // already ends in one gets no second.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return QUrl(base).toString() + QStringLiteral("deu/doku.php?id=") + pageId + QStringLiteral("&do=export_html");
}

QUrl ZAVDockWidget::getHelpUrl() const
{
    return mHelpUrl;
}

QToolBar *ZAVDockWidget::getToolBar() const
{
    return mToolBar;
}

SearchLineEdit *ZAVDockWidget::getSearchLine() const
{
    return mSearchLine;
}

QAction *ZAVDockWidget::getSearchAction() const
{
    return mSearchAction;
}

QAction *ZAVDockWidget::getHelpAction() const
{
    return mHelpAction;
}

QAction *ZAVDockWidget::getDockOutAction() const
{
    return mDockOutAction;
}

QAction *ZAVDockWidget::getCloseAction() const
{
    return mCloseAction;
}

QVBoxLayout *ZAVDockWidget::getBodyLayout() const
{
    return mBodyLayout;
}

void ZAVDockWidget::resetSearchFlags()
{
    mSearchAllowed = false;
    mStayOnNextSearch = false;
}

void ZAVDockWidget::initializeFindText(bool) {}

// The false result reports no match, and the reference argument stays as the caller set it.
bool ZAVDockWidget::findText(const QString &, bool, bool &)
{
    return false;
}

void ZAVDockWidget::cleanUpSearchResults() {}

void ZAVDockWidget::slotReceivedNewAuthorityState(ZAVTreeModelTypes::AuthorityStates) {}

// Works as a toggle: the same action floats a docked window and docks a floating one.
void ZAVDockWidget::dockOut()
{
    setFloating(!isFloating());
}

// Follows the search action's check state; calling it directly shows or hides the line without
// changing that state.
void ZAVDockWidget::setSearchlineVisible(bool visible)
{
    mSearchLine->setVisible(visible);
}

void ZAVDockWidget::slotStartHelp()
{
    emit startHelp(mHelpUrl);
}

void ZAVDockWidget::keyPressEvent(QKeyEvent *event)
{
    // The find keys start a search whether or not the search line is visible. Returning here keeps
    // them from the base class, which would otherwise get them as unhandled keys.
    if (event->matches(QKeySequence::FindNext)) {
        mSearchLine->slotStartSearch(true);
        return;
    }
    if (event->matches(QKeySequence::FindPrevious)) {
        mSearchLine->slotStartSearch(false);
        return;
    }
    QDockWidget::keyPressEvent(event);
}
