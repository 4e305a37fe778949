#pragma once
// The clock the shared library reads for time stamps and stopwatches. Production code always
// gets the system clock; tests swap in a source of their own so that file names, line times
// and elapsed milliseconds become deterministic.

#include "duravo_export.h"

#include <QDateTime>

#include <functional>

class DURAVO_EXPORT ZAVClock
{
public:
    using DateTimeSource = std::function<QDateTime()>;
    using MonotonicSource = std::function<qint64()>;

    // Local date and time now (as a fixed offset from UTC, so that reading it stays cheap).
    static QDateTime currentDateTime();
    // The same moment as the local wall-clock reading in milliseconds since 1970-01-01 00:00
    // (UTC plus the local offset): what a log time stamp needs, without building a QDateTime.
    static qint64 currentLocalMsecs();
    // Milliseconds of a steady clock with an arbitrary origin.
    static qint64 monotonicMsecs();

    // Replace the sources; an empty function restores the system clock.
    static void setDateTimeSource(DateTimeSource source);
    static void setMonotonicSource(MonotonicSource source);
};
