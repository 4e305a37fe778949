// Folder removal and copy, resource files, disk space and links opened through the desktop.

#include "duravo.h"
#include "testsupport.h"
#include "zavprogramfolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A source folder "LANG" with two files, one of them in a subfolder.
bool makeSource(const QString &parent)
{
    // The callers pass an empty temporary folder, so writeFile has to make the missing LANG and
    // SUB folders itself. The && stops at the first file that fails, and callers check the result
    // with QVERIFY before they copy.
    return ZavTest::writeFile(parent + "/LANG/zav_ENU.xml", "new-enu")
           && ZavTest::writeFile(parent + "/LANG/SUB/zav_DEU.xml", "new-deu");
}

} // namespace

// QtTest calls the private slots in the order they are declared. A slot with the suffix _data
// fills the table for the slot of the same name, which then runs once per row and reads its values
// with QFETCH.
class TestDuravoFiles : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this after every test function and after every data row, also when the test
    // failed or was skipped.
    void cleanup();

    void deleteMissingFolderSucceeds();
    void deleteNeverTakesTheWorkingFolder();
    void deleteRemovesHiddenEntriesAndLinksOnly();
    void deleteStopsAtAFileItCannotRemove();

    void copyModes_data();
    void copyModes();
    void copyRefusesBadFolders();
    void copyNoOverwriteExplainsItself_data();
    void copyNoOverwriteExplainsItself();
    void copyProgressDialogIsGoneAfterwards();

    void resourcesAreRegisteredOnce();
    void freeTotalSpace();
    void desktopProgramsGetTheUmaskOfTheStart_data();
    void desktopProgramsGetTheUmaskOfTheStart();

    void savedFilesGetTheUmaskOfTheStart_data();
    void savedFilesGetTheUmaskOfTheStart();
    void rootNeverWritesThroughAUsersNames_data();
    void rootNeverWritesThroughAUsersNames();
    void openUrl_data();
    void openUrl();
    void openUrlReportsTheOpenersAnswer();
};

void TestDuravoFiles::cleanup()
{
    // The openers set by the tests hold references to local variables of the test function, so one
    // left in place would write to dead memory on the next call. The umask test also needs the
    // slot empty, because it has to reach the real desktop route and its xdg-open.
    Duravo::setUrlOpener({});
}

void TestDuravoFiles::deleteMissingFolderSucceeds()
{
    QTemporaryDir tmp;
    // What counts is that the folder is absent afterwards, so there being nothing to delete is a
    // success and not an error.
    QVERIFY(GetDuravo()->deleteCompleteFolder(tmp.filePath("missing")));
}

void TestDuravoFiles::deleteNeverTakesTheWorkingFolder()
{
    QTemporaryDir tmp;
    const QString previous = QDir::currentPath();
    // An empty path means the current folder to QDir. The test moves into a temporary folder
    // first, so that a deletion which does go wrong costs only keep.txt.
    QVERIFY(QDir::setCurrent(tmp.path()));
    QVERIFY(ZavTest::writeFile("keep.txt", "k"));
    QVERIFY(!GetDuravo()->deleteCompleteFolder(QString()));
    QVERIFY(QFileInfo::exists("keep.txt"));
    // The process has to leave the temporary folder before tmp goes out of scope and removes it.
    QVERIFY(QDir::setCurrent(previous));
}

