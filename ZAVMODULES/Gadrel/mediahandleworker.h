#pragma once
// The worker of a media handler element, in a thread of its own: live view and recording from a
// camera, playback of a video file, frame stepping, a frame-rate measurement and single pictures,
// all through OpenCV's video classes and paced by timers of the worker's thread. Images handed
// out own their pixels. Problems go to the element as a critical message and an ERROR line.

#include "gadrel_export.h"

#include "deviceworker.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QMetaType>
#include <QString>

#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>

#include <functional>

class QTimer;

struct GADREL_EXPORT MediaHandleWorkerParam
{
    MediaHandleWorkerParam();

    QString fileName;
    QString sessionId;
    QString name;
    QString deviceId;
    QString videoCaptureFilePath;
    QString videoPlaybackFilePath;
    float fps = 10.0f;
    qint32 offsetCam1 = 0;
    // The folder that every video file named by a screen must lie in.
    QString videoFolder;
};
Q_DECLARE_METATYPE(MediaHandleWorkerParam)

class GADREL_EXPORT MediaHandleWorker : public DeviceWorker
{
    Q_OBJECT

public:
    // Opens the camera of a device number; tests open video files instead.
    using CameraOpener = std::function<bool(cv::VideoCapture &capture, int device)>;
    static void setCameraOpener(CameraOpener opener);

    explicit MediaHandleWorker(QObject *parent = nullptr);
    ~MediaHandleWorker() override;

    // A video file named by a screen, inside the video folder: a relative name without "..",
    // whose file (or, for a new file, folder) does not lead out through a link. Empty names stay
    // empty. False with the reason otherwise.
    static bool resolveVideoPath(const QString &folder, const QString &name, QString *resolved, QString *error);

    // A frame as an RGB image that owns its pixels; null for an empty frame.
    static QImage matToImage(const cv::Mat &frame);

signals:
    void signalAddToZip(QByteArray data, QString fileName);
    void signalImageCaptured(QImage image);
    void signalImageCaptured(QByteArray data, QString fileName);
    void signalFrameCount(int count);
    void signalSetImageLiveBroadcast(QImage image);
    void signalSetImagePlayback(QImage image);
    void signalSetImageFreeze(QImage image);

public slots:
    void slotStartRecord(const MediaHandleWorkerParam &param);
    void slotStopRecord(const MediaHandleWorkerParam &param);
    void slotCaptureSimpleImage(const MediaHandleWorkerParam &param, int mode = 1);
    void slotSetPlaybackFileName(QString fileName, const MediaHandleWorkerParam &param);
    void slotSetVideoFileName(QString fileName, const MediaHandleWorkerParam &param);
    void slotStartVideoPlayback(const MediaHandleWorkerParam &param);
    void slotStopVideoPlayback(const MediaHandleWorkerParam &param);
    void slotGoToFrame(int frame, const MediaHandleWorkerParam &param);
    void slotStartLiveBroadcast(const MediaHandleWorkerParam &param);
    void slotStopLiveBroadcast(const MediaHandleWorkerParam &param);
    void slotProcessFrame();
    void slotProcessPlayback();
    void slotInitVideoFreeze(const MediaHandleWorkerParam &param);
    void slotRunBenchmark(const MediaHandleWorkerParam &param);
    void slotProcessBenchmark();
    void slotCurrentPosition(int position);
    void slotCloseAll();

private:
    bool initCamera();
    bool initVideoWriter(const cv::Size &size);
    void calculateMaxFPS();
    void startTimer(QTimer *&timer, double framesPerSecond, void (MediaHandleWorker::*tick)());
    void stopTimer(QTimer *&timer);
    void updateAngle();
    bool readLiveFrame();
    void report(const QString &popup, int line, const QString &text);

    MediaHandleWorkerParam mParam;
    QTimer *mLiveTimer = nullptr;
    QTimer *mPlaybackTimer = nullptr;
    QTimer *mBenchmarkTimer = nullptr;
    cv::VideoCapture mCamera;
    cv::VideoCapture mPlaybackCapture;
    cv::VideoCapture mFreezeCapture;
    cv::VideoWriter mWriter;
    cv::Mat mFrame;
    cv::Mat mPlaybackFrame;
    cv::Mat mFreezeFrame;
    bool mRecording = false;
    bool mWriterPending = false;
    int mBenchmarkCount = 0;
    QElapsedTimer mBenchmarkClock;
    int mCurrentPosition = 0;
    int mAngle = 0;
};
