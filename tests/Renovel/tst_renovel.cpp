// The real Renovel program under a test start centre on a local socket, against the host
// simulator answering the update telegrams: the program frame (exit codes, keep-alives, order
// types), the update check, updates with their refusals and roll-back, an abort during the
// download, the downgrade data and a termination request during an installation.

#include "comipcchannel.h"
#include "comipcpath.h"
#include "hostsimulator.h"
#include "reservedport.h"
#include "updorder.h"
#include "zipfixtures.h"

#include <QDirIterator>
#include <QDomDocument>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <csignal>
#include <memory>
#include "testsupport.h"

using namespace ZavHostSim;
using ZipFixture::Item;

namespace {

// Runs the Renovel binary as a child process between two partners played by the test: StartCentre
// launches it and exchanges orders over a local socket, and UpdateHost answers its telegrams on a
// local TCP port. A test builds an order with makeOrder() or updateOrder(), sends it and waits for
// the final reply. It then compares that reply with the files in a temporary install folder, the
// requests the host recorded and the exit code. The host must be started before an order is built,
// because the connection string contains its port, and launch() must come before connectChannel().
const QString kEnvironment = QStringLiteral("linux-x86_64_RELEASE");

// Creates missing parent folders and replaces an existing file. A short write counts as failure.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A missing file and an empty one both give an empty array, so tests that must tell them apart
// check for existence as well.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns paths relative to the folder, for example "sub/b.txt", sorted because the iterator
// promises no order. Only files are listed, so an empty folder does not show up.
QStringList filesBelow(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(folder.size() + 1);
    out.sort();
    return out;
}

// One request as the host received it. parm maps the tag names below PARM to their texts; a
// repeated tag would keep its last value.
struct HostRequest
{
    QString function;
    QString language;
    QHash<QString, QString> parm;
};

// The host's update programs: GETUPDINFO answers with the configured reply, GETPGM with the
// package in DATEN (after the gate opens, when one is set), SETUPDSTS with a plain PARM.
class UpdateHost
{
public:
    // The responder captures this object, so it has to stay at its address while the simulator can
    // call it.
    UpdateHost()
    {
        Options o;
        o.family = Family::Envelope;
        o.envelope.jobType = QStringLiteral("CLD");
        sim = std::make_unique<HostSimulator>(o);
        sim->setResponder([this](const Telegram &t) { return answer(t); });
    }
    // Port 0 lets the system choose a free port, so test programs running side by side do not
    // collide.
    bool start() { return sim->start(0, true); }
    // Has a usable port only after start().
    QString connection() const { return QStringLiteral("HOST=127.0.0.1 PORT=%1 SRVCLDJOB").arg(sim->port()); }

    void setInfoReply(const QByteArray &response)
    {
        QMutexLocker lock(&mutex);
        infoReply = response;
    }
    // The package travels as Base64 because XML text cannot hold arbitrary bytes. The reply is
    // built once here and not for each request.
    void setPackage(const QByteArray &package)
    {
        QMutexLocker lock(&mutex);
        packageReply = "<Response><DATEN>" + package.toBase64() + "</DATEN></Response>";
    }
    // Gives a copy taken under the lock, in order of arrival, so a test can look at it while
    // further requests come in.
    QList<HostRequest> requests(const QString &function) const
    {
        QMutexLocker lock(&mutex);
        QList<HostRequest> out;
        for (const HostRequest &r : recorded) {
            if (r.function == function)
                out << r;
        }
        return out;
    }

