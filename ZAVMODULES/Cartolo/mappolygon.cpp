/*
 * Draws a filled area whose outline comes either from WKB points or from markers, both handed to
 * setPath. Marker outlines can be rebuilt: setMarkers keeps guarded pointers and slotUpdate reads
 * their coordinates anew.
 */
#include "mappolygon.h"

#include "logmodule.h"
#include "mapmarker.h"
#include "wkblinestring.h"

#include <QPointer>

class MapPolygonPrivate
{
public:
    QColor color;
    QList<QPointer<MapMarker>> markers;
};

MapPolygon::MapPolygon() : d(new MapPolygonPrivate)
{
    setColor(QStringLiteral("#3D8DFF"));
}

MapPolygon::~MapPolygon() = default;

// An empty string keeps the present colours. The outline is drawn denser (alpha 170) than the fill
// (alpha 70), and the fill is what pixmap() shows.
void MapPolygon::setColor(const QString &color)
{
    if (color.isEmpty())
        return;
    QColor outline(color);
    outline.setAlpha(170);
    setPen(QPen(QBrush(outline), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QColor fill(color);
    fill.setAlpha(70);
    setBrush(QBrush(fill));
    d->color = fill;
}

QPixmap MapPolygon::pixmap() const
{
    QPixmap picture(30, 30);
    picture.fill(d->color);
    return picture;
}

void MapPolygon::readWkb(const QByteArray &bytes)
{
    const MapKit::WkbLineString wkb = MapKit::readWkbLineString(bytes);
    if (wkb.type != 2) {
        ZAVLOG(ERROR, QStringLiteral("Cartolo"))
            << QStringLiteral("Couln't draw a polygon to the map. Incorrect WKB type. Got type '%1' instead of '2' (LineString).")
                   .arg(wkb.type);
        return;
    }
    if (wkb.announced <= 2) {
        ZAVLOG(ERROR, QStringLiteral("Cartolo"))
            << QStringLiteral("Couln't draw a polygon to the map. You need at least 3 coordinate points to draw a polygon.");
        return;
    }
    QList<QGeoCoordinate> outline;
    outline.reserve(wkb.points.size());
    // The points hold longitude in x and latitude in y, while QGeoCoordinate takes the latitude
    // first.
    for (const QPointF &p : wkb.points)
        outline.append(QGeoCoordinate(p.y(), p.x()));
    setPath(outline);
}

// With fewer than 3 markers the earlier markers and outline remain.
void MapPolygon::setMarkers(const QList<MapMarker *> &markers)
{
    if (markers.size() < 3) {
        ZAVLOG(ERROR, QStringLiteral("Cartolo"))
            << QStringLiteral("Couln't draw a polygon to the map. You need at least 3 markers to draw a polygon.");
        return;
    }
    d->markers.clear();
    for (MapMarker *m : markers)
        d->markers.append(m);
    slotUpdate();
}

void MapPolygon::slotUpdate()
{
    // True for a polygon read from WKB data, whose outline would otherwise be wiped.
    if (d->markers.isEmpty())
        return;
    QList<QGeoCoordinate> outline;
    for (const QPointer<MapMarker> &m : qAsConst(d->markers)) {
        // Deleted markers and those off the map are left out: 5 markers with one deleted give an
        // outline of 4 corners.
        if (m && m->mapView())
            outline.append(m->coordinate());
    }
    setPath(outline);
}
