// Protocol control objects: control telegrams of every type, break messages and sub-services,
// read directly and through the parser.

#include "screentestsupport.h"
#include "zavcombreakmessage.h"
#include "zavcomcontrol.h"
#include "zavsubservice.h"

#include <QtTest>

// Silences warnings for the whole file up to the matching pop at its end, because the creator
// interface uses QXmlAttributes, a class that newer Qt releases mark as deprecated.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace ScreenTest;

namespace {

// Makes the protocol objects, as the library's own creator does for them.
class ProtocolCreator : public ZAVObjectCreateInterface
{
public:
    ProtocolCreator()
    {
        // These are the same four element names that createObject() tells apart; a new protocol
        // element has to be added in both places.
        mObjectNames << QStringLiteral("Control") << QStringLiteral("BreakMessage") << QStringLiteral("SubService")
                     << QStringLiteral("Field");
    }
    // Maps the element name to its class by an exact comparison. An unknown name gives null, which
    // is why the session ID is set only after a check.
    ZAVCommonObject *createObject(const QString &name, const QXmlAttributes &, ObjectSettings *,
                                  const QString &sessionId, QObject *parent) const override
    {
        ZAVCommonObject *object = nullptr;
        if (name == QLatin1String("Control"))
            object = new ZAVCOMControl(parent);
        else if (name == QLatin1String("BreakMessage"))
            object = new ZAVCOMBreakMessage(parent);
        else if (name == QLatin1String("SubService"))
            object = new ZAVSubService(parent);
        else if (name == QLatin1String("Field"))
            object = new RecordingObject(parent);
        if (object)
            object->setSessionID(sessionId);
        return object;
    }
    QList<ZAVStructureObject *> createStructureObject(const QString &, const QXmlAttributes &, ObjectSettings *,
                                                      const QString &, QObject *) override
    {
        // Protocol elements do not expand into structures, so the list is always empty.
        return {};
    }
};

class ProtocolParser : public ObjectParser
{
public:
    explicit ProtocolParser(ObjectSettings *settings) : ObjectParser(settings)
    {
        // Installed in the constructor, so the creator is in place before the first element is
        // parsed.
        setBuiltInCreator(new ProtocolCreator);
    }
};

} // namespace

// Most tests hand the attributes directly to an object. The last one sends a whole reply through
// the parser and checks that the same results come out.
class TestZAVCOMControl : public QObject
{
    Q_OBJECT

private slots:
    void controlTypes_data();
    void controlTypes();
    void controlTexts();
    void errorSignalisationComesOnlyFromTheConstructor();
    void breakMessage_data();
    void breakMessage();
    void subServiceCollectsItsChildren();
    void subServiceWithoutChildren();
    void protocolObjectsFromAReply();
};

void TestZAVCOMControl::controlTypes_data()
{
    QTest::addColumn<QString>("type"); // null: attribute absent
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("text");

    // The numbers run from 1 to 13 without 4, which belongs to a type that the attribute cannot
    // select and that has its own test.
    QTest::newRow("Confirmation") << "Confirmation" << 1 << "Confirmation telegram";
    QTest::newRow("NoData") << "NoData" << 2 << "No new data telegram";
    QTest::newRow("Exit") << "Exit" << 3 << "Exit telegram";
    QTest::newRow("Fatal") << "Fatal" << 5 << "Message fatal telegram";
    QTest::newRow("Error") << "Error" << 6 << "Message error telegram";
    QTest::newRow("Warning") << "Warning" << 7 << "Message warning telegram";
    QTest::newRow("Info") << "Info" << 8 << "Message info telegram";
    QTest::newRow("Debug") << "Debug" << 9 << "Message debug telegram";
    QTest::newRow("BreakMessage") << "BreakMessage" << 10 << "Break message telegram";
    QTest::newRow("DisplayClose") << "DisplayClose" << 11 << "Command for display close";
    QTest::newRow("SC") << "SC" << 12 << "Message for the session controller";
    QTest::newRow("MenuRequestError") << "MenuRequestError" << 13 << "Menu Request fails";
    // The type text is compared with its case, so "warning" does not match "Warning" and gives 0.
    QTest::newRow("a lower-case type is undefined") << "warning" << 0 << "Undefined response type";
    QTest::newRow("an unknown type is undefined") << "Other" << 0 << "Undefined response type";
    QTest::newRow("no type is undefined") << QString() << 0 << "Undefined response type";
}

