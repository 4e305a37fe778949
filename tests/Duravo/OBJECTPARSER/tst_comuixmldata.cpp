/*
 * Checks the record that carries a screen request and its answer, and the connection parameters
 * used with it. Copies of a record share one container, so a change made through one copy is read
 * through the others; copyInternalInformation is the way to pass values on without sharing. The
 * container also owns the attached object until someone takes it out. Since objects are removed by
 * deferred deletion, the tests turn the event loop or send the DeferredDelete events themselves
 * before they judge whether an object still lives.
 */
#include "comuixmldata.h"
#include "comuixmlparam.h"
#include "objectsettings.h"

#include <QPointer>
#include <QtTest>
#include "testsupport.h"

class TestCOMUIXMLData : public QObject
{
    Q_OBJECT

private slots:
    void copiesShareOneRecord();
    void sessionIdDigitRule_data();
    void sessionIdDigitRule();
    void constructorsFillTheRecord();
    void objectGoesWithTheLastCopy();
    void takeObjectHandsOverOwnership();
    void setObjectReplacesOrKeeps();
    void copyInternalInformationLeavesObjectAndUrl();
    void paramKeepsTimeoutInMilliseconds();
};

void TestCOMUIXMLData::copiesShareOneRecord()
{
    COMUIXMLData requester;
    COMUIXMLData queued = requester;
    COMUIXMLData assigned;
    // Separately built records start with different ids, so the equal ids further down can only
    // come from sharing.
    QVERIFY(assigned.getUuid() != requester.getUuid());
    assigned = queued;
    QVERIFY(assigned.sharesContainerWith(requester));

    const QUuid id = QUuid::createUuid();
    requester.setUuid(id);
    requester.setProgramName(QStringLiteral("LGPGM2747"));
    QCOMPARE(queued.getUuid(), id);
    QCOMPARE(assigned.getProgramName(), QStringLiteral("LGPGM2747"));

    assigned = assigned; // self-assignment keeps the record alive
    QCOMPARE(assigned.getUuid(), id);
}

// Only the last character changes, and only when it is a digit with something before it: digit d
// becomes the letter d places after A. In ABC12 the 2 turns into C while the 1 stays, giving
// ABC1C.
void TestCOMUIXMLData::sessionIdDigitRule_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");
    QTest::newRow("three letters and 12 end in 1C") << "ABC12" << "ABC1C";
    QTest::newRow("a trailing 0 becomes A") << "GUI0" << "GUIA";
    QTest::newRow("a trailing 9 becomes J") << "SESSION9" << "SESSIONJ";
    QTest::newRow("a lone digit stays") << "9" << "9";
    QTest::newRow("an id ending in a letter stays") << "COMUIXML" << "COMUIXML";
    QTest::newRow("an empty id stays empty") << "" << "";
}

// The null object is cast because the third argument picks the constructor: a QObject pointer or a
// raw telegram string.
void TestCOMUIXMLData::sessionIdDigitRule()
{
    QFETCH(QString, given);
    QFETCH(QString, stored);
    COMUIXMLData record;
    record.setSessionID(given);
    QCOMPARE(record.getSessionID(), stored);
    // The constructors store it the same way.
    COMUIXMLData built(QStringLiteral("P"), QStringLiteral("F"), static_cast<QObject *>(nullptr), given, QString());
    QCOMPARE(built.getSessionID(), stored);
}

void TestCOMUIXMLData::constructorsFillTheRecord()
{
    COMUIXMLData plain;
    QCOMPARE(plain.getSessionID(), QStringLiteral("COMUIXML"));
    QVERIFY(!plain.getUuid().isNull());
    QCOMPARE(plain.getDataTelegramType(), COMUIXMLDataContainer::ReturnData);
    QCOMPARE(plain.getServiceType(), COMUIXMLDataContainer::DefaultService);
    QVERIFY(!plain.getObject());

    auto *object = new QObject;
    // The record takes ownership of the object, so the test never deletes it. GUI1 is stored as
    // GUIB by the digit rule.
    COMUIXMLData request(QStringLiteral("LGPGM2743"), QStringLiteral("GETGUI_CTL"), object, QStringLiteral("GUI1"),
                         QStringLiteral("user"));
    QCOMPARE(request.getObject(), object);
    QCOMPARE(request.getProgramName(), QStringLiteral("LGPGM2743"));
    QCOMPARE(request.getControlFormat(), QStringLiteral("GETGUI_CTL"));
    QCOMPARE(request.getUserName(), QStringLiteral("user"));
    QCOMPARE(request.getSessionID(), QStringLiteral("GUIB"));
    QVERIFY(request.getUuid() != plain.getUuid());

    // A string as third argument is kept as the raw telegram and switches the telegram type from
    // ReturnData to XMLRawNodeData.
    COMUIXMLData raw(QStringLiteral("P"), QStringLiteral("F"), QStringLiteral("<X/>"), QStringLiteral("S"), QString());
    QCOMPARE(raw.getDataTelegramType(), COMUIXMLDataContainer::XMLRawNodeData);
    QCOMPARE(raw.getRawTelegram(), QStringLiteral("<X/>"));
}

