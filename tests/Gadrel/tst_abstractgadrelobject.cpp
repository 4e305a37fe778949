// The device element base: log lines relayed as display lines on the level signals and written
// to the log when the level passes, message boxes by type and popup mask (none in the screen
// designer), a worker's files in the module's log folder with refused names, and completions.

#include "gadreltestsupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include "testsupport.h"

using namespace GadrelTest;

// The cases call a RecordingElement's slots directly, or reach them through an EchoWorker that
// lives in a thread of its own, and then check what comes out: signals through spies, log lines
// through mLog, message boxes through a BoxRecorder and files in a temporary log folder. The log
// reader and the fake clock are made once and serve all cases, so expected times and file names
// can be written out in full. The log level is global state that some cases lower, and init() puts
// it back.
class TestAbstractGadrelObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void relayedLines_data();
    void relayedLines();
    void levelDecidesTheLogNotTheSignal();
    void popups_data();
    void popups();
    void noBoxesInTheDesigner();
    void queuedMessagesFromAnOwnThread();
    void workerFiles_data();
    void workerFiles();
    void refusedFileNames_data();
    void refusedFileNames();
    void unwritableFiles();
    void completionsRelayed();

private:
    std::unique_ptr<ScreenTest::LogReader> mLog;
    std::unique_ptr<ZavTest::FakeClock> mClock;
};

void TestAbstractGadrelObject::initTestCase()
{
    mLog.reset(new ScreenTest::LogReader);
    // The fixed time returns in the expected results: as 07:05:42 at the start of relayed lines
    // and as 260309_0705, without seconds, in the names of worker files.
    mClock.reset(new ZavTest::FakeClock(QDateTime(QDate(2026, 3, 9), QTime(7, 5, 42))));
}

void TestAbstractGadrelObject::cleanupTestCase()
{
    // Worker threads are ended first, while the clock and the log reader that the cases ran with
    // still exist.
    GadrelObjectInterface::endWorkerThreads();
    mClock.reset();
    mLog.reset();
}

void TestAbstractGadrelObject::init()
{
    // Qt Test calls this before each data row as well as each test function. workerFiles() leaves
    // the level at WARNING, so its second row would write no file without this.
    LogModule::setCurrentLevel(DEBUG);
}

// In the expected line the level name is padded to seven characters, so WARNING touches the bar
// while INFO is followed by three spaces. The source is cut down to the last part of its path.
void TestAbstractGadrelObject::relayedLines_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("sourceFile");
    QTest::addColumn<QString>("expected"); // empty: no signal at all

    QTest::newRow("NOTICE, plain name") << -1 << "scaleworker" << "07:05:42 | NOTICE | scaleworker | 31 | text";
    QTest::newRow("FATAL, Linux path") << 0 << "/src/Gadrel/scaleworker.cpp" << "07:05:42 | FATAL  | scaleworker.cpp | 31 | text";
    QTest::newRow("ERROR, Windows path") << 1 << "C:\\src\\Gadrel\\scaleworker.cpp" << "07:05:42 | ERROR  | scaleworker.cpp | 31 | text";
    // Both separators count within one path: C:\src/Gadrel\w.cpp is cut after the last backslash
    // and leaves w.cpp.
    QTest::newRow("WARNING, mixed separators") << 2 << "C:\\src/Gadrel\\w.cpp" << "07:05:42 | WARNING| w.cpp | 31 | text";
    // A separator at the very end does not leave an empty name; the last part that has text,
    // worker, is used.
    QTest::newRow("INFO, trailing separator") << 3 << "src\\worker\\" << "07:05:42 | INFO   | worker | 31 | text";
    QTest::newRow("DEBUG, empty file name") << 4 << "" << "07:05:42 | DEBUG  |  | 31 | text";
    // The levels with a signal run from -1 to 4. This row and the next one test the values just
    // outside that range on both sides.
    QTest::newRow("level 5 emits nothing") << 5 << "w.cpp" << "";
    QTest::newRow("level -2 emits nothing") << -2 << "w.cpp" << "";
}

