// One screen conversation against the host simulator on loopback: the request documents it
// writes, the replies it reads (with and without client-side XSLT), and how every failure still
// reaches the requester as an answer.

#include "atoncetimer.h"
#include "commultiserver.h"
#include "hostreplyextremes.h"
#include "comuixml.h"
#include "comuixml_p.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "screenrequesttestsupport.h"
#include "testsupport.h"
#include "zavsubservice.h"
#include "zavxml.h"
#include "zavxmlreader.h"
#include "xslmodule.h"

#include <QDomDocument>
#include <QDomNamedNodeMap>

#include <functional>
#include <QRegularExpression>
#include <QtTest>

using namespace ScreenRequestTest;
using ZavHostSim::ScreenAnswer;
using ZavHostSim::ScreenHost;
using ZavHostSim::ScreenRequest;

namespace {

// A display object that refuses to be sent, as a screen with a field in error does.
class RefusingObject : public QObject, public ZAVCommonObject
{
public:
    // Left empty, because this object is never parsed from XML: the tests create it directly to be
    // sent.
    void applyXMLAttributes(const QString &, const QXmlAttributes &, ObjectSettings *, const QString &) override {}
    void applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) override {}
    // Fills the error list before it returns false. The conversation puts this very text in the
    // parentheses of its answer, which requestsThatCannotBeSentAreAnswered compares word for word.
    bool appendObjectData(QDomNode, bool, QStringList &errors, ObjectSettings *, QString, QObject *) override
    {
        errors << QStringLiteral("<br>No data formater found.");
        return false;
    }
};

// Matches DataOut as the document element, so the data must be cut out of the reply before it is
// transformed. The template {Row/@item} copies the item: with kDataOut the result is a STOCK_SFL
// container whose ITEM is "4711".
const QByteArray kSheet =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"xml\" encoding=\"utf-8\"/>"
    "<xsl:template match=\"/DataOut\"><SubService Name=\"STOCK\">"
    "<DataContainer Name=\"STOCK_SFL\" cols=\"1\" rows=\"1\"><I R=\"1\" C=\"1\" fld=\"ITEM\" T=\"{Row/@item}\"/>"
    "</DataContainer></SubService></xsl:template></xsl:stylesheet>";
// Its item differs from the "by host" of the ready-made screens, so the value in an answer tells
// which way it came.
const QByteArray kDataOut = "<DataOut><Row item=\"4711\"/></DataOut>";

// Has the same container and field names as the output of kSheet, so stockItem reads a screen made
// by the host and one made by the client alike.
QByteArray stockScreen(const QString &item)
{
    return ScreenHost::document(ScreenHost::subServiceXml(
        QStringLiteral("STOCK"),
        ScreenHost::dataContainerXml(QStringLiteral("STOCK_SFL"), {QStringLiteral("ITEM")}, {{item}})));
}

// Reads the ITEM of the first row; index 0 stands for the row written as R="1". An answer without
// object or without the container gives an empty string, so a comparison fails instead of
// crashing.
QString stockItem(const Answer &answer)
{
    auto *container = answer.object ? answer.object->findChild<ZAVDataContainer *>(QStringLiteral("STOCK_SFL")) : nullptr;
    return container ? container->getTextValueByFieldName(QStringLiteral("ITEM"), 0).toString() : QString();
}

} // namespace

// A test usually sets an answer on the simulator, starts a conversation, attaches an AnswerLog and
// sends a request. Host and conversation live in the same process and talk through the event loop,
// so anything that crosses the socket is awaited with the ZAV_TRY macros, while plain comparisons
// check what must hold as soon as slotSendRequest returns.
class TestCOMUIXML : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writesTheRequestDocument_data();
    void writesTheRequestDocument();
    void requestBytesAreThoseOfTheDocumentsOwnWriter_data();
    void requestBytesAreThoseOfTheDocumentsOwnWriter();
    void answerCarriesTheTreeAndTheParsedText();
    void answerTextIsTheDecodedReplyForEveryListener_data();
    void answerTextIsTheDecodedReplyForEveryListener();
    void sessionIdIsStickyButRawTelegramsReplaceIt();
    void insertsRawXml_data();
    void insertsRawXml();
    void sendsRawTelegramsWithTheirHeader();
    void transformsRepliesOnTheClient();
    void transformationPartsFoundByTheirBytes_data();
    void transformationPartsFoundByTheirBytes();
    void reportsReplyFailures_data();
    void reportsReplyFailures();
    void readsOrRefusesExtremeRepliesInTime_data();
    void readsOrRefusesExtremeRepliesInTime();
    void deliversEveryTelegramOfAConnection();
    void exitTelegramEndsTheConversation();
    void connectionRefusedGivesErrorThenExit();
    void timeOutIsAnsweredAndFreesTheConversation();
    void requestsThatCannotBeSentAreAnswered_data();
    void requestsThatCannotBeSentAreAnswered();
    void customUrlServesOneRequest();
    void connectionStringNamesSsl();

private:
    std::unique_ptr<COMUIXML> startConversation(const COMUIXMLParam &param, ObjectSettings *settings = nullptr);
    // With true the client applies the style sheet itself, with false the request asks the host to
    // do so.
    COMUIXMLParam param(bool clientTransformation = true) const;

    // Made anew for every test function, so request counts start at zero and answers set by one
    // test do not reach the next.
    std::unique_ptr<ScreenHost> mHost;
};

void TestCOMUIXML::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("tst_comuixml"));
}

void TestCOMUIXML::init()
{
    mHost = std::make_unique<ScreenHost>();
    // Port 0 asks for any free port, so parallel runs do not collide; param() takes the real one
    // from port(). If this check fails, Qt Test skips the test function.
    QVERIFY(mHost->start(0, true));
}

void TestCOMUIXML::cleanup()
{
    // Runs after the test function has returned, when its local conversation is already gone, so
    // no conversation loses its host midway.
    mHost.reset();
}

COMUIXMLParam TestCOMUIXML::param(bool clientTransformation) const
{
    // The second argument is the SSL switch, off here. The port is read at the time of the call,
    // so the host must have been started.
    return COMUIXMLParam(hostUrl(mHost->port()), false, clientTransformation, 10);
}

// Returns a conversation that is ready for a request. Problems are reported by qWarning, since
// QVERIFY contains a plain return and cannot be used in a function that returns a value; the test
// then fails at its own checks.
std::unique_ptr<COMUIXML> TestCOMUIXML::startConversation(const COMUIXMLParam &p, ObjectSettings *settings)
{
    auto conversation = std::make_unique<COMUIXML>(p, settings, nullptr);
    // Before start() there is no channel, and being busy keeps others from handing over a request
    // too early.
    if (conversation->getUsedState() != COMUIXML::Busy)
        qWarning("a conversation must be busy until its channel runs");
    conversation->start();
    // The conversation becomes free through the event loop, not inside start(), so the loop has to
    // run here. Five seconds is the upper limit; the wait ends as soon as the state changes.
    if (!QTest::qWaitFor([&] { return conversation->getUsedState() == COMUIXML::Free; }, 5000))
        qWarning("the conversation did not become free");
    return conversation;
}

