// Object items: a new item, name column and name attribute kept equal, the properties over the
// attribute items, reloading attributes, and finding a dragged item again from its drag data.

#include "duravo.h"
#include "objectfixtures.h"
#include "testsupport.h"
#include "zavxml.h"
#include "zavitemroles.h"

#include <QMimeData>
#include <QtTest>

using A = ZAVTreeAttributeItem;

// Tests object items of the tree together with the model, the attribute items below them and the
// DOM element behind them. Most tests build a fresh QDomDocument and ZAVTreeObjectModel, add
// objects through ObjectFixtures::addObject, change one side and then compare the tree side with
// the element's attributes or children. The drag tests follow an object out through mimeData()
// into encoded text and back through decodeMimeData() and fromMimeData(). The tests share the
// attribute catalogue, which initTestCase() loads from mDir before anything else;
// pluginTypesAreCarriedToo() swaps it for its own and has to load the shared one again.
class TstZAVTreeObjectItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newItem();
    void nameColumnAndNameAttributeStayEqual();
    void refusedNameChangesNothing();
    void properties();
    void reloadAttributesKeepsTheElement();
    // Qt Test pairs a slot with the slot of the same name plus "_data": the data slot runs first,
    // then the test runs once for each row. Renaming one without the other leaves the test without
    // its rows.
    void fromMimeData_data();
    void fromMimeData();
    void modelTables();
    void recordDropSetsTheVariable();
    void childElementsFollowTheTree_data();
    void childElementsFollowTheTree();
    void childWithoutElementIsRefused();
    void attributeCollections();
    void assignmentSignalsCanBeCut();
    void dragDataCarriesTheObject();
    void pluginTypesAreCarriedToo();
    void dragDataKeys_data();
    void dragDataKeys();

private:
    // Directory of the shared catalogue. It is a member so that it outlives the single tests and
    // can be loaded from again after a test has replaced the catalogue.
    QTemporaryDir mDir;
};

void TstZAVTreeObjectItem::initTestCase()
{
    // When this check fails, Qt Test skips the test functions, so a broken catalogue shows up as
    // one failure here and not as many puzzling ones later.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir));
}

void TstZAVTreeObjectItem::newItem()
{
    ZAVTreeObjectItem item(QStringLiteral("ComboBox"));
    QCOMPARE(item.objectName(), QStringLiteral("ComboBox"));
    QCOMPARE(item.data(0, Qt::EditRole).toString(), QStringLiteral("ComboBox"));
    QCOMPARE(int(item.getDefaultFlags()), 0x2D);
    QCOMPARE(item.getItemKind(), int(ZAVTreeItem::ObjectItem));
    // An item without attributes still answers every getter used here: -1 for the position and the
    // column, an empty string for the name.
    QCOMPARE(item.x(), -1.0);
    QCOMPARE(item.col(), -1);
    QCOMPARE(item.itemName(), QString());
    // The raw value of a missing attribute is the number 0, while itemName() gives an empty string
    // for the same gap. Code that reads by type must not expect an empty text.
    QCOMPARE(item.attributeValueByType(A::AttributeName), QVariant(0));
    QCOMPARE(item.data(0, ZAVTreeRoles::GroupBoxToolsRole), QVariant(false));
    // Storing an empty type name does not make the role empty: reading it back gives the fallback
    // "Object".
    item.setData(0, QString(), ZAVTreeRoles::TypeNameRole);
    QCOMPARE(item.data(0, ZAVTreeRoles::TypeNameRole).toString(), QStringLiteral("Object"));
    // This role belongs to the whole item and not to a cell: a value written through column 0 is
    // read back through column 3.
    QVERIFY(item.setData(0, QStringLiteral("more"), ZAVTreeRoles::RecordBufferRole));
    QCOMPARE(item.data(3, ZAVTreeRoles::RecordBufferRole).toString(), QStringLiteral("more"));
}