void TestDuravoFiles::deleteRemovesHiddenEntriesAndLinksOnly()
{
    QTemporaryDir tmp;
    const QString tree = tmp.filePath("tree");
    QVERIFY(ZavTest::writeFile(tree + "/a.txt", "a"));
    QVERIFY(ZavTest::writeFile(tree + "/.hidden", "h"));
    // QDir leaves hidden entries out of a listing unless asked for them. A walk that missed .cache
    // would then fail to remove sub, because it is not empty.
    QVERIFY(ZavTest::writeFile(tree + "/sub/.cache/deep.txt", "d"));
    QVERIFY(QDir().mkpath(tree + "/empty"));
    // A link out of the tree is removed, never followed.
    QVERIFY(ZavTest::writeFile(tmp.filePath("outside/keep.txt"), "k"));
    // The first argument is what the link points to, the second is the link's own name. The link
    // leads to a folder, so a walk that treats it as a subfolder would reach keep.txt.
    QVERIFY(QFile::link(tmp.filePath("outside"), tree + "/link"));

    QVERIFY(GetDuravo()->deleteCompleteFolder(tree));
    QVERIFY(!QFileInfo::exists(tree));
    QVERIFY(QFileInfo::exists(tmp.filePath("outside/keep.txt")));
}

void TestDuravoFiles::deleteStopsAtAFileItCannotRemove()
{
    // Root may delete from a folder without write permission, so the deletion below would succeed
    // and the test would fail for no reason.
    if (geteuid() == 0)
        QSKIP("file permissions do not bind the superuser");
    QTemporaryDir tmp;
    const QString tree = tmp.filePath("tree");
    QVERIFY(ZavTest::writeFile(tree + "/locked/file.txt", "x"));
    // Removing a file needs write permission on its folder, not on the file. Read and execute
    // stay, so the walk can still list and enter the folder and fails just at the removal.
    QVERIFY(QFile::setPermissions(tree + "/locked", QFile::ReadOwner | QFile::ExeOwner));

    QVERIFY(!GetDuravo()->deleteCompleteFolder(tree));
    QVERIFY(QFileInfo::exists(tree + "/locked/file.txt"));
    // Without the write permission back, QTemporaryDir could not remove the tree at the end of the
    // test.
    QFile::setPermissions(tree + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestDuravoFiles::copyModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("existing"); // "", "file" or "folder" in place of LANG/zav_ENU.xml
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("enuAfter"); // content of the target file, empty for a folder
    QTest::addColumn<bool>("movedAside");

    QTest::newRow("a fresh copy creates the folder and its tree") << 1 << "" << true << QByteArray("new-enu") << false;
    QTest::newRow("NoOverwrite stops at an existing file and fails")
        << int(Duravo::NoOverwrite) << "file" << false << QByteArray("old") << false;
    QTest::newRow("NoOverwriteSuccess stops the same way and succeeds")
        << int(Duravo::NoOverwriteSuccess) << "file" << true << QByteArray("old") << false;
    QTest::newRow("Overwrite replaces an existing file")
        << int(Duravo::Overwrite) << "file" << true << QByteArray("new-enu") << false;
    // A folder takes the name of the file here, which a plain file removal cannot clear. The copy
    // still reports success and leaves the folder; the empty content in this row is not compared.
    QTest::newRow("Overwrite skips a target it cannot remove")
        << int(Duravo::Overwrite) << "folder" << true << QByteArray() << false;
    QTest::newRow("RenameCopy moves a target it cannot remove aside")
        << int(Duravo::RenameCopy) << "folder" << true << QByteArray("new-enu") << true;
    QTest::newRow("RenameCopy replaces an existing file like Overwrite")
        << int(Duravo::RenameCopy) << "file" << true << QByteArray("new-enu") << false;
    // The 9 matches none of the modes named in this table. The row fixes what such a value does:
    // the old file stays, the copy carries on to SUB and the result is true.
    QTest::newRow("an unknown mode skips the existing file and goes on") << 9 << "file" << true << QByteArray("old")
                                                                          << false;
}

void TestDuravoFiles::copyModes()
{
    QFETCH(int, mode);
    QFETCH(QString, existing);
    QFETCH(bool, result);
    QFETCH(QByteArray, enuAfter);
    QFETCH(bool, movedAside);

    QTemporaryDir from;
    QTemporaryDir to;
    QVERIFY(makeSource(from.path()));
    const QString target = to.filePath("LANG/zav_ENU.xml");
    // For "folder" the file goes below the target's name, which makes zav_ENU.xml itself a folder
    // that is not empty. Its inside.txt later shows whether the folder was moved aside with its
    // content.
    if (existing == QLatin1String("file"))
        QVERIFY(ZavTest::writeFile(target, "old"));
    else if (existing == QLatin1String("folder"))
        QVERIFY(ZavTest::writeFile(target + "/inside.txt", "in"));

    // The comparison relies on the order of the enum: both modes that stop must have lower values
    // than Overwrite and RenameCopy. The checks on SUB below rely on the same order.
    if (mode <= Duravo::NoOverwriteSuccess && !existing.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("already exists"));
    QCOMPARE(GetDuravo()->copyCompleteFolder(from.filePath("LANG"), to.path(), mode, false), result);

    // Only the Overwrite row with a folder ends here. In the RenameCopy row the name is free again
    // after the move, so a real file with the new content must stand there.
    if (existing == QLatin1String("folder") && !movedAside) {
        QVERIFY(QFileInfo(target).isDir());
    } else {
        QCOMPARE(ZavTest::readFile(target), enuAfter);
    }
    // The folder set aside keeps its content under the old name plus "_tempDelete" and is still
    // there after the copy. The comparison works both ways: in the other rows nothing may appear
    // under that name.
    QCOMPARE(QFileInfo(target + "_tempDelete/inside.txt").exists(), movedAside);
    // Files not in the way are copied, except where the copy was stopped.
    if (result && mode > Duravo::NoOverwriteSuccess)
        QCOMPARE(ZavTest::readFile(to.filePath("LANG/SUB/zav_DEU.xml")), QByteArray("new-deu"));
    // With no target in the way nothing stops the copy, so the second file must arrive whatever
    // the mode of the row is.
    if (existing.isEmpty())
        QCOMPARE(ZavTest::readFile(to.filePath("LANG/SUB/zav_DEU.xml")), QByteArray("new-deu"));
}

void TestDuravoFiles::copyRefusesBadFolders()
{
    QTemporaryDir tmp;
    QVERIFY(makeSource(tmp.path()));
    Duravo *duravo = GetDuravo();

    // The parent folder "nowhere" does not exist. The copy refuses instead of making it, so a
    // mistyped destination leaves no new tree behind.
    QVERIFY(!duravo->copyCompleteFolder(tmp.filePath("LANG"), tmp.filePath("nowhere/deeper"), 3, false));
    QVERIFY(!QFileInfo::exists(tmp.filePath("nowhere")));
    QVERIFY(!duravo->copyCompleteFolder(tmp.filePath("missing"), tmp.path(), 3, false));
    // Into itself: the walk would meet the growing copy again and again.
    QVERIFY(!duravo->copyCompleteFolder(tmp.filePath("LANG"), tmp.filePath("LANG/SUB"), 3, false));
    // The refusal has to come before the first folder is made, otherwise an empty LANG would
    // remain inside the source.
    QVERIFY(!QFileInfo::exists(tmp.filePath("LANG/SUB/LANG")));
}

void TestDuravoFiles::copyNoOverwriteExplainsItself_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("result");
    QTest::newRow("NoOverwrite names the file with one blank either side and fails") << int(Duravo::NoOverwrite) << false;
    QTest::newRow("NoOverwriteSuccess says the same and succeeds") << int(Duravo::NoOverwriteSuccess) << true;
}

