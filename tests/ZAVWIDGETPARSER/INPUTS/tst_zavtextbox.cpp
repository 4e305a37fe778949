// Text boxes from screen XML: the attributes and when they are read, the length limit of a single
// text, rows wrapping at the column limit with soft breaks under a row limit, validation of added
// text, highlighter rules, Enter and Ctrl+Enter, selection on Tab focus, the find protocol and the
// return data of both kinds. An initial text from the host that breaks a limit is kept.

#include "widgettestsupport.h"

#include "zavdatavariable.h"
#include "zavlineedit.h"
#include "zavsyntaxhighlighter.h"
#include "zavtextbox.h"

#include <QClipboard>
#include <QDomDocument>
#include <QShortcut>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Writes the object's return data into a fresh DataIn element and gives back the whole document as
// text. Messages that land in errors are dropped, so a caller judges the result by the XML alone.
QString returnData(ZAVCommonObject *object)
{
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    // QDomElement is a handle to a shared node. Once it hangs in the document, whatever
    // appendObjectData adds through it shows up in the text; without this step the result would
    // lack it.
    doc.appendChild(node);
    QStringList errors;
    object->appendObjectData(node, true, errors, nullptr, QString(), nullptr);
    // An indent of -1 adds no line breaks or spaces, so tests can compare against one unbroken
    // literal and the padding blanks in the fields stay exact.
    return doc.toString(-1);
}

// Both strings go into the XML as they are, so callers must pass well-formed attributes and
// elements. The two-argument arg() fills both places in one pass, so a percent sign in the
// attributes is not taken for a place marker.
QString screenXml(const QString &attributes, const QString &children = QString())
{
    return QStringLiteral(R"(<SubDisplay layout="v"><TextBox %1>%2</TextBox></SubDisplay>)").arg(attributes, children);
}

// The box of a parsed screen, shown, active and focused, so that keys reach it as a user's do.
ZAVTextBox *focusedBox(Screen &screen)
{
    // Ends in nullptr when there is no root, no box or no active window, so callers check the
    // result with QVERIFY before they send keys.
    auto *box = screen.root ? screen.root->findChild<ZAVTextBox *>() : nullptr;
    if (!box)
        return nullptr;
    QWidget *window = screen.rootWidget();
    window->show();
    QApplication::setActiveWindow(window);
    // Activation is asynchronous on most window systems. Keys and focus depend on it, so the focus
    // is set only after the wait has succeeded.
    if (!QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()))
        return nullptr;
    // setFocus() without an argument reports no Tab as the reason, so the selection on Tab focus
    // has a test of its own that presses the real key.
    box->setFocus();
    return box;
}

// Hard and soft row breaks both come out as a newline here. A test that must tell them apart
// compares shadowText() instead.
QString shown(const ZAVTextBox *box)
{
    return box->toPlainText();
}

} // namespace

// Qt Test runs the private slots as test functions, and a slot ending in _data feeds the one of
// the same name without that ending. Each test function parses its own screen, so no box carries
// over from one to the next; the clipboard is the one thing shared with the outside.
class TestZAVTextBox : public QObject
{
    Q_OBJECT

private slots:
    void attributes_data();
    void attributes();
    void kindOneLengthLimit();
    void kindOnePasteOverTheLimit();
    void kindTwoRowsWrapWithSoftBreaks();
    void kindTwoTypingWrapsAndKeepsTheCursor();
    void kindTwoRowLimit();
    void backspaceOverASoftBreak();
    void validationOfAddedText_data();
    void validationOfAddedText();
    void highlighterRules();
    void enterAndCtrlEnter_data();
    void enterAndCtrlEnter();
    void selectionOnTabFocus_data();
    void selectionOnTabFocus();
    void findProtocol();
    void returnDataOfKindOne();
    void returnDataOfKindTwoWithVariables();
    void kindTwoWithoutColumnLimitReturnsItsLines();
    void initialTextOverTheLimitIsKept_data();
    void initialTextOverTheLimitIsKept();
    void formFeedRowIsShown();
    void initialCursorFromSelXAndSelY();
};

