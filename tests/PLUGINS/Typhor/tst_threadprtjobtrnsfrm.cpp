// The transformation thread with real worker processes (the test tree's scripted worker): the
// transformation's failure table and retry rule, jobs that never reach a worker, a generation
// without worker, a stop while a job waits, the job handling's orders and print chains.
#include "ipccmd.h"
#include "prtjob.h"
#include "setterlylist.h"
#include "threadprtjobtrnsfrm.h"
#include "threadprtjoblist.h"
#include "typhorctrl.h"
#include "zavconfig.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

#include <csignal>
#include <sys/types.h>
#include "testsupport.h"

namespace {
// The same key goes into the workers' host arguments and into the group prefix of the instance
// configuration, so both name one instance.
const char kKey[] = "TEST";

// Receives the thread's reports in the test's thread.
class ReportCollector : public QObject
{
    Q_OBJECT
public:
    // Filled through queued connections, so the slots run in the test's thread and the list needs
    // no lock. It grows only while that thread's event loop runs, which is why the tests wait with
    // qWaitFor or the ZAV_TRY macros and not with a plain sleep.
    QList<PrtJob> reports;
    int creationRequests = 0;
public slots:
    void report(PrtJob job) { reports.append(job); }
    void creation(SetterlyEntry::FopGen) { ++creationRequests; }
};

// Call counts and scripted results of the replaced output steps. The members are atomic because
// the transformation thread runs the steps while the test's thread resets, sets and reads them.
struct StepCalls
{
    std::atomic<int> prints{0};
    std::atomic<int> mails{0};
    std::atomic<int> merges{0};
    std::atomic<int> extractions{0};
    std::atomic<bool> printResult{true};
    std::atomic<bool> mailResult{true};
};

// A global, because the steps are installed once for the whole run and capture nothing; init()
// puts it back to its start values before a test function or data row.
StepCalls gCalls;

// PartiallyFinished is left out on purpose: it ends one part of a print chain, after which more
// reports of the same job follow.
bool finalState(int state)
{
    return state == PrtJob::Finished || state == PrtJob::FinishedWithError;
}
} // namespace

// A test queues a job into a real ThreadPrtJobTrnsfrm, which takes its workers from the pool of
// mList and sends its status back to mCollector. Printing, mailing, merging and extraction are
// replaced by counting steps, while the formatting goes to real processes. init() and cleanup()
// build and tear down pool, configuration and thread around a test function and around a row of
// its data.
class tst_ThreadPrtJobTrnsfrm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void transformation_data();
    void transformation();
    void rawAndExtPdfNeverReachAWorker_data();
    void rawAndExtPdfNeverReachAWorker();
    void workerFaultsAreRetriedSixTimes();
    void generationWithoutWorker();
    void stopWhileWaitingForAWorker();
    void workerLostDuringAJob();
    void orders_data();
    void orders();
    void refusedPrintServerAttachment();
    void copyToNumbering();
    void twoJobsQueuedWhileOneTransforms();
    void printChains_data();
    void printChains();
    void chainPartsFoundByTheirBytes_data();
    void chainPartsFoundByTheirBytes();

private:
    // Writes into the instance configuration that init() makes anew, so a setting does not reach
    // the next test.
    void setSetting(const QString &key, const QVariant &value) { mInstance->setDefaultValue(key, value); }
    // The defaults describe a job that simply gets transformed: PrintDisabled still counts as an
    // order, whereas NoOrder ends in a handling error, and generation 2 is the one for which
    // init() has a worker ready.
    PrtJob makeJob(const QByteArray &xml, int orders = PrtJob::PrintDisabled, int generation = 2);
    void startThread();
    // Returns false when the time runs out before the job's final report; the job may then still
    // be in the thread.
    bool runJob(const PrtJob &job, int ms = 30000);
    // Needs at least one report, since QList::last() must not be called on an empty list. Tests
    // that do not go through runJob() check isEmpty() first.
    PrtJob last() const { return mCollector->reports.last(); }
    QList<int> states() const;

    // Lives for the whole run, so files of one test are still there in the next. Tests that count
    // or search files therefore use a folder of their own below it.
    QTemporaryDir mPluginDir;
    // The two configurations stand before the list, so they are destroyed after it should
    // cleanup() not have run to its end.
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    std::unique_ptr<ThreadPrtJobList> mList;
    std::unique_ptr<ReportCollector> mCollector;
    // Not held by a smart pointer: cleanup() ends the thread with quit() and waits for its
    // destroyed signal instead of deleting it. Null means that the test has not started a thread.
    ThreadPrtJobTrnsfrm *mThread = nullptr;
    // Counts on over all tests, so a sequence number names one job in the whole run; runJob()
    // picks out its job's reports by it.
    int mSequence = 0;
};

