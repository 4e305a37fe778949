// The object type table and building object items from elements: what item each element name
// makes (type, icon or none, sub-object mark, attribute items), the composite elements with their
// fixed sub-objects, value entries and table cells finding their containers, the elements that
// become attribute items of their parent, plug-in and unlisted elements, and building, naming and
// duplicating items from a display's elements.

#include "objectfixtures.h"
#include "zavitemroles.h"
#include "zavxml.h"

#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest>

using A = ZAVTreeAttributeItem;
using O = ZAVTreeObjectItem;

namespace {

// Builds the attribute catalogue as XML: one element per object type under ObjectAttributes,
// holding Groups, then a group, then its Attribute rows. ControlFormat is listed too, although
// elementNames expects no attribute items for it, so that absence comes from the type and not from
// a gap in this list.
QByteArray catalogue()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    // QBuffer writes straight into the byte array it was given, so the PNG bytes are in png as
    // soon as save returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray generic = "<Groups><General><Attribute name=\"Name\" type=\"string\"/></General></Groups>";
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ROOT><ObjectAttributes>";
    for (const char *type : {"SubDisplay", "ControlFormat", "Button", "Label", "RadioGroup", "GroupBox", "Table",
                             "TreeView", "VE", "I", "SI", "H", "Signature", "MyWidget", "TableDropHandler", "Arg"})
        text += QByteArray("<") + type + ">" + generic + "</" + type + ">";
    // TR needs its own entry because textAndMappingEntries looks for the language rows below a
    // "Translation" row.
    text += "<TR><Groups><General><Attribute name=\"id\" type=\"int\"/><Attribute name=\"Translation\" type=\"string\"/>"
            "</General></Groups></TR>";
    // The "Mapping" group is what lets DDE elements make their rows; Label has no such group and
    // serves as the counter-example.
    text += "<TableDragHandler><Groups><Mapping><Attribute name=\"x\" type=\"string\"/></Mapping></Groups></TableDragHandler>";
    // The icon of this type travels inside the catalogue as Base64 PNG, which is why elementNames
    // can demand an icon that is not null for it.
    text += "<Diagrel><Icon>" + png.toBase64() + "</Icon>" + generic + "</Diagrel>";
    text += "<UnknownObject>" + generic + "</UnknownObject>";
    text += "</ObjectAttributes></ROOT>";
    return text;
}

// A document and a model whose root item stands for the document's root element. Each test makes
// its own, so child counts and row numbers start afresh.
struct Display
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    QDomElement root;
    Display()
    {
        root = doc.createElement(QStringLiteral("Display"));
        doc.appendChild(root);
        // make() takes the place of a new element from the parent item's element, so the root item
        // has to be tied to the document before items are made.
        model.getRootItem()->setDomElement(root);
    }
    // Appends a new element as the last child of the given one, or of the root when none is given.
    // An empty name leaves the "Name" attribute out altogether, which matters for unlisted
    // elements, as they need one to make an item.
    QDomElement element(const QString &tag, const QString &name = QString(), QDomElement under = QDomElement())
    {
        QDomElement e = doc.createElement(tag);
        if (!name.isEmpty())
            e.setAttribute(QStringLiteral("Name"), name);
        (under.isNull() ? root : under).appendChild(e);
        return e;
    }
    // Appends the element first and then builds an item from it, as the item type is chosen by the
    // tag. The row concerns the item only. Where no item results, null is returned and the element
    // still stands in the document; textAndMappingEntries picks one up that way.
    O *make(const QString &tag, const QString &name = QString(), ZAVTreeItem *parent = nullptr, int row = -1)
    {
        ZAVTreeItem *under = parent ? parent : model.getRootItem();
        return O::createTypeItem(tag, element(tag, name, under->getDomElement()), under, &model, false, row,
                                 ZAVTreeModelTypes::UserEdit);
    }
};

// Names of the object items directly below an item, in order. Attribute rows are left out, and so
// are deeper objects: entries inside a "ValueEntries" container do not show up in the list of the
// container's owner.
QStringList childNames(ZAVTreeItem *item)
{
    QStringList names;
    for (O *o : O::collectChildObjects(item, true))
        names << o->objectName();
    return names;
}

} // namespace

class TstObjectTypeTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void elementNames_data();
    void elementNames();
    void everyListedName();
    void valueEntryOwners();
    void valueEntriesFindTheirContainer();
    void tablesAndCells();
    void textAndMappingEntries();
    void buildFromElements();
    void duplicate_data();
    void duplicate();

private:
    // Kept as a member so that the directory given to the fixture lasts for the whole run;
    // QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir mDir;
};

