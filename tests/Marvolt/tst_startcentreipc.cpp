// The start centre's IPC server: the greeting of a new channel, the mapping of a channel to its
// plug-in entry by the client id, what an unmapped channel may still do (balloon messages, the
// call to the front), and language, style and style sheet reaching real loaders.

#include "startcentretestsupport.h"

#include "comipcchannel.h"
#include "comipcpath.h"
#include "comipcserver.h"
#include "zavtranslator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include "testsupport.h"

using StartCentreTest::Installation;

namespace {

// A loader's end of a channel to the start centre, keeping what it receives.
class Peer : public QObject
{
public:
    // The slot is connected before the channel starts, so the greeting sent to a new channel
    // cannot slip by. With this as context the lambda runs in the Peer's own thread, whichever
    // thread emits the signal, so received needs no lock.
    Peer()
        : channel(std::make_unique<COMIPCChannel>(COMChannel::COMOptions(COMChannel::LocalClient),
                                                  QStringLiteral("SERVERNAME=") + Marvolt::getIPCServerName()))
    {
        connect(channel.get(), &COMIPCChannel::signalReceiveData, this,
                [this](COMDataContainer::DataStates states, COMData data) {
                    // Other states are passed over, so one element of received is one whole
                    // message.
                    if (states.testFlag(COMDataContainer::DataComplete))
                        received << QString::fromUtf8(data.getData());
                });
        channel->start(QThread::InheritPriority);
    }
    // The destructor's body runs before the members go, so the channel is closed while received,
    // to which the slot appends, still exists.
    ~Peer() override { channel->closeChannel(1000); }
    void send(const QString &text) { channel->sendData(COMData(text.toUtf8())); }

    std::unique_ptr<COMIPCChannel> channel;
    // Whole messages in order of arrival. Tests compare the entire list, so an extra message fails
    // them just as a lost one does.
    QStringList received;
};

// A loader that writes its frames from a thread of its own straight onto a socket: its greeting,
// then reports until the start centre has taken the channel over and a few more. Returns the
// reports written.
QStringList writeReportsFromAnotherThread(const QByteArray &socketPath, const QString &greeting, const QString &prefix,
                                          const std::atomic<bool> &takenOver)
{
    // An empty list is the one sign of failure: no socket, no connection or a broken write. The
    // caller checks for it before comparing anything.
    QStringList reports;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return reports;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The size check comes first, so the copy runs only when at least one zero byte of address is
    // left to end the path. The comma operator then makes the result of connect() the value of the
    // second operand.
    if (socketPath.size() >= int(sizeof(address.sun_path))
        || (std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size())),
            ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)) {
        ::close(fd);
        return reports;
    }
    const auto write = [fd](const QString &message) {
        const QByteArray payload = message.toUtf8();
        // A frame is the payload's size in four big-endian bytes, then the payload in UTF-8.
        // "INSTANCELABEL=0-0" has 17 bytes, so its frame starts with 00 00 00 11 and is 21 bytes
        // long.
        QByteArray frame(4, '\0');
        qToBigEndian<qint32>(payload.size(), reinterpret_cast<uchar *>(frame.data()));
        frame += payload;
        // A stream socket may take only part of a frame. The loop goes on from the first byte not
        // yet sent, since a gap would make the reader take payload bytes for the next length.
        for (qsizetype done = 0; done < frame.size();) {
            // Without MSG_NOSIGNAL a write to a closed connection would raise SIGPIPE and end the
            // whole test program instead of returning an error.
            const ssize_t sent = ::send(fd, frame.constData() + done, size_t(frame.size() - done), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            // An interrupted call has been repeated above; what arrives here is a real failure,
            // and it ends the reports.
            if (sent <= 0)
                return false;
            done += sent;
        }
        return true;
    };
    bool written = write(greeting);
    // Three ends: a failed write, 20 reports after the takeover was seen, or 20000 reports if it
    // never is. If the takeover is first seen with 300 reports written, numbers 300 to 319 follow
    // and the list ends with 320.
    for (int after = 0; written && after < 20 && reports.size() < 20000;) {
        if (takenOver.load())
            ++after;
        // The number is the list's size before the append, so reports count up from 0 without
        // gaps: "0-0", "0-1" and so on. A lost or swapped report shows in the comparison.
        reports << prefix + QString::number(reports.size());
        written = write("INSTANCELABEL=" + reports.last());
    }
    ::close(fd);
    // After a failed write the list would hold a report that was not sent whole, so none is
    // returned.
    return written ? reports : QStringList();
}

