// What a host list sends back: changed cells as records, options of option buttons, checks that
// stop the request, the default action of its button area and the resets of the user's settings.

#include "recordingtestmanager.h"
#include "tablefixture_testsupport.h"

#include "duravo.h"
#include "objectsettings.h"
#include "tableprofile.h"
#include "userprofile.h"
#include "zavaction.h"
#include "zavbuttonarea.h"

#include <QDomDocument>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMenu>
#include <QSignalSpy>
#include "testsupport.h"

namespace {

// The fmt and fld values come back as element names in the returned XML: a changed cell of this
// column is sent as QTY inside SFL01. Tests that compare the XML as one string rely on these
// names, so a change here must be carried into them.
const QString kQty = QStringLiteral(R"(fmt="SFL01" fld="QTY" type="10" sz="4")");
const QString kLoc = QStringLiteral(R"(fmt="SFL01" fld="LOC" type="10" sz="4")");
// The size of 2 shows in hiddenSelectionColumnSentAsBlanks, where the option is returned as two
// blanks.
const QString kOpt = QStringLiteral(R"(fmt="SFL01" fld="OPT" type="10" sz="2")");
// Type 6 gives the cell a validator, which failedCheckStopsTheRequest needs in order to get its
// values refused.
const QString kNum = QStringLiteral(R"(fmt="SFL01" fld="NUM" type="6" sz="3")");
// C counts from 1, so this makes the cells of model column 0 the selection column, where an option
// button writes its number.
const QString kSelHeader = QStringLiteral(R"(<H C="1" selCol="1" T="Opt"/>)");

// Keeps the outcome of one request together, so that a test can look at the verdict, the messages
// and the XML after the document itself is gone.
struct Result
{
    bool ok = false;
    QStringList errors;
    QString xml;
};

// Runs one request against the table under a fresh DataIn root. The requester decides what happens
// to the selected rows: an option button of the table's own area writes its option, the table
// itself stands for a double click, and null sends just what is already there. Several tests call
// this twice on one table, so whatever the first request leaves in cells and flags is seen by the
// second.
Result returnData(ZAVTableView *table, QObject *requester, ObjectSettings *settings = nullptr)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("DataIn"));
    document.appendChild(root);
    Result result;
    result.ok = table->appendObjectData(root, false, result.errors, settings, QString(), requester);
    // An indent of -1 writes the elements without line breaks between them, which lets the tests
    // compare the whole XML as one string.
    result.xml = document.toString(-1);
    return result;
}

// Imitates a user's entry: the new text together with the mark. The mark is what gets a cell into
// the records, since cells left unmarked do not appear in the expected XML. The row is that of the
// data model, so with an input row the first data row has index 1.
void change(TableTest::Table &t, int row, int column, const QString &text)
{
    ZAVDataItem *item = t.cell(row, column);
    item->setCellText(text);
    item->setMarked(true, item->getColumn());
}

// Builds a button of type OB and puts it into the area. The area is the action's parent and owns
// it, so the returned pointer must not be used once the area is gone. The order of the calls
// matters to defaultActionChoice, where the later of two default buttons wins. The number after OB
// is the option written: OB2 puts 2 into the selection cell.
ZAVAction *optionAction(QWidget *area, const QString &name, bool isDefault = false)
{
    auto *action = new ZAVAction(name, area);
    action->setButtonType(ZAVPushButtonHelp::OB);
    action->setButtonName(name);
    action->setDefault(isDefault);
    area->addAction(action);
    return action;
}

// An option button that names its return field and format, as the screen's button element does.
class ReturningAction : public ZAVAction
{
public:
    // Field and format end up as element names around the button's value, here MODE inside a
    // Record of MTX. Unlike optionAction, this does not add the action to the area; the caller has
    // to do that, set the type and give the button name.
    ReturningAction(const QString &field, const QString &format, QWidget *area) : ZAVAction(field, area)
    {
        setReturnFieldName(field);
        setReturnFormatName(format);
    }
};

} // namespace

