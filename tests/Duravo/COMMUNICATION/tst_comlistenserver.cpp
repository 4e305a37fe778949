// The TCP listen server: settings, the addresses it binds, and the channels it makes of
// accepted connections (host channels receiving multi-server telegrams, data channels talking
// to a worker's outgoing data channel).

#include "queuedspy.h"
#include "comdatachannel.h"
#include "comlistenserver.h"
#include "commultiserver.h"
#include "hostsimcodec.h"
#include "reservedport.h"
#include "socketoptions.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>
#include <memory>
#include "testsupport.h"

namespace {

// Takes the second argument of each recorded signal, so it suits signals such as signalInfo, whose
// arguments are a state and then its text; a spy on a signal with one argument would be read past
// its end.
QStringList texts(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(1).toString();
    return out;
}

} // namespace

// Qt Test runs the private slots in declaration order and feeds a slot from the one of the same
// name ending in _data. Apart from the metatype registration the tests share nothing: each makes
// its own server, on a port the system chooses or on one reserved for the test, so none depends on
// what an earlier one left open.
class tst_COMListenServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settings_data();
    void settings();
    void dataChannelServerServesTheWorkers();
    void hostChannelsReceiveTelegrams();
    void framesGoOutWithoutDelayOnBothEnds_data();
    void framesGoOutWithoutDelayOnBothEnds();
    void loopbackNeverFallsBackToAllAddresses();
    void connectionsNobodyTakesAreClosed();
    void closeChannelStopsAndDeletes();
};

void tst_COMListenServer::initTestCase()
{
    // The incoming-channel signals carry these pointers; queued delivery and storage in a QVariant
    // both need the pointer types known to the meta-object system.
    qRegisterMetaType<COMDataChannel *>();
    qRegisterMetaType<COMMultiServer *>();
}

// Each row gives a settings string and what the server must make of it. The host column holds for
// failing rows too, because the URL is filled in from the settings even when nothing listens.
void tst_COMListenServer::settings_data()
{
    QTest::addColumn<QString>("settings");   // %1 stands for a free port
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("fixedPort");
    QTest::addColumn<bool>("dataChannel");

    QTest::newRow("a data channel server on a port the system chooses")
        << "DATACHANNEL LOCALHOST PORT=0" << true << "127.0.0.1" << false << true;
    // With neither LOCALHOST nor DATACHANNEL the server binds 0.0.0.0. The %1 becomes the reserved
    // port, which the test then expects back exactly.
    QTest::newRow("the print server port listens on every address")
        << "MLTCLDTLG PORT=%1 TLGLEN=10 " << true << "0.0.0.0" << true << false;
    // Here #SEP# takes the place of the blank between the keys, and the keys match in lower case
    // as well.
    QTest::newRow("lower case keys joined by the separator") << "port=%1#SEP#localhost" << true << "127.0.0.1" << true
                                                              << false;
    // DATACHANNEL alone is enough to restrict the server to loopback; LOCALHOST is left out on
    // purpose.
    QTest::newRow("a data channel server stays on the loopback address")
        << "DATACHANNEL PORT=0" << true << "127.0.0.1" << false << true;
    // The value is refused as a whole, not read as 47 up to the first letter. LOCALHOST still
    // decides the host that the URL reports.
    QTest::newRow("a port that is no number is an error") << "PORT=47x11 LOCALHOST" << false << "127.0.0.1" << false
                                                          << false;
    QTest::newRow("settings without a port are an error") << "MLTCLDTLG TLGLEN=10" << false << "0.0.0.0" << false
                                                          << false;
}

