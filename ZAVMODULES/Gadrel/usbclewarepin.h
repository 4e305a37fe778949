#pragma once
// One watched input of the USB contact device, declared in a screen as "GADREL:Pin" inside its
// "GADREL:UsbCleware": its input number, its active level, the light state its error stands for
// and the message shown while it is in error.

#include "gadrel_export.h"

#include "usbclewareworker.h"

#include <QObject>
#include <QString>

class GADREL_EXPORT UsbClewarePin : public QObject
{
    Q_OBJECT

public:
    explicit UsbClewarePin(QObject *parent = nullptr) : QObject(parent) {}

    int id = -1;
    bool lowActive = false;
    UsbClewareWorker::TrafficLightStates errorType = UsbClewareWorker::Off;
    QString errorMessage;
    bool inError = false;

signals:
    void signalPinError(UsbClewareWorker::TrafficLightStates type);
    void signalPinNormal();

public slots:
    void slotSignalError()
    {
        inError = true;
        emit signalPinError(errorType);
    }
    void slotSignalNormal()
    {
        inError = false;
        emit signalPinNormal();
    }
};