void TestCOMUIXML::writesTheRequestDocument_data()
{
    // The first four columns are what goes in, the others what the request document must then say.
    QTest::addColumn<bool>("clientTransformation");
    QTest::addColumn<QString>("settingsLanguage"); // empty: no settings
    QTest::addColumn<int>("serviceType");
    QTest::addColumn<QString>("requestUser");
    QTest::addColumn<QString>("svrtrans");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("rawData"); // "-": absent
    QTest::addColumn<QString>("user");

    // svrtrans is the reverse of the client's switch: a client that transforms sends "0", one that
    // leaves it to the host sends "1".
    QTest::newRow("the request's user is sent, the client transforms, no settings say DEU")
        << true << "" << 0 << "anna" << "0" << "DEU" << "-" << "anna";
    // An empty user in the request falls back to the name set on the conversation, "fallback" in
    // the test.
    QTest::newRow("a request without user sends the conversation's user")
        << true << "" << 0 << "" << "0" << "DEU" << "-" << "fallback";
    QTest::newRow("the host transforms and the settings name the language")
        << false << "ENU" << 0 << "anna" << "1" << "ENU" << "-" << "anna";
    QTest::newRow("service type 1 adds rawData") << true << "" << 1 << "anna" << "0" << "DEU" << "1" << "anna";
}

void TestCOMUIXML::writesTheRequestDocument()
{
    QFETCH(bool, clientTransformation);
    QFETCH(QString, settingsLanguage);
    QFETCH(int, serviceType);
    QFETCH(QString, requestUser);

    // Freezes the time at 14:03:07, so the Time attribute can be compared exactly further down.
    ZavTest::FakeClock clock(QDateTime(QDate(2026, 1, 5), QTime(14, 3, 7)));
    ObjectSettings settings;
    // Harmless for an empty language, because the next statement then passes a null pointer
    // instead of these settings. That is the case that must give "DEU".
    settings.setLanguage(settingsLanguage);
    auto conversation = startConversation(param(clientTransformation), settingsLanguage.isEmpty() ? nullptr : &settings);
    QCOMPARE(conversation->getUsedState(), COMUIXML::Free);
    conversation->setUserName(QStringLiteral("fallback"));
    conversation->setCommunicationToken(QStringLiteral("tok-123"));
    // Attached after the start, so the log begins with the answers to this request.
    AnswerLog log(conversation.get());

    COMUIXMLData request(QStringLiteral("LGPGM2743"), QStringLiteral("GETGUI_CTL"),
                         requestContainer(QStringLiteral("GETGUI_CTL"),
                                          {{QStringLiteral("LANGUAGE"), QStringLiteral("ENU")},
                                           {QStringLiteral("REF-DATE"), QStringLiteral("00000000")}}),
                         QStringLiteral("GUI"), requestUser);
    // The column is an int, as an enum would need its own metatype declaration to be used in test
    // data.
    request.setServiceType(COMUIXMLDataContainer::ServiceType(serviceType));
    conversation->slotSendRequest(request);
    // The state changes inside the call. The request itself reaches the host later, through the
    // event loop, hence the waiting comparison after it.
    QCOMPARE(conversation->getUsedState(), COMUIXML::Busy);
    ZAV_TRY_COMPARE(mHost->requestCount(), 1);

    const ScreenRequest sent = mHost->requests().at(0);
    QVERIFY(sent.wellFormed);
    QCOMPARE(sent.program, QStringLiteral("LGPGM2743"));
    QCOMPARE(sent.rootAttributes.value(QStringLiteral("ownJob")), QStringLiteral("0"));
    QCOMPARE(sent.session, QStringLiteral("GUI"));
    QCOMPARE(sent.token, QStringLiteral("tok-123"));
    QFETCH(QString, user);
    QCOMPARE(sent.user, user);
    // Compared with the level in force now rather than a fixed number, since the level depends on
    // how the test is run.
    QCOMPARE(sent.rootAttributes.value(QStringLiteral("loglvl")), QString::number(LogModule::getCurrentLevel()));
    QFETCH(QString, svrtrans);
    QCOMPARE(sent.rootAttributes.value(QStringLiteral("svrtrans")), svrtrans);
    QFETCH(QString, lang);
    QCOMPARE(sent.language, lang);
    QFETCH(QString, rawData);
    // The default "-" is returned for a missing attribute, so absent and empty stay apart: the
    // rows with "-" demand that rawData is not written, the row with "1" that it is.
    QCOMPARE(sent.rootAttributes.value(QStringLiteral("rawData"), QStringLiteral("-")), rawData);

    // Checked on the raw bytes, because a parsed document no longer shows how its declaration was
    // written or that a line feed follows it.
    QVERIFY(sent.payload.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ROOT "));
    QCOMPARE(sent.dataInAttributes.value(QStringLiteral("Time")), QStringLiteral("14:03:07"));
    QCOMPARE(sent.dataInAttributes.value(QStringLiteral("version")), QStringLiteral("2"));
    QCOMPARE(sent.format, QStringLiteral("GETGUI_CTL"));
    // The control-format element comes first; the container writes its fields into it.
    QCOMPARE(sent.elements, QStringList({"GETGUI_CTL", "LANGUAGE", "REF-DATE"}));
    QCOMPARE(sent.fields.value(QStringLiteral("LANGUAGE")), QStringLiteral("ENU"));
    QCOMPARE(sent.fields.value(QStringLiteral("REF-DATE")), QStringLiteral("00000000"));

    // The host knows no such program: its error, then the end of the connection.
    ZAV_TRY_COMPARE(log.typesOf(request.getUuid()), QVector<int>({ZAVCOMControl::MessageError, ZAVCOMControl::Exit}));
    // The conversation can take another request only after the host has closed the connection.
    ZAV_TRY_COMPARE(conversation->getUsedState(), COMUIXML::Free);
}

// Each row is one kind of character or node that a writer may treat in a special way. The text is
// used both as element text and as attribute value, where the escaping rules differ.
void TestCOMUIXML::requestBytesAreThoseOfTheDocumentsOwnWriter_data()
{
    QTest::addColumn<QString>("encoding"); // empty: no declaration
    QTest::addColumn<QString>("text");     // text and attribute values
    QTest::addColumn<QString>("extra");    // a further node in the data: comment, cdata, namespace

    QTest::newRow("a plain request") << "utf-8" << "4711" << "";
    QTest::newRow("umlauts, the euro sign and CJK") << "utf-8" << QStringLiteral("Gr\u00f6\u00dfe \u20ac \u5009\u5eab") << "";
    QTest::newRow("characters that need escaping") << "utf-8" << "a < b & \"c\" > 'd'" << "";
    // An XML reader normalises bare line ends in text and white space in attributes, so how these
    // characters are written decides what the host reads.
    QTest::newRow("line feeds, tabs and carriage returns") << "utf-8" << "a\nb\tc\rd\r\n" << "";
    // XML forbids a bare "]]>" in character data. The text holds it whole, broken up, and behind
    // further brackets.
    QTest::newRow("the end of a CDATA section in a text") << "utf-8" << "x]]>y]>z>]]]>" << "";
    QTest::newRow("empty values") << "utf-8" << "" << "";
    // In a QString this character is two UTF-16 units, but it is a single four-byte sequence in
    // UTF-8. A writer that encodes unit by unit gets it wrong.
    QTest::newRow("a character beyond the BMP") << "utf-8" << QStringLiteral("a\U0001F600b") << "";
    // A high surrogate followed by an ordinary letter has no valid UTF-8 form; the row asks for
    // the same bytes the reference writer produces.
    QTest::newRow("a lone surrogate") << "utf-8" << QString(QChar(0xd83d)) + QStringLiteral("b") << "";
    // Two texts side by side: the high surrogate that ends the first and the low one that starts
    // the second.
    QTest::newRow("a surrogate pair across two texts") << "utf-8" << QString(QChar(0xdc00)) + QChar('a') + QChar(0xdbff) << "";
    QTest::newRow("a comment") << "utf-8" << "4711" << "comment";
    QTest::newRow("a CDATA section") << "utf-8" << "4711" << "cdata";
    QTest::newRow("an element with a namespace") << "utf-8" << "4711" << "namespace";
    // The declared encoding decides the bytes: an umlaut takes one byte here and two in UTF-8.
    QTest::newRow("another declared encoding") << "ISO-8859-1" << QStringLiteral("Gr\u00f6\u00dfe") << "";
    QTest::newRow("no declaration") << "" << QStringLiteral("Gr\u00f6\u00dfe \u20ac") << "";
}

// Compares requestBytes with ZAVXml::writeXML on an equal document. The reference output is
// computed in the test, so no expected bytes have to be kept in step with the writer.
void TestCOMUIXML::requestBytesAreThoseOfTheDocumentsOwnWriter()
{
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    QFETCH(QString, extra);
    // Two documents made alike, so that even the order of their attributes is the same.
    auto make = [&] {
        // Without an encoding a bare document is used, which has no XML declaration; its ROOT
        // element is then added by hand.
        QDomDocument doc = encoding.isEmpty() ? QDomDocument() : ZAVXml::createDomDocument(QString(), QStringLiteral("ROOT"), encoding);
        if (encoding.isEmpty())
            doc.appendChild(doc.createElement(QStringLiteral("ROOT")));
        QDomElement root = doc.documentElement();
        for (const char *name : {"program", "ownJob", "session", "token", "user", "loglvl", "svrtrans", "lang"})
            root.setAttribute(QLatin1String(name), text);
        QDomElement dataIn = ZAVXml::createElement(root, QStringLiteral("DataIn"));
        dataIn.setAttribute(QStringLiteral("Time"), QStringLiteral("14:03:07"));
        // An element without any child, next to others with text or elements, covers the short
        // form of an empty tag.
        ZAVXml::createElement(dataIn, QStringLiteral("EMPTY"));
        QDomElement field = ZAVXml::createElement(dataIn, QStringLiteral("ITEM"));
        field.appendChild(doc.createTextNode(text));
        // A second text node, not a longer first one. In the row with the split pair the units run
        // DC00 'a' DBFF | DC00 'a' DBFF, so the valid pair DBFF DC00 lies across the border of the
        // nodes.
        field.appendChild(doc.createTextNode(text));
        // Mixed content: text before, between and after child elements. Indentation added next to
        // such text would become part of it, so the writer must know where it may break lines.
        QDomElement mixed = ZAVXml::createElement(dataIn, QStringLiteral("MIXED"));
        mixed.appendChild(doc.createTextNode(text));
        QDomElement inner = ZAVXml::createElement(mixed, QStringLiteral("INNER"));
        inner.setAttribute(QStringLiteral("v"), text);
        // Text two levels down, inside an element that itself sits in mixed content, to see
        // whether the indenting resumes correctly.
        ZAVXml::createElement(inner, QStringLiteral("DEEP")).appendChild(doc.createTextNode(text));
        mixed.appendChild(doc.createTextNode(text));
        ZAVXml::createElement(mixed, QStringLiteral("LAST"));
        if (extra == QLatin1String("comment"))
            field.appendChild(doc.createComment(text));
        else if (extra == QLatin1String("cdata"))
            field.appendChild(doc.createCDATASection(text));
        else if (extra == QLatin1String("namespace"))
            dataIn.appendChild(doc.createElementNS(QStringLiteral("urn:stock"), QStringLiteral("s:ITEM")));
        return doc;
    };
    QDomDocument ours = make();
    // Made by a second call, because copying a QDomDocument shares its tree. With a shared tree a
    // change made by requestBytes would show in both and the comparison would prove nothing.
    const QDomDocument reference = make();
    QByteArray expected;
    ZAVXml::writeXML(expected, reference, 2, QDomNode::EncodingFromDocument);

    QCOMPARE(ScreenProtocolInternal::requestBytes(ours), expected);
    // The document is left as it was.
    QByteArray again;
    // Written a second time from the same document: had requestBytes altered a node on the way,
    // these bytes would differ from the reference.
    ZAVXml::writeXML(again, ours, 2, QDomNode::EncodingFromDocument);
    QCOMPARE(again, expected);
}

// Follows one screen from the host to the requester: the object tree, the parsed text and the
// closing Exit, all tied to the request by its uuid.
void TestCOMUIXML::answerCarriesTheTreeAndTheParsedText()
{
    mHost->setAnswer(QStringLiteral("STOCKPGM"), ScreenAnswer::screen(stockScreen(QStringLiteral("0815"))));
    auto conversation = startConversation(param(false));
    AnswerLog log(conversation.get());
    COMUIXMLData request(QStringLiteral("STOCKPGM"), QStringLiteral("STOCK_CTL"),
                         requestContainer(QStringLiteral("STOCK_CTL"), {{QStringLiteral("ITEM"), QStringLiteral("0815")}}),
                         QStringLiteral("GUI"), QString());
    conversation->slotSendRequest(request);

    // One answer for the screen and one for the closing of the connection.
    ZAV_TRY_COMPARE(log.count(), 2);
    const Answer answer = log.answers.at(0);
    QCOMPARE(answer.uuid, request.getUuid());
    QCOMPARE(answer.program, QStringLiteral("STOCKPGM"));
    QVERIFY(qobject_cast<ZAVSubService *>(answer.object.get()));
    QCOMPARE(stockItem(answer), QStringLiteral("0815"));
    // The tree comes without a parent, so whoever receives the answer has to take care of its
    // life; here the log keeps it.
    QVERIFY(!answer.object->parent());
    // The answer's raw telegram is the text that was parsed, not the request's.
    QCOMPARE(answer.rawTelegram, QString::fromUtf8(stockScreen(QStringLiteral("0815"))));
    QCOMPARE(log.answers.at(1).controlType, int(ZAVCOMControl::Exit));
    QCOMPARE(log.answers.at(1).objectName, QStringLiteral("Exit"));
    // This text is the conversation's own, made when the host closes without having said Exit. In
    // exitTelegramEndsTheConversation, where the host says it, the message is empty.
    QCOMPARE(log.answers.at(1).message, QStringLiteral("A host error occurred. Remote host seems to be closed."));
    QCOMPARE(log.answers.at(1).uuid, request.getUuid());
    ZAV_TRY_COMPARE(conversation->getUsedState(), COMUIXML::Free);
}

// The parsed text is the reply as the reader decodes it, whichever listener reads it first and
// whatever an earlier listener did to the record before anybody read it.
void TestCOMUIXML::answerTextIsTheDecodedReplyForEveryListener_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("copied by the first listener") << false;
    QTest::newRow("replaced by the first listener") << true;
}

