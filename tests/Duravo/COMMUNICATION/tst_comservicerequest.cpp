// Service requests: the request document as the host reads it, and replies turned into DOM
// trees, against the host simulator; error, time-out and broken replies.

#include "atoncetimer.h"
#include "comservicerequest.h"
#include "comsrvdata.h"
#include "hostsimulator.h"
#include "reservedport.h"
#include "testsupport.h"
#include "zavxml.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

#include <memory>

using namespace ZavHostSim;

namespace {

// Sends service requests through a real channel to a simulated host in the same process, and
// checks both the document that leaves and the reply that comes back as a DOM. passwordChange
// builds the request, startChannel opens a channel that ChannelCloser closes and deletes at scope
// end, and parse reads the bytes the host got. The network tests keep one order: set the Options,
// install a responder unless the host stays silent, start the simulator, then start the channel on
// the port the simulator received. Data states are compared as whole numbers where no further flag
// may be set, and with testDataState where several flags apply.
struct ChannelCloser
{
    void operator()(COMServiceRequest *channel) const
    {
        // Closing comes before the delete, because the channel was started and must be shut down
        // while the object still exists. unique_ptr calls its deleter only for a pointer that is
        // not null, so no check is needed here.
        channel->closeChannel(2000, false);
        delete channel;
    }
};
using Channel = std::unique_ptr<COMServiceRequest, ChannelCloser>;

Channel startChannel(quint16 port, const QString &extra = QStringLiteral(" SRVCLDJOB"))
{
    Channel channel(new COMServiceRequest(COMChannel::COMOptions(COMChannel::ServiceRequest),
                                          QStringLiteral("HOST=127.0.0.1 PORT=%1").arg(port) + extra));
    channel->start(QThread::InheritPriority);
    return channel;
}

// The password change of the logon dialog, as an example of a request.
COMSRVData passwordChange()
{
    COMSRVData request;
    // The fifth, eighth and ninth arguments are the id, the actID and the md5, all empty here.
    // requestDocument expects the empty id and md5 to leave no attribute on the root, while an
    // empty actID is still written on the Request element. The returned element is the one the
    // parameters hang under.
    QDomElement parameters = request.createRequest(QStringLiteral("LGPGM2727"), QStringLiteral("CHGUSRPWD"),
                                                   QStringLiteral("1"), QStringLiteral("de"), QString(),
                                                   QStringLiteral("BOB"), QStringLiteral("S1"), QString(), QString(),
                                                   QStringLiteral("utf-8"));
    QDomElement parm = request.createStruct(parameters, QStringLiteral("PARM"));
    request.appendValue(parm, QStringLiteral("USER"), QStringLiteral("BOB"));
    // Passed as a number, it lands in the document as the text "3".
    request.appendValue(parm, QStringLiteral("COUNT"), 3);
    // Holds characters that XML must escape. They are passed raw, so the escaping has to happen
    // when the document is written, and exactly once.
    request.appendValue(parm, QStringLiteral("TEXT"), QStringLiteral("a < b & \"c\""));
    return request;
}

// Namespace processing is off, so a name keeps its prefix as written. Text that is not XML only
// logs a warning here; the test fails later, in the caller's own comparisons.
QDomDocument parse(const QByteArray &xml)
{
    QDomDocument doc;
    QString error;
    if (!doc.setContent(xml, false, &error))
        qWarning() << "not XML:" << error << xml;
    return doc;
}

// Starts at Response because the simulator adds the outer root element itself. The synchronous
// test reads RETCODE back from it, the asynchronous one RETMESSAGE.
const QByteArray kGoodResponse =
    "<Response><PARM><RETCODE>0</RETCODE><RETMESSAGE>Password changed</RETMESSAGE></PARM></Response>";

} // namespace

// There are no data members: each network test makes its own simulator and channel, so tests can
// be run singly. A slot ending in _data supplies the rows for the slot of the same name.
class tst_COMServiceRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestDocument();
    void createRequestTwiceKeepsOneRequest();
    void setValueAndAttributes();
    void synchronousRequestAgainstTheHost_data();
    void synchronousRequestAgainstTheHost();
    void jobTypeFollowsTheChannel();
    void brokenReplyIsAnError();
    void repliesBeyondTheBoundsAreErrorsInTime_data();
    void repliesBeyondTheBoundsAreErrorsInTime();
    void timeOutAndRefusedConnection();
    void asynchronousReplies();
};

void tst_COMServiceRequest::initTestCase()
{
    // A reply handed from the channel's thread to this one by a queued signal is copied through
    // Qt's meta type system, which has to know the type by this name. Qt Test runs this slot
    // before the first test.
    qRegisterMetaType<COMSRVData>("COMSRVData");
}

