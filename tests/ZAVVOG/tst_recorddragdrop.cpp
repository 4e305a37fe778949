// Drag and drop at the record tree: the value paths of record fields, the drag data of record
// items, references dropped onto fields (with the question whether the field keeps its size)
// and the reference set as one undoable step.

#include "duravo.h"
#include "recordfixtures.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"
#include "zavtreereferenceitem.h"
#include "zavtreereferencemodel.h"
#include "logmodule.h"
#include "zavxml.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using R = ZAVTreeRecordItem;
using Options = ZAVTreeModel::ActionOptions;

namespace {

// The hash gives quick access by key but loses the order in which the entries were written. Tests
// that check the order use keysInOrder(), which reads the payload itself.
QHash<QString, QString> decode(const QMimeData *mime)
{
    return GetDuravo()->convertToHash(ZAVTreeModel::decodeMimeData(mime));
}

// Unpacks the payload without the model's decoder, so the written key order stays visible. An
// entry such as "Name#=#CUSTNO" contributes "Name", and an entry without "#=#" would contribute
// its whole text.
QStringList keysInOrder(const QMimeData *mime, const QString &format)
{
    QDataStream stream(mime->data(format));
    // The version has to be set before the first read, because it governs how the stream
    // interprets the bytes that follow.
    stream.setVersion(QDataStream::Qt_4_8);
    QString text;
    stream >> text;
    QStringList keys;
    for (const QString &entry : text.split("#SEP#"))
        keys << entry.section("#=#", 0, 0);
    return keys;
}

// Builds a payload from entries such as "Size#=#5" under a freely chosen format, so
// refusedPayloads() can send combinations that a real reference item would not produce. The caller
// owns the returned object.
QMimeData *handMade(const QString &format, const QStringList &entries)
{
    auto *mime = new QMimeData;
    mime->setData(format, ZAVTreeModel::encodeMimeText(entries.join("#SEP#")));
    return mime;
}

// Everything of a field that a reference changes.
QString fieldState(R *field)
{
    // The snapshot is one string, so two states compare with a single QCOMPARE and a failure
    // prints both texts. It joins the displayed columns, the type flags and codes, and the
    // attributes of the DOM element, so a change in the item or in the document shows up.
    QStringList parts;
    for (int column = 0; column < R::ColumnCount; ++column)
        parts << field->data(column, Qt::DisplayRole).toString();
    // The record type is written in hexadecimal, which keeps the single flag bits readable when a
    // comparison fails.
    parts << QString::number(field->getRecordType(), 16) << field->getTypeCode() << field->getOrgTypeCode();
    QStringList attributes;
    const QDomNamedNodeMap map = field->getDomElement().attributes();
    for (int i = 0; i < map.size(); ++i)
        attributes << map.item(i).nodeName() + "=" + map.item(i).nodeValue();
    // QDomNamedNodeMap promises no particular order of attributes. Without the sort, two equal
    // elements could give different texts, for example after an undo has set attributes again.
    attributes.sort();
    return parts.join('|') + " / " + attributes.join(' ');
}

} // namespace

// Each test works on a freshly built record tree and an empty reference model. Drops go through
// dropMimeData() as a view would call it, and the results are read both from the field's columns
// and from its DOM element.
class TestRecordDragDrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void valuePaths_data();
    void valuePaths();
    void olderValuePaths_data();
    void olderValuePaths();

    void recordItemDragData();
    void referenceDragData();

    void drops_data();
    void drops();
    void keepAndOverwriteOfAReferencedField();
    void refusedPayloads_data();
    void refusedPayloads();
    void setReferenceThenUndo();