void tst_ThreadPrtJobTrnsfrm::initTestCase()
{
    QVERIFY(mPluginDir.isValid());
    TyphorCTRL plugin;
    plugin.setPluginPath(mPluginDir.path());
    plugin.init(QHash<QString, QVariant>());
    // Program and arguments must be set before init() calls setUpSetterlys(), which starts the
    // first worker with them.
    ThreadPrtJobList::setSetterlyProgram(QStringLiteral(FAKE_SETTERLY));
    ThreadPrtJobList::setHostArguments({QStringLiteral("/opt/host/Hostlet"),
                                        QStringLiteral("-InstanceKey=%1").arg(QLatin1String(kKey)),
                                        QStringLiteral("-FakeWatchdog=60000")});
    ThreadPrtJobTrnsfrm::OutputSteps steps;
    steps.extractRawPrintData = [](PrtJob &job) {
        ++gCalls.extractions;
        // These 8 bytes are enough for a job to finish: the limit of 25 bytes concerns results of
        // the transformation, not extracted data.
        job.getResultData().setData("RAW-DATA");
        return true;
    };
    steps.extractExternalPdf = [](PrtJob &job) {
        ++gCalls.extractions;
        job.getResultData().setData("%PDF-1.4 external document data");
        return true;
    };
    steps.mergeAttachedPdf = [](PrtJob &job, const QByteArray &pdf) {
        ++gCalls.merges;
        job.getResultData().append(pdf);
        return true;
    };
    steps.printPrtJob = [](PrtJob &job, ThreadPrtJobTrnsfrm::AttachmentList, ThreadPrtJobTrnsfrm *thread) {
        // The step reports the job while it is still being printed, then counts. As the final
        // report follows the step's return, a test that has seen the final report also sees the
        // count.
        thread->reportPrtJob(job);
        ++gCalls.prints;
        // With false the job gets a PrintError, but its other orders still run; the row "failed
        // print, then mail and copy-to" depends on that.
        return gCalls.printResult.load();
    };
    steps.sendMailAttachment = [](PrtJob &job, ThreadPrtJobTrnsfrm::AttachmentList, ThreadPrtJobTrnsfrm *thread) {
        thread->reportPrtJob(job);
        ++gCalls.mails;
        return gCalls.mailResult.load();
    };
    ThreadPrtJobTrnsfrm::setOutputSteps(steps);
}

void tst_ThreadPrtJobTrnsfrm::init()
{
    // Gives each run of init() an instance file of its own, because the folder is shared and an
    // old file could bring back settings of an earlier test.
    static int number = 0;
    gCalls.prints = 0;
    gCalls.mails = 0;
    gCalls.merges = 0;
    gCalls.extractions = 0;
    gCalls.printResult = true;
    gCalls.mailResult = true;
    mGlobal = std::make_unique<ZAVConfig>(mPluginDir.filePath(QStringLiteral("global.xml")));
    mInstance = std::make_unique<ZAVConfig>(mPluginDir.filePath(QStringLiteral("instance%1.xml").arg(++number)));
    // Set before the first setSetting(), so that the short keys used in the tests are written
    // under this instance's group.
    mInstance->setDefaultGroupPrefix(QStringLiteral("Instances/") + QLatin1String(kKey));
    TyphorCTRL plugin;
    plugin.setConfig(mGlobal.get(), mInstance.get());
    // No worker for generation 1 and one for generation 2. Both numbers must be in place before
    // setUpSetterlys() reads them, and the tests of generation 1 rely on the zero.
    setSetting(QStringLiteral("FOPNumber"), 0);
    setSetting(QStringLiteral("FOPNumberGen2"), 1);
    SetterlyWaits waits;
    waits.take = 1000;
    // Longer than any test lasts, so the keep-alive test does not interfere: a worker given back
    // defect is not brought back into use, and the counts of free permits stay predictable.
    waits.testInterval = 600000;
    waits.initAnswer = 5000;
    // The waits are defaults for pools, hence they are set before the list with its pool is
    // created.
    SetterlyList::setDefaultWaits(waits);
    // Set again for every test because the timeout is static and workerFaultsAreRetriedSixTimes()
    // lowers it to 300.
    ThreadPrtJobTrnsfrm::setSendTimeout(10000);
    mList = std::make_unique<ThreadPrtJobList>(ThreadPrtJobList::PRTMNG, QString());
    QVERIFY(mList->setUpSetterlys());
    // An instrumented worker on a loaded machine may take long to start.
    QVERIFY(QTest::qWaitFor([this]() { return mList->getSetterlyList()->freePermits(SetterlyEntry::Gen2) == 1; },
                            60000));
    mCollector = std::make_unique<ReportCollector>();
    mThread = nullptr;
}

void tst_ThreadPrtJobTrnsfrm::cleanup()
{
    if (mThread) {
        // The spy must exist before quit(), or the signal could be emitted before anyone listens.
        QSignalSpy destroyed(mThread, &QObject::destroyed);
        mThread->quit();
        // wait() reports only a signal that comes while it waits. If the thread was gone before
        // the call, wait() returns false and the count of 1 shows that the object was destroyed.
        QVERIFY(destroyed.wait(10000) || destroyed.count() == 1);
        mThread = nullptr;
    }
    // Only after the thread has ended, since it works with a plain pointer to this pool. The
    // checks cover an init() that failed before the list or its pool existed.
    if (mList && mList->getSetterlyList())
        mList->getSetterlyList()->removeAllSetterlys();
    mList.reset();
    mCollector.reset();
    TyphorCTRL plugin;
    // Takes the configurations away from the plugin before the next init() replaces, and thereby
    // destroys, the objects it was pointing to.
    plugin.setConfig(nullptr, nullptr);
}

PrtJob tst_ThreadPrtJobTrnsfrm::makeJob(const QByteArray &xml, int orders, int generation)
{
    PrtJob job(true);
    job.setOutq("OUTQ1");
    job.setLayout("LAYOUT");
    job.setSequenceNumber(quint32(++mSequence));
    job.setJobNumber(quint64(mSequence));
    // "PDF" sends the job to a worker. Tests of the other ways replace it with "P-LANG" for raw
    // data or "EXTPDF" for an external document.
    job.setOutputFormat(QStringLiteral("PDF"));
    job.setOutputFlags(orders);
    job.setFopGeneration(generation);
    job.getXmlData().setData(xml);
    job.getXslData().setData("<xsl/>");
    job.setState(PrtJob::WaitForHandling);
    return job;
}

