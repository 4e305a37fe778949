// PC/SC through pcsc-lite against a real pcscd: the reader list as the daemon gives it, the
// protocol a card connects with, and the smart-card worker reading the UID of a virtual card put
// on, taken off and put back on a virtual reader (T=0 and T=1 cards). The daemon, the reader
// driver and the card run in private namespaces (pcscdsandbox.py); a machine that cannot run
// them skips these tests with the reason, while a daemon that ends or never gets ready fails them.

#include "gadreltestsupport.h"

#include "pcscapi.h"
#include "smartcardworker.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include "testsupport.h"

namespace {

// Bounds for waits on the daemon and the card: generous, since a loaded machine may take
// seconds; they only end a test that would otherwise hang.
constexpr int kDaemonWait = 60000;
constexpr int kCardWait = 20000;

// pcscd, the virtual reader and the card, driven through the sandbox script's stdin and stdout.
class PcscdSandbox
{
public:
    enum Outcome { Ready, Skipped, Failed };

    ~PcscdSandbox() { stop(); }

    Outcome start(QString *why)
    {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/bin/python3"))) {
            *why = QStringLiteral("unshare (util-linux) and /usr/bin/python3 are needed");
            return Skipped;
        }
        if (!mFolder.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return Failed;
        }
        // A Unix socket path holds at most 107 bytes.
        if (socketPath().toLocal8Bit().size() > 107) {
            *why = QStringLiteral("the temporary folder's path is too long for a socket: ") + socketPath();
            return Skipped;
        }
        mProcess.start(unshare, {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                                 QStringLiteral("--net"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                                 QStringLiteral("--kill-child"), QStringLiteral("/usr/bin/python3"),
                                 QStringLiteral(PCSCD_SANDBOX_SCRIPT), mFolder.path()});
        if (!mProcess.waitForStarted(kDaemonWait)) {
            *why = QStringLiteral("unshare did not start: ") + mProcess.errorString();
            return Skipped;
        }
        const QString line = readLine(kDaemonWait);
        if (line == QLatin1String("READY"))
            return Ready;
        if (line.startsWith(QLatin1String("SKIP "))) {
            *why = line.mid(5);
            return Skipped;
        }
        if (line.startsWith(QLatin1String("ERROR "))) {
            *why = line.mid(6);
            return Failed;
        }
        // No line at all: the namespaces could not be made (a container that forbids them).
        mProcess.waitForFinished(kDaemonWait);
        *why = QStringLiteral("private namespaces for pcscd are not allowed here: ")
               + QString::fromLocal8Bit(mProcess.readAllStandardError()).trimmed();
        return line.isNull() ? Skipped : Failed;
    }

    // Sends a command and waits for its answer; anything else comes back in *why.
    bool command(const QString &text, const QString &answer, QString *why)
    {
        mProcess.write(text.toUtf8() + '\n');
        const QString line = readLine(kCardWait);
        if (line == answer)
            return true;
        *why = line.isNull() ? QStringLiteral("sandbox gone: ") + QString::fromLocal8Bit(mProcess.readAllStandardError())
                             : line;
        return false;
    }

    QString socketPath() const { return QDir(mFolder.path()).filePath(QStringLiteral("run/pcscd.comm")); }

    void stop()
    {
        if (mProcess.state() == QProcess::NotRunning)
            return;
        // End of input stops pcscd; a sandbox that hangs is killed, and its namespace with it.
        mProcess.closeWriteChannel();
        if (!mProcess.waitForFinished(kDaemonWait)) {
            mProcess.kill();
            mProcess.waitForFinished(kDaemonWait);
        }
    }

private:
    // One line of the sandbox's output; a null string when it ended or said nothing in time.
    QString readLine(int bound)
    {
        while (!mProcess.canReadLine()) {
            if (mProcess.state() == QProcess::NotRunning || !mProcess.waitForReadyRead(bound)) {
                if (mProcess.canReadLine())
                    break;
                return QString();
            }
        }
        return QString::fromUtf8(mProcess.readLine()).trimmed();
    }

