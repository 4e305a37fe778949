// Line edits from screen XML: host attributes with and without the attribute count, field types,
// upper case, the filter of unprintable characters, validation while typing and on send, a full
// field, the value setters with their factor, the cell editor's arrows, the find protocol, a scan
// through the keyboard buffer, paste, the recorder's comment, and the question-mark and asterisk
// pictures with their margins, click areas and the adopted question-mark button.

#include "widgettestsupport.h"

#include "recordingtestmanager.h"
#include "zavdatavalidator.h"
#include "zavkeyboardbuffer.h"
#include "zavlineedit.h"
#include "zavpushbutton.h"

#include <QAction>
#include <QClipboard>
#include <QDomDocument>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include "testsupport.h"

using namespace WidgetTest;

// Builds line edits from small screen XML strings, or directly for a few cases, and checks them by
// simulated keys, mouse clicks and direct calls. Most tests are table driven: a data function
// lists XML attributes with the expected results, and its partner parses them, finds the field by
// name, acts on it and compares text, properties, signal counts and the XML the field hands back.
// The test class holds no members, so each test creates its own screen or field. The clipboard and
// the keyboard buffer's static timing settings do outlive the test that sets them. Tests that
// depend on focus show the window and wait for it before they act.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// Collects what the objects would send, in list order, under one DataIn root and returns it as a
// string. The optional outputs receive the error texts and whether all objects succeeded; an empty
// list gives an empty DataIn element and true.
QString returnData(const QList<ZAVCommonObject *> &objects, QStringList *errorsOut = nullptr, bool *ok = nullptr,
                   bool transmit = true)
{
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    bool result = true;
    // The call stands left of the && on purpose: after one failure the remaining objects are still
    // asked. With the operands swapped, a second invalid field would never add its error, and
    // twoInvalidFieldsOnSend counts two.
    for (ZAVCommonObject *object : objects)
        result = object->appendObjectData(node, transmit, errors, nullptr, QString(), nullptr) && result;
    if (errorsOut)
        *errorsOut = errors;
    if (ok)
        *ok = result;
    // An indent of -1 makes QDom add no indentation or line breaks between elements, so the tests
    // can compare against one-line literals.
    return doc.toString(-1);
}

// Pixels of the error wave's pure red.
int redPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The bounds are strict: (255, 0, 0) counts, while white fails on green and blue and
            // black fails on red. Paler, antialiased edges of the wave may drop out, which is why
            // callers test for more than zero and not for an exact number.
            count += (c.red() > 200 && c.green() < 90 && c.blue() < 90) ? 1 : 0;
        }
    return count;
}

// The fields go in as raw markup, so a caller must escape special characters in its attribute
// values itself, as recorderComment does with &lt;.
QString screenXml(const QString &fields)
{
    return QStringLiteral(R"(<SubDisplay Name="D" fmt="REC">%1</SubDisplay>)").arg(fields);
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data is
// not a test itself: it fills the table for the slot of the same name without the suffix, which
// then runs once per row. The names must therefore match exactly, or QFETCH finds no data.
class TestZAVLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void attributes_data();
    void attributes();
    void passwordWhateverTheCount();
    void typing_data();
    void typing();
    void validationWhileTyping();
    void twoInvalidFieldsOnSend();
    void fullField_data();
    void fullField();
    void valueSetters();
    void factor_data();
    void factor();
    void cellEditorArrows_data();
    void cellEditorArrows();
    void findText();
    void scanThroughKeyboardBuffer_data();
    void scanThroughKeyboardBuffer();
    void pasteIsTrimmed();
    void recorderComment();
    void iconMargins_data();
    void iconMargins();
    void iconClicks_data();
    void iconClicks();
    void triggerAtPosition();
    void adoptedQuestionMarkButton();
};

