// One move of the rotary table (request -> signalPositionReached) against the fake controller,
// stopping after 1 and after 10 status polls, beside the floor: the same number of 200 ms poll
// pauses plus a bare QTcpSocket ping-pong of the same frames. Counters: ms per move and the
// GUI thread's longest stall (the longest time between two turns of its event loop).

#include "pairratios.h"

#include "fakerotarycontroller.h"
#include "rotorcontrolworker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

using GadrelTest::FakeRotaryController;

namespace {

// Longest gap between two turns of the event loop while a move runs.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        mTimer.setInterval(0);
        QObject::connect(&mTimer, &QTimer::timeout, [this]() {
            const qint64 now = mClock.nsecsElapsed();
            longest = qMax(longest, now - mLast);
            mLast = now;
        });
    }
    void start()
    {
        mClock.start();
        mLast = 0;
        mTimer.start();
    }
    void stop() { mTimer.stop(); }
    qint64 longest = 0;

private:
    QTimer mTimer;
    QElapsedTimer mClock;
    qint64 mLast = 0;
};

void BM_Move_Worker(benchmark::State &state)
{
    const int polls = int(state.range(0));
    FakeRotaryController fake;
    ParamHash params{{QStringLiteral("rotorType"), QStringLiteral("vornak")},
                     {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                     {QStringLiteral("port"), QString::number(fake.port())}};
    std::unique_ptr<RotorControlAbstractWorker> worker(RotorControlAbstractWorker::createWorker(params));
    QEventLoop loop;
    QObject::connect(worker.get(), &RotorControlAbstractWorker::signalSocketConnected, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::connect(worker.get(), &RotorControlAbstractWorker::signalPositionReached, &loop, &QEventLoop::quit);
    StallMeter stall;
    for (auto _ : state) {
        fake.runningPolls = polls - 1;
        stall.start();
        worker->slotMoveToPosition(90);
        loop.exec();
        stall.stop();
    }
    state.counters["stall_ms"] = double(stall.longest) / 1e6;
}

void BM_Move_Floor(benchmark::State &state)
{
    const int polls = int(state.range(0));
    FakeRotaryController fake;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, fake.port());
    socket.waitForConnected(10000);
    QCoreApplication::processEvents();
    const QByteArray move = RotorControlWorker::buildTelegram(QByteArray::fromHex("1aad0d0000"));
    const QByteArray status = RotorControlWorker::buildTelegram(QByteArray(1, char(0x01)));
    const QByteArray position = RotorControlWorker::buildTelegram(QByteArray(1, char(0x03)));
    QEventLoop loop;
    // One round trip: write a frame, run the event loop until a whole reply is in (the fake
    // answers from this same thread, so nothing may block it).
    QByteArray reply;
    QEventLoop replyLoop;
    QObject::connect(&socket, &QTcpSocket::readyRead, &replyLoop, [&]() {
        reply += socket.readAll();
        if (reply.endsWith(char(0x05)))
            replyLoop.quit();
    });
    auto roundTrip = [&](const QByteArray &frame) {
        reply.clear();
        socket.write(frame);
        replyLoop.exec();
    };
    StallMeter stall;
    for (auto _ : state) {
        fake.runningPolls = polls - 1;
        stall.start();
        socket.write(move); // the controller does not answer a move
        for (int i = 0; i < polls; ++i) {
            roundTrip(status);
            QTimer::singleShot(200, &loop, &QEventLoop::quit);
            loop.exec();
        }
        roundTrip(position);
        stall.stop();
    }
    state.counters["stall_ms"] = double(stall.longest) / 1e6;
}

} // namespace

BENCHMARK(BM_Move_Worker)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_Move_Floor)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchPairs::run(argc, argv, {{"BM_Move_Worker", "BM_Move_Floor", ""}, {"BM_Move_Worker", "BM_Move_Floor", "stall_ms"}});
}
