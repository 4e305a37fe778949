// The footer row of a host list: made when the table is complete, laid out under the cells,
// following the header's sections and the horizontal scrolling, and painted from the footer items;
// the list's scroll bar that announces its visibility.

#include "widgettestsupport.h"

#include "zavdataitem.h"
#include "zavdataitemcache.h"
#include "zavdatamodel.h"
#include "zavfooterview.h"
#include "zavtableview.h"
#include "zavtableviewscrollbar.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include "testsupport.h"

using WidgetTest::Screen;

namespace {

// Gives null when parsing left no root widget or when no table is named T, so callers verify the
// result before using it.
ZAVTableView *tableOf(const Screen &screen)
{
    return screen.root ? screen.root->findChild<ZAVTableView *>(QStringLiteral("T")) : nullptr;
}

// The fixed sizes matter to the tests: 30 rows do not fit in a height of 250, and five columns of
// 150 do not fit in a width of 400, so both directions can be made to scroll. False means the
// window was not exposed within the time limit.
bool show(Screen &screen, ZAVTableView *table)
{
    table->resize(400, 250);
    screen.rootWidget()->resize(420, 270);
    screen.rootWidget()->show();
    return QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs());
}

// The tolerance applies to each channel on its own: black with 60 accepts channels from 0 to 60,
// which takes in darker smoothed edges of letters. Clipping the area to the image keeps pixelColor
// within its valid range.
int countNear(const QImage &image, const QRect &area, const QColor &color, int tolerance)
{
    int count = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) <= tolerance && qAbs(c.green() - color.green()) <= tolerance
                && qAbs(c.blue() - color.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

// Parses the screen, finds its table T and the table's footer, and shows the screen. Fails the
// running test (and returns) where a step does not succeed.
void showFooter(Screen &screen, const QString &xml, ZAVTableView **table, ZAVFooterView **footer)
{
    QVERIFY(screen.parse(xml));
    *table = tableOf(screen);
    QVERIFY(*table);
    *footer = qobject_cast<ZAVFooterView *>((*table)->getFooterView());
    QVERIFY(*footer);
    QVERIFY(show(screen, *table));
}

// A footer section less a margin of 4 pixels on every side: where its text is painted.
QRect innerOfSection(const ZAVFooterView *footer, int logical)
{
    // For a section at x 90 that is 90 wide, in a footer 24 high, this gives x 94, y 4, width 82
    // and height 16. The margin keeps border lines out of the pixel counts.
    return QRect(footer->sectionViewportPosition(logical) + 4, 4, footer->sectionSize(logical) - 8, footer->height() - 8);
}

} // namespace

class TestZAVFooterView : public QObject
{
    Q_OBJECT

private slots:
    void footerMadeOnlyWithItems_data();
    void footerMadeOnlyWithItems();
    void footerLaidOutUnderCells();
    void followsHeaderAndScrolling();
    void scrollBarAnnouncesVisibility();
    void linesPainted();
    void hiddenItemShowsNoText();
    void itemsPaintedInTheirColumns();
    void hitTestAndRect();
};

// Both conditions are needed, the footer attribute and at least one item, so each is also tried
// without the other.
void TestZAVFooterView::footerMadeOnlyWithItems_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("children");
    QTest::addColumn<bool>("made");
    QTest::newRow("footer with items") << R"(footer="1")" << R"(<F C="1" sz="3" T="sum"/>)" << true;
    QTest::newRow("footer without items") << R"(footer="1")" << "" << false;
    QTest::newRow("items without footer") << "" << R"(<F C="1" sz="3" T="sum"/>)" << false;
}

void TestZAVFooterView::footerMadeOnlyWithItems()
{
    QFETCH(QString, table);
    QFETCH(QString, children);
    QFETCH(bool, made);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="3" cols="2" %1>%2</Table></SubDisplay>)")
                             .arg(table, children)));
    ZAVTableView *view = tableOf(screen);
    QVERIFY(view);
    QCOMPARE(view->getFooterView() != nullptr, made);
    // The announcing scroll bar is installed together with the footer; a table without a footer
    // keeps another kind of bar.
    QCOMPARE(qobject_cast<ZAVTableViewScrollBar *>(view->horizontalScrollBar()) != nullptr, made);
}

