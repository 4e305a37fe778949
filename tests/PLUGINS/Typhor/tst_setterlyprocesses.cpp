// The job list's worker side with real worker processes (the test tree's scripted worker): ids,
// command line, environment, the token and the initialisation exchange, what an exit code means,
// and connections that cannot prove themselves.
#include "comdatachannel.h"
#include "logmodule.h"
#include "ipccmd.h"
#include "prtjob.h"
#include "reservedport.h"
#include "logfolder.h"
#include "setterlylist.h"
#include "testsupport.h"
#include "threadprtjobtrnsfrm.h"
#include "threadprtjoblist.h"
#include "typhorctrl.h"
#include "zavconfig.h"
#include "zavendgrace.h"
#include "zavendwatchdog.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <memory>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include "testsupport.h"

namespace {
const char kKey[] = "TEST";

// The ERROR, WARNING and FATAL lines of every log below folder, and the names of the log files.
QStringList logAlarms(const QString &folder, QStringList *files)
{
    QStringList alarms;
    QDirIterator it(folder, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        *files << QFileInfo(path).fileName();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            alarms << QStringLiteral("unreadable: ") + path;
            continue;
        }
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.contains("|ERROR  |") || line.contains("|WARNING|") || line.contains("|FATAL  |"))
                alarms << QString::fromUtf8(line);
    }
    return alarms;
}

// Counts the print jobs a transformation thread ends, and its requests for a worker.
class JobEnds : public QObject
{
    Q_OBJECT
public:
    int ended = 0;
    int transforming = 0;
    int requests = 0;
public slots:
    void report(PrtJob job)
    {
        if (job.getState() >= PrtJob::Finished)
            ++ended;
        else if (job.getState() == PrtJob::Transforming)
            ++transforming;
    }
    void request(SetterlyEntry::FopGen) { ++requests; }
};
}

class tst_SetterlyProcesses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void idsCommandLineAndEnvironment();
    void initAnswerTimeOut_data();
    void initAnswerTimeOut();
    void slowWorkerStartAccepted();
    void slowWorkerStartLeavesTheJobListResponsive();
    void poolKeepsItsWorkersThroughASlowStart();
    void hangingStartEndedAndReplaced_data();
    void hangingStartEndedAndReplaced();
    void stopDuringASlowStart();
    void restartAfterErrorWithGrowingPause();
    void noRestartAfterClose();
    void fatalExitCodes_data();
    void fatalExitCodes();
    void socketErrorRemovesWorker();
    void socketErrorReplacesWorker();
    void ordinaryEndLeavesTheWorkersQuiet();
    void endDuringAWorkersStartLeavesItQuiet();
    void endAtTheLoadersLimitLeavesTheWorkersQuiet();
    void strangersRefused_data();
    void strangersRefused();
    void answerNamingAnotherWorkerRefused();
    void keepAliveTestEndsSilentWorker_data();
    void keepAliveTestEndsSilentWorker();
    void poolStaysWithinItsSize_data();
    void poolStaysWithinItsSize();
    void takenWorkerStaysUntilGivenBack_data();
    void takenWorkerStaysUntilGivenBack();
    void fatalExitCodeOfAWorkerThatTakesItsTimeToEnd_data();
    void fatalExitCodeOfAWorkerThatTakesItsTimeToEnd();

private:
    void setSetting(const QString &key, const QVariant &value);
    void setHostArguments(const QStringList &extra);
    QHash<QString, QStringList> record(uint id) const;
    qint64 recordedPid(uint id) const { return record(id).value(QStringLiteral("PID")).value(0).toLongLong(); }
    // The id of the worker the job list started last.
    uint lastStartedId() const
    {
        const QList<QProcess *> processes = mList->findChildren<QProcess *>();
        SetterlyEntry *entry = processes.isEmpty() ? nullptr : mList->getSetterlyList()->findByProcess(processes.last());
        return entry ? entry->getId() : 0u;
    }
    static bool processGone(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }
    bool waitForFree(int generation, int count, int ms = 60000);
    static void sendFrame(QTcpSocket &socket, const QByteArray &payload);

    ZavTest::LogFolder mLogs;
    QTemporaryDir mPluginDir;
    QTemporaryDir mJavaDir;
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    std::unique_ptr<ThreadPrtJobList> mList;
};

void tst_SetterlyProcesses::initTestCase()
{
    QVERIFY(mPluginDir.isValid());
    QVERIFY(mJavaDir.isValid());
    TyphorCTRL plugin;
    plugin.setPluginPath(mPluginDir.path());
    QHash<QString, QVariant> parameters;
    parameters.insert(QStringLiteral("GlobalPath"), mPluginDir.filePath(QStringLiteral("global")));
    plugin.init(parameters);
    ThreadPrtJobList::setSetterlyProgram(QStringLiteral(FAKE_SETTERLY));
}

void tst_SetterlyProcesses::init()
{
    for (const QString &name : QDir(mPluginDir.path()).entryList({QStringLiteral("worker_*.txt")}, QDir::Files))
        QFile::remove(mPluginDir.filePath(name));
    static int number = 0;
    mGlobal = std::make_unique<ZAVConfig>(mPluginDir.filePath(QStringLiteral("global.xml")));
    mInstance = std::make_unique<ZAVConfig>(mPluginDir.filePath(QStringLiteral("instance%1.xml").arg(++number)));
    mInstance->setDefaultGroupPrefix(QStringLiteral("Instances/") + QLatin1String(kKey));
    TyphorCTRL plugin;
    plugin.setConfig(mGlobal.get(), mInstance.get());
    setSetting(QStringLiteral("FOPNumber"), 0);
    setSetting(QStringLiteral("FOPNumberGen2"), 0);
    SetterlyWaits waits;
    waits.take = 2000;
    waits.testInterval = 600000;
    waits.initAnswer = 5000;
    waits.restartPauseFirst = 300;
    waits.restartPauseMax = 1200;
    // Every worker here ends soon after its start and counts as such, also on a loaded machine
    // where an instrumented worker takes seconds to start and to end.
    waits.quickEnd = 600000;
    SetterlyList::setDefaultWaits(waits);
    setHostArguments({});
    mList = std::make_unique<ThreadPrtJobList>(ThreadPrtJobList::PRTMNG, mJavaDir.path());
}

void tst_SetterlyProcesses::cleanup()
{
    if (mList && mList->getSetterlyList())
        mList->getSetterlyList()->removeAllSetterlys();
    mList.reset();
    COMChannel::setDefaultKeepAliveWaitLimit(0);
    TyphorCTRL plugin;
    plugin.setConfig(nullptr, nullptr);
}

void tst_SetterlyProcesses::setSetting(const QString &key, const QVariant &value)
{
    mInstance->setDefaultValue(key, value);
}

