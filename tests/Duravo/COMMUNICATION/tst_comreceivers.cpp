// The telegram receivers on their own: a byte stream goes in, in whatever pieces, and the same
// telegrams must come out.

#include "comchannel.h"
#include "commultiserverreceiver.h"
#include "comservicereceiver.h"
#include "comtelegramsink.h"
#include "hostsimcodec.h"
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QFile>
#include <QTextCodec>
#include <QtTest>

using namespace ComInternal;
namespace Sim = ZavHostSim::Codec;

namespace {

// Sink that stores what a receiver reports, so that a test can feed bytes first and check the
// outcome afterwards. The callbacks append in call order, so index 0 is the first telegram that
// finished, whether good or bad.
struct Recorder : COMTelegramSink
{
    QList<COMData> finished;
    // Runs parallel to finished: both lists grow together in receiverFinished, and goodPayloads
    // pairs them by index. Appending to one without the other would pair payloads with the wrong
    // states.
    QList<int> finishedStates; // as they were at the moment of finishing
    QStringList texts;
    int started = 0;
    int progressReports = 0;
    QList<int> totals;
    QString aborted;

    void receiverInfo(COMDataContainer::InfoState, const QString &text) override { texts << text; }
    void receiverStarted(const COMData &) override { ++started; }
    void receiverProgress(const COMData &, int total, int, int, bool withProgress) override
    {
        // Calls without withProgress are left out, so progressReports and totals describe just the
        // reads that ask for a progress display.
        if (withProgress) {
            ++progressReports;
            totals << total;
        }
    }
    void receiverFinished(const COMData &data) override
    {
        finished << data;
        finishedStates << int(data.getDataStates());
    }
    void receiverAbort(const QString &reason) override { aborted = reason; }

