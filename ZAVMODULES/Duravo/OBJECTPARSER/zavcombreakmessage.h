#pragma once
// A message that another user or the host sends to the session ("BreakMessage" element of a
// reply), with its sender and the time it was sent.

#include "duravo_export.h"
#include "zavcommonobject.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class ZAVCOMBreakMessagePrivate;

class DURAVO_EXPORT ZAVCOMBreakMessage : public QObject, public ZAVCommonObject
{
    Q_OBJECT

public:
    explicit ZAVCOMBreakMessage(QObject *parent = nullptr);
    ~ZAVCOMBreakMessage() override;

    QString getMessage() const;
    void setMessage(const QString &message);
    QString getSendUser() const;
    void setSendUser(const QString &user);
    QString getSendSessionID() const;
    void setSendSessionID(const QString &sessionId);
    // Null when the telegram carried no time or one not in ISO 8601 form.
    QDateTime getSendDateTime() const;
    void setSendDateTime(const QDateTime &dateTime);

    // "message", "sendUser", "sendSessionID" and "sendDateTime" replace their values when present.
    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

private:
    const std::unique_ptr<ZAVCOMBreakMessagePrivate> d;
};
