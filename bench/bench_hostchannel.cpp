// Host channel on loopback, against plain blocking sockets as the floor, in the same run:
// - the request/answer round trip of a telegram of 1 KB and of 16 KB (4-byte length and
//   payload) through the host channel's synchronous send, through a blocking TCP client
//   exchanging the same bytes with the same echo peer, and through that client run in a thread
//   of its own that the caller hands each request to and gets each answer from (the two thread
//   hand-offs of a channel that works in its own thread); p50 and p99 as counters;
// - the receive rate of a "KRTSRVRQS" envelope of 10 MB and of 50 MB that the peer writes in
//   16 KiB blocks, through the host channel (synchronous caller, and an owner that takes every
//   progress signal) and through a blocking socket that reads the bytes into a buffer made for
//   each envelope, as the channel makes one container per telegram.
// The peers are plain POSIX threads, so that only the client side differs between the runs. The
// output ends with the medians and ratios of each pair.
//
// Round trips depend on where the threads run: the second argument places them, the same for ours
// and the references: 0 as the system likes, 1 every thread on one core, 2 each thread (caller,
// peer, channel or hand-off thread) on a core of its own. Every case names the cores its
// threads ran on.

#include "commultiserver.h"
#include "pairratios.h"

#include <QThread>

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRoundTrips = 4000;
constexpr size_t kPiece = 16 * 1024;

