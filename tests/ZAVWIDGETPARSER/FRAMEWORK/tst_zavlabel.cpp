// Labels from screen XML: trimming and formatting, alignment of numeric fields, frames, links
// (opened only on a click, only for web and mail addresses), auto-hide, elision, the text
// search, the copy menu and pictures.

#include "widgettestsupport.h"

#include "duravo.h"
#include "zavlabel.h"

#include <QBuffer>
#include <QDomDocument>
#include <QClipboard>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include "testsupport.h"

using namespace WidgetTest;
using ScreenTest::attributes;

// Sets up labels, most of them parsed from a screen with a single Label element and some created
// directly, and checks text, alignment, style sheet, links and pictures. Before each test init()
// puts a recorder in place of the function that opens addresses, and cleanup() takes it out again.
// The recorder fills mOpened, which the link and click tests read to see what would have been
// opened, so no browser or mail program starts.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class TestZAVLabel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void text_data();
    void text();
    void numericAlignment_data();
    void numericAlignment();
    void frame_data();
    void frame();
    void links_data();
    void links();
    void translatedAtTheEnd();
    void autoHide();
    void elide();
    void findText();
    void copyMenu();
    void pictures();
    void clicks();

private:
    // Addresses handed to the opener during the current test, in order. Qt Test calls init()
    // before each data row too, so a row never sees the addresses of the one before.
    QStringList mOpened;
};

void TestZAVLabel::init()
{
    mOpened.clear();
    // The lambda holds a pointer to this test object, so it must not stay installed after the
    // object is gone. It returns true for any address it gets, so a refusal has to happen before
    // the opener is called.
    Duravo::setUrlOpener([this](const QUrl &url) {
        mOpened << url.toString();
        return true;
    });
}

void TestZAVLabel::cleanup()
{
    Duravo::setUrlOpener({});
}

void TestZAVLabel::text_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("expected");

    // The trim values act like two bits: 1 is the left side, 2 the right side, and 3 = 1 + 2 both.
    // The value 4 has neither bit, so the text stays as it is.
    QTest::newRow("three blanks trimmed on both sides") << R"(T="   " trim="3")" << "";
    QTest::newRow("trim 1 trims the left") << R"(T="  a  " trim="1")" << "a  ";
    QTest::newRow("trim 2 trims the right") << R"(T="  a  " trim="2")" << "  a";
    QTest::newRow("trim 3 trims both") << R"(T="  a  " trim="3")" << "a";
    QTest::newRow("trim 4 leaves the text") << R"(T="  a  " trim="4")" << "  a  ";
    QTest::newRow("no trim") << R"(T="  a  ")" << "  a  ";
    // Here ft="8" alone removes the blanks, without a trim attribute: "ab  " becomes "ab". It
    // removes "#NOP#" inside the text as well, while the last row keeps the marker because it has
    // no ft.
    QTest::newRow("a text field drops its trailing blanks") << R"(T="ab  " ft="8")" << "ab";
    QTest::newRow("a text field drops no-op markers") << R"(T="a#NOP#b" ft="8")" << "ab";
    QTest::newRow("without field type the text stays") << R"(T="a#NOP#b")" << "a#NOP#b";
}

void TestZAVLabel::text()
{
    QFETCH(QString, attrs);
    QFETCH(QString, expected);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Label Name="L" %1/></SubDisplay>)").arg(attrs)));
    auto *label = screen.find<ZAVLabel>(QStringLiteral("L"));
    QVERIFY(label);
    QCOMPARE(label->text(), expected);
    QStringList errors;
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    // A label has nothing to return: the call reports success and leaves the node without
    // children.
    QVERIFY(label->appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QVERIFY(!node.hasChildNodes());
}

