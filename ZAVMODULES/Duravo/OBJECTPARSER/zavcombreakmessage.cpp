/*
 * Keeps one break message as four values in a private object, filled by the setters or from the
 * attributes of an XML element. Values missing from an element stay as they were, so a second
 * element updates the object instead of resetting it.
 */
#include "zavcombreakmessage.h"

#include <QXmlAttributes>

class ZAVCOMBreakMessagePrivate
{
public:
    QString message;
    QString sendUser;
    QString sendSessionId;
    QDateTime sendDateTime;
};

ZAVCOMBreakMessage::ZAVCOMBreakMessage(QObject *parent) : QObject(parent), d(new ZAVCOMBreakMessagePrivate) {}

ZAVCOMBreakMessage::~ZAVCOMBreakMessage() = default;

QString ZAVCOMBreakMessage::getMessage() const
{
    return d->message;
}

void ZAVCOMBreakMessage::setMessage(const QString &message)
{
    d->message = message;
}

QString ZAVCOMBreakMessage::getSendUser() const
{
    return d->sendUser;
}

void ZAVCOMBreakMessage::setSendUser(const QString &user)
{
    d->sendUser = user;
}

QString ZAVCOMBreakMessage::getSendSessionID() const
{
    return d->sendSessionId;
}

void ZAVCOMBreakMessage::setSendSessionID(const QString &sessionId)
{
    d->sendSessionId = sessionId;
}

QDateTime ZAVCOMBreakMessage::getSendDateTime() const
{
    return d->sendDateTime;
}

void ZAVCOMBreakMessage::setSendDateTime(const QDateTime &dateTime)
{
    d->sendDateTime = dateTime;
}

void ZAVCOMBreakMessage::applyXMLAttributes(const QString &, const QXmlAttributes &attributes, ObjectSettings *,
                                            const QString &)
{
    // Tells a missing attribute from an empty one: index gives -1 for a missing name and leaves
    // the target alone, while an empty attribute clears it.
    const auto take = [&attributes](const char *name, QString &target) {
        const int index = attributes.index(QLatin1String(name));
        if (index >= 0)
            target = attributes.value(index);
        return index >= 0;
    };
    take("message", d->message);
    take("sendUser", d->sendUser);
    take("sendSessionID", d->sendSessionId);
    // Parsed only when present; an unreadable value such as "yesterday" still replaces an earlier
    // time, with an invalid QDateTime.
    QString when;
    if (take("sendDateTime", when))
        d->sendDateTime = QDateTime::fromString(when, Qt::ISODate);
}

void ZAVCOMBreakMessage::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

// Leaves the node untouched and returns true, because false would refuse the send.
bool ZAVCOMBreakMessage::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVCOMBreakMessage::finishElement(const QString &, ObjectSettings *, const QString &) {}
