// The system monitor's live trace. A page already holds 10,000 rows; a reply of 1,000, 10,000 or
// 50,000 rows (about 0.1, 1 and 5 MB) is merged into it (BM_TraceMerge) beside a full reload of
// the old and new rows with setHtml into the same offscreen view (BM_TraceReload), which is what
// the merge avoids. Besides, the linear scan for the block of new rows (BM_BlockScan) beside the
// QRegExp expression "<tr>(.(?!</th>))*</tr>" on the same bodies (BM_BlockRegExp). Each run reports
// the peak resident memory of its iterations ("peak_mb").
#include "logmodule.h"
#include "pairratios.h"
#include "vigilorwebtraceinstance.h"
#include "vigilorwebviewobject.h"

#include <QApplication>
#include <QFile>
#include <QRegExp>
#include <QWebFrame>
#include <QWebPage>

#include <benchmark/benchmark.h>

namespace {

// Midnight lies before every generated row. Old rows run from second 1 to 10,000 and new ones
// start at second 20,000, so no times coincide; even 50,000 new rows end at 19:26:39 on the same
// day.
const QDateTime kStart(QDate(2026, 3, 7), QTime(0, 0));

QString rows(int count, int firstSecond)
{
    QString out;
    out.reserve(count * 100);
    for (int i = 0; i < count; ++i) {
        const QDateTime t = kStart.addSecs(firstSecond + i);
        out += QStringLiteral("<tr><td>%1</td><td>%2</td><td>INFO</td><td>Picking order %3 confirmed at station 12</td></tr>")
                   .arg(t.toString(QStringLiteral("dd.MM.yyyy")), t.toString(QStringLiteral("HH:mm:ss")))
                   .arg(100000 + i);
    }
    return out;
}

QString page(const QString &body)
{
    // The heading row comes first and has th cells, so finding the block of data rows means
    // skipping a tr element that does not belong to it.
    return QStringLiteral("<html><body><table><TBODY><tr><th>Date</th><th>Time</th><th>Level</th><th>Text</th></tr>") +
           body + QStringLiteral("</TBODY></table></body></html>");
}

const QString &oldRows()
{
    static const QString r = rows(10000, 1);
    return r;
}

const QString &newRows(int count)
{
    // Each size is generated once and then shared by all benchmarks and repetitions. The returned
    // reference points into the cache; callers use it up at once in building a page.
    static QHash<int, QString> cache;
    if (!cache.contains(count))
        cache.insert(count, rows(count, 20000));
    return cache[count];
}

void resetPeak()
{
    // On Linux, writing 5 here lowers the peak resident size to the current one. If the file
    // cannot be opened, the peak still counts from an earlier moment.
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
        // The value follows the six characters of the label and is in kB, so 204800 becomes 200.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024.0;
    }
    return 0;
}

VigilorWebTraceInstance &trace()
{
    // Created on first use, when the application already exists, and never deleted, so no widget
    // is destroyed after the application at exit. Merge and reload share this one view.
    static VigilorWebTraceInstance *instance = [] {
        auto *t = new VigilorWebTraceInstance();
        t->getMainWidget()->resize(1000, 700);
        return t;
    }();
    return *instance;
}

void BM_TraceMerge(benchmark::State &state)
{
    const QString reply = page(newRows(int(state.range(0))));
    const QString start = page(oldRows());
    VigilorWebViewObject *view = trace().webView();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the 10,000 old rows, since the previous iteration left its new ones in the
        // shared view. The peak is reset after this load, which keeps the load's own peak out of
        // the figure.
        view->setHtml(start, QUrl());
        resetPeak();
        state.ResumeTiming();
        const int added = trace().mergeNewRows(reply, kStart, true);
        benchmark::DoNotOptimize(added);
        // The merge is done when the page is laid out again, as the reload below is.
        view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("document.body.offsetHeight"));
        state.PauseTiming();
        peak = qMax(peak, peakMb());
        // A merge that adds fewer or more rows than the reply holds ends the run with an error, so
        // its time is not reported as a result.
        if (added != state.range(0))
            state.SkipWithError("rows lost");
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak;
}

void BM_TraceReload(benchmark::State &state)
{
    const QString full = page(oldRows() + newRows(int(state.range(0))));
    const QString start = page(oldRows());
    VigilorWebViewObject *view = trace().webView();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view->setHtml(start, QUrl());
        resetPeak();
        state.ResumeTiming();
        view->setHtml(full, QUrl());
        view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("document.body.offsetHeight"));
        state.PauseTiming();
        peak = qMax(peak, peakMb());
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak;
}

void BM_BlockScan(benchmark::State &state)
{
    const QString body = page(newRows(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(VigilorWebTraceInstance::newRowsBlock(body));
    // QString stores two bytes per character, hence the factor 2.
    state.SetBytesProcessed(state.iterations() * body.size() * 2);
}

void BM_BlockRegExp(benchmark::State &state)
{
    const QString body = page(newRows(int(state.range(0))));
    for (auto _ : state) {
        // At the heading row the lookahead fails before the first closing th, so the match starts
        // at the first data row; the greedy repeat then carries it to the last closing tr.
        // Constructing the expression is timed too.
        QRegExp expression(QStringLiteral("<tr>(.(?!</th>))*</tr>"));
        expression.indexIn(body);
        benchmark::DoNotOptimize(expression.cap(0));
    }
    state.SetBytesProcessed(state.iterations() * body.size() * 2);
}

// The fixed count matters because each iteration also loads the old page untimed; left free, the
// library would repeat that until enough timed work had accumulated.
BENCHMARK(BM_TraceMerge)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_TraceReload)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_BlockScan)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_BlockRegExp)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    // A platform already set by the caller is kept; offscreen is only the default. It must be in
    // place before QApplication is constructed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    return BenchPairs::run(argc, argv,
                           {{"BM_TraceMerge", "BM_TraceReload", ""},
                            {"BM_TraceMerge", "BM_TraceReload", "peak_mb"},
                            {"BM_BlockScan", "BM_BlockRegExp", ""}});
}
