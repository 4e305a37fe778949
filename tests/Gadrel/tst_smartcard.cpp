// Smart-card reader element and worker against a scripted PC/SC: UID formatting, the reader
// chosen by name, a card put on, left, taken away and put back, every failure text, the protocol
// of the card used for the transmit, and a stop that ends the polling so the thread can be joined.

#include "gadreltestsupport.h"

#include "pcscapi.h"
#include "smartcardreader.h"
#include "smartcardworker.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QtTest>
#include "testsupport.h"

using GadrelTest::DeviceScreen;

namespace {

// A reader list and one card slot, used from the worker's thread.
class FakePcsc : public PcscApi
{
public:
    // The handle is filled in even when a failure code is returned, so a caller has to go by the
    // code. A step without an entry in codes returns 0, because QHash::value gives a default-made
    // quint32.
    quint32 establishContext(quintptr *context) override
    {
        QMutexLocker lock(&mutex);
        calls << QStringLiteral("establish");
        *context = 42;
        return codes.value(QStringLiteral("establish"));
    }
    // The list is handed over on failure too. The calls recorded here let the failure rows prove
    // that a failed listing is not followed by a free.
    quint32 listReaders(quintptr, QByteArray *list) override
    {
        QMutexLocker lock(&mutex);
        calls << QStringLiteral("list");
        *list = readers;
        return codes.value(QStringLiteral("list"));
    }
    quint32 freeMemory(quintptr) override
    {
        QMutexLocker lock(&mutex);
        calls << QStringLiteral("free");
        return codes.value(QStringLiteral("free"));
    }
    // Counts before looking for a card, so polls of an empty reader count as well; waitPolls
    // depends on that. It leaves no entry in calls, which therefore stays a short list of context
    // steps however long the polling runs.
    quint32 connect(quintptr, const QByteArray &reader, quintptr *card, quint32 *protocol) override
    {
        QMutexLocker lock(&mutex);
        ++connects;
        connectedReader = reader;
        if (response.isEmpty())
            return 0x8010000C; // no card
        *card = 7;
        *protocol = cardProtocol;
        return Success;
    }
    // Answers with the stored response whatever the command was; the command is kept so that the
    // test can compare it afterwards.
    quint32 transmit(quintptr, quint32 protocol, const QByteArray &command, QByteArray *answer) override
    {
        QMutexLocker lock(&mutex);
        // Noted before the check below, so an attempt with the wrong protocol stays visible even
        // though it is refused.
        transmitProtocols << protocol;
        lastCommand = command;
        // A T=0 card refuses the control information of T=1.
        if (protocol != cardProtocol)
            return 0x80100008;
        *answer = response;
        return Success;
    }
    quint32 disconnect(quintptr) override
    {
        QMutexLocker lock(&mutex);
        ++disconnects;
        return Success;
    }
    quint32 releaseContext(quintptr) override
    {
        QMutexLocker lock(&mutex);
        calls << QStringLiteral("release");
        return codes.value(QStringLiteral("release"));
    }

    // An empty answer means that no card lies on the reader. Otherwise the last two bytes are the
    // status word: 04A12B5C9000 is the UID 04 A1 2B 5C followed by 90 00.
    void setCard(const QByteArray &answer)
    {
        QMutexLocker lock(&mutex);
        response = answer;
    }
    int connectCount()
    {
        QMutexLocker lock(&mutex);
        return connects;
    }
    // Returns a copy made under the lock, so the caller can search it while the worker goes on
    // appending.
    QStringList callList()
    {
        QMutexLocker lock(&mutex);
        return calls;
    }

    // Public because cardOnAndOff locks it to read several fields at once. It is not recursive:
    // calling connectCount or callList while holding it would deadlock.
    QMutex mutex;
    // Names end with a null byte and the list ends with a second one. The length 38 is 18 + 1 + 17
    // + 1 + 1; without it the array would stop after the first name. The wanted reader comes
    // second, so taking the first one would be noticed.
    QByteArray readers = QByteArray("Other Reader 00 00\0Virtual PCD 00 00\0\0", 38);
    // Return codes by step name, such as "list". Filled before the worker starts reading.
    QHash<QString, quint32> codes;
    QByteArray response;
    quint32 cardProtocol = ProtocolT1;
    QList<quint32> transmitProtocols;
    QByteArray lastCommand;
    QByteArray connectedReader;
    QStringList calls;
    int connects = 0;
    int disconnects = 0;
};

} // namespace

