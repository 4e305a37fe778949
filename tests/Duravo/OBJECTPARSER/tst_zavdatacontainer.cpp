/*
 * Feeds small XML snippets to ZAVDataContainer and ZAVParameter and checks the result from three
 * sides: the roles of the cells, the request XML written below an empty "DataIn" element, and the
 * signals of the item model. feed() plays the parser and serialize() collects the output with its
 * errors. The XML attributes R and C count from 1, the model calls from 0. The cell limit is a
 * static default common to the containers, so the test that changes it puts it back. The
 * environment's locale is set before the application object exists, since display texts depend on
 * it.
 */
#include "objectsettings.h"
#include "zavconfig.h"
#include "zavdatacontainer.h"
#include "zavparameter.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QXmlAttributes>
#include <QtTest>

#include <limits>

namespace {

using Item = ZAVGenericTableItem;

// QXmlAttributes is deprecated in later Qt 5 releases; the warning is silenced around this one
// function only.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
QXmlAttributes saxAttributes(const QDomElement &element)
{
    QXmlAttributes list;
    const QDomNamedNodeMap map = element.attributes();
    // The list takes the order of the node map, for which Qt makes no promise. What a cell ends up
    // with must not depend on it.
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        list.append(attribute.name(), QString(), attribute.name(), attribute.value());
    }
    return list;
}
QT_WARNING_POP

// Hands a container element and its children to the object as the object parser does: the own
// element under its qualified name, then each consumed child.
void feed(ZAVDataContainer &container, const QString &xml, ObjectSettings *settings = nullptr)
{
    QDomDocument document;
    // A failed check returns from feed alone: the failure is recorded, and the calling test goes
    // on with a container that has received nothing.
    QVERIFY2(document.setContent(xml), qPrintable(xml));
    const QDomElement own = document.documentElement();
    container.setNodeName(own.tagName());
    // The own element has to come first because it carries cols and rows. An "I" that meets a
    // container without a size is dropped, as ignoredItems shows.
    container.applyXMLAttributes(own.tagName(), saxAttributes(own), settings, QString());
    for (QDomElement child = own.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        container.applyXMLAttributes(child.tagName(), saxAttributes(child), settings, QString());
    container.finishElement(own.tagName(), settings, QString());
}

QString compact(const QDomNode &node)
{
    QString text;
    QTextStream stream(&text);
    // An indent of -1 makes Qt write no white space between the elements, so the expected texts
    // can be compared as one line.
    node.save(stream, -1);
    return text;
}

// The request data that the container writes below an empty "DataIn" element.
QString serialize(ZAVCommonObject &object, bool *ok = nullptr, QStringList *errorsOut = nullptr)
{
    // The text is returned even when writing fails, so a test can look at what was written before
    // the error. Result and error list go out through pointers that may stay null.
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("DataIn"));
    document.appendChild(root);
    QStringList errors;
    const bool result = object.appendObjectData(root, false, errors, nullptr, QString(), nullptr);
    if (ok)
        *ok = result;
    if (errorsOut)
        *errorsOut = errors;
    return compact(root);
}

// %1 is the serialize level, %2 the modified mark of the second article and %3 the edit code of
// the second quantity. arg() fills the lowest number left, so callers have to pass them in this
// order. The other three cells carry no MDT and count as unmodified.
const QString twoRows = QStringLiteral(
    "<DataContainer Name='LIST' cols='2' rows='2' fmt='PRT01' serializeLevel='%1'>"
    "<I R='1' C='1' fld='ART' T='A-1' sz='10' ft='8'/>"
    "<I R='1' C='2' fld='QTY' T='5' sz='5' ft='4' d='2' ec='J'/>"
    "<I R='2' C='1' fld='ART' T='B-2' sz='10' ft='8' MDT='%2'/>"
    "<I R='2' C='2' fld='QTY' T='-7' sz='5' ft='4' d='2' ec='%3'/>"
    "</DataContainer>");

} // namespace

// Started by main and not by QTEST_MAIN, because the locale has to be set before the application
// is built.
class TestZAVDataContainer : public QObject
{
    Q_OBJECT

private slots:
    void cellsFromElements();
    void serializeLevels_data();
    void serializeLevels();
    void serializeLevelAccepted_data();
    void serializeLevelAccepted();
    void oneRowAndForcedRecord();
    void hostValuesInHostForm();
    void cellWithoutFormat();
    void cellsOfOneFormat();
    void builtInCode();
    void editSlots();
    void hostSizeIsBounded();
    void appliedAgainReplacesCells();
    void cellsEmptyBeforeTheirItemsGo();
    void ignoredItems();
    void hostNumbersOutOfRange_data();
    void hostNumbersOutOfRange();
    void triggerConditions_data();
    void triggerConditions();
    void parameterWritesEverything();
    void parameterMappedFormat();
    void cellAsWritingItsRolesInTurn_data();
    void cellAsWritingItsRolesInTurn();
};

