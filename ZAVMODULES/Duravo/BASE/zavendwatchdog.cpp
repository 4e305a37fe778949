/*
 * Runs a thread that blocks on a request byte, then allows the process a limited time to end
 * before calling _exit. The destructor cancels this at either stage: its flag and notification end
 * the timed waits, its 0 byte ends the read. Work held through ZAVEndGrace stretches the limit
 * until it is released or its deadline passes.
 */
#include "zavendwatchdog.h"

#include "logmodule.h"
#include "zavendgrace.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

struct ZAVEndWatchdog::Private
{
    int requestFd = -1;
    int wakeFd = -1;
    QString module;
    Limits limits;
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    std::thread thread;

    void watch()
    {
        char byte = 0;
        if (::read(requestFd, &byte, 1) != 1 || byte == 0)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        if (condition.wait_for(lock, limits.end, [this] { return done; }))
            return;
        if (waitForHeldWork(lock))
            return;
        ZAVLOG(ERROR, module) << "The plug-in did not end within the limit after the termination request; the process "
                                 "ends now.";
        LogModule::deInit(true);
        // _exit skips the stdio flush of a normal exit, so it is done here.
        std::fflush(nullptr);
        ::_exit(0);
    }

    // True when the process ended orderly while the watch waited for held work.
    bool waitForHeldWork(std::unique_lock<std::mutex> &lock)
    {
        bool waited = false;
        quint64 told = 0;
        ZAVEndGrace::Pending pending;
        for (;;) {
            pending = ZAVEndGrace::pending();
            const auto now = ZAVEndGrace::Clock::now();
            if (!pending.held || pending.until <= now)
                break;
            // Taking a hold raises the generation to at least 1, so the first is logged; later
            // polls log only after a change.
            if (pending.generation != told) {
                told = pending.generation;
                ZAVLOG(WARNING, module) << "The end waits for work that must not be cut: " << ZAVEndGrace::describe(pending)
                                        << '.';
            }
            waited = true;
            // With 250 ms left and a poll of 100 ms it wakes after about 100, 200 and 250 ms, so a
            // release or renewal is noticed early.
            if (condition.wait_until(lock, std::min(pending.until, now + limits.heldWorkPoll), [this] { return done; }))
                return true;
        }
        if (!waited)
            return false;
        if (pending.held)
            ZAVLOG(ERROR, module) << "The work the end waited for took longer than it asked for: " << pending.what;
        else
            ZAVLOG(INFO, module) << "The work the end waited for is done.";
        return condition.wait_for(lock, limits.afterHeldWork, [this] { return done; });
    }
};

ZAVEndWatchdog::ZAVEndWatchdog(int requestFd, int wakeFd, const QString &module, const Limits &limits)
    : d(std::make_unique<Private>())
{
    d->requestFd = requestFd;
    d->wakeFd = wakeFd;
    d->module = module;
    d->limits = limits;
    // Started last, because watch() reads these fields without a lock.
    d->thread = std::thread([this] { d->watch(); });
}

ZAVEndWatchdog::~ZAVEndWatchdog()
{
    {
        // Without the mutex the watch could test done, miss the notification and sleep out its
        // wait.
        std::lock_guard<std::mutex> lock(d->mutex);
        d->done = true;
    }
    d->condition.notify_all();
    const char byte = 0;
    const ssize_t written = ::write(d->wakeFd, &byte, 1);
    (void)written;
    d->thread.join();
}
