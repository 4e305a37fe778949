/*
 * Turns the attributes of a scale element into one parameter record and hands that record to a
 * worker with every weight request. Control runs in a fixed order: applyXMLAttributes fills
 * mParam, including the device ID, finishElement uses that ID to fetch the worker and connects its
 * results, and the slotGetWeight slots can then start a measurement. Without a worker the requests
 * do nothing. The results come back through signal-to-signal connections, so no weight is kept
 * here. Several elements may hold the same worker, which is why the settings travel with each
 * request instead of being set once in the worker.
 */
#include "scale.h"

#include "duravo.h"
#include "gadrelobjectinterface.h"
#include "logmodule.h"
#include "zavxml.h"

#include <QHash>
#include <QList>
#include <QPair>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// A position counted from 1 in the screen, stored counted from 0 (-1: not set).
void readPosition(const char *name, const QXmlAttributes &attributes, qint32 &position)
{
    // The target is written only when getAttribute succeeds; otherwise it keeps its default. A 1
    // on the screen becomes index 0, a 5 becomes 4, and a 0 becomes -1, which switches the field
    // off.
    int value = 0;
    if (ZAVXml::getAttribute(QLatin1String(name), attributes, value))
        position = value - 1;
}

void readBytes(const char *name, const QXmlAttributes &attributes, QByteArray &bytes)
{
    // Goes through text because the telegrams and marks are written with escapes such as \r in the
    // attribute.
    QString text;
    if (ZAVXml::getAttribute(QLatin1String(name), attributes, text))
        bytes = Scale::decodeEscapes(text);
}

void readInt(const char *name, const QXmlAttributes &attributes, qint32 &target)
{
    int value = 0;
    if (ZAVXml::getAttribute(QLatin1String(name), attributes, value))
        target = value;
}

void readBool(const char *name, const QXmlAttributes &attributes, bool &target)
{
    bool value = false;
    if (ZAVXml::getAttribute(QLatin1String(name), attributes, value))
        target = value;
}

} // namespace

Scale::Scale(QWidget *parent) : AbstractGadrelObject(parent) {}

Scale::~Scale()
{
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceID);
}

ScaleWorkerParam Scale::param() const
{
    return mParam;
}

ScaleWorker *Scale::worker() const
{
    return mWorker;
}

QByteArray Scale::decodeEscapes(const QString &text)
{
    // Latin-1 gives one byte per character, so control characters and codes up to 255 reach the
    // scale unchanged. The text W\r\n, five characters after the W is counted, becomes the three
    // bytes W, CR, LF.
    QByteArray bytes = text.toLatin1();
    bytes.replace("\\n", "\n");
    bytes.replace("\\r", "\r");
    bytes.replace("\\t", "\t");
    return bytes;
}

void Scale::applyXMLAttributes(const QString &, const QXmlAttributes &attributes, ObjectSettings *settings,
                               const QString &sessionId)
{
    interpretXMLAttributes(attributes, settings, sessionId);

    QString port;
    ZAVXml::getAttribute(QStringLiteral("port"), attributes, port);
    mParam.port = port;
    // The worker is requested and released under this ID, so it must be set before finishElement
    // and stay the same until the release. Port COM3 gives SCALE-COM3.
    mParam.deviceID = QStringLiteral("SCALE-%1").arg(port);

    readBool("zeroAllowed", attributes, mParam.zeroAllowed);
    readBool("negativeAllowed", attributes, mParam.negativeAllowed);
    readBool("waitStandStill", attributes, mParam.waitStandStill);
    readInt("baudRate", attributes, mParam.baudRate);
    readInt("dataBits", attributes, mParam.dataBits);
    readInt("parity", attributes, mParam.parity);
    readInt("stopBits", attributes, mParam.stopBits);
    readInt("flow", attributes, mParam.flow);

    QString popups;
    if (ZAVXml::getAttribute(QStringLiteral("showPopup"), attributes, popups)) {
        // A kind of message that the attribute does not mention counts as 1 and stays visible;
        // only another value hides it. If the hash holds just info with 0, the mask becomes
        // question, warning and critical. Without the attribute the mask is not touched at all.
        const QHash<QString, QString> shown = GetDuravo()->convertToHash(popups);
        int mask = 0;
        const QList<QPair<QString, int>> keys{{QStringLiteral("info"), Duravo::PopupInformation},
                                              {QStringLiteral("question"), Duravo::PopupQuestion},
                                              {QStringLiteral("warning"), Duravo::PopupWarning},
                                              {QStringLiteral("critical"), Duravo::PopupCritical}};
        for (const auto &key : keys) {
            if (shown.value(key.first, QStringLiteral("1")) == QLatin1String("1"))
                mask |= key.second;
        }
        setPopupMask(mask);
    }

    readBytes("weightTelegram", attributes, mParam.weightTelegram);
    readBytes("responseDelim", attributes, mParam.responseDelim);
    readPosition("weightPos", attributes, mParam.weightPos);
    readInt("weightLen", attributes, mParam.weightLen);
    readPosition("standStillPos", attributes, mParam.standStillPos);
    readBytes("standStillCompare", attributes, mParam.standStillCompare);
    readPosition("errorPos", attributes, mParam.errorPos);
    readBytes("errorCompare", attributes, mParam.errorCompare);
    readBool("alibiRequestActive", attributes, mParam.alibiRequestActive);
    readBytes("alibiRequestTelegram", attributes, mParam.alibiRequestTelegram);
    readBytes("alibiResponseStart", attributes, mParam.alibiResponseStart);
    readBytes("alibiResponseEnd", attributes, mParam.alibiResponseEnd);
    readBytes("alibiRecordSeparator", attributes, mParam.alibiRecordSeparator);
    readPosition("alibiPosRecordNumber", attributes, mParam.alibiPosRecordNumber);
    readPosition("alibiPosSerialNumber", attributes, mParam.alibiPosSerialNumber);
    readPosition("alibiPosNetWeight", attributes, mParam.alibiPosNetWeight);
    readPosition("alibiPosGrossWeight", attributes, mParam.alibiPosGrossWeight);
    readPosition("alibiPosTareWeight", attributes, mParam.alibiPosTareWeight);
    readPosition("alibiPosDateTime", attributes, mParam.alibiPosDateTime);

    mParam.sessionID = getSessionID();
}