void TestDuravoFiles::copyNoOverwriteExplainsItself()
{
    QFETCH(int, mode);
    QFETCH(bool, result);
    QTemporaryDir from;
    QTemporaryDir to;
    QVERIFY(makeSource(from.path()));
    // The file in the way lies in the subfolder this time, so the message has to carry the full
    // path from a deeper level of the walk.
    QVERIFY(ZavTest::writeFile(to.filePath("LANG/SUB/zav_DEU.xml"), "old"));
    const QString target = QDir(to.path()).absolutePath() + "/LANG/SUB/zav_DEU.xml";
    // The exact text: an announced message that never comes fails the test.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("destination file %1 already exists. abort while "
                                                               "NoOverwrite mode is used. Abort")
                                                    .arg(target)));
    QCOMPARE(GetDuravo()->copyCompleteFolder(from.filePath("LANG"), to.path(), mode, false), result);
}

void TestDuravoFiles::copyProgressDialogIsGoneAfterwards()
{
    QTemporaryDir from;
    QTemporaryDir to;
    QVERIFY(makeSource(from.path()));
    // The last argument asks for the progress dialog; the other copy tests pass false.
    QVERIFY(GetDuravo()->copyCompleteFolder(from.filePath("LANG"), to.path(), Duravo::Overwrite, true));
    QCOMPARE(ZavTest::readFile(to.filePath("LANG/zav_ENU.xml")), QByteArray("new-enu"));
    // The list of top level widgets also holds hidden ones, so hiding the dialog is not enough: it
    // must be deleted by the time the call returns.
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<QProgressDialog *>(widget), "the progress dialog was left behind");
    // The failure path removes it too.
    QVERIFY(!GetDuravo()->copyCompleteFolder(from.filePath("missing"), to.path(), Duravo::Overwrite, true));
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QProgressDialog *>(widget));
}

