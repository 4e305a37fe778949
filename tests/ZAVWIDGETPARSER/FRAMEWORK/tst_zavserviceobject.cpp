// Service objects from screen XML against the host simulator: the initial request with the
// parameter in its map format, answers that replace the content, requests from the content,
// trigger conditions, errors and exits, blocking by modal windows, return data, clean-up, and the
// split of a display's objects at service objects.

#include "widgettestsupport.h"

#include "defaultcominstance.h"
#include "multicomuixml.h"
#include "screenrequesttestsupport.h"
#include "zavgenerictableitem.h"
#include "zavlabel.h"
#include "zavparameter.h"
#include "zavserviceobject.h"
#include "zavsubdisplay.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>
#include "testsupport.h"

using namespace WidgetTest;
using ZavHostSim::ScreenAnswer;
using ZavHostSim::ScreenHost;
using ZavHostSim::ScreenRequest;

namespace {

// The log is read under this session id, and the first test expects the same text in the session
// of the request the host receives, so both places have to agree.
const QString kSession = QStringLiteral("TESTSESSION");

// A display with one service object of program pgm whose parameter maps three fields; the second
// carries the condition (none when empty).
QString serviceScreen(const QString &pgm, const QString &condition = QString())
{
    // The leading blank belongs to the attribute: the text is set directly behind T="b0". With an
    // empty condition nothing is inserted, so the field carries no triggerCondition attribute at
    // all.
    const QString trigger = condition.isEmpty() ? QString() : QStringLiteral(" triggerCondition=\"%1\"").arg(condition);
    return QStringLiteral(
               "<SubDisplay fmt=\"MAIN\"><ServiceObject Name=\"SO\" pgm=\"%1\">"
               "<Param Name=\"P\" cols=\"3\" rows=\"1\" fmt=\"PRM\" mapFMT=\"SVCIN\">"
               "<I R=\"1\" C=\"1\" fld=\"ART\" mapFld=\"A\" T=\"a0\"/>"
               "<I R=\"1\" C=\"2\" fld=\"QTY\" mapFld=\"B\" T=\"b0\"%2/>"
               "<I R=\"1\" C=\"3\" fld=\"LOC\" mapFld=\"C\" T=\"c0\"/>"
               "</Param></ServiceObject></SubDisplay>")
        .arg(pgm, trigger);
}

// The program's screen: a sub-display with a label and, when values are given, a data container
// with the fields A, B and C.
QByteArray answerScreen(const QString &name, const QStringList &values = QStringList())
{
    // One name serves three purposes: "C1" gives a sub-display C1 holding a label L_C1 with the
    // text C1. Tests can thus tell which answer is shown and reach the label inside it.
    QByteArray xml = "<SubDisplay Name=\"" + name.toUtf8() + "\" fmt=\"SVCFMT\"><Label Name=\"L_" + name.toUtf8()
                     + "\" T=\"" + name.toUtf8() + "\"/>";
    // The values form a single row in the order A, B, C, so {"a1", "0", "c1"} puts "0" into B, the
    // field that carries the trigger condition. Without values the answer has no container and the
    // parameter keeps what it had.
    if (!values.isEmpty())
        xml += ScreenHost::dataContainerXml(QStringLiteral("ANSWER"), {"A", "B", "C"}, {values});
    return ScreenHost::document(xml + "</SubDisplay>");
}

// Turns each recorded emission into its first argument as an int, in the order of emission, so
// that a whole course of states can be compared with one list.
QList<int> states(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &arguments : spy)
        out << int(arguments.at(0).value<Duravo::TransmissionState>());
    return out;
}

// Reads from row 0 of the parameter. Columns count from 0 here but from 1 in the XML, so cell(so,
// 1) is the field with C="2", QTY. A missing or different container yields a marker text, which
// makes a comparison fail readably where a null pointer would crash.
QString cell(ZAVServiceObject *so, int column)
{
    auto *parameter = dynamic_cast<ZAVParameter *>(so->getParameterContainer());
    return parameter ? parameter->data(parameter->index(0, column), ZAVGenericTableItem::RawTextRole).toString()
                     : QStringLiteral("<no parameter>");
}

} // namespace

