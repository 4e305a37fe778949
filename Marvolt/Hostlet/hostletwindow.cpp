#include "hostletwindow.h"

#include "guiinstanceinterface.h"
#include "widgetstorage.h"

#include <QCloseEvent>

namespace HostletInternal {

StorageWindow::StorageWindow(WidgetStorage *storage, GUIInstanceInterface *instance)
    : QMainWindow(nullptr)
    , mStorage(storage)
    , mInstance(instance)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (storage) {
        setWindowModality(storage->getWindowModality());
        const QSize hint = storage->getWindowSizeHint();
        if (hint.width() >= 0 && hint.height() >= 0)
            resize(hint);
        else
            resize(storage->getSizeHint());
    }
    placeContent();
}

StorageWindow::~StorageWindow()
{
    releaseContent();
}

WidgetStorage *StorageWindow::getWidgetStorage() const
{
    return mStorage.data();
}

GUIInstanceInterface *StorageWindow::getInstance() const
{
    return mInstance.data();
}

void StorageWindow::placeContent()
{
    QWidget *widget = mStorage ? mStorage->getWidget() : nullptr;
    if (widget != mContent)
        releaseContent();
    if (!widget)
        return;
    mContent = widget;
    setCentralWidget(widget);
    widget->show();
    QString title = widget->windowTitle();
    if (!mStorage->getTitlePrefix().isEmpty())
        title = mStorage->getTitlePrefix() + QLatin1Char(' ') + title;
    if (!mStorage->getTitleSuffix().isEmpty())
        title += QLatin1Char(' ') + mStorage->getTitleSuffix();
    setWindowTitle(title);
}

void StorageWindow::releaseContent()
{
    if (!mContent)
        return;
    if (centralWidget() == mContent)
        takeCentralWidget();
    mContent->hide();
    mContent->setParent(nullptr);
    mContent.clear();
}

void StorageWindow::closeEvent(QCloseEvent *event)
{
    if (mStorage && mInstance && !mStorage->isDeleted()
        && !mInstance->closeWidgetStorage(mStorage, GUIInstanceInterface::CloseByMainWindow)) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace HostletInternal
