// Rotary tables over TMCL: frames and conversions, the link against a simulated motor module on
// a pseudo-terminal (start-up, one frame in flight, faulty, cut, joined and missing replies, a
// port that cannot be opened or configured), moves with their polling, the reference search,
// speeds, the stop, and the element turning a table through the factory.

#include "gadreltestsupport.h"
#include "pseudoterminal.h"

#include "rotorcontrol.h"
#include "rotorcontrolabstractworker.h"
#include "rotortrinamicworker.h"
#include "tmclsimulator.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include "testsupport.h"

using namespace GadrelTest;

namespace {

// Spaces only make the byte groups readable in the tests; they are removed before decoding, so "01
// 05" gives the two bytes 0x01 and 0x05.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Filters the captured log signals by severity and keeps the order in which they were emitted, so
// tests can compare whole lists as well as look for single lines. It relies on the signal carrying
// the level as argument 0 and the text as argument 4; a changed signal signature would break each
// log check here.
QStringList textsAt(const QSignalSpy &lines, int level)
{
    QStringList out;
    for (const QList<QVariant> &line : lines) {
        if (line.at(0).toInt() == level)
            out << line.at(4).toString();
    }
    return out;
}

// The ten requests of the start-up in sending order, each written as instruction/type in decimal.
// Tests compare this list with what the simulator received, so order counts. The last entry, 6/1,
// asks for the actual position, and its answer is what ends the wait in startedWorker. Tests that
// do not clear the simulator's record find their own first frame at index 10.
QStringList startUpCommands()
{
    return {QStringLiteral("5/154"), QStringLiteral("5/153"), QStringLiteral("5/140"), QStringLiteral("5/4"),
            QStringLiteral("5/5"),   QStringLiteral("5/204"), QStringLiteral("5/193"), QStringLiteral("5/194"),
            QStringLiteral("5/195"), QStringLiteral("6/1")};
}

// A worker of the factory on the simulator's port with short waits; null when the start-up
// did not end with the position report.
std::unique_ptr<RotorTrinamicWorker> startedWorker(TmclSimulator &sim, QSignalSpy **lines = nullptr)
{
    ParamHash params{{QStringLiteral("rotorType"), QStringLiteral("trinamic")},
                     {QStringLiteral("port"), sim.slavePath()},
                     {QStringLiteral("deviceName"), QStringLiteral("Teller")}};
    std::unique_ptr<RotorTrinamicWorker> worker(new RotorTrinamicWorker(params));
    // The reply timeout bounds how long a cut or missing answer blocks the queue, while the 1 ms
    // intervals let polling tests run through many ticks quickly. All three are set before the
    // start-up sends its first frame.
    worker->setReplyTimeout(1000);
    worker->setPositionInterval(1);
    worker->setRefSearchInterval(1);
    // The log spy has to be attached before slotInitRotorControl, or the start-up lines would be
    // lost. The caller owns it, also when this function returns null, and should let it go out of
    // scope before the worker.
    if (lines)
        *lines = new QSignalSpy(worker.get(), &DeviceWorker::signalGadrelLog);
    // Created before the start-up begins, so that the position report cannot slip past. The wait
    // runs the event loop, which both the simulator and the worker's port need to exchange bytes
    // in this one thread.
    QSignalSpy reached(worker.get(), &RotorControlAbstractWorker::signalPositionReached);
    worker->slotInitRotorControl(params);
    if (!reached.wait(10000))
        worker.reset();
    return worker;
}

} // namespace

// Each slot ending in _data fills the rows for the test of the same name. Frames, conversions and
// speed formulas are static calculations and run anywhere; the other tests each build their own
// simulator and worker, so no module state passes from one test or row to the next, and they are
// skipped where no pseudo-terminal exists.
class TestRotorTrinamicWorker : public QObject
{
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void conversions_data();
    void conversions();
    void speedFormulas_data();
    void speedFormulas();
    void startUpAfterStaleInput();
    void oneFrameInFlight();
    void replyFaults_data();
    void replyFaults();
    void portOpensOnALaterCommand();
    void configurationFailure();
    void movesAreClamped_data();
    void movesAreClamped();
    void pollingUntilReached();
    void pollsDoNotPileUp();
    void referenceSearch();
    void speedsThroughTheWorker();
    void stopEmptiesTheQueue();
    void elementTurnsTheTable();
};

