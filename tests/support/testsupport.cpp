/*
 * Supplies tests with a hand-moved clock, small file helpers, a virtual display and a reader of
 * child test runs. The clock works by installing callbacks into ZAVClock that read the FakeClock
 * object, so the two are tied for that object's lifetime. The display and child helpers work on a
 * QProcess the caller owns; waits are bounded, and failure comes back as an empty name or in the
 * ChildTest fields.
 */
#include "testsupport.h"

#include "zavclock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace ZavTest {

int hangBoundMs()
{
    // Read once per process, so changing the variable later has no effect. Text that is no number,
    // zero or a negative value falls back to kHangBoundMs.
    static const int bound = [] {
        bool ok = false;
        const int fromEnvironment = qEnvironmentVariableIntValue("ZAV_HANG_BOUND_MS", &ok);
        return ok && fromEnvironment > 0 ? fromEnvironment : kHangBoundMs;
    }();
    return bound;
}

FakeClock::FakeClock(const QDateTime &start) : mNow(start)
{
    // Both callbacks hold this, so the destructor has to replace them before the members go.
    ZAVClock::setDateTimeSource([this] { return mNow; });
    ZAVClock::setMonotonicSource([this] { return mMonotonic; });
}

FakeClock::~FakeClock()
{
    ZAVClock::setDateTimeSource({});
    ZAVClock::setMonotonicSource({});
}

void FakeClock::advance(qint64 ms)
{
    // Wall clock and monotonic time move together here, whereas setDateTime() leaves the monotonic
    // one alone, as when a user resets the system clock.
    mNow = mNow.addMSecs(ms);
    mMonotonic += ms;
}

void FakeClock::setDateTime(const QDateTime &dt)
{
    mNow = dt;
}

QDateTime FakeClock::now() const
{
    return mNow;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file and an empty one give the same result.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // A failure here is not checked; it shows when the file cannot be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

bool setModified(const QString &path, const QDateTime &time)
{
    // ReadWrite keeps the content, but creates a missing file.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return f.setFileTime(time, QFileDevice::FileModificationTime);
}

QString startVirtualDisplay(QProcess &display, const QString &xvfb, const QString &logFile, const QSize &size)
{
    display.setStandardErrorFile(logFile);
    display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height())});
    if (!display.waitForStarted())
        return QString();
    QByteArray number;
    QDeadlineTimer deadline(30000);
    // The number may come in pieces, so only the newline ends the reading: "99\n" becomes ":99".
    // Output is looked at before the process state, so a complete line counts even if the process
    // has just ended.
    while (!(number += display.readAllStandardOutput()).endsWith('\n')) {
        if (deadline.hasExpired() || display.state() != QProcess::Running)
            return QString();
        // Slices of at most a second let the loop look at the deadline and the state again.
        display.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
    }
    return QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

ChildTest awaitChildTest(QProcess &child, int timeoutMs)
{
    ChildTest run;
    run.ended = child.waitForFinished(timeoutMs);
    // Reads the current channel only; error output is included if the caller merged the channels.
    // What arrives after the kill below is not kept.
    run.output = child.readAll();
    if (!run.ended) {
        child.kill();
        child.waitForFinished(30000);
    }
    run.exitedCleanly = run.ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    // Qt Test dumps the stacks of a function that timed out (or crashed) before it ends the
    // program: their frames tell what the function waited for. The main thread (gdb's thread 1)
    // is kept whole, the others' innermost frames only, the locals gdb shows too are left out.
    static const QRegularExpression frame(QStringLiteral("^#[0-9]+ +(?:0x[0-9a-f]+ in )?(\\S+) \\(.*?\\)"
                                                         "(?: at (?:.*/)?([^/]+:[0-9]+))?"));
    bool inStackDump = false;
    bool mainThread = false;
    int frames = 0;
    QStringList waitedIn;
    for (const QByteArray &line : run.output.split('\n')) {
        if (line.startsWith("=== Received signal")) {
            inStackDump = true;
        } else if (line.startsWith("=== End of stack trace")) {
            inStackDump = false;
        } else if (inStackDump && line.startsWith("Thread ")) {
            // The blank after the 1 keeps "Thread 12 " from passing as the main thread.
            mainThread = line.startsWith("Thread 1 ");
            frames = 0;
            run.stacks << QString::fromUtf8(line.left(200));
        } else if (inStackDump && line.startsWith('#')) {
            // Counted per thread: up to 60 frames of the main thread and 4 of each other.
            if (++frames > (mainThread ? 60 : 4))
                continue;
            run.stacks << QString::fromUtf8(line.left(300));
            // "#3  0x7f12 in QTest::qWait (ms=10) at /src/a.cpp:120" gives "QTest::qWait" and
            // "a.cpp:120"; a frame without a source position leaves the place empty.
            const QRegularExpressionMatch match = frame.match(QString::fromUtf8(line));
            if (mainThread && match.hasMatch()) {
                const QString place = match.captured(2);
                waitedIn << match.captured(1).left(60)
                                + (place.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(place));
            }
        } else if (!inStackDump
                   && (line.startsWith("FAIL") || line.startsWith("   Loc:") || line.startsWith("   Actual")
                       || line.startsWith("   Expected") || line.startsWith("SKIP") || line.startsWith("QFATAL"))) {
            run.said << QString::fromUtf8(line);
        }
    }
    // gdb lists the innermost frame first, so the cut at 1500 characters drops the outermost
    // callers.
    if (!waitedIn.isEmpty())
        run.said << QStringLiteral("its main thread waited in: ") + waitedIn.join(QStringLiteral(" < ")).left(1500);
    if (!run.ended)
        run.said << QStringLiteral("hung; it said last: ") + QString::fromUtf8(run.output.right(3000));
    return run;
}

} // namespace ZavTest
