// The print job record: its values, id text, setters, stage timings and texts, how copies share
// their parts, its status-feedback document, the job file writer with copy-to numbering and
// confinement, and the job log with its dumps.
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "copytofolder.h"
#include "prtjob.h"
#include "testsupport.h"
#include "typhorctrl.h"
#include "zavconfig.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <QDomDocument>

#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <QtEndian>
#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// One entry of a POSIX ACL as the kernel keeps it in the extended attributes
// "system.posix_acl_access" and "system.posix_acl_default".
struct AclEntry
{
    // The three fields hold values in the machine's own byte order; writeAcl and readAcl convert
    // at the border to the kernel, so tests can compare entries with plain constants such as
    // ACL_GROUP.
    quint16 tag;
    quint16 perm;
    // The user or group number for named entries. Owner, owning group, mask and others name nobody
    // and carry kNoId here.
    quint32 id;
    // Compares the three fields together, which lets the tests look up an exact entry with
    // contains and compare whole lists, including their order.
    bool operator==(const AclEntry &other) const { return tag == other.tag && perm == other.perm && id == other.id; }
};

// The kernel reports this same id for entries that name nobody, so a list built with it can be
// compared directly with what readAcl returns.
constexpr quint32 kNoId = quint32(ACL_UNDEFINED_ID);

// Sets an ACL attribute of path in the kernel's format (a version header, then the entries, little
// endian, in the order owner, named users, group, named groups, mask, others); errno tells a refusal.
bool writeAcl(const QString &path, const char *attribute, const QList<AclEntry> &entries)
{
    // The kernel takes the length of an ACL from the size of the value, so the buffer must be
    // exact: 4 bytes of header and 8 for an entry, which makes 44 bytes for a list of five.
    QByteArray value(int(sizeof(posix_acl_xattr_header) + entries.size() * sizeof(posix_acl_xattr_entry)), '\0');
    auto *header = reinterpret_cast<posix_acl_xattr_header *>(value.data());
    header->a_version = qToLittleEndian<quint32>(POSIX_ACL_XATTR_VERSION);
    auto *entry = reinterpret_cast<posix_acl_xattr_entry *>(header + 1);
    for (const AclEntry &e : entries) {
        entry->e_tag = qToLittleEndian(e.tag);
        entry->e_perm = qToLittleEndian(e.perm);
        entry->e_id = qToLittleEndian(e.id);
        ++entry;
    }
    // Flags of 0 create the attribute or replace one that exists. Callers read errno straight
    // after a false result, before another call can change it, to tell a file system without ACLs
    // from a real failure.
    return ::setxattr(QFile::encodeName(path).constData(), attribute, value.constData(), size_t(value.size()), 0) == 0;
}

// The entries of an ACL attribute of path; empty when it has none.
QList<AclEntry> readAcl(const QString &path, const char *attribute)
{
    // Room for 127 entries, since (1024 - 4) / 8 is 127. A larger attribute makes getxattr fail,
    // and the list comes back empty just as for a missing attribute.
    QByteArray value(1024, '\0');
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), attribute, value.data(), size_t(value.size()));
    QList<AclEntry> entries;
    // The cast keeps the comparison signed. getxattr reports failure as -1, which would turn into
    // a huge number beside an unsigned sizeof and pass this check.
    if (size < ssize_t(sizeof(posix_acl_xattr_header)))
        return entries;
    const auto *entry = reinterpret_cast<const posix_acl_xattr_entry *>(value.constData() + sizeof(posix_acl_xattr_header));
    // Derives the number of entries from the size alone: 44 bytes give (44 - 4) / 8 = 5, and a
    // header without entries gives 0.
    const int count = int((size_t(size) - sizeof(posix_acl_xattr_header)) / sizeof(posix_acl_xattr_entry));
    for (int i = 0; i < count; ++i, ++entry)
        entries << AclEntry{qFromLittleEndian(entry->e_tag), qFromLittleEndian(entry->e_perm), qFromLittleEndian(entry->e_id)};
    return entries;
}

// The print manager's private umask for the scope, with the user's own noted as it was found at the
// start (what the programs hand down to each other).
class UserUmask
{
public:
    // The old environment value and the old umask are taken in the order the members are declared,
    // before the body overwrites the variable. The umask belongs to the whole process, so objects
    // of this class must be nested, not overlapped, and other threads creating files meanwhile are
    // affected too.
    explicit UserUmask(const char *start) : mSaved(qgetenv("ZAV_START_UMASK")), mOld(::umask(077))
    {
        // The variable holds octal text such as 0022. With the process itself at 077, a file that
        // comes out as 644 shows that its mode was worked out from this text and not from the
        // umask in force.
        qputenv("ZAV_START_UMASK", start);
    }
    // Runs on an early return as well, and a failed QCOMPARE or QVERIFY returns from the test, so
    // neither the umask nor the variable leaks into the next test.
    ~UserUmask()
    {
        ::umask(mOld);
        // A null array means the variable was not set at all, and it is removed again. One that
        // was set, even to nothing, gets its old value back.
        if (mSaved.isNull())
            qunsetenv("ZAV_START_UMASK");
        else
            qputenv("ZAV_START_UMASK", mSaved);
    }

private:
    const QByteArray mSaved;
    const mode_t mOld;
};

// Gives the permission bits in octal without a leading zero. The mask 07777 keeps the set-group-ID
// bit, so a folder with mode 02755 reads "2755". lstat looks at a link itself and not at its
// target, and a missing path gives a word that shows up readably in a failed comparison.
QString modeText(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    return QString::number(info.st_mode & 07777, 8);
}

} // namespace

// QtTest calls init before and cleanup after each test function, and again for each row of its
// data. A row therefore starts with an empty plug-in folder, fresh settings and a clock at kStart,
// while the log folder is shared by the whole run.
class tst_PrtJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newJobValues();
    void idText_data();
    void idText();
    void valueSetters_data();
    void valueSetters();
    void stageTimings_data();
    void stageTimings();
    void stateNames_data();
    void stateNames();
    void errorTypes_data();
    void errorTypes();
    void errorWithoutMessage();
    void copiesShareTheirParts();
    void copyInAnotherThreadHasNoParent();
    void queuedSignalCarriesJob();

    void feedbackInactive();
    void feedbackHeldBackUntilOutcome();
    void feedbackDocument_data();
    void feedbackDocument();
    void feedbackFromAnotherThread();

    void writerFolders_data();
    void writerFolders();
    void copyToNumbering_data();
    void copyToNumbering();
    void writerOpenFailure();
    void confinement_data();
    void confinement();
    void copyToOutput_data();
    void copyToOutput();
    void copyToAbsoluteFolder_data();
    void copyToAbsoluteFolder();
    void copyToFileMode_data();
    void copyToFileMode();
    void handOverFolderInherits_data();
    void handOverFolderInherits();
    void handOverFolderHeldOnce_data();
    void handOverFolderHeldOnce();
    void handOverInFolderOfEveryone_data();
    void handOverInFolderOfEveryone();

    void jobLogEntries();
    void jobLogDroppedWithoutLog();
    void jobLogFolderCannotBeCreated();
    void jobLogClosing_data();
    void jobLogClosing();

private:
    QString logText();
    static int count(const QString &text, const QString &what) { return text.count(what); }

    // Holds the plug-in folders and settings files of all rows. It is declared before the settings
    // objects, so it is destroyed after them and their files still have a folder while they go.
    QTemporaryDir mDir;
    // Log lines pile up here over the whole run. A test that counts lines or checks that one is
    // absent must therefore search for text of its own, such as a layout name or a path below
    // mPlugin.
    ZavTest::LogFolder mLogs;
    // The plug-in folder of the current row, below which relative output and log folders are
    // expected.
    QString mPlugin;
    // Both settings objects belong to the test, while the plug-in is given plain pointers to them.
    // cleanup has to withdraw those pointers before it destroys the objects.
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    std::unique_ptr<ZavTest::FakeClock> mClock;
};

// Fixed start time of the fake clock. The expected feedback documents quote it literally as their
// timestamp, so a change here has to be made in feedbackDocument_data too.
static const QDateTime kStart(QDate(2026, 3, 4), QTime(5, 6, 7));

void tst_PrtJob::initTestCase()
{
    QVERIFY(mDir.isValid());
    QVERIFY(mLogs.isValid());
    // Points the log at the temporary folder before a test logs anything, because logText reads
    // only there.
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
}

void tst_PrtJob::init()
{
    // Counts rows over the whole run, which gives plugin1, plugin2 and so on. Files left by one
    // row then cannot change the numbering or the file counts of the next.
    static int number = 0;
    ++number;
    mPlugin = mDir.filePath(QStringLiteral("plugin%1").arg(number));
    QVERIFY(QDir().mkpath(mPlugin));
    // This object ends with init, yet jobs made later in the test still use the path and settings
    // given here, as newJobValues checks with getConfig. What is set through it outlasts the
    // object and has to be taken back in cleanup.
    TyphorCTRL plugin;
    plugin.setPluginPath(mPlugin);
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global%1.xml").arg(number)));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance%1.xml").arg(number)));
    mInstance->setDefaultGroupPrefix(QStringLiteral("Instances/PRT1"));
    plugin.setConfig(mGlobal.get(), mInstance.get());
    // The clock must be in place before the test makes its job, since the creation time and the
    // stage timings are read from it.
    mClock = std::make_unique<ZavTest::FakeClock>(kStart);
}

// Runs after failed tests too. The order matters: the plug-in's pointers are set to null first and
// the settings they pointed to are destroyed afterwards, so no job or plug-in call can reach a
// destroyed object in between.
void tst_PrtJob::cleanup()
{
    mClock.reset();
    TyphorCTRL plugin;
    plugin.setConfig(nullptr, nullptr);
    mInstance.reset();
    mGlobal.reset();
}