bool writeAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool readAll(int fd, char *p, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

void noDelay(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Thread roles of a round trip, for their placement.
enum Role { CallerRole = 0, PeerRole = 1, HelperRole = 2 };

// The core a role gets under a placement (-1: not bound).
int placedCpu(int placement, Role role)
{
    if (placement == 1)
        return BenchPairs::nthAllowedCpu(0);
    if (placement == 2)
        return BenchPairs::nthAllowedCpu(int(role));
    return -1;
}

// Binds the caller for the time of a case.
class CallerPlacement
{
public:
    explicit CallerPlacement(int placement)
    {
        const int cpu = placedCpu(placement, CallerRole);
        if (cpu >= 0)
            BenchPairs::pinThisThread(cpu);
    }
    ~CallerPlacement() { BenchPairs::pinThisThread(-1); }
};

// The core of the thread an object lives in, asked in that thread.
int cpuOf(QObject *object)
{
    int cpu = -1;
    QMetaObject::invokeMethod(object, [&cpu] { cpu = BenchPairs::currentCpu(); }, Qt::BlockingQueuedConnection);
    return cpu;
}

// Binds the thread an object lives in.
void placeThreadOf(QObject *object, int cpu)
{
    if (cpu >= 0)
        QMetaObject::invokeMethod(object, [cpu] { BenchPairs::pinThisThread(cpu); }, Qt::BlockingQueuedConnection);
}

// A loopback peer in a thread of its own that serves one connection at a time.
class Peer
{
public:
    template<typename Serve>
    explicit Peer(Serve serve, int cpu = -1)
    {
        mListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mListen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(mListen, 4);
        socklen_t len = sizeof a;
        ::getsockname(mListen, reinterpret_cast<sockaddr *>(&a), &len);
        mPort = ntohs(a.sin_port);
        mThread = std::thread([this, serve, cpu] {
            if (cpu >= 0)
                BenchPairs::pinThisThread(cpu);
            for (;;) {
                mCpu = BenchPairs::currentCpu();
                const int fd = ::accept(mListen, nullptr, nullptr);
                if (fd < 0)
                    return;
                noDelay(fd);
                serve(fd);
                ::close(fd);
            }
        });
    }
    ~Peer()
    {
        ::shutdown(mListen, SHUT_RDWR);
        ::close(mListen);
        mThread.join();
    }
    int port() const { return mPort; }
    // The core the peer ran on when it last took a connection.
    int cpu() const { return mCpu; }

private:
    int mListen = -1;
    int mPort = 0;
    std::atomic<int> mCpu{-1};
    std::thread mThread;
};

// Echoes frames of a 4-byte big-endian length and the payload.
void serveEcho(int fd)
{
    std::vector<char> buffer;
    for (;;) {
        uint32_t be;
        if (!readAll(fd, reinterpret_cast<char *>(&be), 4))
            return;
        const uint32_t n = ntohl(be);
        buffer.resize(4 + n);
        std::memcpy(buffer.data(), &be, 4);
        if (!readAll(fd, buffer.data() + 4, n) || !writeAll(fd, buffer.data(), buffer.size()))
            return;
    }
}

// The envelope with a body of about the given size, made once per size.
const std::string &envelope(size_t bodySize)
{
    static std::map<size_t, std::string> made;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    auto it = made.find(bodySize);
    if (it != made.end())
        return it->second;
    std::string body;
    body.reserve(bodySize + 64);
    const std::string row = "<ROW><ITEM>4711-0815</ITEM><QTY>12</QTY><LOC>A-01-02-03</LOC></ROW>";
    while (body.size() < bodySize)
        body += row;
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                       "<KRTSRVRQS jobtype=\"USR\" zip=\"0\" size=\"";
    const std::string tail = "</KRTSRVRQS>";
    // The size counts the whole telegram, its own digits included.
    const size_t base = head.size() + 2 + 10 + body.size() + 11 + tail.size();
    std::string digits = std::to_string(base);
    digits = std::to_string(base + digits.size());
    head += digits + "\">";
    return made.emplace(bodySize, head + "<Response>" + body + "</Response>" + tail).first->second;
}

// Reads a request envelope, then writes the big one in pieces of 16 KiB.
void serveEnvelope(int fd, size_t bodySize)
{
    std::string in;
    char buf[4096];
    for (;;) {
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0)
            return;
        in.append(buf, size_t(r));
        if (in.find("</KRTSRVRQS>") == std::string::npos)
            continue;
        in.clear();
        const std::string &e = envelope(bodySize);
        for (size_t i = 0; i < e.size(); i += kPiece) {
            if (!writeAll(fd, e.data() + i, std::min(kPiece, e.size() - i)))
                return;
        }
    }
}

void reportPercentiles(benchmark::State &state, std::vector<double> &us)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

QByteArray payload(int size)
{
    QByteArray p(size, 'x');
    for (int i = 0; i < size; ++i)
        p[i] = char('A' + i % 26);
    return p;
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    noDelay(fd);
    return fd;
}

void BM_RoundTrip_HostChannel(benchmark::State &state)
{
    const int size = int(state.range(0));
    const int placement = int(state.range(1));
    const int channelCpu = placedCpu(placement, HelperRole);
    Peer peer(serveEcho, placedCpu(placement, PeerRole));
    CallerPlacement caller(placement);
    auto *channel = new COMMultiServer(COMChannel::MultiServer,
                                       QStringLiteral("HOST=127.0.0.1 PORT=%1 MLTRAWTLG TLGLEN=-1").arg(peer.port()));
    channel->setInfoLevel(COMDataContainer::InfoError);
    channel->start();
    placeThreadOf(channel, channelCpu);
    const QByteArray p = payload(size);
    channel->sendData(COMData(p, false), 5000); // connects
    std::vector<double> us;
    us.reserve(kRoundTrips);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const COMData answer = channel->sendData(COMData(p, false), 5000, QEventLoop::ExcludeUserInputEvents);
        const auto t1 = std::chrono::steady_clock::now();
        if (!answer.testDataState(COMDataContainer::DataComplete) || answer.getDataSize() != size) {
            state.SkipWithError("no answer");
            break;
        }
        const double d = std::chrono::duration<double, std::micro>(t1 - t0).count();
        us.push_back(d);
        state.SetIterationTime(d / 1e6);
    }
    reportPercentiles(state, us);
    BenchPairs::reportPlacement(state, "BM_RoundTrip_HostChannel/" + std::to_string(size) + "/" + std::to_string(placement),
                                {{"caller", BenchPairs::currentCpu()}, {"channel", cpuOf(channel)}, {"peer", peer.cpu()}});
    channel->closeChannel(2000, false);
    delete channel;
}

// One request and its answer over a connected socket, as a blocking client does it.
class EchoClient
{
public:
    EchoClient(int port, int size)
        : mFd(connectTo(port))
        , mFrame(4 + size_t(size))
        , mBack(4 + size_t(size))
    {
        const uint32_t be = htonl(uint32_t(size));
        std::memcpy(mFrame.data(), &be, 4);
        const QByteArray p = payload(size);
        std::memcpy(mFrame.data() + 4, p.constData(), size_t(size));
    }
    ~EchoClient() { ::close(mFd); }
    bool exchange() { return writeAll(mFd, mFrame.data(), mFrame.size()) && readAll(mFd, mBack.data(), mBack.size()); }

private:
    int mFd;
    std::vector<char> mFrame, mBack;
};

