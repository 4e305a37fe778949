/*
 * Builds, searches, compares and writes QDom trees, reads typed values from SAX, DOM and hash
 * attribute sets, and cuts single elements out of raw bytes. Lookups build on getElementByPath,
 * which answers a missing step with a null element; calls on a null element yield null again, so a
 * chain can be tested at its end. QDom handles share their tree, so a change made through a
 * by-value parameter reaches the caller's document. readObjectAttributesFromFiles merges the
 * definition files, expands inheritance through readInheritance and fills a static cache that
 * later calls return. getFormatTemplateDocument fills in a template and trims it by what
 * checkForModus finds.
 */
#include "zavxml.h"

#include "logmodule.h"
#include "zavdatafolder.h"
#include "zavxmlreader.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QRegExp>
#include <QTextStream>
#include <QXmlAttributes>

#include <cmath>
#include <limits>

namespace ZavXmlInternal {

// Attribute default that cannot be told apart from a real value of the same text; kept because
// stored documents never carry it and callers rely on the invalid variant for "absent".
const QString kNotFound = QStringLiteral("INTERNAL-NOT-FOUND");

// A bool comes out as "true" or "false" here, not as 1 or 0; readStrictBool takes both spellings,
// so either form reads back as the same value.
QString textForm(const QVariant &value)
{
    return value.toString();
}

// Decimal integer, else a floating-point number cut toward zero. Numbers outside the int range
// (and nan/inf) are refused instead of being cast, which would be undefined.
bool readLooseInt(const QString &text, int &value)
{
    // toInt goes first, so plain integers do not pass through a double. "12.9" fails there, parses
    // as 12.9 and is cut to 12; "-3.7" gives -3. On a false return, value keeps what the caller
    // put in.
    bool ok = false;
    const int i = text.toInt(&ok, 10);
    if (ok) {
        value = i;
        return true;
    }
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    const double t = std::trunc(d);
    // Both int limits are exactly representable as double, so the comparison is exact:
    // "2147483647.5" is cut to 2147483647 and passes, while "3e9" is refused.
    if (t < double(std::numeric_limits<int>::min()) || t > double(std::numeric_limits<int>::max()))
        return false;
    value = int(t);
    return true;
}

// Exact and case-sensitive: "TRUE", "yes" or a "1" with a blank beside it read as false, and the
// result does not tell such a text from a real "false".
bool readStrictBool(const QString &text)
{
    return text == QLatin1String("1") || text == QLatin1String("true");
}

// Depth-first pre-order walk over the element and its descendants.
template<typename F>
void walkElements(const QDomElement &element, bool includeSelf, F &&visit)
{
    if (element.isNull())
        return;
    if (includeSelf)
        visit(element);
    // Descendants are visited whatever includeSelf says for the start element. The next sibling is
    // fetched only after the visit of c, so a visitor must not detach c from its parent, or the
    // walk would end there.
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        walkElements(c, true, visit);
}

// First child element whose node name equals the name exactly (QDomNode::firstChildElement
// with an empty name would take any element).
QDomElement firstChildNamed(const QDomElement &element, const QString &name)
{
    if (name.isEmpty())
        return QDomElement();
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.nodeName() == name)
            return c;
    }
    return QDomElement();
}

// Takes off a single slash, and the path methods call it once per step. "/A" and "A" are therefore
// the same path and "A//B" works like "A/B", but "//A" keeps an empty first step, which finds
// nothing.
QString stripOneLeadingSlash(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

} // namespace ZavXmlInternal

using namespace ZavXmlInternal;

ZAVXml::ZAVXml() = default;

// ---------------------------------------------------------------------------------------------
// Documents and elements

QDomDocument ZAVXml::createDomDocument(const QString &docName, const QString &rootTag, const QString &encoding)
{
    // The name becomes that of the document type, which may not contain blanks: "  my   doc " is
    // simplified to "my doc" and ends as "my_doc".
    QString name = docName.simplified();
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    QDomDocument doc(name);
    // Must be appended before the root element, because an XML declaration is only valid at the
    // very start of a document.
    doc.appendChild(doc.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"%1\"").arg(encoding)));
    doc.appendChild(doc.createElement(rootTag));
    return doc;
}

QDomElement ZAVXml::getRootElement(const QDomDocument &document)
{
    return document.documentElement();
}

QDomElement ZAVXml::createElement(QDomNode node, const QString &tag)
{
    if (node.isNull())
        return QDomElement();
    // An element can be created only by a document, and it stays outside the tree until it is
    // appended. The returned handle refers to the appended element, so the caller can go on
    // filling it.
    QDomElement e = node.ownerDocument().createElement(tag);
    return node.appendChild(e).toElement();
}

QDomElement ZAVXml::createElementOnce(QDomNode node, const QString &tag)
{
    if (node.isNull())
        return QDomElement();
    // With several children of that name the first is returned. An empty tag takes the first child
    // element of any name, since firstChildElement then does not filter.
    const QDomElement existing = node.firstChildElement(tag);
    if (!existing.isNull())
        return existing;
    return createElement(node, tag);
}

// The first child may be a text or a comment as well as an element; the new element goes in front
// of it whatever its kind.
QDomElement ZAVXml::createElementAsFirstChild(QDomNode node, const QString &tag)
{
    if (node.isNull())
        return QDomElement();
    QDomElement e = node.ownerDocument().createElement(tag);
    if (node.hasChildNodes())
        return node.insertBefore(e, node.firstChild()).toElement();
    return node.appendChild(e).toElement();
}

// refChild has to be a direct child of parent, otherwise nothing is inserted and a null element
// comes back. With a null refChild Qt puts the new element first.
QDomElement ZAVXml::createElementBeforeNode(const QString &tag, const QDomNode &refChild, QDomNode parent)
{
    if (parent.isNull())
        return QDomElement();
    QDomElement e = parent.ownerDocument().createElement(tag);
    return parent.insertBefore(e, refChild).toElement();
}

// Same precondition as createElementBeforeNode, but with a null refChild Qt appends the new
// element at the end.
QDomElement ZAVXml::createElementAfterNode(const QString &tag, const QDomNode &refChild, QDomNode parent)
{
    if (parent.isNull())
        return QDomElement();
    QDomElement e = parent.ownerDocument().createElement(tag);
    return parent.insertAfter(e, refChild).toElement();
}

QDomElement ZAVXml::appendValue(QDomNode node, const QString &tag, const QVariant &value)
{
    QDomElement e = createElement(node, tag);
    if (!e.isNull())
        e.appendChild(e.ownerDocument().createTextNode(textForm(value)));
    return e;
}

