// The TCP data channel between the system's own processes, against a peer written from the
// frame format: frames of every size, split and concatenated, keep-alives both ways, bad
// lengths, synchronous sends with their time-outs, the peer hanging up, closing.

#include "comdatachannel.h"
#include "comframereader.h"
#include "comwaitcore.h"
#include "framepeer.h"
#include "queuedspy.h"
#include "reservedport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <memory>
#include "testsupport.h"

namespace {

void closeAndDelete(COMDataChannel *channel)
{
    if (channel) {
        channel->closeChannel(2000);
        delete channel;
    }
}

using ChannelPtr = std::unique_ptr<COMDataChannel, void (*)(COMDataChannel *)>;

// A channel as the formatting-objects worker makes one.
ChannelPtr worker(quint16 port)
{
    ChannelPtr channel(new COMDataChannel(COMChannel::COMOptions(COMChannel::DataChannel),
                                          QStringLiteral("HOST=127.0.0.1#SEP#PORT=%1#SEP#DisableProcessEvents").arg(port)),
                       &closeAndDelete);
    channel->start(QThread::InheritPriority);
    return channel;
}

struct Inbox
{
    explicit Inbox(COMDataChannel *channel)
        : spy(channel, &COMDataChannel::signalReceiveData)
    {
    }
    QList<COMData> withState(int state) const
    {
        QList<COMData> out;
        for (const QList<QVariant> &args : spy) {
            if (int(args.at(0).value<COMDataContainer::DataStates>()) == state)
                out << args.at(1).value<COMData>();
        }
        return out;
    }
    QList<QByteArray> complete() const
    {
        QList<QByteArray> out;
        for (const COMData &data : withState(0x200))
            out << data.getData();
        return out;
    }
    ZavTest::QueuedSpy spy;
};

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 % 251);
    return bytes;
}

// A synchronous send of "long job" with a wait of kWaitMs to a peer that answers with
// keep-alives every 50 ms up to keepAliveUntil, the first at once, and then, when it answers, with
// "PDF" 50 ms later; limit > 0 sets the channel's keep-alive limit. It gives what the sender
// got, how long it waited and how many keep-alives the channel took meanwhile. A machine that
// holds the peer or the channel thread up for half a wait while the peer has more to send can
// end the wait as a silent peer would: measured on the channel's own clock, such a run shows
// nothing about the keep-alives and is repeated, up to the hang bound.
constexpr int kWaitMs = 500;

struct StretchedWait
{
    COMData reply;
    qint64 waited = -1;
    int keepAlives = 0;
};

StretchedWait sendAmidKeepAlives(int keepAliveUntil, bool answers, int limit)
{
    using ComInternal::COMWaitCore;
    QElapsedTimer bound;
    bound.start();
    for (;;) {
        FramePeer peer;
        const quint16 port = peer.listenTcp();
        // Keep-alives and answer come from one precise timer of the peer's thread, in this order
        // however late it fires (a single shot of two seconds or more is coarse, and may fire a
        // twentieth early or late).
        const int answerAt = keepAliveUntil + (answers ? 50 : 0);
        peer.setHandler([=](FramePeer &p, const QByteArray &) {
            p.write(FramePeer::keepAlive());
            auto *timer = new QTimer(&p);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, &p, [&p, timer, keepAliveUntil, answerAt, at = 0]() mutable {
                at += 50;
                if (at > keepAliveUntil)
                    p.write(FramePeer::frame("PDF"));
                else
                    p.write(FramePeer::keepAlive());
                if (at >= answerAt)
                    timer->deleteLater();
            });
            timer->start(50);
        });
        QMutex lock;
        QList<qint64> arrivals;
        ChannelPtr channel = worker(port);
        if (limit > 0)
            channel->setKeepAliveWaitLimit(limit);
        QObject::connect(
            channel.get(), &COMDataChannel::signalReceiveData, channel.get(),
            [&](COMDataContainer::DataStates states, const COMData &) {
                if (int(states) == 0x800) {
                    QMutexLocker locker(&lock);
                    arrivals << COMWaitCore::nowMs();
                }
            },
            Qt::DirectConnection);
        channel->sendData(COMData()); // connected before the wait begins
        if (!QTest::qWaitFor([&] { return peer.connections() == 1; }, ZavTest::hangBoundMs()))
            return StretchedWait(); // no reply: the test fails on it

        StretchedWait run;
        const qint64 start = COMWaitCore::nowMs();
        run.reply = channel->sendData(COMData(QByteArray("long job")), kWaitMs);
        const qint64 end = COMWaitCore::nowMs();
        run.waited = end - start;
        // Only a silence that began while the peer still had something to send counts.
        const qint64 sending = start + answerAt;
        qint64 last = start;
        qint64 silence = 0;
        {
            QMutexLocker locker(&lock);
            for (qint64 at : qAsConst(arrivals)) {
                if (at > end)
                    break;
                if (last < sending)
                    silence = qMax(silence, at - last);
                last = at;
                ++run.keepAlives;
            }
        }
        if (last < sending)
            silence = qMax(silence, end - last);
        if (silence < kWaitMs / 2 || bound.elapsed() > ZavTest::hangBoundMs())
            return run;
        qInfo("The machine held the keep-alives up for %lld ms: the send is repeated", silence);
    }
}

} // namespace

