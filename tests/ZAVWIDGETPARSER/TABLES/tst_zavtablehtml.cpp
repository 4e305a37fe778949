// The table's mark-up when a display is printed: visible rows and columns in the order shown,
// record cells split into parts, colours, alignment and the footer in bold. Attributes are
// compared in name order (the DOM keeps no order of its own).

#include "tablefixture_testsupport.h"

#include <QBrush>
#include <QDomDocument>
#include <QFont>
#include <QTest>
#include "testsupport.h"

using TableTest::Table;

namespace {

// An element as text: tag(attributes in name order)[children]{text}; the font face is checked
// apart, as it names the system's font.
QString canonical(const QDomElement &element)
{
    // For a cell with part x this gives td(align=left bgcolor=white id=left
    // valign=top)[font(color=#000000){x}]. A null element gives an empty string, so a failed print
    // shows up as a mismatch against the expected text and not as a crash.
    QString text = element.tagName();
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        if (map.item(i).nodeName() != QLatin1String("face"))
            attributes << map.item(i).nodeName() + QLatin1Char('=') + map.item(i).nodeValue();
    }
    // Sorting the finished name=value strings makes the result independent of the order in which
    // the map hands out attributes.
    attributes.sort();
    if (!attributes.isEmpty())
        text += QLatin1Char('(') + attributes.join(QLatin1Char(' ')) + QLatin1Char(')');
    QStringList children;
    QString own;
    // Child elements and text are gathered apart: elements go through this function again and keep
    // their document order, and the element's own text is joined after them. Other node kinds,
    // such as comments, are passed over.
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            children << canonical(child.toElement());
        else if (child.isText())
            own += child.nodeValue();
    }
    if (!children.isEmpty())
        text += QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
    if (!own.isEmpty())
        text += QLatin1Char('{') + own + QLatin1Char('}');
    return text;
}

// Lets the table write itself into a new body element and returns the table element found there,
// or a null element when the table reports that it printed nothing. The nodes belong to the
// caller's document, so each call here gets a fresh one that outlives the returned element.
QDomElement printed(ZAVTableView *table, QDomDocument &document)
{
    QDomElement body = document.createElement(QStringLiteral("body"));
    document.appendChild(body);
    if (!table->appendHtmlPrintData(body))
        return QDomElement();
    return body.firstChildElement(QStringLiteral("table"));
}

// Shows the window that holds the table and waits until it is exposed, so that the tests change
// and print a table on screen. QVERIFY leaves only this function on failure; the calling test runs
// on.
void showTable(const Table &t)
{
    QWidget *root = t.screen.rootWidget();
    root->resize(500, 300);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root, ZavTest::hangBoundMs()));
}

} // namespace

// Each slot is run by Qt Test as a case of its own and builds its own Table, so the moved, hidden
// and coloured sections of one case don't reach the other.
class TestZAVTableHtml : public QObject
{
    Q_OBJECT

private slots:
    void tableAsShown();
    void emptyTableAndHiddenFooter();
};

