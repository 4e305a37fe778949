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
// only an end to a hang, far beyond what the event takes on a machine of any load (the test's own
// time-out in CTest is the guard behind it).
constexpr int kHangBoundMs = 240000;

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
    // What tells why it failed: its FAIL, Loc, Actual, Expected and SKIP lines, and the last
    // of its output when it hung.
    QStringList said;
};
ChildTest awaitChildTest(QProcess &child, int timeoutMs);

} // namespace ZavTest

// A condition the test waits for while the event loop runs: it passes as soon as the condition
// holds, the bound above only ends a hang.
#define ZAV_TRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ZavTest::kHangBoundMs)
#define ZAV_TRY_COMPARE(actual, expected) QTRY_COMPARE_WITH_TIMEOUT(actual, expected, ZavTest::kHangBoundMs)
