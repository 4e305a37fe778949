// File uploads from screen XML: the kinds and filters of the attributes, copies into the upload
// folder with running numbers and extensions, unreadable files, destinations that would leave the
// upload folder, the file dialog, and uploads to a real FTP server on loopback (folders created,
// running numbers, password never logged).

#include "widgettestsupport.h"

#include "fileupload.h"
#include "loopbackftpserver.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace WidgetTest;

namespace {

// The session whose log text the tests read back.
const QString kSession = QStringLiteral("TESTSESSION");
const QString kFtpUser = QStringLiteral("uploader");
// The exclamation mark turns into %21 when percent-encoded, so the plain and the encoded form
// differ and the log can be searched for both.
const QString kFtpPassword = QStringLiteral("S3cret-Pw!");

using ZavTest::LoopbackFtpServer;

// Collects the first argument of each recorded signal, in the order the signals came. For the
// finished and failed signals that is a file name.
QStringList names(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &arguments : spy)
        out << arguments.at(0).toString();
    return out;
}

} // namespace

// Each test parses a small screen with one FileUpload and watches its signals. Copies into the
// profile's upload folder are finished when the call returns, so their tests check at once; FTP
// uploads run through the event loop and have to be waited for.
class TestFileUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { mLog.reset(); }

    void kinds_data();
    void kinds();
    void filters_data();
    void filters();
    void copiesWithRunningNumbersAndExtensions_data();
    void copiesWithRunningNumbersAndExtensions();
    void unreadableFileFailsAloneAndTheRestGo();
    void destinationsOutsideTheUploadFolderAreRefused_data();
    void destinationsOutsideTheUploadFolderAreRefused();
    void withoutDestinationNothingIsUploaded();
    void fileDialogSelectsOrCancels();
    void ftpUploadCreatesTheFolderAndNumbersTheFiles();
    void networkDestinationsOutsideTheServerAreRefused_data();
    void networkDestinationsOutsideTheServerAreRefused();
    void ftpUploadFailureIsSignalled_data();
    void ftpUploadFailureIsSignalled();

private:
    // Builds the screen around one FileUpload. The attributes go into the XML unescaped, so they
    // must already be valid there. The screen belongs to the caller and must outlive the returned
    // pointer; a failed parse gives nullptr, so callers check the result first.
    FileUpload *parse(Screen &screen, const QString &attributes)
    {
        // Set before parsing, so that the profile path is known when the element is created.
        screen.settings.setGlobalParams(&mGlobalParams);
        if (!screen.parse(QStringLiteral("<SubDisplay><FileUpload Name=\"UP\" %1/></SubDisplay>").arg(attributes)))
            return nullptr;
        return screen.find<FileUpload>(QStringLiteral("UP"));
    }
    // Writes a source file and returns its full path. A test that needs an unreadable source takes
    // the path from mSources without writing the file.
    QString source(const QString &name, const QByteArray &data)
    {
        const QString path = mSources.filePath(name);
        ZavTest::writeFile(path, data);
        return path;
    }
    // An empty argument gives the upload folder itself, with a slash at the end.
    QString upload(const QString &relative) const { return mProfile.path() + QStringLiteral("/UPLOAD/") + relative; }

    std::unique_ptr<ScreenTest::LogReader> mLog;
    // The profile lies in a folder of the test's own: a path that leads out of it ends there.
    QTemporaryDir mOuter;
    // Must stay declared after mOuter, whose path its initializer reads; it is also removed before
    // mOuter.
    QTemporaryDir mProfile{mOuter.path() + QStringLiteral("/profile-XXXXXX")};
    QTemporaryDir mSources;
    QHash<QString, QVariant> mGlobalParams;
};

void TestFileUpload::initTestCase()
{
    // Created before the first screen, so that it is in place for all the log lines the tests look
    // for.
    mLog.reset(new ScreenTest::LogReader);
    QVERIFY(mProfile.isValid() && mSources.isValid());
    mGlobalParams.insert(QStringLiteral("ProfilePath"), mProfile.path());
}

