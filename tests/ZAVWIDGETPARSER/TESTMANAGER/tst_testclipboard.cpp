// The test clipboard: what the recorder writes for clipboard outputs (put-ins, check digits,
// system values, parameters, comparisons) and inputs of fields and tables, the value a replay
// puts into a field from a record, and the recorder's key commands on a shown display.

#include "widgettestsupport.h"

#include "testmanager.h"
#include "zavcheckbox.h"
#include "zavcombobox.h"
#include "zavconfig.h"
#include "zavlineedit.h"
#include "zavtableview.h"

#include <QApplication>
#include <QDomDocument>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include "testsupport.h"

namespace {

using Clipboard = QMap<QString, QString>;

// An element with its attributes sorted and its children, as one line.
QString canonical(const QDomElement &element)
{
    // A null element gives an empty string, so a row that expects nothing recorded can simply
    // compare with "".
    if (element.isNull())
        return QString();
    // The attribute map of a DOM element has no dependable order. Sorting the finished
    // name="value" pieces makes the line comparable with a literal, so expected strings in the
    // tables must list their attributes alphabetically, as in checkdigit, len, pos. Upper case
    // sorts before lower case.
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes << QStringLiteral(" %1=\"%2\"").arg(map.item(i).nodeName(), map.item(i).nodeValue());
    attributes.sort();
    QString inner;
    // Child order is kept, unlike attribute order, because the order of recorded entries is part
    // of what the tests check. Text goes in through nodeValue() and is not escaped again.
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling())
        inner += node.isElement() ? canonical(node.toElement()) : node.nodeValue();
    return QLatin1Char('<') + element.tagName() + attributes.join(QString()) + QLatin1Char('>') + inner
        + QStringLiteral("</") + element.tagName() + QLatin1Char('>');
}

// Joins the canonical form of the child elements and leaves out the parent's own tag and direct
// text. A null parent has no children and yields "", the same result as an existing but empty
// parent.
QString childText(const QDomElement &element)
{
    QString out;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        out += canonical(child);
    return out;
}

// Attributes of the display root, filled into %1 by init() and showDisplay(). systemValues() reads
// them back: user as SYS_UserName "ANNA", firmNr as SYS_CompanyNumber "10" and konzNr as
// SYS_HoldingNumber "2", so a change here changes those expectations.
const QString kHeader = QStringLiteral(R"(dds="LGDSP1" fmt="F1" user="ANNA" firmNr="10" konzNr="2")");

} // namespace

// Qt Test runs the private slots in declaration order and pairs each one with the slot of the same
// name ending in _data. init() and cleanup() run around each data row, so each row starts with a
// new manager, configuration folder and display. Recording tests call the manager and compare the
// XML of the current user input; the replay test writes a script and reads a value back; the key
// tests first replace the bare display through showDisplay().
class TestTestClipboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clipboardOutputs_data();
    void clipboardOutputs();
    void parameterOutputs();
    void systemValues();
    void replayFieldValue_data();
    void replayFieldValue();
    void clipboardInputFields_data();
    void clipboardInputFields();
    void tableClipboardInputs();

    void shortcutsReachTheFocusWidget_data();
    void shortcutsReachTheFocusWidget();
    void fixedShortcutsOncePerDisplay();
    void putInShortcutsFollowTheClipboard();
    void checkDigitOfAWarehouseCode_data();
    void checkDigitOfAWarehouseCode();

private:
    // Not a slot, so Qt Test does not run it as a test. A false result means the XML did not parse
    // or the window did not become active in time; callers wrap it in QVERIFY.
    bool showDisplay();

    // Members are destroyed in reverse order, so after the last test the configuration goes before
    // the folder that holds its file. The manager works on a raw pointer to the configuration and
    // therefore has to be gone before mConfig is replaced.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<ZAVConfig> mConfig;
    std::unique_ptr<TestManager> mManager;
    std::unique_ptr<WidgetTest::Screen> mScreen;
};

void TestTestClipboard::initTestCase()
{
    // Test mode redirects the standard locations to separate test folders, so a run does not touch
    // the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
}

void TestTestClipboard::init()
{
    // The last test's settings are written back on destruction: before their folder goes.
    mConfig.reset();
    // The assignment deletes the previous folder with its contents, which is why mConfig is
    // released first.
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    mConfig = std::make_unique<ZAVConfig>(mDir->filePath(QStringLiteral("instance.xml")));
    mConfig->setValue(QStringLiteral("TestManager/TestScriptPath"), mDir->path());
    QHash<QString, QVariant> parameters{{QStringLiteral("SessionID"), QStringLiteral("S1")}};
    // The manager gets the configuration as a plain pointer, so the configuration must exist
    // before it and stay alive until cleanup() has released the manager.
    mManager = std::make_unique<TestManager>(parameters, mConfig.get());
    mManager->setState(TestManager::RecordingState);
    mScreen = std::make_unique<WidgetTest::Screen>();
    QVERIFY(mScreen->parse(QStringLiteral("<SubDisplay %1/>").arg(kHeader)));
    // The manager takes the system values from the current display. Without this call SYS_UserName
    // would be empty, as the end of systemValues() shows.
    mManager->setCurrentDisplay(mScreen->rootWidget());
}