void BM_RoundTrip_PlainBlockingSocket(benchmark::State &state)
{
    const int placement = int(state.range(1));
    Peer peer(serveEcho, placedCpu(placement, PeerRole));
    CallerPlacement caller(placement);
    EchoClient client(peer.port(), int(state.range(0)));
    std::vector<double> us;
    us.reserve(kRoundTrips);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!client.exchange()) {
            state.SkipWithError("echo failed");
            break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        const double d = std::chrono::duration<double, std::micro>(t1 - t0).count();
        us.push_back(d);
        state.SetIterationTime(d / 1e6);
    }
    reportPercentiles(state, us);
    BenchPairs::reportPlacement(state,
                                "BM_RoundTrip_PlainBlockingSocket/" + std::to_string(state.range(0)) + "/"
                                    + std::to_string(placement),
                                {{"caller", BenchPairs::currentCpu()}, {"peer", peer.cpu()}});
}

// The blocking client in a thread of its own: the caller hands the request over and waits for
// the answer, as with a channel whose socket lives in its own thread.
void BM_RoundTrip_HandOffBlockingSocket(benchmark::State &state)
{
    const int placement = int(state.range(1));
    const int workerCpu = placedCpu(placement, HelperRole);
    Peer peer(serveEcho, placedCpu(placement, PeerRole));
    CallerPlacement caller(placement);
    EchoClient client(peer.port(), int(state.range(0)));
    std::atomic<int> workerRan{-1};
    std::mutex lock;
    std::condition_variable changed;
    int requests = 0, answers = 0;
    bool ok = true, stop = false;
    std::thread worker([&] {
        if (workerCpu >= 0)
            BenchPairs::pinThisThread(workerCpu);
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return stop || requests > answers; });
            if (stop)
                return;
            guard.unlock();
            const bool done = client.exchange();
            workerRan = BenchPairs::currentCpu();
            guard.lock();
            ok = ok && done;
            ++answers;
            changed.notify_all();
        }
    });
    std::vector<double> us;
    us.reserve(kRoundTrips);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            std::unique_lock<std::mutex> guard(lock);
            ++requests;
            changed.notify_all();
            changed.wait(guard, [&] { return answers == requests; });
        }
        const auto t1 = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("echo failed");
            break;
        }
        const double d = std::chrono::duration<double, std::micro>(t1 - t0).count();
        us.push_back(d);
        state.SetIterationTime(d / 1e6);
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
        changed.notify_all();
    }
    worker.join();
    reportPercentiles(state, us);
    BenchPairs::reportPlacement(state,
                                "BM_RoundTrip_HandOffBlockingSocket/" + std::to_string(state.range(0)) + "/"
                                    + std::to_string(placement),
                                {{"caller", BenchPairs::currentCpu()}, {"hand-off", workerRan}, {"peer", peer.cpu()}});
}

void BM_ReceiveEnvelope_HostChannelSync(benchmark::State &state)
{
    const size_t body = size_t(state.range(0)) * 1024 * 1024;
    const std::string &e = envelope(body);
    Peer peer([body](int fd) { serveEnvelope(fd, body); });
    auto *channel = new COMMultiServer(COMChannel::MultiServer,
                                       QStringLiteral("HOST=127.0.0.1 PORT=%1 SRVUSRJOB").arg(peer.port()));
    channel->setInfoLevel(COMDataContainer::InfoError);
    channel->start();
    for (auto _ : state) {
        const COMData answer = channel->sendData(COMData(QByteArray("<Request/>"), false), 60000);
        if (!answer.testDataState(COMDataContainer::DataComplete) || size_t(answer.getDataSize()) != e.size()) {
            state.SkipWithError("envelope not received whole");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.size()));
    BenchPairs::reportPlacement(state, "BM_ReceiveEnvelope_HostChannelSync/" + std::to_string(state.range(0)),
                                {{"caller", BenchPairs::currentCpu()}, {"channel", cpuOf(channel)}, {"peer", peer.cpu()}});
    channel->closeChannel(2000, false);
    delete channel;
}

