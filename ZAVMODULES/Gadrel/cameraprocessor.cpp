/*
 * Works through a list of task and argument pairs, one step at a time, and waits for a matching
 * report before moving on. slotCaptureObject both starts a run and advances it: stepOnce raises
 * mCurrentSequencePosition and emits signalProcessTask, and slotTaskCompleted or
 * slotPositionReached call slotCaptureObject again when a report fits the current step. Position
 * -1 stands between runs and between passes. mStepping and mAdvancePending turn reports arriving
 * during an emission into turns of a loop, while mRunGeneration and mPassQueued tie a queued
 * restart to its run. None of this state is locked, so the slots must run in one thread.
 */
#include "cameraprocessor.h"

#include "gadrelobjectinterface.h"
#include "gadreltypes.h"
#include "logtime.h"
#include "zavxml.h"

#include <QStringList>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const char kSourceFile[] = "cameraprocessor";
const QString kSequenceKey = QStringLiteral("sequence");
const QString kDeviceIdKey = QStringLiteral("deviceID");

} // namespace

CameraProcessor::CameraProcessor(QWidget *parent) : AbstractGadrelObject(parent)
{
    log(INFO, __LINE__, QStringLiteral("CameraProcessor | started"));
}

CameraProcessor::~CameraProcessor()
{
    releaseDevice();
}

void CameraProcessor::log(int level, int line, const QString &text)
{
    gadrelLog(level, kSourceFile, line, text);
}

void CameraProcessor::applyXMLAttributes(const QString &, const QXmlAttributes &attributes,
                                         ObjectSettings *settings, const QString &sessionId)
{
    interpretXMLAttributes(attributes, settings, sessionId);
    // The result of getAttribute is not looked at, so both keys are in mParamHash afterwards,
    // whatever the element carried. finishElement reads the sequence from there, so it has to come
    // second.
    for (const QString &key : {kSequenceKey, kDeviceIdKey}) {
        QString value;
        ZAVXml::getAttribute(key, attributes, value);
        mParamHash.insert(key, value);
    }
    mLogTimeName = QStringLiteral("lumtar");
}

void CameraProcessor::finishElement(const QString &, ObjectSettings *, const QString &)
{
    loadSequence();
}

void CameraProcessor::cleanupObject()
{
    releaseDevice();
}

void CameraProcessor::releaseDevice()
{
    // The controller never requests a worker; it gives its identifier back all the same.
    if (mParamHash.contains(kDeviceIdKey))
        GadrelObjectInterface::releaseDeviceWorker(mParamHash.value(kDeviceIdKey).toString());
}

int CameraProcessor::currentSequencePosition() const
{
    return mCurrentSequencePosition;
}

QList<QPair<QString, QString>> CameraProcessor::sequence() const
{
    return mSequence;
}

QHash<QString, QVariant> CameraProcessor::paramHash() const
{
    return mParamHash;
}

bool CameraProcessor::isLooping() const
{
    return mLoop;
}

void CameraProcessor::loadSequence()
{
    // A list of pairs keeps the order of the steps and lets a key come back, as in deg 0, deg 90,
    // deg 180; a hash would lose both. The position is left alone, so a list replaced during a run
    // goes on at the same index.
    mSequence = GetDuravo()->convertToList(mParamHash.value(kSequenceKey).toString());
}

void CameraProcessor::slotCaptureObject()
{
    if (mStepping) {
        // Asked for inside the emission of a step (a device that answered at once): the loop
        // below takes the next step when that emission has returned.
        mAdvancePending = true;
        return;
    }
    mStepping = true;
    // Set before the loop so that it makes its first turn. Each step clears the flag, and only an
    // advance asked for during that step sets it again; a device that answers later leaves it
    // false and ends the loop.
    mAdvancePending = true;
    while (mAdvancePending) {
        mAdvancePending = false;
        stepOnce();
    }
    mStepping = false;
}