void TstObjectTypeTable::initTestCase()
{
    // A failure here keeps Qt Test from running the test functions, which all rely on the
    // catalogue.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, catalogue()));
}

// An empty type means that no item is expected, and the three flags of such a row are then not
// looked at. The values of a row must follow the order and types of the columns.
void TstObjectTypeTable::elementNames_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("icon");
    QTest::addColumn<bool>("subObject");
    QTest::addColumn<bool>("attributes");
    QTest::newRow("a sub-display has attributes") << "SubDisplay" << "S1" << "SubDisplay" << true << false << true;
    QTest::newRow("a control format has none") << "ControlFormat" << "" << "ControlFormat" << true << false << false;
    QTest::newRow("an alpha button is a button") << "AlphaButton" << "B1" << "Button" << true << false << true;
    QTest::newRow("a label") << "Label" << "L1" << "Label" << true << false << true;
    QTest::newRow("a text entry is a sub-object") << "TR" << "" << "TR" << true << true << true;
    QTest::newRow("an argument is a sub-object") << "Arg" << "" << "Arg" << true << true << true;
    QTest::newRow("a signature has no icon") << "Signature" << "" << "Signature" << false << false << true;
    // The type is the part after the prefix, while the item's element keeps the full tag
    // "Diagrel:Diagrel".
    QTest::newRow("a plug-in element by its type name") << "Diagrel:Diagrel" << "D1" << "Diagrel" << true << false
                                                        << true;
    // Its icon is the file named after the type (none here: a null pixmap).
    QTest::newRow("an unlisted element with a name") << "MyWidget" << "W1" << "MyWidget" << true << false << true;
    // Same tag as the row before and differing only in the name, so the missing "Name" alone
    // decides that no item is made.
    QTest::newRow("an unlisted element without a name") << "MyWidget" << "" << "" << false << false << false;
    QTest::newRow("an XSL element") << "xsl:if" << "" << "" << false << false << false;
}

void TstObjectTypeTable::elementNames()
{
    QFETCH(QString, tag);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(bool, icon);
    QFETCH(bool, subObject);
    QFETCH(bool, attributes);
    Display display;
    // Counted before the call so that a refused element can be shown to leave no half-made child
    // behind.
    const int before = display.model.getRootItem()->childCount();
    O *item = display.make(tag, name);
    if (type.isEmpty()) {
        QVERIFY(!item);
        QCOMPARE(display.model.getRootItem()->childCount(), before);
        return;
    }
    QVERIFY(item);
    QCOMPARE(item->getTypeName(), type);
    // createTypeItem names the item after its type even when the element has a "Name": the element
    // "S1" gives an item called "SubDisplay". It is createFromElement that applies the element's
    // own name, see buildFromElements.
    QCOMPARE(item->objectName(), type);
    QCOMPARE(item->getDomElement().tagName(), tag);
    QCOMPARE(item->getModel(), static_cast<ZAVTreeModel *>(&display.model));
    QCOMPARE(item->isSubObject(), subObject);
    QCOMPARE(!item->getAttributeItems().isEmpty(), attributes);
    // The icon's content is only checked for the type whose image is in the catalogue, since an
    // icon file may be absent and leave a null pixmap. For the listed names, everyListedName
    // checks whether a decoration is given at all.
    const QVariant decoration = item->data(0, Qt::DecorationRole);
    if (tag == QLatin1String("Diagrel:Diagrel"))
        QVERIFY(!decoration.value<QIcon>().isNull());
    else if (!icon)
        QVERIFY(!decoration.isValid());
    // Every object item takes the drop rules of its type.
    QCOMPARE(item->getDropOnObjects().isEmpty(), false);
    // An argument has a translucent background: alpha 60 out of 255.
    if (tag == QLatin1String("Arg"))
        QCOMPARE(item->data(0, Qt::BackgroundRole).value<QColor>().alpha(), 60);
}

