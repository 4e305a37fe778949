// 200 weighings through the scale element and its worker (own thread) against the scripted scale
// on a pseudo-terminal pair, beside 200 bare QSerialPort request/reply round trips of the same
// bytes on the same kind of pair. And the USB signal-light worker polling a simulated contact
// device for a while with nothing changing, beside a bare 250 ms QTimer: CPU seconds per minute,
// from three seconds of idling (a tick every 250 ms gives twelve of them: enough for a rate).
// The labels name the cores the worker threads and the caller ran on.

#include "pairratios.h"

#include "clewareaccess.h"
#include "fakescale.h"
#include "gadrelobjectinterface.h"
#include "scale.h"
#include "scaleworker.h"
#include "usbclewareworker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QThread>
#include <QTimer>
#include <QXmlAttributes>

#include <sys/resource.h>

using GadrelTest::FakeScale;

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// The core a worker's thread runs on, asked in that thread.
int cpuOf(QObject *worker)
{
    // With no object to ask there is no thread either, so the core is reported as -1.
    if (!worker)
        return -1;
    // A blocking queued call into the caller's own thread would wait for itself forever, so that
    // case is answered directly.
    if (worker->thread() == QThread::currentThread())
        return BenchPairs::currentCpu();
    int cpu = -1;
    // The lambda writes to a local of this function by reference. That holds because the blocking
    // call returns only after the lambda has run, which in turn needs a running event loop in the
    // worker's thread.
    QMetaObject::invokeMethod(worker, [&cpu] { cpu = BenchPairs::currentCpu(); }, Qt::BlockingQueuedConnection);
    return cpu;
}

constexpr int kWeighings = 200;
const QByteArray kRequest = QByteArrayLiteral("S\r\n");
const QByteArray kReply = QByteArrayLiteral("S    12.5kg\r\n");

QXmlAttributes scaleAttributes(const QString &port)
{
    QXmlAttributes attributes;
    // Positions count from 1 in the scripted reply: S stands at 1, and the 8 characters from 2 on
    // are four spaces and 12.5, so kg stays outside the weight. The doubled backslashes pass the
    // line ends as written-out escapes, not as control characters.
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("Name"), QStringLiteral("scale")},      {QStringLiteral("port"), port},
        {QStringLiteral("weightTelegram"), QStringLiteral("S\\r\\n")}, {QStringLiteral("responseDelim"), QStringLiteral("\\r\\n")},
        {QStringLiteral("weightPos"), QStringLiteral("2")},      {QStringLiteral("weightLen"), QStringLiteral("8")},
        {QStringLiteral("standStillPos"), QStringLiteral("1")},  {QStringLiteral("standStillCompare"), QStringLiteral("S")}};
    for (const auto &value : values)
        attributes.append(value.first, QString(), value.first, value.second);
    return attributes;
}

