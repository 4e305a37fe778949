/*
 * Collects the points of incoming depth maps as the highest height per grid cell and angle, then
 * evaluates them on request. New heights usually go into a dense grid in mPendingHeights and are
 * moved to mHeightMaps by flushPendingHeights before anything reads them there.
 * slotCalculateValues runs three filters, narrowing the region of interest between them, derives
 * height statistics and an outline rectangle from what is left, emits the results and clears the
 * collected data. The parameters and the minimum height have to be set before the depth maps
 * arrive, because points are filtered on arrival.
 */
#include "stereodataworker.h"

#include "logmodule.h"
#include "logtime.h"
#include "stereofilterfillregion.h"
#include "stereofilterhistogram.h"
#include "stereofilterneighbourhood.h"

#include <QBuffer>
#include <QLocale>
#include <QMap>
#include <QVector>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

const char kSourceFile[] = "stereodataworker";
// Angle keys are decimal numbers, so no angle can collide with this key in mHeightMaps.
const QString kResult = QStringLiteral("result");
// The largest field gathered densely (64 MiB of heights); a larger one goes cell by cell.
constexpr qint64 kMaxDenseCells = 16 * 1024 * 1024;

// Relaxed ordering is enough, as the level is read on its own and guards no other data.
bool debugFilesWanted()
{
    return LogModule::mCurrentLevel.load(std::memory_order_relaxed) >= DEBUG;
}

// The text QByteArray::number gives, without its detour through QString.
void appendNumber(QByteArray &text, int value)
{
    // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room
    // and its error code needs no check.
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, int(end.ptr - digits));
}

// The text of QByteArray::number(value, 'g', 6): six significant digits, trailing zeros dropped,
// an exponent of at least two digits beyond that range. The standard conversion gives the same
// text except where the value lies exactly halfway between two six-digit texts, where rounding
// rules differ; those values take Qt's own path, as do zero, NaN and the infinities.
void appendHeight(QByteArray &text, double value)
{
    // Qt writes zero without its sign, and names NaN and infinities its own way.
    if (value == 0 || !std::isfinite(value)) {
        text += QByteArray::number(value, 'g', 6);
        return;
    }
    char digits[32];
    char seven[32];
    // Precision 6 in scientific form means seven significant digits. 100000.5 becomes
    // 1.000005e+05, ends in 5 and converts back to itself, so it lies exactly between 100000 and
    // 100001 and is left to Qt. A value that merely rounds to a final 5 does not convert back to
    // itself and takes the fast path.
    const std::to_chars_result sevenEnd =
        std::to_chars(seven, seven + sizeof seven, value, std::chars_format::scientific, 6);
    if (sevenEnd.ec == std::errc()) {
        // "d.dddddd5e..." that converts back to the value itself is a tie.
        const char *e = std::find(seven, sevenEnd.ptr, 'e');
        double back = 0;
        if (e != sevenEnd.ptr && e > seven && e[-1] == '5'
            && std::from_chars(seven, sevenEnd.ptr, back).ec == std::errc()) {
            if (back == value) {
                text += QByteArray::number(value, 'g', 6);
                return;
            }
        }
    }
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
    if (end.ec != std::errc()) {
        text += QByteArray::number(value, 'g', 6);
        return;
    }
    text.append(digits, int(end.ptr - digits));
}
} // namespace

namespace GadrelInternal {
QByteArray heightText(double value)
{
    QByteArray text;
    appendHeight(text, value);
    return text;
}
} // namespace GadrelInternal

StereoDataWorker::StereoDataWorker(QObject *parent) : DeviceWorker(parent), mLogTimeName(QStringLiteral("lumtar"))
{
    GadrelInternal::registerStereoMetaTypes();
}

StereoDataWorker::~StereoDataWorker() = default;

void StereoDataWorker::log(int level, int line, const QString &text)
{
    emitLog(level, kSourceFile, line, text);
}

void StereoDataWorker::stamp(const QString &label)
{
    GetLogTime(mLogTimeName)->stamp(label);
}

