// Draws a set of the programs' pictures (PNG files) into a folder, together with the resource list
// "pictures.qrc" that the resource compiler turns into resources found under ":/IMAGES/", where
// the image lookup finds them when no file of that name overrides them. Only shapes are drawn, no
// text, so no fonts are needed at build time; the digits of function keys are drawn as segments.
//
//   zavpicturesgen <set> <output folder>
//
// Sets: "diagrel" (the chart plug-in's series pictures, icon and logo), "vigilor" (the system
// monitor's tool pictures), "widgets" (the screen widgets' own tool pictures) and "functionicons"
// (the function-key pictures a host delivers beside a plug-in as "functionicons.bin").

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QColor kInk(0x33, 0x4d, 0x66);
const QColor kBlue(0x3b, 0x6e, 0xc4);
const QColor kGreen(0x2e, 0x8b, 0x57);
const QColor kRed(0xc0, 0x39, 0x2b);
const QColor kAmber(0xd4, 0x8a, 0x1a);
const QColor kPale(0xdd, 0xe6, 0xf0);

using Painter = std::function<void(QPainter &)>;

struct Picture
{
    QString name;
    int size;
    Painter paint;
};

// --- Charts (drawn on 32 x 32) ---------------------------------------------------------------

void axes(QPainter &p)
{
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(QPointF(4, 3), QPointF(4, 28));
    p.drawLine(QPointF(4, 28), QPointF(29, 28));
}

void line(QPainter &p)
{
    axes(p);
    p.setPen(QPen(kBlue, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(7, 23), QPointF(13, 14), QPointF(19, 19), QPointF(27, 6)}));
}

void scatter(QPainter &p)
{
    axes(p);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    for (const QPointF &point : {QPointF(9, 21), QPointF(13, 13), QPointF(17, 18), QPointF(21, 9), QPointF(25, 14)})
        p.drawEllipse(point, 2.5, 2.5);
}

void spline(QPainter &p)
{
    axes(p);
    QPainterPath curve(QPointF(7, 24));
    curve.cubicTo(QPointF(12, 2), QPointF(18, 30), QPointF(28, 6));
    p.setPen(QPen(kBlue, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
}

void area(QPainter &p)
{
    QPainterPath filled(QPointF(5, 27));
    filled.lineTo(5, 20);
    filled.lineTo(12, 12);
    filled.lineTo(19, 17);
    filled.lineTo(28, 6);
    filled.lineTo(28, 27);
    filled.closeSubpath();
    p.setPen(QPen(kBlue, 1.5));
    p.setBrush(QColor(0x3b, 0x6e, 0xc4, 150));
    p.drawPath(filled);
    axes(p);
}

void pie(QPainter &p)
{
    const QRectF circle(4, 4, 24, 24);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(kBlue);
    p.drawPie(circle, 90 * 16, 200 * 16);
    p.setBrush(kAmber);
    p.drawPie(circle, 290 * 16, 100 * 16);
    // The last slice stands out.
    p.setBrush(kGreen);
    p.translate(1.5, -1.5);
    p.drawPie(circle, 30 * 16, 60 * 16);
}

// Bars in three kinds; horizontal turns the picture by a quarter.
enum class Bars { Plain, Stacked, Percent };

void bars(QPainter &p, Bars kind, bool horizontal)
{
    // Horizontal: mirrored over the falling diagonal, so that the bars grow from the left axis
    // and the axes stay at the left and the bottom.
    if (horizontal)
        p.setTransform(QTransform(0, -1, -1, 0, 32, 32));
    axes(p);
    const qreal heights[] = {14, 22, 10, 18};
    const qreal lower[] = {8, 10, 5, 9};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        const qreal x = 7 + i * 5.5;
        const qreal total = kind == Bars::Percent ? 23 : heights[i];
        const qreal first = kind == Bars::Plain ? total : (kind == Bars::Percent ? 23 * lower[i] / heights[i] : lower[i]);
        p.setBrush(kBlue);
        p.drawRect(QRectF(x, 27 - first, 4, first));
        if (kind != Bars::Plain) {
            p.setBrush(kAmber);
            p.drawRect(QRectF(x, 27 - total, 4, total - first));
        }
    }
}

void chartMark(QPainter &p, qreal scale)
{
    p.scale(scale, scale);
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kPale);
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawRect(QRectF(7, 16, 4, 10));
    p.drawRect(QRectF(14, 11, 4, 15));
    p.setBrush(kAmber);
    p.drawRect(QRectF(21, 19, 4, 7));
    p.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(6, 13), QPointF(13, 7), QPointF(19, 10), QPointF(26, 5)}));
}

