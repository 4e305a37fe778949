// 160 capture files (40 incompressible 2 MB pictures, 120 CSV files of 200 KB) packed by the file
// transmission worker and uploaded to pyftpdlib on loopback, beside `zip -q` of the same folder
// and `curl -T` of the same archive. Counters: MB/s of input, the longest GUI-thread stall (the
// packing call) and the peak resident memory of the packing process.

#include "pairratios.h"

#include "filetransmissionworker.h"
#include "loopbackftpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

struct Fixture
{
    QTemporaryDir source;
    QTemporaryDir runtime;
    ZavTest::LoopbackFtpServer server{QStringLiteral("bench"), QStringLiteral("bench-pw")};
    qint64 bytes = 0;
    bool ready = false;
};

Fixture &fixture()
{
    static Fixture *f = [] {
        auto *fx = new Fixture;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(fx->runtime.path()));
        QRandomGenerator random(42);
        for (int i = 0; i < 40; ++i) {
            QByteArray picture(2 * 1024 * 1024, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
            QFile file(fx->source.filePath(QStringLiteral("image%1.png").arg(i)));
            file.open(QIODevice::WriteOnly);
            file.write(picture);
            fx->bytes += picture.size();
        }
        for (int i = 0; i < 120; ++i) {
            QByteArray csv;
            int row = 0;
            while (csv.size() < 200 * 1024)
                csv += QByteArray::number(row++) + ';' + QByteArray::number(random.bounded(1000) - 500) + ';'
                       + QByteArray::number(random.generateDouble() * 400, 'f', 3) + ";255;255;128\n";
            csv.truncate(200 * 1024);
            QFile file(fx->source.filePath(QStringLiteral("depth%1.csv").arg(i)));
            file.open(QIODevice::WriteOnly);
            file.write(csv);
            fx->bytes += csv.size();
        }
        fx->ready = fx->server.start();
        return fx;
    }();
    return *f;
}

long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void BM_Transmission_Worker(benchmark::State &state)
{
    Fixture &fx = fixture();
    if (!fx.ready) {
        state.SkipWithError("no FTP server (python3-pyftpdlib)");
        return;
    }
    FileTransmissionWorker worker;
    FileTransmissionWorkerParam param;
    param.deviceID = QStringLiteral("FILETRANSMISSION-bench");
    param.url = QUrl(QStringLiteral("ftp://bench:bench-pw@127.0.0.1:%1/").arg(fx.server.port));
    worker.slotCreateTempPath(param);
    const QString collection = worker.tempPath() + QStringLiteral("filestozip/");
    double stall = 0;
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString &name : QDir(fx.source.path()).entryList(QDir::Files))
            QFile::copy(fx.source.filePath(name), collection + name);
        resetPeak();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        worker.slotZipAndUpload(param, QStringLiteral("capture.zip"));
        stall = qMax(stall, double(clock.nsecsElapsed()) / 1e6);
        // Until the upload has ended.
        while (worker.runningUploads() > 0 || worker.queuedUploads() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        peak = qMax(peak, peakResidentKb());
    }
    state.counters["MB/s"] = benchmark::Counter(double(fx.bytes) / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["stall_ms"] = stall;
    state.counters["peak_rss_MB"] = double(peak) / 1024;
}

void BM_Transmission_ZipAndCurl(benchmark::State &state)
{
    Fixture &fx = fixture();
    if (!fx.ready) {
        state.SkipWithError("no FTP server (python3-pyftpdlib)");
        return;
    }
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("capture.zip"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(archive);
        state.ResumeTiming();
        QProcess zip;
        zip.setWorkingDirectory(fx.source.path());
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), archive, QStringLiteral(".")});
        zip.waitForFinished(-1);
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-T"), archive,
                                            QStringLiteral("ftp://bench:bench-pw@127.0.0.1:%1/ref.zip").arg(fx.server.port)});
        curl.waitForFinished(-1);
    }
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["MB/s"] = benchmark::Counter(double(fx.bytes) / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024;
}

} // namespace

BENCHMARK(BM_Transmission_Worker)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);
BENCHMARK(BM_Transmission_ZipAndCurl)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchPairs::run(argc, argv,
                           {{"BM_Transmission_Worker", "BM_Transmission_ZipAndCurl", ""},
                            {"BM_Transmission_Worker", "BM_Transmission_ZipAndCurl", "peak_rss_MB"}});
}