// The start centre's socket gets its name when the IPC server renames it into place (it binds
// in a private folder beside the name first): the moment a SIGTERM finds the socket in the folder.
// Noted for the path in gWatchedSocket: how often, and whether SIGTERM had a handler then.
char gWatchedSocket[sizeof(sockaddr_un::sun_path)] = {0};
// Counted before the real rename is called, so an attempt that then fails counts as well.
std::atomic<int> gWatchedRenames{0};
// Overwritten at each watched rename; it means something only when gWatchedRenames is above 0.
std::atomic<bool> gHandlerWhenNamed{false};

} // namespace

// Stands in for the C library's rename, in this test program only (Qt's network library calls it
// through this program's symbols).
extern "C" __attribute__((visibility("default"))) int rename(const char *from, const char *to)
{
    using Rename = int (*)(const char *, const char *);
    // RTLD_NEXT looks for the symbol behind this program in the search order. Calling rename() by
    // name here would end in this same function again and recurse without end.
    static const Rename next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    // An empty gWatchedSocket switches the watch off, and renames to other targets go straight
    // through.
    if (to && gWatchedSocket[0] != '\0' && std::strcmp(to, gWatchedSocket) == 0) {
        // With a null new action sigaction() only reports the present one. It is asked before the
        // real rename, so the answer describes the moment before the socket has its name.
        struct sigaction current = {};
        gHandlerWhenNamed = ::sigaction(SIGTERM, nullptr, &current) == 0 && current.sa_handler != SIG_DFL;
        ++gWatchedRenames;
    }
    return next(from, to);
}

// Qt Test runs init() and cleanup() around each data row, so every row gets a new Installation, a
// new profile and a listening window. Peers then connect to that window, and settle() tells a test
// when an unmapped channel's earlier messages have been dealt with.
class TestStartCentreIpc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void greetingCarriesStyleAndSheet();
    void clientIdMapsTheChannel_data();
    void clientIdMapsTheChannel();
    void secondChannelReplacesTheFirst();
    void messagesRightAfterTheClientIdReachTheEntry();
    void balloonMessages_data();
    void balloonMessages();
    void unmappedChannelCallsTheWindow();
    void styleSheetFallback_data();
    void styleSheetFallback();
    void builtInStyleSheetParses();
    void broadcastsReachRealLoaders();
    void terminationHandlerBeforeTheSocket();

private:
    // Installs a plug-in file for the name and adds it to mProfile; the entry is not started.
    Plugin *addEntry(const QString &name);
    // Sends a balloon the dispatcher shows and waits for it: all sent before has been handled.
    bool settle(Peer &peer, QSignalSpy &balloons);
    // XDG_RUNTIME_DIR points here from initTestCase() on, so the folder has to last as long as the
    // test object.
    QTemporaryDir mRuntime;
    std::unique_ptr<Installation> mInst;
    std::unique_ptr<Marvolt> mWindow;
    // Handed to Profile::addProfile() in init() and not deleted by this class; the next init()
    // overwrites the pointer.
    Profile *mProfile = nullptr;
    // Not reset between tests, so each settle() waits for a title of its own and an earlier
    // balloon cannot satisfy it.
    int mSettles = 0;
};

void TestStartCentreIpc::initTestCase()
{
    QVERIFY(mRuntime.isValid());
    // A runtime folder named by XDG_RUNTIME_DIR is to be open to its owner only.
    QFile::setPermissions(mRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime.path()));
    // QTEST_MAIN has already built this program's QApplication when this runs, so the setting can
    // matter only to programs started later, such as the loader in broadcastsReachRealLoaders().
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ZAVTranslator::setLanguageChangeEventTime(0);
}

