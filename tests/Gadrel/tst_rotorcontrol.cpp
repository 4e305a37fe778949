// Rotary tables over TCP: the frame codec (worked frames, escapes, lengths, malformed messages),
// the client's cut of the byte stream, the worker against a fake controller on loopback (moves,
// polling, calibration, power failure, settings chains, a reply just before a send, silence),
// the choice of back end, and the element read from screen XML and driven by the controller.

#include "gadreltestsupport.h"

#include "fakerotarycontroller.h"
#include "rotorcontrol.h"
#include "rotorcontrolabstractworker.h"
#include "rotorcontrolclient.h"
#include "rotorcontrolworker.h"
#include "rotortrinamicworker.h"

#include <QSignalSpy>
#include <QTest>
#include "testsupport.h"

using namespace GadrelTest;

namespace {

// Turns spaced hex digits into raw bytes, so hex("04 FF") gives the two bytes 04 and FF. Payloads
// with 00 bytes can be written this way, where a plain C string would end at the first zero.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A TCP worker connected to the fake, with fast polls.
std::unique_ptr<RotorControlWorker> connectedWorker(FakeRotaryController &fake)
{
    // Host and port are both given, so the worker begins to connect on creation and no
    // slotConnectSocket call is needed here. The type "vornak" must be spelled in lower case,
    // because another spelling selects the serial back end, as backEndChoice shows.
    ParamHash params{{QStringLiteral("rotorType"), QStringLiteral("vornak")},
                     {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                     {QStringLiteral("port"), QString::number(fake.port())},
                     {QStringLiteral("deviceName"), QStringLiteral("Drehteller")}};
    // createWorker hands back a base class pointer and ownership with it. The cast gives callers
    // the members that the base class lacks, such as commandState and slotSetSettings.
    std::unique_ptr<RotorControlWorker> worker(
        qobject_cast<RotorControlWorker *>(RotorControlAbstractWorker::createWorker(params)));
    // Returns null before the worker is touched. Null also comes back when the connection is not
    // made within ten seconds, so a caller has to check the result with QVERIFY before using it.
    if (!worker)
        return worker;
    // Five milliseconds between polls keeps moves with several "still running" answers short.
    worker->setPollInterval(5);
    // The spy is set up before the event loop runs again. The connection is completed inside
    // wait(), which spins that loop, so the signal is not missed.
    QSignalSpy connected(worker.get(), &RotorControlAbstractWorker::signalSocketConnected);
    if (!connected.wait(10000))
        worker.reset();
    return worker;
}

// Collects one argument of each recorded signal as text. For signalGadrelLog the tests use index
// 4, the message, while index 0 is the level. Numbers are converted too, so a recorded position of
// 90 becomes "90".
QStringList textsOf(const QSignalSpy &spy, int index)
{
    QStringList out;
    for (const QList<QVariant> &arguments : spy)
        out << arguments.at(index).toString();
    return out;
}

} // namespace

// Runs the codec tests on static functions without a socket, and the rest on clients, workers or
// screen elements, mostly with a fake controller on loopback. Objects live on the stack or in
// smart pointers inside a test function, so apart from mLog no state passes from one test to the
// next through this class.
class TestRotorControl : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the private slots by name and runs them in the order they are declared. This
    // one runs once before the others, and cleanupTestCase once after them.
    void initTestCase();
    void cleanupTestCase();
    // A slot ending in _data is not a test itself. It fills the table for the slot of the same
    // name, which then runs once per row, so the two names have to stay in step.
    void workedFrames_data();
    void workedFrames();
    void escapesBothWays_data();
    void escapesBothWays();
    void messageLengthBound();
    void malformedMessages_data();
    void malformedMessages();
    void clientCutsAfterEveryEndByte();
    void clientKeepsAReplyThatArrivedBeforeASend();
    void clientBoundsItsBuffer();
    void moves_data();
    void moves();
    void negativePositions();
    void calibration_data();
    void calibration();
    void powerFailAndErrorReplies();
    void settingsChains();
    void withoutPortUntilConnected();
    void silenceEndsTheMove();
    void backEndChoice_data();
    void backEndChoice();
    void elementFromScreen();
    void stepsAndStopThroughTheController();
    void negativeStepOfASequenceStaysInRange();
    void replyTimeoutFromTheScreen();

private:
    // Created in initTestCase and destroyed in cleanupTestCase, so a single reader spans the whole
    // run, unlike the BoxRecorder objects that live for one test function.
    std::unique_ptr<ScreenTest::LogReader> mLog;
};

void TestRotorControl::initTestCase()
{
    mLog.reset(new ScreenTest::LogReader);
}

void TestRotorControl::cleanupTestCase()
{
    // Ends the reader while the test run is still active, not later when the test object is
    // destroyed.
    mLog.reset();
}

