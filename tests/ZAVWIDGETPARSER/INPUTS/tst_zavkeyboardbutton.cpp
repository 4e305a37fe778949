// On-screen keyboard keys from screen XML: their definitions per language and modifier, what they
// show after language and modifier changes, the key events a click posts to the focused field for
// each key-sequence form, modifier keys cycling off, on and locked and wired to the keys by the
// screen's signal mapper, and key pictures from the picture cache and from a loopback web server.

#include "widgettestsupport.h"

#include "defaultcominstance.h"
#include "logfilethread.h"
#include "logmodule.h"
#include "loopbackhttpserver.h"
#include "zavconfig.h"
#include "zavfunctionkeyboardbutton.h"
#include "zavkeyboardbutton.h"
#include "zavlineedit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// A copy of one key event's values. The event object is gone once it has been delivered, so the
// recorder cannot keep pointers to it. The type is a QEvent::Type stored as int.
struct SeenKey
{
    int type;
    int key;
    int modifiers;
    QString text;
    bool autoRepeat;
    int count;
};

// Records the key events that reach a widget.
class KeyRecorder : public QObject
{
public:
    // In order of arrival, with a press and its release as two separate entries.
    QList<SeenKey> keys;

protected:
    // Notes the event and passes it on to the base class, which does not stop it. The watched
    // field therefore still receives each key, and tests can compare both the events and the text
    // they typed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto *key = static_cast<QKeyEvent *>(event);
            keys.append({int(event->type()), key->key(), int(key->modifiers()), key->text(), key->isAutoRepeat(),
                         key->count()});
        }
        return QObject::eventFilter(watched, event);
    }
};

// Makes a small picture in a single colour. PNG is lossless, so a test can decode the bytes and
// compare a pixel with exactly this colour.
QByteArray pngBytes(const QColor &color)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Places the keys below a line edit named "L", which serves as the target that holds the focus and
// receives the key events.
QString keyScreen(const QString &keys)
{
    return QStringLiteral(R"(<SubDisplay layout="v"><LineEdit Name="L" type="2"/>%1</SubDisplay>)").arg(keys);
}

} // namespace

// Each test builds a screen of its own. What they share is the log, started once in
// initTestCase(), and the temporary folder in mDir.
class TestZAVKeyboardButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void definitions_data();
    void definitions();
    void refresh_data();
    void refresh();
    void keySequenceForms_data();
    void keySequenceForms();
    void clickWithoutDefinitionOrFocusSendsNothing();
    void modifierKeyCycle();
    void modifierCaptionFollowsTheTranslation();
    void modifierKeysWiredBySignalMapper();
    void builtInAlphaKeyboard_data();
    void builtInAlphaKeyboard();
    void picturesFromTheCache();
    void picturesFromTheWebServer();

private:
    QString logText();
    // Holds the logs, the configuration file and the web folder, and is deleted together with the
    // test object after the last test.
    QTemporaryDir mDir;
};

// Logging must be running before the tests, since picturesFromTheWebServer() reads failed pictures
// from the log files.
void TestZAVKeyboardButton::initTestCase()
{
    QVERIFY(mDir.isValid());
    LogModule::init({{QStringLiteral("InstanceLogPath"), mDir.filePath(QStringLiteral("logs"))},
                     {QStringLiteral("logLevel"), 2}});
}

void TestZAVKeyboardButton::cleanupTestCase()
{
    LogModule::deInit(true);
}

// Returns the text of all log files, joined in order of their names. A file that cannot be opened
// is left out, so callers see its lines as missing.
QString TestZAVKeyboardButton::logText()
{
    // The log is written by another thread. Without this wait, lines already logged might not be
    // in the files yet.
    LogFileThread::getInstance()->waitForFlushed();
    QDir dir(mDir.filePath(QStringLiteral("logs/Scenor")));
    QString all;
    for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

// Definitions are stored under language plus condition, and a missing condition counts as 0:
// lang="DE" with condition="1" gives "DE1", and without a condition "DE0".
void TestZAVKeyboardButton::definitions_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("defaultLanguage");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");

    // The last Key has no language and is not stored, so three definitions remain. With language
    // DE and no modifier the key shows "DE0", whose caption is its value "z" because it has no T.
    QTest::newRow("children per language and condition")
        << R"(<KeyboardButton Name="K" defaultLang="EN"><Key lang="DE" value="z"/><Key lang="DE" condition="1" value="Z" T="Big Z"/><Key lang="EN" value="y"/><Key value="nolang"/></KeyboardButton>)"
        << "EN" << QStringList{"DE0", "DE1", "EN0"} << "z" << true;
    // Both keys map to "DE0", so one definition is left and the second value wins.
    QTest::newRow("a later key replaces one with the same language and condition")
        << R"(<KeyboardButton Name="K"><Key lang="DE" value="a"/><Key lang="DE" value="b"/></KeyboardButton>)"
        << "" << QStringList{"DE0"} << "b" << true;
    // The Key attribute on the element itself creates one definition, filed under the language
    // "Old" as "Old0". The screen's language is DE, so the key is enabled through the fallback to
    // its default language.
    QTest::newRow("single-key form wins over defaultLang")
        << R"(<KeyboardButton Name="K" defaultLang="DE" Key="Esc" T="Escape"/>)" << "Old" << QStringList{"Old0"}
        << "Escape" << true;
    // There is no "DE0", and an empty default language offers no fallback, so the key is disabled.
    // Its caption "w" comes from the last Key even though that one, having no language, is not
    // stored.
    QTest::newRow("no definition for the language: disabled, caption of the last key")
        << R"(<KeyboardButton Name="K"><Key lang="FR" value="q"/><Key value="w"/></KeyboardButton>)" << ""
        << QStringList{"FR0"} << "w" << false;
}

