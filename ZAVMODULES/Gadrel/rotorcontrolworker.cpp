/*
 * Drives the rotary table by framed telegrams sent through a RotorControlClient, whose received
 * messages come back to slotMessageReady. A move or calibration sets mCommandState and asks for
 * the status; while the motor runs, the poll timer repeats that question, and once it stands still
 * the timer asks for the position. The position reply normally sets the state to Idle and emits
 * signalPositionReached. A watchdog ends a command that gets no answer. slotInitRotorControl has
 * to create the client before a telegram can leave.
 */
#include "rotorcontrolworker.h"

#include "logtime.h"
#include "rotorcontrolclient.h"

#include <QTimer>

namespace {

const char kSourceFile[] = "rotorcontrolworker";

// 0x04 opens a frame, 0x05 ends it and 0x06 marks an escaped byte. A raw 0x05 inside a frame would
// make the receiver cut the message too early.
bool needsEscape(quint8 byte)
{
    return byte == 0x04 || byte == 0x05 || byte == 0x06;
}

// An index outside the array reads as 0, so a reply shorter than expected yields zero values
// instead of a read beyond its end.
quint8 byteAt(const QByteArray &bytes, int index)
{
    return index >= 0 && index < bytes.size() ? quint8(bytes.at(index)) : 0;
}

} // namespace

RotorControlWorker::RotorControlWorker(const ParamHash &parameters, QObject *parent)
    : RotorControlAbstractWorker(parameters, parent)
{
    // Single shot: each status reply starts it once through slotWaitForMotorStop, so the next
    // question goes out one interval after an answer and questions do not pile up.
    mPollTimer = new QTimer(this);
    mPollTimer->setSingleShot(true);
    mPollTimer->setInterval(200);
    connect(mPollTimer, &QTimer::timeout, this, [this]() {
        if (mPollRunning)
            requestStatusByte();
        else
            slotRequestPosition();
    });
    // Has to exist before the timeout parameter is applied below, since setReplyTimeout writes to
    // this timer.
    mWatchdog = new QTimer(this);
    mWatchdog->setSingleShot(true);
    mWatchdog->setInterval(5000);
    connect(mWatchdog, &QTimer::timeout, this, &RotorControlWorker::replyTimedOut);
    bool ok = false;
    // A missing, non-numeric or negative value leaves the 5000 ms in place. 0 is accepted and
    // turns the watchdog off, because armWatchdog starts it only for an interval above 0.
    const int timeout = parameters.value(QStringLiteral("replyTimeoutMs")).toInt(&ok);
    if (ok && timeout >= 0)
        setReplyTimeout(timeout);
}

RotorControlWorker::~RotorControlWorker()
{
    if (mClient) {
        // Cut off from all receivers and taken out of the parent's ownership, the client is
        // deleted later by the event loop, so it is not destroyed in the middle of one of its own
        // signals.
        mClient->disconnect();
        disconnect(mClient, nullptr, this, nullptr);
        mClient->setParent(nullptr);
        mClient->deleteLater();
    }
}

// Puts 0xFF, a length of payload size plus one, the payload and a checksum between the frame
// bytes. The position request 03 gives FF 02 03, whose sum 0x104 leaves the checksum 04; that byte
// needs escaping, so the frame is 04 FF 02 03 06 0A 05.
QByteArray RotorControlWorker::buildTelegram(const QByteArray &payload)
{
    QByteArray raw;
    raw.reserve(payload.size() + 3);
    raw.append(char(0xFF));
    raw.append(char(payload.size() + 1));
    raw.append(payload);
    // Summed before escaping, since decodeMessage also removes the escapes before it checks the
    // sum.
    unsigned sum = 0;
    for (const char byte : raw)
        sum += quint8(byte);
    raw.append(char(sum & 0xFF));

    QByteArray frame;
    frame.reserve(raw.size() * 2 + 2);
    frame.append(char(0x04));
    for (const char byte : raw) {
        if (needsEscape(quint8(byte))) {
            frame.append(char(0x06));
            frame.append(char(quint8(byte) + 6));
        } else {
            frame.append(byte);
        }
    }
    frame.append(char(0x05));
    return frame;
}

