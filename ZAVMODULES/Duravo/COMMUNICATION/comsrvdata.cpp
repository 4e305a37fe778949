/*
 * Builds, edits and serializes the XML document of a service request, and gives access to the
 * parts of a reply. createRequest lays down the declaration, the root and the "Request" element;
 * callers hang parameters below it with createStruct and appendValue. These change only the DOM:
 * the payload that gets sent is made by writeXML, so it has to run after the last change. Document
 * and header values live in one block shared by all copies of a handle.
 */
#include "comsrvdata.h"

#include "zavclock.h"
#include "zavxml.h"

#include <QDomProcessingInstruction>
#include <QDomText>

namespace {
const QString kRoot = QStringLiteral("KRTSRVRQS");

// Runs when the document is created and again in writeXML, as the channel may have changed both
// flags in between; setting an attribute again replaces its value.
void setRootHeader(QDomElement &root, bool clientJob, bool zip)
{
    root.setAttribute(QStringLiteral("jobtype"), clientJob ? QStringLiteral("CLD") : QStringLiteral("USR"));
    root.setAttribute(QStringLiteral("zip"), zip ? QStringLiteral("1") : QStringLiteral("0"));
}
} // namespace

COMSRVData::COMSRVData()
    : COMData(false)
    , m(new COMSRV)
{
}

// The header fields stay empty too: nothing here reads them out of the received message, and the
// caller fills the document through getDocument.
COMSRVData::COMSRVData(const COMData &data)
    : COMData(data)
    , m(new COMSRV)
{
}

COMSRVData::COMSRVData(const COMSRVData &other) = default;

COMSRVData &COMSRVData::operator=(const COMSRVData &other) = default;

COMSRVData::~COMSRVData() = default;

void COMSRVData::init()
{
    // Only the job type goes back to its default; document and header values stay.
    m->clientJob = true;
}

QDomElement COMSRVData::createRequest(const QString &program, const QString &function, const QString &version,
                                      const QString &language, const QString &id, const QString &user,
                                      const QString &session, const QString &actionId, const QString &md5,
                                      const QString &encoding)
{
    m->program = program;
    m->function = function;
    m->version = version;
    m->language = language;
    // Guards the stored fields only: with an empty user, getUser still returns the earlier one,
    // while the XML below is written from the arguments.
    auto keep = [](QString &field, const QString &value) {
        if (!value.isEmpty())
            field = value;
    };
    keep(m->id, id);
    keep(m->user, user);
    keep(m->session, session);
    keep(m->md5, md5);
    keep(m->actionId, actionId);
    keep(m->encoding, encoding);

    // A fresh document instead of a cleared one: elements a caller still holds from an earlier
    // request keep pointing into the old tree, not into this one.
    m->document = QDomDocument();
    QDomDocument &doc = m->document;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"%1\"").arg(encoding)));
    QDomElement root = doc.createElement(kRoot);
    setRootHeader(root, m->clientJob, getZip());
    root.setAttribute(QStringLiteral("user"), user);
    root.setAttribute(QStringLiteral("session"), session);
    // An empty id or md5 leaves its attribute out, whereas user and session are written even when
    // empty.
    if (!id.isEmpty())
        root.setAttribute(QStringLiteral("id"), id);
    if (!md5.isEmpty())
        root.setAttribute(QStringLiteral("md5"), md5);
    doc.appendChild(root);

    QDomElement request = doc.createElement(QStringLiteral("Request"));
    request.setAttribute(QStringLiteral("pgm"), program);
    request.setAttribute(QStringLiteral("actID"), actionId);
    request.setAttribute(QStringLiteral("func"), function);
    request.setAttribute(QStringLiteral("version"), version);
    request.setAttribute(QStringLiteral("language"), language);
    root.appendChild(request);
    return request;
}

QDomElement COMSRVData::createStruct(QDomNode parent, const QString &name)
{
    // The node is a handle, so appending changes the caller's tree; below a null parent the new
    // element is returned but belongs to no tree.
    QDomElement element = m->document.createElement(name);
    parent.appendChild(element);
    return element;
}

QDomElement COMSRVData::appendValue(QDomNode parent, const QString &name, const QVariant &value)
{
    QDomElement element = m->document.createElement(name);
    // As a text node the value needs no escaping by the caller: "a<b" is serialized as "a&lt;b".
    element.appendChild(m->document.createTextNode(value.toString()));
    parent.appendChild(element);
    return element;
}

QDomElement COMSRVData::setValue(QDomNode node, const QString &path, const QVariant &value)
{
    QDomElement element = ZAVXml::getElementByPath(node.toElement(), path);
    if (element.isNull())
        return element;
    // Removes child elements as well as text. The first child is fetched anew each time because
    // the removal moves the next one up.
    while (!element.firstChild().isNull())
        element.removeChild(element.firstChild());
    element.appendChild(m->document.createTextNode(value.toString()));
    return element;
}

void COMSRVData::appendAttribute(QDomNode node, const QString &name, const QVariant &value)
{
    QDomElement element = node.toElement();
    // A null node, or one that is no element, such as a text node, is passed over silently.
    if (!element.isNull())
        element.setAttribute(name, value.toString());
}

QDomElement COMSRVData::getRootElement() const
{
    return m->document.documentElement();
}

QDomElement COMSRVData::getRequestElement() const
{
    const QDomElement root = m->document.documentElement();
    return root.isNull() ? QDomElement() : ZAVXml::getElementByPath(root, QStringLiteral("Request"));
}

QDomElement COMSRVData::getResponseElement() const
{
    const QDomElement root = m->document.documentElement();
    return root.isNull() ? QDomElement() : ZAVXml::getElementByPath(root, QStringLiteral("Response"));
}

QDomDocument &COMSRVData::getDocument()
{
    // A reference into the shared block: parsing into it or assigning to it shows in every copy of
    // this handle.
    return m->document;
}

QString COMSRVData::getProgram() const
{
    return m->program;
}

QString COMSRVData::getFunction() const
{
    return m->function;
}

QString COMSRVData::getVersion() const
{
    return m->version;
}

QString COMSRVData::getUser() const
{
    return m->user;
}

QString COMSRVData::getId() const
{
    return m->id;
}

QString COMSRVData::getSession() const
{
    return m->session;
}

QString COMSRVData::getMD5() const
{
    return m->md5;
}

QDateTime COMSRVData::getDateTime() const
{
    return m->dateTime;
}

void COMSRVData::setCldJob(bool clientJob)
{
    m->clientJob = clientJob;
}

bool COMSRVData::getCldJob() const
{
    return m->clientJob;
}

void COMSRVData::writeXML()
{
    QDomElement root = m->document.documentElement();
    // A document without a root gets no stamp but is still serialized below.
    if (!root.isNull()) {
        setRootHeader(root, m->clientJob, getZip());
        root.setAttribute(QStringLiteral("date"),
                          ZAVClock::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    }
    // An indent of -1 adds no white space between elements.
    QString text = m->document.toString(-1);
    // The serializer ends the XML declaration with a line break; the host reads one line.
    if (text.startsWith(QLatin1String("<?xml"))) {
        const int end = text.indexOf(QLatin1String("?>"));
        // With "?>" at index 36 the break is looked for at 38. Only this one is removed; line
        // breaks inside values stay.
        if (end > 0 && text.midRef(end + 2, 1) == QLatin1String("\n"))
            text.remove(end + 2, 1);
    }
    setData(text.toUtf8());
}