void TestZAVDataContainer::cellsFromElements()
{
    ZAVDataContainer container;
    feed(container, twoRows.arg(20).arg(1).arg(QStringLiteral("J")));
    QCOMPARE(container.objectName(), QStringLiteral("LIST"));
    QCOMPARE(container.getFormat(), QStringLiteral("PRT01"));
    QCOMPARE(container.getRows(), 2);
    QCOMPARE(container.getColumns(), 2);
    // The only child element the container asks for; ignoredItems relies on this when it sends
    // others.
    QCOMPARE(container.getObjectNodeNames(), QSet<QString>{QStringLiteral("I")});

    // Model index 1/1 is the host's R=2, C=2: these roles keep the numbers as they were sent, one
    // above the index.
    QCOMPARE(container.data(1, 1, Item::RowRole).toInt(), 2);
    QCOMPARE(container.data(1, 1, Item::ColumnRole).toInt(), 2);
    QCOMPARE(container.data(1, 1, Item::FieldNameRole).toString(), QStringLiteral("QTY"));
    // The raw text stays as it arrived; the two decimals from d='2' are added for display only.
    QCOMPARE(container.data(1, 1, Item::RawTextRole).toString(), QStringLiteral("-7"));
    QCOMPARE(container.data(1, 1, Qt::DisplayRole).toString(), QStringLiteral("-7.00"));
    const ZAVDataFormater format = container.data(1, 1, Item::FormatRole).value<ZAVDataFormater>();
    QCOMPARE(format.getEditCode(), QStringLiteral("J"));
    QCOMPARE(format.getDecimalDigitNumber(), 2);
    // MDT false leaves the cell unmodified although every setting marked it.
    QCOMPARE(container.data(0, 0, Item::ModifiedRole).toBool(), false);
    QCOMPARE(container.data(1, 0, Item::ModifiedRole).toBool(), true);
    // The row counts from 0 here, so 1 means the host's second row.
    QCOMPARE(container.getTextValueByFieldName(QStringLiteral("ART"), 1).toString(), QStringLiteral("B-2"));
}

// Rows: 1 (nothing modified), 2 (article modified or not). Level 10 sends the modified cells,
// 20 every cell of a modified row, 30 everything.
void TestZAVDataContainer::serializeLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("secondRowModified");
    QTest::addColumn<QString>("expected");

    // QTY of the second row has no mark and stays out. The R attribute still names row 2, so the
    // receiver can place the record although row 1 is missing.
    QTest::newRow("level 10 sends the modified cell only")
        << 10 << 1 << "<DataIn><PRT01><Record R=\"2\"><ART>B-2</ART></Record></PRT01></DataIn>";
    QTest::newRow("level 20 sends the whole modified row")
        << 20 << 1 << "<DataIn><PRT01><Record R=\"2\"><ART>B-2</ART><QTY>-7.00</QTY></Record></PRT01></DataIn>";
    QTest::newRow("level 30 sends every row")
        << 30 << 1
        << "<DataIn><PRT01><Record R=\"1\"><ART>A-1</ART><QTY>5.00</QTY></Record>"
           "<Record R=\"2\"><ART>B-2</ART><QTY>-7.00</QTY></Record></PRT01></DataIn>";
    // When no row qualifies, the format element is left out too and "DataIn" stays empty.
    QTest::newRow("level 10 without modified cell sends nothing") << 10 << 0 << "<DataIn/>";
    QTest::newRow("level 20 without modified cell sends nothing") << 20 << 0 << "<DataIn/>";
    QTest::newRow("level 30 ignores the modified marks")
        << 30 << 0
        << "<DataIn><PRT01><Record R=\"1\"><ART>A-1</ART><QTY>5.00</QTY></Record>"
           "<Record R=\"2\"><ART>B-2</ART><QTY>-7.00</QTY></Record></PRT01></DataIn>";
}

void TestZAVDataContainer::serializeLevels()
{
    QFETCH(int, level);
    QFETCH(int, secondRowModified);
    QFETCH(QString, expected);

    ZAVDataContainer container;
    feed(container, twoRows.arg(level).arg(secondRowModified).arg(QStringLiteral("J")));
    QCOMPARE(container.getSerializeLevel(), level);
    bool ok = false;
    QCOMPARE(serialize(container, &ok), expected);
    // Having nothing to send counts as success: ok is true also for the rows that expect an empty
    // "DataIn".
    QVERIFY(ok);
}

void TestZAVDataContainer::serializeLevelAccepted_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<int>("level");
    QTest::newRow("10 is taken") << "10" << 10;
    QTest::newRow("30 is taken") << "30" << 30;
    // A value that is not accepted leaves the level at 20. oneRowAndForcedRecord shows the same
    // level at work without any attribute: the modified A takes the unmodified B along.
    QTest::newRow("15 is ignored") << "15" << 20;
    QTest::newRow("no number is ignored") << "all" << 20;
}

void TestZAVDataContainer::serializeLevelAccepted()
{
    QFETCH(QString, attribute);
    QFETCH(int, level);
    ZAVDataContainer container;
    feed(container, QStringLiteral("<DataContainer cols='1' rows='1' serializeLevel='%1'/>").arg(attribute));
    QCOMPARE(container.getSerializeLevel(), level);
}

void TestZAVDataContainer::oneRowAndForcedRecord()
{
    const QString xml = QStringLiteral("<DataContainer cols='2' rows='1' fmt='HDR'>"
                                       "<I R='1' C='1' fld='A' T='x' MDT='1'/><I R='1' C='2' fld='B' T='y'/>"
                                       "</DataContainer>");
    ZAVDataContainer container;
    feed(container, xml);
    // A single row goes straight below the format element. What decides is the number of rows in
    // the container, not the number sent: level 10 in serializeLevels sends one row of two and
    // still wraps it in a Record.
    QCOMPARE(serialize(container), QStringLiteral("<DataIn><HDR><A>x</A><B>y</B></HDR></DataIn>"));
    // The same data and marks as before; only the wrapping changes.
    container.forceRecordElement(true);
    QCOMPARE(serialize(container),
             QStringLiteral("<DataIn><HDR><Record R=\"1\"><A>x</A><B>y</B></Record></HDR></DataIn>"));
}

