// Check boxes from screen XML: host values and states, the attribute count with tristate boxes,
// read only, auto-send, return data, the find protocol, and the test recorder's comment and menu.

#include "widgettestsupport.h"

#include "recordingtestmanager.h"
#include "zavcheckbox.h"

#include <QAction>
#include <QDomDocument>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace WidgetTest;

namespace {

// The box is asked directly, not through its screen, so the string holds what this one widget
// writes.
QString returnData(ZAVCommonObject *object, bool transmit = true)
{
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    object->appendObjectData(node, transmit, errors, nullptr, QString(), nullptr);
    return doc.toString(-1);
}

} // namespace

// The tests build a box from XML and check three things that must agree: the Qt check state, the
// host value from getCheckValue() and the returned XML. Return data depend on the box being
// modified, by the MDT attribute or by a click; a test manager changes what an unmodified box
// writes.
class TestZAVCheckBox : public QObject
{
    Q_OBJECT

private slots:
    void attributes_data();
    void attributes();
    void clickMarksModified_data();
    void clickMarksModified();
    void findText();
    void recorderCommentAndMenu();
};

void TestZAVCheckBox::attributes_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("returned");

    QTest::newRow("defaults: unchecked, returns nothing") << "" << int(Qt::Unchecked) << true << "0" << "<DataIn/>";
    // Without cD the value for checked is 1, so D="1" checks the box. D alone does not mark it
    // modified, hence the empty return data.
    QTest::newRow("D 1 checks") << R"(D="1")" << int(Qt::Checked) << true << "1" << "<DataIn/>";
    // cD and uD replace 1 and 0 as the host's values for checked and unchecked, and D is compared
    // with them. MDT marks the box modified, so its value is returned although nobody clicked.
    QTest::newRow("host values") << R"(cD="Y" uD="N" D="Y" MDT="1")" << int(Qt::Checked) << true << "Y"
                                 << "<DataIn><REC><F>Y</F></REC></DataIn>";
    // y does not equal the checked value Y, so the box stays unchecked. uD is absent, so the value
    // falls back to 0 even though cD was given.
    QTest::newRow("case-sensitive value") << R"(cD="Y" D="y" MDT="1")" << int(Qt::Unchecked) << true << "0"
                                          << "<DataIn><REC><F>0</F></REC></DataIn>";
    // This row and the next both lack D and differ in cD alone, yet that moves the state from
    // unchecked to partial. The value is empty because no tD names one for the partial state.
    // Another attribute in the common tag of attributes() could change either result.
    QTest::newRow("tristate without D is partial when an uncounted attribute follows")
        << R"(tri="1" cD="1")" << int(Qt::PartiallyChecked) << true << "" << "<DataIn/>";
    QTest::newRow("tristate with everything counted stays unchecked")
        << R"(tri="1")" << int(Qt::Unchecked) << true << "0" << "<DataIn/>";
    // tD is the value of the partial state and D matches it. MDT is accepted as true here and as 1
    // above.
    QTest::newRow("partial value") << R"(tri="1" tD="P" D="P" MDT="true")" << int(Qt::PartiallyChecked) << true
                                   << "P" << "<DataIn><REC><F>P</F></REC></DataIn>";
    QTest::newRow("ro 0 leaves it enabled") << R"(ro="0" D="1")" << int(Qt::Checked) << true << "1" << "<DataIn/>";
    // A disabled box keeps its state and value; ro changes nothing but whether it can be used.
    QTest::newRow("ro 1 disables") << R"(ro="1" D="1")" << int(Qt::Checked) << false << "1" << "<DataIn/>";
    // The upper-case word counts as false, so the checked box is not marked modified and returns
    // nothing.
    QTest::newRow("TRUE is no boolean") << R"(MDT="TRUE" D="1")" << int(Qt::Checked) << true << "1" << "<DataIn/>";
}

void TestZAVCheckBox::attributes()
{
    QFETCH(QString, attrs);
    QFETCH(int, state);
    QFETCH(bool, enabled);
    QFETCH(QString, value);
    QFETCH(QString, returned);

    Screen screen;
    QVERIFY(screen.parse(
        QStringLiteral(R"(<SubDisplay><CheckBox Name="C" fld="F" fmt="REC" %1/></SubDisplay>)").arg(attrs)));
    auto *box = screen.find<ZAVCheckBox>(QStringLiteral("C"));
    QVERIFY(box);
    QCOMPARE(int(box->checkState()), state);
    QCOMPARE(box->isEnabled(), enabled);
    QCOMPARE(box->getCheckValue(), value);
    QCOMPARE(returnData(box), returned);
}

void TestZAVCheckBox::clickMarksModified_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("requests");

    QTest::newRow("plain") << "" << 0;
    QTest::newRow("auto") << R"(auto="1")" << 1;
}

