/*
 * Construction and destruction are defined here, where QTemporaryFile is a complete type, and
 * copying locks the source record.
 */
#include "comdatacontainer.h"

#include <QTemporaryFile>

COMDataContainer::COMDataContainer() = default;

COMDataContainer::COMDataContainer(const COMDataContainer &other)
    : QSharedData()
{
    QMutexLocker locker(&other.mMutex);
    mData = other.mData;
    mDataStates = other.mDataStates;
    mZip = other.mZip;
    mReceipt = other.mReceipt;
    mLargeData = other.mLargeData;
    mInitialTelegram = other.mInitialTelegram;
    mTotalLength = other.mTotalLength;
    mMessage = other.mMessage;
    // The copy gets a file object of its own, with none of the source's content.
    if (mLargeData)
        mFile = std::make_unique<QTemporaryFile>();
}

COMDataContainer::~COMDataContainer() = default;
