/*
 * Exercises the ZAVXml helpers with small XML texts whose expected results are written out by
 * hand. The helpers in the anonymous namespace build the inputs (a DOM tree, a SAX attribute list,
 * a DOM attribute map) and turn results into plain text or string lists that can be compared.
 * Table-driven tests take their rows from the slot of the same name ending in _data, and the
 * others carry their cases inline. Test functions build their own documents and share no state
 * through the class. Many cases pin down edge behaviour on which the helpers differ, such as how
 * an empty path, an absent attribute or unreadable text is treated.
 */
#include "zavxml.h"

#include <QBuffer>
#include <QColor>
#include <QRegExp>
#include <QXmlAttributes>
#include <QtTest>

namespace {

// Parses without namespace processing, so a prefix stays part of the tag name, as the "ns:e" path
// test needs. The returned document shares its tree with the local one, so nothing is copied in
// depth.
QDomDocument parse(const QString &xml)
{
    QDomDocument doc;
    const bool ok = doc.setContent(xml);
    // Malformed test input stops a debug build here. Where asserts are compiled out, ok would
    // otherwise be an unused variable, hence the Q_UNUSED after it.
    Q_ASSERT(ok);
    Q_UNUSED(ok);
    return doc;
}

// The indent of -1 makes save() add no line breaks or blanks, so a whole subtree can be compared
// with a one-line literal. Tests keep to at most one attribute per element in such literals unless
// they check the attributes separately, because attribute order is not fixed.
QString compact(const QDomNode &node)
{
    QString text;
    QTextStream ts(&text);
    node.save(ts, -1);
    return text;
}

// Reduces a result list to the k attributes of its elements, in list order, so one comparison
// checks both which elements were found and their sequence. An element without k would show up as
// an empty string.
QStringList keys(const QList<QDomElement> &elements)
{
    QStringList out;
    for (const QDomElement &e : elements)
        out << e.attribute(QStringLiteral("k"));
    return out;
}

// QXmlAttributes is deprecated in later Qt 5 releases, so the warning is silenced for this
// function alone. The push must stay paired with the pop behind it, or the rest of the file would
// lose the warning too.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
QXmlAttributes saxAttributes(const QHash<QString, QString> &values)
{
    // The key is passed both as qualified name and as local part, with an empty namespace URI, so
    // a lookup by either name finds it. Entries arrive in hash order, which is unspecified, so
    // tests must not depend on their position.
    QXmlAttributes attrs;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        attrs.append(it.key(), QString(), it.key(), it.value());
    return attrs;
}
QT_WARNING_POP

QDomNamedNodeMap domAttributes(QDomDocument &holder, const QHash<QString, QString> &values)
{
    // The caller supplies the document, so the element behind the returned map still has an owner
    // after this function ends. Assigning a fresh document first drops what an earlier call left
    // in the holder, which lets one holder serve several calls.
    holder = QDomDocument();
    QDomElement e = holder.createElement(QStringLiteral("e"));
    holder.appendChild(e);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        e.setAttribute(it.key(), it.value());
    return e.attributes();
}

} // namespace

// QtTest finds the private slots through the meta-object and runs them as tests. A slot named like
// another one plus "_data" is not a test itself: it fills the table, and its partner then runs
// once per row. A new table-driven test therefore needs both slots with matching names, and the
// columns must be fetched with the types they were added with.
class TestZAVXml : public QObject
{
    Q_OBJECT

private slots:
    void createDomDocument();
    void createElements();
    void values();
    void getElementByPath_data();
    void getElementByPath();
    void createElementByPath_data();
    void createElementByPath();
    void createElementByPathAddsRoot();
    void getElementsByPath();
    void elementAndAttributeValues();
    void getElementByAttributeValue_data();
    void getElementByAttributeValue();
    void searches();
    void getCompletePaths();
    void countUsedAttributes();
    void boolReaders_data();
    void boolReaders();
    void intReaders_data();
    void intReaders();
    void doubleAndColorReaders();
    void hashRemove();
    void nameLists();
    void rawElementWalk();
    void rawElementPart_data();
    void rawElementPart();
    void rawAttributeValue_data();
    void rawAttributeValue();
    void serialisation();
    void digitNames_data();
    void digitNames();
    void compareChildrenOfElem_data();
    void compareChildrenOfElem();
    void groupAndSortChildNodes_data();
    void groupAndSortChildNodes();
};

// The document name is normalised before it becomes the doctype name: blanks at both ends vanish,
// and each inner run of blanks or tabs becomes one underscore.
void TestZAVXml::createDomDocument()
{
    const QDomDocument doc = ZAVXml::createDomDocument(QStringLiteral("  My  Doc\tName "), QStringLiteral("ROOT"),
                                                       QStringLiteral("ISO-8859-1"));
    QCOMPARE(doc.doctype().name(), QStringLiteral("My_Doc_Name"));
    const QDomProcessingInstruction pi = doc.firstChild().toProcessingInstruction();
    QVERIFY(!pi.isNull());
    QCOMPARE(pi.target(), QStringLiteral("xml"));
    QCOMPARE(pi.data(), QStringLiteral("version=\"1.0\" encoding=\"ISO-8859-1\""));
    QCOMPARE(ZAVXml::getRootElement(doc).tagName(), QStringLiteral("ROOT"));
    QVERIFY(!ZAVXml::getRootElement(doc).hasChildNodes());

    // The declared encoding governs the bytes written.
    ZAVXml::appendValue(ZAVXml::getRootElement(doc), QStringLiteral("T"), QStringLiteral("\u00e4"));
    // The array starts with other content to show that writeXML replaces it. If the output were
    // appended, the startsWith check below would see "stale" first.
    QByteArray bytes("stale");
    QVERIFY(ZAVXml::writeXML(bytes, doc, 1, QDomNode::EncodingFromDocument));
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
    QVERIFY(bytes.contains("<!DOCTYPE My_Doc_Name>"));
    // In ISO-8859-1 the letter is the single byte E4, whereas UTF-8 would give the two bytes C3
    // A4. The check thus proves that the encoding reached the output and not just the declaration.
    QVERIFY(bytes.contains("<T>\xe4</T>"));
}

