#pragma once
// Ends the process when its orderly end after a termination request does not come within a limit
// (the GUI thread blocked in a wait of its own): the logs are flushed, the exit code is 0. Work
// held against the end (ZAVEndGrace) moves the limit: up to the allowance each hold asks for, and
// a short time for the rest of the end after it.
//
// The request comes as a byte other than 0 on a socket or pipe, so that a signal handler can make
// it (write() is safe there); the watch counts from the moment it reads it. The object's end is
// the process's orderly end: it wakes the watch through the other end and joins its thread.

#include "duravo_export.h"

#include <QString>

#include <chrono>
#include <memory>

class DURAVO_EXPORT ZAVEndWatchdog
{
public:
    struct Limits
    {
        // From the request to the process's end, where no work is held.
        std::chrono::milliseconds end;
        // How often held work is looked at while the watch waits for it.
        std::chrono::milliseconds heldWorkPoll;
        // The rest of the end once the held work is done.
        std::chrono::milliseconds afterHeldWork;
    };

    // Watches requestFd for the request; wakeFd is written a 0 byte to when the object ends (the
    // other end of a socket pair whose first end is requestFd). Both stay the caller's. The log
    // lines go to module.
    ZAVEndWatchdog(int requestFd, int wakeFd, const QString &module, const Limits &limits);
    ~ZAVEndWatchdog();
    ZAVEndWatchdog(const ZAVEndWatchdog &) = delete;
    ZAVEndWatchdog &operator=(const ZAVEndWatchdog &) = delete;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
