/*
 * Turns the screen's slot calls into calls by name on a borrowed worker and relays the worker's
 * results as signals of the element. Reading the attributes fills mParam, whose device identifier
 * is then used to borrow the worker, so applyXMLAttributes has to run before finishElement. From
 * then on the requests carry a copy of mParam, and without a worker they do nothing. cleanupObject
 * cuts the relays and gives the identifier back; the destructor also has the worker close its
 * camera and files.
 */
#include "mediahandler.h"

#include "gadrelobjectinterface.h"
#include "objectsettings.h"
#include "zavxml.h"

#include <QDir>
#include <QStandardPaths>
#include <QThread>

// Deprecation warnings stay off down to the matching pop at the end of the file.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const char kSourceFile[] = "mediahandler";

} // namespace

MediaHandler::MediaHandler(QWidget *parent) : AbstractGadrelObject(parent)
{
    qRegisterMetaType<Duravo::PopupMessageType>("Duravo::PopupMessageType");
}

MediaHandler::~MediaHandler()
{
    if (MediaHandleWorker *worker = mWorker) {
        // The worker's timers and captures belong to its thread: it closes them there.
        QThread *thread = worker->thread();
        // The blocking call waits until the captures are closed, so the identifier is given back
        // only afterwards. It needs a different, running thread: blocking on the own thread would
        // deadlock, and a stopped one would not answer. In the own thread the slot is therefore
        // called directly.
        if (thread && thread != QThread::currentThread() && thread->isRunning())
            QMetaObject::invokeMethod(worker, "slotCloseAll", Qt::BlockingQueuedConnection);
        else if (!thread || thread == QThread::currentThread())
            worker->slotCloseAll();
    }
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceId);
}

void MediaHandler::applyXMLAttributes(const QString &, const QXmlAttributes &attributes, ObjectSettings *settings,
                                      const QString &sessionId)
{
    interpretXMLAttributes(attributes, settings, sessionId);
    mParam.sessionId = sessionId;
    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("fileName"), attributes, text))
        mParam.fileName = text;
    // The name doubles as the device identifier: it selects the worker in the registry, and the
    // worker reads it as the camera's number.
    if (ZAVXml::getAttribute(QStringLiteral("Name"), attributes, text)) {
        mParam.name = text;
        mParam.deviceId = text;
    }
    double fps = 0.0;
    // The rate is read as text and converted here, so a value that is no number leaves the
    // previous rate in place.
    if (ZAVXml::getAttribute(QStringLiteral("fps"), attributes, text)) {
        bool ok = false;
        fps = text.toDouble(&ok);
        if (ok)
            mParam.fps = float(fps);
    }
    int offset = 0;
    if (ZAVXml::getAttribute(QStringLiteral("offsetCam1"), attributes, offset))
        mParam.offsetCam1 = offset;

    // The folder has to be settled before the file names below, which are resolved against it.
    mParam.videoFolder.clear();
    if (settings && settings->getGlobalParams())
        mParam.videoFolder = settings->getGlobalParams()->value(QStringLiteral("VideoFilePath")).toString();
    if (mParam.videoFolder.isEmpty())
        mParam.videoFolder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // Video files are read and written only inside the video folder.
    const struct
    {
        const char *attribute;
        QString *field;
    } files[] = {{"videoCaptureFilePath", &mParam.videoCaptureFilePath},
                 {"videoPlaybackFilePath", &mParam.videoPlaybackFilePath}};
    for (const auto &file : files) {
        if (!ZAVXml::getAttribute(QLatin1String(file.attribute), attributes, text))
            continue;
        QString resolved;
        QString error;
        // A refused name is logged and leaves the field as it was; an empty name counts as
        // resolved and clears the field.
        if (MediaHandleWorker::resolveVideoPath(mParam.videoFolder, text, &resolved, &error))
            *file.field = resolved;
        else
            gadrelLog(ERROR, kSourceFile, __LINE__,
                      QStringLiteral("applyXMLAttributes | %1: %2").arg(QLatin1String(file.attribute), error));
    }
}

// Connecting and disconnecting share one list of signal pairs, so cleanupObject undoes exactly
// what finishElement made. A new relay belongs in this list only.
void MediaHandler::connectWorker(bool connectIt)
{
    MediaHandleWorker *worker = mWorker;
    if (!worker)
        return;
    using W = MediaHandleWorker;
    using E = MediaHandler;
    const auto link = [&](auto signal, auto relay) {
        if (connectIt)
            connect(worker, signal, this, relay, Qt::DirectConnection);
        else
            disconnect(worker, signal, this, relay);
    };
    link(&W::signalSetImageLiveBroadcast, &E::signalSetImageLiveBroadcast);
    link(&W::signalSetImagePlayback, &E::signalSetImagePlayback);
    link(&W::signalSetImageFreeze, &E::signalSetImageFreeze);
    // The worker has two signals of this name; the overload picks the plain picture here and the
    // encoded PNG with its file name in the next line.
    link(qOverload<QImage>(&W::signalImageCaptured), &E::signalSetImagePicture);
    link(qOverload<QByteArray, QString>(&W::signalImageCaptured), &E::signalUpload);
    link(&W::signalAddToZip, &E::signalAddToZip);
    link(&W::signalFrameCount, &E::signalFrameCount);
}

