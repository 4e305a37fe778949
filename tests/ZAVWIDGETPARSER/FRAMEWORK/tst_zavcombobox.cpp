// Combo boxes from screen XML: "VE" entries and their shown texts, the preset value, changes
// and auto-send, return data shared per format, the refusal of a changed box without selection,
// the test recorder's comment and menu, pictures, the cell-editor filling and the prompt entry.

#include "widgettestsupport.h"

#include "testmanagerinterface.h"
#include "zavcombobox.h"
#include "zavconfig.h"
#include "zavfiledownloaderinterface.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QActionGroup>

using namespace WidgetTest;
using ScreenTest::attributes;

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// Takes the recorder's place and keeps a log. Each setTestValue call becomes one string,
// "field|value|check|wait|substring", so a test can compare a whole sequence of calls with a
// string list.
class FakeRecorder : public TestManagerInterface
{
public:
    bool isRecording() const override { return recording; }
    void setTestValue(const QString &fieldName, const QString &value, int check, int wait,
                      const QString &substring) override
    {
        // The arg overload with two strings fills both places in one pass, so a "%2" inside the
        // field name is not replaced by the value.
        calls << QStringLiteral("%1|%2|%3|%4|%5").arg(fieldName, value).arg(check).arg(wait).arg(substring);
    }
    // Recording is on from the start; tests switch it off to check that a recorder which is
    // present but idle changes nothing.
    bool recording = true;
    QStringList calls;
};

// A downloader that delivers nothing by itself. A request is logged and gets an id, and the
// picture arrives only when the test calls answer(), which emits the signal with that id. This
// lets a test look at the box before and after a picture comes in.
class FakeDownloader : public ZAVFileDownloaderInterface
{
public:
    QUuid requestFileWithFileDownloader(const RequestType &type, QString name, QString sessionId) override
    {
        requests << QStringLiteral("%1|%2|%3").arg(int(type)).arg(name, sessionId);
        // There is one id per file name: two requests for box.png get the same id, so a single
        // answer is meant for both entries.
        if (!ids.contains(name))
            ids.insert(name, QUuid::createUuid());
        return ids.value(name);
    }
    QUuid requestFileWithWebAccess(const RequestType &, const QString &, const QString &,
                                   const QNetworkRequest::CacheLoadControl &) override
    {
        // Requests by web access are not logged and get a null id.
        return {};
    }
    // The name must have been requested before, otherwise ids.value() yields a null id.
    void answer(const QString &name, const QPixmap &pixmap) { emit signalReceivedPixmap(ids.value(name), pixmap); }

    QStringList requests;
    QHash<QString, QUuid> ids;
};

// Lets the object append its data to a fresh DataIn element and returns the XML on one line. The
// two pointers are optional: errorsOut receives the collected messages and ok the result of
// appendObjectData. Both are overwritten on each call, so a caller can reuse its variables.
QString returnData(ZAVCommonObject *object, bool send = true, QStringList *errorsOut = nullptr, bool *ok = nullptr)
{
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    const bool result = object->appendObjectData(node, send, errors, nullptr, QString(), nullptr);
    if (errorsOut)
        *errorsOut = errors;
    if (ok)
        *ok = result;
    return doc.toString(-1);
}

} // namespace

class TestZAVComboBox : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: entries_data() fills the rows and entries() runs once for each
    // of them, reading its columns with QFETCH. A renamed slot must keep its partner's name in
    // step.
    void entries_data();
    void entries();
    void preset_data();
    void preset();
    void enabledState_data();
    void enabledState();
    void changeAfterCompletion();
    void valueSignal_data();
    void valueSignal();
    void autoSend();
    void returnDataSharedPerFormat();
    void changedWithoutSelectionRefuses();
    void recorderComment();
    void recorderMenu();
    void pictures();
    void cellEditorFilling();
    void questionMark();
};