void TestCOMUIXML::answerTextIsTheDecodedReplyForEveryListener()
{
    QFETCH(bool, replace);
    // The helpers write UTF-8, so the two bytes C3 BC of the umlaut are exchanged for the single
    // byte FC to fit the declared encoding. The declaration is put in front by hand.
    const QByteArray reply = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
        + ScreenHost::subServiceXml(QStringLiteral("STOCK"),
                                    ScreenHost::dataContainerXml(QStringLiteral("STOCK_SFL"), {QStringLiteral("ITEM")},
                                                                 {{QStringLiteral("M\u00fchle")}}))
              .replace("M\xc3\xbchle", "M\xfchle");
    // Latin-1 maps each byte to the character of the same number, which gives the text the reader
    // must arrive at.
    const QString text = QString::fromLatin1(reply);
    // Guards the exchange of bytes above: had it found nothing, C3 BC would decode to two
    // characters and the word would be missing.
    QVERIFY(text.contains(QStringLiteral("M\u00fchle")));
    mHost->setAnswer(QStringLiteral("STOCKPGM"), ScreenAnswer::screen(reply));
    auto conversation = startConversation(param(false));
    COMUIXMLData copied;
    // Connected before the AnswerLog, and Qt calls slots in the order of their connection, so this
    // listener sees the record first. It gets the response by value, yet the log must find the
    // replaced text: copies of the data share one record.
    connect(conversation.get(), &COMUIXML::responseCOMUIXML, this, [&](COMUIXMLData response) {
        // Lets the Exit answer pass, which would otherwise overwrite the copy taken from the
        // screen.
        if (!qobject_cast<ZAVSubService *>(response.getObject()))
            return;
        if (replace)
            response.setRawTelegram(QStringLiteral("replaced"));
        else
            copied.copyInternalInformation(response);
    });
    AnswerLog log(conversation.get());
    COMUIXMLData request(QStringLiteral("STOCKPGM"), QStringLiteral("STOCK_CTL"),
                         requestContainer(QStringLiteral("STOCK_CTL"), {{QStringLiteral("ITEM"), QStringLiteral("1")}}),
                         QStringLiteral("GUI"), QString());
    conversation->slotSendRequest(request);

    ZAV_TRY_COMPARE(log.count(), 2);
    QCOMPARE(stockItem(log.answers.at(0)), QStringLiteral("M\u00fchle"));
    QCOMPARE(log.answers.at(0).rawTelegram, replace ? QStringLiteral("replaced") : text);
    // In the replacing run nothing was copied, so the text stays empty. In the other run the copy
    // was made before anybody had asked for the text and must still yield it.
    QCOMPARE(copied.getRawTelegram(), replace ? QString() : text);
    ZAV_TRY_COMPARE(conversation->getUsedState(), COMUIXML::Free);
}

