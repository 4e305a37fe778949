#include "logtime.h"

#include "zavclock.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

class LogTimePrivate
{
public:
    QMutex mutex;
    qint64 started = 0;  // clock reading at the last start
    qint64 lastStamp = 0; // milliseconds since start at the previous stamp
    QString text;
};

namespace {

struct Registry
{
    QMutex mutex;
    // Stopwatches are never deleted: callers keep their pointers for the life of the process.
    QHash<QString, LogTime *> watches;
};

// Stopwatches live as long as the process and are handed out by name from any thread, also
// while static objects are destroyed at exit: the registry is never destroyed, so neither it
// nor the stopwatches it keeps go away under a late caller.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

} // namespace

LogTime *LogTime::getInstance(QString name)
{
    Registry &r = registry();
    QMutexLocker locker(&r.mutex);
    LogTime *&watch = r.watches[name];
    if (!watch)
        watch = new LogTime;
    return watch;
}

LogTime *GetLogTime(QString name)
{
    return LogTime::getInstance(std::move(name));
}

LogTime::LogTime() : d(new LogTimePrivate)
{
    d->started = ZAVClock::monotonicMsecs();
}

LogTime::~LogTime() = default;

void LogTime::start()
{
    QMutexLocker locker(&d->mutex);
    d->started = ZAVClock::monotonicMsecs();
    d->lastStamp = 0;
    d->text.clear();
}

void LogTime::stamp(const QString &label)
{
    appendRow(label, true);
}

void LogTime::stop(const QString &label)
{
    appendRow(label, false);
}

void LogTime::appendRow(const QString &label, bool keepStamp)
{
    QMutexLocker locker(&d->mutex);
    const qint64 reading = ZAVClock::monotonicMsecs() - d->started;
    // The label is not escaped: callers put markup into it on purpose.
    d->text += QStringLiteral("<tr><td align=\"right\">%1 ms : </td><td>%2</td></tr>")
                   .arg(QStringLiteral("%1").arg(reading - d->lastStamp, 5), label);
    d->lastStamp = keepStamp ? ZAVClock::monotonicMsecs() - d->started : 0;
}

QString &LogTime::getText()
{
    return d->text;
}

int LogTime::getElapsed()
{
    QMutexLocker locker(&d->mutex);
    return static_cast<int>(ZAVClock::monotonicMsecs() - d->started);
}
