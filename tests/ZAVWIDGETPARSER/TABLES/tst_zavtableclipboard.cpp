// The table's clipboard: the selection copied in the separated and the fixed-width layout, text
// pasted all or nothing with every value checked, and spreadsheet data pasted. Runs under a
// decimal-comma and a decimal-point system locale.

#include "atoncetimer.h"
#include "domdocumentextremes.h"
#include "tablefixture_testsupport.h"

#include "duravo.h"
#include "zavdatavalidator.h"

#include <QClipboard>
#include <QDialog>
#include <QMessageBox>
#include <QMimeData>

using TableTest::point;
using TableTest::Table;

namespace {

// The name under which Qt on Windows passes on the clipboard format XML Spreadsheet. Data set
// under it lets a test offer spreadsheet content without a spreadsheet program.
const QString kSpreadsheet = QStringLiteral("application/x-qt-windows-mime;value=\"XML Spreadsheet\"");

// The size counts digits, decimals included: sz 5 with d 2 leaves three places before the mark, so
// a fixed-width field has a sign, three digits, the mark and two decimals, seven characters.
// Without decimals it has a sign and five digits, six characters.
const QString kNumber2 = QStringLiteral(R"(type="6" sz="5" d="2")");
const QString kNumber0 = QStringLiteral(R"(type="6" sz="5")");
// Pasted text comes out in upper case here, since the attribute l that keeps lower case is not
// set.
const QString kText4 = QStringLiteral(R"(type="10" sz="4")");

QString clipboardText()
{
    return QApplication::clipboard()->text(QClipboard::Clipboard);
}

void setClipboard(const QString &text)
{
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

// Wraps body in a workbook with one table. columns and rows are the declared extent and may exceed
// what body holds, which is how the tests describe cells and rows left out. body is inserted last,
// so a percent sign with a number in it is not taken for a placeholder.
QString spreadsheetXml(int columns, int rows, const QString &body)
{
    return QStringLiteral(R"(<?xml version="1.0"?><Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" )"
                          R"(xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"><Worksheet ss:Name="S">)"
                          R"(<Table ss:ExpandedColumnCount="%1" ss:ExpandedRowCount="%2">%3</Table></Worksheet></Workbook>)")
        .arg(columns)
        .arg(rows)
        .arg(body);
}

} // namespace

// The tests use two ways into the table: the slots work with the clipboard and report a refusal in
// a message box, recorded in mShown, while the paste and import methods take the data directly,
// return false on a refusal and give the message through error.
class TestZAVTableClipboard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copyLayouts_data();
    void copyLayouts();
    void copyEmptySelection();
    void copyHiddenCell();
    void copyFollowsVisualOrderAndGaps();
    void copyLeavesOutSelectionColumns();
    void copyAndPasteFollowShownRows();
    void copyRefusesUnknownLayout();
    void roundTrip_data();
    void roundTrip();

    void pasteSeparated_data();
    void pasteSeparated();
    void pasteFixedWidth_data();
    void pasteFixedWidth();
    void refusalLeavesTableAndShowsMessage();
    void pasteIntoHiddenColumn();

    void spreadsheet_data();
    void spreadsheet();
    void spreadsheetWinsOverText();
    void spreadsheetCentury_data();
    void spreadsheetCentury();
    void spreadsheetValidatorRefusal();

private:
    // Title and text of the message boxes opened since init, joined by a vertical bar. An empty
    // list means that no message was shown.
    QStringList mShown;
};

// Qt Test calls this before each test function and each of its data rows, so neither messages nor
// clipboard text carry over.
void TestZAVTableClipboard::init()
{
    mShown.clear();
    // Takes the place of running a dialog, which would wait for a user: the box is recorded and
    // the dialog counts as rejected.
    ZAVTableView::setDialogRunner([this](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            mShown.append(box->windowTitle() + QLatin1Char('|') + box->text());
        return int(QDialog::Rejected);
    });
    setClipboard(QString());
}

void TestZAVTableClipboard::cleanup()
{
    // The runner is set on the class and its lambda holds this, so it has to go before the test
    // object does.
    ZAVTableView::setDialogRunner({});
}

// ---------------------------------------------------------------------------------------------
// Copy

