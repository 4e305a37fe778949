#include "zavclock.h"

#include <QElapsedTimer>
#include <QReadWriteLock>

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
    ClockSources &s = sources();
    QReadLocker locker(&s.lock);
    return s.dateTime ? s.dateTime() : QDateTime::currentDateTime();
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
