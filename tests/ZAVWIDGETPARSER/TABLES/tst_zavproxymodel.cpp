/*
 * Checks ZAVProxyModel, the sort, filter and search layer over a ZAVDataModel, with small tables
 * built from literal texts. The Table helper fills a model cell by cell, puts the proxy on top and
 * reads a column back in the proxy's order. The sort tests work on a list of sort columns in which
 * column -1 stands for no sorting; the filter and search tests depend on which columns are hidden.
 * MixedTable adds 400 generated rows, on which the proxy's own sort is compared with that of its
 * base class. Tables are built inside the test functions, so the tests do not depend on each
 * other's order.
 */
#include "objectsettings.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavfrozenitemproxymodel.h"
#include "zavproxymodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

using Rows = QList<QStringList>;
using SortList = ZAVProxyModel::SortColumnList;

// Columns by kind: "t" text, "n" numeric, "d" date (dd.MM.yyyy), "e" editable text.
struct Table
{
    // Fills the model with one cell per text, then attaches the proxy. A row must hold at least as
    // many texts as kinds has letters. displayRows may be shorter than rows: with {3, 1, 2} rows 0
    // to 2 get a DR attribute, with an empty list none does.
    Table(const QString &kinds, const Rows &rows, const QList<int> &displayRows = {})
        : model(ZAVDataModel::CellMode, QStringLiteral("Table")), proxy(QStringLiteral("TAB"))
    {
        model.setupCells(rows.size(), kinds.size(), false, true);
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < kinds.size(); ++c) {
                QHash<QString, QString> attributes{{"T", rows.at(r).at(c)}, {"size", "10"}};
                // A letter without a case of its own, such as the x in MixedTable, gets the same
                // type as t.
                switch (kinds.at(c).toLatin1()) {
                case 'n':
                    attributes.insert("type", "4");
                    attributes.insert("d", "1");
                    break;
                case 'd':
                    attributes.insert("type", "16");
                    break;
                case 'e':
                    attributes.insert("type", "10");
                    break;
                default:
                    attributes.insert("type", "8");
                }
                if (r < displayRows.size())
                    attributes.insert("DR", QString::number(displayRows.at(r)));
                model.getItem(r, c)->applyItemAttributes(attributes, ZAVDataItem::CellItem, QStringLiteral("I"),
                                                         &settings, QString(), 0, 0, -1, false);
            }
        }
        // Attached after filling, so the proxy starts on a complete model and sees none of the
        // changes made above.
        proxy.setSourceModel(&model);
    }

    // The texts of one column in the proxy's order.
    QStringList column(int c) const
    {
        // The row count is the proxy's, so rows removed by a filter or by hiding the first row are
        // left out of the list.
        QStringList texts;
        for (int r = 0; r < proxy.rowCount(); ++r)
            texts << proxy.data(proxy.index(r, c), ZAVDataItem::JoinedTextRole).toString();
        return texts;
    }

    // Declared before the model because the cells are filled with its address. Members are
    // destroyed in reverse order: the proxy first, then its source model, the settings last.
    ObjectSettings settings;
    ZAVDataModel model;
    ZAVProxyModel proxy;
};

} // namespace

using QMapIntString = QMap<int, QString>;
// Lets the map pass through QTest::addColumn and QFETCH, which need a declared metatype. The alias
// is there because the comma between the template arguments would split the macro's parameter.
Q_DECLARE_METATYPE(QMapIntString)

class TestZAVProxyModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newProxySortsNothing();
    void sortList();
    void priorityAndRemoval();
    void sortKinds_data();
    void sortKinds();
    void emptiesLast_data();
    void emptiesLast();
    void ownDirectionPerKey();
    void editableColumnOtherThanZero();
    void displayRowTieBreak_data();
    void displayRowTieBreak();
    void sortGroups_data();
    void sortGroups();
    void sortFunctionDisabled();
    void longSortMatchesPairwiseOrder_data();
    void longSortMatchesPairwiseOrder();
    void sortAgainSeesChangedCells();
    void underModelTester();
    void filters_data();
    void filters();
    void equalFilterMapEmitsNothing();
    void searchWalks_data();
    void searchWalks();
    void searchInHiddenColumn();
    void frozenFirstRow();
    void itemsThroughTheProxy();
};

void TestZAVProxyModel::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant and needs their types registered:
    // Qt::Orientation for footerDataChanged, the other two for layoutChanged.
    qRegisterMetaType<Qt::Orientation>();
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
}

