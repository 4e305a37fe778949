// Channel messages and the channel base: shared records, large-data mode, channel numbers.

#include "comchannel.h"
#include "comdata.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

// Exercises message handles that share one record, and the numbering of channels, without opening
// a connection. A record keeps appended bytes in memory or, in large-data mode, in a temporary
// file that lasts as long as the last handle. Qt Test runs the private slots as tests, and a slot
// ending in _data fills the table for the slot it is named after. The tests build their own
// objects but share the process, so the one that changes TMPDIR puts it back, and channel numbers
// are compared with the number read at the start.
class tst_COMData : public QObject
{
    Q_OBJECT

private slots:
    void newMessageIsInStateNew();
    void copiesShareOneRecord();
    void twoHandlesInTwoThreadsDoNotRace();
    void splitKeepsTheHead_data();
    void splitKeepsTheHead();
    void largeDataGoesToATemporaryFile();
    void largeDataFallsBackToMemoryWithoutTemporaryFolder();
    void channelNumbersCountLiveChannels();
};

void tst_COMData::newMessageIsInStateNew()
{
    const COMData data;
    QCOMPARE(int(data.getDataStates()), 0x1);
    QVERIFY(data.testDataState(COMDataContainer::DataNew));
    // Zero asks whether no state is set at all: false here because 0x1 is set, true below once the
    // flags are cleared.
    QVERIFY(!data.testDataState(COMDataContainer::DataState(0)));
    QVERIFY(!data.getZip());
    QVERIFY(!data.getReceipt());
    QVERIFY(!data.isInitialTelegram());
    QCOMPARE(data.getTotalLength(), 0);
    QVERIFY(data.getMessage().isEmpty());

    COMData none;
    none.setDataStates(COMDataContainer::DataStates());
    QVERIFY(none.testDataState(COMDataContainer::DataState(0)));
    none.setDataStates(COMDataContainer::DataStates(0x8400));
    QVERIFY(none.testDataState(COMDataContainer::DataTimeout));
    // A mask of several bits matches only if all of them are set: 0x8400 lacks the 0x1 of 0x8401.
    QVERIFY(!none.testDataState(COMDataContainer::DataState(0x8401)));
}

void tst_COMData::copiesShareOneRecord()
{
    COMData first(QByteArray("abc"));
    COMData copy = first;
    // Setting replaces the whole set instead of adding to it: the initial 0x1 is gone and 0x200
    // stands alone.
    copy.setDataStates(COMDataContainer::DataComplete);
    copy.appendData(QByteArray("def"));
    copy.setMessage(QStringLiteral("done"));
    QCOMPARE(int(first.getDataStates()), 0x200);
    QCOMPARE(first.getData(), QByteArray("abcdef"));
    QCOMPARE(first.getMessage(), QStringLiteral("done"));
    QVERIFY(first.sharesRecordWith(copy));

    COMData other(QByteArray("xyz"));
    // Assignment moves the handle to the other record; the record it leaves keeps its contents for
    // the handles still on it.
    copy = other;
    QVERIFY(copy.sharesRecordWith(other));
    QVERIFY(!copy.sharesRecordWith(first));
    QCOMPARE(first.getData(), QByteArray("abcdef"));

    // Latin-1 bytes of a text; outside Latin-1 becomes "?".
    COMData text;
    text.appendData(QString::fromUtf8("\xc3\xa9\xe2\x82\xac"));
    QCOMPARE(text.getData(), QByteArray("\xe9?"));
}

void tst_COMData::twoHandlesInTwoThreadsDoNotRace()
{
    // The record carries the lock: each thread works through its own copy of the handle.
    COMData shared;
    COMData a = shared;
    COMData b = shared;
    const QByteArray piece(16, 'x');
    // The handle comes by value, the piece by reference, so both threads must be joined before the
    // piece goes out of scope.
    auto writer = [&piece](COMData handle) {
        for (int i = 0; i < 5000; ++i) {
            handle.appendData(piece);
            handle.setTotalLength(handle.getDataSize());
        }
    };
    std::thread t1(writer, a);
    std::thread t2(writer, b);
    t1.join();
    t2.join();
    // 160000 bytes; a lost append would make it less. The total length is not compared, since
    // reading the size and storing it are two calls and the other thread may append between them.
    QCOMPARE(shared.getDataSize(), 2 * 5000 * piece.size());
}

