/*
 * Creates the embedded analytics widget for the one element name registered in the constructor,
 * and answers the plug-in queries from constants. createObject compares against the same spelling,
 * so both places must change together. Icon and logo are looked up by file names built from the
 * module name, so renaming the module also changes which pictures are requested.
 */
#include "tivanelobjectinterface.h"

#include "duravo.h"
#include "tivanel.h"
#include "zavversion.h"

TivanelObjectInterface::TivanelObjectInterface()
{
    mObjectNames.insert(QStringLiteral("View"));
}

TivanelObjectInterface::~TivanelObjectInterface() = default;

ZAVCommonObject *TivanelObjectInterface::createObject(const QString &name, const QXmlAttributes &, ObjectSettings *,
                                                      const QString &sessionId, QObject *parent) const
{
    if (name != QLatin1String("View"))
        return nullptr;
    auto *view = new Tivanel(qobject_cast<QWidget *>(parent));
    // The cast above gives null for a parent that is not a widget. QWidget::setParent accepts only
    // widgets, so the QObject version is named to link such a parent.
    if (parent && !view->parent())
        view->QObject::setParent(parent);
    view->setSessionID(sessionId);
    return view;
}

QList<ZAVStructureObject *> TivanelObjectInterface::createStructureObject(const QString &, const QXmlAttributes &,
                                                                          ObjectSettings *, const QString &, QObject *)
{
    return {};
}

QString TivanelObjectInterface::getPluginName()
{
    return QStringLiteral("QlikView Plugin");
}

QString TivanelObjectInterface::getModuleName()
{
    return QStringLiteral("Tivanel");
}

QString TivanelObjectInterface::getVersion()
{
    return ZAVVersion::text(QStringLiteral("1.6.10.24"));
}

QString TivanelObjectInterface::getFileVersion()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(1, 2, 10, QLatin1Char('0'))
        .arg(6, 2, 10, QLatin1Char('0'))
        .arg(10, 2, 10, QLatin1Char('0'))
        .arg(24, 2, 10, QLatin1Char('0'));
}

QString TivanelObjectInterface::getDescription()
{
    return QStringLiteral("QlikView Plugin");
}

QPixmap TivanelObjectInterface::getIcon()
{
    return GetDuravo()->createPixmap(getModuleName() + QStringLiteral("_icon.png"), QString());
}

QPixmap TivanelObjectInterface::getLogo()
{
    return GetDuravo()->createPixmap(getModuleName() + QStringLiteral("_logo.png"), QString());
}
