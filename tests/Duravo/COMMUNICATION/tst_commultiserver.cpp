// The host channel against the host simulator on loopback: connection strings, the bytes of every
// telegram form, synchronous and asynchronous sends, receiving, keep-alive and the life cycle.

#include "queuedspy.h"
#include "commultiserver.h"
#include "droppinghost.h"
#include "hostsimulator.h"
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "reservedport.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace ZavHostSim;
namespace Sim = ZavHostSim::Codec;

namespace {

// Deleter that ends the channel's thread before the memory goes, since destroying a running
// QThread aborts the program. It also runs when a failing check leaves a test early.
struct ChannelCloser
{
    void operator()(COMMultiServer *channel) const
    {
        // A channel that was never started is deleted directly: closing it would wait for the
        // thread-start time-out and then fail, as closeChannelLifeCycle shows. The false keeps
        // closeChannel from scheduling a second deletion.
        if (channel->isRunning())
            channel->closeChannel(2000, false);
        delete channel;
    }
};
using Channel = std::unique_ptr<COMMultiServer, ChannelCloser>;

// A channel as the GUI session makes one, not yet started.
Channel makeChannel(const QString &connectionString)
{
    Channel channel(new COMMultiServer(COMChannel::MultiServer, connectionString));
    // A client channel starts at level 2, which holds back the texts that several tests wait for.
    channel->setInfoLevel(COMDataContainer::InfoDetail);
    // Initial telegrams carry this header.
    channel->setTelegram(QStringLiteral("KRTUI"), QStringLiteral("VK"), QStringLiteral("V01R01M01"), QStringLiteral("UIXML"));
    // Any value switches this on, even an empty one. The lambda has no context object, so it runs
    // in whichever thread emits the signal.
    if (qEnvironmentVariableIsSet("ZAV_DEBUG_CHANNEL"))
        QObject::connect(channel.get(), &COMMultiServer::signalInfo, [](COMDataContainer::InfoState s, const QString &t) {
            qDebug() << "INFO" << int(s) << t.left(300);
        });
    return channel;
}

// For tests that need nothing set before the thread runs. Those that change the info level, count
// texts or set a keep-alive telegram call makeChannel and start the channel themselves.
Channel startChannel(const QString &connectionString)
{
    Channel channel = makeChannel(connectionString);
    channel->start();
    return channel;
}

// Ends in a blank so that the callers can append further keys directly. The simulator must have
// started, or it has no port yet.
QString at(const HostSimulator &sim)
{
    return QStringLiteral("HOST=127.0.0.1 PORT=%1 ").arg(sim.port());
}

// Takes the text from the second argument, as signalInfo delivers it.
QStringList texts(const QList<QList<QVariant>> &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(1).toString();
    return out;
}

// Case-sensitive search for a part of any text; an empty list gives false.
bool anyContains(const QStringList &list, const QString &part)
{
    for (const QString &s : list) {
        if (s.contains(part))
            return true;
    }
    return false;
}

// The 172-character login record with a password at offset 38.
QByteArray loginRecord(const QByteArray &password)
{
    // The fields before the password take 15 + 10 + 3 + 10 = 38 bytes, and the password itself 20,
    // up to 58. leftJustified pads but does not cut, so a password over 20 bytes would shift what
    // follows.
    QByteArray record = QByteArray("127.0.0.1").leftJustified(15) + QByteArray("S7").leftJustified(10)
                        + QByteArray("001") + QByteArray("ANNA").leftJustified(10) + password.leftJustified(20);
    return record.leftJustified(172, ' ');
}

} // namespace

// Each test pairs one channel with a scripted peer, in most cases a HostSimulator on a free
// loopback port. The simulator is declared before the channel, so the channel is closed first,
// while its peer still exists. State values are compared as plain numbers, which fixes the exact
// combination of bits and not just one flag.
class tst_COMMultiServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectionStringKeys_data();
    void connectionStringKeys();

    void multiServerTelegramBytes_data();
    void multiServerTelegramBytes();
    void rawChannelWithInitialFlagWritesNoEtx();
    void lengthThatDoesNotFitIsRefused();
    void envelopeBytes_data();
    void envelopeBytes();

    void synchronousSendGetsTheAnswer_data();
    void synchronousSendGetsTheAnswer();
    void synchronousSendsInARowGetTheirOwnAnswers_data();
    void synchronousSendsInARowGetTheirOwnAnswers();
    void anEarlierAsynchronousSendGoesOutFirst();
    void synchronousSendTimesOut();
    void synchronousSendReturnsAHalfAnswerOnTimeOut();
    void synchronousSendToAPeerThatHangsUp();
    void synchronousSendToNobody();
    void synchronousSendWithoutAHost();
    void oneRequestPerConnectionChannelsDisconnect();
    void noAutoConnectNeedsAnInitialTelegram();
    void telegramsAfterTheAnswerReachTheOwner();

    void asynchronousReceiveInPieces_data();
    void asynchronousReceiveInPieces();
    void badCompressedPayloadIsAnError();
    void lengthAboveTheBoundIsLoggedAndDropsTheConnection();
    void envelopeWithReceiptSizeAndZip();
    void keepAliveIsSentAndItsAnswerDropped();
    void keepAliveStopsWhenTheConnectionIsLost();
    void dumpsMaskSecrets();

    void disconnectKeepsTheThread();
    void endingGivesUpAConnectionAttempt_data();
    void endingGivesUpAConnectionAttempt();
    void closeChannelLifeCycle();
    void acceptedChannelTalksOnTheGivenSocket();

private:
    // Kept for the life of the test object, so the log folder exists for whichever test captures
    // from it.
    ZavTest::LogFolder mLogs;
};

void tst_COMMultiServer::initTestCase()
{
    // Lets the telegram type travel in queued signals and QVariants.
    qRegisterMetaType<ZavHostSim::Telegram>("ZavHostSim::Telegram");
}

// ---------------------------------------------------------------------------------------------