QDomNode ZAVXml::setValue(QDomNode node, const QVariant &value)
{
    if (node.isNull())
        return QDomNode();
    // Removes children of every kind, so nested elements are lost along with the old text.
    // Attributes are not children and stay.
    while (node.hasChildNodes())
        node.removeChild(node.firstChild());
    node.appendChild(node.ownerDocument().createTextNode(textForm(value)));
    return node;
}

// Writes a bool as 1 or 0, unlike setAttributeValue and appendValue, which write "true" or "false"
// through textForm. A node that is not an element is ignored without notice.
void ZAVXml::appendAttribute(QDomNode node, const QString &name, const QVariant &value)
{
    QDomElement e = node.toElement();
    if (e.isNull())
        return;
    if (value.userType() == QMetaType::Bool)
        e.setAttribute(name, value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    else
        e.setAttribute(name, textForm(value));
}

// Changes only what the path finds: a missing step is not created, and the call then does nothing.
// An empty path addresses the element itself.
void ZAVXml::setAttributeValue(const QDomElement &element, const QString &path, const QVariant &value,
                               const QString &attribute)
{
    QDomElement e = getElementByPath(element, path);
    if (!e.isNull())
        e.setAttribute(attribute, textForm(value));
}

QDomElement ZAVXml::createElementByPath(const QDomElement &element, const QString &path)
{
    if (element.isNull())
        return QDomElement();
    // The element may not hang in any tree yet. Its document is then given a root if it has none,
    // but the path is still built below the element passed in, not below that new root.
    QDomDocument doc = element.ownerDocument();
    if (!doc.isNull() && doc.documentElement().isNull())
        doc.appendChild(doc.createElement(QStringLiteral("Root")));

    const QString rest = stripOneLeadingSlash(path);
    if (rest.isEmpty())
        return QDomElement();
    const int slash = rest.indexOf(QLatin1Char('/'));
    const QString step = slash < 0 ? rest : rest.left(slash);
    // An empty step would become an element without a name, which no parser reads back.
    if (step.isEmpty())
        return QDomElement();
    // Existing elements are reused, so building "A/B" and then "A/C" leaves one A with two
    // children. Repeating a whole path adds nothing and returns the element already there.
    QDomElement next = firstChildNamed(element, step);
    if (next.isNull())
        next = createElement(element, step);
    if (slash < 0)
        return next;
    return createElementByPath(next, rest.mid(slash + 1));
}

// ---------------------------------------------------------------------------------------------
// Lookup by path

QDomElement ZAVXml::getElementByPath(const QDomElement &element, const QString &path)
{
    // Walks one step per call. For "A/B" the first call finds child A and goes on with "B", and
    // the second finds B, which has no slash left and is returned. An empty rest returns the
    // element reached so far, so a trailing slash does no harm and an empty path means the element
    // itself.
    const QString rest = stripOneLeadingSlash(path);
    if (rest.isEmpty())
        return element;
    const int slash = rest.indexOf(QLatin1Char('/'));
    const QString step = slash < 0 ? rest : rest.left(slash);
    // Only the first element of that name is followed, even when the rest fails below it.
    QDomElement match;
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.nodeName() == step) {
            match = n.toElement();
            break;
        }
    }
    // Covers both ends of the walk: a null match reports the missing step, and without a further
    // slash the match is the target.
    if (match.isNull() || slash < 0)
        return match;
    return getElementByPath(match, rest.mid(slash + 1));
}

// Splits off the last step and collects all children of that name below a single parent. "A/B/C"
// looks up "A/B/" and gathers its C children; "C" alone gathers them below the element itself.
// Since the parent lookup follows the first A and the first B, C elements below a second B are not
// included. A path ending in a slash has no last step and gives an empty list.
QList<QDomElement> ZAVXml::getElementsByPath(const QDomElement &element, const QString &path)
{
    QList<QDomElement> result;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString last = path.mid(slash + 1);
    const QDomElement parent = getElementByPath(element, slash < 0 ? QString() : path.left(slash + 1));
    if (parent.isNull() || last.isEmpty())
        return result;
    for (QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.tagName() == last)
            result.append(c);
    }
    return result;
}

// An invalid variant means that the element is missing, a valid empty string that it is there
// without text. The text includes that of nested elements.
QVariant ZAVXml::getElementValue(const QDomElement &element, const QString &path)
{
    const QDomElement e = getElementByPath(element, path);
    if (e.isNull())
        return QVariant();
    return QVariant(e.text());
}

QVariant ZAVXml::getElementValue(const QDomElement &element, QVariant::Type type, const QString &path)
{
    // An absent element keeps its invalid variant, so a caller can tell it from a converted zero.
    QVariant v = getElementValue(element, path);
    if (v.isValid())
        v.convert(int(type));
    return v;
}

// Here a missing element and one with blank text both give an empty string; a caller that must
// tell them apart needs getElementValue.
QString ZAVXml::getElementString(const QDomElement &element, const QString &path)
{
    return getElementValue(element, path).toString().trimmed();
}

QString ZAVXml::getElementString(const QDomNode &node, const QString &path)
{
    return getElementString(node.toElement(), path);
}

QVariant ZAVXml::getAttributeValue(const QDomElement &element, const QString &path, const QString &attribute)
{
    const QDomElement e = getElementByPath(element, path);
    if (e.isNull())
        return QVariant();
    // An attribute that is present but empty is not equal to the marker and returns a valid, empty
    // variant.
    const QString v = e.attribute(attribute, kNotFound);
    if (v == kNotFound)
        return QVariant();
    return QVariant(v);
}

QVariant ZAVXml::getAttributeValue(const QDomElement &element, const QString &path, QVariant::Type type,
                                   const QString &attribute)
{
    QVariant v = getAttributeValue(element, path, attribute);
    if (v.isValid())
        v.convert(int(type));
    return v;
}

// Takes the first element the path finds and then its later siblings with the same tag. This fits
// a path of one step, such as "xsl:when" in getFormatTemplateDocument. With an empty path only the
// element itself is tested.
QDomElement ZAVXml::getElementByAttributeValue(const QDomElement &element, const QString &path,
                                               const QString &attribute, const QString &value)
{
    QDomElement current = getElementByPath(element, path);
    while (!current.isNull()) {
        // A missing attribute turns into an empty string here, so a search for an empty value also
        // accepts elements that lack the attribute.
        if (textForm(getAttributeValue(current, QString(), attribute)) == value)
            return current;
        // The path text as a whole names the run: with several steps no sibling matches.
        QDomElement next = current.nextSiblingElement();
        while (!next.isNull() && next.tagName() != path)
            next = next.nextSiblingElement();
        current = next;
    }
    return QDomElement();
}