// Waits until the log thread has written what it holds, then joins the text of the log files in
// the folder and its subfolders. The order of the files is not fixed, so callers search the text
// and do not compare it whole. If the wait fails the text is empty, and a search for an expected
// line fails.
QString tst_PrtJob::logText()
{
    if (!LogFileThread::getInstance()->waitForFlushed())
        return QString();
    QString all;
    QDirIterator it(mLogs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += QString::fromUtf8(ZavTest::readFile(it.next()));
    return all;
}

// With the defaults the id text is "INV-Q1-ID42 ", which many expected texts and file names below
// are built on. Feedback is off unless asked for. The job is handed back by value, which PrtJob
// allows because its copies share their parts.
static PrtJob makeJob(const char *layout = "INV", const char *outq = "Q1", quint32 sequence = 42,
                      bool feedback = false)
{
    PrtJob job(feedback);
    job.setLayout(layout);
    job.setOutq(outq);
    job.setSequenceNumber(sequence);
    return job;
}

// ---------------------------------------------------------------------------------------------

void tst_PrtJob::newJobValues()
{
    // The starting values that mean "not given" differ: orientation starts at -2, state, output
    // format, paper size, duplex and the mail values at -1, while rotation starts at 0. Code that
    // asks whether a value was set must use the right one.
    PrtJob job;
    QCOMPARE(job.getState(), -1);
    QCOMPARE(job.getStateName(), QStringLiteral("Undefined"));
    QCOMPARE(job.getErrorTypesText(), QStringLiteral("No Error"));
    QCOMPARE(job.getCopies(), 1u);
    QCOMPARE(job.getFopGeneration(), 1);
    QCOMPARE(job.getOutputFormat(), -1);
    QCOMPARE(job.getOrientation(), -2);
    QCOMPARE(job.getPaperSize(), -1);
    QCOMPARE(job.getRotate(), 0);
    QCOMPARE(job.getDuplex(), -1);
    QCOMPARE(job.getMailServerPort(), -1);
    QCOMPARE(job.getMailAuthMode(), -1);
    QCOMPARE(job.getOutputFlags(), 0);
    QCOMPARE(job.getJobNumber(), quint64(0));
    QCOMPARE(job.getChainPart(), 0u);
    QVERIFY(!job.getPrintSettingsFromJob());
    QVERIFY(!job.getFeedbackActive());
    QVERIFY(!job.hasLogFile());
    // The three sections can be used on a new job without setting them up first; they are simply
    // empty.
    QVERIFY(job.getXmlData().isEmpty() && job.getXslData().isEmpty() && job.getResultData().isEmpty());
    QCOMPARE(job.getCreated(), kStart);
    QVERIFY(job.getFinished().isNull());
    // A new job is given no settings by its caller and finds the instance settings that init
    // handed to the plug-in.
    QCOMPARE(job.getConfig(), mInstance.get());
    QCOMPARE(job.getFeedbackGlobalState(), -1);
    QCOMPARE(job.getTimingText(), QStringLiteral("Total 0ms Download 0ms Handling/Transform 0ms Print 0ms"));
}

void tst_PrtJob::idText_data()
{
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<QByteArray>("outq");
    QTest::addColumn<quint32>("sequence");
    QTest::addColumn<quint32>("chainPart");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("fileSafe");
    // The id text ends with a blank because it is put in front of log lines. The file-safe form
    // has none, as it becomes part of a file name.
    QTest::newRow("plain job") << QByteArray("INV") << QByteArray("Q1") << 42u << 0u << "INV-Q1-ID42 "
                               << "INV-Q1-ID42";
    // Chain part 0 adds nothing. Other parts are padded to three digits, so 2 gives "-002", while
    // 1234 in the next row is printed in full and not cut.
    QTest::newRow("chain part 2") << QByteArray("INV") << QByteArray("Q1") << 42u << 2u << "INV-Q1-ID42-002 "
                                  << "INV-Q1-ID42-002";
    QTest::newRow("chain part beyond three digits")
        << QByteArray("INV") << QByteArray("Q1") << 42u << 1234u << "INV-Q1-ID42-1234 " << "INV-Q1-ID42-1234";
    // Slash, backslash and colon each become an underscore and dots stay: "../a:b" turns into
    // ".._a_b". With no separator left, the result is one file name and cannot lead to another
    // folder.
    QTest::newRow("separators and colon in the names")
        << QByteArray("../a:b") << QByteArray("Q\\1") << 7u << 0u << "../a:b-Q\\1-ID7 " << ".._a_b-Q_1-ID7";
}

void tst_PrtJob::idText()
{
    QFETCH(QByteArray, layout);
    QFETCH(QByteArray, outq);
    QFETCH(quint32, sequence);
    QFETCH(quint32, chainPart);
    QFETCH(QString, id);
    QFETCH(QString, fileSafe);
    PrtJob job = makeJob(layout.constData(), outq.constData(), sequence);
    job.setChainPart(chainPart);
    QCOMPARE(job.getIdText(), id);
    QCOMPARE(job.getFileSafeIdText(), fileSafe);
}

// Each step is "setter:value:asDefault"; "config:key:value" writes an instance setting first.
void tst_PrtJob::valueSetters_data()
{
    // The last column tells whether the job now counts as having brought its own print settings.
    // In these rows a value that was accepted sets that mark, and a later invalid or empty one
    // does not clear it.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("fromJob");
    // The first step stores 3 as the job's own default. "x" is not a number, so the orientation
    // goes back to that 3 and not to the starting -2.
    QTest::newRow("orientation: invalid part value falls back to the job's own")
        << QStringList{"orientation:3:1", "orientation:x:0"} << "orientation" << 3 << true;
    QTest::newRow("orientation: empty value changes nothing")
        << QStringList{"orientation::1"} << "orientation" << -2 << false;
    QTest::newRow("orientation: sign and blanks") << QStringList{"orientation: +7 :0"} << "orientation" << 7 << true;
    // 4294967296 is 2 to the power of 32. Cut to 32 bits it would become 0, a plausible
    // orientation, so the row checks that it is refused and the value stays at -2.
    QTest::newRow("orientation: value beyond 32 bits is invalid")
        << QStringList{"orientation:4294967296:1"} << "orientation" << -2 << false;
    QTest::newRow("paper size: invalid without default") << QStringList{"papersize:A4:1"} << "papersize" << -1
                                                         << false;
    // For the rotation an empty text keeps the 90 set before. An invalid text behaves differently:
    // in the next row it goes back to the default, which is still 0 because 90 was set without the
    // default mark.
    QTest::newRow("rotate: empty keeps the value") << QStringList{"rotate:90:0", "rotate::0"} << "rotate" << 90
                                                   << true;
    QTest::newRow("rotate: part value not kept as default")
        << QStringList{"rotate:90:0", "rotate:y:0"} << "rotate" << 0 << true;
    // Fit page treats an empty text differently from the rotation: it returns to the default, 0
    // here, and does not keep the value of 1 set before.
    QTest::newRow("fit page: empty restores the default")
        << QStringList{"fitpage:TRUE:0", "fitpage::0"} << "fitpage" << 0 << true;
    // The texts true and false are taken in any of the spellings tried here. "maybe" is neither,
    // so the stored default of 1 comes back.
    QTest::newRow("fit page: default kept") << QStringList{"fitpage:True:1", "fitpage:maybe:0"} << "fitpage" << 1
                                            << true;
    QTest::newRow("fit page: false") << QStringList{"fitpage:true:1", "fitpage:FALSE:0"} << "fitpage" << 0 << true;
    QTest::newRow("duplex valid") << QStringList{"duplex:2:0"} << "duplex" << 2 << true;
    QTest::newRow("duplex invalid") << QStringList{"duplex:two:0"} << "duplex" << -1 << false;
    // The chain value is stored like the others, but the mark for print settings from the job
    // stays false.
    QTest::newRow("print chain does not count as a print setting")
        << QStringList{"printchain:3:0"} << "printchain" << 3 << false;
    QTest::newRow("output extpdf in lower case") << QStringList{"output:extpdf:0"} << "output" << 2 << false;
    QTest::newRow("output pdf/a") << QStringList{"output:pdf/a:0"} << "output" << 0 << false;
    QTest::newRow("output P-LANG") << QStringList{"output:P-LANG:0"} << "output" << 1 << false;
    // An unknown output type leaves the format alone, so the 0 from "pdf" stays and the job does
    // not fall back to -1.
    QTest::newRow("output zpl keeps the value") << QStringList{"output:pdf:0", "output:zpl:0"} << "output" << 0
                                                << false;
    QTest::newRow("print disabled adds 4, not 1") << QStringList{"print:DISABLED:0"} << "flags" << 4 << false;
    QTest::newRow("print and mail add up") << QStringList{"print:enabled:0", "mail:ENABLED:0"} << "flags" << 3
                                           << false;
    // The flags are separate bits: 1 for print enabled, 2 for mail, 4 for print disabled and 8 for
    // copy-to. Setting them in turn gives 1 + 4 + 2 + 8 = 15, and enabling and disabling print do
    // not cancel each other.
    QTest::newRow("all flags add up")
        << QStringList{"print:ENABLED:0", "print:DISABLED:0", "mail:ENABLED:0", "copyto:ENABLED:0"} << "flags" << 15
        << false;
    QTest::newRow("copy-to not enabled") << QStringList{"copyto:NO:0"} << "flags" << 0 << false;
    // The instance setting wins over the job's own "NO" and sets bit 8. The setting has to be
    // written before the setter runs, since that is when it is looked up.
    QTest::newRow("copy-to by AlwaysCpyTo") << QStringList{"config:AlwaysCpyTo:true", "copyto:NO:0"} << "flags"
                                            << 8 << false;
    QTest::newRow("AlwaysCpyTo false") << QStringList{"config:AlwaysCpyTo:false", "copyto::0"} << "flags" << 0
                                       << false;
    QTest::newRow("mail disabled") << QStringList{"mail:DISABLED:0"} << "flags" << 0 << false;
}

void tst_PrtJob::valueSetters()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, field);
    QFETCH(int, expected);
    QFETCH(bool, fromJob);
    PrtJob job;
    for (const QString &step : steps) {
        // split keeps empty parts, so "orientation::1" still has three with an empty value in the
        // middle. The size check catches a step with a missing or an extra colon.
        const QStringList p = step.split(QLatin1Char(':'));
        QCOMPARE(p.size(), 3);
        const QString &op = p.at(0);
        const QString &value = p.at(1);
        const bool asDefault = p.at(2) == QLatin1String("1");
        // In a config step the third part is the text of the setting, not the default mark, so
        // asDefault means nothing there.
        if (op == QLatin1String("config"))
            mInstance->setDefaultValue(value, p.at(2));
        else if (op == QLatin1String("orientation"))
            job.setOrientation(value, asDefault);
        else if (op == QLatin1String("papersize"))
            job.setPaperSize(value, asDefault);
        else if (op == QLatin1String("rotate"))
            job.setRotate(value, asDefault);
        else if (op == QLatin1String("fitpage"))
            job.setFitPage(value, asDefault);
        else if (op == QLatin1String("duplex"))
            job.setDuplex(value);
        else if (op == QLatin1String("printchain"))
            job.setPrintChain(value);
        else if (op == QLatin1String("output"))
            job.setOutputFormat(value);
        else if (op == QLatin1String("print"))
            job.setPrintFlag(value);
        else if (op == QLatin1String("mail"))
            job.setMailFlag(value);
        else if (op == QLatin1String("copyto"))
            job.setCopyToFlag(value);
        else
            QFAIL(qPrintable(op));
    }
    const QHash<QString, int> values{{"orientation", job.getOrientation()}, {"papersize", job.getPaperSize()},
                                     {"rotate", job.getRotate()},           {"fitpage", job.getFitPage()},
                                     {"duplex", job.getDuplex()},           {"printchain", job.getPrintChain()},
                                     {"output", job.getOutputFormat()},     {"flags", job.getOutputFlags()}};
    // Needed because value gives 0 for an unknown key. A misspelt field name would otherwise pass
    // in the rows that expect 0.
    QVERIFY(values.contains(field));
    QCOMPARE(values.value(field), expected);
    QCOMPARE(job.getPrintSettingsFromJob(), fromJob);
}

