/*
 * Builds and updates the object tree of a screen from SAX events. startElement() first lets
 * avoidToCreateObject() settle elements that are skipped or that the current object reads itself;
 * the rest are built new, used to update an existing display, or passed to the loader as
 * incremental data. endElement() hands over the text collected by characters(), finishes the
 * object whose tag closes and steps back to its parent. Creators come from a process-wide registry
 * keyed by namespace prefix, filled by registration and by plug-ins loaded on demand.
 */
#include "objectparser.h"

#include "commonobjectcreator.h"
#include "incrementalloader.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "zavcommonobject.h"
#include "zavobjectcreateinterface.h"
#include "zavobjectplugininterface.h"
#include "zavstructureobject.h"
#include "zavxml.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPluginLoader>
#include <QPointer>
#include <QSplitter>
#include <QStack>
#include <QWidget>

// Qt marks its SAX classes as deprecated; the warning stays off up to the matching pop at the end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace ObjectParserInternal {

// Compared with the qualified name, so an element with a prefix before SubDisplay is treated as an
// ordinary one.
const QString kSubDisplay = QStringLiteral("SubDisplay");
const QString kDynamicPanel = QStringLiteral("DynamicPanel");
const QString kParserNameAttribute = QStringLiteral("Name");

// Names every object reads itself besides its own getObjectNodeNames.
QSet<QString> standardConsumedNames()
{
    return QSet<QString>{QStringLiteral("Arg"), QStringLiteral("Data"), QStringLiteral("Text"), QStringLiteral("TR")};
}

// Asked when an object starts and again when control returns to it, so that the names of a
// finished child do not stay in force.
QSet<QString> consumedNamesOf(ZAVCommonObject *object)
{
    QSet<QString> names = object->getObjectNodeNames();
    names.unite(standardConsumedNames());
    return names;
}

// Process-wide registry, shared by all parsers. Nothing here is owned: the default creator
// belongs to whoever registered it, a plug-in's root object to its loader, which lives (like
// the library) until the process ends. The registry itself is never destroyed, so parsers
// that run while static objects go at exit still find it, and so do the creators it names.
QHash<QString, ZAVObjectCreateInterface *> &objectCreateInterfaces()
{
    // Built on first use, so a creator registered while static objects are still being set up
    // already finds it.
    static auto *hash = new QHash<QString, ZAVObjectCreateInterface *>;
    return *hash;
}

QHash<QString, ZAVObjectPluginInterface *> &objectPluginInterfaces()
{
    static auto *hash = new QHash<QString, ZAVObjectPluginInterface *>;
    return *hash;
}

// A prefix comes from a screen the host sent: only plain names may become file names.
bool isPlainPluginName(const QString &prefix)
{
    // Slashes are refused everywhere, and a dot or hyphen at the start. Dots are allowed later on,
    // hence the extra test: "a.b" passes, "a..b" does not. An empty prefix fails too.
    static const QRegExp plain(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9_.-]*"));
    return plain.exactMatch(prefix) && !prefix.contains(QStringLiteral(".."));
}

// The plug-in file for a prefix inside folder, or empty when the folder holds none. A link that
// leads out of the folder does not count.
QString pluginFileFor(const QString &folder, const QString &prefix)
{
    if (!isPlainPluginName(prefix))
        return QString();
    const QDir dir(folder);
    // Empty when the folder does not exist. Links in the folder's own path are resolved as well,
    // so the comparison below sets one real path against another.
    const QString canonicalFolder = dir.canonicalPath();
    if (canonicalFolder.isEmpty())
        return QString();
    // The prefix abc tries abc.so first and libabc.so second.
    const QStringList candidates{prefix + QStringLiteral(".so"), QStringLiteral("lib") + prefix + QStringLiteral(".so")};
    for (const QString &name : candidates) {
        const QFileInfo info(dir.filePath(name));
        if (!info.isFile())
            continue;
        const QString target = info.canonicalFilePath();
        // The resolved file must lie directly in the folder: a link to a neighbour in the same
        // folder passes, one into a subfolder or elsewhere does not.
        if (QFileInfo(target).absolutePath() != canonicalFolder)
            continue;
        return target;
    }
    return QString();
}

QObject *findObject(QObject *displayRoot, const QString &name)
{
    if (!displayRoot || name.isEmpty())
        return nullptr;
    // findChild looks only below its object, so the root's own name needs this test.
    if (displayRoot->objectName() == name)
        return displayRoot;
    return displayRoot->findChild<QObject *>(name);
}

// Unlike findObject this leaves the root out: a new object goes beside its anchor, and beside the
// root would be outside the display.
QObject *findBelow(QObject *displayRoot, const QString &name)
{
    if (!displayRoot || name.isEmpty())
        return nullptr;
    return displayRoot->findChild<QObject *>(name);
}