void TestTestClipboard::cleanup()
{
    // The manager goes first, while the display it was given still exists. The configuration and
    // folder stay until the next init() or the end of the test object.
    mManager.reset();
    mScreen.reset();
}

void TestTestClipboard::clipboardOutputs_data()
{
    QTest::addColumn<QString>("kind");
    // QString() and "" differ here: the test inserts K for any value that is not null, so a row
    // can tell a missing key from an empty one.
    QTest::addColumn<QString>("stored"); // the value of K; null: K is not in the clipboard
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("compare");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("entry");

    const QString putIn = QStringLiteral("TestPutInFromClipboard");
    // With an empty field the entry carries neither len nor pos. Once the field has text, pos is
    // the length of that text: "AB" gives pos 2, and the four characters of "1234" give len 4.
    QTest::newRow("put-in into an empty field") << putIn << "1234" << "" << "" << "1234" << "<F>K</F>";
    QTest::newRow("put-in behind text") << putIn << "1234" << "AB" << "" << "AB1234"
                                        << R"(<F len="4" pos="2">K</F>)";
    // A missing key leaves the text unchanged but is still recorded, with len 0.
    QTest::newRow("put-in of a key not there") << putIn << QString() << "AB" << "" << "AB"
                                               << R"(<F len="0" pos="2">K</F>)";
    // The 7 agrees with the usual modulo 10 sum with weights 3 and 1 from the right: 5*3 + 4 + 3*3
    // + 2 + 1*3 = 33, and 7 more make 40.
    QTest::newRow("check digit alone") << "add_checkdigit" << "12345" << "" << "" << "7"
                                       << R"(<F checkdigit="1">K</F>)";
    QTest::newRow("check digit behind the number") << "add_checkdigit" << "12345" << "12345" << "" << "123457"
                                                   << R"(<F checkdigit="1" len="1" pos="5">K</F>)";
    QTest::newRow("check number") << "add_checkdigit2" << "12345" << "X" << "" << "X26"
                                  << R"(<F checkdigit="2" len="2" pos="1">K</F>)";
    // The check number of 1234 is 3 and is appended without a leading zero, giving "12343". The
    // entry still says len 2, so len is not the number of characters actually added.
    QTest::newRow("check number below 10: one character") << "add_checkdigit2" << "1234" << "1234" << "" << "12343"
                                                          << R"(<F checkdigit="2" len="2" pos="4">K</F>)";
    QTest::newRow("zero: digit 0, number 97") << "add_checkdigit2" << "0" << "" << "" << "97"
                                              << R"(<F checkdigit="2">K</F>)";
    // A value with letters has no check digit: the text stays "AB" and the entry is written
    // without the checkdigit attribute.
    QTest::newRow("letters: no check digit, entry stays") << "add_checkdigit" << "12A" << "AB" << "" << "AB"
                                                         << R"(<F len="2" pos="2">K</F>)";
    // Comparisons answer the stored value itself; the operator or tolerance goes into the compare
    // attribute exactly as passed.
    QTest::newRow("compare equal") << "TestClipboardCompare" << "5" << "" << "=" << "5"
                                   << R"(<F compare="=">K</F>)";
    QTest::newRow("compare with tolerance") << "TestClipboardComparePlusMinus" << "5" << "" << "-2" << "5"
                                            << R"(<F compare="-2">K</F>)";
}

void TestTestClipboard::clipboardOutputs()
{
    QFETCH(QString, kind);
    QFETCH(QString, stored);
    QFETCH(QString, text);
    QFETCH(QString, compare);
    QFETCH(QString, answer);
    QFETCH(QString, entry);
    if (!stored.isNull())
        mManager->getClipboard().insert(QStringLiteral("K"), stored);
    // Puts a first entry for F in place, so that the call under test has to append to it. This
    // call has no text, hence the plain <F>K</F> in the expectation, even when K is not in the
    // clipboard.
    mManager->addClipboardOutput(QStringLiteral("TestPutInFromClipboard"), QStringLiteral("F"), QStringLiteral("K"),
                                 QString(), QString());
    // The field is named "#F#" here and "F" above; both must end up under the tag F.
    QCOMPARE(mManager->addClipboardOutput(kind, QStringLiteral("#F#"), QStringLiteral("K"), text, compare), answer);
    // Earlier entries of the field stay, in order.
    const QDomElement outputs = mManager->currentUserInput().firstChildElement(QStringLiteral("ClipboardOutput"));
    QCOMPARE(childText(outputs), QStringLiteral("<F>K</F>") + entry);
    // These kinds do not mark the record for a clipboard transfer; parameterOutputs() shows the
    // kind that does.
    QVERIFY(mManager->getRecordRoot().firstChildElement(QStringLiteral("TransferClipboard")).isNull());
}

