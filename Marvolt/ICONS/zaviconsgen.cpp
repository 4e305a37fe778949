// Draws the start centre's action icons (32 x 32 PNG files) into a folder, together with the
// resource list that the resource compiler turns into "zavicons.bin": the images are then found
// under ":/IMAGES/". Only shapes are drawn, no text, so no fonts are needed at build time.
//
//   zaviconsgen <output folder>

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

// Shared palette: ink for the main shapes, green for adding, starting and the circular arrow, red
// for the exit arrow, amber for gears and part of the shield.
const QColor kInk(0x33, 0x4d, 0x66);
const QColor kGreen(0x2e, 0x8b, 0x57);
const QColor kRed(0xc0, 0x39, 0x2b);
const QColor kAmber(0xd4, 0x8a, 0x1a);

// arm is half the length of a stroke. Around (24, 24) with arm 6 the strokes run from 18 to 30,
// and the round caps of the 4 wide pen add 2 at each end, which just fits the 32 pixel canvas.
void plus(QPainter &p, const QColor &color, QPointF centre, qreal arm)
{
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(-arm, 0), centre + QPointF(arm, 0));
    p.drawLine(centre + QPointF(0, -arm), centre + QPointF(0, arm));
}

// Fills x 4 to 20 and y 4 to 28, which leaves the lower right corner for a badge. Like the other
// shape helpers it sets its own pen and brush, so the order of calls affects only what lies on
// top.
void person(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(12, 9), 5, 5);
    p.drawRoundedRect(QRectF(4, 16, 16, 12), 5, 5);
}

void plug(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(4, 10, 16, 14), 3, 3);
    // The pins end at y 11, one unit inside the body that starts at 10, so no antialiased seam
    // shows between them.
    p.drawRect(QRectF(7, 4, 3, 7));
    p.drawRect(QRectF(14, 4, 3, 7));
    p.drawRect(QRectF(10.5, 24, 3, 5));
}

// Sits at x 11 to 29 in the lower right. The subject beside it is drawn at 0.6 scale, which brings
// its right edge from 20 down to 12.
void trash(QPainter &p)
{
    p.setPen(QPen(kInk, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(13, 13, 14, 16));
    p.drawLine(QPointF(11, 11), QPointF(29, 11));
    p.drawLine(QPointF(17, 8), QPointF(23, 8));
    for (qreal x : {17.0, 20.0, 23.0})
        p.drawLine(QPointF(x, 16), QPointF(x, 26));
}

void gear(QPainter &p, QPointF centre, qreal radius)
{
    p.setPen(QPen(kAmber, 3));
    p.setBrush(Qt::NoBrush);
    // Draws eight teeth 45 degrees apart by turning the painter around the centre. Without save
    // and restore the turns would add up and the ring below would be displaced. Radius 5 gives
    // teeth from 3 to 8 and a ring of radius 4.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(i * 45.0);
        p.drawLine(QPointF(0, radius - 2), QPointF(0, radius + 3));
        p.restore();
    }
    p.drawEllipse(centre, radius - 1, radius - 1);
}

void arrowCircle(QPainter &p, const QColor &color)
{
    p.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The arc
    // runs from 60 to 340 degrees and leaves a gap of 80 on the right; the arrow head covers its
    // start, near (21, 7).
    p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF({QPointF(19, 2), QPointF(27, 8), QPointF(18, 12)}));
}

using Painter = std::function<void(QPainter &)>;

// One output file: name is used for the PNG and for its entry in the resource list, and paint
// draws on a transparent 32 x 32 canvas.
struct Icon
{
    const char *name;
    Painter paint;
};

