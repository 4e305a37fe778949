/*
 * Draws a line whose path comes either from markers or from decoded WKB points. For markers,
 * slotUpdateMarkers rebuilds the path from their present coordinates; for WKB data, readWkb stores
 * all points and slotUpdateDetailLevel later chooses how many of them showThinned passes on,
 * together with their projected positions. Selection and zoom width both change a copy of the
 * current pen, so neither undoes the other.
 */
#include "mapline.h"

#include "logmodule.h"
#include "mapmarker.h"
#include "tilemap.h"
#include "wkblinestring.h"

#include <QPointer>

#include <algorithm>

class MapLinePrivate
{
public:
    // World positions at zoom 0 of the coordinates, made on first use.
    const QVector<QPointF> &world()
    {
        if (worldPoints.size() != coordinates.size()) {
            worldPoints.resize(coordinates.size());
            QPointF *out = worldPoints.data();
            for (const QPointF &c : qAsConst(coordinates))
                *out++ = TileMap::worldPosition(c.y(), c.x());
        }
        return worldPoints;
    }
    // Uses the stored projection when it is complete and otherwise projects just this point,
    // without filling the store.
    QPointF worldAt(int i) const
    {
        if (worldPoints.size() == coordinates.size())
            return worldPoints.at(i);
        const QPointF &c = coordinates.at(i);
        return TileMap::worldPosition(c.y(), c.x());
    }
    // Shows the first and the last point and every inner one whose index passes the test. Fine
    // steps project every point once and keep the result; coarse ones project only what they show.
    template<typename Keep>
    void showThinned(MapLine *line, int step, Keep keep)
    {
        const int count = coordinates.size();
        if (count == 0)
            return;
        if (step <= 2)
            world();
        // Only a capacity to reserve: 1000 points at step 200 give 1000 / 200 + 2 = 7, while 6 are
        // shown (0, 200, 400, 600, 800 and 999).
        const int expected = std::min(count, count / std::max(1, step) + 2);
        QVector<QPointF> lonLat, proj;
        lonLat.reserve(expected);
        proj.reserve(expected);
        lonLat.append(coordinates.first());
        proj.append(worldAt(0));
        for (int i = 1; i <= count - 2; ++i) {
            if (keep(i)) {
                lonLat.append(coordinates.at(i));
                proj.append(worldAt(i));
            }
        }
        // The last point is added outside the loop so that the line keeps its end at every step. A
        // line of one point gets it twice, as first and as last.
        lonLat.append(coordinates.last());
        proj.append(worldAt(count - 1));
        line->setProjectedPath(lonLat, proj);
    }

    QColor color;
    QList<QPointer<MapMarker>> markers;
    // x is the longitude and y the latitude, the reverse of the argument order of worldPosition.
    QVector<QPointF> coordinates;
    // Matches the coordinates index by index. Equal sizes are the only sign that it is up to date,
    // so it must be cleared whenever the coordinates are replaced.
    QVector<QPointF> worldPoints;
};

MapLine::MapLine(const QString &color) : d(new MapLinePrivate)
{
    d->color = color.isEmpty() ? QColor(QStringLiteral("#3D8DFF")) : QColor(color);
    d->color.setAlpha(100);
    setPen(QPen(QBrush(d->color), 6, Qt::DotLine, Qt::RoundCap, Qt::RoundJoin));
    setZValue(30);
}

MapLine::~MapLine() = default;

// A plain swatch in the line's colour, made opaque because the stored colour is translucent.
QPixmap MapLine::pixmap() const
{
    QPixmap picture(30, 30);
    QColor c = d->color;
    c.setAlpha(255);
    picture.fill(c);
    return picture;
}

// Changes only the colour's opacity and the style; the width set by slotUpdateLineWidth stays.
void MapLine::select()
{
    QPen p = pen();
    QColor c = d->color;
    c.setAlpha(200);
    p.setColor(c);
    p.setStyle(Qt::SolidLine);
    setPen(p);
}

void MapLine::unselect()
{
    QPen p = pen();
    QColor c = d->color;
    c.setAlpha(100);
    p.setColor(c);
    p.setStyle(Qt::DotLine);
    setPen(p);
}

void MapLine::setMarkers(const QList<MapMarker *> &markers)
{
    d->markers.clear();
    for (MapMarker *m : markers)
        d->markers.append(m);
    slotUpdateMarkers();
}

// Skips markers that were deleted or taken off the map, so a path built from this list joins their
// neighbours directly.
QList<MapMarker *> MapLine::markers() const
{
    QList<MapMarker *> result;
    for (const QPointer<MapMarker> &m : d->markers) {
        if (m && m->mapView())
            result.append(m);
    }
    return result;
}

// Data of another type is logged and leaves the present line unchanged.
void MapLine::readWkb(const QByteArray &bytes)
{
    const MapKit::WkbLineString wkb = MapKit::readWkbLineString(bytes);
    if (wkb.type != 2) {
        ZAVLOG(ERROR, QStringLiteral("Cartolo"))
            << QStringLiteral("Couln't draw a line to the map. Incorrect WKB type. Got type '%1' instead of '2' (LineString).")
                   .arg(wkb.type);
        return;
    }
    d->coordinates = wkb.points;
    // Without this, a new line with as many points as the old one would be drawn at the old
    // positions.
    d->worldPoints.clear();
    // Until the first zoom change only every 200th point is shown.
    d->showThinned(this, 200, [](int i) { return i % 200 == 1; });
}

QVector<QPointF> MapLine::coordinates() const
{
    return d->coordinates;
}

void MapLine::slotUpdateMarkers()
{
    // A line read from WKB data has no markers; returning here keeps its path from being replaced
    // by an empty one.
    if (d->markers.isEmpty())
        return;
    QList<QGeoCoordinate> path;
    for (MapMarker *m : markers())
        path.append(m->coordinate());
    setPath(path);
}

// Picks the step for the zoom level; a line through markers has no stored coordinates and is left
// alone. At zoom 9 the step is 20, so 1000 points shrink to 51: 0, 20 and so on to 980, plus 999.
// From zoom 15 on every point is shown.
void MapLine::slotUpdateDetailLevel(int zoomLevel)
{
    if (d->coordinates.isEmpty())
        return;
    int step = 1;
    switch (zoomLevel) {
    case 3: case 4: step = 200; break;
    case 5: case 6: case 7: step = 100; break;
    case 8: step = 50; break;
    case 9: case 10: step = 20; break;
    case 11: step = 10; break;
    case 12: case 13: step = 3; break;
    case 14: step = 2; break;
    default: step = 1; break;
    }
    d->showThinned(this, step, [step](int i) { return i % step == 0; });
}

void MapLine::slotUpdateLineWidth(int zoomLevel)
{
    int width = 6;
    if (zoomLevel >= 3 && zoomLevel <= 12)
        width = 4;
    else if (zoomLevel == 13)
        width = 6;
    else if (zoomLevel == 14 || zoomLevel == 15)
        width = 8;
    else if (zoomLevel == 16)
        width = 11;
    else if (zoomLevel == 17)
        width = 15;
    else if (zoomLevel == 18)
        width = 22;
    else if (zoomLevel == 19)
        width = 30;
    // Starting from the current pen keeps the colour and style, so a selected line stays selected
    // in looks after a zoom.
    QPen p = pen();
    p.setWidth(width);
    setPen(p);
}