void TestTestClipboard::parameterOutputs()
{
    const QString parameter = QStringLiteral("TestClipboardParameter");
    // P is not in the clipboard, so there is no value to answer yet. The entry gets parameter="1",
    // and the record root gets a TransferClipboard element with the text 1.
    QCOMPARE(mManager->addClipboardOutput(parameter, QStringLiteral("F"), QStringLiteral("P"), QString(), QString()),
             QString());
    QCOMPARE(childText(mManager->currentUserInput()),
             QStringLiteral(R"(<ClipboardOutput><F parameter="1">P</F></ClipboardOutput>)"));
    QCOMPARE(mManager->getRecordRoot().firstChildElement(QStringLiteral("TransferClipboard")).text(),
             QStringLiteral("1"));

    // A name that is a clipboard key already answers its value and records nothing.
    mManager->getClipboard().insert(QStringLiteral("Q"), QStringLiteral("v1"));
    QCOMPARE(mManager->addClipboardOutput(parameter, QStringLiteral("G"), QStringLiteral("Q"), QString(), QString()),
             QStringLiteral("v1"));
    // The count is still the one entry for P, so the call for G added none.
    QCOMPARE(mManager->currentUserInput().firstChildElement(QStringLiteral("ClipboardOutput")).childNodes().size(), 1);
}

void TestTestClipboard::systemValues()
{
    QCOMPARE(mManager->getSystemValue(QStringLiteral("SYS_UserName")), QStringLiteral("ANNA"));
    // The answer is not the "S1" that init() passes to the manager as the SessionID parameter.
    QCOMPARE(mManager->getSystemValue(QStringLiteral("SYS_SessionID")), QStringLiteral("TESTSESSION"));
    QCOMPARE(mManager->getSystemValue(QStringLiteral("SYS_HoldingNumber")), QStringLiteral("2"));
    QCOMPARE(mManager->getSystemValue(QStringLiteral("SYS_CompanyNumber")), QStringLiteral("10"));
    // The password name answers an empty string. The next line shows that names are case
    // sensitive: SYS_username is not SYS_UserName.
    QCOMPARE(mManager->getSystemValue(QStringLiteral("SYS_Password")), QString());
    QCOMPARE(mManager->getSystemValue(QStringLiteral("SYS_username")), QString());

    // The value is appended to the field's present text, as with a put-in: "by " and "ANNA" give
    // "by ANNA".
    QCOMPARE(mManager->addClipboardOutput(QStringLiteral("TestClipboardSystem"), QStringLiteral("F"),
                                          QStringLiteral("SYS_UserName"), QStringLiteral("by "), QString()),
             QStringLiteral("by ANNA"));
    // With no display there is no source for the user name, and the answer must be empty.
    mManager->setCurrentDisplay(nullptr);
    QCOMPARE(mManager->getSystemValue(QStringLiteral("SYS_UserName")), QString());
}