// ---------------------------------------------------------------------------------------------
// Children and searches

bool ZAVXml::checkElement(const QDomElement &element, const QString &name)
{
    return !firstChildNamed(element, name).isNull();
}

int ZAVXml::countChildElementNodes(const QDomElement &element)
{
    int count = 0;
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement())
            ++count;
    }
    return count;
}

// The returned list is live: it follows later changes of the node's children, so removing nodes
// while counting through it shifts the indexes. The overload with a node type returns a fixed
// snapshot instead.
QDomNodeList ZAVXml::getNodeList(const QDomNode &node)
{
    return node.childNodes();
}

QList<QDomNode> ZAVXml::getNodeList(const QDomElement &element, QDomNode::NodeType type)
{
    QList<QDomNode> result;
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.nodeType() == type)
            result.append(n);
    }
    return result;
}

QList<QDomElement> ZAVXml::getDirectChildElements(const QDomElement &element, const QString &tag)
{
    QList<QDomElement> result;
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.tagName() == tag)
            result.append(c);
    }
    return result;
}

// Returns all descendants in document order, not just the direct children, and leaves out the
// element itself. getDirectChildElements stays on one level.
QList<QDomElement> ZAVXml::getChildElements(const QDomElement &element)
{
    QList<QDomElement> result;
    walkElements(element, false, [&result](const QDomElement &e) { result.append(e); });
    return result;
}

// Depth first: each child is tested and then searched completely before its next sibling. If the
// element holds a, which contains an x, and after it a direct child x, the x inside a is the one
// returned. An empty name gives the first child element.
QDomElement ZAVXml::getFirstNamedElement(const QDomElement &element, const QString &name)
{
    if (element.isNull())
        return QDomElement();
    if (name.isEmpty())
        return element.firstChildElement();
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.nodeName() == name)
            return c;
        const QDomElement below = getFirstNamedElement(c, name);
        if (!below.isNull())
            return below;
    }
    return QDomElement();
}

QDomElement ZAVXml::searchAttributeNode(const QDomElement &element, const QString &tag, const QString &attribute,
                                        const QString &value)
{
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        // attribute() returns an empty string for a missing attribute, so an empty value also
        // matches elements without it. getElementsByAttributeValue asks hasAttribute first and
        // does not match them.
        if (c.nodeName() == tag && c.attribute(attribute) == value)
            return c;
        const QDomElement below = searchAttributeNode(c, tag, attribute, value);
        if (!below.isNull())
            return below;
    }
    return QDomElement();
}

QDomElement ZAVXml::searchAttributeNodeDirectChild(const QDomElement &element, const QString &tag,
                                                   const QString &attribute, const QString &value)
{
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.nodeName() == tag && c.attribute(attribute) == value)
            return c;
    }
    return QDomElement();
}

// Tests the element itself as well as its descendants. An empty tag admits every element name, and
// an empty attribute name compares the value with each attribute the element has.
QList<QDomElement> ZAVXml::getElementsByAttributeValue(const QDomElement &element, const QString &tag,
                                                       const QString &attribute, const QString &value)
{
    QList<QDomElement> result;
    walkElements(element, true, [&](const QDomElement &e) {
        if (!tag.isEmpty() && e.nodeName() != tag)
            return;
        bool match = false;
        if (!attribute.isEmpty()) {
            match = e.hasAttribute(attribute) && e.attribute(attribute) == value;
        } else {
            const QDomNamedNodeMap map = e.attributes();
            for (int i = 0; i < map.count() && !match; ++i)
                match = map.item(i).nodeValue() == value;
        }
        if (match)
            result.append(e);
    });
    return result;
}

// The pattern may match anywhere in the value, so a caller who means the whole value has to anchor
// it. An empty pattern accepts each element that has the named attribute or, without a name, at
// least one attribute.
QList<QDomElement> ZAVXml::getElementsByAttributeValue(const QDomElement &element, const QString &tag,
                                                       const QString &attribute, const QRegExp &pattern)
{
    QList<QDomElement> result;
    walkElements(element, true, [&](const QDomElement &e) {
        if (!tag.isEmpty() && e.nodeName() != tag)
            return;
        bool match = false;
        if (!attribute.isEmpty())
            match = e.hasAttribute(attribute) && pattern.indexIn(e.attribute(attribute)) != -1;
        else
            match = !getAttributes(e, pattern).isEmpty();
        if (match)
            result.append(e);
    });
    return result;
}

QList<QDomAttr> ZAVXml::getAttributes(const QDomElement &element, const QRegExp &pattern)
{
    QList<QDomAttr> result;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attr = map.item(i).toAttr();
        if (attr.isNull())
            continue;
        if (pattern.isEmpty() || pattern.indexIn(attr.value()) != -1)
            result.append(attr);
    }
    return result;
}

// Lists one path per leaf, in document order. For a holding b and d, with c inside b, the result
// is "a/b/c" and "a/d"; equal siblings give equal paths. The paths begin with the node's own name,
// so getElementByPath resolves them from the node's parent, not from the node.
QStringList ZAVXml::getCompletePaths(const QDomNode &node)
{
    QStringList result;
    if (node.isNull())
        return result;
    const QString name = node.nodeName();
    for (QDomElement c = node.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        const QStringList below = getCompletePaths(c);
        for (const QString &p : below)
            result.append(name + QLatin1Char('/') + p);
    }
    // No path came from below, so the node is a leaf and contributes its own name.
    if (result.isEmpty())
        result.append(name);
    return result;
}

// Counts one more attribute as used and reports whether all are: with total 3 and used 0, the
// third call returns true. total is only read.
bool ZAVXml::countUsedAttributes(int &total, int &used)
{
    ++used;
    return used >= total;
}

// ---------------------------------------------------------------------------------------------
// Typed attribute readers: SAX attribute lists

bool ZAVXml::readAttributeInt(const QString &text, int &value)
{
    // Host numbers are mostly a few plain digits: those need no locale-aware conversion.
    const int size = text.size();
    // Nine digits reach at most 999999999, which is below the int limit of 2147483647, so the sum
    // cannot overflow. Ten digits could, and go to readLooseInt with its range check.
    if (size > 0 && size <= 9) {
        int result = 0;
        int i = 0;
        for (; i < size; ++i) {
            const ushort c = text.at(i).unicode();
            if (c < '0' || c > '9')
                break;
            result = result * 10 + (c - '0');
        }
        // Reached only if no character broke the loop: "042" gives 0, 4, 42. With a sign, blank or
        // decimal point the partial result is dropped and readLooseInt parses the text from its
        // start.
        if (i == size) {
            value = result;
            return true;
        }
    }
    return readLooseInt(text, value);
}