void TestZAVComboBox::entries_data()
{
    QTest::addColumn<QString>("box");       // attributes of the ComboBox element
    QTest::addColumn<QString>("entries");   // its VE elements
    QTest::addColumn<bool>("showValue");    // the instance setting
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("values");

    // An entry's shown text and its data are separate: the data is the value "A", the text is "A =
    // Alpha" when values are shown and just "Alpha" when they are not.
    QTest::newRow("value and text") << "" << R"(<VE value="A" T="Alpha"/>)" << true << QStringList{"A = Alpha"}
                                    << QStringList{"A"};
    QTest::newRow("text only when values are not shown") << "" << R"(<VE value="A" T="Alpha"/>)" << false
                                                         << QStringList{"Alpha"} << QStringList{"A"};
    // Without a text there is nothing to join, so the value alone is shown, with no " = ", even
    // though the setting hides values.
    QTest::newRow("without text the value either way") << "" << R"(<VE value="A"/>)" << false << QStringList{"A"}
                                                       << QStringList{"A"};
    QTest::newRow("en 0 adds no entry") << "" << R"(<VE value="A" en="0"/><VE value="B"/>)" << true
                                        << QStringList{"B"} << QStringList{"B"};
    // Both the shown text and the stored data lose the blanks: "A  " becomes "A".
    QTest::newRow("trailing blanks of a value go") << "" << R"(<VE value="A  "/>)" << true << QStringList{"A"}
                                                   << QStringList{"A"};
    // A value made of blanks only is not trimmed. Its data stays four blanks, and the shown text
    // has one underscore for each, so it can be seen in the list.
    QTest::newRow("blanks only stay, shown as underscores")
        << R"(ft="8" sz="4")" << R"(<VE value="    " T="none"/>)" << true << QStringList{"____ = none"}
        << QStringList{"    "};
    // Without a text the underscores are left out and the entry looks empty. The data keeps its
    // two blanks and is not padded to the size of 4.
    QTest::newRow("blanks without text show nothing") << R"(ft="8" sz="4")" << R"(<VE value="  "/>)" << true
                                                      << QStringList{""} << QStringList{"  "};
}

void TestZAVComboBox::entries()
{
    QFETCH(QString, box);
    QFETCH(QString, entries);
    QFETCH(bool, showValue);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, values);

    QTemporaryDir dir;
    // The directory and the configuration are declared before the screen, so they outlive it: the
    // screen's settings keep a pointer to the configuration.
    ZAVConfig config(dir.filePath(QStringLiteral("test_CFG.xml")));
    // The setting has to be made before parsing, since the entries have their final texts as soon
    // as parse() returns.
    config.setDefaultValue(QStringLiteral("Misc/ComboBox/ShowValue"), showValue);
    Screen screen;
    screen.settings.setInstanceConfig(&config);
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><ComboBox Name="C" %1>%2</ComboBox></SubDisplay>)")
                             .arg(box, entries)));
    auto *combo = screen.find<ZAVComboBox>(QStringLiteral("C"));
    QVERIFY(combo);
    QStringList shown;
    QStringList data;
    for (int i = 0; i < combo->count(); ++i) {
        shown << combo->itemText(i);
        data << combo->itemData(i).toString();
    }
    QCOMPARE(shown, texts);
    QCOMPARE(data, values);
    // One tool-tip line per entry that was added.
    QCOMPARE(combo->toolTip().count(QStringLiteral("<br>")) >= combo->count() + 1, true);
    QVERIFY(combo->toolTip().contains(QStringLiteral("PGM3018")));
}

void TestZAVComboBox::preset_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("index");

    const QString entries;
    QTest::newRow("preset value selects its entry") << R"(T="B")" << 1;
    QTest::newRow("no preset selects nothing") << "" << -1;
    QTest::newRow("an unknown value selects nothing") << R"(T="Z")" << -1;
    QTest::newRow("values are compared case-sensitively") << R"(T="b")" << -1;
    // With flag 8 the preset is padded to the size before the comparison: "C" with sz 3 becomes "C
    // " and matches the third entry.
    QTest::newRow("a padded match with flag 8") << R"(T="C" ft="8" sz="3")" << 2;
    // The value 2 does not contain flag 8, so "C" is compared as it is and finds nothing.
    QTest::newRow("no padded match without flag 8") << R"(T="C" ft="2" sz="3")" << -1;
}

