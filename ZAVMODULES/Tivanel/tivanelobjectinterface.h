/*
 * Joins two roles in one object: a factory that builds elements by name, and a plug-in that
 * reports its names, version and pictures. Q_INTERFACES lets qobject_cast find the plug-in role.
 */
#pragma once
// The object plug-in of the analytics element: creates "Tivanel:View" for the object parser.
// One instance per process, made by the library's plug-in entry.

#include "tivanel_export.h"
#include "zavobjectcreateinterface.h"
#include "zavobjectplugininterface.h"

class TIVANEL_EXPORT TivanelObjectInterface : public ZAVObjectCreateInterface, public ZAVObjectPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAVObjectPluginInterface_iid)
    Q_INTERFACES(ZAVObjectPluginInterface)
public:
    TivanelObjectInterface();
    ~TivanelObjectInterface() override;

    // Gives null for a name other than "View"; attributes and settings are not used. With a null
    // parent the caller owns the new view.
    ZAVCommonObject *createObject(const QString &name, const QXmlAttributes &attributes, ObjectSettings *settings,
                                  const QString &sessionId, QObject *parent) const override;
    // The result is an empty list whatever the arguments.
    QList<ZAVStructureObject *> createStructureObject(const QString &name, const QXmlAttributes &attributes,
                                                      ObjectSettings *settings, const QString &sessionId,
                                                      QObject *parent) override;

    QString getPluginName() override;
    QString getModuleName() override;
    QString getVersion() override;
    QString getFileVersion() override;
    QString getDescription() override;
    QPixmap getIcon() override;
    QPixmap getLogo() override;
};