void TestTestClipboard::replayFieldValue_data()
{
    // The record is the inner XML of the second user input. The rows build up the precedence:
    // return data first, a control telegram for the same field over it, and clipboard outputs over
    // both.
    QTest::addColumn<QString>("record");
    QTest::addColumn<Clipboard>("clipboard");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");

    // P1 does not name F, while P2 and P3 both do. The expected "abc" shows that the search stops
    // at the first part with the field and does not go on to "late".
    const QString dataIn = QStringLiteral("<DataIn><P1><G>g</G></P1><P2><F>abc</F></P2><P3><F>late</F></P3></DataIn>");
    const Clipboard order{{"ORDER", "AB123456"}};
    QTest::newRow("nothing for the field") << "<DataIn><P><G>g</G></P></DataIn>" << Clipboard() << false << "";
    QTest::newRow("return data: the first part naming it") << dataIn << Clipboard() << true << "abc";
    QTest::newRow("control telegram over return data") << dataIn + R"(<Control fld="F" T="xyz"/>)" << Clipboard()
                                                       << true << "xyz";
    QTest::newRow("control telegram of another field") << QStringLiteral(R"(<Control fld="G" T="xyz"/>)")
                                                       << Clipboard() << false << "";
    QTest::newRow("clipboard over both") << dataIn + R"(<Control fld="F" T="xyz"/><ClipboardOutput><F>ORDER</F></ClipboardOutput>)"
                                         << order << true << "AB123456";
    // A start of 0 turns the cutting off altogether, so the length 4 is ignored and all eight
    // characters come back.
    QTest::newRow("substr at 0: the whole value") << "<ClipboardOutput><F>substr(ORDER,0,4)</F></ClipboardOutput>"
                                                  << order << true << "AB123456";
    // Positions count from 0: in "AB123456" position 3 is the "2", so the rest is "23456". The
    // blanks around the numbers must not matter.
    QTest::newRow("substr length 0: the rest") << "<ClipboardOutput><F>substr(ORDER, 3 , 0)</F></ClipboardOutput>"
                                               << order << true << "23456";
    QTest::newRow("substr fourth to seventh") << "<ClipboardOutput><F>substr(ORDER,3,4)</F></ClipboardOutput>"
                                              << order << true << "2345";
    // Without all three parts the text is looked up literally as a key. No such key exists, so the
    // entry is skipped and the return data "abc" stays.
    QTest::newRow("substr of two parts is a plain key")
        << dataIn + "<ClipboardOutput><F>substr(ORDER,3)</F></ClipboardOutput>" << order << true << "abc";
    QTest::newRow("key not in the clipboard: skipped") << dataIn + "<ClipboardOutput><F>NONE</F></ClipboardOutput>"
                                                       << order << true << "abc";
    // Entries with a compare attribute are checks, not input, so they must not overwrite the value
    // built so far.
    QTest::newRow("comparison changes nothing")
        << dataIn + R"(<ClipboardOutput><F compare="=">ORDER</F><F compare="+1">ORDER</F></ClipboardOutput>)"
        << order << true << "abc";
    // Entries are applied in order to the same value. The first sets "1234"; the second replaces
    // one character from position 4, which is the end, with the check digit 8 (4*3 + 3 + 2*3 + 1 =
    // 22, up to 30).
    QTest::newRow("put-in, then its check digit")
        << QStringLiteral(R"(<ClipboardOutput><F>K</F><F pos="4" len="1" checkdigit="1">K</F></ClipboardOutput>)")
        << Clipboard{{"K", "1234"}} << true << "12348";
    QTest::newRow("check number below 10")
        << QStringLiteral(R"(<ClipboardOutput><F>K</F><F pos="4" len="2" checkdigit="2">K</F></ClipboardOutput>)")
        << Clipboard{{"K", "1234"}} << true << "12343";
    QTest::newRow("check digit of letters: the part as it is")
        << QStringLiteral(R"(<ClipboardOutput><F checkdigit="1">K</F></ClipboardOutput>)")
        << Clipboard{{"K", "12A"}} << true << "12A";
    // pos and len name the stretch to be replaced: in "AB-CD" position 2 with length 1 is the
    // hyphen.
    QTest::newRow("replaced in the middle")
        << QStringLiteral(R"(<DataIn><P><F>AB-CD</F></P></DataIn><ClipboardOutput><F pos="2" len="1">K</F></ClipboardOutput>)")
        << Clipboard{{"K", "+"}} << true << "AB+CD";
    // The key has to be in the clipboard, but its empty value is replaced by the system value of
    // the current display, ANNA from the header. The next row shows that without the key no system
    // value is looked up.
    QTest::newRow("SYS key, empty value: the system value")
        << QStringLiteral("<ClipboardOutput><F>SYS_UserName</F></ClipboardOutput>")
        << Clipboard{{"SYS_UserName", ""}} << true << "ANNA";
    QTest::newRow("SYS key not in the clipboard: skipped")
        << dataIn + "<ClipboardOutput><F>SYS_UserName</F></ClipboardOutput>" << Clipboard() << true << "abc";
    QTest::newRow("other fields' entries skipped") << "<ClipboardOutput><G>ORDER</G></ClipboardOutput>" << order
                                                   << false << "";
}

void TestTestClipboard::replayFieldValue()
{
    QFETCH(QString, record);
    // The alias is needed here: the comma in QMap<QString, QString> would split the arguments of
    // the macro.
    QFETCH(Clipboard, clipboard);
    QFETCH(bool, found);
    QFETCH(QString, value);

    const QString script = mDir->filePath(QStringLiteral("t.xml"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The first user input is empty and the second holds the record, so a value is found only if
    // the current number really selects the input.
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root><UserInput_000001 display=\"D|F\"/>"
                              "<UserInput_000002 display=\"D|F\">%1</UserInput_000002></Root>")
                   .arg(record)
                   .toUtf8());
    // Closing flushes the file, so the manager reads the whole script when it opens it.
    file.close();
    QVERIFY(mManager->openTestScript(script, TestManager::AutoMode, false));
    // Selects UserInput_000002, the element that holds the row's record.
    mManager->setCurrentInputNumber(2);
    for (auto it = clipboard.cbegin(); it != clipboard.cend(); ++it)
        mManager->getClipboard().insert(it.key(), it.value());
    // A marker that no row expects as a value. When nothing is found, the method must return false
    // and leave the caller's string as it was.
    QString got = QStringLiteral("untouched");
    QCOMPARE(mManager->getReplayFieldValue(QStringLiteral("F"), got), found);
    QCOMPARE(got, found ? value : QStringLiteral("untouched"));
}

