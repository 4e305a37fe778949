#pragma once
// Named stopwatches, one process-wide registry. A component fetches a stopwatch by name,
// stamps the steps of a long operation and later reads the elapsed time or the collected rows
// of an HTML timing table ("<tr>" rows only; the caller adds the table frame). The GUI session
// times its displays in the GUI thread, the device library its measurements in worker
// threads, so the registry and each stopwatch are guarded. Stopwatches live until the process
// ends; nothing here writes to the log.

#include "duravo_export.h"

#include <QObject>
#include <QString>

#include <memory>

class LogTimePrivate;

class DURAVO_EXPORT LogTime : public QObject
{
    Q_OBJECT

public:
    // The stopwatch of that name (case-sensitive), created running on the first request.
    static LogTime *getInstance(QString name);

    // Restarts the clock and empties the rows.
    void start();
    // Appends a row for the time since the previous stamp (or the clock's start).
    void stamp(const QString &label);
    // Appends a row like stamp, then measures the next row from the clock's start again.
    void stop(const QString &label);

    // The collected rows. The reference is not guarded: a caller that edits it shares the
    // stopwatch with no other thread meanwhile.
    QString &getText();
    // Milliseconds since the clock was last started.
    int getElapsed();

private:
    LogTime();
    ~LogTime() override;
    Q_DISABLE_COPY(LogTime)

    void appendRow(const QString &label, bool keepStamp);

    const std::unique_ptr<LogTimePrivate> d;
};

DURAVO_EXPORT LogTime *GetLogTime(QString name);