void TestZAVProxyModel::newProxySortsNothing()
{
    ZAVProxyModel proxy(QStringLiteral("TAB"));
    // An unsorted proxy has no empty list but one entry for column -1. getSortPriority finds that
    // entry at place 1, counting from 1, and gives -1 for a column not in the list, while
    // isSortColumn(-1) is false until a real column sorts.
    QCOMPARE(proxy.getSortColumns(), (SortList{{-1, Qt::AscendingOrder}}));
    QVERIFY(!proxy.isSortColumn(-1));
    QCOMPARE(proxy.getSortPriority(0), -1);
    QCOMPARE(proxy.getSortPriority(-1), 1);
    QVERIFY(!proxy.dynamicSortFilter());
    QVERIFY(proxy.isEmptyAsLast());
    QCOMPARE(proxy.getNodeName(), QStringLiteral("TAB"));
}

void TestZAVProxyModel::sortList()
{
    Table t(QStringLiteral("tttttt"), {{"a", "b", "c", "d", "e", "f"}});
    t.proxy.sort(3, Qt::AscendingOrder);
    // The third argument adds the column behind the existing keys instead of replacing them, so 3
    // stays first and 5 becomes second.
    t.proxy.sort(5, Qt::AscendingOrder, true);
    QCOMPARE(t.proxy.getSortColumns(), (SortList{{3, Qt::AscendingOrder}, {5, Qt::AscendingOrder}}));
    // Asked about column -1, these methods speak of the list as a whole: isSortColumn(-1) is true
    // once a real column sorts, and getSortOrder(-1) below gives the direction of the first key,
    // descending for column 3 although column 5 is ascending.
    QVERIFY(t.proxy.isSortColumn(-1));
    t.proxy.sort(3, Qt::AscendingOrder, true); // flips and keeps its priority
    QCOMPARE(t.proxy.getSortColumns(), (SortList{{3, Qt::DescendingOrder}, {5, Qt::AscendingOrder}}));
    QCOMPARE(t.proxy.sortOrder(), Qt::DescendingOrder);
    QCOMPARE(t.proxy.getSortPriority(5), 2);
    QCOMPARE(t.proxy.getSortOrder(-1), Qt::DescendingOrder);
    // The return value tells whether the column is a key: 5 is and gets flipped, 4 is not.
    QVERIFY(t.proxy.toggleSortOrder(5));
    QCOMPARE(t.proxy.getSortOrder(5), Qt::DescendingOrder);
    QVERIFY(!t.proxy.toggleSortOrder(4));
    // Without the third argument the given order is taken as it stands and the other keys are
    // dropped: 5 was descending and becomes ascending, 3 is gone.
    t.proxy.sort(5, Qt::AscendingOrder);
    QCOMPARE(t.proxy.getSortColumns(), (SortList{{5, Qt::AscendingOrder}}));
    // Sorting by -1 drops the keys but keeps the given direction in the remaining entry, whereas
    // the empty list set at the end comes back as -1 ascending.
    t.proxy.sort(-1, Qt::DescendingOrder);
    QCOMPARE(t.proxy.getSortColumns(), (SortList{{-1, Qt::DescendingOrder}}));
    t.proxy.sort(2, Qt::AscendingOrder, true); // an unsorted list is replaced
    QCOMPARE(t.proxy.getSortColumns(), (SortList{{2, Qt::AscendingOrder}}));
    t.proxy.setSortColumns({});
    QCOMPARE(t.proxy.getSortColumns(), (SortList{{-1, Qt::AscendingOrder}}));
}

void TestZAVProxyModel::priorityAndRemoval()
{
    Table t(QStringLiteral("tt"), {{"b", "1"}, {"a", "2"}, {"b", "0"}, {"a", "1"}});
    t.proxy.sort(0, Qt::AscendingOrder);
    t.proxy.sort(1, Qt::AscendingOrder, true);
    // Column 0 decides first and column 1 within equal texts, so the rows read a1, a2, b0, b1.
    QCOMPARE(t.column(1), (QStringList{"1", "2", "0", "1"}));
    // Moving column 1 up makes it the first key and sorts again at once, without a call of sort:
    // b0, a1, b1, a2.
    t.proxy.changeSortPriority(1, true);
    QCOMPARE(t.proxy.getSortColumns(), (SortList{{1, Qt::AscendingOrder}, {0, Qt::AscendingOrder}}));
    QCOMPARE(t.column(0), (QStringList{"b", "a", "b", "a"}));
    QCOMPARE(t.column(1), (QStringList{"0", "1", "1", "2"}));
    t.proxy.changeSortPriority(1, true); // already first
    t.proxy.changeSortPriority(7, false); // absent
    QCOMPARE(t.proxy.getSortColumns(), (SortList{{1, Qt::AscendingOrder}, {0, Qt::AscendingOrder}}));
    // Removing a key sorts again by the rest; removing the last one brings back the entry for
    // column -1.
    t.proxy.removeSortColumn(1);
    QCOMPARE(t.column(0), (QStringList{"a", "a", "b", "b"}));
    t.proxy.removeSortColumn(0);
    QCOMPARE(t.proxy.getSortColumns(), (SortList{{-1, Qt::AscendingOrder}}));
}