bool ZAVXml::readAttributeBool(const QString &text)
{
    return readStrictBool(text);
}

bool ZAVXml::getAttribute(const QString &name, const QXmlAttributes &attributes, QString &value)
{
    const int index = attributes.index(name);
    if (index < 0)
        return false;
    value = attributes.value(index);
    return true;
}

bool ZAVXml::getAttribute(const QString &name, const QXmlAttributes &attributes, bool &value)
{
    QString text;
    if (!getAttribute(name, attributes, text))
        return false;
    value = readStrictBool(text);
    return true;
}

bool ZAVXml::getAttribute(const QString &name, const QXmlAttributes &attributes, int &value)
{
    QString text;
    // False stands both for a missing attribute and for one that is no number in range; value is
    // unchanged in both cases.
    return getAttribute(name, attributes, text) && readLooseInt(text, value);
}

bool ZAVXml::getAttribute(const QString &name, const QXmlAttributes &attributes, double &value)
{
    QString text;
    if (!getAttribute(name, attributes, text))
        return false;
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok)
        value = d;
    return ok;
}

bool ZAVXml::getAttribute(const QString &name, const QXmlAttributes &attributes, QColor &value)
{
    QString text;
    if (!getAttribute(name, attributes, text))
        return false;
    // True says that the attribute exists, not that it names a colour: an unknown name leaves
    // value an invalid QColor, so the caller has to ask isValid().
    value.setNamedColor(text);
    return true;
}

namespace ZavXmlInternal {
// The names are alternatives in order of preference. For int and double, a name whose text does
// not convert is passed over like a missing one: with "abc" under the first name and "10" under
// the second, the result is 10.
template<typename Source, typename T>
bool readFirstOf(const QStringList &names, Source &attributes, T &value)
{
    for (const QString &name : names) {
        if (ZAVXml::getAttribute(name, attributes, value))
            return true;
    }
    return false;
}

// Removes at most the attribute that supplied the value. Other names from the list that are also
// present stay in the hash, and so does one that was passed over because it did not convert.
template<typename T>
bool readFirstOfHash(const QStringList &names, QHash<QString, QString> &attributes, T &value, bool remove)
{
    for (const QString &name : names) {
        if (ZAVXml::getAttribute(name, attributes, value, remove))
            return true;
    }
    return false;
}
} // namespace ZavXmlInternal

bool ZAVXml::getAttribute(const QStringList &names, const QXmlAttributes &attributes, QString &value)
{
    return readFirstOf(names, attributes, value);
}

bool ZAVXml::getAttribute(const QStringList &names, const QXmlAttributes &attributes, bool &value)
{
    return readFirstOf(names, attributes, value);
}

bool ZAVXml::getAttribute(const QStringList &names, const QXmlAttributes &attributes, int &value)
{
    return readFirstOf(names, attributes, value);
}

bool ZAVXml::getAttribute(const QStringList &names, const QXmlAttributes &attributes, double &value)
{
    return readFirstOf(names, attributes, value);
}

// ---------------------------------------------------------------------------------------------
// Typed attribute readers: DOM attribute maps

bool ZAVXml::getAttribute(const QString &name, const QDomNamedNodeMap &attributes, QString &value)
{
    const QDomNode node = attributes.namedItem(name);
    if (node.isNull() || !node.isAttr())
        return false;
    value = node.toAttr().value();
    return true;
}

