// Object creators by namespace and object plug-ins loaded on demand: the process-wide registry,
// the lookup order for unprefixed elements, the test plug-in "Gadget" from the plug-in folder,
// unknown, broken and escaping plug-in files.

#include "screentestsupport.h"
#include "zavconfig.h"
#include "zavobjectplugininterface.h"

#include <QCoreApplication>
#include <QFile>
#include <QPluginLoader>
#include <QtTest>

// Checks how ObjectParser finds the creator for an element: by the empty prefix for plain names,
// then the built-in creator, and by a plug-in file for a declared prefix. Creators and loaded
// plug-ins are registered for the whole process, so what one test registers is still there in the
// next. init() therefore puts the common screen creator back under the empty prefix, while the
// plug-in "Gadget" stays loaded once a test has used it. Results are read from the built object
// tree, the creators' counters and the log, where a test's own session ID keeps its messages
// apart.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace ScreenTest;

namespace {

// Parser with a built-in creator of the test's choice, set from the constructor of a derived
// class. The tests pass a creator made with new and do not delete it themselves.
class BuiltInParser : public ObjectParser
{
public:
    BuiltInParser(ObjectSettings *settings, ZAVObjectCreateInterface *builtIn) : ObjectParser(settings)
    {
        if (builtIn)
            setBuiltInCreator(builtIn);
    }
};

// QPluginLoader returns the same root object for a library as long as it stays loaded, and
// destroying the loader does not unload it. The tests can therefore read the properties of the
// very object the parser works with. The result is null when the library cannot be loaded.
QObject *gadgetPlugin()
{
    QPluginLoader loader(QStringLiteral(ZAV_TEST_GADGET_PLUGIN));
    return loader.instance();
}

} // namespace

// The order of the slots matters, because Qt Test runs them as declared: pluginLoadedOnDemand()
// expects a plug-in that was never initialised, so no test before it may parse a Gadget element.
class TestObjectCreators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void unprefixedLookup_data();
    void unprefixedLookup();
    void noCreatorIsLoggedAndSkipped();
    void undeclaredPrefixGoesByLocalName();
    void defaultNamespaceSkipsTheBuiltInCreator();
    void prefixFromTheQualifiedName();
    void pluginLoadedOnDemand();
    void pluginLoadedOnce();
    void pluginRejectsUnknownElement();
    void unknownPrefixIsSkipped();
    void defaultPluginFolder();
    void pluginFolderParameter();
    void brokenAndEscapingPluginFiles();

private:
    // One log reader for the whole run. Counts go on growing from test to test, so a test either
    // compares with a count taken before or uses a session ID of its own.
    std::unique_ptr<LogReader> mLog;
    std::unique_ptr<ObjectSettings> mSettings;
    // Handed out by address to the settings and on to the plug-in. A test that adds an entry has
    // to take it out again, or the following tests see it.
    QHash<QString, QVariant> mParams;
    std::unique_ptr<ZAVConfig> mGlobalConfig;
    QTemporaryDir mDir;
    // Owned by the fixture through a raw pointer and shared by the tests, so its counter "created"
    // is not reset between them.
    TestCreator *mScreenCreator = nullptr;
};

void TestObjectCreators::initTestCase()
{
    mLog.reset(new LogReader);
    mGlobalConfig.reset(new ZAVConfig(mDir.filePath(QStringLiteral("Marvolt_CFG.xml"))));
    mParams.insert(QStringLiteral("FIRM"), QStringLiteral("01"));
    mScreenCreator = new TestCreator({"Screen", "Field"});
}

void TestObjectCreators::cleanupTestCase()
{
    // The registry is static and would keep the pointer, so the entry is cleared before the
    // creator is deleted.
    ObjectParser::addObjectCreateInterface(nullptr, QString());
    delete mScreenCreator;
    mSettings.reset();
    mLog.reset();
}

void TestObjectCreators::init()
{
    mSettings.reset(new ObjectSettings);
    mSettings->setGlobalParams(&mParams);
    mSettings->setGlobalConfig(mGlobalConfig.get());
    // Registered again before each test function and data row, because some of them replace the
    // entry or clear it.
    ObjectParser::addObjectCreateInterface(mScreenCreator, QString());
}