class tst_COMDataChannel : public QObject
{
    Q_OBJECT

private slots:
    void connectionString_data();
    void connectionString();
    void framesTravelWhole_data();
    void framesTravelWhole();
    void firstFrameAfterASlowStart();
    void splitFramesWaitForTheirBytes();
    void bufferedFramesAreDeliveredAtOnce();
    void badLengthsAreErrors_data();
    void badLengthsAreErrors();
    void synchronousSendGetsThePeersNextContainer();
    void synchronousSendTimesOut();
    void synchronousSendWithoutTimeOutReturnsAtOnce();
    void keepAliveStretchesTheWaitUpToTheLimit();
    void peerHangingUpDuringAWait();
    void keepAliveFramesGoOutOnTheTimer();
    void closingAndDisconnecting();
};

void tst_COMDataChannel::connectionString_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("connectionTimeout");
    QTest::addColumn<int>("transferTimeout");

    QTest::newRow("the worker's string") << "HOST=127.0.0.1#SEP#PORT=4711#SEP#DisableProcessEvents" << "127.0.0.1" << 4711
                                         << 5000 << 10000;
    QTest::newRow("time-outs in ms") << "Host=h CONNECTIONTIMEOUT=2000 TRANSFERTIMEOUT=300" << "h" << -1 << 2000 << 300;
    QTest::newRow("a port that is no number stays unset") << "host=h Port=abc" << "h" << -1 << 5000 << 10000;
    QTest::newRow("keys in any case") << "host=a#SEP#port=12#SEP#connectiontimeout=1" << "a" << 12 << 1 << 10000;
}

void tst_COMDataChannel::connectionString()
{
    QFETCH(QString, connection);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, connectionTimeout);
    QFETCH(int, transferTimeout);
    COMDataChannel channel(COMChannel::COMOptions(COMChannel::DataChannel), connection);
    QCOMPARE(channel.getUrl().host(), host);
    QCOMPARE(channel.getUrl().port(), port);
    QCOMPARE(channel.getConnectionTimeout(), connectionTimeout);
    QCOMPARE(channel.getTransferTimeout(), transferTimeout);
    QCOMPARE(channel.getKeepAliveWaitLimit(), transferTimeout * 10);
    QCOMPARE(int(channel.getCOMOptions()), 0xc);
}

void tst_COMDataChannel::framesTravelWhole_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("an empty container only opens the connection") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("one megabyte") << 1024 * 1024;
}

