// The command record between the print manager and its workers: its exact bytes, its checksum,
// and that a record which does not decode completely is refused rather than half read.
#include "comdata.h"
#include "ipccmd.h"

#include <QDataStream>
#include <QtTest>

// Slots ending in _data fill the table for the slot of the same name, which then runs once per
// row. The tests need neither a socket nor an event loop, because a record is encoded and decoded
// in memory.
class tst_IpcCmd : public QObject
{
    Q_OBJECT

private slots:
    void defaultRecordIsFiftyBytes();
    void answerWritesNullArrays();
    void jobNameLength_data();
    void jobNameLength();
    void checkValue();
    void checksumAsQt_data();
    void checksumAsQt();
    void roundTripKeepsEveryField();
    void incompleteRecordsRefused_data();
    void incompleteRecordsRefused();
    void trailingBytesIgnored();
    void streamOperatorsLeaveVersionToCaller();
};

// Pins the layout byte by byte, numbers with the high byte first: 4+8+4+4+4+4+4+6+4+4+4 = 50. The
// job name's length stands at offset 12, which the later tests patch, and the three array lengths
// fill the last 12 bytes.
void tst_IpcCmd::defaultRecordIsFiftyBytes()
{
    IpcCmd cmd;
    COMData data(false);
    data << cmd;
    const QByteArray expected = QByteArray::fromHex("0000000B"
                                                    "0000000000000000"
                                                    "00000000"
                                                    "00000000"
                                                    "0000001E"
                                                    "00000000"
                                                    "FFFFFFFF"
                                                    "000000000000"
                                                    "00000000"
                                                    "00000000"
                                                    "00000000");
    QCOMPARE(data.getData().size(), 50);
    QCOMPARE(data.getData().toHex(), expected.toHex());
}

// Null and empty arrays must stay distinguishable on the wire: null is written as the length
// FFFFFFFF, empty as 0. Neither is followed by data, so the difference lies in the length field
// alone.
void tst_IpcCmd::answerWritesNullArrays()
{
    IpcCmd cmd;
    cmd.setXmlData(QByteArray());
    cmd.setXslData(QByteArray());
    cmd.setResultData(QByteArray(""));
    const QByteArray bytes = cmd.encode();
    // The three array length fields close the record: null, null, empty.
    QCOMPARE(bytes.right(12).toHex(), QByteArray("ffffffffffffffff00000000"));
    IpcCmd back;
    QVERIFY(back.decode(bytes));
    QVERIFY(back.getXmlData().isNull());
    QVERIFY(!back.getResultData().isNull());
}

void tst_IpcCmd::jobNameLength_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("a null name is FF FF FF FF") << QString() << 50 << QByteArray("ffffffff");
    QTest::newRow("an empty name is a zero length") << QStringLiteral("") << 50 << QByteArray("00000000");
    // The length counts bytes, not characters: two UTF-16 units give 00000004, then 004A and 00F6.
    // The record grows by those four bytes from 50 to 54.
    QTest::newRow("a name of n units takes 4 + 2n bytes")
        << QStringLiteral("Jö") << 54 << QByteArray("00000004004a00f6");
}

void tst_IpcCmd::jobNameLength()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QByteArray, field);
    IpcCmd cmd;
    cmd.setJobName(name);
    const QByteArray bytes = cmd.encode();
    QCOMPARE(bytes.size(), size);
    // The expected field is hex text with two digits per byte, so half its length is cut out: 16
    // digits compare 8 bytes from offset 12.
    QCOMPARE(bytes.mid(12, field.size() / 2).toHex(), field);
}

void tst_IpcCmd::checkValue()
{
    // 0x906E is the published check value of the CRC-16 that qChecksum computes by default. Null
    // and empty input both have to give 0.
    QCOMPARE(IpcCmd::checksum(QByteArrayLiteral("123456789")), quint16(0x906E));
    QCOMPARE(IpcCmd::checksum(QByteArray()), quint16(0));
    QCOMPARE(IpcCmd::checksum(QByteArray("")), quint16(0));
}

void tst_IpcCmd::checksumAsQt_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("offset");
    // Ten lengths at two offsets give 20 rows. The lengths lie on both sides of 8 and 16, where a
    // loop that takes several bytes at a time changes over to its remainder.
    for (const int length : {1, 2, 7, 8, 9, 15, 16, 17, 1000, 51203})
        for (const int offset : {0, 3})
            QTest::addRow("%d bytes from %d", length, offset) << length << offset;
}

// Workers and print managers of other builds compute the same value over any bytes, also when
// the data do not start on a word boundary.
void tst_IpcCmd::checksumAsQt()
{
    QFETCH(int, length);
    QFETCH(int, offset);
    QByteArray buffer(length + offset, '\0');
    // A fixed seed makes the xorshift bytes the same in each run, so a failing row can be
    // repeated.
    quint32 seed = 2463534242u;
    for (char &c : buffer) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        c = char(seed);
    }
    // fromRawData does not copy, so the checksum really starts at the shifted address. The buffer
    // has to outlive this array.
    const QByteArray data = QByteArray::fromRawData(buffer.constData() + offset, length);
    QCOMPARE(IpcCmd::checksum(data), qChecksum(data.constData(), uint(data.size())));
}