// computeRegionOfInterest can only look inside the region it finds, so every evaluation has to
// start from the whole field. Each depth map also overwrites the region along with the other
// parameters. A solution of 801 gives -400 to 400.
void StereoDataWorker::resetRegionToField()
{
    mParam.roiXMin = -(mParam.xSolution / 2);
    mParam.roiXMax = mParam.xSolution / 2;
    mParam.roiYMin = -(mParam.ySolution / 2);
    mParam.roiYMax = mParam.ySolution / 2;
}

// Filters the points of one depth map and merges them into the map of its angle, where the highest
// height of a cell wins. Frame 0 additionally writes the angle's cells to the zip archive.
void StereoDataWorker::slotRenderedDepthMapFound(FloatVector values, QString serial, int angle, int frame,
                                                 const StereoDataParam &param)
{
    mParam = param;
    mSerial = serial;
    if (mFirstDepthMap) {
        resetRegionToField();
        mFirstDepthMap = false;
    }
    ++mDepthMapCount;
    mLastDepthMap = values;

    const QString key = QString::number(angle);
    StereoPointMap &map = mHeightMaps[key];
    // The first depth maps of an angle gather densely over the field; an angle whose map already
    // holds cells goes on cell by cell.
    auto pending = mPendingHeights.find(key);
    if (pending == mPendingHeights.end() && map.isEmpty()) {
        // Both ends belong to the field, hence the + 1: -400 to 400 is 801 columns. The 64-bit
        // type keeps the difference from overflowing int.
        const qint64 width = qint64(mParam.fieldXMax) - mParam.fieldXMin + 1;
        const qint64 height = qint64(mParam.fieldYMax) - mParam.fieldYMin + 1;
        if (width > 0 && height > 0 && width * height <= kMaxDenseCells) {
            pending = mPendingHeights.insert(key, PendingHeights());
            pending->xMin = mParam.fieldXMin;
            pending->yMin = mParam.fieldYMin;
            pending->width = int(width);
            pending->height = int(height);
            // The grid of the angle before, emptied again, saves clearing fresh memory.
            if (mSpareHeights.size() == size_t(width * height))
                pending->heights.swap(mSpareHeights);
            else
                pending->heights.assign(size_t(width * height), std::numeric_limits<float>::quiet_NaN());
        }
    }
    // Twelve floats are four points, so this estimates one cell for every four points: 1200000
    // floats reserve 100000 cells. It is only a size hint for the hash.
    if (pending != mPendingHeights.end() && pending->order.empty())
        pending->reserve = values.size() / 12;
    else if (pending == mPendingHeights.end() && map.isEmpty())
        map.reserve(values.size() / 12);
    const float thickness = mParam.calPlateThickness;
    const float minHeight = mMinHeight;
    // The upper end of the last height class: 100 classes of size 10 keep heights up to 1000.
    const float maxHeight = float(mParam.classSize * mParam.classCount);
    // The per-point file is only built when it would be written.
    const bool rawWanted = debugFilesWanted();
    QString raw;
    // An incomplete triple at the end of the values is ignored.
    const int points = values.size() / 3;
    mPointCount += points;
    const float *data = values.constData();
    // The pointer stays valid through the loop because nothing is inserted into or removed from
    // mPendingHeights until the flush after it.
    PendingHeights *dense = pending != mPendingHeights.end() ? &*pending : nullptr;
    // The tests below are written as a negated "less than" or "at least" so that NaN fails them as
    // well. The limit of 1.0e9 also keeps the casts to int in range.
    for (int i = 0; i < points; ++i) {
        const float x = data[3 * i];
        const float y = data[3 * i + 1];
        const float z = data[3 * i + 2];
        if (std::isnan(z))
            continue;
        // Coordinates become grid cells: a point without a usable position is dropped.
        if (!(std::abs(x) < 1.0e9f) || !(std::abs(y) < 1.0e9f))
            continue;
        // Heights grow as z falls: z of -250 with a plate thickness of 12 gives 262. A height
        // equal to either limit is kept.
        const float h = -z + thickness;
        if (!(h >= minHeight) || h > maxHeight)
            continue;
        // The y axis is mirrored, and the casts truncate toward zero: x 12.7 and y 8.3 fall into
        // cell (12, -8). Everything between -1 and 1 lands in cell 0.
        const StereoGridKey cell{int(x), int(-y)};
        if (rawWanted)
            raw += QStringLiteral("%1;%2;%3\n").arg(cell.x).arg(cell.y).arg(double(h), 0, 'g', 6);
        if (dense) {
            // Position in a grid stored row by row. In a field from -400 to 400 on both axes, cell
            // (12, -8) has column 412 and row 392, so its index is 392 * 801 + 412 = 314404.
            const qint64 column = qint64(cell.x) - dense->xMin;
            const qint64 row = qint64(cell.y) - dense->yMin;
            if (column >= 0 && column < dense->width && row >= 0 && row < dense->height) {
                float &best = dense->heights[size_t(row * dense->width + column)];
                // NaN marks a cell without a height. Its first hit also enters it in order, which
                // therefore holds a cell once and lets the flush visit just the cells that were
                // hit.
                if (std::isnan(best)) {
                    best = h;
                    dense->order.push_back(cell);
                } else if (h > best) {
                    best = h;
                }
                continue;
            }
            // Cells beyond the field are kept too, in a hash beside the grid. They share order
            // with the grid cells, so the flush restores one common sequence of first hits.
            auto outside = dense->outside.find(cell);
            if (outside == dense->outside.end()) {
                dense->outside.insert(cell, h);
                dense->order.push_back(cell);
            } else if (h > *outside) {
                *outside = h;
            }
            continue;
        }
        auto existing = map.find(cell);
        if (existing == map.end()) {
            StereoPoint point;
            point.z = h;
            map.insert(cell, point);
        } else if (h > existing->z) {
            existing->z = h;
        }
    }
    if (rawWanted)
        emit signalGadrelLogFile(DEBUG, QStringLiteral("raw-%1-%2.csv").arg(angle).arg(frame), raw.toLatin1());

    // Frame 0 closes the angle: frames of it that arrive afterwards are not in this file. The
    // flush must come first, or the map would still lack the cells waiting in the grid. Every
    // pending angle already has its entry in mHeightMaps, so flushing adds none while the
    // reference map is held.
    if (frame == 0) {
        flushPendingHeights();
        // Written straight as Latin-1 bytes: the map of an angle can hold a few hundred thousand cells.
        QByteArray text;
        // A rough size per line; "-400;-400;1234.56" with its line feed takes 18 bytes.
        text.reserve(map.size() * 20);
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            appendNumber(text, it.key().x);
            text += ';';
            appendNumber(text, it.key().y);
            text += ';';
            appendHeight(text, double(it->z));
            text += '\n';
        }
        emit signalAddToZip(text, QStringLiteral("%1-%2.csv").arg(serial, key));
    }
}

