// Signature pads from screen XML: the pad's size, brush and overwrite flag, drawing with the mouse,
// the reset button, and the transfer of the picture to the host program "LGPGM2734" and back
// against the host simulator: the request as the host reads it, return codes, a silent host and
// an answer that holds no picture.

#include "widgettestsupport.h"

#include "comservicerequest.h"
#include "hostsimulator.h"
#include "logfilethread.h"
#include "logmodule.h"
#include "signaturehost.h"
#include "testsupport.h"
#include "zavsignature.h"

#include <QBuffer>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace WidgetTest;
using namespace ZavHostSim;

namespace {

// The attributes go on the Signature element itself and the children between its tags, so a test
// can set up the pad from either place.
QString padScreen(const QString &attributes, const QString &children = QString())
{
    return QStringLiteral(R"(<SubDisplay layout="v"><Signature Name="S" %1>%2</Signature></SubDisplay>)")
        .arg(attributes, children);
}

// Compares pixel by pixel and stops at the first that differs. An image without pixels counts as
// white, so a test that needs a real pad must check its size or existence separately.
bool isWhite(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white))
                return false;
    return true;
}

// Encodes a picture in memory the way a test expects it in the request. Equal pixels put through
// the same encoder give equal bytes, which allows the Base64 text to be compared directly.
QByteArray pngOf(const QPixmap &pixmap)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return bytes;
}

// Sets the simulator to the envelope form with the job type CLD, the same value the request
// carries in its jobtype attribute.
Options envelopeHost()
{
    Options options;
    options.family = Family::Envelope;
    options.envelope.jobType = QStringLiteral("CLD");
    return options;
}

} // namespace

// Tests without a host look at the pad alone: its set-up, drawing and reset. The others start a
// HostSimulator whose answers come from a SignatureHost, open a channel with createServiceRequest
// and then call sendSignature or receiveSignature. Failures show as a false result and, in most of
// these tests, as a text in the log.
class TestZAVSignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void attributes_data();
    void attributes();
    void drawing_data();
    void drawing();
    void resetButtonWipes();
    void storeAndFetchAgainstTheHost();
    void returnCodes_data();
    void returnCodes();
    void silentHostTimesOut();
    void answerWithoutPictureLeavesThePad();
    void withoutChannelNothingIsSent();
    void sameConnectionKeepsItsChannel();

private:
    QString logText();
    // Gives null when the screen cannot be parsed, so callers verify the pointer before using it.
    // The Screen is passed in because it has to stay alive in the calling test for as long as the
    // pad is used.
    ZAVSignature *pad(Screen &screen, const QString &attributes);
    // Holds the log files of the run and is deleted with the test object, after cleanupTestCase
    // has shut the log down.
    QTemporaryDir mDir;
};

void TestZAVSignature::initTestCase()
{
    QVERIFY(mDir.isValid());
    // The type is made known to Qt's meta-type system under this name, which Qt needs before it
    // can carry such a value through a queued signal.
    qRegisterMetaType<COMSRVData>("COMSRVData");
    // Sends the log into the temporary directory, where logText finds it. This has to come before
    // the first pad is made.
    LogModule::init({{QStringLiteral("InstanceLogPath"), mDir.filePath(QStringLiteral("logs"))},
                     {QStringLiteral("logLevel"), 2}});
}

void TestZAVSignature::cleanupTestCase()
{
    // The log is shut down while its directory still exists; mDir removes it only afterwards.
    LogModule::deInit(true);
}

