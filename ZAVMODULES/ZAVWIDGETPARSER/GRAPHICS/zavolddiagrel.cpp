/*
 * Draws a bar, line or dot chart, flat or with a slanted depth, from a model whose column 0 holds
 * captions and column 1 values, with an earlier value in the tool tip role. Model changes keep
 * running extremes and an entry count; layoutChart turns the widget size and row count into chart
 * area, entry width and scroll range. Each paint derives the axis from the extremes, moves the
 * origin to the zero line and then draws floor, ticks, axis and entries in that order. Values grow
 * upwards, so they have negative y coordinates there.
 */
#include "zavolddiagrel.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QScrollBar>

#include <cmath>
#include <limits>

namespace {

// Larger axis ends are cut to this, so that whole-number steps stay inside 64 bits.
constexpr double kAxisLimit = 4e18;
// Widest chart area the widening may reach.
constexpr qint64 kWidthLimit = std::numeric_limits<int>::max() / 4;

// Width 0 makes a cosmetic pen, which stays one pixel wide whatever the painter's transformation
// is.
QPen plainPen(const QColor &color)
{
    QPen pen(color);
    pen.setWidth(0);
    return pen;
}

QPolygonF polygon(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

} // namespace

// Finds a whole-number tick step and the axis ends. For a maximum of 230 and a minimum of -40 the
// range is 270, power becomes 100 and q is rounded up to 3, so the step is 100 / 2 = 50. That
// gives ticks 50 to 250 and -50. With scaling 1 the last ticks move to 230 and -40, otherwise the
// axis ends at 250 and -50.
ZAVOldDiagrel::Scale ZAVOldDiagrel::computeScale(double maximum, double minimum, const QHash<int, double> &limits,
                                                 int scaling)
{
    Scale scale;
    double top = maximum;
    double bottom = minimum;
    // Limits can only widen the axis: one that lies inside the data's range is ignored. contains()
    // is needed because value() returns 0 for a missing key.
    if (limits.contains(MaximumLimit) && limits.value(MaximumLimit) > top)
        top = limits.value(MaximumLimit);
    if (limits.contains(MinimumLimit) && limits.value(MinimumLimit) < bottom)
        bottom = limits.value(MinimumLimit);
    // All-zero data or a maximum below 1 would leave no whole part and thus no ticks. With 5 the
    // step is 2 and the ticks are 2, 4 and 6.
    if (top <= 1.0 && bottom == 0.0)
        top = 5.0;
    // With both ends cut to 4e18 the difference is at most 8e18, which still fits into the 64-bit
    // range computed next.
    top = qBound(-kAxisLimit, top, kAxisLimit);
    bottom = qBound(-kAxisLimit, bottom, kAxisLimit);

    const qint64 range = static_cast<qint64>(top - bottom);
    qint64 power = 10;
    // A range below 0 (a top below the bottom) has no step to look for.
    while (range >= 0 && range / power > 9)
        power *= 10;
    qint64 q = range / power;
    if (range % power != 0)
        ++q;
    // Few steps are split finer: a range of 10 gives q 1 and step 2, 12 gives q 2 and step 5, 87
    // gives q 9 and step 10. As power is at least 10 and the divisor 1, 2 or 5, the step is a
    // whole number of at least 2 and can be divided by below.
    const qint64 divisor = q == 1 ? 5 : (q >= 2 && q <= 4 ? 2 : 1);
    const qint64 step = power / divisor;
    scale.step = step;

    const qint64 wholeTop = static_cast<qint64>(top);
    qint64 positive = wholeTop / step;
    // A started step counts as a full one: 87 with step 10 needs 9 ticks, up to 90.
    if (wholeTop % step != 0)
        ++positive;
    const qint64 wholeBottom = static_cast<qint64>(-bottom);
    qint64 negative = wholeBottom / step;
    if (wholeBottom % step != 0)
        ++negative;
    negative = std::abs(negative);

    for (qint64 i = 1; i <= positive; ++i)
        scale.positiveTicks.append(static_cast<double>(i * step));
    for (qint64 i = 1; i <= negative; ++i)
        scale.negativeTicks.append(-static_cast<double>(i * step));

    // With scaling 1 the last tick is moved onto the axis end, so its distance to the tick before
    // may be shorter than a step. Otherwise the axis end is moved out to the last tick.
    if (scaling == 1) {
        if (!scale.positiveTicks.isEmpty())
            scale.positiveTicks.last() = top;
        if (!scale.negativeTicks.isEmpty())
            scale.negativeTicks.last() = bottom;
    } else {
        if (!scale.positiveTicks.isEmpty())
            top = scale.positiveTicks.last();
        if (!scale.negativeTicks.isEmpty())
            bottom = scale.negativeTicks.last();
    }
    scale.top = top;
    scale.bottom = bottom;
    return scale;
}

// Every entry takes two slots, its own width and an equally wide gap. Width 305 with 20 rows and a
// minimum of 10 needs 40 * 10 = 400 pixels; the missing 95 are rounded up to 100, giving width 405
// and entry width 10. Without rows entryWidth is left untouched, so callers check the row count
// first.
int ZAVOldDiagrel::widenedWidth(int width, int rows, int minimumEntryWidth, int &entryWidth)
{
    if (rows <= 0)
        return width;
    const qint64 slotCount = 2 * static_cast<qint64>(rows);
    const qint64 minimum = minimumEntryWidth;
    // The smallest width whose entry width (cut toward zero) reaches the minimum.
    const qint64 needed = minimum >= 1 ? slotCount * minimum : slotCount * (minimum - 1) + 1;
    qint64 grown = width;
    if (grown < needed)
        grown += 10 * ((needed - grown + 9) / 10);
    // The cap wins over the minimum entry width. A quarter of the int range leaves room for the
    // margins that callers add.
    grown = qMin(grown, kWidthLimit);
    entryWidth = static_cast<int>(grown / slotCount);
    return static_cast<int>(grown);
}

ZAVOldDiagrel::ZAVOldDiagrel(QWidget *parent) : ZAVAbstractView(parent)
{
    // The depth offset leads from the back plane to the front plane: 18 pixels to the left and 12
    // down.
    mDepthX = -18.0;
    mDepthY = 12.0;
    mItemCount = 0;
    mTotal = 0.0;
    mShowValues = true;
    mBrightValues = false;
    m3DMode = true;
    m3DFrameTransparent = false;
    mShowYOnlyInteger = true;
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const int scrollBar = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0;
    const int w = width();
    const int h = height() - scrollBar;
    // The margins are fractions of the size at construction; layoutChart uses them but does not
    // recompute them. A width of 500 gives 40 on the left and 10 on the right.
    mMarginLeft = static_cast<int>(0.08 * w);
    mMarginRight = static_cast<int>(0.02 * w);
    mMarginTop = static_cast<int>(0.05 * h);
    mMarginBottom = static_cast<int>(0.12 * h);

    mDrawingHeight = h;
    mChartAreaHeight = mDrawingHeight - mMarginTop - mMarginBottom - scrollBar;
    mViewWidth = w;
    mChartAreaWidth = mViewWidth - mMarginLeft - mMarginRight;
}

ZAVOldDiagrel::~ZAVOldDiagrel() = default;

void ZAVOldDiagrel::setChartType(int type)
{
    // Unknown type numbers fall back to the bar chart, so that paintEvent only meets the three
    // known ones.
    mChartType = (type == BarChart || type == LineChart || type == DotChart) ? type : BarChart;
    viewport()->update();
}

void ZAVOldDiagrel::setBarValueAlign(int align)
{
    mBarValueAlign = align;
}

void ZAVOldDiagrel::setBarDescriptionAlign(int align)
{
    mBarDescriptionAlign = align;
    // The side that carries the captions gets 12 percent of the drawing height, the other 5.
    // Beside the bars both get 12, because captions stand above positive and below negative
    // entries. The chart area height follows with the next layoutChart.
    const int d = mDrawingHeight;
    switch (align) {
    case AlignAbove:
        mMarginTop = static_cast<int>(0.12 * d);
        mMarginBottom = static_cast<int>(0.05 * d);
        break;
    case AlignBeside:
        mMarginTop = static_cast<int>(0.12 * d);
        mMarginBottom = static_cast<int>(0.12 * d);
        break;
    case AlignBelow:
        mMarginTop = static_cast<int>(0.05 * d);
        mMarginBottom = static_cast<int>(0.12 * d);
        break;
    default:
        break;
    }
}

void ZAVOldDiagrel::setScaleLimit(int key, double value)
{
    // computeScale reads the limits at each paint; this method does not request one.
    mScaleLimits.insert(key, value);
}

void ZAVOldDiagrel::removeScaleLimit(int key)
{
    mScaleLimits.remove(key);
}

void ZAVOldDiagrel::setShowYOnlyInteger(bool on)
{
    mShowYOnlyInteger = on;
    layoutChart();
    viewport()->update();
}

void ZAVOldDiagrel::set3DMode(bool on)
{
    // Only a real change moves the margin, otherwise repeated calls would add up. As mDepthX is
    // negative, switching 3D off turns a left margin of 40 into 22, and switching it on again
    // restores 40.
    if (on != m3DMode) {
        m3DMode = on;
        mMarginLeft = static_cast<int>(on ? mMarginLeft - mDepthX : mMarginLeft + mDepthX);
    }
    layoutChart();
    viewport()->update();
}

void ZAVOldDiagrel::setShowValues(bool on)
{
    mShowValues = on;
    viewport()->update();
}

void ZAVOldDiagrel::setBrightValues(bool on)
{
    mBrightValues = on;
    viewport()->update();
}

void ZAVOldDiagrel::setShowGrid(bool on)
{
    mGrid = on;
    viewport()->update();
}

QRect ZAVOldDiagrel::itemRect(const QModelIndex &) const
{
    return {};
}

QRegion ZAVOldDiagrel::itemRegion(const QModelIndex &) const
{
    return {};
}

double ZAVOldDiagrel::historyValue(int row) const
{
    if (!model())
        return 0.0;
    // The earlier value is read from the tool tip role of the value column; paintEvent shows the
    // same role as text.
    return toNumber(model()->index(row, 1, rootIndex()).data(Qt::ToolTipRole));
}

void ZAVOldDiagrel::accumulate(int row)
{
    const double value = rowValue(row);
    const double history = historyValue(row);
    mTotal += value;
    // Earlier values count towards the extremes too, so that their bars are considered when the
    // axis is scaled. Extremes only grow here.
    mMaximum = qMax(qMax(mMaximum, value), history);
    mMinimum = qMin(qMin(mMinimum, value), history);
    ++mItemCount;
}

void ZAVOldDiagrel::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles)
{
    ZAVAbstractView::dataChanged(topLeft, bottomRight, roles);
    // The old values are no longer known at this point, so everything is summed up again from all
    // rows. Starting the extremes at 0 keeps the zero line within the range.
    mTotal = 0.0;
    mMaximum = 0.0;
    mMinimum = 0.0;
    mItemCount = 0;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row)
        accumulate(row);
    viewport()->update();
}

