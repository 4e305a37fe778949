// Editing cells of a host list in place and painting them: the editor each cell gets, values
// written back with their marks, record cells with one editor per line, the keyboard buffer and
// spreadsheet paste hand-over, and the painted cells probed in grabbed images.

#include "widgettestsupport.h"

#include "duravo.h"
#include "zavcombobox.h"
#include "zavdatadelegate.h"
#include "zavlineedit.h"
#include "zavdataitem.h"
#include "zavdataitemcache.h"
#include "zavdatamodel.h"
#include "zavfrozentableview.h"
#include "zavitemroles.h"
#include "zavkeyboardbuffer.h"
#include "zavobject.h"
#include "zavproxymodel.h"
#include "zavtableview.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>
#include "testsupport.h"

using WidgetTest::Screen;

namespace {

// Null when the screen has no root widget or no child named "T", so the tests check the result
// before they use it. The XML snippets in the tests name their table "T" for this lookup.
ZAVTableView *tableOf(const Screen &screen)
{
    return screen.root ? screen.root->findChild<ZAVTableView *>(QStringLiteral("T")) : nullptr;
}

// Shows the table with fixed sections so that cells sit where the test expects them.
bool showTable(Screen &screen, ZAVTableView *table, int columnWidth = 120, int rowHeight = 30)
{
    // Both pointers are checked before the model is touched. A failed parse or a missing table
    // then ends in a plain false that the caller's QVERIFY reports, not in a crash.
    QWidget *root = screen.rootWidget();
    if (!root || !table)
        return false;
    // A grab holds just what the viewport shows, so the window and table are made larger than the
    // cells the tests probe. A cell outside the viewport would have no pixels to count.
    root->resize(700, 400);
    table->resize(680, 380);
    for (int c = 0; c < table->model()->columnCount(); ++c)
        table->setColumnWidth(c, columnWidth);
    for (int r = 0; r < table->model()->rowCount(); ++r)
        table->setRowHeight(r, rowHeight);
    root->show();
    // Waits at most hangBoundMs() for the window and returns false on timeout. Grabs and focus
    // checks come after this call.
    return QTest::qWaitForWindowExposed(root, ZavTest::hangBoundMs());
}

// Becoming current opens a cell's editor, which would cover the painted cell, so the current index
// is cleared before the grab. The selection is left alone, and selectionPainting() relies on that.
// The RGB32 image is indexed with viewport coordinates, which match its pixels at a device pixel
// ratio of 1.
QImage grabViewport(ZAVTableView *table)
{
    table->selectionModel()->clearCurrentIndex();
    return table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The viewport rectangle of a cell of the view's model.
QRect cellRect(ZAVTableView *table, int row, int column)
{
    return table->visualRect(table->model()->index(row, column));
}

// Counts the pixels of an area whose red, green and blue each differ from the wanted colour by no
// more than the tolerance. Tolerance 0 asks for the exact colour. The area is clipped to the image
// first, so a comparison with width times height also fails when part of the area lies outside the
// image.
int countColor(const QImage &image, const QRect &area, const QColor &color, int tolerance = 0)
{
    int count = 0;
    const QRect r = area.intersected(image.rect());
    // QRect::bottom() and right() name the last row and column inside the rectangle, so the loops
    // run up to and including them.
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

// Returns the lowest gray value in the area, where 0 is black and 255 is white. An area that
// doesn't overlap the image also gives 255. blinkDimsText() uses it to tell full-strength text
// from dimmed text without knowing where the glyphs lie.
int darkestGray(const QImage &image, const QRect &area)
{
    int darkest = 255;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// A new QPixmap has undefined content, so it is filled before use. The single colour lets a
// painted mark be found by counting pixels.
QPixmap solid(const QColor &color, int size = 16)
{
    QPixmap pixmap(size, size);
    pixmap.fill(color);
    return pixmap;
}

// Stands in for the session's keyboard buffer: counts the key presses it sees.
class KeyCounter : public QObject
{
public:
    int presses = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        // False lets the key go on to the editor, so the counter watches without changing what the
        // editor receives.
        return false;
    }
};

// A list with the table's spreadsheet paste slot.
class PasteView : public QTableView
{
    Q_OBJECT
public:
    int pastes = 0;
public slots:
    // PasteView is a class of this test, so the event filter can only reach this slot by its name
    // through the meta-object. The spelling has to match the name the filter calls.
    void slotPasteFormatedText() { ++pastes; }
};

} // namespace

// QtTest runs the private slots in the order of their declaration. A slot with the suffix _data
// fills the rows for the test of the same name, which then runs once per row, and initTestCase()
// runs once before all of them.
class TestZAVDataDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tableInstallsDelegate();
    void editorKinds_data();
    void editorKinds();
    void lineEditWritesBack_data();
    void lineEditWritesBack();
    void comboBoxWritesBack_data();
    void comboBoxWritesBack();
    void recordCellEditors();
    void recordCellFocus();
    void recordCellWritesOnlyChangedLines();
    void recordCellWithoutEditableLines();
    void editorGeometry_data();
    void editorGeometry();
    void keyboardBufferFilter_data();
    void keyboardBufferFilter();
    void keyboardBufferFromSettings();
    void spreadsheetPasteGoesToTable();
    void fillRect_data();
    void fillRect();
    void fillBarPainted_data();
    void fillBarPainted();
    void selectionPainting();
    void markIcons_data();
    void markIcons();
    void pressOnAMarkThatOpensTheEditor_data();
    void pressOnAMarkThatOpensTheEditor();
    void recordUnderlineAndInputFrame();
    void hostFrame_data();
    void hostFrame();
    void overlayText();
    void recordLineReachesRightEdge_data();
    void recordLineReachesRightEdge();
    void blinkDimsText();
    void noFocusRectangle();
};

void TestZAVDataDelegate::initTestCase()
{
    // The two mark pictures are replaced in the pixmap cache by plain squares before any table is
    // painted. markIcons() then looks for exactly this green and this blue, so the colours here
    // and there have to stay the same.
    GetDuravo()->addPixmapToCache(QStringLiteral("questionmark.png"), solid(QColor(0, 200, 0)));
    GetDuravo()->addPixmapToCache(QStringLiteral("asterisk.png"), solid(QColor(0, 0, 230)));
}

void TestZAVDataDelegate::tableInstallsDelegate()
{
    ZAVTableView table;
    auto *delegate = qobject_cast<ZAVDataDelegate *>(table.itemDelegate());
    QVERIFY(delegate);
    QCOMPARE(delegate, table.getDataDelegate());
    QCOMPARE(delegate->parent(), &table);
    // A new delegate starts in the unblinked phase, without an editor and without a remembered
    // press. A default QPoint stands for "no press", and later tests check that the delegate
    // returns to it.
    QVERIFY(!delegate->getBlinkPhase());
    QVERIFY(!delegate->getCurrentEditor());
    QCOMPARE(delegate->getClickPosition(), QPoint());

    // The delegate's display request reaches the table's signal.
    QSignalSpy requests(&table, &ZAVTableView::triggerDisplayRequest);
    // The signal is emitted on the delegate itself, so the spy tests just the connection to the
    // table. A count of 1 also shows that the two are connected once and not twice.
    emit delegate->triggerDisplayRequest(ZAVCommonObject::NormalRequest);
    QCOMPARE(requests.count(), 1);
    // The table relays its blink clock to the delegate.
    table.slotInvertBlinkProperty();
    QVERIFY(delegate->getBlinkPhase());
    // Each call inverts the phase, so the second one has to bring it back to false.
    // blinkDimsText() steps through the phases the same way.
    table.slotInvertBlinkProperty();
    QVERIFY(!delegate->getBlinkPhase());
}

void TestZAVDataDelegate::editorKinds_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<QString>("kind");

