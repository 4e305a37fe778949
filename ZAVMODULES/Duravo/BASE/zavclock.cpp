#include "zavclock.h"

#include <QElapsedTimer>
#include <QReadWriteLock>

#include <atomic>
#include <limits>

namespace {

struct ClockSources
{
    QReadWriteLock lock;
    ZAVClock::DateTimeSource dateTime;
    ZAVClock::MonotonicSource monotonic;
    // Set while a replacement date-time source is installed; the system clock is read without
    // taking the lock, which every logging thread would otherwise pass through.
    std::atomic<bool> hasDateTime{false};
};

ClockSources &sources()
{
    static ClockSources s;
    return s;
}

} // namespace

namespace {

// Asking the C library for local time stats the time-zone file on every call, which made it
// the most expensive step of a log line. The offset is looked up once a minute per thread
// instead; changes of daylight-saving time fall on whole minutes.
int localOffsetSeconds(qint64 utc)
{
    thread_local qint64 cachedMinute = std::numeric_limits<qint64>::min();
    thread_local int offsetSeconds = 0;
    const qint64 minute = utc / 60000;
    if (minute != cachedMinute) {
        offsetSeconds = QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc();
        cachedMinute = minute;
    }
    return offsetSeconds;
}

} // namespace

QDateTime ZAVClock::currentDateTime()
{
    ClockSources &s = sources();
    if (s.hasDateTime.load(std::memory_order_acquire)) {
        QReadLocker locker(&s.lock);
        if (s.dateTime)
            return s.dateTime();
    }
    const qint64 utc = QDateTime::currentMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(utc, Qt::OffsetFromUTC, localOffsetSeconds(utc));
}

qint64 ZAVClock::currentLocalMsecs()
{
    ClockSources &s = sources();
    if (s.hasDateTime.load(std::memory_order_acquire)) {
        QReadLocker locker(&s.lock);
        if (s.dateTime) {
            const QDateTime now = s.dateTime();
            // The wall-clock reading as it stands, in whatever time zone the source gives it.
            return QDateTime(now.date(), now.time(), Qt::UTC).toMSecsSinceEpoch();
        }
    }
    const qint64 utc = QDateTime::currentMSecsSinceEpoch();
    return utc + qint64(localOffsetSeconds(utc)) * 1000;
}

qint64 ZAVClock::monotonicMsecs()
{
    ClockSources &s = sources();
    {
        QReadLocker locker(&s.lock);
        if (s.monotonic)
            return s.monotonic();
    }
    static const QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.elapsed();
}

void ZAVClock::setDateTimeSource(DateTimeSource source)
{
    ClockSources &s = sources();
    QWriteLocker locker(&s.lock);
    s.hasDateTime.store(bool(source), std::memory_order_release);
    s.dateTime = std::move(source);
}

void ZAVClock::setMonotonicSource(MonotonicSource source)
{
    ClockSources &s = sources();
    QWriteLocker locker(&s.lock);
    s.monotonic = std::move(source);
}
