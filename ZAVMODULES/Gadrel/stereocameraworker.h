#pragma once
// The worker of a stereo camera element: opens the stereo cameras through the camera library,
// captures the frames of one rotary-table position (a rendered depth map per frame for the
// evaluation, the camera's description files and four images per frame for the capture's zip
// archive) and calibrates the workspace. It lives in the GUI thread beside its element; every
// request is a call of a slot by name that runs inside the caller's call.
//
// Every library call of the opening, a capture and a calibration runs inside one guard: a library
// exception ends the step with an ERROR line (which aborts the capture sequence) and leaves the
// worker ready for the next request. While a calibration lets the GUI thread process events, a
// further request to the same worker is refused with a WARNING instead of running nested.

#include "gadrel_export.h"

#include "deviceworker.h"
#include "nxlibapi.h"
#include "stereodataparam.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QTemporaryDir;

class GADREL_EXPORT StereoCameraWorker : public DeviceWorker
{
    Q_OBJECT

public:
    explicit StereoCameraWorker(const QVariantHash &parameters, QObject *parent = nullptr);
    ~StereoCameraWorker() override;

    static QString returnCodeName(int code);

    int currentPosition() const { return mCurrentPosition; }
    int positionWithOffset() const { return mPositionWithOffset; }
    int usedCamera() const { return mUsedCamera; }
    QString cameraSerial() const { return mCameraSerial; }
    QString configPath() const { return mConfigPath; }
    QString currentArtNr() const { return mCurrentArtNr; }

    // Whether a calibration of this process has already set the lights (one flag per process).
    static bool lightsInitialised();
    static void setLightsInitialised(bool initialised);

signals:
    void signalAreaIsEmpty();
    void signalRenderedDepthMapFound(FloatVector values, QString serial, int position, int frame);
    void signalShowImage(OpenCvMat image);
    void signalUpload(QByteArray data, QString fileName);
    void signalAddToZip(QByteArray data, QString fileName);
    void signalUsesCamera1();
    void signalUsesCamera2();
    void signalCalibrateResultFile(QByteArray data, QString fileName);

public slots:
    void slotInitializeThread();
    void slotCurrentPosition(int position);
    void slotCurrentArtNr(QString artNr);
    void slotCaptureStereoImage();
    void slotUseCamera1();
    void slotUseCamera2();
    void slotCheckUsedCamera();
    void slotCalibrate();
    void slotStopProcessing() override;

private:
    using Parameters = std::function<void(const NxLibItem &parameters)>;

    void setUsedCamera(int number);
    void updatePositionWithOffset();
    NxLibItem root() const;
    NxLibItem getCameraBySerial(const QString &serial);
    void loadParameterNode(const NxLibItem &camera, const QString &fileName);
    void loadLinkNode(const NxLibItem &camera, const QString &fileName);
    // Runs a command and gives its return code; a failure's exception goes to failure.
    int runCommand(const QString &command, const Parameters &parameters = Parameters(),
                   bool processEventsWhileWaiting = false, NxLibException *failure = nullptr);
    bool executeCommand(const QString &caller, const QString &command, const Parameters &parameters = Parameters(),
                        bool processEventsWhileWaiting = false);
    void submitImage(const QString &fileName);

    bool capture();
    void calibrate();
    bool setLight(const char *operation, const char *item, bool on);
    void waitWithEvents(const NxLibItem &command);

    // Refuses a request while a calibration lets events in; true when refused.
    bool refusedWhileBusy(const char *operation);
    // The text of an unexpected library exception, with the state of "/Execute".
    QString exceptionText(const NxLibException &exception) const;
    QString executeState() const;
    // Where the library saves a capture's images before they are handed on.
    QString imageFolder();
    void log(int level, int line, const QString &text);
    void stamp(const QString &label);

    NxLibApi *mApi;
    int mCurrentPosition = 0;
    int mPositionWithOffset = 0;
    QString mCurrentArtNr;
    QString mConfigPath;
    QString mCameraSerial;
    int mUsedCamera = 0;
    QByteArray mCamerasItem;
    QVariantHash mParameters;
    bool mFirstRender = false;
    QString mLogTimeName;
    int mDepthWidth = 0;
    int mDepthHeight = 0;
    bool mBusy = false;
    bool mStopRequested = false;
    std::unique_ptr<QTemporaryDir> mImageFolder;
};
