/*
 * Paints one value on a round dial and holds the settings which that painting reads. XML
 * attributes and setters fill the shared private object, while its sizes come from the constructor
 * and resizeEvent(); paintEvent() reads both and changes neither. The scale arithmetic sits in
 * small const methods that the painting calls too, so a caller gets the same ends, intervals and
 * needle angle as are drawn. The dial is measured in fractions of the side of the largest square
 * inside the margins, around an origin moved to its centre.
 */
#include "zavspeedometer.h"

#include "zavxml.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleOption>
#include <QXmlAttributes>

#include <algorithm>
#include <cmath>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// Developer traces of the font fitting; off unless switched on by the logging rules.
Q_LOGGING_CATEGORY(lcSpeedometerFont, "zav.widgets.speedometer.font", QtWarningMsg)

namespace {

const int kMargin = 10;

// Cuts towards zero on either side of it, 4.9 to 4 and -4.9 to -4, so boxes laid around the dial's
// centre do not lean to one side.
int truncated(double v)
{
    return static_cast<int>(v);
}

// True when the digits 0 to 9 take one width in font, so that a changing value keeps its place.
bool digitsShareOneWidth(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char('0'));
    // qFuzzyCompare() compares relative to the size of its operands and is of no use against zero,
    // so a font without a width for '0' is turned down first.
    if (width <= 0)
        return false;
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), width))
            return false;
    }
    return true;
}

// The family the scale's figures take where "Lucida Console" (or what the machine gives for it
// and the monospace hint) has digits of different widths: the desktop's fixed font, then the
// other fixed-pitch families, then any family with digits of one width. Empty when the machine
// has none. Looked for once: the installed fonts do not change while the program runs.
QString figureFamily()
{
    static const QString family = [] {
        QStringList candidates{QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
        const QFontDatabase database;
        const QStringList families = database.families();
        for (const QString &name : families) {
            if (database.isFixedPitch(name))
                candidates << name;
        }
        candidates << families;
        for (const QString &name : qAsConst(candidates)) {
            QFont probe(name);
            probe.setStyleHint(QFont::Monospace);
            probe.setPixelSize(40);
            if (digitsShareOneWidth(probe))
                return name;
        }
        return QString();
    }();
    return family;
}

} // namespace

class ZAVSpeedometerPrivate
{
public:
    int widgetWidth = 0;
    int widgetHeight = 0;
    int drawingWidth = 0;
    int drawingHeight = 0;
    int minimum = 0;
    int maximum = 100;
    int lowerLimit = 50;
    int upperLimit = 80;
    double value = 0.0;
    bool fixedNeedleColor = true;
    bool zonesOutward = true;
    bool noText = false;
    bool drawBackground = false;
    bool drawOuterRing = true;
    bool highlightedText = false;
    // Indexed from the lowest zone up. Default-constructed colours are invalid, so the constructor
    // has to fill the array through setColorOrder().
    QColor zone[3];

    int lowerEnd() const { return minimum / 10 * 10; }
    // A multiple of ten stays as it is, 80 giving 80, while 83 gives 80 + 10 = 90. Together with
    // lowerEnd(), which turns 37 into 30, this makes range() a multiple of ten.
    int upperEnd() const { return maximum % 10 == 0 ? maximum : maximum / 10 * 10 + 10; }
    int range() const { return upperEnd() - lowerEnd(); }
    // Degrees per unit; a scale without extent has none.
    double degreesPerUnit() const { return range() != 0 ? 270.0 / range() : 0.0; }
    double side() const { return std::min(drawingWidth, drawingHeight); }
};

ZAVSpeedometer::ZAVSpeedometer(QWidget *parent) : QAbstractScrollArea(parent), d(new ZAVSpeedometerPrivate)
{
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    // Set here, not while painting: a frame change schedules another paint.
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    d->widgetWidth = width();
    d->widgetHeight = height();
    d->drawingWidth = d->widgetWidth - 2 * kMargin;
    d->drawingHeight = d->widgetHeight - 2 * kMargin;
    setColorOrder(QString());
}

ZAVSpeedometer::~ZAVSpeedometer() = default;

