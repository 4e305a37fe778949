// The channels between the system's own processes: small-frame throughput (frames of 64 bytes
// and of 1 KB sent asynchronously, counted at the receiving end) and the round trip of a large
// frame (64 KB and 1 MB, sent synchronously, echoed by the peer). The data channel runs over
// loopback TCP, the local IPC channel over a Unix-domain socket; each is measured beside a plain
// socket pair of the same kind written and read with bare system calls and the same frame
// format, which is the floor. The output ends with the medians and ratios of each pair.

#include "comdatachannel.h"
#include "comipcchannel.h"
#include "comipcserver.h"
#include "comlistenserver.h"
#include "pairratios.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Frames per timed iteration of the small-frame runs.
constexpr int kBatch = 20000;

// A fixed pattern that repeats every 251 bytes, for example byte 20 is 260 % 251 = 9. The product
// stays within int for the largest frame used, 1 MB.
QByteArray payload(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 13 % 251);
    return bytes;
}

// Counts complete frames at the receiving end.
class Counter
{
public:
    // Call it before the first frame of a batch is sent; a hit that came in earlier would be wiped
    // from the count.
    void reset(int target)
    {
        std::lock_guard<std::mutex> lock(mLock);
        mCount = 0;
        mTarget = target;
    }
    void hit()
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Notifies on reaching the target and on every hit beyond it, under the same lock that
        // wait() uses for its check, so the wake-up cannot slip between check and sleep.
        if (++mCount >= mTarget)
            mDone.notify_all();
    }
    bool wait(int ms)
    {
        std::unique_lock<std::mutex> lock(mLock);
        // The predicate is tested before sleeping, so a batch that has already arrived returns at
        // once. The result is false if the target is still not reached after ms milliseconds.
        return mDone.wait_for(lock, std::chrono::milliseconds(ms), [this] { return mCount >= mTarget; });
    }

private:
    std::mutex mLock;
    std::condition_variable mDone;
    int mCount = 0;
    int mTarget = 0;
};