// Flushes first so that a caller sees the pending heights too. This changes where heights are
// stored but not which ones exist, which is why it can be const.
const StereoViewMap &StereoDataWorker::heightMaps() const
{
    flushPendingHeights();
    return mHeightMaps;
}

void StereoDataWorker::flushPendingHeights() const
{
    for (auto pending = mPendingHeights.begin(); pending != mPendingHeights.end(); ++pending) {
        // No cell was hit, so the grid is still all NaN and can serve as the spare one at once.
        if (pending->order.empty()) {
            mSpareHeights.swap(pending->heights);
            continue;
        }
        // A grid is only created for an empty map, and while it exists new heights go to it alone,
        // so the inserts below overwrite nothing.
        StereoPointMap &map = mHeightMaps[pending.key()];
        if (map.isEmpty())
            map.reserve(pending->reserve);
        const float empty = std::numeric_limits<float>::quiet_NaN();
        for (const StereoGridKey &cell : pending->order) {
            const qint64 column = qint64(cell.x) - pending->xMin;
            const qint64 row = qint64(cell.y) - pending->yMin;
            StereoPoint point;
            if (column >= 0 && column < pending->width && row >= 0 && row < pending->height) {
                // The cell is emptied as soon as it has been read. The next angle takes over the
                // spare grid without clearing it, so a height left behind here would turn up there
                // as a measured one.
                float &height = pending->heights[size_t(row * pending->width + column)];
                point.z = height;
                height = empty;
            } else {
                point.z = pending->outside.value(cell);
            }
            map.insert(cell, point);
        }
        // Every cell set is empty again.
        mSpareHeights.swap(pending->heights);
    }
    // Also frees the former spare grids, which the swaps left in the pending entries.
    mPendingHeights.clear();
}

