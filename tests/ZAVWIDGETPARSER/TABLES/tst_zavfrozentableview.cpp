// The input row of a host list in its own view over the list: its place and its columns kept in
// step with the list, the editable-cell walk, its keys between the row, its record cells and the
// list, and its current-cell frame.

#include "widgettestsupport.h"

#include "zavdatadelegate.h"
#include "zavdataitemcache.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavfrozentableview.h"
#include "zavtableview.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>
#include "testsupport.h"

using WidgetTest::Screen;

namespace {

// The table is found by its object name, so the markup of a test must name it T. The result is
// null when parsing left no root or no such table exists; callers check it before use.
ZAVTableView *tableOf(const Screen &screen)
{
    return screen.root ? screen.root->findChild<ZAVTableView *>(QStringLiteral("T")) : nullptr;
}

// A line edit before the table in the focus chain, the table with an input row of four columns:
// read-only, editable, a record cell with two editable lines, editable.
const char *const kInputTable =
    R"(<SubDisplay><Table Name="T" rows="3" cols="4" input="1"><H C="1" sz="4" T="Head"/><H C="2" sz="4" T="Head"/>)"
    R"(<IR C="1" sz="2" T="r"/><IR C="2" type="2" sz="2" T="e"/><IR C="3" type="2" sz="8">)"
    R"(<SI type="10" sz="2" T="a"/><SI type="10" sz="2" T="b"/></IR><IR C="4" type="2" sz="2" T="f"/>)"
    R"(<I R="1" C="1" sz="2" T="d"/><I R="1" C="2" type="2" sz="2" T="g"/><I R="2" C="1" sz="2" T="h"/>)"
    R"(<I R="3" C="1" sz="2" T="i"/></Table></SubDisplay>)";

// Whether a view edits a cell; the state is protected, its member pointer is not.
struct ViewStateAccess : QAbstractItemView
{
    using QAbstractItemView::state;
    // The enumerator is protected as well, so the derived struct republishes it under a public
    // name.
    static constexpr State kEditing = EditingState;
};

// The using-declaration adds no function of its own, so &ViewStateAccess::state is a pointer to a
// member of QAbstractItemView and can be applied to any view. No ViewStateAccess object is needed
// for the call.
bool editingIn(QAbstractItemView *view)
{
    return (view->*(&ViewStateAccess::state))() == ViewStateAccess::kEditing;
}

// The members are destroyed in reverse order: the window goes before the screen and deletes its
// child widgets, the line edit and the root widget that setUp() put into it. The table and frozen
// pointers are borrowed and must not be used after that.
struct Fixture
{
    Screen screen;
    QWidget window;
    QLineEdit *before = nullptr;
    ZAVTableView *table = nullptr;
    ZAVFrozenTableView *frozen = nullptr;

    // Gives false as soon as a step fails, so each test wraps the call in QVERIFY and stops before
    // it touches a null pointer. The input row's view is not checked here: it stays null for
    // markup that makes none.
    bool setUp(const char *xml = kInputTable)
    {
        if (!screen.parse(QString::fromUtf8(xml)))
            return false;
        table = tableOf(screen);
        if (!table)
            return false;
        frozen = table->getFrozenTableView();
        // Created before the root widget is moved into the window, so the line edit comes first in
        // the focus chain. Tab from it leads into the table and Backtab out of the table leads
        // back to it.
        before = new QLineEdit(&window);
        before->setGeometry(0, 0, 100, 20);
        screen.rootWidget()->setParent(&window);
        screen.rootWidget()->setGeometry(0, 30, 600, 300);
        table->setGeometry(0, 0, 580, 280);
        window.resize(620, 340);
        window.show();
        window.activateWindow();
        // Keyboard focus exists only in an active window. Without this wait
        // QApplication::focusWidget() could still be null when a test sends its first key.
        return QTest::qWaitForWindowActive(&window, ZavTest::hangBoundMs());
    }
};

} // namespace