void TestZAVTableHtml::tableAsShown()
{
    // The record column has three parts in row 1, two in row 2, one in row 3 and no item at all in
    // row 4, which gives the printed spans and part ids something to differ on.
    Table t;
    QVERIFY(t.screen.parse(QStringLiteral(
        R"(<SubDisplay><Table Name="T" rows="4" cols="3" footer="1">)"
        R"(<H C="1" sz="3" T="Art"/><H C="2" sz="3" T="Rec"/><H C="3" sz="3" T="Loc"/>)"
        R"(<F C="1" sz="3" T="Sum"/><F C="2" sz="3" T=""/><F C="3" sz="3" T="f3"/>)"
        R"(<I R="1" C="1" fmt="F" fld="A" sz="2" T="a1"/>)"
        R"(<I R="1" C="2" fmt="F" fld="M"><SI sz="1" T="x" fmt="F" fld="M1"/><SI sz="1" T="y" fmt="F" fld="M2"/>)"
        R"(<SI sz="1" T="z" fmt="F" fld="M3"/></I><I R="1" C="3" fmt="F" fld="L" sz="2" T="l1"/>)"
        R"(<I R="2" C="1" fmt="F" fld="A" sz="2" T="a2"/>)"
        R"(<I R="2" C="2" fmt="F" fld="M"><SI sz="1" T="u" fmt="F" fld="M1"/><SI sz="1" T="v" fmt="F" fld="M2"/></I>)"
        R"(<I R="2" C="3" fmt="F" fld="L" sz="2" T="l2"/>)"
        R"(<I R="3" C="1" fmt="F" fld="A" sz="2" T="a3"/>)"
        R"(<I R="3" C="2" fmt="F" fld="M"><SI sz="1" T="w" fmt="F" fld="M1"/></I>)"
        R"(<I R="3" C="3" fmt="F" fld="L" sz="2" T="l3"/>)"
        R"(<I R="4" C="1" fmt="F" fld="A" sz="2" T=""/><I R="4" C="3" fmt="F" fld="L" sz="2" T="l4"/>)"
        R"(</Table></SubDisplay>)")));
    t.table = t.screen.root->findChild<ZAVTableView *>(QStringLiteral("T"));
    QVERIFY(t.table);
    showTable(t);
    ZAVTableView *table = t.table;
    // The user moved the record column in front, hid the third row and shows colours.
    table->horizontalHeader()->moveSection(1, 0);
    table->setRowHidden(2, true);
    // Cells and sections are addressed by logical index from zero, so the move leaves a1 at column
    // 0 and Loc at column 2, and the hidden index 2 is the row with R="3".
    ZAVDataItem *a1 = t.cell(0, 0);
    a1->setData(a1->getColumn(), Qt::BackgroundRole, QBrush(Qt::red));
    a1->setData(a1->getColumn(), Qt::ForegroundRole, QBrush(QColor(0, 0, 255)));
    a1->setData(a1->getColumn(), Qt::TextAlignmentRole, int(Qt::AlignRight | Qt::AlignVCenter));
    a1->setData(a1->getColumn(), Qt::FontRole, QFont(QStringLiteral("Liberation   Sans")));
    // Hiding the value does not remove the cell: l2 must come out as a single blank in its place,
    // with the default colours.
    ZAVDataItem *l2 = t.cell(1, 2);
    l2->setData(l2->getColumn(), ZAVDataItem::HiddenRole, true);

    QDomDocument document;
    const QDomElement html = printed(table, document);
    QVERIFY(!html.isNull());
    // Rec comes first after the move and spans 3, the number of parts in row 1; the plain columns
    // carry no colspan.
    const QString header = QStringLiteral(
        "thead[tr[th(align=left bgcolor=#E6E6E6 colspan=3 valign=top)[font(color=#000000){Rec}],"
        "th(align=left bgcolor=#E6E6E6 valign=top)[font(color=#000000){Art}],"
        "th(align=left bgcolor=#E6E6E6 valign=top)[font(color=#000000){Loc}]]]");
    // Three parts get the ids left, middle and right, two only left and right, and plain cells
    // none. Row 3 is absent, while the empty text and the missing record of row 4 each print as a
    // blank. Cells without roles of their own fall back to white, black and top left.
    const QString rows = QStringLiteral(
        "tr[td(align=left bgcolor=white id=left valign=top)[font(color=#000000){x}],"
        "td(align=left bgcolor=white id=middle valign=top)[font(color=#000000){y}],"
        "td(align=left bgcolor=white id=right valign=top)[font(color=#000000){z}],"
        "td(align=right bgcolor=#ff0000 valign=middle)[font(color=#0000ff){a1}],"
        "td(align=left bgcolor=white valign=top)[font(color=#000000){l1}]],"
        "tr[td(align=left bgcolor=white id=left valign=top)[font(color=#000000){u}],"
        "td(align=left bgcolor=white id=right valign=top)[font(color=#000000){v}],"
        "td(align=left bgcolor=white valign=top)[font(color=#000000){a2}],"
        "td(align=left bgcolor=white valign=top)[font(color=#000000){ }]],"
        "tr[td(align=left bgcolor=white valign=top)[font(color=#000000){ }],"
        "td(align=left bgcolor=white valign=top)[font(color=#000000){ }],"
        "td(align=left bgcolor=white valign=top)[font(color=#000000){l4}]]");
    // The footer follows the same column order and span as the header, and its empty Rec text
    // prints as a blank inside the bold tag.
    const QString footer = QStringLiteral(
        "tfoot[tr[td(align=left bgcolor=#E6E6E6 colspan=3 valign=top)[font(color=#000000)[b{ }]],"
        "td(align=left bgcolor=#E6E6E6 valign=top)[font(color=#000000)[b{Sum}]],"
        "td(align=left bgcolor=#E6E6E6 valign=top)[font(color=#000000)[b{f3}]]]]");
    QCOMPARE(canonical(html), QStringLiteral("table(border=1 cellpadding=2 cellspacing=0)[") + header + QLatin1Char(',')
                                  + rows + QLatin1Char(',') + footer + QLatin1Char(']'));
    // The font's face, its blanks simplified, with the fallback.
    const QDomElement font = html.elementsByTagName(QStringLiteral("tr")).at(1).childNodes().at(3).firstChildElement();
    // Row 0 is the header's, so row 1 is the first body row, and its child 3 is a1, after the
    // parts x, y and z.
    QCOMPARE(font.attribute(QStringLiteral("face")), QStringLiteral("Liberation Sans,Verdana"));

    // A hidden column is missing from the header, every row and the footer.
    table->setColumnHidden(2, true);
    QDomDocument without;
    const QString text = canonical(printed(table, without));
    QVERIFY(!text.contains(QStringLiteral("{Loc}")) && !text.contains(QStringLiteral("{l1}"))
            && !text.contains(QStringLiteral("{f3}")) && !text.contains(QStringLiteral("{l4}")));
    // Record cells make 3 + 2 + 1 = 6, the Art column adds 3 and the footer 2; header cells are th
    // and don't count. The count also rules out an empty print, which would satisfy the check
    // above.
    QCOMPARE(text.count(QStringLiteral("td(")), 6 + 3 + 2);
}