void StereoDataWorker::computeRegionOfInterest()
{
    const int x0 = mParam.roiXMin;
    const int x1 = mParam.roiXMax;
    const int y0 = mParam.roiYMin;
    const int y1 = mParam.roiYMax;
    // Starts with the box turned inside out, so that the first kept cell sets all four sides. From
    // -400 to 400, cells at x 10 and 35 give min(400, 10) = 10 and max(-400, 35) = 35.
    mParam.roiXMin = x1;
    mParam.roiXMax = x0;
    mParam.roiYMin = y1;
    mParam.roiYMax = y0;
    // The bounding box of the kept cells inside the previous region: visiting the cells gives the
    // same box as visiting every position of the region, at a fraction of the look-ups.
    for (const StereoPointMap &map : qAsConst(mHeightMaps)) {
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const int x = it.key().x;
            const int y = it.key().y;
            // Heights of 0 or less, NaN and cells marked as excluded do not widen the box.
            if (x < x0 || x > x1 || y < y0 || y > y1 || !(it->z > 0.0f) || it->excluded)
                continue;
            mParam.roiXMin = qMin(mParam.roiXMin, x);
            mParam.roiXMax = qMax(mParam.roiXMax, x);
            mParam.roiYMin = qMin(mParam.roiYMin, y);
            mParam.roiYMax = qMax(mParam.roiYMax, y);
        }
    }
}

// The order of the steps is fixed: each filter is built from mParam after the region has been set
// for it, and the later ones work on the maps as the earlier ones left them. Expects the pending
// heights to be flushed, since the filters are handed mHeightMaps directly.
void StereoDataWorker::runFilterChain()
{
    QElapsedTimer part;
    const bool files = debugFilesWanted();

    part.start();
    resetRegionToField();
    stamp(QStringLiteral("ROI"));
    // restart returns the milliseconds since the last start, so roi adds up the reset and both
    // narrowings, apart from the filters' own times.
    qint64 roi = part.restart();

    {
        StereoFilterHistogram filter(mParam, this);
        filter.run(mHeightMaps, files, true);
    }
    stamp(QStringLiteral("Histogram"));
    mTimings.insert(QStringLiteral("histogram"), part.restart());
    computeRegionOfInterest();
    stamp(QStringLiteral("ROI"));
    roi += part.restart();

    {
        StereoFilterFillRegion filter(mParam, this);
        filter.run(mHeightMaps, files, true);
    }
    stamp(QStringLiteral("Fill Region"));
    mTimings.insert(QStringLiteral("fillRegion"), part.restart());
    computeRegionOfInterest();
    stamp(QStringLiteral("ROI"));
    roi += part.restart();
    mTimings.insert(QStringLiteral("roi"), roi);

    {
        StereoFilterNeighbourhood filter(mParam, this);
        filter.run(mHeightMaps, false, true);
        // The mask is rendered after the run, while the filter still exists; computeOutline later
        // measures and draws on this image.
        mImage = filter.renderMask(mHeightMaps);
        emit signalAddToZip(filter.resultCsv().toLatin1(), QStringLiteral("%1-result.csv").arg(mSerial));
    }
    stamp(QStringLiteral("Neighbourhood"));
    mTimings.insert(QStringLiteral("neighbourhood"), part.restart());
    LogTime *stopwatch = GetLogTime(mLogTimeName);
    stopwatch->stop(QStringLiteral("finished"));
    emit signalGadrelLogFile(DEBUG, QStringLiteral("timelog.html"),
                             (QStringLiteral("<html><head></head><body><table>") + stopwatch->getText()
                              + QStringLiteral("</table></body></html>"))
                                 .toLatin1());
}

