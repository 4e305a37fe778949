// The character raster from screen XML: the container's size from the cell of its font (DejaVu
// Sans Mono, measured here, never assumed), the cell rectangles of the children, margins, the
// mirrored placement in right-to-left containers, and the raster drawing.

#include "widgettestsupport.h"

#include "duravo.h"
#include "zavfontbasedlayout.h"
#include "zavlabel.h"
#include "zavpanel.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTest>
#include "testsupport.h"

using namespace WidgetTest;

// Lets QMargins be used as a column type in the test tables and read back with QFETCH. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(QMargins)

namespace {

// Family and point size are fixed here, so the tests do not depend on the default font of the
// machine.
QFont rasterFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(10);
    return font;
}

// The cell the way the raster defines it: "n" wide, a text line plus a quarter high.
QSizeF expectedCell(const QFont &font)
{
    const QFontMetricsF metrics(font);
    // Fractions are kept on purpose. A text height of 15 gives (15 + 1) * 1.25 = 20 and one of 16
    // gives 21.25; rounding that per cell would put row 24 several pixels off.
    return QSizeF(metrics.horizontalAdvance(QLatin1Char('n')), (metrics.height() + 1.0) * 1.25);
}

} // namespace

// The expected pixels are worked out from the container's own font through expectedCell(), so the
// tests hold no fixed pixel sizes for the raster. The base font has to be set in the settings
// before the screen is parsed, because the raster takes its cell from the font.
class TestZAVFontBasedLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rasterSize_data();
    void rasterSize();
    void cellsToPixels_data();
    void cellsToPixels();
    void otherChildrenAreNotMoved();
    void gridDrawing();
};

// Qt Test runs this slot first and skips the others if it fails. Without the font Qt would
// silently substitute another one.
void TestZAVFontBasedLayout::initTestCase()
{
    QVERIFY2(QFontDatabase().families().contains(QStringLiteral("DejaVu Sans Mono")),
             "fonts-dejavu-core is needed (scripts/install-deps.sh)");
}

// The grid is given as columns by rows, the reverse of the attribute order. Four margins are read
// as left, top, right, bottom. The empty raster with margin 5 comes to 10 x 10 pixels.
void TestZAVFontBasedLayout::rasterSize_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QSize>("grid");
    QTest::addColumn<QMargins>("margins");

    QTest::newRow("80 x 24 without margins") << R"(rows="24" col="80")" << QSize(80, 24) << QMargins();
    QTest::newRow("one margin for all sides") << R"(rows="24" col="80" margins="3")" << QSize(80, 24)
                                              << QMargins(3, 3, 3, 3);
    QTest::newRow("four margins") << R"(rows="2" col="10" margins="1#SEP#2#SEP#3#SEP#4")" << QSize(10, 2)
                                  << QMargins(1, 2, 3, 4);
    QTest::newRow("an empty raster is only its margins") << R"(rows="0" col="0" margins="5")" << QSize(0, 0)
                                                         << QMargins(5, 5, 5, 5);
}

void TestZAVFontBasedLayout::rasterSize()
{
    QFETCH(QString, attributes);
    QFETCH(QSize, grid);
    QFETCH(QMargins, margins);

    Screen screen;
    // Must come before parse(), which builds the raster from the font.
    screen.settings.setBaseFont(rasterFont());
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Panel Name="P" %1/></SubDisplay>)").arg(attributes)));
    auto *container = screen.find<ZAVPanel>(QStringLiteral("P"));
    auto *raster = qobject_cast<ZAVFontBasedLayout *>(container->layout());
    QVERIFY(raster);
    QCOMPARE(container->font().family(), QStringLiteral("DejaVu Sans Mono"));

    const QSizeF cell = expectedCell(container->font());
    QCOMPARE(raster->getRasterSize(), cell);
    // The cell is checked twice, against the formula of this test and against the shared
    // calculation, so the two cannot drift apart unnoticed.
    QCOMPARE(raster->getRasterSize(), GetDuravo()->calculateRasterSize(container->font(), false));
    QCOMPARE(raster->getGridSize(), grid);
    // Cells and margins are summed in fractions and rounded once at the end by toSize().
    const QSizeF total(grid.width() * cell.width() + margins.left() + margins.right(),
                       grid.height() * cell.height() + margins.top() + margins.bottom());
    QCOMPARE(raster->getTotalSize(), total);
    // Minimum and maximum are equal, so the raster fixes the size of its container.
    QCOMPARE(container->minimumSize(), total.toSize());
    QCOMPARE(container->maximumSize(), total.toSize());
    QCOMPARE(raster->sizeHint(), total.toSize());
    QCOMPARE(raster->contentsMargins(), margins);
    QCOMPARE(container->property("pGridTypes").toInt(), 1);
    QCOMPARE(container->property("mRasterSize").toSizeF(), cell);
    QCOMPARE(container->property("pGridSize").toSize(), grid);
}