// Sends three requests through one conversation: one that names a session, one that names none,
// and a raw telegram with an empty session. The second inherits "GUI", the third clears it.
void TestCOMUIXML::sessionIdIsStickyButRawTelegramsReplaceIt()
{
    auto conversation = startConversation(param());
    AnswerLog log(conversation.get());
    // Sends one request and returns what the host received. After five seconds it gives up and
    // returns an empty request, so the comparison at the call fails rather than a stale request
    // being checked.
    auto send = [&](COMUIXMLData request) {
        const int before = mHost->requestCount();
        conversation->slotSendRequest(request);
        // Waits for both conditions: the host has the request before the conversation is free
        // again, and the next one may be sent only after that.
        const bool done = QTest::qWaitFor(
            [&] { return mHost->requestCount() == before + 1 && conversation->getUsedState() == COMUIXML::Free; },
            5000);
        return done ? mHost->requests().last() : ScreenRequest();
    };

    COMUIXMLData first(QStringLiteral("P1"), QStringLiteral("F"), requestContainer(QStringLiteral("F"), {{"A", "1"}}),
                       QStringLiteral("GUI"), QString());
    QCOMPARE(send(first).session, QStringLiteral("GUI"));
    COMUIXMLData second(QStringLiteral("P2"), QStringLiteral("F"), requestContainer(QStringLiteral("F"), {{"A", "1"}}),
                        QString(), QString());
    // The request has no session of its own, so the one kept from the first request is sent.
    QCOMPARE(send(second).session, QStringLiteral("GUI"));
    QCOMPARE(conversation->getChannel()->getSessionID(), QStringLiteral("GUI"));

    COMUIXMLData raw;
    raw.setSessionID(QString());
    raw.setInputDataType(COMUIXMLDataContainer::ByteRawData);
    // Exactly one header of 39 characters and no payload behind it.
    raw.setRawTelegram(QStringLiteral("TESTMODE  TESTMODE  V01R01M01TESTMODE  "));
    QVERIFY(send(raw).rawTelegram);
    QCOMPARE(conversation->getSessionID(), QString());
    // Conversation and channel both keep the session, and the two have to agree after the change.
    QCOMPARE(conversation->getChannel()->getSessionID(), QString());
}

// The stamp means the attributes fmt, version and Time. The rows differ in where it lands: on the
// inserted element when a DataIn had to be made, on ROOT when the text brings its own.
void TestCOMUIXML::insertsRawXml_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected"); // the ROOT element as written, Time left out

    QTest::newRow("a text without DataIn goes below a new DataIn and gets the stamp")
        << "<FMT><A>1</A></FMT>"
        << "<ROOT><DataIn><FMT fmt=\"FMT\" version=\"2\"><A>1</A></FMT></DataIn></ROOT>";
    QTest::newRow("a text with its own DataIn goes below ROOT, which gets the stamp")
        << "<DataIn><FMT><A>1</A></FMT></DataIn>"
        << "<ROOT fmt=\"FMT\" version=\"2\"><DataIn><FMT><A>1</A></FMT></DataIn></ROOT>";
    // The closing tags do not match, so the text is dropped whole and an empty DataIn remains; a
    // request is still sent.
    QTest::newRow("a text that is no XML contributes nothing and no stamp") << "<FMT><A>1</FMT>"
                                                                            << "<ROOT><DataIn/></ROOT>";
    QTest::newRow("a DataIn in a comment is none")
        << "<!-- <DataIn/> --><FMT><A>1</A></FMT>"
        << "<ROOT><DataIn><FMT fmt=\"FMT\" version=\"2\"><A>1</A></FMT></DataIn></ROOT>";
    // The fmt value is the format named by the request, "FMT", and not the name of the element
    // that carries it.
    QTest::newRow("an element with a longer name is no DataIn")
        << "<DataInfo><A>1</A></DataInfo>"
        << "<ROOT><DataIn><DataInfo fmt=\"FMT\" version=\"2\"><A>1</A></DataInfo></DataIn></ROOT>";
}

void TestCOMUIXML::insertsRawXml()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    auto conversation = startConversation(param());
    COMUIXMLData request(QStringLiteral("RAWPGM"), QStringLiteral("FMT"), raw, QStringLiteral("GUI"), QString());
    conversation->slotSendRequest(request);
    ZAV_TRY_COMPARE(mHost->requestCount(), 1);

    QDomDocument doc;
    // Parsed again rather than compared as text, as attribute order and indentation are of no
    // interest here.
    QVERIFY(doc.setContent(mHost->requests().at(0).payload));
    QDomElement root = doc.documentElement();
    // Makes sure the root really is a request before its attributes are taken away below.
    QVERIFY(root.hasAttribute(QStringLiteral("program")));
    // Compare the structure and the stamp; the attributes every request carries are left out.
    for (const char *name : {"program", "ownJob", "session", "token", "user", "loglvl", "svrtrans", "lang"})
        root.removeAttribute(QLatin1String(name));
    int stamps = 0;
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    // Elements with their attributes sorted (the DOM keeps no order), Time checked and left out.
    std::function<QString(const QDomElement &)> canonical = [&](const QDomElement &e) {
        // Example: an element FMT with fmt "FMT", version "2" and a child A with text 1 becomes
        // <FMT fmt=FMT version=2><A >1</></>. The sorting makes two equal elements give equal
        // strings.
        QStringList attributes;
        const QDomNamedNodeMap map = e.attributes();
        for (int i = 0; i < map.count(); ++i) {
            const QDomAttr a = map.item(i).toAttr();
            if (a.name() == QLatin1String("Time")) {
                ++stamps;
                // A malformed time leaves a mark that the expected text lacks, so the final
                // comparison fails and shows the reason.
                if (!clock.match(a.value()).hasMatch())
                    attributes << QStringLiteral("Time=bad");
                continue;
            }
            attributes << a.name() + QLatin1Char('=') + a.value();
        }
        attributes.sort();
        QString out = QLatin1Char('<') + e.tagName() + QLatin1Char(' ') + attributes.join(QLatin1Char(' ')) + QLatin1Char('>');
        // Children keep their order, since there it carries meaning. The function calls itself by
        // name, which is why it is a std::function and not an auto lambda.
        for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling())
            out += n.isElement() ? canonical(n.toElement()) : n.nodeValue();
        return out + QStringLiteral("</>");
    };
    const QString actual = canonical(root);
    // Has to come before the expected document goes through the same function, as the counter is
    // shared. A stamp is due exactly in the rows whose expected text has a version.
    QCOMPARE(stamps, expected.contains(QLatin1String("version")) ? 1 : 0);
    QDomDocument expectedDoc;
    QVERIFY(expectedDoc.setContent(expected));
    QCOMPARE(actual, canonical(expectedDoc.documentElement()));
}