void tst_ThreadPrtJobTrnsfrm::startThread()
{
    mThread = new ThreadPrtJobTrnsfrm;
    // The pool is handed over before start(), so the thread has it before it can handle a job.
    mThread->setSetterlyList(mList->getSetterlyList());
    // Queued explicitly, so that the slot runs in the collector's thread whichever thread emits
    // the signal; a direct call would change the report list from the transformation thread.
    connect(mThread, &ThreadPrtJobTrnsfrm::signChangePrtJobStatus, mCollector.get(), &ReportCollector::report,
            Qt::QueuedConnection);
    connect(mThread, &ThreadPrtJobTrnsfrm::signCreateNewSetterly, mCollector.get(), &ReportCollector::creation,
            Qt::QueuedConnection);
    // A QThread object belongs to the thread that created it. Moved into itself, its queued slots
    // run in its own event loop; otherwise enqueuePrtJob would handle the job in the test's thread
    // and block the waiting there.
    mThread->moveToThread(mThread);
    mThread->start();
}

// Queues the job and runs the event loop until its final report has arrived. The thread is started
// on first use, and a test that needs further connections calls startThread() itself beforehand.
bool tst_ThreadPrtJobTrnsfrm::runJob(const PrtJob &job, int ms)
{
    if (!mThread)
        startThread();
    // Reports from before this call are skipped. Those of other jobs that arrive later are told
    // apart by the sequence number.
    const int before = mCollector->reports.size();
    QMetaObject::invokeMethod(mThread, "enqueuePrtJob", Qt::QueuedConnection, Q_ARG(PrtJob, job));
    return QTest::qWaitFor(
        [&]() {
            // In a chain of several parts a report counts only with chain part 0, which stands for
            // the whole job. A chain of one part ends with chain part 1, so for a chain length of
            // 0 or 1 the part number does not matter: with 3 parts a final report of part 2 is
            // passed over, with 1 part that of part 1 ends the wait.
            for (int i = before; i < mCollector->reports.size(); ++i)
                if (mCollector->reports.at(i).getSequenceNumber() == job.getSequenceNumber()
                    && finalState(mCollector->reports.at(i).getState())
                    && (mCollector->reports.at(i).getChainPart() == 0 || mCollector->reports.at(i).getPrintChain() <= 1))
                    return true;
            return false;
        },
        ms);
}

// The states in the order of their arrival, from all jobs of the current test and not just the
// last one.
QList<int> tst_ThreadPrtJobTrnsfrm::states() const
{
    QList<int> result;
    for (const PrtJob &job : mCollector->reports)
        result << job.getState();
    return result;
}

// ---------------------------------------------------------------------------------------------

void tst_ThreadPrtJobTrnsfrm::transformation_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("result");
    // The scripted worker answers "%PDF-1.4 fake " (14 bytes) followed by the XML.
    QTest::newRow("25 bytes accepted") << QByteArray("<a>12345</a>").left(11) << int(PrtJob::Finished) << QString()
                                       << QByteArray("%PDF-1.4 fake <a>12345</a");
    // 14 + 10 = 24 bytes, one too few. The short result stays in the job and is quoted in the
    // message as well.
    QTest::newRow("24 bytes refused")
        << QByteArray("<a>123</a>") << int(PrtJob::FinishedWithError)
        << QStringLiteral("Error! Setterly transformation failed. Source XML or XSL invalid -> PDF output is corrupt "
                          "(result < 25 bytes) Result: %PDF-1.4 fake <a>123</a>")
        << QByteArray("%PDF-1.4 fake <a>123</a>");
    // The empty result column means that the result is not compared, not that it must be empty.
    QTest::newRow("formatter error") << QByteArray("<fake-error/>") << int(PrtJob::FinishedWithError)
                                     << QStringLiteral("Error! Setterly transformation failed: ERROR fake formatter failure")
                                     << QByteArray();
}

void tst_ThreadPrtJobTrnsfrm::transformation()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, state);
    QFETCH(QString, message);
    QFETCH(QByteArray, result);
    // A folder per row, because the successful row expects to find no file while the failing rows
    // leave theirs behind.
    const QString logFolder = mPluginDir.filePath(QStringLiteral("joblog-%1").arg(QTest::currentDataTag()));
    setSetting(QStringLiteral("SaveJobLogOutputPath"), logFolder);
    const PrtJob job = makeJob(xml);
    QVERIFY(runJob(job));
    QCOMPARE(last().getState(), state);
    if (message.isEmpty()) {
        QCOMPARE(last().getErrorTypes(), 0);
        // Without an error the job keeps no log file of its own.
        QVERIFY(QDir(logFolder).entryList(QDir::Files).isEmpty());
    } else {
        QCOMPARE(last().getErrorTypes(), int(PrtJob::TransformationError));
        QCOMPARE(last().getLastError(), message);
        // The failed transformation wrote the job's entry, with its message, into the job's log file.
        QFile log(QDir(logFolder).filePath(last().getIdText().trimmed() + QStringLiteral(".log")));
        QVERIFY2(log.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(log.fileName()));
        const QStringList lines = QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.value(0).startsWith(QLatin1String("### PRT JOB LOB CREATED: ")));
        QVERIFY(lines.contains(QStringLiteral("ErrorTypes  : Transformation Error")));
        const int banner = lines.indexOf(QRegularExpression(QStringLiteral("^### Log Message #+$")));
        QVERIFY(banner > 0);
        QCOMPARE(lines.value(banner + 1), message);
        QVERIFY(lines.contains(QString::fromLatin1(xml)));
    }
    if (!result.isEmpty())
        QCOMPARE(last().getResultData().data(), result);
    // Data faults are not retried, and the worker goes back free.
    QCOMPARE(mList->getSetterlyList()->entryCount(SetterlyEntry::Gen2), 1);
    // Polled, because the final report can reach the test before the thread has given the worker
    // back.
    ZAV_TRY_COMPARE(mList->getSetterlyList()->freePermits(SetterlyEntry::Gen2), 1);
    // Handling, Transforming, then the final status.
    QCOMPARE(states().mid(0, 2), (QList<int>{PrtJob::Handling, PrtJob::Transforming}));
    // Requests and reports come from the same thread to the same receiver and are delivered in
    // order, so a request made for this job would have arrived before its final report.
    QCOMPARE(mCollector->creationRequests, 0);
}

