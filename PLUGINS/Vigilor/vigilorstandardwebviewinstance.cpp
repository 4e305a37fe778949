/*
 * Builds a browser window around one web view and keeps it on a page described by a parameter
 * hash. The constructor creates the widgets and hands them, with the shared navigation dock, to a
 * WidgetStorage. setParameters() has to come before startInstance(), which loads the page and then
 * announces the storage. The automatic reload is a chain: a successful load starts the timer, the
 * timer reloads, and the end of that load starts the timer again. releaseResources() breaks the
 * chain and sets mReleased, which keeps load() and a second release from doing anything.
 */
#include "vigilorstandardwebviewinstance.h"

#include "duravo.h"
#include "logmodule.h"
#include "vigilornavigationwidget.h"
#include "vigilorwebviewobject.h"
#include "widgetstorage.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimerEvent>
#include <QToolBar>
#include <QUrlQuery>
#include <QWebPage>

#define VIGILORLOG(level) ZAVLOG(level, QStringLiteral("Vigilor"))

namespace {

// "PGM3016" holds "%1" where the interval goes: the text before it becomes the prefix, the text
// after it the suffix.
void setIntervalTexts(QSpinBox *spin, const QString &text)
{
    // "Every %1 seconds" gives the prefix "Every: " and the suffix " seconds"; the + 2 skips the
    // marker itself. Without a marker the whole text becomes the prefix and the suffix is a single
    // space.
    const int at = text.indexOf(QLatin1String("%1"));
    const QString before = at < 0 ? text : text.left(at);
    const QString after = at < 0 ? QString() : text.mid(at + 2);
    spin->setPrefix(before.trimmed() + QStringLiteral(": "));
    spin->setSuffix(QLatin1Char(' ') + after.trimmed());
}

} // namespace

VigilorStandardWebViewInstance::VigilorStandardWebViewInstance()
{
    Duravo *duravo = GetDuravo();
    mMainWidget = new QWidget();
    mWebView = new VigilorWebViewObject(mMainWidget);
    auto *layout = new QHBoxLayout(mMainWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mWebView.data());
    mStatusBar = new QStatusBar(mMainWidget);
    mStatusLabel = new QLabel(mStatusBar);
    mStatusBar->addWidget(mStatusLabel);

    mToolBar = new QToolBar(mMainWidget);
    // The toggle action would let the user hide the tool bar from a context menu, so it is both
    // disabled and invisible.
    mToolBar->toggleViewAction()->setEnabled(false);
    mToolBar->toggleViewAction()->setVisible(false);
    QAction *back = mWebView->pageAction(QWebPage::Back);
    back->setIcon(duravo->createIcon(QStringLiteral("ZAVAction_F6.png"), QString()));
    QAction *forward = mWebView->pageAction(QWebPage::Forward);
    forward->setIcon(duravo->createIcon(QStringLiteral("ZAVAction_F6_RTL.png"), QString()));
    // This is the page's own action, so it reloads without a connection here; the tool bar and the
    // edit menu share the one object and its shortcut.
    QAction *reload = mWebView->pageAction(QWebPage::Reload);
    reload->setIcon(duravo->createIcon(QStringLiteral("ZAVAction_F5.png"), QString()));
    reload->setShortcut(QKeySequence::Refresh);
    mToolBar->addAction(back);
    mToolBar->addAction(forward);
    mToolBar->addAction(reload);
    mToolBar->addSeparator();
    // The action and the spin box are children of the tool bar and are held by plain pointers, so
    // they must not be used once the tool bar is gone.
    mAutoRefresh = new QAction(duravo->createIcon(QStringLiteral("ZAVAction_Autorefresh.png"), QString()),
                               tr("PGM3420"), mToolBar);
    mAutoRefresh->setCheckable(true);
    mToolBar->addAction(mAutoRefresh);
    mSpinBox = new QSpinBox(mToolBar);
    // The lower bound of 1 keeps the timer interval at one second or more; a zero interval would
    // make Qt fire it continuously.
    mSpinBox->setRange(1, 999);
    mSpinBox->setValue(5);
    mSpinBox->setMinimumWidth(175);
    setIntervalTexts(mSpinBox, tr("PGM3016"));
    mToolBar->addWidget(mSpinBox);

    auto *exitAction = new QAction(duravo->createIcon(QStringLiteral("fileexit.png"), QString()), tr("PGM2519"),
                                   mMainWidget);
    exitAction->setObjectName(QStringLiteral("fileExitAction"));
    auto *fileMenu = new QMenu(tr("PGM2889"));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));
    fileMenu->addAction(exitAction);
    auto *editMenu = new QMenu(tr("PGM2706"));
    editMenu->setObjectName(QStringLiteral("mEditMenu"));
    editMenu->addAction(reload);

    mStorage = new WidgetStorage();
    mStorage->getStates() &= ~WidgetStorage::States(0x8);
    mStorage->getToolBarActions() &= ~WidgetStorage::ActionFlags(0x400);
    mStorage->getMenuActions() &= ~WidgetStorage::ActionFlags(0x400);
    mStorage->getMenuActions() |= WidgetStorage::ActionFlags(0x80);
    mStorage->setWidget(mMainWidget);
    mStorage->getPtrDockWidgets()->append(VigilorNavigationWidget::getInstance());
    mStorage->setStatusBar(mStatusBar);
    mStorage->getPtrToolBars()->append(mToolBar);
    mStorage->setStates(WidgetStorage::States(0x20E2FE));
    mStorage->getPtrMenues()->append(fileMenu);
    mStorage->getPtrMenues()->append(editMenu);

    connect(mWebView.data(), &QWebView::loadStarted, this, &VigilorStandardWebViewInstance::slotRequestStarted);
    connect(mWebView.data(), &QWebView::loadFinished, this, &VigilorStandardWebViewInstance::slotRequestFinished);
    connect(mAutoRefresh, &QAction::toggled, this, &VigilorStandardWebViewInstance::slotAutoRefreshToggled);
    connect(exitAction, &QAction::triggered, this, &VigilorStandardWebViewInstance::exitApplication);
}