// The tests share one host, one request queue and one log. Each test that names a program in its
// screen has its own, so a late request from an earlier test does not enter the counts of the next
// one; only the data rows of triggerConditions share a program.
class TestZAVServiceObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs this before each test function and again before each data row, while
    // initTestCase and cleanupTestCase run once around the whole set.
    void init();

    void initialRequestCarriesTheMappedParameterAndTheAnswerBecomesTheContent();
    void contentSendsItselfBackAndIsReplaced();
    void objectsThatStayAreWiredOnce();
    void triggerConditions_data();
    void triggerConditions();
    void secondOfThreeColumnsDecides();
    void brokenAnswerEndsTheTransmission();
    void answersToOtherRequestsChangeNothing();
    void contentThatIsNoDisplayEndsTheTransmission();
    void withoutDataContainerNothingIsSentOrTaken();
    void requestsWhileBlockedLeaveOnceUnblocked();
    void returnDataIsTheParameterOnly();
    void cleanupStopsListening();
    void collectDisplayObjectsStopsAtServiceObjects();

private:
    // Counting by program keeps requests to other programs, such as OTHER in
    // withoutDataContainerNothingIsSentOrTaken, out of the result.
    int requestsFor(const QString &program) const
    {
        int n = 0;
        for (const ScreenRequest &r : mHost->requests())
            n += r.program == program ? 1 : 0;
        return n;
    }
    // Keeps the order of the host's list; contentSendsItselfBackAndIsReplaced relies on that when
    // it reads the second request at index 1.
    QList<ScreenRequest> requestsOf(const QString &program) const
    {
        QList<ScreenRequest> out;
        for (const ScreenRequest &r : mHost->requests()) {
            if (r.program == program)
                out << r;
        }
        return out;
    }

    std::unique_ptr<ScreenTest::LogReader> mLog;
    std::unique_ptr<ScreenHost> mHost;
    // Handed to the queue by address, so it has to outlive it. As a member it exists until after
    // cleanupTestCase has shut the queue down.
    ObjectSettings mQueueSettings;
};

void TestZAVServiceObject::initTestCase()
{
    mLog.reset(new ScreenTest::LogReader);
    mHost.reset(new ScreenHost);
    // The host has to be started before the next step, which builds the queue's URL from the port
    // the host then reports.
    QVERIFY(mHost->start(0, true));
    COMUIXMLParam param(ScreenRequestTest::hostUrl(mHost->port()), false, false, 10);
    QVERIFY(GetDefaultComInstance()->initMultiCOMUIXML(param, &mQueueSettings, creator(), 2));
}

void TestZAVServiceObject::cleanupTestCase()
{
    // Taken down in reverse order of the set-up: the queue goes first, while the host it talks to
    // still exists, and the log reader goes last.
    GetDefaultComInstance()->shutdownMultiCOMUIXML();
    mHost.reset();
    mLog.reset();
}

void TestZAVServiceObject::init()
{
    mHost->clear();
    // Responders set by some tests capture a local counter by reference. Dropping the responder
    // here keeps a request of the next test from calling one whose counter no longer exists.
    mHost->setResponder({});
}

void TestZAVServiceObject::initialRequestCarriesTheMappedParameterAndTheAnswerBecomesTheContent()
{
    // The answer has to be in place before the parse, because parsing the service object already
    // sends the initial request.
    mHost->setAnswer(QStringLiteral("SVC1"), ScreenAnswer::screen(answerScreen(QStringLiteral("C1"))));
    Screen screen;
    QVERIFY(screen.parse(serviceScreen(QStringLiteral("SVC1"))));
    auto *so = screen.find<ZAVServiceObject>(QStringLiteral("SO"));
    QVERIFY(so);
    QCOMPARE(so->getProgram(), QStringLiteral("SVC1"));
    // Attached after the parse, the spy misses the start of the first transmission. That is why
    // lists of states in these tests begin with TransmissionEnded and not with
    // TransmissionRunning.
    QSignalSpy state(so, &ZAVServiceObject::signalTransmissionStateChanged);

    ZAV_TRY_VERIFY(so->getContent());
    QCOMPARE(so->getContent()->objectName(), QStringLiteral("C1"));
    QCOMPARE(so->getContent()->parent(), so);
    QVERIFY(so->findChild<ZAVLabel *>(QStringLiteral("L_C1")));
    // The program's Exit ends the transmission the parse announced.
    ZAV_TRY_COMPARE(states(state), QList<int>{Duravo::TransmissionEnded});

    const QList<ScreenRequest> sent = requestsOf(QStringLiteral("SVC1"));
    QCOMPARE(sent.size(), 1);
    // The request uses the mapped names: format SVCIN from mapFMT instead of PRM, and for the
    // first field A from mapFld instead of ART, with its text a0 as the value.
    QCOMPARE(sent.at(0).format, QStringLiteral("SVCIN"));
    QCOMPARE(sent.at(0).session, QStringLiteral("TESTSESSION"));
    QCOMPARE(sent.at(0).fields.value(QStringLiteral("A")), QStringLiteral("a0"));
    QCOMPARE(sent.at(0).fields.value(QStringLiteral("B")), QStringLiteral("b0"));
    QCOMPARE(sent.at(0).fields.value(QStringLiteral("C")), QStringLiteral("c0"));
    QVERIFY(!sent.at(0).fields.contains(QStringLiteral("ART")));
    // The parameter still belongs to the service object after the request has gone.
    QVERIFY(so->getParameterContainer());
    QCOMPARE(so->getParameterContainer()->parent(), so);
}

