/*
 * Drives a stepper motor over a serial port with nine-byte TMCL request and reply frames. The
 * control slots turn angles and speeds into frames and hand them to createCommand, which queues
 * them. One frame at a time goes out, and its reply runs through takeReplies, handleFrame and
 * handleReply before finishFrame sends the next. The replies carry no parameter type, so
 * mCurrentTelegram, mLastCommand and mLastType tie each one to its request. Timers do the waiting:
 * one gives up unanswered frames, one polls a move until the target is reached, and single shots
 * poll a reference search.
 */
#include "rotortrinamicworker.h"

#include "logmodule.h"

#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// TMCL axis parameters the worker uses.
enum AxisParameter : quint8 {
    // These numbers travel as the type byte of SetParameter and GetParameter frames, so they
    // belong to the module's protocol and can't be renumbered.
    NextPosition = 0,
    ActualPosition = 1,
    MaxPositioningSpeed = 4,
    MaxAcceleration = 5,
    PositionReached = 8,
    ReferenceSwitchStatus = 9,
    MicrostepResolution = 140,
    RampDivisor = 153,
    PulseDivisor = 154,
    ReferenceSearchMode = 193,
    ReferenceSearchSpeed = 194,
    ReferenceSwitchSpeed = 195,
    FreeWheeling = 204
};

// Type byte of a ReferenceSearch frame; handleReply chooses its branch by the same three numbers.
enum RefSearchType : quint8 { StartRefSearch = 0, StopRefSearch = 1, RefSearchStatus = 2 };

// The control slots put this module address and motor number into their frames; replies are not
// checked against either.
constexpr quint8 kAddress = 1;
constexpr quint8 kMotor = 0;

// A double cut toward zero into the signed 32-bit range of a TMCL value.
qint32 cutToValue(double value)
{
    // NaN fails both range comparisons below and would reach the cast, whose result is then
    // undefined, so it becomes 0 first.
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (value <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    // The cast drops the fraction, so callers that want rounding add 0.5 beforehand: 85386.5 gives
    // 85386.
    return qint32(value);
}

// Log text shows values as unsigned 32-bit numbers, so -1 appears as 4294967295.
QString unsignedText(qint32 value)
{
    return QString::number(quint32(value));
}

// Reads bytes 4 to 7, highest byte first: 00 00 05 78 gives 1400, FF FF FF FF gives -1. The frame
// must hold at least eight bytes; handleFrame passes a full nine.
qint32 valueOf(const QByteArray &frame)
{
    const auto *b = reinterpret_cast<const uchar *>(frame.constData());
    return qint32((quint32(b[4]) << 24) | (quint32(b[5]) << 16) | (quint32(b[6]) << 8) | quint32(b[7]));
}

// Tells whether a queued request is one of the three kinds slotPositionReached sends. A plain
// position request from slotRequestPosition looks the same and counts as a poll too.
bool isPollFrame(const QByteArray &frame)
{
    if (frame.size() != RotorTrinamicWorker::FrameSize || quint8(frame.at(1)) != RotorTrinamicWorker::GetParameter)
        return false;
    const quint8 type = quint8(frame.at(2));
    return type == PositionReached || type == ReferenceSwitchStatus || type == ActualPosition;
}

} // namespace

RotorTrinamicWorker::RotorTrinamicWorker(const ParamHash &parameters, QObject *parent)
    : RotorControlAbstractWorker(parameters, parent)
{
    // Queued connections need the type registered by name before they can carry it as an argument;
    // the static does this once for all workers.
    static const int registered = qRegisterMetaType<RotorTrinamicWorkerParam>("RotorTrinamicWorkerParam");
    Q_UNUSED(registered)
    qRegisterMetaType<QSerialPort::SerialPortError>("QSerialPort::SerialPortError");

    // Single shot, so the next poll of a move is timed from the handling of the last reply and
    // slow answers don't pile up ticks.
    mPositionTimer = new QTimer(this);
    mPositionTimer->setSingleShot(true);
    mPositionTimer->setInterval(1000);
    connect(mPositionTimer, &QTimer::timeout, this, &RotorTrinamicWorker::slotPositionReached);

    // Runs while a frame is in flight or stray bytes wait for the rest of a reply; on expiry
    // replyTimedOut frees the link.
    mReplyTimer = new QTimer(this);
    mReplyTimer->setSingleShot(true);
    mReplyTimer->setInterval(1000);
    connect(mReplyTimer, &QTimer::timeout, this, &RotorTrinamicWorker::replyTimedOut);
    bool ok = false;
    const int timeout = parameters.value(QStringLiteral("replyTimeoutMs")).toInt(&ok);
    // A missing or non-numeric entry leaves ok false and keeps the 1000 ms default. An explicit 0
    // is accepted and means no time-out.
    if (ok && timeout >= 0)
        setReplyTimeout(timeout);
}

