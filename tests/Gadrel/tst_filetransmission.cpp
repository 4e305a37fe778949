// File transmission: the worker against a real FTP server on loopback (archives packed and read
// back, byte arrays, blocking uploads, the remote directory gate, failures that keep the
// archive, targets with and without the closing "/") and against a scripted peer for replies a
// server gives only on its own terms; the element read from screen XML with its readiness, test
// slots and refused names; and no password in any line, message or file name.

#include "gadreltestsupport.h"

#include "filetransmission.h"
#include "filetransmissionworker.h"
#include "loopbackftpserver.h"
#include "scriptedftppeer.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <private/qzipreader_p.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace GadrelTest;

namespace {

const QString kUser = QStringLiteral("uploader");
const QString kPassword = QStringLiteral("S3cret-Pw!");

// Every line and message of a worker, for the password check and for looking up texts.
class WorkerLog
{
public:
    explicit WorkerLog(DeviceWorker *worker)
    {
        QObject::connect(worker, &DeviceWorker::signalGadrelLog,
                         [this](int level, const QString &, const QString &, int, const QString &text) {
                             lines << QStringLiteral("%1 %2").arg(level).arg(text);
                         });
        QObject::connect(worker, &DeviceWorker::signalMessage,
                         [this](Duravo::PopupMessageType type, const QString &text) {
                             messages << QStringLiteral("%1 %2").arg(int(type)).arg(text);
                         });
    }
    int count(const QString &needle) const
    {
        int n = 0;
        for (const QString &line : lines)
            n += line.contains(needle) ? 1 : 0;
        return n;
    }
    bool mentions(const QString &needle) const
    {
        return count(needle) > 0 || !messages.filter(needle).isEmpty();
    }
    QStringList lines;
    QStringList messages;
};

FileTransmissionWorkerParam paramFor(quint16 port, const QString &path = QStringLiteral("/"),
                                     const QString &device = QStringLiteral("FILETRANSMISSION-T"))
{
    FileTransmissionWorkerParam param;
    param.deviceID = device;
    param.objectName = device.section(QLatin1Char('-'), 1);
    param.url.setScheme(QStringLiteral("ftp"));
    param.url.setHost(QStringLiteral("127.0.0.1"));
    if (port)
        param.url.setPort(port);
    param.url.setUserName(kUser);
    param.url.setPassword(kPassword);
    param.url.setPath(path);
    return param;
}

QStringList zipEntries(const QString &path, QHash<QString, QByteArray> *contents = nullptr)
{
    QZipReader zip(path);
    QStringList names;
    for (const QZipReader::FileInfo &info : zip.fileInfoList()) {
        names << info.filePath;
        if (contents)
            contents->insert(info.filePath, zip.fileData(info.filePath));
    }
    names.sort();
    return names;
}

} // namespace

class TestFileTransmission : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void archivesAreReadBackFromTheServer();
    void emptyCollectionMakesNoArchive();
    void remoteDirectoryNewAndExisting_data();
    void remoteDirectoryNewAndExisting();
    void uploadsWaitBehindTheGateAndStartInOneRun();
    void firstByteArrayUploadBlocks();
    void uploadWaitChoosesBlocking();
    void stopDuringABlockingUpload();
    void workerGoingDuringTheLogInStillEndsTheSession();
    void stopWhileTheTransferIsPrepared_data();
    void stopWhileTheTransferIsPrepared();
    void failedUploadKeepsItsArchive();
    void targetsWithAndWithoutClosingSlash_data();
    void targetsWithAndWithoutClosingSlash();
    void withoutHost();
    void refusedNames_data();
    void refusedNames();
    void unsafeTemporaryFolderIsRefused();
    void temporaryFoldersGoWhenDone_data();
    void temporaryFoldersGoWhenDone();
    void twoSessionsOfOneDevice_data();
    void twoSessionsOfOneDevice();
    void userFolderAnotherUserCannotTake_data();
    void userFolderAnotherUserCannotTake();
    void targetWithControlCharactersFromTheScreen_data();
    void targetWithControlCharactersFromTheScreen();
    void targetWithControlCharactersInTheWorker_data();
    void targetWithControlCharactersInTheWorker();
    void elementAttributes_data();
    void elementAttributes();
    void elementReadinessAndTestSlots();
    // Last: it ends the application's uses as its end does.
    void foldersGoWhenTheApplicationEnds_data();
    void foldersGoWhenTheApplicationEnds();

private:
    // Points the workers at an empty folder of the test: as the runtime folder, or (without one)
    // as the system's temporary folder. Returns the user's folder the workers make theirs in.
    QString useEmptyFolder(const QTemporaryDir &folder, bool runtimeFolder);

    QTemporaryDir mRuntime;
    std::unique_ptr<ZavTest::LoopbackFtpServer> mServer;
    std::unique_ptr<ScreenTest::LogReader> mLog;
    QStringList mAllText;
};

void TestFileTransmission::initTestCase()
{
    // The temporary folders go below a runtime folder of this run.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime.path()));
    mLog.reset(new ScreenTest::LogReader);
    mServer.reset(new ZavTest::LoopbackFtpServer(kUser, kPassword));
    QVERIFY2(mServer->start(), mServer->errorString().constData());
}

void TestFileTransmission::cleanupTestCase()
{
    // Nothing any test wrote to the log carries the password.
    QVERIFY(!mLog->text(QStringLiteral("GADREL")).contains(kPassword));
    mServer.reset();
    mLog.reset();
}