// Returns false when the filters left no result map or an empty one. The caller then skips
// statistics and outline but still sends the values it has, such as the weight.
bool StereoDataWorker::collectResultHeights()
{
    const auto result = mHeightMaps.constFind(kResult);
    if (result == mHeightMaps.constEnd() || result->isEmpty())
        return false;
    mResultHeights.reserve(result->size());
    for (const StereoPoint &point : *result)
        mResultHeights.append(point.z);
    return true;
}

void StereoDataWorker::computeHeightStatistics()
{
    const QVariantHash statistics = heightStatistics(mResultHeights, mParam.classSize, mParam.classCount);
    for (auto it = statistics.constBegin(); it != statistics.constEnd(); ++it)
        mResults.insert(it.key(), it.value());
}

// Returns an empty hash when there are no heights or when class size or count is not positive,
// which also rules out a division by zero below.
QVariantHash StereoDataWorker::heightStatistics(const QList<float> &heights, int classSize, int classCount)
{
    QVariantHash results;
    const int n = heights.size();
    if (n == 0 || classSize <= 0 || classCount <= 0)
        return results;
    results.insert(QStringLiteral("IINHVL"), n);

    // The item's height: the median of the highest hundredth of the heights.
    std::vector<float> sorted(heights.cbegin(), heights.cend());
    std::sort(sorted.begin(), sorted.end());
    // For 1000 heights 990 are dropped and 10 remain, so m is sorted[995]. A single height drops
    // none and gives sorted[0]; at least one height remains for any n above 0, so the index stays
    // in range.
    const int dropped = int(double(n) * 0.99);
    const int remaining = n - dropped;
    const float m = sorted[size_t(dropped + remaining / 2)];

    results.insert(QStringLiteral("IINCFL"), classCount);
    QVector<int> counts(classCount, 0);
    for (float h : heights) {
        if (h > m)
            continue;
        // Indexes beyond the classes count in the last one, and (for heights below 0) in the first.
        const int index = qBound(0, int(h / float(classSize)), classCount - 1);
        ++counts[index];
    }
    // From here on a height counts as the centre of its class: with class size 10, a height of 37
    // is in class 3 and enters as 35. Mean and variance are therefore as coarse as the classes.
    float sum = 0.0f;
    for (int i = 0; i < classCount; ++i)
        sum += float(counts.at(i)) * ((float(i) + 0.5f) * float(classSize));
    const float mean = sum / float(n);
    float squares = 0.0f;
    for (int i = 0; i < classCount; ++i) {
        const float deviation = (float(i) + 0.5f) * float(classSize) - mean;
        squares += float(counts.at(i)) * deviation * deviation;
    }
    const float variance = squares / float(n);
    // Class numbers start at 1 and are padded to three digits, IIC001 onwards, so that sorting the
    // keys as text keeps up to 999 classes in order.
    for (int i = 0; i < classCount; ++i)
        results.insert(QStringLiteral("IIC%1").arg(i + 1, 3, 10, QLatin1Char('0')), counts.at(i));
    results.insert(QStringLiteral("IIVARI"), variance);
    results.insert(QStringLiteral("IIHGT"), float(qRound(m)));
    results.insert(QStringLiteral("IIMHGT"), mean);
    return results;
}

