// Test scripts: one pass loads a script of 10,000 records that names 100 external procedures of
// 20 records each (parse and merge, as a replay start does), renumbers the file and writes the
// merged document. The floor parses the same files with QDomDocument::setContent and saves the
// same documents with QDomDocument::save. Besides the time it reports the peak resident memory
// of one pass of each, measured in a child process of its own that runs that one pass: inside the
// timed process the heap that earlier passes (of either side) left behind would be reused and hide
// the peak.

#include "pairratios.h"

#include "testmanager.h"
#include "zavconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <malloc.h>

namespace {

constexpr int kRecords = 10000;
constexpr int kProcedures = 100;
constexpr int kProcedureRecords = 20;

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString procedurePath(int n)
{
    return folder().filePath(QStringLiteral("proc%1.xml").arg(n));
}

QString mainPath()
{
    return folder().filePath(QStringLiteral("main.xml"));
}

QString copyPath()
{
    return folder().filePath(QStringLiteral("copy.xml"));
}

QByteArray record(int number, const QString &extra)
{
    return QStringLiteral("  <%1 display=\"LGDSP100|FMT01\">\n    <ART check=\"2\">A%2</ART>\n"
                          "    <LOC check=\"1\"/>\n%3    <DataIn><FMT01><ART>A%2</ART><QTY>%2</QTY></FMT01></DataIn>\n"
                          "  </%1>\n")
        .arg(TestManager::userInputName(number))
        .arg(number)
        .arg(extra)
        .toUtf8();
}

QByteArray script(int records, int procedureEvery)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>\n"
                      "  <SessionID>S1</SessionID>\n  <Description>bench</Description>\n  <StartType>KRT</StartType>\n"
                      "  <TestCaseContinue>5000</TestCaseContinue>\n  <TransferClipboard>0</TransferClipboard>\n";
    for (int n = 1; n <= records; ++n) {
        QString extra;
        if (procedureEvery > 0 && n % procedureEvery == 0)
            extra = QStringLiteral("    <ExternalProcedure>%1</ExternalProcedure>\n").arg(procedurePath(n / procedureEvery - 1));
        text += record(n, extra);
    }
    return text + "</Root>\n";
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        std::abort();
}

void prepare()
{
    if (!folder().isValid())
        std::abort();
    for (int n = 0; n < kProcedures; ++n)
        writeFile(procedurePath(n), script(kProcedureRecords, 0));
    writeFile(mainPath(), script(kRecords, kRecords / kProcedures));
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

qint64 statusBytes(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

void freshCopy()
{
    QFile::remove(copyPath());
    QFile::copy(mainPath(), copyPath());
}

template <typename F>
void measure(benchmark::State &state, F pass)
{
    for (auto _ : state) {
        state.PauseTiming();
        freshCopy();
        state.ResumeTiming();
        pass();
    }
}

void oursPass(ZAVConfig &config)
{
    QHash<QString, QVariant> parameters{{QStringLiteral("Testmodus"), QStringLiteral("1")}};
    TestManager manager(parameters, &config);
    if (!manager.openTestScript(mainPath(), TestManager::AutoMode, false))
        std::abort();
    if (!manager.renumberTestScript(copyPath()))
        std::abort();
    QDomDocument merged = TestManager::createScriptDocument();
    merged.replaceChild(merged.importNode(manager.getScriptRoot(), true), merged.documentElement());
    if (!TestManager::writeScript(copyPath(), merged))
        std::abort();
    QString text;
    manager.finishReport(&text);
    QFile::remove(text.mid(13));
    benchmark::DoNotOptimize(merged);
}

void BM_TestScript_LoadMergeRenumberWrite(benchmark::State &state)
{
    ZAVConfig config(folder().filePath(QStringLiteral("instance.xml")));
    config.setValue(QStringLiteral("TestManager/TestScriptPath"), folder().path());
    measure(state, [&config] { oursPass(config); });
}

void save(const QDomDocument &document, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    QTextStream stream(&file);
    document.save(stream, 2, QDomNode::EncodingFromDocument);
}

QDomDocument parse(const QString &path)
{
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file, true))
        std::abort();
    return document;
}

void floorPass()
{
    // The files a load reads, the file a renumbering reads and writes, and the merged size written.
    QDomDocument main = parse(mainPath());
    std::vector<QDomDocument> procedures;
    for (int n = 0; n < kProcedures; ++n)
        procedures.push_back(parse(procedurePath(n)));
    QDomDocument again = parse(copyPath());
    save(again, copyPath());
    save(main, copyPath());
    for (int n = 0; n < kProcedures; ++n)
        save(procedures[size_t(n)], folder().filePath(QStringLiteral("procout.xml")));
    benchmark::DoNotOptimize(main);
}

void BM_TestScript_DomFloor(benchmark::State &state)
{
    measure(state, [] { floorPass(); });
}

} // namespace

#define SCRIPTS(f) BENCHMARK(f)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)
SCRIPTS(BM_TestScript_LoadMergeRenumberWrite);
SCRIPTS(BM_TestScript_DomFloor);

// The child's part: one pass of one side over files of its own; prints the peak resident bytes
// the pass took above what the process held just before it.
int peakPass(bool ours)
{
    prepare();
    ZAVConfig config(folder().filePath(QStringLiteral("instance.xml")));
    config.setValue(QStringLiteral("TestManager/TestScriptPath"), folder().path());
    freshCopy();
    // What building the files left on the heap goes back first, on both sides alike.
    malloc_trim(0);
    resetPeak();
    const qint64 before = statusBytes("VmRSS:");
    if (ours)
        oursPass(config);
    else
        floorPass();
    std::printf("%lld\n", statusBytes("VmHWM:") - before);
    return 0;
}

// Each side's pass in a child of its own, three times; the medians and their ratio.
void reportPeaks(const char *program)
{
    double median[2] = {0, 0};
    for (int ours : {1, 0}) {
        std::vector<double> peaks;
        for (int run = 0; run < 3; ++run) {
            QProcess child;
            child.start(QString::fromLocal8Bit(program),
                        {QStringLiteral("--peak"), ours ? QStringLiteral("ours") : QStringLiteral("floor")});
            child.waitForFinished(-1);
            peaks.push_back(child.readAllStandardOutput().trimmed().toDouble() / (1024.0 * 1024.0));
        }
        std::sort(peaks.begin(), peaks.end());
        median[ours] = peaks[1];
    }
    std::printf("\nPeak resident memory of one pass, each in a process of its own (median of 3, MB):\n"
                "ours %.1f  floor %.1f  ours/floor %.2fx\n",
                median[1], median[0], median[0] > 0 ? median[1] / median[0] : 0.0);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0)
        return peakPass(std::strcmp(argv[2], "ours") == 0);
    prepare();
    const int status = BenchPairs::run(argc, argv, {{"BM_TestScript_LoadMergeRenumberWrite", "BM_TestScript_DomFloor", ""}});
    reportPeaks(argv[0]);
    return status;
}
