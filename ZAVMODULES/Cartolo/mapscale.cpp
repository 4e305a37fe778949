/*
 * Turns a zoom level and a latitude into metres per pixel, picks a round distance for that zoom
 * from a table and draws a labelled bar of matching length. setScale stores the inputs and asks
 * for a repaint; paint then works out length and label afresh. The drawing is anchored at the
 * right edge, x = 100, and grows to the left.
 */
#include "mapscale.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

MapScale::MapScale(QGraphicsItem *parent) : QGraphicsItem(parent) {}

void MapScale::setScale(int zoomLevel, double latitude)
{
    const double pi = 3.141592653589793;
    mZoom = zoomLevel;
    // The equator's length, shrunk by the cosine of the latitude, is spread over 256 * 2^zoom
    // pixels: zoom 10 on the equator gives about 152.87 metres per pixel.
    mMetresPerPixel = std::cos(latitude * pi / 180.0) * 2 * pi * 6378137 / (std::pow(2.0, zoomLevel) * 256);
    update();
}

int MapScale::zoomLevel() const
{
    return mZoom;
}

double MapScale::metresPerPixel() const
{
    return mMetresPerPixel;
}

double MapScale::distanceKm() const
{
    switch (mZoom) {
    case 1: return 5000;
    case 2: return 2000;
    case 3: return 1000;
    case 4: return 500;
    case 5: return 250;
    case 6: return 100;
    case 7: case 8: return 50;
    case 9: return 20;
    case 10: return 10;
    case 11: return 5;
    case 12: return 2;
    case 13: return 1;
    case 14: return 0.5;
    case 15: return 0.25;
    case 16: return 0.1;
    case 17: return 0.05;
    case 18: return 0.025;
    case 19: case 20: return 0.01;
    case 21: return 0.005;
    case 22: return 0.002;
    case 23: return 0.001;
    default: return 1;
    }
}

QString MapScale::label() const
{
    const double d = distanceKm();
    if (d >= 1)
        return QString::number(d, 'g', 6) + QStringLiteral(" km");
    return QString::number(d * 1000, 'g', 6) + QStringLiteral(" m");
}

double MapScale::barLength() const
{
    // At zoom 10 on the equator: 10 km / 0.15287 km per pixel is about 65.4 pixels.
    return distanceKm() / (mMetresPerPixel / 1000.0);
}

QRectF MapScale::boundingRect() const
{
    return QRectF(0, 0, 100, 14);
}

void MapScale::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double len = barLength();
    QLinearGradient gradient(0, 0, 0, 10);
    gradient.setColorAt(0, QColor(255, 255, 255, 0));
    gradient.setColorAt(0.5, QColor(255, 255, 255, 200));
    gradient.setColorAt(1, QColor(255, 255, 255, 0));
    painter->setBackground(QBrush(gradient));
    // In opaque mode drawText fills the ground behind the text with the background brush, which
    // gives the label its soft white backing.
    painter->setBackgroundMode(Qt::OpaqueMode);
    painter->setPen(QPen(Qt::black, 0));
    const int lenInt = int(len);
    painter->drawText(QRect(100 - lenInt, 0, lenInt, 10), Qt::AlignCenter, label());

    painter->setPen(Qt::NoPen);
    // Whole pixels per block, so that the five blocks meet without gaps: a length of 65.4 gives
    // blocks of 13, together 65.
    const int s = int(len / 5);
    const QColor colors[] = {QColor(0, 0, 0, 150), QColor(255, 255, 255, 150), QColor(0, 0, 0, 150),
                             QColor(255, 255, 255, 150), QColor(0, 0, 0, 150)};
    for (int i = 0; i < 5; ++i)
        painter->fillRect(QRect(100 - (i + 1) * s, 10, s, 4), colors[i]);
}
