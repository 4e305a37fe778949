// Signal and slot connections declared in screen XML: name patterns with wildcards and regular
// expressions, the tool buttons of button areas left out, connection types by number and name,
// the refused blocking type and the log texts of every failure.

#include "widgettestsupport.h"

#include "zavaction.h"
#include "zavbuttonarea.h"
#include "zavlabel.h"
#include "zavsignalmapper.h"

#include <QSignalSpy>
#include <QTest>
#include "testsupport.h"

// QXmlAttributes, used further down, is deprecated in Qt 5. The macro stands without a push and
// pop around it, so it holds for the rest of the file.
QT_WARNING_DISABLE_DEPRECATED

using namespace WidgetTest;

namespace {

// Four actions in an area, a label as receiver and the mapper after them.
QString mapperScreen(const QString &connections)
{
    // The names are chosen to tell the patterns apart: B10 separates an exact B1 from a mere
    // beginning, and C1 shares only its end with B1. The mapper stands last because it connects
    // when its own element ends, and the objects must exist by then. The raw strings carry the
    // delimiter X because signatures such as "triggered()" contain a bracket followed by a quote,
    // which would end a plain raw string.
    return QStringLiteral(R"X(<SubDisplay Name="ROOT"><ButtonArea Name="AREA"><Button Name="B1" T="1"/>)X"
                          R"X(<Button Name="B2" T="2"/><Button Name="B10" T="10"/><Button Name="C1" T="C"/>)X"
                          R"X(</ButtonArea><Label Name="L" T="text"/><SignalMapper>%1</SignalMapper></SubDisplay>)X")
        .arg(connections);
}

// The senders among the actions whose triggering clears the label.
QStringList connectedSenders(const Screen &screen)
{
    // Works for connections that deliver at once. A queued one would clear the label only after
    // the loop has looked at it and would count as not connected. The names are added in the fixed
    // order B1, B2, B10, C1, which the expected lists have to follow.
    QStringList connected;
    auto *label = screen.find<ZAVLabel>(QStringLiteral("L"));
    for (const QString &name : {QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("B10"), QStringLiteral("C1")}) {
        // Fills the label again before each trigger, so that a clearing by one action is not
        // credited to the next. The qualified name calls the base class version directly, past an
        // override or a namesake in ZAVLabel.
        label->QLabel::setText(QStringLiteral("text"));
        screen.find<ZAVAction>(name)->trigger();
        if (label->text().isEmpty())
            connected << name;
    }
    return connected;
}

} // namespace

// Most tests put a Connection into mapperScreen, then look at what triggering the actions does to
// the label or at what was added to the log. The log reader is shared by the tests of one run.
class TestZAVSignalMapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void patterns_data();
    void patterns();
    void toolButtonsAreLeftOut();
    void typeNumbers_data();
    void typeNumbers();
    void queuedConnectionDeliversLater();
    void blockingTypeIsRefused();
    void logTexts_data();
    void logTexts();
    void recordsAndNodeNames();
    void mapperWithoutParent();
    void mapperBeforeItsObjectsFindsNothing();

private:
    // The length of the log so far, in characters. A test takes it before it parses and hands it
    // to logSince, so that messages of earlier tests are not counted.
    int logSize() const { return mLog->text(QStringLiteral("Scenor")).size(); }
    QString logSince(int start) const { return mLog->text(QStringLiteral("Scenor")).mid(start); }
    // Exists from initTestCase to cleanupTestCase. logSize and logSince use it without a check, so
    // they may be called only between the two.
    std::unique_ptr<ScreenTest::LogReader> mLog;
};

// Ends the reader together with the tests instead of leaving it to the destructor of the test
// object.
void TestZAVSignalMapper::cleanupTestCase()
{
    mLog.reset();
}

void TestZAVSignalMapper::initTestCase()
{
    // Created before the first screen is parsed, since the tests read their starting position from
    // it.
    mLog.reset(new ScreenTest::LogReader);
}

