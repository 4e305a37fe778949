// The start centre's plug-in side, each beside a bare reference in the same run:
//  - a plug-in entry from start() to Connected (the real Hostlet with the demonstration plug-in
//    reporting its client id to the start centre's IPC server) against QProcess starting the
//    same loader with the same arguments and a plain QLocalServer reading its "CLIENTID=" frame;
//  - a 50 KB style-sheet broadcast to 1, 10 and 50 mapped channels against writing the same
//    frames straight to the descriptors of plain local sockets (no socket buffer, no event-loop
//    pass); the receivers are the same channel objects;
//  - plug-in information cold (forced run of the loader) against warm (the cache file).
// Run headless: QT_QPA_PLATFORM=offscreen.

#include "pairratios.h"

#include "comipcchannel.h"
#include "comipcserver.h"
#include "marvolt.h"
#include "plugin.h"
#include "profile.h"
#include "zavconfig.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/socket.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Waits for a condition while handling this thread's events, since connections and frames are
// delivered through them. The condition is tested first, so one that already holds costs no pass.
// processEvents returns as soon as nothing is pending, so this polls without sleeping and adds
// little delay to the measured times.
bool spin(const std::function<bool()> &done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A scratch installation: program folder with the loader and the plug-in, one profile.
struct Installation
{
    Installation()
    {
        program = dir.path() + QStringLiteral("/bin");
        const QString folder = program + QStringLiteral("/PLUGINS/tstguiplugin");
        QDir().mkpath(folder);
        QFile::copy(QStringLiteral(ZAV_HOSTLET_BINARY), program + QStringLiteral("/Hostlet"));
        QFile::setPermissions(program + QStringLiteral("/Hostlet"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        pluginFile = folder + QStringLiteral("/tstguiplugin.so");
        QFile::copy(QStringLiteral(ZAV_STARTCENTRE_PLUGIN_DIR "/tstguiplugin.so"), pluginFile);
        // The program folder and the global configuration are set before the window is created,
        // and the window's IPC server is started before a plug-in or a peer tries to connect to
        // it.
        Marvolt::setProgramFolder(program);
        config = std::make_unique<ZAVConfig>(program + QStringLiteral("/Marvolt_CFG.xml"));
        Marvolt::setGlobalConfig(config.get());
        Profile::setProfilesFolder(dir.path() + QStringLiteral("/PROFILES/"));
        window = std::make_unique<Marvolt>();
        window->createIPCServer();
        profile = new Profile(QStringLiteral("BENCH"), nullptr);
        Profile::addProfile(profile);
        // A fixed answer stands in for the loader while the plug-in is added, so registering it
        // starts no process. The empty runner set afterwards takes this answer away again before
        // the information benchmarks run.
        Plugin::setInformationRunner([](const QString &, Profile *) {
            return QHash<QString, QVariant>{{"Name", "Gui"}, {"InternalName", "tstguiplugin"}};
        });
        plugin = profile->addPlugin(pluginFile, false);
        Plugin::setInformationRunner({});
    }

    // Members are destroyed in reverse order: the window goes before the configuration it was
    // given, and the folder that holds the files goes last.
    QTemporaryDir dir;
    QString program;
    QString pluginFile;
    std::unique_ptr<ZAVConfig> config;
    std::unique_ptr<Marvolt> window;
    Profile *profile = nullptr;
    Plugin *plugin = nullptr;
};

Installation &installation()
{
    // Built at the first call, which comes from a benchmark and so after main has created the
    // QApplication that the window needs. The benchmarks that call this share the one profile and
    // plug-in.
    static Installation inst;
    return inst;
}

void BM_Record_StartToConnected(benchmark::State &state)
{
    Installation &inst = installation();
    Plugin *plugin = inst.plugin;
    for (auto _ : state) {
        if (!plugin->start() || !spin([plugin] { return plugin->getState() == Plugin::Connected; })) {
            state.SkipWithError("the loader did not connect");
            break;
        }
        // Closing the loader is not timed. The wait for Idle lets the next start() begin from the
        // same state as the first one.
        state.PauseTiming();
        plugin->closeAllInstances();
        spin([plugin] { return plugin->getState() == Plugin::Idle; });
        state.ResumeTiming();
    }
}

void BM_BareQProcess_ClientId(benchmark::State &state)
{
    Installation &inst = installation();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList arguments = inst.plugin->getStartArguments(Plugin::INSTANCE, {}, environment);
    const QString name = QStringLiteral("benchbare_%1").arg(QCoreApplication::applicationPid());
    // Only the server name is exchanged, so the loader gets otherwise identical arguments but
    // reports to the bare server below instead of the start centre's.
    for (QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("-IPCServerID=")))
            argument = QStringLiteral("-IPCServerID=") + name;
    }
    QString socketPath;
    {
        // The loader looks for the server where the system's channels put it.
        COMIPCServer probe(COMChannel::COMOptions(COMChannel::LocalServer), name, QString());
        socketPath = probe.getSocketPath();
    }
    QLocalServer server;
    // A socket file left over at this path would make listen fail.
    QLocalServer::removeServer(socketPath);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(socketPath)) {
        state.SkipWithError("no bare server");
        return;
    }
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(Plugin::getLoaderProgram(), arguments);
        QLocalSocket *socket = nullptr;
        QByteArray buffer;
        bool found = false;
        spin([&] {
            if (!socket && server.hasPendingConnections())
                socket = server.nextPendingConnection();
            if (socket) {
                buffer += socket->readAll();
                // A frame is a 4-byte big-endian length followed by that many bytes. "CLIENTID=ab"
                // has length 11 and takes 15 bytes; with 10 of them read, the loop stops and the
                // rest is awaited in the next pass. Several frames from one read are taken off one
                // by one.
                while (buffer.size() >= 4) {
                    const qint32 length = qFromBigEndian<qint32>(buffer.constData());
                    if (buffer.size() < 4 + length)
                        break;
                    if (buffer.mid(4, length).startsWith("CLIENTID="))
                        found = true;
                    buffer.remove(0, 4 + length);
                }
            }
            return found;
        });
        state.PauseTiming();
        if (!found)
            state.SkipWithError("no client id");
        // Ending the process and waiting for it happen while the timer is paused, so only the time
        // up to the client id counts.
        process.kill();
        process.waitForFinished();
        // The server is the parent of this socket and would otherwise keep one per iteration until
        // it is destroyed itself.
        delete socket;
        state.ResumeTiming();
        if (!found)
            break;
    }
}

