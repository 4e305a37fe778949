#pragma once
// How long a reading that must end "at once" may take, bounded by processor time: what other
// processes of a loaded machine take from the test's threads does not count, and a reading is
// never faster than its work.

#include <QElapsedTimer>
#include <QString>

#include <time.h>

namespace ZavTest {

// How long a reply that is refused "at once" may take to read, in milliseconds. In a build with
// the address sanitizer every allocation records its stack (the slow unwinder the sanitizer
// tests run with), which makes reading such a reply about ten times slower; a reader that fails
// to stop early takes far longer still.
constexpr int atOnceMs()
{
#if defined(__SANITIZE_ADDRESS__)
    return 10000;
#else
    return 1000;
#endif
}

// Times a reading that must end "at once" by the processor time of the whole process (every
// thread: a channel's reader and a host simulator on a thread of its own included), which a
// loaded machine hardly stretches. The clock has ten times the room: it still shows a reading
// that hangs or waits for a long time-out instead of ending, while the share of a processor that a
// loaded machine leaves a test (a fifth of one at a load of 40 on eight cores) does not take it
// there. The clock alone failed on busy machines (1.4 s for a reading of 0.3 s, over 5 s for one of
// 1.3 s).
class AtOnceTimer
{
public:
    AtOnceTimer() { start(); }
    void start()
    {
        mCpuStart = cpuMs();
        mClock.start();
    }
    qint64 cpuElapsed() const { return cpuMs() - mCpuStart; }
    qint64 clockElapsed() const { return mClock.elapsed(); }
    // Within the time of so many readings.
    bool within(int readings = 1) const
    {
        return cpuElapsed() < qint64(atOnceMs()) * readings && clockElapsed() < 10 * qint64(atOnceMs()) * readings;
    }
    QString said() const
    {
        return QStringLiteral("%1 ms of processor time, %2 ms on the clock").arg(cpuElapsed()).arg(clockElapsed());
    }

private:
    static qint64 cpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    qint64 mCpuStart = 0;
    QElapsedTimer mClock;
};

} // namespace ZavTest