// The parent under which new objects go, passing over a layout between object and widget.
QObject *parentPassingLayouts(QObject *object)
{
    // One layout level is passed over: for a button inside a layout inside a panel, the result is
    // the panel. A null object gives null.
    QObject *parent = object ? object->parent() : nullptr;
    if (parent && dynamic_cast<ZAVStructureObject *>(parent))
        parent = parent->parent();
    return parent;
}

bool wouldCreateCycle(QWidget *widget, QWidget *newParent)
{
    // Walks from newParent up to the top. Meeting widget on the way means that newParent is widget
    // itself or lies inside it, so setParent would close a loop. A null newParent gives false.
    for (QWidget *w = newParent; w; w = w->parentWidget()) {
        if (w == widget)
            return true;
    }
    return false;
}

// A screen object that its owner may delete while the parser still remembers it (a display
// closed by its requester between two replies): its QObject side is watched, and a deleted
// object reads as none.
class ObjectRef
{
public:
    ObjectRef &operator=(ZAVCommonObject *object)
    {
        mObject = object;
        mGuard = dynamic_cast<QObject *>(object);
        // mGuard is null both for a deleted object and for one that never had a QObject side. This
        // flag tells them apart, so that the second kind is still returned by get().
        mWatched = !mGuard.isNull();
        return *this;
    }
    ZAVCommonObject *get() const { return mWatched && mGuard.isNull() ? nullptr : mObject; }
    operator ZAVCommonObject *() const { return get(); }
    ZAVCommonObject *operator->() const { return get(); }

private:
    ZAVCommonObject *mObject = nullptr;
    QPointer<QObject> mGuard;
    bool mWatched = false;
};

struct StructureEntry
{
    ZAVStructureObject *object = nullptr;
    // Set when the layout is a QObject too, so that a layout deleted meanwhile is passed over.
    QPointer<QObject> guard;
    // When false, guard was null from the start and says nothing about whether the layout still
    // exists.
    bool isQObject = false;
};

} // namespace ObjectParserInternal

using namespace ObjectParserInternal;

// State kept from one SAX callback to the next. currentObject and currentParent are usually the
// same open object seen as two types; one is null when the object lacks that side.
class ObjectParserPrivate
{
public:
    // The child elements the current object reads itself, and the one of them met last: a
    // table's cells come one after the other, all of one name.
    QSet<QString> consumedNames;
    QString lastConsumed;
    QString buffer;
    ObjectSettings *settings = nullptr;
    ObjectParser::States states;
    // The objects below belong to the requesters of the displays, which may delete them at any
    // time between two documents; guarded, a deleted one reads as null.
    ObjectRef currentObject;
    ObjectRef incrementalTarget;
    QPointer<QObject> currentParent;
    // One entry for each open element from the skipped one downwards. Only the depth counts; the
    // names are not compared when an element ends.
    QStack<QString> skipStack;
    QPointer<QObject> rootObject;
    // The display that dynamic and incremental documents look their objects up in. It outlives
    // setRootObject(nullptr), so a later update still finds it.
    QPointer<QObject> displayRoot;
    QString sessionId = QStringLiteral("ObjectParser");
    ZAVObjectCreateInterface *builtInCreator = nullptr;
    // The filter object and a pattern for the element names it wants. The match is not anchored:
    // the pattern Edit also takes LineEdit.
    QHash<QObject *, QRegExp> eventFilters;
    // Layouts made for an object, keyed by that object. An object deleted meanwhile takes its
    // entries with it, so a new object at the same address never meets a stale layout.
    QMultiHash<QObject *, StructureEntry> structureObjects;
    // Receiver of the destroyed() connections above; replaced to drop them all at once.
    std::unique_ptr<QObject> guardContext{new QObject};
    IncrementalLoader *loader = nullptr;
    // An incremental document for a display that is gone is logged once, not per element.
    bool unknownDisplayReported = false;

    void setConsumedNames(QSet<QString> names)
    {
        // The last name met belongs to the former object and goes with its names; kept, it would
        // make the new object swallow an element it does not read.
        consumedNames = std::move(names);
        lastConsumed = QString();
    }

    bool consumes(const QString &localName)
    {
        // A run of equal names is looked up once: of 1000 cells in a row, only the first reaches
        // the set below.
        if (!lastConsumed.isNull() && localName == lastConsumed)
            return true;
        if (!consumedNames.contains(localName))
            return false;
        lastConsumed = localName;
        return true;
    }

    void skip(const QString &localName)
    {
        skipStack.push(localName);
        ZAVLOG(DEBUG, sessionId) << "Add object to blacklist: " << localName;
    }

