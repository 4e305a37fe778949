#include "deviceworker.h"

#include "gadreltypes.h"

#include <QThread>

DeviceWorker::DeviceWorker(QObject *parent) : QObject(parent)
{
    GadrelInternal::registerMetaTypes();
}

DeviceWorker::~DeviceWorker()
{
    // A worker deleted with its thread still running would leave the thread behind unjoined.
    stopOwnThread();
}

void DeviceWorker::runInOwnThread()
{
    if (!mThread) {
        emitLog(DEBUG, "deviceworker", __LINE__,
                QStringLiteral("runInOwnThread | Thread started for %1").arg(QLatin1String(metaObject()->className())));
        mThread = new QThread;
        mThread->start(QThread::InheritPriority);
    } else if (!mThread->isRunning()) {
        mThread->start(QThread::InheritPriority);
    }
    moveToThread(mThread);
}

void DeviceWorker::stopOwnThread()
{
    if (!mThread)
        return;
    QThread *thread = mThread;
    mThread = nullptr;
    if (thread == QThread::currentThread()) {
        // Called inside the worker's own thread: it cannot wait for itself, so the thread goes
        // once its loop has ended.
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->quit();
        return;
    }
    thread->quit();
    thread->wait();
    delete thread;
}

QThread *DeviceWorker::ownThread() const
{
    return mThread;
}

void DeviceWorker::slotStopProcessing() {}

void DeviceWorker::emitLog(int level, const char *sourceFile, int line, const QString &text)
{
    emit signalGadrelLog(level, QStringLiteral("GADREL"), QLatin1String(sourceFile), line, text);
}