// A frame has nine bytes: address, instruction, type, motor, four value bytes with the highest
// first, and the low byte of the sum of the first eight. For 1400 the value bytes end in 05 78,
// and 01 + 05 + 04 + 05 + 78 gives 87.
void TestRotorTrinamicWorker::frames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("SAP 4 1400") << 5 << 4 << 1400 << hex("01 05 04 00 00 00 05 78 87");
    QTest::newRow("GAP 1") << 6 << 1 << 0 << hex("01 06 01 00 00 00 00 00 08");
    // The bytes add up to 0x400, so the checksum is 00: a zero there is a valid result, not a
    // missing one.
    QTest::newRow("negative value, two's complement") << 4 << 0 << -2 << hex("01 04 00 00 ff ff ff fe 00");
    // The sum is 445, or 0x1bd, and only bd is kept.
    QTest::newRow("checksum wraps") << 5 << 204 << 1000 << hex("01 05 cc 00 00 00 03 e8 bd");
}

void TestRotorTrinamicWorker::frames()
{
    QFETCH(int, command);
    QFETCH(int, type);
    QFETCH(int, value);
    QFETCH(QByteArray, frame);
    // Address 1 and motor 0 are fixed in this test. Both sides are turned into spaced hex so that
    // a mismatch prints as readable bytes.
    QCOMPARE(RotorTrinamicWorker::buildFrame(1, quint8(command), quint8(type), 0, value).toHex(' '), frame.toHex(' '));
}

// The angle maps linearly to steps with an offset: 0 degrees lies at 10 steps and a degree is
// about 948.6 steps. So 90 degrees gives about 85376 + 10 = 85386, and 1 degree gives 958.6,
// rounded to 959. The third column checks that converting back returns the same whole degree.
void TestRotorTrinamicWorker::conversions_data()
{
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("back");

    QTest::newRow("0") << 0 << 10 << 0;
    QTest::newRow("90") << 90 << 85386 << 90;
    QTest::newRow("330") << 330 << 313055 << 330;
    QTest::newRow("1") << 1 << 959 << 1;
}

void TestRotorTrinamicWorker::conversions()
{
    QFETCH(int, degrees);
    QFETCH(int, steps);
    QFETCH(int, back);
    QCOMPARE(RotorTrinamicWorker::degreesToSteps(degrees), steps);
    QCOMPARE(RotorTrinamicWorker::stepsToDegrees(steps), back);
    // Below the zero mark and at 0 steps the angle is still 0.
    QCOMPARE(RotorTrinamicWorker::stepsToDegrees(10), 0);
    // Without the lower bound, 0 steps would lie slightly below zero degrees because of the offset
    // of 10.
    QCOMPARE(RotorTrinamicWorker::stepsToDegrees(0), 0);
}

// The expected values show that fractions are cut off, not rounded: reference speed 100 gives
// 5595, yet speed 1 gives 55 and not 56, and maximum speed 25 gives 1398 from roughly 1398.8.
void TestRotorTrinamicWorker::speedFormulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<uint>("argument");
    QTest::addColumn<int>("expected");

    QTest::newRow("reference speed 1") << "ref" << 1u << 55;
    QTest::newRow("reference speed 100") << "ref" << 100u << 5595;
    QTest::newRow("maximum speed 25") << "max" << 25u << 1398;
    QTest::newRow("acceleration 1") << "acc" << 1u << 7;
    QTest::newRow("acceleration 100") << "acc" << 100u << 716;
    // The argument fits an unsigned but not a signed integer, and its scaled result is larger
    // still. It must end at the largest int instead of wrapping to a negative speed.
    QTest::newRow("huge speed is bounded") << "ref" << 4000000000u << 2147483647;
}