void tst_COMServiceRequest::requestDocument()
{
    // The clock must be replaced before writeXML runs, since the date attribute checked below
    // comes from it: 31 January 2024, 14:05:09 becomes "2024-01-31T14:05:09".
    ZavTest::FakeClock clock(QDateTime(QDate(2024, 1, 31), QTime(14, 5, 9)));
    COMSRVData request = passwordChange();
    QCOMPARE(request.getProgram(), QStringLiteral("LGPGM2727"));
    QCOMPARE(request.getFunction(), QStringLiteral("CHGUSRPWD"));
    QCOMPARE(request.getUser(), QStringLiteral("BOB"));
    // createRequest sets no date; the stamp is only made when the document is written.
    QVERIFY(request.getDateTime().isNull());
    // A new request counts as a CLD job until a channel says otherwise, see
    // jobTypeFollowsTheChannel.
    QVERIFY(request.getCldJob());
    request.writeXML();

    const QByteArray text = request.getData();
    // The encoding in the declaration is the last argument given to createRequest.
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><KRTSRVRQS "));
    QVERIFY(!text.contains('\n'));
    const QDomDocument doc = parse(text);
    const QDomElement root = doc.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("KRTSRVRQS"));
    QCOMPARE(root.attribute(QStringLiteral("jobtype")), QStringLiteral("CLD"));
    QCOMPARE(root.attribute(QStringLiteral("zip")), QStringLiteral("0"));
    QCOMPARE(root.attribute(QStringLiteral("user")), QStringLiteral("BOB"));
    QCOMPARE(root.attribute(QStringLiteral("session")), QStringLiteral("S1"));
    QCOMPARE(root.attribute(QStringLiteral("date")), QStringLiteral("2024-01-31T14:05:09"));
    QVERIFY(!root.hasAttribute(QStringLiteral("id")));
    QVERIFY(!root.hasAttribute(QStringLiteral("md5")));
    // The parameters belong below Request, so the root has that one child and nothing beside it.
    QCOMPARE(root.childNodes().count(), 1);
    const QDomElement req = root.firstChildElement();
    QCOMPARE(req.tagName(), QStringLiteral("Request"));
    QCOMPARE(req.attribute(QStringLiteral("pgm")), QStringLiteral("LGPGM2727"));
    QCOMPARE(req.attribute(QStringLiteral("func")), QStringLiteral("CHGUSRPWD"));
    QCOMPARE(req.attribute(QStringLiteral("version")), QStringLiteral("1"));
    QCOMPARE(req.attribute(QStringLiteral("language")), QStringLiteral("de"));
    // Only the presence is checked, as passwordChange gave an empty value.
    QVERIFY(req.hasAttribute(QStringLiteral("actID")));
    QCOMPARE(req.firstChildElement(QStringLiteral("PARM")).firstChildElement(QStringLiteral("COUNT")).text(),
             QStringLiteral("3"));
    // Reading the value back equal to the raw text shows that it was escaped once: unescaped it
    // would not parse, and escaped twice it would come back with entities in it.
    QCOMPARE(req.firstChildElement(QStringLiteral("PARM")).firstChildElement(QStringLiteral("TEXT")).text(),
             QStringLiteral("a < b & \"c\""));

    // Empty user and session are written, as empty attributes.
    COMSRVData anonymous;
    // This request is never written; the attributes are read from the DOM straight away, so
    // createRequest itself must have set them.
    anonymous.createRequest(QStringLiteral("P"), QStringLiteral("F"), QStringLiteral("1"), QStringLiteral("en"),
                            QStringLiteral("ID7"), QString(), QString(), QStringLiteral("A1"), QStringLiteral("abc"),
                            QStringLiteral("utf-8"));
    const QDomElement anonymousRoot = anonymous.getRootElement();
    // attribute() returns an empty string for a missing attribute too, so only hasAttribute can
    // tell an empty user from none.
    QVERIFY(anonymousRoot.hasAttribute(QStringLiteral("user")));
    QCOMPARE(anonymousRoot.attribute(QStringLiteral("user")), QString());
    QVERIFY(anonymousRoot.hasAttribute(QStringLiteral("session")));
    QCOMPARE(anonymousRoot.attribute(QStringLiteral("id")), QStringLiteral("ID7"));
    QCOMPARE(anonymousRoot.attribute(QStringLiteral("md5")), QStringLiteral("abc"));
    QCOMPARE(anonymous.getRequestElement().attribute(QStringLiteral("actID")), QStringLiteral("A1"));
    // Asking a request for its response gives a null element and must not create one.
    QVERIFY(anonymous.getResponseElement().isNull());
}