void TestZAVServiceObject::contentSendsItselfBackAndIsReplaced()
{
    // Numbers the answers, so the parse brings C1 and the following requests C2 and C3; each
    // replacement can be recognised by its name.
    int served = 0;
    mHost->setResponder([&served](const ScreenRequest &) {
        ++served;
        return ScreenAnswer::screen(answerScreen(QStringLiteral("C%1").arg(served)));
    });
    Screen screen;
    QVERIFY(screen.parse(serviceScreen(QStringLiteral("SVC2"))));
    auto *so = screen.find<ZAVServiceObject>(QStringLiteral("SO"));
    QSignalSpy state(so, &ZAVServiceObject::signalTransmissionStateChanged);
    ZAV_TRY_VERIFY(so->getContent());
    // Waits until the first round trip is closed as well, so that the states recorded from here on
    // belong to the trigger below.
    ZAV_TRY_COMPARE(states(state).size(), 1);
    // A QPointer turns null when its object is destroyed, which is how the test sees that replaced
    // content is deleted and not just detached.
    QPointer<QObject> first = so->getContent();
    QSignalSpy incoming(so, &ZAVServiceObject::signalIncomingObject);

    // A trigger of any object inside the content goes to the program, not to the display.
    auto *label = so->findChild<ZAVLabel *>(QStringLiteral("L_C1"));
    QVERIFY(label);
    QSignalSpy displayRequest(so, qOverload<ZAVCommonObject::RequestType>(&ZAVServiceObject::triggerDisplayRequest));
    emit label->triggerDisplayRequest(ZAVCommonObject::NormalRequest);
    ZAV_TRY_COMPARE(so->getContent() ? so->getContent()->objectName() : QString(), QStringLiteral("C2"));
    // Checked with its own wait, since the old content may be deleted later than the new one is
    // installed.
    ZAV_TRY_VERIFY(!first);
    QCOMPARE(incoming.count(), 1);
    ZAV_TRY_COMPARE(states(state), (QList<int>{Duravo::TransmissionEnded, Duravo::TransmissionRunning,
                                             Duravo::TransmissionEnded}));
    QCOMPARE(displayRequest.count(), 0);

    const QList<ScreenRequest> sent = requestsOf(QStringLiteral("SVC2"));
    QCOMPARE(sent.size(), 2);
    // This time the content itself is sent, so the format is the fmt of the answer's sub-display,
    // SVCFMT, and no longer the mapped format of the parameter.
    QCOMPARE(sent.at(1).format, QStringLiteral("SVCFMT"));
    QVERIFY(sent.at(1).elements.contains(QStringLiteral("SVCFMT")));

    // The new content is wired as well, once: one trigger makes one request.
    auto *second = so->findChild<ZAVLabel *>(QStringLiteral("L_C2"));
    QVERIFY(second);
    emit second->triggerDisplayRequest(ZAVCommonObject::NormalRequest);
    ZAV_TRY_COMPARE(so->getContent() ? so->getContent()->objectName() : QString(), QStringLiteral("C3"));
    // The first transmission left one state and each later round trip adds two, Running and Ended:
    // 1 + 2 + 2 = 5. The three requests are the parse, the trigger in C1 and the trigger in C2.
    ZAV_TRY_COMPARE(states(state).size(), 5);
    QCOMPARE(requestsFor(QStringLiteral("SVC2")), 3);

    // The records of earlier requests are gone by now (the conversations took new ones); what
    // they carried still belongs to the service object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The deferred deletions were forced just above, so a parameter or content still owned by a
    // deleted request record would be gone at this point.
    QVERIFY(so->getParameterContainer());
    QVERIFY(so->getContent());
    QCOMPARE(so->getContent()->objectName(), QStringLiteral("C3"));
}