// A pattern has to match the whole name, with and without the regex flag. Without the flag, the
// star stands for any run of characters and the question mark for exactly one, while the other
// regular expression signs keep their meaning.
void TestZAVSignalMapper::patterns_data()
{
    QTest::addColumn<QString>("send");
    QTest::addColumn<QString>("regex");
    QTest::addColumn<QStringList>("connected");

    QTest::newRow("B* takes every name beginning with B") << "B*" << "" << QStringList{"B1", "B2", "B10"};
    QTest::newRow("B1 is anchored: not B10") << "B1" << "" << QStringList{"B1"};
    QTest::newRow("B? is one character") << "B?" << "" << QStringList{"B1", "B2"};
    QTest::newRow("*1 at the end") << "*1" << "" << QStringList{"B1", "C1"};
    QTest::newRow("regex B[0-9]") << "B[0-9]" << "1" << QStringList{"B1", "B2"};
    QTest::newRow("brackets keep their meaning without regex") << "B[0-9]" << "" << QStringList{"B1", "B2"};
    QTest::newRow("regex B1.* with regex 1") << "B1.*" << "1" << QStringList{"B1", "B10"};
    // The dot still takes one character and the star a run that may be empty. In B10 the dot takes
    // the 0 and the star nothing; B1 has no character left for the dot and falls out.
    QTest::newRow("regex other than 1 means wildcards: B1.* then needs one more character")
        << "B1.*" << "true" << QStringList{"B10"};
}

void TestZAVSignalMapper::patterns()
{
    QFETCH(QString, send);
    QFETCH(QString, regex);
    QFETCH(QStringList, connected);
    // An empty column leaves the attribute out altogether instead of writing it empty, so those
    // rows cover the default.
    const QString regexAttribute = regex.isEmpty() ? QString() : QStringLiteral(R"X(regex="%1")X").arg(regex);
    Screen screen;
    QVERIFY(screen.parse(mapperScreen(
        QStringLiteral(R"X(<Connection send="%1" rcvr="L" sig="triggered()" slot="clear()" %2/>)X").arg(send, regexAttribute))));
    // The lists are compared with their order, so a row must name the actions as connectedSenders
    // tries them.
    QCOMPARE(connectedSenders(screen), connected);
}

// A button area makes a tool button for each action, here under the same object name, so a search
// by name meets both. The screen is shown because the press is sent to the real button.
void TestZAVSignalMapper::toolButtonsAreLeftOut()
{
    // pressed() exists on the tool button named B1, not on the action B1: the pair with the
    // button is skipped, the action's pair fails and is logged.
    const int logStart = logSize();
    Screen screen;
    QVERIFY(screen.parse(mapperScreen(R"X(<Connection send="B1" rcvr="L" sig="pressed()" slot="clear()"/>)X")));
    auto *area = screen.find<ZAVButtonArea>(QStringLiteral("AREA"));
    QWidget *button = area->widgetForAction(screen.find<ZAVAction>(QStringLiteral("B1")));
    QVERIFY(button);
    // The premise of the test: without the shared name the button would not match the pattern
    // anyway, and the test would prove nothing.
    QCOMPARE(button->objectName(), QStringLiteral("B1"));
    screen.rootWidget()->show();
    QVERIFY(QTest::qWaitForWindowExposed(screen.rootWidget(), ZavTest::hangBoundMs()));
    auto *label = screen.find<ZAVLabel>(QStringLiteral("L"));
    // The press makes the button emit pressed(), which would clear the label if the button had
    // been connected. The release only brings the button back up.
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(label->text(), QStringLiteral("text"));
    // Exactly one message: the pair with the action is reported, the pair with the button is
    // passed over in silence.
    QCOMPARE(logSince(logStart).count(QStringLiteral("Signal \"pressed()\" for sender \"B1\" not found!")), 1);
}

