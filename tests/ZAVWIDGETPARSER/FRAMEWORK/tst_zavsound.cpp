// Sounds from screen XML: the host's sound numbers, the enabled flag, and playing only once the
// enclosing display is ready, through the beep sink.

#include "widgettestsupport.h"

#include "beepsink.h"
#include "zavsound.h"
#include "zavsubdisplay.h"

#include <QtTest>

using namespace WidgetTest;

namespace {

// Parses small screens through Screen and reads what reached the beep sink. RecordingSink installs
// itself as the current sink when built and clears that slot when destroyed, so a test creates it
// before parse(): a sound can already play while the screen is being parsed. Two sinks must not
// overlap, because the first one destroyed leaves no sink set. The tests cover the type numbers, a
// repeated ready signal, a root that is no display, and return data.
class RecordingSink : public BeepSink
{
public:
    RecordingSink() { BeepSink::setCurrent(this); }
    ~RecordingSink() override { BeepSink::setCurrent(nullptr); }
    void play(int type) override { played << type; }
    QList<int> played;
};

} // namespace

class TestZAVSound : public QObject
{
    Q_OBJECT

private slots:
    void soundTypes_data();
    void soundTypes();
    void playsWhenTheDisplayIsReadyAgain();
    void withoutDisplayNeverPlays();
    void returnsNoData();
};

void TestZAVSound::soundTypes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QList<int>>("played");

    QTest::newRow("no type: the standard beep") << "" << QList<int>{Duravo::Default};
    QTest::newRow("1 standard beep") << "type=\"1\"" << QList<int>{Duravo::Default};
    QTest::newRow("2 asterisk") << "type=\"2\"" << QList<int>{Duravo::Asterisk};
    QTest::newRow("3 exclamation") << "type=\"3\"" << QList<int>{Duravo::Exclamation};
    QTest::newRow("4 hand") << "type=\"4\"" << QList<int>{Duravo::Hand};
    QTest::newRow("5 question") << "type=\"5\"" << QList<int>{Duravo::Question};
    // Number 9 gives the same beep as a missing type, so an unknown number does not silence the
    // sound.
    QTest::newRow("9 keeps the standard beep") << "type=\"9\"" << QList<int>{Duravo::Default};
    // Type 4 alone would record Hand; en="0" leaves the list empty.
    QTest::newRow("disabled stays silent") << "type=\"4\" en=\"0\"" << QList<int>{};
    QTest::newRow("enabled plays") << "type=\"3\" en=\"1\"" << QList<int>{Duravo::Exclamation};
}

void TestZAVSound::soundTypes()
{
    QFETCH(QString, attributes);
    QFETCH(QList<int>, played);
    // Declared before the screen, so it is destroyed after the widgets that might still play.
    RecordingSink sink;
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral("<SubDisplay><Label Name=\"L\"/><Sound Name=\"S\" %1/></SubDisplay>").arg(attributes)));
    QVERIFY(screen.find<ZAVSound>(QStringLiteral("S")));
    // No signal is sent by hand: parsing the complete display is enough. Comparing whole lists
    // also catches a beep played twice.
    QCOMPARE(sink.played, played);
}

void TestZAVSound::playsWhenTheDisplayIsReadyAgain()
{
    RecordingSink sink;
    Screen screen;
    QVERIFY(screen.parse(R"(<SubDisplay><GroupBox Name="G"><Sound Name="S" type="4"/></GroupBox></SubDisplay>)"));
    auto *sound = screen.find<ZAVSound>(QStringLiteral("S"));
    QVERIFY(sound);
    QCOMPARE(sound->getSoundType(), Duravo::Hand);
    QCOMPARE(sink.played, QList<int>{Duravo::Hand});
    // Built and connected once: a second readiness plays once more, not twice.
    emit qobject_cast<ZAVSubDisplay *>(screen.rootWidget())->displayReady();
    QCOMPARE(sink.played, (QList<int>{Duravo::Hand, Duravo::Hand}));
}

void TestZAVSound::withoutDisplayNeverPlays()
{
    RecordingSink sink;
    Screen screen;
    // The root is a group box, so no ZAVSubDisplay encloses the sound and no ready signal can
    // reach it.
    QVERIFY(screen.parse(R"(<GroupBox Name="G"><Sound Name="S" type="2"/></GroupBox>)"));
    QVERIFY(screen.find<ZAVSound>(QStringLiteral("S")));
    QCOMPARE(sink.played, QList<int>{});
}

void TestZAVSound::returnsNoData()
{
    Screen screen;
    RecordingSink sink;
    QVERIFY(screen.parse(R"(<SubDisplay fmt="F"><Sound Name="S" fld="X" type="2"/></SubDisplay>)"));
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    // The display has a format and the sound a field name, yet the call must succeed and leave the
    // node without children.
    QVERIFY(screen.find<ZAVSound>(QStringLiteral("S"))->appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QCOMPARE(doc.toString(-1), QStringLiteral("<DataIn/>"));
}

QTEST_MAIN(TestZAVSound)
#include "tst_zavsound.moc"
