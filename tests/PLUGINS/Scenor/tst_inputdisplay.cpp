// One display with every input field, served by the host simulator on loopback, edited with key
// events and sent by its button: the return data the host receives, compared as a whole. And a
// load unit whose picked cell goes to the host at once.

#include "comguises.h"
#include "duravo.h"
#include "scenor.h"
#include "sessionhost.h"
#include "zavcalendar.h"
#include "zavcheckbox.h"
#include "zavdatacontainer.h"
#include "zavloadunitview.h"
#include "zavconfig.h"
#include "zavlineedit.h"
#include "zavpushbutton.h"
#include "zavradiogroup.h"
#include "zavslider.h"
#include "zavspinbox.h"
#include "zavsubdisplay.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include "testsupport.h"

using ZavHostSim::ScreenHost;
using ZavHostSim::SessionHost;
using ZavHostSim::SessionReply;
using ZavHostSim::SessionTelegram;

namespace {

// How many return-data documents the host received: the confirmation of the display shown at the
// logon may still be on its way when a test counts, so telegrams of every kind would not do.
int returnDataCount(const QList<SessionTelegram> &telegrams)
{
    // The root tag tells a return-data document from other telegrams. The test is a plain byte
    // search, so the payload is not parsed.
    return int(std::count_if(telegrams.begin(), telegrams.end(),
                             [](const SessionTelegram &t) { return t.payload.contains("<ROOT"); }));
}

// The DataIn element of a sent document, as a compact text.
QString dataIn(const QByteArray &xml)
{
    // Reads the document as a stream and writes out element names and texts only. Attributes are
    // dropped, so <Record R="2"> comes out as <Record>, and a test that cares about an attribute
    // has to look at the raw payload.
    QXmlStreamReader reader(xml);
    QString out;
    bool inside = false;
    while (!reader.atEnd()) {
        reader.readNext();
        // Set before the output code below runs, so the DataIn start tag itself becomes part of
        // the result.
        if (reader.isStartElement() && reader.name() == QLatin1String("DataIn"))
            inside = true;
        if (!inside)
            continue;
        if (reader.isStartElement()) {
            out += QLatin1Char('<') + reader.name().toString() + QLatin1Char('>');
        } else if (reader.isEndElement()) {
            out += QStringLiteral("</") + reader.name().toString() + QLatin1Char('>');
            // Ends the while loop at the closing tag. What follows DataIn is not read, so an error
            // further down the document does not show in the result.
            if (reader.name() == QLatin1String("DataIn"))
                break;
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            // Text made of white space alone is skipped, so indentation between elements does not
            // disturb the comparison. A field holding a single blank therefore reads like an empty
            // one.
            out += reader.text().toString();
        }
    }
    // A document without DataIn gives an empty string. One that cannot be parsed gives the
    // parser's message, so a failed comparison shows the cause instead of half a text.
    return reader.hasError() ? QStringLiteral("broken: ") + reader.errorString() : out;
}

// One element per kind of field, all with fmt REC, so their values are expected under a single REC
// element. OLD and BAR are there as a counter-check: both carry a value on the display, and
// neither may turn up in the return data.
const char *const kFields =
    R"(<LineEdit Name="ART" fld="ART" fmt="REC" type="10" sz="8"/>)"
    R"(<LineEdit Name="QTY" fld="QTY" fmt="REC" type="6" sz="5" d="1" Range="1#SEP#500"/>)"
    R"(<LineEdit Name="OLD" fld="OLD" fmt="REC" type="2" T="kept"/>)"
    R"(<CheckBox Name="URG" fld="URG" fmt="REC" cD="J" uD="N" D="N" T="Urgent"/>)"
    R"(<Calendar Name="DAY" fld="DAY" fmt="REC" Format="TT.MM.JJJJ" Text="10.06.2026"/>)"
    R"(<SpinBox Name="PAL" fld="PAL" fmt="REC" maxV="10" value="2"/>)"
    R"(<Slider Name="PRI" fld="PRI" fmt="REC" maxV="9" value="4"/>)"
    R"(<ProgressBar Name="BAR" fld="BAR" fmt="REC" value="40"/>)"
    R"(<RadioGroup Name="ZONE" fld="ZONE" fmt="REC" T="A"><VE value="A" T="Cold"/><VE value="B" T="Dry"/></RadioGroup>)"
    R"(<Button Name="OK" fld="OKFLD" fmt="REC" type="CF" aval="Y"/>)";

} // namespace

// Both tests share one host, one plugin and one configuration, set up once in initTestCase. Each
// test builds its own session, which cleanup deletes. Nothing here empties the host's telegram
// list between tests, so a test takes the count before it acts and waits for a higher one.
class tst_InputDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void everyFieldEditedAndSent();
    void loadUnitPickReachesTheHost();

