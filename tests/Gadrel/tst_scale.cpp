// Serial scales: the worker against a scripted scale on a pseudo-terminal pair (replies whole
// and in pieces, silence, stand-still, error marker, zero and negative weights, an unreadable
// weight, a busy second request, the alibi record, ports that cannot be opened or set up), the
// line-setting codes, the alibi number extraction, and the element read from screen XML and
// driven by the capture sequence's task.

#include "gadreltestsupport.h"
#include "pseudoterminal.h"

#include "fakescale.h"
#include "scale.h"
#include "scaleworker.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include "testsupport.h"

using namespace GadrelTest;

namespace {

// The worker sends these bytes unchanged and the fake scale counts and answers requests by the
// same bytes, so the telegram in baseParam() and the script key have to stay identical.
const QByteArray kRequest = QByteArrayLiteral("S\r\n");
const QByteArray kAlibiRequest = QByteArrayLiteral("A\r\n");

// Replies: stand-still marker (S or D, or E for an error), eight bytes of weight, the unit and
// the end mark "\r\n".
ScaleWorkerParam baseParam(const QString &port)
{
    // Positions here count from zero. In "S    12.5kg" the marker is character 0 and the weight
    // field is characters 1 to 8, four blanks and "12.5", so the unit behind it is not part of the
    // number.
    ScaleWorkerParam param;
    param.port = port;
    // The same form of ID that the screen element builds from its port. The log lines expected
    // further down contain it literally.
    param.deviceID = QStringLiteral("SCALE-") + port;
    param.weightTelegram = kRequest;
    param.responseDelim = QByteArrayLiteral("\r\n");
    // The stand-still marker and the error marker share character 0, so a reply can match one of
    // them at most. A "D" matches neither and counts as a scale that is still moving.
    param.standStillPos = 0;
    param.standStillCompare = QByteArrayLiteral("S");
    param.errorPos = 0;
    param.errorCompare = QByteArrayLiteral("E");
    param.weightPos = 1;
    param.weightLen = 8;
    return param;
}

QList<FakeScale::Reply> replies(const QStringList &texts)
{
    // Each text becomes one reply, and every "|" in it cuts that reply into pieces. "S
    // 1|2.5k|g\\r\\n" becomes "S    1", "2.5k" and "g" with the end mark. An empty list gives a
    // script without replies, which is how silence is tested.
    QList<FakeScale::Reply> out;
    for (const QString &text : texts) {
        FakeScale::Reply pieces;
        // The text is split first and the written-out \r and \n are turned into real bytes
        // afterwards, piece by piece. A backslash and its letter therefore have to stay in the
        // same piece.
        for (const QString &piece : text.split(QLatin1Char('|')))
            pieces << piece.toLatin1().replace("\\r", "\r").replace("\\n", "\n");
        out << pieces;
    }
    return out;
}

QStringList texts(const QSignalSpy &spy, int index)
{
    // Picks one argument out of every recorded emission, in the order of emission. The index has
    // to exist in the signal: the message text is argument 1 of signalMessage, the log text is
    // argument 4 of signalGadrelLog.
    QStringList out;
    for (const QList<QVariant> &arguments : spy)
        out << arguments.at(index).toString();
    return out;
}

void request(ScaleWorker *worker, const ScaleWorkerParam &param)
{
    // The call is queued, so it returns at once and the slot runs when the event loop of the
    // worker's thread reaches it. Callers set up their spies first and then wait for the busy
    // signal.
    QMetaObject::invokeMethod(worker, "slotGetWeight", Qt::QueuedConnection, Q_ARG(ScaleWorkerParam, param));
}

} // namespace

// Qt Test calls the private slots as tests and feeds each one from the slot of the same name with
// "_data", if there is one. The class has no fields: tests that need a fake scale and a worker
// create their own, so no row inherits state from another.
class TestScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void weighings_data();
    void weighings();
    void busySecondRequest();
    void alibiRecord();
    void extraction_data();
    void extraction();
    void portFailures_data();
    void portFailures();
    void lineCodes_data();
    void lineCodes();
    void escapes_data();
    void escapes();
    void elementAttributes();
    void elementTaskToCompletion();
};