void TestZAVTableClipboard::copyLayouts_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    const int separated = ZAVTableView::TextWithSeparator;
    const int fixed = ZAVTableView::FormatedPlainText;
    // The value is given with a dot whatever the locale, while the copied text must carry the mark
    // from point(). The empty separator set in copyLayouts means a tab.
    QTest::newRow("separated: a decimal and a text, tab between")
        << separated << QStringList{QStringLiteral(R"(type="6" sz="5" d="1")"), kText4} << QStringList{"10.5", "ABC"}
        << QString(QStringLiteral("10") + point() + QStringLiteral("5\tABC\n"));
    QTest::newRow("separated: a 15-digit integer keeps every digit")
        << separated << QStringList{QStringLiteral(R"(type="6" sz="15")")} << QStringList{"123456789012345"}
        << "123456789012345\n";
    // The sign stands in front of the field and is written for zero and positive numbers too;
    // blanks fill the five places up to the digits.
    QTest::newRow("fixed: 42 in width 5") << fixed << QStringList{kNumber0} << QStringList{"42"} << "+   42\n";
    QTest::newRow("fixed: -42 in width 5") << fixed << QStringList{kNumber0} << QStringList{"-42"} << "-   42\n";
    QTest::newRow("fixed: 0 in width 5") << fixed << QStringList{kNumber0} << QStringList{"0"} << "+    0\n";
    QTest::newRow("fixed: 3.5 with two decimals")
        << fixed << QStringList{kNumber2} << QStringList{"3.5"} << QString(QStringLiteral("+  3") + point() + QStringLiteral("50\n"));
    QTest::newRow("fixed: text padded to its size") << fixed << QStringList{kText4} << QStringList{"AB"} << "AB  \n";
    QTest::newRow("fixed: text cut to its size") << fixed << QStringList{QStringLiteral(R"(type="10" sz="6")")}
                                                 << QStringList{"ABCDEF"} << "ABCDEF\n";
    // No separator stands between the fields: six characters for 7 and four for XY make a line of
    // ten.
    QTest::newRow("fixed: fields back to back")
        << fixed << QStringList{kNumber0, kText4} << QStringList{"7", "XY"} << "+    7XY  \n";
}

void TestZAVTableClipboard::copyLayouts()
{
    QFETCH(int, layout);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    Table t;
    QVERIFY(t.build(columns, {values}));
    t.table->slotChangeExportTypeForClipboardText(ZAVTableView::TextClipboardConf(layout), QString());
    t.select(0, 0, 0, columns.size() - 1);
    t.table->slotCopySelectionAction();
    QCOMPARE(clipboardText(), expected);
    QVERIFY(mShown.isEmpty());
}

void TestZAVTableClipboard::copyEmptySelection()
{
    Table t;
    QVERIFY(t.build({kText4}, {{"A"}}));
    // Text put there first shows that copying an empty selection clears the clipboard instead of
    // leaving it alone.
    setClipboard(QStringLiteral("before"));
    t.table->slotCopySelectionAction();
    QCOMPARE(clipboardText(), QString());
}

void TestZAVTableClipboard::copyHiddenCell()
{
    Table t;
    QVERIFY(t.build({kText4, kNumber0, kText4}, {{"A", "5", "C"}}));
    // Hides this one cell, not its column. The separated layout keeps an empty field for it, so C
    // stays in third place; the fixed layout drops the field altogether, and C moves up by its six
    // characters.
    t.cell(0, 1)->setCellData(ZAVDataItem::HiddenRole, true);
    t.select(0, 0, 0, 2);
    t.table->slotCopySelectionWithSeparator();
    QCOMPARE(clipboardText(), QStringLiteral("A\t\tC\n"));
    t.table->slotCopySelectionAsFormatedPlainText();
    QCOMPARE(clipboardText(), QStringLiteral("A   C   \n"));
}

