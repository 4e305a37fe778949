// The base of the editing dialogs: fill on every show, reset on hide (or not), the table style,
// the error box and the cell colours.
#include "tlsdatastore.h"
#include "tlsverwdlg.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>
#include "testsupport.h"

using namespace TrafolenTest;

namespace {

// A concrete dialog with one widget of each kind that the hide reset treats differently. The table
// and the check box sit inside the group box, so the tests also reach widgets that are not direct
// children of the dialog.
class Probe : public TLSVerwDlg
{
public:
    Probe()
    {
        auto *layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        group = new QGroupBox(this);
        check = new QCheckBox(group);
        table = new QTableWidget(0, 2, group);
        layout->addWidget(edit);
        layout->addWidget(group);
        // Comes last, once the table exists, because tableStyle() expects the style on it.
        styleTables();
    }
    // Counts every call but fills only an empty table. After a hide that kept the rows, the next
    // show therefore raises the counter to 2 and leaves rows, selection and text alone.
    void fillFromModel() override
    {
        ++fills;
        if (table->rowCount() > 0)
            return;
        const QStringList texts{"b", "c", "a"};
        // With sorting on, setItem() could move a row at once, and the next row number would then
        // point to a different row.
        table->setSortingEnabled(false);
        table->setRowCount(texts.size());
        for (int row = 0; row < texts.size(); ++row)
            table->setItem(row, 0, new QTableWidgetItem(texts.at(row)));
        table->setSortingEnabled(true);
        // The edit, the group box and the check box all leave their initial state here, so a
        // reset, or its absence, can be seen on each of them.
        edit->setText(QStringLiteral("typed"));
        edit->setEnabled(false);
        group->setEnabled(false);
        check->setChecked(true);
    }
    using TLSVerwDlg::resetInputs;

    QLineEdit *edit;
    QGroupBox *group;
    QCheckBox *check;
    QTableWidget *table;
    // Number of fillFromModel() calls, including those that returned early.
    int fills = 0;
};

} // namespace

class tst_TLSVerwDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fillOnShowResetOnHide();
    void keepOnHide();
    void tableStyle();
    void markItems();
    void markItemsInSortedTable();
    void colouringRepaintsTable();
    void coloursLeaveNestedDialogs();
    void errorBox();

private:
    // Created before the store and released after it, here and in cleanup().
    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
};

void tst_TLSVerwDlg::init()
{
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
}

void tst_TLSVerwDlg::cleanup()
{
    // The hooks go first: the runner set in errorBox() refers to local variables that no longer
    // exist when cleanup() runs.
    TrafolenHooks::reset();
    mStore.reset();
    mConfigs.reset();
}

void tst_TLSVerwDlg::fillOnShowResetOnHide()
{
    Probe dialog;
    dialog.show();
    QCOMPARE(dialog.fills, 1);
    QCOMPARE(dialog.table->rowCount(), 3);
    dialog.hide();
    // Line edits, tables and group boxes start over; other widgets stay as they are.
    QCOMPARE(dialog.table->rowCount(), 0);
    // The reset drops the rows but keeps the columns set up in the constructor.
    QCOMPARE(dialog.table->columnCount(), 2);
    QVERIFY(dialog.edit->text().isEmpty());
    QVERIFY(dialog.edit->isEnabled());
    QVERIFY(dialog.group->isEnabled());
    QVERIFY(dialog.check->isChecked());
    dialog.show();
    // The reset left the table empty, so this second call passes the row check and fills the three
    // rows again.
    QCOMPARE(dialog.fills, 2);
    QCOMPARE(dialog.table->rowCount(), 3);
}