    // Keeps the payloads whose state was exactly 0x200 when they finished. Errors (0x400) and
    // keep-alive answers (0x800) drop out, so a test that must rule out extra containers has to
    // check finished or finishedStates as well.
    QList<QByteArray> goodPayloads() const
    {
        QList<QByteArray> out;
        for (int i = 0; i < finished.size(); ++i) {
            if (finishedStates.at(i) == 0x200)
                out << finished.at(i).getData();
        }
        return out;
    }
    // Counts matching texts, not occurrences: a text that holds the part twice still adds one.
    int textsContaining(const QString &part) const
    {
        int n = 0;
        for (const QString &t : texts)
            n += t.contains(part) ? 1 : 0;
        return n;
    }
};

// Settings with the default size bound. The sign of telegramLength selects the framing: 10 or 3 is
// a field of that many decimal digits, -1 is a four-byte binary length, and 0 means there is no
// length field.
COMMultiServerReceiver::Settings multiSettings(int telegramLength, bool stxEtx)
{
    COMMultiServerReceiver::Settings s;
    s.telegramLength = telegramLength;
    s.stxEtx = stxEtx;
    s.codec = QTextCodec::codecForName("UTF-8");
    return s;
}

// Settings with the default bounds; tests that need a small maxSize or maxLeadIn, or largeData,
// change the returned copy before handing it to setSettings.
COMServiceReceiver::Settings serviceSettings(bool deleteZipFlag = false)
{
    COMServiceReceiver::Settings s;
    s.codec = QTextCodec::codecForName("UTF-8");
    s.deleteZipFlag = deleteZipFlag;
    return s;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a partner of the same name plus _data
// once per row of that partner. The two names must stay in step, or QFETCH finds no data. The
// tests build their own receiver and sink, so no stream state passes from one to the next.
class tst_COMReceivers : public QObject
{
    Q_OBJECT

private slots:
    void multiServerStreamSplitAnywhere_data();
    void multiServerStreamSplitAnywhere();
    void multiServerUnpacksCompressedPayloads_data();
    void multiServerUnpacksCompressedPayloads();
    void multiServerBrokenLengthIsAnError_data();
    void multiServerBrokenLengthIsAnError();
    void multiServerLengthAboveTheBoundDropsTheConnection();
    void multiServerStxEtxQuirks();
    void multiServerWithoutLengthFieldCannotReceive();
    void multiServerBrokenFrameTravelsWithTheError_data();
    void multiServerBrokenFrameTravelsWithTheError();
    void logLinesReadAsSentences_data();
    void logLinesReadAsSentences();

    void serviceStreamSplitAnywhere();
    void serviceHeaderAttributes_data();
    void serviceHeaderAttributes();
    void serviceTakesMemoryForAnnouncedSizesInBoundedSteps_data();
    void serviceTakesMemoryForAnnouncedSizesInBoundedSteps();
    void serviceUnpacksZippedElements_data();
    void serviceUnpacksZippedElements();
    void serviceBadZippedElementIsAnError();
    void serviceKeepAliveAnswerIsSwallowed();
    void serviceDropsBytesThatCanNeverBecomeAnEnvelope();
    void serviceLargeDataIsDeliveredAsReceived();
    void serviceEnvelopeAboveTheBoundDropsTheConnection();

private:
    // Shared by all tests of this object, so the log may already hold lines from earlier tests.
    // That is why logLinesReadAsSentences compares counts before and after instead of expecting a
    // fixed number.
    ZavTest::LogFolder mLogs;
};

void tst_COMReceivers::multiServerStreamSplitAnywhere_data()
{
    QTest::addColumn<int>("telegramLength");
    QTest::addColumn<bool>("stxEtx");

    QTest::newRow("ten digits") << 10 << false;
    QTest::newRow("ten digits with STX and ETX") << 10 << true;
    QTest::newRow("four binary bytes") << -1 << false;
    QTest::newRow("four binary bytes with STX and ETX") << -1 << true;
    QTest::newRow("three digits") << 3 << false;
}

void tst_COMReceivers::multiServerStreamSplitAnywhere()
{
    QFETCH(int, telegramLength);
    QFETCH(bool, stxEtx);

    // The payloads stress the framing: "2" looks like a length digit if the reader slips by a
    // byte, and 300 bytes fill the three-digit field and need more than one byte of the binary
    // length (0x012C). The packed one must also stay below 1000 bytes for the three-digit row.
    const QList<QByteArray> payloads = {QByteArray("first telegram"), QByteArray("2"),
                                        QByteArray(300, 'z'), Sim::compress("packed text", ZavHostSim::Compression::Bare)};
    QByteArray stream;
    for (const QByteArray &p : payloads)
        stream += Sim::multiServer(p, telegramLength, stxEtx);
    // The fourth payload is sent packed and expected unpacked, so splitting and unpacking are
    // tested together.
    const QList<QByteArray> expected = {payloads.at(0), payloads.at(1), payloads.at(2), QByteArray("packed text")};

    // Every cut of the stream in two, and the stream byte by byte, give the same telegrams.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        // A fresh sink and receiver for each cut, so bytes left over from one cut cannot help or
        // spoil the next. The first and last cuts feed an empty array on one side, which must
        // change nothing.
        Recorder sink;
        COMMultiServerReceiver receiver(&sink);
        receiver.setSettings(multiSettings(telegramLength, stxEtx));
        receiver.feed(stream.left(cut));
        receiver.feed(stream.mid(cut));
        QVERIFY2(sink.goodPayloads() == expected, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        // goodPayloads hides error containers, so the plain count is checked too: a spurious error
        // between good telegrams would show up here.
        QCOMPARE(sink.finished.size(), expected.size());
        QVERIFY(!receiver.inProgress());
        QCOMPARE(receiver.bufferedBytes(), 0);
    }
    Recorder sink;
    COMMultiServerReceiver receiver(&sink);
    receiver.setSettings(multiSettings(telegramLength, stxEtx));
    for (char c : stream)
        receiver.feed(QByteArray(1, c));
    QCOMPARE(sink.goodPayloads(), expected);
    // The total length is that of the payload alone, 14 for "first telegram"; length field, STX
    // and ETX are not counted.
    QCOMPARE(sink.finished.first().getTotalLength(), payloads.first().size());
    // With one byte per read, a payload is spread over many reads, and the receiver has to report
    // that it is waiting for more.
    QVERIFY(sink.textsContaining(QStringLiteral("Further packets")) > 0);
}

// Both zlib layouts must be recognised from the payload itself, since the receiver gets no setting
// that says whether data is packed. The expected state is 0x200 for delivered data and 0x400 for a
// failed unpacking, which delivers empty data.
void tst_COMReceivers::multiServerUnpacksCompressedPayloads_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("states");
    QTest::addColumn<QByteArray>("delivered");

    const QByteArray text = QByteArray("<DataOut>").append(QByteArray(2000, 'a')).append("</DataOut>");
    QTest::newRow("a zlib stream behind a 4-byte size is unpacked")
        << Sim::compress(text, ZavHostSim::Compression::WithLength) << 0x200 << text;
    QTest::newRow("a bare zlib stream is unpacked") << Sim::compress(text, ZavHostSim::Compression::Bare) << 0x200 << text;
    QTest::newRow("a plain payload stays as it is") << QByteArray("plain") << 0x200 << QByteArray("plain");
    // The bytes 78 9c are a common zlib header, so the payload passes for packed until the
    // unpacking itself fails.
    QTest::newRow("a payload that looks compressed but is not is an error")
        << QByteArray("\x78\x9c not zlib at all") << 0x400 << QByteArray();
    // Twelve bytes keep the two-byte zlib header and the start of the packed data but lose the end
    // and the checksum, so the failure comes after a valid beginning.
    QTest::newRow("a truncated zlib stream is an error")
        << Sim::compress(text, ZavHostSim::Compression::Bare).left(12) << 0x400 << QByteArray();
}

void tst_COMReceivers::multiServerUnpacksCompressedPayloads()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, states);
    QFETCH(QByteArray, delivered);

    Recorder sink;
    COMMultiServerReceiver receiver(&sink);
    receiver.setSettings(multiSettings(-1, false));
    // Both telegrams arrive in one read, so the receiver must carry on with the second after
    // finishing the first, even if that one was an error.
    receiver.feed(Sim::multiServer(payload, -1, false) + Sim::multiServer("next", -1, false));
    QCOMPARE(sink.finishedStates.size(), 2);
    QCOMPARE(sink.finishedStates.first(), states);
    QCOMPARE(sink.finished.first().getData(), delivered);
    if (states == 0x400)
        QVERIFY(sink.finished.first().getMessage().contains(QLatin1String("Unable to uncompress data")));
    // The stream stays in step after a bad payload.
    QCOMPARE(sink.finished.last().getData(), QByteArray("next"));
}