void TestZAVTableClipboard::copyFollowsVisualOrderAndGaps()
{
    Table t;
    QVERIFY(t.build({kText4, kText4}, {{"A1", "B1"}, {"A2", "B2"}, {"A3", "B3"}, {"A4", "B4"}}));
    t.table->slotChangeExportTypeForClipboardText(ZAVTableView::TextWithSeparator, QStringLiteral(";"));
    t.table->horizontalHeader()->moveSection(1, 0);
    t.table->setSelectionBehavior(QAbstractItemView::SelectItems);
    t.select(0, 0, 0, 1);
    // Rows 1 and 2 lie between the selected rows and are written as lines with empty fields, so
    // the copied block keeps its four rows.
    t.select(3, 0, 3, 1);
    t.table->slotCopySelectionAction();
    QCOMPARE(clipboardText(), QStringLiteral("B1;A1\n;\n;\nB4;A4\n"));
}

void TestZAVTableClipboard::copyLeavesOutSelectionColumns()
{
    Table t;
    // C in the header counts from 1, so C 1 is the table's column 0. That column is selected below
    // but left out of the copy together with its separator.
    QVERIFY(t.build({kText4, kText4}, {{"S", "A"}}, QStringLiteral(R"(<H C="1" selCol="1" T="x"/>)")));
    QCOMPARE(t.table->getSelectionColumns(), QList<int>{0});
    t.select(0, 0, 0, 1);
    t.table->slotCopySelectionWithSeparator();
    QCOMPARE(clipboardText(), QStringLiteral("A\n"));
}

void TestZAVTableClipboard::copyAndPasteFollowShownRows()
{
    Table t;
    QVERIFY(t.build({kText4}, {{"A1"}, {"A2"}, {"A3"}}));
    // Leaves source row 2 as the table's row 0. t.text reads by source row, so the paste at row 0
    // must show up in row 2 and leave A1 alone.
    t.table->getProxyModel()->setFilterColumnMap({{0, QStringLiteral("A3")}});
    QCOMPARE(t.table->model()->rowCount(), 1);
    t.select(0, 0, 0, 0);
    t.table->slotCopySelectionWithSeparator();
    QCOMPARE(clipboardText(), QStringLiteral("A3\n"));
    t.setCurrent(0, 0);
    QString error;
    QVERIFY(t.table->pasteTextWithSeparator(QStringLiteral("zz"), &error));
    QCOMPARE(t.text(2, 0), QStringLiteral("ZZ"));
    QCOMPARE(t.text(0, 0), QStringLiteral("A1"));
    // The model holds three rows, but the shown ones count, and two lines do not fit there.
    QVERIFY(!t.table->pasteTextWithSeparator(QStringLiteral("x\ny"), &error));
    QCOMPARE(error, QStringLiteral("KRT2236"));
}

void TestZAVTableClipboard::copyRefusesUnknownLayout()
{
    Table t;
    QVERIFY(t.build({kText4}, {{"A"}}));
    setClipboard(QStringLiteral("kept"));
    // The copy does not write the layout PlainText: a message appears and the clipboard keeps its
    // text.
    t.table->slotChangeExportTypeForClipboardText(ZAVTableView::PlainText, QString());
    t.select(0, 0, 0, 0);
    t.table->slotCopySelectionAction();
    QCOMPARE(clipboardText(), QStringLiteral("kept"));
    QCOMPARE(mShown, QStringList{QStringLiteral("KRT2053|KRT0635")});
}

void TestZAVTableClipboard::roundTrip_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("expected");
    for (int layout : {int(ZAVTableView::TextWithSeparator), int(ZAVTableView::FormatedPlainText)}) {
        const char *name = layout == ZAVTableView::TextWithSeparator ? "separated" : "fixed";
        // -123.45 uses the field to the full, with the three digits and two decimals that sz 5 and
        // d 2 allow.
        QTest::addRow("%s: decimals", name) << layout << kNumber2 << "-123.45" << -123.45;
        // This integer lies below 2 to the power of 53, so a double holds it exactly and a lost
        // digit shows in the comparison.
        QTest::addRow("%s: 15-digit integer", name)
            << layout << QStringLiteral(R"(type="6" sz="15")") << "987654321012345" << 987654321012345.0;
    }
}

