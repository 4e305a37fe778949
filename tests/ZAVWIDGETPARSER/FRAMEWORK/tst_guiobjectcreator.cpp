// The GUI session's object creator: its name set, what each element becomes with session id and
// font, elements whose class this build does not have, layout attributes and odd parents.

#include "widgettestsupport.h"

#include "tabledraghandler.h"
#include "tabledrophandler.h"
#include "zavsubdisplay.h"

#include <QTest>

using namespace WidgetTest;
using ScreenTest::attributes;

// The tests pass QXmlAttributes, a class Qt has deprecated, so that warning stays off from here to
// the matching pop at the end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class TestGuiObjectCreator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void nameSet();
    void createdClasses_data();
    void createdClasses();
    void sessionIdAndBaseFont();
    void withoutSettings();
    void handlersOutsideATableStayUnbound();
    void layoutAttribute_data();
    void layoutAttribute();
    void widgetUnderNonWidgetParent();
    void withoutRegistrationTheBuiltInCreatorServes();

private:
    // One reader lives from initTestCase to cleanupTestCase, so it is in place before a test
    // parses its first screen; handlersOutsideATableStayUnbound asks it for a message count.
    std::unique_ptr<ScreenTest::LogReader> mLog;
};

void TestGuiObjectCreator::initTestCase()
{
    mLog.reset(new ScreenTest::LogReader);
}

void TestGuiObjectCreator::cleanupTestCase()
{
    mLog.reset();
}

void TestGuiObjectCreator::nameSet()
{
    GuiObjectCreator c;
    // The count is exact, so adding or removing an element name in the creator means changing this
    // number too.
    QCOMPARE(c.getObjectNames().size(), 51);
    QVERIFY(c.checkObjectCreation(QStringLiteral("CheckBox")));
    QVERIFY(c.checkObjectCreation(QStringLiteral("TableDropHandler")));
    // Names are matched case-sensitively: "CheckBox" is known, "checkbox" is not. For an unknown
    // name createObject returns null instead of a substitute object.
    QVERIFY(!c.checkObjectCreation(QStringLiteral("checkbox")));
    QVERIFY(!c.checkObjectCreation(QStringLiteral("Control")));
    QCOMPARE(c.createObject(QStringLiteral("checkbox"), QXmlAttributes(), nullptr, QString(), nullptr), nullptr);
    QCOMPARE(c.createObject(QStringLiteral("Unknown"), QXmlAttributes(), nullptr, QString(), nullptr), nullptr);
}

// Each row pairs an XML element name with the class name the meta object must report. One cannot
// be derived from the other by a fixed prefix: "Gauge" becomes ZAVSvgDialGauge.
void TestGuiObjectCreator::createdClasses_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("className");

    QTest::newRow("SubDisplay") << "SubDisplay" << "ZAVSubDisplay";
    QTest::newRow("Label") << "Label" << "ZAVLabel";
    QTest::newRow("Line") << "Line" << "ZAVLine";
    QTest::newRow("ComboBox") << "ComboBox" << "ZAVComboBox";
    QTest::newRow("ColorComboBox") << "ColorComboBox" << "ZAVColorComboBox";
    QTest::newRow("GroupBox") << "GroupBox" << "ZAVGroupBox";
    QTest::newRow("Speedometer") << "Speedometer" << "ZAVSpeedometer";
    QTest::newRow("Gauge") << "Gauge" << "ZAVSvgDialGauge";
    QTest::newRow("SvgWidget") << "SvgWidget" << "ZAVSvgWidget";
}

void TestGuiObjectCreator::createdClasses()
{
    QFETCH(QString, element);
    QFETCH(QString, className);

    Screen screen;
    // The row's element is placed under a SubDisplay and named E, so one lookup serves all rows;
    // "Line" gives <SubDisplay><Line Name="E"/></SubDisplay>.
    QVERIFY(screen.parse(QStringLiteral("<SubDisplay><%1 Name=\"E\"/></SubDisplay>").arg(element)));
    auto *created = screen.find<QObject>(QStringLiteral("E"));
    QVERIFY2(created, qPrintable(element));
    // className() names the most derived class that carries Q_OBJECT. Comparing the text spares
    // this test the header of each widget class.
    QCOMPARE(QString::fromLatin1(created->metaObject()->className()), className);
    QCOMPARE(created->parent(), screen.root.data());
    auto *object = dynamic_cast<ZAVCommonObject *>(created);
    QVERIFY(object);
    QCOMPARE(object->getNodeName(), element);
    QCOMPARE(object->getSessionID(), QStringLiteral("TESTSESSION"));
    // The rows hold widget classes only, because the font is read through a QWidget cast.
    QCOMPARE(qobject_cast<QWidget *>(created)->font(), screen.settings.getBaseFont());
}

void TestGuiObjectCreator::sessionIdAndBaseFont()
{
    ObjectSettings settings;
    QFont base(QStringLiteral("DejaVu Sans Mono"), 13);
    settings.setBaseFont(base);
    GuiObjectCreator c;
    QWidget parent;
    // The parent gets another family and size than the base font, so a display that merely
    // inherited its font would report 7 points instead of 13 and fail below.
    parent.setFont(QFont(QStringLiteral("DejaVu Serif"), 7));
    ZAVCommonObject *object =
        c.createObject(QStringLiteral("SubDisplay"), QXmlAttributes(), &settings, QStringLiteral("S1"), &parent);
    auto *display = dynamic_cast<ZAVSubDisplay *>(object);
    QVERIFY(display);
    // The parent on the stack owns the display and deletes it at the end of the function, so the
    // test must not delete it itself.
    QCOMPARE(display->parentWidget(), &parent);
    QCOMPARE(display->getSessionID(), QStringLiteral("S1"));
    QCOMPARE(display->font().family(), base.family());
    QCOMPARE(display->font().pointSize(), 13);
}

