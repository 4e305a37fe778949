// Jobs per minute through the print manager's job list: a connection without a host hands jobs
// to a running job-list thread, which lists them per output queue and passes them on to the
// queues' transformation threads; those take workers from the pool (test workers that answer
// a 50 KB PDF at once), print the result through the real print step on a print kit that
// accepts everything, and report the final status, which the list sends to the "host". The
// jobs are spread over 8 output queues (8 transformation threads, each using one worker at a
// time), with 1 and with 8 workers. Beside it, on the same workers: a bare loop of the send
// primitive (take a worker, exchange the same request, give it back) from 1 and 8 threads.
// The pair is compared on the time per batch of jobs; jobs_per_min is a counter of each.
#include "pairratios.h"

#include "comdatachannel.h"
#include "ipccmd.h"
#include "outqconnection.h"
#include "pdfprintkit.h"
#include "prtjob.h"
#include "setterlylist.h"
#include "threadprtjoblist.h"
#include "threadprtjobtrnsfrm.h"
#include "trnsfrmthreadsteps.h"
#include "typhorctrl.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

const int kBatch = 64;
const int kQueues = 8;
const int kPdfBytes = 50 * 1024;

// Final statuses that reached the host side, and all feedback messages.
QSemaphore gFinals;
std::atomic<int> gFeedbacks{0};

// The host's end of every connection: no channel. The list sends it one feedback message per job
// that has reached its final status.
class HostSide : public OutqConnection
{
public:
    using OutqConnection::OutqConnection;

    COMMultiServer *createMultiServer(OutqConnectionType type, QString prtMngName, QByteArray outq) override
    {
        setKind(type);
        mPrtMngName = prtMngName;
        mOutqId = outq;
        mConState = ConNotConnected;
        return nullptr;
    }
    bool startMultiServer() override { return true; }
    void establishConnection() override {}
    void closeConnection() override {}
    bool isFeedbackChannelConnected() const override { return true; }
    bool sendFeedback(const QByteArray &) override
    {
        ++gFeedbacks;
        gFinals.release();
        return true;
    }
};

std::atomic<HostSide *> gHost{nullptr};

// A printer that takes every document.
class AcceptingPrintKit : public PdfPrintKit
{
public:
    QString kitName() const override { return QStringLiteral("Bench"); }
    QStringList printers() override { return {QStringLiteral("P1")}; }
    int defaultRendererOptions() const override { return 0x284; }
    void initialize() override {}
    void uninitialize() override {}
    void createObject() override {}
    void destroyObject() override {}
    bool openPrinter(const QByteArray &) override { return true; }
    void setDataType(const QByteArray &) override {}
    bool openMem(const QByteArray &pdf) override { return pdf.startsWith("%PDF-"); }
    bool openFile(const QByteArray &) override { return true; }
    bool beginDocument(const QByteArray &) override { return true; }
    void setOptions(int) override {}
    void setDevMode(const QByteArray &) override {}
    void setCopies(int) override {}
    void setDuplex(int) override {}
    void setOrientation(int) override {}
    void setRotateMode(int) override {}
    void setFitPage(int) override {}
    void setPaperSize(int) override {}
    int pageCount() override { return 1; }
    bool printPage(int) override { return true; }
    bool endDocument() override { return true; }
    bool closeDocument() override { return true; }
    bool closePrinter() override { return true; }
    int errorCode() override { return 0; }
    QByteArray errorText(int) override { return QByteArray(); }
    bool rawOpenPrinter(const QByteArray &) override { return true; }
    bool rawStartDocument(const QByteArray &) override { return true; }
    bool rawStartPage() override { return true; }
    bool rawWrite(const QByteArray &) override { return true; }
    bool rawEndPage() override { return true; }
    bool rawEndDocument() override { return true; }
    void rawClosePrinter() override {}
    QString lastSpoolerErrorText() override { return QString(); }
};

thread_local TrnsfrmThreadSteps *tSteps = nullptr;