// Each row gives the attributes added to a field that already has Name and fld, followed by the
// state expected straight after parsing, with no user input.
void TestZAVLineEdit::attributes_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("questionMark");
    QTest::addColumn<QString>("qmProperty");
    QTest::addColumn<QString>("text");
    // A QVariant and not a bool, because three outcomes are told apart: property not set (invalid
    // variant), true and false.
    QTest::addColumn<QVariant>("setFocus");

    // Alignment flags travel as int, and the test casts the field's alignment the same way before
    // it compares.
    const int left = int(Qt::AlignLeft | Qt::AlignVCenter);
    const int right = int(Qt::AlignRight | Qt::AlignVCenter);
    QTest::newRow("no type: read only, left") << "" << true << left << false << false << "" << "" << QVariant();
    QTest::newRow("type 2: editable") << R"(type="2")" << false << left << false << false << "" << "" << QVariant();
    QTest::newRow("short name ft") << R"(ft="2")" << false << left << false << false << "" << "" << QVariant();
    // For this type the attribute is kept as the property "qm" but yields no picture, so
    // qmProperty is "true" while questionMark stays false. The type 10 row below expects both.
    QTest::newRow("numeric right, qm only a property")
        << R"(type="6" qm="1" auto="0")" << false << right << false << false << "true" << "" << QVariant();
    // Without a type the field is read only, and ro="false" does not lift that. The next row shows
    // the other direction: ro="1" does lock an editable type.
    QTest::newRow("ro false keeps a field without input bit read only")
        << R"(ro="false" sz="3")" << true << left << false << false << "" << "" << QVariant();
    QTest::newRow("ro true on an input field") << R"(type="2" ro="1")" << true << left << false << false << ""
                                                << "" << QVariant();
    QTest::newRow("text field with qm") << R"(type="10" qm="true" factor="2")" << false << left << false << true
                                        << "true" << "" << QVariant();
    QTest::newRow("MDT counted") << R"(type="2" T="abc" MDT="1" filterUnprintableChars="0")" << false << left
                                 << true << false << "" << "abc" << QVariant();
    // MDT stands last, behind factor and clickFunction, so the expected modified state of true
    // proves that reading went on past them.
    QTest::newRow("uncounted attributes do not stop the reading")
        << R"(type="2" factor="3" clickFunction="f" MDT="1")" << false << left << true << false << "" << ""
        << QVariant();
    // With both attributes present, s="1" decides and the property is true, although sel="0"
    // follows. The next row has sel="0" alone and expects false, so the two rows together pin the
    // precedence.
    QTest::newRow("s before sel") << R"(type="2" s="1" sel="0")" << false << left << false << false << "" << ""
                                  << QVariant(true);
    QTest::newRow("sel alone") << R"(type="2" sel="0")" << false << left << false << false << "" << ""
                               << QVariant(false);
    // The expected text is computed from the system locale and not written out: 1234.5 becomes
    // 1,234.50 under US English settings and 1.234,50 under German ones. The separators also make
    // the shown text longer than sz="5".
    QTest::newRow("numeric value formatted")
        << R"(type="6" sz="5" d="2" ec="J" T="1234.5")" << false << right << false << false << ""
        << QLocale::system().toString(1234.5, 'f', 2) << QVariant();
}

void TestZAVLineEdit::attributes()
{
    QFETCH(QString, attrs);
    QFETCH(bool, readOnly);
    QFETCH(int, alignment);
    QFETCH(bool, modified);
    QFETCH(bool, questionMark);
    QFETCH(QString, qmProperty);
    QFETCH(QString, text);
    QFETCH(QVariant, setFocus);

    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(<LineEdit Name="L" fld="F" %1/>)").arg(attrs))));
    auto *field = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    QVERIFY(field);
    QCOMPARE(field->isReadOnly(), readOnly);
    QCOMPARE(field->property("readonly").toBool(), readOnly);
    QCOMPARE(int(field->alignment()), alignment);
    QCOMPARE(field->isModified(), modified);
    QCOMPARE(field->hasQuestionMark(), questionMark);
    // A missing property is folded into an empty string, so an empty qmProperty in a row stands
    // for "not set".
    QCOMPARE(field->property("qm").isValid() ? field->property("qm").toString() : QString(), qmProperty);
    QCOMPARE(field->text(), text);
    QCOMPARE(field->property("setFocus"), setFocus);
    // Comparing two booleans checks both directions: a read-only field must have exactly
    // Qt::ClickFocus, which keeps it out of the Tab chain, and an editable one must have some
    // other policy.
    QCOMPARE(field->focusPolicy() == Qt::ClickFocus, readOnly);
}

void TestZAVLineEdit::passwordWhateverTheCount()
{
    Screen screen;
    // "type" and "Name" are all the attributes the count knows of: "pwd" still hides the text.
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(<LineEdit Name="P" type="2" pwd="1"/>)"))));
    auto *field = screen.find<ZAVLineEdit>(QStringLiteral("P"));
    QVERIFY(field);
    QCOMPARE(field->echoMode(), QLineEdit::Password);
}