// Runs the insertion helpers one after another on the same parent and checks the final order in a
// single comparison, so moving or adding a call changes the expected text.
void TestZAVXml::createElements()
{
    QDomDocument doc = parse(QStringLiteral("<r><a k='1'/><b/></r>"));
    QDomElement r = doc.documentElement();

    QCOMPARE(ZAVXml::createElement(r, QStringLiteral("c")).tagName(), QStringLiteral("c"));
    // An "a" exists already, and getting k back as "1" shows that the existing element is
    // returned. For "d", which does not exist, the same helper creates one at the end, behind "c".
    QCOMPARE(ZAVXml::createElementOnce(r, QStringLiteral("a")).attribute(QStringLiteral("k")), QStringLiteral("1"));
    ZAVXml::createElementOnce(r, QStringLiteral("d"));
    ZAVXml::createElementAsFirstChild(r, QStringLiteral("first"));
    // The element b is the anchor for both inserts. It keeps its place in the tree, so "beforeB"
    // and "afterB" end up directly on either side of it.
    const QDomElement b = r.firstChildElement(QStringLiteral("b"));
    ZAVXml::createElementBeforeNode(QStringLiteral("beforeB"), b, r);
    ZAVXml::createElementAfterNode(QStringLiteral("afterB"), b, r);
    // A parent without children is the edge case for inserting as first child, since there is no
    // existing node to insert in front of.
    QDomElement empty = ZAVXml::createElement(r, QStringLiteral("e"));
    ZAVXml::createElementAsFirstChild(empty, QStringLiteral("only"));
    QCOMPARE(compact(r), QStringLiteral("<r><first/><a k=\"1\"/><beforeB/><b/><afterB/><c/><d/><e><only/></e></r>"));

    // A null parent yields a null element, so a failed lookup can be passed on and tested once at
    // the end.
    QVERIFY(ZAVXml::createElement(QDomNode(), QStringLiteral("x")).isNull());
}

// Covers writing values of several types as element text and as attributes, plus the calls that
// have no target to write to.
void TestZAVXml::values()
{
    QDomDocument doc = parse(QStringLiteral("<r><p k='old'><x/>text</p></r>"));
    QDomElement r = doc.documentElement();

    ZAVXml::appendValue(r, QStringLiteral("b"), true);
    ZAVXml::appendValue(r, QStringLiteral("n"), 42);
    ZAVXml::appendValue(r, QStringLiteral("n"), 7);
    // DOM handles refer to the same underlying node when copied, so p also sees the changes made
    // later through a path starting at r.
    QDomElement p = r.firstChildElement(QStringLiteral("p"));
    // The element starts with a child and the text "text". Reading back exactly "3.5" shows that
    // the old content does not remain beside the new value.
    QCOMPARE(ZAVXml::setValue(p, 3.5).toElement().text(), QStringLiteral("3.5"));
    QVERIFY(ZAVXml::setValue(QDomNode(), 1).isNull());

    // Attributes: booleans are "1"/"0" when appended but "true"/"false" when set by path.
    ZAVXml::appendAttribute(r, QStringLiteral("on"), true);
    ZAVXml::appendAttribute(r, QStringLiteral("off"), false);
    ZAVXml::appendAttribute(r, QStringLiteral("num"), 12);
    ZAVXml::setAttributeValue(r, QStringLiteral("p"), true, QStringLiteral("flag"));
    // No element matches this path. The later counts show that the flag does not land on r
    // instead, where three attributes are expected.
    ZAVXml::setAttributeValue(r, QStringLiteral("missing"), true, QStringLiteral("flag"));

    // Attribute order of a DOM element is not fixed, so attributes are checked one by one.
    QCOMPARE(r.attribute(QStringLiteral("on")), QStringLiteral("1"));
    QCOMPARE(r.attribute(QStringLiteral("off")), QStringLiteral("0"));
    QCOMPARE(r.attribute(QStringLiteral("num")), QStringLiteral("12"));
    QCOMPARE(p.attribute(QStringLiteral("flag")), QStringLiteral("true"));
    // The two attributes are the original k and the added flag, so replacing the content of p did
    // not cost it its attributes.
    QCOMPARE(p.attributes().count(), 2);
    QCOMPARE(r.attributes().count(), 3);
    // As element text a boolean is written as a word, unlike the "1" that appendAttribute produces
    // for the same value.
    QCOMPARE(compact(r.firstChildElement(QStringLiteral("b"))), QStringLiteral("<b>true</b>"));
    QCOMPARE(ZAVXml::getElementsByPath(r, QStringLiteral("n")).size(), 2);
    // The last child is the second "n", which proves that repeated appends add elements in call
    // order. It also shows that the path "missing" above appended no element behind it.
    QCOMPARE(r.lastChildElement().text(), QStringLiteral("7"));
}

// Fixes the path rules that the creating and searching helpers are compared with further down.
void TestZAVXml::getElementByPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // attribute k of the element found, "-" for null

    QTest::newRow("empty path gives the start element") << "" << "r";
    QTest::newRow("slash alone gives the start element") << "/" << "r";
    QTest::newRow("two steps lead to the grandchild") << "c/d" << "d";
    QTest::newRow("leading slash is dropped") << "/c/d" << "d";
    QTest::newRow("empty steps are skipped") << "c//d" << "d";
    QTest::newRow("leading and trailing slash are ignored") << "/c/d/" << "d";
    QTest::newRow("missing step gives null") << "c/x" << "-";
    // The first "a" has no child "b", but the second one has. The lookup commits to the first
    // match at each step and does not go back to try the next sibling.
    QTest::newRow("only the first of equal names is followed") << "a/b" << "-";
    QTest::newRow("names are case sensitive") << "C/d" << "-";
    QTest::newRow("namespace prefix is part of the name") << "ns:e" << "e";
    // One leading slash is dropped and an empty step between names is skipped, but a second slash
    // at the front makes the lookup fail.
    QTest::newRow("leading double slash finds nothing") << "//c" << "-";
}

void TestZAVXml::getElementByPath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QDomDocument doc =
        parse(QStringLiteral("<r k='r'><a k='a1'/><a k='a2'><b k='b'/></a><c k='c'><d k='d'/></c>"
                             "<ns:e xmlns:ns='urn:x' k='e'/></r>"));
    const QDomElement found = ZAVXml::getElementByPath(doc.documentElement(), path);
    // Null is mapped to "-" explicitly, because a null element would return an empty k and look
    // the same as an element that merely lacks the attribute.
    QCOMPARE(found.isNull() ? QStringLiteral("-") : found.attribute(QStringLiteral("k")), expected);
}

// Each row gives the whole tree after the call, so unwanted side effects show up as well as a
// wrong result. Note the difference from getElementByPath: an empty path or a lone slash gives
// null here, not the start element.
void TestZAVXml::createElementByPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("resultTag"); // "-" for null
    QTest::addColumn<QString>("after");

    const QString start = QStringLiteral("<r><a/><a><b/></a><c/></r>");
    QTest::newRow("empty path gives null and changes nothing") << "" << "-" << start;
    QTest::newRow("slash alone gives null and changes nothing") << "/" << "-" << start;
    QTest::newRow("existing element is returned") << "/c" << "c" << start;
    QTest::newRow("missing steps are created") << "c/x/y" << "y" << "<r><a/><a><b/></a><c><x><y/></x></c></r>";
    // The element x is really created although the result is null, so a null result does not mean
    // that the tree is unchanged.
    QTest::newRow("trailing slash creates but returns null") << "x/" << "-" << "<r><a/><a><b/></a><c/><x/></r>";
    // The "b" under the second "a" is not reused. Creation follows the same first-match rule as
    // the lookup, so the path finds the new element afterwards.
    QTest::newRow("creation follows the first of equal names")
        << "a/b" << "b" << "<r><a><b/></a><a><b/></a><c/></r>";
    QTest::newRow("empty inner step is skipped") << "c//z" << "z" << "<r><a/><a><b/></a><c><z/></c></r>";
    QTest::newRow("no element without a name is made") << "//z" << "-" << start;
    // The DOM takes such a name, but the text saved from it is not well-formed XML. The digitNames
    // test shows how these names are escaped and restored.
    QTest::newRow("names beginning with a digit are accepted") << "1st" << "1st" << "<r><a/><a><b/></a><c/><1st/></r>";
}