void TestAbstractGadrelObject::relayedLines()
{
    QFETCH(int, level);
    QFETCH(QString, sourceFile);
    QFETCH(QString, expected);

    RecordingElement element;
    // The order of the spies matters: they follow the levels starting at NOTICE = -1, so the spy
    // of a level sits at index level + 1. WARNING, level 2, is found at index 3.
    QList<QSignalSpy *> spies{new QSignalSpy(&element, &AbstractGadrelObject::signalNoticeMsg),
                              new QSignalSpy(&element, &AbstractGadrelObject::signalFatalMsg),
                              new QSignalSpy(&element, &AbstractGadrelObject::signalErrorMsg),
                              new QSignalSpy(&element, &AbstractGadrelObject::signalWarningMsg),
                              new QSignalSpy(&element, &AbstractGadrelObject::signalInfoMsg),
                              new QSignalSpy(&element, &AbstractGadrelObject::signalDebugMsg)};
    element.slotGadrelLog(level, QStringLiteral("GADREL"), sourceFile, 31, QStringLiteral("text"));
    for (int i = 0; i < spies.size(); ++i) {
        // With an empty expected text no spy is the chosen one, so all six must have stayed at
        // zero.
        const bool mine = !expected.isEmpty() && i == level + 1;
        QCOMPARE(spies.at(i)->count(), mine ? 1 : 0);
        if (mine)
            QCOMPARE(spies.at(i)->at(0).at(0).toString(), expected);
    }
    qDeleteAll(spies);
}

void TestAbstractGadrelObject::levelDecidesTheLogNotTheSignal()
{
    // At WARNING a DEBUG line must still reach its signal, while only the WARNING line may reach
    // the log. The two texts differ so that a search in the log can tell them apart.
    LogModule::setCurrentLevel(WARNING);
    RecordingElement element;
    QSignalSpy debug(&element, &AbstractGadrelObject::signalDebugMsg);
    QSignalSpy warning(&element, &AbstractGadrelObject::signalWarningMsg);
    element.slotGadrelLog(DEBUG, QStringLiteral("GADREL"), QStringLiteral("w.cpp"), 1, QStringLiteral("quiet-debug-line"));
    element.slotGadrelLog(WARNING, QStringLiteral("GADREL"), QStringLiteral("w.cpp"), 2, QStringLiteral("loud-warning-line"));
    QCOMPARE(debug.count(), 1);
    QCOMPARE(warning.count(), 1);
    LogModule::setCurrentLevel(DEBUG);
    const QString log = mLog->text(QStringLiteral("GADREL"));
    QVERIFY(!log.contains(QStringLiteral("quiet-debug-line")));
    QVERIFY(log.contains(QStringLiteral("loud-warning-line")));
}

// The kinds are single bits, 1, 2, 4 and 8, and the mask is a sum of them. A box is expected only
// when the type is exactly one kind and its bit is in the mask.
void TestAbstractGadrelObject::popups_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("type");
    // Zero can stand for no box because the four icons used here all have values other than zero.
    QTest::addColumn<int>("icon"); // 0: no box

    QTest::newRow("information") << 15 << 1 << int(QMessageBox::Information);
    QTest::newRow("question") << 15 << 2 << int(QMessageBox::Question);
    QTest::newRow("warning") << 15 << 4 << int(QMessageBox::Warning);
    QTest::newRow("critical") << 15 << 8 << int(QMessageBox::Critical);
    QTest::newRow("type 0 shows nothing") << 15 << 0 << 0;
    QTest::newRow("type 3 shows nothing") << 15 << 3 << 0;
    // 16 would be no value of the type at all; 12 is one it can hold, yet no single kind.
    QTest::newRow("types 4 and 8 together show nothing") << 31 << 12 << 0;
    // 11 is 8 + 2 + 1, so the bit for warnings, 4, is the one left out.
    QTest::newRow("masked warning") << 11 << 4 << 0;
    QTest::newRow("critical alone in the mask") << 8 << 8 << int(QMessageBox::Critical);
    QTest::newRow("information masked out") << 8 << 1 << 0;
}

