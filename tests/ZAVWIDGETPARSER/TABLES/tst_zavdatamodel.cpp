/*
 * Drives the data model behind tables and trees in its two modes, cell mode with one item per cell
 * and tree mode with one item per row. Tests build a model, fill cells through the item interface
 * and read them back through the model interface, so the two views of the data are compared.
 * Several attach Qt's model tester, which checks the model's signals and indexes while rows and
 * columns change. The longest test runs small scripts against the model and a plain list side by
 * side, then sorts and filters through the proxy. The log is set up once for the whole run in a
 * temporary directory.
 */
#include "logfilethread.h"
#include "logmodule.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavproxymodel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QTemporaryDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include "testsupport.h"

namespace {

// Cells that show their text: the display size comes from the entry's format.
void fillCell(ZAVDataItem *cell, const QString &text)
{
    QHash<QString, QString> attributes{{"T", text}, {"size", "10"}, {"type", "8"}};
    cell->applyItemAttributes(attributes, ZAVDataItem::CellItem, QStringLiteral("I"), nullptr, QString(), 0, 0, -1,
                              false);
}

} // namespace

class TestZAVDataModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void headerBeyondTheListIsLogged();
    void cellModeUnderTester();
    void treeModeUnderTester();
    void cellModeAnswersTheItemsOwnColumn();
    void insertColumnsNeedsCells();
    void headerLists_data();
    void headerLists();
    void footerLists();
    void treeModeHeaders();
    void removalKeepsRowsUntilCleanup();
    void insertRowsAppends();
    void cellLookupFollowsRowAndColumnChanges_data();
    void cellLookupFollowsRowAndColumnChanges();

private:
    // The directory is deleted together with the test object, which is after cleanupTestCase has
    // shut the log down.
    QTemporaryDir mLogs;
};

void TestZAVDataModel::initTestCase()
{
    QVERIFY(mLogs.isValid());
    // Logging has to be running before a test makes a model, as one test reads the warnings back
    // from disk.
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 2}});
}

void TestZAVDataModel::cleanupTestCase()
{
    LogModule::deInit(true);
}

// The two warning lines go to the model's own log, named after it.
void TestZAVDataModel::headerBeyondTheListIsLogged()
{
    ZAVDataModel model(ZAVDataModel::CellMode, QStringLiteral("HeaderTable"));
    model.setupCells(1, 3, false, false);
    // Three columns give sections 0 to 2, and section 3 would still be accepted as an append.
    // Section 4 is therefore the first one refused.
    QVERIFY(!model.setHeaderData(4, Qt::Horizontal, QStringLiteral("x")));
    // Log lines are written in the background, so reading the files without this wait could miss
    // the warnings.
    LogFileThread::getInstance()->waitForFlushed();
    QString text;
    const QDir dir(mLogs.path() + QStringLiteral("/HeaderTable"));
    for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile file(info.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        text += QString::fromUtf8(file.readAll());
    }
    QVERIFY2(text.contains(QLatin1String("|WARNING|Cannot set header data while section index is out of range.")),
             qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("|WARNING|A valid range would be from 0 to 3 | file: zavdatamodel.cpp")),
             qPrintable(text));
}

void TestZAVDataModel::cellModeUnderTester()
{
    ZAVDataModel model(ZAVDataModel::CellMode, QStringLiteral("Table"));
    // Declared after the model, so it is destroyed first and never watches a dead model. In QtTest
    // mode a broken model rule fails the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.columnCount(), 0);
    model.setupCells(4, 3, true, true);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 3);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            fillCell(model.getItem(r, c), QStringLiteral("r%1c%2").arg(r).arg(c));
    }
    QVERIFY(model.setData(model.index(1, 1), QStringLiteral("new"), Qt::DisplayRole));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("new"));
    // Rows 4 and 5 are added behind the four existing ones. They come with cells that already know
    // their column, which the look-up of cell (5, 2) shows.
    QVERIFY(model.insertRows(4, 2));
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.getItem(5, 2)->getColumn(), 2);
    // Two columns go in before column 1, so the cell that held "new" moves from column 1 to 1 + 2
    // = 3 and its own column number has to follow.
    QVERIFY(model.insertColumns(1, 2));
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("new")); // moved right with its column
    QCOMPARE(model.getItem(1, 3)->getColumn(), 3);
    QVERIFY(model.removeRows(0, 2));
    QCOMPARE(model.rowCount(), 4);
    // Removing columns is refused in cell mode; the column count can grow here but not shrink.
    QVERIFY(!model.removeColumns(0, 1));
    // Cells are items below a row item inside the model, yet to the outside the table is flat: a
    // cell has no parent index and no child rows.
    QVERIFY(!model.parent(model.index(0, 0)).isValid());
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
}