void BM_Weighing_Element(benchmark::State &state)
{
    FakeScale fake;
    if (!fake.isValid()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    fake.script(kRequest, {{kReply}});
    Scale scale;
    scale.setObjectName(QStringLiteral("scale"));
    scale.applyXMLAttributes(QStringLiteral("GADREL:Scale"), scaleAttributes(fake.slavePath()), nullptr, QString());
    scale.finishElement(QStringLiteral("GADREL:Scale"), nullptr, QString());
    if (!scale.worker()) {
        state.SkipWithError("no worker");
        return;
    }
    QEventLoop loop;
    int left = 0;
    // The loop is the context object and is declared after the scale, so it is destroyed first and
    // takes the connection with it. The lambda cannot run later on locals that are gone.
    QObject::connect(&scale, &Scale::signalIsBusy, &loop, [&](bool busy) {
        if (busy)
            return;
        // Each end of a busy phase counts as one weighing and starts the next. From 200, the first
        // 199 ends each start another weighing and the last one reaches 0 and leaves the loop.
        if (--left == 0)
            loop.quit();
        else
            scale.slotGetWeight();
    });
    for (auto _ : state) {
        left = kWeighings;
        scale.slotGetWeight();
        loop.exec();
    }
    state.counters["ms/weighing"] = benchmark::Counter(double(kWeighings) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert) ;
    BenchPairs::reportPlacement(state, "BM_Weighing_Element",
                                {{"caller", BenchPairs::currentCpu()}, {"worker", cpuOf(scale.worker())}});
    scale.cleanupObject();
}

void BM_Weighing_BareSerialPort(benchmark::State &state)
{
    FakeScale fake;
    if (!fake.isValid()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    fake.script(kRequest, {{kReply}});
    QSerialPort port;
    port.setPortName(fake.slavePath());
    QEventLoop loop;
    QByteArray reply;
    int left = 0;
    // The worker opens and closes the port per weighing; so does the floor.
    auto send = [&]() {
        // Replies are collected in one buffer, so the previous one must go first, or its line end
        // would make the first fragment of the next look complete.
        reply.clear();
        port.open(QIODevice::ReadWrite);
        port.setBaudRate(QSerialPort::Baud9600);
        port.write(kRequest);
    };
    QObject::connect(&port, &QSerialPort::readyRead, &loop, [&]() {
        // One reply can arrive in several pieces; the round trip counts only once the collected
        // bytes end with the delimiter.
        reply += port.readAll();
        if (!reply.endsWith("\r\n"))
            return;
        // The port has to be closed before send() runs again, because opening a port that is still
        // open fails.
        port.close();
        if (--left == 0)
            loop.quit();
        else
            send();
    });
    for (auto _ : state) {
        left = kWeighings;
        send();
        loop.exec();
    }
    state.counters["ms/weighing"] = benchmark::Counter(double(kWeighings) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    BenchPairs::reportPlacement(state, "BM_Weighing_BareSerialPort", {{"caller", BenchPairs::currentCpu()}});
}

// A contact device whose inputs never change.
class IdleKit : public ClewareAccess
{
public:
    int openCleware() override { return 1; }
    bool isAmpel(int) override { return false; }
    int getUsbType(int) override { return ContactDeviceType; }
    // Every read succeeds with the same zero value, so successive polls see no change to report.
    bool getMultiSwitch(int, unsigned long *, unsigned long *value, int) override
    {
        *value = 0;
        return true;
    }
    bool setMultiSwitch(int, unsigned long) override { return true; }
    void closeCleware() override {}
};

// User plus system time of the whole process, all threads included, so work done in a worker's
// thread shows up although the caller does the reading.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr int kIdleMs = 3000;

void BM_Idle_UsbWorker(benchmark::State &state)
{
    // Set before the worker gets to connect, so that it polls the simulated device.
    ClewareAccess::setFactory([]() -> ClewareAccess * { return new IdleKit; });
    UsbClewareWorker worker;
    UsbClewareWorkerParam param;
    param.pinMask.fill(true);
    double cpu = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        QMetaObject::invokeMethod(&worker, "slotConnectDevicesAndInit", Qt::QueuedConnection,
                                  Q_ARG(UsbClewareWorkerParam, param));
        QEventLoop loop;
        // The caller waits in an event loop, not in a spin, so its own waiting adds next to
        // nothing to the process's CPU time.
        QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
        loop.exec();
        // Blocking, so that the stop has finished in the worker's thread before the second reading
        // is taken.
        QMetaObject::invokeMethod(&worker, "slotStopPolling", Qt::BlockingQueuedConnection);
        cpu = cpuSeconds() - before;
    }
    // Scales the idle time to a minute: 60000 / 3000 is 20, so 0.03 CPU seconds become 0.6 per
    // minute.
    state.counters["cpu_s/min"] = cpu * 60000.0 / kIdleMs;
    BenchPairs::reportPlacement(state, "BM_Idle_UsbWorker",
                                {{"caller", BenchPairs::currentCpu()}, {"worker", cpuOf(&worker)}});
    // Stopped only after cpuOf() has asked the worker's thread for its core, and before the
    // factory is taken back.
    worker.stopOwnThread();
    ClewareAccess::setFactory({});
}

void BM_Idle_BareTimer(benchmark::State &state)
{
    double cpu = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        QTimer timer;
        int ticks = 0;
        QObject::connect(&timer, &QTimer::timeout, [&ticks]() { ++ticks; });
        timer.start(250);
        QEventLoop loop;
        QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
        loop.exec();
        cpu = cpuSeconds() - before;
    }
    state.counters["cpu_s/min"] = cpu * 60000.0 / kIdleMs;
}

} // namespace

QT_WARNING_POP

BENCHMARK(BM_Weighing_Element)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Weighing_BareSerialPort)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
// The iteration count is fixed because the library otherwise raises it until enough CPU time has
// been used, and a case that idles would repeat its three seconds many times.
BENCHMARK(BM_Idle_UsbWorker)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Idle_BareTimer)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A queued connection between threads can carry this type only once it is registered.
    qRegisterMetaType<ScaleWorkerParam>("ScaleWorkerParam");
    // The counter name given for the idle pair must be spelled as both idle cases spell it in
    // state.counters.
    const int result = BenchPairs::run(argc, argv,
                                       {{"BM_Weighing_Element", "BM_Weighing_BareSerialPort", ""},
                                        {"BM_Idle_UsbWorker", "BM_Idle_BareTimer", "cpu_s/min"}});
    GadrelObjectInterface::endWorkerThreads();
    return result;
}