void TestZAVXml::createElementByPath()
{
    QFETCH(QString, path);
    QFETCH(QString, resultTag);
    QFETCH(QString, after);
    QDomDocument doc = parse(QStringLiteral("<r><a/><a><b/></a><c/></r>"));
    const QDomElement result = ZAVXml::createElementByPath(doc.documentElement(), path);
    QCOMPARE(result.isNull() ? QStringLiteral("-") : result.tagName(), resultTag);
    QCOMPARE(compact(doc.documentElement()), after);
    // QDomElement compares by node identity, so this demands the very same node and not just an
    // equal one. Rows with a null result are left out because the lookup can still succeed for
    // them: "/" gives the start element and "x/" gives x.
    if (!result.isNull())
        QCOMPARE(ZAVXml::getElementByPath(doc.documentElement(), path), result);
}

// The start element belongs to a document that has no root yet. The call gives the document an
// empty element "Root", while the path itself is built below the loose element and not below the
// new root.
void TestZAVXml::createElementByPathAddsRoot()
{
    QDomDocument doc;
    QDomElement loose = doc.createElement(QStringLiteral("loose"));
    const QDomElement made = ZAVXml::createElementByPath(loose, QStringLiteral("x/y"));
    QCOMPARE(doc.documentElement().tagName(), QStringLiteral("Root"));
    QVERIFY(!doc.documentElement().hasChildNodes());
    QCOMPARE(compact(loose), QStringLiteral("<loose><x><y/></x></loose>"));
    QCOMPARE(made.tagName(), QStringLiteral("y"));
}

// The steps before the last lead to one parent, and the last name collects the matching direct
// children there. Other elements and text in between do not end the collection, and the "i" inside
// "x" is not included.
void TestZAVXml::getElementsByPath()
{
    const QDomDocument doc =
        parse(QStringLiteral("<r><p><i k='1'/><j/>text<i k='2'/><x><i k='no'/></x></p></r>"));
    const QDomElement r = doc.documentElement();
    QCOMPARE(keys(ZAVXml::getElementsByPath(r, QStringLiteral("p/i"))), QStringList({"1", "2"}));
    QCOMPARE(keys(ZAVXml::getElementsByPath(r.firstChildElement(), QStringLiteral("i"))), QStringList({"1", "2"}));
    QVERIFY(ZAVXml::getElementsByPath(r, QStringLiteral("missing/i")).isEmpty());
    // A trailing slash leaves an empty last name, which matches nothing here, whereas
    // getElementByPath ignores it.
    QVERIFY(ZAVXml::getElementsByPath(r, QStringLiteral("p/")).isEmpty());
}

// Separates the ways a value can be missing: no such element, no such attribute, or text that does
// not convert to the requested type.
void TestZAVXml::elementAndAttributeValues()
{
    const QDomDocument doc = parse(QStringLiteral(
        "<r><v> 42 </v><t>abc</t><m>a<x>b</x>c</m><e a='x' odd='INTERNAL-NOT-FOUND' b='true' n='7'/></r>"));
    QDomElement r = doc.documentElement();

    QCOMPARE(ZAVXml::getElementValue(r, QStringLiteral("v")), QVariant(QStringLiteral(" 42 ")));
    // Text is gathered from nested elements too, in document order: "a", then "b" from inside x,
    // then "c".
    QCOMPARE(ZAVXml::getElementValue(r, QStringLiteral("m")).toString(), QStringLiteral("abc"));
    QVERIFY(!ZAVXml::getElementValue(r, QStringLiteral("none")).isValid());
    QVERIFY(!ZAVXml::getElementValue(r, QVariant::Int, QStringLiteral("none")).isValid());
    // The element exists but "abc" is no integer. The result is then a null variant that still has
    // the type Int, while an absent element gives an invalid one, so callers can tell the two
    // apart.
    const QVariant failed = ZAVXml::getElementValue(r, QVariant::Int, QStringLiteral("t"));
    QCOMPARE(failed.userType(), int(QMetaType::Int));
    QVERIFY(failed.isNull());
    // The string variant trims the blanks that the QVariant overload above returns unchanged.
    QCOMPARE(ZAVXml::getElementString(r, QStringLiteral("v")), QStringLiteral("42"));
    QCOMPARE(ZAVXml::getElementString(QDomNode(r), QStringLiteral("v")), QStringLiteral("42"));
    // The comparison treats null and empty strings as equal, so this does not establish which of
    // the two is returned.
    QCOMPARE(ZAVXml::getElementString(r, QStringLiteral("none")), QString());

    QCOMPARE(ZAVXml::getAttributeValue(r, QStringLiteral("e"), QStringLiteral("a")), QVariant(QStringLiteral("x")));
    QVERIFY(!ZAVXml::getAttributeValue(r, QStringLiteral("e"), QStringLiteral("none")).isValid());
    QVERIFY(!ZAVXml::getAttributeValue(r, QStringLiteral("none"), QStringLiteral("a")).isValid());
    // The attribute is present, but its text equals the marker for "not found", so it is reported
    // as absent.
    QVERIFY(!ZAVXml::getAttributeValue(r, QStringLiteral("e"), QStringLiteral("odd")).isValid());
    QCOMPARE(ZAVXml::getAttributeValue(r, QStringLiteral("e"), QVariant::Bool, QStringLiteral("b")), QVariant(true));
    QCOMPARE(ZAVXml::getAttributeValue(r, QStringLiteral("e"), QVariant::Int, QStringLiteral("n")), QVariant(7));
}

// A path with one step looks through the siblings for a matching value, while a path with several
// steps checks just the one element it leads to.
void TestZAVXml::getElementByAttributeValue_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first element matching is returned") << "Item" << "1" << "i1";
    QTest::newRow("siblings of other names are skipped") << "Item" << "2" << "i3";
    // An absent attribute reads as empty text, so searching for the empty value matches i2, the
    // first Item without an id.
    QTest::newRow("empty value finds the first Item without the attribute") << "Item" << "" << "i2";
    QTest::newRow("no match gives null") << "Item" << "9" << "-";
    QTest::newRow("several steps examine the target only, matching") << "g/Item" << "3" << "g1";
    // The path leads to g1, whose id is 3. Its sibling g2 has the id 4 but is never looked at, so
    // the result is null.
    QTest::newRow("several steps examine the target only, not its siblings") << "g/Item" << "4" << "-";
}