// Each test builds its own table, brings it into a state by change, select or doubleClick, and
// then checks what the request returns or which default action the table picks. Slots ending in
// _data supply the rows for the test of the same name, which runs once per row with a new table.
class TestZAVTableReturnData : public QObject
{
    Q_OBJECT

private slots:
    void changedCellsInViewOrder();
    void inputRowFirstWithoutRecord();
    void hiddenSelectionColumnSentAsBlanks();
    void optionButtonWritesUnmarkedSelectionCells();
    void foreignOptionButtonAddsNothing();
    void failedCheckStopsTheRequest();
    void doubleClickStandsForDefaultAction();
    void enterStandsForDefaultActionOnlyWithFocus();
    void matrixRecordsFromSelectedCells();
    void sessionStartFromCell();
    void sessionStartWithSeveralCommandsRefused();
    void nearestSelectionColumn_data();
    void nearestSelectionColumn();
    void defaultActionChoice();
    void defaultActionFromAllowedValues_data();
    void defaultActionFromAllowedValues();
    void defaultActionMenu();
    void quickEntryTextClearedOnFocusLoss();
    void storedChoiceWinsAndResets_data();
    void storedChoiceWinsAndResets();
};

// Shows that the order of records follows the view while the record numbers follow the data model.
// After sorting, the view runs 1, 2, 30, that is model rows 1, 2, 0. Row 1 is unchanged and sends
// nothing, row 2 gives R=3 and row 0 gives R=1. Within a record LOC stands before QTY, although
// QTY is the first column.
void TestZAVTableReturnData::changedCellsInViewOrder()
{
    TableTest::Table t;
    QVERIFY(t.build({kQty, kLoc}, {{"3", "C"}, {"1", "A"}, {"2", "B"}}));
    // The changes come before the sort, so the row numbers here are still those of the build list.
    change(t, 0, 0, "30");
    change(t, 0, 1, "CC");
    change(t, 2, 1, "BB");
    // Sorted by the first column: the data model's row 2 ("2") comes before its row 0 ("3").
    t.table->getProxyModel()->sort(0, Qt::AscendingOrder);
    const Result result = returnData(t.table, nullptr);
    QVERIFY(result.ok);
    QCOMPARE(result.xml, QStringLiteral("<DataIn><SFL01>"
                                        "<Record R=\"3\"><LOC>BB</LOC></Record>"
                                        "<Record R=\"1\"><LOC>CC</LOC><QTY>30</QTY></Record>"
                                        "</SFL01></DataIn>"));
}

// The input row takes model row 0 and pushes the data rows down by one. Its changed cell is
// returned directly under its own format CTL01 without a Record, and it comes before the list's
// records. The 9 written to model row 2 belongs to the second data row and therefore goes out as
// R=2.
void TestZAVTableReturnData::inputRowFirstWithoutRecord()
{
    TableTest::Table t;
    QVERIFY(t.build({kQty}, {{"1"}, {"2"}},
                    QStringLiteral(R"(<IR C="1" fmt="CTL01" fld="FLT" type="10" sz="4" T=""/>)"),
                    QStringLiteral(R"(input="1")")));
    // Makes sure the input row exists, because the row numbers below would otherwise address other
    // cells.
    QVERIFY(t.table->getDataModel()->hasInputRow());
    change(t, 0, 0, "AB");
    change(t, 2, 0, "9");
    const Result result = returnData(t.table, nullptr);
    QVERIFY(result.ok);
    QCOMPARE(result.xml, QStringLiteral("<DataIn><CTL01><FLT>AB</FLT></CTL01>"
                                        "<SFL01><Record R=\"2\"><QTY>9</QTY></Record></SFL01></DataIn>"));
}

// While selection columns are not shown, an option the host sent in is returned as blanks of the
// field's length, even though nobody changed the cell. Row 0 holds 2 and sends two blanks; row 1
// is empty and sends no record.
void TestZAVTableReturnData::hiddenSelectionColumnSentAsBlanks()
{
    TableTest::Table t;
    QVERIFY(t.build({kOpt, kQty}, {{"2", "1"}, {"", "2"}}, kSelHeader));
    QVERIFY(!t.table->isShowSelectionColumns());
    const Result result = returnData(t.table, nullptr);
    QVERIFY(result.ok);
    QCOMPARE(result.xml, QStringLiteral("<DataIn><SFL01><Record R=\"1\"><OPT>  </OPT></Record></SFL01></DataIn>"));
}