void TstZAVTreeObjectItem::nameColumnAndNameAttributeStayEqual()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "Label1"}});
    QCOMPARE(label->itemName(), QStringLiteral("Label1"));
    // The edit goes in through the model, as a view would do it. It must reach the QObject name,
    // the column text, the name attribute and the DOM element, since other code may read any of
    // them.
    QVERIFY(model.setData(model.index(label, 0), QStringLiteral("Label2"), Qt::EditRole));
    QCOMPARE(label->objectName(), QStringLiteral("Label2"));
    QCOMPARE(label->data(0, Qt::EditRole).toString(), QStringLiteral("Label2"));
    QCOMPARE(label->itemName(), QStringLiteral("Label2"));
    QCOMPARE(label->getDomElement().attribute("Name"), QStringLiteral("Label2"));
    QCOMPARE(label->getName(), QStringLiteral("Label2"));
    // Column 1 never touches the name.
    label->setData(1, QStringLiteral("v"), Qt::EditRole);
    QCOMPARE(label->itemName(), QStringLiteral("Label2"));

    // The opposite way in: the name is set on the item and not through the column, and has to
    // arrive in the same places.
    label->setItemName(QStringLiteral("Label3"));
    QCOMPARE(label->objectName(), QStringLiteral("Label3"));
    // The name column adds the column attribute's value to the plain name.
    QCOMPARE(label->data(0, ZAVTreeRoles::PlainNameRole).toString(), QStringLiteral("Label3"));
    QCOMPARE(label->data(0, Qt::DisplayRole).toString(), QStringLiteral("Label3 : C=0"));
    QCOMPARE(label->getDomElement().attribute("Name"), QStringLiteral("Label3"));
}

void TstZAVTreeObjectItem::refusedNameChangesNothing()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    // Both labels are in the same model, so the name "Taken" is in use when the second one asks
    // for it.
    ObjectFixtures::addObject(model, doc, "Label", {{"Name", "Taken"}});
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "Mine"}});
    // A refused edit returns false and leaves column, object name and element at "Mine". Were one
    // of them written before the check, they would differ from then on.
    QVERIFY(!label->setData(0, QStringLiteral("Taken"), Qt::EditRole));
    QCOMPARE(label->data(0, Qt::EditRole).toString(), QStringLiteral("Mine"));
    QCOMPARE(label->objectName(), QStringLiteral("Mine"));
    QCOMPARE(label->getDomElement().attribute("Name"), QStringLiteral("Mine"));
    // An empty name is refused in the same way as a duplicate.
    QVERIFY(!label->setData(0, QString(), Qt::EditRole));
}

void TstZAVTreeObjectItem::properties()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(
        model, doc, "Label",
        {{"Name", "L1"}, {"x", "3"}, {"C", "7.9"}, {"T", "shown"}, {"Text", "long"}, {"layout", "hs"}});
    QCOMPARE(label->property("x").toDouble(), 3.0);
    // The column is cut to a whole number and not rounded: "7.9" gives 7, where rounding would
    // give 8.
    QCOMPARE(label->property("col").toInt(), 7);
    // A number written through a property reaches the element with two decimals, so 4.0 is stored
    // as "4.00". Comparisons with the element's text have to allow for that.
    label->setProperty("y", 4.0);
    QCOMPARE(label->getDomElement().attribute("y"), QStringLiteral("4.00"));
    // Negative columns are kept as they are. A test for "less than zero" is therefore not the same
    // as a test for the -1 of an item without attributes.
    label->setCol(-2);
    QCOMPARE(label->col(), -2);
    // Writing the text goes to "Text"; reading reads "T".
    label->setItemText(QStringLiteral("new"));
    QCOMPARE(label->itemText(), QStringLiteral("shown"));
    QCOMPARE(label->getDomElement().attribute("Text"), QStringLiteral("new"));
    // Reading the layout reads "layout"; writing writes "Layout".
    label->setLayoutType(QStringLiteral("vs"));
    QCOMPARE(label->layoutType(), QStringLiteral("hs"));
    QCOMPARE(label->getDomElement().attribute("Layout"), QStringLiteral("vs"));
    QCOMPARE(label->attributeValueByType(A::AttributeName).toString(), QStringLiteral("L1"));
}

