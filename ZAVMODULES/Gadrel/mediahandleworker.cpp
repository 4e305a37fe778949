/*
 * Reads frames from a camera or a video file with OpenCV and emits them as images, paced by timers
 * that live in the worker's thread. The start slots store the parameters, open a capture and start
 * a timer, whose ticks read one frame and emit it. Live view and recording share the camera, the
 * frame buffer and the live timer, while playback and frame stepping have captures of their own.
 * The benchmark and the single picture use the same camera as the live view and open it anew.
 * Failures go out as a message and a log line together.
 */
#include "mediahandleworker.h"

#include "logmodule.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <mutex>

namespace {

const char kSourceFile[] = "mediahandleworker";
constexpr int kBenchmarkFrames = 50;

// The opener is kept in a function-local static and handed out by reference, so that
// setCameraOpener can replace it for the whole process. While it is empty, initCamera opens the
// device itself.
MediaHandleWorker::CameraOpener &cameraOpener()
{
    static MediaHandleWorker::CameraOpener opener;
    return opener;
}

} // namespace

// Building any parameter object registers the types that queued calls and signals carry by name.
// Objects may be built in several threads, hence the once flag.
MediaHandleWorkerParam::MediaHandleWorkerParam()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<MediaHandleWorkerParam>("MediaHandleWorkerParam");
        qRegisterMetaType<cv::Mat>("cv::Mat");
        qRegisterMetaType<QImage>("QImage");
    });
}

void MediaHandleWorker::setCameraOpener(CameraOpener opener)
{
    cameraOpener() = std::move(opener);
}

MediaHandleWorker::MediaHandleWorker(QObject *parent) : DeviceWorker(parent)
{
    MediaHandleWorkerParam registerTypes;
    Q_UNUSED(registerTypes)
    runInOwnThread();
}

MediaHandleWorker::~MediaHandleWorker() = default;

// The caller passes its own line number, since __LINE__ taken here would name this function in the
// log.
void MediaHandleWorker::report(const QString &popup, int line, const QString &text)
{
    emit signalMessage(Duravo::PopupCritical, popup);
    emitLog(ERROR, kSourceFile, line, text);
}

// OpenCV keeps colour as blue, green, red, whereas the image format wants red first. Empty frames,
// depths other than 8 bits and channel counts other than 1, 3 or 4 give a null image.
QImage MediaHandleWorker::matToImage(const cv::Mat &frame)
{
    if (frame.empty() || frame.depth() != CV_8U)
        return QImage();
    cv::Mat rgb;
    if (frame.channels() == 3)
        cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
    else if (frame.channels() == 1)
        cv::cvtColor(frame, rgb, cv::COLOR_GRAY2RGB);
    else if (frame.channels() == 4)
        cv::cvtColor(frame, rgb, cv::COLOR_BGRA2RGB);
    else
        return QImage();
    // The image made from rgb.data only borrows the pixels, which are freed when rgb goes out of
    // scope; the copy gives the result its own. The step is passed because rows may be padded.
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

// Position 350 with offset 20 gives 370 and so angle 10. Both inputs change separately, so this
// runs after a new position and before a picture is taken.
void MediaHandleWorker::updateAngle()
{
    mAngle = (mCurrentPosition + mParam.offsetCam1) % 360;
}

bool MediaHandleWorker::initCamera()
{
    // toInt gives 0 for an identifier that is no number, which selects device 0.
    const int device = mParam.deviceId.toInt();
    if (mCamera.isOpened())
        mCamera.release();
    if (cameraOpener())
        cameraOpener()(mCamera, device);
    else
        mCamera.open(device);
    // Success is judged by the camera's state, which covers the replaceable opener and the direct
    // call alike.
    if (!mCamera.isOpened()) {
        report(QStringLiteral("Error: Camera accessed not successfully!"), __LINE__,
               QStringLiteral("initCamera | Camera accessed not successfully!"));
        return false;
    }
    return true;
}

// The size must be that of the frames written later. The new writer goes into mWriter only once it
// is open, so after a failure readLiveFrame finds no open writer and just shows the frames.
bool MediaHandleWorker::initVideoWriter(const cv::Size &size)
{
    cv::VideoWriter writer;
    writer.open(mParam.videoCaptureFilePath.toLocal8Bit().toStdString(), cv::VideoWriter::fourcc('X', '2', '6', '4'),
                double(mParam.fps), size, true);
    if (!writer.isOpened()) {
        report(QStringLiteral("Error: VideoWriter not accessed successfully!"), __LINE__,
               QStringLiteral("initVideoWriter | VideoWriter not accessed successfully!"));
        return false;
    }
    mWriter = writer;
    return true;
}

// The timer is passed as a reference to the member pointer, so starting and stopping also update
// the member itself.
void MediaHandleWorker::startTimer(QTimer *&timer, double framesPerSecond, void (MediaHandleWorker::*tick)())
{
    // A timer of the same kind that runs is replaced, not left ticking beside the new one.
    stopTimer(timer);
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // rates; the old timer is stopped by then.
    if (!(framesPerSecond > 0.0))
        return;
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, tick);
    // The interval is cut to whole milliseconds: 25 frames per second give 40 ms, 30 give 33 ms.
    timer->start(int(1000.0 / framesPerSecond));
}

