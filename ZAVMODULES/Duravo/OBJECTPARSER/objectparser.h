#pragma once
// Turns a screen description into a tree of screen objects. It is the SAX content and error
// handler that a screen conversation puts on Qt's simple XML reader: for each element it asks the
// creator registered for the element's namespace prefix (loading object plug-ins on demand), sets
// the new object's node name and namespace, applies the attributes, tells the parent's layouts
// about the child and makes it the current object; at the end tag it delivers the collected
// character data and finishes the object.
//
// Besides this default way there are two modes. Dynamic (set by the owner): elements name
// existing objects of the current display by "Name" and are re-used, moved or inserted beside
// them. Incremental (switched by a "SubDisplay" with "incData"/"incDisplay"): elements feed more
// data into an existing object that accepts incremental requests.
//
// The objects a parser remembers between documents (root, display root, current object) belong
// to the requesters of the displays, which may delete them at any time; a deleted display is
// then unknown. Incremental data for an unknown display is ignored and a dynamic element that
// would create an object without a parent is refused, both logged.
//
// Elements an object consumes itself, invisible and disabled elements and elements without a
// creator create nothing; the parser never fails a document. It lives in the GUI thread.
//
// Object plug-ins: a prefix is served by "<prefix>.so" or "lib<prefix>.so" from the object
// plug-in folder only: the global parameter "ObjectPluginPath" when the settings carry one,
// otherwise the folder "plugins" beside the program. Unknown prefixes are logged and skipped.

#include "duravo_export.h"

#include <QFlags>
#include <QHash>
#include <QRegExp>
#include <QString>
#include <QXmlDefaultHandler>

#include <memory>

class ObjectSettings;
class ObjectParserPrivate;
class QObject;
class ZAVCommonObject;
class ZAVObjectCreateInterface;
class ZAVObjectPluginInterface;

// Qt 5.15 marks the SAX classes deprecated; the parser keeps them on purpose, since screen
// objects depend on their attribute lists and callback order.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class DURAVO_EXPORT ObjectParser : public QXmlDefaultHandler
{
public:
    enum State { Incremental = 1, Dynamic = 2 };
    Q_DECLARE_FLAGS(States, State)

    // settings are not owned and may be null.
    explicit ObjectParser(ObjectSettings *settings);
    ~ObjectParser() override;

    ObjectParser(const ObjectParser &) = delete;
    ObjectParser &operator=(const ObjectParser &) = delete;

    // The object under which the next document is built (null: a new display). The display
    // root is kept; null also forgets the layouts registered for created objects.
    void setRootObject(QObject *root);
    QObject *getRootObject() const;
    // Hands the root object to deleteLater and forgets it (and the display root when it is the
    // same object).
    void deleteRootObject();

    QString getSessionID() const;
    void setSessionID(const QString &sessionId);
    ObjectSettings *getObjectSettings() const;
    void setObjectSettings(ObjectSettings *settings);
    States &getStates();
    void setStates(States states);
    void setState(State state);
    void removeState(State state);
    // Event filters and the pattern of element local names whose objects get them; the filters
    // belong to the caller.
    QHash<QObject *, QRegExp> &getEventFilterList();

    // --- creators ---------------------------------------------------------------------------

    // Registers creator under a namespace prefix for every parser of the process, replacing an
    // earlier one; "" is the default creator. The registry does not own the creator.
    static void addObjectCreateInterface(ZAVObjectCreateInterface *creator, const QString &nameSpace);
    // The creator for an element as the reader reports it, or null (logged). Loads the object
    // plug-in of an unregistered prefix.
    ZAVObjectCreateInterface *getObjectCreateInterface(const QString &namespaceURI, const QString &localName,
                                                       const QString &qName);
    // Object plug-ins stay loaded and initialised until the process ends.
    void deInitPlugins();
    // The folder object plug-ins are loaded from (see above).
    QString getObjectPluginFolder() const;
    // The namespace prefix of a qualified name: the part before the first ":", empty without.
    static QString namespacePrefix(const QString &qName);

    // --- reader callbacks (all return true) -------------------------------------------------

    bool startDocument() override;
    bool endDocument() override;
    bool startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                      const QXmlAttributes &attributes) override;
    bool endElement(const QString &namespaceURI, const QString &localName, const QString &qName) override;
    bool characters(const QString &text) override;
    bool warning(const QXmlParseException &exception) override;
    bool error(const QXmlParseException &exception) override;
    bool fatalError(const QXmlParseException &exception) override;

protected:
    bool avoidToCreateObject(const QString &localName, const QString &qName, const QXmlAttributes &attributes);
    bool startDefaultElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                             const QXmlAttributes &attributes);
    bool startDynamicElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                             const QXmlAttributes &attributes);
    bool startIncrementalElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                                 const QXmlAttributes &attributes);

    // The library's built-in creator, asked for unprefixed elements that the default creator
    // does not accept. The parser owns it (handed to deleteLater with the parser).
    void setBuiltInCreator(ZAVObjectCreateInterface *creator);
    ZAVObjectCreateInterface *getBuiltInCreator() const;

private:
    const std::unique_ptr<ObjectParserPrivate> d;
};

QT_WARNING_POP

Q_DECLARE_OPERATORS_FOR_FLAGS(ObjectParser::States)