void TestStartCentreIpc::init()
{
    mInst = std::make_unique<Installation>();
    mProfile = new Profile(QStringLiteral("A"), nullptr);
    Profile::addProfile(mProfile);
    mWindow = std::make_unique<Marvolt>();
    // A Peer connects by the server's name, so the server must listen before a test creates one.
    QVERIFY(mWindow->createIPCServer());
    // The runner answers from the file name alone, so an entry gets its names without the plug-in
    // file being loaded. Name and InternalName are equal at first; a test can then tell a changed
    // name from the initial one.
    Plugin::setInformationRunner([](const QString &filePath, Profile *) {
        const QString name = Plugin::baseName(QFileInfo(filePath).fileName());
        return QHash<QString, QVariant>{{"Name", name}, {"InternalName", name}};
    });
}

void TestStartCentreIpc::cleanup()
{
    // A list of its own: the loop may switch entries off without disturbing what it walks over.
    const QList<Plugin *> active = Plugin::getActivePlugins();
    for (Plugin *plugin : active) {
        // Entries with a running mode other than 0 are waited for until they are idle; for the
        // rest it is enough to take back the running mark. This happens while the window still
        // exists to serve their channels.
        if (plugin->getRunningMode() != 0)
            ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
        else
            plugin->setRunning(false);
    }
    // Reverse order of init(): the window goes before the installation it works in.
    mWindow.reset();
    mInst.reset();
    // The language is set on the class and the variable on the process, so both would otherwise
    // carry over into the next test.
    Marvolt::setLanguage(QString());
    qunsetenv("ZAV_TEST_EVENT_FILE");
}

Plugin *TestStartCentreIpc::addEntry(const QString &name)
{
    return mProfile->addPlugin(mInst->installPlugin(name, "lib" + name + ".so"), false);
}

// Usable only on an unmapped channel, because a mapped one shows no balloons. The balloon stays in
// the spy, so a caller that counts has to add one. Only the last balloon is looked at; after 10
// seconds without it the result is false.
bool TestStartCentreIpc::settle(Peer &peer, QSignalSpy &balloons)
{
    const QString title = QStringLiteral("settle%1").arg(++mSettles);
    // Four items, the number a balloon needs to be shown. The first call sends
    // "BALLOONMSG=settle1#SEP#t#SEP#0#SEP#1".
    peer.send("BALLOONMSG=" + title + "#SEP#t#SEP#0#SEP#1");
    return QTest::qWaitFor([&] {
        return !balloons.isEmpty() && balloons.last().value(0).toString() == title;
    }, 10000);
}

void TestStartCentreIpc::greetingCarriesStyleAndSheet()
{
    Peer first;
    // The greeting is one message with both commands joined by #CMD#. Before any style or sheet is
    // set, both values are empty but their keys are still sent.
    ZAV_TRY_COMPARE(first.received, QStringList{"STYLE=#CMD#STYLESHEET="});
    mWindow->styleChanged("windowsvista");
    const QString sheet = mInst->dir.path() + "/sheet.css";
    QVERIFY(Installation::writeFile(sheet, "QLabel { color: red; }"));
    mWindow->loadStyleSheet(sheet, true);
    QCOMPARE(mWindow->getStyleSheetText(), QStringLiteral("QLabel { color: red; }"));
    // Connects only after style and sheet have changed, so its greeting must carry the values of
    // that moment and not those the first peer was given.
    Peer second;
    ZAV_TRY_COMPARE(second.received, QStringList{"STYLE=windowsvista#CMD#STYLESHEET=QLabel { color: red; }"});
    // Broadcasts go to mapped channels only.
    QCOMPARE(first.received.size(), 1);
}

void TestStartCentreIpc::clientIdMapsTheChannel_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("mapped");
    QTest::newRow("own id") << "CLIENTID=%1" << true;
    QTest::newRow("unknown id") << "CLIENTID=9999" << false;
    QTest::newRow("no id") << "CLIENTID=" << false;
    // With id 5 this sends "CLIENTID=5=8". The whole text after the first equals sign is the id;
    // cutting at the second one would map the channel to the entry by mistake.
    QTest::newRow("id holding equals") << "CLIENTID=%1=8" << false;
    // The key is matched with its case, so even the right id maps nothing here.
    QTest::newRow("lower case key") << "clientid=%1" << false;
}

