/*
 * Declares a parsed object and the Qt plug-in that builds it. GadgetPlugin has two sides: the
 * plug-in interface, through which it is loaded, initialised and described, and the create
 * interface, which turns an element name and its attributes into an object. A GadgetObject in turn
 * takes the attributes and characters of its element and is later asked to append its data to a
 * DOM node.
 */
#pragma once
// Object plug-in of the parser tests: serves the prefix "Gadget" with the elements "Gadget" and
// "Dial" and records what the parser handed it, so the tests can see loading and init.

#include "zavcommonobject.h"
#include "zavobjectcreateinterface.h"
#include "zavobjectplugininterface.h"

#include <QObject>

// QObject has to stay the first base, because moc expects the QObject side of a class with several
// bases in front.
class GadgetObject : public QObject, public ZAVCommonObject
{
    Q_OBJECT

public:
    explicit GadgetObject(QObject *parent);

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
};

// The first base has to be the one that brings in QObject, as moc demands. Q_INTERFACES is what
// lets qobject_cast find the plug-in interface on a loaded instance.
class GadgetPlugin : public ZAVObjectCreateInterface, public ZAVObjectPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAVObjectPluginInterface_iid)
    Q_INTERFACES(ZAVObjectPluginInterface)

public:
    GadgetPlugin();

    ZAVCommonObject *createObject(const QString &name, const QXmlAttributes &attributes, ObjectSettings *settings,
                                  const QString &sessionId, QObject *parent) const override;
    QList<ZAVStructureObject *> createStructureObject(const QString &name, const QXmlAttributes &attributes,
                                                      ObjectSettings *settings, const QString &sessionId,
                                                      QObject *parent) override;

    bool init() override;
    QString getPluginName() override;
    QString getModuleName() override;
    QString getVersion() override;
    QString getFileVersion() override;
    QString getDescription() override;
    QPixmap getIcon() override;
    QPixmap getLogo() override;
};
