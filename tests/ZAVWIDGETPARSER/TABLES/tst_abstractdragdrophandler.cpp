// The common part of the table's drag and drop handlers: binding to the table, the shared
// attributes and drag-drop entries, field values as the table shows its rows, and the drag-drop
// class of an item by each class source.

#include "widgettestsupport.h"

#include "abstractdragdrophandler.h"
#include "assignmentstring.h"
#include "zavdataitem.h"
#include "zavproxymodel.h"
#include "zavtableframe.h"
#include "zavtableview.h"

#include <QTest>
#include <QXmlAttributes>

// The object parser hands attributes over in the SAX form the screens were written for.
QT_WARNING_DISABLE_DEPRECATED

using WidgetTest::Screen;

namespace {

// The QObject base gets no parent, so a Handler on the stack does not enter the parent's child
// list. The parent goes to the handler part instead, which finds its table from it.
class Handler : public QObject, public AbstractDragDropHandler
{
public:
    explicit Handler(QObject *parent) : QObject(nullptr), AbstractDragDropHandler(parent) {}
};

// Gives each pair's name as both the qualified and the local name, with an empty namespace, so
// that a lookup by either form finds the value.
QXmlAttributes attributes(const QList<QPair<QString, QString>> &values)
{
    QXmlAttributes result;
    for (const auto &value : values)
        result.append(value.first, QString(), value.first, value.second);
    return result;
}

// Column 1 holds b, c, a from top to bottom, deliberately unsorted, and only its first cell
// carries format F and field A. Column 2 has one item, in row 1, whose sub items M1 and M2 hold m1
// and m2.
const char *const kTable = R"(<SubDisplay><Table Name="T" rows="3" cols="2">)"
                           R"(<I R="1" C="1" fmt="F" fld="A" sz="8" T="b"/>)"
                           R"(<I R="1" C="2" fmt="F" fld="M"><SI sz="8" T="m1" fmt="F" fld="M1"/><SI sz="8" T="m2" fmt="F" fld="M2"/></I>)"
                           R"(<I R="2" C="1" sz="8" T="c"/><I R="3" C="1" sz="8" T="a"/>)"
                           R"(</Table></SubDisplay>)";

// Null when the screen has no root or holds no table view named T.
ZAVTableView *tableOf(const Screen &screen)
{
    return screen.root ? screen.root->findChild<ZAVTableView *>(QStringLiteral("T")) : nullptr;
}

} // namespace

class TestAbstractDragDropHandler : public QObject
{
    Q_OBJECT

private slots:
    void bindsToTableOrFrame();
    void entries();
    void commonAttributes_data();
    void commonAttributes();
    void fieldValueAsShown();
    void fieldValueOfSubItem();
    void dragDropClass_data();
    void dragDropClass();
};

void TestAbstractDragDropHandler::bindsToTableOrFrame()
{
    Screen screen;
    QVERIFY(screen.parse(QString::fromLatin1(kTable)));
    ZAVTableView *table = tableOf(screen);
    QVERIFY(table);
    Handler onTable(table);
    QCOMPARE(onTable.getTableView(), table);
    QCOMPARE(onTable.getDataModel(), table->getDataModel());
    QCOMPARE(onTable.getDataItemCache(), table->getDataItemCache());
    // A handler created under the table's parent widget must end up with the same view as one
    // created on the view itself.
    Handler onFrame(table->parentWidget());
    QCOMPARE(onFrame.getTableView(), table);
    QObject elsewhere;
    // A plain QObject leads to no table. The handler must then answer with a null view and invalid
    // values instead of failing, while the element names it accepts do not depend on a table.
    Handler unbound(&elsewhere);
    QVERIFY(!unbound.getTableView());
    QVERIFY(!unbound.fieldValue(0, AssignmentString(QStringLiteral("F"), QStringLiteral("A")), Qt::DisplayRole).isValid());
    QVERIFY(unbound.getObjectNodeNames() == QSet<QString>{QStringLiteral("DDE")});
}

void TestAbstractDragDropHandler::entries()
{
    QObject parent;
    Handler handler(&parent);
    // An entry needs both a format and a field: n1 lacks the field and n2 lacks the format, so
    // neither reaches the map. The name k comes twice, and the later call replaces F/A by G/B. The
    // session id likewise follows the latest call, hence S2.
    handler.applyXMLAttributes(QStringLiteral("DDE"), attributes({{"fmt", "F"}, {"name", "n1"}}), nullptr, "S1");
    handler.applyXMLAttributes(QStringLiteral("DDE"), attributes({{"fld", "X"}, {"name", "n2"}}), nullptr, "S1");
    handler.applyXMLAttributes(QStringLiteral("DDE"), attributes({{"fmt", "F"}, {"fld", "A"}, {"name", "k"}}), nullptr,
                               "S1");
    handler.applyXMLAttributes(QStringLiteral("DDE"), attributes({{"fmt", "G"}, {"fld", "B"}, {"name", "k"}}), nullptr,
                               "S2");
    const QMap<QString, AssignmentString> map = handler.getFieldMap();
    QCOMPARE(map.keys(), QStringList{QStringLiteral("k")});
    QCOMPARE(map.value(QStringLiteral("k")).getFormat(), QStringLiteral("G"));
    QCOMPARE(map.value(QStringLiteral("k")).getField(), QStringLiteral("B"));
    QCOMPARE(handler.getHandlerSessionId(), QStringLiteral("S2"));
    QStringList errors;
    // With nothing to send, the call succeeds even on a null node and reports no errors.
    QVERIFY(handler.appendObjectData(QDomNode(), false, errors, nullptr, QString(), nullptr));
    QVERIFY(errors.isEmpty());
}

