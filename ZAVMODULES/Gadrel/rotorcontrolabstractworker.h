#pragma once
// Base of the rotary-table workers and the choice of back end: "vornak" in the parameter
// "rotorType" is the controller reached over TCP (RotorControlWorker), any other value the
// Trinamic motor module on a serial port (RotorTrinamicWorker). Neither back end has a thread of
// its own: a worker lives in the thread that created it, the GUI thread.

#include "gadrel_export.h"

#include "deviceworker.h"
#include "gadreltypes.h"

class GADREL_EXPORT RotorControlAbstractWorker : public DeviceWorker
{
    Q_OBJECT

public:
    explicit RotorControlAbstractWorker(const ParamHash &parameters, QObject *parent = nullptr);
    ~RotorControlAbstractWorker() override;

    // The back end that "rotorType" selects, with slotInitRotorControl already run; null without
    // the key. The caller owns the worker.
    static RotorControlAbstractWorker *createWorker(ParamHash parameters);

    ParamHash parameters() const;

signals:
    // The angle reached, in whole degrees.
    void signalPositionReached(int degrees);
    void signalOriginSet(bool set);
    void signalMotorStatus(bool running);
    void signalSocketConnected();

public slots:
    virtual void slotInitRotorControl(const ParamHash &parameters) = 0;
    virtual void slotMoveToPosition(int degrees) = 0;
    virtual void slotDoCalibration() = 0;
    virtual void slotRequestPosition() = 0;
    virtual void slotSetRefSpeed(uint speed) = 0;
    virtual void slotSetMaxSpeed(uint speed) = 0;

protected:
    ParamHash mParameters;
};