private:
    // Puts a filled item into mReferences at row 0. The item has to sit in the model before
    // mimeData() is called, because the payload carries the UUID of that model and a drop is
    // accepted only when this UUID leads back to a reference model.
    ZAVTreeReferenceItem *reference(const QString &name, int size, int decimals, const QString &type,
                                    const QString &table)
    {
        auto *item = new ZAVTreeReferenceItem;
        item->setData(ZAVTreeReferenceItem::NameColumn, name, Qt::EditRole);
        item->setData(ZAVTreeReferenceItem::SizeColumn, size, Qt::EditRole);
        item->setData(ZAVTreeReferenceItem::DecimalsColumn, decimals, Qt::EditRole);
        item->setData(ZAVTreeReferenceItem::TypeColumn, type, Qt::EditRole);
        item->setData(ZAVTreeReferenceItem::TableColumn, table, Qt::EditRole);
        mReferences->insertItem(mReferences->getRootItem(), item, 0, ZAVTreeModelTypes::UserEdit);
        return item;
    }
    // Takes the format first and the field second, the way the tests read, while findRecordValue()
    // expects them the other way round.
    R *value(const QString &format, const QString &name) const
    {
        return mModel->findRecordValue(name, format);
    }

    // QDomDocument and its elements are shared handles, so an attribute written through an item of
    // the tree is visible through this document as well.
    QDomDocument mDocument;
    // The model holds a pointer to this object. It is declared before mModel and is therefore
    // destroyed after it.
    RecordingPrompt mPrompt;
    std::unique_ptr<ZAVTreeRecordModel> mModel;
    std::unique_ptr<ZAVTreeReferenceModel> mReferences;
};

// Runs once before all tests, unlike init(), which Qt Test calls before each test and also before
// each data row.
void TestRecordDragDrop::initTestCase()
{
    LogModule::setCurrentLevel(FATAL);
}

// A drop changes columns and attributes, so tree and document are built anew for every data row.
// Otherwise a later row would start from the reference set by an earlier one.
void TestRecordDragDrop::init()
{
    // Assigning a new object clears queued answers and recorded titles but keeps the address, so
    // the pointer handed to the model stays valid.
    mPrompt = RecordingPrompt();
    mDocument = RecordFixtures::description();
    mModel.reset(new ZAVTreeRecordModel);
    mModel->setPrompt(&mPrompt);
    RecordFixtures::buildTree(mModel.get(), mDocument.documentElement().firstChildElement("Records"));
    // Items are looked up in the sub-display shown here. Rows of drops() that aim at FMT02 switch
    // to "POPUP" before they search for their field.
    mModel->showSubDisplay("MAIN");
    mReferences.reset(new ZAVTreeReferenceModel);
}

// The record model goes first, while the prompt and the document it works with still exist.
// mReferences may be null already, as referenceDragData() destroys it itself; reset() on an empty
// pointer does nothing.
void TestRecordDragDrop::cleanup()
{
    mModel.reset();
    mReferences.reset();
}

// --- value paths ---------------------------------------------------------------------------------

void TestRecordDragDrop::valuePaths_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    // An empty expectation means that the field has no path on that side: AMOUNT has only an
    // output path, TEXT only an input path.
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("input");
    QTest::newRow("output field of a plain format, with decimals")
        << "FMT01" << "AMOUNT" << "substring(FMT01/Data/@rec, 1, 7 )" << "";
    QTest::newRow("input field of a plain format") << "FMT01" << "TEXT" << "" << "substring(FMT01/Data/@rec, 1, 20 )";
    // Paths of a subfile format start at "@rec" without the "FMT01/Data/" part. The two sides
    // differ in position, 2 for output and 1 for input, but share the length 9, which is the size
    // the field shows.
    QTest::newRow("field of a subfile format, both sides")
        << "SFL01" << "CUSTNO" << "substring(@rec, 2, 9 )" << "substring(@rec, 1, 9 )";
    QTest::newRow("variable-length field without position") << "SFL01" << "NOTE" << "" << "";
    // CUSTNO covers output positions 2 to 10 (2 + 9 - 1), so this one-character attribute at
    // position 11 lies directly behind it.
    QTest::newRow("display attribute of a subfile format") << "SFL01" << "DA01" << "substring(@rec, 11, 1 )" << "";
}

void TestRecordDragDrop::valuePaths()
{
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(QString, output);
    QFETCH(QString, input);
    R *field = value(format, name);
    QVERIFY(field);
    QCOMPARE(field->getValuePath(true), output);
    QCOMPARE(field->getValuePath(false), input);
}