void TestTestClipboard::clipboardInputFields_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("entry");

    QTest::newRow("as it is") << "-1.234,50" << false << "-1.234,50" << "<F>B</F>";
    // Sign, group separator and decimal separator are all dropped, so "-1.234,50" is stored as
    // "123450".
    QTest::newRow("numeric: only the digits, in order") << "-1.234,50" << true << "123450"
                                                        << R"(<F NumericInputOnly="1">B</F>)";
    // The Arabic-Indic digits for one and two count as digits and are stored as they are, not
    // converted to 0-9; the x and the blank go.
    QTest::newRow("numeric: digits of any script") << QStringLiteral("x\u0661\u0662 3") << true
                                                   << QStringLiteral("\u0661\u06623")
                                                   << R"(<F NumericInputOnly="1">B</F>)";
    QTest::newRow("numeric without digits: empty, entry kept") << "ab-" << true << ""
                                                               << R"(<F NumericInputOnly="1">B</F>)";
}

void TestTestClipboard::clipboardInputFields()
{
    QFETCH(QString, value);
    QFETCH(bool, numeric);
    QFETCH(QString, stored);
    QFETCH(QString, entry);

    QVERIFY(mManager->addClipboardInputField(QStringLiteral("#F#"), QStringLiteral("A"), QStringLiteral("first"), false));
    QVERIFY(mManager->addClipboardInputField(QStringLiteral("F"), QStringLiteral("B"), value, numeric));
    QCOMPARE(mManager->getClipboard().value(QStringLiteral("B")), stored);
    // value() answers an empty string for a missing key too, so only contains() proves that the
    // row without digits stored an entry.
    QVERIFY(mManager->getClipboard().contains(QStringLiteral("B")));
    // The same field under two ids: two entries, the first one found by its name.
    const QDomElement inputs = mManager->currentUserInput().firstChildElement(QStringLiteral("ClipboardInput"));
    QCOMPARE(childText(inputs), QStringLiteral("<F>A</F>") + entry);
    QCOMPARE(inputs.firstChildElement(QStringLiteral("F")).text(), QStringLiteral("A"));

    // An id taken already (here by an earlier step) is refused and changes nothing.
    QVERIFY(!mManager->addClipboardInputField(QStringLiteral("G"), QStringLiteral("A"), QStringLiteral("x"), false));
    QCOMPARE(mManager->getClipboard().value(QStringLiteral("A")), QStringLiteral("first"));
    // A QDomElement refers to the shared node rather than holding a copy, so inputs would show an
    // entry added by the refused call.
    QCOMPARE(childText(inputs), QStringLiteral("<F>A</F>") + entry);
}

void TestTestClipboard::tableClipboardInputs()
{
    // The third argument is the clipboard id and the fourth the value; the selection is recorded
    // as sel. An empty selection, as for QTY, leaves the attribute out.
    QVERIFY(mManager->addClipboardInput(QStringLiteral("#LOC#"), QStringLiteral("ART=A1"), QStringLiteral("K1"),
                                        QStringLiteral("KL")));
    // K1 is taken, so the call is refused. The old value stays and no QTY entry with K1 appears in
    // the XML compared at the end.
    QVERIFY(!mManager->addClipboardInput(QStringLiteral("QTY"), QString(), QStringLiteral("K1"), QStringLiteral("9")));
    QCOMPARE(mManager->getClipboard().value(QStringLiteral("K1")), QStringLiteral("KL"));
    QVERIFY(mManager->addClipboardInput(QStringLiteral("QTY"), QString(), QStringLiteral("K2"), QStringLiteral("9")));
    // A name of nothing but "#" records nothing, yet the value is taken.
    QVERIFY(!mManager->addClipboardInput(QStringLiteral("##"), QString(), QStringLiteral("K3"), QStringLiteral("3")));
    QCOMPARE(mManager->getClipboard().value(QStringLiteral("K3")), QStringLiteral("3"));
    QCOMPARE(childText(mManager->currentUserInput()),
             QStringLiteral(R"(<ClipboardInput><TableView><LOC sel="ART=A1">K1</LOC><QTY>K2</QTY></TableView></ClipboardInput>)"));
}

// --- Key commands ---------------------------------------------------------------------------------

