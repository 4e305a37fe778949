// Client actions of button areas: the automatic refresh (once, stopped by a send, tool tips,
// clamped long timeouts) and the IP trigger's bytes at a loopback server, a second click on a new
// connection, a closed port and a port out of range, with the message boxes it shows.

#include "reservedport.h"
#include "widgettestsupport.h"

#include "widgetparserdialogs.h"
#include "zavbuttonarea.h"
#include "zavclientaction.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <limits>

using namespace WidgetTest;

namespace {

// The phrases of the text ids this widget uses.
class PhraseTranslator : public QTranslator
{
public:
    // The source text is itself the text id, and the context is ignored. An id missing from the
    // table gives a null string, which Qt takes as no translation, so the id itself would then
    // appear.
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        static const QHash<QString, QString> phrases{{"PGM3016", "Refresh in %1 s"},
                                                     {"PGM3017", "No refresh (%1 s)"},
                                                     {"KRT2053", "Error"},
                                                     {"KRT2048", "No connection to the target"},
                                                     {"BRK0007", "Not sent in time"}};
        return phrases.value(QString::fromLatin1(sourceText));
    }
    // The base class would call itself empty, as no translation file is loaded. For an empty
    // translator installTranslator() returns false and sends no LanguageChange event.
    bool isEmpty() const override { return false; }
};

// A copy of what a message box held when it was to be shown, so that a test can check it after the
// runner has returned.
struct Box
{
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    // Whether an override cursor was still set at that moment. The closed port test expects false,
    // so the wait cursor has to be taken back before the box comes up.
    bool waitCursor;
};

QString clientScreen(const QString &attributes)
{
    return QStringLiteral(R"(<SubDisplay><ButtonArea Name="AREA"><ClientAction Name="CL" fmt="REC" T="Auto" %1/>)"
                          R"(</ButtonArea></SubDisplay>)")
        .arg(attributes);
}

// Everything a peer sent on one connection, once the peer has closed it.
QByteArray receiveAll(QTcpServer &server)
{
    // A connection already queued is taken at once; after two clicks both may be waiting before
    // the first call.
    if (!server.hasPendingConnections() && !server.waitForNewConnection(10000))
        return "<no connection>";
    QTcpSocket *peer = server.nextPendingConnection();
    QByteArray data;
    while (peer->state() == QAbstractSocket::ConnectedState) {
        // The wait also fails when the peer closes, which ends the loop just as the changed state
        // does.
        if (!peer->waitForReadyRead(10000))
            break;
        data += peer->readAll();
    }
    // Picks up bytes that came in together with the close, after the last read of the loop.
    data += peer->readAll();
    // The socket is a child of the server and would otherwise stay until the server goes.
    delete peer;
    return data;
}

} // namespace

// Each screen has a ButtonArea with a ClientAction inside, since the action is made there and not
// directly in a SubDisplay. init() diverts message boxes into mBoxes and sets the length of a
// second, and cleanup() undoes both, so tests do not affect one another. The refresh tests look at
// the timer and its requests; the trigger tests look at the bytes a local server receives, or at
// the recorded boxes and the log.
class TestZAVClientAction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void creatorOnlyInsideAnArea();
    void kinds_data();
    void kinds();
    void refreshFiresOnce();
    void refreshStoppedBySend();
    void refreshToolTips_data();
    void refreshToolTips();
    void longTimeoutIsClamped();
    void ipTriggerSendsLatin1Bytes();
    void secondClickUsesANewConnection();
    void closedPortShowsNoConnection();
    void portOutOfRangeIsRefusedAtOnce_data();
    void portOutOfRangeIsRefusedAtOnce();

private:
    // Used with logSince(): take the size first, act, then read from that position, so lines of
    // earlier tests are not counted.
    int logSize() const { return mLog->text(QStringLiteral("Scenor")).size(); }
    QString logSince(int start) const { return mLog->text(QStringLiteral("Scenor")).mid(start); }
    // Exists from initTestCase() to cleanupTestCase(); logSize() and logSince() need it and may be
    // called only between the two.
    std::unique_ptr<ScreenTest::LogReader> mLog;
    PhraseTranslator mTranslator;
    QList<Box> mBoxes;
};

void TestZAVClientAction::initTestCase()
{
    mLog.reset(new ScreenTest::LogReader);
    QCoreApplication::installTranslator(&mTranslator);
}

void TestZAVClientAction::cleanupTestCase()
{
    mLog.reset();
    QCoreApplication::removeTranslator(&mTranslator);
}

