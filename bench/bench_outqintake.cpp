// Jobs per second through the intake of an output-queue connection (logon done, confirmations
// and feedback on), fed by the host simulator on loopback with 10 KB and 5 MB job documents,
// beside a bare host channel of the same kind that only receives the same telegrams.

#include "pairratios.h"

#include "commultiserver.h"
#include "hostsimulator.h"
#include "outqconnection.h"
#include "prtjob.h"
#include "typhorctrl.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace ZavHostSim;

namespace {

const int kJobsPerIteration = 4;

// Rows of 55 bytes are added until the size reaches the target, and the closing tags follow, so
// the document ends up slightly larger than asked: at most 54 bytes of overshoot plus the 22 of
// the closing tags.
QByteArray jobDocument(int bytes)
{
    QByteArray doc = "<PRTJOB><SETTINGS><OUTQ>Q1</OUTQ><PRINTER>P1</PRINTER><LFDN>5</LFDN><LAYOUT>INV</LAYOUT>"
                     "<OUTPUT>PDF</OUTPUT></SETTINGS><XSL>xsl</XSL><XML><data>";
    const QByteArray row = "<row><item>4711</item><text>Screws M4 x 20</text></row>";
    while (doc.size() < bytes)
        doc += row;
    doc += "</data></XML></PRTJOB>";
    return doc;
}

std::unique_ptr<HostSimulator> startHost()
{
    Options options;
    options.family = Family::MultiServer;
    options.initialForm = InitialForm::First;
    options.envelopeReplies = true;
    auto host = std::make_unique<HostSimulator>(options);
    // A telegram containing the login tag is answered with a logon status; any other gets a reply
    // without payloads.
    host->setReplyResponder([](const Telegram &t) {
        Reply reply;
        if (t.payload.contains("<LOGIN>"))
            reply.payloads << "<RESPONSE><LOGINSTATUS><STATUS>4</STATUS></LOGINSTATUS></RESPONSE>";
        return reply;
    });
    // Port 0 lets the system choose a free one, so callers ask host->port() after this.
    host->start(0, true);
    return host;
}

// Turns the event loop in slices of up to 10 ms until the condition holds, which lets queued
// signals arrive on this thread. The condition is tested before the time limit, so one that is
// already met returns true without waiting.
bool waitFor(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

void BM_OutqIntake_Connection(benchmark::State &state)
{
    auto host = startHost();
    // The port is known once the host runs, and has to be in the configuration before the
    // connection is established.
    TyphorCTRL::globalConfig()->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(host->port()));
    const QByteArray telegram = Codec::envelope(jobDocument(int(state.range(0))), Codec::EnvelopeOptions());
    // The connection gets a pointer to this counter, so it is declared first and outlives it.
    qint64 counter = 0;
    OutqConnection connection(1, QStringLiteral("MGR"), QByteArray("Q1"), &counter, nullptr);
    int finished = 0;
    QObject::connect(&connection, &OutqConnection::signFinishedPrtJob, [&finished](PrtJob) { ++finished; });
    connection.establishConnection();
    // The logon is finished before the loop starts and stays out of the measured time.
    if (!waitFor([&] { return connection.getConState() == OutqConnection::ConConnected; })) {
        state.SkipWithError("no logon");
        return;
    }
    for (auto _ : state) {
        // The target is relative to the running total: with 4 jobs finished, the next pass waits
        // for 8. All four telegrams are sent before waiting, so the intake can have several
        // pending.
        const int target = finished + kJobsPerIteration;
        for (int i = 0; i < kJobsPerIteration; ++i)
            host->sendToAll(telegram);
        if (!waitFor([&] { return finished >= target; })) {
            state.SkipWithError("jobs lost");
            return;
        }
    }
    state.counters["jobs_per_s"] =
        benchmark::Counter(double(state.iterations()) * kJobsPerIteration, benchmark::Counter::kIsRate);
    connection.closeConnection();
}

void BM_OutqIntake_BareChannel(benchmark::State &state)
{
    auto host = startHost();
    const QByteArray telegram = Codec::envelope(jobDocument(int(state.range(0))), Codec::EnvelopeOptions());
    COMMultiServer channel(COMChannel::MultiServer,
                           QStringLiteral("HOST=127.0.0.1 PORT=%1 SESSION=MGR CONNECTIONTIMEOUT=5000 "
                                          "TRANSFERTIMEOUT=5000 SRVUSRJOB DELZIPFLAG")
                               .arg(host->port()));
    int delivered = 0;
    // The queued connection runs the lambda from the event loop of the thread the channel object
    // lives in, not inside the emitting call. Signals without the complete flag are not counted,
    // so one telegram arriving in parts counts once it is whole.
    QObject::connect(&channel, &COMMultiServer::signalReceiveData, &channel,
                     [&delivered](COMDataContainer::DataStates states, COMData) {
                         if (states & COMDataContainer::DataComplete)
                             ++delivered;
                     },
                     Qt::QueuedConnection);
    channel.start(QThread::InheritPriority);
    channel.setTelegram(QStringLiteral("KRTPRT"), QStringLiteral("PRTMNG"), QStringLiteral("V01R01M01"),
                        QStringLiteral("PRTOUTQ"));
    // The host's responder recognises the login tag in this request. Its answer is the first
    // delivery, so the first pass starts at 1 and waits for 5.
    channel.sendData(COMData(QByteArray("<KRTSRVRQS><REQUEST><LOGIN></LOGIN></REQUEST></KRTSRVRQS>"), false),
                     COMMultiServer::MLTUSRTLG);
    if (!waitFor([&] { return delivered >= 1; })) {
        state.SkipWithError("no answer");
        return;
    }
    for (auto _ : state) {
        const int target = delivered + kJobsPerIteration;
        for (int i = 0; i < kJobsPerIteration; ++i)
            host->sendToAll(telegram);
        if (!waitFor([&] { return delivered >= target; })) {
            state.SkipWithError("telegrams lost");
            return;
        }
    }
    state.counters["jobs_per_s"] =
        benchmark::Counter(double(state.iterations()) * kJobsPerIteration, benchmark::Counter::kIsRate);
    channel.closeChannel(1000, false);
}

} // namespace

// Much of a pass is spent waiting for data, which CPU time would miss, so the rates are based on
// wall-clock time. The arguments are the document sizes, 10 KB and 5 MB.
#define OUTQ(f) BENCHMARK(f)->Arg(10 * 1024)->Arg(5 * 1024 * 1024)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3)
OUTQ(BM_OutqIntake_Connection);
OUTQ(BM_OutqIntake_BareChannel);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir plugin;
    TyphorCTRL ctrl;
    ctrl.setPluginPath(plugin.path());
    ZAVConfig global(plugin.filePath(QStringLiteral("global.xml")));
    // The host address is fixed here, while the port is added by BM_OutqIntake_Connection once its
    // simulator is listening.
    global.setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    ZAVConfig instance(plugin.filePath(QStringLiteral("instance.xml")));
    instance.setDefaultGroupPrefix(QStringLiteral("Instances/B"));
    // An instance's settings file as the print manager keeps one, which every job reads again.
    instance.setDefaultValue(QStringLiteral("SaveXML"), false);
    // Writes the settings to disk before the first job reads the file.
    instance.sync();
    ctrl.setConfig(&global, &instance);
    const int result = BenchPairs::run(argc, argv, {{"BM_OutqIntake_Connection", "BM_OutqIntake_BareChannel", ""}});
    // Both configurations are declared after ctrl and so are destroyed before it; the pointers are
    // cleared while they are still valid.
    ctrl.setConfig(nullptr, nullptr);
    return result;
}