void TstObjectTypeTable::everyListedName()
{
    // Every name of the table makes its item without a "Name" (only unlisted elements need one),
    // with an icon unless the table gives none; "Text" and "DDE" make no item of their own.
    const QStringList withIcon{"SubDisplay", "ControlFormat", "Choose", "Modus", "LineEdit", "TextBox", "SpinBox",
                               "Slider", "ProgressBar", "RadioGroup", "GroupBox", "Panel", "DynamicPanel",
                               "ScrollArea", "Label", "TR", "Arg", "ServiceObject", "TabWidget", "TabPage",
                               "TableDragHandler", "TableDropHandler", "ButtonArea", "Calendar", "ComboBox",
                               "ColorComboBox", "CheckBox", "Sound", "FileUpload", "Pixmap", "PixmapExt", "Popup",
                               "Button", "AlphaButton", "Table", "TreeView", "Chart", "WebView", "Gauge",
                               "Speedometer", "Tile", "H", "F", "IR", "I", "VI", "TI"};
    const QStringList withoutIcon{"Signature", "Line", "SvgWidget", "ButtonTree", "ClientAction", "Widget",
                                  "ContextMenu", "Menu", "SI", "VE"};
    // 47 names with an icon, 10 without, plus "Text" and "DDE" give 59. A name added to either
    // list has to raise this total too.
    QCOMPARE(withIcon.size() + withoutIcon.size() + 2, 59);
    Display display;
    for (const QString &tag : withIcon + withoutIcon) {
        O *item = display.make(tag);
        // The loop has no data rows of its own, so the tag is passed as the message to tell which
        // name failed.
        QVERIFY2(item, qPrintable(tag));
        QCOMPARE(item->getTypeName(), tag == QLatin1String("AlphaButton") ? QStringLiteral("Button") : tag);
        // Compares both ways: a name from the first list must have a decoration and one from the
        // second must not.
        QVERIFY2(item->data(0, Qt::DecorationRole).isValid() == withIcon.contains(tag), qPrintable(tag));
    }
    const int before = display.model.getRootItem()->childCount();
    QVERIFY(!display.make("Text"));
    QVERIFY(!display.make("DDE"));
    QCOMPARE(display.model.getRootItem()->childCount(), before);
}

// A RadioGroup gets its "ValueEntries" container at once, unlike the GroupBox in the next test,
// which gets one with its first entry.
void TstObjectTypeTable::valueEntryOwners()
{
    Display display;
    O *group = display.make("RadioGroup", "R1");
    QCOMPARE(childNames(group), QStringList{"ValueEntries"});
    O *entries = O::collectChildObjects(group, true).first();
    // The container has no element of its own but shares the group's, so it adds nothing to the
    // document.
    QCOMPARE(entries->getDomElement(), group->getDomElement());
    QVERIFY(entries->isSubObject());
    QVERIFY(entries->getAttributeItems().isEmpty());
    // The group's attribute rows come before the container.
    QVERIFY(group->getChildItems().first()->isType(ZAVTreeItem::AttributeItem));
    QCOMPARE(group->getChildItems().last(), static_cast<ZAVTreeItem *>(entries));
}

void TstObjectTypeTable::valueEntriesFindTheirContainer()
{
    Display display;
    O *box = display.make("GroupBox", "G1");
    // Taken before any entry exists. The container later found at exactly this row must therefore
    // be new and placed after the rows already there.
    const int rows = box->childCount();
    O *first = display.make("VE", QString(), box);
    QVERIFY(first);
    // The entry was requested below the box but ends up one level deeper, in a container made on
    // the way.
    O *container = qobject_cast<O *>(first->parentItem());
    QCOMPARE(container->objectName(), QStringLiteral("ValueEntries"));
    QCOMPARE(container->parentItem(), static_cast<ZAVTreeItem *>(box));
    QCOMPARE(container->row(), rows);
    QVERIFY(first->property("ValueEntry").toBool());
    QVERIFY(first->isSubObject());
    O *second = display.make("VE", QString(), box);
    // The second entry reuses the container of the first, so the two take rows 0 and 1.
    QCOMPARE(second->parentItem(), static_cast<ZAVTreeItem *>(container));
    QCOMPARE(second->row(), 1);
    // Directly below a container.
    O *third = display.make("VE", QString(), container);
    QCOMPARE(third->parentItem(), static_cast<ZAVTreeItem *>(container));
    // Three entries later there is still a single container, and none was nested inside another.
    QCOMPARE(childNames(box), QStringList{"ValueEntries"});
}

