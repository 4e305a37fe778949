/*
 * Checks a flat table model whose cells are items made on first write, each holding a raw text, a
 * display text and an edit text that depend on a numeric format. The tests write through setData
 * and read the roles back, with signal spies showing what views are told. Growth is tested from
 * empty, in the middle and at the int limits, and the lifetime of items is followed when they are
 * deleted, moved to another parent or outlive the model. For that last case an object is built on
 * its own memory pages, which are then locked so that a late access raises a signal. The program
 * has its own main because the expected texts need a German locale.
 */
#include "zavdataformater.h"
#include "zavgenerictablemodel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <csetjmp>
#include <csignal>
#include <limits>
#include <memory>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

// Display texts use the workstation's locale; the test fixes it to German.

namespace {

using Item = ZAVGenericTableItem;

// Builds the format the tests share. With two decimals and the German locale it shows 1234.5 as
// 1.234,50, which needs both the group separator and the decimal point flag.
ZAVDataFormater numericFormat(const QString &editCode, int decimals)
{
    ZAVDataFormater formater;
    formater.setFieldTypes(ZAVDataFormater::NumericField);
    formater.setDecimalDigitNumber(decimals);
    formater.setEditCode(editCode);
    formater.setFieldTypeSettings(ZAVDataFormater::NumericFormatInitialised | ZAVDataFormater::ZeroShown
                                  | ZAVDataFormater::DecimalPointShown | ZAVDataFormater::GroupSeparatorShown
                                  | ZAVDataFormater::SignedEditCode);
    return formater;
}

// A signal handler receives only the signal number, so the jump target has to be global. There is
// one buffer, hence calls of untouchedBy must not be nested or run in parallel.
sigjmp_buf touchedSealedMemory;

// Leaves by a jump, since a plain return would repeat the faulting access and raise the signal
// again.
void onTouch(int)
{
    siglongjmp(touchedSealedMemory, 1);
}

// Pages of their own for one object, sealed (neither readable nor writable) once the object is
// gone: whoever still touches the object then is caught every time, not only when the freed
// memory happens to have changed.
class SealablePlace
{
public:
    // Rounds the size up to whole pages, because protection applies to pages. With pages of 4096
    // bytes, 100 bytes become 4096 and 4097 become 8192.
    explicit SealablePlace(size_t size)
        : mSize((size + size_t(sysconf(_SC_PAGESIZE)) - 1) / size_t(sysconf(_SC_PAGESIZE))
                * size_t(sysconf(_SC_PAGESIZE)))
        , mAddress(mmap(nullptr, mSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
    }
    // Gives back the pages only, sealed or not. Destroying the object that lived there is the
    // caller's task.
    ~SealablePlace()
    {
        if (mAddress != MAP_FAILED)
            munmap(mAddress, mSize);
    }
    // Turns the failure value of mmap, which is not null, into a null pointer that callers can
    // test.
    void *address() const { return mAddress != MAP_FAILED ? mAddress : nullptr; }
    // To be called after the object's destructor has returned, as the destructor itself still
    // works on this memory.
    bool seal() { return mprotect(mAddress, mSize, PROT_NONE) == 0; }

    // Runs work; false when it touched the sealed pages.
    template<typename Work>
    static bool untouchedBy(Work work)
    {
        struct sigaction caught = {};
        caught.sa_handler = onTouch;
        sigemptyset(&caught.sa_mask);
        struct sigaction segv = {};
        struct sigaction bus = {};
        // The previous handlers are kept for restoring below. Both signals are caught because
        // systems differ in which one they raise for a protected page.
        sigaction(SIGSEGV, &caught, &segv);
        sigaction(SIGBUS, &caught, &bus);
        volatile bool untouched = true;
        // The direct call returns 0 and runs the work; a jump from the handler comes back here
        // with 1. The second argument saves the signal mask, so the jump also unblocks the signal
        // that was being handled. The jump runs no destructors, so whatever work was doing stays
        // half done.
        if (sigsetjmp(touchedSealedMemory, 1) == 0)
            work();
        else
            untouched = false;
        // Reached on both paths, so a later crash elsewhere in the tests is reported in the usual
        // way again.
        sigaction(SIGSEGV, &segv, nullptr);
        sigaction(SIGBUS, &bus, nullptr);
        return untouched;
    }

private:
    // Must stay declared before mAddress: members are initialised in this order, and the mapping
    // uses the rounded size.
    size_t mSize;
    void *mAddress;
};

} // namespace

class TestZAVGenericTableModel : public QObject
{
    Q_OBJECT

private slots:
    void roleNumbersOfQt4();
    void editTextKeepsThreeForms();
    void displayTextCannotBeWritten();
    void formatBeforeAndAfterText();
    void plainRolesAndUnknownRoles();
    void emptyNumericCellReadsZero();
    void growsFromEmpty();
    void insertsInTheMiddle();
    void insertionPastTheLastIntNumber_data();
    void insertionPastTheLastIntNumber();
    void cellsMadeOnFirstWrite();
    void fieldNameLookup();
    void cellItemGoes_data();
    void cellItemGoes();
    void itemOutlivesItsModel();
};

void TestZAVGenericTableModel::roleNumbersOfQt4()
{
    // The host tables' role numbers are Qt 4 ones, with Qt::UserRole at 32.
    QCOMPARE(int(Item::FormatRole) - int(Qt::UserRole), 33 - 32);
    // Only distances from Qt::UserRole are compared, since later Qt puts that base at 256 instead
    // of 32. FormatRole is then 257 rather than 33, but still base plus 1.
    QCOMPARE(int(Item::RowRole) - int(Qt::UserRole), 35 - 32);
    QCOMPARE(int(Item::FieldNameRole) - int(Qt::UserRole), 37 - 32);
    QCOMPARE(int(Item::ModifiedRole) - int(Qt::UserRole), 39 - 32);
    QCOMPARE(int(Item::RawTextRole) - int(Qt::UserRole), 13);
}

void TestZAVGenericTableModel::editTextKeepsThreeForms()
{
    ZAVGenericTableModel model;
    // On an empty model this also creates the first row, so row 0 exists for the writes below.
    model.insertColumns(0, 2);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(0, 1, QVariant::fromValue(numericFormat(QStringLiteral("J"), 2)), Item::FormatRole));
    QVERIFY(model.setData(0, 1, 1234.5, Qt::EditRole));
    // One signal for the format and one for the value.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toModelIndex(), model.index(0, 1));

