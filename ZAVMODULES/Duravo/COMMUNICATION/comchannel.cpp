/*
 * Keeps two process-wide atomics, the count of live channels and the default keep-alive limit,
 * beside each channel's own number, kind and level. Construction raises the count and takes the
 * result as the channel's number, destruction lowers it; both work without a lock from different
 * threads.
 */
#include "comchannel.h"

std::atomic<int> COMChannel::sLastInternalNumber{0};
std::atomic<int> COMChannel::sDefaultKeepAliveWaitLimit{0};

COMChannel::COMChannel(COMOptions options)
    : mInternalNumber(++sLastInternalNumber)
    , mOptions(options)
    , mInfoLevel(COMDataContainer::InfoDetail)
{
}

COMChannel::~COMChannel()
{
    --sLastInternalNumber;
}

int COMChannel::getInternalNumber() const
{
    return mInternalNumber;
}

COMChannel::COMOptions COMChannel::getCOMOptions() const
{
    return mOptions;
}

void COMChannel::setInfoLevel(COMDataContainer::InfoState level)
{
    mInfoLevel = level;
}

COMDataContainer::InfoState COMChannel::getInfoLevel() const
{
    return static_cast<COMDataContainer::InfoState>(mInfoLevel.load());
}

int COMChannel::lastInternalNumber()
{
    return sLastInternalNumber.load();
}

void COMChannel::setDefaultKeepAliveWaitLimit(int ms)
{
    sDefaultKeepAliveWaitLimit = ms;
}

int COMChannel::getDefaultKeepAliveWaitLimit()
{
    return sDefaultKeepAliveWaitLimit.load();
}
