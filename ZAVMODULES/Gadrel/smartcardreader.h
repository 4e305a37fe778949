#pragma once
// Screen element "GADREL:SmartCardReader": reports the UID of a card on the PC/SC reader named by
// "deviceName" (signalDataAvailable, hex bytes joined by "uidSep") and the card's removal
// (signalCardReleased). The reading runs in the worker's own thread; both signals arrive queued.

#include "gadrel_export.h"

#include "abstractgadrelobject.h"
#include "zavcommonobject.h"

#include <QPointer>
#include <QString>
#include <QVariant>

class DeviceWorker;

class GADREL_EXPORT SmartCardReader : public AbstractGadrelObject
{
    Q_OBJECT

public:
    explicit SmartCardReader(QWidget *parent = nullptr);
    ~SmartCardReader() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    void cleanupObject() override;

    QVariantHash parameters() const { return mParameters; }
    DeviceWorker *worker() const { return mWorker; }

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();
    void signalDataAvailable(QString uid);
    void signalCardReleased();

public slots:
    void slotProcessTask(const QString &deviceId, const QString &task) override;
    void slotStopProcessing(const QString &deviceId) override;

private:
    QVariantHash mParameters;
    QPointer<DeviceWorker> mWorker;
};