class TestZAVFrozenTableView : public QObject
{
    Q_OBJECT

private slots:
    void madeOnlyWithInputRow_data();
    void madeOnlyWithInputRow();
    void placedUnderHeaderKeptInStep();
    void editableCellWalk_data();
    void editableCellWalk();
    void tabWalksCellsAndLines();
    void tabAtTheEndEntersTheList();
    void backtabAtTheStartLeavesTheTable();
    void downEntersFirstDataRow();
    void focusOfTheTable_data();
    void focusOfTheTable();
    void currentCellFrame();
    void hitTestAndRects();
};

void TestZAVFrozenTableView::madeOnlyWithInputRow_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("made");
    QTest::addColumn<bool>("focusable");
    QTest::newRow("input with items") << kInputTable << true << true;
    QTest::newRow("input row without editable cell")
        << R"(<SubDisplay><Table Name="T" rows="1" cols="1" input="1"><IR C="1" sz="2" T="x"/></Table></SubDisplay>)"
        << true << false;
    // The attribute alone makes no view. The last value of this row is not read, since the test
    // returns once a null view has been confirmed.
    QTest::newRow("input without items") << R"(<SubDisplay><Table Name="T" rows="1" cols="1" input="1"/></SubDisplay>)"
                                         << false << false;
}

void TestZAVFrozenTableView::madeOnlyWithInputRow()
{
    QFETCH(QString, xml);
    QFETCH(bool, made);
    QFETCH(bool, focusable);
    Screen screen;
    QVERIFY(screen.parse(xml));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVFrozenTableView *frozen = table->getFrozenTableView();
    QCOMPARE(frozen != nullptr, made);
    if (!frozen)
        return;
    QCOMPARE(frozen->objectName(), QStringLiteral("FrozenTableView"));
    QCOMPARE(frozen->model()->rowCount(), 1);
    // The list shows the data rows only.
    QCOMPARE(table->model()->rowCount(), table->getDataModel()->rowCount() - 1);
    // An input row with read-only cells alone still gets its view, but that view must refuse the
    // focus, as it would have no cell to open.
    QCOMPARE(frozen->focusPolicy() != Qt::NoFocus, focusable);
    QCOMPARE(frozen->hasEditableCell(), focusable);
}

void TestZAVFrozenTableView::placedUnderHeaderKeptInStep()
{
    Fixture f;
    QVERIFY(f.setUp());
    ZAVTableView *table = f.table;
    ZAVFrozenTableView *frozen = f.frozen;
    QVERIFY(frozen);
    ZAV_TRY_VERIFY(frozen->isVisible());
    // The conversion to int cuts the fraction: a font height of 16 gives 25.6, so a row of 25
    // pixels.
    const int height = int(QFontMetrics(table->font()).height() * 1.6);
    QCOMPARE(frozen->rowHeight(0), height);
    const QRect viewport = table->viewport()->geometry();
    // QRect::bottom() is the last pixel row inside the rectangle, so one more is the first row
    // below it. The input row therefore ends exactly where the list's viewport begins, with no gap
    // and no overlap.
    QCOMPARE(frozen->geometry().bottom() + 1, viewport.top());
    QCOMPARE(frozen->geometry().right(), viewport.right());
    QVERIFY(table->horizontalHeader()->height() > 0);
    QCOMPARE(frozen->geometry().top(), table->horizontalHeader()->geometry().bottom() + 1);
    // Widths, moves and scrolling follow the list.
    table->horizontalHeader()->resizeSection(1, 177);
    QCOMPARE(frozen->columnWidth(1), 177);
    // The first column goes to the end: columns 1, 2 and 3 now stand at places 0, 1 and 2, and
    // column 0 at place 3. The row's own header must report the same places.
    table->horizontalHeader()->moveSection(0, 3);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(frozen->horizontalHeader()->visualIndex(c), table->horizontalHeader()->visualIndex(c));
    // Four columns of 250 pixels need 1000, more than the table's 580, so both views have
    // something to scroll.
    for (int c = 0; c < 4; ++c)
        table->setColumnWidth(c, 250);
    ZAV_TRY_VERIFY(table->horizontalScrollBar()->maximum() > 0);
    // The row lays out its own scroll range after the widths arrive.
    ZAV_TRY_VERIFY(frozen->horizontalScrollBar()->maximum() >= 100);
    // A scroll bar clamps a value to its range. Without the wait above, the row's bar could stop
    // at an older, smaller maximum and the two views would seem out of step.
    table->horizontalScrollBar()->setValue(100);
    QCOMPARE(frozen->horizontalScrollBar()->value(), 100);
    // A selection in the row clears the list's.
    table->selectRow(0);
    QVERIFY(table->selectionModel()->hasSelection());
    // Only the selection changes here, neither the current cell nor the focus, so it is the
    // selection itself that has to clear the list's.
    frozen->selectionModel()->select(frozen->model()->index(0, 1), QItemSelectionModel::Select);
    QVERIFY(!table->selectionModel()->hasSelection());
}