// Undoes buildTelegram and sets payload only when the result is Decoded. In 04 FF 03 81 07 8A 05
// the length 3 puts the checksum at index 5; FF + 03 + 81 + 07 is 0x18A, whose low byte 8A
// matches, and the payload is 81 07.
RotorControlWorker::DecodeResult RotorControlWorker::decodeMessage(const QByteArray &message, QByteArray *payload,
                                                                   int *checksum)
{
    if (message.size() > MaxMessageLength)
        return TooLong;
    QByteArray bytes;
    for (int i = 0; i < message.size(); ++i) {
        const quint8 byte = quint8(message.at(i));
        // The byte after 0x06 was raised by 6 when it was escaped, so 06 0B becomes 05 again.
        if (byte == 0x06) {
            if (++i < message.size())
                bytes.append(char(quint8(message.at(i)) - 6));
        } else {
            bytes.append(char(byte));
        }
    }
    // Start, address, length L, then L - 1 payload bytes after the length byte, then the checksum.
    const int length = byteAt(bytes, 2);
    // A length below 2 would leave no payload byte, not even the code that slotMessageReady
    // switches on.
    if (length < 2 || 2 + length >= bytes.size()) {
        // The checksum would lie outside the message: nothing is read beyond it.
        *checksum = 0;
        return BadChecksum;
    }
    // Starts at index 1 because the opening 0x04 is not part of the checksum.
    unsigned sum = byteAt(bytes, 1);
    for (int i = 2; i < 2 + length; ++i)
        sum += byteAt(bytes, i);
    *checksum = byteAt(bytes, 2 + length);
    if ((sum & 0xFF) != unsigned(*checksum))
        return BadChecksum;
    *payload = bytes.mid(3, length - 1);
    return Decoded;
}

// The extra step lifts the result above the exact quotient, so that the truncating degreesForSteps
// does not read the same position as one degree less. 0 degrees becomes step 1.
int RotorControlWorker::stepsForDegrees(int degrees)
{
    return (GearFactor * degrees * StepsPerRevolution) / 360 + 1;
}

// Widened to 64 bits because steps come from the table: 10,000,000 steps times 360 is already
// beyond a 32-bit int. The division truncates toward zero, so a position less than one degree
// below zero counts as 0.
int RotorControlWorker::degreesForSteps(int steps)
{
    return int(qint64(steps) * 360 / (GearFactor * StepsPerRevolution));
}

RotorControlClient *RotorControlWorker::client() const
{
    return mClient;
}

int RotorControlWorker::commandState() const
{
    return mCommandState;
}

int RotorControlWorker::replyTimeout() const
{
    return mWatchdog->interval();
}

void RotorControlWorker::setReplyTimeout(int ms)
{
    mWatchdog->setInterval(ms);
}

void RotorControlWorker::setPollInterval(int ms)
{
    mPollTimer->setInterval(ms);
}

void RotorControlWorker::log(int level, int line, const QString &text)
{
    emitLog(level, kSourceFile, line, text);
}

void RotorControlWorker::slotInitRotorControl(const ParamHash &parameters)
{
    mParameters = parameters;
    const bool hasAddress = parameters.contains(QStringLiteral("host")) && parameters.contains(QStringLiteral("port"));
    // Client and connections are made once; a later call only replaces the parameters and connects
    // to the address again. Connecting twice would handle each message twice.
    if (!mClient) {
        mClient = new RotorControlClient(this);
        connect(mClient, &RotorControlClient::signalMessage, this, &DeviceWorker::signalMessage);
        connect(mClient, &RotorControlClient::signalMessageReady, this, &RotorControlWorker::slotMessageReady);
        // The worker listens to its own signal: this link closes the poll loop from a status reply
        // back to the poll timer.
        connect(this, &RotorControlAbstractWorker::signalMotorStatus, this, &RotorControlWorker::slotWaitForMotorStop);
        connect(mClient, &RotorControlClient::signalSocketDisconnected, this, &RotorControlWorker::slotSocketDisconnected);
        connect(mClient, &RotorControlClient::signalLog, this,
                [this](int level, const QString &text) { emitLog(level, "rotorcontrolclient", __LINE__, text); });
        if (hasAddress)
            connect(mClient, &RotorControlClient::signalSocketConnected, this, &RotorControlWorker::slotSocketConnected);
    }
    if (hasAddress)
        mClient->connectSocket(parameters.value(QStringLiteral("host")).toString(),
                               quint16(parameters.value(QStringLiteral("port")).toUInt()));
}

