/*
 * Creates the cache without a parent, so the destructor here has to see to its deletion.
 */
#include "zavdataitemcacheinterface.h"

#include "zavdataitemcache.h"

ZAVDataItemCacheInterface::ZAVDataItemCacheInterface()
    : mCache(new ZAVDataItemCache)
{
}

ZAVDataItemCacheInterface::~ZAVDataItemCacheInterface()
{
    mCache->deleteLater();
}

ZAVDataItemCache *ZAVDataItemCacheInterface::getDataItemCache() const
{
    return mCache;
}