void TestZAVFrozenTableView::editableCellWalk_data()
{
    // In both int columns -1 stands for an invalid index. The input row's editable columns are 1,
    // 2 and 3; column 0 is read-only and must be passed over.
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("end");
    QTest::newRow("from no cell forwards") << -1 << true << 1 << false;
    QTest::newRow("from no cell backwards") << -1 << false << 3 << false;
    QTest::newRow("next") << 1 << true << 2 << false;
    QTest::newRow("previous") << 2 << false << 1 << false;
    QTest::newRow("past the end") << 3 << true << -1 << true;
    QTest::newRow("past the start") << 1 << false << -1 << true;
}

void TestZAVFrozenTableView::editableCellWalk()
{
    QFETCH(int, from);
    QFETCH(bool, forward);
    QFETCH(int, expected);
    QFETCH(bool, end);
    Screen screen;
    QVERIFY(screen.parse(kInputTable));
    ZAVFrozenTableView *frozen = tableOf(screen)->getFrozenTableView();
    QVERIFY(frozen);
    bool wrapped = false;
    const QModelIndex start = from < 0 ? QModelIndex() : frozen->model()->index(0, from);
    // With the flag passed, the walk stops at either end: from column 3 forwards it returns an
    // invalid index and sets the flag. The same start without the flag gives column 1, and column
    // 1 backwards gives column 3.
    const QModelIndex found = nextEditableIndex(start, forward, frozen, &wrapped);
    QCOMPARE(found.isValid() ? found.column() : -1, expected);
    QCOMPARE(wrapped, end);
    // Without the flag the walk goes round.
    if (end)
        QCOMPARE(nextEditableIndex(start, forward, frozen).column(), forward ? 1 : 3);
}

void TestZAVFrozenTableView::tabWalksCellsAndLines()
{
    Fixture f;
    QVERIFY(f.setUp());
    ZAVFrozenTableView *frozen = f.frozen;
    frozen->setFocus();
    // The argument picks the end to start from: true the first editable cell, column 1, false the
    // last, column 3.
    frozen->focusEditableCell(true);
    QCOMPARE(frozen->currentIndex().column(), 1);
    QTest::keyClick(frozen, Qt::Key_Tab);
    QCOMPARE(frozen->currentIndex().column(), 2);
    ZAVDataDelegate *delegate = frozen->getDataDelegate();
    ZAV_TRY_VERIFY(qobject_cast<ZAVWidgetContainer *>(delegate->getCurrentEditor()));
    // The lines belong to the container that edits the record cell, hence the wait for it. The
    // start line is then set outright, so the next Tab has a known place to leave from.
    delegate->setFocusToSubItem(0);
    ZAV_TRY_COMPARE(delegate->getFocusedSubItem(), 0);
    // Inside the record cell Tab goes line by line, then on to the next cell.
    QTest::keyClick(frozen, Qt::Key_Tab);
    ZAV_TRY_COMPARE(delegate->getFocusedSubItem(), 1);
    QCOMPARE(frozen->currentIndex().column(), 2);
    QTest::keyClick(frozen, Qt::Key_Tab);
    QCOMPARE(frozen->currentIndex().column(), 3);
    // Up does nothing.
    QTest::keyClick(frozen, Qt::Key_Up);
    QCOMPARE(frozen->currentIndex().column(), 3);
}

