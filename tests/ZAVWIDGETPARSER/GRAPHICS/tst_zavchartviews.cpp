// The two painted views of a chart: running totals under row changes, the value axis of the bar
// view, its widening and margins, and what both views paint for known values.

#include "zavdataitemroles.h"
#include "zavolddiagrel.h"
#include "zavpieview.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include <cmath>
#include <QtMath>
#include "testsupport.h"

namespace {

// One chart entry as the chart element writes it: "value" or "value|history".
void addRow(QStandardItemModel &model, const QString &entry, const QColor &color = Qt::red,
            const QString &caption = QString())
{
    // value() gives an empty string for a missing part, so an entry without "|" gets an empty tool
    // tip, which stands for no history.
    const QStringList parts = entry.split(QLatin1Char('|'));
    auto *captionItem = new QStandardItem(caption);
    captionItem->setData(color, Qt::DecorationRole);
    auto *valueItem = new QStandardItem(parts.value(0));
    // The views calculate with this role and not with the display text; totals() changes it alone
    // and expects the sums to follow.
    valueItem->setData(parts.value(0), ZAVDataItemRoles::ChartValueRole);
    valueItem->setToolTip(parts.value(1));
    // The row is appended only once both items are filled, so the views see it as one insertion.
    // Data set afterwards would reach them as changes, which recount everything and would hide how
    // an insertion is handled.
    model.appendRow({captionItem, valueItem});
}

// Grabbing the viewport makes the view paint itself without frame and scroll bars. The fixed
// format lets pixels of different images be compared directly. The tests use viewport coordinates
// as image coordinates, which holds at a device pixel ratio of 1.
QImage render(QAbstractItemView &view)
{
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The chart background, drawn the way the views fill their paint rectangle.
QImage gradientReference(const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect rect(QPoint(0, 0), size);
    // bottomRight() of a QRect lies at width - 1 and height - 1, so for 500 by 400 the gradient
    // ends at (499, 399).
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0.0, Qt::white);
    gradient.setColorAt(1.0, QColor(204, 226, 244));
    painter.fillRect(rect, gradient);
    // The painter has to be finished before the pixmap it draws on is converted.
    painter.end();
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Compares channel by channel, since gradient colours can differ by a step of rounding. Alpha is
// not looked at.
bool near(QRgb a, QRgb b, int tolerance = 2)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Accepts lighter and darker tones of pure red, as shading produces them: green and blue must be
// equal and red more than 50 above them. (200, 100, 100) passes, white and greys do not. Red
// blended with a bluish background fails too, because green and blue then differ, so edge pixels
// are not counted.
bool isRedShade(QRgb p)
{
    return qRed(p) > 90 && qGreen(p) == qBlue(p) && qRed(p) > qGreen(p) + 50;
}

// The same for blue. The chart's own background is bluish but never counts: at its strongest,
// (204, 226, 244), red and green differ and blue leads red by only 40.
bool isBlueShade(QRgb p)
{
    return qBlue(p) > 90 && qRed(p) == qGreen(p) && qBlue(p) > qRed(p) + 50;
}

// White passes as well, so a caller that looks for a grey bar also has to compare with the
// background.
bool isGrey(QRgb p)
{
    return std::abs(qRed(p) - qGreen(p)) <= 1 && std::abs(qGreen(p) - qBlue(p)) <= 1;
}

} // namespace

// Drives the views straight from a QStandardItemModel, without a chart or XML around them. The
// tests that look at pixels show the view first, add the rows afterwards and then sample points
// well inside the shapes, so antialiased edges do not matter.
class TestZAVChartViews : public QObject
{
    Q_OBJECT

private slots:
    void totals_data();
    void totals();
    void axisScale_data();
    void axisScale();
    void widening_data();
    void widening();
    void tenRowsWidenTheView();
    void marginsOfTheBarView();
    void chartTypes_data();
    void chartTypes();
    void pieLayoutIn3D();
    void bar2DCoversItsRectangle();
    void historyBar_data();
    void historyBar();
    void pieSlices();
    void pieLeavesTheSmallSliceOut();
    void pieLabelSide_data();
    void pieLabelSide();
    void emptyModelPaintsBackgroundOnly_data();
    void emptyModelPaintsBackgroundOnly();
    void everyTypePaintsItsEntries_data();
    void everyTypePaintsItsEntries();
};

// The rows tell apart three ways of updating: inserting adds to the totals, removing subtracts but
// leaves the extremes and the negative flag, and changing a value recounts everything from the
// model.
void TestZAVChartViews::totals_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("actions"); // "r<row>": remove; "c<row>=<text>": change the value
    QTest::addColumn<double>("pieTotal");
    QTest::addColumn<int>("pieCount");
    QTest::addColumn<bool>("negative");
    QTest::addColumn<double>("barTotal");
    QTest::addColumn<int>("barCount");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("minimum");