void tst_ThreadPrtJobTrnsfrm::rawAndExtPdfNeverReachAWorker_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("raw") << QStringLiteral("P-LANG") << QByteArray("RAW-DATA");
    QTest::newRow("extpdf") << QStringLiteral("EXTPDF") << QByteArray("%PDF-1.4 external document data");
}

void tst_ThreadPrtJobTrnsfrm::rawAndExtPdfNeverReachAWorker()
{
    QFETCH(QString, output);
    QFETCH(QByteArray, result);
    // Generation 1 has no worker: a job that wanted one would ask for it and wait.
    PrtJob job = makeJob("<doc/>", PrtJob::PrintDisabled, 1);
    job.setOutputFormat(output);
    QVERIFY(runJob(job, 10000));
    QCOMPARE(last().getState(), int(PrtJob::Finished));
    QCOMPARE(last().getResultData().data(), result);
    QCOMPARE(gCalls.extractions.load(), 1);
    QCOMPARE(mCollector->creationRequests, 0);
}

void tst_ThreadPrtJobTrnsfrm::workerFaultsAreRetriedSixTimes()
{
    // Every answer comes too late: six attempts, each on a worker taken anew and marked defect.
    ThreadPrtJobTrnsfrm::setSendTimeout(300);
    setSetting(QStringLiteral("FOPNumberGen2"), 7);
    // Seven workers in all; the keep-alive test is off, so defect workers stay out of use.
    for (int i = 0; i < 6; ++i)
        mList->createSetterly(SetterlyEntry::Gen2);
    QVERIFY(QTest::qWaitFor([this]() { return mList->getSetterlyList()->freePermits(SetterlyEntry::Gen2) == 7; },
                            30000));
    const PrtJob job = makeJob("<fake-delay ms=\"3000\"/>");
    QVERIFY(runJob(job, 60000));
    QCOMPARE(last().getState(), int(PrtJob::FinishedWithError));
    QCOMPARE(last().getLastError(), QStringLiteral("Error in communication to Setterly."));
    // Six workers were used and given back defect; one stays free.
    QCOMPARE(mList->getSetterlyList()->freePermits(SetterlyEntry::Gen2), 1);
}

void tst_ThreadPrtJobTrnsfrm::generationWithoutWorker()
{
    // Started by hand so that the connection below exists before the job is queued; runJob() then
    // finds the thread running.
    startThread();
    // The job list starts the worker the thread asks for.
    connect(mThread, &ThreadPrtJobTrnsfrm::signCreateNewSetterly, mList.get(), &ThreadPrtJobList::createSetterly,
            Qt::QueuedConnection);
    const PrtJob job = makeJob("<a>generation one</a>", PrtJob::PrintDisabled, 1);
    QVERIFY(runJob(job, 30000));
    QCOMPARE(last().getState(), int(PrtJob::Finished));
    // At least one and not exactly one, since the thread may ask again while it waits.
    QVERIFY(mCollector->creationRequests >= 1);
    // However often the thread asked, one worker was added, and this although FOPNumber is 0.
    QCOMPARE(mList->getSetterlyList()->entryCount(SetterlyEntry::Gen1), 1);
}

// Here nobody answers the request for a worker: it is counted by the collector, but not connected
// to the job list as in generationWithoutWorker(). The job thus waits until the pool is emptied.
void tst_ThreadPrtJobTrnsfrm::stopWhileWaitingForAWorker()
{
    startThread();
    const PrtJob job = makeJob("<a>waits for ever</a>", PrtJob::PrintDisabled, 1);
    QMetaObject::invokeMethod(mThread, "enqueuePrtJob", Qt::QueuedConnection, Q_ARG(PrtJob, job));
    ZAV_TRY_VERIFY(states().contains(PrtJob::Transforming));
    // The request shows that the job has found no worker; emptying the pool earlier could miss the
    // wait that is to be tested.
    ZAV_TRY_VERIFY(mCollector->creationRequests >= 1);
    mList->getSetterlyList()->removeAllSetterlys();
    ZAV_TRY_VERIFY(!mCollector->reports.isEmpty() && finalState(last().getState()));
    QCOMPARE(last().getState(), int(PrtJob::FinishedWithError));
    // The same message as after six failed attempts: a stopped wait also ends the job as a
    // communication error and does not leave it hanging.
    QCOMPARE(last().getLastError(), QStringLiteral("Error in communication to Setterly."));
}

