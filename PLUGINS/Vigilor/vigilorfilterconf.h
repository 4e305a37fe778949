#pragma once
// A trace filter of the system monitor: the log levels, the time range (fixed, the last minutes
// up to now, or open towards the present) and the text the trace entries must contain. The filter
// dialog edits it; the navigation dock and the trace view turn it into request parameters.

#include <QDateTime>
#include <QPair>
#include <QString>

class VigilorFilterConf
{
public:
    enum Level { Notice = 1, Fatal = 2, Error = 4, Warning = 8, Information = 16, Debug = 32 };

    VigilorFilterConf() = default;
    VigilorFilterConf(const VigilorFilterConf &other) = default;
    VigilorFilterConf &operator=(const VigilorFilterConf &other) = default;
    virtual ~VigilorFilterConf() = default;

    // With sinceMinutes set: the last sinceMinutes minutes up to now; otherwise as stored.
    QPair<QDateTime, QDateTime> getTimeRange() const;
    QString getFilterText() const;
    int getLogLevels() const;
    bool isNow() const;
    void setNow(bool now);
    int getSinceMinutes() const;
    // False, and nothing changes, for a negative value.
    bool setSinceMinutes(int minutes);
    void setFrom(const QDateTime &from);
    void setTo(const QDateTime &to);
    void setFilterText(const QString &text);
    void setLogLevels(int levels);

    virtual QString toString() const;

private:
    int mLevels = 0;
    QDateTime mFrom;
    QDateTime mTo;
    QString mFilterText;
    int mSinceMinutes = 0;
    bool mNow = false;
};