    // The pie sums 50 + 30 = 80 over two values. The bar sums 50 - 10 + 0 + 30 = 70 and counts all
    // five rows, with "abc" adding 0.
    QTest::newRow("insert: the pie counts values above 0, the bar every row")
        << QStringList{"50", "-10", "abc", "0", "30"} << QStringList{} << 80.0 << 2 << true << 70.0 << 5 << 50.0
        << -10.0;
    // The history stretches the axis to 12 and -7 but stays out of the sums, 5 + 3 = 8. A negative
    // history does not set the negative flag either, so it does not rule out a pie.
    QTest::newRow("history values widen the extremes")
        << QStringList{"5|12", "3|-7"} << QStringList{} << 8.0 << 2 << false << 8.0 << 2 << 12.0 << -7.0;
    // QString's number conversion accepts "nan" and "inf", and one of them in a sum would spoil it
    // for good. They have to be treated like text, which leaves 1e3 = 1000.
    QTest::newRow("nan and inf are no numbers")
        << QStringList{"nan", "inf", "-inf", "1e3"} << QStringList{} << 1000.0 << 1 << false << 1000.0 << 4
        << 1000.0 << 0.0;
    QTest::newRow("comma decimals are no numbers in the C locale")
        << QStringList{"2,5", "2.5"} << QStringList{} << 2.5 << 1 << false << 2.5 << 2 << 2.5 << 0.0;
    QTest::newRow("remove 30 of 100") << QStringList{"70", "30"} << QStringList{"r1"} << 70.0 << 1 << false << 70.0
                                      << 1 << 70.0 << 0.0;
    // The bar total goes from 65 back to 70, but the minimum of -5 and the flag outlive the row
    // that caused them.
    QTest::newRow("remove -5 keeps the negative flag and the minimum")
        << QStringList{"70", "-5"} << QStringList{"r1"} << 70.0 << 1 << true << 70.0 << 1 << 70.0 << -5.0;
    QTest::newRow("removing keeps the maximum") << QStringList{"100", "5"} << QStringList{"r0"} << 5.0 << 1 << false
                                                << 5.0 << 1 << 100.0 << 0.0;
    // Removing the 100 alone would leave the maximum at 100, as in the row above. The change to 6
    // starts a recount over the one row left, and the maximum drops to 6. The extremes start from
    // 0, so the minimum is 0 and not 6.
    QTest::newRow("a change recounts and shrinks the extremes")
        << QStringList{"100", "5"} << QStringList{"r0", "c0=6"} << 6.0 << 1 << false << 6.0 << 1 << 6.0 << 0.0;
    // After the change the pie keeps only the 20, while the bar has -4 + 20 = 16.
    QTest::newRow("a change to a negative value recounts")
        << QStringList{"10", "20"} << QStringList{"c0=-4"} << 20.0 << 1 << true << 16.0 << 2 << 20.0 << -4.0;
}

void TestZAVChartViews::totals()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, actions);

    // Declared before the views, so it is destroyed after them.
    QStandardItemModel model(0, 2);
    ZAVPieView pie;
    ZAVOldDiagrel bar;
    // Both views get the empty model first. The totals then come from the insertions and not from
    // a count made when the model is set.
    pie.setModel(&model);
    bar.setModel(&model);
    for (const QString &value : values)
        addRow(model, value);
    for (const QString &action : actions) {
        if (action.startsWith(QLatin1Char('r'))) {
            model.removeRow(action.mid(1).toInt());
        } else {
            // For "c0=6" the = stands at index 2, so one character from index 1 is the row, "0",
            // and what follows the = is the text.
            const int row = action.mid(1, action.indexOf(QLatin1Char('=')) - 1).toInt();
            const QString text = action.mid(action.indexOf(QLatin1Char('=')) + 1);
            // Only the value role changes; the display text keeps the old number.
            model.setData(model.index(row, 1), text, ZAVDataItemRoles::ChartValueRole);
        }
    }

    QTEST(pie.getTotal(), "pieTotal");
    QTEST(pie.getItemCount(), "pieCount");
    QTEST(pie.hasNegativeValues(), "negative");
    QTEST(bar.getTotal(), "barTotal");
    QTEST(bar.getItemCount(), "barCount");
    QTEST(bar.getMaximum(), "maximum");
    QTEST(bar.getMinimum(), "minimum");
}

