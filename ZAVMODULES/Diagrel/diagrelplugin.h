#pragma once
// The object plug-in of the namespace "DIAGREL": creates the chart widget, the chart editor and
// the series elements of a screen, and describes the plug-in to the loader. It keeps no state
// besides its set of element names and owns none of the objects it creates.

#include "zavobjectcreateinterface.h"
#include "zavobjectplugininterface.h"

#include <QObject>

class DiagrelPlugin : public ZAVObjectCreateInterface, public ZAVObjectPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAVObjectPluginInterface_iid)
    Q_INTERFACES(ZAVObjectPluginInterface)

public:
    DiagrelPlugin();
    ~DiagrelPlugin() override;

    // Element names are compared ignoring letter case here (unlike checkObjectCreation); an
    // unknown name gives null.
    ZAVCommonObject *createObject(const QString &name, const QXmlAttributes &attributes, ObjectSettings *settings,
                                  const QString &sessionId, QObject *parent) const override;
    // The namespace has no layout elements.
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