    void registerStructureObject(QObject *owner, ZAVStructureObject *layout)
    {
        if (!owner || !layout)
            return;
        // One connection per owner is enough, because remove() drops all layouts of that owner at
        // once.
        if (!structureObjects.contains(owner)) {
            // guardContext is the receiver and is destroyed before structureObjects, being
            // declared after it, so this lambda never runs on a map that is gone.
            QObject::connect(owner, &QObject::destroyed, guardContext.get(),
                             [this](QObject *gone) { structureObjects.remove(gone); });
        }
        StructureEntry entry;
        entry.object = layout;
        if (auto *q = dynamic_cast<QObject *>(layout)) {
            entry.guard = q;
            entry.isQObject = true;
        }
        structureObjects.insert(owner, entry);
    }

    void analyzeWithRegisteredLayouts(QObject *owner, const QString &localName, const QXmlAttributes &attributes,
                                      QObject *child)
    {
        if (!owner)
            return;
        // Layouts registered for owner, in registration order.
        QList<StructureEntry> entries = structureObjects.values(owner);
        // values() of a multi hash gives the newest entry first, so counting down restores the
        // order of registration.
        for (int i = entries.size() - 1; i >= 0; --i) {
            const StructureEntry &e = entries.at(i);
            if (e.isQObject && e.guard.isNull())
                continue;
            e.object->analyzeChildObject(localName, attributes, settings, sessionId, child);
        }
    }

    // Used for dynamic updates, whose new layouts are not registered in structureObjects: it looks
    // for layouts among the widget's direct children instead.
    void analyzeWithChildLayouts(QWidget *widget, const QString &localName, const QXmlAttributes &attributes,
                                 QObject *child)
    {
        if (!widget)
            return;
        // A copy, so that a layout that adds or moves children while placing this one does not
        // disturb the loop.
        const QObjectList children = widget->children();
        for (QObject *c : children) {
            if (auto *layout = dynamic_cast<ZAVStructureObject *>(c))
                layout->analyzeChildObject(localName, attributes, settings, sessionId, child);
        }
    }

    void installEventFilters(QObject *object, ZAVCommonObject *screenObject, const QString &localName,
                             bool passInwards)
    {
        if (!object)
            return;
        for (auto it = eventFilters.cbegin(); it != eventFilters.cend(); ++it) {
            if (!it.key() || !localName.contains(it.value()))
                continue;
            // Qt does not install the same filter twice but moves it to the front, so an object
            // that is updated repeatedly still reports each event once to it.
            object->installEventFilter(it.key());
            // Only the default build asks for this; a dynamic update puts the filter on the object
            // alone.
            if (passInwards)
                screenObject->installEventFilterOnChildren(it.key());
        }
    }
};

ObjectParser::ObjectParser(ObjectSettings *settings) : d(new ObjectParserPrivate)
{
    // The settings stay the caller's: the destructor does not delete them, and null is accepted,
    // as the uses below test for it.
    d->settings = settings;
    d->loader = new IncrementalLoader;
    d->loader->start(QThread::InheritPriority);
    d->builtInCreator = new CommonObjectCreator;
}

ObjectParser::~ObjectParser()
{
    // The loader's thread is joined here: no thread of the process may outlive its owner.
    delete d->loader;
    if (d->builtInCreator)
        d->builtInCreator->deleteLater();
}

// With a root, the next document is built below it. With null, the current objects and the
// registered layouts are forgotten, while displayRoot is kept for later updates.
void ObjectParser::setRootObject(QObject *root)
{
    d->rootObject = root;
    if (root) {
        d->currentObject = dynamic_cast<ZAVCommonObject *>(root);
        d->currentParent = root;
    } else {
        d->currentObject = nullptr;
        d->currentParent = nullptr;
        d->structureObjects.clear();
        // Drops the old destroyed() connections. Otherwise an owner registered again, now missing
        // from the emptied map, would be connected a second time.
        d->guardContext.reset(new QObject);
    }
}

QObject *ObjectParser::getRootObject() const
{
    return d->rootObject;
}

void ObjectParser::deleteRootObject()
{
    if (!d->rootObject)
        return;
    // The deletion waits for the event loop, and until then the guarded pointer would still name a
    // display that is about to go.
    if (d->displayRoot == d->rootObject)
        d->displayRoot = nullptr;
    d->currentObject = nullptr;
    d->currentParent = nullptr;
    d->rootObject->deleteLater();
    d->rootObject = nullptr;
}

QString ObjectParser::getSessionID() const
{
    return d->sessionId;
}

void ObjectParser::setSessionID(const QString &sessionId)
{
    d->sessionId = sessionId;
}

ObjectSettings *ObjectParser::getObjectSettings() const
{
    return d->settings;
}

void ObjectParser::setObjectSettings(ObjectSettings *settings)
{
    d->settings = settings;
}

// A reference into the parser: changes made through it take effect with the next element.
ObjectParser::States &ObjectParser::getStates()
{
    return d->states;
}

