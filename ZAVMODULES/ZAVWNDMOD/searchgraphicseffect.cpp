/*
 * Paints a target's own picture first and then a row of small arcs near the bottom of its bounds.
 * Both setters call update, so a new colour or pen width shows at the next repaint.
 */
#include "searchgraphicseffect.h"

#include <QPainter>

SearchGraphicsEffect::SearchGraphicsEffect(QObject *parent) : QGraphicsEffect(parent) {}

SearchGraphicsEffect::~SearchGraphicsEffect() = default;

void SearchGraphicsEffect::setColor(const QColor &color)
{
    mColor = color;
    update();
}

QColor SearchGraphicsEffect::getColor() const
{
    return mColor;
}

void SearchGraphicsEffect::setLineWidth(double width)
{
    mLineWidth = width;
    update();
}

double SearchGraphicsEffect::getLineWidth() const
{
    return mLineWidth;
}

void SearchGraphicsEffect::draw(QPainter *painter)
{
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    const QTransform transform = painter->worldTransform();
    // The pixmap and its offset are in device coordinates, so the world transform is reset for
    // this call and put back before the arcs are drawn.
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    painter->setWorldTransform(transform);

    painter->save();
    painter->setPen(QPen(QBrush(mColor), mLineWidth, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF bounds = boundingRect();
    const int width = int(bounds.width());
    const int height = int(bounds.height());
    // Below a width of 12 there is no wave; a width of 20 gives arcs at x 4, 7 and 10.
    if (width - 8 >= 4) {
        // Angles are in sixteenths of a degree; flipping both signs turns every second arc over.
        int start = 60 * 16;
        int span = 120 * 16;
        for (int x = 4; x <= width - 8; x += 3) {
            painter->drawArc(QRectF(x, int(height - 6), 3, 2), start, span);
            start = -start;
            span = -span;
        }
    }
    painter->restore();
}