// The raw text goes back unformatted with the C locale, so the comma is a group separator.
void TestZAVDataContainer::hostValuesInHostForm()
{
    const QString xml = QStringLiteral(
        "<DataContainer cols='5' rows='1' fmt='F' serializeLevel='30'>"
        "<I R='1' C='1' fld='N1' T='12.50' ft='4' d='2' ec='J'/>"
        "<I R='1' C='2' fld='N2' T='1,234.5' ft='4' d='2' ec='J'/>"
        "<I R='1' C='3' fld='N3' T='' ft='4' d='2' ec='J'/>"
        "<I R='1' C='4' fld='N4' T='-3' ft='4' d='0' ec='3'/>"
        "<I R='1' C='5' fld='TX' T='AB  ' ft='8'/>"
        "</DataContainer>");
    ZAVDataContainer container;
    feed(container, xml);
    // N1 comes back as it was. N2 loses its comma and gains a second decimal, 1,234.5 to 1234.50.
    // The empty N3 is written as a number, 0.00. N4 has no decimals, and its edit code 3 shows no
    // sign, so -3 becomes 3. The text keeps its trailing blanks.
    QCOMPARE(serialize(container),
             QStringLiteral("<DataIn><F><N1>12.50</N1><N2>1234.50</N2><N3>0.00</N3><N4>3</N4><TX>AB  </TX></F>"
                            "</DataIn>"));
}

void TestZAVDataContainer::cellWithoutFormat()
{
    // One row and two columns, of which only the first gets a cell. The second has neither text
    // nor format.
    ZAVDataContainer container(1, 2, nullptr);
    container.setFormat(QStringLiteral("F"));
    // Level 30 makes the writer visit the second column too; it has no modified mark that would
    // bring it in otherwise.
    container.setSerializeLevel(30);
    container.setColumnData(0, 0, QStringLiteral("A"), QStringLiteral("1"), 1, true, ZAVDataFormater::TextField);
    bool ok = true;
    QStringList errors;
    // What was written before the cell stays in the document.
    QCOMPARE(serialize(container, &ok, &errors), QStringLiteral("<DataIn><F><A>1</A></F></DataIn>"));
    // The gap is reported twice, by the result and by a text in the error list, while the field A
    // already written is kept.
    QVERIFY(!ok);
    QCOMPARE(errors, QStringList{QStringLiteral("<br>No data formater found.")});
}

// Cells that repeat a format read it as if each had its own: sizes and types by their own
// attributes, numbers formatted by their own value, an edit of one cell leaving the others.
void TestZAVDataContainer::cellsOfOneFormat()
{
    // A and B have the same attributes in a different order and C differs in sz alone. N and M are
    // alike, and L has one decimal instead of two.
    const QString xml = QStringLiteral(
        "<DataContainer cols='3' rows='2' fmt='F' serializeLevel='30'>"
        "<I R='1' C='1' fld='A' T='x1' sz='5' ft='8'/>"
        "<I R='1' C='2' fld='B' T='x2' ft='8' sz='5'/>"
        "<I R='1' C='3' fld='C' T='x3' sz='10' ft='8'/>"
        "<I R='2' C='1' fld='N' T='5' sz='5' ft='4' d='2' ec='J'/>"
        "<I R='2' C='2' fld='M' T='7' sz='5' ft='4' d='2' ec='J'/>"
        "<I R='2' C='3' fld='L' T='9' sz='5' ft='4' d='1' ec='J'/>"
        "</DataContainer>");
    ZAVDataContainer container;
    feed(container, xml);
    // Hands out a copy taken from the variant, so reading a format cannot change the cell.
    auto format = [&](int row, int column) {
        return container.data(row, column, Item::FormatRole).value<ZAVDataFormater>();
    };
    QCOMPARE(format(0, 0).getOriginalSize(), 5);
    QCOMPARE(format(0, 1).getOriginalSize(), 5);
    QCOMPARE(format(0, 2).getOriginalSize(), 10);
    // The number in ft is taken over as the flag value.
    QCOMPARE(format(1, 0).getFieldTypes(), ZAVDataFormater::FieldTypes(4));
    QCOMPARE(container.data(1, 0, Qt::DisplayRole).toString(), QStringLiteral("5.00"));
    QCOMPARE(container.data(1, 1, Qt::DisplayRole).toString(), QStringLiteral("7.00"));
    QCOMPARE(container.data(1, 2, Qt::DisplayRole).toString(), QStringLiteral("9.0"));

    // Without a row the edit goes to row 0. The second call names row 1 and passes a number, which
    // is shown with the two decimals of its cell: 12.5 as 12.50.
    container.slotEditFieldData(QStringLiteral("A"), QStringLiteral("y1"));
    container.slotEditFieldData(QStringLiteral("N"), 12.5, 1);
    QCOMPARE(container.data(0, 0, Qt::DisplayRole).toString(), QStringLiteral("y1"));
    // B shares its format attributes with the edited A, and M with the edited N. Both must keep
    // their texts, which they would not if an edit wrote its value into a format common to several
    // cells.
    QCOMPARE(container.data(0, 1, Qt::DisplayRole).toString(), QStringLiteral("x2"));
    QCOMPARE(container.data(1, 0, Qt::DisplayRole).toString(), QStringLiteral("12.50"));
    QCOMPARE(container.data(1, 1, Qt::DisplayRole).toString(), QStringLiteral("7.00"));
    QCOMPARE(format(1, 1).getOriginalSize(), 5);
}