void TestDuravoFiles::resourcesAreRegisteredOnce()
{
    Duravo *duravo = GetDuravo();
    const QString file = QStringLiteral(TST_EXTERNAL_RCC);
    // Nothing is found before the file is loaded, which proves that the later hit comes from this
    // file and not from resources built into the test.
    QVERIFY(duravo->checkImagePath("external_only.png", QString()).isEmpty());
    // Releasing a file that is not registered counts as done, here as well as after the release
    // below and for a path that does not exist.
    QVERIFY(duravo->unloadRessource(file)); // never loaded

    QVERIFY(duravo->loadRessource(file));
    // The second load reports success but must not register the file again. QResource keeps each
    // registration separately, so the image would still be found after the single release below.
    QVERIFY(duravo->loadRessource(file));
    QCOMPARE(duravo->checkImagePath("external_only.png", QString()), QStringLiteral(":/IMAGES/external_only.png"));
    // Registered once: one release takes it away.
    QVERIFY(duravo->unloadRessource(file));
    QVERIFY(duravo->checkImagePath("external_only.png", QString()).isEmpty());
    QVERIFY(duravo->unloadRessource(file));

    QVERIFY(!duravo->loadRessource(QStringLiteral("/no/such/file.rcc")));
    QVERIFY(duravo->unloadRessource(QStringLiteral("/no/such/file.rcc")));
}

void TestDuravoFiles::freeTotalSpace()
{
    QTemporaryDir tmp;
    Duravo *duravo = GetDuravo();
    // The start values of -1 would fail the checks below, so passing them shows that the call
    // really filled both variables.
    qint64 total = -1;
    qint64 free = -1;
    QVERIFY(duravo->getFreeTotalSpace(tmp.path(), total, free));
    QVERIFY(total > 0);
    QVERIFY(free >= 0 && free <= total);

    qint64 total2 = -1;
    qint64 free2 = -1;
    // A trailing slash names the same folder. Only the total is compared, since other programs may
    // change the free space between the two calls.
    QVERIFY(duravo->getFreeTotalSpace(tmp.path() + "/", total2, free2));
    QCOMPARE(total2, total);

    // On failure the two output variables must keep what the caller had in them; 7 and 8 are just
    // recognisable values for that.
    qint64 untouchedTotal = 7;
    qint64 untouchedFree = 8;
    QVERIFY(!duravo->getFreeTotalSpace(tmp.filePath("missing/folder"), untouchedTotal, untouchedFree));
    QCOMPARE(untouchedTotal, qint64(7));
    QCOMPARE(untouchedFree, qint64(8));
}