// Runs the calling thread's event loop in slices of up to 10 ms, so that events due in this thread
// are handled while it waits, and stops waiting after about 5 seconds.
void pumpUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// ---------------------------------------------------------------------------------------------
// The floor: two connected sockets, a thread that reads frames at one end (and echoes them when
// asked), plain blocking system calls at the other.

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool recvAll(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        // Zero means that the peer has closed its end, a negative value an error; either way the
        // requested bytes will not be complete.
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

class PlainPair
{
public:
    explicit PlainPair(bool local)
    {
        if (local) {
            int fds[2];
            ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
            mClient = fds[0];
            mServer = fds[1];
        } else {
            const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
            // The port stays 0, so the system picks a free one, and getsockname() below reads it
            // back into the same structure for connect().
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address));
            ::listen(listener, 1);
            socklen_t length = sizeof(address);
            ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
            // Connecting before accepting works in a single thread, because the kernel completes
            // the connection into the listener's queue and accept() then only collects it.
            mClient = ::socket(AF_INET, SOCK_STREAM, 0);
            ::connect(mClient, reinterpret_cast<sockaddr *>(&address), sizeof(address));
            mServer = ::accept(listener, nullptr, nullptr);
            ::close(listener);
            // Without TCP_NODELAY small writes could be held back to be merged, and the floor
            // would measure that delay.
            const int on = 1;
            ::setsockopt(mClient, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            ::setsockopt(mServer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        }
        // Started last, since serve() reads mServer from its first step on.
        mReader = std::thread([this] { serve(); });
    }
    // The order matters: shutdown makes the blocked recv() in serve() return, join then waits for
    // the thread, and only afterwards are the descriptors closed, so the thread never works on a
    // closed or reused number.
    ~PlainPair()
    {
        ::shutdown(mClient, SHUT_RDWR);
        ::shutdown(mServer, SHUT_RDWR);
        mReader.join();
        ::close(mClient);
        ::close(mServer);
    }

    // The frame in one write, as the channels hand it to the system.
    void sendFrame(const QByteArray &bytes)
    {
        // Four bytes of big-endian length, not counting themselves, then the payload: 64 bytes
        // become 68 on the wire. The buffer is a member so that its memory is reused from frame to
        // frame.
        mFrame.resize(4 + size_t(bytes.size()));
        qToBigEndian<qint32>(bytes.size(), mFrame.data());
        std::memcpy(mFrame.data() + 4, bytes.constData(), size_t(bytes.size()));
        sendAll(mClient, mFrame.data(), mFrame.size());
    }
    // Blocks for the next echoed frame, so echo must be on. If the connection ends before the
    // length is complete the result is empty, which the caller notices by its size.
    QByteArray readFrame()
    {
        char field[4];
        if (!recvAll(mClient, field, 4))
            return QByteArray();
        QByteArray bytes(qFromBigEndian<qint32>(field), Qt::Uninitialized);
        recvAll(mClient, bytes.data(), size_t(bytes.size()));
        return bytes;
    }

    // Atomic because the benchmark thread sets it while the reader thread tests it for every
    // frame.
    std::atomic<bool> echo{false};
    Counter counter;

private:
    // Collects whatever recv() delivers and cuts it into frames, since a stream keeps no frame
    // borders. One read may hold many small frames or only a piece of a large one. It ends when
    // the connection is shut down or fails.
    void serve()
    {
        std::vector<char> buffer;
        std::vector<char> chunk(256 * 1024);
        // Offset of the first byte in buffer not yet consumed.
        size_t start = 0;
        for (;;) {
            const ssize_t n = ::recv(mServer, chunk.data(), chunk.size(), 0);
            if (n <= 0)
                return;
            buffer.insert(buffer.end(), chunk.data(), chunk.data() + n);
            while (buffer.size() - start >= 4) {
                const qint32 length = qFromBigEndian<qint32>(buffer.data() + start);
                // Waits for the rest of an incomplete frame. With 100 bytes buffered and frames of
                // 68, the first is handled; of the next, 32 bytes are there, enough to read its
                // length but not to process it.
                if (buffer.size() - start < size_t(4 + length))
                    break;
                if (echo)
                    sendAll(mServer, buffer.data() + start, size_t(4 + length));
                counter.hit();
                start += size_t(4 + length);
            }
            // The consumed bytes are dropped once per read instead of once per frame, which would
            // move the remainder again for each small frame.
            if (start > 0) {
                buffer.erase(buffer.begin(), buffer.begin() + long(start));
                start = 0;
            }
        }
    }

    int mClient = -1;
    int mServer = -1;
    std::vector<char> mFrame;
    std::thread mReader;
};

// ---------------------------------------------------------------------------------------------
// The system's channels: a connected pair, the receiving end counting (and echoing when asked)
// in its own thread.

template <typename Channel>
void attachReceiver(Channel *receiving, Counter *counter, std::atomic<bool> *echo)
{
    // The direct connection runs the lambda in the thread that emits the signal, so counting and
    // echoing need no event loop and no queue. The counter and the flag are held by pointer and
    // must outlive the channel.
    QObject::connect(
        receiving, &Channel::signalReceiveData, receiving,
        [receiving, counter, echo](COMDataContainer::DataStates states, COMData data) {
            // Only a container whose state is exactly this value is counted or echoed; anything
            // else that the signal reports is passed over.
            if (int(states) != 0x200)
                return;
            // Sends back the received container itself, not a new one built from its bytes.
            if (*echo)
                receiving->sendData(data);
            counter->hit();
        },
        Qt::DirectConnection);
}

struct DataChannelPair
{
    DataChannelPair()
    {
        // The server is made first because the client's description below needs the port that it
        // reports.
        server = new COMListenServer(COMChannel::COMOptions(COMChannel::ListenServer),
                                     QStringLiteral("DATACHANNEL LOCALHOST PORT=0"));
        // Without a context object the lambda runs directly in the emitting thread. The receiver
        // is attached before start(), so the channel cannot deliver a frame that nobody counts.
        QObject::connect(server, &COMListenServer::signalIncomingDataChannel, [this](COMDataChannel *channel) {
            accepted = channel;
            attachReceiver(channel, &counter, &echo);
            channel->start(QThread::InheritPriority);
        });
        client = new COMDataChannel(COMChannel::COMOptions(COMChannel::DataChannel),
                                    QStringLiteral("HOST=127.0.0.1#SEP#PORT=%1").arg(server->getConnectionUrl().port()));
        client->start(QThread::InheritPriority);
        client->sendData(COMData()); // connects, as the worker does
        // The accepted end is set by the lambda above; the benchmark may begin only when both ends
        // exist.
        pumpUntil([this] { return accepted != nullptr; });
    }
    // Both ends are closed before any object is deleted, each with a limit of 5 seconds. The
    // counter and the echo flag are members, so they still exist while the channels shut down.
    ~DataChannelPair()
    {
        client->closeChannel(5000);
        accepted->closeChannel(5000);
        delete client;
        delete accepted;
        delete server;
    }
    COMListenServer *server = nullptr;
    COMDataChannel *client = nullptr;
    COMDataChannel *accepted = nullptr;
    Counter counter;
    std::atomic<bool> echo{false};
};

struct IpcPair
{
    IpcPair()
    {
        // The process id in the name keeps runs that go on at the same time apart.
        const QString name = QStringLiteral("bench_channels_%1").arg(QCoreApplication::applicationPid());
        server = new COMIPCServer(COMChannel::COMOptions(COMChannel::LocalServer), name, QString());
        QObject::connect(server, &COMIPCServer::signalIncomingChannel, [this](COMIPCChannel *channel) {
            accepted = channel;
            attachReceiver(channel, &counter, &echo);
            channel->start(QThread::InheritPriority);
        });
        // Uses the same name as the server. No empty first message is sent here, unlike in
        // DataChannelPair.
        client = new COMIPCChannel(COMChannel::COMOptions(COMChannel::LocalClient), QStringLiteral("SERVERNAME=") + name);
        client->start(QThread::InheritPriority);
        pumpUntil([this] { return accepted != nullptr; });
    }
    ~IpcPair()
    {
        client->closeChannel(5000);
        accepted->closeChannel(5000);
        delete client;
        delete accepted;
        delete server;
    }
    COMIPCServer *server = nullptr;
    COMIPCChannel *client = nullptr;
    COMIPCChannel *accepted = nullptr;
    Counter counter;
    std::atomic<bool> echo{false};
};

enum Transport { PlainTcp = 0, DataChannel = 1, PlainLocal = 2, LocalIpc = 3 };

const char *label(int transport)
{
    switch (transport) {
    case PlainTcp:
        return "plain TCP socket pair";
    case DataChannel:
        return "COMDataChannel (TCP)";
    case PlainLocal:
        return "plain Unix socket pair";
    default:
        return "COMIPCChannel (Unix socket)";
    }
}

// One iteration is a whole batch: the time runs from the first sendData() until the receiving end
// has counted frame 20,000, so it covers delivery and not just the handing over.
template <typename Pair>
void smallFramesOverChannel(benchmark::State &state, Pair &pair, int size)
{
    const QByteArray bytes = payload(size);
    for (auto _ : state) {
        pair.counter.reset(kBatch);
        for (int i = 0; i < kBatch; ++i)
            pair.client->sendData(COMData(bytes));
        if (!pair.counter.wait(60000))
            state.SkipWithError("frames lost");
    }
}

template <typename Pair>
void largeRoundTripOverChannel(benchmark::State &state, Pair &pair, int size)
{
    const QByteArray bytes = payload(size);
    pair.echo = true;
    // A target that is not reached keeps hit() from notifying; here the reply ends each round, not
    // the counter.
    pair.counter.reset(INT_MAX);
    for (auto _ : state) {
        // The call with a time limit waits for the peer's answer. A reply of another size,
        // including one without data, ends the run with the reply's message.
        const COMData reply = pair.client->sendData(COMData(bytes), 30000);
        if (reply.getDataSize() != size) {
            state.SkipWithError(qPrintable(QStringLiteral("bad reply: %1").arg(reply.getMessage())));
            break;
        }
    }
}

// Each call builds its own connected pair before the timed loop and takes it down afterwards, so
// set-up and closing are not measured.
void smallFrames(benchmark::State &state, int transport)
{
    const int size = int(state.range(0));
    state.SetLabel(label(transport));
    if (transport == PlainTcp || transport == PlainLocal) {
        PlainPair pair(transport == PlainLocal);
        const QByteArray bytes = payload(size);
        for (auto _ : state) {
            pair.counter.reset(kBatch);
            for (int i = 0; i < kBatch; ++i)
                pair.sendFrame(bytes);
            if (!pair.counter.wait(60000))
                state.SkipWithError("frames lost");
        }
    } else if (transport == DataChannel) {
        DataChannelPair pair;
        smallFramesOverChannel(state, pair, size);
    } else {
        IpcPair pair;
        smallFramesOverChannel(state, pair, size);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // The four bytes are the length field of the plain frames: a batch of 64-byte payloads counts
    // as 20,000 x 68 = 1,360,000 bytes.
    state.SetBytesProcessed(state.iterations() * kBatch * (size + 4));
}

void largeRoundTrip(benchmark::State &state, int transport)
{
    const int size = int(state.range(0));
    state.SetLabel(label(transport));
    if (transport == PlainTcp || transport == PlainLocal) {
        PlainPair pair(transport == PlainLocal);
        // Set before the first frame; otherwise readFrame() would wait for an answer that is not
        // sent.
        pair.echo = true;
        const QByteArray bytes = payload(size);
        for (auto _ : state) {
            pair.sendFrame(bytes);
            if (pair.readFrame().size() != size) {
                state.SkipWithError("bad reply");
                break;
            }
        }
    } else if (transport == DataChannel) {
        DataChannelPair pair;
        largeRoundTripOverChannel(state, pair, size);
    } else {
        IpcPair pair;
        largeRoundTripOverChannel(state, pair, size);
    }
    // The payload is counted once for each direction, without length fields: a 64 KB frame gives
    // 131,072 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * 2 * size);
}

// One function per transport gives each its own benchmark name, by which main() pairs a channel
// with its floor.
void BM_SmallFrames_PlainTcp(benchmark::State &state) { smallFrames(state, PlainTcp); }
void BM_SmallFrames_DataChannel(benchmark::State &state) { smallFrames(state, DataChannel); }
void BM_SmallFrames_PlainLocal(benchmark::State &state) { smallFrames(state, PlainLocal); }
void BM_SmallFrames_LocalIpc(benchmark::State &state) { smallFrames(state, LocalIpc); }
void BM_LargeRoundTrip_PlainTcp(benchmark::State &state) { largeRoundTrip(state, PlainTcp); }
void BM_LargeRoundTrip_DataChannel(benchmark::State &state) { largeRoundTrip(state, DataChannel); }
void BM_LargeRoundTrip_PlainLocal(benchmark::State &state) { largeRoundTrip(state, PlainLocal); }
void BM_LargeRoundTrip_LocalIpc(benchmark::State &state) { largeRoundTrip(state, LocalIpc); }

} // namespace

// Real time is needed because much of the work happens in other threads, which the CPU time of the
// calling thread would leave out. Five repetitions give the medians something to work on.
#define SMALL(f) BENCHMARK(f)->Arg(64)->Arg(1024)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5)
#define LARGE(f) BENCHMARK(f)->Arg(64 * 1024)->Arg(1024 * 1024)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(0.3)->Repetitions(5)
SMALL(BM_SmallFrames_PlainTcp);
SMALL(BM_SmallFrames_DataChannel);
SMALL(BM_SmallFrames_PlainLocal);
SMALL(BM_SmallFrames_LocalIpc);
LARGE(BM_LargeRoundTrip_PlainTcp);
LARGE(BM_LargeRoundTrip_DataChannel);
LARGE(BM_LargeRoundTrip_PlainLocal);
LARGE(BM_LargeRoundTrip_LocalIpc);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The local sockets go into a private folder of this run.
    QTemporaryDir runtime;
    // Set before any benchmark creates a channel. The folder lives as long as main() and is
    // removed with the local variable.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    return BenchPairs::run(argc, argv,
                           {{"BM_SmallFrames_DataChannel", "BM_SmallFrames_PlainTcp", ""},
                            {"BM_SmallFrames_LocalIpc", "BM_SmallFrames_PlainLocal", ""},
                            {"BM_LargeRoundTrip_DataChannel", "BM_LargeRoundTrip_PlainTcp", ""},
                            {"BM_LargeRoundTrip_LocalIpc", "BM_LargeRoundTrip_PlainLocal", ""}});
}