// Each row gives the extremes of the data, the optional limits and the scaling, and expects the
// step, the ticks on both sides of zero and the ends of the axis. An invalid QVariant stands for
// no limit.
void TestZAVChartViews::axisScale_data()
{
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<QVariant>("maxLimit");
    QTest::addColumn<QVariant>("minLimit");
    QTest::addColumn<int>("scaling");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<QList<double>>("positive");
    QTest::addColumn<QList<double>>("negative");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");

    const QVariant none;
    // With scaling 0 the axis runs to the first multiple of the step that covers the data: 12 with
    // a step of 5 ends at 15. With scaling 1, in the next row, it ends at the data itself and the
    // last tick is 12.
    QTest::newRow("3 7 12") << 12.0 << 0.0 << none << none << 0 << qint64(5) << QList<double>{5, 10, 15}
                            << QList<double>{} << 15.0 << 0.0;
    QTest::newRow("3 7 12 ending at the extreme") << 12.0 << 0.0 << none << none << 1 << qint64(5)
                                                  << QList<double>{5, 10, 12} << QList<double>{} << 12.0 << 0.0;
    // The step is a whole number even for data below 1, so 0.8 gets ticks at 2, 4 and 6.
    QTest::newRow("values between 0 and 1") << 0.8 << 0.0 << none << none << 0 << qint64(2)
                                            << QList<double>{2, 4, 6} << QList<double>{} << 6.0 << 0.0;
    // Both sides share one step. With 50 the upper side needs two ticks to cover 95 and the lower
    // side one to cover -30.
    QTest::newRow("95 and -30") << 95.0 << -30.0 << none << none << 0 << qint64(50) << QList<double>{50, 100}
                                << QList<double>{-50} << 100.0 << -50.0;
    QTest::newRow("95 and -30 ending at the extremes") << 95.0 << -30.0 << none << none << 1 << qint64(50)
                                                       << QList<double>{50, 95} << QList<double>{-30} << 95.0 << -30.0;
    QTest::newRow("limit 200 raises the axis") << 50.0 << 0.0 << QVariant(200.0) << none << 0 << qint64(50)
                                               << QList<double>{50, 100, 150, 200} << QList<double>{} << 200.0 << 0.0;
    // A limit can only widen the axis. 20 lies below the largest value of 50, so the result is
    // that of 50 without a limit.
    QTest::newRow("limit 20 below the data") << 50.0 << 0.0 << QVariant(20.0) << none << 0 << qint64(10)
                                             << QList<double>{10, 20, 30, 40, 50} << QList<double>{} << 50.0 << 0.0;
    QTest::newRow("minimum limit lowers the axis") << 40.0 << 0.0 << none << QVariant(-40.0) << 0 << qint64(10)
                                                   << QList<double>{10, 20, 30, 40}
                                                   << QList<double>{-10, -20, -30, -40} << 40.0 << -40.0;
    // The end tick takes the place of 10, which would lie only 0.5 below it.
    QTest::newRow("10.5 ending at the extreme") << 10.5 << 0.0 << none << none << 1 << qint64(2)
                                                << QList<double>{2, 4, 6, 8, 10.5} << QList<double>{} << 10.5 << 0.0;
    // This row and the next two lie on either side of the 32-bit integer range. They expect the
    // same step and the same length of axis, so nothing may jump at that border.
    QTest::newRow("2^31 - 1") << 2147483647.0 << 0.0 << none << none << 0 << qint64(500000000)
                              << QList<double>{5e8, 1e9, 1.5e9, 2e9, 2.5e9} << QList<double>{} << 2.5e9 << 0.0;
    QTest::newRow("2^31") << 2147483648.0 << 0.0 << none << none << 0 << qint64(500000000)
                          << QList<double>{5e8, 1e9, 1.5e9, 2e9, 2.5e9} << QList<double>{} << 2.5e9 << 0.0;
    QTest::newRow("-2^31") << 0.0 << -2147483648.0 << none << none << 0 << qint64(500000000) << QList<double>{}
                           << QList<double>{-5e8, -1e9, -1.5e9, -2e9, -2.5e9} << 0.0 << -2.5e9;
    QTest::newRow("2^40 and -2^40") << 1099511627776.0 << -1099511627776.0 << none << none << 0
                                    << qint64(500000000000) << QList<double>{5e11, 1e12, 1.5e12}
                                    << QList<double>{-5e11, -1e12, -1.5e12} << 1.5e12 << -1.5e12;
    // 1e20 does not fit into the 64-bit step, whose type ends near 9.2e18. The axis is cut at
    // 4e18, which keeps the step and the ticks in range, and the larger values simply lie beyond
    // its end.
    QTest::newRow("1e20 is cut") << 1e20 << 0.0 << none << none << 0 << qint64(500000000000000000)
                                 << QList<double>{5e17, 1e18, 1.5e18, 2e18, 2.5e18, 3e18, 3.5e18, 4e18}
                                 << QList<double>{} << 4e18 << 0.0;
    QTest::newRow("the largest double is cut") << 1.7e308 << -1.7e308 << none << none << 0
                                               << qint64(1000000000000000000)
                                               << QList<double>{1e18, 2e18, 3e18, 4e18}
                                               << QList<double>{-1e18, -2e18, -3e18, -4e18} << 4e18 << -4e18;
    // Infinity is cut like any other large limit. With scaling 1 the last tick is the cut end, not
    // infinity.
    QTest::newRow("an infinite limit is cut") << 10.0 << 0.0 << QVariant(qInf()) << none << 1
                                              << qint64(500000000000000000)
                                              << QList<double>{5e17, 1e18, 1.5e18, 2e18, 2.5e18, 3e18, 3.5e18, 4e18}
                                              << QList<double>{} << 4e18 << 0.0;
}