// A raw telegram bypasses the document: its first 39 characters travel as the header and the rest
// as payload, and no ROOT is written.
void TestCOMUIXML::sendsRawTelegramsWithTheirHeader()
{
    auto conversation = startConversation(param());
    AnswerLog log(conversation.get());
    COMUIXMLData raw;
    raw.setInputDataType(COMUIXMLDataContainer::ByteRawData);
    raw.setRawTelegram(QStringLiteral("TESTMODE  TESTMODE  V01R01M01TESTMODE  payload ä"));
    conversation->slotSendRequest(raw);
    // Taken at once, not only once the socket reports: the queue must not hand it another.
    QCOMPARE(conversation->getUsedState(), COMUIXML::Busy);
    ZAV_TRY_COMPARE(mHost->requestCount(), 1);
    const ScreenRequest sent = mHost->requests().at(0);
    QVERIFY(sent.rawTelegram);
    QCOMPARE(sent.header, QByteArray("TESTMODE  TESTMODE  V01R01M01TESTMODE  "));
    // The umlaut arrives as one byte, E4, so raw text is sent in Latin-1 and not in UTF-8.
    QCOMPARE(sent.payload, QByteArray("payload \xe4")); // 8-bit characters
    ZAV_TRY_COMPARE(log.typesOf(raw.getUuid()),
                 QVector<int>({ZAVCOMControl::MessageInfo, ZAVCOMControl::MessageDebug, ZAVCOMControl::Exit}));

    // Shorter than a header: shorter fields, no payload.
    COMUIXMLData shortRaw;
    shortRaw.setInputDataType(COMUIXMLDataContainer::ByteRawData);
    shortRaw.setRawTelegram(QStringLiteral("TESTMODE  AB"));
    // A conversation serves one request at a time, so the first has to be finished before the
    // short one is sent.
    ZAV_TRY_COMPARE(conversation->getUsedState(), COMUIXML::Free);
    conversation->slotSendRequest(shortRaw);
    ZAV_TRY_COMPARE(mHost->requestCount(), 2);
    // The text has 12 characters: the first ten fill one field, "AB" starts the next, and blanks
    // make up the rest of the header.
    QCOMPARE(mHost->requests().at(1).header, QByteArray("TESTMODE  AB                           "));
    QCOMPARE(mHost->requests().at(1).payload, QByteArray());
}

// Sends the same request in both modes. The item tells who did the work: "4711" comes from the
// client's transformation, "by host" from the screen the simulator holds ready.
void TestCOMUIXML::transformsRepliesOnTheClient()
{
    mHost->setAnswer(QStringLiteral("STOCKPGM"),
                     ScreenAnswer::transformed(kDataOut, kSheet, stockScreen(QStringLiteral("by host"))));
    for (bool clientTransformation : {true, false}) {
        auto conversation = startConversation(param(clientTransformation));
        AnswerLog log(conversation.get());
        COMUIXMLData request(QStringLiteral("STOCKPGM"), QStringLiteral("STOCK_CTL"),
                             requestContainer(QStringLiteral("STOCK_CTL"), {{"ITEM", "4711"}}), QStringLiteral("GUI"),
                             QString());
        conversation->slotSendRequest(request);
        ZAV_TRY_COMPARE(log.count(), 2);
        const Answer answer = log.answers.at(0);
        // A screen answer is no control object, which the log shows as a negative control type;
        // the message is printed in case an error came instead.
        QVERIFY2(answer.controlType < 0, qPrintable(answer.message));
        if (clientTransformation) {
            QCOMPARE(stockItem(answer), QStringLiteral("4711"));
            // After a transformation the raw telegram is its result, the text that was parsed, and
            // no longer the reply with its DataOut.
            QVERIFY(answer.rawTelegram.contains(QLatin1String("STOCK_SFL")));
            QVERIFY(!answer.rawTelegram.contains(QLatin1String("DataOut")));
        } else {
            QCOMPARE(stockItem(answer), QStringLiteral("by host"));
        }
    }
}

// The data to transform and its style sheet are found in the bytes of the reply, as the format
// agreed with the host places them: the first "DataOut" element and the first "fileXSLtoTC" behind
// it, in a comment or a CDATA section too; a reply in UTF-16 holds no "<DataOut" in its bytes and
// is read as it is. What the parser reads is read once.
void TestCOMUIXML::transformationPartsFoundByTheirBytes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("item");    // of the answer's stock list; empty: a type-4 answer
    QTest::addColumn<QString>("message"); // start of that answer's message
    QTest::addColumn<bool>("transformed");
    const QByteArray doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    QByteArray fakeSheet = kSheet;
    // The copy writes the constant FAKE in place of the looked-up item, so its use shows whatever
    // data it is given.
    fakeSheet.replace("{Row/@item}", "FAKE");
    // The commented DataOut comes first in the bytes and is taken, so the genuine sheet yields
    // FAKE instead of 4711.
    QTest::newRow("DataOut in a comment before the real one")
        << QByteArray(doc + "<ROOT><!--<DataOut><Row item=\"FAKE\"/></DataOut>-->" + kDataOut + "<fileXSLtoTC>"
                      + kSheet + "</fileXSLtoTC></ROOT>")
        << "FAKE" << "" << true;
    // Here the data is the genuine one, but the first sheet behind it lies in the CDATA section.
    // Its constant wins over the 4711 in the data.
    QTest::newRow("style sheet in a CDATA section behind DataOut, the real one after it")
        << QByteArray(doc + "<ROOT>" + kDataOut + "<Note><![CDATA[<fileXSLtoTC>" + fakeSheet
                      + "</fileXSLtoTC>]]></Note><fileXSLtoTC>" + kSheet + "</fileXSLtoTC></ROOT>")
        << "FAKE" << "" << true;
    // The bytes FF FE are the byte order mark of little-endian UTF-16. The length is given because
    // the array is filled with raw bytes.
    QByteArray wide("\xff\xfe", 2);
    const QString wideText = QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-16\"?><ROOT>" + kDataOut
                                               + "<fileXSLtoTC>" + kSheet + "</fileXSLtoTC></ROOT>");
    // append counts bytes and size() counts UTF-16 units, hence the factor 2. The length is
    // essential, as half the bytes of ASCII text are zero.
    wide.append(reinterpret_cast<const char *>(wideText.utf16()), wideText.size() * 2);
    // In UTF-16 a zero byte follows each ASCII character, so the byte search misses the tag. The
    // parser reads the text well, but a ROOT with DataOut and a style sheet contains no screen
    // object.
    QTest::newRow("a reply in UTF-16, read as it is: no screen")
        << wide << "" << "Error: Did not get a valid root object after parsing" << false;
    // The screen in front would be readable, but the DataOut found in the comment turns the reply
    // into one to be transformed. Without a style sheet nothing is left to parse.
    QTest::newRow("DataOut only in a comment of a screen, no style sheet")
        << QByteArray(stockScreen(QStringLiteral("by host")) + "<!--<DataOut><Row item=\"FAKE\"/></DataOut>-->")
        << "" << "Incoming data could not be parsed. Message: " << false;
    // The search looks for the start of a tag and not for a whole name, so "<DataOutline" counts
    // as a hit too.
    QTest::newRow("an element whose name begins with DataOut, no style sheet")
        << QByteArray(doc + "<ROOT><DataOutline/></ROOT>") << "" << "Incoming data could not be parsed. Message: "
        << false;
    QTest::newRow("a screen") << stockScreen(QStringLiteral("by host")) << "by host" << "" << false;
    // The declaration has to name the encoding the bytes really have, so it is exchanged together
    // with them. The spelling is matched without regard to case.
    const QString wideScreen = QString::fromUtf8(stockScreen(QStringLiteral("by host")))
                                   .replace(QLatin1String("utf-8"), QLatin1String("UTF-16"), Qt::CaseInsensitive);
    QByteArray wideScreenBytes("\xff\xfe", 2);
    wideScreenBytes.append(reinterpret_cast<const char *>(wideScreen.utf16()), wideScreen.size() * 2);
    QTest::newRow("a screen in UTF-16") << wideScreenBytes << "by host" << "" << false;
}