    QTest::newRow("input cell: line edit") << R"(<I R="1" C="1" type="2" sz="5" T="abc"/>)" << "line";
    QTest::newRow("value entries: combo box")
        << R"(<I R="1" C="1" type="2" sz="3" T="A"><VE value="A"/><VE value="B"/></I>)" << "combo";
    // The cell is the same as in the row above, value entries included, and just the header with
    // selCol differs. The line edit shows that the selection column outweighs the value entries.
    QTest::newRow("value entries in a selection column: line edit")
        << R"(<H C="1" selCol="1" sz="3" T="S"/><I R="1" C="1" type="2" sz="3" T="A"><VE value="A"/><VE value="B"/></I>)"
        << "line";
    QTest::newRow("record cell: container")
        << R"(<I R="1" C="1" type="2" sz="5"><SI type="2" sz="3" T="a"/><SI type="2" sz="3" T="b"/></I>)"
        << "container";
}

void TestZAVDataDelegate::editorKinds()
{
    QFETCH(QString, children);
    QFETCH(QString, kind);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="1" cols="1">%1</Table></SubDisplay>)")
                             .arg(children)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVDataDelegate *delegate = table->getDataDelegate();
    QWidget parent;
    const QModelIndex index = table->model()->index(0, 0);
    // The editor has two owners here, the parent widget and the unique_ptr. Locals are destroyed
    // in reverse order, so the editor, declared after the parent, goes first and takes itself off
    // the parent's child list. Declared the other way round, it would be deleted twice.
    std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, QStyleOptionViewItem(), index));
    QVERIFY(editor);
    QCOMPARE(delegate->getCurrentEditor(), editor.get());
    QCOMPARE(editor->parentWidget(), &parent);
    if (kind == QLatin1String("line")) {
        auto *line = qobject_cast<ZAVCellLineEdit *>(editor.get());
        QVERIFY(line);
        QCOMPARE(line->objectName(), QStringLiteral("ZAVDataItemDelegator"));
        QCOMPARE(line->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(line->getEditorType(), int(ZAVCellLineEdit::CellEditorType));
        // The filter is a child of the line edit and so lives exactly as long as the editor. It is
        // the one that spreadsheetPasteGoesToTable() tests on its own.
        QVERIFY(line->findChild<LineEditEventFilter *>());
    } else if (kind == QLatin1String("combo")) {
        auto *combo = qobject_cast<ZAVComboBox *>(editor.get());
        QVERIFY(combo);
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->objectName(), QStringLiteral("ZAVDataItemDelegator"));
    } else {
        auto *container = qobject_cast<ZAVWidgetContainer *>(editor.get());
        QVERIFY(container);
        // Both lines of the record carry type 2, so each has its sub-editor. recordCellEditors()
        // covers records in which some lines get none.
        QCOMPARE(container->subEditors.size(), 2);
    }
    // The editor's end clears the delegate's current editor.
    editor.reset();
    // The editor is deleted from outside the delegate, as a view does it. The delegate must notice
    // this by itself, or getCurrentEditor() would return a dangling pointer.
    QVERIFY(!delegate->getCurrentEditor());
    // No editor for an index without cell.
    QVERIFY(!delegate->createEditor(&parent, QStyleOptionViewItem(), QModelIndex()));
}

void TestZAVDataDelegate::lineEditWritesBack_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("marked");

    // The text decides here: "xyz" differs from "abc", so it is written and marked although the
    // modified flag is false. An equal text with the flag clear leaves the cell unmarked.
    QTest::newRow("changed text") << "xyz" << false << "xyz" << true;
    QTest::newRow("unchanged text") << "abc" << false << "abc" << false;
    // The text equals the stored one but the modified flag is set, and that alone marks the cell.
    // A record line behaves differently, see recordCellWritesOnlyChangedLines().
    QTest::newRow("same text typed again") << "abc" << true << "abc" << true;
}

void TestZAVDataDelegate::lineEditWritesBack()
{
    QFETCH(QString, typed);
    QFETCH(bool, modified);
    QFETCH(QString, text);
    QFETCH(bool, marked);
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="1"><I R="1" C="1" type="10" sz="5" T="abc"/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVDataDelegate *delegate = table->getDataDelegate();
    const QModelIndex index = table->model()->index(0, 0);
    QWidget parent;
    std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, QStyleOptionViewItem(), index));
    auto *line = qobject_cast<ZAVCellLineEdit *>(editor.get());
    QVERIFY(line);
    delegate->setEditorData(line, index);
    QCOMPARE(line->text(), QStringLiteral("abc"));
    line->setText(typed);
    // QLineEdit::setText() clears the modified flag, so the flag must be set after the text. In
    // the other order each row would run with modified false.
    line->setModified(modified);
    delegate->setModelData(line, table->model(), index);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), text);
    QCOMPARE(index.data(ZAVDataItem::MarkedRole).toBool(), marked);
}

void TestZAVDataDelegate::comboBoxWritesBack_data()
{
    QTest::addColumn<bool>("markedBefore");
    QTest::addColumn<int>("pick");
    QTest::addColumn<bool>("written");

    // A cell that is already marked is written even though the combo box was not touched. The
    // value stays "A", so dataChanged is the only visible sign of the write.
    QTest::newRow("marked cell writes its value back") << true << -1 << true;
    QTest::newRow("unmarked cell, nothing picked") << false << -1 << false;
    QTest::newRow("unmarked cell, other value") << false << 1 << true;
}

void TestZAVDataDelegate::comboBoxWritesBack()
{
    QFETCH(bool, markedBefore);
    QFETCH(int, pick);
    QFETCH(bool, written);
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="1"><I R="1" C="1" type="10" sz="1" T="A"><VE value="A"/><VE value="B"/></I></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    const QModelIndex index = table->model()->index(0, 0);
    // The mark is set before the editor exists and before the spy listens. The dataChanged of this
    // call is therefore not counted as a write by the delegate.
    table->model()->setData(index, markedBefore, ZAVDataItem::MarkedRole);
    ZAVDataDelegate *delegate = table->getDataDelegate();
    QWidget parent;
    std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, QStyleOptionViewItem(), index));
    auto *combo = qobject_cast<ZAVComboBox *>(editor.get());
    QVERIFY(combo);
    delegate->setEditorData(combo, index);
    // setEditorData() picks the entry that equals the cell's value, here "A" at index 0. The row
    // that picks 1 therefore changes the value to "B", while -1 leaves the combo box as loaded.
    QCOMPARE(combo->currentIndex(), 0);
    if (pick >= 0)
        combo->setCurrentIndex(pick);
    // The spy starts right before setModelData(), so any dataChanged it sees comes from the
    // write-back and not from the preparation above.
    QSignalSpy changes(table->model(), &QAbstractItemModel::dataChanged);
    delegate->setModelData(combo, table->model(), index);
    QCOMPARE(changes.count() > 0, written);
    QCOMPARE(index.data(Qt::DisplayRole).toString().trimmed(), pick == 1 ? QStringLiteral("B") : QStringLiteral("A"));
    // A write leaves the cell marked, and a cell marked before stays marked. Just the row with an
    // unmarked cell and nothing picked ends without a mark.
    QCOMPARE(index.data(ZAVDataItem::MarkedRole).toBool(), written || markedBefore);
}

