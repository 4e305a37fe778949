#pragma once
// The plain base of every channel: host channel, listen server, service-request channel, data
// channel and the local-socket channels. It gives each channel its number for the texts
// ("Nr. %1"), its kind and the information level that filters its texts.

#include "comdatacontainer.h"
#include "duravo_export.h"

#include <QFlags>

#include <atomic>

class DURAVO_EXPORT COMChannel
{
public:
    // The kind of a channel. A channel holds exactly one value and code compares it as a value.
    enum COMOption {
        MultiServer = 0x1,
        ListenServer = 0x2,
        ServiceRequest = 0x3,
        LocalServer = 0xa,
        LocalClient = 0xb,
        DataChannel = 0xc
    };
    Q_DECLARE_FLAGS(COMOptions, COMOption)

    explicit COMChannel(COMOptions options = COMOptions());
    virtual ~COMChannel();
    COMChannel(const COMChannel &) = delete;
    COMChannel &operator=(const COMChannel &) = delete;

    // The count of live channels when this one was made: numbers come back after channels end.
    int getInternalNumber() const;
    COMOptions getCOMOptions() const;
    void setInfoLevel(COMDataContainer::InfoState level);
    COMDataContainer::InfoState getInfoLevel() const;

    // Number of channel objects alive in the process.
    static int lastInternalNumber();

    // How long keep-alives may stretch a synchronous wait on the framed channels (data channel,
    // local IPC) that set no limit of their own; 0 or below: ten times the transfer time-out.
    // Programs set it from the operator settings of the global settings file.
    static void setDefaultKeepAliveWaitLimit(int ms);
    static int getDefaultKeepAliveWaitLimit();

private:
    const int mInternalNumber;
    const COMOptions mOptions;
    std::atomic<int> mInfoLevel;

    static std::atomic<int> sLastInternalNumber;
    static std::atomic<int> sDefaultKeepAliveWaitLimit;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(COMChannel::COMOptions)
