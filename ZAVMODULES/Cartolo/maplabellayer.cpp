/*
 * Keeps one label picture for the current view and draws it over the map. slotDownloadImage
 * records the box and size and restarts the timer, whose timeout runs slotStartDownload to build
 * the address and send the request; slotDownloadFinished then checks the answer, stores the
 * picture and emits signalNewImage. Until that happens the previous picture stays on screen, and
 * slotPan shifts it through the offset that paint reads. The pointer to the newest reply ties a
 * request to its answer.
 */
#include "maplabellayer.h"

#include "logmodule.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>

class MapLabelLayerPrivate
{
public:
    bool visible = true;
    QString urlTemplate;
    QImage image;
    // The picture in the format the painter blends directly, made once per picture instead of
    // converted line by line in every frame.
    QImage painted;
    // Shift of the picture since it arrived: slotPan adds to it and the next accepted picture sets
    // it back to 0.
    double offsetX = 0;
    double offsetY = 0;
    QNetworkAccessManager *network = nullptr;
    QTimer *timer = nullptr;
    QGeoRectangle box;
    double width = -1;
    double height = -1;
    // The newest request; answers to older ones are dropped.
    QPointer<QNetworkReply> newest;
};

MapLabelLayer::MapLabelLayer(QObject *parent) : QObject(parent), d(new MapLabelLayerPrivate)
{
    d->network = new QNetworkAccessManager(this);
    d->timer = new QTimer(this);
    d->timer->setSingleShot(true);
    d->timer->setInterval(10);
    connect(d->timer, &QTimer::timeout, this, &MapLabelLayer::slotStartDownload);
}

// A pending reply is disconnected before it is aborted, because abort() emits finished at once and
// would otherwise run slotDownloadFinished on an object that is being destroyed.
MapLabelLayer::~MapLabelLayer()
{
    if (d->newest) {
        d->newest->disconnect(this);
        d->newest->abort();
    }
}

void MapLabelLayer::setUrl(const QString &urlTemplate)
{
    d->urlTemplate = urlTemplate;
}

QString MapLabelLayer::urlFor(const QGeoRectangle &box, const QSizeF &size) const
{
    // The image server works on a sphere of this radius with these rounded constants; the values
    // must stay as they are or the labels no longer line up with its pictures.
    const double K = 0.017453292519944444;
    const double R = 6371000;
    const QGeoCoordinate sw = box.bottomLeft();
    const QGeoCoordinate ne = box.topRight();
    // Mercator projection: x is the longitude in radians times R, y is ln(tan(latitude / 2 + 45°))
    // times R. Longitude 90 gives about 10007543 and latitude 0 gives a y of practically 0.
    const double x1 = sw.longitude() * K * R;
    const double y1 = std::log(std::tan(sw.latitude() * K * 0.5 + 0.7853981633975)) * R;
    const double x2 = ne.longitude() * K * R;
    const double y2 = std::log(std::tan(ne.latitude() * K * 0.5 + 0.7853981633975)) * R;
    const QString values[] = {QString::number(size.width(), 'g', 6), QString::number(size.height(), 'g', 6),
                              QString::number(x1, 'f', 6), QString::number(y1, 'f', 6),
                              QString::number(x2, 'f', 6), QString::number(y2, 'f', 6)};
    QString url = d->urlTemplate;
    // Each arg() call fills the lowest-numbered marker still left, so the order of the array
    // decides which value goes where. A template must hold all six markers: without "%2" the
    // height would land in "%3" and every later value would move up too.
    for (const QString &value : values)
        url = url.arg(value);
    return url;
}

bool MapLabelLayer::isLabelVisible() const
{
    return d->visible;
}

QImage MapLabelLayer::image() const
{
    return d->image;
}

QPointF MapLabelLayer::offset() const
{
    return QPointF(d->offsetX, d->offsetY);
}

// Only the last box and size are kept. start() restarts a running timer, so three calls 5 ms apart
// lead to one request, 10 ms after the third.
void MapLabelLayer::slotDownloadImage(const QGeoRectangle &box, const QSizeF &size)
{
    d->box = box;
    d->width = size.width();
    d->height = size.height();
    d->timer->start(10);
}

// The picture moves against the pan values: a dx of 5 puts it 5 further left. Nothing is emitted
// here; the shift shows at the next paint.
void MapLabelLayer::slotPan(qreal dx, qreal dy)
{
    d->offsetX -= dx;
    d->offsetY -= dy;
}

void MapLabelLayer::slotSetVisible(bool visible)
{
    d->visible = visible;
    emit signalNewImage();
}

void MapLabelLayer::slotStartDownload()
{
    // Matters when the slot is called directly: a timeout still pending would request the same
    // view a second time.
    d->timer->stop();
    const QUrl url(urlFor(d->box, QSizeF(d->width, d->height)));
    const QString scheme = url.scheme().toLower();
    // Returning here leaves the newest reply and the shown picture as they are, so an earlier
    // request still under way can deliver.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        ZAVLOG(DEBUG, QStringLiteral("Cartolo")) << QStringLiteral("Labels are fetched over http or https only; not from %1").arg(url.toDisplayString());
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = d->network->get(request);
    // An older reply is not aborted; it runs to its end and slotDownloadFinished drops it because
    // it no longer matches.
    d->newest = reply;
    connect(reply, &QNetworkReply::finished, this, &MapLabelLayer::slotDownloadFinished);
    // A body beyond the bound is not read into memory.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        // The total is -1 while the server has not announced a length, so the received bytes are
        // tested as well.
        if (received > MaximumImageBytes || total > MaximumImageBytes) {
            // Must be set before abort(), which emits finished at once; slotDownloadFinished reads
            // the property to tell this case from other failures.
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
}

// Works on sender(), so a direct call without a reply behind it does nothing. Every rejected
// answer returns before the picture and offset are touched, which keeps the old labels on the map.
void MapLabelLayer::slotDownloadFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // The reply is still emitting its signal here, so it may only be deleted later, from the event
    // loop.
    reply->deleteLater();
    if (reply != d->newest) {
        ZAVLOG(DEBUG, QStringLiteral("Cartolo")) << "Label picture of an older view dropped";
        return;
    }
    d->newest = nullptr;
    // Without an HTTP answer, as after a failed connection, the attribute is missing and converts
    // to 0, which the range test below rejects too.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->property("tooLarge").toBool()) {
        ZAVLOG(DEBUG, QStringLiteral("Cartolo")) << QStringLiteral("Label picture dropped: larger than %1 bytes").arg(MaximumImageBytes);
        return;
    }
    if (status < 200 || status > 299) {
        ZAVLOG(DEBUG, QStringLiteral("Cartolo")) << QStringLiteral("Label picture dropped: HTTP status %1 (%2)").arg(status).arg(reply->errorString());
        return;
    }
    QImage image;
    if (!image.loadFromData(reply->readAll(), "PNG") || image.isNull() || image.width() <= 0 || image.height() <= 0) {
        ZAVLOG(DEBUG, QStringLiteral("Cartolo")) << "Label picture dropped: no PNG picture";
        return;
    }
    d->image = image;
    d->painted = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                         : image.convertToFormat(QImage::Format_RGB32);
    // The new picture was rendered for the requested box, so it starts without a shift.
    d->offsetX = 0;
    d->offsetY = 0;
    emit signalNewImage();
}

void MapLabelLayer::paint(QPainter *painter)
{
    if (d->visible && !d->painted.isNull())
        painter->drawImage(QPointF(d->offsetX, d->offsetY), d->painted);
}