void TestZAVDataModel::treeModeUnderTester()
{
    ZAVDataModel model(ZAVDataModel::TreeMode, QStringLiteral("Tree"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // In tree mode the header entries make the columns, so the two calls take the count from 0 to
    // 2 before a row exists.
    QVERIFY(model.setHeaderData(0, Qt::Horizontal, QStringLiteral("Name")));
    QVERIFY(model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Value")));
    QCOMPARE(model.columnCount(), 2);
    QVERIFY(model.insertRows(0, 2));
    QVERIFY(model.insertRows(0, 3, model.index(1, 0)));
    const QModelIndex child = model.index(2, 1, model.index(1, 0));
    QVERIFY(child.isValid());
    // A child's parent index is in column 0, whichever column the child index names. Qt's tree
    // views rely on this.
    QCOMPARE(model.parent(child), model.index(1, 0));
    QCOMPARE(model.itemFromIndex(child)->indexInParent(), 2);
    ZAVDataItem *node = model.itemFromIndex(child);
    // One tree item holds the data of its whole row, so type and display size are set per column.
    // Only column 1 gets them here, and only column 1 can show its text afterwards.
    node->setData(1, ZAVDataItem::ItemTypesRole, 0x108);
    node->setData(1, ZAVDataItem::DisplaySizeRole, 5);
    QVERIFY(model.setData(child, QStringLiteral("v"), Qt::DisplayRole));
    QCOMPARE(model.data(child).toString(), QStringLiteral("v"));
    QVERIFY(!model.data(model.index(2, 0, model.index(1, 0))).isValid()); // column 0 has no display size
    QVERIFY(model.removeRows(1, 2, model.index(1, 0)));
    QCOMPARE(model.rowCount(model.index(1, 0)), 1);
    QVERIFY(model.insertColumns(2, 1));
    QCOMPARE(model.columnCount(), 3);
}

void TestZAVDataModel::cellModeAnswersTheItemsOwnColumn()
{
    ZAVDataModel model(ZAVDataModel::CellMode, QStringLiteral("Table"));
    model.setupCells(1, 3, false, false);
    ZAVDataItem *cell = model.getItem(0, 2);
    fillCell(cell, QStringLiteral("two"));
    // The index names column 2; the item answers for its own column whatever the index says.
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("two"));
    // The cell stays reachable at (0, 2) although it now calls itself column 5. The look-up goes
    // by its place in the row, and the text is read under the item's own number.
    cell->setColumn(5);
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("two"));
    // Flags always come from column 0 of the item.
    cell->setReadOnly(true, 0);
    QVERIFY(!model.flags(model.index(0, 2)).testFlag(Qt::ItemIsEditable));
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags());
    // With one row and three columns, row 1 and column 3 are the first positions outside. The
    // model answers them with an invalid index, and getItem with null, so callers have to check.
    QVERIFY(!model.index(-1, 0).isValid());
    QVERIFY(!model.index(0, 3).isValid());
    QVERIFY(!model.index(1, 0).isValid());
    QVERIFY(!model.getItem(4, 0));
}

void TestZAVDataModel::insertColumnsNeedsCells()
{
    ZAVDataModel model(ZAVDataModel::CellMode, QStringLiteral("Table"));
    // Before setupCells there is no row of cells to extend, so columns are refused. Inserting zero
    // rows also counts as a failure, not as a successful no-op.
    QVERIFY(!model.insertColumns(0, 1));
    QVERIFY(!model.insertRows(0, 0));
    model.setupCells(2, 2, false, false);
    // With two columns, position 2 is the end and appends, while position 3 would leave a gap and
    // is refused.
    QVERIFY(!model.insertColumns(3, 1));
    QVERIFY(model.insertColumns(2, 1));
    QCOMPARE(model.columnCount(), 3);
    QVERIFY(model.getItem(1, 2));
}

void TestZAVDataModel::headerLists_data()
{
    QTest::addColumn<int>("orientation");
    QTest::newRow("horizontal") << int(Qt::Horizontal);
    QTest::newRow("vertical") << int(Qt::Vertical);
}