void TestCOMUIXML::transformationPartsFoundByTheirBytes()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, item);
    QFETCH(QString, message);
    QFETCH(bool, transformed);
    mHost->setAnswer(QStringLiteral("STOCKPGM"), ScreenAnswer::screen(reply));
    auto conversation = startConversation(param(true));
    AnswerLog log(conversation.get());
    COMUIXMLData request(QStringLiteral("STOCKPGM"), QStringLiteral("STOCK_CTL"),
                         requestContainer(QStringLiteral("STOCK_CTL"), {{"ITEM", "4711"}}), QStringLiteral("GUI"),
                         QString());
    // What the transformation reads of its data and style sheet on its own is its business; the
    // reply itself is not read, only what the parser reads.
    qint64 readings = item.isEmpty() ? 0 : 1;
    if (transformed) {
        const qint64 before = ZAVXmlReader::readingsByThisThread();
        QByteArray output;
        QString error;
        // Runs the same kind of transformation directly, just to count its readings, so the test
        // does not depend on how many the XSLT code needs. The difference is added to the parser's
        // one.
        QVERIFY(XSLModule().transform(kDataOut, kSheet, output, error, 0, 0));
        readings += ZAVXmlReader::readingsByThisThread() - before;
    }
    // Taken right before the send, since the counter runs on. It counts per thread, so the check
    // relies on the reply being read in the thread of the test.
    const qint64 readingsBefore = ZAVXmlReader::readingsByThisThread();
    conversation->slotSendRequest(request);
    ZAV_TRY_VERIFY(!log.of(request.getUuid()).isEmpty());
    // Rows that end in an error are left out: how far the reading gets there is not part of the
    // rule.
    if (!item.isEmpty())
        QCOMPARE(ZAVXmlReader::readingsByThisThread() - readingsBefore, readings);
    const Answer answer = log.of(request.getUuid()).first();
    if (item.isEmpty()) {
        QCOMPARE(answer.controlType, int(ZAVCOMControl::ErrorSignalisation));
        QVERIFY2(answer.message.startsWith(message), qPrintable(answer.message));
        return;
    }
    QVERIFY2(answer.controlType < 0, qPrintable(answer.message));
    QCOMPARE(stockItem(answer), item);
}

// A null raw means that the raw telegram is not compared. An empty string would not do as the
// mark, because it is a value that could be expected.
void TestCOMUIXML::reportsReplyFailures_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message"); // start of the type-4 message
    QTest::addColumn<QString>("raw");     // the answer's raw telegram, the received text; null: none

    const QByteArray doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // DataOut makes this a reply to be transformed, so the ROOT around it is not tried as a screen
    // instead.
    QTest::newRow("DataOut without a style sheet leaves nothing to parse")
        << QByteArray(doc + "<ROOT>" + kDataOut + "</ROOT>") << "Incoming data could not be parsed. Message: " << QString();
    // The search for the sheet begins behind DataOut. A sheet in front ends in the message of the
    // transformation, not in that of the parser as in the row before.
    QTest::newRow("a style sheet in front of DataOut is not found")
        << QByteArray(doc + "<ROOT><fileXSLtoTC>" + kSheet + "</fileXSLtoTC>" + kDataOut + "</ROOT>")
        << "The Viskor was unable to transform the incoming data; message: " << QString();
    // The sheet is found but its element is never closed, so it fails when the transformation
    // reads it.
    QTest::newRow("a broken style sheet fails the transformation")
        << QByteArray(doc + "<ROOT>" + kDataOut + "<fileXSLtoTC><xsl:stylesheet></fileXSLtoTC></ROOT>")
        << "The Viskor was unable to transform the incoming data; message: " << QString();
    QTest::newRow("a reply that is no XML") << QByteArray(doc + "<SubService><Control></SubService>")
                                            << "Incoming data could not be parsed. Message: " << QString();
    const QString noObject = QStringLiteral("Error: Did not get a valid root object after parsing, maybe elements are on blacklist.");
    // Well-formed, but no element makes an object. This is the failure that hands the received
    // text on, so the raw column is filled.
    QTest::newRow("a reply without any object")
        << QByteArray(doc + "<ROOT><Nothing/></ROOT>") << noObject
        << QString::fromUtf8(doc + "<ROOT><Nothing/></ROOT>");
    // The whole reply, not the characters in front of its first NUL byte.
    const QString wideText = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><ROOT><Nothing/></ROOT>");
    QByteArray wide("\xff\xfe", 2);
    wide.append(reinterpret_cast<const char *>(wideText.utf16()), wideText.size() * 2);
    QTest::newRow("a reply in UTF-16 without any object") << wide << noObject << wideText;
    // Matches the document root, so it applies to whatever data comes. It runs without error and
    // yields a document that again holds no object.
    const QByteArray nothingSheet = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                    "<xsl:template match=\"/\"><ROOT><Nothing/></ROOT></xsl:template></xsl:stylesheet>";
    // The length 1 is needed: built from the literal alone, the array would end before its first
    // byte and be empty.
    const QByteArray withNul = doc + "<ROOT>" + kDataOut + "<fileXSLtoTC>" + nothingSheet + "</fileXSLtoTC><!--"
                               + QByteArray("\0", 1) + "--><USER>anna</USER></ROOT>";
    // The size is passed so that the conversion does not stop at the NUL. The raw telegram
    // expected here is the reply as received, with USER and style sheet, whereas a successful
    // transformation leaves its own output there.
    QTest::newRow("a transformed reply without any object, a NUL byte in it")
        << withNul << noObject << QString::fromUtf8(withNul.constData(), withNul.size());
}