void tst_COMDataChannel::framesTravelWhole()
{
    QFETCH(int, size);
    FramePeer peer;
    const quint16 port = peer.listenTcp();
    QVERIFY(port);
    peer.setHandler([](FramePeer &p, const QByteArray &payload) { p.write(FramePeer::frame(payload)); });
    ChannelPtr channel = worker(port);
    QCOMPARE(channel->getSocketState(), QAbstractSocket::UnconnectedState); // the first send connects
    Inbox inbox(channel.get());
    ZavTest::QueuedSpy info(channel.get(), &COMDataChannel::signalInfo);

    const QByteArray payload = pattern(size);
    COMData data(payload);
    channel->sendData(data);
    ZAV_TRY_COMPARE(channel->getSocketState(), QAbstractSocket::ConnectedState);
    ZAV_TRY_COMPARE(peer.connections(), 1);
    if (size == 0) {
        ZAV_TRY_COMPARE(int(data.getDataStates()), 0x400);
        QCOMPARE(data.getMessage(), QStringLiteral("Data container does not contain any data. Avoid sending."));
        QTest::qWait(50);
        QCOMPARE(peer.frames().size(), 0);
        QCOMPARE(peer.badLengths(), 0);
        return;
    }
    ZAV_TRY_COMPARE(inbox.complete().size(), 1);
    QCOMPARE(inbox.complete().first(), payload);
    QCOMPARE(peer.frames().first(), payload);
    QCOMPARE(inbox.withState(0x200).first().getTotalLength(), size);
    ZAV_TRY_VERIFY(std::any_of(info.begin(), info.end(), [&](const QList<QVariant> &args) {
        return args.at(1).toString() == QStringLiteral("Connection established. Host: (127.0.0.1:%1) (Nr. %2)")
                                            .arg(port)
                                            .arg(channel->getInternalNumber());
    }));
}

void tst_COMDataChannel::firstFrameAfterASlowStart()
{
    // A worker sends its token right after start(). On a loaded machine the channel thread can
    // take a long time to set itself up; the frame sent then must still go out, not be refused
    // as "initialisation in progress" (the worker would wait for its watchdog, never announced).
    FramePeer peer;
    const quint16 port = peer.listenTcp();
    QVERIFY(port);
    ChannelPtr channel(new COMDataChannel(COMChannel::COMOptions(COMChannel::DataChannel),
                                          QStringLiteral("HOST=127.0.0.1#SEP#PORT=%1#SEP#DisableProcessEvents").arg(port)),
                       &closeAndDelete);
    ZavTest::QueuedSpy refusals(channel.get(), &COMDataChannel::signalInfo);
    // The set-up's first information line comes from the channel thread before it takes sends:
    // holding it there plays a thread that the scheduler lets run late.
    connect(
        channel.get(), &COMDataChannel::signalInfo, channel.get(),
        [](COMDataContainer::InfoState, const QString &text) {
            if (text.startsWith(QLatin1String("Connection created")))
                QThread::msleep(500);
        },
        Qt::DirectConnection);
    channel->start(QThread::InheritPriority);
    channel->sendData(COMData(QByteArray("token of the worker")));
    ZAV_TRY_COMPARE(peer.frames().size(), 1);
    QCOMPARE(peer.frames().first(), QByteArray("token of the worker"));
    QCoreApplication::processEvents(); // what the channel reported before the frame went out
    for (const QList<QVariant> &args : refusals)
        QVERIFY2(!args.at(1).toString().contains(QLatin1String("initialisation")), qPrintable(args.at(1).toString()));
}

void tst_COMDataChannel::splitFramesWaitForTheirBytes()
{
    FramePeer peer;
    const quint16 port = peer.listenTcp();
    ChannelPtr channel = worker(port);
    channel->sendData(COMData()); // opens the connection, as the worker does
    ZAV_TRY_COMPARE(peer.connections(), 1);
    Inbox inbox(channel.get());

    // Each further piece goes out once the channel has taken the one before: pieces that
    // arrive together would be one read.
    const QByteArray frame = FramePeer::frame("split in four");
    peer.write(frame.left(3));
    peer.write(frame.mid(3, 1), 40);
    ZAV_TRY_COMPARE(inbox.withState(0x8).size(), 1);
    peer.write(frame.mid(4, 4));
    ZAV_TRY_COMPARE(inbox.withState(0x8).size(), 2);
    QVERIFY(inbox.complete().isEmpty());
    peer.write(frame.mid(8));
    ZAV_TRY_COMPARE(inbox.complete(), QList<QByteArray>{"split in four"});
    // Nothing was begun before the length was whole: one container, one start, and one step
    // for each read from the length on.
    QCOMPARE(inbox.withState(0x1).size(), 1);
    QCOMPARE(inbox.withState(0x8).size(), 3);
    QVERIFY(inbox.withState(0x400).isEmpty());
}