void TestRotorTrinamicWorker::speedFormulas()
{
    QFETCH(QString, formula);
    QFETCH(uint, argument);
    QFETCH(int, expected);
    int value = 0;
    // The divisors 3 and 6 and the resolution 8 are the values the simulated module reports at
    // start-up, so speedsThroughTheWorker can expect the same results on the wire.
    if (formula == QLatin1String("ref"))
        value = RotorTrinamicWorker::refSpeedValue(argument, 3, 8);
    else if (formula == QLatin1String("max"))
        value = RotorTrinamicWorker::maxSpeedValue(argument, 3);
    else
        value = RotorTrinamicWorker::accelerationValue(argument, 3, 6);
    QCOMPARE(value, expected);
}

// Replies have a fixed length of nine bytes and no start marker. Three leftover bytes read as part
// of the first reply would misalign that reply and those after it, so the test also demands a
// start-up free of warnings and errors.
void TestRotorTrinamicWorker::startUpAfterStaleInput()
{
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    TmclSimulator sim;
    QVERIFY(sim.isValid());
    // Bytes waiting on the line before the port is opened must not shift the replies.
    sim.write(hex("ff 00 11"));
    // Set before the start-up, since its last request reads this position; the log must then turn
    // the steps back into 45 degrees.
    sim.position = RotorTrinamicWorker::degreesToSteps(45);
    QSignalSpy *spy = nullptr;
    auto worker = startedWorker(sim, &spy);
    std::unique_ptr<QSignalSpy> lines(spy);
    QVERIFY(worker);
    QCOMPARE(sim.receivedCommands(), startUpCommands());
    // Type 9a is 154 with value 3, the first start-up request; 01 + 05 + 9a + 03 makes the
    // checksum a3.
    QCOMPARE(sim.received.first().toHex(' '), QByteArray("01 05 9a 00 00 00 00 03 a3"));
    QCOMPARE(sim.received.at(3).toHex(' '), QByteArray("01 05 04 00 00 00 05 78 87"));
    QVERIFY(textsAt(*lines, DEBUG).contains(QStringLiteral("createCommand | SetParameter MaxPositioningSpeed value: 1400 TX i: 5 t: 4 v: 1400")));
    QVERIFY(textsAt(*lines, INFO).contains(QStringLiteral("slotReadyRead | SetParameter PulseDivisor: 3")));
    QVERIFY(textsAt(*lines, INFO).contains(
        QStringLiteral("slotReadyRead | GetParameter ActualPosition steps: %1 degree: 45").arg(sim.position)));
    QVERIFY(textsAt(*lines, WARNING).isEmpty());
    QVERIFY(textsAt(*lines, ERROR).isEmpty());
}

// The worker sends the next frame only once the current one is settled. Holding back the first
// reply freezes it in that state, so the queue can be counted: of three requests one is on the
// line and two wait.
void TestRotorTrinamicWorker::oneFrameInFlight()
{
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    TmclSimulator sim;
    QVERIFY(sim.isValid());
    auto worker = startedWorker(sim);
    QVERIFY(worker);
    // Drops the ten start-up frames from the record, so the lists below start with this test's own
    // requests.
    sim.received.clear();
    sim.script(6, 4).modes = {TmclSimulator::Held};
    QSignalSpy frames(&sim, &TmclSimulator::frameReceived);
    worker->slotGetMaxSpeed();
    worker->slotGetRampAccDec();
    worker->slotGetRefSpeed();
    // The simulator gets the frame only when the event loop runs; checking the received commands
    // straight after the calls would find none.
    QVERIFY(frames.wait(10000));
    QCOMPARE(sim.receivedCommands(), QStringList{QStringLiteral("6/4")});
    QCOMPARE(worker->queuedFrames(), 2);
    // Nothing else goes out while the first frame waits for its reply.
    worker->slotOpenSendTelegram();
    QCOMPARE(worker->queuedFrames(), 2);
    sim.release();
    // Each reply releases the next frame, so the two waiting requests leave one after the other in
    // the order they were made.
    ZAV_TRY_COMPARE(sim.receivedCommands(), (QStringList{QStringLiteral("6/4"), QStringLiteral("6/5"), QStringLiteral("6/194")}));
    ZAV_TRY_VERIFY(worker->frameInFlight().isEmpty());
}

