/*
 * Converts between date-times and whole minutes from a common start, and holds the two zoom
 * factors beside them. Days and time of day are counted apart, in both directions, so a day is
 * 1440 minutes whatever the time zone's clock changes do. Setting a start or a zoom notifies
 * nobody; whoever changes them must lay out again.
 */
#include "zavtimetablescale.h"

#include <cmath>

class ZAVTimeTableScalePrivate
{
public:
    double zoomX = 1.0;
    double zoomY = 1.0;
    QDateTime start;
    QDateTime end;
};

namespace {

// Days times 1440 plus the whole minutes between the times of day; both parts truncate.
double minutesBetween(const QDateTime &from, const QDateTime &to)
{
    const qint64 days = from.date().daysTo(to.date());
    // Negative when the second time of day is earlier: 10:30 to 09:15 two days later is 2880 - 75
    // = 2805.
    const qint64 seconds = from.time().msecsTo(to.time()) / 1000;
    return static_cast<double>(days * 1440 + seconds / 60);
}

} // namespace

ZAVTimeTableScale::ZAVTimeTableScale() : d(new ZAVTimeTableScalePrivate) {}

ZAVTimeTableScale::~ZAVTimeTableScale() = default;

void ZAVTimeTableScale::multiplyZoomX(double factor)
{
    d->zoomX *= factor;
}

void ZAVTimeTableScale::multiplyZoomY(double factor)
{
    d->zoomY *= factor;
}

void ZAVTimeTableScale::resetZoom()
{
    d->zoomX = 1.0;
    d->zoomY = 1.0;
}

double ZAVTimeTableScale::zoomX() const
{
    return d->zoomX;
}

double ZAVTimeTableScale::zoomY() const
{
    return d->zoomY;
}

void ZAVTimeTableScale::setStart(const QDateTime &start)
{
    d->start = start;
}

void ZAVTimeTableScale::setEnd(const QDateTime &end)
{
    d->end = end;
}

QDateTime ZAVTimeTableScale::start() const
{
    return d->start;
}

QDateTime ZAVTimeTableScale::end() const
{
    return d->end;
}

double ZAVTimeTableScale::totalMinutes() const
{
    return minutesBetween(d->start, d->end);
}

double ZAVTimeTableScale::minutesFrom(const QDateTime &t) const
{
    return minutesBetween(d->start, t);
}

double ZAVTimeTableScale::minutesFrom(const QDate &date, const QTime &time) const
{
    // Both differences are 0 for an invalid date-time, so the result is 0, the start itself.
    if (!date.isValid())
        return minutesBetween(d->start, QDateTime());
    const qint64 days = d->start.date().daysTo(date);
    const qint64 seconds = d->start.time().msecsTo(time.isValid() ? time : QTime(0, 0)) / 1000;
    return static_cast<double>(days * 1440 + seconds / 60);
}

QDateTime ZAVTimeTableScale::dateTimeAt(double minutes) const
{
    const double whole = std::trunc(minutes);
    const qint64 days = static_cast<qint64>(std::trunc(whole / 1440.0));
    // fmod keeps the sign, so times before the start work too: -90 gives 0 days and -90 minutes.
    const qint64 rest = static_cast<qint64>(std::fmod(whole, 1440.0));
    return d->start.addDays(days).addSecs(rest * 60);
}
