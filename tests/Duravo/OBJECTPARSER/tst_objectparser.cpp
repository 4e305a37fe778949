// The object parser: screens built in the default way with consumed children, character data,
// layouts, event filters and the skip rules; dynamic updates that re-use, move, insert and
// include objects; incremental sub-displays that feed existing objects; reader errors.

#include "screentestsupport.h"

#include <QtTest>

// Feeds XML text to ObjectParser and compares the objects and the calls they receive. The creator
// makes recording objects whose "calls" list what the parser handed them, in order, while the
// creator itself logs layouts and structure calls. A test first builds a display with
// buildDisplay(). For an update it then clears the parser's root and parses a second document,
// either in the Dynamic state, where objects are found again by name, or as a sub-display marked
// incremental, which feeds existing objects. init() makes creator, settings and parser anew, and
// cleanup() deletes the trees collected in mOwned.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace ScreenTest;

namespace {

// Notes the names of the objects whose events pass through it, so a test can see where the parser
// installed it.
class CountingFilter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the event type the test sends itself is noted; widgets also get events of their own
        // from Qt.
        if (event->type() == QEvent::User)
            seen << watched->objectName();
        // False lets the event go on to its object, so the filter watches without changing
        // anything.
        return false;
    }
    QStringList seen;
};

// The element names the creator accepts. Text, Row and Arg also occur in the documents below but
// are not listed, so no object is made for them. Broken is listed, yet init() has its creation
// refused.
const QStringList kNames{"SubDisplay", "Panel",        "Field", "Table", "Table4", "GroupBox",
                         "Container",  "DynamicPanel", "I",     "Broken", "Plain", "TreeContainer"};

// Top-level widgets that are neither known from before nor the given root: windows nobody owns.
QList<QWidget *> strayWindows(const QList<QWidget *> &before, QObject *root)
{
    QList<QWidget *> strays;
    // Qt lists a widget here as soon as it has no parent, shown or not. A widget created without
    // an owner is therefore found even if it never appears on the screen.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!before.contains(w) && w != root)
            strays << w;
    }
    return strays;
}

} // namespace

// Fixture whose creator, settings and parser live for one test function or data row. Only the log
// reader stays for the whole run, so log counts include the messages of earlier tests.
class TestObjectParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void defaultTree();
    void consumedChildrenReachTheirObject();
    void consumedNamesEndWithTheirObject();
    void characterData();
    void skipRules_data();
    void skipRules();
    void refusedObjectSkipsItsSubtree();
    void eventFilters();
    void buildsBelowAGivenRoot();
    void deleteRootObject();
    void readerErrorsAreLoggedNotFatal();

    void dynamicReusesAndCreates();
    void dynamicPanelBesideAnAnchor();
    void dynamicInsertUnderAndInclude();
    void dynamicKeepsAnExistingSplitter();
    void dynamicSkipsNonScreenObjects();

    void incrementalFeedsOnlyIncrementalObjects_data();
    void incrementalFeedsOnlyIncrementalObjects();
    void incrementalTargetEndsAtItsOwnName();
    void incrementalTargetEndsWithItsSubDisplay();

    void replyAfterTheRequesterDeletedTheDisplay_data();
    void replyAfterTheRequesterDeletedTheDisplay();
    void dynamicReplyCreatesNoOrphans_data();
    void dynamicReplyCreatesNoOrphans();

private:
    QObject *buildDisplay(const QString &xml);

    std::unique_ptr<LogReader> mLog;
    std::unique_ptr<TestCreator> mCreator;
    std::unique_ptr<ObjectSettings> mSettings;
    std::unique_ptr<ObjectParser> mParser;
    // Trees to delete in cleanup(). A QPointer becomes null when its object is deleted elsewhere,
    // so a test may delete a display itself, and the same root may be entered twice.
    QList<QPointer<QObject>> mOwned;
};

void TestObjectParser::initTestCase()
{
    mLog.reset(new LogReader);
}

void TestObjectParser::cleanupTestCase()
{
    mLog.reset();
}

void TestObjectParser::init()
{
    mCreator.reset(new TestCreator(kNames));
    mCreator->plainObjects << QStringLiteral("Container");
    // The creator claims this name but makes no object for it, which differs from an element
    // without any creator.
    mCreator->refuse << QStringLiteral("Broken");
    // The registry is static while the creator is new for each test, so it has to be entered again
    // here and taken out in cleanup().
    ObjectParser::addObjectCreateInterface(mCreator.get(), QString());
    mSettings.reset(new ObjectSettings);
    mParser.reset(new ObjectParser(mSettings.get()));
    // The key under which the tests look for this parser's messages in the log.
    mParser->setSessionID(QStringLiteral("PARSER"));
}

