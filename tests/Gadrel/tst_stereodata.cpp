// Depth-map evaluation: the filter chain on small synthetic view maps (CSV dumps as line sets,
// masks pixel by pixel, histogram classes, fill-region walks, neighbourhood confirmation and the
// "result" view) and the stereo data worker from depth maps of a box to the item's dimensions,
// with its statistics, files and signals.

#include "gadreltestsupport.h"

#include "logmodule.h"
#include "stereodataworker.h"
#include "stereofilterfillregion.h"
#include "stereofilterhistogram.h"
#include "stereofilterneighbourhood.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

using LineSet = QSet<QString>;

// The flags come in the order excluded, histogram, edge, region, so a call such as point(5.0f,
// false, false, true) makes an edge point that nothing has rejected.
StereoPoint point(float z, bool excluded = false, bool histogram = false, bool edge = false, bool region = false)
{
    StereoPoint p;
    p.z = z;
    p.excluded = excluded;
    p.histogramRejected = histogram;
    p.edgePoint = edge;
    p.regionRejected = region;
    return p;
}

// The solutions must be set before updateField(), which derives the field bounds from them, and
// the bounds must exist before the region of interest copies them. A 40 x 40 grid gives a left
// bound of -20, as ingest() checks. Tests that need a smaller region overwrite the roi values
// afterwards.
StereoDataParam parameters(int xSolution, int ySolution)
{
    StereoDataParam p;
    p.xSolution = xSolution;
    p.ySolution = ySolution;
    p.updateField();
    p.roiXMin = p.fieldXMin;
    p.roiXMax = p.fieldXMax;
    p.roiYMin = p.fieldYMin;
    p.roiYMax = p.fieldYMax;
    return p;
}

// The files a filter or worker sends through its log-file signal, by name.
class FileRecorder : public QObject
{
public:
    // Works for any sender type that has the three-argument signal, so filters and the worker
    // share it. The sender must stay alive only as long as it is used: this recorder is the
    // context object, and the connection ends with either of the two.
    template<typename Sender>
    explicit FileRecorder(Sender *sender)
    {
        connect(sender, &Sender::signalGadrelLogFile, this, [this](int level, QString name, QByteArray data) {
            // On a wrong level this returns from the lambda only, so the test is marked as failed
            // and the file is not recorded.
            QCOMPARE(level, 4);
            names << name;
            // A second file of the same name replaces the content here, while names keeps both
            // entries in the order of arrival.
            files.insert(name, data);
        });
    }
    // Gives a set because a dump follows the order of a hash, which no test may spell out.
    // Repeated lines collapse into one, and an unknown name gives an empty set, so callers that
    // care check names as well.
    LineSet lines(const QString &name) const
    {
        const QStringList list = QString::fromLatin1(files.value(name)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return LineSet(list.begin(), list.end());
    }
    QStringList names;
    QHash<QString, QByteArray> files;
};

// Scans row by row, so expected lists must be ordered by row and then by column. QPoint takes the
// column first. The mask must hold single bytes, as at<uchar>() does not convert.
QList<QPoint> setPixels(const cv::Mat &mask)
{
    QList<QPoint> pixels;
    for (int row = 0; row < mask.rows; ++row)
        for (int column = 0; column < mask.cols; ++column)
            if (mask.at<uchar>(row, column) == 255)
                pixels << QPoint(column, row);
            else if (mask.at<uchar>(row, column) != 0)
                pixels << QPoint(-1, -1); // neither set nor clear: fails the comparison
    return pixels;
}

// A depth map of a box standing on the table: cells of |x| < halfWidth, |y| < halfLength at the
// height, the table (height 0) around it, every tenth column without data, and a few points far
// above the greatest height that is evaluated.
FloatVector boxDepthMap(int width, int height, int halfWidth, int halfLength, float boxHeight)
{
    // The values lie flat as x, y, z triples, the layout slotRenderedDepthMapFound() reads.
    FloatVector values;
    values.reserve(width * height * 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // The quarter keeps points off whole numbers, so cutting to a cell is unambiguous. For
            // width 160, column 60 gives -19.75 and cell -19, column 99 gives 19.25 and cell 19.
            // Columns 79 and 80 (-0.75 and 0.25) both fall into cell 0.
            const float x = float(column - width / 2) + 0.25f;
            const float y = float(height / 2 - row) - 0.25f;
            const bool onBox = std::abs(x) < halfWidth && std::abs(y) < halfLength;
            // Depth values are negative above the table; the worker takes the negated z as the
            // height.
            float z = onBox ? -boxHeight : 0.0f;
            // This test comes first, so a column ending in 9 stays without data on the box too.
            // For a box of half width 20 in a 160 wide map that includes column 99, the one that
            // would fill cell 19.
            if (column % 10 == 9)
                z = nan;
            else if (row == 1 && column < 5)
                z = -1000.0f;
            values << x << y << z;
        }
    }
    return values;
}

} // namespace

// Qt Test calls a function once for each row that its partner ending in _data has added, and
// QFETCH reads the columns of the current row. Each row builds its own views, filters and worker,
// so only the log level is shared.
class TestStereoData : public QObject
{
    Q_OBJECT

private slots:
    // Files go out through the log-file signal only at a low enough log level, so each row starts
    // at DEBUG; otherwise the recorders would stay empty.
    void init() { LogModule::mCurrentLevel.store(DEBUG); }
    // Runs after failed rows as well, so the raised level does not leak out of a test that
    // returned early.
    void cleanup() { LogModule::mCurrentLevel.store(WARNING); }

    // --- filter base --------------------------------------------------------------------------------