void ObjectParser::setStates(States states)
{
    d->states = states;
}

void ObjectParser::setState(State state)
{
    d->states |= state;
}

void ObjectParser::removeState(State state)
{
    d->states &= ~States(state);
}

// Also a live reference. The keys are plain pointers, so a filter object must be taken out of the
// hash before it is deleted.
QHash<QObject *, QRegExp> &ObjectParser::getEventFilterList()
{
    return d->eventFilters;
}

// An empty nameSpace registers the creator for elements without a namespace. A second registration
// under the same name replaces the first, whose creator is not deleted.
void ObjectParser::addObjectCreateInterface(ZAVObjectCreateInterface *creator, const QString &nameSpace)
{
    objectCreateInterfaces().insert(nameSpace, creator);
}

void ObjectParser::deInitPlugins() {}

// Takes ownership: the former creator goes to deleteLater now, the new one when the parser is
// destroyed. Passing the present one again changes nothing; after null only registered creators
// and plug-ins are asked.
void ObjectParser::setBuiltInCreator(ZAVObjectCreateInterface *creator)
{
    if (d->builtInCreator && d->builtInCreator != creator)
        d->builtInCreator->deleteLater();
    d->builtInCreator = creator;
}

ZAVObjectCreateInterface *ObjectParser::getBuiltInCreator() const
{
    return d->builtInCreator;
}

QString ObjectParser::namespacePrefix(const QString &qName)
{
    // The name abc:Panel gives abc, and Panel gives an empty string.
    const int colon = qName.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : qName.left(colon);
}

// A relative ObjectPluginPath is resolved against the current directory of the process, whereas
// the fallback lies beside the executable.
QString ObjectParser::getObjectPluginFolder() const
{
    if (d->settings && d->settings->getGlobalParams()) {
        const QString folder = d->settings->getGlobalParams()->value(QStringLiteral("ObjectPluginPath")).toString();
        if (!folder.isEmpty())
            return QDir(folder).absolutePath();
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("plugins"));
}

// Null means that nobody can build the element. The choice goes by the prefix written in the
// document, not by the namespace URI, which only decides whether the element has a namespace at
// all.
ZAVObjectCreateInterface *ObjectParser::getObjectCreateInterface(const QString &namespaceURI,
                                                                 const QString &localName, const QString &qName)
{
    QHash<QString, ZAVObjectCreateInterface *> &creators = objectCreateInterfaces();

    if (namespaceURI.isEmpty()) {
        // No namespace declared for the element: the session's creator, then the library's own.
        ZAVObjectCreateInterface *creator = creators.value(QString());
        if (creator && creator->checkObjectCreation(localName))
            return creator;
        if (d->builtInCreator && d->builtInCreator->checkObjectCreation(localName))
            return d->builtInCreator;
        DURAVOLOG(WARNING) << "Unable to find object creator for object: " << localName;
        return nullptr;
    }

    // A default namespace has no prefix, so it finds the creator registered under the empty name;
    // without one the plug-in search ends empty, as an empty name is no plug-in name.
    const QString prefix = namespacePrefix(qName);
    // A null registration stands for no creator at all.
    if (ZAVObjectCreateInterface *known = creators.value(prefix)) {
        // A known creator that refuses the name ends the search; the plug-in folder is not looked
        // at again.
        if (known->checkObjectCreation(localName))
            return known;
        DURAVOLOG(WARNING) << "Unable to find object creator for object: " << prefix << ":" << localName;
        return nullptr;
    }

    // A failed load is not remembered: the next element of the prefix tries (and logs) again.
    const QString file = pluginFileFor(getObjectPluginFolder(), prefix);
    if (file.isEmpty()) {
        ZAVLOG(WARNING, d->sessionId) << "Plugin for namespace \"" << prefix << "\" not found.";
        return nullptr;
    }

    // The loader stays alive with its library: plug-ins are never unloaded. The process keeps
    // every loader it made in a list that is never destroyed.
    static auto *loaders = new QList<QPluginLoader *>;
    static QMutex loadersMutex;
    auto *loader = new QPluginLoader(QDir::toNativeSeparators(file));
    QObject *root = loader->instance();
    auto *plugin = qobject_cast<ZAVObjectPluginInterface *>(root);
    auto *creator = dynamic_cast<ZAVObjectCreateInterface *>(root);
    // The root object has to be a plug-in and a creator in one. The reason logged tells a library
    // that did not load from one that lacks an interface.
    if (!loader->isLoaded() || !plugin || !creator) {
        QString reason = loader->errorString();
        if (loader->isLoaded() && plugin && !creator)
            reason = QStringLiteral("the plugin object creates no objects");
        else if (loader->isLoaded() && !plugin)
            reason = QStringLiteral("the plugin object does not implement " ZAVObjectPluginInterface_iid);
        ZAVLOG(ERROR, d->sessionId) << "Unable to load additional plugin: " << prefix << " for object: " << localName
                                    << ". Error message: " << reason;
        delete loader;
        return nullptr;
    }
    {
        QMutexLocker locker(&loadersMutex);
        loaders->append(loader);
    }

    // Handed over before init(), so that the plug-in can already use them there.
    if (d->settings) {
        plugin->setParams(d->settings->getGlobalParams());
        plugin->setGlobalConfig(d->settings->getGlobalConfig());
    }
    plugin->init();

    objectPluginInterfaces().insert(prefix, plugin);
    // Registered even if the creator refuses this very element: later elements of the prefix find
    // it above without another load.
    creators.insert(prefix, creator);
    ZAVLOG(INFO, d->sessionId) << "Additional plugin loaded: " << prefix;

    if (creator->checkObjectCreation(localName))
        return creator;
    DURAVOLOG(WARNING) << "Unable to find object creator for object: " << prefix << ":" << localName;
    return nullptr;
}

