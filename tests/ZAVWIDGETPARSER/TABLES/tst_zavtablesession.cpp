// A host list at work: loading further blocks, the memory guard, the selection kept across
// displays, the quick option entry, find, footer totals and single-cell copy, cut and paste.

#include "tablefixture_testsupport.h"

#include "tableprofile.h"
#include "zavclipboardimportexportmenu.h"

#include <QAction>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QSignalSpy>
#include <QXmlAttributes>
#include <QLineEdit>
#include <QAbstractButton>
#include "testsupport.h"

namespace {

// The size of 4 matters to plainTextPaste, where a text of seven characters is split into four and
// three.
const QString kText4 = QStringLiteral(R"(fmt="SFL01" fld="TXT" type="10" sz="4")");
// Two numeric cells of this kind take 12 and 34 from a paste, while a letter makes the whole paste
// fail.
const QString kNum2 = QStringLiteral(R"(fmt="SFL01" fld="NUM" type="6" sz="2")");
// Two decimals, which is why the footer test writes its amounts as 3,50 and 1,00.
const QString kNum52 = QStringLiteral(R"(fmt="SFL01" fld="AMT" type="6" sz="5" d="2")");
// The ro attribute locks the cell: it can be copied, but cutting leaves both the cell and the
// clipboard alone.
const QString kReadOnly = QStringLiteral(R"(fmt="SFL01" fld="RO" type="10" sz="4" ro="1")");
const QString kSelHeader = QStringLiteral(R"(<H C="1" selCol="1" T="Opt"/>)");

// Builds the attribute list that the parser would pass on for an element. The name is given both
// as qualified and as local name with an empty namespace, so a lookup by either finds the value.
QXmlAttributes attributes(const QList<QPair<QString, QString>> &values)
{
    QXmlAttributes result;
    for (const auto &value : values)
        result.append(value.first, QString(), value.first, value.second);
    return result;
}

// The rows of a further block, appended as the host sends them.
void appendBlock(TableTest::Table &t, int first, int count)
{
    ZAVTableView *table = t.table;
    ObjectSettings *settings = &t.screen.settings;
    // The order is that of a real block: the Table element with the size of the block, then its
    // cells, then the end of the element. The settings are those of the first parse, so the block
    // joins the same table.
    table->applyXMLAttributes(QStringLiteral("Table"), attributes({{"incRows", QString::number(count)}}), settings,
                              QStringLiteral("TESTSESSION"));
    // first counts from 0 and R from 1: appendBlock(t, 3, 2) sends the rows 4 and 5 with the texts
    // R4 and R5.
    for (int r = first; r < first + count; ++r) {
        table->applyXMLAttributes(QStringLiteral("I"),
                                  attributes({{"R", QString::number(r + 1)}, {"C", "1"}, {"type", "10"}, {"sz", "4"},
                                              {"T", QStringLiteral("R%1").arg(r + 1)}}),
                                  settings, QStringLiteral("TESTSESSION"));
    }
    // Ends the block. At this point the table decides whether to ask for another one or to finish
    // loading, so the rows above have no such effect until this call.
    table->finishElement(table->getNodeName(), settings, QStringLiteral("TESTSESSION"));
}

// One value per row, R1 to Rn, so the text of a cell tells which host row it came from even after
// sorting. Tables with more columns can use it too; their other cells get no value from here.
QList<QStringList> rows(int count)
{
    QList<QStringList> values;
    for (int r = 0; r < count; ++r)
        values << QStringList{QStringLiteral("R%1").arg(r + 1)};
    return values;
}

// A list whose Table element announces more rows than the first block holds.
bool buildAnnounced(TableTest::Table &t, int announced, const QList<QStringList> &values,
                    const QString &tableAttributes = QString())
{
    // rows carries the announced total and incRows the size of this block. The gap between them is
    // what makes the table ask for more: 7 announced and 3 given leaves 4 to come.
    QString xml = QStringLiteral("<SubDisplay><Table Name=\"T\" rows=\"%1\" incRows=\"%2\" cols=\"1\" %3>")
                      .arg(announced)
                      .arg(values.size())
                      .arg(tableAttributes);
    for (int r = 0; r < values.size(); ++r)
        xml += QStringLiteral("<I R=\"%1\" C=\"1\" type=\"10\" sz=\"4\" T=\"%2\"/>").arg(r + 1).arg(values.at(r).value(0));
    xml += QStringLiteral("</Table></SubDisplay>");
    if (!t.screen.parse(xml))
        return false;
    // The table is found by the name given in the XML. It stays null when the parse produced no
    // root or no such table, and the caller's QVERIFY then ends the test.
    t.table = t.screen.root ? t.screen.root->findChild<ZAVTableView *>(QStringLiteral("T")) : nullptr;
    return t.table != nullptr;
}

// The digits a number shows, whatever the field's separators.
QString digitsOf(const QString &text)
{
    // Dropping the separators lets a total be compared whatever the locale: both 5,50 and 5.50
    // become 550. A sign is lost as well, so this suits values that are not negative.
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

// The memory probe is shared by all tables, so one left behind would reach the following tests.
// Resetting it in a destructor also covers the early return of a failed QVERIFY.
struct ProbeReset
{
    ~ProbeReset() { ZAVTableView::setMemoryProbe({}); }
};

} // namespace

// Each test builds its own table, in one piece through build or as the first block of a longer
// list through buildAnnounced. Tests of loading continue with appendBlock, those of the kept
// selection hand a TableProfile to the table, and the others drive keys, find or clipboard
// directly. Loading tests also replace the memory probe, so that the real memory use of the test
// run has no say in the result.
class TestZAVTableSession : public QObject
{
    Q_OBJECT

private slots:
    void blocksAreRequestedUntilComplete();
    void memoryGuard_data();
    void memoryGuard();
    void emptyFirstBlockFinishes();
    void reCompletionKeepsSelectionByPosition();
    void quickOptionEntry();
    void quickEntryWithoutOptionLetsKeyThrough();
    void selectionRecordedAndRestored();
    void noSelectionClearsState();
    void hostPositionWins();
    void slotSelectionById();
    void selectedItemsReported();
    void findText();
    void findTextBackwardsWraps();
    void findTextNewTextStartsAtFirstCell();
    void searchInColumnWithoutMatch();
    void footerTotals_data();
    void footerTotals();
    void copyAndCutSingleCell();
    void plainTextPaste_data();
    void plainTextPaste();
    void clipboardKindMenus();
};

// Follows a list of 7 rows that arrives in blocks of 3, 2 and 2. After 3 and after 5 rows the
// table asks for the next block; with 7 it goes back to normal requests. The export actions stay
// disabled until then, since a file written earlier would lack rows.
void TestZAVTableSession::blocksAreRequestedUntilComplete()
{
    TableTest::Table t;
    ProbeReset reset;
    // Set before the table is built, because completing the first block already leads to a request
    // for the next one.
    ZAVTableView::setMemoryProbe([] { return qint64(1000); });
    QVERIFY(buildAnnounced(t, 7, rows(3)));
    ZAVTableView *table = t.table;
    QCOMPARE(table->getRequestType(), ZAVCommonObject::IncrementalRequest);
    QVERIFY(!table->isLoadingFinished());
    QVERIFY(!table->getTransferAction(QStringLiteral("savecsvfile"))->isEnabled());
    // Attached after the build and still in time, as the request is sent later.
    QSignalSpy requests(table, &ZAVTableView::triggerDisplayRequest);
    // The request leaves from the event loop, not from inside the completion.
    QCOMPARE(requests.count(), 0);
    QVERIFY(requests.wait(ZavTest::hangBoundMs()));
    QCOMPARE(requests.first().first().value<ZAVCommonObject::RequestType>(), ZAVCommonObject::IncrementalRequest);
    appendBlock(t, 3, 2);
    QVERIFY(requests.wait(ZavTest::hangBoundMs()));
    appendBlock(t, 5, 2);
    QCOMPARE(table->getDataModel()->rowCount(), 7);
    QVERIFY(table->isLoadingFinished());
    QCOMPARE(table->getRequestType(), ZAVCommonObject::NormalRequest);
    QVERIFY(table->getTransferAction(QStringLiteral("savecsvfile"))->isEnabled());
    QVERIFY(table->getTransferAction(QStringLiteral("excelexport"))->isEnabled());
}

// 0x60000000 is 1610612736 bytes, or 1.5 GiB. The limit itself still lets the loading go on; one
// byte more ends it.
void TestZAVTableSession::memoryGuard_data()
{
    QTest::addColumn<qint64>("workingSet");
    QTest::addColumn<bool>("stops");
    QTest::newRow("at the limit") << qint64(0x60000000) << false;
    QTest::newRow("one byte more") << qint64(0x60000001) << true;
}

// The first request runs with a low reading, so that the tested value is met by the second block
// alone. At the limit another request follows. Above it the table stops with 4 of the 6 announced
// rows, reports once to the status bar and counts as finished.
void TestZAVTableSession::memoryGuard()
{
    QFETCH(qint64, workingSet);
    QFETCH(bool, stops);
    // Declared before the table, so the table is destroyed first and the probe is reset after it.
    ProbeReset reset;
    ZAVTableView::setMemoryProbe([] { return qint64(1000); });
    TableTest::Table t;
    QVERIFY(buildAnnounced(t, 6, rows(2)));
    QSignalSpy requests(t.table, &ZAVTableView::triggerDisplayRequest);
    QVERIFY(requests.wait(ZavTest::hangBoundMs()));
    QSignalSpy status(t.table, &ZAVTableView::signalUpdateStatusBarMessage);
    // The value is captured by copy, because the table calls the probe later, after this statement
    // is done.
    ZAVTableView::setMemoryProbe([workingSet] { return workingSet; });
    // Drops the request already seen, leaving just those that follow the second block.
    requests.clear();
    appendBlock(t, 2, 2);
    if (!stops) {
        QVERIFY(requests.wait(ZavTest::hangBoundMs()));
        QCOMPARE(status.count(), 0);
        QVERIFY(!t.table->isLoadingFinished());
        return;
    }
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().at(0).toInt(), -1);
    QCOMPARE(status.first().at(1).toBool(), true);
    // The loading ends: nobody waits for rows that will not come, and the rows held can go out.
    QVERIFY(t.table->isLoadingFinished());
    QVERIFY(t.table->getTransferAction(QStringLiteral("savecsvfile"))->isEnabled());
    QCOMPARE(t.table->getDataModel()->rowCount(), 4);
    // Gives a request that was queued by mistake 200 ms to show up, since a count taken right away
    // would miss it.
    QVERIFY(!requests.wait(200));
}