void TestZAVTableClipboard::roundTrip()
{
    QFETCH(int, layout);
    QFETCH(QString, attributes);
    QFETCH(QString, value);
    QFETCH(double, expected);
    Table t;
    QVERIFY(t.build({attributes}, {{value}, {"0"}}));
    const auto type = ZAVTableView::TextClipboardConf(layout);
    t.table->slotChangeExportTypeForClipboardText(type, QString());
    t.table->slotChangeImportTypeForClipboardText(type, QString());
    t.select(0, 0, 0, 0);
    t.table->slotCopySelectionAction();
    t.setCurrent(1, 0);
    t.table->slotPasteFormatedText();
    QVERIFY2(mShown.isEmpty(), qPrintable(mShown.join(QLatin1Char('\n'))));
    QCOMPARE(t.value(1, 0, ZAVDataItem::DataValueRole).toDouble(), expected);
    QCOMPARE(t.text(1, 0), t.text(0, 0));
    QVERIFY(t.marked(1, 0));
}

// ---------------------------------------------------------------------------------------------
// Paste

void TestZAVTableClipboard::pasteSeparated_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("written"); // row 0 and 1 of column 0 and 1 after the paste; empty: refused
    QTest::addColumn<QString>("message");
    const QString p = point();
    // The line break at the end closes the line and does not start another, so row 1 keeps its
    // text.
    QTest::newRow("two fields, empty separator means tab")
        << kText4 << "" << "ab\tcd\n" << QStringList{"AB", "CD", "--", "--"} << "";
    QTest::newRow("TAB names the tab") << kText4 << "TAB" << "ab\tcd" << QStringList{"AB", "CD", "--", "--"} << "";
    QTest::newRow("two lines with CR LF") << kText4 << ";" << "a;b\r\nc;d\r\n" << QStringList{"A", "B", "C", "D"} << "";
    QTest::newRow("text cut to its size") << kText4 << ";" << "abcdef" << QStringList{"ABCD", "--", "--", "--"} << "";
    QTest::newRow("lower case kept where allowed")
        << QStringLiteral(R"(type="10" sz="4" l="1")") << ";" << "abc" << QStringList{"abc", "--", "--", "--"} << "";
    // Halves go towards the larger number, as floor(x + 0.5) does: 2.5 gives 3 and -2.5 gives -2,
    // where rounding away from zero would give -3.
    QTest::newRow("2.5 rounds half up to 3") << kNumber0 << ";" << QString(QStringLiteral("2") + p + QStringLiteral("5"))
                                             << QStringList{"3", "--", "--", "--"} << "";
    QTest::newRow("-2.5 rounds half up to -2") << kNumber0 << ";" << QString(QStringLiteral("-2") + p + QStringLiteral("5"))
                                               << QStringList{"-2", "--", "--", "--"} << "";
    QTest::newRow("six digits into five refused")
        << kNumber0 << ";" << "123456" << QStringList{} << "KRT2234\n\nKRT2053: 123456";
    // The 1 would fit, but one refused field stops the whole paste, so the cell before it keeps
    // its old content.
    QTest::newRow("a letter into a number refused") << kNumber0 << ";" << "1;x" << QStringList{}
                                                    << "KRT2234\n\nKRT2053: x";
    // Accepted, the same characters could mean 1005 under one locale and 1.005 under the other.
    QTest::newRow("group separators refused")
        << kNumber2 << ";" << QString(QStringLiteral("1") + QLocale::system().groupSeparator() + QStringLiteral("005"))
        << QStringList{}
        << QString(QStringLiteral("KRT2234\n\nKRT2053: 1") + QLocale::system().groupSeparator() + QStringLiteral("005"));
    QTest::newRow("a field past the last column refused") << kText4 << ";" << "a;b;c" << QStringList{} << "KRT2236";
    // The table has three rows and the paste starts at row 1, so two rows are left for three
    // lines.
    QTest::newRow("three lines from the second-to-last row refused")
        << kText4 << ";" << "x\ny\nz" << QStringList{} << "KRT2236";
    // Counts as a success without a message, although no cell is written or marked.
    QTest::newRow("empty text pastes nothing") << kText4 << ";" << "" << QStringList{"--", "--", "--", "--"} << "";
}