void TstObjectTypeTable::tablesAndCells()
{
    Display display;
    O *table = display.make("Table", "T1");
    QCOMPARE(childNames(table), (QStringList{"Header", "Input", "Items", "Footer"}));
    // Building a table adds an "xsl:for-each" child to its element, with "dummy" as the select
    // value. The "Items" section, index 2 in the list above, stands for this element and not for
    // the table's.
    const QDomElement rows = table->getDomElement().firstChildElement(QStringLiteral("xsl:for-each"));
    QCOMPARE(rows.attribute("select"), QStringLiteral("dummy"));
    QCOMPARE(O::collectChildObjects(table, true).at(2)->getDomElement(), rows);
    // A second build on the same element reuses the rows element.
    O::createTypeItem("Table", table->getDomElement(), display.model.getRootItem(), &display.model, false, -1,
                      ZAVTreeModelTypes::QuietAppend);
    QCOMPARE(table->getDomElement().elementsByTagName(QStringLiteral("xsl:for-each")).count(), 1);

    // The table is passed as parent, yet the cell goes to the section that fits its tag: "I" to
    // "Items", "H" to "Header". "SI" has no section and stays directly below the table.
    O *cell = display.make("I", QString(), table);
    QCOMPARE(cell->parentItem()->objectName(), QStringLiteral("Items"));
    QVERIFY(cell->property("tableItem").toBool());
    O *header = display.make("H", QString(), table);
    QCOMPARE(header->parentItem()->objectName(), QStringLiteral("Header"));
    O *loose = display.make("SI", QString(), table);
    QCOMPARE(loose->parentItem(), static_cast<ZAVTreeItem *>(table));
    // A row given counts among the section's children.
    O *firstCell = display.make("I", QString(), table, 0);
    // "Items" already holds the cell made above, so row 0 puts the new one in front of it.
    QCOMPARE(firstCell->row(), 0);
    QCOMPARE(firstCell->parentItem()->objectName(), QStringLiteral("Items"));
    // Below an item without sections a cell stays under the parent.
    O *label = display.make("Label", "L1");
    QCOMPARE(display.make("I", QString(), label)->parentItem(), static_cast<ZAVTreeItem *>(label));

    O *tree = display.make("TreeView", "TV");
    QCOMPARE(childNames(tree), (QStringList{"Header", "Items"}));
}

void TstObjectTypeTable::textAndMappingEntries()
{
    Display display;
    O *text = display.make("TR");
    // The call returns null but the element has been appended, so it can be fetched from the
    // document below. It had no "lang" attribute while the call ran.
    QVERIFY(!display.make("Text", QString(), text));
    QDomElement german = text->getDomElement().lastChildElement(QStringLiteral("Text"));
    QVERIFY(!german.isNull());
    german.setAttribute(QStringLiteral("lang"), QStringLiteral("DEU"));
    // Made again with the language set, below the "Translation" row.
    QDomElement english = display.element(QStringLiteral("Text"), QString(), text->getDomElement());
    // The language has to be set before the call, because the row made from the element is named
    // after it.
    english.setAttribute(QStringLiteral("lang"), QStringLiteral("ENG"));
    // Null does not mean that nothing happened: the result is an attribute row of the parent, to
    // be found by name, and not an object item.
    QVERIFY(!O::createTypeItem("Text", english, text, &display.model, false, -1, ZAVTreeModelTypes::UserEdit));
    A *translation = A::findAttributeByName(text, QStringLiteral("Translation"));
    A *entry = A::findAttributeByName(text, QStringLiteral("ENG"));
    QVERIFY(entry);
    QCOMPARE(entry->parentItem(), static_cast<ZAVTreeItem *>(translation));
    QVERIFY(entry->getAttributeType().testFlag(A::AttributeText));

    O *handler = display.make("TableDragHandler", "D1");
    QDomElement dde = display.element(QStringLiteral("DDE"), QString(), handler->getDomElement());
    dde.setAttribute(QStringLiteral("displayName"), QStringLiteral("Qty"));
    QVERIFY(!O::createTypeItem("DDE", dde, handler, &display.model, false, -1, ZAVTreeModelTypes::UserEdit));
    // One DDE element makes three rows whose display names derive from its displayName: "Qty" as
    // it is, then "Qty_Field" and "Qty_Formt". The suffixes are compared letter by letter.
    QCOMPARE(A::findAttributeByName(handler, "DDE")->getDisplayName(), QStringLiteral("Qty"));
    QCOMPARE(A::findAttributeByName(handler, "fld")->getDisplayName(), QStringLiteral("Qty_Field"));
    QCOMPARE(A::findAttributeByName(handler, "fmt")->getDisplayName(), QStringLiteral("Qty_Formt"));
    // Without a "Mapping" row nothing is made.
    O *label = display.make("Label", "L1");
    QDomElement stray = display.element(QStringLiteral("DDE"), QString(), label->getDomElement());
    QVERIFY(!O::createTypeItem("DDE", stray, label, &display.model, false, -1, ZAVTreeModelTypes::UserEdit));
    QVERIFY(!A::findAttributeByName(label, "DDE"));
}