// Each row states the complete expected result, not just the value it is about. A changed default
// therefore shows up in many rows: kind 1, limits and width -1, Enter 1, Ctrl+Enter 0, writable,
// both Tab settings on and two shortcuts.
void TestZAVTextBox::attributes_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("boxType");
    QTest::addColumn<int>("columnLimit");
    QTest::addColumn<int>("fieldWidth");
    QTest::addColumn<int>("rowLimit");
    QTest::addColumn<int>("enter");
    QTest::addColumn<int>("ctrlEnter");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("selectOnTab");
    QTest::addColumn<bool>("tabChangesFocus");
    QTest::addColumn<int>("shortcuts");

    // All four attributes given here are ignored: the limits stay -1, Enter stays 1 and tcf="0"
    // leaves Tab changing the focus. The later rows carry Name or sel, and there such attributes
    // do count.
    QTest::newRow("without common, format, ro or sel attributes nothing else is read")
        << R"(limitCol="10" limitRow="3" enterShortCut="2" tcf="0")" << 1 << -1 << -1 << -1 << 1 << 0 << false
        << true << true << 2;
    QTest::newRow("a sel attribute opens the count") << R"(sel="1" limitCol="10" enterShortCut="2")" << 1 << 10
                                                     << 10 << -1 << 2 << 0 << false << true << true << 2;
    // Without sz the field width follows the column limit, here 10 for both.
    QTest::newRow("kind 1 limitCol") << R"(Name="B" limitCol="10")" << 1 << 10 << 10 << -1 << 1 << 0 << false
                                     << true << true << 2;
    // The width drops to 5 while the column limit stays 10, so the two values must be kept apart.
    QTest::newRow("sz narrows the width") << R"(Name="B" limitCol="10" sz="5")" << 1 << 10 << 5 << -1 << 1 << 0
                                          << false << true << true << 2;
    QTest::newRow("kind 2 with rows") << R"(Name="B" type="2" limitCol="5" limitRow="3")" << 2 << 5 << 5 << 3 << 1
                                      << 0 << false << true << true << 2;
    QTest::newRow("type 0 and limitRow 0 are no values") << R"(Name="B" type="0" limitRow="0")" << 1 << -1 << -1
                                                         << -1 << 1 << 0 << false << true << true << 2;
    // The value comes back as -4 and is not turned into -1. A check for "no limit" that compares
    // with -1 alone would miss it.
    QTest::newRow("negative limitCol: no limit") << R"(Name="B" limitCol="-4")" << 1 << -4 << -4 << -1 << 1 << 0
                                                 << false << true << true << 2;
    // Both limits are cut to 32767, and the width is taken from the bounded column limit, not from
    // the 99999 in the XML.
    QTest::newRow("host sizes are bounded") << R"(Name="B" type="2" limitCol="99999" limitRow="70000")" << 2
                                            << 32767 << 32767 << 32767 << 1 << 0 << false << true << true << 2;
    QTest::newRow("Enter and Ctrl+Enter") << R"(Name="B" enterShortCut="2" strgEnterShortCut="1")" << 1 << -1 << -1
                                          << -1 << 2 << 1 << false << true << true << 2;
    QTest::newRow("ro: click focus and no shortcuts") << R"(Name="B" ro="1")" << 1 << -1 << -1 << -1 << 1 << 0
                                                      << true << true << true << 0;
    // The display attribute alone makes the box read-only, with the same loss of shortcuts as
    // ro="1" in the row before.
    QTest::newRow("protected display attribute") << R"(Name="B" da="A")" << 1 << -1 << -1 << -1 << 1 << 0 << true
                                                 << true << true << 0;
    QTest::newRow("tcf and selectTextOnTab") << R"(Name="B" tcf="0" selectTextOnTab="false")" << 1 << -1 << -1
                                             << -1 << 1 << 0 << false << false << false << 2;
    // An unknown spelling counts as false, not as absent. For ro that equals the default, but tcf
    // turns from its default true to false.
    QTest::newRow("TRUE is no true") << R"(Name="B" ro="TRUE" tcf="TRUE")" << 1 << -1 << -1 << -1 << 1 << 0 << false
                                     << true << false << 2;
}