void TestZAVServiceObject::objectsThatStayAreWiredOnce()
{
    int served = 0;
    mHost->setResponder([&served](const ScreenRequest &) {
        ++served;
        return ScreenAnswer::screen(answerScreen(QStringLiteral("C%1").arg(served)));
    });
    QString xml = serviceScreen(QStringLiteral("SVC11"));
    // Puts a label beside the Param, inside the element itself. It is not part of an answer, so it
    // survives when the content is exchanged.
    xml.replace(QStringLiteral("</ServiceObject>"), QStringLiteral("<Label Name=\"FIXED\"/></ServiceObject>"));
    Screen screen;
    QVERIFY(screen.parse(xml));
    auto *so = screen.find<ZAVServiceObject>(QStringLiteral("SO"));
    QSignalSpy state(so, &ZAVServiceObject::signalTransmissionStateChanged);
    ZAV_TRY_COMPARE(states(state).size(), 1);
    // This round trip exchanges C1 for C2 and makes the service object wire its objects a second
    // time, with FIXED among them.
    emit so->findChild<ZAVLabel *>(QStringLiteral("L_C1"))->triggerDisplayRequest(ZAVCommonObject::NormalRequest);
    ZAV_TRY_COMPARE(states(state).size(), 3);
    ZAV_TRY_COMPARE(so->getContent() ? so->getContent()->objectName() : QString(), QStringLiteral("C2"));

    // Installed twice, the label declared inside the element asks once per trigger.
    auto *fixed = so->findChild<ZAVLabel *>(QStringLiteral("FIXED"));
    QVERIFY(fixed);
    emit fixed->triggerDisplayRequest(ZAVCommonObject::NormalRequest);
    // Compared without waiting: TransmissionRunning is emitted while the trigger is still being
    // handled, so the count goes from 3 to 4 at once. A label connected twice would show up in
    // this count or in the number of requests below.
    QCOMPARE(states(state).size(), 4);
    ZAV_TRY_COMPARE(states(state).size(), 5);
    ZAV_TRY_COMPARE(so->getContent() ? so->getContent()->objectName() : QString(), QStringLiteral("C3"));
    QCOMPARE(requestsFor(QStringLiteral("SVC11")), 3);
}

void TestZAVServiceObject::triggerConditions_data()
{
    // The condition is written to the second parameter field, and the value is what the program
    // answers for that same field; fires tells whether the display is to be asked.
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("fires");

    QTest::newRow("notempty holds for a text") << "notempty" << "7" << true;
    QTest::newRow("notempty fails for blanks") << "notempty" << "   " << false;
    QTest::newRow("empty holds for blanks") << "empty" << "  " << true;
    QTest::newRow("zero holds for zeros") << "zero" << "000" << true;
    // A leading zero does not make the text zero: "010" is a number other than zero, whereas "000"
    // above counts as zero.
    QTest::newRow("zero fails for a number") << "zero" << "010" << false;
    // Written in capitals on purpose of the case: the condition has to be recognised regardless of
    // upper or lower case.
    QTest::newRow("notzero holds for a number") << "NOTZERO" << "5" << true;
    // Here serviceScreen leaves the attribute out altogether, while the next row has the attribute
    // with a word that is no condition. Neither may fire, whatever the value.
    QTest::newRow("no condition never fires") << "" << "5" << false;
    QTest::newRow("an unknown condition never fires") << "always" << "5" << false;
}

void TestZAVServiceObject::triggerConditions()
{
    QFETCH(QString, condition);
    QFETCH(QString, value);
    QFETCH(bool, fires);

    const QString program = QStringLiteral("TRG");
    mHost->setAnswer(program, ScreenAnswer::screen(answerScreen(QStringLiteral("C1"), {"a1", value, "c1"})));
    Screen screen;
    QVERIFY(screen.parse(serviceScreen(program, condition)));
    auto *so = screen.find<ZAVServiceObject>(QStringLiteral("SO"));
    QSignalSpy state(so, &ZAVServiceObject::signalTransmissionStateChanged);
    QSignalSpy incoming(so, &ZAVServiceObject::signalIncomingObject);
    QSignalSpy displayRequest(so, qOverload<ZAVCommonObject::RequestType>(&ZAVServiceObject::triggerDisplayRequest));
    ZAV_TRY_COMPARE(incoming.count(), 1);
    ZAV_TRY_COMPARE(states(state), QList<int>{Duravo::TransmissionEnded});

    // The first two fields are taken over whether or not the condition holds, since the second one
    // has to be filled before it can be judged.
    QCOMPARE(cell(so, 0), QStringLiteral("a1"));
    QCOMPARE(cell(so, 1), value);
    // When the condition holds, the display is asked once and the rest of the answer is dropped:
    // the screen C1 is not installed, and the third field, which lies behind the deciding one,
    // keeps its initial c0.
    if (fires) {
        QCOMPARE(displayRequest.count(), 1);
        QCOMPARE(displayRequest.at(0).at(0).value<ZAVCommonObject::RequestType>(), ZAVCommonObject::NormalRequest);
        QVERIFY(!so->getContent());
        QCOMPARE(cell(so, 2), QStringLiteral("c0"));
    } else {
        // Without a hit the answer is used in full: the third field becomes c1 and the screen
        // becomes the content.
        QCOMPARE(displayRequest.count(), 0);
        QVERIFY(so->getContent());
        QCOMPARE(cell(so, 2), QStringLiteral("c1"));
    }
    // Back to plain serialisation for the display's own return data.
    auto *parameter = dynamic_cast<ZAVParameter *>(so->getParameterContainer());
    QVERIFY(parameter && !parameter->isSerializeMapFmtEnabled());
}