void TestCOMUIXML::reportsReplyFailures()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    QFETCH(QString, raw);
    mHost->setAnswer(QStringLiteral("BADPGM"), ScreenAnswer::screen(reply));
    auto conversation = startConversation(param(true));
    AnswerLog log(conversation.get());
    COMUIXMLData request(QStringLiteral("BADPGM"), QStringLiteral("F"), requestContainer(QStringLiteral("F"), {{"A", "1"}}),
                         QStringLiteral("GUI"), QString());
    conversation->slotSendRequest(request);
    // The order matters to the requester: first the reason, then the Exit that ends the request.
    ZAV_TRY_COMPARE(log.typesOf(request.getUuid()), QVector<int>({ZAVCOMControl::ErrorSignalisation, ZAVCOMControl::Exit}));
    const Answer failure = log.answers.at(0);
    QVERIFY2(failure.message.startsWith(message), qPrintable(failure.message));
    // Where the row gives just the start of a message, something must follow it, namely the reason
    // reported by the reader or the transformation. Rows with a raw text give their message in
    // full.
    QVERIFY(failure.message.size() > message.size() || !raw.isNull());
    if (!raw.isNull())
        QCOMPARE(failure.rawTelegram, raw);
    QCOMPARE(failure.program, QStringLiteral("BADPGM"));
}

// The shared list brings its own verdicts; the rows added here are all to be read. They guard
// against bounds drawn too tightly.
void TestCOMUIXML::readsOrRefusesExtremeRepliesInTime_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("refused");
    for (const ZavTest::HostReplyExtreme &extreme : ZavTest::hostReplyExtremes())
        QTest::newRow(extreme.name) << extreme.reply << extreme.refused;
    // Nested 200 deep with equal names, closed in the same number, so the document is well-formed.
    QTest::newRow("a display nested deep, but far less than the bound")
        << QByteArray("<SubDisplay Name=\"d\">" + QByteArray("<Panel>").repeated(200) + QByteArray("</Panel>").repeated(200)
                      + "</SubDisplay>")
        << false;
    // Valid replies within the bounds that a scanner of the text once refused.
    QTest::newRow("&nbsp; declared as a character reference")
        << QByteArray("<!DOCTYPE SubDisplay [<!ENTITY nbsp \"&#160;\">]><SubDisplay Name=\"d\">"
                      "<Panel Name=\"p\" T=\"a&nbsp;b\"/></SubDisplay>")
        << false;
    // Repeating a declaration is legal and changes nothing, since the same prefixless namespace is
    // already in force on every level.
    QTest::newRow("the same default namespace declared again on 17 nested levels")
        << QByteArray("<SubDisplay Name=\"d\" xmlns=\"urn:d\">" + QByteArray("<Panel xmlns=\"urn:d\">").repeated(17)
                      + QByteArray("</Panel>").repeated(17) + "</SubDisplay>")
        << false;
}

// Replies that crashed the conversation (the simple reader's stack), held it for seconds or
// minutes (namespace declarations, quadratic look-ups) are refused as unreadable, or read, at
// once: the bound lies far below what any of them took.
void TestCOMUIXML::readsOrRefusesExtremeRepliesInTime()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, refused);
    mHost->setAnswer(QStringLiteral("BIGPGM"), ScreenAnswer::screen(reply));
    auto conversation = startConversation(param(true));
    AnswerLog log(conversation.get());
    COMUIXMLData request(QStringLiteral("BIGPGM"), QStringLiteral("F"), requestContainer(QStringLiteral("F"), {{"A", "1"}}),
                         QStringLiteral("GUI"), QString());
    // The host simulator shares this process: its processor time is the work of both.
    ZavTest::AtOnceTimer timer;
    conversation->slotSendRequest(request);
    ZAV_TRY_VERIFY(!log.of(request.getUuid()).isEmpty());
    // Taken as soon as the answer is there, so the checks that follow do not count. The result is
    // verified last, so that a wrong answer is reported before a slow one.
    const bool inTime = timer.within(5);
    const QString took = timer.said();
    const Answer first = log.of(request.getUuid()).first();
    const QString unreadable = QStringLiteral("Incoming data could not be parsed. Message: ");
    if (refused) {
        QCOMPARE(first.controlType, int(ZAVCOMControl::ErrorSignalisation));
        QVERIFY2(first.message.startsWith(unreadable) && first.message.size() > unreadable.size(),
                 qPrintable(first.message));
    } else {
        // Readable is all that is asked: some of these replies may still end in another message,
        // for instance because they hold no known object.
        QVERIFY2(!first.message.startsWith(unreadable), qPrintable(first.message));
    }
    QVERIFY2(inTime, qPrintable(QStringLiteral("answered after %1").arg(took)));
}

void TestCOMUIXML::deliversEveryTelegramOfAConnection()
{
    // Both telegrams are sent over the one connection that the request opened.
    mHost->setAnswer(QStringLiteral("MSGPGM"),
                     ScreenAnswer::screens({ScreenHost::controlXml(QStringLiteral("Warning"), QStringLiteral("first")),
                                            ScreenHost::controlXml(QStringLiteral("Info"), QStringLiteral("second"))}));
    auto conversation = startConversation(param());
    AnswerLog log(conversation.get());
    COMUIXMLData request(QStringLiteral("MSGPGM"), QStringLiteral("F"), requestContainer(QStringLiteral("F"), {{"A", "1"}}),
                         QStringLiteral("GUI"), QString());
    conversation->slotSendRequest(request);
    // Waits for all three before the order is compared, since they come in one by one through the
    // event loop.
    ZAV_TRY_COMPARE(log.count(), 3);
    // Both messages carry the uuid of the one request. A requester must therefore not take the
    // first answer for the last; Exit marks the end.
    QCOMPARE(log.typesOf(request.getUuid()),
             QVector<int>({ZAVCOMControl::MessageWarning, ZAVCOMControl::MessageInfo, ZAVCOMControl::Exit}));
    QCOMPARE(log.answers.at(0).message, QStringLiteral("first"));
    QCOMPARE(log.answers.at(1).message, QStringLiteral("second"));
}

void TestCOMUIXML::exitTelegramEndsTheConversation()
{
    // Has the simulator send an Exit telegram of its own in front of the closing.
    mHost->setExitBeforeClose(true);
    mHost->setAnswer(QStringLiteral("MSGPGM"), ScreenAnswer::control(QStringLiteral("Info"), QStringLiteral("done")));
    auto conversation = startConversation(param());
    AnswerLog log(conversation.get());
    COMUIXMLData request(QStringLiteral("MSGPGM"), QStringLiteral("F"), requestContainer(QStringLiteral("F"), {{"A", "1"}}),
                         QStringLiteral("GUI"), QString());
    conversation->slotSendRequest(request);
    ZAV_TRY_COMPARE(log.count(), 2);
    ZAV_TRY_COMPARE(conversation->getUsedState(), COMUIXML::Free);
    // Gives a second Exit, caused by the closing of the socket, the chance to arrive; without this
    // the comparison could pass too early.
    QCoreApplication::processEvents();
    // The host said Exit itself: its closing adds nothing.
    QCOMPARE(log.typesOf(request.getUuid()), QVector<int>({ZAVCOMControl::MessageInfo, ZAVCOMControl::Exit}));
    QCOMPARE(log.answers.at(1).objectName, QStringLiteral("Exit"));
    // An empty message shows that this Exit came from the host and is not the one the conversation
    // makes up on a lost connection.
    QVERIFY(log.answers.at(1).message.isEmpty());
}