    // Not owned. It has to be set before start() and must outlive the host, since answer() reads
    // it without the lock; null means the package is sent at once.
    QSemaphore *gate = nullptr;
    std::unique_ptr<HostSimulator> sim;

private:
    // Records each request before answering it, so a test can wait for a request whose answer is
    // still held back. Keep-alives are neither recorded nor answered.
    QList<QByteArray> answer(const Telegram &t)
    {
        if (t.keepAlive)
            return {};
        QDomDocument document;
        document.setContent(t.payload);
        const QDomElement request = document.documentElement().firstChildElement(QStringLiteral("Request"));
        HostRequest r;
        r.function = request.attribute(QStringLiteral("func"));
        r.language = request.attribute(QStringLiteral("language"));
        const QDomElement parm = request.firstChildElement(QStringLiteral("PARM"));
        // Takes the parameters by whatever tags they have, so a test can compare the complete set.
        for (QDomElement e = parm.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            r.parm.insert(e.tagName(), e.text());
        QByteArray reply;
        {
            // The lock ends with this block, before the wait for the gate. Held longer, it would
            // block requests() in abortDuringDownload(), which polls while the download is held
            // back.
            QMutexLocker lock(&mutex);
            recorded << r;
            if (r.function == QLatin1String("GETUPDINFO"))
                reply = infoReply;
            else if (r.function == QLatin1String("GETPGM"))
                reply = packageReply;
            else
                reply = "<Response><PARM><RETCODE>0</RETCODE></PARM></Response>";
        }
        // The wait is limited to 30 seconds, so a test that fails before opening the gate does not
        // leave the simulator waiting forever. The package is sent in either case.
        if (r.function == QLatin1String("GETPGM") && gate)
            gate->tryAcquire(1, 30000);
        return {reply};
    }

    // Mutable because the const method requests() locks it too.
    mutable QMutex mutex;
    QByteArray infoReply;
    QByteArray packageReply;
    QList<HostRequest> recorded;
};

// The start centre's side: starts Renovel, connects as its only client and collects its replies.
class StartCentre : public QObject
{
public:
    // Cleans up after a test that left early through a failed check: the channel is closed first,
    // and a process still running is killed so that it does not outlive the test.
    ~StartCentre() override
    {
        closeChannel();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Without the name the process is not told which local socket to serve. The extra arguments
    // come last.
    void launch(bool withName = true, const QStringList &extra = {})
    {
        static int counter = 0;
        // The process id separates test programs running at the same time, and the counter
        // separates the launches within one of them.
        name = QStringLiteral("RenovelTest_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        QStringList args;
        if (withName)
            args << QStringLiteral("-UPDMODULE=") + name;
        // The log folder is passed as Base64 of its UTF-8 bytes. The device name, UUID and
        // language are fixed because the host-side checks look for them in the requests.
        args << QStringLiteral("-InstanceLogPath=") + QString::fromLatin1(logDir.path().toUtf8().toBase64())
             << QStringLiteral("-logLevel=4") << QStringLiteral("-DeviceName=DEV1")
             << QStringLiteral("-DeviceUuid=UUID-1") << QStringLiteral("-Language=de") << extra;
        // Shows the child's error output among the test's own messages.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(RENOVEL_BINARY), args);
    }

    QString socketPath() const { return ComInternal::ipcSocketPath(name); }

    // Waits in two steps, each up to ten seconds: first for the socket file, which shows that the
    // process has come up, then for the connection itself.
    bool connectChannel()
    {
        if (!QTest::qWaitFor([this] { return QFileInfo::exists(socketPath()); }, 10000))
            return false;
        // SERVERNAME has to equal the name passed as -UPDMODULE.
        channel = new COMIPCChannel(COMChannel::COMOptions(COMChannel::LocalClient),
                                    QStringLiteral("SERVERNAME=") + name + QStringLiteral("#SEP#DisableProcessEvents"));
        // With this object as context, a signal from the channel's thread is queued to the test's
        // thread. The lists then need no lock, but they fill only while the test handles events,
        // as qWaitFor() does.
        connect(channel, &COMIPCChannel::signalReceiveData, this,
                [this](COMDataContainer::DataStates states, COMData data) {
                    // Deliveries before the last one of a message are skipped, so each message is
                    // decoded once.
                    if (!(states & COMDataContainer::DataComplete))
                        return;
                    UPDOrder order;
                    UPDOrder::fromCOMData(data, order);
                    // Both lists grow together: the same index means the same reply, which
                    // waitForFinal() relies on.
                    received << order;
                    raw << data.getData();
                });
        channel->start(QThread::InheritPriority);
        return QTest::qWaitFor([this] { return channel->getSocketState() == QLocalSocket::ConnectedState; }, 10000);
    }

    // Can be called again without effect, because the pointer is reset; the destructor calls it
    // even after a test has closed the channel itself.
    void closeChannel()
    {
        if (channel) {
            channel->closeChannel(2000);
            delete channel;
            channel = nullptr;
        }
    }

    void send(const UPDOrder &order)
    {
        COMData data(false);
        UPDOrder::toCOMData(data, order);
        channel->sendData(data);
    }

    // The final reply (type 14) of the next order, after the replies already seen.
    bool waitForFinal(UPDOrder *out, int timeoutMs = 30000)
    {
        // Starts behind the last final reply handed out. With replies of types 15, 15, 14 the
        // final one is at index 2 and consumed becomes 3, so the next call cannot return it again.
        const int from = consumed;
        const bool ok = QTest::qWaitFor(
            [&] {
                for (int i = from; i < received.size(); ++i) {
                    if (received.at(i).type == 14)
                        return true;
                }
                return false;
            },
            timeoutMs);
        // On a timeout *out and consumed stay as they were.
        if (!ok)
            return false;
        for (int i = from; i < received.size(); ++i) {
            if (received.at(i).type == 14) {
                // Read again from the bytes: the record's copies leave the container out.
                UPDOrder::fromCOMData(COMData(raw.at(i)), *out);
                consumed = i + 1;
                return true;
            }
        }
        return false;
    }

    // Lists the states of the progress replies (type 15) with repeats in a row joined: 3, 4, 4, 4,
    // 5 gives 3, 4, 5. It covers all orders since the launch, not just the latest.
    QList<int> progressStates() const
    {
        QList<int> states;
        for (const UPDOrder &o : received) {
            if (o.type == 15 && (states.isEmpty() || states.last() != o.state))
                states << o.state;
        }
        return states;
    }

    // Sends the close order, type 16, after which an orderly process ends by itself, and returns
    // its exit code.
    int closeAndWait()
    {
        UPDOrder close;
        close.type = 16;
        send(close);
        process.waitForFinished(10000);
        return process.exitCode();
    }

    // Joins all log files of the process. Lines may still be missing while it runs, so most checks
    // of the log come after it has ended.
    QString log() const
    {
        QString text;
        for (const QString &f : filesBelow(logDir.path()))
            text += QString::fromUtf8(readFile(logDir.path() + QLatin1Char('/') + f));
        return text;
    }

    QProcess process;
    QString name;
    COMIPCChannel *channel = nullptr;
    QList<UPDOrder> received;
    QList<QByteArray> raw;
    int consumed = 0;
    QTemporaryDir logDir;
};

UPDOrder makeOrder(int type, const QString &install, const QString &connection)
{
    UPDOrder order(QStringLiteral("Renovel"), QStringLiteral("01.06.10.24"), QStringLiteral("Update program"), install);
    order.type = type;
    order.environment = kEnvironment;
    order.connectionString = connection;
    return order;
}

// Builds one entry in the form used both in an update order and in RECOVERY.xml.
QString versionInfo(const QString &version, const QString &fileName, int size)
{
    return QStringLiteral("<VERSIONINFO><PGM>Renovel</PGM><ENV>%1</ENV><VERSION>%2</VERSION><FILENAME>%3</FILENAME>"
                          "<FILESIZE>%4</FILESIZE><REQUIRE></REQUIRE></VERSIONINFO>")
        .arg(kEnvironment, version, fileName)
        .arg(size);
}

// Announces the true size of the package. Renovel compares it with what arrives, so a test that
// wants a mismatch changes fileSize afterwards.
UPDOrder updateOrder(const QString &install, const QString &connection, const QByteArray &package,
                     const QString &version = QStringLiteral("1.6.10.25"))
{
    UPDOrder order = makeOrder(12, install, connection);
    order.newVersion = version;
    order.fileName = QStringLiteral("Renovel_%1.zip").arg(version);
    order.container = QStringLiteral("C1");
    order.fileSize = package.size();
    order.versionInfo = versionInfo(version, order.fileName, package.size());
    return order;
}

// RECOVERY.xml with one entry per version, each with its package file.
void writeRecovery(const QString &folder, const QStringList &versions, const QHash<QString, QByteArray> &packages = {})
{
    QString xml = QStringLiteral("<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n<ROOT>\n");
    for (const QString &v : versions) {
        const QString file = QStringLiteral("Renovel_%1.zip").arg(v);
        // A version without a given package gets a short text as its file. That is enough where
        // only entries and file names matter, but such a file cannot be installed.
        const QByteArray package = packages.value(v, QByteArray("package ") + v.toLatin1());
        xml += versionInfo(v, file, package.size()) + QLatin1Char('\n');
        writeFile(folder + QLatin1Char('/') + file, package);
    }
    xml += QStringLiteral("</ROOT>");
    writeFile(folder + QStringLiteral("/RECOVERY.xml"), xml.toUtf8());
}

// Keeps the order of the document, so comparisons also check where an entry stands. A missing file
// gives an empty list.
QStringList recoveryVersions(const QString &folder)
{
    QDomDocument document;
    document.setContent(readFile(folder + QStringLiteral("/RECOVERY.xml")));
    QStringList out;
    const QDomNodeList entries = document.elementsByTagName(QStringLiteral("VERSIONINFO"));
    for (int i = 0; i < entries.count(); ++i)
        out << entries.at(i).firstChildElement(QStringLiteral("VERSION")).text();
    return out;
}

// The host's answer to an update check. The version is used twice, as VERSION and within FILENAME,
// and REQUIRE joins its name=value parts with #SEP#.
QByteArray offer(const QString &pgm, const QString &version, int size = 1234, const QString &force = QStringLiteral("1"))
{
    return QStringLiteral("<Response><PARM><PGM>%1</PGM><ENV>%2</ENV><VERSION>%3</VERSION><CONTAINER>C1</CONTAINER>"
                          "<FILENAME>Renovel_%3.zip</FILENAME><FILESIZE>%4</FILESIZE>"
                          "<REQUIRE>Qt=5.15.x#SEP#Marvolt=01.06.10.24#SEP#X=1</REQUIRE><FORCE>%5</FORCE>"
                          "<RETRY>3</RETRY><NEXTRY>60</NEXTRY></PARM></Response>")
        .arg(pgm, kEnvironment, version)
        .arg(size)
        .arg(force)
        .toUtf8();
}

// Starts the host, the update process and its channel, and sends the order that checks for an
// update of the installation in the folder; *result is the order's final reply. Fails the
// running test (and returns) where a step does not succeed.
void runCheck(UpdateHost &host, StartCentre &centre, const QString &install, UPDOrder *result)
{
    // A failed QVERIFY leaves only this helper, so each caller has to ask currentTestFailed()
    // before it uses the result.
    QVERIFY(host.start());
    centre.launch();
    QVERIFY(centre.connectChannel());
    // Built only now because the connection string needs the port of the started host.
    centre.send(makeOrder(10, install, host.connection()));
    QVERIFY(centre.waitForFinal(result));
}

} // namespace

class tst_Renovel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutServerNameEndsWith255();
    void keepAliveOrderTypesAndClose();
    void startCentreGoneEndsWith1();
    void terminationAfterTheRunEndsNormally();
    void checkUpdate_data();
    void checkUpdate();
    void checkFailsWithoutWritableFolder();
    void connectionErrorBarsTheConnectionForTheProcess();
    void emptyInstallPathGetsAReply();
    void updateInstallsAndKeepsDowngradeData();
    void refusedOrFailedInstallTouchesNothing_data();
    void refusedOrFailedInstallTouchesNothing();
    void abortDuringDownload();
    void downgradeCheckChoosesTheLastOlderEntry_data();
    void downgradeCheckChoosesTheLastOlderEntry();
    void downgradeInstallsAndPrunesNewerEntries();
    void updateRemovesOnlyTheLastOlderEntry();
    void failedDowngradeReportsToTheHost();
    void largePackageIsInstalledAndKeptWhole();
    void terminationDuringInstallFinishesIt();
};

// Runs once before the first test. Arguments of queued signals are copied through Qt's type
// system, and without the registration such signals would be dropped with a warning.
void tst_Renovel::initTestCase()
{
    qRegisterMetaType<COMData>("COMData");
    qRegisterMetaType<COMDataContainer::DataStates>("COMDataContainer::DataStates");
    qRegisterMetaType<QLocalSocket::LocalSocketState>("QLocalSocket::LocalSocketState");
}

// Without a name there is nothing to connect to, so the process has to end by itself and leave the
// reason in its log.
void tst_Renovel::withoutServerNameEndsWith255()
{
    StartCentre centre;
    centre.launch(false);
    QVERIFY(centre.process.waitForFinished(10000));
    QCOMPARE(centre.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(centre.process.exitCode(), 255);
    QVERIFY(centre.log().contains(QStringLiteral("Server name is empty, abort Renovel")));
}

void tst_Renovel::keepAliveOrderTypesAndClose()
{
    StartCentre centre;
    centre.name.clear();
    centre.launch();
    // A socket file left behind by an earlier process of the same name is no obstacle.
    centre.process.kill();
    // The first launch only served to set the name and arguments; the same program is started
    // again below, now with a plain file in the way.
    centre.process.waitForFinished(5000);
    const QString stale = centre.socketPath();
    QVERIFY(writeFile(stale, "stale"));
    centre.process.start(centre.process.program(), centre.process.arguments());
    // The stale file has five bytes while a socket reports size 0, so the size shows when the file
    // is gone or replaced.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(stale).size() == 0; }, 10000)); // a socket now
    QVERIFY(centre.connectChannel());

    UPDOrder keepAlive(QStringLiteral("Marvolt"), QStringLiteral("01.06.10.24"), QStringLiteral("Start centre"),
                       QStringLiteral("/opt/zav"));
    keepAlive.type = 18;
    keepAlive.statusText = QStringLiteral("ping");
    keepAlive.requirements.insert(QStringLiteral("Qt"), QStringLiteral("5.15.x"));
    centre.send(keepAlive);
    ZAV_TRY_COMPARE(centre.received.size(), 1);
    // The expected answer is the same order with type 19. Comparing the serialized bytes covers
    // every field at once, including the status text and the requirements.
    UPDOrder expected(keepAlive);
    expected.type = 19;
    // Set separately because copying a record leaves the container out.
    expected.container = keepAlive.container;
    COMData a(false);
    COMData b(false);
    UPDOrder::toCOMData(a, expected);
    UPDOrder::toCOMData(b, centre.received.first());
    QCOMPARE(b.getData(), a.getData());

    // Progress, final, keep-alive answers and no-operations from the start centre get no answer,
    // nor does a message that is no order record.
    for (int type : {15, 14, 19, 99, 42}) {
        UPDOrder order;
        order.type = type;
        centre.send(order);
    }
    centre.channel->sendData(COMData(QByteArray("\0\0\0\x0c broken"), false));
    // Works as a marker: once its answer has come as the second reply, the messages sent before it
    // have been passed over without one.
    centre.send(keepAlive);
    ZAV_TRY_COMPARE(centre.received.size(), 2);
    QCOMPARE(centre.received.at(1).type, 19);
    QCOMPARE(centre.closeAndWait(), 0);
    QVERIFY(centre.log().contains(QStringLiteral("## ERROR: Invalid UPDOrder for Renovel")));
}

// Closing the socket without the close order counts as losing the start centre. The process must
// then end by itself, with 1 instead of 0.
void tst_Renovel::startCentreGoneEndsWith1()
{
    StartCentre centre;
    centre.launch();
    QVERIFY(centre.connectChannel());
    centre.closeChannel();
    QVERIFY(centre.process.waitForFinished(15000));
    QCOMPARE(centre.process.exitCode(), 1);
}

// The start centre ends the update process with SIGTERM once its run is over (here: a check that
// found no update, as for every plug-in of a new profile): a normal end, exit code 0, and nothing
// in the log that reads as a fault.
void tst_Renovel::terminationAfterTheRunEndsNormally()
{
    QTemporaryDir install;
    UpdateHost host;
    // Offers the version that is already installed, so the check ends with state 8, no update.
    host.setInfoReply(offer(QStringLiteral("Renovel"), QStringLiteral("1.6.10.24")));
    StartCentre centre;
    UPDOrder result;
    runCheck(host, centre, install.path(), &result);
    // Leaves here because result has no meaning if the helper stopped early.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result.state, 8);
    QCOMPARE(::kill(pid_t(centre.process.processId()), SIGTERM), 0);
    QVERIFY(centre.process.waitForFinished(15000));
    QCOMPARE(centre.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(centre.process.exitCode(), 0);
    const QString log = centre.log();
    QVERIFY2(log.contains(QStringLiteral("Termination requested")), qPrintable(log.right(3000)));
    // Collects the lines at fault so that a failure prints them. The level names stand in a column
    // of seven characters, hence the blanks after ERROR and FATAL.
    QStringList alarming;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("|WARNING|")) || line.contains(QStringLiteral("|ERROR  |"))
            || line.contains(QStringLiteral("|FATAL  |")))
            alarming << line;
    }
    QVERIFY2(alarming.isEmpty(), qPrintable(alarming.join(QLatin1Char('\n'))));
}

void tst_Renovel::checkUpdate_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<bool>("force"); // for an offered update

