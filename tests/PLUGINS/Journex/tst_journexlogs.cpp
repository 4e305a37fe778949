// The log viewer on real log folders written by the log writer: the folder tree (roots, switching,
// opening files and "_current" links, the guarded clean-up) and the live view (open, tail in whole
// lines, search, wrap, zoom, keys) with the highlighting of the log line format.
#include "journex.h"
#include "journexdialogs.h"
#include "journexses.h"
#include "logdirwidget.h"
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "logview.h"
#include "testsupport.h"
#include "zavconfig.h"

#include <QDirIterator>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeView>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <QLabel>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs the log viewer on log folders in temporary directories, some written by the real log writer
// and some laid out by hand. The set-up starts the writer and lets it create two modules, MODA and
// MODB, whose files and "_current" links the later tests open. A test passes its folders in
// through the plug-in's properties, then drives the folder tree, the view, or a whole window in
// which a file selected in the tree opens in the view. Message boxes go to a runner that records
// them and answers, so nothing waits for a click.
#define TESTLOG(level, module) ZAVLOG(level, QStringLiteral(module))

class tst_JournexLogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void instanceRoot_data();
    void instanceRoot();
    void locationSwitches();
    void doubleClicks();
    void headerMenuEntries();
    void sizesReadWhole_data();
    void sizesReadWhole();
    void everyShownColumnReadsWhole();
    void cleanupAllowed_data();
    void cleanupAllowed();
    void cleanupRefusedElsewhere();
    void cleanupAnsweredNo();
    void openAndMissingFile();
    void pipeInTheLogFolder();
    void logFileIsOpenedOnce();
    void tailFromTheWriterInWholeLines();
    void lineWrittenInTwoParts();
    void lastLineWithoutLineBreak();
    void appendWithoutFile();
    void search();
    void wrapZoomAndKeys();
    void highlighting_data();
    void highlighting();

private:
    // Initialises the plug-in again with the given folders; a widget made afterwards picks them
    // up.
    void setProperties(const QString &instanceLogPath, const QString &globalPath);
    // Waits for the tree's model to load the folder of the path and gives the path's index,
    // invalid if it did not turn up.
    QModelIndex waitForIndex(LogDirWidget &tree, const QString &path);
    QString logText();
    QString moduleFolder(const char *module) const;

    // Holds the log root too: the log writer ends before it goes.
    ZavTest::LogFolder mDir;
    // The folder this process's own log writer writes to. Tests show it in the viewer and also
    // search it for messages of the viewer itself.
    QString mWriterRoot;
    std::unique_ptr<ZAVConfig> mInstance;
    // One plug-in object for the whole run; setProperties() changes its properties from test to
    // test.
    JournexSes *mPlugin = nullptr;
    // The boxes shown in the current test, as "title|text".
    QStringList mBoxes;
    // The answer to question boxes; init() sets it back to Yes.
    int mAnswer = QMessageBox::Yes;
};

void tst_JournexLogs::initTestCase()
{
    QVERIFY(mDir.isValid());
    mWriterRoot = mDir.filePath(QStringLiteral("instance/LOGS"));
    QVERIFY(QDir().mkpath(mWriterRoot));
    LogModule::init({{QStringLiteral("InstanceLogPath"), mWriterRoot}, {QStringLiteral("logLevel"), 4}});
    // One line per module is enough to create its folder, its dated file and its "_current" link,
    // which the tree and view tests rely on.
    TESTLOG(INFO, "MODA") << "first line of MODA";
    TESTLOG(WARNING, "MODB") << "first line of MODB";
    // The writer works in a thread of its own, so the files are complete only after this wait.
    QVERIFY(LogFileThread::getInstance()->waitForFlushed());
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    mInstance->setDefaultGroupPrefix(QStringLiteral("Instances/LOG1"));
    mPlugin = new JournexSes();
    mPlugin->setConfig(nullptr, mInstance.get());
}

void tst_JournexLogs::init()
{
    JournexSes::resetForTest();
    // instanceRoot() makes the tree store a default path under this key; left there, it would be
    // taken for a setting by the next test.
    mInstance->remove(QStringLiteral("logDirPath"));
    mBoxes.clear();
    mAnswer = QMessageBox::Yes;
    // Any box that is not a question is answered with Ok. The int conversion gives both branches
    // the same type.
    JournexDialogs::setBoxRunner([this](QMessageBox &box) {
        mBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
        return box.icon() == QMessageBox::Question ? mAnswer : int(QMessageBox::Ok);
    });
}

void tst_JournexLogs::cleanup()
{
    JournexDialogs::setBoxRunner({});
}

void tst_JournexLogs::setProperties(const QString &instanceLogPath, const QString &globalPath)
{
    QHash<QString, QVariant> parameters{{QStringLiteral("Caller"), QStringLiteral("Marvolt")}};
    // A null text leaves the property out altogether, which is a different case from passing an
    // empty one.
    if (!instanceLogPath.isNull())
        parameters.insert(QStringLiteral("InstanceLogPath"), instanceLogPath);
    if (!globalPath.isNull())
        parameters.insert(QStringLiteral("GlobalPath"), globalPath);
    mPlugin->init(parameters);
}

QString tst_JournexLogs::moduleFolder(const char *module) const
{
    return mWriterRoot + QLatin1Char('/') + QLatin1String(module);
}