void TestZAVLabel::numericAlignment_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("expected");

    QTest::newRow("a plain label is left and top") << "" << int(Qt::AlignLeft | Qt::AlignTop);
    QTest::newRow("a numeric field is right-aligned") << R"(ft="4")" << int(Qt::AlignRight);
    // "vc" names only the vertical part, so the right alignment of the numeric field stays beside
    // it. In the next row "l" names a horizontal side and takes the place of the right alignment.
    QTest::newRow("vc keeps the right alignment") << R"(ft="4" a="vc")" << int(Qt::AlignRight | Qt::AlignVCenter);
    QTest::newRow("l replaces it") << R"(ft="4" a="l")" << int(Qt::AlignLeft);
    // numericAlignment() copies the ld of this row to the enclosing SubDisplay, so the direction
    // is known before the label's own attributes are applied.
    QTest::newRow("right to left keeps the default") << R"(ft="4" ld="1")" << int(Qt::AlignLeft | Qt::AlignTop);
}

void TestZAVLabel::numericAlignment()
{
    QFETCH(QString, attrs);
    QFETCH(int, expected);

    // The direction must be in place before the label reads its format: a parent gives it.
    const QString direction = attrs.contains(QLatin1String("ld=")) ? QStringLiteral(" ld=\"1\"") : QString();
    Screen screen;
    QVERIFY(screen.parse(
        QStringLiteral(R"(<SubDisplay%1><Label Name="L" %2/></SubDisplay>)").arg(direction, attrs)));
    auto *label = screen.find<ZAVLabel>(QStringLiteral("L"));
    QVERIFY(label);
    QCOMPARE(int(label->alignment()), expected);
}

void TestZAVLabel::frame_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("expected");

    // The sides come in the fixed order top, bottom, right, left. Each one ends with a blank and
    // the closing brace brings another, hence the two blanks at the end; frame() compares the
    // whole string, so these blanks count.
    QTest::newRow("default frame on all four sides")
        << R"(Frame="1")"
        << "* {border-top: 1px solid black; border-bottom: 1px solid black; border-right: 1px solid black; "
           "border-left: 1px solid black;  }";
    QTest::newRow("top and bottom, two pixels")
        << R"(Frame="true" FrBorder="tb" FrSize="2")"
        << "* {border-top: 2px solid black; border-bottom: 2px solid black;  }";
    QTest::newRow("colour and style") << R"(Frame="1" FrBorder="l" FrCol="red" FrStyle="dashed")"
                                      << "* {border-left: 1px dashed red;  }";
    // The frame is on, but no letter matches a side, so the rule is written with an empty body.
    // This differs from the rows below, where no frame is asked for and the style sheet stays
    // empty.
    QTest::newRow("border letters are case-sensitive") << R"(Frame="1" FrBorder="TB")" << "* { }";
    QTest::newRow("FrBorder without Frame draws nothing") << R"(FrBorder="tb")" << "";
    QTest::newRow("Frame false draws nothing") << R"(Frame="0" FrBorder="tb")" << "";
}

void TestZAVLabel::frame()
{
    QFETCH(QString, attrs);
    QFETCH(QString, expected);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><Label Name="L" T="x" %1/></SubDisplay>)").arg(attrs)));
    auto *label = screen.find<ZAVLabel>(QStringLiteral("L"));
    QVERIFY(label);
    QCOMPARE(label->styleSheet(), expected);
    // Applying the element again replaces the frame instead of adding a second one.
    label->applyXMLAttributes(QStringLiteral("Label"), attributes({{"Frame", "1"}, {"FrSize", "3"}}), nullptr,
                              QString());
    // The count must be 1 for each row: a label that had a frame gets it replaced, and one that
    // started with an empty style sheet gets its first.
    QCOMPARE(label->styleSheet().count(QStringLiteral("* {")), 1);
}