// The columns separate what the field shows from what it returns, because a read-only field may
// show text and still send nothing.
void TestZAVLineEdit::typing_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("returned");

    QTest::newRow("text field upper-cases") << R"(type="10")" << "abc" << "ABC" << "<DataIn><REC><F>ABC</F></REC></DataIn>";
    QTest::newRow("lc keeps the case") << R"(type="10" lc="true")" << "abc" << "abc"
                                       << "<DataIn><REC><F>abc</F></REC></DataIn>";
    QTest::newRow("plain input keeps the case") << R"(type="2")" << "aB" << "aB"
                                                << "<DataIn><REC><F>aB</F></REC></DataIn>";
    // With sz="3" the keys d, e and f are dropped as they arrive, so "abcdef" leaves "abc" both on
    // screen and in the returned data.
    QTest::newRow("maximum length from size") << R"(type="2" sz="3")" << "abcdef" << "abc"
                                              << "<DataIn><REC><F>abc</F></REC></DataIn>";
    // Nothing at all is created for the field: the expected root is empty, without even the REC
    // element.
    QTest::newRow("read only returns nothing") << R"(type="2" ro="1")" << "abc" << "" << "<DataIn/>";
}

void TestZAVLineEdit::typing()
{
    QFETCH(QString, attrs);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, returned);

    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(<LineEdit Name="L" fld="F" fmt="REC" %1/>)").arg(attrs))));
    auto *field = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    QVERIFY(field);
    // The key events are sent straight to the widget, so the window needs to be neither shown nor
    // active here. Typing also marks the line edit as modified, without which its text would not
    // be returned; recorderComment shows the unmodified case.
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), shown);
    QCOMPARE(returnData({field}), returned);
}

// Takes one field from invalid to acceptable and compares state, tooltip and picture at both
// points. With the range 10 to 20, "5" must be rejected and "15" accepted.
void TestZAVLineEdit::validationWhileTyping()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(
        QStringLiteral(R"(<LineEdit Name="L" fld="F" fmt="REC" type="6" sz="3" Range="10#SEP#20" tT="Tip"/>)"))));
    auto *field = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    QVERIFY(field && field->dataValidator());
    // A fixed size gives both grabs the same geometry, so they differ by the field's state and not
    // by its layout.
    field->resize(120, 24);

    QTest::keyClicks(field, QStringLiteral("5"));
    QCOMPARE(field->validationState(), int(QValidator::Invalid));
    QVERIFY(field->toolTip().startsWith(QStringLiteral("Tip")));
    // "Tip" has three characters, so a longer tooltip means that an error text was appended to it.
    // Once the input is acceptable, the tooltip must be back to exactly "Tip".
    QVERIFY(field->toolTip().size() > 3);
    // The error wave is drawn: the field no longer looks like a valid one.
    const QImage invalid = field->grab().toImage();
    QTest::keyClick(field, Qt::Key_Backspace);
    // The state is read only after both keys, since "1" on its own still lies outside the range.
    QTest::keyClicks(field, QStringLiteral("15"));
    QCOMPARE(field->validationState(), int(QValidator::Acceptable));
    QCOMPARE(field->toolTip(), QStringLiteral("Tip"));
    const QImage valid = field->grab().toImage();
    QVERIFY(redPixels(invalid) > 0);
    QCOMPARE(redPixels(valid), 0);
}

// Checks that sending does not stop at the first invalid field. A holds 5 and B holds 7, both
// outside 10 to 20, and C holds 15; MDT="1" marks all three as modified, so they take part without
// any typing.
void TestZAVLineEdit::twoInvalidFieldsOnSend()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(
        R"(<LineEdit Name="A" fld="A" fmt="REC" type="6" sz="3" Range="10#SEP#20" T="5" MDT="1" x="1"/>)"
        R"(<LineEdit Name="B" fld="B" fmt="REC" type="6" sz="3" Range="10#SEP#20" T="7" MDT="1" x="2"/>)"
        R"(<LineEdit Name="C" fld="C" fmt="REC" type="6" sz="3" Range="10#SEP#20" T="15" MDT="1" x="3"/>)"))));
    auto *a = screen.find<ZAVLineEdit>(QStringLiteral("A"));
    auto *b = screen.find<ZAVLineEdit>(QStringLiteral("B"));
    auto *c = screen.find<ZAVLineEdit>(QStringLiteral("C"));
    QVERIFY(a && b && c);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    QStringList errors;
    bool ok = true;
    const QString data = returnData({a, b, c}, &errors, &ok);
    QVERIFY(!ok);
    QCOMPARE(errors.size(), 2);
    QVERIFY(errors.at(0).startsWith(QStringLiteral("<br>")));
    // The focus must land on the first invalid field in the order of the list, not on B, which
    // failed last.
    ZAV_TRY_VERIFY(a->hasFocus());
    // An invalid field leaves no element behind, while the valid one is still written although the
    // overall result is false.
    QCOMPARE(data, QStringLiteral("<DataIn><REC><C>15</C></REC></DataIn>"));
}

// The rows cover what may follow the last character that fits: a display request, a move of the
// focus to the next field, or neither.
void TestZAVLineEdit::fullField_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("advanced");

    QTest::newRow("auto sends the display") << R"(type="2" sz="5" auto="1")" << "abcde" << 1 << false;
    QTest::newRow("without auto the focus moves on") << R"(type="2" sz="5")" << "abcde" << 0 << true;
    // Four of five characters are typed, so the field is not full and auto has nothing to react
    // to.
    QTest::newRow("not yet full") << R"(type="2" sz="5" auto="1")" << "abcd" << 0 << false;
    // The fifth key does fill the field, but "abcdx" is not the listed value, so validation holds
    // back the request that "abcde" would cause.
    QTest::newRow("an invalid last character does neither")
        << R"(type="2" sz="5" auto="1" Values="ABCDE#SEP#")" << "abcdx" << 0 << false;
}