// Measures the item in the rendered mask by the smallest rotated rectangle around all its edges.
// Needs mImage from runFilterChain and IIHGT from computeHeightStatistics, so it has to run after
// both.
void StereoDataWorker::computeOutline()
{
    cv::Mat edges;
    // The last argument selects the gradient's Euclidean length instead of the sum of its absolute
    // parts; the two thresholds apply to that length.
    cv::Canny(mImage, edges, 73, 219, 3, true);
    cv::Mat edges8;
    edges.convertTo(edges8, CV_8U, 1, 0);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(edges8, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
    std::vector<cv::Point> points;
    for (const std::vector<cv::Point> &contour : contours) {
        std::vector<cv::Point> polygon;
        cv::approxPolyDP(contour, polygon, 0, true);
        points.insert(points.end(), polygon.begin(), polygon.end());
    }
    // Without any contour the rectangle keeps its default size of zero, so width, length, areas
    // and volume become 0 and the image is still uploaded.
    cv::RotatedRect rectangle;
    if (!points.empty()) {
        std::vector<cv::Point> hull;
        // The hull has the same smallest rectangle as the full set of points but far fewer of them
        // to go through.
        cv::convexHull(points, hull, false, true);
        rectangle = cv::minAreaRect(hull);
    }
    cv::Point2f corners[4];
    rectangle.points(corners);
    // Drawn after the edge search, so the lines cannot influence the measurement; they are meant
    // for the uploaded picture.
    for (int k = 0; k < 4; ++k) {
        const cv::Point2f &from = corners[k];
        const cv::Point2f &to = corners[(k + 1) % 4];
        cv::line(mImage, cv::Point(cvRound(from.x), cvRound(from.y)), cv::Point(cvRound(to.x), cvRound(to.y)),
                 cv::Scalar(203, 143, 254), 1, cv::LINE_8);
    }
    float width = 0.0f;
    float length = 0.0f;
    const auto distance = [](const cv::Point2f &a, const cv::Point2f &b) {
        const float dx = a.x - b.x;
        const float dy = a.y - b.y;
        return std::sqrt(dx * dx + dy * dy);
    };
    // Compares neighbouring sides, so the result does not depend on the corner the rectangle
    // starts with. Sides of 40.3 and 60.6 pixels give width 40 and length 61 after rounding, and
    // an area of 2440.
    for (int k = 0; k < 4; ++k) {
        const float a = distance(corners[k], corners[(k + 1) % 4]);
        const float b = distance(corners[(k + 1) % 4], corners[(k + 2) % 4]);
        length = std::max(length, std::max(a, b));
        width = std::max(width, std::min(a, b));
    }
    width = float(qRound(width));
    length = float(qRound(length));
    mResults.insert(QStringLiteral("IIWDT"), width);
    mResults.insert(QStringLiteral("IILEN"), length);
    mResults.insert(QStringLiteral("IIARGR"), width * length);
    mResults.insert(QStringLiteral("IIARNE"), width * length);
    // Multiplies the rounded values: 40 * 61 * 262 = 639280.
    const int volume = mResults.value(QStringLiteral("IIWDT")).toInt() * mResults.value(QStringLiteral("IILEN")).toInt()
        * mResults.value(QStringLiteral("IIHGT")).toInt();
    mResults.insert(QStringLiteral("IIVLNE"), volume);
    mResults.insert(QStringLiteral("IIVLGR"), volume);

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    toQImage(mImage).save(&buffer, "PNG");
    emit signalUploadWait(png, mParam.fileName, true);
}

// Gives a null image for an empty matrix, for other depths than 8 bit and for other channel counts
// than 1 and 3. OpenCV keeps colours as blue, green, red; swapping them also makes a copy with its
// own pixels.
QImage StereoDataWorker::toQImage(const cv::Mat &image)
{
    if (image.depth() != CV_8U || image.empty())
        return QImage();
    if (image.channels() == 3)
        return QImage(image.data, image.cols, image.rows, int(image.step), QImage::Format_RGB888).rgbSwapped();
    if (image.channels() == 1) {
        // This image uses the matrix's pixels without copying them, so the matrix must outlive it.
        // The step is passed because rows can be padded.
        QImage grey(image.data, image.cols, image.rows, int(image.step), QImage::Format_Indexed8);
        static const QVector<QRgb> greys = [] {
            QVector<QRgb> table(256);
            for (int i = 0; i < 256; ++i)
                table[i] = qRgb(i, i, i);
            return table;
        }();
        grey.setColorTable(greys);
        return grey;
    }
    return QImage();
}

// Evaluates what has been collected and emits the results even when the class settings are refused
// or nothing is left after filtering, so a receiver gets an answer to every request.
void StereoDataWorker::slotCalculateValues(QString)
{
    mTimings.clear();
    // Must precede the filters, which would otherwise miss the heights still waiting in the grids.
    flushPendingHeights();
    QElapsedTimer part;
    // Class sizes and counts divide the heights and size the histogram.
    if (mParam.classSize <= 0 || mParam.classCount <= 0) {
        log(ERROR, __LINE__,
            QStringLiteral("slotCalculateValues | classSize %1 and classCount %2 must be greater than 0; no evaluation.")
                .arg(mParam.classSize)
                .arg(mParam.classCount));
    } else {
        runFilterChain();
        part.start();
        if (collectResultHeights()) {
            computeHeightStatistics();
            mTimings.insert(QStringLiteral("statistics"), part.restart());
            computeOutline();
            mTimings.insert(QStringLiteral("outline"), part.restart());
        }
    }

    // Every value as a C-locale text with ten decimals; the file lists them sorted by key.
    const QLocale c = QLocale::c();
    QMap<QString, QString> sorted;
    for (auto it = mResults.begin(); it != mResults.end(); ++it) {
        // A weight stored as 1500 leaves as "1500.0000000000", in the signal as well as in the
        // file.
        const QString text = c.toString(it.value().toFloat(), 'f', 10);
        it.value() = text;
        sorted.insert(it.key(), text);
    }
    // Keys and values come from the same sorted map, so the columns of both lines match.
    const QString keys = QStringList(sorted.keys()).join(QLatin1Char(';'));
    const QString texts = QStringList(sorted.values()).join(QLatin1Char(';'));
    emit signalGadrelLogFile(DEBUG, QStringLiteral("calulatedValues.csv"), (keys + QLatin1Char('\n') + texts + QLatin1Char('\n')).toLatin1());
    emit signalCalculatedValues(mResults);

    // Everything collected for this item is dropped after the results have gone out, so the next
    // one starts empty. Parameters, minimum height and the spare grid stay.
    mResults.clear();
    mImage.release();
    mResultHeights.clear();
    mHeightMaps.clear();
    mPendingHeights.clear();
    mDepthMapCount = 0;
    mPointCount = 0;
    mLastDepthMap = FloatVector();
}

void StereoDataWorker::slotStartTimer()
{
    mTimer.start();
}

// Holds until the next call of this slot or of a slotUseCamera slot, and applies to depth maps
// that arrive afterwards; points already collected are not filtered again.
void StereoDataWorker::slotSetMinHeight(float height)
{
    mMinHeight = height;
}

// Stored in thousandths, cut to a whole number: 2.25 becomes 2250. It waits in mResults for the
// next evaluation, which sends and then clears it, so it has to arrive before that request.
void StereoDataWorker::slotSetWeight(double weight)
{
    mResults.insert(QStringLiteral("IIWGT"), int(weight * 1000.0));
}

// Leaves mMinHeight as it is; new camera heights take effect with the next slotUseCamera call.
void StereoDataWorker::slotSetParam(StereoDataParam param)
{
    mParam = param;
}

// Copies the value, so a later change of the parameters does not alter the limit in use.
void StereoDataWorker::slotUseCamera1()
{
    mMinHeight = mParam.minHeightCam1;
}

void StereoDataWorker::slotUseCamera2()
{
    mMinHeight = mParam.minHeightCam2;
}

void StereoDataWorker::slotUseCamera3()
{
    mMinHeight = mParam.minHeightCam3;
}