    QTest::newRow("newer version offered") << offer(QStringLiteral("Renovel"), QStringLiteral("1.6.10.25")) << 2 << QString()
                                           << true;
    // The host's flag rule: set unless empty, "0" or "false".
    QTest::newRow("FORCE of any other text is set")
        << offer(QStringLiteral("Renovel"), QStringLiteral("1.6.10.25"), 1234, QStringLiteral("X")) << 2 << QString()
        << true;
    QTest::newRow("FORCE 0 is not set")
        << offer(QStringLiteral("Renovel"), QStringLiteral("1.6.10.25"), 1234, QStringLiteral("0")) << 2 << QString()
        << false;
    QTest::newRow("FORCE false is not set")
        << offer(QStringLiteral("Renovel"), QStringLiteral("1.6.10.25"), 1234, QStringLiteral("FALSE")) << 2
        << QString() << false;
    // Equal although the texts differ: leading zeros do not count.
    QTest::newRow("equal version") << offer(QStringLiteral("Renovel"), QStringLiteral("1.6.10.24")) << 8 << QString() << false;
    // The third part decides, 9 against 10, whatever follows. Comparing the joined digits, 169100
    // against 161024, would wrongly call it newer.
    QTest::newRow("three digit part is older") << offer(QStringLiteral("Renovel"), QStringLiteral("1.6.9.100")) << 8
                                               << QString() << false;
    // Here the first three parts are equal and 100 is greater than 24.
    QTest::newRow("three digit part is newer") << offer(QStringLiteral("Renovel"), QStringLiteral("1.6.10.100")) << 2
                                               << QString() << true;
    // A version with only three parts is not offered, although 25 in its third place is greater
    // than 10.
    QTest::newRow("two dots") << offer(QStringLiteral("Renovel"), QStringLiteral("1.6.25")) << 8 << QString() << false;
    // The program name must match exactly, including upper and lower case.
    QTest::newRow("program differs in case") << offer(QStringLiteral("renovel"), QStringLiteral("1.6.10.25")) << 8
                                             << QString() << false;
    // An error text from the host is no failure of the check: the state is 8 as without an update,
    // and the user's text is preferred to the English one.
    QTest::newRow("host error") << QByteArray("<Response><ERROR><TXT-ENU>No update</TXT-ENU>"
                                              "<TXT-USER>Kein Update</TXT-USER></ERROR></Response>")
                                << 8 << QStringLiteral("Kein Update") << false;
}