void TestZAVLineEdit::fullField()
{
    QFETCH(QString, attrs);
    QFETCH(QString, typed);
    QFETCH(int, requests);
    QFETCH(bool, advanced);

    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(<LineEdit Name="L" fld="F" %1/><LineEdit Name="N" type="2"/>)")
                                       .arg(attrs))));
    auto *field = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    auto *next = screen.find<ZAVLineEdit>(QStringLiteral("N"));
    QVERIFY(field && next);
    screen.rootWidget()->show();
    // Widgets receive keyboard focus only in an active window, so being exposed is not enough for
    // this test.
    QVERIFY(QTest::qWaitForWindowActive(screen.rootWidget(), ZavTest::hangBoundMs()));
    field->setFocus();
    ZAV_TRY_VERIFY(field->hasFocus());
    // The signal is overloaded, and qOverload selects the signature by its parameter type. The spy
    // is attached once the field has focus, so it counts only what the typing causes.
    QSignalSpy spy(field, qOverload<ZAVCommonObject::RequestType>(&ZAVLineEdit::triggerDisplayRequest));
    QTest::keyClicks(field, typed);
    QCOMPARE(spy.count(), requests);
    QCOMPARE(next->hasFocus(), advanced);
}

// Covers the setters on a numeric field and on a text field with auto="1": display format,
// modified flag, requests, and finally the returned XML.
void TestZAVLineEdit::valueSetters()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(
        R"(<LineEdit Name="N" fld="N" fmt="REC" type="6" sz="5" d="2" ec="J"/><LineEdit Name="T" fld="T" fmt="REC" type="2" T="abc" auto="1"/>)"))));
    auto *number = screen.find<ZAVLineEdit>(QStringLiteral("N"));
    auto *text = screen.find<ZAVLineEdit>(QStringLiteral("T"));
    QVERIFY(number && text);
    number->setValue(12.5);
    QCOMPARE(number->text(), QLocale::system().toString(12.5, 'f', 2));
    QVERIFY(number->isModified());

    QSignalSpy spy(text, qOverload<ZAVCommonObject::RequestType>(&ZAVLineEdit::triggerDisplayRequest));
    // Setting the value the field already has is no change: no request is sent and the modified
    // flag stays clear. The different value "xyz" then causes exactly one request and sets the
    // flag.
    text->setValue(QStringLiteral("abc"));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!text->isModified());
    text->setValue(QStringLiteral("xyz"));
    QCOMPARE(spy.count(), 1);
    QVERIFY(text->isModified());
    text->clearValue();
    // The number goes out as 12.50 with a point, whatever decimal sign the locale put on the
    // screen. The cleared text field is still returned, as an element with empty content, so that
    // the receiver learns of the deletion.
    QCOMPARE(returnData({number, text}),
             QStringLiteral("<DataIn><REC><N>12.50</N><T></T></REC></DataIn>"));
}

void TestZAVLineEdit::factor_data()
{
    QTest::addColumn<QString>("factor");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("returned");

    QTest::newRow("factor 10") << R"(factor="10")" << 10.0 << "25.00";
    // A factor of 0 is not taken over: getFactor stays at 1, and 2.5 is returned as 2.50 and not
    // as 0.00. In the row above, 2.5 times 10 gives 25.00.
    QTest::newRow("factor 0 keeps 1") << R"(factor="0")" << 1.0 << "2.50";
    QTest::newRow("no factor") << "" << 1.0 << "2.50";
}