// Pressing an option button turns the selection into input: the selected cell is in column 1, but
// the option goes to the selection column 0 of the same row and the cell gets marked. Rows 0 and 2
// are not selected and stay out of the XML.
void TestZAVTableReturnData::optionButtonWritesUnmarkedSelectionCells()
{
    TableTest::Table t;
    QVERIFY(t.build({kOpt, kQty}, {{"", "1"}, {"", "2"}, {"", "3"}}, kSelHeader));
    ZAVButtonArea area;
    ZAVAction *two = optionAction(&area, QStringLiteral("OB2"));
    ZAVAction *four = optionAction(&area, QStringLiteral("OB4"));
    t.table->setButtonArea(&area);
    // The selection has to stand before the request, since the option is written while the request
    // collects its data.
    t.select(1, 1, 1, 1);
    Result result = returnData(t.table, two);
    QVERIFY(result.ok);
    QCOMPARE(t.text(1, 0), QStringLiteral("2"));
    QVERIFY(t.marked(1, 0));
    QCOMPARE(result.xml, QStringLiteral("<DataIn><SFL01><Record R=\"2\"><OPT>2</OPT></Record></SFL01></DataIn>"));
    // A second option button does not overwrite the first option.
    result = returnData(t.table, four);
    QCOMPARE(t.text(1, 0), QStringLiteral("2"));
    QCOMPARE(result.xml, QStringLiteral("<DataIn><SFL01><Record R=\"2\"><OPT>2</OPT></Record></SFL01></DataIn>"));
}

// Whether the option is written depends on the button belonging to the table's own area, not on
// its name: both areas hold an OB2. A button from the other area succeeds with an empty DataIn,
// and even the marked 5 in QTY is not sent.
void TestZAVTableReturnData::foreignOptionButtonAddsNothing()
{
    TableTest::Table t;
    QVERIFY(t.build({kOpt, kQty}, {{"", "1"}}, kSelHeader));
    ZAVButtonArea own;
    ZAVButtonArea other;
    optionAction(&own, QStringLiteral("OB2"));
    ZAVAction *foreign = optionAction(&other, QStringLiteral("OB2"));
    t.table->setButtonArea(&own);
    change(t, 0, 1, "5");
    t.select(0, 0, 0, 1);
    const Result result = returnData(t.table, foreign);
    QVERIFY(result.ok);
    QCOMPARE(result.xml, QStringLiteral("<DataIn/>"));
    QVERIFY(!t.marked(0, 0));
}

// A value the validator refuses makes the request fail and shows its cell in reverse. The test
// then corrects the values and sends again, to show that the failure leaves nothing behind that
// would block or alter the next request.
void TestZAVTableReturnData::failedCheckStopsTheRequest()
{
    TableTest::Table t;
    QVERIFY(t.build({kNum, kNum}, {{"1", "2"}}));
    // Without a validator the letters below would pass and the test would prove nothing.
    QVERIFY(t.cell(0, 0)->getValidator());
    change(t, 0, 0, "abc");
    change(t, 0, 1, "xyz");
    ZAVButtonArea area;
    ZAVAction *send = optionAction(&area, QStringLiteral("CF"));
    // optionAction makes an OB button; the type is changed so that the request comes from an
    // ordinary command and no option is involved.
    send->setButtonType(ZAVPushButtonHelp::CF);
    t.table->setButtonArea(&area);
    // Sets the double click flag before the failing request, so that the check below can see the
    // request clear it even when it is refused.
    t.table->doubleClick(t.table->model()->index(0, 0));
    QVERIFY(t.table->isDoubleClicked());
    Result result = returnData(t.table, send);
    QVERIFY(!result.ok);
    // Two cells are wrong but one message is expected, while both cells are highlighted.
    QCOMPARE(result.errors.size(), 1);
    QVERIFY(t.value(0, 0, ZAVDataItem::ReverseRole).toBool());
    QVERIFY(t.value(0, 1, ZAVDataItem::ReverseRole).toBool());
    // The double click is spent: the corrected values do not go as a double click.
    QVERIFY(!t.table->isDoubleClicked());
    change(t, 0, 0, "7");
    change(t, 0, 1, "8");
    result = returnData(t.table, send);
    QVERIFY(result.ok);
    // The successful request also takes back the highlighting from the failed one.
    QVERIFY(!t.value(0, 0, ZAVDataItem::ReverseRole).toBool());
}