void TestZAVFooterView::footerLaidOutUnderCells()
{
    Screen screen;
    ZAVTableView *table = nullptr;
    ZAVFooterView *footer = nullptr;
    showFooter(screen,
               R"(<SubDisplay><Table Name="T" rows="30" cols="3" footer="1"><F C="1" sz="3" T="sum"/></Table></SubDisplay>)",
               &table, &footer);
    // A failed check inside showFooter returns from that helper alone. Without this test the code
    // would carry on with pointers that may still be null.
    if (QTest::currentTestFailed())
        return;
    // One and a half times the font height, cut to a whole number: a font height of 15 gives 22.
    QCOMPARE(footer->minimumHeight(), int(QFontMetrics(table->font()).height() * 1.5));
    ZAV_TRY_VERIFY(footer->isVisible());
    const QRect viewport = table->viewport()->geometry();
    // QRect::bottom() is the last row inside the rectangle, hence the added 1. With a viewport
    // covering rows 0 to 199 and a footer 22 high, the footer covers rows 200 to 221.
    QCOMPARE(footer->geometry(), QRect(viewport.left(), viewport.bottom() + 1, viewport.width(), footer->minimumHeight()));
    QCOMPARE(table->viewport()->geometry().bottom() + 1 + footer->minimumHeight(), footer->geometry().bottom() + 1);
    // The sections follow the table's three columns, not the single footer item.
    QCOMPARE(footer->count(), 3);
    QCOMPARE(footer->focusProxy(), table);
    // The last row can still be scrolled fully into view above the footer.
    table->scrollToBottom();
    const QRect last = table->visualRect(table->model()->index(29, 0));
    QVERIFY(last.bottom() < table->viewport()->height());
}

void TestZAVFooterView::followsHeaderAndScrolling()
{
    Screen screen;
    ZAVTableView *table = nullptr;
    ZAVFooterView *footer = nullptr;
    showFooter(screen,
               R"(<SubDisplay><Table Name="T" rows="3" cols="6" footer="1"><F C="1" sz="3" T="sum"/></Table></SubDisplay>)",
               &table, &footer);
    if (QTest::currentTestFailed())
        return;
    // The test changes just the header or the table and then reads the footer, so each match shows
    // that the footer was told of the change.
    QHeaderView *header = table->horizontalHeader();
    header->resizeSection(2, 133);
    QCOMPARE(footer->sectionSize(2), 133);
    // Moves the section in visual order while its logical number stays: the columns now stand as
    // 1, 2, 3, 4, 0, 5. The loop therefore compares by logical number.
    header->moveSection(0, 4);
    for (int logical = 0; logical < 6; ++logical)
        QCOMPARE(footer->visualIndex(logical), header->visualIndex(logical));
    table->setColumnHidden(3, true);
    QCOMPARE(footer->sectionSize(3), 0);
    // The five visible columns add up to 750 pixels in a table 400 wide, which leaves enough range
    // to scroll to 120 below.
    for (int c = 0; c < 6; ++c)
        if (c != 3)
            table->setColumnWidth(c, 150);
    ZAV_TRY_VERIFY(table->horizontalScrollBar()->maximum() > 0);
    table->horizontalScrollBar()->setValue(120);
    QCOMPARE(header->offset(), 120);
    QCOMPARE(footer->offset(), header->offset());
}

// The running totals are 1 after setVisible, 3 after hide and 5 after setHidden, so hide and
// setHidden each announce twice. Whatever is connected to the signal has to tolerate repeats.
void TestZAVFooterView::scrollBarAnnouncesVisibility()
{
    ZAVTableViewScrollBar bar;
    QSignalSpy spy(&bar, &ZAVTableViewScrollBar::visiblityChanged);
    bar.setVisible(true);
    QCOMPARE(spy.count(), 1);
    // Both go through setVisible and announce once more.
    bar.hide();
    QCOMPARE(spy.count(), 3);
    bar.setHidden(false);
    QCOMPARE(spy.count(), 5);
    QCOMPARE(bar.orientation(), Qt::Horizontal);
}

// The two lines have empty texts, so the pixels sampled show their red and blue backgrounds and no
// letters get in the way.
void TestZAVFooterView::linesPainted()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="2" cols="2" footer="1"><F C="1" sz="8">)"
                         R"(<SI sz="2" T="" BC="#ff0000"/><SI sz="2" T="" BC="#0000ff"/></F></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    auto *footer = qobject_cast<ZAVFooterView *>(table->getFooterView());
    QVERIFY(footer);
    // Columns count from 1 in the XML and from 0 in the model, so the item written with C="1" is
    // fetched as 0.
    ZAVDataItem *item = table->getDataModel()->getFooterItem(0, Qt::Horizontal);
    QVERIFY(item);
    QCOMPARE(item->childCount(), 2);
    // The size hint is calculated by hand because the child's rectangle is read before the screen
    // is shown.
    item->calculateSizeHint(0);
    auto *first = static_cast<ZAVDataItem *>(item->child(0));
    const QRect firstRect = first->itemData(0, ZAVDataItem::RectRole).toRect();
    QVERIFY(firstRect.width() > 4);
    QVERIFY(show(screen, table));
    // Widening the section well past the first line makes room to tell a line that keeps its width
    // from one that stretches to the edge.
    table->setColumnWidth(0, 200);
    // One opaque format lets the sampled pixels be compared exactly with the plain red and blue
    // below.
    const QImage image = footer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int section = footer->sectionViewportPosition(0);
    // The last pixel inside the section: one starting at 0 and 200 wide ends at 199, so blue is
    // expected at 198 and no longer at 199.
    const int right = section + footer->sectionSize(0) - 1;
    // Sampling at the middle of the first line, but at least two rows above the footer's last one:
    // with a height of 24 the limit is row 21.
    const int y = qMin(footer->height() - 3, firstRect.center().y());
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    // The first line keeps its width, the last reaches one pixel short of the section's edge.
    QCOMPARE(image.pixelColor(section + firstRect.center().x(), y), red);
    QVERIFY(image.pixelColor(section + firstRect.right() + 3, y) != red);
    QCOMPARE(image.pixelColor(right - 1, y), blue);
    QVERIFY(image.pixelColor(right, y) != blue);
}

