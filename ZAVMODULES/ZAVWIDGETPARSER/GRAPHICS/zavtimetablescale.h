#pragma once
// The time axis of a time table and its zoom factors, shared by the board's scene, its bars, the
// view and the time header. Scene x is minutes after start(); the zoom factors are what the view
// applies as its transform, so that texts and markers can convert scene units to device pixels.

#include "zavwidgetparser_export.h"

#include <QDateTime>

#include <memory>

class ZAVTimeTableScalePrivate;

class ZAVWIDGETPARSER_EXPORT ZAVTimeTableScale
{
public:
    ZAVTimeTableScale();
    ~ZAVTimeTableScale();
    ZAVTimeTableScale(const ZAVTimeTableScale &) = delete;
    ZAVTimeTableScale &operator=(const ZAVTimeTableScale &) = delete;

    void multiplyZoomX(double factor);
    void multiplyZoomY(double factor);
    void resetZoom();
    double zoomX() const;
    double zoomY() const;

    void setStart(const QDateTime &start);
    void setEnd(const QDateTime &end);
    QDateTime start() const;
    QDateTime end() const;

    // Whole minutes from start to end; seconds below a minute are dropped.
    double totalMinutes() const;
    // Whole minutes from start to t: the scene x of t.
    double minutesFrom(const QDateTime &t) const;
    // The same for a date and a time of day (an invalid time counts as midnight, an invalid date
    // as no date-time), without building a date-time: computing a local date-time asks the time
    // zone, which costs more than the whole layout of a bar.
    double minutesFrom(const QDate &date, const QTime &time) const;
    // The date-time at scene x = minutes (whole minutes, toward zero).
    QDateTime dateTimeAt(double minutes) const;

private:
    const std::unique_ptr<ZAVTimeTableScalePrivate> d;
};
