// Local IPC: the channel's frames against a peer written from the frame format, the server with
// its accepted channels, the socket's folder and permissions, and the masking of payload dumps.

#include "comframereader.h"
#include "comipcchannel.h"
#include "comipcdump.h"
#include "comipcpath.h"
#include "comipcserver.h"
#include "framepeer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include "testsupport.h"

namespace {

using ChannelPtr = std::unique_ptr<COMIPCChannel, void (*)(COMIPCChannel *)>;

// Serves as the deleter of ChannelPtr and is also called directly for accepted channels, where the
// pointer may be null. The close gets at most 2000 ms and its result is ignored, so the object is
// deleted even when the close is refused, as it is for a channel that never ran.
void closeAndDelete(COMIPCChannel *channel)
{
    if (channel) {
        channel->closeChannel(2000);
        delete channel;
    }
}

// Builds a client channel and starts its thread. The extra text is appended straight to the name,
// so it must begin with its own separator, a blank or #SEP#. Several tests read ConnectedState
// right after this returns, so they rely on start() coming back only once the connection attempt
// is over.
ChannelPtr client(const QString &name, const QString &extra = QString())
{
    ChannelPtr channel(new COMIPCChannel(COMChannel::COMOptions(COMChannel::LocalClient),
                                         QStringLiteral("SERVERNAME=") + name + extra),
                       &closeAndDelete);
    channel->start(QThread::InheritPriority);
    return channel;
}

// Receives the complete messages and the keep-alives of a channel. The channel emits on its own
// thread and may go on doing so until it is closed, which happens after the inbox is gone: the
// frames are handed to the test's thread through its event loop (the test's waits turn it), so
// nothing is appended to a list the test reads or has already destroyed.
struct Inbox : QObject
{
    explicit Inbox(COMIPCChannel *channel)
    {
        // A queued connection stores copies of the signal's arguments in an event, which works
        // only for types the meta-type system knows; without these two lines nothing would be
        // delivered.
        qRegisterMetaType<COMDataContainer::DataStates>();
        qRegisterMetaType<COMData>();
        connect(
            channel, &COMIPCChannel::signalReceiveData, this,
            [this](COMDataContainer::DataStates states, const COMData &data) { received.append({int(states), data}); },
            Qt::QueuedConnection);
    }
    // Picks the payloads whose state is exactly 0x200, in order of arrival. The states are
    // compared for equality and not as bits, so an entry carrying further bits is left out. The
    // list is built anew on each call, which lets the waiting macros poll it.
    QList<QByteArray> complete() const
    {
        QList<QByteArray> out;
        for (const auto &entry : received) {
            if (entry.first == 0x200)
                out << entry.second.getData();
        }
        return out;
    }
    // Unlike complete(), returns the whole containers, so that a test can also read the message
    // text of an error entry.
    QList<COMData> withState(int state) const
    {
        QList<COMData> out;
        for (const auto &entry : received) {
            if (entry.first == state)
                out << entry.second;
        }
        return out;
    }
    void clear() { received.clear(); }
    // One entry per emission, in order of arrival; the state is held as int so that it compares
    // directly with the literals in the tests.
    QList<QPair<int, COMData>> received;
};

// Repeats the letters a to w: index 22 gives 'w', index 23 gives 'a' again. The period of 23
// shares no factor with block sizes that are powers of two, so a lost or swapped block shifts the
// letters: 4096 bytes missing move the pattern by 2.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 23);
    return bytes;
}

} // namespace

// Runs the channel and the server against each other and against FramePeer, all within one
// process. Qt Test calls initTestCase() first and then the other slots in the order of their
// declaration, with a function ending in _data supplying the rows of its test. The tests share the
// runtime folder that initTestCase() puts into the environment, and uniqueName() keeps their
// sockets in it apart. What a channel emits is collected by an Inbox or a signal spy and polled
// with the waiting macros, since it arrives from another thread.
class tst_COMIPC : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectionString_data();
    void connectionString();
    void runtimeFolder_data();
    void runtimeFolder();
    void serverNamesThatAreNoPlainNamesAreRefused();
    void installationKeyNamesTheProgramFolder();
    void framesReachThePeerWhole_data();
    void framesReachThePeerWhole();
    void burstsArriveWholeAndInOrder_data();
    void burstsArriveWholeAndInOrder();
    void synchronousSendBehindABurstGetsItsReply();
    void framesQueuedBeforeACloseReachThePeer();
    void splitAndConcatenatedFramesAreDeliveredAtOnce();
    void badLengthsAreErrors_data();
    void badLengthsAreErrors();
    void synchronousSendGetsThePeersNextFrame();
    void synchronousSendTimesOut();
    void keepAliveStretchesTheWaitUpToTheLimit();
    void peerClosingDuringAWaitEndsItAtOnce();
    void serverHandsOutOneChannelPerClient();
    void staleSocketIsRemoved();
    void onlyTheUserMayConnect();
    void disconnectWithoutTimeoutLeavesTheChannelUsable();
    void closeOnAChannelThatNeverRanIsRefused();
    void dumpsMaskSecrets_data();
    void dumpsMaskSecrets();

private:
    QString uniqueName(const char *base);
    // Stands in for the session's runtime folder and holds the sockets of the tests; it is removed
    // together with the test object, after the last test.
    QTemporaryDir mRuntime;
    // Raised before use, so the first name ends in _1 and no two names of one run are equal.
    int mCounter = 0;
};

