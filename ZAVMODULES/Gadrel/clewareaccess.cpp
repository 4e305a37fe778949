/*
 * Chooses the access object for Cleware devices and supplies the hidapi back end, which counts the
 * devices on the bus but offers none for use. openCleware keeps the count in mSeen, and remark
 * turns it into a log text, so it has to be called afterwards.
 */
#include "clewareaccess.h"

#include <QMutex>
#include <QMutexLocker>

#include <hidapi.h>

namespace {

QMutex gFactoryMutex;
ClewareAccess::Factory &factory()
{
    static ClewareAccess::Factory f;
    return f;
}

} // namespace

ClewareAccess::~ClewareAccess() = default;

QString ClewareAccess::remark() const
{
    return QString();
}

ClewareAccess *ClewareAccess::create()
{
    // The factory runs with the mutex held, so it must not call create or setFactory itself:
    // QMutex is not recursive by default and would deadlock.
    QMutexLocker lock(&gFactoryMutex);
    if (factory())
        return factory()();
    return new HidClewareAccess;
}

void ClewareAccess::setFactory(Factory f)
{
    QMutexLocker lock(&gFactoryMutex);
    factory() = std::move(f);
}

int HidClewareAccess::openCleware()
{
    mSeen = 0;
    if (hid_init() != 0)
        return 0;
    // Product ID 0 matches every product of the vendor.
    hid_device_info *devices = hid_enumerate(VendorId, 0);
    for (hid_device_info *d = devices; d; d = d->next)
        ++mSeen;
    hid_free_enumeration(devices);
    return 0;
}

bool HidClewareAccess::isAmpel(int)
{
    return false;
}

int HidClewareAccess::getUsbType(int)
{
    return 0;
}

bool HidClewareAccess::getMultiSwitch(int, unsigned long *, unsigned long *, int)
{
    return false;
}

bool HidClewareAccess::setMultiSwitch(int, unsigned long)
{
    return false;
}

void HidClewareAccess::closeCleware()
{
    hid_exit();
}

QString HidClewareAccess::remark() const
{
    if (mSeen == 0)
        return QString();
    return QStringLiteral("%1 Cleware USB device(s) present, but this build cannot drive them yet.").arg(mSeen);
}