RotorTrinamicWorker::~RotorTrinamicWorker()
{
    if (mSerialPort) {
        // Cut the connections before closing, so that nothing the port still emits reaches a
        // worker being destroyed.
        disconnect(mSerialPort, nullptr, this, nullptr);
        if (mSerialPort->isOpen())
            mSerialPort->close();
        // The port was created without a parent, so the worker must free it itself.
        mSerialPort->deleteLater();
    }
}

// Lays out a request: address, command, type, motor, four value bytes with the highest first,
// checksum. Value 1400 fills the value bytes with 00 00 05 78.
QByteArray RotorTrinamicWorker::buildFrame(quint8 address, quint8 command, quint8 type, quint8 motor, qint32 value)
{
    QByteArray frame(FrameSize, '\0');
    frame[0] = char(address);
    frame[1] = char(command);
    frame[2] = char(type);
    frame[3] = char(motor);
    const quint32 raw = quint32(value);
    frame[4] = char((raw >> 24) & 0xFF);
    frame[5] = char((raw >> 16) & 0xFF);
    frame[6] = char((raw >> 8) & 0xFF);
    frame[7] = char(raw & 0xFF);
    // Must come last, because the checksum covers the eight bytes filled above.
    frame[8] = char(checksum(frame));
    return frame;
}

// A reply has the same length and checksum rule but other fields: bytes 0 and 1 hold 2 and 1, byte
// 2 the status and byte 3 the command answered. That is the layout handleFrame reads.
QByteArray RotorTrinamicWorker::buildReply(quint8 status, quint8 command, qint32 value)
{
    QByteArray frame = buildFrame(2, 1, status, command, value);
    return frame;
}

// Adds the first eight bytes modulo 256. The ninth is left out, so the same method serves to build
// a frame and to verify one. For 01 05 04 00 00 00 05 78 the sum is 135, or 87 in hex.
quint8 RotorTrinamicWorker::checksum(const QByteArray &frame)
{
    quint8 sum = 0;
    for (int i = 0; i < 8 && i < frame.size(); ++i)
        sum = quint8(sum + quint8(frame.at(i)));
    return sum;
}

// About 948.62 steps make one degree, and angle 0 lies at step 10. The 0.5 rounds to the nearest
// step: 90 degrees give 85386 steps, 0 degrees give 10.
qint32 RotorTrinamicWorker::degreesToSteps(int degrees)
{
    return cutToValue(degrees * 948.6222222222221 + 0.5 + 10.0);
}

// Inverse of degreesToSteps: takes off the 10-step offset, scales and rounds. 85386 steps give 90
// degrees again. Both conversions must keep the same offset and factor, or reported angles drift
// from requested ones.
int RotorTrinamicWorker::stepsToDegrees(qint32 steps)
{
    return int(cutToValue((double(steps) - 10) * 0.001054160419790105 + 0.5));
}

// Scales a speed to the module's internal unit, which depends on the clock and both divisors; one
// more in pulseDivisor or microstepResolution doubles the result. Speed 10 with divisor 3,
// resolution 8 and a clock of 16000000 gives 559.52, cut to 559.
qint32 RotorTrinamicWorker::refSpeedValue(quint32 speed, int pulseDivisor, int microstepResolution, int clock)
{
    const double value = double(speed) * std::pow(2.0, pulseDivisor) * 2048 * 32 * std::pow(2.0, microstepResolution)
                         * 6.67 / double(clock);
    return cutToValue(value);
}

// Uses a fixed microstep resolution of 8, so unlike the reference speed the result does not follow
// mMicrostepResolution.
qint32 RotorTrinamicWorker::maxSpeedValue(quint32 speed, int pulseDivisor, int clock)
{
    return refSpeedValue(speed, pulseDivisor, 8, clock);
}

// Acceleration goes with the square of the clock and with both divisors as powers of two. For 100
// with pulse divisor 3, ramp divisor 6 and a clock of 16000000, product is 100000, scaled 667000
// and the result 716.
qint32 RotorTrinamicWorker::accelerationValue(quint32 acceleration, int pulseDivisor, int rampDivisor, int clock)
{
    // The product a * 1000 is taken in 32 bits, as the module's firmware tools do.
    const qint32 product = qint32(acceleration * 1000u);
    // Cut to a whole 32-bit number before the final scaling, so the fraction of this intermediate
    // value is lost on purpose of matching integer steps; keep the two cuts separate or results
    // can differ.
    const qint32 scaled = cutToValue(double(product) * 6.67);
    return cutToValue(std::pow(2.0, pulseDivisor + rampDivisor + 29) * double(scaled) / (double(clock) * double(clock)));
}

