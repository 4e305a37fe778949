// The object catalogue as object items use it: drop rules and tools of a type, the attribute
// names of a type with the types it inherits from (a cycle ends), and the cleaning of an element
// for a new type (plain, plug-in with prefix, unknown).

#include "objectfixtures.h"
#include "zavxml.h"

#include <QtTest>

namespace {

// The declaration must be the first thing in an XML document, so it follows the opening
// parenthesis directly. Top inherits from Mid and Mid from Base, while CycleA and CycleB inherit
// from each other. The attribute "sibling" stands outside Groups and must not turn up among the
// names of Top.
const QByteArray kCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
 <ObjectAttributes>
  <Base><Groups><General><Attribute name="d"/></General></Groups></Base>
  <Mid><Inherits>Base</Inherits><Groups><General><Attribute name="m"/></General></Groups></Mid>
  <Top>
   <Inherits>Mid</Inherits>
   <Groups><One><Attribute name="a"/><Attribute name="b"/></One><Two><Attribute name="c"/></Two></Groups>
   <Attribute name="sibling"/>
  </Top>
  <Bare><Inherits>Mid</Inherits></Bare>
  <CycleA><Inherits>CycleB</Inherits><Groups><G><Attribute name="ca"/></G></Groups></CycleA>
  <CycleB><Inherits>CycleA</Inherits><Groups><G><Attribute name="cb"/></G></Groups></CycleB>
  <DropEmpty dropOnObjects="" addDropOnObjects="Table"/>
  <DropDouble dropOnObjects="A#SEP##SEP#B"/>
  <Tools objectTools="GroupBoxTools"/>
  <ToolsCase objectTools="groupboxtools"/>
  <RadioGroup><Groups><G><Attribute name="Name"/><Attribute name="T"/></G></Groups></RadioGroup>
  <ComboBox><Groups><G><Attribute name="Name"/><Attribute name="T"/></G></Groups></ComboBox>
  <LineEdit><Groups><G><Attribute name="Name"/><Attribute name="len"/></G></Groups></LineEdit>
  <Diagrel><Groups><G><Attribute name="Name"/><Attribute name="series"/></G></Groups></Diagrel>
  <UnknownObject><Groups><G><Attribute name="Name"/></G></Groups></UnknownObject>
 </ObjectAttributes>
</ROOT>
)";

// Joins the tag and the id, so a TR with id 5 reads "TR5" and the entries can be told apart;
// elements without an id give the bare tag.
QStringList childTags(const QDomElement &element)
{
    QStringList tags;
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        tags << e.tagName() + (e.hasAttribute("id") ? e.attribute("id") : QString());
    return tags;
}

} // namespace

class TstObjectCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dropRules_data();
    void dropRules();
    void attributesWithInheritance_data();
    void attributesWithInheritance();
    void cleanElementForType_data();
    void cleanElementForType();

private:
    // A member rather than a local, so the folder of the loaded catalogue stays until all tests
    // are done.
    QTemporaryDir mDir;
};

void TstObjectCatalogue::initTestCase()
{
    // If this fails, QtTest skips the tests, which would have no catalogue to read.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, kCatalogue));
}

void TstObjectCatalogue::dropRules_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<bool>("tools");
    QTest::newRow("no rule gives the containers")
        << "Base" << QStringList{"GroupBox", "Panel", "SubDisplay", "ScrollArea", "TabPage"} << false;
    // An empty rule is not a missing one: the five containers are not filled in, and only the
    // added Table is left.
    QTest::newRow("an empty rule with an addition") << "DropEmpty" << QStringList{"Table"} << false;
    // Splitting A#SEP##SEP#B gives A, an empty part and B; an empty type name would be no target.
    QTest::newRow("empty parts are dropped") << "DropDouble" << QStringList{"A", "B"} << false;
    QTest::newRow("group box tools") << "Tools" << QStringList{"GroupBox", "Panel", "SubDisplay", "ScrollArea", "TabPage"}
                                     << true;
    // The value is compared with its case, so "groupboxtools" gives no tools, while the drop
    // targets are the usual ones.
    QTest::newRow("tools in other letters") << "ToolsCase"
                                            << QStringList{"GroupBox", "Panel", "SubDisplay", "ScrollArea", "TabPage"}
                                            << false;
    // A type that is not in the catalogue gets no targets, unlike a known type without a rule.
    QTest::newRow("a type outside the catalogue") << "Nowhere" << QStringList{} << false;
}

void TstObjectCatalogue::dropRules()
{
    QFETCH(QString, type);
    QFETCH(QStringList, targets);
    QFETCH(bool, tools);
    ZAVTreeObjectItem item(type);
    item.loadObjectRules();
    QCOMPARE(item.getDropOnObjects(), targets);
    // A property that was never set reads as false, so this does not tell "no tools" from "not
    // set".
    QCOMPARE(item.property("HasGroupBoxTools").toBool(), tools);
}