void TestObjectCreators::unprefixedLookup_data()
{
    QTest::addColumn<QStringList>("defaultNames"); // empty: no default creator
    QTest::addColumn<QString>("expected");         // "default", "builtin" or ""

    QTest::newRow("without default creator the built-in creator makes Control")
        << QStringList() << "builtin";
    QTest::newRow("a default creator without Control leaves it to the built-in creator")
        << QStringList{"Field"} << "builtin";
    QTest::newRow("a default creator that accepts Control makes it")
        << QStringList{"Control"} << "default";
    QTest::newRow("names are compared exactly") << QStringList{"control"} << "builtin";
}

// Asks the parser directly for the creator of "Control", without parsing a document. The built-in
// creator knows the name in each row, so the outcome depends on the default creator alone: with
// "control" in its list it does not match, and the built-in creator is returned.
void TestObjectCreators::unprefixedLookup()
{
    QFETCH(QStringList, defaultNames);
    QFETCH(QString, expected);

    TestCreator defaultCreator(defaultNames);
    // Passing null takes the creator from init() out of the registry, which is how a row gets no
    // default creator at all.
    ObjectParser::addObjectCreateInterface(defaultNames.isEmpty() ? nullptr : &defaultCreator, QString());
    auto *builtIn = new TestCreator({"Control", "SubDisplay"});
    BuiltInParser parser(mSettings.get(), builtIn);

    ZAVObjectCreateInterface *found =
        parser.getObjectCreateInterface(QString(), QStringLiteral("Control"), QStringLiteral("Control"));
    // The cast gives both branches the interface type; QCOMPARE needs the same pointer type on
    // both sides.
    QCOMPARE(found, expected == QLatin1String("default") ? static_cast<ZAVObjectCreateInterface *>(&defaultCreator)
                                                          : builtIn);
    // defaultCreator is a local variable, so it must leave the static registry before the function
    // ends.
    ObjectParser::addObjectCreateInterface(nullptr, QString());
}

void TestObjectCreators::noCreatorIsLoggedAndSkipped()
{
    const int before = mLog->count("DURAVO", "Unable to find object creator for object: Mystery");
    ObjectParser parser(mSettings.get());
    QVERIFY(!parser.getObjectCreateInterface(QString(), QStringLiteral("Mystery"), QStringLiteral("Mystery")));
    // Checked before the document below is parsed, because that parse meets the same unknown
    // element again.
    QCOMPARE(mLog->count("DURAVO", "Unable to find object creator for object: Mystery"), before + 1);

    // A document whose root element has no creator leaves the root object null.
    QVERIFY(parse(parser, QStringLiteral("<Mystery><Field Name=\"f\"/></Mystery>")));
    QVERIFY(!parser.getRootObject());
    // The inner Field is a name this creator knows, yet it is not made: the subtree goes with its
    // element. Zero also relies on no earlier test having had this shared creator make an object.
    QCOMPARE(mScreenCreator->created, 0);
}

void TestObjectCreators::undeclaredPrefixGoesByLocalName()
{
    ObjectParser parser(mSettings.get());
    // "p" is used without an xmlns declaration. The creator for the empty prefix then gets the
    // element under its local name, so "p:Screen" is made as a Screen.
    parse(parser, QStringLiteral("<p:Screen Name=\"s\"><p:Field Name=\"f\"/></p:Screen>"));
    QObject *root = parser.getRootObject();
    QVERIFY(root);
    QCOMPARE(root->objectName(), QStringLiteral("s"));
    auto *field = object<RecordingWidget>(root, QStringLiteral("f"));
    QVERIFY(field);
    // The object keeps the qualified name from the document, although its creator was found by the
    // local name "Field".
    QCOMPARE(field->getNodeName(), QStringLiteral("p:Field"));
    QCOMPARE(field->getNamespace(), QString()); // no namespace was declared
    // The built tree has no owner but the test, so the test deletes it.
    delete root;
}