    // The raw text keeps the number as given, the display text follows the locale with grouping,
    // and the edit text has a decimal point, no grouping and the decimals of the format.
    QCOMPARE(model.data(0, 1, Item::RawTextRole).toString(), QStringLiteral("1234.5"));
    QCOMPARE(model.data(0, 1, Qt::DisplayRole).toString(), QStringLiteral("1.234,50"));
    QCOMPARE(model.data(0, 1, Qt::EditRole).toString(), QStringLiteral("1234.50"));
    QCOMPARE(model.data(0, 1, Item::ModifiedRole).toBool(), true);

    // Writing the raw text role is the same as writing the edit role.
    QVERIFY(model.setData(0, 1, QStringLiteral("-2"), Item::RawTextRole));
    QCOMPARE(model.data(0, 1, Qt::DisplayRole).toString(), QStringLiteral("-2,00"));
    QCOMPARE(model.data(0, 1, Qt::EditRole).toString(), QStringLiteral("-2.00"));

    // Without a format the display text is the raw text.
    QVERIFY(model.setData(0, 0, QStringLiteral("ABC  "), Qt::EditRole));
    // The two trailing blanks survive in both texts.
    QCOMPARE(model.data(0, 0, Qt::DisplayRole).toString(), QStringLiteral("ABC  "));
    QCOMPARE(model.data(0, 0, Qt::EditRole).toString(), QStringLiteral("ABC  "));
}

void TestZAVGenericTableModel::displayTextCannotBeWritten()
{
    ZAVGenericTableModel model;
    model.addRow();
    QVERIFY(model.setData(0, 0, QStringLiteral("shown"), Qt::EditRole));
    // Clears the mark left by the first write, so that the mark found at the end can only come
    // from the refused one.
    QVERIFY(model.setData(0, 0, false, Item::ModifiedRole));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(!model.setData(0, 0, QStringLiteral("other"), Qt::DisplayRole));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model.data(0, 0, Qt::DisplayRole).toString(), QStringLiteral("shown"));
    // The refused write still marks the cell modified.
    QCOMPARE(model.data(0, 0, Item::ModifiedRole).toBool(), true);
}

