/*
 * Takes one picture per request through the uEye interface and emits it twice, as PNG bytes and as
 * a QImage. slotCaptureSimpleImage opens the camera, lets takePicture set it up and expose, and
 * closes it again, so no camera stays open between requests. A failed step is logged and skips the
 * rest of the picture, but the completion signal follows in either case with the text the caller
 * gave.
 */
#include "simplecameraworker.h"

#include "logmodule.h"
#include "ueyeapi.h"

#include <QBuffer>

#include <mutex>

namespace {

const char kSourceFile[] = "simplecameraworker";

} // namespace

SimpleCameraWorker::SimpleCameraWorker(QObject *parent) : DeviceWorker(parent)
{
    static std::once_flag once;
    std::call_once(once, [] { qRegisterMetaType<SimpleCameraWorkerParam>("SimpleCameraWorkerParam"); });
}

SimpleCameraWorker::~SimpleCameraWorker() = default;

void SimpleCameraWorker::log(int level, int line, const QString &text)
{
    emitLog(level, kSourceFile, line, text);
}

// Nothing to stop: a capture runs from start to end inside one slot call and leaves no timer or
// open camera behind.
void SimpleCameraWorker::slotStopProcessing() {}

void SimpleCameraWorker::slotCaptureSimpleImage(const SimpleCameraWorkerParam &param, QString completion)
{
    mParam = param;
    UEyeApi *camera = UEyeApi::instance();
    // The handle goes in as the configured camera ID and is passed by address, so initCamera can
    // replace it; the later calls must use this variable and not mParam.cameraId.
    int handle = mParam.cameraId;
    if (camera->initCamera(&handle, nullptr) != UEyeApi::Success) {
        log(ERROR, __LINE__, QStringLiteral("slotCaptureSimpleImage | Error InitCamera, taking Picture failed."));
    } else {
        // The result is not needed here, since takePicture logs its own failures. It may return
        // early at several points, which is why closing the camera is left to this caller.
        takePicture(handle);
        camera->exitCamera(handle);
    }
    emit signalTaskCompleted(completion);
}

bool SimpleCameraWorker::takePicture(int handle)
{
    UEyeApi *camera = UEyeApi::instance();
    // The stored set is loaded first, so that the colour mode and mirroring set below take effect
    // over what it contains.
    if (mParam.loadSettingsFromEeprom && camera->loadParameterSetFromEeprom(handle) != UEyeApi::Success) {
        log(ERROR, __LINE__, QStringLiteral("slotCaptureSimpleImage | Error ParameterSet EEPROM, taking Picture failed."));
        return false;
    }
    // The mode must fit the 32 bits per pixel allocated below and the byte order the QImage
    // assumes; one line is 1280 * 4 = 5120 bytes.
    if (camera->setColorMode(handle, 0) != UEyeApi::Success) {
        log(ERROR, __LINE__, QStringLiteral("slotCaptureSimpleImage | Error SetColor, taking Picture failed."));
        return false;
    }
    char *memory = nullptr;
    int memoryId = 0;
    // A picture from memory that was not made or not activated would be of undefined content.
    if (camera->allocImageMemory(handle, ImageWidth, ImageHeight, 32, &memory, &memoryId) != UEyeApi::Success
        || !memory) {
        log(ERROR, __LINE__, QStringLiteral("slotCaptureSimpleImage | Error AllocImageMem, taking Picture failed."));
        return false;
    }
    // From here on the image memory exists, so a failure no longer returns at once but runs down
    // to freeImageMemory.
    bool taken = false;
    if (camera->setImageMemory(handle, memory, memoryId) != UEyeApi::Success) {
        log(ERROR, __LINE__, QStringLiteral("slotCaptureSimpleImage | Error SetImageMem, taking Picture failed."));
    } else {
        // Both effects are switched off before the wanted ones are set, so mirroring from a loaded
        // parameter set does not remain. mirrorMode is a bit mask: 1 mirrors up-down, 2
        // left-right, 3 both, 0 neither.
        camera->setRasterEffect(handle, UEyeApi::MirrorUpDown, 0, 0);
        camera->setRasterEffect(handle, UEyeApi::MirrorLeftRight, 0, 0);
        if (mParam.mirrorMode & 1)
            camera->setRasterEffect(handle, UEyeApi::MirrorUpDown, 1, 0);
        if (mParam.mirrorMode & 2)
            camera->setRasterEffect(handle, UEyeApi::MirrorLeftRight, 1, 0);
        if (camera->freezeVideo(handle, 1) != UEyeApi::Success) {
            log(ERROR, __LINE__, QStringLiteral("slotCaptureSimpleImage | Error Freeze Video, taking Picture failed."));
        } else {
            // Blue, green, red and an unused byte per pixel: RGB32 reads the same bytes on a
            // little-endian machine; the copy owns its pixels once the memory is freed.
            QImage picture = QImage(reinterpret_cast<const uchar *>(memory), ImageWidth, ImageHeight, ImageWidth * 4,
                                    QImage::Format_RGB32)
                                 .copy();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            log(DEBUG, __LINE__, QStringLiteral("slotCaptureSimpleImage | Successfully taken Picture. Signal upload."));
            emit signalUpload(png, mParam.fileName);
            log(DEBUG, __LINE__, QStringLiteral("slotCaptureSimpleImage | Successfully taken Picture. Signal show image."));
            emit signalShowImage(picture);
            taken = true;
        }
    }
    camera->freeImageMemory(handle, memory, memoryId);
    return taken;
}