// The column "handled" says whether the value 1234 is taken over, and "warning" holds the single
// warning expected, empty for none. A reply split in two must be joined quietly, whereas a doubled
// one is used once and its second copy reported.
void TestRotorTrinamicWorker::replyFaults_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("warning");

    QTest::newRow("whole") << int(TmclSimulator::Whole) << 100 << true << QString();
    QTest::newRow("in two pieces") << int(TmclSimulator::Pieces) << 100 << true << QString();
    QTest::newRow("twice in one write")
        << int(TmclSimulator::Twice) << 100 << true
        << "slotReadyRead | Answer to GetParameter dropped, it does not answer the command in flight.";
    // The frame itself is intact here; only the module's status refuses the command, so the value
    // it carries must not be used.
    QTest::newRow("status 2") << int(TmclSimulator::Whole) << 2 << false
                              << "slotReadyRead | Status != 100 problem with last command";
    QTest::newRow("bad checksum") << int(TmclSimulator::BadChecksum) << 100 << false
                                  << "slotReadyRead | Checksum of answer is incorrect.";
    // Nothing marks a short reply as finished, so this row and the silent one are settled by the
    // reply timeout. The number in the warning is the count of bytes that did arrive.
    QTest::newRow("cut after four bytes") << int(TmclSimulator::Truncated) << 100 << false
                                          << "slotReadyRead | 4 instead of 9 Bytes available on serialport.";
    QTest::newRow("silence") << int(TmclSimulator::Silent) << 100 << false
                             << "slotReadyRead | 0 instead of 9 Bytes available on serialport.";
}

void TestRotorTrinamicWorker::replyFaults()
{
    QFETCH(int, mode);
    QFETCH(int, status);
    QFETCH(bool, handled);
    QFETCH(QString, warning);

    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();

    TmclSimulator sim;
    QVERIFY(sim.isValid());
    auto worker = startedWorker(sim);
    QVERIFY(worker);
    QSignalSpy lines(worker.get(), &DeviceWorker::signalGadrelLog);
    // Replaces the whole script for instruction 6, type 4: the value to return, the status and the
    // way the reply is delivered.
    sim.script(6, 4) = TmclSimulator::Script{{1234}, status, {TmclSimulator::Mode(mode)}};
    // The first request meets the fault; the next command goes out after it and is answered.
    worker->slotGetMaxSpeed();
    worker->slotSetRampAccDec(1);
    // The second command serves as the end mark. Its confirmation shows that the fault was settled
    // and the queue moved on, so the checks after it need no waiting of their own.
    ZAV_TRY_VERIFY(textsAt(lines, INFO).contains(QStringLiteral("slotReadyRead | SetParameter MaxAcceleration: 7")));
    QCOMPARE(textsAt(lines, INFO).contains(QStringLiteral("slotReadyRead | GetParameter MaxPositioningSpeed: 1234")), handled);
    if (warning.isEmpty())
        QVERIFY2(textsAt(lines, WARNING).isEmpty(), qPrintable(textsAt(lines, WARNING).join(QLatin1Char('\n'))));
    else
        QCOMPARE(textsAt(lines, WARNING), QStringList{warning});
    if (status != 100)
        QVERIFY(textsAt(lines, DEBUG).contains(QStringLiteral("slotReadyRead | RX Invalid command i: 6 v: 1234")));
    // The record was not cleared, so the first ten entries are the start-up. One single 6/4 also
    // shows that a failed request is not sent again.
    QCOMPARE(sim.receivedCommands().mid(10), (QStringList{QStringLiteral("6/4"), QStringLiteral("5/5")}));
    ZAV_TRY_VERIFY(worker->frameInFlight().isEmpty());
}