QString RotorTrinamicWorker::commandName(int command)
{
    switch (command) {
    case RotateRight: return QStringLiteral("RotateRight");
    case RotateLeft: return QStringLiteral("RotateLeft");
    case MotorStop: return QStringLiteral("MotorStop");
    case MoveToPosition: return QStringLiteral("MoveToPosition");
    case SetParameter: return QStringLiteral("SetParameter");
    case GetParameter: return QStringLiteral("GetParameter");
    case StoreParameter: return QStringLiteral("StoreParameter");
    case RestoreParameter: return QStringLiteral("RestoreParameter");
    case ReferenceSearch: return QStringLiteral("ReferenceSearch");
    default: return QStringLiteral("Undefined Command: %1").arg(command);
    }
}

// The same type number means different things under different commands: 0 is "Absolute" for a move
// but "NextPosition" for a parameter. Hence the command is looked at first.
QString RotorTrinamicWorker::typeName(int command, int type)
{
    if (command == MoveToPosition) {
        switch (type) {
        case 0: return QStringLiteral("Absolute");
        case 1: return QStringLiteral("Relative");
        case 2: return QStringLiteral("Coordiante");
        default: break;
        }
    } else if (command >= SetParameter && command <= RestoreParameter) {
        switch (type) {
        case NextPosition: return QStringLiteral("NextPosition");
        case ActualPosition: return QStringLiteral("ActualPosition");
        case 2: return QStringLiteral("NextSpeed");
        case 3: return QStringLiteral("ActualSpeed");
        case MaxPositioningSpeed: return QStringLiteral("MaxPositioningSpeed");
        case MaxAcceleration: return QStringLiteral("MaxAcceleration");
        case PositionReached: return QStringLiteral("PositionReached");
        case ReferenceSwitchStatus: return QStringLiteral("ReferenceSwitchStatus");
        case MicrostepResolution: return QStringLiteral("MicrostepResolution");
        case RampDivisor: return QStringLiteral("RampDivisor");
        case PulseDivisor: return QStringLiteral("PulseDivisor");
        case ReferenceSearchMode: return QStringLiteral("Reference search mode");
        case ReferenceSearchSpeed: return QStringLiteral("Reference search speed");
        case ReferenceSwitchSpeed: return QStringLiteral("Reference switch speed");
        case FreeWheeling: return QStringLiteral("Free wheeling");
        default: break;
        }
    } else if (command == ReferenceSearch) {
        switch (type) {
        case StartRefSearch: return QStringLiteral("StartRefSearch");
        case StopRefSearch: return QStringLiteral("StopRefSearch");
        case RefSearchStatus: return QStringLiteral("GetStatus");
        default: break;
        }
    }
    return QStringLiteral("Undefined Type %1").arg(type);
}

QString RotorTrinamicWorker::statusName(int status)
{
    switch (status) {
    case 1: return QStringLiteral("Wrong checksum");
    case 2: return QStringLiteral("Invalid command");
    case 3: return QStringLiteral("Wrong type");
    case 4: return QStringLiteral("Invalid value");
    case 5: return QStringLiteral("Configuration EEPROM locked");
    case 6: return QStringLiteral("Command not available");
    case 100: return QStringLiteral("Successfully executed, no error");
    case 101: return QStringLiteral("Command loaded into TMCL program EEPROM");
    default: return QStringLiteral("Undefined Status %1").arg(status);
    }
}

void RotorTrinamicWorker::log(int level, int line, const QString &text)
{
    emitLog(level, "rotortrinamicworker", line, text);
}

// Takes effect the next time openSerialPort opens the port; a port already open keeps its line
// settings. The labels serve log texts only, while the port name comes from the "port" parameter.
void RotorTrinamicWorker::setSerialSettings(const RotorTrinamicWorkerParam &settings)
{
    mSerialSettings = settings;
}

RotorTrinamicWorkerParam RotorTrinamicWorker::serialSettings() const
{
    return mSerialSettings;
}

int RotorTrinamicWorker::replyTimeout() const
{
    return mReplyTimer->interval();
}

// With 0 the timer is never started, so a lost reply holds back the queue until slotStopProcessing
// clears the frame in flight. Negative values count as 0.
void RotorTrinamicWorker::setReplyTimeout(int ms)
{
    mReplyTimer->setInterval(qMax(0, ms));
}

void RotorTrinamicWorker::setPositionInterval(int ms)
{
    mPositionTimer->setInterval(qMax(0, ms));
}

// Read when a single shot is set up, so a change applies from the next status request of a
// reference search on.
void RotorTrinamicWorker::setRefSearchInterval(int ms)
{
    mRefSearchInterval = qMax(0, ms);
}

QSerialPort *RotorTrinamicWorker::serialPort() const
{
    return mSerialPort;
}

int RotorTrinamicWorker::queuedFrames() const
{
    return mSendQueue.size();
}