namespace {
// A cell with four lines, rows 0 to 3, used by three tests below. Rows 0 and 3 get an editor, row
// 1 has no type and row 2 has v="0". Positions in the list of editors therefore differ from line
// rows: the second editor belongs to child(3), not to child(1).
const char *const kRecordTable =
    R"(<SubDisplay><Table Name="T" rows="1" cols="1"><I R="1" C="1" type="2" sz="12">)"
    R"(<SI type="10" sz="3" T="one"/><SI sz="3" T="two"/><SI type="10" sz="3" T="six" v="0"/>)"
    R"(<SI type="10" sz="4" T="four"/></I></Table></SubDisplay>)";
}

void TestZAVDataDelegate::recordCellEditors()
{
    Screen screen;
    QVERIFY(screen.parse(kRecordTable));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVDataDelegate *delegate = table->getDataDelegate();
    const QModelIndex index = table->model()->index(0, 0);
    // The count takes in all four lines, also the hidden one and the one without an editor. It
    // can't be used as the number of sub-editors, which is 2 here.
    QCOMPARE(index.data(ZAVDataItem::LineCountRole).toInt(), 4);
    QWidget parent;
    std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, QStyleOptionViewItem(), index));
    auto *container = qobject_cast<ZAVWidgetContainer *>(editor.get());
    QVERIFY(container);
    // The read-only second line and the hidden third get no editor.
    QList<int> rows;
    for (QWidget *sub : container->subEditors)
        rows << sub->property("SI").toInt();
    // Each sub-editor carries the row of its line in the property "SI". Sorting makes the
    // comparison independent of the order in which subEditors is walked.
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows, (QList<int>{0, 3}));
    QCOMPARE(container->contentsMargins(), QMargins(0, 0, 0, 0));

    // Opened by keyboard: the first child is the focus proxy, every line shows its text.
    delegate->setEditorData(container, index);
    // The search is limited to direct children, in the order in which they were added to the
    // container. Hence lines.at(0) is the editor of row 0 and lines.at(1) the editor of row 3.
    const QList<ZAVCellLineEdit *> lines = container->findChildren<ZAVCellLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(lines.size(), 2);
    // No press was recorded with setClickPosition(), so setEditorData() falls back to the first
    // child. recordCellFocus() shows the other case at its end.
    QCOMPARE(container->focusProxy(), lines.first());
    QCOMPARE(lines.at(0)->text(), QStringLiteral("one"));
    QCOMPARE(lines.at(1)->text(), QStringLiteral("four"));
}

void TestZAVDataDelegate::recordCellFocus()
{
    Screen screen;
    QVERIFY(screen.parse(kRecordTable));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(showTable(screen, table, 300, 60));
    // Keyboard focus is given only inside an active window. Without this wait the focus checks
    // below could fail because of the window system and not because of the delegate.
    screen.rootWidget()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(screen.rootWidget(), ZavTest::hangBoundMs()));
    ZAVDataDelegate *delegate = table->getDataDelegate();
    const QModelIndex index = table->model()->index(0, 0);
    table->setFocus();
    // Becoming current opens the editor.
    table->setCurrentIndex(index);
    // This editor was opened by the view and belongs to it, so no unique_ptr takes it here. It is
    // closed through closeCurrentEditor() further down.
    auto *container = qobject_cast<ZAVWidgetContainer *>(delegate->getCurrentEditor());
    QVERIFY(container);
    ZAV_TRY_VERIFY(container->isVisible());

    // -1 means that none of the lines has the focus yet. From there the next step goes to the
    // first line that has an editor.
    QCOMPARE(delegate->getFocusedSubItem(), -1);
    QVERIFY(delegate->focusSubItem(ZAVDataDelegate::NextSubItem));
    ZAV_TRY_COMPARE(delegate->getFocusedSubItem(), 0);
    // The step goes from row 0 straight to row 3, because rows 1 and 2 have no editor.
    // getFocusedSubItem() reports the row of the line, not its position among the editors.
    QVERIFY(delegate->focusSubItem(ZAVDataDelegate::NextSubItem));
    ZAV_TRY_COMPARE(delegate->getFocusedSubItem(), 3);
    // On the last line: no next one, the focus stays.
    QVERIFY(!delegate->focusSubItem(ZAVDataDelegate::NextSubItem));
    QCOMPARE(delegate->getFocusedSubItem(), 3);
    QVERIFY(delegate->focusSubItem(ZAVDataDelegate::PreviousSubItem));
    ZAV_TRY_COMPARE(delegate->getFocusedSubItem(), 0);
    // At the first line the step back returns false, like the step forward at the last one. The
    // caller can tell from it that the cell has no further line in that direction.
    QVERIFY(!delegate->focusSubItem(ZAVDataDelegate::PreviousSubItem));
    delegate->setFocusToLastSubItem();
    ZAV_TRY_COMPARE(delegate->getFocusedSubItem(), 3);
    // subEditors is keyed by the line's item, so the cell's item is fetched first and its child
    // used as key. child() returns a base type, hence the cast.
    ZAVDataItem *cellItem = ZAVDataDelegate::itemFromIndex(index);
    QCOMPARE(container->focusProxy(), container->subEditors.value(static_cast<ZAVDataItem *>(cellItem->child(3))));
    delegate->setFocusToSubItem(0);
    ZAV_TRY_COMPARE(delegate->getFocusedSubItem(), 0);

    // A press on the second sub-editor makes it the focus proxy of a new editor.
    delegate->closeCurrentEditor();
    // The delegate knows one current editor at a time. The old one has to be gone before
    // createEditor() is called again, or the checks could meet the wrong editor.
    ZAV_TRY_VERIFY(!delegate->getCurrentEditor());
    QWidget parent;
    // The second editor is created directly in a widget of the test and not by the view. The test
    // can then place the sub-editors itself and knows where a press lands.
    std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, QStyleOptionViewItem(), index));
    auto *second = qobject_cast<ZAVWidgetContainer *>(editor.get());
    QVERIFY(second);
    parent.show();
    second->setGeometry(0, 0, 300, 60);
    QWidget *target = second->subEditors.value(static_cast<ZAVDataItem *>(cellItem->child(3)));
    QVERIFY(target);
    // The target covers x 150 to 249 and y 0 to 19 of the container. The press at (160, 5) lies
    // inside it, so this line gets the focus and not the first one.
    target->setGeometry(150, 0, 100, 20);
    // The click position is kept in global coordinates, so the point is mapped from the container
    // before it is set.
    delegate->setClickPosition(second->mapToGlobal(QPoint(160, 5)));
    delegate->setEditorData(second, index);
    QCOMPARE(second->focusProxy(), target);
    // setEditorData() uses the press up and resets it to the default point. If it stayed, the next
    // editor opened by keyboard would be steered by an old press.
    QCOMPARE(delegate->getClickPosition(), QPoint());
}