void TestZAVChartViews::axisScale()
{
    QFETCH(double, maximum);
    QFETCH(double, minimum);
    QFETCH(QVariant, maxLimit);
    QFETCH(QVariant, minLimit);
    QFETCH(int, scaling);

    QHash<int, double> limits;
    // A limit that is not given stays out of the hash, as in a view on which none was set.
    if (maxLimit.isValid())
        limits.insert(ZAVOldDiagrel::MaximumLimit, maxLimit.toDouble());
    if (minLimit.isValid())
        limits.insert(ZAVOldDiagrel::MinimumLimit, minLimit.toDouble());
    const ZAVOldDiagrel::Scale scale = ZAVOldDiagrel::computeScale(maximum, minimum, limits, scaling);
    QTEST(scale.step, "step");
    QTEST(scale.positiveTicks, "positive");
    QTEST(scale.negativeTicks, "negative");
    QTEST(scale.top, "top");
    QTEST(scale.bottom, "bottom");
}

// An entry gets width / (2 * rows) pixels, and the width grows in tens until that reaches the
// minimum. Ten rows in 400 get 400 / 20 = 20, so the width has to grow to 500 for 25.
void TestZAVChartViews::widening_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("minimum");

    QTest::newRow("ten rows in 400") << 400 << 10 << 25;
    QTest::newRow("wide enough") << 600 << 10 << 25;
    QTest::newRow("exactly enough") << 500 << 10 << 25;
    // The width moves in tens from where it starts: 499 gives 24 and becomes 509, not 500.
    QTest::newRow("one short") << 499 << 10 << 25;
    QTest::newRow("odd counts") << 137 << 7 << 13;
    // From -75 the width has to pass zero to reach 155, where 155 / 6 gives 25; 145 would give 24.
    QTest::newRow("negative width") << -75 << 3 << 25;
    QTest::newRow("minimum 1") << -33 << 4 << 1;
    // Integer division drops the fraction towards zero, so -3 / 8 is 0 and the widening stops at
    // -3. Rounding down would give -1 there and go on to 7.
    QTest::newRow("minimum 0") << -33 << 4 << 0;
    QTest::newRow("negative minimum") << -95 << 4 << -2;
    QTest::newRow("one row") << 20 << 1 << 25;
}

// Recomputes each row step by step and holds widenedWidth to the same width and the same entry
// width. The row count must be above 0, since both divide by it.
void TestZAVChartViews::widening()
{
    QFETCH(int, width);
    QFETCH(int, rows);
    QFETCH(int, minimum);

    // The widening as a loop of steps of 10.
    int loopWidth = width;
    int loopEntry = loopWidth / (2 * rows);
    while (loopEntry < minimum) {
        loopWidth += 10;
        loopEntry = loopWidth / (2 * rows);
    }
    int entry = -1;
    // The entry width comes back through the last argument.
    QCOMPARE(ZAVOldDiagrel::widenedWidth(width, rows, minimum, entry), loopWidth);
    QCOMPARE(entry, loopEntry);
}

void TestZAVChartViews::tenRowsWidenTheView()
{
    QStandardItemModel model(0, 2);
    ZAVOldDiagrel view;
    view.setModel(&model);
    view.set3DMode(false);
    QCOMPARE(view.getMarginLeft(), 33);
    QCOMPARE(view.getMarginRight(), 12);
    // Leaves exactly 400 pixels for the chart area between the margins of 33 and 12.
    view.resize(33 + 400 + 12, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, ZavTest::hangBoundMs()));
    QCOMPARE(view.getChartAreaWidth(), 400);

    // The rows arrive while the view is visible, so the widening has to happen on insertion and
    // not only on a resize.
    for (int i = 0; i < 10; ++i)
        addRow(model, QString::number(i + 1));
    // 400 / 20 = 20 is below the minimum of 25, so the area grows to 500 and the whole view to
    // 545, wider than the viewport.
    QCOMPARE(view.getEntryWidth(), 25.0);
    QCOMPARE(view.getChartAreaWidth(), 500);
    QCOMPARE(view.getViewWidth(), 33 + 500 + 12);
    ZAV_TRY_VERIFY(view.horizontalScrollBar()->isVisible());
    QCOMPARE(view.horizontalScrollBar()->minimum(), 0);
    // The range ends 5 pixels short of the full overhang: with a viewport of 445 the maximum is
    // 545 - 445 - 5 = 95.
    QCOMPARE(view.horizontalScrollBar()->maximum(), 545 - view.viewport()->width() - 5);
    QCOMPARE(view.horizontalScrollBar()->pageStep(), view.viewport()->width());
    QVERIFY(view.horizontalScrollBar()->maximum() > 0);

    // The scroll bar's height comes off the drawing height once and the chart area twice.
    const int bar = view.horizontalScrollBar()->height();
    ZAV_TRY_COMPARE(view.getDrawingHeight(), 300 - bar);
    // For a scroll bar 15 pixels high this is 300 - 15 - 24 - 57 - 15 = 189.
    QCOMPARE(view.getChartAreaHeight(), 300 - bar - 24 - 57 - bar);
}

