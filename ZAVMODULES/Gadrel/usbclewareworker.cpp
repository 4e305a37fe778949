/*
 * Polls the contact device on a timer and reports changed inputs, and sets the traffic light on
 * request. slotConnectDevicesAndInit must run first: it finds the two devices and starts the
 * timer. Until then both slots see a negative device number and do not touch the hardware.
 */
#include "usbclewareworker.h"

#include "clewareaccess.h"
#include "logmodule.h"

#include <QThread>
#include <QTimer>

UsbClewareWorker::UsbClewareWorker(QObject *parent) : DeviceWorker(parent)
{
    // The static initialiser registers both types once per process; queued calls and signals need
    // them registered to copy their arguments.
    static const int registered = [] {
        qRegisterMetaType<UsbClewareWorkerParam>("UsbClewareWorkerParam");
        return qRegisterMetaType<UsbClewareWorker::TrafficLightStates>("UsbClewareWorker::TrafficLightStates");
    }();
    Q_UNUSED(registered)

    mAccess = ClewareAccess::create();
    // As a child object the timer moves along when the worker changes thread.
    mPollTimer = new QTimer(this);
    mPollTimer->setInterval(250);
    connect(mPollTimer, &QTimer::timeout, this, &UsbClewareWorker::slotGetPinStatus);
    runInOwnThread();
}

UsbClewareWorker::~UsbClewareWorker()
{
    if (mAccess) {
        mAccess->closeCleware();
        delete mAccess;
    }
}

void UsbClewareWorker::setPollInterval(int ms)
{
    // At least 1 ms, because a QTimer with interval 0 fires on each pass of the event loop.
    mPollTimer->setInterval(qMax(1, ms));
}

void UsbClewareWorker::setLightTestUnit(int ms)
{
    mLightTestUnit = qMax(0, ms);
}

void UsbClewareWorker::log(int level, int line, const QString &text)
{
    emitLog(level, "usbclewareworker", line, text);
}

void UsbClewareWorker::slotConnectDevicesAndInit(const UsbClewareWorkerParam &param)
{
    mParam = param;
    const int count = mAccess->openCleware();
    log(DEBUG, __LINE__, QStringLiteral("slotConnectDevicesAndInit | OpenCleware: Number of devices found: %1").arg(count));
    const QString remark = mAccess->remark();
    if (!remark.isEmpty())
        log(WARNING, __LINE__, QStringLiteral("slotConnectDevicesAndInit | %1").arg(remark));
    for (int i = 0; i < count; ++i) {
        if (mAccess->isAmpel(i)) {
            log(DEBUG, __LINE__, QStringLiteral("slotConnectDevicesAndInit | UsbCleware: Found traffic light device with id %1").arg(i));
            mLightDevice = i;
        } else if (mAccess->getUsbType(i) == ClewareAccess::ContactDeviceType) {
            log(DEBUG, __LINE__, QStringLiteral("slotConnectDevicesAndInit | UsbCleware: Found reed switch device with id %1").arg(i));
            mSwitchDevice = i;
            // Forgets the previous reading, so the call below reports each watched pin once,
            // whatever its state.
            mLastWord = -1;
            slotGetPinStatus();
            mPollTimer->start();
        }
    }
}

void UsbClewareWorker::slotGetPinStatus()
{
    if (mSwitchDevice < 0)
        return;
    unsigned long mask = 0;
    unsigned long value = 0;
    mAccess->getMultiSwitch(mSwitchDevice, &mask, &value, 0);
    // Limited to 32 bits and held in 64, so a reading can never equal the marker -1 for no reading
    // yet.
    const qint64 word = qint64(value & 0xFFFFFFFFul);
    if (word == mLastWord && mLastWord != -1)
        return;
    for (int i = 0; i < mParam.pinMask.size(); ++i) {
        if (!mParam.pinMask.testBit(i))
            continue;
        const int bit = int((word >> i) & 1);
        // Only changed bits are reported: from binary 0101 to 0110, pin 0 is sent with 0 and pin 1
        // with 1, if both are in the mask.
        if (mLastWord == -1 || bit != int((mLastWord >> i) & 1))
            emit signalPinChanged(i, bit);
    }
    mLastWord = word;
}

void UsbClewareWorker::slotSwitchTrafficLight(UsbClewareWorker::TrafficLightStates state)
{
    if (mLightDevice < 0) {
        log(WARNING, __LINE__, QStringLiteral("slotSwitchTrafficLight | No traffic light device attached."));
        return;
    }
    mAccess->setMultiSwitch(mLightDevice, (unsigned long)(int(state)));
}

void UsbClewareWorker::slotStartPolling()
{
    mPollTimer->start();
}

void UsbClewareWorker::slotStopPolling()
{
    mPollTimer->stop();
}

void UsbClewareWorker::slotStatusDummy()
{
    // The numbers are multiples of mLightTestUnit, eight units in total. The sleep blocks the
    // worker's thread, so no pins are polled during the test.
    const QList<QPair<TrafficLightStates, int>> steps{{Red, 2}, {RedYellow, 1}, {Green, 2}, {Yellow, 1}, {Red, 2}};
    for (const auto &step : steps) {
        slotSwitchTrafficLight(step.first);
        QThread::msleep((unsigned long)(step.second * mLightTestUnit));
    }
    slotSwitchTrafficLight(Off);
}