// Covers an instance destroyed without releaseResources(). The dock list is emptied first because
// the dock is shared, and mFinished makes sure that Finished is reported once, either here or
// there.
VigilorStandardWebViewInstance::~VigilorStandardWebViewInstance()
{
    killRefreshTimer();
    if (!mReleased && mStorage) {
        mStorage->getPtrDockWidgets()->clear();
        mStorage->deleteLater();
    }
    if (!mFinished)
        emit changedState(Finished);
}

void VigilorStandardWebViewInstance::startInstance()
{
    load();
    if (!mMainWidget || !mStorage)
        return;
    // Title and property are set before the signal, so that whoever receives the storage finds the
    // widget ready.
    mMainWidget->setWindowTitle(getInstanceName());
    mMainWidget->setProperty("TabbedView", true);
    emit addWidgetStorage(mStorage.data());
}

QString VigilorStandardWebViewInstance::getInstanceName()
{
    return mParameters.value(QStringLiteral("name")).toString();
}

int VigilorStandardWebViewInstance::getItemId()
{
    return mItemId;
}

bool VigilorStandardWebViewInstance::setParameters(QVariantHash parameters)
{
    // A hash without "itemid" leaves the earlier id in place, and every negative id is stored as
    // -1.
    if (parameters.contains(QStringLiteral("itemid"))) {
        mItemId = parameters.value(QStringLiteral("itemid")).toInt();
        if (mItemId < 0)
            mItemId = -1;
    }
    // The hash is replaced, not merged. An open page changes only with the next load().
    mParameters = parameters;
    return true;
}

QUrl VigilorStandardWebViewInstance::buildUrl(const QVariantHash &parameters)
{
    QUrl url(parameters.value(QStringLiteral("servername")).toString());
    url.setPath(parameters.value(QStringLiteral("link")).toString());
    const QVariantHash query = parameters.value(QStringLiteral("httpparams")).toHash();
    if (!query.isEmpty()) {
        QUrlQuery items;
        // Encoding comes first because QUrlQuery leaves a "+" alone, which servers commonly read
        // as a space; here it goes out as "%2B". The order of the items is that of the hash and
        // therefore not fixed.
        for (auto it = query.constBegin(); it != query.constEnd(); ++it)
            items.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                               QString::fromLatin1(QUrl::toPercentEncoding(it.value().toString())));
        url.setQuery(items);
    }
    return url;
}

bool VigilorStandardWebViewInstance::load()
{
    // The return value says nothing about the page: loading is asynchronous and its outcome
    // arrives in slotRequestFinished().
    if (mWebView && !mReleased)
        mWebView->load(buildUrl(mParameters));
    return true;
}

void VigilorStandardWebViewInstance::setFocus()
{
    if (mMainWidget)
        mMainWidget->setFocus(Qt::OtherFocusReason);
}

void VigilorStandardWebViewInstance::slotRequestStarted()
{
    if (mStatusLabel)
        mStatusLabel->setText(tr("PGM3265") + QStringLiteral("... ") +
                              mParameters.value(QStringLiteral("servername")).toString());
    VIGILORLOG(DEBUG) << "slotRequestStarted()";
}