void RotorControlWorker::slotConnectSocket(const QString &host, quint16 port)
{
    if (!mClient)
        slotInitRotorControl(mParameters);
    // slotInitRotorControl may have made this connection already; a second one would announce the
    // same connection twice.
    connect(mClient, &RotorControlClient::signalSocketConnected, this, &RotorControlWorker::slotSocketConnected,
            Qt::UniqueConnection);
    mClient->connectSocket(host, port);
}

void RotorControlWorker::slotSocketConnected()
{
    log(DEBUG, __LINE__, QStringLiteral("slotSocketConnected | Socket Connected"));
    mConnected = true;
    emit signalSocketConnected();
}

void RotorControlWorker::slotSocketDisconnected(const QString &text)
{
    log(WARNING, __LINE__, QStringLiteral("slotSocketDisconnected | SocketDisconnected: %1").arg(text));
}

// Returns the bytes written or the client's negative code, and -1 without a client. The watchdog
// is armed after the blocking send, so time spent reconnecting does not count against the reply,
// and also after a failed send, which will get no reply either.
int RotorControlWorker::send(const QByteArray &payload)
{
    if (!mClient)
        return -1;
    const QByteArray frame = buildTelegram(payload);
    const int result = mClient->sendTelegram(frame.constData(), frame.size());
    armWatchdog();
    return result;
}

// Starting a running timer restarts it, so the limit measures silence since the last telegram and
// not the length of a whole move.
void RotorControlWorker::armWatchdog()
{
    // Only a move or a reference run waits for replies; a settings chain or a lone request does
    // not hold a capture.
    if (mCommandState != Idle && mWatchdog->interval() > 0)
        mWatchdog->start();
}

void RotorControlWorker::replyTimedOut()
{
    if (mCommandState == Idle)
        return;
    // Going back to Idle and stopping the poll timer ends the question loop. The timeout appears
    // only in the log; signalPositionReached is not emitted.
    mCommandState = Idle;
    mPollTimer->stop();
    log(ERROR, __LINE__,
        QStringLiteral("slotMessageReady | No reply of the rotary table within %1 ms. Device: %2")
            .arg(mWatchdog->interval())
            .arg(mParameters.value(QStringLiteral("deviceName")).toString()));
}

void RotorControlWorker::moveRelative(int steps)
{
    // The step count follows the command byte as four bytes, lowest first. The unsigned cast keeps
    // the two's complement pattern, so -2 is sent as FE FF FF FF.
    QByteArray payload(1, char(0x15));
    for (int i = 0; i < 4; ++i)
        payload.append(char((quint32(steps) >> (8 * i)) & 0xFF));
    // The telegram is sent while the log text is being built, here and in the command methods
    // below, so removing such a log line would remove the command too.
    log(DEBUG, __LINE__, QStringLiteral("moveRelative | Number of bytes written %1").arg(send(payload)));
}

void RotorControlWorker::moveAbsolute(int steps)
{
    // Set before the send, because armWatchdog looks at the state; with Idle the move would go
    // unwatched.
    mCommandState = Moving;
    QByteArray payload(1, char(0x1A));
    for (int i = 0; i < 4; ++i)
        payload.append(char((quint32(steps) >> (8 * i)) & 0xFF));
    log(DEBUG, __LINE__, QStringLiteral("moveAbsolute | Number of bytes written %1").arg(send(payload)));
}

void RotorControlWorker::requestStatusByte()
{
    log(DEBUG, __LINE__, QStringLiteral("requestStatusByte | Number of bytes written %1").arg(send(QByteArray(1, char(0x01)))));
}

void RotorControlWorker::requestErrorInfo()
{
    log(DEBUG, __LINE__, QStringLiteral("requestErrorInfo | Number of bytes written %1").arg(send(QByteArray(1, char(0x02)))));
}

void RotorControlWorker::slotRequestPosition()
{
    log(DEBUG, __LINE__, QStringLiteral("slotRequestPosition | Number of bytes written %1").arg(send(QByteArray(1, char(0x03)))));
}