void TestFileTransmission::archivesAreReadBackFromTheServer()
{
    FileTransmissionWorker worker;
    WorkerLog log(&worker);
    QSignalSpy zipped(&worker, &FileTransmissionWorker::signalZipFinished);
    const FileTransmissionWorkerParam param = paramFor(mServer->port, QStringLiteral("/in/"));
    worker.slotCreatePath(param);
    worker.slotCreateTempPath(param);
    QCOMPARE(worker.tempPath(), mRuntime.path() + QStringLiteral("/Vodeveverer/GADREL/FILETRANSMISSION-T/"));
    worker.slotAddToZip(param, "first a", QStringLiteral("a.txt"));
    worker.slotAddToZip(param, "b", QStringLiteral("b.txt"));
    worker.slotAddToZip(param, "second a", QStringLiteral("a.txt"));
    worker.slotZipAndUpload(param, QStringLiteral("scan.zip"));
    QCOMPARE(zipped.count(), 1);
    QVERIFY(QDir(worker.tempPath() + QStringLiteral("filestozip")).isEmpty());

    const QString remote = mServer->root.filePath(QStringLiteral("in/scan.zip"));
    ZAV_TRY_VERIFY(log.count(QStringLiteral("slotNetworkRequestFinished | Upload finished. URL")) == 1);
    QHash<QString, QByteArray> contents;
    QCOMPARE(zipEntries(remote, &contents), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    QCOMPARE(contents.value(QStringLiteral("a.txt")), QByteArray("second a"));
    QCOMPARE(log.count(QStringLiteral("slotFtpCommandFinished | Create path finished")), 1);
    // The local archive goes once its upload has ended.
    QVERIFY(QDir(worker.tempPath()).entryList(QDir::Files).isEmpty());
    QVERIFY(!log.mentions(kPassword));
}

void TestFileTransmission::emptyCollectionMakesNoArchive()
{
    FileTransmissionWorker worker;
    WorkerLog log(&worker);
    QSignalSpy zipped(&worker, &FileTransmissionWorker::signalZipFinished);
    const FileTransmissionWorkerParam param = paramFor(mServer->port, QStringLiteral("/"), QStringLiteral("FILETRANSMISSION-E"));
    worker.slotCreateTempPath(param);
    worker.slotZipAndUpload(param, QStringLiteral("none.zip"));
    QCOMPARE(zipped.count(), 0);
    QCOMPARE(log.messages.size(), 1);
    QVERIFY(log.messages.at(0).startsWith(QStringLiteral("8 KRT3858: ")));
    QVERIFY(QDir(worker.tempPath()).entryList(QDir::Files).isEmpty());
}

void TestFileTransmission::remoteDirectoryNewAndExisting_data()
{
    QTest::addColumn<QByteArray>("passReply");
    QTest::addColumn<QByteArray>("mkdReply");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a new directory") << QByteArray("230 ok") << QByteArray("257 \"/out\" created")
                                     << "slotFtpCommandFinished | Create path finished";
    QTest::newRow("an existing directory") << QByteArray("230 ok") << QByteArray("550 Directory already exists")
                                           << "slotFtpCommandFinished | Ignored error during FTP create path: ";
    QTest::newRow("EXISTS in capitals") << QByteArray("230 ok") << QByteArray("550 DIRECTORY EXISTS")
                                        << "slotFtpCommandFinished | Ignored error during FTP create path: ";
    QTest::newRow("another refusal") << QByteArray("230 ok") << QByteArray("550 Permission denied")
                                     << "slotFtpCommandFinished | Failed to create folder: / URL: ftp://uploader@127.0.0.1:%1/out/ Error: 21 (";
    QTest::newRow("a refused log-in") << QByteArray("530 Login incorrect") << QByteArray("257 never")
                                      << "slotFtpCommandFinished | Failed to create folder: / URL: ftp://uploader@127.0.0.1:%1/out/ Error: 67 (";
}

void TestFileTransmission::remoteDirectoryNewAndExisting()
{
    QFETCH(QByteArray, passReply);
    QFETCH(QByteArray, mkdReply);
    QFETCH(QString, expected);

    ScriptedFtpPeer peer;
    peer.passReply = passReply;
    peer.mkdReply = mkdReply;
    FileTransmissionWorker worker;
    WorkerLog log(&worker);
    worker.slotCreatePath(paramFor(peer.port(), QStringLiteral("/out/")));
    QVERIFY(!worker.isPathReady());
    // Whatever the outcome, the gate opens again and the uploads go on.
    ZAV_TRY_VERIFY(worker.isPathReady());
    QCOMPARE(log.count(expected.arg(peer.port())), 1);
    if (passReply.startsWith("230"))
        QVERIFY(peer.commands.contains(QStringLiteral("MKD /out/")));
    QVERIFY(!log.mentions(kPassword));
}

void TestFileTransmission::uploadsWaitBehindTheGateAndStartInOneRun()
{
    ScriptedFtpPeer peer;
    peer.holdMkd = true;
    {
        FileTransmissionWorker worker;
        WorkerLog log(&worker);
        const FileTransmissionWorkerParam param = paramFor(peer.port(), QStringLiteral("/gate/"), QStringLiteral("FILETRANSMISSION-G"));
        worker.slotCreatePath(param);
        worker.slotCreateTempPath(param);
        worker.slotUpload(param, "1", QStringLiteral("one.txt"));
        worker.slotUpload(param, "2", QStringLiteral("two.txt"));
        worker.slotUpload(param, "3", QStringLiteral("three.txt"));
        ZAV_TRY_VERIFY(peer.commands.contains(QStringLiteral("MKD /gate/")));
        // Queue runs meanwhile find the gate closed.
        ZAV_TRY_VERIFY(log.count(QStringLiteral("slotQueueProcessing | Queue is not empty yet")) >= 1);
        QCOMPARE(worker.queuedUploads(), 3);
        QCOMPARE(worker.runningUploads(), 0);
        peer.releaseMkd();
        // The peer has no data channel: the uploads end soon after they start, so their starts are
        // counted in the log.
        ZAV_TRY_COMPARE(log.lines.filter(QStringLiteral("slotQueueProcessing | Start ")).size(), 3);
        QCOMPARE(worker.queuedUploads(), 0);
        const QStringList starts = log.lines.filter(QStringLiteral("slotQueueProcessing | Start "));
        QCOMPARE(starts.size(), 3);
        QVERIFY(starts.at(0).contains(QStringLiteral("Remaining uploads in queue: 2")));
        QVERIFY(starts.at(2).contains(QStringLiteral("Remaining uploads in queue: 0")));
        worker.slotStopProcessing();
    }
    // Qt frees a disposed FTP connection (deleteLater) only when its session has ended.
    ZAV_TRY_COMPARE(peer.endedSessions(), peer.sessions());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFileTransmission::firstByteArrayUploadBlocks()
{
    FileTransmissionWorker worker;
    QSignalSpy ready(&worker, &DeviceWorker::signalReadyToUse);
    const FileTransmissionWorkerParam param = paramFor(mServer->port, QStringLiteral("/"), QStringLiteral("FILETRANSMISSION-B"));
    worker.slotCreateTempPath(param);
    worker.slotUpload(param, "depth data", QStringLiteral("depth.bin"));
    worker.slotUpload(param, "more", QStringLiteral("more.bin"));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).toBool(), false);
    ZAV_TRY_COMPARE(ready.count(), 2);
    QCOMPARE(ready.at(1).at(0).toBool(), true);
    ZAV_TRY_COMPARE(ZavTest::readFile(mServer->root.filePath(QStringLiteral("more.bin"))), QByteArray("more"));
    QCOMPARE(ZavTest::readFile(mServer->root.filePath(QStringLiteral("depth.bin"))), QByteArray("depth data"));
    QCOMPARE(ready.count(), 2);
}

void TestFileTransmission::uploadWaitChoosesBlocking()
{
    FileTransmissionWorker worker;
    QSignalSpy ready(&worker, &DeviceWorker::signalReadyToUse);
    const FileTransmissionWorkerParam param = paramFor(mServer->port, QStringLiteral("/"), QStringLiteral("FILETRANSMISSION-W"));
    worker.slotCreateTempPath(param);
    worker.slotUploadWait(param, "x", QStringLiteral("w1.txt"), false);
    worker.slotUpload(param, "y", QStringLiteral("w2.txt"));
    QCOMPARE(ready.count(), 0);
    worker.slotUploadWait(param, "z", QStringLiteral("w3.txt"), true);
    QCOMPARE(ready.count(), 1);
    ZAV_TRY_COMPARE(ready.count(), 2);
    QCOMPARE(ready.at(1).at(0).toBool(), true);
}