void tst_TLSVerwDlg::keepOnHide()
{
    Probe dialog;
    dialog.setResetOnHide(false);
    dialog.show();
    dialog.table->selectRow(1);
    const QString selected = dialog.table->selectedItems().value(0)->text();
    dialog.hide();
    dialog.show();
    // The dialog was asked to fill again, but the kept rows made fillFromModel() return early, so
    // the selection survives.
    QCOMPARE(dialog.fills, 2);
    QCOMPARE(dialog.table->rowCount(), 3);
    QCOMPARE(dialog.table->selectedItems().value(0)->text(), selected);
    QCOMPARE(dialog.edit->text(), QStringLiteral("typed"));
}

void tst_TLSVerwDlg::tableStyle()
{
    Probe dialog;
    dialog.show();
    QTableWidget *table = dialog.table;
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(!table->verticalHeader()->isVisible());
    QVERIFY(table->horizontalHeader()->stretchLastSection());
    // A double click opens no editor.
    const QRect cell = table->visualItemRect(table->item(0, 0));
    // The viewport receives the mouse events of the cells, and visualItemRect() is given in its
    // coordinates.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(!table->isPersistentEditorOpen(table->item(0, 0)));
    // An editor opened by a double click is not a persistent one; it would show up as a line edit
    // inside the viewport.
    QVERIFY(!table->viewport()->findChild<QLineEdit *>());
    // A header click sorts.
    QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(table->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
    QStringList order;
    for (int row = 0; row < table->rowCount(); ++row)
        order << table->item(row, 0)->text();
    // Either direction will do, since the click may flip the current one. The order of insertion,
    // b, c, a, matches neither.
    QVERIFY(order == (QStringList{"a", "b", "c"}) || order == (QStringList{"c", "b", "a"}));
}

void tst_TLSVerwDlg::markItems()
{
    Probe dialog;
    QTableWidget *table = dialog.table;
    table->setSortingEnabled(false);
    table->setRowCount(3);
    // Only the whole text counts as a match: "100" merely starts with "10", and " 10" differs by
    // its leading space.
    const QStringList texts{"10", "100", " 10"};
    for (int row = 0; row < 3; ++row) {
        auto *item = new QTableWidgetItem(texts.at(row));
        item->setBackground(Qt::red);
        table->setItem(row, 1, item);
    }
    // Clearing turns the three red cells white, then marking turns row 0 green. The other way
    // round, the mark would be wiped out.
    dialog.clearTableColours();
    dialog.markItems(QStringLiteral("10"), table);
    QCOMPARE(table->item(0, 1)->background().color(), QColor(0, 255, 0));
    QCOMPARE(table->item(1, 1)->background().color(), QColor(255, 255, 255));
    QCOMPARE(table->item(2, 1)->background().color(), QColor(255, 255, 255));
    dialog.markItems(QStringLiteral("10"), nullptr); // no table: nothing happens
}

void tst_TLSVerwDlg::markItemsInSortedTable()
{
    // Colouring a sorted table keeps its rows where they are and its sorting on, without sorting
    // the table again (a large table would pay a full sort for every selection change).
    Probe dialog;
    dialog.show();
    QTableWidget *table = dialog.table;
    // Gives c, b, a, so the item marked below is in row 2. The spies are created after this sort
    // so that its own signals are not counted.
    table->sortItems(0, Qt::DescendingOrder);
    auto order = [table] {
        QStringList out;
        for (int row = 0; row < table->rowCount(); ++row)
            out << table->item(row, 0)->text();
        return out;
    };
    QCOMPARE(order(), (QStringList{"c", "b", "a"}));
    table->setCurrentCell(1, 0);
    // A sort of the model emits layoutChanged, and a change of sort column or direction emits
    // sortIndicatorChanged. Both must stay silent while the cells are coloured.
    QSignalSpy resorts(table->model(), &QAbstractItemModel::layoutChanged);
    QSignalSpy indicator(table->horizontalHeader(), &QHeaderView::sortIndicatorChanged);
    dialog.clearTableColours();
    dialog.markItems(QStringLiteral("a"), table);
    QCOMPARE(order(), (QStringList{"c", "b", "a"}));
    QCOMPARE(resorts.count(), 0);
    QCOMPARE(indicator.count(), 0);
    QVERIFY(table->isSortingEnabled());
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 0);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(table->currentRow(), 1);
    QCOMPARE(table->item(2, 0)->background().color(), QColor(0, 255, 0));
    QCOMPARE(table->item(0, 0)->background().color(), QColor(255, 255, 255));
    // A second clearing finds nothing to change.
    dialog.clearTableColours();
    QCOMPARE(table->item(2, 0)->background().color(), QColor(255, 255, 255));
}