void TstZAVTreeObjectItem::reloadAttributesKeepsTheElement()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"T", "before"}});
    const int rows = label->childCount();
    QVERIFY(rows > 0);
    // The QPointer turns null when its item is destroyed, which shows below that the old attribute
    // items are really gone after the reload.
    QPointer<A> old = A::findAttributeByName(label, "T");
    // Writing straight to the element bypasses the attribute items, so "after" can reach the tree
    // only by way of the reload.
    label->getDomElement().setAttribute("T", "after");
    label->reloadAttributes();
    // The old items are deleted during the call and not later by the event loop. A plain pointer
    // to an attribute item must not be used across reloadAttributes().
    QVERIFY(!old);
    // The same number of rows shows that the new items replace the old ones and are not added to
    // them.
    QCOMPARE(label->childCount(), rows);
    QCOMPARE(A::findAttributeByName(label, "T")->data(1, Qt::EditRole).toString(), QStringLiteral("after"));
    // Removing the old items must not take their attributes out of the element, or the reload
    // would have nothing left to read.
    QCOMPARE(label->getDomElement().attribute("Name"), QStringLiteral("L1"));
}

void TstZAVTreeObjectItem::fromMimeData_data()
{
    // The kind selects how the drag data or the tree is changed between the drag and the lookup.
    // Apart from "own drag", each row expects a null pointer.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("found");
    QTest::newRow("own drag") << "own" << true;
    QTest::newRow("another model's id") << "foreign" << false;
    QTest::newRow("a deleted item") << "deleted" << false;
    QTest::newRow("a closed model") << "closed" << false;
    QTest::newRow("garbage address") << "garbage" << false;
    QTest::newRow("no object format") << "plain" << false;
}

void TstZAVTreeObjectItem::fromMimeData()
{
    QFETCH(QString, kind);
    QFETCH(bool, found);

    QDomDocument doc;
    // The model is on the heap so that the "closed" row can delete it before the lookup. In the
    // other rows the delete at the end frees it; deleting the null pointer does nothing.
    auto *model = new ZAVTreeObjectModel;
    ZAVTreeObjectModel other;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(*model, doc, "Label", {{"Name", "L1"}});
    std::unique_ptr<QMimeData> mime(label->mimeData());
    QVERIFY(mime);
    // The text is taken while the item still exists. In the "deleted" and "closed" rows it then
    // carries the address of freed memory, so the lookup must give null without relying on that
    // address.
    QString text = ZAVTreeModel::decodeMimeData(mime.get());
    // The address stays valid and the other model exists too; only the pairing is wrong. An item
    // is found only under the id of its own model.
    if (kind == "foreign")
        text.replace(model->getUuid().toString(), other.getUuid().toString());
    // The pattern runs up to the next '#', where the separator begins, so just the address is
    // replaced and the entries after it stay intact.
    if (kind == "garbage")
        text.replace(QRegularExpression("Address#=#[^#]*"), "Address#=#AAAAAAAAAAA=");
    if (kind == "deleted") {
        // removeItem() takes the item out of the model without deleting it, hence the separate
        // delete.
        model->removeItem(label, ZAVTreeModelTypes::DeleteEdit);
        delete label;
        label = nullptr;
    }
    if (kind == "closed") {
        delete model;
        model = nullptr;
        label = nullptr;
    }
    QMimeData copy;
    // The same text under the plain text format must not count as an object: the format name
    // decides.
    if (kind == "plain")
        copy.setText(text);
    else
        copy.setData("ZAVTreeObjectItem", ZAVTreeModel::encodeMimeText(text));
    QCOMPARE(ZAVTreeObjectItem::fromMimeData(&copy) != nullptr, found);
    if (found)
        QCOMPARE(ZAVTreeObjectItem::fromMimeData(&copy), label);
    delete model;
}