void TestObjectCreators::defaultNamespaceSkipsTheBuiltInCreator()
{
    // Unprefixed elements of a document with a default namespace are looked up under the empty
    // prefix only: the default creator makes what it knows ...
    auto *builtIn = new TestCreator({"Control"});
    BuiltInParser parser(mSettings.get(), builtIn);
    // This parser has no session ID, so the message is counted under "ObjectParser" and not under
    // an ID as in the tests that set one.
    const int notFound = mLog->count("ObjectParser", "Plugin for namespace \"\" not found.");
    QVERIFY(parse(parser, QStringLiteral("<Screen xmlns=\"urn:screen\" Name=\"s\"><Control/><Field Name=\"f\"/>"
                                         "</Screen>")));
    QObject *root = parser.getRootObject();
    QVERIFY(root);
    QVERIFY(object<RecordingWidget>(root, QStringLiteral("f")));
    // ... and the built-in creator is not asked.
    QCOMPARE(builtIn->created, 0);
    delete root;

    // Without a default creator the empty prefix names no plug-in: logged, skipped.
    ObjectParser::addObjectCreateInterface(nullptr, QString());
    // The old root was just deleted. With the root cleared, the next document starts a tree of its
    // own.
    parser.setRootObject(nullptr);
    QVERIFY(parse(parser, QStringLiteral("<Control xmlns=\"urn:screen\"/>")));
    QVERIFY(!parser.getRootObject());
    QCOMPARE(builtIn->created, 0);
    // Exactly one message for both documents: while a default creator was registered, the Control
    // it did not know caused none.
    QCOMPARE(mLog->count("ObjectParser", "Plugin for namespace \"\" not found."), notFound + 1);
}

// The prefix is the part before the colon, even if prefix and local name are the same word. A name
// without a colon has an empty prefix.
void TestObjectCreators::prefixFromTheQualifiedName()
{
    QCOMPARE(ObjectParser::namespacePrefix(QStringLiteral("Map:Map")), QStringLiteral("Map"));
    QCOMPARE(ObjectParser::namespacePrefix(QStringLiteral("Chart:View")), QStringLiteral("Chart"));
    QCOMPARE(ObjectParser::namespacePrefix(QStringLiteral("View")), QString());
}

void TestObjectCreators::pluginLoadedOnDemand()
{
    QObject *plugin = gadgetPlugin();
    QVERIFY2(plugin, "the test plug-in was not built");
    // gadgetPlugin() has already loaded the library here, so a count of zero shows that loading
    // alone does not initialise the plug-in.
    QCOMPARE(plugin->property("initCount").toInt(), 0); // not touched before its first element

    ObjectParser parser(mSettings.get());
    parser.setSessionID(QStringLiteral("S7"));
    // Two elements share the prefix, which lets the checks below tell one initialisation per
    // plug-in from one per element.
    QVERIFY(parse(parser, QStringLiteral("<Screen xmlns:Gadget=\"urn:gadget\" Name=\"s\">"
                                         "<Gadget:Gadget Name=\"g1\">text</Gadget:Gadget>"
                                         "<Gadget:Dial Name=\"d1\"/>"
                                         "</Screen>")));
    QObject *root = parser.getRootObject();
    QVERIFY(root);

    // Gadget:Gadget is served by the plug-in of its own prefix.
    QObject *gadget = root->findChild<QObject *>(QStringLiteral("g1"));
    QVERIFY(gadget);
    QCOMPARE(gadget->metaObject()->className(), "GadgetObject");
    auto *screenObject = dynamic_cast<ZAVCommonObject *>(gadget);
    QVERIFY(screenObject);
    QCOMPARE(screenObject->getNodeName(), QStringLiteral("Gadget:Gadget"));
    QCOMPARE(screenObject->getNamespace(), QStringLiteral("Gadget"));
    // The parser's session ID is passed on to objects that a plug-in made, not just to those of
    // the registered creators.
    QCOMPARE(screenObject->getSessionID(), QStringLiteral("S7"));
    QCOMPARE(gadget->property("text").toString(), QStringLiteral("text"));
    QVERIFY(root->findChild<QObject *>(QStringLiteral("d1")));

    // Loaded, handed the process's parameters and configuration, initialised once.
    QCOMPARE(plugin->property("initCount").toInt(), 1);
    QCOMPARE(plugin->property("firm").toString(), QStringLiteral("01"));
    QCOMPARE(plugin->property("hasConfig").toBool(), true);
    auto *pluginInterface = qobject_cast<ZAVObjectPluginInterface *>(plugin);
    QVERIFY(pluginInterface);
    // The plug-in holds the address of the fixture's own map and not a copy, so the map has to
    // outlive its use.
    QCOMPARE(pluginInterface->getParams(), &mParams);
    QCOMPARE(pluginInterface->getGlobalConfig(), mGlobalConfig.get());
    QCOMPARE(pluginInterface->getModuleName(), QStringLiteral("Gadget"));
    QCOMPARE(pluginInterface->getFileVersion(), QStringLiteral("01.00.00.07"));
    QCOMPARE(mLog->count("S7", "Additional plugin loaded: Gadget"), 1);
    delete root;
}