void ZAVOldDiagrel::rowsInserted(const QModelIndex &parent, int start, int end)
{
    for (int row = start; row <= end; ++row)
        accumulate(row);
    ZAVAbstractView::rowsInserted(parent, start, end);
    // More rows may need a wider chart area and a longer scroll range.
    layoutChart();
}

void ZAVOldDiagrel::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    for (int row = start; row <= end; ++row) {
        // The rows are still in the model at this moment, so their values can be read and
        // subtracted. The extremes stay as they are until dataChanged computes them again.
        mTotal -= rowValue(row);
        --mItemCount;
    }
    ZAVAbstractView::rowsAboutToBeRemoved(parent, start, end);
}

void ZAVOldDiagrel::mouseReleaseEvent(QMouseEvent *event)
{
    ZAVAbstractView::mouseReleaseEvent(event);
}

void ZAVOldDiagrel::resizeEvent(QResizeEvent *)
{
    layoutChart();
}

void ZAVOldDiagrel::layoutChart()
{
    const QScrollBar *bar = horizontalScrollBar();
    const int scrollBar = bar->isVisible() ? bar->height() : 0;
    mDrawingHeight = height() - scrollBar;
    mChartAreaHeight = mDrawingHeight - mMarginTop - mMarginBottom - scrollBar;
    mViewWidth = width();
    int area = mViewWidth - mMarginLeft - mMarginRight;
    // mDepthX is negative: in 3D the area gives up 18 pixels for the depth.
    if (m3DMode)
        area = static_cast<int>(area + mDepthX);
    const int rows = rowCount();
    if (rows > 0) {
        int entry = 0;
        // With many rows the area grows beyond the widget, and mViewWidth with it; that surplus is
        // what updateGeometries makes scrollable.
        area = widenedWidth(area, rows, mMinEntryWidth, entry);
        mEntryWidth = entry;
        mViewWidth = mMarginLeft + area + mMarginRight;
    }
    mChartAreaWidth = area;
    updateGeometries();
}