void TestFileTransmission::stopDuringABlockingUpload()
{
    ScriptedFtpPeer peer;
    peer.silentAfterUser = true;
    {
        FileTransmissionWorker worker;
        WorkerLog log(&worker);
        QSignalSpy ready(&worker, &DeviceWorker::signalReadyToUse);
        const FileTransmissionWorkerParam param =
            paramFor(peer.port(), QStringLiteral("/"), QStringLiteral("FILETRANSMISSION-S"));
        worker.slotCreateTempPath(param);
        worker.slotAddToZip(param, "kept?", QStringLiteral("c.txt"));
        worker.slotUpload(param, "stuck", QStringLiteral("stuck.bin"));
        ZAV_TRY_VERIFY(worker.runningUploads() == 1);
        ZAV_TRY_VERIFY(peer.commands.filter(QStringLiteral("USER")).size() == 1);
        worker.slotStopProcessing();
        QVERIFY(ready.count() >= 2);
        QCOMPARE(ready.first().at(0).toBool(), false);
        QCOMPARE(ready.last().at(0).toBool(), true);
        QCOMPARE(worker.runningUploads(), 0);
        // The stop ends the transfers; the collected file stays for the next archive.
        QCOMPARE(QDir(worker.tempPath() + QStringLiteral("filestozip")).entryList(QDir::Files),
                 QStringList{QStringLiteral("c.txt")});

        // The server answers the log-in only after the stop: the client completes it and leaves
        // at once with QUIT, rather than keeping the session open, and sends nothing.
        peer.releaseUsers();
        ZAV_TRY_COMPARE(peer.commands.filter(QStringLiteral("QUIT")).size(), 1);
        ZAV_TRY_COMPARE(peer.endedSessions(), 1);

        // Without a path creation to wait for, later uploads of this configuration go out again.
        worker.slotUpload(param, "again", QStringLiteral("again.bin"));
        ZAV_TRY_COMPARE(log.lines.filter(QStringLiteral("slotQueueProcessing | Start ")).size(), 2);
        ZAV_TRY_VERIFY(peer.commands.filter(QStringLiteral("USER")).size() == 2);
        worker.slotStopProcessing();
    }
    // The same once the worker has gone; Qt frees its connections when their sessions have ended.
    peer.releaseUsers();
    ZAV_TRY_COMPARE(peer.endedSessions(), 2);
    QCOMPARE(peer.sessions(), 2);
    QCOMPARE(peer.commands.filter(QStringLiteral("QUIT")).size(), 2);
    QVERIFY(peer.commands.filter(QStringLiteral("STOR")).isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFileTransmission::workerGoingDuringTheLogInStillEndsTheSession()
{
    ScriptedFtpPeer peer;
    peer.silentAfterUser = true;
    {
        FileTransmissionWorker worker;
        const FileTransmissionWorkerParam param =
            paramFor(peer.port(), QStringLiteral("/"), QStringLiteral("FILETRANSMISSION-E"));
        worker.slotCreateTempPath(param);
        worker.slotUpload(param, "late", QStringLiteral("late.bin"));
        ZAV_TRY_VERIFY(peer.commands.filter(QStringLiteral("USER")).size() == 1);
    }
    // The device's worker has gone with its upload still logging in; the server answers late.
    peer.releaseUsers();
    ZAV_TRY_COMPARE(peer.endedSessions(), 1);
    QCOMPARE(peer.commands.filter(QStringLiteral("QUIT")).size(), 1);
    QVERIFY(peer.commands.filter(QStringLiteral("STOR")).isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFileTransmission::stopWhileTheTransferIsPrepared_data()
{
    QTest::addColumn<bool>("workerGoes");
    QTest::newRow("worker stays") << false;
    QTest::newRow("worker goes") << true;
}

void TestFileTransmission::stopWhileTheTransferIsPrepared()
{
    QFETCH(bool, workerGoes);

    // Logged in, Qt has queued the transfer (TYPE, PASV, ALLO, STOR) and waits for the answer to
    // PASV when the stop comes: the session must still end with QUIT once the server answers.
    ScriptedFtpPeer peer;
    peer.holdPasv = true;
    auto worker = std::make_unique<FileTransmissionWorker>();
    const FileTransmissionWorkerParam param = paramFor(peer.port(), QStringLiteral("/"), QStringLiteral("FILETRANSMISSION-P"));
    worker->slotCreateTempPath(param);
    worker->slotAddToZip(param, "archived", QStringLiteral("p.txt"));
    worker->slotZipAndUpload(param, QStringLiteral("prepared.zip"));
    ZAV_TRY_VERIFY(peer.commands.contains(QStringLiteral("PASV")));
    worker->slotStopProcessing();
    QCOMPARE(worker->runningUploads(), 0);
    if (workerGoes)
        worker.reset();
    peer.releasePasv();
    if (!workerGoes) {
        // The worker keeps its logged-in connection for later uploads.
        ZAV_TRY_VERIFY(peer.commands.contains(QStringLiteral("STOR /prepared.zip")));
        QVERIFY(!peer.commands.contains(QStringLiteral("QUIT")));
        worker.reset();
    }
    ZAV_TRY_VERIFY(peer.commands.contains(QStringLiteral("QUIT")));
    ZAV_TRY_COMPARE(peer.endedSessions(), peer.sessions());
    QCOMPARE(peer.sessions(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFileTransmission::failedUploadKeepsItsArchive()
{
    ZavTest::LoopbackFtpServer readOnly(kUser, kPassword);
    QVERIFY2(readOnly.start(QStringLiteral("elr")), readOnly.errorString().constData());
    FileTransmissionWorker worker;
    WorkerLog log(&worker);
    const FileTransmissionWorkerParam param = paramFor(readOnly.port, QStringLiteral("/"), QStringLiteral("FILETRANSMISSION-F"));
    worker.slotCreateTempPath(param);
    worker.slotAddToZip(param, "precious", QStringLiteral("p.csv"));
    worker.slotZipAndUpload(param, QStringLiteral("result.zip"));
    ZAV_TRY_VERIFY(log.count(QStringLiteral("Upload failed, the archive is kept: ")) == 1);
    const QStringList kept = QDir(worker.tempPath()).entryList(QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY(kept.at(0).endsWith(QStringLiteral("result.zip")));
    QVERIFY(log.lines.filter(QStringLiteral("Upload failed, the archive is kept: ")).at(0).contains(kept.at(0)));
    QCOMPARE(zipEntries(worker.tempPath() + kept.at(0)), QStringList{QStringLiteral("p.csv")});
    QVERIFY(!log.mentions(kPassword));
}

void TestFileTransmission::targetsWithAndWithoutClosingSlash_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the root") << "/" << "a.bin";
    QTest::newRow("a folder with the closing slash") << "/sub/" << "sub/a.bin";
    QTest::newRow("a folder without it") << "/sub" << "sub/a.bin";
    // Each folder name is bound as a name, the whole path as a command line: a path of some
    // thousand characters of names a file system takes is a valid target (the server reads
    // command lines of up to 2048 bytes).
    QStringList folders;
    for (int i = 0; i < 10; ++i)
        folders << QString(190, QLatin1Char('a' + i));
    const QString deep = folders.join(QLatin1Char('/'));
    QTest::newRow("a deep path of ten folders of 190 characters") << QLatin1Char('/') + deep << deep + "/a.bin";
}

void TestFileTransmission::targetsWithAndWithoutClosingSlash()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);

    QVERIFY(QDir().mkpath(QFileInfo(mServer->root.filePath(expected)).path()));
    QFile::remove(mServer->root.filePath(expected));
    // The worker's lines, kept longer than the worker, which still logs as it goes.
    QStringList lines;
    FileTransmissionWorker worker;
    QObject::connect(&worker, &DeviceWorker::signalGadrelLog, &worker,
                     [&lines](int, const QString &, const QString &, int, const QString &text) { lines << text; });
    const FileTransmissionWorkerParam param = paramFor(mServer->port, path, QStringLiteral("FILETRANSMISSION-P"));
    worker.slotCreateTempPath(param);
    worker.slotUploadWait(param, "payload", QStringLiteral("a.bin"), false);
    ZAV_TRY_VERIFY2(ZavTest::readFile(mServer->root.filePath(expected)) == "payload",
                    qPrintable(lines.join(QLatin1Char('\n'))));
}

void TestFileTransmission::withoutHost()
{
    FileTransmissionWorker worker;
    WorkerLog log(&worker);
    FileTransmissionWorkerParam param = paramFor(0, QStringLiteral("/x/"), QStringLiteral("FILETRANSMISSION-H"));
    param.url.setHost(QString());
    worker.slotCreateTempPath(param);
    worker.slotCreatePath(param);
    QVERIFY(worker.isPathReady());
    worker.slotUpload(param, "x", QStringLiteral("x.txt"));
    worker.slotAddToZip(param, "y", QStringLiteral("y.txt"));
    worker.slotZipAndUpload(param, QStringLiteral("y.zip"));
    QCOMPARE(log.messages, (QStringList{QStringLiteral("8 KRT2048\n Host:  / Port: -1"), QStringLiteral("8 KRT2048"),
                                        QStringLiteral("8 KRT2048")}));
    QCOMPARE(log.count(QStringLiteral("Connection parameters missing")), 3);
    QCOMPARE(worker.queuedUploads(), 0);
    // The packed archive stays in the temporary folder.
    QCOMPARE(QDir(worker.tempPath()).entryList(QDir::Files).size(), 1);
}

void TestFileTransmission::refusedNames_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("name");

    for (const char *slot : {"zip", "add", "upload"}) {
        for (const char *name : {"", "..", "../x", "a/b", "..\\evil"})
            QTest::newRow(qPrintable(QStringLiteral("%1 with \"%2\"").arg(QLatin1String(slot), QLatin1String(name))))
                << QString::fromLatin1(slot) << QString::fromLatin1(name);
    }
    // Remote and archive names with control characters would reach the FTP command line: with
    // CR LF the server ran a command of the name's making.
    QTest::newRow("upload with CR LF and a command") << "upload" << QStringLiteral("a.txt\r\nMKD injected");
    QTest::newRow("zip with CR LF and a command") << "zip" << QStringLiteral("z.zip\r\nMKD zipinjected");
    QTest::newRow("upload with a line feed") << "upload" << QStringLiteral("a\nb.txt");
    QTest::newRow("zip with DEL") << "zip" << QStringLiteral("z\x7f.zip");
    QTest::newRow("upload with a tab") << "upload" << QStringLiteral("a\tb.txt");
    // Line ends of other kinds (NEL, the Unicode separators) and C1 controls went to the server
    // inside STOR as well, and so did names of any length.
    QTest::newRow("upload with NEL") << "upload" << QStringLiteral("a\u0085DELE x.txt");
    QTest::newRow("zip with a line separator") << "zip" << QStringLiteral("z\u2028DELE x.zip");
    QTest::newRow("upload with a paragraph separator") << "upload" << QStringLiteral("a\u2029.txt");
    QTest::newRow("upload with a C1 control") << "upload" << QStringLiteral("a\u009b.txt");
    QTest::newRow("upload of 256 characters") << "upload" << QString(252, QLatin1Char('a')) + QStringLiteral(".txt");
    QTest::newRow("zip of 100000 characters") << "zip" << QString(99996, QLatin1Char('z')) + QStringLiteral(".zip");
}

void TestFileTransmission::refusedNames()
{
    QFETCH(QString, slot);
    QFETCH(QString, name);

    FileTransmissionWorker worker;
    WorkerLog log(&worker);
    QSignalSpy files(&worker, &DeviceWorker::signalGadrelLogFile);
    const FileTransmissionWorkerParam param = paramFor(mServer->port, QStringLiteral("/"), QStringLiteral("FILETRANSMISSION-N"));
    worker.slotCreateTempPath(param);
    worker.slotAddToZip(param, "ok", QStringLiteral("ok.txt"));
    files.clear();
    if (slot == QLatin1String("zip"))
        worker.slotZipAndUpload(param, name);
    else if (slot == QLatin1String("add"))
        worker.slotAddToZip(param, "x", name);
    else
        worker.slotUpload(param, "x", name);
    QCOMPARE(log.count(QStringLiteral("| Refused ")), 1);
    QCOMPARE(files.count(), 0);
    QCOMPARE(worker.queuedUploads(), 0);
    // Nothing was written beside the temporary folder, and the collection is as it was.
    QCOMPARE(QDir(worker.tempPath() + QStringLiteral("filestozip")).entryList(QDir::Files), QStringList{QStringLiteral("ok.txt")});
    QCOMPARE(QDir(worker.tempPath()).entryList(QDir::Files), QStringList());
}

void TestFileTransmission::unsafeTemporaryFolderIsRefused()
{
    QTemporaryDir runtime;
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), runtime.filePath(QStringLiteral("Vodeveverer"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    FileTransmissionWorker worker;
    WorkerLog log(&worker);
    const FileTransmissionWorkerParam param = paramFor(mServer->port, QStringLiteral("/"), QStringLiteral("FILETRANSMISSION-L"));
    worker.slotCreateTempPath(param);
    worker.slotAddToZip(param, "x", QStringLiteral("x.txt"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime.path()));
    QVERIFY(worker.tempPath().isEmpty());
    QCOMPARE(log.count(QStringLiteral("slotCreateTempPath | No safe temporary folder: Folder ")), 1);
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    QCOMPARE(log.messages.size(), 1);
}

// What the worker makes in the user's runtime folder goes when the element has cleaned up and
// nothing is left in it: at once, or when the last upload of an archive has ended. Another
// device's folder stays, and collecting again after a cleanup makes the folders anew.
void TestFileTransmission::temporaryFoldersGoWhenDone_data()
{
    QTest::addColumn<bool>("zip");
    QTest::addColumn<bool>("cleanupBeforeTheUploadEnds");
    QTest::addColumn<bool>("otherDevice");
    QTest::newRow("collected, never packed") << false << false << false;
    QTest::newRow("packed and sent, then cleaned up") << true << false << false;
    QTest::newRow("cleaned up while the archive is sent") << true << true << false;
    QTest::newRow("another device still collects") << false << false << true;
}

void TestFileTransmission::temporaryFoldersGoWhenDone()
{
    QFETCH(bool, zip);
    QFETCH(bool, cleanupBeforeTheUploadEnds);
    QFETCH(bool, otherDevice);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    auto restore = qScopeGuard([this] { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime.path())); });
    const QString everything = runtime.filePath(QStringLiteral("Vodeveverer"));

    FileTransmissionWorker other;
    const FileTransmissionWorkerParam otherParam =
        paramFor(mServer->port, QStringLiteral("/"), QStringLiteral("FILETRANSMISSION-Other"));
    if (otherDevice)
        other.slotCreateTempPath(otherParam);

    FileTransmissionWorker worker;
    WorkerLog log(&worker);
    const FileTransmissionWorkerParam param = paramFor(mServer->port, QStringLiteral("/done/"), QStringLiteral("FILETRANSMISSION-D"));
    worker.slotCreatePath(param);
    worker.slotCreateTempPath(param);
    const QString device = worker.tempPath();
    QVERIFY(QFileInfo(device + QStringLiteral("filestozip")).isDir());
    worker.slotAddToZip(param, "x", QStringLiteral("x.txt"));
    const QString finished = QStringLiteral("slotNetworkRequestFinished | Upload finished. URL");
    if (zip) {
        worker.slotZipAndUpload(param, QStringLiteral("done.zip"));
        if (cleanupBeforeTheUploadEnds) {
            // The upload starts on a later turn of the event loop: its archive keeps the folder.
            worker.slotCleanupTempPath();
            QVERIFY(QDir(device + QStringLiteral("filestozip")).isEmpty());
            QCOMPARE(QDir(device).entryList(QDir::Files).size(), 1);
        }
        ZAV_TRY_VERIFY(log.count(finished) == 1);
    }
    if (!cleanupBeforeTheUploadEnds)
        worker.slotCleanupTempPath();
    QVERIFY2(!QFileInfo::exists(device), qPrintable(device));
    if (otherDevice) {
        QCOMPARE(QDir(everything + QStringLiteral("/GADREL")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{otherParam.deviceID});
        other.slotCleanupTempPath();
    }
    QVERIFY2(QDir(runtime.path()).isEmpty(), qPrintable(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ')));

    // Collecting again after the cleanup.
    worker.slotAddToZip(param, "y", QStringLiteral("y.txt"));
    QVERIFY(QFileInfo(device + QStringLiteral("filestozip/y.txt")).isFile());
    QVERIFY(log.messages.isEmpty());
    worker.slotCleanupTempPath();
    QVERIFY(QDir(runtime.path()).isEmpty());
}

namespace {

// Puts the runtime folder variable back as the fixture set it, and the temporary folder variable
// as it was, when a test that moved them ends.
struct FolderVariablesBack
{
    QString runtime;
    QByteArray tmp = qgetenv("TMPDIR");

    ~FolderVariablesBack()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        if (tmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmp);
    }
};

} // namespace

QString TestFileTransmission::useEmptyFolder(const QTemporaryDir &folder, bool runtimeFolder)
{
    if (runtimeFolder) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
        return folder.path();
    }
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(folder.path()));
    return folder.path() + QStringLiteral("/zav-") + QString::number(::getuid());
}

namespace {

// What is left in the folder the test gave the workers once they are done, beside the user's own
// folder in it, which stays empty (the folder itself for a runtime folder).
QString leftOver(const QTemporaryDir &folder, const QString &base)
{
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QStringList left = QDir(base).entryList(all);
    if (base != folder.path()) {
        QStringList beside = QDir(folder.path()).entryList(all);
        if (!QFileInfo(base).isDir() || QFileInfo(base).isSymLink() || !beside.removeOne(QFileInfo(base).fileName()))
            left << QStringLiteral("(no folder ") + base + QLatin1Char(')');
        left += beside;
    }
    return left.join(QLatin1Char(' '));
}

} // namespace

// Two sessions of the user with the same screen share the device's folders: one's cleanup never
// takes what the other has made or collected, each packs only its own files, and once both are
// done nothing is left of the folders (the user's folder in the temporary folder stays, empty).
void TestFileTransmission::twoSessionsOfOneDevice_data()
{
    QTest::addColumn<bool>("otherCollectedFirst");
    QTest::addColumn<bool>("runtimeFolder");
    QTest::newRow("the other has made its folders, not written") << false << true;
    QTest::newRow("the other has collected before the first packs") << true << true;
    QTest::newRow("without a runtime folder, in the temporary folder") << false << false;
}

void TestFileTransmission::twoSessionsOfOneDevice()
{
    QFETCH(bool, otherCollectedFirst);
    QFETCH(bool, runtimeFolder);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const FolderVariablesBack restore{mRuntime.path()};
    const QString base = useEmptyFolder(folder, runtimeFolder);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 1, 2).replace(' ', '-');
    const QString finished = QStringLiteral("slotNetworkRequestFinished | Upload finished. URL");
    const FileTransmissionWorkerParam param = paramFor(mServer->port, QStringLiteral("/"), QStringLiteral("FILETRANSMISSION-Two"));
    {
        FileTransmissionWorker first;
        FileTransmissionWorker second;
        WorkerLog firstLog(&first);
        WorkerLog secondLog(&second);
        first.slotCreateTempPath(param);
        QCOMPARE(first.tempPath(), base + QStringLiteral("/Vodeveverer/GADREL/FILETRANSMISSION-Two/"));
        first.slotAddToZip(param, "first", QStringLiteral("a.txt"));
        second.slotCreateTempPath(param);
        QCOMPARE(second.tempPath(), first.tempPath());
        if (otherCollectedFirst)
            second.slotAddToZip(param, "early", QStringLiteral("early.txt"));
        first.slotZipAndUpload(param, tag + QStringLiteral("-first.zip"));
        ZAV_TRY_VERIFY(firstLog.count(finished) == 1);
        first.slotCleanupTempPath();
        // The other session's folders stay while it uses them.
        QVERIFY(QFileInfo(second.tempPath() + QStringLiteral("filestozip")).isDir());
        // A folder that went all the same (an older program's cleanup) is made again before the write.
        if (!otherCollectedFirst)
            QVERIFY(QDir().rmdir(second.tempPath() + QStringLiteral("filestozip")));

        second.slotAddToZip(param, "second", QStringLiteral("b.txt"));
        QVERIFY2(secondLog.messages.isEmpty(), qPrintable(secondLog.messages.join('\n')));
        second.slotZipAndUpload(param, tag + QStringLiteral("-second.zip"));
        ZAV_TRY_VERIFY(secondLog.count(finished) == 1);
        QCOMPARE(zipEntries(mServer->root.filePath(tag + QStringLiteral("-first.zip"))), QStringList{QStringLiteral("a.txt")});
        QStringList secondFiles{QStringLiteral("b.txt")};
        if (otherCollectedFirst)
            secondFiles << QStringLiteral("early.txt");
        QCOMPARE(zipEntries(mServer->root.filePath(tag + QStringLiteral("-second.zip"))), secondFiles);
        QVERIFY(firstLog.messages.isEmpty());
        QVERIFY(QDir(second.tempPath()).exists());
        second.slotCleanupTempPath();
    }
    QVERIFY2(leftOver(folder, base).isEmpty(), qPrintable(leftOver(folder, base)));
}

namespace {

// Runs the command as another user ("nobody"); its exit code, or -1 when it did not run.
int asNobody(const QStringList &command)
{
    QProcess process;
    process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                          QStringLiteral("--clear-groups"), QStringLiteral("--")}
                                                 + command);
    if (!process.waitForFinished(ZavTest::kHangBoundMs) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

} // namespace

// Without a runtime folder the user's folder lies in the system's temporary folder, where every
// user may make names. Another user who makes that name after the user's last scan finds it
// there still (only what lay below it went); one who made it before the first scan keeps the
// user's scans out of it, but not from scanning: the user's private folder under a unique name
// takes its place, and the other user's folder stays as it was.
void TestFileTransmission::userFolderAnotherUserCannotTake_data()
{
    QTest::addColumn<bool>("takenFirst");
    QTest::newRow("another user comes after the last scan") << false;
    QTest::newRow("another user made the name before the first scan") << true;
}

void TestFileTransmission::userFolderAnotherUserCannotTake()
{
    QFETCH(bool, takenFirst);
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("needs root and setpriv to act as a second user");
    QTemporaryDir shared;
    QVERIFY(shared.isValid());
    // A temporary folder as the system's is: every user may make names in it, none take another's.
    QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const FolderVariablesBack restore{mRuntime.path()};
    const QString base = useEmptyFolder(shared, false);
    const QString mkdir = QStringLiteral("mkdir");
    const QString probe = shared.filePath(QStringLiteral("probe"));
    if (asNobody({mkdir, probe}) != 0)
        QSKIP("the other user cannot reach the temporary folder");
    QVERIFY(QDir().rmdir(probe));
    const FileTransmissionWorkerParam param = paramFor(mServer->port, QStringLiteral("/"), QStringLiteral("FILETRANSMISSION-Users"));
    const QString device = QStringLiteral("/Vodeveverer/GADREL/") + param.deviceID + QLatin1Char('/');

    if (takenFirst) {
        QCOMPARE(asNobody({mkdir, QStringLiteral("-m"), QStringLiteral("0700"), base}), 0);
    } else {
        FileTransmissionWorker earlier;
        WorkerLog log(&earlier);
        earlier.slotCreateTempPath(param);
        QCOMPARE(earlier.tempPath(), base + device);
        earlier.slotAddToZip(param, "earlier", QStringLiteral("earlier.txt"));
        earlier.slotCleanupTempPath();
        QVERIFY(log.messages.isEmpty());
        QVERIFY2(leftOver(shared, base).isEmpty(), qPrintable(leftOver(shared, base)));
        QVERIFY(asNobody({mkdir, base}) != 0);
    }
    QCOMPARE(QFileInfo(base).ownerId(), takenFirst ? 65534u : 0u);

    FileTransmissionWorker worker;
    WorkerLog log(&worker);
    worker.slotCreateTempPath(param);
    worker.slotAddToZip(param, "scan", QStringLiteral("scan.txt"));
    QVERIFY2(log.messages.isEmpty(), qPrintable(log.messages.join('\n')));
    const QString used = worker.tempPath().left(worker.tempPath().size() - device.size());
    QVERIFY2(takenFirst ? QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(base) + QStringLiteral("-......")))
                              .match(used).hasMatch()
                        : used == base,
             qPrintable(worker.tempPath()));
    QCOMPARE(QFileInfo(used).ownerId(), 0u);
    QCOMPARE(QFileInfo(used).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                                              | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup),
             QFileDevice::Permissions());
    QCOMPARE(ZavTest::readFile(worker.tempPath() + QStringLiteral("filestozip/scan.txt")), QByteArray("scan"));
    worker.slotCleanupTempPath();
    if (takenFirst) {
        // The other user's folder is left as that user made it.
        QCOMPARE(QFileInfo(base).ownerId(), 65534u);
        QVERIFY(QDir(base).isEmpty());
        QVERIFY(QDir(used).isEmpty());
    } else {
        QVERIFY2(leftOver(shared, base).isEmpty(), qPrintable(leftOver(shared, base)));
    }
}