// --- reader callbacks ------------------------------------------------------------------------

bool ObjectParser::startDocument()
{
    d->setConsumedNames(standardConsumedNames());
    d->incrementalTarget = nullptr;
    d->unknownDisplayReported = false;
    d->skipStack.clear();
    // Incremental is set by the document itself, so each one starts without it. Dynamic is the
    // caller's choice and stays, as do the current object and the roots.
    d->states &= ~States(Incremental);
    // Left-overs of a document that ended in an error belong to no object of this one.
    d->buffer.clear();
    return true;
}

bool ObjectParser::endDocument()
{
    return true;
}

bool ObjectParser::characters(const QString &text)
{
    d->buffer += text;
    return true;
}

bool ObjectParser::startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                                const QXmlAttributes &attributes)
{
    // A SubDisplay with neither attribute also ends the state, so it does not inherit it from an
    // earlier one in the same document.
    if (qName == kSubDisplay) {
        bool incremental = false;
        const bool present =
            ZAVXml::getAttribute(QStringList{QStringLiteral("incData"), QStringLiteral("incDisplay")}, attributes,
                                 incremental);
        if (present && incremental)
            d->states |= Incremental;
        else
            d->states &= ~States(Incremental);
    }

    // Has to follow the state change above, because the Incremental state turns off the checks for
    // consumed and inactive elements.
    if (avoidToCreateObject(localName, qName, attributes))
        return true;

    // The SubDisplay tag of an incremental document still takes the dynamic or default way, since
    // the display must become current; the elements inside it go to the loader.
    if (d->states.testFlag(Incremental) && qName != kSubDisplay)
        startIncrementalElement(namespaceURI, localName, qName, attributes);
    else if (d->states.testFlag(Dynamic))
        startDynamicElement(namespaceURI, localName, qName, attributes);
    else
        startDefaultElement(namespaceURI, localName, qName, attributes);
    return true;
}

// True means the element is settled: the current object took its attributes, or it is skipped.
// False sends it on to one of the three start methods.
bool ObjectParser::avoidToCreateObject(const QString &localName, const QString &qName,
                                       const QXmlAttributes &attributes)
{
    // Every descendant of a skipped element is skipped.
    if (!d->skipStack.isEmpty()) {
        // Start tags push and end tags pop: for a skipped panel with one button inside, the depth
        // goes 1, 2, 1, 0, and only then are objects built again.
        d->skipStack.push(localName);
        return true;
    }
    if (d->states.testFlag(Incremental))
        return false;

    if (ZAVCommonObject *current = d->currentObject) {
        // A consumed element does not become the current object and pushes nothing, so at its end
        // tag the same object is still open and receives its text.
        if (d->consumes(localName)) {
            current->applyXMLAttributes(qName, attributes, d->settings, d->sessionId);
            return true;
        }
    }

    // Counts how many of the two attributes are present with a value other than "1" or "true".
    // v="0" with en="false" gives 2; v="0" alone gives 1, and the element is built, since a
    // missing attribute counts as active.
    int inactive = 0;
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.localName(i);
        if (name != QLatin1String("v") && name != QLatin1String("en"))
            continue;
        const QString value = attributes.value(i);
        if (value != QLatin1String("1") && value != QLatin1String("true"))
            ++inactive;
    }

    bool tableChild = false;
    if (d->currentObject) {
        const QString parentName = d->currentObject->getNodeName();
        tableChild = (parentName == QLatin1String("Table") || parentName == QLatin1String("Table4"))
                     && (localName == QLatin1String("GroupBox") || localName == QLatin1String("Panel")
                         || localName == kDynamicPanel || localName == QLatin1String("ScrollArea"));
    }

    // Invisible and disabled: nothing to build, unless the owner asks for inactive objects;
    // containers inside tables never.
    const bool createInactive = d->settings && d->settings->getCreateAlwaysInactiveObjects();
    // With both attributes at "0", a Button in a Table is built when the settings ask for inactive
    // objects; a Panel there is skipped all the same.
    if (inactive >= 2 && (tableChild || !createInactive)) {
        d->skip(localName);
        return true;
    }
    return false;
}

