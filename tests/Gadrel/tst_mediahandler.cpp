// Media handler element and worker with video files the test writes (MJPG): video paths kept
// inside the video folder, pictures and their names per mode, live view and playback to the end
// of the file, frame stepping, the frame-rate measurement, recording, a timer started twice, and
// tasks of the capture sequence including a camera that fails.

#include "gadreltestsupport.h"

#include "mediahandler.h"
#include "mediahandleworker.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <opencv2/videoio.hpp>
#include "testsupport.h"

using GadrelTest::DeviceScreen;

namespace {

// Plays short MJPG clips as if they were cameras and checks what the media worker and its screen
// element make of them. The worker runs in a thread of its own: a case queues slot calls to it,
// and a receiver in the test's thread gathers the answers while the event loop turns. The clips,
// their folder and the process-wide camera opener are set up once, before all cases. Device 1 gets
// the 60-frame clip, device 9 fails to open, and any other number gets the 5-frame clip. Cases
// that build a worker directly stop its thread before it goes out of scope.
bool writeClip(const QString &path, int frames, double fps)
{
    // Size takes the width first: pictures of 64 by 48 in colour.
    cv::VideoWriter writer(path.toStdString(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, cv::Size(64, 48), true);
    // A writer without the codec, or with a path it cannot create, does not throw; it just stays
    // closed.
    if (!writer.isOpened())
        return false;
    // Mat takes rows before columns, so 48, 64 here is the same picture as Size(64, 48) above. The
    // first channel changes with the frame and wraps at 256: frame 3 has 30, frame 26 has 260 -
    // 256 = 4.
    for (int i = 0; i < frames; ++i)
        writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(10 * i % 256, 100, 200)));
    // The writer's destructor closes the file on return, so the clip is complete before a caller
    // opens it.
    return true;
}

// Everything the worker sends, received in the test's thread.
struct Received : QObject
{
    // Passing this as the context makes Qt deliver the worker's signals in the thread of this
    // object. The fields therefore need no lock, but they change only while the test's event loop
    // runs, as in the ZAV_TRY checks. It is declared after the worker in every case and so goes
    // first, taking the connections with it.
    explicit Received(MediaHandleWorker *worker)
    {
        connect(worker, &MediaHandleWorker::signalSetImageLiveBroadcast, this, [this](QImage) { ++live; });
        connect(worker, &MediaHandleWorker::signalSetImagePlayback, this, [this](QImage) { ++playback; });
        connect(worker, &MediaHandleWorker::signalSetImageFreeze, this, [this](QImage image) { freeze << image; });
        // signalImageCaptured has two overloads, and qOverload picks one: this one carries a
        // picture to show, the next one the bytes and name of an upload.
        connect(worker, qOverload<QImage>(&MediaHandleWorker::signalImageCaptured), this, [this](QImage image) { pictures << image; });
        connect(worker, qOverload<QByteArray, QString>(&MediaHandleWorker::signalImageCaptured), this,
                [this](QByteArray, QString name) { uploads << name; });
        // The name is noted before the data is checked. A failing QVERIFY leaves only this lambda,
        // yet it still marks the case as failed.
        connect(worker, &MediaHandleWorker::signalAddToZip, this, [this](QByteArray data, QString name) {
            zip << name;
            QVERIFY(!QImage::fromData(data, "PNG").isNull());
        });
        connect(worker, &MediaHandleWorker::signalFrameCount, this, [this](int count) { counts << count; });
        connect(worker, &DeviceWorker::signalTaskCompleted, this, [this](QString text) { completions << text; });
        // Kept as type, bar and text, as in "8|Error: Playback video is empty!", so that one
        // comparison covers both.
        connect(worker, &DeviceWorker::signalMessage, this,
                [this](Duravo::PopupMessageType type, QString text) { messages << QStringLiteral("%1|%2").arg(int(type)).arg(text); });
        // Only the level and the text are kept; the source name and line number would tie the
        // cases to the layout of the worker's code.
        connect(worker, &DeviceWorker::signalGadrelLog, this,
                [this](int level, QString, QString, int, QString text) { lines << QStringLiteral("%1|%2").arg(level).arg(text); });
    }
    // Counts pictures since the object was made or since a case set it back to 0.
    int live = 0;
    int playback = 0;
    QList<QImage> freeze;
    QList<QImage> pictures;
    QStringList uploads;
    QStringList zip;
    QList<int> counts;
    QStringList completions;
    QStringList messages;
    QStringList lines;
};

} // namespace

