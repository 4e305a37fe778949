/*
 * Stands between a screen and the StereoCameraWorker of one device. The element's attributes and
 * the camera file folder are gathered in applyXMLAttributes and handed over when finishElement
 * requests the worker, so that order must be kept. Captures, calibrations and the camera choice
 * are forwarded to the worker by slot name. In return, depth maps and uploads are passed on,
 * pictures for the ZIP also feed a preview of four parts, and calibration results are written to
 * the camera file folder.
 */
#include "stereocamera.h"

#include "gadrelobjectinterface.h"
#include "gadreltypes.h"
#include "objectsettings.h"
#include "stereocameraworker.h"
#include "zavxml.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>

#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const char kSourceFile[] = "stereocamera";

// Each name serves both as the XML attribute and as the key in mParameters; deviceID among them is
// what deviceId() returns.
const char *const kAttributes[] = {"deviceName", "deviceID", "xSolution", "ySolution", "cam1", "cam2",
                                   "cam3", "offsetCam1", "offsetCam2", "offsetCam3", "framesPerPosition"};

// A copy of an OpenCV image as a QImage; images that are not 8-bit are scaled to 0..255.
QImage toQImage(const cv::Mat &image)
{
    if (image.empty())
        return QImage();
    // A cv::Mat copy shares its pixels. normalize changes the type and so writes into new memory,
    // which leaves the caller's image untouched. With values from 500 to 1500, 500 becomes 0, 700
    // becomes 51 and 1500 becomes 255.
    cv::Mat bytes = image;
    if (image.depth() != CV_8U)
        cv::normalize(image, bytes, 0, 255, cv::NORM_MINMAX, CV_8U);
    switch (bytes.channels()) {
    case 1:
        // This QImage constructor only borrows the bytes, so copy() is needed before the local
        // matrix goes out of scope. The step is passed because matrix rows may be padded.
        return QImage(bytes.data, bytes.cols, bytes.rows, int(bytes.step), QImage::Format_Grayscale8).copy();
    case 3:
        // OpenCV keeps colours as blue, green, red, while RGB888 expects red first.
        return QImage(bytes.data, bytes.cols, bytes.rows, int(bytes.step), QImage::Format_RGB888).rgbSwapped();
    case 4:
        return QImage(bytes.data, bytes.cols, bytes.rows, int(bytes.step), QImage::Format_ARGB32).copy();
    default:
        return QImage();
    }
}

} // namespace

StereoCamera::StereoCamera(QWidget *parent) : AbstractGadrelObject(parent)
{
    GadrelInternal::registerStereoMetaTypes();
}

StereoCamera::~StereoCamera()
{
    GadrelObjectInterface::releaseDeviceWorker(deviceId());
    // The window is created without a parent that would delete it, so it has to go together with
    // the element.
    delete mImageWindow.data();
}

QString StereoCamera::deviceId() const
{
    return mParameters.value(QStringLiteral("deviceID")).toString();
}

QWidget *StereoCamera::imageWindow() const
{
    return mImageWindow;
}

void StereoCamera::log(int level, int line, const QString &text)
{
    gadrelLog(level, kSourceFile, line, text);
}

void StereoCamera::applyXMLAttributes(const QString &, const QXmlAttributes &attributes, ObjectSettings *settings,
                                      const QString &sessionId)
{
    interpretXMLAttributes(attributes, settings, sessionId);
    QString value;
    for (const char *name : kAttributes) {
        // Cleared for every name, so that an absent attribute is stored as empty text and not with
        // the value of the one before it.
        value.clear();
        ZAVXml::getAttribute(QLatin1String(name), attributes, value);
        mParameters.insert(QLatin1String(name), value);
    }
    // The camera library's TCP port (for the vendor's tools) opens only when the screen asks
    // for it with openTcpPort="1" or "true"; it has no peer check of its own.
    bool openTcpPort = false;
    if (ZAVXml::getAttribute(QStringLiteral("openTcpPort"), attributes, openTcpPort))
        mParameters.insert(QStringLiteral("openTcpPort"), openTcpPort);

    // Camera files are read by captures and written by calibrations: a folder of the profile,
    // since the application folder is not writable once installed.
    mCameraFilePath.clear();
    // The folder is chosen in three steps: StereoCameraFilePath as it stands, else "JSON" below
    // ProfilePath, else "JSON" below the working directory. A ProfilePath of "C:/Profile" gives
    // "C:/Profile/JSON". Settings or global parameters that are null lead to the last step.
    if (settings && settings->getGlobalParams()) {
        const QHash<QString, QVariant> *global = settings->getGlobalParams();
        mCameraFilePath = global->value(QStringLiteral("StereoCameraFilePath")).toString();
        const QString profile = global->value(QStringLiteral("ProfilePath")).toString();
        if (mCameraFilePath.isEmpty() && !profile.isEmpty())
            mCameraFilePath = QDir(profile).filePath(QStringLiteral("JSON"));
    }
    if (mCameraFilePath.isEmpty())
        mCameraFilePath = QDir::current().filePath(QStringLiteral("JSON"));
}