void CameraProcessor::stepOnce()
{
    for (;;) {
        const int n = mSequence.size();
        // The position names the step last sent, so p is the next one. With n = 3 the steps are 0,
        // 1 and 2, and p = 3 ends the pass. An empty sequence ends at once, since p = 0 is not
        // below n = 0, and the n > 0 test keeps it from looping over nothing.
        const int p = mCurrentSequencePosition + 1;
        if (p >= n) {
            mCurrentSequencePosition = -1;
            if (mLoop && n > 0) {
                log(DEBUG, __LINE__, QStringLiteral("slotCaptureObject | Finished, Restart loop sequenz."));
                emit signalProgress(0);
                if (!restartPass())
                    return;
                continue;
            }
            log(DEBUG, __LINE__,
                QStringLiteral("slotCaptureObject | Finished, mCurrentSequencePosition: %1").arg(mCurrentSequencePosition));
            emit signalProgress(100);
            return;
        }

        mCurrentSequencePosition = p;
        if (p == 0) {
            // Each pass is judged by its own steps: restartPass reads this flag when the pass
            // ends.
            mPassWaited = false;
            GetLogTime(mLogTimeName)->start();
            emit signalProgress(0);
            log(DEBUG, __LINE__, QStringLiteral("slotCaptureObject | Beginning the capturing sequence, sequencecount: %1").arg(n));
        }
        // A copy, not a reference: a slot called by the signals below may replace mSequence.
        const QPair<QString, QString> step = mSequence.at(p);
        if (isLogWanted(DEBUG))
            log(DEBUG, __LINE__,
                QStringLiteral("slotCaptureObject | Position: %1 Key: %2 Value: %3").arg(p).arg(step.first, step.second));
        // Integer division keeps the value below 80: four steps give 0, 20, 40 and 60. The 100 is
        // left to the end of the run.
        emit signalProgress(p * 80 / n);

        // The end mark asks no device for anything, so the loop goes on without waiting. A single
        // run reports success here, and with the mark in last place the next turn finds p == n,
        // resets the position and emits 100. A looping run goes back to step 0 without
        // signalCaptureFinished.
        if (step.first == QLatin1String("capture") && step.second == QLatin1String("FINISHED")) {
            if (mLoop) {
                mCurrentSequencePosition = -1;
                log(DEBUG, __LINE__, QStringLiteral("slotCaptureObject | Finished, Restart loop sequenz."));
                if (!restartPass())
                    return;
            } else {
                emit signalCaptureFinished(true);
            }
            continue;
        }

        // The argument goes first and the task second, the reverse of the pair. A device that
        // answers inside this emission has set mAdvancePending by the time it returns; otherwise
        // the pass counts as one that waited.
        emit signalProcessTask(step.second, step.first);
        if (!mAdvancePending)
            mPassWaited = true;
        return;
    }
}

// True tells stepOnce to carry on with step 0 itself, the position being -1 already. False means
// that the next pass is queued and stepOnce must return.
bool CameraProcessor::restartPass()
{
    if (mPassWaited)
        return true;
    // Nothing of the pass waited for a report: starting the next pass right here would never
    // return to the event loop, and no stop could reach the controller.
    const quint64 generation = mRunGeneration;
    mPassQueued = true;
    // The generation is compared on delivery: queued at 4, the call does nothing once a stop has
    // made it 5. A run started meanwhile has moved the position off -1 and is not advanced by
    // accident. With this as context object, Qt drops the call if the controller is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this, generation]() {
            if (generation != mRunGeneration)
                return;
            mPassQueued = false;
            if (mCurrentSequencePosition == -1)
                slotCaptureObject();
        },
        Qt::QueuedConnection);
    return false;
}

void CameraProcessor::slotTaskCompleted(const QString &text)
{
    const int p = mCurrentSequencePosition;
    const int n = mSequence.size();
    if (p >= 0 && p < n) {
        if (isLogWanted(DEBUG))
            log(DEBUG, __LINE__, QStringLiteral("slotTaskCompleted | Start next Step, position: %2 deviceID: %1").arg(text).arg(p));
        // A report counts only if it names the argument of the current step: while the step waits
        // for cam1, a report from cam2 changes nothing.
        if (mSequence.at(p).second == text)
            slotCaptureObject();
    } else if (p == n && n > 0 && mLoop) {
        mCurrentSequencePosition = -1;
        log(DEBUG, __LINE__,
            QStringLiteral("slotTaskCompleted | Loop, position: %2 deviceID: %1").arg(text).arg(mCurrentSequencePosition));
        slotCaptureObject();
    } else {
        log(DEBUG, __LINE__, QStringLiteral("slotTaskCompleted | No further action, position: %2 deviceID: %1").arg(text).arg(p));
    }
}

void CameraProcessor::slotCaptureFinished(const QString &text)
{
    slotTaskCompleted(text);
}

void CameraProcessor::slotPositionReached(int degrees)
{
    // The angle is passed on before the run is looked at, so receivers follow the table even when
    // no capture is under way.
    emit signalCurrentPosition(degrees);
    log(DEBUG, __LINE__, QStringLiteral("slotPositionReached | degree: %1").arg(degrees));
    const int p = mCurrentSequencePosition;
    if (p >= 0 && p < mSequence.size() && mSequence.at(p).second.toInt(nullptr, 10) == degrees)
        slotCaptureObject();
}

