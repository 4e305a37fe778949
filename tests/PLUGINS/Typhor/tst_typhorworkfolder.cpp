// The print manager's work folder for an installed (read-only) plug-in folder, for users whose
// own folders cannot take it. Each case runs in a child process of this program, as an ordinary
// user (the test run's own, or "nobody" when the tests run as root, so that neither permissions
// nor the root of the file system give way), with the case's environment; the child reports what
// it found on its standard output.
#include "logmodule.h"
#include "logfilethread.h"
#include "prtjob.h"
#include "threadprtjoblist.h"
#include "typhorctrl.h"
#include "zavconfig.h"
#include "zavprogramfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kProbeVariable[] = "ZAV_WORKFOLDER_PROBE";
const uint kNobody = 65534;

// The child: the plug-in folder is the probe variable's value; the logs go to ZAV_PROBE_LOGS.
// With ZAV_PROBE_PROFILE the print manager runs for that profile folder (ZAV_PROBE_PROFILE_NAME
// its name), as the loader starts it; with ZAV_PROBE_JOB it writes a job's copy-to output and
// job log, each holding that text. ZAV_PROBE_VERSION names the version (DEMO without it);
// ZAV_PROBE_START=1 settles the copy-to folder as an instance's start does, after
// ZAV_PROBE_STORED_CPYTODIR was stored as the instance's copy-to folder. With ZAV_START_UMASK
// the child takes the programs' private umask, noting that one as the user's.
int probe()
{
    if (qEnvironmentVariableIsSet("ZAV_START_UMASK"))
        ZAVProgramFolder::keepFilesPrivate();
    const QString plugin = qEnvironmentVariable(kProbeVariable);
    const QString logs = qEnvironmentVariable("ZAV_PROBE_LOGS");
    const QString profile = qEnvironmentVariable("ZAV_PROBE_PROFILE");
    if (profile.isEmpty())
        LogModule::init({{QStringLiteral("InstanceLogPath"), logs}, {QStringLiteral("logLevel"), 4}});
    QTextStream out(stdout);
    TyphorCTRL plugin_;
    plugin_.setPluginPath(plugin);
    ZAVConfig global(QDir(logs).filePath(QStringLiteral("global.xml")));
    ZAVConfig instance(QDir(logs).filePath(QStringLiteral("instance.xml")));
    instance.setDefaultGroupPrefix(QStringLiteral("Instances/TEST"));
    instance.setDefaultValue(QStringLiteral("FOPNumber"), 0);
    instance.setDefaultValue(QStringLiteral("FOPNumberGen2"), 0);
    plugin_.setConfig(&global, &instance);
    if (!profile.isEmpty()) {
        const QString version = qEnvironmentVariable("ZAV_PROBE_VERSION");
        global.setDefaultValue(QStringLiteral("Version"), version.isEmpty() ? QStringLiteral("DEMO") : version);
        global.setDefaultValue(QStringLiteral("Profilname"), qEnvironmentVariable("ZAV_PROBE_PROFILE_NAME"));
        instance.setDefaultValue(QStringLiteral("Logging/Level"), 4);
        plugin_.init({{QStringLiteral("ProfilePath"), profile + QLatin1Char('/')},
                      {QStringLiteral("InstanceLogPath"), logs}});
    }

    const QString work = TyphorCTRL::workPath();
    out << "WORK " << work << '\n';
    struct stat info;
    const bool there = !work.isEmpty() && ::stat(QFile::encodeName(work).constData(), &info) == 0 && S_ISDIR(info.st_mode);
    out << "FOLDER " << (there ? 1 : 0) << '\n';
    if (there) {
        out << "MODE " << QString::number(info.st_mode & 0777, 8) << '\n';
        out << "WRITABLE " << (::access(QFile::encodeName(work).constData(), W_OK | X_OK) == 0 ? 1 : 0) << '\n';
    }
    {
        ThreadPrtJobList list(ThreadPrtJobList::PRTMNG, QString());
        QSignalSpy critical(&list, &ThreadPrtJobList::reportCriticalError);
        out << "SETUP " << (list.setUpSetterlys() ? 1 : 0) << '\n';
        for (const QList<QVariant> &report : critical)
            out << "CRITICAL " << report.at(1).toInt() << ' ' << report.at(0).toString() << '\n';
    }
    const QString stored = qEnvironmentVariable("ZAV_PROBE_STORED_CPYTODIR");
    if (!stored.isEmpty())
        instance.setValue(QStringLiteral("Instances/TEST/CpyToDir"), stored);
    if (qEnvironmentVariable("ZAV_PROBE_START") == QLatin1String("1")) {
        TyphorCTRL::settleCopyToFolder(QStringLiteral("TEST"));
        out << "STORED " << instance.value(QStringLiteral("Instances/TEST/CpyToDir")).toString() << '\n';
    }
    const QString marker = qEnvironmentVariable("ZAV_PROBE_JOB");
    if (!marker.isEmpty()) {
        // A delivery note of the same output queue and number in every profile.
        PrtJob job;
        job.setLayout("NOTE");
        job.setOutq("OUTQ1");
        job.setSequenceNumber(7);
        job.setOutputFormat(QStringLiteral("PDF"));
        job.setCpyToDir(QStringLiteral("."));
        job.getResultData().setData(marker.toUtf8());
        out << "COPYTO " << job.writeCopyToOutput() << '\n';
        job.writeJobLogEntry({marker}, true);
        out << "JOBLOG " << QDir(work).filePath(QStringLiteral("PRTJOBLOG/NOTE-OUTQ1-ID7.log")) << '\n';
    }
    out << "ROOTDATA " << (QFileInfo::exists(QStringLiteral("/.local")) ? 1 : 0) << '\n';
    out.flush();
    plugin_.setConfig(nullptr, nullptr);
    LogFileThread::getInstance()->waitForFlushed();
    LogModule::deInit(true);
    return 0;
}

} // namespace