void StereoCamera::finishElement(const QString &nodeName, ObjectSettings *, const QString &)
{
    mElementName = nodeName;
    connectWorker();
}

void StereoCamera::connectWorker()
{
    // The folder is added to a copy, so mParameters keeps just what the attributes gave. The
    // worker has to get the same folder that slotCalibrateResultFile writes to.
    QVariantHash workerParameters = mParameters;
    workerParameters.insert(QStringLiteral("cameraFilePath"), mCameraFilePath);
    mWorker = GadrelObjectInterface::requestDeviceWorker(mElementName, deviceId(), this, workerParameters);
    if (!mWorker)
        return;
    auto *worker = qobject_cast<StereoCameraWorker *>(mWorker.data());
    if (!worker)
        return;
    // A direct connection runs the slot in the thread that emits the signal, not necessarily the
    // GUI thread. slotRenderedDepthMapFound may therefore touch no widget or unguarded member; it
    // does nothing but emit the signal again.
    connect(worker, &StereoCameraWorker::signalRenderedDepthMapFound, this, &StereoCamera::slotRenderedDepthMapFound,
            Qt::DirectConnection);
    connect(worker, &StereoCameraWorker::signalUpload, this, &StereoCamera::slotUpload, Qt::QueuedConnection);
    // With the default connection type this slot runs in the element's thread, and queued calls
    // arrive in the order they were emitted. The preview relies on both, since it is put together
    // in mPreview over several calls.
    connect(worker, &StereoCameraWorker::signalAddToZip, this, &StereoCamera::slotAddToZip);
    connect(worker, &StereoCameraWorker::signalCalibrateResultFile, this, &StereoCamera::slotCalibrateResultFile);
    connect(worker, &StereoCameraWorker::signalUsesCamera1, this, &StereoCamera::signalUsesCamera1);
    connect(worker, &StereoCameraWorker::signalUsesCamera2, this, &StereoCamera::signalUsesCamera2);
}

void StereoCamera::cleanupObject()
{
    GadrelObjectInterface::releaseDeviceWorker(deviceId());
}

// The slot is named by text, so the compiler does not check it: renaming a worker slot means
// changing the names here too. Without a worker the call is dropped.
void StereoCamera::forward(const char *slot)
{
    if (mWorker)
        invokeWorker(mWorker, slot, Qt::AutoConnection);
}

void StereoCamera::slotProcessTask(const QString &deviceId, const QString &task)
{
    if (deviceId != this->deviceId())
        return;
    if (task == QLatin1String("stereo") || task == QLatin1String("calibrate")) {
        log(DEBUG, __LINE__, QStringLiteral("slotProcessTask | Device %1 starts processing task %2.").arg(deviceId, task));
        // Task "stereo" starts a capture, "calibrate" a calibration.
        forward(task == QLatin1String("stereo") ? "slotCaptureStereoImage" : "slotCalibrate");
        return;
    }
    log(WARNING, __LINE__, QStringLiteral("slotProcessTask | Unknow command: %1 for device: %2").arg(task, deviceId));
}

void StereoCamera::slotStopProcessing(const QString &)
{
    forward("slotStopProcessing");
}

void StereoCamera::slotTaskCompleted(const QString &)
{
    // The text that came with the completion is ignored; the element reports its own device ID,
    // the same one slotProcessTask compares with.
    emit signalTaskCompleted(deviceId());
}

