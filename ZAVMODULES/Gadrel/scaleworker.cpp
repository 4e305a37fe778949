/*
 * Runs one measurement at a time on a serial scale as a small state machine driven by port and
 * timer signals. slotGetWeight takes over the parameters and sends the request telegram,
 * slotReadyRead collects bytes up to the end mark, and the evaluation either repeats the request,
 * reports a weight or gives up. An accepted weight can be followed by a second exchange for the
 * alibi record over the same open port. Success, refusal and failure all end in finishRequest,
 * which closes the port and frees the worker. Events that arrive late are recognised by mState
 * being Idle and are dropped.
 */
#include "scaleworker.h"

#include "logmodule.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <cmath>

namespace {

// Rates of the baud-rate codes 0..34.
const qint32 kBaudRates[] = {50,     75,     110,    134,     150,     200,     300,     600,     1200,
                             1800,   2400,   4800,   9600,    14400,   19200,   38400,   56000,   57600,
                             76800,  115200, 128000, 230400,  256000,  460800,  500000,  576000,  921600,
                             1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

// Latin-1 maps each byte to exactly one character, so binary replies can be logged and compared
// without bytes being merged or lost.
QString latin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace

ScaleWorker::ScaleWorker(QObject *parent) : DeviceWorker(parent)
{
    // Queued calls can carry these types only after registration; the static makes the first one
    // run once however many workers are created.
    static const int registered = qRegisterMetaType<ScaleWorkerParam>("ScaleWorkerParam");
    Q_UNUSED(registered)
    qRegisterMetaType<QSerialPort::SerialPortError>("QSerialPort::SerialPortError");

    // Both timers are children of the worker, so they go with it when it changes threads and are
    // deleted with it.
    mResponseTimer = new QTimer(this);
    mResponseTimer->setSingleShot(true);
    mResponseTimer->setInterval(500);
    connect(mResponseTimer, &QTimer::timeout, this, &ScaleWorker::slotTimeout);
    // The alibi request follows an accepted weight after a pause; a timer of the worker's own,
    // so that the end of the request also cancels it.
    mAlibiTimer = new QTimer(this);
    mAlibiTimer->setSingleShot(true);
    mAlibiTimer->setInterval(300);
    connect(mAlibiTimer, &QTimer::timeout, this, &ScaleWorker::slotOpenSendTelegram);

    runInOwnThread();
}

ScaleWorker::~ScaleWorker()
{
    if (mPort) {
        // Disconnected first, so that nothing the port emits while closing reaches the slots of an
        // object being destroyed. The port has no parent and must be deleted by hand.
        disconnect(mPort, nullptr, this, nullptr);
        if (mPort->isOpen())
            mPort->close();
        delete mPort;
    }
}

bool ScaleWorker::baudRateForCode(int code, qint32 *rate)
{
    // The code is an index into the table: 12 gives 9600 and 19 gives 115200. A code outside 0 to
    // 34 is refused and leaves the target as it was.
    if (code < 0 || code >= int(sizeof kBaudRates / sizeof kBaudRates[0]))
        return false;
    *rate = kBaudRates[code];
    return true;
}

bool ScaleWorker::dataBitsForCode(int code, QSerialPort::DataBits *bits)
{
    // The codes count up from five data bits, so 3 means eight bits; the number of bits itself is
    // not a valid code here.
    switch (code) {
    case 0: *bits = QSerialPort::Data5; return true;
    case 1: *bits = QSerialPort::Data6; return true;
    case 2: *bits = QSerialPort::Data7; return true;
    case 3: *bits = QSerialPort::Data8; return true;
    default: return false;
    }
}

bool ScaleWorker::parityForCode(int code, QSerialPort::Parity *parity)
{
    switch (code) {
    case 0: *parity = QSerialPort::NoParity; return true;
    case 1: *parity = QSerialPort::OddParity; return true;
    case 2: *parity = QSerialPort::EvenParity; return true;
    case 3: *parity = QSerialPort::MarkParity; return true;
    case 4: *parity = QSerialPort::SpaceParity; return true;
    default: return false;
    }
}

bool ScaleWorker::stopBitsForCode(int code, QSerialPort::StopBits *bits)
{
    switch (code) {
    case 0: *bits = QSerialPort::OneStop; return true;
    // 1: one and a half stop bits, which the serial drivers here do not have (the port would
    // silently keep another setting): refused like a code outside the table.
    case 2: *bits = QSerialPort::TwoStop; return true;
    default: return false;
    }
}

bool ScaleWorker::flowForCode(int code, QSerialPort::FlowControl *flow)
{
    switch (code) {
    case 0: *flow = QSerialPort::NoFlowControl; return true;
    case 1: *flow = QSerialPort::HardwareControl; return true;
    case 2: *flow = QSerialPort::SoftwareControl; return true;
    default: return false;
    }
}

bool ScaleWorker::extractNumber(const QString &text, double *value)
{
    // Takes the first number found and ignores what stands around it, so "12,50 kg" gives 12.5.
    // This is looser than readWeight, which refuses a field with a unit in it.
    static const QRegularExpression number(QStringLiteral("-?\\d+([.,]\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const double parsed = match.captured(0).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (ok)
        *value = parsed;
    return ok;
}

// Cuts the weight out of the reply by position and accepts it only if the whole field is a number.
// With weightPos 3 and weightLen 8, "ST,+  12.50kg" yields "+  12.50", which closes up to "+12.50"
// and gives 12.5. A length of 10 would take in "kg" and fail. The text is set on failure too,
// because the caller logs it.
bool ScaleWorker::readWeight(const QByteArray &reply, const ScaleWorkerParam &param, double *weight, QString *text)
{
    QByteArray field = reply.mid(param.weightPos, param.weightLen);
    // A NUL inside the field ends it; what follows is not part of the number.
    const int nul = field.indexOf('\0');
    if (nul >= 0)
        field.truncate(nul);
    *text = QString::fromLatin1(field).simplified().remove(QLatin1Char(' '));
    // A sign set apart by blanks has already been joined to its digits. A decimal comma does not
    // match, so such a field is refused.
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!plain.match(*text).hasMatch())
        return false;
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    *weight = value;
    return true;
}

void ScaleWorker::setResponseTimeout(int ms)
{
    // At least 1 ms, since an interval of 0 would fire on the next pass of the event loop, before
    // a reply could come in.
    mResponseTimer->setInterval(qMax(1, ms));
}

void ScaleWorker::setMaxSends(int sends)
{
    // At least one, matching the one send that each request makes in any case.
    mMaxSends = qMax(1, sends);
}

void ScaleWorker::setAlibiDelay(int ms)
{
    mAlibiTimer->setInterval(qMax(0, ms));
}

void ScaleWorker::log(int level, int line, const QString &text)
{
    emitLog(level, "scaleworker", line, text);
}

void ScaleWorker::critical(const QString &text)
{
    emit signalMessage(Duravo::PopupCritical, text);
}

void ScaleWorker::slotGetWeight(const ScaleWorkerParam &param)
{
    // A second request is refused, not queued. The running one goes on unchanged, and signalIsBusy
    // is not sent for the refused call.
    if (mBusy) {
        emit signalMessage(Duravo::PopupWarning, tr("KRT3848"));
        log(WARNING, __LINE__,
            QStringLiteral("slotGetWeight | Scale is busy, scale: %1 device name: %2").arg(param.deviceID, param.port));
        return;
    }
    emit signalIsBusy(true);
    // State and parameters must be in place before the send at the end, because
    // slotOpenSendTelegram returns at once when the state is Idle.
    mState = WeightRequest;
    mBusy = true;
    // This copy holds for the whole request, the alibi exchange included, and followUp changes a
    // flag in it.
    mParam = param;
    mStandStillRepetitions = 0;
    mSendCount = 0;
    mLastWeight = 0;
    mBuffer.clear();
    slotOpenSendTelegram();
}

bool ScaleWorker::openSerialPort()
{
    if (!mPort) {
        // Created at the first request instead of in the constructor, so the port belongs to the
        // thread that runs the requests. The name is set only here: a worker stays with the port
        // of its first request.
        mPort = new QSerialPort;
        mPort->setPortName(mParam.port);
        connect(mPort, &QSerialPort::readyRead, this, &ScaleWorker::slotReadyRead);
        connect(mPort, &QSerialPort::errorOccurred, this, &ScaleWorker::slotException);
    }
    // Repetitions and the alibi request find the port open and keep its settings. Since
    // finishRequest closes it, the next request opens it again and applies its own parameters.
    if (mPort->isOpen())
        return true;

    // Errors of the opening and the settings are reported here, not again as port exceptions.
    const QSignalBlocker quiet(mPort);
    if (!mPort->open(QIODevice::ReadWrite)) {
        critical(tr("KRT3849"));
        log(ERROR, __LINE__,
            QStringLiteral("Unable to open serial port for scale: %1 device name: %2").arg(mParam.deviceID, mParam.port));
        return false;
    }
    // Without this bit the codes are ignored and the port keeps the settings it has.
    if (mParam.options & 1) {
        // Reports the setting that failed and returns false with the port still open; the caller
        // then runs finishRequest, which closes it.
        auto refused = [this](const char *what, int code) {
            critical(tr("KRT3850"));
            log(ERROR, __LINE__,
                QStringLiteral("openSerialPort | Unable to setting %1: %2 for scale: %3 device name: %4")
                    .arg(QLatin1String(what))
                    .arg(code)
                    .arg(mParam.deviceID, mParam.port));
            return false;
        };
        qint32 rate = 0;
        if (!baudRateForCode(mParam.baudRate, &rate) || !mPort->setBaudRate(rate))
            return refused("baud rate", mParam.baudRate);
        QSerialPort::DataBits bits {};
        if (!dataBitsForCode(mParam.dataBits, &bits) || !mPort->setDataBits(bits))
            return refused("data bits", mParam.dataBits);
        QSerialPort::Parity parity {};
        if (!parityForCode(mParam.parity, &parity) || !mPort->setParity(parity))
            return refused("parity", mParam.parity);
        QSerialPort::StopBits stop {};
        if (!stopBitsForCode(mParam.stopBits, &stop) || !mPort->setStopBits(stop))
            return refused("stop bits", mParam.stopBits);
        QSerialPort::FlowControl flow {};
        if (!flowForCode(mParam.flow, &flow) || !mPort->setFlowControl(flow))
            return refused("flow control", mParam.flow);
    }
    // Bytes received before the request would otherwise stand at the start of the reply and shift
    // all the fixed positions.
    flushInput();
    return true;
}

void ScaleWorker::flushInput()
{
    mPort->clear(QSerialPort::Input);
    while (mPort->bytesAvailable() > 0)
        mPort->readAll();
}

void ScaleWorker::slotOpenSendTelegram()
{
    // A repetition or the alibi request queued before the request ended has nothing to send.
    if (mState == Idle)
        return;
    // The error has been reported by openSerialPort; what remains is to end the request, so that
    // the worker does not stay busy.
    if (!openSerialPort()) {
        finishRequest();
        return;
    }
    // Each send starts with an empty buffer, so part of an unfinished reply cannot run into the
    // next one.
    mBuffer.clear();
    mResponseTime.start();
    const QByteArray telegram = mState == WeightRequest ? mParam.weightTelegram : mParam.alibiRequestTelegram;
    log(DEBUG, __LINE__,
        QStringLiteral("slotOpenSendTelegram | Send for scale: %1 device name: %2 telegram: START>>%3<<END")
            .arg(mParam.deviceID, mParam.port, latin1(telegram.trimmed())));
    mPort->write(telegram);
    // Counts the sends since the last complete reply; slotTimeout compares it with the limit.
    ++mSendCount;
    // The time runs from the send to the complete reply. Bytes coming in do not restart it, so a
    // reply that trickles in too slowly also times out.
    mResponseTimer->start();
}

void ScaleWorker::slotReadyRead()
{
    if (!mPort)
        return;
    if (mPort->bytesAvailable() > 0)
        mBuffer += mPort->readAll();
    // Outside a request, incoming bytes are thrown away so that they cannot pile up.
    if (mState == Idle) {
        mBuffer.clear();
        return;
    }
    // A reply may arrive in pieces: with the mark CR LF, "12.50" and CR keep waiting until LF
    // arrives. The mark must be the last thing in the buffer; with an empty mark, whatever has
    // arrived first counts as the whole reply.
    const QByteArray &endMark = mState == AlibiRequest ? mParam.alibiResponseEnd : mParam.responseDelim;
    if (!mBuffer.endsWith(endMark))
        return;

    // The scale has answered, so the limit in slotTimeout applies to unanswered sends in a row.
    // Repetitions for stand-still have a counter of their own.
    mSendCount = 0;
    mResponseTimer->stop();
    log(DEBUG, __LINE__,
        QStringLiteral("slotReadyRead | Telegram detected: START>>%1<<END, size: %2, response time: %3 ms")
            .arg(latin1(mBuffer))
            .arg(mBuffer.size())
            .arg(mResponseTime.elapsed()));

    // Checked before the evaluation, for weight and alibi replies alike. With errorPos 0 and
    // errorCompare "E", the reply "E01" ends the request; a position of -1 turns the check off.
    if (mParam.errorPos > -1 && latin1(mBuffer.mid(mParam.errorPos, mParam.errorCompare.size())) == latin1(mParam.errorCompare)) {
        critical(tr("KRT3852"));
        log(ERROR, __LINE__,
            QStringLiteral("slotReadyRead | Measurement failed, for scale: %1 device name: %2").arg(mParam.deviceID, mParam.port));
        finishRequest();
        return;
    }
    if (mState == WeightRequest)
        evaluateWeight();
    else if (mState == AlibiRequest)
        evaluateAlibi();
    else
        followUp();
}

void ScaleWorker::evaluateWeight()
{
    if (mParam.waitStandStill && mParam.standStillPos > -1
        && latin1(mBuffer.mid(mParam.standStillPos, mParam.standStillCompare.size())) != latin1(mParam.standStillCompare)) {
        // The counter starts at 0 and goes up with each repetition, so eleven unsettled replies
        // lead to another send and the twelfth ends the request.
        if (mStandStillRepetitions > 10) {
            critical(tr("KRT3851"));
            log(ERROR, __LINE__,
                QStringLiteral("slotReadyRead | Reached maximum number of repetitions for stand still, for scale: %1 device name: %2")
                    .arg(mParam.deviceID, mParam.port));
            finishRequest();
            return;
        }
        log(WARNING, __LINE__,
            QStringLiteral("slotReadyRead | No stand still, last weight: %1, for scale: %2 device name: %3")
                .arg(mLastWeight)
                .arg(mParam.deviceID, mParam.port));
        // Queued, so the next telegram goes out after this handler has returned. If the request
        // ends in between, the send finds the state Idle and does nothing.
        QMetaObject::invokeMethod(this, "slotOpenSendTelegram", Qt::QueuedConnection);
        ++mStandStillRepetitions;
        return;
    }

    QString text;
    double weight = 0;
    // A field that cannot be read ends the request at once; only unrest and missing replies are
    // repeated.
    if (!readWeight(mBuffer, mParam, &weight, &text)) {
        critical(tr("KRT3852"));
        log(ERROR, __LINE__,
            QStringLiteral("slotReadyRead | Measurement failed, for scale: %1 device name: %2 data: %3")
                .arg(mParam.deviceID, mParam.port, text));
        finishRequest();
        return;
    }
    mLastWeight = weight;
    log(DEBUG, __LINE__,
        QStringLiteral("slotReadyRead | Measurement finished: %1, for scale: %2 device name: %3")
            .arg(weight)
            .arg(mParam.deviceID, mParam.port));
    // Only an exact zero stops here: "0.00" does, "0.01" passes. "-0.00" also compares equal to
    // zero, so it falls under zeroAllowed and not under the check for negative values. A refused
    // weight sends neither signalWeight nor signalTaskCompleted.
    if (weight == 0 && !mParam.zeroAllowed) {
        emit signalMessage(Duravo::PopupInformation, tr("KRT3853"));
        log(INFO, __LINE__,
            QStringLiteral("slotReadyRead | Zero load on scale: %1 device name: %2").arg(mParam.deviceID, mParam.port));
        finishRequest();
        return;
    }
    if (weight < 0 && !mParam.negativeAllowed) {
        emit signalMessage(Duravo::PopupInformation, tr("KRT3854"));
        log(INFO, __LINE__,
            QStringLiteral("slotReadyRead | Negative Value, remove wight and press tare on scale: %1 device name: %2")
                .arg(mParam.deviceID, mParam.port));
        finishRequest();
        return;
    }
    log(NOTICE, __LINE__,
        QStringLiteral("slotReadyRead | Scale measurement: %1 for scale: %2 device name: %3")
            .arg(weight)
            .arg(mParam.deviceID, mParam.port));
    // Weight and completion go out before the alibi exchange. The worker is still busy until that
    // ends, so a new request made in the meantime is refused.
    emit signalWeight(weight);
    emit signalTaskCompleted(QString());
    followUp();
}

void ScaleWorker::followUp()
{
    if (mParam.alibiRequestActive) {
        // Cleared in the worker's copy, so that the call after the alibi reply goes on to
        // finishRequest. If the flag stayed set, the alibi request would repeat without end.
        mParam.alibiRequestActive = false;
        // The state changes before the pause, so the timer's send picks the alibi telegram and
        // slotReadyRead looks for the alibi end mark.
        mState = AlibiRequest;
        mAlibiTimer->start();
        return;
    }
    finishRequest();
}

// Splits the reply into records and fields and emits a signal for each field whose index is
// configured. With the separator ";" and the positions 0, 1 and 2 for record number, serial number
// and net weight, "17;4711;12,50 kg" gives "17", "4711" and 12.5.
void ScaleWorker::evaluateAlibi()
{
    QString text = latin1(mBuffer);
    const QString start = latin1(mParam.alibiResponseStart);
    const QString end = latin1(mParam.alibiResponseEnd);
    if (text.startsWith(start)) {
        // QString::remove takes out each occurrence of the mark, not just the one at the edge, so
        // a mark must not also appear in the field data.
        if (!start.isEmpty())
            text.remove(start);
        if (text.endsWith(end) && !end.isEmpty())
            text.remove(end);
    }
    log(DEBUG, __LINE__,
        QStringLiteral("slotReadyRead | Try to detect measurement reference %1, for scale: %2 device name: %3")
            .arg(text, mParam.deviceID, mParam.port));

    // Splitting at an empty string would cut the text into single characters; without a mark or
    // separator the text therefore stays whole.
    const QStringList records = end.isEmpty() ? QStringList{text} : text.split(end);
    const QString separator = latin1(mParam.alibiRecordSeparator);
    for (const QString &record : records) {
        const QStringList fields = separator.isEmpty() ? QStringList{record} : record.split(separator);
        for (int i = 0; i < fields.size(); ++i) {
            const QString field = fields.at(i).simplified().remove(QLatin1Char('"'));
            double value = 0;
            // The first match wins: if two positions name the same index, only the one tested
            // earlier gets the field. A position of -1 is not set.
            if (mParam.alibiPosRecordNumber > -1 && mParam.alibiPosRecordNumber == i) {
                log(NOTICE, __LINE__, QStringLiteral("slotReadyRead | Alibi record number: %1").arg(field));
                emit signalAlibiRecordNumber(field);
            } else if (mParam.alibiPosSerialNumber > -1 && mParam.alibiPosSerialNumber == i) {
                log(NOTICE, __LINE__, QStringLiteral("slotReadyRead | Alibi scale serial number: %1").arg(field));
                emit signalAlibiSerialNumber(field);
            } else if (mParam.alibiPosNetWeight > -1 && mParam.alibiPosNetWeight == i) {
                // A weight field without a number is passed over without a signal, and the
                // remaining fields are still read.
                if (extractNumber(field, &value)) {
                    log(NOTICE, __LINE__, QStringLiteral("slotReadyRead | Alibi net weight: %1").arg(value));
                    emit signalAlibiNetWeight(value);
                }
            } else if (mParam.alibiPosTareWeight > -1 && mParam.alibiPosTareWeight == i) {
                if (extractNumber(field, &value)) {
                    log(NOTICE, __LINE__, QStringLiteral("slotReadyRead | Alibi tare weight: %1").arg(value));
                    emit signalAlibiTareWeight(value);
                }
            } else if (mParam.alibiPosGrossWeight > -1 && mParam.alibiPosGrossWeight == i) {
                if (extractNumber(field, &value)) {
                    log(NOTICE, __LINE__, QStringLiteral("slotReadyRead | Alibi gross weight: %1").arg(value));
                    emit signalAlibiGrossWeight(value);
                }
            } else if (mParam.alibiPosDateTime > -1 && mParam.alibiPosDateTime == i) {
                log(NOTICE, __LINE__, QStringLiteral("slotReadyRead | Alibi date time: %1").arg(field));
                emit signalAlibiDateTime(field);
            }
        }
    }
    followUp();
}

void ScaleWorker::slotTimeout()
{
    if (mState == Idle)
        return;
    log(DEBUG, __LINE__, QStringLiteral("slotTimeout | Timer timeout."));
    // With a limit of 3, the first two time-outs send again and the third gives up. The same limit
    // serves the alibi request, whose failure does not take back a weight already reported.
    if (mSendCount >= mMaxSends) {
        critical(tr("KRT3852") + QLatin1Char('\n') + tr("KRT3851"));
        log(ERROR, __LINE__,
            QStringLiteral("slotTimeout | Timeout while reading scale: %1 device name: %2 bytes: %3")
                .arg(mParam.deviceID, mParam.port)
                .arg(mPort && mPort->isOpen() ? mPort->bytesAvailable() : 0));
        finishRequest();
        return;
    }
    QMetaObject::invokeMethod(this, "slotOpenSendTelegram", Qt::QueuedConnection);
}

void ScaleWorker::slotException(QSerialPort::SerialPortError error)
{
    // NoError is no failure; ignoring it also keeps the clearing of the error below, should it be
    // signalled, from being handled as a new one.
    if (error == QSerialPort::NoError || !mPort)
        return;
    critical(tr("KRT3852"));
    // The error text has to be read before clearError resets it.
    log(ERROR, __LINE__,
        QStringLiteral("slotException | Exception while reading scale: %1 device name: %2 error: %3")
            .arg(mParam.deviceID, mParam.port, mPort->errorString()));
    mPort->clearError();
    // With no request running, the error is only reported; ending one would send
    // signalIsBusy(false) without a matching true.
    if (mState != Idle)
        finishRequest();
}

void ScaleWorker::slotCleanupThread()
{
    // A running request is ended in the usual way, so its timers stop and listeners learn that the
    // worker is free. Otherwise only the port needs closing.
    if (mState != Idle || mBusy) {
        finishRequest();
        return;
    }
    if (mPort && mPort->isOpen())
        mPort->close();
}

void ScaleWorker::finishRequest()
{
    // With both timers stopped, neither a time-out nor a delayed alibi send can follow the end of
    // the request.
    mResponseTimer->stop();
    mAlibiTimer->stop();
    if (mPort && mPort->isOpen()) {
        // Blocked so that an error raised while closing does not reach slotException, which would
        // call this method again while the state is not yet Idle.
        const QSignalBlocker quiet(mPort);
        mPort->close();
    }
    mState = Idle;
    mBusy = false;
    mStandStillRepetitions = 0;
    // Sent last, when the state is reset, so a receiver that asks for the next weight straight
    // away is not turned down as busy.
    emit signalIsBusy(false);
}