void TestZAVCheckBox::clickMarksModified()
{
    QFETCH(QString, attrs);
    QFETCH(int, requests);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><CheckBox Name="C" fld="F" fmt="REC" T="Done" D="1" %1/>)"
                                        R"(</SubDisplay>)")
                             .arg(attrs)));
    auto *box = screen.find<ZAVCheckBox>(QStringLiteral("C"));
    QVERIFY(box);
    QVERIFY(!box->isModified());
    QSignalSpy spy(box, qOverload<ZAVCommonObject::RequestType>(&ZAVCheckBox::triggerDisplayRequest));
    // D="1" starts the box checked, so this click unchecks it and the value returned below is 0,
    // the default for unchecked.
    box->click();
    QVERIFY(box->isModified());
    QCOMPARE(spy.count(), requests);
    QCOMPARE(returnData(box), QStringLiteral("<DataIn><REC><F>0</F></REC></DataIn>"));
    // Even a modified box writes nothing when transmit is false.
    QCOMPARE(returnData(box, false), QStringLiteral("<DataIn/>"));
}

void TestZAVCheckBox::findText()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><CheckBox Name="C" T="Aa"/></SubDisplay>)")));
    auto *box = screen.find<ZAVCheckBox>(QStringLiteral("C"));
    QVERIFY(box);
    QVERIFY(box->property("searchAllowed").toBool());
    // The same search runs twice and must hit both times: the box keeps no position from the first
    // hit that would make the second fail.
    for (int round = 0; round < 2; ++round) {
        bool found = false;
        bool effect = false;
        // invokeMethod returns false when the argument types do not fit the declared signature,
        // the reference included, so this checks the signature as well as the result. A return
        // value needs the direct connection.
        QVERIFY(QMetaObject::invokeMethod(box, "findText", Qt::DirectConnection, Q_RETURN_ARG(bool, found),
                                          Q_ARG(QString, QStringLiteral("a")), Q_ARG(bool, true),
                                          Q_ARG(bool &, effect)));
        QVERIFY(found);
        QVERIFY(!effect);
    }
    bool effect = false;
    // The caption Aa holds no x. It holds both a and A, so the hits in this test do not depend on
    // the second argument.
    QVERIFY(!box->findText(QStringLiteral("x"), true, effect));
    QVERIFY(box->findText(QStringLiteral("A"), false, effect));
}

void TestZAVCheckBox::recorderCommentAndMenu()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><CheckBox Name="C" fld="F" fmt="REC" D="1"/></SubDisplay>)")));
    auto *box = screen.find<ZAVCheckBox>(QStringLiteral("C"));
    QVERIFY(box);
    // With no test manager set, the call must leave testMenu() null; the same call after
    // setTestManager() builds the menu.
    box->createContextMenu(QPoint(1, 1));
    QVERIFY(!box->testMenu());

    RecordingTestManager recorder;
    box->setTestManager(&recorder);
    // The unmodified box still writes no F element, but the recorder gets its value 1 as an XML
    // comment. The line break comes from QDom, which ends a comment node with one even at an
    // indent of -1.
    QCOMPARE(returnData(box), QStringLiteral("<DataIn><REC><!-- <F T=\"1\"/> -->\n</REC></DataIn>"));

    box->createContextMenu(QPoint(1, 1));
    QMenu *menu = box->testMenu();
    QVERIFY(menu);
    menu->hide();
    // The two recorder actions sit in the submenu of the menu's first entry.
    const QList<QAction *> actions = menu->actions().first()->menu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->objectName(), QStringLiteral("TestValueNotRequired"));
    QVERIFY(actions.at(0)->isChecked());
    QCOMPARE(actions.at(0)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+N")));
    QCOMPARE(actions.at(1)->objectName(), QStringLiteral("TestValueTheSame"));
    QCOMPARE(actions.at(1)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+I")));
    actions.at(1)->trigger();
    // The two actions exclude each other: choosing the second takes the check mark from the first.
    QVERIFY(actions.at(1)->isChecked() && !actions.at(0)->isChecked());
    QString value;
    int check = -1;
    int wait = -1;
    // The qualified name calls the base class's function directly, so the value is read from what
    // TestManager itself stored. The -1 set before shows that check was really filled in.
    QVERIFY(recorder.TestManager::getTestValue(QStringLiteral("C"), value, check, wait));
    QCOMPARE(value, QStringLiteral("1"));
    QCOMPARE(check, 2);
    box->testManagerMenuAction(QStringLiteral("TestValueNotRequired"));
    box->testManagerMenuAction(QStringLiteral("Other"));
    // After the value 1 comes the check mode, 2 for the same value and 0 for not required. Two
    // entries for three choices show that the unknown name Other reached no setTestValue call.
    QCOMPARE(recorder.calls, (QStringList{QStringLiteral("setTestValue|C|1|2|0|"),
                                          QStringLiteral("setTestValue|C|1|0|0|")}));
    // Not required: the expected value is gone from the step.
    QVERIFY(!recorder.TestManager::getTestValue(QStringLiteral("C"), value, check, wait));
}

QTEST_MAIN(TestZAVCheckBox)
#include "tst_zavcheckbox.moc"
