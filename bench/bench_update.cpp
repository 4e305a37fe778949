// Update packages of 50 MB (500 files, half text, half random), in the same run:
// - download from the host simulator (GETPGM reply received into a temporary file, DATEN decoded
//   into a package file a piece at a time, the package read mapped) plus the checks and unpacking
//   into an empty folder, as the update process does;
// - the reference of that: the same request telegram written to a plain loopback socket and the
//   same reply telegram (the package base64-coded in its DATEN element) read into a file with a
//   reused buffer, the DATEN text decoded into the package file a piece at a time, and the
//   package unpacked by "bsdtar -xf";
// - the checks and unpacking alone, beside "unzip -q -o" of the same archive.
// The host simulator runs in a process of its own, so that its copy of the reply is not counted.
// Every run reports the peak resident memory (counter peak_rss_mb): for the update code the
// process's own peak after resetting it, and peak_added_mb, what it took above the memory it held
// at that moment (the bench's own copy of the package); for the programs the child's peak.

#include "comservicerequest.h"
#include "comsrvdata.h"
#include "hostsimcodec.h"
#include "hostsimulator.h"
#include "renovelpackage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtGui/private/qzipwriter_p.h>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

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

double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The port of the host simulator process started by main, which answers every GETPGM with the
// package as base64.
quint16 gSimulatorPort = 0;

// Runs a program and records its peak resident memory, read from its status while it runs (a
// fork's rusage would count the parent's pages from before the exec).
bool runMeasured(const char *program, const std::vector<QByteArray> &arguments, long *peakKb)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program));
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(program, argv.data());
        _exit(127);
    }
    int status = 0;
    const QString statusPath = QStringLiteral("/proc/%1/status").arg(pid);
    const QByteArray name = QByteArray("Name:\t") + program;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        QFile childStatus(statusPath);
        if (childStatus.open(QIODevice::ReadOnly)) {
            const QByteArray text = childStatus.readAll();
            const int at = text.indexOf("VmHWM:");
            if (at >= 0 && text.contains(name))
                *peakKb = std::max(*peakKb, text.mid(at + 6, 20).trimmed().split(' ').first().toLong());
        }
        usleep(200);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
        if (!unpackChecked(zip, dir.path() + QStringLiteral("/install"))) {
            state.SkipWithError("unpacking failed");
            break;
        }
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
        state.ResumeTiming();
        if (!runMeasured("unzip", {"-q", "-o", QFile::encodeName(archive), "-d", target}, &peakKb)) {
            state.SkipWithError("unzip failed");
            break;
        }
    }
    state.counters["peak_rss_mb"] = double(peakKb) / 1024.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * package().size());
}

// The reply telegram to a GETPGM as the host simulator sends it: the package base64-coded in
// DATEN, in the envelope of a CLD job.
ZavHostSim::Codec::EnvelopeOptions replyEnvelope()
{
    ZavHostSim::Codec::EnvelopeOptions options;
    options.jobType = QStringLiteral("CLD");
    return options;
}

const QByteArray &replyTelegram()
{
    static const QByteArray reply =
        ZavHostSim::Codec::envelope("<Response><DATEN>" + package().toBase64() + "</DATEN></Response>", replyEnvelope());
    return reply;
}

// A loopback listener that reads one request telegram from every connection, answers it with the
// reply telegram and hangs up.
class RawPackageServer
{
public:
    RawPackageServer()
    {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mListener, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        ::listen(mListener, 4);
        socklen_t length = sizeof(address);
        ::getsockname(mListener, reinterpret_cast<sockaddr *>(&address), &length);
        mPort = ntohs(address.sin_port);
        mThread = std::thread([this] {
            for (;;) {
                const int peer = ::accept(mListener, nullptr, nullptr);
                if (peer < 0)
                    return;
                QByteArray request;
                char chunk[4096];
                while (!request.contains("</KRTSRVRQS>")) {
                    const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
                    if (n <= 0)
                        break;
                    request.append(chunk, int(n));
                }
                const QByteArray &bytes = replyTelegram();
                for (qint64 at = 0; at < bytes.size();) {
                    const ssize_t n = ::send(peer, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    at += n;
                }
                ::close(peer);
            }
        });
    }
    ~RawPackageServer()
    {
        ::shutdown(mListener, SHUT_RDWR);
        ::close(mListener);
        mThread.join();
    }
    quint16 port() const { return mPort; }

private:
    int mListener = -1;
    quint16 mPort = 0;
    std::thread mThread;
};

// The base64 text of the DATEN element of the reply file, decoded into out a piece at a time.
bool decodeDaten(QFile &reply, QFile &out)
{
    const qint64 size = reply.size();
    uchar *mapped = reply.map(0, size);
    if (!mapped)
        return false;
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), int(size));
    const int start = text.indexOf("<DATEN>");
    const int end = text.lastIndexOf("</DATEN>");
    if (start < 0 || end < start)
        return false;
    constexpr int kPiece = 4 * 256 * 1024;
    for (int at = start + 7; at < end; at += kPiece) {
        const QByteArray piece = QByteArray::fromRawData(text.constData() + at, qMin(kPiece, end - at));
        if (out.write(QByteArray::fromBase64(piece)) < 0)
            return false;
    }
    reply.unmap(mapped);
    return true;
}