void tst_COMServiceRequest::createRequestTwiceKeepsOneRequest()
{
    COMSRVData request = passwordChange();
    COMSRVData copy = request; // shares the document
    // The call goes to one handle and the checks below to the other. Both refer to the same
    // document, so the second request has to show through the copy as well.
    request.createRequest(QStringLiteral("LGPGM2747"), QStringLiteral("FILDWN"), QStringLiteral("2"),
                          QStringLiteral("en"), QString(), QString(), QString(), QString(), QString(),
                          QStringLiteral("utf-8"));
    QCOMPARE(copy.getProgram(), QStringLiteral("LGPGM2747"));
    QCOMPARE(copy.getUser(), QStringLiteral("BOB")); // an empty argument keeps the earlier value
    // The new Request element takes the place of the old one; appending it would give a count of
    // 2.
    QCOMPARE(copy.getRootElement().elementsByTagName(QStringLiteral("Request")).count(), 1);
    QCOMPARE(copy.getRequestElement().attribute(QStringLiteral("pgm")), QStringLiteral("LGPGM2747"));
    // The PARM of the first request went with its element, so no old parameter can be sent along
    // with the new program.
    QVERIFY(copy.getRequestElement().firstChildElement().isNull());
}

void tst_COMServiceRequest::setValueAndAttributes()
{
    COMSRVData request = passwordChange();
    const QDomElement parameters = request.getRequestElement();
    // The path is relative to the element passed in, with "/" between the levels. The const handle
    // does not protect the document, since a QDomElement refers to a shared node.
    QDomElement changed = request.setValue(parameters, QStringLiteral("PARM/USER"), QStringLiteral("ALICE"));
    QCOMPARE(changed.text(), QStringLiteral("ALICE"));
    // One child means the old text node was replaced; a second one beside it would read
    // "BOBALICE".
    QCOMPARE(changed.childNodes().count(), 1);
    // A path that leads nowhere returns a null element, and nothing is created for it.
    QVERIFY(request.setValue(parameters, QStringLiteral("PARM/MISSING"), 1).isNull());
    request.appendAttribute(changed, QStringLiteral("flag"), true);
    // Writing the same attribute again replaces its value, even with another type: the boolean
    // gives way to the date in ISO form.
    request.appendAttribute(changed, QStringLiteral("flag"), QDate(2024, 2, 29));
    QCOMPARE(changed.attribute(QStringLiteral("flag")), QStringLiteral("2024-02-29"));
}

void tst_COMServiceRequest::synchronousRequestAgainstTheHost_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("zipped");
    QTest::newRow("a reply in one piece") << false << false;
    QTest::newRow("a reply in small pieces") << true << false;
    QTest::newRow("a compressed reply, unpacked by the channel in its DATA element") << false << true;
}

void tst_COMServiceRequest::synchronousRequestAgainstTheHost()
{
    QFETCH(bool, chunked);
    QFETCH(bool, zipped);
    Options o;
    o.family = Family::Envelope;
    o.envelope.zipElement = zipped;
    o.envelope.jobType = QStringLiteral("CLD");
    if (chunked) {
        // Pieces of 7 bytes cut the reply inside tags and values. The 95 bytes of kGoodResponse
        // alone need 14 of them, so the channel has to collect before it parses.
        o.chunkSize = 7;
        o.chunkDelayMs = 1;
    }
    HostSimulator sim(o);
    sim.setResponder([](const Telegram &) { return QList<QByteArray>{kGoodResponse}; });
    // Port 0 lets the system pick a free port, so sim.port() is only meaningful after this call.
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(sim.port());

    COMSRVData request = passwordChange();
    const COMSRVData reply = channel->sendData(request, 5000);
    QVERIFY2(reply.testDataState(COMDataContainer::DataComplete), qPrintable(reply.getMessage()));
    // A compressed reply keeps its DATA element after unpacking, which puts Response one level
    // deeper than in a plain reply.
    const QDomElement response =
        zipped ? ZAVXml::getElementByPath(reply.getRootElement(), QStringLiteral("DATA/Response")) : reply.getResponseElement();
    QVERIFY(!response.isNull());
    QCOMPARE(response.firstChildElement(QStringLiteral("PARM")).firstChildElement(QStringLiteral("RETCODE")).text(),
             QStringLiteral("0"));
    // Header values are not read back from a reply.
    QVERIFY(reply.getProgram().isEmpty());
    QVERIFY(reply.getUser().isEmpty());

    // The host got the document itself, without a further envelope.
    QCOMPARE(sim.telegramCount(), 1);
    const QByteArray sent = sim.telegrams().first().payload;
    QCOMPARE(sent, request.getData()); // the caller's handle shares the stamped document
    const QDomElement root = parse(sent).documentElement();
    QCOMPARE(root.attribute(QStringLiteral("jobtype")), QStringLiteral("CLD"));
    QVERIFY(!root.attribute(QStringLiteral("date")).isEmpty());
    QCOMPARE(root.firstChildElement(QStringLiteral("Request")).attribute(QStringLiteral("pgm")), QStringLiteral("LGPGM2727"));
    // The stamp was made while sending, on the document the caller still holds, so the two dates
    // must be the same one and not merely close.
    QCOMPARE(request.getRootElement().attribute(QStringLiteral("date")), root.attribute(QStringLiteral("date")));

    // SRVCLDJOB: one connection per request.
    QVERIFY(channel->sendData(passwordChange(), 5000).testDataState(COMDataContainer::DataComplete));
    // The second request must not reuse the first connection, hence 2 after two requests.
    QCOMPARE(sim.connectionCount(), 2);
}

