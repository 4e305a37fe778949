/*
 * Provides the plug-in used by the object parser tests: it creates one simple object class for two
 * element names and supplies no layouts. Objects and plug-in record what happened to them in
 * dynamic properties, which a test can read through QObject without knowing these classes.
 */
#include "gadgetplugin.h"

#include "duravo.h"

#include <QXmlAttributes>

GadgetObject::GadgetObject(QObject *parent) : QObject(parent) {}

void GadgetObject::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                      ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName == getNodeName())
        interpretXMLAttributes(attributes, settings, sessionId);
}

void GadgetObject::applyXMLCharacters(const QString &, const QString &characters, ObjectSettings *, const QString &)
{
    // A SAX reader may deliver one text in several pieces, so each is appended: "ab" then "cd"
    // gives "abcd". An unset property reads as an empty string.
    setProperty("text", property("text").toString() + characters);
}

bool GadgetObject::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

GadgetPlugin::GadgetPlugin()
{
    mObjectNames << QStringLiteral("Gadget") << QStringLiteral("Dial");
}

ZAVCommonObject *GadgetPlugin::createObject(const QString &name, const QXmlAttributes &, ObjectSettings *,
                                            const QString &sessionId, QObject *parent) const
{
    if (!checkObjectCreation(name))
        return nullptr;
    auto *object = new GadgetObject(parent);
    // Both element names share one class, so the requested name is kept here to tell them apart.
    object->setProperty("kind", name);
    object->setSessionID(sessionId);
    return object;
}

QList<ZAVStructureObject *> GadgetPlugin::createStructureObject(const QString &, const QXmlAttributes &,
                                                                ObjectSettings *, const QString &, QObject *)
{
    return {};
}

bool GadgetPlugin::init()
{
    // An unset property converts to 0, so the first call stores 1 and repeated calls become
    // visible.
    setProperty("initCount", property("initCount").toInt() + 1);
    if (getParams())
        setProperty("firm", getParams()->value(QStringLiteral("FIRM")));
    setProperty("hasConfig", getGlobalConfig() != nullptr);
    return true;
}

QString GadgetPlugin::getPluginName()
{
    return QStringLiteral("Gadget test plug-in");
}

QString GadgetPlugin::getModuleName()
{
    return QStringLiteral("Gadget");
}

QString GadgetPlugin::getVersion()
{
    return QStringLiteral("1.0");
}

QString GadgetPlugin::getFileVersion()
{
    // Each number is padded to two digits with zeros, giving 01.00.00.07.
    return QStringLiteral("%1.%2.%3.%4").arg(1, 2, 10, QLatin1Char('0')).arg(0, 2, 10, QLatin1Char('0'))
        .arg(0, 2, 10, QLatin1Char('0')).arg(7, 2, 10, QLatin1Char('0'));
}

QString GadgetPlugin::getDescription()
{
    return QStringLiteral("Elements for the object parser tests");
}

QPixmap GadgetPlugin::getIcon()
{
    return GetDuravo()->createPixmap(getModuleName() + QStringLiteral("_icon.png"), QString());
}

QPixmap GadgetPlugin::getLogo()
{
    return GetDuravo()->createPixmap(getModuleName() + QStringLiteral("_logo.png"), QString());
}