void TestObjectParser::cleanup()
{
    // The last root is collected while the parser still exists to be asked. Parser, trees,
    // settings and creator then go in this order.
    if (mParser)
        mOwned << mParser->getRootObject();
    mParser.reset();
    for (const QPointer<QObject> &owned : qAsConst(mOwned))
        delete owned.data();
    mOwned.clear();
    mSettings.reset();
    // The registry must let go of the creator before the next line deletes it.
    ObjectParser::addObjectCreateInterface(nullptr, QString());
    mCreator.reset();
}

// Builds a display from the XML text as a new tree. Clearing the root first makes the document's
// root element the root object instead of a child of the previous display. After a reader error
// the result is null, but the part that was built is still entered in mOwned and so gets deleted.
QObject *TestObjectParser::buildDisplay(const QString &xml)
{
    mParser->setRootObject(nullptr);
    const bool ok = parse(*mParser, xml);
    mOwned << mParser->getRootObject();
    return ok ? mParser->getRootObject() : nullptr;
}

void TestObjectParser::defaultTree()
{
    QObject *root = buildDisplay(QStringLiteral("<SubDisplay Name=\"root\">"
                                                "<Panel Name=\"p\" layout=\"box\"><Field Name=\"a\" fld=\"A1\"/>"
                                                "<Field Name=\"b\"/></Panel>"
                                                "<Field Name=\"c\"/>"
                                                "</SubDisplay>"));
    QVERIFY(root);
    QCOMPARE(root->objectName(), QStringLiteral("root"));
    // The settings are told of the new display as well as the parser.
    QCOMPARE(mSettings->getRootObject(), root);

    auto *p = object<RecordingWidget>(root, "p");
    auto *a = object<RecordingWidget>(root, "a");
    auto *c = object<RecordingWidget>(root, "c");
    QVERIFY(p && a && c);
    QCOMPARE(p->parent(), root);
    QCOMPARE(a->parent(), p);
    QCOMPARE(c->parent(), root); // back on the display after the panel ended
    QCOMPARE(a->getNodeName(), QStringLiteral("Field"));
    QCOMPARE(a->getSessionID(), QStringLiteral("PARSER"));
    QCOMPARE(a->getReturnFieldName(), QStringLiteral("A1"));
    // An object first gets its attributes, in document order, and is finished at its end tag. An
    // element without text has no "chars" entry in between.
    QCOMPARE(p->calls, (QStringList{"attr Panel Name=p layout=box", "finish Panel"}));
    QCOMPARE(a->calls, (QStringList{"attr Field Name=a fld=A1", "finish Field"}));

    // The panel's layout heard of both of its children, and nobody else's.
    QCOMPARE(mCreator->layoutLog, (QStringList{"p <- Field a", "p <- Field b"}));
    // Structure is asked for once per object, in document order: five objects, five entries.
    QCOMPARE(mCreator->structureCalls, (QStringList{"SubDisplay", "Panel", "Field", "Field", "Field"}));
}

void TestObjectParser::consumedChildrenReachTheirObject()
{
    mCreator->consumedBy.insert(QStringLiteral("Container"), {QStringLiteral("I")});
    QObject *root = buildDisplay(QStringLiteral("<SubDisplay Name=\"root\"><Container Name=\"dc\">"
                                                "<I R=\"1\" C=\"1\">x</I><I R=\"1\" C=\"2\">y</I>"
                                                "<Text id=\"7\"/></Container><Field Name=\"f\"/></SubDisplay>"));
    QVERIFY(root);
    // The cells and the text reach the container with their qualified names; their text
    // arrives at each end tag. No object is made for them, although the creator knows "I".
    QCOMPARE(callsOf(root, "dc"), (QStringList{"attr Container Name=dc", "attr I R=1 C=1", "chars I x",
                                               "attr I R=1 C=2", "chars I y", "attr Text id=7",
                                               "finish Container"}));
    // The display, the container and the field f.
    QCOMPARE(mCreator->created, 3);
    QCOMPARE(object<QObject>(root, "f")->parent(), root);
}

// An object reads its children of a name only while it is the current object: after it, the
// same name makes objects again, under whichever object is current then.
void TestObjectParser::consumedNamesEndWithTheirObject()
{
    mCreator->consumedBy.insert(QStringLiteral("Container"), {QStringLiteral("I")});
    QObject *root = buildDisplay(QStringLiteral("<SubDisplay Name=\"root\"><Container Name=\"dc\">"
                                                "<I R=\"1\" C=\"1\"/><I R=\"1\" C=\"2\"/></Container>"
                                                "<I Name=\"own\"/><Field Name=\"f\"><I Name=\"inner\"/></Field>"
                                                "</SubDisplay>"));
    QVERIFY(root);
    QCOMPARE(callsOf(root, "dc"),
             (QStringList{"attr Container Name=dc", "attr I R=1 C=1", "attr I R=1 C=2", "finish Container"}));
    QCOMPARE(callsOf(root, "root"), (QStringList{"attr SubDisplay Name=root", "finish SubDisplay"}));
    QVERIFY(object<QObject>(root, "own"));
    QCOMPARE(object<QObject>(root, "own")->parent(), root);
    QVERIFY(object<QObject>(root, "inner"));
    QCOMPARE(object<QObject>(root, "inner")->parent(), object<QObject>(root, "f"));
}

