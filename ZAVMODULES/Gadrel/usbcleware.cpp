/*
 * Connects the pins declared in the screen with the worker that reads the device. The element's
 * own attributes and its pins fill mParam, finishElement requests the worker and hands it these
 * parameters, and from then on slotPinChanged turns each reported change into pin state, light,
 * box and signal. Calls to the worker go through invokeWorker and are skipped while there is no
 * worker.
 */
#include "usbcleware.h"

#include "duravo.h"
#include "gadrelobjectinterface.h"
#include "logmodule.h"
#include "usbclewarepin.h"
#include "zavxml.h"

#include <QList>
#include <QMessageBox>
#include <QPair>
#include <QStringList>

#include <algorithm>

// QXmlAttributes is a deprecated Qt class but part of the inherited signatures, so the warning is
// switched off until the matching pop at the end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

constexpr int kPinCount = 8;

} // namespace

UsbCleware::UsbCleware(QWidget *parent) : AbstractGadrelObject(parent)
{
    // With a parent widget the box belongs to that widget. The guarded pointer turns null if the
    // parent destroys the box first, which the destructor checks.
    mBox = new QMessageBox(parent);
    mBox->setModal(true);
    // The box offers no standard buttons; slotPinChanged shows and hides it as the pins change.
    mBox->setStandardButtons(QMessageBox::NoButton);
    mBox->setIcon(QMessageBox::Critical);
    mBox->hide();
}

UsbCleware::~UsbCleware()
{
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceId);
    // Without a parent widget the box is this element's to delete.
    if (mBox && !mBox->parent())
        delete mBox.data();
}

UsbClewareWorkerParam UsbCleware::param() const
{
    return mParam;
}

UsbClewareWorker *UsbCleware::worker() const
{
    return mWorker;
}

UsbClewarePin *UsbCleware::pin(int id) const
{
    // Gives null for an input that was not declared.
    return mPins.value(id);
}

QMessageBox *UsbCleware::messageBox() const
{
    return mBox;
}

QSet<QString> UsbCleware::getObjectNodeNames()
{
    return {QStringLiteral("Pin")};
}

void UsbCleware::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                                    const QString &sessionId)
{
    // Drops the namespace prefix, so GADREL:Pin is recognised as Pin.
    const QString localName = nodeName.section(QLatin1Char(':'), -1);
    if (localName == QLatin1String("Pin") && nodeName != getNodeName()) {
        QString name;
        ZAVXml::getAttribute(QStringLiteral("Name"), attributes, name);
        int id = -1;
        ZAVXml::getAttribute(QStringLiteral("id"), attributes, id);
        // The pin mask holds inputs 0 to 7.
        if (name.isEmpty() || id < 0 || id >= kPinCount) {
            gadrelLog(ERROR, "usbcleware", __LINE__,
                      QStringLiteral("applyXMLAttributes | Invalid pin definition: Cannot create pin with id %1 and name %2.")
                          .arg(id)
                          .arg(name));
            return;
        }
        auto *pin = new UsbClewarePin(this);
        pin->setObjectName(name);
        pin->id = id;
        bool lowActive = false;
        // A missing attribute leaves the default of the pin in place; the same goes for the error
        // type and the message below.
        if (ZAVXml::getAttribute(QStringLiteral("lowActive"), attributes, lowActive))
            pin->lowActive = lowActive;
        int errorType = 0;
        if (ZAVXml::getAttribute(QStringLiteral("errorType"), attributes, errorType))
            pin->errorType = UsbClewareWorker::TrafficLightStates(errorType);
        QString message;
        if (ZAVXml::getAttribute(QStringLiteral("errorMsg"), attributes, message))
            pin->errorMessage = message;
        mParam.pinMask.setBit(id);
        mPins.insert(id, pin);
        return;
    }

    interpretXMLAttributes(attributes, settings, sessionId);
    mParam.elementName = objectName();
    // Requesting and releasing the worker both use this id, so it must not change in between. An
    // element named Table gets USBCLEWARE-Table.
    mParam.deviceId = QStringLiteral("USBCLEWARE-%1").arg(objectName());
    // Sizes the mask to eight cleared bits. This has to happen before the first pin is read,
    // because setBit needs an existing bit and a later fill would wipe the pins already entered.
    mParam.pinMask.fill(false, kPinCount);
    QString popups;
    if (ZAVXml::getAttribute(QStringLiteral("showPopup"), attributes, popups)) {
        const QHash<QString, QString> shown = GetDuravo()->convertToHash(popups);
        int mask = 0;
        const QList<QPair<QString, int>> keys{{QStringLiteral("info"), Duravo::PopupInformation},
                                              {QStringLiteral("question"), Duravo::PopupQuestion},
                                              {QStringLiteral("warning"), Duravo::PopupWarning},
                                              {QStringLiteral("critical"), Duravo::PopupCritical}};
        for (const auto &key : keys) {
            // A kind that is not listed counts as switched on: if only warning is given, with
            // value 0, the mask keeps information, question and critical.
            if (shown.value(key.first, QStringLiteral("1")) == QLatin1String("1"))
                mask |= key.second;
        }
        setPopupMask(mask);
    }
    mParam.sessionId = getSessionID();
}