void TestFileUpload::kinds_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("kind");
    // The empty string leaves out the attribute altogether.
    QTest::newRow("no type: file copy") << "" << int(FileUpload::FileCopy);
    QTest::newRow("1") << "type=\"1\"" << int(FileUpload::FileCopy);
    QTest::newRow("file") << "type=\"file\"" << int(FileUpload::FileCopy);
    QTest::newRow("2") << "type=\"2\"" << int(FileUpload::ServiceUpload);
    QTest::newRow("service") << "type=\"service\"" << int(FileUpload::ServiceUpload);
    QTest::newRow("3") << "type=\"3\"" << int(FileUpload::NetworkUpload);
    QTest::newRow("ftp") << "type=\"ftp\"" << int(FileUpload::NetworkUpload);
    // The names are compared exactly, including case, and a value that does not match falls back
    // to a file copy.
    QTest::newRow("FTP in capitals is not recognised") << "type=\"FTP\"" << int(FileUpload::FileCopy);
    QTest::newRow("ftp with more is not recognised") << "type=\"ftps\"" << int(FileUpload::FileCopy);
}

void TestFileUpload::kinds()
{
    QFETCH(QString, type);
    QFETCH(int, kind);
    Screen screen;
    FileUpload *up = parse(screen, type);
    QVERIFY(up);
    QCOMPARE(up->getUploadKind(), kind);
    // The element never takes the keyboard focus.
    QCOMPARE(up->focusPolicy(), Qt::NoFocus);
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    // The element adds nothing to the data sent to the host, yet returns true, so it does not hold
    // up the collecting of the other fields.
    QVERIFY(up->appendObjectData(node, true, errors, nullptr, kSession, nullptr));
    QVERIFY(!node.hasChildNodes());
}

void TestFileUpload::filters_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("filter");
    QTest::newRow("png and jpg") << "2#=#1#SEP#4#=#1" << "Files (*.png *.jpg)";
    // The output order comes from the helper's table and not from the attribute: 800, 1, 400 is
    // given, and gif (1), xlsx (400), txt (800) comes out.
    QTest::newRow("listed in table order") << "800#=#1#SEP#1#=#1#SEP#400#=#1" << "Files (*.gif *.xlsx *.txt)";
    // An empty filter means no restriction, so the flag 1000 overrides the png and jpg flags
    // beside it.
    QTest::newRow("all files wins") << "2#=#1#SEP#4#=#1#SEP#1000#=#1" << "";
    // "true" and "01" are not the text "1", so only the pdf flag remains.
    QTest::newRow("only exactly 1 sets a flag") << "2#=#true#SEP#4#=#01#SEP#40#=#1" << "Files (*.pdf)";
    QTest::newRow("nothing set") << "" << "";
}

void TestFileUpload::filters()
{
    QFETCH(QString, selected);
    QFETCH(QString, filter);
    Screen screen;
    FileUpload *up = parse(screen, QStringLiteral("selectedFilter=\"%1\"").arg(selected));
    QVERIFY(up);
    QCOMPARE(up->getNameFilter(), filter);
}

void TestFileUpload::copiesWithRunningNumbersAndExtensions_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("written"); // in upload order; the last wins where names repeat
    QTest::addColumn<int>("nextNumber");

    // The number is padded with zeros to the count of marks: 7 becomes 0007. Three files use 7, 8
    // and 9, which leaves 10 as the next number. The extension comes from each source file.
    QTest::newRow("four hash marks with seqNo 7")
        << "path=\"pics/IMG_####\" seqNo=\"7\"" << QStringList{"a.jpg", "b.jpg", "c.png"}
        << QStringList{"pics/IMG_0007.jpg", "pics/IMG_0008.jpg", "pics/IMG_0009.png"} << 10;
    // The marks give a minimum width only: 12 needs two digits and keeps both in place of one
    // mark.
    QTest::newRow("a longer number is not cut")
        << "path=\"pics/N_#\" seqNo=\"12\"" << QStringList{"a.jpg"} << QStringList{"pics/N_12.jpg"} << 13;
    // Without a number the marks turn into dollar signs. Both files get the same name, so the
    // second overwrites the first, and the sequence number stays -1.
    QTest::newRow("without seqNo every file goes to the same name")
        << "path=\"pics/IMG_####\"" << QStringList{"a.jpg", "b.jpg"}
        << QStringList{"pics/IMG_$$$$.jpg", "pics/IMG_$$$$.jpg"} << -1;
    // Only a single run of marks can take the number. With two runs both become dollar signs, and
    // the number is not used up: it stays 1.
    QTest::newRow("two runs of marks are not numbered")
        << "path=\"pics/A##_B##\" seqNo=\"1\"" << QStringList{"a.txt"} << QStringList{"pics/A$$_B$$.txt"} << 1;
    // The source suffix is not added a second time, so the result is not data.xml.xml.
    QTest::newRow("a path that ends with the suffix is kept")
        << "path=\"pics/data.xml\"" << QStringList{"data.xml"} << QStringList{"pics/data.xml"} << -1;
}