void TestStartCentreIpc::clientIdMapsTheChannel()
{
    QFETCH(QString, message);
    QFETCH(bool, mapped);
    Plugin *plugin = addEntry("Scenor");
    QVERIFY(plugin);
    // Marks the entry as running without a loader process. An entry that is not running is not
    // mapped, as secondChannelReplacesTheFirst() checks.
    plugin->setRunning(true);
    QSignalSpy balloons(mWindow.get(), &Marvolt::balloonMessage);
    QSignalSpy states(plugin, &Plugin::changeStates);
    Peer peer;
    // Rows without %1 pass through arg() unchanged.
    peer.send(message.arg(plugin->getClientID()));
    if (mapped) {
        ZAV_TRY_COMPARE(plugin->getState(), Plugin::Connected);
        QVERIFY(plugin->getChannel());
        // Balloons on a mapped channel are the entry's and show nothing.
        peer.send("BALLOONMSG=a#SEP#b#SEP#1#SEP#100");
        // Serves as the marker that settle() cannot be here: messages of one channel are handled
        // in order, so once the name has changed the balloon before it has been dealt with too.
        peer.send("PLUGINNAME=Mapped");
        ZAV_TRY_COMPARE(plugin->getName(), QStringLiteral("Mapped"));
        QVERIFY(balloons.isEmpty());
    } else {
        QVERIFY(settle(peer, balloons));
        // The spy would also have caught a state that changed and went back, which a look at the
        // present state would miss.
        QVERIFY(states.isEmpty());
        QVERIFY(!plugin->getChannel());
    }
}

void TestStartCentreIpc::secondChannelReplacesTheFirst()
{
    Plugin *plugin = addEntry("Scenor");
    plugin->setRunning(true);
    Peer first;
    first.send("CLIENTID=" + plugin->getClientID());
    ZAV_TRY_VERIFY(plugin->getChannel());
    // QPointer turns null when the channel is deleted, so the test can see that the replaced
    // channel is really gone and not just set aside.
    QPointer<COMIPCChannel> old = plugin->getChannel();
    Peer second;
    second.send("CLIENTID=" + plugin->getClientID());
    ZAV_TRY_VERIFY(plugin->getChannel() && plugin->getChannel() != old.data());
    // Waited for separately, since the deletion may come later than the moment the entry gets its
    // new channel.
    ZAV_TRY_VERIFY(old.isNull());
    QCOMPARE(plugin->getState(), Plugin::Connected);
    // A record no longer running maps nothing.
    plugin->setRunning(false);
    Peer third;
    QSignalSpy balloons(mWindow.get(), &Marvolt::balloonMessage);
    third.send("CLIENTID=" + plugin->getClientID());
    // The balloon being shown is itself the proof: on a mapped channel it would have been
    // swallowed.
    QVERIFY(settle(third, balloons));
    QVERIFY(plugin->getChannel() != nullptr);
}

void TestStartCentreIpc::messagesRightAfterTheClientIdReachTheEntry()
{
    // The loader goes on reporting while the start centre hands its channel to the entry:
    // every report reaches the entry, in order. Each round is a new loader.
    Plugin *plugin = addEntry("Scenor");
    QVERIFY(plugin);
    plugin->setRunning(true);
    // The reports bypass Peer and COMIPCChannel and go onto the bare socket, so the path is taken
    // from the listening server.
    const QByteArray path = QFile::encodeName(mWindow->getIPCServer()->getSocketPath());
    QVERIFY(!path.isEmpty());
    QStringList labels;
    // Written in the test's thread and polled by the loader's thread, hence atomic.
    std::atomic<bool> takenOver{false};
    // Declared after labels and takenOver, so it is destroyed before them and takes both
    // connections along; the lambdas cannot run on locals that are gone.
    QObject receiver;
    // Relies on one signal for each report, emitted while the label is still that report's. Two
    // reports merged into one signal would show as a shorter list.
    connect(plugin, &Plugin::updatePluginInformations, &receiver, [&] { labels << plugin->getInstanceLabel(); });
    connect(plugin, &Plugin::changeStates, &receiver, [&](int state) { takenOver = state == Plugin::Connected; });
    for (int round = 0; round < 5; ++round) {
        labels.clear();
        // Reset before the thread starts: a value left from the round before would let the loader
        // stop after 20 reports, perhaps before its channel has been handed over.
        takenOver = false;
        const QString prefix = QStringLiteral("%1-").arg(round);
        const QString greeting = "CLIENTID=" + plugin->getClientID();
        QStringList written;
        std::atomic<bool> finished{false};
        std::thread loader([&] {
            written = writeReportsFromAnotherThread(path, greeting, prefix, takenOver);
            finished = true;
        });
        // Waiting here keeps the event loop turning, and the window lives in this thread. Joining
        // at once would block it, and the loader would not see the takeover.
        QTest::qWaitFor([&] { return finished.load(); }, 20000);
        loader.join();
        // Read only after join(), so the list needs no lock of its own.
        QVERIFY(!written.isEmpty());
        // The result is ignored on purpose: if reports are lost, the comparison below names the
        // difference.
        QTest::qWaitFor([&] { return labels.size() >= written.size(); }, 10000);
        QCOMPARE(labels, written);
    }
}

