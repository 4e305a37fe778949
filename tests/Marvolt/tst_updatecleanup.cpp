// Files the update process left behind with "_tempDelete" are removed at start; nothing else is.

#include "updmodule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Both tests build a scratch folder, run UPDModule::cleanupUpdateFiles() on it and compare the
// returned number of removed files with what is left on disk.
class TestUpdateCleanup : public QObject
{
    Q_OBJECT

private slots:
    void onlyTempDeleteFilesGo_data();
    void onlyTempDeleteFilesGo();
    void linksAreNotFollowed();
};

void TestUpdateCleanup::onlyTempDeleteFilesGo_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("removed");
    QTest::newRow("top level") << "Marvolt_tempDelete" << true;
    QTest::newRow("subfolder") << "PLUGINS/Scenor/libScenor.so_tempDelete" << true;
    QTest::newRow("hidden") << "a/.x_tempDelete" << true;
    // The mark counts only at the very end of the name, and the next row shows that its case
    // matters.
    QTest::newRow("before the extension") << "PLUGINS/lib_tempDelete.so" << false;
    QTest::newRow("other case") << "x_TempDelete" << false;
    QTest::newRow("plain") << "Hostlet" << false;
}

void TestUpdateCleanup::onlyTempDeleteFilesGo()
{
    QFETCH(QString, path);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString file = dir.path() + "/" + path;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.close();
    // A folder of that name stays, with what it holds.
    QDir().mkpath(dir.path() + "/old_tempDelete");
    // The folder old_tempDelete must not be counted either: the result is 1 or 0 for the row's
    // file alone.
    QCOMPARE(UPDModule::cleanupUpdateFiles(dir.path()), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(file), !removed);
    QVERIFY(QFileInfo::exists(dir.path() + "/old_tempDelete"));
}

void TestUpdateCleanup::linksAreNotFollowed()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    // The name matches on purpose: if the cleanup went through the folder link, this file would be
    // deleted.
    QFile target(outside.path() + "/keep_tempDelete");
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.close();
    QDir().mkpath(dir.path() + "/bin");
    QVERIFY(QFile::link(outside.path(), dir.path() + "/bin/elsewhere"));
    QVERIFY(QFile::link(target.fileName(), dir.path() + "/bin/link_tempDelete"));
    // The one removed entry is link_tempDelete itself, not the file it points to.
    QCOMPARE(UPDModule::cleanupUpdateFiles(dir.path()), 1);
    QVERIFY(QFileInfo::exists(target.fileName()));
    // isSymLink() looks at the link and not at its target, so this proves that the link is gone.
    QVERIFY(!QFileInfo(dir.path() + "/bin/link_tempDelete").isSymLink());
}

QTEST_MAIN(TestUpdateCleanup)
#include "tst_updatecleanup.moc"