QString tst_JournexLogs::logText()
{
    // An empty result makes a search for a message fail, instead of searching half-written files.
    if (!LogFileThread::getInstance()->waitForFlushed())
        return QString();
    QString all;
    // The name filter leaves out the "_current.lnk" links, so no line is counted twice.
    // QDir::Files without QDir::System also passes over pipes, which matters while
    // pipeInTheLogFolder() has one in this folder: reading it would block.
    QDirIterator it(mWriterRoot, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += QString::fromUtf8(ZavTest::readFile(it.next()));
    return all;
}

QModelIndex tst_JournexLogs::waitForIndex(LogDirWidget &tree, const QString &path)
{
    QFileSystemModel *model = tree.model();
    // The model fills itself in its own thread and says so per folder.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    QModelIndex index = model->index(path);
    // A valid index is not enough, since the model can know a path before it has listed the
    // folder; hence the look at the parent's row count. The loop gives up after 20 rounds, or as
    // soon as 2 seconds pass without a folder being reported.
    for (int round = 0; round < 20 && (!index.isValid() || model->rowCount(index.parent()) == 0); ++round) {
        model->fetchMore(model->index(QFileInfo(path).absolutePath()));
        if (!loaded.wait(2000))
            break;
        index = model->index(path);
    }
    // Asked for once more, because the rows may have moved while the folder was loading.
    return model->index(path);
}

void tst_JournexLogs::instanceRoot_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("stored");
    // The property wins over the setting and leaves the stored setting as it was.
    QTest::newRow("from InstanceLogPath") << "/var/log/zav-a" << "/elsewhere" << "/var/log/zav-a" << "/elsewhere";
    QTest::newRow("from the setting") << QString() << "/var/log/zav-b" << "/var/log/zav-b" << "/var/log/zav-b";
    // With neither given, the tree uses "./LOGS" and writes it into the setting.
    QTest::newRow("default is stored") << QString() << QString() << "./LOGS" << "./LOGS";
}

void tst_JournexLogs::instanceRoot()
{
    QFETCH(QString, property);
    QFETCH(QString, setting);
    QFETCH(QString, root);
    QFETCH(QString, stored);
    setProperties(property, QString());
    // Without a value the key stays absent, as init() left it.
    if (!setting.isNull())
        mInstance->setValue(QStringLiteral("logDirPath"), setting);
    LogDirWidget tree;
    QCOMPARE(tree.instanceLogFolder(), root);
    QCOMPARE(tree.currentRoot(), root);
    QCOMPARE(mInstance->value(QStringLiteral("logDirPath")).toString(), stored);
    // Without "GlobalPath" only the instance folder can be shown.
    QVERIFY(tree.locationButton()->isHidden());
    QCOMPARE(tree.startCentreLogFolder(), QString());
}

void tst_JournexLogs::locationSwitches()
{
    const QString global = mDir.filePath(QStringLiteral("centre"));
    // The start centre's logs lie in "LOGS" below "GlobalPath", so the tree has to add that part
    // itself.
    QVERIFY(QDir().mkpath(global + QStringLiteral("/LOGS/MODZ")));
    setProperties(mWriterRoot, global);
    LogDirWidget tree;
    QVERIFY(!tree.locationButton()->isHidden());
    QCOMPARE(tree.locationButton()->text(), QStringLiteral("PGM3073 Log"));
    QCOMPARE(tree.currentRoot(), mWriterRoot);
    // Each click changes to the other folder; the button's text changes with it, and the list is
    // sorted by name after the switch.
    tree.locationButton()->click();
    QCOMPARE(tree.currentRoot(), global + QStringLiteral("/LOGS"));
    QCOMPARE(tree.model()->rootPath(), global + QStringLiteral("/LOGS"));
    QCOMPARE(tree.locationButton()->text(), QStringLiteral("Vodev Everer Log"));
    QCOMPARE(tree.treeView()->header()->sortIndicatorSection(), 0);
    QCOMPARE(tree.treeView()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    tree.locationButton()->click();
    QCOMPARE(tree.currentRoot(), mWriterRoot);
    QCOMPARE(tree.locationButton()->text(), QStringLiteral("PGM3073 Log"));
}

// Calls getSelectedFile() directly with an index, which is what a double click leads to.
void tst_JournexLogs::doubleClicks()
{
    setProperties(mWriterRoot, QString());
    LogDirWidget tree;
    QSignalSpy selected(&tree, &LogDirWidget::fileSelected);
    const QString link = moduleFolder("MODA") + QStringLiteral("/MODA_current.lnk");
    QVERIFY(QFileInfo(link).isSymLink());
    // The absolute path of the dated file; the tree must announce and watch this one, not the
    // link.
    const QString target = QFileInfo(link).symLinkTarget();

    // A "_current" link: the file it points to is opened and watched.
    const QModelIndex linkIndex = waitForIndex(tree, link);
    QVERIFY(linkIndex.isValid());
    tree.getSelectedFile(linkIndex);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.last().first().toString(), target);
    QCOMPARE(tree.watchedFiles(), QStringList{target});

    // The same file again: selected again and still watched.
    tree.getSelectedFile(waitForIndex(tree, target));
    // The count goes up although the file is already shown, while the watch list must not hold it
    // twice.
    QCOMPARE(selected.count(), 2);
    QCOMPARE(tree.watchedFiles(), QStringList{target});

    // A folder: the file shown so far is no longer followed.
    tree.getSelectedFile(waitForIndex(tree, moduleFolder("MODB")));
    QCOMPARE(selected.count(), 2);
    QVERIFY(tree.watchedFiles().isEmpty());
}

void tst_JournexLogs::headerMenuEntries()
{
    setProperties(mWriterRoot, QString());
    LogDirWidget tree;
    QFileSystemModel *model = tree.model();
    const QList<QAction *> entries = tree.headerMenu()->actions();
    // One checkable entry per column after the file name, with the model's header text.
    QCOMPARE(entries.size(), model->columnCount() - 1);
    // Entry i belongs to column i + 1, as column 0, the file name, has no entry and so cannot be
    // hidden here.
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries.at(i)->text(), model->headerData(i + 1, Qt::Horizontal).toString());
        QVERIFY(entries.at(i)->isCheckable());
        QVERIFY(entries.at(i)->isChecked());
    }
    QCOMPARE(tree.treeView()->columnWidth(0), 250);
}

