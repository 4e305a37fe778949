// Load units of 50, 200 and 1,000 cells (colour, name, text and quantity each) built from screen
// XML: one paint of the view into an image, and 100 mouse moves across it (hover cursor over cells
// and the magnifier). The floor paints the same cell rectangles filled with their colours and
// their texts in a fixed font (and, as a second floor, in the fonts and bands the view fits them
// to), and answers the same 100 moves with a plain rectangle hit test.
//
// Time: milliseconds per paint; seconds per move (counter "per_move", shown with an SI prefix, "u"
// for microseconds). The end of the run prints ours / floor for both.

#include "guiobjectcreator.h"
#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "pairratios.h"
#include "zavdatacontainer.h"
#include "zavloadunitview.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <cmath>
#include <memory>

// Measures a load-unit view against plain QPainter and hit-test loops over the same cells. Screen
// XML is generated for a given cell count and parsed into a widget tree, and the view found in it
// is sized so that its viewport has a fixed size. The benchmarks build such a unit before their
// timed loop, the floors too, since they read rectangles, colours and texts from the view and its
// data container. A missing view ends a benchmark with an error instead of a measurement. Main
// registers the object creator first, because the parsing happens inside the benchmarks.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// Shared by the target images, the view's viewport and the mouse path, so an image pixel matches a
// viewport pixel and the moves stay inside. Change it here only, or the two sides of a pair stop
// covering the same area.
const QSize kViewport(1000, 700);

// Lays the cells out row by row on a 1200 x 800 area, the size also given as szx and szy in the
// XML below.
QString unitXml(int cells)
{
    // The factor 1.5 is the area's 3:2 shape, which keeps the cells about square. For 200 cells,
    // sqrt(300) = 17.3 gives 18 columns, and (200 + 17) / 18 gives 12 rows, so a cell is 66.7 x
    // 66.7. The row count is rounded up, so the last row may be partly empty: 50 cells fill 9 x 6
    // places except four.
    const int columns = int(std::ceil(std::sqrt(cells * 1.5)));
    const int rows = (cells + columns - 1) / columns;
    const double width = 1200.0 / columns;
    const double height = 800.0 / rows;
    static const char *colours[] = {"#c04040", "#4060c0", "#40a060", "#e0d060", "#806040"};
    QString items;
    for (int i = 0; i < cells; ++i) {
        // Rows and columns in the XML count from 1, while the position and the texts use the index
        // from 0.
        const int r = i + 1;
        const double x = (i % columns) * width;
        const double y = (i / columns) * height;
        // Same order as the field names below: value c belongs to field c. A new field needs an
        // entry in both lists, the loop bound of 9 and the container's cols attribute.
        const QStringList values{QString::number(x), QString::number(y), QString::number(width),
                                 QString::number(height), QStringLiteral(" "), QLatin1String(colours[i % 5]),
                                 QStringLiteral("C%1").arg(i), QStringLiteral("Article %1").arg(i * 7),
                                 QString::number(i % 40 + 1)};
        const char *const fields[] = {"LDXSTP", "LDYSTP", "LDXEXP", "LDYEXP", "AUSW", "BC", "LDCELL", "TEXT", "BMEN"};
        // Field name and value go in through one two-argument arg() call, which replaces both
        // places at once, so a percent sign in a value could not be taken for a placeholder.
        for (int c = 0; c < 9; ++c)
            items += QStringLiteral(R"(<I R="%1" C="%2" fld="%3" T="%4" sz="20" ft="8"/>)")
                         .arg(r)
                         .arg(c + 1)
                         .arg(QLatin1String(fields[c]), values.at(c));
    }
    // The items are inserted last, so their text is not searched for placeholders again.
    return QStringLiteral(R"(<SubDisplay><LoadUnitView Name="LU" ft="4" sz="9" szx="1200" szy="800" showText="1">)"
                          R"(<DataContainer Name="CELLS" fmt="LU01" cols="9" rows="%1">%2</DataContainer>)"
                          R"(</LoadUnitView></SubDisplay>)")
        .arg(cells)
        .arg(items);
}

// Owns one parsed screen. Members are destroyed in reverse order: the widgets go first, then the
// parser, then the settings whose pointer the parser was given. Keep this order when adding
// members.
struct Unit
{
    std::unique_ptr<ObjectSettings> settings;
    std::unique_ptr<ObjectParser> parser;
    std::unique_ptr<QWidget> root;
    // Not owned: it is a descendant of root and dies with it. Null if the XML produced no such
    // view.
    ZAVLoadUnitView *view = nullptr;
};