// The port path is a link that does not exist at first and later points to the simulator, which
// imitates a device plugged in after the program started. Frames queued meanwhile must be kept and
// sent in their original order.
void TestRotorTrinamicWorker::portOpensOnALaterCommand()
{
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    TmclSimulator sim;
    QVERIFY(sim.isValid());
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyTable"));
    ParamHash params{{QStringLiteral("rotorType"), QStringLiteral("trinamic")}, {QStringLiteral("port"), link}};
    std::unique_ptr<RotorControlAbstractWorker> base(RotorControlAbstractWorker::createWorker(params));
    auto *worker = qobject_cast<RotorTrinamicWorker *>(base.get());
    QVERIFY(worker);
    // The spies are attached after the worker was created, so they count only what the later
    // commands raise.
    QSignalSpy lines(worker, &DeviceWorker::signalGadrelLog);
    QSignalSpy messages(worker, &DeviceWorker::signalMessage);
    // The start-up frames wait in the queue; each command tries the port again.
    QCOMPARE(worker->queuedFrames(), 10);
    worker->slotGetMaxSpeed();
    QCOMPARE(worker->queuedFrames(), 11);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("KRT3849"));
    // The device name at the end of the first line is empty because the parameters contain none.
    QCOMPARE(textsAt(lines, ERROR),
             (QStringList{QStringLiteral("openSerialPort | Unable to open serial port for Trinamic Rotor:  device name: "),
                          QStringLiteral("slotOpenSendTelegram | Can't open serial port")}));

    QVERIFY(QFile::link(sim.slavePath(), link));
    QSignalSpy reached(worker, &RotorControlAbstractWorker::signalPositionReached);
    worker->slotRequestPosition();
    // This wait already ends with the position report of the start-up, the tenth frame. The two
    // requests behind it may still be under way, which is why the next check waits for all twelve
    // frames.
    QVERIFY(reached.wait(10000));
    ZAV_TRY_COMPARE(sim.received.size(), 12);
    QCOMPARE(sim.receivedCommands().mid(0, 10), startUpCommands());
    QCOMPARE(sim.receivedCommands().mid(10), (QStringList{QStringLiteral("6/4"), QStringLiteral("6/1")}));
}

// Here opening succeeds and only setting the line fails, which has its own message code. Unlike a
// failed opening, this is reported once and does not stop later frames.
void TestRotorTrinamicWorker::configurationFailure()
{
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    TmclSimulator sim;
    QVERIFY(sim.isValid());
    ParamHash params{{QStringLiteral("port"), sim.slavePath()}};
    RotorTrinamicWorker worker(params);
    RotorTrinamicWorkerParam settings;
    settings.baudRate = 0; // refused by the port
    // Has to come before slotInitRotorControl, because the first start-up command opens and
    // configures the port.
    worker.setSerialSettings(settings);
    QSignalSpy lines(&worker, &DeviceWorker::signalGadrelLog);
    QSignalSpy messages(&worker, &DeviceWorker::signalMessage);
    QSignalSpy reached(&worker, &RotorControlAbstractWorker::signalPositionReached);
    worker.slotInitRotorControl(params);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("KRT3850"));
    QCOMPARE(textsAt(lines, ERROR),
             (QStringList{QStringLiteral("openSerialPort | Unable to configure serial port for Trinamic Rotor:  device name: "),
                          QStringLiteral("slotOpenSendTelegram | Can't open serial port")}));
    // The port stayed open: the next command sends the queue without setting the line again.
    QVERIFY(reached.wait(10000));
    QCOMPARE(sim.receivedCommands(), startUpCommands());
    QCOMPARE(messages.count(), 1);
}