void tst_ThreadPrtJobTrnsfrm::workerLostDuringAJob()
{
    // The worker dies while it formats the job, its connection with it; the job list ends it and
    // starts another while the thread is still in its exchange with the old one. (Run under the
    // address sanitizer, this is the case of a worker freed under its taker.)
    qint64 pid = 0;
    // The processes hang as children below the job list. init() has left one worker running, so
    // the search finds that one, and pid stays 0 if there is none.
    for (const QProcess *process : mList->findChildren<QProcess *>())
        if (process->state() == QProcess::Running)
            pid = process->processId();
    QVERIFY(pid > 0);
    SetterlyList *pool = mList->getSetterlyList();
    startThread();
    const PrtJob job = makeJob("<a>formatted while its worker dies</a><fake-delay ms=\"4000\"/>");
    QMetaObject::invokeMethod(mThread, "enqueuePrtJob", Qt::QueuedConnection, Q_ARG(PrtJob, job));
    // Waits until the thread has the worker in its hands. Killed before that, the worker would be
    // lost while idle, and the job would simply get the new one.
    ZAV_TRY_COMPARE(pool->heldEntries(), 1);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    ZAV_TRY_VERIFY(!mCollector->reports.isEmpty() && finalState(last().getState()));
    // The next attempt went to the worker that took its place.
    QVERIFY2(last().getResultData().data().startsWith("%PDF-1.4 fake <a>formatted while its worker dies</a>"),
             last().getResultData().data().left(80).constData());
    QCOMPARE(pool->heldEntries(), 0);
    ZAV_TRY_COMPARE(pool->freePermits(SetterlyEntry::Gen2), 1);
    // The replacement took the place of the dead worker; an entry left over from the old one would
    // make this 2.
    QCOMPARE(pool->entryCount(SetterlyEntry::Gen2), 1);
}

// One row per combination of orders, output kind, settings and attachments. logText is a piece of
// text that must occur in the job's status feedback, which shows which way the job took even where
// state and counts are the same.
void tst_ThreadPrtJobTrnsfrm::orders_data()
{
    QTest::addColumn<int>("orders");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QStringList>("attachments");
    QTest::addColumn<bool>("merge");
    QTest::addColumn<bool>("printOk");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("prints");
    QTest::addColumn<int>("mails");
    QTest::addColumn<QString>("logText");

    const QVariantMap none;
    // Differs from the next row only in the order flag: without any order the job is an error,
    // with PrintDisabled it finishes although nothing is printed in either case.
    QTest::newRow("no order") << int(PrtJob::NoOrder) << "PDF" << none << QStringList() << false << true
                              << int(PrtJob::FinishedWithError) << int(PrtJob::HandlingError) << 0 << 0
                              << "doesn't have any order, abort processing.";
    QTest::newRow("print disabled only") << int(PrtJob::PrintDisabled) << "PDF" << none << QStringList() << false
                                         << true << int(PrtJob::Finished) << 0 << 0 << 0
                                         << "Print job was successfully finished.";
    // A print order that the settings switch off is no error: the job finishes with a warning in
    // its feedback and a print count of 0.
    QTest::newRow("PrintPdf false") << int(PrtJob::Print) << "PDF" << QVariantMap{{"PrintPdf", false}}
                                    << QStringList() << false << true << int(PrtJob::Finished) << 0 << 0 << 0
                                    << "Warning: PDF printing is disabled in Vovevovivaru!";
    QTest::newRow("PrintRaw false") << int(PrtJob::Print) << "P-LANG" << QVariantMap{{"PrintRaw", false}}
                                    << QStringList() << false << true << int(PrtJob::Finished) << 0 << 0 << 0
                                    << "Warning: RAW printing is disabled in Vovevovivaru!";
    // Both switches are off and the document is printed all the same, because they do not apply to
    // EXTPDF.
    QTest::newRow("ExtPdf printed anyway") << int(PrtJob::Print) << "EXTPDF"
                                           << QVariantMap{{"PrintPdf", false}, {"PrintRaw", false}} << QStringList()
                                           << false << true << int(PrtJob::Finished) << 0 << 1 << 0
                                           << "Successfully sent print job to Windows spooler";
    // The orders are independent: the print fails, yet mail and copy-to are carried out. The job
    // still ends with an error, and PrintError is the only one set.
    QTest::newRow("failed print, then mail and copy-to")
        << int(PrtJob::Print | PrtJob::Mail | PrtJob::CopyTo) << "PDF" << QVariantMap{{"CpyToDir", "copies"}}
        << QStringList() << false << false << int(PrtJob::FinishedWithError) << int(PrtJob::PrintError) << 1 << 1
        << "Successfully saved print job to file";
    QTest::newRow("attachments loaded") << int(PrtJob::Mail) << "PDF" << none << QStringList{"a.pdf", "b.pdf"}
                                        << false << true << int(PrtJob::Finished) << 0 << 0 << 1
                                        << "Successfully sent print job via email";
    QTest::newRow("attachments merged") << int(PrtJob::Print) << "PDF" << none << QStringList{"a.pdf"} << true
                                        << true << int(PrtJob::Finished) << 0 << 1 << 0
                                        << "Successfully merged attached PDF file";
    // One attachment that cannot be loaded stops both orders: neither print nor mail is called.
    // The error is MailError even though a print was ordered too.
    QTest::newRow("attachment missing") << int(PrtJob::Print | PrtJob::Mail) << "PDF" << none
                                        << QStringList{"a.pdf", "missing.pdf"} << false << true
                                        << int(PrtJob::FinishedWithError) << int(PrtJob::MailError) << 0 << 0
                                        << "Loading additional attachment";
    // The merge fails before the output, so the print count stays 0 instead of a document being
    // printed without its attachment.
    QTest::newRow("raw cannot merge") << int(PrtJob::Print) << "P-LANG" << none << QStringList{"a.pdf"} << true
                                      << true << int(PrtJob::FinishedWithError) << int(PrtJob::MergePdfError) << 0
                                      << 0 << "Merging attached PDF file";
    // Without CpyToDir there is no target. The order is passed over without an error, in contrast
    // to the row above that sets the folder.
    QTest::newRow("copy-to skipped") << int(PrtJob::CopyTo) << "PDF" << none << QStringList() << false << true
                                     << int(PrtJob::Finished) << 0 << 0 << 0 << "Print job was successfully finished.";
}