// All three length fields are exactly ten characters long, so the field itself is complete and its
// content is at fault. "-000000005" would parse as the number -5, and ten zeros as 0, so a check
// for digits that convert is not enough.
void tst_COMReceivers::multiServerBrokenLengthIsAnError_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::newRow("letters in the length field") << QByteArray("00000000x1payload");
    QTest::newRow("a negative length") << QByteArray("-000000005hello");
    QTest::newRow("a length of zero") << QByteArray("0000000000");
}

void tst_COMReceivers::multiServerBrokenLengthIsAnError()
{
    QFETCH(QByteArray, stream);
    Recorder sink;
    COMMultiServerReceiver receiver(&sink);
    receiver.setSettings(multiSettings(10, false));
    receiver.feed(stream);
    // One error for the whole read: the bytes behind the broken field, such as "payload", must not
    // be taken for another length field, because without a valid length nobody knows where the
    // next frame starts.
    QCOMPARE(sink.finishedStates, QList<int>{0x400});
    QVERIFY(sink.finished.first().getMessage().startsWith(QLatin1String("Data length isn't correct. Data Length: '")));
    QCOMPARE(receiver.bufferedBytes(), 0);
    // What comes next is read afresh.
    receiver.feed(Sim::multiServer("after", 10, false));
    QCOMPARE(sink.goodPayloads(), QList<QByteArray>{QByteArray("after")});
}

// Unlike a length that cannot be parsed, a readable length above maxSize ends in receiverAbort as
// well as an error container. The 999-byte telegram first shows that data just under the bound of
// 1000 still passes.
void tst_COMReceivers::multiServerLengthAboveTheBoundDropsTheConnection()
{
    Recorder sink;
    COMMultiServerReceiver receiver(&sink);
    COMMultiServerReceiver::Settings settings = multiSettings(-1, false);
    settings.maxSize = 1000;
    receiver.setSettings(settings);
    receiver.feed(Sim::multiServer(QByteArray(999, 'a'), -1, false));
    QCOMPARE(sink.finishedStates, QList<int>{0x200});
    // The four bytes, highest first, give 2147483647, the largest signed 32-bit value. The
    // explicit 4 sets the length of the array, to which the text is then appended.
    receiver.feed(QByteArray("\x7f\xff\xff\xff", 4) + "the rest");
    QCOMPARE(sink.finishedStates.last(), 0x400);
    QVERIFY(!sink.aborted.isEmpty());
    QCOMPARE(receiver.bufferedBytes(), 0);
}

