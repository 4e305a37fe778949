#include "rotortrinamicworker.h"

RotorTrinamicWorker::RotorTrinamicWorker(const ParamHash &parameters, QObject *parent)
    : RotorControlAbstractWorker(parameters, parent)
{
}

void RotorTrinamicWorker::missing(const char *operation, int line)
{
    emitLog(ERROR, "rotortrinamicworker", line,
            QStringLiteral("%1 | The serial (TMCL) back end of the rotary table is not available in this build. Device: %2")
                .arg(QLatin1String(operation), mParameters.value(QStringLiteral("deviceName")).toString()));
}

void RotorTrinamicWorker::slotInitRotorControl(const ParamHash &parameters)
{
    mParameters = parameters;
}

void RotorTrinamicWorker::slotMoveToPosition(int)
{
    missing("slotMoveToPosition", __LINE__);
}

void RotorTrinamicWorker::slotDoCalibration()
{
    missing("slotDoCalibration", __LINE__);
}

void RotorTrinamicWorker::slotRequestPosition()
{
    missing("slotRequestPosition", __LINE__);
}

void RotorTrinamicWorker::slotSetRefSpeed(uint)
{
    missing("slotSetRefSpeed", __LINE__);
}

void RotorTrinamicWorker::slotSetMaxSpeed(uint)
{
    missing("slotSetMaxSpeed", __LINE__);
}

void RotorTrinamicWorker::slotStopProcessing() {}