void TestRotorControl::workedFrames_data()
{
    // A frame is 04, FF, length, payload, checksum, 05. The length counts the payload plus the
    // checksum. The checksum is the low byte of the sum of FF, length and payload, taken before
    // escaping.
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");

    // Length is 1 + 1 = 02, and FF + 02 + 01 = 102 hex, which leaves checksum 02.
    QTest::newRow("status request") << hex("01") << hex("04 FF 02 01 02 05");
    // Here the checksum itself needs an escape: FF + 02 + 03 = 104 hex leaves 04, which would read
    // as a start byte, so it is sent as 06 0A.
    QTest::newRow("position request") << hex("03") << hex("04 FF 02 03 06 0A 05");
    QTest::newRow("calibration") << hex("16 02") << hex("04 FF 03 16 02 1A 05");
    // Length 04 becomes 06 0A and the command byte 06 becomes 06 0C. The checksum still uses the
    // plain values: FF + 04 + 06 + 03 + 02 = 10E hex, so 0E.
    QTest::newRow("read of the maximum speed") << hex("06 03 02") << hex("04 FF 06 0A 06 0C 03 02 0E 05");
    // The position is four bytes, lowest first: 3501 is 0DAD hex, sent as AD 0D 00 00. Length 06
    // is escaped as 06 0C.
    QTest::newRow("absolute move to 3501 steps") << hex("1A AD 0D 00 00") << hex("04 FF 06 0C 1A AD 0D 00 00 D9 05");
    QTest::newRow("write of maximum speed 1000") << hex("1F 03 02 E8 03") << hex("04 FF 06 0C 1F 03 02 E8 03 14 05");
}

void TestRotorControl::workedFrames()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);

    // Compared as spaced hex text, so that a failure prints readable bytes. The frame is then
    // decoded again, which checks both directions against the same worked bytes.
    QCOMPARE(RotorControlWorker::buildTelegram(payload).toHex(' '), frame.toHex(' '));
    QByteArray decoded;
    int checksum = -1;
    QCOMPARE(RotorControlWorker::decodeMessage(frame, &decoded, &checksum), RotorControlWorker::Decoded);
    QCOMPARE(decoded.toHex(' '), payload.toHex(' '));
}

void TestRotorControl::escapesBothWays_data()
{
    QTest::addColumn<QByteArray>("payload");
    // The bytes 04, 05 and 06 are reserved. Inside a frame each is replaced by 06 and the value
    // plus 6, so 04 turns into 06 0A, 05 into 06 0B and 06 into 06 0C.
    QTest::addColumn<QByteArray>("escaped"); // bytes that must appear in the frame

    QTest::newRow("0x04 in a position") << hex("84 04 00 00 00") << hex("06 0A 00");
    QTest::newRow("0x05 in a position") << hex("84 05 01 00 00") << hex("06 0B 01");
    QTest::newRow("0x06 in a position") << hex("84 06 02 00 00") << hex("06 0C 02");
    // No payload byte needs an escape here, but the length does: five bytes plus the checksum make
    // 06, which goes out as 06 0C.
    QTest::newRow("length 6 of a five-byte payload") << hex("84 10 20 30 40") << hex("FF 06 0C 84");
    QTest::newRow("all three together") << hex("80 04 05 06") << hex("80 06 0A 06 0B 06 0C");
}

void TestRotorControl::escapesBothWays()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, escaped);

    const QByteArray frame = RotorControlWorker::buildTelegram(payload);
    QVERIFY2(frame.contains(escaped), frame.toHex(' ').constData());
    // Only the start and end bytes are 04 and 05 in a frame.
    QCOMPARE(frame.count(char(0x04)), 1);
    // A stray 05 would make the client cut the message too early, since it splits the stream at
    // that byte without looking at the length.
    QCOMPARE(frame.count(char(0x05)), 1);
    QByteArray decoded;
    int checksum = 0;
    QCOMPARE(RotorControlWorker::decodeMessage(frame, &decoded, &checksum), RotorControlWorker::Decoded);
    // The round trip proves that decoding undoes the escapes, which the search for the escaped
    // bytes alone would not show.
    QCOMPARE(decoded, payload);
}

void TestRotorControl::messageLengthBound()
{
    // Payload 84 06 06 06 06: every data byte escaped, 15 bytes in all.
    const QByteArray fifteen = RotorControlWorker::buildTelegram(hex("84 06 06 06 06"));
    // Start and FF take 2 bytes, the escaped length 2, the 84 one, the four escaped 06 bytes 8,
    // the checksum A1 one and the end byte one: 15. The limit counts bytes as sent, escapes
    // included.
    QCOMPARE(fifteen.size(), 15);
    QByteArray decoded;
    int checksum = 0;
    QCOMPARE(RotorControlWorker::decodeMessage(fifteen, &decoded, &checksum), RotorControlWorker::Decoded);
    QCOMPARE(decoded, hex("84 06 06 06 06"));
    // One more payload byte adds only one byte to the frame: the escaped 04 takes two, but the
    // length is now 07 and no longer needs its escape. That lands exactly one past the limit.
    const QByteArray sixteen = RotorControlWorker::buildTelegram(hex("84 06 06 06 06 04"));
    QCOMPARE(sixteen.size(), 16);
    // The frame is well formed, so the result shows that the size alone gets it refused.
    QCOMPARE(RotorControlWorker::decodeMessage(sixteen, &decoded, &checksum), RotorControlWorker::TooLong);
}

