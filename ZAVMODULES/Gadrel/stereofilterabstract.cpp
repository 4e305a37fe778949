/*
 * Does the work the depth-map filters share: a run lets the subclass mark the points of the views
 * in place, then can write every view as CSV text and emit it as a signal. A worker given as relay
 * passes these signals on. Masks are drawn separately from the same views, so they show the marks
 * as they stand at the time of the call.
 */
#include "stereofilterabstract.h"

#include "deviceworker.h"

#include <opencv2/core.hpp>

#include <atomic>

namespace {

std::atomic<bool> gPlainGridHash{false};

QString frameLine(int x, int y)
{
    return QStringLiteral("%1;%2;%3;255;0;0\n").arg(x).arg(y).arg(-0.5);
}

} // namespace

namespace GadrelInternal {

void setPlainGridHash(bool plain)
{
    // Relaxed order is enough because the flag guards no other data.
    gPlainGridHash.store(plain, std::memory_order_relaxed);
}

bool plainGridHash()
{
    return gPlainGridHash.load(std::memory_order_relaxed);
}

} // namespace GadrelInternal

StereoFilterAbstract::StereoFilterAbstract(const StereoDataParam &param, QObject *relay)
    : mFilterName(QStringLiteral("StereoFilterAbstract")), mCameraSerial(QStringLiteral("130085"))
{
    // A null relay, or one of another type, fails the cast; the filter still runs, but nothing is
    // connected here to carry its signals.
    if (auto *worker = qobject_cast<DeviceWorker *>(relay)) {
        connect(this, &StereoFilterAbstract::signalGadrelLog, worker, &DeviceWorker::signalGadrelLog);
        connect(this, &StereoFilterAbstract::signalGadrelLogFile, worker, &DeviceWorker::signalGadrelLogFile);
    }
    mParam = param;
}

StereoFilterAbstract::~StereoFilterAbstract() = default;

void StereoFilterAbstract::log(int level, const char *sourceFile, int line, const QString &text)
{
    emit signalGadrelLog(level, QStringLiteral("GADREL"), QLatin1String(sourceFile), line, text);
}

void StereoFilterAbstract::run(StereoViewMap &views, bool writeCsv, bool withRoiFrame)
{
    applyFilter(views);
    if (writeCsv)
        writeCsvDump(views, withRoiFrame);
}

void StereoFilterAbstract::writeCsvDump(const StereoViewMap &views, bool withRoiFrame)
{
    for (auto view = views.constBegin(); view != views.constEnd(); ++view) {
        QString text;
        text.reserve(view->size() * 24);
        for (auto point = view->constBegin(); point != view->constEnd(); ++point) {
            const StereoPoint &p = point.value();
            // In the last three columns 128 means the mark is set and 255 that it is not;
            // regionRejected has no column of its own.
            text += QStringLiteral("%1;%2;%3;%4;%5;%6\n")
                        .arg(point.key().x)
                        .arg(point.key().y)
                        .arg(double(p.z), 0, 'g', 6)
                        .arg(p.excluded ? 128 : 255)
                        .arg(p.histogramRejected ? 128 : 255)
                        .arg(p.edgePoint ? 128 : 255);
        }
        if (withRoiFrame) {
            for (int x = mParam.roiXMin; x < mParam.roiXMax; ++x)
                text += frameLine(x, mParam.roiYMin) + frameLine(x, mParam.roiYMax);
            for (int y = mParam.roiYMin; y < mParam.roiYMax; ++y)
                text += frameLine(mParam.roiXMin, y) + frameLine(mParam.roiXMax, y);
        }
        emit signalGadrelLogFile(4, QStringLiteral("%1-%2-%3.csv").arg(mCameraSerial, view.key(), mFilterName),
                                 text.toLatin1());
    }
}

cv::Mat StereoFilterAbstract::renderPoints(const StereoViewMap &views, const StereoDataParam &param, bool onlyKept)
{
    const int rows = qMax(0, param.ySolution);
    const int columns = qMax(0, param.xSolution);
    cv::Mat mask(rows, columns, CV_8UC1, cv::Scalar(0));
    for (const StereoPointMap &view : views) {
        for (auto point = view.constBegin(); point != view.constEnd(); ++point) {
            // Written as a negated comparison so that a NaN height is skipped too, like the
            // default of -1.
            if (!(point->z > 0.0f) || (onlyKept && point->excluded))
                continue;
            // With xSolution 640, x = -320 lands in column 0 and x = 319 in column 639; x = 320
            // falls off the image, and the check below keeps at() within bounds.
            const int row = param.ySolution / 2 + point.key().y;
            const int column = param.xSolution / 2 + point.key().x;
            if (row >= 0 && row < rows && column >= 0 && column < columns)
                mask.at<uchar>(row, column) = 255;
        }
    }
    return mask;
}

// The base gets default parameters, so param() and the CSV frame work with those, while the mask
// takes its size from mOwnParam.
StereoFilterRawData::StereoFilterRawData(const StereoDataParam &param, QObject *relay)
    : StereoFilterAbstract(StereoDataParam(), relay), mOwnParam(param)
{
}

cv::Mat StereoFilterRawData::renderMask(const StereoViewMap &views)
{
    return renderPoints(views, mOwnParam, false);
}

void StereoFilterRawData::applyFilter(StereoViewMap &) {}
