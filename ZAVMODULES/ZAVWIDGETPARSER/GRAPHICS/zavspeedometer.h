#pragma once
// The speedometer of host screens ("Speedometer"): one value on a round 270-degree dial with three
// coloured zones (below the lower limit, between the limits, above the upper limit), minor and
// major ticks, the scale's end values and the value as text, and a needle that may take the
// colour of the value's zone. Display only: it returns no data and never asks for a display.
//
// The scale's ends are the minimum cut down and the maximum rounded up to a multiple of ten. A
// scale whose ends coincide draws dial, zones and texts with the needle at the start and no ticks.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>

#include <memory>

class ZAVSpeedometerPrivate;

class ZAVWIDGETPARSER_EXPORT ZAVSpeedometer : public QAbstractScrollArea, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QAbstractScrollArea)

    explicit ZAVSpeedometer(QWidget *parent = nullptr);
    ~ZAVSpeedometer() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    // Set the members without repainting.
    void setValues(double value, int minimum, int maximum);
    void setLimits(int lower, int upper);
    // "RYG": red, yellow, green from the lowest zone up; anything else green, yellow, red.
    void setColorOrder(const QString &order);

    double value() const;
    int minimum() const;
    int maximum() const;
    int lowerLimit() const;
    int upperLimit() const;
    QColor zoneColor(int zone) const;
    bool isFixedNeedleColor() const;
    bool isDisplayNoText() const;

    // The scale as drawn: its ends, the number of major intervals, the needle's turn in degrees
    // from the scale's start (clockwise) and the needle's colour.
    int lowerScaleEnd() const;
    int upperScaleEnd() const;
    int majorIntervals() const;
    double needleAngle() const;
    QColor needleColor() const;
    // Side of the dial's square and its centre in viewport coordinates.
    double dialSize() const;
    QPointF dialCenter() const;

    // The font, based on font, that fits text into rect: "Lucida Console" (or the default
    // monospace font; where that one's digits differ in width, a family whose digits share one)
    // at 90 %, 80 %, ... of the rectangle's height, the first whose text width fits. A rectangle
    // of negative height leaves font as it is.
    static QFont calcOptimalFontSize(const QString &text, const QRectF &rect, const QFont &font);
    // text elided at the right to the rectangle's width in font.
    static QString elideText(const QString &text, const QRectF &rect, const QFont &font);

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    void slotInvertBlinkProperty();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();

    const std::unique_ptr<ZAVSpeedometerPrivate> d;
};