// The expected names are written in sorted order because the test sorts what it finds. For Top, a,
// b and c are its own, m comes from Mid and d from Base, two levels up.
void TstObjectCatalogue::attributesWithInheritance_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("names");
    // The merged catalogue holds the inherited groups already: each name comes once.
    QTest::newRow("three levels") << "Top" << QStringList{"a", "b", "c", "d", "m"};
    QTest::newRow("a type without groups of its own") << "Bare" << QStringList{"d", "m"};
    // Each type of the pair gives its name once, though following the inheritance leads back to
    // the start.
    QTest::newRow("a cycle ends") << "CycleA" << QStringList{"ca", "cb"};
    QTest::newRow("unknown type") << "Nowhere" << QStringList{};
}

void TstObjectCatalogue::attributesWithInheritance()
{
    QFETCH(QString, type);
    QFETCH(QStringList, names);
    QStringList found = ZAVTreeObjectItem::loadObjectAttributes(type);
    found.sort();
    QCOMPARE(found, names);
}

void TstObjectCatalogue::cleanElementForType_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("attributes");
    QTest::addColumn<QStringList>("children");
    // The first VE points to TR5, so both go; no entry points to TR3, so it stays. T is known to
    // the type and x is not, so only the xsl:choose for T is left.
    QTest::newRow("radio group loses foreign attributes and value entries with their texts")
        << "RadioGroup" << QStringList{"Name", "T"} << QStringList{"TR3", "xsl:choose"};
    QTest::newRow("a combo box keeps its value entries")
        << "ComboBox" << QStringList{"Name", "T"} << QStringList{"VE", "TR5", "VE", "TR3", "xsl:choose"};
    // The catalogue gives this type no T, so both xsl:choose elements go.
    QTest::newRow("a line edit keeps its own attributes") << "LineEdit" << QStringList{"Name", "len"}
                                                           << QStringList{"TR3"};
    // The part after the prefix has to find the entry Diagrel; falling back to UnknownObject would
    // leave only Name.
    QTest::newRow("a plug-in tag with prefix") << "Diagrel:Diagrel" << QStringList{"Name", "series"}
                                               << QStringList{"TR3"};
    // The catalogue has an UnknownObject entry with only Name, but it is not applied here: nothing
    // is removed.
    QTest::newRow("an unknown type keeps everything")
        << "Mystery" << QStringList{"Name", "T", "len", "series", "x"}
        << QStringList{"VE", "TR5", "VE", "TR3", "xsl:choose", "xsl:choose"};
}

void TstObjectCatalogue::cleanElementForType()
{
    QFETCH(QString, tag);
    QFETCH(QStringList, attributes);
    QFETCH(QStringList, children);
    QDomDocument doc;
    QDomElement element = doc.createElement(tag);
    doc.appendChild(element);
    // The element starts with more attributes than any listed type knows, so each known type has
    // something to lose.
    for (const char *name : {"Name", "T", "len", "series", "x"})
        element.setAttribute(QLatin1String(name), QStringLiteral("v"));
    QDomElement entry = ZAVXml::createElement(element, QStringLiteral("VE"));
    // "#tr#5" refers to the TR with id 5, and this link decides which text goes with the entry.
    entry.setAttribute(QStringLiteral("T"), QStringLiteral("#tr#5"));
    ZAVXml::createElement(element, QStringLiteral("TR")).setAttribute(QStringLiteral("id"), QStringLiteral("5"));
    // An entry without a text takes no text entry along.
    ZAVXml::createElement(element, QStringLiteral("VE"));
    ZAVXml::createElement(element, QStringLiteral("TR")).setAttribute(QStringLiteral("id"), QStringLiteral("3"));
    // The attribute's name sits two levels below the xsl:choose, so the cleaning has to look
    // inside to decide whether to keep it.
    for (const char *name : {"T", "x"}) {
        QDomElement choose = ZAVXml::createElement(element, QStringLiteral("xsl:choose"));
        QDomElement when = ZAVXml::createElement(choose, QStringLiteral("xsl:when"));
        ZAVXml::createElement(when, QStringLiteral("xsl:attribute")).setAttribute(QStringLiteral("name"), QLatin1String(name));
    }
    // QDomNode compares by identity, so this shows that the element itself is cleaned and
    // returned, not a copy.
    QCOMPARE(ZAVTreeObjectItem::cleanElementForType(element), QDomNode(element));
    QStringList kept;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        kept << map.item(i).nodeName();
    // The attribute map has no fixed order, so both lists are sorted; the children below are
    // compared in document order.
    kept.sort();
    attributes.sort();
    QCOMPARE(kept, attributes);
    QCOMPARE(childTags(element), children);
}

QTEST_MAIN(TstObjectCatalogue)
#include "tst_objectcatalogue.moc"