void TestStartCentreIpc::balloonMessages_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("ms");
    QTest::newRow("four items") << "Print#SEP#Done#SEP#2#SEP#3000" << true << "Print" << "Done" << 2 << 3000;
    // An icon that is no number becomes 0 and the balloon is still shown, whereas an empty time
    // suppresses it.
    QTest::newRow("icon no number") << "T#SEP#x#SEP#abc#SEP#5000" << true << "T" << "x" << 0 << 5000;
    // Splits into "", "", "1" and "10". Empty items have to be kept, otherwise only two would be
    // left and the balloon would be refused.
    QTest::newRow("empty title and text") << "#SEP##SEP#1#SEP#10" << true << "" << "" << 1 << 10;
    // Only the first equals sign, the one after BALLOONMSG, parts key from value.
    QTest::newRow("text holding equals") << "T#SEP#a=b#SEP#1#SEP#10" << true << "T" << "a=b" << 1 << 10;
    QTest::newRow("empty time") << "T#SEP#x#SEP#1#SEP#" << false << "" << "" << 0 << 0;
    // Exactly four items are accepted; this row has one too few, the last row one too many.
    QTest::newRow("three items") << "T#SEP#x#SEP#1" << false << "" << "" << 0 << 0;
    QTest::newRow("five items") << "T#SEP#x#SEP#1#SEP#2#SEP#3" << false << "" << "" << 0 << 0;
}

void TestStartCentreIpc::balloonMessages()
{
    QFETCH(QString, value);
    QFETCH(bool, shown);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(int, ms);
    QSignalSpy balloons(mWindow.get(), &Marvolt::balloonMessage);
    Peer peer;
    peer.send("BALLOONMSG=" + value);
    QVERIFY(settle(peer, balloons));
    // One of the balloons is the one from settle(). A shown row therefore gives 2 with its own
    // balloon first, a refused row gives 1.
    QCOMPARE(balloons.size(), shown ? 2 : 1);
    if (shown) {
        QCOMPARE(balloons.first().value(0).toString(), title);
        QCOMPARE(balloons.first().value(1).toString(), text);
        QCOMPARE(balloons.first().value(2).toInt(), icon);
        QCOMPARE(balloons.first().value(3).toInt(), ms);
    }
}

void TestStartCentreIpc::unmappedChannelCallsTheWindow()
{
    QVERIFY(!mWindow->isVisible());
    QSignalSpy balloons(mWindow.get(), &Marvolt::balloonMessage);
    Peer peer;
    peer.send("CALL=OTHER");
    peer.send("ADDSYSTRAYENTRY=x");
    // Both messages have been handled once this returns, so the window being hidden afterwards is
    // a result and not just a matter of timing.
    QVERIFY(settle(peer, balloons));
    QVERIFY(!mWindow->isVisible());
    peer.send("CALL=SHOWSTRCTR");
    ZAV_TRY_VERIFY(mWindow->isVisible());
}

void TestStartCentreIpc::styleSheetFallback_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("useGiven");
    QTest::addColumn<bool>("builtIn");
    QTest::newRow("given file") << "sheet.css" << true << false;
    // The file exists and is readable, yet the flag alone decides for the built-in sheet.
    QTest::newRow("given file not used") << "sheet.css" << false << true;
    QTest::newRow("missing file") << "missing.css" << true << true;
    QTest::newRow("empty path") << "" << true << true;
}