void TestScale::initTestCase()
{
    // A queued call has to copy its argument into an event and finds the type by this name.
    // Without the registration the calls made by request() would not reach the worker.
    qRegisterMetaType<ScaleWorkerParam>("ScaleWorkerParam");
}

void TestScale::weighings_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("options"); // "zero", "negative", "nostandstill"
    QTest::addColumn<QString>("weight");  // emitted weight, or empty
    QTest::addColumn<QString>("message"); // message text, or empty
    // Number of weight requests the fake must have received, which makes repeats after silence or
    // missing stand-still visible.
    QTest::addColumn<int>("sends");

    QTest::newRow("in one piece") << QStringList{"S    12.5kg\\r\\n"} << "" << "12.5" << "" << 1;
    QTest::newRow("in three pieces") << QStringList{"S    1|2.5k|g\\r\\n"} << "" << "12.5" << "" << 1;
    QTest::newRow("end mark arriving later") << QStringList{"S    12.5kg|\\r|\\n"} << "" << "12.5" << "" << 1;
    // With no reply at all the worker asks five times and then reports once. Both codes stand in a
    // single message text, separated by a line feed.
    QTest::newRow("silence") << QStringList{} << "" << "" << "KRT3852\nKRT3851" << 5;
    QStringList eleven;
    // Eleven moving replies and a steady one make twelve requests, which is just within the limit.
    // The weight must be the 12.5 of the last reply and not the 12.4 of the earlier ones.
    for (int i = 0; i < 11; ++i)
        eleven << "D    12.4kg\\r\\n";
    QTest::newRow("eleven without stand-still") << (QStringList(eleven) << "S    12.5kg\\r\\n") << "" << "12.5" << "" << 12;
    // The script holds one reply but twelve requests are expected, so the row counts on the fake
    // giving its last reply again. After the twelfth moving reply the worker gives up with a
    // message.
    QTest::newRow("twelve without stand-still") << QStringList{"D    12.4kg\\r\\n"} << "" << "" << "KRT3851" << 12;
    QTest::newRow("stand-still check off") << QStringList{"D    12.4kg\\r\\n"} << "nostandstill" << "12.4" << "" << 1;
    // The weight field is readable here, yet the marker decides: no weight is emitted and the
    // request is not repeated.
    QTest::newRow("error marker") << QStringList{"E    12.5kg\\r\\n"} << "" << "" << "KRT3852" << 1;
    QTest::newRow("zero refused") << QStringList{"S     0.0kg\\r\\n"} << "" << "" << "KRT3853" << 1;
    // The expected weight is the text "0" and not an empty text, because weighings() takes an
    // empty text to mean that no weight may be emitted.
    QTest::newRow("zero allowed") << QStringList{"S     0.0kg\\r\\n"} << "zero" << "0" << "" << 1;
    // The field is "-   12.5", with blanks between the sign and the digits. It still has to be
    // read as -12.5, otherwise the message would be the one for an unreadable weight.
    QTest::newRow("negative refused") << QStringList{"S-   12.5kg\\r\\n"} << "" << "" << "KRT3854" << 1;
    QTest::newRow("negative allowed") << QStringList{"S-   12.5kg\\r\\n"} << "negative" << "-12.5" << "" << 1;
    // A comma is refused in the weight reply, although extractNumber() accepts one in an alibi
    // field. The two readings follow different rules.
    QTest::newRow("decimal comma") << QStringList{"S    12,5kg\\r\\n"} << "" << "" << "KRT3852" << 1;
    // Only a finite number in plain notation is a weight: anything else is a measurement error.
    QTest::newRow("nan") << QStringList{"S     nankg\\r\\n"} << "" << "" << "KRT3852" << 1;
    QTest::newRow("inf") << QStringList{"S     infkg\\r\\n"} << "" << "" << "KRT3852" << 1;
    // This value still fits into a double, so a check for a finite number alone would let it
    // through. It is refused because of its notation.
    QTest::newRow("1e308") << QStringList{"S   1e308kg\\r\\n"} << "" << "" << "KRT3852" << 1;
    // Negative weights are allowed in this row, so the sign cannot be the cause of the refusal.
    // The message must be the one for an unreadable weight.
    QTest::newRow("-inf, negative allowed") << QStringList{"S    -infkg\\r\\n"} << "negative" << "" << "KRT3852" << 1;
    QTest::newRow("an exponent") << QStringList{"S     1e2kg\\r\\n"} << "zero" << "" << "KRT3852" << 1;
    QTest::newRow("a leading point") << QStringList{"S      .5kg\\r\\n"} << "" << "0.5" << "" << 1;
}

