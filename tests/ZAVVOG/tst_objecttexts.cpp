// Object texts: text ids replaced by the texts of the model's language (also texts that name
// themselves or each other), the composed name column of object items, the value column of text
// entries, and finding and collecting the text ids that attribute values use.

#include "objectfixtures.h"
#include "zavitemroles.h"
#include "zavxml.h"

#include <QUndoStack>
#include <QtTest>

using A = ZAVTreeAttributeItem;

namespace {

// The raw string opens directly with the XML declaration because a declaration may stand only at
// the very start of a document; a line break before it would make the catalogue malformed. The
// tests use the attribute names listed here, including ones an object was not created with: tip is
// missing from the labels at first and is set later through setAttributeValue.
const QByteArray kCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
 <ObjectAttributes>
  <Label>
   <Groups>
    <General>
     <Attribute name="Name" type="string"/>
     <Attribute name="C" type="string"/>
     <Attribute name="T" type="string"/>
     <Attribute name="ref" type="string"/>
     <Attribute name="fmt" type="string"/>
     <Attribute name="fld" type="string"/>
     <Attribute name="tip" type="string"/>
    </General>
   </Groups>
  </Label>
  <ComboBox>
   <Groups><General><Attribute name="Name" type="string"/><Attribute name="T" type="string"/></General></Groups>
  </ComboBox>
  <ValueEntries>
   <Groups><General><Attribute name="Name" type="string"/></General></Groups>
  </ValueEntries>
  <VE>
   <Groups><General><Attribute name="value" type="string"/><Attribute name="T" type="string"/></General></Groups>
  </VE>
  <TR>
   <Groups><General><Attribute name="id" type="int"/></General></Groups>
  </TR>
  <UnknownObject>
   <Groups><General><Attribute name="Name" type="string"/></General></Groups>
  </UnknownObject>
 </ObjectAttributes>
</ROOT>
)";

// A "TR" text entry with one text per language below the element.
void addTexts(QDomElement owner, const QString &id, const QList<QPair<QString, QString>> &texts)
{
    // The element is passed by value, but QDomElement copies refer to the same node, so what is
    // added here shows up in the caller's document. Only elements are made, no tree items: a test
    // that needs a row for the entry adds a TR object as well.
    QDomElement entry = ZAVXml::createElement(owner, QStringLiteral("TR"));
    entry.setAttribute(QStringLiteral("id"), id);
    for (const auto &t : texts) {
        QDomElement text = ZAVXml::createElement(entry, QStringLiteral("Text"));
        text.setAttribute(QStringLiteral("lang"), t.first);
        ZAVXml::setValue(text, t.second);
    }
}

} // namespace

// Qt Test runs the private slots in order and calls a slot once per row of the slot with the same
// name plus _data. The tests build their own documents, models and items, so the catalogue loaded
// by initTestCase is the one thing they share.
class TstObjectTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void translateTextIds_data();
    void translateTextIds();
    void textsThatNameIdsEnd_data();
    void textsThatNameIdsEnd();
    void valueEntriesAndTextEntriesAskTheChoiceObject();
    void composedName_data();
    void composedName();
    void specialRoles();
    void textEntryRows();
    void collectTextIds();
    void unreferencedTextEntriesGo();
    void collectChildObjects();

private:
    // A member rather than a local, so that the directory exists until all tests have run;
    // QTemporaryDir deletes it on destruction.
    QTemporaryDir mDir;
};

void TstObjectTexts::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the test functions, so none of them runs
    // without a catalogue.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, kCatalogue));
}

