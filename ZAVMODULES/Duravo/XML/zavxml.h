#pragma once
// The system's toolbox for XML: building request and return-data documents, finding elements
// by slash paths, typed attribute readers used while screen XML is parsed, raw byte cut-outs of
// received telegrams, serialisation, the digit-name escape of the settings files, and the
// cached object-attribute definitions of the screen designer.
//
// Everything here reports "not found" quietly (null element, empty list, invalid variant,
// false): callers decide what a missing element means. Only the loading of the object-attribute
// definitions logs. DOM values are shared handles, so an element passed in is changed in place.
//
// Paths are steps separated by "/", each the exact tag name (prefix included) of a child
// element; only the first child of a name is ever followed.

#include "duravo_export.h"

#include <QByteArray>
#include <QDomAttr>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QDomNode>
#include <QDomNodeList>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QColor;
class QIODevice;
class QRegExp;
class QXmlAttributes;

class DURAVO_EXPORT ZAVXml
{
public:
    ZAVXml();

    // --- documents and elements -----------------------------------------------------------

    // A document with the doctype docName (white space simplified, blanks turned into "_"),
    // the declaration <?xml version="1.0" encoding="<encoding>"?> and an empty root element.
    static QDomDocument createDomDocument(const QString &docName, const QString &rootTag, const QString &encoding);
    static QDomElement getRootElement(const QDomDocument &document);

    static QDomElement createElement(QDomNode node, const QString &tag);
    static QDomElement createElementOnce(QDomNode node, const QString &tag);
    static QDomElement createElementAsFirstChild(QDomNode node, const QString &tag);
    static QDomElement createElementBeforeNode(const QString &tag, const QDomNode &refChild, QDomNode parent);
    static QDomElement createElementAfterNode(const QString &tag, const QDomNode &refChild, QDomNode parent);

    static QDomElement appendValue(QDomNode node, const QString &tag, const QVariant &value);
    // Replaces all children of the node by one text node; a null node stays null.
    static QDomNode setValue(QDomNode node, const QVariant &value);
    // Booleans are written "1"/"0": the readers below accept both spellings.
    static void appendAttribute(QDomNode node, const QString &name, const QVariant &value);
    // Booleans are written "true"/"false"; nothing happens when the path leads nowhere.
    static void setAttributeValue(const QDomElement &element, const QString &path, const QVariant &value,
                                  const QString &attribute);
    // The element at the end of the path, missing steps created. An empty path (or one that
    // ends in "/") gives the null element. A document without document element gets "Root".
    static QDomElement createElementByPath(const QDomElement &element, const QString &path);

    // --- lookup by path -------------------------------------------------------------------

    // "" and "/" give the element itself; inner and trailing empty steps are skipped ("a//b"
    // is "a/b"), but a path that begins with "//" finds nothing.
    static QDomElement getElementByPath(const QDomElement &element, const QString &path);
    // All child elements named by the last step below the element the other steps lead to.
    static QList<QDomElement> getElementsByPath(const QDomElement &element, const QString &path);
    static QVariant getElementValue(const QDomElement &element, const QString &path);
    static QVariant getElementValue(const QDomElement &element, QVariant::Type type, const QString &path);
    static QString getElementString(const QDomElement &element, const QString &path);
    static QString getElementString(const QDomNode &node, const QString &path);
    // Invalid variant when the element or the attribute is missing.
    static QVariant getAttributeValue(const QDomElement &element, const QString &path, const QString &attribute);
    static QVariant getAttributeValue(const QDomElement &element, const QString &path, QVariant::Type type,
                                      const QString &attribute);
    // The first element of the sibling run named by a one-step path whose attribute equals the
    // value (an absent attribute counts as empty).
    static QDomElement getElementByAttributeValue(const QDomElement &element, const QString &path,
                                                  const QString &attribute, const QString &value);

    // --- children and searches ------------------------------------------------------------

