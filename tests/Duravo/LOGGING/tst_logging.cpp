/*
 * Drives the one log writer of this process through its public calls and checks what reaches the
 * disk: file names, text, sizes, owners and the "_current.lnk" link. A test makes lines with the
 * logging macros or zavGlobalLogInternal, waits for waitForFlushed, and then reads the log folder
 * back. Clean-up passes are started by name on the writer's own thread, and the caller blocks
 * until they end. The writer and its settings outlive a single test, so tests mostly log under a
 * fresh module name and cleanup() sets the parameters again after each of them. Tests about root's
 * behaviour in folders of other users skip themselves unless the process runs as root.
 */
#include "logfilethread.h"
#include "logmodule.h"
#include "testsupport.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRect>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using ZavTest::readFile;

// Qt Test calls the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last; a slot ending in "_data" feeds rows to the slot of the same name. The
// helpers above the slots section are plain members, so Qt Test does not run them as tests. A slot
// with rows runs once per row, with cleanup() after each run.
class TestLogging : public QObject
{
    Q_OBJECT

private:
    // The log root for tests that need no special owners. The folder is removed with this object,
    // which happens after cleanupTestCase has joined the writer thread, so the writer no longer
    // has files open in it by then.
    QTemporaryDir mRoot;
    // Raised before use, so the first name is MOD1. A data-driven test runs its body anew for each
    // row and so takes a new number for each, which keeps one row's files out of the next row's
    // checks.
    int mModuleCounter = 0;

    static LogFileThread *writer() { return LogFileThread::getInstance(); }

    // Thirteen files of a little over 1 MiB, one minute after another, as a long run writes them,
    // then "the last line"; each minute flushed before the clock moves on.
    static void writeThirteenMinutes(const QString &module, ZavTest::FakeClock &clock)
    {
        // With time stamp, tag and source position a line comes to about 1070 bytes, so 1100 of
        // them make roughly 1.18 million bytes. That is over the limit of 1048576, so the file of
        // each minute is full when the next minute begins.
        const QByteArray filler(1000, 'w');
        for (int minute = 0; minute < 13; ++minute) {
            for (int i = 0; i < 1100; ++i)
                ZAVLOG(ERROR, module) << "minute " << minute << " " << filler;
            writer()->waitForFlushed();
            clock.advance(60000);
        }
        // The clock now stands thirteen minutes after the start and the last file is full, so this
        // line opens a small file of its own. That file is the current one when the callers look
        // through the link.
        ZAVLOG(ERROR, module) << "the last line";
        writer()->waitForFlushed();
    }

    // Both sizes are in MiB. Level 4 is DEBUG, so lines of the named levels get through unless a
    // test lowers the threshold. A test about limits passes its own sizes, for example 64 and 1 to
    // have a single file larger than its whole folder may be.
    QHash<QString, QVariant> params(const QString &root, int maxFileSize = 1, int maxDirSize = 10) const
    {
        return {{QStringLiteral("InstanceLogPath"), root},
                {QStringLiteral("logLevel"), 4},
                {QStringLiteral("maxFileSize"), maxFileSize},
                {QStringLiteral("maxDirSize"), maxDirSize}};
    }

    QString freshModule() { return QStringLiteral("MOD%1").arg(++mModuleCounter); }

