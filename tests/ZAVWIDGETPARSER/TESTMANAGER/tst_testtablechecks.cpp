// The checks a replay runs over a host table once it has loaded: row conditions, the row count and
// field checks with and without a count (their report entries, colours and result code), the
// replay of recorded selections and cell values, and clipboard values taken from rows.

#include "widgettestsupport.h"

#include "testmanager.h"
#include "testmanagerrunner.h"
#include "zavconfig.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavtableview.h"

#include <QBrush>
#include <QDomDocument>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One host table built from screen XML, with its cells by model row and column.
struct Table
{
    ZAVDataItem *cell(int row, int column) const { return table->getDataModel()->getItem(row, column); }
    // Reads through the item with the item's own column. The cell must exist, as the pointer is
    // used without a test.
    QVariant value(int row, int column, int role) const
    {
        ZAVDataItem *item = cell(row, column);
        return item->itemData(item->getColumn(), role);
    }
    QString text(int row, int column) const { return value(row, column, Qt::DisplayRole).toString(); }
    bool marked(int row, int column) const { return value(row, column, ZAVDataItem::MarkedRole).toBool(); }

    // The screen's widget tree holds the table, which build() finds below the root. The pointer is
    // therefore borrowed and valid only as long as this screen.
    WidgetTest::Screen screen;
    ZAVTableView *table = nullptr;
};

// Attributes of the three columns, which build() places in the order ART 0, QTY 1, LOC 2. The
// replay tests rely on ART accepting entries and LOC keeping its texts.
const QString kArt = QStringLiteral(R"(fmt="F" fld="ART" type="10" sz="4")");
const QString kQty = QStringLiteral(R"(fmt="F" fld="QTY" type="6" sz="5")");
const QString kLoc = QStringLiteral(R"(fmt="F" fld="LOC" type="8" sz="4")");

QDomElement element(const QString &xml)
{
    // An element does not keep its document alive. The list holds a copy sharing the same tree, so
    // the returned element stays usable until the program ends.
    static QList<QDomDocument> keep;
    QDomDocument document;
    document.setContent(xml);
    keep << document;
    return document.documentElement();
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so each row gets a new folder,
// configuration, manager and script. Results and clipboard values therefore do not carry over from
// one row to the next.
class TestTestTableChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rowCondition_data();
    void rowCondition();
    void tableChecks_data();
    void tableChecks();
    void fieldCheckOnAnEmptyTableIsMissed();
    void markedColours();
    void selectionReplayed();
    void clipboardFromTheLastMatchingRow();
    void recordedCellsCheckedAndEntered();

private:
    bool build(Table &t, const QList<QStringList> &rows);
    QString report();

    // The order matters: members are destroyed in reverse, so the manager goes before the
    // configuration it points to, and the configuration writes its settings while the folder still
    // exists.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<ZAVConfig> mConfig;
    std::unique_ptr<TestManager> mManager;
};

void TestTestTableChecks::initTestCase()
{
    // Test mode sends the standard paths to separate locations, away from the user's real
    // settings.
    QStandardPaths::setTestModeEnabled(true);
    // The fixed time makes report entries predictable: tableChecks() cuts each entry at
    // "05:06:07".
    TestManagerInternal::setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
}

void TestTestTableChecks::cleanupTestCase()
{
    TestManagerInternal::setClock({});
}