// Reads one telegram for each data row and checks the number, the descriptive text and the type
// text as it was sent. The type text is kept even when the number is 0, so an unknown type can
// still be reported.
void TestZAVCOMControl::controlTypes()
{
    QFETCH(QString, type);
    QFETCH(int, expected);
    QFETCH(QString, text);

    ZAVCOMControl control;
    QList<QPair<QString, QString>> pairs{{"message", "m"}};
    // Null means that the attribute is left out altogether, which is not the same as sending it
    // empty.
    if (!type.isNull())
        pairs << qMakePair(QStringLiteral("type"), type);
    control.applyXMLAttributes(QStringLiteral("Control"), attributes(pairs), nullptr, QString());

    QCOMPARE(int(control.getType()), expected);
    QCOMPARE(control.getResponseTypeAsString(), text);
    // The object is named after the type text as the host sent it, even an unknown one.
    QCOMPARE(control.objectName(), type.isNull() ? QString() : type);
    QCOMPARE(control.getTypeString(), type.isNull() ? QString() : type);
}

void TestZAVCOMControl::controlTexts()
{
    ZAVCOMControl control;
    control.applyXMLAttributes(
        QStringLiteral("Control"),
        attributes({{"type", "Error"}, {"message", "Stock too low"}, {"id", "KRT0815"}, {"display", "DSP1"},
                    {"state", "E"}}),
        nullptr, QString());
    QCOMPARE(control.getMessage(), QStringLiteral("Stock too low"));
    QCOMPARE(control.getMessageId(), QStringLiteral("KRT0815"));
    QCOMPARE(control.getDisplay(), QStringLiteral("DSP1"));
    QCOMPARE(control.getState(), QStringLiteral("E"));

    // A second delivery replaces only what it carries, and the type starts from 0 again.
    control.applyXMLAttributes(QStringLiteral("Control"), attributes({{"message", ""}}), nullptr, QString());
    QCOMPARE(control.getMessage(), QString());
    QCOMPARE(control.getMessageId(), QStringLiteral("KRT0815"));
    QCOMPARE(control.getState(), QStringLiteral("E"));
    QCOMPARE(int(control.getType()), 0);

    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(root);
    QStringList errors;
    // A control has nothing to send back: the call succeeds without adding a node or an error.
    QVERIFY(control.appendObjectData(root, false, errors, nullptr, QString(), nullptr));
    QVERIFY(!root.hasChildNodes());
    QVERIFY(errors.isEmpty());
}

// Type 4 marks an error raised on this side and is set by the constructor. The same word arriving
// as an attribute gives 0, so a host cannot send it.
void TestZAVCOMControl::errorSignalisationComesOnlyFromTheConstructor()
{
    QObject parent;
    // Allocated without a delete because the local parent destroys it at the end of the test.
    auto *control = new ZAVCOMControl(ZAVCOMControl::ErrorSignalisation, &parent);
    QCOMPARE(control->parent(), &parent);
    QCOMPARE(int(control->getType()), 4);
    QCOMPARE(control->getResponseTypeAsString(), QStringLiteral("Error signalisation"));
    control->setMessage(QStringLiteral("Connection refused"));
    QCOMPARE(control->getMessage(), QStringLiteral("Connection refused"));

    ZAVCOMControl other;
    other.applyXMLAttributes(QStringLiteral("Control"), attributes({{"type", "ErrorSignalisation"}}), nullptr,
                             QString());
    QCOMPARE(int(other.getType()), 0);
    ZAVCOMControl::ResponseType exit = ZAVCOMControl::Exit;
    other.setType(exit);
    QCOMPARE(other.getType(), ZAVCOMControl::Exit);
}

void TestZAVCOMControl::breakMessage_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("an ISO 8601 time is read") << "2026-02-03T14:05:06" << QDateTime(QDate(2026, 2, 3), QTime(14, 5, 6));
    // The time is not guessed from other notations; an unreadable text has the same result as a
    // missing attribute.
    QTest::newRow("another form leaves a null time") << "03.02.2026 14:05" << QDateTime();
    QTest::newRow("no time leaves a null time") << QString() << QDateTime();
}

// Reads a break message with and without a time, then delivers a second set of attributes to the
// same object to show that reading updates it and does not reset it.
void TestZAVCOMControl::breakMessage()
{
    QFETCH(QString, sent);
    QFETCH(QDateTime, expected);

    ZAVCOMBreakMessage message;
    QList<QPair<QString, QString>> pairs{{"message", "Shift ends at 6"}, {"sendUser", "MEYER"}, {"sendSessionID", "S42"}};
    if (!sent.isNull())
        pairs << qMakePair(QStringLiteral("sendDateTime"), sent);
    message.applyXMLAttributes(QStringLiteral("BreakMessage"), attributes(pairs), nullptr, QString());

    QCOMPARE(message.getMessage(), QStringLiteral("Shift ends at 6"));
    QCOMPARE(message.getSendUser(), QStringLiteral("MEYER"));
    QCOMPARE(message.getSendSessionID(), QStringLiteral("S42"));
    QCOMPARE(message.getSendDateTime(), expected);
    // Checked separately, so that a time that could not be read must really be null and not just
    // compare as equal.
    QCOMPARE(message.getSendDateTime().isNull(), expected.isNull());

    // Absent attributes keep what was read before.
    message.applyXMLAttributes(QStringLiteral("BreakMessage"), attributes({{"sendUser", "SCHMIDT"}}), nullptr,
                               QString());
    QCOMPARE(message.getMessage(), QStringLiteral("Shift ends at 6"));
    QCOMPARE(message.getSendUser(), QStringLiteral("SCHMIDT"));
}