void tst_SetterlyProcesses::setHostArguments(const QStringList &extra)
{
    // The worker takes the first of its arguments with a name: a watchdog of the test's own
    // stands in for the long default one.
    const bool ownWatchdog = std::any_of(extra.begin(), extra.end(), [](const QString &argument) {
        return argument.startsWith(QLatin1String("-FakeWatchdog="));
    });
    ThreadPrtJobList::setHostArguments(QStringList{QStringLiteral("/opt/host/Hostlet"),
                                                   QStringLiteral("-InstanceKey=%1").arg(QLatin1String(kKey)),
                                                   QStringLiteral("-FakeRecord=%1").arg(mPluginDir.path())}
                                       + (ownWatchdog ? QStringList() : QStringList{QStringLiteral("-FakeWatchdog=60000")})
                                       + extra);
}

QHash<QString, QStringList> tst_SetterlyProcesses::record(uint id) const
{
    QHash<QString, QStringList> values;
    QFile file(mPluginDir.filePath(QStringLiteral("worker_%1.txt").arg(id)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int blank = line.indexOf(' ');
        if (blank > 0)
            values[QString::fromUtf8(line.left(blank))] << QString::fromUtf8(line.mid(blank + 1));
    }
    return values;
}

bool tst_SetterlyProcesses::waitForFree(int generation, int count, int ms)
{
    return QTest::qWaitFor(
        [&]() { return mList->getSetterlyList() && mList->getSetterlyList()->freePermits(generation) >= count; }, ms);
}

void tst_SetterlyProcesses::sendFrame(QTcpSocket &socket, const QByteArray &payload)
{
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    socket.write(frame + payload);
    socket.flush();
}

void tst_SetterlyProcesses::idsCommandLineAndEnvironment()
{
    setSetting(QStringLiteral("FOPNumber"), 1);
    setSetting(QStringLiteral("FOPNumberGen2"), 1);
    setSetting(QStringLiteral("FOPMaxMemSize"), 256);
    QVERIFY(mList->setUpSetterlys());
    QVERIFY(waitForFree(SetterlyEntry::Gen1, 1));
    QVERIFY(waitForFree(SetterlyEntry::Gen2, 1));
    SetterlyList *pool = mList->getSetterlyList();
    // The first workers of the loaded plug-in: Gen1 gets 0, Gen2 1.
    QVERIFY(pool->findById(0));
    QCOMPARE(pool->findById(0)->getGeneration(), SetterlyEntry::Gen1);
    QCOMPARE(pool->findById(1)->getGeneration(), SetterlyEntry::Gen2);
    QVERIFY(pool->findById(0)->getDataChannel());

    const QUrl server = mList->getIpcServerUrl();
    QCOMPARE(server.host(), QStringLiteral("127.0.0.1"));
    for (uint id : {0u, 1u}) {
        const QHash<QString, QStringList> values = record(id);
        const QStringList args = values.value(QStringLiteral("ARG"));
        // The worker's own path, then the host's arguments whole (its program path first), then eight.
        QCOMPARE(args.size(), 1 + 4 + 8);
        QCOMPARE(args.mid(1, 4), ThreadPrtJobList::hostArguments());
        QCOMPARE(args.value(1), QStringLiteral("/opt/host/Hostlet"));
        const QStringList expected{QStringLiteral("-IPCHost=127.0.0.1"),
                                   QStringLiteral("-IPCPort=%1").arg(server.port()),
                                   QStringLiteral("-FOPID=%1").arg(id),
                                   QStringLiteral("-ConfigFileName=Typhor_CFG.xml"),
                                   QStringLiteral("-MaxMemSize=%1").arg(id == 0 ? 256 : 512),
                                   QStringLiteral("-FOPGeneration=%1").arg(id == 0 ? 1 : 2),
                                   QStringLiteral("-logLevel=%1").arg(LogModule::getCurrentLevel()),
                                   QStringLiteral("-maxFileAge=%1").arg(LogModule::getCurrentMaxFileAge())};
        QCOMPARE(args.mid(5), expected);
        const QString path = values.value(QStringLiteral("PATH")).value(0);
        const QStringList folders = path.split(QLatin1Char(':'));
        QCOMPARE(folders.value(0), mPluginDir.filePath(QStringLiteral("global")));
        QCOMPARE(folders.value(1), QDir(mJavaDir.path()).filePath(QStringLiteral("bin")));
        QCOMPARE(values.value(QStringLiteral("JAVA_HOME")).value(0), mJavaDir.path());
        QCOMPARE(QDir(values.value(QStringLiteral("CWD")).value(0)).canonicalPath(),
                 QDir(mPluginDir.path()).canonicalPath());
        QCOMPARE(values.value(QStringLiteral("TOKEN")).value(0), QStringLiteral("present"));
        QVERIFY(!values.contains(QStringLiteral("TOKENVALUE")));
    }
    // The token never reaches the command line.
    for (const QString &arg : record(0).value(QStringLiteral("ARG")))
        QVERIFY(!arg.contains(QLatin1String("TOKEN"), Qt::CaseInsensitive));

    // Closed on request: both leave the pool, no restart; the Gen1 worker, awaited, ended by itself.
    pool->removeAllSetterlys();
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen1), 0);
    ZAV_TRY_VERIFY(record(0).value(QStringLiteral("TOKEN_AFTER")).value(0) == QLatin1String("cleared"));
    QCOMPARE(mList->pendingSetterlyRestarts(), 0);
}

void tst_SetterlyProcesses::initAnswerTimeOut_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("a silent worker") << QStringList{QStringLiteral("-FakeInitDelay=3000"),
                                                     QStringLiteral("-FakeInitKeepAlive=0")};
    // Its keep-alive frames stretch the wait only up to the keep-alive wait limit.
    QTest::newRow("a worker alive past the keep-alive wait limit")
        << QStringList{QStringLiteral("-FakeInitDelay=6000"), QStringLiteral("-FakeInitKeepAlive=100")};
}

void tst_SetterlyProcesses::initAnswerTimeOut()
{
    QFETCH(QStringList, arguments);
    SetterlyWaits waits = SetterlyList::defaultWaits();
    waits.initAnswer = 300;
    SetterlyList::setDefaultWaits(waits);
    COMChannel::setDefaultKeepAliveWaitLimit(1000);
    setHostArguments(arguments);
    QVERIFY(mList->setUpSetterlys());
    mList->createSetterly(SetterlyEntry::Gen1);
    SetterlyList *pool = mList->getSetterlyList();
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen1), 1);
    // The worker answers too late: its channel is closed and its entry stays without one until
    // the worker, seeing the channel gone, ends with 1 and is replaced.
    QVERIFY(QTest::qWaitFor([&]() { return mList->pendingSetterlyRestarts() > 0 || pool->entryCount(1) == 0; }, 20000));
    QCOMPARE(pool->freePermits(SetterlyEntry::Gen1), 0);
}