void RotorControlWorker::readParm(uint id)
{
    // The id goes high byte first, unlike the values: 0x0302 is sent as 06 03 02. The answer is
    // handled under code 0x83.
    QByteArray payload;
    payload.append(char(0x06)).append(char((id >> 8) & 0xFF)).append(char(id & 0xFF));
    log(DEBUG, __LINE__, QStringLiteral("readParm | Number of bytes written %1 Parameter ID %2").arg(send(payload)).arg(id));
}

void RotorControlWorker::writeParm(uint id, uint value)
{
    QByteArray payload;
    payload.append(char(0x1F)).append(char((id >> 8) & 0xFF)).append(char(id & 0xFF));
    // The id decides the width of the value. The speeds take two bytes, lowest first, so 500 for
    // 0x0302 gives 1F 03 02 F4 01; the ramp values take one byte, and higher bits are not sent.
    switch (id) {
    case 0x0302:
    case 0x0600:
        payload.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
        break;
    case 0x0304:
    case 0x0305:
        payload.append(char(value & 0xFF));
        break;
    default:
        log(WARNING, __LINE__, QStringLiteral("writeParm | Parameter ID undefined: %1").arg(id));
        break;
    }
    log(DEBUG, __LINE__, QStringLiteral("writeParm | Number of bytes written %1 Parameter ID %2").arg(send(payload)).arg(id));
}

void RotorControlWorker::slotMoveToPosition(int degrees)
{
    // The table turns from 0 to 315 degrees; an angle outside is limited before any step is
    // computed (a large negative angle would overflow the step arithmetic).
    degrees = qBound(0, degrees, 315);
    GetLogTime(mLogTimeName)->stamp(QStringLiteral("Rotor move to pos : %1").arg(degrees));
    const int steps = stepsForDegrees(degrees);
    // Kept for the reply: slotMessageReady reports this angle when the table's position comes back
    // negative.
    mTargetDegrees = degrees;
    mTargetSteps = steps;
    log(DEBUG, __LINE__, QStringLiteral("slotMoveToPosition | Running to step: %1").arg(steps));
    moveAbsolute(steps);
    // The first status request sets the poll loop going; without it nothing would ask whether the
    // motor has stopped.
    requestStatusByte();
}

void RotorControlWorker::slotDoCalibration()
{
    // Besides arming the watchdog, this state makes slotMessageReady treat the position reply
    // differently: a negative position is asked for again.
    mCommandState = Calibrating;
    QByteArray payload;
    payload.append(char(0x16)).append(char(0x02));
    log(DEBUG, __LINE__, QStringLiteral("slotDoCalibration | Number of bytes written %1").arg(send(payload)));
    requestStatusByte();
}

void RotorControlWorker::slotWaitForMotorStop(bool running)
{
    // Remembers which question the timer asks next: the status again while the motor runs, the
    // position once it has stopped.
    mPollRunning = running;
    mPollTimer->start();
}