void TestZAVTableClipboard::pasteSeparated()
{
    QFETCH(QString, attributes);
    QFETCH(QString, separator);
    QFETCH(QString, text);
    QFETCH(QStringList, written);
    QFETCH(QString, message);
    Table t;
    // The start row hangs on the name of the data row. Renaming the one with second-to-last would
    // start its paste at row 0, where three lines fit and nothing is refused.
    const bool lastRows = QByteArray(QTest::currentDataTag()).contains("second-to-last");
    QVERIFY(t.build({attributes, attributes}, {{"--", "--"}, {"--", "--"}, {"--", "--"}}));
    t.table->slotChangeImportTypeForClipboardText(ZAVTableView::TextWithSeparator, separator);
    t.setCurrent(lastRows ? 1 : 0, 0);
    QString error;
    const bool done = t.table->pasteTextWithSeparator(text, &error);
    QCOMPARE(error, message);
    QCOMPARE(done, message.isEmpty());
    const QStringList expected = written.isEmpty() ? QStringList{"--", "--", "--", "--"} : written;
    const bool numeric = attributes.startsWith(QLatin1String("type=\"6\""));
    // i runs through the cells row by row: 2 is row 1, column 0. Written numbers are compared by
    // value because their text depends on locale and format; cells left as -- are compared by
    // text.
    for (int i = 0; i < 4; ++i) {
        if (numeric && expected.at(i) != QLatin1String("--"))
            QCOMPARE(t.value(i / 2, i % 2, ZAVDataItem::DataValueRole).toDouble(), expected.at(i).toDouble());
        else
            QCOMPARE(t.text(i / 2, i % 2), expected.at(i));
        QCOMPARE(t.marked(i / 2, i % 2), expected.at(i) != QLatin1String("--") && done);
    }
}

void TestZAVTableClipboard::pasteFixedWidth_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value"); // NaN: refused
    // Sign, three digits, mark and two decimals make seven characters. The mark may be a dot or a
    // comma under either locale.
    QTest::newRow("+012.50 with two decimals") << kNumber2 << "+012.50" << 12.5;
    QTest::newRow("comma mark read too") << kNumber2 << "-012,50" << -12.5;
    QTest::newRow("blank sign and zeros") << kNumber0 << " 00042" << 42.0;
    QTest::newRow("minus and zeros") << kNumber0 << "-00042" << -42.0;
    // Blanks before the digits are what the fixed-width copy itself writes, so its output can be
    // read back.
    QTest::newRow("blanks before the digits") << kNumber0 << "+   42" << 42.0;
    // Five characters where the field needs six. The next text has the right length of seven, but
    // its mark sits one place too far to the right.
    QTest::newRow("one character short") << kNumber0 << "+0042" << qQNaN();
    QTest::newRow("wrong number of decimals") << kNumber2 << "+0012.5" << qQNaN();
}

void TestZAVTableClipboard::pasteFixedWidth()
{
    QFETCH(QString, attributes);
    QFETCH(QString, text);
    QFETCH(double, value);
    Table t;
    QVERIFY(t.build({attributes}, {{"1"}}));
    t.setCurrent(0, 0);
    QString error;
    const bool done = t.table->pasteFormatedPlainText(text, &error);
    // NaN is unequal even to itself, so an expected refusal is recognised with qIsNaN and not by
    // comparison.
    QCOMPARE(done, !qIsNaN(value));
    if (done) {
        QCOMPARE(t.value(0, 0, ZAVDataItem::DataValueRole).toDouble(), value);
        QVERIFY(t.marked(0, 0));
    } else {
        QCOMPARE(error, QStringLiteral("KRT2234\n\nKRT2053: ") + text);
        QCOMPARE(t.value(0, 0, ZAVDataItem::DataValueRole).toDouble(), 1.0);
        QVERIFY(!t.marked(0, 0));
    }
}

void TestZAVTableClipboard::refusalLeavesTableAndShowsMessage()
{
    Table t;
    // The first column alone would take its texts; the type 8 column beside it makes the whole
    // paste fail, so not even the first cell changes.
    QVERIFY(t.build({kText4, QStringLiteral(R"(type="8" sz="4")")}, {{"a", "b"}, {"c", "d"}}));
    t.setCurrent(0, 0);
    setClipboard(QStringLiteral("x\ty\nz\tw\n"));
    t.table->slotPasteFormatedText();
    QCOMPARE(t.text(0, 0), QStringLiteral("a"));
    QVERIFY(!t.marked(0, 0));
    QCOMPARE(mShown, QStringList{QStringLiteral("KRT2232|KRT2233")});
    QCOMPARE(clipboardText(), QStringLiteral("x\ty\nz\tw\n"));
}