void TestZAVTextBox::attributes()
{
    QFETCH(QString, attrs);
    QFETCH(int, boxType);
    QFETCH(int, columnLimit);
    QFETCH(int, fieldWidth);
    QFETCH(int, rowLimit);
    QFETCH(int, enter);
    QFETCH(int, ctrlEnter);
    QFETCH(bool, readOnly);
    QFETCH(bool, selectOnTab);
    QFETCH(bool, tabChangesFocus);
    QFETCH(int, shortcuts);

    Screen screen;
    QVERIFY(screen.parse(screenXml(attrs)));
    auto *box = screen.root->findChild<ZAVTextBox *>();
    QVERIFY(box);
    QCOMPARE(box->boxType(), boxType);
    QCOMPARE(box->columnLimit(), columnLimit);
    QCOMPARE(box->fieldWidth(), fieldWidth);
    QCOMPARE(box->rowLimit(), rowLimit);
    QCOMPARE(box->enterShortCut(), enter);
    QCOMPARE(box->strgEnterShortCut(), ctrlEnter);
    QCOMPARE(box->isReadOnly(), readOnly);
    // The dynamic property has to agree with isReadOnly(), since both are expected from the same
    // column.
    QCOMPARE(box->property("readonly").toBool(), readOnly);
    // Compares two truth values, so it also demands that a writable box has some policy other than
    // ClickFocus.
    QCOMPARE(box->focusPolicy() == Qt::ClickFocus, readOnly);
    QCOMPARE(box->selectTextOnTab(), selectOnTab);
    QCOMPARE(box->tabChangesFocus(), tabChangesFocus);
    QCOMPARE(box->findChildren<QShortcut *>().size(), shortcuts);
    // A validator is expected in every row, although none of them asks for a check of the
    // characters.
    QVERIFY(box->validator());
    QCOMPARE(box->property("searchAllowed").toBool(), true);
    // The equals sign matters: "sel" alone would also match selectTextOnTab in another row.
    if (attrs.contains(QLatin1String("sel=")))
        QCOMPARE(box->property("setFocus").toBool(), true);
}

// Covers a full box of ten characters: a further key changes neither the text nor the cursor
// position, wherever the cursor stands, and typing works again as soon as one character is
// deleted.
void TestZAVTextBox::kindOneLengthLimit()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" fld="B" fmt="REC" limitCol="10")"))));
    ZAVTextBox *box = focusedBox(screen);
    QVERIFY(box);
    QTest::keyClicks(box, QStringLiteral("abcdefghij"));
    QCOMPARE(shown(box), QStringLiteral("abcdefghij"));
    QTest::keyClick(box, Qt::Key_K);
    QCOMPARE(shown(box), QStringLiteral("abcdefghij"));
    QCOMPARE(box->textCursor().position(), 10);
    // In the middle as well: the text stays and the cursor goes back.
    box->moveCursor(QTextCursor::Start);
    QTest::keyClick(box, Qt::Key_Right);
    QTest::keyClick(box, Qt::Key_X);
    QCOMPARE(shown(box), QStringLiteral("abcdefghij"));
    QCOMPARE(box->textCursor().position(), 1);
    // The cursor stands at 1, so Delete takes the "b" and leaves nine characters. The next key
    // then fits and goes in at the same place.
    QTest::keyClick(box, Qt::Key_Delete);
    QCOMPARE(shown(box), QStringLiteral("acdefghij"));
    QTest::keyClick(box, Qt::Key_X);
    QCOMPARE(shown(box), QStringLiteral("axcdefghij"));
}

// Here sz="5" is the limit that counts, although limitCol would allow 10. A paste that does not
// fit is refused as a whole and not cut to the part that would fit.
void TestZAVTextBox::kindOnePasteOverTheLimit()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" limitCol="10" sz="5")"))));
    ZAVTextBox *box = focusedBox(screen);
    QVERIFY(box);
    QApplication::clipboard()->setText(QStringLiteral("123456"));
    box->paste();
    QCOMPARE(shown(box), QString());
    // Five characters, exactly the limit. The box is still empty because nothing of the first
    // paste was kept.
    QApplication::clipboard()->setText(QStringLiteral("12\t45"));
    box->paste();
    // A tab counts as a blank in the kept text.
    QCOMPARE(shown(box).size(), 5);
    // Only the length of the shown text is checked above, since the tab may still stand there; the
    // blank is certain in the shadow text.
    QCOMPARE(box->shadowText(), QStringLiteral("12 45"));
    // Typing obeys the same limit of five as the paste.
    QTest::keyClick(box, Qt::Key_6);
    QCOMPARE(shown(box).size(), 5);
}