// The worker is null when the identifier is already lent or in the screen designer; the element
// then stays without relays, and its slots skip their calls.
void MediaHandler::finishElement(const QString &nodeName, ObjectSettings *, const QString &)
{
    mWorker = qobject_cast<MediaHandleWorker *>(
        GadrelObjectInterface::requestDeviceWorker(nodeName, mParam.deviceId, this, QVariantHash()));
    if (!mWorker)
        return;
    connectWorker(true);
    // Messages go through the element's own box rule (one box per text at a time).
    disconnect(mWorker.data(), &DeviceWorker::signalMessage, this, nullptr);
    // The queued connection brings the message from the worker's thread to the GUI thread, where a
    // box may be opened.
    connect(mWorker.data(), &DeviceWorker::signalMessage, this, &MediaHandler::showMessage, Qt::QueuedConnection);
}

void MediaHandler::cleanupObject()
{
    if (mWorker) {
        connectWorker(false);
        disconnect(mWorker.data(), &DeviceWorker::signalMessage, this, nullptr);
    }
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceId);
}

// The text stays in the set for as long as slotMessage runs. A repeat delivered in that time,
// while the open box handles events, returns at once; after the box is closed the same text may
// show again.
void MediaHandler::showMessage(Duravo::PopupMessageType type, QString text)
{
    if (mOpenBoxes.contains(text))
        return;
    mOpenBoxes.insert(text);
    slotMessage(type, text);
    mOpenBoxes.remove(text);
}

// Serves the worker slots whose only argument is the parameter set. The slot is given by name, so
// the compiler does not notice a misspelt or renamed one.
void MediaHandler::forward(const char *slot)
{
    if (mWorker)
        invokeWorker(mWorker, slot, Qt::AutoConnection, Q_ARG(MediaHandleWorkerParam, mParam));
}

void MediaHandler::slotStartLiveBroadcast()
{
    forward("slotStartLiveBroadcast");
}

void MediaHandler::slotStopLiveBroadcast()
{
    forward("slotStopLiveBroadcast");
}

void MediaHandler::slotStartRecord()
{
    forward("slotStartRecord");
}

void MediaHandler::slotStopRecord()
{
    forward("slotStopRecord");
}

void MediaHandler::slotStartVideoPlayback()
{
    forward("slotStartVideoPlayback");
}

void MediaHandler::slotStopVideoPlayback()
{
    forward("slotStopVideoPlayback");
}

void MediaHandler::slotInitVideoFreeze()
{
    forward("slotInitVideoFreeze");
}

void MediaHandler::slotGoToFrame(int frame)
{
    if (mWorker)
        invokeWorker(mWorker, "slotGoToFrame", Qt::AutoConnection, Q_ARG(int, frame), Q_ARG(MediaHandleWorkerParam, mParam));
}

void MediaHandler::slotRunBenchmark()
{
    forward("slotRunBenchmark");
}

void MediaHandler::slotCurrentPosition(int position)
{
    if (mWorker)
        invokeWorker(mWorker, "slotCurrentPosition", Qt::AutoConnection, Q_ARG(int, position));
}

// Tasks for other devices are ignored. The mode tells the worker what to do with the picture: 0
// hands it to the zip, 1 to the upload, 2 only shows it; an empty task counts as "simpletest".
void MediaHandler::slotProcessTask(const QString &deviceId, const QString &task)
{
    if (deviceId != mParam.name)
        return;
    int mode = -1;
    if (task == QLatin1String("simpletozip"))
        mode = 0;
    else if (task == QLatin1String("simpletoupload"))
        mode = 1;
    else if (task == QLatin1String("simpletest") || task.isEmpty())
        mode = 2;
    if (mode < 0) {
        gadrelLog(WARNING, kSourceFile, __LINE__,
                  QStringLiteral("slotProcessTask | Unknow command: %1 for device: %2").arg(task, deviceId));
        // An unknown task is still reported as completed, so that whoever waits for this device
        // can go on.
        emit signalTaskCompleted(deviceId);
        return;
    }
    gadrelLog(DEBUG, kSourceFile, __LINE__,
              QStringLiteral("slotProcessTask | Device %1 starts processing task %2.").arg(deviceId, task));
    if (mWorker)
        invokeWorker(mWorker, "slotCaptureSimpleImage", Qt::AutoConnection, Q_ARG(MediaHandleWorkerParam, mParam),
                     Q_ARG(int, mode));
}

void MediaHandler::slotStopProcessing(const QString &)
{
    if (mWorker)
        invokeWorker(mWorker, "slotStopProcessing", Qt::AutoConnection);
}

QT_WARNING_POP
