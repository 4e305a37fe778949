// Named stopwatches: registry, timing rows and use from several threads.

#include "logtime.h"
#include "testsupport.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <vector>

namespace {

// The ms text must arrive already padded, because it is copied as it is; this keeps the expected
// padding visible in each test. The two-argument arg() fills both places in one pass, so a percent
// marker inside a label would not be filled in turn.
QString row(const QString &ms, const QString &label)
{
    return QStringLiteral("<tr><td align=\"right\">%1 ms : </td><td>%2</td></tr>").arg(ms, label);
}

} // namespace

// The watches are looked up by name and outlive the test function that first asked for them, so
// each test uses names of its own. The tests that check times set up a FakeClock before they fetch
// their watch and move it by hand, which makes the expected milliseconds exact.
class TestLogTime : public QObject
{
    Q_OBJECT

private slots:
    void registryByExactName();
    void rowFormat_data();
    void rowFormat();
    void stampsMeasureFromThePreviousOne();
    void stopResetsTheReferencePoint();
    void firstRowCountsFromCreation();
    void startEmptiesAndElapsedKeepsRunning();
    void sharedBetweenThreads();
};

void TestLogTime::registryByExactName()
{
    LogTime *a = GetLogTime(QStringLiteral("registry"));
    QVERIFY(a);
    QCOMPARE(LogTime::getInstance(QStringLiteral("registry")), a);
    // Names are case-sensitive: one different letter case gives another watch.
    QVERIFY(GetLogTime(QStringLiteral("Registry")) != a);
}

void TestLogTime::rowFormat_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short steps are right-aligned in five places") << 12 << "parse" << row("   12", "parse");
    QTest::newRow("a zero step") << 0 << "none" << row("    0", "none");
    QTest::newRow("wide steps are written in full") << 123456 << "long" << row("123456", "long");
    QTest::newRow("labels keep their markup") << 5 << "<b>x</b>" << row("    5", "<b>x</b>");
}

void TestLogTime::rowFormat()
{
    QFETCH(int, ms);
    QFETCH(QString, label);
    QFETCH(QString, expected);
    ZavTest::FakeClock clock;
    LogTime *watch = GetLogTime(QStringLiteral("format"));
    // All data rows share the watch "format"; start() empties the text the previous row left, or
    // the second row would find two table rows.
    watch->start();
    clock.advance(ms);
    watch->stamp(label);
    QCOMPARE(watch->getText(), expected);
}

void TestLogTime::stampsMeasureFromThePreviousOne()
{
    ZavTest::FakeClock clock;
    LogTime *watch = GetLogTime(QStringLiteral("steps"));
    watch->start();
    clock.advance(10);
    watch->stamp(QStringLiteral("a"));
    clock.advance(15);
    watch->stamp(QStringLiteral("b"));
    // The second row shows 15, the time since "a", while getElapsed() still counts both steps from
    // start(): 10 + 15 = 25.
    QCOMPARE(watch->getText(), row("   10", "a") + row("   15", "b"));
    QCOMPARE(watch->getElapsed(), 25);
}

void TestLogTime::stopResetsTheReferencePoint()
{
    ZavTest::FakeClock clock;
    LogTime *watch = GetLogTime(QStringLiteral("stop"));
    watch->start();
    clock.advance(10);
    watch->stamp(QStringLiteral("a"));
    clock.advance(20);
    watch->stop(QStringLiteral("end"));
    clock.advance(15);
    watch->stamp(QStringLiteral("after"));
    // stop() writes its own row from the last stamp (20), then sets the reference back to the
    // start, so the next row counts everything: 10 + 20 + 15 = 45.
    QCOMPARE(watch->getText(), row("   10", "a") + row("   20", "end") + row("   45", "after"));
}

void TestLogTime::firstRowCountsFromCreation()
{
    ZavTest::FakeClock clock;
    // No other test may use this name: the watch has to be created here, under this clock, for the
    // 7 ms to count from its creation.
    LogTime *watch = GetLogTime(QStringLiteral("never started"));
    clock.advance(7);
    watch->stamp(QStringLiteral("first"));
    QCOMPARE(watch->getText(), row("    7", "first"));
}

void TestLogTime::startEmptiesAndElapsedKeepsRunning()
{
    ZavTest::FakeClock clock;
    LogTime *watch = GetLogTime(QStringLiteral("elapsed"));
    watch->stamp(QStringLiteral("old"));
    watch->start();
    QVERIFY(watch->getText().isEmpty());
    clock.advance(5);
    watch->stop(QStringLiteral("end"));
    clock.advance(100);
    // stop() does not freeze the elapsed time: 5 + 100 = 105.
    QCOMPARE(watch->getElapsed(), 105);

    // The text belongs to the caller, who may edit it.
    watch->getText().prepend(QStringLiteral("<table>"));
    QVERIFY(watch->getText().startsWith(QStringLiteral("<table><tr>")));
}

void TestLogTime::sharedBetweenThreads()
{
    // Device workers fetch and stamp one stopwatch at the same time as the GUI thread.
    constexpr int threads = 8;
    constexpr int stamps = 200;
    std::atomic<int> sameObject{0};
    LogTime *expected = GetLogTime(QStringLiteral("shared"));
    expected->start();

    std::vector<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(QThread::create([&sameObject, expected, t] {
            for (int i = 0; i < stamps; ++i) {
                LogTime *watch = GetLogTime(QStringLiteral("shared"));
                // Workers only count; the checks run in the test's own thread after the join,
                // since a failing QVERIFY would merely return from the lambda.
                if (watch == expected)
                    ++sameObject;
                watch->stamp(QStringLiteral("t%1").arg(t));
                // Five further names per worker, 40 in all, make the registry grow while other
                // threads search it.
                GetLogTime(QStringLiteral("worker %1 %2").arg(t).arg(i % 5))->getElapsed();
            }
        }));
    }
    for (QThread *worker : workers)
        worker->start();
    for (QThread *worker : workers) {
        QVERIFY(worker->wait(30000));
        delete worker;
    }

    QCOMPARE(sameObject.load(), threads * stamps);
    // Each stamp adds one row, so a row lost between threads would leave fewer than 8 * 200 =
    // 1600.
    QCOMPARE(expected->getText().count(QStringLiteral("<tr>")), threads * stamps);
}

QTEST_GUILESS_MAIN(TestLogTime)
#include "tst_logtime.moc"
