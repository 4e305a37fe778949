// Capture sequences of 1,000 steps through the controller, completed inside the request (a
// device of the GUI thread) and from a worker in its own thread; 100,000 worker log lines
// relayed to an element's level signal. The references are bare signals between the same
// threads: direct for the synchronous sequence, a queued ping-pong for the threaded one and a
// queued QString stream for the relay.

#include "pairratios.h"

#include "abstractgadrelobject.h"
#include "cameraprocessor.h"
#include "deviceworker.h"
#include "logmodule.h"

#include <QApplication>
#include <QEventLoop>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace {

constexpr int kSteps = 1000;
constexpr int kLines = 100000;

// Gives kSteps camera steps, cam0 to cam999, and one closing capture step, joined by 1,000
// separators. The steps/s counters multiply by kSteps alone, so the closing step is not in the
// rate.
QString sequenceText()
{
    QStringList steps;
    for (int i = 0; i < kSteps; ++i)
        steps << QStringLiteral("stereo#=#cam%1").arg(i);
    steps << QStringLiteral("capture#=#FINISHED");
    return steps.join(QStringLiteral("#SEP#"));
}

class BenchElement : public AbstractGadrelObject
{
    Q_OBJECT

public:
    // Answers a step in one of two ways. With a worker set, the device id goes to its thread and
    // this call returns before the step is done. Without one, the step is completed inside the
    // call, so the controller's next request can arrive while this frame is still on the stack.
    void slotProcessTask(const QString &deviceId, const QString &) override
    {
        if (worker) {
            QMetaObject::invokeMethod(worker, "slotWork", Qt::AutoConnection, Q_ARG(QString, deviceId));
            return;
        }
        int marker = 0;
        // The address of a local stands for the stack depth of this call. As integers, addresses
        // from different frames can be compared and subtracted.
        const auto here = reinterpret_cast<quintptr>(&marker);
        highest = qMax(highest, here);
        lowest = qMin(lowest, here);
        slotTaskCompleted(deviceId);
    }
    void slotStopProcessing(const QString &) override {}

    // Not owned. It must be set before the first capture; null selects completion inside the call.
    QObject *worker = nullptr;
    quintptr highest = 0;
    // The two marks start at opposite extremes, so the first step sets both. With addresses 5000
    // and then 4000, highest stays 5000, lowest becomes 4000 and the spread is 1000.
    quintptr lowest = ~quintptr(0);
};

class BenchWorker : public DeviceWorker
{
    Q_OBJECT

public:
    BenchWorker() { runInOwnThread(); }

public slots:
    // Called by name through invokeMethod, so a changed name or parameter type fails at run time,
    // not when compiling. The same holds for slotLines and slotPlain.
    void slotWork(const QString &text) { emit signalTaskCompleted(text); }
    void slotLines(int count)
    {
        for (int i = 0; i < count; ++i)
            emit signalGadrelLog(3, QStringLiteral("GADREL"), QStringLiteral("benchworker"), 42, QStringLiteral("line"));
    }
    void slotPlain(int count)
    {
        for (int i = 0; i < count; ++i)
            emit signalPlain(QStringLiteral("line"));
    }
    void slotPing(const QString &text) { emit signalPong(text); }

signals:
    void signalPlain(QString text);
    void signalPong(QString text);
};

class Counter : public QObject
{
    Q_OBJECT

public:
    int count = 0;
    // Compared after counting up, so a round that starts at count 0 needs a target of at least 1
    // to end its loop.
    int target = 0;
    // Not owned; null means that texts are only counted, as in the direct signal case.
    QEventLoop *loop = nullptr;

public slots:
    void slotText(const QString &)
    {
        // The increment comes first in the condition, so it happens with or without a loop. The
        // test for equality quits once per round, which is why count has to go back to 0 before
        // the next one.
        if (++count == target && loop)
            loop->quit();
    }
};

void BM_Sequence_Synchronous(benchmark::State &state)
{
    CameraProcessor controller;
    BenchElement element;
    QObject::connect(&controller, &CameraProcessor::signalProcessTask, &element, &AbstractGadrelObject::slotProcessTask);
    QObject::connect(&element, &AbstractGadrelObject::signalTaskCompleted, &controller, &CameraProcessor::slotTaskCompleted);
    controller.setSequence(sequenceText());
    for (auto _ : state)
        controller.slotCaptureObject();
    state.counters["steps/s"] = benchmark::Counter(double(kSteps) * state.iterations(), benchmark::Counter::kIsRate);
    // Spread between the deepest and the shallowest step over all iterations; it would be 0 if
    // every step ran at the same depth.
    state.counters["stack_bytes"] = double(element.highest - element.lowest);
}

// The floor of the synchronous sequence: the same number of direct QString signals.
class DirectSender : public QObject
{
    Q_OBJECT
signals:
    void signalText(QString text);
};