void TestFileTransmission::targetWithControlCharactersFromTheScreen_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("appended"); // to the attribute's value in the screen
    QTest::addColumn<int>("length"); // the part's length when it is refused for it, else 0

    // Each part of the target ends up in an FTP command line (USER, PASS, MKD, STOR): with CR LF
    // the server received and ran "MKD x".
    for (const char *attribute : {"host", "port", "path", "user", "pw"})
        QTest::newRow(attribute) << QString::fromLatin1(attribute) << QStringLiteral("&#13;&#10;MKD x") << 0;
    // NEL and the Unicode line and paragraph separators reached the server inside MKD and USER
    // (a server that takes them as line ends runs "DELE x"), and so did C1 controls.
    QTest::newRow("path with a line separator") << "path" << QStringLiteral("&#x2028;DELE x") << 0;
    QTest::newRow("user with NEL") << "user" << QStringLiteral("&#x85;DELE x") << 0;
    QTest::newRow("pw with a paragraph separator") << "pw" << QStringLiteral("&#x2029;DELE x") << 0;
    QTest::newRow("host with a C1 control") << "host" << QStringLiteral("&#x9b;x") << 0;
    // Parts of any length went out as command lines of that length.
    QTest::newRow("path of 100000 characters") << "path" << QString(100000, QLatin1Char('p')) << 3 + 100000 + 1;
    QTest::newRow("user of 256 characters") << "user" << QString(256 - kUser.size(), QLatin1Char('u')) << 256;
    QTest::newRow("path of 2001 bytes") << "path" << QString(2001 - 4, QLatin1Char('p')) << 2001;
}

