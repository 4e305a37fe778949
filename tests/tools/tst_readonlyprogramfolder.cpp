// An installed program folder is read-only for its users. The start centre, its plug-in loaders
// and every plug-in of the demo profile run from a read-only copy of the program folder against
// the demo host: the session logs on, the print manager prints the delivery note with its logo
// (an image of the job) to a PDF, and everything they write lands in the user's folders: the
// print manager's job files below the user's folder that stands in for its plug-in folder. The
// program folder is the same afterwards, file by file.
//
// Root passes every permission check, so for root (as in CI) the copy is mounted read-only in a
// private mount namespace (unshare -rm, mount --bind -o ro), which stops root too; for any other
// user, where namespaces are not allowed, taking the write permissions away is enough. The
// programs run in a process namespace of their own as well, which ends with this test whatever
// happens to it.
#include "processtree.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Starts a program that ends when this process does: in a namespace that is unshare, whose end
// ends every process of the namespace.
class Launcher : public QProcess
{
protected:
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

const QStringList kPlugins{QStringLiteral("Scenor"), QStringLiteral("Typhor"), QStringLiteral("Trafolen"),
                           QStringLiteral("Vigilor"), QStringLiteral("Journex"), QStringLiteral("Brivant")};

// Every entry below the folder with its size, time and permissions, one line each, sorted.
QStringList snapshot(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(QDir(root).relativeFilePath(info.filePath()))
                     .arg(info.isDir() ? -1 : info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch())
                     .arg(int(info.permissions()), 0, 16);
    }
    lines.sort();
    return lines;
}

QStringList filesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files);
}

} // namespace

class tst_ReadOnlyProgramFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programsWriteIntoTheUsersFoldersOnly();

private:
    // The command that starts a program of the read-only folder.
    QStringList command(const QString &program, const QStringList &arguments) const;

    bool mNamespace = false;
    QString mProgramFolder;
};

void tst_ReadOnlyProgramFolder::initTestCase()
{
    for (const QString &name : kPlugins) {
        if (!QFile::exists(QStringLiteral(ZAV_BIN_DIR "/PLUGINS/%1/%1.so").arg(name)))
            QSKIP("The build does not lay out every session plug-in in PLUGINS/<name>/ (the installation's layout)");
    }
    // Whether a read-only bind mount in a private mount namespace works here (and stops a write).
    QTemporaryDir probe;
    QVERIFY(probe.isValid());
    QProcess unshare;
    unshare.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    unshare.start(QStringLiteral("unshare"),
                  {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("mount --bind -o ro \"$0\" \"$0\" && ! touch \"$0/written\" 2>/dev/null"), probe.path()});
    mNamespace = unshare.waitForFinished(30000) && unshare.exitStatus() == QProcess::NormalExit && unshare.exitCode() == 0
                 && !QFile::exists(probe.filePath(QStringLiteral("written")));
    if (!mNamespace && ::geteuid() == 0)
        QSKIP("Running as root without private mount namespaces (unshare -rm): nothing makes a folder read-only for root");
    qInfo("The program folder is made read-only by %s",
          mNamespace ? "a read-only bind mount in a private mount namespace" : "taking its write permissions away");
}