namespace {

// Counts the paint events of one widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Passes the event on, so the watched widget still paints itself.
        return false;
    }
};

} // namespace

void tst_TLSVerwDlg::colouringRepaintsTable()
{
    // The shown table repaints with its new colours, both after clearing and after marking.
    Probe dialog;
    PaintCounter counter;
    // A table paints its cells on the viewport, so the paint events arrive there and not at the
    // table itself.
    dialog.table->viewport()->installEventFilter(&counter);
    dialog.show();
    // A window that is not exposed gets no paint events, and the waits below would run out.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, ZavTest::hangBoundMs()));
    ZAV_TRY_VERIFY(counter.paints > 0);
    // Handles what is still pending from the show before the counter returns to zero, so that the
    // next paint comes from the clearing. The same is done again before the marking.
    QCoreApplication::processEvents();
    counter.paints = 0;
    dialog.clearTableColours();
    ZAV_TRY_VERIFY(counter.paints > 0);
    QCoreApplication::processEvents();
    counter.paints = 0;
    dialog.markItems(QStringLiteral("b"), dialog.table);
    ZAV_TRY_VERIFY(counter.paints > 0);
}

void tst_TLSVerwDlg::coloursLeaveNestedDialogs()
{
    // A dialog kept as a child has its own tables; clearing this dialog's colours leaves them.
    Probe dialog;
    dialog.show();
    auto *nested = new QDialog(&dialog);
    auto *table = new QTableWidget(1, 1, nested);
    auto *item = new QTableWidgetItem(QStringLiteral("5"));
    item->setBackground(Qt::red);
    table->setItem(0, 0, item);
    int changes = 0;
    // A new background also emits itemChanged, so even repainting a cell in its old colour would
    // be counted. Connected after the item is set up, to leave that out.
    connect(table, &QTableWidget::itemChanged, this, [&changes] { ++changes; });
    dialog.clearTableColours();
    QCOMPARE(changes, 0);
    QCOMPARE(table->item(0, 0)->background().color(), QColor(Qt::red));
    // Shows that the clearing did run: the dialog's own cell is white while the nested one stays
    // red.
    QCOMPARE(dialog.table->item(0, 0)->background().color(), QColor(Qt::white));
}

void tst_TLSVerwDlg::errorBox()
{
    Probe dialog;
    QString title, text;
    QWidget *parent = nullptr;
    QMessageBox::StandardButtons buttons;
    // Like the null parent and the empty strings, this start value differs from the expected one,
    // so the test fails if the runner is never called.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Runs in place of the modal box and answers Ok. The properties are copied out here, while the
    // box is known to exist.
    TrafolenHooks::setBoxRunner([&](QMessageBox &box) {
        title = box.windowTitle();
        text = box.text();
        parent = box.parentWidget();
        buttons = box.standardButtons();
        icon = box.icon();
        return int(QMessageBox::Ok);
    });
    dialog.showCritical(QStringLiteral("Nicht gespeichert"));
    QCOMPARE(title, QStringLiteral("KRT2053"));
    QCOMPARE(text, QStringLiteral("Nicht gespeichert"));
    QCOMPARE(parent, &dialog);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(icon, QMessageBox::Critical);
}

QTEST_MAIN(tst_TLSVerwDlg)
#include "tst_tlsverwdlg.moc"