void TestRotorControl::malformedMessages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("result");

    // The length announces 14 bytes, but three follow. The decoder has to compare the length with
    // what is there before it looks for the checksum.
    QTest::newRow("length past the end") << hex("04 FF 0E 84 00 05") << int(RotorControlWorker::BadChecksum);
    QTest::newRow("length 255") << hex("04 FF FF 05") << int(RotorControlWorker::BadChecksum);
    // A length of 0 leaves no room even for the checksum, which the length normally includes.
    // Subtracting one from it without a test would go below zero.
    QTest::newRow("length 0") << hex("04 FF 00 05") << int(RotorControlWorker::BadChecksum);
    // The correct checksum for this payload is 02, as in the worked status request, and the
    // message carries 03.
    QTest::newRow("bad checksum") << hex("04 FF 02 01 03 05") << int(RotorControlWorker::BadChecksum);
    // Length and checksum are right, so the absent 04 is the one thing wrong with this message.
    QTest::newRow("no start byte") << hex("FF 02 01 02 05") << int(RotorControlWorker::BadChecksum);
    QTest::newRow("only the end byte") << hex("05") << int(RotorControlWorker::BadChecksum);
    // An escape needs a second byte to be resolved, and here the message ends after the 06.
    QTest::newRow("an escape at the very end") << hex("04 FF 02 06") << int(RotorControlWorker::BadChecksum);
    QTest::newRow("64 bytes of 0x06") << QByteArray(64, char(0x06)) << int(RotorControlWorker::TooLong);
    // Fifteen bytes are still within the length limit, so this row gets past that test and is
    // refused for its content, while the 64 bytes above are refused for their size.
    QTest::newRow("15 bytes of 0x06") << QByteArray(15, char(0x06)) << int(RotorControlWorker::BadChecksum);
}

void TestRotorControl::malformedMessages()
{
    QFETCH(QByteArray, message);
    QFETCH(int, result);

    QByteArray decoded;
    int checksum = 0;
    // Decoded from a copy of exactly the message's size, so a read beyond it would be caught by
    // the address sanitizer.
    const QByteArray exact(message.constData(), message.size());
    QCOMPARE(int(RotorControlWorker::decodeMessage(exact, &decoded, &checksum)), result);
    // On a refusal the output stays empty, so a caller cannot take half a payload for a real one.
    QVERIFY(decoded.isEmpty());
}

void TestRotorControl::clientCutsAfterEveryEndByte()
{
    // Declared before the client, so it is destroyed after it and the listening side outlives the
    // connection.
    FakeRotaryController fake;
    RotorControlClient client;
    QSignalSpy messages(&client, &RotorControlClient::signalMessageReady);
    QSignalSpy connected(&client, &RotorControlClient::signalSocketConnected);
    client.connectSocket(QStringLiteral("127.0.0.1"), fake.port());
    QVERIFY(connected.wait(10000));
    // The client can report the connection before the fake has accepted it. Writing earlier would
    // find no peer socket to write to.
    ZAV_TRY_COMPARE(fake.connections, 1);
    // One write holds a complete message and the start of the next. The client must hand out 04 41
    // 05 and keep 04 42 until more bytes come.
    fake.write(hex("04 41 05 04 42"));
    QVERIFY(messages.wait(10000));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toByteArray(), hex("04 41 05"));
    // The first 05 completes the kept 04 42, and the second forms a message by itself. The client
    // does not judge content: a lone end byte is passed on, and decodeMessage is what refuses it.
    fake.write(hex("05 05"));
    ZAV_TRY_COMPARE(messages.count(), 3);
    QCOMPARE(messages.at(1).at(0).toByteArray(), hex("04 42 05"));
    QCOMPARE(messages.at(2).at(0).toByteArray(), hex("05"));
}

void TestRotorControl::clientKeepsAReplyThatArrivedBeforeASend()
{
    FakeRotaryController fake;
    RotorControlClient client;
    QSignalSpy messages(&client, &RotorControlClient::signalMessageReady);
    QSignalSpy connected(&client, &RotorControlClient::signalSocketConnected);
    client.connectSocket(QStringLiteral("127.0.0.1"), fake.port());
    QVERIFY(connected.wait(10000));
    ZAV_TRY_COMPARE(fake.connections, 1);
    // The reply is in the socket but not read yet when the next frame goes out.
    client.socket()->blockSignals(true);
    fake.reply(hex("84 00 00 00 00"));
    // waitForReadyRead reports through its return value, so it still works while signals are
    // blocked. The client gets no readyRead, and the reply stays in the socket's buffer.
    QVERIFY(client.socket()->waitForReadyRead(10000));
    client.socket()->blockSignals(false);
    const QByteArray frame = RotorControlWorker::buildTelegram(hex("01"));
    // sendBin has to take in the waiting bytes before it writes. If it dropped them, the reply to
    // an earlier request would be lost.
    QCOMPARE(client.sendBin(frame.constData(), frame.size()), frame.size());
    // Checked without a wait, so the message must have been delivered inside sendBin, not by a
    // later turn of the event loop.
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toByteArray(), RotorControlWorker::buildTelegram(hex("84 00 00 00 00")));
}