void TestZAVKeyboardButton::definitions()
{
    QFETCH(QString, xml);
    QFETCH(QString, defaultLanguage);
    QFETCH(QStringList, keys);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    Screen screen;
    // The language has to be set before parse(), because the key takes its current language from
    // the settings while it is built.
    screen.settings.setLanguage(QStringLiteral("DE"));
    QVERIFY(screen.parse(keyScreen(xml)));
    auto *key = screen.find<ZAVKeyboardButton>(QStringLiteral("K"));
    QVERIFY(key);
    QCOMPARE(key->defaultLanguage(), defaultLanguage);
    QCOMPARE(key->definitionKeys(), keys);
    QCOMPARE(key->currentLanguage(), QStringLiteral("DE"));
    QCOMPARE(key->text(), caption);
    QCOMPARE(key->isEnabled(), enabled);
    // A key that took the focus on a click would take it away from the very field that its key
    // events are meant for.
    QCOMPARE(key->focusPolicy(), Qt::NoFocus);
    QCOMPARE(key->iconSize(), QSize(32, 32));
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    QVERIFY(key->appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    // A keyboard key has no data to return: the call succeeds but adds nothing to the node.
    QVERIFY(node.firstChild().isNull());
}

void TestZAVKeyboardButton::refresh_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("defaultLanguage");
    // Steps: "+n"/"-n" switch the modifier n on or off, "L:xx" sets the language; each step is
    // followed by the caption shown, and whether the key is enabled.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QList<bool>>("enabled");

    const QString three = QStringLiteral(R"(<Key lang="DE" value="a" T="DE0"/><Key lang="DE" condition="1" value="b" T="DE1"/><Key lang="EN" value="c" T="EN0"/>)");
    // After "+1" the key shows DE1. With EN it would need EN1, which does not exist, so it is
    // disabled and keeps the old caption. Once the modifier is off, EN0 applies and the key works
    // again.
    QTest::newRow("modifier, foreign language, modifier off")
        << three << "EN" << QStringList{"+1", "L:EN", "-1"} << QStringList{"DE1", "DE1", "EN0"}
        << QList<bool>{true, false, true};
    const QString two = QStringLiteral(R"(<Key lang="DE" value="a" T="DE0"/><Key lang="FR" value="b" T="FR0"/>)");
    // "+1" finds no DE1, so the key is disabled and still shows DE0. The change to FR finds
    // neither FR1 nor DE1, yet the caption moves on to FR0, unlike the row above, where the old
    // caption stays.
    QTest::newRow("no layer for the modifier, then a language change")
        << two << "DE" << QStringList{"+1", "L:FR", "-1"} << QStringList{"DE0", "FR0", "FR0"}
        << QList<bool>{false, false, true};
    // IT has no definitions, so DE0 and then DE1 are used. "+2" joins modifier 1 to make 3, and
    // with no DE3 the key is disabled. "-2" leaves modifier 1 and brings DE1 back.
    QTest::newRow("fallback to the default language")
        << three << "DE" << QStringList{"L:IT", "+1", "+2", "-2"} << QStringList{"DE0", "DE1", "DE1", "DE1"}
        << QList<bool>{true, true, false, true};
}

