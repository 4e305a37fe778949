// The start of every test program: cmake/zav-test-run.sh empties the home and XDG folders that
// the test's environment names, only when each lies below the test's work folder once resolved.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the script once per row on a fresh temporary tree, with HOME set to the row's path, and
// judges it by its exit code and by which marker files survive. The data function pairs each path
// with whether the script should take it. The test function builds the same folders and links for
// each row, then adds the row's own home, so the paths mean the same wherever the temporary folder
// lies.
class tst_TestRunScript : public QObject
{
    Q_OBJECT

private slots:
    void foldersOutsideTheWorkFolderAreNeverEmptied_data();
    void foldersOutsideTheWorkFolderAreNeverEmptied();
};

void tst_TestRunScript::foldersOutsideTheWorkFolderAreNeverEmptied_data()
{
    QTest::addColumn<QString>("home"); // below the temporary folder; the work folder is "work"
    QTest::addColumn<bool>("taken");
    QTest::newRow("a folder below the work folder") << "work/home" << true;
    // work/inner links to work/real, so this home resolves to work/real/home, still below work.
    QTest::newRow("a folder reached through a link inside") << "work/inner/home" << true;
    QTest::newRow("a step up out of the work folder") << "work/../outside" << false;
    // Begins with the work folder's path as text, yet resolves to outside: comparing unresolved
    // strings would take it.
    QTest::newRow("two steps up and down again") << "work/home/../../outside" << false;
    QTest::newRow("a link that leads out") << "work/out" << false;
    QTest::newRow("a folder below a link that leads out") << "work/out/home" << false;
    QTest::newRow("the work folder itself") << "work/." << false;
    // A bare prefix comparison would match "work" in "work2"; the separator has to count.
    QTest::newRow("a folder beside it that starts alike") << "work2/home" << false;
}

void tst_TestRunScript::foldersOutsideTheWorkFolderAreNeverEmptied()
{
    QFETCH(QString, home);
    QFETCH(bool, taken);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("work/real")) && dir.mkpath(QStringLiteral("outside"))
            && dir.mkpath(QStringLiteral("work2/home")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("outside")), dir.filePath(QStringLiteral("work/out"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("work/real")), dir.filePath(QStringLiteral("work/inner"))));
    // Something kept in every folder a row names, and in the folder outside.
    const QString homePath = dir.filePath(home);
    // Has to follow the links: work/out/home is thereby created as outside/home, and
    // work/inner/home as work/real/home.
    QVERIFY(dir.mkpath(home));
    for (const QString &folder : {homePath, dir.filePath(QStringLiteral("outside"))}) {
        QFile kept(QDir(folder).filePath(QStringLiteral("kept.txt")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
    }
    const QString work = dir.filePath(QStringLiteral("work"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZAV_TEST_WORKDIR"), work);
    environment.insert(QStringLiteral("HOME"), homePath);
    // The XDG folders lie below work in each row, so HOME alone decides the outcome.
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), work + QStringLiteral("/h/.cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work + QStringLiteral("/h/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), work + QStringLiteral("/h/.local/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), work + QStringLiteral("/run"));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral("sh"), {QStringLiteral(PROJECT_DIR "/cmake/zav-test-run.sh"), QStringLiteral("sh"),
                                     QStringLiteral("-c"), QStringLiteral("ls -A \"$HOME\"")});
    QVERIFY(run.waitForFinished(60000));
    const QString error = QString::fromLocal8Bit(run.readAllStandardError());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    // Empty output fits both a run and a refusal; the exit code tells them apart, 0 from ls or 125
    // without a run.
    QVERIFY2(run.exitCode() == (taken ? 0 : 125), qPrintable(error));
    // The program ran with an empty home, or not at all; the folder outside kept its file.
    QCOMPARE(run.readAllStandardOutput(), QByteArray());
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("outside/kept.txt"))));
    QCOMPARE(QFile::exists(QDir(homePath).filePath(QStringLiteral("kept.txt"))), !taken);
    // Ties the 125 to the folder check, not to some other failure.
    if (!taken)
        QVERIFY2(error.contains(QStringLiteral("is not below the work folder")), qPrintable(error));
}

QTEST_MAIN(tst_TestRunScript)
#include "tst_testrunscript.moc"
