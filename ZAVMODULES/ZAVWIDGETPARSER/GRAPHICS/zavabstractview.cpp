/*
 * Supplies what the painted chart views share: stored display switches, reading of values and
 * colours from the model, the background, and neutral answers to the item-geometry questions of
 * QAbstractItemView. Most setters store a switch and ask the viewport to repaint; painting then
 * reads the switches and the model rows. As no item has a rectangle here, repaints always cover
 * the whole viewport.
 */
#include "zavabstractview.h"

#include "zavdataitemroles.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

ZAVAbstractView::ZAVAbstractView(QWidget *parent) : QAbstractItemView(parent)
{
}

ZAVAbstractView::~ZAVAbstractView() = default;

// Only stores the switch and requests no repaint; the change shows with the next paint.
void ZAVAbstractView::setShowYOnlyInteger(bool on)
{
    mShowYOnlyInteger = on;
}

void ZAVAbstractView::set3DMode(bool on)
{
    m3DMode = on;
}

void ZAVAbstractView::setShowValues(bool on)
{
    mShowValues = on;
    viewport()->update();
}

void ZAVAbstractView::setBrightValues(bool on)
{
    mBrightValues = on;
    viewport()->update();
}

void ZAVAbstractView::setShowGrid(bool on)
{
    mShowGrid = on;
    viewport()->update();
}

void ZAVAbstractView::setChartType(int type)
{
    mChartType = type;
    viewport()->update();
}

void ZAVAbstractView::set3DFrameTransparent(bool on)
{
    m3DFrameTransparent = on;
    viewport()->update();
}

void ZAVAbstractView::setNoBackground(bool on)
{
    mNoBackground = on;
    viewport()->update();
}

// Text such as "12.5" gives 12.5, while "1,5", "abc" and empty text give 0, so sums over rows stay
// finite.
double ZAVAbstractView::toNumber(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // "nan" and "inf" read as numbers in the C locale; a host value never means them.
    if (!ok || !std::isfinite(number))
        return 0.0;
    return number;
}

QRect ZAVAbstractView::visualRect(const QModelIndex &) const
{
    return {};
}

void ZAVAbstractView::scrollTo(const QModelIndex &, ScrollHint)
{
}

QModelIndex ZAVAbstractView::indexAt(const QPoint &) const
{
    return {};
}

// Reads the value role, not the display text, which may be formatted for people. A missing value
// counts as 0.
double ZAVAbstractView::rowValue(int row) const
{
    if (!model())
        return 0.0;
    return toNumber(model()->index(row, 1, rootIndex()).data(ZAVDataItemRoles::ChartValueRole));
}

QColor ZAVAbstractView::rowColor(int row) const
{
    if (!model())
        return {};
    return qvariant_cast<QColor>(model()->index(row, 0, rootIndex()).data(Qt::DecorationRole));
}

int ZAVAbstractView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

void ZAVAbstractView::paintBackground(QPainter &painter, const QRect &rect) const
{
    // Filling with a fully transparent colour in the painter's default mode leaves the pixels as
    // they are.
    if (mNoBackground) {
        painter.fillRect(rect, QColor(0, 0, 0, 0));
        return;
    }
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0.0, Qt::white);
    gradient.setColorAt(1.0, QColor(204, 226, 244, 255));
    painter.fillRect(rect, gradient);
}

bool ZAVAbstractView::edit(const QModelIndex &, EditTrigger, QEvent *)
{
    return false;
}

// Moves by one row and stops at both ends: with 5 rows, down from row 4 stays at 4 and up from row
// 0 stays at 0. Other cursor actions keep the current index.
QModelIndex ZAVAbstractView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    QModelIndex current = currentIndex();
    viewport()->update();
    if (!model())
        return current;
    const int last = rowCount() - 1;
    switch (action) {
    case MoveUp:
    case MoveLeft:
        return model()->index(current.row() > 0 ? current.row() - 1 : 0, current.column(), rootIndex());
    case MoveDown:
    case MoveRight:
        return model()->index(current.row() < last ? current.row() + 1 : last, current.column(), rootIndex());
    default:
        return current;
    }
}

int ZAVAbstractView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int ZAVAbstractView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool ZAVAbstractView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void ZAVAbstractView::setSelection(const QRect &, QItemSelectionModel::SelectionFlags)
{
}

// The base class gets no region to repaint from this, so the mouse and cursor handlers update the
// whole viewport themselves.
QRegion ZAVAbstractView::visualRegionForSelection(const QItemSelection &) const
{
    return {};
}

void ZAVAbstractView::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractItemView::mouseReleaseEvent(event);
    viewport()->update();
}