void TestZAVLineEdit::factor()
{
    QFETCH(QString, factor);
    QFETCH(double, stored);
    QFETCH(QString, returned);

    Screen screen;
    QVERIFY(screen.parse(screenXml(
        QStringLiteral(R"(<LineEdit Name="N" fld="N" fmt="REC" type="6" sz="5" d="2" ec="J" %1/>)").arg(factor))));
    auto *number = screen.find<ZAVLineEdit>(QStringLiteral("N"));
    QVERIFY(number);
    QCOMPARE(number->getFactor(), stored);
    number->setValueFactorized(2.5);
    QCOMPARE(returnData({number}), QStringLiteral("<DataIn><REC><N>%1</N></REC></DataIn>").arg(returned));
}

// The text is always "abcd", so the cursor positions run from 0 to 4. leftToTable means that the
// field leaves the key event unaccepted for the surrounding table.
void TestZAVLineEdit::cellEditorArrows_data()
{
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("cellEditor");
    QTest::addColumn<bool>("leftToTable");

    QTest::newRow("left at the start") << 0 << false << int(Qt::Key_Left) << true << true;
    QTest::newRow("left inside") << 2 << false << int(Qt::Key_Left) << true << false;
    // In a plain QLineEdit the left arrow would only drop the selection. In a cell editor a fully
    // selected text counts as being at the edge, although the cursor stands at 4.
    QTest::newRow("left over a full selection") << 4 << true << int(Qt::Key_Left) << true << true;
    QTest::newRow("right at the end") << 4 << false << int(Qt::Key_Right) << true << true;
    QTest::newRow("right inside") << 1 << false << int(Qt::Key_Right) << true << false;
    // Same position and key as the first row, but without the cell editor type: the arrow stays
    // with the field even at its start.
    QTest::newRow("plain field keeps the arrow") << 0 << false << int(Qt::Key_Left) << false << false;
}

void TestZAVLineEdit::cellEditorArrows()
{
    QFETCH(int, cursor);
    QFETCH(bool, selectAll);
    QFETCH(int, key);
    QFETCH(bool, cellEditor);
    QFETCH(bool, leftToTable);

    ZAVLineEdit field{ZAVDataFormater::FieldTypes(ZAVDataFormater::InputField)};
    if (cellEditor)
        field.setInternalType(ZAVDataFormater::InternalTypes(ZAVLineEdit::CellEditorType));
    field.setText(QStringLiteral("abcd"));
    field.setCursorPosition(cursor);
    if (selectAll)
        field.selectAll();
    // A new event starts out accepted, so an unaccepted one afterwards means that the field called
    // ignore. Qt then offers such a key to the parent widget; this field has none, so the flag can
    // be read right after sendEvent.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&field, &event);
    QCOMPARE(!event.isAccepted(), leftToTable);
}

// The text "Pallet PAL" contains no lower-case "pal", so the hits below depend on a comparison
// that ignores case.
void TestZAVLineEdit::findText()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(<LineEdit Name="L" type="2" T="Pallet PAL"/>)"))));
    auto *field = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    QVERIFY(field);
    QVERIFY(field->property("searchAllowed").toBool());
    // The find protocol of the window's search: invoked by name, directly.
    QVERIFY(QMetaObject::invokeMethod(field, "initializeFindText", Qt::DirectConnection, Q_ARG(bool, true)));
    // The second round repeats the identical search and must succeed again, so a hit may not use
    // up the match or depend on the first call.
    for (int round = 0; round < 2; ++round) {
        bool found = false;
        bool effect = false;
        // invokeMethod looks the method up by name and argument types at run time and returns
        // false if the signature does not fit. The bool reference and the return value work only
        // because the connection is direct, which keeps the call synchronous.
        QVERIFY(QMetaObject::invokeMethod(field, "findText", Qt::DirectConnection, Q_RETURN_ARG(bool, found),
                                          Q_ARG(QString, QStringLiteral("pal")), Q_ARG(bool, true),
                                          Q_ARG(bool &, effect)));
        QVERIFY(found);
        QVERIFY(!effect);
        // A hit is reported without selecting the matching characters.
        QVERIFY(!field->hasSelectedText());
    }
    bool effect = false;
    QVERIFY(field->findText(QStringLiteral("PAL"), false, effect));
    QVERIFY(!field->findText(QStringLiteral("crate"), true, effect));
}

void TestZAVLineEdit::scanThroughKeyboardBuffer_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("advanced");

    QTest::newRow("auto sends") << R"(auto="1")" << 1 << false;
    QTest::newRow("otherwise the next field") << "" << 0 << true;
}

