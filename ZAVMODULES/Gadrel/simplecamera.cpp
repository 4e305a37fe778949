/*
 * Turns the XML attributes of a camera element into one parameter set and sends that set with
 * every capture to a worker borrowed from GadrelObjectInterface. applyXMLAttributes has to run
 * before finishElement, because the device ID it builds is the key under which the worker is
 * requested and later released. The capture slots and the task "simple" all end in capture(), and
 * pictures come back through worker signals that are relayed unchanged.
 */
#include "simplecamera.h"

#include "gadrelobjectinterface.h"
#include "zavxml.h"

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const char kSourceFile[] = "simplecamera";

} // namespace

SimpleCamera::SimpleCamera(QWidget *parent) : AbstractGadrelObject(parent)
{
    // invokeWorker passes the parameter set as a Q_ARG, and Qt can queue a call across threads
    // only when its argument types are registered.
    qRegisterMetaType<SimpleCameraWorkerParam>("SimpleCameraWorkerParam");
}

SimpleCamera::~SimpleCamera()
{
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceID);
}

void SimpleCamera::applyXMLAttributes(const QString &, const QXmlAttributes &attributes, ObjectSettings *settings,
                                      const QString &sessionId)
{
    interpretXMLAttributes(attributes, settings, sessionId);
    mParam.deviceName = objectName();
    mParam.deviceID = QStringLiteral("SIMPLECAMERA-%1").arg(objectName());
    // number, text and flag are shared scratch variables: a value is taken over only when
    // getAttribute reports success, so an attribute that is not given leaves the member as it was.
    int number = 0;
    if (ZAVXml::getAttribute(QStringLiteral("cameraId"), attributes, number))
        mParam.cameraId = number;
    if (ZAVXml::getAttribute(QStringLiteral("xResolution"), attributes, number))
        mParam.xResolution = number;
    if (ZAVXml::getAttribute(QStringLiteral("yResolution"), attributes, number))
        mParam.yResolution = number;
    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("fileName"), attributes, text))
        mParam.fileName = text;
    bool flag = false;
    if (ZAVXml::getAttribute(QStringLiteral("writeProcessFilesToDisk"), attributes, flag))
        mParam.writeProcessFilesToDisk = flag;
    if (ZAVXml::getAttribute(QStringLiteral("loadSettingsFromEeprom"), attributes, flag))
        mParam.loadSettingsFromEeprom = flag;
    if (ZAVXml::getAttribute(QStringLiteral("mirrorMode"), attributes, number))
        mParam.mirrorMode = number;
}

void SimpleCamera::finishElement(const QString &nodeName, ObjectSettings *, const QString &)
{
    mElementName = nodeName;
    mWorker = qobject_cast<SimpleCameraWorker *>(
        GadrelObjectInterface::requestDeviceWorker(mElementName, mParam.deviceID, this, QVariantHash()));
    // The cast gives null when there is no worker or one of another type; the element then stays
    // unconnected and capture() does nothing.
    if (!mWorker)
        return;
    connect(mWorker.data(), &SimpleCameraWorker::signalShowImage, this, &SimpleCamera::signalShowImage);
    connect(mWorker.data(), &SimpleCameraWorker::signalUpload, this, &SimpleCamera::signalUpload);
}

void SimpleCamera::cleanupObject()
{
    if (mWorker) {
        disconnect(mWorker.data(), &SimpleCameraWorker::signalShowImage, this, &SimpleCamera::signalShowImage);
        disconnect(mWorker.data(), &SimpleCameraWorker::signalUpload, this, &SimpleCamera::signalUpload);
    }
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceID);
}

void SimpleCamera::capture(const QString &completion)
{
    if (mWorker)
        invokeWorker(mWorker, "slotCaptureSimpleImage", Qt::AutoConnection, Q_ARG(SimpleCameraWorkerParam, mParam),
                     Q_ARG(QString, completion));
}

void SimpleCamera::slotCaptureSimpleImage(QString target)
{
    // Part of the device name is enough here: target "Cam" reaches a device named "Cam1", while
    // slotProcessTask compares the whole name.
    if (mParam.deviceName.contains(target))
        capture(target);
}

void SimpleCamera::slotTestCaptureImage()
{
    capture(mParam.deviceID);
}

void SimpleCamera::slotStopProcessing(const QString &)
{
    if (mWorker)
        invokeWorker(mWorker, "slotStopProcessing", Qt::AutoConnection);
}

void SimpleCamera::slotProcessTask(const QString &target, const QString &task)
{
    if (target != mParam.deviceName)
        return;
    if (task == QLatin1String("simple")) {
        gadrelLog(DEBUG, kSourceFile, __LINE__,
                  QStringLiteral("slotProcessTask | Device %1 starts processing task %2.").arg(target, task));
        capture(target);
        return;
    }
    gadrelLog(WARNING, kSourceFile, __LINE__,
              QStringLiteral("slotProcessTask | Unknow command: %1 for device: %2").arg(task, target));
    // For "simple" the worker reports completion once the capture has ended. An unknown task
    // starts no worker call, so its completion is reported here.
    emit signalTaskCompleted(target);
}

QT_WARNING_POP