// Text is gathered until the next end tag and then given to the object that ends there. For p,
// "before" is still waiting when Field opens, "own" is added, and </Field> delivers "beforeown" to
// f. The gathering starts afresh, and </Panel> delivers "after" to p.
void TestObjectParser::characterData()
{
    QObject *root = buildDisplay(QStringLiteral("<SubDisplay Name=\"root\">"
                                                "<Panel Name=\"p\">before<Field Name=\"f\">own</Field>after</Panel>"
                                                "<Panel Name=\"q\">\n  <Field Name=\"g\"/>\n</Panel>"
                                                "</SubDisplay>"));
    QVERIFY(root);
    // Text before a child that creates an object goes with the child's own text to the child.
    QCOMPARE(callsOf(root, "f"), (QStringList{"attr Field Name=f", "chars Field beforeown", "finish Field"}));
    QCOMPARE(callsOf(root, "p"), (QStringList{"attr Panel Name=p", "chars Panel after", "finish Panel"}));
    // White space between elements is delivered too, at the next end tag.
    QCOMPARE(callsOf(root, "g"), (QStringList{"attr Field Name=g", "chars Field \n  ", "finish Field"}));
    QCOMPARE(callsOf(root, "q"), (QStringList{"attr Panel Name=q", "chars Panel \n", "finish Panel"}));
}

// An element is skipped when v and en are both false; a missing attribute counts as true. Only the
// exact values "true" and "1" mean true, so "TRUE" and "yes" together lead to a skip. The settings
// can ask for inactive objects as well, except for the two container cases inside tables.
void TestObjectParser::skipRules_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("state"); // attributes v and en
    QTest::addColumn<int>("settingsMode"); // 0 no settings, 1 default, 2 create inactive objects
    QTest::addColumn<bool>("created");

    const QString hidden = QStringLiteral("v=\"0\" en=\"false\"");
    QTest::newRow("invisible and disabled is skipped with its subtree") << "Panel" << "Field" << hidden << 1 << false;
    QTest::newRow("only invisible is created") << "Panel" << "Field" << "v=\"0\"" << 1 << true;
    QTest::newRow("only disabled is created") << "Panel" << "Field" << "en=\"0\"" << 1 << true;
    QTest::newRow("true and 1 are active") << "Panel" << "Field" << "v=\"true\" en=\"1\"" << 1 << true;
    QTest::newRow("TRUE is no true value") << "Panel" << "Field" << "v=\"TRUE\" en=\"yes\"" << 1 << false;
    QTest::newRow("inactive objects are created when the settings ask for them")
        << "Panel" << "Field" << hidden << 2 << true;
    QTest::newRow("without settings nobody asks for inactive objects") << "Panel" << "Field" << hidden << 0 << false;
    // In this row and the Table4 row the settings ask for inactive objects and are overruled. The
    // last row shows that the exception depends on the element and not on the table alone.
    QTest::newRow("a group box inside a table is skipped even when asked for")
        << "Table" << "GroupBox" << hidden << 2 << false;
    QTest::newRow("a panel inside a Table4 is skipped even when asked for")
        << "Table4" << "Panel" << hidden << 2 << false;
    QTest::newRow("a field inside a table is created when asked for") << "Table" << "Field" << hidden << 2 << true;
}

void TestObjectParser::skipRules()
{
    QFETCH(QString, parent);
    QFETCH(QString, element);
    QFETCH(QString, state);
    QFETCH(int, settingsMode);
    QFETCH(bool, created);

    mSettings->setCreateAlwaysInactiveObjects(settingsMode == 2);
    // Mode 0 takes the settings away from the parser, so there is no flag to read at all.
    mParser->setObjectSettings(settingsMode == 0 ? nullptr : mSettings.get());
    // In most rows the element under test is a Field with Fields inside. A skip that stopped at
    // the first end tag of the same name would let inner2 through, so the nesting has to be
    // followed.
    const QString xml = QStringLiteral("<SubDisplay Name=\"root\"><%1 Name=\"parent\">"
                                       "<%2 Name=\"x\" %3><Field Name=\"inner\"/><Field Name=\"inner2\"/></%2>"
                                       "<Field Name=\"after\"/></%1><Field Name=\"last\"/></SubDisplay>")
                            .arg(parent, element, state);
    QObject *root = buildDisplay(xml);
    QVERIFY(root);
    // The inner field is active itself, so it shares the fate of x only because it lies inside it.
    QCOMPARE(object<QObject>(root, "x") != nullptr, created);
    QCOMPARE(object<QObject>(root, "inner") != nullptr, created);
    // The skipped subtree ends where it should: the siblings land in their places.
    QVERIFY(object<QObject>(root, "after"));
    QCOMPARE(object<QObject>(root, "after")->parent()->objectName(), QStringLiteral("parent"));
    QCOMPARE(object<QObject>(root, "last")->parent(), root);
    if (!created)
        QVERIFY(mLog->count("PARSER", "Add object to blacklist: " + element) > 0);
}