void TestAbstractGadrelObject::popups()
{
    QFETCH(int, mask);
    QFETCH(int, type);
    QFETCH(int, icon);

    // The recorder has to exist before the message is sent, or a real modal box would open and
    // hold up the test.
    BoxRecorder boxes;
    RecordingElement element;
    element.setObjectName(QStringLiteral("scale1"));
    // A new element starts with 15 = 1 + 2 + 4 + 8, which lets all four kinds through.
    QCOMPARE(element.getPopupMask(), 15);
    element.setPopupMask(mask);
    element.slotMessage(static_cast<Duravo::PopupMessageType>(type), QStringLiteral("Waage offline"));
    if (!icon) {
        QVERIFY(boxes.boxes.isEmpty());
        return;
    }
    // The title is made of the class name with its namespace and the object name, which is why the
    // element is given a name above.
    QCOMPARE(boxes.boxes, QStringList{QStringLiteral("%1|GadrelTest::RecordingElement: scale1|Waage offline").arg(icon)});
    QCOMPARE(boxes.buttons, QList<int>{int(QMessageBox::Ok)});
    QCOMPARE(boxes.defaults, QList<int>{int(QMessageBox::Ok)});
}

void TestAbstractGadrelObject::noBoxesInTheDesigner()
{
    BoxRecorder boxes;
    // The application name is global. It is restored before the first check, because a failing
    // check returns at once and would leave the changed name to the cases that follow.
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("VOG - Vogmaster"));
    RecordingElement element;
    QSignalSpy info(&element, &AbstractGadrelObject::signalInfoMsg);
    element.slotMessage(Duravo::PopupCritical, QStringLiteral("never shown"));
    // Only boxes are held back under this application name; the relayed line must still arrive at
    // its signal.
    element.slotGadrelLog(INFO, QStringLiteral("GADREL"), QStringLiteral("w"), 1, QStringLiteral("still relayed"));
    QCoreApplication::setApplicationName(name);
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(info.count(), 1);
}

void TestAbstractGadrelObject::queuedMessagesFromAnOwnThread()
{
    // The message type crosses threads only as a registered meta-type.
    BoxRecorder boxes;
    RecordingElement element;
    EchoWorker worker(true);
    QObject::connect(&worker, &DeviceWorker::signalMessage, &element, &AbstractGadrelObject::slotMessage);
    QSignalSpy delivered(&worker, &DeviceWorker::signalMessage);
    // The call is queued into the worker's thread, and the message it emits is queued back to the
    // element in the GUI thread. The box therefore appears only once the event loop runs, so the
    // next check has to wait for it.
    QVERIFY(QMetaObject::invokeMethod(&worker, "slotMessageFor", Q_ARG(int, 2), Q_ARG(QString, QStringLiteral("Karte?"))));
    ZAV_TRY_COMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes.at(0).endsWith(QStringLiteral("|Karte?")));
    // The worker is a local object, so its thread is stopped before the object goes out of scope.
    worker.stopOwnThread();
}

void TestAbstractGadrelObject::workerFiles_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("folder");

    QTest::newRow("no prefix") << "" << "GADREL";
    QTest::newRow("prefix P1") << "P1" << "P1_GADREL";
}

void TestAbstractGadrelObject::workerFiles()
{
    QFETCH(QString, prefix);
    QFETCH(QString, folder);

    DeviceScreen screen;
    screen.params.insert(QStringLiteral("ConfigPrefix"), prefix);
    RecordingElement element;
    element.setObjectSettings(&screen.settings);
    // A prefix changes only the folder, not the file name: P1 gives
    // P1_GADREL/GADREL_260309_0705_depth.csv.
    const QString path = screen.logDir.filePath(folder + QStringLiteral("/GADREL_260309_0705_depth.csv"));

    element.writeFileToLog(DEBUG, QStringLiteral("depth.csv"), "first");
    QCOMPARE(ZavTest::readFile(path), QByteArray("first"));
    // The same name within the same minute replaces the file.
    element.writeFileToLog(DEBUG, QStringLiteral("depth.csv"), "second");
    QCOMPARE(ZavTest::readFile(path), QByteArray("second"));
    QCOMPARE(QDir(screen.logDir.filePath(folder)).entryList(QDir::Files).size(), 1);

    // A level above the current one writes nothing.
    LogModule::setCurrentLevel(WARNING);
    element.writeFileToLog(DEBUG, QStringLiteral("other.csv"), "x");
    QCOMPARE(QDir(screen.logDir.filePath(folder)).entryList(QDir::Files).size(), 1);
}