void tst_COMReceivers::multiServerStxEtxQuirks()
{
    Recorder sink;
    COMMultiServerReceiver receiver(&sink);
    receiver.setSettings(multiSettings(10, true));
    // One stray byte before STX is discarded with one text; a wrong ETX is only reported.
    receiver.feed(QByteArray("A\x02" "0000000002ok\x03"));
    // The '!' stands where ETX belongs, yet "no" is still delivered. The literal is split after
    // \x02 because a hex escape takes in all hex digits that follow, and the zeros of the length
    // field would become part of it.
    receiver.feed(QByteArray("\x02" "0000000002no!"));
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    QCOMPARE(sink.goodPayloads(), (QList<QByteArray>{QByteArray("ok"), QByteArray("no")}));
    QCOMPARE(sink.textsContaining(QStringLiteral("Error! STX expected, but received >A<. Discard data.")), 1);
    QCOMPARE(sink.textsContaining(QStringLiteral("Warning! ETX required, but received >!<.")), 1);
}

// With telegramLength 0 no frame can be delimited, so both reads end as errors of their own and
// nothing is kept back to be joined with the next read.
void tst_COMReceivers::multiServerWithoutLengthFieldCannotReceive()
{
    Recorder sink;
    COMMultiServerReceiver receiver(&sink);
    receiver.setSettings(multiSettings(0, false));
    receiver.feed("hello");
    receiver.feed("again");
    QCOMPARE(sink.finishedStates, (QList<int>{0x400, 0x400}));
    QCOMPARE(receiver.bufferedBytes(), 0);
}

// Cuts the stream at every position, so that tags, attributes, the Base64 text and the keep-alive
// answer are all split somewhere. Since deleteZipFlag is set, the second envelope comes out
// rewritten, while the first and last must come out byte for byte.
void tst_COMReceivers::serviceStreamSplitAnywhere()
{
    ZavHostSim::Codec::EnvelopeOptions zipped;
    zipped.zipElement = true;
    zipped.receipt = true;
    const QByteArray first = Sim::envelope("<Response><A>1</A></Response>", ZavHostSim::Codec::EnvelopeOptions());
    const QByteArray second = Sim::envelope("<Response>packed</Response>", zipped);
    const QByteArray stream = first + second + Sim::keepAliveAnswer() + first;

    for (int cut = 0; cut <= stream.size(); ++cut) {
        Recorder sink;
        COMServiceReceiver receiver(&sink);
        receiver.setSettings(serviceSettings(true));
        receiver.feed(stream.left(cut));
        receiver.feed(stream.mid(cut));
        const QList<QByteArray> good = sink.goodPayloads();
        // Three, not four: the keep-alive answer finishes with state 0x800 and is filtered out by
        // goodPayloads. The check must stand before the at() calls below, as it leaves the test
        // when the list is too short.
        QVERIFY2(good.size() == 3, qPrintable(QStringLiteral("cut at %1: %2 telegrams").arg(cut).arg(good.size())));
        QCOMPARE(good.at(0), first);
        QVERIFY(good.at(1).contains("<DATA><Response>packed</Response></DATA>"));
        // Index 1 refers to finished, not to good. Both agree here because the keep-alive answer
        // comes after the second envelope.
        QVERIFY(sink.finished.at(1).getReceipt());
        QCOMPARE(sink.finishedStates.count(0x800), 1);
        // The last envelope equals the first, so no byte of the keep-alive answer in front of it
        // may stick to it.
        QCOMPARE(good.at(2), first);
        QCOMPARE(receiver.bufferedBytes(), 0);
    }
}

// The receipt flag is set by exactly "true" or "1". A total of 0 stands for no usable size:
// 99999999999 would not fit an int either, and it has to be ignored without turning the envelope
// into an error.
void tst_COMReceivers::serviceHeaderAttributes_data()
{
    QTest::addColumn<QByteArray>("startTag");
    QTest::addColumn<bool>("receipt");
    QTest::addColumn<int>("total");

    QTest::newRow("receipt true sets the flag") << QByteArray("<KRTSRVRQS receipt=\"true\">") << true << 0;
    QTest::newRow("receipt 1 sets the flag") << QByteArray("<KRTSRVRQS receipt=\"1\">") << true << 0;
    QTest::newRow("receipt false leaves it clear") << QByteArray("<KRTSRVRQS receipt=\"false\">") << false << 0;
    QTest::newRow("receipt TRUE leaves it clear (case counts)") << QByteArray("<KRTSRVRQS receipt=\"TRUE\">") << false << 0;
    QTest::newRow("size gives the total length") << QByteArray("<KRTSRVRQS size=\"5000\">") << false << 5000;
    QTest::newRow("a size above the bound is ignored") << QByteArray("<KRTSRVRQS size=\"99999999999\">") << false << 0;
}

