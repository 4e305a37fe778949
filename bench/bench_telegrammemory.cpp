// The peak resident memory a display telegram adds to a GUI session logged on at the host
// simulator on loopback, from the telegram handed to the session as its channel hands it
// (slotReceiveData, the container already received) to the display handed over: the process's
// peak resident set is set back to its resident set just before (/proc/self/clear_refs, 5) and
// read when the display is handed over (VmHWM). The channel's and the simulator's own buffers,
// whose peaks depend on how their threads meet, are left out. Each measurement runs in a process of its
// own (this program started again with --measure=<case>), so that no memory freed by an earlier
// telegram is reused by the next.
//
// The cases:
// - a display telegram of 10 MB (one label and 10 MB of elements the object parser passes over)
//   whose runtime information stands first, behind the objects, only in a comment, and the same
//   telegram in UTF-16 (10 MB of bytes) with the client-side transformation on;
// - a list display of 25,000 rows (a table of two columns) with its runtime information behind
//   the rows;
// - the display telegram of 10 MB with a start tag of the user profile, of the dynamic display or
//   of both in a comment in front of the objects and the real elements behind them (the first
//   start tag counts, so each part found in the bytes spans the whole display), the last one with
//   the runtime information behind the objects too.
// The program uses only what the session offers to every caller, so that the same source
// measures an earlier tree (bench/README.md).

#include "comdata.h"
#include "comguises.h"
#include "duravo.h"
#include "logmodule.h"
#include "scenor.h"
#include "sessionhost.h"
#include "zavconfig.h"
#include "zavxmlreader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlDefaultHandler>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using ZavHostSim::SessionHost;
using ZavHostSim::SessionReply;
using ZavHostSim::SessionTelegram;

namespace {

const char kInfo[] = "<RUNTIMEINFO><dateFormatLong>TT.MM.JJJJ</dateFormatLong><dateFormatShort>TT.MM.JJ</dateFormatShort>"
                     "<jobCharSet>ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789</jobCharSet></RUNTIMEINFO>";

QByteArray notes(int bytes)
{
    QByteArray xml;
    xml.reserve(bytes + 64);
    for (int i = 0; xml.size() < bytes; ++i)
        xml += "<Note n=\"" + QByteArray::number(i) + "\">some text of a note</Note>";
    return xml;
}

QByteArray display(const QByteArray &first, const QByteArray &body, const QByteArray &behind)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><SubDisplay Name=\"D\" dds=\"MEMDSP\" fmt=\"F\" user=\"USER\">"
           + first + "<Label Name=\"L\" T=\"text\"/>" + body + behind + "</SubDisplay>";
}

QByteArray table(int rows)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><SubDisplay Name=\"LIST\" dds=\"MEMLST\" fmt=\"CTL01\" "
                     "user=\"USER\"><Table Name=\"T\" rows=\"" + QByteArray::number(rows) + "\" incRows=\""
                     + QByteArray::number(rows) + "\" cols=\"2\" header=\"1\"><H C=\"1\" T=\"Opt\"/><H C=\"2\" T=\"Text\"/>";
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        xml += "<I R=\"" + n + "\" C=\"1\" fmt=\"SFL01\" fld=\"OPT\" type=\"10\" sz=\"1\" T=\"\"/><I R=\"" + n
               + "\" C=\"2\" fmt=\"SFL01\" fld=\"TXT\" type=\"10\" sz=\"10\" ro=\"1\" T=\"Row " + n + "\"/>";
    }
    return xml + "</Table>" + kInfo + "</SubDisplay>";
}

QByteArray telegramOf(const std::string &name)
{
    const int size = 10 * 1024 * 1024;
    if (name == "first")
        return display(kInfo, notes(size), QByteArray());
    if (name == "behind")
        return display(QByteArray(), notes(size), kInfo);
    if (name == "comment")
        return display(QByteArray(), notes(size), QByteArray("<!--") + kInfo + "-->");
    if (name == "utf16") {
        QString text = QString::fromUtf8(display(kInfo, notes(size / 2), QByteArray()));
        text.replace(QLatin1String("utf-8"), QLatin1String("UTF-16"));
        QByteArray bytes("\xff\xfe", 2);
        bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        return bytes;
    }
    if (name == "table25000")
        return table(25000);
    const QByteArray profile = "<USRPRF><TABLEPROFILE name=\"T\" sfl=\"SFL01\"/></USRPRF>";
    const QByteArray dynamic = "<DynDisplay folder=\"F\"><SubDisplay Name=\"D\"><Label Name=\"DL\" T=\"x\"/>"
                               "</SubDisplay></DynDisplay>";
    if (name == "spanning-usrprf")
        return display("<!--<USRPRF>-->", notes(size), profile);
    if (name == "spanning-dyndisplay")
        return display("<!--<DynDisplay folder=\"F\">-->", notes(size), dynamic);
    if (name == "spanning-both")
        return display("<!--<USRPRF>--><!--<DynDisplay folder=\"F\">-->", notes(size), kInfo + profile + dynamic);
    return QByteArray();
}

qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// One measurement in this process: the kilobytes the telegram added to the peak resident set, or
// -1 when the session did not get through it.
// The reading alone (no session, a handler that keeps nothing), to tell the reader's share.
qint64 measureReading(const std::string &name)
{
    const QByteArray telegram = telegramOf(name);
    if (telegram.isEmpty() || !resetPeak())
        return -1;
    const qint64 before = statusKb("VmHWM:");
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QXmlDefaultHandler handler;
    QT_WARNING_POP
    if (!ZAVXmlReader::read(&handler, telegram))
        return -1;
    return statusKb("VmHWM:") - before;
}

qint64 measure(const std::string &name)
{
    if (name.compare(0, 8, "reading-") == 0)
        return measureReading(name.substr(8));
    QTemporaryDir dir;
    SessionHost host;
    host.start(0, true);
    host.setTelegramResponder([](const SessionTelegram &t) {
        if (t.payload.contains("<ROOT"))
            return SessionReply::control(QStringLiteral("NoData"));
        return SessionReply::silent();
    });
    ZAVConfig global(dir.filePath(QStringLiteral("global.xml")));
    global.setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    global.setValue(QStringLiteral("MLTSRVPORT1"), QString::number(host.port()));
    global.setValue(QStringLiteral("SendGuardTimer"), QStringLiteral("300"));
    ZAVConfig instance(dir.filePath(QStringLiteral("instance.xml")));
    auto *plugin = new Scenor();
    plugin->setConfig(&global, &instance);
    plugin->setPluginPath(dir.path());
    plugin->init({{QStringLiteral("ProfilePath"), dir.path()}, {QStringLiteral("Caller"), QStringLiteral("Marvolt")}});
    LogModule::setCurrentLevel(ERROR);
    auto *session = new COMGUISES({{QStringLiteral("SessionID"), QStringLiteral("BENCH0")},
                                   {QStringLiteral("StartType"), QStringLiteral("KRT")},
                                   {QStringLiteral("UserName"), QStringLiteral("bench")},
                                   {QStringLiteral("Password"), QStringLiteral("bench1")}},
                                  nullptr);
    session->startSession();
    QElapsedTimer clock;
    clock.start();
    while (!(session->getSessionState() & COMGUISES::Established) && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    while ((session->getSessionState() & COMGUISES::Transmitting) && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!(session->getSessionState() & COMGUISES::Established))
        return -1;

    const QByteArray telegram = telegramOf(name);
    if (telegram.isEmpty())
        return -1;
    COMData container(telegram);
    QCoreApplication::processEvents();
    if (!resetPeak())
        return -1;
    const qint64 before = statusKb("VmHWM:");
    QEventLoop loop;
    bool shown = false;
    QObject::connect(session, &COMGUISES::changeWidget, &loop, [&] {
        shown = true;
        loop.quit();
    });
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, session, [session, &container] {
        session->slotReceiveData(COMDataContainer::DataStates(0x200), container);
    });
    loop.exec();
    const qint64 peak = statusKb("VmHWM:");
    return shown ? peak - before : -1;
}

QString programPath;

void BM_TelegramPeakMemory(benchmark::State &state, const char *name)
{
    double total = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(programPath, {QStringLiteral("--measure=") + QLatin1String(name)});
        if (!child.waitForFinished(600000)) {
            state.SkipWithError("measurement did not end");
            return;
        }
        const qint64 kb = child.readAllStandardOutput().trimmed().toLongLong();
        if (kb < 0) {
            state.SkipWithError("measurement failed");
            return;
        }
        total += double(kb);
        state.SetIterationTime(double(kb) / 1024.0 / 1000.0);
    }
    state.counters["peak_added_MB"] = benchmark::Counter(total / 1024.0, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK_CAPTURE(BM_TelegramPeakMemory, first, "first")->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(BM_TelegramPeakMemory, behind, "behind")->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(BM_TelegramPeakMemory, comment, "comment")->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(BM_TelegramPeakMemory, utf16, "utf16")->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(BM_TelegramPeakMemory, table25000, "table25000")->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(BM_TelegramPeakMemory, spanning_usrprf, "spanning-usrprf")->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(BM_TelegramPeakMemory, spanning_dyndisplay, "spanning-dyndisplay")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_TelegramPeakMemory, spanning_both, "spanning-both")->UseManualTime()->Iterations(1)->Repetitions(3);

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--measure=", 10) == 0) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(argc, argv);
            Duravo::setLocalAddressSource([] { return QList<QHostAddress>{QHostAddress::LocalHost}; });
            const qint64 kb = measure(argv[i] + 10);
            std::printf("%lld\n", static_cast<long long>(kb));
            std::fflush(stdout);
            // The session and its host are left to the end of the process.
            std::_Exit(0);
        }
    }
    QCoreApplication app(argc, argv);
    programPath = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
