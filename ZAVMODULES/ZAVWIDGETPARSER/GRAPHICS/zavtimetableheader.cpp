/*
 * Draws the ruler in widget pixels, where x is minutes from the board's start times the horizontal
 * zoom. Painting and labels() share paintHeader(): one passes a painter, the other a list, so both
 * go through the same zoom thresholds. The day band is drawn before the hour band, whose labels
 * and midnight lines reach up into it and would otherwise be painted over.
 */
#include "zavtimetableheader.h"

#include "zavtimetablescale.h"
#include "zavtimetablescene.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

class ZAVTimeTableHeaderPrivate
{
public:
    // Both are used unchecked in each paint and must outlive the header.
    ZAVTimeTableScale *scale = nullptr;
    ZAVTimeTableScene *scene = nullptr;
    QColor color1{176, 196, 222, 255};
    QColor color2{154, 192, 205, 255};
    QFont font;
};

namespace {

// The indexes 0 … last whose positions index × step may touch [left, right] (with pad either side).
QPair<int, int> visibleSteps(double step, int last, const QRect &exposed, double pad)
{
    // Without a positive step there is nothing to divide by, so the whole range is returned.
    if (step <= 0)
        return {0, last};
    // One spare step is kept at either end. Step 60 with pixels 130 to 249 exposed and no pad
    // gives 2 - 1 = 1 and 5 + 1 = 6; right() is the last pixel inside, hence the + 1.
    const double from = std::floor((exposed.left() - pad) / step) - 1;
    const double to = std::ceil((exposed.right() + 1 + pad) / step) + 1;
    return {static_cast<int>(std::max(0.0, from)), static_cast<int>(std::min<double>(last, to))};
}

} // namespace

ZAVTimeTableHeader::ZAVTimeTableHeader(ZAVTimeTableScale *scale, ZAVTimeTableScene *scene, QWidget *parent)
    : QWidget(parent), d(new ZAVTimeTableHeaderPrivate)
{
    d->scale = scale;
    d->scene = scene;
}

ZAVTimeTableHeader::~ZAVTimeTableHeader() = default;

// Like the other setters, this only stores the value; it shows at the next paint.
void ZAVTimeTableHeader::setColor1(const QColor &color)
{
    d->color1 = color;
}

void ZAVTimeTableHeader::setColor2(const QColor &color)
{
    d->color2 = color;
}

void ZAVTimeTableHeader::setHeaderFont(const QFont &font)
{
    d->font = font;
}

QColor ZAVTimeTableHeader::color1() const
{
    return d->color1;
}

QColor ZAVTimeTableHeader::color2() const
{
    return d->color2;
}

QFont ZAVTimeTableHeader::headerFont() const
{
    return d->font;
}

QStringList ZAVTimeTableHeader::labels(const QRect &exposed) const
{
    QStringList texts;
    paintHeader(nullptr, exposed, &texts);
    return texts;
}

void ZAVTimeTableHeader::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintHeader(&painter, event->rect(), nullptr);
}

