#include "gadrelobjectinterface.h"

#include "abstractgadrelobject.h"
#include "cameraprocessor.h"
#include "deviceworker.h"
#include "filetransmission.h"
#include "filetransmissionworker.h"
#include "rotorcontrol.h"
#include "rotorcontrolabstractworker.h"
#include "scale.h"
#include "scaleworker.h"
#include "mediahandler.h"
#include "mediahandleworker.h"
#include "simplecamera.h"
#include "simplecameraworker.h"
#include "smartcardreader.h"
#include "smartcardworker.h"
#include "stereocamera.h"
#include "stereocameraworker.h"
#include "stereodata.h"
#include "stereodataworker.h"
#include "usbcleware.h"
#include "usbclewareworker.h"
#include "zavversion.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMetaMethod>
#include <QMetaObject>
#include <QSet>
#include <QWidget>

#include <mutex>

namespace {

const char kSourceFile[] = "gadrelobjectinterface";

// The eleven element names of the plug-in, in the order of its table.
const char *const kElementNames[] = {"StereoCamera", "SimpleCamera", "Scale", "SmartCardReader", "CameraProcessor",
                                     "RotorControl", "StereoData", "FileTransmission", "UsbCleware", "MediaHandler",
                                     "Pin"};

using ElementFactory = AbstractGadrelObject *(*)(QWidget *parent);

// Elements with a class; rows of the table whose element this build does not have yet stay out
// and are reported as not available, so their screens still parse.
const QHash<QString, ElementFactory> &elementFactories()
{
    static const QHash<QString, ElementFactory> factories{
        {QStringLiteral("FileTransmission"), [](QWidget *parent) -> AbstractGadrelObject * { return new FileTransmission(parent); }},
        {QStringLiteral("RotorControl"), [](QWidget *parent) -> AbstractGadrelObject * { return new RotorControl(parent); }},
        {QStringLiteral("Scale"), [](QWidget *parent) -> AbstractGadrelObject * { return new Scale(parent); }},
        {QStringLiteral("UsbCleware"), [](QWidget *parent) -> AbstractGadrelObject * { return new UsbCleware(parent); }},
        {QStringLiteral("StereoCamera"), [](QWidget *parent) -> AbstractGadrelObject * { return new StereoCamera(parent); }},
        {QStringLiteral("StereoData"), [](QWidget *parent) -> AbstractGadrelObject * { return new StereoData(parent); }},
        {QStringLiteral("SimpleCamera"), [](QWidget *parent) -> AbstractGadrelObject * { return new SimpleCamera(parent); }},
        {QStringLiteral("SmartCardReader"), [](QWidget *parent) -> AbstractGadrelObject * { return new SmartCardReader(parent); }},
        {QStringLiteral("MediaHandler"), [](QWidget *parent) -> AbstractGadrelObject * { return new MediaHandler(parent); }},
    };
    return factories;
}

// Named in the table but made by nothing: "Pin" is read by its enclosing element, and
// "CameraProcessor" is the controller of the process.
bool hasNoElementRow(const QString &name)
{
    return name == QLatin1String("Pin") || name == QLatin1String("CameraProcessor");
}

QHash<QString, GadrelInternal::WorkerFactory> &workerFactories()
{
    static QHash<QString, GadrelInternal::WorkerFactory> factories{
        {QStringLiteral("FileTransmission"), [](const QVariantHash &) -> DeviceWorker * { return new FileTransmissionWorker; }},
        // The back end that "rotorType" selects; none without the key.
        {QStringLiteral("RotorControl"),
         [](const QVariantHash &parameters) -> DeviceWorker * { return RotorControlAbstractWorker::createWorker(parameters); }},
        // One worker per port, in a thread of its own.
        {QStringLiteral("Scale"), [](const QVariantHash &) -> DeviceWorker * { return new ScaleWorker; }},
        {QStringLiteral("UsbCleware"), [](const QVariantHash &) -> DeviceWorker * { return new UsbClewareWorker; }},
        // The cameras open from the event loop, once the new worker is wired to its element.
        {QStringLiteral("StereoCamera"),
         [](const QVariantHash &parameters) -> DeviceWorker * {
             auto *worker = new StereoCameraWorker(parameters);
             QMetaObject::invokeMethod(worker, "slotInitializeThread", Qt::QueuedConnection);
             return worker;
         }},
        {QStringLiteral("StereoData"), [](const QVariantHash &) -> DeviceWorker * { return new StereoDataWorker; }},
        {QStringLiteral("SimpleCamera"), [](const QVariantHash &) -> DeviceWorker * { return new SimpleCameraWorker; }},
        // In a thread of its own: it polls the reader.
        {QStringLiteral("SmartCardReader"),
         [](const QVariantHash &parameters) -> DeviceWorker * { return new SmartCardWorker(parameters); }},
        // In a thread of its own: video is paced by its timers.
        {QStringLiteral("MediaHandler"), [](const QVariantHash &) -> DeviceWorker * { return new MediaHandleWorker; }},
    };
    return factories;
}

// Workers live as long as the process. The lists that hold them are never destroyed, so that they
// still reach every worker when the process ends (a destroyed list would leave its workers lost).
QHash<QString, DeviceWorker *> &deviceWorkers()
{
    static auto *workers = new QHash<QString, DeviceWorker *>;
    return *workers;
}

QHash<QString, bool> &deviceInUse()
{
    static QHash<QString, bool> inUse;
    return inUse;
}

// Workers forgotten by deInit. They are never deleted (an element may still hold one), and their
// threads are joined at exit like those of registered workers.
QList<DeviceWorker *> &retiredWorkers()
{
    static auto *retired = new QList<DeviceWorker *>;
    return *retired;
}

void notAvailable(const QString &name)
{
    static QSet<QString> reported;
    if (reported.contains(name))
        return;
    reported.insert(name);
    GADRELLOG(WARNING, kSourceFile) << "createObject | Screen element GADREL:" << name
                                    << " not available in this build; it is left out with its children";
}

QString className(const QObject *object)
{
    return QLatin1String(object->metaObject()->className());
}

// The worker's signal goes to the element's slot named by its signature. The connection is made
// by meta-method rather than by member-function pointer: the worker reports from its own thread,
// and when an element goes while such a report is being queued for it, Qt 5 keeps one reference
// to a member-function connection's slot object, which is then never freed.
template<typename Signal>
void rewire(DeviceWorker *worker, Signal signal, AbstractGadrelObject *element, const char *slot,
            const char *signalName)
{
    QObject::disconnect(worker, signal, nullptr, nullptr);
    const QMetaObject *meta = element->metaObject();
    const QMetaMethod slotMethod = meta->method(meta->indexOfSlot(QMetaObject::normalizedSignature(slot).constData()));
    if (!QObject::connect(worker, QMetaMethod::fromSignal(signal), element, slotMethod, Qt::AutoConnection)) {
        GADRELLOG(ERROR, kSourceFile) << QStringLiteral("requestDeviceWorker | Could not connect %1 from %2 to %3.")
                                             .arg(QLatin1String(signalName), className(worker), className(element));
    }
}

template<typename Sender, typename Signal, typename Receiver, typename Slot>
void wire(Sender *sender, Signal signal, Receiver *receiver, Slot slot, const char *signalName)
{
    if (!QObject::connect(sender, signal, receiver, slot, Qt::AutoConnection)) {
        GADRELLOG(ERROR, kSourceFile) << QStringLiteral("connectObject | Could not connect %1 from %2 to %3.")
                                             .arg(QLatin1String(signalName), className(sender), className(receiver));
    }
}

} // namespace