// Empty when no request awaits its reply.
QByteArray RotorTrinamicWorker::frameInFlight() const
{
    return mCurrentTelegram;
}

int RotorTrinamicWorker::pollCount() const
{
    return mPollCount;
}

// The step position the module confirmed for the last absolute move, or -1 after
// slotStopProcessing.
qint32 RotorTrinamicWorker::targetSteps() const
{
    return mTargetSteps;
}

bool RotorTrinamicWorker::positionTimerActive() const
{
    return mPositionTimer->isActive();
}

// ---------------------------------------------------------------------------------------------
// Link

void RotorTrinamicWorker::createCommand(quint8 address, quint8 command, quint8 type, quint8 motor, qint32 value)
{
    // All requests pass through here, so they leave in the order of the calls.
    const QByteArray frame = buildFrame(address, command, type, motor, value);
    log(DEBUG, __LINE__,
        QStringLiteral("createCommand | %1 %2 value: %3 TX i: %4 t: %5 v: %6")
            .arg(commandName(command), typeName(command, type), unsignedText(value))
            .arg(command)
            .arg(type)
            .arg(unsignedText(value)));
    // Requests leave in the order of the calls, since frames are added at the end and taken from
    // the front.
    mSendQueue.append(frame);
    // With a frame in flight the new one only waits; finishFrame sends it later. This also lets
    // handleReply queue follow-up requests while the answered frame is still in place.
    if (mCurrentTelegram.isEmpty())
        slotOpenSendTelegram();
}

void RotorTrinamicWorker::slotOpenSendTelegram()
{
    // When opening fails the queue is kept, and the next createCommand tries the port again.
    if (!openSerialPort()) {
        log(ERROR, __LINE__, QStringLiteral("slotOpenSendTelegram | Can't open serial port"));
        return;
    }
    if (!mCurrentTelegram.isEmpty()) {
        // One frame in flight: the queued frame goes out once this one is answered or given up.
        log(ERROR, __LINE__, QStringLiteral("slotOpenSendTelegram | Sending Request while waiting for Answer."));
        return;
    }
    if (mSendQueue.isEmpty())
        return;
    mCurrentTelegram = mSendQueue.takeFirst();
    // Kept for matching the reply: handleFrame compares the command and passes the type on to
    // handleReply.
    mLastCommand = quint8(mCurrentTelegram.at(1));
    mLastType = quint8(mCurrentTelegram.at(2));
    mAnswered = false;
    mSerialPort->write(mCurrentTelegram);
    if (mReplyTimer->interval() > 0)
        mReplyTimer->start();
}

bool RotorTrinamicWorker::openSerialPort()
{
    if (!mSerialPort) {
        mSerialPort = new QSerialPort;
        // The name is read once, when the port object is made, so mParameters must hold "port"
        // before the first command is created.
        mSerialPort->setPortName(mParameters.value(QStringLiteral("port")).toString());
        connect(mSerialPort, &QSerialPort::readyRead, this, &RotorTrinamicWorker::slotReadyRead);
        connect(mSerialPort, &QSerialPort::errorOccurred, this, &RotorTrinamicWorker::slotException);
    }
    if (mSerialPort->isOpen()) {
        log(DEBUG, __LINE__, QStringLiteral("openSerialPort | Successfully opened serialport."));
        return true;
    }

    // Errors of the opening and the settings are reported here, not again as port exceptions.
    mOpening = true;
    const bool opened = mSerialPort->open(QIODevice::ReadWrite);
    if (!opened) {
        mOpening = false;
        emit signalMessage(Duravo::PopupCritical, tr("KRT3849"));
        log(ERROR, __LINE__,
            QStringLiteral("openSerialPort | Unable to open serial port for Trinamic Rotor: %1 device name: %2")
                .arg(mSerialSettings.portLabel, mSerialSettings.deviceLabel));
        return false;
    }
    // Without this option the port keeps the line settings QSerialPort itself opens it with.
    if (mSerialSettings.options & RotorTrinamicWorkerParam::applyLineSettings) {
        const bool configured = mSerialPort->setBaudRate(mSerialSettings.baudRate)
                                && mSerialPort->setDataBits(mSerialSettings.dataBits)
                                && mSerialPort->setParity(mSerialSettings.parity)
                                && mSerialPort->setStopBits(mSerialSettings.stopBits)
                                && mSerialPort->setFlowControl(mSerialSettings.flowControl);
        if (!configured) {
            mOpening = false;
            emit signalMessage(Duravo::PopupCritical, tr("KRT3850"));
            log(ERROR, __LINE__,
                QStringLiteral("openSerialPort | Unable to configure serial port for Trinamic Rotor: %1 device name: %2")
                    .arg(mSerialSettings.portLabel, mSerialSettings.deviceLabel));
            return false;
        }
    }
    mOpening = false;
    // Bytes left from before the opening would shift the nine-byte grouping of the replies.
    drainInput();
    return true;
}