void tst_COMDataChannel::bufferedFramesAreDeliveredAtOnce()
{
    FramePeer peer;
    const quint16 port = peer.listenTcp();
    ChannelPtr channel = worker(port);
    channel->sendData(COMData());
    ZAV_TRY_COMPARE(peer.connections(), 1);

    QMutex lock;
    QList<qint64> arrivals;
    QList<QByteArray> payloads;
    int keepAlives = 0;
    QElapsedTimer clock;
    clock.start();
    connect(channel.get(), &COMDataChannel::signalReceiveData, this,
            [&](COMDataContainer::DataStates states, COMData data) {
                QMutexLocker locker(&lock);
                if (int(states) == 0x200) {
                    arrivals << clock.elapsed();
                    payloads << data.getData();
                } else if (int(states) == 0x800) {
                    ++keepAlives;
                }
            },
            Qt::DirectConnection);

    QByteArray burst;
    QList<QByteArray> sent;
    for (int i = 0; i < 20; ++i) {
        sent << "job " + QByteArray::number(i);
        burst += FramePeer::frame(sent.last());
        if (i == 10)
            burst += FramePeer::keepAlive();
    }
    peer.write(burst);
    ZAV_TRY_COMPARE(payloads.size(), 20);
    QMutexLocker locker(&lock);
    QCOMPARE(payloads, sent);
    QCOMPARE(keepAlives, 1);
    // One pass over the buffer, not one frame per timer tick.
    QVERIFY2(arrivals.last() - arrivals.first() < 50, qPrintable(QString::number(arrivals.last() - arrivals.first())));
}

void tst_COMDataChannel::badLengthsAreErrors_data()
{
    QTest::addColumn<qint32>("length");
    QTest::addColumn<qint64>("channelLimit"); // 0: the process-wide bound only
    QTest::newRow("a zero length") << qint32(0) << qint64(0);
    QTest::newRow("a negative length") << qint32(-1) << qint64(0);
    QTest::newRow("a length above the bound") << qint32(1 << 20) << qint64(0);
    QTest::newRow("a length within the bound above the channel's own limit") << qint32(100) << qint64(64);
}

void tst_COMDataChannel::badLengthsAreErrors()
{
    QFETCH(qint32, length);
    QFETCH(qint64, channelLimit);
    const qint64 savedBound = ComInternal::COMFrameReader::getMaxFrameSize();
    ComInternal::COMFrameReader::setMaxFrameSize(64 * 1024);
    auto restore = qScopeGuard([&] { ComInternal::COMFrameReader::setMaxFrameSize(savedBound); });

    FramePeer peer;
    const quint16 port = peer.listenTcp();
    ChannelPtr channel = worker(port);
    channel->setFrameLimit(channelLimit);
    channel->sendData(COMData());
    ZAV_TRY_COMPARE(peer.connections(), 1);
    Inbox inbox(channel.get());

    // The bad length comes during a synchronous send: the sender gets the error.
    peer.write(FramePeer::lengthField(length) + FramePeer::frame("behind"), 100);
    const COMData reply = channel->sendData(COMData(QByteArray("q")), 5000);
    QCOMPARE(int(reply.getDataStates()), 0x400);
    if (length > 0) {
        QVERIFY2(reply.getMessage().startsWith(QStringLiteral("Data length exceeds the limit. length: <%1> limit: <%2>")
                                                   .arg(length)
                                                   .arg(channelLimit ? channelLimit : 64 * 1024)),
                 qPrintable(reply.getMessage()));
        ZAV_TRY_COMPARE(channel->getSocketState(), QAbstractSocket::UnconnectedState);
    } else {
        QCOMPARE(reply.getMessage(), QStringLiteral("Data length isn't correct. length: <%1> Connection: (127.0.0.1:%2) (Nr. %3)")
                                         .arg(length)
                                         .arg(port)
                                         .arg(channel->getInternalNumber()));
        // The frame behind it still arrives, for the owner.
        ZAV_TRY_COMPARE(inbox.complete(), QList<QByteArray>{"behind"});
    }
}