void TestObjectParser::refusedObjectSkipsItsSubtree()
{
    // Broken fails in the creator and not by its attributes, yet the parser treats its subtree
    // like a skipped one.
    QObject *root = buildDisplay(QStringLiteral("<SubDisplay Name=\"root\"><Broken Name=\"b\">"
                                                "<Field Name=\"inner\">text</Field></Broken>"
                                                "<Field Name=\"after\">t2</Field></SubDisplay>"));
    QVERIFY(root);
    QVERIFY(!object<QObject>(root, "inner"));
    // Text inside the skipped subtree belongs to nobody.
    QCOMPARE(callsOf(root, "after"), (QStringList{"attr Field Name=after", "chars Field t2", "finish Field"}));
    // Neither the attributes of Broken nor the text inside it fell back to the display as the
    // object around it.
    QCOMPARE(callsOf(root, "root"), (QStringList{"attr SubDisplay Name=root", "finish SubDisplay"}));
}

void TestObjectParser::eventFilters()
{
    CountingFilter filter;
    filter.setObjectName(QStringLiteral("flt"));
    // The pattern is searched in the element name and need not cover it: "iel" occurs in Field but
    // not in Panel or SubDisplay.
    mParser->getEventFilterList().insert(&filter, QRegExp(QStringLiteral("iel")));
    QObject *root = buildDisplay(
        QStringLiteral("<SubDisplay Name=\"root\"><Panel Name=\"p\"/><Field Name=\"f\"/></SubDisplay>"));
    QVERIFY(root);
    for (const char *name : {"p", "f"}) {
        // Sent directly to p and f. Only the object that carries the filter adds its name to the
        // list.
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(object<QObject>(root, name), &event);
    }
    QCOMPARE(filter.seen, QStringList{"f"});
    // Besides having the filter installed, the object is told about it by a call that names the
    // filter.
    QVERIFY(callsOf(root, "f").contains("filterInwards flt"));
    QVERIFY(!callsOf(root, "p").contains("filterInwards flt"));
    // The tree is deleted while its filter still exists, and clearing the root leaves cleanup()
    // nothing of this tree to collect.
    delete root;
    mParser->setRootObject(nullptr);
}

// A root set before parsing is kept: the document's elements go below it and no new root is made.
// Elements without an object of their own are given to that root directly.
void TestObjectParser::buildsBelowAGivenRoot()
{
    RecordingWidget host;
    host.setObjectName(QStringLiteral("host"));
    // The parser did not make this object, so the test has to supply the element name itself.
    host.setNodeName(QStringLiteral("Host"));
    mParser->setRootObject(&host);
    QVERIFY(parse(*mParser, QStringLiteral("<Field Name=\"f\"/>")));
    QCOMPARE(mParser->getRootObject(), &host);
    QCOMPARE(object<QObject>(&host, "f")->parent(), &host);
    // Consumed children of the given root reach it.
    mParser->setRootObject(&host);
    QVERIFY(parse(*mParser, QStringLiteral("<Arg n=\"1\"/>")));
    QCOMPARE(host.calls, QStringList{"attr Arg n=1"});
    // host is a local variable, and cleanup() deletes whatever root the parser still names, so the
    // root must be cleared before the function ends.
    mParser->setRootObject(nullptr);
}

void TestObjectParser::deleteRootObject()
{
    QPointer<QObject> root = buildDisplay(QStringLiteral("<SubDisplay Name=\"root\"/>"));
    QVERIFY(root);
    mParser->deleteRootObject();
    QVERIFY(!mParser->getRootObject());
    QVERIFY(root); // handed to deleteLater
    // Deferred deletion normally waits for the event loop, which does not run in this test, so the
    // pending deletions are carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!root);
    // The settings must not go on pointing at the deleted display either.
    QVERIFY(!mSettings->getRootObject());
    mParser->deleteRootObject(); // nothing left: nothing happens
}

void TestObjectParser::readerErrorsAreLoggedNotFatal()
{
    mParser->setRootObject(nullptr);
    // The Field is never closed, so </SubDisplay> does not match and the reader stops there.
    QVERIFY(!parse(*mParser, QStringLiteral("<SubDisplay Name=\"root\"><Field Name=\"a\"></SubDisplay>")));
    QVERIFY(mParser->getRootObject()); // what was built so far stays
    // The document is a single line, so the line number is 1; the column is left open.
    QVERIFY(mLog->count("PARSER", "XML parsing fatal error in line/column: 1/") > 0);
    QVERIFY(mLog->text("PARSER").contains(". Message: "));
}

// --- dynamic updates -------------------------------------------------------------------------

