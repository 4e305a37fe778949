/*
 * Keeps an opacity and paints a borderless white rectangle with it. The value is stored as given
 * and brought into 0 to 255 only for painting, so opacity() returns what was set.
 */
#include "mapwhitelayer.h"

#include <QPainter>

#include <algorithm>

MapWhiteLayer::MapWhiteLayer(QObject *parent) : QObject(parent) {}

int MapWhiteLayer::opacity() const
{
    return mOpacity;
}

void MapWhiteLayer::slotSetOpacity(int opacity)
{
    mOpacity = opacity;
    emit signalOpacityChanged();
}

void MapWhiteLayer::paint(QPainter *painter)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, std::max(0, std::min(255, mOpacity))));
    painter->drawRect(QRectF(0, 0, 2048, 2048));
    painter->restore();
}