    QTemporaryDir mFolder{QDir::tempPath() + QStringLiteral("/pcscd-XXXXXX")};
    QProcess mProcess;
};

const QByteArray kReader("Virtual PCD 00 00");
// T0 = 00: no interface bytes, so T=0 by default.
const QByteArray kAtrT0 = QByteArray::fromHex("3B00");
// TD1 offers T=1 only; the last byte is the check byte.
const QByteArray kAtrT1 = QByteArray::fromHex("3B800181");

} // namespace

class TestPcscApi : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PcscdSandbox> sandbox;

    void insertCard(const QByteArray &atr, const QByteArray &uid)
    {
        QString why;
        QVERIFY2(sandbox->command(QStringLiteral("insert %1 %2").arg(QString::fromLatin1(atr.toHex()), QString::fromLatin1(uid.toHex())),
                                  QStringLiteral("INSERTED"), &why),
                 qPrintable(why));
    }
    // Waits until the daemon has seen the card go: a card put on within the same presence poll
    // would otherwise pass for the one taken off, with that card's ATR.
    void removeCard()
    {
        QString why;
        QVERIFY2(sandbox->command(QStringLiteral("remove"), QStringLiteral("REMOVED"), &why), qPrintable(why));
        ZAV_TRY_VERIFY(!cardOnReader());
    }
    static bool cardOnReader()
    {
        PcscApi *pcsc = PcscApi::instance();
        quintptr context = 0;
        if (pcsc->establishContext(&context) != PcscApi::Success)
            return false;
        quintptr card = 0;
        quint32 protocol = 0;
        const bool connected = pcsc->connect(context, kReader, &card, &protocol) == PcscApi::Success;
        if (connected)
            pcsc->disconnect(card);
        pcsc->releaseContext(context);
        return connected;
    }