// Rows that find no field can still expect a format name: the parser fills it as soon as the text
// can be split, whether or not such a format exists, as the FMT99 row shows.
void TestRecordDragDrop::olderValuePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("formatName");
    QTest::addColumn<QString>("fieldName");
    // Surrounding braces are accepted. The text splits into format FMT01, position 1 and length 7,
    // which is exactly the output range of AMOUNT.
    QTest::newRow("format, position and length") << "{substring(FMT01/Data/@krt, 1, 7 )}" << true << "FMT01"
                                                 << "AMOUNT";
    QTest::newRow("record buffer only: the first subfile format") << "substring(@krt, 2, 9 )" << true << "SFL01"
                                                                   << "CUSTNO";
    // Position 3 lies inside AMOUNT, which covers 1 to 7, and still finds nothing: a field matches
    // by its start position, not by containing the position.
    QTest::newRow("no field at the position") << "substring(FMT01/Data/@krt, 3, 7 )" << false << "FMT01" << "";
    // Only "@krt" is recognised as the buffer name. With "@rec" that part is not cut off, so it
    // ends up in the format name, "FMT01@rec", and no field is found.
    QTest::newRow("the form getValuePath writes") << "substring(FMT01/Data/@rec, 1, 7 )" << false << "FMT01@rec" << "";
    QTest::newRow("no substring") << "FMT01/Data/@krt" << false << "" << "";
    QTest::newRow("a format that is not there") << "substring(FMT99/Data/@krt, 1, 7 )" << false << "FMT99" << "";
}

void TestRecordDragDrop::olderValuePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, found);
    QFETCH(QString, formatName);
    QFETCH(QString, fieldName);
    QString format;
    QString field;
    int position = -1;
    int length = -1;
    R *item = nullptr;
    // The parser reports through its reference parameters as well as its return value. Position
    // and length must be passed too, but the test compares only the names and the item.
    QCOMPARE(R::parseValuePath(mModel->getRootItem(), path, format, field, position, length, item, true), found);
    QCOMPARE(format, formatName);
    QCOMPARE(field, fieldName);
    if (found)
        QCOMPARE(item, value(formatName, fieldName));
    // Without a root item there is no tree to search, so even a path that was found just before
    // has to fail.
    QVERIFY(!R::parseValuePath(nullptr, path, format, field, position, length, item, true));
}

// --- drag data -------------------------------------------------------------------------------------

void TestRecordDragDrop::recordItemDragData()
{
    // The model takes in reference payloads, while its own items hand out "ZAVTreeRecordItem". A
    // field dragged from this tree therefore does not count as a reference when it is dropped on
    // another field.
    QCOMPARE(mModel->mimeTypes(), QStringList({"ZAVTreeReferenceItem"}));
    std::unique_ptr<QMimeData> mime(value("SFL01", "CUSTNO")->mimeData());
    QVERIFY(mime);
    QCOMPARE(mime->formats(), QStringList({"ZAVTreeRecordItem"}));
    // The order is part of the check, which is why the raw payload is read here. Adding or moving
    // a key in the record item's drag data has to be followed in this list.
    QCOMPARE(keysInOrder(mime.get(), "ZAVTreeRecordItem"),
             QStringList({"FormatType", "Name", "Size", "Decimals", "RefTable", "RefField", "Simulation", "Type",
                          "IOType", "OffsetOut", "OffsetIn", "SubStringOut", "SubStringIn", "UUID", "FormatName",
                          "VariableString", "VariableType", "FieldType", "FieldTypeSetting", "Varlength"}));
    const QHash<QString, QString> values = decode(mime.get());
    QCOMPARE(values.value("FormatType"), QStringLiteral("SFL"));
    QCOMPARE(values.value("Name"), QStringLiteral("CUSTNO"));
    QCOMPARE(values.value("Type"), QStringLiteral("N"));
    QCOMPARE(values.value("IOType"), QStringLiteral("B"));
    // The drag data wraps the result of getValuePath() in braces. A side without a path still gets
    // them, so TEXT, an input field, delivers "{}" as its SubStringOut.
    QCOMPARE(values.value("SubStringOut"), QStringLiteral("{substring(@rec, 2, 9 )}"));
    QCOMPARE(values.value("SubStringIn"), QStringLiteral("{substring(@rec, 1, 9 )}"));
    QCOMPARE(values.value("UUID"), mModel->getUuid().toString());
    QCOMPARE(values.value("FormatName"), QStringLiteral("SFL01"));
    QCOMPARE(values.value("VariableString"), QStringLiteral("{$SFL01-CUSTNO}"));
    QCOMPARE(values.value("VariableType"), QStringLiteral("Variable"));
    QCOMPARE(values.value("FieldType"), QStringLiteral("7"));
    // This key is not among the written ones listed above. It appears only after decoding and
    // tells from which MIME format the values came.
    QCOMPARE(values.value("MimeDataType"), QStringLiteral("ZAVTreeRecordItem"));

    // An indicator holds no data type: numeric; an input field of Unicode type; a plain format.
    mime.reset(value("CTL01", "IN99")->mimeData());
    QCOMPARE(decode(mime.get()).value("VariableType"), QStringLiteral("Indicator"));
    QCOMPARE(decode(mime.get()).value("Type"), QStringLiteral("N"));
    QCOMPARE(decode(mime.get()).value("FormatType"), QStringLiteral("SFLCTL"));
    mime.reset(value("FMT01", "TEXT")->mimeData());
    QCOMPARE(decode(mime.get()).value("FieldType"), QStringLiteral("74"));
    QCOMPARE(decode(mime.get()).value("SubStringOut"), QStringLiteral("{}"));
    QCOMPARE(decode(mime.get()).value("FormatType"), QStringLiteral("Format"));
    mime.reset(value("SFL01", "NOTE")->mimeData());
    QCOMPARE(decode(mime.get()).value("Varlength"), QStringLiteral("1"));
    QCOMPARE(decode(mime.get()).value("FieldTypeSetting"), QStringLiteral("2048"));

    // Functions start no drag; the model drags the first index's item.
    for (R *function : mModel->getFormatValues("SFL01", R::Function))
        QVERIFY(!function->mimeData());
    // Two indexes are passed, but the payload describes a single field, AMOUNT, because it comes
    // first in the list.
    mime.reset(mModel->mimeData({mModel->index(value("FMT01", "AMOUNT"), 0), mModel->index(value("FMT01", "TEXT"), 0)}));
    QCOMPARE(decode(mime.get()).value("Name"), QStringLiteral("AMOUNT"));
}