private:
    // Logs on with screen as the first display; the session is idle when it returns.
    QWidget *startWith(const QByteArray &screen);

    // Declared first and therefore destroyed last: the configuration files and the profile path of
    // the sessions lie in this directory.
    QTemporaryDir mDir;
    SessionHost mHost;
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    Scenor *mPlugin = nullptr;
    // Not an owner. The pointer turns null when the session is deleted, so cleanup can delete
    // through it even if a test stopped before creating one.
    QPointer<COMGUISES> mSession;
};

void tst_InputDisplay::initTestCase()
{
    // Makes the flags type known to the meta-object system by name, which queued connections and
    // signal spies need to copy such an argument.
    qRegisterMetaType<COMGUISES::SessionStates>("COMGUISES::SessionStates");
    // Sends the standard paths to test locations, so a run does not touch the settings of the user
    // who starts it.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    // One fixed address, whatever network interfaces the machine has.
    Duravo::setLocalAddressSource([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("192.168.5.10"))}; });
    // Port 0 asks for any free port. The host has to be running before the configuration is
    // filled, because the number chosen is read back with port() below.
    QVERIFY(mHost.start(0, true));
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    mGlobal->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mGlobal->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mHost.port()));
    mGlobal->setValue(QStringLiteral("KeepAlive"), QStringLiteral("20"));
    mGlobal->setValue(QStringLiteral("General/Language"), QStringLiteral("ENU"));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    mInstance->setValue(QStringLiteral("SessionIDAutomatic"), 0);
    mInstance->setValue(QStringLiteral("SessionID"), QStringLiteral("IN"));
    mPlugin = new Scenor();
    // Passes plain pointers. The two unique_ptr members stay the owners and have to live as long
    // as the plugin uses the configurations.
    mPlugin->setConfig(mGlobal.get(), mInstance.get());
    mPlugin->setPluginPath(mDir.path());
    mPlugin->init({{QStringLiteral("ProfilePath"), mDir.path()},
                   {QStringLiteral("Caller"), QStringLiteral("Marvolt")},
                   {QStringLiteral("ProfileName"), QStringLiteral("Lager")},
                   {QStringLiteral("Version"), QStringLiteral("KRT")}});
}

void tst_InputDisplay::cleanup()
{
    // Runs after each test function, also after a failed one, so the next test starts without an
    // old session. Deleting a null pointer does nothing.
    delete mSession.data();
}