void ZAVOldDiagrel::updateGeometries()
{
    QScrollBar *bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    // A chart 900 pixels wide in a viewport of 600 can be scrolled by 295. If it fits, the range
    // is 0 to 0.
    bar->setRange(0, qMax(0, mViewWidth - viewport()->width() - 5));
}

void ZAVOldDiagrel::scrollContentsBy(int dx, int dy)
{
    scrollDirtyRegion(dx, dy);
    viewport()->scroll(dx, dy);
    viewport()->update();
}

void ZAVOldDiagrel::paintEvent(QPaintEvent *event)
{
    ZAVAbstractView::paintEvent(event);
    // Changing the frame asks for another paint, so it is done only while the frame still differs.
    if (mNoBackground && (frameShape() != QFrame::NoFrame || frameShadow() != QFrame::Plain)) {
        setFrameShape(QFrame::NoFrame);
        setFrameShadow(QFrame::Plain);
    }

    const Scale scale = computeScale(mMaximum, mMinimum, mScaleLimits, mScaling);
    const int rows = rowCount();
    if (rows > 0) {
        int entry = 0;
        // The row count can have changed since the last layout, for example after a removal, so
        // the widths are checked again. An area that is already wide enough keeps its width.
        mChartAreaWidth = widenedWidth(mChartAreaWidth, rows, mMinEntryWidth, entry);
        mEntryWidth = entry;
        const int width = mMarginLeft + mChartAreaWidth + mMarginRight;
        mViewWidth = m3DMode ? static_cast<int>(width - mDepthX) : width;
    }
    const int areaWidth = mChartAreaWidth;
    const int areaHeight = mChartAreaHeight;
    const double depthX = mDepthX;
    const double depthY = mDepthY;

    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, event->rect());

    const QPen black = plainPen(Qt::black);
    const QPen white = plainPen(Qt::white);
    const QPen gray = plainPen(QColor(QStringLiteral("gray")));
    const QPen transparent = plainPen(QColor(0, 0, 0, 0));
    const QFontMetrics metrics(font());

    auto drawEmptyText = [&]() {
        painter.translate(areaWidth / 2, areaHeight / 2);
        // The rectangle has no height: without TextDontClip the text would be clipped away.
        painter.drawText(QRectF(-100, 0, 200, 0), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip,
                         tr("KRT0153"));
    };

    painter.setPen(black);
    painter.save();
    // Without entries only the text is shown, before any scroll offset or scaling applies.
    if (mItemCount < 1) {
        drawEmptyText();
        painter.restore();
        return;
    }
    painter.translate(mMarginLeft - horizontalScrollBar()->value(), mMarginTop - verticalScrollBar()->value());

    const double depth = m3DMode ? depthY : 0.0;
    // Pixels per value unit. An area height of 312 less a depth of 12, for an axis from 250 to
    // -50, gives 300 / 300 = 1.
    const double pixels = (areaHeight - depth) / (scale.top + std::abs(scale.bottom));
    const bool hasPositive = !scale.positiveTicks.isEmpty();
    const bool hasNegative = !scale.negativeTicks.isEmpty();
    if (!hasPositive && !hasNegative) {
        drawEmptyText();
        painter.restore();
        return;
    }
    // Moves the origin down to the zero line. Without positive ticks the zero line stays at the
    // upper edge and the entries hang down from it.
    if (hasPositive)
        painter.translate(0, scale.top * pixels);
    painter.setPen(black);

    // The origin lies at the left margin, so this puts the labels 10 pixels from the chart's left
    // edge.
    const int labelX = 10 - mMarginLeft;
    const QLocale locale = QLocale::system();
    const double w = areaWidth;

    // Zero line, floor and the label "0".
    if (!m3DMode) {
        painter.drawLine(QLineF(0, 0, w, 0));
        painter.drawLine(QLineF(-5, 0, 0, 0));
        painter.drawText(QPointF(labelX, 3), locale.toString(0.0, 'f', 0));
    } else {
        painter.save();
        painter.setBrush(QBrush(QColor(QStringLiteral("gray")), Qt::SolidPattern));
        // The floor runs from the zero line at the back to the front edge, where the 3D labels are
        // placed.
        painter.drawPolygon(polygon({{0, 0}, {w, 0}, {w + depthX, depthY}, {depthX, depthY}}));
        painter.restore();
        painter.drawLine(QLineF(depthX - 5, depthY, depthX, depthY));
        painter.drawText(QPointF(labelX, depthY + 3), locale.toString(0.0, 'f', 0));
    }

    // Ticks, grid lines and their labels.
    auto drawTick = [&](double tick) {
        const double y = -tick * pixels;
        // In 3D a grid line has two parts: one along the slanted value axis and one across the
        // back plane.
        if (mGrid) {
            painter.setPen(gray);
            if (m3DMode)
                painter.drawLine(QLineF(0, y, depthX, y + depthY));
            painter.drawLine(QLine(0, static_cast<int>(y), areaWidth, static_cast<int>(y)));
        }
        // computeScale makes whole-number ticks except for ends moved by scaling 1. Such an end,
        // say 87.5, keeps its grid line but gets no mark or label, since the label has no decimals
        // and would show a rounded number.
        if (mShowYOnlyInteger && tick != std::trunc(tick))
            return;
        const QString label = locale.toString(tick, 'f', 0);
        if (!m3DMode) {
            painter.drawLine(QLine(-5, static_cast<int>(y), 0, static_cast<int>(y)));
            painter.drawText(QPointF(labelX, static_cast<int>(y + 3)), label);
        } else {
            painter.drawLine(QLineF(depthX - 5, y + depthY, depthX, y + depthY));
            painter.drawText(QPointF(labelX, y + depthY + 3), label);
        }
    };
    for (double tick : scale.positiveTicks)
        drawTick(tick);
    for (double tick : scale.negativeTicks)
        drawTick(tick);

    // The value axis.
    const double yTop = hasPositive ? -scale.top * pixels : 0.0;
    // A side without ticks ends at the zero line. With an axis from 250 to -50 at 1 pixel per
    // unit, yTop is -250 and yBottom is 50.
    const double yBottom = hasNegative ? -scale.bottom * pixels : 0.0;
    if (m3DMode) {
        painter.drawPolygon(polygon({{0, yBottom}, {0, yTop}, {depthX, yTop + depthY}, {depthX, yBottom + depthY}}));
    } else {
        painter.drawLine(QLine(0, static_cast<int>(yBottom), 0, static_cast<int>(yTop)));
    }
    if (mGrid) {
        painter.setPen(gray);
        painter.drawLine(QLineF(w, yBottom, w, yTop));
    }

    // The entries.
    const double e = mEntryWidth;
    const bool dot = mChartType == DotChart;
    // Dots get half the depth of the ribbons, which makes their markers small cubes.
    const double markerX = dot ? -9.0 : depthX;
    const double markerY = dot ? 6.0 : depthY;
    const QPen outline = m3DFrameTransparent ? transparent : black;
    const QModelIndex current = currentIndex();
    const QColor lightGray(QStringLiteral("lightGray"));

    auto drawText = [&](const QRectF &rect, const QString &text) {
        // Texts wider than their box are shortened with an ellipsis, so that they do not run into
        // the neighbouring entry.
        const QString shown = metrics.elidedText(text.trimmed(), Qt::ElideRight, static_cast<int>(rect.width()));
        painter.drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, shown);
    };
    // Draws a cube from three faces: the top in a darker shade, the front in the plain colour and
    // the right side darkest. The given point is the centre of the back face; the front is offset
    // by the marker depth.
    auto markerBox = [&](const QPointF &point, const QColor &color) {
        const double xl = point.x() - 5;
        const double xr = point.x() + 5;
        const double yt = point.y() - 5;
        const double yb = point.y() + 5;
        painter.save();
        painter.setPen(outline);
        painter.setBrush(QBrush(color.darker(150)));
        painter.drawPolygon(polygon({{xl, yt}, {xr, yt}, {xr + markerX, yt + markerY}, {xl + markerX, yt + markerY}}));
        painter.restore();
        painter.save();
        painter.setPen(outline);
        painter.setBrush(QBrush(color));
        painter.drawPolygon(polygon({{xl + markerX, yt + markerY},
                                     {xr + markerX, yt + markerY},
                                     {xr + markerX, yb + markerY},
                                     {xl + markerX, yb + markerY}}));
        painter.restore();
        painter.save();
        painter.setPen(outline);
        painter.setBrush(QBrush(color.darker(200)));
        painter.drawPolygon(polygon({{xr, yt}, {xr, yb}, {xr + markerX, yb + markerY}, {xr + markerX, yt + markerY}}));
        painter.restore();
    };

    // Half a gap precedes the first entry, and each entry advances x by two entry widths. With
    // width 10 and 20 rows the last bar runs from 385 to 395, and half a gap fills the area up to
    // 400.
    double x = e / 2;
    QPointF previous(0, 0);
    QColor previousColor;
    // In a 3D line chart the value text waits until the next ribbon is painted, which would
    // otherwise cover it.
    bool pending = false;
    QRectF pendingRect;
    QString pendingText;
    for (int row = 0; row < rows; ++row) {
        const QModelIndex valueIndex = model()->index(row, 1, rootIndex());
        const QModelIndex captionIndex = model()->index(row, 0, rootIndex());
        const double value = rowValue(row);
        const QString valueText = valueIndex.data(Qt::DisplayRole).toString();
        const double history = historyValue(row);
        const QString historyText = valueIndex.data(Qt::ToolTipRole).toString();
        const QString caption = captionIndex.data(Qt::DisplayRole).toString();
        const QColor color = rowColor(row);
        // Signed heights in pixels; positive ones point upwards and are therefore negated wherever
        // they become y coordinates.
        const double b = value * pixels;
        const double g = history == 0.0 ? 0.0 : history * pixels;
        const bool last = row == rows - 1;

        QBrush rowBrush(color, Qt::SolidPattern);
        if (valueIndex == current)
            rowBrush.setStyle(Qt::Dense4Pattern);
        else if (selectionModel() && selectionModel()->isSelected(valueIndex))
            rowBrush.setStyle(Qt::Dense3Pattern);
        painter.setPen(black);

        if (mChartType == BarChart && !m3DMode) {
            // The earlier value gets a bar only if it is longer than the current one. Both share
            // place and width, so the current bar, painted afterwards, covers the part next to the
            // zero line when the signs agree.
            if (g != 0.0 && std::abs(b) < std::abs(g)) {
                painter.save();
                painter.setPen(outline);
                QLinearGradient shade(QPointF(x, 0), QPointF(x + e, -g));
                shade.setColorAt(0.0, lightGray.darker(250));
                // A factor below 100 makes darker() return a lighter colour, so the gradient runs
                // from dark to light.
                shade.setColorAt(1.0, lightGray.darker(80));
                painter.setBrush(shade);
                painter.drawRect(QRectF(static_cast<int>(x), 0, static_cast<int>(e), -static_cast<int>(g)));
                painter.restore();
                if (mShowValues) {
                    painter.save();
                    painter.setPen(black);
                    drawText(g > 0 ? QRectF(x - e / 2, -g - 20, 2 * e, 20) : QRectF(x - e / 2, -g + 5, 2 * e, 20),
                             historyText);
                    painter.restore();
                }
            }
            painter.save();
            painter.setPen(outline);
            QLinearGradient shade(QPointF(x, 0), QPointF(x + e, -b));
            shade.setColorAt(0.0, color.darker(250));
            shade.setColorAt(1.0, color.darker(80));
            painter.setBrush(shade);
            // The rectangle starts at the zero line: a positive value gives a negative height and
            // the bar rises, a negative value lets it hang. Whole pixels keep the edges sharp.
            painter.drawRect(QRectF(static_cast<int>(x), 0, static_cast<int>(e), -static_cast<int>(b)));
            painter.restore();
        } else if (mChartType == BarChart) {
            painter.save();
            painter.setPen(outline);
            painter.setBrush(QBrush(color.darker(200)));
            // This face lies at the zero line, the next one at the value. For a positive entry the
            // second is the visible top; for a negative one, which hangs down, it is the first.
            // The front and the right side are painted after them.
            painter.drawPolygon(polygon({{x, 0}, {x + e, 0}, {x + e + depthX, depthY}, {x + depthX, depthY}}));
            painter.drawPolygon(
                polygon({{x, -b}, {x + e, -b}, {x + e + depthX, depthY - b}, {x + depthX, depthY - b}}));
            painter.restore();
            painter.save();
            painter.setPen(outline);
            QLinearGradient shade(QPointF(x + depthX, depthY - b), QPointF(x + e + depthX, depthY));
            shade.setColorAt(0.0, color.darker(80));
            shade.setColorAt(1.0, color.darker(250));
            painter.setBrush(shade);
            painter.drawPolygon(polygon({{x + depthX, depthY - b},
                                         {x + e + depthX, depthY - b},
                                         {x + e + depthX, depthY},
                                         {x + depthX, depthY}}));
            painter.restore();
            painter.save();
            painter.setPen(outline);
            painter.setBrush(QBrush(color.darker(300)));
            painter.drawPolygon(
                polygon({{x + e + depthX, depthY - b}, {x + e, -b}, {x + e, 0}, {x + e + depthX, depthY}}));
            painter.restore();
        } else if (!m3DMode) {
            const QPointF point(static_cast<int>(x + e / 2), static_cast<int>(-b));
            // Each marker is painted one row late, after the line that leaves it, so that it lies
            // on top of both adjoining lines. The last row has no successor and paints its own
            // marker below.
            if (row > 0) {
                if (mChartType == LineChart) {
                    painter.setPen(black);
                    painter.drawLine(previous, point);
                }
                painter.save();
                painter.setPen(transparent);
                painter.setBrush(QBrush(previousColor, Qt::SolidPattern));
                painter.drawRect(QRectF(previous.x() - 5, previous.y() - 5, 10, 10));
                painter.restore();
            }
            previous = point;
            previousColor = color;
            if (last) {
                painter.save();
                painter.setPen(transparent);
                painter.setBrush(rowBrush);
                painter.drawRect(QRectF(point.x() - 5, point.y() - 5, 10, 10));
                painter.restore();
            }
        } else {
            const QPointF point(x + e / 2, -b);
            if (row > 0) {
                if (mChartType == LineChart) {
                    painter.save();
                    painter.setPen(outline);
                    QColor from = previousColor;
                    // An alpha of 50 out of 255 lets the grid and the axis shine through the
                    // ribbon.
                    from.setAlpha(50);
                    QColor to = color;
                    to.setAlpha(50);
                    QLinearGradient ribbon(previous, point);
                    ribbon.setColorAt(0.0, from);
                    ribbon.setColorAt(1.0, to);
                    painter.setBrush(ribbon);
                    painter.drawPolygon(polygon({previous, point, point + QPointF(markerX, markerY),
                                                 previous + QPointF(markerX, markerY)}));
                    painter.restore();
                    // The ribbon that starts at the previous point is now in place, so the text
                    // held back for that point can go on top.
                    if (mShowValues && pending) {
                        painter.save();
                        painter.setPen(mBrightValues ? white : black);
                        drawText(pendingRect, pendingText);
                        painter.restore();
                        pending = false;
                    }
                }
                markerBox(previous, previousColor);
            }
            previous = QPointF(static_cast<int>(x + e / 2), static_cast<int>(-b));
            previousColor = color;
            // No further row will paint this marker, so the last one is drawn at once.
            if (last)
                markerBox(previous, color);
        }

        if (mShowValues) {
            QRectF rect;
            bool placed = true;
            switch (mBarValueAlign) {
            case AlignAbove:
                rect = QRectF(x - e / 2, yTop - 20, 2 * e, 20);
                break;
            case AlignBeside:
                // A positive value has its 20 pixel box ending 5 pixels above the entry. Zero and
                // negative values get it below, in 3D moved along to the front face.
                if (b > 0)
                    rect = QRectF(x - e / 2, -b - 25, 2 * e, 20);
                else if (m3DMode)
                    rect = QRectF(x - e / 2 + depthX, -b + depthY + 5, 2 * e, 20);
                else
                    rect = QRectF(x - e / 2, -b + 5, 2 * e, 20);
                break;
            case AlignBelow:
                rect = m3DMode ? QRectF(x - e / 2 + depthX, yBottom + depthY, 2 * e, 20)
                               : QRectF(x - e / 2, yBottom, 2 * e, 20);
                break;
            default:
                placed = false;
                break;
            }
            if (placed) {
                // The last entry has no following ribbon, so its text is painted directly; holding
                // it back would lose it.
                if (m3DMode && mChartType == LineChart && !last) {
                    pending = true;
                    pendingRect = rect;
                    pendingText = valueText;
                } else {
                    painter.save();
                    painter.setPen(mBrightValues ? white : black);
                    drawText(rect, valueText);
                    painter.restore();
                }
            }
        }

        QRectF captionRect;
        bool placed = true;
        switch (mBarDescriptionAlign) {
        case AlignAbove:
            // Captions use the outer half of the top margin, which leaves the inner half next to
            // the axis for value texts.
            captionRect = QRectF(x - e / 2, yTop - mMarginTop, 2 * e, mMarginTop / 2);
            break;
        case AlignBeside:
            // Placed 20 pixels further out than a value text beside the bar, so that both stack
            // without overlapping: the value from 25 to 5 pixels above the entry, the caption from
            // 45 to 25.
            if (b > 0)
                captionRect = QRectF(x - e / 2, -b - 45, 2 * e, 20);
            else if (m3DMode)
                captionRect = QRectF(x - e / 2 + depthX, -b + depthY + 25, 2 * e, 20);
            else
                captionRect = QRectF(x - e / 2, -b + 25, 2 * e, 20);
            break;
        case AlignBelow:
            // The outer half of the bottom margin; value texts set below start right at the end of
            // the axis.
            captionRect = m3DMode ? QRectF(x - e / 2 + depthX, yBottom + mMarginBottom / 2 + depthY, 2 * e,
                                           mMarginBottom / 2)
                                  : QRectF(x - e / 2, yBottom + mMarginBottom / 2, 2 * e, mMarginBottom / 2);
            break;
        default:
            placed = false;
            break;
        }
        if (placed) {
            painter.save();
            painter.setPen(black);
            drawText(captionRect, caption);
            painter.restore();
        }
        x += 2 * e;
    }

    if (m3DMode) {
        painter.setPen(black);
        // The floor's front edge is drawn again at the end, because the entries' front faces meet
        // it and may have painted over it.
        painter.drawLine(QLineF(w + depthX, depthY, depthX, depthY));
    }
    painter.restore();
}
