/*
 * Embeds a display that a host program delivers, and keeps it up to date. finishElement() looks up
 * the parameter container and sends the first request; later requests carry the current content
 * instead. An answer whose id matches the latest request goes to slotConnectChildTrigger(), which
 * copies returned values into the parameter container and either asks for the outer display or
 * keeps the object as pending content. slotOnReadyToUse() then mounts it and wires its triggers
 * back to the request slot, which closes the circle. Content and parameter container are only lent
 * to a request and must be taken back before its record goes.
 */
#include "zavserviceobject.h"

#include "zavsubdisplay.h"

#include "defaultcominstance.h"
#include "logmodule.h"
#include "multicomuixml.h"
#include "objectsettings.h"
#include "zavcomcontrol.h"
#include "zavdatacontainer.h"
#include "zavgenerictableitem.h"
#include "zavparameter.h"
#include "zavxml.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QMetaMethod>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class ZAVServiceObjectPrivate
{
public:
    QString program;
    QString requestId;
    // Guarded pointers, because these objects can be deleted elsewhere, for example by their Qt
    // parent, while this record still refers to them.
    QPointer<QObject> content;
    // Received but not yet mounted; it becomes content in slotOnReadyToUse().
    QPointer<QObject> pendingContent;
    QPointer<ZAVDataContainer> parameterContainer;
    COMUIXMLData initialRequest;
    // The record of the request in flight. It holds our content or parameter container until the
    // request has left; taken back then, so that the record never deletes what we keep.
    COMUIXMLData lastRequest;
    bool hasLastRequest = false;
    // True between the WindowBlocked and WindowUnblocked events; requests made meanwhile are held
    // back.
    bool blocked = false;
    // A mark, not a counter: several requests made while blocked lead to a single one afterwards.
    bool requestPending = false;
    // Set once a parameter container has been found and cleared by cleanupObject(); answers are
    // dropped while it is false.
    bool listening = false;
    QPointer<ObjectSettings> objectSettings;
    QPointer<MultiCOMUIXML> queue;

    // Detaches the lent object from the record without deleting it. Calling it again is harmless,
    // because the mark is cleared at the end.
    void releaseRequestObject()
    {
        if (hasLastRequest && lastRequest.getObject())
            lastRequest.takeObject();
        hasLastRequest = false;
    }
};

namespace {

// Looked up by text at run time: if a slot or signal is renamed or its parameter type changes,
// these must follow, or connectOnce() just returns false and the trigger stays unwired.
const char kRequestSlot[] = "slotRequestCOMUIXML(ZAVCommonObject::RequestType)";
const char kPlainRequestSlot[] = "slotRequestCOMUIXML()";
const char kTriggerSignal[] = "triggerDisplayRequest(ZAVCommonObject::RequestType)";

// Connects signal of sender to slot of receiver once; false when either is missing.
bool connectOnce(QObject *sender, const char *signal, QObject *receiver, const char *slot)
{
    // Looking up the indexes first allows objects without the signal to be passed in; they are
    // reported by the return value instead of a Qt warning.
    const int signalIndex = sender->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal));
    const int slotIndex = receiver->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slot));
    if (signalIndex < 0 || slotIndex < 0)
        return false;
    // A connection that exists already is left as it is, and the function still returns true.
    QObject::connect(sender, sender->metaObject()->method(signalIndex), receiver,
                     receiver->metaObject()->method(slotIndex), Qt::UniqueConnection);
    return true;
}

} // namespace

ZAVServiceObject::ZAVServiceObject(QWidget *parent) : ZAVPanel(parent), d(new ZAVServiceObjectPrivate)
{
    // Registration lets these enum types travel through queued connections, where Qt has to copy
    // the arguments.
    qRegisterMetaType<Duravo::TransmissionState>("Duravo::TransmissionState");
    qRegisterMetaType<ZAVCommonObject::RequestType>("ZAVCommonObject::RequestType");
}

ZAVServiceObject::~ZAVServiceObject()
{
    // Answers still to come from the queue must not reach an object that is being torn down.
    if (d->queue)
        disconnect(d->queue, nullptr, this, nullptr);
    // Must happen while the private record is intact; otherwise the request record could delete
    // the content or container it was lent.
    d->releaseRequestObject();
    emit signalTransmissionStateChanged(Duravo::SenderGone);
}