// Request data that programs assemble in code, as the translator and the file downloader do.
void TestZAVDataContainer::builtInCode()
{
    ZAVDataContainer control(1, 2, nullptr);
    control.setFormat(QStringLiteral("GETGUI_CTL"));
    control.setObjectName(QStringLiteral("GETGUI_CTL"));
    const ZAVDataFormater::FieldTypes types(10);
    // After the text come the size, the modified mark and the field types. The mark is what gets
    // these cells sent, as the level is not raised in this test.
    control.setColumnData(0, 0, QStringLiteral("LANGUAGE"), QStringLiteral("ENU"), 3, true, types);
    control.setColumnData(0, 1, QStringLiteral("REF-DATE"), QStringLiteral("20260105"), 8, true, types);
    // Index 2 lies beyond the two columns. The call is dropped and does not widen the table, and
    // "OUTSIDE" does not show up in the request.
    control.setColumnData(0, 2, QStringLiteral("OUTSIDE"), QStringLiteral("x"), 1, true, types);
    QCOMPARE(control.getColumns(), 2);
    QCOMPARE(control.data(0, 1, Item::FormatRole).value<ZAVDataFormater>().getOriginalSize(), 8);
    QCOMPARE(control.data(0, 1, Item::FormatRole).value<ZAVDataFormater>().getFieldTypes(), types);
    // setColumnData is called with indexes from 0 but stores the host's numbers from 1: index 0/1
    // becomes row 1, column 2.
    QCOMPARE(control.data(0, 1, Item::RowRole).toInt(), 1);
    QCOMPARE(control.data(0, 1, Item::ColumnRole).toInt(), 2);
    QCOMPARE(serialize(control), QStringLiteral("<DataIn><GETGUI_CTL><LANGUAGE>ENU</LANGUAGE>"
                                                "<REF-DATE>20260105</REF-DATE></GETGUI_CTL></DataIn>"));

    // Zero rows still give one row; rows are added one by one.
    ZAVDataContainer list(0, 2, nullptr);
    QCOMPARE(list.getRows(), 1);
    QCOMPARE(list.getColumns(), 2);
    list.setFormat(QStringLiteral("FILDWN_SFL"));
    // One row from the construction and this one make the two that the loop below fills.
    list.addRow();
    QCOMPARE(list.getRows(), 2);
    for (int row = 0; row < 2; ++row) {
        list.setColumnData(row, 0, QStringLiteral("PATHCAT"), QStringLiteral("CUSTOM%1").arg(row), 20, true, types);
        // A null text is still sent: the field appears as an empty element and is not left out of
        // its record.
        list.setColumnData(row, 1, QStringLiteral("MODDATE"), QString(), 19, true, types);
    }
    // Two rows, so the Record elements appear without being forced. R runs from 1 while the texts
    // were built from the index, hence CUSTOM0 in R="1".
    QCOMPARE(serialize(list), QStringLiteral("<DataIn><FILDWN_SFL>"
                                             "<Record R=\"1\"><PATHCAT>CUSTOM0</PATHCAT><MODDATE></MODDATE></Record>"
                                             "<Record R=\"2\"><PATHCAT>CUSTOM1</PATHCAT><MODDATE></MODDATE></Record>"
                                             "</FILDWN_SFL></DataIn>"));

    // Two different numbers, so that rows and columns cannot be mixed up unnoticed.
    ZAVDataContainer square(3, 4, nullptr);
    QCOMPARE(square.getRows(), 3);
    QCOMPARE(square.getColumns(), 4);
}

void TestZAVDataContainer::editSlots()
{
    ZAVDataContainer container;
    // Level 10 and no mark at all: before the edits this container would send nothing, so whatever
    // the request holds at the end was marked by an edit.
    feed(container, twoRows.arg(10).arg(0).arg(QStringLiteral("J")));
    QSignalSpy added(&container, &ZAVDataContainer::signalValueAdded);
    QSignalSpy changed(&container, &QAbstractItemModel::dataChanged);

    // The whole hash raises one signalValueAdded but one dataChanged for each cell it finds.
    // "NONE" matches no field and is passed over, which leaves 2.
    container.slotEditFieldDataHash(QVariantHash{{QStringLiteral("ART"), QStringLiteral("C-3")},
                                                 {QStringLiteral("QTY"), 1234.5},
                                                 {QStringLiteral("NONE"), 1}},
                                    1);
    QCOMPARE(added.count(), 1);
    QCOMPARE(changed.count(), 2);
    // The display text is grouped after the locale set in main; the request further down carries
    // the same value as 1234.50.
    QCOMPARE(container.data(1, 1, Qt::DisplayRole).toString(), QStringLiteral("1,234.50"));
    QCOMPARE(container.getTextValueByFieldName(QStringLiteral("ART"), 1).toString(), QStringLiteral("C-3"));

    // Row 0 by default; an unknown field changes nothing.
    container.slotEditFieldData(QStringLiteral("ART"), QStringLiteral("Z"));
    container.slotEditFieldData(QStringLiteral("NONE"), QStringLiteral("Z"));
    // Two changes from the hash and one from "ART"; the unknown field adds none.
    QCOMPARE(changed.count(), 3);
    // The quantity of the first row was never edited and stays out at level 10.
    QCOMPARE(serialize(container), QStringLiteral("<DataIn><PRT01><Record R=\"1\"><ART>Z</ART></Record>"
                                                  "<Record R=\"2\"><ART>C-3</ART><QTY>1234.50</QTY></Record>"
                                                  "</PRT01></DataIn>"));
}