// Empties the worker's own buffer as well as the port's, so the next byte received counts as the
// first of a new reply.
void RotorTrinamicWorker::drainInput()
{
    mReceiveBuffer.clear();
    if (mSerialPort && mSerialPort->isOpen()) {
        mSerialPort->clear(QSerialPort::Input);
        while (mSerialPort->bytesAvailable() > 0)
            mSerialPort->readAll();
    }
}

void RotorTrinamicWorker::slotReadyRead()
{
    if (!mSerialPort)
        return;
    // Serial data arrives in pieces of any size, so bytes are collected until takeReplies can cut
    // whole frames from them.
    mReceiveBuffer += mSerialPort->readAll();
    takeReplies();
}

void RotorTrinamicWorker::takeReplies()
{
    while (mReceiveBuffer.size() >= FrameSize) {
        const QByteArray reply = mReceiveBuffer.left(FrameSize);
        // Removed before handling, because handleFrame may empty the buffer through drainInput,
        // which then also ends this loop. With 20 bytes buffered, two frames are handled and 2
        // bytes stay.
        mReceiveBuffer.remove(0, FrameSize);
        handleFrame(reply);
    }
    // The rest of a reply begun must follow within the reply time-out; the timer of the frame
    // in flight covers it, stray bytes without a frame in flight get a timer of their own.
    if (!mReceiveBuffer.isEmpty() && mCurrentTelegram.isEmpty() && mReplyTimer->interval() > 0)
        mReplyTimer->start();
}

// Gives up the frame in flight without sending it again and goes on with the queue.
void RotorTrinamicWorker::replyTimedOut()
{
    if (mCurrentTelegram.isEmpty() && mReceiveBuffer.isEmpty())
        return;
    log(WARNING, __LINE__,
        QStringLiteral("slotReadyRead | %1 instead of 9 Bytes available on serialport.").arg(mReceiveBuffer.size()));
    // Drain before finishFrame, which may send the next frame at once; its reply must start on an
    // empty buffer.
    drainInput();
    finishFrame();
}

// Closes the current exchange, whether answered, refused or given up, and starts the next one.
void RotorTrinamicWorker::finishFrame()
{
    mReplyTimer->stop();
    const bool wasInFlight = !mCurrentTelegram.isEmpty();
    mCurrentTelegram.clear();
    mAnswered = false;
    // After mere stray bytes with an empty queue there is nothing to send, so the port is left
    // alone.
    if (wasInFlight || !mSendQueue.isEmpty())
        slotOpenSendTelegram();
}

// Checks one reply in a fixed order: checksum, match with the frame in flight, status. Only a
// reply that passes all three reaches handleReply.
void RotorTrinamicWorker::handleFrame(const QByteArray &reply)
{
    if (checksum(reply) != quint8(reply.at(8))) {
        log(WARNING, __LINE__, QStringLiteral("slotReadyRead | Checksum of answer is incorrect."));
        // The stream may be out of step: everything received so far goes.
        drainInput();
        finishFrame();
        return;
    }
    const quint8 status = quint8(reply.at(2));
    const quint8 command = quint8(reply.at(3));
    const qint32 value = valueOf(reply);
    log(DEBUG, __LINE__,
        QStringLiteral("slotReadyRead | RX %1 i: %2 v: %3").arg(statusName(status)).arg(command).arg(unsignedText(value)));

    if (mCurrentTelegram.isEmpty() || command != mLastCommand) {
        // A late reply to a frame given up, or to one sent before a stop: it must not be taken
        // for the answer to the frame in flight.
        log(WARNING, __LINE__,
            QStringLiteral("slotReadyRead | Answer to %1 dropped, it does not answer the command in flight.")
                .arg(commandName(command)));
        // No finishFrame here: the frame in flight is still unanswered and keeps its running reply
        // timer.
        return;
    }
    if (status != StatusOk) {
        log(WARNING, __LINE__, QStringLiteral("slotReadyRead | Status != 100 problem with last command"));
        finishFrame();
        return;
    }
    // Set before handleReply, which may call slotPositionReached. Otherwise pollPending would take
    // the poll just answered for an open one and block the follow-up.
    mAnswered = true;
    handleReply(command, mLastType, value);
    finishFrame();
}

void RotorTrinamicWorker::slotException(QSerialPort::SerialPortError error)
{
    // clearError below reports NoError through the same signal, so this test also stops the slot
    // from answering itself.
    if (error == QSerialPort::NoError || mOpening || !mSerialPort)
        return;
    emit signalMessage(Duravo::PopupCritical, tr("Exception"));
    log(ERROR, __LINE__,
        QStringLiteral("slotException | Exception: %1 device name: %2 error: %3")
            .arg(mSerialSettings.portLabel, mSerialSettings.deviceLabel, mSerialPort->errorString()));
    // Comes after the log line, since clearing resets errorString. The frame in flight is not
    // touched; its reply timer deals with it.
    mSerialPort->clearError();
}