void TestZAVFrozenTableView::tabAtTheEndEntersTheList()
{
    Fixture f;
    QVERIFY(f.setUp());
    ZAVFrozenTableView *frozen = f.frozen;
    frozen->setFocus();
    frozen->focusEditableCell(false);
    QCOMPARE(frozen->currentIndex().column(), 3);
    QTest::keyClick(frozen, Qt::Key_Tab);
    // Leaving the row clears its current cell, so the current cell is now to be found in the list
    // alone.
    QVERIFY(!frozen->currentIndex().isValid());
    // The list's first editable data cell.
    QCOMPARE(f.table->currentIndex().row(), 0);
    QCOMPARE(f.table->currentIndex().column(), 1);
}

void TestZAVFrozenTableView::backtabAtTheStartLeavesTheTable()
{
    Fixture f;
    QVERIFY(f.setUp());
    ZAVFrozenTableView *frozen = f.frozen;
    frozen->setFocus();
    frozen->focusEditableCell(true);
    QCOMPARE(frozen->currentIndex().column(), 1);
    // Column 0 is read-only, so column 1 has no editable cell before it and Backtab must leave the
    // whole table instead of going round to column 3.
    QTest::keyClick(frozen, Qt::Key_Backtab);
    ZAV_TRY_VERIFY(f.before->hasFocus());
    QVERIFY(f.table->tabKeyNavigation());
}

void TestZAVFrozenTableView::downEntersFirstDataRow()
{
    Fixture f;
    QVERIFY(f.setUp());
    ZAVFrozenTableView *frozen = f.frozen;
    frozen->setFocus();
    frozen->focusEditableCell(true);
    // Scrolls the list as far down as its range allows, so that the zero checked at the end means
    // the first row is in view again.
    f.table->verticalScrollBar()->setValue(f.table->verticalScrollBar()->maximum());
    QTest::keyClick(frozen, Qt::Key_Down);
    QVERIFY(!frozen->currentIndex().isValid());
    QCOMPARE(f.table->currentIndex().row(), 0);
    QCOMPARE(f.table->currentIndex().column(), 1);
    QCOMPARE(f.table->verticalScrollBar()->value(), 0);
}

void TestZAVFrozenTableView::focusOfTheTable_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("inInputRow");
    QTest::addColumn<int>("column");
    // Three values: 1 for a view that must be editing, 0 for one that must not, -1 for no check. A
    // column of -1 is not checked either.
    QTest::addColumn<int>("editing"); // -1: the view's own rule

    QTest::newRow("Tab from the widget before opens the input row's first editable cell")
        << "tab" << true << 1 << 1;
    QTest::newRow("the focus given to the list opens the input row's current cell")
        << "other" << true << 3 << 1;
    QTest::newRow("a click on the list gives the input row the focus")
        << "mouse" << true << -1 << -1;
    QTest::newRow("Down from the input row leaves the focus in the list")
        << "down" << false << 1 << 0;
    QTest::newRow("Tab at the end of the input row edits the list's first editable cell")
        << "tabend" << false << 1 << 1;
}

void TestZAVFrozenTableView::focusOfTheTable()
{
    QFETCH(QString, step);
    QFETCH(bool, inInputRow);
    QFETCH(int, column);
    QFETCH(int, editing);
    Fixture f;
    QVERIFY(f.setUp());
    ZAVFrozenTableView *frozen = f.frozen;
    f.before->setFocus();
    ZAV_TRY_VERIFY(f.before->hasFocus());
    if (step == QLatin1String("tab")) {
        QTest::keyClick(f.before, Qt::Key_Tab);
    } else if (step == QLatin1String("other")) {
        // The current cell is set to the last column beforehand. Landing there and not in column 1
        // shows that this way in keeps the current cell, whereas Tab starts at the first editable
        // one.
        frozen->setCurrentIndex(frozen->model()->index(0, 3));
        f.table->setFocus(Qt::OtherFocusReason);
    } else if (step == QLatin1String("mouse")) {
        f.table->setFocus(Qt::MouseFocusReason);
    } else if (step == QLatin1String("down") || step == QLatin1String("tabend")) {
        frozen->setFocus();
        // Down starts from the first editable cell. The Tab step starts from the last, since only
        // there does Tab leave the row.
        frozen->focusEditableCell(step == QLatin1String("down"));
        QTest::keyClick(frozen, step == QLatin1String("down") ? Qt::Key_Down : Qt::Key_Tab);
    }
    QWidget *focus = QApplication::focusWidget();
    QTableView *view = inInputRow ? static_cast<QTableView *>(frozen) : f.table;
    QVERIFY(focus);
    // An open editor holds the focus in place of its view, so a widget inside the view counts as
    // well. The input row lies inside the list, so an editor in the row must not pass for one of
    // the list.
    QVERIFY2(focus == view || (view->isAncestorOf(focus) && !(inInputRow == false && frozen->isAncestorOf(focus))),
             focus->metaObject()->className());
    if (column >= 0)
        QCOMPARE(view->currentIndex().column(), column);
    if (editing >= 0)
        QCOMPARE(editingIn(view), editing == 1);
}