    void csvDump_data()
    {
        QTest::addColumn<int>("roiXMin");
        QTest::addColumn<int>("roiXMax");
        QTest::addColumn<int>("roiYMin");
        QTest::addColumn<int>("roiYMax");
        QTest::addColumn<bool>("frame");
        QTest::addColumn<QStringList>("expected");
        // A line is x;y;height;red;green;blue. White is a point without marks, 128;128;255 a
        // histogram-rejected one, and 128;255;128 a region-rejected one, even if it is an edge
        // point too. These three must stay first in every expected list, because csvDump() cuts
        // them off by position.
        const QStringList points{QStringLiteral("1;2;5.5;255;255;255"), QStringLiteral("-3;0;-1;128;128;255"),
                                 QStringLiteral("0;-4;12.25;128;255;128")};
        QTest::newRow("points with their marks as colours, no frame") << 0 << 0 << 0 << 0 << false << points;
        QTest::newRow("frame lines of a 2 x 1 region, corner (max, max) left out")
            << 0 << 2 << 0 << 1 << true
            << points + QStringList{QStringLiteral("0;0;-0.5;255;0;0"), QStringLiteral("0;1;-0.5;255;0;0"),
                                    QStringLiteral("1;0;-0.5;255;0;0"), QStringLiteral("1;1;-0.5;255;0;0"),
                                    QStringLiteral("2;0;-0.5;255;0;0")};
        // With x only 1 and y from 0 to 1, (1, 1) is the corner that is left out, so (1, 0) alone
        // remains.
        QTest::newRow("a region of zero width draws only the lines along y")
            << 1 << 1 << 0 << 1 << true << points + QStringList{QStringLiteral("1;0;-0.5;255;0;0")};
        QTest::newRow("an inverted region draws nothing") << 3 << -3 << 2 << -2 << true << points;
    }
    void csvDump()
    {
        QFETCH(int, roiXMin);
        QFETCH(int, roiXMax);
        QFETCH(int, roiYMin);
        QFETCH(int, roiYMax);
        QFETCH(bool, frame);
        QFETCH(QStringList, expected);
        StereoDataParam p = parameters(20, 20);
        p.roiXMin = roiXMin;
        p.roiXMax = roiXMax;
        p.roiYMin = roiYMin;
        p.roiYMax = roiYMax;
        StereoViewMap views;
        views[QStringLiteral("90")].insert({1, 2}, point(5.5f));
        views[QStringLiteral("90")].insert({-3, 0}, point(-1.0f, true, true));
        // This point carries both the edge and the region mark, which fixes which colour wins.
        views[QStringLiteral("90")].insert({0, -4}, point(12.25f, true, false, true, true));
        // The bare operator[] creates an empty view, which must still get a file of its own.
        views[QStringLiteral("45")];
        StereoFilterRawData filter(p, nullptr);
        // The raw filter keeps the base's parameters as constructed: give it the region through a
        // histogram filter, which reads the same dump code.
        StereoDataParam histogramParam = p;
        // The dump has to come out even without a usable class size. The view has only three
        // points, fewer than the histogram needs to mark any, so the colours show just the flags
        // set above.
        histogramParam.classSize = 0;
        StereoFilterHistogram histogram(histogramParam, nullptr);
        FileRecorder files(&histogram);
        histogram.run(views, true, frame);
        // One file for each view, the empty one included. Since lines() cannot tell an empty file
        // from an absent one, this count is what proves that the second file was sent.
        QCOMPARE(files.names.size(), 2);
        QCOMPARE(files.lines(QStringLiteral("130085-90-Histogram.csv")), LineSet(expected.begin(), expected.end()));
        // An empty view holds only the frame lines.
        const LineSet frameOnly = LineSet(expected.begin() + 3, expected.end());
        // In the rows without frame lines the expected set is empty here.
        QCOMPARE(files.lines(QStringLiteral("130085-45-Histogram.csv")), frameOnly);
        // The raw filter does not set a name of its own, so it answers with that of the base.
        QCOMPARE(filter.filterName(), QStringLiteral("StereoFilterAbstract"));
    }

    void masks()
    {
        // On a 4 x 4 grid the keys -2 to 1 fall on the columns and rows 0 to 3: the raw, histogram
        // and fill-region masks use column = x + 2 and row = y + 2.
        StereoDataParam p = parameters(4, 4);
        StereoViewMap views;
        StereoPointMap &view = views[QStringLiteral("0")];
        view.insert({-2, -2}, point(1.0f));        // column 0, row 0 (raw) / row 4 (neighbourhood: outside)
        view.insert({2, 0}, point(1.0f));          // column 4: outside with an even width
        view.insert({1, 1}, point(3.0f, true));    // excluded
        view.insert({0, 1}, point(0.0f));          // on the table
        view.insert({-1, 0}, point(2.0f));
        StereoFilterRawData raw(p, nullptr);
        // The raw mask ignores the excluded flag, so (1, 1) appears as pixel (3, 3). The point of
        // height 0 and the one in column 4 are missing.
        QCOMPARE(setPixels(raw.renderMask(views)),
                 QList<QPoint>({QPoint(0, 0), QPoint(1, 2), QPoint(3, 3)}));
        StereoFilterHistogram histogram(p, nullptr);
        // From here on excluded points are left out, which removes pixel (3, 3).
        QCOMPARE(setPixels(histogram.renderMask(views)), QList<QPoint>({QPoint(0, 0), QPoint(1, 2)}));
        StereoFilterFillRegion fill(p, nullptr);
        QCOMPARE(setPixels(fill.renderMask(views)), QList<QPoint>({QPoint(0, 0), QPoint(1, 2)}));

        // The neighbourhood mask turns y over and never draws row 0 or column 0.
        StereoDataParam n = parameters(4, 4);
        // One ring of neighbours is enough: the six keys below form three pairs of adjacent cells,
        // and an edge point needs only one neighbour.
        n.deltaMax = 1;
        n.minConfirmations = 1;
        StereoViewMap edges;
        for (const StereoGridKey &key : {StereoGridKey{-2, 0}, StereoGridKey{-1, 0}, StereoGridKey{-1, 2},
                                         StereoGridKey{0, 2}, StereoGridKey{0, -1}, StereoGridKey{1, -1}}) {
            edges[QStringLiteral("0")].insert(key, point(5.0f, false, false, true));
            edges[QStringLiteral("45")].insert(key, point(5.0f, false, false, true));
        }
        StereoFilterNeighbourhood neighbourhood(n, nullptr);
        // The neighbourhood mask draws the "result" view, which does not exist before
        // applyFilter() has added it to the map.
        QCOMPARE(setPixels(neighbourhood.renderMask(edges)), QList<QPoint>());
        neighbourhood.applyFilter(edges);
        QCOMPARE(edges.value(QStringLiteral("result")).size(), 6);
        // Here column = x + 2 and row = 2 - y. (-1, 0) becomes (1, 2), (0, -1) becomes (2, 3) and
        // (1, -1) becomes (3, 3). (-2, 0) would fall in column 0, and (-1, 2) and (0, 2) in row 0,
        // so three of the six result cells are not drawn.
        QCOMPARE(setPixels(neighbourhood.renderMask(edges)),
                 QList<QPoint>({QPoint(1, 2), QPoint(2, 3), QPoint(3, 3)}));
    }

