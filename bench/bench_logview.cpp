// The log viewer's view. BM_OpenLogView opens a log file of 1 or 10 MiB in the system's line
// format in the window's view, highlighted by the six rules of the log line format;
// BM_OpenPlainEdit puts the same text into a bare QPlainTextEdit (the floor). BM_TailLogView
// follows a file that a writer thread grows by 10,000 lines a second for 10 s (file watcher,
// whole-line tail, highlighting); BM_TailPlainEdit gives the same lines, at the same pace, straight
// to appendPlainText. Counters: peak resident memory ("peak_mb"), lines per second shown
// ("lines_per_s") and the delay from writing a line to showing it ("latency_ms_mean", "_max").
#include "journex.h"
#include "logmodule.h"
#include "logview.h"
#include "pairratios.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

QByteArray logLine(int i, qint64 stamp = 0)
{
    static const char *tags[] = {"INFO   ", "DEBUG  ", "WARNING", "ERROR  ", "NOTICE "};
    return QStringLiteral("2026-03-07 09:%1:%2,%3|%4|order=%5 <Pick id=\"%6\"/> station=12 t=%7 | file: picking.cpp(%8)\n")
        .arg((i / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 1000, 3, 10, QLatin1Char('0'))
        .arg(QLatin1String(tags[i % 5]))
        .arg(100000 + i)
        .arg(i)
        .arg(stamp)
        .arg(i % 900)
        .toUtf8();
}

const QString &logFile(int mib)
{
    static QTemporaryDir dir;
    static QHash<int, QString> files;
    if (!files.contains(mib)) {
        const QString path = dir.filePath(QStringLiteral("log%1.log").arg(mib));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        qint64 written = 0;
        for (int i = 0; written < qint64(mib) * 1024 * 1024; ++i)
            written += file.write(logLine(i));
        files.insert(mib, path);
    }
    return files[mib];
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double peakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024.0;
    }
    return 0;
}

Journex &window()
{
    static Journex *instance = [] {
        auto *j = new Journex(QStringLiteral("BENCH"));
        j->startInstance();
        return j;
    }();
    return *instance;
}

void BM_OpenLogView(benchmark::State &state)
{
    const QString path = logFile(int(state.range(0)));
    LogView *view = window().logView();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view->closeLogFile();
        resetPeak();
        state.ResumeTiming();
        view->loadLogFile(path);
        state.PauseTiming();
        peak = qMax(peak, peakMb());
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak;
}

void BM_OpenPlainEdit(benchmark::State &state)
{
    const QString path = logFile(int(state.range(0)));
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        edit.clear();
        resetPeak();
        state.ResumeTiming();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        edit.setPlainText(QString::fromUtf8(file.readAll()).trimmed());
        state.PauseTiming();
        peak = qMax(peak, peakMb());
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak;
}

constexpr int kLinesPerSecond = 10000;
constexpr int kSeconds = 10;
constexpr int kBatchMs = 10;

// Latency of the newest line shown: its text carries the steady-clock time it was written at.
struct Latency
{
    QElapsedTimer clock;
    double sum = 0;
    double max = 0;
    int samples = 0;
    void sample(const QString &newest)
    {
        const int at = newest.indexOf(QLatin1String(" t="));
        if (at < 0)
            return;
        const qint64 written = newest.mid(at + 3, newest.indexOf(QLatin1Char(' '), at + 3) - at - 3).toLongLong();
        const double ms = (clock.nsecsElapsed() - written) / 1e6;
        sum += ms;
        max = qMax(max, ms);
        ++samples;
    }
};

void BM_TailLogView(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tail.log"));
    LogView *view = window().logView();
    Latency latency;
    latency.clock.start();
    double linesPerSecond = 0;
    for (auto _ : state) {
        QFile(path).remove();
        {
            QFile create(path);
            create.open(QIODevice::WriteOnly);
            create.write(logLine(0, latency.clock.nsecsElapsed()));
        }
        view->loadLogFile(path);
        QFileSystemWatcher watcher({path});
        QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, view, [&] {
            view->appendToViewer();
            latency.sample(view->document()->lastBlock().text());
        });
        resetPeak();
        const int total = kLinesPerSecond * kSeconds;
        QElapsedTimer elapsed;
        elapsed.start();
        std::atomic<bool> done{false};
        QThread *writer = QThread::create([&] {
            QFile out(path);
            out.open(QIODevice::Append);
            int line = 1;
            const int perBatch = kLinesPerSecond * kBatchMs / 1000;
            QElapsedTimer pace;
            pace.start();
            for (int batch = 0; line < total; ++batch) {
                QByteArray bytes;
                for (int i = 0; i < perBatch && line < total; ++i, ++line)
                    bytes += logLine(line, latency.clock.nsecsElapsed());
                out.write(bytes);
                out.flush();
                const qint64 due = qint64(batch + 1) * kBatchMs;
                const qint64 wait = due - pace.elapsed();
                if (wait > 0)
                    QThread::msleep(quint64(wait));
            }
            done = true;
        });
        writer->start();
        while (!done || view->blockCount() < total)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        writer->wait();
        delete writer;
        linesPerSecond = total / (elapsed.nsecsElapsed() / 1e9);
    }
    state.counters["lines_per_s"] = linesPerSecond;
    state.counters["latency_ms_mean"] = latency.samples ? latency.sum / latency.samples : 0;
    state.counters["latency_ms_max"] = latency.max;
    state.counters["peak_mb"] = peakMb();
}

void BM_TailPlainEdit(benchmark::State &state)
{
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    Latency latency;
    latency.clock.start();
    double linesPerSecond = 0;
    for (auto _ : state) {
        edit.clear();
        resetPeak();
        const int total = kLinesPerSecond * kSeconds;
        const int perBatch = kLinesPerSecond * kBatchMs / 1000;
        QElapsedTimer elapsed;
        elapsed.start();
        int line = 0;
        int batch = 0;
        while (line < total) {
            QString text;
            for (int i = 0; i < perBatch && line < total; ++i, ++line)
                text += QString::fromUtf8(logLine(line, latency.clock.nsecsElapsed()));
            edit.appendPlainText(text.trimmed());
            latency.sample(edit.document()->lastBlock().text());
            ++batch;
            // The same pace as the writer of the file: a batch every 10 ms.
            const qint64 wait = qint64(batch) * kBatchMs - elapsed.elapsed();
            if (wait > 0)
                QThread::msleep(quint64(wait));
            QCoreApplication::processEvents();
        }
        linesPerSecond = total / (elapsed.nsecsElapsed() / 1e9);
    }
    state.counters["lines_per_s"] = linesPerSecond;
    state.counters["latency_ms_mean"] = latency.samples ? latency.sum / latency.samples : 0;
    state.counters["latency_ms_max"] = latency.max;
    state.counters["peak_mb"] = peakMb();
}

BENCHMARK(BM_OpenLogView)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_OpenPlainEdit)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_TailLogView)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_TailPlainEdit)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv,
                           {{"BM_OpenLogView", "BM_OpenPlainEdit", ""},
                            {"BM_OpenLogView", "BM_OpenPlainEdit", "peak_mb"},
                            {"BM_TailLogView", "BM_TailPlainEdit", "latency_ms_mean"},
                            {"BM_TailLogView", "BM_TailPlainEdit", "peak_mb"}});
}
