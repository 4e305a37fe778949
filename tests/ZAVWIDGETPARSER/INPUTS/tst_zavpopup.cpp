// The pop-up message of a display: its rich and plain texts from the text attributes, the title
// among its three spellings, translation and simplification at the end of the element, and the
// message box the session shows for it.

#include "widgettestsupport.h"

#include "zavpopup.h"

#include <QTest>

using namespace WidgetTest;

// Each test parses a SubDisplay holding one Popup named P and reads the finished object through
// its getters. A slot ending in _data fills the table for the test of the same name, which then
// runs once for each row. The column names and types there must agree with the QFETCH calls of
// that test.
class TestZAVPopUp : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void title_data();
    void title();
    void translatedAndSimplified();
    void messageBox_data();
    void messageBox();
};

// The rows pin how the rich text is put together. T and Text each give an H3 heading with its own
// break, Text1 opens an H4 block, Text2 adds to it, and the block is closed by an empty Text2 or
// by Text3. One last break ends the text in each row, so T "One" with Text "Two" ends in two
// breaks, and no attribute at all still gives one. The plain text is the bare values joined
// without a separator.
void TestZAVPopUp::texts_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");

    QTest::newRow("T, Text1 and Text2 leave the sub-heading open")
        << R"(T="a" Text1="b" Text2="c")" << "<H3>a</H3><br><H4>bc<br>" << "abc";
    QTest::newRow("an empty Text2 closes the block") << R"(Text1="b" Text2="")" << "<H4>b</H4><br>" << "b";
    QTest::newRow("an empty Text3 only closes") << R"(Text3="")" << "</H4><br>" << "";
    QTest::newRow("Text3 closes after its text") << R"(Text1="b" Text2="c" Text3="d")" << "<H4>bcd</H4><br>"
                                                  << "bcd";
    QTest::newRow("no text attribute at all") << "" << "<br>" << "";
    QTest::newRow("T and Text are both headings")
        << R"(T="One" Text="Two")" << "<H3>One</H3><br><H3>Two</H3><br><br>" << "OneTwo";
    QTest::newRow("empty T and Text add nothing") << R"(T="" Text="")" << "<br>" << "";
}

// The row's attributes are pasted into the Popup element, so they pass through the real XML
// parser.
void TestZAVPopUp::texts()
{
    QFETCH(QString, attributes);
    QFETCH(QString, text);
    QFETCH(QString, plain);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Popup Name="P" %1/></SubDisplay>)").arg(attributes)));
    auto *popup = screen.find<ZAVPopUp>(QStringLiteral("P"));
    QVERIFY(popup);
    QCOMPARE(popup->getText(), text);
    QCOMPARE(popup->getPlainText(), plain);
    // Parsing must only build the pop-up, not open it.
    QVERIFY(popup->isHidden());
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    // A pop-up has no input to give back: the call succeeds and leaves the node without children.
    QVERIFY(popup->appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QVERIFY(!node.hasChildNodes());
}

// XML names are case sensitive, so titel, title and Titel can stand side by side on one element
// without a parse error.
void TestZAVPopUp::title_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("title");
    QTest::newRow("titel wins over title and Titel") << R"(Titel="C" title="B" titel="A")" << "A";
    QTest::newRow("title wins over Titel") << R"(Titel="C" title="B")" << "B";
    QTest::newRow("Titel alone") << R"(Titel="C")" << "C";
    QTest::newRow("white space simplified") << R"(title="  Stock   low ")" << "Stock low";
    QTest::newRow("none") << "" << "";
}

void TestZAVPopUp::title()
{
    QFETCH(QString, attributes);
    QFETCH(QString, title);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Popup Name="P" %1/></SubDisplay>)").arg(attributes)));
    QCOMPARE(screen.find<ZAVPopUp>(QStringLiteral("P"))->getTitle(), title);
}

// The TR children are read after the attributes of their parent, so the placeholders can only be
// replaced once the element ends. Text number 1 has two languages and the ENU one is taken. The
// line feed is written as a character reference because an XML parser turns a literal line break
// in an attribute into a blank. In the rich text the line feed becomes a blank and the run of
// blanks in text number 2 shrinks to one.
void TestZAVPopUp::translatedAndSimplified()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(
        R"(<SubDisplay><Popup Name="P" title="#tr#1" T="First&#10;line" Text1="#tr#2" v="1">)"
        R"(<TR id="1"><Text lang="ENU">Note</Text><Text lang="DEU">Hinweis</Text></TR>)"
        R"(<TR id="2"><Text lang="ENU">Check   the pallet</Text></TR></Popup></SubDisplay>)")));
    auto *popup = screen.find<ZAVPopUp>(QStringLiteral("P"));
    QCOMPARE(popup->getTitle(), QStringLiteral("Note"));
    QCOMPARE(popup->getText(), QStringLiteral("<H3>First line</H3><br><H4>Check the pallet<br>"));
    // The plain text keeps the line break and the placeholder as built.
    QCOMPARE(popup->getPlainText(), QStringLiteral("First\nline#tr#2"));
    QVERIFY(popup->isHidden());
}

// The type number is not the value of the QMessageBox icon: type 1 must give Question, while Qt's
// own value 1 is Information. A plain cast would therefore show wrong icons. Numbers outside 0 to
// 3 give no icon.
void TestZAVPopUp::messageBox_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("icon");
    QTest::newRow("0 information") << 0 << int(QMessageBox::Information);
    QTest::newRow("1 question") << 1 << int(QMessageBox::Question);
    QTest::newRow("2 warning") << 2 << int(QMessageBox::Warning);
    QTest::newRow("3 critical") << 3 << int(QMessageBox::Critical);
    QTest::newRow("4 no icon") << 4 << int(QMessageBox::NoIcon);
    QTest::newRow("-1 no icon") << -1 << int(QMessageBox::NoIcon);
}

void TestZAVPopUp::messageBox()
{
    QFETCH(int, type);
    QFETCH(int, icon);
    Screen screen;
    QVERIFY(screen.parse(
        QStringLiteral(R"(<SubDisplay><Popup Name="P" type="%1" title="Stock" T="Low"/></SubDisplay>)").arg(type)));
    auto *popup = screen.find<ZAVPopUp>(QStringLiteral("P"));
    QCOMPARE(popup->getType(), type);
    QWidget window;
    // The box is a child of the window and is also owned by this pointer. It is declared after the
    // window and so destroyed first, which takes it off the window's child list. In the reverse
    // order the box would be deleted twice.
    std::unique_ptr<QMessageBox> box(popup->createMessageBox(&window));
    QCOMPARE(box->parentWidget(), &window);
    QCOMPARE(box->windowTitle(), QStringLiteral("Stock"));
    QCOMPARE(box->text(), QStringLiteral("<H3>Low</H3><br><br>"));
    QCOMPARE(box->textFormat(), Qt::RichText);
    QCOMPARE(int(box->icon()), icon);
    // The box comes back modal but not yet shown; opening it is left to the caller.
    QVERIFY(box->isModal());
    QVERIFY(!box->isVisible());
}

// The test class is declared in this source file, so the generated moc code has to be included
// after it, or the Q_OBJECT parts would be undefined at link time.
QTEST_MAIN(TestZAVPopUp)
#include "tst_zavpopup.moc"