// A type is read in two steps: the text gives a number of the screen format, and that number gives
// the Qt type. The names may begin small or with a capital and may end in Connection; a text
// outside the known forms gives 0, the automatic type.
void TestZAVSignalMapper::typeNumbers_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("qtType");

    QTest::newRow("absent") << "" << 0 << int(Qt::AutoConnection);
    QTest::newRow("auto") << "auto" << 0 << int(Qt::AutoConnection);
    QTest::newRow("AutoConnection") << "AutoConnection" << 0 << int(Qt::AutoConnection);
    QTest::newRow("Direct") << "Direct" << 1 << int(Qt::DirectConnection);
    QTest::newRow("directConnection") << "directConnection" << 1 << int(Qt::DirectConnection);
    QTest::newRow("queued") << "queued" << 2 << int(Qt::QueuedConnection);
    QTest::newRow("QueuedConnection") << "QueuedConnection" << 2 << int(Qt::QueuedConnection);
    QTest::newRow("blockingqueued") << "blockingqueued" << 4 << int(Qt::BlockingQueuedConnection);
    QTest::newRow("BlockingQueuedConnection") << "BlockingQueuedConnection" << 4 << int(Qt::BlockingQueuedConnection);
    QTest::newRow("Unique") << "Unique" << 128 << int(Qt::UniqueConnection);
    // Number 3 is kept apart from 0 although both connect automatically. The screen numbers are
    // not those of Qt 5, where 3 is the blocking type, so a plain cast would turn this row into a
    // blocking connection.
    QTest::newRow("AutoCompat connects automatically") << "AutoCompat" << 3 << int(Qt::AutoConnection);
    QTest::newRow("autoCompatConnection") << "autoCompatConnection" << 3 << int(Qt::AutoConnection);
    QTest::newRow("number 1") << "1" << 1 << int(Qt::DirectConnection);
    QTest::newRow("number 3") << "3" << 3 << int(Qt::AutoConnection);
    // In the screen format 4 is the blocking type, one higher than in the Qt 5 enumeration.
    QTest::newRow("number 4") << "4" << 4 << int(Qt::BlockingQueuedConnection);
    QTest::newRow("number 128") << "128" << 128 << int(Qt::UniqueConnection);
    QTest::newRow("number 5 is no type") << "5" << 0 << int(Qt::AutoConnection);
    QTest::newRow("Later is no type") << "Later" << 0 << int(Qt::AutoConnection);
    QTest::newRow("AUTO in capitals is no type") << "AUTO" << 0 << int(Qt::AutoConnection);
    QTest::newRow("a blank before Connection") << "Queued Connection" << 0 << int(Qt::AutoConnection);
    // A number counts only as a whole: 12 must not be read as 1 or 2.
    QTest::newRow("two digits") << "12" << 0 << int(Qt::AutoConnection);
}

// Both functions are static, so no screen is needed. The second gets the expected number and not
// the result of the first, which the line above has already compared.
void TestZAVSignalMapper::typeNumbers()
{
    QFETCH(QString, type);
    QFETCH(int, number);
    QFETCH(int, qtType);
    QCOMPARE(ZAVSignalMapper::connectionTypeNumber(type), number);
    QCOMPARE(int(ZAVSignalMapper::toConnectionType(number)), qtType);
}

// A queued call waits in the event queue of the receiver's thread. The label therefore still has
// its text right after the trigger and is cleared only when the event loop runs.
void TestZAVSignalMapper::queuedConnectionDeliversLater()
{
    Screen screen;
    QVERIFY(screen.parse(
        mapperScreen(R"X(<Connection send="B2" rcvr="L" sig="triggered()" slot="clear()" type="QueuedConnection"/>)X")));
    auto *label = screen.find<ZAVLabel>(QStringLiteral("L"));
    screen.find<ZAVAction>(QStringLiteral("B2"))->trigger();
    QCOMPARE(label->text(), QStringLiteral("text"));
    ZAV_TRY_VERIFY(label->text().isEmpty());
}

