// Update orders, in the same run:
// - BM_OrderEncodeDecode: one filled order written into a COMData and read back (UPDOrder);
// - BM_CheckOrderExchange: one check order sent to a stand-in update process over the local
//   socket and its reply received and decoded (counter orders_per_s);
// - BM_DataStreamRoundTrip: the reference of the encoding, the same fields written with a
//   QDataStream of version 11 into a QByteArray and read back into plain variables, without record
//   or channel;
// - BM_SocketPairExchange: the reference of the exchange, the same fields encoded so, sent as one
//   length-prefixed frame over a Unix socket pair to a forked process that answers each frame
//   with one of the same size, and the answer decoded: a round trip between two processes with
//   the least framing.

#include "comdata.h"
#include "comipcchannel.h"
#include "pairratios.h"
#include "updorder.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every benchmark here starts from this one filled order, so the two sides of a pair carry the
// same texts and requirements. The encoding pair stays within the process, while the exchange pair
// sends one order at a time to a second process and waits for the answer before the next.
// Connecting, forking and shutting down lie outside the timed loops. The frame helpers are used by
// both ends of the socket pair, and main hands the pairs to BenchPairs.
UPDOrder filledOrder()
{
    UPDOrder o(QStringLiteral("Scenor"), QStringLiteral("01.06.10.24"), QStringLiteral("Picking terminal"),
               QStringLiteral("/opt/zav/PLUGINS/Scenor"));
    o.type = 10;
    o.newVersion = QStringLiteral("1.6.11.0");
    o.newVersionText = QStringLiteral("01.06.11.00");
    o.versionInfo = QStringLiteral("Fixes in the picking dialogue");
    o.container = QStringLiteral("PLUGINS");
    o.fileName = QStringLiteral("Scenor_1.6.11.0.zip");
    o.fileSize = 4 << 20;
    o.connectionString = QStringLiteral(" HOST=localhost PORT=4711 SRVCLDJOB ");
    o.requirements.insert(QStringLiteral("Qt"), QStringLiteral("5.15.x"));
    o.requirements.insert(QStringLiteral("Marvolt"), QStringLiteral("1.6.x.x"));
    return o;
}

// The COMData is new in each iteration, while back is reused, so decoding writes over the fields
// of the round before.
void BM_OrderEncodeDecode(benchmark::State &state)
{
    const UPDOrder order = filledOrder();
    UPDOrder back;
    for (auto _ : state) {
        COMData data(false);
        UPDOrder::toCOMData(data, order);
        UPDOrder::fromCOMData(data, back);
        benchmark::DoNotOptimize(back.fileSize);
    }
}

// The stream carries no field names, so writer and reader must both go through texts, ints and
// hashes in this order and with these counts.
struct PlainFields
{
    qint32 ints[10] = {};
    QString texts[16];
    QHash<QString, QString> hashes[2];
};

void BM_DataStreamRoundTrip(benchmark::State &state)
{
    const UPDOrder o = filledOrder();
    PlainFields in;
    const QString texts[16] = {o.program,         o.environment,  o.name,     o.currentVersion,
                               o.newVersion,      o.downgradeVersion, o.newVersionText, o.downgradeVersionText,
                               o.versionInfo,     o.reservedText, o.statusText, o.container,
                               o.fileName,        o.downgradeFileName, o.installPath, o.connectionString};
    for (int i = 0; i < 16; ++i)
        in.texts[i] = texts[i];
    // Only slots 0 and 7 get values, the other eight stay zero but are streamed as well. Slot 7
    // holds the file size, 4 << 20 = 4,194,304, and is the one handed to DoNotOptimize after
    // reading.
    in.ints[0] = o.type;
    in.ints[7] = o.fileSize;
    in.hashes[0] = o.requirements;
    PlainFields out;
    for (auto _ : state) {
        QByteArray bytes;
        {
            // The inner block ends the writer before a reader is opened on the same bytes.
            QDataStream w(&bytes, QIODevice::WriteOnly);
            // Writer and reader must set the same version, because it decides how strings and
            // hashes are laid out. Qt_4_5 has the value 11.
            w.setVersion(QDataStream::Qt_4_5);
            for (const QString &t : in.texts)
                w << t;
            for (qint32 v : in.ints)
                w << v;
            w << in.hashes[0] << in.hashes[1];
        }
        QDataStream r(bytes);
        r.setVersion(QDataStream::Qt_4_5);
        for (QString &t : out.texts)
            r >> t;
        for (qint32 &v : out.ints)
            r >> v;
        r >> out.hashes[0] >> out.hashes[1];
        benchmark::DoNotOptimize(out.ints[7]);
    }
}

// A write may take only part of the data, so the loop moves on by what was accepted. It returns
// false on an error, and a size of 0 succeeds without a call.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool readAll(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        // A result of 0 means that the other end was closed. This is also how the answering
        // process learns that it is finished.
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// A frame is a 4-byte length in the machine's own byte order followed by that many bytes, so 300
// bytes of order take 304 on the socket. No byte swapping is needed, as both ends run on the same
// machine.
bool readFrame(int fd, QByteArray &frame)
{
    quint32 size = 0;
    if (!readAll(fd, reinterpret_cast<char *>(&size), sizeof size))
        return false;
    // Frames of equal length need no new size, so a reused buffer keeps its memory from one round
    // to the next.
    frame.resize(int(size));
    return readAll(fd, frame.data(), size);
}

