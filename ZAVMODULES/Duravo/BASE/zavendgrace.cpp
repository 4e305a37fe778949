/*
 * Keeps one process-wide table of running work, each entry with a deadline on the steady clock. A
 * Hold adds its entry when constructed, moves the deadline on renewal and removes the entry when
 * destroyed; pending() condenses the table into a snapshot, which describe() turns into text. One
 * mutex guards the table, and a counter raised by every change lets a poller tell snapshots apart.
 */
#include "zavendgrace.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <utility>

namespace {

struct Entry
{
    QString what;
    ZAVEndGrace::Clock::time_point until;
};

struct Holds
{
    QMutex mutex;
    std::map<quint64, Entry> entries;
    quint64 nextId = 1;
    quint64 generation = 0;
};

Holds &holds()
{
    static Holds instance;
    return instance;
}

} // namespace

ZAVEndGrace::Hold::Hold(const QString &what, std::chrono::milliseconds allowance)
{
    Holds &all = holds();
    QMutexLocker locker(&all.mutex);
    mId = all.nextId++;
    all.entries.emplace(mId, Entry{what, Clock::now() + allowance});
    ++all.generation;
}

ZAVEndGrace::Hold::~Hold()
{
    Holds &all = holds();
    QMutexLocker locker(&all.mutex);
    all.entries.erase(mId);
    ++all.generation;
}

void ZAVEndGrace::Hold::renew(std::chrono::milliseconds allowance)
{
    Holds &all = holds();
    QMutexLocker locker(&all.mutex);
    auto entry = all.entries.find(mId);
    if (entry == all.entries.end())
        return;
    entry->second.until = Clock::now() + allowance;
    ++all.generation;
}

ZAVEndGrace::Pending ZAVEndGrace::pending()
{
    Holds &all = holds();
    QMutexLocker locker(&all.mutex);
    Pending result;
    result.generation = all.generation;
    for (const auto &entry : all.entries) {
        // The latest deadline wins: of holds ending in 200 ms and 900 ms the second is reported.
        // An expired hold still counts as held, so callers must compare until with the clock.
        if (!result.held || entry.second.until > result.until) {
            result.held = true;
            result.until = entry.second.until;
            result.what = entry.second.what;
        }
    }
    return result;
}

QString ZAVEndGrace::describe(const Pending &pending)
{
    if (!pending.held)
        return QString();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending.until - Clock::now());
    return QStringLiteral("%1 (at most %2 ms more)").arg(pending.what).arg(qMax<qint64>(0, left.count()));
}
