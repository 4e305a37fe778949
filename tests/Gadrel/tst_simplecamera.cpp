// Simple camera element and worker against a simulated industrial camera: attributes, capture
// steps and direct requests, every failing camera call with its ERROR line, what is freed and
// closed, exactly one completion, and the picture's pixels from a known frame.

#include "gadreltestsupport.h"

#include "simplecamera.h"
#include "simplecameraworker.h"
#include "ueyeapi.h"

#include <QSignalSpy>
#include <QtTest>

#include <vector>

using GadrelTest::DeviceScreen;

namespace {

// Return codes per call name; a frame of known bytes written on "freezeVideo".
class FakeUEye : public UEyeApi
{
public:
    // The handle goes in as the camera number and comes out 100 higher. Camera 2 is logged as
    // "init 2" and closed as "exit 102", so a test can see that the worker uses the returned
    // handle and not the number.
    int initCamera(int *handle, void *) override
    {
        calls << QStringLiteral("init %1").arg(*handle);
        *handle += 100;
        return code("init");
    }
    int loadParameterSetFromEeprom(int) override { return record("eeprom"); }
    int setColorMode(int, int mode) override
    {
        calls << QStringLiteral("color %1").arg(mode);
        return code("color");
    }
    // The buffer has four bytes per pixel whatever depth is asked for, and it belongs to the fake.
    // On failure neither the memory pointer nor the ID is written, so a worker that went on would
    // hold no valid image memory.
    int allocImageMemory(int, int width, int height, int bits, char **memory, int *id) override
    {
        calls << QStringLiteral("alloc %1x%2x%3").arg(width).arg(height).arg(bits);
        if (code("alloc") != 0)
            return code("alloc");
        buffer.assign(size_t(width) * size_t(height) * 4, 0);
        *memory = reinterpret_cast<char *>(buffer.data());
        *id = 7;
        return 0;
    }
    int setImageMemory(int, char *, int id) override
    {
        calls << QStringLiteral("activate %1").arg(id);
        return code("activate");
    }
    // The call is logged but always succeeds: an entry in codes has no influence on it, nor on
    // freeing the memory and closing the camera.
    int setRasterEffect(int, int effect, int on, int) override
    {
        calls << QStringLiteral("effect %1 %2").arg(effect).arg(on);
        return 0;
    }
    // Writes a full frame of 1280 x 960 pixels without checking the size, so image memory of at
    // least that size has to be allocated first.
    int freezeVideo(int, int) override
    {
        calls << QStringLiteral("freeze");
        if (code("freeze") != 0)
            return code("freeze");
        // Blue, green, red, unused: pixel (x, y) = (x % 256, y % 256, 17).
        for (int y = 0; y < 960; ++y) {
            for (int x = 0; x < 1280; ++x) {
                // Pixel (300, 200) starts at byte (200 * 1280 + 300) * 4 = 1025200 and gets 17,
                // 200, 44 and 0x55, since 300 % 256 is 44. The pattern reveals swapped colours,
                // shifted rows and mirrored pictures.
                unsigned char *p = buffer.data() + (size_t(y) * 1280 + size_t(x)) * 4;
                p[0] = 17;
                p[1] = uchar(y % 256);
                p[2] = uchar(x % 256);
                p[3] = 0x55;
            }
        }
        return 0;
    }
    int freeImageMemory(int, char *, int id) override
    {
        // Only the call is logged and the bytes stay in place. A picture that still points into
        // this buffer is detected by picture(), which overwrites the buffer itself.
        calls << QStringLiteral("free %1").arg(id);
        return 0;
    }
    int exitCamera(int handle) override
    {
        calls << QStringLiteral("exit %1").arg(handle);
        return 0;
    }

    // A name without an entry yields 0, the code for success, so a test enters just the call that
    // should fail.
    int code(const char *name) const { return codes.value(QLatin1String(name)); }
    int record(const char *name)
    {
        calls << QLatin1String(name);
        return code(name);
    }

    QHash<QString, int> codes;
    // Calls in the order in which they came, with the arguments that matter. The tests compare
    // this list to check order and clean-up.
    QStringList calls;
    std::vector<unsigned char> buffer;
};

} // namespace