void RotorControlWorker::slotMessageReady(const QByteArray &message)
{
    QByteArray payload;
    int checksum = 0;
    // Discarded messages return before the watchdog is stopped, so damaged data does not count as
    // an answer.
    switch (decodeMessage(message, &payload, &checksum)) {
    case TooLong:
        log(INFO, __LINE__, QStringLiteral("slotMessageReady | Received Data too long: %1. Discarding package").arg(message.size()));
        return;
    case BadChecksum:
        log(INFO, __LINE__, QStringLiteral("slotMessageReady | Corrupted Checksum received: %1. Discarding package").arg(checksum));
        return;
    case Decoded:
        break;
    }
    // The table answered: whatever it said, it is not silent.
    mWatchdog->stop();
    const quint8 code = byteAt(payload, 0);
    switch (code) {
    case 0x80: {
        mStatus[0] = byteAt(payload, 1);
        mStatus[1] = byteAt(payload, 2);
        mStatus[2] = byteAt(payload, 3);
        // Returns before signalMotorStatus, so the poll timer is not started again and the command
        // ends without a position report.
        if (mStatus[2] & 0x10) {
            mCommandState = Idle;
            log(ERROR, __LINE__, QStringLiteral("slotMessageReady | Motor Power Fail"));
            return;
        }
        emit signalMotorStatus(mStatus[1] & 0x01);
        break;
    }
    case 0x81:
        log(ERROR, __LINE__, QStringLiteral("slotMessageReady | Error telegram received Value: %1").arg(byteAt(payload, 1)));
        break;
    case 0x83: {
        // The id arrives high byte first and the 16-bit value low byte first: 03 02 F4 01 is id
        // 0x0302 with the value 500.
        const uint id = uint(byteAt(payload, 1)) * 256 + byteAt(payload, 2);
        const int value8 = byteAt(payload, 3);
        const int value16 = byteAt(payload, 3) | (byteAt(payload, 4) << 8);
        switch (id) {
        case 0x0302:
            // Stored before the signal, because that signal moves a running settings chain on, and
            // its last step copies these members into mSettings.
            mMaxSpeed = value16;
            emit signalCommandSuccessful(true);
            log(DEBUG, __LINE__, QStringLiteral("slotMessageReady | Current max speed: %1").arg(mMaxSpeed));
            break;
        case 0x0304:
            mRampAcc = value8;
            emit signalCommandSuccessful(true);
            log(DEBUG, __LINE__, QStringLiteral("slotMessageReady | Current ramp acceleration: %1").arg(mRampAcc));
            break;
        case 0x0305:
            mRampDec = value8;
            emit signalCommandSuccessful(true);
            log(DEBUG, __LINE__, QStringLiteral("slotMessageReady | Current ramp deceleration: %1").arg(mRampDec));
            break;
        case 0x0600:
            mRefSpeed = value16;
            emit signalCommandSuccessful(true);
            log(DEBUG, __LINE__, QStringLiteral("slotMessageReady | Current ref speed: %1").arg(mRefSpeed));
            break;
        case 0x0103: {
            // Four bytes from the id's high byte, little-endian.
            const quint32 revision = quint32(byteAt(payload, 1)) | (quint32(byteAt(payload, 2)) << 8)
                                     | (quint32(byteAt(payload, 3)) << 16) | (quint32(byteAt(payload, 4)) << 24);
            emit signalParmReceivedHWRevision(int(revision));
            break;
        }
        // Known ids whose values are not used; listed so that they do not raise the warning below.
        case 0x0102:
        case 0x0104:
        case 0x0301:
            break;
        default:
            log(WARNING, __LINE__, QStringLiteral("slotMessageReady | Parameter ID undefined: %1").arg(id));
            break;
        }
        break;
    }
    case 0x84: {
        // Assembled unsigned and converted at the end, so FE FF FF FF becomes -2 steps.
        const qint32 steps = qint32(quint32(byteAt(payload, 1)) | (quint32(byteAt(payload, 2)) << 8)
                                    | (quint32(byteAt(payload, 3)) << 16) | (quint32(byteAt(payload, 4)) << 24));
        const int degrees = degreesForSteps(steps);
        log(DEBUG, __LINE__, QStringLiteral("slotMessageReady | Current Position: %1").arg(degrees));
        // During calibration a negative position is not the end: it is requested again, and the
        // state stays Calibrating until a position of 0 or more arrives.
        if (degrees < 0 && mCommandState == Calibrating) {
            slotRequestPosition();
            return;
        }
        // Judged by the last status reply: a set bit 0x02 in its first byte reports the origin as
        // not set.
        if (degrees >= 0 && mCommandState == Calibrating)
            emit signalOriginSet(!(mStatus[0] & 0x02));
        // Cleared before the signal, since a directly connected receiver may start the next move
        // at once, and clearing afterwards would wipe out its Moving state.
        mCommandState = Idle;
        emit signalPositionReached(degrees < 0 ? mTargetDegrees : degrees);
        GetLogTime(mLogTimeName)->stamp(QStringLiteral("Rotor pos reached: %1").arg(degrees));
        break;
    }
    default:
        log(WARNING, __LINE__, QStringLiteral("slotMessageReady | Code unexpected: %1").arg(code));
        break;
    }
}

void RotorControlWorker::slotSetRefSpeed(uint speed)
{
    writeParm(0x0600, speed);
}

void RotorControlWorker::slotSetMaxSpeed(uint speed)
{
    writeParm(0x0302, speed);
}

void RotorControlWorker::slotSetRampAcc(uint value)
{
    writeParm(0x0304, value);
}