void TstObjectTexts::translateTextIds_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one id in the model's language") << "DEU" << "Qty #tr#3" << "Qty Menge";
    QTest::newRow("another language") << "ENG" << "Qty #tr#3" << "Qty Quantity";
    // Replacing id 1 first would also hit the start of #tr#12 and give "B2 B", so the longer ids
    // must be done before the shorter ones.
    QTest::newRow("long ids before short ones") << "DEU" << "#tr#12 #tr#1" << "A B";
    // Id 12 has an entry, only without a French text, and so the id is replaced by nothing. An id
    // without any entry is treated differently, as the next row shows.
    QTest::newRow("no text in the language removes the id") << "FRA" << "#tr#12" << "";
    // No entry has id 45, so it stays in the text as written. The known #tr#12 behind it stays as
    // well, although its entry holds the text A.
    QTest::newRow("an unknown long id ends both passes") << "DEU" << "#tr#45 #tr#12" << "#tr#45 #tr#12";
    QTest::newRow("every occurrence of an id") << "DEU" << "#tr#3/#tr#3" << "Menge/Menge";
    QTest::newRow("an empty text stays empty") << "DEU" << "" << "";
    QTest::newRow("no language means DEU") << "" << "#tr#3" << "Menge";
}

void TstObjectTexts::translateTextIds()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QDomDocument doc;
    ZAVTreeObjectModel model;
    // The model holds the language, and translateTextIds takes no language of its own. The ids 12
    // and 1 get German texts only, id 3 a German and an English one.
    model.slotRefreshLanguageLabel(language);
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    addTexts(label->getDomElement(), "3", {{"DEU", "Menge"}, {"ENG", "Quantity"}});
    addTexts(label->getDomElement(), "12", {{"DEU", "A"}});
    addTexts(label->getDomElement(), "1", {{"DEU", "B"}});
    // The string is changed in place, so the comparison looks at the same variable that went in.
    label->translateTextIds(text);
    QCOMPARE(text, expected);

    // Without a model nothing is replaced.
    ZAVTreeObjectItem loose(QStringLiteral("Label"));
    // The loose item gets the very element that holds the texts, so the missing model is the only
    // reason left for the id to stay.
    loose.setDomElement(label->getDomElement());
    QString untouched = QStringLiteral("#tr#3");
    loose.translateTextIds(untouched);
    QCOMPARE(untouched, QStringLiteral("#tr#3"));
}

void TstObjectTexts::textsThatNameIdsEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The text of id 5 contains #tr#5 again. It is put in once and the id inside it is left
    // standing; repeating until no id remains would never end.
    QTest::newRow("a text that holds its own id") << "#tr#5" << "x #tr#5";
    // The path is #tr#7, then "to #tr#8", then "to #tr#7". Each of the two ids is replaced once,
    // and the id 7 that comes back at the end is not expanded again.
    QTest::newRow("two texts that name each other") << "#tr#7" << "to #tr#7";
    // Two-digit ids are replaced ahead of one-digit ones, so the end of a cycle has to be checked
    // for them separately.
    QTest::newRow("the same with long ids") << "#tr#17" << "to #tr#17";
}

void TstObjectTexts::textsThatNameIdsEnd()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QDomDocument doc;
    // No language is set on this model, and the German texts are still the ones found.
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    addTexts(label->getDomElement(), "5", {{"DEU", "x #tr#5"}});
    addTexts(label->getDomElement(), "7", {{"DEU", "to #tr#8"}});
    addTexts(label->getDomElement(), "8", {{"DEU", "#tr#7"}});
    addTexts(label->getDomElement(), "17", {{"DEU", "to #tr#18"}});
    addTexts(label->getDomElement(), "18", {{"DEU", "#tr#17"}});
    label->translateTextIds(text);
    QCOMPARE(text, expected);
}