void TestCOMUIXMLData::objectGoesWithTheLastCopy()
{
    QPointer<QObject> object = new QObject;
    {
        COMUIXMLData answer;
        answer.setObject(object);
        // With two handles on one container, the object must be released once, when the last of
        // them goes.
        COMUIXMLData copy = answer;
        Q_UNUSED(copy)
    }
    QVERIFY(object); // deleteLater: still there until the loop turns
    ZAV_TRY_VERIFY(!object);

    // An object destroyed elsewhere reads as null.
    auto *gone = new QObject;
    COMUIXMLData record;
    record.setObject(gone);
    delete gone;
    // The record has to notice the outside deletion, or its own cleanup would touch a destroyed
    // object.
    QVERIFY(!record.getObject());
}

void TestCOMUIXMLData::takeObjectHandsOverOwnership()
{
    COMUIXMLData empty;
    QVERIFY(!empty.takeObject());

    auto *object = new QObject;
    QPointer<QObject> guard = object;
    {
        COMUIXMLData answer;
        answer.setObject(object);
        COMUIXMLData copy = answer;
        // Taking through one copy empties the shared container, so the other copy finds nothing
        // left to hand out or delete.
        QCOMPARE(copy.takeObject(), object);
        QVERIFY(!answer.getObject());
        QVERIFY(!answer.takeObject());
    }
    // Runs any deletion already scheduled; had a record kept its claim, the guard would be null
    // after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard);
    delete object;
}

void TestCOMUIXMLData::setObjectReplacesOrKeeps()
{
    QPointer<QObject> first = new QObject;
    QPointer<QObject> second = new QObject;
    COMUIXMLData record;
    record.setObject(first);
    record.setObject(first); // the object already held stays
    // If setting the same pointer again had scheduled its deletion, the object would vanish here
    // while the record still held it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first);
    QCOMPARE(record.getObject(), first.data());

    record.setObject(second);
    QCOMPARE(record.getObject(), second.data());
    ZAV_TRY_VERIFY(!first);
    // The caller owns what takeObject returns, so the second object is deleted by hand.
    delete record.takeObject();
}

void TestCOMUIXMLData::copyInternalInformationLeavesObjectAndUrl()
{
    ObjectSettings settings;
    COMUIXMLData request(QStringLiteral("LGPGM2747"), QStringLiteral("FILDWN_CTL"), QStringLiteral("<A/>"),
                         QStringLiteral("SESS"), QStringLiteral("user"));
    request.setServiceType(COMUIXMLDataContainer::RawDataService);
    // Held as a pointer and compared by address below; settings is declared first, so it outlives
    // both records.
    request.setObjectSettings(&settings);
    request.setCustomUrl(QUrl(QStringLiteral("tcp://otherhost:4711")));

    auto *kept = new QObject;
    COMUIXMLData answer;
    answer.setObject(kept);
    answer.setCustomUrl(QUrl(QStringLiteral("tcp://mine:1")));
    // The answer takes over the id and the request's details, but keeps the object and URL it
    // already had.
    answer.copyInternalInformation(request);

    QCOMPARE(answer.getUuid(), request.getUuid());
    QCOMPARE(answer.getProgramName(), QStringLiteral("LGPGM2747"));
    QCOMPARE(answer.getControlFormat(), QStringLiteral("FILDWN_CTL"));
    QCOMPARE(answer.getSessionID(), QStringLiteral("SESS"));
    QCOMPARE(answer.getUserName(), QStringLiteral("user"));
    QCOMPARE(answer.getRawTelegram(), QStringLiteral("<A/>"));
    QCOMPARE(answer.getDataTelegramType(), COMUIXMLDataContainer::XMLRawNodeData);
    QCOMPARE(answer.getServiceType(), COMUIXMLDataContainer::RawDataService);
    QCOMPARE(answer.getObjectSettings(), &settings);
    QCOMPARE(answer.getObject(), kept);
    QCOMPARE(answer.getCustomUrl(), QUrl(QStringLiteral("tcp://mine:1")));
    // The values were copied, not the container: later changes to one record do not reach the
    // other.
    QVERIFY(!answer.sharesContainerWith(request));
}

void TestCOMUIXMLData::paramKeepsTimeoutInMilliseconds()
{
    const COMUIXMLParam param(QUrl(QStringLiteral("tcp://host:1234")), true, false, 30);
    // The constructor takes seconds and stores milliseconds: 30 becomes 30 * 1000 = 30000.
    QCOMPARE(param.timeoutMs, 30000);
    COMUIXMLParam copy;
    copy = param;
    QCOMPARE(copy.hostUrl, param.hostUrl);
    QVERIFY(copy.useSSL);
    QVERIFY(!copy.clientTransformation);
    // Copying must take the stored value as it is; converting it a second time would give
    // 30000000.
    QCOMPARE(COMUIXMLParam(copy).timeoutMs, 30000);
}

QTEST_MAIN(TestCOMUIXMLData)
#include "tst_comuixmldata.moc"