void TestZAVComboBox::preset()
{
    QFETCH(QString, box);
    QFETCH(int, index);

    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><ComboBox Name="C" %1>)"
                                        R"(<VE value="A"/><VE value="B"/><VE value="C  "/></ComboBox></SubDisplay>)")
                             .arg(box)));
    auto *combo = screen.find<ZAVComboBox>(QStringLiteral("C"));
    QVERIFY(combo);
    // The padded entry keeps its blanks only where a size pads it: the row names the box's size.
    if (box.contains(QLatin1String("sz=")))
        combo->setItemData(2, QStringLiteral("C  "));
    // The preset is applied again because the third entry's data may have been rewritten since the
    // parse, which made its own selection with the old data.
    combo->setCurrentValue(combo->getPresetValue());
    QCOMPARE(combo->currentIndex(), index);
    // Neither the selection during the parse nor this second one counts as a change by the user.
    QVERIFY(!combo->isModified());
    // The tool tip carries this code exactly when nothing is selected, so also when the element
    // has no preset at all.
    QCOMPARE(combo->toolTip().contains(QStringLiteral("KRT2057")), index < 0);
}

void TestZAVComboBox::enabledState_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("focusPolicy");

    // Enabled state and focus policy are separate columns because they do not always go together:
    // the last row stays enabled but gets ClickFocus, so the Tab key and the wheel do not reach
    // it.
    QTest::newRow("no field type: input") << "" << true << int(Qt::WheelFocus);
    QTest::newRow("type 1 without 2 is protected") << R"(ft="1")" << false << int(Qt::ClickFocus);
    QTest::newRow("ro disables") << R"(ro="1")" << false << int(Qt::ClickFocus);
    QTest::newRow("ro false changes nothing") << R"(ro="0")" << true << int(Qt::WheelFocus);
    // The display code also changes the focus policy here, whereas a ZAVColorComboBox keeps
    // WheelFocus in that case.
    QTest::newRow("a protected display code disables") << R"(da="A")" << false << int(Qt::ClickFocus);
    QTest::newRow("type 8 alone is no input") << R"(ft="8")" << true << int(Qt::ClickFocus);
}

void TestZAVComboBox::enabledState()
{
    QFETCH(QString, box);
    QFETCH(bool, enabled);
    QFETCH(int, focusPolicy);

    Screen screen;
    QVERIFY(screen.parse(
        QStringLiteral(R"(<SubDisplay><ComboBox Name="C" %1><VE value="A"/></ComboBox></SubDisplay>)").arg(box)));
    auto *combo = screen.find<ZAVComboBox>(QStringLiteral("C"));
    QVERIFY(combo);
    QCOMPARE(combo->isEnabled(), enabled);
    QCOMPARE(int(combo->focusPolicy()), focusPolicy);
}

void TestZAVComboBox::changeAfterCompletion()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><ComboBox Name="C" T="A"><VE value="A"/><VE value="B" T="Bee"/>)"
                         R"(</ComboBox></SubDisplay>)"));
    auto *combo = screen.find<ZAVComboBox>(QStringLiteral("C"));
    QSignalSpy changed(combo, &ZAVComboBox::signalValueHasChanged);
    // The preset A was selected during the parse, and that leaves the box unmodified.
    QVERIFY(!combo->isModified());
    QCOMPARE(changed.count(), 0);
    combo->setCurrentIndex(1);
    QVERIFY(combo->isModified());
    QCOMPARE(changed.count(), 1);
    // The tool tip ends with the current entry in its shown form, so it must be rewritten on each
    // change and not only when the box is built.
    QVERIFY(combo->toolTip().endsWith(QStringLiteral("PGM3019 B = Bee</b>")));
}

void TestZAVComboBox::valueSignal_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("emitted");

    QTest::newRow("a number") << "42" << 42;
    // The signal carries an integer made from the entry's value. Only a minus at the very end is
    // moved to the front, so "12-" gives -12, while "1-2" is no number and gives 0.
    QTest::newRow("a trailing minus becomes a sign") << "12-" << -12;
    QTest::newRow("letters give 0") << "AB" << 0;
    QTest::newRow("a minus inside stays and gives 0") << "1-2" << 0;
}

void TestZAVComboBox::valueSignal()
{
    QFETCH(QString, value);
    QFETCH(int, emitted);

    Screen screen;
    // The row's value is the second entry and the box has no preset, so selecting index 1 is one
    // single change with one signal.
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><ComboBox Name="C" ft="2"><VE value="X"/>)"
                                        R"(<VE value="%1"/></ComboBox></SubDisplay>)")
                             .arg(value)));
    auto *combo = screen.find<ZAVComboBox>(QStringLiteral("C"));
    QSignalSpy changed(combo, &ZAVComboBox::signalValueHasChanged);
    QSignalSpy request(combo, &ZAVComboBox::triggerDisplayRequest);
    combo->setCurrentIndex(1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), emitted);
    // Without the auto attribute a change is only announced; it does not ask for a new display.
    QCOMPARE(request.count(), 0);
}