void TestZAVDataModel::headerLists()
{
    QFETCH(int, orientation);
    const auto o = Qt::Orientation(orientation);
    ZAVDataModel model(ZAVDataModel::CellMode, QStringLiteral("Table"));
    model.setupCells(2, 2, false, true);
    // QSignalSpy stores signal arguments as QVariant and needs the orientation type registered for
    // that.
    qRegisterMetaType<Qt::Orientation>();
    QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
    QVERIFY(model.setHeaderData(1, o, 7, ZAVDataItem::SpareIntRole));
    QCOMPARE(model.headerData(1, o, ZAVDataItem::SpareIntRole).toInt(), 7);
    // Section n of a list of n entries appends one; n + 1 is refused and leaves the list alone.
    QVERIFY(model.setHeaderData(2, o, 8, ZAVDataItem::SpareIntRole));
    QVERIFY(model.getHeaderItem(2, o));
    // The append above made three entries, 0 to 2. Section 3 would be the next append, so 4 is the
    // first one out of range, and the two checks after it show that no entry was created on the
    // way.
    QVERIFY(!model.setHeaderData(4, o, 9, ZAVDataItem::SpareIntRole));
    QVERIFY(!model.getHeaderItem(3, o));
    QVERIFY(!model.getHeaderItem(4, o));
    QVERIFY(!model.setHeaderData(-1, o, 9, ZAVDataItem::SpareIntRole));
    QVERIFY(!model.headerData(-1, o).isValid());
    QVERIFY(!model.headerData(9, o, ZAVDataItem::SpareIntRole).isValid());
    // Setting header data succeeds without sending headerDataChanged, so code that waits for this
    // signal will not hear of the change.
    QCOMPARE(changed.count(), 0);
}

void TestZAVDataModel::footerLists()
{
    ZAVDataModel model(ZAVDataModel::CellMode, QStringLiteral("Table"));
    model.setupCells(1, 3, true, false);
    // The third argument of setupCells asked for horizontal footers: one per column, so 0 to 2
    // exist and 3 does not. No vertical ones were made.
    ZAVDataItem *footer = model.getFooterItem(2, Qt::Horizontal);
    QVERIFY(footer);
    // The footer entry keeps its data under its own section number. Written under column 2, the
    // value is found by footerData for section 2.
    footer->setData(2, ZAVDataItem::SpareIntRole, 4);
    QCOMPARE(model.footerData(2, Qt::Horizontal, ZAVDataItem::SpareIntRole).toInt(), 4);
    QVERIFY(!model.getFooterItem(3, Qt::Horizontal));
    QVERIFY(!model.getFooterItem(0, Qt::Vertical));
    QVERIFY(!model.footerData(5, Qt::Horizontal).isValid());
    ZAVDataModel bare(ZAVDataModel::CellMode, QStringLiteral("Table"));
    bare.setupCells(1, 3, false, false);
    QVERIFY(!bare.getFooterItem(0, Qt::Horizontal));
}

void TestZAVDataModel::treeModeHeaders()
{
    ZAVDataModel model(ZAVDataModel::TreeMode, QStringLiteral("Tree"));
    // The root item doubles as the header entry of a tree, so the type set on it decides how the
    // header text is shown.
    model.getRootItem()->setData(0, ZAVDataItem::ItemTypesRole, 0x102);
    // The orientation is ignored when writing in tree mode: the text set as vertical is read back
    // as horizontal. Reading does look at it and gives nothing for vertical.
    QVERIFY(model.setHeaderData(0, Qt::Vertical, QStringLiteral("Name")));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name")); // header entries show text
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    // A tree's header grows with the section number, but not without limit; a section this far out
    // is refused.
    QVERIFY(!model.setHeaderData(4000001, Qt::Horizontal, QStringLiteral("x")));
    QCOMPARE(model.getHeaderItem(0, Qt::Horizontal), model.getRootItem());
}

void TestZAVDataModel::removalKeepsRowsUntilCleanup()
{
    ZAVDataModel model(ZAVDataModel::CellMode, QStringLiteral("Table"));
    model.setupCells(5, 2, false, false);
    for (int r = 0; r < 5; ++r)
        fillCell(model.getItem(r, 0), QString::number(r));
    ZAVDataItem *row2 = model.getItem(2, 0);
    ZAVDataItem *row3 = model.getItem(3, 0);
    // Rows 2 and 3 leave the model at once, so the row labelled "4" moves up to index 2. The items
    // themselves are only set aside, and pointers held by a caller up the stack stay usable for
    // now.
    QVERIFY(model.removeRows(2, 2));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(2, 0)).toString(), QStringLiteral("4"));
    // Still alive until control is back in the event loop.
    QCOMPARE(model.removedItemCount(), 2);
    QCOMPARE(row2->itemData(0, Qt::DisplayRole).toString(), QStringLiteral("2"));
    QCOMPARE(row3->itemData(0, Qt::DisplayRole).toString(), QStringLiteral("3"));
    // The count falls to 0 once events have been processed. From here on row2 and row3 may point
    // to deleted items and must not be used.
    ZAV_TRY_COMPARE(model.removedItemCount(), 0);
    // Three rows are left, so five rows from row 2 would run past the end; the call is refused as
    // a whole.
    QVERIFY(!model.removeRows(2, 5));
}

