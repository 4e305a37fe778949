// Raw printer data to a loopback listener that reads and drops everything: the printer access's
// sendPLang beside a plain QTcpSocket connect, write and disconnect of the same bytes.
#include "pairratios.h"
#include "printtoprinter.h"
#include "prtjob.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Accepts connections one after another and reads each to its end.
class DrainListener
{
public:
    DrainListener()
    {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(mFd, 16);
        // The zeroed address asks for port 0, so the kernel picks a free one; getsockname has to
        // follow bind to learn which.
        socklen_t len = sizeof addr;
        ::getsockname(mFd, reinterpret_cast<sockaddr *>(&addr), &len);
        mPort = ntohs(addr.sin_port);
        mThread = std::thread([this] {
            static char buffer[1 << 16];
            while (!mStop) {
                const int peer = ::accept(mFd, nullptr, nullptr);
                if (peer < 0)
                    break;
                // read gives 0 once the peer closes and a negative value on an error; both end
                // this connection. Further clients wait in the backlog of 16 meanwhile.
                while (::read(peer, buffer, sizeof buffer) > 0) {
                }
                ::close(peer);
            }
        });
    }
    ~DrainListener()
    {
        // The flag is set before the shutdown that wakes the blocked accept, so the thread finds
        // it set at its next check. The join also waits for a connection that is still being read.
        mStop = true;
        ::shutdown(mFd, SHUT_RDWR);
        ::close(mFd);
        mThread.join();
    }
    quint16 port() const { return mPort; }

private:
    int mFd = -1;
    quint16 mPort = 0;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

DrainListener *listener = nullptr;

QByteArray payload(int megabytes)
{
    QByteArray data(megabytes * 1024 * 1024, '\0');
    // The pattern repeats after 256 bytes, since 31 is odd; index 9 gives 279, stored as 23. At 50
    // MB the largest product is about 1.63 thousand million, which still fits an int.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 31);
    return data;
}

void BM_SendPLang(benchmark::State &state)
{
    PrtJob job;
    job.getResultData().setData(payload(int(state.range(0))));
    PrintToPrinter access;
    for (auto _ : state) {
        if (!access.sendPLang(job, QStringLiteral("127.0.0.1"), listener->port()))
            state.SkipWithError("send failed");
    }
    state.SetBytesProcessed(state.iterations() * job.getResultData().size());
}

void BM_PlainSocketWrite(benchmark::State &state)
{
    const QByteArray data = payload(int(state.range(0)));
    for (auto _ : state) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), listener->port());
        if (!socket.waitForConnected(30000))
            state.SkipWithError("connect failed");
        socket.write(data);
        // write only queues the bytes; with no event loop running, this wait is what moves them to
        // the kernel.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(30000)) {
        }
        socket.disconnectFromHost();
        // The socket may be unconnected already if nothing was left to send, and then there is
        // nothing to wait for.
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(30000);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

BENCHMARK(BM_SendPLang)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSocketWrite)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DrainListener drain;
    // Has to be set before the run, because both benchmarks take the port from it; drain outlives
    // the run.
    listener = &drain;
    return BenchPairs::run(argc, argv, {{"BM_SendPLang", "BM_PlainSocketWrite", ""}});
}