void tst_COMDataChannel::synchronousSendGetsThePeersNextContainer()
{
    FramePeer peer;
    const quint16 port = peer.listenTcp();
    peer.setHandler([](FramePeer &p, const QByteArray &payload) {
        p.write(FramePeer::frame("PDF:" + payload) + FramePeer::frame("STATUS=IDLE"), 30);
    });
    ChannelPtr channel = worker(port);
    Inbox inbox(channel.get());

    const COMData reply = channel->sendData(COMData(QByteArray("FO job")), 5000);
    QCOMPARE(int(reply.getDataStates()), 0x200);
    QCOMPARE(reply.getData(), QByteArray("PDF:FO job"));
    // The container behind the reply goes to the owner instead of being dropped.
    ZAV_TRY_COMPARE(inbox.complete(), QList<QByteArray>{"STATUS=IDLE"});

    const QByteArray big = pattern(1024 * 1024);
    const COMData bigReply = channel->sendData(COMData(big), 5000);
    QCOMPARE(bigReply.getData(), "PDF:" + big);
}

void tst_COMDataChannel::synchronousSendTimesOut()
{
    FramePeer peer;
    const quint16 port = peer.listenTcp();
    ChannelPtr channel = worker(port);

    QElapsedTimer timer;
    timer.start();
    COMData reply = channel->sendData(COMData(QByteArray("nobody answers")), 1000);
    QVERIFY(timer.elapsed() >= 990);
    QCOMPARE(int(reply.getDataStates()), 0x8400);
    QCOMPARE(reply.getMessage(), QStringLiteral("Timeout error (No data within 1 sec.). Connection 127.0.0.1:%1").arg(port));

    // A reply that breaks off: the part comes back with the time-out.
    peer.setHandler([](FramePeer &p, const QByteArray &) { p.write(FramePeer::frame("0123456789").left(8)); });
    reply = channel->sendData(COMData(QByteArray("half")), 500);
    QCOMPARE(int(reply.getDataStates()), 0x8400);
    QCOMPARE(reply.getData(), QByteArray("0123"));

    // Nobody listens: the connection error ends the wait at once.
    ZavTest::ReservedPort closed;
    QVERIFY(closed.port());
    ChannelPtr lonely = worker(closed.port());
    timer.restart();
    reply = lonely->sendData(COMData(QByteArray("x")), 4000);
    QVERIFY(timer.elapsed() < 3000);
    QCOMPARE(int(reply.getDataStates()), 0x400);
    QVERIFY2(reply.getMessage().startsWith(QLatin1String("Connection error, ")), qPrintable(reply.getMessage()));
}

void tst_COMDataChannel::synchronousSendWithoutTimeOutReturnsAtOnce()
{
    FramePeer peer;
    const quint16 port = peer.listenTcp();
    peer.setHandler([](FramePeer &p, const QByteArray &payload) { p.write(FramePeer::frame("re:" + payload), 20); });
    ChannelPtr channel = worker(port);
    Inbox inbox(channel.get());
    QElapsedTimer timer;
    timer.start();
    const COMData reply = channel->sendData(COMData(QByteArray("now")), 0);
    QVERIFY(timer.elapsed() < 500);
    QCOMPARE(int(reply.getDataStates()), 0x8400);
    QCOMPARE(reply.getMessage(), QStringLiteral("Timeout error (No data within 0 sec.). Connection 127.0.0.1:%1").arg(port));
    // The message went out; its answer reaches the owner as on an idle channel.
    ZAV_TRY_COMPARE(inbox.complete(), QList<QByteArray>{"re:now"});
}

void tst_COMDataChannel::keepAliveStretchesTheWaitUpToTheLimit()
{
    // A worker busy with a long job: keep-alives every 50 ms, the PDF after two waits.
    StretchedWait run = sendAmidKeepAlives(2 * kWaitMs - 50, true, 0);
    QCOMPARE(int(run.reply.getDataStates()), 0x200);
    QCOMPARE(run.reply.getData(), QByteArray("PDF"));
    // Keep-alives reach the owner also while a sender waits.
    QCOMPARE(run.keepAlives, 20);

    // A peer that only ever sends keep-alives cannot hold the caller beyond the limit.
    run = sendAmidKeepAlives(8000, false, 2000);
    QCOMPARE(int(run.reply.getDataStates()), 0x8400);
    QVERIFY2(run.waited >= 1990 && run.waited < 6000, qPrintable(QString::number(run.waited)));
}

