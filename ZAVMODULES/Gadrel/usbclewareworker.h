#pragma once
// The worker of the USB signal light at the packing table: it opens the Cleware devices, polls
// the input word of the contact device (the reed switches) in its own thread and reports every
// watched input whose level changed (all of them at the first poll); it switches the traffic
// light's lamps on request.

#include "gadrel_export.h"

#include "deviceworker.h"

#include <QBitArray>
#include <QMetaType>
#include <QString>

class ClewareAccess;
class QTimer;

struct GADREL_EXPORT UsbClewareWorkerParam
{
    QString sessionId;
    QString elementName;
    QString deviceId;
    QBitArray pinMask = QBitArray(8); // bit i: input i is watched
};
Q_DECLARE_METATYPE(UsbClewareWorkerParam)

class GADREL_EXPORT UsbClewareWorker : public DeviceWorker
{
    Q_OBJECT

public:
    // The lamp mask of the traffic light: bit 0 red, bit 1 yellow, bit 2 green.
    enum TrafficLightStates { Off = 0, Red = 1, Yellow = 2, RedYellow = 3, Green = 4 };
    Q_ENUM(TrafficLightStates)

    explicit UsbClewareWorker(QObject *parent = nullptr);
    ~UsbClewareWorker() override;

    // Waits of the worker; tests shorten them. Call before the devices are opened.
    void setPollInterval(int ms);
    void setLightTestUnit(int ms); // the light test's steps take 2, 1, 2, 1 and 2 units

signals:
    void signalPinChanged(int xPinNo, int xState);

public slots:
    void slotConnectDevicesAndInit(const UsbClewareWorkerParam &param);
    void slotGetPinStatus();
    void slotSwitchTrafficLight(UsbClewareWorker::TrafficLightStates state);
    void slotStartPolling();
    void slotStopPolling();
    void slotStatusDummy();

private:
    void log(int level, int line, const QString &text);

    UsbClewareWorkerParam mParam;
    ClewareAccess *mAccess = nullptr;
    int mLightDevice = -1;
    int mSwitchDevice = -1;
    qint64 mLastWord = -1;
    QTimer *mPollTimer = nullptr;
    int mLightTestUnit = 1000;
};
Q_DECLARE_METATYPE(UsbClewareWorker::TrafficLightStates)
