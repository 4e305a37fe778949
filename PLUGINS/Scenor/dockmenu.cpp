#include "dockmenu.h"

#include "scenor.h"
#include "zavconfig.h"

#include <QAction>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeView>

DockMenu::DockMenu(QString sessionId, QWidget *parent)
    : QDockWidget(parent)
    , mSessionId(std::move(sessionId))
    , mSettings(Scenor::instanceConfig())
{
    hide();
    setObjectName(QStringLiteral("MenuDock"));
    setWindowTitle(tr("MNU"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    connect(toggleViewAction(), &QAction::triggered, this, &DockMenu::slotRaise);
    toggleViewAction()->setVisible(false);
    setProperty("Area", 1);
    setProperty("Floating", false);
    setProperty("Geometry", QRect(10, 10, 150, 400));
    setProperty("Visible", false);
    mMenuStack = new QStackedWidget(this);
    mMenuStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWidget(mMenuStack);
}

DockMenu::~DockMenu() = default;

QString DockMenu::getSessionId() const
{
    return mSessionId;
}

QStackedWidget *DockMenu::getMenuStack() const
{
    return mMenuStack;
}

void DockMenu::addMenuWidget(QWidget *menu)
{
    if (!menu || mMenuStack->indexOf(menu) >= 0)
        return;
    mMenuStack->addWidget(menu);
    if (auto *toolBar = qobject_cast<QToolBar *>(menu)) {
        const int style = mSettings ? mSettings->valueDefault(QStringLiteral("Styles/Objects/DockMenu/ToolButtonStyle"), 2).toInt() : 2;
        toolBar->setToolButtonStyle(static_cast<Qt::ToolButtonStyle>(style));
    }
    const QVariant areaValue = property("Area");
    const auto area = static_cast<Qt::DockWidgetArea>(areaValue.isValid() ? areaValue.toInt() : 1);
    connect(this, &QDockWidget::dockLocationChanged, this, &DockMenu::slotDockLocationChanged, Qt::UniqueConnection);
    connect(this, &QDockWidget::visibilityChanged, this, &DockMenu::slotVisibilityChanged, Qt::UniqueConnection);
    connect(this, &QDockWidget::topLevelChanged, this, &DockMenu::slotTopLevelChanged, Qt::UniqueConnection);
    restoreVisibility();
    toggleViewAction()->setEnabled(true);
    toggleViewAction()->setVisible(true);
    setWindowTitle(tr("MNU"));
    slotDockLocationChanged(area);
}

void DockMenu::clearMenus()
{
    while (mMenuStack->count() > 0) {
        QWidget *page = mMenuStack->widget(0);
        mMenuStack->removeWidget(page);
        page->deleteLater();
    }
}

bool DockMenu::hasMenus() const
{
    return mMenuStack->count() > 0;
}

void DockMenu::restoreVisibility()
{
    if (!mSettings)
        return;
    const bool visible = mSettings->valueDefault(QStringLiteral("Appearance/MenuDock/Visible"), true).toBool();
    setProperty("Visible", visible);
    setVisible(visible);
}

void DockMenu::clearPages()
{
    clearMenus();
}

bool DockMenu::hasPages() const
{
    return hasMenus();
}

void DockMenu::addPage(QWidget *page)
{
    addMenuWidget(page);
}

void DockMenu::showTrigger(bool show)
{
    const bool toggle = mSettings && mSettings->valueDefault(QStringLiteral("ToggleMenuAutomatically"), false).toBool();
    const bool treeFirst = !mSettings || mSettings->valueDefault(QStringLiteral("ShowTreeMenu"), true).toBool();
    QWidget *tree = nullptr;
    QWidget *menuView = nullptr;
    for (int i = 0; i < mMenuStack->count(); ++i) {
        QWidget *page = mMenuStack->widget(i);
        if (!tree && qobject_cast<QTreeView *>(page))
            tree = page;
        if (!menuView && page->inherits("ZAVMenuView"))
            menuView = page;
    }
    if (treeFirst && tree)
        mMenuStack->setCurrentWidget(tree);
    else if (menuView)
        mMenuStack->setCurrentWidget(menuView);
    if (toggle)
        setVisible(show);
}

void DockMenu::slotDockLocationChanged(Qt::DockWidgetArea area)
{
    for (int i = 0; i < mMenuStack->count(); ++i) {
        auto *toolBar = qobject_cast<QToolBar *>(mMenuStack->widget(i));
        if (!toolBar)
            continue;
        toolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea)
            toolBar->setOrientation(Qt::Vertical);
        else if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea)
            toolBar->setOrientation(Qt::Horizontal);
    }
}

void DockMenu::slotVisibilityChanged(bool visible)
{
    setProperty("Visible", visible);
}

void DockMenu::slotTopLevelChanged(bool floating)
{
    Q_UNUSED(floating)
}

void DockMenu::slotRaise(bool raise)
{
    if (raise)
        this->raise();
}
