#pragma once
// The processes a test started and what they started in turn, read from /proc: to find the
// plug-in loaders a start centre runs, their command lines, and whatever is left to end.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QStringList>

#include <signal.h>
#include <sys/types.h>

namespace ZavTest {

struct ProcessEntry
{
    qint64 pid = 0;
    qint64 parent = 0;
    QString name;
    char state = '?';
};

// The entry of /proc/<pid>/stat; pid 0 when there is no such process.
inline ProcessEntry processEntry(qint64 pid)
{
    ProcessEntry entry;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return entry;
    const QByteArray line = file.readAll();
    const int open = line.indexOf('(');
    const int close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return entry;
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() < 2)
        return entry;
    entry.pid = pid;
    entry.name = QString::fromLocal8Bit(line.mid(open + 1, close - open - 1));
    entry.state = rest.at(0).isEmpty() ? '?' : rest.at(0).at(0);
    entry.parent = rest.at(1).toLongLong();
    return entry;
}

inline bool processAlive(qint64 pid)
{
    const ProcessEntry entry = processEntry(pid);
    return entry.pid != 0 && entry.state != 'Z' && entry.state != 'X';
}

inline QStringList processCommandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList words;
    for (const QByteArray &word : file.readAll().split('\0'))
        words << QString::fromLocal8Bit(word);
    return words;
}

// The living processes whose parent is the process.
inline QList<qint64> processChildren(qint64 parent)
{
    QList<qint64> children;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        const ProcessEntry entry = processEntry(pid);
        if (entry.pid != 0 && entry.parent == parent && entry.state != 'Z' && entry.state != 'X')
            children << pid;
    }
    return children;
}

// Every living process below root (children, their children ...).
inline QList<qint64> processDescendants(qint64 root)
{
    QHash<qint64, QList<qint64>> children;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        const ProcessEntry entry = processEntry(pid);
        if (entry.pid != 0 && entry.state != 'Z' && entry.state != 'X')
            children[entry.parent] << pid;
    }
    QList<qint64> found;
    QList<qint64> open{root};
    while (!open.isEmpty()) {
        for (qint64 child : children.value(open.takeFirst())) {
            found << child;
            open << child;
        }
    }
    return found;
}

// The value of a "-Key=" item of a command line; empty when there is none.
inline QString commandLineValue(const QStringList &words, const QString &key)
{
    const QString item = QLatin1Char('-') + key + QLatin1Char('=');
    for (const QString &word : words) {
        if (word.startsWith(item))
            return word.mid(item.size());
    }
    return QString();
}

// Ends every process below root: SIGKILL, for what a failed test left.
inline void killDescendants(qint64 root)
{
    for (qint64 pid : processDescendants(root))
        ::kill(pid_t(pid), SIGKILL);
}

} // namespace ZavTest
