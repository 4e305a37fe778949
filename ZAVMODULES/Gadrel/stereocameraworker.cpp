/*
 * Drives one stereo camera through the NxLib item tree: commands are written below "Execute",
 * awaited there and their results read back. slotInitializeThread has to run first, as it opens
 * the cameras and sets the path under which the other methods look them up. A capture sends depth
 * maps, images and descriptive JSON out as signals, while a calibration collects views of a plate
 * and emits the resulting link. Both hold mBusy while they run, and the slots that change position
 * or camera are refused meanwhile. Calibration keeps processing events while it collects patterns,
 * so a stop request can reach it there.
 */
#include "stereocameraworker.h"

#include "gadreltypes.h"
#include "logtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

namespace {

const char kSourceFile[] = "stereocameraworker";
// The two operation names serve both as the name given to refusedWhileBusy and as the prefix of
// the error lines, so a log can be searched by slot.
const char kCapture[] = "slotCaptureStereoImage";
const char kCalibrate[] = "slotCalibrate";
constexpr int kTcpPort = 24001;
constexpr int kCollectionPasses = 10;
// At least 5 of the 10 collection passes must yield a pattern. A minimum above kCollectionPasses
// would end each calibration before a pose is computed.
constexpr int kMinPatterns = 5;
constexpr int kFirstCaptureTimeout = 1000;
constexpr int kPollMs = 10;

// Shared by all workers of the process, not kept per camera: the first calibration switches the
// lights of each stereo camera and sets it, and later calibrations leave the lights as they are
// until setLightsInitialised(false) is called.
bool gLightsInitialised = false;

// Ends a calibration whose stop was asked for while it waited.
struct StopRequested
{
};

// Marks the worker busy for the life of one capture or calibration.
class BusyScope
{
public:
    // The flag is held by reference and must outlive the scope. The destructor clears it on a
    // return as well as on an exception, so a failed capture can't leave the worker refusing
    // requests.
    explicit BusyScope(bool &busy) : mBusy(busy) { mBusy = true; }
    ~BusyScope() { mBusy = false; }
    // A copy would clear the flag at its own end while the first scope is still running.
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &mBusy;
};

// Builds the text of a one-element JSON array, for example ["1234"] for the serial 1234, which is
// the form the "Cameras" parameter takes in the Open and RenderDepthMap commands.
QString jsonArrayOf(const QString &serial)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{serial}).toJson(QJsonDocument::Compact));
}

} // namespace

// mParameters has to be filled before the body runs, since setUsedCamera reads the serial and the
// offset from it. The camera signal emitted here comes before an outside receiver can connect;
// slotCheckUsedCamera repeats it on request.
StereoCameraWorker::StereoCameraWorker(const QVariantHash &parameters, QObject *parent)
    : DeviceWorker(parent), mApi(NxLibApi::instance()), mParameters(parameters),
      mLogTimeName(QStringLiteral("lumtar"))
{
    GadrelInternal::registerStereoMetaTypes();
    setUsedCamera(2);
    // The camera files live in a folder the element names (below the profile); without one, the
    // "JSON" folder of the current directory.
    mConfigPath = mParameters.value(QStringLiteral("cameraFilePath")).toString();
    // The trailing slash matters because file names are appended to mConfigPath directly:
    // "/data/JSON" becomes "/data/JSON/", and later "/data/JSON/1234-parameters.json".
    if (mConfigPath.isEmpty())
        mConfigPath = QDir::currentPath() + QStringLiteral("/JSON/");
    else if (!mConfigPath.endsWith(QLatin1Char('/')))
        mConfigPath += QLatin1Char('/');
    log(INFO, __LINE__,
        QStringLiteral("StereoCameraWorker | StereoCameraWorker started with path to config: %1").arg(mConfigPath));
}

StereoCameraWorker::~StereoCameraWorker() = default;

// The table is built once, on first use. Codes without an entry, such as 4 or 5, give the general
// text instead of an empty one.
QString StereoCameraWorker::returnCodeName(int code)
{
    static const QHash<int, QString> names{
        {0, QStringLiteral("NxLibOperationSucceeded")},
        {1, QStringLiteral("NxLibCannotCreateItem")},
        {2, QStringLiteral("NxLibCouldNotInterpretJsonText")},
        {3, QStringLiteral("NxLibItemInexistent")},
        {6, QStringLiteral("NxLibCouldNotOpenPort")},
        {7, QStringLiteral("NxLibInternalError")},
        {8, QStringLiteral("NxLibTimeout")},
        {9, QStringLiteral("NxLibNotConnected")},
        {12, QStringLiteral("NxLibCouldNotLockTree")},
        {13, QStringLiteral("NxLibItemTypeNotCompatible")},
        {15, QStringLiteral("NxLibBufferTooSmall")},
        {16, QStringLiteral("NxLibBufferNotDivisibleByElementSize")},
        {17, QStringLiteral("NxLibExecutionFailed")},
        {18, QStringLiteral("NxLibDebugMessageOverflow")},
    };
    return names.value(code, QStringLiteral("NxLib unknown error"));
}

