/*
 * Gathers the heights of all usable points into cells keyed by grid position, then lets each cell
 * look for similar heights in the square rings around it. applyFilter runs this check twice, first
 * inside each parity group and then on the merged survivors, and stores the outcome in mGroups.
 * renderMask and resultCsv read that stored outcome, so they have something to show only after
 * applyFilter has run.
 */
#include "stereofilterneighbourhood.h"

#include <opencv2/core.hpp>

#include <algorithm>

namespace {

const QString kEven = QStringLiteral("even");
const QString kOdd = QStringLiteral("odd");
const QString kResult = QStringLiteral("result");

float heightOfKey(int key)
{
    // Heights are kept as whole tenths: 12.37 is stored as key 123 and comes back as 12.3.
    return float(double(key) / 10.0);
}

} // namespace

void NeighbourhoodCell::addHeight(float z, const QString &name)
{
    // The key is truncated to tenths. A second height with the same key replaces the name of the
    // first, so each key carries one name.
    heights.insert(int(double(z) * 10.0), name);
}

// Adds the support one neighbour gives to this cell. The count carries over from call to call, so
// confirmation can build up from several neighbours.
void NeighbourhoodCell::checkNeighbour(const NeighbourhoodCell &neighbour, int rangeInPercent)
{
    if (heights.isEmpty())
        return;
    // An edge point takes its lowest height without comparing it. It still needs an occupied cell
    // nearby, because this method is called only for neighbours that exist.
    if (edgePoint) {
        confirmed = true;
        confirmedHeight = heights.firstKey();
        return;
    }
    // Goes from the highest entry down, so within one neighbour the highest supported height is
    // the first to be counted.
    for (auto entry = heights.constEnd(); entry != heights.constBegin();) {
        --entry;
        const float zf = float(entry.key());
        // The window is relative to the height: key 1000 with a range of 2 percent accepts
        // neighbour keys from 980 to 1020.
        const double tolerance = double(zf) / 100.0 * rangeInPercent;
        const int high = int(double(zf) + tolerance);
        const int low = int(double(zf) - tolerance);
        // Heights the neighbour got from another view or group than this entry's own.
        for (auto other = neighbour.heights.lowerBound(low); other != neighbour.heights.constEnd() && other.key() <= high;
             ++other) {
            if (other.value() == entry.value())
                continue;
            ++confirmations;
            // The first support fixes the confirmed height; later ones raise the count but leave
            // the height alone, even if they belong to another entry.
            if (confirmations == 1)
                confirmedHeight = entry.key();
            if (confirmations == minConfirmations) {
                confirmed = true;
                return;
            }
        }
    }
}

StereoFilterNeighbourhood::StereoFilterNeighbourhood(const StereoDataParam &param, QObject *relay)
    : StereoFilterAbstract(param, relay)
{
    mFilterName = QStringLiteral("Neighbourhood");
}

StereoFilterNeighbourhood::~StereoFilterNeighbourhood() = default;

void StereoFilterNeighbourhood::addObservation(int x, int y, float z, const QString &name, NeighbourhoodCellMap &target,
                                               bool edge) const
{
    const StereoGridKey key{x, y};
    auto cell = target.find(key);
    if (cell != target.end()) {
        cell->edgePoint = edge;
        cell->addHeight(z, name);
        return;
    }
    NeighbourhoodCell created;
    // The cell carries its own copy of the threshold because checkNeighbour has no access to the
    // filter's parameters.
    created.minConfirmations = mParam.minConfirmations;
    created.addHeight(z, name);
    created.edgePoint = edge;
    target.insert(key, created);
}

void StereoFilterNeighbourhood::confirmGroup(NeighbourhoodCellMap &group) const
{
    const int rings = mParam.deltaMax;
    if (rings < 1 || group.isEmpty())
        return;
    const auto check = [&group, this](NeighbourhoodCell &cell, int x, int y) {
        auto neighbour = group.constFind(StereoGridKey{x, y});
        if (neighbour != group.constEnd())
            cell.checkNeighbour(neighbour.value(), mParam.rangeInPercent);
    };
    // Every cell inside the region of interest (the order of subjects is free: a check changes
    // only its subject, never what a neighbour reports).
    for (auto it = group.begin(); it != group.end(); ++it) {
        const int x = it.key().x;
        const int y = it.key().y;
        // Cells outside the region are not confirmed themselves, but they still count as
        // neighbours for cells inside it.
        if (x < mParam.roiXMin || x > mParam.roiXMax || y < mParam.roiYMin || y > mParam.roiYMax)
            continue;
        NeighbourhoodCell &cell = it.value();
        // Rings grow outwards from distance 1, which leaves out the cell itself and lets the
        // nearest neighbours settle the height first.
        for (int d = 1; d <= rings; ++d) {
            for (int xi = x - d; xi <= x + d; ++xi) {
                check(cell, xi, y + d);
                check(cell, xi, y - d);
            }
            for (int yi = y - d; yi <= y + d; ++yi) {
                check(cell, x - d, yi);
                check(cell, x + d, yi);
            }
        }
    }
}