// The transformation threads' real print step, each thread on its own accepting printer.
void installPrintSteps()
{
    ThreadPrtJobTrnsfrm::OutputSteps steps;
    steps.threadStarted = [](ThreadPrtJobTrnsfrm *thread) {
        tSteps = new TrnsfrmThreadSteps(thread, new AcceptingPrintKit);
    };
    steps.threadEnding = [](ThreadPrtJobTrnsfrm *) {
        delete tSteps;
        tSteps = nullptr;
    };
    steps.printPrtJob = [](PrtJob &job, ThreadPrtJobTrnsfrm::AttachmentList attachments, ThreadPrtJobTrnsfrm *) {
        return tSteps && tSteps->printPrtJob(job, TrnsfrmThreadSteps::toAttachments(attachments));
    };
    ThreadPrtJobTrnsfrm::setOutputSteps(steps);
}

QByteArray jobXml()
{
    QByteArray xml = "<?xml version=\"1.0\"?><doc><fake-size bytes=\"" + QByteArray::number(kPdfBytes) + "\"/>";
    for (int l = 0; l < 40; ++l)
        xml += "<line item=\"A" + QByteArray::number(1000 + l) + "\" qty=\"" + QByteArray::number(l % 7 + 1)
               + "\">Pallet of cartons, lot " + QByteArray::number(l) + "</line>";
    return xml + "</doc>";
}

const QByteArray kXsl = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>";

// The print manager's side: settings, plug-in folder and a running job-list thread with its pool.
struct PrintManager
{
    QTemporaryDir dir;
    std::unique_ptr<ZAVConfig> global;
    std::unique_ptr<ZAVConfig> instance;
    ThreadPrtJobList *list = nullptr;
    HostSide *host = nullptr; // this list's main connection
    int workers = 0;

    explicit PrintManager(int count) : workers(count)
    {
        global = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("global.xml")));
        instance = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("instance.xml")));
        instance->setDefaultGroupPrefix(QStringLiteral("Instances/BENCH"));
        instance->setDefaultValue(QStringLiteral("PRTMNGName"), QStringLiteral("BENCH"));
        instance->setDefaultValue(QStringLiteral("FOPNumber"), 0);
        instance->setDefaultValue(QStringLiteral("FOPNumberGen2"), count);
        TyphorCTRL plugin;
        plugin.setPluginPath(dir.path());
        plugin.setConfig(global.get(), instance.get());
        gHost = nullptr;
        list = new ThreadPrtJobList(ThreadPrtJobList::PRTMNG, QStringLiteral("/usr/lib/jvm/default-java"));
        list->moveToThread(list);
        list->start();
        QElapsedTimer timer;
        timer.start();
        while (!gHost || !list->getSetterlyList() || list->getSetterlyList()->freePermits(SetterlyEntry::Gen2) < count) {
            if (timer.elapsed() > 120000)
                break;
            QThread::msleep(20);
        }
        host = gHost;
    }

    ~PrintManager()
    {
        list->setState(ThreadPrtJobList::Stop, 60000);
        list->quit();
        list->wait();
        delete list;
        TyphorCTRL plugin;
        plugin.setConfig(nullptr, nullptr);
    }

    bool ready() const
    {
        return host && list->getSetterlyList() && list->getSetterlyList()->freePermits(SetterlyEntry::Gen2) == workers;
    }

    // Hands a batch of jobs to the list as a connection does (settings known, then complete) and
    // waits for their final statuses at the host side.
    bool runBatch(quint64 &nextId)
    {
        const QByteArray xml = jobXml();
        for (int i = 0; i < kBatch; ++i) {
            const quint64 id = ++nextId;
            PrtJob job(true);
            job.setOutq("Q" + QByteArray::number(int(id % kQueues) + 1));
            job.setLayout("BENCH");
            job.setSequenceNumber(quint32(id));
            job.setJobNumber(id);
            job.setOutputFormat(QStringLiteral("PDF"));
            job.setOutputFlags(PrtJob::Print);
            job.setFopGeneration(2);
            job.setPrinter(QStringLiteral("P1"));
            job.getXmlData().setData(xml);
            job.getXslData().setData(kXsl);
            job.setState(PrtJob::Downloading);
            emit host->signPreparePrtJob(job);
            emit host->signFinishedPrtJob(job);
        }
        return gFinals.tryAcquire(kBatch, 300000);
    }

    // One exchange with a worker, as a transformation does it, without anything around it.
    bool send(const QByteArray &xml)
    {
        SetterlyEntry *entry = list->getSetterlyList()->takeProcess(SetterlyEntry::Gen2);
        if (!entry)
            return false;
        IpcCmd request;
        request.setCommand(IpcCmd::PrintJob);
        request.setJobName(QStringLiteral("BENCH-Q1-ID1 "));
        request.setJobNumber(1);
        request.setXmlData(xml);
        request.setXslData(kXsl);
        request.setXmlChecksum(qint16(IpcCmd::checksum(xml)));
        request.setXslChecksum(qint16(IpcCmd::checksum(kXsl)));
        request.setTransferKeepAlive(2000);
        IpcCmd answer;
        const bool ok = ThreadPrtJobTrnsfrm::sendDataToProcess(entry->getDataChannel(), request, answer, 10000)
                        && answer.getCommand() == IpcCmd::PrintJobDone && answer.getResultData().size() == kPdfBytes;
        list->getSetterlyList()->giveProcess(entry);
        return ok;
    }
};