// Returns the content of the log files joined in the order of their names. It covers the whole
// run, earlier tests included, and a file that cannot be opened is left out.
QString TestZAVSignature::logText()
{
    // The log is written by a thread of its own. Without this wait the files could be read before
    // the latest message has reached them.
    LogFileThread::getInstance()->waitForFlushed();
    QDir dir(mDir.filePath(QStringLiteral("logs/Scenor")));
    QString all;
    for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

ZAVSignature *TestZAVSignature::pad(Screen &screen, const QString &attributes)
{
    if (!screen.parse(padScreen(attributes)))
        return nullptr;
    return screen.find<ZAVSignature>(QStringLiteral("S"));
}

// An invalid QSize in a row means that no pad is set up. Both sizes must be present and above 0
// for that. Without a pad the brush stays 0, while a pad without a usable brush width gets 1.
// Overwrite is 1 only for the value 1; other numbers give 0.
void TestZAVSignature::attributes_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("children");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<int>("brush");
    QTest::addColumn<int>("overwrite");

    QTest::newRow("both sizes") << R"(pixmapWidth="40" pixmapHeight="30")" << "" << QSize(40, 30) << 1 << 0;
    QTest::newRow("width only: no pad") << R"(pixmapWidth="40")" << "" << QSize() << 0 << 0;
    QTest::newRow("height 0: no pad") << R"(pixmapWidth="40" pixmapHeight="0")" << "" << QSize() << 0 << 0;
    QTest::newRow("brush that is no number") << R"(pixmapWidth="4" pixmapHeight="3" brushWidth="thick")" << ""
                                             << QSize(4, 3) << 1 << 0;
    QTest::newRow("brush and overwrite 1") << R"(pixmapWidth="4" pixmapHeight="3" brushWidth="6" overwrite="1")"
                                           << "" << QSize(4, 3) << 6 << 1;
    QTest::newRow("overwrite 2 is 0") << R"(pixmapWidth="4" pixmapHeight="3" overwrite="2")" << "" << QSize(4, 3)
                                      << 1 << 0;
    QTest::newRow("overwrite -1 is 0") << R"(pixmapWidth="4" pixmapHeight="3" overwrite="-1")" << "" << QSize(4, 3)
                                       << 1 << 0;
    QTest::newRow("sizes on a Data child") << "" << R"(<Data pixmapWidth="8" pixmapHeight="6" brushWidth="2"/>)"
                                           << QSize(8, 6) << 2 << 0;
    // The empty child triggers the set-up a second time with the sizes already known. It must keep
    // them and must not add a second reset button, which the count of buttons checks.
    QTest::newRow("set up again by a Data child") << R"(pixmapWidth="40" pixmapHeight="30")" << "<Data/>"
                                                  << QSize(40, 30) << 1 << 0;
    // The width is cut to 4096 and the height of 2 stays as it is: each side is limited by itself.
    QTest::newRow("host sizes are bounded") << R"(pixmapWidth="100000" pixmapHeight="2")" << "" << QSize(4096, 2)
                                            << 1 << 0;
    QTest::newRow("negative size: no pad") << R"(pixmapWidth="-5" pixmapHeight="20")" << "" << QSize() << 0 << 0;
}