class tst_TyphorWorkFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void folderForAUserWithoutOwnFolders_data();
    void folderForAUserWithoutOwnFolders();
    void profilesKeepTheirFilesApart();
    void documentsFolderFollowsTheVersion();

private:
    // Runs the probe as the child's user with HOME (none when empty), the temporary folder and
    // the extra variables; what it found, and the log it wrote.
    QHash<QString, QString> runProbe(const QString &home, const QString &temp, const QString &logs,
                                     const QProcessEnvironment &extra, QString *log);
    // A folder the child's user may write in (the test's folders are private to this user).
    QString childFolder(const QString &name);

    QTemporaryDir mDir;
    QString mPlugin;
    bool mAsNobody = false;
    // The program the child runs, and the folder of the libraries it needs.
    QString mProgram;
    QString mLibraries;
};

void tst_TyphorWorkFolder::initTestCase()
{
    QVERIFY(mDir.isValid());
    QFile::setPermissions(mDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadOther | QFileDevice::ExeOther
                                           | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    mAsNobody = ::geteuid() == 0;
    if (mAsNobody && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("Running as root without setpriv: no ordinary user to run the cases as");
    mProgram = QCoreApplication::applicationFilePath();
    if (mAsNobody) {
        // The build may lie where the other user cannot go (a root's home is private): the child
        // runs a copy of this program, with copies of the libraries it has loaded from outside
        // the system's folders, from the test's own folder.
        mLibraries = mDir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(mLibraries));
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QStringList copied;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const int slash = line.indexOf('/');
            if (slash < 0)
                continue;
            const QString path = QString::fromLocal8Bit(line.mid(slash));
            if (!path.contains(QLatin1String(".so")) || path.startsWith(QLatin1String("/usr/"))
                || path.startsWith(QLatin1String("/lib")) || copied.contains(path))
                continue;
            copied << path;
            QVERIFY2(QFile::copy(path, QDir(mLibraries).filePath(QFileInfo(path).fileName())), qPrintable(path));
            // The loader looks for the library by its versioned name, a link beside the file.
            QDirIterator links(QFileInfo(path).absolutePath(), {QFileInfo(path).baseName() + QStringLiteral(".so*")},
                               QDir::Files | QDir::System);
            while (links.hasNext()) {
                const QFileInfo link(links.next());
                if (link.isSymLink() && link.canonicalFilePath() == QFileInfo(path).canonicalFilePath())
                    QVERIFY(QFile::link(QFileInfo(path).fileName(), QDir(mLibraries).filePath(link.fileName())));
            }
        }
        const QString program = QDir(mLibraries).filePath(QFileInfo(mProgram).fileName());
        QVERIFY(QFile::copy(mProgram, program));
        mProgram = program;
        QDirIterator it(mLibraries, QDir::Files);
        while (it.hasNext())
            QFile::setPermissions(it.next(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                 | QFileDevice::ReadOther | QFileDevice::ExeOther);
        QFile::setPermissions(mLibraries, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    // An installed plug-in folder: the user may read it, not write it.
    mPlugin = mDir.filePath(QStringLiteral("opt/PLUGINS/Typhor"));
    QVERIFY(QDir().mkpath(mPlugin));
    for (const QString &folder : {mDir.filePath(QStringLiteral("opt")), mDir.filePath(QStringLiteral("opt/PLUGINS")), mPlugin})
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

void tst_TyphorWorkFolder::cleanupTestCase()
{
    // The test's own folders go with it, whoever made what is in them.
    for (const QString &folder : {mDir.filePath(QStringLiteral("opt")), mDir.filePath(QStringLiteral("opt/PLUGINS")), mPlugin})
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDirIterator it(mDir.path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::setPermissions(it.next(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString tst_TyphorWorkFolder::childFolder(const QString &name)
{
    const QString path = mDir.filePath(name);
    if (!QDir().mkpath(path))
        return QString();
    // Every folder of the name is the child's, so that it may go through and write.
    QString part = name;
    for (;;) {
        const QString folder = mDir.filePath(part);
        if (mAsNobody && ::chown(QFile::encodeName(folder).constData(), kNobody, kNobody) != 0)
            return QString();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const int slash = part.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        part = part.left(slash);
    }
    return path;
}

QHash<QString, QString> tst_TyphorWorkFolder::runProbe(const QString &home, const QString &temp, const QString &logs,
                                                       const QProcessEnvironment &extra, QString *log)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {QStringLiteral("HOME"), QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_CONFIG_HOME"),
                                QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("XDG_RUNTIME_DIR")})
        environment.remove(name);
    if (!home.isEmpty())
        environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("TMPDIR"), temp);
    environment.insert(QLatin1String(kProbeVariable), mPlugin);
    environment.insert(QStringLiteral("ZAV_PROBE_LOGS"), logs);
    if (!mLibraries.isEmpty())
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), mLibraries);
    environment.insert(extra);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(logs);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString self = mProgram;
    if (mAsNobody)
        child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                                               QStringLiteral("--clear-groups"), QStringLiteral("--"), self});
    else
        child.start(self, QStringList());
    QHash<QString, QString> found;
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return found;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const int blank = line.indexOf(' ');
        if (blank > 0)
            found.insert(QString::fromUtf8(line.left(blank)), QString::fromUtf8(line.mid(blank + 1)));
    }
    QDirIterator it(logs, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            *log += QString::fromUtf8(file.readAll());
    }
    return found;
}