void tst_JournexLogs::sizesReadWhole_data()
{
    QTest::addColumn<int>("bytes");
    // 1866 / 1024 gives 1.82, a size with decimals. The other row, 999 * 1024 bytes, stays below
    // the next unit and so has three digits before it.
    QTest::newRow("a few kilobytes") << 1866;
    QTest::newRow("hundreds of kilobytes") << 999 * 1024;
}

// The size column shows a file's size whole ("1.82 KiB", not "1.82"), and the widget asks for
// the room of both columns.
void tst_JournexLogs::sizesReadWhole()
{
    QFETCH(int, bytes);
    const QString file = moduleFolder("SIZES") + QStringLiteral("/SIZES_20260101.log");
    QVERIFY(QDir().mkpath(moduleFolder("SIZES")));
    QVERIFY(ZavTest::writeFile(file, QByteArray(bytes, 'x')));
    setProperties(mWriterRoot, QString());
    LogDirWidget tree;
    const QModelIndex index = waitForIndex(tree, file);
    QVERIFY(index.isValid());
    // Column 1 holds the size as displayed. Its form depends on the locale and the Qt version, so
    // the pattern asks just for a digit followed by a unit such as "KiB" or "KB".
    const QString size = index.sibling(index.row(), 1).data().toString();
    QVERIFY2(size.contains(QRegularExpression(QStringLiteral("\\d.*[KMG]i?B"))), qPrintable(size));
    const int needed = tree.treeView()->fontMetrics().horizontalAdvance(size);
    // A little more than the bare text width, as a cell also has a margin.
    QVERIFY2(tree.treeView()->columnWidth(1) > needed + 4,
             qPrintable(QStringLiteral("%1 wide for \"%2\" (%3)").arg(tree.treeView()->columnWidth(1)).arg(size).arg(needed)));
    QVERIFY(tree.sizeHint().width() >= tree.treeView()->columnWidth(0) + tree.treeView()->columnWidth(1));
}

// No column is cut at the dock's edge: each is as wide as its header and the dock asks for the
// room of every column the tree shows (a column hidden through the header menu takes none).
void tst_JournexLogs::everyShownColumnReadsWhole()
{
    setProperties(mWriterRoot, QString());
    LogDirWidget tree;
    QTreeView *view = tree.treeView();
    QHeaderView *header = view->header();
    QVERIFY(tree.model()->columnCount() >= 4);
    int shown = 0;
    for (int column = 0; column < tree.model()->columnCount(); ++column) {
        QVERIFY2(view->columnWidth(column) >= header->sectionSizeHint(column),
                 qPrintable(QStringLiteral("column %1 (\"%2\"): %3 wide, its header needs %4")
                                .arg(column)
                                .arg(tree.model()->headerData(column, Qt::Horizontal).toString())
                                .arg(view->columnWidth(column))
                                .arg(header->sectionSizeHint(column))));
        // Sums the real widths, for comparison with the width the dock asks for.
        shown += view->columnWidth(column);
    }
    // The frame of the view takes its share on the left and on the right.
    QVERIFY2(tree.sizeHint().width() >= shown + 2 * view->frameWidth(),
             qPrintable(QStringLiteral("%1 asked for, the columns take %2").arg(tree.sizeHint().width()).arg(shown)));
    // The time column's cells read whole too.
    const QString time = QLocale::system().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 59)), QLocale::ShortFormat);
    QVERIFY(view->columnWidth(3) > view->fontMetrics().horizontalAdvance(time) + 4);
    // A hidden column takes no room.
    const int before = tree.sizeHint().width();
    // Read before hiding, because a hidden column reports a width of 0.
    const int kind = view->columnWidth(2);
    view->setColumnHidden(2, true);
    // The size hint must shrink by exactly that column, so it has to be computed afresh on each
    // call.
    QCOMPARE(tree.sizeHint().width(), before - kind);
}

// The same folder reached in four ways; the clean-up has to recognise it as a log folder in each
// form.
void tst_JournexLogs::cleanupAllowed_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("absolute path") << "absolute";
    QTest::newRow("relative path") << "relative";
    QTest::newRow("linked path") << "linked";
    QTest::newRow("start centre folder") << "centre";
}