void TestZAVComboBox::autoSend()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><ComboBox Name="C" auto="1"><VE value="1"/><VE value="2"/></ComboBox></SubDisplay>)"));
    auto *combo = screen.find<ZAVComboBox>(QStringLiteral("C"));
    QSignalSpy changed(combo, &ZAVComboBox::signalValueHasChanged);
    QSignalSpy request(combo, &ZAVComboBox::triggerDisplayRequest);
    // The box starts without a selection, so even going to the first entry is a change.
    combo->setCurrentIndex(0);
    QCOMPARE(request.count(), 1);
    QCOMPARE(request.at(0).at(0).value<ZAVCommonObject::RequestType>(), ZAVCommonObject::NormalRequest);
    // With auto the request takes the place of the value signal, the reverse of what valueSignal()
    // checks.
    QCOMPARE(changed.count(), 0);
}

void TestZAVComboBox::returnDataSharedPerFormat()
{
    Screen screen;
    // The boxes cover three cases under one format: A returns under its own name, B under its fld
    // name FB, and U is never changed and must be missing from the result.
    QVERIFY(screen.parse(R"(<SubDisplay fmt="CTL">)"
                         R"(<ComboBox Name="A" fmt="REC" T="1"><VE value="1"/><VE value="2"/></ComboBox>)"
                         R"(<ComboBox Name="B" fmt="REC" fld="FB" T="1"><VE value="1"/><VE value="2"/></ComboBox>)"
                         R"(<ComboBox Name="U" fmt="REC" T="1"><VE value="1"/></ComboBox>)"
                         R"(</SubDisplay>)"));
    auto *a = screen.find<ZAVComboBox>(QStringLiteral("A"));
    auto *b = screen.find<ZAVComboBox>(QStringLiteral("B"));
    a->setCurrentIndex(1);
    b->setCurrentIndex(1);
    // The call goes to the root, which collects the data of its children. A and B share a single
    // REC element instead of opening one each, and the root's own format appears as an empty CTL.
    QCOMPARE(returnData(dynamic_cast<ZAVCommonObject *>(screen.root.data())),
             QStringLiteral("<DataIn><CTL/><REC><A>2</A><FB>2</FB></REC></DataIn>"));
    // Nothing goes back when the display does not send its input.
    QCOMPARE(returnData(a, false), QStringLiteral("<DataIn/>"));
}

void TestZAVComboBox::changedWithoutSelectionRefuses()
{
    Screen screen;
    // MDT marks both boxes as changed from the start, and the preset "none" matches no entry. The
    // result is a box that has to send something but has no value to send.
    QVERIFY(screen.parse(R"(<SubDisplay><ComboBox Name="C" MDT="1" T="none"><VE value="1"/></ComboBox>)"
                         R"(<ComboBox Name="D" MDT="true" ro="1" T="none"><VE value="1"/></ComboBox></SubDisplay>)"));
    auto *combo = screen.find<ZAVComboBox>(QStringLiteral("C"));
    QStringList errors;
    // Starts as true, so the false checked below can only come from the call.
    bool ok = true;
    QCOMPARE(returnData(combo, true, &errors, &ok), QStringLiteral("<DataIn/>"));
    QVERIFY(!ok);
    // The refusal adds one message and no element, so a caller must look at the result and not
    // only at the XML.
    QCOMPARE(errors, QStringList{"<br>PGM2417"});
    // A disabled box does not hold the send up.
    auto *disabled = screen.find<ZAVComboBox>(QStringLiteral("D"));
    QCOMPARE(returnData(disabled, true, &errors, &ok), QStringLiteral("<DataIn/>"));
    QVERIFY(ok);
}

