#include "helpdockwidget.h"

#include "zavwebview.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

HelpDockWidget::HelpDockWidget(QWidget *parent) : QDockWidget(parent)
{
    auto *content = new QWidget(this);
    mWebView = new ZAVWebView(0, this);
    mWebView->setSizeHint(QSize(300, 500));
    mWebView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mWebView->getToolBar()->setMaximumHeight(32);

    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mWebView->getToolBar());
    layout->addWidget(mWebView);
    setWidget(content);

    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    connect(this, &QDockWidget::dockLocationChanged, this, &HelpDockWidget::slotDockLocationChanged);
    connect(this, &QDockWidget::topLevelChanged, this, &HelpDockWidget::slotTopLevelChanged);
    connect(toggleViewAction(), &QAction::triggered, this, &HelpDockWidget::slotRaise);
}

HelpDockWidget::~HelpDockWidget() = default;

ZAVWebView *HelpDockWidget::getWebView() const
{
    return mWebView;
}

void HelpDockWidget::slotRaise(bool raiseDock)
{
    if (raiseDock)
        raise();
}

void HelpDockWidget::slotDockLocationChanged(Qt::DockWidgetArea) {}

void HelpDockWidget::slotTopLevelChanged(bool)
{
    raise();
}

void HelpDockWidget::showUrl(QUrl url)
{
    mWebView->loadRequestedUrl(url);
}