class TestMediaHandler : public QObject
{
    Q_OBJECT

private:
    // Serves as the video folder of all parameters and holds both clips. It is removed with the
    // test object.
    QTemporaryDir folder;
    // Full path of the 5-frame clip, empty until initTestCase has written it.
    QString clip;

    // The device text is both name and identifier. It decides which clip the opener plays, and it
    // comes back in picture names and completions.
    MediaHandleWorkerParam param(const QString &device = QStringLiteral("2")) const
    {
        MediaHandleWorkerParam p;
        p.name = device;
        p.deviceId = device;
        p.videoFolder = folder.path();
        p.videoPlaybackFilePath = clip;
        return p;
    }
    // Counts the running timers in the worker's own thread, where they live. The call waits its
    // turn behind everything queued to the worker before it, so it also serves as a way to let
    // earlier calls finish.
    int activeTimers(MediaHandleWorker *worker)
    {
        int active = 0;
        // The call blocks until the lambda has run, which is why it may write to a local variable
        // by reference. It would lock up if the worker lived in the calling thread.
        QMetaObject::invokeMethod(worker, [worker, &active] {
            for (QTimer *timer : worker->findChildren<QTimer *>())
                active += timer->isActive() ? 1 : 0;
        }, Qt::BlockingQueuedConnection);
        return active;
    }

private slots:
    void initTestCase()
    {
        // A file that does not open is offered to every capture back end, the digital-camera one
        // included, which scans the machine's USB bus for cameras (slow, and it depends on what is
        // plugged in). These tests use files only: that back end stays off.
        qputenv("OPENCV_VIDEOIO_PRIORITY_GPHOTO2", "0");
        QVERIFY(folder.isValid());
        clip = QDir(folder.path()).filePath(QStringLiteral("clip.avi"));
        QVERIFY2(writeClip(clip, 5, 25.0), "OpenCV writes MJPG files");
        // The measurement shows 50 frames, more than the short clip has, so a longer one is
        // needed.
        QVERIFY(writeClip(QDir(folder.path()).filePath(QStringLiteral("long.avi")), 60, 25.0));
        // Cameras are played from the files: device 9 opens nothing.
        const QString path = folder.path();
        // The path is copied into the lambda, because worker threads call it long after this
        // function has returned. Returning false stands for a camera that does not open.
        MediaHandleWorker::setCameraOpener([path](cv::VideoCapture &capture, int device) {
            if (device == 9)
                return false;
            // Opening starts the file at its beginning, so a camera on the short clip gives five
            // frames and then fails to read.
            return capture.open(QDir(path).filePath(device == 1 ? QStringLiteral("long.avi") : QStringLiteral("clip.avi")).toStdString());
        });
    }
    void cleanupTestCase()
    {
        // A worker that is still running could ask for a camera, so the threads end before the
        // opener is taken away.
        GadrelObjectInterface::endWorkerThreads();
        MediaHandleWorker::setCameraOpener({});
    }