void TestZAVTableClipboard::pasteIntoHiddenColumn()
{
    Table t;
    QVERIFY(t.build({kText4, kText4, kText4}, {{"a", "b", "c"}}));
    // A hidden column still takes its field: y lands unseen in column 1 and z in column 2.
    // Skipping the column would put y into column 2.
    t.table->setColumnHidden(1, true);
    t.setCurrent(0, 0);
    QString error;
    QVERIFY(t.table->pasteTextWithSeparator(QStringLiteral("x\ty\tz"), &error));
    QCOMPARE(t.text(0, 1), QStringLiteral("Y"));
    QCOMPARE(t.text(0, 2), QStringLiteral("Z"));
}

// ---------------------------------------------------------------------------------------------
// Spreadsheet data

void TestZAVTableClipboard::spreadsheet_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("texts");  // rows 0 and 1, columns 0 to 3 (3 numeric: its value)
    QTest::addColumn<QString>("marks");      // "1" marked, "0" not, per cell
    QTest::addColumn<QString>("message");
    // Stands for a cell that keeps its start value; in the numeric column 3 that value is 7.
    const QString u = QStringLiteral("--");
    auto doc = [](int c, int r, const QString &body) { return spreadsheetXml(c, r, body).toUtf8(); };
    // The NUL bytes behind the document are ignored, and the line break inside the second cell
    // becomes a blank.
    QTest::newRow("strings, NUL bytes at the end")
        << doc(2, 1, R"(<Row><Cell><Data ss:Type="String">ab</Data></Cell><Cell><Data ss:Type="String">c&#10;d</Data></Cell></Row>)")
                   + QByteArray(3, '\0')
        << QStringList{"AB", "C D", u, u, u, u, u, u} << "11000000" << "";
    // ss:Index counts from 1, so 3 means column 2. Column 1, passed over in the data, is emptied
    // and not left as it was.
    QTest::newRow("ss:Index gap is an empty marked cell")
        << doc(3, 1, R"(<Row><Cell><Data ss:Type="String">a</Data></Cell><Cell ss:Index="3"><Data ss:Type="String">c</Data></Cell></Row>)")
        << QStringList{"A", "", "C", u, u, u, u, u} << "11100000" << "";
    // MergeAcross 1 adds one column to the cell, so m covers columns 0 and 1 and z follows in
    // column 2.
    QTest::newRow("merged cells cover empty marked cells")
        << doc(3, 1, R"(<Row><Cell ss:MergeAcross="1"><Data ss:Type="String">m</Data></Cell><Cell><Data ss:Type="String">z</Data></Cell></Row>)")
        << QStringList{"M", "", "Z", u, u, u, u, u} << "11100000" << "";
    // The declared extent of 2 by 2 decides what is written: cells and rows within it that the
    // data leave out are emptied and marked.
    QTest::newRow("cells missing at a row's end and missing rows")
        << doc(2, 2, R"(<Row><Cell><Data ss:Type="String">a</Data></Cell></Row>)")
        << QStringList{"A", "", u, u, "", "", u, u} << "11001100" << "";
    QTest::newRow("number with exponent into a number without decimals")
        << doc(4, 1, R"(<Row><Cell ss:Index="4"><Data ss:Type="Number">1.5E+2</Data></Cell></Row>)")
        << QStringList{"", "", "", "150", u, u, u, u} << "11110000" << "";
    // The exponent is resolved before the text is written, so the cell shows 150; a number without
    // one, as in the next row, goes in as it stands.
    QTest::newRow("number with exponent into a text cell")
        << doc(1, 1, R"(<Row><Cell><Data ss:Type="Number">1.5E+2</Data></Cell></Row>)")
        << QStringList{"150", u, u, u, u, u, u, u} << "10000000" << "";
    QTest::newRow("decimal number into a text cell keeps its notation")
        << doc(1, 1, R"(<Row><Cell><Data ss:Type="Number">12.5</Data></Cell></Row>)")
        << QStringList{"12.5", u, u, u, u, u, u, u} << "10000000" << "";
    QTest::newRow("not well-formed") << QByteArray("<Workbook><Table>") << QStringList{} << "" << "KRT2235";
    // Pasted data come from any program: 30,000 nested rows overflowed the DOM parser's stack,
    // entities declared from the last to the first expanded for seconds to minutes.
    QTest::newRow("30,000 nested rows")
        << "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet><Table>"
               + ZavTest::nested("Row", 30000) + "</Table></Worksheet></Workbook>"
        << QStringList{} << "" << "KRT2235";
    // Puts a sheet that uses the last entity into the builder's document. The DOCTYPE name and the
    // root element have to agree, and the sheet's own XML declaration is cut out because XML
    // allows one just at the very start.
    QTest::newRow("entities declared backwards")
        << QByteArray(ZavTest::entitiesDeclaredBackwards(9))
               .replace("<!DOCTYPE r", "<!DOCTYPE Workbook")
               .replace("<r>&l9;</r>", doc(1, 1, R"(<Row><Cell><Data ss:Type="String">&l9;</Data></Cell></Row>)")
                                           .replace("<?xml version=\"1.0\"?>", ""))
        << QStringList{} << "" << "KRT2235";
    QTest::newRow("no table pastes nothing") << QByteArray("<Workbook/>") << QStringList{u, u, u, u, u, u, u, u}
                                             << "00000000" << "";
    // The declared count of three rows is what gets refused; the body holds a single row.
    QTest::newRow("three rows into two") << doc(1, 3, R"(<Row/>)") << QStringList{} << "" << "KRT2236";
    // Column 4 is the date column. Cells left out would be emptied, as above, and the date cell
    // does not accept that; the message ends without naming a value.
    QTest::newRow("missing cell in a date column refused")
        << doc(5, 1, R"(<Row><Cell><Data ss:Type="String">a</Data></Cell></Row>)") << QStringList{} << ""
        << "KRT2234";
}