void TestZAVChartViews::marginsOfTheBarView()
{
    ZAVOldDiagrel view;
    QCOMPARE(view.getMarginLeft(), 51);
    QCOMPARE(view.getMarginRight(), 12);
    QCOMPARE(view.getMarginTop(), 24);
    QCOMPARE(view.getMarginBottom(), 57);
    QVERIFY(view.is3DMode());
    QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    view.set3DMode(false);
    QCOMPARE(view.getMarginLeft(), 33);
    // Setting the same mode again must not move the margin a second time. The 3-D depth accounts
    // for 18 pixels, 51 - 33, and taking it off twice would leave 15.
    view.set3DMode(false);
    QCOMPARE(view.getMarginLeft(), 33);
    view.set3DMode(true);
    QCOMPARE(view.getMarginLeft(), 51);
    view.set3DMode(true);
    QCOMPARE(view.getMarginLeft(), 51);

    // Captions above, beside and below take their room from the drawing height (480).
    view.setBarDescriptionAlign(ZAVOldDiagrel::AlignAbove);
    QCOMPARE(view.getMarginTop(), 57);
    QCOMPARE(view.getMarginBottom(), 24);
    view.setBarDescriptionAlign(ZAVOldDiagrel::AlignBeside);
    QCOMPARE(view.getMarginTop(), 57);
    QCOMPARE(view.getMarginBottom(), 57);
    // An unknown alignment changes nothing, so the margins of the setting before it stay.
    view.setBarDescriptionAlign(7);
    QCOMPARE(view.getMarginTop(), 57);
    QCOMPARE(view.getMarginBottom(), 57);
    view.setBarDescriptionAlign(ZAVOldDiagrel::AlignBelow);
    QCOMPARE(view.getMarginTop(), 24);
    QCOMPARE(view.getMarginBottom(), 57);
}

void TestZAVChartViews::chartTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("stored");
    QTest::newRow("bar") << 0 << 0;
    QTest::newRow("pie is no type of the bar view") << 1 << 0;
    QTest::newRow("line") << 2 << 2;
    QTest::newRow("dot") << 3 << 3;
    QTest::newRow("unknown") << 4 << 0;
    QTest::newRow("negative") << -1 << 0;
}

void TestZAVChartViews::chartTypes()
{
    QFETCH(int, type);
    ZAVOldDiagrel view;
    // The view starts this check from the line type, so the rows expecting 0 show that an unknown
    // type falls back to bars and is not just ignored. setType of the chart, which ignores unknown
    // names, behaves differently.
    view.setChartType(ZAVOldDiagrel::LineChart);
    view.setChartType(type);
    QTEST(view.getChartType(), "stored");
}

void TestZAVChartViews::pieLayoutIn3D()
{
    ZAVPieView pie;
    // A widget that was never shown measures 640 by 480, and the margins are a fifth of the width
    // and a tenth of the height: 128 and 48.
    QCOMPARE(pie.getMarginLeft(), 128);
    QCOMPARE(pie.getMarginTop(), 48);
    pie.resize(400, 200);
    pie.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pie, ZavTest::hangBoundMs()));
    QCOMPARE(pie.getDrawingHeight(), 200);
    pie.set3DMode(true);
    // In 3-D the pie is given three quarters of the height, 200 * 3 / 4 = 150. The margins follow:
    // the top one is a tenth of 150 and the area keeps 150 - 2 * 15 = 120. The left margin still
    // depends on the width alone, 400 / 5 = 80.
    QCOMPARE(pie.getDrawingHeight(), 150);
    QCOMPARE(pie.getMarginLeft(), 80);
    QCOMPARE(pie.getMarginTop(), 15);
    QCOMPARE(pie.getChartAreaWidth(), 240);
    QCOMPARE(pie.getChartAreaHeight(), 120);
    pie.set3DMode(false);
    // Going back to 2-D has to restore the full height, from which 200 - 2 * 20 = 160 is left for
    // the area.
    QCOMPARE(pie.getDrawingHeight(), 200);
    QCOMPARE(pie.getChartAreaHeight(), 160);
}