void Scale::finishElement(const QString &nodeName, ObjectSettings *, const QString &)
{
    // The cast gives null when no worker is returned or it is of another class; the element then
    // stays unconnected and its slots skip the call.
    mWorker = qobject_cast<ScaleWorker *>(
        GadrelObjectInterface::requestDeviceWorker(nodeName, mParam.deviceID, this, QVariantHash()));
    if (!mWorker)
        return;
    // The worker may emit from its own thread, and Qt can queue an argument of this type only once
    // it is registered under this name.
    qRegisterMetaType<Duravo::PopupMessageType>("Duravo::PopupMessageType");
    // Nothing filters by requester, so a result is passed on by each element connected to the
    // shared worker, not just by the one that asked. Call this once per element: a second round of
    // connections would deliver each result twice.
    connect(mWorker.data(), &ScaleWorker::signalWeight, this, &Scale::signalWeight);
    connect(mWorker.data(), &ScaleWorker::signalIsBusy, this, &Scale::signalIsBusy);
    connect(mWorker.data(), &ScaleWorker::signalAlibiRecordNumber, this, &Scale::signalAlibiRecordNumber);
    connect(mWorker.data(), &ScaleWorker::signalAlibiSerialNumber, this, &Scale::signalAlibiSerialNumber);
    connect(mWorker.data(), &ScaleWorker::signalAlibiNetWeight, this, &Scale::signalAlibiNetWeight);
    connect(mWorker.data(), &ScaleWorker::signalAlibiTareWeight, this, &Scale::signalAlibiTareWeight);
    connect(mWorker.data(), &ScaleWorker::signalAlibiGrossWeight, this, &Scale::signalAlibiGrossWeight);
    connect(mWorker.data(), &ScaleWorker::signalAlibiDateTime, this, &Scale::signalAlibiDateTime);
}

void Scale::cleanupObject()
{
    if (mWorker) {
        // The slot ends a running request or, when the worker is idle, just closes the port, so
        // the port is not left open.
        invokeWorker(mWorker, "slotCleanupThread", Qt::AutoConnection);
        ScaleWorker *worker = mWorker.data();
        disconnect(worker, &ScaleWorker::signalWeight, nullptr, nullptr);
        disconnect(worker, &DeviceWorker::signalMessage, nullptr, nullptr);
        disconnect(worker, &ScaleWorker::signalIsBusy, nullptr, nullptr);
        disconnect(worker, &ScaleWorker::signalAlibiRecordNumber, nullptr, nullptr);
        disconnect(worker, &ScaleWorker::signalAlibiSerialNumber, nullptr, nullptr);
        disconnect(worker, &ScaleWorker::signalAlibiNetWeight, nullptr, nullptr);
        disconnect(worker, &ScaleWorker::signalAlibiTareWeight, nullptr, nullptr);
        disconnect(worker, &ScaleWorker::signalAlibiGrossWeight, nullptr, nullptr);
        disconnect(worker, &ScaleWorker::signalAlibiDateTime, nullptr, nullptr);
    }
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceID);
}

void Scale::slotProcessTask(const QString &deviceName, const QString &task)
{
    // Tasks are addressed by object name; one meant for another device is ignored without a log
    // line.
    if (deviceName != objectName())
        return;
    if (task == QLatin1String("scale")) {
        gadrelLog(DEBUG, "scale", __LINE__,
                  QStringLiteral("slotProcessTask | Device %1 starts processing task %2.").arg(deviceName, task));
        slotGetWeight();
        return;
    }
    // An unknown task is only logged: no measurement starts and no completion is reported from
    // here.
    gadrelLog(WARNING, "scale", __LINE__,
              QStringLiteral("slotProcessTask | Unknow command: %1 for device: %2").arg(task, deviceName));
}

void Scale::slotStopProcessing(const QString &)
{
    if (mWorker)
        invokeWorker(mWorker, "slotStopProcessing", Qt::AutoConnection);
}

void Scale::slotTaskCompleted(const QString &)
{
    // The incoming text is dropped, since the worker sends an empty one. The object name goes out
    // instead, the same key by which slotProcessTask recognises its tasks.
    emit signalTaskCompleted(objectName());
}

void Scale::slotGetWeight()
{
    // The queued call carries the whole of mParam, so the worker uses the settings of the element
    // that asked, and later changes here do not reach a request already sent. The type must be
    // registered for this, which the worker's constructor does.
    if (mWorker)
        invokeWorker(mWorker, "slotGetWeight", Qt::QueuedConnection, Q_ARG(ScaleWorkerParam, mParam));
}

void Scale::slotGetWeight(const QString &name)
{
    if (name == objectName())
        slotGetWeight();
}

QT_WARNING_POP