void tst_JournexLogs::cleanupAllowed()
{
    QFETCH(QString, form);
    // A log folder of its own beside the writer's: an old module, a module whose current file
    // a writer still uses, a plain file, and a link to a folder outside.
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/cleanXXXXXX"));
    const QString root = work.filePath(QStringLiteral("LOGS"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/OLDMOD/sub")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/LIVE")));
    QVERIFY(ZavTest::writeFile(root + QStringLiteral("/OLDMOD/OLDMOD_20260101.log"), "old\n"));
    QVERIFY(ZavTest::writeFile(root + QStringLiteral("/OLDMOD/sub/deep.log"), "deep\n"));
    QVERIFY(ZavTest::writeFile(root + QStringLiteral("/LIVE/LIVE_20260101.log"), "older\n"));
    QVERIFY(ZavTest::writeFile(root + QStringLiteral("/LIVE/LIVE_20260307.log"), "current\n"));
    // The link marks the file of 7 March as the current one. That file must survive, while the
    // older one beside it goes.
    QVERIFY(QFile::link(QStringLiteral("LIVE_20260307.log"), root + QStringLiteral("/LIVE/LIVE_current.lnk")));
    QVERIFY(ZavTest::writeFile(root + QStringLiteral("/readme.txt"), "stays\n"));
    QTemporaryDir outside;
    QVERIFY(ZavTest::writeFile(outside.filePath(QStringLiteral("keep.log")), "outside\n"));
    // A clean-up that followed this link would delete files outside the log folder.
    QVERIFY(QFile::link(outside.path(), root + QStringLiteral("/outside")));

    QString configured = root;
    if (form == QLatin1String("relative")) {
        // Turns, for example, "/x/cleanAb12cd/LOGS" into "./cleanAb12cd/LOGS" when the current
        // directory is "/x".
        configured = QStringLiteral("./") + QDir::current().relativeFilePath(root);
    } else if (form == QLatin1String("linked")) {
        configured = work.filePath(QStringLiteral("linked"));
        QVERIFY(QFile::link(root, configured));
    }
    if (form == QLatin1String("centre")) {
        QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("instance"))));
        // "GlobalPath" is the folder above the prepared "LOGS", so that one becomes the start
        // centre's log folder, and the instance gets an empty folder instead.
        setProperties(work.filePath(QStringLiteral("instance")), work.path());
    } else {
        setProperties(configured, QString());
    }
    Journex window(QStringLiteral("LOG1"));
    window.startInstance();
    LogDirWidget *tree = window.logDirWidget();
    // The tree starts with the instance folder; the clean-up works on the folder shown, so it has
    // to be switched first.
    if (form == QLatin1String("centre"))
        tree->locationButton()->click();
    // The view has a file open; it is closed before anything is deleted.
    window.logView()->loadLogFile(root + QStringLiteral("/OLDMOD/OLDMOD_20260101.log"));
    QVERIFY(window.logView()->isFileOpen());
    bool closedFirst = false;
    // Notes whether the file still exists when the tree asks for files to be closed. True means
    // that the deletion comes after the closing.
    connect(tree, &LogDirWidget::closeAllFiles, this, [&] {
        closedFirst = QFile::exists(root + QStringLiteral("/OLDMOD/OLDMOD_20260101.log"));
    });
    window.cleanupAction()->trigger();
    QCOMPARE(mBoxes.size(), 1);
    QVERIFY(mBoxes.first().startsWith(QLatin1String("Log Viewer|PGM3430\nPGM3431")));
    QVERIFY(closedFirst);
    QVERIFY(!window.logView()->file());
    QCOMPARE(window.logView()->toPlainText(), QString());
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/OLDMOD")));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/LIVE/LIVE_20260101.log")));
    QVERIFY(QFileInfo::exists(root + QStringLiteral("/LIVE/LIVE_20260307.log")));
    QVERIFY(QFileInfo(root + QStringLiteral("/LIVE/LIVE_current.lnk")).isSymLink());
    QVERIFY(QFileInfo::exists(root + QStringLiteral("/readme.txt")));
    // Asks about the link itself: exists() would follow it to the folder outside. The link goes,
    // and what it points to stays.
    QVERIFY(!QFileInfo(root + QStringLiteral("/outside")).isSymLink());
    QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("keep.log"))));
    // Afterwards the tree shows the instance folder again.
    QCOMPARE(tree->currentRoot(), tree->instanceLogFolder());
}

void tst_JournexLogs::cleanupRefusedElsewhere()
{
    setProperties(mWriterRoot, QString());
    LogDirWidget tree;
    QTemporaryDir other;
    QVERIFY(QDir().mkpath(other.filePath(QStringLiteral("MOD"))));
    // Moves the model to a foreign folder behind the tree's back; the clean-up has to go by the
    // folder really shown.
    tree.model()->setRootPath(other.path());
    QSignalSpy closing(&tree, &LogDirWidget::closeAllFiles);
    tree.cleanupDirectory();
    QCOMPARE(mBoxes.size(), 1);
    QCOMPARE(mBoxes.first(), QStringLiteral("KRT2053|The current rootpath is no valid log path.\nFor security reasons "
                                            "using the clean up function is not possible.\n\nThe current rootpath is: '") +
                                 other.path() + QLatin1Char('\''));
    // The refusal comes before the files are closed, so the user's view stays as it was.
    QCOMPARE(closing.count(), 0);
    QVERIFY(QFileInfo::exists(other.filePath(QStringLiteral("MOD"))));
}

// After No nothing has changed: the file is still open and the module folders are still there.
void tst_JournexLogs::cleanupAnsweredNo()
{
    setProperties(mWriterRoot, QString());
    Journex window(QStringLiteral("LOG1"));
    window.startInstance();
    const QString file = QFileInfo(moduleFolder("MODB") + QStringLiteral("/MODB_current.lnk")).symLinkTarget();
    window.logView()->loadLogFile(file);
    mAnswer = QMessageBox::No;
    window.cleanupAction()->trigger();
    QCOMPARE(mBoxes.size(), 1);
    QVERIFY(window.logView()->isFileOpen());
    QVERIFY(QFileInfo::exists(moduleFolder("MODA")));
    QVERIFY(QFileInfo::exists(file));
}

void tst_JournexLogs::openAndMissingFile()
{
    const QString link = moduleFolder("MODA") + QStringLiteral("/MODA_current.lnk");
    LogView view;
    QSignalSpy titles(&view, &LogView::changedWindowTitle);
    view.loadLogFile(link);
    QVERIFY(view.isFileOpen());
    // The title keeps the name that was passed in, while fileName() gives the file the link led
    // to.
    QCOMPARE(view.windowTitle(), QStringLiteral("MODA_current.lnk"));
    QCOMPARE(view.fileName(), QFileInfo(link).symLinkTarget());
    QVERIFY(view.toPlainText().contains(QLatin1String("first line of MODA")));
    // The last line break is cut off, otherwise the view would end with an empty line.
    QVERIFY(!view.toPlainText().endsWith(QLatin1Char('\n')));
    QCOMPARE(titles.count(), 1);
    const QString before = view.toPlainText();
    const QString missing = mDir.filePath(QStringLiteral("gone.log"));
    // A failed open leaves text and title as they were and sends no signal, but the earlier file
    // is no longer open.
    view.loadLogFile(missing);
    QCOMPARE(titles.count(), 1);
    QVERIFY(!view.isFileOpen());
    // The file object of the failed attempt remains until closeLogFile(), so file() alone does not
    // mean that something is open.
    QVERIFY(view.file());
    QCOMPARE(view.toPlainText(), before);
    QCOMPARE(view.windowTitle(), QStringLiteral("MODA_current.lnk"));
    QVERIFY(logText().contains(QStringLiteral("BRK0167: ") + missing + QStringLiteral(" : ")));
    view.closeLogFile();
    QVERIFY(!view.file());
    QCOMPARE(view.windowTitle(), QString());
    // Closing clears the title and reports that as the second change.
    QCOMPARE(titles.count(), 2);
}