// The constructor itself tries to listen, so the state is checked before any call of openChannel.
// Rows that listen then check the bound address and port; the others call openChannel to see the
// failure reported.
void tst_COMListenServer::settings()
{
    QFETCH(QString, settings);
    QFETCH(bool, listening);
    QFETCH(QString, host);
    QFETCH(bool, fixedPort);
    QFETCH(bool, dataChannel);
    ZavTest::ReservedPort reserved(true);
    const quint16 port = reserved.port();
    // A port of 0 would turn PORT=%1 into a request for a port of the system's choice, and the
    // fixed-port check would lose its meaning.
    QVERIFY(port);
    // Rows without the marker are left alone, since QString::arg warns when there is nothing to
    // replace.
    if (settings.contains(QLatin1String("%1")))
        settings = settings.arg(port);

    COMListenServer server(COMChannel::COMOptions(COMChannel::ListenServer), settings);
    QCOMPARE(server.isListening(), listening);
    QCOMPARE(server.getConnectionUrl().host(), host);
    QCOMPARE(server.isDataChannelServer(), dataChannel);
    QCOMPARE(server.getInfoLevel(), COMDataContainer::InfoDetail);
    if (listening) {
        QCOMPARE(server.serverAddress().toString(), host);
        // The URL must name the port really bound: for PORT=0 that is the number the system chose,
        // not 0. Workers are given their address from this URL.
        QCOMPARE(server.getConnectionUrl().port(), int(server.serverPort()));
        if (fixedPort)
            QCOMPARE(server.serverPort(), port);
        else
            QVERIFY(server.serverPort() > 0);
        // Opening a server that already listens counts as success and returns 0.
        QCOMPARE(server.openChannel(), 0);
        return;
    }
    // The spy starts after the constructor, so it counts the report of the openChannel call below
    // and not one from the first attempt.
    QSignalSpy info(&server, &COMListenServer::signalInfo);
    QCOMPARE(server.openChannel(), -1);
    QVERIFY(!server.isListening());
    QCOMPARE(info.count(), 1);
    QCOMPARE(info.at(0).at(0).value<COMDataContainer::InfoState>(), COMDataContainer::InfoError);
    // Both failing rows end up with port -1, the value QUrl gives for a port that is not set:
    // 47x11 is refused, and the other row has no PORT key.
    QVERIFY(info.at(0).at(1).toString().startsWith(QLatin1String("Unable to start listen server with port: -1, ")));
}

// Plays both sides in one process: two workers connect, the accepted channels answer each job with
// DONE and the job's text, and the answers come back as results of the workers' synchronous sends.
// It then closes the server to show that accepted channels do not depend on it.
void tst_COMListenServer::dataChannelServerServesTheWorkers()
{
    COMListenServer server(COMChannel::COMOptions(COMChannel::ListenServer), QStringLiteral("DATACHANNEL LOCALHOST PORT=0"));
    QVERIFY(server.isListening());
    const QUrl url = server.getConnectionUrl();
    QSignalSpy info(&server, &COMListenServer::signalInfo);

    // The print manager's side: every worker gets a data channel; each job is answered.
    QList<COMDataChannel *> accepted;
    // The server emits the accepted channel unstarted. The receiver has to start it and later
    // close and delete it, which is why the pointers are collected here.
    connect(&server, &COMListenServer::signalIncomingDataChannel, this, [&](COMDataChannel *channel) {
        accepted << channel;
        // With the channel as context, the connection ends when the channel is deleted, so the
        // captured pointer is not used after that.
        connect(channel, &COMDataChannel::signalReceiveData, channel,
                [channel](COMDataContainer::DataStates states, COMData data) {
                    // The signal also reports other states. Answering just 0x200 gives one answer
                    // per job instead of one per report.
                    if (int(states) == 0x200)
                        channel->sendData(COMData("DONE " + data.getData()));
                });
        channel->start(QThread::InheritPriority);
    });

    // Builds a worker from the server's URL, so it follows the port the system chose. The caller
    // owns the result and must close it before deleting it.
    auto makeWorker = [&] {
        auto *worker = new COMDataChannel(COMChannel::COMOptions(COMChannel::DataChannel),
                                          QStringLiteral("HOST=%1#SEP#PORT=%2#SEP#DisableProcessEvents")
                                              .arg(url.host())
                                              .arg(url.port()));
        worker->start(QThread::InheritPriority);
        worker->sendData(COMData()); // connects
        return worker;
    };
    std::unique_ptr<COMDataChannel> first(makeWorker());
    std::unique_ptr<COMDataChannel> second(makeWorker());
    // Both connections must be in before the list is read. The checks on the first entry hold for
    // either worker, so the order of arrival does not matter.
    ZAV_TRY_COMPARE(accepted.size(), 2);
    QCOMPARE(int(accepted.at(0)->getCOMOptions()), 0xc);
    QCOMPARE(accepted.at(0)->getUrl().host(), QStringLiteral("127.0.0.1"));
    QVERIFY(texts(info).contains(QStringLiteral("Incoming connection, settings: <DATACHANNEL LOCALHOST PORT=0>")));

    QCOMPARE(first->sendData(COMData(QByteArray("job 1")), 5000).getData(), QByteArray("DONE job 1"));
    QCOMPARE(second->sendData(COMData(QByteArray("job 2")), 5000).getData(), QByteArray("DONE job 2"));

    // Closing the server leaves the accepted channels working.
    server.closeChannel(false);
    // The close above passes false because the server is on the stack: with true the object
    // deletes itself, as closeChannelStopsAndDeletes shows.
    QVERIFY(!server.isListening());
    QCOMPARE(first->sendData(COMData(QByteArray("job 3")), 5000).getData(), QByteArray("DONE job 3"));

    // The channels run threads, and destroying a QThread that still runs aborts the program. So
    // each one is closed, and the result 0 checked, before its memory goes.
    for (COMDataChannel *worker : {first.get(), second.get()})
        QCOMPARE(worker->closeChannel(2000), 0);
    for (COMDataChannel *channel : accepted) {
        QCOMPARE(channel->closeChannel(2000), 0);
        delete channel;
    }
}