void TestRotorControl::clientBoundsItsBuffer()
{
    FakeRotaryController fake;
    RotorControlClient client;
    QSignalSpy messages(&client, &RotorControlClient::signalMessageReady);
    QSignalSpy lines(&client, &RotorControlClient::signalLog);
    QSignalSpy connected(&client, &RotorControlClient::signalSocketConnected);
    client.connectSocket(QStringLiteral("127.0.0.1"), fake.port());
    QVERIFY(connected.wait(10000));
    ZAV_TRY_COMPARE(fake.connections, 1);
    // None of the 600 bytes is an end byte, so nothing can be cut out and the buffer would keep
    // growing without a bound.
    fake.write(QByteArray(600, char(0x06)) + hex("04 41 05"));
    QVERIFY(messages.wait(10000));
    // A single warning is expected for the whole burst, not one per dropped byte.
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.at(0).at(0).toInt(), int(WARNING));
    // What followed the dropped bytes is one short message, not 600 bytes.
    QCOMPARE(messages.at(0).at(0).toByteArray().size(), 600 - 512 + 3);
}

void TestRotorControl::moves_data()
{
    // The columns hold the requested angle, how many polls answer "still running", whether replies
    // come byte by byte, whether an extra message is bundled in, the move payload expected at the
    // fake, and the angle expected back.
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("runningPolls");
    QTest::addColumn<bool>("inPieces");
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<QString>("move");
    QTest::addColumn<int>("reported");

    // The rows fit 14000 steps per full turn, plus one: 90 degrees gives 3500 + 1 = 3501, or 0DAD
    // hex, sent as ad 0d 00 00.
    QTest::newRow("90 degrees, two polls running") << 90 << 2 << false << false << "1a ad 0d 00 00" << 90;
    // The upper end of the range: 315 degrees gives 12250 + 1 = 12251 steps, which is 2FDB hex.
    QTest::newRow("315 degrees") << 315 << 0 << false << false << "1a db 2f 00 00" << 315;
    QTest::newRow("400 degrees is clamped to 315") << 400 << 1 << false << false << "1a db 2f 00 00" << 315;
    // The lower limit of 0 degrees is sent as step 1, not step 0.
    QTest::newRow("-1 degree is clamped to 0") << -1 << 0 << false << false << "1a 01 00 00 00" << 0;
    QTest::newRow("-2000000 degrees is clamped to 0") << -2000000 << 0 << false << false << "1a 01 00 00 00" << 0;
    // The smallest int has no positive counterpart and overflows in most arithmetic, so the clamp
    // has to come before the angle is converted to steps.
    QTest::newRow("INT_MIN degrees is clamped to 0") << int(INT_MIN) << 0 << false << false << "1a 01 00 00 00" << 0;
    // Single bytes make the worker depend on the client joining them up, since no read holds a
    // full message.
    QTest::newRow("0 degrees, replies in single bytes") << 0 << 3 << true << false << "1a 01 00 00 00" << 0;
    QTest::newRow("two messages in one read") << 180 << 2 << false << true << "1a 59 1b 00 00" << 180;
}

void TestRotorControl::moves()
{
    QFETCH(int, degrees);
    QFETCH(int, runningPolls);
    QFETCH(bool, inPieces);
    QFETCH(bool, bundle);
    QFETCH(QString, move);
    QFETCH(int, reported);

    FakeRotaryController fake;
    fake.runningPolls = runningPolls;
    fake.inPieces = inPieces;
    fake.bundleExtra = bundle;
    auto worker = connectedWorker(fake);
    QVERIFY(worker);
    QSignalSpy reached(worker.get(), &RotorControlAbstractWorker::signalPositionReached);
    QSignalSpy lines(worker.get(), &DeviceWorker::signalGadrelLog);
    worker->slotMoveToPosition(degrees);
    QVERIFY(reached.wait(10000));
    QCOMPARE(reached.at(0).at(0).toInt(), reported);
    // The worker sends the move, asks for the status until the table has stopped, then asks for
    // the position once. With two running polls that is the move, 01 three times and 03, since one
    // further poll has to report the stop.
    QStringList expected{move};
    for (int i = 0; i <= runningPolls; ++i)
        expected << QStringLiteral("01");
    expected << QStringLiteral("03");
    // The whole list is compared, so a repeated move or a surplus poll fails the test as well.
    QCOMPARE(fake.received, expected);
    QCOMPARE(worker->commandState(), int(RotorControlWorker::Idle));
    // The bundled message has code 130, which the worker logs and then ignores without losing the
    // real reply beside it. One such line per status poll is expected, so three for two running
    // polls.
    QCOMPARE(textsOf(lines, 4).filter(QStringLiteral("Code unexpected: 130")).size(), bundle ? runningPolls + 1 : 0);
}

void TestRotorControl::negativePositions()
{
    FakeRotaryController fake;
    auto worker = connectedWorker(fake);
    QVERIFY(worker);
    // This spy covers both halves of the test: entry 0 comes from the move and entry 1 from the
    // plain request.
    QSignalSpy reached(worker.get(), &RotorControlAbstractWorker::signalPositionReached);
    // Outside a calibration a negative position reports the target instead.
    fake.positions = {-350};
    worker->slotMoveToPosition(45);
    QVERIFY(reached.wait(10000));
    // At 14000 steps per turn, -350 steps would be -9 degrees. The worker reports the 45 degrees
    // that were asked for, so receivers do not see an angle below the range.
    QCOMPARE(reached.at(0).at(0).toInt(), 45);
    // A position request alone reports the position.
    fake.positions = {7000};
    worker->slotRequestPosition();
    QVERIFY(reached.wait(10000));
    // 7000 of 14000 steps is half a turn, hence 180. No move is pending, so the angle comes from
    // the reply and not from a target.
    QCOMPARE(reached.at(1).at(0).toInt(), 180);
}

