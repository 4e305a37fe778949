/*
 * Works in two passes over the points of all views: the first fills the class counters, the second
 * flags the points that fall into thinly filled classes. Points stay in their views, because the
 * filter sets histogramRejected and excluded instead of removing them.
 */
#include "stereofilterhistogram.h"

#include <QSet>

StereoFilterHistogram::StereoFilterHistogram(const StereoDataParam &param, QObject *relay)
    : StereoFilterAbstract(param, relay)
{
    mFilterName = QStringLiteral("Histogram");
}

cv::Mat StereoFilterHistogram::renderMask(const StereoViewMap &views)
{
    return renderPoints(views, mParam, true);
}

void StereoFilterHistogram::applyFilter(StereoViewMap &views)
{
    const int size = mParam.classSize;
    // Every class computation divides by the class size.
    if (size <= 0)
        return;
    const int hx = mParam.xSolution / 2;
    const int hy = mParam.ySolution / 2;

    for (const StereoPointMap &view : qAsConst(views)) {
        for (auto point = view.constBegin(); point != view.constEnd(); ++point) {
            ++mXClasses[(hx + point.key().x) / size];
            ++mYClasses[(hy + point.key().y) / size];
            ++mZClasses[int(point->z / float(size))];
            ++mPointCount;
        }
    }

    // A class needs at least this many points to be kept: 2550 points at a limit of 2 percent give
    // 25 * 2 = 50.
    const int limit = int(double(mPointCount / 100) * double(mParam.histogramLimit));
    QSet<int> columns;
    QSet<int> rows;
    QSet<int> heights;
    const auto reject = [size, limit](const QMap<int, int> &classes, int offset, QSet<int> &values) {
        for (auto it = classes.constBegin(); it != classes.constEnd(); ++it) {
            if (it.value() >= limit)
                continue;
            // Turns a class index back into the coordinates it covers: with size 10 and offset
            // 320, class 3 stands for -290 to -281, the inverse of the division used for counting.
            for (int k = 0; k < size; ++k)
                values.insert(size * it.key() - offset + k);
        }
    };
    reject(mXClasses, hx, columns);
    reject(mYClasses, hy, rows);
    reject(mZClasses, 0, heights);
    if (columns.isEmpty() && rows.isEmpty() && heights.isEmpty())
        return;

    for (auto view = views.begin(); view != views.end(); ++view) {
        for (auto point = view->begin(); point != view->end(); ++point) {
            if (columns.contains(point.key().x) || rows.contains(point.key().y) || heights.contains(int(point->z))) {
                point->histogramRejected = true;
                point->excluded = true;
            }
        }
    }
}
