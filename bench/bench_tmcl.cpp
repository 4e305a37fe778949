// 1,000 GAP commands (actual position) through the TMCL worker to the simulated motor module on
// a pseudo-terminal pair, one frame in flight, each answer reported as signalPositionReached;
// beside the floor: a bare QSerialPort on the same kind of pair writing the same 9-byte frame and
// reading the 9-byte reply, 1,000 times, event-driven in the same thread. Counter: commands/s.

#include "pairratios.h"

#include "rotortrinamicworker.h"
#include "tmclsimulator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSerialPort>

using GadrelTest::TmclSimulator;

namespace {

constexpr int kCommands = 1000;

void BM_Gap_Worker(benchmark::State &state)
{
    TmclSimulator sim;
    if (!sim.isValid()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    ParamHash params{{QStringLiteral("port"), sim.slavePath()}};
    RotorTrinamicWorker worker(params);
    QEventLoop loop;
    int left = 0;
    QObject::connect(&worker, &RotorControlAbstractWorker::signalPositionReached, &loop, [&]() {
        if (--left == 0)
            loop.quit();
    });
    // The start-up sequence ends with one position report.
    left = 1;
    worker.slotInitRotorControl(params);
    loop.exec();
    for (auto _ : state) {
        left = kCommands;
        for (int i = 0; i < kCommands; ++i)
            worker.slotRequestPosition();
        loop.exec();
    }
    state.counters["commands/s"] = benchmark::Counter(double(kCommands) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Gap_BareSerialPort(benchmark::State &state)
{
    TmclSimulator sim;
    if (!sim.isValid()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    QSerialPort port;
    port.setPortName(sim.slavePath());
    if (!port.open(QIODevice::ReadWrite) || !port.setBaudRate(QSerialPort::Baud9600)) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    const QByteArray frame = RotorTrinamicWorker::buildFrame(1, RotorTrinamicWorker::GetParameter, 1, 0, 0);
    QEventLoop loop;
    QByteArray reply;
    int left = 0;
    QObject::connect(&port, &QSerialPort::readyRead, &loop, [&]() {
        reply += port.readAll();
        while (reply.size() >= RotorTrinamicWorker::FrameSize) {
            reply.remove(0, RotorTrinamicWorker::FrameSize);
            if (--left == 0)
                loop.quit();
            else
                port.write(frame);
        }
    });
    for (auto _ : state) {
        left = kCommands;
        port.write(frame);
        loop.exec();
    }
    state.counters["commands/s"] = benchmark::Counter(double(kCommands) * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Gap_Worker)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Gap_BareSerialPort)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchPairs::run(argc, argv, {{"BM_Gap_Worker", "BM_Gap_BareSerialPort", ""}});
}