void tst_COMMultiServer::connectionStringKeys_data()
{
    // The field column names the property that a row looks at. Rows with several values join them
    // into one string, so the expected value is written in the same form.
    QTest::addColumn<QString>("connectionString");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("host and port, keys in any case") << "host=example.org Port=4711" << "url" << QVariant("example.org:4711");
    // As with the listen server, the number is taken whole or not at all; -1 is what QUrl returns
    // without a port.
    QTest::newRow("a port that is no number is not set") << "HOST=h PORT=47a1" << "url" << QVariant("h:-1");
    QTest::newRow("an empty port is not set") << "HOST=h PORT=" << "url" << QVariant("h:-1");
    // Once #SEP# occurs, blanks no longer separate. The first token is then all of "HOST=h
    // PORT=12", so no PORT key is found and the port stays -1.
    QTest::newRow("#SEP# anywhere makes blanks part of a token")
        << "HOST=h PORT=12#SEP#SSL" << "port" << QVariant(-1);
    QTest::newRow("#SEP# separates keys") << "HOST=h#SEP#PORT=12#SEP#SSL" << "url" << QVariant("h:12");
    QTest::newRow("codecs default to UTF-8") << "" << "codecs" << QVariant("UTF-8/UTF-8");
    QTest::newRow("codecs are taken as given") << "CODECEXT=ISO-8859-1 CODECINT=UTF-16" << "codecs"
                                             << QVariant("ISO-8859-1/UTF-16");
    QTest::newRow("time-outs default for a client") << "" << "timeouts" << QVariant("30000/30000/5000");
    QTest::newRow("time-outs in ms") << "CONNECTIONTIMEOUT=1500 TRANSFERTIMEOUT=2500 INITTHREADTIMEOUT=700"
                                     << "timeouts" << QVariant("1500/2500/700");
    // The default stays in force; the value does not become 0.
    QTest::newRow("a time-out that is no number is ignored") << "CONNECTIONTIMEOUT=abc" << "timeouts"
                                                             << QVariant("30000/30000/5000");
    QTest::newRow("no keep-alive without the key") << "" << "keepalive" << QVariant(-1);
    QTest::newRow("keep-alive interval in ms") << "KEEPALIVETIMEOUT=20000" << "keepalive" << QVariant(20000);
    QTest::newRow("the last keep-alive key counts") << "KEEPALIVETIMEOUT=100 KEEPALIVETIMEOUT=200" << "keepalive"
                                                    << QVariant(200);
    // The first number is the connection type, the second tells whether the next telegram goes out
    // as an initial one.
    QTest::newRow("service job of type CLD by default") << "" << "type" << QVariant("2/1");
    QTest::newRow("SRVUSRJOB") << "SRVUSRJOB" << "type" << QVariant("3/1");
    QTest::newRow("MLTCLDTLG") << "MLTCLDTLG" << "type" << QVariant("0/1");
    QTest::newRow("MLTUSRTLG") << "MLTUSRTLG" << "type" << QVariant("1/1");
    QTest::newRow("MLTRAWTLG turns the initial telegram off") << "MLTUSRTLG MLTRAWTLG" << "type" << QVariant("4/0");
    // The later key changes the type back from 4 to 1, but the initial flag that MLTRAWTLG cleared
    // is not set again. The order of the two keys therefore matters for the flag.
    QTest::newRow("MLTUSRTLG after MLTRAWTLG keeps it off") << "MLTRAWTLG MLTUSRTLG" << "type" << QVariant("1/0");
    // Six digits for DELZIPFLAG, SENDZIPPED, SSL, STXETX, DATACVT and NOAUTOCONNECT, then A while
    // the channel connects by itself or a dash when it does not.
    QTest::newRow("switches are off by default") << "" << "switches" << QVariant("000000A");
    QTest::newRow("every switch on") << "DELZIPFLAG SENDZIPPED SSL STXETX DATACVT NOAUTOCONNECT" << "switches"
                                     << QVariant("111111-");
    // SSL is matched as a prefix, so a version suffix does not matter.
    QTest::newRow("a token that begins with SSL switches SSL on") << "SSLV3" << "switches" << QVariant("001000A");
    QTest::newRow("session COMMODULE by default") << "" << "session" << QVariant("COMMODULE");
    QTest::newRow("the later token wins") << "SESSION=A SESSION=B CUSTOMER=C1" << "session" << QVariant("B/C1");
    QTest::newRow("no proxy by default") << "" << "proxy" << QVariant(int(QNetworkProxy::NoProxy));
    QTest::newRow("PROXY=HTTP") << "PROXY=HTTP" << "proxy" << QVariant(int(QNetworkProxy::HttpProxy));
    // The end of the value decides here, so mySOCKS5 selects the SOCKS5 proxy.
    QTest::newRow("PROXY= ending in SOCKS5") << "PROXY=mySOCKS5" << "proxy" << QVariant(int(QNetworkProxy::Socks5Proxy));
    QTest::newRow("PROXY=DEFAULT") << "PROXY=default" << "proxy" << QVariant(int(QNetworkProxy::DefaultProxy));
    QTest::newRow("PROXY=NOPROXY") << "PROXY=HTTP PROXY=NOPROXY" << "proxy" << QVariant(int(QNetworkProxy::NoProxy));
    // FTP leaves the earlier HTTP in place and does not reset the proxy to none.
    QTest::newRow("an unknown proxy word changes nothing") << "PROXY=HTTP PROXY=FTP" << "proxy"
                                                            << QVariant(int(QNetworkProxy::HttpProxy));
    QTest::newRow("ten digits of length by default") << "" << "tlglen" << QVariant(10);
    // The value -1 stands for a binary length field of four bytes, as the byte tests below show.
    QTest::newRow("TLGLEN=-1") << "TLGLEN=-1" << "tlglen" << QVariant(-1);
    QTest::newRow("a length that is no number is ignored") << "TLGLEN=x" << "tlglen" << QVariant(10);
    QTest::newRow("tokens that match no key are ignored") << "WHATEVER  HOST=h" << "url" << QVariant("h:-1");
    QTest::newRow("a client channel shows errors and warnings only") << "" << "infolevel" << QVariant(2);
}

// No thread is started and no connection made: the constructor does the parsing, and the getters
// are read straight after it.
void tst_COMMultiServer::connectionStringKeys()
{
    QFETCH(QString, connectionString);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    COMMultiServer c(COMChannel::MultiServer, connectionString);
    QVariant actual;
    // Picks the getter for the row's field. A name that matches no branch leaves the value
    // invalid; it then compares as an empty string and the row fails.
    if (field == QLatin1String("url"))
        actual = QStringLiteral("%1:%2").arg(c.getUrl().host()).arg(c.getUrl().port());
    else if (field == QLatin1String("port"))
        actual = c.getUrl().port();
    else if (field == QLatin1String("codecs"))
        actual = c.getExternalCodec() + QLatin1Char('/') + c.getInternalCodec();
    else if (field == QLatin1String("timeouts"))
        actual = QStringLiteral("%1/%2/%3").arg(c.getConnectionTimeout()).arg(c.getTransferTimeout()).arg(c.getInitThreadTimeout());
    else if (field == QLatin1String("keepalive"))
        actual = c.getKeepAliveInterval();
    else if (field == QLatin1String("type"))
        actual = QStringLiteral("%1/%2").arg(int(c.getConType())).arg(c.isInitialTelegramm() ? 1 : 0);
    else if (field == QLatin1String("switches"))
        actual = QStringLiteral("%1%2%3%4%5%6%7")
                     .arg(c.getDeleteZipFlag())
                     .arg(c.getSendZipped())
                     .arg(c.getSsl())
                     .arg(c.getStxEtx())
                     .arg(c.getDataConvert())
                     .arg(c.getAutoConnect() ? 0 : 1)
                     .arg(c.getAutoConnect() ? QStringLiteral("A") : QStringLiteral("-"));
    else if (field == QLatin1String("session"))
        actual = c.getCustomer().isEmpty() ? c.getSessionID() : c.getSessionID() + QLatin1Char('/') + c.getCustomer();
    else if (field == QLatin1String("proxy"))
        actual = int(c.getProxyType());
    else if (field == QLatin1String("tlglen"))
        actual = c.getTelegramLength();
    else if (field == QLatin1String("infolevel"))
        actual = int(c.getInfoLevel());
    // Compared as strings, so a row may give its number as an int or as text.
    QCOMPARE(actual.toString(), expected.toString());
    // The string is kept as given, ignored tokens and odd spacing included.
    QCOMPARE(c.getConnectionString(), connectionString);
}

// ---------------------------------------------------------------------------------------------