// When the table itself is the requester, a pending double click is treated as a press of the
// default action. The same click is tried without a button area and then with OB5 as the default,
// which writes 5 into the selection cell of row 1. The request uses up the flag.
void TestZAVTableReturnData::doubleClickStandsForDefaultAction()
{
    TableTest::Table t;
    QVERIFY(t.build({kOpt, kQty}, {{"", "1"}, {"", "2"}}, kSelHeader));
    // The spy lives through both halves of the test: one request for each valid double click makes
    // 2, and the click on an invalid index must leave it at 2.
    QSignalSpy requests(t.table, &ZAVTableView::triggerDisplayRequest);
    // Without a default action a double click sends the cells but writes no option.
    t.table->doubleClick(t.table->model()->index(1, 1));
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.first().first().value<ZAVCommonObject::RequestType>(), ZAVCommonObject::NormalRequest);
    Result result = returnData(t.table, t.table);
    QVERIFY(result.ok);
    QCOMPARE(t.text(1, 0), QString());

    ZAVButtonArea area;
    optionAction(&area, QStringLiteral("OB5"), true);
    t.table->setButtonArea(&area);
    t.table->doubleClick(t.table->model()->index(1, 1));
    t.select(1, 1, 1, 1);
    result = returnData(t.table, t.table);
    QVERIFY(result.ok);
    QCOMPARE(t.text(1, 0), QStringLiteral("5"));
    QVERIFY(!t.table->isDoubleClicked());
    // A double click outside any cell does nothing.
    t.table->doubleClick(QModelIndex());
    QCOMPARE(requests.count(), 2);
}

// The same Enter action is sent twice with the same cell selected, first without the focus and
// then with it. The default OB7 writes its 7 in the second case alone, so the focus is what makes
// the difference.
void TestZAVTableReturnData::enterStandsForDefaultActionOnlyWithFocus()
{
    TableTest::Table t;
    QVERIFY(t.build({kOpt, kQty}, {{"", "1"}}, kSelHeader,
                    QStringLiteral(R"(NoDefActionOnEnter="0")")));
    ZAVButtonArea area;
    optionAction(&area, QStringLiteral("OB7"), true);
    t.table->setButtonArea(&area);
    ZAVAction enter(QStringLiteral("Enter"), nullptr);
    enter.setObjectName(QStringLiteral("enterAction"));
    enter.setButtonType(ZAVPushButtonHelp::CF);
    t.select(0, 1, 0, 1);
    // Without the focus, Enter is the enter action itself and writes no option.
    QVERIFY(returnData(t.table, &enter).ok);
    QCOMPARE(t.text(0, 0), QString());
    // The second half applies just to tables that let Enter stand for the default action; for
    // others the test ends here.
    if (!t.table->isDefaultActionOnEnter())
        return;
    QWidget *window = t.table->window();
    window->show();
    QApplication::setActiveWindow(window);
    // A widget gets the keyboard focus when its window is active, so the test waits for that
    // before it relies on setFocus.
    QVERIFY(QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()));
    t.table->setFocus();
    // The focus may sit in the cell's editor, which is part of the table.
    ZAV_TRY_VERIFY(t.table->hasFocus() || t.table->isAncestorOf(QApplication::focusWidget()));
    // Showing the window and moving the focus can touch the selection, so it is set up again to
    // give the second request the same starting point as the first.
    t.table->selectionModel()->clearSelection();
    t.select(0, 1, 0, 1);
    QVERIFY(returnData(t.table, &enter).ok);
    QCOMPARE(t.text(0, 0), QStringLiteral("7"));
}