void TestZAVDataModel::insertRowsAppends()
{
    ZAVDataModel model(ZAVDataModel::CellMode, QStringLiteral("Table"));
    model.setupCells(2, 2, false, false);
    fillCell(model.getItem(0, 0), QStringLiteral("first"));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QVERIFY(model.insertRows(0, 1)); // the row argument does not choose the place
    QCOMPARE(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row. It is 2, the old row count, although 0 was
    // asked for, so views are told the true place.
    QCOMPARE(inserted.at(0).at(1).toInt(), 2);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("first"));
    QCOMPARE(model.getItem(2, 1)->getColumn(), 1);
}

// A script of row and column changes, run on the model and on a plain list of the texts the
// cells should hold. After every step each index of the model must lead to the cell that holds
// the text the list expects there; at the end a sort and a filter through the proxy must find
// the rows by those texts. Steps: "setup R C", "insert N", "remove FIRST N", "column AT N",
// "header" (a header entry beyond the cells), "label" (every cell without a text gets one).
void TestZAVDataModel::cellLookupFollowsRowAndColumnChanges_data()
{
    QTest::addColumn<QString>("script");
    // The first label step gives the six cells L001 to L006, and the second gives the four new
    // cells L007 to L010. Cells labelled earlier keep their text, which is how a wrong look-up
    // after a change shows up.
    QTest::newRow("rows appended after the set-up") << "setup 3 2; label; insert 2; label";
    QTest::newRow("rows removed from the middle") << "setup 6 3; label; remove 2 3; label";
    // Five rows become four, so "remove 3 1" takes the last one. Three remain, and the insert
    // makes six.
    QTest::newRow("first and last rows removed, then rows appended")
        << "setup 5 2; label; remove 0 1; remove 3 1; insert 3; label";
    // Three columns become five, so "column 5 1" appends a sixth at the very end.
    QTest::newRow("a column inserted in the middle and at the end")
        << "setup 4 3; label; column 1 2; label; column 5 1; insert 1; label";
    // The second setup has other dimensions than the first, so anything remembered from the old
    // rows would give wrong cells.
    QTest::newRow("every row removed, then the table set up again")
        << "setup 4 2; label; remove 0 4; setup 3 2; label";
    QTest::newRow("a header entry beyond the cells") << "setup 3 2; label; header; insert 1; label";
    // The first two rows have no cells at all. The setup adds two full rows behind them, so the
    // table has rows of different lengths until "remove 0 2" takes the empty ones away.
    QTest::newRow("rows made before the table had columns, then removed")
        << "insert 2; setup 2 2; label; remove 0 2; insert 1; label";
    QTest::newRow("rows removed one by one from the top") << "setup 5 2; label; remove 0 1; remove 0 1; label";
}