// Grid, value labels and background are switched off so that nothing but the bar lies inside the
// chart area. Every sampled pixel in the computed rectangle must then be red and every one above
// it background.
void TestZAVChartViews::bar2DCoversItsRectangle()
{
    QStandardItemModel model(0, 2);
    ZAVOldDiagrel view;
    view.setModel(&model);
    view.set3DMode(false);
    view.setShowGrid(false);
    view.setShowValues(false);
    view.setNoBackground(true);
    // Stretches the axis to twice the value, so the bar fills half the height and leaves room
    // above it to check.
    view.setScaleLimit(ZAVOldDiagrel::MaximumLimit, 20);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, ZavTest::hangBoundMs()));
    addRow(model, QStringLiteral("10"), Qt::red, QStringLiteral("Bar"));

    render(view); // the first paint drops the frame of a view without background
    const QImage image = render(view);
    // The area is 400 - 33 - 12 = 355 wide, and one row gets 355 / 2 = 177 of it. The bar starts
    // half an entry width, 88, to the right of the left margin. The height is 300 - 24 - 57 = 219.
    QCOMPARE(view.getEntryWidth(), 177.0);
    QCOMPARE(view.getChartAreaHeight(), 219);
    // Axis 0..20 over 219 pixels; the bar of 10 is 109 pixels high on the zero line at 24 + 219.
    const int left = 33 + 88;
    const int right = left + 177;
    const int bottom = 24 + 219;
    const int top = bottom - 109;
    // This point lies in the top right corner, inside both margins, where no bar reaches.
    const QRgb background = image.pixel(image.width() - 2, 2);
    // The border of 3 pixels skips the outline and the blended edge of the bar; steps of 2 save
    // time.
    for (int y = top + 3; y < bottom - 3; y += 2) {
        for (int x = left + 3; x < right - 3; x += 2)
            QVERIFY2(isRedShade(image.pixel(x, y)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }
    // From the top of the chart area down to the bar, so a bar drawn too high is caught as well.
    for (int y = 24 + 2; y < top - 3; y += 2) {
        for (int x = left + 3; x < right - 3; x += 2)
            QVERIFY2(image.pixel(x, y) == background, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }
    // Left and right of the bar lies background too.
    QCOMPARE(image.pixel(left - 20, (top + bottom) / 2), background);
    QCOMPARE(image.pixel(right + 20, (top + bottom) / 2), background);
}

void TestZAVChartViews::historyBar_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("valueHeight");
    QTest::addColumn<int>("historyHeight");

    // Axis 0..15 (219 / 15 pixels per unit) and 0..10 (21.9).
    QTest::newRow("history above the value") << "10|15" << 146 << 219;
    // The value of 10 fills the axis, 10 * 21.9 = 219, and covers the lower history bar, so no
    // grey is expected. In the row above the value reaches 10 * 219 / 15 = 146 and the history
    // shows above it up to 219.
    QTest::newRow("history below the value") << "10|8" << 219 << 0;
}

// Uses the same layout as bar2DCoversItsRectangle, with the bar from x 121 to 298 on the zero line
// at y 243. The value must be red up to its height, then the history grey, then background.
void TestZAVChartViews::historyBar()
{
    QFETCH(QString, entry);
    QFETCH(int, valueHeight);
    QFETCH(int, historyHeight);

    QStandardItemModel model(0, 2);
    ZAVOldDiagrel view;
    view.setModel(&model);
    view.set3DMode(false);
    view.setShowGrid(false);
    view.setShowValues(false);
    view.setNoBackground(true);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, ZavTest::hangBoundMs()));
    addRow(model, entry, Qt::red);
    render(view);
    const QImage image = render(view);

    const int left = 33 + 88;
    const int right = left + 177;
    const int bottom = 24 + 219;
    const QRgb background = image.pixel(image.width() - 2, 2);
    for (int y = bottom - valueHeight + 3; y < bottom - 3; y += 2) {
        for (int x = left + 3; x < right - 3; x += 4)
            QVERIFY2(isRedShade(image.pixel(x, y)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }
    // Looks at the strip above the value bar. When the value fills the whole area the strip is
    // empty and the loop does not run; the red check above then carries the row alone.
    for (int y = 24 + 2; y < bottom - valueHeight - 3; y += 2) {
        for (int x = left + 3; x < right - 3; x += 4) {
            const QRgb pixel = image.pixel(x, y);
            // Two pixels on either side of the history bar's top edge are left out, because they
            // may be blended.
            if (y > bottom - historyHeight + 2)
                QVERIFY2(isGrey(pixel) && pixel != background, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            else if (y < bottom - historyHeight - 2)
                QVERIFY2(pixel == background, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
}

// Values 1 and 3 share the circle as 90 and 270 degrees. Slices run counter-clockwise from three
// o'clock in the order of the rows, so red takes 0 to 90 and blue the rest.
void TestZAVChartViews::pieSlices()
{
    QStandardItemModel model(0, 2);
    ZAVPieView pie;
    pie.setModel(&model);
    pie.setShowValues(false);
    pie.setNoBackground(true);
    pie.resize(1200, 900);
    pie.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pie, ZavTest::hangBoundMs()));
    addRow(model, QStringLiteral("1"), Qt::red);
    addRow(model, QStringLiteral("3"), Qt::blue);
    const QImage image = render(pie);

    // A circle of 720 about (600, 450), drawn one pixel higher.
    const QPointF centre(600, 449);
    auto at = [&](double degrees, double radius) {
        // Image rows count downwards, so the sine is subtracted to make angles run
        // counter-clockwise on screen.
        const double t = qDegreesToRadians(degrees);
        return image.pixel(QPointF(centre.x() + radius * std::cos(t), centre.y() - radius * std::sin(t)).toPoint());
    };
    QVERIFY(isRedShade(at(45, 200)));
    // 80 and 100 degrees lie close to both sides of the border at 90, and 350 below checks that
    // blue runs on to the end of the circle.
    QVERIFY(isRedShade(at(80, 300)));
    QVERIFY(isBlueShade(at(180, 200)));
    QVERIFY(isBlueShade(at(100, 300)));
    QVERIFY(isBlueShade(at(350, 300)));
    // The radius is 360, so 380 lies just outside and must still be background.
    QCOMPARE(at(45, 380), image.pixel(5, 5));
}

// A share of 1 in 400 is 0.9 degrees. Such a slice is not painted, and the next one starts at the
// same angle as if it were not there, which leaves a gap at the end of the circle.
void TestZAVChartViews::pieLeavesTheSmallSliceOut()
{
    QStandardItemModel model(0, 2);
    ZAVPieView pie;
    pie.setModel(&model);
    pie.setShowValues(false);
    pie.setNoBackground(true);
    pie.resize(1200, 900);
    pie.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pie, ZavTest::hangBoundMs()));
    addRow(model, QStringLiteral("1"), Qt::red);
    addRow(model, QStringLiteral("399"), Qt::blue);
    const QImage image = render(pie);

    // The second slice starts at 0 degrees and covers 359.06; the gap below the three o'clock
    // line is about 5 pixels high at a radius of 330.
    const QRgb background = image.pixel(5, 5);
    // The points are 330 pixels right of the centre at height 449. 452 is 3 pixels below the line
    // and in the gap, 444 is above it at the start of the blue slice, and 462 is past the gap at
    // the slice's end.
    QCOMPARE(image.pixel(930, 452), background);
    QVERIFY(isBlueShade(image.pixel(930, 444)));
    QVERIFY(isBlueShade(image.pixel(930, 462)));
    QVERIFY(isBlueShade(image.pixel(600, 250)));
    // Every third pixel in both directions is enough to show that no red was painted anywhere.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            QVERIFY(!isRedShade(image.pixel(x, y)));
    }
}