    // All text the module has written so far, across its files.
    QString moduleText(const QString &module, const QString &folderName = QString())
    {
        // Lines are written by another thread, so without this wait the files could lack lines
        // that were already logged.
        writer()->waitForFlushed();
        QDir dir(mRoot.path() + QLatin1Char('/') + (folderName.isEmpty() ? module : folderName));
        QString all;
        // File names carry the date and minute, so sorting by name puts a module's files in the
        // order they were started and the joined text reads as one log. The pattern leaves out the
        // "_current.lnk" link, whose target would otherwise be read twice. A folder that does not
        // exist gives an empty text.
        for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name))
            all += QString::fromUtf8(readFile(f.filePath()));
        return all;
    }

    // Qt returns the target as an absolute path even where the link itself holds a bare file name,
    // so callers can compare the result with full paths. If the link is missing or is not a link,
    // the result is empty and such a comparison fails.
    QString linkTarget(const QString &folder, const QString &module)
    {
        return QFileInfo(folder + QLatin1Char('/') + module + QStringLiteral("_current.lnk")).symLinkTarget();
    }

    // For a process running as root: a folder of root's that no user may change ("root", 0700)
    // beside the home of a user ("home/LOGS", nobody's), as a service running as root finds them.
    struct UsersLogFolder
    {
        // Ownership is set by number, so no account with this id has to exist on the machine. The
        // same number shows up later as the suffix of the folder that root's writer uses beside a
        // module folder it leaves alone.
        static constexpr uid_t user = 65534; // nobody
        // Must stay declared before the two paths below: members are initialised in the order of
        // declaration, and both paths are built from this folder.
        QTemporaryDir dir;
        QString rootOnly = dir.filePath(QStringLiteral("root"));
        QString logs = dir.filePath(QStringLiteral("home/LOGS"));

        // Until this has run, the two paths are just names. The folders are made by root and so
        // belong to root; "home" and "LOGS" are then both handed over, because giving away the
        // inner one alone would leave the home root's. The chain stops at the first step that
        // fails and returns false, so callers check it before they go on.
        bool make()
        {
            return dir.isValid() && QDir().mkpath(rootOnly) && ::chmod(QFile::encodeName(rootOnly).constData(), 0700) == 0
                   && QDir().mkpath(logs) && give(dir.filePath(QStringLiteral("home"))) && give(logs);
        }
        // Makes the file or folder the user's, or another's.
        static bool give(const QString &path, uid_t uid = user)
        {
            // lchown changes a link itself and not what it leads to. Tests rely on this when they
            // hand the user a link to root's folder: a plain chown would give away root's folder
            // and the test would lose its point. The group gets the same number as the owner.
            return ::lchown(QFile::encodeName(path).constData(), uid, uid) == 0;
        }
        // A file of the user's in the user's folders (or of root's in root's), old enough to go.
        bool plantOld(const QString &path, const QByteArray &text = "old")
        {
            // The time is set after writing, since writing would make the file new again. Thirty
            // days is well past the maximum age of five days that the writer's init reports. Just
            // the file is handed over here: a folder created on the way stays root's until the
            // caller gives it away as well.
            return ZavTest::writeFile(path, text) && ZavTest::setModified(path, QDateTime::currentDateTime().addDays(-30))
                   && (path.startsWith(rootOnly) || give(path));
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(mRoot.isValid());
        // A line made before logging is set up is kept and written once the folder is known.
        ZAVLOG(WARNING, QStringLiteral("EARLY")) << "before init";
        LogModule::init(params(mRoot.path()));
        QVERIFY(writer()->isReady());
        // The real clock is running here, so the check starts at the bar after the time stamp.
        // WARNING fills the seven characters of the tag column, so no blanks stand before the
        // second bar.
        QVERIFY(moduleText(QStringLiteral("EARLY")).contains(QLatin1String("|WARNING|before init | file: ")));
    }

    // Runs after each test and after each data row. Tests lower the level, set a folder prefix,
    // change limits or point the writer at a temporary folder that is deleted when the test
    // function returns; this call brings back level 4, 1 MiB files, 10 MiB folders and the common
    // root. A test that changes a setting params() does not carry has to undo it itself.
    void cleanup() { LogModule::init(params(mRoot.path())); }

    void lineFormat()
    {
        ZavTest::FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(7, 8, 9, 12)));
        const QString module = freshModule();
        // The internal function is called directly so that source path and line number are fixed:
        // of "/src/deep/worker.cpp" and 42 the log keeps "worker.cpp(42)". The 12 milliseconds of
        // the clock appear as ",012", and ERROR is padded to seven characters.
        zavGlobalLogInternal(ERROR, module, QStringLiteral("/src/deep/worker.cpp"), 42, false) << "disk full";
        QCOMPARE(moduleText(module),
                 QStringLiteral("2026-03-04 07:08:09,012|ERROR  |disk full | file: worker.cpp(42)\n"));
        // value(0) yields an empty string when the folder holds no log file, so a missing file
        // fails the comparison below instead of reading past the end of the list. The file name
        // takes its time from the same clock, down to the minute.
        const QString file = QDir(mRoot.path() + QLatin1Char('/') + module).entryList({QStringLiteral("*.log")}).value(0);
        QCOMPARE(file, module + QStringLiteral("_260304_0708.log"));
    }

    // The number in "kind" picks the statement in the switch of the test below, because a data
    // table can hold the expected text but not a series of streamed C++ values. A new row needs a
    // new case there; a kind without a case would write an empty line.
    void streamedValues_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("items without space mode run together") << 0 << "a1b";
        QTest::newRow("space mode puts a blank before and after each item") << 1 << " a 1 b ";
        // Traced for QRect(1, 2, 3, 4): left 1, top 2, right 1+3-1 = 3, bottom 2+4-1 = 5, and then
        // height 4 before width 3.
        QTest::newRow("rect shows right and bottom inclusive") << 2 << "QRect(1/2/3/5/4x3)";
        QTest::newRow("empty variant hash") << 3 << "QVariantHash[]";
        QTest::newRow("bool and char") << 4 << "true'x'false";
        QTest::newRow("point, size and colour") << 5 << "QPoint(3/4)QSize(5/6)QColor(alpha=255, red=1, green=2, blue=3)";
        // The three items are 1.5, 1e7 and 3.14159265, written without blanks: "1.5", "1e+07" and
        // "3.14159" run together.
        QTest::newRow("doubles in six significant digits") << 6 << "1.51e+073.14159";
        // The literal is split before the last letter because "e" is also a hex digit: in one
        // piece it would be read as part of the escape \x9f.
        QTest::newRow("byte arrays are read as UTF-8") << 7 << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f""e");
        QTest::newRow("hash entries as key|value") << 8 << "QVariantHash[(k|v)]";
        // The byte E9 of the C string is an e with acute accent in Latin-1 and becomes two bytes
        // in the UTF-8 file. The single QChar comes out in single quotes, as a char does, while
        // the QString after it has none.
        QTest::newRow("C strings are Latin-1, characters of any plane")
            << 9 << QString::fromUtf8("caf\xc3\xa9'\xe2\x82\xac'\xf0\x9f\x98\x80");
        QTest::newRow("a surrogate pair split over two items stays one character")
            << 10 << QString::fromUtf8("\xf0\x9f\x98\x80");
        QTest::newRow("unpaired surrogates become question marks") << 11 << "?x?";
        QTest::newRow("byte arrays end at their first NUL") << 12 << "ab";
    }

    void streamedValues()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        const QString module = freshModule();
        {
            // The inner block matters: a line is handed to the writer when the last LogModule
            // object for it goes. Were the object still alive at moduleText below, the file would
            // not yet hold the line.
            LogModule line = zavGlobalLogInternal(WARNING, module, QStringLiteral("t.cpp"), 1, false);
            switch (kind) {
            case 0: line << "a" << 1 << "b"; break;
            case 1: line.space() << "a" << 1 << "b"; break;
            case 2: line << QRect(1, 2, 3, 4); break;
            case 3: line << QHash<QString, QVariant>(); break;
            case 4: line << true << 'x' << false; break;
            case 5: line << QPoint(3, 4) << QSize(5, 6) << QColor(1, 2, 3); break;
            case 6: line << 1.5 << 1e7 << 3.14159265; break;
            case 7: line << QByteArray("Gr\xc3\xbc\xc3\x9f""e"); break;
            case 8: line << QHash<QString, QVariant>{{QStringLiteral("k"), QStringLiteral("v")}}; break;
            case 9: line << "caf\xe9" << QChar(0x20ac) << QString::fromUtf8("\xf0\x9f\x98\x80"); break;
            // The two strings hold the high and the low half of one character, U+1F600. Neither
            // half can be turned into UTF-8 by itself, so the expected character appears only if
            // the items are joined before the text is encoded. The next case puts an "x" between
            // the halves, and both then end as question marks.
            case 10: line << QString(QChar(0xd83d)) << QString(QChar(0xde00)); break;
            case 11: line << QString(QChar(0xd83d)) << "x" << QString(QChar(0xde00)); break;
            // The length 5 is given so that the array really contains the NUL and the two letters
            // behind it. Without it the constructor would stop at the NUL and the case would no
            // longer show where the writer ends the text.
            case 12: line << QByteArray("ab\0cd", 5); break;
            }
        }
        const QString text = moduleText(module);
        // Nine is the length of "|WARNING|". The value under test is what lies between that and "
        // | file: ", so the time stamp, which comes from the real clock here, does not enter the
        // comparison.
        const int start = text.indexOf(QLatin1String("|WARNING|")) + 9;
        QCOMPARE(text.mid(start, text.indexOf(QLatin1String(" | file: ")) - start), expected);
    }

    void levelTags_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("tag");
        QTest::newRow("notice") << -1 << "NOTICE ";
        QTest::newRow("fatal") << 0 << "FATAL  ";
        QTest::newRow("info") << 3 << "INFO   ";
        QTest::newRow("debug") << 4 << "DEBUG  ";
        QTest::newRow("unknown level 7") << 7 << "UNDEF  ";
    }

    // The tag is looked for with a bar on either side, so a missing or surplus padding blank makes
    // the check fail. The last row casts 7, which stands for none of the levels used here, and
    // still expects a line, tagged UNDEF.
    void levelTags()
    {
        QFETCH(int, level);
        QFETCH(QString, tag);
        const QString module = freshModule();
        zavGlobalLogInternal(LOGLEVEL(level), module, QStringLiteral("t.cpp"), 1, false) << "x";
        QVERIFY2(moduleText(module).contains(QLatin1Char('|') + tag + QLatin1String("|x")), qPrintable(moduleText(module)));
    }

    void thresholdSkipsFormatting()
    {
        LogModule::setCurrentLevel(WARNING);
        const QString module = freshModule();
        int evaluated = 0;
        // Counts how often the streamed expression is evaluated. INFO (3) lies beyond the
        // threshold WARNING (2), so the macro has to skip the whole statement and not merely drop
        // the finished text. Code that streams costly values at debug level depends on this.
        auto expensive = [&evaluated] { ++evaluated; return QStringLiteral("costly"); };
        ZAVLOG(INFO, module) << expensive();
        ZAVLOG(NOTICE, module) << "notice passes every threshold";
        // FATAL is 0 and the strictest threshold used here. NOTICE is -1 and so still lies below
        // it, which is why two notice lines are expected in the end.
        LogModule::setCurrentLevel(FATAL);
        ZAVLOG(NOTICE, module) << "even at FATAL";
        QCOMPARE(evaluated, 0);
        const QString text = moduleText(module);
        QVERIFY(!text.contains(QLatin1String("costly")));
        QCOMPARE(text.count(QLatin1String("|NOTICE |")), 2);
    }

    void copiesWriteOnceWithCreationTime()
    {
        ZavTest::FakeClock clock(QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
        QSignalSpy messages(writer(), &LogFileThread::signalMessage);
        const QString module = freshModule();
        {
            // Held by pointer so that the first object can be ended while its copy lives on. Both
            // stand for one line: text streamed into the copy belongs to it, and nothing is sent
            // until the copy goes too.
            auto first = std::make_unique<LogModule>(zavGlobalLogInternal(INFO, module, QStringLiteral("t.cpp"), 7, true));
            LogModule second = *first;
            second << "shared";
            clock.advance(5000);
            first.reset();
            QCOMPARE(messages.count(), 0);
        }
        // The count is checked without running the event loop, so the signal has to be emitted
        // within the destructor's own call, on this thread.
        QCOMPARE(messages.count(), 1);
        const LogMessage message = messages.at(0).at(0).value<LogMessage>();
        QCOMPARE(message.text, QStringLiteral("shared"));
        // The two times differ on purpose. The signal carries the moment the last copy went, five
        // seconds after the start, while the line in the file keeps the moment the first object
        // was made.
        QCOMPARE(message.time, QDateTime(QDate(2026, 1, 5), QTime(10, 0, 5)));
        QCOMPARE(moduleText(module), QStringLiteral("2026-01-05 10:00:00,000|INFO   |shared | file: t.cpp(7)\n"));
    }

    // In the last column -1 means that no counter may move. Fatal has no counter of its own in
    // this table and raises the one for errors. The lengths 1000 and 1001 stand on both sides of
    // the cut: 1000 characters go out whole, and of 1001 the first 1000 are kept with the note
    // behind them.
    void windowMessagesAndCounters_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("textLength");
        QTest::addColumn<bool>("emitted");
        QTest::addColumn<int>("countedAs");
        QTest::newRow("notice neither counts nor emits") << -1 << 10 << false << -1;
        QTest::newRow("debug emits without counting") << 4 << 10 << true << -1;
        QTest::newRow("error counts as error") << 1 << 10 << true << 1;
        QTest::newRow("fatal counts as error") << 0 << 10 << true << 1;
        QTest::newRow("warning counts as warning") << 2 << 1000 << true << 2;
        QTest::newRow("information is cut after 1000 characters") << 3 << 1001 << true << 3;
    }

    void windowMessagesAndCounters()
    {
        QFETCH(int, type);
        QFETCH(int, textLength);
        QFETCH(bool, emitted);
        QFETCH(int, countedAs);
        // The counters run on for the life of the writer, and earlier tests have raised them, so
        // differences are compared. The leading 0 fills the place of type 0, so that the index
        // equals the message type.
        const int before[4] = {0, writer()->getMessageCount(LogMessage::Error),
                               writer()->getMessageCount(LogMessage::Warning),
                               writer()->getMessageCount(LogMessage::Information)};
        QSignalSpy spy(writer(), &LogFileThread::signalMessage);
        const QString text(textLength, QLatin1Char('z'));
        writer()->append(LogMessage::MsgType(type), text, QDateTime::currentDateTime(), QStringLiteral("M"),
                         QStringLiteral("f.cpp"), 3);
        QCOMPARE(spy.count(), emitted ? 1 : 0);
        for (int t = 1; t <= 3; ++t)
            QCOMPARE(writer()->getMessageCount(LogMessage::MsgType(t)), before[t] + (t == countedAs ? 1 : 0));
        if (emitted) {
            const LogMessage m = spy.at(0).at(0).value<LogMessage>();
            if (textLength > 1000)
                QCOMPARE(m.text, text.left(1000) + QStringLiteral("...\n*** message truncated, see logfile for complete entry ***"));
            else
                QCOMPARE(m.text, text);
        }
    }

    void messagesCrossThreads()
    {
        QSignalSpy spy(writer(), &LogFileThread::signalMessage);
        // Gives the connection below a home in the test's thread. The signal comes from the worker
        // thread, so Qt queues the call, and the list is filled here and not in two threads at
        // once. For the same reason the text is not there yet when wait() returns, and the check
        // has to let events run until it arrives.
        QObject receiver;
        QStringList received;
        connect(writer(), &LogFileThread::signalMessage, &receiver,
                [&received](const LogMessage &m) { received << m.text; });
        QThread *worker = QThread::create([] { ZAVLOG_GUI(ERROR, QStringLiteral("WORKER")) << "from worker"; });
        worker->start();
        worker->wait();
        delete worker;
        ZAV_TRY_COMPARE(received, QStringList{QStringLiteral("from worker")});
    }

    // An invalid QVariant means that the parameter is left out of the hash, so the row shows the
    // default for it. Sizes are given in MiB and expected in bytes: 2 becomes 2097152. In the last
    // row 4096 MiB are 4294967296 bytes, more than 32 bits hold, so the product must be formed in
    // 64 bits.
    void initParameters_data()
    {
        QTest::addColumn<QVariant>("logLevel");
        QTest::addColumn<QVariant>("maxFileSize");
        QTest::addColumn<QVariant>("maxDirSize");
        QTest::addColumn<int>("level");
        QTest::addColumn<qint64>("fileLimit");
        QTest::addColumn<qint64>("dirLimit");
        QTest::newRow("defaults") << QVariant() << QVariant() << QVariant() << 2 << qint64(1048576) << qint64(10485760);
        QTest::newRow("level 4 and 2 MiB files") << QVariant(4) << QVariant(2) << QVariant() << 4 << qint64(2097152) << qint64(10485760);
        QTest::newRow("level -1 reads as warning") << QVariant(-1) << QVariant() << QVariant(3) << 2 << qint64(1048576) << qint64(3145728);
        QTest::newRow("limits of 2 GiB and more do not overflow") << QVariant(1) << QVariant(4096) << QVariant(8192) << 1
                                                                 << qint64(4096) * 1048576 << qint64(8192) * 1048576;
    }

    void initParameters()
    {
        QFETCH(QVariant, logLevel);
        QFETCH(QVariant, maxFileSize);
        QFETCH(QVariant, maxDirSize);
        QFETCH(int, level);
        QFETCH(qint64, fileLimit);
        QFETCH(qint64, dirLimit);
        QHash<QString, QVariant> p{{QStringLiteral("InstanceLogPath"), mRoot.path()}};
        if (logLevel.isValid())
            p.insert(QStringLiteral("logLevel"), logLevel);
        if (maxFileSize.isValid())
            p.insert(QStringLiteral("maxFileSize"), maxFileSize);
        if (maxDirSize.isValid())
            p.insert(QStringLiteral("maxDirSize"), maxDirSize);
        // Filled in by init with the maximum age that clean-up uses. Starting from 0 shows that
        // the 5 expected below came from the call. The age tests build on this value: files of one
        // day stay, those of six days go.
        int age = 0;
        QCOMPARE(writer()->init(p, age), level);
        QCOMPARE(age, 5);
        QCOMPARE(writer()->maxFileSize(), fileLimit);
        QCOMPARE(writer()->maxDirSize(), dirLimit);
    }

    // The prefix goes into the folder's name alone: module M under prefix P is written to "P_M",
    // while the log file and the link in it are still named after M.
    void configPrefixNamesTheFolder()
    {
        auto p = params(mRoot.path());
        p.insert(QStringLiteral("ConfigPrefix"), QStringLiteral("P"));
        LogModule::init(p);
        ZavTest::FakeClock clock(QDateTime(QDate(2026, 2, 1), QTime(12, 30)));
        ZAVLOG(ERROR, QStringLiteral("M")) << "prefixed";
        writer()->waitForFlushed();
        const QString folder = mRoot.path() + QStringLiteral("/P_M");
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/M_260201_1230.log")));
        QCOMPARE(linkTarget(folder, QStringLiteral("M")), folder + QStringLiteral("/M_260201_1230.log"));
    }

    void rotationAtSizeLimit()
    {
        ZavTest::FakeClock clock(QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
        const QString module = freshModule();
        const QString folder = mRoot.path() + QLatin1Char('/') + module;
        const QByteArray filler(1000, 'x');
        // Fill the first file to just below one MiB.
        for (int i = 0; i < 950; ++i)
            ZAVLOG(ERROR, module) << filler;
        writer()->waitForFlushed();
        const QString first = folder + QLatin1Char('/') + module + QStringLiteral("_260105_1000.log");
        // 950 lines of about 1060 bytes make roughly 1.01 million, some 40000 bytes short of the
        // limit. The real size is read from the disk, because the next line is cut to measure: its
        // filler has exactly the missing bytes, and the text around the filler takes the file over
        // the limit.
        const qint64 filled = QFileInfo(first).size();
        QVERIFY(filled < 1048576);
        // This line still goes into the first file and brings it over the limit.
        ZAVLOG(ERROR, module) << "crosses the limit" << QByteArray(int(1048576 - filled), 'y');
        // Within the same minute a new file would get the same name: keep appending.
        ZAVLOG(ERROR, module) << "same minute";
        writer()->waitForFlushed();
        QVERIFY(readFile(first).contains("|crosses the limityyy"));
        QVERIFY(readFile(first).contains("|same minute | file: "));
        // Moves the clock to a minute whose file name is still free. A full file is left at the
        // first line that can open a file of a new name, and not at the moment it fills up.
        clock.advance(60000);
        ZAVLOG(ERROR, module) << "next minute";
        writer()->waitForFlushed();
        const QString second = folder + QLatin1Char('/') + module + QStringLiteral("_260105_1001.log");
        QVERIFY(readFile(second).contains("|next minute | file: "));
        QCOMPARE(readFile(second).count('\n'), 1);
        QCOMPARE(linkTarget(folder, module), second);
    }

    // The first file starts in minute 11:00 with a single line and is continued in 11:01 because
    // it is still small. After about 980 of the 1100 lines it reaches the limit, and since the
    // minute has changed, the rest can go straight into a file of a new name.
    void rotationSplitsABatchAtTheLineThatReachesTheLimit()
    {
        ZavTest::FakeClock clock(QDateTime(QDate(2026, 1, 5), QTime(11, 0)));
        const QString module = freshModule();
        const QString folder = mRoot.path() + QLatin1Char('/') + module;
        ZAVLOG(ERROR, module) << "first";
        writer()->waitForFlushed();
        clock.advance(60000);
        // Many lines at once, however the writer takes them: the one that reaches the limit ends
        // the first file, the rest go into the next one, and no line is cut or lost.
        const QByteArray filler(1000, 'f');
        for (int i = 0; i < 1100; ++i)
            ZAVLOG(ERROR, module) << i << ':' << filler;
        writer()->waitForFlushed();
        const QByteArray first = readFile(folder + QLatin1Char('/') + module + QStringLiteral("_260105_1100.log"));
        const QByteArray second = readFile(folder + QLatin1Char('/') + module + QStringLiteral("_260105_1101.log"));
        QVERIFY(first.size() >= 1048576);
        // Finds where the last line starts: the search begins one byte before the closing newline
        // and so hits the end of the line before. If that start lies below 1048576, this very line
        // took the file over the limit and nothing was written after it.
        const int lastStart = first.lastIndexOf('\n', first.size() - 2) + 1;
        QVERIFY2(lastStart < 1048576, "the first file went on after the line that reached the limit");
        QVERIFY(second.startsWith("2026-01-05 11:01:00,000|ERROR  |"));
        const QList<QByteArray> lines = (first + second).split('\n');
        // One piece for the line "first", 1100 for the batch, and an empty one behind the last
        // newline. Hence the batch's line i is found at index i + 1.
        QCOMPARE(lines.size(), 1 + 1100 + 1);
        for (int i = 0; i < 1100; ++i)
            QVERIFY2(lines.at(i + 1).contains(QByteArray("|ERROR  |") + QByteArray::number(i) + "':'" + filler + " | file: "),
                     qPrintable(QString::number(i)));
        QCOMPARE(linkTarget(folder, module), folder + QLatin1Char('/') + module + QStringLiteral("_260105_1101.log"));
    }

    void restartGoesOnThroughTheLink_data()
    {
        QTest::addColumn<qint64>("previousSize");
        QTest::addColumn<bool>("brokenLink");
        QTest::addColumn<bool>("appended");
        QTest::newRow("previous file below the limit is continued") << qint64(10) << false << true;
        QTest::newRow("previous file at the limit starts a new one") << qint64(1048576) << false << false;
        QTest::newRow("a broken link starts a new file") << qint64(0) << true << false;
    }

    // Plays the start of a new process by placing yesterday's file and the link before the module
    // logs for the first time. A target below the limit is gone on with, and the link is left as
    // it is. A target of exactly 1048576 bytes counts as full, and a link that leads nowhere is
    // replaced along with the new file.
    void restartGoesOnThroughTheLink()
    {
        QFETCH(qint64, previousSize);
        QFETCH(bool, brokenLink);
        QFETCH(bool, appended);
        ZavTest::FakeClock clock(QDateTime(QDate(2026, 1, 6), QTime(8, 15)));
        const QString module = freshModule();
        const QString folder = mRoot.path() + QLatin1Char('/') + module;
        const QString previous = folder + QLatin1Char('/') + module + QStringLiteral("_260105_2359.log");
        // Written in the row with the broken link too, although the file is removed again at once:
        // this also creates the module folder in which the link is made.
        QVERIFY(ZavTest::writeFile(previous, QByteArray(int(previousSize), 'o')));
        if (brokenLink)
            QFile::remove(previous);
        // The link holds the bare file name, so the target is looked up beside the link.
        QVERIFY(QFile::link(QFileInfo(previous).fileName(), folder + QLatin1Char('/') + module + QStringLiteral("_current.lnk")));

        ZAVLOG(ERROR, module) << "after restart";
        writer()->waitForFlushed();
        const QString fresh = folder + QLatin1Char('/') + module + QStringLiteral("_260106_0815.log");
        QCOMPARE(readFile(previous).contains("after restart"), appended);
        QCOMPARE(QFileInfo::exists(fresh), !appended);
        QCOMPARE(linkTarget(folder, module), appended ? previous : fresh);
    }

    void deletedCurrentFileIsStartedAgain_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::newRow("deleted by another program") << false;
        QTest::newRow("moved away by another program") << true;
    }

    // A file that is open for writing can be renamed or removed, and writes through the old handle
    // would go on into the file that was moved or has no name any more. The second line therefore
    // has to be preceded by a look at whether the path still leads to the open file.
    void deletedCurrentFileIsStartedAgain()
    {
        QFETCH(bool, moved);
        const QString module = freshModule();
        ZAVLOG(ERROR, module) << "one";
        writer()->waitForFlushed();
        const QString folder = mRoot.path() + QLatin1Char('/') + module;
        const QString current = linkTarget(folder, module);
        const QString away = mRoot.path() + QLatin1Char('/') + module + QStringLiteral("_moved.txt");
        QVERIFY(moved ? QFile::rename(current, away) : QFile::remove(current));
        ZAVLOG(ERROR, module) << "two";
        writer()->waitForFlushed();
        // The new file is looked up through the link and not by a fixed name: the real clock is
        // running, so it may get the old name again or that of the next minute.
        QVERIFY(readFile(linkTarget(folder, module)).contains("two"));
        if (moved)
            QVERIFY(!readFile(away).contains("two"));
    }

    void cleanupByAge()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime old = now.addDays(-6);
        const QString mod = mRoot.path() + QStringLiteral("/AGED");
        const QString keepFolder = mRoot.path() + QStringLiteral("/KeepLogging");
        struct Case { QString path; QDateTime time; bool survives; };
        // Read as rules for files older than the limit: a .log file goes whatever its name,
        // another file goes if its name starts with the module folder's name and an underscore,
        // and a file that fits neither stays. The age decides first, as the one-day-old log shows,
        // and the folder KeepLogging is left alone although its file is old.
        const QList<Case> cases = {
            {mod + QStringLiteral("/x.log"), old, false},
            {mod + QStringLiteral("/AGED_notes.txt"), old, false},
            {mod + QStringLiteral("/notes.txt"), old, true},
            {mod + QStringLiteral("/young.log"), now.addDays(-1), true},
            {keepFolder + QStringLiteral("/x.log"), old, true},
        };
        for (const Case &c : cases) {
            QVERIFY(ZavTest::writeFile(c.path, "data"));
            QVERIFY(ZavTest::setModified(c.path, c.time));
        }
        // Clean-up has to run on the thread that the writer object lives in, so the call is queued
        // there, and this thread waits until it has ended; the checks below then see its result.
        // Called this way from that same thread, it would wait for itself for ever. The method is
        // found by its name at run time, and QVERIFY catches a name that no longer matches.
        QVERIFY(QMetaObject::invokeMethod(writer(), "cleanupLogging", Qt::BlockingQueuedConnection));
        for (const Case &c : cases)
            QVERIFY2(QFileInfo::exists(c.path) == c.survives, qPrintable(c.path));
    }

    // The files are about an hour old, so the age rule spares them and the size rule decides
    // alone. Twelve logs and the other file make 13 MiB against a limit of 10, so the logs 00, 01
    // and 02 go. Times one second apart fix the order. The .dat file is older still and counts
    // towards the sum, yet it stays.
    void cleanupBySize()
    {
        LogModule::init(params(mRoot.path(), 1, 10));
        const QString mod = mRoot.path() + QStringLiteral("/BIG");
        const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
        const QByteArray mib(1048576, 'b');
        for (int i = 0; i < 12; ++i) {
            const QString path = mod + QStringLiteral("/BIG_%1.log").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(ZavTest::writeFile(path, mib));
            QVERIFY(ZavTest::setModified(path, base.addSecs(i)));
        }
        const QString other = mod + QStringLiteral("/oldest.dat");
        QVERIFY(ZavTest::writeFile(other, mib));
        QVERIFY(ZavTest::setModified(other, base.addSecs(-100)));
        QVERIFY(QMetaObject::invokeMethod(writer(), "cleanupLogging", Qt::BlockingQueuedConnection));
        // 13 MiB in all: the three oldest .log files go, the other file is never deleted for size.
        QVERIFY(QFileInfo::exists(other));
        for (int i = 0; i < 12; ++i)
            QCOMPARE(QFileInfo::exists(mod + QStringLiteral("/BIG_%1.log").arg(i, 2, 10, QLatin1Char('0'))), i >= 3);
    }

    void cleanupStaysInsideTheLogRoot_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("survives");
        QTest::newRow("a linked folder leading out of the root is not walked") << "folder outside" << true;
        QTest::newRow("a linked file leading out of the root is not deleted") << "file outside" << true;
        QTest::newRow("a linked folder leading deeper into the root is cleaned") << "folder inside" << false;
    }

    void cleanupStaysInsideTheLogRoot()
    {
        QFETCH(QString, kind);
        QFETCH(bool, survives);
        QTemporaryDir outside;
        // The first word of "kind" serves as the folder's name, so the row "folder inside" gets
        // root/nested/folder as the target of its link. The other two rows use a temporary folder
        // outside the log root.
        const QString inner = mRoot.path() + QStringLiteral("/nested/") + kind.section(QLatin1Char(' '), 0, 0);
        const QString targetFolder = kind == QLatin1String("folder inside") ? inner : outside.path();
        const QString target = targetFolder + QStringLiteral("/OLD_1.log");
        QVERIFY(ZavTest::writeFile(target, "kept elsewhere"));
        QVERIFY(ZavTest::setModified(target, QDateTime::currentDateTime().addDays(-30)));
        const QString linkName = QStringLiteral("LINKED_") + QString(kind).replace(QLatin1Char(' '), QLatin1Char('_'));
        // Here the module folder is a real one and the link stands in the place of the file;
        // otherwise the module folder itself is the link. In both cases the check looks at the
        // target, so whether the link stays is left open.
        if (kind == QLatin1String("file outside")) {
            QVERIFY(QDir().mkpath(mRoot.path() + QLatin1Char('/') + linkName));
            QVERIFY(QFile::link(target, mRoot.path() + QLatin1Char('/') + linkName + QStringLiteral("/OLD_1.log")));
        } else {
            QVERIFY(QFile::link(targetFolder, mRoot.path() + QLatin1Char('/') + linkName));
        }
        QVERIFY(QMetaObject::invokeMethod(writer(), "cleanupLogging", Qt::BlockingQueuedConnection));
        QCOMPARE(QFileInfo::exists(target), survives);
    }

    void cleanupKeepsTheCurrentFile_data()
    {
        QTest::addColumn<bool>("aged");
        QTest::newRow("folder over its size limit") << false;
        QTest::newRow("current file older than the maximum age") << true;
    }

    void cleanupKeepsTheCurrentFile()
    {
        QFETCH(bool, aged);
        // Files of 64 MiB in a folder limited to 1 MiB: the current file alone is over the limit.
        LogModule::init(params(mRoot.path(), 64, 1));
        const QString module = freshModule();
        const QString folder = mRoot.path() + QLatin1Char('/') + module;
        const QString older = folder + QLatin1Char('/') + module + QStringLiteral("_200101_0000.log");
        QVERIFY(ZavTest::writeFile(older, "an older run"));
        // In the size row the older file is one day old, so nothing but the size rule can remove
        // it. In the age row both files are thirty days old, and being the current file is the one
        // difference between them.
        QVERIFY(ZavTest::setModified(older, QDateTime::currentDateTime().addDays(aged ? -30 : -1)));
        const QByteArray filler(1000, 'c');
        for (int i = 0; i < (aged ? 1 : 1100); ++i)
            ZAVLOG(ERROR, module) << "before clean-up " << filler;
        writer()->waitForFlushed();
        const QString current = linkTarget(folder, module);
        QVERIFY(QFileInfo::exists(current));
        if (aged)
            QVERIFY(ZavTest::setModified(current, QDateTime::currentDateTime().addDays(-30)));
        QVERIFY(QMetaObject::invokeMethod(writer(), "cleanupLogging", Qt::BlockingQueuedConnection));
        QVERIFY(!QFileInfo::exists(older));
        QVERIFY(QFileInfo::exists(current));
        // The last check of this test expects this statement's line number, which it gets by
        // counting five lines back from its own. Nothing may be added or removed between here and
        // there, not even a comment, unless that offset is changed with it.
        ZAVLOG(ERROR, module) << "after clean-up";
        writer()->waitForFlushed();
        QCOMPARE(linkTarget(folder, module), current);
        const QByteArray text = readFile(current);
        QCOMPARE(text.count("before clean-up "), aged ? 1 : 1100);
        QVERIFY(text.endsWith("|ERROR  |after clean-up | file: tst_logging.cpp(" + QByteArray::number(__LINE__ - 5) + ")\n"));
    }

    // A service running as root logs into a user's folder: the "_current" link is the user's and
    // may point anywhere. Only the user's own previous file, named plainly beside the link, is
    // gone on with; any other target starts a new file in the user's folder.
    void rootGoesOnOnlyWithTheUsersOwnFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("continued");
        QTest::newRow("the user's previous file") << "previous" << true;
        QTest::newRow("a file in a folder only root changes") << "root's" << false;
        QTest::newRow("a file of root's by a relative path") << "relative" << false;
        QTest::newRow("a third user's file in that user's folder") << "third user's" << false;
    }

    void rootGoesOnOnlyWithTheUsersOwnFile()
    {
        QFETCH(QString, target);
        QFETCH(bool, continued);
        if (::geteuid() != 0)
            QSKIP("only a process running as root writes into another user's folder");
        UsersLogFolder user;
        QVERIFY(user.make());
        const QString secret = user.rootOnly + QStringLiteral("/secret.log");
        QVERIFY(ZavTest::writeFile(secret, "root's\n"));
        const uid_t thirdUser = 65533;
        const QString third = user.dir.filePath(QStringLiteral("third/third.log"));
        QVERIFY(ZavTest::writeFile(third, "third's\n"));
        // The folder and the file both belong to a user other than the owner of the log folder.
        // This tells a rule of "the log folder's owner" apart from a rule of "anyone but root".
        QVERIFY(UsersLogFolder::give(QFileInfo(third).path(), thirdUser) && UsersLogFolder::give(third, thirdUser));

        ZavTest::FakeClock clock(QDateTime(QDate(2026, 1, 6), QTime(8, 15)));
        const QString module = freshModule();
        const QString folder = user.logs + QLatin1Char('/') + module;
        const QString previous = folder + QLatin1Char('/') + module + QStringLiteral("_260105_2359.log");
        QVERIFY(QDir().mkpath(folder) && UsersLogFolder::give(folder));
        QVERIFY(ZavTest::writeFile(previous, "user's\n") && UsersLogFolder::give(previous));
        // The relative target climbs from home/LOGS/<module> three levels to the temporary folder
        // and then goes down into "root", so it leads to the same file as the absolute one. The
        // user's own file is named without any folder.
        const QString pointed = target == QLatin1String("previous")  ? QFileInfo(previous).fileName()
                                : target == QLatin1String("root's")  ? secret
                                : target == QLatin1String("relative") ? QStringLiteral("../../../root/secret.log")
                                                                      : third;
        const QString link = folder + QLatin1Char('/') + module + QStringLiteral("_current.lnk");
        QVERIFY(QFile::link(pointed, link) && UsersLogFolder::give(link));
        LogModule::init(params(user.logs));

        ZAVLOG(ERROR, module) << "root's service";
        writer()->waitForFlushed();
        const QString fresh = folder + QLatin1Char('/') + module + QStringLiteral("_260106_0815.log");
        QCOMPARE(readFile(previous).contains("root's service"), continued);
        QCOMPARE(QFileInfo::exists(fresh), !continued);
        if (!continued) {
            QVERIFY(readFile(fresh).contains("root's service"));
            // Although root's process creates the file, it has to belong to the user. Otherwise
            // the next start would find a file of root's behind the link and, by the rule tested
            // here, could not go on with it.
            QCOMPARE(QFileInfo(fresh).ownerId(), UsersLogFolder::user);
            QCOMPARE(linkTarget(folder, module), fresh);
        }
        // Checked in all rows, including the one where the user's own file is continued: the files
        // that the links may lead to keep their exact content.
        QCOMPARE(readFile(secret), QByteArray("root's\n"));
        QCOMPARE(readFile(third), QByteArray("third's\n"));
    }

    // Root's clean-up of a user's log folder removes the user's old files there, never a file
    // that a link of the user's leads to, nor one the user may not delete: in a folder of root's
    // or of another user's that came into the log folder inside a folder of the user's (one a
    // program run with sudo made in the home, say) or that root made there, in a folder of the
    // user's that the user cannot reach, inside one of root's, or in a folder of root's or of
    // another user's that the user put in the log folder's place.
    void rootCleansOnlyTheUsersFolder_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<uid_t>("plantedOwner"); // of the folder with the planted file, and of the file
        QTest::addColumn<bool>("plantedGoes");
        const uid_t otherUser = 65533;
        const uid_t theUser = UsersLogFolder::user;
        // The 0 is written as uid_t because Qt Test compares the type of each value with the type
        // of its column; a bare 0 would be an int and would not fit.
        QTest::newRow("nothing: the user's old log file goes") << "nothing" << uid_t(0) << false;
        QTest::newRow("a module folder that is a link to root's folder") << "module folder" << uid_t(0) << false;
        QTest::newRow("a log folder that is a link to root's folder") << "log folder" << uid_t(0) << false;
        QTest::newRow("root's folder moved in inside the user's, linked as a module folder")
            << "moved in" << uid_t(0) << false;
        QTest::newRow("another user's folder moved in inside the user's, linked as a module folder")
            << "moved in" << otherUser << false;
        QTest::newRow("the user's folder inside root's, moved in inside the user's, linked as a module folder")
            << "moved in below root's" << theUser << false;
        QTest::newRow("a folder of root's in the log folder") << "made in" << uid_t(0) << false;
        QTest::newRow("a folder of root's in the home, renamed by the user to the log folder's name")
            << "put in place" << uid_t(0) << false;
        QTest::newRow("another user's folder in the home, renamed by the user to the log folder's name")
            << "put in place" << otherUser << false;
        QTest::newRow("the user's own folder moved in, linked as a module folder: its old file goes")
            << "moved in" << theUser << true;
    }

    void rootCleansOnlyTheUsersFolder()
    {
        QFETCH(QString, planted);
        QFETCH(uid_t, plantedOwner);
        QFETCH(bool, plantedGoes);
        if (::geteuid() != 0)
            QSKIP("only a process running as root cleans another user's folder");
        UsersLogFolder user;
        QVERIFY(user.make());
        // The user's own old file, planted beside whatever the row adds. Without it a clean-up
        // that did nothing at all would pass the rows in which the planted file must stay.
        const QString usersFile = user.logs + QStringLiteral("/OWN/OWN_200101_0000.log");
        QVERIFY(user.plantOld(usersFile) && UsersLogFolder::give(QFileInfo(usersFile).path()));
        // Root's files, named as a module's old files are.
        const QString rootsFile = user.rootOnly + QStringLiteral("/MOD_200101_0000.log");
        // Root has an old file at two depths. The upper one lies where a walk would find it if a
        // module folder led to root's folder, the deeper one where it would be if the whole log
        // folder did.
        const QString rootsDeeper = user.rootOnly + QStringLiteral("/MOD/MOD_200101_0000.log");
        QVERIFY(user.plantOld(rootsFile, "root's") && user.plantOld(rootsDeeper, "root's"));
        // An old log file of plantedOwner's in a folder of plantedOwner's, brought into the log
        // folder.
        QString plantedFile;
        // Folder and file both go to plantedOwner, but folders that mkpath creates above them stay
        // root's. The path is remembered as it is at this moment, so a row that renames a folder
        // afterwards has to set plantedFile again.
        auto plant = [&](const QString &folder) {
            plantedFile = folder + QStringLiteral("/MOD_200101_0000.log");
            return QDir().mkpath(folder) && ZavTest::writeFile(plantedFile, "planted")
                   && ZavTest::setModified(plantedFile, QDateTime::currentDateTime().addDays(-30))
                   && UsersLogFolder::give(folder, plantedOwner) && UsersLogFolder::give(plantedFile, plantedOwner);
        };
        if (planted == QLatin1String("module folder")) {
            QVERIFY(QFile::link(user.rootOnly, user.logs + QStringLiteral("/MOD")));
            QVERIFY(UsersLogFolder::give(user.logs + QStringLiteral("/MOD")));
        } else if (planted == QLatin1String("log folder")) {
            QVERIFY(QDir(user.logs).removeRecursively());
            QVERIFY(QFile::link(user.rootOnly, user.logs) && UsersLogFolder::give(user.logs));
        } else if (planted.startsWith(QLatin1String("moved in"))) {
            // The user's folder in the home holds the planted folder (below one of root's that
            // only root may enter); the user moves it into the log folder and links a module name
            // to the planted folder.
            const QString carrier = user.dir.filePath(QStringLiteral("home/CARRIER"));
            // In the row ending in "root's" a folder ROOTS lies between the carrier and the
            // planted folder. It is not given away and gets mode 0700, so the user owns the
            // innermost folder but cannot reach it. In the other "moved in" rows this part is
            // empty and the planted folder lies directly in the carrier.
            const QString between = planted.endsWith(QLatin1String("root's")) ? QStringLiteral("/ROOTS") : QString();
            QVERIFY(QDir().mkpath(carrier + between) && UsersLogFolder::give(carrier));
            if (!between.isEmpty())
                QVERIFY(::chmod(QFile::encodeName(carrier + between).constData(), 0700) == 0);
            QVERIFY(plant(carrier + between + QStringLiteral("/INNER")));
            QVERIFY(QDir().rename(carrier, user.logs + QStringLiteral("/CARRIER")));
            const QString inner = QStringLiteral("CARRIER") + between + QStringLiteral("/INNER");
            // The planted folder lies two or three levels below the log folder. The link gives it
            // the place of a module folder, so that the clean-up comes across it there. Its target
            // is relative to the log folder in which the link stands.
            QVERIFY(QFile::link(inner, user.logs + QStringLiteral("/MOD")));
            QVERIFY(UsersLogFolder::give(user.logs + QStringLiteral("/MOD")));
            plantedFile = user.logs + QLatin1Char('/') + inner + QStringLiteral("/MOD_200101_0000.log");
        } else if (planted == QLatin1String("made in")) {
            QVERIFY(plant(user.logs + QStringLiteral("/MOD")));
        } else if (planted == QLatin1String("put in place")) {
            // A folder of plantedOwner's beside the log folder (made there as by a program run with
            // sudo), holding a module folder with an old log file: the user sets the log folder
            // aside and gives that folder its name.
            const QString other = user.dir.filePath(QStringLiteral("home/OTHER"));
            QVERIFY(plant(other + QStringLiteral("/MOD")) && UsersLogFolder::give(other, plantedOwner));
            QVERIFY(QDir().rename(user.logs, user.logs + QStringLiteral(".aside")));
            QVERIFY(QDir().rename(other, user.logs));
            plantedFile = user.logs + QStringLiteral("/MOD/MOD_200101_0000.log");
        }
        LogModule::init(params(user.logs));

        QVERIFY(QMetaObject::invokeMethod(writer(), "cleanupLogging", Qt::BlockingQueuedConnection));
        // Where the log folder was replaced, by a link or by another folder, this path is gone
        // before the clean-up starts, so the check says something about clean-up in the remaining
        // rows alone.
        QVERIFY(!QFileInfo::exists(usersFile));
        QCOMPARE(readFile(rootsFile), QByteArray("root's"));
        QCOMPARE(readFile(rootsDeeper), QByteArray("root's"));
        if (!plantedFile.isEmpty()) {
            // A planted file that has to stay is also read back, so that emptying it would be
            // noticed as well as deleting it.
            QCOMPARE(QFileInfo::exists(plantedFile), !plantedGoes);
            if (!plantedGoes)
                QCOMPARE(readFile(plantedFile), QByteArray("planted"));
        }
    }

    // The user swaps a module folder for a link to root's folder and back, over and over, while
    // root's clean-up runs: whenever it looks, it removes the user's old files and nothing of
    // root's. Before each pass the user's old files are put back (as second names of files kept
    // aside), so that every pass has files to remove.
    void rootCleanupRacingAFolderSwappedForALink()
    {
        if (::geteuid() != 0)
            QSKIP("only a process running as root cleans another user's folder");
        UsersLogFolder user;
        QVERIFY(user.make());
        const QString module = user.logs + QStringLiteral("/MOD");
        // Lies in the log folder beside the module folder, so that both names are on one file
        // system, which an exchange of names requires.
        const QString aside = user.logs + QStringLiteral("/.aside");
        const QString kept = user.dir.filePath(QStringLiteral("kept"));
        const int count = 20;
        QStringList names;
        QStringList rootsFiles;
        // The names are encoded once, before the thread starts. The second of each pair lies under
        // the ".aside" name, because the files are put back while the real folder bears that name.
        QList<QPair<QByteArray, QByteArray>> putBack; // kept file, its name in the folder set aside
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("/MOD_2001%1_0000.log").arg(i, 2, 10, QLatin1Char('0'));
            names << name;
            // The files kept here are the ones given second names later. Removing such a name
            // leaves this one and the data in place, and since the names share one file, a name
            // that is put back is thirty days old at once, without setting its time again.
            QVERIFY(user.plantOld(kept + name));
            QVERIFY(user.plantOld(user.rootOnly + name, "root's"));
            rootsFiles << user.rootOnly + name;
            putBack << qMakePair(QFile::encodeName(kept + name), QFile::encodeName(aside + name));
        }
        QVERIFY(QDir().mkpath(module) && UsersLogFolder::give(module));
        LogModule::init(params(user.logs));

        // The folder set aside and a link to root's folder take each other's names in one step, so
        // that the module folder is never missing: half the time it is the folder, half a link.
        const QByteArray moduleName = QFile::encodeName(module);
        const QByteArray asideName = QFile::encodeName(aside);
        QCOMPARE(::symlink(QFile::encodeName(user.rootOnly).constData(), asideName.constData()), 0);
        auto exchange = [&] {
            return ::renameat2(AT_FDCWD, moduleName.constData(), AT_FDCWD, asideName.constData(), RENAME_EXCHANGE) == 0;
        };
        // One exchange tries out whether the file system can do it, and the second restores the
        // first state. From here on the module name is the real folder before each round of the
        // thread and after it.
        if (!exchange())
            QSKIP("the file system of the temporary folder cannot exchange two names");
        QVERIFY(exchange());
        std::atomic<bool> stop{false};
        std::atomic<bool> failed{false};
        std::atomic<int> swaps{0};
        // The two semaphores let the main thread order a refill and wait for it. The swapping
        // thread does the work itself, because it alone knows when the real folder bears the
        // ".aside" name.
        QSemaphore putBackAsked;
        QSemaphore putBackDone;
        std::thread swapper([&] {
            while (!stop && !failed) {
                failed = !exchange();
                // tryAcquire does not wait, so the swapping goes on at full speed while no refill
                // is wanted. At this point the link has the module's name and the real folder the
                // other one. EEXIST below is no failure: a pass that met the link removed nothing,
                // and the names are still there.
                if (!failed && putBackAsked.tryAcquire()) {
                    for (const auto &file : qAsConst(putBack)) {
                        if (::link(file.first.constData(), file.second.constData()) != 0 && errno != EEXIST)
                            failed = true;
                    }
                    putBackDone.release();
                }
                failed = failed || !exchange();
                ++swaps;
            }
            // One more release when the loop has ended. If an exchange failed, the main thread may
            // be waiting for a refill that will not come; this wakes it so that it can see
            // "failed".
            putBackDone.release();
        });
        // QVERIFY returns from the function when it fails, and destroying a std::thread that is
        // still joinable ends the whole program. The guard stops and joins the thread on such a
        // way out. On the normal way it is dismissed first, since a thread can be joined just
        // once.
        auto joining = qScopeGuard([&] {
            stop = true;
            swapper.join();
        });
        const int passes = 1000;
        int pass = 0;
        // Ends as soon as one of root's twenty files is missing, so the run stops near the pass
        // that did it. The refill comes before the clean-up of each pass, so there are files to
        // remove whenever the pass meets the real folder.
        for (; pass < passes && QDir(user.rootOnly).entryList(QDir::Files).size() == count; ++pass) {
            putBackAsked.release();
            putBackDone.acquire();
            QVERIFY(!failed);
            QVERIFY(QMetaObject::invokeMethod(writer(), "cleanupLogging", Qt::BlockingQueuedConnection));
        }
        joining.dismiss();
        stop = true;
        swapper.join();
        QVERIFY(!failed);
        for (const QString &path : qAsConst(rootsFiles))
            QVERIFY2(QFileInfo::exists(path), qPrintable(QStringLiteral("removed in pass %1 of %2 (%3 swaps): %4")
                                                             .arg(pass + 1).arg(passes).arg(swaps).arg(path)));
        // Once the user has stopped, the user's old files go as ever.
        QVERIFY(QFileInfo(module).isDir() && !QFileInfo(module).isSymLink());
        for (const QString &name : qAsConst(names)) {
            // Still there when the last pass met the link.
            QVERIFY(::link(QFile::encodeName(kept + name).constData(), QFile::encodeName(module + name).constData()) == 0
                    || errno == EEXIST);
        }
        QVERIFY(QMetaObject::invokeMethod(writer(), "cleanupLogging", Qt::BlockingQueuedConnection));
        QCOMPARE(QDir(module).entryList(QDir::Files), QStringList());
    }

    // The user exchanges the log folder itself with a link to root's folder, over and over, while
    // root's clean-up runs. The log folder holds a link to a folder of root's, named as a module
    // folder; whenever the clean-up looks, root's file there stays: by age, and by size when it
    // alone is over the folder's limit.
    void rootCleanupRacingTheLogFolderSwappedForALink_data()
    {
        QTest::addColumn<bool>("overSize");
        QTest::newRow("an old log file of root's") << false;
        QTest::newRow("a fresh log file of root's over the size limit") << true;
    }

    void rootCleanupRacingTheLogFolderSwappedForALink()
    {
        QFETCH(bool, overSize);
        if (::geteuid() != 0)
            QSKIP("only a process running as root cleans another user's folder");
        UsersLogFolder user;
        QVERIFY(user.make());
        const QString usersFile = user.logs + QStringLiteral("/OWN/OWN_200101_0000.log");
        QVERIFY(user.plantOld(usersFile) && UsersLogFolder::give(QFileInfo(usersFile).path()));
        const QString rootsFolder = user.rootOnly + QStringLiteral("/MOD");
        const QString rootsFile = rootsFolder + QStringLiteral("/MOD_200101_0000.log");
        // Root's file is attackable by one rule per row: 2 MiB and new against a limit of 1 MiB,
        // or thirty days old and tiny against a limit of 10 MiB.
        if (overSize)
            QVERIFY(ZavTest::writeFile(rootsFile, QByteArray(2 * 1048576, 'r')));
        else
            QVERIFY(user.plantOld(rootsFile, "root's"));
        // This link and the swapped log folder lead to the same place: LOGS/MOD is root's folder
        // MOD through the user's link while LOGS is real, and through the exchanged link while it
        // is not. Root's file can therefore be met at the same path in both states.
        const QString moduleLink = user.logs + QStringLiteral("/MOD");
        QVERIFY(QFile::link(rootsFolder, moduleLink) && UsersLogFolder::give(moduleLink));
        LogModule::init(params(user.logs, 1, overSize ? 1 : 10));

        const QByteArray logsName = QFile::encodeName(user.logs);
        const QByteArray asideName = QFile::encodeName(user.dir.filePath(QStringLiteral("home/.aside")));
        QCOMPARE(::symlink(QFile::encodeName(user.rootOnly).constData(), asideName.constData()), 0);
        QVERIFY(UsersLogFolder::give(QFile::decodeName(asideName)));
        auto exchange = [&] {
            return ::renameat2(AT_FDCWD, logsName.constData(), AT_FDCWD, asideName.constData(), RENAME_EXCHANGE) == 0;
        };
        if (!exchange())
            QSKIP("the file system of the temporary folder cannot exchange two names");
        QVERIFY(exchange());
        // Two exchanges a round, so that the log folder is in place whenever the user stops.
        const int maxRounds = 2000000;
        std::atomic<bool> stop{false};
        std::atomic<bool> failed{false};
        std::atomic<int> rounds{0};
        std::thread swapper([&] {
            while (!stop && !failed && rounds < maxRounds) {
                // The second exchange is tried only if the first one worked, so a failure leaves
                // the names as they are and ends the loop.
                failed = !exchange() || !exchange();
                ++rounds;
            }
        });
        auto joining = qScopeGuard([&] {
            stop = true;
            swapper.join();
        });
        // At least so many passes and so many rounds of the user's beside them: on a loaded machine
        // the user's thread gets its turns more seldom, and the clean-up goes on until it has had them.
        const int passes = 3000;
        const int maxPasses = 30000;
        int pass = 0;
        // Normally runs until 3000 passes are done and the user's thread has made 30000 rounds
        // beside them. The upper bounds on passes and rounds end it on a machine where one side
        // hardly gets a turn, and a missing file or a failed exchange ends it at once.
        for (; (pass < passes || rounds < 10 * passes) && pass < maxPasses && QFileInfo::exists(rootsFile) && !failed
               && rounds < maxRounds;
             ++pass)
            QVERIFY(QMetaObject::invokeMethod(writer(), "cleanupLogging", Qt::BlockingQueuedConnection));
        joining.dismiss();
        stop = true;
        swapper.join();
        QVERIFY(!failed);
        QVERIFY2(QFileInfo::exists(rootsFile), qPrintable(QStringLiteral("removed in pass %1 (%2 rounds of the user's)")
                                                              .arg(pass).arg(rounds)));
        // Once the user has stopped, the user's old file goes as ever.
        QVERIFY(QFileInfo(user.logs).isDir() && !QFileInfo(user.logs).isSymLink());
        QVERIFY(QMetaObject::invokeMethod(writer(), "cleanupLogging", Qt::BlockingQueuedConnection));
        // Passes that met the link may have left the user's file, so this needs the quiet pass
        // above. Root's file has to outlast that pass too, although the user's link to its folder
        // is still there.
        QVERIFY(!QFileInfo::exists(usersFile));
        QVERIFY(QFileInfo::exists(rootsFile));
    }

    // Root's clean-up leaves a log folder that another user could have put in its place: below a
    // shared installation's folder of root's open to its group (root's own log folder as well as a
    // user's), or a log folder open to its group inside a sticky folder. It says so once, naming
    // that folder and why, however often it runs, and deletes nothing there.
    void rootCleanupSaysWhichFolderItLeaves_data()
    {
        QTest::addColumn<QString>("above");   // the folder above the log folder
        QTest::addColumn<int>("aboveMode");
        QTest::addColumn<uid_t>("logOwner");
        QTest::addColumn<int>("logMode");
        QTest::addColumn<QString>("named");   // the folder the line names: "above" or "log"
        QTest::addColumn<QString>("reason");
        const uid_t theUser = UsersLogFolder::user;
        QTest::newRow("root's own log folder in a shared installation's 2775 folder")
            << "opt" << 02775 << uid_t(0) << 0755 << "above" << "root's and open to its group";
        QTest::newRow("a user's log folder in a shared installation's 2775 folder")
            << "opt" << 02775 << theUser << 0755 << "above" << "root's and open to its group";
        QTest::newRow("a user's log folder open to its group in a sticky folder")
            << "sticky" << 01777 << theUser << 02775 << "log" << "open to its group inside the sticky folder";
        QTest::newRow("root's log folder open to its group in a sticky folder")
            << "sticky" << 01777 << uid_t(0) << 0775 << "log" << "open to its group inside the sticky folder";
    }

    void rootCleanupSaysWhichFolderItLeaves()
    {
        QFETCH(QString, above);
        QFETCH(int, aboveMode);
        QFETCH(uid_t, logOwner);
        QFETCH(int, logMode);
        QFETCH(QString, named);
        QFETCH(QString, reason);
        if (::geteuid() != 0)
            QSKIP("only a process running as root leaves a folder another user can swap");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString aboveFolder = dir.filePath(above);
        const QString logs = aboveFolder + QStringLiteral("/LOGS");
        const QString oldFile = logs + QStringLiteral("/MOD/MOD_200101_0000.log");
        QVERIFY(ZavTest::writeFile(oldFile, "old"));
        QVERIFY(ZavTest::setModified(oldFile, QDateTime::currentDateTime().addDays(-30)));
        for (const QString &path : {logs, QFileInfo(oldFile).path(), oldFile})
            QVERIFY(UsersLogFolder::give(path, logOwner));
        QCOMPARE(::lchown(QFile::encodeName(aboveFolder).constData(), 0, 100), 0);
        // The modes are set with chmod after the folders exist, because those given at creation
        // are reduced by the process's umask and would depend on who runs the tests.
        QCOMPARE(::chmod(QFile::encodeName(aboveFolder).constData(), mode_t(aboveMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(logs).constData(), mode_t(logMode)), 0);
        LogModule::init(params(logs));

        // Three passes meet the same obstacle, and the count below expects a single line: the
        // reason is told once and not at each pass.
        for (int pass = 0; pass < 3; ++pass)
            QVERIFY(QMetaObject::invokeMethod(writer(), "cleanupLogging", Qt::BlockingQueuedConnection));
        // The message is itself a log line, written to the module folder DURAVO, so it has to be
        // flushed before it can be read back.
        writer()->waitForFlushed();
        QCOMPARE(readFile(oldFile), QByteArray("old"));
        QString said;
        for (const QFileInfo &f : QDir(logs + QStringLiteral("/DURAVO")).entryInfoList({QStringLiteral("*.log")}, QDir::Files))
            said += QString::fromUtf8(readFile(f.filePath()));
        const QString line = QStringLiteral("The log folder ") + logs + QStringLiteral(" is not cleaned up: ");
        QCOMPARE(said.count(line), 1);
        const QString text = said.mid(said.indexOf(line)).section(QLatin1Char('\n'), 0, 0);
        const QString folder = named == QLatin1String("above") ? aboveFolder : logs;
        // The blank after the folder's path is part of the check: without it the path of the upper
        // folder would also match where the log folder below it is named, as one is the beginning
        // of the other.
        QVERIFY2(text.contains(QStringLiteral("the folder ") + folder + QLatin1Char(' ')) && text.contains(reason),
                 qPrintable(text));
    }

    // Root's writer never grows a folder that root's clean-up leaves: a module folder in a user's
    // log folder that is root's (made there by an older program run as root, holding twelve old
    // files of 1 MiB), another user's, or a link the clean-up does not follow. The module's lines go
    // to a folder of the user's beside it instead, so that after a clean-up what was written stays
    // within the folder size limit; a module folder of the user's is written as ever.
    void rootNeverGrowsAFolderTheCleanupLeaves_data()
    {
        QTest::addColumn<QString>("moduleFolder");
        QTest::addColumn<bool>("redirected");
        QTest::newRow("root's module folder holding 12 old files of 1 MiB") << "root's" << true;
        QTest::newRow("another user's module folder") << "another user's" << true;
        QTest::newRow("a module folder that is a link to a folder of root's") << "link" << true;
        QTest::newRow("the user's own module folder") << "user's" << false;
    }

    void rootNeverGrowsAFolderTheCleanupLeaves()
    {
        QFETCH(QString, moduleFolder);
        QFETCH(bool, redirected);
        if (::geteuid() != 0)
            QSKIP("only a process running as root writes into another user's folder");
        UsersLogFolder user;
        QVERIFY(user.make());
        ZavTest::FakeClock clock(QDateTime(QDate(2026, 1, 6), QTime(8, 0)));
        const QDateTime old = clock.now().addDays(-30);
        const QString module = freshModule();
        const QString folder = user.logs + QLatin1Char('/') + module;
        // The folder the clean-up leaves, as it is before the writer starts.
        QString left = folder;
        if (moduleFolder == QLatin1String("root's")) {
            QVERIFY(QDir().mkpath(folder));
            const QByteArray mib(1048576, 'r');
            QString name;
            for (int i = 0; i < 12; ++i) {
                name = module + QStringLiteral("_2512%1_0000.log").arg(i + 1, 2, 10, QLatin1Char('0'));
                QVERIFY(ZavTest::writeFile(folder + QLatin1Char('/') + name, mib));
                QVERIFY(ZavTest::setModified(folder + QLatin1Char('/') + name, old.addSecs(i)));
            }
            // After the loop "name" holds the newest of the twelve files, so the link looks as an
            // earlier run by root would have left it. A writer that trusted the link would go on
            // in this folder.
            QVERIFY(QFile::link(name, folder + QLatin1Char('/') + module + QStringLiteral("_current.lnk")));
        } else if (moduleFolder == QLatin1String("another user's")) {
            QVERIFY(QDir().mkpath(folder) && UsersLogFolder::give(folder, 65533));
        } else if (moduleFolder == QLatin1String("link")) {
            left = user.rootOnly + QStringLiteral("/MODULE");
            QVERIFY(QDir().mkpath(left));
            QVERIFY(QFile::link(left, folder) && UsersLogFolder::give(folder));
        } else {
            QVERIFY(QDir().mkpath(folder) && UsersLogFolder::give(folder));
        }
        // Maps path to size, so comparing two results shows files that were added, removed or
        // changed in length. Links are left out, and the iterator does not descend into linked
        // folders, so a file is counted where it really lies.
        auto filesIn = [](const QString &path) {
            QMap<QString, qint64> files;
            QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                if (!it.fileInfo().isSymLink())
                    files.insert(it.filePath(), it.fileInfo().size());
            }
            return files;
        };
        const QMap<QString, qint64> leftBefore = filesIn(left);
        LogModule::init(params(user.logs, 1, 10));

        writeThirteenMinutes(module, clock);

        // All of it old by now; the clean-up keeps the current file.
        QMap<QString, qint64> all = filesIn(user.logs);
        // Files that were there before keep their times; those written by this test are made
        // thirty days old, judged by the fake clock. The age rule can then remove what the writer
        // left, apart from the current file.
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (!leftBefore.contains(it.key()))
                QVERIFY(ZavTest::setModified(it.key(), old));
        }
        QVERIFY(QMetaObject::invokeMethod(writer(), "cleanupLogging", Qt::BlockingQueuedConnection));
        all = filesIn(user.logs);
        qint64 total = 0;
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (!leftBefore.contains(it.key()))
                total += it.value();
        }
        QVERIFY2(total <= 10 * 1048576, qPrintable(QStringLiteral("%1 bytes written stay").arg(total)));
        // In the row with the user's own folder this is the very folder the writer is meant to
        // fill, so it cannot be the same as before.
        if (moduleFolder != QLatin1String("user's"))
            QCOMPARE(filesIn(left), leftBefore);
        // The folder that takes the lines instead is named after the module and the number of the
        // log folder's owner. The files and the link in it still carry the plain module name, so
        // linkTarget is asked for the module as usual.
        const QString written = redirected ? folder + QStringLiteral(".65534") : folder;
        QVERIFY(readFile(linkTarget(written, module)).contains("the last line"));
        QCOMPARE(QFileInfo(written).ownerId(), UsersLogFolder::user);
        QCOMPARE(QFileInfo(linkTarget(written, module)).ownerId(), UsersLogFolder::user);
    }

    // Where root's clean-up leaves the whole log folder (root's own, in a shared installation's
    // folder open to its group, or open to its group in a sticky folder), root's writer still keeps
    // what it writes there itself within the limits: thirteen minutes' worth of files of 1 MiB in a
    // folder limited to 10 MiB, all of them young or all of them old when the clean-up runs. What
    // is not root's writer's own stays, whatever its name or age: a group member's file named as
    // the writer names them, root's notes, a second name of a file of root's elsewhere, a link,
    // root's files of another module.
    void rootKeepsItsOwnFilesWithinTheLimitsWhereTheCleanupLeaves_data()
    {
        QTest::addColumn<QString>("above");
        QTest::addColumn<int>("aboveMode");
        QTest::addColumn<int>("logMode");
        QTest::addColumn<bool>("aged");
        QTest::newRow("shared installation's 2775 folder, young files")
            << "opt" << 02775 << 0755 << false;
        QTest::newRow("shared installation's 2775 folder, files past the maximum age")
            << "opt" << 02775 << 0755 << true;
        QTest::newRow("log folder open to its group in a sticky folder, young files")
            << "sticky" << 01777 << 0775 << false;
    }

    void rootKeepsItsOwnFilesWithinTheLimitsWhereTheCleanupLeaves()
    {
        QFETCH(QString, above);
        QFETCH(int, aboveMode);
        QFETCH(int, logMode);
        QFETCH(bool, aged);
        if (::geteuid() != 0)
            QSKIP("only a process running as root leaves a folder another user can swap");
        UsersLogFolder place;
        QVERIFY(place.make());
        ZavTest::FakeClock clock(QDateTime(QDate(2026, 1, 6), QTime(8, 0)));
        const QDateTime old = clock.now().addDays(-30);
        const QString aboveFolder = place.dir.filePath(above);
        const QString logs = aboveFolder + QStringLiteral("/LOGS");
        const QString module = freshModule();
        const QString folder = logs + QLatin1Char('/') + module;
        // The planted files have 1 MiB each. If they were counted as the writer's own, or deleted
        // to make room, the sums and the final size checks below would show it.
        const QByteArray mib(1048576, 'o');
        // Not root's writer's own, all of them old.
        const QString groupMembers = folder + QLatin1Char('/') + module + QStringLiteral("_251201_0000.log");
        const QString notes = folder + QStringLiteral("/notes.log");
        const QString elsewhere = place.rootOnly + QStringLiteral("/kept.log");
        const QString secondName = folder + QLatin1Char('/') + module + QStringLiteral("_251202_0000.log");
        // Inside this test the name hides the class's helper linkTarget(), which is why the
        // current file is looked up further down directly through QFileInfo.
        const QString linkTarget = place.rootOnly + QStringLiteral("/target.log");
        const QString link = folder + QLatin1Char('/') + module + QStringLiteral("_251203_0000.log");
        const QString otherModule = logs + QStringLiteral("/OTHER/OTHER_251201_0000.log");
        for (const QString &path : {groupMembers, notes, elsewhere, linkTarget, otherModule})
            QVERIFY(ZavTest::writeFile(path, mib) && ZavTest::setModified(path, old));
        QVERIFY(UsersLogFolder::give(groupMembers));
        // A hard link: both names stand for one file of root's, with one size and one age. The
        // name in the module folder looks like an old log of the writer's, and the file's link
        // count of two is what sets it apart.
        QCOMPARE(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(secondName).constData()), 0);
        QVERIFY(QFile::link(linkTarget, link));
        const QStringList planted{groupMembers, notes, elsewhere, secondName, linkTarget, otherModule};
        QCOMPARE(::lchown(QFile::encodeName(aboveFolder).constData(), 0, 100), 0);
        QCOMPARE(::chmod(QFile::encodeName(aboveFolder).constData(), mode_t(aboveMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(logs).constData(), mode_t(logMode)), 0);
        LogModule::init(params(logs, 1, 10));

        writeThirteenMinutes(module, clock);
        const QString current = QFileInfo(folder + QLatin1Char('/') + module + QStringLiteral("_current.lnk")).symLinkTarget();
        QVERIFY(readFile(current).contains("the last line"));

        // What the writer has written itself: files in the module folder that were not planted.
        // Links are skipped, so neither "_current.lnk" nor the planted link is counted.
        auto written = [&] {
            QMap<QString, qint64> files;
            for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks)) {
                if (!planted.contains(f.filePath()))
                    files.insert(f.filePath(), f.size());
            }
            return files;
        };
        if (aged) {
            const QMap<QString, qint64> files = written();
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                QVERIFY(ZavTest::setModified(it.key(), old));
        }
        QVERIFY(QMetaObject::invokeMethod(writer(), "cleanupLogging", Qt::BlockingQueuedConnection));
        const QMap<QString, qint64> files = written();
        qint64 total = 0;
        for (qint64 size : files)
            total += size;
        QVERIFY2(total <= 10 * 1048576, qPrintable(QStringLiteral("%1 bytes of root's own stay").arg(total)));
        QVERIFY(files.contains(current));
        if (aged) {
            // With their times set back thirty days the writer's files are past the maximum age,
            // so the one in use is the only one of its own left.
            QCOMPARE(files.size(), 1);
        } else {
            // The oldest go, only as many as the limit asks: the newest eight files of 1.2 MB stay.
            QVERIFY2(total > 8 * 1048576, qPrintable(QStringLiteral("%1 bytes of root's own stay").arg(total)));
            // The map is sorted by path, and the names carry the minute, so the first key is the
            // oldest file left. Nine full files of about 1.18 million bytes would make 10.6
            // million, over the limit of 10485760; eight make about 9.4 million. Of the minutes 0
            // to 12 the last eight are 5 to 12.
            QVERIFY(readFile(files.firstKey()).contains("minute 5 "));
        }
        // Besides showing that the files are still there, the unchanged size shows that nothing
        // was appended to them or cut off.
        for (const QString &path : planted)
            QVERIFY2(QFileInfo(path).size() == mib.size(), qPrintable(path));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(groupMembers).ownerId(), UsersLogFolder::user);
    }

    // Messages from Qt's own functions go to the module DURAVO with "Qt: " in front, and the same
    // threshold applies to them: at WARNING the debug message is left out. Other tests may have
    // written to this folder too, so the text is searched and not compared as a whole.
    void qtMessagesAreLogged()
    {
        LogModule::setCurrentLevel(WARNING);
        qWarning("careful %d", 7);
        qDebug("not at warning level");
        writer()->waitForFlushed();
        QDir dir(mRoot.path() + QStringLiteral("/DURAVO"));
        QString all;
        for (const QString &f : dir.entryList({QStringLiteral("*.log")}))
            all += QString::fromUtf8(readFile(dir.filePath(f)));
        QVERIFY2(all.contains(QLatin1String("|WARNING|Qt: careful 7 | file: ")), qPrintable(all));
        QVERIFY(!all.contains(QLatin1String("not at warning level")));
    }

    void linesOfEachThreadStayInOrder()
    {
        const QString module = freshModule();
        QList<QThread *> threads;
        for (int t = 0; t < 8; ++t) {
            threads << QThread::create([module, t] {
                for (int i = 0; i < 500; ++i)
                    ZAVLOG(ERROR, module) << "t" << t << ":" << i;
            });
            threads.last()->start();
        }
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        const QStringList lines = moduleText(module).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 8 * 500);
        // The number expected next from each thread. Lines of different threads may be mixed in
        // any way, but those of one thread must come as 0, 1, 2 and so on, so a lost, doubled or
        // swapped line breaks the count.
        int next[8] = {};
        for (const QString &line : lines) {
            // The third field between bars is the text, up to its first blank. From "t3:17" the
            // next line takes the 3 as the thread, and the one after it the 17 as the number.
            const QString text = line.section(QLatin1Char('|'), 2, 2).section(QLatin1Char(' '), 0, 0);
            const int t = text.mid(1, text.indexOf(QLatin1Char(':')) - 1).toInt();
            QCOMPARE(text.mid(text.indexOf(QLatin1Char(':')) + 1).toInt(), next[t]++);
        }
    }

    // After an end without waiting, lines are thrown away until the next init. This differs from
    // the time before the very first init, when they are kept, as initTestCase shows. Code that
    // ends logging and starts it again cannot count on lines made in between.
    void deInitWithoutWaitDropsLinesUntilInit()
    {
        const QString module = freshModule();
        LogModule::deInit(false);
        QVERIFY(!writer()->isReady());
        ZAVLOG(ERROR, module) << "dropped";
        LogModule::init(params(mRoot.path()));
        ZAVLOG(ERROR, module) << "kept";
        const QString text = moduleText(module);
        QVERIFY(!text.contains(QLatin1String("dropped")));
        QVERIFY(text.contains(QLatin1String("kept")));
    }

    // The module has a file open in the old root when the root changes, so init has to make the
    // writer leave that file and not just note the new path. The second root is deleted when this
    // function returns, after which cleanup() sets the common one again.
    void newLogRootTakesEffectForRunningModules()
    {
        const QString module = freshModule();
        ZAVLOG(ERROR, module) << "in the first root";
        QVERIFY(moduleText(module).contains(QLatin1String("in the first root")));
        QTemporaryDir other;
        LogModule::init(params(other.path()));
        ZAVLOG(ERROR, module) << "in the second root";
        writer()->waitForFlushed();
        QVERIFY(!moduleText(module).contains(QLatin1String("in the second root")));
        const QString folder = other.path() + QLatin1Char('/') + module;
        QVERIFY(readFile(linkTarget(folder, module)).contains("in the second root"));
    }

    void pidString()
    {
        // The number is padded with blanks on the left to five characters, so a process id of 42
        // gives "   42| ". The setting is shared by the whole process and is not among the
        // parameters cleanup() sets, so the test turns it off again itself.
        LogModule::setLogWithPID(true);
        QCOMPARE(LogModule::getPidString(),
                 QStringLiteral("%1| ").arg(QCoreApplication::applicationPid(), 5, 10, QLatin1Char(' ')));
        LogModule::setLogWithPID(false);
        QCOMPARE(LogModule::getPidString(), QStringLiteral(" "));
    }

    void cleanupTestCase()
    {
        // Ending with wait drains the queue and joins the writer thread.
        const QString module = freshModule();
        ZAVLOG(ERROR, module) << "last words";
        // With true the call returns after the queue has been written and the thread has ended.
        // The file can therefore be read below without waitForFlushed, which would have no running
        // thread to wait for. No test can log after this point, so this has to stay in the slot
        // that runs last.
        LogModule::deInit(true);
        QVERIFY(!writer()->isRunning());
        const QString folder = mRoot.path() + QLatin1Char('/') + module;
        QVERIFY(readFile(linkTarget(folder, module)).contains("last words"));
    }
};

// Creates the application object and runs the slots in order. The include behind it brings in the
// code that Qt's moc generates for this class; it is needed because a class with Q_OBJECT is
// defined here in a .cpp file and not in a header.
QTEST_MAIN(TestLogging)
#include "tst_logging.moc"
