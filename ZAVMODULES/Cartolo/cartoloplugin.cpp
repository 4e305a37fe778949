/*
 * Creates map elements for the host's object parser and describes the module to it. The
 * constructor registers the name that createObject() later accepts. The icon and logo file names
 * are built from getModuleName().
 */
#include "cartoloplugin.h"

#include "cartolo.h"
#include "duravo.h"
#include "zavversion.h"

CartoloPlugin::CartoloPlugin()
{
    MapKit::initResources();
    mObjectNames.insert(QStringLiteral("Cartolo"));
}

CartoloPlugin::~CartoloPlugin() = default;

// Returns null for a name other than "Cartolo". Each accepted call makes a new map, which belongs
// to the parent if it has one.
ZAVCommonObject *CartoloPlugin::createObject(const QString &name, const QXmlAttributes &, ObjectSettings *settings,
                                             const QString &sessionId, QObject *parent) const
{
    if (name != QLatin1String("Cartolo"))
        return nullptr;
    // The cast gives null for a parent that is not a widget.
    auto *map = new Cartolo(qobject_cast<QWidget *>(parent));
    if (parent && !map->parent())
        map->QObject::setParent(parent);
    // Without settings the session ID passed in is ignored and the fixed one is used.
    map->setSessionID(settings ? sessionId : QStringLiteral("Cartolo"));
    return map;
}

QList<ZAVStructureObject *> CartoloPlugin::createStructureObject(const QString &, const QXmlAttributes &,
                                                                 ObjectSettings *, const QString &, QObject *)
{
    return {};
}

QString CartoloPlugin::getPluginName()
{
    return QStringLiteral("Cartolo Plugin");
}

QString CartoloPlugin::getModuleName()
{
    return QStringLiteral("Cartolo");
}

QString CartoloPlugin::getVersion()
{
    return ZAVVersion::text(QStringLiteral("1.6.10.24"));
}

QString CartoloPlugin::getFileVersion()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(1, 2, 10, QLatin1Char('0'))
        .arg(6, 2, 10, QLatin1Char('0'))
        .arg(10, 2, 10, QLatin1Char('0'))
        .arg(24, 2, 10, QLatin1Char('0'));
}

QString CartoloPlugin::getDescription()
{
    return QStringLiteral("Cartolo Plugin");
}

QPixmap CartoloPlugin::getIcon()
{
    return GetDuravo()->createPixmap(getModuleName() + QStringLiteral("_icon.png"), QString());
}

QPixmap CartoloPlugin::getLogo()
{
    return GetDuravo()->createPixmap(getModuleName() + QStringLiteral("_logo.png"), QString());
}