void tst_Renovel::checkUpdate()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, state);
    QFETCH(QString, statusText);
    QFETCH(bool, force);
    QTemporaryDir install;
    UpdateHost host;
    host.setInfoReply(reply);
    StartCentre centre;
    UPDOrder result;
    runCheck(host, centre, install.path(), &result);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result.state, state);
    QCOMPARE(result.statusText, statusText);

    const QList<HostRequest> requests = host.requests(QStringLiteral("GETUPDINFO"));
    QCOMPARE(requests.size(), 1);
    // Passed as "de" on the command line and sent in upper case.
    QCOMPARE(requests.first().language, QStringLiteral("DE"));
    QCOMPARE(requests.first().parm.value(QStringLiteral("PGM")), QStringLiteral("Renovel"));
    QCOMPARE(requests.first().parm.value(QStringLiteral("ENV")), kEnvironment);
    QCOMPARE(requests.first().parm.value(QStringLiteral("VERSION")), QStringLiteral("01.06.10.24"));
    QCOMPARE(requests.first().parm.value(QStringLiteral("DEVICENAME")), QStringLiteral("DEV1"));
    // A check alone reports no status to the host; only installations do.
    QVERIFY(host.requests(QStringLiteral("SETUPDSTS")).isEmpty());
    if (state == 2) {
        QVERIFY(result.newVersion.startsWith(QStringLiteral("1.6.10.")));
        QCOMPARE(result.newVersionText, QStringLiteral("01.06.10.") + result.newVersion.mid(7).rightJustified(2, '0'));
        QCOMPARE(result.fileSize, 1234);
        QCOMPARE(result.force, force);
        QCOMPARE(result.container, QStringLiteral("C1"));
        // The offer names three requirements, and two of them are expected to come back.
        QCOMPARE(result.requirements.size(), 2);
        QCOMPARE(result.requirements.value(QStringLiteral("Marvolt")), QStringLiteral("01.06.10.24"));
        // The total is the file size plus a fixed share of 400000, so 401234 for this offer.
        QCOMPARE(result.progressTotal, 1234 + 400000);
        // The reply carries the host's data as an XML text of its own, including fields that have
        // no place in the order, such as NEXTRY.
        QDomDocument info;
        QVERIFY(info.setContent(result.versionInfo));
        QCOMPARE(info.documentElement().tagName(), QStringLiteral("VERSIONINFO"));
        QCOMPARE(info.documentElement().firstChildElement(QStringLiteral("NEXTRY")).text(), QStringLiteral("60"));
    }
    QCOMPARE(centre.closeAndWait(), 0);
}

// The folder is checked before the host is asked: the simulator must not receive a single
// telegram, and the missing folder must not be created.
void tst_Renovel::checkFailsWithoutWritableFolder()
{
    QTemporaryDir dir;
    const QString missing = dir.path() + QStringLiteral("/not-there");
    UpdateHost host;
    host.setInfoReply(offer(QStringLiteral("Renovel"), QStringLiteral("1.6.10.25")));
    StartCentre centre;
    UPDOrder result;
    runCheck(host, centre, missing, &result);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result.state, 9);
    // The path and the connection string follow each other without a separator.
    QCOMPARE(result.statusText, QStringLiteral("#TR#PGM3847##: ") + missing + host.connection());
    QCOMPARE(host.sim->telegramCount(), 0);
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(centre.closeAndWait(), 0);
}