void TestZAVLineEdit::scanThroughKeyboardBuffer()
{
    QFETCH(QString, attrs);
    QFETCH(int, requests);
    QFETCH(bool, advanced);

    // Both settings are static and are not reset at the end, so they stay in force for later tests
    // in this process.
    ZAVKeyboardBuffer::setReplayDelay(20);
    ZAVKeyboardBuffer::setScanTimeout(2000);
    Screen screen;
    QVERIFY(screen.parse(screenXml(
        QStringLiteral(R"(<LineEdit Name="L" fld="F" fmt="REC" type="2" %1/><LineEdit Name="N" type="2"/>)").arg(attrs))));
    auto *field = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    auto *next = screen.find<ZAVLineEdit>(QStringLiteral("N"));
    QVERIFY(field && next);
    ZAVKeyboardBuffer buffer(QStringLiteral("S1"));
    QString error;
    // Sets the characters that frame a scan: 0x02 opens it and 0x0D closes it. They match the
    // first and last key events sent below.
    QVERIFY2(buffer.setScannerInputOptions(QStringLiteral("0x02"), QStringLiteral("0x0D"), QString(), error),
             qPrintable(error));
    // Both fields get the filter, because the focus may move to the second one when the scan is
    // complete.
    field->installEventFilter(&buffer);
    next->installEventFilter(&buffer);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowActive(screen.rootWidget(), ZavTest::hangBoundMs()));
    field->setFocus();
    ZAV_TRY_VERIFY(field->hasFocus());
    QSignalSpy spy(field, qOverload<ZAVCommonObject::RequestType>(&ZAVLineEdit::triggerDisplayRequest));

    // The text is given explicitly, so the control characters \x02 and \r reach the filter as
    // event text. All events go to the first field, wherever the focus is at that moment.
    auto send = [&](int key, const QString &text, Qt::KeyboardModifiers modifiers) {
        QTest::sendKeyEvent(QTest::Press, field, Qt::Key(key), text, modifiers);
        QTest::sendKeyEvent(QTest::Release, field, Qt::Key(key), text, modifiers);
    };
    send(Qt::Key_B, QStringLiteral("\x02"), Qt::ControlModifier);
    send(Qt::Key_4, QStringLiteral("4"), Qt::NoModifier);
    send(Qt::Key_2, QStringLiteral("2"), Qt::NoModifier);
    send(Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier);
    // The expected text is "42" alone, so neither framing character may end up in the field.
    ZAV_TRY_COMPARE(field->text(), QStringLiteral("42"));
    // Folds two results into one number, so that both are checked at the same moment: requests
    // count 1 each and a moved focus counts 10. The auto row expects 1 and the other row 10; a
    // field that did both would give 11.
    ZAV_TRY_COMPARE(spy.count() + (next->hasFocus() ? 10 : 0), requests + (advanced ? 10 : 0));
    QCOMPARE(returnData({field}), QStringLiteral("<DataIn><REC><F>42</F></REC></DataIn>"));
}

void TestZAVLineEdit::pasteIsTrimmed()
{
    QClipboard *clipboard = QApplication::clipboard();
    ZAVLineEdit field{ZAVDataFormater::FieldTypes(ZAVDataFormater::InputField)};
    clipboard->setText(QStringLiteral("  4711 \t"));
    QTest::keySequence(&field, QKeySequence::Paste);
    QCOMPARE(field.text(), QStringLiteral("4711"));

    // The standard menu's paste entry reaches the same slot.
    field.clear();
    // The caller owns the returned menu; unique_ptr deletes it at the end of the test.
    std::unique_ptr<QMenu> menu(field.createStandardMenu());
    QAction *pasteAction = nullptr;
    for (QAction *action : menu->actions()) {
        // The entry is found by its untranslated label, and by prefix, since a shortcut text may
        // follow it.
        if (action->text().startsWith(QStringLiteral("&Paste")))
            pasteAction = action;
    }
    QVERIFY(pasteAction);
    pasteAction->trigger();
    QCOMPARE(field.text(), QStringLiteral("4711"));

    // The clipboard still holds the padded 4711 here, so the empty result shows that a field
    // without a type refuses the paste, not that there was nothing to paste.
    ZAVLineEdit readOnly(ZAVDataFormater::NoFieldType);
    readOnly.paste();
    QCOMPARE(readOnly.text(), QString());
}