// Follows the link between drag and drop: the payload names its model by UUID, and findModel()
// turns that UUID back into the living model.
void TestRecordDragDrop::referenceDragData()
{
    ZAVTreeReferenceItem *custno = reference("CUSTNO", 7, 0, "N", "CUSTOMER");
    std::unique_ptr<QMimeData> mime(custno->mimeData());
    const QHash<QString, QString> values = decode(mime.get());
    QVERIFY(!mReferences->getUuid().isNull());
    QCOMPARE(ZAVTreeReferenceModel::findModel(QUuid(values.value("UUID"))), mReferences.get());
    QCOMPARE(values.value("DragSource"), QStringLiteral("REFERENCE"));
    QCOMPARE(keysInOrder(mime.get(), "ZAVTreeReferenceItem"),
             QStringList({"Name", "Size", "Type", "Decimals", "Table", "RefTable", "RefField", "UUID", "DragSource"}));
    // The identifier is copied before the model is destroyed. Afterwards the lookup must return
    // null, so that a payload outliving its model cannot lead to a dangling pointer.
    const QUuid gone = mReferences->getUuid();
    mReferences.reset();
    QVERIFY(!ZAVTreeReferenceModel::findModel(gone));
}

// --- drops -----------------------------------------------------------------------------------------

void TestRecordDragDrop::drops_data()
{
    QTest::addColumn<QString>("target");    // "format/field", "format" or "" for the root
    QTest::addColumn<bool>("ontoTheItem");  // row and column -1
    QTest::addColumn<QString>("type");      // of the reference
    // The number is the index of the chosen button: 0 is Overwrite, 1 is Keep and 2 is Cancel.
    QTest::addColumn<int>("answer");        // -1: no question expected
    QTest::addColumn<bool>("taken");
    // Compared only in rows where the drop is taken. After a refused drop the whole field state is
    // compared instead.
    QTest::addColumn<QString>("size");      // shown afterwards
    // The question comes only when field and reference are of the same kind. Here an "N" reference
    // meets an alphanumeric field, so its size is taken over directly.
    QTest::newRow("onto an alphanumeric field: no question, numeric now")
        << "FMT02/FIELD1" << true << "N" << -1 << true << "7";
    QTest::newRow("between rows: the field at the row") << "FMT02/FIELD1" << false << "N" << -1 << true << "7";
    QTest::newRow("onto a numeric field, Overwrite") << "FMT01/AMOUNT" << true << "N" << 0 << true << "7";
    // AMOUNT already shows 7 and the reference also brings 7, so the shown size cannot tell Keep
    // from Overwrite. The difference lies in the stored change, which is "=7" after Keep and empty
    // after Overwrite.
    QTest::newRow("onto a numeric field, Keep") << "FMT01/AMOUNT" << true << "N" << 1 << true << "7";
    QTest::newRow("onto a numeric field, Cancel") << "FMT01/AMOUNT" << true << "N" << 2 << false << "7";
    QTest::newRow("alphanumeric onto alphanumeric asks") << "FMT02/FIELD1" << true << "A" << 0 << true << "7";
    QTest::newRow("packed never asks") << "FMT01/AMOUNT" << true << "P" << -1 << true << "7";
    QTest::newRow("onto a format") << "FMT01" << true << "N" << -1 << false << "";
    QTest::newRow("onto the root") << "" << true << "N" << -1 << false << "";
    QTest::newRow("onto an indicator") << "CTL01/IN99" << true << "N" << -1 << false << "1";
}