void tst_COMMultiServer::multiServerTelegramBytes_data()
{
    // Each row lists the payloads sent in turn over one connection and the complete byte stream
    // that the host must see.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<QByteArray>>("payloads");
    QTest::addColumn<QByteArray>("expected");

    // Four padded fields of 10, 10, 9 and 10 bytes, 39 in all, built from the values makeChannel
    // sets.
    const QByteArray header("KRTUI     VK        V01R01M01UIXML     ");
    // An initial telegram has a ten-digit length whatever TLGLEN says. The setting shows from the
    // second telegram on: the 5 bytes of world are announced as 00 00 00 05, high byte first.
    QTest::newRow("first telegram initial, then four binary bytes")
        << "MLTUSRTLG TLGLEN=-1" << QList<QByteArray>{"hello", "world"}
        << header + "0000000005hello" + QByteArray("\0\0\0\x05", 4) + "world";
    // STX and ETX enclose the second telegram but not the initial one.
    QTest::newRow("first telegram initial, then ten digits with STX and ETX")
        << "MLTUSRTLG STXETX" << QList<QByteArray>{"hello", "world"}
        << header + "0000000005hello" + "\x02" "0000000005world\x03";
    // This type never moves on to short telegrams, so the header and the ten digits come before
    // each payload.
    QTest::newRow("every telegram initial") << "MLTCLDTLG TLGLEN=-1" << QList<QByteArray>{"a", "bc"}
                                            << header + "0000000001a" + header + "0000000002bc";
    QTest::newRow("an empty initial telegram") << "MLTUSRTLG" << QList<QByteArray>{""} << header + "0000000000";
    QTest::newRow("raw, ten digits") << "MLTRAWTLG" << QList<QByteArray>{"hello"} << QByteArray("0000000005hello");
    // The literal is split after \x02 because a hex escape takes in all hex digits that follow;
    // without the split, 005 would become part of the escape.
    QTest::newRow("raw, three digits with STX and ETX") << "MLTRAWTLG TLGLEN=3 STXETX" << QList<QByteArray>{"hello"}
                                                        << QByteArray("\x02" "005hello\x03");
    // The size is given because the string contains zero bytes: 1 STX, 4 length bytes, 5 payload
    // bytes and 1 ETX make 11.
    QTest::newRow("raw, binary length with STX and ETX") << "MLTRAWTLG TLGLEN=-1 STXETX" << QList<QByteArray>{"hello"}
                                                         << QByteArray("\x02\0\0\0\x05hello\x03", 11);
    QTest::newRow("raw, empty payload, binary length") << "MLTRAWTLG TLGLEN=-1" << QList<QByteArray>{""}
                                                       << QByteArray("\0\0\0\0", 4);
    QTest::newRow("raw, empty payload, four digits") << "MLTRAWTLG TLGLEN=4" << QList<QByteArray>{""} << QByteArray("0000");
    // With TLGLEN=0 nothing announces the length; STX and ETX alone mark the payload.
    QTest::newRow("raw, no length field") << "MLTRAWTLG TLGLEN=0 STXETX" << QList<QByteArray>{"hello"}
                                          << QByteArray("\x02hello\x03");
    // The length is counted after the conversion: e9 becomes the two bytes c3 a9, so 3 bytes go in
    // and 4 are announced. With the ten digits that makes 14. The zero byte must not end the text.
    QTest::newRow("data conversion re-encodes Latin-1 text, zero bytes included")
        << "MLTRAWTLG DATACVT" << QList<QByteArray>{QByteArray("\xe9\0x", 3)}
        << QByteArray("0000000004\xc3\xa9\0x", 14);
}

void tst_COMMultiServer::multiServerTelegramBytes()
{
    QFETCH(QString, keys);
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(QByteArray, expected);

    Options o;
    // A silent host sends nothing back, so no answer can make the channel disconnect or change its
    // state between the payloads.
    o.silent = true;
    HostSimulator sim(o);
    QVERIFY(sim.start());
    Channel channel = startChannel(at(sim) + keys);
    // These sends return without waiting for an answer; the channel has to keep them in order.
    for (const QByteArray &p : payloads)
        QVERIFY(channel->sendData(COMData(p, false)));
    // Waits until the right number of bytes is there, then compares the content once, so a wrong
    // byte fails at once with both values shown instead of as a time-out.
    ZAV_TRY_COMPARE(sim.receivedBytes().size(), expected.size());
    QCOMPARE(sim.receivedBytes(), expected);
}

// Covers a raw channel whose initial flag was switched on by hand. STX is still written and the
// header is not, but the telegram counts as initial, so the closing ETX is left out.
void tst_COMMultiServer::rawChannelWithInitialFlagWritesNoEtx()
{
    Options o;
    o.silent = true;
    HostSimulator sim(o);
    QVERIFY(sim.start());
    Channel channel = startChannel(at(sim) + QStringLiteral("MLTRAWTLG STXETX"));
    // A longer header value is written whole; the raw type never writes the header at all.
    channel->setTelegram(QStringLiteral("TWELVECHARSX"), QStringLiteral("VK"), QStringLiteral("V01R01M01"), QStringLiteral("UIXML"));
    // The first field grows from 10 to 12 bytes, so the header has 41 instead of 39: short values
    // are padded, long ones are not cut.
    QCOMPARE(channel->getTelegram().size(), 41);
    // MLTRAWTLG cleared the flag when the string was parsed, so it has to be set again here.
    channel->setIsInitialTelegramm(true);
    QVERIFY(channel->sendData(COMData(QByteArray("abc"), false)));
    ZAV_TRY_COMPARE(sim.receivedBytes(), QByteArray("\x02" "0000000003abc"));
}

// Three digits can announce at most 999 bytes. The channel must refuse the 1000 bytes before it
// writes, because a wrong or cut length would make the host lose the start of the next telegram.
void tst_COMMultiServer::lengthThatDoesNotFitIsRefused()
{
    Options o;
    o.silent = true;
    HostSimulator sim(o);
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(at(sim) + QStringLiteral("MLTRAWTLG TLGLEN=3"));
    const COMData answer = channel->sendData(COMData(QByteArray(1000, 'x'), false), 5000);
    QCOMPARE(int(answer.getDataStates()), 0x400);
    QVERIFY2(answer.getMessage().contains(QLatin1String("1000 bytes do not fit a length field of 3 digits")),
             qPrintable(answer.getMessage()));
    // Nothing at all may have gone out, not even a length field.
    QVERIFY(sim.receivedBytes().isEmpty());
}

void tst_COMMultiServer::envelopeBytes_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("md5");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    // An empty md5 leaves the attribute out altogether.
    QTest::newRow("a user job") << "SRVUSRJOB SESSION=S7" << "ANNA" << "" << QByteArray("P")
                                << decl + "<KRTSRVRQS jobtype=\"USR\" zip=\"0\" user=\"ANNA\" session=\"S7\" date=\"2026-01-05T10:00:00\">P</KRTSRVRQS>";
    // A single blank is not empty, so the attribute is written. With no SESSION key the default
    // session name appears, and an empty user still gets its attribute.
    QTest::newRow("a client job with the default session and an md5 of one blank")
        << "SRVCLDJOB" << "" << " " << QByteArray("<Request/>")
        << decl + "<KRTSRVRQS jobtype=\"CLD\" zip=\"0\" user=\"\" session=\"COMMODULE\" date=\"2026-01-05T10:00:00\" md5=\" \"><Request/></KRTSRVRQS>";
    // Quote, less-than, ampersand and greater-than must be escaped in the attributes, or a value
    // could end its attribute early and break the envelope.
    QTest::newRow("attribute values are escaped")
        << "SRVUSRJOB SESSION=a&b" << "A\"<B" << "x>y" << QByteArray("P")
        << decl + "<KRTSRVRQS jobtype=\"USR\" zip=\"0\" user=\"A&quot;&lt;B\" session=\"a&amp;b\" date=\"2026-01-05T10:00:00\" md5=\"x&gt;y\">P</KRTSRVRQS>";
    // The user name is text and is encoded to the single byte fc. The payload already is bytes and
    // passes unchanged, so the caller must supply it in the codec that the declaration names.
    QTest::newRow("the external codec encodes the text and is named")
        << "SRVUSRJOB CODECEXT=ISO-8859-1 SESSION=S" << QString::fromUtf8("J\xc3\xbcrgen") << "" << QByteArray("\xfc")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>"
                      "<KRTSRVRQS jobtype=\"USR\" zip=\"0\" user=\"J\xfcrgen\" session=\"S\" date=\"2026-01-05T10:00:00\">\xfc</KRTSRVRQS>");
}

void tst_COMMultiServer::envelopeBytes()
{
    QFETCH(QString, keys);
    QFETCH(QString, user);
    QFETCH(QString, md5);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);

    // Holds the time still, so the envelope's date attribute can be compared byte by byte. It has
    // to exist before the channel builds its telegram.
    ZavTest::FakeClock clock;
    Options o;
    o.family = Family::Envelope;
    o.silent = true;
    HostSimulator sim(o);
    QVERIFY(sim.start());
    Channel channel = startChannel(at(sim) + keys);
    channel->setUser(user);
    channel->setMD5(md5);
    QVERIFY(channel->sendData(COMData(payload, false)));
    ZAV_TRY_COMPARE(sim.receivedBytes().size(), expected.size());
    QCOMPARE(sim.receivedBytes(), expected);
}

// ---------------------------------------------------------------------------------------------

