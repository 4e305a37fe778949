/*
 * Shows help pages in a dock whose web view is made on demand. The constructor installs an empty
 * container widget; ensureView later fills it with a tool bar and a view from the web module.
 * Showing the dock, showUrl and getWebView all go through ensureView, so there is one view however
 * it is first asked for.
 */
#include "helpdockwidget.h"

#include "webmodule.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

HelpDockWidget::HelpDockWidget(QWidget *parent) : QDockWidget(parent)
{
    // The view comes with the first help page or the first showing of the dock (see ensureView).
    setWidget(new QWidget(this));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    connect(this, &QDockWidget::dockLocationChanged, this, &HelpDockWidget::slotDockLocationChanged);
    connect(this, &QDockWidget::topLevelChanged, this, &HelpDockWidget::slotTopLevelChanged);
    // triggered comes from a user's choice of the action, not from a program changing its checked
    // state, so the dock is not raised behind the user's back.
    connect(toggleViewAction(), &QAction::triggered, this, &HelpDockWidget::slotRaise);
}

HelpDockWidget::~HelpDockWidget() = default;

ZAVWebView *HelpDockWidget::getWebView() const
{
    // The getter is const but may build the view on its first call; it can return null.
    return const_cast<HelpDockWidget *>(this)->ensureView();
}

ZAVWebView *HelpDockWidget::ensureView()
{
    if (mWebView)
        return mWebView;
    WndModInternal::WebModule *web = WndModInternal::webModule();
    // Without a web module nothing is stored, so the next call tries again and callers must cope
    // with null.
    if (!web)
        return nullptr;
    mWebView = web->createView(0, this);
    QWidget *view = web->widget(mWebView);
    web->setSizeHint(mWebView, QSize(300, 500));
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QToolBar *toolBar = web->toolBar(mWebView);
    toolBar->setMaximumHeight(32);

    // The layout sits on the container from the constructor; adding the tool bar and the view
    // makes them its children.
    auto *layout = new QVBoxLayout(widget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(view);
    return mWebView;
}

void HelpDockWidget::showEvent(QShowEvent *event)
{
    // Built before the base class handles the event.
    ensureView();
    QDockWidget::showEvent(event);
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
    if (ensureView())
        WndModInternal::webModule()->loadRequestedUrl(mWebView, url);
}