void ZAVServiceObject::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                          ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVPanel::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    QString program;
    // A missing "pgm" keeps the program name set before.
    if (ZAVXml::getAttribute(QStringLiteral("pgm"), attributes, program))
        d->program = program;
    d->objectSettings = settings;
}

void ZAVServiceObject::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVServiceObject::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                        QString sessionId, QObject *requester)
{
    ZAVDataContainer *parameter = d->parameterContainer;
    // Without a parameter container there is nothing to add, and true does not hold up the
    // display.
    if (!parameter)
        return true;
    ZAVLOG(DEBUG, getSessionID()) << QStringLiteral("ServiceObject(%1) | Append object data").arg(objectName());
    auto *mapped = dynamic_cast<ZAVParameter *>(parameter);
    const bool before = mapped && mapped->isSerializeMapFmtEnabled();
    // The map format is switched off only while the outer display collects its data and then put
    // back to its former state, since a service request may have switched it on.
    if (mapped)
        mapped->serializeMapFmtEnabled(false);
    // The container's own result is not passed on; problems it meets can reach the caller only
    // through the errors list.
    parameter->appendObjectData(node, flag, errors, settings, sessionId, requester);
    if (mapped)
        mapped->serializeMapFmtEnabled(before);
    return true;
}

void ZAVServiceObject::finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId)
{
    // The panel finishes first, then the container is searched at any depth below this object.
    ZAVPanel::finishElement(nodeName, settings, sessionId);
    d->parameterContainer = findChild<ZAVDataContainer *>();
    if (!d->parameterContainer) {
        ZAVLOG(ERROR, getSessionID())
            << QStringLiteral("ServiceObject(%1) | Servicerequest abort!!! No ParameterContainer available!")
                   .arg(objectName());
        return;
    }
    // Has to be set before the request, because the request slot connects to the queue's answers
    // only while listening.
    d->listening = true;
    slotRequestCOMUIXML(ZAVCommonObject::NormalRequest);
}

void ZAVServiceObject::cleanupObject()
{
    // Cuts the link to the queue; together with the cleared listening mark, a late answer can no
    // longer bring in new content.
    if (d->queue)
        disconnect(d->queue, nullptr, this, nullptr);
    d->listening = false;
    emit signalTransmissionStateChanged(Duravo::SenderGone);
    ZAVPanel::cleanupObject();
}

QString ZAVServiceObject::getProgram() const
{
    return d->program;
}

QObject *ZAVServiceObject::getContent() const
{
    return d->content;
}

QObject *ZAVServiceObject::getParameterContainer() const
{
    return d->parameterContainer;
}

// Overload without parameters for signals that carry no request type, such as an action's
// triggered().
void ZAVServiceObject::slotRequestCOMUIXML()
{
    slotRequestCOMUIXML(ZAVCommonObject::NormalRequest);
}