// --- Tools and function keys (drawn on 32 x 32) ------------------------------------------------

void funnel(QPainter &p)
{
    p.setPen(QPen(kInk, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kBlue);
    p.drawPolygon(QPolygonF({QPointF(4, 5), QPointF(28, 5), QPointF(18, 17), QPointF(18, 27), QPointF(14, 29),
                             QPointF(14, 17)}));
}

void circularArrow(QPainter &p, const QColor &color)
{
    p.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF({QPointF(19, 2), QPointF(27, 8), QPointF(18, 12)}));
}

void arrow(QPainter &p, bool right)
{
    if (right)
        p.setTransform(QTransform(-1, 0, 0, 1, 32, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygonF({QPointF(3, 16), QPointF(15, 5), QPointF(15, 11), QPointF(28, 11), QPointF(28, 21),
                             QPointF(15, 21), QPointF(15, 27)}));
}

void autoRefresh(QPainter &p)
{
    circularArrow(p, kGreen);
    // A clock hand in the middle: refreshing goes on by itself.
    p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(16, 10));
    p.drawLine(QPointF(16, 16), QPointF(20, 18));
}

void enter(QPainter &p)
{
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(26, 6), QPointF(26, 19), QPointF(10, 19)}));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({QPointF(4, 19), QPointF(12, 12), QPointF(12, 26)}));
}

// A round badge with a plus (adds an entry) or a minus (removes one).
void plusMinus(QPainter &p, bool plus)
{
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(plus ? kGreen : kRed);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 16), QPointF(22.5, 16));
    if (plus)
        p.drawLine(QPointF(16, 9.5), QPointF(16, 22.5));
}

// Segments of one character in a 6 x 10 cell at (x, y): a top, b upper right, c lower right,
// d bottom, e lower left, f upper left, g middle.
void segments(QPainter &p, qreal x, qreal y, const char *on)
{
    const QPointF points[][2] = {{{0, 0}, {6, 0}},  {{6, 0}, {6, 5}},   {{6, 5}, {6, 10}}, {{0, 10}, {6, 10}},
                                 {{0, 5}, {0, 10}}, {{0, 0}, {0, 5}},   {{0, 5}, {6, 5}}};
    for (const char *s = on; *s; ++s) {
        const int i = *s - 'a';
        p.drawLine(points[i][0] + QPointF(x, y), points[i][1] + QPointF(x, y));
    }
}

const char *digitSegments(int digit)
{
    static const char *table[] = {"abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"};
    return table[digit];
}

// A key cap with "F" and the key's number.
void functionKey(QPainter &p, int number)
{
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kPale);
    p.drawRoundedRect(QRectF(1.5, 3.5, 29, 25), 4, 4);
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const bool twoDigits = number >= 10;
    qreal x = twoDigits ? 4 : 8;
    segments(p, x, 11, "aefg");
    x += twoDigits ? 9.5 : 10;
    if (twoDigits) {
        segments(p, x, 11, digitSegments(number / 10));
        x += 9.5;
    }
    segments(p, x, 11, digitSegments(number % 10));
}

