#pragma once
// Weighings on a serial scale of any make. Every request brings its configuration: line
// settings, the request telegram, the end mark of a reply, where the weight, the stand-still
// marker and the error marker stand, and how to read the scale's alibi record (legal-metrology
// data: record number, serial number, net, tare and gross weight, date and time). The worker
// opens the port for the request, sends the telegram (at most five times 500 ms apart while the
// scale stays silent), gathers the reply until it ends with the end mark, repeats the request
// while the scale is not at stand-still, checks and parses the weight, emits it, reads the alibi
// record when asked and closes the port again. It runs in a thread of its own.

#include "gadrel_export.h"

#include "deviceworker.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMetaType>
#include <QSerialPort>
#include <QString>

class QTimer;

struct GADREL_EXPORT ScaleWorkerParam
{
    QString sessionID;
    int options = 1; // 1: apply the line settings after opening the port
    QString port;
    QString deviceID;
    qint32 baudRate = 12;
    qint32 dataBits = 3;
    qint32 parity = 0;
    qint32 stopBits = 0;
    qint32 flow = 0;
    bool negativeAllowed = false;
    bool zeroAllowed = false;
    bool waitStandStill = true;
    QByteArray responseDelim;
    qint32 errorPos = -1;
    QByteArray errorCompare;
    QByteArray weightTelegram;
    qint32 weightPos = -1;
    qint32 weightLen = 0;
    qint32 standStillPos = -1;
    QByteArray standStillCompare;
    bool alibiRequestActive = false;
    QByteArray alibiRequestTelegram;
    QByteArray alibiResponseStart;
    QByteArray alibiResponseEnd;
    QByteArray alibiRecordSeparator = QByteArrayLiteral(";");
    qint32 alibiPosRecordNumber = -1;
    qint32 alibiPosSerialNumber = -1;
    qint32 alibiPosNetWeight = -1;
    qint32 alibiPosGrossWeight = -1;
    qint32 alibiPosTareWeight = -1;
    qint32 alibiPosDateTime = -1;
};
Q_DECLARE_METATYPE(ScaleWorkerParam)

class GADREL_EXPORT ScaleWorker : public DeviceWorker
{
    Q_OBJECT

public:
    enum State { Idle = 0, WeightRequest = 1, AlibiRequest = 2 };

    explicit ScaleWorker(QObject *parent = nullptr);
    ~ScaleWorker() override;

    // The line-setting codes of a scale's configuration; false for a code outside the tables.
    static bool baudRateForCode(int code, qint32 *rate);
    static bool dataBitsForCode(int code, QSerialPort::DataBits *bits);
    static bool parityForCode(int code, QSerialPort::Parity *parity);
    static bool stopBitsForCode(int code, QSerialPort::StopBits *bits);
    static bool flowForCode(int code, QSerialPort::FlowControl *flow);
    // The first number of an alibi field: optional sign, digits, optional decimal point or comma.
    static bool extractNumber(const QString &text, double *value);
    // The weight of a reply: the field at the configuration's weight position and length, cut at
    // a NUL byte, without blanks. Only a finite number in plain decimal notation (optional sign,
    // digits, optional decimal point) is a weight; exponents, "nan" and "inf" are not. The field's
    // text goes to *text either way.
    static bool readWeight(const QByteArray &reply, const ScaleWorkerParam &param, double *weight, QString *text);

    // Waits of the protocol; tests shorten them. Call before the first request.
    void setResponseTimeout(int ms);
    void setMaxSends(int sends);
    void setAlibiDelay(int ms);

signals:
    void signalWeight(double weight);
    void signalIsBusy(bool busy);
    void signalAlibiRecordNumber(const QString &text);
    void signalAlibiSerialNumber(const QString &text);
    void signalAlibiNetWeight(const double &weight);
    void signalAlibiTareWeight(const double &weight);
    void signalAlibiGrossWeight(const double &weight);
    void signalAlibiDateTime(const QString &text);

public slots:
    void slotGetWeight(const ScaleWorkerParam &param);
    void slotCleanupThread();
    void slotReadyRead();
    void slotException(QSerialPort::SerialPortError error);
    void slotTimeout();
    void slotOpenSendTelegram();

private:
    bool openSerialPort();
    void flushInput();
    void finishRequest();
    void evaluateWeight();
    void evaluateAlibi();
    void followUp();
    void log(int level, int line, const QString &text);
    void critical(const QString &text);

    ScaleWorkerParam mParam;
    bool mBusy = false;
    QSerialPort *mPort = nullptr;
    QByteArray mBuffer;
    QTimer *mResponseTimer = nullptr;
    QTimer *mAlibiTimer = nullptr;
    int mStandStillRepetitions = 0;
    int mSendCount = 0;
    int mMaxSends = 5;
    double mLastWeight = 0;
    QElapsedTimer mResponseTime;
    int mState = Idle;
};
