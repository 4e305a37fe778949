// The media worker's measurement (50 frames read, converted and handed out from its own thread on
// a 1 ms timer) with the "camera" played from a 640 x 480 or a 1920 x 1080 MJPG file, beside a
// bare loop of cv::VideoCapture::read, cv::cvtColor and a QImage copy of the same 50 frames.
// Counters: frames per second, and the deepest the GUI thread's queue of live images grew (images
// sent by the worker but not yet taken by the GUI thread).

#include "pairratios.h"

#include "mediahandleworker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <atomic>

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString clip(int width)
{
    const int height = width == 640 ? 480 : 1080;
    const QString path = QDir(folder().path()).filePath(QStringLiteral("clip-%1.avi").arg(width));
    if (!QFileInfo::exists(path)) {
        cv::VideoWriter writer(path.toStdString(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30.0, cv::Size(width, height));
        for (int i = 0; i < 60; ++i) {
            cv::Mat frame(height, width, CV_8UC3, cv::Scalar(i * 4 % 256, 120, 200));
            cv::circle(frame, cv::Point(width / 2, height / 2), height / 4, cv::Scalar(0, 0, 255), 5);
            writer.write(frame);
        }
    }
    return path;
}

void BM_Media_Worker(benchmark::State &state)
{
    const QString path = clip(int(state.range(0)));
    MediaHandleWorker::setCameraOpener([path](cv::VideoCapture &capture, int) { return capture.open(path.toStdString()); });
    MediaHandleWorker worker;
    std::atomic<int> sent{0};
    int taken = 0;
    int deepest = 0;
    QObject::connect(&worker, &MediaHandleWorker::signalSetImageLiveBroadcast, &worker,
                     [&sent](QImage) { ++sent; }, Qt::DirectConnection);
    QObject sink;
    QObject::connect(&worker, &MediaHandleWorker::signalSetImageLiveBroadcast, &sink, [&](QImage) {
        ++taken;
        deepest = std::max(deepest, sent.load() - taken + 1);
    });
    double framesPerSecond = 0;
    for (auto _ : state) {
        QEventLoop loop;
        const auto done = QObject::connect(&worker, &DeviceWorker::signalMessage, &loop, [&loop] { loop.quit(); });
        QElapsedTimer timer;
        timer.start();
        MediaHandleWorkerParam p;
        p.deviceId = QStringLiteral("0");
        QMetaObject::invokeMethod(&worker, "slotRunBenchmark", Qt::QueuedConnection, Q_ARG(MediaHandleWorkerParam, p));
        loop.exec();
        framesPerSecond += 50.0 / (double(timer.nsecsElapsed()) / 1e9);
        QObject::disconnect(done);
    }
    worker.stopOwnThread();
    MediaHandleWorker::setCameraOpener({});
    state.counters["frames_per_s"] = framesPerSecond / double(state.iterations());
    state.counters["gui_queue_max"] = deepest;
}

void BM_Media_BareLoop(benchmark::State &state)
{
    const QString path = clip(int(state.range(0)));
    double framesPerSecond = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        cv::VideoCapture capture(path.toStdString());
        cv::Mat frame;
        cv::Mat rgb;
        for (int i = 0; i < 50 && capture.read(frame); ++i) {
            cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
            QImage image = QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
            benchmark::DoNotOptimize(image.constBits());
        }
        framesPerSecond += 50.0 / (double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["frames_per_s"] = framesPerSecond / double(state.iterations());
}

} // namespace

BENCHMARK(BM_Media_Worker)->Arg(640)->Arg(1920)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(3);
BENCHMARK(BM_Media_BareLoop)->Arg(640)->Arg(1920)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchPairs::run(argc, argv, {{"BM_Media_Worker", "BM_Media_BareLoop", ""}});
}