// With five columns "abcdefgh" splits into "abcde" and "fgh", while the blank row and the empty
// row at the end disappear from the text and from the return data.
void TestZAVTextBox::kindTwoRowsWrapWithSoftBreaks()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" fld="L" fmt="REC" type="2" limitCol="5")"),
                                   QStringLiteral("<T>abc</T><T>abcdefgh</T><T>   </T><T></T>"))));
    auto *box = screen.root->findChild<ZAVTextBox *>();
    QVERIFY(box);
    // Trailing empty rows go at the end of the element.
    QCOMPARE(shown(box), QStringLiteral("abc\nabcde\nfgh"));
    // The break between two T elements is a plain newline, the one made by wrapping is
    // rowSeparator(). This is how the box can tell its own breaks from those of the text.
    QCOMPARE(box->shadowText(), QStringLiteral("abc\nabcde") + ZAVTextBox::rowSeparator() + QStringLiteral("fgh"));
    // The rows are real lines of the document, so the widget must not wrap a second time by its
    // own width.
    QCOMPARE(box->lineWrapMode(), QTextEdit::NoWrap);
    // Each shown row becomes a record numbered from 1, wrapped parts included, and is filled with
    // blanks to the five columns.
    QCOMPARE(returnData(box), QStringLiteral("<DataIn><REC><Record R=\"1\"><L>abc  </L></Record>"
                                             "<Record R=\"2\"><L>abcde</L></Record>"
                                             "<Record R=\"3\"><L>fgh  </L></Record></REC></DataIn>"));
}

void TestZAVTextBox::kindTwoTypingWrapsAndKeepsTheCursor()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" type="2" limitCol="5")"))));
    ZAVTextBox *box = focusedBox(screen);
    QVERIFY(box);
    QTest::keyClicks(box, QStringLiteral("abcdefgh"));
    QCOMPARE(shown(box), QStringLiteral("abcde\nfgh"));
    // A break takes up one cursor position: five characters, the break and "fgh" make 9.
    QCOMPARE(box->textCursor().position(), 9);
    // "fgh i" still fills the row exactly. The "j" is one too many, so the row breaks after the
    // blank and "i" moves down with it. The cursor ends at 5 + 1 + 4 + 1 + 2 = 13.
    QTest::keyClicks(box, QStringLiteral(" ij"));
    // The blank stays at the end of its row.
    QCOMPARE(shown(box), QStringLiteral("abcde\nfgh \nij"));
    QCOMPARE(box->textCursor().position(), 13);
}

void TestZAVTextBox::kindTwoRowLimit()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" type="2" limitCol="5" limitRow="2")"),
                                   QStringLiteral("<T>abc</T><T>de</T>"))));
    ZAVTextBox *box = focusedBox(screen);
    QVERIFY(box);
    box->moveCursor(QTextCursor::End);
    // Both rows are in use, so Enter would make a third one and has no effect.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(shown(box), QStringLiteral("abc\nde"));
    // A wrap that would make a third row is refused as well.
    QTest::keyClicks(box, QStringLiteral("fgh"));
    QCOMPARE(shown(box), QStringLiteral("abc\ndefgh"));
    QTest::keyClick(box, Qt::Key_I);
    QCOMPARE(shown(box), QStringLiteral("abc\ndefgh"));
    // The refused key leaves the cursor at the end: three characters, one break and five
    // characters make 9.
    QCOMPARE(box->textCursor().position(), 9);
}

// Backspace at the start of a wrapped row must take a real character. If it removed just the soft
// break, wrapping would put the break back and the key would seem dead.
void TestZAVTextBox::backspaceOverASoftBreak()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" type="2" limitCol="5")"),
                                   QStringLiteral("<T>abcdefgh</T>"))));
    ZAVTextBox *box = focusedBox(screen);
    QVERIFY(box);
    QCOMPARE(shown(box), QStringLiteral("abcde\nfgh"));
    QTextCursor cursor = box->textCursor();
    // Position 6 is right after the soft break, in front of the "f".
    cursor.setPosition(6);
    box->setTextCursor(cursor);
    QTest::keyClick(box, Qt::Key_Backspace);
    // The "e" is gone, and the remaining "abcdfgh" is wrapped anew into five and two characters.
    QCOMPARE(shown(box), QStringLiteral("abcdf\ngh"));
}