// A blocking queued call within one thread would wait for itself forever, because the thread that
// must deliver it is the one that waits. The mapper therefore does not connect at all, and the
// trigger in connectedSenders returns with the label untouched.
void TestZAVSignalMapper::blockingTypeIsRefused()
{
    const int logStart = logSize();
    Screen screen;
    QVERIFY(screen.parse(mapperScreen(R"X(<Connection send="B1" rcvr="L" sig="triggered()" slot="clear()" type="4"/>)X")));
    QVERIFY(connectedSenders(screen).isEmpty());
    const QString text = logSince(logStart);
    QVERIFY2(text.contains(QStringLiteral("SignalMapper connection failed!\nDescription: Blocking queued connection "
                                          "between \"B1\" and \"L\" of one thread refused!\n"
                                          "Connection(Sender:B1, Signal:triggered(), Receiver:L, Slot:clear(), "
                                          "Type:4, RegEx:0)")),
             qPrintable(text));
}

// Each row holds one faulty connection and the text it must leave in the log. A missing attribute
// and an empty one are reported alike. The closing line shows the type as its number and the flag
// as 0 or 1: "queued" appears as Type:2, an absent type as Type:0.
void TestZAVSignalMapper::logTexts_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("logged");

    QTest::newRow("slot missing") << R"X(<Connection send="B1" rcvr="L" sig="triggered()"/>)X"
                                  << "SignalMapper Attritbut Error! The Attribut \"slot\" is empty or not available";
    QTest::newRow("send empty") << R"X(<Connection send="" rcvr="L" sig="triggered()" slot="clear()"/>)X"
                                << "SignalMapper Attritbut Error! The Attribut \"send\" is empty or not available";
    QTest::newRow("wrong signal names signal and sender")
        << R"X(<Connection send="B1" rcvr="L" sig="fired()" slot="clear()" type="queued"/>)X"
        << "SignalMapper connection failed!\nDescription: Signal \"fired()\" for sender \"B1\" not found!\n"
           "Connection(Sender:B1, Signal:fired(), Receiver:L, Slot:clear(), Type:2, RegEx:0)";
    QTest::newRow("wrong slot names slot and receiver")
        << R"X(<Connection send="B1" rcvr="L" sig="triggered()" slot="vanish()" regex="1"/>)X"
        << "SignalMapper connection failed!\nDescription: Slot \"vanish()\" for receiver \"L\" not found!\n"
           "Connection(Sender:B1, Signal:triggered(), Receiver:L, Slot:vanish(), Type:0, RegEx:1)";
    // Both missing ends are reported within one message, so the search for the receiver goes on
    // after the sender was not found.
    QTest::newRow("unknown sender and receiver")
        << R"X(<Connection send="Nobody" rcvr="Nothing" sig="triggered()" slot="clear()"/>)X"
        << "SignalMapper connection failed!\nDescription: Sender \"Nobody\" not found!\n"
           "Description: Receiver \"Nothing\" not found!\n"
           "Connection(Sender:Nobody, Signal:triggered(), Receiver:Nothing, Slot:clear(), Type:0, RegEx:0)";
    // Signal and slot both exist here, but triggered() has no string to hand to setText(QString).
    // The names pass the mapper's own checks and it is Qt that turns the connection down, so the
    // text is the general one.
    QTest::newRow("arguments that do not fit")
        << R"X(<Connection send="B1" rcvr="L" sig="triggered()" slot="setText(QString)"/>)X"
        << "SignalMapper connection failed!\nDescription: Read the logfile of Duravo to get the specified "
           "connection error!";
}

void TestZAVSignalMapper::logTexts()
{
    QFETCH(QString, connection);
    QFETCH(QString, logged);
    const int logStart = logSize();
    Screen screen;
    // A connection that fails is only logged; the parse as a whole must still succeed.
    QVERIFY(screen.parse(mapperScreen(connection)));
    const QString text = logSince(logStart);
    QVERIFY2(text.contains(logged), qPrintable(text));
    // One failure gives one message. The count works because each expected text holds the word
    // exactly once.
    QCOMPARE(text.count(QStringLiteral("SignalMapper")), 1);
    // The display is complete and works without the connection.
    QVERIFY(connectedSenders(screen).isEmpty());
}