void tst_SetterlyProcesses::slowWorkerStartAccepted()
{
    // The formatter's start (the Java VM on a loaded machine) takes three times the wait for the
    // answer; the worker's keep-alive frames meanwhile keep the print manager waiting.
    SetterlyWaits waits = SetterlyList::defaultWaits();
    waits.initAnswer = 1000;
    SetterlyList::setDefaultWaits(waits);
    setHostArguments({QStringLiteral("-FakeInitDelay=3000"), QStringLiteral("-FakeInitKeepAlive=100")});
    QVERIFY(mList->setUpSetterlys());
    mList->createSetterly(SetterlyEntry::Gen1);
    const QList<QProcess *> started = mList->findChildren<QProcess *>();
    QCOMPARE(started.size(), 1);
    SetterlyList *pool = mList->getSetterlyList();
    QVERIFY(waitForFree(SetterlyEntry::Gen1, 1, 30000));
    // The worker that was started, not a replacement.
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen1), 1);
    QCOMPARE(mList->pendingSetterlyRestarts(), 0);
    SetterlyEntry *entry = pool->takeProcess(SetterlyEntry::Gen1);
    QVERIFY(entry);
    QCOMPARE(entry->getProcess(), started.first());
    QVERIFY(entry->getDataChannel());
    pool->giveProcess(entry);
}

void tst_SetterlyProcesses::slowWorkerStartLeavesTheJobListResponsive()
{
    // The formatter's start takes six times the wait for the answer; the job list, whose events
    // run in this thread here, goes on meanwhile: a timer of 20 ms keeps its pace.
    SetterlyWaits waits = SetterlyList::defaultWaits();
    waits.initAnswer = 1000;
    SetterlyList::setDefaultWaits(waits);
    setHostArguments({QStringLiteral("-FakeInitDelay=6000"), QStringLiteral("-FakeInitKeepAlive=100")});
    QVERIFY(mList->setUpSetterlys());
    // Counted from the start: a wait that begins before the first tick is a gap too.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(20);
    connect(&tick, &QTimer::timeout, this, [&]() {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    clock.start();
    tick.start();
    mList->createSetterly(SetterlyEntry::Gen1);
    const uint id = lastStartedId();
    QVERIFY(QTest::qWaitFor([&]() { return record(id).contains(QStringLiteral("INIT")); }, 30000));
    QVERIFY(waitForFree(SetterlyEntry::Gen1, 1, 60000));
    tick.stop();
    // Without it the whole start (6 s) passed in one gap.
    QVERIFY2(longest < 1500, qPrintable(QStringLiteral("longest gap %1 ms").arg(longest)));
    QCOMPARE(mList->getSetterlyList()->findById(id)->getStatus(), SetterlyEntry::ProcessFree);
}

void tst_SetterlyProcesses::poolKeepsItsWorkersThroughASlowStart()
{
    // A pool of two: the second worker's start lasts longer than the first one's watchdog. The
    // pool's keep-alive test keeps the free worker alive meanwhile. (At full scale: a 20 s
    // watchdog, a 10 s test period and a 30 s start.)
    SetterlyWaits waits = SetterlyList::defaultWaits();
    waits.initAnswer = 1000;
    waits.testInterval = 400;
    waits.keepAliveAnswer = 1000;
    SetterlyList::setDefaultWaits(waits);
    const QString watchdog = QStringLiteral("-FakeWatchdog=3000");
    setHostArguments({watchdog});
    QVERIFY(mList->setUpSetterlys());
    setSetting(QStringLiteral("FOPNumberGen2"), 2);
    SetterlyList *pool = mList->getSetterlyList();
    mList->createSetterly(SetterlyEntry::Gen2);
    const uint first = lastStartedId();
    QVERIFY(waitForFree(SetterlyEntry::Gen2, 1));
    setHostArguments({watchdog, QStringLiteral("-FakeInitDelay=9000"), QStringLiteral("-FakeInitKeepAlive=100")});
    mList->createSetterly(SetterlyEntry::Gen2);
    const uint second = lastStartedId();
    QVERIFY(first != second);
    QVERIFY(QTest::qWaitFor([&]() { return record(second).contains(QStringLiteral("INIT")); }, 30000));
    QVERIFY(waitForFree(SetterlyEntry::Gen2, 2, 60000));
    // Both workers as they were started, none lost and none replaced.
    QVERIFY(pool->findById(first));
    QVERIFY(pool->findById(second));
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen2), 2);
    QCOMPARE(mList->pendingSetterlyRestarts(), 0);
    // And so they stay, over more than one watchdog period.
    QTest::qWait(4000);
    QVERIFY(pool->findById(first) && pool->findById(second));
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen2), 2);
}

void tst_SetterlyProcesses::hangingStartEndedAndReplaced_data()
{
    QTest::addColumn<QString>("how");
    // Its keep-alives come from the channel's thread while the formatter's start hangs.
    QTest::newRow("alive past the keep-alive wait limit") << QStringLiteral("keepalives");
    QTest::newRow("never connecting back") << QStringLiteral("stopped");
    // As when its working folder is missing: the process never runs, so it never ends either.
    QTest::newRow("never starting") << QStringLiteral("nostart");
}

void tst_SetterlyProcesses::hangingStartEndedAndReplaced()
{
    QFETCH(QString, how);
    SetterlyWaits waits = SetterlyList::defaultWaits();
    waits.initAnswer = 500;
    waits.terminate = 1000;
    // Only the worker that never connects is left to the wait for its connection.
    waits.connectBack = how == QLatin1String("stopped") ? 2000 : 600000;
    SetterlyList::setDefaultWaits(waits);
    COMChannel::setDefaultKeepAliveWaitLimit(1500);
    if (how == QLatin1String("keepalives"))
        setHostArguments({QStringLiteral("-FakeInitDelay=600000"), QStringLiteral("-FakeInitKeepAlive=100")});
    QVERIFY(mList->setUpSetterlys());
    SetterlyList *pool = mList->getSetterlyList();
    if (how == QLatin1String("nostart"))
        ThreadPrtJobList::setSetterlyProgram(mPluginDir.filePath(QStringLiteral("missing/Setterly")));
    mList->createSetterly(SetterlyEntry::Gen1);
    ThreadPrtJobList::setSetterlyProgram(QStringLiteral(FAKE_SETTERLY));
    const QList<QProcess *> started = mList->findChildren<QProcess *>();
    QCOMPARE(started.size(), 1);
    const qint64 pid = started.first()->processId();
    const uint id = lastStartedId();
    if (how == QLatin1String("nostart")) {
        QCOMPARE(pool->entryCount(SetterlyEntry::Gen1), 1);
    } else if (how == QLatin1String("stopped")) {
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    } else {
        QVERIFY(QTest::qWaitFor([&]() { return record(id).contains(QStringLiteral("INIT")); }, 30000));
        QCOMPARE(recordedPid(id), pid);
    }
    // The replacement starts as a worker should.
    setHostArguments({});
    QVERIFY(QTest::qWaitFor([&]() { return !pool->findById(id); }, 30000));
    if (how != QLatin1String("nostart"))
        QVERIFY(QTest::qWaitFor([&]() { return processGone(pid); }, 20000));
    QVERIFY(waitForFree(SetterlyEntry::Gen1, 1, 60000));
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen1), 1);
}