void TestRotorControl::calibration_data()
{
    // Qt Test checks the type of the values in a row against the column, so the rows cast their
    // literals. A plain 0x00 would be an int and would not match.
    QTest::addColumn<unsigned char>("firstStatus");
    QTest::addColumn<bool>("originSet");

    QTest::newRow("origin set") << static_cast<unsigned char>(0x00) << true;
    // Bit 02 in the first status reply tells the worker that the origin is not set. The run goes
    // on regardless and still ends with a position.
    QTest::newRow("origin not set") << static_cast<unsigned char>(0x02) << false;
}

void TestRotorControl::calibration()
{
    QFETCH(unsigned char, firstStatus);
    QFETCH(bool, originSet);

    FakeRotaryController fake;
    fake.firstStatus = firstStatus;
    fake.runningPolls = 1;
    // During the reference run negative positions are asked for again.
    fake.positions = {-100, -50, 0};
    auto worker = connectedWorker(fake);
    QVERIFY(worker);
    QSignalSpy origin(worker.get(), &RotorControlAbstractWorker::signalOriginSet);
    QSignalSpy reached(worker.get(), &RotorControlAbstractWorker::signalPositionReached);
    worker->slotDoCalibration();
    QVERIFY(reached.wait(10000));
    QCOMPARE(origin.count(), 1);
    // The origin is reported once, although the status is polled twice, and it follows the first
    // reply.
    QCOMPARE(origin.at(0).at(0).toBool(), originSet);
    QCOMPARE(reached.count(), 1);
    QCOMPARE(reached.at(0).at(0).toInt(), 0);
    // One running poll gives two status requests. The positions -100 and -50 are each answered
    // with another request, and 0 ends the run, which makes three. This differs from a plain move,
    // where a negative position ends the command with the target.
    QCOMPARE(fake.received, (QStringList{"16 02", "01", "01", "03", "03", "03"}));
}

void TestRotorControl::powerFailAndErrorReplies()
{
    FakeRotaryController fake;
    fake.powerFail = true;
    // Five running polls would keep the worker asking for a while, so the single 01 seen below
    // shows that the power failure ended the polling.
    fake.runningPolls = 5;
    auto worker = connectedWorker(fake);
    QVERIFY(worker);
    QSignalSpy reached(worker.get(), &RotorControlAbstractWorker::signalPositionReached);
    QSignalSpy lines(worker.get(), &DeviceWorker::signalGadrelLog);
    worker->slotMoveToPosition(90);
    // The log line is the one sign to wait for, because no position is reported after a power
    // failure.
    ZAV_TRY_VERIFY(textsOf(lines, 4).contains(QStringLiteral("slotMessageReady | Motor Power Fail")));
    // No further poll and no position.
    QCOMPARE(fake.received, (QStringList{"1a ad 0d 00 00", "01"}));
    QCOMPARE(reached.count(), 0);

    // The same worker is used again, which shows that a power failure does not block later
    // requests.
    fake.powerFail = false;
    fake.errorValue = 17;
    worker->slotRequestPosition();
    QVERIFY(reached.wait(10000));
    // The position request above is still answered normally. It is this status request that brings
    // the error reply, whose value 17 must appear in the log in decimal.
    worker->requestStatusByte();
    ZAV_TRY_VERIFY(textsOf(lines, 4).contains(QStringLiteral("slotMessageReady | Error telegram received Value: 17")));
}

void TestRotorControl::settingsChains()
{
    FakeRotaryController fake;
    auto worker = connectedWorker(fake);
    QVERIFY(worker);
    // RampDec is left out on purpose. The chain does not skip it but writes 0, seen as "1f 03 05
    // 00", so a caller that wants to keep a value has to pass it.
    worker->slotSetSettings({{QStringLiteral("MaxSpeed"), 1000}, {QStringLiteral("RampAcc"), 5}, {QStringLiteral("RefSpeed"), 300}});
    ZAV_TRY_COMPARE(fake.received.size(), 4);
    // Speeds are written as two bytes, lowest first: 1000 is 03E8 hex and goes out as e8 03, 300
    // is 012C hex and goes out as 2c 01. The ramps take one byte.
    QCOMPARE(fake.received, (QStringList{"1f 03 02 e8 03", "1f 03 04 05", "1f 03 05 00", "1f 06 00 2c 01"}));

    // Emptied so that the comparison below sees the reads alone, without the four writes.
    fake.received.clear();
    // The keys join the two bytes that follow the 06 in a read request: 0302 answers "06 03 02".
    // RampDec is 7 here, unlike the 0 written before, so the value must come from the reply.
    fake.parameters = {{0x0302, hex("e8 03")}, {0x0304, hex("05")}, {0x0305, hex("07")}, {0x0600, hex("2c 01")}};
    QSignalSpy settings(worker.get(), &RotorControlWorker::signalSettings);
    worker->slotGetSettings();
    QVERIFY(settings.wait(10000));
    QCOMPARE(fake.received, (QStringList{"06 03 02", "06 03 04", "06 03 05", "06 06 00"}));
    const ParamHash values = settings.at(0).at(0).value<ParamHash>();
    QCOMPARE(values.value(QStringLiteral("MaxSpeed")).toInt(), 1000);
    QCOMPARE(values.value(QStringLiteral("RampAcc")).toInt(), 5);
    QCOMPARE(values.value(QStringLiteral("RampDec")).toInt(), 7);
    QCOMPARE(values.value(QStringLiteral("RefSpeed")).toInt(), 300);
    // The values are gathered over four replies and handed out together, not once per reply.
    QCOMPARE(settings.count(), 1);
}

