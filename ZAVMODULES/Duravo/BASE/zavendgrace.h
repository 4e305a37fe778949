#pragma once
// Work that the end of the process must not cut in two. A piece of work whose parts belong
// together (old rows deleted on the host and written anew) holds a ZAVEndGrace::Hold while it
// runs, naming itself and how much longer it may still take; it renews that allowance as it gets
// on. A program that ends the process at a limit after a termination request (the plug-in
// loader's watchdog) asks pending() and waits for the holds, each at most up to its allowance,
// before it ends the process. Holds may be taken, renewed and released from any thread.

#include "duravo_export.h"

#include <QString>

#include <chrono>

class DURAVO_EXPORT ZAVEndGrace
{
public:
    using Clock = std::chrono::steady_clock;

    class DURAVO_EXPORT Hold
    {
    public:
        // The work named by what may take up to allowance from now.
        Hold(const QString &what, std::chrono::milliseconds allowance);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

        // The work has got on: it may take up to allowance from now (shorter or longer than before).
        void renew(std::chrono::milliseconds allowance);

    private:
        quint64 mId;
    };

    struct Pending
    {
        bool held = false;
        // The latest end any hold asked for, and the work that asked for it.
        Clock::time_point until;
        QString what;
        // Changes with every hold taken, renewed or released.
        quint64 generation = 0;
    };

    // The holds in place now.
    static Pending pending();
    // For a log line: the work held and how long it may still take ("... (at most N ms more)");
    // empty when nothing is held.
    static QString describe(const Pending &pending);
};