// The text is typed key by key, so a refused character drops out alone and the following ones are
// still taken: "12a3" gives "123".
void TestZAVTextBox::validationOfAddedText_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("allowed");
    QTest::newRow("kind 1, numeric") << R"(Name="B" ft="6" sz="8")" << "12a3" << "123" << "";
    QTest::newRow("kind 1, text with the screen's allowed characters") << R"(Name="B" ft="10" limitCol="8")"
                                                                       << "AxB" << "AB" << "AB";
    // With no ft and an empty list of allowed characters nothing is filtered, so an empty list
    // does not forbid everything.
    QTest::newRow("kind 1 without checks takes anything") << R"(Name="B" limitCol="8")" << "1a!" << "1a!" << "";
}

void TestZAVTextBox::validationOfAddedText()
{
    QFETCH(QString, attrs);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(QString, allowed);
    Screen screen;
    // Set before the parse, so the list is in place when the box is built.
    screen.settings.setAllowedChars(allowed);
    QVERIFY(screen.parse(screenXml(attrs)));
    ZAVTextBox *box = focusedBox(screen);
    QVERIFY(box);
    QTest::keyClicks(box, typed);
    QCOMPARE(shown(box), expected);
}

// Positions in "x ERR42 ok" are counted from 0: "ERR42" starts at 2 with length 5 and "ok" at 8
// with length 2. The column limit of 20 keeps everything in one row, so looking at the first block
// is enough.
void TestZAVTextBox::highlighterRules()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" type="2" limitCol="20")"),
                                   QStringLiteral(R"(<HighlighterRule expr="ERR\d+" FC="red" b="1" grdy="1"/>)"
                                                  R"(<HighlighterRule FC="blue"/>)"
                                                  R"(<HighlighterRule expr="o.*k" BC="#00ff00" ita="true"/>)"
                                                  "<T>x ERR42 ok</T>"))));
    auto *box = screen.root->findChild<ZAVTextBox *>();
    QVERIFY(box && box->highlighter());
    // A syntax highlighter puts its colours into the layout of the block and not into the
    // character formats of the document, so they have to be read from here.
    const auto formats = box->document()->firstBlock().layout()->formats();
    bool red = false;
    bool green = false;
    for (const QTextLayout::FormatRange &range : formats) {
        if (range.start == 2 && range.length == 5 && range.format.foreground().color() == QColor(Qt::red)
            && range.format.fontWeight() == QFont::Bold)
            red = true;
        if (range.start == 8 && range.length == 2 && range.format.background().color() == QColor(0, 255, 0)
            && range.format.fontItalic())
            green = true;
        // The blue rule has no expression. It must not colour anything, nor keep the rule after it
        // from working.
        QVERIFY(range.format.foreground().color() != QColor(Qt::blue));
    }
    QVERIFY(red);
    QVERIFY(green);

    // Typed text is coloured too, also after the limit handling has set the text anew.
    ZAVTextBox *typedBox = focusedBox(screen);
    typedBox->moveCursor(QTextCursor::End);
    QTest::keyClicks(typedBox, QStringLiteral(" ERR7"));
    bool typedRed = false;
    // The old text is ten characters long and the typed blank takes position 10, so "ERR7" starts
    // at 11. Just the range is compared here, not its colour.
    for (const QTextLayout::FormatRange &range : typedBox->document()->firstBlock().layout()->formats())
        typedRed = typedRed || (range.start == 11 && range.length == 4);
    QVERIFY(typedRed);
}

