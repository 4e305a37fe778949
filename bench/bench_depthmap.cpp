// 8 angles x 5 frames of 640 x 480 and of 1280 x 1024 points through the stereo data worker:
// ingestion (ms per frame) and evaluation (filter chain, statistics, outline), beside the floor:
// the same points into one dense cv::Mat per angle keeping the greatest height. "PlainHash" runs
// the worker with the grid keys hashed as "x | y". Counters: ms per frame of ingestion, the
// evaluation's parts in ms (it runs in the GUI thread, so its total is the GUI stall), and the
// peak resident memory of the process so far.

#include "pairratios.h"

#include "stereodataworker.h"
#include "stereofilterabstract.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <opencv2/core.hpp>

#include <cmath>
#include <limits>

namespace {

constexpr int kAngles = 8;
constexpr int kFrames = 5;

// A box of a third of the field standing on the table, a little noise per frame, every tenth
// column without data.
FloatVector depthMap(int width, int height, int angle, int frame)
{
    // Three floats per point, x, y and z, row after row from the top left.
    FloatVector values(width * height * 3);
    float *out = values.data();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int halfWidth = width / 6;
    const int halfLength = height / 6;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const float x = float(column - width / 2) + 0.25f;
            const float y = float(height / 2 - row) - 0.25f;
            // Heights point towards negative z. At angle 90, frame 2, row 0 a box point would get
            // 50 + 0.2 + 0.1, so z = -50.3; the table lies at 0. For a width of 640 the half width
            // is 106, so the box covers about a third of the field.
            const bool onBox = std::abs(x) < halfWidth && std::abs(y) < halfLength;
            *out++ = x;
            *out++ = y;
            *out++ = column % 10 == 9 ? nan : (onBox ? -(50.0f + 0.1f * float(angle / 45) + 0.05f * float((row + frame) % 3)) : 0.0f);
        }
    }
    return values;
}

StereoDataParam parameters(int width, int height)
{
    StereoDataParam p;
    p.xSolution = width;
    p.ySolution = height;
    p.updateField();
    p.classSize = 5;
    p.classCount = 40;
    p.minConfirmations = 2;
    p.deltaMax = 1;
    p.rangeInPercent = 10;
    p.histogramLimit = 0.5f;
    return p;
}

// VmHWM is the high-water mark in kB, so a line with 204800 gives 200. It never falls during the
// process: a later benchmark also reports what earlier ones needed. Where the file cannot be
// opened the result is 0.
double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

struct Maps
{
    QVector<FloatVector> maps;
    int width = 0;
    int height = 0;
};

// Made once per size and kept, so generating the points is not timed. The width alone selects the
// slot. The 40 maps lie angle by angle, frames 4 down to 0, and the callers' running index relies
// on that order. At 640 x 480 they take about 147 MB, at 1280 x 1024 about 629 MB, which counts in
// the peak memory.
const Maps &maps(int width, int height)
{
    static Maps small;
    static Maps large;
    Maps &m = width == 640 ? small : large;
    if (m.maps.isEmpty()) {
        m.width = width;
        m.height = height;
        for (int angle = 0; angle < 360; angle += 45)
            for (int frame = kFrames - 1; frame >= 0; --frame)
                m.maps << depthMap(width, height, angle, frame);
    }
    return m;
}