// Programs of the desktop (the application for an exported or printed file, the browser or mail
// program of a host's link) are the user's, not ours: they get the umask the program found at
// its start, not the private one it keeps for its own files, and so does what the user saves
// there. A program of ours started by another (a loader, a restarted start centre) finds the
// private umask of its parent; the first one's is handed down to it.
void TestDuravoFiles::desktopProgramsGetTheUmaskOfTheStart_data()
{
    // The column "found" is the umask in force before the program's first step, "inherited" is the
    // content of ZAV_START_UMASK at that time, and %1 in "link" stands for the temporary folder.
    QTest::addColumn<int>("found");
    QTest::addColumn<bool>("startedByOurs");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QByteArray>("inherited");
    QTest::newRow("a file, the usual umask") << 022 << false << "%1/export.csv" << QByteArray();
    QTest::newRow("a file, a group's umask") << 002 << false << "%1/export.csv" << QByteArray();
    QTest::newRow("a link, in a loader of the start centre") << 022 << true << "https://example.com/a?b=c d" << QByteArray();
    // Started from a desktop program that kept the variable of an earlier start of ours.
    QTest::newRow("a file, a stale variable from a desktop program") << 022 << false << "%1/export.csv" << QByteArray("0002");
}

void TestDuravoFiles::desktopProgramsGetTheUmaskOfTheStart()
{
    QFETCH(int, found);
    QFETCH(bool, startedByOurs);
    QFETCH(QString, link);
    QFETCH(QByteArray, inherited);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The desktop's opener stand-in notes its umask, what it was asked to open and what it was
    // handed of the variable only our own programs read.
    const QString record = dir.filePath(QStringLiteral("opened.txt"));
    const QString opener = dir.filePath(QStringLiteral("bin/xdg-open"));
    // The script writes the umask, its arguments and the variable on separate lines. It fills a
    // .part file and renames it, so a record that exists is always complete. In the shell,
    // ${NAME-none} gives "none" only for an unset variable; one set to empty would show as
    // "handed:".
    QVERIFY(ZavTest::writeFile(opener, "#!/bin/sh\n{ umask; printf '%s\\n' \"$@\"; echo \"handed:${ZAV_START_UMASK-none}\"; } "
                                       "> \"$ZAV_TEST_RECORD.part\"\n"
                                       "mv \"$ZAV_TEST_RECORD.part\" \"$ZAV_TEST_RECORD\"\n"));
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray savedPath = qgetenv("PATH");
    const QByteArray savedStart = qgetenv("ZAV_START_UMASK");
    // umask sets the new mask and returns the old one in a single call; there is no call that only
    // reads it.
    const mode_t savedUmask = ::umask(mode_t(found));
    // A failing QCOMPARE or QVERIFY returns from the function at once. The guard still puts the
    // umask and the environment back, so later tests and rows do not inherit them.
    auto restore = qScopeGuard([&] {
        ::umask(savedUmask);
        qputenv("PATH", savedPath);
        qunsetenv("ZAV_TEST_RECORD");
        if (savedStart.isEmpty())
            qunsetenv("ZAV_START_UMASK");
        else
            qputenv("ZAV_START_UMASK", savedStart);
    });
    // The folder goes in front, so the script is found before an installed xdg-open. The old PATH
    // stays behind it because the script itself needs mv.
    qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("bin"))) + ':' + savedPath);
    qputenv("ZAV_TEST_RECORD", QFile::encodeName(record));
    if (inherited.isEmpty())
        qunsetenv("ZAV_START_UMASK");
    else
        qputenv("ZAV_START_UMASK", inherited);

    // What every program does first.
    ZAVProgramFolder::keepFilesPrivate();
    // The mask is 077 by now, as a child process would inherit it. The second call must not take
    // this for the user's mask: with 022 found at the start, startUmask has to remain 022.
    if (startedByOurs) {
        // The loader the start centre started does it again, with the start centre's umask.
        QCOMPARE(int(::umask(077)), 077);
        ZAVProgramFolder::keepFilesPrivate();
    }
    // Setting 077 again changes nothing when the mask is already private, so this serves as a pure
    // check.
    QCOMPARE(int(::umask(077)), 077);
    // In the row with the stale variable the mask found is 022 and the variable says 0002; the
    // mask really in force has to win.
    QCOMPARE(int(ZAVProgramFolder::startUmask()), found);

    const QString target = link.contains(QLatin1String("%1")) ? link.arg(dir.path()) : link;
    QVERIFY(GetDuravo()->openUrlByDesktopService(target, QString()));
    // The opener is a process of its own and may still be running when the call returns, so its
    // record has to be waited for.
    ZAV_TRY_VERIFY(QFileInfo::exists(record));
    const QStringList lines = QString::fromUtf8(ZavTest::readFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The shell prints the mask as four octal digits: 022 becomes "22" and is padded to "0022".
    // For a record that is too short, value() gives an empty string, so the comparison fails
    // without reading out of range.
    QCOMPARE(lines.value(0), QString::number(found, 8).rightJustified(4, QLatin1Char('0')));
    // A local file must reach the opener as a plain path, a link in encoded form: "c d" at the end
    // of the address becomes "c%20d".
    QCOMPARE(lines.value(1), target.startsWith(QLatin1Char('/')) ? target : QString::fromLatin1(QUrl(target).toEncoded()));
    // A program of ours that the desktop program starts notes the user's umask afresh.
    QCOMPARE(lines.value(2), QStringLiteral("handed:none"));
}