void tst_SetterlyProcesses::stopDuringASlowStart()
{
    // The print manager's own stop (as when its host shuts down: stop without waiting for jobs,
    // then the thread's end) while a worker's start lasts up to the default keep-alive wait
    // limit (100 s).
    const ZavTest::ReservedPort port(true);
    QVERIFY(port.port() > 0);
    setSetting(QStringLiteral("PRTSRVPort"), port.port());
    setSetting(QStringLiteral("FOPNumberGen2"), 1);
    setHostArguments({QStringLiteral("-FakeInitDelay=600000"), QStringLiteral("-FakeInitKeepAlive=100")});
    struct Running
    {
        std::unique_ptr<ThreadPrtJobList> thread;
        ~Running()
        {
            if (thread && thread->isRunning()) {
                thread->quit();
                thread->wait(150000);
            }
        }
    } running;
    running.thread = std::make_unique<ThreadPrtJobList>(ThreadPrtJobList::PRTSVR, mJavaDir.path());
    ThreadPrtJobList *list = running.thread.get();
    list->moveToThread(list);
    list->start();
    // The records of the workers of this test alone (earlier ones are removed at each start).
    uint id = 0;
    QVERIFY(QTest::qWaitFor(
        [&]() {
            const QStringList names = QDir(mPluginDir.path()).entryList({QStringLiteral("worker_*.txt")}, QDir::Files);
            for (const QString &name : names) {
                const uint candidate = name.mid(7, name.size() - 11).toUInt();
                if (record(candidate).contains(QStringLiteral("INIT"))) {
                    id = candidate;
                    return true;
                }
            }
            return false;
        },
        30000));
    const qint64 pid = recordedPid(id);
    QVERIFY(pid > 0);
    QTest::qWait(300);

    QElapsedTimer clock;
    clock.start();
    list->setState(ThreadPrtJobList::Stop, 30000);
    const bool stopped = list->getCurrentState() == ThreadPrtJobList::Stop;
    list->quit();
    const bool ended = list->wait(5000);
    const qint64 took = clock.elapsed();
    QVERIFY2(stopped, qPrintable(QStringLiteral("not stopped after %1 ms").arg(took)));
    QVERIFY2(ended, qPrintable(QStringLiteral("the thread still runs after %1 ms").arg(took)));
    QVERIFY2(took < 15000, qPrintable(QStringLiteral("%1 ms").arg(took)));
    // The starting worker went with it.
    QVERIFY(QTest::qWaitFor([&]() { return processGone(pid); }, 20000));
}

void tst_SetterlyProcesses::restartAfterErrorWithGrowingPause()
{
    // Each pause is told by the print manager's own clock: the time of its line that schedules the
    // restart, and the time of the restart's first line. No look of the test's comes between (a
    // late one would shorten a pause).
    // A folder of this run's own below the fixture's, which outlives the log writer.
    static int runs = 0;
    const QString folder = mLogs.filePath(QStringLiteral("pauses%1").arg(++runs));
    QVERIFY(QDir().mkpath(folder));
    const ZavTest::LogCapture log(folder, DEBUG);
    setHostArguments({QStringLiteral("-FakeExit=1")});
    QVERIFY(mList->setUpSetterlys());
    mList->createSetterly(SetterlyEntry::Gen2);
    const QRegularExpression line(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d) (\\d\\d:\\d\\d:\\d\\d,\\d{3})\\|[A-Z ]+\\|(.*)$"));
    const QRegularExpression scheduled(QStringLiteral("restarting it in (\\d+) ms\\."));
    QList<int> pauses;
    QList<qint64> gaps;
    QString text;
    // The pauses the print manager scheduled, and the time from each such line to the restart's
    // first line.
    const auto measure = [&]() {
        pauses.clear();
        gaps.clear();
        text = log.text();
        qint64 scheduledAt = -1;
        for (const QString &entry : text.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = line.match(entry);
            if (!match.hasMatch())
                continue;
            // Local wall-clock readings, compared as they are.
            const qint64 at = QDateTime(QDate::fromString(match.captured(1), Qt::ISODate),
                                        QTime::fromString(match.captured(2), QStringLiteral("hh:mm:ss,zzz")), Qt::UTC)
                                  .toMSecsSinceEpoch();
            const QRegularExpressionMatch pause = scheduled.match(match.captured(3));
            if (pause.hasMatch()) {
                pauses << pause.captured(1).toInt();
                scheduledAt = at;
            } else if (scheduledAt >= 0 && match.captured(3).startsWith(QLatin1String("createSetterly:"))) {
                gaps << at - scheduledAt;
                scheduledAt = -1;
            }
        }
        return gaps.size() >= 3;
    };
    // Three restarts, each of a worker that ended with 1 at once.
    ZAV_TRY_VERIFY(measure());
    // 300, 600, 1200 ms: each pause the one before doubled...
    QCOMPARE(pauses.mid(0, 3), QList<int>({300, 600, 1200}));
    // ...and waited for (lower bounds only; a timer may end up to 5 % early, a time stamp is cut
    // to the millisecond).
    const QString said = QStringLiteral("%1, %2, %3 ms").arg(gaps[0]).arg(gaps[1]).arg(gaps[2]);
    for (int round = 0; round < 3; ++round)
        QVERIFY2(gaps[round] >= pauses[round] * 95 / 100 - 1, qPrintable(said));
}

void tst_SetterlyProcesses::noRestartAfterClose()
{
    setHostArguments({QStringLiteral("-FakeExit=0")});
    QVERIFY(mList->setUpSetterlys());
    SetterlyList *pool = mList->getSetterlyList();
    mList->createSetterly(SetterlyEntry::Gen1);
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen1), 1);
    QVERIFY(QTest::qWaitFor([&]() { return pool->entryCount(SetterlyEntry::Gen1) == 0; }, 20000));
    QCOMPARE(mList->pendingSetterlyRestarts(), 0);
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen2), 0);
}

void tst_SetterlyProcesses::fatalExitCodes_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("report");
    QTest::newRow("-4: the runtime lacks memory")
        << QStringLiteral("-FakeInitExit=-4")
        << QStringLiteral("Exit Setterly exit code = [-4] state = [0]\n\nNot enough memory available to initialize Java VM.");
    QTest::newRow("-201: the formatter class is missing")
        << QStringLiteral("-FakeInitExit=-201") << QStringLiteral("Exit Setterly exit code = [-201] state = [0]");
    QTest::newRow("-1 before the connection: no server") << QStringLiteral("-FakeExit=-1")
        << QStringLiteral("Exit Setterly exit code = [-1] state = [0]\n\nUnknown error initializing Java VM.");
}