void MediaHandleWorker::stopTimer(QTimer *&timer)
{
    if (!timer)
        return;
    timer->stop();
    disconnect(timer, &QTimer::timeout, this, nullptr);
    // The tick handlers call this while their timer is still emitting, so the timer must not be
    // deleted on the spot. The pointer is cleared at once, which makes a second stop harmless.
    timer->deleteLater();
    timer = nullptr;
}

void MediaHandleWorker::slotStartLiveBroadcast(const MediaHandleWorkerParam &param)
{
    mParam = param;
    // The timer starts even if the camera did not open: its first tick then finds no frame, stops
    // the timer and reports.
    initCamera();
    startTimer(mLiveTimer, double(mParam.fps), &MediaHandleWorker::slotProcessFrame);
}

void MediaHandleWorker::slotStopLiveBroadcast(const MediaHandleWorkerParam &param)
{
    mParam = param;
    stopTimer(mLiveTimer);
    if (mCamera.isOpened())
        mCamera.release();
}

// Recording runs on the live timer, so the recorded frames are also shown as live images. The
// writer is left for the first frame because only that frame tells the real size.
void MediaHandleWorker::slotStartRecord(const MediaHandleWorkerParam &param)
{
    mParam = param;
    mRecording = true;
    if (mCamera.isOpened())
        mCamera.release();
    if (initCamera()) {
        // The writer is made for the size of the first frame it gets.
        mWriterPending = true;
        startTimer(mLiveTimer, double(mParam.fps), &MediaHandleWorker::slotProcessFrame);
    }
}

// Stopping the shared timer ends the live images too. Releasing the writer finishes the file; the
// camera stays open until another slot releases it.
void MediaHandleWorker::slotStopRecord(const MediaHandleWorkerParam &param)
{
    mParam = param;
    stopTimer(mLiveTimer);
    if (mWriter.isOpened())
        mWriter.release();
    mWriterPending = false;
    mRecording = false;
}

bool MediaHandleWorker::readLiveFrame()
{
    // Emptied first, so that an old frame is not taken for a new one when the read fails.
    mFrame.release();
    if (mCamera.isOpened())
        mCamera.read(mFrame);
    if (mFrame.empty()) {
        // One missing frame ends the live view; with the timer left running, the error would be
        // reported at each tick.
        stopTimer(mLiveTimer);
        report(QStringLiteral("Error: Camera accessed not successfully!"), __LINE__,
               QStringLiteral("slotProcessFrame | Camera accessed not successfully!"));
        return false;
    }
    if (mRecording) {
        if (mWriterPending) {
            // Cleared before the attempt, so a writer that cannot be opened is reported once and
            // not for each frame.
            mWriterPending = false;
            initVideoWriter(mFrame.size());
        }
        if (mWriter.isOpened())
            mWriter.write(mFrame);
    }
    emit signalSetImageLiveBroadcast(matToImage(mFrame));
    return true;
}

void MediaHandleWorker::slotProcessFrame()
{
    readLiveFrame();
}

void MediaHandleWorker::slotStartVideoPlayback(const MediaHandleWorkerParam &param)
{
    mParam = param;
    if (mPlaybackCapture.isOpened())
        mPlaybackCapture.release();
    mPlaybackCapture.open(mParam.videoPlaybackFilePath.toLocal8Bit().toStdString());
    // The file's own rate sets the pace. For a file that did not open the rate 0 only stops a
    // playback timer still running.
    startTimer(mPlaybackTimer, mPlaybackCapture.isOpened() ? mPlaybackCapture.get(cv::CAP_PROP_FPS) : 0.0,
               &MediaHandleWorker::slotProcessPlayback);
    // A file that does not open plays nothing: the same report as its end.
    if (!mPlaybackCapture.isOpened())
        report(QStringLiteral("Error: Playback video is empty!"), __LINE__,
               QStringLiteral("slotProcessPlayback | Playback video is empty!"));
}

void MediaHandleWorker::slotStopVideoPlayback(const MediaHandleWorkerParam &param)
{
    mParam = param;
    stopTimer(mPlaybackTimer);
    if (mPlaybackCapture.isOpened())
        mPlaybackCapture.release();
}