void tst_COMIPC::initTestCase()
{
    // The signal spies store this pointer type in a QVariant, and a test reads it back from there.
    qRegisterMetaType<COMIPCChannel *>();
    QVERIFY(mRuntime.isValid());
    // The folder must belong to the owner alone: one open to others is passed over, and the
    // sockets would then land in the cache folder instead.
    QVERIFY(QFile::setPermissions(mRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Has to happen before the first socket path is worked out, because servers, clients and peers
    // all derive their paths from this variable.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime.path()));
}

// Joins base, process id and counter, for example "whole_4711_1". The process id keeps parallel
// runs apart, the counter keeps the rows of one test apart.
QString tst_COMIPC::uniqueName(const char *base)
{
    return QStringLiteral("%1_%2_%3").arg(QLatin1String(base)).arg(QCoreApplication::applicationPid()).arg(++mCounter);
}

// A row that names no time-out expects the defaults: 10000 ms for the transfer and 5000 ms for the
// connection.
void tst_COMIPC::connectionString_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<int>("transferTimeout");
    QTest::addColumn<int>("connectionTimeout");
    QTest::addColumn<bool>("disableProcessEvents");

    QTest::newRow("tokens joined by the separator")
        << "SERVERNAME=abc#SEP#TRANSFERTIMEOUT=3000#SEP#DisableProcessEvents" << "abc" << 3000 << 5000 << true;
    QTest::newRow("prefixes written in lower case are accepted")
        << "servername=abc#SEP#transfertimeout=3000#SEP#disableprocessevents" << "abc" << 3000 << 5000 << true;
    QTest::newRow("a transfer time-out that is no number keeps the default")
        << "SERVERNAME=abc TRANSFERTIMEOUT=soon" << "abc" << 10000 << 5000 << false;
    // SERVERNAME occurs twice here, as a and then as b, and b is expected; the 700 between them
    // must still be taken.
    QTest::newRow("blanks separate without the marker, a later token wins")
        << "SERVERNAME=a CONNECTIONTIMEOUT=700 SERVERNAME=b" << "b" << 10000 << 700 << false;
}

// The channel is never started, so each value checked here must come from the constructor's
// reading of the string.
void tst_COMIPC::connectionString()
{
    QFETCH(QString, connection);
    QFETCH(QString, serverName);
    QFETCH(int, transferTimeout);
    QFETCH(int, connectionTimeout);
    QFETCH(bool, disableProcessEvents);
    COMIPCChannel channel(COMChannel::COMOptions(COMChannel::LocalClient), connection);
    QCOMPARE(channel.getServerName(), serverName);
    QCOMPARE(channel.getTransferTimeout(), transferTimeout);
    QCOMPARE(channel.getConnectionTimeout(), connectionTimeout);
    QCOMPARE(channel.getDisableProcessEvents(), disableProcessEvents);
    // The limit for waits stretched by keep-alives follows the transfer time-out: 3000 ms gives
    // 30000 ms, and the default of 10000 ms gives 100000 ms.
    QCOMPARE(channel.getKeepAliveWaitLimit(), channel.getTransferTimeout() * 10);
    // Constructing a channel only reads the options; connecting is left to a later step.
    QCOMPARE(channel.getSocketState(), QLocalSocket::UnconnectedState);
}

// Each row combines the state of the runtime folder with what already lies at the fallback place
// in the cache folder, and names the folder that must come out.
void tst_COMIPC::runtimeFolder_data()
{
    QTest::addColumn<QString>("runtimeMode"); // "private", "open", "unset"
    QTest::addColumn<QString>("tempFolderState"); // "absent", "open", "link"
    QTest::addColumn<QString>("expected");        // "runtime", "temp" (the cache's own folder), "refused"

    QTest::newRow("a private runtime folder is used") << "private" << "absent" << "runtime";
    QTest::newRow("a runtime folder open to others is passed over") << "open" << "absent" << "temp";
    QTest::newRow("without a runtime folder a private folder is made in the user's cache folder")
        << "unset" << "absent" << "temp";
    QTest::newRow("a folder of ours that others may use is closed again") << "unset" << "open" << "temp";
    QTest::newRow("a link in place of the folder is refused") << "unset" << "link" << "refused";
}

// Points the three environment variables at fresh folders, prepares the case of the row and then
// checks both the folder chosen and the permissions of what was made.
void tst_COMIPC::runtimeFolder()
{
    QFETCH(QString, runtimeMode);
    QFETCH(QString, tempFolderState);
    QFETCH(QString, expected);

    // The first is the runtime folder, the second plays the user's cache folder despite its name,
    // and the third plays the shared temporary folder, in which nothing may appear.
    QTemporaryDir runtime;
    QTemporaryDir temp;
    QTemporaryDir elsewhere;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    // Runs on each way out, including the early return of a failed check; otherwise later tests
    // would look for their sockets in folders that no longer exist. XDG_RUNTIME_DIR needs no unset
    // branch, since initTestCase() has given it a value.
    auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        if (savedTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemp);
        // An unset variable reads as empty, and putting it back as an empty string would leave it
        // set, so it is removed instead.
        if (savedCache.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", savedCache);
    });

    ::chmod(QFile::encodeName(runtime.path()).constData(), runtimeMode == QLatin1String("open") ? 0777 : 0700);
    if (runtimeMode == QLatin1String("unset"))
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // The temporary and the cache folder are kept distinct so that the last check can tell which
    // of them was used.
    qputenv("TMPDIR", QFile::encodeName(elsewhere.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(temp.path()));

    const QString own = temp.path() + QStringLiteral("/zavipc");
    if (tempFolderState == QLatin1String("open")) {
        // The mode is set in a separate call because the umask would trim the mode given to a
        // plain mkdir.
        QVERIFY(QDir().mkdir(own));
        ::chmod(QFile::encodeName(own).constData(), 0777);
    } else if (tempFolderState == QLatin1String("link")) {
        // The target is itself a private folder of the same user, so the refusal in this row can
        // only come from the link.
        QVERIFY(QFile::link(elsewhere.path(), own));
    }

    QString error;
    const QString folder = ComInternal::ipcRuntimeFolder(&error);
    if (expected == QLatin1String("refused")) {
        QVERIFY(folder.isEmpty());
        QVERIFY2(error.contains(QLatin1String("unsafe")), qPrintable(error));
        // Without a folder there is no socket path either: the refusal carries through as an empty
        // string, whatever the name.
        QVERIFY(ComInternal::ipcSocketPath(QStringLiteral("x")).isEmpty());
        return;
    }
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    // In the cache folder, which a home shared between machines shares too, each machine has a
    // folder of its own: a start centre never takes the socket of another machine's for its own
    // left-over.
    const QString machine = own + QLatin1Char('/') + ComInternal::machineKey();
    // The runtime folder is used directly, while in the cache two levels are added: zavipc and
    // below it the folder of the machine.
    QCOMPARE(folder, expected == QLatin1String("runtime") ? runtime.path() : machine);
    QCOMPARE(ComInternal::machineKey().size(), 16);
    // In the cache both levels are examined, not only the inner one. In the row where zavipc
    // starts with mode 0777, this is where it must be back at 0700.
    for (const QString &made : expected == QLatin1String("runtime") ? QStringList{folder} : QStringList{own, machine}) {
        struct stat st;
        // lstat looks at the entry itself, so a link to a folder fails the directory check below,
        // where stat would have let it pass.
        QCOMPARE(::lstat(QFile::encodeName(made).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(st.st_uid, ::geteuid());
    }
    // Nothing is made in the shared temporary folder.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Names that every installation of a user would share carry this key: two program folders get
// two keys, one folder written two ways gets one, and the running program's folder is the default.
void tst_COMIPC::installationKeyNamesTheProgramFolder()
{
    // The key has a fixed length of 16 characters, however long the path is.
    const QString first = ComInternal::installationKey(QStringLiteral("/opt/a/RUVERE"));
    QCOMPARE(first.size(), 16);
    QVERIFY(first != ComInternal::installationKey(QStringLiteral("/opt/b/RUVERE")));
    // The extra "/./" and the closing slash must not change the key, so the path is tidied before
    // the key is made from it.
    QCOMPARE(ComInternal::installationKey(QStringLiteral("/opt/a/./RUVERE/")), first);
    QCOMPARE(ComInternal::installationKey(), ComInternal::installationKey(QCoreApplication::applicationDirPath()));
    // A folder named through a link keys as the folder it leads to, as the running program names
    // its own folder.
    QTemporaryDir links;
    QVERIFY(links.isValid());
    const QString linked = links.filePath(QStringLiteral("installation"));
    QVERIFY(QFile::link(QCoreApplication::applicationDirPath(), linked));
    QCOMPARE(ComInternal::installationKey(linked), ComInternal::installationKey());
    // The expected key needs the ".." taken out of the text before the link is followed. With the
    // link followed first, ".." would lead to the parent of the real program folder, and
    // "installation" would be looked up there.
    QCOMPARE(ComInternal::installationKey(linked + QStringLiteral("/../installation/")), ComInternal::installationKey());
}

void tst_COMIPC::serverNamesThatAreNoPlainNamesAreRefused()
{
    QString error;
    // Three kinds of name give an empty path: one with a path separator, an empty one, and one of
    // 200 characters, which does not fit into the roughly one hundred bytes a Unix socket address
    // has for its path.
    QVERIFY(ComInternal::ipcSocketPath(QStringLiteral("../escape"), &error).isEmpty());
    QVERIFY(ComInternal::ipcSocketPath(QString(), &error).isEmpty());
    QVERIFY(ComInternal::ipcSocketPath(QString(200, QLatin1Char('n')), &error).isEmpty());
    QVERIFY(error.contains(QLatin1String("too long")));

    COMIPCServer server(COMChannel::COMOptions(COMChannel::LocalServer), QStringLiteral("a/b"), QString());
    QVERIFY(!server.isListening());
    // The spy is attached after the constructor has already tried the name, so the one message
    // counted below comes from openChannel().
    QSignalSpy info(&server, &COMIPCServer::signalInfo);
    QCOMPARE(server.openChannel(), -1);
    QCOMPARE(info.count(), 1);
    // The text is the second argument of signalInfo, hence at(1); the other tests read it the same
    // way.
    QVERIFY(info.at(0).at(1).toString().startsWith(QLatin1String("IPC server with Name a/b couldn't be started, ")));
    QVERIFY(info.at(0).at(1).toString().endsWith(QLatin1Char('!')));
}

// The largest row is above the usual size of a socket buffer, so the frame has to be written and
// read in several steps.
void tst_COMIPC::framesReachThePeerWhole_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("one byte") << 1;
    QTest::newRow("a command text") << 300;
    QTest::newRow("one megabyte") << 1024 * 1024;
}

void tst_COMIPC::framesReachThePeerWhole()
{
    QFETCH(int, size);
    const QString name = uniqueName("whole");
    FramePeer peer;
    QVERIFY(peer.listenLocal(ComInternal::ipcSocketPath(name)));
    // Answers with at most ten bytes of the payload plus "|echo", so the reply stays small even
    // for the megabyte: "a|echo" for one byte, 15 bytes for the larger rows.
    peer.setHandler([](FramePeer &p, const QByteArray &payload) { p.write(FramePeer::frame(payload.left(10) + "|echo")); });

    ChannelPtr channel = client(name);
    QCOMPARE(channel->getSocketState(), QLocalSocket::ConnectedState);
    Inbox inbox(channel.get());
    QSignalSpy progress(channel.get(), &COMIPCChannel::signalProgress);
    const QByteArray payload = pattern(size);
    channel->sendData(COMData(payload));
    ZAV_TRY_COMPARE(peer.frames().size(), 1);
    QCOMPARE(peer.frames().first(), payload);
    ZAV_TRY_COMPARE(inbox.complete(), QList<QByteArray>{payload.left(10) + "|echo"});
    // The stages of the answer reach an idle owner: new, payload arriving, complete.
    QCOMPARE(inbox.withState(0x1).size(), 1);
    // The payload may arrive in one or more pieces, so at least one such entry is asked for and
    // not an exact number.
    QVERIFY(!inbox.withState(0x8).isEmpty());
    // The last progress value counts the payload without its length field: 1 + 5 = 6 for the
    // one-byte row, 10 + 5 = 15 for the others.
    QCOMPARE(progress.last().at(0).toInt(), payload.left(10).size() + 5);
}

void tst_COMIPC::burstsArriveWholeAndInOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("smallSize");
    QTest::addColumn<int>("largeSize"); // every seventh frame; 0: none

    QTest::newRow("many small frames") << 5000 << 64 << 0;
    // Of 700 frames, those with i % 7 == 3 are large: 3, 10, 17 and so on up to 696, which makes
    // 100.
    QTest::newRow("small frames between large ones") << 700 << 200 << 300 * 1024;
    // 600 frames of 40 KiB come to about 23 MiB, far more than a socket buffer takes, so the
    // sender has to go on after partial writes.
    QTest::newRow("frames that fill the socket faster than the peer reads") << 600 << 40 * 1024 << 0;
}

void tst_COMIPC::burstsArriveWholeAndInOrder()
{
    QFETCH(int, count);
    QFETCH(int, smallSize);
    QFETCH(int, largeSize);
    const QString name = uniqueName("burst");
    FramePeer peer;
    QVERIFY(peer.listenLocal(ComInternal::ipcSocketPath(name)));
    ChannelPtr channel = client(name);
    ZAV_TRY_COMPARE(peer.connections(), 1);

    QList<QByteArray> sent;
    for (int i = 0; i < count; ++i) {
        QByteArray payload = pattern(largeSize > 0 && i % 7 == 3 ? largeSize : smallSize);
        // Writes the frame's number over the first eight bytes, frame 3 becoming "00000003", so
        // that frames of equal size can be told apart and a change of order shows. The length
        // stays the same as long as the payload has at least eight bytes.
        payload.replace(0, 8, QByteArray::number(i).rightJustified(8, '0'));
        sent << payload;
        channel->sendData(COMData(payload));
    }
    // Must come before the loop, which indexes the received list up to count.
    ZAV_TRY_COMPARE(peer.frames().size(), count);
    const QList<QByteArray> got = peer.frames();
    // Compares with QVERIFY2 so that a failure names the number of the frame instead of printing
    // two long byte arrays.
    for (int i = 0; i < count; ++i)
        QVERIFY2(got.at(i) == sent.at(i), qPrintable(QStringLiteral("frame %1 differs").arg(i)));
}

// The channel thread sends queued frames in runs: a synchronous send queued behind many small
// frames still goes out after them, and its reply still ends its wait.
void tst_COMIPC::synchronousSendBehindABurstGetsItsReply()
{
    const QString name = uniqueName("runsync");
    FramePeer peer;
    QVERIFY(peer.listenLocal(ComInternal::ipcSocketPath(name)));
    // Only a payload starting with "ask" is answered; the burst frames start with digits. An
    // answer to one of those could end the synchronous wait with the wrong reply.
    peer.setHandler([](FramePeer &p, const QByteArray &payload) {
        if (payload.startsWith("ask"))
            p.write(FramePeer::frame("answer to " + payload));
    });
    ChannelPtr channel = client(name);
    ZAV_TRY_COMPARE(peer.connections(), 1);

    constexpr int kFrames = 4000;
    QList<QByteArray> sent;
    for (int i = 0; i < kFrames; ++i) {
        sent << QByteArray::number(i).rightJustified(8, '0') + pattern(56);
        channel->sendData(COMData(sent.last()));
    }
    // The wait also has to cover the frames queued ahead of this one, hence the generous 30
    // seconds.
    const COMData reply = channel->sendData(COMData(QByteArray("ask 1")), 30000);
    QCOMPARE(reply.getData(), QByteArray("answer to ask 1"));
    sent << "ask 1";
    ZAV_TRY_COMPARE(peer.frames().size(), kFrames + 1);
    // One comparison covers number, content and order; the question must be the last of the 4001
    // frames.
    QVERIFY(peer.frames() == sent);
}

void tst_COMIPC::framesQueuedBeforeACloseReachThePeer()
{
    const QString name = uniqueName("runclose");
    FramePeer peer;
    QVERIFY(peer.listenLocal(ComInternal::ipcSocketPath(name)));
    ChannelPtr channel = client(name);
    ZAV_TRY_COMPARE(peer.connections(), 1);

    constexpr int kFrames = 3000;
    QList<QByteArray> sent;
    for (int i = 0; i < kFrames; ++i) {
        // Every fifth frame is 20 KiB long, 600 of the 3000, so about 12 MiB are still to be
        // written when the close is asked for.
        sent << QByteArray::number(i).rightJustified(8, '0') + pattern(i % 5 == 0 ? 20 * 1024 : 100);
        channel->sendData(COMData(sent.last()));
    }
    // The close follows the last send without a pause and must return 0 only after the queue has
    // been written. The deleter closes the channel a second time at the end of the test, which a
    // closed channel accepts.
    QCOMPARE(channel->closeChannel(30000), 0);
    ZAV_TRY_COMPARE(peer.frames().size(), kFrames);
    QVERIFY(peer.frames() == sent);
}

void tst_COMIPC::splitAndConcatenatedFramesAreDeliveredAtOnce()
{
    const QString name = uniqueName("split");
    FramePeer peer;
    QVERIFY(peer.listenLocal(ComInternal::ipcSocketPath(name)));
    ChannelPtr channel = client(name);
    ZAV_TRY_COMPARE(peer.connections(), 1);
    Inbox inbox(channel.get());

    // A length field in two pieces, then the payload in two pieces.
    const QByteArray first = FramePeer::frame("first message");
    // The second argument of write() is a delay in milliseconds. The frame has 17 bytes, 4 of
    // length and 13 of text, and goes out as 2, 2, 5 and 8 bytes at 0, 30, 60 and 90 ms, so the
    // reader has to keep a half-read length as well as a half-read payload.
    peer.write(first.left(2));
    peer.write(first.mid(2, 2), 30);
    peer.write(first.mid(4, 5), 60);
    peer.write(first.mid(9), 90);
    ZAV_TRY_COMPARE(inbox.complete().size(), 1);
    QCOMPARE(inbox.complete().first(), QByteArray("first message"));

    // Three frames and a keep-alive in one write: all of them are taken in one pass.
    inbox.clear();
    QByteArray burst = FramePeer::frame("a") + FramePeer::keepAlive() + FramePeer::frame("bb") + FramePeer::frame("ccc");
    peer.write(burst);
    ZAV_TRY_COMPARE(inbox.complete().size(), 3);
    QCOMPARE(inbox.complete(), (QList<QByteArray>{"a", "bb", "ccc"}));
    // The keep-alive between the frames reaches the owner as a state of its own and does not count
    // as a message, which is why the list above has three entries and not four.
    QCOMPARE(inbox.withState(0x800).size(), 1);
}

// A length of zero or below is reported and the stream goes on; a length above the bound also ends
// the connection.
void tst_COMIPC::badLengthsAreErrors_data()
{
    QTest::addColumn<qint32>("length");
    QTest::addColumn<bool>("dropsConnection");
    QTest::newRow("a zero length") << qint32(0) << false;
    QTest::newRow("a negative length") << qint32(-5) << false;
    QTest::newRow("a length above the bound") << qint32(5000) << true;
}

void tst_COMIPC::badLengthsAreErrors()
{
    QFETCH(qint32, length);
    QFETCH(bool, dropsConnection);
    // The bound is static and so applies to all readers of the process; the guard puts the old
    // value back even when a check fails, or later tests with large frames would break.
    const qint64 savedBound = ComInternal::COMFrameReader::getMaxFrameSize();
    ComInternal::COMFrameReader::setMaxFrameSize(1000);
    auto restore = qScopeGuard([&] { ComInternal::COMFrameReader::setMaxFrameSize(savedBound); });

    const QString name = uniqueName("badlength");
    FramePeer peer;
    QVERIFY(peer.listenLocal(ComInternal::ipcSocketPath(name)));
    ChannelPtr channel = client(name);
    ZAV_TRY_COMPARE(peer.connections(), 1);
    Inbox inbox(channel.get());
    QSignalSpy info(channel.get(), &COMIPCChannel::signalInfo);

    // Both go out in one write, so the good frame already lies behind the bad length when that is
    // judged. Its 5 bytes are within the bound of 1000.
    peer.write(FramePeer::lengthField(length) + FramePeer::frame("after"));
    ZAV_TRY_COMPARE(inbox.withState(0x400).size(), 1);
    const QString message = inbox.withState(0x400).first().getMessage();
    if (dropsConnection) {
        QVERIFY2(message.startsWith(QLatin1String("Data length exceeds the limit. length: <5000>")), qPrintable(message));
        ZAV_TRY_COMPARE(channel->getSocketState(), QLocalSocket::UnconnectedState);
        // Here the good frame must not come through: once the connection is dropped, what follows
        // the bad length is discarded.
        QVERIFY(inbox.complete().isEmpty());
    } else {
        QCOMPARE(message, QStringLiteral("Data length isn't correct. length: <%1> IPC name: (%2) (Nr. %3)")
                              .arg(length)
                              .arg(name)
                              .arg(channel->getInternalNumber()));
        // The frame behind the bad length is still read.
        ZAV_TRY_COMPARE(inbox.complete(), QList<QByteArray>{"after"});
    }
}

void tst_COMIPC::synchronousSendGetsThePeersNextFrame()
{
    const QString name = uniqueName("sync");
    FramePeer peer;
    QVERIFY(peer.listenLocal(ComInternal::ipcSocketPath(name)));
    // The answer comes in pieces and is followed by an unrelated frame in the same write.
    peer.setHandler([](FramePeer &p, const QByteArray &payload) {
        const QByteArray answer = FramePeer::frame("RESULT=" + payload);
        // The first six bytes are the length field and "RE", so the waiting sender holds an
        // incomplete answer for about 40 ms.
        p.write(answer.left(6), 20);
        p.write(answer.mid(6) + FramePeer::frame("NEXT"), 60);
    });
    ChannelPtr channel = client(name);
    Inbox inbox(channel.get());

    const COMData reply = channel->sendData(COMData(QByteArray("ping")), 5000);
    // The answer comes back as the return value with the same state 0x200 that a complete message
    // has in the inbox.
    QCOMPARE(int(reply.getDataStates()), 0x200);
    QCOMPARE(reply.getData(), QByteArray("RESULT=ping"));
    // The frame behind the answer is not lost: the owner gets it.
    ZAV_TRY_COMPARE(inbox.complete(), QList<QByteArray>{"NEXT"});
    // Nothing of the answer reached the owner while the sender waited.
    QVERIFY(!inbox.complete().contains("RESULT=ping"));
}

void tst_COMIPC::synchronousSendTimesOut()
{
    const QString name = uniqueName("timeout");
    FramePeer peer;
    QVERIFY(peer.listenLocal(ComInternal::ipcSocketPath(name)));
    ChannelPtr channel = client(name);

    QElapsedTimer timer;
    timer.start();
    const COMData reply = channel->sendData(COMData(QByteArray("anyone?")), 1000);
    // Allows 10 ms for the rounding of timers; a wait that ends clearly before its second is over
    // fails.
    QVERIFY(timer.elapsed() >= 990);
    // A time-out carries 0x8000 on top of the error bit 0x400, so callers can tell it from the
    // plain 0x400 of a failed connection further down.
    QCOMPARE(int(reply.getDataStates()), 0x8400);
    // The text gives whole seconds: the 1000 ms passed above appear as 1.
    QCOMPARE(reply.getMessage(), QStringLiteral("Timeout error (No data within 1 sec.). Name: %1").arg(name));

    // No server at all: the send ends at once with the connection error.
    ChannelPtr lonely = client(uniqueName("nobody_listens"));
    timer.restart();
    const COMData failed = lonely->sendData(COMData(QByteArray("x")), 3000);
    // Well below the 3000 ms that were allowed, which shows that the failed connection ended the
    // call and not the time-out.
    QVERIFY(timer.elapsed() < 2000);
    QCOMPARE(int(failed.getDataStates()), 0x400);
    QVERIFY2(failed.getMessage().startsWith(QLatin1String("Connection error, ")), qPrintable(failed.getMessage()));
}

void tst_COMIPC::keepAliveStretchesTheWaitUpToTheLimit()
{
    const QString name = uniqueName("keepalive");
    FramePeer peer;
    QVERIFY(peer.listenLocal(ComInternal::ipcSocketPath(name)));
    // A busy peer: keep-alives every 50 ms, the answer after 900 ms; the wait of 400 ms a period
    // passes without a keep-alive only where the machine holds the peer up for 350 ms.
    peer.setHandler([](FramePeer &p, const QByteArray &payload) {
        if (payload == "job") {
            // Keep-alives at 50, 100 and so on up to 850 ms make 17, the number the inbox is
            // checked for afterwards.
            for (int t = 50; t <= 850; t += 50)
                p.write(FramePeer::keepAlive(), t);
            p.write(FramePeer::frame("done"), 900);
        } else {
            // Keep-alives far beyond the limit below.
            for (int t = 50; t <= 8000; t += 50)
                p.write(FramePeer::keepAlive(), t);
        }
    });
    ChannelPtr channel = client(name);
    Inbox inbox(channel.get());

    // The answer comes after 900 ms, more than twice the wait of 400 ms, so it can only be
    // received if each keep-alive starts the period anew.
    COMData reply = channel->sendData(COMData(QByteArray("job")), 400);
    QCOMPARE(int(reply.getDataStates()), 0x200);
    QCOMPARE(reply.getData(), QByteArray("done"));
    // The keep-alives are passed on to the owner even though a sender was waiting at the time.
    ZAV_TRY_COMPARE(inbox.withState(0x800).size(), 17);

    // A peer that sends only keep-alives: the wait ends at the limit, long before the peer stops.
    channel->setKeepAliveWaitLimit(2000);
    QElapsedTimer timer;
    timer.start();
    // Without the lower limit set above, this wait could last up to ten times the default transfer
    // time-out, 100000 ms, and the peer would fall silent first.
    reply = channel->sendData(COMData(QByteArray("endless")), 400);
    const qint64 waited = timer.elapsed();
    QCOMPARE(int(reply.getDataStates()), 0x8400);
    // The lower bound shows that the limit of 2000 ms was used up and not just one period of 400
    // ms; the upper one lies before the peer's last keep-alive at 8000 ms.
    QVERIFY2(waited >= 1990 && waited < 6000, qPrintable(QString::number(waited)));
}

void tst_COMIPC::peerClosingDuringAWaitEndsItAtOnce()
{
    const QString name = uniqueName("peerclose");
    FramePeer peer;
    QVERIFY(peer.listenLocal(ComInternal::ipcSocketPath(name)));
    // Closes 50 ms after the request arrives, when the sender is already waiting for its answer.
    peer.setHandler([](FramePeer &p, const QByteArray &) { p.closeConnection(50); });
    ChannelPtr channel = client(name);

    QElapsedTimer timer;
    timer.start();
    const COMData reply = channel->sendData(COMData(QByteArray("bye")), 5000);
    QVERIFY(timer.elapsed() < 2000);
    // The error bit 0x400 is set here too, but with 0x30000 in place of the 0x8000 of a time-out.
    QCOMPARE(int(reply.getDataStates()), 0x30400);
    QCOMPARE(reply.getMessage(),
             QStringLiteral("Connection closed, no data received: (%1) (Nr. %2)").arg(name).arg(channel->getInternalNumber()));
    ZAV_TRY_COMPARE(channel->getSocketState(), QLocalSocket::UnconnectedState);

    // The next send connects again.
    peer.setHandler([](FramePeer &p, const QByteArray &) { p.write(FramePeer::frame("again")); });
    const COMData again = channel->sendData(COMData(QByteArray("hello")), 5000);
    QCOMPARE(again.getData(), QByteArray("again"));
    // connections() counts all connections accepted so far, not those still open, so the second
    // one proves that the send connected anew.
    QCOMPARE(peer.connections(), 2);
}

void tst_COMIPC::serverHandsOutOneChannelPerClient()
{
    const QString name = uniqueName("server");
    // The empty last argument makes the server use its default session name, which is checked two
    // lines below.
    COMIPCServer server(COMChannel::COMOptions(COMChannel::LocalServer), name, QString());
    QVERIFY(server.isListening());
    QCOMPARE(server.getSessionName(), QStringLiteral("COMMODULE"));
    QCOMPARE(server.openChannel(), 0);
    QVERIFY(server.getSocketPath().startsWith(mRuntime.path() + QLatin1Char('/')));

    QList<COMIPCChannel *> accepted;
    // Whoever receives this signal takes over the channel: it has to be started here and deleted
    // by the test at the end.
    connect(&server, &COMIPCServer::signalIncomingChannel, this, [&](COMIPCChannel *channel) {
        // Collected in the order of connecting. The client "one" is started before "two", so the
        // first entry is its other end, which the close further down depends on.
        accepted << channel;
        // The start centre's way: answer every message of a client on its own channel.
        connect(channel, &COMIPCChannel::signalReceiveData, channel,
                [channel](COMDataContainer::DataStates states, COMData data) {
                    if (int(states) == 0x200)
                        channel->sendData(COMData("ACK=" + data.getData()));
                });
        // Comes after the connect above, so that no message can be read before somebody listens
        // for it.
        channel->start(QThread::InheritPriority);
    });

    ChannelPtr one = client(name);
    ChannelPtr two = client(name);
    ZAV_TRY_COMPARE(accepted.size(), 2);
    QCOMPARE(accepted.at(0)->getServerName(), name);
    QCOMPARE(int(accepted.at(0)->getCOMOptions()), 0xa);
    QVERIFY(accepted.at(0) != accepted.at(1));

    const COMData answer = one->sendData(COMData(QByteArray("CLIENTID=1")), 5000);
    QCOMPARE(answer.getData(), QByteArray("ACK=CLIENTID=1"));
    const QByteArray big = pattern(1024 * 1024);
    const COMData bigAnswer = two->sendData(COMData(big), 5000);
    // The answer is four bytes longer than the request because of "ACK=".
    QCOMPARE(bigAnswer.getData().size(), big.size() + 4);

    // The server side closes: the client learns of it while idle.
    QSignalSpy clientInfo(one.get(), &COMIPCChannel::signalInfo);
    QCOMPARE(accepted.at(0)->closeChannel(2000), 0);
    ZAV_TRY_COMPARE(one->getSocketState(), QLocalSocket::UnconnectedState);
    // Other messages may have come in before this one, so the whole list is searched and not just
    // its first entry.
    ZAV_TRY_VERIFY(std::any_of(clientInfo.begin(), clientInfo.end(), [](const QList<QVariant> &args) {
        return args.at(1).toString().startsWith(QLatin1String("Connection closed: ("));
    }));
    // An accepted end whose peer has gone does not connect to its own server.
    const COMData orphan = accepted.at(0)->sendData(COMData(QByteArray("x")), 2000);
    // The plain 0x400 is the state of a connection error; a time-out would add 0x8000.
    QCOMPARE(int(orphan.getDataStates()), 0x400);

    QCOMPARE(server.closeChannel(), 0);
    QVERIFY(!server.isListening());
    // Handed-out channels live on after the server has stopped.
    QCOMPARE(two->sendData(COMData(QByteArray("still")), 5000).getData(), QByteArray("ACK=still"));
    // The first of these channels was closed before; closing it again does no harm and it still
    // has to be deleted.
    for (COMIPCChannel *channel : accepted)
        closeAndDelete(channel);
}

void tst_COMIPC::staleSocketIsRemoved()
{
    const QString name = uniqueName("stale");
    const QString path = ComInternal::ipcSocketPath(name);
    // A socket file that a crashed process left behind: bound, never removed.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        // Zeroing the structure also ends the path with a null byte, since only the characters of
        // the path are copied in. The path fits because ipcSocketPath() refuses names that are too
        // long.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        // bind creates the socket file and closing the descriptor does not remove it. As listen is
        // never called, nothing answers on it, just as after a crash.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    QVERIFY(QFileInfo::exists(path));
    QLocalServer plain;
    // Shows that the left-over really blocks the name, so the server's success below must come
    // from its removing the file.
    QVERIFY(!plain.listen(path)); // the name is taken until somebody removes the file

    COMIPCServer server(COMChannel::COMOptions(COMChannel::LocalServer), name, QStringLiteral("S1"));
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    QCOMPARE(server.getSessionName(), QStringLiteral("S1"));
    QSignalSpy incoming(&server, &COMIPCServer::signalIncomingChannel);
    ChannelPtr channel = client(name);
    QCOMPARE(channel->getSocketState(), QLocalSocket::ConnectedState);
    ZAV_TRY_COMPARE(incoming.count(), 1);
    // The test took over this channel with the signal and never started it, so it only has to be
    // released.
    closeAndDelete(incoming.at(0).at(0).value<COMIPCChannel *>());
}

void tst_COMIPC::onlyTheUserMayConnect()
{
    const QString name = uniqueName("private");
    COMIPCServer server(COMChannel::COMOptions(COMChannel::LocalServer), name, QString());
    QVERIFY(server.isListening());
    const QByteArray path = QFile::encodeName(server.getSocketPath());

    struct stat st;
    QCOMPARE(::lstat(path.constData(), &st), 0);
    // Read with lstat, so a link leading to a socket would not be accepted in its place.
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    // Connecting to a Unix socket on Linux needs write permission on its file, so with these six
    // bits clear other users are kept out.
    QCOMPARE(int(st.st_mode & 077), 0); // neither group nor others may connect
    const QByteArray folder = QFile::encodeName(QFileInfo(server.getSocketPath()).path());
    QCOMPARE(::lstat(folder.constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);

    // Try it as another user, with the folder closed and then open for passing through: the
    // socket's own mode must keep the other user out as well.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const QString python = QStringLiteral("/usr/bin/python3");
    // The skip stands behind the permission checks, so an ordinary user's run still performs
    // those.
    if (::geteuid() != 0 || setpriv.isEmpty() || !QFileInfo::exists(python))
        QSKIP("needs root, setpriv and /usr/bin/python3 to act as a second user");
    // Returns the child's output and exit code in one string: "connected/0" when the connection
    // came about, "Permission denied/3" when it was refused, or "hung" when the process did not
    // end within ten seconds.
    auto connectAsNobody = [&]() {
        QProcess process;
        // Changes user and group to 65534 and drops the supplementary groups, so that no right of
        // root's groups is left to the child.
        process.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"), python, QStringLiteral("-c"),
                                QStringLiteral("import socket,sys\ns=socket.socket(socket.AF_UNIX)\n"
                                               "try:\n s.connect(sys.argv[1])\nexcept OSError as e:\n"
                                               " print(e.strerror); sys.exit(3)\nprint('connected')"),
                                QString::fromLocal8Bit(path)});
        if (!process.waitForFinished(10000))
            return QStringLiteral("hung");
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed() + QLatin1Char('/')
               + QString::number(process.exitCode());
    };
    QSignalSpy incoming(&server, &COMIPCServer::signalIncomingChannel);
    const QByteArray runtime = QFile::encodeName(mRuntime.path());
    // In this first attempt the closed folder alone is enough to stop the other user.
    QCOMPARE(connectAsNobody(), QStringLiteral("Permission denied/3"));
    // Mode 0711 lets others pass through the folders without listing them, so the second refusal
    // has to come from the mode of the socket itself.
    QCOMPARE(::chmod(folder.constData(), 0711), 0);
    QCOMPARE(::chmod(runtime.constData(), 0711), 0);
    // The result is kept and compared only after the modes are back at 0700, because a failed
    // comparison leaves the function and would leave the folders open for the tests that follow.
    const QString second = connectAsNobody();
    ::chmod(folder.constData(), 0700);
    ::chmod(runtime.constData(), 0700);
    QCOMPARE(second, QStringLiteral("Permission denied/3"));
    // A connection that had been accepted would be announced through the event loop, so the loop
    // has to turn before the count of zero means anything.
    QCoreApplication::processEvents();
    QCOMPARE(incoming.count(), 0);
}

void tst_COMIPC::disconnectWithoutTimeoutLeavesTheChannelUsable()
{
    const QString name = uniqueName("disconnect");
    FramePeer peer;
    QVERIFY(peer.listenLocal(ComInternal::ipcSocketPath(name)));
    peer.setHandler([](FramePeer &p, const QByteArray &payload) { p.write(FramePeer::frame(payload)); });
    ChannelPtr channel = client(name);
    QCOMPARE(channel->getSocketState(), QLocalSocket::ConnectedState);

    // With a time-out of 0 the call does not wait for the disconnect, so the state is polled; with
    // 1000 ms further down it is read directly.
    QCOMPARE(channel->disconnectChannel(0), 0);
    ZAV_TRY_COMPARE(channel->getSocketState(), QLocalSocket::UnconnectedState);
    const COMData reply = channel->sendData(COMData(QByteArray("back")), 5000);
    QCOMPARE(reply.getData(), QByteArray("back"));
    QCOMPARE(peer.connections(), 2);

    QCOMPARE(channel->disconnectChannel(1000), 0);
    QCOMPARE(channel->getSocketState(), QLocalSocket::UnconnectedState);
    QCOMPARE(channel->closeChannel(1000), 0);
    // A closed channel takes no more requests.
    QCOMPARE(int(channel->sendData(COMData(QByteArray("late")), 500).getDataStates()), 0x400);
    // Closing a closed channel again counts as success, which the deleter depends on when the test
    // ends.
    QCOMPARE(channel->closeChannel(0), 0);
}

void tst_COMIPC::closeOnAChannelThatNeverRanIsRefused()
{
    COMIPCChannel channel(COMChannel::COMOptions(COMChannel::LocalClient), QStringLiteral("SERVERNAME=none"));
    QSignalSpy info(&channel, &COMIPCChannel::signalInfo);
    // The channel's thread was never started, so the send is turned down at once with a message
    // instead of being queued.
    channel.sendData(COMData(QByteArray("x")));
    QCOMPARE(info.count(), 1);
    QCOMPARE(info.at(0).at(1).toString(),
             QStringLiteral("Unable to send data, initialisation, closing or disconnecting currently in progress."));
    // Both calls return -2 for a channel that is not running, where a successful call returns 0.
    QCOMPARE(channel.closeChannel(100), -2);
    QCOMPARE(channel.disconnectChannel(100), -2);
}

// Each row gives one way of writing a key and its value. The mask is eight asterisks whatever the
// length of the value, so it does not reveal that either.
void tst_COMIPC::dumpsMaskSecrets_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("shown");

    // The value reaches up to the next #SEP#, so the blank inside it does not end the masking.
    QTest::newRow("a password item of a command list")
        << QByteArray("USER=bob#SEP#PASSWORD=s3cret word#SEP#LANGUAGE=de")
        << "USER=bob#SEP#PASSWORD=********#SEP#LANGUAGE=de";
    QTest::newRow("a settings password as a key/value item")
        << QByteArray("SETTINGSPWD#=#abc#SEP#X#=#1") << "SETTINGSPWD#=#********#SEP#X#=#1";
    QTest::newRow("a parameter in a command group")
        << QByteArray("CREATE=INSTANCE#CMD#-Password=top#ARG#-logonToken=t0k")
        << "CREATE=INSTANCE#CMD#-Password=********#ARG#-logonToken=********";
    // A short element and a three-letter attribute are both masked at full width, and the tags and
    // quotes around them stay.
    QTest::newRow("xml elements and attributes")
        << QByteArray("<PARM><PASSWORD>x</PASSWORD><USER ticket=\"abc\">bob</USER></PARM>")
        << "<PARM><PASSWORD>********</PASSWORD><USER ticket=\"********\">bob</USER></PARM>";
    QTest::newRow("nothing secret stays as it is") << QByteArray("LANGUAGE=de#SEP#STYLE=fusion")
                                                   << "LANGUAGE=de#SEP#STYLE=fusion";
}