void TstZAVTreeObjectItem::modelTables()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectModel second;
    // Each model needs an id of its own, because drag data names its model by this id.
    QVERIFY(!model.getUuid().isNull());
    QVERIFY(model.getUuid() != second.getUuid());
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(model.getObjectRootItem()->getTypeName(), QStringLiteral("Root"));
    ZAVTreeObjectItem *one = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "One"}});
    ZAVTreeObjectItem *part = ObjectFixtures::addObject(model, doc, "VE", {{"Name", "Part"}}, one);
    // Part is in the tree and has a name, but once marked as a sub-object it is expected to be
    // absent from the name table, which lists just "One".
    part->setSubObjectMark(true);
    model.setDisplayRootItem(model.getRootItem());
    const QHash<QString, ZAVTreeItem *> names = model.getObjectNameTable();
    QCOMPARE(names.keys(), QStringList{"One"});
    QCOMPARE(model.findObjectItem("One"), one);
    QVERIFY(model.getSubDisplayModes().isEmpty());
    // An unknown type takes the definition of unknown objects.
    QVERIFY(A::findAttributeByFlags(part, A::AttributeName));
    // Comparing two QDomNode values asks whether they are the same node, not whether their
    // contents are alike. So Part's element must hang directly below the element of One.
    QCOMPARE(part->getDomElement().parentNode(), QDomNode(one->getDomElement()));
}

void TstZAVTreeObjectItem::recordDropSetsTheVariable()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    // The drop target is a plain QObject. It is matched to the tree object through its objectName,
    // here "L1".
    QObject named;
    named.setObjectName(QStringLiteral("L1"));

    // Two texts: the last one describes the field.
    QByteArray twoTexts = ZAVTreeModel::encodeMimeText(QStringLiteral("SubStringOut#=#OLD"));
    twoTexts += ZAVTreeModel::encodeMimeText(QStringLiteral("Name#=#F#SEP#SubStringOut#=#$FMT01-NAME"));
    QMimeData mime;
    mime.setData(QStringLiteral("ZAVTreeRecordItem"), twoTexts);
    QVERIFY(model.applyRecordDrop(&named, &mime));
    QCOMPARE(label->getDomElement().attribute("fmtVariable"), QStringLiteral("$FMT01-NAME"));

    // A cut text, an unknown object and missing data change nothing.
    QMimeData cut;
    // Three bytes are missing at the end, so the second text is incomplete while the first is
    // still whole. The drop is refused altogether and does not fall back to "OLD".
    cut.setData(QStringLiteral("ZAVTreeRecordItem"), twoTexts.left(twoTexts.size() - 3));
    QVERIFY(!model.applyRecordDrop(&named, &cut));
    QObject unknown;
    unknown.setObjectName(QStringLiteral("L9"));
    QVERIFY(!model.applyRecordDrop(&unknown, &mime));
    QVERIFY(!model.applyRecordDrop(&named, nullptr));
    QCOMPARE(label->getDomElement().attribute("fmtVariable"), QStringLiteral("$FMT01-NAME"));
}

void TstZAVTreeObjectItem::childElementsFollowTheTree_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("appended");
    QTest::addColumn<QStringList>("order");
    // Children of the parent: its attribute rows, then objects A and B.
    QTest::newRow("after the attribute rows and A: after A's element")
        << -2 << int(ZAVTreeModelTypes::UserEdit) << false << QStringList{"A", "New", "B", "Text"};
    // Row 0 lies before the attribute rows, which have no child elements of their own. The
    // element's place therefore follows from the neighbouring objects and not from the row number.
    QTest::newRow("first: before A's element") << 0 << int(ZAVTreeModelTypes::UserEdit) << false
                                               << QStringList{"New", "A", "B", "Text"};
    QTest::newRow("last: after B's element") << -1 << int(ZAVTreeModelTypes::UserEdit) << false
                                             << QStringList{"A", "B", "New", "Text"};
    QTest::newRow("leaving the document alone") << 0 << int(ZAVTreeModelTypes::QuietAppend) << false
                                                << QStringList{"A", "B", "Text"};
    // The element already stands at the end of the parent's element (a catalogue drop makes it so).
    QTest::newRow("between A and B, appended before: moved after A")
        << -2 << int(ZAVTreeModelTypes::UserEdit) << true << QStringList{"A", "New", "B", "Text"};
    QTest::newRow("first, appended before: moved before A") << 0 << int(ZAVTreeModelTypes::UserEdit) << true
                                                           << QStringList{"New", "A", "B", "Text"};
    // The element is already behind B's, which satisfies the order of the tree, so it is not moved
    // in front of "Text".
    QTest::newRow("last, appended before: stays") << -1 << int(ZAVTreeModelTypes::UserEdit) << true
                                                  << QStringList{"A", "B", "Text", "New"};
}