bool StereoCameraWorker::lightsInitialised()
{
    return gLightsInitialised;
}

// Passing false makes the next calibration set front light and projector again on all stereo
// cameras.
void StereoCameraWorker::setLightsInitialised(bool initialised)
{
    gLightsInitialised = initialised;
}

void StereoCameraWorker::log(int level, int line, const QString &text)
{
    emitLog(level, kSourceFile, line, text);
}

void StereoCameraWorker::stamp(const QString &label)
{
    GetLogTime(mLogTimeName)->stamp(label);
}

// The empty path addresses the top of the tree. An item is just a path bound to the API, so
// creating one anew for each call reads nothing yet.
NxLibItem StereoCameraWorker::root() const
{
    return NxLibItem(mApi, QByteArray());
}

// --- position and camera selection ------------------------------------------------------------

void StereoCameraWorker::setUsedCamera(int number)
{
    // mUsedCamera must be set before updatePositionWithOffset, which picks the offset by that
    // number. The serial comes from "cam1" or "cam2"; if that parameter is absent the serial is
    // empty, and slotCaptureStereoImage then declines to capture.
    mUsedCamera = number;
    mCameraSerial = mParameters.value(QStringLiteral("cam%1").arg(number)).toString();
    updatePositionWithOffset();
    if (number == 1)
        emit signalUsesCamera1();
    else if (number == 2)
        emit signalUsesCamera2();
}

// Adds the offset of the selected camera and wraps at a full turn: position 300 with an offset of
// 90 gives 390 % 360 = 30. An absent offset counts as 0. The result is part of the link and image
// file names, so it has to be recomputed whenever the position or the camera changes.
void StereoCameraWorker::updatePositionWithOffset()
{
    mPositionWithOffset =
        (mCurrentPosition + mParameters.value(QStringLiteral("offsetCam%1").arg(mUsedCamera)).toInt()) % 360;
}

void StereoCameraWorker::slotCurrentPosition(int position)
{
    // A calibration processes events between polls, so this slot can be called in the middle of
    // one. Accepting the position then would store the link under a position other than the one it
    // was started for.
    if (refusedWhileBusy("slotCurrentPosition"))
        return;
    mCurrentPosition = position;
    updatePositionWithOffset();
}

void StereoCameraWorker::slotCurrentArtNr(QString artNr)
{
    mCurrentArtNr = artNr;
}

void StereoCameraWorker::slotUseCamera1()
{
    if (!refusedWhileBusy("slotUseCamera1"))
        setUsedCamera(1);
}

void StereoCameraWorker::slotUseCamera2()
{
    if (!refusedWhileBusy("slotUseCamera2"))
        setUsedCamera(2);
}

// Repeats the signal of the current selection without changing it, so it needs no busy check and
// can be asked for during a calibration.
void StereoCameraWorker::slotCheckUsedCamera()
{
    if (mUsedCamera == 1)
        emit signalUsesCamera1();
    else if (mUsedCamera == 2)
        emit signalUsesCamera2();
}

// True means the caller must return at once. A refused request is logged and dropped, not queued,
// and no signalTaskCompleted follows for it.
bool StereoCameraWorker::refusedWhileBusy(const char *operation)
{
    if (!mBusy)
        return false;
    log(WARNING, __LINE__,
        QStringLiteral("%1 | Stereo camera %2 is busy with a calibration; request refused.")
            .arg(QLatin1String(operation), mCameraSerial));
    return true;
}

void StereoCameraWorker::slotStopProcessing()
{
    // A running calibration ends after its current poll; nothing else of this worker runs long
    // enough to be stopped.
    if (mBusy)
        mStopRequested = true;
}

// --- opening ------------------------------------------------------------------------------------

QString StereoCameraWorker::executeState() const
{
    // This text is read while another error is being reported, from inside catch blocks. A second
    // library error must not escape from there, so it turns into an empty state.
    try {
        return root()["Execute"].asJson(true, 18, false);
    } catch (const NxLibException &) {
        return QString();
    }
}

// Reads the execution state at the moment of the call, so it has to be used before a further
// command overwrites "Execute".
QString StereoCameraWorker::exceptionText(const NxLibException &exception) const
{
    return QStringLiteral("An nxLib error occurred on item\n") + QString::fromLatin1(exception.itemPath())
        + QStringLiteral(":\n") + exception.errorText() + QStringLiteral("\n\nCurrent execution state:\n")
        + mCameraSerial + QStringLiteral(" says:\n") + executeState();
}

