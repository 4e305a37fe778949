#pragma once
// The worker of a smart-card reader element: in a thread of its own it finds the PC/SC reader the
// element names and polls it once a second; a card with a new UID is reported as hex text, the
// card's removal once. Failures of PC/SC go to the element as a critical message and a WARNING
// line. The polling is a timer of the worker's thread, so a stop ends it and the thread can be
// joined when the application quits.

#include "gadrel_export.h"

#include "deviceworker.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

class QTimer;

class GADREL_EXPORT SmartCardWorker : public DeviceWorker
{
    Q_OBJECT

public:
    explicit SmartCardWorker(const QVariantHash &parameters, QObject *parent = nullptr);
    ~SmartCardWorker() override;

    // The poll period, 1000 ms unless a test makes it shorter; set before readData.
    void setPollInterval(int milliseconds);
    // UID bytes as two upper-case hex digits each, joined by the separator.
    static QString formatUid(const QByteArray &bytes, const QString &separator);

signals:
    void signalDataAvailable(QString uid);
    void signalCardReleased();

public slots:
    void readData();
    void slotStopProcessing() override;

private:
    void poll();
    void readUid(quintptr card, quint32 protocol);
    void report(const QString &text);
    void releaseContext();

    QVariantHash mParameters;
    quintptr mContext = 0;
    bool mHasContext = false;
    QByteArray mReader;
    QString mLastUid;
    QTimer *mTimer = nullptr;
    int mPollInterval = 1000;
};
