// The host dialogue of a GUI session, against the host simulator on loopback:
// - telegram to displayed display: from handing a display telegram to the simulator until the
//   session hands the built display over (changeWidget), for displays of 100, 1,000 and 3,000
//   objects, sent as screen XML and as "DataOut" rows that the client-side transformation turns
//   into the same screen;
// - return-data build: one sendReturnData call (sender analysis, every object's data into the
//   "ROOT"/"DataIn" document, serialisation, hand-over to the channel) for displays of 500 and
//   5,000 fields.
// Manual time per iteration; the session is logged on once. No reference implementation is named
// for these paths; the figures stand alone.
//
// Figures (Release, 8 x 2.6 GHz, machine shared with other builds, load average 15-16), median of
// 10 iterations:
//   telegram to display, screen XML:      100 objects 1.4 ms, 1,000 objects 11.9 ms, 3,000 objects 49 ms
//   telegram to display, client XSLT:     100 objects 3.1 ms, 1,000 objects 13.6 ms, 3,000 objects 69 ms
//   return-data build (document 32 KB / 332 KB): 500 fields 3.9 ms, 5,000 fields 33 ms

#include "comguises.h"
#include "duravo.h"
#include "logmodule.h"
#include "scenor.h"
#include "sessionhost.h"
#include "zavconfig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

using ZavHostSim::SessionHost;
using ZavHostSim::SessionReply;
using ZavHostSim::SessionTelegram;

namespace {

struct World
{
    QTemporaryDir dir;
    SessionHost host;
    std::unique_ptr<ZAVConfig> global;
    std::unique_ptr<ZAVConfig> instance;
    Scenor *plugin = nullptr;
    COMGUISES *session = nullptr;
};

World *theWorld = nullptr;

World *world()
{
    if (theWorld)
        return theWorld;
    World *w = theWorld = new World;
    w->host.start(0, true);
    w->host.setTelegramResponder([](const SessionTelegram &t) {
        // Return data are answered with "no new data", which ends the transmission.
        if (t.payload.contains("<ROOT"))
            return SessionReply::control(QStringLiteral("NoData"));
        return SessionReply::silent();
    });
    w->global = std::make_unique<ZAVConfig>(w->dir.filePath(QStringLiteral("global.xml")));
    w->global->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    w->global->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(w->host.port()));
    w->global->setValue(QStringLiteral("SendGuardTimer"), QStringLiteral("300"));
    w->instance = std::make_unique<ZAVConfig>(w->dir.filePath(QStringLiteral("instance.xml")));
    w->plugin = new Scenor();
    w->plugin->setConfig(w->global.get(), w->instance.get());
    w->plugin->setPluginPath(w->dir.path());
    w->plugin->init({{QStringLiteral("ProfilePath"), w->dir.path()}, {QStringLiteral("Caller"), QStringLiteral("Marvolt")}});
    LogModule::setCurrentLevel(ERROR);
    w->session = new COMGUISES({{QStringLiteral("SessionID"), QStringLiteral("BENCH0")},
                                {QStringLiteral("StartType"), QStringLiteral("KRT")},
                                {QStringLiteral("UserName"), QStringLiteral("bench")},
                                {QStringLiteral("Password"), QStringLiteral("bench1")}},
                               nullptr);
    w->session->startSession();
    QElapsedTimer clock;
    clock.start();
    while (!(w->session->getSessionState() & COMGUISES::Established) && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return w;
}

QByteArray screen(int objects)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><SubDisplay Name=\"D\" dds=\"BENCHDSP\" fmt=\"F\">";
    for (int i = 0; i < objects; ++i)
        xml += "<Label Name=\"L" + QByteArray::number(i) + "\" T=\"Field " + QByteArray::number(i) + "\"/>";
    return xml + "</SubDisplay>";
}

QByteArray transformed(int objects)
{
    QByteArray xml = "<KRT><DataOut>";
    for (int i = 0; i < objects; ++i)
        xml += "<F n=\"L" + QByteArray::number(i) + "\" t=\"Field " + QByteArray::number(i) + "\"/>";
    xml += "</DataOut><fileXSLtoTC><xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:template match=\"/DataOut\"><SubDisplay Name=\"D\" dds=\"BENCHDSP\" fmt=\"F\">"
           "<xsl:for-each select=\"F\"><Label Name=\"{@n}\" T=\"{@t}\"/></xsl:for-each></SubDisplay></xsl:template>"
           "</xsl:stylesheet></fileXSLtoTC></KRT>";
    return xml;
}

// Sends the telegram and runs the event loop until the display is handed over.
bool showDisplay(World *w, const QByteArray &telegram, double *seconds)
{
    QEventLoop loop;
    QElapsedTimer clock;
    bool shown = false;
    auto connection = QObject::connect(w->session, &COMGUISES::changeWidget, &loop, [&] {
        shown = true;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    clock.start();
    w->host.sendToSessions(telegram);
    loop.exec();
    *seconds = clock.nsecsElapsed() / 1e9;
    QObject::disconnect(connection);
    return shown;
}

void BM_TelegramToDisplay(benchmark::State &state)
{
    World *w = world();
    const int objects = int(state.range(0));
    const bool xslt = state.range(1) != 0;
    const QByteArray telegram = xslt ? transformed(objects) : screen(objects);
    for (auto _ : state) {
        double seconds = 0;
        if (!showDisplay(w, telegram, &seconds)) {
            state.SkipWithError("display not shown");
            break;
        }
        state.SetIterationTime(seconds);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["objects"] = objects;
}
BENCHMARK(BM_TelegramToDisplay)
    ->ArgsProduct({{100, 1000, 3000}, {0, 1}})
    ->ArgNames({"objects", "xslt"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_ReturnDataBuild(benchmark::State &state)
{
    World *w = world();
    const int fields = int(state.range(0));
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><SubDisplay Name=\"D\" dds=\"BENCHRET\" fmt=\"F\">";
    for (int i = 0; i < fields; ++i)
        xml += "<Button Name=\"B" + QByteArray::number(i) + "\" fld=\"FLD" + QByteArray::number(i) + "\" fmt=\"FMT"
               + QByteArray::number(i % 5) + "\" rec=\"" + QByteArray::number(i % 50)
               + "\" type=\"AB\" pval=\"V\" retpval=\"1\"/>";
    xml += "</SubDisplay>";
    double ignored = 0;
    if (!showDisplay(w, xml, &ignored)) {
        state.SkipWithError("display not shown");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        w->session->sendReturnData();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.PauseTiming();
        QElapsedTimer wait;
        wait.start();
        while ((w->session->getSessionState() & COMGUISES::Transmitting) && wait.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        state.ResumeTiming();
    }
    state.counters["fields"] = fields;
    state.counters["bytes"] = w->session->getLastTelegramData().size();
}
BENCHMARK(BM_ReturnDataBuild)->Arg(500)->Arg(5000)->ArgNames({"fields"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Duravo::setLocalAddressSource([] { return QList<QHostAddress>{QHostAddress::LocalHost}; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The session and its host stay as they are until the process ends; only the folder of their
    // files goes, which would otherwise stay behind after every run.
    if (theWorld)
        theWorld->dir.remove();
    return 0;
}