// In a table of type 2 each selected cell becomes a record of the button's format. Cell (0,1)
// already has a display row and goes out under that number, 12, with the button value alone. Cell
// (1,2) has none, so it gets a new number and tells its position, counted from 1: PX 3 for column
// 2 and LPVER 2 for row 1.
void TestZAVTableReturnData::matrixRecordsFromSelectedCells()
{
    TableTest::Table t;
    QVERIFY(t.build({kQty, kQty, kQty}, {{"a", "b", "c"}, {"d", "e", "f"}}, QString(),
                    QStringLiteral(R"(tableType="2" sflFldX="PX")")));
    QCOMPARE(t.table->getTableType(), 2);
    // Gives this one cell an existing record number, so that both kinds of records occur in one
    // request.
    t.cell(0, 1)->setData(t.cell(0, 1)->getColumn(), ZAVDataItem::DisplayRowRole, 12);
    WidgetTest::RecordingTestManager manager;
    t.table->setTestManager(&manager);
    ZAVButtonArea area;
    auto *book = new ReturningAction(QStringLiteral("MODE"), QStringLiteral("MTX"), &area);
    book->setButtonType(ZAVPushButtonHelp::OB);
    book->setButtonName(QStringLiteral("OBX"));
    area.addAction(book);
    t.table->setButtonArea(&area);
    t.select(0, 1, 0, 1);
    t.select(1, 2, 1, 2);
    // Read before the request, because the new record is expected under the next number after the
    // largest one known at this point.
    const int before = t.table->getLargestRecordNumber();
    const Result result = returnData(t.table, book);
    QVERIFY(result.ok);
    const QString value = book->getButtonValue();
    // The first arg fills both places marked %1 with the button value, the second fills %2 with
    // the new record number.
    QCOMPARE(result.xml, QStringLiteral("<DataIn><MTX><Record R=\"12\"><MODE>%1</MODE></Record>"
                                        "<Record R=\"%2\"><MODE>%1</MODE><PX>3</PX><LPVER>2</LPVER></Record>"
                                        "</MTX></DataIn>")
                             .arg(value)
                             .arg(before + 1));
    // The test manager records the selected cells as well, but counts from 0: the cell sent with
    // PX 3 and LPVER 2 is noted as 1/2.
    QStringList recorded;
    const QDomNodeList indexes = manager.currentUserInput().elementsByTagName(QStringLiteral("Index"));
    for (int n = 0; n < indexes.size(); ++n) {
        const QDomElement index = indexes.at(n).toElement();
        recorded << index.firstChildElement(QStringLiteral("Row")).text() + QLatin1Char('/')
                        + index.firstChildElement(QStringLiteral("Col")).text();
    }
    QCOMPARE(recorded, QStringList({"0/1", "1/2"}));
}

// A marked cell whose text is a key in its ActionsRole hash starts the command stored there. The
// table emits it through triggerAction with the user's name, the scrambled password and the caller
// appended as further arguments. The cell is still returned as a normal record and keeps its mark.
void TestZAVTableReturnData::sessionStartFromCell()
{
    TableTest::Table t;
    QVERIFY(t.build({kQty}, {{"1"}}));
    ZAVDataItem *item = t.cell(0, 0);
    // The hash maps the text a user may enter to a command, so the GO written below selects the
    // START line.
    item->setData(item->getColumn(), ZAVDataItem::ActionsRole,
                  QVariantHash{{QStringLiteral("GO"), QStringLiteral("START=PLUGIN#ARG#Name=X")}});
    change(t, 0, 0, "GO");
    // The settings take a pointer to this hash, so it has to live for as long as they may read it.
    QHash<QString, QVariant> params{{QStringLiteral("UserName"), QStringLiteral("ANNA")},
                                    {QStringLiteral("Password"), QStringLiteral("secret")},
                                    {QStringLiteral("VodevEvererID"), QStringLiteral("12-34")}};
    ObjectSettings settings;
    settings.setGlobalParams(&params);
    ZAVAction send(QStringLiteral("Send"), nullptr);
    send.setButtonType(ZAVPushButtonHelp::CF);
    QSignalSpy starts(t.table, &ZAVTableView::triggerAction);
    const Result result = returnData(t.table, &send, &settings);
    QVERIFY(result.ok);
    QCOMPARE(starts.count(), 1);
    // Works out the expected password argument in the same steps as the table: the key is the ID
    // without its dash, 12-34 becoming 1234, and the encrypted text is then written as Base64.
    const QString scrambled =
        QString::fromLatin1(GetDuravo()->encryptString(QStringLiteral("secret"), QStringLiteral("1234")).toLatin1().toBase64());
    QCOMPARE(starts.first().first().toString(),
             QStringLiteral("START=PLUGIN#ARG#Name=X#ARG#AuthUserName=ANNA#ARG#AuthUserPassword=%1#ARG#Caller=Scenor")
                 .arg(scrambled));
    QVERIFY(!starts.first().first().toString().contains(QStringLiteral("secret")));
    QCOMPARE(result.xml, QStringLiteral("<DataIn><SFL01><Record R=\"1\"><QTY>GO</QTY></Record></SFL01></DataIn>"));
    QVERIFY(t.marked(0, 0));
    // Detaches the local hash from the settings before both go out of scope.
    settings.setGlobalParams(nullptr);
}

