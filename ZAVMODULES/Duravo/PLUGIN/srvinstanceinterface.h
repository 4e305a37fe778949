#pragma once
// An instance that runs as a service: the service loader (or the instance's own control
// window) starts and stops it. The plug-in loader starts it right after creating it. Hosts
// recognise a service instance only when its class derives directly from this class.

#include "duravo_export.h"
#include "zavinstanceinterface.h"

#include <QString>

class DURAVO_EXPORT SRVInstanceInterface : public ZAVInstanceInterface
{
    Q_OBJECT

public:
    // The service loader maps these onto the platform's service flags; any other value means
    // ServiceDefault.
    enum ServiceFlag { ServiceCannotBeStopped = 0, ServiceDefault = 1, ServiceCanBePaused = 2 };
    Q_DECLARE_FLAGS(ServiceFlags, ServiceFlag)
    Q_FLAG(ServiceFlags)

    SRVInstanceInterface();
    ~SRVInstanceInterface() override;

    // Empty by default.
    virtual QString getServiceDescription();
    // ServiceDefault by default.
    virtual ServiceFlags getServiceFlags();

public slots:
    // Each false by default: not started, not stopped, not paused, not resumed.
    virtual bool start();
    virtual bool stop();
    virtual bool pause();
    virtual bool resume();
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SRVInstanceInterface::ServiceFlags)
