// Context menus from screen XML: the order of their items, secret items, texts cut at the
// separator, the entries' actions, and menus filled with a button area's actions whose
// connections disconnectSlots removes.

#include "widgettestsupport.h"

#include "zavaction.h"
#include "zavbuttonarea.h"
#include "zavcontextmenu.h"

#include <QSignalSpy>
#include <QTest>

using namespace WidgetTest;

namespace {

// Searches the whole tree below the root and returns the first menu found. The result is null
// without a root or a menu, so callers check the pointer before using it.
ZAVContextMenu *menuOf(const Screen &screen)
{
    return screen.root ? screen.root->findChild<ZAVContextMenu *>() : nullptr;
}

// Wraps item markup in one ContextMenu element. Its Name and x are there to be ignored, which
// creatorAndEntries checks through the empty object name. An empty string gives a menu without
// items.
QString menuScreen(const QString &items)
{
    return QStringLiteral(R"(<SubDisplay><ContextMenu Name="ignored" x="3">%1</ContextMenu></SubDisplay>)").arg(items);
}

} // namespace

class TestZAVContextMenu : public QObject
{
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void creatorAndEntries();
    void emptyMenu();
    void disconnectSlotsOfAreaActions();
};

// The three lists run in parallel: position i of texts, names and visible describes entry i in the
// expected menu order, not in the order of the markup.
void TestZAVContextMenu::order_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<bool>>("visible");

    QTest::newRow("by text, whatever the order in the screen")
        << R"(<Item Name="Z" Text="Zeta"/><Item Name="A" Text="Alpha"/>)" << QStringList{"Alpha", "Zeta"}
        << QStringList{"A", "Z"} << QList<bool>{true, true};
    QTest::newRow("equal texts by name") << R"(<Item Name="N2" Text="Same"/><Item Name="N1" Text="Same"/>)"
                                         << QStringList{"Same", "Same"} << QStringList{"N1", "N2"}
                                         << QList<bool>{true, true};
    // Sorting works on the joined text and name, as getItemEntries returns them. "Ab c#SEP#2"
    // comes before "Ab#SEP#1" because a blank (0x20) is lower than '#' (0x23).
    QTest::newRow("a blank sorts before the separator: Ab c before Ab")
        << R"(<Item Name="1" Text="Ab"/><Item Name="2" Text="Ab c"/>)" << QStringList{"Ab c", "Ab"}
        << QStringList{"2", "1"} << QList<bool>{true, true};
    // Here the third character decides the other way round: '#' (0x23) is lower than 'c' (0x63),
    // so "Ab#SEP#2" precedes "Abc#SEP#1".
    QTest::newRow("a letter sorts after the separator: Ab before Abc")
        << R"(<Item Name="1" Text="Abc"/><Item Name="2" Text="Ab"/>)" << QStringList{"Ab", "Abc"}
        << QStringList{"2", "1"} << QList<bool>{true, true};
    // Secret="1" hides the entry while Secret="yes" leaves it visible, so not just any non-empty
    // value counts as set.
    QTest::newRow("a secret item exists hidden")
        << R"(<Item Name="S" Text="Hidden" Secret="1"/><Item Name="V" Text="Shown" Secret="yes"/>)"
        << QStringList{"Hidden", "Shown"} << QStringList{"S", "V"} << QList<bool>{false, true};
    // Text and name are joined to "Front#SEP#Back#SEP#n" and split again: the first field becomes
    // the text, the second the name, and the real name "n" is no longer reached.
    QTest::newRow("a text with the separator is cut there")
        << R"(<Item Name="n" Text="Front#SEP#Back"/>)" << QStringList{"Front"} << QStringList{"Back"}
        << QList<bool>{true};
}

void TestZAVContextMenu::order()
{
    QFETCH(QString, items);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, names);
    QFETCH(QList<bool>, visible);

    Screen screen;
    QVERIFY(screen.parse(menuScreen(items)));
    ZAVContextMenu *menu = menuOf(screen);
    QVERIFY(menu);
    QStringList shownTexts;
    QStringList shownNames;
    QList<bool> shown;
    // Hidden actions are part of this list too, so a secret item is compared like the others. The
    // const copy keeps the range loop from detaching the list.
    const QList<QAction *> entries = menu->actions();
    for (QAction *entry : entries) {
        auto *action = qobject_cast<ZAVAction *>(entry);
        QVERIFY(action);
        shownTexts << action->text();
        // The name travels in the dynamic property buttonName, so that is what has to be read
        // here.
        shownNames << action->property("buttonName").toString();
        shown << action->isVisible();
    }
    QCOMPARE(shownTexts, texts);
    QCOMPARE(shownNames, names);
    QCOMPARE(shown, visible);
}