// The service has no data of its own and passes the request on to its children. One failing child
// makes the whole result false but does not stop the others.
void TestZAVCOMControl::subServiceCollectsItsChildren()
{
    ZAVSubService service;
    service.applyXMLAttributes(QStringLiteral("SubService"), attributes({{"Name", "svc"}}), nullptr, QString());
    QCOMPARE(service.objectName(), QString()); // its attributes are not read

    auto *first = new RecordingObject(&service);
    first->setObjectName("first");
    auto *failing = new RecordingObject(&service);
    failing->setObjectName("failing");
    // Makes this child report a failure: it adds its name to the errors and no element to the
    // document.
    failing->failData = true;
    new QObject(&service); // no screen object: passed over
    auto *last = new RecordingObject(&service);
    last->setObjectName("last");

    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(root);
    QStringList errors;
    // False although two of the three screen objects succeeded; the caller finds the failing one
    // in the error list.
    QVERIFY(!service.appendObjectData(root, false, errors, nullptr, QString(), nullptr));
    // Every child was asked, also after the failure, in child order.
    QCOMPARE(root.firstChildElement().tagName(), QStringLiteral("first"));
    QCOMPARE(root.lastChildElement().tagName(), QStringLiteral("last"));
    // Two elements for three screen objects: the failing one and the plain QObject left nothing
    // behind.
    QCOMPARE(root.childNodes().count(), 2);
    QCOMPARE(errors, QStringList{"failing"});
}

void TestZAVCOMControl::subServiceWithoutChildren()
{
    ZAVSubService service;
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    // With no child to fail, the result is true and the element stays empty.
    QVERIFY(service.appendObjectData(root, false, errors, nullptr, QString(), nullptr));
    QVERIFY(!root.hasChildNodes());
}

// Parses a nested reply and follows the data back out. The element nesting becomes QObject
// parentage, which is why the inner objects can be found with findChild() and the service can ask
// them for data.
void TestZAVCOMControl::protocolObjectsFromAReply()
{
    ObjectSettings settings;
    ProtocolParser parser(&settings);
    parser.setSessionID(QStringLiteral("S1"));
    QVERIFY(parse(parser, QStringLiteral("<SubService Name=\"svc\">"
                                         "<Control type=\"Exit\" message=\"bye\"/>"
                                         "<BreakMessage message=\"hello\" sendUser=\"U\" "
                                         "sendDateTime=\"2026-01-02T03:04:05\"/>"
                                         "<Field Name=\"f1\"/>"
                                         "</SubService>")));
    // The cast gives null if the root is of another class, so the next check covers both a missing
    // and a wrong root.
    auto *service = dynamic_cast<ZAVSubService *>(parser.getRootObject());
    QVERIFY(service);
    // The session ID set on the parser reaches the object through the creator, which hands it to
    // every object it makes.
    QCOMPARE(service->getSessionID(), QStringLiteral("S1"));
    QCOMPARE(service->getNodeName(), QStringLiteral("SubService"));

    auto *control = service->findChild<ZAVCOMControl *>();
    QVERIFY(control);
    QCOMPARE(control->getType(), ZAVCOMControl::Exit);
    // The element has no name attribute; the object name comes from its type text.
    QCOMPARE(control->objectName(), QStringLiteral("Exit"));
    QCOMPARE(control->getMessage(), QStringLiteral("bye"));
    auto *message = service->findChild<ZAVCOMBreakMessage *>();
    QVERIFY(message);
    QCOMPARE(message->getSendDateTime(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));

    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    QVERIFY(service->appendObjectData(root, false, errors, &settings, QString(), nullptr));
    QCOMPARE(root.childNodes().count(), 1); // only the field returns data
    QCOMPARE(root.firstChildElement().tagName(), QStringLiteral("f1"));
    // The test frees the root object, and its children go with it through the QObject parentage.
    delete service;
}

// Ends the suppression begun before the creator class, so the push and the pop have to stay a
// pair.
QT_WARNING_POP

QTEST_MAIN(TestZAVCOMControl)
#include "tst_zavcomcontrol.moc"
