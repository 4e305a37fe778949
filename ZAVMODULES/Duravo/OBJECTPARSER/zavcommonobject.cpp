#include "zavcommonobject.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QXmlAttributes>

using ZAVCommonObjectHelper::SignalSlotWrapper;

namespace ZAVCommonObjectHelper {

SignalSlotWrapper::SignalSlotWrapper() : QObject(nullptr) {}

SignalSlotWrapper::~SignalSlotWrapper() = default;

} // namespace ZAVCommonObjectHelper

namespace {

const QString kName = QStringLiteral("Name");
const QString kField = QStringLiteral("fld");
const QString kFormat = QStringLiteral("fmt");
const QString kRecord = QStringLiteral("rec");
const QString kDw = QStringLiteral("dw");

// Whether an event loop will still run in thread and so handle a deferred delete there: not
// once the thread has finished or the application is gone or closing down.
bool deferredDeleteWillRun(const QThread *thread)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!thread || !app || QCoreApplication::closingDown() || thread->isFinished())
        return false;
    return thread->isRunning() || thread == app->thread();
}

} // namespace

class ZAVCommonObjectPrivate
{
public:
    QString sessionId;
    QString nodeName;
    QString nameSpace;
    QString returnFieldName;
    QString returnFormatName;
    int recordNumber = -1;
    ZAVCommonObject::RequestType requestType = ZAVCommonObject::NormalRequest;
    // Only used as keys: a descendant that died while not ready is never dereferenced.
    QSet<const ZAVCommonObject *> notReady;
    bool dw = false;
    SignalSlotWrapper *carrier = nullptr;
};

ZAVCommonObject::ZAVCommonObject() : d(new ZAVCommonObjectPrivate)
{
    d->carrier = new SignalSlotWrapper;
}

ZAVCommonObject::~ZAVCommonObject()
{
    // Queued connections may still refer to the carrier until its thread's loop runs; where no
    // loop will run any more it would leak, so it goes at once.
    if (deferredDeleteWillRun(d->carrier->thread()))
        d->carrier->deleteLater();
    else
        delete d->carrier;
}

void ZAVCommonObject::finishElement(const QString &, ObjectSettings *, const QString &) {}

QSet<QString> ZAVCommonObject::getObjectNodeNames()
{
    return QSet<QString>();
}

bool ZAVCommonObject::appendHtmlPrintData(QDomNode parent) const
{
    const auto *self = dynamic_cast<const QObject *>(this);
    if (!self)
        return true;
    for (QObject *child : self->children()) {
        if (const auto *object = dynamic_cast<const ZAVCommonObject *>(child))
            object->appendHtmlPrintData(parent);
    }
    return true;
}

void ZAVCommonObject::installEventFilterOnChildren(QObject *) {}

void ZAVCommonObject::cleanupObject() {}

void ZAVCommonObject::setNodeName(const QString &nodeName)
{
    d->nodeName = nodeName;
}

void ZAVCommonObject::setNamespace(const QString &nameSpace)
{
    d->nameSpace = nameSpace;
}

void ZAVCommonObject::setSessionID(const QString &sessionId)
{
    d->sessionId = sessionId;
}

void ZAVCommonObject::saveObjectSettings(ObjectSettings *, const QString &, const QString &) {}

void ZAVCommonObject::restoreObjectSettings(ObjectSettings *, const QString &, const QString &) {}

const SignalSlotWrapper *ZAVCommonObject::getSignalSlotWrapper()
{
    return d->carrier;
}

int ZAVCommonObject::interpretXMLAttributes(const QXmlAttributes &attributes, ObjectSettings *, const QString &)
{
    QObject *self = dynamic_cast<QObject *>(this);
    int recognised = 0;
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.localName(i);
        if (name == kName) {
            ++recognised;
            if (self) {
                const QString value = attributes.value(i);
                // Host fields not bound to a return field arrive as "?<name>": they must not
                // collide with real field names, and the widget side marks them by "qm".
                if (value.startsWith(QLatin1Char('?'))) {
                    self->setObjectName(QStringLiteral("unconnected") + value);
                    self->setProperty("qm", true);
                } else {
                    self->setObjectName(value);
                }
            }
        } else if (name == kField) {
            ++recognised;
            d->returnFieldName = attributes.value(i);
        } else if (name == kFormat) {
            ++recognised;
            d->returnFormatName = attributes.value(i);
        } else if (name == kRecord) {
            ++recognised;
            d->recordNumber = attributes.value(i).toInt();
        } else if (name == kDw) {
            ++recognised;
            d->dw = attributes.value(i).toInt() != 0;
        }
    }
    if (d->returnFieldName.isEmpty() && self)
        d->returnFieldName = self->objectName();
    return recognised;
}