void TestZAVLabel::links_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opens");

    // The blanks around the address are part of the test: links() expects the stored link without
    // them.
    QTest::newRow("https") << " https://example.org/help " << true;
    QTest::newRow("http") << "http://example.org" << true;
    QTest::newRow("mailto") << "mailto:desk@example.org" << true;
    QTest::newRow("a local file is refused") << "file:///etc/passwd" << false;
    QTest::newRow("a script address is refused") << "javascript:alert(1)" << false;
    QTest::newRow("a program path is refused") << "/usr/bin/xterm" << false;
    QTest::newRow("another scheme is refused") << "smb://server/share" << false;
}

void TestZAVLabel::links()
{
    QFETCH(QString, link);
    QFETCH(bool, opens);

    Screen screen;
    QVERIFY(screen.parse(
        QStringLiteral(R"(<SubDisplay><Label Name="L" T="go" link="%1" linkAutoOpen="1"/></SubDisplay>)").arg(link)));
    auto *label = screen.find<ZAVLabel>(QStringLiteral("L"));
    QVERIFY(label);
    QCOMPARE(label->getLink(), link.trimmed());
    QVERIFY(label->isLinkAutoOpen());
    QVERIFY(label->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse));
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
    // Complete, but nothing opens without the user.
    QVERIFY(mOpened.isEmpty());

    // Signal and opener are counted apart: clicked() must come for both clicks even if the address
    // is refused, while the opener is reached twice for an allowed address and not at all for a
    // refused one.
    QSignalSpy clicked(label, &ZAVLabel::clicked);
    QTest::mouseClick(label, Qt::LeftButton);
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(mOpened.size(), opens ? 2 : 0);
    if (opens)
        QCOMPARE(QUrl(mOpened.first()), QUrl(link.trimmed()));
}

void TestZAVLabel::translatedAtTheEnd()
{
    Screen screen;
    // The TR element is a child of the label, so its text is not yet known when T is read; the
    // placeholder can be resolved only once the children are there. Only "#tr#4" is replaced and
    // the colon after it stays: "Quantity" + ":".
    QVERIFY(screen.parse(R"(<SubDisplay><Label Name="L" T="#tr#4:"><TR id="4" textid="KRT0004">)"
                         R"(<Text lang="ENU">Quantity</Text></TR></Label></SubDisplay>)"));
    QCOMPARE(screen.find<ZAVLabel>(QStringLiteral("L"))->text(), QStringLiteral("Quantity:"));
}

void TestZAVLabel::autoHide()
{
    // The parent is never shown, so isVisible() would be false throughout. isHidden() tells
    // whether the label itself was hidden, whatever the state of its parent.
    QWidget parent;
    ZAVLabel label(&parent);
    label.setAutoHide(true);
    QVERIFY(label.isHidden());
    label.setText(QStringLiteral("x"));
    QVERIFY(!label.isHidden());
    label.setText(QString());
    QVERIFY(label.isHidden());
    label.setText(QStringLiteral("y"));
    // Turning auto-hide off must also end its effect: the empty text set below no longer hides the
    // label.
    label.setAutoHide(false);
    QVERIFY(!label.isHidden());
    label.setText(QString());
    QVERIFY(!label.isHidden());

    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><Label Name="L" T="   " trim="3"/></SubDisplay>)"));
    auto *parsed = screen.find<ZAVLabel>(QStringLiteral("L"));
    // The text is already empty when auto-hide is turned on, as trim="3" removed its three blanks.
    // The label must therefore look at its text here and not wait for the next setText().
    parsed->setAutoHide(true);
    QVERIFY(parsed->isHidden());
}

void TestZAVLabel::elide()
{
    ZAVLabel label;
    label.resize(60, 20);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label, ZavTest::hangBoundMs()));
    label.setElided(true);
    const QString longText = QStringLiteral("a rather long label text that never fits");
    label.setText(longText);
    // While the label is elided, text() returns the shortened text, which ends with the ellipsis
    // character U+2026.
    QVERIFY(label.text() != longText);
    QVERIFY(label.text().endsWith(QChar(0x2026)));
    // Widening brings the whole text back, so the label has to keep it apart from the shortened
    // one. The last step checks the same for turning elision off at the narrow width.
    label.resize(1000, 20);
    QCOMPARE(label.text(), longText);
    label.resize(60, 20);
    label.setElided(false);
    QCOMPARE(label.text(), longText);
}