void TestRotorControl::withoutPortUntilConnected()
{
    FakeRotaryController fake;
    // Without a port the worker still creates its client but does not connect. The pointer of the
    // base class keeps ownership, and the cast pointer below only borrows it.
    std::unique_ptr<RotorControlAbstractWorker> base(RotorControlAbstractWorker::createWorker(
        {{QStringLiteral("rotorType"), QStringLiteral("vornak")}, {QStringLiteral("host"), QStringLiteral("127.0.0.1")}}));
    auto *worker = qobject_cast<RotorControlWorker *>(base.get());
    QVERIFY(worker && worker->client());
    QSignalSpy lines(worker, &DeviceWorker::signalGadrelLog);
    worker->slotRequestPosition();
    // A request on an unconnected client fails at once with -1 bytes and a log line. Nothing has
    // to be waited for.
    QCOMPARE(textsOf(lines, 4).last(), QStringLiteral("slotRequestPosition | Number of bytes written -1"));
    QSignalSpy connected(worker, &RotorControlAbstractWorker::signalSocketConnected);
    worker->slotConnectSocket(QStringLiteral("127.0.0.1"), fake.port());
    QVERIFY(connected.wait(10000));
    worker->slotRequestPosition();
    // The position request is 7 bytes long although its payload is one byte: 04 FF 02 03 06 0A 05,
    // with the checksum 04 escaped.
    QCOMPARE(textsOf(lines, 4).last(), QStringLiteral("slotRequestPosition | Number of bytes written 7"));
}

void TestRotorControl::silenceEndsTheMove()
{
    FakeRotaryController fake;
    fake.silent = true;
    auto worker = connectedWorker(fake);
    QVERIFY(worker);
    // Shortened from the default of 5000 ms, and set before the move so that it applies to that
    // request. The value also appears in the expected text.
    worker->setReplyTimeout(200);
    QSignalSpy lines(worker.get(), &DeviceWorker::signalGadrelLog);
    QSignalSpy reached(worker.get(), &RotorControlAbstractWorker::signalPositionReached);
    worker->slotMoveToPosition(90);
    ZAV_TRY_VERIFY(!textsOf(lines, 4).filter(QStringLiteral("No reply of the rotary table within 200 ms")).isEmpty());
    QCOMPARE(lines.last().at(0).toInt(), int(ERROR));
    // The worker must return to Idle after the timeout, or it would stay in a move that no reply
    // can finish.
    QCOMPARE(worker->commandState(), int(RotorControlWorker::Idle));
    // A move that timed out reports no position, so a receiver cannot mistake it for a finished
    // one.
    QCOMPARE(reached.count(), 0);
}

void TestRotorControl::backEndChoice_data()
{
    QTest::addColumn<QString>("rotorType");
    QTest::addColumn<QString>("className");

    QTest::newRow("vornak") << "vornak" << "RotorControlWorker";
    QTest::newRow("trinamic") << "trinamic" << "RotorTrinamicWorker";
    // The comparison is case sensitive. A value other than the exact "vornak" falls through to the
    // serial back end, and an empty one does too.
    QTest::newRow("Vornak in another case") << "Vornak" << "RotorTrinamicWorker";
    QTest::newRow("an empty value") << "" << "RotorTrinamicWorker";
    QTest::newRow("no key") << "<none>" << "";
}

void TestRotorControl::backEndChoice()
{
    QFETCH(QString, rotorType);
    QFETCH(QString, className);

    ParamHash params{{QStringLiteral("deviceName"), QStringLiteral("Teller")}};
    if (rotorType != QLatin1String("<none>"))
        params.insert(QStringLiteral("rotorType"), rotorType);
    std::unique_ptr<RotorControlAbstractWorker> worker(RotorControlAbstractWorker::createWorker(params));
    // A null worker is turned into an empty string, so the row without a key can be compared like
    // the others.
    QCOMPARE(worker ? QString::fromLatin1(worker->metaObject()->className()) : QString(), className);
    if (className == QLatin1String("RotorTrinamicWorker")) {
        // Without a "port" the serial back end cannot open its port: every request says so at
        // ERROR and stays queued.
        QSignalSpy lines(worker.get(), &DeviceWorker::signalGadrelLog);
        worker->slotMoveToPosition(90);
        QStringList errors;
        for (const QList<QVariant> &line : lines) {
            if (line.at(0).toInt() == int(ERROR))
                errors << line.at(4).toString();
        }
        QVERIFY2(errors.join(QLatin1Char('\n')).contains(QStringLiteral("openSerialPort | Unable to open serial port")),
                 qPrintable(errors.join(QLatin1Char('\n'))));
        // The frames stay in the queue because the port did not open. The count is taken after a
        // single move, so it changes if the worker's frames for a move change.
        QCOMPARE(qobject_cast<RotorTrinamicWorker *>(worker.get())->queuedFrames(), 11);
    }
}