void tst_SetterlyProcesses::fatalExitCodes()
{
    QFETCH(QString, argument);
    QFETCH(QString, report);
    QVERIFY(mList->setUpSetterlys());
    SetterlyList *pool = mList->getSetterlyList();
    mList->createSetterly(SetterlyEntry::Gen1);
    QVERIFY(waitForFree(SetterlyEntry::Gen1, 1));
    QSignalSpy critical(mList.get(), &ThreadPrtJobList::reportCriticalError);
    setHostArguments({argument});
    mList->createSetterly(SetterlyEntry::Gen2);
    QVERIFY(critical.wait(20000));
    QCOMPARE(critical.count(), 1);
    QVERIFY2(critical.at(0).at(0).toString().endsWith(report), qPrintable(critical.at(0).at(0).toString()));
    QCOMPARE(critical.at(0).at(1).toInt(), -1);
    // Every worker is told to end, the healthy one too; nothing is restarted.
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen1), 0);
    QCOMPARE(mList->pendingSetterlyRestarts(), 0);
}

void tst_SetterlyProcesses::socketErrorRemovesWorker()
{
    QVERIFY(mList->setUpSetterlys());
    SetterlyList *pool = mList->getSetterlyList();
    mList->createSetterly(SetterlyEntry::Gen1);
    QVERIFY(waitForFree(SetterlyEntry::Gen1, 1));
    SetterlyEntry *entry = pool->takeProcess(SetterlyEntry::Gen1);
    QVERIFY(entry);
    const uint id = entry->getId();
    QProcess *process = entry->getProcess();
    pool->giveProcess(entry);
    process->kill();
    QVERIFY(QTest::qWaitFor([&]() { return !pool->findById(id); }, 20000));
}

void tst_SetterlyProcesses::socketErrorReplacesWorker()
{
    // The channel of a free worker fails while its process still runs (for example its
    // watchdog ended it, and the channel's error comes before the process's end): the worker
    // leaves the pool and another takes its place.
    QVERIFY(mList->setUpSetterlys());
    SetterlyList *pool = mList->getSetterlyList();
    mList->createSetterly(SetterlyEntry::Gen2);
    QVERIFY(waitForFree(SetterlyEntry::Gen2, 1));
    const uint id = lastStartedId();
    SetterlyEntry *entry = pool->findById(id);
    QVERIFY(entry && entry->getDataChannel());
    const qint64 pid = entry->getProcess()->processId();
    emit entry->getDataChannel()->signalSocketError(QAbstractSocket::RemoteHostClosedError);
    // Not handed out any more; it ends (by itself, or is ended) and leaves the pool.
    QCOMPARE(pool->freePermits(SetterlyEntry::Gen2), 0);
    QVERIFY(!pool->findById(id) || pool->findById(id)->getStatus() == SetterlyEntry::ProcessDefect);
    QVERIFY(QTest::qWaitFor([&]() { return !pool->findById(id); }, 20000));
    QVERIFY(QTest::qWaitFor([&]() { return processGone(pid); }, 20000));
    QVERIFY(waitForFree(SetterlyEntry::Gen2, 1));
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen2), 1);
}

// The print manager's ordinary end (its stop) ends its workers in order: each is told to end and
// does so, and none takes its end for a lost connection: no ERROR or WARNING line in a worker's
// log, no restart asked for. The process's end waits for it meanwhile.
void tst_SetterlyProcesses::ordinaryEndLeavesTheWorkersQuiet()
{
    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    setHostArguments({QStringLiteral("-InstanceLogPath=%1").arg(logs.path())});
    QVERIFY(mList->setUpSetterlys());
    SetterlyList *pool = mList->getSetterlyList();
    QList<qint64> pids;
    for (const SetterlyEntry::FopGen generation : {SetterlyEntry::Gen1, SetterlyEntry::Gen2}) {
        mList->createSetterly(generation);
        QVERIFY(waitForFree(generation, 1));
        pids << pool->findById(lastStartedId())->getProcess()->processId();
    }
    // Meanwhile the process's end waits for the workers' end (the loader's limit after a
    // termination request would otherwise cut them off from their print manager).
    std::atomic<bool> watching{true};
    std::atomic<bool> held{false};
    std::thread watcher([&] {
        while (watching) {
            const ZAVEndGrace::Pending pending = ZAVEndGrace::pending();
            if (pending.held && pending.what.contains(QLatin1String("formatting workers")))
                held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    mList->slotSetState(ThreadPrtJobList::Stop);
    watching = false;
    watcher.join();
    QVERIFY(held);
    QVERIFY(!ZAVEndGrace::pending().held);
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen1), 0);
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen2), 0);
    for (const qint64 pid : pids)
        QVERIFY2(QTest::qWaitFor([pid]() { return processGone(pid); }, 20000), qPrintable(QString::number(pid)));
    QCOMPARE(mList->pendingSetterlyRestarts(), 0);

    QStringList workerLogs;
    const QStringList alarms = logAlarms(logs.path(), &workerLogs);
    // Both wrote their start (NOTICE lines are written at any level).
    const QString names = workerLogs.join(QLatin1Char(' '));
    QVERIFY2(names.contains(QLatin1String("Setterly_GEN1")) && names.contains(QLatin1String("Setterly_GEN2")),
             qPrintable(names));
    QVERIFY2(alarms.isEmpty(), qPrintable(alarms.join(QLatin1Char('\n'))));
}

// The print manager ends while a worker's formatter is still starting (a Java VM's first document
// takes seconds on a loaded machine) and the worker answers a request to terminate in its own time,
// as a Java VM's handler does: the worker is not cut off from its print manager before it ends, and
// its log stays free of ERROR and WARNING lines.
void tst_SetterlyProcesses::endDuringAWorkersStartLeavesItQuiet()
{
    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    setHostArguments({QStringLiteral("-InstanceLogPath=%1").arg(logs.path()), QStringLiteral("-FakeInitDelay=1500"),
                      QStringLiteral("-FakeTermDelay=2500")});
    QVERIFY(mList->setUpSetterlys());
    mList->createSetterly(SetterlyEntry::Gen1);
    const uint id = lastStartedId();
    ZAV_TRY_VERIFY(record(id).value(QStringLiteral("INIT")).contains(QStringLiteral("started")));
    const qint64 pid = recordedPid(id);
    QVERIFY(pid > 0);
    mList->slotSetState(ThreadPrtJobList::Stop);
    QCOMPARE(mList->getSetterlyList()->entryCount(SetterlyEntry::Gen1), 0);
    ZAV_TRY_VERIFY(processGone(pid));
    QStringList workerLogs;
    const QStringList alarms = logAlarms(logs.path(), &workerLogs);
    QVERIFY2(workerLogs.join(QLatin1Char(' ')).contains(QLatin1String("Setterly_GEN1")),
             qPrintable(workerLogs.join(QLatin1Char(' '))));
    QVERIFY2(alarms.isEmpty(), qPrintable(alarms.join(QLatin1Char('\n'))));
}