void tst_TyphorWorkFolder::folderForAUserWithoutOwnFolders_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<bool>("writableTemp");
    QTest::addColumn<QString>("expected");
    // The user's own data folder, as ever.
    QTest::newRow("home writable") << QStringLiteral("<home>") << true << QStringLiteral("home");
    // As for a system user ("nobody"): the stand-in cannot be made, so the private folder in the
    // temporary folder takes its place.
    QTest::newRow("home not writable") << QStringLiteral("/nonexistent") << true << QStringLiteral("temp");
    // Without HOME the stand-in would lie at the root of the file system.
    QTest::newRow("HOME unset") << QString() << true << QStringLiteral("temp");
    // Nowhere to write: the print manager does not start, and says why.
    QTest::newRow("HOME unset, temporary folder not writable") << QString() << false << QStringLiteral("none");
    // Another user made the name first (as root here; a link when the tests run as an ordinary
    // user): a private folder under a unique name takes its place.
    QTest::newRow("HOME unset, the temporary name taken") << QString() << true << QStringLiteral("unique");
}

void tst_TyphorWorkFolder::folderForAUserWithoutOwnFolders()
{
    QFETCH(QString, home);
    QFETCH(bool, writableTemp);
    QFETCH(QString, expected);
    static int number = 0;
    ++number;
    const QString logs = childFolder(QStringLiteral("logs%1").arg(number));
    QVERIFY(!logs.isEmpty());
    QString temp = mDir.filePath(QStringLiteral("tmp%1").arg(number));
    if (writableTemp) {
        temp = childFolder(QStringLiteral("tmp%1").arg(number));
        QVERIFY(!temp.isEmpty());
    } else {
        QVERIFY(QDir().mkpath(temp));
        QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                        | QFileDevice::ExeOther);
    }
    if (home == QLatin1String("<home>")) {
        home = childFolder(QStringLiteral("home%1").arg(number));
        QVERIFY(!home.isEmpty());
    }
    const uint uid = mAsNobody ? kNobody : uint(::geteuid());
    const QString taken = temp + QStringLiteral("/zavira-%1").arg(uid);
    if (expected == QLatin1String("unique")) {
        if (mAsNobody)
            QVERIFY(QDir().mkpath(taken));
        else
            QVERIFY(QFile::link(mDir.path(), taken));
    }

    QString log;
    const QHash<QString, QString> found = runProbe(home, temp, logs, QProcessEnvironment(), &log);
    QVERIFY(!found.isEmpty());
    const QString work = found.value(QStringLiteral("WORK"));
    const QString reported = QStringLiteral("WORK %1\nlog:\n%2").arg(work, log);
    // Never anything at the root of the file system.
    QCOMPARE(found.value(QStringLiteral("ROOTDATA")), QStringLiteral("0"));
    QVERIFY2(!work.startsWith(QLatin1String("/.local")), qPrintable(reported));

    const QString absolutePlugin = QDir::cleanPath(mPlugin);
    if (expected == QLatin1String("none")) {
        QVERIFY2(work.isEmpty(), qPrintable(reported));
        QCOMPARE(found.value(QStringLiteral("SETUP")), QStringLiteral("0"));
        QVERIFY2(found.value(QStringLiteral("CRITICAL")).startsWith(QLatin1String("-1 ")), qPrintable(reported));
        QVERIFY2(log.contains(QLatin1String("no folder for its files can be made")), qPrintable(reported));
        return;
    }
    if (expected == QLatin1String("unique")) {
        const QRegularExpression unique(QStringLiteral("^") + QRegularExpression::escape(taken)
                                        + QStringLiteral("-[A-Za-z0-9]{6}/WORK") + QRegularExpression::escape(absolutePlugin)
                                        + QStringLiteral("$"));
        QVERIFY2(unique.match(work).hasMatch(), qPrintable(reported));
        const QString made = work.left(taken.size() + 7);
        struct stat info;
        QCOMPARE(::lstat(QFile::encodeName(made).constData(), &info), 0);
        QCOMPARE(QString::number(info.st_mode & 0777, 8), QStringLiteral("700"));
        QCOMPARE(uint(info.st_uid), uid);
        QVERIFY2(log.contains(QLatin1String("this user's files go to ") + made), qPrintable(reported));
        // The name stays the other's.
        QVERIFY(mAsNobody ? QFileInfo(taken).isDir() : QFileInfo(taken).isSymLink());
        QCOMPARE(found.value(QStringLiteral("SETUP")), QStringLiteral("1"));
        return;
    }
    const QString base = expected == QLatin1String("home")
                             ? home + QStringLiteral("/.local/share/zavira/WORK")
                             : temp + QStringLiteral("/zavira-%1/WORK").arg(uid);
    QCOMPARE(work, QDir::cleanPath(base + absolutePlugin));
    QCOMPARE(found.value(QStringLiteral("FOLDER")), QStringLiteral("1"));
    QCOMPARE(found.value(QStringLiteral("WRITABLE")), QStringLiteral("1"));
    // The user's print data are the user's own.
    QCOMPARE(found.value(QStringLiteral("MODE")), QStringLiteral("700"));
    QCOMPARE(found.value(QStringLiteral("SETUP")), QStringLiteral("1"));
    QVERIFY2(!found.contains(QStringLiteral("CRITICAL")), qPrintable(reported));
    if (expected == QLatin1String("temp")) {
        QVERIFY2(log.contains(QLatin1String("files are written to ") + work), qPrintable(reported));
        QVERIFY2(log.contains(QLatin1String("ERROR")), qPrintable(reported));
    }
}