namespace GadrelInternal {

void setWorkerFactory(const QString &elementType, WorkerFactory factory)
{
    if (factory)
        workerFactories().insert(elementType, std::move(factory));
    else
        workerFactories().remove(elementType);
}

} // namespace GadrelInternal

GadrelObjectInterface::GadrelObjectInterface()
{
    GadrelInternal::registerMetaTypes();
    for (const char *name : kElementNames)
        mObjectNames.insert(QLatin1String(name));

    // The parser never calls deInit: worker threads are joined when the application quits, or at
    // the latest when it is destroyed.
    static std::once_flag exitHooks;
    std::call_once(exitHooks, [] {
        qAddPostRoutine(&GadrelObjectInterface::endWorkerThreads);
    });
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &GadrelObjectInterface::endWorkerThreads,
                Qt::UniqueConnection);
}

GadrelObjectInterface::~GadrelObjectInterface() = default;

ZAVCommonObject *GadrelObjectInterface::createObject(const QString &name, const QXmlAttributes &, ObjectSettings *settings,
                                                     const QString &sessionId, QObject *parent) const
{
    auto *parentWidget = qobject_cast<QWidget *>(parent);
    AbstractGadrelObject *element = nullptr;
    if (name == QLatin1String("CameraProcessor")) {
        if (mCameraProcessor)
            mCameraProcessor->setParent(parentWidget);
        else
            mCameraProcessor = new CameraProcessor(parentWidget);
        element = mCameraProcessor;
    } else if (ElementFactory create = elementFactories().value(name)) {
        element = create(parentWidget);
        // A parent that is no widget cannot own a widget: the element goes with that object.
        if (parent && !parentWidget)
            QObject::connect(parent, &QObject::destroyed, element, [element]() { delete element; });
    } else if (mObjectNames.contains(name) && !hasNoElementRow(name)) {
        notAvailable(name);
        return nullptr;
    } else {
        GADRELLOG(ERROR, kSourceFile) << "createObject | Unknown Objecttype: " << name;
        return nullptr;
    }

    element->setObjectSettings(settings);
    element->setSessionID(sessionId);
    connectObject(element);
    return element;
}