void StereoFilterNeighbourhood::applyFilter(StereoViewMap &views)
{
    mGroups.clear();
    mGroups.insert(kEven, NeighbourhoodCellMap());
    mGroups.insert(kOdd, NeighbourhoodCellMap());
    mGroups.insert(kResult, NeighbourhoodCellMap());
    NeighbourhoodCellMap &even = mGroups[kEven];
    NeighbourhoodCellMap &odd = mGroups[kOdd];
    NeighbourhoodCellMap &result = mGroups[kResult];

    for (auto view = views.constBegin(); view != views.constEnd(); ++view) {
        // Angles 0 and 90 go to the even group, 45 and 135 to the odd one.
        NeighbourhoodCellMap &group = view.key().toInt() % 2 == 0 ? even : odd;
        for (auto point = view->constBegin(); point != view->constEnd(); ++point) {
            // A point rejected by the region filter still takes part if it is an edge point; a
            // histogram rejection is final.
            if (point->histogramRejected || (point->regionRejected && !point->edgePoint))
                continue;
            addObservation(point.key().x, point.key().y, point->z, view.key(), group, point->edgePoint);
        }
    }
    confirmGroup(even);
    confirmGroup(odd);

    for (const QString &name : {kEven, kOdd}) {
        const NeighbourhoodCellMap &group = mGroups[name];
        for (auto cell = group.constBegin(); cell != group.constEnd(); ++cell) {
            // The observation is now named after its group, not its view, so in the last check an
            // even height can be supported only by an odd one and the reverse.
            if (cell->confirmedHeight > 0 && cell->confirmed)
                addObservation(cell.key().x, cell.key().y, heightOfKey(cell->confirmedHeight), name, result,
                               cell->edgePoint);
        }
    }
    confirmGroup(result);

    StereoPointMap output;
    for (auto cell = result.constBegin(); cell != result.constEnd(); ++cell) {
        if (!cell->confirmed || cell->confirmedHeight <= 0)
            continue;
        StereoPoint point;
        point.z = heightOfKey(cell->confirmedHeight);
        point.edgePoint = cell->edgePoint;
        output.insert(cell.key(), point);
    }
    // Inserted once the views have been read; an existing view of this name is replaced.
    views.insert(kResult, output);
}

cv::Mat StereoFilterNeighbourhood::renderMask(const StereoViewMap &)
{
    const int rows = qMax(0, mParam.ySolution);
    const int columns = qMax(0, mParam.xSolution);
    cv::Mat mask(rows, columns, CV_8UC1, cv::Scalar(0));
    const NeighbourhoodCellMap result = mGroups.value(kResult);
    for (auto cell = result.constBegin(); cell != result.constEnd(); ++cell) {
        if (!cell->confirmed || cell->confirmedHeight <= 0)
            continue;
        // Grid coordinates have their origin in the image centre with y pointing up, while rows
        // count downwards: at 640 x 480, the cell (-20, 100) lands in column 300, row 140.
        const int row = mParam.ySolution / 2 - cell.key().y;
        const int column = mParam.xSolution / 2 + cell.key().x;
        if (row > 0 && row < rows && column > 0 && column < columns)
            mask.at<uchar>(row, column) = 255;
    }
    return mask;
}

QString StereoFilterNeighbourhood::resultCsv() const
{
    // One line per confirmed cell, such as 10;-5;12.3, in the unspecified order of the hash.
    QString text;
    const NeighbourhoodCellMap result = mGroups.value(kResult);
    for (auto cell = result.constBegin(); cell != result.constEnd(); ++cell) {
        if (cell->confirmedHeight > 0 && cell->confirmed)
            text += QStringLiteral("%1;%2;%3\n")
                        .arg(cell.key().x)
                        .arg(cell.key().y)
                        .arg(double(heightOfKey(cell->confirmedHeight)), 0, 'g', 6);
    }
    return text;
}