void TestZAVGenericTableModel::formatBeforeAndAfterText()
{
    ZAVGenericTableModel model;
    model.insertColumns(0, 2);
    const QVariant format = QVariant::fromValue(numericFormat(QStringLiteral("J"), 2));

    QVERIFY(model.setData(0, 0, format, Item::FormatRole));
    // A format alone gives no display text; there must be a value to show.
    QVERIFY(!model.data(0, 0, Qt::DisplayRole).isValid());

    QVERIFY(model.setData(0, 1, QStringLiteral("1000"), Qt::EditRole));
    QCOMPARE(model.data(0, 1, Qt::DisplayRole).toString(), QStringLiteral("1000"));
    QVERIFY(model.setData(0, 1, format, Item::FormatRole));
    // A format that arrives later is applied to the text already there, turning 1000 into
    // 1.000,00.
    QCOMPARE(model.data(0, 1, Qt::DisplayRole).toString(), QStringLiteral("1.000,00"));
    // Setting the same format again shows the same text, not the raw one.
    QVERIFY(model.setData(0, 1, model.data(0, 1, Item::FormatRole), Item::FormatRole));
    QCOMPARE(model.data(0, 1, Qt::DisplayRole).toString(), QStringLiteral("1.000,00"));

    // A null format is stored and changes nothing else.
    QVERIFY(model.setData(0, 1, QVariant(), Item::FormatRole));
    QCOMPARE(model.data(0, 1, Qt::DisplayRole).toString(), QStringLiteral("1.000,00"));
    // Without a valid format the edit text is the text shown, 1.000,00, and no longer the 1000.00
    // a numeric format would give.
    QCOMPARE(model.data(0, 1, Qt::EditRole).toString(), QStringLiteral("1.000,00"));
}

void TestZAVGenericTableModel::plainRolesAndUnknownRoles()
{
    ZAVGenericTableModel model;
    model.addRow();
    const QList<int> plain{Item::ColumnRole,     Item::RowRole,          Item::FieldNameRole,
                           Item::ModifiedRole,   Item::MappedFieldNameRole, Item::TriggerConditionRole};
    // These roles hand back what was stored without converting it; even ModifiedRole returns the
    // string.
    for (int role : plain) {
        QVERIFY(model.setData(0, 0, QStringLiteral("v%1").arg(role), role));
        QCOMPARE(model.data(0, 0, role).toString(), QStringLiteral("v%1").arg(role));
    }
    QVERIFY(!model.setData(0, 0, 1, Qt::ToolTipRole));
    // Base plus 4 lies between RowRole at 3 and FieldNameRole at 5 and belongs to no role, so it
    // is refused like the tool tip.
    QVERIFY(!model.setData(0, 0, 1, Qt::UserRole + 4));
    QVERIFY(!model.data(0, 0, Qt::ToolTipRole).isValid());
}

void TestZAVGenericTableModel::emptyNumericCellReadsZero()
{
    ZAVGenericTableModel model;
    model.addRow();
    QVERIFY(model.setData(0, 0, QVariant::fromValue(numericFormat(QStringLiteral("J"), 2)), Item::FormatRole));
    // No text was ever written here; the numeric format alone makes the edit text a zero with its
    // two decimals.
    QCOMPARE(model.data(0, 0, Qt::EditRole).toString(), QStringLiteral("0.00"));
}

void TestZAVGenericTableModel::growsFromEmpty()
{
    ZAVGenericTableModel rows;
    QCOMPARE(rows.rowCount(), 0);
    QCOMPARE(rows.columnCount(), 0);
    QVERIFY(!rows.insertRows(0, 0));
    // A row needs a cell, so adding one to an empty model creates the first column too.
    rows.addRow();
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.columnCount(), 1);

    ZAVGenericTableModel columns;
    QSignalSpy rowsInserted(&columns, &QAbstractItemModel::rowsInserted);
    QSignalSpy columnsInserted(&columns, &QAbstractItemModel::columnsInserted);
    // The missing first row is created along with the columns and announced by a signal of its
    // own, so views learn of both changes.
    QVERIFY(columns.insertColumns(0, 5));
    QCOMPARE(columns.rowCount(), 1);
    QCOMPARE(columns.columnCount(), 5);
    QCOMPARE(rowsInserted.count(), 1);
    QCOMPARE(columnsInserted.count(), 1);
    QVERIFY(!columns.insertColumns(0, 0));

    // The model is flat.
    QVERIFY(!columns.parent(columns.index(0, 0)).isValid());
    // A cell reports no columns below it, which keeps views from looking for children.
    QCOMPARE(columns.columnCount(columns.index(0, 0)), 0);
    QVERIFY(!columns.index(0, 0, columns.index(0, 0)).isValid());
    // The table has one row and five columns, so row 1 and column 5 are the first positions
    // outside.
    QVERIFY(!columns.index(1, 0).isValid());
    QVERIFY(!columns.index(0, 5).isValid());
}