// The first entry connects, the second names a signal the actions do not have, and the third has
// no receiver.
void TestZAVSignalMapper::recordsAndNodeNames()
{
    Screen screen;
    QVERIFY(screen.parse(mapperScreen(R"X(<Connection send="B1" rcvr="L" sig="triggered()" slot="clear()" type="Direct"/>)X"
                                      R"X(<Connection send="B*" rcvr="L" sig="changed()" slot="clear()" regex="0"/>)X"
                                      R"X(<Connection send="B1" sig="triggered()" slot="clear()"/>)X")));
    auto *mapper = screen.root->findChild<ZAVSignalMapper *>();
    QVERIFY(mapper);
    QCOMPARE(mapper->parent(), screen.root.data());
    QCOMPARE(mapper->getSessionID(), QStringLiteral("TESTSESSION"));
    QCOMPARE(mapper->getObjectNodeNames(), QSet<QString>{QStringLiteral("Connection")});
    const QList<ZAVSignalMapper::Connection> records = mapper->getConnections();
    // The entry without rcvr is not recorded. The one with the unknown signal is, since a record
    // needs complete attributes but no successful connection.
    QCOMPARE(records.size(), 2);
    // The record keeps the type as written in the screen, not as its number.
    QCOMPARE(records.at(0).type, QStringLiteral("Direct"));
    QVERIFY(!records.at(0).regex);
    QCOMPARE(records.at(1).signal, QStringLiteral("changed()"));
    QVERIFY(!records.at(1).regex);
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    // The mapper takes part in the return of data like other objects but adds nothing and reports
    // no error.
    QVERIFY(mapper->appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QVERIFY(!node.hasChildNodes());
}

// Calls the steps by hand that otherwise come with the parsing of a screen: the node name, the
// attributes of one child, then the end of the element. Connecting is tried at the end, and
// without a parent there are no siblings to search.
void TestZAVSignalMapper::mapperWithoutParent()
{
    const int logStart = logSize();
    ZAVSignalMapper mapper;
    mapper.setNodeName(QStringLiteral("SignalMapper"));
    QXmlAttributes connection;
    // The four required attributes are complete, so the missing parent is the only thing left to
    // complain about.
    for (const auto &pair : {qMakePair(QStringLiteral("send"), QStringLiteral("A")),
                             qMakePair(QStringLiteral("rcvr"), QStringLiteral("B")),
                             qMakePair(QStringLiteral("sig"), QStringLiteral("destroyed()")),
                             qMakePair(QStringLiteral("slot"), QStringLiteral("deleteLater()"))})
        connection.append(pair.first, QString(), pair.first, pair.second);
    mapper.applyXMLAttributes(QStringLiteral("Connection"), connection, nullptr, QString());
    mapper.finishElement(QStringLiteral("SignalMapper"), nullptr, QString());
    QCOMPARE(logSince(logStart).count(QStringLiteral("SignalMapper has no parent, to connect sibling together")),
             1);
}

// The mapper looks for its objects when its element ends and does not try again later. Here the
// button and the label follow it, so the connection is never made although both exist in the
// finished display.
void TestZAVSignalMapper::mapperBeforeItsObjectsFindsNothing()
{
    const int logStart = logSize();
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(
        R"X(<SubDisplay><SignalMapper><Connection send="B1" rcvr="L" sig="triggered()" slot="clear()"/></SignalMapper>)X"
        R"X(<ButtonArea Name="AREA"><Button Name="B1" T="1"/></ButtonArea><Label Name="L" T="text"/></SubDisplay>)X")));
    screen.find<ZAVAction>(QStringLiteral("B1"))->trigger();
    QCOMPARE(screen.find<ZAVLabel>(QStringLiteral("L"))->text(), QStringLiteral("text"));
    // The trigger above leaves the label as it was, and the log names the reason once.
    QCOMPARE(logSince(logStart).count(QStringLiteral("Sender \"B1\" not found!")), 1);
}

QTEST_MAIN(TestZAVSignalMapper)
#include "tst_zavsignalmapper.moc"
