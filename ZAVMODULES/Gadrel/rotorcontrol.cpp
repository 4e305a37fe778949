/*
 * Connects a screen element to the worker that turns the rotary table. Attributes are collected
 * into mParamHash first, then finishElement requests a worker with them, and from then on the
 * slots forward each command to that worker while its position reports come back as the element's
 * own signal. The worker is requested and released under the same "deviceID", so that entry must
 * not change in between.
 */
#include "rotorcontrol.h"

#include "gadrelobjectinterface.h"
#include "rotorcontrolabstractworker.h"
#include "zavxml.h"

// QXmlAttributes belongs to Qt's deprecated SAX classes; the warning stays off until the matching
// QT_WARNING_POP at the end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

RotorControl::RotorControl(QWidget *parent) : AbstractGadrelObject(parent) {}

RotorControl::~RotorControl()
{
    GadrelObjectInterface::releaseDeviceWorker(mParamHash.value(QStringLiteral("deviceID")).toString());
}

ParamHash RotorControl::paramHash() const
{
    return mParamHash;
}

RotorControlAbstractWorker *RotorControl::worker() const
{
    return mWorker;
}

void RotorControl::applyXMLAttributes(const QString &, const QXmlAttributes &attributes, ObjectSettings *settings,
                                      const QString &sessionId)
{
    interpretXMLAttributes(attributes, settings, sessionId);
    // The result of getAttribute is not looked at here, so all five keys are in the hash
    // afterwards and contains() is true for them even when the screen leaves an attribute out.
    for (const char *key : {"deviceName", "deviceID", "host", "port", "rotorType"}) {
        QString value;
        ZAVXml::getAttribute(QLatin1String(key), attributes, value);
        mParamHash.insert(QLatin1String(key), value);
    }
    // Optional: how long the worker waits for a reply of the table, in milliseconds; without the
    // attribute the worker keeps its own default.
    QString timeout;
    if (ZAVXml::getAttribute(QStringLiteral("replyTimeoutMs"), attributes, timeout))
        mParamHash.insert(QStringLiteral("replyTimeoutMs"), timeout);
}

void RotorControl::finishElement(const QString &nodeName, ObjectSettings *, const QString &)
{
    mElementName = nodeName;
    DeviceWorker *worker = GadrelObjectInterface::requestDeviceWorker(
        mElementName, mParamHash.value(QStringLiteral("deviceID")).toString(), this, mParamHash);
    // The cast gives null for a worker of another type. The QPointer also becomes null once the
    // worker is destroyed, which is why each command slot tests it first.
    mWorker = qobject_cast<RotorControlAbstractWorker *>(worker);
    if (!mWorker)
        return;
    // By name: a back end that declares the signal again reaches the element with its own.
    if (!connect(mWorker.data(), SIGNAL(signalPositionReached(int)), this, SLOT(slotPositionReached(int))))
        gadrelLog(ERROR, "rotorcontrol", __LINE__,
                  QStringLiteral("finishElement | Could not connect signalPositionReached from %1 to %2.")
                      .arg(QLatin1String(mWorker->metaObject()->className()), QLatin1String(metaObject()->className())));
}

void RotorControl::cleanupObject()
{
    GadrelObjectInterface::releaseDeviceWorker(mParamHash.value(QStringLiteral("deviceID")).toString());
}

void RotorControl::slotProcessTask(const QString &argument, const QString &task)
{
    // Steps of other tasks are ignored. Task "deg" with argument "90" becomes
    // slotMoveToPosition(90).
    if (task != QLatin1String("deg"))
        return;
    gadrelLog(DEBUG, "rotorcontrol", __LINE__,
              QStringLiteral("slotProcessTask | Device %1 starts processing task %2%3.").arg(objectName(), task, argument));
    slotMoveToPosition(argument.toInt(nullptr, 10));
}

void RotorControl::slotStopProcessing(const QString &)
{
    // Qt::AutoConnection means a direct call when the worker lives in the calling thread and a
    // queued one otherwise.
    if (mWorker)
        invokeWorker(mWorker, "slotStopProcessing", Qt::AutoConnection);
}

void RotorControl::slotMoveToPosition(int degrees)
{
    if (mWorker)
        invokeWorker(mWorker, "slotMoveToPosition", Qt::AutoConnection, Q_ARG(int, degrees));
}

void RotorControl::slotDoCalibration()
{
    if (mWorker)
        invokeWorker(mWorker, "slotDoCalibration", Qt::AutoConnection);
}

void RotorControl::slotPositionReached(int degrees)
{
    emit signalPositionReached(degrees);
}

QT_WARNING_POP
