#include "vigilorwebtraceinstance.h"

#include "duravo.h"
#include "vigilornavigationwidget.h"
#include "widgetstorage.h"
#include "zavclock.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kStamp = QStringLiteral("yyyyMMdd_hhmmss");

QDateTime readStamp(const QVariant &value)
{
    if (value.userType() == QMetaType::QString)
        return QDateTime::fromString(value.toString(), kStamp);
    if (value.userType() == QMetaType::QDateTime)
        return value.toDateTime();
    return QDateTime();
}

} // namespace

VigilorWebTraceInstance::VigilorWebTraceInstance()
{
    mMainWidget = new QWidget();
    auto *layout = new QVBoxLayout(mMainWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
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
    connect(exitAction, &QAction::triggered, this, &VigilorWebTraceInstance::exitApplication);
}

VigilorWebTraceInstance::~VigilorWebTraceInstance()
{
    if (!mReleased && mStorage) {
        mStorage->getPtrDockWidgets()->clear();
        mStorage->deleteLater();
    }
    if (!mFinished)
        emit changedState(Finished);
}

void VigilorWebTraceInstance::startInstance()
{
    load();
    if (!mMainWidget || !mStorage)
        return;
    mMainWidget->setWindowTitle(getInstanceName());
    mMainWidget->setProperty("TabbedView", true);
    emit addWidgetStorage(mStorage.data());
}

QString VigilorWebTraceInstance::getInstanceName()
{
    return mBaseParameters.value(QStringLiteral("name")).toString();
}

int VigilorWebTraceInstance::getItemId()
{
    return mItemId;
}

bool VigilorWebTraceInstance::setParameters(QVariantHash parameters)
{
    mBaseParameters = parameters;
    if (mBaseParameters.contains(QStringLiteral("itemid"))) {
        mItemId = qMax(-1, mBaseParameters.value(QStringLiteral("itemid")).toInt());
        if (mItemId < 0)
            mItemId = -1;
        mBaseParameters.remove(QStringLiteral("itemid"));
    }
    QVariantHash query = mBaseParameters.value(QStringLiteral("httpparams")).toHash();
    const QString sort = query.value(QStringLiteral("sort")).toString();
    if (sort != QLatin1String("asc") && sort != QLatin1String("desc"))
        query.insert(QStringLiteral("sort"), QStringLiteral("asc"));
    if (!query.contains(QStringLiteral("loglevel")) || query.value(QStringLiteral("loglevel")).toInt() == 0)
        query.insert(QStringLiteral("loglevel"), QStringLiteral("63"));
    const QDateTime now = ZAVClock::currentDateTime();
    const QDateTime today(now.date(), QTime(0, 0, 0), now.timeSpec(), now.offsetFromUtc());
    if (!QDateTime::fromString(query.value(QStringLiteral("from")).toString(), kStamp).isValid())
        query.insert(QStringLiteral("from"), today.toString(kStamp));
    if (mBaseParameters.value(QStringLiteral("now")).toBool())
        query.insert(QStringLiteral("to"), now.toString(kStamp));
    else if (!QDateTime::fromString(query.value(QStringLiteral("to")).toString(), kStamp).isValid())
        query.insert(QStringLiteral("to"), today.addDays(1).toString(kStamp));
    mBaseParameters.insert(QStringLiteral("httpparams"), query);
    return true;
}

bool VigilorWebTraceInstance::load()
{
    return !mBaseParameters.isEmpty();
}

void VigilorWebTraceInstance::setFocus()
{
    if (mMainWidget)
        mMainWidget->setFocus(Qt::OtherFocusReason);
}

void VigilorWebTraceInstance::releaseResources()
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

QList<QPointer<QDockWidget>> *VigilorWebTraceInstance::getDockWidgets()
{
    return mStorage ? mStorage->getPtrDockWidgets() : nullptr;
}

QList<QPointer<QMenu>> *VigilorWebTraceInstance::getMenus()
{
    return mStorage ? mStorage->getPtrMenues() : nullptr;
}

QList<QPointer<QToolBar>> *VigilorWebTraceInstance::getToolBars()
{
    return mStorage ? mStorage->getPtrToolBars() : nullptr;
}

QStatusBar *VigilorWebTraceInstance::getStatusBar()
{
    return mStorage ? mStorage->getStatusBar() : nullptr;
}

QVariantHash VigilorWebTraceInstance::baseParameters() const
{
    return mBaseParameters;
}

WidgetStorage *VigilorWebTraceInstance::getWidgetStorage() const
{
    return mStorage.data();
}

QWidget *VigilorWebTraceInstance::getMainWidget() const
{
    return mMainWidget.data();
}

bool VigilorWebTraceInstance::closeWidgetStorage(WidgetStorage *, GUIInstanceInterface::CloseFlags)
{
    WidgetStorage *storage = mStorage.data();
    releaseResources();
    emit removeWidgetStorage(storage);
    return true;
}

void VigilorWebTraceInstance::exitApplication()
{
    VigilorNavigationWidget::getInstance()->slotRemoveAllInstances();
}

bool VigilorWebTraceInstance::checkFilterValues(QVariant &from, QVariant &to, QVariant &now, QVariant &logLevel)
{
    if (!from.isValid() || (!to.isValid() && !now.isValid()) || !logLevel.isValid())
        return true;
    const QDateTime start = readStamp(from);
    if (!start.isValid())
        return false;
    if (!now.toBool()) {
        const QDateTime end = readStamp(to);
        if (!end.isValid() || end < start)
            return false;
    }
    return logLevel.toInt() != 0;
}