void MediaHandleWorker::slotProcessPlayback()
{
    mPlaybackFrame.release();
    if (mPlaybackCapture.isOpened())
        mPlaybackCapture.read(mPlaybackFrame);
    // The end of the file also shows up as an empty frame, so a playback that runs through
    // finishes here.
    if (mPlaybackFrame.empty()) {
        stopTimer(mPlaybackTimer);
        report(QStringLiteral("Error: Playback video is empty!"), __LINE__,
               QStringLiteral("slotProcessPlayback | Playback video is empty!"));
        return;
    }
    emit signalSetImagePlayback(matToImage(mPlaybackFrame));
}

// Opens the file for slotGoToFrame, which does nothing until this has succeeded. The separate
// capture lets frames be stepped without moving the playback. A file that does not open is
// announced with a count of 0.
void MediaHandleWorker::slotInitVideoFreeze(const MediaHandleWorkerParam &param)
{
    mParam = param;
    if (mFreezeCapture.isOpened())
        mFreezeCapture.release();
    mFreezeCapture.open(mParam.videoPlaybackFilePath.toLocal8Bit().toStdString());
    emit signalFrameCount(mFreezeCapture.isOpened() ? int(mFreezeCapture.get(cv::CAP_PROP_FRAME_COUNT)) : 0);
}

void MediaHandleWorker::slotGoToFrame(int frame, const MediaHandleWorkerParam &)
{
    if (!mFreezeCapture.isOpened())
        return;
    // Frames are counted from 0, so 0 is the first picture of the file.
    mFreezeCapture.set(cv::CAP_PROP_POS_FRAMES, double(frame));
    mFreezeFrame.release();
    mFreezeCapture.read(mFreezeFrame);
    // A frame outside the file gives no image.
    if (mFreezeFrame.empty()) {
        emitLog(WARNING, kSourceFile, __LINE__, QStringLiteral("slotGoToFrame | Frame %1 not found.").arg(frame));
        return;
    }
    emit signalSetImageFreeze(matToImage(mFreezeFrame));
}

void MediaHandleWorker::slotRunBenchmark(const MediaHandleWorkerParam &param)
{
    mParam = param;
    if (mCamera.isOpened())
        mCamera.release();
    mBenchmarkCount = 0;
    // A rate of 1000 gives a 1 ms timer, so the reading of the camera sets the pace and not the
    // timer.
    if (initCamera())
        startTimer(mBenchmarkTimer, 1000.0, &MediaHandleWorker::slotProcessBenchmark);
}

// Ticks 1 to 50 read one frame each; tick 51 works out the result and closes the camera. The clock
// starts with the first tick, so opening the camera is not measured.
void MediaHandleWorker::slotProcessBenchmark()
{
    if (mBenchmarkCount == 0)
        mBenchmarkClock.start();
    ++mBenchmarkCount;
    if (mBenchmarkCount <= kBenchmarkFrames) {
        // An empty frame is reported for every tick, but must not stop the measurement's timer.
        mFrame.release();
        if (mCamera.isOpened())
            mCamera.read(mFrame);
        if (mFrame.empty())
            report(QStringLiteral("Error: Camera accessed not successfully!"), __LINE__,
                   QStringLiteral("slotProcessFrame | Camera accessed not successfully!"));
        else
            emit signalSetImageLiveBroadcast(matToImage(mFrame));
        return;
    }
    calculateMaxFPS();
    stopTimer(mBenchmarkTimer);
    if (mCamera.isOpened())
        mCamera.release();
    mBenchmarkCount = 0;
}

// 50 frames in 2000 ms give 50 / 2000 * 1000 = 25 frames per second; a configured rate of 30 would
// then be logged as too high. The lower bound of 1 ms avoids a division by zero.
void MediaHandleWorker::calculateMaxFPS()
{
    const qint64 elapsed = qMax<qint64>(1, mBenchmarkClock.elapsed());
    const double maximum = double(kBenchmarkFrames) / double(elapsed) * 1000.0;
    const QString number = QString::number(maximum, 'g', 6);
    if (double(mParam.fps) > maximum)
        emitLog(WARNING, kSourceFile, __LINE__,
                QStringLiteral("calculateMaxFPS | Given FPS exceeding performance limit of underlying operating system "
                               "which is maximal: %1")
                    .arg(number));
    emit signalMessage(Duravo::PopupInformation, QStringLiteral("Max possible frames per second: %1").arg(number));
    emitLog(INFO, kSourceFile, __LINE__, QStringLiteral("calculateMaxFPS | Max possible frames per second: %1").arg(number));
}