void tst_ThreadPrtJobTrnsfrm::orders()
{
    QFETCH(int, orders);
    QFETCH(QString, output);
    QFETCH(QVariantMap, settings);
    QFETCH(QStringList, attachments);
    QFETCH(bool, merge);
    QFETCH(bool, printOk);
    QFETCH(int, state);
    QFETCH(int, errors);
    QFETCH(int, prints);
    QFETCH(int, mails);
    QFETCH(QString, logText);
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        setSetting(it.key(), it.value());
    gCalls.printResult = printOk;
    // Must live until runJob() has returned, since the attachments are read while the thread
    // handles the job.
    QTemporaryDir files;
    // Just these two files are made; "missing.pdf" from the table has no file, which is what its
    // row needs. Each file is closed, and so written out, at the end of its turn.
    for (const char *name : {"a.pdf", "b.pdf"}) {
        QFile file(files.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-attached");
    }
    PrtJob job = makeJob("<a>an order table row</a>", orders);
    job.setOutputFormat(output);
    job.setMergeAttachedPdfs(merge ? 1 : 0);
    for (const QString &name : attachments)
        job.addAttachedFile(files.filePath(name).toUtf8());
    QVERIFY(runJob(job));
    QCOMPARE(last().getState(), state);
    QCOMPARE(last().getErrorTypes(), errors);
    QCOMPARE(gCalls.prints.load(), prints);
    QCOMPARE(gCalls.mails.load(), mails);
    QVERIFY2(QString::fromUtf8(PrtJob(last()).getStatusFeedbackData()).contains(logText), qPrintable(logText));
    // The job is given up before the transformation, so it does not use a worker.
    if (orders == PrtJob::NoOrder)
        QVERIFY(!states().contains(PrtJob::Transforming));
    if (merge && state == PrtJob::Finished)
        QCOMPARE(gCalls.merges.load(), 1);
}

void tst_ThreadPrtJobTrnsfrm::refusedPrintServerAttachment()
{
    QTemporaryDir outside;
    QFile file(outside.filePath(QStringLiteral("secret.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-secret");
    // Closed before the job is queued, so that the content is on disk and the refusal cannot come
    // from an unfinished file.
    file.close();
    PrtJob job = makeJob("<a>from a print server</a>", PrtJob::Mail);
    // This flag makes the difference: the row "attachments loaded" also takes its files from a
    // temporary folder outside the plugin's and is accepted.
    job.setUnauthenticated(true);
    job.addAttachedFile(file.fileName().toUtf8());
    QVERIFY(runJob(job));
    QCOMPARE(last().getState(), int(PrtJob::FinishedWithError));
    QCOMPARE(last().getErrorTypes(), int(PrtJob::MailError));
    QCOMPARE(gCalls.mails.load(), 0);
}

void tst_ThreadPrtJobTrnsfrm::copyToNumbering()
{
    setSetting(QStringLiteral("CpyToDir"), mPluginDir.filePath(QStringLiteral("numbered")));
    PrtJob first = makeJob("<a>copy number one</a>", PrtJob::CopyTo);
    first.setCpyToFile(QStringLiteral("label"));
    QVERIFY(runJob(first));
    PrtJob second = makeJob("<a>copy number two</a>", PrtJob::CopyTo);
    // The same name as the first job, so the second copy must step aside: "label.pdf" stays and
    // the new file becomes "label__00001.pdf".
    second.setCpyToFile(QStringLiteral("label"));
    QVERIFY(runJob(second));
    QCOMPARE(last().getState(), int(PrtJob::Finished));
    const QDir folder(mPluginDir.filePath(QStringLiteral("numbered")));
    QVERIFY(folder.exists(QStringLiteral("label.pdf")));
    QVERIFY(folder.exists(QStringLiteral("label__00001.pdf")));

    // A target outside the copy-to root is refused.
    PrtJob third = makeJob("<a>copy number three</a>", PrtJob::CopyTo);
    // Relative to the copy-to root, the path climbs two levels and leaves it.
    third.setCpyToDir(QStringLiteral("../../elsewhere"));
    QVERIFY(runJob(third));
    QCOMPARE(last().getState(), int(PrtJob::FinishedWithError));
    QCOMPARE(last().getErrorTypes(), int(PrtJob::CopyToOrderError));
}

void tst_ThreadPrtJobTrnsfrm::twoJobsQueuedWhileOneTransforms()
{
    startThread();
    const PrtJob slow = makeJob("<fake-delay ms=\"500\"/><a>slow</a>");
    const PrtJob second = makeJob("<a>second job</a>");
    const PrtJob third = makeJob("<a>third job</a>");
    QMetaObject::invokeMethod(mThread, "enqueuePrtJob", Qt::QueuedConnection, Q_ARG(PrtJob, slow));
    // Makes sure that the first job is under way, so the other two really meet a busy thread.
    ZAV_TRY_VERIFY(states().contains(PrtJob::Transforming));
    QMetaObject::invokeMethod(mThread, "enqueuePrtJob", Qt::QueuedConnection, Q_ARG(PrtJob, second));
    // Waiting for the third job is enough: if the order is kept, the other two have ended by then,
    // and if it is not, the comparison below fails.
    QVERIFY(runJob(third));
    QList<quint32> finished;
    for (const PrtJob &job : mCollector->reports)
        if (finalState(job.getState()))
            finished << job.getSequenceNumber();
    QCOMPARE(finished, (QList<quint32>{slow.getSequenceNumber(), second.getSequenceNumber(), third.getSequenceNumber()}));
}

// The column "ends" lists the closing states in order: one per part, then one for the whole job. A
// job with no chain or one part has a single closing report.
void tst_ThreadPrtJobTrnsfrm::printChains_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("xsl");
    QTest::addColumn<QList<int>>("ends");
    QTest::addColumn<int>("errors");

    // The second layout is written with spaces around it and still has to find the stylesheet of
    // "B". The third part uses the stylesheet of "A" a second time.
    const QByteArray aba = "<CHAIN layout=\"A\"><part1>first part</part1></CHAIN>"
                           "<CHAIN layout=\" B \"><part2><SETTINGS><ORIENTATION>2</ORIENTATION></SETTINGS></part2></CHAIN>"
                           "<CHAIN layout=\"A\"><part3>third part</part3></CHAIN>";
    const QByteArray xslAb = "<CHAIN layout=\"A\"><xsl-a/></CHAIN><CHAIN layout=\"B\"><xsl-b/></CHAIN>";
    QTest::newRow("no chain") << 0 << QByteArray("<a>no chain at all</a>") << QByteArray("<xsl/>")
                              << QList<int>{PrtJob::Finished} << 0;
    QTest::newRow("one part") << 1 << QByteArray("<CHAIN layout=\"A\"><only>one part only</only></CHAIN>") << xslAb
                              << QList<int>{PrtJob::Finished} << 0;
    // Three parts give four closing reports, the last of them for the whole job.
    QTest::newRow("A B A") << 3 << aba << xslAb
                           << QList<int>{PrtJob::PartiallyFinished, PrtJob::PartiallyFinished,
                                         PrtJob::PartiallyFinished, PrtJob::Finished}
                           << 0;
    // The chain elements are found as bytes: one in a comment counts. Here the first part is Z,
    // whose layout has no stylesheet (the XSL data's first A, in a comment, is replaced by the
    // second).
    QTest::newRow("a chain in a comment counts")
        << 3 << "<!-- <CHAIN layout=\"Z\"><z/></CHAIN> -->" + aba << "<!-- <CHAIN layout=\"A\"></CHAIN> -->" + xslAb
        << QList<int>{PrtJob::PartiallyFinished, PrtJob::PartiallyFinished, PrtJob::PartiallyFinished,
                      PrtJob::FinishedWithError}
        << int(PrtJob::DownloadError);
    // The part with layout B has no stylesheet. It too ends as PartiallyFinished and the third
    // part still follows; the error shows only in the report of the whole job.
    QTest::newRow("missing xsl") << 3 << aba << QByteArray("<CHAIN layout=\"A\"><xsl-a/></CHAIN>")
                                 << QList<int>{PrtJob::PartiallyFinished, PrtJob::PartiallyFinished,
                                               PrtJob::PartiallyFinished, PrtJob::FinishedWithError}
                                 << int(PrtJob::DownloadError);
    // Three parts are announced but one element exists. The parts without an element are still
    // gone through, and the job ends with a transformation error, not with a download error as for
    // a stylesheet that is not there.
    QTest::newRow("fewer chain elements") << 3 << QByteArray("<CHAIN layout=\"A\"><part1>first part</part1></CHAIN>")
                                          << xslAb
                                          << QList<int>{PrtJob::PartiallyFinished, PrtJob::PartiallyFinished,
                                                        PrtJob::PartiallyFinished, PrtJob::FinishedWithError}
                                          << int(PrtJob::TransformationError);
}

void tst_ThreadPrtJobTrnsfrm::printChains()
{
    QFETCH(int, parts);
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, xsl);
    QFETCH(QList<int>, ends);
    QFETCH(int, errors);
    setSetting(QStringLiteral("SaveXML"), true);
    // A folder per row, so that the number of files counted below belongs to this row alone.
    setSetting(QStringLiteral("SaveXMLOutputPath"), mPluginDir.filePath(QStringLiteral("xml%1").arg(QTest::currentDataTag())));
    PrtJob job = makeJob(xml);
    job.getXslData().setData(xsl);
    job.setPrintChain(QString::number(parts));
    QVERIFY(runJob(job));
    QList<int> partEnds;
    for (const PrtJob &report : mCollector->reports)
        if (report.getState() == PrtJob::PartiallyFinished || finalState(report.getState()))
            partEnds << report.getState();
    QCOMPARE(partEnds, ends);
    QCOMPARE(last().getErrorTypes(), errors);
    QCOMPARE(last().getChainPart(), parts == 1 ? 1u : 0u);
    const QDir saved(mPluginDir.filePath(QStringLiteral("xml%1").arg(QTest::currentDataTag())));
    // One file per announced part, also in the rows that end with an error. A job without a chain
    // saves none here.
    QCOMPARE(saved.entryList(QDir::Files).size(), parts);
    if (parts == 3 && errors == 0) {
        // SaveXML names: the job tag of the part, a hyphen, the part number.
        QVERIFY(saved.entryList(QDir::Files).join(QLatin1Char(' ')).contains(QStringLiteral("-3.xml")));
        // entryList() sorts by name, so the file with the highest part number comes last.
        QFile third(saved.filePath(saved.entryList(QDir::Files).last()));
        QVERIFY(third.open(QIODevice::ReadOnly));
        // The saved XML is the content of the chain element without its CHAIN tags.
        QCOMPARE(third.readAll(), QByteArray("<part3>third part</part3>"));
    }
}

// Each part as it is loaded into the job: "layout|XML|XSL|output kind" or "refused" when the part
// cannot be handled.
void tst_ThreadPrtJobTrnsfrm::chainPartsFoundByTheirBytes_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("xsl");
    QTest::addColumn<QStringList>("loaded");
    const int pdf = PrtJob::Pdf;
    const int raw = PrtJob::Raw;
    // Builds the expected text in the same form as the test puts together what was loaded; both
    // must be changed together.
    auto part = [](const QString &layout, const QByteArray &xml, const QByteArray &xsl, int output) {
        return QStringLiteral("%1|%2|%3|%4").arg(layout, QString::fromUtf8(xml), QString::fromUtf8(xsl)).arg(output);
    };
    // The layout is searched from behind the element's name on, not bounded by its start tag: the
    // first element takes the second one's layout.
    QTest::newRow("an element without layout takes the next one's")
        << 2 << QByteArray("<CHAIN>x</CHAIN><CHAIN layout=\"B\">y</CHAIN>")
        << QByteArray("<CHAIN layout=\"B\">b</CHAIN>")
        << QStringList{part("B", "x", "b", pdf), part("B", "y", "b", pdf)};
    // A start tag that merely begins with the name matches; the content ends at the first
    // "</CHAIN>".
    QTest::newRow("a longer name matches") << 1 << QByteArray("<CHAINX layout=\"B\">x</CHAIN>")
                                           << QByteArray("<CHAIN layout=\"B\">b</CHAIN>")
                                           << QStringList{part("B", "x", "b", pdf)};
    // The layout is written in double quotes; in single ones it is missing, and so is the part's
    // stylesheet.
    QTest::newRow("layout in single quotes") << 1 << QByteArray("<CHAIN layout='A'>x</CHAIN>")
                                             << QByteArray("<CHAIN layout=\"A\">a</CHAIN>")
                                             << QStringList{QStringLiteral("refused")};
    // An empty element's content runs to the next "</CHAIN>"; the search then finds no more.
    QTest::newRow("an empty element tag")
        << 2 << QByteArray("<CHAIN layout=\"A\"/><CHAIN layout=\"B\">y</CHAIN>")
        << QByteArray("<CHAIN layout=\"A\">a</CHAIN><CHAIN layout=\"B\">b</CHAIN>")
        << QStringList{part("A", "<CHAIN layout=\"B\">y", "a", pdf), part("A", "", "a", pdf)};
    // A part's settings are the element SETTINGS without attributes.
    QTest::newRow("settings with an attribute are no settings")
        << 2
        << QByteArray("<CHAIN layout=\"A\"><d><SETTINGS x=\"1\"><OUTPUT>P-LANG</OUTPUT></SETTINGS></d></CHAIN>"
                      "<CHAIN layout=\"A\"><d><SETTINGS><OUTPUT>P-LANG</OUTPUT></SETTINGS></d></CHAIN>")
        << QByteArray("<CHAIN layout=\"A\">a</CHAIN>")
        << QStringList{part("A", "<d><SETTINGS x=\"1\"><OUTPUT>P-LANG</OUTPUT></SETTINGS></d>", "a", pdf),
                       part("A", "<d><SETTINGS><OUTPUT>P-LANG</OUTPUT></SETTINGS></d>", "a", raw)};
}