void tst_Renovel::connectionErrorBarsTheConnectionForTheProcess()
{
    QTemporaryDir install;
    // Supplies a port on which this test starts no host, so the first order runs into a connection
    // error.
    ZavTest::ReservedPort closed;
    QVERIFY(closed.port());
    const QString connection = QStringLiteral("HOST=127.0.0.1 PORT=%1 SRVCLDJOB").arg(closed.port());
    StartCentre centre;
    centre.launch();
    QVERIFY(centre.connectChannel());
    centre.send(makeOrder(10, install.path(), connection));
    UPDOrder result;
    QVERIFY(centre.waitForFinal(&result));
    QCOMPARE(result.state, 9);
    QVERIFY(!result.statusText.isEmpty());
    // Both a check and an update are refused now, with a text that names the earlier error instead
    // of a new attempt.
    for (int type : {10, 12}) {
        centre.send(makeOrder(type, install.path(), connection));
        QVERIFY(centre.waitForFinal(&result));
        QCOMPARE(result.state, 9);
        QCOMPARE(result.statusText, QStringLiteral("Avoid request, previous connection error occured: ") + connection);
    }
    QCOMPARE(centre.closeAndWait(), 0);
    // One final reply per order, also where an error reply is followed by the order's end.
    int finals = 0;
    for (const UPDOrder &o : centre.received)
        finals += o.type == 14 ? 1 : 0;
    // One for the order that failed to connect and one for each of the two that were barred.
    QCOMPARE(finals, 3);
}

void tst_Renovel::emptyInstallPathGetsAReply()
{
    const QByteArray package = ZipFixture::zip({{"a.txt", "new a"}});
    UpdateHost host;
    host.setPackage(package);
    QVERIFY(host.start());
    StartCentre centre;
    centre.launch();
    QVERIFY(centre.connectChannel());
    // With an empty path, relative file names would be resolved against the working folder, which
    // the child shares with the test. That is why a.txt is looked for there below.
    centre.send(updateOrder(QString(), host.connection(), package));
    UPDOrder result;
    QVERIFY(centre.waitForFinal(&result));
    QCOMPARE(result.state, 9);
    QCOMPARE(result.statusText, QStringLiteral("Install path is empty."));
    QVERIFY(!QFileInfo::exists(QStringLiteral("a.txt")));
    QCOMPARE(centre.closeAndWait(), 0);
}

// The full path of a successful update: the files, the states, the data kept for a downgrade, its
// permissions and the report to the host.
void tst_Renovel::updateInstallsAndKeepsDowngradeData()
{
    QTemporaryDir dir;
    const QString install = dir.path() + QStringLiteral("/install");
    QVERIFY(writeFile(install + QStringLiteral("/a.txt"), "old a"));
    QVERIFY(writeFile(install + QStringLiteral("/sub/b.txt"), "old b"));
    // Not part of the package, so it has to survive the update.
    QVERIFY(writeFile(install + QStringLiteral("/keep.txt"), "keep"));
    // A shared installation (readable by every user, its group kept for what is added to it).
    QCOMPARE(::chmod(QFile::encodeName(install).constData(), 02755), 0);
    // Covers a replaced file at the top and in a subfolder, a file in a new folder, an empty file
    // and an entry that is only a folder.
    const QByteArray package = ZipFixture::zip({{"a.txt", "new a"},
                                                {"sub/b.txt", "new b"},
                                                {"new/c.txt", "new c"},
                                                {"empty.txt", QByteArray()},
                                                {"logs", {}, Item::Folder}},
                                               true);
    UpdateHost host;
    host.setPackage(package);
    QVERIFY(host.start());
    StartCentre centre;
    centre.launch();
    QVERIFY(centre.connectChannel());
    centre.send(updateOrder(install, host.connection(), package));
    UPDOrder result;
    QVERIFY(centre.waitForFinal(&result));
    QCOMPARE(result.state, 7);
    QCOMPARE(result.statusText, QString());
    QCOMPARE(result.progressCurrent, result.progressTotal);
    // Success is reported as progress state 7 too, before or beside the final reply.
    QCOMPARE(centre.progressStates(), QList<int>({3, 4, 5, 7}));

    QCOMPARE(filesBelow(install),
             QStringList({"RECOVERY/RECOVERY.xml", "RECOVERY/Renovel_1.6.10.25.zip", "a.txt", "empty.txt", "keep.txt",
                          "new/c.txt", "sub/b.txt"}));
    QCOMPARE(readFile(install + QStringLiteral("/a.txt")), QByteArray("new a"));
    QCOMPARE(readFile(install + QStringLiteral("/sub/b.txt")), QByteArray("new b"));
    // Checked apart from the list above, which contains no empty folders.
    QVERIFY(QFileInfo(install + QStringLiteral("/logs")).isDir());
    QCOMPARE(readFile(install + QStringLiteral("/RECOVERY/Renovel_1.6.10.25.zip")), package);
    QCOMPARE(recoveryVersions(install + QStringLiteral("/RECOVERY")), QStringList{"1.6.10.25"});
    // The downgrade data is as readable as the installation around it, as its other new folders
    // are, though the update process keeps its own files private.
    const QList<QPair<QString, int>> modes{{"/RECOVERY", 02755},
                                           {"/new", 02755},
                                           {"/RECOVERY/RECOVERY.xml", 0644},
                                           {"/RECOVERY/Renovel_1.6.10.25.zip", 0644}};
    for (const auto &expected : modes) {
        // Uses stat() because Qt's permission flags do not include the set-group-ID bit. New
        // folders inherit that bit, 02000, from the install folder; the mask 07777 removes the
        // file type.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(install + expected.first).constData(), &st), 0);
        QVERIFY2(int(st.st_mode & 07777) == expected.second,
                 qPrintable(QStringLiteral("%1: %2").arg(expected.first).arg(st.st_mode & 07777, 0, 8)));
    }

    const QList<HostRequest> pgm = host.requests(QStringLiteral("GETPGM"));
    QCOMPARE(pgm.size(), 1);
    QCOMPARE(pgm.first().parm.value(QStringLiteral("VERSION")), QStringLiteral("1.6.10.25"));
    QCOMPARE(pgm.first().parm.value(QStringLiteral("CONTAINER")), QStringLiteral("C1"));
    // A refusal may reach the start centre before the update process has told the host.
    ZAV_TRY_COMPARE(host.requests(QStringLiteral("SETUPDSTS")).size(), 1);
    // Asked for again, as the waiting check above keeps no copy of the list.
    const QList<HostRequest> status = host.requests(QStringLiteral("SETUPDSTS"));
    QCOMPARE(status.size(), 1);
    // The environment linux-x86_64_RELEASE arrives in two parts, as PLATFORM and UPDTYPE.
    // Comparing the whole map also rules out additional parameters; UPDSTS is 1 for success.
    const QHash<QString, QString> expected = {{"DEVICE", "DEV1"},          {"UUID", "UUID-1"},
                                              {"PLUGIN", "Renovel"},       {"NAME", "Update program"},
                                              {"VERSION", "1.6.10.25"},    {"PLATFORM", "linux-x86_64"},
                                              {"UPDTYPE", "RELEASE"},      {"UPDSTS", "1"},
                                              {"UPDTXT", ""}};
    QCOMPARE(status.first().parm, expected);

    // The first update on a machine leaves nothing older to go back to.
    UPDOrder check = makeOrder(11, install, host.connection());
    check.currentVersion = QStringLiteral("01.06.10.25");
    centre.send(check);
    QVERIFY(centre.waitForFinal(&result));
    QCOMPARE(result.state, 13);
    QCOMPARE(centre.closeAndWait(), 0);
}