void TestZAVXml::getElementByAttributeValue()
{
    QFETCH(QString, path);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const QDomDocument doc = parse(QStringLiteral(
        "<r><Item k='i1' id='1'/><Item k='i2'/><Other k='o' id='2'/><Item k='i3' id='2'/>"
        "<g><Item k='g1' id='3'/><Item k='g2' id='4'/></g></r>"));
    const QDomElement found =
        ZAVXml::getElementByAttributeValue(doc.documentElement(), path, QStringLiteral("id"), value);
    QCOMPARE(found.isNull() ? QStringLiteral("-") : found.attribute(QStringLiteral("k")), expected);
}

// One tree serves all search helpers. It holds an "x" below "a" and another directly below r, so a
// search of the whole subtree and a search of direct children give different answers.
void TestZAVXml::searches()
{
    QDomDocument doc = parse(QStringLiteral(
        "<r k='r' id='top'>text<a k='a'><x k='deep' id='7'/><!--c--></a><x k='shallow'/><b k='b' id='7'/></r>"));
    QDomElement r = doc.documentElement();

    // The search goes into depth first, so the "x" inside "a" comes before the one that is a
    // direct child of r.
    QCOMPARE(ZAVXml::getFirstNamedElement(r, QStringLiteral("x")).attribute(QStringLiteral("k")),
             QStringLiteral("deep"));
    // An empty name matches whichever element comes first below the start. The start element
    // itself is not a candidate, which is why searching for "r" from r finds nothing.
    QCOMPARE(ZAVXml::getFirstNamedElement(r, QString()).attribute(QStringLiteral("k")), QStringLiteral("a"));
    QVERIFY(ZAVXml::getFirstNamedElement(r, QStringLiteral("r")).isNull());
    QVERIFY(ZAVXml::getFirstNamedElement(QDomElement(), QStringLiteral("x")).isNull());
    QCOMPARE(keys(ZAVXml::getChildElements(r)), QStringList({"a", "deep", "shallow", "b"}));
    QVERIFY(ZAVXml::getChildElements(QDomElement()).isEmpty());
    QCOMPARE(keys(ZAVXml::getDirectChildElements(r, QStringLiteral("x"))), QStringList({"shallow"}));

    QVERIFY(ZAVXml::checkElement(r, QStringLiteral("b")));
    // The check goes by tag name. "deep" occurs in the tree just as the value of a k attribute, so
    // it must not match.
    QVERIFY(!ZAVXml::checkElement(r, QStringLiteral("deep")));
    // Three of the children are elements: a, x and b. The unfiltered node list also counts the
    // text node in front of them and has four entries.
    QCOMPARE(ZAVXml::countChildElementNodes(r), 3);
    QCOMPARE(ZAVXml::getNodeList(r).count(), 4);
    QCOMPARE(ZAVXml::getNodeList(QDomNode()).count(), 0);
    QCOMPARE(ZAVXml::getNodeList(r, QDomNode::TextNode).size(), 1);
    QCOMPARE(ZAVXml::getNodeList(r.firstChildElement(), QDomNode::CommentNode).size(), 1);

    // Searching for the empty value finds elements that lack the attribute.
    QCOMPARE(ZAVXml::searchAttributeNode(r, QStringLiteral("x"), QStringLiteral("id"), QString())
                 .attribute(QStringLiteral("k")),
             QStringLiteral("shallow"));
    QCOMPARE(ZAVXml::searchAttributeNode(r, QStringLiteral("x"), QStringLiteral("id"), QStringLiteral("7"))
                 .attribute(QStringLiteral("k")),
             QStringLiteral("deep"));
    // The sole "x" directly below r has no id, and the one with id 7 lies a level deeper.
    QVERIFY(ZAVXml::searchAttributeNodeDirectChild(r, QStringLiteral("x"), QStringLiteral("id"), QStringLiteral("7"))
                .isNull());

    // The walk includes the start element; with an attribute name only holders of it count.
    QCOMPARE(keys(ZAVXml::getElementsByAttributeValue(r, QString(), QStringLiteral("id"), QStringLiteral("7"))),
             QStringList({"deep", "b"}));
    // Here the empty value finds nothing, in contrast to searchAttributeNode above: elements
    // lacking the named attribute are left out before values are compared.
    QCOMPARE(keys(ZAVXml::getElementsByAttributeValue(r, QString(), QStringLiteral("id"), QString())),
             QStringList());
    // Without an attribute name, the values of all attributes are compared, and "top" occurs in
    // the id of r.
    QCOMPARE(keys(ZAVXml::getElementsByAttributeValue(r, QString(), QString(), QStringLiteral("top"))),
             QStringList({"r"}));
    // Patterns match anywhere in a value unless anchored: "ee" is found inside "deep", while "^t"
    // needs the value to begin with t, as "top" does.
    const QRegExp ee(QStringLiteral("ee"));
    const QRegExp startsWithT(QStringLiteral("^t"));
    QCOMPARE(keys(ZAVXml::getElementsByAttributeValue(r, QStringLiteral("x"), QString(), ee)), QStringList({"deep"}));
    QCOMPARE(keys(ZAVXml::getElementsByAttributeValue(r, QString(), QStringLiteral("id"), startsWithT)),
             QStringList({"r"}));
    // An empty pattern matches any text, so every element that carries some attribute is returned,
    // the start element first and the rest in document order.
    QCOMPARE(keys(ZAVXml::getElementsByAttributeValue(r, QString(), QString(), QRegExp())),
             QStringList({"r", "a", "deep", "shallow", "b"}));

    // The pattern applies to values, not names: "top" contains an o, and neither attribute name
    // does.
    const QList<QDomAttr> attrs = ZAVXml::getAttributes(r, QRegExp(QStringLiteral("o")));
    QCOMPARE(attrs.size(), 1);
    QCOMPARE(attrs.first().name(), QStringLiteral("id"));
    QCOMPARE(ZAVXml::getAttributes(r, QRegExp()).size(), 2);
}

// Yields one path per element that has no child elements, beginning with the tag of the start
// element. Text nodes add nothing, and equal paths are kept as duplicates, as the two D elements
// show.
void TestZAVXml::getCompletePaths()
{
    const QDomDocument doc = parse(QStringLiteral("<A><B><C/></B>text<D/><D>x</D></A>"));
    QCOMPARE(ZAVXml::getCompletePaths(doc.documentElement()), QStringList({"A/B/C", "A/D", "A/D"}));
    const QDomDocument leaf = parse(QStringLiteral("<T>only text</T>"));
    // A start element without child elements is itself the leaf, so its own tag is the whole path.
    QCOMPARE(ZAVXml::getCompletePaths(leaf.documentElement()), QStringList({"T"}));
}

void TestZAVXml::countUsedAttributes()
{
    int total = 2;
    int used = 0;
    // Each call advances the used counter and reports whether it has reached the total. With a
    // total of 2 the first call gives false and the second true.
    QVERIFY(!ZAVXml::countUsedAttributes(total, used));
    QVERIFY(ZAVXml::countUsedAttributes(total, used));
    QCOMPARE(used, 2);
}