void TestObjectCreators::pluginLoadedOnce()
{
    QObject *plugin = gadgetPlugin();
    QVERIFY(plugin);
    {
        // Loaded here by a first parser, unless an earlier parser of the process did already.
        ObjectParser first(mSettings.get());
        first.setSessionID(QStringLiteral("S7"));
        QVERIFY(parse(first, QStringLiteral("<Gadget:Dial xmlns:Gadget=\"urn:gadget\" Name=\"d1\"/>")));
        delete first.getRootObject();
    }
    const int inits = plugin->property("initCount").toInt();
    // Holds whether this test runs alone or after the others: in the first case the block above
    // caused the initialisation, in the second an earlier test did.
    QCOMPARE(inits, 1);

    // Another parser of the process uses the registered plug-in.
    ObjectParser parser(mSettings.get());
    // A session ID used by no other test, so that a count of zero messages further down is
    // conclusive.
    parser.setSessionID(QStringLiteral("S8"));
    QVERIFY(parse(parser, QStringLiteral("<Gadget:Dial xmlns:Gadget=\"urn:gadget\" Name=\"d2\"/>")));
    QVERIFY(parser.getRootObject());
    QCOMPARE(parser.getRootObject()->objectName(), QStringLiteral("d2"));
    QCOMPARE(plugin->property("initCount").toInt(), inits);
    QCOMPARE(mLog->count("S8", "Additional plugin loaded"), 0);
    delete parser.getRootObject();
}

// Here the plug-in exists but does not know the element. The message is therefore the one for a
// missing creator, with the qualified name, and not the one for a missing plug-in. The element is
// left out with its subtree, and the sibling after it is built.
void TestObjectCreators::pluginRejectsUnknownElement()
{
    QVERIFY(gadgetPlugin());
    ObjectParser parser(mSettings.get());
    const int before = mLog->count("DURAVO", "Unable to find object creator for object: Gadget:Knob");
    QVERIFY(parse(parser, QStringLiteral("<Screen xmlns:Gadget=\"urn:gadget\" Name=\"s\">"
                                         "<Gadget:Knob Name=\"k\"><Field Name=\"inside\"/></Gadget:Knob>"
                                         "<Field Name=\"after\"/></Screen>")));
    QObject *root = parser.getRootObject();
    QVERIFY(root);
    QCOMPARE(mLog->count("DURAVO", "Unable to find object creator for object: Gadget:Knob"), before + 1);
    QVERIFY(!root->findChild<QObject *>(QStringLiteral("k")));
    QVERIFY(!root->findChild<QObject *>(QStringLiteral("inside")));
    QVERIFY(root->findChild<QObject *>(QStringLiteral("after")));
    delete root;
}

void TestObjectCreators::unknownPrefixIsSkipped()
{
    ObjectParser parser(mSettings.get());
    parser.setSessionID(QStringLiteral("S9"));
    QVERIFY(parse(parser, QStringLiteral("<Screen xmlns:Nope=\"urn:nope\" Name=\"s\">"
                                         "<Nope:Thing Name=\"t1\"><Field Name=\"inside\"/></Nope:Thing>"
                                         "<Field Name=\"between\"/>"
                                         "<Nope:Thing Name=\"t2\"/>"
                                         "<Field Name=\"after\"/></Screen>")));
    QObject *root = parser.getRootObject();
    QVERIFY(root);
    // The screen still builds; the unknown elements and their subtrees are left out.
    QVERIFY(!root->findChild<QObject *>(QStringLiteral("t1")));
    QVERIFY(!root->findChild<QObject *>(QStringLiteral("inside")));
    QVERIFY(root->findChild<QObject *>(QStringLiteral("between")));
    QVERIFY(root->findChild<QObject *>(QStringLiteral("after")));
    // A failed load is not remembered: each element tries again and logs again.
    QCOMPARE(mLog->count("S9", "Plugin for namespace \"Nope\" not found."), 2);
    // Logged with the local name, once for t1 and once for t2. The Field inside t1 is passed over
    // with its parent and gets no entry of its own.
    QCOMPARE(mLog->count("S9", "Add object to blacklist: Thing"), 2);
    delete root;
}