void CameraProcessor::slotLoop()
{
    log(DEBUG, __LINE__, QStringLiteral("slotLoop | Start looping the sequenz"));
    // Starts at the first step even from the middle of a run. The raised generation voids a
    // restart that an earlier pass may have queued.
    mLoop = true;
    mCurrentSequencePosition = -1;
    ++mRunGeneration;
    mPassQueued = false;
    slotCaptureObject();
}

void CameraProcessor::slotStopLoop()
{
    log(DEBUG, __LINE__, QStringLiteral("slotStopLoop | Stop looping the sequenz"));
    // Takes effect at the end of a pass: the steps of a pass under way, or of one already queued,
    // are still worked off.
    mLoop = false;
}

void CameraProcessor::slotStopProcessing(const QString &reason)
{
    ++mRunGeneration;
    mPassQueued = false;
    // A table that reports position 0 while the home request is still being sent must not
    // advance the run that is being stopped: advances asked for meanwhile are dropped.
    const bool wasStepping = mStepping;
    mStepping = true;
    emit signalProcessTask(QStringLiteral("0"), QStringLiteral("deg"));
    // Restored, not cleared: a stop called from inside a step returns into the loop of
    // slotCaptureObject, which still owns the flag and ends because mAdvancePending is false.
    mStepping = wasStepping;
    mAdvancePending = false;
    mCurrentSequencePosition = -1;
    emit signalStopProcessing(QStringLiteral("Stop processing"));
    emit signalCaptureFinished(false);
    log(WARNING, __LINE__, QStringLiteral("slotStopProcessing | Processing stopped. %1").arg(reason));
}

void CameraProcessor::slotErrorWhileProcessing(const QString &error)
{
    // Only a running capture is stopped and reported. Without one the error stays the reporting
    // element's own (its log line and its message): the other elements of the screen, their
    // collected files and their devices are left alone.
    const bool running = (mCurrentSequencePosition >= 0 && mCurrentSequencePosition < mSequence.size()) || mPassQueued;
    if (!running)
        return;
    // The run is closed before the signals go out, so a receiver that answers with another error
    // finds no run and does not set off a second stop.
    mPassQueued = false;
    ++mRunGeneration;
    mAdvancePending = false;
    mCurrentSequencePosition = -1;
    emit signalStopProcessing(QStringLiteral("Error while processing"));
    emit signalCaptureFinished(false);
    slotMessage(Duravo::PopupCritical,
                QStringLiteral("slotErrorWhileProcessing | Processing stopped. Error occurred: %1").arg(error));
}

void CameraProcessor::slotErrorWhileCapture()
{
    // Puts the position past the end, so the next step takes the end-of-sequence branch: with
    // three steps p becomes 4, the position goes to -1, and a looping run begins its next pass
    // while a single one emits progress 100.
    mCurrentSequencePosition = mSequence.size();
    log(DEBUG, __LINE__,
        QStringLiteral("slotErrorWhileCapture | Sender: %1").arg(sender() ? sender()->objectName() : QString()));
    slotCaptureObject();
}

void CameraProcessor::setSequence(const QString &sequence)
{
    mParamHash.insert(kSequenceKey, sequence);
    loadSequence();
}

void CameraProcessor::setPositionList(const QString &positions)
{
    // "0,90" becomes "deg#=#0#SEP#deg#=#90#SEP#capture#=#FINISHED". The text is built completely
    // before setSequence is called, so one piece that is no number or lies outside 0 to 315 leaves
    // the old sequence in force. An empty list does too, as split then yields one empty piece.
    QString text;
    for (const QString &piece : positions.split(QLatin1Char(','))) {
        bool ok = false;
        const int angle = piece.toInt(&ok, 10);
        if (!ok || angle < 0 || angle > 315)
            return;
        text += QStringLiteral("deg#=#%1#SEP#").arg(angle);
    }
    text += QStringLiteral("capture#=#FINISHED");
    setSequence(text);
}

void CameraProcessor::setParamHash(const QHash<QString, QVariant> &params)
{
    // Replaces the whole hash, including the deviceID that releaseDevice looks up later.
    mParamHash = params;
    loadSequence();
}

void CameraProcessor::slotProcessTask(const QString &, const QString &) {}

QT_WARNING_POP