void TestAbstractDragDropHandler::commonAttributes_data()
{
    QTest::addColumn<QString>("source");
    // The source is compared as a number: 0 for an entry, 1 for the column, 2 for the fixed class
    // and -1 for text that is not recognised.
    QTest::addColumn<int>("expected");
    QTest::newRow("dde") << "dde" << 0;
    QTest::newRow("col") << "col" << 1;
    QTest::newRow("val") << "val" << 2;
    QTest::newRow("upper case not recognised") << "COL" << -1;
    QTest::newRow("unknown") << "row" << -1;
}

void TestAbstractDragDropHandler::commonAttributes()
{
    QFETCH(QString, source);
    QFETCH(int, expected);
    QObject parent;
    Handler handler(&parent);
    handler.applyXMLAttributes(QStringLiteral("TableDragHandler"),
                               attributes({{"ddclasssrc", source}, {"ddclass", "K1"}, {"type", "application/x-t"}}),
                               nullptr, "S");
    QCOMPARE(handler.getClassSource(), expected);
    QCOMPARE(handler.getFixedClass(), QStringLiteral("K1"));
    QCOMPARE(handler.getMimeType(), QStringLiteral("application/x-t"));
    // This is the entry name under which the class is looked up; dragDropClass() below supplies
    // its DDE entry under the same name.
    QCOMPARE(handler.getClassKey(), QStringLiteral("ddclass"));
}

void TestAbstractDragDropHandler::fieldValueAsShown()
{
    Screen screen;
    QVERIFY(screen.parse(QString::fromLatin1(kTable)));
    ZAVTableView *table = tableOf(screen);
    Handler handler(table);
    const AssignmentString a(QStringLiteral("F"), QStringLiteral("A"));
    QCOMPARE(handler.fieldValue(0, a, Qt::DisplayRole).toString(), QStringLiteral("b"));
    // Row 0 is the first row the view shows, not the first row of the model.
    table->getProxyModel()->setFilterColumnMap({{0, QStringLiteral("c")}});
    // The filter leaves the single row with c, which is row 1 of the model. Asking for row 0 must
    // therefore give c and not b, and row 1, valid before the filter, now gives nothing.
    QCOMPARE(table->model()->rowCount(), 1);
    QCOMPARE(handler.fieldValue(0, a, Qt::DisplayRole).toString(), QStringLiteral("c"));
    QVERIFY(!handler.fieldValue(1, a, Qt::DisplayRole).isValid());
    // Format and field must both match: an unknown field finds nothing, and neither does the known
    // field A with an empty format.
    QVERIFY(!handler.fieldValue(0, AssignmentString(QStringLiteral("F"), QStringLiteral("Z")), Qt::DisplayRole).isValid());
    QVERIFY(!handler.fieldValue(0, AssignmentString(QString(), QStringLiteral("A")), Qt::DisplayRole).isValid());
}

void TestAbstractDragDropHandler::fieldValueOfSubItem()
{
    Screen screen;
    QVERIFY(screen.parse(QString::fromLatin1(kTable)));
    Handler handler(tableOf(screen));
    // Field M2 belongs to the second sub item of the cell in column 2, so the search has to go
    // below the cell's own item. Blanks around the text do not matter here.
    QCOMPARE(handler.fieldValue(0, AssignmentString(QStringLiteral("F"), QStringLiteral("M2")), Qt::DisplayRole)
                 .toString()
                 .trimmed(),
             QStringLiteral("m2"));
}

void TestAbstractDragDropHandler::dragDropClass_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("withEntry");
    QTest::addColumn<QString>("expected");
    // Tells a null string from an empty one. QCOMPARE treats the two as equal, so the expected
    // text alone could not show that no class was found.
    QTest::addColumn<bool>("null");
    QTest::newRow("entry: the mapped field's text") << "dde" << true << "b" << false;
    QTest::newRow("entry missing: no class") << "dde" << false << "" << true;
    QTest::newRow("column: the field name of the item") << "col" << false << "A" << false;
    QTest::newRow("fixed: the attribute") << "val" << false << "K1" << false;
    QTest::newRow("no source: no class") << "" << false << "" << true;
}

void TestAbstractDragDropHandler::dragDropClass()
{
    QFETCH(QString, source);
    QFETCH(bool, withEntry);
    QFETCH(QString, expected);
    QFETCH(bool, null);
    Screen screen;
    QVERIFY(screen.parse(QString::fromLatin1(kTable)));
    Handler handler(tableOf(screen));
    // The fixed class K1 is present in each data row. The rows for a missing entry and for no
    // source thereby show that it is not used as a fallback; it counts for the source "val" alone.
    QList<QPair<QString, QString>> values{{"ddclass", "K1"}};
    if (!source.isEmpty())
        values.append({"ddclasssrc", source});
    handler.applyXMLAttributes(QStringLiteral("TableDragHandler"), attributes(values), nullptr, "S");
    if (withEntry)
        handler.applyXMLAttributes(QStringLiteral("DDE"), attributes({{"fmt", "F"}, {"fld", "A"}, {"name", "ddclass"}}),
                                   nullptr, "S");
    // Cell 0, 0 shows b and belongs to field A, so a class taken from the entry and one taken from
    // the column give different results.
    const QString found = handler.dragDropClass(ZAVDataItemCache::CellItem, 0, 0, -1);
    QCOMPARE(found, expected);
    QCOMPARE(found.isNull(), null);
}

QTEST_MAIN(TestAbstractDragDropHandler)

#include "tst_abstractdragdrophandler.moc"