void TstZAVTreeObjectItem::childElementsFollowTheTree()
{
    QFETCH(int, row);
    QFETCH(int, options);
    QFETCH(bool, appended);
    QFETCH(QStringList, order);
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *parent = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "P"}});
    ZAVTreeObjectItem *a = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "A"}}, parent);
    ObjectFixtures::addObject(model, doc, "Label", {{"Name", "B"}}, parent);
    // "Text" is put into the document directly and gets no tree item. It shows where a new element
    // lands among nodes the tree does not know.
    parent->getDomElement().appendChild(doc.createElement(QStringLiteral("Text")));
    QDomElement element = doc.createElement(QStringLiteral("Label"));
    element.setAttribute(QStringLiteral("Name"), QStringLiteral("New"));
    if (appended)
        parent->getDomElement().appendChild(element);
    auto *item = new ZAVTreeObjectItem(QStringLiteral("Label"));
    item->setDomElement(element);
    // With A at row 5, for example, -2 gives row 6, directly after A and before B.
    const int at = row == -2 ? a->row() + 1 : row == -1 ? parent->childCount() : row;
    QVERIFY(model.addItem(parent, item, at, ZAVTreeModelTypes::ActionOptions(options)));
    QStringList names;
    // Elements without a Name are listed by tag, so "Text" appears in the order as well.
    for (QDomElement e = parent->getDomElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << (e.hasAttribute("Name") ? e.attribute("Name") : e.tagName());
    QCOMPARE(names, order);
}

void TstZAVTreeObjectItem::childWithoutElementIsRefused()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *parent = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "P"}});
    const int before = parent->childCount();
    // Comparing the whole document as text also catches a change made before the child was
    // refused.
    const QString document = doc.toString();
    // The item lives on the stack. A refused child stays with the caller, so the parent must not
    // keep or delete it.
    ZAVTreeObjectItem loose(QStringLiteral("Label"));
    QVERIFY(!parent->insertChild(0, &loose, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(parent->childCount(), before);
    QCOMPARE(doc.toString(), document);
}

void TstZAVTreeObjectItem::attributeCollections()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"x", "3"}});
    ZAVTreeObjectItem *child = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "C1"}, {"x", "5"}}, label);
    // The child object has attributes too; the owner check below makes sure that none of them slip
    // into the label's list.
    const QList<A *> own = label->getAttributeItems();
    QVERIFY(!own.isEmpty());
    for (A *a : own)
        QCOMPARE(a->getOwnerObjectItem(), label);
    // Each group row comes before its rows.
    QVERIFY(own.first()->getAttributeType().testFlag(A::AttributeHeader));
    QCOMPARE(own.at(1)->parentItem(), own.first());

    // The child also has an x, with the value 5, but the search stops at the object's own
    // attributes and gives one item.
    QCOMPARE(ZAVTreeObjectItem::getAttributeItemsByType(label, A::AttributeX), QList<A *>{A::findAttributeByName(label, "x")});
    // Type 0 has no flag set and matches nothing, rather than everything. The object search below
    // treats 0 alike.
    QVERIFY(ZAVTreeObjectItem::getAttributeItemsByType(label, 0).isEmpty());
    // The starting point must be an object item: from an attribute item the result is empty, even
    // though that item itself has the wanted type.
    QVERIFY(ZAVTreeObjectItem::getAttributeItemsByType(A::findAttributeByName(label, "x"), A::AttributeX).isEmpty());

    QCOMPARE(ZAVTreeObjectItem::findChildObjectByAttribute(label, A::AttributeName, QStringLiteral("C1")), child);
    QCOMPARE(ZAVTreeObjectItem::findChildObjectByAttribute(label, A::AttributeName, QStringLiteral("nobody")), nullptr);
    QCOMPARE(ZAVTreeObjectItem::findChildObjectByAttribute(label, 0, QStringLiteral("C1")), nullptr);
}