void TestZAVTableHtml::emptyTableAndHiddenFooter()
{
    // The footer defines only its first column, so the second one must still print, as a blank
    // cell.
    Table t;
    QVERIFY(t.screen.parse(QStringLiteral(
        R"(<SubDisplay><Table Name="T" rows="0" cols="2" footer="1"><H C="1" sz="3" T="Art"/><H C="2" sz="3" T="Rec"/>)"
        R"(<F C="1" sz="3" T="Sum"/></Table></SubDisplay>)")));
    t.table = t.screen.root->findChild<ZAVTableView *>(QStringLiteral("T"));
    QVERIFY(t.table);
    showTable(t);
    // Without rows the header and footer stand alone and span nothing.
    QDomDocument document;
    QCOMPARE(canonical(printed(t.table, document)),
             QStringLiteral("table(border=1 cellpadding=2 cellspacing=0)[thead[tr["
                            "th(align=left bgcolor=#E6E6E6 valign=top)[font(color=#000000){Art}],"
                            "th(align=left bgcolor=#E6E6E6 valign=top)[font(color=#000000){Rec}]]],"
                            "tfoot[tr[td(align=left bgcolor=#E6E6E6 valign=top)[font(color=#000000)[b{Sum}]],"
                            "td(align=left bgcolor=#E6E6E6 valign=top)[font(color=#000000)[b{ }]]]]]"));
    QHeaderView *footer = t.table->getFooterView();
    QVERIFY(footer);
    // Hiding the footer view must drop the whole tfoot element, not leave an empty one, while the
    // header stays as it was.
    footer->hide();
    QDomDocument again;
    QCOMPARE(canonical(printed(t.table, again)),
             QStringLiteral("table(border=1 cellpadding=2 cellspacing=0)[thead[tr["
                            "th(align=left bgcolor=#E6E6E6 valign=top)[font(color=#000000){Art}],"
                            "th(align=left bgcolor=#E6E6E6 valign=top)[font(color=#000000){Rec}]]]]"));
}

// Supplies main with the application object that the widgets need; the moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestZAVTableHtml)

#include "tst_zavtablehtml.moc"
