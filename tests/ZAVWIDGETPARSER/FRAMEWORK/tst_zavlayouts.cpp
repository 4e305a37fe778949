// The layouts of containers from screen XML: the creator's choice by "layout", margins and
// spacing, box spacers, alignment and insertion beside siblings, grid cells and spans, square cells
// of the uniform grid, flow wrapping, and the splitter with its kept pane sizes.

#include "widgettestsupport.h"

#include "zavboxlayout.h"
#include "zavflowlayout.h"
#include "zavfontbasedlayout.h"
#include "zavgridlayout.h"
#include "zavlabel.h"
#include "zavpanel.h"
#include "zavsplitterlayout.h"
#include "zavuniformgridlayout.h"

#include <QFile>
#include <QGroupBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>
#include <QPainter>
#include "testsupport.h"

using namespace WidgetTest;

// Parses a panel with a few children from generated screen XML and reads back what the creator
// built: class of the layout, margins, order of the items and the positions they get. Small
// helpers write the markup and turn layouts and splitters into lists of names, so that one
// comparison checks a whole order. Many tests set a geometry or activate the layout without a
// window; those on kept pane sizes show it first, because they need real sizes. The declaration
// here lets QMargins be used as a column of test data.
Q_DECLARE_METATYPE(QMargins)

namespace {

// A label of a fixed size in pixels.
QString box(const QString &name, int width, int height, const QString &extra = QString())
{
    // Equal minimum and maximum fix the size, so the positions expected in the tests can be worked
    // out by hand. The extra attributes are filled in last, because each arg() call replaces the
    // lowest marker still present and would otherwise also touch a percent mark inside them.
    return QStringLiteral(R"(<Label Name="%1" minW="%2" maxW="%2" minH="%3" maxH="%3" %4/>)")
        .arg(name)
        .arg(width)
        .arg(height)
        .arg(extra);
}

QString panel(const QString &attributes, const QString &children)
{
    // The two-argument form of arg() fills both markers in one pass, so a percent mark in the
    // attributes is not taken for the place of the children.
    return QStringLiteral(R"(<SubDisplay><Panel Name="P" %1>%2</Panel></SubDisplay>)").arg(attributes, children);
}

// The layout items as names: widgets by object name, spacers as "|".
QStringList itemNames(QLayout *layout)
{
    // An item that is neither a widget nor a spacer, such as a nested layout, adds no entry to the
    // list.
    QStringList out;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget())
            out << item->widget()->objectName();
        else if (item->spacerItem())
            out << QStringLiteral("|");
    }
    return out;
}

QStringList paneNames(QSplitter *splitter)
{
    QStringList out;
    // The index in a QSplitter follows the order of the panes on screen, so the list reads from
    // left to right or from top to bottom.
    for (int i = 0; i < splitter->count(); ++i)
        out << splitter->widget(i)->objectName();
    return out;
}

} // namespace

class TestZAVLayouts : public QObject
{
    Q_OBJECT

private slots:
    void creatorChoice_data();
    void creatorChoice();
    void marginsAndSpacing_data();
    void marginsAndSpacing();
    void boxSpacersPushAlongTheDirection_data();
    void boxSpacersPushAlongTheDirection();
    void boxAlignment();
    void boxInsertion_data();
    void boxInsertion();
    void boxPaintsItsItems();
    void gridCells_data();
    void gridCells();
    void uniformGridHeightFollowsWidth_data();
    void uniformGridHeightFollowsWidth();
    void flowWrapping_data();
    void flowWrapping();
    void flowSpacersAndInsertion();
    void splitterPanes_data();
    void splitterPanes();
    void splitterFullscreen();
    void splitterHandsReturnDataOn();
    void splitterKeepsPaneSizes();
    void splitterStateNeverTurnsIt();
    void screensLayOutWithoutOverlap_data();
    void screensLayOutWithoutOverlap();
};

void TestZAVLayouts::creatorChoice_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("layoutClass");
    // Holds a QBoxLayout direction for box rows and a Qt orientation for splitter rows. The other
    // rows carry 0, which creatorChoice() does not read.
    QTest::addColumn<int>("direction");
    // An invalid QVariant stands for a property that was never set. The rows expect 2 whenever a
    // layout attribute is given, even one that leads to no layout, and 1 for rows with col.
    QTest::addColumn<QVariant>("gridTypes");

    QTest::newRow("v is a top-to-bottom box") << R"(layout="v")" << "ZAVBoxLayout" << int(QBoxLayout::TopToBottom)
                                              << QVariant(2);
    QTest::newRow("vertical is a top-to-bottom box")
        << R"(layout="vertical")" << "ZAVBoxLayout" << int(QBoxLayout::TopToBottom) << QVariant(2);
    QTest::newRow("h is a left-to-right box") << R"(layout="h")" << "ZAVBoxLayout" << int(QBoxLayout::LeftToRight)
                                              << QVariant(2);
    QTest::newRow("horizontal is a left-to-right box")
        << R"(layout="horizontal")" << "ZAVBoxLayout" << int(QBoxLayout::LeftToRight) << QVariant(2);
    QTest::newRow("vs is a vertical splitter") << R"(layout="vs")" << "ZAVSplitterLayout" << int(Qt::Vertical)
                                               << QVariant(2);
    QTest::newRow("vSplitter is a vertical splitter")
        << R"(layout="vSplitter")" << "ZAVSplitterLayout" << int(Qt::Vertical) << QVariant(2);
    QTest::newRow("hs is a horizontal splitter") << R"(layout="hs")" << "ZAVSplitterLayout" << int(Qt::Horizontal)
                                                 << QVariant(2);
    QTest::newRow("hSplitter is a horizontal splitter")
        << R"(layout="hSplitter")" << "ZAVSplitterLayout" << int(Qt::Horizontal) << QVariant(2);
    QTest::newRow("grid") << R"(layout="grid")" << "ZAVGridLayout" << 0 << QVariant(2);
    QTest::newRow("uniformGrid") << R"(layout="uniformGrid")" << "ZAVUniformGridLayout" << 0 << QVariant(2);
    QTest::newRow("hflow") << R"(layout="hflow")" << "ZAVFlowLayout" << 0 << QVariant(2);
    QTest::newRow("horizontalFlow") << R"(layout="horizontalFlow")" << "ZAVFlowLayout" << 0 << QVariant(2);
    // The values are case-sensitive: "Grid" does not match "grid". The container is still marked
    // with 2, so this mark alone does not prove that there is a layout.
    QTest::newRow("an unknown value makes no layout but marks the container")
        << R"(layout="Grid")" << "" << 0 << QVariant(2);
    QTest::newRow("rows and col make the character raster")
        << R"(rows="3" col="10")" << "ZAVFontBasedLayout" << 0 << QVariant(1);
    QTest::newRow("rows alone make no layout") << R"(rows="3")" << "" << 0 << QVariant();
    QTest::newRow("a col that is no number makes no layout") << R"(rows="3" col="x")" << "" << 0 << QVariant();
    // Both ways of asking for a layout are present, and the mark has to be 2 and not 1, so the
    // rows and col attributes have no say here.
    QTest::newRow("layout wins over rows and col")
        << R"(layout="grid" rows="3" col="10")" << "ZAVGridLayout" << 0 << QVariant(2);
}