bool TestTestClipboard::showDisplay()
{
    // Replaces the bare display of init() with one that has a line edit and a table of two rows.
    // The two rows are the count="2" that the row count command records.
    mScreen = std::make_unique<WidgetTest::Screen>();
    const QString xml = QStringLiteral(R"(<SubDisplay %1><LineEdit Name="ART" fld="ART" fmt="F1" type="2" T="L1"/>)"
                                       R"(<Table Name="T" rows="2" cols="1">)"
                                       R"(<I R="1" C="1" fmt="F1" fld="LOC" type="8" sz="4" T="K1"/>)"
                                       R"(<I R="2" C="1" fmt="F1" fld="LOC" type="8" sz="4" T="K2"/>)"
                                       R"(</Table></SubDisplay>)")
                            .arg(kHeader);
    if (!mScreen->parse(xml))
        return false;
    QWidget *display = mScreen->rootWidget();
    // These three are made by hand as direct children of the display. Their object names are what
    // the data rows use as focus target and as the recorded tag.
    auto *combo = new ZAVComboBox(display);
    combo->setObjectName(QStringLiteral("COMBO"));
    combo->addItem(QStringLiteral("C1"));
    auto *check = new ZAVCheckBox(display);
    check->setObjectName(QStringLiteral("CHECK"));
    auto *button = new QPushButton(QStringLiteral("B"), display);
    button->setObjectName(QStringLiteral("BUTTON"));
    int y = 0;
    // The widgets are stacked without overlap and given a focus policy, so each of them can take
    // the focus. The display is then made as high as the stack.
    for (QWidget *widget : display->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        widget->setFocusPolicy(Qt::StrongFocus);
        widget->setGeometry(0, y, 200, 60);
        y += 70;
    }
    display->resize(300, y);
    // The display is connected before the shortcuts are made, since createShortCuts() puts them on
    // the connected display.
    mManager->connectDisplayObjects(display);
    mManager->createShortCuts();
    display->show();
    QApplication::setActiveWindow(display);
    // The shortcuts have window context and react only in the active window, so keys sent before
    // activation would be lost.
    return QTest::qWaitForWindowActive(display, ZavTest::hangBoundMs());
}

void TestTestClipboard::shortcutsReachTheFocusWidget_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("text"); // of the line edit afterwards

    const QKeySequence same(QStringLiteral("Ctrl+Alt+I"));
    // The "same value" command records check="2" with the present value, "filled" records
    // check="1" without one. An unchecked check box counts as 0.
    QTest::newRow("same value: line edit") << "ART" << same << R"(<ART check="2">L1</ART>)" << "L1";
    QTest::newRow("same value: combo box") << "COMBO" << same << R"(<COMBO check="2">C1</COMBO>)" << "L1";
    QTest::newRow("same value: check box") << "CHECK" << same << R"(<CHECK check="2">0</CHECK>)" << "L1";
    // A push button has no value to check, so the command must leave the record empty.
    QTest::newRow("same value: push button, nothing") << "BUTTON" << same << "" << "L1";
    QTest::newRow("filled: line edit") << "ART" << QKeySequence(QStringLiteral("Ctrl+Alt+G"))
                                       << R"(<ART check="1"></ART>)" << "L1";
    QTest::newRow("waiting: line edit") << "ART" << QKeySequence(QStringLiteral("Ctrl+Alt+W"))
                                        << R"(<ART check="2" wait="60000">L1</ART>)" << "L1";
    QTest::newRow("row count: line edit knows it not") << "ART" << QKeySequence(QStringLiteral("Ctrl+Alt+C")) << ""
                                                       << "L1";
    QTest::newRow("row count: table") << "T" << QKeySequence(QStringLiteral("Ctrl+Alt+C"))
                                      << R"(<TableCheck><SubfileRows count="2"></SubfileRows></TableCheck>)" << "L1";
    // Entries are numbered in key order: A is 1 and B is 2. A holds "12", which goes behind "L1"
    // and gives "L112", with pos 2 and len 2.
    QTest::newRow("put-in of the first entry") << "ART" << QKeySequence(QStringLiteral("Ctrl+Alt+1"))
                                               << R"(<ClipboardOutput><ART len="2" pos="2">A</ART></ClipboardOutput>)"
                                               << "L112";
    // Ctrl with the digit appends the check digit alone, not the value: B holds "1234", its digit
    // is 8, and "L1" becomes "L18".
    QTest::newRow("second entry with its check digit")
        << "ART" << QKeySequence(QStringLiteral("Ctrl+2"))
        << R"(<ClipboardOutput><ART checkdigit="1" len="1" pos="2">B</ART></ClipboardOutput>)" << "L18";
    // Without a shortcut the key is the field's own input.
    QTest::newRow("no third entry") << "ART" << QKeySequence(QStringLiteral("Ctrl+Alt+3")) << "" << "L13";
}

