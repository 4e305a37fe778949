// Group boxes from screen XML: title and its translation, the grid flag, and return data that
// reaches the objects inside (nested boxes through their own box).

#include "widgettestsupport.h"

#include "zavgroupbox.h"

#include <QTest>
#include <QVBoxLayout>
#include "testsupport.h"

using namespace WidgetTest;

// Builds group boxes either from small screen documents, through the support class Screen, or
// directly as widgets, and compares their state with fixed expectations. The title check runs once
// for each row of its data function. The return-data checks call appendObjectData() on a box and
// look at its result, the error list or the element it filled. Each test makes its own boxes, so
// nothing passes from one slot to the next.
class TestZAVGroupBox : public QObject
{
    Q_OBJECT

private slots:
    void title_data();
    void title();
    void gridFlag();
    void returnDataAsksEveryChild();
    void nestedBoxes();
    void gridWithoutStructureLayoutPaintsNothingExtra();
};

void TestZAVGroupBox::title_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no T, no title") << R"(<GroupBox Name="G"/>)" << "";
    QTest::newRow("T is the title") << R"(<GroupBox Name="G" T="Address"/>)" << "Address";
    // The number after "#tr#" picks the TR child with that id: "#tr#2" finds id 2, and its ENU
    // text "Delivery" becomes the title.
    QTest::newRow("a text id placeholder is translated")
        << R"(<GroupBox Name="G" T="#tr#2"><TR id="2" textid="KRT0002"><Text lang="ENU">Delivery</Text></TR>)"
           R"(</GroupBox>)"
        << "Delivery";
}

void TestZAVGroupBox::title()
{
    QFETCH(QString, xml);
    QFETCH(QString, expected);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral("<SubDisplay>%1</SubDisplay>").arg(xml)));
    auto *box = screen.find<ZAVGroupBox>(QStringLiteral("G"));
    QVERIFY(box);
    QCOMPARE(box->title(), expected);
    QCOMPARE(box->focusPolicy(), Qt::NoFocus);
    QVERIFY(box->property("IsContainer").toBool());
}

void TestZAVGroupBox::gridFlag()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><GroupBox Name="G" showGrid="true"/><GroupBox Name="H" showGrid="yes"/></SubDisplay>)"));
    QVERIFY(screen.find<QWidget>(QStringLiteral("G"))->property("GridShown").toBool());
    // toBool() is also false for a property that does not exist, so this line proves little alone;
    // the check on G shows that the property is really set.
    QVERIFY(!screen.find<QWidget>(QStringLiteral("H"))->property("GridShown").toBool());
}

void TestZAVGroupBox::returnDataAsksEveryChild()
{
    ZAVGroupBox box;
    auto *first = new ScreenTest::RecordingWidget(&box);
    first->setObjectName(QStringLiteral("first"));
    first->failData = true;
    auto *second = new ScreenTest::RecordingWidget(&box);
    second->setObjectName(QStringLiteral("second"));
    new QVBoxLayout(&box); // no screen object: skipped

    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    // The failure of the first child makes the whole call false, but the second child must still
    // be asked, and the error list must name just the failing one.
    QVERIFY(!box.appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QCOMPARE(first->calls, QStringList{"data"});
    QCOMPARE(second->calls, QStringList{"data"});
    QCOMPARE(errors, QStringList{"first"});
}

void TestZAVGroupBox::nestedBoxes()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay fmt="CTL"><GroupBox Name="O"><GroupBox Name="I">)"
                         R"(<ComboBox Name="C" fmt="REC" fld="F1" MDT="1" T="b"><VE value="a"/><VE value="b"/></ComboBox>)"
                         R"(</GroupBox></GroupBox></SubDisplay>)"));
    auto *outer = screen.find<ZAVGroupBox>(QStringLiteral("O"));
    auto *inner = screen.find<ZAVGroupBox>(QStringLiteral("I"));
    QVERIFY(outer && inner);
    QCOMPARE(inner->parentWidget(), outer);
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    // The node must hang in the document, because the comparison below prints the document and not
    // the node.
    doc.appendChild(node);
    QStringList errors;
    QVERIFY(outer->appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QCOMPARE(doc.toString(-1), QStringLiteral("<DataIn><REC><F1>b</F1></REC></DataIn>"));
}

void TestZAVGroupBox::gridWithoutStructureLayoutPaintsNothingExtra()
{
    ZAVGroupBox box;
    box.setTitle(QStringLiteral("Box"));
    new QVBoxLayout(&box);
    box.resize(120, 80);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box, ZavTest::hangBoundMs()));
    // The reference picture is taken with the same size and title, so the grid flag is the only
    // difference between the two grabs.
    const QImage plain = box.grab().toImage();
    box.setGridShown(true);
    QVERIFY(box.isGridShown());
    QCOMPARE(box.grab().toImage(), plain);
}

QTEST_MAIN(TestZAVGroupBox)
#include "tst_zavgroupbox.moc"
