/*
 * Joins two roles in one object: a factory for elements and a source of the names, versions and
 * pictures that describe the module. The host reaches the descriptive part through the Qt plug-in
 * interface declared in the macros, while createObject() does the real work and
 * createStructureObject() has nothing to offer.
 */
#pragma once
// The map's object plug-in: creates the element "Cartolo:Cartolo" for the object parser. One
// instance per process, made by the library's plug-in entry.

#include "zavobjectcreateinterface.h"
#include "zavobjectplugininterface.h"

class CartoloPlugin : public ZAVObjectCreateInterface, public ZAVObjectPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAVObjectPluginInterface_iid)
    Q_INTERFACES(ZAVObjectPluginInterface)
public:
    CartoloPlugin();
    ~CartoloPlugin() override;

    // Const because the plug-in keeps no record of the maps it makes.
    ZAVCommonObject *createObject(const QString &name, const QXmlAttributes &attributes, ObjectSettings *settings,
                                  const QString &sessionId, QObject *parent) const override;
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
