// The reference tree: its columns and items, and the drag data of a reference as the record tree
// reads them.

#include "duravo.h"
#include "zavtreereferenceitem.h"
#include "zavtreereferencemodel.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSize>
#include <QUuid>
#include <QtTest>

// Every test function here builds its own model or item and the class holds no state, so the
// functions can run alone or in any order.
class TestZAVTreeReferenceModel : public QObject
{
    Q_OBJECT

private slots:
    void newModel();
    void referenceItems();
    void modelTesterOverAFilledTree();
    void dragDataOfTheFirstIndexOnly();
    void dragData_data();
    void dragData();
};

namespace {

// Creates a reference without a parent, so the caller has to insert it into a model. The CCSID,
// description and library are filler. The Ref-Table and Field columns are left unset, yet dragData
// expects RefTable and RefField entries, which there equal the table and the name.
ZAVTreeReferenceItem *makeReference(const QString &name, int size, int decimals, const QString &type,
                                    const QString &table)
{
    auto *item = new ZAVTreeReferenceItem;
    item->setData(ZAVTreeReferenceItem::NameColumn, name, Qt::EditRole);
    item->setData(ZAVTreeReferenceItem::SizeColumn, size, Qt::EditRole);
    item->setData(ZAVTreeReferenceItem::DecimalsColumn, decimals, Qt::EditRole);
    item->setData(ZAVTreeReferenceItem::CcsidColumn, 273, Qt::EditRole);
    item->setData(ZAVTreeReferenceItem::DescriptionColumn, QStringLiteral("about %1").arg(name), Qt::EditRole);
    item->setData(ZAVTreeReferenceItem::TypeColumn, type, Qt::EditRole);
    item->setData(ZAVTreeReferenceItem::LibraryColumn, QStringLiteral("LIB"), Qt::EditRole);
    item->setData(ZAVTreeReferenceItem::TableColumn, table, Qt::EditRole);
    return item;
}

// Tables with their fields, as a designer fills the tree.
void fill(ZAVTreeReferenceModel *model)
{
    // Gives three tables with four fields each. Field f has size 5 + f and f decimals, so FIELD2
    // has size 7 and 2 decimals. Each table is inserted before its fields, so an attached tester
    // sees every row arrive in a live model.
    for (int t = 0; t < 3; ++t) {
        const QString table = QStringLiteral("TABLE%1").arg(t);
        ZAVTreeReferenceItem *tableItem = makeReference(table, 0, 0, QString(), table);
        model->insertItem(model->getRootItem(), tableItem, t, ZAVTreeModelTypes::UserEdit);
        for (int f = 0; f < 4; ++f)
            model->insertItem(tableItem, makeReference(QStringLiteral("FIELD%1").arg(f), 5 + f, f, "N", table), f,
                              ZAVTreeModelTypes::UserEdit);
    }
}

// Reads drag data by the same route as a drop: the payload becomes text, and the text becomes a
// hash of its entries.
QHash<QString, QString> decode(const QMimeData *mime)
{
    return GetDuravo()->convertToHash(ZAVTreeModel::decodeMimeData(mime));
}

} // namespace

void TestZAVTreeReferenceModel::newModel()
{
    ZAVTreeReferenceModel model;
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 10);
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"Name", "Size", "Dec.", "CCSID", "Description", "Type", "Ref-Table", "Field",
                                   "Library", "Table"}));
    QCOMPARE(model.headerData(4, Qt::Horizontal, Qt::SizeHintRole).toSize(), QSize(200, 25));
    QCOMPARE(model.headerData(5, Qt::Horizontal, Qt::SizeHintRole).toSize(), QSize(20, 25));
    // The model accepts no dropped format, although the drags it starts do carry one. An empty
    // selection gives null instead of an empty data object.
    QVERIFY(model.mimeTypes().isEmpty());
    QVERIFY(!model.mimeData({}));
    QCOMPARE(model.getRootItem()->getItemKind(), int(ZAVTreeItem::ReferenceItem));
}

void TestZAVTreeReferenceModel::referenceItems()
{
    ZAVTreeReferenceItem item;
    QCOMPARE(item.columnCount(), 10);
    QCOMPARE(item.getItemKind(), 5);
    QCOMPARE(QString::fromLatin1(item.metaObject()->className()), QStringLiteral("ZAVTreeReferenceItem"));
    // Runs to column 10, one past the last, to show that the flags do not depend on the column.
    // The value 37 is 32 + 4 + 1: enabled, drag enabled and selectable, so neither editable nor a
    // drop target.
    for (int c = 0; c < 11; ++c)
        QCOMPARE(int(item.flags(c)), 37);

    ZAVTreeReferenceModel model;
    fill(&model);
    const QModelIndex field = model.index(1, 0, model.index(0, 0));
    QVERIFY(field.isValid());
    QVERIFY(!(model.flags(field) & Qt::ItemIsEditable));
    QVERIFY(!(model.flags(field) & Qt::ItemIsDropEnabled));
    QVERIFY(model.flags(field) & Qt::ItemIsDragEnabled);
    QCOMPARE(model.data(field).toString(), QStringLiteral("FIELD1"));
}