private slots:
    void initTestCase()
    {
        PcscApi::setInstance(nullptr);
        sandbox = std::make_unique<PcscdSandbox>();
        QString why;
        switch (sandbox->start(&why)) {
        case PcscdSandbox::Ready:
            break;
        case PcscdSandbox::Skipped:
            QSKIP(qPrintable(QStringLiteral("pcscd cannot run here: ") + why));
        case PcscdSandbox::Failed:
            QFAIL(qPrintable(QStringLiteral("pcscd failed: ") + why));
        }
        // Read by pcsc-lite at the first call of the process.
        qputenv("PCSCLITE_CSOCK_NAME", QFile::encodeName(sandbox->socketPath()));
    }
    void cleanupTestCase()
    {
        GadrelObjectInterface::endWorkerThreads();
        sandbox.reset();
    }
    void cleanup()
    {
        // A failed row leaves no card for the next one.
        if (QTest::currentTestFailed() && sandbox)
            removeCard();
    }

    void readersOfTheDaemon()
    {
        PcscApi *pcsc = PcscApi::instance();
        quintptr context = 0;
        QCOMPARE(pcsc->establishContext(&context), quint32(PcscApi::Success));
        QByteArray readers;
        QCOMPARE(pcsc->listReaders(context, &readers), quint32(PcscApi::Success));
        // The driver offers two slots; the list ends with a second NUL.
        QVERIFY2(readers.endsWith(QByteArray("\0\0", 2)), readers.toHex().constData());
        QCOMPARE(readers.split('\0').mid(0, 2), (QList<QByteArray>{kReader, QByteArray("Virtual PCD 00 01")}));
        // No card: the connection is refused, which the worker takes as a card taken away.
        quintptr card = 0;
        quint32 protocol = 0;
        QVERIFY(pcsc->connect(context, kReader, &card, &protocol) != PcscApi::Success);
        QCOMPARE(pcsc->freeMemory(context), quint32(PcscApi::Success));
        QCOMPARE(pcsc->releaseContext(context), quint32(PcscApi::Success));
    }

    void uidOfVirtualCard_data()
    {
        QTest::addColumn<QByteArray>("atr");
        QTest::addColumn<quint32>("protocol");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("secondUid");
        QTest::addColumn<QString>("secondText");
        QTest::newRow("T=0 card, bytes joined by colons")
            << kAtrT0 << quint32(PcscApi::ProtocolT0) << QStringLiteral(":") << QByteArray::fromHex("04A1B2C3D4E5F6")
            << QStringLiteral("04:A1:B2:C3:D4:E5:F6") << QByteArray::fromHex("0A0B0C0D") << QStringLiteral("0A:0B:0C:0D");
        QTest::newRow("T=1 card, no separator")
            << kAtrT1 << quint32(PcscApi::ProtocolT1) << QString() << QByteArray::fromHex("DEADBEEF")
            << QStringLiteral("DEADBEEF") << QByteArray::fromHex("00112233") << QStringLiteral("00112233");
    }
    void uidOfVirtualCard()
    {
        QFETCH(QByteArray, atr);
        QFETCH(quint32, protocol);
        QFETCH(QString, separator);
        QFETCH(QByteArray, uid);
        QFETCH(QString, text);
        QFETCH(QByteArray, secondUid);
        QFETCH(QString, secondText);

        insertCard(atr, uid);
        // The card is seen by the daemon once its next presence poll has found it; the
        // protocol comes from its ATR.
        {
            PcscApi *pcsc = PcscApi::instance();
            quintptr context = 0;
            QCOMPARE(pcsc->establishContext(&context), quint32(PcscApi::Success));
            quintptr card = 0;
            quint32 connected = 0;
            ZAV_TRY_COMPARE(pcsc->connect(context, kReader, &card, &connected), quint32(PcscApi::Success));
            QCOMPARE(connected, protocol);
            QByteArray answer;
            QCOMPARE(pcsc->transmit(card, connected, QByteArray::fromHex("FFCA000000"), &answer), quint32(PcscApi::Success));
            QCOMPARE(answer, uid + QByteArray::fromHex("9000"));
            QCOMPARE(pcsc->disconnect(card), quint32(PcscApi::Success));
            QCOMPARE(pcsc->releaseContext(context), quint32(PcscApi::Success));
        }

        SmartCardWorker worker({{QStringLiteral("deviceName"), QString::fromLatin1(kReader)},
                                {QStringLiteral("uidSep"), separator}});
        worker.setPollInterval(50);
        // Received in this thread (queued), so the lists are never written while read.
        QStringList uids;
        int released = 0;
        QStringList messages;
        QObject sink;
        connect(&worker, &SmartCardWorker::signalDataAvailable, &sink, [&uids](QString read) { uids << read; });
        connect(&worker, &SmartCardWorker::signalCardReleased, &sink, [&released] { ++released; });
        connect(&worker, &DeviceWorker::signalMessage, &sink,
                [&messages](Duravo::PopupMessageType, QString message) { messages << message; });
        QMetaObject::invokeMethod(&worker, "readData", Qt::QueuedConnection);
        ZAV_TRY_COMPARE(uids.size(), 1);
        QCOMPARE(uids.first(), text);

        removeCard();
        ZAV_TRY_COMPARE(released, 1);
        insertCard(atr, secondUid);
        ZAV_TRY_COMPARE(uids.size(), 2);
        QCOMPARE(uids.last(), secondText);
        QCOMPARE(released, 1);
        QCOMPARE(messages, QStringList());

        // A stop releases the context; the thread then ends by quit and wait.
        QMetaObject::invokeMethod(&worker, "slotStopProcessing", Qt::BlockingQueuedConnection);
        worker.stopOwnThread();
        QVERIFY(!worker.ownThread());
        QCOMPARE(messages, QStringList());
        removeCard();
    }
};

QTEST_MAIN(TestPcscApi)
#include "tst_pcscapi.moc"