void TestScale::weighings()
{
    QFETCH(QStringList, script);
    QFETCH(QString, options);
    QFETCH(QString, weight);
    QFETCH(QString, message);
    QFETCH(int, sends);

    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();

    FakeScale fake;
    QVERIFY(fake.isValid());
    fake.script(kRequest, replies(script));
    ScaleWorker worker;
    // Silence has to run through five timeouts, so they are short there. In the other rows a long
    // timeout keeps a slow machine from causing extra requests, which would spoil the count of
    // sends.
    worker.setResponseTimeout(script.isEmpty() ? 50 : 5000);
    ScaleWorkerParam param = baseParam(fake.slavePath());
    // The option is compared as a whole word, so a row can change one of the three settings at
    // most. An empty option leaves the stand-still check on and refuses zero and negative weights.
    param.zeroAllowed = options == QLatin1String("zero");
    param.negativeAllowed = options == QLatin1String("negative");
    param.waitStandStill = options != QLatin1String("nostandstill");

    QSignalSpy busy(&worker, &ScaleWorker::signalIsBusy);
    QSignalSpy weights(&worker, &ScaleWorker::signalWeight);
    QSignalSpy messages(&worker, &DeviceWorker::signalMessage);
    QSignalSpy completions(&worker, &DeviceWorker::signalTaskCompleted);
    request(&worker, param);
    // One request changes the busy state twice, to true at the start and to false at the end. The
    // second change is therefore the sign that weights and messages can be checked.
    ZAV_TRY_COMPARE(busy.count(), 2);
    QCOMPARE(busy.at(0).at(0).toBool(), true);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
    // The worker is idle, but the pseudo-terminal may not yet have passed its last request on:
    // a mark written behind it tells when the fake has read everything the worker sent.
    QVERIFY(fake.writeMark());
    ZAV_TRY_VERIFY(fake.markRead());
    QCOMPARE(fake.requests(kRequest), sends);
    // A weighing that fails emits neither a weight nor a completion, it reports through
    // signalMessage. A successful one emits exactly one of each and no message.
    if (weight.isEmpty()) {
        QCOMPARE(weights.count(), 0);
        QCOMPARE(completions.count(), 0);
    } else {
        QCOMPARE(weights.count(), 1);
        QCOMPARE(weights.at(0).at(0).toDouble(), weight.toDouble());
        QCOMPARE(completions.count(), 1);
    }
    QCOMPARE(texts(messages, 1), message.isEmpty() ? QStringList() : QStringList{message});
    // Ends the worker's thread while the worker, the spies and the fake scale still exist.
    worker.stopOwnThread();
}

void TestScale::busySecondRequest()
{
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    FakeScale fake;
    QVERIFY(fake.isValid());
    fake.script(kRequest, replies({"S    12.5kg\\r\\n"}));
    ScaleWorker worker;
    worker.setResponseTimeout(5000);
    QSignalSpy busy(&worker, &ScaleWorker::signalIsBusy);
    QSignalSpy weights(&worker, &ScaleWorker::signalWeight);
    QSignalSpy messages(&worker, &DeviceWorker::signalMessage);
    QSignalSpy lines(&worker, &DeviceWorker::signalGadrelLog);
    const ScaleWorkerParam first = baseParam(fake.slavePath());
    ScaleWorkerParam second = first;
    second.negativeAllowed = true;
    // Both requests are in the queue before the first can be finished. The second finds the scale
    // busy because the worker goes on handling events while it waits for the reply.
    request(&worker, first);
    request(&worker, second);
    // The two changes belong to the first request. The second leads to a warning and a log line
    // but to no weight, and nothing is sent for it, as the single request at the end shows.
    ZAV_TRY_COMPARE(busy.count(), 2);
    QCOMPARE(weights.count(), 1);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).value<Duravo::PopupMessageType>(), Duravo::PopupWarning);
    QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("KRT3848"));
    QVERIFY(texts(lines, 4).contains(QStringLiteral("slotGetWeight | Scale is busy, scale: SCALE-%1 device name: %1")
                                         .arg(fake.slavePath())));
    QCOMPARE(fake.requests(kRequest), 1);
    worker.stopOwnThread();
}