void TestZAVDataModel::cellLookupFollowsRowAndColumnChanges()
{
    QFETCH(QString, script);
    ZAVDataModel model(ZAVDataModel::CellMode, QStringLiteral("Table"));
    // A header entry beyond the cells gives the model a column without cells, which the tester
    // rightly refuses; that script checks the look-up alone.
    std::unique_ptr<QAbstractItemModelTester> tester;
    if (!script.contains(QLatin1String("header")))
        tester.reset(new QAbstractItemModelTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest));
    // One list per row, as long as that row has cells; an empty string stands for a cell without a
    // text.
    QList<QStringList> expected;
    // The width of rows added from now on. It stays 0 until a setup step, which matches the model
    // making rows without cells before then.
    int cellColumns = 0;
    int label = 0;
    auto blankRow = [&]() {
        QStringList row;
        for (int c = 0; c < cellColumns; ++c)
            row << QString();
        return row;
    };

    // A failing check inside a lambda returns from the lambda alone. The loop below therefore asks
    // currentTestFailed after each step.
    auto check = [&](const QString &step) {
        QCOMPARE(model.rowCount(), expected.size());
        for (int r = 0; r < expected.size(); ++r) {
            // The bound is the length of this row, not the column count, because rows made before
            // the setup have no cells to look up.
            for (int c = 0; c < expected.at(r).size(); ++c) {
                const QModelIndex index = model.index(r, c);
                QVERIFY2(index.isValid(), qPrintable(step));
                QVERIFY2(model.data(index).toString() == expected.at(r).at(c),
                         qPrintable(QStringLiteral("%1: row %2, column %3 holds \"%4\", not \"%5\"")
                                        .arg(step).arg(r).arg(c)
                                        .arg(model.data(index).toString(), expected.at(r).at(c))));
                // The item's own column number has to agree with its position, since data()
                // answers for the item's column and not for the index.
                QCOMPARE(model.getItem(r, c)->getColumn(), c);
            }
        }
        QVERIFY(!model.index(expected.size(), 0).isValid());
    };

    for (const QString &step : script.split(QLatin1Char(';'))) {
        // Trimming removes the blank after each semicolon, which would otherwise become an empty
        // first word. A missing number reads as 0 through value().
        const QStringList words = step.simplified().split(QLatin1Char(' '));
        const QString &verb = words.first();
        const int a = words.value(1).toInt();
        const int b = words.value(2).toInt();
        if (verb == QLatin1String("setup")) {
            model.setupCells(a, b, false, false);
            cellColumns = b;
            // Rows are appended and not replaced: setupCells adds to rows that are already there,
            // as the script that inserts before its setup expects.
            for (int i = 0; i < a; ++i)
                expected.append(blankRow());
        } else if (verb == QLatin1String("insert")) {
            QVERIFY(model.insertRows(0, a));
            for (int i = 0; i < a; ++i)
                expected.append(blankRow());
        } else if (verb == QLatin1String("remove")) {
            QVERIFY(model.removeRows(a, b));
            // The same half-open range as in the model: "remove 2 3" drops rows 2, 3 and 4.
            expected.erase(expected.begin() + a, expected.begin() + a + b);
        } else if (verb == QLatin1String("column")) {
            QVERIFY(model.insertColumns(a, b));
            cellColumns += b;
            for (QStringList &row : expected) {
                for (int i = 0; i < b; ++i)
                    row.insert(a, QString());
            }
        } else if (verb == QLatin1String("header")) {
            // Using the current column count as the section appends one header entry. The column
            // count grows by it, but no row gets a cell.
            QVERIFY(model.setHeaderData(model.columnCount(), Qt::Horizontal, QStringLiteral("extra")));
            QVERIFY(!model.index(0, model.columnCount() - 1).isValid()); // no row has a cell there
        } else if (verb == QLatin1String("label")) {
            for (int r = 0; r < expected.size(); ++r) {
                for (int c = 0; c < expected.at(r).size(); ++c) {
                    // Texts given earlier stay, so a cell that was moved by a step can still be
                    // told from its neighbours.
                    if (!expected.at(r).at(c).isEmpty())
                        continue;
                    // Labelled through the item lists, read back through the model.
                    auto *cell = static_cast<ZAVDataItem *>(model.getRootItem()->child(r)->child(c));
                    // Each label is unique and padded to three digits. Text order is then the
                    // order in which they were given, and no label is part of another, which the
                    // sort and the filter below depend on.
                    expected[r][c] = QStringLiteral("L%1").arg(++label, 3, 10, QLatin1Char('0'));
                    fillCell(cell, expected.at(r).at(c));
                }
            }
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
        check(step);
        // Stops at the first broken step; going on would report errors that merely follow from it.
        if (QTest::currentTestFailed())
            return;
    }

    // A sort and a filter read the cells through the same look-up.
    ZAVProxyModel proxy(QStringLiteral("Table"));
    proxy.setSourceModel(&model);
    QStringList firstColumn;
    for (const QStringList &row : qAsConst(expected))
        firstColumn << row.first();
    // The expected order is worked out from the plain list with a descending text sort, without
    // help from the model.
    std::sort(firstColumn.begin(), firstColumn.end(), std::greater<QString>());
    proxy.sort(0, Qt::DescendingOrder);
    QStringList sorted;
    for (int r = 0; r < proxy.rowCount(); ++r)
        sorted << proxy.data(proxy.index(r, 0)).toString();
    QCOMPARE(sorted, firstColumn);

    // All scripts end with a label step, so the last cell has a text and it occurs once. The
    // filter must leave a single row, and mapping it back must give the last source row.
    const QString last = expected.last().last();
    proxy.setFilterColumnMap({{-1, last}});
    QCOMPARE(proxy.rowCount(), 1);
    QCOMPARE(proxy.mapToSource(proxy.index(0, 0)).row(), expected.size() - 1);
}

QTEST_MAIN(TestZAVDataModel)
#include "tst_zavdatamodel.moc"