// Starts the library, then opens each stereo camera it lists and loads its parameter file. Must
// run before a capture or calibration. Errors end in the log and not in a signal, so the caller
// can't tell from here whether a camera was opened.
void StereoCameraWorker::slotInitializeThread()
{
    try {
        int result = 0;
        mApi->initialize(&result, true);
        if (result != NxLib::OperationSucceeded)
            throw NxLibException(QByteArray(), result, mApi->translateReturnCode(result));
        // The library's own port has no peer check: it is opened only when the element asks.
        if (mParameters.value(QStringLiteral("openTcpPort")).toBool()) {
            mApi->openTcpPort(&result, kTcpPort, nullptr);
            if (result != NxLib::OperationSucceeded)
                throw NxLibException(QByteArray(), result, mApi->translateReturnCode(result));
        }
        // Set only once the library has started. getCameraBySerial, setLight and calibrate all
        // search below this path.
        mCamerasItem = QByteArrayLiteral("/Cameras/BySerialNo");
        const NxLibItem cameras(mApi, mCamerasItem);
        for (int i = 0; i < cameras.count(); ++i) {
            // The type is checked before its text is read, as an entry may hold no string there.
            // Entries that aren't stereo cameras are passed over.
            const NxLibItem type = cameras[i]["Type"];
            if (!type.isString() || type.asString() != QLatin1String("Stereo"))
                continue;
            const QString serial = cameras[i]["SerialNumber"].asString();
            // runCommand is used directly, not executeCommand, because the code decides here: a
            // camera that can't be opened is logged and skipped, and the next ones are still
            // tried.
            const int code = runCommand(QStringLiteral("Open"), [&serial](const NxLibItem &parameters) {
                parameters["Cameras"].setJson(jsonArrayOf(serial), true);
                parameters["LoadCalibration"].set(true);
            });
            if (code != NxLib::OperationSucceeded) {
                log(INFO, __LINE__, QStringLiteral("slotInitializeThread | RetCode: %1 (%2)").arg(code).arg(serial));
                continue;
            }
            // The parameters go to the camera after Open succeeded. Without a file the camera
            // keeps the parameters it already has.
            loadParameterNode(getCameraBySerial(serial), mConfigPath + serial + QStringLiteral("-parameters.json"));
        }
    } catch (const NxLibException &exception) {
        log(ERROR, __LINE__, QStringLiteral("%1 | %2").arg(QStringLiteral("slotInitializeThread"), exceptionText(exception)));
    } catch (...) {
        log(ERROR, __LINE__, QStringLiteral("%1 | Something went wrong!").arg(QStringLiteral("slotInitializeThread")));
    }
}

// --- library helpers ----------------------------------------------------------------------------

NxLibItem StereoCameraWorker::getCameraBySerial(const QString &serial)
{
    // Searches the list by the "SerialNumber" value and not by building a path from the serial.
    // The first match wins.
    const NxLibItem cameras(mApi, mCamerasItem);
    for (int i = 0; i < cameras.count(); ++i) {
        const NxLibItem number = cameras[i]["SerialNumber"];
        if (number.isString() && number.asString() == serial)
            return cameras[i];
    }
    log(ERROR, __LINE__, QStringLiteral("getCameraBySerial() | No Stereocamera found with ID: %1").arg(serial));
    return NxLibItem(mApi, QByteArray());
}

// The file's JSON is written to the "Parameters" node. A file that can't be opened leaves the node
// untouched and is only logged, so opening the remaining cameras goes on.
void StereoCameraWorker::loadParameterNode(const NxLibItem &camera, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        log(ERROR, __LINE__, QStringLiteral("loadParameterNode | Can't open file %1!").arg(fileName));
        return;
    }
    const QString json = QString::fromUtf8(file.readAll());
    camera["Parameters"].setJson(json, true);
}

// Places the link stored for one position into the camera's "Link" node. If the file can't be
// opened, the link already in the tree stays in force and the capture continues with it.
void StereoCameraWorker::loadLinkNode(const NxLibItem &camera, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        log(ERROR, __LINE__, QStringLiteral("loadLinkNode | Can't open file %1.").arg(fileName));
        return;
    }
    const QString json = QString::fromUtf8(file.readAll());
    if (json.isEmpty())
        log(ERROR, __LINE__, QStringLiteral("loadLinkNode | JSON in file %1 is empty.").arg(fileName));
    camera["Link"].setJson(json, true);
}