void StereoCamera::slotCaptureStereoImage(QString deviceId)
{
    if (deviceId != this->deviceId()) {
        log(WARNING, __LINE__, QStringLiteral("slotCaptureStereoImage | Device not found: %1").arg(deviceId));
        return;
    }
    log(DEBUG, __LINE__,
        QStringLiteral("slotCaptureStereoImage | Invoke method slotCaptureStereoImage on workerthread for device: %1")
            .arg(deviceId));
    forward("slotCaptureStereoImage");
}

void StereoCamera::slotCalibrateStereoCamera(QString deviceId)
{
    if (deviceId != this->deviceId()) {
        log(WARNING, __LINE__, QStringLiteral("slotCalibrateStereoCamera | Device not found: %1").arg(deviceId));
        return;
    }
    log(DEBUG, __LINE__,
        QStringLiteral("slotCalibrateStereoCamera | Invoke method slotCalibrate on workerthread for device: %1").arg(deviceId));
    forward("slotCalibrate");
}

void StereoCamera::slotCurrentPosition(int position)
{
    if (mWorker)
        invokeWorker(mWorker, "slotCurrentPosition", Qt::AutoConnection, Q_ARG(int, position));
}

void StereoCamera::slotUseCamera1()
{
    forward("slotUseCamera1");
}

void StereoCamera::slotUseCamera2()
{
    forward("slotUseCamera2");
}

void StereoCamera::slotCheckUsedCamera()
{
    forward("slotCheckUsedCamera");
}

void StereoCamera::slotRenderedDepthMapFound(FloatVector values, QString serial, int position, int frame)
{
    emit signalRenderedDepthMapFound(values, serial, position, frame);
}

void StereoCamera::slotUpload(QByteArray data, QString fileName)
{
    emit signalUpload(data, fileName);
}

void StereoCamera::slotShowImage(OpenCvMat image)
{
    // A plain window that returns at once: waiting for a key here would stop the GUI thread.
    if (!mImageWindow) {
        // Made on first use and kept for later images; once the user closes it, the window deletes
        // itself and the next image makes a new one.
        mImageWindow = new QLabel;
        mImageWindow->setAttribute(Qt::WA_DeleteOnClose);
        mImageWindow->setWindowTitle(QStringLiteral("Bild"));
    }
    mImageWindow->setPixmap(QPixmap::fromImage(toQImage(image)));
    mImageWindow->adjustSize();
    mImageWindow->show();
}

void StereoCamera::slotAddToZip(QByteArray data, QString fileName)
{
    // Only pictures with index 0 count for the preview: "raw-left-0.png" matches, "raw-left-1.png"
    // does not.
    static const char *const relevant[] = {"raw-right-0", "rectified-right-0", "raw-left-0", "rectified-left-0"};
    bool forPreview = false;
    for (const char *part : relevant) {
        if (fileName.contains(QLatin1String(part))) {
            forPreview = true;
            break;
        }
    }
    if (forPreview) {
        log(DEBUG, __LINE__, QStringLiteral("slotAddToZip | Preview Image is generated, %1").arg(fileName));
        generatePreviewImage(data, fileName);
    } else {
        log(DEBUG, __LINE__, QStringLiteral("slotAddToZip | File irrelevant for preview, preview steps skipped: %1").arg(fileName));
    }
    // The file goes on to the ZIP unchanged, whether or not it was used for the preview.
    emit signalAddToZip(data, fileName);
}