// Plays the steps one after the other on the same key, so each result depends on the language and
// modifiers left by the steps before it.
void TestZAVKeyboardButton::refresh()
{
    QFETCH(QString, keys);
    QFETCH(QString, defaultLanguage);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, captions);
    QFETCH(QList<bool>, enabled);
    Screen screen;
    screen.settings.setLanguage(QStringLiteral("DE"));
    QVERIFY(screen.parse(keyScreen(
        QStringLiteral(R"(<KeyboardButton Name="K" defaultLang="%1">%2</KeyboardButton>)").arg(defaultLanguage, keys))));
    auto *key = screen.find<ZAVKeyboardButton>(QStringLiteral("K"));
    auto *line = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    QVERIFY(key && line);
    QCOMPARE(key->text(), QStringLiteral("DE0"));
    for (int i = 0; i < steps.size(); ++i) {
        const QString step = steps.at(i);
        // "L:EN" passes "EN" to the language slot. Other steps split into sign and number: "-1"
        // becomes slotSetFunctionKey(false, 1).
        if (step.startsWith(QLatin1String("L:")))
            key->slotSetLanguage(step.mid(2));
        else
            key->slotSetFunctionKey(step.startsWith(QLatin1Char('+')), step.mid(1).toInt());
        QCOMPARE(key->text(), captions.at(i));
        QCOMPARE(key->isEnabled(), enabled.at(i));
        // The active definition must be empty exactly when the key is disabled. The caption alone
        // would not show this, since a disabled key keeps one.
        QCOMPARE(key->activeDefinition().isEmpty(), !enabled.at(i));
    }
    // A disabled key sends nothing even when asked to.
    if (!key->isEnabled()) {
        KeyRecorder recorder;
        line->installEventFilter(&recorder);
        line->setFocus();
        key->slotClicked();
        QCoreApplication::processEvents();
        QVERIFY(recorder.keys.isEmpty());
    }
}

// For each row, codes and texts run in parallel with one position per key stroke, and typed is
// what the field holds afterwards.
void TestZAVKeyboardButton::keySequenceForms_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("typed");

    // A single digit stands for the character and not for a code: "7" gives Qt::Key_7, which is
    // 55, and not key code 7.
    QTest::newRow("one digit") << "7" << QList<int>{Qt::Key_7} << QStringList{"7"} << "7";
    // From two digits on, the number is the code itself: 65 is 0x41, the value of Qt::Key_A.
    QTest::newRow("a longer number is a key code") << "65" << QList<int>{Qt::Key_A} << QStringList{"A"} << "A";
    QTest::newRow("two codes") << "65#SEP#66" << QList<int>{Qt::Key_A, Qt::Key_B} << QStringList{"A", "B"} << "AB";
    QTest::newRow("hexadecimal space") << "0x20" << QList<int>{Qt::Key_Space} << QStringList{" "} << " ";
    // The two notations can be mixed: 49 is 0x31 and so Key_1, 0x32 is Key_2, 51 is 0x33 and so
    // Key_3, and 0x34 is Key_4.
    QTest::newRow("four codes, decimal and hexadecimal")
        << "49#SEP#0x32#SEP#51#SEP#0x34" << QList<int>{Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4}
        << QStringList{"1", "2", "3", "4"} << "1234";
    // Key codes know no letter case, and the text sent along is upper-case as well, so "a" types
    // "A".
    QTest::newRow("a text key is upper-cased") << "a" << QList<int>{Qt::Key_A} << QStringList{"A"} << "A";
    // The Control bit is part of the key code, while the modifiers field of the event stays 0. The
    // text is empty, so the field receives no character.
    QTest::newRow("Ctrl+C: one code with the Control bit, no text")
        << "Ctrl+C" << QList<int>{int(Qt::CTRL) | Qt::Key_C} << QStringList{""} << "";
    QTest::newRow("a named key") << "Esc" << QList<int>{Qt::Key_Escape} << QStringList{""} << "";
    QTest::newRow("hex digits beyond 9 fall into the text form")
        << "0x1B" << QList<int>{Qt::Key_unknown} << QStringList{""} << "";
}