namespace {

// Watches for a thread of this process that waits in an open of the pipe for a writer: it sleeps
// in open or openat, without O_NONBLOCK, on one of the pipe's names. The watch notes that and opens
// the pipe for writing, which lets the open return. A check that opens the pipe without blocking
// and closes it again never waits there and is not counted, however long it holds the pipe.
class PipeReaderWatch
{
public:
    PipeReaderWatch(const QString &pipe, const QStringList &names) : mPipe(QFile::encodeName(pipe))
    {
        // Filled before the thread starts, since the thread reads the list without a lock.
        for (const QString &name : names)
            mNames << QFile::encodeName(name);
        mThread = std::thread([this] {
            // The kernel's thread number, as used in /proc, lets the watch leave itself out.
            const long self = ::syscall(SYS_gettid);
            while (!mStop) {
                // Has to be looked up before the open below, which would wake the waiting thread
                // and wipe out the evidence.
                const bool waiting = aThreadWaitsInAnOpen(self);
                // Without blocking, an open for writing succeeds only while the pipe has a reader,
                // and a thread waiting in its own open already counts as one. With no reader it
                // fails at once.
                const int fd = ::open(mPipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    // Both must hold: a reader was seen asleep in an open, and the pipe had a
                    // reader just after.
                    if (waiting)
                        mReaderWaited = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~PipeReaderWatch()
    {
        // The thread uses the members, so it has to end before they go; destroying a std::thread
        // that was not joined would terminate the program.
        mStop = true;
        mThread.join();
    }
    bool readerWaited() const { return mReaderWaited; }

private:
    // Looks at the system call in which each thread of the process sleeps, except the given one.
    bool aThreadWaitsInAnOpen(long except) const
    {
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            if (task.toLong() == except)
                continue;
            QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(task));
            // A thread may have ended since the folder was listed; it is passed over.
            if (!call.open(QIODevice::ReadOnly))
                continue;
            // "running", or the number and the arguments of the call the thread sleeps in.
            const QList<QByteArray> fields = call.readAll().simplified().split(' ');
            bool ok = false;
            // For a running thread the first field is the word "running", the conversion fails and
            // the thread is skipped.
            const long number = fields.value(0).toLong(&ok);
            if (!ok || (number != SYS_open && number != SYS_openat))
                continue;
            // Field 0 is the call's number. open(path, flags) has the path in field 1,
            // openat(dirfd, path, flags) in field 2; the flags follow directly after it.
            const int path = number == SYS_open ? 1 : 2;
            // Base 0 accepts the "0x" form in which the kernel writes the arguments.
            const quint64 address = fields.value(path).toULongLong(nullptr, 0);
            const long flags = fields.value(path + 1).toLong(nullptr, 0);
            if (flags & O_NONBLOCK)
                continue;
            QFile memory(QStringLiteral("/proc/self/mem"));
            // Reads the process's own memory through a file, because the other thread may have
            // moved on: a stale address then gives a failed or short read and not a crash.
            if (!memory.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !memory.seek(qint64(address)))
                continue;
            QByteArray name = memory.read(4096);
            // The path ends at the zero byte; without one in the bytes read, the whole piece is
            // kept.
            name.truncate(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0'));
            for (const QByteArray &known : mNames) {
                // Compares the end, as the path may have been passed absolute or relative.
                if (name.endsWith(known))
                    return true;
            }
        }
        return false;
    }

    const QByteArray mPipe;
    QList<QByteArray> mNames;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mReaderWaited{false};
    // Declared last, so that the two flags are initialised before the constructor starts the
    // thread.
    std::thread mThread;
};

// Whether a descriptor of this process reads the pipe (the watch's own, for writing, aside).
bool pipeHeldOpen(const QString &pipe)
{
    struct stat wanted;
    // Looks the pipe up without opening it, which would itself add a holder.
    if (::stat(QFile::encodeName(pipe).constData(), &wanted) != 0)
        return false;
    const QStringList fds =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        struct stat held;
        // Device and inode together identify the pipe, whatever name it was opened by.
        if (::stat(QFile::encodeName(QStringLiteral("/proc/self/fd/") + fd).constData(), &held) != 0
            || held.st_dev != wanted.st_dev || held.st_ino != wanted.st_ino)
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : info.readAll().split('\n')) {
            // The flags are written in octal. An entry ending in 1 is write-only and is not
            // counted; an ending of 0 (read) or 2 (read and write) is.
            if (line.startsWith("flags:") && (line.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE) != O_WRONLY)
                return true;
        }
    }
    return false;
}

} // namespace

void tst_JournexLogs::pipeInTheLogFolder()
{
    // A module folder holding a pipe and a "_current" link to it: nobody ever writes to it.
    const QString folder = moduleFolder("MODF");
    QVERIFY(QDir().mkpath(folder));
    const QString pipe = folder + QStringLiteral("/MODF_20260101.log");
    const QString link = folder + QStringLiteral("/MODF_current.lnk");
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QVERIFY(QFile::link(QStringLiteral("MODF_20260101.log"), link));
    // Started before the window exists, so that the widgets' own checks fall under the watch too.
    // The link's name is listed as well, since a call shows the path exactly as it was passed.
    PipeReaderWatch watch(pipe, {QStringLiteral("MODF_20260101.log"), QStringLiteral("MODF_current.lnk")});

    setProperties(mWriterRoot, QString());
    Journex window(QStringLiteral("LOG1"));
    window.startInstance();
    LogDirWidget *tree = window.logDirWidget();
    LogView *view = window.logView();
    QSignalSpy selected(tree, &LogDirWidget::fileSelected);
    for (const QString &entry : {pipe, link}) {
        const QModelIndex index = waitForIndex(*tree, entry);
        QVERIFY(index.isValid());
        tree->getSelectedFile(index);
        QVERIFY(!view->isFileOpen());
    }
    QCOMPARE(selected.count(), 0);
    QVERIFY(tree->watchedFiles().isEmpty());
    // Two entries name the same pipe: the tree resolves the link first and logs the target both
    // times.
    QCOMPARE(logText().count(QStringLiteral("Not a regular file, not opened: ") + pipe), 2);

    // The view itself opens no pipe, whoever names it.
    for (const QString &entry : {pipe, link}) {
        view->loadLogFile(entry);
        QVERIFY(!view->isFileOpen());
    }
    // The view, in contrast, logs the name it was given, so pipe and link appear once each.
    for (const QString &entry : {pipe, link})
        QCOMPARE(logText().count(QStringLiteral("BRK0167: ") + entry + QStringLiteral(" : not a regular file")), 1);
    // Nothing waited for a writer; and nothing holds the pipe open now.
    QVERIFY(!watch.readerWaited());
    QVERIFY(!pipeHeldOpen(pipe));

    // A regular file beside it opens as before.
    const QModelIndex moda = waitForIndex(*tree, moduleFolder("MODA") + QStringLiteral("/MODA_current.lnk"));
    tree->getSelectedFile(moda);
    QVERIFY(view->isFileOpen());
    // Takes the pipe away, so that the later tests on this root do not meet it.
    QVERIFY(QDir(folder).removeRecursively());
}

void tst_JournexLogs::logFileIsOpenedOnce()
{
    // The view opens the name once, checks what it got and reads from that: a second open by name
    // would find a pipe swapped in meanwhile and wait on it for a writer, in the GUI thread.
    const QString file = QFileInfo(moduleFolder("MODA") + QStringLiteral("/MODA_current.lnk")).symLinkTarget();
    QVERIFY(QFileInfo(file).isFile());
    // Not blocking, so that the reading loop below ends when the queue is empty.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // Set on the file itself. The log writer may go on writing to it, as writing raises neither of
    // the two events.
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(file).constData(), IN_OPEN | IN_CLOSE) >= 0);
    LogView view;
    view.loadLogFile(file);
    QVERIFY(view.isFileOpen());
    QVERIFY(view.toPlainText().contains(QLatin1String("first line of MODA")));
    QCOMPARE(view.fileName(), file);
    // The kernel queues the events while the opens happen (two opens in a row show as one: a
    // descriptor closed while the view reads through another shows the second).
    QStringList events;
    // The bytes are read as inotify_event structures, which need this alignment.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(watch, buffer, sizeof(buffer));
        // With the queue empty the read fails and returns -1, which ends the loop.
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & IN_OPEN)
                events << QStringLiteral("open");
            if (event->mask & IN_CLOSE)
                events << QStringLiteral("close");
            // The events differ in length: a name of len bytes can follow the fixed part.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    // A single open and no close: the view still holds its file here, so a "close" would come from
    // a second descriptor.
    QCOMPARE(events, QStringList{QStringLiteral("open")});
}

