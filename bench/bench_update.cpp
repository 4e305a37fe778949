// Update packages of 50 MB (500 files, half text, half random), in the same run:
// - download from the host simulator (GETPGM reply received into a temporary file, DATEN cut out
//   and decoded) plus the checks and unpacking into an empty folder, as the update process does;
// - the checks and unpacking alone;
// - "unzip -q -o" of the same archive into an empty folder (the reference).
// Every run reports the peak resident memory it reached (counter peak_rss_mb): for the update
// code the process's own peak after resetting it, for unzip the child's.

#include "comservicerequest.h"
#include "comsrvdata.h"
#include "hostsimulator.h"
#include "renovelpackage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtGui/private/qzipwriter_p.h>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray &package()
{
    static QByteArray zip = [] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QZipWriter writer(&buffer);
        writer.setCompressionPolicy(QZipWriter::AutoCompress);
        QRandomGenerator generator(42);
        const QByteArray line("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor 0123456789\n");
        for (int i = 0; i < 500; ++i) {
            QByteArray data;
            if (i % 2 == 0) {
                // Text: about 100 KB that compresses well.
                while (data.size() < 100 * 1024)
                    data += line + QByteArray::number(generator.generate()) + '\n';
            } else {
                data.resize(200 * 1024);
                for (int j = 0; j < data.size(); j += 4) {
                    const quint32 v = generator.generate();
                    memcpy(data.data() + j, &v, 4);
                }
            }
            writer.addFile(QStringLiteral("dir%1/file%2.%3").arg(i % 10).arg(i).arg(i % 2 ? "bin" : "txt"), data);
        }
        writer.close();
        return buffer.data();
    }();
    return zip;
}

double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

bool unpackChecked(const QByteArray &zip, const QString &folder)
{
    RenovelPackage::Scan scan;
    if (!RenovelPackage::readEntries(zip, &scan)
        || !RenovelPackage::checkEntries(zip, folder, qint64(1) << 30, true, &scan))
        return false;
    RenovelPackage::UnpackResult result;
    return RenovelPackage::unpack(zip, folder, {}, {}, &result);
}

void BM_UnpackRenovel(benchmark::State &state)
{
    const QByteArray zip = package();
    resetPeakRss();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        if (!unpackChecked(zip, dir.path() + QStringLiteral("/install")))
            state.SkipWithError("unpacking failed");
    }
    state.counters["peak_rss_mb"] = peakRssMb();
    state.SetBytesProcessed(int64_t(state.iterations()) * zip.size());
}

void BM_UnpackUnzip(benchmark::State &state)
{
    QTemporaryDir source;
    const QString archive = source.path() + QStringLiteral("/package.zip");
    QFile file(archive);
    file.open(QIODevice::WriteOnly);
    file.write(package());
    file.close();
    long peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QByteArray target = QFile::encodeName(dir.path() + QStringLiteral("/install"));
        const QByteArray zipName = QFile::encodeName(archive);
        state.ResumeTiming();
        const pid_t pid = fork();
        if (pid == 0) {
            execlp("unzip", "unzip", "-q", "-o", zipName.constData(), "-d", target.constData(), (char *)nullptr);
            _exit(127);
        }
        // The child's own peak, read from its status while it runs (a fork's rusage would count
        // the parent's pages from before the exec).
        int status = 0;
        const QString statusPath = QStringLiteral("/proc/%1/status").arg(pid);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            QFile childStatus(statusPath);
            if (childStatus.open(QIODevice::ReadOnly)) {
                const QByteArray text = childStatus.readAll();
                const int at = text.indexOf("VmHWM:");
                if (at >= 0 && text.contains("Name:\tunzip"))
                    peakKb = std::max(peakKb, text.mid(at + 6, 20).trimmed().split(' ').first().toLong());
            }
            usleep(200);
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("unzip failed");
    }
    state.counters["peak_rss_mb"] = double(peakKb) / 1024.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * package().size());
}

void BM_DownloadAndUnpackRenovel(benchmark::State &state)
{
    using namespace ZavHostSim;
    Options o;
    o.family = Family::Envelope;
    o.envelope.jobType = QStringLiteral("CLD");
    HostSimulator sim(o);
    const QByteArray reply = "<Response><DATEN>" + package().toBase64() + "</DATEN></Response>";
    sim.setResponder([&reply](const Telegram &t) { return t.keepAlive ? QList<QByteArray>{} : QList<QByteArray>{reply}; });
    sim.start(0, true);
    COMServiceRequest channel(COMChannel::COMOptions(COMChannel::ServiceRequest),
                              QStringLiteral("HOST=127.0.0.1 PORT=%1 SRVCLDJOB").arg(sim.port()));
    channel.start(QThread::InheritPriority);
    resetPeakRss();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        COMSRVData request;
        QDomElement root = request.createRequest(QStringLiteral("LGPGM2710"), QStringLiteral("GETPGM"),
                                                 QStringLiteral("V01R01M01"), QStringLiteral("DE"), QString(), QString(),
                                                 QString(), QString(), QString(), QStringLiteral("utf-8"));
        request.createStruct(root, QStringLiteral("PARM"));
        channel.setUseLargeDataSupport(true);
        COMSRVData answer = channel.sendData(request, 60000);
        channel.setUseLargeDataSupport(false);
        QIODevice *file = answer.getDevice();
        if (!file) {
            state.SkipWithError("no reply file");
            break;
        }
        file->seek(0);
        const QByteArray zip = QByteArray::fromBase64(RenovelPackage::extractElement(file->readAll(), QStringLiteral("DATEN")));
        if (zip.size() != package().size() || !unpackChecked(zip, dir.path() + QStringLiteral("/install")))
            state.SkipWithError("download or unpacking failed");
    }
    state.counters["peak_rss_mb"] = peakRssMb();
    channel.closeChannel(2000, false);
    sim.stop();
}

} // namespace

BENCHMARK(BM_DownloadAndUnpackRenovel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UnpackRenovel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UnpackUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    package(); // built once, outside every measurement
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