void TstObjectTexts::valueEntriesAndTextEntriesAskTheChoiceObject()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *combo = ObjectFixtures::addObject(model, doc, "ComboBox", {{"Name", "CB"}});
    addTexts(combo->getDomElement(), "4", {{"DEU", "Rot"}});
    // The chain is combo box, ValueEntries, VE, TR. The choice object is therefore the grandparent
    // of the value entry and sits one level higher still for the text entry.
    ZAVTreeObjectItem *entries = ObjectFixtures::addObject(model, doc, "ValueEntries", {}, combo);
    ZAVTreeObjectItem *entry = ObjectFixtures::addObject(model, doc, "VE", {{"value", "1"}, {"T", "#tr#4"}}, entries);
    ZAVTreeObjectItem *text = ObjectFixtures::addObject(model, doc, "TR", {{"id", "4"}}, entry);
    // The entries' own elements hold no texts: the combo box answers for both.
    QString viaEntry = QStringLiteral("#tr#4");
    entry->translateTextIds(viaEntry);
    QCOMPARE(viaEntry, QStringLiteral("Rot"));
    QString viaText = QStringLiteral("#tr#4");
    text->translateTextIds(viaText);
    QCOMPARE(viaText, QStringLiteral("Rot"));

    // A value entry whose grandparent is no object leaves the text alone.
    ZAVTreeObjectItem *orphan = ObjectFixtures::addObject(model, doc, "VE", {{"value", "2"}});
    QString unchanged = QStringLiteral("#tr#4");
    orphan->translateTextIds(unchanged);
    QCOMPARE(unchanged, QStringLiteral("#tr#4"));

    // The value entry's name column shows value and text.
    QCOMPARE(entry->data(0, Qt::DisplayRole).toString(), QStringLiteral("VE : '1' = \"Rot\""));
}

void TstObjectTexts::composedName_data()
{
    // The attributes are a flat list of alternating names and values, which composedName() turns
    // back into pairs.
    QTest::addColumn<QStringList>("attributes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name only") << QStringList{"Name", "L1"} << "L1";
    // The name comes first, then " : ", then the parts that are present, joined by ", ". Column 4
    // gives C=4 and the text is put in quotes.
    QTest::newRow("column and text") << QStringList{"Name", "L1", "C", "4", "T", "Hello"} << "L1 : C=4, \"Hello\"";
    QTest::newRow("an empty column adds nothing") << QStringList{"Name", "L1", "C", "", "T", "Hi"} << "L1 : \"Hi\"";
    QTest::newRow("a translated text") << QStringList{"Name", "L1", "T", "#tr#3"} << "L1 : \"Menge\"";
    // The reference is built from two attributes, fld first and fmt in brackets behind it, and
    // stands before the quoted text.
    QTest::newRow("the reference and its text")
        << QStringList{"Name", "L1", "fmt", "FMT01", "fld", "NAME", "T", "x"} << "L1 : NAME (FMT01), \"x\"";
    // T equals the composed reference "NAME (FMT01)", so the quoted part is dropped instead of
    // showing the same words twice.
    QTest::newRow("text equal to the reference is not repeated")
        << QStringList{"Name", "L1", "fmt", "FMT01", "fld", "NAME", "T", "NAME (FMT01)"} << "L1 : NAME (FMT01)";
}

void TstObjectTexts::composedName()
{
    QFETCH(QStringList, attributes);
    QFETCH(QString, expected);
    QList<QPair<QString, QString>> pairs;
    // The bound i + 1 keeps the second index inside the list; a last name without a value would be
    // left out.
    for (int i = 0; i + 1 < attributes.size(); i += 2)
        pairs << qMakePair(attributes.at(i), attributes.at(i + 1));
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", pairs);
    addTexts(label->getDomElement(), "3", {{"DEU", "Menge"}});
    QCOMPARE(label->data(0, Qt::DisplayRole).toString(), expected);
    // The plain name is the Name attribute alone, whatever the display text adds to it, so it is
    // L1 for all rows.
    QCOMPARE(label->data(0, ZAVTreeRoles::PlainNameRole).toString(), QStringLiteral("L1"));
}

void TstObjectTexts::specialRoles()
{
    // The braces matter: with round brackets, untyped(QString()) would be read as the declaration
    // of a function.
    ZAVTreeObjectItem untyped{QString()};
    QCOMPARE(untyped.data(0, ZAVTreeRoles::TypeNameRole).toString(), QStringLiteral("Object"));
    // Before the property is set the role answers false, not an invalid value.
    QCOMPARE(untyped.data(0, ZAVTreeRoles::GroupBoxToolsRole), QVariant(false));
    untyped.setProperty("HasGroupBoxTools", true);
    // The property belongs to the item and not to a column: column 2 gives the same answer as
    // column 0 would.
    QCOMPARE(untyped.data(2, ZAVTreeRoles::GroupBoxToolsRole), QVariant(true));
    untyped.setData(0, QStringLiteral("extra"), ZAVTreeRoles::RecordBufferRole);
    // Written through column 0 and read through column 1, so this role too is kept once per item.
    QCOMPARE(untyped.data(1, ZAVTreeRoles::RecordBufferRole).toString(), QStringLiteral("extra"));
    // The special roles have a limit on the columns they answer for, and column 4 lies beyond it.
    // The display role already gives nothing for column 3, and a negative column gives an invalid
    // value rather than an access out of range.
    QVERIFY(!untyped.data(4, ZAVTreeRoles::TypeNameRole).isValid());
    QVERIFY(!untyped.data(3, Qt::DisplayRole).isValid());
    QVERIFY(!untyped.data(-1, Qt::DisplayRole).isValid());
}