void TestFileUpload::copiesWithRunningNumbersAndExtensions()
{
    QFETCH(QString, attributes);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, written);
    QFETCH(int, nextNumber);

    // The check at the end counts the files in the folder, so nothing from an earlier row may
    // remain.
    QDir(upload(QString())).removeRecursively();
    QVERIFY(QDir().mkpath(upload(QStringLiteral("pics"))));
    Screen screen;
    FileUpload *up = parse(screen, attributes);
    QVERIFY(up);
    QCOMPARE(up->getUploadRoot(), mProfile.path() + QStringLiteral("/UPLOAD"));
    QSignalSpy finished(up, &FileUpload::signalUploadFinished);
    QSignalSpy failed(up, &FileUpload::signalUploadFailed);
    QStringList files;
    for (const QString &name : sources)
        files << source(name, "content of " + name.toUtf8());
    up->uploadFile(files);

    // For a copy the signal names the source file, not the name it was stored under.
    QCOMPARE(names(finished), sources);
    QCOMPARE(failed.count(), 0);
    for (int i = 0; i < written.size(); ++i) {
        // A repeated name holds the last file written to it.
        const int last = written.lastIndexOf(written.at(i));
        // For two equal names lastIndexOf gives 1 both times, so both rounds expect the content of
        // b.jpg.
        QCOMPARE(ZavTest::readFile(upload(written.at(i))), "content of " + sources.at(last).toUtf8());
    }
    // The set folds repeated names into one, so the count also shows that no unexpected file was
    // written.
    QCOMPARE(QDir(upload(QStringLiteral("pics"))).entryList(QDir::Files).size(),
             QSet<QString>(written.cbegin(), written.cend()).size());
    QCOMPARE(up->getSequenceNumber(), nextNumber);
}

void TestFileUpload::unreadableFileFailsAloneAndTheRestGo()
{
    QDir(upload(QString())).removeRecursively();
    QVERIFY(QDir().mkpath(upload(QStringLiteral("pics"))));
    Screen screen;
    FileUpload *up = parse(screen, QStringLiteral("path=\"pics/IMG_##\" seqNo=\"1\" multiple=\"1\""));
    QVERIFY(up && up->isMultipleSelection());
    QSignalSpy finished(up, &FileUpload::signalUploadFinished);
    QSignalSpy failed(up, &FileUpload::signalUploadFailed);
    // The file that cannot be read stands in the middle, so the test shows that the loop goes on
    // after a failure.
    up->uploadFile({source(QStringLiteral("a.jpg"), "A"), mSources.filePath(QStringLiteral("missing.jpg")),
                    source(QStringLiteral("c.jpg"), "C")});
    QCOMPARE(names(finished), (QStringList{"a.jpg", "c.jpg"}));
    QCOMPARE(names(failed), QStringList{"missing.jpg"});
    QCOMPARE(ZavTest::readFile(upload(QStringLiteral("pics/IMG_01.jpg"))), QByteArray("A"));
    // The failed file takes no number: c.jpg gets 02 and not 03.
    QCOMPARE(ZavTest::readFile(upload(QStringLiteral("pics/IMG_02.jpg"))), QByteArray("C"));
    QVERIFY(mLog->text(kSession).contains(QLatin1String("Cannot read ") + mSources.filePath(QStringLiteral("missing.jpg"))));
}

void TestFileUpload::destinationsOutsideTheUploadFolderAreRefused_data()
{
    QTest::addColumn<QString>("path");
    // One step up from UPLOAD is the profile folder, so with the suffix the file would be
    // outside.txt in the profile.
    QTest::newRow("dot-dot") << "../outside";
    // This points at mOuter directly, the folder above the profile.
    QTest::newRow("an absolute path") << mOuter.path() + "/outside";
    QTest::newRow("a drive path") << "C:/outside";
    // The path looks harmless as text; it leads out only once the link is followed.
    QTest::newRow("a link that leads out") << "link/outside";
}

