#pragma once
// The rotary-table back end "vornak": a controller reached over TCP with byte frames
//   04, address, length, code and arguments, checksum, 05
// where address, length, payload and checksum escape 04, 05 and 06 as 06 and the byte plus 6.
// A move sends the absolute step position, polls the status every 200 ms (a single-shot timer,
// the GUI thread never sleeps) until the motor stands, asks for the position and reports the
// angle with signalPositionReached. While a move or reference run is polled, a request that gets
// no reply at all within the reply time-out (default 5 s) ends it with an ERROR line, which
// aborts the capture; a table that keeps answering is never cut off.

#include "gadrel_export.h"

#include "rotorcontrolabstractworker.h"

#include <QByteArray>

class QTimer;
class RotorControlClient;

class GADREL_EXPORT RotorControlWorker : public RotorControlAbstractWorker
{
    Q_OBJECT

public:
    enum CommandState { Idle = 0, Calibrating = 1, Moving = 2 };
    enum DecodeResult { Decoded, TooLong, BadChecksum };
    enum { MaxMessageLength = 15, GearFactor = 35, StepsPerRevolution = 400 };

    explicit RotorControlWorker(const ParamHash &parameters, QObject *parent = nullptr);
    ~RotorControlWorker() override;

    // The escaped frame of a payload (code and arguments), address 0xFF.
    static QByteArray buildTelegram(const QByteArray &payload);
    // Undoes the framing of one received message (everything up to and including its 0x05).
    // On Decoded, payload holds code and arguments; on BadChecksum, checksum the byte received
    // (0 when the length byte points past the message).
    static DecodeResult decodeMessage(const QByteArray &message, QByteArray *payload, int *checksum);
    // Table angle and motor steps.
    static int stepsForDegrees(int degrees);
    static int degreesForSteps(int steps);

    RotorControlClient *client() const;
    int commandState() const;
    // The longest wait for any reply while a move or reference run is polled; 0 waits for ever.
    void setReplyTimeout(int ms);
    int replyTimeout() const;
    void setPollInterval(int ms);

signals:
    void signalSystemStatus(unsigned char first, unsigned char second, unsigned char third);
    void signalParmReceivedHWRevision(int revision);
    void signalSettings(ParamHash settings);
    void signalCommandSuccessful(bool ok);

public slots:
    void slotInitRotorControl(const ParamHash &parameters) override;
    void slotConnectSocket(const QString &host, quint16 port);
    void slotSocketConnected();
    void slotSocketDisconnected(const QString &text);
    void slotMoveToPosition(int degrees) override;
    void slotDoCalibration() override;
    void slotRequestPosition() override;
    void slotMessageReady(const QByteArray &message);
    void slotWaitForMotorStop(bool running);
    void slotSetRefSpeed(uint speed) override;
    void slotSetMaxSpeed(uint speed) override;
    void slotSetRampAcc(uint value);
    void slotSetRampDec(uint value);
    void slotGetRefSpeed();
    void slotGetMaxSpeed();
    void slotGetRampAcc();
    void slotGetRampDec();
    void slotSetSettings(const ParamHash &settings);
    void slotGetSettings();
    void slotSetSettingsInternal(bool ok);
    void slotGetSettingsInternal(bool ok);
    void slotEmitPositionReached(int position = -1);

public:
    void moveRelative(int steps);
    void moveAbsolute(int steps);
    void requestStatusByte();
    void requestErrorInfo();
    void readParm(uint id);
    void writeParm(uint id, uint value);

private:
    int send(const QByteArray &payload);
    void log(int level, int line, const QString &text);
    void armWatchdog();
    void replyTimedOut();

    int mAddress = 0xFF;
    int mTargetSteps = 0;
    RotorControlClient *mClient = nullptr;
    int mTargetDegrees = 0;
    int mCommandState = Idle;
    unsigned char mStatus[3] = {0, 0, 0};
    bool mConnected = false;
    QString mLogTimeName = QStringLiteral("lumtar");
    int mRefSpeed = 0;
    int mMaxSpeed = 0;
    int mRampAcc = 0;
    int mRampDec = 0;
    int mSettingsStep = -1;
    ParamHash mSettings;
    QTimer *mPollTimer = nullptr;
    bool mPollRunning = false;
    QTimer *mWatchdog = nullptr;
    QMetaObject::Connection mSettingsChain;
};