// ---------------------------------------------------------------------------------------------
// Control

void RotorTrinamicWorker::slotInitRotorControl(const ParamHash &parameters)
{
    log(DEBUG, __LINE__, QStringLiteral("slotInitRotorControl | Init motor parameter."));
    // Stored before the first createCommand, which may open the port and reads its name from here.
    mParameters = parameters;
    // The first frame can go out at once and the others follow one per reply. The replies to the
    // divisor and resolution frames fill the members that the speed and acceleration slots
    // calculate with.
    createCommand(kAddress, SetParameter, PulseDivisor, kMotor, 3);
    createCommand(kAddress, SetParameter, RampDivisor, kMotor, 6);
    createCommand(kAddress, SetParameter, MicrostepResolution, kMotor, 8);
    createCommand(kAddress, SetParameter, MaxPositioningSpeed, kMotor, 1400);
    createCommand(kAddress, SetParameter, MaxAcceleration, kMotor, 90);
    createCommand(kAddress, SetParameter, FreeWheeling, kMotor, 1000);
    createCommand(kAddress, SetParameter, ReferenceSearchMode, kMotor, 1);
    createCommand(kAddress, SetParameter, ReferenceSearchSpeed, kMotor, 150);
    createCommand(kAddress, SetParameter, ReferenceSwitchSpeed, kMotor, 50);
    // The reply makes handleReply emit signalPositionReached, so a completed setup reports the
    // present angle.
    createCommand(kAddress, GetParameter, ActualPosition, kMotor, 0);
}

void RotorTrinamicWorker::slotMoveToPosition(int degrees)
{
    // Angles outside 0 to 330 are moved to the nearest limit: 400 becomes 330, or 313055 steps.
    // Type 0 makes the move absolute, the kind handleReply starts polling for.
    createCommand(kAddress, MoveToPosition, 0, kMotor, degreesToSteps(qBound(0, degrees, 330)));
}

void RotorTrinamicWorker::slotDoCalibration()
{
    // The reply to this frame starts a chain: after mRefSearchInterval slotOriginSet asks for the
    // status, and handleReply repeats that until the search has ended.
    createCommand(kAddress, ReferenceSearch, StartRefSearch, kMotor, 0);
}

void RotorTrinamicWorker::slotOriginSet()
{
    createCommand(kAddress, ReferenceSearch, RefSearchStatus, kMotor, 0);
}

void RotorTrinamicWorker::slotRequestPosition()
{
    createCommand(kAddress, GetParameter, ActualPosition, kMotor, 0);
}

void RotorTrinamicWorker::slotSetRefSpeed(uint speed)
{
    // The value is calculated now, with the divisors known at the call, not when the frame leaves
    // the queue.
    createCommand(kAddress, SetParameter, ReferenceSearchSpeed, kMotor,
                  refSpeedValue(speed, mPulseDivisor, mMicrostepResolution, mClockFrequency));
}

void RotorTrinamicWorker::slotSetMaxSpeed(uint speed)
{
    createCommand(kAddress, SetParameter, MaxPositioningSpeed, kMotor, maxSpeedValue(speed, mPulseDivisor, mClockFrequency));
}

void RotorTrinamicWorker::slotSetRampAccDec(uint acceleration)
{
    createCommand(kAddress, SetParameter, MaxAcceleration, kMotor,
                  accelerationValue(acceleration, mPulseDivisor, mRampDivisor, mClockFrequency));
}

void RotorTrinamicWorker::slotGetRefSpeed()
{
    createCommand(kAddress, GetParameter, ReferenceSearchSpeed, kMotor, 0);
}

void RotorTrinamicWorker::slotGetMaxSpeed()
{
    createCommand(kAddress, GetParameter, MaxPositioningSpeed, kMotor, 0);
}

void RotorTrinamicWorker::slotGetRampAccDec()
{
    createCommand(kAddress, GetParameter, MaxAcceleration, kMotor, 0);
}

void RotorTrinamicWorker::slotStopRotor()
{
    // Doesn't open a closed port just to stop. The frame takes its turn behind those already
    // queued, unlike the one in slotStopProcessing.
    if (mSerialPort && mSerialPort->isOpen())
        createCommand(kAddress, MotorStop, 0, kMotor, 0);
}