void TestFileUpload::destinationsOutsideTheUploadFolderAreRefused()
{
    QFETCH(QString, path);
    QTemporaryDir outsideDir;
    QDir(upload(QString())).removeRecursively();
    QVERIFY(QDir().mkpath(upload(QString())));
    // The link is made anew for each row, since its target is a new temporary folder and the
    // upload folder was just removed.
    QVERIFY(QFile::link(outsideDir.path(), upload(QStringLiteral("link"))));
    Screen screen;
    FileUpload *up = parse(screen, QStringLiteral("path=\"%1\"").arg(path));
    QVERIFY(up);
    QSignalSpy finished(up, &FileUpload::signalUploadFinished);
    QSignalSpy failed(up, &FileUpload::signalUploadFailed);
    // The suffix is passed separately and added to the path, so the checks below look for
    // outside.txt.
    up->uploadData("evil", QStringLiteral("txt"), QStringLiteral("evil.txt"));
    QCOMPARE(finished.count(), 0);
    // A refused destination is reported by the failed signal, under the name given to uploadData.
    QCOMPARE(names(failed), QStringList{"evil.txt"});
    QVERIFY(!QFileInfo::exists(mProfile.path() + QStringLiteral("/outside.txt")));
    QVERIFY(!QFileInfo::exists(mOuter.path() + QStringLiteral("/outside.txt")));
    QVERIFY(!QFileInfo::exists(outsideDir.filePath(QStringLiteral("outside.txt"))));
}

void TestFileUpload::withoutDestinationNothingIsUploaded()
{
    Screen screen;
    FileUpload *up = parse(screen, QString());
    QVERIFY(up);
    QSignalSpy finished(up, &FileUpload::signalUploadFinished);
    QSignalSpy failed(up, &FileUpload::signalUploadFailed);
    up->uploadFile({source(QStringLiteral("a.jpg"), "A")});
    // With no destination uploadFile gives up before it looks at the files: there is a log line,
    // but no signal for the single files.
    QCOMPARE(finished.count() + failed.count(), 0);
    QVERIFY(mLog->text(kSession).contains(QLatin1String("No destination path specified. Cannot upload files.")));
    up->uploadData("A", QStringLiteral("jpg"), QStringLiteral("a.jpg"));
    // uploadData does report the failure for its one file, unlike uploadFile above.
    QCOMPARE(names(failed), QStringList{"a.jpg"});
}

void TestFileUpload::fileDialogSelectsOrCancels()
{
    QDir(upload(QString())).removeRecursively();
    QVERIFY(QDir().mkpath(upload(QString())));
    Screen screen;
    FileUpload *up = parse(screen, QStringLiteral("path=\"picked\" multiple=\"true\" selectedFilter=\"2#=#1\""));
    QVERIFY(up);
    QSignalSpy finished(up, &FileUpload::signalUploadFinished);
    QSignalSpy cancelled(up, &FileUpload::signalUploadCancel);
    const QString picked = source(QStringLiteral("p.png"), "P");
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QStringList filters;
    // The runner takes the place of the modal dialog, which would wait for a user and block the
    // test. It reads the settings while the dialog exists and emits the signal a real selection
    // would send, so the upload runs before selectFilesForUpload returns.
    FileUpload::setDialogRunner([&](QFileDialog *dialog) {
        mode = dialog->fileMode();
        filters = dialog->nameFilters();
        emit dialog->filesSelected({picked});
        return int(QDialog::Accepted);
    });
    up->selectFilesForUpload();
    // multiple="true" has the same effect as multiple="1" and lets the user choose several
    // existing files.
    QCOMPARE(mode, QFileDialog::ExistingFiles);
    QCOMPARE(filters, QStringList{"Files (*.png)"});
    QCOMPARE(names(finished), QStringList{"p.png"});
    // A path without marks gets just the suffix of the selected file: picked becomes picked.png.
    QCOMPARE(ZavTest::readFile(upload(QStringLiteral("picked.png"))), QByteArray("P"));

    FileUpload::setDialogRunner([](QFileDialog *dialog) {
        // Rejecting the dialog sends its own signals, so the cancel path runs as it would after a
        // click on Cancel.
        dialog->reject();
        return int(QDialog::Rejected);
    });
    up->selectFilesForUpload();
    // The runner is static and outlives this test, so it is reset here and later tests do not
    // inherit it.
    FileUpload::setDialogRunner({});
    QCOMPARE(cancelled.count(), 1);
    // Still the one upload from the first dialog; cancelling adds none.
    QCOMPARE(finished.count(), 1);
    QVERIFY(mLog->text(kSession).contains(QLatin1String("The file upload process was cancelled")));
}