bool writeFrame(int fd, const QByteArray &frame)
{
    const quint32 size = quint32(frame.size());
    return writeAll(fd, reinterpret_cast<const char *>(&size), sizeof size) && writeAll(fd, frame.constData(), size);
}

void BM_SocketPairExchange(benchmark::State &state)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    const pid_t child = ::fork();
    // The child inherits both ends and must close the parent's one. Otherwise its own copy would
    // keep the connection open, and its read would never report the end. It leaves by _exit, so
    // that the exit handlers and buffers copied from the parent are not run or flushed twice.
    if (child == 0) {
        // The answering side: every frame back as it came, until the socket closes.
        ::close(fds[0]);
        QByteArray frame;
        while (readFrame(fds[1], frame) && writeFrame(fds[1], frame)) {
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    const UPDOrder o = filledOrder();
    const QString texts[16] = {o.program,         o.environment,  o.name,     o.currentVersion,
                               o.newVersion,      o.downgradeVersion, o.newVersionText, o.downgradeVersionText,
                               o.versionInfo,     o.reservedText, o.statusText, o.container,
                               o.fileName,        o.downgradeFileName, o.installPath, o.connectionString};
    PlainFields out;
    QByteArray answer;
    for (auto _ : state) {
        QByteArray bytes;
        {
            QDataStream w(&bytes, QIODevice::WriteOnly);
            w.setVersion(QDataStream::Qt_4_5);
            for (const QString &t : texts)
                w << t;
            // The integers sent are those of out, ten zeros at first and the same ten after every
            // answer. A qint32 takes 4 bytes whatever its value, so they add 40 bytes to each
            // frame.
            for (qint32 v : out.ints)
                w << v;
            w << o.requirements << out.hashes[1];
        }
        // The child reads a whole frame before it answers, and the answer is read only after the
        // whole frame is written, so the two never block each other by writing at the same time.
        if (!writeFrame(fds[0], bytes) || !readFrame(fds[0], answer)) {
            state.SkipWithError("no answer");
            break;
        }
        QDataStream r(answer);
        r.setVersion(QDataStream::Qt_4_5);
        for (QString &t : out.texts)
            r >> t;
        for (qint32 &v : out.ints)
            r >> v;
        r >> out.hashes[0] >> out.hashes[1];
        benchmark::DoNotOptimize(out.ints[7]);
    }
    // kIsRate divides the count by the measured time: 5,000 iterations in 0.25 s give 20,000
    // orders per second.
    state.counters["orders_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
}

void BM_CheckOrderExchange(benchmark::State &state)
{
    // The process id in the name keeps two runs at the same time from meeting on one local socket.
    const QString name = QStringLiteral("BenchRenovel_%1").arg(QCoreApplication::applicationPid());
    QProcess process;
    process.start(QStringLiteral(FAKE_RENOVEL_BINARY), {QStringLiteral("-UPDMODULE=") + name});
    if (!process.waitForStarted(5000)) {
        state.SkipWithError("stand-in update process did not start");
        return;
    }
    COMIPCChannel channel(COMChannel::COMOptions(COMChannel::LocalClient),
                          QStringLiteral("SERVERNAME=") + name + QStringLiteral("#SEP#DisableProcessEvents"));
    channel.start(QThread::InheritPriority);
    channel.setDisableProcessEvents(false);
    UPDOrder keepAlive;
    keepAlive.type = 18;
    bool connected = false;
    // A started process need not be listening yet, so the probe order is repeated until an answer
    // comes without DataError. The pauses add at most 1 s (50 times 20 ms) to the time spent in
    // the sends.
    for (int attempt = 0; attempt < 50 && !connected; ++attempt) {
        COMData message(false);
        UPDOrder::toCOMData(message, keepAlive);
        connected = !(channel.sendData(message, 2000).getDataStates() & COMDataContainer::DataError);
        if (!connected)
            QThread::msleep(20);
    }
    if (!connected) {
        state.SkipWithError("no connection to the stand-in update process");
        return;
    }
    UPDOrder order = filledOrder();
    UPDOrder reply;
    for (auto _ : state) {
        COMData message(false);
        UPDOrder::toCOMData(message, order);
        const COMData answer = channel.sendData(message, 2000);
        UPDOrder::fromCOMData(answer, reply);
        // The order goes out as type 10, so one that merely came back unchanged would not pass as
        // a reply.
        if (reply.type != 14) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.counters["orders_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    channel.closeChannel(1000);
    process.waitForFinished(5000);
    // The state is asked instead of the result of waitForFinished, which is also false when the
    // process had already ended before the call.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

BENCHMARK(BM_OrderEncodeDecode)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataStreamRoundTrip)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckOrderExchange)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Wall time matters for both exchanges, since waiting for the other process uses hardly any CPU
// time here.
BENCHMARK(BM_SocketPairExchange)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return BenchPairs::run(argc, argv,
                           {{"BM_OrderEncodeDecode", "BM_DataStreamRoundTrip", ""},
                            {"BM_CheckOrderExchange", "BM_SocketPairExchange", ""}});
}