void TestStartCentreIpc::styleSheetFallback()
{
    QFETCH(QString, file);
    QFETCH(bool, useGiven);
    QFETCH(bool, builtIn);
    QVERIFY(Installation::writeFile(mInst->dir.path() + "/sheet.css", "QWidget { margin: 2px; }"));
    QFile resource(":/defaultStyle.css");
    QVERIFY(resource.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString builtInText = QString::fromLatin1(resource.readAll());
    // With an empty resource the built-in rows would compare empty with empty and prove nothing.
    QVERIFY(!builtInText.isEmpty());
    // An empty name has to stay an empty path; joined like the others it would become the path of
    // the folder.
    mWindow->loadStyleSheet(file.isEmpty() ? QString() : mInst->dir.path() + "/" + file, useGiven);
    QCOMPARE(mWindow->getStyleSheetText(), builtIn ? builtInText : QStringLiteral("QWidget { margin: 2px; }"));
    // Shown windows take the sheet at once; a hidden one leaves it for later.
    QVERIFY(mWindow->styleSheet().isEmpty());
    mWindow->show();
    // Loaded a second time because the first call met a hidden window; only now does the sheet
    // have to reach the widget.
    mWindow->loadStyleSheet(file.isEmpty() ? QString() : mInst->dir.path() + "/" + file, useGiven);
    QCOMPARE(mWindow->styleSheet(), mWindow->getStyleSheetText());
    // A sheet that cannot be read changes nothing.
    const QString locked = mInst->dir.path() + "/locked.css";
    QVERIFY(Installation::writeFile(locked, "QLabel {}"));
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // Some users, root above all, can read a file without any permissions. The check is made only
    // where opening really fails.
    if (!QFile(locked).open(QIODevice::ReadOnly)) {
        const QString before = mWindow->getStyleSheetText();
        mWindow->loadStyleSheet(locked, true);
        QCOMPARE(mWindow->getStyleSheetText(), before);
    }
}

namespace {

// A Qt message handler is a plain function without a context argument, so what it collects has to
// be kept outside it.
QStringList sStyleWarnings;
QtMessageHandler sPreviousHandler = nullptr;

void collectStyleWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive))
        sStyleWarnings << message;
    // Passes every message on, so the test's normal log stays complete while warnings are being
    // collected.
    if (sPreviousHandler)
        sPreviousHandler(type, context, message);
}

} // namespace