void tst_COMReceivers::serviceHeaderAttributes()
{
    QFETCH(QByteArray, startTag);
    QFETCH(bool, receipt);
    QFETCH(int, total);

    Recorder sink;
    COMServiceReceiver receiver(&sink);
    receiver.setSettings(serviceSettings());
    // The start tag is complete in the first read and the end tag comes with the second, so there
    // is one read after which the telegram is still open. In the row with size 5000 far fewer
    // bytes arrive, yet the end tag still finishes the telegram.
    receiver.feed(startTag + "part one,");
    receiver.feed(" part two</KRTSRVRQS>");
    QCOMPARE(sink.finishedStates, QList<int>{0x200});
    QCOMPARE(sink.finished.first().getReceipt(), receipt);
    QCOMPARE(sink.finished.first().getTotalLength(), total);
    QCOMPARE(sink.progressReports, 1); // the read before the last
    QCOMPARE(sink.totals.first(), total);
}

void tst_COMReceivers::serviceTakesMemoryForAnnouncedSizesInBoundedSteps_data()
{
    QTest::addColumn<qint64>("announced"); // 0: the telegram's own size
    QTest::addColumn<int>("body");

    QTest::newRow("the announced size is the real one") << qint64(0) << 3 * 1024 * 1024;
    // Announces 200 MB but sends about 10 KB, so that reserving the announced size at once would
    // break the limit checked by the test.
    QTest::newRow("far more is announced than comes") << qint64(200) * 1024 * 1024 << 10 * 1024;
}

// Watches the buffer's capacity during reception. An honest size should lead to a single
// allocation, while a false one must not make the receiver take much more memory than the bytes
// that came.
void tst_COMReceivers::serviceTakesMemoryForAnnouncedSizesInBoundedSteps()
{
    QFETCH(qint64, announced);
    QFETCH(int, body);
    struct CapacityRecorder : Recorder
    {
        // Filled on all progress calls, whatever withProgress says. In the row with the small body
        // the telegram fits into a single read, so the call for the completing read is the one
        // that supplies a value.
        QList<qint64> capacities; // after each read, beside the bytes received
        QList<qint64> sizes;
        void receiverProgress(const COMData &data, int total, int received, int chunk, bool withProgress) override
        {
            COMData shared = data;
            capacities << shared.getDataArray().capacity();
            sizes << received;
            // Passed on so that the counters of the base recorder keep working.
            Recorder::receiverProgress(data, total, received, chunk, withProgress);
        }
    } sink;
    COMServiceReceiver receiver(&sink);
    receiver.setSettings(serviceSettings());
    const QByteArray tail = "</KRTSRVRQS>";
    if (announced == 0) {
        // The size counts the whole telegram, its own digits included.
        const qint64 base = QByteArray("<KRTSRVRQS size=\"\">").size() + body + tail.size();
        // Two passes, because adding the digits can lengthen the number. For a base of 998 the
        // first pass gives 1001, which has four digits, and the second gives 1002. Here the base
        // is 19 + 3145728 + 12 = 3145759, and both passes give 3145766.
        announced = base + QByteArray::number(base).size();
        announced = base + QByteArray::number(announced).size();
    }
    const QByteArray head = "<KRTSRVRQS size=\"" + QByteArray::number(announced) + "\">";
    const QByteArray telegram = head + QByteArray(body, 'x') + tail;
    for (int i = 0; i < telegram.size(); i += 64 * 1024)
        receiver.feed(telegram.mid(i, 64 * 1024));

    QCOMPARE(sink.goodPayloads(), QList<QByteArray>{telegram});
    QVERIFY(!sink.capacities.isEmpty());
    // For the false size the limit is about 64 MB above the 10 KB received, well under the 200 MB
    // announced.
    for (int i = 0; i < sink.capacities.size(); ++i) {
        // Never more than a bounded step ahead of what arrived...
        QVERIFY2(sink.capacities.at(i) <= sink.sizes.at(i) + 64 * 1024 * 1024 + 64 * 1024,
                 qPrintable(QStringLiteral("capacity %1 after %2 bytes").arg(sink.capacities.at(i)).arg(sink.sizes.at(i))));
        // ...and a telegram that is as large as announced gets its memory once.
        if (announced == telegram.size())
            QCOMPARE(sink.capacities.at(i), sink.capacities.first());
    }
    // Guards the test itself: if the size computed above were off, the conditions on announced ==
    // telegram.size() would be false and their checks would be skipped unnoticed.
    if (body > 64 * 1024 * 2)
        QCOMPARE(announced, qint64(telegram.size()));
    // The memory must be there by the first report, not grow towards the announced size.
    if (announced == telegram.size())
        QVERIFY(sink.capacities.first() >= announced);
}

