/*
 * Draws a model's rows as a pie fitted to the view. The row notifications keep a running count and
 * sum of the positive values through countRow, and painting divides each value by that sum to get
 * the slice's angle. Both sides must therefore use the same test for which rows count, or the
 * angles no longer add up to 360 degrees. The geometry is worked out again before each paint, and
 * drawLabel places a slice's text from its start and sweep angles.
 */
#include "zavpieview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>
#include <QtMath>

namespace {

// Serves as both the number of stacked discs and the pixel offset of the lowest one, so the look
// of depth changes with it.
constexpr int kLayers3D = 20;

} // namespace

ZAVPieView::ZAVPieView(QWidget *parent) : ZAVAbstractView(parent)
{
    mViewWidth = width();
    mDrawingHeight = height();
    mMarginLeft = mMarginRight = static_cast<int>(0.2 * mViewWidth);
    mMarginTop = mMarginBottom = static_cast<int>(0.1 * mDrawingHeight);
    mChartAreaWidth = mViewWidth - mMarginLeft - mMarginRight;
    mChartAreaHeight = mDrawingHeight - mMarginTop - mMarginBottom;
    mItemCount = 0;
    mTotal = 0.0;
    m3DMode = false;
    mShowValues = true;
}

ZAVPieView::~ZAVPieView() = default;

// In 3D mode the drawing height is three quarters of the width, or of the view height if that
// would not fit. A 400 x 200 view gives 300, which is too tall, so 150 is used; margins of 80 and
// 15 leave a chart area of 240 x 120.
void ZAVPieView::layoutChart()
{
    const int w = width();
    const int h = height();
    int drawing = h;
    if (m3DMode) {
        drawing = static_cast<int>(0.75 * w);
        if (drawing > h)
            drawing = static_cast<int>(0.75 * h);
    }
    mViewWidth = w;
    mDrawingHeight = drawing;
    mMarginLeft = mMarginRight = static_cast<int>(0.2 * w);
    mMarginTop = mMarginBottom = static_cast<int>(0.1 * drawing);
    mChartAreaWidth = w - mMarginLeft - mMarginRight;
    mChartAreaHeight = drawing - mMarginTop - mMarginBottom;
}

void ZAVPieView::set3DMode(bool on)
{
    m3DMode = on;
    layoutChart();
    viewport()->update();
}

void ZAVPieView::setShowValues(bool on)
{
    mShowValues = on;
    viewport()->update();
}

void ZAVPieView::resizeEvent(QResizeEvent *event)
{
    ZAVAbstractView::resizeEvent(event);
    layoutChart();
}

void ZAVPieView::scrollContentsBy(int, int)
{
}

// The sign is 1 to add a row and -1 to take it out again. Zero changes nothing, and a negative
// value only raises the flag, which removing the row does not lower.
void ZAVPieView::countRow(int row, int sign)
{
    const double value = rowValue(row);
    if (value > 0) {
        mItemCount += sign;
        mTotal += sign * value;
    } else if (value < 0) {
        mNegative = true;
    }
}

// Recounts all rows whatever range changed, because the old values that would have to be
// subtracted are already overwritten.
void ZAVPieView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles)
{
    ZAVAbstractView::dataChanged(topLeft, bottomRight, roles);
    mTotal = 0.0;
    mItemCount = 0;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row)
        countRow(row, 1);
    viewport()->update();
}

void ZAVPieView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    for (int row = start; row <= end; ++row)
        countRow(row, 1);
    ZAVAbstractView::rowsInserted(parent, start, end);
}

// The subtraction has to happen here, while the model still holds the rows and their values can be
// read.
void ZAVPieView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    for (int row = start; row <= end; ++row)
        countRow(row, -1);
    ZAVAbstractView::rowsAboutToBeRemoved(parent, start, end);
}