// Never returns null itself; a failed parse shows up as a null view, which callers check before
// use.
std::unique_ptr<Unit> buildUnit(int cells)
{
    auto unit = std::make_unique<Unit>();
    unit->settings = std::make_unique<ObjectSettings>();
    unit->parser = std::make_unique<ObjectParser>(unit->settings.get());
    QXmlSimpleReader reader;
    reader.setContentHandler(unit->parser.get());
    QXmlInputSource source;
    source.setData(unitXml(cells));
    reader.parse(&source, false);
    // The unit takes over the root object. The cast yields null if the parser has no root or the
    // root is not a widget, and the view then stays null as well.
    unit->root.reset(qobject_cast<QWidget *>(unit->parser->getRootObject()));
    unit->view = unit->root ? unit->root->findChild<ZAVLoadUnitView *>() : nullptr;
    if (unit->view) {
        unit->root->show();
        unit->view->resize(kViewport);
        // The first resize sets the outer size, and the difference to the viewport is what frame
        // and scroll bars take. With 2 pixels of frame on each side the viewport is 996 x 696,
        // extra is 4 x 4, and the second resize to 1004 x 704 makes the viewport 1000 x 700.
        const QSize extra = unit->view->size() - unit->view->viewport()->size();
        unit->view->resize(kViewport + extra);
    }
    return unit;
}

// A fixed path, so both sides of the pair answer identical moves. The strides 97 and 53 wrap
// within the viewport less a 10-pixel margin: the points start (10, 10), (107, 63), and move 11
// wraps to x = 10 + 1067 % 980 = 97. Successive points lie far apart and so tend to change cells.
QList<QPoint> movePath()
{
    QList<QPoint> points;
    for (int i = 0; i < 100; ++i)
        points << QPoint(10 + (i * 97) % (kViewport.width() - 20), 10 + (i * 53) % (kViewport.height() - 20));
    return points;
}

