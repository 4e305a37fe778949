// The waits of the test programs: a condition that never comes fails its function once the hang
// bound has run out, names the condition, and the program goes on with its next function, before
// Qt Test's watchdog could end the whole program without saying what it waited for.

#include "testsupport.h"

#include <QProcess>
#include <QtTest>

// The functions the parent runs in a process of its own, with a short bound and watchdog.
class tst_TestWaitsChild : public QObject
{
    Q_OBJECT

private slots:
    void failingVerify()
    {
        const bool neverTrue = false;
        ZAV_TRY_VERIFY(neverTrue);
    }
    void failingVerifyWithWords()
    {
        const bool neverTrue = false;
        const QString seen = QStringLiteral("nothing came");
        ZAV_TRY_VERIFY2(neverTrue, qPrintable(seen));
    }
    void failingCompare()
    {
        const int value = 1;
        ZAV_TRY_COMPARE(value, 2);
    }
    void nextFunction() { QVERIFY(true); }
};

class tst_TestWaits : public QObject
{
    Q_OBJECT

private slots:
    void aFailingWaitNamesItsConditionAndTheProgramGoesOn_data();
    void aFailingWaitNamesItsConditionAndTheProgramGoesOn();
};

void tst_TestWaits::aFailingWaitNamesItsConditionAndTheProgramGoesOn_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("verify") << "failingVerify"
                            << QStringList{QStringLiteral("'neverTrue' returned FALSE"),
                                           QStringLiteral("Still not so after 2000 ms: neverTrue")};
    QTest::newRow("verify with words")
        << "failingVerifyWithWords"
        << QStringList{QStringLiteral("'neverTrue' returned FALSE"),
                       QStringLiteral("Still not so after 2000 ms: neverTrue (nothing came)")};
    QTest::newRow("compare") << "failingCompare"
                             << QStringList{QStringLiteral("Compared values are not the same"),
                                            QStringLiteral("Still not equal after 2000 ms: value and 2")};
}

void tst_TestWaits::aFailingWaitNamesItsConditionAndTheProgramGoesOn()
{
    QFETCH(QString, function);
    QFETCH(QStringList, said);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZAV_TESTWAITS_CHILD"), QStringLiteral("1"));
    // The bound of a wait, and a watchdog between one and three times it: a wait that gives up
    // only after three times its bound (as Qt's own QTRY_ macros do) is ended by the watchdog.
    environment.insert(QStringLiteral("ZAV_HANG_BOUND_MS"), QStringLiteral("2000"));
    environment.insert(QStringLiteral("QTEST_FUNCTION_TIMEOUT"), QStringLiteral("5000"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {function, QStringLiteral("nextFunction")});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));

    const ZavTest::ChildTest run = ZavTest::awaitChildTest(child, ZavTest::kHangBoundMs);
    const QString output = QString::fromUtf8(run.output);
    QVERIFY2(run.ended, qPrintable(output));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(!output.contains(QLatin1String("timed out")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("FAIL!  : tst_TestWaitsChild::%1()").arg(function)), qPrintable(output));
    for (const QString &words : said)
        QVERIFY2(output.contains(words), qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("tst_testwaits.cpp")), qPrintable(output)); // the wait's own line
    QVERIFY2(output.contains(QLatin1String("PASS   : tst_TestWaitsChild::nextFunction()")), qPrintable(output));
    QCOMPARE(child.exitCode(), 1);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("ZAV_TESTWAITS_CHILD")) {
        tst_TestWaitsChild child;
        return QTest::qExec(&child, argc, argv);
    }
    tst_TestWaits test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_testwaits.moc"