// Builds a new object under currentParent and makes it the current one. If none can be made, the
// element is skipped with everything inside it, so its children do not land in the wrong parent.
bool ObjectParser::startDefaultElement(const QString &namespaceURI, const QString &localName,
                                       const QString &qName, const QXmlAttributes &attributes)
{
    ZAVObjectCreateInterface *creator = getObjectCreateInterface(namespaceURI, localName, qName);
    ZAVCommonObject *object =
        creator ? creator->createObject(localName, attributes, d->settings, d->sessionId, d->currentParent) : nullptr;
    if (!object) {
        d->skip(localName);
        return true;
    }

    // endElement recognises the object's closing tag by this name, so it must be the qualified
    // one.
    object->setNodeName(qName);
    if (!namespaceURI.isEmpty())
        object->setNamespace(namespacePrefix(qName));
    d->setConsumedNames(consumedNamesOf(object));
    object->applyXMLAttributes(qName, attributes, d->settings, d->sessionId);

    // Kept because currentParent moves on to the new object before the layouts of the old parent
    // are told about it.
    QObject *previousParent = d->currentParent;
    QObject *qobject = dynamic_cast<QObject *>(object);
    d->currentObject = object;
    d->currentParent = qobject;

    d->analyzeWithRegisteredLayouts(previousParent, localName, attributes, qobject);

    // The creator found above: asking the registry again yields the same one.
    if (qobject) {
        // These layouts belong to the new object and are asked later, each time one of its
        // children starts.
        const QList<ZAVStructureObject *> layouts =
            creator->createStructureObject(localName, attributes, d->settings, d->sessionId, qobject);
        for (ZAVStructureObject *layout : layouts)
            d->registerStructureObject(qobject, layout);
    }

    // The first object built while no root is set becomes the root. It also becomes the display
    // for later updates, but only if it is a SubDisplay and no state flag is set, so an
    // incremental one does not replace the known display.
    if (!d->rootObject && qobject) {
        d->rootObject = qobject;
        if (qName == kSubDisplay && !d->states)
            d->displayRoot = qobject;
        if (d->settings)
            d->settings->setRootObject(qobject);
    }

    d->installEventFilters(qobject, object, localName, true);
    return true;
}

// Builds nothing. The first element whose named object takes incremental requests makes that
// object the target, and the data that follows is signalled to the loader until the target's own
// end tag.
bool ObjectParser::startIncrementalElement(const QString &, const QString &localName, const QString &,
                                           const QXmlAttributes &attributes)
{
    // Nested elements go to the target under their own names and are not looked up in the display.
    if (d->incrementalTarget) {
        emit d->loader->signalApplyXMLAttributes(d->incrementalTarget, localName, attributes, d->settings,
                                                 d->sessionId);
        return true;
    }

    const QString name = attributes.value(kParserNameAttribute);
    if (!d->displayRoot && !name.isEmpty()) {
        if (!d->unknownDisplayReported) {
            ZAVLOG(WARNING, d->sessionId) << "Incremental data for an unknown display ignored, object: " << name;
            d->unknownDisplayReported = true;
        }
        return true;
    }
    QObject *candidate = findObject(d->displayRoot, name);
    auto *object = dynamic_cast<ZAVCommonObject *>(candidate);
    // An element that does not qualify is passed over without being skipped, so the elements
    // inside it are still looked up one by one.
    if (object && object->getRequestType() == ZAVCommonObject::IncrementalRequest) {
        d->incrementalTarget = object;
        emit d->loader->signalApplyXMLAttributes(object, localName, attributes, d->settings, d->sessionId);
    }
    return true;
}