void ZAVSpeedometer::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                        ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);

    ZAVXml::getAttribute(QStringLiteral("MinLimit"), attributes, d->lowerLimit);
    ZAVXml::getAttribute(QStringLiteral("MaxLimit"), attributes, d->upperLimit);
    ZAVXml::getAttribute(QStringLiteral("MinValue"), attributes, d->minimum);
    ZAVXml::getAttribute(QStringLiteral("MaxValue"), attributes, d->maximum);
    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("Value"), attributes, text))
        d->value = text.toDouble();
    text.clear();
    if (ZAVXml::getAttribute(QStringLiteral("ColorOrder"), attributes, text))
        setColorOrder(text);
    ZAVXml::getAttribute(QStringLiteral("FixedNeedleColor"), attributes, d->fixedNeedleColor);
    ZAVXml::getAttribute(QStringLiteral("ColorCaptionOutward"), attributes, d->zonesOutward);
    ZAVXml::getAttribute(QStringLiteral("DisplayNoText"), attributes, d->noText);
    ZAVXml::getAttribute(QStringLiteral("DrawBackground"), attributes, d->drawBackground);
    ZAVXml::getAttribute(QStringLiteral("DrawOuterRing"), attributes, d->drawOuterRing);
    ZAVXml::getAttribute(QStringLiteral("HighlightedText"), attributes, d->highlightedText);
    viewport()->update();
}

void ZAVSpeedometer::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &)
{
}

bool ZAVSpeedometer::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVSpeedometer::finishElement(const QString &, ObjectSettings *, const QString &)
{
}

void ZAVSpeedometer::setValues(double value, int minimum, int maximum)
{
    d->value = value;
    d->minimum = minimum;
    d->maximum = maximum;
}

void ZAVSpeedometer::setLimits(int lower, int upper)
{
    d->lowerLimit = lower;
    d->upperLimit = upper;
}

void ZAVSpeedometer::setColorOrder(const QString &order)
{
    const QColor red(QStringLiteral("#DB0024"));
    const QColor yellow(QStringLiteral("#FFD800"));
    const QColor green(QStringLiteral("#12C605"));
    if (order == QLatin1String("RYG")) {
        d->zone[0] = red;
        d->zone[1] = yellow;
        d->zone[2] = green;
    } else {
        d->zone[0] = green;
        d->zone[1] = yellow;
        d->zone[2] = red;
    }
}

double ZAVSpeedometer::value() const
{
    return d->value;
}

int ZAVSpeedometer::minimum() const
{
    return d->minimum;
}

int ZAVSpeedometer::maximum() const
{
    return d->maximum;
}

int ZAVSpeedometer::lowerLimit() const
{
    return d->lowerLimit;
}

int ZAVSpeedometer::upperLimit() const
{
    return d->upperLimit;
}

QColor ZAVSpeedometer::zoneColor(int zone) const
{
    return zone >= 0 && zone < 3 ? d->zone[zone] : QColor();
}

bool ZAVSpeedometer::isFixedNeedleColor() const
{
    return d->fixedNeedleColor;
}

bool ZAVSpeedometer::isDisplayNoText() const
{
    return d->noText;
}

int ZAVSpeedometer::lowerScaleEnd() const
{
    return d->lowerEnd();
}

int ZAVSpeedometer::upperScaleEnd() const
{
    return d->upperEnd();
}

// Divides by ten until at most ten are left, then rounds up if the last division had a remainder.
// A range of 100 gives 10; 250 becomes 25, then 2 with remainder 5, so 3. The rounding comes after
// the loop, so 11 is possible: 1010 becomes 101, then 10 with remainder 1. A range of zero or less
// gives 0, and paintEvent() then leaves out the ticks.
int ZAVSpeedometer::majorIntervals() const
{
    int n = d->range();
    if (n <= 10)
        return std::max(n, 0);
    int remainder = 0;
    while (n > 10) {
        remainder = n % 10;
        n /= 10;
    }
    if (remainder > 0)
        ++n;
    return n;
}

// On a scale from 0 to 100 a unit is 2.7 degrees, so a value of 50 turns the needle by 135. The
// cap of 270 works on the upper side only; a value under the lower end gives a negative angle.
double ZAVSpeedometer::needleAngle() const
{
    return std::min((d->value - d->lowerEnd()) * d->degreesPerUnit(), 270.0);
}

