#include "zavclock.h"

#include <QElapsedTimer>
#include <QReadWriteLock>

#include <limits>

namespace {

struct ClockSources
{
    QReadWriteLock lock;
    ZAVClock::DateTimeSource dateTime;
    ZAVClock::MonotonicSource monotonic;
};

ClockSources &sources()
{
    static ClockSources s;
    return s;
}

} // namespace

QDateTime ZAVClock::currentDateTime()
{
    {
        ClockSources &s = sources();
        QReadLocker locker(&s.lock);
        if (s.dateTime)
            return s.dateTime();
    }
    // Asking the C library for local time stats the time-zone file on every call, which made
    // it the most expensive step of a log line. The offset is looked up once a minute per
    // thread instead; changes of daylight-saving time fall on whole minutes.
    thread_local qint64 cachedMinute = std::numeric_limits<qint64>::min();
    thread_local int offsetSeconds = 0;
    const qint64 utc = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = utc / 60000;
    if (minute != cachedMinute) {
        offsetSeconds = QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc();
        cachedMinute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(utc, Qt::OffsetFromUTC, offsetSeconds);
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
    s.dateTime = std::move(source);
}

void ZAVClock::setMonotonicSource(MonotonicSource source)
{
    ClockSources &s = sources();
    QWriteLocker locker(&s.lock);
    s.monotonic = std::move(source);
}