void TestFileTransmission::targetWithControlCharactersFromTheScreen()
{
    QFETCH(QString, attribute);
    QFETCH(QString, appended);
    QFETCH(int, length);

    BoxRecorder boxes;
    ScriptedFtpPeer peer;
    QHash<QString, QString> values{{QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("port"), QString::number(peer.port())},
                                   {QStringLiteral("path"), QStringLiteral("/in")},
                                   {QStringLiteral("user"), kUser},
                                   {QStringLiteral("pw"), kPassword}};
    values[attribute] += appended;
    QString attributes;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        attributes += QStringLiteral(" %1=\"%2\"").arg(it.key(), it.value());
    // A name of each row's own: the log of the test case keeps the lines of earlier rows.
    static int row = 0;
    const QString name = QStringLiteral("cc%1%2").arg(attribute).arg(++row);
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(
        QStringLiteral("<GADREL:FileTransmission Name=\"%1\"%2 createPath=\"1\"/>").arg(name, attributes)));
    auto *element = screen.find<FileTransmission>(name);
    QVERIFY(element && element->worker());
    FileTransmissionWorker *worker = element->worker();
    WorkerLog log(worker);

    // The element refuses the whole target: no host, no account, no folder of the screen's.
    const QString refusal =
        length == 0 ? QStringLiteral("applyXMLAttributes | Refused %1 with control characters of element %2.").arg(attribute, name)
        : attribute == QLatin1String("path")
            ? QStringLiteral("applyXMLAttributes | Refused path of %1 bytes of element %2: at most 2000 are allowed.").arg(length).arg(name)
            : QStringLiteral("applyXMLAttributes | Refused %1 of %2 characters of element %3: at most 255 are allowed.")
                  .arg(attribute)
                  .arg(length)
                  .arg(name);
    QCOMPARE(mLog->count(QStringLiteral("GADREL"), refusal), 1);
    const QUrl url = element->param().url;
    QVERIFY2(url.host().isEmpty() && url.userName().isEmpty() && url.password().isEmpty() && url.port() == -1,
             qPrintable(url.toString(QUrl::RemovePassword)));
    QCOMPARE(url.path(), QStringLiteral("/"));

    // Uploads find no target: nothing is queued, nothing reaches the server.
    element->slotUpload("x", QStringLiteral("a.txt"));
    element->slotAddToZip("y", QStringLiteral("b.txt"));
    element->slotZipAndUpload(QStringLiteral("c.zip"));
    QCOMPARE(worker->queuedUploads(), 0);
    QCOMPARE(log.count(QStringLiteral("Connection parameters missing")), 2);
    QVERIFY(worker->isPathReady());
    QCoreApplication::processEvents();
    QCOMPARE(peer.sessions(), 0);
    QVERIFY(!peer.commands.contains(QStringLiteral("MKD x")));
    QVERIFY(!log.mentions(kPassword));
    element->cleanupObject();
}