void ZAVTimeTableHeader::paintHeader(QPainter *painter, const QRect &exposed, QStringList *texts) const
{
    const int sceneWidth = static_cast<int>(d->scene->sceneRect().width());
    const double zoom = d->scale->zoomX();
    // pointSizeF() is -1 for a font sized in pixels; QFontInfo then supplies the size in points.
    const double p = d->font.pointSizeF() > 0 ? d->font.pointSizeF() : QFontInfo(d->font).pointSizeF();
    const double f = p + 2.0;
    const double W = width();
    const double H = height();
    if (painter)
        painter->setFont(d->font);

    auto fill = [&](const QRectF &r, const QColor &c) {
        if (painter)
            painter->fillRect(r, c);
    };
    auto line = [&](const QLineF &l) {
        if (painter)
            painter->drawLine(l);
    };
    auto label = [&](const QRectF &r, const QString &text) {
        if (painter)
            painter->drawText(r, Qt::AlignCenter, text);
        if (texts)
            texts->append(text);
    };

    const QDateTime first = d->scale->dateTimeAt(0);
    const int h0 = first.time().hour();
    auto dateLabel = [&](const QRectF &r, const QDate &date) {
        // At zoom 0.05 a day is 72 pixels wide, at 0.03 about 43; below that the date is left out.
        if (zoom > 0.05)
            label(r, date.toString(QStringLiteral("dd.MM.yy")));
        else if (zoom > 0.03)
            label(r, date.toString(QStringLiteral("dd.MM.")));
    };

    // Day band: the first, partial day, then whole days alternating in colour.
    const double firstDayWidth = (24 - h0) * 60 * zoom;
    // A board starting at 06:00 has 18 hours left in its first day, 540 pixels at zoom 0.5.
    if (exposed.left() <= firstDayWidth) {
        const QRectF day(0, 0, firstDayWidth, H / 2);
        fill(day, d->color1);
        dateLabel(QRectF(0, H / 4 - f, firstDayWidth, f), first.date());
    }
    const int days = sceneWidth / 1440;
    const double dayWidth = 1440 * zoom;
    // Day i = 0 begins where the partial day ends, so the exposed area is shifted left by that
    // width before it is divided into days.
    const QPair<int, int> dayRange = visibleSteps(dayWidth, days, exposed.translated(-qRound(firstDayWidth), 0), 0);
    for (int i = dayRange.first; i <= dayRange.second; ++i) {
        const double x = ((i + 1) * 24 - h0) * 60 * zoom;
        fill(QRectF(x, 0, dayWidth, H / 2), i % 2 == 0 ? d->color2 : d->color1);
        dateLabel(QRectF(x, H / 4 - f, dayWidth, f), d->scale->dateTimeAt(((i + 1) * 24 - h0) * 60).date());
    }
    if (painter) {
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(0, 0, static_cast<int>(W), static_cast<int>(H / 2)));
        painter->drawRect(QRect(0, static_cast<int>(H / 2), static_cast<int>(W), static_cast<int>(H / 2)));
    }

    // Hour band.
    const int hours = sceneWidth / 60;
    // An hour label starts 7 pixels left of its hour and is 2 * p wide, so it can leave its own
    // step; the pad includes hours whose label reaches into the exposed area.
    const QPair<int, int> hourRange = visibleSteps(60 * zoom, hours, exposed, 2 * p);
    for (int k = hourRange.first; k <= hourRange.second; ++k) {
        const int m = 60 * k;
        const double x = m * zoom;
        // Counts midnights passed, so the hours take the colour of the day above: from 06:00, k =
        // 18 gives 24 / 24 = 1, color2, like day i = 0.
        QColor base = ((k + h0) / 24) % 2 == 0 ? d->color1 : d->color2;
        base = k % 2 == 1 ? base.lighter(105) : base.darker(105);
        fill(QRectF(x, H / 2, 60 * zoom, H / 2), base);
        if (zoom > 0.13)
            line(QLineF(x, H / 2, x, H));
        // Midnight gets a line through both bands at every zoom, and no hour label.
        if (d->scale->dateTimeAt(m).time() == QTime(0, 0))
            line(QLineF(x, 0, x, H));
        if (zoom > 0.6) {
            const QDateTime at = d->scale->dateTimeAt(m);
            if (at.time() != QTime(0, 0))
                label(QRectF(x - 7.0, H / 2 - f, 2 * p, f), at.time().toString(QStringLiteral("h")));
        }
    }
    // Hours are under 36 pixels apart here, so labelling every second one keeps them 24 to 72
    // pixels apart.
    if (zoom > 0.2 && zoom < 0.6) {
        // Every second hour; the loop of the hour band runs over twice its width here.
        const QPair<int, int> range = visibleSteps(120 * zoom, hours, exposed, 2 * p);
        for (int k = range.first; k <= range.second; ++k) {
            const int m2 = 120 * k;
            const QDateTime at = d->scale->dateTimeAt(m2);
            if (at.time() != QTime(0, 0))
                label(QRectF(m2 * zoom - 7.0, H / 2 - f, 2 * p, f), at.time().toString(QStringLiteral("h")));
        }
    }
    if (zoom > 1.0) {
        const QPair<int, int> range = visibleSteps(30 * zoom, sceneWidth / 30, exposed, 0);
        for (int j = range.first; j <= range.second; ++j)
            line(QLineF(30 * j * zoom, 0.75 * H, 30 * j * zoom, H));
    }
    // Minutes are over 4 pixels apart here; limiting the loop to the exposed area matters, as each
    // day has 1440 of them.
    if (zoom > 4.0) {
        const QPair<int, int> range = visibleSteps(zoom, sceneWidth, exposed, 0);
        for (int j = range.first; j <= range.second; ++j)
            line(QLineF(j * zoom, 0.85 * H, j * zoom, H));
    }
}