void tst_COMMultiServer::synchronousSendGetsTheAnswer_data()
{
    // The keys configure the channel, the other columns the simulator. The two must describe the
    // same framing, or neither side finds the end of a telegram.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("telegramLength");
    QTest::addColumn<bool>("stxEtx");
    QTest::addColumn<int>("compression");

    QTest::newRow("binary length") << "MLTUSRTLG TLGLEN=-1" << -1 << false << int(Compression::None);
    QTest::newRow("binary length, answer compressed with its size") << "MLTUSRTLG TLGLEN=-1" << -1 << false
                                                                     << int(Compression::WithLength);
    QTest::newRow("ten digits with STX and ETX, answer compressed bare") << "MLTUSRTLG STXETX" << 10 << true
                                                                          << int(Compression::Bare);
    QTest::newRow("raw telegrams, six digits") << "MLTRAWTLG TLGLEN=6" << 6 << false << int(Compression::None);
}

// Sends two requests over one connection, so the initial telegram and an ordinary one are both
// covered, and expects each answer as the result of its own call.
void tst_COMMultiServer::synchronousSendGetsTheAnswer()
{
    QFETCH(QString, keys);
    QFETCH(int, telegramLength);
    QFETCH(bool, stxEtx);
    QFETCH(int, compression);

    Options o;
    o.telegramLength = telegramLength;
    o.stxEtx = stxEtx;
    o.compression = Compression(compression);
    // A raw channel sends no header, so the simulator must not expect one on the first telegram.
    o.initialForm = keys.startsWith(QLatin1String("MLTRAW")) ? InitialForm::None : InitialForm::First;
    HostSimulator sim(o);
    sim.setResponder([](const Telegram &t) { return QList<QByteArray>{"answer to " + t.payload}; });
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(at(sim) + keys);

    // The second request, of 3000 bytes, makes the answer long enough for compression to have an
    // effect in the rows that use it.
    for (const QByteArray &request : {QByteArray("one"), QByteArray(3000, 'r')}) {
        const COMData answer = channel->sendData(COMData(request, false), 5000, QEventLoop::ExcludeUserInputEvents);
        // Checked before the data, so a failure prints the channel's message and not just an empty
        // answer.
        QVERIFY2(answer.testDataState(COMDataContainer::DataComplete), qPrintable(answer.getMessage()));
        QCOMPARE(answer.getData(), "answer to " + request);
    }
    // This type keeps its connection after an answer; a count of 2 would mean it had reconnected
    // in between.
    QCOMPARE(sim.connectionCount(), 1);
    QCOMPARE(channel->getSocketState(), QAbstractSocket::ConnectedState);
}

void tst_COMMultiServer::synchronousSendsInARowGetTheirOwnAnswers_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("infoLevel");
    QTest::newRow("raw telegrams") << "MLTRAWTLG TLGLEN=-1" << int(COMDataContainer::InfoError);
    QTest::newRow("user telegrams after the initial one") << "MLTUSRTLG TLGLEN=-1" << int(COMDataContainer::InfoError);
    // At this level the channel emits a text for every send, which adds signal traffic while the
    // caller waits for its answer.
    QTest::newRow("with every detail reported") << "MLTRAWTLG TLGLEN=-1" << int(COMDataContainer::InfoDetail);
}

// Runs 300 request and answer pairs back to back, to catch an answer handed to the wrong request
// and a wake-up that gets lost between the channel's thread and the waiting caller.
void tst_COMMultiServer::synchronousSendsInARowGetTheirOwnAnswers()
{
    QFETCH(QString, keys);
    QFETCH(int, infoLevel);
    Options o;
    o.telegramLength = -1;
    o.initialForm = keys.startsWith(QLatin1String("MLTRAW")) ? InitialForm::None : InitialForm::First;
    HostSimulator sim(o);
    sim.setResponder([](const Telegram &t) { return QList<QByteArray>{"answer to " + t.payload}; });
    QVERIFY(sim.start(0, true));
    // Made but not started, because the info level and the counter have to be in place before the
    // thread emits its first text.
    Channel channel = makeChannel(at(sim) + keys);
    channel->setInfoLevel(COMDataContainer::InfoState(infoLevel));
    // The texts are counted in this thread; the context goes before the counter does.
    int sentTexts = 0;
    QObject context;
    // The context object lives in the test's thread, so the lambda runs there and the counter
    // needs no lock.
    connect(channel.get(), &COMMultiServer::signalInfo, &context, [&](COMDataContainer::InfoState, const QString &text) {
        if (text.startsWith(QLatin1String("Data sent (Written: ")))
            ++sentTexts;
    });
    channel->start();

    const int count = 300;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        // The number makes each request unique, so an answer that belongs to another call shows.
        // The padding goes from 0 to 49 * 40 = 1960 bytes and starts again every 50 rounds.
        const QByteArray request = "request " + QByteArray::number(i) + QByteArray(i % 50 * 40, 'x');
        const COMData answer = channel->sendData(COMData(request, false), 5000, QEventLoop::ExcludeUserInputEvents);
        QVERIFY2(answer.testDataState(COMDataContainer::DataComplete), qPrintable(answer.getMessage()));
        QCOMPARE(answer.getData(), "answer to " + request);
    }
    // A sender that missed its wake-up would sleep a whole step of 200 ms each time.
    QVERIFY2(timer.elapsed() < count * 100, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
    QCOMPARE(sim.connectionCount(), 1);
    QCOMPARE(sim.telegramCount(), count);
    // The texts of every send reach an owner that asked for them.
    const int expected = infoLevel >= int(COMDataContainer::InfoDetail) ? count : 0;
    ZAV_TRY_COMPARE(sentTexts, expected);
    // Ends the channel's thread first and then delivers what it left in the queue; the count must
    // not change, so no send was reported twice.
    channel.reset();
    QCoreApplication::processEvents();
    QCOMPARE(sentTexts, expected);
}

// An asynchronous send returns before its bytes are written. A synchronous one right behind it
// must not overtake it, although its caller is already waiting.
void tst_COMMultiServer::anEarlierAsynchronousSendGoesOutFirst()
{
    Options o;
    o.telegramLength = -1;
    o.initialForm = InitialForm::None;
    HostSimulator sim(o);
    // Only the synchronous telegram is answered, so that no late answer can meet the next wait.
    sim.setResponder([](const Telegram &t) {
        return t.payload.startsWith("first") ? QList<QByteArray>() : QList<QByteArray>{"answer to " + t.payload};
    });
    QVERIFY(sim.start(0, true));
    Channel channel = makeChannel(at(sim) + QStringLiteral("MLTRAWTLG TLGLEN=-1"));
    channel->setInfoLevel(COMDataContainer::InfoError);
    channel->start();
    // Opens the connection and waits for the answer, so the rounds test the order on a standing
    // connection and not the connecting.
    QVERIFY(channel->sendData(COMData(QByteArray("connect"), false), 5000).testDataState(COMDataContainer::DataComplete));

    for (int i = 0; i < 50; ++i) {
        // Empties the record, so that positions 0 and 1 below belong to this round.
        sim.clear();
        const QByteArray first = "first " + QByteArray::number(i);
        const QByteArray second = "second " + QByteArray::number(i);
        QVERIFY(channel->sendData(COMData(first, false)));
        const COMData answer = channel->sendData(COMData(second, false), 5000);
        QCOMPARE(answer.getData(), "answer to " + second);
        // The answer to the second telegram proves that it arrived; the count then makes sure both
        // are recorded before their order is read.
        ZAV_TRY_COMPARE(sim.telegramCount(), 2);
        QCOMPARE(sim.telegrams().at(0).payload, first);
        QCOMPARE(sim.telegrams().at(1).payload, second);
    }
    channel.reset();
}