void TestZAVGenericTableModel::insertsInTheMiddle()
{
    ZAVGenericTableModel model;
    model.insertColumns(0, 2);
    // A position equal to the row count appends: one row becomes three.
    model.insertRows(1, 2);
    model.setData(0, 0, QStringLiteral("top"), Qt::EditRole);
    model.setData(2, 1, QStringLiteral("bottom"), Qt::EditRole);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QVERIFY(model.insertRows(1, 2));
    QCOMPARE(inserted.count(), 1);
    // The arguments are the first and the last new row, both inclusive: 1 and 1 + 2 - 1 = 2.
    QCOMPARE(inserted.first().at(1).toInt(), 1);
    QCOMPARE(inserted.first().at(2).toInt(), 2);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.data(0, 0, Qt::DisplayRole).toString(), QStringLiteral("top"));
    // Two rows were put in above it, so the text moved from row 2 to row 4.
    QCOMPARE(model.data(4, 1, Qt::DisplayRole).toString(), QStringLiteral("bottom"));
    QVERIFY(!model.data(1, 0, Qt::DisplayRole).isValid());

    QVERIFY(model.insertColumns(1, 1));
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.data(4, 2, Qt::DisplayRole).toString(), QStringLiteral("bottom"));
    // Position 9 lies beyond the end at 5, and no rows are made to fill the gap.
    QVERIFY(!model.insertRows(9, 1));
}

// A count from the host that would number the last new row or column beyond the int range, or
// ask for more cells than the table can hold, is refused, model untouched, before anything is
// announced.
void TestZAVGenericTableModel::insertionPastTheLastIntNumber_data()
{
    QTest::addColumn<bool>("rows");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");

    const int most = std::numeric_limits<int>::max();
    // Position plus count is 1 + 2147483647, one more than an int holds. The next case reaches the
    // same sum as 2 + 2147483646, so looking at the count alone would not be enough.
    QTest::newRow("rows after the first") << true << 1 << most;
    QTest::newRow("rows after the second, one short of the maximum") << true << 2 << most - 1;
    QTest::newRow("columns after the first") << false << 1 << most;
    QTest::newRow("columns after the second, one short of the maximum") << false << 2 << most - 1;
    // Here the row numbers fit, but the cells do not: 1073741823 new rows and 2 old ones with 2
    // columns each make 2147483650 cells, above the int maximum.
    QTest::newRow("rows of more cells than the table holds") << true << 1 << most / 2;
    QTest::newRow("columns of more cells than the table holds") << false << 1 << most / 2;
}

void TestZAVGenericTableModel::insertionPastTheLastIntNumber()
{
    QFETCH(bool, rows);
    QFETCH(int, position);
    QFETCH(int, count);

    ZAVGenericTableModel model;
    // Together with the next line this gives two rows and two columns, so position 1 is in the
    // middle and position 2 at the end.
    QVERIFY(model.insertColumns(0, 2));
    QVERIFY(model.insertRows(1, 1));
    QVERIFY(model.setData(1, 1, QStringLiteral("kept"), Qt::EditRole));
    // The signals sent before an insertion are watched, because Qt expects each to be followed by
    // the insertion itself. A refusal after them would leave views waiting for rows that never
    // come.
    QSignalSpy aboutToInsertRows(&model, &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy aboutToInsertColumns(&model, &QAbstractItemModel::columnsAboutToBeInserted);

    QVERIFY(!(rows ? model.insertRows(position, count) : model.insertColumns(position, count)));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.data(1, 1, Item::RawTextRole).toString(), QStringLiteral("kept"));
    QCOMPARE(aboutToInsertRows.count() + aboutToInsertColumns.count(), 0);
}