void TestFileTransmission::targetWithControlCharactersInTheWorker_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("injected");
    QTest::addColumn<QString>("refusal"); // the log line's text after "| Refused "

    // A configuration that did not come through the element is checked again before any
    // connection; the password is never shown.
    const QString crlf = QStringLiteral("\r\nMKD x");
    const QString controls = QStringLiteral(": control characters are not allowed in a remote name.");
    QTest::newRow("path") << "path" << crlf << "remote path \"/in\\x0d\\x0aMKD x/\"" + controls;
    QTest::newRow("user") << "user" << crlf << "user name \"u\\x0d\\x0aMKD x\"" + controls;
    QTest::newRow("password") << "password" << crlf << "password \"***\"" + controls;
    QTest::newRow("path with a line separator")
        << "path" << QStringLiteral("\u2028DELE x") << "remote path \"/in\\u2028DELE x/\"" + controls;
    QTest::newRow("user with NEL") << "user" << QStringLiteral("\u0085DELE x") << "user name \"u\\x85DELE x\"" + controls;
    QTest::newRow("password with a paragraph separator") << "password" << QStringLiteral("\u2029DELE x")
                                                         << "password \"***\"" + controls;
    const QString overlong = QStringLiteral(" characters: at most 255 are allowed in a remote name.");
    QTest::newRow("path of 100000 characters")
        << "path" << QString(100000, QLatin1Char('p'))
        << QStringLiteral("remote path of 100004 bytes: at most 2000 are allowed in a remote path.");
    // The line's bound counts bytes: 700 characters of three bytes each make 2100.
    QTest::newRow("path of 700 characters of three bytes")
        << "path" << QString(700, QChar(0x4E2D)) << QStringLiteral("remote path of 2104 bytes: at most 2000 are allowed in a remote path.");
    QTest::newRow("path with a folder name of 256 characters")
        << "path" << QString(254, QLatin1Char('p')) << QStringLiteral("remote path with a folder name of 256") + overlong;
    QTest::newRow("user of 256 characters") << "user" << QString(255, QLatin1Char('u'))
                                            << QStringLiteral("user name of 256") + overlong;
    QTest::newRow("password of 300 characters") << "password" << QString(300 - kPassword.size(), QLatin1Char('p'))
                                                 << QStringLiteral("password of 300") + overlong;
}