class TestSmartCard : public QObject
{
    Q_OBJECT

private:
    // Replaced before every test and data row, so counters start at 0. PcscApi gets the plain
    // pointer, hence the object must outlive the worker threads that use it.
    std::unique_ptr<FakePcsc> pcsc;

    // Waits until the worker has polled a few more times.
    void waitPolls(int more)
    {
        // Counting connects instead of sleeping keeps the wait independent of the machine's speed.
        // The last counted poll may still be under way, so callers ask for several to have some
        // that are finished.
        const int target = pcsc->connectCount() + more;
        ZAV_TRY_VERIFY(pcsc->connectCount() >= target);
    }

private slots:
    void init()
    {
        pcsc = std::make_unique<FakePcsc>();
        PcscApi::setInstance(pcsc.get());
    }
    // The threads are joined first. In the other order a worker could still be polling while the
    // scripted instance is taken away.
    void cleanup()
    {
        GadrelObjectInterface::endWorkerThreads();
        PcscApi::setInstance(nullptr);
    }

    // The separator stands between bytes and never at the ends, so a single byte shows none.
    // Digits are upper case, two per byte, and no bytes give an empty text.
    void uidText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text");
        QTest::newRow("colon between bytes") << QByteArray::fromHex("04A12B5C") << QStringLiteral(":") << QStringLiteral("04:A1:2B:5C");
        QTest::newRow("no separator") << QByteArray::fromHex("04A12B5C") << QString() << QStringLiteral("04A12B5C");
        QTest::newRow("leading zero kept") << QByteArray::fromHex("0A") << QStringLiteral("-") << QStringLiteral("0A");
        QTest::newRow("no bytes") << QByteArray() << QStringLiteral(":") << QString();
    }
    void uidText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, separator);
        QFETCH(QString, text);
        QCOMPARE(SmartCardWorker::formatUid(bytes, separator), text);
    }

    // Goes through one continuous session: card on, left lying, removed, the same card again,
    // another card without a gap, a bad status word and finally the stop. The counts build on each
    // other, so the order of the steps matters.
    void cardOnAndOff()
    {
        // Differs from the fake's default T1. A worker with a fixed T1 would have its transmit
        // refused here and no UID would arrive.
        pcsc->cardProtocol = PcscApi::ProtocolT0;
        SmartCardWorker worker({{QStringLiteral("deviceName"), QStringLiteral("Virtual PCD 00 00")},
                                {QStringLiteral("uidSep"), QStringLiteral(":")}});
        worker.setPollInterval(2);
        // Received in this thread (queued), so the lists are never written while read.
        QStringList uids;
        int released = 0;
        int messages = 0;
        // Declared after the variables that the lambdas capture, so it is destroyed before them
        // and takes its connections along.
        QObject sink;
        connect(&worker, &SmartCardWorker::signalDataAvailable, &sink, [&uids](QString uid) { uids << uid; });
        connect(&worker, &SmartCardWorker::signalCardReleased, &sink, [&released] { ++released; });
        connect(&worker, &DeviceWorker::signalMessage, &sink, [&messages] { ++messages; });
        pcsc->setCard(QByteArray::fromHex("04A12B5C9000"));
        // Queued, so that readData runs in the worker's thread and not in the test's.
        QMetaObject::invokeMethod(&worker, "readData", Qt::QueuedConnection);
        ZAV_TRY_COMPARE(uids.size(), 1);
        QCOMPARE(uids.first(), QStringLiteral("04:A1:2B:5C"));
        waitPolls(5);
        // Delivers reports still waiting in this thread's queue; a second report of the same card
        // would otherwise be missed by the next check.
        QCoreApplication::processEvents();
        QCOMPARE(uids.size(), 1); // a card left on the reader is reported once
        QCOMPARE(released, 0);
        pcsc->setCard(QByteArray());
        ZAV_TRY_COMPARE(released, 1);
        waitPolls(5);
        QCoreApplication::processEvents();
        QCOMPARE(released, 1);
        pcsc->setCard(QByteArray::fromHex("04A12B5C9000"));
        // After a release the same UID counts as a new card and is reported again.
        ZAV_TRY_COMPARE(uids.size(), 2);
        pcsc->setCard(QByteArray::fromHex("0A0B9000"));
        // Exchanging the card between polls gives a new UID without a release, which is why
        // released is still 1 further down.
        ZAV_TRY_COMPARE(uids.size(), 3);
        QCOMPARE(uids.last(), QStringLiteral("0A:0B"));
        // A wrong status word changes nothing.
        pcsc->setCard(QByteArray::fromHex("0A0B6A82"));
        // The answer 0A0B6A82 has bytes in front of its status word, but they must lead neither to
        // a report nor to a release.
        waitPolls(5);
        QCoreApplication::processEvents();
        QCOMPARE(uids.size(), 3);
        QCOMPARE(released, 1);
        QCOMPARE(messages, 0);
        {
            // The inner scope gives the mutex back before the steps below, which need it in
            // callList and connectCount.
            QMutexLocker lock(&pcsc->mutex);
            QCOMPARE(pcsc->connectedReader, QByteArray("Virtual PCD 00 00"));
            QCOMPARE(pcsc->lastCommand, QByteArray::fromHex("FFCA000000"));
            QVERIFY(!pcsc->transmitProtocols.contains(PcscApi::ProtocolT1));
        }
        // A stop ends the polling; the thread then ends by quit and wait.
        QMetaObject::invokeMethod(&worker, "slotStopProcessing", Qt::QueuedConnection);
        ZAV_TRY_VERIFY(pcsc->callList().contains(QStringLiteral("release")));
        // Taken once the release was seen, so any later connect would make the last comparison
        // fail.
        const int polls = pcsc->connectCount();
        QThread *thread = worker.ownThread();
        worker.stopOwnThread();
        // The old pointer is compared with null and not followed, since the thread may be gone. A
        // worker that had a thread must have none now.
        QVERIFY(thread == nullptr || !worker.ownThread());
        QCOMPARE(pcsc->connectCount(), polls);
    }

    // Each row names the failing step, its code, the wanted reader, the expected text and the full
    // call sequence. Without a context there is nothing to release; once it exists, the release
    // comes last even when listing or freeing failed.
    void failures_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("no context") << QStringLiteral("establish") << quint32(0x80100001) << QStringLiteral("Virtual PCD 00 00")
                                    << QStringLiteral("readData | Failed SCardEstablishContext.")
                                    << QStringList{QStringLiteral("establish")};
        QTest::newRow("no reader attached") << QStringLiteral("list") << quint32(PcscApi::NoReadersAvailable)
                                            << QStringLiteral("Virtual PCD 00 00") << QStringLiteral("readData | Reader is not in groups.")
                                            << QStringList{QStringLiteral("establish"), QStringLiteral("list"), QStringLiteral("release")};
        QTest::newRow("list fails") << QStringLiteral("list") << quint32(0x80100001) << QStringLiteral("Virtual PCD 00 00")
                                    << QStringLiteral("readData | Failed SCardListReaders.")
                                    << QStringList{QStringLiteral("establish"), QStringLiteral("list"), QStringLiteral("release")};
        QTest::newRow("reader of another name, freeing fails")
            << QStringLiteral("free") << quint32(0x80100001) << QStringLiteral("Missing Reader")
            << QStringLiteral("readData | Failed SCardFreeMemory.")
            << QStringList{QStringLiteral("establish"), QStringLiteral("list"), QStringLiteral("free"), QStringLiteral("release")};
        // An empty step name sets no error code. A reader that is not found is itself no error:
        // the list is freed, the context released and no message sent.
        QTest::newRow("reader of another name: nothing reported")
            << QString() << quint32(0) << QString() << QString()
            << QStringList{QStringLiteral("establish"), QStringLiteral("list"), QStringLiteral("free"), QStringLiteral("release")};
        QTest::newRow("releasing fails") << QStringLiteral("release") << quint32(0x80100001) << QStringLiteral("Missing Reader")
                                         << QStringLiteral("readData | Failed SCardReleaseContext.")
                                         << QStringList{QStringLiteral("establish"), QStringLiteral("list"), QStringLiteral("free"),
                                                        QStringLiteral("release")};
    }
    void failures()
    {
        QFETCH(QString, failing);
        QFETCH(quint32, code);
        QFETCH(QString, reader);
        QFETCH(QString, text);
        QFETCH(QStringList, calls);
        if (!failing.isEmpty())
            pcsc->codes.insert(failing, code);
        SmartCardWorker worker({{QStringLiteral("deviceName"), reader}});
        QStringList messages;
        QStringList warnings;
        // With the test object as receiver the lambda runs in this thread, while the waiting
        // macros below process events.
        connect(&worker, &DeviceWorker::signalMessage, this, [&messages](Duravo::PopupMessageType type, QString message) {
            messages << QStringLiteral("%1|%2").arg(int(type)).arg(message);
        });
        connect(&worker, &DeviceWorker::signalGadrelLog, this, [&warnings](int level, QString, QString file, int, QString line) {
            if (level == WARNING && file == QLatin1String("smartcardworker"))
                warnings << line;
        });
        QMetaObject::invokeMethod(&worker, "readData", Qt::QueuedConnection);
        ZAV_TRY_COMPARE(pcsc->callList(), calls);
        ZAV_TRY_COMPARE(messages.size(), text.isEmpty() ? 0 : 1);
        if (!text.isEmpty()) {
            // The text is prefixed with the number of the popup type, as in "8|readData | Failed
            // SCardFreeMemory."
            QCOMPARE(messages.first(), QStringLiteral("8|") + text);
            ZAV_TRY_COMPARE(warnings, QStringList{text});
        }
        worker.stopOwnThread();
        // None of the rows gets as far as a card, so connect must not have been called.
        QCOMPARE(pcsc->connectCount(), 0);
    }

    // Runs two elements from screen XML side by side, one with a reader name and one without, each
    // with its own worker.
    void elementFromScreen()
    {
        GadrelTest::BoxRecorder boxes;
        pcsc->setCard(QByteArray::fromHex("DEADBEEF9000"));
        DeviceScreen screen;
        QVERIFY(screen.parseDevices(QStringLiteral(
            "<GADREL:SmartCardReader Name=\"card\" deviceName=\"Virtual PCD 00 00\" uidSep=\" \"/>"
            "<GADREL:SmartCardReader Name=\"plain\"/>")));
        auto *element = screen.find<SmartCardReader>(QStringLiteral("card"));
        auto *plain = screen.find<SmartCardReader>(QStringLiteral("plain"));
        QVERIFY(element && plain && element->worker() && plain->worker());
        // No deviceID is given in the XML, so it is put together from a fixed prefix and
        // deviceName; without a name just the prefix remains.
        QCOMPARE(element->parameters().value(QStringLiteral("deviceID")).toString(),
                 QStringLiteral("SMARTCARDDEADER-Virtual PCD 00 00"));
        QCOMPARE(plain->parameters().value(QStringLiteral("deviceID")).toString(), QStringLiteral("SMARTCARDDEADER-"));
        QVERIFY(!plain->parameters().contains(QStringLiteral("uidSep")));
        QVERIFY(plain->worker()->ownThread());
        QSignalSpy uids(element, &SmartCardReader::signalDataAvailable);
        QVERIFY(uids.wait(ZavTest::hangBoundMs()));
        QCOMPARE(uids.first().first().toString(), QStringLiteral("DE AD BE EF"));
        element->slotStopProcessing(QString());
        // One release belongs to "plain", which finds no reader under its name, the other to the
        // stopped "card".
        ZAV_TRY_VERIFY(pcsc->callList().count(QStringLiteral("release")) == 2);
        // A stop of the capture is not the element's end: the reader reads on.
        pcsc->setCard(QByteArray::fromHex("CAFE9000"));
        ZAV_TRY_COMPARE(uids.size(), 2);
        QCOMPARE(uids.last().first().toString(), QStringLiteral("CA FE"));
        // Three contexts: one for "plain", one for the first reading of "card" and one for its
        // reading after the stop.
        QCOMPARE(pcsc->callList().count(QStringLiteral("establish")), 3);
        // Leaving the application joins every worker thread.
        GadrelObjectInterface::endWorkerThreads();
        QVERIFY(!element->worker()->ownThread());
        QCOMPARE(boxes.boxes, QStringList());
    }
};

QTEST_MAIN(TestSmartCard)
#include "tst_smartcard.moc"