void TestRecordDragDrop::drops()
{
    QFETCH(QString, target);
    QFETCH(bool, ontoTheItem);
    QFETCH(QString, type);
    QFETCH(int, answer);
    QFETCH(bool, taken);
    QFETCH(QString, size);
    mModel->showSubDisplay(target.startsWith("FMT02") ? "POPUP" : "MAIN");
    // "FMT01/AMOUNT" leads to the field AMOUNT, "FMT01" to the format item and an empty target to
    // the root.
    ZAVTreeItem *item = target.isEmpty() ? mModel->getRootItem()
        : target.contains('/')           ? value(target.section('/', 0, 0), target.section('/', 1))
                                         : mModel->findRecordItem(target);
    QVERIFY(item);
    const QString before = qobject_cast<R *>(item) ? fieldState(qobject_cast<R *>(item)) : QString();
    std::unique_ptr<QMimeData> mime(reference("REFNO", 7, 2, type, "STOCK")->mimeData());
    // The answer has to be queued before the drop, because the prompt is asked while
    // dropMimeData() runs.
    if (answer >= 0)
        mPrompt.choices = {answer};
    const QModelIndex index = mModel->index(item, 0);
    // By Qt's convention, row and column -1 mean a drop onto the index itself. Otherwise the row
    // counts within the parent, so the field's own row and its parent describe a drop between rows
    // that must reach the same field.
    const bool dropped = ontoTheItem ? mModel->dropMimeData(mime.get(), Qt::CopyAction, -1, -1, index)
                                     : mModel->dropMimeData(mime.get(), Qt::CopyAction, index.row(), 0, index.parent());
    QCOMPARE(dropped, taken);
    // Checks both directions: the question has to appear when an answer is planned and must stay
    // away when it is not.
    QCOMPARE(mPrompt.titles.contains("New Reference"), answer >= 0);
    if (answer >= 0) {
        QCOMPARE(mPrompt.texts.last(), QStringLiteral("Size and Decimal?"));
    }
    auto *field = qobject_cast<R *>(item);
    if (!taken) {
        if (field)
            QCOMPARE(fieldState(field), before);
        return;
    }
    QVERIFY(field->isRecordType(R::Referenced));
    QCOMPARE(field->data(R::TableColumn, Qt::EditRole).toString(), QStringLiteral("STOCK"));
    QCOMPARE(field->data(R::FieldColumn, Qt::EditRole).toString(), QStringLiteral("REFNO"));
    QCOMPARE(field->getDomElement().attribute("refTable"), QStringLiteral("STOCK"));
    const bool numeric = type == "N";
    // A "P" reference does not count as numeric here. Dropped on AMOUNT it takes away the Numeric
    // flag, and the decimals column then holds no RecordFieldSize either.
    QCOMPARE(field->isRecordType(R::Numeric), numeric);
    const RecordFieldSize stored = qvariant_cast<RecordFieldSize>(field->data(R::SizeColumn, Qt::EditRole));
    // orgValue is the size of the reference. It stays 7 whatever the answer was, because the
    // field's own deviation is kept apart from it in the change text.
    QCOMPARE(stored.orgValue, 7);
    if (answer == 1 && target == "FMT01/AMOUNT") {
        // The field keeps the size it showed, now as an absolute change.
        QCOMPARE(stored.getChange(), QStringLiteral("=7"));
    } else {
        QCOMPARE(stored.getChange(), QString());
    }
    QCOMPARE(field->data(R::SizeColumn, Qt::DisplayRole).toString(), size);
    // Decimals come only with a numeric reference.
    QCOMPARE(field->data(R::DecimalsColumn, Qt::EditRole).userType() == qMetaTypeId<RecordFieldSize>(), numeric);
}