void TestZAVLayouts::creatorChoice()
{
    QFETCH(QString, attributes);
    QFETCH(QString, layoutClass);
    QFETCH(int, direction);
    QFETCH(QVariant, gridTypes);

    Screen screen;
    // Both children carry a gridPos, since a grid without positions would not take them in; the
    // same two children serve the other layouts too.
    QVERIFY(screen.parse(panel(attributes, box("A", 10, 10, R"(gridPos="0#SEP#0")")
                                               + box("B", 10, 10, R"(gridPos="0#SEP#1")"))));
    auto *container = screen.find<ZAVPanel>(QStringLiteral("P"));
    QVERIFY(container);
    QCOMPARE(container->property("pGridTypes"), gridTypes);

    if (layoutClass == QLatin1String("ZAVSplitterLayout")) {
        // A splitter is a widget and not a QLayout, so it is looked for among the children. The
        // search takes direct children only, which also shows that it sits right inside the
        // container.
        auto *splitter = container->findChild<ZAVSplitterLayout *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(splitter);
        QCOMPARE(int(splitter->orientation()), direction);
        QCOMPARE(paneNames(splitter), (QStringList{"A", "B"}));
        return;
    }
    QLayout *layout = container->layout();
    if (layoutClass.isEmpty()) {
        QVERIFY(!layout);
        return;
    }
    QVERIFY(layout);
    // The class name is compared exactly, as a cast would also accept a class derived from the
    // expected one.
    QCOMPARE(QString::fromLatin1(layout->metaObject()->className()), layoutClass);
    QVERIFY(dynamic_cast<ZAVStructureObject *>(layout));
    if (auto *boxLayout = qobject_cast<ZAVBoxLayout *>(layout))
        QCOMPARE(int(boxLayout->direction()), direction);
    QCOMPARE(itemNames(layout), (QStringList{"A", "B"}));
    if (layoutClass == QLatin1String("ZAVFontBasedLayout")) {
        auto *raster = static_cast<ZAVFontBasedLayout *>(layout);
        // The raster container must publish the same cell size as its layout uses. Its grid size
        // is columns by rows, so rows="3" col="10" gives QSize(10, 3).
        QCOMPARE(container->property("mRasterSize").toSizeF(), raster->getRasterSize());
        QCOMPARE(container->property("pGridSize").toSize(), QSize(10, 3));
    }
}

void TestZAVLayouts::marginsAndSpacing_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<int>("spacing");

    // The same seven cases run for a box, a grid and a flow layout. The layout name goes in front
    // of the row name to keep the names different.
    for (const QString &layout : {QStringLiteral("v"), QStringLiteral("grid"), QStringLiteral("hflow")}) {
        const QByteArray l = layout.toLatin1();
        QTest::addRow("%s: nothing given is 0 everywhere", l.constData()) << layout << "" << QMargins() << 0;
        QTest::addRow("%s: one number sets all four margins", l.constData())
            << layout << R"(margins="4")" << QMargins(4, 4, 4, 4) << 0;
        QTest::addRow("%s: four numbers are left, top, right, bottom", l.constData())
            << layout << R"(margins="1#SEP#2#SEP#3#SEP#4")" << QMargins(1, 2, 3, 4) << 0;
        // The list is split at "#SEP#" and the empty items fall out, so 1, 2, 3 and 4 remain and
        // count as four numbers.
        QTest::addRow("%s: empty items are dropped", l.constData())
            << layout << R"(margins="#SEP#1#SEP##SEP#2#SEP#3#SEP#4#SEP#")" << QMargins(1, 2, 3, 4) << 0;
        // Only one or four numbers are accepted; any other count here leaves the margins at 0, and
        // no part of the list is applied.
        QTest::addRow("%s: two numbers change nothing", l.constData())
            << layout << R"(margins="5#SEP#6")" << QMargins() << 0;
        QTest::addRow("%s: a item that is no number changes nothing", l.constData())
            << layout << R"(margins="1#SEP#x#SEP#3#SEP#4")" << QMargins() << 0;
        QTest::addRow("%s: spacing", l.constData()) << layout << R"(spacing="7")" << QMargins() << 7;
    }
}

void TestZAVLayouts::marginsAndSpacing()
{
    QFETCH(QString, layout);
    QFETCH(QString, attributes);
    QFETCH(QMargins, margins);
    QFETCH(int, spacing);

    Screen screen;
    QVERIFY(screen.parse(panel(QStringLiteral(R"(layout="%1" %2)").arg(layout, attributes), box("A", 10, 10))));
    QLayout *l = screen.find<ZAVPanel>(QStringLiteral("P"))->layout();
    QVERIFY(l);
    QCOMPARE(l->contentsMargins(), margins);
    // Each kind of layout is asked in its own way. A QGridLayout keeps two spacings, and its
    // spacing() gives a single number only if both are equal, so they are read one by one.
    if (auto *flow = qobject_cast<ZAVFlowLayout *>(l)) {
        QCOMPARE(flow->getHorizontalSpacing(), spacing);
        QCOMPARE(flow->getVerticalSpacing(), spacing);
    } else if (auto *grid = qobject_cast<QGridLayout *>(l)) {
        QCOMPARE(grid->horizontalSpacing(), spacing);
        QCOMPARE(grid->verticalSpacing(), spacing);
    } else {
        QCOMPARE(l->spacing(), spacing);
    }
}

void TestZAVLayouts::boxSpacersPushAlongTheDirection_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("spacer");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QPoint>("position");

    // The spacer value works like two bits: 1 puts a spacer before the child, 2 one after it, and
    // 3 both. The free width is 300 - 50 = 250, so the child moves to x = 250.
    QTest::newRow("h, spacer 1 pushes the child to the right")
        << "h" << 1 << QStringList{"|", "A"} << QPoint(250, 0);
    QTest::newRow("h, spacer 2 keeps the child on the left") << "h" << 2 << QStringList{"A", "|"} << QPoint(0, 0);
    // Two spacers share the free space equally: 250 / 2 = 125. For the vertical box below it is
    // (200 - 20) / 2 = 90.
    QTest::newRow("h, spacer 3 centres the child") << "h" << 3 << QStringList{"|", "A", "|"} << QPoint(125, 0);
    QTest::newRow("v, spacer 1 pushes the child down") << "v" << 1 << QStringList{"|", "A"} << QPoint(0, 180);
    QTest::newRow("v, spacer 3 centres the child") << "v" << 3 << QStringList{"|", "A", "|"} << QPoint(0, 90);
    QTest::newRow("h, no spacer") << "h" << 0 << QStringList{"A"} << QPoint(0, 0);
}

void TestZAVLayouts::boxSpacersPushAlongTheDirection()
{
    QFETCH(QString, layout);
    QFETCH(int, spacer);
    QFETCH(QStringList, items);
    QFETCH(QPoint, position);

    Screen screen;
    // The alignment to left and top is needed because a child of fixed size would otherwise be
    // centred in its cell, and the expected 0 across the direction would not hold.
    QVERIFY(screen.parse(panel(QStringLiteral(R"(layout="%1")").arg(layout),
                               box("A", 50, 20, QStringLiteral(R"(spacer="%1" gridAlign="l#SEP#t")").arg(spacer)))));
    auto *container = screen.find<ZAVPanel>(QStringLiteral("P"));
    QCOMPARE(itemNames(container->layout()), items);
    // The geometry is set on the layout itself, so the positions are there without a shown window.
    container->layout()->setGeometry(QRect(0, 0, 300, 200));
    QCOMPARE(screen.find<QWidget>(QStringLiteral("A"))->pos(), position);
}

void TestZAVLayouts::boxAlignment()
{
    Screen screen;
    // gridAlign holds a horizontal and a vertical part. B's second part is unknown and is dropped,
    // while its first part still applies; C has no alignment at all.
    QVERIFY(screen.parse(panel(R"(layout="v")", box("A", 50, 20, R"(gridAlign="r#SEP#vc")")
                                                    + box("B", 50, 20, R"(gridAlign="c#SEP#xx")")
                                                    + box("C", 50, 20))));
    QLayout *l = screen.find<ZAVPanel>(QStringLiteral("P"))->layout();
    QCOMPARE(l->itemAt(0)->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(l->itemAt(1)->alignment(), Qt::Alignment(Qt::AlignHCenter));
    QCOMPARE(l->itemAt(2)->alignment(), Qt::Alignment());
    l->setGeometry(QRect(0, 0, 300, 300));
    // A is moved to the right edge, 300 - 50 = 250. B is centred, (300 - 50) / 2 = 125.
    QCOMPARE(screen.find<QWidget>(QStringLiteral("A"))->x(), 250);
    QCOMPARE(screen.find<QWidget>(QStringLiteral("B"))->x(), 125);
}

void TestZAVLayouts::boxInsertion_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("insertAfter the first sibling")
        << box("A", 5, 5) + box("B", 5, 5) + box("C", 5, 5, R"(insertAfter="A")") << QStringList{"A", "C", "B"};
    QTest::newRow("insertBefore the first sibling")
        << box("A", 5, 5) + box("B", 5, 5) + box("C", 5, 5, R"(insertBefore="A")") << QStringList{"C", "A", "B"};
    QTest::newRow("insertAfter the last sibling")
        << box("A", 5, 5) + box("B", 5, 5) + box("C", 5, 5, R"(insertAfter="B")") << QStringList{"A", "B", "C"};
    // X exists as a sibling but was itself left out of the layout, because it names nobody. C
    // finds its sibling yet has no place beside it, so it goes to the end.
    QTest::newRow("insertAfter a sibling that is not in the layout appends")
        << box("A", 5, 5) + box("X", 5, 5, R"(insertAfter="nobody")") + box("B", 5, 5)
               + box("C", 5, 5, R"(insertAfter="X")")
        << QStringList{"A", "B", "C"};
    // Here no sibling of that name exists at all, and the child is not added, not even at the end.
    // Its widget is simply missing from the items.
    QTest::newRow("insertAfter naming no sibling leaves the child out")
        << box("A", 5, 5) + box("C", 5, 5, R"(insertAfter="nobody")") << QStringList{"A"};
    QTest::newRow("insertBefore naming no sibling leaves the child out")
        << box("A", 5, 5) + box("C", 5, 5, R"(insertBefore="nobody")") << QStringList{"A"};
    // The search must stop at the first match. Going on would insert the same widget a second
    // time, beside the other A.
    QTest::newRow("two siblings of the name: the child is inserted once, after the first")
        << box("A", 5, 5) + box("B", 5, 5) + box("A", 5, 5) + box("C", 5, 5, R"(insertAfter="A")")
        << QStringList{"A", "C", "B", "A"};
    QTest::newRow("two siblings of the name: inserted once before the first")
        << box("A", 5, 5) + box("B", 5, 5) + box("A", 5, 5) + box("C", 5, 5, R"(insertBefore="A")")
        << QStringList{"C", "A", "B", "A"};
    // Only the widget goes beside A. Its spacer is not moved with it but lands at the end of the
    // layout: A, C, B and then the spacer.
    QTest::newRow("spacers stay around the inserted child")
        << box("A", 5, 5) + box("B", 5, 5) + box("C", 5, 5, R"(insertAfter="A" spacer="1")")
        << QStringList{"A", "C", "B", "|"};
}

void TestZAVLayouts::boxInsertion()
{
    QFETCH(QString, children);
    QFETCH(QStringList, items);

    Screen screen;
    QVERIFY(screen.parse(panel(R"(layout="h")", children)));
    QCOMPARE(itemNames(screen.find<ZAVPanel>(QStringLiteral("P"))->layout()), items);
}

void TestZAVLayouts::boxPaintsItsItems()
{
    Screen screen;
    QVERIFY(screen.parse(panel(R"(layout="h" margins="10")", box("A", 30, 30) + box("B", 30, 30))));
    auto *container = screen.find<ZAVPanel>(QStringLiteral("P"));
    container->resize(200, 100);
    // No window is shown, so the layout has to be activated by hand; without this the items would
    // not have the geometry that the frames are measured against.
    container->layout()->activate();
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    static_cast<ZAVBoxLayout *>(container->layout())->paintGrid(&painter);
    painter.end();
    // Item frames start at the items' corners; the contents frame at the margins.
    // Dotted: some pixels of each frame line are drawn, none beside them.
    auto drawn = [&image](int x, int y1, int y2) {
        // Counts the pixels of one column that are not white. The frames are dotted, so the checks
        // below ask for a minimum number and not for a full line.
        int count = 0;
        for (int y = y1; y <= y2; ++y)
            count += image.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
        return count;
    };
    for (int i = 0; i < 2; ++i) {
        const QRect item = container->layout()->itemAt(i)->geometry();
        QVERIFY(drawn(item.left(), item.top(), item.bottom()) > 5);
        // The right line of a frame lies at left + width, one pixel beyond QRect::right(), which
        // is left + width - 1.
        QVERIFY(drawn(item.left() + item.width(), item.top(), item.bottom()) > 5);
        // Five pixels inside the item nothing may be drawn. The top and bottom rows are left out
        // of the count, because the horizontal lines of the frame cross this column there.
        QCOMPARE(drawn(item.left() + 5, item.top() + 1, item.bottom() - 1), 0);
    }
    // With margins of 10 in a picture of 200 x 100 the contents run from x = 10 to 189 and from y
    // = 10 to 89. The two columns outside, 5 and 190, must stay white over the whole height.
    QVERIFY(drawn(10, 10, 89) > 20);
    QVERIFY(drawn(189, 10, 89) > 20);
    QCOMPARE(drawn(5, 0, 99), 0);
    QCOMPARE(drawn(190, 0, 99), 0);
}

void TestZAVLayouts::gridCells_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QList<int>>("cell"); // row, column, row span, column span; empty: not laid out
    QTest::addColumn<int>("alignment");

    QTest::newRow("row and column") << R"(gridPos="2#SEP#0")" << QList<int>{2, 0, 1, 1} << 0;
    QTest::newRow("spans") << R"(gridPos="0#SEP#0#SEP#1#SEP#3")" << QList<int>{0, 0, 1, 3} << 0;
    // The two attributes name different cells, so the result (1, 2) can only come from LayoutInfo.
    QTest::newRow("LayoutInfo wins over gridPos")
        << R"(gridPos="3#SEP#3" LayoutInfo="1#SEP#2")" << QList<int>{1, 2, 1, 1} << 0;
    QTest::newRow("no position: not laid out") << "" << QList<int>{} << 0;
    // A usable position has two or four items. The first child at (0, 0) makes the grid one column
    // wide, so the next free cell is (1, 0). The three rows below fall back to the same cell.
    QTest::newRow("three items take the next free cell") << R"(gridPos="1#SEP#2#SEP#3")" << QList<int>{1, 0, 1, 1}
                                                         << 0;
    QTest::newRow("items that are no numbers take the next free cell")
        << R"(gridPos="a#SEP#b")" << QList<int>{1, 0, 1, 1} << 0;
    QTest::newRow("a negative row takes the next free cell")
        << R"(gridPos="-1#SEP#0")" << QList<int>{1, 0, 1, 1} << 0;
    // The row number is valid as an integer, so it takes a limit to refuse it. A QGridLayout keeps
    // data for its rows, and a single cell that far down would make it grow to match.
    QTest::newRow("an absurd row takes the next free cell")
        << R"(gridPos="99999999#SEP#0")" << QList<int>{1, 0, 1, 1} << 0;
    // The number is a sum of Qt alignment flags: 130 = 2 + 128, that is AlignRight and
    // AlignVCenter.
    QTest::newRow("gridAlign as Qt flags") << R"(gridPos="1#SEP#1" gridAlign="130")" << QList<int>{1, 1, 1, 1}
                                           << int(Qt::AlignRight | Qt::AlignVCenter);
}

void TestZAVLayouts::gridCells()
{
    QFETCH(QString, extra);
    QFETCH(QList<int>, cell);
    QFETCH(int, alignment);

    Screen screen;
    QVERIFY(screen.parse(panel(R"(layout="grid")",
                               box("First", 10, 10, R"(gridPos="0#SEP#0")") + box("C", 10, 10, extra))));
    auto *grid = qobject_cast<ZAVGridLayout *>(screen.find<ZAVPanel>(QStringLiteral("P"))->layout());
    QVERIFY(grid);
    auto *child = screen.find<QWidget>(QStringLiteral("C"));
    const int index = grid->indexOf(child);
    // An empty list stands for a child that must not be in the layout, for which indexOf() gives
    // -1. The position is not asked for then, as there is none.
    if (cell.isEmpty()) {
        QCOMPARE(index, -1);
        return;
    }
    QVERIFY(index >= 0);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    QCOMPARE((QList<int>{row, column, rowSpan, columnSpan}), cell);
    QCOMPARE(int(grid->itemAt(index)->alignment()), alignment);
}

void TestZAVLayouts::uniformGridHeightFollowsWidth_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // (300 - 2 * 6) / 3 = 96 per cell; two rows and one spacing.
    QTest::newRow("3 columns, spacing 6, 2 rows") << R"(spacing="6")" << 300 << 198;
    // (300 - 12 - 4 - 4) / 3 = 93; 2 * 93 + 6 + 4 + 4.
    QTest::newRow("with margins 4") << R"(spacing="6" margins="4")" << 300 << 200;
    // (301 - 12) / 3 = 96.33, cut to 96.
    QTest::newRow("the cell side is cut to whole pixels") << R"(spacing="6")" << 301 << 198;
    // 90 / 3 = 30 for each cell side, and two rows without spacing or margins make 60.
    QTest::newRow("no spacing") << "" << 90 << 60;
}

void TestZAVLayouts::uniformGridHeightFollowsWidth()
{
    QFETCH(QString, attributes);
    QFETCH(int, width);
    QFETCH(int, height);

    QString cells;
    // Makes two rows of three cells, named C00 to C12. The height depends on the number of rows
    // and columns as well as on the width.
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c)
            cells += box(QStringLiteral("C%1%2").arg(r).arg(c), 10, 10,
                         QStringLiteral(R"(gridPos="%1#SEP#%2")").arg(r).arg(c));
    }
    Screen screen;
    QVERIFY(screen.parse(panel(QStringLiteral(R"(layout="uniformGrid" %1)").arg(attributes), cells)));
    auto *container = screen.find<ZAVPanel>(QStringLiteral("P"));
    auto *grid = qobject_cast<ZAVUniformGridLayout *>(container->layout());
    QVERIFY(grid);
    QVERIFY(grid->hasHeightForWidth());
    QCOMPARE(grid->heightForWidth(width), height);
    QVERIFY(container->hasHeightForWidth());
    // The panel has to give the same answer as its layout, because a layout around the panel asks
    // the widget and would otherwise not learn the height the square cells need.
    QCOMPARE(container->heightForWidth(width), height);
}

void TestZAVLayouts::flowWrapping_data()
{
    QTest::addColumn<QString>("spacing");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QPoint>>("positions");
    QTest::addColumn<int>("height");

    // Two items and a gap take 100 + 10 + 100 = 210, a third would need 320 and does not fit into
    // 250. It starts a new line at y = 30 + 10 = 40, which makes the height 40 + 30 = 70.
    QTest::newRow("three 100-wide items in 250: two on the first line")
        << R"(spacing="10")" << 250 << QList<QPoint>{{0, 0}, {110, 0}, {0, 40}} << 70;
    QTest::newRow("all on one line when wide enough")
        << R"(spacing="10")" << 400 << QList<QPoint>{{0, 0}, {110, 0}, {220, 0}} << 30;
    // An item that is too wide even for an empty line is placed there anyway, so the wrapping
    // cannot run on without placing anything. Three lines and two gaps: 3 * 30 + 2 * 10 = 110.
    QTest::newRow("a line narrower than an item still takes it")
        << R"(spacing="10")" << 50 << QList<QPoint>{{0, 0}, {0, 40}, {0, 80}} << 110;
    QTest::newRow("without spacing the items touch") << "" << 250 << QList<QPoint>{{0, 0}, {100, 0}, {0, 30}} << 60;
    // The margins leave 260 - 2 * 5 = 250 for the items, the same as in the first row. Each
    // position moves by 5, and the height grows by both margins: 70 + 10 = 80.
    QTest::newRow("margins move the items and add to the height")
        << R"(spacing="10" margins="5")" << 260 << QList<QPoint>{{5, 5}, {115, 5}, {5, 45}} << 80;
}

void TestZAVLayouts::flowWrapping()
{
    QFETCH(QString, spacing);
    QFETCH(int, width);
    QFETCH(QList<QPoint>, positions);
    QFETCH(int, height);

    Screen screen;
    QVERIFY(screen.parse(panel(QStringLiteral(R"(layout="hflow" %1)").arg(spacing),
                               box("A", 100, 30) + box("B", 100, 30) + box("C", 100, 30))));
    auto *container = screen.find<ZAVPanel>(QStringLiteral("P"));
    auto *flow = qobject_cast<ZAVFlowLayout *>(container->layout());
    QVERIFY(flow);
    QVERIFY(flow->hasHeightForWidth());
    // The height is asked for before any geometry is set, so measuring must not depend on an
    // earlier placement.
    QCOMPARE(flow->heightForWidth(width), height);
    flow->setGeometry(QRect(0, 0, width, 500));
    QCOMPARE(screen.find<QWidget>(QStringLiteral("A"))->pos(), positions.at(0));
    QCOMPARE(screen.find<QWidget>(QStringLiteral("B"))->pos(), positions.at(1));
    QCOMPARE(screen.find<QWidget>(QStringLiteral("C"))->pos(), positions.at(2));
    QCOMPARE(screen.find<QWidget>(QStringLiteral("C"))->size(), QSize(100, 30));
    // The height measured equals the height the placement needs.
    const QWidget *last = screen.find<QWidget>(QStringLiteral("C"));
    // QRect::bottom() is the last pixel row inside, hence the + 1. In the row with margins this is
    // 45 + 30 + 5 = 80.
    QCOMPARE(last->geometry().bottom() + 1 + flow->contentsMargins().bottom(), height);
    QCOMPARE(flow->expandingDirections(), Qt::Orientations());
    QCOMPARE(flow->sizeHint(), flow->minimumSize());
}

void TestZAVLayouts::flowSpacersAndInsertion()
{
    Screen screen;
    QVERIFY(screen.parse(panel(R"(layout="hflow")", box("A", 10, 10) + box("B", 10, 10, R"(spacer="3")")
                                                        + box("C", 10, 10) + box("D", 10, 10, R"(insertAfter="A")"))));
    auto *flow = qobject_cast<ZAVFlowLayout *>(screen.find<ZAVPanel>(QStringLiteral("P"))->layout());
    QVERIFY(flow);
    // The rebuild puts the spacers first and the widgets in child order, D after A.
    QCOMPARE(itemNames(flow), (QStringList{"|", "|", "A", "D", "B", "C"}));
    // Six items have the indexes 0 to 5. Outside of them itemAt() and takeAt() must return null,
    // because Qt walks through a layout by counting up until it gets a null item.
    QVERIFY(!flow->itemAt(6));
    QVERIFY(!flow->itemAt(-1));
    QVERIFY(!flow->takeAt(9));

    Screen before;
    // E names a sibling that does not exist and is still taken in, at the end. This differs from
    // the box layout, which leaves such a child out.
    QVERIFY(before.parse(panel(R"(layout="hflow")", box("A", 10, 10) + box("B", 10, 10) + box("C", 10, 10)
                                                        + box("D", 10, 10, R"(insertBefore="B")")
                                                        + box("E", 10, 10, R"(insertBefore="nobody")"))));
    // E's rebuild takes the children's order again: D's earlier place does not survive it.
    QCOMPARE(itemNames(before.find<ZAVPanel>(QStringLiteral("P"))->layout()),
             (QStringList{"A", "B", "C", "D", "E"}));
    // The counterpart without E: no later rebuild follows, so the place of D before B is still
    // there.
    Screen single;
    QVERIFY(single.parse(panel(R"(layout="hflow")", box("A", 10, 10) + box("B", 10, 10) + box("C", 10, 10)
                                                        + box("D", 10, 10, R"(insertBefore="B")"))));
    QCOMPARE(itemNames(single.find<ZAVPanel>(QStringLiteral("P"))->layout()), (QStringList{"A", "D", "B", "C"}));

    // Minimum size: the largest item's, with twice the uniform margin.
    Screen margins;
    QVERIFY(margins.parse(panel(R"(layout="hflow" margins="3")", box("A", 10, 40) + box("B", 30, 20))));
    // The largest width and the largest height may come from different items: 30 from B and 40
    // from A. Twice the margin of 3 is added to each, which gives 36 x 46.
    QCOMPARE(margins.find<ZAVPanel>(QStringLiteral("P"))->layout()->minimumSize(), QSize(36, 46));
}

void TestZAVLayouts::splitterPanes_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("children");
    QTest::addColumn<QStringList>("panes");

    // Both orientations must order their panes alike, so the same cases run for each of them.
    for (const QString &layout : {QStringLiteral("vs"), QStringLiteral("hs")}) {
        const QByteArray l = layout.toLatin1();
        QTest::addRow("%s: panes in element order", l.constData())
            << layout << box("A", 5, 5) + box("B", 5, 5) << QStringList{"A", "B"};
        QTest::addRow("%s: insertAfter the first pane", l.constData())
            << layout << box("A", 5, 5) + box("B", 5, 5) + box("N", 5, 5, R"(insertAfter="A")")
            << QStringList{"A", "N", "B"};
        QTest::addRow("%s: insertBefore the first pane", l.constData())
            << layout << box("A", 5, 5) + box("B", 5, 5) + box("N", 5, 5, R"(insertBefore="A")")
            << QStringList{"N", "A", "B"};
        QTest::addRow("%s: insertAfter naming no pane leaves the child out", l.constData())
            << layout << box("A", 5, 5) + box("N", 5, 5, R"(insertAfter="nobody")") << QStringList{"A"};
        // As in the box layout, only the first pane of the name counts, and the new pane appears
        // once.
        QTest::addRow("%s: two panes of the name: inserted once", l.constData())
            << layout << box("A", 5, 5) + box("B", 5, 5) + box("A", 5, 5) + box("N", 5, 5, R"(insertAfter="A")")
            << QStringList{"A", "N", "B", "A"};
    }
}

void TestZAVLayouts::splitterPanes()
{
    QFETCH(QString, layout);
    QFETCH(QString, children);
    QFETCH(QStringList, panes);

    Screen screen;
    QVERIFY(screen.parse(panel(QStringLiteral(R"(layout="%1")").arg(layout), children)));
    auto *container = screen.find<ZAVPanel>(QStringLiteral("P"));
    auto *splitter = container->findChild<ZAVSplitterLayout *>();
    QVERIFY(splitter);
    QCOMPARE(paneNames(splitter), panes);
    // The splitter fills its container alone.
    QVERIFY(container->layout());
    QCOMPARE(container->layout()->count(), 1);
    QCOMPARE(container->layout()->itemAt(0)->widget(), splitter);
    QCOMPARE(container->layout()->contentsMargins(), QMargins());
    container->resize(300, 200);
    // The layout is activated by hand, since no window is shown that would do it; after this the
    // splitter must cover the full 300 x 200.
    container->layout()->activate();
    QCOMPARE(splitter->geometry(), QRect(0, 0, 300, 200));
}

void TestZAVLayouts::splitterFullscreen()
{
    Screen screen;
    // The attribute names one pane, and the others are hidden. The pane in the middle is used, so
    // that hiding only the panes before it or only those after it would not pass.
    QVERIFY(screen.parse(panel(R"(layout="vs" fullscreen="B")", box("A", 5, 5) + box("B", 5, 5) + box("C", 5, 5))));
    auto *splitter = screen.find<ZAVPanel>(QStringLiteral("P"))->findChild<ZAVSplitterLayout *>();
    QCOMPARE(splitter->getFullscreen(), QStringLiteral("B"));
    QVERIFY(screen.find<QWidget>(QStringLiteral("A"))->isHidden());
    QVERIFY(!screen.find<QWidget>(QStringLiteral("B"))->isHidden());
    QVERIFY(screen.find<QWidget>(QStringLiteral("C"))->isHidden());
}

void TestZAVLayouts::splitterHandsReturnDataOn()
{
    Screen screen;
    // One combo box is itself a pane, the other sits in a panel that is a pane. The call on the
    // outer panel has to pass through the splitter to reach either, and both fields must end up in
    // the same REC element.
    QVERIFY(screen.parse(panel(R"(layout="hs")",
                               R"(<ComboBox Name="C1" fmt="REC" fld="F1" MDT="1" T="b"><VE value="a"/><VE value="b"/></ComboBox>)"
                               R"(<Panel Name="Q"><ComboBox Name="C2" fmt="REC" fld="F2" MDT="1" T="a"><VE value="a"/></ComboBox></Panel>)")));
    auto *container = screen.find<ZAVPanel>(QStringLiteral("P"));
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    QVERIFY(container->appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QCOMPARE(doc.toString(-1), QStringLiteral("<DataIn><REC><F1>b</F1><F2>a</F2></REC></DataIn>"));
}

void TestZAVLayouts::splitterKeepsPaneSizes()
{
    // The labels get no fixed size here, because panes of equal minimum and maximum height could
    // not take the sizes that the test sets.
    const QString xml = panel(R"(layout="vs")", R"(<Label Name="A"/><Label Name="B"/>)");
    // The store is declared outside the inner block, so it outlives the first screen. The second
    // one then gets its sizes from the store alone.
    ObjectSettings store;
    QList<int> dragged;
    QList<int> untouched;
    {
        Screen first;
        QVERIFY(first.parse(xml));
        auto *container = first.find<ZAVPanel>(QStringLiteral("P"));
        container->resize(100, 300);
        // The window must be visible before the sizes are read, as a splitter shares out its space
        // only when it is laid out.
        first.rootWidget()->show();
        QVERIFY(QTest::qWaitForWindowExposed(first.rootWidget(), ZavTest::hangBoundMs()));
        auto *splitter = container->findChild<ZAVSplitterLayout *>();
        untouched = splitter->sizes();
        splitter->setSizes({60, 240});
        // The sizes are read back and not assumed to be 60 and 240: the handle needs some of the
        // 300 pixels, so the splitter adjusts what it was given.
        dragged = splitter->sizes();
        // Without a real difference from the sizes of an untouched splitter, the comparison at the
        // end would prove nothing.
        QVERIFY(dragged != untouched);
        container->saveObjectSettings(&store, QStringLiteral("DSP"), QStringLiteral("FMT"));
    }
    // Shows where the value is kept: below display, format and the name of the panel, not of the
    // splitter, under the key "splitterPosition".
    QVERIFY(!store.restore(QStringLiteral("DSP"), QStringLiteral("FMT"), QStringLiteral("P"),
                           QStringLiteral("splitterPosition"))
                 .toByteArray()
                 .isEmpty());

    // The second pass restores nothing and expects the untouched sizes. It shows that the sizes of
    // the first pass come from the store and not from something left behind by the earlier screen.
    for (bool restore : {true, false}) {
        Screen again;
        QVERIFY(again.parse(xml));
        auto *container = again.find<ZAVPanel>(QStringLiteral("P"));
        container->resize(100, 300);
        // The sizes are restored before the window is shown, so they have to survive the first
        // layout of the splitter.
        if (restore)
            container->restoreObjectSettings(&store, QStringLiteral("DSP"), QStringLiteral("FMT"));
        again.rootWidget()->show();
        QVERIFY(QTest::qWaitForWindowExposed(again.rootWidget(), ZavTest::hangBoundMs()));
        auto *splitter = container->findChild<ZAVSplitterLayout *>();
        QCOMPARE(splitter->sizes(), restore ? dragged : untouched);
    }
}

// The state that a QSplitter saves holds its orientation beside the sizes. A state kept from a
// vertical splitter must therefore bring back only the sizes when the same panel is later built as
// a horizontal one.
void TestZAVLayouts::splitterStateNeverTurnsIt()
{
    ObjectSettings store;
    QList<int> saved;
    {
        Screen vertical;
        QVERIFY(vertical.parse(panel(R"(layout="vs")", R"(<Label Name="A"/><Label Name="B"/>)")));
        auto *container = vertical.find<ZAVPanel>(QStringLiteral("P"));
        // Both containers are square. The 300 pixels shared out in height here are the same 300
        // shared out in width below, so the sizes can be compared without scaling.
        container->resize(300, 300);
        vertical.rootWidget()->show();
        QVERIFY(QTest::qWaitForWindowExposed(vertical.rootWidget(), ZavTest::hangBoundMs()));
        container->findChild<ZAVSplitterLayout *>()->setSizes({100, 200});
        saved = container->findChild<ZAVSplitterLayout *>()->sizes();
        container->saveObjectSettings(&store, QStringLiteral("DSP"), QStringLiteral("FMT"));
    }
    Screen horizontal;
    QVERIFY(horizontal.parse(panel(R"(layout="hs")", R"(<Label Name="A"/><Label Name="B"/>)")));
    auto *container = horizontal.find<ZAVPanel>(QStringLiteral("P"));
    container->resize(300, 300);
    container->restoreObjectSettings(&store, QStringLiteral("DSP"), QStringLiteral("FMT"));
    horizontal.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(horizontal.rootWidget(), ZavTest::hangBoundMs()));
    auto *splitter = container->findChild<ZAVSplitterLayout *>();
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    QCOMPARE(splitter->sizes(), saved);
}

void TestZAVLayouts::screensLayOutWithoutOverlap_data()
{
    QTest::addColumn<QString>("xml");
    // DEMO_FORM has to be defined by the build as a string literal with the path of the form. If
    // the file cannot be opened, the check below ends this function before a row is added.
    QFile demo(QStringLiteral(DEMO_FORM));
    QVERIFY(demo.open(QIODevice::ReadOnly));
    // The session window takes the button area out of the display; here it would lie over the form.
    QString form = QString::fromUtf8(demo.readAll());
    // The pattern is greedy and the dot also matches line breaks, so everything from the first
    // opening ButtonArea to the last closing one is cut out.
    form.remove(QRegularExpression(QStringLiteral("<ButtonArea.*</ButtonArea>"),
                                   QRegularExpression::DotMatchesEverythingOption));
    QTest::newRow("the demo's goods-receipt form") << form;
    // Puts a grid, a box and a flow layout one below the other in a vertical box. Label C lies in
    // row 1 and spans both columns, so a wrong span would show as an overlap or as a group that is
    // too small.
    QTest::newRow("grid, box and flow containers")
        << QStringLiteral(R"(<SubDisplay><Panel Name="Outer" layout="v">)"
                          R"(<GroupBox Name="Grid" T="Grid" layout="grid">)"
                          R"(<Label Name="A" T="Alpha" LayoutInfo="0#SEP#0"/><Label Name="B" T="Beta" LayoutInfo="0#SEP#1"/>)"
                          R"(<Label Name="C" T="Gamma spans" LayoutInfo="1#SEP#0#SEP#1#SEP#2"/></GroupBox>)"
                          R"(<GroupBox Name="Box" T="Box" layout="h"><Label Name="D" T="Delta"/><Label Name="E" T="Epsilon"/></GroupBox>)"
                          R"(<GroupBox Name="Flow" T="Flow" layout="hflow"><Label Name="F" T="Phi"/><Label Name="G" T="Gamma"/>)"
                          R"(<Label Name="H" T="Eta"/></GroupBox></Panel></SubDisplay>)");
}

void TestZAVLayouts::screensLayOutWithoutOverlap()
{
    QFETCH(QString, xml);
    Screen screen;
    QVERIFY(screen.parse(xml));
    QWidget *root = screen.rootWidget();
    QVERIFY(root);
    // The window gets the size it asks for but at least 400 x 300, so a form that hints at too
    // little space for itself is found out here.
    root->resize(root->sizeHint().expandedTo(QSize(400, 300)));
    root->show();
    // Layout changes are handled through posted events, and handling one may post another for the
    // parent. The rounds let a change deep inside work its way out to the root before anything is
    // measured.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    const QList<QWidget *> all = root->findChildren<QWidget *>();
    // findChildren() returns all descendants but not the root, so the root is added to have its
    // own children compared too.
    for (QWidget *parent : all + QList<QWidget *>{root}) {
        QList<QWidget *> siblings;
        for (QObject *child : parent->children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            // Only widgets that take up space in the form count. Separate windows, hidden widgets
            // and those of empty size are left out, as are widgets without a name, which do not
            // come from a named element.
            if (widget && !widget->isWindow() && widget->isVisibleTo(root) && !widget->objectName().isEmpty()
                && !widget->geometry().isEmpty())
                siblings << widget;
        }
        for (int i = 0; i < siblings.size(); ++i) {
            // Starting at i + 1 compares each pair once and no widget with itself. Only siblings
            // are compared, because geometry() is relative to the parent.
            for (int j = i + 1; j < siblings.size(); ++j) {
                // Widgets that merely touch do not intersect: one that ends at pixel 9 and another
                // that starts at 10 share no pixel.
                QVERIFY2(!siblings.at(i)->geometry().intersects(siblings.at(j)->geometry()),
                         qPrintable(QStringLiteral("%1 and %2 overlap in %3")
                                        .arg(siblings.at(i)->objectName(), siblings.at(j)->objectName(),
                                             parent->objectName())));
            }
        }
    }
    const QList<QGroupBox *> groups = root->findChildren<QGroupBox *>();
    // Without this check a form with no group box would pass, as the loop below would have nothing
    // to look at.
    QVERIFY(!groups.isEmpty());
    for (QGroupBox *group : groups) {
        QVERIFY(group->layout());
        // The minimum is that of the layout inside the group. A group smaller than this would cut
        // off or squeeze its children, even if no two of them overlap.
        const QSize minimum = group->layout()->minimumSize();
        QVERIFY2(group->width() >= minimum.width() && group->height() >= minimum.height(),
                 qPrintable(QStringLiteral("%1 is %2x%3, its layout needs %4x%5")
                                .arg(group->objectName())
                                .arg(group->width())
                                .arg(group->height())
                                .arg(minimum.width())
                                .arg(minimum.height())));
        // Its title stays visible above its children.
        QVERIFY2(group->height() > group->fontMetrics().height(), qPrintable(group->objectName()));
    }
}

QTEST_MAIN(TestZAVLayouts)
#include "tst_zavlayouts.moc"