// Keys and modifiers are held as int and cast back in the test. The column requests is the number
// of display requests expected once the key has been released.
void TestZAVTextBox::enterAndCtrlEnter_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("requests");

    QTest::newRow("Enter 1: new line") << R"(enterShortCut="1")" << int(Qt::Key_Return) << 0 << "ab\n" << 0;
    QTest::newRow("Enter 2: display request") << R"(enterShortCut="2")" << int(Qt::Key_Return) << 0 << "ab" << 1;
    // The keypad sends Key_Enter with its own modifier instead of Key_Return, so both codes need a
    // row.
    QTest::newRow("keypad Enter 2") << R"(enterShortCut="2")" << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                    << "ab" << 1;
    QTest::newRow("Enter 0: nothing") << R"(enterShortCut="0")" << int(Qt::Key_Return) << 0 << "ab" << 0;
    QTest::newRow("Ctrl+Enter 0: nothing") << R"(strgEnterShortCut="0")" << int(Qt::Key_Return)
                                           << int(Qt::ControlModifier) << "ab" << 0;
    QTest::newRow("Ctrl+Enter 1: new line") << R"(strgEnterShortCut="1")" << int(Qt::Key_Return)
                                            << int(Qt::ControlModifier) << "ab\n" << 0;
    // Plain Enter is switched off here to show that Ctrl+Enter follows its own setting.
    QTest::newRow("Ctrl+Enter 2: display request") << R"(strgEnterShortCut="2" enterShortCut="0")"
                                                   << int(Qt::Key_Return) << int(Qt::ControlModifier) << "ab" << 1;
    QTest::newRow("Ctrl+keypad Enter 2") << R"(strgEnterShortCut="2")" << int(Qt::Key_Enter)
                                         << int(Qt::ControlModifier | Qt::KeypadModifier) << "ab" << 1;
    QTest::newRow("read-only box, Enter 1: a line through the cursor")
        << R"(ro="1" enterShortCut="1")" << int(Qt::Key_Return) << 0 << "ab\n" << 0;
    // Fits the attribute rows, where a read-only box has no shortcuts at all; the setting 2
    // therefore has no effect.
    QTest::newRow("read-only box has no Ctrl+Enter") << R"(ro="1" strgEnterShortCut="2")" << int(Qt::Key_Return)
                                                     << int(Qt::ControlModifier) << "ab" << 0;
}

void TestZAVTextBox::enterAndCtrlEnter()
{
    QFETCH(QString, attrs);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, requests);
    Screen screen;
    // The inner arg() puts the attributes of the row in first. The text "ab" is given both as
    // attribute and as element, yet the kind 2 box shows it once.
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" type="2" T="ab" %1)").arg(attrs),
                                   QStringLiteral("<T>ab</T>"))));
    ZAVTextBox *box = focusedBox(screen);
    QVERIFY(box);
    // From the end a new line gives "ab\n"; from the start it would stand before the text.
    box->moveCursor(QTextCursor::End);
    // The spy must exist before the key goes down, or an early request would be lost. The
    // signature is matched as text and has to be spelled as the signal declares it.
    QSignalSpy spy(box, SIGNAL(triggerDisplayRequest(ZAVCommonObject::RequestType)));
    QTest::keyPress(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // With Ctrl the moment of the request is left open, and just the count after the release is
    // compared.
    if (!(modifiers & Qt::ControlModifier))
        QCOMPARE(spy.count(), 0); // the request comes with the release
    QTest::keyRelease(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(spy.count(), requests);
    if (requests)
        QCOMPARE(spy.first().first().value<ZAVCommonObject::RequestType>(), ZAVCommonObject::RequestType(0));
    QCOMPARE(shown(box), text);
}

void TestZAVTextBox::selectionOnTabFocus_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("selected");
    QTest::newRow("all text selected") << "" << "two words";
    QTest::newRow("selectTextOnTab false") << R"(selectTextOnTab="0")" << "";
    // A cursor column from the host takes precedence over the selection, even though
    // selectTextOnTab keeps its default.
    QTest::newRow("selX given") << R"(selX="2")" << "";
}

// The line edit comes first in the XML so that Tab leads from it to the box. The focus has to
// arrive by the key, because a plain setFocus() would not report Tab as its reason.
void TestZAVTextBox::selectionOnTabFocus()
{
    QFETCH(QString, attrs);
    QFETCH(QString, selected);
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay layout="v"><LineEdit Name="L" type="2"/>)"
                                        R"(<TextBox Name="B" T="two words" %1/></SubDisplay>)")
                             .arg(attrs)));
    auto *line = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    auto *box = screen.find<ZAVTextBox>(QStringLiteral("B"));
    QVERIFY(line && box);
    screen.rootWidget()->show();
    QApplication::setActiveWindow(screen.rootWidget());
    QVERIFY(QTest::qWaitForWindowActive(screen.rootWidget(), ZavTest::hangBoundMs()));
    line->setFocus();
    ZAV_TRY_VERIFY(line->hasFocus());
    QTest::keyClick(line, Qt::Key_Tab);
    ZAV_TRY_VERIFY(box->hasFocus());
    QCOMPARE(box->textCursor().selectedText(), selected);
    // The row of the cursor is painted while the box has the focus.
    QCOMPARE(box->extraSelections().size(), 1);
    line->setFocus();
    ZAV_TRY_VERIFY(line->hasFocus());
    // The painted row goes away with the focus, and the selection that Tab made is dropped as
    // well.
    QVERIFY(box->extraSelections().isEmpty());
    if (!attrs.contains(QLatin1String("selectTextOnTab")))
        QCOMPARE(box->textCursor().selectedText(), QString());
}

