// Jobs per minute of warm formatting-objects workers (1 and 4, through the print manager's pool)
// beside the fop command line started once per job (1 and 4 at a time), for documents of 1, 10
// and 100 pages made from the same XML and XSL. One iteration formats a batch of jobs; the pair
// is compared on the time per batch, after one untimed batch; the fop command line has no warm
// state to keep. The workers' start-up (all of them at once) and resident memory are counters.
#include "pairratios.h"

#include "comdatachannel.h"
#include "ipccmd.h"
#include "setterlylist.h"
#include "threadprtjoblist.h"
#include "threadprtjobtrnsfrm.h"
#include "typhorctrl.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// With 4 threads the jobs of a batch can run side by side, with 1 they run one after another. The
// jobs_per_min counters are scaled by the same constant.
const int kBatch = 4;

// Each page element starts a new page through break-before and gets one table with a row per line
// element, so the page count of the PDF follows the number of page elements in the XML.
const char kSheet[] =
    "<?xml version=\"1.0\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
    "    xmlns:fo=\"http://www.w3.org/1999/XSL/Format\">\n"
    "  <xsl:template match=\"/\">\n"
    "    <fo:root>\n"
    "      <fo:layout-master-set>\n"
    "        <fo:simple-page-master master-name=\"A4\" page-width=\"210mm\" page-height=\"297mm\">\n"
    "          <fo:region-body margin=\"20mm\"/>\n"
    "        </fo:simple-page-master>\n"
    "      </fo:layout-master-set>\n"
    "      <fo:page-sequence master-reference=\"A4\">\n"
    "        <fo:flow flow-name=\"xsl-region-body\">\n"
    "          <xsl:for-each select=\"doc/page\">\n"
    "            <fo:block break-before=\"page\" font-size=\"14pt\">Delivery note <xsl:value-of select=\"@no\"/></fo:block>\n"
    "            <fo:table table-layout=\"fixed\" width=\"100%\">\n"
    "              <fo:table-column column-width=\"30%\"/><fo:table-column column-width=\"50%\"/>\n"
    "              <fo:table-column column-width=\"20%\"/>\n"
    "              <fo:table-body>\n"
    "                <xsl:for-each select=\"line\">\n"
    "                  <fo:table-row>\n"
    "                    <fo:table-cell><fo:block><xsl:value-of select=\"@item\"/></fo:block></fo:table-cell>\n"
    "                    <fo:table-cell><fo:block><xsl:value-of select=\".\"/></fo:block></fo:table-cell>\n"
    "                    <fo:table-cell><fo:block><xsl:value-of select=\"@qty\"/></fo:block></fo:table-cell>\n"
    "                  </fo:table-row>\n"
    "                </xsl:for-each>\n"
    "              </fo:table-body>\n"
    "            </fo:table>\n"
    "          </xsl:for-each>\n"
    "        </fo:flow>\n"
    "      </fo:page-sequence>\n"
    "    </fo:root>\n"
    "  </xsl:template>\n"
    "</xsl:stylesheet>\n";

QByteArray document(int pages)
{
    QByteArray xml = "<?xml version=\"1.0\"?><doc>";
    for (int p = 0; p < pages; ++p) {
        xml += "<page no=\"" + QByteArray::number(p + 1) + "\">";
        // The numbers vary the text but are the same in each run. For p = 2 and l = 8 the page is
        // no 3, the item A1008, the quantity 8 % 7 + 1 = 2 and the lot 208.
        for (int l = 0; l < 25; ++l)
            xml += "<line item=\"A" + QByteArray::number(1000 + l) + "\" qty=\"" + QByteArray::number(l % 7 + 1)
                   + "\">Pallet of cartons, lot " + QByteArray::number(p * 100 + l) + "</line>";
        xml += "</page>";
    }
    return xml + "</doc>";
}

// The print manager's side: settings, plug-in folder and a running job-list thread with its pool.
struct PrintManager
{
    // Declared first and so destroyed last, after the two configurations whose files are placed in
    // it.
    QTemporaryDir dir;
    std::unique_ptr<ZAVConfig> global;
    std::unique_ptr<ZAVConfig> instance;
    // Owned by this object; the destructor deletes it once its thread has ended.
    ThreadPrtJobList *list = nullptr;
    double startupMs = 0;
    int workers = 0;