// The readers disagree on what counts as true. SAX lists and hashes accept exactly "1" or "true";
// DOM maps look for such a word anywhere in the text, in any case, so even "none" is true because
// it contains "on".
void TestZAVXml::boolReaders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("strict"); // SAX lists and hashes
    QTest::addColumn<bool>("loose");  // DOM attribute maps

    QTest::newRow("1 is true everywhere") << "1" << true << true;
    QTest::newRow("true is true everywhere") << "true" << true << true;
    QTest::newRow("upper case TRUE is true only from DOM maps") << "TRUE" << false << true;
    QTest::newRow("10 contains a 1") << "10" << false << true;
    QTest::newRow("Yes in any case counts for DOM maps") << "Yes" << false << true;
    QTest::newRow("on counts for DOM maps") << "on" << false << true;
    QTest::newRow("none contains on") << "none" << false << true;
    QTest::newRow("0 is false everywhere") << "0" << false << false;
    QTest::newRow("empty text is false") << "" << false << false;
}

// Feeds the same text to the three kinds of source and compares each with its own expected column.
void TestZAVXml::boolReaders()
{
    QFETCH(QString, text);
    QFETCH(bool, strict);
    QFETCH(bool, loose);
    const QHash<QString, QString> values{{QStringLiteral("b"), text}};

    // The output starts as the opposite of the expected value, so a reader that reports success
    // without writing anything is caught.
    bool v = !strict;
    QVERIFY(ZAVXml::getAttribute(QStringLiteral("b"), saxAttributes(values), v));
    QCOMPARE(v, strict);

    // The hash reader can remove the entry it has read, so it needs a modifiable copy of the
    // constant input.
    QHash<QString, QString> hash = values;
    v = !strict;
    QVERIFY(ZAVXml::getAttribute(QStringLiteral("b"), hash, v, false));
    QCOMPARE(v, strict);

    // Declared outside the call so that the document stays in place while the map made from it is
    // read.
    QDomDocument holder;
    v = !loose;
    QVERIFY(ZAVXml::getAttribute(QStringLiteral("b"), domAttributes(holder, values), v));
    QCOMPARE(v, loose);

    // An absent attribute leaves the output alone everywhere.
    v = true;
    QVERIFY(!ZAVXml::getAttribute(QStringLiteral("x"), saxAttributes(values), v));
    QVERIFY(!ZAVXml::getAttribute(QStringLiteral("x"), hash, v, true));
    QVERIFY(!ZAVXml::getAttribute(QStringLiteral("x"), domAttributes(holder, values), v));
    QVERIFY(v);
}

// SAX lists and hashes read the text as a number of any form and cut it to an int, while DOM maps
// accept plain integers alone. They also differ on failure: the former keep the caller's value,
// the latter set it to 0, so a default stored beforehand does not survive a failed DOM read.
void TestZAVXml::intReaders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("strictOk");
    QTest::addColumn<int>("strictValue"); // SAX lists and hashes; 77 = untouched
    QTest::addColumn<bool>("domOk");
    QTest::addColumn<int>("domValue");

    QTest::newRow("decimal integer") << "12" << true << 12 << true << 12;
    QTest::newRow("negative integer") << "-5" << true << -5 << true << -5;
    // Cutting toward zero means 12.9 becomes 12 and -3.7 becomes -3, not -4 as rounding down would
    // give.
    QTest::newRow("fraction is cut toward zero") << "12.9" << true << 12 << false << 0;
    QTest::newRow("negative fraction is cut toward zero") << "-3.7" << true << -3 << false << 0;
    QTest::newRow("exponent form reads as a number") << "1e3" << true << 1000 << false << 0;
    QTest::newRow("text that is no number fails and keeps the value") << "abc" << false << 77 << false << 0;
    // The text is a valid number but does not fit an int, so it is refused instead of being
    // wrapped or clamped.
    QTest::newRow("number beyond int range is refused") << "1e12" << false << 77 << false << 0;
    QTest::newRow("nan is refused") << "nan" << false << 77 << false << 0;
    QTest::newRow("leading zeros") << "007" << true << 7 << true << 7;
    // Any nine-digit number fits a 32-bit int, but ten digits may not. The next two rows mark the
    // exact border: 2147483647 is accepted and one more is refused.
    QTest::newRow("nine digits") << "999999999" << true << 999999999 << true << 999999999;
    QTest::newRow("largest int") << "2147483647" << true << 2147483647 << true << 2147483647;
    QTest::newRow("beyond the largest int") << "2147483648" << false << 77 << false << 0;
    QTest::newRow("blanks around digits") << " 12 " << true << 12 << true << 12;
    QTest::newRow("plus sign") << "+12" << true << 12 << true << 12;
    QTest::newRow("empty text") << "" << false << 77 << false << 0;
}

// All readers of the strict kind must agree on both the return value and the output, so a change
// to one of them has to be made for the others as well.
void TestZAVXml::intReaders()
{
    QFETCH(QString, text);
    QFETCH(bool, strictOk);
    QFETCH(int, strictValue);
    QFETCH(bool, domOk);
    QFETCH(int, domValue);
    const QHash<QString, QString> values{{QStringLiteral("n"), text}};

    // 77 appears in no input row, so finding it afterwards proves that the output was not touched.
    // It is set again before each reader because the previous one may have changed it.
    int v = 77;
    QCOMPARE(ZAVXml::getAttribute(QStringLiteral("n"), saxAttributes(values), v), strictOk);
    QCOMPARE(v, strictValue);

    // Read from the text alone, as callers do that walk the attribute list themselves.
    v = 77;
    QCOMPARE(ZAVXml::readAttributeInt(text, v), strictOk);
    QCOMPARE(v, strictValue);

    QHash<QString, QString> hash = values;
    v = 77;
    QCOMPARE(ZAVXml::getAttribute(QStringLiteral("n"), hash, v, false), strictOk);
    QCOMPARE(v, strictValue);

    QDomDocument holder;
    v = 77;
    QCOMPARE(ZAVXml::getAttribute(QStringLiteral("n"), domAttributes(holder, values), v), domOk);
    QCOMPARE(v, domValue);
}