void VigilorStandardWebViewInstance::slotRequestFinished(bool ok)
{
    if (ok) {
        if (mAutoRefresh->isChecked())
            startRefreshTimer();
    } else {
        // Unchecking emits toggled(), so slotAutoRefreshToggled() stops the timer and unlocks the
        // spin box. One failed load thus ends the automatic reload until the user checks it again.
        mAutoRefresh->setChecked(false);
    }
    if (mStatusLabel)
        mStatusLabel->setText(tr("PGM0552"));
}

void VigilorStandardWebViewInstance::slotAutoRefreshToggled(bool on)
{
    if (!on || mSpinBox->value() == 0)
        killRefreshTimer();
    else if (mRefreshTimer == 0)
        startRefreshTimer();
    // The interval is locked while the automatic reload is on.
    mSpinBox->setEnabled(!on);
}

void VigilorStandardWebViewInstance::startRefreshTimer()
{
    // One pending timer at most: a new start replaces the pending one.
    killRefreshTimer();
    // The spin box counts seconds: 5 becomes 5000 ms. startTimer() returns 0 when it fails, which
    // reads as "none pending".
    mRefreshTimer = startTimer(mSpinBox->value() * 1000);
}

void VigilorStandardWebViewInstance::killRefreshTimer()
{
    if (mRefreshTimer != 0)
        killTimer(mRefreshTimer);
    // Qt may hand out a freed timer id again, so the old one must not be kept.
    mRefreshTimer = 0;
}

void VigilorStandardWebViewInstance::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != mRefreshTimer) {
        VigilorInstanceInterface::timerEvent(event);
        return;
    }
    const int id = mRefreshTimer;
    // Qt timers repeat. Stopping this one before the reload keeps a slow load from being restarted
    // by the next tick; slotRequestFinished() starts the following wait.
    killRefreshTimer();
    if (id != 0 && mWebView) {
        mWebView->reload();
        emit refreshTimerFired();
    }
}

void VigilorStandardWebViewInstance::releaseResources()
{
    if (mReleased)
        return;
    // Set before the calls below, so that a release triggered from inside one of them returns at
    // once.
    mReleased = true;
    killRefreshTimer();
    if (mWebView)
        mWebView->stop();
    VigilorNavigationWidget::getInstance()->slotRemoveVigilorInstance(getItemId());
    if (mStorage) {
        // The navigation dock is shared by every window and must survive this one.
        mStorage->getPtrDockWidgets()->clear();
        // Deferred deletion keeps the storage valid for closeWidgetStorage(), which still passes
        // it to a signal after this method returns.
        mStorage->deleteLater();
    }
    mFinished = true;
    emit changedState(Finished);
}

WidgetStorage *VigilorStandardWebViewInstance::getWidgetStorage() const
{
    return mStorage.data();
}

QList<QPointer<QDockWidget>> *VigilorStandardWebViewInstance::getDockWidgets()
{
    // The list belongs to the storage, so callers must not keep the pointer; it is null once the
    // storage has been destroyed.
    return mStorage ? mStorage->getPtrDockWidgets() : nullptr;
}

QList<QPointer<QMenu>> *VigilorStandardWebViewInstance::getMenus()
{
    return mStorage ? mStorage->getPtrMenues() : nullptr;
}

QList<QPointer<QToolBar>> *VigilorStandardWebViewInstance::getToolBars()
{
    return mStorage ? mStorage->getPtrToolBars() : nullptr;
}

QStatusBar *VigilorStandardWebViewInstance::getStatusBar()
{
    return mStorage ? mStorage->getStatusBar() : nullptr;
}

QVariantHash VigilorStandardWebViewInstance::parameters() const
{
    return mParameters;
}

QWidget *VigilorStandardWebViewInstance::getMainWidget() const
{
    return mMainWidget.data();
}

VigilorWebViewObject *VigilorStandardWebViewInstance::webView() const
{
    return mWebView.data();
}

QAction *VigilorStandardWebViewInstance::autoRefreshAction() const
{
    return mAutoRefresh;
}

QSpinBox *VigilorStandardWebViewInstance::intervalSpinBox() const
{
    return mSpinBox;
}

QLabel *VigilorStandardWebViewInstance::statusLabel() const
{
    return mStatusLabel.data();
}

int VigilorStandardWebViewInstance::refreshTimerId() const
{
    return mRefreshTimer;
}

bool VigilorStandardWebViewInstance::closeWidgetStorage(WidgetStorage *, GUIInstanceInterface::CloseFlags)
{
    // Fetched before the release and used as the argument of the signal. Both parameters are
    // ignored: an instance has just this one storage.
    WidgetStorage *storage = mStorage.data();
    releaseResources();
    emit removeWidgetStorage(storage);
    return true;
}

void VigilorStandardWebViewInstance::exitApplication()
{
    // Exit acts through the shared navigation widget instead of closing just this window.
    VigilorNavigationWidget::getInstance()->slotRemoveAllInstances();
}