void TestTestClipboard::shortcutsReachTheFocusWidget()
{
    QFETCH(QString, focus);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, recorded);
    QFETCH(QString, text);

    // Inserting through getClipboard() changes the map without the manager noticing, so the
    // entries have to be there before showDisplay() makes the put-in shortcuts.
    mManager->getClipboard().insert(QStringLiteral("A"), QStringLiteral("12"));
    mManager->getClipboard().insert(QStringLiteral("B"), QStringLiteral("1234"));
    QVERIFY(showDisplay());
    auto *target = mScreen->rootWidget()->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    // Focus can arrive with a delay after setFocus(). The commands act on the focus widget, so
    // keys are sent only once the target has it.
    ZAV_TRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keySequence(target, keys);
    QCOMPARE(childText(mManager->currentUserInput()), recorded);
    QCOMPARE(mScreen->find<ZAVLineEdit>(QStringLiteral("ART"))->text(), text);
}

void TestTestClipboard::fixedShortcutsOncePerDisplay()
{
    QVERIFY(showDisplay());
    QWidget *display = mScreen->rootWidget();
    // The second call for the same display, after the one in showDisplay(), must not add a second
    // set.
    mManager->createShortCuts();
    QStringList made;
    const auto recorderShortcuts = [](QWidget *widget) {
        QList<QShortcut *> out;
        // Only direct children whose name starts with "Test" are taken, which leaves out shortcuts
        // that belong to child widgets. Put-in shortcuts bear such names too, so this test keeps
        // the clipboard empty.
        for (QShortcut *shortcut : widget->findChildren<QShortcut *>(QString(), Qt::FindDirectChildrenOnly))
            if (shortcut->objectName().startsWith(QLatin1String("Test")))
                out << shortcut;
        return out;
    };
    for (QShortcut *shortcut : recorderShortcuts(display)) {
        QCOMPARE(shortcut->context(), Qt::WindowShortcut);
        made << shortcut->key().toString() + QLatin1Char('=') + shortcut->objectName();
    }
    // The list is not sorted, so it fixes the order of creation as well as the keys and names. A
    // new command has to be added here and in the count of 14 below.
    QCOMPARE(made, (QStringList{"Ctrl+Alt+N=TestValueNotRequired", "Ctrl+Alt+I=TestValueTheSame",
                                "Ctrl+Alt+G=TestValueFilled", "Ctrl+Alt+H=TestAddToClipboard",
                                "Ctrl+Alt+F=TestAddToClipboard(0-9)", "Ctrl+Alt+P=TestClipboardParameter",
                                "Ctrl+Alt+W=TestAddToWaiting", "Ctrl+Alt+E=TestRemoveWaiting",
                                "Ctrl+Alt+C=TestCheckRecordCount", "Ctrl+Alt+V=TestCheckRemove",
                                "Ctrl+Alt+D=TestSelectRemove", "Ctrl+Alt+A=TestSelectAll",
                                "Ctrl+Alt+S=TestSelectCount", "Ctrl+Alt+B=TestCheckAddCount"}));

    // The next display gets a set of its own; the old set goes with its display.
    QPointer<QShortcut> old = recorderShortcuts(display).value(0);
    // This widget does not belong to mScreen, so it outlives the reset below and shows that only
    // the old display's shortcuts go.
    QWidget next;
    mManager->connectDisplayObjects(&next);
    mManager->createShortCuts();
    QCOMPARE(recorderShortcuts(&next).size(), 14);
    // Deleting the screen deletes the display and with it its child shortcuts, which clears the
    // QPointer. The comparison above has already proved that the list was not empty, so the
    // pointer was not null from the start.
    mScreen.reset();
    QVERIFY(old.isNull());
}