void TestFileTransmission::targetWithControlCharactersInTheWorker()
{
    QFETCH(QString, part);
    QFETCH(QString, injected);
    QFETCH(QString, refusal);

    ScriptedFtpPeer peer;
    FileTransmissionWorker worker;
    WorkerLog log(&worker);
    FileTransmissionWorkerParam param = paramFor(peer.port(), QStringLiteral("/in/"), QStringLiteral("FILETRANSMISSION-C"));
    param.createPath = true;
    if (part == QLatin1String("path"))
        param.url.setPath(QStringLiteral("/in") + injected + QStringLiteral("/"));
    else if (part == QLatin1String("user"))
        param.url.setUserName(QStringLiteral("u") + injected);
    else
        param.url.setPassword(kPassword + injected);
    worker.slotCreatePath(param);
    worker.slotCreateTempPath(param);
    worker.slotUpload(param, "x", QStringLiteral("a.txt"));
    worker.slotAddToZip(param, "y", QStringLiteral("b.txt"));
    worker.slotZipAndUpload(param, QStringLiteral("c.zip"));

    // Path creation, upload and archive upload each refuse with the names' error line.
    for (const char *operation : {"slotCreatePath", "slotUpload", "slotZipAndUpload"})
        QCOMPARE(log.count(QStringLiteral("%1 | Refused %2").arg(QLatin1String(operation), refusal)), 1);
    QVERIFY(log.lines.filter(QStringLiteral("| Refused ")).at(0).startsWith(QStringLiteral("1 ")));
    QVERIFY(worker.isPathReady());
    QCOMPARE(worker.queuedUploads(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(peer.sessions(), 0);
    QVERIFY(!peer.commands.contains(QStringLiteral("MKD x")));
    QVERIFY(!log.mentions(kPassword));
}

void TestFileTransmission::elementAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("zipName");
    QTest::addColumn<bool>("createPath");
    QTest::addColumn<int>("mask");

    QTest::newRow("all given") << "host=\"10.1.2.3\" port=\"2121\" user=\"cam\" pw=\"geheim\" path=\"/data/out\" createPath=\"1\""
                               << "ftp://cam:geheim@10.1.2.3:2121/data/out/" << "" << true << 15;
    QTest::newRow("anonymous, port missing") << "host=\"h\" path=\"/x/\"" << "ftp://h/x/" << "" << false << 15;
    QTest::newRow("no path is the root") << "host=\"h\" port=\"21\"" << "ftp://h:21/" << "" << false << 15;
    QTest::newRow(".png becomes .zip") << "zipFileName=\"scan.png.png\"" << "ftp:/" << "scan.zip.zip" << false << 15;
    QTest::newRow("critical popups off") << "showPopup=\"critical#=#0\"" << "ftp:/" << "" << false << 7;
    QTest::newRow("info yes is not 1") << "showPopup=\"info#=#yes#SEP#warning#=#1\"" << "ftp:/" << "" << false << 14;
    QTest::newRow("createPath true") << "createPath=\"true\"" << "ftp:/" << "" << true << 15;
    // An archive name with CR LF would send a command of its own to the server: refused.
    QTest::newRow("zipFileName with CR LF refused") << "zipFileName=\"z.zip&#13;&#10;MKD x\"" << "ftp:/" << "" << false << 15;
    QTest::newRow("zipFileName with a line separator refused") << "zipFileName=\"z.zip&#x2028;DELE x\"" << "ftp:/" << ""
                                                               << false << 15;
    QStringList folders;
    for (int i = 0; i < 10; ++i)
        folders << QString(190, QLatin1Char('a' + i));
    const QString deep = QLatin1Char('/') + folders.join(QLatin1Char('/')) + QLatin1Char('/');
    QTest::newRow("a deep path of ten folders of 190 characters is taken")
        << QStringLiteral("path=\"%1\"").arg(deep) << QStringLiteral("ftp:") + deep << "" << false << 15;
    QTest::newRow("a path with a folder name of 256 characters is refused")
        << QStringLiteral("path=\"/in/%1/x\"").arg(QString(256, QLatin1Char('f'))) << "ftp:/" << "" << false << 15;
    QTest::newRow("zipFileName of 256 characters refused")
        << QStringLiteral("zipFileName=\"%1.zip\"").arg(QString(252, QLatin1Char('z'))) << "ftp:/" << "" << false << 15;
}

void TestFileTransmission::elementAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(QString, url);
    QFETCH(QString, zipName);
    QFETCH(bool, createPath);
    QFETCH(int, mask);

    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral("<GADREL:FileTransmission Name=\"ft\" %1/>").arg(attributes)));
    auto *element = screen.find<FileTransmission>(QStringLiteral("ft"));
    QVERIFY(element);
    const FileTransmissionWorkerParam param = element->param();
    QCOMPARE(param.url.toString(), url);
    QCOMPARE(param.zipFileName, zipName);
    QCOMPARE(param.createPath, createPath);
    QCOMPARE(param.deviceID, QStringLiteral("FILETRANSMISSION-ft"));
    QCOMPARE(param.sessionID, QStringLiteral("TESTSESSION"));
    QCOMPARE(element->getPopupMask(), mask);
    element->cleanupObject();
}

