/*
 * Keeps the parameters shared by the rotary-table workers and builds the back end they ask for.
 */
#include "rotorcontrolabstractworker.h"

#include "rotorcontrolworker.h"
#include "rotortrinamicworker.h"

RotorControlAbstractWorker::RotorControlAbstractWorker(const ParamHash &parameters, QObject *parent)
    : DeviceWorker(parent), mParameters(parameters)
{
}

RotorControlAbstractWorker::~RotorControlAbstractWorker() = default;

RotorControlAbstractWorker *RotorControlAbstractWorker::createWorker(ParamHash parameters)
{
    if (!parameters.contains(QStringLiteral("rotorType")))
        return nullptr;
    RotorControlAbstractWorker *worker = nullptr;
    if (parameters.value(QStringLiteral("rotorType")).toString() == QLatin1String("vornak"))
        worker = new RotorControlWorker(parameters, nullptr);
    else
        worker = new RotorTrinamicWorker(parameters, nullptr);
    // Runs only after the constructor has finished, because the slot is virtual. The worker lives
    // in this thread, so the call is direct and complete before the pointer is returned.
    QMetaObject::invokeMethod(worker, "slotInitRotorControl", Qt::AutoConnection, Q_ARG(ParamHash, parameters));
    return worker;
}

ParamHash RotorControlAbstractWorker::parameters() const
{
    return mParameters;
}
