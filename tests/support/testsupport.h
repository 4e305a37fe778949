#pragma once
// Fixtures shared by the test executables: a fake clock, scratch folders and file helpers.

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>

class QProcess;

namespace ZavTest {

// What a wait for an event that must come allows before the test gives up: no measure of speed,
// only an end to a hang, far beyond what the event takes on a machine of any load. It stays well
// below Qt Test's watchdog of a test function (300 s) and CTest's bound of a test program (300 s
// unless its registration says more), so that a failing wait reports its condition itself and
// the program goes on with its next function.
constexpr int kHangBoundMs = 90000;

// The bound of a wait, ZAV_HANG_BOUND_MS from the environment where it is set (a test of the
// waits themselves), else kHangBoundMs.
int hangBoundMs();

// A clock the test moves by hand; installed into ZAVClock while the object lives.
class FakeClock
{
public:
    explicit FakeClock(const QDateTime &start = QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
    ~FakeClock();
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    void advance(qint64 ms);
    void setDateTime(const QDateTime &dt);
    QDateTime now() const;

private:
    QDateTime mNow;
    qint64 mMonotonic = 1000000;
};

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &data);
// Sets a file's modification time (used to age files for clean-up tests).
bool setModified(const QString &path, const QDateTime &time);

// Starts a virtual X display (Xvfb, no window manager) of the run script's size (1280 x 800), or
// of the size given, and gives its name (":N"), empty where it did not start. Its number comes on
// the standard output once it takes connections.
QString startVirtualDisplay(QProcess &display, const QString &xvfb, const QString &logFile,
                            const QSize &size = QSize(1280, 800));

// A test function of this test program run in a process of its own (on a display of the test's
// own, say): the process, already started, is waited for up to timeoutMs and killed when it hangs.
struct ChildTest
{
    bool ended = false;
    // Ended normally with exit code 0 (a skip counts as passed here; output tells it).
    bool exitedCleanly = false;
    QByteArray output;
    // What tells why it failed: its FAIL, Loc, Actual, Expected, SKIP and QFATAL lines, the
    // functions its main thread was in where Qt Test dumped its stacks (a function that timed
    // out), and the last of its output when it hung.
    QStringList said;
    // The frames of the stacks Qt Test dumped: the main thread's whole, the others' innermost.
    QStringList stacks;
};
ChildTest awaitChildTest(QProcess &child, int timeoutMs);

} // namespace ZavTest

// A condition the test waits for while the event loop runs: it passes as soon as the condition
// holds, the bound above only ends a hang. A failing wait gives up once, after the bound (Qt's
// QTRY_ macros wait twice as long again before they report), and names its condition.
#define ZAV_TRY_VERIFY(expr) \
    do { \
        if (!QTest::qWaitFor([&]() { return bool(expr); }, ZavTest::hangBoundMs())) \
            QVERIFY2(expr, qPrintable(QStringLiteral("Still not so after %1 ms: %2") \
                                          .arg(ZavTest::hangBoundMs()).arg(QLatin1String(#expr)))); \
    } while (false)

// As ZAV_TRY_VERIFY, with the test's own words of what it saw when the wait gives up.
#define ZAV_TRY_VERIFY2(expr, message) \
    do { \
        if (!QTest::qWaitFor([&]() { return bool(expr); }, ZavTest::hangBoundMs())) \
            QVERIFY2(expr, qPrintable(QStringLiteral("Still not so after %1 ms: %2 (%3)") \
                                          .arg(ZavTest::hangBoundMs()) \
                                          .arg(QLatin1String(#expr), QString::fromLocal8Bit(message)))); \
    } while (false)

#define ZAV_TRY_COMPARE(actual, expected) \
    do { \
        if (!QTest::qWaitFor([&]() { return bool((actual) == (expected)); }, ZavTest::hangBoundMs())) \
            qWarning("Still not equal after %d ms: %s and %s", ZavTest::hangBoundMs(), #actual, #expected); \
        QCOMPARE(actual, expected); \
    } while (false)