// When the stored value carries a further command after #CMD#, nothing is started, yet the request
// itself still succeeds. So a refused start is not reported through the return value.
void TestZAVTableReturnData::sessionStartWithSeveralCommandsRefused()
{
    TableTest::Table t;
    QVERIFY(t.build({kQty}, {{"1"}}));
    ZAVDataItem *item = t.cell(0, 0);
    item->setData(item->getColumn(), ZAVDataItem::ActionsRole,
                  QVariantHash{{QStringLiteral("GO"), QStringLiteral("START=A#CMD#EXIT")}});
    change(t, 0, 0, "GO");
    ZAVAction send(QStringLiteral("Send"), nullptr);
    send.setButtonType(ZAVPushButtonHelp::CF);
    QSignalSpy starts(t.table, &ZAVTableView::triggerAction);
    QVERIFY(returnData(t.table, &send).ok);
    QCOMPARE(starts.count(), 0);
}

// C in the headers counts from 1, while column and expected count from 0. With entries at C 2 and
// 4 the selection columns are 1 and 3: column 2 falls back to 1 on its left, column 4 to 3, and
// column 0 has nothing on its left and gives -1. A single entry answers for columns on either
// side, so C 3 gives 2 even for column 0.
void TestZAVTableReturnData::nearestSelectionColumn_data()
{
    QTest::addColumn<QString>("headers");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("expected");
    const QString two = QStringLiteral(R"(<H C="2" selCol="1" T="a"/><H C="4" selCol="1" T="b"/>)");
    QTest::newRow("none") << QString() << 2 << -1;
    QTest::newRow("single entry answers always") << QStringLiteral(R"(<H C="3" selCol="1" T="a"/>)") << 0 << 2;
    QTest::newRow("entry itself") << two << 3 << 3;
    QTest::newRow("between two") << two << 2 << 1;
    QTest::newRow("after the last") << two << 4 << 3;
    QTest::newRow("before the first") << two << 0 << -1;
}

void TestZAVTableReturnData::nearestSelectionColumn()
{
    QFETCH(QString, headers);
    QFETCH(int, column);
    QFETCH(int, expected);
    TableTest::Table t;
    QVERIFY(t.build({kQty, kQty, kQty, kQty, kQty}, {{"1", "2", "3", "4", "5"}}, headers));
    QCOMPARE(t.table->nearestSelectionColumn(column), expected);
}

// Two buttons claim to be the default and the one added later wins. A caller must be ready for
// null, which is the answer of a table without a button area.
void TestZAVTableReturnData::defaultActionChoice()
{
    TableTest::Table t;
    QVERIFY(t.build({kQty}, {{"1"}}));
    ZAVButtonArea area;
    optionAction(&area, QStringLiteral("OB1"), true);
    ZAVAction *later = optionAction(&area, QStringLiteral("OB2"), true);
    t.table->setButtonArea(&area);
    QCOMPARE(t.table->getDefaultAction(), later);
    // No button area: no default action and no sub-menu.
    TableTest::Table bare;
    QVERIFY(bare.build({kQty}, {{"1"}}));
    QVERIFY(!bare.table->getDefaultAction());
}

// The first allowed value that is not blank names the default: blank, 2, 4 gives OB2. A list that
// begins with 4 gives no default at all, even though 2 follows.
void TestZAVTableReturnData::defaultActionFromAllowedValues_data()
{
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first non-blank") << QStringLiteral(R"(<VE v=" "/><VE v="2"/><VE v="4"/>)") << QStringLiteral("OB2");
    QTest::newRow("4 first makes none") << QStringLiteral(R"(<VE v="4"/><VE v="2"/>)") << QString();
}

