#include "tlsdataloader.h"

#include "tlsdatastore.h"

TLSDataLoader::TLSDataLoader(TLSDataStore *store)
    : QObject(nullptr)
    , mStore(store)
{
}

TLSDataLoader::~TLSDataLoader() = default;

bool TLSDataLoader::loadPFISTAM()
{
    return false;
}

bool TLSDataLoader::loadTransportMeans()
{
    return false;
}

bool TLSDataLoader::loadPTMSUB()
{
    return false;
}

bool TLSDataLoader::loadPLOSTAM()
{
    return false;
}

bool TLSDataLoader::loadPQUSTAM()
{
    return false;
}

bool TLSDataLoader::loadPQUSUB()
{
    return false;
}

bool TLSDataLoader::loadPSCHLUE()
{
    return false;
}

bool TLSDataLoader::loadPTLSTRE()
{
    return false;
}

bool TLSDataLoader::loadPTLSUB()
{
    return false;
}

bool TLSDataLoader::loadPWPSTAM()
{
    return false;
}

bool TLSDataLoader::loadPWPSUB()
{
    return false;
}