// Sends the current content if there is one, otherwise the parameter container. The request type
// is ignored. While the window is blocked, the request is only noted and no transmission is
// announced.
void ZAVServiceObject::slotRequestCOMUIXML(ZAVCommonObject::RequestType)
{
    const QString name = objectName();
    const QString log = getSessionID();
    if (d->blocked) {
        ZAVLOG(DEBUG, log) << QStringLiteral("ServiceObject(%1) | Serviceobject is blocked. pending request recognized.")
                                  .arg(name);
        d->requestPending = true;
        return;
    }
    emit signalTransmissionStateChanged(Duravo::TransmissionRunning);
    // Every way out without a request in flight ends the transmission it announced.
    auto endTransmission = [this]() { emit signalTransmissionStateChanged(Duravo::TransmissionEnded); };

    // A request still queued for an older content would send it after it has gone.
    d->releaseRequestObject();

    COMUIXMLData request;
    if (d->content) {
        // Only a sub-display can name the format of a follow-up request; other content ends the
        // attempt and stays in place.
        auto *display = qobject_cast<ZAVSubDisplay *>(d->content.data());
        if (!display) {
            ZAVLOG(ERROR, log)
                << QStringLiteral(
                       "ServiceObject(%1) | Servicerequest abort!!! Current content is not a type of ZAVSubDisplay!")
                       .arg(name);
            endTransmission();
            return;
        }
        ZAVLOG(DEBUG, log)
            << QStringLiteral("ServiceObject(%1) | Create request from current content and send to service.").arg(name);
        request = COMUIXMLData(d->program, display->getFormatName(), display, getSessionID(), QString());
        request.setObjectSettings(d->objectSettings);
    } else if (d->parameterContainer) {
        ZAVLOG(DEBUG, log) << QStringLiteral("ServiceObject(%1) | Create and send initialrequest for service.").arg(name);
        auto *parameter = dynamic_cast<ZAVParameter *>(d->parameterContainer.data());
        // Switched on for the service request only; slotConnectChildTrigger() switches it off
        // again when the answer arrives.
        if (parameter)
            parameter->serializeMapFmtEnabled(true);
        d->initialRequest.setObject(d->parameterContainer);
        d->initialRequest.setSessionID(getSessionID());
        d->initialRequest.setProgramName(d->program);
        // A plain data container has no map format: its own format names the request.
        d->initialRequest.setControlFormat(parameter ? parameter->getMapFormat()
                                                     : d->parameterContainer->getFormat());
        d->initialRequest.setObjectSettings(d->objectSettings);
        request = d->initialRequest;
    } else {
        ZAVLOG(ERROR, log) << QStringLiteral("ServiceObject(%1) | Sending request not possible!").arg(name);
        endTransmission();
        return;
    }

    MultiCOMUIXML *queue = GetDefaultComInstance()->getMultiCOMUIXML();
    if (!queue) {
        ZAVLOG(ERROR, log) << QStringLiteral("ServiceObject(%1) | No screen request queue, request to %2 not sent.")
                                  .arg(name, d->program);
        // The request already holds the content or the parameter container, so it has to be taken
        // out before the local record goes out of scope.
        request.takeObject();
        endTransmission();
        return;
    }
    // The queue is asked for anew with each request; if it is a different one, the old connection
    // is dropped so that answers come from the current queue alone.
    if (queue != d->queue) {
        if (d->queue)
            disconnect(d->queue, nullptr, this, nullptr);
        d->queue = queue;
    }
    // Runs with every request; without the unique connection each answer would be handled once per
    // request sent so far.
    if (d->listening)
        connect(queue, &MultiCOMUIXML::responseCOMUIXML, this, &ZAVServiceObject::slotResponseCOMUIXML,
                Qt::UniqueConnection);

    // Remembered before it is handed over, so that releaseRequestObject() can take the lent object
    // back on every later path.
    d->lastRequest = request;
    d->hasLastRequest = true;
    const QUuid id = queue->requestCOMUIXML(request);
    d->requestId = id.toString();
    if (id.isNull()) {
        // The queue shuts down: nothing will answer this request.
        d->releaseRequestObject();
        endTransmission();
    }
}

void ZAVServiceObject::slotResponseCOMUIXML(COMUIXMLData response)
{
    // The signal may bring answers meant for other requesters; only the id of the latest request
    // is accepted, so an answer to an earlier request is dropped. The null check keeps an answer
    // without an id from matching.
    if (!d->listening || response.getUuid().isNull() || response.getUuid().toString() != d->requestId)
        return;
    // The request has left: what it carried is ours again.
    d->releaseRequestObject();

    QObject *object = response.getObject();
    if (auto *control = qobject_cast<ZAVCOMControl *>(object)) {
        // Control objects carry a message or an end signal instead of a display, so the current
        // content stays visible.
        if (control->getType() == ZAVCOMControl::ErrorSignalisation) {
            ZAVLOG(ERROR, getSessionID()) << QStringLiteral("ServiceObject(%1) | Service object, error message: %2")
                                                 .arg(objectName(), control->getMessage());
            emit signalTransmissionStateChanged(Duravo::TransmissionEnded);
        } else if (control->getType() == ZAVCOMControl::Exit) {
            ZAVLOG(INFO, getSessionID())
                << QStringLiteral("ServiceObject(%1) | Service object %2 finished").arg(objectName(), d->program);
            emit signalTransmissionStateChanged(Duravo::TransmissionEnded);
        }
        return;
    }
    if (!object)
        return;
    // takeObject() detaches the object from the answer, so from here on this class has to mount or
    // delete it.
    slotConnectChildTrigger(response.takeObject());
}