void tst_TyphorWorkFolder::profilesKeepTheirFilesApart()
{
    // One user, two profiles whose print managers load the one installed plug-in, each with a
    // delivery note of the same output queue and number.
    const QString home = childFolder(QStringLiteral("homeProfiles"));
    const QString temp = childFolder(QStringLiteral("tmpProfiles"));
    QVERIFY(!home.isEmpty() && !temp.isEmpty());
    QHash<QString, QHash<QString, QString>> found;
    QHash<QString, QString> profiles;
    for (const QString &name : {QStringLiteral("Test"), QStringLiteral("Production")}) {
        const QString profile = childFolder(QStringLiteral("homeProfiles/.local/share/zavira/PROFILES/") + name);
        const QString logs = childFolder(QStringLiteral("logsProfile") + name);
        QVERIFY(!profile.isEmpty() && !logs.isEmpty());
        profiles.insert(name, profile);
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("ZAV_PROBE_PROFILE"), profile);
        extra.insert(QStringLiteral("ZAV_PROBE_PROFILE_NAME"), name);
        extra.insert(QStringLiteral("ZAV_PROBE_JOB"), QStringLiteral("the delivery note of ") + name);
        QString log;
        found.insert(name, runProbe(home, temp, logs, extra, &log));
        QVERIFY2(!found.value(name).isEmpty(), qPrintable(log));
    }
    for (const QString &name : profiles.keys()) {
        const QHash<QString, QString> &values = found[name];
        // Each profile has its work folder, in its own folder, the user's alone.
        QCOMPARE(values.value(QStringLiteral("WORK")), profiles.value(name) + QStringLiteral("/WORK/Typhor"));
        QCOMPARE(values.value(QStringLiteral("MODE")), QStringLiteral("700"));
        QCOMPARE(values.value(QStringLiteral("SETUP")), QStringLiteral("1"));
        // Its job log holds its own job.
        const QByteArray jobLog = [&]() {
            QFile file(values.value(QStringLiteral("JOBLOG")));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY2(jobLog.contains(QByteArray("the delivery note of ") + name.toUtf8()), jobLog.constData());
        for (const QString &other : profiles.keys())
            if (other != name)
                QVERIFY(!jobLog.contains(QByteArray("the delivery note of ") + other.toUtf8()));
        // The printed document lies in the profile's documents folder, where the user finds it.
        QCOMPARE(values.value(QStringLiteral("COPYTO")),
                 home + QStringLiteral("/Documents/Zavira/DEMO@") + name + QStringLiteral("/NOTE-OUTQ1-ID7.pdf"));
        QFile document(values.value(QStringLiteral("COPYTO")));
        QVERIFY(document.open(QIODevice::ReadOnly));
        QCOMPARE(document.readAll(), QByteArray("the delivery note of ") + name.toUtf8());
    }
}