void TstZAVTreeObjectItem::assignmentSignalsCanBeCut()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    ZAVTreeObjectItem *child = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "C1"}}, label);
    // The cut comes after both objects are built and before the values are set, and one call on
    // the parent covers the child as well.
    ZAVTreeObjectItem::disconnectAssignmentSignals(label);
    // Neither the object's nor its child's attributes reach the model any more.
    QVERIFY(A::setAttributeValue(label, "T", QStringLiteral("{$FMT01-NAME}"), false));
    QVERIFY(A::setAttributeValue(child, "T", QStringLiteral("{$FMT01-CITY}"), false));
    // The attribute is still recognised as an assignment. The empty list below is thus due to the
    // cut signals and not to a value that was not understood.
    QVERIFY(A::findAttributeByName(child, "T")->getAttributeType().testFlag(A::AttributeAssignment));
    QVERIFY(model.getAssignmentItems().isEmpty());
}

namespace {

// Decodes the drag data and splits it into its entries by key. A QHash has no order, so a test
// that cares about the order of the keys has to split the text itself.
QHash<QString, QString> dragEntries(const QMimeData *mime)
{
    return GetDuravo()->convertToHash(ZAVTreeModel::decodeMimeData(mime));
}

} // namespace

void TstZAVTreeObjectItem::dragDataCarriesTheObject()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"x", "4"}});
    QDomElement element = label->getDomElement();
    // "Data" and "Tables" are the ones to be left behind. "Tables" merely begins with the known
    // word "Table", which is not enough for a match.
    for (const char *tag : {"VE", "Data", "VE", "xsl:choose", "Tables", "Table", "Label"})
        element.appendChild(doc.createElement(QLatin1String(tag)));
    element.firstChildElement(QStringLiteral("VE")).appendChild(doc.createElement(QStringLiteral("TR")));
    std::unique_ptr<QMimeData> mime(label->mimeData());
    QVERIFY(mime);
    QCOMPARE(mime->formats(), QStringList{QStringLiteral("ZAVTreeObjectItem")});
    // The permitted targets travel as a dynamic property of the mime object and not as part of the
    // encoded text.
    QCOMPARE(mime->property("DropOnObjects").toStringList(), label->getDropOnObjects());

    QDomDocument drag;
    // The object's XML is carried in Base64 inside its entry, which keeps it clear of the '#'
    // marks that separate the entries. It is a complete document: a ROOT element with the object
    // as its first child.
    QVERIFY(drag.setContent(QByteArray::fromBase64(dragEntries(mime.get()).value("ObjectDomElement").toLatin1())));
    QCOMPARE(drag.doctype().name(), QStringLiteral("DragAndDrop"));
    const QDomElement copy = drag.documentElement().firstChildElement();
    QCOMPARE(drag.documentElement().tagName(), QStringLiteral("ROOT"));
    QCOMPARE(copy.tagName(), QStringLiteral("Label"));
    QCOMPARE(copy.attribute("x"), QStringLiteral("4"));
    QStringList carried;
    for (QDomElement c = copy.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        carried << c.tagName();
    // Object types and structural elements as whole words; value entries keep their children.
    QCOMPARE(carried, (QStringList{"VE", "VE", "xsl:choose", "Table", "Label"}));
    QCOMPARE(copy.firstChildElement().firstChildElement().tagName(), QStringLiteral("TR"));
    // The document of the display is unchanged.
    QCOMPARE(element.childNodes().count(), 7);
}

