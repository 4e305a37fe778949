#pragma once
// The record that carries one screen request from its requester through the request queue to a
// screen conversation, and one answer back to every listener. A requester fills it (host
// program, control format, display object or raw text, session, user) and keeps its uuid; the
// conversation makes a new record for each answer that repeats the request's identifying fields
// and holds the parsed object tree or a control object. Listeners pick their answers by uuid and
// take the object out with takeObject when they keep it.
//
// COMUIXMLData is a handle on a COMUIXMLDataContainer. Sharing is explicit: copies see every
// change made through any other copy, nothing ever detaches. The reference count is atomic, the
// fields are not guarded: records are made, filled and read in the GUI thread and pass only
// through direct connections (the type is deliberately not registered for queued ones).

#include "duravo_export.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

class ObjectSettings;
class QObject;

class DURAVO_EXPORT COMUIXMLDataContainer
{
public:
    // How the conversation builds the request. Both types hold every int (a fixed underlying
    // type), so that a value from an older or newer caller is refused with a message instead of
    // being undefined behaviour.
    enum InputDataType : int {
        ReturnData = 0,     // ROOT/DataIn with the return data of the carried display object
        XMLRawNodeData = 1, // ROOT with the raw telegram inserted as XML
        ByteRawData = 2     // the raw telegram itself: 39 header characters, then the payload
    };
    // RawDataService adds rawData="1" to the request; no other value is interpreted.
    enum ServiceType : int { DefaultService = 0, RawDataService = 1 };

    COMUIXMLDataContainer();
    // Hands a carried object that nobody took to deleteLater.
    ~COMUIXMLDataContainer();
    COMUIXMLDataContainer(const COMUIXMLDataContainer &) = delete;
    COMUIXMLDataContainer &operator=(const COMUIXMLDataContainer &) = delete;

private:
    friend class COMUIXMLData;

    QAtomicInt ref{0};
    QPointer<QObject> object;
    QUuid uuid;
    QString programName;
    QString controlFormat;
    QString sessionID;
    QString userName;
    QString rawTelegram;
    // An answer's document, decoded into rawTelegram when the text is first asked for: most
    // listeners only want the object tree.
    QByteArray rawDocument;
    bool rawPending = false;
    InputDataType inputDataType = ReturnData;
    ServiceType serviceType = DefaultService;
    QUrl customUrl;
    QPointer<ObjectSettings> objectSettings;
};

class DURAVO_EXPORT COMUIXMLData
{
public:
    // A new record with a new uuid and the session "COMUIXML".
    COMUIXMLData();
    // A request for a display object; the record owns the object from now on. The session id
    // goes through setSessionID.
    COMUIXMLData(const QString &program, const QString &controlFormat, QObject *object, const QString &sessionID,
                 const QString &userName);
    // A raw XML request (input data type XMLRawNodeData).
    COMUIXMLData(const QString &program, const QString &controlFormat, const QString &rawTelegram,
                 const QString &sessionID, const QString &userName);
    COMUIXMLData(const COMUIXMLData &other);
    COMUIXMLData &operator=(const COMUIXMLData &other);
    ~COMUIXMLData();

    // The carried object, null once taken or destroyed elsewhere.
    QObject *getObject() const;
    // Holds object; a different object held before goes to deleteLater. The object already held
    // is kept as it is.
    void setObject(QObject *object);
    // Hands the object to the caller, who owns it from now on; the record holds none after.
    QObject *takeObject();

    QUuid getUuid() const;
    void setUuid(const QUuid &uuid);
    QString getProgramName() const;
    void setProgramName(const QString &program);
    QString getControlFormat() const;
    void setControlFormat(const QString &format);
    QString getSessionID() const;
    // An id of two or more characters that ends in a digit has that digit replaced by a letter
    // (0 -> A ... 9 -> J): the host reserves a trailing digit for its own session numbering.
    void setSessionID(QString sessionID);
    QString getUserName() const;
    void setUserName(const QString &userName);
    QString getRawTelegram() const;
    void setRawTelegram(const QString &telegram);
    COMUIXMLDataContainer::InputDataType getDataTelegramType() const;
    void setInputDataType(COMUIXMLDataContainer::InputDataType type);
    COMUIXMLDataContainer::ServiceType getServiceType() const;
    void setServiceType(COMUIXMLDataContainer::ServiceType type);
    // When not empty, host and port for this one request instead of the conversation's own.
    QUrl getCustomUrl() const;
    void setCustomUrl(const QUrl &url);
    // Parser settings for the reply to this request; null means the conversation's own.
    ObjectSettings *getObjectSettings() const;
    void setObjectSettings(ObjectSettings *settings);

    // Copies everything but the object and the custom URL from other into this record.
    void copyInternalInformation(const COMUIXMLData &other);

    // True when both handles share one container.
    bool sharesContainerWith(const COMUIXMLData &other) const;

private:
    friend class COMUIXML;
    // The raw telegram is the document's text as the XML reader decodes it.
    void setRawDocument(const QByteArray &document);
    void release();

    COMUIXMLDataContainer *d;
};