// What the user saves where they chose is made as the user's umask makes files, not with the
// program's private one; a file that is replaced keeps its permissions.
void TestDuravoFiles::savedFilesGetTheUmaskOfTheStart_data()
{
    // In "existing", -1 means that no file is there before saving; other values are the mode of
    // the file to be replaced.
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("existing");
    QTest::addColumn<int>("expected");
    // A new file starts from 0666 and loses the bits of the mask: 022 leaves 0644, 002 leaves 0664
    // and 077 leaves 0600.
    QTest::newRow("a new file, the usual umask") << 022 << -1 << 0644;
    QTest::newRow("a new file, a group's umask") << 002 << -1 << 0664;
    QTest::newRow("a new file, a private umask") << 077 << -1 << 0600;
    // The mask 022 alone would give 0644, so the expected 0640 can only come from the old file.
    QTest::newRow("a file that was there keeps its mode") << 022 << 0640 << 0640;
}

void TestDuravoFiles::savedFilesGetTheUmaskOfTheStart()
{
    QFETCH(int, found);
    QFETCH(int, existing);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("saved.csv"));
    if (existing >= 0) {
        QVERIFY(ZavTest::writeFile(path, "old"));
        // chmod ignores the umask, so the file gets exactly the mode of the row.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(existing)), 0);
    }
    const QByteArray savedStart = qgetenv("ZAV_START_UMASK");
    const mode_t savedUmask = ::umask(mode_t(found));
    auto restore = qScopeGuard([&] {
        ::umask(savedUmask);
        if (savedStart.isEmpty())
            qunsetenv("ZAV_START_UMASK");
        else
            qputenv("ZAV_START_UMASK", savedStart);
    });
    // A value left in the environment must not take the place of the mask set by this row.
    qunsetenv("ZAV_START_UMASK");
    ZAVProgramFolder::keepFilesPrivate();

    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // QSaveFile writes to a temporary file, which open creates under the private mask, and renames
    // it at commit. The call therefore belongs between the two, when the file exists but does not
    // yet bear its final name.
    ZAVProgramFolder::saveWithStartUmask(file);
    QVERIFY(file.write("new") == 3);
    QVERIFY(file.commit());
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask 07777 drops the file type from st_mode and keeps the permission and special bits.
    QCOMPARE(int(info.st_mode & 07777), expected);
    // The program's own files stay private.
    QCOMPARE(int(::umask(077)), 077);
}