// Both items have the same text, colour and column width and differ in v="0". The first serves as
// the control: its dark pixels prove that the count would find the second text if it were painted.
void TestZAVFooterView::hiddenItemShowsNoText()
{
    Screen screen;
    ZAVTableView *table = nullptr;
    ZAVFooterView *footer = nullptr;
    showFooter(screen,
               R"(<SubDisplay><Table Name="T" rows="2" cols="2" footer="1">)"
               R"(<F C="1" sz="8" T="WWWWWWWW" FC="#000000"/><F C="2" sz="8" T="WWWWWWWW" FC="#000000" v="0"/>)"
               R"(</Table></SubDisplay>)",
               &table, &footer);
    if (QTest::currentTestFailed())
        return;
    table->setColumnWidth(0, 150);
    table->setColumnWidth(1, 150);
    const QImage image = footer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(countNear(image, innerOfSection(footer, 0), Qt::black, 60) > 10);
    QCOMPARE(countNear(image, innerOfSection(footer, 1), Qt::black, 60), 0);
}

// Footer items of any columns, as a host sends them (a total under its column, a caption under
// another), show their texts in their own sections; a column without an item stays empty.
void TestZAVFooterView::itemsPaintedInTheirColumns()
{
    Screen screen;
    ZAVTableView *table = nullptr;
    ZAVFooterView *footer = nullptr;
    showFooter(screen,
               R"(<SubDisplay><Table Name="T" rows="2" cols="4" footer="1">)"
               R"(<F C="2" sz="8" T="WWWWWWWW" FC="#000000"/><F C="4" sz="8" T="WWWWWWWW" FC="#000000"/>)"
               R"(</Table></SubDisplay>)",
               &table, &footer);
    if (QTest::currentTestFailed())
        return;
    // Four columns of 90 come to 360, within the table's 400, so the sections can be checked
    // without scrolling.
    for (int c = 0; c < 4; ++c)
        table->setColumnWidth(c, 90);
    ZAV_TRY_VERIFY(footer->isVisible());
    const QImage image = footer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Sections 0 and 2 have no item. Counting there as well catches a text painted in a
    // neighbouring section, which checking the filled sections alone would miss.
    QCOMPARE(countNear(image, innerOfSection(footer, 0), Qt::black, 60), 0);
    QVERIFY(countNear(image, innerOfSection(footer, 1), Qt::black, 60) > 10);
    QCOMPARE(countNear(image, innerOfSection(footer, 2), Qt::black, 60), 0);
    QVERIFY(countNear(image, innerOfSection(footer, 3), Qt::black, 60) > 10);
}

// Goes both ways: from the item to its rectangle, then from a point inside that rectangle back to
// the item. The two overloads of getItemRect must agree.
void TestZAVFooterView::hitTestAndRect()
{
    Screen screen;
    ZAVTableView *table = nullptr;
    ZAVFooterView *footer = nullptr;
    showFooter(screen,
               R"(<SubDisplay><Table Name="T" rows="3" cols="3" footer="1"><F C="2" sz="3" T="sum"/></Table></SubDisplay>)",
               &table, &footer);
    if (QTest::currentTestFailed())
        return;
    ZAV_TRY_VERIFY(footer->isVisible());
    using Cache = ZAVDataItemCache;
    QRect rect;
    QVERIFY(table->getItemRect(1, -1, 0, Cache::FooterItem, Cache::ItemTypes(), rect));
    // The rectangle is in the table's coordinates, so the footer's own position is added: a
    // section at 100 in a footer at (20, 200) starts at (120, 200).
    QCOMPARE(rect.topLeft(), footer->pos() + QPoint(footer->sectionViewportPosition(1), 0));
    QRect cellRect;
    QRect subRect;
    Cache::ItemTypes type;
    Cache::ItemTypes subType;
    // Starting from -1 ensures that a column left unset by the call cannot pass as the expected 1.
    int column = -1;
    int row = -1;
    int subItem = -1;
    // Five pixels into the section and halfway down the footer, clear of the borders where a
    // neighbouring section or the cells could be hit. Like the rectangle, the point is given in
    // the table's coordinates.
    const QPoint inFooter(footer->pos().x() + footer->sectionViewportPosition(1) + 5, footer->geometry().center().y());
    QVERIFY(table->getItemRect(inFooter, cellRect, subRect, type, subType, column, row, subItem));
    QCOMPARE(int(type), int(Cache::FooterItem));
    QCOMPARE(column, 1);
    QCOMPARE(cellRect, rect);
}

QTEST_MAIN(TestZAVFooterView)
#include "tst_zavfooterview.moc"