void TestZAVDataDelegate::recordCellWritesOnlyChangedLines()
{
    Screen screen;
    QVERIFY(screen.parse(kRecordTable));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVDataDelegate *delegate = table->getDataDelegate();
    const QModelIndex index = table->model()->index(0, 0);
    QWidget parent;
    std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, QStyleOptionViewItem(), index));
    auto *container = qobject_cast<ZAVWidgetContainer *>(editor.get());
    QVERIFY(container);
    delegate->setEditorData(container, index);
    const QList<ZAVCellLineEdit *> lines = container->findChildren<ZAVCellLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(lines.size(), 2);
    // The first line is retyped unchanged (modified set): nothing is written for it.
    lines.at(0)->setText(QStringLiteral("one"));
    // The flag follows setText(), which would clear it. For a line of a record the flag alone is
    // not enough: only a different text is written, while a plain cell is marked in the same
    // situation.
    lines.at(0)->setModified(true);
    lines.at(1)->setText(QStringLiteral("five"));
    delegate->setModelData(container, table->model(), index);
    // The lines are read through their own items, since the index stands for the whole cell.
    // trimmed() keeps the comparison independent of padding blanks.
    auto *first = static_cast<ZAVDataItem *>(ZAVDataDelegate::itemFromIndex(index)->child(0));
    auto *fourth = static_cast<ZAVDataItem *>(ZAVDataDelegate::itemFromIndex(index)->child(3));
    QCOMPARE(first->itemData(first->getColumn(), Qt::DisplayRole).toString().trimmed(), QStringLiteral("one"));
    QVERIFY(!first->isMarked(0));
    QCOMPARE(fourth->itemData(fourth->getColumn(), Qt::DisplayRole).toString().trimmed(), QStringLiteral("five"));
    QVERIFY(fourth->isMarked(0));
    // The cell's index stands for itself again.
    QCOMPARE(index.data(ZAVDataItem::CurrentLineRole).toInt(), -1);
    // The fourth line is marked, yet the cell itself is not. This is read after the current line
    // is back at -1, because the index then answers for the cell and not for one of its lines.
    QVERIFY(!index.data(ZAVDataItem::MarkedRole).toBool());
}

void TestZAVDataDelegate::recordCellWithoutEditableLines()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="1"><I R="1" C="1" type="2" sz="8">)"
                         R"(<SI sz="3" T="ro"/><SI type="10" sz="3" T="hid" v="0"/></I></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVDataDelegate *delegate = table->getDataDelegate();
    QWidget parent;
    std::unique_ptr<QWidget> editor(
        delegate->createEditor(&parent, QStyleOptionViewItem(), table->model()->index(0, 0)));
    auto *container = qobject_cast<ZAVWidgetContainer *>(editor.get());
    QVERIFY(container);
    // The container is still created when no line can be edited, it is just empty. Code that uses
    // subEditors must be ready for that.
    QVERIFY(container->subEditors.isEmpty());
    // With an empty container the step reports true, unlike the false at the end of a record that
    // has editors. A caller can't take true as proof that a line now has the focus.
    QVERIFY(delegate->focusSubItem(ZAVDataDelegate::NextSubItem));

    // Not a record editor: no line to focus.
    ZAVDataDelegate other(table, nullptr);
    QVERIFY(!other.focusSubItem(ZAVDataDelegate::FirstSubItem));
}

void TestZAVDataDelegate::editorGeometry_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<bool>("inputRow");
    QTest::addColumn<QRect>("expected");

    // Cell rectangle (10, 20, 100, 30): corners (10, 20) and (109, 49).
    QTest::newRow("plain cell") << R"(<I R="1" C="1" type="2" sz="5"/>)" << false << QRect(QPoint(12, 22), QPoint(108, 49));
    // The plain cell gives up 2 pixels at the left and top and 1 at the right: 10 becomes 12, 20
    // becomes 22 and 109 becomes 108. The input row gives up 3 at the top and 2 at the bottom, so
    // the editor ends at 47. That keeps it off the two bottom pixel rows in which
    // recordUnderlineAndInputFrame() looks for the underline.
    QTest::newRow("input row cell") << R"(<IR C="1" type="2" sz="5"/>)" << true << QRect(QPoint(12, 23), QPoint(108, 47));
}

void TestZAVDataDelegate::editorGeometry()
{
    QFETCH(QString, children);
    QFETCH(bool, inputRow);
    QFETCH(QRect, expected);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="1" cols="1" input="1">%1</Table></SubDisplay>)")
                             .arg(children)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVDataDelegate *delegate = table->getDataDelegate();
    // The input row is shown by its own view.
    QAbstractItemView *view = table;
    if (inputRow) {
        QVERIFY(table->getFrozenTableView());
        // Row 0 of this view is the input row, while row 0 of the table is the first data row. The
        // table's delegate creates and places the editors for both.
        view = table->getFrozenTableView();
    }
    const QModelIndex index = view->model()->index(0, 0);
    QVERIFY(index.isValid());
    QWidget parent;
    std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, QStyleOptionViewItem(), index));
    QVERIFY(editor);
    QStyleOptionViewItem option;
    // The rectangle is made up and not taken from the view, so the expected corners don't depend
    // on section sizes or the style.
    option.rect = QRect(10, 20, 100, 30);
    delegate->updateEditorGeometry(editor.get(), option, index);
    QCOMPARE(editor->geometry(), expected);
}

void TestZAVDataDelegate::keyboardBufferFilter_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("sub");
    QTest::addColumn<bool>("filtered");

    const QString plain = QStringLiteral(R"(<I R="1" C="1" type="2" sz="5" fmt="F1" fld="QTY"/>)");
    // The pattern has to match the whole field name. "QTY|ART" matches "QTY", while "QT" in the
    // next row matches just its beginning and installs no filter.
    QTest::newRow("matching field") << "QTY|ART" << plain << false << true;
    QTest::newRow("partial match is none") << "QT" << plain << false << false;
    QTest::newRow("no field registered") << "QTY" << R"(<I R="1" C="1" type="2" sz="5"/>)" << false << false;
    // One line field registered for the cell's column but the record's second line is edited:
    // the list is shorter than the line's row, so no filter.
    QTest::newRow("field list shorter than the line")
        << ".*" << R"(<I R="1" C="1" type="2" sz="8"><SI sz="3" T="a" fmt="F1" fld="A"/><SI type="2" sz="3" T="b"/></I>)"
        << true << false;
}

void TestZAVDataDelegate::keyboardBufferFilter()
{
    QFETCH(QString, pattern);
    QFETCH(QString, cell);
    QFETCH(bool, sub);
    QFETCH(bool, filtered);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="1" cols="1">%1</Table></SubDisplay>)").arg(cell)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVDataDelegate *delegate = table->getDataDelegate();
    KeyCounter buffer;
    // The filter is set before createEditor(), so that the new editor can be given it. The pattern
    // is compared with the field name of the cell, which comes from the fld attribute.
    delegate->setKeyboardBufferFilter(&buffer, QRegExp(pattern));
    QWidget parent;
    std::unique_ptr<QWidget> editor(
        delegate->createEditor(&parent, QStyleOptionViewItem(), table->model()->index(0, 0)));
    QVERIFY(editor);
    QWidget *target = editor.get();
    if (sub) {
        auto *container = qobject_cast<ZAVWidgetContainer *>(editor.get());
        QVERIFY(container);
        // The first line of the record has no type, so the one sub-editor belongs to the second
        // line. That makes it the right target for the row about the short field list.
        QCOMPARE(container->subEditors.size(), 1);
        target = container->subEditors.values().first();
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // sendEvent() runs the target's event filters at once, without a shown window or keyboard
    // focus. The counter can be read directly afterwards.
    QApplication::sendEvent(target, &press);
    QCOMPARE(buffer.presses > 0, filtered);
}

