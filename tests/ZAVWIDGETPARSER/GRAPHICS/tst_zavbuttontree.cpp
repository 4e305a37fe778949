// Button trees from screen XML: entries nested by level, the title as header, return data only
// for the tree's own request, and the hover behaviours of "expandTypes".

#include "widgettestsupport.h"

#include "zavbuttontree.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Generates screens with one button tree named BT and checks its shape, its hover behaviour and
// the data it returns. items() writes the entries and this function wraps them in a display whose
// format differs from the tree's; describe() and returnData() then turn the results into text that
// one comparison can check. A click on an entry or the header first stores a value and requests a
// display, and the value is returned only when the tree itself is passed as requester. The second
// label exists to play a foreign requester.
QString treeScreen(const QString &attributes, const QString &children)
{
    return QStringLiteral(R"(<SubDisplay fmt="CTL"><ButtonTree Name="BT" fmt="REC" %1>%2</ButtonTree>)"
                          R"(<Label Name="Other"/></SubDisplay>)")
        .arg(attributes, children);
}

// Numbers the entries from 1 in document order, whatever their level: items({0, 1}) gives E1 with
// V1 at level 0 and E2 with V2 at level 1. Tests can therefore tell from a returned value which
// entry was clicked.
QString items(const QList<int> &levels)
{
    QString xml;
    int n = 0;
    for (int level : levels) {
        ++n;
        xml += QStringLiteral(R"(<I level="%1" T="E%2" buttonValue="V%2"/>)").arg(level).arg(n);
    }
    return xml;
}

// Writes the text of column 0 and then, recursively, the children in parentheses: E1 with the
// children E2 and E3 becomes E1(E2,E3). An entry without children gets no parentheses.
QString describe(QTreeWidgetItem *item)
{
    QString text = item->text(0);
    if (item->childCount() > 0) {
        QStringList kids;
        for (int i = 0; i < item->childCount(); ++i)
            kids << describe(item->child(i));
        text += QLatin1Char('(') + kids.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return text;
}

// Separates the top-level entries by a blank, so siblings at the root look different from siblings
// below an entry.
QString describe(QTreeWidget *tree)
{
    QStringList tops;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tops << describe(tree->topLevelItem(i));
    return tops.join(QLatin1Char(' '));
}

// Returns the XML the tree writes for the given requester. A failed call gives "<refused>", so it
// cannot be mistaken for a successful call that wrote nothing, which gives "<DataIn/>".
QString returnData(ZAVButtonTree *tree, QObject *requester)
{
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    if (!tree->appendObjectData(node, true, errors, nullptr, QString(), requester))
        return QStringLiteral("<refused>");
    return doc.toString(-1);
}

} // namespace

class TestZAVButtonTree : public QObject
{
    Q_OBJECT

private slots:
    void levels_data();
    void levels();
    void entryAttributes();
    void itemClickReturnsValue();
    void headerClickReturnsHeaderValue();
    void withoutHeaderNoHeaderClick();
    void otherRequesterGetsNothing();
    void expandTypes_data();
    void expandTypes();
    void accordionHover();
    void openOnHover();
};

void TestZAVButtonTree::levels_data()
{
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<QString>("shape");
    // This row and the next expect the same shape from levels starting at 1 and at 0, so the
    // nesting depends on the levels relative to each other.
    QTest::newRow("1,2,2,1,2") << QList<int>{1, 2, 2, 1, 2} << "E1(E2,E3) E4(E5)";
    QTest::newRow("0,1,1,0,1") << QList<int>{0, 1, 1, 0, 1} << "E1(E2,E3) E4(E5)";
    // Level 1 after level 2 closes E3's branch, so E4 becomes a sibling of E2; level 0 then starts
    // a new root entry.
    QTest::newRow("three deep and back") << QList<int>{0, 1, 2, 1, 0} << "E1(E2(E3),E4) E5";
    // E2 jumps from level 0 to 2 and goes directly below E1, without an entry in between. E3 at
    // level 1 then becomes its sibling, not its parent.
    QTest::newRow("deeper jump hangs on the current entry") << QList<int>{0, 2, 1} << "E1(E2,E3)";
}

void TestZAVButtonTree::levels()
{
    QFETCH(QList<int>, levels);
    QFETCH(QString, shape);
    Screen screen;
    QVERIFY(screen.parse(treeScreen(QString(), items(levels))));
    auto *tree = screen.find<ZAVButtonTree>(QStringLiteral("BT"));
    QVERIFY(tree);
    QCOMPARE(describe(tree), shape);
    QVERIFY(tree->isHeaderHidden());
    // Column 1 holds the button value of each entry, which is data for the host and must not be
    // seen.
    QVERIFY(tree->header()->isSectionHidden(1));
    QVERIFY(!tree->getCurrentEntry());
}