void MediaHandleWorker::slotCaptureSimpleImage(const MediaHandleWorkerParam &param, int mode)
{
    mParam = param;
    // Has to follow the storing of the parameters, since the camera offset comes from them.
    updateAngle();
    if (!initCamera())
        return;
    mFrame.release();
    mCamera.read(mFrame);
    if (mFrame.empty()) {
        report(QStringLiteral("Error: Camera accessed not successfully!"), __LINE__,
               QStringLiteral("slotCaptureSimpleImage | Camera accessed not successfully!"));
        mCamera.release();
        return;
    }
    const QImage image = matToImage(mFrame);
    emit signalImageCaptured(image);
    // The picture is encoded as PNG in memory; the buffer writes straight into this byte array.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Device "2" at angle 90 goes to the zip as "2-90.png". The upload uses the configured file
    // name and is left out when there is none; other modes have only shown the picture.
    if (mode == 0)
        emit signalAddToZip(png, QStringLiteral("%1-%2.png").arg(mParam.deviceId).arg(mAngle));
    else if (mode == 1 && !mParam.fileName.isEmpty())
        emit signalImageCaptured(png, mParam.fileName);
    emit signalTaskCompleted(mParam.deviceId);
    if (mCamera.isOpened())
        mCamera.release();
}

// Both output pointers must be valid. An empty name succeeds with an empty path, meaning no file;
// a refusal leaves the path empty and puts the reason into error.
bool MediaHandleWorker::resolveVideoPath(const QString &folder, const QString &name, QString *resolved, QString *error)
{
    resolved->clear();
    if (name.isEmpty())
        return true;
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(name));
    // Judged by the text alone, before the disk is touched. Any ".." in the name refuses it, so
    // "a..b.avi" is turned away as well.
    if (QDir::isAbsolutePath(name) || cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../"))
        || name.contains(QLatin1String(".."))) {
        *error = QStringLiteral("Video file %1 is outside the video folder %2; refused.").arg(name, folder);
        return false;
    }
    // The canonical path has its links resolved and is empty for a folder that does not exist.
    // Both sides of the comparison below must be in this form.
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty()) {
        *error = QStringLiteral("Video folder %1 does not exist; %2 refused.").arg(folder, name);
        return false;
    }
    const QString path = QDir(base).filePath(cleaned);
    const QFileInfo info(path);
    // An existing file (or a link) must end inside the folder; a new file's folder must.
    const QString real = info.exists() || info.isSymLink() ? info.canonicalFilePath()
                                                           : QFileInfo(info.absolutePath()).canonicalFilePath();
    // The added "/" keeps a neighbour with the same beginning out: "/videos2/a.avi" starts with
    // "/videos" but not with "/videos/". A new file whose folder does not exist has an empty real
    // path and is refused.
    if (real.isEmpty() || !(real == base || real.startsWith(base + QLatin1Char('/')))) {
        *error = QStringLiteral("Video file %1 is outside the video folder %2; refused.").arg(name, folder);
        return false;
    }
    *resolved = path;
    return true;
}

// After a refusal the playback path is the one that came with the parameters. The change is made
// in the worker's own copy, which the next slot that stores parameters replaces.
void MediaHandleWorker::slotSetPlaybackFileName(QString fileName, const MediaHandleWorkerParam &param)
{
    mParam = param;
    QString resolved;
    QString error;
    if (!resolveVideoPath(mParam.videoFolder, fileName, &resolved, &error)) {
        emitLog(ERROR, kSourceFile, __LINE__, QStringLiteral("slotSetPlaybackFileName | ") + error);
        return;
    }
    mParam.videoPlaybackFilePath = resolved;
}

void MediaHandleWorker::slotSetVideoFileName(QString fileName, const MediaHandleWorkerParam &param)
{
    mParam = param;
    QString resolved;
    QString error;
    if (!resolveVideoPath(mParam.videoFolder, fileName, &resolved, &error)) {
        emitLog(ERROR, kSourceFile, __LINE__, QStringLiteral("slotSetVideoFileName | ") + error);
        return;
    }
    mParam.videoCaptureFilePath = resolved;
}

void MediaHandleWorker::slotCurrentPosition(int position)
{
    mCurrentPosition = position;
    updateAngle();
}

// Must run in the worker's thread, to which the timers belong. They are stopped before the
// captures are released, and each step checks its own state, so a call with nothing open does
// nothing.
void MediaHandleWorker::slotCloseAll()
{
    stopTimer(mLiveTimer);
    stopTimer(mBenchmarkTimer);
    stopTimer(mPlaybackTimer);
    if (mWriter.isOpened())
        mWriter.release();
    if (mPlaybackCapture.isOpened())
        mPlaybackCapture.release();
    if (mFreezeCapture.isOpened())
        mFreezeCapture.release();
    if (mCamera.isOpened())
        mCamera.release();
}
