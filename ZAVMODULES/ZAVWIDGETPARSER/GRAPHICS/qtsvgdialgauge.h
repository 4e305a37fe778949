#pragma once
// A dial gauge drawn from a skin of four SVG pictures (background, needle shadow, needle,
// overlay) whose needle turns with the value between a start and an end angle. Skins are the
// resource folders ":/svgdialgauge/<skin>/"; all pictures of a skin share one canvas, and the
// needle picture shows the needle at rotation 0 (pointing up) around the needle origin.
//
// The gauge is centred in the widget and scaled keeping its aspect ratio. Background, shadow and
// overlay are kept as pixmaps rendered again only on a size change; the needle is rendered at
// every paint. With minimum equal to maximum the needle stands at the start angle.

#include "zavwidgetparser_export.h"

#include <QWidget>

#include <memory>

class QSvgRenderer;
class QtSvgPixmapCache;
class QtSvgDialGaugePrivate;

class ZAVWIDGETPARSER_EXPORT QtSvgDialGauge : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString skin READ skin WRITE setSkin)
    Q_PROPERTY(int minimum READ minimumInt WRITE setMinimumInt)
    Q_PROPERTY(int maximum READ maximumInt WRITE setMaximumInt)
    Q_PROPERTY(qreal startAngle READ startAngle WRITE setStartAngle)
    Q_PROPERTY(qreal endAngle READ endAngle WRITE setEndAngle)

public:
    explicit QtSvgDialGauge(QWidget *parent = nullptr);
    ~QtSvgDialGauge() override;

    void setMinimum(qreal minimum);
    void setMaximum(qreal maximum);
    void setStartAngle(qreal angle);
    void setEndAngle(qreal angle);
    // Each clamped to 0..1: the pivot as fractions of the needle picture's width and height.
    void setNeedleOrigin(qreal x, qreal y);
    void setShowOverlay(bool show);
    void setSkin(const QString &skin);

    qreal value() const;
    qreal minimum() const;
    qreal maximum() const;
    qreal startAngle() const;
    qreal endAngle() const;
    qreal needleOriginX() const;
    qreal needleOriginY() const;
    bool showOverlay() const;
    QString skin() const;
    // The needle's rotation in degrees (clockwise) for the current value.
    qreal needleAngle() const;

    QtSvgPixmapCache *background() const;
    QtSvgPixmapCache *needleShadow() const;
    QSvgRenderer *needle() const;
    QtSvgPixmapCache *overlay() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setValue(qreal value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int minimumInt() const;
    int maximumInt() const;
    void setMinimumInt(int minimum);
    void setMaximumInt(int maximum);
    QRectF scaledRect(const QSize &pictureSize) const;

    const std::unique_ptr<QtSvgDialGaugePrivate> d;
};