// A plain socket plays the host, so the bytes on the wire come from the simulator's codec and not
// from a second COMMultiServer that might share a mistake with the first.
void tst_COMListenServer::hostChannelsReceiveTelegrams()
{
    ZavTest::ReservedPort reserved(true);
    const quint16 port = reserved.port();
    QVERIFY(port);
    // The trailing blank is part of the test: the accepted channel must report this string
    // unchanged.
    const QString settings = QStringLiteral("MLTCLDTLG PORT=%1 TLGLEN=10 ").arg(port);
    COMListenServer server(COMChannel::COMOptions(COMChannel::ListenServer), settings);
    QVERIFY(server.isListening());

    COMMultiServer *channel = nullptr;
    std::unique_ptr<ZavTest::QueuedSpy> received;
    connect(&server, &COMListenServer::signalIncomingMultiserverChannel, this, [&](COMMultiServer *accepted) {
        channel = accepted;
        // The spy is attached before start(), so that no report of the channel's thread can be
        // missed.
        received = std::make_unique<ZavTest::QueuedSpy>(accepted, &COMMultiServer::signalReceiveData);
        accepted->start();
    });

    // The host delivers a print job as a multi-server telegram with a ten-digit length.
    QTcpSocket host;
    host.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(host.waitForConnected(3000));
    ZAV_TRY_VERIFY(channel != nullptr);
    QCOMPARE(channel->getConnectionString(), settings);
    QCOMPARE(int(channel->getCOMOptions()), 1);
    QCOMPARE(channel->getTelegramLength(), 10);
    const QByteArray job("<PrintJob queue=\"PRT01\"><Page/></PrintJob>");
    // The length argument must match TLGLEN=10. The job has 42 bytes, so its length field reads
    // 0000000042.
    host.write(ZavHostSim::Codec::multiServer(job, 10, false));
    QVERIFY(host.waitForBytesWritten(3000));
    // Several reports can arrive for one telegram, so all are searched for one with state 0x200
    // and the whole job as its data.
    ZAV_TRY_VERIFY(std::any_of(received->begin(), received->end(), [&](const QList<QVariant> &args) {
        return int(args.at(0).value<COMDataContainer::DataStates>()) == 0x200 && args.at(1).value<COMData>().getData() == job;
    }));
    // False leaves the deletion to the next line; with true the channel would also schedule its
    // own.
    QVERIFY(channel->closeChannel(2000, false));
    delete channel;
}

void tst_COMListenServer::framesGoOutWithoutDelayOnBothEnds_data()
{
    QTest::addColumn<bool>("dataChannel");
    QTest::newRow("a worker's data channel and the accepted one") << true;
    QTest::newRow("a host channel and the accepted one") << false;
}

