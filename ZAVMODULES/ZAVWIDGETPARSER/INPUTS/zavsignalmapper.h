#pragma once
// Signal and slot connections that a screen declares ("SignalMapper" with "Connection"
// children). At the end of its element the mapper looks senders and receivers up by object name
// (wildcards "*" and "?", or regular expressions with "regex"="1", anchored at both ends) among
// the descendants of its parent object and connects every pair with the signal and slot named.
// Objects carrying "SignalMapperNoConnection" (the tool buttons of button areas) are left out.
// Failures only reach the log; the display works without the missing connections.
//
// Connection types are written as Qt 4 numbers or names (0 auto, 1 direct, 2 queued,
// 3 auto-compat, 4 blocking queued, 128 unique); 3 connects automatically. A blocking
// connection between objects of one thread would dead-lock the display and is refused.

#include "zavwidgetparser_export.h"

#include "zavcommonobject.h"

#include <QList>
#include <QObject>
#include <QString>

class ZAVWIDGETPARSER_EXPORT ZAVSignalMapper : public QObject, public ZAVCommonObject
{
    Q_OBJECT

public:
    struct Connection
    {
        QString sender;
        QString receiver;
        QString signal;
        QString slot;
        QString type;
        bool regex = false;
    };

    explicit ZAVSignalMapper(QObject *parent = nullptr);
    ~ZAVSignalMapper() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;

    QList<Connection> getConnections() const;

    // Qt's string connect with the SIGNAL and SLOT codes put in front of the normalized texts.
    static bool connectObjects(QObject *sender, const QString &signal, QObject *receiver, const QString &slot,
                               Qt::ConnectionType type);
    // The Qt 4 number of a "type" text (0 when it names no type).
    static int connectionTypeNumber(const QString &type);
    // The Qt 5 type for such a number: 3 becomes automatic.
    static Qt::ConnectionType toConnectionType(int number);

private:
    QList<Connection> mConnections;
};