void TestZAVSignature::attributes()
{
    QFETCH(QString, attrs);
    QFETCH(QString, children);
    QFETCH(QSize, pictureSize);
    QFETCH(int, brush);
    QFETCH(int, overwrite);
    Screen screen;
    QVERIFY(screen.parse(padScreen(attrs, children)));
    auto *signature = screen.find<ZAVSignature>(QStringLiteral("S"));
    QVERIFY(signature);
    // A null pixmap reports its size as 0 by 0, whereas an empty QSize is -1 by -1, so the marker
    // of the row is translated before the comparison.
    QCOMPARE(signature->picture().size(), pictureSize.isValid() ? pictureSize : QSize(0, 0));
    QCOMPARE(signature->brushWidth(), brush);
    QCOMPARE(signature->overwrite(), overwrite);
    const QList<QPushButton *> buttons = signature->findChildren<QPushButton *>();
    // The reset button belongs to the set-up, so a pad without sizes has none.
    QCOMPARE(buttons.size(), pictureSize.isValid() ? 1 : 0);
    if (pictureSize.isValid()) {
        QVERIFY(isWhite(signature->picture().toImage()));
        QCOMPARE(buttons.first()->size(), QSize(16, 16));
        QVERIFY(!buttons.first()->icon().isNull());
        QVERIFY(buttons.first()->text().isEmpty());
        QCOMPARE(signature->pixmap(Qt::ReturnByValue).size(), pictureSize);
    }
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    // The signature does not travel with the display's input data; the node stays empty, and
    // sendSignature is the way to the host.
    QVERIFY(signature->appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QVERIFY(node.firstChild().isNull());
}

// Each row presses at (5, 5) and, unless moveButtons is NoButton, moves once to (30, 5). The point
// (15, 5) is touched by neither event, so it turns black only if the pad joins the two positions
// with a line.
void TestZAVSignature::drawing_data()
{
    QTest::addColumn<int>("brush");
    QTest::addColumn<int>("pressButton");
    QTest::addColumn<int>("moveButtons");
    // The pixels that must be black afterwards, and those that must stay white.
    QTest::addColumn<QList<QPoint>>("black");
    QTest::addColumn<QList<QPoint>>("white");

    QTest::newRow("left press and move draw a line without gaps")
        << 1 << int(Qt::LeftButton) << int(Qt::LeftButton) << QList<QPoint>{{5, 5}, {15, 5}, {30, 5}}
        << QList<QPoint>{{5, 8}, {40, 5}};
    // What counts is whether the left button is among those held. The right press leaves no mark,
    // but the move with both held does, at its end point (30, 5).
    QTest::newRow("right press paints nothing, a move with left and right held paints")
        << 1 << int(Qt::RightButton) << int(Qt::LeftButton | Qt::RightButton) << QList<QPoint>{{30, 5}}
        << QList<QPoint>{{2, 5}};
    QTest::newRow("right button alone paints nothing") << 1 << int(Qt::RightButton) << int(Qt::RightButton)
                                                       << QList<QPoint>{} << QList<QPoint>{{5, 5}, {30, 5}};
    // A brush of 6 reaches about 3 pixels to each side of the centre, so from x = 5 it covers 7
    // but not 12.
    QTest::newRow("a wide brush") << 6 << int(Qt::LeftButton) << int(Qt::NoButton) << QList<QPoint>{{5, 5}, {7, 5}}
                                  << QList<QPoint>{{12, 5}};
}

void TestZAVSignature::drawing()
{
    QFETCH(int, brush);
    QFETCH(int, pressButton);
    QFETCH(int, moveButtons);
    QFETCH(QList<QPoint>, black);
    QFETCH(QList<QPoint>, white);
    Screen screen;
    ZAVSignature *signature =
        pad(screen, QStringLiteral(R"(pixmapWidth="50" pixmapHeight="20" brushWidth="%1")").arg(brush));
    QVERIFY(signature);
    // The events are built by hand so that a row can state exactly which buttons are held. In a
    // move event the button itself is NoButton, because none changed, and the held ones stand in
    // the buttons mask.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::MouseButton(pressButton),
                      Qt::MouseButtons(pressButton), Qt::NoModifier);
    QApplication::sendEvent(signature, &press);
    if (moveButtons != Qt::NoButton) {
        QMouseEvent move(QEvent::MouseMove, QPointF(30, 5), Qt::NoButton, Qt::MouseButtons(moveButtons),
                         Qt::NoModifier);
        // sendEvent delivers at once, so the picture can be read right after it without running
        // the event loop.
        QApplication::sendEvent(signature, &move);
    }
    const QImage image = signature->picture().toImage();
    for (const QPoint &point : black)
        QCOMPARE(image.pixelColor(point), QColor(Qt::black));
    for (const QPoint &point : white)
        QCOMPARE(image.pixelColor(point), QColor(Qt::white));
    // The label shows the state of the picture.
    QCOMPARE(signature->pixmap(Qt::ReturnByValue).toImage(), image);
}