// Positions in the XML count from 1 and the expected cells from 0, so x="11" y="3" becomes column
// 10, row 2. The rows from right to left expect the same cells, as the mirroring is worked out in
// the test itself.
void TestZAVFontBasedLayout::cellsToPixels_data()
{
    QTest::addColumn<QString>("containerAttributes");
    QTest::addColumn<QString>("childAttributes");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<QRectF>("cells"); // left column, top row, width, height

    QTest::newRow("column 10, row 2, 5 x 1") << "" << R"(x="11" y="3" w="5" h="1")" << false << QMargins()
                                             << QRectF(10, 2, 5, 1);
    QTest::newRow("with margins") << R"(margins="4#SEP#6#SEP#8#SEP#10")" << R"(x="11" y="3" w="5" h="1")" << false
                                  << QMargins(4, 6, 8, 10) << QRectF(10, 2, 5, 1);
    // Positions and sizes may be fractions: x="1.5" becomes 0.5 columns from the left edge.
    QTest::newRow("half cells") << "" << R"(x="1.5" y="1" w="2.5" h="2")" << false << QMargins()
                                << QRectF(0.5, 0, 2.5, 2);
    QTest::newRow("right to left is mirrored") << R"(ld="1")" << R"(x="11" y="3" w="5" h="1")" << true << QMargins()
                                               << QRectF(10, 2, 5, 1);
    QTest::newRow("right to left with margins") << R"(ld="1" margins="4#SEP#6#SEP#8#SEP#10")"
                                                << R"(x="11" y="3" w="5" h="1")" << true << QMargins(4, 6, 8, 10)
                                                << QRectF(10, 2, 5, 1);
}

void TestZAVFontBasedLayout::cellsToPixels()
{
    QFETCH(QString, containerAttributes);
    QFETCH(QString, childAttributes);
    QFETCH(bool, rightToLeft);
    QFETCH(QMargins, margins);
    QFETCH(QRectF, cells);

    Screen screen;
    screen.settings.setBaseFont(rasterFont());
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Panel Name="P" rows="24" col="80" %1>)"
                                        R"(<Label Name="L" %2 T="text"/></Panel></SubDisplay>)")
                             .arg(containerAttributes, childAttributes)));
    auto *container = screen.find<ZAVPanel>(QStringLiteral("P"));
    auto *raster = qobject_cast<ZAVFontBasedLayout *>(container->layout());
    QVERIFY(raster);
    QCOMPARE(container->layoutDirection() == Qt::RightToLeft, rightToLeft);
    // The children get their final geometry when the window is shown and its layouts run.
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));

    const QSizeF cell = expectedCell(container->font());
    const qreal total = 80 * cell.width() + margins.left() + margins.right();
    const qreal width = cells.width() * cell.width();
    // From right to left the column is counted from the right edge, and the left margin applies on
    // that side. With a cell 8 pixels wide and side margins 4 and 8 the total is 652, so column 10
    // with width 5 starts at 652 - 4 - 80 - 40 = 528 instead of 4 + 80 = 84.
    const qreal left = rightToLeft ? total - margins.left() - cells.left() * cell.width() - width
                                   : margins.left() + cells.left() * cell.width();
    const QRectF expected(left, margins.top() + cells.top() * cell.height(), width, cells.height() * cell.height());
    auto *label = screen.find<QWidget>(QStringLiteral("L"));
    // The rectangle is rounded only after the whole calculation, so position and size do not pick
    // up separate errors per cell.
    QCOMPARE(label->geometry(), expected.toRect());
    // Mirrored margins: the contents margins swap their sides.
    if (rightToLeft)
        QCOMPARE(raster->contentsMargins(),
                 QMargins(margins.right(), margins.top(), margins.left(), margins.bottom()));
    QCOMPARE(label->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
}