// Clicks a key with the given sequence and checks the posted events one by one, then the text they
// typed. No language is set here: the definition is for ENU, so the test relies on that being the
// default of the settings.
void TestZAVKeyboardButton::keySequenceForms()
{
    QFETCH(QString, sequence);
    QFETCH(QList<int>, codes);
    QFETCH(QStringList, texts);
    QFETCH(QString, typed);
    Screen screen;
    QVERIFY(screen.parse(keyScreen(
        QStringLiteral(R"(<KeyboardButton Name="K"><Key lang="ENU" value="%1"/></KeyboardButton>)").arg(sequence))));
    auto *key = screen.find<ZAVKeyboardButton>(QStringLiteral("K"));
    auto *line = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    QVERIFY(key && line);
    QWidget *window = screen.rootWidget();
    window->show();
    // The line edit can hold the keyboard focus only in the active window, so the window is
    // activated and waited for before setFocus().
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()));
    line->setFocus();
    ZAV_TRY_VERIFY(line->hasFocus());
    KeyRecorder recorder;
    line->installEventFilter(&recorder);
    QTest::mouseClick(key, Qt::LeftButton);
    // Posted, not sent: nothing arrives before the event loop runs.
    QVERIFY(recorder.keys.isEmpty());
    // Each code is posted as a press and a release, so two codes make four events.
    ZAV_TRY_COMPARE(recorder.keys.size(), codes.size() * 2);
    for (int i = 0; i < codes.size(); ++i) {
        for (int half = 0; half < 2; ++half) {
            // The release follows its own press before the next code starts. For the second code
            // (i = 1) the press is entry 2 and the release entry 3.
            const SeenKey &seen = recorder.keys.at(i * 2 + half);
            QCOMPARE(seen.type, int(half == 0 ? QEvent::KeyPress : QEvent::KeyRelease));
            QCOMPARE(seen.key, codes.at(i));
            QCOMPARE(seen.modifiers, 0);
            QCOMPARE(seen.text, texts.at(i));
            QVERIFY(!seen.autoRepeat);
            QCOMPARE(seen.count, 1);
        }
    }
    QCOMPARE(line->text(), typed);
    // The field must still have the focus after the click, or a second key would have no target.
    QVERIFY(line->hasFocus());
    QCOMPARE(QApplication::focusWidget(), line);
}

// The definition exists but its value is empty, and an empty sequence parses to an empty list. The
// click therefore has nothing to post, even though the line has the focus at that moment.
void TestZAVKeyboardButton::clickWithoutDefinitionOrFocusSendsNothing()
{
    Screen screen;
    QVERIFY(screen.parse(keyScreen(
        QStringLiteral(R"(<KeyboardButton Name="K"><Key lang="ENU" value=""/></KeyboardButton>)"))));
    auto *key = screen.find<ZAVKeyboardButton>(QStringLiteral("K"));
    auto *line = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    QVERIFY(key && line);
    QVERIFY(ZAVKeyboardButton::parseKeySequence(QString()).isEmpty());
    KeyRecorder recorder;
    line->installEventFilter(&recorder);
    QWidget *window = screen.rootWidget();
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()));
    line->setFocus();
    key->slotClicked();
    line->clearFocus();
    // Key events are posted and not sent, so the queue has to be processed before an empty
    // recorder means anything.
    QCoreApplication::processEvents();
    QVERIFY(recorder.keys.isEmpty());
}

// The lock state runs 0 (off), 1 (on), 2 (locked) and back to 0. The first part follows one full
// round of clicks, the second checks slotTryUncheck() in the states on and locked.
void TestZAVKeyboardButton::modifierKeyCycle()
{
    Screen screen;
    QVERIFY(screen.parse(keyScreen(QStringLiteral(R"(<FunctionKeyboardButton Name="F" T="Shift" modifier="1"/>)"))));
    auto *shift = screen.find<ZAVFunctionKeyboardButton>(QStringLiteral("F"));
    QVERIFY(shift);
    QCOMPARE(shift->text(), QStringLiteral("Shift"));
    QVERIFY(shift->isCheckable());
    QCOMPARE(shift->focusPolicy(), Qt::NoFocus);
    QSignalSpy spy(shift, &ZAVFunctionKeyboardButton::signalStateChanged);

    // Entry i of the four lists is the state after click i + 1. A locked key stays checked, so the
    // checked flag cannot tell on from locked, but the "locked" property can.
    const QList<int> states{1, 2, 0};
    const QList<bool> checked{true, true, false};
    const QList<bool> locked{false, true, false};
    // These are running totals: the second click locks the key without a signal, because the
    // modifier was already on. The third click switches it off and sends the second signal.
    const QList<int> announced{1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        shift->click();
        QCOMPARE(shift->lockState(), states.at(i));
        QCOMPARE(shift->isChecked(), checked.at(i));
        QCOMPARE(shift->property("locked").toBool(), locked.at(i));
        QCOMPARE(spy.count(), announced.at(i));
    }
    // The signal carries the new state and the modifier's number, which are the two arguments of
    // slotSetFunctionKey().
    QCOMPARE(spy.at(0), (QList<QVariant>{true, 1}));
    QCOMPARE(spy.at(1), (QList<QVariant>{false, 1}));

    // slotTryUncheck releases a key that is on, never a locked one.
    shift->click();
    shift->click();
    QCOMPARE(shift->lockState(), 2);
    shift->slotTryUncheck();
    QCOMPARE(shift->lockState(), 2);
    // The key is locked, so the first of these clicks turns it off (0) and the second turns it on
    // again (1).
    shift->click();
    shift->click();
    QCOMPARE(shift->lockState(), 1);
    shift->slotTryUncheck();
    QCOMPARE(shift->lockState(), 0);
    QVERIFY(!shift->isChecked());
    // Releasing through the slot is announced as well. Otherwise the keys would stay in the
    // modifier's layer while the modifier itself is off.
    QCOMPARE(spy.last(), (QList<QVariant>{false, 1}));
}