// Each step is "state@ms": the clock moves by ms, then the state is set.
void tst_PrtJob::stageTimings_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("timings"); // download, wait, transform, print
    QTest::addColumn<QString>("text");
    // The clock stands at 5, 105, 110, 160, 360 and 390 ms at the six states. Download runs from
    // creation to 105, waiting from 105 to 160, transforming to 360 and printing to 390. The total
    // in the text is 105 + 200 + 30 = 335, so the 55 ms of waiting are left out of it.
    QTest::newRow("every stage") << QStringList{"1000@5", "1001@100", "1003@5", "1004@50", "1005@200", "2000@30"}
                                 << QList<int>{105, 55, 200, 30}
                                 << "Total 335ms Download 105ms Handling/Transform 200ms Print 30ms";
    // State 1004 is skipped, so nothing ends the waiting and it stays 0. The transform time then
    // reaches back to the end of the download: from 100 to 150 ms is 50.
    QTest::newRow("handling straight to printing")
        << QStringList{"1001@100", "1003@10", "1005@40", "2000@5"} << QList<int>{100, 0, 50, 5}
        << "Total 155ms Download 100ms Handling/Transform 50ms Print 5ms";
    // States 1005 and 2000 do not occur. The print time runs from 120 ms, where 1004 ended the
    // waiting, to the end at 190 ms, which gives 70. State 1007 at 150 ms does not start a new
    // stage.
    QTest::newRow("no printing: print time from the last timed stage")
        << QStringList{"1001@100", "1004@20", "1007@30", "2001@40"} << QList<int>{100, 20, 0, 70}
        << "Total 170ms Download 100ms Handling/Transform 0ms Print 70ms";
    // No stage was closed before the end, so the print time counts from the job's creation: 1 + 9
    // = 10 ms, and the download stays 0.
    QTest::newRow("finished from download") << QStringList{"1000@1", "2001@9"} << QList<int>{0, 0, 0, 10}
                                            << "Total 10ms Download 0ms Handling/Transform 0ms Print 10ms";
}

void tst_PrtJob::stageTimings()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, timings);
    QFETCH(QString, text);
    PrtJob job;
    for (const QString &step : steps) {
        const QStringList p = step.split(QLatin1Char('@'));
        // The clock moves before the state is set, so the number in a step is the time that passed
        // before the job entered that state.
        mClock->advance(p.at(1).toInt());
        job.setState(PrtJob::State(p.at(0).toInt()));
    }
    QCOMPARE((QList<int>{job.getDownloadMs(), job.getWaitMs(), job.getTransformMs(), job.getPrintMs()}), timings);
    QCOMPARE(job.getTimingText(), text);
    // The rows end in state 2000 or 2001, and entering either of them stamps the finishing time
    // with the clock's current value.
    QCOMPARE(job.getFinished(), mClock->now());
}

void tst_PrtJob::stateNames_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("name");
    QTest::newRow("undefined") << -1 << "Undefined";
    QTest::newRow("ready") << 1001 << "Ready";
    QTest::newRow("wait") << 1002 << "WaitForHandling";
    QTest::newRow("copying") << 1007 << "CopyingTo";
    QTest::newRow("partially finished") << 1500 << "Partially Finished";
    QTest::newRow("finished with error") << 2001 << "Finished with Error";
    // A number without a name is still stored as it is, as the check on getState shows; only its
    // text falls back to "Undefined".
    QTest::newRow("a value not in the table") << 1234 << "Undefined";
}

void tst_PrtJob::stateNames()
{
    QFETCH(int, state);
    QFETCH(QString, name);
    PrtJob job;
    job.setState(PrtJob::State(state));
    QCOMPARE(job.getState(), state);
    QCOMPARE(job.getStateName(), name);
}

void tst_PrtJob::errorTypes_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QList<int>{} << "No Error";
    // The types are set as 16 and then 1, yet the text lists the download first. It follows the
    // order of the bits and not the order in which the errors came.
    QTest::newRow("download and print") << QList<int>{16, 1} << "Download Error / Print Error";
    // The types are joined as bits and not added. Adding 64 twice would give 128, which is the
    // merge error.
    QTest::newRow("the same twice") << QList<int>{64, 64} << "CopyToOrder Error";
    QTest::newRow("all") << QList<int>{1, 2, 4, 8, 16, 32, 64, 128}
                         << "Download Error / Settings Error / Handling Error / Transformation Error / Print Error / "
                            "Mail Error / CopyToOrder Error / Merge PDF Error";
}

void tst_PrtJob::errorTypes()
{
    QFETCH(QList<int>, types);
    QFETCH(QString, text);
    PrtJob job;
    for (int t : types)
        job.setError(PrtJob::ErrorType(t), QStringLiteral("failed %1").arg(t));
    QCOMPARE(job.getErrorTypesText(), text);
    // The types pile up while the last message replaces the one before it. A job without errors is
    // left out because it has no message to compare.
    if (!types.isEmpty())
        QCOMPARE(job.getLastError(), QStringLiteral("failed %1").arg(types.last()));
}

void tst_PrtJob::errorWithoutMessage()
{
    PrtJob job = makeJob("INV", "Q1", 42, true);
    job.setError(PrtJob::MailError, QStringLiteral("first"));
    QCOMPARE(job.getFeedbackEntryCount(), 1);
    // An error without a message still sets its bit, so 32 for mail and 16 for print give 48. It
    // also clears the last error text, but adds no feedback entry, which would have nothing to
    // say.
    job.setError(PrtJob::PrintError, QString());
    QCOMPARE(job.getErrorTypes(), 48);
    QCOMPARE(job.getLastError(), QString());
    QCOMPARE(job.getFeedbackEntryCount(), 1);
}

void tst_PrtJob::copiesShareTheirParts()
{
    // The owner is declared first and so destroyed last. The copy below lives on the stack and
    // takes this parent over; if the owner went first, it would delete a child that was not made
    // with new.
    QObject owner;
    auto original = std::make_unique<PrtJob>(true, &owner);
    original->setLayout("INV");
    original->setOutq("Q1");
    original->getXmlData().setData("<xml/>");
    // The print time is the one value here that a copy does not take over, which the check on the
    // copy's null time confirms.
    original->setPrintTime(kStart);
    // The error message adds the first feedback entry. Together with the one the copy adds further
    // down, the original then counts 2.
    original->setError(PrtJob::PrintError, QStringLiteral("printer gone"));
    QVERIFY(original->openPrtJobLogFile(QString()));

    PrtJob copy(*original);
    QCOMPARE(copy.parent(), &owner);
    QVERIFY(copy.getPrintTime().isNull());
    QCOMPARE(copy.getLayout(), QByteArray("INV"));
    // Both jobs refer to the same buffer and the bytes are not duplicated. That is why result data
    // set through the copy shows up in the original on the next lines.
    QVERIFY(copy.getXmlData().sharesWith(original->getXmlData()));
    copy.getResultData().setData("%PDF");
    QCOMPARE(original->getResultData().data(), QByteArray("%PDF"));
    copy.addFeedbackEntry(0, QStringLiteral("done"));
    QCOMPARE(original->getFeedbackEntryCount(), 2);
    QCOMPARE(copy.getLogFileName(), original->getLogFileName());

    // Plain values are the copy's own.
    copy.setPrinter(QStringLiteral("P2"));
    QCOMPARE(original->getPrinter(), QString());

    // Dropping a section lets go of this copy's handle only.
    copy.dropXmlData();
    QCOMPARE(original->getXmlData().data(), QByteArray("<xml/>"));
    QVERIFY(copy.getXmlData().isEmpty());

    // The name is kept because the original is destroyed on the next line, while the file is still
    // to be read at the end.
    const QString logName = original->getLogFileName();
    original.reset();
    // The log, the feedback list and the result data outlive the job that set them up as long as a
    // copy holds them. The entry is written although the second argument is false, because a log
    // file already exists.
    copy.writeJobLogEntry({QStringLiteral("after the original")}, false);
    QVERIFY(copy.getStatusFeedbackData().contains("done"));
    QCOMPARE(copy.getResultData().data(), QByteArray("%PDF"));
    QVERIFY(ZavTest::readFile(logName).contains("after the original"));
}