// The zip attribute appears on both the envelope tag and the DATA element, and deleteZipFlag
// decides about both. The content is unpacked either way, so in the first row the kept zip="1" no
// longer means that the content is packed.
void tst_COMReceivers::serviceUnpacksZippedElements_data()
{
    QTest::addColumn<bool>("deleteZipFlag");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><KRTSRVRQS jobtype=\"USR\"";
    QTest::newRow("content unpacked, attribute kept")
        << false << head + " zip=\"1\"><DATA zip=\"1\"><Row>plain</Row></DATA></KRTSRVRQS>";
    QTest::newRow("content unpacked, attribute removed")
        << true << head + "><DATA><Row>plain</Row></DATA></KRTSRVRQS>";
}

void tst_COMReceivers::serviceUnpacksZippedElements()
{
    QFETCH(bool, deleteZipFlag);
    QFETCH(QByteArray, expected);

    ZavHostSim::Codec::EnvelopeOptions options;
    options.zipElement = true;
    Recorder sink;
    COMServiceReceiver receiver(&sink);
    receiver.setSettings(serviceSettings(deleteZipFlag));
    receiver.feed(Sim::envelope("<Row>plain</Row>", options));
    QCOMPARE(sink.finishedStates, QList<int>{0x200});
    QCOMPARE(sink.finished.first().getData(), expected);
}

void tst_COMReceivers::serviceBadZippedElementIsAnError()
{
    Recorder sink;
    COMServiceReceiver receiver(&sink);
    receiver.setSettings(serviceSettings());
    // The content is valid Base64, but its bytes are not a zlib stream, so the expected error is
    // the one for unpacking.
    receiver.feed("<KRTSRVRQS><DATA zip=\"1\">" + QByteArray("no zlib here").toBase64() + "</DATA></KRTSRVRQS>");
    QCOMPARE(sink.finishedStates, QList<int>{0x400});
    QVERIFY(sink.finished.first().getMessage().contains(QLatin1String("Unable to uncompress data")));
}

void tst_COMReceivers::serviceKeepAliveAnswerIsSwallowed()
{
    Recorder sink;
    COMServiceReceiver receiver(&sink);
    receiver.setSettings(serviceSettings());
    receiver.feed(Sim::keepAliveAnswer());
    // The answer does reach receiverFinished, but with a state of its own, 0x800, by which the
    // owner can tell it from data and errors.
    QCOMPARE(sink.finishedStates, QList<int>{0x800});
}