namespace {

// Translates the captions of modifier keys, as a language file does.
class CaptionTexts : public QTranslator
{
public:
    // Answers for a single caption, and only in the context of the button's class name. For all
    // else the null string means "not translated", and Qt falls back to the source text.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (QByteArray(context) == "ZAVFunctionKeyboardButton" && QByteArray(sourceText) == "Strg")
            return QStringLiteral("Ctrl");
        return QString();
    }
    // No translation file is loaded, so the base class would report this translator as empty
    // although translate() has an answer.
    bool isEmpty() const override { return false; }
};

} // namespace

// caption() must keep the untranslated text from the screen. If a refresh stored its translation
// there, "Strg" could not come back once the translator is removed.
void TestZAVKeyboardButton::modifierCaptionFollowsTheTranslation()
{
    Screen screen;
    QVERIFY(screen.parse(keyScreen(QStringLiteral(R"(<FunctionKeyboardButton Name="F" T="Strg" modifier="4"/>)"))));
    auto *control = screen.find<ZAVFunctionKeyboardButton>(QStringLiteral("F"));
    QVERIFY(control);
    QCOMPARE(control->text(), QStringLiteral("Strg"));
    CaptionTexts texts;
    QCoreApplication::installTranslator(&texts);
    control->slotRefreshText();
    QCOMPARE(control->text(), QStringLiteral("Ctrl"));
    // The translator is a local object, so it is taken out before it goes out of scope. That also
    // sets up the way back to the source text.
    QCoreApplication::removeTranslator(&texts);
    control->slotRefreshText();
    QCOMPARE(control->caption(), QStringLiteral("Strg"));
    QCOMPARE(control->text(), QStringLiteral("Strg"));
}

// Connects one modifier key and two plain keys as a screen does: the modifier announces its state
// to the keys, and each click on a key asks the modifier to let go.
void TestZAVKeyboardButton::modifierKeysWiredBySignalMapper()
{
    Screen screen;
    // The Connection lines use the raw string delimiter x because their text contains a closing
    // parenthesis followed by a quote, which would end a plain raw string too early. In the name
    // patterns each '?' stands for one character.
    QVERIFY(screen.parse(keyScreen(QStringLiteral(
        R"(<FunctionKeyboardButton Name="Key_01_01_Fnct" T="Shift" modifier="1"/>)"
        R"(<KeyboardButton Name="Key_01_02"><Key lang="ENU" value="a"/><Key lang="ENU" condition="1" value="Ctrl+A" T="CA"/></KeyboardButton>)"
        R"(<KeyboardButton Name="Key_01_03"><Key lang="ENU" value="b"/><Key lang="ENU" condition="1" value="66" T="B"/></KeyboardButton>)"
        R"(<SignalMapper Name="SignalMapper001">)"
        R"x(<Connection type="direct" sender="Key_??_??_Fnct" signal="signalStateChanged(bool, int)" receiver="Key_??_??" slot="slotSetFunctionKey(bool, int)"/>)x"
        R"x(<Connection type="direct" sender="Key_??_??" signal="clicked()" receiver="Key_??_??_Fnct" slot="slotTryUncheck()"/>)x"
        R"(</SignalMapper>)"))));
    auto *shift = screen.find<ZAVFunctionKeyboardButton>(QStringLiteral("Key_01_01_Fnct"));
    auto *keyA = screen.find<ZAVKeyboardButton>(QStringLiteral("Key_01_02"));
    auto *keyB = screen.find<ZAVKeyboardButton>(QStringLiteral("Key_01_03"));
    auto *line = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    QVERIFY(shift && keyA && keyB && line);
    QWidget *window = screen.rootWidget();
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()));
    line->setFocus();
    ZAV_TRY_VERIFY(line->hasFocus());

    QCOMPARE(keyB->text(), QStringLiteral("b"));
    // The connections are direct, so both captions have changed by the time click() returns, and
    // no waiting is needed.
    shift->click();
    QCOMPARE(keyA->text(), QStringLiteral("CA"));
    QCOMPARE(keyB->text(), QStringLiteral("B"));
    // The next key types the shifted layer and releases the modifier.
    keyB->click();
    // The click reached slotTryUncheck(), the modifier went from 1 to 0, and its signal put the
    // key back into its plain layer.
    QCOMPARE(shift->lockState(), 0);
    QCOMPARE(keyB->text(), QStringLiteral("b"));
    // Both layers of this key type "B", since "b" is upper-cased and 66 is Key_B. The layer is
    // recognised by the caption and the lock state, not by the field's text.
    ZAV_TRY_COMPARE(line->text(), QStringLiteral("B"));
    // Locked, the layer stays for every key.
    shift->click();
    shift->click();
    // In state 2 slotTryUncheck() does nothing, so the two clicks on the key that follow both stay
    // in the shifted layer.
    QCOMPARE(shift->lockState(), 2);
    keyB->click();
    keyB->click();
    QCOMPARE(keyB->text(), QStringLiteral("B"));
    ZAV_TRY_COMPARE(line->text(), QStringLiteral("BBB"));
    // The third click on the modifier ends the lock and returns the key to "b". The final text
    // holds one B for each of the four clicks on the key.
    shift->click();
    QCOMPARE(keyB->text(), QStringLiteral("b"));
    keyB->click();
    ZAV_TRY_COMPARE(line->text(), QStringLiteral("BBBB"));
}