void TestZAVButtonTree::entryAttributes()
{
    Screen screen;
    // A and B have no level and land at the top; C with level 1 goes below B. The short "c" and
    // the long "right" are both understood, and a missing al means left.
    QVERIFY(screen.parse(treeScreen(QStringLiteral(R"(RootDecorated="1")"),
                                    QStringLiteral(R"(<I T="A" buttonValue="1" toolTip="tip" al="c"/>)"
                                                   R"(<I T="B" al="right"/><I level="1" T="C"/>)"))));
    auto *tree = screen.find<ZAVButtonTree>(QStringLiteral("BT"));
    QVERIFY(tree);
    QVERIFY(tree->rootIsDecorated());
    QTreeWidgetItem *a = tree->topLevelItem(0);
    QCOMPARE(a->text(1), QStringLiteral("1"));
    QCOMPARE(a->toolTip(0), QStringLiteral("tip"));
    QCOMPARE(a->textAlignment(0), int(Qt::AlignHCenter | Qt::AlignVCenter));
    QCOMPARE(tree->topLevelItem(1)->textAlignment(0), int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(tree->topLevelItem(1)->child(0)->textAlignment(0), int(Qt::AlignLeft | Qt::AlignVCenter));
}

void TestZAVButtonTree::itemClickReturnsValue()
{
    Screen screen;
    // expandTypes 4 opens the whole tree. In a closed branch the child would have no valid
    // rectangle to click.
    QVERIFY(screen.parse(treeScreen(QStringLiteral(R"(expandTypes="4")"), items({0, 1, 0}))));
    auto *tree = screen.find<ZAVButtonTree>(QStringLiteral("BT"));
    QVERIFY(tree);
    tree->resize(200, 200);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    // Before any click even the tree's own request returns nothing.
    QCOMPARE(returnData(tree, tree), QStringLiteral("<DataIn/>"));
    QSignalSpy requests(tree, SIGNAL(triggerDisplayRequest(ZAVCommonObject::RequestType)));
    QTreeWidgetItem *child = tree->topLevelItem(0)->child(0);
    const QRect rect = tree->visualItemRect(child);
    QVERIFY(rect.isValid());
    // visualItemRect() gives viewport coordinates, so the click has to go to the viewport and not
    // to the tree. It hits E2, the child of E1, which explains V2 below.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.first().first().value<ZAVCommonObject::RequestType>(), ZAVCommonObject::NormalRequest);
    QCOMPARE(returnData(tree, tree), QStringLiteral("<DataIn><REC><BT>V2</BT></REC></DataIn>"));
}

void TestZAVButtonTree::headerClickReturnsHeaderValue()
{
    Screen screen;
    // Two headers are given and the last one wins, for the text and for the value: Title and H1
    // replace Old and H0.
    QVERIFY(screen.parse(treeScreen(QString(), QStringLiteral(R"(<H T="Old" buttonValue="H0"/>)"
                                                              R"(<H T="Title" buttonValue="H1"/>)")
                                                   + items({0}))));
    auto *tree = screen.find<ZAVButtonTree>(QStringLiteral("BT"));
    QVERIFY(tree);
    QVERIFY(!tree->isHeaderHidden());
    QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Title"));
    QSignalSpy requests(tree, SIGNAL(triggerDisplayRequest(ZAVCommonObject::RequestType)));
    emit tree->header()->sectionClicked(0);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(returnData(tree, tree), QStringLiteral("<DataIn><REC><BT>H1</BT></REC></DataIn>"));
}

void TestZAVButtonTree::withoutHeaderNoHeaderClick()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen(QString(), items({0}))));
    auto *tree = screen.find<ZAVButtonTree>(QStringLiteral("BT"));
    QVERIFY(tree);
    QSignalSpy requests(tree, SIGNAL(triggerDisplayRequest(ZAVCommonObject::RequestType)));
    // Calls the slot directly, because a hidden header cannot be clicked. Without a header element
    // it must neither send a request nor store a value.
    tree->slotHeaderClicked(0);
    QCOMPARE(requests.count(), 0);
    QCOMPARE(returnData(tree, tree), QStringLiteral("<DataIn/>"));
}

