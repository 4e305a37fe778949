// The orderly end of the plug-in loaders. The build's start centre starts every plug-in of its
// installation's catalogue for a profile on the demo host; SIGTERM to each loader ends it within a
// few seconds with exit code 0, also when the host is gone; SIGTERM to the start centre ends
// every loader it started (none runs as a service). Afterwards no process of the run is left.

#include "installationcatalogue.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/types.h>

#include <memory>
#include "testsupport.h"

namespace {

const QString kProgram = QStringLiteral(ZAV_PROGRAM_DIR);
// How long a process may take to end ("a few seconds", on a loaded machine).
constexpr int kEndMs = 10000;
// How long the loaders may take to end after SIGTERM: below the 8 s after which the loader's
// watchdog ends it (with exit code 0 as well), so only the orderly end can pass.
constexpr int kOrderlyEndMs = 6000;
// The lines of a loader's orderly end and of its watchdog.
const QString kOrderlyEndLine = QStringLiteral("Termination requested, closing all windows without a question.");
const QString kWatchdogLine = QStringLiteral("The plug-in did not end within the limit after the termination request");

struct ProcessEntry
{
    qint64 pid = 0;
    qint64 parent = 0;
    QString name;
    char state = '?';
};

// The entry of /proc/<pid>/stat; pid 0 when there is no such process.
ProcessEntry processEntry(qint64 pid)
{
    ProcessEntry entry;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return entry;
    const QByteArray line = file.readAll();
    const int open = line.indexOf('(');
    const int close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return entry;
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() < 2)
        return entry;
    entry.pid = pid;
    entry.name = QString::fromLocal8Bit(line.mid(open + 1, close - open - 1));
    entry.state = rest.at(0).isEmpty() ? '?' : rest.at(0).at(0);
    entry.parent = rest.at(1).toLongLong();
    return entry;
}

bool alive(qint64 pid)
{
    const ProcessEntry entry = processEntry(pid);
    return entry.pid != 0 && entry.state != 'Z' && entry.state != 'X';
}

QStringList commandLine(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList words;
    for (const QByteArray &word : file.readAll().split('\0'))
        words << QString::fromLocal8Bit(word);
    return words;
}

// Every living process below root (children, their children ...).
QList<qint64> descendants(qint64 root)
{
    QHash<qint64, QList<qint64>> children;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        const ProcessEntry entry = processEntry(pid);
        if (entry.pid != 0 && alive(pid))
            children[entry.parent] << pid;
    }
    QList<qint64> found;
    QList<qint64> open{root};
    while (!open.isEmpty()) {
        for (qint64 child : children.value(open.takeFirst())) {
            found << child;
            open << child;
        }
    }
    return found;
}

// The plug-in loaders of a start centre: its children running the plug-in loader, by plug-in.
QHash<QString, qint64> loadersOf(qint64 startCentre)
{
    QHash<QString, qint64> loaders;
    for (qint64 pid : descendants(startCentre)) {
        const ProcessEntry entry = processEntry(pid);
        if (entry.parent != startCentre || entry.name != QLatin1String("Hostlet"))
            continue;
        const QStringList words = commandLine(pid);
        QString plugin;
        bool information = false;
        for (const QString &word : words) {
            if (word.startsWith(QLatin1String("-PluginName=")))
                plugin = word.mid(12);
            information = information || word.startsWith(QLatin1String("-IPCComand="));
        }
        if (!plugin.isEmpty() && !information)
            loaders.insert(plugin, pid);
    }
    return loaders;
}

QStringList cataloguePlugins()
{
    return StartCentreTest::cataloguePlugins(kProgram);
}

} // namespace

class TestOrderlyEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void everyLoaderEndsOnTermination_data();
    void everyLoaderEndsOnTermination();

private:
    bool startHost();
    void writeInstallation(const QString &base, int port);
    // Every log line of the start centre so far.
    QString startCentreLog() const;
    // Every log line of the run so far: start centre and loaders.
    QString allLogs() const;

    QTemporaryDir mRuntime;
    std::unique_ptr<QTemporaryDir> mBase;
    std::unique_ptr<QProcess> mHost;
    std::unique_ptr<QProcess> mStartCentre;
    int mPort = 0;
    QStringList mPlugins;
    // The loaders of the running case: a failed one leaves them behind (those of a start centre
    // that has ended are no longer its children).
    QList<qint64> mLoaders;
};