// Each row names the modifier keys to press first and the key to look at. The caption is what that
// key shows in the layer, the sequence is what it sends, and typed is what reaches the field.
void TestZAVKeyboardButton::builtInAlphaKeyboard_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("latched"); // modifier keys pressed before the key
    QTest::addColumn<QString>("keyName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("typed");
    const QString shift = QStringLiteral("Key_05_01_Fnct");
    const QString functionKeys = QStringLiteral("Key_03_01_Fnct");
    const QString strg = QStringLiteral("Key_06_01_Fnct");
    const QString altGr = QStringLiteral("Key_06_04_Fnct");
    const QString q = QStringLiteral("Key_02_02");
    QTest::newRow("shift w") << "DEU" << QStringList{shift} << "Key_02_03" << "W" << "W" << "W";
    QTest::newRow("AltGr q") << "ENU" << QStringList{altGr} << q << "@" << "@" << "@";
    // Function keys carry no text, so the field stays empty although key events are sent.
    QTest::newRow("Fxx q") << "ENU" << QStringList{functionKeys} << q << "F1" << "F1" << "";
    // The shifted function keys and the control layer show the key as it is marked, not the
    // sequence they send.
    QTest::newRow("Fxx Shift q") << "ENU" << QStringList{functionKeys, shift} << q << "F13" << "Shift+F1" << "";
    // This row presses the two modifiers in the opposite order to the row above. The modifiers are
    // combined as bits, so the order must not matter.
    QTest::newRow("Fxx Shift +") << "DEU" << QStringList{shift, functionKeys} << "Key_02_13" << "F24" << "Shift+F12"
                                 << "";
    QTest::newRow("Strg q") << "ENU" << QStringList{strg} << q << "q" << "Ctrl+q" << "";
    QTest::newRow("Strg <") << "DEU" << QStringList{strg} << "Key_05_02" << "<" << "Ctrl+<" << "";
    // The key has no caption text at all in this layer, but its definition still holds the
    // sequence.
    QTest::newRow("Strg Enter") << "DEU" << QStringList{strg} << "Key_02_14" << "" << "Ctrl+Enter" << "";
}