void BM_ReceiveEnvelope_HostChannelOwnerWithProgress(benchmark::State &state)
{
    const size_t body = size_t(state.range(0)) * 1024 * 1024;
    const std::string &e = envelope(body);
    Peer peer([body](int fd) { serveEnvelope(fd, body); });
    auto *channel = new COMMultiServer(COMChannel::MultiServer,
                                       QStringLiteral("HOST=127.0.0.1 PORT=%1 SRVUSRJOB").arg(peer.port()));
    channel->setInfoLevel(COMDataContainer::InfoError);
    QEventLoop loop;
    int64_t progressSignals = 0;
    size_t received = 0;
    QObject::connect(channel, &COMMultiServer::signalProgress, &loop, [&](int, int, int) { ++progressSignals; });
    QObject::connect(channel, &COMMultiServer::signalReceiveData, &loop,
                     [&](COMDataContainer::DataStates states, COMData data) {
                         if (states & (COMDataContainer::DataComplete | COMDataContainer::DataError)) {
                             received = size_t(data.getDataSize());
                             loop.quit();
                         }
                     });
    channel->start();
    for (auto _ : state) {
        received = 0;
        channel->sendData(COMData(QByteArray("<Request/>"), false));
        loop.exec();
        if (received != e.size()) {
            state.SkipWithError("envelope not received whole");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.size()));
    state.counters["progress_signals"] = benchmark::Counter(double(progressSignals), benchmark::Counter::kAvgIterations);
    BenchPairs::reportPlacement(state, "BM_ReceiveEnvelope_HostChannelOwnerWithProgress/" + std::to_string(state.range(0)),
                                {{"caller", BenchPairs::currentCpu()}, {"channel", cpuOf(channel)}, {"peer", peer.cpu()}});
    channel->closeChannel(2000, false);
    delete channel;
}

void BM_ReceiveEnvelope_PlainBlockingSocket(benchmark::State &state)
{
    const size_t body = size_t(state.range(0)) * 1024 * 1024;
    const std::string &e = envelope(body);
    Peer peer([body](int fd) { serveEnvelope(fd, body); });
    const int fd = connectTo(peer.port());
    const std::string request = "<KRTSRVRQS><Request/></KRTSRVRQS>";
    for (auto _ : state) {
        // A buffer for each envelope, as the channel makes a container for each telegram.
        std::unique_ptr<char[]> in(new char[e.size()]);
        if (!writeAll(fd, request.data(), request.size()) || !readAll(fd, in.get(), e.size())) {
            state.SkipWithError("receive failed");
            break;
        }
        benchmark::DoNotOptimize(in.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.size()));
    BenchPairs::reportPlacement(state, "BM_ReceiveEnvelope_PlainBlockingSocket/" + std::to_string(state.range(0)),
                                {{"caller", BenchPairs::currentCpu()}, {"peer", peer.cpu()}});
    ::close(fd);
}

} // namespace

#define ROUND_TRIP(f) BENCHMARK(f)->ArgsProduct({{1024, 16 * 1024}, {0, 1, 2}})->ArgNames({"bytes", "placement"})->UseManualTime()->Iterations(kRoundTrips)->Repetitions(5)->Unit(benchmark::kMicrosecond)
ROUND_TRIP(BM_RoundTrip_HostChannel);
ROUND_TRIP(BM_RoundTrip_PlainBlockingSocket);
ROUND_TRIP(BM_RoundTrip_HandOffBlockingSocket);
// The receiving happens in other threads: rates are taken from wall-clock time. Sizes in MB.
#define ENVELOPE(f) BENCHMARK(f)->Arg(10)->Arg(50)->Iterations(6)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond)
ENVELOPE(BM_ReceiveEnvelope_HostChannelSync);
ENVELOPE(BM_ReceiveEnvelope_HostChannelOwnerWithProgress);
ENVELOPE(BM_ReceiveEnvelope_PlainBlockingSocket);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchPairs::run(argc, argv,
                           {{"BM_RoundTrip_HostChannel", "BM_RoundTrip_PlainBlockingSocket", "p50_us"},
                            {"BM_RoundTrip_HostChannel", "BM_RoundTrip_HandOffBlockingSocket", "p50_us"},
                            {"BM_ReceiveEnvelope_HostChannelSync", "BM_ReceiveEnvelope_PlainBlockingSocket", ""},
                            {"BM_ReceiveEnvelope_HostChannelOwnerWithProgress", "BM_ReceiveEnvelope_PlainBlockingSocket", ""}});
}
