// Separator lines from screen XML: shape, one-sided box edges with their margin, and the
// frame attributes that override the type.

#include "widgettestsupport.h"

#include "zavline.h"

#include <QTest>

using namespace WidgetTest;

// Puts attribute strings into a Line element, has a Screen parse the SubDisplay around it, and
// compares the frame properties of the ZAVLine that comes out. The data function supplies one row
// per case, and the test body builds a fresh Screen for each row, so no state passes between rows.
// Every row also checks that the line adds nothing to collected data. The metatype declaration
// lets QMargins travel through a QTest column and QFETCH.
Q_DECLARE_METATYPE(QMargins)

class TestZAVLine : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data();
    void shapes();
};

void TestZAVLine::shapes_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<int>("lineWidth");
    QTest::addColumn<int>("midLineWidth");

    // Lines keep the margins their frame gives them; only box edges are compared.
    const QMargins none(-1, -1, -1, -1);
    QTest::newRow("no attributes: plain horizontal line") << "" << int(QFrame::HLine) << none << 1 << 1;
    QTest::newRow("vertical") << R"(type="v")" << int(QFrame::VLine) << none << 1 << 1;
    QTest::newRow("vertical spelled out") << R"(type="vertical")" << int(QFrame::VLine) << none << 1 << 1;
    // A one-sided edge is a Box whose margin is set on that side alone: 3 without frameOffset,
    // otherwise the frameOffset value, as in the next row with 7 at the bottom.
    QTest::newRow("left edge with the default offset") << R"(type="left")" << int(QFrame::Box)
                                                       << QMargins(3, 0, 0, 0) << 1 << 1;
    QTest::newRow("bottom edge with its own offset") << R"(type="b" frameOffset="7")" << int(QFrame::Box)
                                                     << QMargins(0, 0, 0, 7) << 1 << 1;
    QTest::newRow("top edge") << R"(type="t")" << int(QFrame::Box) << QMargins(0, 3, 0, 0) << 1 << 1;
    QTest::newRow("right edge") << R"(type="right" frameOffset="1")" << int(QFrame::Box) << QMargins(0, 0, 1, 0)
                                << 1 << 1;
    // The number is the raw QFrame::Shape value, and 5 is VLine, so it beats the horizontal type
    // given beside it.
    QTest::newRow("frameShape overrides the type") << R"(type="h" frameShape="5")" << int(QFrame::VLine) << none
                                                   << 1 << 1;
    QTest::newRow("an unknown type leaves the shape") << R"(type="diagonal")" << int(QFrame::HLine) << none << 1
                                                      << 1;
    QTest::newRow("widths") << R"(lineWidth="3" midLineWidth="2")" << int(QFrame::HLine) << none << 3 << 2;
}

void TestZAVLine::shapes()
{
    QFETCH(QString, attrs);
    QFETCH(int, shape);
    QFETCH(QMargins, margins);
    QFETCH(int, lineWidth);
    QFETCH(int, midLineWidth);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Line Name="L" %1/></SubDisplay>)").arg(attrs)));
    auto *line = screen.find<ZAVLine>(QStringLiteral("L"));
    QVERIFY(line);
    QCOMPARE(int(line->frameShape()), shape);
    // Four times -1 marks a row without a margin expectation. Box rows expect 0 or more on each
    // side, so the marker cannot hide one of them.
    if (margins != QMargins(-1, -1, -1, -1))
        QCOMPARE(line->contentsMargins(), margins);
    QCOMPARE(line->lineWidth(), lineWidth);
    QCOMPARE(line->midLineWidth(), midLineWidth);
    if (attrs.isEmpty())
        QCOMPARE(line->frameShadow(), QFrame::Plain);
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    // A line has no value to return, yet the call must still report success and leave the DataIn
    // element empty.
    QVERIFY(line->appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QVERIFY(!node.hasChildNodes());
}

QTEST_MAIN(TestZAVLine)
#include "tst_zavline.moc"
