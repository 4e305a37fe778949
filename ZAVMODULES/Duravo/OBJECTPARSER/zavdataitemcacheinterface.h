#pragma once
// The mix-in through which a table widget owns its ZAVDataItemCache. The cache goes through the
// event loop when the owner goes, so a queued call that still refers to it stays valid.

#include "duravo_export.h"

class ZAVDataItemCache;

class DURAVO_EXPORT ZAVDataItemCacheInterface
{
public:
    ZAVDataItemCacheInterface();
    ~ZAVDataItemCacheInterface();
    // Each owner schedules the deletion of its own cache; copies would share it.
    ZAVDataItemCacheInterface(const ZAVDataItemCacheInterface &) = delete;
    ZAVDataItemCacheInterface &operator=(const ZAVDataItemCacheInterface &) = delete;

    ZAVDataItemCache *getDataItemCache() const;

private:
    ZAVDataItemCache *const mCache;
};