void TestRecordDragDrop::keepAndOverwriteOfAReferencedField()
{
    // CUSTNO is referenced with the change "+2" on 7: it shows 9.
    R *custno = value("SFL01", "CUSTNO");
    QCOMPARE(custno->data(R::SizeColumn, Qt::DisplayRole).toString(), QStringLiteral("9"));
    std::unique_ptr<QMimeData> mime(reference("CUSTNO", 8, 0, "N", "CUSTOMER")->mimeData());
    // The answers are used up in order: Keep for the first drop, Overwrite for the second. Both
    // drops use the same payload.
    mPrompt.choices = {1, 0};
    QVERIFY(mModel->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, mModel->index(custno, 0)));
    RecordFieldSize size = qvariant_cast<RecordFieldSize>(custno->data(R::SizeColumn, Qt::EditRole));
    QCOMPARE(size.getChange(), QStringLiteral("+2"));
    // Keep preserves the relative change and applies it to the new reference size: 8 + 2 = 10,
    // where the field showed 7 + 2 = 9 before.
    QCOMPARE(size.size, 10);
    QVERIFY(mModel->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, mModel->index(custno, 0)));
    size = qvariant_cast<RecordFieldSize>(custno->data(R::SizeColumn, Qt::EditRole));
    QCOMPARE(size.getChange(), QString());
    QCOMPARE(size.size, 8);

    // A reference without table unbinds the field: plain size, no reference columns.
    QVERIFY(mModel->setReference(custno, {{"Size", "0"}, {"Type", "A"}, {"RefField", "X"}}));
    QVERIFY(!custno->isRecordType(R::Referenced));
    QCOMPARE(custno->data(R::TableColumn, Qt::EditRole).toString(), QString());
    QCOMPARE(custno->data(R::ReferenceColumn, Qt::EditRole).toString(), QString());
    QVERIFY(custno->data(R::SizeColumn, Qt::EditRole).userType() != qMetaTypeId<RecordFieldSize>());
    // Referenced sizes below 1 and decimals below 0 are raised.
    QVERIFY(mModel->setReference(custno, {{"Size", "-4"}, {"Decimals", "-1"}, {"Type", "N"}, {"RefTable", "T"},
                                          {"RefField", "F"}}));
    QCOMPARE(qvariant_cast<RecordFieldSize>(custno->data(R::SizeColumn, Qt::EditRole)).size, 1);
    QCOMPARE(qvariant_cast<RecordFieldSize>(custno->data(R::DecimalsColumn, Qt::EditRole)).size, 0);
}

// Only the first row is accepted. Each of the others changes one detail of it, so a refusal can be
// traced to the format, the UUID or the drag source.
void TestRecordDragDrop::refusedPayloads_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("uuid"); // "reference", "record", "unknown"
    QTest::addColumn<QString>("source");
    QTest::newRow("a reference of this designer") << "ZAVTreeReferenceItem" << "reference" << "REFERENCE";
    QTest::newRow("an unknown model") << "ZAVTreeReferenceItem" << "unknown" << "REFERENCE";
    QTest::newRow("another drag source") << "ZAVTreeReferenceItem" << "reference" << "OBJECT";
    QTest::newRow("no drag source") << "ZAVTreeReferenceItem" << "reference" << "";
    // The UUID belongs to a living model, but to the record model. The lookup among reference
    // models does not find it.
    QTest::newRow("a record model's identifier") << "ZAVTreeReferenceItem" << "record" << "REFERENCE";
    QTest::newRow("a record item's data") << "ZAVTreeRecordItem" << "reference" << "REFERENCE";
}

