/*
 * Chooses a picture and an offset from the marker type once, in the constructor, and keeps both as
 * the normal look. select() composes a framed picture from that look and unselect() puts the look
 * back, so neither depends on what is shown at the moment.
 */
#include "mapmarker.h"

#include "duravo.h"

#include <QPainter>

class MapMarkerPrivate
{
public:
    int type = 0;
    QPixmap normal;
    QPoint normalOffset;
};

MapMarker::MapMarker(int type) : d(new MapMarkerPrivate)
{
    d->type = type;
    struct Look
    {
        const char *picture;
        QPoint offset;
    };
    static const Look looks[] = {
        {"flagyellow32.png", QPoint(-5, -30)}, {"flaggreen32.png", QPoint(-5, -30)},
        {"flagred32.png", QPoint(-5, -30)},    {"flaginactive32.png", QPoint(-5, -30)},
        {"tour_pin_orange.png", QPoint(-23, -45)},
    };
    // The bound guards the table access and must grow with the table.
    const bool known = type >= 0 && type <= 4;
    d->normal = GetDuravo()->createPixmap(QString::fromLatin1(known ? looks[type].picture : looks[0].picture), QString());
    d->normalOffset = known ? looks[type].offset : QPoint(0, 0);
    setPixmap(d->normal);
    setOffset(d->normalOffset);
}

MapMarker::~MapMarker() = default;

int MapMarker::markerType() const
{
    return d->type;
}

QPoint MapMarker::normalOffset() const
{
    return d->normalOffset;
}

QPixmap MapMarker::pixmap() const
{
    return d->normal;
}

void MapMarker::select()
{
    // Always drawn from the normal picture, so selecting twice frames it once.
    QPixmap framed = GetDuravo()->createPixmap(QStringLiteral("frame.png"), QString());
    // A null pixmap can't be painted on, so a transparent one stands in: 40 is the 32 of the
    // picture plus 4 on each side.
    if (framed.isNull())
        framed = QPixmap(40, 40), framed.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed on.
        QPainter painter(&framed);
        painter.drawPixmap(QRect(4, 4, 32, 32), d->normal);
    }
    setPixmap(framed);
    // Makes up for the 4 pixel border: a flag's (-5, -30) becomes (-9, -34), and the picture drawn
    // at (4, 4) starts at (-5, -30) again.
    setOffset(d->normalOffset - QPoint(4, 4));
}

void MapMarker::unselect()
{
    setPixmap(d->normal);
    setOffset(d->normalOffset);
}