// The table turns between 0 and 330 degrees. A target outside is moved to the nearer end rather
// than refused: 400 becomes 330, sent as 313055 steps, and -5 becomes 0, sent as 10 steps.
void TestRotorTrinamicWorker::movesAreClamped_data()
{
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("sentDegrees");

    QTest::newRow("90") << 90 << 90;
    QTest::newRow("-5 turns to 0") << -5 << 0;
    QTest::newRow("400 turns to 330") << 400 << 330;
}

void TestRotorTrinamicWorker::movesAreClamped()
{
    QFETCH(int, degrees);
    QFETCH(int, sentDegrees);
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    TmclSimulator sim;
    QVERIFY(sim.isValid());
    auto worker = startedWorker(sim);
    QVERIFY(worker);
    QSignalSpy reached(worker.get(), &RotorControlAbstractWorker::signalPositionReached);
    worker->slotMoveToPosition(degrees);
    QVERIFY(reached.wait(10000));
    QCOMPARE(reached.at(0).at(0).toInt(), sentDegrees);
    // Index 10 is the first frame after the start-up, the move itself, with instruction 4 and type
    // 0.
    QCOMPARE(sim.received.at(10),
             RotorTrinamicWorker::buildFrame(1, 4, 0, 0, RotorTrinamicWorker::degreesToSteps(sentDegrees)));
    QCOMPARE(worker->targetSteps(), RotorTrinamicWorker::degreesToSteps(sentDegrees));
}

// The same signal reports positions on the way and the arrival. The scripted answers make the two
// distinguishable: 37 degrees in between, 90 at the end.
void TestRotorTrinamicWorker::pollingUntilReached()
{
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    TmclSimulator sim;
    QVERIFY(sim.isValid());
    auto worker = startedWorker(sim);
    QVERIFY(worker);
    sim.received.clear();
    // Ten answers "not there yet", then the eleventh tick asks for the switch and the actual
    // position at once, which is reported; then the position is reached.
    sim.script(6, 8).values = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    sim.script(6, 1).values = {RotorTrinamicWorker::degreesToSteps(37)};
    QSignalSpy reached(worker.get(), &RotorControlAbstractWorker::signalPositionReached);
    worker->slotMoveToPosition(90);
    ZAV_TRY_COMPARE(reached.count(), 2);
    QCOMPARE(reached.at(0).at(0).toInt(), 37);
    // No further position request is sent before this report, and the last position answered was
    // 37 degrees, so the 90 comes from the commanded target.
    QCOMPARE(reached.at(1).at(0).toInt(), 90);
    QStringList expected{QStringLiteral("4/0")};
    for (int i = 0; i < 10; ++i)
        expected << QStringLiteral("6/8");
    // The eleventh tick sends 6/9 and 6/1 in place of the question 6/8, which follows on the next
    // tick and gets the scripted 1.
    expected << QStringLiteral("6/9") << QStringLiteral("6/1") << QStringLiteral("6/8");
    QCOMPARE(sim.receivedCommands(), expected);
    // Both must be reset on arrival, or the next move would start in the middle of a polling cycle
    // or the worker would go on asking.
    QCOMPARE(worker->pollCount(), 0);
    QVERIFY(!worker->positionTimerActive());
}