    explicit PrintManager(int count) : workers(count)
    {
        global = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("global.xml")));
        instance = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("instance.xml")));
        instance->setDefaultGroupPrefix(QStringLiteral("Instances/BENCH"));
        instance->setDefaultValue(QStringLiteral("FOPNumber"), 0);
        // The same count is what the wait below expects as free Gen2 permits, and format() takes
        // its entries from Gen2 as well.
        instance->setDefaultValue(QStringLiteral("FOPNumberGen2"), count);
        TyphorCTRL plugin;
        plugin.setPluginPath(QStringLiteral(PLUGIN_DIR));
        plugin.setConfig(global.get(), instance.get());
        ThreadPrtJobList::setHostArguments({QStringLiteral("/usr/bin/bench")});
        QElapsedTimer timer;
        timer.start();
        list = new ThreadPrtJobList(ThreadPrtJobList::PRTMNG, QStringLiteral("/usr/lib/jvm/default-java"));
        // A QThread object belongs to the thread that created it. Moving it to itself makes its
        // queued slots and events run in the new thread, and this has to be done here, from the
        // creating thread, before the start.
        list->moveToThread(list);
        list->start();
        // The list pointer can still be null just after the start, so it is tested before the
        // permits. Polling each 20 ms limits how finely startupMs is measured, and after 120 s the
        // wait ends in either case.
        while (!list->getSetterlyList() || list->getSetterlyList()->freePermits(SetterlyEntry::Gen2) < count) {
            if (timer.elapsed() > 120000)
                break;
            QThread::msleep(20);
        }
        startupMs = double(timer.elapsed());
    }

    ~PrintManager()
    {
        // The order matters: ask the list to stop, end its event loop, wait for the thread, and
        // only then delete it, because destroying a QThread that is still running aborts the
        // program.
        list->setState(ThreadPrtJobList::Stop, 60000);
        list->quit();
        list->wait();
        delete list;
        TyphorCTRL plugin;
        // The configurations passed in the constructor are destroyed right after this body, so
        // null pointers are handed over in their place first.
        plugin.setConfig(nullptr, nullptr);
    }

    bool format(const QByteArray &xml, const QByteArray &xsl)
    {
        // Called from several threads at once by batch(). Each call works on the entry it took and
        // on its own two commands; without an entry the job counts as failed.
        SetterlyEntry *entry = list->getSetterlyList()->takeProcess(SetterlyEntry::Gen2);
        if (!entry)
            return false;
        IpcCmd send;
        send.setJobName(QStringLiteral("BENCH-OUTQ-ID1 "));
        send.setXmlData(xml);
        send.setXslData(xsl);
        // Both checksums are worked out for each job, so their cost is part of the measured time.
        send.setXmlChecksum(qint16(IpcCmd::checksum(xml)));
        send.setXslChecksum(qint16(IpcCmd::checksum(xsl)));
        send.setTransferKeepAlive(2000);
        IpcCmd receive;
        // The reply is looked at only if the transfer succeeded, and it has to report a finished
        // job and carry data with a PDF header.
        const bool ok = ThreadPrtJobTrnsfrm::sendDataToProcess(entry->getDataChannel(), send, receive, 10000)
                        && receive.getCommand() == IpcCmd::PrintJobDone && receive.getResultData().startsWith("%PDF-");
        // Given back after a failed job too; otherwise the pool would have one entry less for the
        // following jobs.
        list->getSetterlyList()->giveProcess(entry);
        return ok;
    }

    // Resident memory of the workers, MB each (read from /proc).
    double workerRssMb() const
    {
        double total = 0;
        int found = 0;
        const QString self = QString::number(getpid());
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> fields = stat.readAll().split(' ');
            // In "123 (Setterly) S 77 ..." field 1 is the process name and field 3 the parent's
            // id, so only direct children of this process count. Managers built earlier stay alive
            // until main clears them, so their workers are part of the average too.
            if (fields.size() < 4 || fields.at(1) != "(Setterly)" || fields.at(3) != self.toLatin1())
                continue;
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            if (!status.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS:")) {
                    // The line gives kB: "VmRSS: 204800 kB" is cut to "204800" and adds 200 MB.
                    total += line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
                    ++found;
                }
        }
        return found ? total / found : 0;
    }
};

std::map<int, std::unique_ptr<PrintManager>> &managers()
{
    static std::map<int, std::unique_ptr<PrintManager>> m;
    return m;
}

