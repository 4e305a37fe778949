#pragma once
// The GUI session's factory for screen elements without a namespace: every element name it knows
// becomes the matching widget (or non-widget object) with the session id and the session's base
// font, and the "layout" attribute of a container (or a table frame, or "rows" with "col")
// becomes the layout object of that container.
//
// The session registers one creator process-wide under the empty namespace
// (ObjectParser::addObjectCreateInterface(creator, "")); the registry keeps a plain pointer, so
// the creator lives as long as the process. Element names are matched exactly and
// case-sensitively. A name whose class this build does not have yet is still in the name set:
// its element logs "not available" once per process and builds nothing, so the screen still
// parses. A widget element whose parent object is no widget is built without a parent widget
// and dies with that parent object.

#include "zavwidgetparser_export.h"

#include "zavobjectcreateinterface.h"

class ZAVWIDGETPARSER_EXPORT GuiObjectCreator : public ZAVObjectCreateInterface
{
    Q_OBJECT

public:
    GuiObjectCreator();
    ~GuiObjectCreator() override;

    ZAVCommonObject *createObject(const QString &name, const QXmlAttributes &attributes, ObjectSettings *settings,
                                  const QString &sessionId, QObject *parent) const override;
    QList<ZAVStructureObject *> createStructureObject(const QString &name, const QXmlAttributes &attributes,
                                                      ObjectSettings *settings, const QString &sessionId,
                                                      QObject *parent) override;

private:
    void registerNodeNames();
};