void TestZAVChartViews::pieLabelSide_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("right");

    // The first slice is centred at 90 degrees (straight up) or at 91.
    QTest::newRow("90 degrees: right of the leader line") << "1" << "1" << true;
    // 182 of 360 makes the first slice 182 degrees wide, with its centre at 91. Two equal values
    // put it at exactly 90, which still counts as the right side.
    QTest::newRow("91 degrees: left of it") << "182" << "178" << false;
}

void TestZAVChartViews::pieLabelSide()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, right);

    QStandardItemModel model(0, 2);
    ZAVPieView pie;
    pie.setModel(&model);
    pie.setNoBackground(true);
    pie.resize(1200, 900);
    pie.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pie, ZavTest::hangBoundMs()));
    // Wide letters give the label enough dark pixels to be counted.
    addRow(model, first, Qt::red, QStringLiteral("WWWW"));
    addRow(model, second, Qt::blue, QStringLiteral("MMMM"));
    const QImage image = render(pie);

    // The leader line ends 380 pixels above the centre (600, 449), a few pixels left of x 600 at
    // 91 degrees; the label starts or ends 5 pixels beside that end.
    auto darkIn = [&](int left, int rightEdge) {
        int dark = 0;
        // The rows lie 14 above and below the end of the leader line at 449 - 380 = 69. The circle
        // only begins at 449 - 360 = 89, so the blue slice, which is dark as well, does not enter
        // the count.
        for (int y = 55; y <= 83; ++y) {
            for (int x = left; x <= rightEdge; ++x)
                dark += qGray(image.pixel(x, y)) < 110;
        }
        return dark;
    };
    // The columns from 587 to 606 are left out because the leader line runs through them and would
    // count as text for either side.
    const int leftSide = darkIn(470, 586);
    const int rightSide = darkIn(607, 730);
    if (right) {
        QVERIFY2(rightSide > 20 && leftSide == 0, qPrintable(QStringLiteral("%1 %2").arg(leftSide).arg(rightSide)));
    } else {
        QVERIFY2(leftSide > 20 && rightSide == 0, qPrintable(QStringLiteral("%1 %2").arg(leftSide).arg(rightSide)));
    }
}