// No button in the area is marked as default here, so the choice falls to the allowed values of
// the selection cell. The resulting action is not one of the area's buttons but a child of the
// table, already marked as default and of type OB.
void TestZAVTableReturnData::defaultActionFromAllowedValues()
{
    QFETCH(QString, values);
    QFETCH(QString, expected);
    TableTest::Table t;
    QVERIFY(t.build({kOpt, kQty}, {{"", "1"}}, kSelHeader));
    ZAVDataItem *item = t.cell(0, 0);
    QStringList allowed;
    // Picks the v values out of the short XML of the data row; a blank value is kept as an entry
    // of its own, as the first row needs it.
    const QRegularExpression value(QStringLiteral("v=\"([^\"]*)\""));
    auto match = value.globalMatch(values);
    while (match.hasNext())
        allowed << match.next().captured(1);
    item->setData(item->getColumn(), ZAVDataItem::ValueListRole, allowed);
    ZAVButtonArea area;
    optionAction(&area, QStringLiteral("OB9"));
    t.table->setButtonArea(&area);
    ZAVAction *chosen = t.table->getDefaultAction();
    if (expected.isEmpty()) {
        QVERIFY(!chosen);
        return;
    }
    QVERIFY(chosen);
    QCOMPARE(chosen->parent(), t.table);
    QCOMPARE(chosen->getButtonName(), expected);
    QVERIFY(chosen->isDefault());
    QCOMPARE(chosen->getButtonType(), int(ZAVPushButtonHelp::OB));
}

// The sub-menu is built from the area's buttons. Neither the hidden OB3 nor the command F3 shows
// up in the expected entries, and entries without a button name stand on both sides of the
// separator. The entry of the current default action is the checked one.
void TestZAVTableReturnData::defaultActionMenu()
{
    TableTest::Table t;
    QVERIFY(t.build({kQty}, {{"1"}}, QString(), QStringLiteral(R"(tableFunctions="16")")));
    ZAVButtonArea area;
    ZAVAction *one = optionAction(&area, QStringLiteral("OB1"), true);
    ZAVAction *hidden = optionAction(&area, QStringLiteral("OB3"));
    hidden->setVisible(false);
    ZAVAction *none = optionAction(&area, QStringLiteral("OB"));
    none->setVisible(false);
    ZAVAction *command = new ZAVAction(QStringLiteral("F3"), &area);
    command->setButtonType(ZAVPushButtonHelp::CA);
    area.addAction(command);
    t.table->setButtonArea(&area);
    QCOMPARE(t.table->getDefaultAction(), one);
    QMenu menu;
    t.table->addDefaultActionMenu(&menu);
    QCOMPARE(menu.actions().size(), 1);
    QMenu *sub = menu.actions().first()->menu();
    QVERIFY(sub);
    QStringList entries;
    for (QAction *entry : sub->actions())
        entries << (entry->isSeparator() ? QStringLiteral("-") : entry->property("buttonName").toString());
    QCOMPARE(entries, QStringList({"1", "", "-", ""}));
    QVERIFY(sub->actions().first()->isChecked());
    // Without the table function 16 there is no sub-menu.
    TableTest::Table plain;
    QVERIFY(plain.build({kQty}, {{"1"}}, QString(), QStringLiteral(R"(tableFunctions="0")")));
    // The same area is bound to this table, so the missing sub-menu can come from nothing but the
    // table function.
    plain.table->setButtonArea(&area);
    QMenu empty;
    plain.table->addDefaultActionMenu(&empty);
    QVERIFY(empty.actions().isEmpty());
}

// A half-typed option must not survive when the user goes elsewhere, or it could be applied later
// to another selection. The line edit in the same window gives the focus a place to go.
void TestZAVTableReturnData::quickEntryTextClearedOnFocusLoss()
{
    TableTest::Table t;
    QVERIFY(t.build({kOpt, kQty}, {{"", "1"}}, kSelHeader));
    // Declared after the table, so it is destroyed first and has left its parent window before
    // that window goes.
    QLineEdit other(t.table->window());
    QWidget *window = t.table->window();
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()));
    t.table->setFocus();
    // The focus may sit in the cell's editor, which is part of the table.
    ZAV_TRY_VERIFY(t.table->hasFocus() || t.table->isAncestorOf(QApplication::focusWidget()));
    t.table->setQuickEntryText(QStringLiteral("2"));
    other.setFocus();
    ZAV_TRY_COMPARE(QApplication::focusWidget(), &other);
    QCOMPARE(t.table->getQuickEntryText(), QString());
}