// Runs one command in fixed steps: write the parameters, write the command name, wait until that
// node turns null, then look for an error in the result. Library errors come back as a code, with
// details in failure if given. StopRequested is no NxLibException and passes through to
// slotCalibrate.
int StereoCameraWorker::runCommand(const QString &command, const Parameters &parameters, bool processEventsWhileWaiting,
                                   NxLibException *failure)
{
    const NxLibItem execute = root()["Execute"];
    try {
        // Only the parameters named with the command: those of an earlier command are dropped.
        execute["Parameters"].setJson(QStringLiteral("{}"), false);
        if (parameters)
            parameters(execute["Parameters"]);
        // Writing the name starts the command, so the parameters have to be complete by this line.
        execute["Command"].set(command);
        // The first way handles events and stop requests between polls; the second blocks the
        // thread until the command is done.
        if (processEventsWhileWaiting) {
            waitWithEvents(execute["Command"]);
        } else {
            int result = 0;
            mApi->waitForType(&result, execute["Command"].path(), NxLib::TypeNull, true);
            if (result != NxLib::OperationSucceeded)
                throw NxLibException(execute["Command"].path(), result, mApi->translateReturnCode(result));
        }
        // A null command node only says that the command has finished. Whether it worked shows in
        // "ErrorSymbol", which has to be read before the next command replaces the result.
        const NxLibItem errorSymbol = execute["Result"]["ErrorSymbol"];
        if (errorSymbol.exists()) {
            const NxLibItem errorText = execute["Result"]["ErrorText"];
            throw NxLibException(errorSymbol.path(), NxLib::ExecutionFailed,
                                 errorSymbol.asString()
                                     + (errorText.isString() ? QStringLiteral(": ") + errorText.asString() : QString()));
        }
    } catch (const NxLibException &exception) {
        if (failure)
            *failure = exception;
        // An exception carrying code 0 is mapped to ExecutionFailed, since 0 would read as success
        // to the caller.
        return exception.errorCode() ? exception.errorCode() : NxLib::ExecutionFailed;
    }
    return NxLib::OperationSucceeded;
}

// Wraps runCommand with logging and reduces the outcome to true or false. A failed command doesn't
// throw, so a caller that ignores the result goes on to its next step.
bool StereoCameraWorker::executeCommand(const QString &caller, const QString &command, const Parameters &parameters,
                                        bool processEventsWhileWaiting)
{
    log(DEBUG, __LINE__, QStringLiteral("%1 | Try to execute nxLib command: %2").arg(caller, command));
    // An empty placeholder that runCommand overwrites on failure; it is read only in that case.
    NxLibException failure(QByteArray(), 0, QString());
    if (runCommand(command, parameters, processEventsWhileWaiting, &failure) == NxLib::OperationSucceeded)
        return true;
    log(ERROR, __LINE__,
        QStringLiteral("%1 | An nxLib error occurred command: %2 item: %3: %4 Current execution state: %5")
            .arg(caller, command, QString::fromLatin1(failure.itemPath()), failure.errorText(), executeState()));
    return false;
}

// Polls every 10 ms and lets this thread's slots run in between, which is how slotStopProcessing
// gets through. Use it only below slotCalibrate: that is where StopRequested is caught by type,
// while slotCaptureStereoImage would log it as an unknown error.
void StereoCameraWorker::waitWithEvents(const NxLibItem &command)
{
    while (command.type() != NxLib::TypeNull) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (mStopRequested)
            throw StopRequested();
        QThread::msleep(kPollMs);
    }
    // Picks up a stop that arrived during the last sleep, or while a command that was already
    // finished at the first check was running. Without it the next command would still be started.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (mStopRequested)
        throw StopRequested();
}

QString StereoCameraWorker::imageFolder()
{
    // Created on first use and kept until slotCaptureStereoImage resets it, so the path given to
    // SaveImage and the one submitImage reads are the same. A folder that couldn't be made is kept
    // as an invalid object: the error is logged once per capture and the current directory is used
    // instead.
    if (!mImageFolder) {
        mImageFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zav-stereo-XXXXXX"));
        if (!mImageFolder->isValid())
            log(ERROR, __LINE__,
                QStringLiteral("slotCaptureStereoImage | No folder for camera images: %1").arg(mImageFolder->errorString()));
    }
    return mImageFolder->isValid() ? mImageFolder->path() : QDir::currentPath();
}

// Takes a file the library has just saved, sends its content on and deletes it, so at most one
// image lies on disk at a time. The bytes are in memory by then, and receivers don't depend on the
// file. If it can't be opened, the signal still goes out under that name with empty data.
void StereoCameraWorker::submitImage(const QString &fileName)
{
    log(DEBUG, __LINE__, QStringLiteral("submitImage | %1").arg(fileName));
    QFile file(QDir(imageFolder()).filePath(fileName));
    QByteArray content;
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    emit signalAddToZip(content, fileName);
    file.close();
    file.remove();
}

// --- capture ------------------------------------------------------------------------------------

void StereoCameraWorker::slotCaptureStereoImage()
{
    if (refusedWhileBusy(kCapture))
        return;
    if (mCameraSerial.isEmpty()) {
        log(ERROR, __LINE__, QStringLiteral("slotCaptureStereoImage() | No CameraID given. Wrong SeasonID?"));
        return;
    }
    log(DEBUG, __LINE__, QStringLiteral("slotCaptureStereoImage() | Stereoworker tries to capture stereo image."));
    // Taken after the early returns, so a refused or impossible request never touches the flag.
    BusyScope busy(mBusy);
    // Stays false if capture() throws or gives up; in both cases the error is in the log and no
    // signalTaskCompleted is sent.
    bool completed = false;
    try {
        completed = capture();
    } catch (const NxLibException &exception) {
        log(ERROR, __LINE__, QStringLiteral("%1 | %2").arg(QLatin1String(kCapture), exceptionText(exception)));
    } catch (...) {
        log(ERROR, __LINE__, QStringLiteral("%1 | Something went wrong!").arg(QLatin1String(kCapture)));
    }
    // The images of a capture are handed on and removed one by one; their folder goes with the
    // capture, as a registered worker lives until the program ends and is never destroyed.
    mImageFolder.reset();
    if (completed)
        emit signalTaskCompleted(QString());
}