// sizeOffset is added to the announced size, and a text in "logged" must appear in the process's
// log.
void tst_Renovel::refusedOrFailedInstallTouchesNothing_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<int>("sizeOffset");
    QTest::addColumn<QString>("statusText"); // "%1": the install folder
    QTest::addColumn<QString>("logged");

    // The good entries stand in front of the bad one, so work already done on them has to leave no
    // trace. They cover a replaced file, one in a subfolder and one whose folder would be new.
    const QList<Item> good = {{"a.txt", "new a"}, {"sub/b.txt", "new b"}, {"newdir/c.txt", "new c"}};
    // The test creates "blocker" as a plain file, so no folder of that name can be made for this
    // entry.
    QTest::newRow("unwritable file: path through a regular file")
        << ZipFixture::zip(good + QList<Item>{{"blocker/x.txt", "x"}}) << 0
        << QStringLiteral("#TR#KRT2091###ARG#%1/blocker/x.txt") << QString();
    // Would land beside the install folder, which is why the file lists are taken one level
    // higher.
    QTest::newRow("entry leaving with dot-dot") << ZipFixture::zip(good + QList<Item>{{"../evil.txt", "x"}}) << 0
                                                << QStringLiteral("#TR#KRT2089##") << "\"../evil.txt\"";
    QTest::newRow("absolute entry") << ZipFixture::zip(good + QList<Item>{{"/tmp/renovel-evil.txt", "x"}}) << 0
                                    << QStringLiteral("#TR#KRT2089##") << "\"/tmp/renovel-evil.txt\"";
    // The name stays inside the folder, but the entry is a link to /etc; it is refused for its
    // kind and not for its path.
    QTest::newRow("link entry") << ZipFixture::zip(good + QList<Item>{{"etc", "/etc", Item::Link}}) << 0
                                << QStringLiteral("#TR#KRT2089##") << "\"etc\"";
    const QByteArray stored("DATA-OF-C-THAT-GETS-DAMAGED");
    // One byte of the stored data is changed, so the entry no longer matches its checksum. The
    // intact a.txt precedes it and must not be replaced either.
    QTest::newRow("wrong CRC")
        << ZipFixture::flipDataByte(ZipFixture::zip({{"a.txt", "new a"}, {"newdir/c.txt", stored}}), stored) << 0
        << QStringLiteral("#TR#KRT2089##") << "\"newdir/c.txt\"";
    // The package itself is intact; the order announces one byte more. The status text names both
    // sizes, the received one first.
    const QByteArray whole = ZipFixture::zip(good);
    QTest::newRow("one byte shorter than announced")
        << whole << 1 << QStringLiteral("#TR#KRT2088###ARG#%1#ARG#%2").arg(whole.size()).arg(whole.size() + 1)
        << QString();
}