void tst_PrtJob::copyInAnotherThreadHasNoParent()
{
    QObject owner;
    PrtJob job(false, &owner);
    job.setLayout("L");
    // Starts as something other than null, so the later comparison with null shows both that the
    // thread ran and that the copy has no parent.
    QObject *parentSeen = &owner;
    QByteArray layoutSeen;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // Qt does not allow a parent that lives in another thread. The copy constructor has to
        // notice this and leave the parent out, where a copy made in the owner's thread takes it
        // over.
        PrtJob copy(job);
        parentSeen = copy.parent();
        layoutSeen = copy.getLayout();
    }));
    thread->start();
    // The thread works on local variables by reference, so it must have ended before the function
    // goes on. The wait also makes its writes visible here without a lock.
    QVERIFY(thread->wait(10000));
    QCOMPARE(parentSeen, nullptr);
    QCOMPARE(layoutSeen, QByteArray("L"));
}

namespace {
class JobSender : public QObject
{
    Q_OBJECT
signals:
    // The job is passed by value, so a queued delivery carries a copy of its own with shared parts
    // and does not depend on the sender's job staying alive.
    void send(PrtJob job);
};
} // namespace

void tst_PrtJob::queuedSignalCarriesJob()
{
    // A queued connection can store its arguments only for a registered type. The name and the
    // type have to lead to the same id.
    QCOMPARE(QMetaType::type("PrtJob"), qMetaTypeId<PrtJob>());
    QThread thread;
    JobSender sender;
    sender.moveToThread(&thread);
    thread.start();
    QByteArray layout;
    QByteArray result;
    SharedByteArray shared;
    QObject receiver;
    // The receiver as context makes the function run in the receiver's thread. The signal is
    // emitted in the other thread, so the automatic connection queues the job and does not call
    // straight through.
    connect(&sender, &JobSender::send, &receiver, [&](PrtJob job) {
        layout = job.getLayout();
        result = job.getResultData().data();
        shared = job.getResultData();
    });
    PrtJob job = makeJob("INV");
    job.getResultData().setData("bytes");
    // Queued to the sender, this function runs in the thread the sender was moved to. It holds its
    // own copy of the job, while the sender is held by reference and must live until the thread
    // has ended.
    QMetaObject::invokeMethod(&sender, [&sender, job] { emit sender.send(job); }, Qt::QueuedConnection);
    // The slot waits in this thread's event queue, so the check has to let events run until the
    // layout has arrived. A plain comparison would come too early.
    ZAV_TRY_COMPARE(layout, QByteArray("INV"));
    QCOMPARE(result, QByteArray("bytes"));
    QVERIFY(shared.sharesWith(job.getResultData()));
    // Ends the event loop of the thread and waits for it, because destroying a QThread that still
    // runs aborts the program.
    thread.quit();
    QVERIFY(thread.wait(10000));
}

// ---------------------------------------------------------------------------------------------

void tst_PrtJob::feedbackInactive()
{
    // Without feedback the job drops entries at once, also those that setError would add, and
    // sends no signal. What remains is the log line that says why nothing went out.
    PrtJob job = makeJob();
    QSignalSpy spy(&job, &PrtJob::signSendFeedbackData);
    job.addFeedbackEntry(1, QStringLiteral("error"));
    job.setError(PrtJob::PrintError, QStringLiteral("failed"));
    QCOMPARE(job.getFeedbackEntryCount(), 0);
    job.triggerStatusFeedback();
    QCOMPARE(spy.count(), 0);
    QVERIFY(logText().contains(
        QStringLiteral("Feedback Channel is not supported or deactivated. Do not send data to KRT.")));
}

void tst_PrtJob::feedbackHeldBackUntilOutcome()
{
    PrtJob job = makeJob("INV", "Q1", 42, true);
    // State 2 is mere information. The document stays empty until an entry with 0 for success or 1
    // for an error gives the job an outcome, but the entry is kept and counted meanwhile.
    job.addFeedbackEntry(2, QStringLiteral(" Output type is PDF."));
    QVERIFY(job.getStatusFeedbackData().isEmpty());
    QCOMPARE(job.getFeedbackEntryCount(), 1);
    QSignalSpy spy(&job, &PrtJob::signSendFeedbackData);
    job.triggerStatusFeedback();
    // An empty document still goes out; the job list drops it.
    QCOMPARE(spy.count(), 1);
    QVERIFY(spy.at(0).at(0).toByteArray().isEmpty());
}

void tst_PrtJob::feedbackDocument_data()
{
    QTest::addColumn<QByteArray>("outq");
    QTest::addColumn<quint32>("chainPart");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QByteArray>("document");

    // Builds one expected entry. The time is that of the unmoved fake clock, and the message
    // starts with the job's id without its trailing blank, followed by a colon.
    auto entry = [](int state, const char *id, const char *text) {
        return QByteArray("   <LOGENTRY>\n"
                          "    <TIMESTAMP>2026-03-04 05:06:07</TIMESTAMP>\n"
                          "    <STATE>") +
               QByteArray::number(state) + "</STATE>\n    <MESSAGE>" + id + ": " + text +
               "</MESSAGE>\n"
               "   </LOGENTRY>\n";
    };
    auto document = [](const char *outq, int global, const QByteArray &entries) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<KRTSRVRQS>\n"
                          " <RESPONSE>\n"
                          "  <PRTJOBSTATUS>\n"
                          "   <PRTJOBID>42</PRTJOBID>\n"
                          "   <OUTQ>") +
               outq + "</OUTQ>\n   <GLOBALSTATE>" + QByteArray::number(global) + "</GLOBALSTATE>\n" + entries +
               "  </PRTJOBSTATUS>\n"
               " </RESPONSE>\n"
               "</KRTSRVRQS>\n";
    };
    // The entries come in the order they were added. The global state is 1 because the error is
    // not undone by the success after it; in the next row information with a success gives 0.
    QTest::newRow("information, error, success")
        << QByteArray("Q1") << 0u << QList<int>{2, 1, 0}
        << document("Q1", 1,
                    entry(2, "INV-Q1-ID42", "message 0") + entry(1, "INV-Q1-ID42", "message 1") +
                        entry(0, "INV-Q1-ID42", "message 2"));
    QTest::newRow("information, success") << QByteArray("Q1") << 0u << QList<int>{2, 0}
                                          << document("Q1", 0,
                                                      entry(2, "INV-Q1-ID42", "message 0") +
                                                          entry(0, "INV-Q1-ID42", "message 1"));
    QTest::newRow("error stays after a success")
        << QByteArray("Q1") << 0u << QList<int>{1, 0}
        << document("Q1", 1, entry(1, "INV-Q1-ID42", "message 0") + entry(0, "INV-Q1-ID42", "message 1"));
    // The queue name appears twice, on its own and inside the id in front of the message. Both
    // places must be escaped or the document could not be parsed.
    QTest::newRow("output queue escaped")
        << QByteArray("Q&<1") << 0u << QList<int>{0}
        << document("Q&amp;&lt;1", 0, entry(0, "INV-Q&amp;&lt;1-ID42", "message 0"));
    QTest::newRow("chain part in the message")
        << QByteArray("Q1") << 2u << QList<int>{1}
        << document("Q1", 1, entry(1, "INV-Q1-ID42-002", "message 0"));
}

void tst_PrtJob::feedbackDocument()
{
    QFETCH(QByteArray, outq);
    QFETCH(quint32, chainPart);
    QFETCH(QList<int>, states);
    QFETCH(QByteArray, document);
    PrtJob job = makeJob("INV", outq.constData(), 42, true);
    job.setChainPart(chainPart);
    for (int i = 0; i < states.size(); ++i)
        job.addFeedbackEntry(states.at(i), QStringLiteral("message %1").arg(i));
    QSignalSpy spy(&job, &PrtJob::signSendFeedbackData);
    // Sending empties the list: the next call for the document returns nothing. That keeps an
    // entry from being reported twice.
    job.triggerStatusFeedback();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toByteArray(), document);
    QVERIFY(job.getStatusFeedbackData().isEmpty());
    // A later entry goes out with the outcome kept.
    job.addFeedbackEntry(2, QStringLiteral("late"));
    QVERIFY(job.getStatusFeedbackData().contains("late"));
}

void tst_PrtJob::feedbackFromAnotherThread()
{
    PrtJob job = makeJob("INV", "Q1", 42, true);
    // The outcome has to come first. Without it the documents fetched during the loop would be
    // empty and the two threads would hardly meet over the list.
    job.addFeedbackEntry(1, QStringLiteral("outcome"));
    const int added = 3000;
    // The copy shares the list of entries with the job, so one thread adds to the same list that
    // the other empties. It is made before the thread starts and stays in place until the thread
    // has ended.
    PrtJob copy(job);
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> writer(QThread::create([&copy, &done] {
        for (int i = 0; i < added; ++i)
            copy.addFeedbackEntry(2, QStringLiteral("entry %1").arg(i));
        done = true;
    }));
    writer->start();
    QList<QByteArray> documents;
    // Fetches documents as fast as it can while entries arrive. Each fetch takes out what is there
    // at that moment, so an entry belongs to exactly one document.
    while (!done)
        documents.append(job.getStatusFeedbackData());
    QVERIFY(writer->wait(30000));
    // Entries added after the last fetch in the loop are still in the list. With the writer
    // finished, this call collects the rest.
    documents.append(job.getStatusFeedbackData());
    QSet<QString> seen;
    int total = 0;
    for (const QByteArray &doc : qAsConst(documents)) {
        QDomDocument dom;
        // A fetch that found no new entry returns an empty document, which is no XML and has to be
        // passed over.
        if (doc.isEmpty())
            continue;
        QVERIFY(dom.setContent(doc));
        const QDomNodeList messages = dom.elementsByTagName(QStringLiteral("MESSAGE"));
        for (int i = 0; i < messages.size(); ++i) {
            ++total;
            seen.insert(messages.at(i).toElement().text());
        }
    }
    // The total would be too high if an entry went out twice, and the number of different messages
    // too low if one was lost. Both must be 3001: the 3000 added and the outcome.
    QCOMPARE(total, added + 1);
    QCOMPARE(seen.size(), added + 1);
}

// ---------------------------------------------------------------------------------------------

