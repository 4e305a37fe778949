// The log viewer's view. BM_OpenLogView opens a log file of 1 or 10 MiB in the system's line
// format in the window's view, highlighted by the six rules of the log line format, and paints
// the first screen; BM_OpenPlainEdit puts the same text into a bare QPlainTextEdit of the same
// size and paints it (the floor). BM_TailLogView follows a file that a writer thread grows by
// 10,000 lines a second for 10 s (file watcher, whole-line tail, highlighting); BM_TailPlainEdit
// gives the same lines, at the same pace, straight to appendPlainText. Counters: the peak resident
// memory each side adds to what the process held before it ("peak_mb": freed memory is handed
// back and the peak reset before every measurement, so neither side is charged for the other's),
// lines per second shown ("lines_per_s") and the delay from writing a line to showing it
// ("latency_ms_mean", "_max").
// BM_SearchLogView searches the 10 MiB log shown in the view for a text of its last line from the
// start (the find bar's search, case-insensitive); BM_SearchGrep runs "grep -F -i -q" as a process
// on the same file. BM_CleanupLogFolder empties a log folder of 40 module folders of 250 files
// with the tree's clean-up (answered yes); BM_CleanupFind runs "find <folder> -mindepth 1 -delete"
// on the same tree.
#include "journex.h"
#include "journexdialogs.h"
#include "journexses.h"
#include "logdirwidget.h"
#include "logmodule.h"
#include "logview.h"
#include "pairratios.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>

#include <malloc.h>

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

// The order number of a file's last line, which no other line holds.
QHash<int, int> &lastOrders()
{
    static QHash<int, int> orders;
    return orders;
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
        int i = 0;
        for (; written < qint64(mib) * 1024 * 1024; ++i)
            written += file.write(logLine(i));
        lastOrders().insert(mib, 100000 + i - 1);
        files.insert(mib, path);
    }
    return files[mib];
}

double statusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong() / 1024.0;
    }
    return 0;
}

// The peak resident memory one side adds: freed memory goes back to the system first (else the
// heap the other side left behind would be reused without showing), then the peak is reset to
// what the process holds now.
class OwnPeak
{
public:
    void start()
    {
        malloc_trim(0);
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly))
            f.write("5");
        mBase = statusMb("VmRSS:");
    }
    double mb() const { return statusMb("VmHWM:") - mBase; }

private:
    double mBase = 0;
};

constexpr int kViewWidth = 1000;
constexpr int kViewHeight = 700;

Journex &window()
{
    static Journex *instance = [] {
        auto *j = new Journex(QStringLiteral("BENCH"));
        j->startInstance();
        return j;
    }();
    return *instance;
}

LogView *sizedLogView()
{
    LogView *view = window().logView();
    view->setParent(nullptr);
    view->resize(kViewWidth, kViewHeight);
    return view;
}

void BM_OpenLogView(benchmark::State &state)
{
    const QString path = logFile(int(state.range(0)));
    LogView *view = sizedLogView();
    double peak = 0;
    OwnPeak own;
    for (auto _ : state) {
        state.PauseTiming();
        view->closeLogFile();
        own.start();
        state.ResumeTiming();
        view->loadLogFile(path);
        view->viewport()->grab();
        state.PauseTiming();
        peak = qMax(peak, own.mb());
        state.ResumeTiming();
    }
    view->closeLogFile();
    state.counters["peak_mb"] = peak;
}