void tst_Renovel::refusedOrFailedInstallTouchesNothing()
{
    QFETCH(QByteArray, package);
    QFETCH(int, sizeOffset);
    QFETCH(QString, statusText);
    QFETCH(QString, logged);
    QTemporaryDir dir;
    const QString install = dir.path() + QStringLiteral("/install");
    QVERIFY(writeFile(install + QStringLiteral("/a.txt"), "old a"));
    QVERIFY(writeFile(install + QStringLiteral("/sub/b.txt"), "old b"));
    QVERIFY(writeFile(install + QStringLiteral("/blocker"), "a plain file"));
    // Lists the parent of the install folder, so a file written beside it would show too.
    const QStringList before = filesBelow(dir.path());

    UpdateHost host;
    host.setPackage(package);
    QVERIFY(host.start());
    StartCentre centre;
    centre.launch();
    QVERIFY(centre.connectChannel());
    UPDOrder order = updateOrder(install, host.connection(), package);
    order.fileSize += sizeOffset;
    centre.send(order);
    UPDOrder result;
    QVERIFY(centre.waitForFinal(&result));
    QCOMPARE(result.state, 9);
    // Only texts with a marker take the folder, since arg() warns when there is nothing to
    // replace.
    QCOMPARE(result.statusText, statusText.contains(QLatin1String("%1")) ? statusText.arg(install) : statusText);

    QCOMPARE(filesBelow(dir.path()), before);
    QCOMPARE(readFile(install + QStringLiteral("/a.txt")), QByteArray("old a"));
    QCOMPARE(readFile(install + QStringLiteral("/sub/b.txt")), QByteArray("old b"));
    // A failed update must not leave downgrade data, which would offer a version that was never
    // installed.
    QVERIFY(!QFileInfo::exists(install + QStringLiteral("/RECOVERY")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/renovel-evil.txt")));
    // A refusal may reach the start centre before the update process has told the host.
    ZAV_TRY_COMPARE(host.requests(QStringLiteral("SETUPDSTS")).size(), 1);
    const QList<HostRequest> status = host.requests(QStringLiteral("SETUPDSTS"));
    QCOMPARE(status.size(), 1);
    // The host gets status 2 and a general message key, while the start centre gets the exact
    // reason.
    QCOMPARE(status.first().parm.value(QStringLiteral("UPDSTS")), QStringLiteral("2"));
    QCOMPARE(status.first().parm.value(QStringLiteral("UPDTXT")), QStringLiteral("PGM3530"));
    QCOMPARE(centre.closeAndWait(), 0);
    // Read after the process has ended, when its log is complete.
    if (!logged.isEmpty())
        QVERIFY2(centre.log().contains(logged), qPrintable(logged));
}

void tst_Renovel::abortDuringDownload()
{
    QTemporaryDir dir;
    const QString install = dir.path() + QStringLiteral("/install");
    QVERIFY(writeFile(install + QStringLiteral("/a.txt"), "old a"));
    const QByteArray package = ZipFixture::zip({{"a.txt", "new a"}});
    // Declared before the host so that it is destroyed after it.
    QSemaphore gate;
    UpdateHost host;
    host.gate = &gate;
    host.setPackage(package);
    QVERIFY(host.start());
    StartCentre centre;
    centre.launch();
    QVERIFY(centre.connectChannel());
    centre.send(updateOrder(install, host.connection(), package));
    // Once the request is recorded, Renovel is waiting for the package, so the abort is certain to
    // fall into the download.
    QVERIFY(QTest::qWaitFor([&] { return host.requests(QStringLiteral("GETPGM")).size() == 1; }, 15000));

    UPDOrder abort;
    abort.type = 17;
    centre.send(abort);
    // The gate opens only after the process has shown the abort as state 10. Opened earlier, the
    // package could arrive and be installed before the abort is noticed.
    ZAV_TRY_VERIFY(centre.progressStates().contains(10));
    gate.release();
    UPDOrder result;
    QVERIFY(centre.waitForFinal(&result));
    QCOMPARE(result.state, 10);
    QCOMPARE(readFile(install + QStringLiteral("/a.txt")), QByteArray("old a"));
    // No downgrade data either: the install folder holds just its old file.
    QCOMPARE(filesBelow(install), QStringList{"a.txt"});
    // A refusal may reach the start centre before the update process has told the host.
    ZAV_TRY_COMPARE(host.requests(QStringLiteral("SETUPDSTS")).size(), 1);
    const QList<HostRequest> status = host.requests(QStringLiteral("SETUPDSTS"));
    QCOMPARE(status.size(), 1);
    // Differs from PGM3530, the key sent for a failed installation.
    QCOMPARE(status.first().parm.value(QStringLiteral("UPDTXT")), QStringLiteral("PGM3531"));

    // Every later start order of the same process stops before the download.
    centre.send(updateOrder(install, host.connection(), package));
    QVERIFY(centre.waitForFinal(&result));
    // Still the single request from before, although a whole new update was ordered.
    QCOMPARE(host.requests(QStringLiteral("GETPGM")).size(), 1);
    QCOMPARE(readFile(install + QStringLiteral("/a.txt")), QByteArray("old a"));
    QCOMPARE(centre.closeAndWait(), 0);
}

void tst_Renovel::downgradeCheckChoosesTheLastOlderEntry_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("versionText");

    // 23 and 24 are both older than 25, and the later entry wins; 26 is newer and is passed over.
    QTest::newRow("last older of 23 and 24 under 25")
        << QStringList{"1.6.10.23", "1.6.10.24", "1.6.10.26"} << "01.06.10.25" << 11 << "1.6.10.24" << "01.06.10.24";
    // Compared as text, "9" would be greater than "10" and the entry would be missed.
    QTest::newRow("single digit part is older") << QStringList{"1.6.9.24"} << "01.06.10.24" << 11 << "1.6.9.24"
                                                << "01.06.09.24";
    // The 9 decides before the 100 is looked at. The display text pads to two digits and leaves
    // the three digits alone.
    QTest::newRow("longer part compares as a number") << QStringList{"1.6.9.100"} << "01.06.10.24" << 11
                                                      << "1.6.9.100" << "01.06.09.100";
    // An entry for the installed version itself is not older.
    QTest::newRow("nothing older") << QStringList{"1.6.10.25"} << "01.06.10.25" << 13 << QString() << QString();
}

void tst_Renovel::downgradeCheckChoosesTheLastOlderEntry()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, installed);
    QFETCH(int, state);
    QFETCH(QString, version);
    QFETCH(QString, versionText);
    QTemporaryDir dir;
    // The files behind the entries are mere placeholders, as a check installs nothing.
    writeRecovery(dir.path() + QStringLiteral("/RECOVERY"), entries);
    UpdateHost host;
    QVERIFY(host.start());
    StartCentre centre;
    centre.launch();
    QVERIFY(centre.connectChannel());
    UPDOrder check = makeOrder(11, dir.path(), host.connection());
    check.currentVersion = installed;
    centre.send(check);
    UPDOrder result;
    QVERIFY(centre.waitForFinal(&result));
    QCOMPARE(result.state, state);
    QCOMPARE(result.downgradeVersion, version);
    QCOMPARE(result.downgradeVersionText, versionText);
    if (state == 11)
        QCOMPARE(result.downgradeFileName, QStringLiteral("Renovel_%1.zip").arg(version));
    QVERIFY(host.requests(QStringLiteral("SETUPDSTS")).isEmpty());
    QCOMPARE(centre.closeAndWait(), 0);
}

void tst_Renovel::downgradeInstallsAndPrunesNewerEntries()
{
    QTemporaryDir dir;
    const QString install = dir.path() + QStringLiteral("/install");
    const QString recovery = install + QStringLiteral("/RECOVERY");
    QVERIFY(writeFile(install + QStringLiteral("/a.txt"), "a of 26"));
    const QByteArray old = ZipFixture::zip({{"a.txt", "a of 24"}});
    writeRecovery(recovery, {"1.6.10.24", "1.6.10.25", "1.6.10.26"}, {{"1.6.10.24", old}});
    UpdateHost host;
    QVERIFY(host.start());
    StartCentre centre;
    centre.launch();
    QVERIFY(centre.connectChannel());
    UPDOrder order = makeOrder(13, install, host.connection());
    order.currentVersion = QStringLiteral("01.06.10.26");
    order.downgradeVersion = QStringLiteral("1.6.10.24");
    order.downgradeVersionText = QStringLiteral("01.06.10.24");
    order.downgradeFileName = QStringLiteral("Renovel_1.6.10.24.zip");
    centre.send(order);
    UPDOrder result;
    QVERIFY(centre.waitForFinal(&result));
    QCOMPARE(result.state, 12);
    QCOMPARE(readFile(install + QStringLiteral("/a.txt")), QByteArray("a of 24"));
    // Going back to 24 removes the entries 25 and 26 and their files. The entry for 24 stays, as
    // it now describes the installed version.
    QCOMPARE(recoveryVersions(recovery), QStringList{"1.6.10.24"});
    QCOMPARE(filesBelow(recovery), QStringList({"RECOVERY.xml", "Renovel_1.6.10.24.zip"}));
    // A downgrade that succeeds is not reported to the host; a failed one is, as
    // failedDowngradeReportsToTheHost() shows.
    QVERIFY(host.requests(QStringLiteral("SETUPDSTS")).isEmpty());
    QCOMPARE(centre.closeAndWait(), 0);
}