void TestZAVProxyModel::sortKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("ascending");
    // Compared as texts the ascending order would be -1, 10, 100, 9, so this row fails unless the
    // numeric value is used.
    QTest::newRow("numbers by value, not text")
        << "n" << QStringList{"10", "9", "100", "-1"} << QStringList{"-1", "9", "10", "100"};
    QTest::newRow("dates by day")
        << "d" << QStringList{"01.02.2020", "31.12.2019", "15.01.2020"}
        << QStringList{"31.12.2019", "15.01.2020", "01.02.2020"};
    QTest::newRow("texts by code unit, case-sensitive")
        << "t" << QStringList{"b", "B", "a", "A"} << QStringList{"A", "B", "a", "b"};
}

void TestZAVProxyModel::sortKinds()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, values);
    QFETCH(QStringList, ascending);
    Rows rows;
    for (const QString &v : values)
        rows << QStringList{v};
    Table t(kind, rows);
    // Comes after t's cells were filled, so t itself cannot serve for dates; the second table's
    // cells are filled again with these settings instead. t is declared first and so outlives the
    // table whose cells received the address of its settings.
    t.settings.setRunTimeDateFormatLong(QStringLiteral("dd.MM.yyyy"));
    Table dated(kind, rows);
    Table &used = kind == QLatin1String("d") ? dated : t;
    if (kind == QLatin1String("d")) {
        // Dates need the run-time format when the cells are filled.
        for (int r = 0; r < rows.size(); ++r) {
            QHash<QString, QString> attributes{{"T", values.at(r)}, {"size", "10"}, {"type", "16"}};
            dated.model.getItem(r, 0)->applyItemAttributes(attributes, ZAVDataItem::CellItem, "I", &t.settings,
                                                           QString(), 0, 0, -1, false);
        }
    }
    used.proxy.sort(0, Qt::AscendingOrder);
    QStringList shown = used.column(0);
    if (kind == QLatin1String("n"))
        shown.replaceInStrings(QRegExp("\\.0$"), QString());
    QCOMPARE(shown.size(), ascending.size());
    QStringList expected = ascending;
    // The order is checked by source row, whatever a number or date looks like when shown. The
    // values are distinct, so indexOf names one row: among the numbers -1 stands at index 3, so
    // proxy row 0 must map to source row 3.
    QCOMPARE(used.proxy.mapToSource(used.proxy.index(0, 0)).row(), values.indexOf(ascending.first()));
    used.proxy.sort(0, Qt::DescendingOrder);
    std::reverse(expected.begin(), expected.end());
    QCOMPARE(used.proxy.mapToSource(used.proxy.index(0, 0)).row(), values.indexOf(expected.first()));
    QCOMPARE(used.proxy.mapToSource(used.proxy.index(values.size() - 1, 0)).row(), values.indexOf(expected.last()));
}

void TestZAVProxyModel::emptiesLast_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("emptyAsLast");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("text ascending, empties last") << "t" << true << int(Qt::AscendingOrder)
                                                 << QStringList{"a", "b", "", ""};
    // Reversing the direction swaps a and b but leaves the empties at the end: under this rule
    // they do not follow the direction.
    QTest::newRow("text descending, empties last") << "t" << true << int(Qt::DescendingOrder)
                                                  << QStringList{"b", "a", "", ""};
    QTest::newRow("text ascending, empties first without the rule")
        << "t" << false << int(Qt::AscendingOrder) << QStringList{"", "", "a", "b"};
    QTest::newRow("numeric ascending, empties last") << "n" << true << int(Qt::AscendingOrder)
                                                    << QStringList{"1", "2", "", ""};
    QTest::newRow("numeric descending, empties last") << "n" << true << int(Qt::DescendingOrder)
                                                     << QStringList{"2", "1", "", ""};
}

void TestZAVProxyModel::emptiesLast()
{
    QFETCH(QString, kind);
    QFETCH(bool, emptyAsLast);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    Table t(kind, {{""}, {"b"}, {""}, {"a"}});
    // Numeric cells need numbers instead of a and b, so this branch builds and checks its own
    // table. Proxy rows are mapped back to the input texts, which keeps the number format out of
    // the comparison; the order of the two empties among themselves is not checked.
    if (kind == QLatin1String("n")) {
        const QStringList values{"", "2", "", "1"};
        Table n(kind, {{values.at(0)}, {values.at(1)}, {values.at(2)}, {values.at(3)}});
        n.proxy.setEmptyAsLast(emptyAsLast);
        n.proxy.sort(0, Qt::SortOrder(order));
        QStringList shown;
        for (int r = 0; r < 4; ++r)
            shown << values.at(n.proxy.mapToSource(n.proxy.index(r, 0)).row());
        QCOMPARE(shown, expected);
        return;
    }
    t.proxy.setEmptyAsLast(emptyAsLast);
    t.proxy.sort(0, Qt::SortOrder(order));
    QCOMPARE(t.column(0), expected);
}