void TestScale::alibiRecord()
{
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    FakeScale fake;
    QVERIFY(fake.isValid());
    fake.script(kRequest, replies({"S    12.5kg\\r\\n"}));
    // The cut lies inside the end mark: ">" comes with the first piece and the line end with the
    // second, so the worker has to collect bytes until the whole mark is there. The fields also
    // carry quotes, a decimal comma with a unit and a doubled blank, all of which must be tidied.
    fake.script(kAlibiRequest, replies({"<4711;\"SN 0815\";-3.5;12,5 kg;7;14.12.2026  08:00>|\\r\\n"}));
    ScaleWorker worker;
    worker.setResponseTimeout(5000);
    worker.setAlibiDelay(1);
    ScaleWorkerParam param = baseParam(fake.slavePath());
    param.alibiRequestActive = true;
    param.alibiRequestTelegram = kAlibiRequest;
    param.alibiResponseStart = QByteArrayLiteral("<");
    param.alibiResponseEnd = QByteArrayLiteral(">\r\n");
    // Field numbers count from zero here, while the XML attributes count from one. No separator is
    // set, so the default of ScaleWorkerParam has to split the record at the semicolons.
    param.alibiPosRecordNumber = 0;
    param.alibiPosSerialNumber = 1;
    param.alibiPosNetWeight = 2;
    param.alibiPosGrossWeight = 3;
    param.alibiPosTareWeight = 4;
    param.alibiPosDateTime = 5;

    QSignalSpy busy(&worker, &ScaleWorker::signalIsBusy);
    QSignalSpy weights(&worker, &ScaleWorker::signalWeight);
    QSignalSpy record(&worker, &ScaleWorker::signalAlibiRecordNumber);
    QSignalSpy serial(&worker, &ScaleWorker::signalAlibiSerialNumber);
    QSignalSpy net(&worker, &ScaleWorker::signalAlibiNetWeight);
    QSignalSpy gross(&worker, &ScaleWorker::signalAlibiGrossWeight);
    QSignalSpy tare(&worker, &ScaleWorker::signalAlibiTareWeight);
    QSignalSpy dateTime(&worker, &ScaleWorker::signalAlibiDateTime);
    request(&worker, param);
    // Busy ends after the alibi exchange and not after the weight, so one wait covers both
    // telegrams.
    ZAV_TRY_COMPARE(busy.count(), 2);
    QCOMPARE(weights.count(), 1);
    QCOMPARE(fake.requests(kAlibiRequest), 1);
    // Record number, serial number and time stay text. The quotes around the serial number are
    // gone, and the doubled blank in the time field has become one.
    QCOMPARE(texts(record, 0), QStringList{"4711"});
    QCOMPARE(texts(serial, 0), QStringList{"SN 0815"});
    QCOMPARE(net.count(), 1);
    QCOMPARE(net.at(0).at(0).toDouble(), -3.5);
    QCOMPARE(gross.count(), 1);
    // Read from "12,5 kg": the comma counts as the decimal point and the unit is dropped.
    QCOMPARE(gross.at(0).at(0).toDouble(), 12.5);
    QCOMPARE(tare.count(), 1);
    QCOMPARE(tare.at(0).at(0).toDouble(), 7.0);
    QCOMPARE(texts(dateTime, 0), QStringList{"14.12.2026 08:00"});
    worker.stopOwnThread();
}

void TestScale::extraction_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("value");

    QTest::newRow("negative with point") << "-3.5" << true << -3.5;
    QTest::newRow("decimal comma") << "12,5" << true << 12.5;
    QTest::newRow("single digit") << "7" << true << 7.0;
    QTest::newRow("integer") << "1234" << true << 1234.0;
    // The number may stand anywhere in the field: "N 0.250 kg" gives 0.25.
    QTest::newRow("with unit and text") << "N 0.250 kg" << true << 0.25;
    QTest::newRow("empty field") << "" << false << 0.0;
    QTest::newRow("no digits") << "kg" << false << 0.0;
}