void TestZAVTableClipboard::spreadsheet()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, texts);
    QFETCH(QString, marks);
    QFETCH(QString, message);
    Table t;
    const QString date = QStringLiteral(R"(type="18" sz="8")");
    const QStringList row{"--", "--", "--", "7", "--"};
    QVERIFY(t.build({kText4, kText4, kText4, kNumber0, date}, {row, row}));
    t.setCurrent(0, 0);
    QString error;
    ZavTest::AtOnceTimer timer;
    const bool done = t.table->importXmlSpreadsheet(data, &error);
    QVERIFY2(timer.within(), qPrintable(timer.said()));
    QCOMPARE(error, message);
    QCOMPARE(done, message.isEmpty());
    const QStringList expected = done ? texts : QStringList{"--", "--", "--", "--", "--", "--", "--", "--"};
    // Four cells per row are compared, so 5 is row 1, column 1; the date column 4 is left out.
    for (int i = 0; i < 8; ++i) {
        const int r = i / 4, column = i % 4;
        if (column == 3) {
            const double value = expected.at(i) == QLatin1String("--") ? 7.0 : expected.at(i).toDouble();
            QCOMPARE(t.value(r, column, ZAVDataItem::DataValueRole).toDouble(), value);
        } else {
            QCOMPARE(t.text(r, column), expected.at(i));
        }
        QCOMPARE(t.marked(r, column), done && marks.at(i) == QLatin1Char('1'));
    }
}

void TestZAVTableClipboard::spreadsheetWinsOverText()
{
    Table t;
    QVERIFY(t.build({kText4}, {{"--"}}));
    t.setCurrent(0, 0);
    // Offers both formats at once. The clipboard takes ownership of the object, so it is not
    // deleted here.
    auto *mime = new QMimeData;
    mime->setText(QStringLiteral("text"));
    mime->setData(kSpreadsheet, spreadsheetXml(1, 1, R"(<Row><Cell><Data ss:Type="String">xls</Data></Cell></Row>)").toUtf8());
    QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    t.table->slotPasteFormatedText();
    QCOMPARE(t.text(0, 0), QStringLiteral("XLS"));
    QVERIFY(mShown.isEmpty());
}