void tst_JournexLogs::tailFromTheWriterInWholeLines()
{
    setProperties(mWriterRoot, QString());
    Journex window(QStringLiteral("LOG1"));
    window.startInstance();
    LogDirWidget *tree = window.logDirWidget();
    const QModelIndex link = waitForIndex(*tree, moduleFolder("MODA") + QStringLiteral("/MODA_current.lnk"));
    tree->getSelectedFile(link);
    LogView *view = window.logView();
    QVERIFY(view->isFileOpen());
    // The lines there before are not known, so the check below counts from here.
    const int blocks = view->blockCount();
    QSignalSpy changed(tree, &LogDirWidget::logChanged);
    for (int i = 0; i < 50; ++i)
        TESTLOG(INFO, "MODA") << "tail line " << i << " with a longer text to fill the buffer of the writer";
    QVERIFY(LogFileThread::getInstance()->waitForFlushed());
    // wait() reports only signals that arrive after it starts; the count covers one that came
    // earlier.
    QVERIFY(changed.wait(10000) || changed.count() > 0);
    ZAV_TRY_VERIFY(view->toPlainText().contains(QLatin1String("tail line 49 ")));
    // Exactly one block per line written: no line is torn in two, doubled or followed by an empty
    // one.
    QCOMPARE(view->blockCount(), blocks + 50);
    // Every line in the view is a whole log line.
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        // Date, time with milliseconds, a bar, any text and the closing "| file: " part. A line
        // cut at a buffer's edge lacks one of its ends and fails.
        QVERIFY2(QRegExp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3}\\|.*\\| file: .*$"))
                     .exactMatch(block.text()),
                 qPrintable(block.text()));
    }
    // The status bar follows the file.
    QVERIFY(!window.statusLabels().first()->isHidden());
}

