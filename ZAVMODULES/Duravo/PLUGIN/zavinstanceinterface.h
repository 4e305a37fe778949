#pragma once
// One instance of a session plug-in: a GUI session, a print service, a log viewer window set.
// The plug-in creates it on the host's request; the host follows its state through
// changedState and forgets it after Finished. An instance passes through Instantiating to
// Instantiated while it starts, through Shuttingdown while it ends, and reports Finished
// exactly once as its last act. After Finished the instance is disposed of with deleteLater
// only: the plug-in that owns it does so, and the plug-in loader does so too (for instances it
// refuses as well), so a plug-in keeps guarded pointers to its instances. Hosts tell the kind
// of an instance by the direct base class of its class: GUIInstanceInterface or
// SRVInstanceInterface; a class derived through a further class is refused.

#include "duravo_export.h"

#include <QObject>

class DURAVO_EXPORT ZAVInstanceInterface : public QObject
{
    Q_OBJECT

public:
    enum State { NotInstantiated = 0, Instantiating = 1, Instantiated = 2, Shuttingdown = 3, Finished = 4 };
    Q_ENUM(State)
    enum ShutdownOptions { Clean = 0, Immediate = 1 };
    Q_ENUM(ShutdownOptions)

    // Instances are made without a parent: the plug-in owns them.
    ZAVInstanceInterface();
    ~ZAVInstanceInterface() override;

    virtual State getState();
    virtual void startInstance();

    // The state's name ("Instantiated"), or its number for a value outside the enumeration.
    static QString stateName(State state);

signals:
    void changedState(ZAVInstanceInterface::State state);

public slots:
    virtual void shutdown(ZAVInstanceInterface::ShutdownOptions options);
    // The same as shutdown(Clean).
    void shutdown();
};