void BM_LoadUnitPaint(benchmark::State &state)
{
    auto unit = buildUnit(int(state.range(0)));
    if (!unit->view) {
        state.SkipWithError("no load-unit view");
        return;
    }
    QImage image(kViewport, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The floors clear the image inside the loop too, so this cost is on both sides.
        image.fill(Qt::white);
        // Renders the viewport, not the view, so the frame is left out and the picture fits the
        // image exactly.
        unit->view->viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_PlainCellsPaint(benchmark::State &state)
{
    auto unit = buildUnit(int(state.range(0)));
    if (!unit->view) {
        state.SkipWithError("no load-unit view");
        return;
    }
    ZAVDataContainer *cells = unit->view->getDataContainer();
    struct Plain
    {
        QRect rect;
        QColor colour;
        QString top;
        QString bottom;
    };
    // Texts, colours and rectangles are fetched before the timed loop, so the floor pays for
    // drawing only.
    QList<Plain> plain;
    for (int row = 0; row < unit->view->model()->rowCount(); ++row) {
        auto text = [cells, row](const char *field) {
            return cells->getTextValueByFieldName(QLatin1String(field), row).toString().trimmed();
        };
        // Row 3 gives "C3 - Article 21" at the top and "4 " at the bottom.
        plain << Plain{unit->view->readCellGeometry(row), QColor(text("BC")),
                       text("LDCELL") + QStringLiteral(" - ") + text("TEXT"), text("BMEN") + QLatin1Char(' ')};
    }
    QImage image(kViewport, QImage::Format_ARGB32_Premultiplied);
    QFont font = unit->view->font();
    font.setPixelSize(9);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        for (const Plain &cell : qAsConst(plain)) {
            painter.fillRect(cell.rect, cell.colour);
            // The upper text gets the top half and the lower one the last fifth: in a cell 30
            // pixels high, 15 rows and 6 rows.
            painter.drawText(cell.rect.adjusted(3, 0, -3, -cell.rect.height() / 2), Qt::AlignLeft | Qt::TextWordWrap,
                             cell.top);
            painter.drawText(cell.rect.adjusted(3, cell.rect.height() * 4 / 5, -3, 0), Qt::AlignLeft, cell.bottom);
        }
        // Painting is finished before the image's bits are read.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The same floor with the texts the view shows: each band text in the band's fitted font, rectangle
// and flags (the view's own text preparation), drawn by QPainter::drawText. The fixed 9-pixel font
// of the floor above blends a fraction of the glyph pixels the view must draw.
void BM_PlainCellsSameTextsPaint(benchmark::State &state)
{
    auto unit = buildUnit(int(state.range(0)));
    if (!unit->view) {
        state.SkipWithError("no load-unit view");
        return;
    }
    ZAVDataContainer *cells = unit->view->getDataContainer();
    const QList<QPainterPath> shapes = unit->view->cellShapes(nullptr, nullptr);
    const ZAVLoadUnitView::CellTexts texts = unit->view->prepareCellTexts(shapes);
    QFont fontA = texts.font;
    // QFont rejects point sizes of 0 or less, so a fitted size that small is raised to 1.
    fontA.setPointSize(qMax(1, texts.sizeA));
    QFont fontB = texts.font;
    fontB.setPointSize(qMax(1, texts.sizeB));
    struct Plain
    {
        QRect rect;
        QColor colour;
        QColor pen;
        QRect rectA;
        QRect rectB;
        QString a;
        QString b;
    };
    QList<Plain> plain;
    for (int row = 0; row < shapes.size(); ++row) {
        const QRectF bounds = shapes.at(row).boundingRect();
        const QRect cell(qRound(bounds.x()), qRound(bounds.y()), qRound(bounds.width()), qRound(bounds.height()));
        const QColor colour(cells->getTextValueByFieldName(QStringLiteral("BC"), row).toString().trimmed());
        // QRect's bottom() is the last row inside the cell, and corner points are inclusive. For a
        // cell on rows 100 to 129 with bandA 6 and bandB 15, rectA covers rows 123 to 129 and
        // rectB rows 100 to 115. A row without a prepared text gets an empty string from value().
        plain << Plain{cell,
                       colour,
                       ZAVLoadUnitView::textColorFor(colour),
                       QRect(QPoint(cell.left() + 3, cell.bottom() - texts.bandA), QPoint(cell.right() - 3, cell.bottom())),
                       QRect(QPoint(cell.left() + 3, cell.top()), QPoint(cell.right() - 3, cell.top() + texts.bandB)),
                       texts.textsA.value(row),
                       texts.textsB.value(row)};
    }
    QImage image(kViewport, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        for (const Plain &cell : qAsConst(plain)) {
            painter.fillRect(cell.rect, cell.colour);
            painter.setPen(cell.pen);
            painter.setFont(fontB);
            painter.drawText(cell.rectB, texts.flagsB, cell.b);
            painter.setFont(fontA);
            painter.drawText(cell.rectA, texts.flagsA, cell.a);
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// One iteration is the whole path, so the counter multiplies by the number of points: 500
// iterations are 50,000 moves, and 2 seconds for them come out as 40 microseconds per move.
void BM_LoadUnitMoves(benchmark::State &state)
{
    auto unit = buildUnit(int(state.range(0)));
    if (!unit->view) {
        state.SkipWithError("no load-unit view");
        return;
    }
    const QList<QPoint> points = movePath();
    QWidget *viewport = unit->view->viewport();
    for (auto _ : state) {
        for (const QPoint &point : points) {
            // No button is held, so this is hovering, not dragging. Qt passes such a move on only
            // to a widget with mouse tracking enabled.
            QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            // sendEvent runs the handler before it returns, which keeps its cost inside the timed
            // loop; a posted event would wait for an event loop.
            QApplication::sendEvent(viewport, &move);
        }
    }
    // Seconds per move; the console shows it with an SI prefix ("u" for microseconds).
    state.counters["per_move"] = benchmark::Counter(double(state.iterations()) * points.size(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlainCellsMoves(benchmark::State &state)
{
    auto unit = buildUnit(int(state.range(0)));
    if (!unit->view) {
        state.SkipWithError("no load-unit view");
        return;
    }
    QList<QRect> rects;
    for (int row = 0; row < unit->view->model()->rowCount(); ++row)
        rects << unit->view->readCellGeometry(row);
    const QList<QPoint> points = movePath();
    QWidget *viewport = unit->view->viewport();
    for (auto _ : state) {
        for (const QPoint &point : points) {
            Qt::CursorShape shape = Qt::ArrowCursor;
            // A linear search that stops at the first hit, so the cost grows with the cell's
            // index; a point outside the cells tests them all and keeps the arrow.
            for (const QRect &rect : qAsConst(rects)) {
                if (rect.contains(point)) {
                    shape = Qt::PointingHandCursor;
                    break;
                }
            }
            viewport->setCursor(shape);
        }
    }
    // Seconds per move; the console shows it with an SI prefix ("u" for microseconds).
    state.counters["per_move"] = benchmark::Counter(double(state.iterations()) * points.size(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

// The paired benchmarks take the same cell counts, so their results can be set against each other
// size by size.
BENCHMARK(BM_LoadUnitPaint)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_PlainCellsPaint)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_PlainCellsSameTextsPaint)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_LoadUnitMoves)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_PlainCellsMoves)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(3);

QT_WARNING_POP

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plug-in when constructed.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    ObjectParser::addObjectCreateInterface(new GuiObjectCreator, QString());
    // The names must match the registered functions, and "per_move" the counter that both move
    // benchmarks set; rename them together.
    return BenchPairs::run(argc, argv,
                           {{"BM_LoadUnitPaint", "BM_PlainCellsPaint", ""},
                            {"BM_LoadUnitPaint", "BM_PlainCellsSameTextsPaint", ""},
                            {"BM_LoadUnitMoves", "BM_PlainCellsMoves", "per_move"}});
}