bool ZAVXml::getAttribute(const QString &name, const QDomNamedNodeMap &attributes, bool &value)
{
    QString text;
    if (!getAttribute(name, attributes, text))
        return false;
    // Looser than readStrictBool: the words are looked for anywhere in the text and in any case,
    // so "Yes" or "ON" are true here and false for the SAX and hash readers. Moving a caller from
    // one attribute source to another can change its result.
    value = text.contains(QLatin1Char('1')) || text.contains(QLatin1String("true"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("yes"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("on"), Qt::CaseInsensitive);
    return true;
}

bool ZAVXml::getAttribute(const QString &name, const QDomNamedNodeMap &attributes, int &value)
{
    QString text;
    if (!getAttribute(name, attributes, text))
        return false;
    bool ok = false;
    // Takes whole decimal integers only: "12.9", which the SAX and hash readers cut to 12, returns
    // false here and leaves 0 in value.
    value = text.toInt(&ok, 10);
    return ok;
}

bool ZAVXml::getAttribute(const QString &name, const QDomNamedNodeMap &attributes, double &value)
{
    QString text;
    if (!getAttribute(name, attributes, text))
        return false;
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok)
        value = d;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Typed attribute readers: attribute hashes

bool ZAVXml::getAttribute(const QString &name, QHash<QString, QString> &attributes, QString &value, bool remove)
{
    const auto it = attributes.find(name);
    if (it == attributes.end())
        return false;
    // The value has to be copied before the erase, which invalidates the iterator. With remove
    // set, the hash ends up holding just the attributes that no reader has taken.
    value = it.value();
    if (remove)
        attributes.erase(it);
    return true;
}

bool ZAVXml::getAttribute(const QString &name, QHash<QString, QString> &attributes, bool &value, bool remove)
{
    const auto it = attributes.find(name);
    if (it == attributes.end())
        return false;
    // Any text counts as read, so with remove set the attribute goes even when it is neither "1"
    // nor "true".
    value = readStrictBool(it.value());
    if (remove)
        attributes.erase(it);
    return true;
}

bool ZAVXml::getAttribute(const QString &name, QHash<QString, QString> &attributes, int &value, bool remove)
{
    const auto it = attributes.find(name);
    // A text that is no number leaves the attribute in the hash even with remove set, so the
    // caller can still find it among the unread ones. The double reader keeps to the same rule.
    if (it == attributes.end() || !readLooseInt(it.value(), value))
        return false;
    if (remove)
        attributes.erase(it);
    return true;
}

bool ZAVXml::getAttribute(const QString &name, QHash<QString, QString> &attributes, double &value, bool remove)
{
    const auto it = attributes.find(name);
    if (it == attributes.end())
        return false;
    bool ok = false;
    const double d = it.value().toDouble(&ok);
    if (!ok)
        return false;
    value = d;
    if (remove)
        attributes.erase(it);
    return true;
}

bool ZAVXml::getAttribute(const QString &name, QHash<QString, QString> &attributes, QColor &value, bool remove)
{
    const auto it = attributes.find(name);
    if (it == attributes.end())
        return false;
    // As in the SAX reader, an unknown colour name still returns true and leaves an invalid
    // colour; with remove set the attribute is gone as well.
    value.setNamedColor(it.value());
    if (remove)
        attributes.erase(it);
    return true;
}

bool ZAVXml::getAttribute(const QStringList &names, QHash<QString, QString> &attributes, QString &value,
                          bool remove)
{
    return readFirstOfHash(names, attributes, value, remove);
}

bool ZAVXml::getAttribute(const QStringList &names, QHash<QString, QString> &attributes, bool &value, bool remove)
{
    return readFirstOfHash(names, attributes, value, remove);
}

bool ZAVXml::getAttribute(const QStringList &names, QHash<QString, QString> &attributes, int &value, bool remove)
{
    return readFirstOfHash(names, attributes, value, remove);
}

bool ZAVXml::getAttribute(const QStringList &names, QHash<QString, QString> &attributes, double &value,
                          bool remove)
{
    return readFirstOfHash(names, attributes, value, remove);
}

bool ZAVXml::getAttribute(const QStringList &names, QHash<QString, QString> &attributes, QColor &value,
                          bool remove)
{
    return readFirstOfHash(names, attributes, value, remove);
}

// ---------------------------------------------------------------------------------------------
// Raw cut-outs

namespace ZavXmlInternal {
// Decodes the five predefined entities once each: an ampersand that decoding produced never
// starts another entity.
QByteArray unescapeEntities(const QByteArray &in)
{
    static const struct
    {
        const char *entity;
        int length;
        char ch;
    } table[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&apos;", 6, '\''}, {"&quot;", 6, '"'}};

    // Without an ampersand there is nothing to decode, and the input is returned as a shared copy
    // without building a new array.
    if (!in.contains('&'))
        return in;
    QByteArray out;
    out.reserve(in.size());
    int i = 0;
    while (i < in.size()) {
        const char c = in.at(i);
        if (c == '&') {
            bool decoded = false;
            for (const auto &t : table) {
                // The comparison stops at the zero byte that ends the array's data, so an entity
                // cut off at the end of the input is not read past the buffer; it just does not
                // match.
                if (qstrncmp(in.constData() + i, t.entity, uint(t.length)) == 0) {
                    out.append(t.ch);
                    i += t.length;
                    decoded = true;
                    break;
                }
            }
            if (decoded)
                continue;
        }
        // Reached by ordinary characters and by an ampersand that starts none of the five
        // entities. Numeric character references are thus copied through unchanged.
        out.append(c);
        ++i;
    }
    return out;
}
} // namespace ZavXmlInternal

QByteArray ZAVXml::getRawXmlElementPart(const QByteArray &data, const QString &tag, int &offset, bool withTags,
                                        bool unescape)
{
    // offset is both input and output. It gives the byte to search from, with negative values
    // counting as 0, and returns the position behind the cut, -1 when no start tag follows, or -2
    // when the element is not complete. A loop over several elements must stop at a negative
    // offset, because passing it in again would start over from the beginning.
    const QByteArray tagBytes = tag.toUtf8();
    const int from = qMax(offset, 0);
    const int open = data.indexOf(QByteArray("<") + tagBytes, from);
    if (open < 0) {
        offset = -1;
        return QByteArray();
    }
    int begin = open;
    if (!withTags) {
        const int gt = data.indexOf('>', open);
        // A start tag cut off by the end of the data cannot have an end tag either.
        if (gt < 0) {
            offset = -2;
            return QByteArray();
        }
        // Skips the start tag with its attributes. For an element A at the start of the data that
        // holds just the letter x, the start tag takes bytes 0 to 2, so begin is 3, the end tag is
        // found at 4 and the cut is x.
        begin = gt + 1;
    }
    const QByteArray closeTag = QByteArray("</") + tagBytes + '>';
    const int close = data.indexOf(closeTag, begin);
    if (close < 0) {
        offset = -2;
        return QByteArray();
    }
    const int end = withTags ? close + closeTag.size() : close;
    // Counted in the raw data before decoding, so it stays correct when unescape shortens the
    // result. Without tags it points at the end tag, which the next search passes over because its
    // name follows a slash.
    offset = end;
    const QByteArray cut = data.mid(begin, end - begin);
    return unescape ? ZavXmlInternal::unescapeEntities(cut) : cut;
}

bool ZAVXml::getRawAttributeValue(const QByteArray &data, const QString &tag, const QString &attribute,
                                  QString &value) const
{
    const QByteArray open = QByteArray("<") + tag.toUtf8();
    const int start = data.indexOf(open);
    if (start < 0)
        return false;
    const int tagBody = start + open.size();
    const int gt = data.indexOf('>', tagBody);
    if (gt < 0)
        return false;
    // Limits the search to the first start tag of that name, so attributes of later elements
    // cannot be picked up.
    const QByteArray startTag = data.mid(tagBody, gt - tagBody);
    if (attribute.isEmpty() || startTag.isEmpty())
        return false;
    // The equals sign and the double quote belong to the key, so values in single quotes or with
    // blanks around the equals sign are not found. With attribute id and value 7 after one blank,
    // the key is found at 1, the value begins at 5 and its closing quote is at 6. Entities in the
    // value are not decoded.
    const QByteArray key = attribute.toUtf8() + "=\"";
    const int at = startTag.indexOf(key);
    if (at < 0)
        return false;
    const int valueBegin = at + key.size();
    const int quote = startTag.indexOf('"', valueBegin);
    if (quote < 0)
        return false;
    value = QString::fromUtf8(startTag.mid(valueBegin, quote - valueBegin));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Serialisation

bool ZAVXml::writeXML(QIODevice &device, const QDomDocument &document, int indent, QDomNode::EncodingPolicy policy)
{
    // A device that is not open for writing is refused here; opening and closing it is left to the
    // caller.
    if (!device.isWritable())
        return false;
    QTextStream stream(&device);
    document.save(stream, indent, policy);
    stream.flush();
    return true;
}

bool ZAVXml::writeXML(QByteArray &data, const QDomDocument &document, int indent, QDomNode::EncodingPolicy policy)
{
    // The document replaces whatever the array held before.
    data.clear();
    QTextStream stream(&data, QIODevice::WriteOnly);
    document.save(stream, indent, policy);
    stream.flush();
    return true;
}

QString ZAVXml::domToString(const QDomNode &node)
{
    QString text;
    QTextStream stream(&text);
    node.save(stream, 4);
    stream.flush();
    return text;
}

QString ZAVXml::domToString(const QDomElement &element)
{
    // The cast selects the QDomNode overload. Without it the call would resolve to this same
    // method and recurse without end.
    return domToString(static_cast<const QDomNode &>(element));
}

QString ZAVXml::domToString(const QDomNodeList &nodes)
{
    QString text;
    // The pieces are joined without a common root, so the text of more than one element is not a
    // document that could be parsed as a whole.
    for (int i = 0; i < nodes.count(); ++i)
        text += domToString(nodes.at(i));
    return text;
}

QDomDocument ZAVXml::domToDoc(const QDomElement &element)
{
    QString text;
    QTextStream stream(&text);
    // Goes through text to get a document that shares nothing with the source and has the element
    // as its root. Indent -1 adds no white space, so the copy gains no text nodes from formatting.
    element.save(stream, -1);
    stream.flush();
    QDomDocument doc;
    if (!ZAVXmlReader::readDom(doc, text, false, nullptr))
        return QDomDocument();
    return doc;
}

// ---------------------------------------------------------------------------------------------
// Transformations

void ZAVXml::removeNumericNodes(const QDomNode &node)
{
    // Stops at anything that is not an element, so the walk has to be started with the root
    // element: a document node would return at once. removeNumericPrefix does accept a document.
    if (!node.isElement())
        return;
    QDomElement e = node.toElement();
    const QString name = e.tagName();
    if (!name.isEmpty() && name.at(0) >= QLatin1Char('0') && name.at(0) <= QLatin1Char('9')) {
        // An XML name may not begin with a digit. A tag "12" becomes "IDX12" and the Prefix
        // attribute records the change, so that removeNumericPrefix can tell it from a tag that
        // really began with IDX.
        e.setTagName(QStringLiteral("IDX") + name);
        appendAttribute(e, QStringLiteral("Prefix"), QStringLiteral("IDX"));
    }
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
        removeNumericNodes(c);
}

void ZAVXml::removeNumericPrefix(const QDomNode &node)
{
    if (node.isNull())
        return;
    if (node.isElement() && node.hasAttributes()) {
        QDomElement e = node.toElement();
        if (e.attribute(QStringLiteral("Prefix")) == QLatin1String("IDX")) {
            // Cuts the three characters of "IDX", so "IDX12" is "12" again. The marker attribute
            // goes with it; left in place, a second run would cut three more characters.
            e.setTagName(e.tagName().mid(3));
            e.removeAttribute(QStringLiteral("Prefix"));
        }
    }
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
        removeNumericPrefix(c);
}

// Compares only what lies below the two nodes: their own names are not looked at, and attributes,
// which are not child nodes, do not count at any depth. The order of the children does not matter
// either.
bool ZAVXml::compareChildrenOfElem(const QDomNode &a, const QDomNode &b, bool flag)
{
    const QDomNodeList aChildren = a.childNodes();
    const QDomNodeList bChildren = b.childNodes();
    if (aChildren.count() != bChildren.count())
        return false;
    for (int i = 0; i < aChildren.count(); ++i) {
        const QDomNode c = aChildren.at(i);
        // A comment or processing instruction below a makes the result false, even against an
        // identical copy.
        if (!c.isElement() && !c.isAttr() && !c.isText())
            return false;
        // A child of b may partner several children of a, so the relation is not symmetric.
        // Every candidate is tried, so that a tree always equals its own copy even when equal
        // names hold different content.
        bool found = false;
        for (int j = 0; j < bChildren.count() && !found; ++j) {
            const QDomNode candidate = bChildren.at(j);
            bool candidateFits = false;
            if (c.isElement())
                candidateFits = candidate.nodeName() == c.nodeName();
            else if (c.isAttr())
                candidateFits = candidate.isAttr() && candidate.nodeName() == c.nodeName()
                                && candidate.nodeValue() == c.nodeValue();
            else
                candidateFits = candidate.isText() && candidate.nodeValue() == c.nodeValue();
            // Two childless nodes are equal by their equal count of 0, which ends the recursion.
            // With empty children x, x in a and x, y in b, both x of a find the x of b and the
            // result is true; with the arguments exchanged, y finds no partner and it is false.
            found = candidateFits && compareChildrenOfElem(c, candidate, flag);
        }
        if (!found)
            return false;
    }
    return true;
}

namespace ZavXmlInternal {
// The group is the position of the node name in the requested order, or -1 for a name not listed
// there, which places such nodes in front of all listed groups.
struct SortKey
{
    int group;
    QString value;
};

// Within a group, two numbers compare as numbers, so "10" comes after "9"; as text it would come
// before. If either value is no integer, both are compared as text. Equal keys return false, which
// keeps their nodes in document order.
bool keyGreater(const SortKey &a, const SortKey &b)
{
    if (a.group != b.group)
        return a.group > b.group;
    bool okA = false;
    bool okB = false;
    const int na = a.value.toInt(&okA, 10);
    const int nb = b.value.toInt(&okB, 10);
    if (okA && okB)
        return na > nb;
    return b.value < a.value;
}
} // namespace ZavXmlInternal

void ZAVXml::groupAndSortChildNodes(QDomElement parent, const QStringList &groupOrder, const QString &sortAttribute)
{
    if (parent.isNull())
        return;
    QList<QDomNode> nodes;
    QList<SortKey> keys;
    // Takes in texts and comments too. They have no attributes, so their sort value is empty, and
    // their node name decides the group like any other.
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
        nodes.append(n);
        keys.append(SortKey{int(groupOrder.indexOf(n.nodeName())), n.toElement().attribute(sortAttribute)});
    }
    // Neighbour exchange: stable, and each pass ends before the position of the last exchange
    // of the pass before.
    int limit = nodes.size() - 1; // pairs (i, i+1) with i < limit
    while (limit > 0) {
        int lastMoved = -1;
        for (int i = 0; i < limit; ++i) {
            if (keyGreater(keys.at(i), keys.at(i + 1))) {
                // Inserting a node that is already a child moves it, so the tree changes at once.
                // Both lists must be swapped in the same step, since later passes take their nodes
                // and keys from them by index.
                parent.insertBefore(nodes.at(i + 1), nodes.at(i));
                nodes.swapItemsAt(i, i + 1);
                keys.swapItemsAt(i, i + 1);
                lastMoved = i + 1;
            }
        }
        // Everything from lastMoved on is in its final place. If that begins at 1 or nothing
        // moved, the first node is in place as well. For keys 3, 1, 2 the first pass exchanges
        // twice and gives 1, 2, 3 with lastMoved 2; limit becomes 1, and the next pass moves
        // nothing and ends the loop.
        if (lastMoved <= 1)
            break;
        limit = lastMoved - 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Object attribute definitions

QDomDocument ZAVXml::sDocObjectAttributes;

namespace ZavXmlInternal {

const QString kObjectAttributes = QStringLiteral("ObjectAttributes");
const QString kCatalogObjects = QStringLiteral("CatalogObjects");
const QString kGroups = QStringLiteral("Groups");

// Parses a definition file; false with the file left unread when it cannot be opened.
bool openDefinitionFile(const QString &path, QFile &file)
{
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text);
}

// `chain` holds the definitions being expanded, from the object down to the current one. A
// definition met again on that chain would expand forever (and would hand the object its own
// groups), so it is skipped; a type reached along two separate routes is no cycle and still
// contributes twice. Definitions are compared as elements, so "A" and "/A" are one type.
void collectInheritance(const QDomElement &typeList, const QDomElement &definition, QStringList &list,
                        QList<QDomElement> &chain)
{
    for (QDomElement inherits = definition.firstChildElement(); !inherits.isNull();
         inherits = inherits.nextSiblingElement()) {
        if (inherits.tagName() != QLatin1String("Inherits"))
            continue;
        const QString name = inherits.text();
        const QDomElement inherited = ZAVXml::getElementByPath(typeList, name);
        if (!inherited.isNull() && chain.contains(inherited)) {
            ZAVLOG_GUI(WARNING, QStringLiteral("DURAVO"))
                << "Inheritance cycle in object definitions: " + chain.first().tagName() + " reaches " + name
                       + " again through " + definition.tagName() + "; ignored";
            continue;
        }
        // Prepending puts later names first. If a type inherits A and then B, and A inherits C,
        // the list grows from A to C, A and then to B, C, A. The merge goes through it in this
        // order. A name without a definition is listed too.
        list.prepend(name);
        // The empty name leads back to the type list itself, which inherits nothing.
        if (inherited.isNull() || inherited == typeList)
            continue;
        chain.append(inherited);
        collectInheritance(typeList, inherited, list, chain);
        chain.removeLast();
    }
}

} // namespace ZavXmlInternal

// Puts the names in front of what the list already holds, so a caller wanting one type's
// inheritance passes an empty list. The definition must belong to a document whose root holds the
// type list.
void ZAVXml::readInheritance(const QDomElement &definition, QStringList &list)
{
    const QDomElement typeList =
        getElementByPath(definition.ownerDocument().documentElement(), kObjectAttributes);
    QList<QDomElement> chain{definition};
    collectInheritance(typeList, definition, list, chain);
}

QDomDocument ZAVXml::readObjectAttributesFromFiles(const QString &folder, const QString &dumpFolder)
{
    // Once a load has completed, the folder argument no longer matters. The returned document
    // shares its tree with the cache, so a caller that changes it changes it for everyone.
    if (!sDocObjectAttributes.isNull())
        return sDocObjectAttributes;
    if (folder.isEmpty())
        return QDomDocument();

    const QDir dir(folder);
    const QString baseName = QStringLiteral("objects.xml");
    if (!QFile::exists(dir.filePath(baseName))) {
        ZAVLOG_GUI(FATAL, QStringLiteral("DURAVO")) << "File don't exists: " + baseName;
        return QDomDocument();
    }
    QFile baseFile;
    if (!openDefinitionFile(dir.filePath(baseName), baseFile)) {
        ZAVLOG_GUI(FATAL, QStringLiteral("DURAVO")) << "Opening file failed: " + baseName;
        return QDomDocument();
    }
    // The files are merged into a document of their own, and the cache is filled only by a
    // load that completes: a broken file must not leave a half-merged cache that every later
    // call would return.
    QDomDocument base;
    if (!ZAVXmlReader::readDom(base, &baseFile).ok) {
        ZAVLOG_GUI(FATAL, QStringLiteral("DURAVO")) << "Couldn't read objects.xml. Not a valid XML file?";
        return QDomDocument();
    }
    baseFile.close();

    const QDomElement baseRoot = base.documentElement();
    QDomElement baseCatalog = getElementByPath(baseRoot, kCatalogObjects);
    QDomElement baseTypes = getElementByPath(baseRoot, kObjectAttributes);

    // Sorted by name so the merge order does not depend on the file system's listing order.
    const QStringList nsFiles = dir.entryList(QStringList{QStringLiteral("*_objects.xml")}, QDir::Files,
                                              QDir::Name | QDir::IgnoreCase);
    for (const QString &fileName : nsFiles) {
        QFile file;
        // A namespace file that cannot be opened is skipped and the load goes on, whereas one that
        // opens but cannot be parsed ends the whole load with nothing cached.
        if (!openDefinitionFile(dir.filePath(fileName), file)) {
            ZAVLOG_GUI(FATAL, QStringLiteral("DURAVO")) << "Could not open: " + fileName;
            continue;
        }
        QDomDocument ns;
        if (!ZAVXmlReader::readDom(ns, &file).ok) {
            ZAVLOG_GUI(FATAL, QStringLiteral("DURAVO"))
                << "Couldn't read " + fileName + ". Not a valid XML file?";
            return QDomDocument();
        }
        const QDomElement nsRoot = ns.documentElement();
        // Every type of a namespace file is marked with its namespace, so the designer can tell
        // where a type came from.
        const QString nsName = fileName.left(fileName.size() - int(qstrlen("_objects.xml")));
        const QDomElement nsCatalog = getElementByPath(nsRoot, kCatalogObjects);
        // Without a catalog in the base file, the catalogs of the namespace files have nowhere to
        // go and are dropped; the types below are treated the same way.
        if (!baseCatalog.isNull()) {
            for (QDomNode n = nsCatalog.firstChild(); !n.isNull(); n = n.nextSibling())
                baseCatalog.appendChild(base.importNode(n, true));
        }
        const QDomElement nsTypes = getElementByPath(nsRoot, kObjectAttributes);
        if (!baseTypes.isNull()) {
            for (QDomNode n = nsTypes.firstChild(); !n.isNull(); n = n.nextSibling()) {
                // importNode makes a deep copy that belongs to base. The original stays in its own
                // document, so the walk over its siblings is not disturbed.
                QDomNode copy = baseTypes.appendChild(base.importNode(n, true));
                if (copy.isElement())
                    copy.toElement().setAttribute(QStringLiteral("namespace"), nsName);
            }
        }
    }

    QDomDocument merged = createDomDocument(QStringLiteral("AttributeList"), QStringLiteral("ROOT"),
                                            QStringLiteral("utf-8"));
    QDomElement mergedRoot = merged.documentElement();
    QDomElement mergedTypes = createElement(mergedRoot, kObjectAttributes);
    if (!baseCatalog.isNull())
        mergedRoot.appendChild(merged.importNode(baseCatalog, true));

    // Definitions are read from base while the groups are extended in merged. Each type named by
    // readInheritance thus contributes just the groups written in its own definition; taken from
    // merged, they could already contain those of its ancestors, which are in the list themselves.
    for (QDomElement def = baseTypes.firstChildElement(); !def.isNull(); def = def.nextSiblingElement()) {
        QDomElement object = mergedTypes.appendChild(merged.importNode(def, true)).toElement();
        QDomElement groups = object.firstChildElement(kGroups);
        QStringList inherited;
        readInheritance(def, inherited);
        // A type without groups of its own takes nothing over.
        if (groups.isNull())
            continue;
        for (const QString &name : qAsConst(inherited)) {
            // A name without a definition yields null elements, and the loop over its groups does
            // not run.
            const QDomElement parentDef = firstChildNamed(baseTypes, name);
            const QDomElement parentGroups = parentDef.firstChildElement(kGroups);
            for (QDomElement group = parentGroups.firstChildElement(); !group.isNull();
                 group = group.nextSiblingElement()) {
                // Groups with the same tag are joined: if the object's group holds a and the
                // inherited one b, the result holds a and then b. Nothing is replaced, so an
                // attribute defined in both appears twice, with the object's own first.
                QDomElement own = firstChildNamed(groups, group.tagName());
                if (own.isNull()) {
                    groups.appendChild(merged.importNode(group, true));
                    continue;
                }
                for (QDomElement attr = group.firstChildElement(); !attr.isNull(); attr = attr.nextSiblingElement())
                    own.appendChild(merged.importNode(attr, true));
            }
        }
    }

    // A dump for inspection only; a folder that cannot be written does not stop the load.
    const QString text = merged.toString(1);
    QFile dump(QDir(dumpFolder.isEmpty() ? folder : dumpFolder).filePath(QStringLiteral("tempObjects.xml")));
    if (dump.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        dump.write(text.toUtf8());

    // The cache is parsed from the same text that went into the dump, not taken over from the
    // merged tree.
    QDomDocument cache;
    ZAVXmlReader::readDom(cache, text);
    sDocObjectAttributes = cache;
    return sDocObjectAttributes;
}

// Does not load anything: the document is null until readObjectAttributesFromFiles has completed
// once.
QDomDocument ZAVXml::getDocObjectAttributes()
{
    return sDocObjectAttributes;
}

// ---------------------------------------------------------------------------------------------
// Format template of the record-format designer

void ZAVXml::checkForModus(const QDomDocument &document, bool &mde, bool &mfs)
{
    mde = false;
    mfs = false;
    // A document without one of these elements needs no special case: the null element is passed
    // along, the loop does not run and both flags stay false.
    const QDomElement file = getElementByPath(document.documentElement(), QStringLiteral("fileXSLtoTC"));
    const QDomElement tmpl = getFirstNamedElement(file, QStringLiteral("xsl:template"));
    const QDomElement choose = getFirstNamedElement(tmpl, QStringLiteral("xsl:choose"));
    for (QDomElement c = choose.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.nodeName() != QLatin1String("xsl:when"))
            continue;
        const QString test = c.attribute(QStringLiteral("test"));
        if (test.isEmpty())
            continue;
        // A test that names both counts as MFS only. One branch for each of the two sets both
        // flags.
        if (test.contains(QLatin1String("MFS")))
            mfs = true;
        else if (test.contains(QLatin1String("MDE")))
            mde = true;
    }
}

QDomDocument ZAVXml::getFormatTemplateDocument(const QDomDocument &document, const QString &formatName,
                                               const QString &subDisplayName, const QString &displayName)
{
    QFile file(ZAVDataFolder::filePath(QStringLiteral("templateXmlFormat.xml")));
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    // One after the other over the whole text: a name holding a later placeholder is replaced again.
    text.replace(QLatin1String("#FMTXX#"), formatName);
    text.replace(QLatin1String("#SubDisplayXX#"), subDisplayName);
    text.replace(QLatin1String("#DisplayXX#"), displayName);

    QDomDocument result;
    if (!ZAVXmlReader::readDom(result, text).ok)
        return QDomDocument();

    const QDomElement part = getElementByPath(result.documentElement(), QStringLiteral("SUBDISPLAY_FMT_TO_TC"));
    QDomElement body = part.firstChildElement();
    QDomElement choose = getElementByPath(body, QStringLiteral("xsl:choose"));
    QDomElement otherwise = getElementByPath(choose, QStringLiteral("xsl:otherwise"));
    const QDomElement subDisplay = getElementByPath(otherwise, QStringLiteral("SubDisplay"));
    // Needs the exact text of the test, quotes included, whereas checkForModus only looks for the
    // name within it.
    const QDomElement whenMfs = getElementByAttributeValue(choose, QStringLiteral("xsl:when"), QStringLiteral("test"),
                                                           QStringLiteral("@terminal='MFS'"));
    const QDomElement whenMde = getElementByAttributeValue(choose, QStringLiteral("xsl:when"), QStringLiteral("test"),
                                                           QStringLiteral("@terminal='MDE'"));
    bool mde = false;
    bool mfs = false;
    checkForModus(document, mde, mfs);

    // Without the choice there is nothing to trim, and the template is returned with just the
    // names filled in.
    if (choose.isNull())
        return result;
    if (!mde && !mfs) {
        if (!subDisplay.isNull()) {
            // With neither mode in use the choice is pointless, so the default SubDisplay takes
            // its place. It is first detached from otherwise, which lies inside the element being
            // replaced; the handle keeps it alive in between.
            otherwise.removeChild(subDisplay);
            body.replaceChild(subDisplay, choose);
        }
    } else if (mde && !mfs) {
        // Only the branch of the unused mode is removed; the other one and the default remain.
        // When the document uses both modes, no case applies and the template keeps both branches.
        if (!whenMfs.isNull())
            choose.removeChild(whenMfs);
    } else if (mfs && !mde) {
        if (!whenMde.isNull())
            choose.removeChild(whenMde);
    }
    return result;
}