void TestZAVDataDelegate::keyboardBufferFromSettings()
{
    KeyCounter other;
    ZAVKeyboardBuffer *buffer = new ZAVKeyboardBuffer(QStringLiteral("TESTSESSION"));
    std::unique_ptr<ZAVKeyboardBuffer> owner(buffer);
    // The hash holds two filters with different patterns, and just one of them is a
    // ZAVKeyboardBuffer. The delegate has to choose by type, because the order of a QHash is not
    // defined.
    QHash<QObject *, QRegExp> filters{{&other, QRegExp(QStringLiteral("X"))}, {buffer, QRegExp(QStringLiteral("QTY"))}};
    Screen screen;
    screen.settings.setEventFilterHash(&filters);
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="1"/></SubDisplay>)"));
    // The settings are given the address of a local hash, which is needed only while the table is
    // parsed. The checks below run after it is taken away, so the delegate must have kept the
    // buffer and its pattern itself.
    screen.settings.setEventFilterHash(nullptr);
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QCOMPARE(table->getDataDelegate()->getKeyboardBufferFilter(), buffer);
    QCOMPARE(table->getDataDelegate()->getKeyboardBufferPattern(), QRegExp(QStringLiteral("QTY")));
}

void TestZAVDataDelegate::spreadsheetPasteGoesToTable()
{
    PasteView view;
    ZAVDataDelegate delegate(&view, &view);
    auto *line = ZAVDataDelegate::newLineEdit(ZAVDataFormater::InputField, nullptr);
    // The line edit is created without a parent, so the unique_ptr has to delete it. The filter is
    // declared later and is therefore destroyed before the line edit it watches.
    std::unique_ptr<QLineEdit> owner(line);
    LineEditEventFilter filter(&view, line);
    line->installEventFilter(&filter);
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    // Checks the test's own key event first. If Ctrl+V were not a paste key on the platform, the
    // filter would rightly ignore it and the failure below would be misleading.
    QVERIFY(paste.matches(QKeySequence::Paste));

    auto *spreadsheet = new QMimeData;
    spreadsheet->setData(LineEditEventFilter::spreadsheetMimeType(), QByteArray("<Workbook/>"));
    // The clipboard offers the same copy in two forms, spreadsheet data and text. The spreadsheet
    // form has to win, even though a line edit could paste the text. setMimeData() then takes
    // ownership of the object, so it is not deleted here.
    spreadsheet->setText(QStringLiteral("cells"));
    QApplication::clipboard()->setMimeData(spreadsheet);
    // True means that the key is used up. The line edit therefore doesn't insert "cells" as well
    // while the table pastes.
    QVERIFY(filter.eventFilter(line, &paste));
    QCOMPARE(view.pastes, 1);

    // Plain text stays with the line edit.
    QApplication::clipboard()->setText(QStringLiteral("plain"));
    QVERIFY(!filter.eventFilter(line, &paste));
    QCOMPARE(view.pastes, 1);
    // Other keys pass.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // False passes the key on to the line edit, so normal typing is not held up by the filter.
    QVERIFY(!filter.eventFilter(line, &other));
}

void TestZAVDataDelegate::fillRect_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<QRect>("expected");

    const QRect r(10, 20, 100, 40); // right 109, bottom 59
    QTest::newRow("100 covers all") << 100 << 3 << false << r;
    // Nothing to fill gives an empty rectangle, not a null one: the right edge is one less than
    // the left, 9 against 10, so the width is 0. The height stays that of the cell.
    QTest::newRow("0 from the left covers nothing") << 0 << 2 << false << QRect(QPoint(10, 20), QPoint(9, 59));
    // 25 percent of 100 pixels are 25 columns. From the left they run from 10 to 34, from the
    // right from 85 to 109.
    QTest::newRow("2: from the left") << 25 << 2 << false << QRect(QPoint(10, 20), QPoint(34, 59));
    QTest::newRow("5: from the left") << 25 << 5 << false << QRect(QPoint(10, 20), QPoint(34, 59));
    QTest::newRow("4: from the right") << 25 << 4 << false << QRect(QPoint(85, 20), QPoint(109, 59));
    QTest::newRow("6: from the right") << 25 << 6 << false << QRect(QPoint(85, 20), QPoint(109, 59));
    // For the vertical directions the height of 40 counts, so 50 percent are 20 rows: 20 to 39
    // from the top and 40 to 59 from the bottom.
    QTest::newRow("3: from the top") << 50 << 3 << false << QRect(QPoint(10, 20), QPoint(109, 39));
    QTest::newRow("1: from the bottom") << 50 << 1 << false << QRect(QPoint(10, 40), QPoint(109, 59));
    // Orientations 2 and 4 follow the layout direction and swap sides from right to left. 5 and 6
    // name a fixed side and stay where they are.
    QTest::newRow("2 right to left: from the right") << 25 << 2 << true << QRect(QPoint(85, 20), QPoint(109, 59));
    QTest::newRow("4 right to left: from the left") << 25 << 4 << true << QRect(QPoint(10, 20), QPoint(34, 59));
    QTest::newRow("5 right to left stays") << 25 << 5 << true << QRect(QPoint(10, 20), QPoint(34, 59));
    QTest::newRow("above 100 is clamped") << 250 << 2 << false << r;
    // The percentage is limited to 0 to 100 before the rectangle is worked out: -30 gives the same
    // empty rectangle as 0, and 250 in the row above covers the whole cell.
    QTest::newRow("below 0 is clamped") << -30 << 2 << false << QRect(QPoint(10, 20), QPoint(9, 59));
}

void TestZAVDataDelegate::fillRect()
{
    QFETCH(int, percent);
    QFETCH(int, orientation);
    QFETCH(bool, rightToLeft);
    QFETCH(QRect, expected);
    ZAVTableView table;
    // The direction is set on the table and not passed to the call, so calculateFillRect() has to
    // take it from the view at the time of the call.
    table.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    QCOMPARE(table.getDataDelegate()->calculateFillRect(percent, orientation, QRect(10, 20, 100, 40)), expected);
}

void TestZAVDataDelegate::fillBarPainted_data()
{
    QTest::addColumn<QString>("fill");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<QString>("filledPart");

    // Without an orientation the bar grows from the bottom, the same as orientation 1 in
    // fillRect_data().
    QTest::newRow("state only: from the bottom") << R"(bgFillState="50")" << false << "bottom";
    QTest::newRow("2: from the left") << R"(bgFillState="50" bgFillOrientation="2")" << false << "left";
    QTest::newRow("3: from the top") << R"(bgFillState="50" bgFillOrientation="3")" << false << "top";
    QTest::newRow("4: from the right") << R"(bgFillState="50" bgFillOrientation="4")" << false << "right";
    QTest::newRow("5: from the left") << R"(bgFillState="50" bgFillOrientation="5")" << false << "left";
    QTest::newRow("6: from the right") << R"(bgFillState="50" bgFillOrientation="6")" << false << "right";
    QTest::newRow("2 right to left: from the right") << R"(bgFillState="50" bgFillOrientation="2")" << true << "right";
    QTest::newRow("4 right to left: from the left") << R"(bgFillState="50" bgFillOrientation="4")" << true << "left";
    QTest::newRow("6 right to left stays") << R"(bgFillState="50" bgFillOrientation="6")" << true << "right";
    QTest::newRow("over 100 fills all") << R"(bgFillState="400" bgFillOrientation="2")" << false << "all";
}