class TestSimpleCamera : public QObject
{
    Q_OBJECT

private:
    // The worker reaches this object through UEyeApi::setInstance(), so it has to outlive every
    // capture made in a test.
    FakeUEye camera;
    std::unique_ptr<GadrelTest::BoxRecorder> boxes;

private slots:
    void initTestCase() { boxes = std::make_unique<GadrelTest::BoxRecorder>(); }
    // Runs before every data row. The assignment clears the codes, calls and buffer of the
    // previous row while the address of the fake stays the same.
    void init()
    {
        camera = FakeUEye();
        UEyeApi::setInstance(&camera);
    }
    // Takes the fake out again after every row, so the interface does not keep a pointer to a
    // member of this test object.
    void cleanup() { UEyeApi::setInstance(nullptr); }

    void attributes_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("mirrorMode");
        QTest::addColumn<bool>("eeprom");
        QTest::addColumn<int>("xResolution");
        QTest::newRow("defaults") << QString() << 0 << false << 0;
        // 640.7 must become 640: the fraction is cut off, and rounding would give 641.
        QTest::newRow("real-number resolution cut, eeprom true")
            << QStringLiteral("xResolution=\"640.7\" loadSettingsFromEeprom=\"true\" mirrorMode=\"3\"") << 3 << true << 640;
        // "yes" does not count as true. Mirror mode 4 is passed on as it is, and mirrorEffects()
        // shows that it has no effect.
        QTest::newRow("eeprom written as yes is false") << QStringLiteral("loadSettingsFromEeprom=\"yes\" mirrorMode=\"4\"")
                                                        << 4 << false << 0;
    }
    void attributes()
    {
        QFETCH(QString, xml);
        QFETCH(int, mirrorMode);
        QFETCH(bool, eeprom);
        QFETCH(int, xResolution);
        DeviceScreen screen;
        // The counter gives every row a new element name and with it a new device ID, which is
        // built from the name.
        static int round = 0;
        const QString name = QStringLiteral("Attr%1").arg(++round);
        QVERIFY(screen.parseDevices(QStringLiteral("<GADREL:SimpleCamera Name=\"%1\" cameraId=\"3\" fileName=\"photo.png\" %2/>")
                                        .arg(name, xml)));
        auto *element = screen.find<SimpleCamera>(name);
        QVERIFY(element && element->worker());
        const SimpleCameraWorkerParam p = element->param();
        QCOMPARE(p.deviceName, name);
        QCOMPARE(p.deviceID, QStringLiteral("SIMPLECAMERA-") + name);
        QCOMPARE(p.cameraId, 3);
        QCOMPARE(p.fileName, QStringLiteral("photo.png"));
        QCOMPARE(p.mirrorMode, mirrorMode);
        QCOMPARE(p.loadSettingsFromEeprom, eeprom);
        QCOMPARE(p.xResolution, xResolution);
    }

    void mirrorEffects_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("effects");
        // Both effects are first switched off and then switched on as needed, so nothing remains
        // from an earlier setting. Mode 3 thus makes four calls: 8 off, 64 off, 8 on, 64 on.
        const QStringList off{QStringLiteral("effect 8 0"), QStringLiteral("effect 64 0")};
        QTest::newRow("0: both off") << 0 << off;
        QTest::newRow("1: up-down on") << 1 << off + QStringList{QStringLiteral("effect 8 1")};
        QTest::newRow("2: left-right on") << 2 << off + QStringList{QStringLiteral("effect 64 1")};
        QTest::newRow("3: both on") << 3 << off + QStringList{QStringLiteral("effect 8 1"), QStringLiteral("effect 64 1")};
        QTest::newRow("4: both off") << 4 << off;
    }
    void mirrorEffects()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, effects);
        SimpleCameraWorker worker;
        SimpleCameraWorkerParam p;
        p.mirrorMode = mode;
        // The slot is called directly and not through a queue, so all camera calls have been made
        // when it returns and the list can be compared without waiting.
        worker.slotCaptureSimpleImage(p, QStringLiteral("cam"));
        QCOMPARE(camera.calls.filter(QStringLiteral("effect")), effects);
    }

    void picture()
    {
        SimpleCameraWorker worker;
        SimpleCameraWorkerParam p;
        p.cameraId = 2;
        // The requested width does not change the capture: memory is still allocated for 1280 x
        // 960 and the shown image has that size.
        p.xResolution = 640;
        p.fileName = QStringLiteral("photo.png");
        QSignalSpy uploads(&worker, &SimpleCameraWorker::signalUpload);
        QSignalSpy shown(&worker, &SimpleCameraWorker::signalShowImage);
        QSignalSpy done(&worker, &DeviceWorker::signalTaskCompleted);
        worker.slotCaptureSimpleImage(p, QStringLiteral("Cam1"));
        // The order matters: memory is active and the effects are set before the frame is taken,
        // and the memory is freed while the camera is still open.
        QCOMPARE(camera.calls,
                 QStringList({QStringLiteral("init 2"), QStringLiteral("color 0"), QStringLiteral("alloc 1280x960x32"),
                              QStringLiteral("activate 7"), QStringLiteral("effect 8 0"), QStringLiteral("effect 64 0"),
                              QStringLiteral("freeze"), QStringLiteral("free 7"), QStringLiteral("exit 102")}));
        QCOMPARE(uploads.count(), 1);
        QCOMPARE(uploads.first().at(1).toString(), QStringLiteral("photo.png"));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().first().toString(), QStringLiteral("Cam1"));
        // The image owns its pixels; the PNG decodes to the same picture.
        camera.buffer.assign(camera.buffer.size(), 0);
        const QImage image = shown.first().first().value<QImage>();
        QCOMPARE(image.size(), QSize(1280, 960));
        // The points are two opposite corners and one inside, where both coordinates differ. For
        // (1279, 959) the expected red is 255 and the expected green 191.
        for (const QPoint &at : {QPoint(0, 0), QPoint(300, 200), QPoint(1279, 959)})
            QCOMPARE(image.pixel(at), qRgb(at.x() % 256, at.y() % 256, 17));
        const QImage decoded = QImage::fromData(uploads.first().first().toByteArray(), "PNG");
        // Images of different formats do not compare as equal, so the decoded picture is first
        // brought to the format of the shown one. The unused fourth byte plays no part in this
        // format.
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), image);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("eeprom");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("tail"); // the calls after the failing one
        QTest::newRow("camera does not open: nothing to close")
            << QStringLiteral("init") << false << QStringLiteral("Error InitCamera") << QStringList();
        // The stored parameters are loaded only if the setting asks for it, so this is the one row
        // with eeprom set. The camera number is 0 by default, hence the handle 100.
        QTest::newRow("stored parameters fail: the camera is closed")
            << QStringLiteral("eeprom") << true << QStringLiteral("Error ParameterSet EEPROM")
            << QStringList{QStringLiteral("exit 100")};
        QTest::newRow("colour mode fails: the camera is closed")
            << QStringLiteral("color") << false << QStringLiteral("Error SetColor") << QStringList{QStringLiteral("exit 100")};
        QTest::newRow("no image memory: no picture of undefined content")
            << QStringLiteral("alloc") << false << QStringLiteral("Error AllocImageMem") << QStringList{QStringLiteral("exit 100")};
        QTest::newRow("memory not activated: freed and closed")
            << QStringLiteral("activate") << false << QStringLiteral("Error SetImageMem")
            << QStringList{QStringLiteral("free 7"), QStringLiteral("exit 100")};
        QTest::newRow("frame fails: freed and closed")
            << QStringLiteral("freeze") << false << QStringLiteral("Error Freeze Video")
            << QStringList{QStringLiteral("free 7"), QStringLiteral("exit 100")};
    }
    void failures()
    {
        QFETCH(QString, failing);
        QFETCH(bool, eeprom);
        QFETCH(QString, error);
        QFETCH(QStringList, tail);
        camera.codes.insert(failing, -1);
        SimpleCameraWorker worker;
        SimpleCameraWorkerParam p;
        p.loadSettingsFromEeprom = eeprom;
        QStringList errors;
        // The connection filters by level because the worker may also log lines that are no
        // errors. A failed comparison in here leaves only the lambda, but it still marks the test
        // as failed.
        connect(&worker, &DeviceWorker::signalGadrelLog, this, [&errors](int level, QString, QString file, int, QString text) {
            QCOMPARE(file, QStringLiteral("simplecameraworker"));
            if (level == ERROR)
                errors << text;
        });
        QSignalSpy uploads(&worker, &SimpleCameraWorker::signalUpload);
        QSignalSpy done(&worker, &DeviceWorker::signalTaskCompleted);
        worker.slotCaptureSimpleImage(p, QStringLiteral("x"));
        QCOMPARE(errors, QStringList{QStringLiteral("slotCaptureSimpleImage | %1, taking Picture failed.").arg(error)});
        QCOMPARE(uploads.count(), 0);
        // A picture that fails still reports its completion exactly once, unlike the scale worker,
        // which reports none after an error.
        QCOMPARE(done.count(), 1);
        // Looks for the first call that begins with the failing name. For "freeze" the list starts
        // with init, color, alloc, activate and two effects, so the index is 6 and "free 7" and
        // "exit 100" follow it.
        int at = -1;
        for (int i = 0; i < camera.calls.size() && at < 0; ++i)
            if (camera.calls.at(i).startsWith(failing))
                at = i;
        QVERIFY2(at >= 0, qPrintable(camera.calls.join(QLatin1Char(','))));
        QStringList after = camera.calls.mid(at + 1);
        // Other calls may follow a failed activation, so this row compares only freeing and
        // closing. The blank in the pattern keeps "freeze" from being taken for "free".
        if (failing == QLatin1String("activate"))
            after = after.filter(QRegularExpression(QStringLiteral("^(free|exit) ")));
        QCOMPARE(after, tail);
    }

    void steps_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("task");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("completions");
        QTest::addColumn<int>("warnings");
        QTest::newRow("simple for this camera") << QStringLiteral("Cam1") << QStringLiteral("simple") << 1 << 1 << 0;
        QTest::newRow("another camera's step is ignored") << QStringLiteral("Cam2") << QStringLiteral("simple") << 0 << 0 << 0;
        // An unknown task gives a warning and completes at once without a picture. The scale
        // element also warns but reports no completion.
        QTest::newRow("an unknown task completes at once") << QStringLiteral("Cam1") << QStringLiteral("stereo") << 0 << 1 << 1;
    }
    void steps()
    {
        QFETCH(QString, target);
        QFETCH(QString, task);
        QFETCH(int, pictures);
        QFETCH(int, completions);
        QFETCH(int, warnings);
        DeviceScreen screen;
        QVERIFY(screen.parseDevices(QStringLiteral("<GADREL:SimpleCamera Name=\"Cam1\" fileName=\"p.png\"/>"
                                                   "<GADREL:SimpleCamera Name=\"Cam2\" fileName=\"q.png\"/>")));
        auto *cam1 = screen.find<SimpleCamera>(QStringLiteral("Cam1"));
        auto *cam2 = screen.find<SimpleCamera>(QStringLiteral("Cam2"));
        QVERIFY(cam1 && cam2 && cam1->worker() && cam2->worker());
        QSignalSpy uploads(cam1, &SimpleCamera::signalUpload);
        QSignalSpy done(cam1, &AbstractGadrelObject::signalTaskCompleted);
        QSignalSpy warned(cam1, &AbstractGadrelObject::signalWarningMsg);
        // The counts are read straight after this call, so the picture, the upload and the
        // completion all have to happen within it.
        cam1->slotProcessTask(target, task);
        QCOMPARE(uploads.count(), pictures);
        QCOMPARE(done.count(), completions);
        // The check is needed because first() on an empty list is not allowed, and the row with
        // the other camera's step has no completion.
        if (completions)
            QCOMPARE(done.first().first().toString(), target);
        QCOMPARE(warned.count(), warnings);

        // Direct requests match by containment: "Cam" and the empty text reach both cameras.
        QSignalSpy uploads2(cam2, &SimpleCamera::signalUpload);
        // The step above may already have counted a picture for the first camera, so its count
        // starts again. The spy on the second camera is new and needs no clearing.
        uploads.clear();
        for (SimpleCamera *element : {cam1, cam2})
            element->slotCaptureSimpleImage(QStringLiteral("Cam"));
        for (SimpleCamera *element : {cam1, cam2})
            element->slotCaptureSimpleImage(QString());
        // "Cam1" does not contain "Cam2", so this request adds nothing. Each camera is left with
        // two pictures, one for "Cam" and one for the empty text.
        cam1->slotCaptureSimpleImage(QStringLiteral("Cam2"));
        QCOMPARE(uploads.count(), 2);
        QCOMPARE(uploads2.count(), 2);
        QCOMPARE(uploads2.first().at(1).toString(), QStringLiteral("q.png"));
    }
};

QTEST_MAIN(TestSimpleCamera)
#include "tst_simplecamera.moc"
