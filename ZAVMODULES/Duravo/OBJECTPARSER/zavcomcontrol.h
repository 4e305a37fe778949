#pragma once
// The host's answer that is no display ("Control" element: a confirmation, an exit, a message,
// a command to close a display, a message for the session controller) and the object the screen
// conversation makes itself to report a transport or parse failure (type 4). Callers find it in
// the object tree of a reply and read its values; the GUI session reacts to the type.

#include "duravo_export.h"
#include "zavcommonobject.h"

#include <QObject>
#include <QString>

#include <memory>

class ZAVCOMControlPrivate;

class DURAVO_EXPORT ZAVCOMControl : public QObject, public ZAVCommonObject
{
    Q_OBJECT

public:
    enum ResponseType {
        Undefined = 0,
        Confirmation = 1,
        NoData = 2,
        Exit = 3,
        ErrorSignalisation = 4,
        MessageFatal = 5,
        MessageError = 6,
        MessageWarning = 7,
        MessageInfo = 8,
        MessageDebug = 9,
        BreakMessage = 10,
        DisplayClose = 11,
        SessionController = 12,
        MenuRequestError = 13
    };

    explicit ZAVCOMControl(QObject *parent = nullptr);
    ZAVCOMControl(ResponseType type, QObject *parent);
    ~ZAVCOMControl() override;

    ResponseType &getType();
    void setType(ResponseType &type);
    QString getTypeString() const;
    void setTypeString(const QString &text);
    QString getMessage() const;
    void setMessage(const QString &message);
    QString getMessageId() const;
    void setMessageId(const QString &id);
    QString getDisplay() const;
    void setDisplay(const QString &display);
    QString getState() const;
    void setState(const QString &state);
    // Readable name of the type ("Exit telegram", ...).
    QString getResponseTypeAsString() const;

    // "message", "id", "display" and "state" replace their texts when present; "type" sets the
    // type (an unknown value gives 0), the type text and the object name.
    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // A control answer carries no return data.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

private:
    const std::unique_ptr<ZAVCOMControlPrivate> d;
};

Q_DECLARE_METATYPE(ZAVCOMControl::ResponseType)