// A first block without rows ends the loading, although 50 rows were announced. Trusting the
// announcement alone would leave the exports disabled and the list waiting for rows.
void TestZAVTableSession::emptyFirstBlockFinishes()
{
    TableTest::Table t;
    QVERIFY(buildAnnounced(t, 50, {}));
    QVERIFY(t.table->isLoadingFinished());
    QCOMPARE(t.table->getRequestType(), ZAVCommonObject::NormalRequest);
    QVERIFY(t.table->getTransferAction(QStringLiteral("opencsvfile"))->isEnabled());
}

// The selection is kept by place in the view, not by content. Sorted downwards, the view first
// shows R3, R2, R1 with places 0 and 2 selected, that is R3 and R1. After two more rows it shows
// R5 to R1, and the same places now hold R5 and R3.
void TestZAVTableSession::reCompletionKeepsSelectionByPosition()
{
    ProbeReset reset;
    ZAVTableView::setMemoryProbe([] { return qint64(1000); });
    TableTest::Table t;
    QVERIFY(buildAnnounced(t, 5, rows(3), QStringLiteral(R"(sortDescByRowIndex="1")")));
    QCOMPARE(t.table->model()->index(0, 0).data().toString(), QStringLiteral("R3"));
    t.table->selectRow(0);
    // Select adds to the row already selected instead of replacing it, which gives a selection
    // with a gap.
    t.table->selectionModel()->select(t.table->model()->index(2, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    appendBlock(t, 3, 2);
    QCOMPARE(t.table->model()->index(0, 0).data().toString(), QStringLiteral("R5"));
    // Every kept row, not only the last one selected again.
    QList<int> selected;
    // The order in which selectedRows lists its entries is not fixed, so the numbers are collected
    // and sorted before the comparison.
    for (const QModelIndex &index : t.table->selectionModel()->selectedRows(0))
        selected << index.row();
    std::sort(selected.begin(), selected.end());
    QCOMPARE(selected, (QList<int>{0, 2}));
}

// While Ctrl is held, typed characters are collected as an option; releasing Ctrl writes it into
// the selection cells of the selected rows and sends a single request. Rows 0 and 2 get 4 and row
// 0 is checked for its mark, while the unselected row 1 stays unmarked.
void TestZAVTableSession::quickOptionEntry()
{
    TableTest::Table t;
    QVERIFY(t.build({QStringLiteral(R"(fmt="SFL01" fld="OPT" type="10" sz="1")"), kText4},
                    {{"", "a"}, {"", "b"}, {"", "c"}}, kSelHeader));
    for (int r = 0; r < 3; ++r) {
        ZAVDataItem *item = t.cell(r, 0);
        // The allowed values are set on each selection cell, so that the 4 typed below is a valid
        // option.
        item->setData(item->getColumn(), ZAVDataItem::ValueListRole, QStringList{" ", "2", "4"});
    }
    QSignalSpy requests(t.table, &ZAVTableView::triggerDisplayRequest);
    for (int r : {0, 2})
        t.table->selectionModel()->select(t.table->model()->index(r, 1),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Ctrl down and up without a character sends nothing.
    QTest::keyPress(t.table, Qt::Key_Control);
    QTest::keyRelease(t.table, Qt::Key_Control);
    QCOMPARE(requests.count(), 0);
    QString typedWhileSent;
    // The slot runs during the emit, so it sees the entry as it stands while the request goes out.
    // Reading it after the key release would be too late, as it is empty by then.
    connect(t.table, &ZAVTableView::triggerDisplayRequest, this,
            [&typedWhileSent, &t]() { typedWhileSent = t.table->getQuickEntryText(); });
    // Ctrl stays held while 4 is typed (a click with the modifier would release Ctrl too).
    QTest::keyPress(t.table, Qt::Key_Control);
    QTest::keyClick(t.table, Qt::Key_4);
    QCOMPARE(t.table->getQuickEntryText(), QStringLiteral("4"));
    QCOMPARE(requests.count(), 0);
    QTest::keyRelease(t.table, Qt::Key_Control);
    QCOMPARE(requests.count(), 1);
    // The request is built while the typed option is still known.
    QCOMPARE(typedWhileSent, QStringLiteral("4"));
    QCOMPARE(t.table->getQuickEntryText(), QString());
    QCOMPARE(t.text(0, 0), QStringLiteral("4"));
    QCOMPARE(t.text(2, 0), QStringLiteral("4"));
    QVERIFY(t.marked(0, 0));
    QVERIFY(!t.marked(1, 0));
}

// An entry is open after the 2. The next key is no option, so the entry is dropped with its text
// and the edit line is hidden, which leaves the key to its usual shortcut.
void TestZAVTableSession::quickEntryWithoutOptionLetsKeyThrough()
{
    TableTest::Table t;
    QVERIFY(t.build({kText4, kText4}, {{"", "a"}}, kSelHeader));
    QTest::keyPress(t.table, Qt::Key_Control);
    QTest::keyClick(t.table, Qt::Key_2);
    QCOMPARE(t.table->getQuickEntryText(), QStringLiteral("2"));
    // C has no option: the entry closes and Ctrl+C keeps its meaning.
    QTest::keyClick(t.table, Qt::Key_C);
    QCOMPARE(t.table->getQuickEntryText(), QString());
    QVERIFY(!t.table->getQuickEditLine()->isVisible());
}

// The position goes from one table to the next through the profile. The first table records row 8,
// column 1 as soon as the current cell changes. The second has 4 rows, so the current row becomes
// 3, its last, while column 1 is kept. The profile then holds 4 as its row count.
void TestZAVTableSession::selectionRecordedAndRestored()
{
    // Declared outside the inner block, because it has to outlive the first table and serve the
    // second.
    TableProfile profile(nullptr, QStringLiteral("TESTSESSION"), QDomElement());
    {
        TableTest::Table t;
        QVERIFY(t.build({kText4, kText4}, rows(10)));
        t.table->setTableProfile(&profile);
        t.table->setCurrentIndex(t.table->model()->index(8, 1));
        QCOMPARE(profile.getViewKind(), 1);
        QCOMPARE(profile.getCurrentIndex().row(), 8);
        // Stored so that there is something to drop: the later check expects -1, which marks a
        // position as not set.
        profile.setScrollPositions(5.0, 7.0);
    }
    // The next display of the list is shorter: the current row moves up and the scroll
    // positions are dropped.
    TableTest::Table t;
    QVERIFY(t.build({kText4, kText4}, rows(4)));
    t.table->setTableProfile(&profile);
    t.table->updateSelection();
    QCOMPARE(t.table->currentIndex().row(), 3);
    QCOMPARE(t.table->currentIndex().column(), 1);
    QCOMPARE(profile.getVerticalScroll(), -1.0);
    QCOMPARE(profile.getStoredRows(), 4);
}

// With NoSel the table takes no current cell, and the view kind left in the profile from an
// earlier display is set back to 0, so that it does not come back with the next one.
void TestZAVTableSession::noSelectionClearsState()
{
    TableProfile profile(nullptr, QStringLiteral("TESTSESSION"), QDomElement());
    profile.setViewKind(1);
    profile.setCurrentIndex(QModelIndex());
    TableTest::Table t;
    QVERIFY(t.build({kText4}, rows(3), QString(), QStringLiteral(R"(NoSel="1")")));
    t.table->setTableProfile(&profile);
    t.table->updateSelection();
    QVERIFY(!t.table->currentIndex().isValid());
    QCOMPARE(profile.getViewKind(), 0);
}

// selY and selX count from 1, so 3 and 2 mean row 2, column 1. A position given by the host
// replaces the stored state, and the stored scroll position is dropped as well, since it could
// move the chosen cell out of sight.
void TestZAVTableSession::hostPositionWins()
{
    TableProfile profile(nullptr, QStringLiteral("TESTSESSION"), QDomElement());
    TableTest::Table t;
    QVERIFY(t.build({kText4, kText4, kText4}, rows(5), QString(),
                    QStringLiteral(R"(rows="5" cols="3" selY="3" selX="2")")));
    t.table->setTableProfile(&profile);
    // Hidden before updateSelection, which is where the position is turned into a cell.
    t.table->hideColumn(1);
    profile.setScrollPositions(3.0, 4.0);
    t.table->updateSelection();
    QCOMPARE(t.table->currentIndex().row(), 2);
    // The hidden column passes the position on to the next visible one.
    QCOMPARE(t.table->currentIndex().column(), 2);
    QCOMPARE(profile.getHorizontalScroll(), -1.0);
}

// Several cells may carry the same id. Selecting by it goes through them all, and the current cell
// ends on the last match, row 3. The call with false takes the selection away again.
void TestZAVTableSession::slotSelectionById()
{
    TableTest::Table t;
    QVERIFY(t.build({kText4}, rows(4)));
    for (int r : {1, 3})
        t.cell(r, 0)->setData(0, ZAVDataItem::IdRole, QStringLiteral("A"));
    t.table->slotSelection(QStringLiteral("A"), true);
    QCOMPARE(t.table->currentIndex().row(), 3);
    t.table->slotSelection(QStringLiteral("A"), false);
    QVERIFY(!t.table->selectionModel()->hasSelection());
}

// An id may hold several parts joined by #SEP#, and each part is reported by itself: three cells
// with two parts make 6 signals for one selected row. The change as a whole is still signalled
// once.
void TestZAVTableSession::selectedItemsReported()
{
    TableTest::Table t;
    QVERIFY(t.build({kText4, kText4, kText4}, rows(2), QString(), QStringLiteral(R"(signalSelectedItems="1")")));
    for (int c = 0; c < 3; ++c)
        t.cell(1, c)->setData(0, ZAVDataItem::IdRole, QStringLiteral("X#SEP#Y"));
    QSignalSpy reports(t.table, &ZAVTableView::signalSelectionItem);
    QSignalSpy changes(t.table, &ZAVTableView::signalSelectionChanged);
    t.table->selectRow(1);
    QCOMPARE(reports.count(), 6);
    QCOMPARE(reports.at(0).at(0).toString(), QStringLiteral("X"));
    QCOMPARE(reports.at(1).at(0).toString(), QStringLiteral("Y"));
    QVERIFY(reports.at(0).at(1).toBool());
    QCOMPARE(changes.count(), 1);
}

// The search runs row by row, ignores case and finds text inside a cell: first xAByz at (0,1),
// then ab at (2,0). A single cell is highlighted at a time, so each hit takes the mark from the
// one before. The place is remembered between calls, which is why a new pass needs
// initializeFindText.
void TestZAVTableSession::findText()
{
    TableTest::Table t;
    QVERIFY(t.build({kText4, kText4}, {{"q", "xAByz"}, {"r", "s"}, {"ab", "t"}}));
    bool handled = false;
    t.table->initializeFindText(true);
    QVERIFY(t.table->findText(QStringLiteral("ab"), true, handled));
    QVERIFY(handled);
    QVERIFY(t.value(0, 1, ZAVDataItem::PaintFlagRole).toBool());
    QVERIFY(t.table->findText(QStringLiteral("ab"), true, handled));
    QVERIFY(!t.value(0, 1, ZAVDataItem::PaintFlagRole).toBool());
    QVERIFY(t.value(2, 0, ZAVDataItem::PaintFlagRole).toBool());
    // No further match: false, and the last highlight goes.
    QVERIFY(!t.table->findText(QStringLiteral("ab"), true, handled));
    QVERIFY(!t.value(2, 0, ZAVDataItem::PaintFlagRole).toBool());
    // A new pass finds it again from the top; the current cell never moves.
    t.table->initializeFindText(true);
    QVERIFY(t.table->findText(QStringLiteral("ab"), true, handled));
    QVERIFY(t.value(0, 1, ZAVDataItem::PaintFlagRole).toBool());
    // The find marks its hits by highlight alone; both an invalid current index and the first cell
    // count as not moved.
    QVERIFY(!t.table->currentIndex().isValid() || t.table->currentIndex() == t.table->model()->index(0, 0));
}

// Going back from (0,0) leaves no earlier cell, so the search carries on from the end and finds
// zab at (1,1). Forwards there is no such wrap: findText expects false after the last hit.
void TestZAVTableSession::findTextBackwardsWraps()
{
    TableTest::Table t;
    QVERIFY(t.build({kText4, kText4}, {{"ab", "x"}, {"y", "zab"}}));
    bool handled = false;
    t.table->initializeFindText(true);
    QVERIFY(t.table->findText(QStringLiteral("ab"), true, handled));
    QVERIFY(t.value(0, 0, ZAVDataItem::PaintFlagRole).toBool());
    // From the first cell backwards the search goes on from the last row.
    QVERIFY(t.table->findText(QStringLiteral("ab"), false, handled));
    QVERIFY(t.value(1, 1, ZAVDataItem::PaintFlagRole).toBool());
}

// The first cell takes part in a new search. If the search began behind its starting point, the
// match at (0,0) would be passed over.
void TestZAVTableSession::findTextNewTextStartsAtFirstCell()
{
    TableTest::Table t;
    QVERIFY(t.build({kText4, kText4}, {{"ab", "x"}, {"y", "z"}}));
    bool handled = false;
    t.table->initializeFindText(true);
    QVERIFY(t.table->findText(QStringLiteral("ab"), true, handled));
    QVERIFY(t.value(0, 0, ZAVDataItem::PaintFlagRole).toBool());
}

// A search without a hit leaves the current cell where it was, on row 1, and does not fall back to
// the first row.
void TestZAVTableSession::searchInColumnWithoutMatch()
{
    TableTest::Table t;
    QVERIFY(t.build({kText4}, {{"a"}, {"b"}, {"c"}}));
    t.setCurrent(1, 0);
    t.table->searchInColumn(0, QStringLiteral("zz"), true);
    QCOMPARE(t.table->currentIndex().row(), 1);
}

// The function numbers are those of the fct attribute: 1 column number, 2 sum, 3 minimum, 4
// maximum, 5 average. The values 3.5, 1 and 1 give the sum 5.5 and the average 1.83. The repeated
// 1 checks that equal values do not disturb the minimum.
void TestZAVTableSession::footerTotals_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<double>("expected");
    QTest::newRow("sum") << 2 << QString() << 5.5;
    QTest::newRow("maximum") << 4 << QString() << 3.5;
    QTest::newRow("average") << 5 << QString() << 5.5 / 3;
    QTest::newRow("column number") << 1 << QString() << 1.0;
    QTest::newRow("sum under a filter") << 2 << QStringLiteral("B") << 4.5;
    QTest::newRow("minimum 3, 1, 1 is 1") << 3 << QString() << 1.0;
}

// Works out one footer function over the visible rows. The filtered case gives the last row 3.5 on
// purpose: the rows B then add up to 4.5, while all three rows would give 8, so a total that
// ignored the filter would be noticed.
void TestZAVTableSession::footerTotals()
{
    QFETCH(int, function);
    QFETCH(QString, filter);
    QFETCH(double, expected);
    TableTest::Table t;
    const QString footer =
        QStringLiteral(R"(<F C="1" fmt="SFL01" fld="TOT" type="6" sz="7" d="2" fct="%1" T=""/>)").arg(function);
    QVERIFY(t.build({kNum52, kText4}, {{"3,50", "A"}, {"1,00", "B"}, {"1,00", "B"}}, footer,
                    QStringLiteral(R"(footer="1")")));
    // Under the filter the rows B are 1 and 3.5; without it the values are 3.5, 1 and 1.
    const QList<double> values = filter.isEmpty() ? QList<double>{3.5, 1.0, 1.0} : QList<double>{3.5, 1.0, 3.5};
    // The totals are checked against these numeric values, which are set directly instead of being
    // left to the reading of the cell texts.
    for (int r = 0; r < 3; ++r)
        t.cell(r, 0)->setCellData(ZAVDataItem::DataValueRole, values.at(r));
    // The values were set behind the table's back, so the totals have to be worked out again.
    // Without a filter the slot is called directly; setting a filter leads there by itself.
    if (filter.isEmpty())
        t.table->slotRowsFiltered(0);
    else
        t.table->getProxyModel()->setFilterColumnMap({{1, filter}});
    ZAVDataItem *target = t.table->getProxyModel()->getFooterItem(0, Qt::Horizontal);
    QVERIFY(target);
    const QString shown = target->itemData(target->getColumn(), Qt::DisplayRole).toString();
    // The expected value is rounded to the two decimals of the footer cell, so the average 5.5 / 3
    // is compared as 183.
    QCOMPARE(digitsOf(shown), digitsOf(QString::number(expected, 'f', 2)));
}

// Cutting a read-only cell does nothing at all, not even a copy, while copying from it works. In a
// cell open to input, cut fills the clipboard and empties the cell.
void TestZAVTableSession::copyAndCutSingleCell()
{
    TableTest::Table t;
    QVERIFY(t.build({kText4, kReadOnly}, {{"ABCD", "LOCK"}}));
    // A known text in the clipboard makes it visible that the refused cut has not touched it.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    t.setCurrent(0, 1);
    t.table->cutAction();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(t.text(0, 1), QStringLiteral("LOCK"));
    t.table->copyAction();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("LOCK"));
    t.setCurrent(0, 0);
    t.table->cutAction();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ABCD"));
    // Trimmed, because an emptied cell may still hold blanks.
    QCOMPARE(t.text(0, 0).trimmed(), QString());
}

// A line break moves on to the next cell, and a text longer than its cell runs on into the next
// one: abcdefg becomes ABCD and EFG, in upper case as the cells hold it. Two cells of 4 take 8
// characters, so the 11 of the last row are refused.
void TestZAVTableSession::plainTextPaste_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("texts");
    const QStringList numbers{kNum2, kNum2};
    const QStringList texts{kText4, kText4};
    QTest::newRow("two lines in two numeric cells") << numbers << QStringLiteral("12\n34") << true
                                                    << QStringList{"12", "34"};
    QTest::newRow("long text spreads") << texts << QStringLiteral("abcdefg") << true << QStringList{"ABCD", "EFG"};
    QTest::newRow("letter in a number refuses all") << numbers << QStringLiteral("12\nx") << false
                                                    << QStringList{"", ""};
    QTest::newRow("more text than cells") << texts << QStringLiteral("abcdefghijk") << false << QStringList{"", ""};
}