void tst_COMServiceRequest::jobTypeFollowsTheChannel()
{
    Options o;
    o.family = Family::Envelope;
    HostSimulator sim(o);
    sim.setResponder([](const Telegram &) { return QList<QByteArray>{kGoodResponse}; });
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(sim.port(), QStringLiteral(" SRVUSRJOB"));

    COMSRVData request = passwordChange();
    QVERIFY(request.getCldJob());
    // Sending rewrites the job type on the shared document: the request goes in as CLD, and
    // SRVUSRJOB makes it USR both for the host and in the caller's handle.
    const COMSRVData reply = channel->sendData(request, 5000, QEventLoop::AllEvents);
    QVERIFY2(reply.testDataState(COMDataContainer::DataComplete), qPrintable(reply.getMessage()));
    QVERIFY(!request.getCldJob());
    QCOMPARE(parse(sim.telegrams().first().payload).documentElement().attribute(QStringLiteral("jobtype")),
             QStringLiteral("USR"));
}

void tst_COMServiceRequest::brokenReplyIsAnError()
{
    Options o;
    o.family = Family::Envelope;
    HostSimulator sim(o);
    // A reply whose XML is not well formed, inside a well formed envelope frame.
    sim.setResponder([](const Telegram &) { return QList<QByteArray>{"<Response><PARM></Response>"}; });
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(sim.port());

    COMSRVData reply = channel->sendData(passwordChange(), 5000);
    QCOMPARE(int(reply.getDataStates()), 0x400);
    // The message must end with the place of the parse error. The reply is a single line, so the
    // line is 1; the column is left open, as it depends on the envelope around the reply.
    QVERIFY2(QRegularExpression(QStringLiteral(" Line/Column: 1/\\d+\\)$")).match(reply.getMessage()).hasMatch(),
             qPrintable(reply.getMessage()));
    // No half-built tree may be handed out with an error.
    QVERIFY(reply.getDocument().documentElement().isNull());
}

void tst_COMServiceRequest::repliesBeyondTheBoundsAreErrorsInTime_data()
{
    QTest::addColumn<QByteArray>("reply");
    // Empty when the reply is read.
    QTest::addColumn<QString>("refusal");
    // The host wraps the reply in its envelope, which is the document's root.
    auto nested = [](int levels) {
        return "<Response>" + QByteArray("<e>").repeated(levels) + QByteArray("</e>").repeated(levels) + "</Response>";
    };
    // The attributes are named a0, a1 and so on, because a repeated name would make the reply
    // malformed and so fail for another reason than the count.
    auto attributes = [](int count) {
        QByteArray row = "<Row";
        for (int i = 0; i < count; ++i)
            row += " a" + QByteArray::number(i) + "=\"1\"";
        return "<Response>" + row + "/><SPABK>1</SPABK></Response>";
    };
    // A DOM's copies and its destruction recurse per level: 30,000 levels ended the process.
    QTest::newRow("30,000 nested elements") << nested(30000) << "elements nested deeper than 256 levels";
    QTest::newRow("256 levels") << nested(254) << QString();
    QTest::newRow("257 levels") << nested(255) << "elements nested deeper than 256 levels";
    QTest::newRow("80,000 attributes on the first row")
        << attributes(80000) << "a start tag carries more than 1024 attributes";
    QTest::newRow("1,024 attributes") << attributes(1024) << QString();
}