void tst_COMReceivers::serviceDropsBytesThatCanNeverBecomeAnEnvelope()
{
    Recorder sink;
    COMServiceReceiver receiver(&sink);
    COMServiceReceiver::Settings settings = serviceSettings();
    // The declaration fed first has 38 bytes and stays under this bound; the 200 filler bytes sent
    // later exceed it.
    settings.maxLeadIn = 100;
    receiver.setSettings(settings);

    // Bytes in front of the start tag wait for it (a declaration split from its start tag is
    // no error) ...
    receiver.feed("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    QCOMPARE(sink.finished.size(), 0);
    receiver.feed("<KRTSRVRQS>a</KRTSRVRQS>");
    QCOMPARE(sink.goodPayloads(), QList<QByteArray>{QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><KRTSRVRQS>a</KRTSRVRQS>")});

    // ... but beyond the bound they are dropped with an error, keeping what may begin a tag.
    receiver.feed(QByteArray(200, 'j') + "<KRTSRV");
    QCOMPARE(sink.finishedStates.last(), 0x400);
    QCOMPARE(sink.finished.last().getMessage(), QStringLiteral("Wrong data telegramm format received. (Nr. 0)"));
    // The seven bytes "<KRTSRV" may be the start of a tag cut by the read, so they have to survive
    // the drop. Losing them would also lose the envelope completed by the next feed.
    QVERIFY(receiver.bufferedBytes() < 10);
    receiver.feed("RQS>b</KRTSRVRQS>");
    QCOMPARE(sink.goodPayloads().last(), QByteArray("<KRTSRVRQS>b</KRTSRVRQS>"));
}

// With largeData the envelope goes to a file, still packed: the same zipped envelope that
// serviceUnpacksZippedElements sees unpacked must here match the sent bytes exactly.
void tst_COMReceivers::serviceLargeDataIsDeliveredAsReceived()
{
    ZavHostSim::Codec::EnvelopeOptions options;
    options.zipElement = true;
    const QByteArray telegram = Sim::envelope("<Row>plain</Row>", options);
    Recorder sink;
    COMServiceReceiver receiver(&sink);
    COMServiceReceiver::Settings settings = serviceSettings();
    settings.largeData = true;
    receiver.setSettings(settings);
    // Steps of seven bytes are shorter than the start tag, so its name is spread over several
    // reads in this mode too.
    for (int i = 0; i < telegram.size(); i += 7)
        receiver.feed(telegram.mid(i, 7));
    QCOMPARE(sink.finishedStates, QList<int>{0x200});
    COMData data = sink.finished.first();
    QVERIFY(data.getLargeDataSupport());
    QCOMPARE(data.getDataSize(), telegram.size());
    QFile file(data.getLargeDataFileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), telegram);
}

void tst_COMReceivers::serviceEnvelopeAboveTheBoundDropsTheConnection()
{
    Recorder sink;
    COMServiceReceiver receiver(&sink);
    COMServiceReceiver::Settings settings = serviceSettings();
    settings.maxSize = 1000;
    receiver.setSettings(settings);
    receiver.feed("<KRTSRVRQS>");
    // The start tag has 11 bytes, so three reads make 911 and the fourth makes 1211, past the
    // bound of 1000. The loop stops at the abort, as an owner would stop reading, and the limit of
    // five keeps it finite.
    for (int i = 0; i < 5 && sink.aborted.isEmpty(); ++i)
        receiver.feed(QByteArray(300, 'x'));
    QVERIFY(!sink.aborted.isEmpty());
    QCOMPARE(sink.finishedStates, QList<int>{0x400});
}

void tst_COMReceivers::multiServerBrokenFrameTravelsWithTheError_data()
{
    QTest::addColumn<int>("telegramLength");
    QTest::addColumn<bool>("stxEtx");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("faulty"); // the error container's data
    QTest::newRow("letters in the length field") << 10 << false << QByteArray("00000000x1payload")
                                                 << QByteArray("00000000x1payload");
    QTest::newRow("a negative length") << 10 << false << QByteArray("-000000005hello") << QByteArray("-000000005hello");
    QTest::newRow("a length of zero") << 10 << false << QByteArray("0000000000") << QByteArray("0000000000");
    // The stream holds "0000000002ok" and then the broken frame; the error container must start at
    // the second length field.
    QTest::newRow("behind a good telegram, only the broken frame")
        << 10 << false << QByteArray("0000000002ok00000000x1rest") << QByteArray("00000000x1rest");
    QTest::newRow("behind STX, without it") << 10 << true << QByteArray("\x02" "00000000x1abc")
                                           << QByteArray("00000000x1abc");
    // The length 12 covers the four length bytes and the eight of "the rest". All of them belong
    // to the faulty data, although the frame fails on its length alone.
    QTest::newRow("a binary length above the bound")
        << -1 << false << QByteArray("\x7f\xff\xff\xff" "the rest", 12) << QByteArray("\x7f\xff\xff\xff" "the rest", 12);
    QTest::newRow("no length field to read") << 0 << false << QByteArray("hello") << QByteArray("hello");
}

// What arrived of a frame that cannot be read goes with its error container, so that the owner
// can show what came; the good telegram in front of it keeps its own bytes.
void tst_COMReceivers::multiServerBrokenFrameTravelsWithTheError()
{
    QFETCH(int, telegramLength);
    QFETCH(bool, stxEtx);
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, faulty);
    Recorder sink;
    COMMultiServerReceiver receiver(&sink);
    COMMultiServerReceiver::Settings settings = multiSettings(telegramLength, stxEtx);
    settings.maxSize = 1000;
    receiver.setSettings(settings);
    receiver.feed(stream);
    QVERIFY(!sink.finishedStates.isEmpty());
    QCOMPARE(sink.finishedStates.last(), 0x400);
    // Looks at the last container because in one row a good telegram finishes first.
    QCOMPARE(sink.finished.last().getData(), faulty);
    QCOMPARE(receiver.bufferedBytes(), 0);
}

// The byte counts in the expected lines follow from the reads: after a broken field, 7 is the
// length of "payload" without the ten field characters, and 8 is that of "the rest" without the
// four length bytes.
void tst_COMReceivers::logLinesReadAsSentences_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<int>("telegramLength");
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<bool>("connectionEnds");
    QTest::addColumn<QStringList>("lines"); // level tag and text, as the log holds them
    // Must match the values given to setPeer in the test: host "h", port 7, number 3.
    const QString peer = QStringLiteral("Host: (h:7) (Nr. 3)");
    QTest::newRow("multi-server: a length above the bound")
        << false << -1 << QList<QByteArray>{QByteArray("\x7f\xff\xff\xff" "the rest", 12)} << false
        << QStringList{QStringLiteral("ERROR  |Peer announced 2147483647 bytes, more than the bound of 1000 bytes. ") + peer,
                       QStringLiteral("WARNING|Discarding 8 received bytes: announced length above the bound. ") + peer};
    QTest::newRow("multi-server: a broken length field")
        << false << 10 << QList<QByteArray>{QByteArray("00000000x1payload")} << false
        << QStringList{QStringLiteral("WARNING|Discarding 7 received bytes: broken length field. ") + peer};
    // Ten bytes are announced and three arrive. Those three already belong to the telegram in
    // progress, hence 0 unread bytes.
    QTest::newRow("multi-server: the connection ends within a telegram")
        << false << 10 << QList<QByteArray>{QByteArray("0000000010abc")} << true
        << QStringList{QStringLiteral("INFO   |Connection ended with 0 unread bytes and a telegram in progress. ") + peer};
    QTest::newRow("service: bytes that never become an envelope")
        << true << 0 << QList<QByteArray>{QByteArray(200, 'j')} << false
        << QStringList{QStringLiteral("WARNING|Dropped 200 received bytes without \"<KRTSRVRQS\". ") + peer};
    QTest::newRow("service: an envelope without end above the bound")
        << true << 0 << QList<QByteArray>{QByteArray("<KRTSRVRQS>") + QByteArray(1000, 'x')} << false
        << QStringList{QStringLiteral("ERROR  |Envelope without end above the bound of 1000 bytes. ") + peer};
    // This is the one expected line without the peer at its end.
    QTest::newRow("service: a size above the bound")
        << true << 0 << QList<QByteArray>{QByteArray("<KRTSRVRQS size=\"5000\">")} << false
        << QStringList{QStringLiteral("WARNING|Envelope announces 5000 bytes, more than the bound of 1000 bytes: size ignored")};
    QTest::newRow("service: the connection ends within an envelope")
        << true << 0 << QList<QByteArray>{QByteArray("<KRTSRVRQS>abc")} << true
        << QStringList{QStringLiteral("INFO   |Connection ended with 0 bytes that never became a telegram and a telegram "
                                      "in progress. ") + peer};
}