void TestZAVDataContainer::hostSizeIsBounded()
{
    // Kept so that the static default can be put back below; a smaller limit left in place would
    // empty the containers of the tests that follow.
    const qint64 previous = ZAVDataContainer::getDefaultMaxHostCells();
    QCOMPARE(previous, qint64(250000));

    // A host that announces more cells than allowed gets an empty container; its items are dropped.
    ZAVDataContainer huge;
    // The announced size comes to 10000000000 cells, beyond the range of a 32-bit int as well as
    // beyond the limit of 250000.
    feed(huge, QStringLiteral("<DataContainer cols='100000' rows='100000' fmt='F'>"
                              "<I R='1' C='1' fld='A' T='x' MDT='1'/></DataContainer>"));
    // No table is left, so the modified item finds no cell and the request stays empty.
    QCOMPARE(huge.rowCount(), 0);
    QCOMPARE(serialize(huge), QStringLiteral("<DataIn/>"));

    // The limit itself is still allowed: 3 x 2 = 6 cells are built, 7 x 1 = 7 are refused.
    ZAVDataContainer::setDefaultMaxHostCells(6);
    ZAVDataContainer atLimit;
    feed(atLimit, QStringLiteral("<DataContainer cols='3' rows='2'/>"));
    QCOMPARE(atLimit.rowCount(), 2);
    ZAVDataContainer overLimit;
    feed(overLimit, QStringLiteral("<DataContainer cols='7' rows='1'/>"));
    QCOMPARE(overLimit.rowCount(), 0);
    ZAVDataContainer::setDefaultMaxHostCells(previous);

    // The instance settings name the limit of a session.
    QTemporaryDir folder;
    // The folder is removed when the test ends. It is declared before the configuration that
    // points into it, so it is destroyed after it.
    QVERIFY(folder.isValid());
    ZAVConfig config(folder.filePath(QStringLiteral("instance_CFG.xml")));
    // A limit of 4 refuses 5 x 1 and lets 2 x 2 pass. The static default is back at 250000 by now,
    // so the refusal can only come from the settings.
    config.setValue(QStringLiteral("ObjectParser/MaxDataContainerCells"), 4);
    ObjectSettings settings;
    // The settings get the address of the local configuration, which therefore has to live as long
    // as they are used.
    settings.setInstanceConfig(&config);
    ZAVDataContainer configured;
    feed(configured, QStringLiteral("<DataContainer cols='5' rows='1'/>"), &settings);
    QCOMPARE(configured.rowCount(), 0);
    ZAVDataContainer allowed;
    feed(allowed, QStringLiteral("<DataContainer cols='2' rows='2'/>"), &settings);
    QCOMPARE(allowed.rowCount(), 2);
}

// A dynamic update applies the element of an existing container again: its cells are replaced,
// not added beside the old ones.
void TestZAVDataContainer::appliedAgainReplacesCells()
{
    ZAVDataContainer container;
    feed(container, twoRows.arg(30).arg(1).arg(QStringLiteral("J")));
    // Applied to the same object: the four cells go and one takes their place.
    feed(container, QStringLiteral("<DataContainer Name='LIST' cols='1' rows='1' fmt='PRT01'>"
                                   "<I R='1' C='1' fld='ART' T='new'/></DataContainer>"));
    QCOMPARE(container.getRows(), 1);
    QCOMPARE(container.getColumns(), 1);
    // Items are children of the container, so a cell left over from the first round would be
    // counted here: four old ones and the new one would make 5.
    QCOMPARE(container.findChildren<ZAVGenericTableItem *>().size(), 1);
    // The new cell carries no modified mark and is sent all the same: the level 30 of the first
    // element stays in force when the second names none.
    QCOMPARE(serialize(container), QStringLiteral("<DataIn><PRT01><ART>new</ART></PRT01></DataIn>"));

    // Without a new size the cells stay.
    feed(container, QStringLiteral("<DataContainer Name='LIST' fmt='PRT02'/>"));
    QCOMPARE(serialize(container), QStringLiteral("<DataIn><PRT02><ART>new</ART></PRT02></DataIn>"));
}

// Applied anew with a size, the container lets its old cells go one by one: whoever hears of
// an item going finds its cell, and those gone before, empty, and the later ones still there.
void TestZAVDataContainer::cellsEmptyBeforeTheirItemsGo()
{
    ZAVDataContainer container;
    feed(container, twoRows.arg(30).arg(1).arg(QStringLiteral("J")));
    // A QPointer, because the container deletes this item during the second feed.
    const QPointer<Item> second = container.getItemByFieldName(QStringLiteral("QTY"), 0);
    QVERIFY(second);
    QStringList seen;
    // destroyed is emitted from within the item's destructor and reaches the lambda directly,
    // while the container is still letting its cells go. The lambda then reads the container, so a
    // cell still pointing to the dying item would be read after its end.
    connect(second.data(), &QObject::destroyed, this, [&] {
        // Cells 0, 1 and 2 are read as 0/0, 0/1 and 1/0, with the old width of two columns that
        // still holds at this moment.
        for (int cell = 0; cell < 3; ++cell) {
            const QVariant text = container.data(cell / 2, cell % 2, Item::RawTextRole);
            seen << (text.isValid() ? text.toString() : QStringLiteral("empty"));
        }
    });
    feed(container, QStringLiteral("<DataContainer Name='LIST' cols='1' rows='1' fmt='PRT01'/>"));
    // The article of the first row is already gone, the quantity is just going, and the second row
    // still has its article.
    QCOMPARE(seen, (QStringList{"empty", "empty", "B-2"}));
    // The new element has room for one cell but brings no "I", and a cell has no item until one
    // arrives.
    QCOMPARE(container.findChildren<Item *>().size(), 0);
}