void TestZAVProxyModel::ownDirectionPerKey()
{
    Table t(QStringLiteral("tt"), {{"a", "1"}, {"b", "1"}, {"a", "2"}, {"b", "2"}});
    t.proxy.sort(0, Qt::AscendingOrder);
    t.proxy.sort(1, Qt::DescendingOrder, true);
    // Column 0 ascending puts a before b, and within equal texts column 1 runs descending: a2, a1,
    // b2, b1.
    QCOMPARE(t.column(0), (QStringList{"a", "a", "b", "b"}));
    QCOMPARE(t.column(1), (QStringList{"2", "1", "2", "1"}));
    t.proxy.sort(0, Qt::AscendingOrder, true); // first key flips to descending, second keeps its own
    QCOMPARE(t.column(0), (QStringList{"b", "b", "a", "a"}));
    QCOMPARE(t.column(1), (QStringList{"2", "1", "2", "1"}));
}

// An editable column is compared by its own cells' texts, not by column 0.
void TestZAVProxyModel::editableColumnOtherThanZero()
{
    // Column 0 holds the same text in the three rows, so a comparison by column 0 would find ties
    // and leave the source order c, a, b.
    Table t(QStringLiteral("ee"), {{"x", "c"}, {"x", "a"}, {"x", "b"}});
    t.proxy.sort(1, Qt::AscendingOrder);
    QCOMPARE(t.column(1), (QStringList{"a", "b", "c"}));
    t.proxy.sort(1, Qt::DescendingOrder);
    QCOMPARE(t.column(1), (QStringList{"c", "b", "a"}));
}

void TestZAVProxyModel::displayRowTieBreak_data()
{
    QTest::addColumn<QList<int>>("displayRows");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    // Rows r0, r1 and r2 have display rows 3, 1 and 2, which gives r1, r2, r0 ascending and r0,
    // r2, r1 descending.
    QTest::newRow("equal keys by display row") << QList<int>{3, 1, 2} << int(Qt::AscendingOrder)
                                               << QStringList{"r1", "r2", "r0"};
    QTest::newRow("descending tie-break runs descending") << QList<int>{3, 1, 2} << int(Qt::DescendingOrder)
                                                          << QStringList{"r0", "r2", "r1"};
    QTest::newRow("without display rows: source order") << QList<int>{} << int(Qt::AscendingOrder)
                                                        << QStringList{"r0", "r1", "r2"};
}

void TestZAVProxyModel::displayRowTieBreak()
{
    QFETCH(QList<int>, displayRows);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    Table t(QStringLiteral("tt"), {{"same", "r0"}, {"same", "r1"}, {"same", "r2"}}, displayRows);
    t.proxy.sort(0, Qt::SortOrder(order));
    QCOMPARE(t.column(1), expected);
}

void TestZAVProxyModel::sortGroups_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("groupOrder");
    QTest::addColumn<QStringList>("expected");
    // The group key ranks above the sort column: b has key 9 and leads, a and c share key 10 and
    // follow in column order. Compared as texts, 10 would come before 9 and give a, c, b.
    QTest::newRow("numbers: 9 before 10") << QStringList{"10", "9", "10"} << int(Qt::AscendingOrder)
                                          << QStringList{"b", "a", "c"};
    QTest::newRow("texts: A10 before B") << QStringList{"B", "A10", "B"} << int(Qt::AscendingOrder)
                                         << QStringList{"b", "a", "c"};
    // The two directions are independent: group 10 comes first, and within it a still stands
    // before c.
    QTest::newRow("descending groups, ascending column") << QStringList{"10", "9", "10"}
                                                         << int(Qt::DescendingOrder) << QStringList{"a", "c", "b"};
}

void TestZAVProxyModel::sortGroups()
{
    QFETCH(QStringList, keys);
    QFETCH(int, groupOrder);
    QFETCH(QStringList, expected);
    Table t(QStringLiteral("t"), {{"a"}, {"b"}, {"c"}});
    // Group keys belong to source rows and are stored in the model's vertical headers, one per
    // row.
    for (int r = 0; r < keys.size(); ++r)
        QVERIFY(t.model.setHeaderData(r, Qt::Vertical, keys.at(r), ZAVDataItem::SortGroupKeyRole));
    t.proxy.setSortGroupActive(true);
    t.proxy.setSortGroupOrder(Qt::SortOrder(groupOrder));
    t.proxy.sort(0, Qt::AscendingOrder);
    QCOMPARE(t.column(0), expected);
}