void TestZAVDataDelegate::fillBarPainted()
{
    QFETCH(QString, fill);
    QFETCH(bool, rightToLeft);
    QFETCH(QString, filledPart);
    Screen screen;
    // The cell has no text and the grid is off, so the probed squares hold nothing but the bar's
    // red or the background.
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="1" cols="1" gridOff="1">)"
                                        R"(<I R="1" C="1" sz="1" BC="#ff0000" %1/></Table></SubDisplay>)")
                             .arg(fill)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    table->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    QVERIFY(showTable(screen, table, 100, 40));
    const QImage image = grabViewport(table);
    const QRect cell = cellRect(table, 0, 0);
    // Measured from the corner of a cell of 100 by 40 pixels, a bar of 50 percent ends near x 50
    // or y 20. The squares lie well to either side: left covers x 5 to 14, right 84 to 93, top y 4
    // to 11 and bottom 27 to 34. A rounding of one pixel can't change the result.
    const QRect left(cell.left() + 5, cell.top() + 5, 10, 10);
    const QRect right(cell.right() - 15, cell.top() + 5, 10, 10);
    const QRect top(cell.left() + 45, cell.top() + 4, 10, 8);
    const QRect bottom(cell.left() + 45, cell.bottom() - 12, 10, 8);
    const QColor red(255, 0, 0);
    // A square counts as filled only when each of its pixels is exactly red, and as empty only
    // when none is. A bar that covers a square in part fails both checks.
    auto filled = [&](const QRect &area) { return countColor(image, area, red) == area.width() * area.height(); };
    auto empty = [&](const QRect &area) { return countColor(image, area, red) == 0; };
    if (filledPart == QLatin1String("left")) {
        QVERIFY(filled(left));
        QVERIFY(empty(right));
    } else if (filledPart == QLatin1String("right")) {
        QVERIFY(filled(right));
        QVERIFY(empty(left));
    } else if (filledPart == QLatin1String("top")) {
        QVERIFY(filled(top));
        QVERIFY(empty(bottom));
    } else if (filledPart == QLatin1String("bottom")) {
        QVERIFY(filled(bottom));
        QVERIFY(empty(top));
    } else {
        // The bar starts at the left, so red at the right end too shows that 400 percent fills the
        // cell.
        QVERIFY(filled(left));
        QVERIFY(filled(right));
    }
}

void TestZAVDataDelegate::selectionPainting()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="3" input="1" gridOff="1">)"
                         R"(<IR C="1" sz="2" T="in"/><I R="1" C="1" sz="1" BC="#ff0000"/><I R="1" C="2" sz="1"/>)"
                         R"(</Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVFrozenTableView *frozen = table->getFrozenTableView();
    QVERIFY(frozen);
    QVERIFY(showTable(screen, table, 100, 40));
    const QColor red(255, 0, 0);
    // Taken before anything is selected, so the same cell can be compared with and without the
    // selection.
    const QImage plain = grabViewport(table);
    // The Rows flag extends the selection to the whole row. The coloured cell and the plain cell
    // next to it are thus selected in one step and seen in one grab.
    table->selectionModel()->select(table->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QImage selected = grabViewport(table);
    // The selection colour depends on palette and style, so it is sampled from the plain selected
    // cell. The next check makes sure that it is neither the white background nor the red of the
    // coloured cell, or the counts below would prove nothing.
    const QColor highlight = selected.pixelColor(cellRect(table, 0, 1).center());
    QVERIFY(highlight != QColor(Qt::white) && highlight != red);

    // The input-row cell shows no selection colour.
    const QModelIndex inputIndex = frozen->model()->index(0, 0);
    QCOMPARE(inputIndex.data(ZAVDataItem::ItemTypesRole).toInt(), int(ZAVDataItem::InputRowItem));
    QCOMPARE(inputIndex.data().toString(), QStringLiteral("in"));
    // A neighbour in the same row is selected as well. It does show the selection colour, so its
    // absence in the input cell comes from the delegate and not from a view that paints no
    // selection.
    frozen->selectionModel()->select(frozen->model()->index(0, 1), QItemSelectionModel::Select);
    frozen->selectionModel()->select(inputIndex, QItemSelectionModel::Select);
    const QImage frozenImage = frozen->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(frozenImage.pixelColor(frozen->visualRect(frozen->model()->index(0, 1)).center()), highlight);
    // The probed area leaves out the left 60 pixels, where the text "in" stands, and the bottom
    // edge with the underline.
    const QRect input = frozen->visualRect(inputIndex).adjusted(60, 3, -8, -4);
    QCOMPARE(countColor(frozenImage, input, highlight, 8), 0);
    // A coloured cell: the selection under the dotted pattern of its colour.
    const QRect coloured = cellRect(table, 0, 0).adjusted(10, 8, -10, -8);
    QCOMPARE(countColor(plain, coloured, red), coloured.width() * coloured.height());
    const int redCount = countColor(selected, coloured, red);
    const int highlightCount = countColor(selected, coloured, highlight, 8);
    QVERIFY2(redCount > 0 && highlightCount > 0, qPrintable(QStringLiteral("%1 %2").arg(redCount).arg(highlightCount)));
    // The pattern should split the area about evenly. In a cell of 100 by 40 the area is 80 by 24,
    // or 1920 pixels, so about 960 of each colour are expected. A difference of up to 80 + 24 =
    // 104 is accepted for the way the pattern meets the edges.
    QVERIFY(qAbs(redCount - highlightCount) <= coloured.width() + coloured.height());
    // A plain cell shows the selection colour.
    const QRect uncoloured = cellRect(table, 0, 1).adjusted(30, 8, -10, -8);
    QCOMPARE(countColor(selected, uncoloured, highlight, 8), uncoloured.width() * uncoloured.height());
}

void TestZAVDataDelegate::markIcons_data()
{
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("left to right") << false;
    QTest::newRow("mirrored") << true;
}