// Captures all frames of the current position. Returns false, before the first frame is taken, if
// the camera, one of its description nodes or a valid frame count is missing. Failures of single
// commands within a frame are logged and don't change the result.
bool StereoCameraWorker::capture()
{
    const QString caller = QLatin1String(kCapture);
    const QString cameras = jsonArrayOf(mCameraSerial);
    const NxLibItem camera = getCameraBySerial(mCameraSerial);
    const int type = camera.type();
    if (type == NxLib::TypeInvalid || type == NxLib::TypeNull) {
        log(ERROR, __LINE__, QStringLiteral("slotcaptureStereoImage | Camera %1 not found.").arg(mCameraSerial));
        return false;
    }
    mFirstRender = true;
    // Must come before the first frame so that the frames use the link of this position. With
    // serial 1234 and a position with offset of 30, the file is "1234-link-30.json" in the
    // configuration folder.
    loadLinkNode(camera, QStringLiteral("%1%2-link-%3.json").arg(mConfigPath, mCameraSerial).arg(mPositionWithOffset));

    struct Description
    {
        const char *item;
        const char *missing;
        const char *fileName;
    };
    // Each row gives the node, the log text for its absence and the file name in the zip. The rows
    // are sent in order, so a missing "Calibration" ends the capture after the model name has
    // already gone out.
    static const Description descriptions[] = {
        {"ModelName", "slotcaptureStereoImage | ItemModelName node from %1 not found. ", "%1-modelname.json"},
        {"Calibration", "slotcaptureStereoImage | Calibration node from %1 not found.", "%1-calibration.json"},
        {"Parameters", "slotcaptureStereoImage | Itemparameters node from %1 not found.", "%1-parameters.json"},
    };
    for (const Description &description : descriptions) {
        const NxLibItem item = camera[description.item];
        if (!item.exists()) {
            log(ERROR, __LINE__, QString::fromLatin1(description.missing).arg(mCameraSerial));
            return false;
        }
        emit signalAddToZip(item.asJson(false, 18, false).toLatin1(),
                            QString::fromLatin1(description.fileName).arg(mCameraSerial));
    }
    stamp(QStringLiteral("Stereo Camera Init"));

    // An absent or empty count (the element stores an empty text for an absent attribute) is the
    // default; a count that is no positive number fails the task instead of completing empty.
    int frames = 5;
    const QString framesText = mParameters.value(QStringLiteral("framesPerPosition")).toString().trimmed();
    if (!framesText.isEmpty()) {
        bool ok = false;
        frames = framesText.toInt(&ok);
        // " 3 " is trimmed and gives 3 frames, while "0", "-2" and "abc" end here.
        if (!ok || frames <= 0) {
            log(ERROR, __LINE__,
                QStringLiteral("slotCaptureStereoImage | framesPerPosition %1 is no positive number; nothing captured.")
                    .arg(framesText));
            return false;
        }
    }

    // Both items are only paths, so they can be made before the first depth map has been rendered.
    const NxLibItem renderParameters = root()["Parameters"]["RenderDepthMap"];
    const NxLibItem depthMap = root()["Images"]["RenderDepthMap"];
    const int xSolution = mParameters.value(QStringLiteral("xSolution")).toInt();
    const int ySolution = mParameters.value(QStringLiteral("ySolution")).toInt();

    // Counts down, so 5 frames run as 4, 3, 2, 1, 0 and frame 0 is the last. The number is part of
    // each file name and of the depth map signal, where receivers can recognise the final frame by
    // 0.
    for (int frame = frames - 1; frame >= 0; --frame) {
        const QString framePosition = QStringLiteral("%1-%2").arg(frame).arg(mPositionWithOffset);
        // The link is sent once per frame, named for example "1234-link-30-4.json" for frame 4 at
        // position 30.
        emit signalAddToZip(camera["Link"].asJson(false, 18, false).toLatin1(),
                            QStringLiteral("%1-%2-%3-%4.json")
                                .arg(mCameraSerial, QStringLiteral("link"))
                                .arg(mPositionWithOffset)
                                .arg(frame));

        executeCommand(caller, QStringLiteral("Capture"));
        stamp(QStringLiteral("Stereo Image %1 capture finished").arg(framePosition));
        executeCommand(caller, QStringLiteral("ComputeDisparityMap"));
        stamp(QStringLiteral("Stereo Image %1 disparity map").arg(framePosition));
        executeCommand(caller, QStringLiteral("ComputePointMap"));
        stamp(QStringLiteral("Stereo Image %1 point map").arg(framePosition));

        renderParameters["PixelSize"].set(1.0);
        renderParameters["Size"][0].set(xSolution);
        renderParameters["Size"][1].set(ySolution);
        // Axis (1, 0, 0) together with the angle of 3.14159 set below turns the view by half a
        // turn about the x axis.
        renderParameters["ViewPose"]["Rotation"]["Axis"][0].set(1);
        renderParameters["ViewPose"]["Rotation"]["Axis"][1].set(0);
        renderParameters["ViewPose"]["Rotation"]["Axis"][2].set(0);

        FloatVector values;
        bool depthMapRead = false;
        // The first frame of a capture is rendered and read twice, and the second reading is the
        // one handed on. The count is fixed before the loop because mFirstRender is cleared inside
        // it, after the first pass.
        const int passes = mFirstRender ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            renderParameters["ViewPose"]["Rotation"]["Angle"].set(3.14159);
            executeCommand(caller, QStringLiteral("RenderDepthMap"), [&cameras](const NxLibItem &parameters) {
                parameters["Cameras"].setJson(cameras, false);
            });
            stamp(QStringLiteral("Stereo Image %1 rendered depth map").arg(framePosition));

            int code = 0;
            int width = 0;
            int height = 0;
            int channels = 0;
            int bytesPerElement = 0;
            bool isFloat = false;
            double timestamp = 0.0;
            mApi->getBinaryInfo(&code, depthMap.path(), &width, &height, &channels, &bytesPerElement, &isFloat,
                                &timestamp);
            if (code != 0) {
                log(ERROR, __LINE__,
                    QStringLiteral("slotCaptureStereoImage | tRootItem[itmImages][itmRenderDepthMap].getBinaryDataInfo "
                                   "failed: %1")
                        .arg(returnCodeName(code)));
            } else {
                // These sizes also go into the image file names below. If the query fails, the
                // names carry the sizes of the last successful one.
                mDepthWidth = width;
                mDepthHeight = height;
                // Widened before multiplying, so the product isn't formed in int. A map of 640 x
                // 480 with one channel of 4 bytes gives 1,228,800 bytes, which is 307,200 floats.
                const qint64 bytes = qint64(width) * height * channels * bytesPerElement;
                values.clear();
                // A size that doesn't divide into whole floats is refused before anything is
                // copied. A size of 0 isn't an error: the code stays 0 and an empty vector is
                // handed on.
                if (bytes % int(sizeof(float)) != 0) {
                    code = NxLib::BufferNotDivisibleByElementSize;
                } else if (bytes > 0) {
                    // The depth map is read in one block into a vector of the item's size.
                    values.resize(int(bytes / int(sizeof(float))));
                    int copied = 0;
                    mApi->getBinary(&code, depthMap.path(), values.data(), int(bytes), &copied, &timestamp);
                    // A copy that ends short is treated as a failure even though the library
                    // reported success, as the rest of the vector would hold zeros that look like
                    // measured values.
                    if (code == 0 && copied < bytes)
                        code = NxLib::InternalError;
                }
                if (code != 0)
                    log(ERROR, __LINE__,
                        QStringLiteral("slotCaptureStereoImage | tRootItem[itmImages][itmRenderDepthMap].getBinaryData "
                                       "failed: %1")
                            .arg(returnCodeName(code)));
            }
            // Only a depth map read in full in the last pass is handed on: a failed read would
            // otherwise pass the previous frame's points a second time.
            depthMapRead = code == 0;
            // Drops a partly filled vector, so that neither the second pass nor the signal can see
            // its values.
            if (!depthMapRead)
                values.clear();
            mFirstRender = false;
        }

        if (depthMapRead)
            emit signalRenderedDepthMapFound(values, mCameraSerial, mPositionWithOffset, frame);
        stamp(QStringLiteral("Stereo Image %1 total finished").arg(framePosition));

        // The first entry is a path of several levels below the camera; the other two become parts
        // of the file name.
        static const char *const images[][3] = {{"Images/Raw/Left", "raw", "left"},
                                                {"Images/Raw/Right", "raw", "right"},
                                                {"Images/Rectified/Left", "rectified", "left"},
                                                {"Images/Rectified/Right", "rectified", "right"}};
        for (const auto &image : images) {
            // For frame 0 at position 30 and a depth map of 640 x 480 this gives
            // "1234-30-640-480-raw-left-0.png".
            const QString name = QStringLiteral("%1-%2-%3-%4-%5-%6-%7.png")
                                     .arg(mCameraSerial)
                                     .arg(mPositionWithOffset)
                                     .arg(mDepthWidth)
                                     .arg(mDepthHeight)
                                     .arg(QLatin1String(image[1]), QLatin1String(image[2]))
                                     .arg(frame);
            const QString node = QString::fromLatin1(camera[image[0]].path());
            const QString target = QDir(imageFolder()).filePath(name);
            // The library writes the image itself, so it is given the full path of the node and of
            // the target file. submitImage then looks for the same name in the same folder.
            executeCommand(caller, QStringLiteral("SaveImage"), [&node, &target](const NxLibItem &parameters) {
                parameters["Node"].set(node);
                parameters["Filename"].set(target);
            });
            submitImage(name);
        }
        stamp(QStringLiteral("Stereo Image %1 saved").arg(framePosition));
    }
    return true;
}