void TestZAVServiceObject::secondOfThreeColumnsDecides()
{
    int served = 0;
    mHost->setResponder([&served](const ScreenRequest &) {
        ++served;
        // The condition is notzero on B. The first answer brings "0" and is shown normally; the
        // second brings "5" and fires.
        return ScreenAnswer::screen(served == 1 ? answerScreen(QStringLiteral("C1"), {"a1", "0", "c1"})
                                                : answerScreen(QStringLiteral("C2"), {"a2", "5", "c2"}));
    });
    Screen screen;
    QVERIFY(screen.parse(serviceScreen(QStringLiteral("SVC3"), QStringLiteral("notzero"))));
    auto *so = screen.find<ZAVServiceObject>(QStringLiteral("SO"));
    QSignalSpy state(so, &ZAVServiceObject::signalTransmissionStateChanged);
    ZAV_TRY_VERIFY(so->getContent());
    ZAV_TRY_COMPARE(states(state).size(), 1);
    QCOMPARE((QStringList{cell(so, 0), cell(so, 1), cell(so, 2)}), (QStringList{"a1", "0", "c1"}));

    QSignalSpy displayRequest(so, qOverload<ZAVCommonObject::RequestType>(&ZAVServiceObject::triggerDisplayRequest));
    QPointer<QObject> shown = so->getContent();
    emit so->findChild<ZAVLabel *>(QStringLiteral("L_C1"))->triggerDisplayRequest(ZAVCommonObject::NormalRequest);
    ZAV_TRY_COMPARE(displayRequest.count(), 1);
    ZAV_TRY_COMPARE(states(state).size(), 3);
    // Compared again after the transmission has ended, so that a second request to the display
    // arriving late would be noticed.
    QCOMPARE(displayRequest.count(), 1);
    // The row is now a mix of both answers: a2 and 5 come from the second, which stopped at the
    // deciding column, and c1 is left over from the first.
    QCOMPARE((QStringList{cell(so, 0), cell(so, 1), cell(so, 2)}), (QStringList{"a2", "5", "c1"}));
    QCOMPARE(so->getContent(), shown.data());
    QVERIFY(shown);
    // The screen that came with the firing answer must not linger as a hidden child of the service
    // object either.
    QVERIFY(!so->findChild<QObject *>(QStringLiteral("C2")));
}