QList<ZAVStructureObject *> GadrelObjectInterface::createStructureObject(const QString &, const QXmlAttributes &,
                                                                         ObjectSettings *, const QString &, QObject *)
{
    return {};
}

void GadrelObjectInterface::connectObject(AbstractGadrelObject *element) const
{
    if (!element)
        return;
    if (!mCameraProcessor)
        mCameraProcessor = new CameraProcessor(element->parentWidget());
    CameraProcessor *controller = mCameraProcessor;
    if (element == controller)
        return;
    wire(controller, &CameraProcessor::signalProcessTask, element, &AbstractGadrelObject::slotProcessTask,
         "signalProcessTask");
    wire(controller, &CameraProcessor::signalStopProcessing, element, &AbstractGadrelObject::slotStopProcessing,
         "signalStopProcessing");
    wire(element, &AbstractGadrelObject::signalTaskCompleted, controller, &CameraProcessor::slotTaskCompleted,
         "signalTaskCompleted");
    wire(element, &AbstractGadrelObject::signalErrorMsg, controller, &CameraProcessor::slotErrorWhileProcessing,
         "signalErrorMsg");
    wire(element, &AbstractGadrelObject::signalFatalMsg, controller, &CameraProcessor::slotErrorWhileProcessing,
         "signalFatalMsg");
}

CameraProcessor *GadrelObjectInterface::cameraProcessor() const
{
    return mCameraProcessor;
}

bool GadrelObjectInterface::init()
{
    return true;
}

bool GadrelObjectInterface::deInit()
{
    const QHash<QString, DeviceWorker *> workers = deviceWorkers();
    for (DeviceWorker *worker : workers) {
        if (!worker)
            continue;
        worker->stopOwnThread();
        if (!retiredWorkers().contains(worker))
            retiredWorkers().append(worker);
    }
    deviceWorkers().clear();
    // The in-use marks go with the workers: an identifier lent before gets a fresh worker
    // instead of being refused for the rest of the process.
    deviceInUse().clear();
    return true;
}

