/*
 * Gives each constructed order the next id from an atomic counter starting at 1; temporary orders
 * use up ids too, and a copy keeps its source's id.
 */
#include "updorder.h"

#include <atomic>

namespace {
std::atomic<int> sNextOrderId{1};
}

UPDOrder::UPDOrder()
    : orderId(sNextOrderId.fetch_add(1))
{
}

UPDOrder::UPDOrder(const QString &componentName, const QString &currentVersion, const QString &displayName,
                   const QString &componentPath)
    : orderType(12)
    , componentName(componentName)
    , platform(QStringLiteral("win32-msvc2010_RELEASE"))
    , displayName(displayName)
    , currentVersion(currentVersion)
    , componentPath(componentPath)
    , orderId(sNextOrderId.fetch_add(1))
{
}
