#pragma once
// Label pictures that an image server renders for exactly the visible area of the map. A change
// of view starts a 10 ms timer, so a burst of changes asks once; while the map is dragged the old
// picture moves with it. Only the answer to the newest request is taken, only from http or https
// addresses, only with a 2xx status and a body of at most MaximumImageBytes.

#include "geomapoverlay.h"

#include <QGeoRectangle>
#include <QObject>
#include <QSizeF>

#include <memory>

class QNetworkReply;
class MapLabelLayerPrivate;

class MapLabelLayer : public QObject, public GeoMapOverlay
{
    Q_OBJECT
public:
    static constexpr qint64 MaximumImageBytes = 32 * 1024 * 1024;

    explicit MapLabelLayer(QObject *parent = nullptr);
    ~MapLabelLayer() override;

    // "%1" to "%6" receive width, height, west, south, east and north.
    void setUrl(const QString &urlTemplate);
    // The address the template gives for a box and a size.
    QString urlFor(const QGeoRectangle &box, const QSizeF &size) const;

    bool isLabelVisible() const;
    QImage image() const;
    QPointF offset() const;

    void paint(QPainter *painter) override;

signals:
    void signalNewImage();

public slots:
    void slotDownloadImage(const QGeoRectangle &box, const QSizeF &size);
    void slotPan(qreal dx, qreal dy);
    void slotSetVisible(bool visible);
    void slotDownloadFinished();
    void slotStartDownload();

private:
    const std::unique_ptr<MapLabelLayerPrivate> d;
};