void TestObjectCreators::defaultPluginFolder()
{
    // Without settings there are no parameters to ask, so the folder beside the application is
    // used.
    ObjectParser parser(nullptr);
    QCOMPARE(parser.getObjectPluginFolder(), QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
    QVERIFY(QFileInfo::exists(parser.getObjectPluginFolder() + QStringLiteral("/libGadget.so")));

    ObjectParser withSettings(mSettings.get());
    QCOMPARE(withSettings.getObjectPluginFolder(), parser.getObjectPluginFolder());
    // Set after the parser was made and still effective: the folder is looked up on each call, not
    // stored in the constructor.
    mParams.insert(QStringLiteral("ObjectPluginPath"), mDir.path());
    QCOMPARE(withSettings.getObjectPluginFolder(), mDir.path());
    mParams.remove(QStringLiteral("ObjectPluginPath"));
}

void TestObjectCreators::pluginFolderParameter()
{
    QTemporaryDir folder;
    // The same library under another file name answers to another prefix, since the file name
    // decides. It also has no "lib" in front, unlike libGadget.so, so both forms are found.
    QVERIFY(QFile::copy(QStringLiteral(ZAV_TEST_GADGET_PLUGIN), folder.filePath(QStringLiteral("Copied.so"))));
    mParams.insert(QStringLiteral("ObjectPluginPath"), folder.path());
    ObjectParser parser(mSettings.get());
    parser.setSessionID(QStringLiteral("S10"));
    QVERIFY(parse(parser, QStringLiteral("<Screen xmlns:Copied=\"urn:c\" xmlns:Elsewhere=\"urn:e\" Name=\"s\">"
                                         "<Copied:Dial Name=\"c1\"/><Elsewhere:Dial Name=\"e1\"/></Screen>")));
    // Taken out before the first check. A failing check leaves the function at once and would
    // otherwise pass the folder on to later tests.
    mParams.remove(QStringLiteral("ObjectPluginPath"));
    QObject *root = parser.getRootObject();
    QVERIFY(root);
    // "<prefix>.so" from the folder the parameter names; nothing from anywhere else.
    QVERIFY(root->findChild<QObject *>(QStringLiteral("c1")));
    QCOMPARE(mLog->count("S10", "Additional plugin loaded: Copied"), 1);
    QVERIFY(!root->findChild<QObject *>(QStringLiteral("e1")));
    QCOMPARE(mLog->count("S10", "Plugin for namespace \"Elsewhere\" not found."), 1);
    delete root;
}

// Two ways to fail with different messages: libBroken.so is found but cannot be loaded, while
// Escape.so counts as not found, although its target is a working plug-in. In both cases the rest
// of the screen is built.
void TestObjectCreators::brokenAndEscapingPluginFiles()
{
    QTemporaryDir folder;
    QTemporaryDir outside;
    QVERIFY(ZavTest::writeFile(folder.filePath(QStringLiteral("libBroken.so")), "not a library"));
    // A link that leads out of the plug-in folder does not make its target a known plug-in.
    QVERIFY(QFile::copy(QStringLiteral(ZAV_TEST_GADGET_PLUGIN), outside.filePath(QStringLiteral("real.so"))));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("real.so")), folder.filePath(QStringLiteral("Escape.so"))));

    mParams.insert(QStringLiteral("ObjectPluginPath"), folder.path());
    ObjectParser parser(mSettings.get());
    parser.setSessionID(QStringLiteral("S11"));
    QVERIFY(parse(parser, QStringLiteral("<Screen xmlns:Broken=\"urn:b\" xmlns:Escape=\"urn:x\" Name=\"s\">"
                                         "<Broken:Dial Name=\"b1\"/><Escape:Dial Name=\"x1\"/>"
                                         "<Field Name=\"after\"/></Screen>")));
    mParams.remove(QStringLiteral("ObjectPluginPath"));
    QObject *root = parser.getRootObject();
    QVERIFY(root);
    QVERIFY(!root->findChild<QObject *>(QStringLiteral("b1")));
    QVERIFY(!root->findChild<QObject *>(QStringLiteral("x1")));
    QVERIFY(root->findChild<QObject *>(QStringLiteral("after")));
    // The text ends before the reason, which comes from the library loader and is not compared.
    QCOMPARE(mLog->count("S11", "Unable to load additional plugin: Broken for object: Dial. Error message: "), 1);
    QCOMPARE(mLog->count("S11", "Plugin for namespace \"Escape\" not found."), 1);
    delete root;
}

QT_WARNING_POP

QTEST_MAIN(TestObjectCreators)
#include "tst_objectcreators.moc"