void tst_TyphorWorkFolder::documentsFolderFollowsTheVersion()
{
    // A profile's print manager of version 0.9, then 1.0 whose instance an earlier start had
    // given the 0.9 documents folder as its copy-to folder, then 2.0; an older installation's
    // output lies in the user's stand-in folder.
    const QString home = childFolder(QStringLiteral("homeVersions"));
    const QString temp = childFolder(QStringLiteral("tmpVersions"));
    const QString profile = childFolder(QStringLiteral("homeVersions/.local/share/zavira/PROFILES/Test"));
    const QString logs = childFolder(QStringLiteral("logsVersions"));
    const QString installation = childFolder(QStringLiteral("homeVersions/.local/share/zavira/WORK")
                                             + QDir::cleanPath(mPlugin) + QStringLiteral("/COPYTO"));
    QVERIFY(!home.isEmpty() && !temp.isEmpty() && !profile.isEmpty() && !logs.isEmpty() && !installation.isEmpty());
    auto run = [&](const QString &version, const QString &stored, QString *log) {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("ZAV_PROBE_PROFILE"), profile);
        extra.insert(QStringLiteral("ZAV_PROBE_PROFILE_NAME"), QStringLiteral("Test"));
        extra.insert(QStringLiteral("ZAV_PROBE_VERSION"), version);
        extra.insert(QStringLiteral("ZAV_PROBE_START"), QStringLiteral("1"));
        extra.insert(QStringLiteral("ZAV_PROBE_JOB"), QStringLiteral("printed by ") + version);
        extra.insert(QStringLiteral("ZAV_START_UMASK"), QStringLiteral("0022"));
        if (!stored.isEmpty())
            extra.insert(QStringLiteral("ZAV_PROBE_STORED_CPYTODIR"), stored);
        // Each run's log on its own.
        QDirIterator it(logs, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::remove(it.next());
        log->clear();
        return runProbe(home, temp, logs, extra, log);
    };
    const QString documents = home + QStringLiteral("/Documents");
    const QString earlier = QStringLiteral("Documents of earlier versions or installations lie in: ");
    auto earlierLine = [&earlier](const QString &log) {
        return log.mid(log.indexOf(earlier)).section(QLatin1Char('\n'), 0, 0);
    };
    QString log;

    // The first start makes the documents folder, as the user's umask makes folders; what is
    // below it for the print manager stays private.
    QVERIFY(!QFileInfo::exists(documents));
    QHash<QString, QString> found = run(QStringLiteral("0.9"), QString(), &log);
    QVERIFY2(!found.isEmpty(), qPrintable(log));
    const QString old = documents + QStringLiteral("/Zavira/0.9@Test");
    QCOMPARE(found.value(QStringLiteral("COPYTO")), old + QStringLiteral("/NOTE-OUTQ1-ID7.pdf"));
    struct stat info;
    for (const auto &[folder, mode] :
         {std::pair<QString, int>{documents, 0755}, std::pair<QString, int>{documents + QStringLiteral("/Zavira"), 0700},
          std::pair<QString, int>{old, 0700}}) {
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(QString::number(info.st_mode & 0777, 8), QString::number(mode, 8));
    }
    // Nothing stored: the folder is worked out at each start.
    QCOMPARE(found.value(QStringLiteral("STORED")), QString());

    // 1.0, with the folder an earlier start stored: the running version's folder; the stored
    // one forgotten and named once with the older installation's output.
    found = run(QStringLiteral("1.0"), old, &log);
    QVERIFY2(!found.isEmpty(), qPrintable(log));
    QCOMPARE(found.value(QStringLiteral("COPYTO")), documents + QStringLiteral("/Zavira/1.0@Test/NOTE-OUTQ1-ID7.pdf"));
    QCOMPARE(found.value(QStringLiteral("STORED")), QString());
    QCOMPARE(log.count(earlier), 1);
    QVERIFY2(earlierLine(log).contains(old) && earlierLine(log).contains(installation), qPrintable(log));
    QVERIFY2(!earlierLine(log).contains(QLatin1String("1.0@Test")), qPrintable(log));

    // After the update: the new version's folder, both earlier ones named.
    found = run(QStringLiteral("2.0"), QString(), &log);
    QVERIFY2(!found.isEmpty(), qPrintable(log));
    QCOMPARE(found.value(QStringLiteral("COPYTO")), documents + QStringLiteral("/Zavira/2.0@Test/NOTE-OUTQ1-ID7.pdf"));
    QVERIFY2(earlierLine(log).contains(old + QLatin1Char(',')) || earlierLine(log).endsWith(old), qPrintable(log));
    QVERIFY2(earlierLine(log).contains(documents + QStringLiteral("/Zavira/1.0@Test")), qPrintable(log));
    QFile document(found.value(QStringLiteral("COPYTO")));
    QVERIFY(document.open(QIODevice::ReadOnly));
    QCOMPARE(document.readAll(), QByteArray("printed by 2.0"));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kProbeVariable)) {
        QCoreApplication app(argc, argv);
        return probe();
    }
    QCoreApplication app(argc, argv);
    tst_TyphorWorkFolder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_typhorworkfolder.moc"