// Every service reply becomes a DOM: one beyond the bounds of such documents is an error of the
// reply, answered at once, with no document.
void tst_COMServiceRequest::repliesBeyondTheBoundsAreErrorsInTime()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, refusal);
    Options o;
    o.family = Family::Envelope;
    HostSimulator sim(o);
    sim.setResponder([reply](const Telegram &) { return QList<QByteArray>{reply}; });
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(sim.port());

    // The host simulator shares this process: its processor time is the work of both.
    ZavTest::AtOnceTimer timer;
    COMSRVData answer = channel->sendData(passwordChange(), 10000);
    // Checked before the outcome, so replies that are read are held to the same time as those that
    // are refused.
    QVERIFY2(timer.within(5), qPrintable(timer.said()));
    if (refusal.isEmpty()) {
        QVERIFY2(answer.testDataState(COMDataContainer::DataComplete), qPrintable(answer.getMessage()));
        QVERIFY(!answer.getDocument().documentElement().isNull());
        return;
    }
    QVERIFY2(answer.getDocument().documentElement().isNull(),
             qPrintable(answer.getDocument().toString().left(300)));
    QCOMPARE(int(answer.getDataStates()), 0x400);
    // Only the start of the message is compared; what may follow the reason is left open.
    QVERIFY2(answer.getMessage().startsWith(refusal), qPrintable(answer.getMessage()));
    QVERIFY(answer.getDocument().documentElement().isNull());
}

void tst_COMServiceRequest::timeOutAndRefusedConnection()
{
    Options o;
    o.family = Family::Envelope;
    // The host takes the connection but sends nothing, so sendData can only end by its time-out.
    o.silent = true;
    HostSimulator sim(o);
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(sim.port());
    QElapsedTimer timer;
    timer.start();
    COMSRVData reply = channel->sendData(passwordChange(), 1000);
    // The wait may end up to 10 ms short of the 1000 asked for, but not earlier.
    QVERIFY(timer.elapsed() >= 990);
    QVERIFY(reply.testDataState(COMDataContainer::DataTimeout));
    // A time-out sets the error flag too, so code that only asks for errors notices it.
    QVERIFY(reply.testDataState(COMDataContainer::DataError));
    QVERIFY(reply.getDocument().documentElement().isNull());

    ZavTest::ReservedPort closed;
    // A port of 0 would mean that none was obtained, and the refusal below would prove nothing.
    QVERIFY(closed.port());
    Channel refused = startChannel(closed.port());
    reply = refused->sendData(passwordChange(), 3000);
    QCOMPARE(int(reply.getDataStates()), 0x400);
    QVERIFY(!reply.getMessage().isEmpty());
}

void tst_COMServiceRequest::asynchronousReplies()
{
    Options o;
    o.family = Family::Envelope;
    HostSimulator sim(o);
    int calls = 0;
    // The first request gets the good reply and every later one the broken reply, so the test
    // depends on the requests arriving in order.
    sim.setResponder([&calls](const Telegram &) {
        return QList<QByteArray>{++calls == 1 ? kGoodResponse : QByteArray("<Response><broken></Response>")};
    });
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(sim.port(), QStringLiteral(" SRVUSRJOB"));
    // Connected before the first request, since a reply that came earlier would be missed.
    QSignalSpy responses(channel.get(), &COMServiceRequest::signalServiceResponse);

    // Without a time-out argument the result is not taken from the call but from
    // signalServiceResponse, whose first argument is the states and the second the reply.
    channel->sendData(passwordChange());
    // Waiting here before the next request keeps the replies in step with the counter above.
    ZAV_TRY_COMPARE(responses.count(), 1);
    QCOMPARE(int(responses.at(0).at(0).value<COMDataContainer::DataStates>()), 0x200);
    COMSRVData reply = responses.at(0).at(1).value<COMSRVData>();
    QCOMPARE(reply.getResponseElement().firstChildElement(QStringLiteral("PARM")).firstChildElement(QStringLiteral("RETMESSAGE")).text(),
             QStringLiteral("Password changed"));

    channel->sendData(passwordChange());
    ZAV_TRY_COMPARE(responses.count(), 2);
    // A reply that cannot be parsed is reported by the same signal, so a caller needs no second
    // path for errors.
    QCOMPARE(int(responses.at(1).at(0).value<COMDataContainer::DataStates>()), 0x400);
    QVERIFY(responses.at(1).at(1).value<COMSRVData>().getMessage().contains(QLatin1String(" Line/Column: ")));
}

QTEST_GUILESS_MAIN(tst_COMServiceRequest)
#include "tst_comservicerequest.moc"