void runWorker(benchmark::State &state, bool plainHash)
{
    const int width = int(state.range(0));
    const int height = width == 640 ? 480 : 1024;
    const Maps &input = maps(width, height);
    const StereoDataParam p = parameters(width, height);
    // A process-wide switch, set before the worker exists so that all its grids use one hash, and
    // put back after the loop for the benchmarks that follow.
    GadrelInternal::setPlainGridHash(plainHash);
    StereoDataWorker worker;
    worker.slotSetParam(p);
    double ingestMs = 0;
    double evaluationMs = 0;
    QHash<QString, double> parts;
    double width_ = 0;
    // Keeps the value from the latest evaluation, which is reported as a counter at the end.
    QObject::connect(&worker, &StereoDataWorker::signalCalculatedValues,
                     [&width_](QVariantHash values) { width_ = values.value(QStringLiteral("IIWDT")).toDouble(); });
    for (auto _ : state) {
        // A timer of its own splits each iteration into ingestion and evaluation, which the
        // library's single time per iteration cannot do.
        QElapsedTimer timer;
        timer.start();
        int index = 0;
        for (int angle = 0; angle < 360; angle += 45)
            for (int frame = kFrames - 1; frame >= 0; --frame)
                worker.slotRenderedDepthMapFound(input.maps.at(index++), QStringLiteral("S2"), angle, frame, p);
        ingestMs += double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        worker.slotCalculateValues();
        evaluationMs += double(timer.nsecsElapsed()) / 1e6;
        const QHash<QString, qint64> timings = worker.lastTimings();
        // Sums each part over the iterations; the division by n below turns the sums into means,
        // and a part that was not reported reads as 0.
        for (auto it = timings.constBegin(); it != timings.constEnd(); ++it)
            parts[it.key()] += double(it.value());
    }
    GadrelInternal::setPlainGridHash(false);
    const double n = double(state.iterations());
    // Divided by the 40 maps of an iteration as well, so it compares directly with the floor's
    // counter.
    state.counters["ms_per_frame"] = ingestMs / n / (kAngles * kFrames);
    state.counters["eval_ms"] = evaluationMs / n;
    for (const char *name : {"roi", "histogram", "fillRegion", "neighbourhood", "statistics", "outline"})
        state.counters[std::string(name) + "_ms"] = parts.value(QLatin1String(name)) / n;
    state.counters["peak_rss_mb"] = peakResidentMb();
    state.counters["width"] = width_;
}

void BM_Depthmap_Worker(benchmark::State &state)
{
    runWorker(state, false);
}

void BM_Depthmap_PlainHash(benchmark::State &state)
{
    runWorker(state, true);
}

void BM_Depthmap_DenseFloor(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = width == 640 ? 480 : 1024;
    const Maps &input = maps(width, height);
    double ingestMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::vector<cv::Mat> angles;
        int index = 0;
        for (int angle = 0; angle < kAngles; ++angle) {
            // -1 marks a cell without data; any accepted height is at least 2 and replaces it.
            cv::Mat heights(height, width, CV_32FC1, cv::Scalar(-1.0f));
            for (int frame = 0; frame < kFrames; ++frame) {
                // The index simply follows the stored order; frame serves here as a count only.
                const FloatVector &values = input.maps.at(index++);
                const float *data = values.constData();
                for (int i = 0; i < values.size() / 3; ++i) {
                    const float z = data[3 * i + 2];
                    if (std::isnan(z))
                        continue;
                    const float h = -z;
                    // Drops the table, whose height is 0, and anything above 200, so only box
                    // points reach the matrix.
                    if (!(h >= 2.0f) || h > 200.0f)
                        continue;
                    // The conversion cuts towards zero: at width 640, x = -0.75 and x = 0.25 both
                    // give column 320. Several points can therefore meet in one cell, also within
                    // a frame, and the greatest height stays.
                    const int column = width / 2 + int(data[3 * i]);
                    const int row = height / 2 + int(-data[3 * i + 1]);
                    if (row < 0 || row >= height || column < 0 || column >= width)
                        continue;
                    float &cell = heights.at<float>(row, column);
                    if (h > cell)
                        cell = h;
                }
            }
            angles.push_back(heights);
        }
        // Makes the matrices count as used, so that filling them is not optimised away.
        benchmark::DoNotOptimize(angles.data());
        ingestMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["ms_per_frame"] = ingestMs / double(state.iterations()) / (kAngles * kFrames);
    state.counters["peak_rss_mb"] = peakResidentMb();
}

} // namespace

// One iteration is a full pass over all 40 maps; the three repetitions supply the spread.
BENCHMARK(BM_Depthmap_DenseFloor)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);
BENCHMARK(BM_Depthmap_Worker)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);
BENCHMARK(BM_Depthmap_PlainHash)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The third entry names the counter to compare. The floor has no evaluation, so only
    // ms_per_frame is set against it, while eval_ms compares the two ways of hashing.
    return BenchPairs::run(argc, argv,
                           {{"BM_Depthmap_Worker", "BM_Depthmap_DenseFloor", "ms_per_frame"},
                            {"BM_Depthmap_Worker", "BM_Depthmap_PlainHash", "eval_ms"}});
}