void tst_Renovel::updateRemovesOnlyTheLastOlderEntry()
{
    QTemporaryDir dir;
    const QString install = dir.path() + QStringLiteral("/install");
    const QString recovery = install + QStringLiteral("/RECOVERY");
    // The order names 24 as installed. The last entry older than that is 23, so 23 goes, while 22
    // and 24 stay and 25 is added.
    writeRecovery(recovery, {"1.6.10.22", "1.6.10.23", "1.6.10.24"});
    const QByteArray package = ZipFixture::zip({{"a.txt", "a of 25"}});
    UpdateHost host;
    host.setPackage(package);
    QVERIFY(host.start());
    StartCentre centre;
    centre.launch();
    QVERIFY(centre.connectChannel());
    centre.send(updateOrder(install, host.connection(), package));
    UPDOrder result;
    QVERIFY(centre.waitForFinal(&result));
    QCOMPARE(result.state, 7);
    QCOMPARE(recoveryVersions(recovery), QStringList({"1.6.10.22", "1.6.10.24", "1.6.10.25"}));
    QCOMPARE(filesBelow(recovery), QStringList({"RECOVERY.xml", "Renovel_1.6.10.22.zip", "Renovel_1.6.10.24.zip",
                                                "Renovel_1.6.10.25.zip"}));
    QCOMPARE(readFile(recovery + QStringLiteral("/Renovel_1.6.10.25.zip")), package);
    QCOMPARE(centre.closeAndWait(), 0);
}

void tst_Renovel::failedDowngradeReportsToTheHost()
{
    QTemporaryDir dir;
    writeRecovery(dir.path() + QStringLiteral("/RECOVERY"), {"1.6.10.23"});
    // A sound package right outside the RECOVERY folder. The order naming it must be refused for
    // its path, since the file exists and could be unpacked.
    writeFile(dir.path() + QStringLiteral("/outside.zip"), ZipFixture::zip({{"a.txt", "x"}}));
    UpdateHost host;
    QVERIFY(host.start());
    StartCentre centre;
    centre.launch();
    QVERIFY(centre.connectChannel());
    // The empty name would lead to the folder itself, the second one out of it; both end with the
    // same text.
    for (const QString &name : {QString(), QStringLiteral("../outside.zip")}) {
        UPDOrder order = makeOrder(13, dir.path(), host.connection());
        order.downgradeFileName = name;
        centre.send(order);
        UPDOrder result;
        QVERIFY(centre.waitForFinal(&result));
        QCOMPARE(result.state, 9);
        QCOMPARE(result.statusText, QStringLiteral("Could not open downgradefile."));
    }
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/a.txt")));
    // One report for each of the two failed orders.
    ZAV_TRY_COMPARE(host.requests(QStringLiteral("SETUPDSTS")).size(), 2);
    const QList<HostRequest> status = host.requests(QStringLiteral("SETUPDSTS"));
    QCOMPARE(status.size(), 2);
    QCOMPARE(status.first().parm.value(QStringLiteral("UPDTXT")), QStringLiteral("PGM3530"));
    QCOMPARE(centre.closeAndWait(), 0);
}

// A package larger than the pieces in which it is decoded, checked and kept: the installed files
// and the kept package are byte for byte what the host sent.
void tst_Renovel::largePackageIsInstalledAndKeptWhole()
{
    QTemporaryDir dir;
    const QString install = dir.path() + QStringLiteral("/install");
    // 9 MiB plus 17 bytes makes 9437201, which is no multiple of any round piece size, so the last
    // piece is a partial one.
    const QList<Item> items{{"big.bin", ZipFixture::randomBytes(9 * 1024 * 1024 + 17, 11)},
                            {"small.txt", "small"},
                            {"other.bin", ZipFixture::randomBytes(300 * 1024, 12)}};
    const QByteArray package = ZipFixture::zip(items);
    UpdateHost host;
    host.setPackage(package);
    QVERIFY(host.start());
    StartCentre centre;
    centre.launch();
    QVERIFY(centre.connectChannel());
    centre.send(updateOrder(install, host.connection(), package));
    UPDOrder result;
    QVERIFY(centre.waitForFinal(&result));
    QCOMPARE(result.state, 7);
    for (const Item &item : items)
        QVERIFY2(readFile(install + QLatin1Char('/') + item.path) == item.data, qPrintable(item.path));
    // Compared inside QVERIFY, which keeps megabytes of binary data out of a failure message.
    QVERIFY(readFile(install + QStringLiteral("/RECOVERY/Renovel_1.6.10.25.zip")) == package);
    QCOMPARE(centre.closeAndWait(), 0);
}

// A half-finished installation would mix old and new files, so the request to end must not cut it
// short.
void tst_Renovel::terminationDuringInstallFinishesIt()
{
    QTemporaryDir dir;
    const QString install = dir.path() + QStringLiteral("/install");
    QList<Item> items;
    // 160 files of 192 KiB make 30 MiB, enough work for the signal to arrive while the order is
    // likely to be running. Each name exists beforehand with old content, so every file is a
    // replacement.
    for (int i = 0; i < 160; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(writeFile(install + QLatin1Char('/') + name, "old"));
        items << Item{name, ZipFixture::randomBytes(192 * 1024, quint32(i + 1))};
    }
    const QByteArray package = ZipFixture::zip(items);
    UpdateHost host;
    host.setPackage(package);
    QVERIFY(host.start());
    StartCentre centre;
    centre.launch();
    QVERIFY(centre.connectChannel());
    centre.send(updateOrder(install, host.connection(), package));
    // Waits for progress state 4, so the signal is not sent before the order has got that far.
    ZAV_TRY_VERIFY(centre.progressStates().contains(4));
    ::kill(pid_t(centre.process.processId()), SIGTERM);
    const bool ended = centre.process.waitForFinished(60000);
    // A process that hangs is killed, and the end of its log is printed before the check fails.
    if (!ended) {
        centre.process.kill();
        centre.process.waitForFinished(5000);
        qWarning().noquote() << centre.log().right(4000);
    }
    QVERIFY(ended);
    QCOMPARE(centre.process.exitStatus(), QProcess::NormalExit);
    // Ended as after a lost connection when the request came while the order ran; unpacking
    // handles no events, so it may be seen only after the order: then the end is a normal one.
    const bool seenWhileRunning = centre.log().contains(QStringLiteral("Termination requested while an order runs"));
    // Both moments are allowed, but each has its own exit code, and the log line decides which one
    // applies.
    QCOMPARE(centre.process.exitCode(), seenWhileRunning ? 1 : 0);
    // The installation ran to its end: every file is the new one, no old one is left aside.
    for (const Item &item : items)
        QVERIFY2(readFile(install + QLatin1Char('/') + item.path) == item.data, qPrintable(item.path));
    // Files with this ending are old versions moved aside during the replacement; one that remains
    // would mean the clean-up was skipped.
    for (const QString &f : filesBelow(install))
        QVERIFY2(!f.endsWith(QLatin1String("_tempDelete")), qPrintable(f));
}

// Provides a QCoreApplication without a display, which the event handling in the waits above
// needs.
QTEST_GUILESS_MAIN(tst_Renovel)
#include "tst_renovel.moc"