// A paste is taken as a whole or not at all. For 12 and x the first line would fit, yet both cells
// stay empty and unmarked. The error text is filled exactly when the paste is refused, so a caller
// can show it without a further check.
void TestZAVTableSession::plainTextPaste()
{
    QFETCH(QStringList, columns);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QStringList, texts);
    TableTest::Table t;
    QVERIFY(t.build(columns, {{"", ""}}));
    t.setCurrent(0, 0);
    QString error;
    QCOMPARE(t.table->pasteText(text, &error), accepted);
    QCOMPARE(error.isEmpty(), accepted);
    for (int c = 0; c < texts.size(); ++c) {
        QCOMPARE(t.text(0, c).trimmed(), texts.at(c));
        QCOMPARE(t.marked(0, c), accepted);
    }
}

// The separator box goes with the kind of text: it can be used for text with a separator and is
// disabled for the others. Switching the kind sends one signal, and its second argument, the
// separator, is empty for formatted plain text.
void TestZAVTableSession::clipboardKindMenus()
{
    ZAVClipboardImportExportMenu exportMenu(ZAVTableView::FormatedPlainText | ZAVTableView::TextWithSeparator,
                                            QStringLiteral("Export"), ZAVTableView::TextWithSeparator, QString());
    // The export never offers plain text, and an empty separator shows as TAB.
    QVERIFY(!exportMenu.getButtonGroup()->button(ZAVTableView::PlainText));
    QCOMPARE(exportMenu.getSeparatorBox()->currentText(), QStringLiteral("TAB"));
    QVERIFY(exportMenu.getSeparatorBox()->isEnabled());
    // The cast names the wanted argument list, so that the address of the signal is unambiguous.
    QSignalSpy changes(&exportMenu, static_cast<void (ZAVClipboardImportExportMenu::*)(
                                        ZAVTableView::TextClipboardConf, QString)>(
                                        &ZAVClipboardImportExportMenu::signalTypeChanged));
    exportMenu.slotTypeChanged(ZAVTableView::FormatedPlainText);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().at(1).toString(), QString());
    QVERIFY(!exportMenu.getSeparatorBox()->isEnabled());
    // The kinds are flags joined into one number, and 7 includes plain text, so its button exists
    // here and is the one checked at the start.
    ZAVClipboardImportExportMenu importMenu(7, QStringLiteral("Import"), ZAVTableView::PlainText, QString());
    QVERIFY(importMenu.getButtonGroup()->button(ZAVTableView::PlainText)->isChecked());
    QVERIFY(!importMenu.getSeparatorBox()->isEnabled());
}

QTEST_MAIN(TestZAVTableSession)

#include "tst_zavtablesession.moc"