void TestZAVComboBox::recorderComment()
{
    Screen screen;
    // The value holds the two things that are awkward in a recorded comment: a double hyphen,
    // which XML forbids inside comments, and a quote, which would end the attribute early.
    QVERIFY(screen.parse(R"(<SubDisplay><ComboBox Name="C" fmt="REC" T="a--b&quot;c"><VE value="a--b&quot;c"/>)"
                         R"(<VE value="x"/></ComboBox></SubDisplay>)"));
    auto *combo = screen.find<ZAVComboBox>(QStringLiteral("C"));
    QCOMPARE(combo->currentIndex(), 0);
    FakeRecorder recorder;
    // The box is unmodified and so has no data of its own to return; whatever appears further down
    // comes from the recorder.
    QCOMPARE(returnData(combo), QStringLiteral("<DataIn/>")); // no recorder: nothing
    combo->setTestManager(&recorder);
    const QString recorded = returnData(combo);
    // Each hyphen is written as &#45; and the quote as &quot;, so a--b"c neither breaks the
    // comment nor the attribute. The comment goes inside the format's element, where the value
    // itself would go.
    QCOMPARE(recorded, QStringLiteral("<DataIn><REC><!-- <C T=\"a&#45;&#45;b&quot;c\"/> -->\n</REC></DataIn>"));
    // The comment reads back as the element with the value.
    const int open = recorded.indexOf(QLatin1String("<!--")) + 4;
    // Cuts out the text between the comment marks. The start position already lies behind the four
    // characters of "<!--", so only the length up to "-->" is needed.
    const QString inner = recorded.mid(open, recorded.indexOf(QLatin1String("-->")) - open);
    QDomDocument back;
    QVERIFY(back.setContent(inner.trimmed()));
    QCOMPARE(back.documentElement().tagName(), QStringLiteral("C"));
    // Parsing turns the references back into characters, so the value comes out just as it went
    // in.
    QCOMPARE(back.documentElement().attribute(QStringLiteral("T")), QStringLiteral("a--b\"c"));
    recorder.recording = false;
    QCOMPARE(returnData(combo), QStringLiteral("<DataIn/>"));
}

void TestZAVComboBox::recorderMenu()
{
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><ComboBox Name="C" T="1"><VE value="1" T="one"/></ComboBox></SubDisplay>)"));
    auto *combo = screen.find<ZAVComboBox>(QStringLiteral("C"));
    FakeRecorder recorder;
    combo->testManagerMenuAction(QStringLiteral("TestValueTheSame")); // no recorder: nothing
    combo->setTestManager(&recorder);
    combo->testManagerMenuAction(QStringLiteral("TestValueTheSame"));
    combo->testManagerMenuAction(QStringLiteral("TestValueFilled"));
    combo->testManagerMenuAction(QStringLiteral("TestValueNotRequired"));
    combo->testManagerMenuAction(QStringLiteral("Other"));
    // The action name decides the check number: the same value is 2, filled is 1, not required is
    // 0. An unknown name makes no call, nor did the call before a recorder was set, so three
    // remain. The value passed on is the shown text "1 = one", not the data "1".
    QCOMPARE(recorder.calls, QStringList({"C|1 = one|2|0|", "C|1 = one|1|0|", "C|1 = one|0|0|"}));

    // The menu appears only while recording, with the first choice checked.
    recorder.recording = false;
    combo->createContextMenu(QPoint(1, 1));
    QVERIFY(!combo->findChild<QActionGroup *>());
    recorder.recording = true;
    combo->show();
    combo->createContextMenu(QPoint(1, 1));
    // The action group is still a child of the box after createContextMenu returns, which is how
    // the test reaches the actions without clicking in a menu.
    auto *group = combo->findChild<QActionGroup *>();
    QVERIFY(group);
    QCOMPARE(group->actions().size(), 3);
    QCOMPARE(group->checkedAction()->objectName(), QStringLiteral("TestValueNotRequired"));
    // The third action is TestValueFilled. Triggering it must do two things: report check 1 to the
    // recorder and move the check mark away from the first choice.
    group->actions().at(2)->trigger();
    QCOMPARE(recorder.calls.last(), QStringLiteral("C|1 = one|1|0|"));
    QCOMPARE(group->checkedAction()->objectName(), QStringLiteral("TestValueFilled"));
}

