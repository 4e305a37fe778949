/*
 * Maps a value to a needle angle and paints four stacked pictures: background, shadow, needle and
 * overlay. The setters keep the value inside the range and mostly ask for a repaint, while setSkin
 * loads all the pictures from one folder. paintEvent computes the angle anew each time and works
 * with nested painter states: the centring shift holds for the whole picture, the pivot shift for
 * needle and shadow, and the shadow's offset for the shadow alone.
 */
#include "qtsvgdialgauge.h"

#include "qtsvgpixmapcache.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

class QtSvgDialGaugePrivate
{
public:
    QtSvgPixmapCache *background = nullptr;
    QtSvgPixmapCache *needleShadow = nullptr;
    QSvgRenderer *needle = nullptr;
    QtSvgPixmapCache *overlay = nullptr;
    qreal minimum = 0.0;
    qreal maximum = 100.0;
    qreal value = 0.0;
    qreal startAngle = 0.0;
    qreal endAngle = 100.0;
    qreal originX = 0.5;
    qreal originY = 0.5;
    bool showOverlay = true;
    QString skin;
};

QtSvgDialGauge::QtSvgDialGauge(QWidget *parent) : QWidget(parent), d(new QtSvgDialGaugePrivate)
{
    // The private class deletes none of these pointers; each object gets the gauge as its parent.
    d->background = new QtSvgPixmapCache(this);
    d->needleShadow = new QtSvgPixmapCache(this);
    d->needle = new QSvgRenderer(this);
    d->overlay = new QtSvgPixmapCache(this);
    // With this policy the size hint is an upper limit, so layouts shrink the gauge but do not
    // stretch it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

QtSvgDialGauge::~QtSvgDialGauge() = default;

void QtSvgDialGauge::setValue(qreal value)
{
    // The range should be set before the value: with the default maximum of 100 a value of 150 is
    // stored as 100, and raising the maximum later does not bring it back.
    d->value = value < d->minimum ? d->minimum : value > d->maximum ? d->maximum : value;
    update();
}

void QtSvgDialGauge::setMinimum(qreal minimum)
{
    d->minimum = minimum;
    // A value below the new minimum is moved up to it, so the needle does not leave the scale.
    if (minimum > d->value)
        d->value = minimum;
    update();
}

void QtSvgDialGauge::setMaximum(qreal maximum)
{
    d->maximum = maximum;
    if (maximum < d->value)
        d->value = maximum;
    update();
}

void QtSvgDialGauge::setStartAngle(qreal angle)
{
    d->startAngle = angle;
}

void QtSvgDialGauge::setEndAngle(qreal angle)
{
    d->endAngle = angle;
}

void QtSvgDialGauge::setNeedleOrigin(qreal x, qreal y)
{
    d->originX = std::clamp<qreal>(x, 0.0, 1.0);
    d->originY = std::clamp<qreal>(y, 0.0, 1.0);
}

void QtSvgDialGauge::setShowOverlay(bool show)
{
    d->showOverlay = show;
    update();
}

void QtSvgDialGauge::setSkin(const QString &skin)
{
    d->skin = skin;
    // All four file names are fixed, so a skin differs only in its folder.
    const QString prefix = QStringLiteral(":/svgdialgauge/") + skin + QLatin1Char('/');
    d->background->load(prefix + QStringLiteral("background.svg"));
    d->needleShadow->load(prefix + QStringLiteral("needle_shadow.svg"));
    d->needle->load(prefix + QStringLiteral("needle.svg"));
    d->overlay->load(prefix + QStringLiteral("overlay.svg"));
    updateGeometry();
    update();
}

qreal QtSvgDialGauge::value() const
{
    return d->value;
}

qreal QtSvgDialGauge::minimum() const
{
    return d->minimum;
}

qreal QtSvgDialGauge::maximum() const
{
    return d->maximum;
}

qreal QtSvgDialGauge::startAngle() const
{
    return d->startAngle;
}

qreal QtSvgDialGauge::endAngle() const
{
    return d->endAngle;
}

qreal QtSvgDialGauge::needleOriginX() const
{
    return d->originX;
}

qreal QtSvgDialGauge::needleOriginY() const
{
    return d->originY;
}

bool QtSvgDialGauge::showOverlay() const
{
    return d->showOverlay;
}

QString QtSvgDialGauge::skin() const
{
    return d->skin;
}

qreal QtSvgDialGauge::needleAngle() const
{
    // A scale without extent keeps the needle at its start.
    if (d->maximum == d->minimum)
        return d->startAngle;
    // Linear interpolation: with a range of 0 to 100 and angles of 30 to 330, the value 25 gives
    // 30 + 300 * 25 / 100 = 105 degrees.
    return d->startAngle + (d->endAngle - d->startAngle) * (d->value - d->minimum) / (d->maximum - d->minimum);
}

QtSvgPixmapCache *QtSvgDialGauge::background() const
{
    return d->background;
}

QtSvgPixmapCache *QtSvgDialGauge::needleShadow() const
{
    return d->needleShadow;
}

QSvgRenderer *QtSvgDialGauge::needle() const
{
    return d->needle;
}

QtSvgPixmapCache *QtSvgDialGauge::overlay() const
{
    return d->overlay;
}

QSize QtSvgDialGauge::sizeHint() const
{
    return QSize(400, 400);
}

QSize QtSvgDialGauge::minimumSizeHint() const
{
    return QSize(100, 100);
}

int QtSvgDialGauge::minimumInt() const
{
    // The fraction is cut off, so a maximum of 99.9 reads as 99 through the integer property.
    return static_cast<int>(d->minimum);
}

int QtSvgDialGauge::maximumInt() const
{
    return static_cast<int>(d->maximum);
}

void QtSvgDialGauge::setMinimumInt(int minimum)
{
    setMinimum(minimum);
}

void QtSvgDialGauge::setMaximumInt(int maximum)
{
    setMaximum(maximum);
}

QRectF QtSvgDialGauge::scaledRect(const QSize &pictureSize) const
{
    // A picture of 200 x 100 in a widget of 400 x 400 becomes 400 x 200 at the origin; centring is
    // left to the painter.
    return QRectF(QPointF(0, 0), QSizeF(pictureSize).scaled(QSizeF(size()), Qt::KeepAspectRatio));
}

void QtSvgDialGauge::paintEvent(QPaintEvent *)
{
    const qreal angle = needleAngle();
    QPainter painter(this);

    const QRectF backgroundRect = scaledRect(d->background->defaultSize());
    // Moves the origin to the centred picture's top left corner. This shift stays in force for
    // everything below, including the overlay.
    painter.translate((width() - backgroundRect.width()) / 2, (height() - backgroundRect.height()) / 2);
    painter.save();

    d->background->draw(&painter, backgroundRect);

    const QSizeF needleSize = scaledRect(d->needle->defaultSize()).size();
    const qreal nw = needleSize.width();
    const qreal nh = needleSize.height();
    // Puts the origin on the pivot, because the painter rotates around its origin. A 400 x 400
    // needle with origin 0.5, 0.5 shifts by 200, 200 and is drawn from -200, -200.
    painter.translate(nw * d->originX, nh * d->originY);
    const QRectF needleRect(static_cast<int>(-nw * d->originX), static_cast<int>(-nh * d->originY), nw, nh);

    painter.save();
    // Shifted before rotating, so the shadow falls to the lower right at every needle angle
    // instead of turning with the needle.
    painter.translate(2, 4);
    painter.rotate(angle);
    d->needleShadow->draw(&painter, needleRect);
    painter.restore();

    painter.rotate(angle);
    if (d->needle->isValid())
        d->needle->render(&painter, needleRect);
    // Drops pivot shift and rotation, so the overlay lies upright on the background.
    painter.restore();

    if (d->showOverlay)
        d->overlay->draw(&painter, scaledRect(d->overlay->defaultSize()));
}
