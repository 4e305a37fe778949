// One start centre per user and installation: the lock, messages to the running one (which comes
// to the front), another installation beside it, and a restart taking the lock once it is free.

#include "singleinstance.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QMainWindow>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// Plays several start centres inside one process by creating several ZAVSingleInstance objects for
// the same or different installation paths. isRunning() does more than ask: when no other holds
// the lock, it takes it, which is why the tests call it on the first object before they create a
// rival. The lock is given up with its object, so tests can use the same path one after another.
// The lock files lie in a private runtime folder, apart from those of a real start centre.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void secondStartFindsTheFirst();
    void otherInstallationRunsBeside();
    void messageActivatesTheWindow();
    void restartTakesTheLockWhenFree();
    void lockOfAnEndedProcessIsTakenOver();
    void withoutRuntimeFolderTheLockStaysOutOfSharedFolders_data();
    void withoutRuntimeFolderTheLockStaysOutOfSharedFolders();

private:
    QTemporaryDir mRuntime;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY(mRuntime.isValid());
    QFile::setPermissions(mRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime.path()));
}

void TestSingleInstance::secondStartFindsTheFirst()
{
    ZAVSingleInstance first("/opt/a/RUVERE");
    QVERIFY(!first.isRunning());
    QVERIFY(first.holdsLock());
    QVERIFY(first.lockFilePath().startsWith(mRuntime.path() + "/"));
    // The trailing slash must not matter: both spellings name one installation and lead to the
    // same lock.
    ZAVSingleInstance second("/opt/a/RUVERE/");
    QVERIFY(second.isRunning());
    QVERIFY(!second.holdsLock());
}

void TestSingleInstance::otherInstallationRunsBeside()
{
    ZAVSingleInstance first("/opt/a/RUVERE");
    ZAVSingleInstance other("/opt/b/RUVERE");
    QVERIFY(!first.isRunning());
    QVERIFY(!other.isRunning());
}

void TestSingleInstance::messageActivatesTheWindow()
{
    ZAVSingleInstance first("/opt/a/RUVERE");
    QVERIFY(!first.isRunning());
    QMainWindow window;
    first.setActivationWindow(&window, true);
    // The spy has to exist before the sender starts, or an early message would be missed.
    QSignalSpy received(&first, &ZAVSingleInstance::messageReceived);
    bool answered = false;
    // sendMessage() waits for the answer, which the first instance can give only while this thread
    // runs its event loop in received.wait(). A sender in the same thread would block both sides.
    std::thread sender([&answered] {
        ZAVSingleInstance second("/opt/a/RUVERE");
        answered = second.sendMessage("-TestXML=x\nmore", 10000);
    });
    QVERIFY(received.wait(10000));
    // After the join the sender has finished writing, so answered can be read without a lock.
    sender.join();
    QVERIFY(answered);
    // The line break in the message arrives as a space, so "x\nmore" becomes "x more".
    QCOMPARE(received.first().value(0).toString(), QStringLiteral("-TestXML=x more"));
    // The test never shows the window itself, so it can only have become visible through the
    // message.
    QVERIFY(window.isVisible());
    // Nobody listens for another installation.
    ZAVSingleInstance nobody("/opt/c/RUVERE");
    QVERIFY(!nobody.sendMessage("x", 1000));
}

void TestSingleInstance::restartTakesTheLockWhenFree()
{
    auto old = std::make_unique<ZAVSingleInstance>("/opt/a/RUVERE");
    QVERIFY(!old->isRunning());
    ZAVSingleInstance restarted("/opt/a/RUVERE");
    QSignalSpy taken(&restarted, &ZAVSingleInstance::lockTaken);
    // The old instance still holds the lock, so this call must return without it and keep trying
    // in the background.
    restarted.takeLockWhenFree(20);
    QVERIFY(!restarted.holdsLock());
    // Destroying the old instance frees the lock, as the end of its process would.
    old.reset();
    QVERIFY(taken.wait(10000));
    QVERIFY(restarted.holdsLock());
    // A third start finds the lock taken although the old instance is gone, so the restarted one
    // really holds it.
    ZAVSingleInstance third("/opt/a/RUVERE");
    QVERIFY(third.isRunning());
}

void TestSingleInstance::lockOfAnEndedProcessIsTakenOver()
{
    // Needed at first for its lock path alone; it does not try for the lock until isRunning()
    // below.
    ZAVSingleInstance probe("/opt/d/RUVERE");
    // A lock file of a process id that does not run any more.
    QFile stale(probe.lockFilePath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    // Process id, program name and host name, one per line. The host must be this machine, because
    // a process id says nothing about processes elsewhere.
    stale.write("999999\nMarvolt\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    QVERIFY(!probe.isRunning());
    QVERIFY(probe.holdsLock());
}

void TestSingleInstance::withoutRuntimeFolderTheLockStaysOutOfSharedFolders_data()
{
    QTest::addColumn<bool>("foreignFolder"); // the lock's folder is taken by a link to elsewhere
    QTest::newRow("a private folder in the user's cache folder") << false;
    QTest::newRow("a folder that is not ours: no lock, a clear error") << true;
}

void TestSingleInstance::withoutRuntimeFolderTheLockStaysOutOfSharedFolders()
{
    QFETCH(bool, foreignFolder);
    // The three folders are created before TMPDIR is changed, so they do not end up inside one
    // another.
    QTemporaryDir cache;
    QTemporaryDir shared; // stands for the temporary folder every user may write to
    QTemporaryDir elsewhere;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    // The process's own folders come back afterwards (those its run gave it).
    auto restore = qScopeGuard([&] {
        for (const auto &saved : {std::make_pair("XDG_RUNTIME_DIR", savedRuntime), std::make_pair("XDG_CACHE_HOME", savedCache),
                                  std::make_pair("TMPDIR", savedTemp)}) {
            // A variable that was unset reads as empty, so it is removed again instead of being
            // set to an empty value. The guard also runs when a check fails, which keeps the next
            // row independent of this one.
            if (saved.second.isEmpty())
                qunsetenv(saved.first);
            else
                qputenv(saved.first, saved.second);
        }
    });
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    // The name the lock's folder would get is already taken by a link, so following it would put
    // files into elsewhere.
    if (foreignFolder)
        QVERIFY(QFile::link(elsewhere.path(), cache.path() + QStringLiteral("/zavipc")));

    ZAVSingleInstance first("/opt/e/RUVERE");
    ZAVSingleInstance second("/opt/e/RUVERE");
    if (foreignFolder) {
        // Refusal shows in three ways: no path, an error text containing "unsafe", and no lock.
        QVERIFY(first.lockFilePath().isEmpty());
        QVERIFY2(first.lockError().contains(QStringLiteral("unsafe")), qPrintable(first.lockError()));
        QVERIFY(!first.holdsLock());
    } else {
        QVERIFY2(first.lockError().isEmpty(), qPrintable(first.lockError()));
        QVERIFY(first.lockFilePath().startsWith(cache.path() + QStringLiteral("/zavipc/")));
        QVERIFY(!first.isRunning());
        QVERIFY(second.isRunning());
    }
    // Holds for both rows: neither the shared temporary folder nor the link's target may receive a
    // single file.
    QCOMPARE(QDir(shared.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