void RotorControlWorker::slotSetRampDec(uint value)
{
    writeParm(0x0305, value);
}

void RotorControlWorker::slotGetRefSpeed()
{
    readParm(0x0600);
}

void RotorControlWorker::slotGetMaxSpeed()
{
    readParm(0x0302);
}

void RotorControlWorker::slotGetRampAcc()
{
    readParm(0x0304);
}

void RotorControlWorker::slotGetRampDec()
{
    readParm(0x0305);
}

// Both settings chains share mSettingsStep and mSettingsChain. Dropping the old connection first
// keeps a single chain listening to signalCommandSuccessful; the direct call then makes the first
// step.
void RotorControlWorker::slotSetSettings(const ParamHash &settings)
{
    mSettings = settings;
    mSettingsStep = 0;
    disconnect(mSettingsChain);
    mSettingsChain = connect(this, &RotorControlWorker::signalCommandSuccessful, this,
                             &RotorControlWorker::slotSetSettingsInternal);
    slotSetSettingsInternal(true);
}

void RotorControlWorker::slotSetSettingsInternal(bool ok)
{
    if (!ok) {
        log(ERROR, __LINE__, QStringLiteral("slotSetSettingsInternal | Error with list"));
        emit signalCommandSuccessful(true);
        return;
    }
    // The steps run 0, 2, 3, 1, -1 and write MaxSpeed, RampAcc, RampDec and RefSpeed. The step is
    // advanced before the signal at the end, which calls this slot again directly, so all four
    // writes go out in one nested run without waiting for replies. A key missing from the settings
    // is written as 0.
    switch (mSettingsStep) {
    case 0:
        mSettingsStep = 2;
        writeParm(0x0302, mSettings.value(QStringLiteral("MaxSpeed")).toUInt());
        break;
    case 2:
        mSettingsStep = 3;
        writeParm(0x0304, mSettings.value(QStringLiteral("RampAcc")).toUInt());
        break;
    case 3:
        mSettingsStep = 1;
        writeParm(0x0305, mSettings.value(QStringLiteral("RampDec")).toUInt());
        break;
    case 1:
        mSettingsStep = -1;
        writeParm(0x0600, mSettings.value(QStringLiteral("RefSpeed")).toUInt());
        break;
    default:
        disconnect(mSettingsChain);
        return;
    }
    emit signalCommandSuccessful(true);
}

void RotorControlWorker::slotGetSettings()
{
    mSettingsStep = 4;
    disconnect(mSettingsChain);
    mSettingsChain = connect(this, &RotorControlWorker::signalCommandSuccessful, this,
                             &RotorControlWorker::slotGetSettingsInternal);
    slotGetSettingsInternal(true);
}

void RotorControlWorker::slotGetSettingsInternal(bool ok)
{
    if (!ok) {
        log(ERROR, __LINE__, QStringLiteral("slotGetSettingsInternal | Error with list"));
        return;
    }
    // Steps 4 to 7 each read one parameter and emit nothing themselves, so the chain moves on only
    // when slotMessageReady has stored a reply and emits signalCommandSuccessful.
    switch (mSettingsStep) {
    case 4:
        mSettingsStep = 5;
        readParm(0x0302);
        break;
    case 5:
        mSettingsStep = 6;
        readParm(0x0304);
        break;
    case 6:
        mSettingsStep = 7;
        readParm(0x0305);
        break;
    case 7:
        mSettingsStep = -1;
        readParm(0x0600);
        break;
    default:
        // Disconnected first, so that later parameter replies do not send the settings out again.
        // Entries of mSettings under other keys stay as they were.
        disconnect(mSettingsChain);
        mSettings.insert(QStringLiteral("MaxSpeed"), mMaxSpeed);
        mSettings.insert(QStringLiteral("RefSpeed"), mRefSpeed);
        mSettings.insert(QStringLiteral("RampAcc"), mRampAcc);
        mSettings.insert(QStringLiteral("RampDec"), mRampDec);
        emit signalSettings(mSettings);
        break;
    }
}

void RotorControlWorker::slotEmitPositionReached(int position)
{
    // Falls back to the commanded angle for a negative position, as the position reply does.
    emit signalPositionReached(position >= 0 ? position : mTargetDegrees);
}
