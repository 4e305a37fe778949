// The crash handler in a child process that really crashes: the report lies beside the
// program under the name with the child's process id, and a program with a user interface
// tells about it at its next start.

#include "dumpwriter.h"
#include "testsupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Starts a helper program that installs the crash handler and ends in a chosen way, then checks
// the files it left beside a made-up program path in a temporary folder. runChild hands back the
// child's process id, exit status and standard error, and the tests build the expected dump name
// from that id. The table-driven test goes through the kinds of crash, while others follow the
// list of pending reports from one start to the next. Two tests call DumpWriter in the test
// process itself, and the last one runs the child through a shell in its own mount namespace.
class tst_DumpWriter : public QObject
{
    Q_OBJECT

private slots:
    void crashLeavesReportWithPid_data();
    void crashLeavesReportWithPid();
    void guiProgramReportsEarlierCrashOnce();
    void pendingReportsAreClaimedOnce();
    void installNamesTheDumpAfterProgramAndPid();
    void readOnlyProgramFolderLeavesReportInUsersFolder();

private:
    struct Child
    {
        // Stays 0 when the child could not be started, which the crash test checks before it
        // builds a file name.
        qint64 pid = 0;
        // A child that never started counts as a normal exit, so a test that expects a crash fails
        // on it.
        QProcess::ExitStatus status = QProcess::NormalExit;
        QByteArray errors;
    };
    static Child runChild(const QStringList &arguments);
};

// Waits up to 10 seconds for the start and 30 for the end. A child that is still running after
// that is killed when the local QProcess is destroyed.
tst_DumpWriter::Child tst_DumpWriter::runChild(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(CRASHCHILD_BINARY), arguments);
    Child child;
    if (!process.waitForStarted(10000))
        return child;
    // Must be read while the child runs: QProcess forgets the id once the process has ended, and
    // the dump's name contains it.
    child.pid = process.processId();
    process.waitForFinished(30000);
    child.status = process.exitStatus();
    child.errors = process.readAllStandardError();
    return child;
}

void tst_DumpWriter::crashLeavesReportWithPid_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("signalName");

    QTest::newRow("a segmentation fault leaves a mini dump") << "segv" << false << 11 << "SIGSEGV";
    QTest::newRow("an abort leaves a mini dump") << "abort" << false << 6 << "SIGABRT";
    // Endless recursion with a 4096-byte buffer in each frame uses up the normal stack, so the
    // handler can only run on a stack of its own.
    QTest::newRow("a stack overflow is reported from the emergency stack") << "overflow" << false << 11 << "SIGSEGV";
    // The only row with the full dump set, so it alone covers the "fulldump" name and the "process
    // status" part.
    QTest::newRow("an arithmetic error with full dump set leaves a full dump") << "fpe" << true << 8 << "SIGFPE";
}

void tst_DumpWriter::crashLeavesReportWithPid()
{
    QFETCH(QString, mode);
    QFETCH(bool, full);
    QFETCH(int, signal);
    QFETCH(QString, signalName);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // No file of this name is created; the path is only the prefix of the files that the handler
    // writes.
    const QString program = dir.filePath(QStringLiteral("Crashy"));
    QStringList arguments{mode, program};
    if (full)
        arguments << QStringLiteral("full");
    const Child child = runChild(arguments);
    QVERIFY(child.pid > 0);
    // CrashExit means that a signal ended the process. A handler that wrote its report and then
    // left with an exit code would fail here.
    QCOMPARE(child.status, QProcess::CrashExit);

    const QString dump = QStringLiteral("%1_%2_1.6.10.24_%3.dmp")
                             .arg(program)
                             .arg(child.pid)
                             .arg(full ? QStringLiteral("fulldump") : QStringLiteral("minidump"));
    QVERIFY2(QFileInfo::exists(dump), qPrintable(QDir(dir.path()).entryList(QDir::Files).join(QLatin1Char(' '))));
    const QString report = QString::fromUtf8(ZavTest::readFile(dump));
    QVERIFY2(report.contains(QStringLiteral("signal: %1 %2").arg(signal).arg(signalName)), qPrintable(report.left(600)));
    QVERIFY(report.contains(QStringLiteral("process id: %1\n").arg(child.pid)));
    QVERIFY(report.contains(QLatin1String("version: 1.6.10.24\n")));
    QVERIFY(report.contains(QLatin1String("program: ") + program + QLatin1Char('\n')));
    QVERIFY(QRegularExpression(QStringLiteral("time: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC")).match(report).hasMatch());
    // The backtrace names the program's frames; the memory map is copied whole.
    const int backtrace = report.indexOf(QLatin1String("backtrace:\n"));
    QVERIFY(backtrace > 0);
    // Searching from the heading on keeps an earlier mention of the program from counting.
    QVERIFY(report.indexOf(QLatin1String("crashchild"), backtrace) > backtrace);
    QVERIFY(report.contains(QLatin1String("[stack]")));
    // Compares both ways: a full dump must contain this part and a mini dump must not.
    QCOMPARE(report.contains(QLatin1String("process status")), full);
    // The closing line shows that the report was not cut short.
    QVERIFY(report.endsWith(QLatin1String("end of report\n")));
    // A console program has nobody to tell at its next start.
    QVERIFY(!QFile::exists(program + QStringLiteral("_pending_dumps.txt")));
}

