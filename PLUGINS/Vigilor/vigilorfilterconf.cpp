/*
 * Stores the parts of a trace filter and works out its time range on request. Apart from
 * getTimeRange(), setSinceMinutes() and toString(), the methods just read or write one field.
 */
#include "vigilorfilterconf.h"

#include "zavclock.h"

// A relative range is computed from the clock at each call, so it moves along: 90 minutes asked
// for at 14:00:00 gives 5400 seconds back, 12:30:00 to 14:00:00. The minutes are widened to 64
// bits before multiplying, as the product would overflow an int above 35791394 minutes.
QPair<QDateTime, QDateTime> VigilorFilterConf::getTimeRange() const
{
    if (mSinceMinutes != 0) {
        const QDateTime to = ZAVClock::currentDateTime();
        return qMakePair(to.addSecs(-qint64(mSinceMinutes) * 60), to);
    }
    return qMakePair(mFrom, mTo);
}

QString VigilorFilterConf::getFilterText() const
{
    return mFilterText;
}

int VigilorFilterConf::getLogLevels() const
{
    return mLevels;
}

bool VigilorFilterConf::isNow() const
{
    return mNow;
}

void VigilorFilterConf::setNow(bool now)
{
    mNow = now;
}

int VigilorFilterConf::getSinceMinutes() const
{
    return mSinceMinutes;
}

bool VigilorFilterConf::setSinceMinutes(int minutes)
{
    // Zero is accepted and switches getTimeRange() back to the stored dates.
    if (minutes < 0)
        return false;
    mSinceMinutes = minutes;
    return true;
}

void VigilorFilterConf::setFrom(const QDateTime &from)
{
    mFrom = from;
}

void VigilorFilterConf::setTo(const QDateTime &to)
{
    mTo = to;
}

void VigilorFilterConf::setFilterText(const QString &text)
{
    mFilterText = text;
}

void VigilorFilterConf::setLogLevels(int levels)
{
    mLevels = levels;
}

QString VigilorFilterConf::toString() const
{
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    // The arguments are filled in by one multi-argument arg() call, so a "%1" inside the filter
    // text is printed as it is and not replaced again. The dates shown are the stored ones, even
    // when a relative range is set.
    return QStringLiteral("Loglevel: %1\nFrom: %2\nTo: %3\nFilterText: %4\nSince: %5\nNow %6")
        .arg(QString::number(mLevels), mFrom.toString(format), mTo.toString(format), mFilterText,
             QString::number(mSinceMinutes), mNow ? QStringLiteral("true") : QStringLiteral("false"));
}