// Matches the fields of the delivered object against the parameter container. If a trigger
// condition holds, the outer display is requested and the object is thrown away; otherwise it
// replaces the current content.
void ZAVServiceObject::slotConnectChildTrigger(QObject *object)
{
    if (!object)
        return;
    const QString name = objectName();
    const QString log = getSessionID();
    ZAVLOG(DEBUG, log) << QStringLiteral("ServiceObject(%1) | New object (\"%2\") received from service.")
                              .arg(name, object->objectName());
    emit signalIncomingObject(object);

    ZAVDataContainer *parameter = d->parameterContainer;
    ZAVDataContainer *trigger = nullptr;
    // The search does not stop at the first hit: with several data containers in the answer, the
    // last one found is used.
    for (ZAVDataContainer *candidate : object->findChildren<ZAVDataContainer *>()) {
        if (candidate != parameter)
            trigger = candidate;
    }

    bool fired = false;
    // Only row 0 is used on both sides, so each needs at least one row; without one, the values
    // are left alone and the object is simply shown.
    if (trigger && parameter && trigger->getRows() > 0 && parameter->getRows() > 0) {
        auto *mapped = dynamic_cast<ZAVParameter *>(parameter);
        for (int column = 0; column < parameter->columnCount(); ++column) {
            const QModelIndex cell = parameter->index(0, column);
            const QString field = parameter->data(cell, ZAVGenericTableItem::MappedFieldNameRole).toString();
            // Matching goes by name, not by position: if parameter column 0 is mapped to "NR" and
            // "NR" is column 3 of the answer, the raw text of column 3 goes into column 0. Columns
            // without a mapped name or without a counterpart keep their value.
            const int source = trigger->mapFieldNameToColumnIndex(field, 0);
            if (field.isEmpty() || source < 0)
                continue;
            parameter->setData(cell, trigger->data(trigger->index(0, source), ZAVGenericTableItem::RawTextRole),
                               Qt::EditRole);
            // Checked after the new value is stored, so the condition judges the value just
            // received. Both the return value and holds must be true, and a container that is not
            // a ZAVParameter cannot fire.
            bool holds = false;
            if (mapped && mapped->checkCondition(cell, holds) && holds) {
                ZAVLOG(DEBUG, log)
                    << QStringLiteral("ServiceObject(%1) | TriggerCondition in Service (%2) occured! (Format: %3 | "
                                      "Field: %4 | T: %5 | TriggerCondition: %6")
                           .arg(name, parameter->objectName(), parameter->getReturnFormatName(),
                                parameter->data(cell, ZAVGenericTableItem::FieldNameRole).toString(),
                                parameter->data(cell, ZAVGenericTableItem::RawTextRole).toString(),
                                parameter->data(cell, ZAVGenericTableItem::TriggerConditionRole).toString());
                fired = true;
                break;
            }
        }
    }
    if (auto *mapped = dynamic_cast<ZAVParameter *>(parameter))
        mapped->serializeMapFmtEnabled(false);

    if (fired) {
        // The display goes to the host with the new values; the answer is not shown.
        object->deleteLater();
        emit triggerDisplayRequest(ZAVCommonObject::NormalRequest);
        return;
    }

    if (QObject *old = d->content) {
        // Taking the old content out of the parent at once matters because deleteLater() works
        // later: until then it would still be visible and would turn up when the child objects are
        // collected.
        if (auto *widget = qobject_cast<QWidget *>(old)) {
            widget->hide();
            widget->setParent(nullptr);
        } else {
            old->setParent(nullptr);
        }
        old->deleteLater();
        // The guarded pointer clears itself only on actual deletion; a request made before the new
        // content is mounted must not pick up the old one.
        d->content = nullptr;
    }
    // A newer answer may arrive while the previous object is still getting ready; that one was
    // never mounted and has no parent to delete it.
    if (d->pendingContent && d->pendingContent != object)
        d->pendingContent->deleteLater();
    d->pendingContent = object;

    auto *common = dynamic_cast<ZAVCommonObject *>(object);
    // An object that still has work to do is mounted only after its ready signal. The queued
    // connection lets the code that emits the signal finish first.
    if (common && !common->readyToUse()) {
        connect(common->getSignalSlotWrapper(), &ZAVCommonObjectHelper::SignalSlotWrapper::signalReadyToUse, this,
                &ZAVServiceObject::slotOnReadyToUse, Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        return;
    }
    slotOnReadyToUse();
}

void ZAVServiceObject::slotOnReadyToUse()
{
    // Empty if the object was deleted in the meantime or a repeated signal comes after mounting.
    QObject *object = d->pendingContent;
    if (!object)
        return;
    const QString name = objectName();
    const QString log = getSessionID();
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        ZAVLOG(DEBUG, log) << QStringLiteral("ServiceObject(%1) | Set new content(%2)").arg(name, widget->objectName());
        widget->setParent(this);
        if (layout()) {
            ZAVLOG(DEBUG, log) << QStringLiteral("ServiceObject(%1) | Add to layout").arg(name);
            layout()->addWidget(widget);
        }
        // Needed because setParent() hides a widget, even one that was visible before.
        widget->show();
    } else {
        ZAVLOG(DEBUG, log) << QStringLiteral("ServiceObject(%1) | Set ServiceObject as parent of %2")
                                  .arg(name, object->objectName());
        object->setParent(this);
    }
    d->content = object;
    d->pendingContent = nullptr;

    // Collected after mounting, since the search starts at this object and must find the new
    // content below it.
    QList<QObject *> objects;
    const int inside = collectDisplayObjects(this, objects);
    if (inside != 0)
        ZAVLOG(DEBUG, log) << QStringLiteral("ServiceObject(%1) | Service object contains sub object's (%2 Object(s) "
                                             "not part of the current Service Object)")
                                  .arg(name)
                                  .arg(inside);
    // Unique connections: objects that stay across several contents are wired once.
    for (QObject *child : objects) {
        // Actions need both connections: triggered() for a direct activation and the trigger
        // signal for a request made by the object itself.
        if (qobject_cast<QAction *>(child) && dynamic_cast<ZAVCommonObject *>(child)) {
            connectOnce(child, "triggered()", this, kPlainRequestSlot);
            connectOnce(child, kTriggerSignal, this, kRequestSlot);
        } else if (dynamic_cast<ZAVObject *>(child)) {
            connectOnce(child, kTriggerSignal, this, kRequestSlot);
        }
    }
}