// Rows and columns count from 1: an "I" with a number below points at no cell (as found by
// fuzzing, the smallest int once overflowed the index arithmetic), and so does a built container
// asked for a negative size.
void TestZAVDataContainer::hostNumbersOutOfRange_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("cells");

    // The index is one below the host's number, and an int has no value below -2147483648, so the
    // range has to be settled before anything is subtracted.
    QTest::newRow("smallest int row and column")
        << QStringLiteral("<DataContainer cols='1' rows='1' fmt='F'><I R='-2147483648' C='1' T='x'/>"
                          "<I R='1' C='-2147483648' T='y'/></DataContainer>")
        << 0;
    // Number 0 would be index -1, just ahead of the first cell.
    QTest::newRow("row and column 0")
        << QStringLiteral("<DataContainer cols='1' rows='1' fmt='F'><I R='0' C='1' T='x'/><I R='1' C='0' T='y'/>"
                          "</DataContainer>")
        << 0;
    QTest::newRow("largest int row and column")
        << QStringLiteral("<DataContainer cols='1' rows='1' fmt='F'><I R='2147483647' C='1' T='x'/>"
                          "<I R='1' C='2147483647' T='y'/></DataContainer>")
        << 0;
    // Two negative sizes have a positive product, so this size is not caught by looking at the
    // product alone.
    QTest::newRow("smallest int size") << QStringLiteral("<DataContainer cols='-2147483648' rows='-2147483648'/>")
                                       << 0;
    // An item that is dropped does not stop the ones after it: x finds no cell, z goes into the
    // only one.
    QTest::newRow("the cell in range") << QStringLiteral("<DataContainer cols='1' rows='1' fmt='F'>"
                                                         "<I R='-2147483648' C='1' T='x'/><I R='1' C='1' T='z'/>"
                                                         "</DataContainer>")
                                       << 1;
}

void TestZAVDataContainer::hostNumbersOutOfRange()
{
    QFETCH(QString, xml);
    QFETCH(int, cells);
    ZAVDataContainer container;
    feed(container, xml);
    // Counts the items and not the rows, since a container with the right size can still hold no
    // cell.
    QCOMPARE(container.findChildren<ZAVGenericTableItem *>().size(), cells);
    if (cells > 0)
        QCOMPARE(container.data(0, 0, ZAVGenericTableItem::RawTextRole).toString(), QStringLiteral("z"));

    // A row count below 1 is raised to 1, as with the 0 in builtInCode; the column count is taken
    // as given.
    ZAVDataContainer built(std::numeric_limits<int>::min(), 2);
    QCOMPARE(built.getRows(), 1);
    QCOMPARE(built.getColumns(), 2);
}

void TestZAVDataContainer::ignoredItems()
{
    // With neither cols nor rows there is no table, so even row 1, column 1 leads nowhere.
    ZAVDataContainer unsized;
    feed(unsized, QStringLiteral("<DataContainer fmt='F'><I R='1' C='1' fld='A' T='x'/></DataContainer>"));
    QCOMPARE(unsized.rowCount(), 0);

    ZAVDataContainer container;
    // OUT names a second row where there is only one, NOROW and NOCOL each lack a coordinate, and
    // TR and Text are not "I" elements. IN is the one that counts.
    feed(container, QStringLiteral("<DataContainer cols='2' rows='1' fmt='F'>"
                                   "<I R='2' C='1' fld='OUT' T='x'/><I C='1' fld='NOROW' T='x'/>"
                                   "<I R='1' fld='NOCOL' T='x'/><I R='1' C='2' fld='IN' T='y'/>"
                                   "<TR id='1'/><Text lang='ENU'/></DataContainer>"));
    QCOMPARE(container.findChildren<ZAVGenericTableItem *>().size(), 1);
    // C='2' is column index 1; the search runs in row index 0.
    QCOMPARE(container.mapFieldNameToColumnIndex(QStringLiteral("IN"), 0), 1);
    QCOMPARE(container.getRows(), 1);
}

void TestZAVDataContainer::triggerConditions_data()
{
    // "known" is what checkCondition returns, "outcome" what it writes into the variable passed by
    // reference.
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("outcome");

    QTest::newRow("three blanks are empty") << "   " << "empty" << true << true;
    // Only blanks count as empty. A text of length 0 fails "empty" and therefore passes
    // "notempty", as the next row shows.
    QTest::newRow("an empty text is not empty") << "" << "empty" << true << false;
    QTest::newRow("an empty text is notempty") << "" << "notempty" << true << true;
    QTest::newRow("a text is notempty") << " a " << "notempty" << true << true;
    QTest::newRow("four zeros are zero") << "0000" << "zero" << true << true;
    // The text is compared character by character and not as a number: the point in "0.00" and the
    // blank in " 0" both keep it from being zero.
    QTest::newRow("0.00 is notzero") << "0.00" << "notzero" << true << true;
    QTest::newRow("blank and 0 is not zero") << " 0" << "zero" << true << false;
    QTest::newRow("capitals work for empty") << "  " << "Empty" << true << true;
    QTest::newRow("capitals work for zero") << "0" << "ZERO" << true << true;
    QTest::newRow("another condition is unknown") << "" << "blank" << false << false;
    // A null condition makes the test leave out the attribute, so this covers an item without any
    // condition.
    QTest::newRow("no condition is unknown") << "" << QString() << false << false;
}

void TestZAVDataContainer::triggerConditions()
{
    QFETCH(QString, raw);
    QFETCH(QString, condition);
    QFETCH(bool, known);
    QFETCH(bool, outcome);

    QString item = QStringLiteral("<I R='1' C='1' fld='F' mapFld='SCREENFLD'");
    if (!condition.isNull())
        item += QStringLiteral(" triggerCondition='%1'").arg(condition);
    item += QStringLiteral("/>");
    ZAVParameter parameter;
    feed(parameter, QStringLiteral("<Param cols='1' rows='1'>%1</Param>").arg(item));
    // The text comes in through the model once the element has been read. The mapped name has to
    // survive this edit, which the next check makes sure of.
    parameter.setData(parameter.index(0, 0), raw, Qt::EditRole);
    QCOMPARE(parameter.data(0, 0, Item::MappedFieldNameRole).toString(), QStringLiteral("SCREENFLD"));

    // Starts as the opposite of the listed outcome, so a known condition passes only if the call
    // really writes its result.
    bool result = !outcome;
    QCOMPARE(parameter.checkCondition(parameter.index(0, 0), result), known);
    // An unknown condition leaves the outcome alone.
    QCOMPARE(result, known ? outcome : !outcome);
}

