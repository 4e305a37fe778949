/*
 * Destroying an object outdates whatever was derived from the structure; a refusal text is handed
 * out once.
 */
#include "tlsobject.h"

TLSObject::TLSObject(TLSObject *parent)
    : mParent(parent)
{
}

std::atomic<quint64> TLSObject::sStructureRevision{0};

TLSObject::~TLSObject()
{
    // Copies count too when destroyed.
    structureChanged();
}

bool TLSObject::removeChild(const QString &)
{
    return true;
}

QString TLSObject::takeErrorMessage()
{
    QString text;
    text.swap(mErrorMessage);
    return text;
}