int ZAVCommonObject::interpretXMLAttributes(QHash<QString, QString> &attributes, ObjectSettings *, const QString &)
{
    QObject *self = dynamic_cast<QObject *>(this);
    int recognised = 0;
    const QHash<QString, QString> copy = attributes;
    for (auto it = copy.cbegin(); it != copy.cend(); ++it) {
        const QString &name = it.key();
        if (name == kName) {
            ++recognised;
            if (self)
                self->setObjectName(it.value());
        } else if (name == kField) {
            ++recognised;
            d->returnFieldName = it.value();
        } else if (name == kFormat) {
            ++recognised;
            d->returnFormatName = it.value();
        } else if (name == kRecord) {
            ++recognised;
            d->recordNumber = it.value().toInt();
        } else if (name == kDw) {
            ++recognised;
            d->dw = it.value().toInt() != 0;
        }
    }
    // "fmt" leaves the hash as well: the widgets count every removed key as consumed, and a
    // record format is no generic widget attribute.
    attributes.remove(kField);
    attributes.remove(kName);
    attributes.remove(kRecord);
    attributes.remove(kDw);
    attributes.remove(kFormat);
    if (d->returnFieldName.isEmpty() && self)
        d->returnFieldName = self->objectName();
    return recognised;
}

void ZAVCommonObject::createAttributeHash(const QXmlAttributes &attributes, QHash<QString, QString> &hash)
{
    for (int i = 0; i < attributes.count(); ++i)
        hash.insert(attributes.localName(i), attributes.value(i));
}

void ZAVCommonObject::setReadyToUse(ZAVCommonObject *object, bool ready)
{
    ZAVCommonObject *self = this;
    // Iterative rather than recursive: deep displays must not grow the stack per level.
    while (self) {
        const bool wasReady = self->d->notReady.isEmpty();
        if (ready)
            self->d->notReady.remove(object);
        else
            self->d->notReady.insert(object);
        const bool isReady = self->d->notReady.isEmpty();
        QPointer<QObject> qself = dynamic_cast<QObject *>(self);
        const bool hasQObjectSide = !qself.isNull();
        if (isReady)
            emit self->d->carrier->signalReadyToUse();
        if (wasReady == isReady)
            return;
        // A receiver may have closed the display in its slot.
        if (hasQObjectSide && qself.isNull())
            return;

        ZAVCommonObject *ancestor = nullptr;
        for (QObject *p = qself ? qself->parent() : nullptr; p && !ancestor; p = p->parent())
            ancestor = dynamic_cast<ZAVCommonObject *>(p);
        object = self;
        ready = isReady;
        self = ancestor;
    }
}

bool ZAVCommonObject::readyToUse() const
{
    return d->notReady.isEmpty();
}

QString ZAVCommonObject::getSessionID() const
{
    return d->sessionId;
}

QString ZAVCommonObject::getNodeName() const
{
    return d->nodeName;
}

QString ZAVCommonObject::getNamespace() const
{
    return d->nameSpace;
}

QString ZAVCommonObject::getReturnFieldName() const
{
    return d->returnFieldName;
}

QString ZAVCommonObject::getReturnFormatName() const
{
    return d->returnFormatName;
}

ZAVCommonObject::RequestType ZAVCommonObject::getRequestType() const
{
    return d->requestType;
}

void ZAVCommonObject::setRequestType(const RequestType &type)
{
    d->requestType = type;
}

int ZAVCommonObject::getRecordNumber() const
{
    return d->recordNumber;
}

bool ZAVCommonObject::getDwFlag() const
{
    return d->dw;
}

void ZAVCommonObject::setReturnFieldName(const QString &name)
{
    d->returnFieldName = name;
}

void ZAVCommonObject::setReturnFormatName(const QString &name)
{
    d->returnFormatName = name;
}