// In "pallet crate pallet" the matches start at 0 and 13, and "crate" at 7. Repeated calls go on
// from the last match and report false at the end instead of starting over.
void TestZAVTextBox::findProtocol()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" T="pallet crate pallet")"))));
    auto *box = screen.root->findChild<ZAVTextBox *>();
    QVERIFY(box);
    bool effect = false;
    box->initializeFindText(true);
    QVERIFY(box->findText(QStringLiteral("pallet"), true, effect));
    QVERIFY(effect);
    QCOMPARE(box->textCursor().selectionStart(), 0);
    QVERIFY(box->findText(QStringLiteral("pallet"), true, effect));
    QCOMPARE(box->textCursor().selectionStart(), 13);
    // No further match: the cursor leaves the last match to the left.
    QVERIFY(!box->findText(QStringLiteral("pallet"), true, effect));
    // Position 13 is the start of the last match, and its selection is gone.
    QCOMPARE(box->textCursor().position(), 13);
    QVERIFY(!box->textCursor().hasSelection());
    box->initializeFindText(false);
    QVERIFY(box->findText(QStringLiteral("crate"), false, effect));
    QCOMPARE(box->textCursor().selectionStart(), 7);
}

// selX counts from 1: the cursor after "ab" is at position 2 and gives 3. The limit of 6 also sets
// the length of the returned value, so four blanks are added.
void TestZAVTextBox::returnDataOfKindOne()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" fld="B" fmt="REC" limitCol="6" T="ab")"))));
    auto *box = screen.root->findChild<ZAVTextBox *>();
    QVERIFY(box);
    box->moveCursor(QTextCursor::End);
    QCOMPARE(returnData(box), QStringLiteral(R"(<DataIn><REC><B selX="3">ab    </B></REC></DataIn>)"));

    Screen unlimited;
    QVERIFY(unlimited.parse(screenXml(QStringLiteral(R"(Name="B" fld="B" fmt="REC" T="ab  c")"))));
    auto *free = unlimited.root->findChild<ZAVTextBox *>();
    // Without limit or width nothing is filled up, and the two blanks inside the text are kept.
    // The cursor was not moved, so position 0 gives selX 1.
    QCOMPARE(returnData(free), QStringLiteral(R"(<DataIn><REC><B selX="1">ab  c</B></REC></DataIn>)"));
}

// The variables carry the cursor column and row of a kind 2 box. Both count from 1 and refer to
// the wrapped rows.
void TestZAVTextBox::returnDataOfKindTwoWithVariables()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" fld="L" fmt="REC" type="2" limitCol="4")"),
                                   QStringLiteral(R"(<VAR type="selX" ft="2" fld="CX" fmt="CUR"/>)"
                                                  R"(<VAR type="selY" ft="2" fld="CY" fmt="CUR"/>)"
                                                  R"(<VAR type="other" ft="2" fld="XX" fmt="CUR"/>)"
                                                  R"(<VAR ft="2" fld="YY" fmt="CUR"/>)"
                                                  "<T>one</T><T>two three</T>"))));
    auto *box = screen.root->findChild<ZAVTextBox *>();
    QVERIFY(box);
    // Four VAR elements are given, but the one without a type creates no variable. The one of type
    // "other" is created and still writes nothing, so XX is missing from the result.
    QCOMPARE(box->findChildren<ZAVDataVariable *>().size(), 3);
    QCOMPARE(shown(box), QStringLiteral("one\ntwo \nthre\ne"));
    QTextCursor cursor = box->textCursor();
    // The first row and its break take four positions, so 6 lies two characters into "two ", which
    // is column 3 of row 2.
    cursor.setPosition(6);
    box->setTextCursor(cursor);
    QCOMPARE(returnData(box), QStringLiteral("<DataIn><CUR><CX>3</CX><CY>2</CY></CUR><REC>"
                                             "<Record R=\"1\"><L>one </L></Record>"
                                             "<Record R=\"2\"><L>two </L></Record>"
                                             "<Record R=\"3\"><L>thre</L></Record>"
                                             "<Record R=\"4\"><L>e   </L></Record></REC></DataIn>"));
}