void TestZAVProxyModel::sortFunctionDisabled()
{
    Table t(QStringLiteral("t"), {{"c"}, {"a"}, {"b"}});
    t.proxy.setSortFunctionEnabled(false);
    t.proxy.sort(0, Qt::AscendingOrder);
    QCOMPARE(t.column(0), (QStringList{"c", "a", "b"}));
    t.proxy.setSortFunctionEnabled(true);
    // Sorting by row index ignores the cell texts: descending turns the source order c, a, b into
    // b, a, c, whereas the texts would give c, b, a.
    t.proxy.setSortByRowIndex(true);
    t.proxy.sort(0, Qt::DescendingOrder);
    QCOMPARE(t.column(0), (QStringList{"b", "a", "c"}));
}

namespace {

// A table of every kind with few distinct values (many ties, a third empty), filled the same way
// on every call: text, numeric, date, editable text, and a numeric column of which every seventh
// cell is text.
struct MixedTable
{
    // The table's constructor has filled the cells before the date format can be set, so the date
    // column is filled a second time. DR is passed again so that these cells carry the same
    // display row as the rest of their row.
    explicit MixedTable(const QList<int> &displayRows)
        : table(QStringLiteral("tndenx"), rows(), displayRows)
    {
        table.settings.setRunTimeDateFormatLong(QStringLiteral("dd.MM.yyyy"));
        const Rows texts = rows();
        for (int r = 0; r < texts.size(); ++r) {
            QHash<QString, QString> date{{"T", texts.at(r).at(2)}, {"size", "10"}, {"type", "16"}};
            if (r < displayRows.size())
                date.insert("DR", QString::number(displayRows.at(r)));
            table.model.getItem(r, 2)->applyItemAttributes(date, ZAVDataItem::CellItem, "I", &table.settings,
                                                           QString(), 0, 0, -1, false);
            // Turns rows 0, 7, 14 and so on of the numeric column 4 into text cells, so a sort by
            // this column has to compare cells of different kinds.
            if (r % 7 == 0) {
                QHash<QString, QString> text{{"T", texts.at(r).at(4)}, {"size", "10"}, {"type", "8"}};
                if (r < displayRows.size())
                    text.insert("DR", QString::number(displayRows.at(r)));
                table.model.getItem(r, 4)->applyItemAttributes(text, ZAVDataItem::CellItem, "I", &table.settings,
                                                               QString(), 0, 0, -1, false);
            }
        }
    }

    // Static, because the constructor calls it in the initializer list before the table exists.
    // The constant start value gives the same 400 rows on each call, so two separately built
    // tables can be compared row by row.
    static Rows rows()
    {
        static const QStringList texts{"", "a", "b", "B", "ab", ""};
        static const QStringList numbers{"", "1", "2", "10", "-1", "2.5"};
        static const QStringList dates{"", "01.01.2020", "02.01.2020", "31.12.2019", "", "15.06.2020"};
        Rows result;
        quint32 h = 12345;
        auto next = [&h]() {
            // A linear congruential generator that relies on the wrap-around of quint32. The high
            // half is used because the low bits repeat after short periods. The first step gives
            // 3554416254, shifted 54236, and 54236 % 6 is 2, so the first text is b.
            h = h * 1103515245u + 12345u;
            return int((h >> 16) % 6);
        };
        // A row's five draws happen in column order because a braced list is evaluated from left
        // to right; column 5 draws nothing and holds x throughout.
        for (int r = 0; r < 400; ++r)
            result << QStringList{texts.at(next()), numbers.at(next()), dates.at(next()), texts.at(next()),
                                  numbers.at(next()), QStringLiteral("x")};
        return result;
    }

    // The source row behind each proxy row. Unlike the texts of a column, this also shows in which
    // order ties come out.
    QList<int> order() const
    {
        QList<int> sourceRows;
        for (int r = 0; r < table.proxy.rowCount(); ++r)
            sourceRows << table.proxy.mapToSource(table.proxy.index(r, 0)).row();
        return sourceRows;
    }

    Table table;
};

} // namespace

void TestZAVProxyModel::longSortMatchesPairwiseOrder_data()
{
    QTest::addColumn<SortList>("sortList");
    QTest::addColumn<bool>("emptyAsLast");
    QTest::addColumn<bool>("displayRows");
    for (bool emptyAsLast : {true, false}) {
        for (bool displayRows : {false, true}) {
            const QByteArray suffix = QByteArray(emptyAsLast ? ", empties last" : ", empties in order")
                                      + (displayRows ? ", display rows" : "");
            QTest::newRow("text up" + suffix) << SortList{{0, Qt::AscendingOrder}} << emptyAsLast << displayRows;
            QTest::newRow("number down" + suffix) << SortList{{1, Qt::DescendingOrder}} << emptyAsLast << displayRows;
            QTest::newRow("date up" + suffix) << SortList{{2, Qt::AscendingOrder}} << emptyAsLast << displayRows;
            QTest::newRow("editable down, then number up" + suffix)
                << SortList{{3, Qt::DescendingOrder}, {1, Qt::AscendingOrder}} << emptyAsLast << displayRows;
            QTest::newRow("mixed column, then text, then date" + suffix)
                << SortList{{4, Qt::AscendingOrder}, {0, Qt::DescendingOrder}, {2, Qt::AscendingOrder}}
                << emptyAsLast << displayRows;
        }
    }
}