// --- calibration --------------------------------------------------------------------------------

bool StereoCameraWorker::setLight(const char *operation, const char *item, bool on)
{
    // Sets one switch under "Parameters/Capture" on each stereo camera in the list, not just on
    // the selected one. False means that there was no such camera.
    const NxLibItem cameras(mApi, mCamerasItem);
    bool found = false;
    for (int i = 0; i < cameras.count(); ++i) {
        const NxLibItem type = cameras[i]["Type"];
        if (!type.isString() || type.asString() != QLatin1String("Stereo"))
            continue;
        cameras[i]["Parameters"]["Capture"][item].set(on);
        found = true;
    }
    if (!found)
        log(ERROR, __LINE__, QStringLiteral("%1 | No stereocamera found.").arg(QLatin1String(operation)));
    return found;
}

// Runs calibrate() and turns each way it can end by exception into a log line. A stopped or failed
// calibration sends no signalTaskCompleted from here; calibrate() sends it itself on its ordinary
// exits.
void StereoCameraWorker::slotCalibrate()
{
    if (refusedWhileBusy(kCalibrate))
        return;
    BusyScope busy(mBusy);
    // Cleared at both ends, so a stop request counts for one calibration and can't end the next.
    mStopRequested = false;
    try {
        calibrate();
    } catch (const StopRequested &) {
        log(INFO, __LINE__, QStringLiteral("slotCalibrate | Calibration stopped."));
    } catch (const NxLibException &exception) {
        log(ERROR, __LINE__, QStringLiteral("%1 | %2").arg(QLatin1String(kCalibrate), exceptionText(exception)));
    } catch (...) {
        log(ERROR, __LINE__, QStringLiteral("%1 | Something went wrong!").arg(QLatin1String(kCalibrate)));
    }
    mStopRequested = false;
}