// An entry here is all a new icon needs, since main writes both the image and the list line from
// it. Where a subject is scaled down, resetTransform has to come before the badge, or the badge
// would shrink too.
std::vector<Icon> icons()
{
    return {
        {"profile_add_32.png", [](QPainter &p) { person(p); plus(p, kGreen, QPointF(24, 24), 6); }},
        {"plugin_add_32.png", [](QPainter &p) { plug(p); plus(p, kGreen, QPointF(24, 24), 6); }},
        {"profile_trash_32.png", [](QPainter &p) { p.scale(0.6, 0.6); person(p); p.resetTransform(); trash(p); }},
        {"plugin_trash_32.png", [](QPainter &p) { p.scale(0.6, 0.6); plug(p); p.resetTransform(); trash(p); }},
        {"profile_config_32.png", [](QPainter &p) { person(p); gear(p, QPointF(24, 24), 5); }},
        {"plugin_config_32.png", [](QPainter &p) { plug(p); gear(p, QPointF(24, 24), 5); }},
        {"application_config_32.png", [](QPainter &p) { gear(p, QPointF(16, 16), 9); }},
        {"plugin_start_32.png",
         [](QPainter &p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen);
             p.drawPolygon(QPolygonF({QPointF(9, 5), QPointF(27, 16), QPointF(9, 27)}));
         }},
        {"plugin_auto_32.png",
         [](QPainter &p) {
             arrowCircle(p, kGreen);
             p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
             // Two slanted strokes and a crossbar form an A inside the circular arrow.
             p.drawLine(QPointF(11, 22), QPointF(16, 10));
             p.drawLine(QPointF(16, 10), QPointF(21, 22));
             p.drawLine(QPointF(13, 18), QPointF(19, 18));
         }},
        {"plugin_more_32.png",
         [](QPainter &p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             for (qreal x : {8.0, 16.0, 24.0})
                 p.drawEllipse(QPointF(x, 16), 3, 3);
         }},
        {"shield_32.png",
         [](QPainter &p) {
             // The outline is symmetric about x 16: 27 pairs with 5, and 23 with 9. The two amber
             // fields meet at (16, 16) and colour opposite quarters.
             QPainterPath shield;
             shield.moveTo(16, 3);
             shield.lineTo(27, 7);
             shield.cubicTo(27, 18, 23, 25, 16, 29);
             shield.cubicTo(9, 25, 5, 18, 5, 7);
             shield.closeSubpath();
             p.setPen(QPen(kInk, 1.5));
             p.setBrush(QColor(0x3b, 0x6e, 0xc4));
             p.drawPath(shield);
             p.setBrush(kAmber);
             p.setPen(Qt::NoPen);
             p.drawRect(QRectF(16, 5, 9, 11));
             p.drawRect(QRectF(7, 16, 9, 9));
         }},
        {"application_exit_32.png",
         [](QPainter &p) {
             p.setPen(QPen(kInk, 2.5));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(5, 4, 13, 24));
             p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(13, 16), QPointF(28, 16));
             p.drawLine(QPointF(28, 16), QPointF(23, 11));
             p.drawLine(QPointF(28, 16), QPointF(23, 21));
         }},
        {"action_update.png", [](QPainter &p) { arrowCircle(p, kGreen); }},
    };
}

} // namespace

// Returns 2 for wrong usage, 1 when something cannot be written and 0 on success, so a build step
// can stop on failure.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zaviconsgen <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates the output folder itself and succeeds when the path exists, so the tool
    // can be run repeatedly.
    if (!QDir().mkpath(folder + QStringLiteral("/IMAGES"))) {
        std::fprintf(stderr, "zaviconsgen: cannot create %s/IMAGES\n", argv[1]);
        return 1;
    }
    QFile list(folder + QStringLiteral("/zavicons.qrc"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "zaviconsgen: cannot write %s\n", qPrintable(list.fileName()));
        return 1;
    }
    QTextStream out(&list);
    // The prefix "/" and a file entry such as "IMAGES/shield_32.png" together give
    // ":/IMAGES/shield_32.png". The entries are relative to the list file, which is why it lies
    // beside the IMAGES folder.
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const Icon &icon : icons()) {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before anything is drawn.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            icon.paint(painter);
        }
        const QString path = QStringLiteral("IMAGES/") + QLatin1String(icon.name);
        if (!image.save(folder + QLatin1Char('/') + path, "PNG")) {
            std::fprintf(stderr, "zaviconsgen: cannot write %s\n", qPrintable(path));
            return 1;
        }
        out << "    <file>" << path << "</file>\n";
    }
    out << "</qresource>\n</RCC>\n";
    return 0;
}