// The receivers' own log lines: words, numbers and the peer each stand apart, as a sentence.
void tst_COMReceivers::logLinesReadAsSentences()
{
    QFETCH(bool, service);
    QFETCH(int, telegramLength);
    QFETCH(QList<QByteArray>, reads);
    QFETCH(bool, connectionEnds);
    QFETCH(QStringList, lines);
    const ZavTest::LogCapture log(mLogs.path(), DEBUG);
    // The '|' in front and " | file: " behind pin down the whole message, so a line with
    // additional words or a missing space does not count. An unreadable log gives -1, to keep it
    // apart from a log without the line.
    auto count = [&log](const QString &line) {
        const QString all = log.text();
        return all.isNull() ? -1 : all.count(QLatin1Char('|') + line + QStringLiteral(" | file: "));
    };
    QList<int> before;
    for (const QString &line : lines)
        before << count(line);
    // Without this check a log that could not be read at first (-1) and then lacks the line (0)
    // would satisfy the comparison with before + 1.
    QVERIFY(!before.contains(-1));

    Recorder sink;
    if (service) {
        COMServiceReceiver receiver(&sink);
        COMServiceReceiver::Settings settings = serviceSettings();
        settings.maxSize = 1000;
        settings.maxLeadIn = 100;
        receiver.setSettings(settings);
        // Set before the first feed, since the lines written while reading already name the peer.
        receiver.setPeer(QStringLiteral("h"), 7, 3);
        for (const QByteArray &bytes : reads)
            receiver.feed(bytes);
        // The end of a connection is played by reset(), which is expected to log what was still
        // open.
        if (connectionEnds)
            receiver.reset();
    } else {
        COMMultiServerReceiver receiver(&sink);
        COMMultiServerReceiver::Settings settings = multiSettings(telegramLength, false);
        settings.maxSize = 1000;
        receiver.setSettings(settings);
        receiver.setPeer(QStringLiteral("h"), 7, 3);
        for (const QByteArray &bytes : reads)
            receiver.feed(bytes);
        if (connectionEnds)
            receiver.reset();
    }
    // Exactly one more than before: a missing line fails, and so does one that is logged twice.
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(count(lines.at(i)) == before.at(i) + 1, qPrintable(QStringLiteral("no line \"%1\"").arg(lines.at(i))));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_COMReceivers)
#include "tst_comreceivers.moc"