// Updates an existing display: an element whose Name is found there reuses that object and moves
// it if needed, others are built new. Either way attributes, place and layouts are then applied,
// and the object becomes current for its children.
bool ObjectParser::startDynamicElement(const QString &namespaceURI, const QString &localName,
                                       const QString &qName, const QXmlAttributes &attributes)
{
    QObject *existing = findObject(d->displayRoot, attributes.value(kParserNameAttribute));

    if (qName == kSubDisplay) {
        if (!d->displayRoot)
            ZAVLOG(WARNING, d->sessionId) << "Dynamic update for an unknown display: " << attributes.value(kParserNameAttribute);
        if (d->settings)
            d->settings->setRootObject(d->displayRoot);
        // The display only becomes the current object here and gets no attributes. If it is
        // unknown, the parent set by the owner stays in force.
        if (existing) {
            d->currentParent = existing;
            d->currentObject = dynamic_cast<ZAVCommonObject *>(existing);
        }
        return true;
    }

    bool placeExisting = existing != nullptr;
    // A dynamic panel may come without the containers around it, so its parent is found from the
    // display: that of the panel itself or, for a new one, that of the sibling it is inserted next
    // to.
    if (qName == kDynamicPanel) {
        if (existing) {
            d->currentParent = parentPassingLayouts(existing);
            d->currentObject = dynamic_cast<ZAVCommonObject *>(d->currentParent.data());
        } else {
            // insertAfter wins when both are given. If the anchor is not found, the current parent
            // stays.
            QString anchorName = attributes.value(QStringLiteral("insertAfter"));
            if (anchorName.isEmpty())
                anchorName = attributes.value(QStringLiteral("insertBefore"));
            if (QObject *anchor = findBelow(d->displayRoot, anchorName)) {
                d->currentParent = parentPassingLayouts(anchor);
                d->currentObject = dynamic_cast<ZAVCommonObject *>(d->currentParent.data());
            }
        }
    }

    ZAVCommonObject *object = nullptr;
    QObject *qobject = nullptr;
    QWidget *currentWidget = qobject_cast<QWidget *>(d->currentParent);
    if (placeExisting) {
        object = dynamic_cast<ZAVCommonObject *>(existing);
        // The name belongs to an object that cannot take screen attributes, so the element is
        // skipped with its children.
        if (!object) {
            d->skip(localName);
            return true;
        }
        qobject = existing;
        auto *widget = qobject_cast<QWidget *>(existing);
        if (widget && currentWidget && widget->parentWidget() != currentWidget
            && !wouldCreateCycle(widget, currentWidget))
            widget->setParent(currentWidget);
    } else {
        // Nobody would own an object without a parent here (a widget would even show as a
        // window of its own): no display to update, no root given by the owner.
        if (!d->currentParent) {
            ZAVLOG(WARNING, d->sessionId) << "Dynamic object without a parent not created: " << localName;
            d->skip(localName);
            return true;
        }
        ZAVObjectCreateInterface *creator = getObjectCreateInterface(namespaceURI, localName, qName);
        object = creator ? creator->createObject(localName, attributes, d->settings, d->sessionId, d->currentParent)
                         : nullptr;
        if (!object) {
            d->skip(localName);
            return true;
        }
        qobject = dynamic_cast<QObject *>(object);
        if (!namespaceURI.isEmpty())
            object->setNamespace(namespacePrefix(qName));
        ZAVLOG(DEBUG, d->sessionId) << "Object: " << localName << " created";
    }

    // Set for a reused object too, because endElement compares it with the closing tag.
    object->setNodeName(qName);
    d->setConsumedNames(consumedNamesOf(object));
    object->applyXMLAttributes(qName, attributes, d->settings, d->sessionId);

    auto *widget = qobject_cast<QWidget *>(qobject);
    QWidget *placeWidget = currentWidget;
    const QString insertUnder = attributes.value(QStringLiteral("insertUnder"));
    // Overrides the parent chosen above. A target inside the object itself is ignored, since it
    // would close a loop of parents.
    if (!insertUnder.isEmpty()) {
        auto *target = qobject_cast<QWidget *>(findObject(d->displayRoot, insertUnder));
        if (target && widget && !wouldCreateCycle(widget, target)) {
            widget->setParent(target);
            placeWidget = target;
            d->currentObject = dynamic_cast<ZAVCommonObject *>(target);
        }
    }

    // Asked after the moves, so that the layouts of the final parent are the ones that get the
    // object.
    d->analyzeWithChildLayouts(placeWidget, localName, attributes, qobject);

    bool keepSplitter = false;
    if (widget) {
        // Qt hides a widget when setParent gives it another parent, so a moved one has to be shown
        // again.
        widget->setVisible(true);
        const QString layout = attributes.value(QStringLiteral("layout"));
        QSplitter *splitter = nullptr;
        for (QObject *c : widget->children()) {
            // Only the first layout among the children counts; if it is no splitter, new structure
            // objects are made below.
            if (dynamic_cast<ZAVStructureObject *>(c)) {
                splitter = qobject_cast<QSplitter *>(c);
                break;
            }
        }
        if (splitter) {
            const bool vertical = layout == QLatin1String("vs") || layout == QLatin1String("vSplitter");
            const bool horizontal = layout == QLatin1String("hs") || layout == QLatin1String("hSplitter");
            // A splitter that already has the wanted direction is kept: "vs" on a vertical
            // splitter changes nothing, while "hs" on it, or no layout attribute, lets the creator
            // make structure objects again.
            keepSplitter = (vertical && splitter->orientation() == Qt::Vertical)
                           || (horizontal && splitter->orientation() == Qt::Horizontal);
        }
    }

    if (!keepSplitter && qobject) {
        if (ZAVObjectCreateInterface *creator = getObjectCreateInterface(namespaceURI, localName, qName))
            creator->createStructureObject(localName, attributes, d->settings, d->sessionId, qobject);
    }

    // Pulls a widget from elsewhere in the display into this one. It comes after the structure
    // objects are made, so that a new layout can place the widget.
    const QString includeName = attributes.value(QStringLiteral("includeObject"));
    if (!includeName.isEmpty()) {
        QObject *included = findObject(d->displayRoot, includeName);
        if (!included) {
            DURAVOLOG(WARNING) << "Unable to find include object: " << includeName;
        } else if (auto *includedWidget = qobject_cast<QWidget *>(included)) {
            if (widget && includedWidget->parentWidget() != widget && !wouldCreateCycle(includedWidget, widget)) {
                includedWidget->setParent(widget);
                // Empty attributes, because those of this element describe the object itself and
                // not the included one.
                d->analyzeWithChildLayouts(widget, localName, QXmlAttributes(), included);
            }
        }
    }

    // Set last, because insertUnder may have pointed currentObject at its target, while the
    // children that follow belong to this object.
    d->currentObject = object;
    d->currentParent = qobject;
    d->installEventFilters(qobject, object, localName, false);
    return true;
}