void TstZAVTreeObjectItem::pluginTypesAreCarriedToo()
{
    // A plug-in's catalogue file adds its types to those a dragged object carries along.
    QTemporaryDir dir;
    QVERIFY(ZavTest::writeFile(dir.filePath("objects.xml"),
                               "<ROOT><ObjectAttributes><Label><Groups><General><Attribute name=\"Name\" "
                               "type=\"string\"/></General></Groups></Label></ObjectAttributes></ROOT>"));
    QVERIFY(ZavTest::writeFile(dir.filePath("gauge_objects.xml"),
                               "<ROOT><ObjectAttributes><Gauge/><Dial/><Meter/><ZAVSpark/></ObjectAttributes></ROOT>"));
    // The catalogue is held in a static document shared by the tests. It is emptied first so that
    // the files of this directory are read in place of the catalogue already loaded.
    ZAVXml::sDocObjectAttributes = QDomDocument();
    QVERIFY(!ZAVXml::readObjectAttributesFromFiles(dir.path()).isNull());

    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    QDomElement element = label->getDomElement();
    // A prefix and a name count as separate words: "Gauge:Gauge" matches the type Gauge, while
    // "Other:Other" contains no known type.
    for (const char *tag : {"Gauge:Gauge", "Gauges", "Dial", "Other:Other", "Meter:Meter", "Spark", "ZAVSpark"})
        element.appendChild(doc.createElement(QLatin1String(tag)));
    std::unique_ptr<QMimeData> mime(label->mimeData());
    // The shared catalogue is put back as soon as the drag data exists. A failing check returns
    // from the function at once, so restoring it after the checks below could leave the later
    // tests with the wrong catalogue.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir));
    QVERIFY(mime);
    QDomDocument drag;
    QVERIFY(drag.setContent(QByteArray::fromBase64(dragEntries(mime.get()).value("ObjectDomElement").toLatin1())));
    QStringList carried;
    for (QDomElement c = drag.documentElement().firstChildElement().firstChildElement(); !c.isNull();
         c = c.nextSiblingElement())
        carried << c.tagName();
    // Whole words of the type names, "ZAV" taken off: "Gauges" and "ZAVSpark" are no type here.
    QCOMPARE(carried, (QStringList{"Gauge:Gauge", "Dial", "Meter:Meter", "Spark"}));
}

void TstZAVTreeObjectItem::dragDataKeys_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("keys");
    // The keys are compared as a list, so their order counts too. An object outside a model has
    // neither a model id nor a parent name; the root has the id but no parent.
    QTest::newRow("an object in a model") << "model" << QStringList{"UUID", "ObjectParentName", "ObjectDomElement", "Address", "ObjectTypeName", "MimeDataType"};
    QTest::newRow("an object outside any model") << "loose" << QStringList{"ObjectDomElement", "Address", "ObjectTypeName", "MimeDataType"};
    QTest::newRow("the root of a model") << "root" << QStringList{"UUID", "ObjectDomElement", "Address", "ObjectTypeName", "MimeDataType"};
}

void TstZAVTreeObjectItem::dragDataKeys()
{
    QFETCH(QString, where);
    QFETCH(QStringList, keys);
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    ZAVTreeObjectItem loose(QStringLiteral("Label"));
    // The item needs an element, or mimeData() would return null as it does for the bare item at
    // the end.
    loose.setDomElement(doc.createElement(QStringLiteral("Label")));
    ZAVTreeObjectItem *item = label;
    if (where == QLatin1String("loose"))
        item = &loose;
    if (where == QLatin1String("root")) {
        item = model.getObjectRootItem();
        // The root item is given the document's top element so that there is something to carry.
        item->setDomElement(doc.documentElement());
    }
    std::unique_ptr<QMimeData> mime(item->mimeData());
    QVERIFY(mime);
    const QString text = ZAVTreeModel::decodeMimeData(mime.get());
    QStringList found;
    // Entries are separated by "#SEP#" and a key ends at the first "#=#"; "UUID#=#value" thus
    // gives "UUID".
    for (const QString &piece : text.split(QStringLiteral("#SEP#"), Qt::SkipEmptyParts))
        found << piece.section(QStringLiteral("#=#"), 0, 0);
    QCOMPARE(found, keys);
    // The label was added without naming a parent, so the parent name expected here is the column
    // 0 text of the model's root item.
    if (where == QLatin1String("model"))
        QCOMPARE(dragEntries(mime.get()).value("ObjectParentName"), model.getRootItem()->data(0, Qt::EditRole).toString());

    // Without an element there is nothing to drag.
    ZAVTreeObjectItem bare(QStringLiteral("Label"));
    // The result is a null pointer and not an empty mime object, so whoever starts a drag has to
    // check for it.
    QVERIFY(!bare.mimeData());
}

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// here, after the class.
QTEST_MAIN(TstZAVTreeObjectItem)
#include "tst_zavtreeobjectitem.moc"