    // --- histogram ------------------------------------------------------------------------------------

    void histogram_data()
    {
        QTest::addColumn<float>("limit");
        QTest::addColumn<int>("extraPoints");
        QTest::addColumn<int>("marked");
        // Class 0 counts 18 + 1 = 19 points against a limit of 20 and is marked; class 1 with
        // exactly 20 is kept. Only 18 marks result, because the point left of the grid is counted
        // but not marked.
        QTest::newRow("a class one below the limit is marked, one at the limit is not") << 10.0f << 0 << 18;
        QTest::newRow("limit 0 marks nothing") << 0.0f << 0 << 0;
        // Only the sign of extraPoints matters: a negative value makes the test cut the view down
        // to 99 points.
        QTest::newRow("below 100 points nothing is marked") << 10.0f << -101 << 0;
    }
    void histogram()
    {
        QFETCH(float, limit);
        QFETCH(int, extraPoints);
        QFETCH(int, marked);
        // xSolution 100: column class c holds x = 5c - 50 ... 5c - 46. Class 0 gets 18 points and one
        // left of the grid (x = -52, offset -2 counts in class 0), class 1 exactly 20, classes 10 to
        // 17 hold 161 points: 200 in all, limit (200 / 100) * 10 = 20.
        StereoDataParam p = parameters(100, 10);
        p.classSize = 5;
        p.histogramLimit = limit;
        StereoViewMap views;
        StereoPointMap &view = views[QStringLiteral("0")];
        // Stacks five points on each column, so up to 25 points stay within one class of width 5.
        // All of them share height 1 and the rows 0 to 4, so a thin class can arise only along x.
        auto fill = [&view](int xFirst, int count) {
            for (int i = 0; i < count; ++i)
                view.insert({xFirst + i / 5, i % 5}, point(1.0f));
        };
        fill(-50, 18);
        view.insert({-52, 0}, point(1.0f));
        fill(-45, 20);
        fill(0, 21);
        for (int c = 1; c < 8; ++c)
            fill(5 * c, 20);
        // 161 of the 200 points have x >= 0 and 101 must go, so the loop reaches 99 before it runs
        // out of points to erase. The 39 points left of 0 all stay.
        if (extraPoints < 0) {
            // Keep 99 points, class 0 among them.
            auto it = view.begin();
            // erase() already returns the next entry, so the iterator may be advanced only in the
            // other branch.
            while (view.size() > 99) {
                if (it.key().x >= 0)
                    it = view.erase(it);
                else
                    ++it;
            }
        }
        QCOMPARE(view.size(), extraPoints < 0 ? 99 : 200);
        StereoFilterHistogram filter(p, nullptr);
        filter.applyFilter(views);
        // The point outside the grid counts in the total too.
        QCOMPARE(filter.pointCount(), view.size());
        int count = 0;
        for (auto it = view.constBegin(); it != view.constEnd(); ++it) {
            // A histogram rejection must always set the excluded flag as well, since later steps
            // and masks go by it.
            QCOMPARE(it->histogramRejected, it->excluded);
            if (it->histogramRejected) {
                ++count;
                QVERIFY2(it.key().x >= -50 && it.key().x <= -46, "only the columns of the thin class");
            }
        }
        QCOMPARE(count, marked);
        // Offset -2 divided by 5 is cut to 0, so this point adds to class 0, yet its own column
        // lies outside the grid and it keeps its state.
        QCOMPARE(view.value({-52, 0}).histogramRejected, false);
    }

    void histogramHeightClasses()
    {
        // 99 points at height 1 and one at 27.9: limit (100 / 100) * 2 removes the height class 25 to 29.
        StereoDataParam p = parameters(1000, 1000);
        // The hundred points lie on 10 x 10 cells, which puts 50 into each column or row class
        // they touch, far above the limit of 2. Only the height can cause a rejection.
        p.classSize = 5;
        p.histogramLimit = 2.0f;
        StereoViewMap views;
        for (int i = 0; i < 100; ++i)
            views[QStringLiteral("0")].insert({i % 10, i / 10}, point(1.0f));
        // Replaces the point already stored at (3, 3), so the total stays 100. It is excluded from
        // the start, which shows that excluded points are still classed; the histogram flag is
        // what proves the new mark.
        views[QStringLiteral("0")].insert({3, 3}, point(27.9f, true));
        StereoFilterHistogram filter(p, nullptr);
        filter.applyFilter(views);
        const StereoPoint high = views[QStringLiteral("0")].value({3, 3});
        QVERIFY(high.histogramRejected && high.excluded);
        // 27.9 / 5 = 5.58 is cut to class 5.
        QCOMPARE(filter.zClasses().value(5), 1);
    }

    // --- fill region --------------------------------------------------------------------------------

    void fillRegionWalksUpToTheObject()
    {
        // View 270 steps (0, 1): its column walks run up from row -5 to the object's row -2 and
        // mark what the partners 45, 90 and 135 hold below, no deeper than the mean depth (3).
        StereoDataParam p = parameters(20, 20);
        // The region is smaller than the field of -10 to 10, so a point can lie inside the grid
        // and still outside the region.
        p.roiXMin = -5;
        p.roiXMax = 5;
        p.roiYMin = -5;
        p.roiYMax = 5;
        StereoViewMap views;
        // Each of the five columns needs 3 steps from row -5 to row -2, which gives the mean depth
        // of 3.
        for (int x = -2; x <= 2; ++x)
            views[QStringLiteral("270")].insert({x, -2}, point(4.0f));
        // The partners of a view lie 135, 180 and 225 degrees further on: 270 gives 405, 450 and
        // 495, that is 45, 90 and 135.
        views[QStringLiteral("45")].insert({0, -4}, point(3.0f));
        views[QStringLiteral("45")].insert({0, -1}, point(3.0f));   // beyond the object
        views[QStringLiteral("90")].insert({1, -5}, point(3.0f));
        views[QStringLiteral("90")].insert({0, -6}, point(3.0f));   // outside the region
        views[QStringLiteral("135")].insert({4, -4}, point(3.0f));  // a column without object
        views[QStringLiteral("135")].insert({-2, -3}, point(3.0f));
        StereoFilterFillRegion filter(p, nullptr);
        filter.applyFilter(views);
        // Packs the marks into three digits: region-rejected, excluded, edge. "110" is a point the
        // fill region removed, "001" the object point a walk stopped at, "000" an untouched one.
        const auto flags = [&views](const char *view, StereoGridKey key) {
            const StereoPoint pt = views.value(QLatin1String(view)).value(key);
            return QStringLiteral("%1%2%3").arg(pt.regionRejected).arg(pt.excluded).arg(pt.edgePoint);
        };
        QCOMPARE(flags("45", {0, -4}), QStringLiteral("110"));
        QCOMPARE(flags("45", {0, -1}), QStringLiteral("000"));
        QCOMPARE(flags("90", {1, -5}), QStringLiteral("110"));
        QCOMPARE(flags("90", {0, -6}), QStringLiteral("000"));
        // No walk in column 4 meets an object, so nothing in that column may be marked, although
        // the point lies inside the region.
        QCOMPARE(flags("135", {4, -4}), QStringLiteral("000"));
        QCOMPARE(flags("135", {-2, -3}), QStringLiteral("110"));
        for (int x = -2; x <= 2; ++x)
            QCOMPARE(flags("270", {x, -2}), QStringLiteral("001"));
    }