void tst_InputDisplay::everyFieldEditedAndSent()
{
    const QByteArray screen = ScreenHost::document(
        QStringLiteral(R"(<SubDisplay Name="D" dds="LGDSP700" fmt="REC" user="USER">%1</SubDisplay>)")
            .arg(QLatin1String(kFields))
            .toUtf8());
    // The display is served during the logon, so the answers have to be in place before
    // startSession. The silent responder leaves later telegrams unanswered, and the display stays
    // as the test edited it.
    mHost.setLoginAnswers({SessionReply::display(screen)});
    mHost.setTelegramResponder([](const SessionTelegram &) { return SessionReply::silent(); });
    mSession = new COMGUISES({{QStringLiteral("SessionID"), QStringLiteral("IN0")},
                              {QStringLiteral("StartType"), QStringLiteral("KRT")},
                              {QStringLiteral("UserName"), QStringLiteral("anna")},
                              {QStringLiteral("Password"), QStringLiteral("secret1")},
                              {QStringLiteral("ProfilePath"), mDir.path()}},
                             nullptr);
    mSession->startSession();
    // Established alone is not enough: a transmission may still be running, and the display is
    // read right after this wait.
    ZAV_TRY_VERIFY(mSession->getSessionState().testFlag(COMGUISES::Established)
                       && !mSession->getSessionState().testFlag(COMGUISES::Transmitting));
    auto *display = qobject_cast<QWidget *>(mSession->getCurrentDisplay());
    QVERIFY(display);
    // The window has to be active before the input starts, because a widget gets the keyboard
    // focus only in an active window.
    display->resize(600, 800);
    display->show();
    QVERIFY(QTest::qWaitForWindowActive(display, ZavTest::hangBoundMs()));

    // The widgets are found by the Name attribute of their XML element, with the type checked as
    // well. One check below covers all the pointers before the first is used.
    auto *article = display->findChild<ZAVLineEdit *>(QStringLiteral("ART"));
    auto *quantity = display->findChild<ZAVLineEdit *>(QStringLiteral("QTY"));
    auto *urgent = display->findChild<ZAVCheckBox *>(QStringLiteral("URG"));
    auto *day = display->findChild<ZAVCalendar *>(QStringLiteral("DAY"));
    auto *pallets = display->findChild<ZAVSpinBox *>(QStringLiteral("PAL"));
    auto *priority = display->findChild<ZAVSlider *>(QStringLiteral("PRI"));
    auto *zone = display->findChild<ZAVRadioGroup *>(QStringLiteral("ZONE"));
    auto *ok = display->findChild<ZAVPushButton *>(QStringLiteral("OK"));
    QVERIFY(article && quantity && urgent && day && pallets && priority && zone && ok);
    // Carries the button's request to the session. Signal and slot are both overloaded, so
    // qOverload picks the variant that takes a RequestType.
    connect(ok, qOverload<ZAVCommonObject::RequestType>(&ZAVPushButton::triggerDisplayRequest), mSession.data(),
            qOverload<ZAVCommonObject::RequestType>(&COMGUISES::sendReturnData));

    // Typed in small letters and expected as AB-12, so the conversion to capitals is part of the
    // test.
    QTest::keyClicks(article, QStringLiteral("ab-12"));
    // Typed with the decimal sign of the system's locale, for example 12,5 on a German machine,
    // yet expected as 12.5 in the return data. The value lies within the field's range of 1 to
    // 500.
    QTest::keyClicks(quantity, QStringLiteral("12") + QLocale::system().decimalPoint() + QStringLiteral("5"));
    urgent->setFocus();
    QTest::keyClick(urgent, Qt::Key_Space);
    // The calendar's inner view handles the arrow keys, so the key goes to that child, found by
    // the object name Qt gives it. One step to the right turns 10.06.2026 into 11.06.2026.
    QWidget *days = day->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(days);
    QTest::keyClick(days, Qt::Key_Right);
    // One step up each: the spin box goes from 2 to 3, the slider from 4 to 5.
    QTest::keyClick(pallets, Qt::Key_Up);
    QTest::keyClick(priority, Qt::Key_Up);
    // Index 1 is the second VE element, value B. The display starts with A.
    QTest::mouseClick(zone->buttons().at(1), Qt::LeftButton);

    const int before = returnDataCount(mHost.telegrams());
    ok->click();
    ZAV_TRY_VERIFY(returnDataCount(mHost.telegrams()) > before);
    QByteArray sent;
    // Runs to the end of the list on purpose, so the newest document wins over earlier ones.
    for (const SessionTelegram &t : mHost.telegrams()) {
        if (t.payload.contains("<ROOT"))
            sent = t.payload;
    }
    // Compared as a whole, so an extra field, a missing one or a changed order fails too. URG
    // shows J, the checked value, and OKFLD holds the button's aval.
    QCOMPARE(dataIn(sent), QStringLiteral("<DataIn><REC><ART>AB-12</ART><QTY>12.5</QTY><URG>J</URG>"
                                          "<DAY>11.06.2026</DAY><PAL>3</PAL><PRI>5</PRI><ZONE>B</ZONE>"
                                          "<OKFLD>Y</OKFLD></REC></DataIn>"));
}

QWidget *tst_InputDisplay::startWith(const QByteArray &screen)
{
    mHost.setLoginAnswers({SessionReply::display(screen)});
    mHost.setTelegramResponder([](const SessionTelegram &) { return SessionReply::silent(); });
    mSession = new COMGUISES({{QStringLiteral("SessionID"), QStringLiteral("IN0")},
                              {QStringLiteral("StartType"), QStringLiteral("KRT")},
                              {QStringLiteral("UserName"), QStringLiteral("anna")},
                              {QStringLiteral("Password"), QStringLiteral("secret1")},
                              {QStringLiteral("ProfilePath"), mDir.path()}},
                             nullptr);
    mSession->startSession();
    // The wait sits in a lambda without a result because check macros of this kind leave with a
    // bare return, which a function returning a pointer does not allow. After a timeout the code
    // goes on to the return below.
    [this]() {
        ZAV_TRY_VERIFY(mSession->getSessionState().testFlag(COMGUISES::Established)
                           && !mSession->getSessionState().testFlag(COMGUISES::Transmitting));
    }();
    // Null when the session has no display or it is not a widget, so the caller has to check the
    // result.
    return qobject_cast<QWidget *>(mSession->getCurrentDisplay());
}

// The payload of the last return-data document the host received.
QByteArray lastReturnData(const QList<SessionTelegram> &telegrams)
{
    // Stays empty when no return data has arrived, so call it after waiting for the count to rise.
    QByteArray sent;
    for (const SessionTelegram &t : telegrams) {
        if (t.payload.contains("<ROOT"))
            sent = t.payload;
    }
    return sent;
}