void TestGuiObjectCreator::withoutSettings()
{
    GuiObjectCreator c;
    // Without a parent nobody else deletes the object, so the unique_ptr owns it.
    std::unique_ptr<ZAVCommonObject> object(
        c.createObject(QStringLiteral("SubDisplay"), QXmlAttributes(), nullptr, QStringLiteral("S2"), nullptr));
    auto *display = dynamic_cast<ZAVSubDisplay *>(object.get());
    QVERIFY(display);
    // Null settings offer no base font; the display then keeps the application's default, which is
    // what QFont() compares as.
    QCOMPARE(display->font(), QFont());
    QCOMPARE(display->getSessionID(), QStringLiteral("S2"));
}

void TestGuiObjectCreator::handlersOutsideATableStayUnbound()
{
    // The drag and drop handlers belong into a table; elsewhere they are made but bind nothing.
    Screen screen;
    // The handlers' parent here is a SubDisplay, not a table. The element After follows them, so
    // finding it proves that the parse went on past both.
    QVERIFY(screen.parse(R"(<SubDisplay><TableDropHandler Name="T1"/><TableDragHandler Name="T2"/>)"
                         R"(<SubDisplay Name="After"/></SubDisplay>)"));
    QVERIFY(screen.find<QObject>(QStringLiteral("After")));
    auto *drop = screen.root->findChild<TableDropHandler *>();
    auto *drag = screen.root->findChild<TableDragHandler *>();
    QVERIFY(drop && drag);
    QVERIFY(!drop->getTableView() && !drag->getTableView());
    QCOMPARE(drop->getHandlerSessionId(), QStringLiteral("TESTSESSION"));
    // An unbound handler is not an unavailable class, so no such message may be logged.
    QCOMPARE(mLog->count(QStringLiteral("ZAVWIDGETPARSER"), QStringLiteral("not available")), 0);
}

void TestGuiObjectCreator::layoutAttribute_data()
{
    QTest::addColumn<QString>("attrs");
    // The column is a QVariant so that a row can also expect "not set": property() returns an
    // invalid QVariant for a dynamic property that was never given a value.
    QTest::addColumn<QVariant>("gridTypes");

    QTest::newRow("layout v marks a layout container") << R"(layout="v")" << QVariant(2);
    QTest::newRow("an unknown layout value still marks it") << R"(layout="diagonal")" << QVariant(2);
    QTest::newRow("layout wins over rows and col") << R"(layout="V" rows="2" col="3")" << QVariant(2);
    QTest::newRow("rows alone: nothing") << R"(rows="2")" << QVariant();
    QTest::newRow("no attributes: nothing") << "" << QVariant();
}

void TestGuiObjectCreator::layoutAttribute()
{
    QFETCH(QString, attrs);
    QFETCH(QVariant, gridTypes);

    Screen screen;
    // The row's attributes go into the tag as they are, so a row may hold several or none.
    QVERIFY(screen.parse(QStringLiteral("<SubDisplay><SubDisplay Name=\"C\" %1/></SubDisplay>").arg(attrs)));
    QWidget *container = screen.find<QWidget>(QStringLiteral("C"));
    QVERIFY(container);
    QCOMPARE(container->property("pGridTypes"), gridTypes);
}

void TestGuiObjectCreator::widgetUnderNonWidgetParent()
{
    GuiObjectCreator c;
    auto *owner = new QObject;
    ZAVCommonObject *object =
        c.createObject(QStringLiteral("SubDisplay"), QXmlAttributes(), nullptr, QString(), owner);
    // The QPointer turns null when the display is destroyed, which the last check uses to prove
    // that deleting the plain QObject owner takes the display along, although it is not its
    // parentWidget.
    QPointer<ZAVSubDisplay> display = dynamic_cast<ZAVSubDisplay *>(object);
    QVERIFY(display);
    QCOMPARE(display->parentWidget(), nullptr);
    // A layout on such an object's non-widget parent makes nothing.
    QVERIFY(c.createStructureObject(QStringLiteral("X"), attributes({{"layout", "v"}}), nullptr, QString(), owner)
                .isEmpty());
    // The owner must not get the layout mark either, unlike the containers in layoutAttribute.
    QVERIFY(!owner->property("pGridTypes").isValid());
    delete owner;
    QVERIFY(display.isNull());
}

void TestGuiObjectCreator::withoutRegistrationTheBuiltInCreatorServes()
{
    creator();
    ObjectParser::addObjectCreateInterface(nullptr, QString());
    {
        Screen screen;
        // Cleared once more after the Screen was built, so the parse runs without a registration
        // whatever the constructor did.
        ObjectParser::addObjectCreateInterface(nullptr, QString());
        QVERIFY(screen.parse(QStringLiteral("<SubDisplay/>")));
        QVERIFY(screen.root);
        // The built-in creator makes an object for the same element, but not a ZAVSubDisplay.
        QVERIFY(!qobject_cast<ZAVSubDisplay *>(screen.root.data()));
    }
    // The registration is static and outlives this function, so it is put back; the second Screen
    // proves that widgets are made again.
    ObjectParser::addObjectCreateInterface(creator(), QString());
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral("<SubDisplay/>")));
    QVERIFY(qobject_cast<ZAVSubDisplay *>(screen.root.data()));
}

QT_WARNING_POP

QTEST_MAIN(TestGuiObjectCreator)
#include "tst_guiobjectcreator.moc"