void UsbCleware::finishElement(const QString &nodeName, ObjectSettings *, const QString &)
{
    mElementName = nodeName;
    mWorker = qobject_cast<UsbClewareWorker *>(
        GadrelObjectInterface::requestDeviceWorker(nodeName, mParam.deviceId, this, QVariantHash()));
    // The cast also yields null if the worker under this id is of another type; the element then
    // stays without device.
    if (!mWorker)
        return;
    qRegisterMetaType<Duravo::PopupMessageType>("Duravo::PopupMessageType");
    // Connected before the worker is told to start, since its first reading reports the state of
    // each watched pin and would otherwise be missed.
    connect(mWorker.data(), &UsbClewareWorker::signalPinChanged, this, &UsbCleware::slotPinChanged);
    invokeWorker(mWorker, "slotConnectDevicesAndInit", Qt::QueuedConnection, Q_ARG(UsbClewareWorkerParam, mParam));
}

void UsbCleware::cleanupObject()
{
    if (mWorker) {
        // Queued calls to one worker run in the order they are posted, so polling ends before the
        // light is switched off.
        invokeWorker(mWorker, "slotStopPolling", Qt::QueuedConnection);
        invokeWorker(mWorker, "slotSwitchTrafficLight", Qt::QueuedConnection,
                     Q_ARG(UsbClewareWorker::TrafficLightStates, UsbClewareWorker::Off));
        disconnect(mWorker.data(), &DeviceWorker::signalMessage, nullptr, nullptr);
        // Stops pin changes from reaching this element, which would show the box and set the light
        // again.
        disconnect(mWorker.data(), &UsbClewareWorker::signalPinChanged, this, &UsbCleware::slotPinChanged);
    }
    GadrelObjectInterface::releaseDeviceWorker(mParam.deviceId);
}

void UsbCleware::slotPinChanged(int xPinNo, int xState)
{
    if (UsbClewarePin *pin = mPins.value(xPinNo)) {
        // A low-active pin is in error at state 0, any other pin at a state above 0.
        const bool error = pin->lowActive ? xState == 0 : xState > 0;
        if (error) {
            pin->slotSignalError();
            gadrelLog(WARNING, "usbcleware", __LINE__,
                      QStringLiteral("slotPinChanged | UsbCleWare: %1: Pin in error state: %2")
                          .arg(pin->objectName(), pin->errorMessage));
        } else {
            pin->slotSignalNormal();
            gadrelLog(INFO, "usbcleware", __LINE__,
                      QStringLiteral("slotPinChanged | UsbCleWare: %1: Pin in normal state again.").arg(pin->objectName()));
        }
    }

    // Lines in pin order, so the box reads the same every time.
    QList<int> ids = mPins.keys();
    std::sort(ids.begin(), ids.end());
    QStringList lines;
    // Starts at green and is only lowered by pins in error, so it stays green when there are none.
    // The minimum below relies on more severe states having smaller enum values.
    int light = UsbClewareWorker::Green;
    for (int id : ids) {
        const UsbClewarePin *pin = mPins.value(id);
        if (!pin->inError)
            continue;
        lines << QStringLiteral("%1: %2").arg(pin->objectName(), pin->errorMessage);
        light = qMin(light, int(pin->errorType));
    }
    if (mWorker)
        invokeWorker(mWorker, "slotSwitchTrafficLight", Qt::QueuedConnection,
                     Q_ARG(UsbClewareWorker::TrafficLightStates, UsbClewareWorker::TrafficLightStates(light)));
    if (lines.isEmpty()) {
        mBox->hide();
    } else {
        mBox->setWindowTitle(objectName());
        mBox->setText(lines.join(QStringLiteral("\n\n")));
        mBox->show();
        mBox->setEnabled(true);
    }
    // Sent after each reported pin change, even when the overall state is the same as before;
    // receivers must cope with repeated values.
    emit signalErrorState(!lines.isEmpty());
}

void UsbCleware::slotSwitchTrafficLight(UsbClewareWorker::TrafficLightStates state)
{
    if (mWorker)
        invokeWorker(mWorker, "slotSwitchTrafficLight", Qt::QueuedConnection,
                     Q_ARG(UsbClewareWorker::TrafficLightStates, state));
}

void UsbCleware::slotStatusDummy()
{
    if (mWorker)
        invokeWorker(mWorker, "slotStatusDummy", Qt::QueuedConnection);
}

// The element takes no tasks.
void UsbCleware::slotProcessTask(const QString &, const QString &) {}

void UsbCleware::slotStopProcessing(const QString &)
{
    // Runs directly if the worker lives in the calling thread and is queued otherwise.
    if (mWorker)
        invokeWorker(mWorker, "slotStopProcessing", Qt::AutoConnection);
}

QT_WARNING_POP
