#pragma once
// Screen element "GADREL:RotorControl": the rotary table under the item being measured. It takes
// the table's connection from the screen, borrows the worker that "rotorType" selects and turns
// the table on every "deg" step of the capture sequence; the worker's position reports leave as
// signalPositionReached, which a screen connects to the controller.

#include "gadrel_export.h"

#include "abstractgadrelobject.h"
#include "gadreltypes.h"

#include <QPointer>

class RotorControlAbstractWorker;

class GADREL_EXPORT RotorControl : public AbstractGadrelObject
{
    Q_OBJECT

public:
    explicit RotorControl(QWidget *parent = nullptr);
    ~RotorControl() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;

    ParamHash paramHash() const;
    RotorControlAbstractWorker *worker() const;

signals:
    void signalPositionReached(int degrees);

public slots:
    void slotProcessTask(const QString &argument, const QString &task) override;
    void slotStopProcessing(const QString &reason) override;
    void slotMoveToPosition(int degrees);
    void slotDoCalibration();
    void slotPositionReached(int degrees);

private:
    QString mElementName;
    ParamHash mParamHash;
    QPointer<RotorControlAbstractWorker> mWorker;
};