void TestObjectParser::dynamicReusesAndCreates()
{
    QObject *root = buildDisplay(QStringLiteral("<SubDisplay Name=\"root\"><Panel Name=\"p\" layout=\"box\">"
                                                "<Field Name=\"a\"/></Panel></SubDisplay>"));
    QVERIFY(root);
    // Drops the entries from building the display, so that the log shows only what the update
    // does.
    mCreator->layoutLog.clear();
    auto *a = object<RecordingWidget>(root, "a");

    mParser->setState(ObjectParser::Dynamic);
    // Clears only the parser's own root. The display still exists, and the update finds it by the
    // name "root".
    mParser->setRootObject(nullptr);
    QVERIFY(parse(*mParser, QStringLiteral("<SubDisplay Name=\"root\"><Panel Name=\"p\">"
                                           "<Field Name=\"a\" text=\"new\">v</Field><Field Name=\"b\"/>"
                                           "</Panel></SubDisplay>")));
    mParser->removeState(ObjectParser::Dynamic);

    // The existing field is re-used: same object, attributes applied again, still in its panel.
    QCOMPARE(object<RecordingWidget>(root, "a"), a);
    QCOMPARE(a->parent()->objectName(), QStringLiteral("p"));
    // The first two entries are the attributes and the finish from building the display; the rest
    // comes from the update.
    QCOMPARE(a->calls.mid(2), (QStringList{"attr Field Name=a text=new", "chars Field v", "finish Field"}));
    QVERIFY(!a->isHidden());
    // The missing one is created under the current parent and placed by its layout.
    auto *b = object<RecordingWidget>(root, "b");
    QVERIFY(b);
    QCOMPARE(b->parent()->objectName(), QStringLiteral("p"));
    // The re-used field a is given to the layout again as well, not just the new field b.
    QCOMPARE(mCreator->layoutLog, (QStringList{"p <- Field a", "p <- Field b"}));
    QVERIFY(mLog->count("PARSER", "Object: Field created") > 0);
    // The update changed the known display and did not put another one in its place.
    QCOMPARE(mSettings->getRootObject(), root);
}

void TestObjectParser::dynamicPanelBesideAnAnchor()
{
    QObject *root = buildDisplay(QStringLiteral("<SubDisplay Name=\"root\"><Panel Name=\"p\">"
                                                "<Field Name=\"a\"/></Panel><Panel Name=\"q\"/></SubDisplay>"));
    QVERIFY(root);
    mParser->setState(ObjectParser::Dynamic);
    mParser->setRootObject(nullptr);
    // The element stands directly below the display in the document, but its place comes from the
    // anchor: a lies in p, so the new panel becomes a child of p.
    QVERIFY(parse(*mParser, QStringLiteral("<SubDisplay Name=\"root\"><DynamicPanel Name=\"dp\" insertAfter=\"a\">"
                                           "<Field Name=\"c\"/></DynamicPanel></SubDisplay>")));
    // A new dynamic panel goes beside its anchor, its children into it.
    auto *dp = object<QObject>(root, "dp");
    QVERIFY(dp);
    QCOMPARE(dp->parent()->objectName(), QStringLiteral("p"));
    QCOMPARE(object<QObject>(root, "c")->parent(), dp);

    // Naming it again re-uses it in its place; insertBefore serves when insertAfter is empty.
    QVERIFY(parse(*mParser, QStringLiteral("<SubDisplay Name=\"root\"><DynamicPanel Name=\"dp\"><Field Name=\"d\"/>"
                                           "</DynamicPanel><DynamicPanel Name=\"dq\" insertAfter=\"\" "
                                           "insertBefore=\"q\"/></SubDisplay>")));
    QCOMPARE(root->findChildren<QObject *>(QStringLiteral("dp")).size(), 1);
    // The second document gives dp no anchor. It stays in p, and the new field still goes into it.
    QCOMPARE(object<QObject>(root, "d")->parent(), dp);
    // q lies directly on the display, so the panel placed before it does too.
    QCOMPARE(object<QObject>(root, "dq")->parent(), root);
    mParser->removeState(ObjectParser::Dynamic);
}

void TestObjectParser::dynamicInsertUnderAndInclude()
{
    QObject *root = buildDisplay(QStringLiteral("<SubDisplay Name=\"root\"><Panel Name=\"p\"><Field Name=\"a\"/>"
                                                "</Panel><Panel Name=\"q\" layout=\"box\"/></SubDisplay>"));
    QVERIFY(root);
    mCreator->layoutLog.clear();
    mParser->setState(ObjectParser::Dynamic);
    mParser->setRootObject(nullptr);
    // The field stands inside p in the document and names q as its place.
    QVERIFY(parse(*mParser, QStringLiteral("<SubDisplay Name=\"root\"><Panel Name=\"p\">"
                                           "<Field Name=\"n\" insertUnder=\"q\"/></Panel></SubDisplay>")));
    // Created in the panel, then moved under q, whose layout places it.
    QCOMPARE(object<QObject>(root, "n")->parent()->objectName(), QStringLiteral("q"));
    // One entry only: p has no layout, so creating the field there left no trace in this log.
    QCOMPARE(mCreator->layoutLog, QStringList{"q <- Field n"});

    mCreator->layoutLog.clear();
    // Panel q fetches the existing field a out of p, while p asks for an object that does not
    // exist.
    QVERIFY(parse(*mParser, QStringLiteral("<SubDisplay Name=\"root\"><Panel Name=\"q\" includeObject=\"a\"/>"
                                           "<Panel Name=\"p\" includeObject=\"missing\"/></SubDisplay>")));
    QCOMPARE(object<QObject>(root, "a")->parent()->objectName(), QStringLiteral("q"));
    // The layout hears of the moved object under the element name of the panel that includes it,
    // so the entry reads "Panel a" and not "Field a".
    QVERIFY(mCreator->layoutLog.contains("q <- Panel a"));
    // A missing object is only logged, and the document is still parsed to its end.
    QVERIFY(mLog->count("DURAVO", "Unable to find include object: missing") > 0);
    mParser->removeState(ObjectParser::Dynamic);
}