// Calls appendToViewer() by hand after each write, so no file watcher or timing plays a part.
void tst_JournexLogs::lineWrittenInTwoParts()
{
    const QString path = mDir.filePath(QStringLiteral("parts.log"));
    QVERIFY(ZavTest::writeFile(path, "line one\n"));
    LogView view;
    view.setAutoScroll(true);
    view.loadLogFile(path);
    QCOMPARE(view.toPlainText(), QStringLiteral("line one"));
    QFile writer(path);
    QVERIFY(writer.open(QIODevice::Append));
    writer.write("line two, first ha");
    // QFile keeps written bytes in its buffer; without the flush the view would find nothing new
    // in the file.
    writer.flush();
    // The part without a line break is held back until the rest has come.
    view.appendToViewer();
    QCOMPARE(view.toPlainText(), QStringLiteral("line one"));
    writer.write("lf\nline three\n");
    writer.flush();
    view.appendToViewer();
    QCOMPARE(view.toPlainText(), QStringLiteral("line one\nline two, first half\nline three"));
    // Auto-scroll shows the newest line from its start.
    QCOMPARE(view.textCursor().blockNumber(), 2);
    QCOMPARE(view.textCursor().positionInBlock(), 0);
    // A lone line break gives one empty line.
    writer.write("\n");
    writer.flush();
    view.appendToViewer();
    QCOMPARE(view.blockCount(), 4);
    QCOMPARE(view.document()->lastBlock().text(), QString());
}

void tst_JournexLogs::lastLineWithoutLineBreak()
{
    // A log folder of its own, with a file whose writer stopped without a final line break.
    const QString root = mDir.filePath(QStringLiteral("unbroken/LOGS"));
    const QString path = root + QStringLiteral("/MODX/MODX_20261214.log");
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The second line ends in two blanks and no line break. On loading it is shown all the same,
    // unlike an unfinished line that is appended later.
    QVERIFY(ZavTest::writeFile(path, "2026-12-14 10:00:00,000|INFO|first\n2026-12-14 10:00:01,000|INFO|last  "));
    setProperties(root, QString());
    Journex window(QStringLiteral("LOG1"));
    window.startInstance();
    LogDirWidget *tree = window.logDirWidget();
    const QModelIndex index = waitForIndex(*tree, path);
    QVERIFY(index.isValid());
    tree->getSelectedFile(index);
    LogView *view = window.logView();
    QVERIFY(view->isFileOpen());
    // Everything in the file is shown, trimmed.
    QCOMPARE(view->toPlainText(),
             QStringLiteral("2026-12-14 10:00:00,000|INFO|first\n2026-12-14 10:00:01,000|INFO|last"));

    // What follows is shown in whole lines.
    QFile writer(path);
    QVERIFY(writer.open(QIODevice::Append));
    // The first line break only completes the line already shown and must not add an empty one.
    // "next" is whole and appears, "half" waits for its end.
    writer.write("\n2026-12-14 10:00:02,000|INFO|next\n2026-12-14 10:00:03,000|INFO|half");
    writer.close();
    ZAV_TRY_VERIFY(view->toPlainText().endsWith(QLatin1String("|INFO|next")));
    // The lines "first", "last" and "next".
    QCOMPARE(view->blockCount(), 3);
}

void tst_JournexLogs::appendWithoutFile()
{
    LogView view;
    view.setPlainText(QStringLiteral("kept"));
    // With no file loaded the call has to leave the text alone.
    view.appendToViewer();
    QCOMPARE(view.toPlainText(), QStringLiteral("kept"));
}

void tst_JournexLogs::search()
{
    LogView view;
    // One hit per line, in blocks 0 to 3, in different spellings: two words that differ in case,
    // one inside a longer word, one in capitals.
    view.setPlainText(QStringLiteral("Order 1\norder 2\nreorder 3\nORDER 4"));
    // Without flags the search goes forward and ignores case. It starts at the cursor, which is at
    // the beginning after setPlainText().
    QVERIFY(view.findWord(QStringLiteral("order"), {}));
    QCOMPARE(view.textCursor().blockNumber(), 0);
    QVERIFY(view.findWord(QStringLiteral("order"), {}));
    QCOMPARE(view.textCursor().blockNumber(), 1);
    // Whole words skip "reorder"; case-sensitively "ORDER" is no hit.
    QVERIFY(view.findWord(QStringLiteral("order"), QTextDocument::FindWholeWords));
    QCOMPARE(view.textCursor().blockNumber(), 3);
    const QTextCursor last = view.textCursor();
    // There is no wrap to the top: the search fails, and cursor and selection remain on the last
    // hit.
    QVERIFY(!view.findWord(QStringLiteral("order"), {}));
    QCOMPARE(view.textCursor().position(), last.position());
    QCOMPARE(view.textCursor().selectedText(), QStringLiteral("ORDER"));
    // Backwards, without wrapping at the start.
    QVERIFY(view.findWord(QStringLiteral("order"), QTextDocument::FindBackward | QTextDocument::FindCaseSensitively));
    QCOMPARE(view.textCursor().blockNumber(), 2);
    // Goes on with the word and the case rule of the last findWord().
    view.findPrev();
    QCOMPARE(view.textCursor().blockNumber(), 1);
    // "Order" in block 0 has a capital letter and is no hit, so the cursor stays in block 1.
    QVERIFY(!view.findWord(QStringLiteral("order"), QTextDocument::FindBackward | QTextDocument::FindCaseSensitively));
    QCOMPARE(view.textCursor().blockNumber(), 1);
    view.findNext();
    QCOMPARE(view.textCursor().blockNumber(), 2);
}