// Calibrates each stereo camera in the list in turn, whichever one is selected. A first look at
// the plate supplies its grid spacing, then ten further passes supply the patterns for an averaged
// pose. If the plate isn't found or too few patterns are, the whole run ends there, including the
// cameras not yet reached, and the task is still reported as completed.
void StereoCameraWorker::calibrate()
{
    const QString caller = QLatin1String(kCalibrate);
    const NxLibItem cameras(mApi, mCamerasItem);
    const NxLibItem execute = root()["Execute"];
    for (int i = 0; i < cameras.count(); ++i) {
        const NxLibItem camera = cameras[i];
        const NxLibItem type = camera["Type"];
        if (!type.isString() || type.asString() != QLatin1String("Stereo"))
            continue;
        QString serial = camera["SerialNumber"].asString();
        // One call of setLight reaches all stereo cameras, so the later rounds of this loop
        // needn't repeat it.
        if (!gLightsInitialised) {
            setLight("setFrontLight", "FrontLight", true);
            setLight("setProjector", "Projector", false);
            gLightsInitialised = true;
        }
        // Holds serial by reference, so it follows that variable and must not be used beyond this
        // round of the loop.
        const auto withCamera = [&serial](const NxLibItem &parameters) { parameters["Cameras"].set(serial); };

        executeCommand(caller, QStringLiteral("Capture"), [&serial](const NxLibItem &parameters) {
            parameters["Cameras"].set(serial);
            parameters["Timeout"].set(kFirstCaptureTimeout);
        });
        // Empties the pattern buffer, so a plate seen in an earlier calibration can't count as
        // found now.
        executeCommand(caller, QStringLiteral("DiscardPatterns"));
        // DecodeData asks for the data encoded on the plate, which is where the grid spacing and
        // thickness read next come from. The later passes leave it out.
        if (!executeCommand(caller, QStringLiteral("CollectPattern"), [&serial](const NxLibItem &parameters) {
                parameters["Cameras"].set(serial);
                parameters["DecodeData"].set(true);
            })) {
            emit signalMessage(Duravo::PopupWarning, QStringLiteral("Calibration plate not found."));
            emit signalTaskCompleted(QString());
            return;
        }

        // Both values have to be read now, since the next command replaces "Result".
        const double gridSpacing = execute["Result"]["GridSpacing"].asDouble();
        const double thickness = execute["Result"]["Thickness"].asDouble();
        // Passes the decoded spacing to the pattern parameters, so the collection passes below
        // work with the size of this plate. The thickness is only logged.
        root()["Parameters"]["Pattern"]["GridSpacing"].set(gridSpacing);
        log(INFO, __LINE__, QStringLiteral("SlotCalibrate | Grid spacing %1").arg(gridSpacing));
        log(INFO, __LINE__, QStringLiteral("SlotCalibrate | Thickness %1").arg(thickness));

        executeCommand(caller, QStringLiteral("EstimatePatternPose"));
        const NxLibItem pose = execute["Result"]["PatternPose"];
        static const char *const translation[] = {"posXLab", "posYLab", "posZLab"};
        for (int axis = 0; axis < 3; ++axis)
            log(INFO, __LINE__,
                QStringLiteral("SlotCalibrate | %1 %2").arg(QLatin1String(translation[axis])).arg(pose["Translation"][axis].asDouble()));
        // These three values are the components of the rotation axis, not angles about x, y and z.
        // The single angle belonging to that axis is logged next.
        static const char *const rotation[] = {"rotXLab", "rotYLab", "rotZLab"};
        for (int axis = 0; axis < 3; ++axis)
            log(INFO, __LINE__,
                QStringLiteral("SlotCalibrate | %1 %2")
                    .arg(QLatin1String(rotation[axis]))
                    .arg(pose["Rotation"]["Axis"][axis].asDouble()));
        // Converts radians to degrees: an angle of 1.5708 is logged as about 90.
        log(INFO, __LINE__,
            QStringLiteral("SlotCalibrate | angleLab %1").arg(pose["Rotation"]["Angle"].asDouble() * 180.0 / 3.141592653589793));

        root()["Parameters"]["RenderView"]["ShowSurface"].set(false);
        executeCommand(caller, QStringLiteral("RenderView"));
        // The pattern of the first look is removed, so the average is built only from the passes
        // that follow.
        executeCommand(caller, QStringLiteral("DiscardPatterns"));
        log(INFO, __LINE__, QStringLiteral("SlotCalibrate | Collected %1 patterns.").arg(kCollectionPasses));

        int patterns = 0;
        for (int pass = 0; pass < kCollectionPasses; ++pass) {
            // These two waits process events, which makes the collection the part of a calibration
            // that a stop request can interrupt.
            executeCommand(caller, QStringLiteral("Capture"), withCamera, true);
            executeCommand(caller, QStringLiteral("CollectPattern"), withCamera, true);
            // The library's running total is read anew in each pass, so the last reading is the
            // result. A pass without a visible plate simply adds nothing: 7 hits in 10 passes
            // leave 7.
            patterns = root()["Parameters"]["PatternCount"].asInt();
            log(DEBUG, __LINE__,
                QStringLiteral("SlotCalibrate | Collected %1/%2 patterns...").arg(patterns).arg(kCollectionPasses));
        }
        // With 4 patterns the run ends here, with 5 it goes on. The camera's link hasn't been
        // changed by then.
        if (patterns < kMinPatterns) {
            const QString text =
                QStringLiteral("slotCalibrate | To less patterns found: (%1) while needed: %2").arg(patterns).arg(kMinPatterns);
            log(ERROR, __LINE__, text);
            emit signalMessage(Duravo::PopupInformation, text);
            emit signalTaskCompleted(QString());
            return;
        }

        log(INFO, __LINE__, QStringLiteral("SlotCalibrate | Computing average pose"));
        // Same command as before, but the buffer now holds all collected patterns, so the pose is
        // an average over them.
        executeCommand(caller, QStringLiteral("EstimatePatternPose"));
        // Kept as text, because the pose lies in "Result" and is needed as a parameter of the next
        // command.
        const QString averagePose = execute["Result"]["PatternPose"].asJson(false, 18, false);
        executeCommand(caller, QStringLiteral("CalibrateWorkspace"), [&averagePose](const NxLibItem &parameters) {
            parameters["PatternPose"].setJson(averagePose, false);
            // Rotation 0 and translation (0, 0, 0) declare the plate's averaged pose to be the
            // origin of the workspace.
            parameters["DefinedPose"]["Rotation"].set(0);
            parameters["DefinedPose"]["Translation"][0].set(0);
            parameters["DefinedPose"]["Translation"][1].set(0);
            parameters["DefinedPose"]["Translation"][2].set(0);
        });
        log(INFO, __LINE__, QStringLiteral("SlotCalibrate | Storing link"));
        executeCommand(caller, QStringLiteral("StoreCalibration"));

        serial = camera["SerialNumber"].asString();
        log(INFO, __LINE__,
            QStringLiteral("SlotCalibrate | Camera is %1 - position with offset is %2").arg(serial).arg(mPositionWithOffset));
        // Sent after CalibrateWorkspace, so the link read here is the new one. The name follows
        // the pattern capture() looks for: serial, "link" and position with offset, such as
        // "1234-link-30.json". The position can't have moved during the run, as its slots are
        // refused while the worker is busy.
        emit signalCalibrateResultFile(camera["Link"].asJson(false, 18, false).toLatin1(),
                                       QStringLiteral("/json/%1-link-%2.json").arg(serial).arg(mPositionWithOffset));
    }
    // One signal for the whole run, after the last camera; a list without stereo cameras gets here
    // directly.
    emit signalTaskCompleted(QString());
}