// N loaders' ends, each a channel that counts the frames it received.
struct Peers
{
    explicit Peers(int count, const QString &server)
    {
        for (int i = 0; i < count; ++i) {
            auto channel = std::make_unique<COMIPCChannel>(COMChannel::COMOptions(COMChannel::LocalClient),
                                                           QStringLiteral("SERVERNAME=") + server);
            // The context object lives in the creating thread, so Qt runs the lambda there even
            // when a channel emits from another thread. That is why received is a plain int, and
            // why it only advances while spin() handles events. The connection is made before the
            // channel starts, so no early frame is missed.
            QObject::connect(channel.get(), &COMIPCChannel::signalReceiveData, &context,
                             [this](COMDataContainer::DataStates states, COMData data) {
                                 // Counts a frame once it is complete, and only above 1000 bytes,
                                 // so short control messages do not mix with the style sheets of
                                 // about 50 KB.
                                 if (states.testFlag(COMDataContainer::DataComplete) && data.getData().size() > 1000)
                                     ++received;
                             });
            channel->start(QThread::InheritPriority);
            channels.push_back(std::move(channel));
        }
    }
    ~Peers()
    {
        for (auto &channel : channels)
            channel->closeChannel(1000);
    }
    QObject context;
    std::vector<std::unique_ptr<COMIPCChannel>> channels;
    int received = 0;
};

const QString &styleSheet50k()
{
    static const QString sheet = [] {
        QString text;
        // The current length goes into the selector, which makes each rule different: the first is
        // #l0 and, being 43 characters long, is followed by #l43. The last rule may run past the
        // limit, so the text can be slightly longer than 50 * 1024.
        while (text.size() < 50 * 1024)
            text += QStringLiteral("QLabel#l%1 { color: #102030; margin: 1px; }\n").arg(text.size());
        return text;
    }();
    return sheet;
}

void BM_Broadcast_StyleSheet(benchmark::State &state)
{
    Installation &inst = installation();
    const int count = int(state.range(0));
    std::vector<Plugin *> records;
    for (int i = 0; i < count; ++i) {
        auto *record = new Plugin(inst.profile, QStringLiteral("B%1").arg(i), false);
        record->setRunning(true);
        records.push_back(record);
    }
    {
        // This inner block closes the peers before the records they are mapped to are deleted
        // below.
        Peers peers(count, Marvolt::getIPCServerName());
        for (int i = 0; i < count; ++i)
            peers.channels[size_t(i)]->sendData(COMData(("CLIENTID=" + records[size_t(i)]->getClientID()).toUtf8()));
        // A record has a channel only after its client id has arrived. Broadcasting earlier could
        // miss some peers, and the count awaited below would never be reached.
        spin([&] {
            return std::all_of(records.begin(), records.end(), [](Plugin *p) { return p->getChannel() != nullptr; });
        });
        const QString message = QStringLiteral("STYLESHEET=") + styleSheet50k();
        for (auto _ : state) {
            // Each iteration waits for exactly count new frames, for example from 20 to 30 with 10
            // peers, so the time covers delivery to the last receiver and no frame is carried over
            // into the next iteration.
            const int before = peers.received;
            inst.window->broadCastMsg(message);
            if (!spin([&] { return peers.received == before + count; })) {
                state.SkipWithError("frames lost");
                break;
            }
        }
    }
    for (Plugin *record : records) {
        record->setRunning(false);
        delete record;
    }
}

