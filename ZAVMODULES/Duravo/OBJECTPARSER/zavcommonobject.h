#pragma once
// The one contract between the object parser and every object it builds from a screen
// description: widgets of the GUI session, elements of object plug-ins and the protocol and data
// objects of this library all carry this mix-in. Through it the parser hands over an element's
// attributes, character data and end tag, the screen conversation collects the return data of a
// display, and objects report whether they are ready to be used.
//
// ZAVCommonObject is no QObject. Every concrete screen object combines it with QObject (or a
// widget or model); the mix-in reaches its QObject side by a dynamic cast where it needs it.

#include "duravo_export.h"

#include <QDomNode>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class ObjectSettings;
class QXmlAttributes;
class ZAVCommonObjectPrivate;

namespace ZAVCommonObjectHelper {

// Carries the readiness signal of a screen object, which cannot emit signals itself. It has no
// parent: its owner hands it to deleteLater when it dies, so that queued connections that still
// point at it stay valid until the event loop runs.
class DURAVO_EXPORT SignalSlotWrapper : public QObject
{
    Q_OBJECT

public:
    SignalSlotWrapper();
    ~SignalSlotWrapper() override;

signals:
    void signalReadyToUse();
};

} // namespace ZAVCommonObjectHelper

class DURAVO_EXPORT ZAVCommonObject
{
public:
    // Kind of display request an object triggers or accepts. Incremental sub-displays feed their
    // elements only into objects of the incremental kind.
    enum RequestType { NormalRequest = 0, IncrementalRequest = 1 };

    ZAVCommonObject();
    ZAVCommonObject(const ZAVCommonObject &) = delete;
    ZAVCommonObject &operator=(const ZAVCommonObject &) = delete;
    virtual ~ZAVCommonObject();

    // --- the parser's and the conversation's calls (slot order is part of the contract) ----

    // Attributes of the element that created the object and of every child element it consumes
    // (its getObjectNodeNames plus "Arg", "Data", "Text", "TR"); nodeName is the qualified name.
    virtual void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                    ObjectSettings *settings, const QString &sessionId) = 0;
    // Character data collected since the last delivery, at an end tag, never empty; nodeName is
    // the local name of the element that ends.
    virtual void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                    const QString &sessionId) = 0;
    // Writes the object's return data below node. Containers pass flag, settings, sessionId and
    // requester on unchanged; false means this object (or a child) refuses the send, with texts
    // for the caller in errors.
    virtual bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                  QString sessionId, QObject *requester) = 0;
    // Once, at the object's own end tag, after the last character delivery.
    virtual void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId);
    // Local names of child elements the object reads itself; the parser creates nothing for them.
    virtual QSet<QString> getObjectNodeNames();
    // The object's share of an HTML print of the display; by default the direct children's.
    virtual bool appendHtmlPrintData(QDomNode parent) const;
    // After the parser installed filter on the object: composite widgets pass it inwards.
    virtual void installEventFilterOnChildren(QObject *filter);
    virtual void cleanupObject();
    virtual void setNodeName(const QString &nodeName);
    virtual void setNamespace(const QString &nameSpace);
    virtual void setSessionID(const QString &sessionId);
    // View settings kept from one display to the next in the settings' keyed store.
    virtual void saveObjectSettings(ObjectSettings *settings, const QString &displayName, const QString &formatName);
    virtual void restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                                       const QString &formatName);
    virtual const ZAVCommonObjectHelper::SignalSlotWrapper *getSignalSlotWrapper();

    // --- common attributes ------------------------------------------------------------------

    // Reads "Name", "fld", "fmt", "rec" and "dw" and returns how many it recognised (a repeated
    // attribute counts each time). A "Name" beginning with "?" names the object "unconnected"
    // followed by the whole value and sets its dynamic property "qm". Without a return field
    // name the object name stands in.
    int interpretXMLAttributes(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &nameSpace);
    // The same from a hash made by createAttributeHash ("Name" taken as it stands); the five keys
    // leave the caller's hash, so what remains is for the widget's own handling.
    int interpretXMLAttributes(QHash<QString, QString> &attributes, ObjectSettings *settings,
                               const QString &nameSpace);
    // Every attribute under its local name; of two with the same local name the later wins.
    static void createAttributeHash(const QXmlAttributes &attributes, QHash<QString, QString> &hash);

    // --- readiness --------------------------------------------------------------------------

    // Records that object (a descendant, or this object itself) is ready or not, and carries a
    // change of this object's readiness up to the nearest ancestor that is a screen object.
    // signalReadyToUse is emitted each time the call leaves this object ready.
    void setReadyToUse(ZAVCommonObject *object, bool ready);
    bool readyToUse() const;

    // --- values -----------------------------------------------------------------------------

    QString getSessionID() const;
    QString getNodeName() const;
    QString getNamespace() const;
    QString getReturnFieldName() const;
    QString getReturnFormatName() const;
    RequestType getRequestType() const;
    void setRequestType(const RequestType &type);
    // Attribute "rec" (-1 when absent) and attribute "dw" (non-zero integer); the base does not
    // interpret either.
    int getRecordNumber() const;
    bool getDwFlag() const;

protected:
    // For subclasses that take these values from somewhere other than the common attributes.
    void setReturnFieldName(const QString &name);
    void setReturnFormatName(const QString &name);

private:
    const std::unique_ptr<ZAVCommonObjectPrivate> d;
};

Q_DECLARE_METATYPE(ZAVCommonObject::RequestType)
Q_DECLARE_METATYPE(ZAVCommonObject *)