// A sort of the whole list reads each cell once and compares what it read; the order must be the
// one the cell-by-cell comparison gives.
void TestZAVProxyModel::longSortMatchesPairwiseOrder()
{
    QFETCH(SortList, sortList);
    QFETCH(bool, emptyAsLast);
    QFETCH(bool, displayRows);
    QList<int> shuffled;
    // 37 and 400 share no factor, so the display rows are 1 to 400 in mixed order without repeats:
    // row 0 gets 1, row 1 gets 38, row 11 gets 8.
    for (int r = 0; r < 400; ++r)
        shuffled << (r * 37) % 400 + 1;
    const QList<int> given = displayRows ? shuffled : QList<int>{};

    // The proxy's own sort of the list, from the source order.
    MixedTable sorted(given);
    sorted.table.proxy.setEmptyAsLast(emptyAsLast);
    // Column 5 holds x in each row, so as the last key it decides no comparison. Its removal on
    // the next line makes the proxy sort by the list under test.
    sorted.table.proxy.setSortColumns(sortList + SortList{{5, Qt::AscendingOrder}});
    sorted.table.proxy.removeSortColumn(5);
    QCOMPARE(sorted.table.proxy.getSortColumns(), sortList);

    // The base class asked directly, as a restored profile does: every comparison on the cells.
    MixedTable pairwise(given);
    pairwise.table.proxy.setEmptyAsLast(emptyAsLast);
    // The list must be in place before the sort below, since that call passes just the first
    // column and direction. Its qualified name bypasses the proxy's own sort.
    pairwise.table.proxy.setSortColumns(sortList);
    pairwise.table.proxy.setSortRole(Qt::DisplayRole);
    pairwise.table.proxy.QSortFilterProxyModel::sort(sortList.first().first, sortList.first().second);

    QCOMPARE(sorted.order(), pairwise.order());
    // Two empty orders would be equal as well, so the number of rows is checked too.
    QCOMPARE(sorted.order().size(), 400);
}

void TestZAVProxyModel::sortAgainSeesChangedCells()
{
    Table t(QStringLiteral("nt"), {{"3", "c"}, {"1", "a"}, {"2", "b"}});
    t.proxy.sort(0, Qt::AscendingOrder);
    QCOMPARE(t.column(1), (QStringList{"a", "b", "c"}));
    QHash<QString, QString> attributes{{"T", "9"}, {"size", "10"}, {"type", "4"}, {"d", "1"}};
    t.model.getItem(1, 0)->applyItemAttributes(attributes, ZAVDataItem::CellItem, QStringLiteral("I"), &t.settings,
                                               QString(), 0, 0, -1, false);
    // Column and direction are the same as before, yet the cells must be read again: source row 1
    // now holds 9, which gives 2, 3, 9 and so b, c, a. Values kept from the first sort would leave
    // a in front.
    t.proxy.sort(0, Qt::AscendingOrder);
    QCOMPARE(t.column(1), (QStringList{"b", "c", "a"}));
    t.proxy.sort(0, Qt::DescendingOrder);
    QCOMPARE(t.column(1), (QStringList{"a", "c", "b"}));
}