// In kind 2 a width without a column limit just fills up short rows: "a" is padded to three
// characters, while "bcdef" is neither wrapped nor cut.
void TestZAVTextBox::kindTwoWithoutColumnLimitReturnsItsLines()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" fld="L" fmt="REC" type="2" sz="3")"),
                                   QStringLiteral("<T>a</T><T>bcdef</T>"))));
    ZAVTextBox *box = focusedBox(screen);
    QVERIFY(box);
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_G);
    QCOMPARE(returnData(box), QStringLiteral("<DataIn><REC><Record R=\"1\"><L>a  </L></Record>"
                                             "<Record R=\"2\"><L>bcdef</L></Record>"
                                             "<Record R=\"3\"><L>g  </L></Record></REC></DataIn>"));
}

// The key in lengthening must be refused, whereas Backspace must work although the shorter text
// still breaks the limit. In the first row seven characters remain against a limit of 5. Otherwise
// a user could never correct such a text.
void TestZAVTextBox::initialTextOverTheLimitIsKept_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("children");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("lengthening");
    QTest::addColumn<QString>("afterBackspace");

    QTest::newRow("kind 1 longer than limitCol") << R"(Name="B" limitCol="5" T="abcdefgh")" << "" << "abcdefgh"
                                                 << int(Qt::Key_X) << "abcdefg";
    QTest::newRow("kind 1 failing the validator") << R"(Name="B" ft="6" sz="4" T="12ab")" << "" << "12ab"
                                                  << int(Qt::Key_X) << "12a";
    // Backspace takes the "c" but leaves its empty row, so there are still three rows against a
    // limit of 2.
    QTest::newRow("kind 2 over the row limit") << R"(Name="B" type="2" limitCol="5" limitRow="2")"
                                               << "<T>a</T><T>b</T><T>c</T>" << "a\nb\nc" << int(Qt::Key_Return)
                                               << "a\nb\n";
}

void TestZAVTextBox::initialTextOverTheLimitIsKept()
{
    QFETCH(QString, attrs);
    QFETCH(QString, children);
    QFETCH(QString, initial);
    QFETCH(int, lengthening);
    QFETCH(QString, afterBackspace);
    Screen screen;
    QVERIFY(screen.parse(screenXml(attrs, children)));
    ZAVTextBox *box = focusedBox(screen);
    QVERIFY(box);
    QCOMPARE(shown(box), initial);
    // The cursor goes to the end so that Backspace takes the last character, as the expected texts
    // assume.
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key(lengthening));
    QCOMPARE(shown(box), initial);
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(shown(box), afterBackspace);
}

// Checks that no character is lost around a form feed. The newlines are removed before comparing,
// so the test does not fix where the rows break.
void TestZAVTextBox::formFeedRowIsShown()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" type="2" limitCol="3")"),
                                   QStringLiteral("<T>ab\fcdefg</T>"))));
    auto *box = screen.root->findChild<ZAVTextBox *>();
    QVERIFY(box);
    QVERIFY(shown(box).contains(QLatin1Char('\f')));
    QCOMPARE(QString(shown(box)).remove(QLatin1Char('\n')), QStringLiteral("ab\fcdefg"));
}

// selX and selY count from 1, and selY counts wrapped rows. "abc" and "abcde" with their breaks
// take 4 + 6 = 10 positions, and one more character leads to 11.
void TestZAVTextBox::initialCursorFromSelXAndSelY()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(Name="B" type="2" limitCol="5" selX="2" selY="3")"),
                                   QStringLiteral("<T>abc</T><T>abcdefgh</T>"))));
    auto *box = screen.root->findChild<ZAVTextBox *>();
    QVERIFY(box);
    // Row 3 is the wrapped part "fgh"; column 2 is after its first character.
    QCOMPARE(box->textCursor().position(), 11);

    Screen single;
    QVERIFY(single.parse(screenXml(QStringLiteral(R"(Name="B" limitCol="9" T="abcdef" selX="3")"))));
    // Without selY the column applies to the single text: selX 3 is position 2.
    QCOMPARE(single.root->findChild<ZAVTextBox *>()->textCursor().position(), 2);
}

// Creates the QApplication that widgets need and runs the slots. The moc file is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestZAVTextBox)
#include "tst_zavtextbox.moc"
