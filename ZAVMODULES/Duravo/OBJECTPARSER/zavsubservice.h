#pragma once
// Groups screen objects whose return data is collected together ("SubService" and "SubDisplay"
// elements of the library's own creator), for example the request data a widget builds for a
// call of another host program. It reads none of its attributes.

#include "duravo_export.h"
#include "zavcommonobject.h"

#include <QObject>

class DURAVO_EXPORT ZAVSubService : public QObject, public ZAVCommonObject
{
    Q_OBJECT

public:
    explicit ZAVSubService(QObject *parent = nullptr);
    ~ZAVSubService() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    // The direct children's return data, in child order; true when every child succeeded. Every
    // child is asked, also after one failed.
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
};
