/*
 * Builds a window with a centred logo, two menus and the shared navigation dock, and packs them
 * into a WidgetStorage that startInstance() hands to the host. Afterwards setPagesOpen() flips the
 * storage's Hidden state and reports the change by signal. Closing and destruction both take the
 * shared dock out of the storage's list first, and mFinished keeps them from both reporting the
 * end.
 */
#include "vigiloremptyinstance.h"

#include "duravo.h"
#include "vigilornavigationwidget.h"
#include "widgetstorage.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

VigilorEmptyInstance::VigilorEmptyInstance()
{
    mMainWidget = new QWidget();
    auto *vertical = new QVBoxLayout(mMainWidget);
    // The stretches above, below, left and right of the logo share the spare room equally and so
    // keep it centred at any window size.
    vertical->addStretch();
    auto *horizontal = new QHBoxLayout();
    horizontal->addStretch();
    auto *logo = new QLabel(mMainWidget);
    logo->setObjectName(QStringLiteral("pictureWidget"));
    // If the picture cannot be loaded the label stays empty and the window still works. Scaling to
    // a width of 500 keeps the proportions.
    const QPixmap pixmap = GetDuravo()->createPixmap(QStringLiteral("zav_logo_login.png"), QString());
    if (!pixmap.isNull())
        logo->setPixmap(pixmap.scaledToWidth(500, Qt::SmoothTransformation));
    horizontal->addWidget(logo);
    horizontal->addStretch();
    vertical->addLayout(horizontal);
    vertical->addStretch();

    mExitAction = new QAction(GetDuravo()->createIcon(QStringLiteral("fileexit.png"), QString()), tr("PGM2519"),
                              mMainWidget);
    mExitAction->setObjectName(QStringLiteral("fileExitAction"));
    auto *fileMenu = new QMenu(tr("PGM2889"));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));
    fileMenu->addAction(mExitAction);
    auto *editMenu = new QMenu(tr("PGM2706"));
    editMenu->setObjectName(QStringLiteral("mEditMenu"));
    editMenu->setEnabled(false);

    mStorage = new WidgetStorage();
    // The getters give access to the flags in place: "&= ~" clears a single bit and "|=" sets one,
    // leaving the storage's other bits as they were.
    mStorage->getStates() &= ~WidgetStorage::States(0x8);
    mStorage->getToolBarActions() &= ~WidgetStorage::ActionFlags(0x400);
    mStorage->getMenuActions() &= ~WidgetStorage::ActionFlags(0x400);
    mStorage->getMenuActions() |= WidgetStorage::ActionFlags(0x80);
    mStorage->setWidget(mMainWidget);
    mStorage->getPtrDockWidgets()->append(VigilorNavigationWidget::getInstance());
    mStorage->appendToolBarActions(WidgetStorage::ActionFlags(0x2000));
    mStorage->setStates(WidgetStorage::States(0x20E2FE));
    mStorage->getPtrMenues()->append(fileMenu);
    mStorage->getPtrMenues()->append(editMenu);
    mStorage->appendMenuActions(WidgetStorage::ActionFlags(0x1872));

    connect(mExitAction, &QAction::triggered, this, &VigilorEmptyInstance::exitApplication);
}

VigilorEmptyInstance::~VigilorEmptyInstance()
{
    // The storage disposes of the docks in its list; the navigation dock is shared by every
    // window of the process and must survive it.
    if (mStorage && mStorage->getPtrDockWidgets())
        mStorage->getPtrDockWidgets()->clear();
    // Deferred to the event loop, so events still being handled for the storage can finish. The
    // pointer is null if the storage has already been destroyed.
    if (mStorage)
        mStorage->deleteLater();
    // Finished is reported once: here only when the window was never closed.
    if (!mFinished)
        emit changedState(Finished);
}

void VigilorEmptyInstance::startInstance()
{
    if (!mMainWidget || !mStorage)
        return;
    mMainWidget->setWindowTitle(tr("PGM3422"));
    mMainWidget->setProperty("TabbedView", true);
    // Set before the signal, so that a setPagesOpen() call made from within a connected slot is
    // already reported as a change.
    mStarted = true;
    emit addWidgetStorage(mStorage.data());
}

void VigilorEmptyInstance::setPagesOpen(bool open)
{
    // Repeated calls are silent. With Hidden clear, setPagesOpen(true) goes on and sets it; a
    // second setPagesOpen(true) finds the flag equal to the argument and returns.
    if (!mStorage || mStorage->getStates().testFlag(WidgetStorage::Hidden) == open)
        return;
    mStorage->getStates().setFlag(WidgetStorage::Hidden, open);
    // Before the start the host takes the state with the storage.
    if (!mStarted)
        return;
    // Marks which state bit changed, on top of marks already there, and must come before the
    // signal that announces it.
    mStorage->getChangedStates() |= WidgetStorage::Hidden;
    emit changedWidgetStorage(mStorage.data());
}

QList<QPointer<QDockWidget>> *VigilorEmptyInstance::getDockWidgets()
{
    // The list belongs to the storage, so the pointer is valid only as long as the storage lives;
    // null once that is gone.
    return mStorage ? mStorage->getPtrDockWidgets() : nullptr;
}

WidgetStorage *VigilorEmptyInstance::getWidgetStorage() const
{
    return mStorage.data();
}

QWidget *VigilorEmptyInstance::getMainWidget() const
{
    return mMainWidget.data();
}

void VigilorEmptyInstance::slotOpenSession(QVariantHash parameters)
{
    emit createNewSession(parameters);
}

void VigilorEmptyInstance::exitApplication()
{
    // Leaves the removal of the instances to the shared navigation dock, not just to this window.
    VigilorNavigationWidget::getInstance()->slotRemoveAllInstances();
}

bool VigilorEmptyInstance::closeWidgetStorage(WidgetStorage *, GUIInstanceInterface::CloseFlags)
{
    // The host disposes of the storage after this; the shared dock stays out of it.
    if (mStorage && mStorage->getPtrDockWidgets())
        mStorage->getPtrDockWidgets()->clear();
    if (!mFinished) {
        // Set before the signal, so that a slot which closes or destroys this object in response
        // causes no second report.
        mFinished = true;
        emit changedState(Finished);
    }
    return true;
}