bool ZAVServiceObject::event(QEvent *event)
{
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) {
        // Qt sends these events when a modal window blocks the window or lets go of it.
        d->blocked = event->type() == QEvent::WindowBlocked;
        if (!d->blocked && d->requestPending) {
            ZAVLOG(DEBUG, getSessionID())
                << QStringLiteral("ServiceObject(%1) | Serviceobject is now unblocked. Send pending request.")
                       .arg(objectName());
            d->requestPending = false;
            // Sent from the event loop rather than inside event delivery. With this object as
            // context the call is dropped if it is destroyed first, and the slot tests the block
            // again, so a new block just makes the request pending once more.
            QTimer::singleShot(0, this, [this]() { slotRequestCOMUIXML(ZAVCommonObject::NormalRequest); });
        }
    }
    return QWidget::event(event);
}

// Fills objects with the descendants of root that do not lie inside a nested service object, and
// returns how many were left out. If root holds service object A, and A holds x and service object
// B with y, then A is listed, while x, B and y are left out and the result is 3.
int ZAVServiceObject::collectDisplayObjects(QObject *root, QList<QObject *> &objects)
{
    // Cleared before the null check, so a null root also yields an empty list.
    objects.clear();
    if (!root)
        return 0;
    const QList<QObject *> all = root->findChildren<QObject *>();
    QSet<QObject *> inside;
    for (QObject *candidate : all) {
        if (!qobject_cast<ZAVServiceObject *>(candidate))
            continue;
        bool outermost = true;
        // Walks up towards root; a service object found on the way already covers this one's
        // descendants, so searching them again would be wasted work.
        for (QObject *up = candidate->parent(); up && up != root; up = up->parent()) {
            if (qobject_cast<ZAVServiceObject *>(up)) {
                outermost = false;
                break;
            }
        }
        if (!outermost)
            continue;
        // Adds the descendants but not the nested service object itself, which stays in the list
        // and can be wired to the outer one.
        for (QObject *descendant : candidate->findChildren<QObject *>())
            inside.insert(descendant);
    }
    for (QObject *candidate : all) {
        if (!inside.contains(candidate))
            objects << candidate;
    }
    return inside.size();
}

QT_WARNING_POP
