#pragma once
// The capture sequence controller: runs a capture step by step. Each step turns the rotary
// table to an angle ("deg#=#90"), asks one device for a task ("stereo#=#cam1") or ends the
// capture ("capture#=#FINISHED"); the controller sends a step to every wired device element at
// once and waits until the table reports the angle or a device reports completion with the
// step's argument. The plug-in keeps one controller per process and wires every device element
// to it; screens connect its other signals and slots by name.
//
// Steps that complete inside the emission of their own request are worked off in a loop, not
// by recursion, so a long sequence of devices answering at once does not grow the stack. A
// looping run whose pass held no step that waited starts its next pass from the event loop, so
// that a stop still gets through.

#include "gadrel_export.h"

#include "abstractgadrelobject.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class GADREL_EXPORT CameraProcessor : public AbstractGadrelObject
{
    Q_OBJECT

public:
    explicit CameraProcessor(QWidget *parent = nullptr);
    ~CameraProcessor() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;

    // Index of the step being worked on; -1 when no run is under way.
    int currentSequencePosition() const;
    QList<QPair<QString, QString>> sequence() const;
    QHash<QString, QVariant> paramHash() const;
    bool isLooping() const;

signals:
    void signalProcessTask(QString argument, QString task);
    void signalStopProcessing(QString reason);
    void signalCaptureFinished(bool success = true);
    void signalProgress(int percent);
    void signalCurrentPosition(int degrees);

public slots:
    void slotCaptureObject();
    void slotCaptureFinished(const QString &text);
    void slotPositionReached(int degrees);
    void slotLoop();
    void slotStopLoop();
    void slotErrorWhileProcessing(const QString &error);
    void slotErrorWhileCapture();
    void setSequence(const QString &sequence);
    void setPositionList(const QString &positions);
    void setParamHash(const QHash<QString, QVariant> &params);

    void slotProcessTask(const QString &argument, const QString &task) override;
    void slotStopProcessing(const QString &reason) override;
    void slotTaskCompleted(const QString &text) override;

private:
    void loadSequence();
    void log(int level, int line, const QString &text);
    // One step of the stepping algorithm; false when the run now waits (or has ended).
    void stepOnce();
    // Starts the next pass of a looping run, from the event loop when the last pass never waited.
    bool restartPass();
    void releaseDevice();

    QHash<QString, QVariant> mParamHash;
    QList<QPair<QString, QString>> mSequence;
    int mCurrentSequencePosition = -1;
    QString mLogTimeName;
    bool mLoop = false;

    // Loop instead of recursion: set while a step is being sent, and by an advance asked for
    // meanwhile.
    bool mStepping = false;
    bool mAdvancePending = false;
    // Whether a step of the current pass waited for a report from the event loop.
    bool mPassWaited = false;
    // Counts stops and errors, so a pass restart queued before one of them is dropped.
    quint64 mRunGeneration = 0;
    // The next pass of a looping run waits in the event loop: the run is still under way.
    bool mPassQueued = false;
    bool mReleased = false;
};