void tst_PrtJob::writerFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expectedFolder"); // below the plug-in folder unless absolute
    // Without a folder the kind gives its name to the folder, so an XML document goes to "XML"
    // below the plug-in folder.
    QTest::newRow("empty folder is the kind's folder") << "" << "XML" << "XML";
    QTest::newRow("relative folder") << "out" << "XSL" << "out";
    // The path is tidied as text: "a/.." cancels out and the doubled slash goes. The returned path
    // is this short form, and no folder "a" is needed.
    QTest::newRow("relative folder cleaned") << "./a/../out//sub" << "XSL" << "out/sub";
    QTest::newRow("absolute folder") << "@abs/deep" << "XML" << "@abs/deep";
}

void tst_PrtJob::writerFolders()
{
    QFETCH(QString, folder);
    QFETCH(QString, kind);
    QFETCH(QString, expectedFolder);
    // The row's name makes the absolute folder its own. Blanks are removed from that part only,
    // before it is joined to the temporary folder's path.
    const QString abs = mDir.filePath(QStringLiteral("absolute%1").arg(QTest::currentDataTag()).remove(' '));
    folder.replace(QLatin1String("@abs"), abs);
    expectedFolder.replace(QLatin1String("@abs"), abs);
    const QString expected =
        QDir::cleanPath((QDir::isAbsolutePath(expectedFolder) ? expectedFolder : mPlugin + '/' + expectedFolder) +
                        QStringLiteral("/a.xml"));
    QCOMPARE(PrtJob::writeToFile(QStringLiteral("a.xml"), "<a/>", folder, kind), expected);
    QCOMPARE(ZavTest::readFile(expected), QByteArray("<a/>"));
    // An empty array gives an empty file.
    QCOMPARE(PrtJob::writeToFile(QStringLiteral("a.xml"), QByteArray(), folder, kind), expected);
    QVERIFY(QFileInfo::exists(expected));
    QCOMPARE(QFileInfo(expected).size(), 0);
}

void tst_PrtJob::copyToNumbering_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("written");
    QTest::newRow("free name") << "out" << "a.pdf" << "COPYTO" << QStringList{} << "out/a.pdf";
    // The number goes in front of the extension, five digits wide, and counts up to the first free
    // name: a.pdf and a__00001.pdf are taken, so a__00002.pdf is written.
    QTest::newRow("a.pdf with a.pdf and a__00001.pdf present")
        << "out" << "a.pdf" << "COPYTO" << QStringList{"out/a.pdf", "out/a__00001.pdf"} << "out/a__00002.pdf";
    // The extension is recognised in capitals and keeps its spelling in the numbered name.
    QTest::newRow("upper-case extension") << "out" << "A.PDF" << "COPYTO" << QStringList{"out/A.PDF"}
                                          << "out/A__00001.PDF";
    QTest::newRow("text file") << "out" << "t.txt" << "COPYTO" << QStringList{"out/t.txt"} << "out/t__00001.txt";
    // Numbering depends on the file's extension as well as on the kind. A .raw file is replaced
    // even for COPYTO.
    QTest::newRow(".raw is replaced") << "out" << "r.raw" << "COPYTO" << QStringList{"out/r.raw"} << "out/r.raw";
    QTest::newRow(".pdf in a folder name is never numbered")
        << "out.pdf" << "b.raw" << "COPYTO" << QStringList{"out.pdf/b.raw"} << "out.pdf/b.raw";
    // The number is placed by the last extension of the file name. A search through the whole path
    // for ".pdf" would find the folder and change its name instead.
    QTest::newRow(".pdf in a folder name, number in the file name")
        << "out.pdf" << "b.txt" << "COPYTO" << QStringList{"out.pdf/b.txt"} << "out.pdf/b__00001.txt";
    QTest::newRow("kind XSL replaces") << "out" << "s.pdf" << "XSL" << QStringList{"out/s.pdf"} << "out/s.pdf";
}

void tst_PrtJob::copyToNumbering()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QStringList, present);
    QFETCH(QString, written);
    for (const QString &p : present)
        QVERIFY(ZavTest::writeFile(mPlugin + '/' + p, "old"));
    const QString path = PrtJob::writeToFile(name, "new", folder, kind);
    QCOMPARE(path, mPlugin + '/' + written);
    QCOMPARE(ZavTest::readFile(path), QByteArray("new"));
    // Files that were there before must keep their content, apart from the one that was meant to
    // be replaced.
    for (const QString &p : present) {
        if (mPlugin + '/' + p != path)
            QCOMPARE(ZavTest::readFile(mPlugin + '/' + p), QByteArray("old"));
    }
    // Only the written file was added: no temporary file is left behind.
    QDir dir(QFileInfo(path).absolutePath());
    // Hidden files are counted too, since a temporary file may start with a dot. With a.pdf and
    // a__00001.pdf present there must be 3 files afterwards, and for the replaced r.raw still 1.
    QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden).size(), present.size() + (present.contains(written) ? 0 : 1));
}

void tst_PrtJob::writerOpenFailure()
{
    // A plain file stands where a folder is needed. Making a folder below it fails even for root,
    // which a mere lack of permission would not ensure.
    QVERIFY(ZavTest::writeFile(mPlugin + QStringLiteral("/plain"), "file"));
    for (const QString &kind : {QStringLiteral("XML"), QStringLiteral("COPYTO")}) {
        QCOMPARE(PrtJob::writeToFile(QStringLiteral("a.pdf"), "x", mPlugin + QStringLiteral("/plain/sub"), kind),
                 QString());
    }
    const QString log = logText();
    // One line for each of the two kinds. The path contains this row's own plug-in folder, so
    // lines of other tests in the shared log are not counted.
    QCOMPARE(count(log, QStringLiteral("File couldn't be written: ") + mPlugin + QStringLiteral("/plain/sub/a.pdf")),
             2);
    QVERIFY(log.contains(QStringLiteral("MKDIR false ") + mPlugin + QStringLiteral("/plain/sub")));
}

void tst_PrtJob::confinement_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written"); // below the root; empty: refused
    QTest::addColumn<QString>("reason");
    QTest::newRow("relative folder") << "out" << "a.pdf" << "out/a.pdf" << "";
    QTest::newRow("absolute folder inside") << "@root/in" << "a.pdf" << "in/a.pdf" << "";
    // Dots are judged by where the whole path ends and not refused outright. "x/../in" and
    // "sub/../a.pdf" come to in/a.pdf, though neither x nor sub exists.
    QTest::newRow("dots that stay inside") << "x/../in" << "sub/../a.pdf" << "in/a.pdf" << "";
    QTest::newRow("absolute folder outside") << "@outside" << "a.pdf" << "" << "leaves the folder";
    QTest::newRow("folder with ..") << "../escape" << "a.pdf" << "" << "leaves the folder";
    QTest::newRow("file name with ..") << "out" << "../../a.pdf" << "" << "leaves the folder";
    // On Linux a backslash is an ordinary character in a name. It is treated as a separator all
    // the same, so the two steps up are found and refused.
    QTest::newRow("backslashes with ..") << "out" << "..\\..\\a.pdf" << "" << "leaves the folder";
    QTest::newRow("drive letter") << "C:\\temp" << "a.pdf" << "" << "drive letter";
    QTest::newRow("absolute file name") << "out" << "/tmp/a.pdf" << "" << "absolute";
    // Read as text, linkout/a.pdf lies below the root. The refusal rests on noticing that linkout
    // is a link; the next row reaches the same link through the file name.
    QTest::newRow("link out as folder") << "linkout" << "a.pdf" << "" << "link";
    QTest::newRow("link out inside the file name") << "out" << "../linkout/a.pdf" << "" << "link";
}

void tst_PrtJob::confinement()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(QString, reason);
    const QString root = mPlugin + QStringLiteral("/root");
    const QString outside = mPlugin + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(root));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QFile::link(outside, root + QStringLiteral("/linkout")));
    folder.replace(QLatin1String("@root"), root);
    folder.replace(QLatin1String("@outside"), outside);
    QString why;
    const QString path = PrtJob::writeToFileInside(root, name, "data", folder, QStringLiteral("COPYTO"), &why);
    if (written.isEmpty()) {
        QCOMPARE(path, QString());
        QVERIFY2(why.contains(reason), qPrintable(why));
        // A refusal must come before the write, so the folder that the link and the absolute path
        // lead to has to stay empty.
        QCOMPARE(QDir(outside).entryList(QDir::Files).size(), 0);
    } else {
        QCOMPARE(path, root + '/' + written);
        QCOMPARE(ZavTest::readFile(path), QByteArray("data"));
    }
}

void tst_PrtJob::copyToOutput_data()
{
    QTest::addColumn<QString>("cpyToDirSetting");
    QTest::addColumn<QString>("cpyToDir");
    QTest::addColumn<QString>("cpyToFile");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("written"); // below the plug-in folder; empty: nothing written
    QTest::addColumn<bool>("error");
    QTest::newRow("no folder: skipped") << "" << "" << "" << "PDF" << "" << false;
    // Without a file name the job's file-safe id is used, so the colon in the layout "IN:V"
    // becomes an underscore, and the output type adds .pdf.
    QTest::newRow("name from the id text, pdf")
        << "" << "out" << "" << "PDF" << "out/IN_V-Q1-ID42.pdf" << false;
    // The blanks around the given name are cut off, and P-LANG data gets the extension .txt.
    QTest::newRow("own name, raw data as txt") << "" << "out" << " doc " << "P-LANG" << "out/doc.txt" << false;
    // With the setting in place, the job's folder is taken as relative to "copies". In the
    // following row "../other" would leave that root and is refused as an error, not moved inside.
    QTest::newRow("inside the copy-to root") << "copies" << "day" << "" << "EXTPDF" << "copies/day/IN_V-Q1-ID42.pdf"
                                             << false;
    QTest::newRow("folder outside the copy-to root") << "copies" << "../other" << "" << "PDF" << "" << true;
    QTest::newRow("file name leaving the folder") << "" << "out" << "../../x" << "PDF" << "" << true;
}