void TestTestTableChecks::init()
{
    // The last test's settings are written back on destruction: before their folder goes.
    mConfig.reset();
    // Assigning a new folder deletes the previous one with its contents, script and settings
    // included.
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    mConfig = std::make_unique<ZAVConfig>(mDir->filePath(QStringLiteral("instance.xml")));
    mConfig->setValue(QStringLiteral("TestManager/TestScriptPath"), mDir->path());
    QHash<QString, QVariant> parameters{{QStringLiteral("Testmodus"), QStringLiteral("1")}};
    mManager = std::make_unique<TestManager>(parameters, mConfig.get());
    const QString script = mDir->filePath(QStringLiteral("t.xml"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The smallest script these tests need: one input element without children.
    // recordedCellsCheckedAndEntered() adds its recorded cell below it.
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>"
               "<UserInput_000001 display=\"D|F\"/></Root>");
    // Closing writes out buffered data, so the manager opens a complete script.
    file.close();
    QVERIFY(mManager->openTestScript(script, TestManager::AutoMode, false));
    // Number 1 goes with the script's element UserInput_000001.
    mManager->setCurrentInputNumber(1);
}

void TestTestTableChecks::cleanup()
{
    // The manager has to go before the next init() destroys the configuration whose raw pointer it
    // was given.
    mManager.reset();
}

// Builds the table by way of screen XML, so it passes through the same parser as a host screen.
// Each row needs three texts, and these go into the attributes unescaped, so they must not contain
// quotation marks, "&" or "<". An empty list gives a table with no rows. False means that parsing
// failed or no table named T was found.
bool TestTestTableChecks::build(Table &t, const QList<QStringList> &rows)
{
    QString xml = QStringLiteral("<SubDisplay><Table Name=\"T\" rows=\"%1\" cols=\"3\">").arg(rows.size());
    const QStringList columns{kArt, kQty, kLoc};
    for (int r = 0; r < rows.size(); ++r) {
        // The XML counts rows and columns from 1, the model from 0: the cell at r = 1, c = 2 is
        // written as R="2" C="3".
        for (int c = 0; c < 3; ++c)
            xml += QStringLiteral("<I R=\"%1\" C=\"%2\" %3 T=\"%4\"/>").arg(r + 1).arg(c + 1).arg(columns[c], rows[r][c]);
    }
    xml += QStringLiteral("</Table></SubDisplay>");
    if (!t.screen.parse(xml))
        return false;
    t.table = t.screen.root->findChild<ZAVTableView *>(QStringLiteral("T"));
    return t.table != nullptr;
}

QString TestTestTableChecks::report()
{
    // Entries may still be buffered, so they are flushed before the file is read. The whole report
    // is returned, and callers compare it with an earlier reading to find what was added.
    mManager->flushReport();
    QFile file(mManager->getReportFileName());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestTestTableChecks::rowCondition_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("clipboard");
    QTest::addColumn<bool>("holds");
    QTest::newRow("an empty condition holds") << "" << false << true;
    QTest::newRow("a field equal to its value") << "ART=A1" << false << true;
    QTest::newRow("a field with another value") << "ART=A2" << false << false;
    // The split is at the first equals sign: field NOTE, value "a=b".
    QTest::newRow("further equals signs belong to the value") << "NOTE=a=b" << false << true;
    // Start and length, counted from 1: from L12 the two characters L1 remain.
    QTest::newRow("the first two characters") << "substr(LOC,1,2)=L1" << false << true;
    QTest::newRow("the first two characters differ") << "substr(LOC,1,2)=L2" << false << false;
    // Without a length the left side is not cut out of LOC. Read as "from 1 to the end" it would
    // give L12 and the condition would hold.
    QTest::newRow("a substring of two parts is no substring") << "substr(LOC,1)=L12" << false << false;
    // An unknown field reads as an empty text, so it equals an empty value here and differs from
    // "x" in the next row.
    QTest::newRow("an unknown field is empty") << "NOPE=" << false << true;
    QTest::newRow("an unknown field has no value") << "NOPE=x" << false << false;
    QTest::newRow("without an equals sign every row") << "ART" << false << true;
    // K is looked up in the clipboard, where the test has stored A1, and that value is compared
    // with ART. For the missing key below, the comparison is A1 against an empty text.
    QTest::newRow("a clipboard key on the right") << "ART=K" << true << true;
    QTest::newRow("a missing clipboard key is empty") << "ART=MISSING" << true << false;
}

void TestTestTableChecks::rowCondition()
{
    QFETCH(QString, condition);
    QFETCH(bool, clipboard);
    QFETCH(bool, holds);
    // getClipboard() gives access to the manager's own clipboard, so the inserted value is there
    // when the condition is evaluated.
    mManager->getClipboard().insert(QStringLiteral("K"), QStringLiteral("A1"));
    const QHash<QString, QString> row{{"ART", "A1"}, {"LOC", "L12"}, {"NOTE", "a=b"}};
    QCOMPARE(mManager->matchRowCondition(&row, condition, clipboard), holds);
}

// The expectations refer to the three rows built in tableChecks(): A1/5/L1, A1/5/L12 and B1/7/M1.
// K stands for B1 in the clipboard.
void TestTestTableChecks::tableChecks_data()
{
    QTest::addColumn<QString>("checks");        // children of "TableCheck"
    QTest::addColumn<QStringList>("entries");   // the entries written: opening class and tail
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("colours");       // per row of column QTY: g(reen), r(ed), -(none)

    QTest::newRow("row count met")
        << "<SubfileRows count=\"3\"/>" << QStringList{"okfield| <b>Table row check: </b><span>Count is 3 </span></div>\n"}
        << 0 << "---";
    QTest::newRow("row count missed")
        << "<SubfileRows count=\"2\"/>"
        << QStringList{"error| <b>Table row check: </b><span> Count is 3 and not 2</span></div>\n"} << -2003 << "---";
    // Without a count each row has to match. QTY is 5, 5 and 7, so the third row gives the error
    // entry, the red cell and the code -2003.
    QTest::newRow("a field in every row, one differs")
        << "<QTY>5</QTY>"
        << QStringList{"okfield| <b>Table Field check: </b><span>Selection:  Value: QTY=5 </span></div>\n",
                       "okfield| <b>Table Field check: </b><span>Selection:  Value: QTY=5 </span></div>\n",
                       "error| <b>Table Field check: </b><span> Field: QTY Selection:  Value: 7 is not 5 </span></div>\n"}
        << -2003 << "ggr";
    // The selection leaves out the third row, which gets neither an entry nor a colour.
    QTest::newRow("a count of two met by the selected rows")
        << "<QTY sel=\"ART=A1\" count=\"2\">5</QTY>"
        << QStringList{"okfield| <b>Table Field check: </b><span>Selection: ART=A1 Value: QTY=5 </span></div>\n",
                       "okfield| <b>Table Field check: </b><span>Selection: ART=A1 Value: QTY=5 </span></div>\n"}
        << 0 << "gg-";
    // Only the third row holds 7. Its entry comes first, although the two mismatches lie above it,
    // because these are held back until the count is known to be missed. They are reported but not
    // coloured.
    QTest::newRow("a count of two missed: the match, then the deferred entries and the count")
        << "<QTY count=\"2\">7</QTY>"
        << QStringList{"okfield| <b>Table Field check: </b><span>Selection:  Value: QTY=7 </span></div>\n",
                       "error| <b>Table Field check: </b><span>Selection:  Value: QTY=5 </span></div>\n",
                       "error| <b>Table Field check: </b><span>Selection:  Value: QTY=5 </span></div>\n",
                       "error| <b>Table Field check: </b><span> Field: QTY Selection:  Value: 7 Count is 1 and not 2</span></div>\n"}
        << -2003 << "--g";
    // No row holds 9, yet the mismatches leave no entry and no colour, and the code stays 0.
    QTest::newRow("a count of zero never fails")
        << "<QTY count=\"0\">9</QTY>" << QStringList{} << 0 << "---";
    // One character from position 2 is compared: L1 and L12 both give "1". M1 would too, but its
    // row has ART B1 and is not selected. The colours stay empty because only column QTY is read
    // back.
    QTest::newRow("a substring compares part of the cell")
        << "<LOC substr=\"2,1\" sel=\"substr(ART,1,1)=A\">1</LOC>"
        << QStringList{"okfield| <b>Table Field check: </b><span>Selection: substr(ART,1,1)=A Value: LOC=1 </span></div>\n",
                       "okfield| <b>Table Field check: </b><span>Selection: substr(ART,1,1)=A Value: LOC=1 </span></div>\n"}
        << 0 << "---";
    // ART=K is resolved to ART=B1 and selects the third row, while the report entry shows the
    // condition as written, with the key.
    QTest::newRow("a clipboard value as the selection")
        << "<QTY sel=\"ART=K\" ClipboardID=\"1\">7</QTY>"
        << QStringList{"okfield| <b>Table Field check: </b><span>Selection: ART=K Value: QTY=7 </span></div>\n"} << 0
        << "--g";
}

void TestTestTableChecks::tableChecks()
{
    QFETCH(QString, checks);
    QFETCH(QStringList, entries);
    QFETCH(int, code);
    QFETCH(QString, colours);
    Table t;
    QVERIFY(build(t, {{"A1", "5", "L1"}, {"A1", "5", "L12"}, {"B1", "7", "M1"}}));
    mManager->getClipboard().insert(QStringLiteral("K"), QStringLiteral("B1"));
    // The length of the report before the check marks where the new entries begin.
    const QString before = report();
    QDomElement tableCheck = element(QStringLiteral("<TableCheck>%1</TableCheck>").arg(checks));
    mManager->checkTable(t.table, t.table->getDataModel(), tableCheck);
    QStringList written;
    // Each piece starts with the class name, up to the closing quotation mark. What follows the
    // time is appended and the part between is dropped, so an entry becomes "okfield| <b>Table row
    // check: ..." whatever its prefix.
    for (const QString &line : report().mid(before.size()).split(QStringLiteral("<div class=\""), Qt::SkipEmptyParts))
        written << line.section(QLatin1Char('"'), 0, 0) + line.section(QStringLiteral("05:06:07"), 1);
    QCOMPARE(written, entries);
    QCOMPARE(mManager->getCurrentResultCode(), code);
    QString shown;
    for (int row = 0; row < 3; ++row) {
        // An invalid variant means the cell was never given a background. It has to be told apart
        // from a brush, whose colour would otherwise be a default.
        const QVariant brush = t.value(row, 1, Qt::BackgroundRole);
        const QColor colour = brush.value<QBrush>().color();
        shown += !brush.isValid() ? QLatin1Char('-') : colour == QColor(Qt::green) ? QLatin1Char('g')
                                                   : colour == QColor(Qt::red)    ? QLatin1Char('r')
                                                                                    : QLatin1Char('?');
    }
    QCOMPARE(shown, colours);
    // The flag records that a check was run, not that it passed: missed checks carry it too. It is
    // visible here because element copies share one node.
    for (QDomElement check = tableCheck.firstChildElement(); !check.isNull(); check = check.nextSiblingElement())
        QCOMPARE(check.attribute(QStringLiteral("checkflag")), QStringLiteral("1"));
}

// With no rows there is nothing to compare, so the report stays as it was and the check is left
// without the flag that tableChecks() finds on each of its checks.
void TestTestTableChecks::fieldCheckOnAnEmptyTableIsMissed()
{
    Table t;
    QVERIFY(build(t, {}));
    QDomElement tableCheck = element(QStringLiteral("<TableCheck><QTY>5</QTY></TableCheck>"));
    const QString before = report();
    mManager->checkTable(t.table, t.table->getDataModel(), tableCheck);
    QCOMPARE(report(), before);
    QVERIFY(!tableCheck.firstChildElement().hasAttribute(QStringLiteral("checkflag")));
}

void TestTestTableChecks::markedColours()
{
    Table t;
    QVERIFY(build(t, {{"A1", "5", "L1"}}));
    ZAVDataItem *item = t.cell(0, 0);
    // The three states are set on the same cell in turn, so each colour also has to replace the
    // one before. 0 comes last to show that it sets dark blue rather than removing the background.
    for (const auto &pair : {qMakePair(1, QColor(Qt::green)), qMakePair(2, QColor(Qt::red)), qMakePair(0, QColor(Qt::darkBlue))}) {
        mManager->markTableItem(item, pair.first);
        QCOMPARE(t.value(0, 0, Qt::BackgroundRole).value<QBrush>().color(), pair.second);
    }
}

void TestTestTableChecks::selectionReplayed()
{
    Table t;
    QVERIFY(build(t, {{"A1", "5", "L1"}, {"A1", "6", "L2"}, {"A1", "7", "L3"}, {"B1", "8", "L4"}}));
    QList<QModelIndex> selection;
    // Row and Col in the recorded index count from 0, unlike R and C in the screen XML: 1 and 2
    // mean the second row's LOC cell. The ART entry matches rows 0 to 2, but its count of 2 ends
    // the entering after row 1.
    mManager->replayTableSelection(
        t.table, t.table->getDataModel(),
        element(QStringLiteral("<TableSelection><SelectionModel><Index><Row>1</Row><Col>2</Col></Index>"
                               "<Index><Row>99</Row><Col>0</Col></Index></SelectionModel>"
                               "<ART sel=\"ART=A1\" count=\"2\">C9</ART><LOC>X</LOC></TableSelection>")),
        &selection);
    // The index beyond the last row is passed over; the cell found is marked dark blue.
    QCOMPARE(selection.size(), 1);
    QCOMPARE(selection.first().row(), 1);
    QCOMPARE(t.value(1, 2, Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::darkBlue));
    // Two of the three matching editable rows take the value, marked for the return data; the
    // read-only column keeps its texts.
    QCOMPARE((QStringList{t.text(0, 0), t.text(1, 0), t.text(2, 0), t.text(3, 0)}),
             (QStringList{"C9", "C9", "A1", "B1"}));
    // The third row matched the selection but came after the count was used up, so it must not be
    // marked.
    QVERIFY(t.marked(0, 0) && t.marked(1, 0) && !t.marked(2, 0));
    QCOMPARE(t.text(0, 2), QStringLiteral("L1"));
}

void TestTestTableChecks::clipboardFromTheLastMatchingRow()
{
    Table t;
    QVERIFY(build(t, {{"A1", "5", "L1"}, {"A1", "6", "L2"}, {"B1", "7", "L3"}}));
    // The element name is the column to read and its text is the clipboard key to store under.
    // Rows 0 and 1 both match ART=A1, so KL ends as L2 and not L1. QTY has no selection, so the
    // last row of the table supplies 7.
    mManager->replayTableClipboardInput(
        t.table, t.table->getDataModel(),
        element(QStringLiteral("<TableView><LOC sel=\"ART=A1\">KL</LOC><QTY>KQ</QTY></TableView>")));
    QCOMPARE(mManager->getClipboard().value(QStringLiteral("KL")), QStringLiteral("L2"));
    QCOMPARE(mManager->getClipboard().value(QStringLiteral("KQ")), QStringLiteral("7"));
}

void TestTestTableChecks::recordedCellsCheckedAndEntered()
{
    Table t;
    QVERIFY(build(t, {{"A1", "5", "L1"}}));
    QDomDocument script;
    script.setContent(QStringLiteral("<UserInput_000001><row_1_col_ART check=\"2\">A1</row_1_col_ART></UserInput_000001>"));
    // The cell's check passes and colours it; without a recorded selection the value is entered.
    QDomElement field = element(QStringLiteral("<ART>Z7</ART>"));
    // A node belongs to its document, so it is imported into the manager's script before it is
    // appended. The deep copy brings along the text A1, the value the check compares with.
    mManager->getScriptRoot().firstChildElement(QStringLiteral("UserInput_000001"))
        .appendChild(mManager->getScriptRoot().ownerDocument().importNode(script.documentElement().firstChild(), true));
    // The recorded name row_1_col_ART counts rows from 1, the call from 0. The check has to come
    // before the entry: the cell still holds A1 then and turns green, whereas Z7 would not match.
    // The last argument is true when no selection was recorded.
    mManager->replayTableCell(t.table, t.table->getDataModel(), field, 0, 0, true);
    QCOMPARE(t.value(0, 0, Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::green));
    QCOMPARE(t.text(0, 0), QStringLiteral("Z7"));
    QVERIFY(t.marked(0, 0));
    // A read-only cell is checked only.
    mManager->replayTableCell(t.table, t.table->getDataModel(), element(QStringLiteral("<LOC>Q</LOC>")), 0, 2, true);
    // LOC is read-only, so Q is not entered even though entering is allowed by the last argument.
    QCOMPARE(t.text(0, 2), QStringLiteral("L1"));
    // A field the table does not know is not entered, nor is a value when a selection was recorded.
    mManager->replayTableCell(t.table, t.table->getDataModel(), element(QStringLiteral("<NOPE>X</NOPE>")), 0, 0, true);
    mManager->replayTableCell(t.table, t.table->getDataModel(), element(QStringLiteral("<ART>Y</ART>")), 0, 0, false);
    // One comparison covers both calls above: neither X nor Y may have reached the cell.
    QCOMPARE(t.text(0, 0), QStringLiteral("Z7"));
    // A cell outside the table is passed over.
    mManager->replayTableCell(t.table, t.table->getDataModel(), element(QStringLiteral("<ART>Y</ART>")), 5, 0, true);
}

// Supplies main() with the application object that the table widgets need. The moc file is
// included because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestTestTableChecks)
#include "tst_testtablechecks.moc"
