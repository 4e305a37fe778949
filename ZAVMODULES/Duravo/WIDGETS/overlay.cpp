/*
 * Draws a red frame on a widget that ignores the mouse, with an optional label strip above the
 * frame. The label's fixed height ties the methods together: while the label is in use, absolute
 * moves shift the widget up by it, height limits grow by it and painting starts below it. Each
 * call uses the height of that moment, so the label has to be switched on before the overlay is
 * placed and sized.
 */
#include "overlay.h"

#include "duravo.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QSizeF>
#include <QVariant>

namespace {

// Room kept beside the label's text, and the least width of a frame that carries a label.
constexpr int kLabelPadding = 6;
constexpr int kLabelFrameExtra = 30;

} // namespace

class Overlay::Private
{
public:
    // The overlay owns the label as its child; the guarded pointer turns null if the label is
    // deleted first, which the checks below rely on.
    QPointer<QLabel> label;
    bool positionVisible = false;
    // -1 until a width limit is given: the frame then spans the overlay.
    int frameWidth = -1;

    bool labelInUse() const { return positionVisible && label; }
    int labelHeight() const { return labelInUse() ? label->height() : 0; }

    // Leaves positionVisible alone: the label stays in use but counts with height 0 until fitLabel
    // runs again.
    void collapseLabel()
    {
        if (!label)
            return;
        label->clear();
        label->setFixedHeight(0);
        label->setFixedWidth(0);
    }

    // An empty text still gets the height of one text line and a width of 6, so the strip is
    // reserved before any position is known.
    void fitLabel()
    {
        if (!label)
            return;
        const QFontMetrics metrics(label->font());
        label->setFixedWidth(metrics.horizontalAdvance(label->text()) + kLabelPadding);
        label->setFixedHeight(metrics.height());
    }
};

Overlay::Overlay(QWidget *parent) : QWidget(parent), d(new Private)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setPalette(QPalette(Qt::transparent));
    setAttribute(Qt::WA_TransparentForMouseEvents);

    d->label = new QLabel(this);
    d->label->setStyleSheet(QStringLiteral("background-color : #C9E2F4;"));
    d->label->setAutoFillBackground(true);
    d->collapseLabel();
    d->label->hide();
}

Overlay::~Overlay() = default;

void Overlay::setPositionVisible(bool visible)
{
    d->positionVisible = visible;
    if (!d->label)
        return;
    if (visible) {
        d->fitLabel();
        d->label->show();
    } else {
        d->label->setFixedHeight(0);
        d->label->setFixedWidth(0);
        d->label->hide();
    }
}

bool Overlay::isPositionVisible() const
{
    return d->positionVisible;
}

QString Overlay::getPositionText() const
{
    return d->label ? d->label->text() : QString();
}

int Overlay::getFrameWidth() const
{
    return d->frameWidth >= 0 ? d->frameWidth : width();
}

int Overlay::getLabelHeight() const
{
    return d->labelHeight();
}

void Overlay::moveTo(int x, int y)
{
    if (d->labelInUse()) {
        // Clearing the text keeps the fixed height: with a label 16 high, y = 100 puts the widget
        // at 84 and the frame's top at 100.
        d->label->clear();
        QWidget::move(x, y - d->labelHeight());
    } else {
        QWidget::move(x, y);
    }
}

void Overlay::moveTo(const QPoint &position, QWidget *reference)
{
    if (!reference)
        return;
    // A missing property gives an invalid size of -1 by -1, which fails the test below and
    // collapses the label.
    const QSizeF raster = reference->property("mRasterSize").toSizeF();
    const QMargins margins = reference->contentsMargins();
    QPoint target(position.x() + margins.left(), position.y() + margins.top());

    if (d->labelInUse()) {
        if (!raster.isNull() && raster.width() > 0 && raster.height() > 0) {
            // The conversion takes the margins off again: the label counts from the contents.
            const QPointF cell = Duravo::toHalfStepRasterSize(QPointF(target), reference);
            d->label->setText(QStringLiteral("Position:  %1 / %2 (x/y)")
                                  .arg(cell.x(), 0, 'f', 1)
                                  .arg(cell.y(), 0, 'f', 1));
            d->fitLabel();
            // Must follow fitLabel, which may have just changed the height being subtracted.
            target.ry() -= d->labelHeight();
        } else {
            d->collapseLabel();
        }
    }
    QWidget::move(target);
}

void Overlay::move(const QPoint &offset)
{
    // The shown position no longer holds after a relative move; the label's height stays, so the
    // frame moves by exactly offset.
    if (d->labelInUse())
        d->label->clear();
    QWidget::move(pos() + offset);
}

void Overlay::setMinimumHeight(int height)
{
    QWidget::setMinimumHeight(height + d->labelHeight());
}

void Overlay::setMaximumHeight(int height)
{
    QWidget::setMaximumHeight(height + d->labelHeight());
}

void Overlay::setMinimumWidth(int width)
{
    // The frame keeps the requested width even where the widget must be wider for its label: 50
    // with a label 120 wide gives a limit of 150 but a frame of 50.
    d->frameWidth = width;
    int limit = width;
    if (d->labelInUse() && width < d->label->width() + kLabelFrameExtra)
        limit = d->label->width() + kLabelFrameExtra;
    QWidget::setMinimumWidth(limit);
}

void Overlay::setMaximumWidth(int width)
{
    d->frameWidth = width;
    int limit = width;
    if (d->labelInUse() && width < d->label->width() + kLabelFrameExtra)
        limit = d->label->width() + kLabelFrameExtra;
    QWidget::setMaximumWidth(limit);
}

void Overlay::show()
{
    if (parentWidget() && d->labelInUse()) {
        // A missing property reads as 0 and so also switches the label off.
        if (parentWidget()->property("pGridTypes").toInt() != 1) {
            d->label->clear();
            d->positionVisible = false;
            d->label->hide();
        }
    }
    QWidget::show();
}

void Overlay::paintEvent(QPaintEvent *event)
{
    event->accept();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(Qt::red), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    const int top = d->labelHeight();
    // QRect's corner points are inclusive, hence the -1 on both.
    painter.drawRect(QRect(QPoint(0, top), QPoint(getFrameWidth() - 1, height() - 1)));
}