void tst_COMDataChannel::peerHangingUpDuringAWait()
{
    FramePeer peer;
    const quint16 port = peer.listenTcp();
    peer.setHandler([](FramePeer &p, const QByteArray &) { p.closeConnection(50); });
    ChannelPtr channel = worker(port);
    QElapsedTimer timer;
    timer.start();
    const COMData reply = channel->sendData(COMData(QByteArray("bye")), 5000);
    QVERIFY(timer.elapsed() < 2000);
    QCOMPARE(int(reply.getDataStates()), 0x30400);
    QCOMPARE(reply.getMessage(), QStringLiteral("Connection closed, no data received: (127.0.0.1:%1) (Nr. %2)")
                                     .arg(port)
                                     .arg(channel->getInternalNumber()));
    // A later send connects again.
    peer.setHandler([](FramePeer &p, const QByteArray &payload) { p.write(FramePeer::frame(payload)); });
    ZAV_TRY_COMPARE(channel->getSocketState(), QAbstractSocket::UnconnectedState);
    QCOMPARE(channel->sendData(COMData(QByteArray("again")), 5000).getData(), QByteArray("again"));
    QCOMPARE(peer.connections(), 2);
}

void tst_COMDataChannel::keepAliveFramesGoOutOnTheTimer()
{
    FramePeer peer;
    const quint16 port = peer.listenTcp();
    ChannelPtr channel = worker(port);
    channel->sendData(COMData());
    ZAV_TRY_COMPARE(channel->getSocketState(), QAbstractSocket::ConnectedState);
    channel->startKeepAlive(0); // changes nothing
    channel->startKeepAlive(40);
    ZAV_TRY_VERIFY(peer.keepAlives() >= 3);
    channel->stopKeepAlive();
    QTest::qWait(60);
    const int stopped = peer.keepAlives();
    QTest::qWait(150);
    QCOMPARE(peer.keepAlives(), stopped);
    QCOMPARE(peer.frames().size(), 0);
}

void tst_COMDataChannel::closingAndDisconnecting()
{
    COMDataChannel never(COMChannel::COMOptions(COMChannel::DataChannel), QStringLiteral("HOST=127.0.0.1 PORT=1"));
    QCOMPARE(never.closeChannel(100), -2);
    QCOMPARE(never.disconnectChannel(100), -2);

    FramePeer peer;
    const quint16 port = peer.listenTcp();
    peer.setHandler([](FramePeer &p, const QByteArray &payload) { p.write(FramePeer::frame(payload)); });
    ChannelPtr channel = worker(port);
    ZavTest::QueuedSpy info(channel.get(), &COMDataChannel::signalInfo);
    QCOMPARE(channel->sendData(COMData(QByteArray("one")), 5000).getData(), QByteArray("one"));

    // A time-out of 0 hands the request over and leaves the channel idle; the next send reconnects.
    QCOMPARE(channel->disconnectChannel(0), 0);
    ZAV_TRY_COMPARE(channel->getSocketState(), QAbstractSocket::UnconnectedState);
    QCOMPARE(channel->sendData(COMData(QByteArray("two")), 5000).getData(), QByteArray("two"));
    QCOMPARE(peer.connections(), 2);

    QCOMPARE(channel->disconnectChannel(1000), 0);
    QCOMPARE(channel->getSocketState(), QAbstractSocket::UnconnectedState);
    ZAV_TRY_VERIFY(std::any_of(info.begin(), info.end(), [&](const QList<QVariant> &args) {
        return args.at(1).toString().startsWith(QLatin1String("Disconnected Host/Port: <127.0.0.1:"));
    }));

    QCOMPARE(channel->closeChannel(1000), 0);
    QVERIFY(channel->isFinished());
    const COMData late = channel->sendData(COMData(QByteArray("late")), 200);
    QCOMPARE(int(late.getDataStates()), 0x400);
    QCOMPARE(late.getMessage(),
             QStringLiteral("Unable to send data, initialisation, closing or disconnecting currently in progress."));
    QCOMPARE(channel->closeChannel(0), 0);
}

QTEST_GUILESS_MAIN(tst_COMDataChannel)
#include "tst_comdatachannel.moc"
