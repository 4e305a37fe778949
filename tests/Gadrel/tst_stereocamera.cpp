// Stereo camera worker against the simulated camera library: opening, captures of a position with
// their files, depth maps and stamps, scripted failures and library exceptions, the workspace
// calibration; the stereo camera and stereo data elements from screen XML with their attributes,
// tasks, preview and relays.

#include "fakenxlib.h"
#include "gadreltestsupport.h"

#include "logtime.h"
#include "stereocamera.h"
#include "stereocameraworker.h"
#include "stereodata.h"
#include "stereodataworker.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using GadrelTest::DeviceScreen;
using GadrelTest::FakeNxLib;

namespace {

// The worker's lines as "<level>|<text>".
class LineRecorder : public QObject
{
public:
    // The tests emit from their own thread, so this connection is direct and the lines are there
    // as soon as the called slot returns. Lines written before the recorder was made are not in
    // it, which tests use to leave out the opening.
    explicit LineRecorder(DeviceWorker *worker)
    {
        connect(worker, &DeviceWorker::signalGadrelLog, this,
                [this](int level, QString, QString, int, QString text) { lines << QStringLiteral("%1|%2").arg(level).arg(text); });
    }
    // Returns the texts of one level without their prefix. The bar belongs to the prefix, so level
    // 1 does not match a line such as "10|text".
    QStringList at(int level) const
    {
        QStringList found;
        const QString prefix = QStringLiteral("%1|").arg(level);
        for (const QString &line : lines)
            if (line.startsWith(prefix))
                found << line.mid(prefix.size());
        return found;
    }
    bool has(int level, const QString &part) const
    {
        for (const QString &line : at(level))
            if (line.contains(part))
                return true;
        return false;
    }
    QStringList lines;
};

// PNG is lossless and the format has no transparency, so the preview test can compare pixels with
// the exact colour.
QByteArray png(const QSize &size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The worker tests call slots directly, so their signals have arrived when the call returns and no
// waiting is needed. The element tests build a screen from XML and first let posted events run,
// because the worker's opening comes through the event queue.
class TestStereoCamera : public QObject
{
    Q_OBJECT

private:
    // One object for the whole class. It is reset by assignment, so its address stays the same
    // while its content changes.
    FakeNxLib lib;
    // Grows across data rows, so no two rows share a device identifier and thereby a worker.
    int mPortCams = 0;
    // Shared by the tests; init deletes the files in it but leaves subfolders alone.
    QTemporaryDir files;
    std::unique_ptr<GadrelTest::BoxRecorder> boxes;
    // Parameters as a worker gets them, with numbers as text. With withFrames false the key
    // framesPerPosition is absent altogether, which is a different case from a key with an empty
    // value.
    QVariantHash params(const QString &frames = QStringLiteral("3"), bool withFrames = true) const
    {
        QVariantHash hash{{QStringLiteral("cam1"), QStringLiteral("S1")},     {QStringLiteral("cam2"), QStringLiteral("S2")},
                          {QStringLiteral("offsetCam1"), QStringLiteral("0")}, {QStringLiteral("offsetCam2"), QStringLiteral("20")},
                          {QStringLiteral("xSolution"), QStringLiteral("64")}, {QStringLiteral("ySolution"), QStringLiteral("48")},
                          {QStringLiteral("cameraFilePath"), files.path()}};
        if (withFrames)
            hash.insert(QStringLiteral("framesPerPosition"), frames);
        return hash;
    }
    // A failing QVERIFY marks the test as failed but leaves just this helper; the caller runs on.
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(QDir(files.path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private slots:
    // Gives every test and data row the same start: two stereo cameras in the order S1, S2, a
    // parameter file for each, and a link file for S2 at position 10 alone.
    void init()
    {
        lib.clear();
        // Scripted failures, recorded commands and settings such as plateVisible go back to their
        // defaults with this assignment.
        lib = FakeNxLib();
        lib.addCamera(QStringLiteral("S1"));
        lib.addCamera(QStringLiteral("S2"));
        NxLibApi::setInstance(&lib);
        // The flag belongs to the process, not to a worker. Left set by an earlier test, it would
        // keep the calibration from switching the lights and the write counts would be wrong.
        StereoCameraWorker::setLightsInitialised(false);
        QVERIFY(files.isValid());
        // Removes what an earlier test left behind, for instance a link file that would turn a
        // "missing file" case into a normal one.
        for (const QString &name : QDir(files.path()).entryList(QDir::Files))
            QFile::remove(QDir(files.path()).filePath(name));
        // The two exposures differ so that a test can tell which file reached which camera.
        writeFile(QStringLiteral("S1-parameters.json"), "{\"Capture\":{\"Exposure\":2}}");
        writeFile(QStringLiteral("S2-parameters.json"), "{\"Capture\":{\"Exposure\":3}}");
        writeFile(QStringLiteral("S2-link-10.json"), "{\"Target\":\"Position10\"}");
    }
    void cleanup() { NxLibApi::setInstance(nullptr); }
    void initTestCase() { boxes = std::make_unique<GadrelTest::BoxRecorder>(); }
    void cleanupTestCase() { boxes.reset(); }

    // Camera 0 means that no camera is chosen before the position is set.
    void positionWithOffset_data()
    {
        QTest::addColumn<int>("camera");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<int>("expected");
        // 350 + 20 = 370, and a full turn taken off gives 10.
        QTest::newRow("camera 2 is used until another is chosen") << 0 << 350 << QStringLiteral("20") << 10;
        // 10 - 20 = -10 is kept as it is and not turned into 350.
        QTest::newRow("a negative offset keeps the sign") << 2 << 10 << QStringLiteral("-20") << -10;
        // 90 + 45 = 135. Camera 2 keeps its offset of 20 in this row, so using the wrong camera
        // would give 110.
        QTest::newRow("camera 1 with its own offset") << 1 << 90 << QStringLiteral("45") << 135;
    }
    void positionWithOffset()
    {
        QFETCH(int, camera);
        QFETCH(int, position);
        QFETCH(QString, offset);
        QFETCH(int, expected);
        QVariantHash hash = params();
        // Changes the offset of the camera under test and leaves the other one at its value from
        // params.
        hash.insert(camera == 1 ? QStringLiteral("offsetCam1") : QStringLiteral("offsetCam2"), offset);
        StereoCameraWorker worker(hash);
        QSignalSpy one(&worker, &StereoCameraWorker::signalUsesCamera1);
        QSignalSpy two(&worker, &StereoCameraWorker::signalUsesCamera2);
        if (camera == 1)
            worker.slotUseCamera1();
        else if (camera == 2)
            worker.slotUseCamera2();
        worker.slotCurrentPosition(position);
        QCOMPARE(worker.positionWithOffset(), expected);
        QCOMPARE(worker.cameraSerial(), camera == 1 ? QStringLiteral("S1") : QStringLiteral("S2"));
        // Choosing a camera may already have sent one of these signals; the count below is meant
        // for slotCheckUsedCamera alone, which must send exactly one of the two.
        one.clear();
        two.clear();
        worker.slotCheckUsedCamera();
        QCOMPARE(one.count() + two.count(), 1);
        QCOMPARE(one.count(), camera == 1 ? 1 : 0);
    }

    // The brokenFile column holds "name|missing" or "name|empty"; the last column lists the
    // cameras whose parameters were loaded.
    void opening_data()
    {
        QTest::addColumn<int>("initializeCode");
        QTest::addColumn<QString>("brokenFile");
        QTest::addColumn<QString>("errorPart");
        QTest::addColumn<QStringList>("loaded");
        QTest::newRow("both cameras opened with their parameter files")
            << 0 << QString() << QString() << QStringList{QStringLiteral("S1"), QStringLiteral("S2")};
        QTest::newRow("library missing: one error, nothing opened")
            << int(NxLib::NotConnected) << QString()
            << QStringLiteral("slotInitializeThread | An nxLib error occurred on item") << QStringList();
        // A missing file costs just that camera its settings: S1 is logged as an error and S2 is
        // still loaded.
        QTest::newRow("parameter file missing: that camera keeps its parameters")
            << 0 << QStringLiteral("S1-parameters.json|missing")
            << QStringLiteral("loadParameterNode | Can't open file ") << QStringList{QStringLiteral("S2")};
        // An empty file is worse than a missing one. The library's exception leaves the whole
        // opening, so S2, which comes after S1, is not loaded either.
        QTest::newRow("empty parameter file: the library refuses it and the opening ends")
            << 0 << QStringLiteral("S1-parameters.json|empty")
            << QStringLiteral("slotInitializeThread | An nxLib error occurred on item\n/Cameras/BySerialNo/\\#0/Parameters")
            << QStringList();
    }
    void opening()
    {
        QFETCH(int, initializeCode);
        QFETCH(QString, brokenFile);
        QFETCH(QString, errorPart);
        QFETCH(QStringList, loaded);
        lib.initializeCode = initializeCode;
        // The part before the bar is the file name and the part after it says what to do with it.
        // This happens before the worker opens the cameras, as the files are read then.
        if (brokenFile.endsWith(QLatin1String("|missing")))
            QFile::remove(QDir(files.path()).filePath(brokenFile.section(QLatin1Char('|'), 0, 0)));
        else if (brokenFile.endsWith(QLatin1String("|empty")))
            writeFile(brokenFile.section(QLatin1Char('|'), 0, 0), QByteArray());
        StereoCameraWorker worker(params());
        LineRecorder lines(&worker);
        worker.slotInitializeThread();
        if (errorPart.isEmpty())
            QVERIFY2(lines.at(ERROR).isEmpty(), qPrintable(lines.lines.join(QLatin1Char('\n'))));
        else
            QVERIFY2(lines.has(ERROR, errorPart), qPrintable(lines.lines.join(QLatin1Char('\n'))));
        // A camera counts as loaded when its parameters contain Exposure, a key that the parameter
        // files bring in. The fixed order S1, S2 makes the list comparable.
        QStringList opened;
        for (const QString &serial : {QStringLiteral("S1"), QStringLiteral("S2")})
            if (lib.json("/Cameras/BySerialNo/" + serial.toUtf8() + "/Parameters").contains(QLatin1String("Exposure")))
                opened << serial;
        QCOMPARE(opened, loaded);
        QVERIFY2(!lib.openTcpPortCalled, "the library's port has no peer check and stays closed by default");
    }

    // M1 is not a stereo camera and must get no Open command. S1 fails to open, which must not
    // keep S2 from being opened and loaded.
    void openingSkipsOtherCamerasAndFailedOpens()
    {
        lib.clear();
        lib.addCamera(QStringLiteral("M1"), QStringLiteral("Monocular"));
        lib.addCamera(QStringLiteral("S1"));
        lib.addCamera(QStringLiteral("S2"));
        // The 1 is the number of failures, so the first Open, for S1, fails and the second one,
        // for S2, works.
        lib.failingCommands.insert(QStringLiteral("Open"), 1);
        QVariantHash hash = params();
        hash.insert(QStringLiteral("openTcpPort"), true);
        StereoCameraWorker worker(hash);
        LineRecorder lines(&worker);
        worker.slotInitializeThread();
        // Two commands for three cameras show that the monocular one was left out.
        QCOMPARE(lib.commands, QStringList({QStringLiteral("Open"), QStringLiteral("Open")}));
        // A failed Open is written at info level with its return code; the error list stays empty.
        QCOMPARE(lines.at(INFO).filter(QStringLiteral("RetCode")),
                 QStringList{QStringLiteral("slotInitializeThread | RetCode: 17 (S1)")});
        QVERIFY(lines.at(ERROR).isEmpty());
        QVERIFY(lib.json("/Cameras/BySerialNo/S2/Parameters").contains(QLatin1String("\"Exposure\":3")));
        QVERIFY(lib.openTcpPortCalled);
    }

    // Takes one position with three frames and checks the order of everything sent: descriptions
    // first, then the data of each frame, and the completion at the very end.
    void captureOfOnePosition()
    {
        StereoCameraWorker worker(params());
        worker.slotInitializeThread();
        worker.slotCurrentPosition(350);
        QCOMPARE(worker.positionWithOffset(), 10);
        LineRecorder lines(&worker);
        // Files, depth maps and the completion go into one list, so their order relative to each
        // other can be checked.
        QStringList order;
        QList<int> frames;
        QStringList zipNames;
        QHash<QString, QByteArray> zip;
        connect(&worker, &StereoCameraWorker::signalAddToZip, this, [&](QByteArray data, QString name) {
            order << QStringLiteral("zip ") + name;
            zipNames << name;
            zip.insert(name, data);
        });
        // Keeps the map of the first frame that arrives, which is frame 2; later ones find it
        // filled.
        FloatVector firstMap;
        connect(&worker, &StereoCameraWorker::signalRenderedDepthMapFound, this,
                [&](FloatVector values, QString serial, int position, int frame) {
                    order << QStringLiteral("depth %1 %2 %3").arg(serial).arg(position).arg(frame);
                    frames << frame;
                    if (firstMap.isEmpty())
                        firstMap = values;
                });
        connect(&worker, &DeviceWorker::signalTaskCompleted, this, [&](QString text) { order << QStringLiteral("done ") + text; });
        GetLogTime(QStringLiteral("lumtar"))->start();
        // Drops the Open commands, so that the counts below belong to the capture.
        lib.commands.clear();

        worker.slotCaptureStereoImage();

        QVERIFY2(lines.at(ERROR).isEmpty(), qPrintable(lines.at(ERROR).join(QLatin1Char('\n'))));
        // Frames are numbered downwards, so frame 0 is the last one and marks the end of a
        // position.
        QCOMPARE(frames, QList<int>({2, 1, 0}));
        QCOMPARE(order.filter(QStringLiteral("done")), QStringList{QStringLiteral("done ")});
        // The completion carries an empty text, hence nothing after "done ".
        QCOMPARE(order.last(), QStringLiteral("done "));
        // Model name, calibration and parameters come ahead of the frames. The link that follows
        // already belongs to frame 2, as position and frame stand at the end of its name.
        QCOMPARE(zipNames.mid(0, 4),
                 QStringList({QStringLiteral("S2-modelname.json"), QStringLiteral("S2-calibration.json"),
                              QStringLiteral("S2-parameters.json"), QStringLiteral("S2-link-10-2.json")}));
        // Per frame: the link, the depth map, then raw and rectified images, left before right.
        const int frame0 = order.indexOf(QStringLiteral("zip S2-link-10-0.json"));
        // indexOf gives -1 if the link was never sent; checking here keeps the comparison below
        // from working on a wrong start.
        QVERIFY(frame0 > 0);
        // Compares up to the end of the list, so nothing may follow the completion. In the image
        // names the serial, the position 10, the solution 64 and 48, the kind, the side and the
        // frame follow each other.
        QCOMPARE(order.mid(frame0),
                 QStringList({QStringLiteral("zip S2-link-10-0.json"), QStringLiteral("depth S2 10 0"),
                              QStringLiteral("zip S2-10-64-48-raw-left-0.png"), QStringLiteral("zip S2-10-64-48-raw-right-0.png"),
                              QStringLiteral("zip S2-10-64-48-rectified-left-0.png"),
                              QStringLiteral("zip S2-10-64-48-rectified-right-0.png"), QStringLiteral("done ")}));
        QVERIFY(zip.value(QStringLiteral("S2-link-10-1.json")).contains("Position10"));
        // The raw image keeps the camera's own size; 64 and 48 in its name are the solution of the
        // depth map.
        QVERIFY(QImage::fromData(zip.value(QStringLiteral("S2-10-64-48-raw-left-1.png")), "PNG").size() == lib.imageSize);
        // Three values per point: 64 * 48 * 3 = 9216 floats.
        QCOMPARE(firstMap.size(), 64 * 48 * 3);
        // The first frame renders twice, the others once; images are handed on and deleted.
        QCOMPARE(lib.commands.count(QStringLiteral("RenderDepthMap")), 4);
        // Three frames with four images each, raw and rectified, left and right, make 12.
        QCOMPARE(lib.commands.count(QStringLiteral("SaveImage")), 12);
        // The view pose is turned by half a circle, given in radians.
        QVERIFY(lib.writes.contains(QStringLiteral("/Parameters/RenderDepthMap/ViewPose/Rotation/Angle=3.14159")));
        // Labels read "frame-position": "2-10" is frame 2 at position 10.
        const QString stamps = GetLogTime(QStringLiteral("lumtar"))->getText();
        for (const QString &label : {QStringLiteral("Stereo Camera Init"), QStringLiteral("Stereo Image 2-10 capture finished"),
                                     QStringLiteral("Stereo Image 0-10 rendered depth map"), QStringLiteral("Stereo Image 0-10 saved")})
            QVERIFY2(stamps.contains(label), qPrintable(label));
    }

    // Separates an absent or empty value, which means five frames, from a value that is present
    // but unusable, which fails the task.
    void framesPerPosition_data()
    {
        QTest::addColumn<QString>("frames");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<bool>("completes");
        QTest::newRow("absent: five frames counted down") << QString() << false << QList<int>({4, 3, 2, 1, 0}) << true;
        // An element without the attribute passes on an empty text instead of leaving the key out,
        // so both forms have to give the same default.
        QTest::newRow("empty as the element stores it: five frames") << QString() << true << QList<int>({4, 3, 2, 1, 0}) << true;
        QTest::newRow("three frames") << QStringLiteral("3") << true << QList<int>({2, 1, 0}) << true;
        // Zero does not fall back to the default. No frame is taken, and the missing completion
        // tells the caller that the position was not captured.
        QTest::newRow("zero fails the task") << QStringLiteral("0") << true << QList<int>() << false;
        QTest::newRow("negative fails the task") << QStringLiteral("-2") << true << QList<int>() << false;
        QTest::newRow("no number fails the task") << QStringLiteral("many") << true << QList<int>() << false;
    }
    void framesPerPosition()
    {
        QFETCH(QString, frames);
        QFETCH(bool, present);
        QFETCH(QList<int>, expected);
        QFETCH(bool, completes);
        StereoCameraWorker worker(params(frames, present));
        worker.slotInitializeThread();
        worker.slotCurrentPosition(350);
        LineRecorder lines(&worker);
        QList<int> got;
        connect(&worker, &StereoCameraWorker::signalRenderedDepthMapFound, this,
                [&](FloatVector, QString, int, int frame) { got << frame; });
        // Completion and error exclude each other here: a row either completes once or has an
        // error line naming framesPerPosition.
        QSignalSpy done(&worker, &DeviceWorker::signalTaskCompleted);
        worker.slotCaptureStereoImage();
        QCOMPARE(got, expected);
        QCOMPARE(done.count(), completes ? 1 : 0);
        QCOMPARE(lines.has(ERROR, QStringLiteral("framesPerPosition")), !completes);
    }

    // A script is "kind:value". Two frames are asked for, so a capture without losses sends frames
    // 1 and 0. A failed command or read costs at most its own frame, while an exception or a
    // missing item ends the task without completion.
    void captureFailures_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("errorPart");
        QTest::addColumn<QList<int>>("emittedFrames");
        QTest::addColumn<bool>("completes");
        // The frames are still evaluated after the failed command, so both depth maps arrive and
        // the task completes.
        QTest::newRow("a failed capture command is logged and the frames go on")
            << QStringLiteral("command:Capture") << QStringLiteral("slotCaptureStereoImage | An nxLib error occurred command: Capture item: /Execute/Result/ErrorSymbol")
            << QList<int>({1, 0}) << true;
        // The codes are used up one per read. The first frame renders twice, so the two zeros go
        // to frame 1 and 13 hits frame 0: one map is sent, and the task still completes.
        QTest::newRow("stale read codes: a depth map that was not read is not handed on")
            << QStringLiteral("data:0,0,13") << QStringLiteral("getBinaryData failed: NxLibItemTypeNotCompatible")
            << QList<int>({1}) << true;
        // The same sequence for the size query: the third one fails and frame 0 is lost.
        QTest::newRow("a failed size read is named")
            << QStringLiteral("info:0,0,8") << QStringLiteral("getBinaryDataInfo failed: NxLibTimeout") << QList<int>({1}) << true;
        QTest::newRow("a library exception ends the capture in the guard")
            << QStringLiteral("path:/Parameters/RenderDepthMap/PixelSize")
            << QStringLiteral("slotCaptureStereoImage | An nxLib error occurred on item\n/Parameters/RenderDepthMap/PixelSize:\nsimulated code 13")
            << QList<int>() << false;
        // Compare with the next row: without a file the camera keeps the link it has and the
        // capture goes on, whereas an empty file is refused by the library and ends the capture.
        QTest::newRow("missing link file: the capture goes on with the camera's link")
            << QStringLiteral("nolink") << QStringLiteral("loadLinkNode | Can't open file ") << QList<int>({1, 0}) << true;
        QTest::newRow("empty link file: logged, then the library refuses it")
            << QStringLiteral("emptylink") << QStringLiteral("loadLinkNode | JSON in file ") << QList<int>() << false;
        QTest::newRow("description item missing") << QStringLiteral("nocalibration")
                                                  << QStringLiteral("slotcaptureStereoImage | Calibration node from S2 not found.")
                                                  << QList<int>() << false;
        // The camera is already gone when the worker opens its cameras, so the capture finds no
        // entry for the serial number.
        QTest::newRow("camera not in the list") << QStringLiteral("nocamera")
                                                << QStringLiteral("getCameraBySerial() | No Stereocamera found with ID: S2")
                                                << QList<int>() << false;
    }
    void captureFailures()
    {
        QFETCH(QString, script);
        QFETCH(QString, errorPart);
        QFETCH(QList<int>, emittedFrames);
        QFETCH(bool, completes);
        const QString kind = script.section(QLatin1Char(':'), 0, 0);
        // Takes everything after the first colon, so a library path or a list of codes stays in
        // one piece.
        const QString value = script.section(QLatin1Char(':'), 1);
        // Turns "0,0,13" into the numbers 0, 0 and 13. Called just for the kinds whose value is
        // such a list.
        auto codes = [&value] {
            QList<int> list;
            for (const QString &code : value.split(QLatin1Char(',')))
                list << code.toInt();
            return list;
        };
        if (kind == QLatin1String("command"))
            lib.failingCommands.insert(value, 1);
        else if (kind == QLatin1String("data"))
            lib.binaryDataCodes = codes();
        else if (kind == QLatin1String("info"))
            lib.binaryInfoCodes = codes();
        else if (kind == QLatin1String("path"))
            lib.failingPaths.insert(value.toUtf8(), NxLib::ItemTypeNotCompatible);
        else if (kind == QLatin1String("nolink"))
            QFile::remove(QDir(files.path()).filePath(QStringLiteral("S2-link-10.json")));
        else if (kind == QLatin1String("emptylink"))
            writeFile(QStringLiteral("S2-link-10.json"), QByteArray());
        else if (kind == QLatin1String("nocalibration"))
            lib.removeAt("/Cameras/BySerialNo/S2/Calibration");
        else if (kind == QLatin1String("nocamera"))
            lib.removeAt("/Cameras/BySerialNo/S2");

        StereoCameraWorker worker(params(QStringLiteral("2")));
        worker.slotInitializeThread();
        worker.slotCurrentPosition(350);
        // Made after the opening, so errors that the script causes there cannot satisfy the check
        // for the capture's error.
        LineRecorder lines(&worker);
        QList<int> got;
        connect(&worker, &StereoCameraWorker::signalRenderedDepthMapFound, this,
                [&](FloatVector values, QString, int, int frame) {
                    // A failing check leaves the lambda, so an empty map is not added to the
                    // frames either.
                    QVERIFY(!values.isEmpty());
                    got << frame;
                });
        QSignalSpy done(&worker, &DeviceWorker::signalTaskCompleted);
        worker.slotCaptureStereoImage();
        QVERIFY2(lines.has(ERROR, errorPart), qPrintable(lines.at(ERROR).join(QLatin1Char('\n'))));
        QCOMPARE(got, emittedFrames);
        QCOMPARE(done.count(), completes ? 1 : 0);
        // The worker stays usable.
        lib.failingPaths.clear();
        // The folder with the camera files must hold no images after the capture, also when it was
        // broken off.
        QVERIFY(QDir(files.path()).entryList({QStringLiteral("*.png")}).isEmpty());
    }

    // Camera 2 is in use until another is chosen, so removing its serial number leaves the worker
    // without a camera. It must stop before sending any command to the library and must not report
    // completion.
    void captureWithoutCameraSerial()
    {
        QVariantHash hash = params();
        hash.remove(QStringLiteral("cam2"));
        StereoCameraWorker worker(hash);
        LineRecorder lines(&worker);
        QSignalSpy done(&worker, &DeviceWorker::signalTaskCompleted);
        worker.slotCaptureStereoImage();
        QCOMPARE(lines.at(ERROR), QStringList{QStringLiteral("slotCaptureStereoImage() | No CameraID given. Wrong SeasonID?")});
        QCOMPARE(done.count(), 0);
        QVERIFY(lib.commands.isEmpty());
    }

    // The limit is five patterns: five succeed, four do not. The message column holds "type|text",
    // where too few patterns and a missing plate have different types.
    void calibration_data()
    {
        QTest::addColumn<bool>("plate");
        QTest::addColumn<int>("patterns");
        QTest::addColumn<QStringList>("resultFiles");
        QTest::addColumn<QString>("message");
        // Both files carry position 10, which is 350 + 20 from camera 2 in use. S1 does not get a
        // name from its own offset of 0.
        QTest::newRow("two cameras calibrated in list order, both named with one position")
            << true << 10 << QStringList({QStringLiteral("/json/S1-link-10.json"), QStringLiteral("/json/S2-link-10.json")})
            << QString();
        QTest::newRow("exactly five patterns are enough")
            << true << 5 << QStringList({QStringLiteral("/json/S1-link-10.json"), QStringLiteral("/json/S2-link-10.json")})
            << QString();
        QTest::newRow("four patterns end the calibration")
            << true << 4 << QStringList()
            << QStringLiteral("1|slotCalibrate | To less patterns found: (4) while needed: 5");
        // The result list is empty: with the plate unseen at the first camera the second is not
        // tried.
        QTest::newRow("plate not found ends before the second camera")
            << false << 10 << QStringList() << QStringLiteral("4|Calibration plate not found.");
    }
    void calibration()
    {
        QFETCH(bool, plate);
        QFETCH(int, patterns);
        QFETCH(QStringList, resultFiles);
        QFETCH(QString, message);
        lib.plateVisible = plate;
        lib.maxPatterns = patterns;
        StereoCameraWorker worker(params());
        worker.slotInitializeThread();
        worker.slotCurrentPosition(350);
        LineRecorder lines(&worker);
        // Hides the member of the same name inside this method; here it holds the names of the
        // result files.
        QStringList files;
        connect(&worker, &StereoCameraWorker::signalCalibrateResultFile, this, [&](QByteArray data, QString name) {
            QVERIFY(data.contains("Workspace"));
            files << name;
        });
        QStringList messages;
        connect(&worker, &DeviceWorker::signalMessage, this,
                [&](Duravo::PopupMessageType type, QString text) { messages << QStringLiteral("%1|%2").arg(int(type)).arg(text); });
        QSignalSpy done(&worker, &DeviceWorker::signalTaskCompleted);
        // Drops the writes of the opening, so the light checks see those of the calibration alone.
        lib.writes.clear();

        worker.slotCalibrate();

        QCOMPARE(files, resultFiles);
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
        // Too few patterns and a missing plate still complete the task, since the user has been
        // told by message. A stop or a library exception does not; the next two tests cover that.
        QCOMPARE(done.count(), 1);
        if (patterns < 5)
            QVERIFY(lines.has(ERROR, QStringLiteral("slotCalibrate | To less patterns found: (4) while needed: 5")));
        // The first calibration of the process sets the lights of every stereo camera.
        QCOMPARE(lib.writes.filter(QStringLiteral("FrontLight=true")).size(), 2);
        QCOMPARE(lib.writes.filter(QStringLiteral("Projector=false")).size(), 2);
        if (resultFiles.isEmpty())
            return;
        QVERIFY(lines.at(INFO).contains(QStringLiteral("SlotCalibrate | angleLab 90")));
        QVERIFY(lines.at(INFO).contains(QStringLiteral("SlotCalibrate | Grid spacing 12.5")));
        // A later calibration, also by another worker, leaves the lights alone.
        lib.writes.clear();
        // A new worker shows that the lights flag is shared and not kept per object.
        StereoCameraWorker other(params());
        other.slotInitializeThread();
        other.slotCalibrate();
        QVERIFY(lib.writes.filter(QStringLiteral("FrontLight")).isEmpty());
        QVERIFY(lib.writes.filter(QStringLiteral("Projector")).isEmpty());
    }

    // While the calibration waits for the library it processes events, so other requests can reach
    // the worker in the middle of it. They are to be refused with a warning, while a stop has to
    // get through.
    void calibrationRefusesNestedRequestsAndStops()
    {
        // Keeps the library busy for a few polls, so the calibration has to wait and the queued
        // requests get their turn.
        lib.busyPolls = 2;
        StereoCameraWorker worker(params());
        worker.slotInitializeThread();
        worker.slotCurrentPosition(350);
        LineRecorder lines(&worker);
        QSignalSpy done(&worker, &DeviceWorker::signalTaskCompleted);
        QSignalSpy depth(&worker, &StereoCameraWorker::signalRenderedDepthMapFound);
        // Queued before the calibration: they arrive while it lets events in.
        QMetaObject::invokeMethod(&worker, "slotCaptureStereoImage", Qt::QueuedConnection);
        QMetaObject::invokeMethod(&worker, "slotCurrentPosition", Qt::QueuedConnection, Q_ARG(int, 90));
        worker.slotCalibrate();
        // One completion comes from the calibration. Had the nested capture run, there would be a
        // second one and depth maps.
        QCOMPARE(done.count(), 1);
        QCOMPARE(depth.count(), 0);
        // The refused position 90 would give 90 + 20 = 110; the value 10 shows that 350 is still
        // set.
        QCOMPARE(worker.positionWithOffset(), 10);
        QCOMPARE(lines.at(WARNING).filter(QStringLiteral("request refused")).size(), 2);

        // A stop is taken after the current poll: no result file, no completion.
        QSignalSpy results(&worker, &StereoCameraWorker::signalCalibrateResultFile);
        // Clears the completion of the first run, so the zero below is about the stopped one.
        done.clear();
        QMetaObject::invokeMethod(&worker, "slotStopProcessing", Qt::QueuedConnection);
        worker.slotCalibrate();
        QCOMPARE(results.count(), 0);
        QCOMPARE(done.count(), 0);
        QVERIFY(lines.at(INFO).contains(QStringLiteral("slotCalibrate | Calibration stopped.")));
        // Afterwards the worker takes requests again.
        worker.slotCurrentPosition(90);
        // 90 + 20 = 110: the position is accepted, so the refusal of requests ended together with
        // the stopped calibration.
        QCOMPARE(worker.positionWithOffset(), 110);
    }

    void calibrationExceptionFailsTheTask()
    {
        StereoCameraWorker worker(params());
        worker.slotInitializeThread();
        // Set after the opening, so the failure falls into the calibration.
        lib.failingPaths.insert("/Parameters/PatternCount", NxLib::Timeout);
        LineRecorder lines(&worker);
        QSignalSpy done(&worker, &DeviceWorker::signalTaskCompleted);
        worker.slotCalibrate();
        QVERIFY(lines.has(ERROR, QStringLiteral("slotCalibrate | An nxLib error occurred on item\n/Parameters/PatternCount")));
        // An exception leaves the task without completion, unlike too few patterns or a missing
        // plate.
        QCOMPARE(done.count(), 0);
    }

    // --- elements ----------------------------------------------------------------------------------

    void cameraElementAttributes()
    {
        // ProfilePath is the only path given, so the camera files are expected in its subfolder
        // JSON. The other element tests set StereoCameraFilePath, which names the folder itself.
        DeviceScreen screen;
        screen.params.insert(QStringLiteral("ProfilePath"), files.path());
        QVERIFY(screen.parseDevices(QStringLiteral(
            "<GADREL:StereoCamera Name=\"cam\" deviceID=\"attr-cam\" deviceName=\"Left rig\" xSolution=\"64\" ySolution=\"48\" "
            "cam1=\"S1\" cam2=\"S2\" cam3=\"S3\" offsetCam1=\"0\" offsetCam2=\"20\" offsetCam3=\"40\"/>")));
        QCoreApplication::sendPostedEvents();
        auto *element = screen.find<StereoCamera>(QStringLiteral("cam"));
        QVERIFY(element);
        const QVariantHash hash = element->parameters();
        // Ten attributes from the XML, with Name not among them, plus framesPerPosition, which is
        // stored empty although the XML lacks it.
        QCOMPARE(hash.size(), 11);
        const QList<QPair<QString, QString>> expected{
            {QStringLiteral("deviceName"), QStringLiteral("Left rig")}, {QStringLiteral("deviceID"), QStringLiteral("attr-cam")},
            {QStringLiteral("xSolution"), QStringLiteral("64")},        {QStringLiteral("ySolution"), QStringLiteral("48")},
            {QStringLiteral("cam1"), QStringLiteral("S1")},             {QStringLiteral("cam2"), QStringLiteral("S2")},
            {QStringLiteral("cam3"), QStringLiteral("S3")},             {QStringLiteral("offsetCam1"), QStringLiteral("0")},
            {QStringLiteral("offsetCam2"), QStringLiteral("20")},       {QStringLiteral("offsetCam3"), QStringLiteral("40")},
            {QStringLiteral("framesPerPosition"), QString()}};
        for (const auto &pair : expected) {
            // Presence is checked on its own, because the value of a missing key also reads as an
            // empty text and framesPerPosition would pass unnoticed.
            QVERIFY2(hash.contains(pair.first), qPrintable(pair.first));
            QCOMPARE(hash.value(pair.first).toString(), pair.second);
        }
        QCOMPARE(element->cameraFilePath(), QDir(files.path()).filePath(QStringLiteral("JSON")));
        auto *worker = qobject_cast<StereoCameraWorker *>(element->worker());
        QVERIFY(worker);
        // The worker's path ends with a slash, the element's does not.
        QCOMPARE(worker->configPath(), QDir(files.path()).filePath(QStringLiteral("JSON")) + QLatin1Char('/'));
    }

    // The port stays closed unless the attribute asks for it; "0" counts as no, "1" and "true" as
    // yes.
    void tcpPortOnlyWhenTheScreenAsks_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<bool>("opened");
        QTest::newRow("no attribute: closed") << QString() << false;
        QTest::newRow("openTcpPort=\"0\": closed") << QStringLiteral("openTcpPort=\"0\"") << false;
        QTest::newRow("openTcpPort=\"1\": opened") << QStringLiteral("openTcpPort=\"1\"") << true;
        QTest::newRow("openTcpPort=\"true\": opened") << QStringLiteral("openTcpPort=\"true\"") << true;
    }
    void tcpPortOnlyWhenTheScreenAsks()
    {
        QFETCH(QString, attribute);
        QFETCH(bool, opened);
        lib.openTcpPortCalled = false;
        DeviceScreen screen;
        screen.params.insert(QStringLiteral("StereoCameraFilePath"), files.path());
        // A device identifier of its own per row: each gets a new worker with the screen's value.
        QVERIFY(screen.parseDevices(QStringLiteral("<GADREL:StereoCamera Name=\"cam\" deviceID=\"port-cam-%1\" cam1=\"S1\" %2/>")
                                        .arg(++mPortCams)
                                        .arg(attribute)));
        // Runs the opening of the new worker, which decides about the port; without it the flag
        // would still be false in every row.
        QCoreApplication::sendPostedEvents();
        auto *element = screen.find<StereoCamera>(QStringLiteral("cam"));
        QVERIFY(element && element->worker());
        QCOMPARE(lib.openTcpPortCalled, opened);
        element->cleanupObject();
    }

    // The task name is compared with its letter case. An unknown task gives a warning, but a task
    // for another device gives none, since such requests reach elements they are not meant for.
    void cameraElementTasks_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("task");
        QTest::addColumn<int>("completions");
        QTest::addColumn<QString>("warning");
        QTest::newRow("stereo captures and answers with the device") << QStringLiteral("task-cam") << QStringLiteral("stereo") << 1 << QString();
        QTest::newRow("calibrate calibrates") << QStringLiteral("task-cam") << QStringLiteral("calibrate") << 1 << QString();
        QTest::newRow("a task in other letter case is unknown")
            << QStringLiteral("task-cam") << QStringLiteral("Stereo") << 0
            << QStringLiteral("slotProcessTask | Unknow command: Stereo for device: task-cam");
        QTest::newRow("another device's task is ignored silently") << QStringLiteral("other") << QStringLiteral("stereo") << 0 << QString();
    }
    void cameraElementTasks()
    {
        QFETCH(QString, device);
        QFETCH(QString, task);
        QFETCH(int, completions);
        QFETCH(QString, warning);
        DeviceScreen screen;
        screen.params.insert(QStringLiteral("StereoCameraFilePath"), files.path());
        QVERIFY(screen.parseDevices(QStringLiteral(
            "<GADREL:StereoCamera Name=\"cam\" deviceID=\"task-cam\" xSolution=\"32\" ySolution=\"24\" cam2=\"S2\" "
            "offsetCam2=\"20\" framesPerPosition=\"1\"/>")));
        QCoreApplication::sendPostedEvents();
        auto *element = screen.find<StereoCamera>(QStringLiteral("cam"));
        QVERIFY(element && element->worker());
        QSignalSpy done(element, &AbstractGadrelObject::signalTaskCompleted);
        QSignalSpy warnings(element, &AbstractGadrelObject::signalWarningMsg);
        QSignalSpy errors(element, &AbstractGadrelObject::signalErrorMsg);
        element->slotCurrentPosition(350);
        // Removes the commands of the opening, so that the last check shows whether the task
        // itself reached the library.
        lib.commands.clear();
        element->slotProcessTask(device, task);
        QCOMPARE(done.count(), completions);
        // The worker completes with an empty text; the element answers with its own device
        // identifier, by which the caller knows who finished.
        if (completions)
            QCOMPARE(done.first().first().toString(), QStringLiteral("task-cam"));
        QCOMPARE(errors.count(), 0);
        if (warning.isEmpty())
            QCOMPARE(warnings.count(), 0);
        else
            QVERIFY(warnings.count() == 1 && warnings.first().first().toString().endsWith(warning));
        // Commands were sent exactly when the task was carried out.
        QCOMPARE(lib.commands.isEmpty(), completions == 0);
    }

    // Follows a link through the whole chain: the calibration saves it to the folder, and the next
    // capture reads it from there into the camera and adds it to the zip. A second element shows
    // what happens when saving is impossible.
    void calibrationFileIsReadByTheNextCapture()
    {
        DeviceScreen screen;
        // The subfolder is not created by the test, so saving the result has to create it.
        const QString folder = QDir(files.path()).filePath(QStringLiteral("cal"));
        screen.params.insert(QStringLiteral("StereoCameraFilePath"), folder);
        QVERIFY(screen.parseDevices(QStringLiteral(
            "<GADREL:StereoCamera Name=\"cam\" deviceID=\"cal-cam\" xSolution=\"32\" ySolution=\"24\" cam1=\"S1\" cam2=\"S2\" "
            "offsetCam2=\"20\" framesPerPosition=\"1\"/>")));
        QCoreApplication::sendPostedEvents();
        auto *element = screen.find<StereoCamera>(QStringLiteral("cam"));
        QVERIFY(element && element->worker());
        element->slotCurrentPosition(350);
        // Starts after the opening, because the new folder has no parameter files and the errors
        // about them are not the subject here.
        QSignalSpy errors(element, &AbstractGadrelObject::signalErrorMsg);
        element->slotProcessTask(QStringLiteral("cal-cam"), QStringLiteral("calibrate"));
        QCOMPARE(errors.count(), 0);
        // Both cameras get a file for position 10, in the folder from which the worker reads.
        QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("S2-link-10.json"))));
        QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("S1-link-10.json"))));

        // The next capture of the position loads that link into the camera.
        lib.setJsonAt("/Cameras/BySerialNo/S2/Link", QStringLiteral("{\"Target\":\"Other\"}"));
        // The camera's link was just overwritten with "Other". If "Workspace" turns up in the zip,
        // it can only come from the saved file.
        QStringList links;
        connect(element, &StereoCamera::signalAddToZip, this, [&](QByteArray data, QString name) {
            if (name.startsWith(QLatin1String("S2-link-")))
                links << QString::fromLatin1(data);
        });
        element->slotProcessTask(QStringLiteral("cal-cam"), QStringLiteral("stereo"));
        // One frame per position, hence one link.
        QCOMPARE(links.size(), 1);
        QVERIFY2(links.first().contains(QLatin1String("Workspace")), qPrintable(links.first()));

        // A folder that cannot be made: the result is an error, not a silent loss.
        QFile blocker(QDir(files.path()).filePath(QStringLiteral("blocked")));
        // An ordinary file takes the place of the parent folder, so a folder "sub" below it cannot
        // be made.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DeviceScreen second;
        second.params.insert(QStringLiteral("StereoCameraFilePath"), QDir(blocker.fileName()).filePath(QStringLiteral("sub")));
        QVERIFY(second.parseDevices(QStringLiteral(
            "<GADREL:StereoCamera Name=\"cam2\" deviceID=\"cal-cam-2\" cam2=\"S2\" framesPerPosition=\"1\"/>")));
        QCoreApplication::sendPostedEvents();
        auto *blocked = second.find<StereoCamera>(QStringLiteral("cam2"));
        QVERIFY(blocked && blocked->worker());
        // Also made after the opening, so the first error in it must be the failed saving.
        QSignalSpy blockedErrors(blocked, &AbstractGadrelObject::signalErrorMsg);
        blocked->slotProcessTask(QStringLiteral("cal-cam-2"), QStringLiteral("calibrate"));
        QVERIFY(blockedErrors.count() >= 1);
        QVERIFY(blockedErrors.first().first().toString().contains(QLatin1String("slotCalibrateResultFile | failed to save")));
    }

    // The element puts the four images of frame 0 into one picture: raw above, rectified below,
    // left and right beside each other. Every file is passed on to the zip, whether or not it is
    // part of the preview.
    void preview()
    {
        StereoCamera element;
        QSignalSpy previews(&element, &StereoCamera::signalStereoPreview);
        QSignalSpy zip(&element, &StereoCamera::signalAddToZip);
        // The two sizes differ so that placing and scaling can be told apart. Raw images are 10 x
        // 8 and set the size of each quarter.
        const QSize raw(10, 8);
        const QSize rectified(6, 4);
        // Frame 1 only passes through; frame 0 builds the picture.
        element.slotAddToZip(png(raw, Qt::black), QStringLiteral("S2-10-64-48-raw-left-1.png"));
        element.slotAddToZip(png(raw, Qt::red), QStringLiteral("S2-10-64-48-raw-left-0.png"));
        element.slotAddToZip(png(raw, Qt::green), QStringLiteral("S2-10-64-48-raw-right-0.png"));
        element.slotAddToZip(png(rectified, Qt::blue), QStringLiteral("S2-10-64-48-rectified-left-0.png"));
        // Three of the four images are in; the preview must wait for the last one, the right
        // rectified image.
        QCOMPARE(previews.count(), 0);
        element.slotAddToZip(png(rectified, Qt::yellow), QStringLiteral("S2-10-64-48-rectified-right-0.png"));
        QCOMPARE(zip.count(), 5);
        QCOMPARE(previews.count(), 1);
        const QImage picture = previews.first().first().value<QImage>();
        // Twice the raw size each way. The right half starts at x = 10 and the lower one at y = 8.
        // A rectified image, scaled to 10 x 6, fills rows 8 to 13, so row 15 is not painted.
        QCOMPARE(picture.size(), QSize(20, 16));
        // One point from each quarter; the four colours prove that no image has landed in
        // another's place.
        QCOMPARE(picture.pixel(2, 2), QColor(Qt::red).rgb());
        QCOMPARE(picture.pixel(15, 2), QColor(Qt::green).rgb());
        QCOMPARE(picture.pixel(2, 10), QColor(Qt::blue).rgb());
        QCOMPARE(picture.pixel(15, 10), QColor(Qt::yellow).rgb());
        // Rectified images are scaled to half the width: 6 x 4 becomes 10 x 6, the rest stays clear.
        QCOMPARE(qAlpha(picture.pixel(2, 15)), 0);

        // The cycle starts again: an undecodable last image resets it without a preview.
        element.slotAddToZip(png(raw, Qt::red), QStringLiteral("x-raw-left-0.png"));
        // The end of the name tells which image it is, so this one closes the cycle. Its bytes
        // cannot be decoded, and no second preview may come.
        element.slotAddToZip(QByteArray("no png"), QStringLiteral("x-rectified-right-0.png"));
        QCOMPARE(previews.count(), 1);
    }

    void previewOfACapture()
    {
        // The four images of frame 0 through a real capture: one preview of twice the image size.
        lib.imageSize = QSize(16, 12);
        DeviceScreen screen;
        screen.params.insert(QStringLiteral("StereoCameraFilePath"), files.path());
        QVERIFY(screen.parseDevices(QStringLiteral(
            "<GADREL:StereoCamera Name=\"cam\" deviceID=\"preview-cam\" xSolution=\"32\" ySolution=\"24\" cam2=\"S2\" "
            "framesPerPosition=\"2\"/>")));
        QCoreApplication::sendPostedEvents();
        auto *element = screen.find<StereoCamera>(QStringLiteral("cam"));
        QVERIFY(element && element->worker());
        QSignalSpy previews(element, &StereoCamera::signalStereoPreview);
        element->slotProcessTask(QStringLiteral("preview-cam"), QStringLiteral("stereo"));
        // Two frames are taken, but frame 1 adds nothing to the preview, so one arrives.
        QCOMPARE(previews.count(), 1);
        // Two images of 16 x 12 each way: 32 x 24.
        QCOMPARE(previews.first().first().value<QImage>().size(), QSize(32, 24));
    }

    void showImageReturnsAtOnce()
    {
        StereoCamera element;
        // OpenCV takes rows before columns, so this image is 6 wide and 4 high.
        cv::Mat image(4, 6, CV_8UC3, cv::Scalar(255, 0, 0));
        element.slotShowImage(image);
        // The window exists when the slot returns; a slot waiting for the user to close it would
        // hang the test here.
        QVERIFY(element.imageWindow());
        QCOMPARE(element.imageWindow()->windowTitle(), QStringLiteral("Bild"));
    }

    // Two kinds of bad value are treated differently: text that is not a number leaves the default
    // without a word, while a number out of range also leaves the default but reports an error
    // naming the attribute.
    void dataElementAttributes_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QVariantList>("expected"); // classSize, classCount, minHeightCam1, xMin, xMax, yMin, yMax
        QTest::addColumn<QString>("error");
        QTest::newRow("absent attributes keep the defaults")
            << QString() << QVariantList{0, 100, 0.0, 0, 0, 0, 0} << QString();
        // The field runs from minus half to plus half the solution, in whole numbers cut towards
        // zero: 641 gives -320 to 320. For -5 the half is -2, so the minimum becomes 2 and the
        // maximum -2.
        QTest::newRow("odd and negative solutions")
            << QStringLiteral("xSolution=\"641\" ySolution=\"-5\" classSize=\"2\" classCount=\"50\"")
            << QVariantList{2, 50, 0.0, -320, 320, 2, -2} << QString();
        // Numbers need a point as decimal sign. "2,5" leaves 0.0 and raises no error.
        QTest::newRow("a minimum height with a comma is no number")
            << QStringLiteral("minHeightCam1=\"2,5\"") << QVariantList{0, 100, 0.0, 0, 0, 0, 0} << QString();
        // A count of 0 is refused and the default 100 remains, whereas a class size of 0 is the
        // default itself.
        QTest::newRow("class count 0 is refused")
            << QStringLiteral("classCount=\"0\"") << QVariantList{0, 100, 0.0, 0, 0, 0, 0} << QStringLiteral("classCount");
        QTest::newRow("class size below 0 is refused")
            << QStringLiteral("classSize=\"-3\"") << QVariantList{0, 100, 0.0, 0, 0, 0, 0} << QStringLiteral("classSize");
        QTest::newRow("a negative minimum height is refused")
            << QStringLiteral("minHeightCam1=\"-1.5\"") << QVariantList{0, 100, 0.0, 0, 0, 0, 0} << QStringLiteral("minHeightCam1");
    }
    void dataElementAttributes()
    {
        QFETCH(QString, attributes);
        QFETCH(QVariantList, expected);
        QFETCH(QString, error);
        StereoData element;
        QSignalSpy errors(&element, &AbstractGadrelObject::signalErrorMsg);
        QXmlAttributes list;
        const QString xml = QStringLiteral("<a %1/>").arg(attributes);
        // The text is parsed with QDom and copied into the QXmlAttributes that the element takes.
        // The node map has no fixed order, so the result must not depend on the order of the
        // attributes.
        QDomDocument document;
        QVERIFY(document.setContent(xml));
        const QDomNamedNodeMap map = document.documentElement().attributes();
        for (int i = 0; i < map.count(); ++i)
            list.append(map.item(i).nodeName(), QString(), map.item(i).nodeName(), map.item(i).nodeValue());
        element.applyXMLAttributes(QStringLiteral("GADREL:StereoData"), list, nullptr, QString());
        const StereoDataParam p = element.param();
        // The minimum height is a float in the parameters and turned into a double here, to match
        // the type of the expected values.
        QCOMPARE(QVariantList({p.classSize, p.classCount, double(p.minHeightCam1), p.fieldXMin, p.fieldXMax, p.fieldYMin,
                               p.fieldYMax}),
                 expected);
        QCOMPARE(errors.count(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty())
            QVERIFY(errors.first().first().toString().contains(error));
    }

    void dataElementFourteenAttributes()
    {
        DeviceScreen screen;
        // Every one of the fourteen attributes gets a value different from its default where the
        // test above shows one, so an attribute that is not read stands out.
        QVERIFY(screen.parseDevices(QStringLiteral(
            "<GADREL:StereoData Name=\"data\" rangeInPercent=\"10\" minHeightCam1=\"1.5\" minHeightCam2=\"2.5\" "
            "minHeightCam3=\"3.5\" ySolution=\"480\" xSolution=\"640\" deltaMax=\"4\" minConfirmations=\"3\" "
            "deviceID=\"data-attr\" classSize=\"5\" classCount=\"40\" histogramLimit=\"0.5\" calPlateThickness=\"1.25\" "
            "fileName=\"item.png\"/>")));
        QCoreApplication::sendPostedEvents();
        auto *element = screen.find<StereoData>(QStringLiteral("data"));
        QVERIFY(element);
        const StereoDataParam p = element->param();
        // The last two are derived: -320 is minus half of 640, and 240 is half of 480.
        QCOMPARE(QList<int>({p.rangeInPercent, p.ySolution, p.xSolution, p.deltaMax, p.minConfirmations, p.classSize,
                             p.classCount, p.fieldXMin, p.fieldYMax}),
                 QList<int>({10, 480, 640, 4, 3, 5, 40, -320, 240}));
        // These values have exact binary forms, so comparing floats for equality works.
        QCOMPARE(QList<float>({p.minHeightCam1, p.minHeightCam2, p.minHeightCam3, p.histogramLimit, p.calPlateThickness}),
                 QList<float>({1.5f, 2.5f, 3.5f, 0.5f, 1.25f}));
        QCOMPARE(p.deviceID, QStringLiteral("data-attr"));
        QCOMPARE(p.fileName, QStringLiteral("item.png"));
        // Not an attribute: the session comes from the screen.
        QCOMPARE(p.sessionID, QStringLiteral("TESTSESSION"));
        auto *worker = qobject_cast<StereoDataWorker *>(element->worker());
        QVERIFY(worker);
        // The worker has its own parameters, so they are checked as well as the element's.
        QCOMPARE(worker->param().classCount, 40);

        // Uploads carry the element's file name; the worker's minimum height follows the camera.
        QSignalSpy uploads(element, &StereoData::signalUpload);
        QSignalSpy waits(element, &StereoData::signalUploadWait);
        // The names passed in, a.png and b.png, are replaced by the fileName attribute; the data
        // and the wait flag go through as arguments.
        element->slotUpload("x", QStringLiteral("a.png"));
        element->slotUploadWait("y", QStringLiteral("b.png"), true);
        QCOMPARE(uploads.first().at(1).toString(), QStringLiteral("item.png"));
        QCOMPARE(waits.first().at(1).toString(), QStringLiteral("item.png"));
        QCOMPARE(waits.first().at(2).toBool(), true);
        element->slotUseCamera3();
        // Choosing camera 3 selects minHeightCam3, which is 3.5.
        QCOMPARE(worker->minHeight(), 3.5f);
        // A height set directly replaces the one that came with the camera.
        element->slotSetMinHeight(7.0f);
        QCOMPARE(worker->minHeight(), 7.0f);
        QSignalSpy tasks(element, &AbstractGadrelObject::signalTaskCompleted);
        // The device matches, yet a stereo task is not this element's to complete. An answer here
        // would look like the end of the camera's capture.
        element->slotProcessTask(QStringLiteral("data-attr"), QStringLiteral("stereo"));
        QCOMPARE(tasks.count(), 0);
    }

    // A depth map is large and passes several signals on its way from the camera worker to the
    // data worker. The vector shares its memory between copies, so equal addresses at both ends
    // prove that no step made a deep copy.
    void depthMapsReachTheEvaluationWorkerUncopied()
    {
        DeviceScreen screen;
        screen.params.insert(QStringLiteral("StereoCameraFilePath"), files.path());
        QVERIFY(screen.parseDevices(QStringLiteral(
            "<GADREL:StereoCamera Name=\"cam\" deviceID=\"relay-cam\" xSolution=\"32\" ySolution=\"24\" cam2=\"S2\" "
            "framesPerPosition=\"3\"/>"
            "<GADREL:StereoData Name=\"data\" deviceID=\"relay-data\" xSolution=\"32\" ySolution=\"24\"/>")));
        QCoreApplication::sendPostedEvents();
        auto *camera = screen.find<StereoCamera>(QStringLiteral("cam"));
        auto *data = screen.find<StereoData>(QStringLiteral("data"));
        QVERIFY(camera && data);
        auto *worker = qobject_cast<StereoDataWorker *>(data->worker());
        QVERIFY(worker);
        // The test makes this connection itself; the two elements do not find each other by being
        // on one screen.
        connect(camera, &StereoCamera::signalRenderedDepthMapFound, data, &StereoData::slotRenderedDepthMapFound);
        const float *sent = nullptr;
        // Overwritten with each frame, so after the capture it holds the address of the last map,
        // the one that lastDepthMap returns.
        connect(qobject_cast<StereoCameraWorker *>(camera->worker()), &StereoCameraWorker::signalRenderedDepthMapFound,
                this, [&sent](FloatVector values) { sent = values.constData(); });
        camera->slotProcessTask(QStringLiteral("relay-cam"), QStringLiteral("stereo"));
        QCOMPARE(worker->depthMapCount(), 3);
        // Counts points and not floats: 3 maps of 32 * 24 make 2304, while each point takes three
        // values.
        QCOMPARE(worker->pointCount(), qint64(3 * 32 * 24));
        QCOMPARE(worker->serial(), QStringLiteral("S2"));
        // Guards the comparison below, where two null pointers would also be equal.
        QVERIFY(sent);
        // Uses constData on both sides, since access for writing would detach the shared vector
        // and give a new address.
        QCOMPARE(worker->lastDepthMap().constData(), sent);
    }
};

QTEST_MAIN(TestStereoCamera)
#include "tst_stereocamera.moc"
