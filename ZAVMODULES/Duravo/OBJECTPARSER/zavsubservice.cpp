/*
 * Collects return data by passing the request to its child objects and combining their answers;
 * the XML hooks are empty, so attributes and text leave no state here.
 */
#include "zavsubservice.h"

ZAVSubService::ZAVSubService(QObject *parent) : QObject(parent) {}

ZAVSubService::~ZAVSubService() = default;

void ZAVSubService::applyXMLAttributes(const QString &, const QXmlAttributes &, ObjectSettings *, const QString &) {}

void ZAVSubService::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVSubService::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                     QString sessionId, QObject *requester)
{
    bool result = true;
    const QObjectList list = children();
    for (QObject *child : list) {
        // Children that are no screen objects are skipped without affecting the result. With no
        // children at all the result is true.
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child)) {
            if (!object->appendObjectData(node, flag, errors, settings, sessionId, requester))
                result = false;
        }
    }
    return result;
}

void ZAVSubService::finishElement(const QString &, ObjectSettings *, const QString &) {}