void TestScale::extraction()
{
    QFETCH(QString, field);
    QFETCH(bool, found);
    QFETCH(double, value);
    double extracted = 0;
    // The return value tells whether a number was found. The extracted value is compared only in
    // that case, so the value column of the other rows has no meaning.
    QCOMPARE(ScaleWorker::extractNumber(field, &extracted), found);
    if (found)
        QCOMPARE(extracted, value);
}

void TestScale::portFailures_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("error");

    // The line codes of this row are valid, 12 being 9600 baud, so the missing device is the one
    // cause of the failure. Both %1 in the error text are later replaced by the port.
    QTest::newRow("no such port") << false << 12 << 0 << "KRT3849"
                                  << "Unable to open serial port for scale: SCALE-%1 device name: %1";
    // The table ends at code 34, so 35 is the first code behind it. The port itself exists and can
    // be opened, and the failure comes from the setting.
    QTest::newRow("baud-rate code outside the table") << true << 35 << 0 << "KRT3850"
                                                      << "openSerialPort | Unable to setting baud rate: 35 for scale: SCALE-%1 device name: %1";
    QTest::newRow("one and a half stop bits") << true << 12 << 1 << "KRT3850"
                                              << "openSerialPort | Unable to setting stop bits: 1 for scale: SCALE-%1 device name: %1";
}

void TestScale::portFailures()
{
    QFETCH(bool, existing);
    QFETCH(int, baudRate);
    QFETCH(int, stopBits);
    QFETCH(QString, message);
    QFETCH(QString, error);

    // A port that does not exist needs no pseudo-terminal.
    if (existing)
        ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();

    FakeScale fake;
    QVERIFY(fake.isValid() || !existing);
    // A good reply is ready, so if no request is counted at the end, that is due to the failed
    // port and not to a silent scale.
    fake.script(kRequest, replies({"S    12.5kg\\r\\n"}));
    ScaleWorker worker;
    ScaleWorkerParam param = baseParam(existing ? fake.slavePath() : QStringLiteral("/nonexistent/ttyScale"));
    param.baudRate = baudRate;
    param.stopBits = stopBits;
    QSignalSpy busy(&worker, &ScaleWorker::signalIsBusy);
    QSignalSpy messages(&worker, &DeviceWorker::signalMessage);
    QSignalSpy lines(&worker, &DeviceWorker::signalGadrelLog);
    request(&worker, param);
    // A port failure also runs through busy true and busy false, so callers can wait for it in the
    // same way as for a weighing.
    ZAV_TRY_COMPARE(busy.count(), 2);
    QCOMPARE(texts(messages, 1), QStringList{message});
    // Other log lines may occur, so only those with "Unable" are compared. Exactly one has to
    // remain, with the port filled in at both places.
    QCOMPARE(texts(lines, 4).filter(QStringLiteral("Unable")), QStringList{error.arg(param.port)});
    QCOMPARE(fake.requests(kRequest), 0);
    worker.stopOwnThread();
}