void TestZAVContextMenu::creatorAndEntries()
{
    // The font goes into the settings before parse(), because the menu takes its font while the
    // screen is built.
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPointSize(15);
    Screen screen;
    screen.settings.setBaseFont(base);
    QVERIFY(screen.parse(menuScreen(R"(<Item Name="DEL" Text="Delete" Secret="true"/><Item Name="OB2" Text="Edit"/>)")));
    ZAVContextMenu *menu = menuOf(screen);
    QVERIFY(menu);
    // The element's own attributes are not applied.
    QVERIFY(menu->objectName().isEmpty());
    QCOMPARE(menu->getSessionID(), QStringLiteral("TESTSESSION"));
    QCOMPARE(menu->font().pointSize(), 15);
    QCOMPARE(menu->getObjectNodeNames(), QSet<QString>{QStringLiteral("Item")});
    // A secret entry carries a third field, SECRET, and a plain one stops after its name.
    QCOMPARE(menu->getItemEntries(), (QStringList{"Delete#SEP#DEL#SEP#SECRET", "Edit#SEP#OB2"}));

    // Index 1 relies on the sorting: "Delete" is entry 0 although it is hidden, and "Edit" is
    // entry 1.
    auto *edit = qobject_cast<ZAVAction *>(menu->actions().at(1));
    QCOMPARE(edit->parent(), menu);
    QCOMPARE(edit->getButtonType(), int(ZAVPushButtonHelp::OB));
    QSignalSpy requests(edit, qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest));
    edit->trigger();
    QCOMPARE(requests.count(), 1);
    QVERIFY(edit->isClicked());

    // Neither the menu nor its chosen option-button entry writes return data.
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    QVERIFY(menu->appendObjectData(node, true, errors, nullptr, QString(), edit));
    QVERIFY(edit->appendObjectData(node, true, errors, nullptr, QString(), edit));
    // An indent of -1 writes the document without any white space, so a single added attribute or
    // child would break the comparison.
    QCOMPARE(doc.toString(-1), QStringLiteral("<DataIn/>"));
}

// A ContextMenu element without items still creates a menu. Writing its data must succeed with no
// clicked object (null) and leave the node empty.
void TestZAVContextMenu::emptyMenu()
{
    Screen screen;
    QVERIFY(screen.parse(menuScreen(QString())));
    ZAVContextMenu *menu = menuOf(screen);
    QVERIFY(menu);
    QVERIFY(menu->actions().isEmpty());
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    QVERIFY(menu->appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QCOMPARE(doc.toString(-1), QStringLiteral("<DataIn/>"));
}

void TestZAVContextMenu::disconnectSlotsOfAreaActions()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><ButtonArea Name="AREA"><Button Name="A" T="One"/>)"
                                        R"(<Button Name="B" T="Two"/></ButtonArea></SubDisplay>)")));
    auto *area = screen.find<ZAVButtonArea>(QStringLiteral("AREA"));
    // As the session does for a table: a menu in code, filled with the area's actions.
    ZAVContextMenu menu(screen.rootWidget());
    // addActions() does not take ownership. The actions still belong to the area, and the menu
    // merely lists them.
    menu.addActions(area->actions());
    auto *a = screen.find<ZAVAction>(QStringLiteral("A"));
    // This first count shows that the request is sent while the connections exist. Without it, the
    // zero after disconnectSlots() would prove nothing.
    QSignalSpy requests(a, qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest));
    a->trigger();
    QCOMPARE(requests.count(), 1);

    menu.disconnectSlots();
    // Both spies are created after the disconnect, so a zero cannot come from a spy whose own
    // connection was cut along with the others.
    QSignalSpy requestsAfter(a, qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest));
    QSignalSpy triggered(a, &QAction::triggered);
    a->trigger();
    // The action itself still fires. What is gone is the step from triggered to the display
    // request.
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(requestsAfter.count(), 0);
    // B was not triggered before, which shows that the disconnect covers the menu's other action
    // as well.
    auto *b = screen.find<ZAVAction>(QStringLiteral("B"));
    QSignalSpy requestsOfB(b, qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest));
    b->trigger();
    QCOMPARE(requestsOfB.count(), 0);
}

QTEST_MAIN(TestZAVContextMenu)
#include "tst_zavcontextmenu.moc"