void TestRotorControl::elementFromScreen()
{
    // The serial table has no port: its failures to open come as boxes.
    BoxRecorder boxes;
    FakeRotaryController fake;
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral(
        "<GADREL:RotorControl Name=\"rot\" deviceName=\"Teller\" deviceID=\"ROT-E1\" host=\"127.0.0.1\" port=\"%1\" "
        "rotorType=\"vornak\"/><GADREL:RotorControl Name=\"serial\" deviceID=\"ROT-E2\"/>").arg(fake.port())));
    auto *rot = screen.find<RotorControl>(QStringLiteral("rot"));
    auto *serial = screen.find<RotorControl>(QStringLiteral("serial"));
    QVERIFY(rot && serial);
    // The whole hash is compared, so an attribute passed on by mistake, such as Name, would fail
    // here.
    QCOMPARE(rot->paramHash(), (ParamHash{{QStringLiteral("deviceName"), QStringLiteral("Teller")},
                                          {QStringLiteral("deviceID"), QStringLiteral("ROT-E1")},
                                          {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                          {QStringLiteral("port"), QString::number(fake.port())},
                                          {QStringLiteral("rotorType"), QStringLiteral("vornak")}}));
    // The element passes an empty rotorType when the attribute is absent, so the key is there and
    // createWorker gives the serial back end. Without the key there would be no worker.
    QCOMPARE(serial->paramHash().value(QStringLiteral("rotorType")), QVariant(QString()));
    QVERIFY(qobject_cast<RotorControlWorker *>(rot->worker()));
    QVERIFY(qobject_cast<RotorTrinamicWorker *>(serial->worker()));

    // A second element with a held identifier gets no worker and ignores steps.
    DeviceScreen second;
    // The first screen is still alive and holds ROT-E1, so this has to run before rot is cleaned
    // up.
    QVERIFY(second.parseDevices(QStringLiteral("<GADREL:RotorControl Name=\"again\" deviceID=\"ROT-E1\" rotorType=\"vornak\"/>")));
    QVERIFY(!second.find<RotorControl>(QStringLiteral("again"))->worker());
    // A step that reaches an element without a worker must return quietly. The call passes if it
    // does not crash.
    second.find<RotorControl>(QStringLiteral("again"))->slotProcessTask(QStringLiteral("90"), QStringLiteral("deg"));
    rot->cleanupObject();
    serial->cleanupObject();
}

void TestRotorControl::stepsAndStopThroughTheController()
{
    FakeRotaryController one;
    FakeRotaryController two;
    DeviceScreen screen;
    // Only t1 is wired back to the camera processor, so its position alone moves the sequence on.
    // Both tables still receive the steps.
    QVERIFY(screen.parseDevices(QStringLiteral(
        "<GADREL:CameraProcessor Name=\"cp\" sequence=\"deg#=#90#SEP#deg#=#ninety#SEP#capture#=#FINISHED\"/>"
        "<GADREL:RotorControl Name=\"t1\" deviceID=\"ROT-S1\" host=\"127.0.0.1\" port=\"%1\" rotorType=\"vornak\"/>"
        "<GADREL:RotorControl Name=\"t2\" deviceID=\"ROT-S2\" host=\"127.0.0.1\" port=\"%2\" rotorType=\"vornak\"/>"
        "<SignalMapper Name=\"map\"><Connection send=\"t1\" rcvr=\"cp\" sig=\"signalPositionReached(int)\" "
        "slot=\"slotPositionReached(int)\"/></SignalMapper>").arg(one.port()).arg(two.port())));
    auto *cp = screen.find<CameraProcessor>(QStringLiteral("cp"));
    auto *t1 = screen.find<RotorControl>(QStringLiteral("t1"));
    auto *t2 = screen.find<RotorControl>(QStringLiteral("t2"));
    QVERIFY(cp && t1 && t2);
    for (RotorControl *t : {t1, t2}) {
        // The cast is unchecked and relies on rotorType "vornak" in the screen text above.
        static_cast<RotorControlWorker *>(t->worker())->setPollInterval(5);
        // The workers began to connect while the screen was parsed. A step sent before the
        // connection stands would fail to write, and the sequence would wait for a position.
        if (!t->worker()->findChild<QTcpSocket *>()->waitForConnected(10000))
            QFAIL("no connection to the fake controller");
    }
    // The spies have to exist before the capture starts, because the first debug message is read
    // right after the call, with no wait in between.
    QSignalSpy debug(t1, &AbstractGadrelObject::signalDebugMsg);
    QSignalSpy finished(cp, &CameraProcessor::signalCaptureFinished);
    QSignalSpy positions(cp, &CameraProcessor::signalCurrentPosition);
    cp->slotCaptureObject();
    QVERIFY(debug.at(0).at(0).toString().endsWith(QStringLiteral("slotProcessTask | Device t1 starts processing task deg90.")));
    // Both tables move on the step; the first one's position ends it, and "ninety" turns to 0.
    ZAV_TRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    // The second step is "ninety", which is no number and becomes 0, so the table turns back and
    // reports 0.
    QCOMPARE(textsOf(positions, 0), (QStringList{"90", "0"}));
    QCOMPARE(one.received.first(), QStringLiteral("1a ad 0d 00 00"));
    QCOMPARE(two.received.first(), QStringLiteral("1a ad 0d 00 00"));
    QVERIFY(two.received.contains(QStringLiteral("1a 01 00 00 00")));

    // A stop sends both tables home first, then stops their workers.
    one.received.clear();
    cp->slotStopProcessing(QStringLiteral("operator"));
    ZAV_TRY_VERIFY(one.received.contains(QStringLiteral("1a 01 00 00 00")));
    // The third position is the one reported from the way home. Waiting for it lets the move
    // finish before the elements are cleaned up.
    ZAV_TRY_COMPARE(positions.count(), 3);
    t1->cleanupObject();
    t2->cleanupObject();
}