void tst_COMMultiServer::synchronousSendTimesOut()
{
    Options o;
    o.silent = true;
    HostSimulator sim(o);
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(at(sim) + QStringLiteral("MLTUSRTLG"));
    QElapsedTimer timer;
    timer.start();
    const COMData answer = channel->sendData(COMData(QByteArray("anyone?"), false), 1100);
    // The lower bound shows that the call really waited, the upper one that it did not wait for
    // the default transfer time-out of 30 s.
    QVERIFY(timer.elapsed() >= 1000);
    QVERIFY(timer.elapsed() < 3000);
    // The error bit 0x400 that other failed sends carry as well, together with 0x8000.
    QCOMPARE(int(answer.getDataStates()), 0x8400);
    // The message gives whole seconds, so 1100 ms reads as 1 sec.
    QCOMPARE(answer.getMessage(), QStringLiteral("Timeout error (No data within 1 sec.). Host: (127.0.0.1:%1) (Nr. %2)")
                                      .arg(sim.port())
                                      .arg(channel->getInternalNumber()));
    // The channel stays usable.
    o.silent = false;
    sim.setOptions(o);
    // A time-out must not leave the channel waiting for the lost answer: the same channel sends
    // again and gets a complete one.
    QVERIFY(channel->sendData(COMData(QByteArray("again"), false), 5000).testDataState(COMDataContainer::DataComplete));
}

// With raw replies the simulator sends the responder's bytes as they are. The length field
// announces 100 bytes and 11 follow, so the telegram stays open until the time-out.
void tst_COMMultiServer::synchronousSendReturnsAHalfAnswerOnTimeOut()
{
    Options o;
    o.rawReplies = true;
    HostSimulator sim(o);
    sim.setResponder([](const Telegram &) { return QList<QByteArray>{"0000000100only a part"}; });
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(at(sim) + QStringLiteral("MLTUSRTLG"));
    const COMData answer = channel->sendData(COMData(QByteArray("q"), false), 1000);
    QCOMPARE(int(answer.getDataStates()), 0x8400);
    // The text differs from the case without any data: it says "Timeout error 1", so the two can
    // be told apart in a log.
    QVERIFY(answer.getMessage().startsWith(QLatin1String("Timeout error 1 (No data within 1 sec.)")));
    // The caller gets what had arrived, without the length field.
    QCOMPARE(answer.getData(), QByteArray("only a part"));
}

// The host reads the request and hangs up without a reply. The caller must hear of it at once.
void tst_COMMultiServer::synchronousSendToAPeerThatHangsUp()
{
    Options o;
    o.silent = true;
    o.closeAfterReply = true;
    HostSimulator sim(o);
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(at(sim) + QStringLiteral("MLTUSRTLG"));
    QElapsedTimer timer;
    timer.start();
    const COMData answer = channel->sendData(COMData(QByteArray("bye?"), false), 10000);
    // Well under the 10 s allowed, so it was the closed connection that ended the wait and not the
    // time-out.
    QVERIFY(timer.elapsed() < 5000);
    // The error bit 0x400 together with 0x30000, which the time-out case does not have.
    QCOMPARE(int(answer.getDataStates()), 0x30400);
    QVERIFY(answer.getMessage().startsWith(QLatin1String("Connection closed, no data received: (127.0.0.1:")));
    QCOMPARE(channel->getLastErrorMessage(), answer.getMessage());
}

void tst_COMMultiServer::synchronousSendToNobody()
{
    // Keeps a port number on which nobody listens, so the connection attempt is refused.
    ZavTest::ReservedPort closed;
    const quint16 port = closed.port();
    QVERIFY(port);
    Channel channel = startChannel(QStringLiteral("HOST=127.0.0.1 PORT=%1 MLTUSRTLG").arg(port));
    // The connection is made by the send and not by start(), so a spy attached here still sees the
    // error.
    ZavTest::QueuedSpy errors(channel.get(), &COMMultiServer::signalSocketError);
    const COMData answer = channel->sendData(COMData(QByteArray("x"), false), 3000);
    QCOMPARE(int(answer.getDataStates()), 0x400);
    QVERIFY2(answer.getMessage().endsWith(QStringLiteral(" / Host: (127.0.0.1:%1)").arg(port)), qPrintable(answer.getMessage()));
    ZAV_TRY_COMPARE(errors.count(), 1);
    // Refused connections are reported with the system's text id for an unreachable host.
    ZAV_TRY_COMPARE(channel->getLastErrorMessage(), QStringLiteral("KRT2048 / Host: (127.0.0.1:%1)").arg(port));
}

// A channel without a host (a profile that has none yet) sends nothing and says so: not the
// resolver's "Host not found" for a host nobody named.
void tst_COMMultiServer::synchronousSendWithoutAHost()
{
    Channel channel = startChannel(QStringLiteral("PORT=0 MLTUSRTLG"));
    const COMData answer = channel->sendData(COMData(QByteArray("x"), false), 3000);
    QCOMPARE(int(answer.getDataStates()), 0x400);
    // The empty host and port 0 show as (:0).
    QCOMPARE(answer.getMessage(), QStringLiteral("No host is set up for this connection, nothing sent / Host: (:0)"));
}

// Client telegrams and envelope jobs use a connection for one request. The loop runs the same
// check for both: after each answer the channel hangs up by itself, and the next send connects
// anew.
void tst_COMMultiServer::oneRequestPerConnectionChannelsDisconnect()
{
    for (const bool envelope : {false, true}) {
        Options o;
        o.family = envelope ? Family::Envelope : Family::MultiServer;
        o.initialForm = InitialForm::Every;
        HostSimulator sim(o);
        QVERIFY(sim.start(0, true));
        // The channel thread's texts are collected in this thread; the channel ends first.
        QStringList infoTexts;
        QObject context;
        // Declared after the list and the context, so it is destroyed before them and its thread
        // cannot emit into a dead list.
        Channel channel = makeChannel(at(sim) + (envelope ? QStringLiteral("SRVCLDJOB") : QStringLiteral("MLTCLDTLG")));
        connect(channel.get(), &COMMultiServer::signalInfo, &context,
                [&](COMDataContainer::InfoState, const QString &text) { infoTexts << text; });
        channel->start();
        for (int i = 1; i <= 2; ++i) {
            const COMData answer = channel->sendData(COMData(QByteArray("<Q/>"), false), 5000);
            QVERIFY2(answer.testDataState(COMDataContainer::DataComplete), qPrintable(answer.getMessage()));
            // Waits for the hang-up before the next send, so that the connection count below is
            // exact.
            ZAV_TRY_COMPARE(channel->getSocketState(), QAbstractSocket::UnconnectedState);
            QCOMPARE(sim.connectionCount(), i);
        }
        ZAV_TRY_VERIFY(infoTexts.contains(QStringLiteral("Disconnected")));
        // The header belongs to multi-server telegrams; an envelope has none to check.
        if (!envelope) {
            // Each new connection starts with the header again.
            const QList<Telegram> got = sim.telegrams();
            QCOMPARE(got.size(), 2);
            QVERIFY(got.at(0).initial && got.at(1).initial);
        }
    }
}

// With NOAUTOCONNECT a send on a closed connection is refused, unless its container is marked as
// initial. That the channel's own type would send its first telegram as an initial one is not
// enough.
void tst_COMMultiServer::noAutoConnectNeedsAnInitialTelegram()
{
    HostSimulator sim;
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(at(sim) + QStringLiteral("MLTUSRTLG NOAUTOCONNECT"));
    COMData plain(QByteArray("plain"), false);
    const COMData refused = channel->sendData(plain, 2000);
    QCOMPARE(int(refused.getDataStates()), 0x400);
    QCOMPARE(refused.getMessage(),
             QStringLiteral("Error: Socket not connected, cannot send data. / Host: (127.0.0.1:%1)").arg(sim.port()));
    QCOMPARE(int(plain.getDataStates()), 0x400); // the sent container is marked too
    // The refusal comes before any attempt to connect.
    QCOMPARE(sim.connectionCount(), 0);

    COMData login(QByteArray("login"), false);
    // The mark on the container is what allows this send to connect.
    login.setInitialTelegram(true);
    const COMData answer = channel->sendData(login, 5000);
    QVERIFY2(answer.testDataState(COMDataContainer::DataComplete), qPrintable(answer.getMessage()));
    // A simulator without a responder sends the payload back.
    QCOMPARE(answer.getData(), QByteArray("login"));
}