// Each row lists the telegrams expected from one choice followed by one reset. 48 is 16 plus 32,
// so the sub-menu function stays on while the choice stays local. With 16 and kind 2 the choice
// sends set and the reset sends delete; with 48 and kind 1 neither step sends anything.
void TestZAVTableReturnData::storedChoiceWinsAndResets_data()
{
    QTest::addColumn<int>("functions");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("telegrams");
    // The choice itself sends "set" unless bit 32 keeps the settings local.
    QTest::newRow("kind 2 deletes the emptied profile") << 16 << 2 << QStringList{"set", "delete"};
    QTest::newRow("kind 2 with bit 32") << 48 << 2 << QStringList{"delete"};
    QTest::newRow("kind 0 deletes also with bit 32") << 48 << 0 << QStringList{"delete"};
    QTest::newRow("kind 1 sends what is left") << 16 << 1 << QStringList{"set", "set"};
    QTest::newRow("kind 1 with bit 32 sends nothing") << 48 << 1 << QStringList{};
    QTest::newRow("other kinds do nothing") << 16 << 5 << QStringList{"set"};
}

// Follows a user's choice of default action through its life: it beats the button marked as
// default, it is stored in the profile, and the reset of the given kind removes it or leaves it.
// The telegrams sent on the way are compared in order.
void TestZAVTableReturnData::storedChoiceWinsAndResets()
{
    QFETCH(int, functions);
    QFETCH(int, kind);
    QFETCH(QStringList, telegrams);
    UserProfile user(QStringLiteral("TESTSESSION"), nullptr);
    TableProfile *profile = user.getTableProfile(QStringLiteral("ANNA"), QStringLiteral("D"), QStringLiteral("C"),
                                                 QStringLiteral("SFL01"), QStringLiteral("T"));
    QVERIFY(profile);
    QStringList sent;
    // Connected before the choice is made, so that the set telegram of the choice is caught as
    // well as those of the reset.
    connect(&user, &UserProfile::sendControlTelegram, this,
            [&sent](QString, QHash<QString, QString> values, QByteArray) { sent << values.value("action"); });
    TableTest::Table t;
    QVERIFY(t.build({kQty}, {{"1"}}, QString(), QStringLiteral(R"(tableFunctions="%1")").arg(functions)));
    // The profile comes before the area, because the stored choice is read when the area is bound.
    t.table->setTableProfile(profile);
    ZAVButtonArea area;
    ZAVAction *first = optionAction(&area, QStringLiteral("OB1"), true);
    ZAVAction *second = optionAction(&area, QStringLiteral("OB2"));
    optionAction(&area, QStringLiteral("OB2"));
    t.table->setButtonArea(&area);
    QCOMPARE(t.table->getDefaultAction(), first);
    // A stored choice that two actions carry: the first of them.
    t.table->defaultActionTriggered(QStringLiteral("2"));
    QCOMPARE(t.table->getDefaultAction(), second);
    QVERIFY(profile->isOverrideDefaultSelection());
    t.table->removeUserSettings(kind);
    QCOMPARE(sent, telegrams);
    // Kinds 0 and 2 bring back the button marked as default. For kind 2 the profile must have
    // dropped its override too; for kind 0 the state of that flag is left open.
    if (kind == 0 || kind == 2) {
        QCOMPARE(t.table->getDefaultAction(), first);
        QVERIFY(!profile->isOverrideDefaultSelection() || kind == 0);
    }
    // The next display of the list reads the stored choice when it binds its area.
    if (kind == 1) {
        TableTest::Table next;
        QVERIFY(next.build({kQty}, {{"1"}}));
        next.table->setTableProfile(profile);
        next.table->setButtonArea(&area);
        QCOMPARE(next.table->getDefaultAction(), second);
    }
}

QTEST_MAIN(TestZAVTableReturnData)

#include "tst_zavtablereturndata.moc"