void TestZAVDataContainer::parameterWritesEverything()
{
    ZAVParameter parameter;
    // A plain container with level 10 and no modified cell would send nothing. Neither this level
    // nor the trigger condition on A keeps a field of a parameter back.
    feed(parameter, QStringLiteral("<Param Name='P' cols='2' rows='1' fmt='PRM' serializeLevel='10' mapFMT='MAP'>"
                                   "<I R='1' C='1' fld='A' T='1' mapFld='X' triggerCondition='notempty'/>"
                                   "<I R='1' C='2' fld='B' T='2' mapFld='Y'/></Param>"));
    QCOMPARE(parameter.getMapFormat(), QStringLiteral("MAP"));
    // Naming a mapFMT does not select it: until it is switched on, the fields go out under fmt and
    // their own names.
    QVERIFY(!parameter.isSerializeMapFmtEnabled());
    QCOMPARE(serialize(parameter), QStringLiteral("<DataIn><PRM><A>1</A><B>2</B></PRM></DataIn>"));
    // The level reads 30 although the element asked for 10.
    QCOMPARE(parameter.getSerializeLevel(), 30);

    // A cell without format leaves its error text, but the parameter is still sent.
    ZAVParameter partial;
    feed(partial, QStringLiteral("<Param cols='2' rows='1' fmt='PRM'><I R='1' C='1' fld='A' T='1'/></Param>"));
    bool ok = false;
    QStringList errors;
    serialize(partial, &ok, &errors);
    // In cellWithoutFormat the same gap turns the result to false. Here just the text in the error
    // list tells of it, so a caller that wants to know has to look there.
    QVERIFY(ok);
    QCOMPARE(errors.size(), 1);
}

void TestZAVDataContainer::parameterMappedFormat()
{
    ZAVParameter parameter;
    // The second row has no item in column 2, so that cell has neither a format nor a mapped name.
    // It is skipped without an error in the check below.
    feed(parameter, QStringLiteral("<Param cols='2' rows='2' fmt='PRM' mapFMT='MAP'>"
                                   "<I R='1' C='1' fld='A' T='1,5' ft='4' d='2' ec='J' mapFld='X'/>"
                                   "<I R='1' C='2' fld='B' T='b' mapFld='Y'/>"
                                   "<I R='2' C='1' fld='A' T='3' mapFld='X'/></Param>"));
    // In this form the text passes by the number format: "1,5" keeps its comma although it has two
    // decimals and an edit code, while the similar "1,234.5" in hostValuesInHostForm lost its own.
    parameter.serializeMapFmtEnabled(true);
    // Raw texts under the mapped names, whatever the modified marks; a cell without mapped name
    // has nothing to go into.
    QCOMPARE(serialize(parameter),
             QStringLiteral("<DataIn><MAP><Record R=\"1\"><X>1,5</X><Y>b</Y></Record>"
                            "<Record R=\"2\"><X>3</X></Record></MAP></DataIn>"));
}

// A host cell is filled in one go; it must hold what writing row, column, field name, format and
// edit text in turn (then the modified flag) left in it, also when the cell already held values.
void TestZAVDataContainer::cellAsWritingItsRolesInTurn_data()
{
    // Each row is a list of "I" elements that are applied one after the other. No expected values
    // are given, because the second way of writing serves as the measure.
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("plain") << QStringList{QStringLiteral("<I R='1' C='2' fld='ART' T='A-1  '/>")};
    QTest::newRow("numeric, edit code")
        << QStringList{QStringLiteral("<I R='2' C='1' fld='QTY' T='1234.5' sz='9' ft='4' d='2' ec='J'/>")};
    QTest::newRow("attributes in another order, modified")
        << QStringList{QStringLiteral("<I T='x' MDT='1' fld='F' C='1' R='1' maxLen='3' sz='5'/>")};
    QTest::newRow("unknown attribute only") << QStringList{QStringLiteral("<I R='1' C='1' T='7' zz='1'/>")};
    // fld and T are missing, so the step by step way writes empty texts for both; the filled cell
    // has to match that too.
    QTest::newRow("no text, no field") << QStringList{QStringLiteral("<I R='2' C='2'/>")};
    // Size, type and decimals of the number must not linger in the text that replaces it, unless
    // writing the roles in turn would leave them as well.
    QTest::newRow("same cell twice, numeric then text")
        << QStringList{QStringLiteral("<I R='1' C='1' fld='Q' T='5' sz='5' ft='4' d='1'/>"),
                       QStringLiteral("<I R='1' C='1' fld='A' T='abc' MDT='true'/>")};
    // Blanks inside and after the marks together with a length limit: both ways have to treat them
    // alike, whatever the text then looks like.
    QTest::newRow("no-format mark and blanks")
        << QStringList{QStringLiteral("<I R='1' C='1' fld='N' T='#NOP#A  B #NOP#  ' maxLen='20'/>")};
    // The reverse of the earlier case: a cell that held a text with trailing blanks now takes a
    // number with a format.
    QTest::newRow("same cell twice, text then number")
        << QStringList{QStringLiteral("<I R='1' C='2' fld='A' T='abc  '/>"),
                       QStringLiteral("<I R='1' C='2' fld='Q' T='7' sz='5' ft='4' d='1'/>")};
    QTest::newRow("same cell twice, texts") << QStringList{QStringLiteral("<I R='2' C='1' fld='A' T='abc  '/>"),
                                                          QStringLiteral("<I R='2' C='1' fld='B' T=' d  ' sz='4'/>")};
    // Both values are numbers with the same size and decimals; what the second brings in is
    // another text and an edit code.
    QTest::newRow("same cell twice, numbers") << QStringList{
        QStringLiteral("<I R='2' C='2' fld='Q' T='5' sz='5' ft='4' d='1'/>"),
        QStringLiteral("<I R='2' C='2' fld='Q' T='6' sz='5' ft='4' d='1' ec='J'/>")};
}