// Loads the real keyboard description, presses the row's modifiers, compares caption and sequence,
// then clicks the key and checks that everything returns to the plain layer.
void TestZAVKeyboardButton::builtInAlphaKeyboard()
{
    QFETCH(QString, language);
    QFETCH(QStringList, latched);
    QFETCH(QString, keyName);
    QFETCH(QString, caption);
    QFETCH(QString, sequence);
    QFETCH(QString, typed);
    // The keyboard dock's own description, as the object parser builds it for the dock.
    QFile file(QStringLiteral(ZAV_KEYBOARD_XML_DIR "/Keyboard_alpha.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString description = QString::fromUtf8(file.readAll());
    // An XML declaration is allowed only at the very start of a document. The description is
    // placed inside a SubDisplay element, so the declaration has to go first.
    description.remove(QRegularExpression(QStringLiteral("^<\\?xml[^>]*>")));
    Screen screen;
    screen.settings.setLanguage(language);
    QVERIFY(screen.parse(keyScreen(description)));
    auto *key = screen.find<ZAVKeyboardButton>(keyName);
    auto *line = screen.find<ZAVLineEdit>(QStringLiteral("L"));
    QVERIFY(key && line);
    // Taken before a modifier is pressed, as the reference for the plain layer after the click and
    // after the language change.
    const QString plainCaption = key->text();
    QWidget *window = screen.rootWidget();
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window, ZavTest::hangBoundMs()));
    line->setFocus();
    ZAV_TRY_VERIFY(line->hasFocus());
    int modifiers = 0;
    for (const QString &name : latched) {
        auto *modifierKey = screen.find<ZAVFunctionKeyboardButton>(name);
        QVERIFY(modifierKey);
        modifierKey->click();
        // Collects the bits of the pressed modifiers. The key must arrive at the same value by
        // itself, purely from the signals of the modifier keys.
        modifiers |= modifierKey->modifier();
    }
    QCOMPARE(key->activeModifiers(), modifiers);
    QVERIFY(key->isEnabled());
    QCOMPARE(key->text(), caption);
    // The definition is looked up by language and modifier bits. With ENU and a value of 3, for
    // example, the name would be "ENU3".
    QCOMPARE(key->definition(language + QString::number(modifiers)).value(QStringLiteral("KeySequence")).toString(),
             sequence);
    // No key of the layer shows a modifier's name in its caption.
    const QList<ZAVKeyboardButton *> keys = screen.root->findChildren<ZAVKeyboardButton *>();
    // Makes sure the description was really built. With an empty list the loop over the captions
    // would pass without checking a single key.
    QVERIFY(keys.size() > 40);
    // The dot demands a character after the plus sign: "Ctrl+q" is caught, while a caption that is
    // just "Shift" or ends with the plus sign is not.
    const QRegularExpression modifierName(QStringLiteral("^(Shift|Ctrl|Alt|Meta)\\+."));
    for (ZAVKeyboardButton *other : keys)
        QVERIFY2(!other->text().contains(modifierName), qPrintable(other->objectName() + u' ' + other->text()));
    // The next key types its layer and releases the modifiers.
    key->click();
    // The click must release all pressed modifiers and not just the last one. Otherwise the key
    // would not get back to its plain caption.
    for (const QString &name : latched)
        QCOMPARE(screen.find<ZAVFunctionKeyboardButton>(name)->lockState(), 0);
    QCOMPARE(key->text(), plainCaption);
    ZAV_TRY_COMPARE(line->text(), typed);
    // Every key of the description reacts to the language of the dock.
    for (ZAVKeyboardButton *other : keys)
        other->slotSetLanguage(QStringLiteral("ENU"));
    // The keys used in the rows show the same plain caption for ENU, also in the rows that started
    // with DEU, and must not end up disabled.
    QCOMPARE(key->text(), plainCaption);
    QVERIFY(key->isEnabled());
}

void TestZAVKeyboardButton::picturesFromTheCache()
{
    // The pictures of the library's resources are found through the picture cache at once.
    Screen screen;
    // The two layers differ in their picture: one name is found in the cache, the other points out
    // of the folder with "..".
    QVERIFY(screen.parse(keyScreen(QStringLiteral(
        R"(<KeyboardButton Name="K"><Key lang="ENU" value="a" ic="questionmark.png"/><Key lang="ENU" condition="1" value="b" ic="../secret.png"/></KeyboardButton>)"
        R"(<FunctionKeyboardButton Name="F" T="Shift" ic="asterisk.png" modifier="1"/>)"))));
    auto *key = screen.find<ZAVKeyboardButton>(QStringLiteral("K"));
    auto *shift = screen.find<ZAVFunctionKeyboardButton>(QStringLiteral("F"));
    QVERIFY(key && shift);
    // A picture from the cache is set during parsing, so nothing is left waiting and the icons can
    // be checked without running the event loop.
    QVERIFY(key->pendingPictures().isEmpty());
    QVERIFY(!key->icon().isNull());
    QVERIFY(!shift->icon().isNull());
    // A name outside the working folder is never asked for.
    key->slotSetFunctionKey(true, 1);
    // The picture of the plain layer must not stay behind. The second layer shows its caption
    // alone.
    QVERIFY(key->icon().isNull());
    QCOMPARE(key->text(), QStringLiteral("b"));
}