void TestScale::lineCodes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    // The codes are positions in a table and not rates. The rows cover the first entry, the last
    // one and the first code beyond either end.
    QTest::newRow("baud 0") << "baud" << 0 << true << 50;
    QTest::newRow("baud 12") << "baud" << 12 << true << 9600;
    QTest::newRow("baud 13, a custom rate") << "baud" << 13 << true << 14400;
    QTest::newRow("baud 34") << "baud" << 34 << true << 4000000;
    QTest::newRow("baud 35") << "baud" << 35 << false << 0;
    QTest::newRow("baud -1") << "baud" << -1 << false << 0;
    QTest::newRow("data 0") << "data" << 0 << true << int(QSerialPort::Data5);
    QTest::newRow("data 3") << "data" << 3 << true << int(QSerialPort::Data8);
    QTest::newRow("data 4") << "data" << 4 << false << 0;
    // The codes do not follow the values of the Qt enum: code 1 is OddParity, which is 3 in Qt,
    // and code 3 is MarkParity, which is 5. A plain cast would set the wrong parity.
    QTest::newRow("parity 1 odd") << "parity" << 1 << true << int(QSerialPort::OddParity);
    QTest::newRow("parity 2 even") << "parity" << 2 << true << int(QSerialPort::EvenParity);
    QTest::newRow("parity 3 mark") << "parity" << 3 << true << int(QSerialPort::MarkParity);
    QTest::newRow("parity 4 space") << "parity" << 4 << true << int(QSerialPort::SpaceParity);
    QTest::newRow("parity 5") << "parity" << 5 << false << 0;
    QTest::newRow("stop 0") << "stop" << 0 << true << int(QSerialPort::OneStop);
    // Code 1 is refused, although the number 1 is OneStop in Qt. One stop bit is code 0 here, so
    // this table cannot be replaced by a cast either.
    QTest::newRow("stop 1, one and a half") << "stop" << 1 << false << 0;
    QTest::newRow("stop 2") << "stop" << 2 << true << int(QSerialPort::TwoStop);
    QTest::newRow("flow 1") << "flow" << 1 << true << int(QSerialPort::HardwareControl);
    QTest::newRow("flow 2") << "flow" << 2 << true << int(QSerialPort::SoftwareControl);
    QTest::newRow("flow 3") << "flow" << 3 << false << 0;
}

void TestScale::lineCodes()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(bool, valid);
    QFETCH(int, value);
    bool ok = false;
    int result = 0;
    if (kind == QLatin1String("baud")) {
        qint32 rate = 0;
        ok = ScaleWorker::baudRateForCode(code, &rate);
        result = rate;
    } else if (kind == QLatin1String("data")) {
        // The empty braces give the variable a defined value, so it can be copied into result even
        // when the converter refuses the code and leaves it untouched.
        QSerialPort::DataBits bits {};
        ok = ScaleWorker::dataBitsForCode(code, &bits);
        result = bits;
    } else if (kind == QLatin1String("parity")) {
        QSerialPort::Parity parity {};
        ok = ScaleWorker::parityForCode(code, &parity);
        result = parity;
    } else if (kind == QLatin1String("stop")) {
        QSerialPort::StopBits bits {};
        ok = ScaleWorker::stopBitsForCode(code, &bits);
        result = bits;
    } else {
        // The last branch takes every kind not named above, which for the present rows is "flow".
        QSerialPort::FlowControl flow {};
        ok = ScaleWorker::flowForCode(code, &flow);
        result = flow;
    }
    QCOMPARE(ok, valid);
    if (valid)
        QCOMPARE(result, value);
}

void TestScale::escapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("line feed") << "S\\n" << QByteArray("S\n");
    QTest::newRow("carriage return and line feed") << "S\\r\\n" << QByteArray("S\r\n");
    QTest::newRow("tab") << "a\\tb" << QByteArray("a\tb");
    // The text is two backslashes and an r. A doubled backslash is not an escape of its own: the
    // first one stays, and the second forms a carriage return with the r.
    QTest::newRow("doubled backslash before r") << "\\\\r" << QByteArray("\\\r");
    QTest::newRow("other escapes stay") << "\\x41\\e" << QByteArray("\\x41\\e");
}

void TestScale::escapes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Scale::decodeEscapes(text), bytes);
}