PrintManager &manager(int workers)
{
    // The first request for a worker count creates an empty slot and fills it; later document
    // sizes reuse the running workers. The benchmark calls this before its timed loop, so the
    // start-up is not in the batch time.
    auto &m = managers()[workers];
    if (!m)
        m = std::make_unique<PrintManager>(workers);
    return *m;
}

// Runs kBatch jobs on `parallel` threads; false if one failed.
template<class Job>
bool batch(int parallel, Job job)
{
    // Each thread draws the next number until it reaches kBatch. With 4 threads the numbers 0 to 3
    // are jobs and each thread ends on one further draw, leaving the counter at 8. A failed job
    // clears ok, but the remaining jobs still run.
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < parallel; ++t)
        threads.emplace_back([&]() {
            while (next.fetch_add(1) < kBatch)
                if (!job())
                    ok = false;
        });
    // The threads hold references to locals of this function, so they have to be joined before it
    // returns.
    for (std::thread &thread : threads)
        thread.join();
    return ok;
}

void BM_SetterlyPool(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const int workers = int(state.range(1));
    PrintManager &pm = manager(workers);
    const QByteArray xml = document(pages);
    const QByteArray xsl = kSheet;
    // Warm means warm: one untimed batch per document size lets each worker's JIT see the job.
    if (!batch(workers, [&]() { return pm.format(xml, xsl); }))
        state.SkipWithError("the warm-up job failed");
    for (auto _ : state) {
        if (!batch(workers, [&]() { return pm.format(xml, xsl); })) {
            state.SkipWithError("a job failed");
            break;
        }
    }
    // The library multiplies the value by the iterations and divides by the seconds. Two batches
    // of 4 jobs in 4 s give 240 * 2 / 4 = 120 jobs per minute.
    state.counters["jobs_per_min"] =
        benchmark::Counter(double(kBatch) * 60.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["startup_ms"] = pm.startupMs;
    state.counters["worker_rss_mb"] = pm.workerRssMb();
}

void BM_FopCommandLine(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const int parallel = int(state.range(1));
    QTemporaryDir dir;
    QFile xmlFile(dir.filePath(QStringLiteral("data.xml")));
    xmlFile.open(QIODevice::WriteOnly);
    xmlFile.write(document(pages));
    // Closing flushes the data, so the separate fop processes read complete files.
    xmlFile.close();
    QFile xslFile(dir.filePath(QStringLiteral("sheet.xsl")));
    xslFile.open(QIODevice::WriteOnly);
    xslFile.write(kSheet);
    xslFile.close();
    std::atomic<int> counter{0};
    for (auto _ : state) {
        const bool ok = batch(parallel, [&]() {
            // The shared counter gives each job its own file, so parallel jobs do not overwrite
            // each other and a PDF from an earlier batch cannot pass for a new one.
            const QString out = dir.filePath(QStringLiteral("out%1.pdf").arg(counter.fetch_add(1)));
            QProcess fop;
            fop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            fop.start(QStringLiteral("fop"), {QStringLiteral("-q"), QStringLiteral("-xml"), xmlFile.fileName(),
                                              QStringLiteral("-xsl"), xslFile.fileName(), QStringLiteral("-pdf"), out});
            fop.waitForFinished(600000);
            fop.readAllStandardOutput();
            // A missing output file has size 0, so a run that ended normally without writing a PDF
            // still counts as failed.
            return fop.exitStatus() == QProcess::NormalExit && fop.exitCode() == 0 && QFile(out).size() > 0;
        });
        if (!ok) {
            state.SkipWithError("fop failed");
            break;
        }
    }
    state.counters["jobs_per_min"] =
        benchmark::Counter(double(kBatch) * 60.0, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// Three page counts by two worker counts make six runs. Real time is used because the formatting
// happens in other processes, whose CPU time would not show up here.
BENCHMARK(BM_SetterlyPool)->ArgsProduct({{1, 10, 100}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FopCommandLine)->ArgsProduct({{1, 10, 100}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int code = BenchPairs::run(argc, argv, {{"BM_SetterlyPool", "BM_FopCommandLine", ""}});
    // The map is static and would otherwise be destroyed after main returns; the managers' threads
    // have to end while the application object still exists.
    managers().clear();
    return code;
}
