#pragma once
// A service-request document: the request to one host program ("KRTSRVRQS" root, a "Request"
// element with program, function, interface version and language, the call's parameters below
// it) or the host's reply with its "Response" element. It is a COMData whose payload is the
// serialized document, plus the DOM tree and the request's header values. Copies share both the
// message and the document (no copy-on-write), so the caller's handle sees what the channel
// stamped into the document it sent. Handles of one document are not for two threads at once.

#include "comdata.h"
#include "duravo_export.h"

#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QExplicitlySharedDataPointer>
#include <QMetaType>
#include <QSharedData>
#include <QString>
#include <QVariant>

// The document part that all copies of one COMSRVData share.
class DURAVO_EXPORT COMSRV : public QSharedData
{
public:
    QString program;
    QString function;
    QString version;
    QString actionId;
    QDomDocument document;
    QString id;
    QString user;
    QString session;
    QString md5;
    QString encoding;
    QString language;
    QDateTime dateTime; // nothing sets it
    bool clientJob = true;
};

class DURAVO_EXPORT COMSRVData : public COMData
{
public:
    COMSRVData();
    // Wraps a received message (the reply); the document starts empty.
    COMSRVData(const COMData &data);
    COMSRVData(const COMSRVData &other);
    COMSRVData &operator=(const COMSRVData &other);
    ~COMSRVData();

    void init();

    // Builds a new request document (a document holds one request) and returns its "Request"
    // element. Header values passed empty keep what an earlier call stored.
    QDomElement createRequest(const QString &program, const QString &function, const QString &version,
                              const QString &language, const QString &id, const QString &user, const QString &session,
                              const QString &actionId, const QString &md5, const QString &encoding);
    // An empty element name, appended to parent.
    QDomElement createStruct(QDomNode parent, const QString &name);
    // An element name holding the value's text, appended to parent.
    QDomElement appendValue(QDomNode parent, const QString &name, const QVariant &value);
    // Replaces the content of the element at path below node by the value's text; a null
    // element, and no change, when there is no such element.
    QDomElement setValue(QDomNode node, const QString &path, const QVariant &value);
    void appendAttribute(QDomNode node, const QString &name, const QVariant &value);

    QDomElement getRootElement() const;
    QDomElement getRequestElement() const;
    // The "Response" element of a reply; null when the reply has none.
    QDomElement getResponseElement() const;
    QDomDocument &getDocument();

    QString getProgram() const;
    QString getFunction() const;
    QString getVersion() const;
    QString getUser() const;
    QString getId() const;
    QString getSession() const;
    QString getMD5() const;
    QDateTime getDateTime() const;
    void setCldJob(bool clientJob);
    bool getCldJob() const;

    // Stamps job type, zip flag and the send time into the root and makes the document, without
    // indentation and encoded as UTF-8, the message's payload.
    void writeXML();

private:
    QExplicitlySharedDataPointer<COMSRV> m;
};

Q_DECLARE_METATYPE(COMSRVData)