// Both copies are checked after the reset: the picture that would be sent and the pixmap the label
// shows.
void TestZAVSignature::resetButtonWipes()
{
    Screen screen;
    ZAVSignature *signature = pad(screen, QStringLiteral(R"(pixmapWidth="20" pixmapHeight="20")"));
    QVERIFY(signature);
    QTest::mousePress(signature, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(!isWhite(signature->picture().toImage()));
    QPushButton *reset = signature->resetButton();
    QVERIFY(reset);
    // A press without a release must be enough, so the button wipes when it goes down and not on a
    // finished click.
    QTest::mousePress(reset, Qt::LeftButton);
    QVERIFY(isWhite(signature->picture().toImage()));
    QVERIFY(isWhite(signature->pixmap(Qt::ReturnByValue).toImage()));

    // A pad that was never set up draws nothing and survives it.
    Screen empty;
    // With the height missing no pad is set up, so the press meets a null picture and must leave
    // it null.
    ZAVSignature *unset = pad(empty, QStringLiteral(R"(pixmapWidth="20")"));
    QVERIFY(unset);
    QTest::mousePress(unset, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(unset->picture().isNull());
}

// Covers the whole way: one pad stores its picture at the host, the request is checked piece by
// piece, and a second pad fetches the picture back. The host keeps what it was sent, so the second
// half depends on the first.
void TestZAVSignature::storeAndFetchAgainstTheHost()
{
    SignatureHost program;
    HostSimulator sim(envelopeHost());
    sim.setResponder(program.responder());
    QVERIFY(sim.start(0, true));

    Screen screen;
    ZAVSignature *signature = pad(screen, QStringLiteral(R"(pixmapWidth="30" pixmapHeight="12" overwrite="1")"));
    QVERIFY(signature);
    QTest::mousePress(signature, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    // The channel has to be created before anything is sent. The port is the one the running
    // simulator reports, so this must follow the start.
    signature->createServiceRequest(QStringLiteral("127.0.0.1"), QString::number(sim.port()), false);
    {
        // The request carries the time of sending, so the clock is fixed for this one call. The
        // inner block ends the fake clock before the fetch.
        ZavTest::FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(8, 15, 30)));
        QVERIFY(signature->sendSignature());
    }
    QCOMPARE(program.requests().size(), 1);
    // Taken after the sending without drawing in between, so these are the pixels the host
    // received.
    const QByteArray png = pngOf(signature->picture());
    // The DOM writes attributes in no fixed order: the envelope is compared attribute by
    // attribute, the parameters byte for byte.
    const QByteArray sent = program.requests().first();
    QVERIFY(sent.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><KRTSRVRQS "));
    QDomDocument doc;
    QVERIFY(doc.setContent(sent));
    const QDomElement root = doc.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("KRTSRVRQS"));
    const QList<QPair<QString, QString>> envelope{{"jobtype", "CLD"}, {"zip", "0"}, {"user", ""}, {"session", ""},
                                                  {"date", "2026-03-02T08:15:30"}};
    // The count rules out additional attributes, and the default text "(missing)" in the loop
    // below tells an absent attribute from an empty one such as user.
    QCOMPARE(root.attributes().count(), envelope.size());
    for (const auto &attribute : envelope)
        QCOMPARE(root.attribute(attribute.first, QStringLiteral("(missing)")), attribute.second);
    const QDomElement request = root.firstChildElement();
    QCOMPARE(request.tagName(), QStringLiteral("Request"));
    const QList<QPair<QString, QString>> header{
        {"pgm", "LGPGM2734"}, {"func", "SET"}, {"version", "V01R01M01"}, {"language", "ENU"}, {"actID", ""}};
    QCOMPARE(request.attributes().count(), header.size());
    for (const auto &attribute : header)
        QCOMPARE(request.attribute(attribute.first, QStringLiteral("(missing)")), attribute.second);
    // The order of the elements is part of what is checked. OVERWRITE occurs twice, first with the
    // value of the pad and then empty, so a lookup by name would not cover the second.
    const QByteArray parameters = "<PARM><REFERENCE-ID>0</REFERENCE-ID><OVERWRITE>1</OVERWRITE><FILENAME></FILENAME>"
                                  "<OVERWRITE></OVERWRITE><FILELENGTH>0</FILELENGTH><BLOB-DATA>"
                                  + png.toBase64() + "</BLOB-DATA></PARM></Request></KRTSRVRQS>";
    QVERIFY(sent.endsWith(parameters));
    QImage stored;
    QVERIFY(stored.loadFromData(program.storedPng(), "PNG"));
    // The decoded PNG may have another pixel format than the pixmap's image, and images of
    // different formats do not compare as equal. Both are converted, so only the colours decide.
    QCOMPARE(stored.convertToFormat(QImage::Format_RGB32),
             signature->picture().toImage().convertToFormat(QImage::Format_RGB32));

    // A second pad fetches the stored signature and shows it at once.
    Screen other;
    // This pad is never drawn on and has the same size, so the black it shows later can only have
    // come from the host.
    ZAVSignature *fetching = pad(other, QStringLiteral(R"(pixmapWidth="30" pixmapHeight="12")"));
    QVERIFY(fetching);
    fetching->createServiceRequest(QStringLiteral("127.0.0.1"), QString::number(sim.port()), false);
    QVERIFY(fetching->receiveSignature());
    const QByteArray get = program.requests().last();
    QVERIFY(get.contains("func=\"GET\""));
    // A fetch sends the reference number alone, without the overwrite, file and picture fields of
    // a store.
    QVERIFY(get.contains("<PARM><REFERENCE-ID>0</REFERENCE-ID></PARM>"));
    QCOMPARE(fetching->picture().toImage().convertToFormat(QImage::Format_RGB32),
             signature->picture().toImage().convertToFormat(QImage::Format_RGB32));
    QCOMPARE(fetching->pixmap(Qt::ReturnByValue).toImage(), fetching->picture().toImage());
}

// The column store chooses between sending and fetching. A return code made of blanks means
// success, another text means refusal and is repeated at the end of the message. An empty logged
// column skips the look at the log.
void TestZAVSignature::returnCodes_data()
{
    QTest::addColumn<bool>("store");
    QTest::addColumn<QByteArray>("retCode");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("logged");
    QTest::newRow("store refused") << true << QByteArray("E17") << false
                                   << "An error occured while sending the signature 0. Ret-Code: E17";
    QTest::newRow("store, blanks are success") << true << QByteArray("   ") << true << "";
    QTest::newRow("fetch refused") << false << QByteArray("NOSIG") << false
                                   << "Unable to get the signature 0 from KRT. Ret-Code: NOSIG";
}

void TestZAVSignature::returnCodes()
{
    QFETCH(bool, store);
    QFETCH(QByteArray, retCode);
    QFETCH(bool, result);
    QFETCH(QString, logged);
    SignatureHost program;
    program.setAnswer(SignatureHost::Answer::RetCode, retCode);
    HostSimulator sim(envelopeHost());
    sim.setResponder(program.responder());
    QVERIFY(sim.start(0, true));
    Screen screen;
    ZAVSignature *signature = pad(screen, QStringLiteral(R"(pixmapWidth="10" pixmapHeight="10")"));
    QVERIFY(signature);
    // Draws something first, so that a pad wiped by a refused fetch would differ from the picture
    // kept in the next line.
    QTest::mousePress(signature, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    const QImage before = signature->picture().toImage();
    signature->createServiceRequest(QStringLiteral("127.0.0.1"), QString::number(sim.port()), false);
    QCOMPARE(store ? signature->sendSignature() : signature->receiveSignature(), result);
    QCOMPARE(signature->picture().toImage(), before);
    if (!logged.isEmpty())
        QVERIFY(logText().contains(logged));
}

// The host accepts the request but does not answer. Both directions must then end by themselves
// with false and leave the pad as it was.
void TestZAVSignature::silentHostTimesOut()
{
    SignatureHost program;
    program.setAnswer(SignatureHost::Answer::Silent);
    HostSimulator sim(envelopeHost());
    sim.setResponder(program.responder());
    QVERIFY(sim.start(0, true));
    Screen screen;
    ZAVSignature *signature = pad(screen, QStringLiteral(R"(pixmapWidth="10" pixmapHeight="10")"));
    QVERIFY(signature);
    // Kept short because the time runs out twice in this test, once for sending and once for
    // fetching.
    signature->setTimeout(300);
    signature->createServiceRequest(QStringLiteral("127.0.0.1"), QString::number(sim.port()), false);
    QVERIFY(!signature->sendSignature());
    QVERIFY(!signature->receiveSignature());
    QVERIFY(isWhite(signature->picture().toImage()));
    const QString log = logText();
    QVERIFY(log.contains(QLatin1String("Unable to send the signature 0 to KRT: Timeout error.")));
    QVERIFY(log.contains(QLatin1String("Unable to get the signature 0from KRT: Timeout error.")));
}

// An answer is taken over only if it decodes to a picture; otherwise the drawing on the pad has to
// survive unchanged. Three failures follow one another: broken Base64, valid Base64 without a
// picture, and a host that is gone.
void TestZAVSignature::answerWithoutPictureLeavesThePad()
{
    SignatureHost program;
    program.setAnswer(SignatureHost::Answer::BadBase64);
    HostSimulator sim(envelopeHost());
    sim.setResponder(program.responder());
    QVERIFY(sim.start(0, true));
    Screen screen;
    ZAVSignature *signature = pad(screen, QStringLiteral(R"(pixmapWidth="10" pixmapHeight="10")"));
    QVERIFY(signature);
    QTest::mousePress(signature, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    const QImage before = signature->picture().toImage();
    signature->createServiceRequest(QStringLiteral("127.0.0.1"), QString::number(sim.port()), false);
    QVERIFY(!signature->receiveSignature());
    QCOMPARE(signature->picture().toImage(), before);
    QVERIFY(logText().contains(QLatin1String("the answer holds no PNG picture")));

    // Base64 that decodes, but to no picture, is refused the same way.
    program.setAnswer(SignatureHost::Answer::Normal);
    // Replaces the stored picture at the host with ordinary text. The answer is now well formed,
    // so the refusal must come from loading the picture and not from the decoding.
    program.setStoredPng(QByteArray("plain text, no PNG"));
    QVERIFY(!signature->receiveSignature());
    QCOMPARE(signature->picture().toImage(), before);

    // A refused connection is an error with the channel's message.
    Screen nowhere;
    ZAVSignature *lonely = pad(nowhere, QStringLiteral(R"(pixmapWidth="10" pixmapHeight="10")"));
    // The port is read while the simulator still runs. Once it has stopped, nobody listens there
    // and the connection is refused.
    const quint16 closedPort = sim.port();
    sim.stop();
    lonely->setTimeout(2000);
    lonely->createServiceRequest(QStringLiteral("127.0.0.1"), QString::number(closedPort), false);
    QVERIFY(!lonely->sendSignature());
    QVERIFY(logText().contains(QLatin1String("Unable to send the signature 0 to KRT")));
}

// createServiceRequest is left out on purpose. Both calls must notice the missing channel and
// return false instead of using a null pointer.
void TestZAVSignature::withoutChannelNothingIsSent()
{
    Screen screen;
    ZAVSignature *signature = pad(screen, QStringLiteral(R"(pixmapWidth="10" pixmapHeight="10")"));
    QVERIFY(signature);
    QVERIFY(!signature->sendSignature());
    QVERIFY(!signature->receiveSignature());
}

// The channel is kept while its connection string stays the same. A change of encryption or port
// alters the string, and the old channel is replaced. No host is needed, since nothing is sent.
void TestZAVSignature::sameConnectionKeepsItsChannel()
{
    Screen screen;
    ZAVSignature *signature = pad(screen, QStringLiteral(R"(pixmapWidth="10" pixmapHeight="10")"));
    QVERIFY(signature);
    signature->createServiceRequest(QStringLiteral("127.0.0.1"), QStringLiteral("4711"), false);
    // A QPointer turns null when its object is destroyed. It serves to show below whether the
    // earlier channel is still there.
    QPointer<COMServiceRequest> first = signature->serviceRequest();
    QVERIFY(first);
    QCOMPARE(signature->connectionString(), QStringLiteral("HOST=127.0.0.1 PORT=4711 SRVCLDJOB"));
    signature->createServiceRequest(QStringLiteral("127.0.0.1"), QStringLiteral("4711"), false);
    QCOMPARE(signature->serviceRequest(), first.data());
    signature->createServiceRequest(QStringLiteral("127.0.0.1"), QStringLiteral("4711"), true);
    QCOMPARE(signature->connectionString(), QStringLiteral("HOST=127.0.0.1 PORT=4711 SRVCLDJOB SSL"));
    // The old channel is gone as soon as the call returns, without a turn of the event loop in
    // between.
    QVERIFY(first.isNull());
    QPointer<COMServiceRequest> second = signature->serviceRequest();
    signature->createServiceRequest(QStringLiteral("127.0.0.1"), QStringLiteral("4712"), true);
    QVERIFY(second.isNull());
    QVERIFY(signature->serviceRequest());
}

QTEST_MAIN(TestZAVSignature)
#include "tst_zavsignature.moc"