// A value equal to a limit belongs to the zone above it: with limits 50 and 80, a value of 50
// takes zone[1] and 80 takes zone[2].
QColor ZAVSpeedometer::needleColor() const
{
    if (d->fixedNeedleColor)
        return QColor(Qt::darkGray);
    if (d->value < d->lowerLimit)
        return d->zone[0];
    if (d->value < d->upperLimit)
        return d->zone[1];
    return d->zone[2];
}

double ZAVSpeedometer::dialSize() const
{
    return d->side();
}

// Halves are cut to whole pixels before half the real side is added back. A widget of 201 by 201
// has a side of 181, which gives 100 - 90 + 90.5 = 100.5. paintEvent() repeats this formula for
// its origin, so change both together.
QPointF ZAVSpeedometer::dialCenter() const
{
    const double s = d->side();
    const int is = truncated(s);
    return QPointF(d->widgetWidth / 2 - is / 2 + 0.5 * s, d->widgetHeight / 2 - is / 2 + 0.5 * s);
}

QFont ZAVSpeedometer::calcOptimalFontSize(const QString &text, const QRectF &rect, const QFont &font)
{
    if (rect.height() < 0)
        return font;
    qCDebug(lcSpeedometerFont) << "calcOptimalFontSize()";
    const QString trimmed = text.trimmed();
    QFont fitted = font;
    fitted.setFamily(QStringLiteral("Lucida Console"));
    fitted.setStyleHint(QFont::Monospace);
    if (!digitsShareOneWidth(fitted)) {
        const QString family = figureFamily();
        if (!family.isEmpty())
            fitted.setFamily(family);
    }
    // Counting in whole steps keeps rounding errors from adding up. A height of 50 is tried at 45,
    // 40, 35 pixels and so on. If nothing fits, the last size tried is returned, and paintEvent()
    // relies on elideText() to shorten the text.
    for (int step = 9; step > 0; --step) {
        const double i = step / 10.0;
        const int pixelSize = truncated(rect.height() * i);
        qCDebug(lcSpeedometerFont) << "pixelSize=height()*i: " << rect.height() * i << rect.height() << i;
        // A pixel size must be positive. A height of 0 ends the search at once, with the new
        // family but the size the font came with.
        if (pixelSize <= 0)
            break;
        fitted.setPixelSize(pixelSize);
        if (QFontMetricsF(fitted).horizontalAdvance(trimmed) <= rect.width())
            break;
    }
    return fitted;
}

QString ZAVSpeedometer::elideText(const QString &text, const QRectF &rect, const QFont &font)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, truncated(rect.width()));
}

void ZAVSpeedometer::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

