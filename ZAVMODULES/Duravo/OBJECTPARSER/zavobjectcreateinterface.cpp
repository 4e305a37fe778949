/*
 * Keeps the set of element names behind the creator lookup; until a subclass fills it, every name
 * is refused.
 */
#include "zavobjectcreateinterface.h"

ZAVObjectCreateInterface::ZAVObjectCreateInterface(QObject *parent) : QObject(parent) {}

ZAVObjectCreateInterface::~ZAVObjectCreateInterface() = default;

bool ZAVObjectCreateInterface::checkObjectCreation(const QString &name) const
{
    return mObjectNames.contains(name);
}

QSet<QString> ZAVObjectCreateInterface::getObjectNames() const
{
    return mObjectNames;
}
