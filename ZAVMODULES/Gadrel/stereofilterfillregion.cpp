/*
 * Walks a view cell by cell, in a direction fixed by its angle, until it meets a stored point, and
 * averages the depths found. A second pass repeats the walks up to that mean and excludes the
 * points that three other views hold in the empty cells passed. Points are only marked, not added
 * or removed, so the order in which the views are handled does not change the result.
 */
#include "stereofilterfillregion.h"

#include "logmodule.h"

#include <QVector>

#include <cmath>

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

StereoFilterFillRegion::StereoFilterFillRegion(const StereoDataParam &param, QObject *relay)
    : StereoFilterAbstract(param, relay)
{
    mFilterName = QStringLiteral("FillRegion");
    const struct
    {
        int angle, dx, dy;
        float shift;
    } table[] = {{0, -1, 0, 0.0f},    {45, -1, -1, -0.5f}, {90, 0, -1, 0.0f}, {135, 1, -1, -0.5f},
                 {180, 1, 0, 0.0f},   {225, 1, 1, 0.5f},   {270, 0, 1, 0.0f}, {315, -1, 1, 0.5f}};
    for (const auto &row : table) {
        mStepByAngle.insert(row.angle, qMakePair(row.dx, row.dy));
        mColumnShiftByAngle.insert(row.angle, row.shift);
        mRowShiftByAngle.insert(row.angle, row.shift);
    }
}

cv::Mat StereoFilterFillRegion::renderMask(const StereoViewMap &views)
{
    return renderPoints(views, mParam, true);
}

void StereoFilterFillRegion::applyFilter(StereoViewMap &views)
{
    const int xMin = mParam.roiXMin;
    const int xMax = mParam.roiXMax;
    const int yMin = mParam.roiYMin;
    const int yMax = mParam.roiYMax;
    const auto inside = [=](const StereoGridKey &c) { return c.x >= xMin && c.x <= xMax && c.y >= yMin && c.y <= yMax; };

    // Start and end corner: the first pair of distinct corners farther apart than every pair before.
    const StereoGridKey corners[4] = {{xMin, yMin}, {xMax, yMin}, {xMax, yMax}, {xMin, yMax}};
    // A region of one cell has no distance above 0, so both corners stay equal, both signs are 0
    // and no walk is made.
    StereoGridKey a{0, 0};
    StereoGridKey b{0, 0};
    float best = 0.0f;
    for (int p = 0; p < 4; ++p) {
        for (int q = 0; q < 4; ++q) {
            if (p == q)
                continue;
            const float dx = float(corners[q].x - corners[p].x);
            const float dy = float(corners[q].y - corners[p].y);
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance > best) {
                best = distance;
                a = corners[p];
                b = corners[q];
            }
        }
    }
    const int sx = sign(b.x - a.x);
    const int sy = sign(b.y - a.y);

    struct Walk
    {
        StereoGridKey start;
        int index;
        bool column;
    };
    QVector<Walk> walks;
    int i = 0;
    if (sx != 0) {
        // The end test follows the append so that the end corner gets a walk too and either sign
        // of sx works; with sx = 0 the loop could run forever, hence the guard.
        for (int x0 = a.x;; x0 += sx) {
            walks.append({{x0, a.y}, i++, true});
            if (x0 == b.x)
                break;
        }
    }
    if (sy != 0) {
        for (int y0 = a.y;; y0 += sy) {
            walks.append({{b.x + sx, y0}, i--, false});
            if (y0 == b.y)
                break;
        }
    }

    const QStringList names = views.keys();
    for (const QString &name : names) {
        // A name that is not a number reads as 0, so this filter has to run before the one that
        // adds "result".
        const int angle = name.toInt();
        const QString partnerNames[3] = {QString::number((angle + 135) % 360), QString::number((angle + 180) % 360),
                                         QString::number((angle + 225) % 360)};
        if (!views.contains(partnerNames[0]) || !views.contains(partnerNames[1]) || !views.contains(partnerNames[2]))
            continue;
        // A view of another angle has no walking direction: its walks would never end.
        if (!mStepByAngle.contains(angle)) {
            if (LogModule::mCurrentLevel.load(std::memory_order_relaxed) >= WARNING)
                log(WARNING, "stereofilterfillregion", __LINE__,
                    QStringLiteral("applyFilter | View %1 has no walking direction; it is not walked.").arg(name));
            continue;
        }
        // The checks above ensure that all four views exist, so operator[] inserts nothing and the
        // reference and pointers stay valid.
        StereoPointMap &view = views[name];
        StereoPointMap *partners[3] = {&views[partnerNames[0]], &views[partnerNames[1]], &views[partnerNames[2]]};
        const int dx = mStepByAngle.value(angle).first;
        const int dy = mStepByAngle.value(angle).second;
        const float fc = mColumnShiftByAngle.value(angle, 0.0f);
        const float fr = mRowShiftByAngle.value(angle, 0.0f);

        // Two maps are needed because a column walk and a row walk can have the same index.
        QMap<int, int> columnDepths;
        QMap<int, int> rowDepths;
        for (const Walk &walk : qAsConst(walks)) {
            // The cast cuts toward zero: index 3 with -0.5 gives -1, so a hit after 4 steps counts
            // as depth 5.
            const int shift = int(float(walk.index) * (walk.column ? fc : fr));
            StereoGridKey c = walk.start;
            int k = 0;
            // Any stored point ends the walk, even one already excluded, since only the key is
            // tested.
            while (inside(c) && !view.contains(c)) {
                c.x += dx;
                c.y += dy;
                ++k;
            }
            if (view.contains(c))
                (walk.column ? columnDepths : rowDepths).insert(walk.index, k - shift);
        }
        const int entries = columnDepths.size() + rowDepths.size();
        qint64 sum = 0;
        for (int depth : qAsConst(columnDepths))
            sum += depth;
        for (int depth : qAsConst(rowDepths))
            sum += depth;
        // Whole-number division: depths 2, 5 and 6 give 4. Without any hit the mean is 0, and the
        // pass below skips every walk.
        const int mean = entries ? int(sum / entries) : 0;

        for (const Walk &walk : qAsConst(walks)) {
            if (!(walk.column ? columnDepths : rowDepths).contains(walk.index))
                continue;
            const int shift = int(float(walk.index) * (walk.column ? fc : fr));
            StereoGridKey c = walk.start;
            int k = 0;
            // With mean 4 and shift 0, a walk whose hit lies at depth 6 clears the partners at
            // steps 0 to 3 and stops short of its point; one with its hit at depth 2 clears steps
            // 0 and 1 and stops on the point.
            while (inside(c) && !view.contains(c) && k - shift < mean) {
                for (StereoPointMap *partner : partners) {
                    auto point = partner->find(c);
                    if (point != partner->end()) {
                        point->regionRejected = true;
                        point->excluded = true;
                    }
                }
                c.x += dx;
                c.y += dy;
                ++k;
            }
            // Finds a point only if the walk's depth is not above the mean, so longer walks leave
            // no edge mark.
            auto edge = view.find(c);
            if (edge != view.end())
                edge->edgePoint = true;
        }
    }
}