void TestZAVGenericTableModel::cellsMadeOnFirstWrite()
{
    ZAVGenericTableModel model;
    model.insertColumns(0, 3);
    QVERIFY(!model.data(0, 2, Qt::DisplayRole).isValid());
    // Items are children of the model, so counting children counts the cells made so far. The read
    // above must not have created one.
    QCOMPARE(model.findChildren<ZAVGenericTableItem *>().size(), 0);
    QVERIFY(model.setData(0, 2, QStringLiteral("F2"), Item::FieldNameRole));
    QCOMPARE(model.findChildren<ZAVGenericTableItem *>().size(), 1);
    // There is only row 0, so this index is invalid, just like the default one, and neither write
    // may create a cell.
    QVERIFY(!model.setData(model.index(1, 0), QStringLiteral("x"), Qt::EditRole));
    QVERIFY(!model.setData(QModelIndex(), QStringLiteral("x"), Qt::EditRole));
}

void TestZAVGenericTableModel::fieldNameLookup()
{
    ZAVGenericTableModel model;
    model.insertColumns(0, 4);
    model.addRow();
    model.setData(0, 1, QStringLiteral("QTY"), Item::FieldNameRole);
    model.setData(0, 1, QStringLiteral("12"), Qt::EditRole);
    model.setData(0, 3, QStringLiteral("QTY"), Item::FieldNameRole);
    model.setData(1, 2, QStringLiteral("QTY"), Item::FieldNameRole);

    // Columns 1 and 3 of this row both carry the name, and the leftmost wins. Names belong to
    // cells, not columns, so row 1 gives another answer.
    QCOMPARE(model.mapFieldNameToColumnIndex(QStringLiteral("QTY"), 0), 1);
    QCOMPARE(model.mapFieldNameToColumnIndex(QStringLiteral("QTY"), 1), 2);
    QCOMPARE(model.mapFieldNameToColumnIndex(QStringLiteral("qty"), 0), -1);
    QCOMPARE(model.getTextValueByFieldName(QStringLiteral("QTY"), 0).toString(), QStringLiteral("12"));
    // The cell exists but never got a text, which reads the same as an unknown name.
    // checkFieldName tells the two apart.
    QVERIFY(!model.getTextValueByFieldName(QStringLiteral("QTY"), 1).isValid());
    QVERIFY(!model.getTextValueByFieldName(QStringLiteral("NONE"), 0).isValid());
    QVERIFY(model.checkFieldName(QStringLiteral("QTY"), 1));
    QCOMPARE(model.getItemByFieldName(QStringLiteral("QTY"), 0)->data(Item::RawTextRole).toString(),
             QStringLiteral("12"));

    // The rows just outside a table of two: one before the first and one after the last.
    for (int row : {-1, 2}) {
        QVERIFY(model.getItemByFieldName(QStringLiteral("QTY"), row).isNull());
        QCOMPARE(model.mapFieldNameToColumnIndex(QStringLiteral("QTY"), row), -1);
        QVERIFY(!model.checkFieldName(QStringLiteral("QTY"), row));
    }
}

// A cell whose item goes reads as empty, wherever the cell has moved meanwhile and whoever has
// taken the item over; the other cells keep theirs, and the next write makes a new item.
void TestZAVGenericTableModel::cellItemGoes_data()
{
    // The first two columns say how far the cell moves before its item goes, the third whether
    // another object becomes the item's parent.
    QTest::addColumn<int>("rowsAbove");
    QTest::addColumn<int>("columnsLeft");
    QTest::addColumn<bool>("takenOver");

    QTest::newRow("deleted") << 0 << 0 << false;
    QTest::newRow("deleted after rows were inserted above it") << 2 << 0 << false;
    QTest::newRow("deleted after columns were inserted left of it") << 0 << 2 << false;
    QTest::newRow("taken over, deleted with its new parent") << 0 << 0 << true;
    QTest::newRow("taken over after rows and columns were inserted") << 1 << 1 << true;
}