void TestZAVButtonTree::otherRequesterGetsNothing()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen(QString(), items({0, 0}))));
    auto *tree = screen.find<ZAVButtonTree>(QStringLiteral("BT"));
    QVERIFY(tree);
    tree->slotItemClicked(tree->topLevelItem(1), 0);
    // The foreign request comes between the click and the tree's own request. V2 is still returned
    // afterwards, so being asked by another widget does not use up the click.
    QCOMPARE(returnData(tree, screen.find<QObject>(QStringLiteral("Other"))), QStringLiteral("<DataIn/>"));
    QCOMPARE(returnData(tree, tree), QStringLiteral("<DataIn><REC><BT>V2</BT></REC></DataIn>"));
}

// The number is a set of bits: 1 accordion, 2 open on hover, 4 everything open. Mouse tracking is
// needed only for the two hover kinds, so 4 leaves it off and 5, which is 4 plus 1, has both
// tracking and open entries.
void TestZAVButtonTree::expandTypes_data()
{
    QTest::addColumn<int>("types");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("tracking");
    QTest::newRow("none") << 0 << false << false;
    QTest::newRow("accordion") << 1 << false << true;
    QTest::newRow("hover") << 2 << false << true;
    QTest::newRow("all open") << 4 << true << false;
    QTest::newRow("accordion, all open") << 5 << true << true;
}

void TestZAVButtonTree::expandTypes()
{
    QFETCH(int, types);
    QFETCH(bool, open);
    QFETCH(bool, tracking);
    Screen screen;
    // The levels go three deep, so that an inner entry with children is checked as well as the top
    // ones.
    QVERIFY(screen.parse(treeScreen(QStringLiteral(R"(expandTypes="%1")").arg(types), items({0, 1, 2, 0, 1}))));
    auto *tree = screen.find<ZAVButtonTree>(QStringLiteral("BT"));
    QVERIFY(tree);
    QCOMPARE(tree->getExpandTypes(), types);
    QCOMPARE(tree->topLevelItem(0)->isExpanded(), open);
    QCOMPARE(tree->topLevelItem(0)->child(0)->isExpanded(), open);
    QCOMPARE(tree->topLevelItem(1)->isExpanded(), open);
    QCOMPARE(tree->hasMouseTracking(), tracking);
}

void TestZAVButtonTree::accordionHover()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen(QStringLiteral(R"(expandTypes="1")"), items({0, 1, 0, 1}))));
    auto *tree = screen.find<ZAVButtonTree>(QStringLiteral("BT"));
    QVERIFY(tree);
    QTreeWidgetItem *first = tree->topLevelItem(0);
    QTreeWidgetItem *second = tree->topLevelItem(1);
    // Emitting the signal by hand replaces real mouse movement, so the window need not be shown.
    // Entering the second entry must then close the first.
    emit tree->itemEntered(first, 0);
    QVERIFY(first->isExpanded());
    emit tree->itemEntered(second, 0);
    QVERIFY(!first->isExpanded());
    QVERIFY(second->isExpanded());
    // A child under the mouse changes nothing.
    emit tree->itemEntered(second->child(0), 0);
    QVERIFY(second->isExpanded());
    QEvent leave(QEvent::Leave);
    // Leaving the tree closes the branch that is still open.
    QApplication::sendEvent(tree, &leave);
    QVERIFY(!first->isExpanded());
    QVERIFY(!second->isExpanded());
    // Reopened by hand, so that entering the header has something to close.
    second->setExpanded(true);
    // The signal exists only in the tree's own header class, so the cast relies on the tree having
    // installed that header.
    emit static_cast<ZAVButtonTreeHeader *>(tree->header())->signalHeaderEntered();
    QVERIFY(!second->isExpanded());
}

void TestZAVButtonTree::openOnHover()
{
    Screen screen;
    QVERIFY(screen.parse(treeScreen(QStringLiteral(R"(expandTypes="2")"), items({0, 1, 2, 0}))));
    auto *tree = screen.find<ZAVButtonTree>(QStringLiteral("BT"));
    QVERIFY(tree);
    QTreeWidgetItem *first = tree->topLevelItem(0);
    emit tree->itemEntered(first, 0);
    emit tree->itemEntered(first->child(0), 0);
    // Moving on to another top entry closes nothing here, unlike the accordion: the first entry
    // and its child both stay open.
    emit tree->itemEntered(tree->topLevelItem(1), 0);
    QVERIFY(first->isExpanded());
    QVERIFY(first->child(0)->isExpanded());
    QEvent leave(QEvent::Leave);
    // The same leave event that closes the accordion must have no effect in this mode.
    QApplication::sendEvent(tree, &leave);
    QVERIFY(first->isExpanded());
}

QTEST_MAIN(TestZAVButtonTree)
#include "tst_zavbuttontree.moc"