void TestTestClipboard::putInShortcutsFollowTheClipboard()
{
    // A is left free on purpose, for the id that is added later and sorts first.
    for (const char *id : {"C", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N"})
        mManager->getClipboard().insert(QLatin1String(id), QStringLiteral("1"));
    QVERIFY(showDisplay());
    QWidget *display = mScreen->rootWidget();
    const auto putIns = [display] {
        QStringList out;
        for (QShortcut *shortcut : display->findChildren<QShortcut *>()) {
            // Put-in shortcuts are recognised by their Modifier property, which holds the
            // clipboard id; the fixed commands do not appear in the list.
            if (shortcut->property("Modifier").isValid())
                out << shortcut->key().toString() + QLatin1Char('=') + shortcut->property("Modifier").toString();
        }
        out.sort();
        return out;
    };
    // Eleven entries: the first nine in key order.
    QStringList expected;
    const QStringList firstNine{"C", "E", "F", "G", "H", "I", "J", "K", "L"};
    // Each of the nine entries has two shortcuts, so 18 are expected. M and N come tenth and
    // eleventh and get none.
    for (int digit = 1; digit <= 9; ++digit) {
        expected << QStringLiteral("Ctrl+%1=%2").arg(digit).arg(firstNine.at(digit - 1))
                 << QStringLiteral("Ctrl+Alt+%1=%2").arg(digit).arg(firstNine.at(digit - 1));
    }
    expected.sort();
    QCOMPARE(putIns(), expected);
    for (QShortcut *shortcut : display->findChildren<QShortcut *>()) {
        if (shortcut->key() == QKeySequence(QStringLiteral("Ctrl+Alt+1")))
            QCOMPARE(shortcut->objectName(), QStringLiteral("TestPutInFromClipboard"));
        // The pair differs in what it does: Ctrl+Alt with the digit puts in the value, Ctrl alone
        // adds its check digit.
        if (shortcut->key() == QKeySequence(QStringLiteral("Ctrl+1")))
            QCOMPARE(shortcut->objectName(), QStringLiteral("TestPutInFromClipboard_add_checkdigit"));
    }

    // A new id that sorts first moves every entry one digit up; each digit has one shortcut.
    QVERIFY(mManager->addClipboardInputField(QStringLiteral("ART"), QStringLiteral("A"), QStringLiteral("7"), false));
    expected.clear();
    const QStringList now{"A", "C", "E", "F", "G", "H", "I", "J", "K"};
    for (int digit = 1; digit <= 9; ++digit) {
        expected << QStringLiteral("Ctrl+%1=%2").arg(digit).arg(now.at(digit - 1))
                 << QStringLiteral("Ctrl+Alt+%1=%2").arg(digit).arg(now.at(digit - 1));
    }
    expected.sort();
    // The list would show a leftover shortcut as an extra line, so equality also proves that the
    // old ones are gone.
    QCOMPARE(putIns(), expected);
}

void TestTestClipboard::checkDigitOfAWarehouseCode_data()
{
    QTest::addColumn<QString>("code"); // without its check digit
    QTest::addColumn<QString>("complete");
    // By the 3 and 1 weighting from the right, the twelve digits add up to 89, so the check digit
    // is 1. The 17 digits of the next row add up to 143, which gives 7.
    QTest::newRow("EAN-13") << "400638133393" << "4006381333931";
    QTest::newRow("SSCC-18") << "10614141123456789" << "106141411234567897";
}

// The tester puts a code of the clipboard into an empty field and completes it with its check
// digit, by the keys and by the line edit's menu; the replay computes the same value.
void TestTestClipboard::checkDigitOfAWarehouseCode()
{
    QFETCH(QString, code);
    QFETCH(QString, complete);
    // The only entry in the clipboard, so it gets digit 1 for both key commands below.
    mManager->getClipboard().insert(QStringLiteral("CODE"), code);
    QVERIFY(showDisplay());
    auto *field = mScreen->find<ZAVLineEdit>(QStringLiteral("ART"));
    // The display starts with "L1" in this field. It has to be empty, so that the code is recorded
    // without len and pos and the check digit stands at the code's own length, 12 or 17.
    field->clear();
    field->setFocus();
    ZAV_TRY_COMPARE(QApplication::focusWidget(), field);
    QTest::keySequence(field, QKeySequence(QStringLiteral("Ctrl+Alt+1")));
    QTest::keySequence(field, QKeySequence(QStringLiteral("Ctrl+1")));
    QCOMPARE(field->text(), complete);
    QCOMPARE(childText(mManager->currentUserInput()),
             QStringLiteral(R"(<ClipboardOutput><ART>CODE</ART><ART checkdigit="1" len="1" pos="%1">CODE</ART>)"
                            R"(</ClipboardOutput>)")
                 .arg(code.size()));

    // The menu offers both check values for the code.
    field->clear();
    // The caller owns the menu that is built, and its actions live with it, so it is kept until
    // the action has been triggered.
    std::unique_ptr<QMenu> menu(field->buildContextMenu());
    QAction *digit2 = nullptr;
    QList<QMenu *> menus{menu.get()};
    // Walks the menu level by level: submenus join the end of the list, and the other actions are
    // compared by object name. The test therefore does not depend on how deep the entry sits or on
    // its translated text.
    while (!menus.isEmpty()) {
        for (QAction *action : menus.takeFirst()->actions()) {
            if (action->menu())
                menus << action->menu();
            else if (action->objectName() == QLatin1String("TestPutInFromClipboard_add_checkdigit2"))
                digit2 = action;
        }
    }
    QVERIFY(digit2);
    digit2->trigger();
    int checkDigit = 0;
    int checkNumber = 0;
    // Returns false for text without check values. The code is passed as a string, so its 17
    // digits need not fit an int.
    QVERIFY(TestManager::computeCheckDigits(code, checkDigit, checkNumber));
    // The field was cleared before the menu was used, so it holds the check number alone, without
    // a leading zero.
    QCOMPARE(field->text(), QString::number(checkNumber));
}

// Creates the application object and runs the slots. The class with Q_OBJECT is defined in a .cpp,
// so its generated moc code has to be included at the end, after the definition.
QTEST_MAIN(TestTestClipboard)
#include "tst_testclipboard.moc"