void TestZAVTableClipboard::spreadsheetCentury_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // The field checks the value it receives, the full date-time in ISO form.
    QTest::newRow("29 is 2029 with the bound at 2029") << "01.02.29" << true;
    QTest::newRow("30 is 1930 with the bound at 2029") << "01.02.30" << false;
}

void TestZAVTableClipboard::spreadsheetCentury()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    const int previous = GetDuravo()->getTwoDigitYearMax();
    // With 2029 as the last year, two digits cover 1930 to 2029: 29 becomes 2029-02-01, which
    // stands in Values, and 30 becomes 1930-02-01, which does not.
    QVERIFY(GetDuravo()->setTwoDigitYearMax(2029));
    Table t;
    QVERIFY(t.build({QStringLiteral(R"(type="10" sz="19" Values="2029-02-01T00:00:00#SEP#1999-01-01T00:00:00")")},
                    {{""}}));
    ZAVDataItem *cell = t.cell(0, 0);
    QVERIFY(cell->getValidator());
    // The cell is built as a text field with room for the 19 characters of the full date and time,
    // then turned into a date field; the bitwise or keeps its other flags.
    cell->setCellData(ZAVDataItem::FieldTypesRole, int(cell->getFieldTypes() | ZAVDataFormater::DateField));
    cell->setCellData(ZAVDataItem::DateFormatRole, QStringLiteral("dd.MM.yy"));
    t.setCurrent(0, 0);
    QString error;
    const bool done = t.table->importXmlSpreadsheet(
        spreadsheetXml(1, 1, QStringLiteral(R"(<Row><Cell><Data ss:Type="String">%1</Data></Cell></Row>)").arg(typed))
            .toUtf8(),
        &error);
    // Put back before the comparisons, because a failing QCOMPARE leaves the function at once and
    // later tests would run with 2029.
    GetDuravo()->setTwoDigitYearMax(previous);
    QCOMPARE(done, accepted);
    if (done)
        QCOMPARE(t.text(0, 0), typed);
    else
        QVERIFY2(error.startsWith(QLatin1String("KRT2234\n\nPGM2739: ")), qPrintable(error));
}

void TestZAVTableClipboard::spreadsheetValidatorRefusal()
{
    Table t;
    // The list holds ABC in capitals and abc is accepted, so the text is turned to upper case
    // before it is checked.
    QVERIFY(t.build({QStringLiteral(R"(type="10" sz="3" Values="ABC#SEP#XYZ")"), kNumber2}, {{"XYZ", "1"}}));
    t.setCurrent(0, 0);
    QString error;
    QVERIFY2(t.table->importXmlSpreadsheet(
                 spreadsheetXml(2, 1, R"(<Row><Cell><Data ss:Type="String">abc</Data></Cell>)"
                                   R"(<Cell><Data ss:Type="Number">2.50</Data></Cell></Row>)")
                     .toUtf8(),
                 &error),
             qPrintable(error));
    QCOMPARE(t.text(0, 0), QStringLiteral("ABC"));
    QCOMPARE(t.value(0, 1, ZAVDataItem::DataValueRole).toDouble(), 2.5);
    // QQQ is not in the list, so this import is refused and the ABC from the first one stays.
    QVERIFY(!t.table->importXmlSpreadsheet(
        spreadsheetXml(1, 1, R"(<Row><Cell><Data ss:Type="String">QQQ</Data></Cell></Row>)").toUtf8(), &error));
    QCOMPARE(error, QStringLiteral("KRT2234\n\nPGM2739: PGM2417"));
    QCOMPARE(t.text(0, 0), QStringLiteral("ABC"));
}

int main(int argc, char **argv)
{
    // Runs the test class under both locales: de_DE writes a decimal comma, en_US a decimal point.
    // Expected texts take their mark from point(), so the same data serve both runs.
    return TableTest::runUnderLocales<TestZAVTableClipboard>(argc, argv,
                                                              {QStringLiteral("de_DE"), QStringLiteral("en_US")});
}

#include "tst_zavtableclipboard.moc"