// The print manager's end cut off as its plug-in loader cuts it after a termination request: the
// loader's watchdog (here with a shorter limit) ends the process once the limit has passed and the
// work held against the end is done. A worker slow to close (a Java VM taking its time) makes the
// workers' end last longer than the limit; the workers still to be told to end are not cut off
// from their print manager meanwhile: no ERROR or WARNING line in a worker's log. The print
// manager runs in a process of its own here, which the watchdog may end.
void tst_SetterlyProcesses::endAtTheLoadersLimitLeavesTheWorkersQuiet()
{
    const QString childLogs = qEnvironmentVariable("ZAV_TEST_LOADER_END_LOGS");
    if (childLogs.isEmpty()) {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString logs = work.filePath(QStringLiteral("logs"));
        const QString temporary = work.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(logs) && QDir().mkpath(temporary));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZAV_TEST_LOADER_END_LOGS"), logs);
        // What a process ended by the watchdog leaves behind stays in the test's folder.
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(QTest::currentTestFunction())});
        const ZavTest::ChildTest run = ZavTest::awaitChildTest(child, ZavTest::hangBoundMs());
        QVERIFY2(run.ended, qPrintable(run.said.join(QLatin1Char('\n'))));
        // The workers outlive a print manager cut off: their logs are whole once they have ended.
        QList<qint64> pids;
        const QRegularExpression named(QStringLiteral("worker process (\\d+)"));
        for (auto it = named.globalMatch(QString::fromUtf8(run.output)); it.hasNext();)
            pids << it.next().captured(1).toLongLong();
        QVERIFY2(pids.size() == 2, run.output.constData());
        for (const qint64 pid : pids)
            QVERIFY2(QTest::qWaitFor([pid]() { return processGone(pid); }, ZavTest::hangBoundMs()),
                     qPrintable(QString::number(pid)));
        QStringList workerLogs;
        const QStringList alarms = logAlarms(logs, &workerLogs);
        const QString names = workerLogs.join(QLatin1Char(' '));
        QVERIFY2(names.contains(QLatin1String("Setterly_GEN1")) && names.contains(QLatin1String("Setterly_GEN2")),
                 qPrintable(names));
        QVERIFY2(alarms.isEmpty(), qPrintable(alarms.join(QLatin1Char('\n'))));
        // The print manager's end came before the watchdog's, and as it should.
        QVERIFY2(run.exitedCleanly
                     && run.output.contains("PASS   : tst_SetterlyProcesses::endAtTheLoadersLimitLeavesTheWorkersQuiet()"),
                 run.output.constData());
        return;
    }

    SetterlyWaits waits = SetterlyList::defaultWaits();
    // The pool waits for a closing worker for longer than this one takes.
    waits.closeAwait = 60000;
    SetterlyList::setDefaultWaits(waits);
    QVERIFY(mList->setUpSetterlys());
    SetterlyList *pool = mList->getSetterlyList();
    for (const SetterlyEntry::FopGen generation : {SetterlyEntry::Gen1, SetterlyEntry::Gen2}) {
        QStringList arguments{QStringLiteral("-InstanceLogPath=") + childLogs};
        // The worker awaited first takes three times the limit to end.
        if (generation == SetterlyEntry::Gen1)
            arguments << QStringLiteral("-FakeCloseDelay=9000");
        setHostArguments(arguments);
        mList->createSetterly(generation);
        QVERIFY(waitForFree(generation, 1));
        std::printf("worker process %lld\n", qint64(pool->findById(lastStartedId())->getProcess()->processId()));
        std::fflush(stdout);
    }
    int request[2] = {-1, -1};
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, request), 0);
    const auto closeRequest = qScopeGuard([&request] {
        ::close(request[0]);
        ::close(request[1]);
    });
    {
        const ZAVEndWatchdog watchdog(request[1], request[0], QStringLiteral("Hostlet"),
                                      {std::chrono::seconds(3), std::chrono::milliseconds(100), std::chrono::seconds(3)});
        // The termination request, then the print manager's stop, as the loader's end makes it.
        const char byte = 1;
        QCOMPARE(::write(request[0], &byte, 1), ssize_t(1));
        mList->slotSetState(ThreadPrtJobList::Stop);
    }
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen1), 0);
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen2), 0);
    QCOMPARE(mList->pendingSetterlyRestarts(), 0);
}

void tst_SetterlyProcesses::strangersRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a connection whose first frame is no token") << QStringLiteral("notoken");
    QTest::newRow("a connection with a worker's token that is used") << QStringLiteral("usedtoken");
    QTest::newRow("a connection that stays silent") << QStringLiteral("silent");
    QTest::newRow("a connection announcing more than a token") << QStringLiteral("hugeframe");
}

void tst_SetterlyProcesses::strangersRefused()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("hugeframe")) {
        // The token's time-out must not be what ends this stranger.
        SetterlyWaits waits = SetterlyList::defaultWaits();
        waits.initAnswer = 600000;
        SetterlyList::setDefaultWaits(waits);
    }
    setHostArguments({QStringLiteral("-FakeRecordToken=1")});
    QVERIFY(mList->setUpSetterlys());
    // A pool of two Gen1 workers, started one after the other.
    setSetting(QStringLiteral("FOPNumber"), 2);
    SetterlyList *pool = mList->getSetterlyList();
    mList->createSetterly(SetterlyEntry::Gen1);
    QVERIFY(waitForFree(SetterlyEntry::Gen1, 1));
    const uint firstId = pool->takeProcess(SetterlyEntry::Gen1)->getId();
    pool->giveProcess(pool->findById(firstId));

    QTcpSocket stranger;
    stranger.connectToHost(QHostAddress::LocalHost, quint16(mList->getIpcServerUrl().port()));
    QVERIFY(stranger.waitForConnected(5000));
    if (kind == QLatin1String("notoken"))
        sendFrame(stranger, QByteArrayLiteral("hello"));
    else if (kind == QLatin1String("usedtoken"))
        sendFrame(stranger, record(firstId).value(QStringLiteral("TOKENVALUE")).value(0).toLatin1());
    else if (kind == QLatin1String("hugeframe")) {
        // 200 MiB announced, and the first bytes of it: nothing of it is kept, the port is closed.
        const quint32 length = 200u << 20;
        const char field[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
        stranger.write(field, 4);
        stranger.write(QByteArray(4096, 'x'));
        stranger.flush();
        // The job list lives in this thread: the wait spins its event loop.
        ZAV_TRY_VERIFY(stranger.state() == QAbstractSocket::UnconnectedState);
    }

    // The job list goes on meanwhile: another worker starts and is initialised.
    setHostArguments({});
    mList->createSetterly(SetterlyEntry::Gen1);
    QVERIFY(waitForFree(SetterlyEntry::Gen1, 2));
    if (kind == QLatin1String("silent"))
        QCOMPARE(stranger.state(), QAbstractSocket::ConnectedState);

    // The stranger gets no initialisation command and is closed.
    ZAV_TRY_VERIFY(stranger.state() == QAbstractSocket::UnconnectedState
                       || (stranger.waitForDisconnected(100), stranger.state() == QAbstractSocket::UnconnectedState));
    QCOMPARE(stranger.readAll(), QByteArray());
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen1), 2);
}

