#pragma once
// The rotary-table back end for a Trinamic motor module on a serial port (TMCL). This build has
// no serial link for it yet: every request is answered by an ERROR line that says so, which
// aborts a capture that needs the table.

#include "gadrel_export.h"

#include "rotorcontrolabstractworker.h"

class GADREL_EXPORT RotorTrinamicWorker : public RotorControlAbstractWorker
{
    Q_OBJECT

public:
    explicit RotorTrinamicWorker(const ParamHash &parameters, QObject *parent = nullptr);

public slots:
    void slotInitRotorControl(const ParamHash &parameters) override;
    void slotMoveToPosition(int degrees) override;
    void slotDoCalibration() override;
    void slotRequestPosition() override;
    void slotSetRefSpeed(uint speed) override;
    void slotSetMaxSpeed(uint speed) override;
    void slotStopProcessing() override;

private:
    void missing(const char *operation, int line);
};