void TestScale::elementAttributes()
{
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral(
        "<GADREL:Scale Name=\"plain\"/>"
        "<GADREL:Scale Name=\"full\" port=\"ttyS7\" baudRate=\"14\" dataBits=\"2\" parity=\"2\" stopBits=\"2\" flow=\"1\" "
        "weightTelegram=\"S\\r\\n\" responseDelim=\"\\r\\n\" weightPos=\"4\" weightLen=\"9\" standStillPos=\"1\" "
        "standStillCompare=\"S\" errorPos=\"0\" errorCompare=\"E\" zeroAllowed=\"1\" negativeAllowed=\"true\" "
        "waitStandStill=\"0\" showPopup=\"warning#=#0#SEP#info#=#0\" alibiRequestActive=\"1\" "
        "alibiRequestTelegram=\"A\\r\" alibiResponseStart=\"&lt;\" alibiResponseEnd=\"&gt;\\r\\n\" "
        "alibiRecordSeparator=\"\\t\" alibiPosRecordNumber=\"1\" alibiPosSerialNumber=\"2\" alibiPosNetWeight=\"3\" "
        "alibiPosGrossWeight=\"4\" alibiPosTareWeight=\"5\" alibiPosDateTime=\"6\" baudRate2=\"x\"/>"
        "<GADREL:Scale Name=\"odd\" port=\"ttyS8\" weightPos=\"0\" weightLen=\"many\" showPopup=\"critical#=#0\"/>")));
    auto *plain = screen.find<Scale>(QStringLiteral("plain"));
    auto *full = screen.find<Scale>(QStringLiteral("full"));
    auto *odd = screen.find<Scale>(QStringLiteral("odd"));
    QVERIFY(plain && full && odd);

    const ScaleWorkerParam d = plain->param();
    QCOMPARE(d.deviceID, QStringLiteral("SCALE-"));
    QCOMPARE(d.port, QString());
    QCOMPARE(d.options, 1);
    // Unset line attributes give baud code 12 and data code 3, which lineCodes_data() maps to 9600
    // baud and eight data bits, with code 0 for the rest.
    QCOMPARE(QList<int>({d.baudRate, d.dataBits, d.parity, d.stopBits, d.flow}), QList<int>({12, 3, 0, 0, 0}));
    // A position of -1 means that none is set.
    QCOMPARE(QList<int>({d.weightPos, d.weightLen, d.standStillPos, d.errorPos}), QList<int>({-1, 0, -1, -1}));
    QCOMPARE(QList<bool>({d.zeroAllowed, d.negativeAllowed, d.waitStandStill, d.alibiRequestActive}),
             QList<bool>({false, false, true, false}));
    QCOMPARE(d.alibiRecordSeparator, QByteArray(";"));
    QCOMPARE(QList<int>({d.alibiPosRecordNumber, d.alibiPosSerialNumber, d.alibiPosNetWeight, d.alibiPosGrossWeight,
                         d.alibiPosTareWeight, d.alibiPosDateTime}),
             QList<int>({-1, -1, -1, -1, -1, -1}));
    QCOMPARE(d.sessionID, QStringLiteral("TESTSESSION"));
    // All four low bits are set, one for each kind of popup. The showPopup attribute takes single
    // kinds out of this mask.
    QCOMPARE(plain->getPopupMask(), 15);

    const ScaleWorkerParam f = full->param();
    QCOMPARE(f.deviceID, QStringLiteral("SCALE-ttyS7"));
    // The element also carries an attribute baudRate2, which must not disturb baudRate: the code
    // stays 14.
    QCOMPARE(QList<int>({f.baudRate, f.dataBits, f.parity, f.stopBits, f.flow}), QList<int>({14, 2, 2, 2, 1}));
    QCOMPARE(f.weightTelegram, QByteArray("S\r\n"));
    QCOMPARE(f.responseDelim, QByteArray("\r\n"));
    // Positions are written from one and stored from zero, so weightPos 4 becomes 3 and
    // standStillPos 1 becomes 0. An errorPos of 0 becomes -1, which is none. The length is a count
    // and stays 9.
    QCOMPARE(QList<int>({f.weightPos, f.weightLen, f.standStillPos, f.errorPos}), QList<int>({3, 9, 0, -1}));
    QCOMPARE(f.standStillCompare, QByteArray("S"));
    QCOMPARE(f.errorCompare, QByteArray("E"));
    // Both "1" and "true" switch an option on, and "0" switches off the stand-still check that is
    // on by default.
    QCOMPARE(QList<bool>({f.zeroAllowed, f.negativeAllowed, f.waitStandStill, f.alibiRequestActive}),
             QList<bool>({true, true, false, true}));
    QCOMPARE(f.alibiRequestTelegram, QByteArray("A\r"));
    QCOMPARE(f.alibiResponseStart, QByteArray("<"));
    QCOMPARE(f.alibiResponseEnd, QByteArray(">\r\n"));
    QCOMPARE(f.alibiRecordSeparator, QByteArray("\t"));
    QCOMPARE(QList<int>({f.alibiPosRecordNumber, f.alibiPosSerialNumber, f.alibiPosNetWeight, f.alibiPosGrossWeight,
                         f.alibiPosTareWeight, f.alibiPosDateTime}),
             QList<int>({0, 1, 2, 3, 4, 5}));
    // The attribute sets "warning" and "info" to 0, with #SEP# between the two pairs, so question
    // and critical are what is left of the mask.
    QCOMPARE(full->getPopupMask(), int(Duravo::PopupQuestion | Duravo::PopupCritical));

    // weightPos "0" is the same as none; an unreadable number keeps the default.
    QCOMPARE(odd->param().weightPos, -1);
    QCOMPARE(odd->param().weightLen, 0);
    QCOMPARE(odd->getPopupMask(), int(Duravo::PopupInformation | Duravo::PopupQuestion | Duravo::PopupWarning));
    for (Scale *scale : {plain, full, odd})
        scale->cleanupObject();
}