void TestFileTransmission::elementReadinessAndTestSlots()
{
    BoxRecorder boxes;
    DeviceScreen screen;
    QVERIFY(screen.parseDevices(QStringLiteral(
        "<SubDisplay Name=\"box\"><GADREL:FileTransmission Name=\"up\" host=\"127.0.0.1\" port=\"%1\" user=\"%2\" pw=\"%3\" "
        "path=\"/dummy\" createPath=\"1\" zipFileName=\"\"/></SubDisplay>").arg(mServer->port).arg(kUser, kPassword)));
    auto *element = screen.find<FileTransmission>(QStringLiteral("up"));
    auto *box = screen.find<ZAVObject>(QStringLiteral("box"));
    QVERIFY(element && box && element->worker());
    QSignalSpy zipped(element, &FileTransmission::signalZipFinished);
    QSignalSpy warnings(element, &AbstractGadrelObject::signalWarningMsg);

    // The first byte-array upload blocks the enclosing display until it has ended.
    element->slotUploadDummyFile();
    QVERIFY(!element->readyToUse());
    QVERIFY(!box->readyToUse());
    ZAV_TRY_VERIFY(box->readyToUse());
    QCOMPARE(ZavTest::readFile(mServer->root.filePath(QStringLiteral("dummy/hallowelt.txt"))),
             QByteArray("Hallo Welt. 42 ist die Antwort."));

    // Test archives are numbered by the element.
    element->slotAddDummyFile();
    element->slotUploadDummy();
    element->slotAddDummyFile();
    element->slotUploadDummy();
    QCOMPARE(zipped.count(), 2);
    ZAV_TRY_VERIFY(QFile::exists(mServer->root.filePath(QStringLiteral("dummy/foo-2.zip"))));
    ZAV_TRY_VERIFY(QFile::exists(mServer->root.filePath(QStringLiteral("dummy/foo-1.zip"))));
    const QStringList entries = zipEntries(mServer->root.filePath(QStringLiteral("dummy/foo-1.zip")));
    QCOMPARE(entries.size(), 1);
    QVERIFY(entries.at(0).startsWith(QStringLiteral("hallowelt")) && entries.at(0).endsWith(QStringLiteral(".txt")));

    // An empty archive name left by zipFileName is refused, not packed into the folder itself.
    element->slotAddDummyFile();
    element->slotZipAndUpload();
    QCOMPARE(zipped.count(), 2);
    QVERIFY(!warnings.isEmpty());
    QVERIFY(warnings.last().at(0).toString().contains(QStringLiteral("slotZipAndUpload | Refused archive name \"\"")));

    // A second element of the same name gets no worker and does nothing.
    DeviceScreen second;
    QVERIFY(second.parseDevices(QStringLiteral("<GADREL:FileTransmission Name=\"up\" host=\"127.0.0.1\"/>")));
    QVERIFY(!second.find<FileTransmission>(QStringLiteral("up"))->worker());
    element->slotProcessTask(QStringLiteral("x"), QStringLiteral("y"));
    element->cleanupObject();
    QVERIFY(boxes.boxes.isEmpty());
}

// A program that ends (also on a termination request) without the element's cleanup: its
// application's end ends the worker's use, and the empty folders go. A worker that collects
// afterwards makes them again.
void TestFileTransmission::foldersGoWhenTheApplicationEnds_data()
{
    QTest::addColumn<bool>("runtimeFolder");
    QTest::newRow("in the runtime folder") << true;
    QTest::newRow("in the user's folder in the temporary folder") << false;
}

void TestFileTransmission::foldersGoWhenTheApplicationEnds()
{
    QFETCH(bool, runtimeFolder);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const FolderVariablesBack restore{mRuntime.path()};
    const QString base = useEmptyFolder(folder, runtimeFolder);
    const FileTransmissionWorkerParam param = paramFor(mServer->port, QStringLiteral("/"), QStringLiteral("FILETRANSMISSION-End"));
    auto listing = [&folder]() {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ');
    };
    FileTransmissionWorker worker;
    WorkerLog log(&worker);
    worker.slotCreateTempPath(param);
    QVERIFY(QFileInfo(worker.tempPath() + QStringLiteral("filestozip")).isDir());
    QVERIFY(worker.tempPath().startsWith(base + QLatin1Char('/')));
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    QVERIFY2(leftOver(folder, base).isEmpty(), qPrintable(listing()));

    worker.slotAddToZip(param, "late", QStringLiteral("late.txt"));
    QVERIFY(QFileInfo(worker.tempPath() + QStringLiteral("filestozip/late.txt")).isFile());
    QVERIFY(log.messages.isEmpty());
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    // A collected file is the user's: it keeps its folders.
    QVERIFY(QFileInfo(worker.tempPath() + QStringLiteral("filestozip/late.txt")).isFile());
    worker.slotCleanupTempPath();
    QVERIFY2(leftOver(folder, base).isEmpty(), qPrintable(listing()));
}

QTEST_MAIN(TestFileTransmission)
#include "tst_filetransmission.moc"