// Neither field is modified, so nothing is returned at first. With a recording manager attached,
// the plain field's value is written as an XML comment, while the password field leaves no trace,
// so its text cannot get into a recording.
void TestZAVLineEdit::recorderComment()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(
        R"(<LineEdit Name="L" fld="F" fmt="REC" type="2" T="a&lt;b"/><LineEdit Name="P" fld="P" fmt="REC" type="2" pwd="1" T="secret"/>)"))));
    auto *field = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    auto *password = screen.find<ZAVLineEdit>(QStringLiteral("P"));
    QVERIFY(field && password);
    QCOMPARE(returnData({field, password}), QStringLiteral("<DataIn/>"));

    RecordingTestManager recorder;
    field->setTestManager(&recorder);
    password->setTestManager(&recorder);
    // The parsed value a<b is escaped again inside the comment. The line break after the comment
    // belongs to the expected string, although returnData asks for no indentation.
    QCOMPARE(returnData({field, password}), QStringLiteral("<DataIn><REC><!-- <F>a&lt;b</F> -->\n</REC></DataIn>"));
    // State 0 switches the comment off while the manager stays attached, and the output returns to
    // the empty root.
    recorder.setState(0);
    QCOMPARE(returnData({field, password}), QStringLiteral("<DataIn/>"));
}

// Each row has only one of the two pictures, and the column for the other one is not looked at.
void TestZAVLineEdit::iconMargins_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("questionAtLeft");
    QTest::addColumn<bool>("asteriskAtRight");

    QTest::newRow("qm left to right") << R"(qm="1")" << int(Qt::LeftToRight) << true << false;
    QTest::newRow("qm right to left") << R"(qm="1")" << int(Qt::RightToLeft) << false << false;
    QTest::newRow("ast left to right") << R"(ast="1")" << int(Qt::LeftToRight) << false << true;
    QTest::newRow("ast right to left") << R"(ast="1")" << int(Qt::RightToLeft) << false << false;
}

void TestZAVLineEdit::iconMargins()
{
    QFETCH(QString, attrs);
    QFETCH(int, direction);
    QFETCH(bool, questionAtLeft);
    QFETCH(bool, asteriskAtRight);

    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(<LineEdit Name="L" type="10" %1/>)").arg(attrs))));
    auto *field = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    QVERIFY(field);
    field->setLayoutDirection(Qt::LayoutDirection(direction));
    // The raster of 9 by 20 leads to the numbers below: a margin of 9px and a question mark of 9
    // by 18 pixels. It is set on the root widget before the window is shown.
    const QSizeF raster(9.0, 20.0);
    screen.rootWidget()->setProperty("FontRasterSize", raster);
    screen.rootWidget()->resize(300, 60);
    field->resize(200, 24);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    const int contentsWidth = field->contentsRect().width();
    if (field->hasQuestionMark()) {
        // The comparison is literal, including the two blanks before the number. The rule names
        // margin-left in both layout directions, even though the click area moves to the right
        // edge for right to left.
        QCOMPARE(field->styleSheet().count(QStringLiteral("ZAVLineEdit{margin-left:  9px;}")), 1);
        QCOMPARE(field->questionMarkImage().size(), QSize(9, 18));
        const QRect area = field->questionMarkArea().boundingRect();
        // With a contents width of 200, for example, the area would start at 0 for left to right
        // and at 191 for right to left. The asterisk below is mirrored: right edge first, then 0.
        QCOMPARE(area.x(), questionAtLeft ? 0 : contentsWidth - 9);
        QCOMPARE(area.y(), 1);
    }
    if (field->hasAsterisk()) {
        QCOMPARE(field->styleSheet().count(QStringLiteral("ZAVLineEdit{margin-right:  9px;}")), 1);
        const QRect area = field->asteriskArea().boundingRect();
        QCOMPARE(area.x(), asteriskAtRight ? contentsWidth - 9 : 0);
    }
    // A second rule replaces the first instead of adding one.
    field->setPaddingLeft(12);
    field->setPaddingLeft(14);
    // One occurrence is expected after two calls, and in the question-mark rows the 9px rule is
    // replaced as well.
    QCOMPARE(field->styleSheet().count(QStringLiteral("margin-left:")), 1);
    QVERIFY(field->styleSheet().contains(QStringLiteral("ZAVLineEdit{margin-left:  14px;}")));
}

void TestZAVLineEdit::iconClicks_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<bool>("onQuestionMark");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("requests");

    // The question mark replaces the whole text "AB" and sends a request. In the next row the
    // asterisk only inserts its character and sends nothing.
    QTest::newRow("question mark sends ?") << R"(type="10" qm="1" ast="1" T="AB")" << true << "?" << 1;
    QTest::newRow("asterisk inserts at the cursor") << R"(type="10" qm="1" ast="1" T="AB")" << false << "AB*" << 0;
    QTest::newRow("read only ignores the picture") << R"(type="10" qm="1" ro="1" T="AB")" << true << "AB" << 0;
    QTest::newRow("cursor column of a numeric field has no picture") << R"(type="6" qm="1" T="12")" << true << "12"
                                                                     << 0;
}