void TestRotorControl::negativeStepOfASequenceStaysInRange()
{
    // A capture step that turns the table far below 0 degrees: limited to the table's range
    // before the steps are computed.
    BoxRecorder boxes;
    FakeRotaryController fake;
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral(
        "<GADREL:CameraProcessor Name=\"cp1\" sequence=\"deg#=#-2000000#SEP#capture#=#FINISHED\" deviceID=\"CP1\"/>"
        "<GADREL:RotorControl Name=\"neg\" deviceID=\"ROT-NEG\" host=\"127.0.0.1\" port=\"%1\" rotorType=\"vornak\"/>")
                                        .arg(fake.port())));
    // The table is found by its Name, while deviceID is the separate identifier that an element
    // holds.
    auto *cp = screen.find<CameraProcessor>(QStringLiteral("cp1"));
    auto *table = screen.find<RotorControl>(QStringLiteral("neg"));
    QVERIFY(cp && table && table->worker());
    static_cast<RotorControlWorker *>(table->worker())->setPollInterval(5);
    // Watches the element and not its worker, so the position also has to be passed on by the
    // element.
    QSignalSpy reached(table, &RotorControl::signalPositionReached);
    cp->slotCaptureObject();
    QVERIFY(reached.wait(10000));
    QCOMPARE(reached.at(0).at(0).toInt(), 0);
    // Step 1 stands for 0 degrees, the same frame as for the clamped rows of moves.
    QCOMPARE(fake.received.first(), QStringLiteral("1a 01 00 00 00"));
    cp->slotStopProcessing(QStringLiteral("end"));
    table->cleanupObject();
}

void TestRotorControl::replyTimeoutFromTheScreen()
{
    BoxRecorder boxes;
    DeviceScreen screen;
    // No fake controller is needed, as the test reads settings and sends nothing. One element of
    // each back end carries the attribute, and a third has none.
    QVERIFY(screen.parseDevices(QStringLiteral(
        "<GADREL:RotorControl Name=\"tcp\" deviceID=\"ROT-T1\" host=\"127.0.0.1\" port=\"1\" rotorType=\"vornak\" replyTimeoutMs=\"250\"/>"
        "<GADREL:RotorControl Name=\"tmcl\" deviceID=\"ROT-T2\" replyTimeoutMs=\"300\"/>"
        "<GADREL:RotorControl Name=\"plain\" deviceID=\"ROT-T3\" rotorType=\"vornak\"/>")));
    auto *tcp = qobject_cast<RotorControlWorker *>(screen.find<RotorControl>(QStringLiteral("tcp"))->worker());
    auto *tmcl = qobject_cast<RotorTrinamicWorker *>(screen.find<RotorControl>(QStringLiteral("tmcl"))->worker());
    auto *plain = qobject_cast<RotorControlWorker *>(screen.find<RotorControl>(QStringLiteral("plain"))->worker());
    // A failed cast shows up here, before the pointers are used, so a wrong back end fails the
    // test instead of crashing it.
    QVERIFY(tcp && tmcl && plain);
    QCOMPARE(tcp->replyTimeout(), 250);
    QCOMPARE(tmcl->replyTimeout(), 300);
    // Without the attribute the worker keeps its default, and the element's hash has no key.
    QCOMPARE(plain->replyTimeout(), 5000);
    // An absent attribute must not become an empty or zero entry in the hash, which could replace
    // the default in the worker.
    QVERIFY(!screen.find<RotorControl>(QStringLiteral("plain"))->paramHash().contains(QStringLiteral("replyTimeoutMs")));
    for (const char *name : {"tcp", "tmcl", "plain"})
        screen.find<RotorControl>(QLatin1String(name))->cleanupObject();
}

// Supplies main() with an application object, which the sockets and timers need for their event
// loop. The moc output is included after it because the class with Q_OBJECT is defined in this
// source and not in a header.
QTEST_MAIN(TestRotorControl)
#include "tst_rotorcontrol.moc"