void tst_SetterlyProcesses::answerNamingAnotherWorkerRefused()
{
    // The worker shows its own token but its answer names another worker id.
    setHostArguments({QStringLiteral("-FakeAnswerId=999999")});
    QVERIFY(mList->setUpSetterlys());
    SetterlyList *pool = mList->getSetterlyList();
    mList->createSetterly(SetterlyEntry::Gen1);
    // Its channel is closed, so it ends with 1 and waits for its restart; it was never usable.
    QVERIFY(QTest::qWaitFor([&]() { return mList->pendingSetterlyRestarts() == 1; }, 20000));
    QCOMPARE(pool->freePermits(SetterlyEntry::Gen1), 0);
    QVERIFY(!pool->findById(999999));
}

void tst_SetterlyProcesses::keepAliveTestEndsSilentWorker_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("replacements");
    QTest::newRow("a stopped worker is killed and replaced") << true << 1;
    // Ended on the request: its end is no news for the job list any more, so the pool asks for
    // its replacement too.
    QTest::newRow("a busy worker ends on the terminate request and is replaced") << false << 1;
}

void tst_SetterlyProcesses::keepAliveTestEndsSilentWorker()
{
    QFETCH(bool, stopped);
    QFETCH(int, replacements);
    SetterlyWaits waits = SetterlyList::defaultWaits();
    waits.keepAliveAnswer = 300;
    waits.terminate = 1000;
    SetterlyList::setDefaultWaits(waits);
    QVERIFY(mList->setUpSetterlys());
    SetterlyList *pool = mList->getSetterlyList();
    mList->createSetterly(SetterlyEntry::Gen1);
    QVERIFY(waitForFree(SetterlyEntry::Gen1, 1));
    SetterlyEntry *entry = pool->takeProcess(SetterlyEntry::Gen1);
    QVERIFY(entry);
    const uint id = entry->getId();
    const qint64 pid = entry->getProcess()->processId();
    if (stopped) {
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    } else {
        // Busy formatting without keep-alive frames: the keep-alive goes unanswered.
        IpcCmd job;
        job.setJobName(QStringLiteral("long"));
        job.setXmlData("<fake-delay ms=\"20000\"/>");
        job.setXmlChecksum(qint16(IpcCmd::checksum(job.getXmlData())));
        IpcCmd none;
        QVERIFY(ThreadPrtJobTrnsfrm::sendDataToProcess(entry->getDataChannel(), job, none, 0));
    }
    pool->giveProcess(entry);
    QSignalSpy killed(pool, &SetterlyList::signalSetterlyKilled);
    pool->testEntries();
    QVERIFY(!pool->findById(id));
    QCOMPARE(killed.count(), replacements);
    if (replacements) {
        QCOMPARE(killed.at(0).at(0).value<SetterlyEntry::FopGen>(), SetterlyEntry::Gen1);
        QVERIFY(waitForFree(SetterlyEntry::Gen1, 1));
        QVERIFY(!pool->findById(id));
    } else {
        QCOMPARE(pool->entryCount(SetterlyEntry::Gen1), 0);
    }
}

void tst_SetterlyProcesses::poolStaysWithinItsSize_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a worker program that ends at once") << QStringLiteral("exit");
    QTest::newRow("a worker program that cannot be started") << QStringLiteral("nostart");
}

void tst_SetterlyProcesses::poolStaysWithinItsSize()
{
    // A pool of two whose workers end at once, so both wait out their restart pause (longer than
    // this test) while 20 jobs of 20 output queues each ask for a worker; then the stop, while
    // the jobs give up and ask again.
    QFETCH(QString, how);
    SetterlyWaits waits = SetterlyList::defaultWaits();
    waits.take = 300;
    waits.restartPauseFirst = 600000;
    waits.restartPauseMax = 600000;
    SetterlyList::setDefaultWaits(waits);
    setSetting(QStringLiteral("FOPNumberGen2"), 2);
    if (how == QLatin1String("exit"))
        setHostArguments({QStringLiteral("-FakeExit=1")});
    else
        ThreadPrtJobList::setSetterlyProgram(mPluginDir.filePath(QStringLiteral("missing/Setterly")));
    struct RestoreProgram
    {
        ~RestoreProgram() { ThreadPrtJobList::setSetterlyProgram(QStringLiteral(FAKE_SETTERLY)); }
    } restoreProgram;

    // Every worker the job list starts enters the pool first: at that moment the pool's workers
    // and pending restarts, and the worker processes alive, are counted.
    int started = 0;
    int mostInPool = 0;
    int mostAlive = 0;
    auto count = [&]() {
        ++started;
        mostInPool = qMax(mostInPool, mList->getSetterlyList()->entryCount(SetterlyEntry::Gen2)
                                          + mList->pendingSetterlyRestarts());
        int alive = 1;
        for (const QProcess *process : mList->findChildren<QProcess *>())
            if (process->state() != QProcess::NotRunning)
                ++alive;
        mostAlive = qMax(mostAlive, alive);
    };
    QVERIFY(mList->setUpSetterlys());
    SetterlyList *pool = mList->getSetterlyList();
    QCOMPARE(started, 0);
    connect(pool, &SetterlyList::signalStartKeepAliveTimer, this, count);
    // The two configured ones were started before the count; both end and wait for their restart.
    QVERIFY(QTest::qWaitFor([&]() { return mList->pendingSetterlyRestarts() == 2; }, 30000));
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen2), 0);

    JobEnds ends;
    QList<QPointer<ThreadPrtJobTrnsfrm>> threads;
    // However the test ends, the jobs give up and their threads end before the pool goes.
    auto endThreads = qScopeGuard([&]() {
        if (mList->getSetterlyList())
            mList->getSetterlyList()->removeAllSetterlys();
        for (const QPointer<ThreadPrtJobTrnsfrm> &thread : threads) {
            if (!thread)
                continue;
            QSignalSpy destroyed(thread.data(), &QObject::destroyed);
            thread->quit();
            if (!destroyed.wait(30000))
                thread->wait(30000);
        }
    });
    for (int i = 0; i < 20; ++i) {
        auto *thread = new ThreadPrtJobTrnsfrm;
        thread->setSetterlyList(pool);
        // As the job list wires the transformation thread of an output queue.
        connect(thread, &ThreadPrtJobTrnsfrm::signCreateNewSetterly, mList.get(), &ThreadPrtJobList::createSetterly);
        connect(thread, &ThreadPrtJobTrnsfrm::signCreateNewSetterly, &ends, &JobEnds::request, Qt::QueuedConnection);
        connect(thread, &ThreadPrtJobTrnsfrm::signChangePrtJobStatus, &ends, &JobEnds::report, Qt::QueuedConnection);
        thread->moveToThread(thread);
        thread->start();
        threads << thread;
        PrtJob job(true);
        job.setOutq(QByteArray("OUTQ") + QByteArray::number(i));
        job.setLayout("LAYOUT");
        job.setSequenceNumber(1);
        job.setJobNumber(1);
        job.setOutputFormat(QStringLiteral("PDF"));
        job.setOutputFlags(PrtJob::PrintDisabled);
        job.setFopGeneration(2);
        job.getXmlData().setData("<a>a job during the pause</a>");
        job.getXslData().setData("<xsl/>");
        job.setState(PrtJob::WaitForHandling);
        QMetaObject::invokeMethod(thread, "enqueuePrtJob", Qt::QueuedConnection, Q_ARG(PrtJob, job));
    }
    // Every job is being transformed and has asked for a worker (or a worker beyond the pool's
    // size was started for it).
    QVERIFY(QTest::qWaitFor([&]() { return ends.transforming >= 20; }, 60000));
    QVERIFY(QTest::qWaitFor([&]() { return ends.requests >= 20 || mostInPool > 2; }, 60000));
    // Every request has reached the job list (its calls come before the test's own, queued later).
    bool delivered = false;
    QMetaObject::invokeMethod(mList.get(), [&delivered]() { delivered = true; }, Qt::QueuedConnection);
    ZAV_TRY_VERIFY(delivered);
    QVERIFY2(mostInPool <= 2, qPrintable(QStringLiteral("%1 workers or restarts at once, %2 started")
                                             .arg(mostInPool).arg(started)));
    QVERIFY2(mostAlive <= 2, qPrintable(QStringLiteral("%1 worker processes at once").arg(mostAlive)));
    QCOMPARE(started, 0);
    QVERIFY(ends.requests >= 20);

    // The stop, as the print manager stops; a request sent before it arrives after it.
    const int beforeStop = started;
    QMetaObject::invokeMethod(mList.get(), "createSetterly", Qt::QueuedConnection,
                              Q_ARG(SetterlyEntry::FopGen, SetterlyEntry::Gen2));
    mList->slotSetState(ThreadPrtJobList::Stop);
    // The jobs give up, asking for a worker on their way out.
    QVERIFY(QTest::qWaitFor([&]() { return ends.ended == 20; }, 60000));
    endThreads.dismiss();
    for (const QPointer<ThreadPrtJobTrnsfrm> &thread : threads) {
        if (!thread)
            continue;
        QSignalSpy destroyed(thread.data(), &QObject::destroyed);
        thread->quit();
        QVERIFY(destroyed.wait(10000) || destroyed.count() == 1);
    }
    delivered = false;
    QMetaObject::invokeMethod(mList.get(), [&delivered]() { delivered = true; }, Qt::QueuedConnection);
    ZAV_TRY_VERIFY(delivered);
    QVERIFY(ends.requests > 20);
    QCOMPARE(started, beforeStop);
}