void TestZAVClientAction::init()
{
    mBoxes.clear();
    // The boxes are recorded instead of run, so no test stops to wait for someone to press OK. The
    // runner holds a pointer to this object, and cleanup() therefore replaces it with an empty
    // one.
    WidgetParserInternal::setBoxRunner([this](QMessageBox &box) {
        mBoxes << Box{box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                      QApplication::overrideCursor() != nullptr};
    });
    ZAVClientAction::setSecondLength(1000);
}

void TestZAVClientAction::cleanup()
{
    WidgetParserInternal::setBoxRunner({});
    // refreshFiresOnce() shortens the second to 20 ms. Qt Test runs cleanup() after a failed check
    // too, so the short second does not reach the next test.
    ZAVClientAction::setSecondLength(1000);
    // Override cursors are stacked and each needs its own restore; a test that failed halfway may
    // leave some behind.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TestZAVClientAction::creatorOnlyInsideAnArea()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><ClientAction Name="OUT" type="AutoRefresh"/>)"
                                        R"(<ButtonArea Name="AREA"><ClientAction Name="IN" T="In"/></ButtonArea>)"
                                        R"(</SubDisplay>)")));
    // The action outside the area is left out without making the parse fail.
    QVERIFY(!screen.root->findChild<QObject *>(QStringLiteral("OUT")));
    auto *action = screen.find<ZAVClientAction>(QStringLiteral("IN"));
    QVERIFY(action);
    QCOMPARE(action->getNodeName(), QStringLiteral("ClientAction"));
    QCOMPARE(screen.find<ZAVButtonArea>(QStringLiteral("AREA"))->actions(), QList<QAction *>{action});
}

void TestZAVClientAction::kinds_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("timer");
    QTest::addColumn<bool>("sendsRequest");

    QTest::newRow("AutoRefresh") << R"(type="AutoRefresh")" << int(ZAVClientAction::AutoRefreshKind) << true << true;
    // This row never clicks: kinds() returns before trigger(), so nothing tries to connect to the
    // port.
    QTest::newRow("IPTrigger") << R"(type="IPTrigger" Host="127.0.0.1" Port="1")"
                               << int(ZAVClientAction::IPTriggerKind) << false << false;
    // An unknown type is no error; the action works like one with no type and sends a request when
    // triggered.
    QTest::newRow("another type is a plain action") << R"(type="Later")" << int(ZAVClientAction::NoKind) << false
                                                    << true;
    QTest::newRow("no type") << "" << int(ZAVClientAction::NoKind) << false << true;
}

void TestZAVClientAction::kinds()
{
    QFETCH(QString, attributes);
    QFETCH(int, kind);
    QFETCH(bool, timer);
    QFETCH(bool, sendsRequest);

    Screen screen;
    QVERIFY(screen.parse(clientScreen(attributes)));
    auto *action = screen.find<ZAVClientAction>(QStringLiteral("CL"));
    QVERIFY(action);
    QCOMPARE(action->getKind(), kind);
    QCOMPARE(action->getButtonType(), int(ZAVPushButtonHelp::CA));
    QCOMPARE(action->getRefreshTimer() != nullptr, timer);
    if (kind == ZAVClientAction::IPTriggerKind) {
        // Only the trigger's own test sends; here the port is closed.
        QVERIFY(action->getDoNotSendReturnData());
        return;
    }
    // Stops a running refresh so that the request counted below can come from trigger() alone. The
    // rows without a timer pass here too, so the slot has to accept a missing one.
    action->slotStopTimer();
    QSignalSpy requests(action, qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest));
    action->trigger();
    QCOMPARE(requests.count(), sendsRequest ? 1 : 0);
}

void TestZAVClientAction::refreshFiresOnce()
{
    // Must come before the parse, because the timer is already running when that returns. A
    // Timeout of 2 with seconds of 20 ms gives the interval of 40 checked below.
    ZAVClientAction::setSecondLength(20);
    Screen screen;
    QVERIFY(screen.parse(clientScreen(R"(type="AutoRefresh" Timeout="2" aval="R")")));
    auto *action = screen.find<ZAVClientAction>(QStringLiteral("CL"));
    QTimer *timer = action->getRefreshTimer();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 40);
    // As a child of the action the timer is deleted with it and cannot fire for an action that is
    // gone.
    QCOMPARE(timer->parent(), action);

    // The spy is not too late although the timer is running: a QTimer fires from the event loop,
    // which first runs in wait().
    QSignalSpy requests(action, qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest));
    QVERIFY(requests.wait(10000));
    QCOMPARE(requests.count(), 1);
    // An expired timer counts as a click, which is why the return data below carry the action.
    QVERIFY(action->isClicked());
    QVERIFY(!timer->isActive());
    // Its return data are those of a clicked action.
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    // transmit is false and the data are written all the same: the action was clicked and is
    // itself passed as the last argument. With no fld, its Name CL becomes the element, and aval
    // gives the text R.
    QVERIFY(action->appendObjectData(node, false, errors, nullptr, QString(), action));
    QCOMPARE(doc.toString(-1), QStringLiteral("<DataIn><REC><CL>R</CL></REC></DataIn>"));
}