void TestOrderlyEnd::initTestCase()
{
    QVERIFY(mRuntime.isValid());
    QFile::setPermissions(mRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    mPlugins = cataloguePlugins();
    QVERIFY(mPlugins.size() >= 6);
}

void TestOrderlyEnd::cleanup()
{
    // Whatever a failed case left: its processes go.
    for (qint64 pid : qAsConst(mLoaders)) {
        const ProcessEntry entry = processEntry(pid);
        if (alive(pid) && entry.name == QLatin1String("Hostlet"))
            ::kill(pid_t(pid), SIGKILL);
    }
    mLoaders.clear();
    if (mStartCentre) {
        const qint64 pid = mStartCentre->processId();
        if (pid > 0) {
            for (qint64 child : descendants(pid))
                ::kill(pid_t(child), SIGKILL);
        }
        mStartCentre->kill();
        mStartCentre->waitForFinished(5000);
        mStartCentre.reset();
    }
    if (mHost) {
        mHost->kill();
        mHost->waitForFinished(5000);
        mHost.reset();
    }
    mBase.reset();
}

bool TestOrderlyEnd::startHost()
{
    mHost = std::make_unique<QProcess>();
    mHost->setProcessChannelMode(QProcess::MergedChannels);
    mHost->start(QStringLiteral(HOSTSIM_BINARY),
                 {QStringLiteral("--demo"), QStringLiteral(DEMO_SCREENS_DIR), QStringLiteral("--port"), QStringLiteral("0")});
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && mHost->state() != QProcess::NotRunning) {
        mHost->waitForReadyRead(500);
        output += mHost->readAll();
        const QRegularExpressionMatch match = listening.match(QString::fromLocal8Bit(output));
        if (match.hasMatch()) {
            mPort = match.captured(1).toInt();
            return true;
        }
    }
    qWarning("demo host: %s", output.constData());
    return false;
}

// A base path with the settings file: one profile on the demo host, every plug-in of the
// catalogue started automatically, the start centre logging at DEBUG.
void TestOrderlyEnd::writeInstallation(const QString &base, int port)
{
    QDir().mkpath(base + "/RUVERE/CONFIGS");
    QDir().mkpath(base + "/PROFILES/DemoDEMO");
    QString plugins;
    for (const QString &name : qAsConst(mPlugins)) {
        plugins += QStringLiteral("        <%1Run>\n"
                                  "          <FilePath>PLUGINS/%1/%1.so</FilePath>\n"
                                  "          <AutoStart>true</AutoStart>\n"
                                  "          <ServiceMode>false</ServiceMode>\n"
                                  "          <Name>%1</Name>\n"
                                  "          <InternalName>%1</InternalName>\n"
                                  "          <Version>1.6</Version>\n"
                                  "          <InternalVersion>01.06.10.24</InternalVersion>\n"
                                  "          <PluginInfo>%1</PluginInfo>\n"
                                  "          <InstanceLabel>%1</InstanceLabel>\n"
                                  "          <PluginType>GUI</PluginType>\n"
                                  "        </%1Run>\n")
                       .arg(name);
    }
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ROOT>\n"
                                       "  <Logging><Level>4</Level></Logging>\n"
                                       "  <General><Language>ENU</Language><MSIUpdate>false</MSIUpdate></General>\n"
                                       "  <Profiles>\n    <DemoDEMO>\n"
                                       "      <Profilname>Demo</Profilname>\n      <Version>DEMO</Version>\n"
                                       "      <System>AS400</System>\n      <MLTSRVHOST1>127.0.0.1</MLTSRVHOST1>\n"
                                       "      <MLTSRVPORT1>%1</MLTSRVPORT1>\n"
                                       "      <DefaultProfile>true</DefaultProfile>\n"
                                       "      <Plugins>\n%2      </Plugins>\n"
                                       "    </DemoDEMO>\n  </Profiles>\n</ROOT>\n")
                            .arg(port)
                            .arg(plugins);
    QFile file(base + "/RUVERE/CONFIGS/Marvolt_CFG.xml");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());

    // Each loader logs at INFO (its instance's setting), so its orderly end shows in its log.
    QDir().mkpath(base + "/PROFILES/DemoDEMO/CONFIG");
    for (const QString &name : qAsConst(mPlugins)) {
        QFile instance(base + QStringLiteral("/PROFILES/DemoDEMO/CONFIG/%1_CFG.xml").arg(name));
        QVERIFY(instance.open(QIODevice::WriteOnly));
        instance.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ROOT>\n  <Instances>\n"
                                      "    <%1Run><Logging><Level>3</Level></Logging></%1Run>\n"
                                      "  </Instances>\n</ROOT>\n")
                           .arg(name)
                           .toUtf8());
    }
}

