// One position of 5 frames at 1280 x 1024 through the stereo camera worker and the simulated
// camera library: per frame a depth map read from the library and four camera images saved by
// the library, read back and handed to the zip signal. "Element" adds the stereo camera element's
// relays and the 2 x 2 preview of frame 0, and the stereo data element's relay to its worker.
// The floor saves the same four images with QImage::save and makes one copy of the depth map per
// frame. The counter depth_copies counts depth maps that reached the evaluation worker in a
// buffer other than the one the camera worker filled.

#include "pairratios.h"

#include "fakenxlib.h"
#include "gadrelobjectinterface.h"
#include "stereocamera.h"
#include "stereocameraworker.h"
#include "stereodata.h"
#include "stereodataworker.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlAttributes>

#include <cmath>
#include <limits>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int kFrames = 5;

GadrelTest::FakeNxLib &library()
{
    static GadrelTest::FakeNxLib lib;
    return lib;
}

QVariantHash workerParameters(const QString &folder)
{
    return {{QStringLiteral("cam2"), QStringLiteral("S2")},
            {QStringLiteral("offsetCam2"), QStringLiteral("0")},
            {QStringLiteral("xSolution"), QString::number(kWidth)},
            {QStringLiteral("ySolution"), QString::number(kHeight)},
            {QStringLiteral("framesPerPosition"), QString::number(kFrames)},
            {QStringLiteral("cameraFilePath"), folder}};
}

void prepareLibrary()
{
    GadrelTest::FakeNxLib &lib = library();
    lib.clear();
    lib.addCamera(QStringLiteral("S2"));
    lib.imageSize = QSize(kWidth, kHeight);
    NxLibApi::setInstance(&lib);
}

void BM_Capture_Worker(benchmark::State &state)
{
    prepareLibrary();
    QTemporaryDir folder;
    StereoCameraWorker worker(workerParameters(folder.path()));
    worker.slotInitializeThread();
    qint64 bytes = 0;
    QObject::connect(&worker, &StereoCameraWorker::signalAddToZip, [&bytes](QByteArray data, QString) { bytes += data.size(); });
    for (auto _ : state)
        worker.slotCaptureStereoImage();
    state.counters["ms_per_frame"] =
        benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(bytes);
}

void BM_Capture_Element(benchmark::State &state)
{
    prepareLibrary();
    QTemporaryDir folder;
    static int round = 0;
    const QString camId = QStringLiteral("bench-cam-%1").arg(++round);
    const QString dataId = QStringLiteral("bench-data-%1").arg(round);

    StereoCamera camera;
    QXmlAttributes attributes;
    const QVariantHash parameters = workerParameters(folder.path());
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        attributes.append(it.key(), QString(), it.key(), it.value().toString());
    attributes.append(QStringLiteral("deviceID"), QString(), QStringLiteral("deviceID"), camId);
    camera.applyXMLAttributes(QStringLiteral("GADREL:StereoCamera"), attributes, nullptr, QString());
    camera.finishElement(QStringLiteral("GADREL:StereoCamera"), nullptr, QString());
    auto *worker = qobject_cast<StereoCameraWorker *>(camera.worker());
    if (!worker) {
        state.SkipWithError("no stereo camera worker");
        return;
    }
    // The element's folder setting is not given here; the worker's own parameters are.
    worker->slotInitializeThread();

    StereoData data;
    QXmlAttributes dataAttributes;
    dataAttributes.append(QStringLiteral("deviceID"), QString(), QStringLiteral("deviceID"), dataId);
    data.applyXMLAttributes(QStringLiteral("GADREL:StereoData"), dataAttributes, nullptr, QString());
    data.finishElement(QStringLiteral("GADREL:StereoData"), nullptr, QString());
    auto *evaluation = qobject_cast<StereoDataWorker *>(data.worker());
    QObject::connect(&camera, &StereoCamera::signalRenderedDepthMapFound, &data, &StereoData::slotRenderedDepthMapFound);

    // Pointers of the buffers the camera worker filled and of those the evaluation worker holds,
    // frame by frame (the worker's own lambda runs after the element's relay chain).
    QList<const float *> filled;
    QList<const float *> received;
    QObject::connect(worker, &StereoCameraWorker::signalRenderedDepthMapFound,
                     [&filled](FloatVector values) { filled << values.constData(); });
    QObject::connect(&camera, &StereoCamera::signalRenderedDepthMapFound, &data, [&] {
        if (evaluation)
            received << evaluation->lastDepthMap().constData();
    }, Qt::DirectConnection);
    int previews = 0;
    QObject::connect(&camera, &StereoCamera::signalStereoPreview, [&previews](QImage) { ++previews; });

    for (auto _ : state) {
        camera.slotProcessTask(camId, QStringLiteral("stereo"));
        if (evaluation)
            evaluation->slotCalculateValues();
    }
    state.counters["ms_per_frame"] =
        benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    double copies = 0;
    for (int i = 0; i < filled.size(); ++i)
        copies += i >= received.size() || received.at(i) != filled.at(i) ? 1 : 0;
    state.counters["depth_copies"] = copies;
    state.counters["previews"] = previews;
    camera.cleanupObject();
    data.cleanupObject();
}

void BM_Capture_Floor(benchmark::State &state)
{
    QTemporaryDir folder;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    QImage images[4];
    for (int i = 0; i < 4; ++i) {
        images[i] = QImage(kWidth, kHeight, QImage::Format_RGB32);
        images[i].fill(colours[i]);
    }
    FloatVector depth(kWidth * kHeight * 3, 1.0f);
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            FloatVector copy(depth.size());
            std::copy(depth.cbegin(), depth.cend(), copy.begin());
            benchmark::DoNotOptimize(copy.data());
            for (int i = 0; i < 4; ++i)
                images[i].save(QDir(folder.path()).filePath(QStringLiteral("image-%1.png").arg(i)), "PNG");
        }
    }
    state.counters["ms_per_frame"] =
        benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_Capture_Worker)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Capture_Element)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Capture_Floor)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int result = BenchPairs::run(argc, argv,
                                       {{"BM_Capture_Worker", "BM_Capture_Floor", ""},
                                        {"BM_Capture_Element", "BM_Capture_Floor", ""},
                                        {"BM_Capture_Element", "BM_Capture_Worker", ""}});
    NxLibApi::setInstance(nullptr);
    return result;
}

QT_WARNING_POP
