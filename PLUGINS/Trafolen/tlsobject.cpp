#include "tlsobject.h"

TLSObject::TLSObject(TLSObject *parent)
    : mParent(parent)
{
}

TLSObject::~TLSObject() = default;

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