void tst_JournexLogs::wrapZoomAndKeys()
{
    LogView view;
    QVERIFY(view.isReadOnly());
    QCOMPARE(view.lineWrapMode(), QPlainTextEdit::NoWrap);
    view.slotToggleLineWrap(true);
    QCOMPARE(view.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    view.slotToggleLineWrap(false);
    QCOMPARE(view.lineWrapMode(), QPlainTextEdit::NoWrap);

    QFont small = view.font();
    // One step above the smallest size, 3, so that both a step down and the stop at the limit can
    // be seen.
    small.setPointSize(4);
    view.setFont(small);
    view.setPlainText(QStringLiteral("a\nb\nc"));
    // A delta of 120 is one notch of a usual wheel. The event goes to the viewport, where a scroll
    // area receives its wheel events.
    auto wheel = [&view](int delta) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    };
    // Without the Ctrl mark the wheel does not zoom.
    wheel(-120);
    QCOMPARE(view.font().pointSize(), 4);
    QTest::keyPress(&view, Qt::Key_Control);
    QVERIFY(view.ctrlMark());
    wheel(-120);
    QCOMPARE(view.font().pointSize(), 3);
    // Already at the limit, so the size stays at 3.
    wheel(-120);
    QCOMPARE(view.font().pointSize(), 3);
    wheel(120);
    QCOMPARE(view.font().pointSize(), 4);
    QTest::keyPress(&view, Qt::Key_End, Qt::ControlModifier);
    // characterCount() includes the closing paragraph mark. The text has 5 characters, the count
    // is 6 and the end position 5.
    QCOMPARE(view.textCursor().position(), view.document()->characterCount() - 1);
    QTest::keyPress(&view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(view.textCursor().position(), 0);
    QTest::keyRelease(&view, Qt::Key_Control);
    QVERIFY(!view.ctrlMark());
    // The mark is gone after the release, so the same event that zoomed before has no effect.
    wheel(120);
    QCOMPARE(view.font().pointSize(), 4);
}

void tst_JournexLogs::highlighting_data()
{
    QTest::addColumn<QString>("line");
    // Spans "start:length:foreground:background:bold", and "start:length:plain" for text that
    // keeps the document's format.
    QTest::addColumn<QStringList>("spans");
    // The time stamp fills positions 0 to 22, the bar is 23, the tag 24 to 30. "order" starts at
    // 32 and is coloured as a key, while "=42" from 37 on stays plain.
    QTest::newRow("warning with key=value")
        << "2026-03-07 09:00:00,123|WARNING|order=42 done | file: a.cpp(1)"
        << QStringList{"0:23:#000000:#fffacd:1", "23:1:plain", "24:7:#000000:#ffff00:1", "32:5:#ff0000:#ffffff:0",
                       "37:3:plain"};
    // A tag is padded with blanks to 7 characters, and the blanks are coloured with it. "ERROR  "
    // is found in the middle of the text too, with no bars around it.
    QTest::newRow("fatal and error tags")
        << "2026-03-07 09:00:00,123|FATAL  |x ERROR  y"
        << QStringList{"24:7:#000000:#ff0000:1", "34:7:#000000:#ff0000:1", "31:2:plain"};
    // Seven characters and a bar make steps of 8, so the tags start at 0, 8 and 16.
    QTest::newRow("info, debug and notice")
        << "INFO   |DEBUG  |NOTICE |"
        << QStringList{"0:7:#000000:#98fb98:1", "8:7:#000000:#98fb98:1", "16:7:#000000:#98fb98:1", "7:1:plain"};
    QTest::newRow("UNDEF stays plain") << "2026-03-07 09:00:00,123|UNDEF  |text"
                                       << QStringList{"24:7:plain", "28:12:plain"};
    // Coloured are the tag names at 1 and 16, without the brackets, and the attribute name "id" at
    // 6.
    QTest::newRow("xml tags") << "<Pick id=\"3\"/></Pick>"
                              << QStringList{"1:4:#800080:#ffffff:1", "6:2:#ff0000:#ffffff:0", "16:4:#800080:#ffffff:1",
                                             "0:1:plain"};
    // Both rules match the "a"; the key's red must win there, while "=b" keeps the colour of the
    // tag.
    QTest::newRow("a key inside a tag wins over the tag") << "<a=b>"
                                                         << QStringList{"1:1:#ff0000:#ffffff:0", "2:2:#800080:#ffffff:1"};
}

void tst_JournexLogs::highlighting()
{
    QFETCH(QString, line);
    QFETCH(QStringList, spans);
    Journex window(QStringLiteral("LOG1"));
    window.startInstance();
    LogView *view = window.logView();
    view->setPlainText(line);
    const QTextBlock block = view->document()->firstBlock();
    // The highlighter puts its formats into the block's layout, not into the document, so they
    // have to be read from there.
    const QVector<QTextLayout::FormatRange> ranges = block.layout()->formats();
    auto formatAt = [&ranges](int position) {
        QTextCharFormat format;
        // Goes through the list to its end, so the last range that covers a position decides. A
        // position outside every range gets an empty format.
        for (const QTextLayout::FormatRange &range : ranges) {
            if (position >= range.start && position < range.start + range.length)
                format = range.format;
        }
        return format;
    };
    for (const QString &span : spans) {
        const QStringList parts = span.split(QLatin1Char(':'));
        const int start = parts.at(0).toInt();
        const int length = parts.at(1).toInt();
        for (int i = start; i < start + length; ++i) {
            const QTextCharFormat format = formatAt(i);
            const QString where = span + QStringLiteral(" at ") + QString::number(i);
            if (parts.at(2) == QLatin1String("plain")) {
                // The highlighter's coloured formats in this table set a background, so its
                // absence marks plain text.
                QVERIFY2(!format.hasProperty(QTextFormat::BackgroundBrush), qPrintable(where));
                continue;
            }
            QVERIFY2(format.foreground().color().name() == parts.at(2), qPrintable(where + QLatin1Char(' ') +
                                                                                   format.foreground().color().name()));
            QVERIFY2(format.background().color().name() == parts.at(3), qPrintable(where + QLatin1Char(' ') +
                                                                                   format.background().color().name()));
            // Compares two truth values, so a span marked 0 fails if the text is bold.
            QVERIFY2((format.fontWeight() >= QFont::Bold) == (parts.at(4) == QLatin1String("1")), qPrintable(where));
        }
    }
}

// Needs a full QApplication, as the tree, the view and the window are widgets.
QTEST_MAIN(tst_JournexLogs)
#include "tst_journexlogs.moc"