void tst_COMData::splitKeepsTheHead_data()
{
    QTest::addColumn<bool>("largeData");
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QByteArray>("head");

    QTest::newRow("in memory, cut in the middle") << false << 3 << QByteArray("defg") << QByteArray("abc");
    QTest::newRow("in memory, cut at the end changes nothing") << false << 7 << QByteArray() << QByteArray("abcdefg");
    QTest::newRow("in memory, cut beyond the end changes nothing") << false << 99 << QByteArray() << QByteArray("abcdefg");
    QTest::newRow("in a file, cut in the middle") << true << 3 << QByteArray("defg") << QByteArray("abc");
    QTest::newRow("in a file, cut beyond the end neither grows nor shrinks it") << true << 99 << QByteArray()
                                                                                << QByteArray("abcdefg");
}

void tst_COMData::splitKeepsTheHead()
{
    QFETCH(bool, largeData);
    QFETCH(int, at);
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, head);

    COMData data(largeData);
    QCOMPARE(data.getLargeDataSupport(), largeData);
    data.appendData(QByteArray("abcdefg"));
    QCOMPARE(data.split(at), tail);
    QCOMPARE(data.getDataSize(), head.size());
    if (largeData) {
        // In this mode getData() does not give the appended bytes, so the file is read by name. A
        // second QFile sees only what has really been written out, not what is still buffered.
        QFile file(data.getLargeDataFileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), head);
    } else {
        QCOMPARE(data.getData(), head);
    }
}

void tst_COMData::largeDataGoesToATemporaryFile()
{
    QString fileName;
    {
        COMData data(QByteArray("in memory"), true);
        QVERIFY(data.getLargeDataSupport());
        QVERIFY(data.getDevice());
        fileName = data.getLargeDataFileName();
        QVERIFY(QFileInfo(fileName).fileName().startsWith(QLatin1String("COMData")));
        // The payload given to the constructor stays in memory; appended bytes go to the file.
        QCOMPARE(data.getDataSize(), 0);
        data.appendData(QByteArray("<KRTSRVRQS>payload</KRTSRVRQS>"));
        // 11 bytes of opening tag, 7 of payload and 12 of closing tag; hence the positions 11 and
        // 18 below, counted from the start of the file even when the search begins at 5.
        QCOMPARE(data.getDataSize(), 30);
        QCOMPARE(data.getData(), QByteArray("in memory"));

        const qint64 position = data.getDevice()->pos();
        QCOMPARE(data.indexOf(QByteArray("</KRTSRVRQS>"), 0), 18);
        QCOMPARE(data.indexOf(QStringLiteral("payload"), 5), 11);
        QCOMPARE(data.indexOf(QByteArray("missing"), 0), -1);
        QCOMPARE(data.getDevice()->pos(), position);
        QVERIFY(QFile::exists(fileName));
    }
    // The last handle removes the file.
    QVERIFY(!QFile::exists(fileName));
}

void tst_COMData::largeDataFallsBackToMemoryWithoutTemporaryFolder()
{
    const QByteArray saved = qgetenv("TMPDIR");
    // A folder that exists but takes no files, even for root.
    qputenv("TMPDIR", "/proc");
    COMData data(true);
    // A null value means the variable was unset, an empty one that it was set to nothing. It is
    // restored before the checks because a failing QVERIFY leaves the function at once.
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);

    QVERIFY(!data.getLargeDataSupport());
    QVERIFY(!data.getDevice());
    QVERIFY(data.getLargeDataFileName().isEmpty());
    data.appendData(QByteArray("kept in memory"));
    QCOMPARE(data.getData(), QByteArray("kept in memory"));
}

void tst_COMData::channelNumbersCountLiveChannels()
{
    const int before = COMChannel::lastInternalNumber();
    auto first = std::make_unique<COMChannel>(COMChannel::MultiServer);
    auto second = std::make_unique<COMChannel>(COMChannel::DataChannel);
    auto third = std::make_unique<COMChannel>();
    QCOMPARE(first->getInternalNumber(), before + 1);
    QCOMPARE(second->getInternalNumber(), before + 2);
    QCOMPARE(third->getInternalNumber(), before + 3);
    QCOMPARE(int(second->getCOMOptions()), 0xc);
    QCOMPARE(int(first->getInfoLevel()), 4);

    second.reset();
    const COMChannel fourth(COMChannel::ServiceRequest);
    // Numbers follow the count of live channels and are not unique: starting from 0, three
    // channels get 1, 2 and 3, ending the second leaves two, and the fourth gets 3, which the
    // third still holds.
    QCOMPARE(fourth.getInternalNumber(), before + 3); // numbers come back after channels end
    QCOMPARE(COMChannel::lastInternalNumber(), before + 3);
}

QTEST_GUILESS_MAIN(tst_COMData)
#include "tst_comdata.moc"
