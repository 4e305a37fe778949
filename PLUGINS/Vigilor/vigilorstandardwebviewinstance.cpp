#include "vigilorstandardwebviewinstance.h"

#include "duravo.h"
#include "vigilornavigationwidget.h"
#include "widgetstorage.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QUrlQuery>

VigilorStandardWebViewInstance::VigilorStandardWebViewInstance()
{
    mMainWidget = new QWidget();
    auto *layout = new QHBoxLayout(mMainWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    mStatusBar = new QStatusBar(mMainWidget);
    mStatusLabel = new QLabel(mStatusBar);
    mStatusBar->addWidget(mStatusLabel);

    auto *exitAction = new QAction(GetDuravo()->createIcon(QStringLiteral("fileexit.png"), QString()), tr("PGM2519"),
                                   mMainWidget);
    exitAction->setObjectName(QStringLiteral("fileExitAction"));
    auto *fileMenu = new QMenu(tr("PGM2889"));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));
    fileMenu->addAction(exitAction);
    auto *editMenu = new QMenu(tr("PGM2706"));
    editMenu->setObjectName(QStringLiteral("mEditMenu"));

    mStorage = new WidgetStorage();
    mStorage->getStates() &= ~WidgetStorage::States(0x8);
    mStorage->getToolBarActions() &= ~WidgetStorage::ActionFlags(0x400);
    mStorage->getMenuActions() &= ~WidgetStorage::ActionFlags(0x400);
    mStorage->getMenuActions() |= WidgetStorage::ActionFlags(0x80);
    mStorage->setWidget(mMainWidget);
    mStorage->getPtrDockWidgets()->append(VigilorNavigationWidget::getInstance());
    mStorage->setStatusBar(mStatusBar);
    mStorage->setStates(WidgetStorage::States(0x20E2FE));
    mStorage->getPtrMenues()->append(fileMenu);
    mStorage->getPtrMenues()->append(editMenu);
    connect(exitAction, &QAction::triggered, this, &VigilorStandardWebViewInstance::exitApplication);
}

VigilorStandardWebViewInstance::~VigilorStandardWebViewInstance()
{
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
    if (parameters.contains(QStringLiteral("itemid"))) {
        mItemId = parameters.value(QStringLiteral("itemid")).toInt();
        if (mItemId < 0)
            mItemId = -1;
    }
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
        for (auto it = query.constBegin(); it != query.constEnd(); ++it)
            items.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                               QString::fromLatin1(QUrl::toPercentEncoding(it.value().toString())));
        url.setQuery(items);
    }
    return url;
}

bool VigilorStandardWebViewInstance::load()
{
    return true;
}

void VigilorStandardWebViewInstance::setFocus()
{
    if (mMainWidget)
        mMainWidget->setFocus(Qt::OtherFocusReason);
}

void VigilorStandardWebViewInstance::releaseResources()
{
    if (mReleased)
        return;
    mReleased = true;
    VigilorNavigationWidget::getInstance()->slotRemoveVigilorInstance(getItemId());
    if (mStorage) {
        // The navigation dock is shared by every window and must survive this one.
        mStorage->getPtrDockWidgets()->clear();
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

bool VigilorStandardWebViewInstance::closeWidgetStorage(WidgetStorage *, GUIInstanceInterface::CloseFlags)
{
    WidgetStorage *storage = mStorage.data();
    releaseResources();
    emit removeWidgetStorage(storage);
    return true;
}

void VigilorStandardWebViewInstance::exitApplication()
{
    VigilorNavigationWidget::getInstance()->slotRemoveAllInstances();
}