void BM_Sequence_BareDirectSignals(benchmark::State &state)
{
    DirectSender sender;
    Counter counter;
    QObject::connect(&sender, &DirectSender::signalText, &counter, &Counter::slotText);
    const QString text = QStringLiteral("cam");
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i)
            emit sender.signalText(text);
    }
    state.counters["steps/s"] = benchmark::Counter(double(kSteps) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Sequence_OwnThreadWorker(benchmark::State &state)
{
    CameraProcessor controller;
    BenchElement element;
    BenchWorker worker;
    element.worker = &worker;
    // The worker emits in its own thread, so this automatic connection queues the completion to
    // the element's thread, where it waits until an event loop runs.
    QObject::connect(&worker, &DeviceWorker::signalTaskCompleted, &element, &AbstractGadrelObject::slotTaskCompleted);
    QObject::connect(&controller, &CameraProcessor::signalProcessTask, &element, &AbstractGadrelObject::slotProcessTask);
    QObject::connect(&element, &AbstractGadrelObject::signalTaskCompleted, &controller, &CameraProcessor::slotTaskCompleted);
    QEventLoop loop;
    // Progress of 100 marks the end of a sequence. The quit has to come while exec() runs, since
    // quitting a loop that has not started has no effect; the queued completions see to that.
    QObject::connect(&controller, &CameraProcessor::signalProgress, &loop, [&loop](int p) {
        if (p == 100)
            loop.quit();
    });
    controller.setSequence(sequenceText());
    for (auto _ : state) {
        controller.slotCaptureObject();
        loop.exec();
    }
    state.counters["steps/s"] = benchmark::Counter(double(kSteps) * state.iterations(), benchmark::Counter::kIsRate);
    // Ends the thread while the worker and the objects it signals still exist, as they are
    // destroyed on leaving this function.
    worker.stopOwnThread();
}

// The floor of the threaded sequence: a queued QString ping-pong with the same thread.
class Pinger : public QObject
{
    Q_OBJECT
public:
    // Answers still due. From 1,000, the benchmark sends the first ping and slotPong the other
    // 999; the last answer brings this to 0 and quits the loop.
    int left = 0;
    // Used without a null check, so it must be set before the first ping.
    QEventLoop *loop = nullptr;
signals:
    void signalPing(QString text);
public slots:
    void slotPong(const QString &text)
    {
        if (--left == 0)
            loop->quit();
        else
            emit signalPing(text);
    }
};

void BM_Sequence_BareQueuedPingPong(benchmark::State &state)
{
    BenchWorker worker;
    Pinger pinger;
    QEventLoop loop;
    pinger.loop = &loop;
    QObject::connect(&pinger, &Pinger::signalPing, &worker, &BenchWorker::slotPing);
    QObject::connect(&worker, &BenchWorker::signalPong, &pinger, &Pinger::slotPong);
    for (auto _ : state) {
        pinger.left = kSteps;
        // An answer that comes back before exec() is not lost: it stays in this thread's event
        // queue until the loop runs.
        emit pinger.signalPing(QStringLiteral("cam"));
        loop.exec();
    }
    state.counters["steps/s"] = benchmark::Counter(double(kSteps) * state.iterations(), benchmark::Counter::kIsRate);
    worker.stopOwnThread();
}

// Each line crosses threads once, from worker to element, and then goes on to the counter as a
// level signal. The loop ends only at the 100,000th text, so a line that the element does not pass
// on would leave it waiting.
void BM_Relay_WorkerLines(benchmark::State &state)
{
    BenchElement element;
    BenchWorker worker;
    Counter counter;
    QEventLoop loop;
    counter.loop = &loop;
    QObject::connect(&worker, &DeviceWorker::signalGadrelLog, &element, &AbstractGadrelObject::slotGadrelLog);
    QObject::connect(&element, &AbstractGadrelObject::signalInfoMsg, &counter, &Counter::slotText);
    for (auto _ : state) {
        // Count and target are set before the worker is started, because its lines are counted
        // against them as soon as the loop runs.
        counter.count = 0;
        counter.target = kLines;
        QMetaObject::invokeMethod(&worker, "slotLines", Qt::QueuedConnection, Q_ARG(int, kLines));
        loop.exec();
    }
    state.counters["lines/s"] = benchmark::Counter(double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
    worker.stopOwnThread();
}

void BM_Relay_BareQueuedStrings(benchmark::State &state)
{
    BenchWorker worker;
    Counter counter;
    QEventLoop loop;
    counter.loop = &loop;
    // The text goes straight from the worker to the counter, with one argument instead of five and
    // no element between.
    QObject::connect(&worker, &BenchWorker::signalPlain, &counter, &Counter::slotText);
    for (auto _ : state) {
        counter.count = 0;
        counter.target = kLines;
        QMetaObject::invokeMethod(&worker, "slotPlain", Qt::QueuedConnection, Q_ARG(int, kLines));
        loop.exec();
    }
    state.counters["lines/s"] = benchmark::Counter(double(kLines) * state.iterations(), benchmark::Counter::kIsRate);
    worker.stopOwnThread();
}

} // namespace

BENCHMARK(BM_Sequence_Synchronous)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Sequence_BareDirectSignals)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Sequence_OwnThreadWorker)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Sequence_BareQueuedPingPong)->Unit(benchmark::kMillisecond)->Repetitions(5);
// The iteration count is fixed, so each repetition relays 3 x 100,000 = 300,000 lines.
BENCHMARK(BM_Relay_WorkerLines)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3);
BENCHMARK(BM_Relay_BareQueuedStrings)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3);

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plugin on construction;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Worker lines at INFO pass to the display signal only, as in production at level WARNING.
    LogModule::setCurrentLevel(WARNING);
    // The pairs are matched by name as text, so renaming a benchmark function means changing its
    // string here too.
    return BenchPairs::run(argc, argv,
                           {{"BM_Sequence_Synchronous", "BM_Sequence_BareDirectSignals", ""},
                            {"BM_Sequence_OwnThreadWorker", "BM_Sequence_BareQueuedPingPong", ""},
                            {"BM_Relay_WorkerLines", "BM_Relay_BareQueuedStrings", ""}});
}

#include "bench_gadrel.moc"