// One request brings two telegrams. The first belongs to the waiting caller, the second has to
// reach the owner through signalReceiveData, even if it comes in while the caller is just
// returning.
void tst_COMMultiServer::telegramsAfterTheAnswerReachTheOwner()
{
    HostSimulator sim;
    sim.setResponder([](const Telegram &) { return QList<QByteArray>{"answer", "unsolicited"}; });
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(at(sim) + QStringLiteral("MLTUSRTLG"));
    // The telegram behind the answer races the caller's return: many rounds give the race its chances.
    int delivered = 0;
    // Lives in this thread, so the counter is changed here by queued calls and not by the
    // channel's thread.
    QObject context;
    connect(channel.get(), &COMMultiServer::signalReceiveData, &context,
            [&delivered](COMDataContainer::DataStates states, const COMData &data) {
                if (int(states) == 0x200 && data.getData() == "unsolicited")
                    ++delivered;
            });
    for (int round = 1; round <= 200; ++round) {
        const COMData answer = channel->sendData(COMData(QByteArray("q"), false), 5000);
        QCOMPARE(answer.getData(), QByteArray("answer"));
        // Generous: under the sanitizers on a loaded machine the channel thread can be slow to run.
        ZAV_TRY_VERIFY2(delivered >= round, qPrintable(QStringLiteral("round %1").arg(round)));
        // Waiting for at least the round's number and then comparing exactly catches both a lost
        // telegram and one delivered twice.
        QCOMPARE(delivered, round); // once, never twice
    }
}

// ---------------------------------------------------------------------------------------------

void tst_COMMultiServer::asynchronousReceiveInPieces_data()
{
    // A chunk size of 0 means the simulator writes its bytes undivided. The small sizes cut
    // through the length field, the payload and the STX and ETX bytes.
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<int>("telegramLength");
    QTest::addColumn<bool>("stxEtx");

    QTest::newRow("one byte at a time, ten digits") << 1 << 10 << false;
    QTest::newRow("one byte at a time, binary length with STX and ETX") << 1 << -1 << true;
    QTest::newRow("three bytes at a time, binary length") << 3 << -1 << false;
    QTest::newRow("whole, two telegrams in one write") << 0 << 10 << false;
}

// The channel must put telegrams together however TCP splits or joins them. The host answers one
// request with two telegrams, so the end of the first and the start of the second may come in the
// same read.
void tst_COMMultiServer::asynchronousReceiveInPieces()
{
    QFETCH(int, chunkSize);
    QFETCH(int, telegramLength);
    QFETCH(bool, stxEtx);

    Options o;
    o.telegramLength = telegramLength;
    o.stxEtx = stxEtx;
    o.chunkSize = chunkSize;
    // A pause between the chunks keeps them from being joined into one read.
    o.chunkDelayMs = chunkSize > 0 ? 1 : 0;
    HostSimulator sim(o);
    sim.setResponder([](const Telegram &t) { return QList<QByteArray>{"A:" + t.payload, "B:" + t.payload}; });
    QVERIFY(sim.start());
    Channel channel = startChannel(at(sim) + QStringLiteral("MLTUSRTLG TLGLEN=%1%2").arg(telegramLength).arg(stxEtx ? " STXETX" : ""));
    // Attached after start() but before the send; the host speaks only when asked, so nothing can
    // be missed.
    ZavTest::QueuedSpy received(channel.get(), &COMMultiServer::signalReceiveData);
    ZavTest::QueuedSpy progress(channel.get(), &COMMultiServer::signalProgress);
    QVERIFY(channel->sendData(COMData(QByteArray("ping"), false)));

    QList<QByteArray> complete;
    // The wait evaluates this expression again and again, so the list is emptied and rebuilt each
    // time; otherwise the same telegrams would be added twice.
    ZAV_TRY_COMPARE(([&] {
                        complete.clear();
                        for (const QList<QVariant> &args : received) {
                            if (int(args.at(0).value<COMDataContainer::DataStates>()) == 0x200)
                                complete << args.at(1).value<COMData>().getData();
                        }
                        return complete.size();
                    }()),
                    2);
    QCOMPARE(complete, (QList<QByteArray>{"A:ping", "B:ping"}));
    // The owner first hears of a new container, then of its growth.
    QCOMPARE(int(received.first().at(0).value<COMDataContainer::DataStates>()), 0x1);
    QVERIFY(progress.count() >= 2);
    // The first progress report gives the size of the telegram: A:ping has 6 bytes.
    QCOMPARE(progress.first().at(0).toInt(), 6);
}

// The length field is right: 78 9c, the start of a zlib stream, and the 7 bytes of garbage make 9.
// The frame is therefore read whole and fails only when it is unpacked, which must give an error
// and not the packed bytes as data.
void tst_COMMultiServer::badCompressedPayloadIsAnError()
{
    Options o;
    o.rawReplies = true;
    HostSimulator sim(o);
    sim.setResponder([](const Telegram &) {
        return QList<QByteArray>{QByteArray("0000000009\x78\x9c" "garbage")};
    });
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(at(sim) + QStringLiteral("MLTUSRTLG"));
    const COMData answer = channel->sendData(COMData(QByteArray("q"), false), 5000);
    QCOMPARE(int(answer.getDataStates()), 0x400);
    QVERIFY2(answer.getMessage().startsWith(QLatin1String("Unable to uncompress data")), qPrintable(answer.getMessage()));
    QVERIFY(answer.getData().isEmpty());
}

// A peer that announces more than the bound: the channel says so in its log as sentences, drops
// the connection and hands the caller an error that carries what came of the frame.
void tst_COMMultiServer::lengthAboveTheBoundIsLoggedAndDropsTheConnection()
{
    // Created before the channel, so the capture holds all lines from warnings upwards that the
    // test causes.
    const ZavTest::LogCapture capture(mLogs.path(), WARNING);

    Options o;
    o.rawReplies = true;
    HostSimulator sim(o);
    // The largest number ten digits can hold. It does not fit a 32-bit integer, so the length must
    // be parsed in a wider type before it is compared with the bound.
    sim.setResponder([](const Telegram &) { return QList<QByteArray>{QByteArray("9999999999the rest")}; });
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(at(sim) + QStringLiteral("MLTUSRTLG"));
    const COMData answer = channel->sendData(COMData(QByteArray("q"), false), 5000);
    QCOMPARE(int(answer.getDataStates()), 0x400);
    // Unlike a normal answer, this one includes the length field, so the caller can see what the
    // peer announced.
    QCOMPARE(answer.getData(), QByteArray("9999999999the rest"));
    // After a length it cannot trust, the channel no longer knows where the next telegram begins,
    // so the connection cannot be used further.
    ZAV_TRY_COMPARE(channel->getSocketState(), QAbstractSocket::UnconnectedState);

    const QString peer = QStringLiteral("Host: (127.0.0.1:%1) (Nr. %2)").arg(sim.port()).arg(channel->getInternalNumber());
    const QString log = capture.text();
    // Three entries are expected: the announced size, the 8 bytes of "the rest" thrown away, and
    // the dropped connection. Each names the host and the channel's number, so it can be matched
    // to one channel among many. Their order is not checked.
    const QStringList lines{
        QStringLiteral("|ERROR  |Peer announced 9999999999 bytes, more than the bound of %1 bytes. ")
                .arg(COMMultiServer::getMaxTelegramSize())
            + peer + QStringLiteral(" | file: "),
        QStringLiteral("|WARNING|Discarding 8 received bytes: announced length above the bound. ") + peer
            + QStringLiteral(" | file: "),
        QStringLiteral("|ERROR  |Dropping the connection: Data length isn't correct. Data Length: '9999999999' ") + peer
            + QStringLiteral(" | file: ")};
    for (const QString &line : lines)
        QVERIFY2(log.contains(line), qPrintable(QStringLiteral("no line \"%1\" in:\n%2").arg(line, log.right(3000))));
}