    void fillRegionAngles_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<bool>("marks");
        // With the walks starting at the region's lower left corner, only the views that step up
        // reach into it; the others leave it at once (and store nothing).
        QTest::newRow("0 steps left") << 0 << false;
        QTest::newRow("45 steps down-left") << 45 << false;
        QTest::newRow("90 steps down") << 90 << false;
        QTest::newRow("135 steps down-right") << 135 << false;
        QTest::newRow("180 steps right along the lowest row") << 180 << false;
        // For example, a walk from (-5, -5) in steps of (1, 1) enters the block at (0, 0) after
        // five steps.
        QTest::newRow("225 steps up-right") << 225 << true;
        QTest::newRow("270 steps up") << 270 << true;
        QTest::newRow("315 steps up-left") << 315 << true;
    }
    void fillRegionAngles()
    {
        QFETCH(int, angle);
        QFETCH(bool, marks);
        StereoDataParam p = parameters(20, 20);
        p.roiXMin = -5;
        p.roiXMax = 5;
        p.roiYMin = -5;
        p.roiYMax = 5;
        StereoViewMap views;
        // The walked view: a block in the middle; the partners: everything below it.
        for (int x = -3; x <= 3; ++x)
            for (int y = 0; y <= 1; ++y)
                views[QString::number(angle)].insert({x, y}, point(4.0f));
        // The same three offsets as in the test above, taken modulo 360, so that the walked view
        // has all its partners for every angle.
        for (int offset : {135, 180, 225}) {
            StereoPointMap &partner = views[QString::number((angle + offset) % 360)];
            for (int x = -5; x <= 5; ++x)
                for (int y = -5; y < 0; ++y)
                    partner.insert({x, y}, point(2.0f));
        }
        StereoFilterFillRegion filter(p, nullptr);
        filter.applyFilter(views);
        int marked = 0;
        for (auto view = views.constBegin(); view != views.constEnd(); ++view)
            for (const StereoPoint &pt : *view)
                marked += pt.regionRejected ? 1 : 0;
        // Only whether anything was marked is compared, not how much, because the number of cells
        // crossed differs with the direction.
        QCOMPARE(marked > 0, marks);
        int edges = 0;
        for (const StereoPoint &pt : views.value(QString::number(angle)))
            edges += pt.edgePoint ? 1 : 0;
        // Edge points arise where a walk meets the object, so a view whose walks leave the region
        // at once has none either.
        QCOMPARE(edges > 0, marks);
    }

    void fillRegionSkipsViewsWithoutDirectionOrPartners()
    {
        StereoDataParam p = parameters(20, 20);
        p.roiXMin = -5;
        p.roiXMax = 5;
        p.roiYMin = -5;
        p.roiYMax = 5;
        StereoViewMap views;
        // View 10 has all three partners (145, 190, 235) but no step direction. The others each
        // lack at least one partner: 0, for instance, finds 180 but neither 135 nor 225. Both ways
        // of being skipped are covered.
        for (const char *name : {"10", "145", "190", "235", "0", "90", "180", "270"})
            for (int x = -5; x <= 5; ++x)
                views[QLatin1String(name)].insert({x, x % 3}, point(2.0f));
        StereoFilterFillRegion filter(p, nullptr);
        QSignalSpy lines(&filter, &StereoFilterAbstract::signalGadrelLog);
        filter.applyFilter(views); // must end
        // Just one line: views that lack partners are passed over silently, and only the missing
        // direction is reported.
        QCOMPARE(lines.count(), 1);
        QVERIFY(lines.first().at(4).toString().contains(QLatin1String("View 10 has no walking direction")));
        for (const StereoPointMap &view : qAsConst(views))
            for (const StereoPoint &pt : view)
                QVERIFY(!pt.regionRejected && !pt.edgePoint);
    }

    // --- neighbourhood ------------------------------------------------------------------------------

    void heightKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("merged");
        // A key is the height in tenths, cut and not rounded. The float nearest to 0.7 is slightly
        // below it, so ten times that is cut to 6, and 7 comes back merged into 6. 1.0 and 50.5
        // are exact in binary, so 10 and 505 survive.
        for (const auto &pair : {qMakePair(7, 6), qMakePair(9, 8), qMakePair(13, 12), qMakePair(14, 13), qMakePair(18, 17),
                                 qMakePair(19, 18), qMakePair(10, 10), qMakePair(505, 505)})
            QTest::newRow(qPrintable(QStringLiteral("%1 comes back as %2").arg(pair.first).arg(pair.second)))
                << pair.first << pair.second;
    }
    void heightKeys()
    {
        QFETCH(int, key);
        QFETCH(int, merged);
        NeighbourhoodCell cell;
        // The division runs in double and is narrowed afterwards, which yields the float nearest
        // to the tenth.
        cell.addHeight(float(double(key) / 10.0), QStringLiteral("even"));
        QCOMPARE(cell.heights.size(), 1);
        QCOMPARE(cell.heights.first().key, merged);
    }

    void neighbourhood_data()
    {
        QTest::addColumn<int>("deltaMax");
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("resultCells");
        QTest::newRow("both groups confirm, the result holds the block") << 1 << 10 << 9;
        QTest::newRow("no rings confirm nothing") << 0 << 10 << 0;
        // The four heights become the keys 50, 52, 55 and 57. No two views share one, and a view
        // cannot confirm itself, so range 0 leaves nothing.
        QTest::newRow("range 0 needs equal keys across views") << 1 << 0 << 0;
    }
    void neighbourhood()
    {
        QFETCH(int, deltaMax);
        QFETCH(int, range);
        QFETCH(int, resultCells);
        StereoDataParam p = parameters(20, 20);
        p.deltaMax = deltaMax;
        p.rangeInPercent = range;
        p.minConfirmations = 2;
        StereoViewMap views;
        // 0 and 90 belong to the "even" group; 45 and 135 are the other pair. Within each pair the
        // keys differ by 2 (50 and 52, 55 and 57), well inside a range of 10 percent.
        const QList<QPair<QString, float>> heights{{QStringLiteral("0"), 5.0f}, {QStringLiteral("90"), 5.25f},
                                                   {QStringLiteral("45"), 5.5f}, {QStringLiteral("135"), 5.75f}};
        for (const auto &view : heights)
            for (int x = -1; x <= 1; ++x)
                for (int y = -1; y <= 1; ++y)
                    views[view.first].insert({x, y}, point(view.second));
        // Left out: a histogram-rejected point; taken: a region-rejected edge point.
        views[QStringLiteral("0")].insert({5, 5}, point(9.0f, true, true));
        // This point enters its group but has no neighbour there, so it must not reach the result;
        // the bounds check on the result cells below proves that.
        views[QStringLiteral("90")].insert({-5, -5}, point(9.0f, true, false, true, true));
        StereoFilterNeighbourhood filter(p, nullptr);
        filter.applyFilter(views);
        QCOMPARE(filter.groups().value(QStringLiteral("even")).contains({5, 5}), false);
        QCOMPARE(filter.groups().value(QStringLiteral("even")).contains({-5, -5}), true);
        const StereoPointMap result = views.value(QStringLiteral("result"));
        // In the confirming row these are the 3 x 3 cells of the block.
        QCOMPARE(result.size(), resultCells);
        const QStringList text = filter.resultCsv().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(text.size(), resultCells);
        for (auto it = result.constBegin(); it != result.constEnd(); ++it) {
            QVERIFY(qAbs(it.key().x) <= 1 && qAbs(it.key().y) <= 1);
            // The result height must stay between the lowest and the highest of the four views,
            // whichever way it is combined.
            QVERIFY2(it->z >= 5.0f && it->z <= 5.75f, qPrintable(QString::number(double(it->z))));
            QVERIFY(text.contains(QStringLiteral("%1;%2;%3").arg(it.key().x).arg(it.key().y).arg(double(it->z), 0, 'g', 6)));
        }
    }

    void neighbourhoodCellRules()
    {
        NeighbourhoodCell cell;
        cell.minConfirmations = 2;
        cell.addHeight(5.0f, QStringLiteral("0"));
        NeighbourhoodCell sameView;
        sameView.addHeight(5.0f, QStringLiteral("0"));
        // Even with equal heights and a wide range, a neighbour from the same view adds no
        // confirmation.
        cell.checkNeighbour(sameView, 50);
        QCOMPARE(cell.confirmations, 0);

        NeighbourhoodCell other;
        other.addHeight(5.0f, QStringLiteral("90"));
        cell.checkNeighbour(other, 0);
        QCOMPARE(cell.confirmations, 1);
        // Confirmed heights are kept as keys in tenths, so 5.0 reads 50.
        QCOMPARE(cell.confirmedHeight, 50);
        QVERIFY(!cell.confirmed);
        // The same neighbour counts again on a second call: confirmations are counted per check,
        // not per distinct neighbour. A caller must therefore present each neighbour only as often
        // as it should count.
        cell.checkNeighbour(other, 0);
        QVERIFY(cell.confirmed);

        // An edge point is confirmed by any neighbour, at its smallest key.
        NeighbourhoodCell edge;
        edge.edgePoint = true;
        edge.addHeight(7.0f, QStringLiteral("0"));
        edge.addHeight(3.0f, QStringLiteral("0"));
        // The neighbour is of the same view and its height 5.0 matches neither 7.0 nor 3.0, and
        // still the edge point is confirmed.
        edge.checkNeighbour(sameView, 0);
        QVERIFY(edge.confirmed);
        QCOMPARE(edge.confirmedHeight, 30);

        // minConfirmations 0 never confirms a plain cell.
        NeighbourhoodCell never;
        never.addHeight(5.0f, QStringLiteral("0"));
        // Views differ and heights agree, so these two calls would do for a cell asking for two
        // confirmations. minConfirmations is left as constructed here.
        never.checkNeighbour(other, 10);
        never.checkNeighbour(other, 10);
        QVERIFY(!never.confirmed);
    }

    // --- worker -------------------------------------------------------------------------------------

    void ingest_data()
    {
        QTest::addColumn<FloatVector>("values");
        QTest::addColumn<QStringList>("cells"); // "x;y;height"
        // The seventh value does not fill a triple and is dropped. The y axis turns over on the
        // way into the grid: (3.2, -1.5) becomes cell (3, 1).
        QTest::newRow("seven values give two points")
            << FloatVector{0.5f, 0.5f, -5.0f, 3.2f, -1.5f, -6.0f, 9.0f} << QStringList{QStringLiteral("0;0;5"), QStringLiteral("3;1;6")};
        // Both points have coordinates between -1 and 1, so both land in cell (0, 0), and the
        // height 7 replaces the 5.
        QTest::newRow("truncation toward zero") << FloatVector{-0.7f, 0.4f, -5.0f, 0.7f, -0.4f, -7.0f}
                                                << QStringList{QStringLiteral("0;0;7")};
        QTest::newRow("the greater height stays")
            << FloatVector{1.0f, 1.0f, -10.5f, 1.2f, 1.1f, -12.0f, 1.3f, 1.3f, -12.0f} << QStringList{QStringLiteral("1;-1;12")};
        // Ten-wide classes, 50 of them, reach up to 500, which is itself still accepted. 1.9 is
        // under the default minimum height of 2.
        QTest::newRow("limits: 500 kept, 500.5 and 1.9 dropped, NaN dropped")
            << FloatVector{1.0f, 0.0f, -500.0f, 2.0f, 0.0f, -500.5f, 3.0f, 0.0f, -1.9f, 4.0f, 0.0f,
                           std::numeric_limits<float>::quiet_NaN()}
            << QStringList{QStringLiteral("1;0;500")};
    }
    void ingest()
    {
        QFETCH(FloatVector, values);
        QFETCH(QStringList, cells);
        StereoDataParam p = parameters(40, 40);
        p.classSize = 10;
        p.classCount = 50;
        StereoDataWorker worker;
        QSignalSpy zip(&worker, &StereoDataWorker::signalAddToZip);
        // Frames count down, so frame 0 is the last of its angle and makes the worker send the
        // finished map to the zip.
        worker.slotRenderedDepthMapFound(values, QStringLiteral("S2"), 90, 0, p);
        QStringList got;
        const StereoPointMap map = worker.heightMaps().value(QStringLiteral("90"));
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            got << QStringLiteral("%1;%2;%3").arg(it.key().x).arg(it.key().y).arg(double(it->z));
        // The map is a hash, so both lists are sorted before they are compared.
        got.sort();
        cells.sort();
        QCOMPARE(got, cells);
        QCOMPARE(zip.count(), 1);
        QCOMPARE(zip.first().at(1).toString(), QStringLiteral("S2-90.csv"));
        // The worker has taken over the parameters from the slot's argument; slotSetParam() was
        // not called.
        QCOMPARE(worker.param().roiXMin, -20);
    }

    // Depth maps of three angles, five frames each: heights that rise and fall from frame to frame,
    // cells outside the field, a first frame without any usable point, and the maps read in the
    // middle of an angle. Maps and dumps must equal those of putting every point straight into
    // the angle's hash (the order of a dump is the hash's order, so it checks that too).
    void ingestedMapsEqualDirectInsertion()
    {
        StereoDataParam p = parameters(60, 40);
        p.classSize = 10;
        p.classCount = 50;
        StereoDataWorker worker;
        QSignalSpy zip(&worker, &StereoDataWorker::signalAddToZip);
        StereoViewMap expected;
        QHash<QString, QByteArray> expectedDumps;
        // The fixed seed makes every run build the same frames, so a failure can be repeated.
        QRandomGenerator random(11);
        for (int angle : {0, 45, 90}) {
            const QString key = QString::number(angle);
            for (int frame = 4; frame >= 0; --frame) {
                FloatVector values;
                const int points = 400 + int(random.bounded(400));
                for (int i = 0; i < points; ++i) {
                    // Every seventh point at 45 degrees may lie as far out as 100, beyond the
                    // field's 30. The reference below keeps such points, so the worker has to keep
                    // them too.
                    const bool outside = angle == 45 && i % 7 == 0;
                    values << float(random.bounded(outside ? 200.0 : 60.0) - (outside ? 100.0 : 30.0))
                           << float(random.bounded(40.0) - 20.0)
                           << (angle == 90 && frame == 4 ? -1.0f : -float(2.5 + random.bounded(57.5)));
                }
                worker.slotRenderedDepthMapFound(values, QStringLiteral("S2"), angle, frame, p);
                StereoPointMap &map = expected[key];
                // The order of a hash depends on its capacity and the order of insertion, so the
                // reference has to reserve the same amount at the same moment as the worker: a
                // quarter of the points, while the map is still empty. At 90 degrees this happens
                // again for the second frame, as the first left nothing.
                if (map.isEmpty())
                    map.reserve(values.size() / 12);
                for (int i = 0; i + 2 < values.size(); i += 3) {
                    const float h = -values[i + 2];
                    // Written as a negated comparison so that NaN, which fails every comparison,
                    // is skipped too.
                    if (!(h >= worker.minHeight()) || h > 500.0f)
                        continue;
                    // Conversion to int cuts toward zero, and y changes its sign before the cut.
                    const StereoGridKey cell{int(values[i]), int(-values[i + 1])};
                    auto it = map.find(cell);
                    if (it == map.end()) {
                        StereoPoint point;
                        point.z = h;
                        map.insert(cell, point);
                    } else if (h > it->z) {
                        it->z = h;
                    }
                }
                if (angle == 45 && frame == 2) {
                    // Two frames of this angle are still to come. Reading now must show the points
                    // so far in the right order and must not disturb the final map, which is
                    // compared again below.
                    QCOMPARE(worker.heightMaps().value(key).keys(), map.keys());
                }
            }
            QByteArray dump;
            const StereoPointMap &map = expected[key];
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                dump += QByteArray::number(it.key().x) + ';' + QByteArray::number(it.key().y) + ';'
                        + QByteArray::number(double(it->z), 'g', 6) + '\n';
            expectedDumps.insert(QStringLiteral("S2-%1.csv").arg(key), dump);
        }
        // One dump per angle although there are fifteen frames, so only the last frame of an angle
        // sends one.
        QCOMPARE(zip.count(), 3);
        for (const QList<QVariant> &sent : qAsConst(zip))
            QCOMPARE(sent.at(0).toByteArray(), expectedDumps.value(sent.at(1).toString()));
        QCOMPARE(worker.heightMaps().keys().size(), 3);
        for (const QString &key : expected.keys()) {
            const StereoPointMap got = worker.heightMaps().value(key);
            // Comparing the key lists, not sets, also checks the iteration order.
            QCOMPARE(got.keys(), expected.value(key).keys());
            for (auto it = got.constBegin(); it != got.constEnd(); ++it)
                QCOMPARE(it->z, expected.value(key).value(it.key()).z);
        }
    }

    // The dumps write heights faster than QByteArray::number, with the same text: halfway values
    // (100.0625 lies exactly between 100.062 and 100.063), exponents, signs, and many random
    // floats of every size a height may have.
    void heightTexts()
    {
        // The fixed list sits on the switches of the format: 0.0001 is still written plainly while
        // 0.00001234 needs an exponent, and 999999.5 does not fit six digits without rounding up.
        QVector<double> values{0.0, -0.0, 2.0, 50.05, 100.0625, 12345.25, 123456.5, 999999.5, 1e6, 1234567.0,
                               0.0001, 0.00001234, -3.5, -100.0625, 0.5, 1.0 / 3.0, 200.0, 1e-30, 3.4e38,
                               std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        QRandomGenerator random(17);
        for (int i = 0; i < 200000; ++i) {
            // The upper bound is exclusive, so the scale runs from 1e-5 to 1e7.
            const double scale = std::pow(10.0, random.bounded(-5, 8));
            values << double(float(random.generateDouble() * scale));
            // Floats with few mantissa bits: many of them lie halfway at six digits.
            values << double(float(int(random.bounded(1 << 20)) / 16.0));
        }
        for (double value : qAsConst(values))
            QCOMPARE(GadrelInternal::heightText(value), QByteArray::number(value, 'g', 6));
    }

    void minimumHeights()
    {
        StereoDataParam p = parameters(40, 40);
        p.minHeightCam2 = 0.0f;
        p.minHeightCam1 = 4.0f;
        StereoDataWorker worker;
        // The value before any parameters arrive, on which ingest() relies.
        QCOMPARE(worker.minHeight(), 2.0f);
        worker.slotSetParam(p);
        worker.slotSetMinHeight(5.0f);
        // Choosing a camera replaces the 5 set by hand with that camera's value from the
        // parameters, so these have to be set first. A minimum of 0 is taken as a real value, not
        // as unset.
        worker.slotUseCamera2();
        QCOMPARE(worker.minHeight(), 0.0f);
        worker.slotUseCamera1();
        QCOMPARE(worker.minHeight(), 4.0f);
    }

    void heightStatistics_data()
    {
        QTest::addColumn<QList<float>>("heights");
        QTest::addColumn<int>("classSize");
        QTest::addColumn<int>("classCount");
        QTest::addColumn<QVariantHash>("expected");
        QList<float> hundred;
        for (int i = 1; i <= 100; ++i)
            hundred << float(i);
        // Classes 1 to 4 start at 0, 25, 50 and 75, and 100 is put into the last one, hence 24,
        // 25, 25 and 26. Mean and variance use the class centres: (24 * 12.5 + 25 * 37.5 + 25 *
        // 62.5 + 26 * 87.5) / 100 = 50.75, not the exact 50.5. The variance divides by the full
        // count of 100.
        QTest::newRow("worked example: 1 to 100 in four classes of 25")
            << hundred << 25 << 4
            << QVariantHash{{QStringLiteral("IINHVL"), 100},        {QStringLiteral("IINCFL"), 4},
                            {QStringLiteral("IIC001"), 24},         {QStringLiteral("IIC002"), 25},
                            {QStringLiteral("IIC003"), 25},         {QStringLiteral("IIC004"), 26},
                            {QStringLiteral("IIHGT"), 100.0f},      {QStringLiteral("IIMHGT"), 50.75f},
                            {QStringLiteral("IIVARI"), 780.6875f}};
        QList<float> hundredFifty;
        for (int i = 1; i <= 150; ++i)
            hundredFifty << float(i) / 10.0f;
        // 0.1 to 9.9 are 99 heights in the first class, 10.0 to 15.0 are 51 in the second.
        QTest::newRow("150 heights leave two and take the greater")
            << hundredFifty << 10 << 2
            << QVariantHash{{QStringLiteral("IINHVL"), 150}, {QStringLiteral("IIHGT"), 15.0f},
                            {QStringLiteral("IIC001"), 99}, {QStringLiteral("IIC002"), 51}};
        // The empty second class must still be reported, with 0.
        QTest::newRow("a height below 0 counts in the first class")
            << QList<float>{-3.0f, 4.0f} << 5 << 2
            << QVariantHash{{QStringLiteral("IIC001"), 2}, {QStringLiteral("IIC002"), 0}, {QStringLiteral("IIHGT"), 4.0f}};
    }
    void heightStatistics()
    {
        QFETCH(QList<float>, heights);
        QFETCH(int, classSize);
        QFETCH(int, classCount);
        QFETCH(QVariantHash, expected);
        const QVariantHash results = StereoDataWorker::heightStatistics(heights, classSize, classCount);
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            // A missing key would convert to 0 and slip through where 0 is expected, so its
            // presence is checked first.
            QVERIFY2(results.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(results.value(it.key()).toDouble(), it.value().toDouble());
        }
        QCOMPARE(results.keys().filter(QStringLiteral("IIC")).size(), classCount);
    }

    void evaluationOfABox()
    {
        // Has to match the size of the depth maps passed in below, so that the box lies in the
        // middle of the field.
        StereoDataParam p = parameters(160, 120);
        p.classSize = 5;
        p.classCount = 20;
        p.minConfirmations = 2;
        p.deltaMax = 1;
        p.rangeInPercent = 10;
        p.histogramLimit = 0.5f;
        p.fileName = QStringLiteral("item.png");
        StereoDataWorker worker;
        worker.slotSetParam(p);
        FileRecorder files(&worker);
        QStringList order;
        // Records only the names, together with the other signals, so that one list shows the
        // order across all of them.
        connect(&worker, &DeviceWorker::signalGadrelLogFile, this,
                [&order](int, QString name) { order << QStringLiteral("file ") + name; });
        connect(&worker, &StereoDataWorker::signalAddToZip, this,
                [&order](QByteArray, QString name) { order << QStringLiteral("zip ") + name; });
        QByteArray picture;
        connect(&worker, &StereoDataWorker::signalUploadWait, this, [&](QByteArray data, QString name, bool wait) {
            order << QStringLiteral("upload %1 %2").arg(name).arg(wait);
            picture = data;
        });
        QVariantHash results;
        connect(&worker, &StereoDataWorker::signalCalculatedValues, this, [&](QVariantHash values) {
            order << QStringLiteral("values");
            results = values;
        });
        // Watches for log lines during the whole evaluation; a regular run must not write any,
        // even at DEBUG.
        QSignalSpy lines(&worker, &DeviceWorker::signalGadrelLog);

        // Eight angles, two frames each; heights differ a little by angle, as real views do.
        for (int angle = 0; angle < 360; angle += 45)
            for (int frame = 1; frame >= 0; --frame)
                worker.slotRenderedDepthMapFound(boxDepthMap(160, 120, 20, 30, 50.0f + float(angle / 45) * 0.1f),
                                                 QStringLiteral("S2"), angle, frame, p);
        // The weight must be set before the calculation, which sends the results and then forgets
        // them.
        worker.slotSetWeight(1.2345);
        worker.slotCalculateValues();

        QCOMPARE(lines.count(), 0);
        QVERIFY2(results.value(QStringLiteral("IIWDT")).toString() != QString(), qPrintable(order.join(QLatin1Char(','))));
        const double width = results.value(QStringLiteral("IIWDT")).toDouble();
        const double length = results.value(QStringLiteral("IILEN")).toDouble();
        const double height = results.value(QStringLiteral("IIHGT")).toDouble();
        // The box covers the cells -19 to 19 in x, that is 39, and -29 to 29 in y, that is 59. One
        // cell of tolerance allows for the columns without data at the border.
        QVERIFY2(qAbs(width - 39) <= 1.0, qPrintable(QString::number(width)));
        QVERIFY2(qAbs(length - 59) <= 1.0, qPrintable(QString::number(length)));
        // The eight views give heights from 50.0 to 50.7; the points at 1000 must not show up
        // here.
        QVERIFY2(qAbs(height - 50) <= 1.0, qPrintable(QString::number(height)));
        QCOMPARE(results.value(QStringLiteral("IIARGR")).toString(), results.value(QStringLiteral("IIARNE")).toString());
        QCOMPARE(results.value(QStringLiteral("IIARGR")).toDouble(), width * length);
        QCOMPARE(results.value(QStringLiteral("IIVLNE")).toString(), results.value(QStringLiteral("IIVLGR")).toString());
        QCOMPARE(results.value(QStringLiteral("IIVLNE")).toDouble(), width * length * height);
        // 1.2345 times 1000 is 1234.5, of which only the whole part is kept. Results are texts
        // with ten decimals.
        QCOMPARE(results.value(QStringLiteral("IIWGT")).toString(), QStringLiteral("1234.0000000000"));
        QCOMPARE(results.value(QStringLiteral("IINCFL")).toString(), QStringLiteral("20.0000000000"));

        // Files and signals in their order.
        QVERIFY(order.contains(QStringLiteral("file raw-0-1.csv")));
        // Also fails when the zip entry is absent, since indexOf() then gives -1.
        QVERIFY(order.indexOf(QStringLiteral("zip S2-0.csv")) > order.indexOf(QStringLiteral("file raw-0-0.csv")));
        QVERIFY(!order.contains(QStringLiteral("zip S2-0.csv"), Qt::CaseSensitive) || order.count(QStringLiteral("zip S2-0.csv")) == 1);
        // Taking everything from the result dump to the end means that any extra signal after it
        // fails the comparison, and that the values go out last.
        const QStringList tail = order.mid(order.indexOf(QStringLiteral("zip S2-result.csv")));
        QCOMPARE(tail, QStringList({QStringLiteral("zip S2-result.csv"), QStringLiteral("file timelog.html"),
                                    QStringLiteral("upload item.png 1"), QStringLiteral("file calulatedValues.csv"),
                                    QStringLiteral("values")}));
        QVERIFY(order.contains(QStringLiteral("file 130085-0-Histogram.csv")));
        QVERIFY(order.contains(QStringLiteral("file 130085-315-FillRegion.csv")));
        // The neighbourhood step writes no filter dump of its result; that goes to the zip as
        // S2-result.csv.
        QVERIFY(!order.contains(QStringLiteral("file 130085-result-Neighbourhood.csv")));
        const QImage image = QImage::fromData(picture, "PNG");
        // One pixel per grid cell: the picture has the size of the x and y solution.
        QCOMPARE(image.size(), QSize(160, 120));
        const QStringList csv = QString::fromLatin1(files.files.value(QStringLiteral("calulatedValues.csv"))).split(QLatin1Char('\n'));
        // A line of names and a line of values, each with a newline, so the split gives an empty
        // third part.
        QCOMPARE(csv.size(), 3);
        QCOMPARE(csv.at(0).split(QLatin1Char(';')).size(), results.size());
        // The columns are sorted by name, so their order does not depend on the result hash.
        QVERIFY(csv.at(0).startsWith(QLatin1String("IIARGR;IIARNE;IIC001;")));

        // Everything is forgotten afterwards.
        QVERIFY(worker.heightMaps().isEmpty());
        QVERIFY(worker.results().isEmpty());
        // Clears the copy of the first run, so that the check after the second run cannot pass or
        // fail on old values.
        results.clear();
        worker.slotCalculateValues();
        QVERIFY(results.isEmpty());
        // The file is written even without results, as two empty lines. The weight is gone too,
        // otherwise it would appear as a column.
        QCOMPARE(files.files.value(QStringLiteral("calulatedValues.csv")), QByteArray("\n\n"));
    }

    void evaluationWithoutResult_data()
    {
        QTest::addColumn<int>("classSize");
        QTest::addColumn<bool>("error");
        // No depth map is passed in at all, so the filters have nothing to turn into a result.
        QTest::newRow("no result view: only the weight goes out") << 5 << false;
        QTest::newRow("class size 0 skips the chain with an error") << 0 << true;
    }
    void evaluationWithoutResult()
    {
        QFETCH(int, classSize);
        QFETCH(bool, error);
        StereoDataParam p = parameters(40, 40);
        p.classSize = classSize;
        p.classCount = 10;
        StereoDataWorker worker;
        worker.slotSetParam(p);
        QSignalSpy lines(&worker, &DeviceWorker::signalGadrelLog);
        QSignalSpy uploads(&worker, &StereoDataWorker::signalUploadWait);
        QSignalSpy values(&worker, &StereoDataWorker::signalCalculatedValues);
        worker.slotSetWeight(2.0);
        worker.slotCalculateValues();
        // Without a result view there is no picture to upload.
        QCOMPARE(uploads.count(), 0);
        // The values are sent once in both rows, so whoever waits for them gets an answer even
        // after an error.
        QCOMPARE(values.count(), 1);
        const QVariantHash results = values.first().first().toHash();
        // Compares the whole hash, so no dimension or class count may appear beside the weight
        // (2.0 * 1000).
        QCOMPARE(results, QVariantHash({{QStringLiteral("IIWGT"), QStringLiteral("2000.0000000000")}}));
        QCOMPARE(lines.count(), error ? 1 : 0);
        if (error)
            QCOMPARE(lines.first().at(0).toInt(), int(ERROR));
    }

    void rawFileOnlyWhenLogged()
    {
        // Overrides the DEBUG level that init() has set for this test.
        LogModule::mCurrentLevel.store(WARNING);
        StereoDataWorker worker;
        FileRecorder files(&worker);
        StereoDataParam p = parameters(40, 40);
        p.classSize = 10;
        p.classCount = 10;
        // Frame 1 is not the last of its angle, so the raw file is the only one this call could
        // send.
        worker.slotRenderedDepthMapFound(FloatVector{1.0f, 1.0f, -5.0f}, QStringLiteral("S2"), 0, 1, p);
        QVERIFY(files.names.isEmpty());
    }
};

// The generated moc code has to be included after the class, because a class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_MAIN(TestStereoData)
#include "tst_stereodata.moc"
