#pragma once
// The plug-in object of the device library: describes the plug-in, creates the elements of the
// prefix "GADREL", wires each to the one capture sequence controller of the process and keeps
// the process-wide registry of device workers. The registry holds one worker per device
// identifier and lends it to one element at a time; at each lending the worker's log, log-file,
// message and completion signals are moved to the borrowing element.
//
// Worker threads are ended (quit, then joined) by deInit and, since the object parser never
// calls deInit, also when the application is about to quit or is destroyed.
//
// Everything here runs in the GUI thread.

#include "gadrel_export.h"

#include "gadreltypes.h"
#include "zavobjectcreateinterface.h"
#include "zavobjectplugininterface.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class AbstractGadrelObject;
class CameraProcessor;
class DeviceWorker;
class QWidget;

class GADREL_EXPORT GadrelObjectInterface : public ZAVObjectCreateInterface, public ZAVObjectPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(ZAVObjectPluginInterface)

public:
    GadrelObjectInterface();
    ~GadrelObjectInterface() override;

    // --- creator ------------------------------------------------------------------------------

    ZAVCommonObject *createObject(const QString &name, const QXmlAttributes &attributes, ObjectSettings *settings,
                                  const QString &sessionId, QObject *parent) const override;
    QList<ZAVStructureObject *> createStructureObject(const QString &name, const QXmlAttributes &attributes,
                                                      ObjectSettings *settings, const QString &sessionId,
                                                      QObject *parent) override;

    // Wires the element to the controller (creating the controller when there is none); the
    // controller itself gets no connections.
    void connectObject(AbstractGadrelObject *element) const;
    // The controller of the process, or null.
    CameraProcessor *cameraProcessor() const;

    // --- plug-in ------------------------------------------------------------------------------

    bool init() override;
    // Ends every worker thread and forgets the workers and their in-use marks.
    bool deInit() override;
    QString getPluginName() override;
    QString getModuleName() override;
    QString getVersion() override;
    QString getFileVersion() override;
    QString getDescription() override;
    QPixmap getIcon() override;
    QPixmap getLogo() override;

    // --- worker registry ----------------------------------------------------------------------

    // The worker of the device identifier, lent to element and wired to it; null in the screen
    // designer, while the identifier is lent to another element (logged at ERROR), and for an
    // element type without a worker. nodeName may carry the prefix "GADREL:".
    static DeviceWorker *requestDeviceWorker(const QString &nodeName, const QString &deviceID,
                                             AbstractGadrelObject *element, QVariantHash parameters);
    // Gives the identifier back; the worker stays registered for the next element.
    static void releaseDeviceWorker(const QString &deviceID);
    // Ends (quits and joins) the own thread of every worker the plug-in ever made.
    static void endWorkerThreads();

    // Whether the identifier is lent, and its worker (null when none is registered).
    static bool isDeviceInUse(const QString &deviceID);
    static DeviceWorker *registeredWorker(const QString &deviceID);

private:
    mutable QPointer<CameraProcessor> mCameraProcessor;
};

namespace GadrelInternal {

// Makes the worker of one element type from the element's parameters.
using WorkerFactory = std::function<DeviceWorker *(const QVariantHash &parameters)>;

// The worker factory of an element type; an empty function removes it. The device elements
// register theirs; tests add types of their own.
GADREL_EXPORT void setWorkerFactory(const QString &elementType, WorkerFactory factory);

} // namespace GadrelInternal
