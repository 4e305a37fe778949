#pragma once
// The rotary-table back end for a Trinamic motor module on a serial port, spoken to in TMCL:
// 9-byte command frames (address, command, type, motor, value big-endian, checksum) and 9-byte
// replies (reply address, module address, status, command, value, checksum), one frame in
// flight. At start-up the worker sets the module's axis parameters, then turns the table to
// absolute angles (whole degrees, 0..330) and polls once a second until the module reports the
// position reached; it also runs the reference search, sets speeds and stops the motor.
//
// Replies are gathered in a receive buffer and taken 9 bytes at a time, however the port
// delivers them. A frame that gets no reply within the reply time-out counts as a failed reply
// and the next frame goes out; a reply to another command than the one in flight is dropped.
// The worker lives in the thread that created it.

#include "gadrel_export.h"

#include "rotorcontrolabstractworker.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSerialPort>
#include <QString>

class QTimer;

// Line settings of the module's serial port, applied after opening when applyLineSettings is set.
struct GADREL_EXPORT RotorTrinamicWorkerParam
{
    enum Option { applyLineSettings = 0x1 };

    int options = applyLineSettings;
    QString deviceLabel;
    QString portLabel;
    qint32 baudRate = QSerialPort::Baud9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
};
Q_DECLARE_METATYPE(RotorTrinamicWorkerParam)

class GADREL_EXPORT RotorTrinamicWorker : public RotorControlAbstractWorker
{
    Q_OBJECT

public:
    enum Command : quint8 {
        RotateRight = 1,
        RotateLeft = 2,
        MotorStop = 3,
        MoveToPosition = 4,
        SetParameter = 5,
        GetParameter = 6,
        StoreParameter = 7,
        RestoreParameter = 8,
        ReferenceSearch = 13
    };
    enum { FrameSize = 9, StatusOk = 100, ClockFrequency = 16000000 };

    explicit RotorTrinamicWorker(const ParamHash &parameters, QObject *parent = nullptr);
    ~RotorTrinamicWorker() override;

    // The command frame: value most significant byte first, then the checksum.
    static QByteArray buildFrame(quint8 address, quint8 command, quint8 type, quint8 motor, qint32 value);
    // A reply frame as the module sends it (reply address 2, module address 1).
    static QByteArray buildReply(quint8 status, quint8 command, qint32 value);
    static quint8 checksum(const QByteArray &frame);
    // Microstep count 10 is the angle 0; both cut toward zero.
    static qint32 degreesToSteps(int degrees);
    static int stepsToDegrees(qint32 steps);
    // Values sent for the reference search speed, the maximum speed and the acceleration.
    static qint32 refSpeedValue(quint32 speed, int pulseDivisor, int microstepResolution, int clock = ClockFrequency);
    static qint32 maxSpeedValue(quint32 speed, int pulseDivisor, int clock = ClockFrequency);
    static qint32 accelerationValue(quint32 acceleration, int pulseDivisor, int rampDivisor, int clock = ClockFrequency);
    // Names for log lines.
    static QString commandName(int command);
    static QString typeName(int command, int type);
    static QString statusName(int status);

    // Builds a frame, logs it, queues it and sends it at once when nothing is in flight.
    void createCommand(quint8 address, quint8 command, quint8 type, quint8 motor, qint32 value);

    // Settings applied at the next opening of the port.
    void setSerialSettings(const RotorTrinamicWorkerParam &settings);
    RotorTrinamicWorkerParam serialSettings() const;
    // Waits of the worker; tests shorten them. The reply time-out bounds the wait for the reply
    // to a frame (and for the rest of a reply begun); 0 waits for ever.
    void setReplyTimeout(int ms);
    int replyTimeout() const;
    void setPositionInterval(int ms);
    void setRefSearchInterval(int ms);

    QSerialPort *serialPort() const;
    int queuedFrames() const;
    QByteArray frameInFlight() const;
    int pollCount() const;
    qint32 targetSteps() const;
    bool positionTimerActive() const;

signals:
    void signalSystemStatus(unsigned char first, unsigned char second, unsigned char third);
    void signalSettings(ParamHash settings);

public slots:
    void slotInitRotorControl(const ParamHash &parameters) override;
    void slotMoveToPosition(int degrees) override;
    void slotDoCalibration() override;
    void slotOriginSet();
    void slotRequestPosition() override;
    void slotSetRefSpeed(uint speed) override;
    void slotSetMaxSpeed(uint speed) override;
    void slotSetRampAccDec(uint acceleration);
    void slotGetRefSpeed();
    void slotGetMaxSpeed();
    void slotGetRampAccDec();
    void slotStopRotor();
    void slotStopProcessing() override;
    void slotPositionReached();

    void slotOpenSendTelegram();
    bool openSerialPort();
    void slotReadyRead();
    void slotException(QSerialPort::SerialPortError error);

private:
    void log(int level, int line, const QString &text);
    void takeReplies();
    void handleFrame(const QByteArray &reply);
    void handleReply(quint8 command, quint8 type, qint32 value);
    void replyTimedOut();
    void finishFrame();
    void drainInput();
    bool pollPending() const;

    RotorTrinamicWorkerParam mSerialSettings;
    QSerialPort *mSerialPort = nullptr;
    QByteArray mCurrentTelegram;
    QList<QByteArray> mSendQueue;
    QByteArray mReceiveBuffer;
    quint8 mLastCommand = 0;
    quint8 mLastType = 0;
    bool mAnswered = false;
    bool mOpening = false;

    qint32 mTargetSteps = -1;
    qint32 mMicrostepResolution = 0;
    quint8 mPulseDivisor = 0;
    quint8 mRampDivisor = 0;
    qint32 mMaxAcceleration = 0;
    qint32 mMaxSpeed = 0;
    qint32 mRefSearchSpeed = 0;
    qint32 mClockFrequency = ClockFrequency;
    int mPollCount = 0;
    QTimer *mPositionTimer = nullptr;
    QTimer *mReplyTimer = nullptr;
    int mRefSearchInterval = 500;
};