void TestZAVGenericTableModel::cellItemGoes()
{
    QFETCH(int, rowsAbove);
    QFETCH(int, columnsLeft);
    QFETCH(bool, takenOver);

    ZAVGenericTableModel model;
    model.insertColumns(0, 2);
    model.addRow();
    // A neighbour whose item must survive, to show that only the affected cell is emptied.
    model.setData(0, 0, QStringLiteral("kept"), Qt::EditRole);
    model.setData(1, 1, QStringLiteral("goes"), Qt::EditRole);
    model.setData(1, 1, QStringLiteral("GOES"), Item::FieldNameRole);
    const QPointer<Item> item = model.getItemByFieldName(QStringLiteral("GOES"), 1);
    QVERIFY(item);
    // Inserting at 0 moves the cell away from where its item was made, so the item's going must
    // not empty the cell at the old position.
    if (rowsAbove > 0)
        QVERIFY(model.insertRows(0, rowsAbove));
    if (columnsLeft > 0)
        QVERIFY(model.insertColumns(0, columnsLeft));
    // With one row and one column inserted, the item's cell is at (2, 2) and the kept one at (1,
    // 1).
    const int row = 1 + rowsAbove;
    const int column = 1 + columnsLeft;
    QCOMPARE(model.data(row, column, Item::RawTextRole).toString(), QStringLiteral("goes"));

    if (takenOver) {
        auto *owner = new QObject;
        // Takes the item out of the model's children, while the cell still refers to it and reads
        // its text.
        item->setParent(owner);
        // Another parent does not take the item out of its cell.
        QCOMPARE(model.findChildren<Item *>().size(), 1);
        QCOMPARE(model.data(row, column, Item::RawTextRole).toString(), QStringLiteral("goes"));
        // Deletes the item as a child. The model is not involved in this call and has to learn of
        // it from the item.
        delete owner;
    } else {
        delete item.data();
    }
    QVERIFY(item.isNull());
    // The cell must have let go of the item by now, otherwise this read would use freed memory.
    QVERIFY(!model.data(row, column, Item::RawTextRole).isValid());
    QCOMPARE(model.mapFieldNameToColumnIndex(QStringLiteral("GOES"), row), -1);
    QVERIFY(model.getItemByFieldName(QStringLiteral("GOES"), row).isNull());
    QCOMPARE(model.data(rowsAbove, columnsLeft, Item::RawTextRole).toString(), QStringLiteral("kept"));
    QCOMPARE(model.findChildren<Item *>().size(), 1);

    // The emptied cell behaves like one never written: the write makes a new item, again a child
    // of the model.
    QVERIFY(model.setData(row, column, QStringLiteral("again"), Qt::EditRole));
    QCOMPARE(model.data(row, column, Item::RawTextRole).toString(), QStringLiteral("again"));
    QCOMPARE(model.findChildren<Item *>().size(), 2);
}

// An item taken over by another parent stays with it when the model goes.
void TestZAVGenericTableModel::itemOutlivesItsModel()
{
    // The model lives on pages of its own that are sealed once it is gone: an item that still
    // told the model of its going would touch them.
    SealablePlace place(sizeof(ZAVGenericTableModel));
    // Stops the test if the pages could not be mapped, before an object is built at a null
    // address.
    QVERIFY(place.address());
    auto owner = std::make_unique<QObject>();
    QPointer<Item> item;
    // Built in place on the mapped pages, so it must be destroyed by an explicit destructor call
    // and never with delete.
    auto *model = new (place.address()) ZAVGenericTableModel;
    model->insertColumns(0, 2);
    model->setData(0, 1, QStringLiteral("F"), Item::FieldNameRole);
    model->setData(0, 1, QStringLiteral("stays"), Qt::EditRole);
    item = model->getItemByFieldName(QStringLiteral("F"), 0);
    QVERIFY(item);
    // Has to come before the model is destroyed, as a QObject deletes the children it still has.
    item->setParent(owner.get());
    model->~ZAVGenericTableModel();
    QVERIFY(place.seal());

    QVERIFY(item);
    QCOMPARE(item->data(Item::RawTextRole).toString(), QStringLiteral("stays"));
    // The item is deleted under guard: if its destructor reaches for the model, the sealed pages
    // stop it and the result is false.
    if (!SealablePlace::untouchedBy([&] { delete item.data(); })) {
        // The item is half gone: its owner must not delete it again.
        (void)owner.release();
        QFAIL("the item that outlived its model told the model of its going");
    }
    // The deleted item has left its owner's list, so the owner will not delete it a second time.
    QVERIFY(owner->children().isEmpty());
}

int main(int argc, char *argv[])
{
    // Set before the application object exists, because Qt takes up the locale from the
    // environment. LC_ALL overrides the other locale variables, so texts such as 1.234,50 do not
    // depend on the user's settings.
    qputenv("LC_ALL", "de_DE.UTF-8");
    QCoreApplication app(argc, argv);
    TestZAVGenericTableModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zavgenerictablemodel.moc"