void TestAbstractGadrelObject::refusedFileNames_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("empty") << "";
    QTest::newRow("parent folder") << "..";
    QTest::newRow("current folder") << ".";
    QTest::newRow("climbing with slashes") << "../../etc/cron.d/x";
    // On Linux a backslash is an ordinary character in a file name, so refusing slashes alone
    // would let this name pass.
    QTest::newRow("climbing with backslashes") << "..\\..\\x.csv";
    QTest::newRow("a sub-folder") << "sub/x.csv";
    QTest::newRow("absolute") << "/tmp/x.csv";
}

void TestAbstractGadrelObject::refusedFileNames()
{
    QFETCH(QString, name);

    DeviceScreen screen;
    RecordingElement element;
    element.setObjectSettings(&screen.settings);
    QSignalSpy warnings(&element, &AbstractGadrelObject::signalWarningMsg);
    element.writeFileToLog(DEBUG, name, "data");
    QCOMPARE(warnings.count(), 1);
    QVERIFY(warnings.at(0).at(0).toString().contains(QStringLiteral("writeFileToLog | Refused file name")));
    // Nothing written anywhere under the log folder, and the folder itself is not made.
    QVERIFY(QDir(screen.logDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

void TestAbstractGadrelObject::unwritableFiles()
{
    DeviceScreen screen;
    RecordingElement element;
    element.setObjectSettings(&screen.settings);
    QSignalSpy warnings(&element, &AbstractGadrelObject::signalWarningMsg);

    // A folder where the file should go: it cannot be opened for writing.
    QVERIFY(QDir().mkpath(screen.logDir.filePath(QStringLiteral("GADREL/GADREL_260309_0705_busy"))));
    element.writeFileToLog(DEBUG, QStringLiteral("busy"), "x");
    QCOMPARE(warnings.count(), 1);
    QVERIFY(warnings.at(0).at(0).toString().contains(
        QStringLiteral("| WARNING| abstractgadrelobject | ")));
    QVERIFY(warnings.at(0).at(0).toString().endsWith(
        QStringLiteral("writeFileToLog | Could not write File %1.")
            .arg(screen.logDir.filePath(QStringLiteral("GADREL/GADREL_260309_0705_busy")))));

    // A log folder that cannot be made is silent.
    DeviceScreen blocked;
    // A plain file already has the folder's name, so creating the folder fails whatever rights the
    // user running the test has.
    QVERIFY(ZavTest::writeFile(blocked.logDir.filePath(QStringLiteral("GADREL")), "a file, not a folder"));
    RecordingElement other;
    other.setObjectSettings(&blocked.settings);
    QSignalSpy silent(&other, &AbstractGadrelObject::signalWarningMsg);
    other.writeFileToLog(DEBUG, QStringLiteral("x.csv"), "x");
    QCOMPARE(silent.count(), 0);

    // Without a log folder in the settings nothing is written at the root of the file system.
    RecordingElement unset;
    QSignalSpy noFolder(&unset, &AbstractGadrelObject::signalWarningMsg);
    // This element was never given any settings, so it has no folder to build a path from. Unlike
    // the blocked folder above, this case must be reported.
    unset.writeFileToLog(DEBUG, QStringLiteral("x.csv"), "x");
    QCOMPARE(noFolder.count(), 1);
    QVERIFY(noFolder.at(0).at(0).toString().contains(QStringLiteral("No log folder for File x.csv")));
}

void TestAbstractGadrelObject::completionsRelayed()
{
    RecordingElement element;
    EchoWorker worker(true);
    QObject::connect(&worker, &DeviceWorker::signalTaskCompleted, &element, &AbstractGadrelObject::slotTaskCompleted);
    QObject::connect(&worker, &DeviceWorker::signalGadrelLogFile, &element, &AbstractGadrelObject::writeFileToLog);
    QSignalSpy done(&element, &AbstractGadrelObject::signalTaskCompleted);
    QVERIFY(QMetaObject::invokeMethod(&worker, "slotEcho", Q_ARG(QString, QStringLiteral("cam1"))));
    // The request travels to the worker's thread and the completion comes back through the event
    // loop, so the spy has to wait, up to a fixed limit.
    QVERIFY(done.wait(ZavTest::hangBoundMs()));
    QCOMPARE(done.at(0).at(0).toString(), QStringLiteral("cam1"));
    worker.stopOwnThread();
}

QTEST_MAIN(TestAbstractGadrelObject)
#include "tst_abstractgadrelobject.moc"