void TestZAVLineEdit::iconClicks()
{
    QFETCH(QString, attrs);
    QFETCH(bool, onQuestionMark);
    QFETCH(QString, text);
    QFETCH(int, requests);

    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(<LineEdit Name="L" fld="F" fmt="REC" %1/>)").arg(attrs))));
    auto *field = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    QVERIFY(field);
    screen.rootWidget()->resize(300, 60);
    field->resize(200, 24);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    // Puts the cursor behind "AB" without selecting anything, so the asterisk is expected as
    // "AB*".
    field->end(false);
    QSignalSpy spy(field, qOverload<ZAVCommonObject::RequestType>(&ZAVLineEdit::triggerDisplayRequest));
    // Three pixels in from the left or right edge of the contents, where the two pictures lie in a
    // left-to-right layout.
    const QPoint at = onQuestionMark ? QPoint(3, 5) : QPoint(field->contentsRect().width() - 3, 5);
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(field->text(), text);
    QCOMPARE(spy.count(), requests);
    if (requests)
        QCOMPARE(returnData({field}), QStringLiteral("<DataIn><REC><F>?</F></REC></DataIn>"));
}

// Calls the function first beside the picture and then on it, starting while another field has the
// focus.
void TestZAVLineEdit::triggerAtPosition()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(<LineEdit Name="L" type="10" qm="1"/><LineEdit Name="N" type="2"/>)"))));
    auto *field = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    auto *other = screen.find<ZAVLineEdit>(QStringLiteral("N"));
    QVERIFY(field && other);
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowActive(screen.rootWidget(), ZavTest::hangBoundMs()));
    other->setFocus();
    ZAV_TRY_VERIFY(other->hasFocus());
    QSignalSpy spy(field, qOverload<ZAVCommonObject::RequestType>(&ZAVLineEdit::triggerDisplayRequest));

    field->triggerFunctionAtPosition(QPoint(150, 5));
    // The request is remembered in a dynamic property until the focus has arrived, and must then
    // be removed, or it would still be pending at a later focus change. The point at x = 150 lies
    // off the picture, so no request follows.
    QVERIFY(field->property("triggerFunctionAtPosition").isValid());
    ZAV_TRY_VERIFY(field->hasFocus());
    QVERIFY(!field->property("triggerFunctionAtPosition").isValid());
    QCOMPARE(spy.count(), 0);

    field->triggerFunctionAtPosition(QPoint(2, 4));
    // wait() returns true only for a signal emitted while it runs, so the request has to come from
    // the event loop and not from within the call above.
    QVERIFY(spy.wait(ZavTest::hangBoundMs()));
    QCOMPARE(field->text(), QStringLiteral("?"));
}

// A button named with the prefix "unconnected" is taken over by a field that follows it in the
// XML. The click then works like one on a question-mark picture.
void TestZAVLineEdit::adoptedQuestionMarkButton()
{
    Screen screen;
    QVERIFY(screen.parse(screenXml(QStringLiteral(R"(<Button Name="unconnectedHelp" T="?"/>)"
                                                  R"(<LineEdit Name="L" fld="F" fmt="REC" type="10"/>)"
                                                  R"(<LineEdit Name="M" fld="M" fmt="REC" type="10"/>)"))));
    auto *field = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    auto *second = screen.find<ZAVLineEdit>(QStringLiteral("M"));
    // The button is found as "Help": the prefix is no longer part of its name after parsing.
    auto *button = screen.find<ZAVPushButton>(QStringLiteral("Help"));
    QVERIFY(field && second && button);
    QCOMPARE(button->getButtonType(), 1);
    QCOMPARE(button->focusPolicy(), Qt::ClickFocus);
    QVERIFY(button->isEnabled());
    QSignalSpy fieldSpy(field, qOverload<ZAVCommonObject::RequestType>(&ZAVLineEdit::triggerDisplayRequest));
    QSignalSpy buttonSpy(button, qOverload<>(&ZAVPushButton::triggerDisplayRequest));
    button->click();
    QCOMPARE(field->text(), QStringLiteral("?"));
    // Only the first of the two fields adopts the button; the second, of the same type, stays
    // empty.
    QCOMPARE(second->text(), QString());
    QCOMPARE(fieldSpy.count(), 1);
    // The click is answered by the field's request alone. If the button sent its own as well, one
    // click would ask for the display twice.
    QCOMPARE(buttonSpy.count(), 0);
}

QT_WARNING_POP

QTEST_MAIN(TestZAVLineEdit)
#include "tst_zavlineedit.moc"