    static bool checkElement(const QDomElement &element, const QString &name);
    static int countChildElementNodes(const QDomElement &element);
    static QDomNodeList getNodeList(const QDomNode &node);
    static QList<QDomNode> getNodeList(const QDomElement &element, QDomNode::NodeType type);
    static QList<QDomElement> getDirectChildElements(const QDomElement &element, const QString &tag);
    // All descendants in document order.
    static QList<QDomElement> getChildElements(const QDomElement &element);
    // Depth-first, the element itself excluded; an empty name gives the first child element.
    static QDomElement getFirstNamedElement(const QDomElement &element, const QString &name);
    // An element without the attribute reads as having the empty value.
    static QDomElement searchAttributeNode(const QDomElement &element, const QString &tag, const QString &attribute,
                                           const QString &value);
    static QDomElement searchAttributeNodeDirectChild(const QDomElement &element, const QString &tag,
                                                      const QString &attribute, const QString &value);
    // The element itself and its descendants; an empty tag matches any name, an empty attribute
    // name any attribute.
    static QList<QDomElement> getElementsByAttributeValue(const QDomElement &element, const QString &tag,
                                                          const QString &attribute, const QString &value);
    static QList<QDomElement> getElementsByAttributeValue(const QDomElement &element, const QString &tag,
                                                          const QString &attribute, const QRegExp &pattern);
    // Attributes whose value contains a match; all of them for an empty pattern.
    static QList<QDomAttr> getAttributes(const QDomElement &element, const QRegExp &pattern);
    // The leaf paths below the node, each starting with the node's own name.
    static QStringList getCompletePaths(const QDomNode &node);
    // Counts one consumed attribute; true once all are consumed, so an attribute loop can stop.
    static bool countUsedAttributes(int &total, int &used);

    // --- typed attribute readers ----------------------------------------------------------
    // True when a value was delivered; a false result leaves the output untouched unless noted.
    // Booleans from SAX lists and hashes are "1" or "true" exactly; integers fall back to a
    // number with a fraction, cut toward zero. Name lists try the names in order and stop at
    // the first successful read.

    // The conversions of the SAX readers, for callers that walk an attribute list themselves.
    static bool readAttributeInt(const QString &text, int &value);
    static bool readAttributeBool(const QString &text);

    static bool getAttribute(const QString &name, const QXmlAttributes &attributes, QString &value);
    static bool getAttribute(const QString &name, const QXmlAttributes &attributes, bool &value);
    static bool getAttribute(const QString &name, const QXmlAttributes &attributes, int &value);
    static bool getAttribute(const QString &name, const QXmlAttributes &attributes, double &value);
    static bool getAttribute(const QString &name, const QXmlAttributes &attributes, QColor &value);
    static bool getAttribute(const QStringList &names, const QXmlAttributes &attributes, QString &value);
    static bool getAttribute(const QStringList &names, const QXmlAttributes &attributes, bool &value);
    static bool getAttribute(const QStringList &names, const QXmlAttributes &attributes, int &value);
    static bool getAttribute(const QStringList &names, const QXmlAttributes &attributes, double &value);

    // DOM attribute maps read more loosely: a boolean is true when the text contains "1",
    // "true", "yes" or "on"; an integer output is always written (0 when the text is none).
    static bool getAttribute(const QString &name, const QDomNamedNodeMap &attributes, QString &value);
    static bool getAttribute(const QString &name, const QDomNamedNodeMap &attributes, bool &value);
    static bool getAttribute(const QString &name, const QDomNamedNodeMap &attributes, int &value);
    static bool getAttribute(const QString &name, const QDomNamedNodeMap &attributes, double &value);

    // With remove, a successfully read key leaves the hash, so the caller sees afterwards which
    // attributes nobody consumed.
    static bool getAttribute(const QString &name, QHash<QString, QString> &attributes, QString &value, bool remove);
    static bool getAttribute(const QString &name, QHash<QString, QString> &attributes, bool &value, bool remove);
    static bool getAttribute(const QString &name, QHash<QString, QString> &attributes, int &value, bool remove);
    static bool getAttribute(const QString &name, QHash<QString, QString> &attributes, double &value, bool remove);
    static bool getAttribute(const QString &name, QHash<QString, QString> &attributes, QColor &value, bool remove);
    static bool getAttribute(const QStringList &names, QHash<QString, QString> &attributes, QString &value,
                             bool remove);
    static bool getAttribute(const QStringList &names, QHash<QString, QString> &attributes, bool &value, bool remove);
    static bool getAttribute(const QStringList &names, QHash<QString, QString> &attributes, int &value, bool remove);
    static bool getAttribute(const QStringList &names, QHash<QString, QString> &attributes, double &value,
                             bool remove);
    static bool getAttribute(const QStringList &names, QHash<QString, QString> &attributes, QColor &value,
                             bool remove);