// The host sends a receipt, an announced size and a compressed data element, in pieces of 64
// bytes. The caller must get one finished envelope with the data unpacked.
void tst_COMMultiServer::envelopeWithReceiptSizeAndZip()
{
    Options o;
    o.family = Family::Envelope;
    o.envelope.receipt = true;
    o.envelope.announceSize = true;
    o.envelope.zipElement = true;
    o.chunkSize = 64;
    HostSimulator sim(o);
    // 5032 bytes, nearly all the same letter, so the compressed form is far smaller and the size
    // check at the end is clear.
    const QByteArray response = "<Response><Row>" + QByteArray(5000, 'r') + "</Row></Response>";
    sim.setResponder([response](const Telegram &) { return QList<QByteArray>{response}; });
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(at(sim) + QStringLiteral("SRVUSRJOB DELZIPFLAG"));
    ZavTest::QueuedSpy progress(channel.get(), &COMMultiServer::signalProgress);
    const COMData answer = channel->sendData(COMData(QByteArray("<Request/>"), false), 5000);
    QVERIFY2(answer.testDataState(COMDataContainer::DataComplete), qPrintable(answer.getMessage()));
    QVERIFY(answer.getReceipt());
    const QByteArray data = answer.getData();
    // The unpacked response stands inside the envelope in plain form.
    QVERIFY(data.contains("<DATA>" + response + "</DATA></KRTSRVRQS>"));
    // DELZIPFLAG must remove the mark, or the receiver would try to unpack data that is already
    // plain.
    QVERIFY(!data.contains("zip=\"1\""));
    QVERIFY(answer.getTotalLength() > 0);
    QVERIFY(answer.getTotalLength() < response.size()); // the size of the compressed telegram
}

void tst_COMMultiServer::keepAliveIsSentAndItsAnswerDropped()
{
    Options o;
    o.family = Family::Envelope;
    HostSimulator sim(o);
    QVERIFY(sim.start());
    // The interval is 30 ms, so several ticks fit into the test.
    Channel channel = makeChannel(at(sim) + QStringLiteral("SRVUSRJOB KEEPALIVETIMEOUT=30"));
    // The placeholder is replaced when a telegram is sent, not here; the checks below look for a
    // real time in its place.
    channel->setKeepAliveTelegram(QByteArray("<Control type=\"KeepAlive\" time=\"%DATETIME%\" direction=\"CLI2SRV\"/>"));
    channel->start();
    ZavTest::QueuedSpy received(channel.get(), &COMMultiServer::signalReceiveData);
    QVERIFY(channel->sendData(COMData(QByteArray("<Hello/>"), false)));
    // Waits for the first telegram to arrive, so the connection stands before the ticks begin; a
    // tick does not connect by itself.
    ZAV_TRY_COMPARE(sim.telegramCount(), 1);
    channel->setKeepAliveEnabled(true);
    ZAV_TRY_VERIFY(sim.keepAliveCount() >= 3);
    channel->setKeepAliveEnabled(false);

    // Taken after the keep-alive is switched off. The last entry must be a keep-alive telegram,
    // since nothing else was sent after the first one.
    const QList<Telegram> got = sim.telegrams();
    QVERIFY(got.last().keepAlive);
    QVERIFY(!got.last().payload.contains("%DATETIME%"));
    QVERIFY(QRegularExpression(QStringLiteral("time=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\""))
                .match(QString::fromUtf8(got.last().payload))
                .hasMatch());
    // Only the echo of the first telegram reaches the owner; the keep-alive answers do not.
    ZAV_TRY_VERIFY(received.count() > 0);
    // Gives answers still on their way time to show up wrongly at the owner before the reports are
    // counted.
    QTest::qWait(50);
    int complete = 0;
    for (const QList<QVariant> &args : received) {
        const int states = int(args.at(0).value<COMDataContainer::DataStates>());
        // Keep-alive answers must not reach the owner under a state of their own either.
        QVERIFY(states != 0x800);
        if (states == 0x200) {
            ++complete;
            QVERIFY(!args.at(1).value<COMData>().getData().startsWith("<RESPONSE><LIVETLG>"));
        }
    }
    QCOMPARE(complete, 1);
}

// When the host hangs up, the ticks must stop sending and must not open a new connection.
void tst_COMMultiServer::keepAliveStopsWhenTheConnectionIsLost()
{
    HostSimulator sim;
    QVERIFY(sim.start());
    Channel channel = makeChannel(at(sim) + QStringLiteral("MLTUSRTLG KEEPALIVETIMEOUT=20"));
    channel->setKeepAliveTelegram(QByteArray("<Control type=\"KeepAlive\"/>"));
    channel->start();
    QVERIFY(channel->sendData(COMData(QByteArray("<Hello/>"), false)));
    channel->setKeepAliveEnabled(true);
    // One tick must have got through, or the silence afterwards would prove nothing.
    ZAV_TRY_VERIFY(sim.keepAliveCount() >= 1);
    sim.closeConnections();
    ZAV_TRY_COMPARE(channel->getSocketState(), QAbstractSocket::UnconnectedState);
    QTest::qWait(100); // let a tick find the connection gone
    const int count = sim.keepAliveCount();
    // Five intervals of 20 ms; a timer still sending would raise the count in that time.
    QTest::qWait(100);
    QCOMPARE(sim.keepAliveCount(), count);
    QCOMPARE(sim.connectionCount(), 1); // a tick never connects by itself
}

// Checks the info texts that show the sent bytes: passwords at a fixed place in the login record,
// in an element and in an attribute must all be hidden, while the rest stays readable. Masking
// must change the text alone and not what goes to the host.
void tst_COMMultiServer::dumpsMaskSecrets()
{
    Options o;
    o.silent = true;
    o.telegramLength = -1;
    HostSimulator sim(o);
    QVERIFY(sim.start());
    Channel channel = startChannel(at(sim) + QStringLiteral("MLTUSRTLG TLGLEN=-1"));
    ZavTest::QueuedSpy info(channel.get(), &COMMultiServer::signalInfo);
    QVERIFY(channel->sendData(COMData(loginRecord("SECRET-PW"), false)));
    QVERIFY(channel->sendData(COMData(QByteArray("<ROOT><OLDPASS>old-one</OLDPASS><USER pwd=\"p2\">ANNA</USER></ROOT>"), false)));
    ZAV_TRY_COMPARE(sim.telegramCount(), 2);
    // The texts come through the event loop, so the test waits for the second telegram's dump
    // before it joins them all.
    ZAV_TRY_VERIFY(anyContains(texts(info), QStringLiteral("ANNA</USER>")));
    const QString all = texts(info).join(QLatin1Char('\n'));
    // 39 header bytes, 10 length digits and the 172-byte record make 221; this first telegram is
    // an initial one, so TLGLEN=-1 does not shorten its length field.
    QVERIFY(all.contains(QLatin1String("Data sent (Written: 221/221 Bytes)")));
    QVERIFY(!all.contains(QLatin1String("SECRET-PW")));
    QVERIFY(!all.contains(QLatin1String("old-one")));
    QVERIFY(!all.contains(QLatin1String("p2")));
    // The user name must survive, or a dump that showed nothing at all would pass too.
    QVERIFY(all.contains(QLatin1String("ANNA")));
    // The host gets the bytes unmasked.
    QVERIFY(sim.telegrams().first().payload.contains("SECRET-PW"));

    // With logging blocked, a note takes the place of the contents.
    channel->setBlockDataLogging(true);
    QVERIFY(channel->sendData(COMData(QByteArray("<X/>"), false)));
    ZAV_TRY_VERIFY(anyContains(texts(info), QStringLiteral(" -> data logging blocked")));
}

// ---------------------------------------------------------------------------------------------

void tst_COMMultiServer::disconnectKeepsTheThread()
{
    // Disconnecting, unlike closing, ends the connection but keeps the channel's thread, so a
    // later send works without another start().
    HostSimulator sim;
    QVERIFY(sim.start(0, true));
    Channel channel = startChannel(at(sim) + QStringLiteral("MLTUSRTLG"));
    QVERIFY(channel->sendData(COMData(QByteArray("one"), false), 5000).testDataState(COMDataContainer::DataComplete));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(channel->disconnectChannel(3000));
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(channel->getSocketState(), QAbstractSocket::UnconnectedState);
    // The flag must be back on, because the host expects the header at the start of every new
    // connection; the second telegram is checked for it below.
    QVERIFY(channel->isInitialTelegramm());
    QVERIFY(channel->sendData(COMData(QByteArray("two"), false), 5000).testDataState(COMDataContainer::DataComplete));
    QCOMPARE(sim.connectionCount(), 2);
    QVERIFY(sim.telegrams().last().initial);
}

