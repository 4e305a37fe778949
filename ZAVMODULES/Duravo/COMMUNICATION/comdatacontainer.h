#pragma once
// The shared record behind every COMData handle, and the two enumerations that every channel
// signal carries. Channels never copy records: they share them, so a message that a receiver
// has already handed to its owner may still grow while the rest of the telegram arrives. The
// record therefore carries the one lock that every handle on it takes.

#include "duravo_export.h"

#include <QByteArray>
#include <QFlags>
#include <QMetaType>
#include <QMutex>
#include <QSharedData>
#include <QString>

#include <memory>

class QTemporaryFile;

class DURAVO_EXPORT COMDataContainer : public QSharedData
{
public:
    // Processing state of a message. Owners and peers' code compare the values as numbers, so
    // the numbers are the contract; the names only make this library's own code readable.
    enum DataState {
        DataNew = 0x1,
        DataHeaderStart = 0x2,
        DataHeaderEnd = 0x4,
        DataReceiving = 0x8,
        DataReceived = 0x10,
        DataUnpacking = 0x40,
        DataUnpacked = 0x100,
        DataComplete = 0x200,
        DataError = 0x400,
        DataKeepAlive = 0x800,
        DataReceiptError = 0x4000,
        DataTimeout = 0x8000,
        DataNoData = 0x10000,
        DataClosed = 0x20000
    };
    Q_DECLARE_FLAGS(DataStates, DataState)

    // Severity of a channel's information text; a channel emits a text only when its state is
    // not above the channel's information level.
    enum InfoState { InfoError = 1, InfoWarning = 2, InfoInformation = 3, InfoDetail = 4 };

    COMDataContainer();
    // Copies every field but the temporary file (the copy starts without one) and the lock.
    COMDataContainer(const COMDataContainer &other);
    COMDataContainer &operator=(const COMDataContainer &) = delete;
    ~COMDataContainer();

private:
    friend class COMData;

    mutable QMutex mMutex;
    QByteArray mData;
    std::unique_ptr<QTemporaryFile> mFile;
    DataStates mDataStates = DataNew;
    bool mZip = false;
    bool mReceipt = false;
    bool mLargeData = false;
    bool mInitialTelegram = false;
    int mTotalLength = 0;
    QString mMessage;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(COMDataContainer::DataStates)
Q_DECLARE_METATYPE(COMDataContainer::DataStates)
Q_DECLARE_METATYPE(COMDataContainer::InfoState)