void ZAVPieView::paintEvent(QPaintEvent *event)
{
    ZAVAbstractView::paintEvent(event);
    layoutChart();

    const int w = mViewWidth;
    const int d = mDrawingHeight;
    int pieLeft = 0;
    int pieTop = 0;
    int pieWidth = 0;
    int pieHeight = 0;
    if (m3DMode) {
        pieWidth = mChartAreaWidth;
        pieHeight = mChartAreaHeight;
        pieLeft = w / 2 - pieWidth / 2;
        pieTop = d / 2 - pieHeight / 2;
    } else {
        // The flat pie is a circle, so the shorter side of the chart area sets its diameter; the
        // 3D pie fills the area as an ellipse.
        const int side = qMin(mChartAreaWidth, mChartAreaHeight);
        pieWidth = pieHeight = side;
        pieLeft = w / 2 - side / 2;
        pieTop = d / 2 - side / 2;
    }

    QPen foreground(viewOptions().palette.color(QPalette::WindowText));
    foreground.setWidth(0);
    QPen transparent(QColor(0, 0, 0, 0));
    transparent.setWidth(0);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, event->rect());
    painter.setPen(foreground);
    // Without a positive value the total is no usable divisor, so only the background is painted.
    if (mItemCount == 0)
        return;

    painter.save();
    painter.translate(pieLeft, pieTop);
    const QRect pie(0, 0, pieWidth, pieHeight);
    const int layers = m3DMode ? kLayers3D : 1;
    const int rows = rowCount();
    for (int layer = 0; layer < layers; ++layer) {
        const bool outlined = layer == 0 || layer == kLayers3D - 1;
        painter.setPen(outlined ? foreground : transparent);
        // The translations add up: the first 3D layer lies 20 pixels down and each later one a
        // pixel higher, so the last ends 1 pixel below the start.
        if (layer == 0 && m3DMode)
            painter.translate(0, kLayers3D);
        else
            painter.translate(0, -1);
        painter.drawEllipse(pie);

        double start = 0.0;
        for (int row = 0; row < rows; ++row) {
            const double value = rowValue(row);
            if (value <= 0)
                continue;
            const double angle = value * 360.0 / mTotal;
            // A slice of one degree or less is left out and does not advance the start angle, so
            // later slices close up. With a total of 1000, a value of 2 gives 0.72 degrees and is
            // skipped.
            if (angle <= 1.0)
                continue;
            const QModelIndex valueIndex = model()->index(row, 1, rootIndex());
            const QModelIndex captionIndex = model()->index(row, 0, rootIndex());
            const QString displayValue = valueIndex.data(Qt::DisplayRole).toString();
            const QString caption = captionIndex.data(Qt::DisplayRole).toString();
            const QColor color = rowColor(row);

            painter.setBrush(QBrush(color, Qt::SolidPattern));
            QPen slicePen(color);
            slicePen.setWidth(0);
            painter.setPen(outlined ? foreground : slicePen);
            // Qt takes these angles in sixteenths of a degree, counterclockwise from three
            // o'clock: 30 out of 120 sweeps 90 degrees, passed as 1440.
            painter.drawPie(pie, static_cast<int>(start * 16), static_cast<int>(angle * 16));

            const QString label = caption.isEmpty() ? displayValue : caption + QStringLiteral(": ") + displayValue;
            // In 3D the labels wait for the top layer, so that no later layer paints over them.
            const bool labelLayer = m3DMode ? layer == layers - 1 : layer == 0;
            if (mShowValues && labelLayer)
                drawLabel(painter, start, angle, pieWidth, pieHeight, label);
            start += angle;
        }
    }
    painter.restore();
}

void ZAVPieView::drawLabel(QPainter &painter, double start, double angle, int pieWidth, int pieHeight,
                           const QString &label) const
{
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    const double middle = start + angle / 2;
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WordWrap);

    if (m3DMode) {
        painter.translate(pieWidth / 2, pieHeight / 2);
        const double t = middle * M_PI / 180.0;
        // Near the bottom the side of the stack shows below the rim, so the leader line reaches
        // further. At 270 degrees with a height of 120 it ends 80 below the centre, just past the
        // lowest layer's rim at 79.
        const bool front = middle > 220 && middle < 300;
        const double f1 = front ? 2.35 : 2.2;
        const double f2 = front ? 1.5 : 1.8;
        const double f3 = front ? 1.48 : 1.78;
        painter.drawLine(QPointF(pieWidth / f1 * std::cos(t), -pieHeight / f1 * std::sin(t)),
                         QPointF(pieWidth / f2 * std::cos(t), -pieHeight / f2 * std::sin(t)));
        painter.translate(pieWidth / f3 * std::cos(t), -pieHeight / f3 * std::sin(t));
    } else {
        painter.translate(pieWidth / 2, pieHeight / 2);
        // Turns the x axis along the middle of the slice, so the line runs straight outward; the
        // opposite turn afterwards keeps the text level.
        painter.rotate(-middle);
        painter.drawLine(QPointF(pieWidth / 2 - 10, 0), QPointF(pieWidth / 2 + 20, 0));
        painter.translate(pieWidth / 2 + 20, 0);
        painter.rotate(middle);
    }
    QRectF rect = painter.boundingRect(QRectF(0, 0, 0, 0), label, option);
    // On the left half the text moves back by its own width, so it ends 5 pixels before the leader
    // line instead of running over the pie.
    if (middle > 90 && middle < 270)
        rect.translate(-rect.width() - 5, 0);
    else
        rect.translate(5, 0);
    painter.drawText(rect, label, option);
    painter.restore();
}
