#pragma once
// The creator every object parser owns besides the process-wide registry. It makes the protocol
// and data objects of this library for elements without a namespace that the session's default
// creator does not accept: "BreakMessage", "Control", "SubService", "SubDisplay", "DataContainer",
// "TreeContainer" and "Param".

#include "duravo_export.h"
#include "zavobjectcreateinterface.h"

class DURAVO_EXPORT CommonObjectCreator : public ZAVObjectCreateInterface
{
    Q_OBJECT

public:
    explicit CommonObjectCreator(QObject *parent = nullptr);
    ~CommonObjectCreator() override;

    // The object as a child of parent, with the session id set; null for any other name.
    ZAVCommonObject *createObject(const QString &name, const QXmlAttributes &attributes, ObjectSettings *settings,
                                  const QString &sessionId, QObject *parent) const override;
    // These objects lay nothing out: always empty.
    QList<ZAVStructureObject *> createStructureObject(const QString &name, const QXmlAttributes &attributes,
                                                      ObjectSettings *settings, const QString &sessionId,
                                                      QObject *parent) override;
};