void TestZAVFontBasedLayout::otherChildrenAreNotMoved()
{
    Screen screen;
    screen.settings.setBaseFont(rasterFont());
    QVERIFY(screen.parse(R"(<SubDisplay><Panel Name="P" rows="10" col="40"><Label Name="L" x="3" y="2" w="4" h="1"/>)"
                         R"(<Label Name="PX" pt="px" x="31" y="21" w="40" h="15"/></Panel></SubDisplay>)"));
    auto *container = screen.find<ZAVPanel>(QStringLiteral("P"));
    auto *raster = qobject_cast<ZAVFontBasedLayout *>(container->layout());
    QVERIFY(raster);
    // A widget with no raster position is put in the layout by hand. It is counted as an item but
    // keeps the geometry it was given.
    auto *plain = new QWidget(container);
    plain->setGeometry(7, 8, 9, 10);
    raster->addWidget(plain);
    QCOMPARE(raster->count(), 3);
    // Calling setGeometry() directly runs the placement without showing a window.
    raster->setGeometry(QRect(QPoint(0, 0), container->size()));
    QCOMPARE(plain->geometry(), QRect(7, 8, 9, 10));
    // A child placed in pixels keeps its pixel rectangle.
    QCOMPARE(screen.find<QWidget>(QStringLiteral("PX"))->geometry(), QRect(30, 20, 40, 15));
    const QSizeF cell = raster->getRasterSize();
    // The label is still placed by cells: x="3" y="2" means two columns and one row from the
    // corner.
    QCOMPARE(screen.find<QWidget>(QStringLiteral("L"))->geometry(),
             QRectF(2 * cell.width(), cell.height(), 4 * cell.width(), cell.height()).toRect());
    // The layout holds the items 0 to 2. QLayout expects a null pointer for an index outside the
    // range, since its callers count up until they get one.
    QVERIFY(!raster->itemAt(3));
    QVERIFY(!raster->takeAt(-1));
}

void TestZAVFontBasedLayout::gridDrawing()
{
    Screen screen;
    screen.settings.setBaseFont(rasterFont());
    // The two panels differ only in showGrid, so a difference between their pictures comes from
    // the raster drawing.
    QVERIFY(screen.parse(R"(<SubDisplay><Panel Name="P" rows="6" col="12"/><Panel Name="G" rows="6" col="12" showGrid="true"/>)"
                         R"(</SubDisplay>)"));
    auto *plain = screen.find<ZAVPanel>(QStringLiteral("P"));
    auto *grid = screen.find<ZAVPanel>(QStringLiteral("G"));
    const QImage without = plain->grab().toImage();
    const QImage with = grid->grab().toImage();
    // Images of different size are unequal as well, so the sizes are compared before the contents.
    QCOMPARE(with.size(), without.size());
    QVERIFY(with != without);

    // Row 5 carries a dark number, row 4 a light one, in the first cell of the row.
    auto *raster = static_cast<ZAVFontBasedLayout *>(grid->layout());
    const QSizeF cell = raster->getRasterSize();
    // Returns the lowest grey value in the first cell of a row, with rows counted from 1. A lower
    // value means a darker number.
    auto darkest = [&](int row) {
        int value = 255;
        // The box is drawn in by a pixel on each side so that lines along the cell borders do not
        // count as part of the number.
        const QRect box = QRectF(QPointF(0, (row - 1) * cell.height()), QSizeF(cell.width(), cell.height() - 1))
                              .toAlignedRect()
                              .adjusted(1, 1, -1, -1);
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x)
                value = qMin(value, qGray(with.pixel(x, y)));
        }
        return value;
    };
    // Prints both grey values on failure, since the pictures themselves are not kept.
    QVERIFY2(darkest(5) < darkest(4), qPrintable(QStringLiteral("%1 %2").arg(darkest(5)).arg(darkest(4))));
    // Row 1 carries no row number: its first cell holds only the column number 1, drawn light.
    QVERIFY(darkest(1) > darkest(5));
}

QTEST_MAIN(TestZAVFontBasedLayout)
#include "tst_zavfontbasedlayout.moc"