void TestZAVServiceObject::brokenAnswerEndsTheTransmission()
{
    int served = 0;
    mHost->setResponder([&served](const ScreenRequest &) {
        ++served;
        // The first answer is valid so that there is content to preserve; later ones are not
        // well-formed XML, because the Label is never closed.
        return served == 1 ? ScreenAnswer::screen(answerScreen(QStringLiteral("C1")))
                           : ScreenAnswer::screen("<SubDisplay><Label Name=\"x\"></SubDisplay>");
    });
    Screen screen;
    QVERIFY(screen.parse(serviceScreen(QStringLiteral("SVC4"))));
    auto *so = screen.find<ZAVServiceObject>(QStringLiteral("SO"));
    QSignalSpy state(so, &ZAVServiceObject::signalTransmissionStateChanged);
    ZAV_TRY_VERIFY(so->getContent());
    ZAV_TRY_COMPARE(states(state).size(), 1);
    QObject *shown = so->getContent();

    so->slotRequestCOMUIXML();
    // How many states follow an error is left open, so the test waits for at least three and
    // compares only the first three.
    ZAV_TRY_VERIFY(states(state).size() >= 3);
    QCOMPARE(states(state).mid(0, 3), (QList<int>{Duravo::TransmissionEnded, Duravo::TransmissionRunning,
                                                  Duravo::TransmissionEnded}));
    QCOMPARE(so->getContent(), shown);
    ZAV_TRY_VERIFY(mLog->text(kSession).contains(QLatin1String("ServiceObject(SO) | Service object, error message: ")));

    // The shown content went out with that request and stays after its record is gone.
    QPointer<QObject> kept = shown;
    so->slotRequestCOMUIXML();
    ZAV_TRY_VERIFY(states(state).size() >= 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The broken answers brought no replacement, so the object shown since the first answer has to
    // be alive and still be the content after two failed requests.
    QVERIFY(kept);
    QCOMPARE(so->getContent(), kept.data());
}

void TestZAVServiceObject::answersToOtherRequestsChangeNothing()
{
    mHost->setAnswer(QStringLiteral("SVC5"), ScreenAnswer::screen(answerScreen(QStringLiteral("C1"))));
    Screen screen;
    QVERIFY(screen.parse(serviceScreen(QStringLiteral("SVC5"))));
    auto *so = screen.find<ZAVServiceObject>(QStringLiteral("SO"));
    QSignalSpy state(so, &ZAVServiceObject::signalTransmissionStateChanged);
    ZAV_TRY_COMPARE(states(state).size(), 1);
    QObject *shown = so->getContent();
    QVERIFY(shown);
    QSignalSpy incoming(so, &ZAVServiceObject::signalIncomingObject);

    // Handed straight to the queue's response slot, without the id of any request. The service
    // object must not take the display as its content, nor the Exit further down as the end of its
    // own transmission, which would add a second state.
    COMUIXMLData foreign;
    foreign.setObject(new ZAVSubDisplay);
    GetDefaultComInstance()->getMultiCOMUIXML()->slotResponseCOMUIXML(foreign);
    COMUIXMLData exit;
    exit.setObject(new ZAVCOMControl(ZAVCOMControl::Exit, nullptr));
    GetDefaultComInstance()->getMultiCOMUIXML()->slotResponseCOMUIXML(exit);

    QCOMPARE(incoming.count(), 0);
    QCOMPARE(so->getContent(), shown);
    QCOMPARE(states(state).size(), 1);
}

void TestZAVServiceObject::contentThatIsNoDisplayEndsTheTransmission()
{
    mHost->setAnswer(QStringLiteral("SVC10"), ScreenAnswer::screen(answerScreen(QStringLiteral("C1"))));
    Screen screen;
    QVERIFY(screen.parse(serviceScreen(QStringLiteral("SVC10"))));
    auto *so = screen.find<ZAVServiceObject>(QStringLiteral("SO"));
    QSignalSpy state(so, &ZAVServiceObject::signalTransmissionStateChanged);
    ZAV_TRY_COMPARE(states(state).size(), 1);
    // An object without widget side becomes the content as it is.
    auto *plain = new QObject;
    plain->setObjectName(QStringLiteral("PLAIN"));
    // Calling the slot directly stands in for an incoming answer. The object replaces C1 and gets
    // the service object as its parent, as the checks below expect.
    so->slotConnectChildTrigger(plain);
    QCOMPARE(so->getContent(), plain);
    QCOMPARE(plain->parent(), so);

    so->slotRequestCOMUIXML();
    // No wait is needed: the request is given up before anything is sent, so Running and Ended are
    // both emitted within the call. The host still knows only the request of the parse.
    QCOMPARE(states(state), (QList<int>{Duravo::TransmissionEnded, Duravo::TransmissionRunning,
                                         Duravo::TransmissionEnded}));
    QCOMPARE(requestsFor(QStringLiteral("SVC10")), 1);
    QVERIFY(mLog->text(kSession).contains(QLatin1String(
        "ServiceObject(SO) | Servicerequest abort!!! Current content is not a type of ZAVSubDisplay!")));
}

void TestZAVServiceObject::withoutDataContainerNothingIsSentOrTaken()
{
    // The test measures the growth of the request count, so that exactly one new request, the one
    // to OTHER, can be proved at the end.
    const int before = mHost->requestCount();
    Screen screen;
    // There is no Param in this element, so the initial request has nothing to send and is given
    // up with a log entry.
    QVERIFY(screen.parse(R"(<SubDisplay><ServiceObject Name="EMPTY" pgm="SVC6"><Label Name="L"/></ServiceObject></SubDisplay>)"));
    auto *so = screen.find<ZAVServiceObject>(QStringLiteral("EMPTY"));
    QVERIFY(so);
    QSignalSpy incoming(so, &ZAVServiceObject::signalIncomingObject);

    // Another listener's answer reaches the queue; the idle service object takes nothing.
    mHost->setAnswer(QStringLiteral("OTHER"), ScreenAnswer::screen(answerScreen(QStringLiteral("X"))));
    // Has to listen before the request is sent, or entries for its answer could be missed.
    ScreenRequestTest::AnswerLog answers(GetDefaultComInstance()->getMultiCOMUIXML());
    const QUuid id = GetDefaultComInstance()->getMultiCOMUIXML()->requestCOMUIXML(COMUIXMLData(
        QStringLiteral("OTHER"), QStringLiteral("F"),
        ScreenRequestTest::requestContainer(QStringLiteral("F"), {{"A", "1"}}), kSession, QString()));
    // Checks that nothing happened mean little before the answer has passed through the queue, so
    // both entries for this id are awaited first.
    ZAV_TRY_COMPARE(answers.typesOf(id).size(), 2);
    QCOMPARE(incoming.count(), 0);
    QVERIFY(!so->getContent());
    QCOMPARE(mHost->requestCount(), before + 1);
    QCOMPARE(requestsFor(QStringLiteral("SVC6")), 0);
    // The log is not emptied between tests; the object name EMPTY, used only here, keeps this
    // count apart from entries about the other service objects.
    QCOMPARE(mLog->text(kSession).count(
                 QStringLiteral("ServiceObject(EMPTY) | Servicerequest abort!!! No ParameterContainer available!")),
             1);
}

void TestZAVServiceObject::requestsWhileBlockedLeaveOnceUnblocked()
{
    mHost->setAnswer(QStringLiteral("SVC7"), ScreenAnswer::screen(answerScreen(QStringLiteral("C1"))));
    Screen screen;
    QVERIFY(screen.parse(serviceScreen(QStringLiteral("SVC7"))));
    auto *so = screen.find<ZAVServiceObject>(QStringLiteral("SO"));
    QSignalSpy state(so, &ZAVServiceObject::signalTransmissionStateChanged);
    ZAV_TRY_COMPARE(states(state).size(), 1);

    // Qt sends this event to windows blocked by a modal one. Sending it by hand gives the same
    // state without opening a window.
    QEvent blocked(QEvent::WindowBlocked);
    QCoreApplication::sendEvent(so, &blocked);
    // Three requests through both forms of the slot while blocked. They are to be remembered as a
    // single pending one, not queued one by one.
    so->slotRequestCOMUIXML();
    so->slotRequestCOMUIXML(ZAVCommonObject::NormalRequest);
    so->slotRequestCOMUIXML();
    // Gives anything that was posted despite the block a chance to run before the counts are
    // compared.
    QCoreApplication::processEvents();
    QCOMPARE(states(state).size(), 1);
    QCOMPARE(requestsFor(QStringLiteral("SVC7")), 1);

    QEvent unblocked(QEvent::WindowUnblocked);
    QCoreApplication::sendEvent(so, &unblocked);
    // Posted, not sent from inside the event.
    QCOMPARE(states(state).size(), 1);
    // One round trip for the three blocked calls: the states go from 1 to 3 and the host has two
    // requests, the one of the parse and the pending one, instead of four.
    ZAV_TRY_COMPARE(states(state).size(), 3);
    QCOMPARE(requestsFor(QStringLiteral("SVC7")), 2);
    QVERIFY(mLog->text(kSession).contains(
        QLatin1String("ServiceObject(SO) | Serviceobject is now unblocked. Send pending request.")));
}

void TestZAVServiceObject::returnDataIsTheParameterOnly()
{
    mHost->setAnswer(QStringLiteral("SVC8"), ScreenAnswer::screen(answerScreen(QStringLiteral("C1"))));
    Screen screen;
    QVERIFY(screen.parse(serviceScreen(QStringLiteral("SVC8"))));
    auto *so = screen.find<ZAVServiceObject>(QStringLiteral("SO"));
    ZAV_TRY_VERIFY(so->getContent());

    QDomDocument doc;
    QDomElement dataIn = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(dataIn);
    QStringList errors;
    auto *display = qobject_cast<ZAVSubDisplay *>(screen.rootWidget());
    // Collects through the surrounding sub-display, the way the display builds its own return
    // data, with the service object as one of its children.
    QVERIFY(display->appendObjectData(dataIn, true, errors, nullptr, kSession, nullptr));
    // An indent of -1 adds no white space between the elements, which the search for one connected
    // piece of text below depends on.
    const QString xml = doc.toString(-1);
    QVERIFY2(xml.contains(QLatin1String("<PRM><ART>a0</ART><QTY>b0</QTY><LOC>c0</LOC></PRM>")), qPrintable(xml));
    // Neither the content shown in the service object nor the mapped format may get into the
    // display's data; those are meant for the program only.
    QVERIFY2(!xml.contains(QLatin1String("SVCFMT")) && !xml.contains(QLatin1String("SVCIN")), qPrintable(xml));
}

void TestZAVServiceObject::cleanupStopsListening()
{
    mHost->setAnswer(QStringLiteral("SVC9"), ScreenAnswer::screen(answerScreen(QStringLiteral("C1"))));
    Screen screen;
    QVERIFY(screen.parse(serviceScreen(QStringLiteral("SVC9"))));
    auto *so = screen.find<ZAVServiceObject>(QStringLiteral("SO"));
    QSignalSpy state(so, &ZAVServiceObject::signalTransmissionStateChanged);
    QSignalSpy incoming(so, &ZAVServiceObject::signalIncomingObject);
    // Cleaned up before the event loop runs again, so the request of the parse is still
    // unanswered. SenderGone is emitted within the call.
    so->cleanupObject();
    QCOMPARE(states(state), QList<int>{Duravo::SenderGone});
    // The answer to the request of the parse comes, and nobody takes it.
    ZAV_TRY_COMPARE(requestsFor(QStringLiteral("SVC9")), 1);
    // The test sends a request of its own to the same program and waits for the complete answer.
    // This shows that the queue is delivering, so the missing reaction of the service object is
    // not just a matter of time.
    ScreenRequestTest::AnswerLog answers(GetDefaultComInstance()->getMultiCOMUIXML());
    const QUuid id = GetDefaultComInstance()->getMultiCOMUIXML()->requestCOMUIXML(COMUIXMLData(
        QStringLiteral("SVC9"), QStringLiteral("F"),
        ScreenRequestTest::requestContainer(QStringLiteral("F"), {{"A", "1"}}), kSession, QString()));
    ZAV_TRY_COMPARE(answers.typesOf(id).size(), 2);
    QCOMPARE(incoming.count(), 0);
    QVERIFY(!so->getContent());

    // Gone for good: the destructor says so again.
    delete so;
    // The spy keeps its records after the sender is destroyed, so the second SenderGone, emitted
    // during destruction, can still be read.
    QCOMPARE(states(state), (QList<int>{Duravo::SenderGone, Duravo::SenderGone}));
}

void TestZAVServiceObject::collectDisplayObjectsStopsAtServiceObjects()
{
    // The tree: root holds a and outer; outer holds b and c; c holds d and inner; inner holds e.
    // Widgets and plain objects are mixed, and inner sits one level deeper than a direct child of
    // outer.
    QWidget root;
    auto *a = new QWidget(&root);
    a->setObjectName(QStringLiteral("a"));
    auto *outer = new ZAVServiceObject(&root);
    outer->setObjectName(QStringLiteral("outer"));
    auto *b = new QObject(outer);
    b->setObjectName(QStringLiteral("b"));
    auto *c = new QWidget(outer);
    c->setObjectName(QStringLiteral("c"));
    auto *d = new QWidget(c);
    d->setObjectName(QStringLiteral("d"));
    auto *inner = new ZAVServiceObject(c);
    inner->setObjectName(QStringLiteral("inner"));
    auto *e = new QObject(inner);
    e->setObjectName(QStringLiteral("e"));

    // The list starts with b, which must not be in the result: earlier entries are discarded, not
    // added to.
    QList<QObject *> objects{b};
    // The return value counts the objects left out. Of the seven below root, a and outer are
    // collected, and the five under outer (b, c, d, inner, e) are not.
    QCOMPARE(ZAVServiceObject::collectDisplayObjects(&root, objects), 5);
    QStringList names;
    for (QObject *o : objects)
        names << o->objectName();
    // Sorted because the order in which objects are collected is not part of what is tested.
    names.sort();
    QCOMPARE(names, (QStringList{"a", "outer"}));

    // Seen from the outer one, the inner one is the outermost below it.
    QCOMPARE(ZAVServiceObject::collectDisplayObjects(outer, objects), 1);
    names.clear();
    for (QObject *o : objects)
        names << o->objectName();
    names.sort();
    QCOMPARE(names, (QStringList{"b", "c", "d", "inner"}));
}

QTEST_MAIN(TestZAVServiceObject)
#include "tst_zavserviceobject.moc"