void TestZAVLabel::findText()
{
    ZAVLabel label;
    label.setText(QStringLiteral("Alpha beta ALPHA"));
    QVERIFY(label.property("searchAllowed").toBool());
    bool stay = false;
    QVERIFY(label.findText(QStringLiteral("alpha"), true, stay));
    QVERIFY(label.findText(QStringLiteral("alpha"), true, stay)); // the same hit again
    QVERIFY(label.findText(QStringLiteral("BETA"), true, stay));  // a new text starts at 0
    QVERIFY(!label.findText(QStringLiteral("gamma"), true, stay));
    QVERIFY(label.findText(QStringLiteral("alpha"), false, stay));
    QVERIFY(!stay);
    bool found = false;
    // The method is also called by name, so it must be known to the meta-object with just these
    // argument types, the bool reference included. The direct connection runs it at once, which
    // the return value and the reference to a local variable need.
    QVERIFY(QMetaObject::invokeMethod(&label, "findText", Qt::DirectConnection, Q_RETURN_ARG(bool, found),
                                      Q_ARG(QString, QStringLiteral("beta")), Q_ARG(bool, true),
                                      Q_ARG(bool &, stay)));
    QVERIFY(found);
}

void TestZAVLabel::copyMenu()
{
    ZAVLabel label;
    label.setText(QStringLiteral("copy me"));
    label.show();
    label.createContextMenuLabel(QPoint(1, 1));
    QMenu *menu = nullptr;
    // The call does not return its menu, so the test looks for a visible QMenu among the top-level
    // widgets.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
            menu = m;
    }
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("PGM0229"));
    // The clipboard is emptied first, so that the text found afterwards can come only from the
    // action.
    QApplication::clipboard()->clear();
    menu->actions().first()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copy me"));
    // The guard becomes null when the menu is deleted. This may happen some time after hide(), so
    // the check is repeated for a while, and the plain pointer must not be used after that point.
    QPointer<QMenu> guard(menu);
    menu->hide();
    ZAV_TRY_VERIFY(guard.isNull());
}

void TestZAVLabel::pictures()
{
    ZAVLabel label;
    label.resize(40, 20);
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    label.slotSetPixmap(&png);
    QVERIFY(label.pixmap() && !label.pixmap()->isNull());
    // The 20 x 20 picture fits into the 40 x 20 label and is not enlarged.
    QCOMPARE(label.pixmap()->size(), QSize(20, 20));

    QByteArray junk("not a picture");
    label.setText(QStringLiteral("kept"));
    // Bytes that are no picture must leave the label alone. A QLabel shows either text or a
    // picture, so the text still being there proves that nothing was put in its place.
    label.slotSetPixmap(&junk);
    QCOMPARE(label.text(), QStringLiteral("kept"));

    label.slotSetImage(QImage(10, 40, QImage::Format_RGB32));
    // The image is 40 high and the label 20, so it is halved with its proportions kept: 10 x 40
    // becomes 5 x 20.
    QCOMPARE(label.pixmap()->size(), QSize(5, 20));
}

void TestZAVLabel::clicks()
{
    ZAVLabel label;
    QSignalSpy clicked(&label, &ZAVLabel::clicked);
    QSignalSpy doubleClicked(&label, &ZAVLabel::doubleClicked);
    // The test helper sends the presses and releases of a double click; the label must turn them
    // into one doubleClicked(), and without a link nothing may be opened.
    QTest::mouseDClick(&label, Qt::LeftButton);
    QCOMPARE(doubleClicked.count(), 1);
    QVERIFY(mOpened.isEmpty());
}

QT_WARNING_POP

QTEST_MAIN(TestZAVLabel)
#include "tst_zavlabel.moc"