void TestFileUpload::ftpUploadCreatesTheFolderAndNumbersTheFiles()
{
    LoopbackFtpServer server;
    // The server must be running before the screen is parsed, because its port goes into the
    // attributes.
    QVERIFY2(server.start(), server.errorString().constData());
    // Held by pointer so that the screen can be destroyed at the end of the test while the server
    // is still running.
    auto screen = std::make_unique<Screen>();
    FileUpload *up = parse(*screen, QStringLiteral("type=\"ftp\" host=\"127.0.0.1\" port=\"%1\" user=\"%2\" pw=\"%3\" "
                                                  "path=\"in/2026/IMG_####\" seqNo=\"7\"")
                                       .arg(server.port)
                                       .arg(kFtpUser, kFtpPassword));
    QVERIFY(up);
    QCOMPARE(up->getUploadKind(), int(FileUpload::NetworkUpload));
    QSignalSpy finished(up, &FileUpload::signalUploadFinished);
    QSignalSpy failed(up, &FileUpload::signalUploadFailed);
    up->uploadFile({source(QStringLiteral("a.jpg"), "AAA"), source(QStringLiteral("b.jpg"), "BBB"),
                    source(QStringLiteral("c.png"), "CCC")});
    // Waits for the sum of both signals, so a failed upload ends the wait too and shows up in the
    // comparison of names.
    ZAV_TRY_COMPARE(finished.count() + failed.count(), 3);
    QStringList done = names(finished);
    // The uploads run asynchronously and may finish in another order, so the names are sorted
    // first.
    done.sort();
    // Here the signal carries the name on the server, unlike a copy, which reports the source
    // name.
    QCOMPARE(done, (QStringList{"IMG_0007.jpg", "IMG_0008.jpg", "IMG_0009.png"}));
    QCOMPARE(ZavTest::readFile(server.root.filePath(QStringLiteral("in/2026/IMG_0007.jpg"))), QByteArray("AAA"));
    QCOMPARE(ZavTest::readFile(server.root.filePath(QStringLiteral("in/2026/IMG_0008.jpg"))), QByteArray("BBB"));
    QCOMPARE(ZavTest::readFile(server.root.filePath(QStringLiteral("in/2026/IMG_0009.png"))), QByteArray("CCC"));
    QCOMPARE(up->getSequenceNumber(), 10);

    // A second upload into the folder that exists now.
    up->uploadData("DDD", QStringLiteral("txt"), QStringLiteral("d.txt"));
    ZAV_TRY_COMPARE(finished.count(), 4);
    // The running number carries on across calls: the three files used 7 to 9, so this one gets
    // 10, padded to 0010.
    QCOMPARE(ZavTest::readFile(server.root.filePath(QStringLiteral("in/2026/IMG_0010.txt"))), QByteArray("DDD"));

    const QString log = mLog->text(kSession);
    // This line must be in the log first; otherwise the check below that the password is missing
    // would also pass on an empty log.
    QVERIFY(log.contains(QStringLiteral("File upload successful (URL without password): ftp://%1@127.0.0.1:%2/in/2026/IMG_0007.jpg")
                             .arg(kFtpUser)
                             .arg(server.port)));
    QVERIFY(!log.contains(kFtpPassword));

    // Qt keeps the FTP connection for reuse and only sends QUIT once the upload (and its network
    // access) is gone; it frees the connection when the server has answered. The server must stay
    // until then, or the connection is never released.
    const int closed = server.closedSessions();
    screen.reset();
    // The count was taken before the screen was destroyed, so a session that closes very quickly
    // is still noticed.
    ZAV_TRY_VERIFY(server.closedSessions() > closed);
}

void TestFileUpload::networkDestinationsOutsideTheServerAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a relative server path") << "in/x" << true;
    // A complete URL is accepted in place of a server path as long as its scheme is ftp.
    QTest::newRow("a whole ftp URL") << "ftp://other@127.0.0.1:2121/in/x" << true;
    // The first step up cancels "in"; the second would climb above the server's root.
    QTest::newRow("dot-dot on the server") << "in/../../x" << false;
    // The placeholder is replaced in the test by the folder of the source files, which gives a
    // local path that really could be written.
    QTest::newRow("a local file URL") << "file://%SOURCES%/refused" << false;
    QTest::newRow("an http URL") << "http://127.0.0.1/x" << false;
}