void TestZAVDataDelegate::markIcons()
{
    QFETCH(bool, mirrored);
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="1" gridOff="1">)"
                         R"(<I R="1" C="1" sz="4" T="" qm="1" ast="1"/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    // The role is set on the table's data model before the table is shown, so the first painting
    // already uses it.
    table->getDataModel()->setData(table->getDataModel()->index(0, 0), mirrored ? 1 : 0, ZAVDataItem::MirroredRole);
    QVERIFY(showTable(screen, table, 160, 40));
    const QImage image = grabViewport(table);
    const QRect cell = cellRect(table, 0, 0);
    const QRect leftHalf(cell.left(), cell.top(), cell.width() / 2, cell.height());
    const QRect rightHalf(cell.left() + cell.width() / 2, cell.top(), cell.width() / 2, cell.height());
    const QColor green(0, 200, 0);
    const QColor blue(0, 0, 230);
    // Mirroring swaps the two marks: the question mark goes from the left half to the right and
    // the asterisk the other way. The text is empty, so the marks are the only coloured content.
    const QRect questionSide = mirrored ? rightHalf : leftHalf;
    const QRect asteriskSide = mirrored ? leftHalf : rightHalf;
    QVERIFY(countColor(image, questionSide, green, 4) > 10);
    QCOMPARE(countColor(image, asteriskSide, green, 4), 0);
    QVERIFY(countColor(image, asteriskSide, blue, 4) > 10);
    QCOMPARE(countColor(image, questionSide, blue, 4), 0);
    // The question mark starts one pixel in from its side.
    const QSizeF raster = GetDuravo()->calculateRasterSize(table->font(), false);
    // When mirrored, the mark starts one raster width and one more pixel in from the right edge,
    // with the fraction cut off. With a right edge of 159 and a raster width of 8.4, for example,
    // 149.6 becomes 149. Otherwise it starts at left + 1.
    const int x = mirrored ? int(std::trunc(cell.right() - raster.width() - 1.0)) : cell.left() + 1;
    QCOMPARE(image.pixelColor(x + 1, cell.top() + 4), green);
}

void TestZAVDataDelegate::pressOnAMarkThatOpensTheEditor_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("requests");
    // The question mark replaces the text "AB" and sends one request. The asterisk in the next row
    // is added to the text and sends nothing.
    QTest::newRow("question mark: \"?\" is sent") << "qm" << "?" << 1;
    QTest::newRow("asterisk: \"*\" goes in, nothing is sent") << "ast" << "AB*" << 0;
    QTest::newRow("between the marks: only the editor opens") << "text" << "AB" << 0;
}

void TestZAVDataDelegate::pressOnAMarkThatOpensTheEditor()
{
    QFETCH(QString, where);
    QFETCH(QString, text);
    QFETCH(int, requests);
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="1">)"
                         R"(<I R="1" C="1" type="10" sz="8" T="AB" qm="1" ast="1"/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVDataDelegate *delegate = table->getDataDelegate();
    const QModelIndex index = table->model()->index(0, 0);
    QWidget parent;
    std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, QStyleOptionViewItem(), index));
    // The cell editor is the host input field in its cell form, with the cell's two marks.
    auto *line = qobject_cast<ZAVCellLineEdit *>(editor.get());
    QVERIFY(line);
    QVERIFY(qobject_cast<ZAVLineEdit *>(line));
    QVERIFY(line->isQuestionMarkVisible());
    QVERIFY(line->isAsteriskVisible());
    // The areas of the marks depend on the size of the line edit, so it gets its size before they
    // are read. The two checks below keep the test from pressing at the centre of an empty area.
    line->resize(160, 24);
    QVERIFY(!line->questionMarkArea().isEmpty());
    QVERIFY(!line->asteriskArea().isEmpty());
    const QPoint press = where == QLatin1String("qm")    ? line->questionMarkArea().boundingRect().center()
                         : where == QLatin1String("ast") ? line->asteriskArea().boundingRect().center()
                                                         : QPoint(80, 12);
    // The spy is connected before setEditorData(), because that call starts the handling of the
    // press. In the string form the argument type must be spelled as in the signal's declaration.
    QSignalSpy sent(line, SIGNAL(triggerDisplayRequest(ZAVCommonObject::RequestType)));
    delegate->setClickPosition(line->mapToGlobal(press));
    delegate->setEditorData(line, index);
    // The delegate hands the press on to the line edit and forgets it. The press then waits in the
    // property triggerFunctionAtPosition, so text and requests are final only once that property
    // is gone.
    QCOMPARE(delegate->getClickPosition(), QPoint());
    // The press is answered once the editor has settled.
    ZAV_TRY_VERIFY(!line->property("triggerFunctionAtPosition").isValid());
    QCOMPARE(line->text(), text);
    QCOMPARE(sent.size(), requests);
}

void TestZAVDataDelegate::recordUnderlineAndInputFrame()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="2" input="1" gridOff="1">)"
                         R"(<IR C="1" sz="2" T=""/><IR C="2" type="2" sz="2" T=""/><I R="1" C="1" sz="2" T=""/>)"
                         R"(<I R="1" C="2" type="2" sz="2" T=""/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    ZAVFrozenTableView *frozen = table->getFrozenTableView();
    QVERIFY(frozen);
    QVERIFY(showTable(screen, table, 100, 40));
    const QImage image = grabViewport(table);
    // grabViewport() clears the current index of the table alone. The frozen view has its own
    // selection model, and an editor open there would hide the cell.
    frozen->selectionModel()->clearCurrentIndex();
    const QImage inputImage = frozen->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor darkGreen(Qt::darkGreen);
    // The input row is underlined in dark green along the cell's bottom edge.
    const QRect input = frozen->visualRect(frozen->model()->index(0, 0));
    // The underline is looked for in the last two pixel rows of the cell. More than half the width
    // is enough, so small gaps at the ends don't matter.
    QVERIFY(countColor(inputImage, QRect(input.left(), input.bottom() - 1, input.width(), 2), darkGreen, 10)
            > input.width() / 2);
    const QRect data = cellRect(table, 0, 0);
    QCOMPARE(countColor(image, data, darkGreen, 10), 0);
    // Editable cells show the sunken input frame, read-only ones none.
    const QRect editable = cellRect(table, 0, 1);
    // The sunken frame is made of a darker and a lighter gray. Both have to fill more than half
    // the width, so a single line or a few stray pixels are not taken for a frame.
    QVERIFY(countColor(image, editable, QColor(0xA0, 0xA0, 0xA0)) > editable.width() / 2);
    QVERIFY(countColor(image, editable, QColor(0xE3, 0xE3, 0xE3)) > editable.width() / 2);
    QCOMPARE(countColor(image, data, QColor(0xA0, 0xA0, 0xA0)), 0);
    const QRect editableInput = frozen->visualRect(frozen->model()->index(0, 1));
    // An editable cell in the input row has the frame too, so being in the input row doesn't
    // replace it.
    QVERIFY(countColor(inputImage, editableInput, QColor(0xA0, 0xA0, 0xA0)) > editableInput.width() / 2);
}

void TestZAVDataDelegate::hostFrame_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("inset");
    QTest::newRow("width 1 on the edge") << 1 << 0;
    // The inset is half the width in whole numbers: 1 / 2 is 0 and 4 / 2 is 2. The pixel probed at
    // the inset therefore lies on the line's middle.
    QTest::newRow("width 4 centred 2 inside") << 4 << 2;
}

