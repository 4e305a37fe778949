/*
 * A reference-counted handle over one container, so a setter called through one copy shows through
 * the others. Constructors and assignment raise the count; release lowers it, and the last handle
 * deletes the container, which then schedules a still held object for deletion. The raw text
 * exists either as undecoded bytes or as a string, and rawPending tells which one is current;
 * getRawTelegram turns the first into the second on demand. Every constructor sets d, so no method
 * tests it for null.
 */
#include "comuixmldata.h"

#include "objectsettings.h"
#include "zavxmlreader.h"

#include <QObject>

COMUIXMLDataContainer::COMUIXMLDataContainer()
    : uuid(QUuid::createUuid())
    , sessionID(QStringLiteral("COMUIXML"))
{
}

COMUIXMLDataContainer::~COMUIXMLDataContainer()
{
    // Nobody took the object: it goes with the record, at the next turn of its thread's loop.
    if (object)
        object->deleteLater();
}

COMUIXMLData::COMUIXMLData()
    : d(new COMUIXMLDataContainer)
{
    // The container starts with a count of 0, so the handle that creates it must count itself. The
    // delegating constructors get this from here and must not count again.
    d->ref.ref();
}

COMUIXMLData::COMUIXMLData(const QString &program, const QString &controlFormat, QObject *object,
                           const QString &sessionID, const QString &userName)
    : COMUIXMLData()
{
    d->programName = program;
    d->controlFormat = controlFormat;
    d->object = object;
    d->userName = userName;
    // Goes through the setter for its digit rule: "GUI1" is stored as "GUIB".
    setSessionID(sessionID);
}

COMUIXMLData::COMUIXMLData(const QString &program, const QString &controlFormat, const QString &rawTelegram,
                           const QString &sessionID, const QString &userName)
    : COMUIXMLData()
{
    d->programName = program;
    d->controlFormat = controlFormat;
    d->rawTelegram = rawTelegram;
    d->userName = userName;
    // A new container says ReturnData, which would have the request built from a display object
    // that this record does not carry.
    d->inputDataType = COMUIXMLDataContainer::XMLRawNodeData;
    setSessionID(sessionID);
}

COMUIXMLData::COMUIXMLData(const COMUIXMLData &other)
    : d(other.d)
{
    d->ref.ref();
}

COMUIXMLData &COMUIXMLData::operator=(const COMUIXMLData &other)
{
    // Handles that already share a container, self-assignment included, are counted correctly and
    // stay as they are.
    if (d != other.d) {
        other.d->ref.ref();
        release();
        d = other.d;
    }
    return *this;
}

COMUIXMLData::~COMUIXMLData()
{
    release();
}

void COMUIXMLData::release()
{
    // deref returns false when the count reaches zero. Afterwards d may dangle, so a caller must
    // replace it at once or be ending itself.
    if (!d->ref.deref())
        delete d;
}

QObject *COMUIXMLData::getObject() const
{
    return d->object.data();
}

void COMUIXMLData::setObject(QObject *object)
{
    // Without this test, setting the held object again would schedule it for deletion while the
    // record keeps it.
    if (d->object == object)
        return;
    if (d->object)
        d->object->deleteLater();
    d->object = object;
}

QObject *COMUIXMLData::takeObject()
{
    QObject *object = d->object.data();
    // Once cleared, the container's destructor finds no object and leaves the caller's alone.
    d->object.clear();
    return object;
}

QUuid COMUIXMLData::getUuid() const
{
    return d->uuid;
}

void COMUIXMLData::setUuid(const QUuid &uuid)
{
    d->uuid = uuid;
}

QString COMUIXMLData::getProgramName() const
{
    return d->programName;
}

void COMUIXMLData::setProgramName(const QString &program)
{
    d->programName = program;
}

QString COMUIXMLData::getControlFormat() const
{
    return d->controlFormat;
}

void COMUIXMLData::setControlFormat(const QString &format)
{
    d->controlFormat = format;
}

QString COMUIXMLData::getSessionID() const
{
    return d->sessionID;
}

void COMUIXMLData::setSessionID(QString sessionID)
{
    // The offset 17 leads from '0' (48) to 'A' (65), so "S10" becomes "S1A". An empty id or a
    // single digit such as "7" is stored unchanged.
    if (sessionID.size() >= 2) {
        const ushort last = sessionID.at(sessionID.size() - 1).unicode();
        if (last >= '0' && last <= '9')
            sessionID[sessionID.size() - 1] = QChar(ushort(last + 17));
    }
    d->sessionID = sessionID;
}

QString COMUIXMLData::getUserName() const
{
    return d->userName;
}

void COMUIXMLData::setUserName(const QString &userName)
{
    d->userName = userName;
}

QString COMUIXMLData::getRawTelegram() const
{
    // Decodes at most once per document. The result is written to the shared container, so the
    // other copies profit from it too; const covers only the handle.
    if (d->rawPending) {
        d->rawTelegram = ZAVXmlReader::decode(d->rawDocument);
        d->rawDocument.clear();
        d->rawPending = false;
    }
    return d->rawTelegram;
}

void COMUIXMLData::setRawTelegram(const QString &telegram)
{
    // Bytes left pending would be decoded by the next getRawTelegram and overwrite the text set
    // here.
    d->rawDocument.clear();
    d->rawPending = false;
    d->rawTelegram = telegram;
}

void COMUIXMLData::setRawDocument(const QByteArray &document)
{
    d->rawTelegram.clear();
    d->rawDocument = document;
    d->rawPending = true;
}

COMUIXMLDataContainer::InputDataType COMUIXMLData::getDataTelegramType() const
{
    return d->inputDataType;
}

void COMUIXMLData::setInputDataType(COMUIXMLDataContainer::InputDataType type)
{
    d->inputDataType = type;
}

COMUIXMLDataContainer::ServiceType COMUIXMLData::getServiceType() const
{
    return d->serviceType;
}

void COMUIXMLData::setServiceType(COMUIXMLDataContainer::ServiceType type)
{
    d->serviceType = type;
}

QUrl COMUIXMLData::getCustomUrl() const
{
    return d->customUrl;
}

void COMUIXMLData::setCustomUrl(const QUrl &url)
{
    d->customUrl = url;
}

ObjectSettings *COMUIXMLData::getObjectSettings() const
{
    return d->objectSettings.data();
}

void COMUIXMLData::setObjectSettings(ObjectSettings *settings)
{
    d->objectSettings = settings;
}

// The object stays behind because it has one owner: with two containers holding it, taking it from
// one would still let the other delete it.
void COMUIXMLData::copyInternalInformation(const COMUIXMLData &other)
{
    if (other.d == d)
        return;
    const COMUIXMLDataContainer *o = other.d;
    d->programName = o->programName;
    d->uuid = o->uuid;
    d->controlFormat = o->controlFormat;
    d->userName = o->userName;
    d->sessionID = o->sessionID;
    // The getter decodes bytes still pending in other, so finished text arrives here and this
    // record's own pending bytes can be dropped.
    d->rawTelegram = other.getRawTelegram();
    d->rawDocument.clear();
    d->rawPending = false;
    d->inputDataType = o->inputDataType;
    d->serviceType = o->serviceType;
    d->objectSettings = o->objectSettings;
}

bool COMUIXMLData::sharesContainerWith(const COMUIXMLData &other) const
{
    return d == other.d;
}
