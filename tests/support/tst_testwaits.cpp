// The waits of the test programs: a condition that never comes fails its function once the hang
// bound has run out, names the condition, and the program goes on with its next function, before
// Qt Test's watchdog could end the whole program without saying what it waited for. A test
// function run on a virtual display of its own that waits without a bound ends a little after
// the hang bound, and says where it waited; a box of a keyboard test that never gets the keyboard
// is closed once the bound has run out, saying where the keyboard was.

#include "testsupport.h"
#include "xkeyboard.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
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
    void boxNeverGetsTheKeyboard()
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Read me."), QMessageBox::Ok);
        QString said;
        QVERIFY2(ZavTest::closeTheBoxOnceItHasTheKeyboard(box, [] { return false; }, &said), qPrintable(said));
    }
    void nextFunction() { QVERIFY(true); }
    // Runs the function ZAV_TESTWAITS_ON_DISPLAY names on a virtual display, as the keyboard tests
    // run theirs.
    void onAVirtualDisplay()
    {
        bool skipped = false;
        const QString said = ZavTest::runOnAVirtualDisplay(qEnvironmentVariable("ZAV_TESTWAITS_ON_DISPLAY"), &skipped,
                                                           QSize(800, 600));
        if (skipped)
            QSKIP(qPrintable(said));
        QVERIFY2(said.isEmpty(), qPrintable(said));
    }
    // A loop nothing ends, as a modal box's that nobody closes.
    void waitsWithoutABound()
    {
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb"))
            QSKIP("runs on a virtual display, in the process onAVirtualDisplay starts");
        QEventLoop loop;
        loop.exec();
    }
};

class tst_TestWaits : public QObject
{
    Q_OBJECT

private slots:
    void aFailingWaitNamesItsConditionAndTheProgramGoesOn_data();
    void aFailingWaitNamesItsConditionAndTheProgramGoesOn();
    void aFunctionOnAVirtualDisplaySaysWhatItWaitedFor_data();
    void aFunctionOnAVirtualDisplaySaysWhatItWaitedFor();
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
    QTest::newRow("a box's loop") << "boxNeverGetsTheKeyboard"
                                  << QStringList{QStringLiteral("returned FALSE"),
                                                 QStringLiteral("The box did not get the keyboard within 2000 ms")};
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

// A function run on a virtual display whose wait gives up reports its condition as it would
// elsewhere, before its watchdog. One that waits without a bound is ended a little after the hang
// bound, long before the bound of the whole test program, and the function that ran it tells what
// it waited for: Qt Test's watchdog ended it (its stacks show the loop where gdb could read them),
// the display still running.
void tst_TestWaits::aFunctionOnAVirtualDisplaySaysWhatItWaitedFor_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("hangs");
    QTest::addColumn<QString>("said");
    QTest::newRow("a wait that gives up") << "failingVerify" << false << "Still not so after 6000 ms: neverTrue";
    QTest::newRow("a loop nothing ends")
        << "waitsWithoutABound" << true << "QFATAL : tst_TestWaitsChild::waitsWithoutABound() Test function timed out";
}

void tst_TestWaits::aFunctionOnAVirtualDisplaySaysWhatItWaitedFor()
{
    QFETCH(QString, function);
    QFETCH(bool, hangs);
    QFETCH(QString, said);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZAV_TESTWAITS_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ZAV_TESTWAITS_ON_DISPLAY"), function);
    // The bound of a wait, which gives the function a watchdog 2 s beyond it.
    environment.insert(QStringLiteral("ZAV_HANG_BOUND_MS"), QStringLiteral("6000"));
    environment.remove(QStringLiteral("QTEST_FUNCTION_TIMEOUT"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("onAVirtualDisplay")});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));

    const ZavTest::ChildTest run = ZavTest::awaitChildTest(child, ZavTest::kHangBoundMs);
    const QString output = QString::fromUtf8(run.output);
    QVERIFY2(run.ended, qPrintable(QStringLiteral("Still waiting after %1 ms for the function on the display: ")
                                       .arg(ZavTest::kHangBoundMs) + output));
    if (output.contains(QLatin1String("SKIP   : tst_TestWaitsChild::onAVirtualDisplay()")))
        QSKIP(qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("FAIL!  : tst_TestWaitsChild::onAVirtualDisplay()")), qPrintable(output));
    QVERIFY2(output.contains(said), qPrintable(output));
    if (!hangs) {
        QVERIFY2(!output.contains(QLatin1String("timed out")), qPrintable(output));
        return;
    }
    QVERIFY2(output.contains(QRegularExpression(QStringLiteral("The virtual display :[0-9]+ was still running"))),
             qPrintable(output));
    // Where gdb could read the stacks: the hung function's main thread, in the log and said short.
    if (output.contains(QLatin1String("\nThread 1 ("))) {
        QVERIFY2(output.contains(QRegularExpression(QStringLiteral("\\n#[0-9]+ .*QEventLoop::exec"))),
                 qPrintable(output));
        QVERIFY2(output.contains(QRegularExpression(QStringLiteral("\\n#[0-9]+ .*waitsWithoutABound"))),
                 qPrintable(output));
        QVERIFY2(output.contains(QRegularExpression(QStringLiteral("its main thread waited in: .*QEventLoop::exec.* < "
                                                                   "tst_TestWaitsChild::waitsWithoutABound"))),
                 qPrintable(output));
    }
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("ZAV_TESTWAITS_CHILD")) {
        // Boxes among the child's functions.
        QApplication app(argc, argv);
        tst_TestWaitsChild child;
        return QTest::qExec(&child, argc, argv);
    }
    QCoreApplication app(argc, argv);
    tst_TestWaits test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_testwaits.moc"