// The floor of a download and unpacking: the request telegram written to a socket, the reply
// telegram from it into a file through one reused buffer, its DATEN text decoded into the package
// file, then "bsdtar -xf".
void BM_DownloadAndUnpackBsdtar(benchmark::State &state)
{
    RawPackageServer server;
    std::vector<char> buffer(256 * 1024);
    const QByteArray request = ZavHostSim::Codec::envelope(
        "<Request><GETPGM program=\"LGPGM2710\" version=\"V01R01M01\" language=\"DE\"><PARM/></GETPGM></Request>",
        replyEnvelope());
    long peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString replyPath = dir.path() + QStringLiteral("/reply.xml");
        const QString archive = dir.path() + QStringLiteral("/package.zip");
        const QString target = dir.path() + QStringLiteral("/install");
        QDir().mkpath(target);
        state.ResumeTiming();
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server.port());
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
            || ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
            ::close(fd);
            state.SkipWithError("no connection");
            break;
        }
        QFile reply(replyPath);
        reply.open(QIODevice::ReadWrite);
        qint64 received = 0;
        for (;;) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            reply.write(buffer.data(), n);
            received += n;
        }
        ::close(fd);
        reply.flush();
        QFile zip(archive);
        const bool decoded = received == replyTelegram().size() && zip.open(QIODevice::WriteOnly)
                             && decodeDaten(reply, zip) && zip.size() == package().size();
        zip.close();
        if (!decoded
            || !runMeasured("bsdtar", {"-xf", QFile::encodeName(archive), "-C", QFile::encodeName(target)}, &peakKb)) {
            state.SkipWithError("download, decoding or bsdtar failed");
            break;
        }
    }
    state.counters["peak_rss_mb"] = double(peakKb) / 1024.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * package().size());
}

void BM_DownloadAndUnpackRenovel(benchmark::State &state)
{
    COMServiceRequest channel(COMChannel::COMOptions(COMChannel::ServiceRequest),
                              QStringLiteral("HOST=127.0.0.1 PORT=%1 SRVCLDJOB").arg(gSimulatorPort));
    channel.start(QThread::InheritPriority);
    resetPeakRss();
    const double startRss = rssMb();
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
        QTemporaryFile packageFile(dir.path() + QStringLiteral("/package_XXXXXX.zip"));
        RenovelPackage::MappedPackage mapped;
        QString error;
        if (!packageFile.open() || RenovelPackage::decodeBase64Element(file, QStringLiteral("DATEN"), &packageFile) < 0
            || !packageFile.flush() || !mapped.map(&packageFile, &error)) {
            state.SkipWithError("package not decoded");
            break;
        }
        const QByteArray &zip = mapped.bytes();
        if (zip.size() != package().size() || !unpackChecked(zip, dir.path() + QStringLiteral("/install"))) {
            state.SkipWithError("download or unpacking failed");
            break;
        }
    }
    const double peak = peakRssMb();
    state.counters["peak_rss_mb"] = peak;
    state.counters["peak_added_mb"] = peak - startRss;
    channel.closeChannel(2000, false);
}

// The host simulator's process: answers every GETPGM with the package, writes its port to
// portPipe and runs until it is ended.
[[noreturn]] void runSimulator(int argc, char **argv, int portPipe)
{
    using namespace ZavHostSim;
    QCoreApplication application(argc, argv);
    Options o;
    o.family = Family::Envelope;
    o.envelope.jobType = QStringLiteral("CLD");
    o.rawReplies = true;
    HostSimulator sim(o);
    // Framed once, as the simulator frames it: what it sends per request is then one copy into
    // its socket, and its work stays out of the download's time as far as it can.
    const QByteArray &reply = replyTelegram();
    sim.setResponder([&reply](const Telegram &t) { return t.keepAlive ? QList<QByteArray>{} : QList<QByteArray>{reply}; });
    quint16 port = 0;
    if (sim.start(0, false))
        port = sim.port();
    const ssize_t written = ::write(portPipe, &port, sizeof(port));
    ::close(portPipe);
    if (written != sizeof(port) || port == 0)
        _exit(1);
    QCoreApplication::exec();
    _exit(0);
}

} // namespace

BENCHMARK(BM_DownloadAndUnpackRenovel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DownloadAndUnpackBsdtar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UnpackRenovel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UnpackUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv)
{
    // The simulator's process is forked before this one makes its application and threads.
    int portPipe[2];
    if (pipe(portPipe) != 0)
        return 1;
    const pid_t simulator = fork();
    if (simulator == 0) {
        ::close(portPipe[0]);
        runSimulator(argc, argv, portPipe[1]);
    }
    ::close(portPipe[1]);
    if (::read(portPipe[0], &gSimulatorPort, sizeof(gSimulatorPort)) != sizeof(gSimulatorPort) || gSimulatorPort == 0) {
        std::fprintf(stderr, "the host simulator did not start\n");
        kill(simulator, SIGTERM);
        waitpid(simulator, nullptr, 0);
        return 1;
    }
    ::close(portPipe[0]);
    QCoreApplication application(argc, argv);
    replyTelegram(); // built once, outside every measurement
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(simulator, SIGTERM);
    waitpid(simulator, nullptr, 0);
    return 0;
}