// Covers the double, colour and string outputs, and what each does with text it cannot interpret.
void TestZAVXml::doubleAndColorReaders()
{
    QHash<QString, QString> hash{{QStringLiteral("d"), QStringLiteral("2.5")},
                                 {QStringLiteral("bad"), QStringLiteral("x")},
                                 {QStringLiteral("c"), QStringLiteral("#ff0000")},
                                 {QStringLiteral("nc"), QStringLiteral("nocolor")}};
    // The list and the map are built from the hash before any call that may remove entries, so
    // they always hold all four values.
    const QXmlAttributes sax = saxAttributes(hash);
    QDomDocument holder;
    const QDomNamedNodeMap dom = domAttributes(holder, hash);

    double d = -1;
    QVERIFY(ZAVXml::getAttribute(QStringLiteral("d"), sax, d));
    QCOMPARE(d, 2.5);
    d = -1;
    QVERIFY(ZAVXml::getAttribute(QStringLiteral("d"), dom, d));
    QCOMPARE(d, 2.5);
    // Three failing reads follow one another, and the single check behind them shows that none
    // wrote to d. For doubles this includes the DOM reader, which for integers would have stored
    // 0.
    d = -1;
    QVERIFY(!ZAVXml::getAttribute(QStringLiteral("bad"), sax, d));
    QVERIFY(!ZAVXml::getAttribute(QStringLiteral("bad"), dom, d));
    QVERIFY(!ZAVXml::getAttribute(QStringLiteral("bad"), hash, d, true));
    QCOMPARE(d, -1.0);
    // Removal was requested above, but the read failed, so the entry stays available for another
    // attempt.
    QVERIFY(hash.contains(QStringLiteral("bad")));

    QColor c;
    QVERIFY(ZAVXml::getAttribute(QStringLiteral("c"), sax, c));
    QCOMPARE(c, QColor(Qt::red));
    // Success here means that the attribute is present, not that it names a colour. The variable
    // held red before, so its being invalid afterwards shows it was overwritten; callers have to
    // check isValid() themselves.
    QVERIFY(ZAVXml::getAttribute(QStringLiteral("nc"), hash, c, false));
    QVERIFY(!c.isValid());

    QString s;
    QVERIFY(ZAVXml::getAttribute(QStringLiteral("d"), dom, s));
    QCOMPARE(s, QStringLiteral("2.5"));
}

// With the last argument true, an entry leaves the hash once it has been read successfully. What
// is left afterwards is what no reader could use or what was read with the argument false.
void TestZAVXml::hashRemove()
{
    QHash<QString, QString> hash{{QStringLiteral("n"), QStringLiteral("5")},
                                 {QStringLiteral("bad"), QStringLiteral("five")},
                                 {QStringLiteral("keep"), QStringLiteral("1")}};
    int v = 0;
    QVERIFY(ZAVXml::getAttribute(QStringLiteral("n"), hash, v, true));
    QCOMPARE(v, 5);
    QVERIFY(!hash.contains(QStringLiteral("n")));
    QVERIFY(!ZAVXml::getAttribute(QStringLiteral("bad"), hash, v, true));
    QVERIFY(hash.contains(QStringLiteral("bad")));
    bool b = false;
    QVERIFY(ZAVXml::getAttribute(QStringLiteral("keep"), hash, b, false));
    QVERIFY(b);
    QVERIFY(hash.contains(QStringLiteral("keep")));
    QString s;
    // The same entry that failed as an integer succeeds as text, since any text is a valid string,
    // and is removed this time.
    QVERIFY(ZAVXml::getAttribute(QStringLiteral("bad"), hash, s, true));
    // The order of keys in a QHash is unspecified, so comparing the whole list works just because
    // a single key remains.
    QCOMPARE(hash.keys(), QStringList({"keep"}));
}

// A list gives alternative names for one attribute, tried in list order. Both a missing name and a
// value that does not convert make the reader go on to the next one.
void TestZAVXml::nameLists()
{
    const QStringList names{QStringLiteral("w"), QStringLiteral("width")};

    const QHash<QString, QString> onlyLong{{QStringLiteral("width"), QStringLiteral("5")}};
    int i = 0;
    QString s;
    QVERIFY(ZAVXml::getAttribute(names, saxAttributes(onlyLong), i));
    QCOMPARE(i, 5);
    QVERIFY(ZAVXml::getAttribute(names, saxAttributes(onlyLong), s));
    QCOMPARE(s, QStringLiteral("5"));

    // The first name that reads successfully decides: text reads anything, an integer does not.
    const QHash<QString, QString> both{{QStringLiteral("w"), QStringLiteral("wide")},
                                       {QStringLiteral("width"), QStringLiteral("5")}};
    // As an integer, "wide" under "w" fails and "width" supplies 5. As text, "w" already succeeds
    // and "width" is not consulted, so the result depends on the output type.
    i = 0;
    QVERIFY(ZAVXml::getAttribute(names, saxAttributes(both), i));
    QCOMPARE(i, 5);
    QVERIFY(ZAVXml::getAttribute(names, saxAttributes(both), s));
    QCOMPARE(s, QStringLiteral("wide"));

    // Hash lists remove only the name that was read.
    QHash<QString, QString> hash = both;
    i = 0;
    QVERIFY(ZAVXml::getAttribute(names, hash, i, true));
    QCOMPARE(i, 5);
    // The entry "w" was tried first but could not be read as an integer, so it stays although
    // removal was requested.
    QCOMPARE(hash.keys(), QStringList({"w"}));

    // When none of the names exists, the call fails and the output keeps the text from the earlier
    // read.
    QVERIFY(!ZAVXml::getAttribute(QStringList({"x", "y"}), saxAttributes(both), s));
    QCOMPARE(s, QStringLiteral("wide"));
}

// The offset is both input and output: it says where to start searching and is moved behind the
// part found, so repeated calls with the same variable step through the elements.
void TestZAVXml::rawElementWalk()
{
    const QByteArray data("<l><i>a</i><i>b</i><i>c</i></l>");
    int offset = 0;
    QByteArrayList parts;
    for (;;) {
        const QByteArray part = ZAVXml::getRawXmlElementPart(data, QStringLiteral("i"), offset, false, false);
        // The end is recognised by the negative offset, not by an empty part, because an element
        // without content would also give an empty part.
        if (offset < 0)
            break;
        parts << part;
    }
    QCOMPARE(parts, QByteArrayList({"a", "b", "c"}));
    QCOMPARE(offset, -1);

    // The offset is -1 after the loop and must be reset before a new walk. With tags included it
    // then moves to 11, just behind the first "</i>", where the second element begins.
    offset = 0;
    QCOMPARE(ZAVXml::getRawXmlElementPart(data, QStringLiteral("i"), offset, true, false), QByteArray("<i>a</i>"));
    QCOMPARE(ZAVXml::getRawXmlElementPart(data, QStringLiteral("i"), offset, true, false), QByteArray("<i>b</i>"));
}