void tst_COMIPC::dumpsMaskSecrets()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, shown);
    QCOMPARE(ComInternal::ipcDumpText(payload), shown);

    // The channel's own detail text carries the masked dump.
    const QString name = uniqueName("dump");
    FramePeer peer;
    QVERIFY(peer.listenLocal(ComInternal::ipcSocketPath(name)));
    ChannelPtr channel = client(name);
    // Attached once the channel is connected, so the first message recorded below is expected to
    // be the one about the send.
    QSignalSpy info(channel.get(), &COMIPCChannel::signalInfo);
    channel->sendData(COMData(payload));
    ZAV_TRY_COMPARE(peer.frames().size(), 1);
    QCOMPARE(peer.frames().first(), payload); // the peer gets the real bytes
    ZAV_TRY_VERIFY(!info.isEmpty());
    // The size is that of the real payload and not of the masked text: the first row reports 49
    // although its masked text has 46 characters.
    QCOMPARE(info.at(0).at(1).toString(), QStringLiteral("Try to send DATA: %1, Size: %2").arg(shown).arg(payload.size()));
}

// Sets up a QCoreApplication without a user interface, which the queued signals, the application's
// folder and its process id need.
QTEST_GUILESS_MAIN(tst_COMIPC)
#include "tst_comipc.moc"