void TestZAVProxyModel::underModelTester()
{
    Table t(QStringLiteral("tn"), {{"b", "2"}, {"a", ""}, {"c", "1"}, {"ab", "3"}});
    // From here on the tester follows the proxy's signals and reports a broken model rule as a
    // test failure, so the changes below are checked beyond their row counts.
    QAbstractItemModelTester tester(&t.proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    t.proxy.sort(1, Qt::DescendingOrder);
    t.proxy.setFilterColumnMap({{0, "b"}});
    QCOMPARE(t.proxy.rowCount(), 2);
    // Hiding column 0 suspends its filter entry, so the four rows return. Passing -1 then ends the
    // hiding: b and ab match again, and hiding the first row leaves one of them.
    t.proxy.addHiddenColumn(0);
    QCOMPARE(t.proxy.rowCount(), 4);
    t.proxy.addHiddenColumn(-1);
    t.proxy.setHideFirstRow(true);
    QCOMPARE(t.proxy.rowCount(), 1);
    t.proxy.setFilterColumnMap({});
    QCOMPARE(t.proxy.rowCount(), 3);
}

void TestZAVProxyModel::filters_data()
{
    QTest::addColumn<QMapIntString>("filter");
    QTest::addColumn<QList<int>>("hidden");
    QTest::addColumn<QStringList>("kept");
    // The rows are (xABy, 1), (q, cab) and (r, 2), so ab is found in column 0 of the first row and
    // in column 1 of the second.
    QTest::newRow("substring ignoring case") << QMapIntString{{0, "ab"}} << QList<int>{}
                                             << QStringList{"xABy"};
    QTest::newRow("any column") << QMapIntString{{-1, "ab"}} << QList<int>{} << QStringList{"xABy", "q"};
    QTest::newRow("any column skips hidden ones") << QMapIntString{{-1, "ab"}} << QList<int>{1}
                                                  << QStringList{"xABy"};
    // zz stands in no cell, so the filter would keep no row if the hidden column's entry counted.
    QTest::newRow("entry for a hidden column ignored") << QMapIntString{{1, "zz"}} << QList<int>{1}
                                                       << QStringList{"xABy", "q", "r"};
    QTest::newRow("two entries must both hold") << QMapIntString{{0, "q"}, {1, "cab"}} << QList<int>{}
                                                << QStringList{"q"};
    QTest::newRow("no wildcards") << QMapIntString{{0, "x*y"}} << QList<int>{} << QStringList{};
}

void TestZAVProxyModel::filters()
{
    QFETCH(QMapIntString, filter);
    QFETCH(QList<int>, hidden);
    QFETCH(QStringList, kept);
    Table t(QStringLiteral("tt"), {{"xABy", "1"}, {"q", "cab"}, {"r", "2"}});
    for (int c : hidden)
        t.proxy.addHiddenColumn(c);
    // Created after the columns are hidden, so it counts what setFilterColumnMap emits: one signal
    // that carries the number of rows kept.
    QSignalSpy filtered(&t.proxy, &ZAVProxyModel::rowsFiltered);
    t.proxy.setFilterColumnMap(filter);
    QCOMPARE(t.column(0), kept);
    QCOMPARE(filtered.count(), 1);
    QCOMPARE(filtered.at(0).at(0).toInt(), kept.size());
    QCOMPARE(t.proxy.hasFilter(), true);
}

void TestZAVProxyModel::equalFilterMapEmitsNothing()
{
    Table t(QStringLiteral("t"), {{"a"}, {"b"}});
    t.proxy.setFilterColumnMap({{0, "a"}});
    // The spies start after the first map was set, so they record what the second, equal one
    // causes.
    QSignalSpy filtered(&t.proxy, &ZAVProxyModel::rowsFiltered);
    QSignalSpy layout(&t.proxy, &QAbstractItemModel::layoutChanged);
    QSignalSpy removed(&t.proxy, &QAbstractItemModel::rowsRemoved);
    t.proxy.setFilterColumnMap({{0, "a"}});
    QCOMPARE(filtered.count(), 0);
    QCOMPARE(layout.count(), 0);
    QCOMPARE(removed.count(), 0);
    t.proxy.setSearchColumnMap({{0, "x"}});
    QCOMPARE(t.proxy.getSearchColumnMap().value(0), QStringLiteral("x"));
}

void TestZAVProxyModel::searchWalks_data()
{
    // Column -1 searches the shown columns, and searchWalks hides column 1 for each of these data
    // rows.
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QPoint>("start"); // x column, y row
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("found"); // (-1, -1): none
    // 6 rows x 4 columns; cell (r, c) reads "r<r>c<c>", row 2 column 3 also "hit", row 4 column 0 "hit".
    QTest::newRow("backward over all columns: the last column of the row before first")
        << -1 << false << QPoint(0, 5) << "r4c3" << QPoint(3, 4);
    QTest::newRow("backward from row 0 wraps to the last cell") << -1 << false << QPoint(0, 0) << "r5c3"
                                                                << QPoint(3, 5);
    // The search goes full circle: a text that stands just in the start cell is still found, and
    // one that stands nowhere ends the walk instead of repeating it.
    QTest::newRow("backward: start cell tried last") << -1 << false << QPoint(0, 5) << "r5c0" << QPoint(0, 5);
    QTest::newRow("no match ends") << -1 << false << QPoint(0, 5) << "nowhere" << QPoint(-1, -1);
    // r occurs in each cell, so the hit is the first cell tried and shows where the walk begins:
    // from column 3 of row 1 it is column 2 of the same row, from column 1 it is column 2 of the
    // next row.
    QTest::newRow("forward in column 2 from column 3: same row first") << 2 << true << QPoint(3, 1) << "r"
                                                                       << QPoint(2, 1);
    QTest::newRow("forward in column 2 from column 1: next row") << 2 << true << QPoint(1, 1) << "r"
                                                                 << QPoint(2, 2);
    QTest::newRow("forward all columns finds the next hit") << -1 << true << QPoint(0, 3) << "hit" << QPoint(0, 4);
    QTest::newRow("forward wraps around to an earlier hit") << -1 << true << QPoint(1, 4) << "hit" << QPoint(3, 2);
    QTest::newRow("hidden columns are skipped") << -1 << true << QPoint(0, 2) << "r2c1" << QPoint(-1, -1);
    QTest::newRow("start in a hidden column: from the top-left walk") << -1 << true << QPoint(1, 3) << "r0c2"
                                                                      << QPoint(2, 0);
    // Each cell contains the empty text, but the search takes it as nothing to find.
    QTest::newRow("empty text") << -1 << true << QPoint(0, 0) << "" << QPoint(-1, -1);
    QTest::newRow("column beyond the last") << 4 << true << QPoint(0, 0) << "r" << QPoint(-1, -1);
}

void TestZAVProxyModel::searchWalks()
{
    QFETCH(int, column);
    QFETCH(bool, forward);
    QFETCH(QPoint, start);
    QFETCH(QString, text);
    QFETCH(QPoint, found);
    Rows rows;
    for (int r = 0; r < 6; ++r) {
        QStringList row;
        for (int c = 0; c < 4; ++c) {
            QString cell = QStringLiteral("r%1c%2").arg(r).arg(c);
            if ((r == 2 && c == 3) || (r == 4 && c == 0))
                cell += QStringLiteral("hit");
            row << cell;
        }
        rows << row;
    }
    Table t(QStringLiteral("tttt"), rows);
    t.proxy.addHiddenColumn(1);
    const QModelIndex from = t.proxy.index(start.y(), start.x());
    const QModelIndex result = t.proxy.searchinColumn(text, column, forward, from, from);
    if (found.x() < 0) {
        QVERIFY(!result.isValid());
        return;
    }
    QVERIFY(result.isValid());
    QCOMPARE(QPoint(result.column(), result.row()), found);
}

void TestZAVProxyModel::searchInHiddenColumn()
{
    Table t(QStringLiteral("ttt"), {{"a", "b", "c"}, {"d", "e", "f"}});
    t.proxy.addHiddenColumn(1);
    const QModelIndex from = t.proxy.index(0, 0);
    // Naming a hidden column gives no index, although e stands there in row 1. With column -1 the
    // walk steps over it, from column 0 to column 2.
    QVERIFY(!t.proxy.nextVisibleIndex(from, 1, true).isValid());
    QVERIFY(!t.proxy.searchinColumn(QStringLiteral("e"), 1, true, from).isValid());
    QCOMPARE(t.proxy.nextVisibleIndex(from, -1, true), t.proxy.index(0, 2));
    QCOMPARE(t.proxy.nextIndex(t.proxy.index(1, 2), -1, true), t.proxy.index(0, 0));
}

void TestZAVProxyModel::frozenFirstRow()
{
    Table t(QStringLiteral("t"), {{"first"}, {"second"}, {"third"}});
    ZAVFrozenItemProxyModel frozen(QStringLiteral("TAB"));
    // Both proxies share one source model: this one shows the row that t.proxy hides, so together
    // they cover the three rows.
    frozen.setSourceModel(&t.model);
    t.proxy.setHideFirstRow(true);
    QCOMPARE(t.column(0), (QStringList{"second", "third"}));
    QCOMPARE(frozen.rowCount(), 1);
    QCOMPARE(frozen.data(frozen.index(0, 0)).toString(), QStringLiteral("first"));
    QCOMPARE(frozen.getItem(frozen.index(0, 0)), t.model.getItem(0, 0));
    t.proxy.setHideFirstRow(false);
    QCOMPARE(t.proxy.rowCount(), 3);
}

void TestZAVProxyModel::itemsThroughTheProxy()
{
    Table t(QStringLiteral("tt"), {{"b", "1"}, {"a", "2"}});
    t.proxy.sort(0, Qt::AscendingOrder);
    // Ascending, a from source row 1 comes first, so proxy cell (0, 1) must lead to the item of
    // source cell (1, 1).
    QCOMPARE(t.proxy.getItem(t.proxy.index(0, 1)), t.model.getItem(1, 1));
    QVERIFY(!t.proxy.getItem(QModelIndex()));
    QCOMPARE(t.proxy.getHeaderItem(1, Qt::Horizontal), t.model.getHeaderItem(1, Qt::Horizontal));
    QVERIFY(t.proxy.setHeaderData(0, Qt::Horizontal, 5, ZAVDataItem::SpareIntRole));
    QCOMPARE(t.model.headerData(0, Qt::Horizontal, ZAVDataItem::SpareIntRole).toInt(), 5);
    QSignalSpy footer(&t.proxy, &ZAVProxyModel::footerDataChanged);
    // The source model emits the signal, and the proxy has to pass it on once; the argument at
    // index 2 is the last 2 given here.
    emit t.model.footerDataChanged(Qt::Horizontal, 1, 2);
    QCOMPARE(footer.count(), 1);
    QCOMPARE(footer.at(0).at(2).toInt(), 2);
}

QTEST_MAIN(TestZAVProxyModel)
#include "tst_zavproxymodel.moc"