void TstObjectTypeTable::buildFromElements()
{
    Display display;
    // The tree built here is xsl:if > GroupBox G1, with the children Label Inner, an unnamed
    // Signature and xsl:choose, which in turn holds Label Deep. Neither XSL element makes an item.
    QDomElement wrapper = display.element(QStringLiteral("xsl:if"));
    QDomElement box = display.element(QStringLiteral("GroupBox"), QStringLiteral("G1"), wrapper);
    display.element(QStringLiteral("Label"), QStringLiteral("Inner"), box);
    QDomElement unnamed = display.element(QStringLiteral("Signature"), QString(), box);
    QDomElement foreign = display.element(QStringLiteral("xsl:choose"), QString(), box);
    display.element(QStringLiteral("Label"), QStringLiteral("Deep"), foreign);
    Q_UNUSED(unnamed)
    O *item = O::createFromElement(wrapper, &display.model, display.model.getRootItem(), -1,
                                   ZAVTreeModelTypes::NoAction);
    // The wrapper has no item, so the call returns the one made from the element inside it.
    QVERIFY(item);
    QCOMPARE(item->getTypeName(), QStringLiteral("GroupBox"));
    QCOMPARE(item->objectName(), QStringLiteral("G1"));
    // Sub-objects keep their names; one without a name keeps its type name; the descendants of
    // an element without an item go to the nearest item above.
    QCOMPARE(childNames(item), (QStringList{"Inner", "Signature", "Deep"}));
    QCOMPARE(O::collectChildObjects(item, true).first()->data(0, Qt::SizeHintRole).toSize(), QSize(120, 20));

    // Building the objects of a document in order leaves the document's order as it was.
    Display second;
    second.element(QStringLiteral("Label"), QStringLiteral("L1"));
    // An unlisted tag without a "Name" makes no item, hence two built out of three elements.
    second.element(QStringLiteral("Data"));
    second.element(QStringLiteral("Label"), QStringLiteral("L2"));
    const QString before = second.doc.toString();
    int built = 0;
    // The next sibling is read only after the current element was built, so the walk itself
    // depends on building not moving elements about.
    for (QDomElement e = second.root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        built += O::createFromElement(e, &second.model, second.model.getRootItem(), -1, ZAVTreeModelTypes::NoAction) ? 1 : 0;
    QCOMPARE(built, 2);
    QCOMPARE(second.doc.toString(), before);
}

void TstObjectTypeTable::duplicate_data()
{
    QTest::addColumn<bool>("deep");
    QTest::newRow("shallow") << false;
    QTest::newRow("deep") << true;
}

void TstObjectTypeTable::duplicate()
{
    QFETCH(bool, deep);
    Display display;
    // A group with one VE and one TR below it, so that a deep copy can be told from a shallow one
    // by counting child elements.
    QDomElement element = display.element(QStringLiteral("RadioGroup"), QStringLiteral("R1"));
    QDomElement entry = display.element(QStringLiteral("VE"), QString(), element);
    entry.setAttribute(QStringLiteral("T"), QStringLiteral("#tr#1"));
    display.element(QStringLiteral("TR"), QString(), element).setAttribute(QStringLiteral("id"), QStringLiteral("1"));
    O *group = O::createFromElement(element, &display.model, display.model.getRootItem(), -1, ZAVTreeModelTypes::NoAction);
    // A dynamic property set from outside, to show that the copy takes over such properties too.
    group->setProperty("marker", 7);
    // Duplicating must leave the source document untouched, so its full text is compared before
    // and after.
    const QString before = display.doc.toString();
    // The copy comes back without parent or model, so nothing else would delete it and the caller
    // owns it.
    std::unique_ptr<O> copy(group->duplicate(deep));
    QVERIFY(copy);
    QCOMPARE(display.doc.toString(), before);
    QVERIFY(!copy->parentItem());
    QVERIFY(!copy->getModel());
    QCOMPARE(copy->property("marker"), QVariant(7));
    QVERIFY(copy->getDomElement() != group->getDomElement());
    // Shallow copies the group's element without its children (0 entries), deep takes the whole
    // subtree (1 entry).
    QCOMPARE(copy->getDomElement().elementsByTagName(QStringLiteral("VE")).count(), deep ? 1 : 0);
    QCOMPARE(copy->getDomElement().elementsByTagName(QStringLiteral("TR")).count(), deep ? 1 : 0);
    // Independent: the copy's element changes alone.
    copy->getDomElement().setAttribute(QStringLiteral("Name"), QStringLiteral("Copy"));
    // QDomElement is a handle to a shared node. Had both items held the same node, renaming the
    // copy would show up here as "Copy".
    QCOMPARE(group->getDomElement().attribute("Name"), QStringLiteral("R1"));
}

// Supplies main() with the application object that the icons and pixmaps need. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstObjectTypeTable)
#include "tst_objecttypetable.moc"