void tst_PrtJob::copyToOutput()
{
    QFETCH(QString, cpyToDirSetting);
    QFETCH(QString, cpyToDir);
    QFETCH(QString, cpyToFile);
    QFETCH(QString, output);
    QFETCH(QString, written);
    QFETCH(bool, error);
    if (!cpyToDirSetting.isEmpty())
        mInstance->setDefaultValue(QStringLiteral("CpyToDir"), cpyToDirSetting);
    PrtJob job = makeJob("IN:V", "Q1", 42, true);
    job.setOutputFormat(output);
    job.setCpyToDir(cpyToDir);
    job.setCpyToFile(cpyToFile);
    job.getResultData().setData("%PDF-1.4");
    // A document written is named at the level a profile gets by default.
    const int level = LogModule::getCurrentLevel();
    if (!written.isEmpty())
        LogModule::setCurrentLevel(WARNING);
    const QString path = job.writeCopyToOutput();
    LogModule::setCurrentLevel(LOGLEVEL(level));
    if (written.isEmpty()) {
        QCOMPARE(path, QString());
    } else {
        QCOMPARE(path, mPlugin + '/' + written);
        QCOMPARE(ZavTest::readFile(path), QByteArray("%PDF-1.4"));
        // The log says where the document went.
        QVERIFY(logText().contains(QStringLiteral("IN:V-Q1-ID42 CopyTo: the document was written to ") + path));
    }
    QCOMPARE(job.getErrorTypes(), error ? int(PrtJob::CopyToOrderError) : 0);
    // The document is held back until there is an outcome. This success entry releases it in the
    // rows without an error; in the others the error has already set the outcome, which the
    // success does not change.
    job.addFeedbackEntry(0, QStringLiteral("end"));
    const QByteArray doc = job.getStatusFeedbackData();
    QCOMPARE(doc.contains("Successfully saved print job to file"), !written.isEmpty());
    // The job's tag in the text, without the blank the log tag ends with.
    QCOMPARE(doc.contains("Saving PDF (CopyTo order) for print job IN:V-Q1-ID42 failed."), error);
    // The id text ends with a blank, so putting it into a sentence unchanged would leave two in a
    // row.
    QVERIFY(!doc.contains("IN:V-Q1-ID42  "));
    const QString log = logText();
    if (error)
        QVERIFY(log.contains(QStringLiteral("IN:V-Q1-ID42 CopyTo target refused: ")));
    if (cpyToDir.isEmpty())
        QVERIFY(log.contains(QStringLiteral("IN:V-Q1-ID42 CopyTo Order skipped, no path was given")));
}

void tst_PrtJob::copyToAbsoluteFolder_data()
{
    QTest::addColumn<QString>("folder"); // "<outside>": a folder of the test's outside the copy-to root
    QTest::addColumn<QString>("refusal"); // empty: written there
    // Hand-over places elsewhere that the user may write: honoured, a missing one made.
    QTest::newRow("hand-over folder") << "<outside>/handover" << "";
    QTest::newRow("missing hand-over folder") << "<outside>/new/handover" << "";
    // The system's folders and the program's own, also through a link: refused.
    QTest::newRow("system folder") << "/usr/share/zavira-handover" << "lies in the system folder /usr";
    QTest::newRow("system state") << "/var/lib/zavira" << "lies in the system folder /var";
    QTest::newRow("root folder") << "/" << "lies in the system folder /";
    // The path itself lies in the temporary folder. It is refused because the link is followed to
    // /etc before the place is judged.
    QTest::newRow("link into the system") << "<outside>/etc-link/zavira" << "lies in the system folder /etc";
    QTest::newRow("the program's folder") << "<program>/handover" << "lies in the program's installation";
    QTest::newRow("not writable for the user") << "<outside>/readonly/handover" << "this user may not write in";
    QTest::newRow("a file, not a folder") << "<outside>/plain-file/handover" << "names a file, not a folder";
}