void TestZAVClientAction::refreshStoppedBySend()
{
    Screen screen;
    QVERIFY(screen.parse(clientScreen(R"(type="AutoRefresh")")));
    auto *action = screen.find<ZAVClientAction>(QStringLiteral("CL"));
    QTimer *timer = action->getRefreshTimer();
    QVERIFY(timer && timer->isActive());
    // Without a Timeout the refresh comes after 5 seconds of 1000 ms each.
    QCOMPARE(timer->interval(), 5000);
    // Another button sends the display: the area collects its actions' data.
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    // The last argument is null because this action did not cause the send. Collecting the data is
    // what stops the timer, even though the action adds nothing to them.
    QVERIFY(screen.find<ZAVButtonArea>(QStringLiteral("AREA"))->appendObjectData(node, true, errors, nullptr,
                                                                                 QString(), nullptr));
    QVERIFY(!timer->isActive());
    QCOMPARE(doc.toString(-1), QStringLiteral("<DataIn/>"));

    // The session's stop before a function call.
    timer->start();
    action->slotStopTimer();
    QVERIFY(!timer->isActive());
}

void TestZAVClientAction::refreshToolTips_data()
{
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("timer");
    QTest::newRow("default 5") << "" << "Refresh in 5 s" << true;
    QTest::newRow("12 seconds") << R"(Timeout="12")" << "Refresh in 12 s" << true;
    // For 0 and below there is no timer object at all, not one that is merely stopped, and the
    // tool tip shows the number as the host gave it.
    QTest::newRow("0: no timer") << R"(Timeout="0")" << "No refresh (0 s)" << false;
    QTest::newRow("negative: no timer") << R"(Timeout="-3")" << "No refresh (-3 s)" << false;
}

void TestZAVClientAction::refreshToolTips()
{
    QFETCH(QString, timeout);
    QFETCH(QString, toolTip);
    QFETCH(bool, timer);
    Screen screen;
    QVERIFY(screen.parse(clientScreen(QStringLiteral(R"(type="AutoRefresh" %1)").arg(timeout))));
    auto *action = screen.find<ZAVClientAction>(QStringLiteral("CL"));
    QCOMPARE(action->toolTip(), toolTip);
    QCOMPARE(action->getRefreshTimer() != nullptr, timer);
    action->slotStopTimer();
}

void TestZAVClientAction::longTimeoutIsClamped()
{
    Screen screen;
    // 3000000 seconds are 3000000000 ms, above the largest int, 2147483647. Unclamped, the product
    // would not fit the timer's int interval and could turn negative.
    QVERIFY(screen.parse(clientScreen(R"(type="AutoRefresh" Timeout="3000000")")));
    auto *action = screen.find<ZAVClientAction>(QStringLiteral("CL"));
    QTimer *timer = action->getRefreshTimer();
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), std::numeric_limits<int>::max());
    action->slotStopTimer();
}