// Builds one picture of two by two cells over four calls, raw pictures on top and rectified ones
// below, left and right as named. Raw left must come first because it creates the canvas, and
// rectified right last because it sends the result and clears it. Raw left of 640x480 makes a
// canvas of 1280x960, with raw right at (640, 0), rectified left at (0, 480) and rectified right
// at (640, 480).
void StereoCamera::generatePreviewImage(const QByteArray &data, const QString &fileName)
{
    enum Cell { RawLeft, RawRight, RectifiedLeft, RectifiedRight, None };
    // Must stay in the order of the Cell values, because the index found is cast to a Cell.
    static const char *const parts[] = {"raw-left-0", "raw-right-0", "rectified-left-0", "rectified-right-0"};
    Cell cell = None;
    for (int i = 0; i < 4; ++i) {
        if (fileName.contains(QLatin1String(parts[i]))) {
            cell = Cell(i);
            break;
        }
    }
    if (cell == None)
        return;

    const QImage image = QImage::fromData(data, "PNG");
    // Draws nothing while there is no canvas, so a raw right picture that arrives before raw left
    // is left out.
    const auto draw = [this](const QPoint &at, const QImage &picture) {
        if (mPreview.isNull())
            return;
        QPainter painter(&mPreview);
        painter.drawImage(at, picture);
    };
    switch (cell) {
    case RawLeft:
        if (image.isNull()) {
            log(DEBUG, __LINE__, QStringLiteral("generatePreviewImage | Stereo preview left 1 is NULL!"));
            return;
        }
        // A new raw left picture replaces any unfinished preview. The transparent fill keeps the
        // cell of a missing picture clear instead of showing uninitialised pixels.
        mPreview = QImage(image.width() * 2, image.height() * 2, QImage::Format_ARGB32_Premultiplied);
        mPreview.fill(Qt::transparent);
        draw(QPoint(0, 0), image);
        return;
    case RawRight:
        if (image.isNull()) {
            log(DEBUG, __LINE__, QStringLiteral("generatePreviewImage | Stereo preview right 1 is NULL!"));
            return;
        }
        // Drawn without scaling, so it fills its cell exactly only when it is as large as the raw
        // left picture.
        draw(QPoint(mPreview.width() / 2, 0), image);
        return;
    case RectifiedLeft:
        if (image.isNull()) {
            log(DEBUG, __LINE__, QStringLiteral("generatePreviewImage | Stereo preview left 2 is NULL!"));
            return;
        }
        // Rectified pictures may have another size: one of 1280x960 is scaled to 640x480 for a
        // canvas 1280 wide. The height follows from the picture's own proportions.
        if (!mPreview.isNull())
            draw(QPoint(0, mPreview.height() / 2), image.scaledToWidth(mPreview.width() / 2, Qt::FastTransformation));
        return;
    case RectifiedRight: {
        if (image.isNull()) {
            log(DEBUG, __LINE__, QStringLiteral("generatePreviewImage | Stereo preview right 2 is NULL!"));
            // No preview is sent in this case; the canvas is dropped so that its parts do not mix
            // with those of the next capture.
            mPreview = QImage();
            return;
        }
        if (!mPreview.isNull())
            draw(QPoint(mPreview.width() / 2, mPreview.height() / 2),
                 image.scaledToWidth(mPreview.width() / 2, Qt::FastTransformation));
        // The picture is handed over, not copied: the element lets go of it right after.
        const QImage preview = std::exchange(mPreview, QImage());
        // The signal is also sent when no raw left picture made a canvas, and then carries a null
        // image, so receivers have to expect one.
        emit signalStereoPreview(preview);
        return;
    }
    case None:
        return;
    }
}

void StereoCamera::slotCalibrateResultFile(QByteArray data, QString fileName)
{
    log(DEBUG, __LINE__, QStringLiteral("slotCalibrateResultFile | trying to save %1").arg(fileName));
    // The worker names the file with a folder of its own; it is saved under its bare name in the
    // camera file folder, where the captures of the same position read it.
    const QString bareName = QFileInfo(fileName).fileName();
    QDir folder(mCameraFilePath);
    // A name such as "calib/pos1.json" has become "pos1.json" by now. mkpath(".") creates the
    // folder itself with any missing parents and also succeeds when it already exists.
    if (!GadrelInternal::isBareFileName(bareName) || !folder.mkpath(QStringLiteral("."))) {
        log(ERROR, __LINE__,
            QStringLiteral("slotCalibrateResultFile | failed to save %1 in path %2").arg(fileName, mCameraFilePath));
        return;
    }
    QSaveFile file(folder.filePath(bareName));
    // QSaveFile writes to a temporary file and puts it in place only on commit(). The chain stops
    // at the first failure, so after a short write commit() is not reached and an earlier
    // calibration file of that name stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        log(ERROR, __LINE__,
            QStringLiteral("slotCalibrateResultFile | failed to save %1 in path %2: %3")
                .arg(fileName, mCameraFilePath, file.errorString()));
        return;
    }
    log(DEBUG, __LINE__,
        QStringLiteral("slotCalibrateResultFile | file %1 saved in path %2").arg(bareName, mCameraFilePath));
}

QT_WARNING_POP