void tst_PrtJob::copyToAbsoluteFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, refusal);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QVERIFY(QDir().mkpath(outside.filePath(QStringLiteral("handover"))));
    QVERIFY(QFile::link(QStringLiteral("/etc"), outside.filePath(QStringLiteral("etc-link"))));
    QVERIFY(QDir().mkpath(outside.filePath(QStringLiteral("readonly"))));
    QVERIFY(QFile::setPermissions(outside.filePath(QStringLiteral("readonly")),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The write permission has to come back, or the temporary folder could not be cleared away.
    // The guard is declared after that folder and so runs before it is removed, on failed checks
    // as well.
    auto writable = qScopeGuard([&outside]() {
        QFile::setPermissions(outside.filePath(QStringLiteral("readonly")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    {
        QFile file(outside.filePath(QStringLiteral("plain-file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Root passes the permission check, so the refusal this row waits for would not come.
    if (folder.contains(QLatin1String("readonly")) && ::geteuid() == 0)
        QSKIP("root may write in any folder");
    folder.replace(QStringLiteral("<outside>"), outside.path());
    folder.replace(QStringLiteral("<program>"), QCoreApplication::applicationDirPath());
    PrtJob job = makeJob("INV", "OQ", 3, true);
    job.setOutputFormat(QStringLiteral("PDF"));
    job.setCpyToDir(folder);
    job.getResultData().setData("%PDF-1.4");
    QString path;
    {
        // The block limits the user's umask to the write. By the time the result is checked the
        // process has its own umask back.
        const UserUmask user("0022");
        path = job.writeCopyToOutput();
    }
    job.addFeedbackEntry(0, QStringLiteral("end"));
    const QByteArray doc = job.getStatusFeedbackData();
    if (refusal.isEmpty()) {
        QCOMPARE(path, QDir::cleanPath(folder) + QStringLiteral("/INV-OQ-ID3.pdf"));
        QCOMPARE(ZavTest::readFile(path), QByteArray("%PDF-1.4"));
        QCOMPARE(job.getErrorTypes(), 0);
        QCOMPARE(job.getWrittenDocument(), path);
        // A hand-over folder made for the document is made as the user makes folders.
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(QDir::cleanPath(folder)).constData(), &info), 0);
        // A new folder asks for 0777, and the user's 022 takes away the write bits for group and
        // others, which leaves 755. With the process's own 077 it would be 700.
        if (folder.contains(QLatin1String("/new/")))
            QCOMPARE(QString::number(info.st_mode & 0777, 8), QStringLiteral("755"));
        // The document is handed over: made as the user's umask makes files, not private.
        QCOMPARE(modeText(path), QStringLiteral("644"));
        QVERIFY(!QFileInfo::exists(mPlugin + QStringLiteral("/PRTJOBLOG")));
        return;
    }
    QCOMPARE(path, QString());
    QVERIFY(job.getWrittenDocument().isEmpty());
    QCOMPARE(job.getErrorTypes(), int(PrtJob::CopyToOrderError));
    // The cause, with the step's summary, where the window and the job's log take it from.
    QCOMPARE(job.getErrors().size(), 2);
    QVERIFY2(job.getErrors().at(0).startsWith(QLatin1String("CopyTo target refused: ")) &&
                 job.getErrors().at(0).contains(refusal),
             qPrintable(job.getErrors().join(QLatin1Char('\n'))));
    QCOMPARE(job.getErrors().at(1), QStringLiteral("Saving PDF (CopyTo order) for print job INV-OQ-ID3 failed."));
    QVERIFY2(doc.contains(refusal.toUtf8()), doc.constData());
    QVERIFY(logText().contains(QStringLiteral("INV-OQ-ID3 CopyTo target refused: ")));
    // A refused folder must not have been made on the way to the refusal.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/share/zavira-handover")));
    // The job's own log says it too.
    const QString jobLog = mPlugin + QStringLiteral("/PRTJOBLOG/INV-OQ-ID3.log");
    QCOMPARE(job.getLogFileName(), jobLog);
    const QByteArray jobLogText = ZavTest::readFile(jobLog);
    // The line break on both sides makes sure that the cause is a whole line of its own in the
    // log, without a prefix.
    QVERIFY2(jobLogText.contains('\n' + job.getErrors().at(0).toUtf8() + '\n'),
             jobLogText.constData());
    QVERIFY(jobLogText.contains("\nSaving PDF (CopyTo order) for print job INV-OQ-ID3 failed.\n"));
    QVERIFY(jobLogText.contains("ErrorTypes  : CopyToOrder Error\n"));
}

void tst_PrtJob::copyToFileMode_data()
{
    QTest::addColumn<QByteArray>("userMask"); // the umask found at the start; the program's is 077
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("defaultAcl");
    QTest::addColumn<int>("mode");
    // The copy-to folder is a hand-over place: its files get what new files of the user's get there.
    QTest::newRow("umask 022") << QByteArray("0022") << false << false << 0644;
    // The first document takes the plain name, so the one under test gets a number. The mode must
    // be right on that path too: 0666 less 002 is 0664.
    QTest::newRow("umask 002, under a numbered name") << QByteArray("0002") << true << false << 0664;
    // A user who keeps new files private keeps these so too.
    QTest::newRow("umask 077") << QByteArray("0077") << false << false << 0600;
    // A folder whose default ACL gives another group read and write: its files get that entry
    // (the umask does not count then).
    QTest::newRow("default ACL: another group reads and writes, umask 022") << QByteArray("0022") << false << true
                                                                             << 0660;
}

void tst_PrtJob::copyToFileMode()
{
    QFETCH(QByteArray, userMask);
    QFETCH(bool, taken);
    QFETCH(bool, defaultAcl);
    QFETCH(int, mode);
    const QString folder = mPlugin + QStringLiteral("/handover");
    // One above the process's own group gives a number that differs from the owning group. The
    // kernel stores it whether or not such a group exists.
    const quint32 otherGroup = quint32(::getgid()) + 1;
    const AclEntry groupEntry{ACL_GROUP, ACL_READ | ACL_WRITE, otherGroup};
    if (defaultAcl) {
        QVERIFY(QDir().mkpath(folder));
        const QList<AclEntry> acl{{ACL_USER_OBJ, ACL_READ | ACL_WRITE | ACL_EXECUTE, kNoId},
                                  {ACL_GROUP_OBJ, ACL_READ | ACL_EXECUTE, kNoId},
                                  groupEntry,
                                  {ACL_MASK, ACL_READ | ACL_WRITE | ACL_EXECUTE, kNoId},
                                  {ACL_OTHER, 0, kNoId}};
        if (!writeAcl(folder, "system.posix_acl_default", acl)) {
            // Some file systems have no ACLs, which says nothing about the writer, so the row is
            // skipped. Other causes fail the test.
            if (errno == ENOTSUP || errno == EOPNOTSUPP)
                QSKIP("the file system of the test's folder takes no ACLs");
            QFAIL(qPrintable(QStringLiteral("setting the folder's default ACL failed: ") + QString::fromLocal8Bit(strerror(errno))));
        }
    }
    const UserUmask user(userMask.constData());
    PrtJob job = makeJob();
    job.setOutputFormat(QStringLiteral("PDF"));
    job.setCpyToDir(QStringLiteral("handover"));
    job.getResultData().setData("%PDF-1.4");
    // Writes the same document once beforehand to occupy the plain name. Copy-to files are not
    // replaced, so the next call has to choose a__-style numbering with 00001.
    if (taken)
        QVERIFY(!job.writeCopyToOutput().isEmpty());
    const QString path = job.writeCopyToOutput();
    QVERIFY(!path.isEmpty());
    QCOMPARE(path.endsWith(QLatin1String("__00001.pdf")), taken);
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(QString::number(info.st_mode & 0777, 8), QString::number(mode, 8));
    if (defaultAcl) {
        // The file's own ACL: the group's entry taken over, and a mask (the group bits of the
        // mode asked for, within the folder's mask) that lets it through.
        const QList<AclEntry> access = readAcl(path, "system.posix_acl_access");
        QVERIFY2(access.contains(groupEntry), "the other group's entry is not in the file's ACL");
        // A named group's rights count only as far as the mask allows. The entry alone would not
        // prove access, so the mask must hold read and write too.
        QVERIFY2(access.contains(AclEntry{ACL_MASK, ACL_READ | ACL_WRITE, kNoId}),
                 "the file's ACL mask does not let the other group read and write");
    }
    // No temporary file is left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), taken ? 2 : 1);
}

void tst_PrtJob::handOverFolderInherits_data()
{
    QTest::addColumn<bool>("setGroupId");
    QTest::addColumn<bool>("defaultAcl");
    // A group's shared folder: what is made in it stays the group's.
    QTest::newRow("set-group-ID folder") << true << false;
    // A folder whose default ACL lets another group in: new folders take the ACL over whole.
    QTest::newRow("default ACL") << false << true;
}

void tst_PrtJob::handOverFolderInherits()
{
    QFETCH(bool, setGroupId);
    QFETCH(bool, defaultAcl);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString shared = outside.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    const AclEntry groupEntry{ACL_GROUP, ACL_READ | ACL_WRITE | ACL_EXECUTE, quint32(::getgid()) + 1};
    const QList<AclEntry> acl{{ACL_USER_OBJ, ACL_READ | ACL_WRITE | ACL_EXECUTE, kNoId},
                              {ACL_GROUP_OBJ, ACL_READ | ACL_EXECUTE, kNoId},
                              groupEntry,
                              {ACL_MASK, ACL_READ | ACL_WRITE | ACL_EXECUTE, kNoId},
                              {ACL_OTHER, 0, kNoId}};
    // The leading 2 is the set-group-ID bit: what is made in the folder gets the folder's group,
    // and new folders get the bit as well.
    if (setGroupId)
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 02775), 0);
    if (defaultAcl && !writeAcl(shared, "system.posix_acl_default", acl)) {
        if (errno == ENOTSUP || errno == EOPNOTSUPP)
            QSKIP("the file system of the test's folder takes no ACLs");
        QFAIL(qPrintable(QStringLiteral("setting the folder's default ACL failed: ") + QString::fromLocal8Bit(strerror(errno))));
    }
    PrtJob job = makeJob("INV", "OQ", 5);
    job.setOutputFormat(QStringLiteral("PDF"));
    // Two levels are missing, "new" and "handover". Both must inherit, which would go wrong if
    // rights were set on the last folder alone.
    job.setCpyToDir(shared + QStringLiteral("/new/handover"));
    job.getResultData().setData("%PDF-1.4");
    QString path;
    {
        const UserUmask user("0022");
        path = job.writeCopyToOutput();
    }
    QCOMPARE(path, shared + QStringLiteral("/new/handover/INV-OQ-ID5.pdf"));
    for (const QString &folder : {shared + QStringLiteral("/new"), shared + QStringLiteral("/new/handover")}) {
        // The bit is inherited and the rest is 0777 less the user's 022, so 2755. A later chmod
        // with plain 755 could lose the leading 2.
        if (setGroupId)
            QCOMPARE(modeText(folder), QStringLiteral("2755"));
        if (defaultAcl) {
            // The other group's entry, with a mask that lets it through, and the default passed on.
            const QList<AclEntry> access = readAcl(folder, "system.posix_acl_access");
            QVERIFY2(access.contains(groupEntry), qPrintable(folder));
            QVERIFY2(access.contains(AclEntry{ACL_MASK, ACL_READ | ACL_WRITE | ACL_EXECUTE, kNoId}),
                     qPrintable(QStringLiteral("the mask of %1 keeps the other group out").arg(folder)));
            // Compares the whole list in its order. A folder passes its default ACL on unchanged,
            // so what is made deeper down later gets the same rights.
            QVERIFY(readAcl(folder, "system.posix_acl_default") == acl);
        }
    }
    if (defaultAcl) {
        const QList<AclEntry> access = readAcl(path, "system.posix_acl_access");
        QVERIFY(access.contains(groupEntry));
        QVERIFY(access.contains(AclEntry{ACL_MASK, ACL_READ | ACL_WRITE, kNoId}));
        QCOMPARE(modeText(path), QStringLiteral("660"));
    } else {
        QCOMPARE(modeText(path), QStringLiteral("644"));
    }
}

void tst_PrtJob::handOverFolderHeldOnce_data()
{
    QTest::addColumn<QString>("opened"); // below the test's folder; what is missing is made after the swap
    QTest::addColumn<QString>("written"); // where the document lands, below the test's folder
    // The folder is held by what was opened and not by its name. After "handover" is renamed to
    // "moved", the document must land in moved/a.pdf; the next row also makes the missing "new"
    // there.
    QTest::newRow("found folder") << "handover" << "moved/a.pdf";
    QTest::newRow("folder made after the swap") << "handover/new" << "moved/new/a.pdf";
}

void tst_PrtJob::handOverFolderHeldOnce()
{
    QFETCH(QString, opened);
    QFETCH(QString, written);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QVERIFY(QDir().mkpath(outside.filePath(QStringLiteral("handover"))));
    QVERIFY(QDir().mkpath(outside.filePath(QStringLiteral("elsewhere"))));
    TyphorInternal::CopyToFolder folder;
    QString why;
    // Checks the place and opens what exists of it. A missing part is not made yet, since that is
    // left to makeMissing after the swap.
    QVERIFY2(folder.openHandOver(outside.filePath(opened), &why), qPrintable(why));
    // The resolved path follows links in the temporary folder's own path and includes the part
    // that does not exist yet.
    QCOMPARE(folder.resolvedPath(), QFileInfo(outside.path()).canonicalFilePath() + QLatin1Char('/') + opened);
    // Checked; then the folder is swapped for a link to another place.
    QVERIFY(QDir().rename(outside.filePath(QStringLiteral("handover")), outside.filePath(QStringLiteral("moved"))));
    // From here the old name leads to "elsewhere". A step that looked the path up again would
    // follow this link.
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("elsewhere")), outside.filePath(QStringLiteral("handover"))));
    // Succeeds as well when nothing is missing, as in the first row, so it can be called without
    // asking first.
    QVERIFY2(folder.makeMissing(&why), qPrintable(why));
    QString name;
    int error = 0;
    QVERIFY(folder.create(QStringLiteral("a.pdf"), "%PDF", &name, &error));
    QCOMPARE(name, QStringLiteral("a.pdf"));
    QCOMPARE(ZavTest::readFile(outside.filePath(written)), QByteArray("%PDF"));
    // Neither a file nor a folder may turn up behind the link, hidden ones included. This covers a
    // folder made through the old name even if the document itself landed correctly.
    QCOMPARE(QDir(outside.filePath(QStringLiteral("elsewhere"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void tst_PrtJob::handOverInFolderOfEveryone_data()
{
    QTest::addColumn<QString>("present"); // what is in the /tmp-like folder as "handover"
    QTest::addColumn<QString>("refusal"); // empty: written there
    QTest::newRow("missing: made") << "" << "";
    QTest::newRow("the user's own folder") << "own folder" << "";
    // Made first, or put in place, by another user.
    QTest::newRow("another user's folder") << "nobody's folder" << "belongs to another user";
    // The link is judged by its own owner, before what it points to is used.
    QTest::newRow("another user's link to a folder") << "nobody's link" << "belongs to another user";
}

void tst_PrtJob::handOverInFolderOfEveryone()
{
    QFETCH(QString, present);
    QFETCH(QString, refusal);
    const bool another = present.startsWith(QLatin1String("nobody"));
    // Giving a file to another user needs root, so these two rows are skipped for others.
    if (another && ::geteuid() != 0)
        QSKIP("only root can give a folder to another user");
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString everyone = outside.filePath(QStringLiteral("everyone"));
    const QString handover = everyone + QStringLiteral("/handover");
    const QString target = outside.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(everyone));
    // Everyone may write, and the sticky bit lets users remove or rename only what is theirs, as
    // in /tmp. In such a folder another user may have taken the name first.
    QCOMPARE(::chmod(QFile::encodeName(everyone).constData(), 01777), 0);
    QVERIFY(QDir().mkpath(target));
    // The target is open to all, so the refusal cannot come from missing permission and must rest
    // on who owns the folder or the link.
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0777), 0);
    // The number Linux systems commonly give the user without rights. Here it merely has to differ
    // from the user running the test.
    const uid_t nobody = 65534;
    if (present == QLatin1String("own folder") || present == QLatin1String("nobody's folder"))
        QVERIFY(QDir().mkpath(handover));
    if (present == QLatin1String("nobody's folder")) {
        QCOMPARE(::chmod(QFile::encodeName(handover).constData(), 0777), 0);
        QCOMPARE(::chown(QFile::encodeName(handover).constData(), nobody, nobody), 0);
    }
    if (present == QLatin1String("nobody's link")) {
        QCOMPARE(::chown(QFile::encodeName(target).constData(), nobody, nobody), 0);
        QVERIFY(QFile::link(target, handover));
        // lchown changes the link itself, where chown would follow it to the target.
        QCOMPARE(::lchown(QFile::encodeName(handover).constData(), nobody, nobody), 0);
    }
    PrtJob job = makeJob("INV", "OQ", 6, true);
    job.setOutputFormat(QStringLiteral("PDF"));
    job.setCpyToDir(handover);
    job.getResultData().setData("%PDF-1.4");
    QString path;
    {
        const UserUmask user("0022");
        path = job.writeCopyToOutput();
    }
    if (refusal.isEmpty()) {
        QCOMPARE(path, handover + QStringLiteral("/INV-OQ-ID6.pdf"));
        QCOMPARE(ZavTest::readFile(path), QByteArray("%PDF-1.4"));
        return;
    }
    QCOMPARE(path, QString());
    QCOMPARE(job.getErrorTypes(), int(PrtJob::CopyToOrderError));
    QVERIFY2(job.getErrors().at(0).contains(refusal), qPrintable(job.getErrors().join(QLatin1Char('\n'))));
    const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    // A refusal must leave nothing behind, neither the document nor a temporary file, behind the
    // link or in the other user's folder.
    QCOMPARE(QDir(target).entryList(all), QStringList());
    if (present == QLatin1String("nobody's folder"))
        QCOMPARE(QDir(handover).entryList(all), QStringList());
}

// ---------------------------------------------------------------------------------------------

void tst_PrtJob::jobLogEntries()
{
    // The values are set right in columns of ten characters. This name has fifteen and must be
    // printed whole, pushing the rest of its line along.
    PrtJob job = makeJob("VERYLONGLAYOUT1", "Q1", 42);
    job.setJobNumber(7);
    job.setPrinter(QStringLiteral("LASER"));
    job.setVersion(QStringLiteral("V5"));
    // Print gives 1 and copy-to gives 8, which appear in the log as the value 9 beside "Order".
    job.setPrintFlag(QStringLiteral("ENABLED"));
    job.setCopyToFlag(QStringLiteral("ENABLED"));
    job.setOutputFormat(QStringLiteral("PDF"));
    job.setFitPage(QStringLiteral("true"), true);
    job.addAttachedFile("a.pdf");
    job.addAttachedFile("b.pdf");
    job.getXmlData().setData("<data>\n<row/></data>");
    job.getResultData().setData("%PDF");
    // The message set below contains this value. The file must show eight asterisks in its place,
    // a fixed number that does not tell its length, while getLogMessages returns the text as it
    // was given.
    job.setMailAuthPwd(QStringLiteral("s3cret"));
    // State Ready ends the download stage, so these 1500 ms appear in the timing line of both
    // entries.
    mClock->advance(1500);
    job.setState(PrtJob::Ready);
    job.setError(PrtJob::PrintError, QStringLiteral("Printer s3cret not found"));

    // No log file exists yet; writing the error creates it, with the header line that starts the
    // expected text.
    job.writeLastErrorToJobLog();
    job.writeJobLogEntry({QStringLiteral("second"), QStringLiteral("line 2")}, false);
    QCOMPARE(job.getAttachedFiles().size(), 2);
    QCOMPARE(job.getLogMessages(), (QStringList{"Printer s3cret not found", "second", "line 2"}));

    const QString created = kStart.toString(Qt::TextDate);
    const QString now = mClock->now().toString(Qt::TextDate);
    // Builds one expected entry from its message lines and the two contents that differ. Job
    // values, timings and the empty XSL section are the same in both entries, since nothing
    // changes between the writes.
    auto entry = [&](const QStringList &lines, const QByteArray &xml, const QByteArray &result) {
        QByteArray e = "### PRTJOB ENTRY ####################################################################\n"
                       "Entry created: " +
                       now.toLatin1() +
                       "\n"
                       "### PRTJOB VALUES ###################################################################\n"
                       "ErrorTypes  : Print Error\n"
                       "State       : Ready\n"
                       "FOP Gen.    :          1\n"
                       "Layout      : VERYLONGLAYOUT1 Info      : VERYLONGLAYOUT1-Q1-ID42 \n"
                       "OUTQ        :         Q1 Printer   : LASER\n"
                       "ID          :          7 ID-KRT    : 42\n"
                       "Order       :          9 Output    : 0\n"
                       "Copy        :          1 Version   : V5\n"
                       "Orientation :         -2 Fit       : 1\n"
                       "Page rotate :          0 PaperSize : -1\n"
                       "Created : " +
                       created.rightJustified(15).toLatin1() +
                       "\n"
                       "mAttachedFiles: a.pdf\n"
                       "mAttachedFiles: b.pdf\n"
                       "### Log Message #####################################################################\n";
        for (const QString &l : lines)
            e += l.toLatin1() + '\n';
        e += "Total 0ms Download 1500ms Handling/Transform 0ms Print 0ms\n"
             "### XML CONTENT #####################################################################\n" +
             xml +
             "### XSL CONTENT #####################################################################\n"
             "### Result Data CONTENT #############################################################\n" +
             result + "### PRTJOB END ENTRY ################################################################\n";
        return e;
    };
    // The contents are dumped once. The second entry only points to the first, which keeps a job
    // with large data from filling its log with repeats.
    const QByteArray expected = "### PRT JOB LOB CREATED: " + now.toLatin1() + "\n" +
                                entry({"Printer ******** not found"}, "<data>\n<row/></data>\n", "%PDF\n") +
                                entry({"second", "line 2"}, "XML already logged above.\n",
                                      "Result Data already logged above.\n");
    const QString file = mPlugin + QStringLiteral("/PRTJOBLOG/VERYLONGLAYOUT1-Q1-ID42.log");
    QCOMPARE(job.getLogFileName(), file);
    QCOMPARE(ZavTest::readFile(file), expected);
}

void tst_PrtJob::jobLogDroppedWithoutLog()
{
    PrtJob job = makeJob();
    // False means that this entry alone is no reason to create a log. The message is still kept in
    // the job and no folder is made.
    job.writeJobLogEntry({QStringLiteral("progress")}, false);
    QVERIFY(!job.hasLogFile());
    QCOMPARE(job.getLogMessages(), QStringList{QStringLiteral("progress")});
    QVERIFY(!QFileInfo::exists(mPlugin + QStringLiteral("/PRTJOBLOG")));
    // A configured relative folder lies below the plug-in folder.
    mInstance->setDefaultValue(QStringLiteral("SaveJobLogOutputPath"), QStringLiteral("logs/jobs"));
    // True marks an entry that must be written, and the missing log is created for it with its
    // header.
    job.writeJobLogEntry({QStringLiteral("error")}, true);
    QCOMPARE(job.getLogFileName(), mPlugin + QStringLiteral("/logs/jobs/INV-Q1-ID42.log"));
    QVERIFY(ZavTest::readFile(job.getLogFileName()).startsWith("### PRT JOB LOB CREATED: "));
}

void tst_PrtJob::jobLogFolderCannotBeCreated()
{
    QVERIFY(ZavTest::writeFile(mPlugin + QStringLiteral("/plain"), "file"));
    // An absolute folder below a plain file cannot be made, so opening the log is bound to fail.
    mInstance->setDefaultValue(QStringLiteral("SaveJobLogOutputPath"), mPlugin + QStringLiteral("/plain/logs"));
    PrtJob job = makeJob("BROKEN");
    for (int i = 0; i < 3; ++i)
        job.writeJobLogEntry({QStringLiteral("entry %1").arg(i)}, true);
    PrtJob copy(job);
    // The copy shares the log of the job, including its failed state. The call finds a log in
    // place, returns true and adds no second message about opening.
    QVERIFY(copy.openPrtJobLogFile(QString()));
    const QString log = logText();
    // Three entries give three lines: one about opening and two about writing. The failed opening
    // is reported once and not again for later entries.
    QCOMPARE(count(log, QStringLiteral("BROKEN-Q1-ID42 Could not open print job log file: ")), 1);
    QCOMPARE(count(log, QStringLiteral("BROKEN-Q1-ID42 Could not write print job log file: ")), 2);
    // The messages stay in the job even though none of them reached a file.
    QCOMPARE(job.getLogMessages().size(), 3);
}

void tst_PrtJob::jobLogClosing_data()
{
    QTest::addColumn<bool>("withLog");
    QTest::newRow("with a log") << true;
    QTest::newRow("without a log") << false;
}

void tst_PrtJob::jobLogClosing()
{
    QFETCH(bool, withLog);
    // Separate layouts keep the rows apart in the shared log, so the check that a line is absent
    // looks only for this row's name.
    PrtJob job = makeJob(withLog ? "CLOSE1" : "CLOSE2");
    if (withLog)
        QVERIFY(job.openPrtJobLogFile(QString()));
    // Taken before closing, because the job gives up its log there and the file is read
    // afterwards.
    const QString file = job.getLogFileName();
    // Holds the same log, to show that closing it in one job lets go of that job's handle while
    // the copy keeps its own.
    PrtJob copy(job);
    job.closePrtJobLogFile();
    QVERIFY(!job.hasLogFile());
    const QString log = logText();
    if (withLog) {
        // The closing line is written at once, although the copy still has the log.
        QVERIFY(ZavTest::readFile(file).endsWith("File closure: " + mClock->now().toString(Qt::TextDate).toLatin1() +
                                                 "\n"));
        QVERIFY(copy.hasLogFile());
        QVERIFY(!log.contains(QStringLiteral("CLOSE1-Q1-ID42 Instance of print job log is unvalid")));
    } else {
        QVERIFY(log.contains(QStringLiteral("CLOSE2-Q1-ID42 Instance of print job log is unvalid, file: ")));
    }
}

// Builds a main function with a QCoreApplication and no window system. The application object is
// needed for the program's folder and for delivering queued signals.
QTEST_GUILESS_MAIN(tst_PrtJob)
#include "tst_prtjob.moc"