void TestZAVDataDelegate::hostFrame()
{
    QFETCH(int, width);
    QFETCH(int, inset);
    Screen screen;
    // The frame is described as key and value pairs, with #=# between key and value and #SEP#
    // between pairs. Just l and t are switched on, which is why the test expects no line at the
    // right and bottom.
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="1" cols="2" gridOff="1">)"
                                        R"(<I R="1" C="1" sz="2" T="" frm="l#=#1#SEP#t#=#1#SEP#color#=#blue#SEP#wdt#=#%1"/>)"
                                        R"(</Table></SubDisplay>)")
                             .arg(width)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QVERIFY(table->getDataModel()->index(0, 0).data(ZAVDataItem::StateRole).toInt() & ZAVDataItem::Framed);
    QVERIFY(showTable(screen, table, 100, 40));
    const QImage image = grabViewport(table);
    const QRect cell = cellRect(table, 0, 0);
    const QColor blue(0, 0, 255);
    // Left and top lines, centred half the width inside; no right or bottom line.
    QCOMPARE(image.pixelColor(cell.left() + inset, cell.center().y()), blue);
    QCOMPARE(image.pixelColor(cell.center().x(), cell.top() + inset), blue);
    QVERIFY(image.pixelColor(cell.right() - 1, cell.center().y()) != blue);
    QVERIFY(image.pixelColor(cell.center().x(), cell.bottom() - 1) != blue);
}

void TestZAVDataDelegate::overlayText()
{
    // The second overlay fits at no size.
    Screen screen;
    // Both cells have an empty text, so blue pixels can come from the overlay alone. 400 letters
    // don't fit into a cell of 100 by 40.
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="2" cols="1" gridOff="1">)"
                                        R"(<I R="1" C="1" sz="2" T="" ovl="T#=#88#SEP#color#=#blue"/>)"
                                        R"(<I R="2" C="1" sz="2" T="" ovl="T#=#%1#SEP#color#=#blue"/></Table></SubDisplay>)")
                             .arg(QString(400, QLatin1Char('W')))));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QVERIFY(showTable(screen, table, 100, 40));
    const QImage image = grabViewport(table);
    // Smoothed glyph edges are mixed with the background, so a tolerance of 60 is needed to count
    // enough blue pixels.
    QVERIFY(countColor(image, cellRect(table, 0, 0), QColor(0, 0, 255), 60) > 20);
    // An overlay that doesn't fit is left out as a whole and not cut off, so not one pixel in a
    // blue tone may appear.
    QCOMPARE(countColor(image, cellRect(table, 1, 0), QColor(0, 0, 255), 60), 0);
}

void TestZAVDataDelegate::recordLineReachesRightEdge_data()
{
    QTest::addColumn<QString>("lastType");
    QTest::addColumn<bool>("toEdge");
    QTest::newRow("read-only last line") << "8" << true;
    QTest::newRow("editable last line") << "10" << false;
}

void TestZAVDataDelegate::recordLineReachesRightEdge()
{
    QFETCH(QString, lastType);
    QFETCH(bool, toEdge);
    Screen screen;
    // The last line has no text but a red background, so the red shows how far the line is
    // painted.
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Table Name="T" rows="1" cols="1" gridOff="1"><I R="1" C="1" sz="8">)"
                                        R"(<SI sz="2" T="a"/><SI type="%1" sz="2" T="" BC="#ff0000"/></I></Table></SubDisplay>)")
                             .arg(lastType)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    const QModelIndex index = table->model()->index(0, 0);
    // The lines are measured with the cell.
    QVERIFY(index.data(Qt::SizeHintRole).toSize().width() > 0);
    auto *last = static_cast<ZAVDataItem *>(ZAVDataDelegate::itemFromIndex(index)->child(1));
    // The rectangle is relative to the cell, so the probes add the cell's left and top. It is read
    // only after the size hint was asked for, which measures the lines.
    const QRect lineRect = last->itemData(last->getColumn(), ZAVDataItem::RectRole).toRect();
    QVERIFY(lineRect.isValid());
    // The column is made at least 119 pixels wider than the line needs. The probe 5 pixels from
    // the right edge then lies clearly outside the line's own width.
    QVERIFY(showTable(screen, table, lineRect.right() + 120, 40));
    const QImage image = grabViewport(table);
    const QRect cell = cellRect(table, 0, 0);
    const int y = cell.top() + lineRect.top() + lineRect.height() / 2;
    const QColor red(255, 0, 0);
    // Inside the line's own width it is red either way; beyond it only when read-only.
    QCOMPARE(image.pixelColor(cell.left() + lineRect.left() + lineRect.width() / 2, y), red);
    QCOMPARE(image.pixelColor(cell.right() - 5, y) == red, toEdge);
}

void TestZAVDataDelegate::blinkDimsText()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="1" gridOff="1">)"
                         R"(<I R="1" C="1" sz="6" T="XXXXXX" FC="#000000" bl="1"/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QVERIFY(table->getDataModel()->index(0, 0).data(ZAVDataItem::UserFlagRole).toBool());
    // The test moves the blink clock itself.
    QTimer *clock = ZAVObject::getBlinkTimer();
    QVERIFY(clock);
    // The blink timer is shared through a static function. If it went on running, a tick between
    // two grabs could turn the phase round once more and swap the expected images.
    clock->stop();
    QVERIFY(showTable(screen, table, 140, 40));
    const QRect cell = cellRect(table, 0, 0);
    const QImage first = grabViewport(table);
    table->slotInvertBlinkProperty();
    const QImage dimmed = grabViewport(table);
    table->slotInvertBlinkProperty();
    const QImage again = grabViewport(table);
    // Full-strength black text has pixels below 80. In the dimmed phase even the darkest pixel is
    // above 150, so the text has become paler as a whole.
    QVERIFY(darkestGray(first, cell) < 80);
    QVERIFY(darkestGray(dimmed, cell) > 150);
    // After two inversions the picture has to be the same pixel by pixel, so nothing from the
    // dimmed painting may remain.
    QCOMPARE(again, first);
    // The dimming is switched off again after each painting.
    QVERIFY(!table->getDataModel()->index(0, 0).data(ZAVDataItem::DimmedRole).toBool());
    // The timer is started again because it is shared and would otherwise stand still for the
    // tests that follow.
    clock->start();
}

void TestZAVDataDelegate::noFocusRectangle()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Table Name="T" rows="1" cols="2" gridOff="1">)"
                         R"(<I R="1" C="2" sz="2" T=""/></Table></SubDisplay>)"));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    QVERIFY(showTable(screen, table, 100, 40));
    // Painting a cell with the focus state draws the same as without.
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.rect = QRect(0, 0, 100, 40);
    // Just this state bit differs between the two paintings. Option, rectangle and index are the
    // same, so any difference in the images would come from the focus.
    option.state |= QStyle::State_HasFocus;
    QImage withFocus(100, 40, QImage::Format_RGB32);
    withFocus.fill(Qt::white);
    // Copied after the fill, so both images start from the same white background. QImage detaches
    // when it is painted on, and the two don't affect each other.
    QImage without = withFocus;
    {
        // The block ends the painter before the image is used again, since a QPainter has to be
        // finished before its image is read.
        QPainter painter(&withFocus);
        table->getDataDelegate()->paint(&painter, option, table->model()->index(0, 1));
    }
    // Cleared explicitly and not just left unset, because initFrom() takes the state from the
    // viewport and that could hold the focus bit already.
    option.state &= ~QStyle::State_HasFocus;
    {
        QPainter painter(&without);
        table->getDataDelegate()->paint(&painter, option, table->model()->index(0, 1));
    }
    QCOMPARE(withFocus, without);
}

// Creates the QApplication that the widgets need and runs the private slots. The .moc file has to
// be included below, because this source file itself declares classes with Q_OBJECT.
QTEST_MAIN(TestZAVDataDelegate)
#include "tst_zavdatadelegate.moc"