void TstObjectTexts::textEntryRows()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    addTexts(label->getDomElement(), "5", {{"DEU", "Fünf"}});
    ZAVTreeObjectItem *text = ObjectFixtures::addObject(model, doc, "TR", {{"id", "5"}}, label);
    // Nothing uses id 5 yet, so the name column has the type and id only, without the colon and
    // list that follow once attributes mention it.
    QCOMPARE(text->data(0, Qt::DisplayRole).toString(), QStringLiteral("TR5"));
    QCOMPARE(text->data(1, Qt::DisplayRole).toString(), QStringLiteral("\"Fünf\""));

    QVERIFY(A::setAttributeValue(label, "T", QStringLiteral("#tr#5"), false));
    QVERIFY(A::setAttributeValue(label, "tip", QStringLiteral("see #tr#5"), false));
    A *t = A::findAttributeByName(label, "T");
    A *tip = A::findAttributeByName(label, "tip");
    // List comparison respects order: T comes before tip. The id is found both as the whole value
    // and inside a longer text.
    QCOMPARE(label->findTextReferences(5), (QList<A *>{t, tip}));
    QCOMPARE(text->data(0, Qt::DisplayRole).toString(),
             QStringLiteral("TR5: %1, %2").arg(t->data(0, Qt::DisplayRole).toString(),
                                              tip->data(0, Qt::DisplayRole).toString()));
    // A plain substring test: id 1 is found in #tr#12.
    QVERIFY(A::setAttributeValue(label, "tip", QStringLiteral("#tr#12"), false));
    // T still holds #tr#5, which does not contain #tr#1, so tip is the only match.
    QCOMPARE(label->findTextReferences(1), QList<A *>{tip});

    // A text entry without an id shows the plain texts of the base item.
    ZAVTreeObjectItem *noId = ObjectFixtures::addObject(model, doc, "TR", {}, label);
    QCOMPARE(noId->data(0, Qt::DisplayRole).toString(), QStringLiteral("TR"));
}

void TstObjectTexts::collectTextIds()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    // One value can hold several ids; both are collected, in the order in which they stand in the
    // text.
    ZAVTreeObjectItem *combo = ObjectFixtures::addObject(model, doc, "ComboBox", {{"Name", "CB"}, {"T", "#tr#3 #tr#4"}});
    ZAVTreeObjectItem *entries = ObjectFixtures::addObject(model, doc, "ValueEntries", {}, combo);
    entries->setObjectName(QStringLiteral("ValueEntries"));
    ZAVTreeObjectItem *entry = ObjectFixtures::addObject(model, doc, "VE", {{"value", "1"}, {"T", "#tr#7 #tr#"}}, entries);
    entry->setObjectName(QStringLiteral("VE"));
    // The value entries' ids come first; "#tr#" without digits adds nothing.
    QCOMPARE(combo->collectTextIds(), (QList<int>{7, 3, 4}));
}