// Text is handed over before an object can finish. An end tag other than the object's own closes
// an element it consumed, and the object stays open.
bool ObjectParser::endElement(const QString &, const QString &localName, const QString &qName)
{
    if (!d->skipStack.isEmpty()) {
        d->skipStack.pop();
        // Text inside a skipped element is dropped, or the next object would receive it.
        d->buffer.clear();
        return true;
    }

    bool incrementalEnds = false;
    if (qName == kSubDisplay) {
        // Noted before the flag is cleared, because the target below must know that its display
        // ends with this tag.
        incrementalEnds = d->states.testFlag(Incremental);
        d->states &= ~States(Incremental);
    }

    if (d->incrementalTarget) {
        if (!d->buffer.isEmpty()) {
            emit d->loader->signalApplyXMLCharacters(d->incrementalTarget, localName, d->buffer, d->settings,
                                                     d->sessionId);
            d->buffer.clear();
        }
        if (d->incrementalTarget->getNodeName() == qName) {
            emit d->loader->signalFinishElement(d->incrementalTarget, localName, d->settings, d->sessionId);
            d->setConsumedNames(QSet<QString>());
            d->incrementalTarget = nullptr;
            return true;
        }
        if (!incrementalEnds)
            return true;
        // The sub-display is over although no element closed the target: its own end tag and
        // the elements after it must not be swallowed by the target.
        d->setConsumedNames(QSet<QString>());
        d->incrementalTarget = nullptr;
    }

    if (!d->currentObject)
        return true;

    if (!d->buffer.isEmpty()) {
        // Passed with the name of the closing tag: if the object consumed a Text element
        // containing abc, it gets the name Text and the text abc.
        d->currentObject->applyXMLCharacters(localName, d->buffer, d->settings, d->sessionId);
        d->buffer.clear();
    }

    if (d->currentObject->getNodeName() == qName) {
        d->currentObject->finishElement(localName, d->settings, d->sessionId);
        d->currentParent = parentPassingLayouts(d->currentParent);
        // The finished object had replaced the set of consumed names, so the parent's own are put
        // back for its remaining child elements.
        d->currentObject = dynamic_cast<ZAVCommonObject *>(d->currentParent.data());
        if (d->currentObject)
            d->setConsumedNames(consumedNamesOf(d->currentObject));
        else
            d->setConsumedNames(QSet<QString>());
    }
    return true;
}

namespace ObjectParserInternal {

QString describe(const QXmlParseException &exception)
{
    return QString::number(exception.lineNumber()) + QLatin1Char('/') + QString::number(exception.columnNumber())
           + QStringLiteral(". Message: ") + exception.message();
}

} // namespace ObjectParserInternal

bool ObjectParser::warning(const QXmlParseException &exception)
{
    ZAVLOG(WARNING, d->sessionId) << "XML parsing warning in line/column: " << describe(exception);
    return true;
}

bool ObjectParser::error(const QXmlParseException &exception)
{
    ZAVLOG(ERROR, d->sessionId) << "XML parsing error in line/column: " << describe(exception);
    // True lets the reader go on after the error; false would make it stop.
    return true;
}

bool ObjectParser::fatalError(const QXmlParseException &exception)
{
    ZAVLOG(FATAL, d->sessionId) << "XML parsing fatal error in line/column: " << describe(exception);
    return true;
}

QT_WARNING_POP