void TestRecordDragDrop::refusedPayloads()
{
    QFETCH(QString, format);
    QFETCH(QString, uuid);
    QFETCH(QString, source);
    const QString id = uuid == "reference" ? mReferences->getUuid().toString()
        : uuid == "record"                 ? mModel->getUuid().toString()
                                           : QUuid::createUuid().toString();
    QStringList entries{"Name#=#X", "Size#=#5", "Type#=#A", "Table#=#T", "RefTable#=#T", "RefField#=#X",
                        "UUID#=#" + id};
    // An empty source leaves the key out altogether instead of sending it with an empty value.
    if (!source.isEmpty())
        entries << "DragSource#=#" + source;
    std::unique_ptr<QMimeData> mime(handMade(format, entries));
    // The payload is of type "A" and AMOUNT is numeric, so the accepted row asks no question and
    // needs no queued answer.
    R *field = value("FMT01", "AMOUNT");
    const QString before = fieldState(field);
    const bool accepted = uuid == "reference" && source == "REFERENCE" && format == "ZAVTreeReferenceItem";
    QCOMPARE(mModel->dropMimeData(mime.get(), Qt::CopyAction, -1, -1, mModel->index(field, 0)), accepted);
    QCOMPARE(fieldState(field) == before, !accepted);
    // With IgnoreAction the result is true for every row, even for payloads that were just
    // refused: the action is dealt with before the payload matters.
    QVERIFY(mModel->dropMimeData(mime.get(), Qt::IgnoreAction, -1, -1, mModel->index(field, 0)));
}

// A single drop touches the columns, the type, the DOM attributes and the generated stylesheet
// entries. The test makes sure that undo and redo carry all of them together.
void TestRecordDragDrop::setReferenceThenUndo()
{
    QUndoStack stack;
    mModel->setUndoStack(&stack);
    // Generated stylesheet entries follow the field through the hooks.
    QDomElement output = mDocument.documentElement().firstChildElement("fileXSLtoTC").firstChildElement();
    // The element is a shared handle. What the model later writes into the branch inside the
    // document can be read through this variable.
    QDomElement branch = mDocument.createElement("xsl:if");
    branch.setAttribute("test", "CTL01");
    branch.appendChild(mDocument.createElement("Screen"));
    output.appendChild(branch);
    QDomElement input = mDocument.documentElement().firstChildElement("fileXSLfromTC").firstChildElement();
    input.appendChild(mDocument.createElement("xsl:if")).toElement().setAttribute("test", "CTL01");
    input.lastChildElement().appendChild(mDocument.createElement("DataIn"));
    R *amount = value("FMT01", "AMOUNT");
    // Has the entries of FMT01 written once, so that the variable's starting value can be checked
    // before the drop changes it.
    mModel->updateXslRecordStructure(mModel->index(amount->parentItem(), 0), amount->parentItem());
    // Searches the branch again on each call, so it reports the present state even if the model
    // has replaced the variable element in between.
    const auto variable = [&branch] {
        return ZAVXml::searchAttributeNode(branch, "xsl:variable", "name", "FMT01-AMOUNT").attribute("select");
    };
    QCOMPARE(variable(), QStringLiteral("substring(FMT01/Data/@rec, 1, 7 )"));
    const QString before = fieldState(amount);

    std::unique_ptr<QMimeData> mime(reference("CUSTNO", 11, 0, "A", "CUSTOMER")->mimeData());
    QVERIFY(mModel->dropMimeData(mime.get(), Qt::CopyAction, -1, -1, mModel->index(amount, 0)));
    const QString after = fieldState(amount);
    QVERIFY(after != before);
    QVERIFY(amount->isRecordType(R::Referenced | R::Alpha));
    QCOMPARE(amount->getTypeCode(), QStringLiteral("A"));
    // The length in the path follows the reference size, from 7 to 11, while the start position
    // stays 1.
    QCOMPARE(variable(), QStringLiteral("substring(FMT01/Data/@rec, 1, 11 )"));
    // One macro with the reference's name.
    QCOMPARE(stack.count(), 1);
    QCOMPARE(stack.text(0), QStringLiteral("Set Reference: CUSTNO"));

    stack.undo();
    // fieldState() also covers type flags, type codes and attributes, so undo has to bring back
    // the numeric type and remove the reference attributes, not just restore the size.
    QCOMPARE(fieldState(amount), before);
    QCOMPARE(variable(), QStringLiteral("substring(FMT01/Data/@rec, 1, 7 )"));
    stack.redo();
    QCOMPARE(fieldState(amount), after);
    QCOMPARE(variable(), QStringLiteral("substring(FMT01/Data/@rec, 1, 11 )"));
    // The stack is a local variable, while the model lives until cleanup(). Detaching it here
    // keeps the model from holding a pointer to a destroyed stack.
    mModel->setUndoStack(nullptr);
}

// Supplies main(), which runs the private slots as tests. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestRecordDragDrop)
#include "tst_recorddragdrop.moc"