void tst_InputDisplay::loadUnitPickReachesTheHost()
{
    // Two cells of a 1200 x 800 unit; each row with every field the view reads.
    const QStringList fields{"LDXSTP", "LDYSTP", "LDXEXP", "LDYEXP", "AUSW", "BC", "LDCELL", "TEXT", "BMEN", "BMEN_ME"};
    // Values in the order of the fields above; a row needs as many entries as there are fields. A1
    // covers the upper left quarter of the unit, B2 the lower right one from 600,400 to 1200,800.
    // The blank in AUSW means not picked.
    const QList<QStringList> rows{{"0", "0", "600", "400", " ", "red", "A1", "Screws", "12", "PCS"},
                                  {"600", "400", "600", "400", " ", "blue", "B2", "Nuts", "7", "KG"}};
    QString items;
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < fields.size(); ++c)
            items += QStringLiteral(R"(<I R="%1" C="%2" fld="%3" T="%4" sz="20" ft="8"/>)")
                         .arg(r + 1)
                         .arg(c + 1)
                         .arg(fields.at(c), rows.at(r).at(c));
    }
    // The cols and rows attributes are written by hand and have to match the lists above: 10
    // fields times 2 rows make 20 items.
    const QByteArray screen = ScreenHost::document(
        QStringLiteral(R"(<SubDisplay Name="D" dds="LGDSP710" fmt="REC" user="USER">)"
                       R"(<LoadUnitView Name="LU" ft="4" sz="9" szx="1200" szy="800" w="40" h="20">)"
                       R"(<DataContainer Name="CELLS" fmt="LU01" cols="10" rows="2">%1</DataContainer>)"
                       R"(</LoadUnitView></SubDisplay>)")
            .arg(items)
            .toUtf8());
    QWidget *display = startWith(screen);
    QVERIFY(display);
    auto *view = display->findChild<ZAVLoadUnitView *>(QStringLiteral("LU"));
    QVERIFY(view && view->getDataContainer());
    connect(view, qOverload<ZAVCommonObject::RequestType>(&ZAVLoadUnitView::triggerDisplayRequest), mSession.data(),
            qOverload<ZAVCommonObject::RequestType>(&COMGUISES::sendReturnData));
    display->resize(600, 500);
    display->show();
    QVERIFY(QTest::qWaitForWindowExposed(display, ZavTest::hangBoundMs()));
    // The same 3:2 proportion as the unit, 4 units to a pixel in both directions.
    view->resize(300, 200);

    // The pick sends the display at once: the picked cell's row with every field, "AUSW" set.
    QSignalSpy requests(view, qOverload<ZAVCommonObject::RequestType>(&ZAVLoadUnitView::triggerDisplayRequest));
    const int before = returnDataCount(mHost.telegrams());
    // Mouse events of a scrolling view arrive at its viewport. The cell index starts at 0, so 1 is
    // B2, and asking the view for the geometry keeps pixel positions out of the test.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->readCellGeometry(1).center());
    // Checked without waiting: the request is raised while the click is handled. The telegram
    // needs the event loop, hence the wait below.
    QCOMPARE(requests.count(), 1);
    ZAV_TRY_VERIFY(returnDataCount(mHost.telegrams()) > before);
    // The picked row alone is sent, with AUSW changed from blank to 1. REC is present but empty,
    // as the display has no input field of its own.
    QCOMPARE(dataIn(lastReturnData(mHost.telegrams())),
             QStringLiteral("<DataIn><REC></REC><LU01><Record><LDXSTP>600</LDXSTP><LDYSTP>400</LDYSTP>"
                            "<LDXEXP>600</LDXEXP><LDYEXP>400</LDYEXP><AUSW>1</AUSW><BC>blue</BC><LDCELL>B2</LDCELL>"
                            "<TEXT>Nuts</TEXT><BMEN>7</BMEN><BMEN_ME>KG</BMEN_ME></Record></LU01></DataIn>"));
    // The record keeps its row number from the display, counted from 1. dataIn drops attributes,
    // so this looks at the raw payload.
    QVERIFY(lastReturnData(mHost.telegrams()).contains("<Record R=\"2\">"));

    // Before the host answers, a second pick changes nothing and asks for nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->readCellGeometry(0).center());
    QCOMPARE(requests.count(), 1);
    // The first row still holds its blank, so the refused pick did not mark the cell either.
    QCOMPARE(view->getDataContainer()->getTextValueByFieldName(QStringLiteral("AUSW"), 0).toString(),
             QStringLiteral(" "));
}

QTEST_MAIN(tst_InputDisplay)
#include "tst_inputdisplay.moc"