void tst_ThreadPrtJobTrnsfrm::chainPartsFoundByTheirBytes()
{
    QFETCH(int, parts);
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, xsl);
    QFETCH(QStringList, loaded);
    PrtJob job = makeJob(xml);
    job.getXslData().setData(xsl);
    job.setPrintChain(QString::number(parts));
    // Used as a plain object: it is not started and gets no pool, as splitting a chain and loading
    // its parts needs no worker.
    ThreadPrtJobTrnsfrm thread;
    // Has to come before the first preparePrintChainPart(), which takes its parts from what is
    // split here.
    thread.extractPrintChain(job);
    QStringList seen;
    for (int n = 0; n < parts; ++n) {
        // Parts count from 0 here. The same job is loaded again and again, so its layout, XML,
        // stylesheet and output kind must be read before the next turn. A refused part does not
        // end the loop.
        if (!thread.preparePrintChainPart(job, n)) {
            seen << QStringLiteral("refused");
            continue;
        }
        seen << QStringLiteral("%1|%2|%3|%4")
                    .arg(QString::fromLatin1(job.getLayout()), QString::fromUtf8(job.getXmlData().data()),
                         QString::fromUtf8(job.getXslData().data()))
                    .arg(job.getOutputFormat());
    }
    QCOMPARE(seen, loaded);
}

// A main function with a QCoreApplication: the event loop for queued signals and processes is
// there, and no display is needed.
QTEST_GUILESS_MAIN(tst_ThreadPrtJobTrnsfrm)
#include "tst_threadprtjobtrnsfrm.moc"
