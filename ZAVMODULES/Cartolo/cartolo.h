#pragma once
// The map element "Cartolo:Cartolo" of host screens: a tool bar over a graphics view that shows
// the map item with the info bar, the scale bar and the attribution. Markers and lines come from
// the child elements "Cartolo:MapMarker" and "Cartolo:MapLine". The map returns no data to the
// host; other screen elements follow it through its signals and drive it through its slots.

#include "mapobjectinterface.h"
#include "zavobject.h"

#include <QGeoCoordinate>
#include <QWidget>

#include <memory>

class MapItem;
class MapInfoBar;
class MapLabelLayer;
class MapLine;
class MapMarker;
class MapPolygon;
class MapScale;
class MapWhiteLayer;
class QGraphicsView;
class QSlider;
class QToolButton;
class CartoloPrivate;

class Cartolo : public QWidget, public ZAVObject
{
    Q_OBJECT
    // Read by screen tools that only see the element as a QObject.
    Q_PROPERTY(int markerCount READ markerCount)
    Q_PROPERTY(int opacity READ opacity)
public:
    ZAVOBJECT_USE_WIDGET_NAMES(QWidget)

    explicit Cartolo(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Cartolo() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings, QString name,
                          QObject *object) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;

    MapMarker *addMarker(const QGeoCoordinate &coordinate, const QString &name, int type, const QString &text,
                         const QString &layer);
    MapPolygon *addPolygon(const QString &name, const QString &color, const QByteArray &wkb, const QString &text,
                           const QString &layer);
    MapLine *addLineFromMarkers(const QString &name, const QString &color, const QString &markers, bool selected,
                                const QString &text, const QString &layer);
    MapLine *addLine(const QString &name, const QString &color, const QByteArray &wkb, bool selected,
                     const QString &text, const QString &layer);

    // The parts, for the screen's tests and tools.
    MapItem *mapItem() const;
    QGraphicsView *view() const;
    MapInfoBar *infoBar() const;
    MapScale *scaleBar() const;
    MapWhiteLayer *whiteLayer() const;
    MapLabelLayer *labelLayer() const;
    QSlider *opacitySlider() const;
    // "zoomIn", "zoomOut", "zoomSelection", "lines", "labels", "pencil", "eraser", "pin".
    QToolButton *toolButton(const QString &name) const;
    QString attributionText() const;
    QPointF attributionPosition() const;
    QString currentLayer() const;
    int markerCount() const;
    int opacity() const;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();
    void signalMarkerMoved(qreal latitude, qreal longitude);
    void signalMarkerMovedLat(qreal latitude);
    void signalMarkerMovedLon(qreal longitude);
    void signalItemClicked(const QString &name, bool clicked);
    void signalFoundCoordinateLat(double latitude);
    void signalFoundCoordinateLon(double longitude);

public slots:
    void slotEmitFoundCoordinate(const QGeoCoordinate &coordinate);
    void slotUpdateScale();
    void update();
    void slotClearObjects(MapObjectInterface::ObjectType type);
    void slotClearObjects();
    void slotSetVisibleMarkersLines(bool visible);
    void slotSelectionItem(const QString &names, bool selected);
    void slotSetLayer(const QString &layer, bool on);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMapAttributes(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &sessionId);
    const std::unique_ptr<CartoloPrivate> d;
};