void TestZAVClientAction::ipTriggerSendsLatin1Bytes()
{
    QTcpServer server;
    // With no port named, the system picks a free one, which goes into the screen's Port below.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    Screen screen;
    // The XML parser turns the two references into an a umlaut and a euro sign before the action
    // sees them. The second semicolon after the euro sign is part of the text.
    QVERIFY(screen.parse(clientScreen(QStringLiteral(R"(type="IPTrigger" Host="127.0.0.1" Port="%1" )"
                                                     R"(SendString="GO &#xE4;&#x20AC;;1")")
                                          .arg(server.serverPort()))));
    auto *action = screen.find<ZAVClientAction>(QStringLiteral("CL"));
    QCOMPARE(action->getHost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(action->getPort(), int(server.serverPort()));
    QSignalSpy requests(action, qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest));
    action->trigger();
    // The umlaut is the single byte E4 in Latin-1; the euro sign has no place there and becomes a
    // question mark. Nothing is added at the end. The server is read only now, in the same thread:
    // the system completes the connection and holds the bytes meanwhile.
    QCOMPARE(receiveAll(server), QByteArray("GO \xE4?;1"));
    QVERIFY(mBoxes.isEmpty());
    QCOMPARE(requests.count(), 0);
    QVERIFY(action->isClicked());
    QVERIFY(!QApplication::overrideCursor());
    // Clicked or not, the trigger writes no return data.
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(node);
    QStringList errors;
    // The call reports success although it writes nothing, even with transmit true and the clicked
    // action passed as the sender.
    QVERIFY(action->appendObjectData(node, true, errors, nullptr, QString(), action));
    QCOMPARE(doc.toString(-1), QStringLiteral("<DataIn/>"));
}

void TestZAVClientAction::secondClickUsesANewConnection()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    Screen screen;
    QVERIFY(screen.parse(clientScreen(
        QStringLiteral(R"(type="IPTrigger" Host="127.0.0.1" Port="%1" SendString="PING")").arg(server.serverPort()))));
    auto *action = screen.find<ZAVClientAction>(QStringLiteral("CL"));
    action->trigger();
    action->trigger();
    // One PING per connection. Had both clicks shared a connection, the first read would hold both
    // texts and the second would find no connection.
    QCOMPARE(receiveAll(server), QByteArray("PING"));
    QCOMPARE(receiveAll(server), QByteArray("PING"));
    QVERIFY(mBoxes.isEmpty());
}

void TestZAVClientAction::closedPortShowsNoConnection()
{
    // Stays in scope until the test ends, so the reservation lasts beyond the click.
    ZavTest::ReservedPort closed;
    const quint16 port = closed.port();
    // Port 0 would be refused for its range, as in the last test, and would not show a failed
    // connection.
    QVERIFY(port);
    Screen screen;
    QVERIFY(screen.parse(clientScreen(
        QStringLiteral(R"(type="IPTrigger" Host="127.0.0.1" Port="%1" SendString="PING")").arg(port))));
    auto *action = screen.find<ZAVClientAction>(QStringLiteral("CL"));
    QSignalSpy requests(action, qOverload<ZAVCommonObject::RequestType>(&ZAVAction::triggerDisplayRequest));
    action->trigger();
    // Exactly one box, whose text starts with the action's name, and no request to the host: a
    // failed trigger must not send the display.
    QCOMPARE(mBoxes.size(), 1);
    QCOMPARE(mBoxes.at(0).title, QStringLiteral("Error"));
    QCOMPARE(mBoxes.at(0).text, QStringLiteral("CL: No connection to the target"));
    QCOMPARE(mBoxes.at(0).icon, QMessageBox::Critical);
    QCOMPARE(mBoxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!mBoxes.at(0).waitCursor);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(requests.count(), 0);
}

void TestZAVClientAction::portOutOfRangeIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("port");
    // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464, a valid port on which something
    // else might listen.
    QTest::newRow("70000 is not taken as 4464") << R"(Port="70000")";
    QTest::newRow("0") << R"(Port="0")";
    QTest::newRow("negative") << R"(Port="-1")";
    // A missing Port is expected to behave like the invalid numbers, with the same box and log
    // line.
    QTest::newRow("absent") << "";
}

void TestZAVClientAction::portOutOfRangeIsRefusedAtOnce()
{
    QFETCH(QString, port);
    // A listener on 4464 would show where a wrapped port goes; none is needed: nothing connects.
    const int logStart = logSize();
    Screen screen;
    QVERIFY(screen.parse(clientScreen(QStringLiteral(R"(type="IPTrigger" Host="127.0.0.1" %1 SendString="X")").arg(port))));
    auto *action = screen.find<ZAVClientAction>(QStringLiteral("CL"));
    // A socket would be a child of the action. There must be none before the click and none after
    // it, which shows that the range is checked before any connection is begun.
    QVERIFY(action->findChildren<QTcpSocket *>().isEmpty());
    action->trigger();
    QVERIFY(action->findChildren<QTcpSocket *>().isEmpty());
    QCOMPARE(mBoxes.size(), 1);
    QCOMPARE(mBoxes.at(0).text, QStringLiteral("CL: No connection to the target"));
    // The mark was taken before the parse, so the single line covers both making the action and
    // clicking it.
    QCOMPARE(logSince(logStart).count(QStringLiteral("IP trigger refused, port")), 1);
}

QTEST_MAIN(TestZAVClientAction)
#include "tst_zavclientaction.moc"
