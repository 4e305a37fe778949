#pragma once
// Screen element "GADREL:UsbCleware": watches the reed switches of the packing table, declared as
// "GADREL:Pin" children, through its worker. While any pin is in its error state it shows a box
// that lists the pins in error, switches the traffic light to the most severe (lowest) state
// among them and reports signalErrorState(true); when all are normal again it hides the box,
// switches the light to green and reports false.

#include "gadrel_export.h"

#include "abstractgadrelobject.h"
#include "usbclewareworker.h"

#include <QHash>
#include <QPointer>
#include <QSet>

class QMessageBox;
class UsbClewarePin;

class GADREL_EXPORT UsbCleware : public AbstractGadrelObject
{
    Q_OBJECT

public:
    explicit UsbCleware(QWidget *parent = nullptr);
    ~UsbCleware() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;
    void cleanupObject() override;

    UsbClewareWorkerParam param() const;
    UsbClewareWorker *worker() const;
    UsbClewarePin *pin(int id) const;
    QMessageBox *messageBox() const;

signals:
    void signalErrorState(bool error);

public slots:
    void slotPinChanged(int xPinNo, int xState);
    void slotSwitchTrafficLight(UsbClewareWorker::TrafficLightStates state);
    void slotStatusDummy();
    void slotProcessTask(const QString &deviceId, const QString &task) override;
    void slotStopProcessing(const QString &reason) override;

private:
    QString mElementName;
    UsbClewareWorkerParam mParam;
    QPointer<UsbClewareWorker> mWorker;
    QHash<int, UsbClewarePin *> mPins;
    QPointer<QMessageBox> mBox;
};