void RotorTrinamicWorker::slotStopProcessing()
{
    // Emptying the queue and the frame in flight first lets the MotorStop below go out at once. A
    // reply still due for a dropped command of another kind is then discarded by handleFrame.
    mSendQueue.clear();
    mCurrentTelegram.clear();
    mAnswered = false;
    mReplyTimer->stop();
    mTargetSteps = -1;
    mPollCount = 0;
    mLastCommand = 0;
    mLastType = 0;
    mPositionTimer->stop();
    if (mSerialPort && mSerialPort->isOpen())
        createCommand(kAddress, MotorStop, 0, kMotor, 0);
}

// Looks at the frame in flight and at the queue. A frame whose reply is being handled no longer
// counts, as mAnswered shows.
bool RotorTrinamicWorker::pollPending() const
{
    if (!mCurrentTelegram.isEmpty() && !mAnswered && isPollFrame(mCurrentTelegram))
        return true;
    for (const QByteArray &frame : mSendQueue) {
        if (isPollFrame(frame))
            return true;
    }
    return false;
}

void RotorTrinamicWorker::slotPositionReached()
{
    log(DEBUG, __LINE__, QStringLiteral("slotPositionReached | Called"));
    // Other requests are still waiting, so another tick is armed in addition to any poll queued
    // below.
    if (!mSendQueue.isEmpty()) {
        log(DEBUG, __LINE__, QStringLiteral("slotPositionReached | Start positiontimer"));
        mPositionTimer->start();
    }
    // One poll at a time: a tick while one is still queued or unanswered adds none.
    if (pollPending())
        return;
    // Counts 0 to 9 ask whether the target is reached. At 10 the reference switch and at 11 the
    // actual position are read instead, after which handleReply sets the count back to 0.
    quint8 type = PositionReached;
    if (mPollCount == 10)
        type = ReferenceSwitchStatus;
    else if (mPollCount == 11)
        type = ActualPosition;
    createCommand(kAddress, GetParameter, type, kMotor, 0);
}