void TestZAVFrozenTableView::currentCellFrame()
{
    Fixture f;
    QVERIFY(f.setUp());
    ZAVFrozenTableView *frozen = f.frozen;
    f.table->setColumnWidth(3, 90);
    frozen->setCurrentIndex(frozen->model()->index(0, 3));
    // An open editor would cover the cell and hide the frame, so it is closed and its end awaited
    // before the picture is taken.
    frozen->getDataDelegate()->closeCurrentEditor();
    ZAV_TRY_VERIFY(!frozen->getDataDelegate()->getCurrentEditor());
    const QImage image = frozen->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int x = frozen->columnViewportPosition(3);
    const int h = frozen->rowHeight(0);
    const QColor blue(Qt::darkBlue);
    // In a column 90 pixels wide the frame runs down the first pixel and the third from the right,
    // x + 87. It leaves pixel row 0 free, has its top line in row 1 and its bottom line at h - 5,
    // which is 20 for a row of 25.
    QCOMPARE(image.pixelColor(x, h / 2), blue);
    QCOMPARE(image.pixelColor(x + 87, h / 2), blue);
    QCOMPARE(image.pixelColor(x + 40, 1), blue);
    QCOMPARE(image.pixelColor(x + 40, h - 5), blue);
    QVERIFY(image.pixelColor(x + 40, 0) != blue);
}

void TestZAVFrozenTableView::hitTestAndRects()
{
    Fixture f;
    QVERIFY(f.setUp());
    using Cache = ZAVDataItemCache;
    ZAVTableView *table = f.table;
    ZAVFrozenTableView *frozen = f.frozen;
    ZAV_TRY_VERIFY(frozen->isVisible());
    const QModelIndex inputIndex = frozen->model()->index(0, 1);
    // visualRect() counts from the view's own viewport while getItemRect() counts from the table.
    // The row's viewport is nested deeper, so its origin is mapped up to the table first.
    const QRect inputCell = frozen->visualRect(inputIndex).translated(frozen->viewport()->mapTo(table, QPoint(0, 0)));
    QRect rect;
    QVERIFY(table->getItemRect(1, -1, 0, Cache::InputRowItem, Cache::ItemTypes(), rect));
    QCOMPARE(rect, inputCell);

    QRect cellRect;
    QRect subRect;
    Cache::ItemTypes type;
    Cache::ItemTypes subType;
    // The numbers start at -1, so the zeros and the column checked below must have been written by
    // the call.
    int column = -1;
    int row = -1;
    int subItem = -1;
    QVERIFY(table->getItemRect(inputCell.center(), cellRect, subRect, type, subType, column, row, subItem));
    QCOMPARE(int(type), int(Cache::InputRowItem));
    QCOMPARE(row, 0);
    QCOMPARE(column, 1);
    QCOMPARE(cellRect, inputCell);
    // Under the input row: the list's first data row.
    const QRect dataCell = table->visualRect(table->model()->index(0, 1)).translated(table->viewport()->pos());
    // Row 0 is the answer for the input row and for the first data row alike. Only the type and
    // the rectangle tell the two apart.
    QVERIFY(table->getItemRect(dataCell.center(), cellRect, subRect, type, subType, column, row, subItem));
    QCOMPARE(int(type), int(Cache::CellItem));
    QCOMPARE(row, 0);
    QCOMPARE(cellRect, dataCell);
}

QTEST_MAIN(TestZAVFrozenTableView)
#include "tst_zavfrozentableview.moc"