std::map<int, std::unique_ptr<PrintManager>> &managers()
{
    static std::map<int, std::unique_ptr<PrintManager>> m;
    return m;
}

PrintManager &manager(int workers)
{
    auto &m = managers()[workers];
    if (!m)
        m = std::make_unique<PrintManager>(workers);
    return *m;
}

void BM_JobList(benchmark::State &state)
{
    PrintManager &pm = manager(int(state.range(0)));
    if (!pm.ready()) {
        state.SkipWithError("the print manager did not start its workers");
        return;
    }
    static quint64 nextId = 0;
    const int feedbacksBefore = gFeedbacks;
    // The first batch creates the transformation threads.
    if (!pm.runBatch(nextId)) {
        state.SkipWithError("the warm-up batch did not finish");
        return;
    }
    QElapsedTimer wall;
    wall.start();
    int batches = 0;
    for (auto _ : state) {
        if (!pm.runBatch(nextId)) {
            state.SkipWithError("a batch did not finish");
            return;
        }
        ++batches;
    }
    const qint64 ms = wall.elapsed();
    state.counters["jobs_per_min"] = ms > 0 ? double(kBatch) * batches * 60000.0 / double(ms) : 0;
    // One feedback per job: more would let a batch end early.
    if (gFeedbacks - feedbacksBefore != kBatch * (batches + 1))
        state.SkipWithError("the host side saw more or fewer final statuses than jobs");
}

void BM_BareSend(benchmark::State &state)
{
    const int threads = int(state.range(0));
    PrintManager &pm = manager(threads);
    if (!pm.ready()) {
        state.SkipWithError("the print manager did not start its workers");
        return;
    }
    const QByteArray xml = jobXml();
    auto batch = [&]() {
        std::atomic<int> next{0};
        std::atomic<bool> ok{true};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&]() {
                while (next.fetch_add(1) < kBatch)
                    if (!pm.send(xml))
                        ok = false;
            });
        for (std::thread &thread : pool)
            thread.join();
        return ok.load();
    };
    if (!batch()) {
        state.SkipWithError("the warm-up batch failed");
        return;
    }
    QElapsedTimer wall;
    wall.start();
    int batches = 0;
    for (auto _ : state) {
        if (!batch()) {
            state.SkipWithError("an exchange failed");
            return;
        }
        ++batches;
    }
    const qint64 ms = wall.elapsed();
    state.counters["jobs_per_min"] = ms > 0 ? double(kBatch) * batches * 60000.0 / double(ms) : 0;
}

BENCHMARK(BM_JobList)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareSend)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    ThreadPrtJobList::setSetterlyProgram(QStringLiteral(BENCH_FAKE_SETTERLY));
    ThreadPrtJobList::setHostArguments({QStringLiteral("/usr/bin/bench")});
    ThreadPrtJobList::setConnectionFactory([](int type, const QString &, const QByteArray &outq, COMMultiServer *channel,
                                              qint64 *counter, ThreadPrtJobList *owner) -> OutqConnection * {
        if (type == ThreadPrtJobList::PRTMNG) {
            auto *host = new HostSide(counter, owner);
            gHost = host;
            return host;
        }
        if (type == ThreadPrtJobList::PRTSVR)
            return new HostSide(channel, counter, owner);
        return new HostSide(type, QString(), outq, counter, owner);
    });
    installPrintSteps();
    const int code = BenchPairs::run(argc, argv, {{"BM_JobList", "BM_BareSend", ""}});
    managers().clear();
    return code;
}