// Covers a valid picture, an answer that is no picture, and addresses for which the server has no
// answer set, for plain keys and for modifier keys.
void TestZAVKeyboardButton::picturesFromTheWebServer()
{
    LoopbackHttpServer server;
    server.setAnswer(QStringLiteral("/k/green.png"), 200, pngBytes(Qt::green));
    server.setAnswer(QStringLiteral("/k/bad.png"), 200, QByteArray("no picture"));
    server.setAnswer(QStringLiteral("/k/shift.png"), 200, pngBytes(Qt::blue));
    ZAVConfig config(mDir.filePath(QStringLiteral("Global_CFG.xml")));
    // These values send the web access to the local server on the port it was given. They have to
    // be set before initWebAccess(), and that before parse(), since the keys ask for their
    // pictures while they are built.
    config.setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    config.setValue(QStringLiteral("MLTSRVPORT1"), server.port());
    WebAccess *web = GetDefaultComInstance()->initWebAccess(mDir.filePath(QStringLiteral("web")), &config);
    QVERIFY(web);

    Screen screen;
    // The address is filled in before keyScreen() sees the text, so its own %1 is not affected. A
    // single arg() call replaces every %1 in the markup.
    QVERIFY(screen.parse(keyScreen(QStringLiteral(
        R"(<KeyboardButton Name="K"><Key lang="ENU" value="a" ic="%1/k/green.png"/>)"
        R"(<Key lang="ENU" condition="1" value="b" ic="%1/k/bad.png"/><Key lang="ENU" condition="2" value="c" ic="%1/k/missing.png"/></KeyboardButton>)"
        R"(<FunctionKeyboardButton Name="F" T="Shift" ic="%1/k/shift.png" modifier="1"/>)"
        R"(<FunctionKeyboardButton Name="G" T="Alt" ic="%1/k/none.png" modifier="2"/>)")
                                       .arg(server.baseUrl()))));
    auto *key = screen.find<ZAVKeyboardButton>(QStringLiteral("K"));
    auto *shift = screen.find<ZAVFunctionKeyboardButton>(QStringLiteral("F"));
    auto *alt = screen.find<ZAVFunctionKeyboardButton>(QStringLiteral("G"));
    QVERIFY(key && shift && alt);
    // Pictures are requested for all three layers and not just for the one shown. The event loop
    // has not run since parsing, so no answer can have arrived yet.
    QCOMPARE(key->pendingPictures().size(), 3);
    // A reply for an address the key does not wait for changes nothing.
    key->slotPictureDataReceived(QUuid::createUuid(), QUrl(QStringLiteral("http://127.0.0.1:1/other.png")),
                                 pngBytes(Qt::red));
    QCOMPARE(key->pendingPictures().size(), 3);
    QVERIFY(key->icon().isNull());
    // A function key takes only the answer to its own request.
    shift->slotPictureDataReceived(QUuid::createUuid(), QUrl(server.baseUrl() + QStringLiteral("/k/shift.png")),
                                   pngBytes(Qt::red));
    QVERIFY(shift->icon().isNull());

    // The list also empties for the pictures that failed, so a finished wait does not mean that
    // all three were loaded.
    ZAV_TRY_VERIFY(key->pendingPictures().isEmpty());
    ZAV_TRY_VERIFY(!shift->icon().isNull());
    QVERIFY(!key->icon().isNull());
    // Green is the server's picture for the plain layer. One inner pixel is enough, because the
    // picture has a single colour.
    QCOMPARE(key->icon().pixmap(4, 4).toImage().pixelColor(1, 1), QColor(Qt::green));
    QCOMPARE(shift->icon().pixmap(4, 4).toImage().pixelColor(1, 1), QColor(Qt::blue));
    // Neither an answer that is no picture nor a failed request may leave an Icon entry in the
    // definition. The layer then shows its caption alone.
    QVERIFY(!key->definition(QStringLiteral("ENU1")).contains(QStringLiteral("Icon")));
    QVERIFY(!key->definition(QStringLiteral("ENU2")).contains(QStringLiteral("Icon")));
    // A modifier key gives no sign on the outside that its request has failed, so the test polls
    // the log for it. The wording has to match the logged text letter for letter, including
    // "Reqest".
    ZAV_TRY_VERIFY(logText().contains(QStringLiteral("FunctionKeyboardButton unable to load image. %1/k/none.png | Reqest Error: ").arg(server.baseUrl())));
    QVERIFY(alt->icon().isNull());
    // One reading is enough now. The key's waiting list was empty before, so its two failures have
    // been dealt with, and logText() waits for the writer thread.
    const QString log = logText();
    // The two failures are logged differently: data that is no picture gives a line with the
    // address alone, while a failed request also gives the error.
    QVERIFY(log.contains(QStringLiteral("KeyboardButton unable to load image : %1/k/bad.png").arg(server.baseUrl())));
    QVERIFY(log.contains(QStringLiteral("KeyboardButton unable to load image. %1/k/missing.png | Reqest Error: ").arg(server.baseUrl())));
}

QTEST_MAIN(TestZAVKeyboardButton)
#include "tst_zavkeyboardbutton.moc"