// The timer can tick faster than the module answers. If each tick queued a poll, a slow module
// would build up a backlog and delay the commands behind it.
void TestRotorTrinamicWorker::pollsDoNotPileUp()
{
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    TmclSimulator sim;
    QVERIFY(sim.isValid());
    auto worker = startedWorker(sim);
    QVERIFY(worker);
    sim.received.clear();
    sim.script(6, 8).modes = {TmclSimulator::Held};
    sim.script(6, 8).values = {0, 1};
    QSignalSpy frames(&sim, &TmclSimulator::frameReceived);
    worker->slotMoveToPosition(90);
    // Waits until the poll itself is on the line; before that the move could still be in flight
    // and the calls below would test another state.
    ZAV_TRY_COMPARE(sim.heldCount(), 1);
    // Ticks while the poll is unanswered, and while another frame waits, add no poll.
    worker->slotGetMaxSpeed();
    // Calls the timer's handler directly, so the outcome does not depend on how many real ticks
    // happen. The one queued frame is the speed request.
    worker->slotPositionReached();
    worker->slotPositionReached();
    QCOMPARE(worker->queuedFrames(), 1);
    QSignalSpy reached(worker.get(), &RotorControlAbstractWorker::signalPositionReached);
    sim.release();
    QVERIFY(reached.wait(10000));
    // The held poll answers 0, the speed request gets its turn, and only then a second poll goes
    // out and receives 1.
    QCOMPARE(sim.receivedCommands(),
             (QStringList{QStringLiteral("4/0"), QStringLiteral("6/8"), QStringLiteral("6/4"), QStringLiteral("6/8")}));
}

// 13/0 starts the search and 13/2 asks for its state, again after each answer of 5 and until 0
// arrives. The script 5, 5, 0 therefore costs three status requests and two log lines with
// "false", and then the origin is reported once.
void TestRotorTrinamicWorker::referenceSearch()
{
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    TmclSimulator sim;
    QVERIFY(sim.isValid());
    auto worker = startedWorker(sim);
    QVERIFY(worker);
    sim.received.clear();
    sim.script(13, 2).values = {5, 5, 0};
    QSignalSpy origin(worker.get(), &RotorControlAbstractWorker::signalOriginSet);
    QSignalSpy lines(worker.get(), &DeviceWorker::signalGadrelLog);
    worker->slotDoCalibration();
    QVERIFY(origin.wait(10000));
    QCOMPARE(origin.count(), 1);
    QCOMPARE(origin.at(0).at(0).toBool(), true);
    QCOMPARE(sim.receivedCommands(), (QStringList{QStringLiteral("13/0"), QStringLiteral("13/2"), QStringLiteral("13/2"),
                                                  QStringLiteral("13/2")}));
    QCOMPARE(textsAt(lines, INFO).count(QStringLiteral("slotReadyRead | ReferenceSearch GetStatus false")), 2);
    QVERIFY(textsAt(lines, INFO).contains(QStringLiteral("slotReadyRead | ReferenceSearch started")));

    // A status other than 0 or 5 ends the asking without a signal.
    sim.script(13, 2).values = {3};
    worker->slotDoCalibration();
    // Three status requests come from the first search, so a total of 4 means the answer 3 was
    // asked for once. The idle check after it makes sure that answer was processed before the
    // missing signal is judged.
    ZAV_TRY_COMPARE(sim.receivedCommands().count(QStringLiteral("13/2")), 4);
    ZAV_TRY_VERIFY(worker->frameInFlight().isEmpty());
    QCOMPARE(origin.count(), 1);
}

// Joins the formulas to the frames: the values in the three commands are those expected in
// speedFormulas_data for the same arguments.
void TestRotorTrinamicWorker::speedsThroughTheWorker()
{
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    TmclSimulator sim;
    QVERIFY(sim.isValid());
    auto worker = startedWorker(sim);
    QVERIFY(worker);
    sim.received.clear();
    // The divisors and the resolution come from the module's start-up replies (3, 6, 8).
    worker->slotSetRefSpeed(100);
    worker->slotSetMaxSpeed(25);
    worker->slotSetRampAccDec(100);
    ZAV_TRY_COMPARE(sim.received.size(), 3);
    QCOMPARE(sim.received.at(0), RotorTrinamicWorker::buildFrame(1, 5, 194, 0, 5595));
    QCOMPARE(sim.received.at(1), RotorTrinamicWorker::buildFrame(1, 5, 4, 0, 1398));
    QCOMPARE(sim.received.at(2), RotorTrinamicWorker::buildFrame(1, 5, 5, 0, 716));
}