// The tester is attached before filling, so it checks every insertion. Removing the middle table
// takes its four fields along and leaves two top rows.
void TestZAVTreeReferenceModel::modelTesterOverAFilledTree()
{
    ZAVTreeReferenceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fill(&model);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.rowCount(model.index(2, 0)), 4);
    model.removeItem(model.getRootItem()->child(1), ZAVTreeModelTypes::DeleteEdit);
    QCOMPARE(model.rowCount(), 2);
}

void TestZAVTreeReferenceModel::dragDataOfTheFirstIndexOnly()
{
    ZAVTreeReferenceModel model;
    model.setUuid(QUuid::createUuid());
    fill(&model);
    const QModelIndex table = model.index(0, 0);
    // The first index points at column 3 of FIELD2, followed by another field and a table. The
    // drag must describe FIELD2 as a whole, so the column has no influence and the later indexes
    // are ignored.
    const QModelIndexList selection{model.index(2, 3, table), model.index(0, 0, table), model.index(1, 0)};
    std::unique_ptr<QMimeData> mime(model.mimeData(selection));
    QVERIFY(mime);
    QCOMPARE(mime->formats(), QStringList{"ZAVTreeReferenceItem"});
    const QHash<QString, QString> entries = decode(mime.get());
    QCOMPARE(entries.value("Name"), QStringLiteral("FIELD2"));
    QCOMPARE(entries.value("UUID"), model.getUuid().toString());

    // An index of another model carries no item of this one.
    ZAVTreeReferenceModel other;
    fill(&other);
    QVERIFY(!model.mimeData({other.index(0, 0)}));
}

// The expected text stops before the UUID, which differs on every run and is appended in the test.
// Only the exact type N adds a Decimals entry, and it is written even when the value is 0.
void TestZAVTreeReferenceModel::dragData_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("numeric field carries its decimals")
        << "N"
        << "Name#=#CUSTNO#SEP#Size#=#7#SEP#Type#=#N#SEP#Decimals#=#0#SEP#Table#=#CUSTOMER#SEP#RefTable#=#CUSTOMER"
           "#SEP#RefField#=#CUSTNO";
    QTest::newRow("alphanumeric field has no decimals entry")
        << "A" << "Name#=#CUSTNO#SEP#Size#=#7#SEP#Type#=#A#SEP#Table#=#CUSTOMER#SEP#RefTable#=#CUSTOMER#SEP#RefField#=#CUSTNO";
    QTest::newRow("lower-case n is not numeric")
        << "n" << "Name#=#CUSTNO#SEP#Size#=#7#SEP#Type#=#n#SEP#Table#=#CUSTOMER#SEP#RefTable#=#CUSTOMER#SEP#RefField#=#CUSTNO";
}

void TestZAVTreeReferenceModel::dragData()
{
    QFETCH(QString, type);
    QFETCH(QString, expected);
    ZAVTreeReferenceModel model;
    const QUuid uuid = QUuid::createUuid();
    model.setUuid(uuid);
    ZAVTreeReferenceItem *item = makeReference("CUSTNO", 7, 0, type, "CUSTOMER");
    // The insertion must come before mimeData. The item itself is asked for the data, and the UUID
    // expected in it belongs to the model.
    QVERIFY(model.insertItem(model.getRootItem(), item, 0, ZAVTreeModelTypes::UserEdit));
    std::unique_ptr<QMimeData> mime(item->mimeData());
    QCOMPARE(mime->formats(), QStringList{"ZAVTreeReferenceItem"});

    // The bytes: one data-stream text, big-endian length then UTF-16BE.
    QByteArray bytes = mime->data("ZAVTreeReferenceItem");
    QDataStream in(&bytes, QIODevice::ReadOnly);
    // A fixed stream version keeps the reading independent of the default of the Qt release in
    // use.
    in.setVersion(QDataStream::Qt_4_8);
    QString text;
    in >> text;
    QCOMPARE(in.status(), QDataStream::Ok);
    // Nothing may follow the one string, otherwise a reader that expects a single text would leave
    // bytes behind.
    QVERIFY(in.atEnd());
    // Compares the whole text, so the order of the entries is pinned as well as their values.
    QCOMPARE(text, expected + "#SEP#UUID#=#" + uuid.toString() + "#SEP#DragSource#=#REFERENCE");

    const QHash<QString, QString> entries = decode(mime.get());
    QCOMPARE(entries.value("DragSource"), QStringLiteral("REFERENCE"));
    // This entry is not in the text compared above. It is added during decoding, so a receiver can
    // tell from the hash which format was dropped.
    QCOMPARE(entries.value("MimeDataType"), QStringLiteral("ZAVTreeReferenceItem"));
}

QTEST_MAIN(TestZAVTreeReferenceModel)
#include "tst_zavtreereferencemodel.moc"