void TestCOMUIXML::connectionRefusedGivesErrorThenExit()
{
    // Nobody listens on this port, so the connection attempt fails quickly instead of running into
    // the time-out.
    COMUIXMLParam p(hostUrl(closedPort()), false, true, 10);
    auto conversation = startConversation(p);
    AnswerLog log(conversation.get());
    COMUIXMLData request(QStringLiteral("P"), QStringLiteral("F"), requestContainer(QStringLiteral("F"), {{"A", "1"}}),
                         QStringLiteral("GUI"), QString());
    conversation->slotSendRequest(request);
    ZAV_TRY_COMPARE(log.typesOf(request.getUuid()), QVector<int>({ZAVCOMControl::ErrorSignalisation, ZAVCOMControl::Exit}));
    // Compared through the same translation context, so the test holds with and without a loaded
    // translation.
    QCOMPARE(log.answers.at(0).message, QCoreApplication::translate("COMUIXML", "KRT2048"));
    QCOMPARE(log.answers.at(1).objectName, QStringLiteral("Exit"));
    ZAV_TRY_COMPARE(conversation->getUsedState(), COMUIXML::Free);
}

void TestCOMUIXML::timeOutIsAnsweredAndFreesTheConversation()
{
    // The simulator takes the request but sends nothing back, which leaves the time-out as the one
    // way to an end.
    mHost->setAnswer(QStringLiteral("SLOWPGM"), ScreenAnswer::silent());
    mHost->setAnswer(QStringLiteral("MSGPGM"), ScreenAnswer::control(QStringLiteral("Info"), QStringLiteral("here")));
    COMUIXMLParam p = param();
    // Set before the conversation is created, which takes over the parameters. The 300 ms keep the
    // test short.
    p.timeoutMs = 300;
    auto conversation = startConversation(p);
    AnswerLog log(conversation.get());
    COMUIXMLData slow(QStringLiteral("SLOWPGM"), QStringLiteral("F"), requestContainer(QStringLiteral("F"), {{"A", "1"}}),
                      QStringLiteral("GUI"), QString());
    conversation->slotSendRequest(slow);
    ZAV_TRY_COMPARE(log.typesOf(slow.getUuid()), QVector<int>({ZAVCOMControl::ErrorSignalisation}));
    // The message speaks in whole seconds and rounds up: 300 ms are reported as 1, not as 0.
    QVERIFY2(log.answers.at(0).message.startsWith(QLatin1String("The host did not answer within 1 seconds")),
             qPrintable(log.answers.at(0).message));
    // The silent host's connection is dropped: the conversation serves the next request.
    ZAV_TRY_COMPARE(conversation->getUsedState(), COMUIXML::Free);
    COMUIXMLData next(QStringLiteral("MSGPGM"), QStringLiteral("F"), requestContainer(QStringLiteral("F"), {{"A", "1"}}),
                      QStringLiteral("GUI"), QString());
    conversation->slotSendRequest(next);
    ZAV_TRY_COMPARE(log.typesOf(next.getUuid()), QVector<int>({ZAVCOMControl::MessageInfo, ZAVCOMControl::Exit}));
    // Still the single error after a whole further request: dropping the old connection must not
    // bring a late Exit for the request that was given up.
    QCOMPARE(log.typesOf(slow.getUuid()).size(), 1);
}

void TestCOMUIXML::requestsThatCannotBeSentAreAnswered_data()
{
    // The kind selects the object in the test: 0 none, 1 a plain QObject, 2 one that refuses, 3
    // the refusing one with an unknown data type on top.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no object") << 0 << "Given object is NULL, abort send function.";
    QTest::newRow("an object that is no screen object")
        << 1 << "Given object is not a ZAVCommonObject, abort send function. Object name: plain Class: QObject";
    QTest::newRow("an object that refuses the send")
        << 2 << "Unable to parse through display objects. Error: (<br>No data formater found.)";
    // The object of this row would refuse as well, yet the message names the type, so the type is
    // looked at before the object is asked for its data.
    QTest::newRow("an unknown input data type") << 3 << "Unknown input data type 7, nothing sent.";
}

void TestCOMUIXML::requestsThatCannotBeSentAreAnswered()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    auto conversation = startConversation(param());
    AnswerLog log(conversation.get());
    QObject *object = nullptr;
    // The name is set because the expected message quotes it together with the class name.
    if (kind == 1) {
        object = new QObject;
        object->setObjectName(QStringLiteral("plain"));
    } else if (kind >= 2) {
        object = new RefusingObject;
    }
    COMUIXMLData request(QStringLiteral("P"), QStringLiteral("F"), object, QStringLiteral("GUI"), QString());
    if (kind == 3)
        // Brace initialisation compiles only while the type holds every int: 7 is a valid value.
        request.setInputDataType(COMUIXMLDataContainer::InputDataType{7});
    conversation->slotSendRequest(request);
    // Compared without waiting: these answers come inside slotSendRequest. There is no Exit, as no
    // connection was opened that could end.
    QCOMPARE(log.typesOf(request.getUuid()), QVector<int>({ZAVCOMControl::ErrorSignalisation}));
    QCOMPARE(log.answers.at(0).message, message);
    QCOMPARE(conversation->getUsedState(), COMUIXML::Free);
    // A connection opened by mistake would reach the host through the event loop, so the loop runs
    // for a moment before the count is taken.
    QTest::qWait(50);
    QCOMPARE(mHost->requestCount(), 0);
}

void TestCOMUIXML::customUrlServesOneRequest()
{
    // A second host on its own port, so the counts of the two show where a request went.
    ScreenHost other;
    QVERIFY(other.start(0, true));
    auto conversation = startConversation(param());
    COMUIXMLData first(QStringLiteral("P"), QStringLiteral("F"), requestContainer(QStringLiteral("F"), {{"A", "1"}}),
                       QStringLiteral("GUI"), QString());
    // The address belongs to this request and not to the conversation.
    first.setCustomUrl(hostUrl(other.port()));
    conversation->slotSendRequest(first);
    ZAV_TRY_COMPARE(other.requestCount(), 1);
    ZAV_TRY_COMPARE(conversation->getUsedState(), COMUIXML::Free);
    // Once the conversation is free the channel points to its usual address again, before any
    // other request is made.
    QCOMPARE(conversation->getChannel()->getUrl().port(), int(mHost->port()));

    COMUIXMLData second(QStringLiteral("P"), QStringLiteral("F"), requestContainer(QStringLiteral("F"), {{"A", "1"}}),
                        QStringLiteral("GUI"), QString());
    conversation->slotSendRequest(second);
    // The second request has no address of its own and goes to the standard host, while the count
    // of the other one stays at 1.
    ZAV_TRY_COMPARE(mHost->requestCount(), 1);
    QCOMPARE(other.requestCount(), 1);
}

void TestCOMUIXML::connectionStringNamesSsl()
{
    for (bool ssl : {false, true}) {
        COMUIXML conversation(COMUIXMLParam(hostUrl(4711), ssl, true, 30), nullptr, nullptr);
        // The channel comes into being in start(), so a caller must not use getChannel() before
        // that.
        QVERIFY(!conversation.getChannel());
        conversation.start();
        // Compared in full, including the leading blank, as the channel takes its options from
        // this string. SSL is appended at the end and otherwise changes nothing.
        const QString expected = QStringLiteral(" HOST=127.0.0.1 PORT=4711 MLTRAWTLG TLGLEN=-1 SENDZIPPED SESSION=COMUIXML")
                                 + (ssl ? QStringLiteral(" SSL") : QString());
        QCOMPARE(conversation.getChannel()->getConnectionString(), expected);
        QCOMPARE(conversation.getChannel()->getSsl(), ssl);
        // Becoming free takes no connection: the test starts no host for this port. Waiting here
        // also lets the start finish before the local conversation is destroyed.
        ZAV_TRY_COMPARE(conversation.getUsedState(), COMUIXML::Free);
    }
}

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included behind
// it.
QTEST_MAIN(TestCOMUIXML)
#include "tst_comuixml.moc"