void TestZAVChartViews::emptyModelPaintsBackgroundOnly_data()
{
    QTest::addColumn<bool>("pieView");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("pie, no rows") << true << QStringList{};
    // The pie has rows here but nothing it can draw: 0, a negative value and text all add no
    // slice.
    QTest::newRow("pie, nothing above 0") << true << QStringList{"0", "-3", "abc"};
    QTest::newRow("bar, no rows") << false << QStringList{};
}

void TestZAVChartViews::emptyModelPaintsBackgroundOnly()
{
    QFETCH(bool, pieView);
    QFETCH(QStringList, values);

    QStandardItemModel model(0, 2);
    ZAVPieView pie;
    ZAVOldDiagrel bar;
    // The cast gives both branches a common type. Only the chosen view gets a model and is shown.
    ZAVAbstractView *view = pieView ? static_cast<ZAVAbstractView *>(&pie) : &bar;
    view->setModel(&model);
    for (const QString &value : values)
        addRow(model, value);
    view->resize(500, 400);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view, ZavTest::hangBoundMs()));

    const QImage image = render(*view);
    const QImage reference = gradientReference(image.size());
    // The bar view writes the empty-chart text about the middle of its chart area.
    const QRect text(view->getChartAreaWidth() / 2 - 110, view->getChartAreaHeight() / 2 - 20, 220, 40);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!pieView && text.contains(x, y)) {
                if (qGray(image.pixel(x, y)) < 100)
                    ++dark;
                continue;
            }
            QVERIFY2(near(image.pixel(x, y), reference.pixel(x, y)),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
    // The pie has no such text, so all its pixels were compared. For the bar view the dark pixels
    // show that the text was really written.
    if (!pieView)
        QVERIFY(dark > 10);
}

void TestZAVChartViews::everyTypePaintsItsEntries_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("threeD");
    QTest::addColumn<int>("align");

    // All combinations, 3 types * 2 modes * 3 alignments = 18 rows.
    for (int type : {ZAVAbstractView::BarChart, ZAVAbstractView::LineChart, ZAVAbstractView::DotChart}) {
        for (bool threeD : {false, true}) {
            for (int align : {0, 1, 2}) {
                QTest::addRow("type %d, %s, align %d", type, threeD ? "3-D" : "2-D", align)
                    << type << threeD << align;
            }
        }
    }
}

// A broad check that each combination paints something for its entries. It counts coloured pixels
// and says nothing about where they lie; exact positions are checked in the bar and pie tests
// above.
void TestZAVChartViews::everyTypePaintsItsEntries()
{
    QFETCH(int, type);
    QFETCH(bool, threeD);
    QFETCH(int, align);

    QStandardItemModel model(0, 2);
    ZAVOldDiagrel view;
    view.setModel(&model);
    view.setChartType(type);
    view.set3DMode(threeD);
    view.setBarValueAlign(align);
    view.setBarDescriptionAlign(align);
    // Brightness and the transparent frame are tied to the alignment, so both settings occur on
    // and off without further columns: 0 has neither, 1 the bright values, 2 the transparent
    // frame.
    view.setBrightValues(align == 1);
    view.set3DFrameTransparent(align == 2);
    view.setNoBackground(true);
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, ZavTest::hangBoundMs()));
    addRow(model, QStringLiteral("12|15"), Qt::red, QStringLiteral("First"));
    addRow(model, QStringLiteral("-7|-9"), Qt::blue, QStringLiteral("Second"));
    // Text without a number and without a valid colour has to get through painting along with the
    // others.
    addRow(model, QStringLiteral("abc"), QColor(), QStringLiteral("No number"));
    addRow(model, QStringLiteral("30"), Qt::blue, QStringLiteral("Fourth"));
    // Puts the current and the selected entry into the picture as well. The current one comes
    // first, because setting it can replace the selection, while Select only adds to it.
    view.setCurrentIndex(model.index(3, 1));
    view.selectionModel()->select(model.index(1, 1), QItemSelectionModel::Select);

    render(view);
    const QImage image = render(view);
    int red = 0;
    int blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Each match adds 1, as a bool converts to 0 or 1.
            red += isRedShade(image.pixel(x, y));
            blue += isBlueShade(image.pixel(x, y));
        }
    }
    // Red comes from the first entry alone, while two entries are blue, one negative and one
    // positive. The low bound of 50 pixels also has to hold for lines and dots, which cover far
    // less than bars.
    QVERIFY2(red >= 50, qPrintable(QString::number(red)));
    QVERIFY2(blue >= 50, qPrintable(QString::number(blue)));
}

QTEST_MAIN(TestZAVChartViews)
#include "tst_zavchartviews.moc"