void TstObjectTexts::unreferencedTextEntriesGo()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    // Declared after the model and so destroyed before it: the commands on the stack are gone
    // while the model still exists.
    QUndoStack stack;
    model.setUndoStack(&stack);
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"T", "#tr#3"}});
    // QPointer turns null when its object is deleted, which lets the checks below tell a deleted
    // item from one that was only taken out of the tree.
    QPointer<ZAVTreeObjectItem> three = ObjectFixtures::addObject(model, doc, "TR", {{"id", "3"}}, label);
    QPointer<ZAVTreeObjectItem> sevenA = ObjectFixtures::addObject(model, doc, "TR", {{"id", "7"}}, label);
    QPointer<ZAVTreeObjectItem> sevenB = ObjectFixtures::addObject(model, doc, "TR", {{"id", "7"}}, label);
    // Mentioned by a value entry of the object: stays.
    QPointer<ZAVTreeObjectItem> nine = ObjectFixtures::addObject(model, doc, "TR", {{"id", "9"}}, label);
    ZAVTreeObjectItem *entries = ObjectFixtures::addObject(model, doc, "ValueEntries", {}, label);
    ObjectFixtures::addObject(model, doc, "VE", {{"value", "1"}, {"T", "#tr#9"}}, entries);
    // Reads the document and not the item tree: it lists the ids of the TR elements directly below
    // the label's element, in document order. The item side is checked separately through
    // getModel().
    auto present = [&label] {
        QStringList ids;
        for (QDomElement e = label->getDomElement().firstChildElement(QStringLiteral("TR")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("TR")))
            ids << e.attribute(QStringLiteral("id"));
        return ids;
    };
    // Adding objects does not tidy by itself, so both entries of the unused id 7 are still there.
    QCOMPARE(present(), (QStringList{"3", "7", "7", "9"}));

    // Any attribute edit tidies: both unreferenced entries of id 7 go, each one undoable step.
    QVERIFY(A::setAttributeValue(label, "tip", QStringLiteral("x"), false));
    QCOMPARE(present(), (QStringList{"3", "9"}));
    // The two steps are the two removals; the attribute edit itself puts nothing on the stack.
    QCOMPARE(stack.count(), 2);
    QVERIFY(three && three->getModel() && nine && nine->getModel());
    // Removed items live on so that undo can put them back. An item without a model is out of the
    // tree.
    QVERIFY(!sevenA->getModel() && !sevenB->getModel());

    // The last mention of 3 goes, and so does its entry.
    QVERIFY(A::setAttributeValue(label, "T", QStringLiteral("plain"), false));
    QCOMPARE(present(), QStringList{"9"});
    QVERIFY(!three->getModel());
    // Undone, the entry comes back into the tree and its element into the document, in order.
    stack.undo();
    // One undo takes back the last removal only. The two entries of id 7, removed in earlier
    // steps, stay out.
    QVERIFY(three->getModel());
    QCOMPARE(present(), (QStringList{"3", "9"}));

    // A value entry outside any object changes nothing.
    ZAVTreeObjectItem *loose = ObjectFixtures::addObject(model, doc, "VE", {{"value", "2"}});
    loose->setObjectName(QStringLiteral("VE"));
    ZAVTreeObjectItem *looseText = ObjectFixtures::addObject(model, doc, "TR", {{"id", "4"}}, loose);
    // Called directly here, with no attribute edit to set it off. Id 4 is mentioned nowhere, so
    // its entry would go if a missing mention were enough.
    loose->removeUnreferencedTranslations();
    QVERIFY(looseText->getModel());
}

void TstObjectTexts::collectChildObjects()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *top = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "Top"}});
    ZAVTreeObjectItem *a = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "A"}}, top);
    ZAVTreeObjectItem *b = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "B"}}, top);
    ZAVTreeObjectItem *a1 = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "A1"}}, a);
    ZAVTreeObjectItem *b1 = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "B1"}}, b);
    // The order is level by level: both children first, then the grandchildren. Going down each
    // branch first would give A, A1, B, B1.
    QCOMPARE(ZAVTreeObjectItem::collectChildObjects(top, false), (QList<ZAVTreeObjectItem *>{a, b, a1, b1}));
    // With true the search stops at the direct children.
    QCOMPARE(ZAVTreeObjectItem::collectChildObjects(top, true), (QList<ZAVTreeObjectItem *>{a, b}));
    // A null start object is allowed and gives an empty list.
    QVERIFY(ZAVTreeObjectItem::collectChildObjects(nullptr, false).isEmpty());
}

QTEST_MAIN(TstObjectTexts)
#include "tst_objecttexts.moc"