// The offset column counts bytes of the raw data. On failure it carries the reason instead: -1
// when no start tag is found, -2 when an element begins but is not complete.
void TestZAVXml::rawElementPart_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("withTags");
    QTest::addColumn<bool>("unescape");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("offset");

    // The start tag takes the bytes 3 to 11 and the content is byte 12. Without tags the offset
    // stops at 13, in front of the end tag; with tags, in the next row, it goes past "</D>" to 17.
    QTest::newRow("content with attributes on the start tag")
        << QByteArray("<r><D a='1'>x</D></r>") << "D" << false << false << QByteArray("x") << 13;
    QTest::newRow("whole element with tags")
        << QByteArray("<r><D a='1'>x</D></r>") << "D" << true << false << QByteArray("<D a='1'>x</D>") << 17;
    // The content begins at 9, behind "<DataOut>", and runs for 18 bytes up to the exact end tag
    // "</Data>", which gives the offset 27.
    QTest::newRow("a longer tag name with the same start also stops the search")
        << QByteArray("<DataOut>x</DataOut><Data>2</Data>") << "Data" << false << false
        << QByteArray("x</DataOut><Data>2") << 27;
    QTest::newRow("missing start tag gives -1") << QByteArray("<r/>") << "D" << false << false << QByteArray() << -1;
    QTest::newRow("missing end tag gives -2") << QByteArray("<D>x") << "D" << false << false << QByteArray() << -2;
    QTest::newRow("start tag cut off by the end of data gives -2")
        << QByteArray("<r><D a=") << "D" << false << false << QByteArray() << -2;
    // Decoding in a single pass turns "&amp;lt;" into "&lt;" and stops there; a second pass would
    // wrongly make it "<". The offset refers to the escaped input: 3 bytes of start tag plus 18 of
    // content give 21.
    QTest::newRow("unescape decodes each entity once")
        << QByteArray("<D>&amp;lt; a &amp; b</D>") << "D" << false << true << QByteArray("&lt; a & b") << 21;
    // An entity outside the predefined five, here "&nbsp;", is passed through as it stands.
    QTest::newRow("unescape knows the five predefined entities")
        << QByteArray("<D>&lt;&gt;&apos;&quot;&amp;&nbsp;</D>") << "D" << false << true << QByteArray("<>'\"&&nbsp;")
        << 34;
    QTest::newRow("without unescape entities stay")
        << QByteArray("<D>&amp;</D>") << "D" << false << false << QByteArray("&amp;") << 8;
    // The tag name is one character but two bytes, so the start tag is 4 bytes long, the content
    // is at 4 and the offset becomes 5.
    QTest::newRow("tag in UTF-8") << QByteArray("<\xc3\xa4>v</\xc3\xa4>") << QString::fromUtf8("\xc3\xa4") << false
                                  << false << QByteArray("v") << 5;
}

void TestZAVXml::rawElementPart()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, tag);
    QFETCH(bool, withTags);
    QFETCH(bool, unescape);
    QFETCH(QByteArray, expected);
    QFETCH(int, offset);
    int pos = 0;
    QCOMPARE(ZAVXml::getRawXmlElementPart(data, tag, pos, withTags, unescape), expected);
    QCOMPARE(pos, offset);
}

// In the failing rows the value column is "old", the text the output holds before the call: a
// failed read must not change it.
void TestZAVXml::rawAttributeValue_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("value");

    QTest::newRow("value is decoded from UTF-8")
        << QByteArray("<x/><Msg id=\"7\" text=\"\xc3\xa4\"><Msg id=\"8\"/>") << "text" << true
        << QString::fromUtf8("\xc3\xa4");
    QTest::newRow("first start tag of the name decides") << QByteArray("<Msg id=\"7\"/><Msg id=\"8\"/>") << "id"
                                                          << true << "7";
    QTest::newRow("entities are not decoded") << QByteArray("<Msg a=\"&amp;\">") << "a" << true << "&amp;";
    // The name is matched as the end of an attribute name too, so "id" is found in "xid" and gives
    // 5.
    QTest::newRow("a longer name ending with the name matches") << QByteArray("<Msg xid=\"5\">") << "id" << true
                                                                 << "5";
    QTest::newRow("start tag without the attribute") << QByteArray("<Msg a=\"1\">") << "id" << false << "old";
    QTest::newRow("missing closing quote") << QByteArray("<Msg id=\"7>") << "id" << false << "old";
    QTest::newRow("start tag without closing bracket") << QByteArray("<Msg id=\"7\"") << "id" << false << "old";
    QTest::newRow("empty start tag") << QByteArray("<Msg>") << "id" << false << "old";
    // An empty name is refused outright, although the tag does contain an attribute.
    QTest::newRow("empty attribute name") << QByteArray("<Msg id=\"1\">") << "" << false << "old";
    QTest::newRow("tag not present") << QByteArray("<Other id=\"1\">") << "id" << false << "old";
}

void TestZAVXml::rawAttributeValue()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, attribute);
    QFETCH(bool, ok);
    QFETCH(QString, value);
    QString out = QStringLiteral("old");
    // The other helpers are called through the class name. This one goes through a constant
    // object, which compiles only as long as the method is const or static.
    const ZAVXml xml;
    QCOMPARE(xml.getRawAttributeValue(data, QStringLiteral("Msg"), attribute, out), ok);
    QCOMPARE(out, value);
}

// Covers writing to devices and byte arrays, conversion of nodes to text, and copying an element
// into a document of its own.
void TestZAVXml::serialisation()
{
    const QDomDocument doc = ZAVXml::createDomDocument(QStringLiteral("D"), QStringLiteral("R"),
                                                       QStringLiteral("UTF-8"));
    ZAVXml::appendValue(doc.documentElement(), QStringLiteral("a"), QStringLiteral("1 < 2"));

    // A device that is not open, or is open just for reading, makes writeXML return false. The
    // caller therefore has to open it for writing first.
    QBuffer closed;
    QVERIFY(!ZAVXml::writeXML(closed, doc, 1, QDomNode::EncodingFromDocument));
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    QVERIFY(!ZAVXml::writeXML(readOnly, doc, 1, QDomNode::EncodingFromDocument));

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(ZAVXml::writeXML(buffer, doc, 1, QDomNode::EncodingFromDocument));
    QByteArray bytes;
    ZAVXml::writeXML(bytes, doc, 1, QDomNode::EncodingFromDocument);
    // Both overloads must produce identical bytes for the same document, indent and encoding
    // policy.
    QCOMPARE(buffer.data(), bytes);
    // With an indent of 1, a child of the root is set in by one blank. The "<" in the value has to
    // come out escaped, or the output could not be parsed again.
    QVERIFY(bytes.contains("\n <a>1 &lt; 2</a>\n"));

    const QDomDocument items = parse(QStringLiteral("<r><a/><b>t</b></r>"));
    const QDomNodeList children = items.documentElement().childNodes();
    QCOMPARE(ZAVXml::domToString(children),
             ZAVXml::domToString(children.at(0)) + ZAVXml::domToString(children.at(1)));
    QVERIFY(ZAVXml::domToString(children).contains(QLatin1String("<b>t</b>")));
    const QString text = ZAVXml::domToString(items.documentElement());
    // A child of the converted element is indented by eight blanks in the text that domToString
    // gives.
    QVERIFY2(text.contains(QLatin1String("\n        <a/>\n")), qPrintable(text));
    // The indentation does not survive parsing, because QDomDocument drops text nodes made up of
    // white space alone. The compact forms can therefore be compared directly.
    QCOMPARE(compact(parse(text).documentElement()), QStringLiteral("<r><a/><b>t</b></r>"));

    // A copy in a document of its own: changing it leaves the source alone.
    QDomDocument copy = ZAVXml::domToDoc(items.documentElement().lastChildElement());
    QCOMPARE(compact(copy.documentElement()), QStringLiteral("<b>t</b>"));
    copy.documentElement().setAttribute(QStringLiteral("x"), 1);
    QVERIFY(!items.documentElement().lastChildElement().hasAttribute(QStringLiteral("x")));
    // A null element gives a document without a root element, so callers can detect the case
    // through documentElement().
    QVERIFY(ZAVXml::domToDoc(QDomElement()).documentElement().isNull());
}