void TestScale::elementTaskToCompletion()
{
    ZAV_SKIP_WITHOUT_PSEUDO_TERMINAL();
    FakeScale fake;
    QVERIFY(fake.isValid());
    fake.script(kRequest, replies({"S    12.5kg\\r\\n"}));
    BoxRecorder boxes;
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(
        QStringLiteral("<GADREL:Scale Name=\"scale\" port=\"%1\" weightTelegram=\"S\\r\\n\" responseDelim=\"\\r\\n\" "
                       "weightPos=\"2\" weightLen=\"8\" standStillPos=\"1\" standStillCompare=\"S\"/>"
                       "<GADREL:Scale Name=\"twin\" port=\"%1\"/>")
            .arg(fake.slavePath())));
    auto *scale = screen.find<Scale>(QStringLiteral("scale"));
    auto *twin = screen.find<Scale>(QStringLiteral("twin"));
    QVERIFY(scale && twin);
    QVERIFY(scale->worker());
    // One worker per port: the second element of the same port gets none while the first holds it.
    QVERIFY(!twin->worker());

    QSignalSpy weights(scale, &Scale::signalWeight);
    QSignalSpy busy(scale, &Scale::signalIsBusy);
    QSignalSpy completed(scale, &AbstractGadrelObject::signalTaskCompleted);
    QSignalSpy debugLines(scale, &AbstractGadrelObject::signalDebugMsg);
    QSignalSpy warnings(scale, &AbstractGadrelObject::signalWarningMsg);
    // A task for another device is passed over without a warning. The next call has the right
    // device but a capital letter in the task, and it accounts for the one warning counted below.
    scale->slotProcessTask(QStringLiteral("other"), QStringLiteral("scale"));
    scale->slotProcessTask(QStringLiteral("scale"), QStringLiteral("Scale"));
    QCOMPARE(warnings.count(), 1);
    QVERIFY(warnings.at(0).at(0).toString().endsWith(QStringLiteral("slotProcessTask | Unknow command: Scale for device: scale")));
    scale->slotProcessTask(QStringLiteral("scale"), QStringLiteral("scale"));
    QVERIFY(completed.wait(10000));
    // One entry in the list also shows that the refused task "Scale" did not report a completion.
    QCOMPARE(texts(completed, 0), QStringList{"scale"});
    QCOMPARE(weights.count(), 1);
    QCOMPARE(weights.at(0).at(0).toDouble(), 12.5);
    // The completion can arrive before the end of the busy state, so the second change is waited
    // for.
    ZAV_TRY_COMPARE(busy.count(), 2);
    QVERIFY(texts(debugLines, 0).join(QLatin1Char('\n')).contains(
        QStringLiteral("slotProcessTask | Device scale starts processing task scale.")));

    // After the clean-up the element hears nothing more of the worker.
    ScaleWorker *worker = scale->worker();
    scale->cleanupObject();
    QSignalSpy workerBusy(worker, &ScaleWorker::signalIsBusy);
    request(worker, baseParam(fake.slavePath()));
    ZAV_TRY_COMPARE(workerBusy.count(), 2);
    QCOMPARE(weights.count(), 1);
    QCOMPARE(busy.count(), 2);
    QVERIFY(boxes.boxes.isEmpty());
}

QTEST_MAIN(TestScale)
#include "tst_scale.moc"