void tst_COMMultiServer::endingGivesUpAConnectionAttempt_data()
{
    // True ends the channel with closeChannel, false with disconnectChannel.
    QTest::addColumn<bool>("close");
    QTest::newRow("closing the channel") << true;
    QTest::newRow("disconnecting it") << false;
}

// The channel's thread connects to a host that answers no attempt: closing or disconnecting
// the channel ends the attempt instead of waiting for its time-out, and a disconnected channel
// connects again with its next send.
void tst_COMMultiServer::endingGivesUpAConnectionAttempt()
{
    QFETCH(bool, close);
    DroppingHost host;
    QVERIFY(host.port() != 0);
    // The attempt below must hang and not succeed or be refused, so the host has to be dropping
    // connections first.
    ZAV_TRY_VERIFY(host.dropping());
    // A time-out of 60 s makes sure that a quick end comes from the call under test and not from
    // the attempt running out.
    Channel channel = startChannel(QStringLiteral("HOST=127.0.0.1 PORT=%1 CONNECTIONTIMEOUT=60000 MLTUSRTLG").arg(host.port()));
    COMData initial(QByteArray("one"), false);
    initial.setInitialTelegram(true);
    // Sent without waiting, so that the channel's thread is busy connecting while this thread goes
    // on to end it.
    QVERIFY(channel->sendData(initial));
    ZAV_TRY_COMPARE(channel->getSocketState(), QAbstractSocket::ConnectingState);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(close ? channel->closeChannel(5000, false) : channel->disconnectChannel(5000));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(channel->getSocketState(), QAbstractSocket::UnconnectedState);
    // A closed channel takes no further sends, so the reconnect part applies to the other row.
    if (close)
        return;
    HostSimulator sim;
    QVERIFY(sim.start(0, true));
    // Points the same channel at a host that answers, to show that the broken-off attempt left
    // nothing behind that blocks the next send.
    channel->setUrl(QUrl(QStringLiteral("tcp://127.0.0.1:%1").arg(sim.port())));
    const COMData answer = channel->sendData(COMData(QByteArray("two"), false), ZavTest::hangBoundMs());
    QVERIFY2(answer.testDataState(COMDataContainer::DataComplete),
             qPrintable(QStringLiteral("states 0x%1: %2").arg(int(answer.getDataStates()), 0, 16).arg(answer.getMessage())));
    QCOMPARE(sim.connectionCount(), 1);
}

void tst_COMMultiServer::closeChannelLifeCycle()
{
    // A thread that never started: the close gives up after the thread-start time-out.
    {
        // On the stack, so closeChannel gets false throughout. The short thread-start time-out
        // keeps the two failing closes below quick.
        COMMultiServer idle(COMChannel::MultiServer, QStringLiteral("HOST=127.0.0.1 PORT=1 INITTHREADTIMEOUT=100"));
        ZavTest::QueuedSpy info(&idle, &COMMultiServer::signalInfo);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!idle.closeChannel(1000, false));
        // Slightly under the 100 ms configured, to allow for coarse timers.
        QVERIFY(timer.elapsed() >= 90);
        QCOMPARE(info.count(), 0); // level 2 keeps the text back
        idle.setInfoLevel(COMDataContainer::InfoInformation);
        QVERIFY(!idle.closeChannel(1000, false));
        QCOMPARE(texts(info), QStringList{QStringLiteral("Unable to close channel. Thread was not initialized yet.")});
        // Without a running thread there is nobody to write the data, so the send reports failure
        // instead of queuing it.
        QVERIFY(!idle.sendData(COMData(QByteArray("x"), false)));
    }
    // A started channel closes at once and refuses every send afterwards.
    HostSimulator sim;
    QVERIFY(sim.start(0, true));
    // Released from the smart pointer because closeChannel with true deletes the channel itself at
    // the end; the deleter would delete it a second time.
    COMMultiServer *channel = makeChannel(at(sim) + QStringLiteral("MLTUSRTLG")).release();
    channel->start();
    QVERIFY(channel->sendData(COMData(QByteArray("one"), false), 5000).testDataState(COMDataContainer::DataComplete));
    ZavTest::QueuedSpy info(channel, &COMMultiServer::signalInfo);
    QPointer<COMMultiServer> watch(channel);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(channel->closeChannel(5000, false));
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(channel->isFinished());
    // Both forms of sending must refuse: the asynchronous one by its result, the synchronous one
    // with a message and without waiting.
    QVERIFY(!channel->sendData(COMData(QByteArray("two"), false)));
    const COMData refused = channel->sendData(COMData(QByteArray("two"), false), 1000);
    QCOMPARE(refused.getMessage(), QStringLiteral("Unable to send data. Initialisation, closing or disconnecting currently in progress."));
    QVERIFY(texts(info).contains(refused.getMessage()));
    // Closing a finished channel again succeeds, and with true it schedules the deletion that the
    // QPointer then confirms.
    QVERIFY(channel->closeChannel(1000, true));
    ZAV_TRY_VERIFY(watch.isNull()); // deleted later in this thread
}

namespace {
// Hands out the bare socket descriptor. As incomingConnection does not call the base class,
// QTcpServer makes no QTcpSocket of its own, and the channel under test can take the descriptor
// over.
class DescriptorServer : public QTcpServer
{
public:
    // Stays at -1 until a client has connected.
    qintptr descriptor = -1;

protected:
    void incomingConnection(qintptr handle) override { descriptor = handle; }
};
} // namespace

void tst_COMMultiServer::acceptedChannelTalksOnTheGivenSocket()
{
    DescriptorServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ZAV_TRY_VERIFY(server.descriptor != -1);
    ZAV_TRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);

    // The descriptor as third argument makes this an accepted channel: it talks on the given
    // socket and does not connect anywhere.
    Channel channel(new COMMultiServer(COMChannel::MultiServer, QStringLiteral("MLTCLDTLG TLGLEN=5"), server.descriptor));
    // The defaults differ from a client's: no session name instead of COMMODULE, info level 4
    // instead of 2, and time-outs of 5 s and 10 s instead of 30 s each.
    QCOMPARE(channel->getSessionID(), QString());
    QCOMPARE(int(channel->getInfoLevel()), 4);
    QCOMPARE(channel->getConnectionTimeout(), 5000);
    QCOMPARE(channel->getTransferTimeout(), 10000);
    ZavTest::QueuedSpy info(channel.get(), &COMMultiServer::signalInfo);
    ZavTest::QueuedSpy received(channel.get(), &COMMultiServer::signalReceiveData);
    channel->start();
    ZAV_TRY_VERIFY(anyContains(texts(info), QStringLiteral("Connection created Host/Port: <127.0.0.1:%1>").arg(client.localPort())));
    // The URL now names the peer, whose port is the client's local one.
    QCOMPARE(channel->getUrl().port(), int(client.localPort()));

    // TLGLEN=5 gives five digits, 00004, for the four bytes of job!.
    client.write("00004job!");
    ZAV_TRY_VERIFY(!received.isEmpty() && int(received.last().at(0).value<COMDataContainer::DataStates>()) == 0x200);
    QCOMPARE(received.last().at(1).value<COMData>().getData(), QByteArray("job!"));
    // The type passed here holds for this send: the channel is set to MLTCLDTLG, which would put
    // the 39-byte header first, but the answer goes out raw.
    QVERIFY(channel->sendData(COMData(QByteArray("done"), false), COMMultiServer::MLTRAWTLG));
    // Five digits and four payload bytes; waiting for all 9 keeps readAll from returning just a
    // part.
    ZAV_TRY_COMPARE(client.bytesAvailable(), qint64(9));
    QCOMPARE(client.readAll(), QByteArray("00004done"));
}

// As no GUI application is made, the tests also run on a machine without a display. The generated
// moc file has to be included after the class it describes.
QTEST_GUILESS_MAIN(tst_COMMultiServer)
#include "tst_commultiserver.moc"