void TestZAVXml::digitNames_data()
{
    // Names beginning with a digit cannot be parsed: the input writes them with a leading "_",
    // which is dropped after parsing.
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("escaped");

    // The escape has two parts: the prefix makes the name valid XML, and the added attribute
    // records that the prefix was put there.
    QTest::newRow("a name beginning with a digit gets the IDX prefix")
        << "<r><_1st>v</_1st></r>" << "<r><1st>v</1st></r>" << "<r><IDX1st Prefix=\"IDX\">v</IDX1st></r>";
    QTest::newRow("nested digit names are all escaped")
        << "<r><_2><_3/><b/></_2></r>" << "<r><2><3/><b/></2></r>"
        << "<r><IDX2 Prefix=\"IDX\"><IDX3 Prefix=\"IDX\"/><b/></IDX2></r>";
    // These names merely look escaped. Without the attribute as a marker, the reverse step would
    // wrongly shorten "IDXfoo" to "foo".
    QTest::newRow("IDX names without the Prefix attribute keep their name")
        << "<r><IDXfoo/><a1/></r>" << "<r><IDXfoo/><a1/></r>" << "<r><IDXfoo/><a1/></r>";
}

// Checks a full round trip: names with digits are escaped, saved, parsed and restored to the
// original text.
void TestZAVXml::digitNames()
{
    QFETCH(QString, xml);
    QFETCH(QString, original);
    QFETCH(QString, escaped);
    QDomDocument doc = parse(xml);
    // The list of descendants is complete before the first name changes, so renaming does not
    // disturb the walk. The loop variable is a copy of the handle, yet setTagName still changes
    // the tree because both refer to the same node.
    for (QDomElement e : ZAVXml::getChildElements(doc.documentElement())) {
        if (e.tagName().startsWith(QLatin1Char('_')))
            e.setTagName(e.tagName().mid(1));
    }
    QCOMPARE(compact(doc.documentElement()), original);

    // The nodes are not removed but renamed in place, with their content and children kept.
    ZAVXml::removeNumericNodes(doc.documentElement());
    QCOMPARE(compact(doc.documentElement()), escaped);
    // The escaped form parses, and the reverse gives the original names back.
    QDomDocument reread = parse(compact(doc.documentElement()));
    ZAVXml::removeNumericPrefix(reread.documentElement());
    QCOMPARE(compact(reread.documentElement()), original);
}

// The comparison runs in one direction: the numbers of children must agree, and every child of the
// first element needs an equal partner in the second. Partners are not used up, so the result can
// change when the arguments are swapped.
void TestZAVXml::compareChildrenOfElem_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("both a children find the same partner") << "<x><a/><a/></x>" << "<x><a/><b/></x>" << true;
    // The same trees as in the row above, swapped: now "b" has to find a partner among two "a"
    // elements and cannot.
    QTest::newRow("the reverse direction fails") << "<x><a/><b/></x>" << "<x><a/><a/></x>" << false;
    QTest::newRow("attributes of elements are not compared") << "<x><a k='1'/></x>" << "<x><a k='2'/></x>" << true;
    QTest::newRow("different number of children") << "<x><a/></x>" << "<x><a/><a/></x>" << false;
    QTest::newRow("equal texts") << "<x><a>t</a></x>" << "<x><a>t</a></x>" << true;
    QTest::newRow("different texts") << "<x><a>t</a></x>" << "<x><a>u</a></x>" << false;
    QTest::newRow("a CDATA section equals a text with its content")
        << "<x><![CDATA[t]]></x>" << "<x>t</x>" << true;
    // Comment nodes have no equal partner, so even an element compared with its exact copy fails
    // as soon as it contains one.
    QTest::newRow("a comment is never equal") << "<x><!--c--></x>" << "<x><!--c--></x>" << false;
    // The second "a" differs from the first candidate, so the search has to go on to later
    // children with the same name before it gives up.
    QTest::newRow("a tree equals its copy when equal names hold different content")
        << "<x><a>1</a><a>2</a></x>" << "<x><a>1</a><a>2</a></x>" << true;
    QTest::newRow("order of children does not matter") << "<x><b/><a>1</a></x>" << "<x><a>1</a><b/></x>" << true;
}

void TestZAVXml::compareChildrenOfElem()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);
    const QDomDocument da = parse(a);
    const QDomDocument db = parse(b);
    QCOMPARE(ZAVXml::compareChildrenOfElem(da.documentElement(), db.documentElement(), false), equal);
}

// Children are grouped by tag name in the order of the list, here B before A, and sorted within a
// group by the attribute n. Names that are not in the list come in front of all groups.
void TestZAVXml::groupAndSortChildNodes_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("sorted"); // name, then n and k where present

    // 9 comes before 10 because both are numbers; as text "10" would come first. If either value
    // is no number, the pair is compared as text, which puts "1x" before "2" and "2" before "x".
    QTest::newRow("groups first, numbers as numbers only when both parse")
        << "<p><A n='10'/><B n='2'/><A n='9'/><C/><B n='x'/><B n='1x'/></p>" << "C B1x B2 Bx A9 A10";
    // The k values show that the sort is stable: three elements with the same n stay in document
    // order.
    QTest::newRow("equal keys keep their order")
        << "<p><A n='1' k='a'/><B/><A n='1' k='b'/><A n='1' k='c'/></p>" << "B A1a A1b A1c";
    QTest::newRow("already sorted stays") << "<p><B n='1'/><A n='2'/></p>" << "B1 A2";
    QTest::newRow("reverse order is fully sorted")
        << "<p><A n='5'/><A n='4'/><A n='3'/><A n='2'/><A n='1'/></p>" << "A1 A2 A3 A4 A5";
}

void TestZAVXml::groupAndSortChildNodes()
{
    QFETCH(QString, xml);
    QFETCH(QString, sorted);
    QDomDocument doc = parse(xml);
    ZAVXml::groupAndSortChildNodes(doc.documentElement(), QStringList({"B", "A"}), QStringLiteral("n"));
    QStringList order;
    // Reads the new order from the tree itself by following the siblings. Missing attributes
    // contribute nothing, so an element without n and k shows just its name.
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        order << e.tagName() + e.attribute(QStringLiteral("n")) + e.attribute(QStringLiteral("k"));
    QCOMPARE(order.join(QLatin1Char(' ')), sorted);
}

// Creates the application object without GUI support, so the tests run without a display; QColor
// as used here does not need one. The generated moc file is included below because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestZAVXml)
#include "tst_zavxml.moc"
