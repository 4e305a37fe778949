/*
 * Paints in two passes: first the source exactly as it looked, then a chain of small arcs near its
 * lower edge. Colour and width are read from the private data at each draw.
 */
#include "snakelineeffect.h"

#include <QPainter>
#include <QPen>

class SnakeLineEffect::Private
{
public:
    QColor color = Qt::red;
    double width = 1.0;
};

SnakeLineEffect::SnakeLineEffect(QObject *parent) : QGraphicsEffect(parent), d(new Private) {}

SnakeLineEffect::~SnakeLineEffect() = default;

void SnakeLineEffect::setColor(const QColor &color)
{
    d->color = color;
}

void SnakeLineEffect::setWidth(double width)
{
    d->width = width;
}

void SnakeLineEffect::draw(QPainter *painter)
{
    QPoint offset;
    // The pixmap and its offset are in device coordinates, so the painter's transform is reset for
    // this copy and put back before the arcs; otherwise it would apply twice.
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    painter->setWorldTransform(restore);

    painter->save();
    painter->setPen(QPen(QBrush(d->color, Qt::SolidPattern), d->width, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF bounds = boundingRect();
    const double w = bounds.width();
    const int y = int(bounds.height() - 6);
    // Angles count sixteenths of a degree: 960 is 60 and 1920 is 120 degrees. Flipping both signs
    // per step alternates upper and lower arcs.
    int startAngle = 960;
    int spanAngle = 1920;
    for (int x = 4; x <= w - 8; x += 3) {
        painter->drawArc(QRectF(x, y, 3.0, 2.0), startAngle, spanAngle);
        startAngle = -startAngle;
        spanAngle = -spanAngle;
    }
    painter->restore();
}