// Encodes, decodes and encodes again: equal bytes prove the fields that have no getter check
// below. The null XSL array matters here, since reading it back as empty would turn its FFFFFFFF
// into 00000000.
void tst_IpcCmd::roundTripKeepsEveryField()
{
    IpcCmd cmd;
    cmd.setCommand(IpcCmd::PrintJobDone);
    cmd.setJobName(QStringLiteral("LAYOUT-OUTQ-ID7 "));
    cmd.setOutput(30);
    cmd.setXmlData("<a/>");
    cmd.setXslData(QByteArray());
    cmd.setResultData("%PDF-1.4");
    cmd.setXmlChecksum(qint16(IpcCmd::checksum("<a/>")));
    cmd.setResultChecksum(qint16(-2));
    // Needs more than 32 bits and a sign, so a number field that is narrowed on the way shows up
    // in the getter check.
    cmd.setJobNumber(Q_INT64_C(-5000000000));
    cmd.setTransferKeepAlive(2000);
    cmd.setFopId(12);
    cmd.setLogLevel(4);
    COMData data(false);
    data << cmd;
    IpcCmd back;
    data >> back;
    QVERIFY2(back.isDecoded(), qPrintable(back.decodeError()));
    COMData again(false);
    again << back;
    QCOMPARE(again.getData(), data.getData());
    QCOMPARE(back.getJobNumber(), Q_INT64_C(-5000000000));
    QCOMPARE(back.getResultChecksum(), qint16(-2));
    QCOMPARE(back.getFopId(), 12);
}

void tst_IpcCmd::incompleteRecordsRefused_data()
{
    QTest::addColumn<QByteArray>("payload");
    IpcCmd cmd;
    cmd.setJobName(QStringLiteral("job"));
    cmd.setResultData("result");
    // The name adds 6 bytes and the result 6 more, so the whole record is 62 bytes long. The rows
    // below cut or patch this one valid record, which leaves a single cause for each refusal.
    const QByteArray full = cmd.encode();
    QTest::newRow("an empty payload") << QByteArray();
    QTest::newRow("a record cut in its last array") << full.left(full.size() - 1);
    QTest::newRow("a record cut in its numbers") << full.left(10);
    QByteArray longName = full;
    // The claimed length is even on purpose: the row has to fail because the payload is too short,
    // not because of an odd byte count.
    longName.replace(12, 4, QByteArray::fromHex("7FFFFFFE"));
    QTest::newRow("a job name longer than the payload") << longName;
    QByteArray oddName = full;
    oddName.replace(12, 4, QByteArray::fromHex("00000003"));
    QTest::newRow("a job name of an odd byte count") << oddName;
    QByteArray longArray = full;
    // The result is the last array: 4 length bytes and the 6 bytes of "result" put its length
    // field 10 bytes before the end.
    longArray.replace(full.size() - 10, 4, QByteArray::fromHex("7FFFFFF0"));
    QTest::newRow("a result longer than the payload") << longArray;
    QTest::newRow("garbage") << QByteArray(7, char(0xA5));
}

void tst_IpcCmd::incompleteRecordsRefused()
{
    QFETCH(QByteArray, payload);
    IpcCmd cmd;
    // Set to a value other than the default, so that the checks below can tell a reset record from
    // one that was left untouched.
    cmd.setCommand(IpcCmd::Close);
    COMData data(payload, false);
    data >> cmd;
    QVERIFY(!cmd.isDecoded());
    QVERIFY(!cmd.decodeError().isEmpty());
    // Nothing of the broken record is kept: the record is back at its defaults.
    QCOMPARE(cmd.getCommand(), int(IpcCmd::PrintJob));
    QCOMPARE(cmd.getLogLevel(), -1);
    // QString compares null and empty as equal, so this accepts either form of the missing name.
    QCOMPARE(cmd.getJobName(), QString());
}

// Decoding stops after the last array and does not demand that the payload ends there, so a longer
// record from the other side is still accepted.
void tst_IpcCmd::trailingBytesIgnored()
{
    IpcCmd cmd;
    cmd.setCommand(IpcCmd::KeepAlive);
    IpcCmd back;
    QVERIFY(back.decode(cmd.encode() + "tail"));
    QCOMPARE(back.getCommand(), int(IpcCmd::KeepAlive));
}

void tst_IpcCmd::streamOperatorsLeaveVersionToCaller()
{
    IpcCmd cmd;
    cmd.setJobName(QStringLiteral("x"));
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // The operators use the version that the stream already has, so writer and reader must
        // both set StreamVersion. With it the bytes equal those of encode().
        stream.setVersion(IpcCmd::StreamVersion);
        stream << cmd;
    }
    QCOMPARE(bytes, cmd.encode());
    QDataStream in(bytes);
    in.setVersion(IpcCmd::StreamVersion);
    IpcCmd back;
    in >> back;
    QVERIFY(back.isDecoded());
    QCOMPARE(back.getJobName(), QStringLiteral("x"));
}

QTEST_GUILESS_MAIN(tst_IpcCmd)
#include "tst_ipccmd.moc"