QString TestOrderlyEnd::startCentreLog() const
{
    QString text;
    QDirIterator it(mBase->path() + "/RUVERE/LOGS", {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

QString TestOrderlyEnd::allLogs() const
{
    QString text;
    QDirIterator it(mBase->path(), {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

void TestOrderlyEnd::everyLoaderEndsOnTermination_data()
{
    QTest::addColumn<bool>("hostGone");
    QTest::addColumn<bool>("startCentreFirst");
    QTest::newRow("SIGTERM to every loader") << false << false;
    QTest::newRow("host gone, SIGTERM to the start centre") << true << true;
}

void TestOrderlyEnd::everyLoaderEndsOnTermination()
{
    QFETCH(bool, hostGone);
    QFETCH(bool, startCentreFirst);
    QVERIFY(startHost());
    mBase = std::make_unique<QTemporaryDir>();
    writeInstallation(mBase->path(), mPort);
    if (QTest::currentTestFailed())
        return;

    mStartCentre = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", mRuntime.path());
    environment.insert("ZAV_USERNAME", "demo");
    environment.insert("ZAV_PASSWORD", "demo");
    mStartCentre->setProcessEnvironment(environment);
    mStartCentre->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mStartCentre->setStandardOutputFile(QProcess::nullDevice());
    mStartCentre->start(kProgram + "/Marvolt", {"-BasePath=" + mBase->path()});
    QVERIFY(mStartCentre->waitForStarted(10000));
    const qint64 startCentre = mStartCentre->processId();

    // Every plug-in runs in a loader of its own that has reported to the start centre.
    ZAV_TRY_VERIFY(loadersOf(startCentre).size() == mPlugins.size()
                       && startCentreLog().count(QStringLiteral("INCOMING DATA from Hostlet: CLIENTID="))
                              >= mPlugins.size());
    const QHash<QString, qint64> loaders = loadersOf(startCentre);
    mLoaders = loaders.values();
    const QList<qint64> processes = descendants(startCentre);
    QCOMPARE(allLogs().count(kOrderlyEndLine), 0);

    // The plug-ins whose loaders still run, and the processes of the run still alive.
    auto runningLoaders = [&loaders]() {
        QStringList running;
        for (auto it = loaders.cbegin(); it != loaders.cend(); ++it) {
            if (alive(it.value()))
                running << it.key();
        }
        running.sort();
        return running;
    };
    auto remainingProcesses = [&processes]() {
        QStringList remaining;
        for (qint64 pid : processes) {
            if (alive(pid))
                remaining << QStringLiteral("%1 (%2)").arg(pid).arg(processEntry(pid).name);
        }
        return remaining;
    };

    if (hostGone) {
        mHost->terminate();
        QVERIFY(mHost->waitForFinished(10000));
    }

    if (startCentreFirst) {
        ::kill(pid_t(startCentre), SIGTERM);
        QVERIFY(mStartCentre->waitForFinished(kEndMs));
        // Every loader ends with its start centre: the profile runs none of them as a service,
        // the print manager (whose plug-in can be one) included.
        ZAV_TRY_COMPARE(runningLoaders(), QStringList());
    }

    QElapsedTimer clock;
    clock.start();
    for (qint64 pid : loaders) {
        if (alive(pid))
            ::kill(pid_t(pid), SIGTERM);
    }
    // The bound is the point: below the loader's watchdog, so only the orderly end passes.
    QTRY_COMPARE_WITH_TIMEOUT(runningLoaders(), QStringList(), kOrderlyEndMs);
    qInfo("every loader ended %lld ms after SIGTERM", clock.elapsed());
    // Each ended by its orderly end, none by its watchdog.
    ZAV_TRY_COMPARE(allLogs().count(kOrderlyEndLine), mPlugins.size());
    QCOMPARE(allLogs().count(kWatchdogLine), 0);

    if (!startCentreFirst) {
        // The start centre saw each loader end with exit code 0.
        ZAV_TRY_COMPARE(startCentreLog().count(QStringLiteral("Plugin process finished, exit code: 0 exit state: 0")),
                        mPlugins.size());
        if (mStartCentre->state() != QProcess::NotRunning)
            ::kill(pid_t(startCentre), SIGTERM);
        QVERIFY(mStartCentre->waitForFinished(kEndMs));
    }

    // No process of the run is left: loaders, their workers, the start centre.
    ZAV_TRY_COMPARE(remainingProcesses(), QStringList());
    QCOMPARE(mStartCentre->state(), QProcess::NotRunning);
}

QTEST_GUILESS_MAIN(TestOrderlyEnd)
#include "tst_orderlyend.moc"