// Runs the child three times with the same program path: it crashes, reports the crash, then stays
// quiet. The path has to be the same because it is what links a start to the crashes before it.
void tst_DumpWriter::guiProgramReportsEarlierCrashOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("Window"));
    const Child crashed = runChild({QStringLiteral("segv"), program, QStringLiteral("gui")});
    QCOMPARE(crashed.status, QProcess::CrashExit);
    // The dying process shows nothing.
    QVERIFY(!crashed.errors.contains("Application failed!"));
    const QString dump = QStringLiteral("%1_%2_1.6.10.24_minidump.dmp").arg(program).arg(crashed.pid);
    QVERIFY(QFileInfo::exists(dump));

    // Without a screen the message goes to standard error.
    const Child next = runChild({QStringLiteral("none"), program, QStringLiteral("gui")});
    QCOMPARE(next.status, QProcess::NormalExit);
    const QString text = QString::fromLocal8Bit(next.errors);
    QVERIFY2(text.contains(QLatin1String("Application failed!")), qPrintable(text));
    // The path holds the id of the crashed child, so the message must name the earlier run's file
    // and not one of its own.
    QVERIFY(text.contains(dump));
    QVERIFY(text.contains(QLatin1String("the version number of this product: 1.6.10.24")));
    QVERIFY(text.contains(QLatin1String("Window: ")));

    const Child third = runChild({QStringLiteral("none"), program, QStringLiteral("gui")});
    QVERIFY(!third.errors.contains("Application failed!"));
}

void tst_DumpWriter::pendingReportsAreClaimedOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("Prog"));
    // "/a.dmp" is listed twice and must come back once, in the place of its first mention. The
    // dumps themselves are not created.
    QVERIFY(ZavTest::writeFile(program + QStringLiteral("_pending_dumps.txt"), "/a.dmp\n/b.dmp\n/a.dmp\n"));
    QCOMPARE(DumpWriter::takePendingReports(program), QStringList({QStringLiteral("/a.dmp"), QStringLiteral("/b.dmp")}));
    QVERIFY(DumpWriter::takePendingReports(program).isEmpty());
    // Neither the list nor a working copy of it may remain in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

// Installs the handler in the test process. Nothing is written under these paths, as only the
// settings and the names derived from them are checked.
void tst_DumpWriter::installNamesTheDumpAfterProgramAndPid()
{
    DumpWriter::install(QStringLiteral("/opt/zav/Marvolt"), QStringLiteral("1.6.10.24"), false);
    QVERIFY(DumpWriter::isInstalled());
    QCOMPARE(DumpWriter::getTitle(), QStringLiteral("Marvolt"));
    QCOMPARE(DumpWriter::getDumpPath(),
             QStringLiteral("/opt/zav/Marvolt_%1_1.6.10.24_minidump.dmp").arg(QCoreApplication::applicationPid()));
    // A later installation only replaces the settings.
    DumpWriter::install(QStringLiteral("/opt/zav/Hostlet"), QStringLiteral("2.0"), false);
    QCOMPARE(DumpWriter::getDumpPath(),
             QStringLiteral("/opt/zav/Hostlet_%1_2.0_minidump.dmp").arg(QCoreApplication::applicationPid()));
    QCOMPARE(DumpWriter::getVersion(), QStringLiteral("2.0"));
    const QString text = DumpWriter::reportText(QStringLiteral("/x/<y>.dmp"), QStringLiteral("1.6.10.24"));
    QVERIFY(text.startsWith(QLatin1String("<h3>Application failed!</h3>A core dump was written to file:<br><nobr>\"")));
    // The message is rich text, so an unescaped "<y>" in a path would be taken for a tag.
    QVERIFY(text.contains(QLatin1String("/x/&lt;y&gt;.dmp")));
}

// An installed program folder is read-only for its users (and a read-only mount stops root as
// well): the report goes to the user's folder that stands in for it, under the same file name.
void tst_DumpWriter::readOnlyProgramFolderLeavesReportInUsersFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("RUVERE"));
    QVERIFY(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/Crashy");
    // Root passes permission checks: the folder is mounted read-only in a private mount namespace.
    QProcess process;
    // The shell takes the folder as $0 and the child's command line as "$@". With -r the user
    // counts as root inside the namespace and may mount; with -m the mount is seen only there and
    // goes away with the process.
    process.start(QStringLiteral("unshare"),
                  {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("mount --bind -o ro \"$0\" \"$0\" && exec \"$@\""), folder,
                   QStringLiteral(CRASHCHILD_BINARY), QStringLiteral("segv"), program});
    QVERIFY(process.waitForStarted(10000));
    // unshare and the shell each replace themselves by exec, so this id is also the crashing
    // child's and appears in the dump's name.
    const qint64 pid = process.processId();
    QVERIFY(process.waitForFinished(30000));
    // A normal exit is taken to mean that unshare or mount gave up before the child could crash.
    if (process.exitStatus() == QProcess::NormalExit)
        QSKIP("No private mount namespaces here (unshare -rm)");
    const QString name = QStringLiteral("Crashy_%1_1.6.10.24_minidump.dmp").arg(pid);
    QVERIFY2(!QFileInfo::exists(folder + QLatin1Char('/') + name), "written into the read-only folder");
    // The folder's absolute path is appended whole: "/tmp/t/RUVERE" gives
    // ".../zavira/WORK/tmp/t/RUVERE".
    const QString standIn =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zavira/WORK") + folder;
    QVERIFY2(QFileInfo::exists(standIn + QLatin1Char('/') + name),
             qPrintable(QDir(standIn).entryList(QDir::Files).join(QLatin1Char(' '))));
    QVERIFY(ZavTest::readFile(standIn + QLatin1Char('/') + name).contains("signal: 11 SIGSEGV"));
    // This folder lies outside the temporary one, which therefore does not remove it.
    QVERIFY(QDir(standIn).removeRecursively());
}

QTEST_GUILESS_MAIN(tst_DumpWriter)
#include "tst_dumpwriter.moc"