    void videoPaths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a file of the folder") << QStringLiteral("clip.avi") << true;
        // The file need not exist, since a recording creates it; its folder does exist.
        QTest::newRow("a new file of the folder") << QStringLiteral("new.avi") << true;
        QTest::newRow("a file of a subfolder") << QStringLiteral("sub/take.avi") << true;
        // An empty name is accepted and stands for no file, so videoPaths() does not compare its
        // resolved path.
        QTest::newRow("no name") << QString() << true;
        QTest::newRow("up and out") << QStringLiteral("../clip.avi") << false;
        // Goes into sub, back to the folder and then one further up, so the path ends outside
        // although it begins inside.
        QTest::newRow("up inside the name") << QStringLiteral("sub/../../x.avi") << false;
        QTest::newRow("an absolute path") << QStringLiteral("/etc/passwd") << false;
        // The name itself looks harmless. Only following the link shows that it leads out of the
        // folder.
        QTest::newRow("a link that leads out") << QStringLiteral("out.avi") << false;
        QTest::newRow("a folder link that leads out") << QStringLiteral("outdir/x.avi") << false;
        // Differs from new.avi in that the folder itself is absent, not just the file.
        QTest::newRow("a folder that does not exist") << QStringLiteral("missing/x.avi") << false;
    }
    void videoPaths()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QDir(folder.path()).mkpath(QStringLiteral("sub"));
        // The outside folder is new for each row and goes at its end, so the links into it have to
        // be made anew each time.
        QTemporaryDir outside;
        // The target o.avi is never created: a link that leads out is refused even when there is
        // nothing at its end.
        QFile::link(QDir(outside.path()).filePath(QStringLiteral("o.avi")), QDir(folder.path()).filePath(QStringLiteral("out.avi")));
        QFile::link(outside.path(), QDir(folder.path()).filePath(QStringLiteral("outdir")));
        QString resolved;
        QString error;
        QCOMPARE(MediaHandleWorker::resolveVideoPath(folder.path(), name, &resolved, &error), accepted);
        // The folder's canonical path is used because the temporary folder may itself be reached
        // through a link. The slash at the end keeps a neighbour whose name merely begins the same
        // from passing.
        if (accepted && !name.isEmpty())
            QVERIFY(resolved.startsWith(QFileInfo(folder.path()).canonicalFilePath() + QLatin1Char('/')));
        if (!accepted)
            QVERIFY(error.contains(name));
        // QFile::link does not replace an existing name, so the links must go before the next row.
        // Removing a link leaves its target alone.
        QFile::remove(QDir(folder.path()).filePath(QStringLiteral("out.avi")));
        QFile::remove(QDir(folder.path()).filePath(QStringLiteral("outdir")));
    }

    void pictures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("zip");
        QTest::addColumn<QStringList>("uploads");
        // Mode 0 names the picture after the device and the angle, offset included: 350 + 30 =
        // 380, less a full turn of 360 leaves 20, hence "2-20.png".
        QTest::newRow("zip at 350 with offset 30") << 0 << 350 << 30 << QString() << QStringList{QStringLiteral("2-20.png")} << QStringList();
        // A negative angle is kept and not turned into 315, so the name has two dashes: the
        // separator and the sign.
        QTest::newRow("zip at -45") << 0 << -45 << 0 << QString() << QStringList{QStringLiteral("2--45.png")} << QStringList();
        QTest::newRow("upload under the file name") << 1 << 0 << 0 << QStringLiteral("pic.png") << QStringList()
                                                    << QStringList{QStringLiteral("pic.png")};
        // Without a name nothing is uploaded, but the picture and the completion are still
        // expected.
        QTest::newRow("upload without a file name sends nothing") << 1 << 0 << 0 << QString() << QStringList() << QStringList();
        // Mode 2 uses neither way out, even though a file name is set.
        QTest::newRow("show only") << 2 << 0 << 0 << QStringLiteral("pic.png") << QStringList() << QStringList();
    }
    void pictures()
    {
        QFETCH(int, mode);
        QFETCH(int, position);
        QFETCH(int, offset);
        QFETCH(QString, fileName);
        QFETCH(QStringList, zip);
        QFETCH(QStringList, uploads);
        MediaHandleWorker worker;
        Received got(&worker);
        MediaHandleWorkerParam p = param();
        p.offsetCam1 = offset;
        p.fileName = fileName;
        // Queued before the capture and so handled before it; the worker has to know the position
        // when it forms the picture's name.
        QMetaObject::invokeMethod(&worker, "slotCurrentPosition", Qt::QueuedConnection, Q_ARG(int, position));
        QMetaObject::invokeMethod(&worker, "slotCaptureSimpleImage", Qt::QueuedConnection,
                                  Q_ARG(MediaHandleWorkerParam, p), Q_ARG(int, mode));
        // The completion carries the device name. The checks below do not wait, so the picture,
        // the zip entry and the upload must have been delivered by the time it arrives.
        ZAV_TRY_COMPARE(got.completions, QStringList{QStringLiteral("2")});
        QCOMPARE(got.pictures.size(), 1);
        QCOMPARE(got.pictures.first().size(), QSize(64, 48));
        QCOMPARE(got.zip, zip);
        QCOMPARE(got.uploads, uploads);
        QVERIFY(got.messages.isEmpty());
        // The worker is a local object and its thread must not outlive it.
        worker.stopOwnThread();
    }

    void liveViewPlaybackAndStepping()
    {
        MediaHandleWorker worker;
        Received got(&worker);
        MediaHandleWorkerParam p = param();
        // At 200 frames a second a tick takes 1000 / 200 = 5 ms, so a clip of five frames is over
        // quickly.
        p.fps = 200.0f;
        // Live view from a camera that ends after five frames: then the camera error, once.
        QMetaObject::invokeMethod(&worker, "slotStartLiveBroadcast", Qt::QueuedConnection, Q_ARG(MediaHandleWorkerParam, p));
        ZAV_TRY_COMPARE(got.messages, QStringList{QStringLiteral("8|Error: Camera accessed not successfully!")});
        // Signals from one thread arrive in the order they were sent, so all five pictures are
        // counted by the time the error message is seen.
        QCOMPARE(got.live, 5);
        // The log line follows the message.
        ZAV_TRY_VERIFY(got.lines.contains(QStringLiteral("1|slotProcessFrame | Camera accessed not successfully!")));
        // No stop was called: the failed read ended the timer itself, which is also why the error
        // comes once and not at every tick.
        QCOMPARE(activeTimers(&worker), 0);

        // Playback of the whole file, then the playback error.
        got.messages.clear();
        // The same worker is used again, so a live view that ended in an error must not stand in
        // the way of the playback.
        QMetaObject::invokeMethod(&worker, "slotStartVideoPlayback", Qt::QueuedConnection, Q_ARG(MediaHandleWorkerParam, p));
        ZAV_TRY_COMPARE(got.messages, QStringList{QStringLiteral("8|Error: Playback video is empty!")});
        QCOMPARE(got.playback, 5);
        QCOMPARE(activeTimers(&worker), 0);

        // Frame stepping: the count, a frame, and a file that does not open.
        QMetaObject::invokeMethod(&worker, "slotInitVideoFreeze", Qt::QueuedConnection, Q_ARG(MediaHandleWorkerParam, p));
        // The count is that of the frames written by writeClip.
        ZAV_TRY_COMPARE(got.counts, QList<int>{5});
        QMetaObject::invokeMethod(&worker, "slotGoToFrame", Qt::QueuedConnection, Q_ARG(int, 3), Q_ARG(MediaHandleWorkerParam, p));
        ZAV_TRY_COMPARE(got.freeze.size(), 1);
        QCOMPARE(got.freeze.first().size(), QSize(64, 48));
        MediaHandleWorkerParam missing = p;
        missing.videoPlaybackFilePath = QDir(folder.path()).filePath(QStringLiteral("none.avi"));
        QMetaObject::invokeMethod(&worker, "slotInitVideoFreeze", Qt::QueuedConnection, Q_ARG(MediaHandleWorkerParam, missing));
        // A file that does not open is reported as 0 frames. The list keeps the earlier 5 in front
        // of it.
        ZAV_TRY_COMPARE(got.counts, QList<int>({5, 0}));
        QMetaObject::invokeMethod(&worker, "slotGoToFrame", Qt::QueuedConnection, Q_ARG(int, 1), Q_ARG(MediaHandleWorkerParam, p));
        // Blocks until the worker has handled this call, and with it the slotGoToFrame queued
        // before it.
        QMetaObject::invokeMethod(&worker, "slotCloseAll", Qt::BlockingQueuedConnection);
        QCOMPARE(got.freeze.size(), 1);
        worker.stopOwnThread();
    }

    void timerStartedTwice()
    {
        MediaHandleWorker worker;
        // Device 1 has 60 frames and the rate below is one a second, so the clip cannot run out
        // and stop the timer while the timers are counted.
        MediaHandleWorkerParam p = param(QStringLiteral("1"));
        p.fps = 1.0f;
        QMetaObject::invokeMethod(&worker, "slotStartLiveBroadcast", Qt::QueuedConnection, Q_ARG(MediaHandleWorkerParam, p));
        QMetaObject::invokeMethod(&worker, "slotStartLiveBroadcast", Qt::QueuedConnection, Q_ARG(MediaHandleWorkerParam, p));
        // Both starts have been handled when the count is taken. If the second had added a timer
        // instead of using the first again, the result would be 2.
        QCOMPARE(activeTimers(&worker), 1);
        QMetaObject::invokeMethod(&worker, "slotStopLiveBroadcast", Qt::QueuedConnection, Q_ARG(MediaHandleWorkerParam, p));
        // One stop is enough after two starts.
        QCOMPARE(activeTimers(&worker), 0);
        worker.stopOwnThread();
    }

    void measurement_data()
    {
        QTest::addColumn<float>("fps");
        QTest::addColumn<bool>("warning");
        // The given rate is compared with the measured one. A thousandth of a frame a second is
        // below what a machine reaches, and the 1.0e9 of the next row is far above it.
        QTest::newRow("within the limit") << 0.001f << false;
        QTest::newRow("above the limit: the warning first") << 1.0e9f << true;
    }
    void measurement()
    {
        QFETCH(float, fps);
        QFETCH(bool, warning);
        MediaHandleWorker worker;
        Received got(&worker);
        // Device 1 plays the 60-frame clip, which lasts for the 50 frames that are measured.
        MediaHandleWorkerParam p = param(QStringLiteral("1"));
        p.fps = fps;
        QMetaObject::invokeMethod(&worker, "slotRunBenchmark", Qt::QueuedConnection, Q_ARG(MediaHandleWorkerParam, p));
        ZAV_TRY_COMPARE(got.messages.size(), 1);
        QVERIFY(got.messages.first().startsWith(QStringLiteral("1|Max possible frames per second: ")));
        QCOMPARE(got.live, 50);
        // indexOf matches the pattern against the whole line, hence the .* at its end, and gives
        // -1 if no line fits. The number in the line depends on the machine and is left open.
        const int info = got.lines.indexOf(QRegularExpression(QStringLiteral("^3\\|calculateMaxFPS \\| Max possible frames per second: .*")));
        const int warned = got.lines.indexOf(QRegularExpression(QStringLiteral("^2\\|calculateMaxFPS \\| Given FPS exceeding .*")));
        QVERIFY(info >= 0);
        // The warning must be there in one row and absent in the other, so its presence is
        // compared and not just required.
        QCOMPARE(warned >= 0, warning);
        if (warning)
            QVERIFY(warned < info);
        QCOMPARE(activeTimers(&worker), 0);
        worker.stopOwnThread();
    }

    void recording()
    {
        MediaHandleWorker worker;
        Received got(&worker);
        // A target the writer cannot open reports the writer error once; live view goes on.
        MediaHandleWorkerParam p = param();
        p.fps = 200.0f;
        // The folder named missing does not exist, so the writer cannot create the file.
        p.videoCaptureFilePath = QDir(folder.path()).filePath(QStringLiteral("missing/rec.avi"));
        QMetaObject::invokeMethod(&worker, "slotStartRecord", Qt::QueuedConnection, Q_ARG(MediaHandleWorkerParam, p));
        // Counted and not compared as a whole list, because the writer error stands in it as well.
        ZAV_TRY_COMPARE(got.messages.count(QStringLiteral("8|Error: Camera accessed not successfully!")), 1);
        // Five frames came by with no open writer, yet the error is told only once.
        QCOMPARE(got.messages.count(QStringLiteral("8|Error: VideoWriter not accessed successfully!")), 1);
        QCOMPARE(got.live, 5);
        // Blocks until the recording has been ended, so the next start finds the worker at rest.
        QMetaObject::invokeMethod(&worker, "slotStopRecord", Qt::BlockingQueuedConnection, Q_ARG(MediaHandleWorkerParam, p));

        // Into the folder: written where Debian's writer has the codec, else the writer error.
        got.messages.clear();
        got.live = 0;
        p.videoCaptureFilePath = QDir(folder.path()).filePath(QStringLiteral("rec.avi"));
        QMetaObject::invokeMethod(&worker, "slotStartRecord", Qt::QueuedConnection, Q_ARG(MediaHandleWorkerParam, p));
        ZAV_TRY_VERIFY(got.messages.contains(QStringLiteral("8|Error: Camera accessed not successfully!")));
        // The stop has to be complete before the file size is read, as a file still being written
        // may show a size that is not final.
        QMetaObject::invokeMethod(&worker, "slotStopRecord", Qt::BlockingQueuedConnection, Q_ARG(MediaHandleWorkerParam, p));
        const bool written = QFileInfo(p.videoCaptureFilePath).size() > 0;
        // Exactly one of the two must hold: a file with content, or the writer error. An empty
        // file without an error fails, and so does an error beside a written file. A file that
        // does not exist has size 0.
        QCOMPARE(got.messages.contains(QStringLiteral("8|Error: VideoWriter not accessed successfully!")), !written);
        worker.stopOwnThread();
    }

    void elementTasks_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("task");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no task: a picture to show") << QStringLiteral("3") << QString() << 1 << QString();
        QTest::newRow("simpletozip") << QStringLiteral("3") << QStringLiteral("simpletozip") << 1 << QString();
        // An unknown task still sends its completion, since a capture sequence would otherwise
        // wait for this step for ever. It leaves a warning and takes no picture.
        QTest::newRow("unknown task completes at once")
            << QStringLiteral("3") << QStringLiteral("simpletoftp") << 0 << QStringLiteral("slotProcessTask | Unknow command: simpletoftp for device: 3");
        // A task for another device is no concern of this element: no picture, no completion and
        // no warning.
        QTest::newRow("another device") << QStringLiteral("4") << QStringLiteral("simpletest") << 0 << QString();
    }
    void elementTasks()
    {
        QFETCH(QString, device);
        QFETCH(QString, task);
        QFETCH(int, pictures);
        QFETCH(QString, warning);
        GadrelTest::BoxRecorder boxes;
        DeviceScreen screen;
        // Set before parsing, because the element resolves its video paths against this folder
        // while it is read.
        screen.params.insert(QStringLiteral("VideoFilePath"), folder.path());
        QVERIFY(screen.parseDevices(QStringLiteral(
            "<GADREL:MediaHandler Name=\"3\" fileName=\"m.png\" videoPlaybackFilePath=\"clip.avi\" "
            "videoCaptureFilePath=\"../escape.avi\"/>")));
        auto *element = screen.find<MediaHandler>(QStringLiteral("3"));
        QVERIFY(element && element->worker());
        // The element gives no frame rate, so this is the default.
        QCOMPARE(element->param().fps, 10.0f);
        // The relative name from the screen has become a full path below the canonical folder.
        QCOMPARE(element->param().videoPlaybackFilePath, QDir(QFileInfo(folder.path()).canonicalFilePath()).filePath(QStringLiteral("clip.avi")));
        // A path that leaves the folder is dropped and stays empty, while the element itself is
        // still created and usable.
        QCOMPARE(element->param().videoCaptureFilePath, QString());
        QStringList images;
        connect(element, &MediaHandler::signalSetImagePicture, this, [&images](QImage) { images << QStringLiteral("picture"); });
        QSignalSpy done(element, &AbstractGadrelObject::signalTaskCompleted);
        QSignalSpy warned(element, &AbstractGadrelObject::signalWarningMsg);
        // The call without a task is an overload of its own and has to take a picture to show.
        if (task.isEmpty())
            element->slotProcessTask(device);
        else
            element->slotProcessTask(device, task);
        // Only the row for another device has neither a picture nor a warning. No completion comes
        // for it, so there is nothing to wait for.
        if (pictures || !warning.isEmpty())
            ZAV_TRY_COMPARE(done.count(), 1);
        ZAV_TRY_COMPARE(images.size(), pictures);
        if (done.count())
            QCOMPARE(done.first().first().toString(), QStringLiteral("3"));
        QCOMPARE(warned.count(), warning.isEmpty() ? 0 : 1);
        // Only the end is compared, because the line begins with other columns before the message.
        if (!warning.isEmpty())
            QVERIFY(warned.first().first().toString().endsWith(warning));
        // The only box is the refusal of the recording path that leaves the folder.
        QVERIFY(boxes.boxes.filter(QStringLiteral("accessed not successfully")).isEmpty());
    }

    void cameraFailureAbortsTheSequence()
    {
        GadrelTest::BoxRecorder boxes;
        DeviceScreen screen;
        screen.params.insert(QStringLiteral("VideoFilePath"), folder.path());
        // Device 9 is the one the opener refuses. The element still gets its worker, as the camera
        // is opened only when a picture is wanted.
        QVERIFY(screen.parseDevices(QStringLiteral("<GADREL:MediaHandler Name=\"9\"/>")));
        auto *element = screen.find<MediaHandler>(QStringLiteral("9"));
        QVERIFY(element && element->worker());
        QSignalSpy errors(element, &AbstractGadrelObject::signalErrorMsg);
        QSignalSpy done(element, &AbstractGadrelObject::signalTaskCompleted);
        element->slotProcessTask(QStringLiteral("9"), QStringLiteral("simpletest"));
        ZAV_TRY_COMPARE(errors.count(), 1);
        QVERIFY(errors.first().first().toString().endsWith(QLatin1String("initCamera | Camera accessed not successfully!")));
        ZAV_TRY_COMPARE(boxes.boxes.filter(QStringLiteral("Error: Camera accessed not successfully!")).size(), 1);
        // A failed picture sends no completion. The controller would take one as a finished step
        // and go on, whereas the ERROR line makes it abort the run.
        QCOMPARE(done.count(), 0);
        // Live view on a camera that never opens: every tick fails, one box per text at a time.
        element->slotStartLiveBroadcast();
        // The error of the task above is still in the count, so two failing ticks are enough to
        // reach three.
        ZAV_TRY_VERIFY(errors.count() >= 3);
        // The live view keeps trying while the camera does not open, so it has to be stopped here.
        element->slotStopLiveBroadcast();
    }
};

// The element cases build screens of widgets, which need the QApplication created by this main
// function.
QTEST_MAIN(TestMediaHandler)
#include "tst_mediahandler.moc"