void TestZAVComboBox::pictures()
{
    FakeDownloader downloader;
    // The downloader has to be set before parsing, because the entries ask for their pictures
    // while the screen is being built.
    ZAVFileDownloaderInterface::setProcessDownloader(&downloader);
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><ComboBox Name="C"><VE value="1" fd="box.png"/><VE value="2" fd="box.png"/>)"
                         R"(<VE value="3" fd="other.png"/></ComboBox></SubDisplay>)"));
    auto *combo = screen.find<ZAVComboBox>(QStringLiteral("C"));
    // Each entry asks for itself, so box.png is requested twice; the session id goes along with
    // each request.
    QCOMPARE(downloader.requests,
             QStringList({"1|box.png|TESTSESSION", "1|box.png|TESTSESSION", "1|other.png|TESTSESSION"}));
    downloader.answer(QStringLiteral("box.png"), QPixmap()); // a null picture is ignored
    QVERIFY(combo->itemIcon(0).isNull());
    QPixmap pixmap(40, 20);
    pixmap.fill(Qt::red);
    downloader.answer(QStringLiteral("box.png"), pixmap);
    // One answer for box.png serves entries 0 and 1, which share its id. Entry 2 waits for
    // other.png and must stay without a picture.
    QVERIFY(!combo->itemIcon(0).isNull());
    QVERIFY(!combo->itemIcon(1).isNull());
    QVERIFY(combo->itemIcon(2).isNull());
    // The expected icon is as high as the box and twice as wide, the same shape as the 40 by 20
    // picture.
    QCOMPARE(combo->iconSize(), QSize(combo->height() * 2, combo->height()));
    // The downloader lives on the stack while the setting is process-wide, so the pointer is taken
    // back before the function ends.
    ZAVFileDownloaderInterface::setProcessDownloader(nullptr);
}

void TestZAVComboBox::cellEditorFilling()
{
    ScreenTest::LogReader log;
    ZAVComboBox combo;
    // The session id is the key under which the error below is looked up in the log.
    combo.setSessionID(QStringLiteral("CELLS"));
    // Two texts with one value cannot be paired. The whole call is refused: no entry is added, not
    // even the first pair, and one error is logged.
    combo.setItems({"a", "b"}, {"1"});
    QCOMPARE(combo.count(), 0);
    QCOMPARE(log.count(QStringLiteral("CELLS"),
                       QStringLiteral("ComboBox Error! The count of entries and corresponding data are not equal!")),
             1);
    combo.setOriginalSize(3);
    // An empty data list is allowed: the texts then serve as data, fitted to the size of 3. "a" is
    // padded to "a  " and "bcde" is cut to "bcd", so setCurrentValue has to be given the fitted
    // form.
    combo.setItems({"a", "bcde"}, {});
    QCOMPARE(combo.itemData(0).toString(), QStringLiteral("a  "));
    QCOMPARE(combo.itemData(1).toString(), QStringLiteral("bcd"));
    combo.setCurrentValue(QStringLiteral("bcd"));
    QCOMPARE(combo.currentIndex(), 1);
    QVERIFY(!combo.isModified());
    // The tool tip lists the full texts, not the fitted data.
    QVERIFY(combo.toolTip().contains(QStringLiteral("a<br>bcde<br>")));
}

void TestZAVComboBox::questionMark()
{
    Screen screen;
    // Box C has an entry whose value starts with a question mark and carries more after it; box D
    // has a bare "?" but is read-only.
    QVERIFY(screen.parse(R"(<SubDisplay><ComboBox Name="C" T="1"><VE value="1"/><VE value="?A" T="prompt"/>)"
                         R"(</ComboBox><ComboBox Name="D" ro="1" T="1"><VE value="1"/><VE value="?"/></ComboBox>)"
                         R"(</SubDisplay>)"));
    auto *combo = screen.find<ZAVComboBox>(QStringLiteral("C"));
    QSignalSpy request(combo, &ZAVComboBox::triggerDisplayRequest);
    combo->triggerQuestionMark();
    // The entry is found by its leading question mark, so "?A" qualifies. Selecting it sends one
    // request although the box has no auto attribute.
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(request.count(), 1);
    // The selection made by code counts as a change, so the prompt value is returned with the
    // request's data.
    QCOMPARE(returnData(combo), QStringLiteral("<DataIn><C>?A</C></DataIn>"));

    auto *disabled = screen.find<ZAVComboBox>(QStringLiteral("D"));
    QSignalSpy none(disabled, &ZAVComboBox::triggerDisplayRequest);
    // A disabled box ignores the call altogether: the selection stays at its preset and no request
    // is sent.
    disabled->triggerQuestionMark();
    QCOMPARE(disabled->currentIndex(), 0);
    QCOMPARE(none.count(), 0);
}

QT_WARNING_POP

QTEST_MAIN(TestZAVComboBox)
#include "tst_zavcombobox.moc"