// Writes a whole frame straight to the socket's descriptor from the calling thread, without
// the socket's buffer and the event-loop pass that empties it: the least a broadcast can do.
// What the kernel does not take at once goes through the socket's own buffer.
void writeDirect(QLocalSocket *socket, const QByteArray &frame)
{
    // The socket's own buffer has to be empty on entry, or these bytes would overtake older ones
    // and break the framing. The caller ensures this by waiting until the peers have received the
    // previous frame.
    const int descriptor = int(socket->socketDescriptor());
    qint64 sent = 0;
    while (sent < frame.size()) {
        // MSG_DONTWAIT makes a full kernel buffer return an error instead of blocking, and
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        const ssize_t n = ::send(descriptor, frame.constData() + sent, size_t(frame.size() - sent),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    // If the kernel took 40000 of 51300 bytes, the last 11300 are queued here and go out while the
    // caller's spin() handles events.
    if (sent < frame.size())
        socket->write(frame.constData() + sent, frame.size() - sent);
}

void BM_DirectFrames_StyleSheet(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString name = QStringLiteral("benchdirect_%1").arg(QCoreApplication::applicationPid());
    QString socketPath;
    {
        COMIPCServer probe(COMChannel::COMOptions(COMChannel::LocalServer), name, QString());
        socketPath = probe.getSocketPath();
    }
    QLocalServer server;
    QLocalServer::removeServer(socketPath);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    server.listen(socketPath);
    // Created after the server listens, because the channels look for it as soon as they start.
    Peers peers(count, name);
    std::vector<QLocalSocket *> sockets;
    spin([&] {
        while (server.hasPendingConnections())
            sockets.push_back(server.nextPendingConnection());
        return int(sockets.size()) == count;
    });
    const QByteArray payload = (QStringLiteral("STYLESHEET=") + styleSheet50k()).toUtf8();
    QByteArray frame(4, '\0');
    // The header holds the payload's length without its own 4 bytes; a payload of 51200 bytes
    // would give 0, 0, 200, 0. The frame is built once, so the loop times only sending and
    // receiving.
    qToBigEndian<qint32>(payload.size(), frame.data());
    frame += payload;
    for (auto _ : state) {
        const int before = peers.received;
        for (QLocalSocket *socket : sockets)
            writeDirect(socket, frame);
        if (!spin([&] { return peers.received == before + count; })) {
            state.SkipWithError("frames lost");
            break;
        }
    }
    for (QLocalSocket *socket : sockets)
        delete socket;
}

void BM_Information_Cold(benchmark::State &state)
{
    Installation &inst = installation();
    for (auto _ : state) {
        // The true argument forces a run on each pass, even though the first pass may have left a
        // cache file behind.
        const auto info = Plugin::loadPluginInformation(QStringLiteral("tstguiplugin.so"), inst.pluginFile, true, nullptr);
        if (info.isEmpty()) {
            state.SkipWithError("no information");
            break;
        }
    }
}

void BM_Information_Warm(benchmark::State &state)
{
    Installation &inst = installation();
    // One forced, untimed call makes sure the cache file exists before the loop reads it.
    Plugin::loadPluginInformation(QStringLiteral("tstguiplugin.so"), inst.pluginFile, true, nullptr);
    for (auto _ : state) {
        const auto info = Plugin::loadPluginInformation(QStringLiteral("tstguiplugin.so"), inst.pluginFile, false, nullptr);
        benchmark::DoNotOptimize(info);
    }
}

} // namespace

// Starting processes is slow, so the iterations are fixed: 10 in each of 3 repetitions make 30
// starts. The quicker benchmarks run for a minimum time instead.
BENCHMARK(BM_Record_StartToConnected)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_BareQProcess_ClientId)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_Broadcast_StyleSheet)->Arg(1)->Arg(10)->Arg(50)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(0.3)->Repetitions(3);
BENCHMARK(BM_DirectFrames_StyleSheet)->Arg(1)->Arg(10)->Arg(50)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(0.3)->Repetitions(3);
BENCHMARK(BM_Information_Cold)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_Information_Warm)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(0.3)->Repetitions(3);

int main(int argc, char **argv)
{
    // Qt reads the platform name while the application object is constructed, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application and so removed after it. The runtime directory is expected
    // to be accessible to its owner only, hence the permissions.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    const int code = BenchPairs::run(argc, argv,
                                     {{"BM_Record_StartToConnected", "BM_BareQProcess_ClientId", ""},
                                      {"BM_Broadcast_StyleSheet", "BM_DirectFrames_StyleSheet", ""},
                                      {"BM_Information_Cold", "BM_Information_Warm", ""}});
    return code;
}