std::vector<Picture> pictures(const QString &set)
{
    std::vector<Picture> out;
    if (set == QLatin1String("diagrel")) {
        out = {
            {QStringLiteral("line.png"), 32, line},
            {QStringLiteral("scatter.png"), 32, scatter},
            {QStringLiteral("spline.png"), 32, spline},
            {QStringLiteral("pie.png"), 32, pie},
            {QStringLiteral("area.png"), 32, area},
            {QStringLiteral("bar.png"), 32, [](QPainter &p) { bars(p, Bars::Plain, false); }},
            {QStringLiteral("bar_percent.png"), 32, [](QPainter &p) { bars(p, Bars::Percent, false); }},
            {QStringLiteral("bar_stacked.png"), 32, [](QPainter &p) { bars(p, Bars::Stacked, false); }},
            {QStringLiteral("bar_horizontal.png"), 32, [](QPainter &p) { bars(p, Bars::Plain, true); }},
            {QStringLiteral("bar_percent_horizontal.png"), 32, [](QPainter &p) { bars(p, Bars::Percent, true); }},
            {QStringLiteral("bar_stacked_horizontal.png"), 32, [](QPainter &p) { bars(p, Bars::Stacked, true); }},
            {QStringLiteral("DIAGREL_icon.png"), 32, [](QPainter &p) { chartMark(p, 1.0); }},
            {QStringLiteral("DIAGREL_logo.png"), 64, [](QPainter &p) { chartMark(p, 2.0); }},
        };
    } else if (set == QLatin1String("vigilor")) {
        out = {
            {QStringLiteral("action_filter.png"), 32, funnel},
            {QStringLiteral("ZAVAction_F5.png"), 32, [](QPainter &p) { circularArrow(p, kGreen); }},
            {QStringLiteral("ZAVAction_F6.png"), 32, [](QPainter &p) { arrow(p, false); }},
            {QStringLiteral("ZAVAction_F6_RTL.png"), 32, [](QPainter &p) { arrow(p, true); }},
            {QStringLiteral("ZAVAction_Autorefresh.png"), 32, autoRefresh},
        };
    } else if (set == QLatin1String("widgets")) {
        out = {
            {QStringLiteral("edit_add.png"), 32, [](QPainter &p) { plusMinus(p, true); }},
            {QStringLiteral("edit_remove.png"), 32, [](QPainter &p) { plusMinus(p, false); }},
        };
    } else if (set == QLatin1String("functionicons")) {
        for (int key = 1; key <= 24; ++key) {
            const QString name = QStringLiteral("ZAVAction_F%1.png").arg(key);
            if (key == 5)
                out.push_back({name, 32, [](QPainter &p) { circularArrow(p, kGreen); }});
            else if (key == 6)
                out.push_back({name, 32, [](QPainter &p) { arrow(p, false); }});
            else
                out.push_back({name, 32, [key](QPainter &p) { functionKey(p, key); }});
        }
        out.push_back({QStringLiteral("ZAVAction_F6_RTL.png"), 32, [](QPainter &p) { arrow(p, true); }});
        out.push_back({QStringLiteral("ZAVAction_Enter.png"), 32, enter});
        out.push_back({QStringLiteral("ZAVAction_Autorefresh.png"), 32, autoRefresh});
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zavpicturesgen diagrel|vigilor|widgets|functionicons <output folder>\n");
        return 2;
    }
    const QString set = QString::fromLocal8Bit(argv[1]);
    const std::vector<Picture> list = pictures(set);
    if (list.empty()) {
        std::fprintf(stderr, "zavpicturesgen: unknown set %s\n", argv[1]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(folder + QStringLiteral("/IMAGES"))) {
        std::fprintf(stderr, "zavpicturesgen: cannot create %s/IMAGES\n", argv[2]);
        return 1;
    }
    QFile resources(folder + QStringLiteral("/pictures.qrc"));
    if (!resources.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "zavpicturesgen: cannot write %s\n", qPrintable(resources.fileName()));
        return 1;
    }
    QTextStream out(&resources);
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const Picture &picture : list) {
        QImage image(picture.size, picture.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            picture.paint(painter);
        }
        const QString path = QStringLiteral("IMAGES/") + picture.name;
        if (!image.save(folder + QLatin1Char('/') + path, "PNG")) {
            std::fprintf(stderr, "zavpicturesgen: cannot write %s\n", qPrintable(path));
            return 1;
        }
        out << "    <file>" << path << "</file>\n";
    }
    out << "</qresource>\n</RCC>\n";
    return 0;
}