    // --- raw cut-outs (bytes, no parser) --------------------------------------------------

    // The next element of that tag from the offset, found by a plain, case-sensitive byte search
    // for "<" and the tag (an element whose name merely begins with the tag matches too); it
    // ends at the next "</tag>" from its beginning. Without tags its content (from behind the
    // next ">"), withTags the whole element. The offset moves to the end of the cut (the end
    // tag's index without tags, behind it with tags), so repeated calls walk the elements; it
    // becomes -1 when no further start tag exists and -2 when the element is not closed (the
    // result is then empty). unescape decodes the five predefined entities, each once.
    static QByteArray getRawXmlElementPart(const QByteArray &data, const QString &tag, int &offset, bool withTags,
                                           bool unescape);
    // The attribute's value in the first start tag of that name, entities left as they are.
    bool getRawAttributeValue(const QByteArray &data, const QString &tag, const QString &attribute,
                              QString &value) const;

    // --- serialisation --------------------------------------------------------------------

    static bool writeXML(QIODevice &device, const QDomDocument &document, int indent = 4,
                         QDomNode::EncodingPolicy policy = QDomNode::EncodingFromDocument);
    static bool writeXML(QByteArray &data, const QDomDocument &document, int indent = 4,
                         QDomNode::EncodingPolicy policy = QDomNode::EncodingFromDocument);
    static QString domToString(const QDomNode &node);
    static QString domToString(const QDomElement &element);
    static QString domToString(const QDomNodeList &nodes);
    // A document of its own holding a copy of the element; empty when the text does not parse.
    static QDomDocument domToDoc(const QDomElement &element);

    // --- transformations ------------------------------------------------------------------

    // Element names cannot begin with a digit: such elements become "IDX<name>" with the
    // attribute Prefix="IDX"; removeNumericPrefix() undoes exactly that. Only element nodes
    // (and what lies below them) are visited by removeNumericNodes().
    static void removeNumericNodes(const QDomNode &node);
    static void removeNumericPrefix(const QDomNode &node);
    // True when every child of a finds an equal partner among the children of b (element
    // names, texts; attributes of elements are not compared). Not symmetric.
    static bool compareChildrenOfElem(const QDomNode &a, const QDomNode &b, bool flag);
    // Orders the children by their name's index in groupOrder (names not listed first), then
    // by the sort attribute (numbers when both parse, text otherwise); equal keys keep order.
    static void groupAndSortChildNodes(QDomElement parent, const QStringList &groupOrder,
                                       const QString &sortAttribute);

    // --- object attribute definitions of the screen designer ------------------------------

    // Merges "objects.xml" and every "*_objects.xml" of the folder, resolves the inheritance
    // of the object types, dumps the result to "tempObjects.xml" and caches it for the life of
    // the process. Later calls return the cache without looking at the folder. The dump goes to
    // dumpFolder when one is given (a catalogue read from a shared, read-only program folder
    // leaves its dump in the user's folder), else beside the files read.
    static QDomDocument readObjectAttributesFromFiles(const QString &folder, const QString &dumpFolder = QString());
    static QDomDocument getDocObjectAttributes();

    // --- format template of the record-format designer ------------------------------------

    // Which terminal types (MDE, MFS) the transformation document distinguishes.
    static void checkForModus(const QDomDocument &document, bool &mde, bool &mfs);
    // "./templateXmlFormat.xml" with its placeholders filled, keeping only the terminal
    // branches the document uses.
    static QDomDocument getFormatTemplateDocument(const QDomDocument &document, const QString &formatName,
                                                  const QString &subDisplayName, const QString &displayName);

    // The merged object-attribute definitions; null until the first complete load. Documents
    // are shared handles: what one caller changes, every later caller sees.
    static QDomDocument sDocObjectAttributes;

private:
    static void readInheritance(const QDomElement &definition, QStringList &list);
};
