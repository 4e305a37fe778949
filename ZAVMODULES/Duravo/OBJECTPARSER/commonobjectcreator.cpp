/*
 * Turns an element name into a new protocol or data object by comparing it with a fixed chain of
 * names. The constructor lists the same names in mObjectNames, so a name added or removed in one
 * place has to change in the other too. Creation depends on the name, the parent and the session
 * id; attributes and settings are ignored.
 */
#include "commonobjectcreator.h"

#include "zavcombreakmessage.h"
#include "zavcomcontrol.h"
#include "zavdatacontainer.h"
#include "zavparameter.h"
#include "zavsubservice.h"
#include "zavtreecontainer.h"

// QXmlAttributes in the signatures below is deprecated in Qt 5.15; the pop at the end must stay
// paired with this push.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

CommonObjectCreator::CommonObjectCreator(QObject *parent) : ZAVObjectCreateInterface(parent)
{
    mObjectNames << QStringLiteral("BreakMessage") << QStringLiteral("Param") << QStringLiteral("DataContainer")
                 << QStringLiteral("SubService") << QStringLiteral("SubDisplay") << QStringLiteral("Control")
                 << QStringLiteral("TreeContainer");
}

CommonObjectCreator::~CommonObjectCreator() = default;

ZAVCommonObject *CommonObjectCreator::createObject(const QString &name, const QXmlAttributes &attributes,
                                                   ObjectSettings *settings, const QString &sessionId,
                                                   QObject *parent) const
{
    Q_UNUSED(attributes)
    Q_UNUSED(settings)
    ZAVCommonObject *object = nullptr;
    // The match is exact and case-sensitive: "Param" gives a ZAVParameter, while "param" passes
    // every branch and leaves object null.
    if (name == QLatin1String("BreakMessage"))
        object = new ZAVCOMBreakMessage(parent);
    else if (name == QLatin1String("Control"))
        object = new ZAVCOMControl(parent);
    else if (name == QLatin1String("SubService") || name == QLatin1String("SubDisplay"))
        object = new ZAVSubService(parent);
    else if (name == QLatin1String("DataContainer"))
        object = new ZAVDataContainer(parent);
    else if (name == QLatin1String("TreeContainer"))
        object = new ZAVTreeContainer(parent);
    else if (name == QLatin1String("Param"))
        object = new ZAVParameter(parent);
    // The session id is set here for all kinds, so a new branch only has to create its object.
    if (object)
        object->setSessionID(sessionId);
    return object;
}

QList<ZAVStructureObject *> CommonObjectCreator::createStructureObject(const QString &name,
                                                                       const QXmlAttributes &attributes,
                                                                       ObjectSettings *settings,
                                                                       const QString &sessionId, QObject *parent)
{
    Q_UNUSED(name)
    Q_UNUSED(attributes)
    Q_UNUSED(settings)
    Q_UNUSED(sessionId)
    Q_UNUSED(parent)
    return {};
}

QT_WARNING_POP