void TestObjectParser::dynamicKeepsAnExistingSplitter()
{
    QObject *root = buildDisplay(
        QStringLiteral("<SubDisplay Name=\"root\"><Panel Name=\"p\" layout=\"vs\"/></SubDisplay>"));
    QVERIFY(root);
    // The layout "vs" has given the panel a splitter, which the updates below then meet.
    QVERIFY(object<QObject>(root, "p")->findChild<QSplitter *>());
    mParser->setState(ObjectParser::Dynamic);
    mParser->setRootObject(nullptr);

    mCreator->structureCalls.clear();
    // "vSplitter" names the same direction as "vs", so the existing splitter fits and the panel's
    // structure is not built again.
    QVERIFY(parse(*mParser, QStringLiteral("<SubDisplay Name=\"root\"><Panel Name=\"p\" layout=\"vSplitter\"/>"
                                           "</SubDisplay>")));
    QCOMPARE(mCreator->structureCalls, QStringList()); // the vertical splitter is kept
    QVERIFY(parse(*mParser, QStringLiteral("<SubDisplay Name=\"root\"><Panel Name=\"p\" layout=\"hs\"/>"
                                           "</SubDisplay>")));
    // The list was not cleared in between, so it holds exactly the one call caused by the change
    // of direction.
    QCOMPARE(mCreator->structureCalls, QStringList{"Panel"}); // a horizontal one is asked for anew
    mParser->removeState(ObjectParser::Dynamic);
}

// A name can lead to an object in the display that is no screen object. The element is then
// skipped with its children instead of being applied to that object, and the next sibling is built
// as usual.
void TestObjectParser::dynamicSkipsNonScreenObjects()
{
    QObject *root = buildDisplay(QStringLiteral("<SubDisplay Name=\"root\"/>"));
    QVERIFY(root);
    // Made by the test and not by the creator, so it lacks what the parser needs to update it.
    auto *plain = new QObject(root);
    plain->setObjectName(QStringLiteral("plain"));
    mParser->setState(ObjectParser::Dynamic);
    mParser->setRootObject(nullptr);
    QVERIFY(parse(*mParser, QStringLiteral("<SubDisplay Name=\"root\"><Field Name=\"plain\"><Field Name=\"in\"/>"
                                           "</Field><Field Name=\"next\"/></SubDisplay>")));
    QVERIFY(!object<QObject>(root, "in"));
    QCOMPARE(object<QObject>(root, "next")->parent(), root);
    mParser->removeState(ObjectParser::Dynamic);
}

// --- incremental sub-displays ----------------------------------------------------------------

void TestObjectParser::incrementalFeedsOnlyIncrementalObjects_data()
{
    // Feeding takes a sub-display marked incremental and a target with request type 1. incData
    // decides if it is there at all: with incData 0, incDisplay 1 no longer counts.
    QTest::addColumn<QString>("switchAttribute");
    QTest::addColumn<int>("requestType");
    QTest::addColumn<bool>("fed");

    QTest::newRow("an incremental object is fed by incData") << "incData=\"1\"" << 1 << true;
    QTest::newRow("incDisplay serves when incData is absent") << "incDisplay=\"true\"" << 1 << true;
    QTest::newRow("an ordinary object is not fed") << "incData=\"1\"" << 0 << false;
    QTest::newRow("incData 0 is no incremental sub-display") << "incData=\"0\" incDisplay=\"1\"" << 1 << false;
}

