#pragma once
// Base of every device worker: the object that talks to one device's hardware or network peer.
// The plug-in keeps one worker per device identifier and lends it to one element at a time; the
// worker never logs or shows a box itself, it hands its log lines, log files, messages and task
// completions to the element that holds it through the signals below. Elements call a worker's
// slots only by name (QMetaObject::invokeMethod), so a worker with a thread of its own receives
// every request queued in that thread.

#include "gadrel_export.h"

#include "duravo.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QThread;

class GADREL_EXPORT DeviceWorker : public QObject
{
    Q_OBJECT

public:
    explicit DeviceWorker(QObject *parent = nullptr);
    ~DeviceWorker() override;

    // Moves the worker into a thread of its own, creating and starting it on the first call and
    // starting it again when it has stopped.
    void runInOwnThread();
    // Ends the own thread: quit, then wait until it has finished; the worker keeps its affinity
    // to the ended thread, so queued calls to it are no longer processed. Must be called from
    // outside that thread (the GUI thread). Nothing happens without an own thread.
    void stopOwnThread();
    // The own thread, or null.
    QThread *ownThread() const;

signals:
    void signalReadyToUse(bool ready);
    // level as LOGLEVEL (-1 NOTICE ... 4 DEBUG), module tag, source file, source line, text.
    void signalGadrelLog(int level, QString module, QString sourceFile, int line, QString text);
    // A file for the holding element's log folder, written only when the level passes.
    void signalGadrelLogFile(int level, QString fileName, QByteArray data);
    void signalMessage(Duravo::PopupMessageType type, QString text);
    void signalTaskCompleted(QString text = QString());

public slots:
    virtual void slotStopProcessing();

protected:
    // One line through signalGadrelLog with the module tag "GADREL".
    void emitLog(int level, const char *sourceFile, int line, const QString &text);

private:
    QThread *mThread = nullptr;
};