// Checks TCP_NODELAY on the connecting and the accepted socket of one connection. Without the
// option, TCP may hold a small frame back until earlier data is acknowledged.
void tst_COMListenServer::framesGoOutWithoutDelayOnBothEnds()
{
    QFETCH(bool, dataChannel);
    COMListenServer server(COMChannel::COMOptions(COMChannel::ListenServer),
                           dataChannel ? QStringLiteral("DATACHANNEL LOCALHOST PORT=0")
                                       : QStringLiteral("LOCALHOST PORT=0 MLTRAWTLG TLGLEN=10"));
    QVERIFY(server.isListening());
    const quint16 port = quint16(server.getConnectionUrl().port());

    // The accepted channel learns its peer's port in its own thread, some time after start().
    QObject *accepted = nullptr;
    // The two channel types are reached through one function, so the waits below need not know
    // which one was accepted.
    std::function<quint16()> peerPort;
    connect(&server, &COMListenServer::signalIncomingDataChannel, this, [&](COMDataChannel *channel) {
        channel->start(QThread::InheritPriority);
        peerPort = [channel] { return quint16(channel->getUrl().port()); };
        // Set last, because the test waits for this pointer before it calls peerPort, and calling
        // an empty std::function throws.
        accepted = channel;
    });
    connect(&server, &COMListenServer::signalIncomingMultiserverChannel, this, [&](COMMultiServer *channel) {
        channel->start();
        peerPort = [channel] { return quint16(channel->getUrl().port()); };
        accepted = channel;
    });

    // Each client connects the way it does in the system: the worker with an empty container,
    // the host channel with its first telegram.
    std::unique_ptr<COMDataChannel> worker;
    std::unique_ptr<COMMultiServer> hostChannel;
    if (dataChannel) {
        worker = std::make_unique<COMDataChannel>(COMChannel::COMOptions(COMChannel::DataChannel),
                                                  QStringLiteral("HOST=127.0.0.1#SEP#PORT=%1").arg(port));
        worker->start(QThread::InheritPriority);
        worker->sendData(COMData());
    } else {
        hostChannel = std::make_unique<COMMultiServer>(COMChannel::COMOptions(COMChannel::MultiServer),
                                                       QStringLiteral("HOST=127.0.0.1 PORT=%1 MLTRAWTLG TLGLEN=10").arg(port));
        hostChannel->start();
        QVERIFY(hostChannel->sendData(COMData(QByteArray("hello"), false)));
    }
    ZAV_TRY_VERIFY(accepted != nullptr);
    // The URL's port stays 0 or unset until the channel's thread has taken over the socket, hence
    // a wait and not a single read.
    ZAV_TRY_VERIFY(peerPort() != 0);
    const quint16 clientPort = peerPort();

    // The option is read from the sockets the channels keep in their threads.
    ZAV_TRY_COMPARE(SocketOptionsTest::noDelayOf(clientPort, port), 1);
    // The same two ports in reverse order select the other end of the connection.
    ZAV_TRY_COMPARE(SocketOptionsTest::noDelayOf(port, clientPort), 1);

    // Exactly one of the two clients exists per row. The data channel reports a good close with 0,
    // the host channel with true.
    if (worker)
        QCOMPARE(worker->closeChannel(2000), 0);
    if (hostChannel)
        QVERIFY(hostChannel->closeChannel(2000, false));
    if (auto *channel = qobject_cast<COMDataChannel *>(accepted))
        QCOMPARE(channel->closeChannel(2000), 0);
    if (auto *channel = qobject_cast<COMMultiServer *>(accepted))
        QVERIFY(channel->closeChannel(2000, false));
    // Deleting through the QObject pointer is enough for either type, since QObject's destructor
    // is virtual.
    delete accepted;
}

void tst_COMListenServer::loopbackNeverFallsBackToAllAddresses()
{
    QTcpServer blocker;
    QVERIFY(blocker.listen(QHostAddress::LocalHost, 0));
    const quint16 port = blocker.serverPort();

    COMListenServer server(COMChannel::COMOptions(COMChannel::ListenServer),
                           QStringLiteral("DATACHANNEL LOCALHOST PORT=%1").arg(port));
    QVERIFY(!server.isListening());
    // The constructor's own failed attempt is over by now; the one report counted below comes from
    // openChannel.
    QSignalSpy info(&server, &COMListenServer::signalInfo);
    QCOMPARE(server.openChannel(), -1);
    QVERIFY(!server.isListening());
    QCOMPARE(info.count(), 1);
    QVERIFY(info.at(0).at(1).toString().startsWith(QStringLiteral("Unable to start listen server with port: %1, ").arg(port)));

    // The failure does not spoil the object: once the port is free, the same server opens with its
    // stored settings, still on loopback and on the same port.
    blocker.close();
    QCOMPARE(server.openChannel(), 0);
    QCOMPARE(server.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(server.getConnectionUrl().port(), int(port));
}

// No slot is connected to signalIncomingDataChannel, so nobody takes the channel. The server then
// has to drop the connection itself; otherwise the client would wait on a peer that never speaks.
void tst_COMListenServer::connectionsNobodyTakesAreClosed()
{
    COMListenServer server(COMChannel::COMOptions(COMChannel::ListenServer), QStringLiteral("DATACHANNEL PORT=0"));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(server.getConnectionUrl().port()));
    QVERIFY(client.waitForConnected(3000));
    ZAV_TRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
}

// Covers closeChannel(true), which needs a server made with new. The QPointer becomes null once
// the object is gone.
void tst_COMListenServer::closeChannelStopsAndDeletes()
{
    QPointer<COMListenServer> server =
        new COMListenServer(COMChannel::COMOptions(COMChannel::ListenServer), QStringLiteral("LOCALHOST PORT=0"));
    QVERIFY(server->isListening());
    // Read before the close, for the message expected below.
    const int port = server->getConnectionUrl().port();
    QSignalSpy info(server.data(), &COMListenServer::signalInfo);
    server->closeChannel(true);
    // The object can still be asked here, because the deletion is deferred to the event loop; the
    // last check waits for it.
    QVERIFY(!server->isListening());
    QCOMPARE(texts(info), QStringList{QStringLiteral("Close listen server with port: %1").arg(port)});
    ZAV_TRY_VERIFY(server.isNull());
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include that follows
// is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_COMListenServer)
#include "tst_comlistenserver.moc"
