// The built-in creator: the object it makes for each of its names, and its place behind the
// session's default creator in every object parser.

#include "commonobjectcreator.h"
#include "screentestsupport.h"
#include "zavcombreakmessage.h"
#include "zavcomcontrol.h"
#include "zavdatacontainer.h"
#include "zavparameter.h"
#include "zavsubservice.h"
#include "zavtreecontainer.h"

#include <QDomDocument>
#include <QtTest>

#include <functional>
#include <memory>

// QXmlAttributes belongs to Qt's deprecated SAX classes, and the tests have to build it for the
// creator's signatures. The region reaches past the moc include, so the generated code is covered
// too.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using ObjectCheck = std::function<bool(ZAVCommonObject *)>;
// Test data columns are kept as QVariant, so the check type must be known to the metatype system
// before addColumn and QFETCH use it. The macro has to stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(ObjectCheck)

namespace {

// Builds the check of one data row. It uses dynamic_cast because the creator returns a
// ZAVCommonObject, from which qobject_cast cannot start. A class derived from T passes as well.
template<typename T>
ObjectCheck is()
{
    return [](ZAVCommonObject *object) { return dynamic_cast<T *>(object) != nullptr; };
}

} // namespace

class TestCommonObjectCreator : public QObject
{
    Q_OBJECT

private slots:
    void createsEveryNamedObject_data();
    void createsEveryNamedObject();
    void othersAreNotItsBusiness_data();
    void othersAreNotItsBusiness();
    void everyParserOwnsOne();
    void subDisplayCollectsItsChildrensData();

private:
    // Handed out by address to creators and parsers. As a member it outlives the local ones in the
    // test functions.
    ObjectSettings mSettings;
};

void TestCommonObjectCreator::createsEveryNamedObject_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ObjectCheck>("check");
    QTest::newRow("BreakMessage makes a break message") << "BreakMessage" << is<ZAVCOMBreakMessage>();
    QTest::newRow("Control makes a control object") << "Control" << is<ZAVCOMControl>();
    QTest::newRow("SubService makes a sub-service") << "SubService" << is<ZAVSubService>();
    // Two names share one class here, so the class of an object does not tell which element made
    // it.
    QTest::newRow("SubDisplay makes a sub-service too") << "SubDisplay" << is<ZAVSubService>();
    QTest::newRow("DataContainer makes a data container") << "DataContainer" << is<ZAVDataContainer>();
    QTest::newRow("TreeContainer makes a tree container") << "TreeContainer" << is<ZAVTreeContainer>();
    QTest::newRow("Param makes a parameter object") << "Param" << is<ZAVParameter>();
}

void TestCommonObjectCreator::createsEveryNamedObject()
{
    QFETCH(QString, name);
    QFETCH(ObjectCheck, check);
    CommonObjectCreator creator;
    // Declared after the creator and therefore destroyed before it. The created object is its
    // child and goes with it, so the test needs no delete.
    QObject parent;
    QVERIFY(creator.checkObjectCreation(name));
    ZAVCommonObject *object = creator.createObject(name, QXmlAttributes(), &mSettings, QStringLiteral("S7"), &parent);
    QVERIFY(object);
    QVERIFY(check(object));
    QCOMPARE(object->getSessionID(), QStringLiteral("S7"));
    auto *asObject = dynamic_cast<QObject *>(object);
    QVERIFY(asObject);
    // The parent is compared on the QObject side of the object, reached by a cross cast, since
    // ZAVCommonObject is the type the creator returns.
    QCOMPARE(asObject->parent(), &parent);
    // The creator makes single objects only: for the same names the structure call answers with an
    // empty list.
    QVERIFY(creator.createStructureObject(name, QXmlAttributes(), &mSettings, QString(), asObject).isEmpty());
}

void TestCommonObjectCreator::othersAreNotItsBusiness_data()
{
    QTest::addColumn<QString>("name");
    // Differs from the known name "Control" in its first letter only.
    QTest::newRow("names are case-sensitive") << "control";
    QTest::newRow("a widget name") << "Label";
    QTest::newRow("an empty name") << "";
}

void TestCommonObjectCreator::othersAreNotItsBusiness()
{
    QFETCH(QString, name);
    CommonObjectCreator creator;
    QObject parent;
    QVERIFY(!creator.checkObjectCreation(name));
    QVERIFY(!creator.createObject(name, QXmlAttributes(), &mSettings, QString(), &parent));
    // A refusal must leave nothing behind, not even a half-made child of the given parent.
    QVERIFY(parent.children().isEmpty());
}

void TestCommonObjectCreator::everyParserOwnsOne()
{
    // No default creator: the parser's own one serves the library's names.
    ObjectParser parser(&mSettings);
    QVERIFY(parser.getObjectCreateInterface(QString(), QStringLiteral("Control"), QStringLiteral("Control")));
    // The built-in creator does not know "Label", and without a default creator nobody else is
    // asked, so the result is null.
    QVERIFY(!parser.getObjectCreateInterface(QString(), QStringLiteral("Label"), QStringLiteral("Label")));
    // A default creator that knows the name comes first.
    ScreenTest::TestCreator session({"Control"});
    // The registration is static, not part of the parser: a parser that already exists sees the
    // new creator at its next look-up.
    ObjectParser::addObjectCreateInterface(&session, QString());
    QCOMPARE(parser.getObjectCreateInterface(QString(), QStringLiteral("Control"), QStringLiteral("Control")),
             &session);
    // The session's creator knows "Control" alone, so "Param" falls through to the parser's own
    // creator. A default creator goes in front of the built-in one without hiding it.
    QVERIFY(parser.getObjectCreateInterface(QString(), QStringLiteral("Param"), QStringLiteral("Param")) != &session);
    // Takes the pointer out again before the local creator dies, as the static registration would
    // otherwise keep it for later tests.
    ObjectParser::addObjectCreateInterface(nullptr, QString());
}

void TestCommonObjectCreator::subDisplayCollectsItsChildrensData()
{
    ObjectParser parser(&mSettings);
    QVERIFY(ScreenTest::parse(parser, QStringLiteral(
        "<SubDisplay Name=\"D1\"><DataContainer Name=\"DC\" fmt=\"PRT01\" rows=\"1\" cols=\"1\">"
        "<I R=\"1\" C=\"1\" fld=\"ART\" T=\"4711\" sz=\"10\" MDT=\"1\"/></DataContainer>"
        "<TreeContainer Name=\"TC\" cols=\"1\"/><Control type=\"Info\" message=\"m\"/></SubDisplay>")));
    // The test takes over the root object; deleting it deletes the child objects found below.
    std::unique_ptr<QObject> root(parser.getRootObject());
    auto *display = dynamic_cast<ZAVSubService *>(root.get());
    QVERIFY(display);
    QVERIFY(root->findChild<ZAVTreeContainer *>(QStringLiteral("TC")));
    QCOMPARE(root->findChild<ZAVCOMControl *>()->getType(), ZAVCOMControl::MessageInfo);

    QDomDocument doc;
    QDomElement top = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(top);
    QStringList errors;
    // The display has no data of its own here and passes the call on to its children. The
    // container's fmt "PRT01" becomes an element below DataIn, fld "ART" an element in that, and T
    // "4711" its text.
    QVERIFY(display->appendObjectData(top, false, errors, &mSettings, QString(), nullptr));
    QCOMPARE(top.firstChildElement(QStringLiteral("PRT01")).firstChildElement(QStringLiteral("ART")).text(),
             QStringLiteral("4711"));
}

QTEST_MAIN(TestCommonObjectCreator)
#include "tst_commonobjectcreator.moc"

QT_WARNING_POP