// A stop cannot wait its turn. It is sent although the move is still unanswered, and the waiting
// requests are thrown away so that nothing queued earlier, such as the reference search, sets the
// table moving again.
void TestRotorTrinamicWorker::stopEmptiesTheQueue()
{
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    TmclSimulator sim;
    QVERIFY(sim.isValid());
    auto worker = startedWorker(sim);
    QVERIFY(worker);
    sim.received.clear();
    sim.script(4, 0).modes = {TmclSimulator::Held};
    QSignalSpy lines(worker.get(), &DeviceWorker::signalGadrelLog);
    QSignalSpy reached(worker.get(), &RotorControlAbstractWorker::signalPositionReached);
    worker->slotMoveToPosition(90);
    worker->slotGetMaxSpeed();
    worker->slotDoCalibration();
    // The move must have reached the module before the stop, leaving the speed request and the
    // reference search as the two queued frames.
    ZAV_TRY_COMPARE(sim.heldCount(), 1);
    QCOMPARE(worker->queuedFrames(), 2);

    worker->slotStopProcessing();
    QCOMPARE(worker->queuedFrames(), 0);
    // -1 means no target. It cannot be mistaken for a real one, since even 0 degrees is 10 steps.
    QCOMPARE(worker->targetSteps(), -1);
    // Wait for the stop to be confirmed first, so that the move's reply released below arrives
    // when the stop is already settled.
    ZAV_TRY_VERIFY(textsAt(lines, DEBUG).contains(QStringLiteral("slotReadyRead | MotorStop")));
    // The late reply to the move is not taken for an answer: no polling starts.
    sim.release();
    ZAV_TRY_VERIFY(textsAt(lines, WARNING).contains(
        QStringLiteral("slotReadyRead | Answer to MoveToPosition dropped, it does not answer the command in flight.")));
    // Neither 6/4 nor 13/0 appears, so the discarded requests never reached the line.
    QCOMPARE(sim.receivedCommands(), (QStringList{QStringLiteral("4/0"), QStringLiteral("3/0")}));
    QVERIFY(!worker->positionTimerActive());
    QCOMPARE(reached.count(), 0);
}

// Runs the whole path from the XML description through the element and its worker to the module
// and back, with the signal observed on the element instead of the worker.
void TestRotorTrinamicWorker::elementTurnsTheTable()
{
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    TmclSimulator sim;
    QVERIFY(sim.isValid());
    BoxRecorder boxes;
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral(
        "<GADREL:RotorControl Name=\"table\" deviceID=\"ROT-TMCL\" port=\"%1\" rotorType=\"trinamic\"/>")
                                    .arg(sim.slavePath())));
    auto *table = screen.find<RotorControl>(QStringLiteral("table"));
    QVERIFY(table);
    auto *worker = qobject_cast<RotorTrinamicWorker *>(table->worker());
    QVERIFY(worker);
    // The start-up has to be finished first, so that its position report is not taken for the end
    // of the move and the move is the frame at index 10.
    ZAV_TRY_COMPARE(sim.received.size(), 10);
    ZAV_TRY_VERIFY(worker->frameInFlight().isEmpty());
    QSignalSpy reached(table, &RotorControl::signalPositionReached);
    table->slotProcessTask(QStringLiteral("120"), QStringLiteral("deg"));
    QVERIFY(reached.wait(10000));
    QCOMPARE(reached.last().at(0).toInt(), 120);
    QCOMPARE(sim.received.at(10), RotorTrinamicWorker::buildFrame(1, 4, 0, 0, RotorTrinamicWorker::degreesToSteps(120)));
    // A problem shown to the user would have been recorded as a box, so an empty list means the
    // run passed without one.
    QVERIFY(boxes.boxes.isEmpty());
    // Called while the simulator and the screen still exist, as both go away at the end of this
    // function.
    table->cleanupObject();
}

// Supplies the application object whose event loop the signal waits need. The moc file is included
// below because the test class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestRotorTrinamicWorker)
#include "tst_rotortrinamicworker.moc"
