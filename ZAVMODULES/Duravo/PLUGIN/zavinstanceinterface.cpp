/*
 * Default behaviour shared by all instances: the state stays NotInstantiated, and starting or
 * shutting down does nothing, not even emit changedState, until a derived class overrides these
 * calls.
 */
#include "zavinstanceinterface.h"

#include <QMetaEnum>

ZAVInstanceInterface::ZAVInstanceInterface() : QObject(nullptr)
{
    // The host may receive the state through a queued connection.
    qRegisterMetaType<ZAVInstanceInterface::State>("ZAVInstanceInterface::State");
    qRegisterMetaType<ZAVInstanceInterface::ShutdownOptions>("ZAVInstanceInterface::ShutdownOptions");
}

ZAVInstanceInterface::~ZAVInstanceInterface() = default;

ZAVInstanceInterface::State ZAVInstanceInterface::getState()
{
    return NotInstantiated;
}

void ZAVInstanceInterface::startInstance() {}

QString ZAVInstanceInterface::stateName(State state)
{
    // valueToKey gives null for a number outside the enumeration, so State(7) comes back as "7".
    const char *key = QMetaEnum::fromType<State>().valueToKey(state);
    return key ? QString::fromLatin1(key) : QString::number(int(state));
}

void ZAVInstanceInterface::shutdown(ZAVInstanceInterface::ShutdownOptions) {}

void ZAVInstanceInterface::shutdown()
{
    // Dispatches virtually, so a derived class overrides just the overload with options.
    shutdown(Clean);
}