void TestObjectParser::incrementalFeedsOnlyIncrementalObjects()
{
    QFETCH(QString, switchAttribute);
    QFETCH(int, requestType);
    QFETCH(bool, fed);

    QObject *root = buildDisplay(
        QStringLiteral("<SubDisplay Name=\"root\"><Table Name=\"t\"/><Field Name=\"f\"/></SubDisplay>"));
    QVERIFY(root);
    auto *t = object<RecordingWidget>(root, "t");
    t->setRequestType(ZAVCommonObject::RequestType(requestType));
    // Copies of the calls so far, so that later only the additions are compared.
    const QStringList before = t->calls;
    const QStringList fieldBefore = callsOf(root, "f");

    mParser->setRootObject(nullptr);
    QVERIFY(parse(*mParser, QStringLiteral("<SubDisplay %1><Table Name=\"t\" page=\"2\"><Row n=\"1\">x</Row>"
                                           "<Row n=\"2\"/></Table><Field Name=\"f\" v=\"0\" en=\"0\"/></SubDisplay>")
                                .arg(switchAttribute)));
    // The second document can leave a root of its own beside the first display, and both have to
    // be deleted.
    mOwned << mParser->getRootObject();

    // The rows are no objects but are handed to the table with their attributes and text, between
    // the table's own attributes and its finish.
    const QStringList expected{"attr Table Name=t page=2", "attr Row n=1", "chars Row x", "attr Row n=2",
                               "finish Table"};
    QCOMPARE(t->calls.mid(before.size()), fed ? expected : QStringList());
    QCOMPARE(callsOf(root, "f"), fieldBefore); // an object of request type 0 is never fed
}

void TestObjectParser::incrementalTargetEndsAtItsOwnName()
{
    QObject *root = buildDisplay(QStringLiteral("<SubDisplay Name=\"root\"><Table Name=\"t\"/></SubDisplay>"));
    auto *t = object<RecordingWidget>(root, "t");
    t->setRequestType(ZAVCommonObject::IncrementalRequest);
    // Removes the calls from building the display, so the list below holds the incremental reply
    // alone.
    t->calls.clear();
    mParser->setRootObject(nullptr);
    // The end tag of the inner Table already matches the target's element name and finishes it, so
    // the Row after it no longer reaches the target.
    QVERIFY(parse(*mParser, QStringLiteral("<SubDisplay incData=\"1\"><Table Name=\"t\"><Table n=\"inner\"/>"
                                           "<Row n=\"3\"/></Table></SubDisplay>")));
    mOwned << mParser->getRootObject();
    // The nested element with the target's own name ends the target early.
    QCOMPARE(t->calls, (QStringList{"attr Table Name=t", "attr Table n=inner", "finish Table"}));
}

void TestObjectParser::incrementalTargetEndsWithItsSubDisplay()
{
    QObject *root = buildDisplay(QStringLiteral("<SubDisplay Name=\"root\"><Table Name=\"t\"/></SubDisplay>"));
    auto *t = object<RecordingWidget>(root, "t");
    t->setRequestType(ZAVCommonObject::IncrementalRequest);
    t->calls.clear();

    // The incremental element has another qualified name than the target was made from, so none
    // of its end tags finishes the target; the end of the sub-display does.
    RecordingWidget host;
    host.setObjectName(QStringLiteral("host"));
    mParser->setRootObject(&host);
    // The target is found by its Name, t, but was made from "Table", while this element ends as
    // "x:Table". The two names never match at an end tag.
    QVERIFY(parse(*mParser, QStringLiteral("<Panel Name=\"outer\"><SubDisplay incData=\"1\">"
                                           "<x:Table xmlns:x=\"urn:x\" Name=\"t\"/></SubDisplay>"
                                           "<Field Name=\"later\">txt</Field></Panel>")));
    // No "finish Table" follows: leaving the sub-display ends the feeding without that call.
    QCOMPARE(t->calls, QStringList{"attr Table Name=t"});
    // The field after the sub-display gets its own attributes and text, which would not happen if
    // the old target were still being fed.
    QCOMPARE(callsOf(&host, "later"), (QStringList{"attr Field Name=later", "chars Field txt", "finish Field"}));
    QVERIFY(callsOf(&host, "outer").contains("finish Panel"));
    // The root is a local variable here too and must not be left for cleanup() to delete.
    mParser->setRootObject(nullptr);
}

// --- displays that are gone or unknown --------------------------------------------------------

void TestObjectParser::replyAfterTheRequesterDeletedTheDisplay_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("dynamic");
    QTest::addColumn<int>("created"); // objects the second reply creates
    QTest::addColumn<QStringList>("logged");

    // One object is created, the SubDisplay of the reply itself. The panel in it has no target to
    // feed and is ignored.
    QTest::newRow("incremental reply")
        << "<SubDisplay Name=\"root\"><Panel Name=\"t\" inc=\"1\"/></SubDisplay>"
        << "<SubDisplay incData=\"1\"><Panel Name=\"t\" x=\"1\"/></SubDisplay>" << false << 1
        << QStringList{"Incremental data for an unknown display ignored, object: t"};
    // Nothing is created: the display is unknown, so the panel inside would have no parent.
    QTest::newRow("dynamic reply")
        << "<SubDisplay Name=\"root\"><Panel Name=\"t\"/></SubDisplay>"
        << "<SubDisplay Name=\"root\"><Panel Name=\"t\" x=\"1\"/></SubDisplay>" << true << 0
        << QStringList{"Dynamic update for an unknown display: root",
                       "Dynamic object without a parent not created: Panel"};
}