void tst_SetterlyProcesses::takenWorkerStaysUntilGivenBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("its connection fails, then the keep-alive test") << QStringLiteral("connection");
    QTest::newRow("its process ends") << QStringLiteral("killed");
}

void tst_SetterlyProcesses::takenWorkerStaysUntilGivenBack()
{
    // A transformation has taken the worker and waits in an exchange with it when the worker is
    // lost: the job list ends it and starts another, but what the taker holds stays until it
    // gives it back.
    QFETCH(QString, how);
    SetterlyWaits waits = SetterlyList::defaultWaits();
    waits.terminate = 500;
    SetterlyList::setDefaultWaits(waits);
    QVERIFY(mList->setUpSetterlys());
    SetterlyList *pool = mList->getSetterlyList();
    mList->createSetterly(SetterlyEntry::Gen2);
    QVERIFY(waitForFree(SetterlyEntry::Gen2, 1));
    SetterlyEntry *entry = pool->takeProcess(SetterlyEntry::Gen2);
    QVERIFY(entry);
    const QPointer<SetterlyEntry> held(entry);
    const QPointer<COMDataChannel> channel(entry->getDataChannel());
    QVERIFY(channel);
    const uint id = entry->getId();
    const qint64 pid = entry->getProcess()->processId();
    IpcCmd job;
    job.setJobName(QStringLiteral("long"));
    job.setXmlData("<fake-delay ms=\"60000\"/>");
    job.setXmlChecksum(qint16(IpcCmd::checksum(job.getXmlData())));
    IpcCmd none;
    QVERIFY(ThreadPrtJobTrnsfrm::sendDataToProcess(channel, job, none, 0));
    if (how == QLatin1String("connection")) {
        emit channel->signalSocketError(QAbstractSocket::RemoteHostClosedError);
        pool->testEntries();
    } else {
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    }
    // Out of the pool, its process ended, another in its place.
    QVERIFY(QTest::qWaitFor([&]() { return !pool->findById(id); }, 20000));
    QVERIFY(QTest::qWaitFor([&]() { return processGone(pid); }, 20000));
    QVERIFY(waitForFree(SetterlyEntry::Gen2, 1));
    pool->testEntries();
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // What the taker holds is whole.
    QVERIFY(held);
    QVERIFY(channel);
    QCOMPARE(entry->getDataChannel(), channel.data());
    QCOMPARE(pool->heldEntries(), 1);
    // Given back, it goes.
    pool->giveProcess(entry, true);
    ZAV_TRY_VERIFY(!held);
    ZAV_TRY_VERIFY(!channel);
    QCOMPARE(pool->heldEntries(), 0);
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen2), 1);
    QCOMPARE(pool->freePermits(SetterlyEntry::Gen2), 1);
    QVERIFY(pool->findById(id) == nullptr);
}

void tst_SetterlyProcesses::fatalExitCodeOfAWorkerThatTakesItsTimeToEnd_data()
{
    QTest::addColumn<bool>("busyKeepAliveTest");
    QTest::newRow("product waits") << false;
    QTest::newRow("keep-alive test again and again") << true;
}

void tst_SetterlyProcesses::fatalExitCodeOfAWorkerThatTakesItsTimeToEnd()
{
    // The worker's formatter cannot start (-4): it closes its connection and ends with the code
    // 3.5 s later, longer than the pool waits for a worker to end before it terminates it. The
    // exit code still stops the print manager, and nothing is started in the worker's place.
    QFETCH(bool, busyKeepAliveTest);
    SetterlyWaits waits;
    if (busyKeepAliveTest) {
        waits.testInterval = 100;
        waits.keepAliveAnswer = 300;
    }
    QVERIFY(waits.terminate < 3500);
    SetterlyList::setDefaultWaits(waits);
    setHostArguments({QStringLiteral("-FakeInitExit=-4"), QStringLiteral("-FakeEndDelay=3500")});
    QVERIFY(mList->setUpSetterlys());
    SetterlyList *pool = mList->getSetterlyList();
    QSignalSpy critical(mList.get(), &ThreadPrtJobList::reportCriticalError);
    mList->createSetterly(SetterlyEntry::Gen2);
    QVERIFY(critical.wait(60000));
    QCOMPARE(critical.count(), 1);
    const QString report = critical.at(0).at(0).toString();
    QVERIFY2(report.endsWith(QStringLiteral(
                 "Exit Setterly exit code = [-4] state = [0]\n\nNot enough memory available to initialize Java VM.")),
             qPrintable(report));
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen2), 0);
    QCOMPARE(mList->pendingSetterlyRestarts(), 0);
    // The one worker's record, no other.
    QCOMPARE(QDir(mPluginDir.path()).entryList({QStringLiteral("worker_*.txt")}, QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(tst_SetterlyProcesses)
#include "tst_setterlyprocesses.moc"
