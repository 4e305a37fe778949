/*
 * Draws the source widget unchanged and then a wavy line of small arcs near its lower edge.
 */
#include "invalidgraphicseffect.h"

#include <QPainter>

InvalidGraphicsEffect::InvalidGraphicsEffect(QObject *parent)
    : QGraphicsEffect(parent)
    , mColor(Qt::red)
    , mWidth(1.0)
{
}

InvalidGraphicsEffect::~InvalidGraphicsEffect() = default;

void InvalidGraphicsEffect::draw(QPainter *painter)
{
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    // The pixmap is in device coordinates, so it is drawn without a world transform; the wave
    // needs the transform back.
    const QTransform transform = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    painter->setWorldTransform(transform);

    painter->setPen(QPen(QBrush(mColor, Qt::SolidPattern), mWidth, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF bounds = boundingRect();
    const qreal w = bounds.width();
    const qreal h = bounds.height();
    const int top = static_cast<int>(h - 6);
    // drawArc counts in sixteenths of a degree: 960 is 60 degrees and 1920 is 120. Negating both
    // after each step turns an upper arc into a lower one.
    int startAngle = 960;
    int span = 1920;
    for (int x = 4; x <= w - 8; x += 3) {
        painter->drawArc(QRect(x, top, 3, 2), startAngle, span);
        startAngle = -startAngle;
        span = -span;
    }
}