void TestObjectParser::replyAfterTheRequesterDeletedTheDisplay()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, dynamic);
    QFETCH(int, created);
    QFETCH(QStringList, logged);

    QObject *display = buildDisplay(first);
    QVERIFY(display);
    auto *t = object<RecordingWidget>(display, "t");
    QVERIFY(t);
    // Makes t a valid target, so that only the missing display can be the reason why it is not
    // fed.
    t->setRequestType(ZAVCommonObject::IncrementalRequest);
    // The requester closes the display before the next reply arrives; it is not the parser's.
    delete display;
    // Taken after the deletion, so that windows counted later can only come from the second reply.
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    const int createdBefore = mCreator->created;
    // The rows share one log and one session ID, so only the increase per message can be compared.
    QList<int> loggedBefore;
    for (const QString &line : logged)
        loggedBefore << mLog->count("PARSER", line);

    if (dynamic)
        mParser->setState(ObjectParser::Dynamic);
    mParser->setRootObject(nullptr);
    QVERIFY(parse(*mParser, second));
    mParser->removeState(ObjectParser::Dynamic);
    QObject *root = mParser->getRootObject();
    mOwned << root;

    // Handled as a reply for a display nobody knows: nothing of the old one is looked at, nothing
    // new is left without an owner.
    for (int i = 0; i < logged.size(); ++i)
        QCOMPARE(mLog->count("PARSER", logged.at(i)) - loggedBefore.at(i), 1);
    QCOMPARE(mCreator->created - createdBefore, created);
    QCOMPARE(root != nullptr, created > 0);
    // The reply's own root is exempt, since mOwned takes care of it; any other new window without
    // a parent would be a leak.
    QCOMPARE(strayWindows(before, root), QList<QWidget *>());
    // The settings either forgot the deleted display or name the new root; the old address must
    // not remain.
    QVERIFY(!mSettings->getRootObject() || mSettings->getRootObject() == root);
}

void TestObjectParser::dynamicReplyCreatesNoOrphans_data()
{
    QTest::addColumn<QString>("first"); // the document parsed in the default way before
    QTest::addColumn<QString>("second"); // the dynamic reply
    QTest::addColumn<QStringList>("logged");

    QTest::newRow("a second tree container, dynamic") << "<TreeContainer cols=\"1\"/>"
                                                      << "<TreeContainer cols=\"1\"/>"
                                                      << QStringList{"Dynamic object without a parent not "
                                                                     "created: TreeContainer"};
    // The Field inside p gets no message of its own, because it is skipped together with the
    // panel.
    QTest::newRow("no display at all")
        << "" << "<SubDisplay Name=\"root\"><Panel Name=\"p\"><Field Name=\"f\"/></Panel></SubDisplay>"
        << QStringList{"Dynamic update for an unknown display: root",
                       "Dynamic object without a parent not created: Panel"};
    // The display is known here, but the reply does not name it. With no enclosing element there
    // is no parent for the panel, and it is not put on the display by guesswork.
    QTest::newRow("an element outside the known display")
        << "<SubDisplay Name=\"root\"><Panel Name=\"p\"/></SubDisplay>"
        << "<Panel Name=\"n\"><Field Name=\"f\"/></Panel>"
        << QStringList{"Dynamic object without a parent not created: Panel"};
}

// A dynamic reply may create an object only below a parent. The rows give it none, so no object,
// no window and no root may come out of it.
void TestObjectParser::dynamicReplyCreatesNoOrphans()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, logged);

    // Stays null in the row without a first document, and the checks on the old display are then
    // left out.
    QPointer<QObject> display;
    if (!first.isEmpty()) {
        display = buildDisplay(first);
        QVERIFY(display);
    }
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    const int createdBefore = mCreator->created;
    // The objects themselves are remembered and not just their number, so a replaced or moved
    // child would show up in the comparison at the end.
    const QList<QObject *> displayObjects = display ? display->findChildren<QObject *>() : QList<QObject *>();
    QList<int> loggedBefore;
    for (const QString &line : logged)
        loggedBefore << mLog->count("PARSER", line);

    mParser->setState(ObjectParser::Dynamic);
    mParser->setRootObject(nullptr);
    QVERIFY(parse(*mParser, second));
    mParser->removeState(ObjectParser::Dynamic);
    mOwned << mParser->getRootObject();

    QCOMPARE(mCreator->created, createdBefore);
    QCOMPARE(strayWindows(before, nullptr), QList<QWidget *>());
    QVERIFY(!mParser->getRootObject());
    for (int i = 0; i < logged.size(); ++i)
        QCOMPARE(mLog->count("PARSER", logged.at(i)) - loggedBefore.at(i), 1);
    // The display from before is untouched.
    if (display)
        QCOMPARE(display->findChildren<QObject *>(), displayObjects);
}

QT_WARNING_POP

QTEST_MAIN(TestObjectParser)
#include "tst_objectparser.moc"