// Paints from back to front: background, ring, glass, zones, ticks, texts, hub, needle, cap;
// moving a block changes what covers what. A block that shifts or turns the painter saves and
// restores it, as the transformations would otherwise add up in the next one.
void ZAVSpeedometer::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPen textPen(option.palette.color(QPalette::WindowText));
    QPen highlightPen(option.palette.color(QPalette::HighlightedText));
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(textPen);
    painter.save();

    const double s = d->side();
    const int is = truncated(s);
    painter.translate(d->widgetWidth / 2 - is / 2 + 0.5 * s, d->widgetHeight / 2 - is / 2 + 0.5 * s);

    const int lowerEnd = d->lowerEnd();
    const int upperEnd = d->upperEnd();
    const double perUnit = d->degreesPerUnit();
    // The surround reaches m / 2 beyond the dial's radius. With s = 200, m is 30 and shift is -100
    // - 15 = -115, the corner of a square of side 230 around the centre.
    const int m = truncated(0.15 * s);
    const double shift = -0.5 * s - m / 2;

    if (d->drawBackground) {
        painter.save();
        painter.translate(shift, shift);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(Qt::lightGray));
        const int side = truncated(s + m - 10);
        painter.drawEllipse(QRect(5, 5, side, side));
        painter.restore();
    }
    if (d->drawOuterRing) {
        painter.save();
        painter.translate(shift, shift);
        highlightPen.setWidth(3);
        painter.setPen(highlightPen);
        const int side = truncated(s + m);
        painter.drawEllipse(QRect(0, 0, side, side));
        painter.restore();
    }
    {
        painter.save();
        painter.translate(shift, shift);
        const double r = 0.5 * s + m / 2;
        QRadialGradient glass(QPointF(r, r), r, QPointF(r, r));
        glass.setColorAt(0.0, QColor(255, 255, 255, 191));
        glass.setColorAt(0.2, QColor(255, 255, 200, 120));
        glass.setColorAt(0.9, QColor(150, 150, 200, 63));
        glass.setColorAt(0.95, QColor(0, 0, 0, 127));
        glass.setColorAt(1.0, QColor(0, 0, 0, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glass);
        const int side = truncated(s + m);
        painter.drawEllipse(QRect(0, 0, side, side));
        painter.restore();
    }

    // Zones, clockwise from the scale's start at 225 degrees.
    {
        const double a = (d->lowerLimit - lowerEnd) * perUnit;
        const double b = (d->upperLimit - d->lowerLimit) * perUnit;
        // The third span takes what is left, so the three add up to 270. A scale from 0 to 100
        // with limits 50 and 80 gives a = 135, b = 81, c = 54, starting at 225, 90 and 9 degrees.
        // Without extent, a and b are 0 and the third zone fills the arc.
        const double c = 270.0 - a - b;
        const double outerSide = d->zonesOutward ? s : 0.4 * s;
        const double innerSide = d->zonesOutward ? 0.8 * s : 0.2 * s;
        const QRectF outer(-outerSide / 2, -outerSide / 2, outerSide, outerSide);
        const QRectF inner(-innerSide / 2, -innerSide / 2, innerSide, innerSide);
        const double starts[3] = {225.0, 225.0 - a, 225.0 - a - b};
        const double spans[3] = {a, b, c};
        painter.save();
        painter.setPen(Qt::transparent);
        for (int i = 0; i < 3; ++i) {
            QPainterPath path;
            path.arcMoveTo(outer, starts[i]);
            // Qt counts arc angles anticlockwise, so the outer edge needs a negative span to run
            // clockwise. The inner edge then runs back with the opposite span, and closing the
            // path makes a ring segment.
            path.arcTo(outer, starts[i], -spans[i]);
            path.arcTo(inner, starts[i] - spans[i], spans[i]);
            path.closeSubpath();
            painter.fillPath(path, d->zone[i].lighter(120));
        }
        painter.restore();
    }

    // Ticks; a scale without extent has none.
    const int n = majorIntervals();
    if (n > 0) {
        painter.save();
        painter.setPen(textPen);
        // Painter rotation runs clockwise from the right, so 135 is the same point at the lower
        // left as the 225 degrees of the arcs.
        painter.rotate(135);
        const QLineF minor(truncated(0.5 * s - 3), 0, truncated(0.5 * s), 0);
        painter.drawLine(minor);
        // n intervals need n + 1 lines, hence the one drawn before each loop. With n = 10 there
        // are 50 turns of 5.4 degrees here and 10 of 27 below, so every fifth minor tick lies
        // under a major one.
        for (int i = 0; i < 5 * n; ++i) {
            painter.rotate(270.0 / (5 * n));
            painter.drawLine(minor);
        }
        painter.restore();
        painter.save();
        painter.setPen(textPen);
        painter.rotate(135);
        const QLineF major(truncated(0.5 * s - 5), 0, truncated(0.5 * s), 0);
        painter.drawLine(major);
        for (int i = 0; i < n; ++i) {
            painter.rotate(270.0 / n);
            painter.drawLine(major);
        }
        painter.restore();
    }

    if (!d->noText) {
        const int hw = d->drawingWidth / 2;
        const QRectF upperRect(0.125 * s, 0.275 * s, hw - 0.4 * s, 0.2 * s);
        const QRectF lowerRect(-hw, 0.275 * s, hw - 0.125 * s, 0.2 * s);
        const QRectF valueRect(-0.25 * s, -0.1 * s, 0.5 * s, -0.3 * s);
        const QString upperText = QStringLiteral("%1 %").arg(upperEnd);
        const QString lowerText = QStringLiteral("%1 %").arg(lowerEnd);
        const QString valueText = QStringLiteral("%1 %").arg(d->value, 0, 'g');
        // The fitted font lives on the painter only: changing the widget's font here would
        // schedule another paint.
        QFont font = calcOptimalFontSize(upperText, upperRect, painter.font());
        // valueRect has a negative height, running upwards from the hub, so this call hands back
        // the font fitted to the upper end's text. All three labels thus share one size; the lower
        // end and the value are not measured, only elided if too wide.
        font = calcOptimalFontSize(valueText, valueRect, font);
        painter.setFont(font);
        const QPen &pen = d->highlightedText ? highlightPen : textPen;
        struct Label
        {
            const QString &text;
            const QRectF &rect;
            Qt::Alignment alignment;
        };
        const Label labels[3] = {{upperText, upperRect, Qt::AlignLeft | Qt::AlignVCenter},
                                 {lowerText, lowerRect, Qt::AlignRight | Qt::AlignVCenter},
                                 {valueText, valueRect, Qt::AlignHCenter | Qt::AlignVCenter}};
        for (const Label &label : labels) {
            painter.save();
            painter.setPen(pen);
            painter.drawText(label.rect, label.alignment, elideText(label.text, label.rect, font));
            painter.restore();
        }
    }

    painter.save();
    painter.setPen(textPen);
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter.drawEllipse(QRect(truncated(-0.05 * s), truncated(-0.05 * s), truncated(0.1 * s), truncated(0.1 * s)));
    painter.restore();

    {
        const QColor colour = needleColor();
        painter.save();
        painter.setPen(Qt::transparent);
        // The needle is built pointing right, and 225 degrees back from there is the scale's
        // start. A needle angle of 135 gives a turn of -90, straight up.
        painter.rotate(needleAngle() - 225.0);
        struct Triangle
        {
            QPointF tip;
            QPointF side;
            QColor colour;
        };
        // The two long triangles form the pointer and the two short ones the tail. A different
        // shade for each makes the flat shape look raised.
        const Triangle triangles[4] = {{{0.475 * s, 0}, {0, 0.0375 * s}, colour.darker(120)},
                                       {{0.475 * s, 0}, {0, -0.0375 * s}, colour.darker(130)},
                                       {{-0.15 * s, 0}, {0, -0.0375 * s}, colour.darker(110)},
                                       {{-0.15 * s, 0}, {0, 0.0375 * s}, colour.lighter(120)}};
        for (const Triangle &t : triangles) {
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            path.moveTo(0, 0);
            path.lineTo(t.tip);
            path.lineTo(t.side);
            path.closeSubpath();
            painter.fillPath(path, t.colour);
        }
        painter.restore();
    }

    painter.setPen(textPen);
    painter.setBrush(QBrush(Qt::gray, Qt::SolidPattern));
    painter.drawEllipse(QRect(truncated(-0.02 * s), truncated(-0.02 * s), truncated(0.04 * s), truncated(0.04 * s)));
    painter.restore();
    event->accept();
}

void ZAVSpeedometer::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    d->widgetWidth = width();
    d->widgetHeight = height();
    d->drawingWidth = d->widgetWidth - 2 * kMargin;
    // isVisibleTo() also answers for a speedometer that is itself still hidden, where isVisible()
    // would be false, so the height counts the bar before the first show.
    const int scrollBarHeight = horizontalScrollBar()->isVisibleTo(this) ? horizontalScrollBar()->height() : 0;
    d->drawingHeight = d->widgetHeight - scrollBarHeight - 2 * kMargin;
    updateScrollBars();
}

void ZAVSpeedometer::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
}

void ZAVSpeedometer::updateScrollBars()
{
    horizontalScrollBar()->setPageStep(viewport()->width());
    // With no vertical bar the frameless viewport is as wide as the widget; the difference of -5
    // is raised to 0 and nothing can be scrolled. An excess of up to 5 pixels is ignored too.
    horizontalScrollBar()->setRange(0, std::max(0, width() - viewport()->width() - 5));
}

QT_WARNING_POP