// The start centre and every plug-in loader set the built-in sheet on the application: one that
// does not parse is dropped whole, with a warning in every program's log.
void TestStartCentreIpc::builtInStyleSheetParses()
{
    QFile resource(":/defaultStyle.css");
    QVERIFY(resource.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString sheet = QString::fromLatin1(resource.readAll());
    // The sheet belongs to the application and would style the widgets of later tests, so it is
    // put back before the check, which returns on failure.
    const QString before = qApp->styleSheet();
    sStyleWarnings.clear();
    sPreviousHandler = qInstallMessageHandler(collectStyleWarnings);
    qApp->setStyleSheet(sheet);
    QLabel probe(QStringLiteral("styled"));
    // Polishing makes Qt apply the sheet to a widget without showing it, so warnings come while
    // the handler is still installed.
    probe.ensurePolished();
    qApp->setStyleSheet(before);
    qInstallMessageHandler(sPreviousHandler);
    QVERIFY2(sStyleWarnings.isEmpty(), qPrintable(sStyleWarnings.join(QLatin1Char('\n'))));
}

void TestStartCentreIpc::broadcastsReachRealLoaders()
{
    QVERIFY(QFile::copy(QStringLiteral(HOSTLET_BINARY), Plugin::getLoaderProgram()));
    QFile::setPermissions(Plugin::getLoaderProgram(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString folder = mInst->programFolder + "/PLUGINS/tstguiplugin";
    QDir().mkpath(folder);
    QVERIFY(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/tstguiplugin.so"), folder + "/tstguiplugin.so"));
    const QString events = mInst->dir.path() + "/events.txt";
    // Set before start(), since a new process gets its environment when it is started.
    qputenv("ZAV_TEST_EVENT_FILE", QFile::encodeName(events));
    // Reads the file anew at each call. Until the loader has written something the list is empty,
    // which lets the waits below simply try again.
    const auto seen = [&events] {
        QFile file(events);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };
    Plugin *plugin = mProfile->addPlugin(folder + "/tstguiplugin.so", false);
    QVERIFY(plugin);
    Plugin *other = addEntry("Scenor");
    QVERIFY(other);
    other->setRunning(true); // active, but never connected: skipped by broadcasts
    QVERIFY(plugin->start());
    ZAV_TRY_COMPARE(plugin->getState(), Plugin::Connected);

    mWindow->setCurrentLanguage("DEU");
    ZAV_TRY_VERIFY(seen().contains("language|DEU"));
    mWindow->styleChanged("windowsvista");
    const QString sheet = mInst->dir.path() + "/sheet.css";
    QVERIFY(Installation::writeFile(sheet, "QLabel { color: green; }"));
    mWindow->loadStyleSheet(sheet, true);
    // The same language again sends nothing.
    mWindow->setCurrentLanguage("DEU");
    // Sent last on the same channel, so the report also shows that everything before it has
    // arrived. Only then is the count of language lines final.
    plugin->getChannel()->sendData(COMData(QByteArray("SYSTRAYENTRYCLICKED=report")));
    ZAV_TRY_VERIFY(seen().filter("report|").size() == 1);
    // The sheet is the one just broadcast; the base style expected in the loader is QFusionStyle
    // although the style sent was "windowsvista".
    QCOMPARE(seen().filter("report|").first(), QStringLiteral("report|styleSheet=QLabel { color: green; }|base=QFusionStyle"));
    QCOMPARE(seen().count("language|DEU"), 1);

    // Closing the window with Yes closes the loaders; the start centre stays.
    other->setRunning(false);
    // Gives the answer in place of a message box, which would otherwise wait for a user.
    Marvolt::setMessageAnswer([](QMessageBox::Icon, const QString &, const QString &, QMessageBox::StandardButtons) {
        return QMessageBox::Yes;
    });
    // Stays at -1 unless the quit handler is called, which is how the test sees that the start
    // centre did not quit.
    int quitWith = -1;
    Marvolt::setQuitHandler([&quitWith](int code) { quitWith = code; });
    QCloseEvent close;
    QCoreApplication::sendEvent(mWindow.get(), &close);
    // The close event is refused while the loader is being shut down, so the window remains.
    QVERIFY(!close.isAccepted());
    ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
    // Both hooks are set on the class and would act in later tests; the quit handler also refers
    // to a local variable of this one.
    Marvolt::setMessageAnswer({});
    Marvolt::setQuitHandler({});
    QCOMPARE(quitWith, -1);
}

void TestStartCentreIpc::terminationHandlerBeforeTheSocket()
{
    // The start centre removes its socket on SIGTERM only where SIGTERM has its default action
    // (a test program's own handler is set aside meanwhile). The handler must be in place before
    // the socket has its name: a SIGTERM right after would leave the socket behind.
    mWindow.reset();
    const QByteArray path = QFile::encodeName(ComInternal::ipcSocketPath(Marvolt::getIPCServerName()));
    QVERIFY(!path.isEmpty() && path.size() < int(sizeof(gWatchedSocket)));
    QVERIFY(!QFileInfo::exists(QFile::decodeName(path)));
    // The extra byte is the closing zero that QByteArray keeps behind its data; the size check
    // above leaves room for it.
    std::memcpy(gWatchedSocket, path.constData(), size_t(path.size()) + 1);
    gWatchedRenames = 0;
    gHandlerWhenNamed = false;
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction previous = {};
    QCOMPARE(::sigaction(SIGTERM, &byDefault, &previous), 0);
    mWindow = std::make_unique<Marvolt>();
    const bool listens = mWindow->createIPCServer();
    // The next call does two things at once: it puts the earlier handling back and fetches what
    // the start centre had installed. It comes before the checks, which return on failure and
    // would leave the signal changed.
    struct sigaction installed = {};
    ::sigaction(SIGTERM, &previous, &installed);
    gWatchedSocket[0] = '\0';
    QVERIFY(listens);
    QVERIFY(installed.sa_handler != SIG_DFL);
    QCOMPARE(gWatchedRenames.load(), 1);
    QVERIFY(gHandlerWhenNamed.load());
}

QTEST_MAIN(TestStartCentreIpc)
#include "tst_startcentreipc.moc"