void TestZAVDataContainer::cellAsWritingItsRolesInTurn()
{
    QFETCH(QStringList, cells);
    // Both containers start with the size alone, four cells without an item.
    const QString size = QStringLiteral("<DataContainer Name='T' cols='2' rows='2' fmt='F'/>");
    ZAVDataContainer filled;
    feed(filled, size);
    ZAVDataContainer written;
    feed(written, size);
    // Only the container filled in one go is watched, and only from here on, so nothing from
    // applying its size is counted.
    QSignalSpy changed(&filled, &QAbstractItemModel::dataChanged);
    for (const QString &cell : qAsConst(cells)) {
        QDomDocument document;
        QVERIFY(document.setContent(cell));
        const QDomElement element = document.documentElement();
        filled.applyXMLAttributes(QStringLiteral("I"), saxAttributes(element), nullptr, QString());

        const int row = element.attribute(QStringLiteral("R")).toInt();
        const int column = element.attribute(QStringLiteral("C")).toInt();
        // Reads the same attribute list as the container does, so both cells start from the same
        // format values.
        ZAVDataFormater formater;
        formater.applyFormatAttribute(saxAttributes(element), nullptr, QString());
        // The index is one below the host's numbers, while the row and column roles just below
        // take those numbers unchanged.
        const QModelIndex index = written.index(row - 1, column - 1);
        written.setData(index, row, Item::RowRole);
        written.setData(index, column, Item::ColumnRole);
        written.setData(index, element.attribute(QStringLiteral("fld")), Item::FieldNameRole);
        // The format goes in ahead of the text, so that the text is taken up by a cell that
        // already knows its format.
        written.setData(index, QVariant::fromValue(formater), Item::FormatRole);
        written.setData(index, element.attribute(QStringLiteral("T")), Item::EditTextRole);
        const QString mdt = element.attribute(QStringLiteral("MDT"));
        // "1" and "true" keep the mark that the writes before have set. A missing MDT reads as a
        // null text and clears it, which is why this has to be the last write.
        if (mdt != QLatin1String("1") && mdt != QLatin1String("true"))
            written.setData(index, false, Item::ModifiedRole);
    }
    // One signal for each element, however many attributes it has: a cell applied twice gives 2.
    QCOMPARE(changed.count(), cells.size());
    QCOMPARE(filled.findChildren<ZAVGenericTableItem *>().size(), written.findChildren<ZAVGenericTableItem *>().size());
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            // The format role is not in this list; its values are compared one by one further
            // down.
            for (int role : {int(Item::DisplayTextRole), int(Item::EditTextRole), int(Item::RawTextRole),
                             int(Item::RowRole), int(Item::ColumnRole), int(Item::FieldNameRole),
                             int(Item::ModifiedRole)}) {
                const QVariant got = filled.data(row, column, role);
                const QVariant want = written.data(row, column, role);
                // The types are compared as well because equality of two variants may convert
                // first, so the number 1 and the text "1" could pass as the same.
                QVERIFY2(got == want && got.userType() == want.userType(),
                         qPrintable(QStringLiteral("cell %1/%2 role %3: %4 against %5")
                                        .arg(row)
                                        .arg(column)
                                        .arg(role)
                                        .arg(got.toString(), want.toString())));
            }
            // A cell without an item gives an invalid variant, and value() turns that into a
            // default format. The getters below would then compare defaults with each other, so
            // validity is checked on its own.
            const auto format = [](const ZAVDataContainer &c, int r, int col) {
                return c.data(r, col, Item::FormatRole).value<ZAVDataFormater>();
            };
            ZAVDataFormater got = format(filled, row, column);
            ZAVDataFormater want = format(written, row, column);
            QCOMPARE(filled.data(row, column, Item::FormatRole).isValid(),
                     written.data(row, column, Item::FormatRole).isValid());
            QCOMPARE(got.getMaxSize(), want.getMaxSize());
            QCOMPARE(got.getDisplaySize(), want.getDisplaySize());
            QCOMPARE(got.getOriginalSize(), want.getOriginalSize());
            QCOMPARE(got.getDecimalDigitNumber(), want.getDecimalDigitNumber());
            QCOMPARE(got.getEditCode(), want.getEditCode());
            QCOMPARE(int(got.getFieldTypes()), int(want.getFieldTypes()));
            QCOMPARE(got.getDataValue(), want.getDataValue());
            // Formatting one fixed number brings out differences that no getter shows. The C
            // locale keeps the result independent of the one set in main.
            QCOMPARE(got.formatText(QStringLiteral("987.25"), true, false, QLocale::c()),
                     want.formatText(QStringLiteral("987.25"), true, false, QLocale::c()));
        }
    }
    // Compares what would be sent in the end, which also depends on the modified marks of the
    // cells.
    QCOMPARE(serialize(filled), serialize(written));
}

int main(int argc, char *argv[])
{
    // Display texts follow the workstation's locale; the host form never does.
    qputenv("LC_ALL", "en_US.UTF-8");
    // Qt takes over the locale of the environment when the application is built, so the variable
    // has to be set by then; expected texts such as "1,234.50" in editSlots rest on it. A core
    // application is enough, as no widget is created here.
    QCoreApplication app(argc, argv);
    TestZAVDataContainer test;
    // The number of failed tests becomes the exit code, so 0 means that all have passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zavdatacontainer.moc"