// Applies an accepted reply to the worker's state. Requests made in here are only queued, because
// the answered frame stays in mCurrentTelegram until finishFrame.
void RotorTrinamicWorker::handleReply(quint8 command, quint8 type, qint32 value)
{
    switch (command) {
    case MotorStop:
        log(DEBUG, __LINE__, QStringLiteral("slotReadyRead | MotorStop"));
        break;
    case MoveToPosition:
        log(INFO, __LINE__,
            QStringLiteral("slotReadyRead | MoveToPosition %1 steps: %2 degree: %3")
                .arg(typeName(command, type), unsignedText(value))
                .arg(stepsToDegrees(value)));
        if (type == 0) {
            // The target is taken from the module's reply, not from the request, and is what the
            // poll reports on arrival.
            mTargetSteps = value;
            log(DEBUG, __LINE__, QStringLiteral("QTimer::singleShot MoveToPosition | aufgerufen"));
            mPositionTimer->start();
            log(DEBUG, __LINE__, QStringLiteral("QTimer::singleShot MoveToPosition | behind"));
            mPollCount = 0;
        } else if (type != 1 && type != 2) {
            log(WARNING, __LINE__, QStringLiteral("slotReadyRead | MoveToPosition unhandled command: %1").arg(type));
        }
        break;
    case SetParameter:
        log(INFO, __LINE__,
            QStringLiteral("slotReadyRead | SetParameter %1: %2").arg(typeName(command, type), unsignedText(value)));
        // The members change only here and in the GetParameter replies, so they hold what the
        // module has answered rather than what was merely requested.
        switch (type) {
        case MaxPositioningSpeed: mMaxSpeed = value; break;
        case MaxAcceleration: mMaxAcceleration = value; break;
        case MicrostepResolution: mMicrostepResolution = value; break;
        case RampDivisor: mRampDivisor = quint8(value & 0xFF); break;
        case PulseDivisor: mPulseDivisor = quint8(value & 0xFF); break;
        case ReferenceSearchSpeed: mRefSearchSpeed = value; break;
        default: break;
        }
        break;
    case GetParameter:
        switch (type) {
        case NextPosition:
            log(INFO, __LINE__,
                QStringLiteral("slotReadyRead | GetParameter TargetPosition steps: %1 degree: %2")
                    .arg(unsignedText(value))
                    .arg(stepsToDegrees(value)));
            if (mPollCount > 9) {
                ++mPollCount;
                slotPositionReached();
            }
            break;
        case ActualPosition: {
            const int degrees = stepsToDegrees(value);
            log(INFO, __LINE__,
                QStringLiteral("slotReadyRead | GetParameter ActualPosition steps: %1 degree: %2")
                    .arg(unsignedText(value))
                    .arg(degrees));
            // Emitted for every position reply, so listeners also get intermediate angles during a
            // long move.
            emit signalPositionReached(degrees);
            if (mPollCount > 9) {
                // Last step of the extra round: the count restarts and the next poll is queued
                // without waiting for the timer.
                mPollCount = 0;
                slotPositionReached();
            }
            break;
        }
        case MaxPositioningSpeed:
            mMaxSpeed = value;
            log(INFO, __LINE__, QStringLiteral("slotReadyRead | GetParameter MaxPositioningSpeed: %1").arg(unsignedText(value)));
            break;
        case MaxAcceleration:
            mMaxAcceleration = value;
            log(INFO, __LINE__, QStringLiteral("slotReadyRead | GetParameter MaxAcceleration: %1").arg(unsignedText(value)));
            break;
        case PositionReached:
            // 1 means the target is reached: polling ends, as the timer is not started here, and
            // the target angle is reported instead of a measured one. With 85386 target steps that
            // is 90.
            if (value == 1) {
                mPollCount = 0;
                log(INFO, __LINE__,
                    QStringLiteral("slotReadyRead | GetParameter PositionReached steps: %1 degree: %2")
                        .arg(mTargetSteps)
                        .arg(stepsToDegrees(mTargetSteps)));
                emit signalPositionReached(stepsToDegrees(mTargetSteps));
            } else {
                ++mPollCount;
                log(DEBUG, __LINE__, QStringLiteral("QTimer::singleShot PositionReached | aufgerufen"));
                mPositionTimer->start();
            }
            break;
        case ReferenceSwitchStatus:
            log(INFO, __LINE__,
                QStringLiteral("slotReadyRead | GetParameter ReferenceSwitchStatus: %1")
                    .arg(value == 1 ? QStringLiteral("true") : QStringLiteral("false")));
            // Moves the count from 10 to 11, so the call below asks for the actual position
            // straight away.
            if (mPollCount > 9) {
                ++mPollCount;
                slotPositionReached();
            }
            break;
        case MicrostepResolution:
            mMicrostepResolution = value;
            log(INFO, __LINE__, QStringLiteral("slotReadyRead | GetParameter MicrostepResolution: %1").arg(unsignedText(value)));
            break;
        case RampDivisor:
            mRampDivisor = quint8(value & 0xFF);
            log(INFO, __LINE__, QStringLiteral("slotReadyRead | GetParameter RampDivisor: %1").arg(mRampDivisor));
            break;
        case PulseDivisor:
            mPulseDivisor = quint8(value & 0xFF);
            log(INFO, __LINE__, QStringLiteral("slotReadyRead | GetParameter PulseDivisor: %1").arg(mPulseDivisor));
            break;
        case ReferenceSearchSpeed:
            mRefSearchSpeed = value;
            log(INFO, __LINE__, QStringLiteral("slotReadyRead | GetParameter ReferenceSearchSpeed: %1").arg(unsignedText(value)));
            break;
        default:
            log(WARNING, __LINE__, QStringLiteral("slotReadyRead | GetParameter unhandled command: %1").arg(type));
            break;
        }
        break;
    case StoreParameter:
        log(INFO, __LINE__, QStringLiteral("slotReadyRead | StoreParameter"));
        break;
    case RestoreParameter:
        log(INFO, __LINE__, QStringLiteral("slotReadyRead | RestoreParameter"));
        break;
    case ReferenceSearch:
        if (type == StartRefSearch) {
            log(DEBUG, __LINE__, QStringLiteral("QTimer::singleShot StartRefSearch | aufgerufen"));
            QTimer::singleShot(mRefSearchInterval, this, &RotorTrinamicWorker::slotOriginSet);
            log(INFO, __LINE__, QStringLiteral("slotReadyRead | ReferenceSearch started"));
        } else if (type == StopRefSearch) {
            log(INFO, __LINE__, QStringLiteral("slotReadyRead | ReferenceSearch stoped"));
        } else if (type == RefSearchStatus) {
            // 0 ends the search with signalOriginSet, while 5 means it is still running and the
            // status is asked for again after the interval.
            if (value == 0) {
                log(INFO, __LINE__, QStringLiteral("slotReadyRead | ReferenceSearch GetStatus true"));
                emit signalOriginSet(true);
            } else if (value == 5) {
                log(INFO, __LINE__, QStringLiteral("slotReadyRead | ReferenceSearch GetStatus false"));
                log(DEBUG, __LINE__, QStringLiteral("QTimer::singleShot RFS GetStatus | aufgerufen"));
                QTimer::singleShot(mRefSearchInterval, this, &RotorTrinamicWorker::slotOriginSet);
            }
        } else {
            log(WARNING, __LINE__, QStringLiteral("slotReadyRead | ReferenceSearch unhandled command: %1").arg(type));
        }
        break;
    case RotateLeft:
        log(INFO, __LINE__, QStringLiteral("slotReadyRead | RotateLeft"));
        break;
    case RotateRight:
        break;
    default:
        log(WARNING, __LINE__, QStringLiteral("slotReadyRead | Unhandled Answer: %1").arg(command));
        break;
    }
}