void BM_OpenPlainEdit(benchmark::State &state)
{
    const QString path = logFile(int(state.range(0)));
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.setFont(window().logView()->font());
    edit.resize(kViewWidth, kViewHeight);
    double peak = 0;
    OwnPeak own;
    for (auto _ : state) {
        state.PauseTiming();
        edit.clear();
        own.start();
        state.ResumeTiming();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        edit.setPlainText(QString::fromUtf8(file.readAll()).trimmed());
        edit.viewport()->grab();
        state.PauseTiming();
        peak = qMax(peak, own.mb());
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak;
}

// A text of the last line (an order number no other line holds), searched from the start.
QString lastOrderText()
{
    logFile(10);
    return QStringLiteral("ORDER=%1 <").arg(lastOrders().value(10));
}

void BM_SearchLogView(benchmark::State &state)
{
    const QString path = logFile(10);
    const QString text = lastOrderText();
    LogView *view = sizedLogView();
    view->loadLogFile(path);
    bool found = false;
    for (auto _ : state) {
        state.PauseTiming();
        view->moveCursor(QTextCursor::Start);
        state.ResumeTiming();
        found = view->findWord(text, QTextDocument::FindFlags());
    }
    view->closeLogFile();
    if (!found)
        state.SkipWithError("the text of the last line was not found");
}

void BM_SearchGrep(benchmark::State &state)
{
    const QString path = logFile(10);
    const QString text = lastOrderText();
    int code = -1;
    for (auto _ : state) {
        QProcess grep;
        grep.start(QStringLiteral("grep"), {QStringLiteral("-F"), QStringLiteral("-i"), QStringLiteral("-q"), text, path});
        grep.waitForFinished(-1);
        code = grep.exitCode();
    }
    if (code != 0)
        state.SkipWithError("grep did not find the text of the last line");
}

constexpr int kModules = 40;
constexpr int kFilesPerModule = 250;

// A log folder as the writer leaves it: module folders of dated log files of a few KiB.
void fillLogFolder(const QString &root)
{
    const QByteArray text = logLine(1).repeated(20);
    for (int m = 0; m < kModules; ++m) {
        const QString module = QStringLiteral("MOD%1").arg(m, 2, 10, QLatin1Char('0'));
        QDir().mkpath(root + QLatin1Char('/') + module);
        for (int f = 0; f < kFilesPerModule; ++f) {
            QFile file(QStringLiteral("%1/%2/%2_2026%3.log").arg(root, module).arg(f, 4, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write(text);
        }
    }
}

QString cleanupRoot()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("LOGS"));
}

void BM_CleanupLogFolder(benchmark::State &state)
{
    const QString root = cleanupRoot();
    QDir().mkpath(root);
    static Journex *cleaner = [&root] {
        auto *plugin = new JournexSes();
        plugin->init({{QStringLiteral("Caller"), QStringLiteral("Marvolt")}, {QStringLiteral("InstanceLogPath"), root}});
        auto *j = new Journex(QStringLiteral("CLEAN"));
        j->startInstance();
        return j;
    }();
    JournexDialogs::setBoxRunner([](QMessageBox &) { return int(QMessageBox::Yes); });
    for (auto _ : state) {
        state.PauseTiming();
        fillLogFolder(root);
        state.ResumeTiming();
        cleaner->cleanupAction()->trigger();
    }
    JournexDialogs::setBoxRunner({});
    if (!QDir(root).isEmpty())
        state.SkipWithError("the log folder was not emptied");
}

void BM_CleanupFind(benchmark::State &state)
{
    const QString root = cleanupRoot();
    QDir().mkpath(root);
    for (auto _ : state) {
        state.PauseTiming();
        fillLogFolder(root);
        state.ResumeTiming();
        QProcess::execute(QStringLiteral("find"), {root, QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("-delete")});
    }
    if (!QDir(root).isEmpty())
        state.SkipWithError("the log folder was not emptied");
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
    LogView *view = sizedLogView();
    OwnPeak own;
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
        own.start();
        QFileSystemWatcher watcher({path});
        QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, view, [&] {
            view->appendToViewer();
            latency.sample(view->document()->lastBlock().text());
        });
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
    state.counters["peak_mb"] = own.mb();
    view->closeLogFile();
}

void BM_TailPlainEdit(benchmark::State &state)
{
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(kViewWidth, kViewHeight);
    OwnPeak own;
    Latency latency;
    latency.clock.start();
    double linesPerSecond = 0;
    for (auto _ : state) {
        edit.clear();
        own.start();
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
    state.counters["peak_mb"] = own.mb();
}

BENCHMARK(BM_OpenLogView)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_OpenPlainEdit)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_SearchLogView)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_SearchGrep)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_CleanupLogFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_CleanupFind)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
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
                            {"BM_SearchLogView", "BM_SearchGrep", ""},
                            {"BM_CleanupLogFolder", "BM_CleanupFind", ""},
                            {"BM_TailLogView", "BM_TailPlainEdit", "latency_ms_mean"},
                            {"BM_TailLogView", "BM_TailPlainEdit", "peak_mb"}});
}