// A service running as root logs into a folder of the user's: a name the user put there (a
// link, a named pipe, a second name of a file of root's, a link in place of a module folder)
// never makes root write elsewhere. The user's own log file and a new one are written as before.
void TestDuravoFiles::rootNeverWritesThroughAUsersNames_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("written");
    QTest::newRow("nothing: a new log file") << "none" << true;
    QTest::newRow("the user's own log file") << "file" << true;
    QTest::newRow("a link to a file of root's") << "link" << false;
    QTest::newRow("a second name of a file of root's") << "hardlink" << false;
    QTest::newRow("a named pipe") << "fifo" << false;
    QTest::newRow("a link in place of the module folder") << "folderlink" << false;
}

void TestDuravoFiles::rootNeverWritesThroughAUsersNames()
{
    QFETCH(QString, planted);
    QFETCH(bool, written);
    if (::geteuid() != 0)
        QSKIP("only a process running as root writes into another user's folder");
    const uid_t user = 65534; // nobody
    const gid_t group = 65534;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Root's own file and folder, which no user may change.
    const QString rootOnly = dir.filePath(QStringLiteral("root"));
    QVERIFY(QDir().mkpath(rootOnly));
    QCOMPARE(::chmod(QFile::encodeName(rootOnly).constData(), 0700), 0);
    const QString secret = rootOnly + QStringLiteral("/secret");
    QVERIFY(ZavTest::writeFile(secret, "root's"));
    // The user's log folder.
    const QString logs = dir.filePath(QStringLiteral("home/LOGS"));
    QVERIFY(QDir().mkpath(logs + QStringLiteral("/MODULE")));
    // All three levels belong to the user, who can therefore rename, replace or add any name below
    // them.
    for (const QString &folder : {dir.filePath(QStringLiteral("home")), logs, logs + QStringLiteral("/MODULE")})
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), user, group), 0);
    const QString module = logs + QStringLiteral("/MODULE");
    const QString log = module + QStringLiteral("/MODULE_261216_1104.log");
    const QByteArray name = QFile::encodeName(log);
    if (planted == QLatin1String("file")) {
        QVERIFY(ZavTest::writeFile(log, "user's\n"));
        QCOMPARE(::chown(name.constData(), user, group), 0);
    } else if (planted == QLatin1String("link")) {
        QCOMPARE(::symlink(QFile::encodeName(secret).constData(), name.constData()), 0);
        // lchown changes the owner of the link itself. chown would follow it and give root's file
        // to the user.
        QCOMPARE(::lchown(name.constData(), user, group), 0);
    } else if (planted == QLatin1String("hardlink")) {
        // Both names lead to the same inode, so there is no link to detect on the path. The owner
        // is left alone because changing it here would change it for the secret too.
        QCOMPARE(::link(QFile::encodeName(secret).constData(), name.constData()), 0);
    } else if (planted == QLatin1String("fifo")) {
        // A plain open of a pipe for writing waits until somebody reads, so a service that does
        // not guard against this would hang here.
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        QCOMPARE(::chown(name.constData(), user, group), 0);
    } else if (planted == QLatin1String("folderlink")) {
        // The real folder must go first, as symlink fails when the name is taken. The link then
        // sits in the middle of the log's path, not at its end, and making a subfolder or a link
        // below it must be refused as well.
        QVERIFY(QDir(module).removeRecursively());
        QCOMPARE(::symlink(QFile::encodeName(rootOnly).constData(), QFile::encodeName(module).constData()), 0);
        QCOMPARE(::lchown(QFile::encodeName(module).constData(), user, group), 0);
        QVERIFY(!ZAVProgramFolder::makePath(module + QStringLiteral("/SUB")));
        QVERIFY(!ZAVProgramFolder::makeLink(QStringLiteral("secret"), module + QStringLiteral("/MODULE_current")));
    }

    // A negative result means the name was refused. No file mode is passed here, and O_APPEND
    // keeps what an existing log already holds.
    const int fd = ZAVProgramFolder::openNewOrExisting(log, O_WRONLY | O_APPEND);
    auto closing = qScopeGuard([fd] {
        if (fd >= 0)
            ::close(fd);
    });
    QCOMPARE(fd >= 0, written);
    if (written) {
        // The 12 bytes are the text with its line end but without the closing zero.
        QCOMPARE(::write(fd, "root's line\n", 12), ssize_t(12));
        struct stat info;
        // lstat looks at the name itself, so a link would show up as a link and fail the check for
        // a regular file.
        QCOMPARE(::lstat(name.constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        // This also holds for the new file: root creates it, yet it must belong to the owner of
        // the folder, or the user's own programs could not go on writing to it.
        QCOMPARE(info.st_uid, user);
        QVERIFY(ZavTest::readFile(log).endsWith("root's line\n"));
    }
    // Root's folder and file are as they were.
    QCOMPARE(ZavTest::readFile(secret), QByteArray("root's"));
    // QDir::System adds pipes and broken links to the list. Anything made through the folder link,
    // such as SUB, MODULE_current or the log, would show up here next to "secret".
    QCOMPARE(QDir(rootOnly).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList{"secret"});
}

void TestDuravoFiles::openUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("opened"); // empty: refused, the opener is not called

    QTest::newRow("a web address") << "https://example.com/a?b=1" << "https://example.com/a?b=1";
    // Without a scheme the text must not be taken for a relative file name; it gets http in front.
    QTest::newRow("a host name without scheme opens the web address") << "www.example.com"
                                                                       << "http://www.example.com";
    QTest::newRow("a local path opens the file") << "/tmp/report.pdf" << "file:///tmp/report.pdf";
    // The C++ escapes halve, so the text passed is \\server\share\doc.pdf. The server becomes the
    // host of the file address and the share the first part of its path.
    QTest::newRow("a network path with backslashes names a file on a share")
        << "\\\\server\\share\\doc.pdf" << "file://server/share/doc.pdf";
    QTest::newRow("a network path with slashes names a file on a share")
        << "//server/share/doc.pdf" << "file://server/share/doc.pdf";
    QTest::newRow("a mail address") << "mailto:ops@example.com" << "mailto:ops@example.com";
    // This row and the two after it expect false without a call of the opener, so the scheme has
    // to be judged before anything is handed over.
    QTest::newRow("a script link is refused") << "javascript:alert(1)" << "";
    QTest::newRow("a scheme of some other program is refused") << "ms-settings:display" << "";
    QTest::newRow("a file transfer link is refused") << "ftp://example.com/f" << "";
}