QString GadrelObjectInterface::getPluginName()
{
    return QStringLiteral("Device Library");
}

QString GadrelObjectInterface::getModuleName()
{
    return QStringLiteral("GADREL");
}

QString GadrelObjectInterface::getVersion()
{
    return ZAVVersion::text(QStringLiteral("1.6.10.24"));
}

QString GadrelObjectInterface::getFileVersion()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(1, 2, 10, QLatin1Char('0'))
        .arg(6, 2, 10, QLatin1Char('0'))
        .arg(10, 2, 10, QLatin1Char('0'))
        .arg(24, 2, 10, QLatin1Char('0'));
}

QString GadrelObjectInterface::getDescription()
{
    return QStringLiteral("Device Library");
}

QPixmap GadrelObjectInterface::getIcon()
{
    return GetDuravo()->createPixmap(getModuleName() + QStringLiteral("_icon.png"), QString());
}

QPixmap GadrelObjectInterface::getLogo()
{
    return GetDuravo()->createPixmap(getModuleName() + QStringLiteral("_logo.png"), QString());
}

DeviceWorker *GadrelObjectInterface::requestDeviceWorker(const QString &nodeName, const QString &deviceID,
                                                         AbstractGadrelObject *element, QVariantHash parameters)
{
    if (QCoreApplication::applicationName() == QLatin1String("VOG - Vogmaster"))
        return nullptr;
    if (!element) {
        GADRELLOG(ERROR, kSourceFile) << "requestDeviceWorker | No element for deviceID: " << deviceID;
        return nullptr;
    }
    if (deviceInUse().value(deviceID)) {
        GADRELLOG(ERROR, kSourceFile) << "requestDeviceWorker | Thread not available for deviceID: " << deviceID;
        return nullptr;
    }

    QString type = nodeName;
    type.remove(QStringLiteral("GADREL:"));
    GADRELLOG(DEBUG, kSourceFile) << "requestDeviceWorker | Request worker: " << type;

    DeviceWorker *worker = deviceWorkers().value(deviceID);
    if (!worker) {
        const GadrelInternal::WorkerFactory factory = workerFactories().value(type);
        worker = factory ? factory(parameters) : nullptr;
        if (!worker)
            return nullptr;
        deviceWorkers().insert(deviceID, worker);
    }
    deviceInUse().insert(deviceID, true);
    GADRELLOG(DEBUG, kSourceFile) << "requestDeviceWorker | Use thread for deviceID: " << deviceID;

    rewire(worker, &DeviceWorker::signalGadrelLog, element, "slotGadrelLog(int,QString,QString,int,QString)",
           "signalGadrelLog");
    rewire(worker, &DeviceWorker::signalGadrelLogFile, element, "writeFileToLog(int,QString,QByteArray)",
           "signalGadrelLogFile");
    rewire(worker, &DeviceWorker::signalMessage, element, "slotMessage(Duravo::PopupMessageType,QString)",
           "signalMessage");
    rewire(worker, &DeviceWorker::signalTaskCompleted, element, "slotTaskCompleted(QString)", "signalTaskCompleted");
    return worker;
}

void GadrelObjectInterface::releaseDeviceWorker(const QString &deviceID)
{
    deviceInUse().insert(deviceID, false);
    GADRELLOG(DEBUG, kSourceFile) << "Release thread for deviceID: " << deviceID;
}

void GadrelObjectInterface::endWorkerThreads()
{
    for (DeviceWorker *worker : qAsConst(deviceWorkers())) {
        if (worker)
            worker->stopOwnThread();
    }
    for (DeviceWorker *worker : qAsConst(retiredWorkers()))
        worker->stopOwnThread();
}

bool GadrelObjectInterface::isDeviceInUse(const QString &deviceID)
{
    return deviceInUse().value(deviceID);
}

DeviceWorker *GadrelObjectInterface::registeredWorker(const QString &deviceID)
{
    return deviceWorkers().value(deviceID);
}