QStringList tst_ReadOnlyProgramFolder::command(const QString &program, const QStringList &arguments) const
{
    if (!mNamespace)
        return QStringList{program} + arguments;
    return QStringList{QStringLiteral("unshare"), QStringLiteral("-rm"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                       QStringLiteral("--kill-child"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("mount --bind -o ro \"$0\" \"$0\" || exit 1; \"$@\"; exit $?"), mProgramFolder,
                       program}
           + arguments;
}

void tst_ReadOnlyProgramFolder::programsWriteIntoTheUsersFoldersOnly()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The program folder: a copy of the build's, laid out as an installation's.
    mProgramFolder = work.filePath(QStringLiteral("opt/RUVERE"));
    QVERIFY(QDir().mkpath(mProgramFolder));
    // Other tests may add files to the build's folder meanwhile; what the copy needs is checked.
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral(ZAV_BIN_DIR "/."), mProgramFolder});
    for (const QString &name : kPlugins)
        QVERIFY(QFile::exists(mProgramFolder + QStringLiteral("/PLUGINS/%1/%1.so").arg(name)));
    for (const char *program : {"/Marvolt", "/Hostlet", "/PLUGINS/Typhor/Setterly", "/PLUGINS/Typhor/FOPLIBS/setterly.jar"})
        QVERIFY(QFile::exists(mProgramFolder + QLatin1String(program)));
    if (!mNamespace)
        QCOMPARE(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a-w"), mProgramFolder}), 0);
    auto writable = qScopeGuard([this] {
        if (!mNamespace)
            QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), mProgramFolder});
    });
    const QStringList before = snapshot(mProgramFolder);

    // The user: a home with its folders; the start centre's base path where an installation puts
    // it (the installed parameter_config.xml's "%HOME%/.local/share/zavira").
    const QString home = work.filePath(QStringLiteral("home"));
    const QString data = home + QStringLiteral("/.local/share");
    const QString runtime = work.filePath(QStringLiteral("run"));
    const QString base = data + QStringLiteral("/zavira");
    for (const QString &folder : {data, home + QStringLiteral("/.config"), home + QStringLiteral("/.cache"), runtime})
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    QProcess host;
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.start(QStringLiteral(ZAV_BIN_DIR "/hostsim"),
               {QStringLiteral("--demo"), QStringLiteral(DEMO_SCREENS_DIR), QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(host.waitForStarted());
    auto endHost = qScopeGuard([&host] {
        host.terminate();
        if (!host.waitForFinished(10000)) {
            host.kill();
            host.waitForFinished(10000);
        }
    });
    QByteArray hostOutput;
    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QRegularExpressionMatch match;
    ZAV_TRY_VERIFY((hostOutput += host.readAllStandardOutput(),
                    (match = listening.match(QString::fromUtf8(hostOutput))).hasMatch()));
    const QString port = match.captured(1);

    // The demo profile with every session plug-in started automatically. The print manager has
    // no folder of its own configured: its copy-to output, saved PDFs, XML data and job logs go
    // where its rules put them by default, below its plug-in folder.
    QVERIFY(QDir().mkpath(base + QStringLiteral("/RUVERE/CONFIGS")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/RUVERE/LANG")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/PROFILES/DemoDEMO/CONFIG")));
    QVERIFY(QFile::copy(QStringLiteral(PROJECT_DIR "/LANG/zav_enu.xml"), base + QStringLiteral("/RUVERE/LANG/zav_enu.xml")));
    QString entries;
    for (const QString &name : kPlugins)
        entries += QStringLiteral("<%1Z01><FilePath>PLUGINS/%1/%1.so</FilePath><AutoStart>true</AutoStart>"
                                  "<ServiceMode>false</ServiceMode><Name>%1</Name><InternalName>%1</InternalName>"
                                  "<Version>1.6</Version><InternalVersion>01.06.10.24</InternalVersion>"
                                  "<PluginType>GUI</PluginType></%1Z01>")
                       .arg(name)
                       .replace(QStringLiteral("Z01"), QStringLiteral("01"));
    QVERIFY(ZavTest::writeFile(base + QStringLiteral("/RUVERE/CONFIGS/Marvolt_CFG.xml"),
                               QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><ROOT><General><Language>ENU</Language>"
                                              "<MSIUpdate>false</MSIUpdate></General><Profiles><DemoDEMO>"
                                              "<Profilname>Demo</Profilname><Version>DEMO</Version><System>AS400</System>"
                                              "<MLTSRVHOST1>127.0.0.1</MLTSRVHOST1><MLTSRVPORT1>%1</MLTSRVPORT1>"
                                              "<DefaultProfile>true</DefaultProfile><Language>ENU</Language><Plugins>%2"
                                              "</Plugins></DemoDEMO></Profiles></ROOT>")
                                   .arg(port, entries)
                                   .toUtf8()));
    QVERIFY(ZavTest::writeFile(base + QStringLiteral("/PROFILES/DemoDEMO/CONFIG/Typhor_CFG.xml"),
                               "<?xml version=\"1.0\" encoding=\"utf-8\"?><ROOT><Instances><Typhor01>"
                               "<StartType>Typhor</StartType><PRTMNGName>DEMO</PRTMNGName>"
                               "<FOPNumber>0</FOPNumber><FOPNumberGen2>1</FOPNumberGen2>"
                               "<SavePdf>true</SavePdf><SaveXML>true</SaveXML><SaveJobLogAlways>true</SaveJobLogAlways>"
                               "</Typhor01></Instances></ROOT>"));

    Launcher centre;
    centre.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZAV_USERNAME"), QStringLiteral("demo"));
    environment.insert(QStringLiteral("ZAV_PASSWORD"), QStringLiteral("demo"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    centre.setProcessEnvironment(environment);
    const QStringList startCentre = command(mProgramFolder + QStringLiteral("/Marvolt"), {QStringLiteral("-BasePath=") + base});
    centre.start(startCentre.first(), startCentre.mid(1));
    QVERIFY(centre.waitForStarted());
    // A failed check ends the programs here, before their folders go.
    auto endEverything = qScopeGuard([&centre] {
        if (centre.state() == QProcess::NotRunning)
            return;
        const qint64 launcher = centre.processId();
        QList<qint64> processes = ZavTest::processChildren(launcher);
        for (int i = 0; i < processes.size(); ++i)
            processes += ZavTest::processChildren(processes.at(i));
        processes << launcher;
        for (qint64 pid : processes)
            ::kill(pid_t(pid), SIGKILL);
        centre.waitForFinished(30000);
        QElapsedTimer waited;
        waited.start();
        while (std::any_of(processes.begin(), processes.end(), ZavTest::processAlive) && waited.elapsed() < 30000)
            QTest::qWait(50);
    });
    // In a namespace the start centre is the child of the shell there (the namespace's first
    // process, which ends the namespace when it ends), which is unshare's child.
    qint64 centrePid = centre.processId();
    if (mNamespace) {
        auto centreInNamespace = [&centre]() -> qint64 {
            const QList<qint64> shell = ZavTest::processChildren(centre.processId());
            const QList<qint64> started = shell.size() == 1 ? ZavTest::processChildren(shell.first()) : QList<qint64>();
            // Not the mount before it.
            if (started.size() != 1
                || !QFileInfo(QStringLiteral("/proc/%1/exe").arg(started.first())).symLinkTarget().endsWith(
                    QLatin1String("/Marvolt")))
                return 0;
            return started.first();
        };
        ZAV_TRY_VERIFY(centreInNamespace() != 0);
        centrePid = centreInNamespace();
    }

    // Every plug-in runs in its loader, the session has logged on.
    ZAV_TRY_VERIFY((hostOutput += host.readAllStandardOutput(), hostOutput.contains("logon of demo")));
    ZAV_TRY_COMPARE(ZavTest::processChildren(centrePid).size(), kPlugins.size());

    // The print manager's files, in its profile's own folder; the printed documents in the
    // profile's documents folder, where the user finds them.
    const QString standIn = base + QStringLiteral("/PROFILES/DemoDEMO/WORK/Typhor");
    const QString documents = home + QStringLiteral("/Documents/Zavira/DEMO@Demo");
    const QString copied = documents + QStringLiteral("/delivery-note.pdf");
    // Waited for once (a failed QTRY waits twice as long again for its hint).
    QElapsedTimer printing;
    printing.start();
    while (!(QFile::exists(copied) && QFile::exists(documents + QStringLiteral("/shipping-label.txt")))
           && printing.elapsed() < 120000)
        QTest::qWait(100);
    QVERIFY2(QFile::exists(copied) && QFile::exists(documents + QStringLiteral("/shipping-label.txt")),
             qPrintable(QStringLiteral("nothing printed into ") + documents));
    QCOMPARE(ZavTest::readFile(standIn + QStringLiteral("/images/demo-logo.png")).left(4), QByteArray("\x89PNG"));
    const QByteArray pdf = ZavTest::readFile(copied);
    QVERIFY(pdf.startsWith("%PDF-"));
    // The logo is in the document: FOP embeds it as an image object.
    QVERIFY2(pdf.contains("/Subtype /Image"), "the delivery note has no image");
    QVERIFY2(!filesIn(standIn + QStringLiteral("/PDF"), QStringLiteral("*.pdf")).isEmpty(), "no saved PDF");
    QVERIFY2(!filesIn(standIn + QStringLiteral("/XML"), QStringLiteral("*.xml")).isEmpty(), "no saved XML data");
    QVERIFY2(!filesIn(standIn + QStringLiteral("/PRTJOBLOG"), QStringLiteral("*.log")).isEmpty(), "no job log");

    // SIGTERM to every process: the start centre, each loader and the print manager's worker end.
    const QList<qint64> loaders = ZavTest::processChildren(centrePid);
    QList<qint64> workers;
    for (qint64 pid : loaders)
        workers += ZavTest::processChildren(pid);
    for (qint64 pid : loaders)
        ::kill(pid_t(pid), SIGTERM);
    ::kill(pid_t(centrePid), SIGTERM);
    QVERIFY(centre.waitForFinished(30000));
    ZAV_TRY_VERIFY(std::none_of(loaders.begin(), loaders.end(), ZavTest::processAlive));
    ZAV_TRY_VERIFY(std::none_of(workers.begin(), workers.end(), ZavTest::processAlive));

    // Nothing of the program folder was added, changed or removed.
    const QStringList after = snapshot(mProgramFolder);
    QStringList added;
    QStringList gone;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    QVERIFY2(added.isEmpty() && gone.isEmpty(),
             qPrintable(QStringLiteral("new or changed: ") + added.join(QStringLiteral(", ")) + QStringLiteral("; before: ")
                        + gone.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(tst_ReadOnlyProgramFolder)
#include "tst_readonlyprogramfolder.moc"