void TestFileUpload::networkDestinationsOutsideTheServerAreRefused()
{
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    Screen screen;
    path.replace(QStringLiteral("%SOURCES%"), mSources.path());
    FileUpload *up = parse(screen, QStringLiteral("type=\"ftp\" host=\"127.0.0.1\" port=\"21\" path=\"%1\"").arg(path));
    QVERIFY(up);
    // A refused path leaves the destination empty; that is how the refusal shows before an upload
    // is tried.
    QCOMPARE(up->getDestination().isEmpty(), !accepted);
    if (accepted)
        QCOMPARE(up->getDestination().scheme(), QStringLiteral("ftp"));
    QSignalSpy finished(up, &FileUpload::signalUploadFinished);
    QSignalSpy failed(up, &FileUpload::signalUploadFailed);
    // Only refused destinations are tried out. No FTP server is started in this test, so the
    // accepted ones are checked by their URL alone.
    if (!accepted) {
        up->uploadFile({source(QStringLiteral("x.txt"), "X")});
        // An empty destination is handled like a missing one: uploadFile returns without a signal
        // for the file.
        QCOMPARE(finished.count() + failed.count(), 0);
        // If the file URL were honoured, "refused" plus the suffix of x.txt would appear in this
        // folder.
        QVERIFY(!QFileInfo::exists(mSources.filePath(QStringLiteral("refused.txt"))));
    }
}

void TestFileUpload::ftpUploadFailureIsSignalled_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<QString>("password");
    // The explicit QString matters: a data column takes exactly its declared type, and joining two
    // strings can give a different type when Qt's string builder is on.
    QTest::newRow("a wrong password") << "elradfmwMT" << QString(QStringLiteral("wrong-") + kFtpPassword);
    // The login succeeds here, so the failure comes later, when the upload needs to write.
    QTest::newRow("a server that only lets read") << "elr" << kFtpPassword;
}

void TestFileUpload::ftpUploadFailureIsSignalled()
{
    QFETCH(QString, permissions);
    QFETCH(QString, password);
    LoopbackFtpServer server;
    QVERIFY2(server.start(permissions), server.errorString().constData());
    Screen screen;
    // Type 3 is the numeric form of ftp. The path starts with a slash this time, and the log below
    // names its folder as /out.
    FileUpload *up = parse(screen, QStringLiteral("type=\"3\" host=\"127.0.0.1\" port=\"%1\" user=\"%2\" pw=\"%3\" "
                                                  "path=\"/out/report\"")
                                       .arg(server.port)
                                       .arg(kFtpUser, password));
    QVERIFY(up);
    QSignalSpy finished(up, &FileUpload::signalUploadFinished);
    QSignalSpy failed(up, &FileUpload::signalUploadFailed);
    up->uploadData("R", QStringLiteral("pdf"), QStringLiteral("report.pdf"));
    // The failure arrives through the event loop, so it is waited for; only then does a finished
    // count of 0 mean anything.
    ZAV_TRY_COMPARE(failed.count(), 1);
    QCOMPARE(names(failed), QStringList{"report.pdf"});
    QCOMPARE(finished.count(), 0);
    QVERIFY(!QFileInfo::exists(server.root.filePath(QStringLiteral("out/report.pdf"))));
    const QString log = mLog->text(kSession);
    // Both steps are logged, the folder first and then the file, so the log shows that the upload
    // got as far as trying each of them.
    QVERIFY(log.contains(QLatin1String(" Create folder /out for URL (without password) ")));
    QVERIFY(log.contains(QLatin1String(" File upload for URL (without password) ")));
    // Looks for the password of this row, which in the first row is the wrong one: a rejected
    // password must not reach the log either.
    QVERIFY(!log.contains(password));
    // Inside a URL the password would appear percent-encoded, which the plain search above would
    // not find.
    QVERIFY(!log.contains(QString::fromLatin1(QUrl::toPercentEncoding(password))));
}

QTEST_MAIN(TestFileUpload)
#include "tst_fileupload.moc"