void TestDuravoFiles::openUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, opened);
    QList<QUrl> calls;
    // The opener only records the address, so no browser or mail program starts during the test.
    // Its true becomes the result of the call when the address is accepted.
    Duravo::setUrlOpener([&calls](const QUrl &link) {
        calls << link;
        return true;
    });
    QCOMPARE(GetDuravo()->openUrlByDesktopService(url, QString()), !opened.isEmpty());
    if (opened.isEmpty()) {
        QVERIFY(calls.isEmpty());
    } else {
        // Exactly one call is expected, so an address is neither opened twice nor tried again in
        // another form.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first(), QUrl(opened));
    }
}

void TestDuravoFiles::openUrlReportsTheOpenersAnswer()
{
    int calls = 0;
    Duravo::setUrlOpener([&calls](const QUrl &) {
        ++calls;
        return false;
    });
    QVERIFY(!GetDuravo()->openUrlByDesktopService(QStringLiteral("https://example.com"), QStringLiteral("S1")));
    // A refused address gives false as well. The one call shows that this false is the opener's
    // answer and that a failure is not followed by a second try.
    QCOMPARE(calls, 1);
}

// With Qt Widgets this macro creates a QApplication, which the progress dialog needs. The moc file
// is included below because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(TestDuravoFiles)
#include "tst_duravofiles.moc"
