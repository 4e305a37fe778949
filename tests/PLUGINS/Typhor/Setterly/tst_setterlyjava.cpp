// The worker with the embedded Java VM and Debian's FOP: a one-page job gives a PDF, the
// formatter's error, empty and missing results reach the print manager as the worker promises,
// a host stylesheet reaches nothing outside the job, and a crash after the VM started still
// leaves the crash report; the VM keeps what it stores for the user in the worker's HOME, and no
// performance data of a worker stays behind once the worker is ended by a signal.
#include "../workerpeer.h"
#include "comdata.h"
#include "ipccmd.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <pwd.h>
#include <unistd.h>

namespace {
// start() hands this to a worker through its environment and then waits until the peer has seen a
// token.
const QByteArray kToken = QByteArray(64, 'b');

// The one placeholder, %1, stands inside the block, so what replaces it lands on the page. The
// opening text "<xsl:template" occurs once; the xsl:include row of refusedResources_data relies on
// that when it inserts an element before it.
const char kSheet[] =
    "<?xml version=\"1.0\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
    "    xmlns:fo=\"http://www.w3.org/1999/XSL/Format\">\n"
    "  <xsl:template match=\"/\">\n"
    "    <fo:root>\n"
    "      <fo:layout-master-set>\n"
    "        <fo:simple-page-master master-name=\"A4\" page-width=\"210mm\" page-height=\"297mm\">\n"
    "          <fo:region-body margin=\"20mm\"/>\n"
    "        </fo:simple-page-master>\n"
    "      </fo:layout-master-set>\n"
    "      <fo:page-sequence master-reference=\"A4\">\n"
    "        <fo:flow flow-name=\"xsl-region-body\">\n"
    "          <fo:block>%1</fo:block>\n"
    "        </fo:flow>\n"
    "      </fo:page-sequence>\n"
    "    </fo:root>\n"
    "  </xsl:template>\n"
    "</xsl:stylesheet>\n";

// The body goes in as markup, not escaped, so callers can pass elements such as
// fo:external-graphic, and it has to be well-formed XML. arg() runs once and does not scan the
// inserted text, so a percent sign in a file URL, as in %20, stays as it is.
QByteArray sheet(const QString &body)
{
    return QString::fromLatin1(kSheet).arg(body).toUtf8();
}
} // namespace

class tst_SetterlyJava : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void onePageJob_data();
    void onePageJob();
    void formatterAnswers_data();
    void formatterAnswers();
    void refusedResources_data();
    void refusedResources();
    void imagesByNameFromTheJobsFolderThenTheInstallation();
    void crashAfterStartLeavesReport();
    void userHomeIsTheWorkersHome_data();
    void userHomeIsTheWorkersHome();
    void noPerformanceDataLeftByATerminatedWorker();

private:
    // Members are destroyed in reverse order: the QProcess goes first and kills a worker that
    // still runs, while the peer it talks to still exists. A test that returns early from a failed
    // QVERIFY thus leaves no worker behind.
    struct Worker
    {
        std::unique_ptr<WorkerPeer> peer;
        std::unique_ptr<QProcess> process;
    };
    bool start(Worker &worker, int generation, const QByteArray &classPath, const QStringList &extra = {},
               const QString &home = {}, const QByteArray &vmOption = {});
    static void fill(IpcCmd &cmd, const QByteArray &xml, const QByteArray &xsl);
    static int exitOf(QProcess &process);

    // Holds the files a job must not reach. It lies outside PLUGIN_DIR, the workers' working
    // folder, and lives as long as the test object, so the URLs put into the data rows stay valid
    // while the rows run.
    QTemporaryDir mOutside;
    // The workers' log folder: they run in the plug-in's folder and would log there without one.
    QTemporaryDir mLogs;
    // One generation 2 worker for the refused resources and the image test. Whichever needs it
    // first starts it, and cleanupTestCase() closes it, so the jobs that fail in between must
    // leave it able to take the next one.
    Worker mShared;
};

void tst_SetterlyJava::initTestCase()
{
    QVERIFY(mOutside.isValid());
    QVERIFY(mLogs.isValid());
    // Qt Test runs none of the test functions when initTestCase() fails, so a jar that was not
    // built shows up here once and not as a failure of each job.
    QVERIFY2(QFile::exists(QStringLiteral(PLUGIN_DIR "/FOPLIBS/setterly.jar")), "formatter jar not built");
}

// The shared worker has refused several jobs by now; it still has to obey Close and end with 0.
// Nothing is done when no test started it.
void tst_SetterlyJava::cleanupTestCase()
{
    if (mShared.process) {
        IpcCmd close;
        close.setCommand(IpcCmd::Close);
        mShared.peer->send(close);
        QCOMPARE(exitOf(*mShared.process), 0);
    }
}

// Starts a worker process and returns true once it has answered Init with InitDone, so a caller
// can send a job at once. The peer is made first because its port goes on the worker's command
// line. On false the worker may still be running; the Worker's destructor ends it.
bool tst_SetterlyJava::start(Worker &worker, int generation, const QByteArray &classPath, const QStringList &extra,
                             const QString &home, const QByteArray &vmOption)
{
    worker.peer = std::make_unique<WorkerPeer>();
    worker.process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZAV_WORKER_TOKEN"), QString::fromLatin1(kToken));
    // An empty home means that the worker inherits the HOME of this test.
    if (!home.isEmpty())
        environment.insert(QStringLiteral("HOME"), home);
    // In an instrumented build, the leak check at the worker's exit has to stop every thread of
    // the process, the Java VM's included; the VM's threads and guard pages make that stop crash
    // ("Tracer caught signal 11") and the worker exit 1. The worker hosting the VM runs without
    // the exit check; address and undefined-behaviour checks stay on, and this test's own process
    // keeps its leak check.
    const QString sanitizerOptions = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // Added at the end because the last setting of a sanitizer option wins: "detect_leaks=1"
    // becomes "detect_leaks=1:detect_leaks=0". Where the variable is not set, it stays unset.
    if (!sanitizerOptions.isEmpty())
        environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizerOptions + QStringLiteral(":detect_leaks=0"));
    worker.process->setProcessEnvironment(environment);
    // The picture names in imagesByNameFromTheJobsFolderThenTheInstallation() depend on this
    // folder: it writes its files below PLUGIN_DIR and the job names them without a path.
    worker.process->setWorkingDirectory(QStringLiteral(PLUGIN_DIR));
    // The worker's output appears in the test's own output, and no pipe has to be read for the
    // worker to go on.
    worker.process->setProcessChannelMode(QProcess::ForwardedChannels);
    worker.process->start(QStringLiteral(FAKE_SETTERLY),
                          QStringList{QStringLiteral("-IPCHost=127.0.0.1"),
                                      QStringLiteral("-IPCPort=%1").arg(worker.peer->port()),
                                      QStringLiteral("-FOPID=3"), QStringLiteral("-FOPGeneration=%1").arg(generation),
                                      QStringLiteral("-MaxMemSize=256"), QStringLiteral("-Formatter=java"),
                                      QStringLiteral("-FakeWatchdog=120000"),
                                      QStringLiteral("-InstanceLogPath=") + mLogs.path()}
                              + extra);
    // Times are in milliseconds. The wait for the token is skipped when the process did not start,
    // so that case fails without another 30 seconds.
    if (!worker.process->waitForStarted(10000) || !worker.peer->waitForToken(30000))
        return false;
    // In an Init command the two document fields carry settings: the XML field takes the class
    // path option and the XSL field a further option for the VM. Both may be empty.
    IpcCmd init;
    init.setCommand(IpcCmd::Init);
    init.setJobName(QStringLiteral("Init and Setup command"));
    init.setXmlData(classPath);
    init.setXslData(vmOption);
    IpcCmd answer;
    // An answer within two minutes is not enough; any command other than InitDone counts as a
    // failed start too.
    return worker.peer->exchange(init, answer, 120000) && answer.getCommand() == IpcCmd::InitDone;
}

// Completes a print request but sets no command, so the request goes out with the one a new IpcCmd
// has. The checksums are taken from the very bytes that are sent, so a test that changes a
// document has to do it before this call.
void tst_SetterlyJava::fill(IpcCmd &cmd, const QByteArray &xml, const QByteArray &xsl)
{
    cmd.setJobName(QStringLiteral("JAVA-TEST-ID1 "));
    cmd.setXmlData(xml);
    cmd.setXslData(xsl);
    // The cast keeps the low 16 bits as a signed number, so a sum of 40000 goes out as -25536.
    cmd.setXmlChecksum(qint16(IpcCmd::checksum(xml)));
    cmd.setXslChecksum(qint16(IpcCmd::checksum(xsl)));
    cmd.setTransferKeepAlive(2000);
}

// Waits up to a minute for the process to end. The result 1000 means that it is still running; a
// real exit code cannot be mistaken for it, as the mapping below ends at 127.
int tst_SetterlyJava::exitOf(QProcess &process)
{
    if (!process.waitForFinished(60000))
        return 1000;
    const int code = process.exitCode();
    // The system reports an exit code as 0 to 255. The upper half is turned back into the negative
    // value the worker returned: 255 becomes -1, while 1 stays 1.
    return code > 127 ? code - 256 : code;
}

void tst_SetterlyJava::onePageJob_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("generation 1") << 1;
    QTest::newRow("generation 2") << 2;
}

// Each row gets its own worker because the generation is a command line argument and cannot change
// in a running one. Both generations have to give a PDF and then end with 0 on Close.
void tst_SetterlyJava::onePageJob()
{
    QFETCH(int, generation);
    Worker worker;
    QVERIFY(start(worker, generation, QByteArray()));
    IpcCmd request;
    fill(request, "<data/>", sheet(QStringLiteral("Hello from the worker")));
    IpcCmd reply;
    QVERIFY(worker.peer->exchange(request, reply, 120000));
    QCOMPARE(reply.getCommand(), int(IpcCmd::PrintJobDone));
    // A failed job carries its error text in the result, so the first 200 bytes are shown when it
    // is no PDF.
    QVERIFY2(reply.getResultData().startsWith("%PDF-"), reply.getResultData().left(200).constData());
    IpcCmd close;
    close.setCommand(IpcCmd::Close);
    worker.peer->send(close);
    QCOMPARE(exitOf(*worker.process), 0);
}

// The root element of the data selects what the test formatter does. The exit code tells whether
// the worker lives on: with 0 it waits for Close, with 1 it has to end by itself after its reply.
void tst_SetterlyJava::formatterAnswers_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("an error text with OutOfMemoryError: 13, then 1")
        << QByteArray("<oom/>") << QByteArray("ERROR java.lang.OutOfMemoryError: Java heap space") << 1;
    QTest::newRow("zero bytes: 13, the worker goes on")
        << QByteArray("<empty/>") << QByteArray("Transformation failed: Result is empty.") << 0;
    QTest::newRow("null: 13, then 1")
        << QByteArray("<null/>") << QByteArray("Transformation failed: Undefined return code! Restarting Setterly.") << 1;
    QTest::newRow("a pending exception counts as null")
        << QByteArray("<throw/>") << QByteArray("Transformation failed: Undefined return code! Restarting Setterly.") << 1;
}

void tst_SetterlyJava::formatterAnswers()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, result);
    QFETCH(int, exitCode);
    Worker worker;
    // This class path puts the test formatter in place of the installed one, so no real formatting
    // takes place and the stylesheet can be a bare element.
    QVERIFY(start(worker, 2, QByteArray("-Djava.class.path=" TEST_FORMATTER_JAR)));
    IpcCmd request;
    fill(request, xml, "<xsl/>");
    IpcCmd reply;
    QVERIFY(worker.peer->exchange(request, reply, 60000));
    QCOMPARE(reply.getCommand(), int(IpcCmd::PrintJobFailed));
    QCOMPARE(reply.getResultData(), result);
    // Close goes only to a worker that is expected to live on. In the other rows a worker that
    // failed to end by itself would make exitOf() return 1000 and fail the comparison.
    if (exitCode == 0) {
        IpcCmd close;
        close.setCommand(IpcCmd::Close);
        worker.peer->send(close);
    }
    QCOMPARE(exitOf(*worker.process), exitCode);
}

void tst_SetterlyJava::refusedResources_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("xsl");
    QTest::addColumn<bool>("http");

    QFile secret(mOutside.filePath(QStringLiteral("secret.xml")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    // The text refusedResources() looks for in the reply; the two have to be changed together.
    secret.write("<secret>top secret</secret>");
    secret.close();
    const QString secretUrl = QUrl::fromLocalFile(secret.fileName()).toString();
    QFile image(mOutside.filePath(QStringLiteral("picture.svg")));
    QVERIFY(image.open(QIODevice::WriteOnly));
    // The same picture that the image test prints from the job's folder, so a refusal here comes
    // from where the file lies and not from what it holds.
    image.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>");
    image.close();
    const QString imageUrl = QUrl::fromLocalFile(image.fileName()).toString();

    QTest::newRow("document() of a file") << QByteArray("<data/>")
        << sheet(QStringLiteral("<xsl:value-of select=\"document('%1')\"/>").arg(secretUrl)) << false;
    // An XML parser that resolves external entities would put the file's content in place of &s;
    // and the stylesheet would print it as part of the data.
    QTest::newRow("an external entity in the data")
        << QStringLiteral("<!DOCTYPE data [<!ENTITY s SYSTEM \"%1\">]><data>&s;</data>").arg(secretUrl).toUtf8()
        << sheet(QStringLiteral("<xsl:value-of select=\".\"/>")) << false;
    // An include has to be a direct child of the stylesheet element, hence the place before the
    // template. sheet() is not used here, so the block keeps %1 as plain text.
    QTest::newRow("xsl:include of a file") << QByteArray("<data/>")
        << QByteArray(kSheet).replace("<xsl:template", QStringLiteral("<xsl:include href=\"%1\"/><xsl:template").arg(secretUrl).toUtf8())
        << false;
    // PORT is filled in by the test function, as the listening port is not known when the rows are
    // made.
    QTest::newRow("an image over http") << QByteArray("<data/>")
        << sheet(QStringLiteral("<fo:external-graphic src=\"url(http://127.0.0.1:PORT/x.svg)\"/>")) << true;
    QTest::newRow("an image outside the working folder") << QByteArray("<data/>")
        << sheet(QStringLiteral("<fo:external-graphic src=\"url(%1)\"/>").arg(imageUrl)) << false;
}

// Each row has to end in an ordinary failed job whose text starts with ERROR. Neither the secret
// nor a connection to the local server may show up, and the shared worker stays in use for the
// next row.
void tst_SetterlyJava::refusedResources()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, xsl);
    QFETCH(bool, http);
    QTcpServer web;
    int connections = 0;
    if (http) {
        // Without a port given, the system picks a free one, so parallel runs do not collide.
        QVERIFY(web.listen(QHostAddress::LocalHost));
        connect(&web, &QTcpServer::newConnection, this, [&]() { ++connections; });
        xsl.replace("PORT", QByteArray::number(web.serverPort()));
    }
    if (!mShared.process)
        QVERIFY(start(mShared, 2, QByteArray()));
    IpcCmd request;
    fill(request, xml, xsl);
    IpcCmd reply;
    QVERIFY(mShared.peer->exchange(request, reply, 120000));
    QCOMPARE(reply.getCommand(), int(IpcCmd::PrintJobFailed));
    QVERIFY2(reply.getResultData().startsWith("ERROR"), reply.getResultData().left(300).constData());
    // The job failed, but a formatter could still quote the file it read in its error message.
    QVERIFY(!reply.getResultData().contains("top secret"));
    // QTcpServer reports a connection from the event loop. Without this call a connection that the
    // worker did make could still be waiting, and the count would be 0 all the same.
    QCoreApplication::processEvents();
    QCOMPARE(connections, 0);
}

void tst_SetterlyJava::imagesByNameFromTheJobsFolderThenTheInstallation()
{
    // Print jobs write their images into "images" below the worker's folder; a bare name finds
    // them there, and an installation's own picture beside the worker by the same kind of name.
    const QString tag = QString::number(QCoreApplication::applicationPid());
    const QString jobImage = QStringLiteral(PLUGIN_DIR "/images/job-") + tag + QStringLiteral(".svg");
    const QString installed = QStringLiteral(PLUGIN_DIR "/installed-") + tag + QStringLiteral(".svg");
    QVERIFY(QDir().mkpath(QStringLiteral(PLUGIN_DIR "/images")));
    for (const QString &path : {jobImage, installed}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>");
    }
    // A failed QVERIFY returns from the function, so the pictures are removed by a guard and not
    // at the end; they would otherwise stay in the plug-in's folder.
    auto removeImages = qScopeGuard([&] {
        QFile::remove(jobImage);
        QFile::remove(installed);
    });
    if (!mShared.process)
        QVERIFY(start(mShared, 2, QByteArray()));
    IpcCmd request;
    // arg() replaces both occurrences of %1, so one call names the two pictures.
    fill(request, "<data/>",
         sheet(QStringLiteral("<fo:external-graphic src=\"url(job-%1.svg)\"/><fo:external-graphic src=\"url(installed-%1.svg)\"/>")
                   .arg(tag)));
    IpcCmd reply;
    QVERIFY(mShared.peer->exchange(request, reply, 120000));
    QVERIFY2(reply.getCommand() == int(IpcCmd::PrintJobDone), reply.getResultData().left(300).constData());
    QVERIFY(reply.getResultData().startsWith("%PDF-"));
}

void tst_SetterlyJava::crashAfterStartLeavesReport()
{
    Worker worker;
    QVERIFY(start(worker, 2, QByteArray()));
    // Read now, because processId() gives 0 once the process has ended, and the report's name
    // contains it.
    const qint64 pid = worker.process->processId();
    IpcCmd crash;
    fill(crash, "<crash/>", sheet(QStringLiteral("x")));
    // Sent without waiting for an answer, as the worker is expected to crash on this job and not
    // to reply.
    worker.peer->send(crash);
    QVERIFY(worker.process->waitForFinished(60000));
    QCOMPARE(worker.process->exitStatus(), QProcess::CrashExit);
    const QString report = QStringLiteral(FAKE_SETTERLY "_%1_1.6.10.24_minidump.dmp").arg(pid);
    QVERIFY2(QFile::exists(report), qPrintable(report));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The report has to contain a signal's name; a file that is merely there is not enough.
    QVERIFY(file.readAll().contains("SIG"));
    file.close();
    // Both files lie beside the worker's program and not in a temporary folder, so the test
    // removes them itself.
    QFile::remove(report);
    QFile::remove(QStringLiteral(FAKE_SETTERLY "_pending_dumps.txt"));
}

void tst_SetterlyJava::userHomeIsTheWorkersHome_data()
{
    QTest::addColumn<bool>("optionGiven");
    QTest::newRow("HOME, not the password file's home") << false;
    QTest::newRow("a home the settings give stays theirs") << true;
}

void tst_SetterlyJava::userHomeIsTheWorkersHome()
{
    // The VM would take its user home from the password file, and its font cache and preferences
    // would land in the real user's home (root's on CI), whatever HOME the worker runs with.
    QFETCH(bool, optionGiven);
    QTemporaryDir home;
    QTemporaryDir settingsHome;
    QVERIFY(home.isValid());
    QVERIFY(settingsHome.isValid());
    const QString expected = optionGiven ? settingsHome.path() : home.path();
    // encodeName() gives the path in the bytes the file system uses, which is how the worker needs
    // it in an option.
    const QByteArray option = optionGiven ? ("-Duser.home=" + QFile::encodeName(settingsHome.path())) : QByteArray();
    Worker worker;
    QVERIFY(start(worker, 2, QByteArray("-Djava.class.path=" TEST_FORMATTER_JAR), {}, home.path(), option));
    IpcCmd request;
    fill(request, "<home/>", "<xsl/>");
    IpcCmd reply;
    QVERIFY(worker.peer->exchange(request, reply, 60000));
    QVERIFY2(reply.getCommand() == int(IpcCmd::PrintJobDone), reply.getResultData().left(300).constData());
    // The test formatter puts the home that the VM sees behind "%PDF-test home=", so the whole
    // result can be compared.
    QCOMPARE(QString::fromLocal8Bit(reply.getResultData()), QStringLiteral("%PDF-test home=") + expected);
    // The answer above shows the setting; this file shows that the VM's preferences are really
    // stored below it.
    QVERIFY(QFile::exists(expected + QStringLiteral("/.java/.userPrefs/setterlytest/prefs.xml")));
    IpcCmd close;
    close.setCommand(IpcCmd::Close);
    worker.peer->send(close);
    QCOMPARE(exitOf(*worker.process), 0);
}

void tst_SetterlyJava::noPerformanceDataLeftByATerminatedWorker()
{
    // The VM's performance data would live in /tmp/hsperfdata_<user>/<pid> while it runs, and stay
    // there when the worker is ended by a signal.
    const passwd *user = ::getpwuid(::geteuid());
    QVERIFY(user);
    Worker worker;
    QVERIFY(start(worker, 2, QByteArray("-Djava.class.path=" TEST_FORMATTER_JAR)));
    // Composed while the worker runs, since the process number is gone afterwards.
    const QString data = QStringLiteral("/tmp/hsperfdata_%1/%2")
                             .arg(QString::fromLocal8Bit(user->pw_name))
                             .arg(worker.process->processId());
    // The VM runs and answers.
    IpcCmd request;
    fill(request, "<home/>", "<xsl/>");
    IpcCmd reply;
    QVERIFY(worker.peer->exchange(request, reply, 60000));
    QCOMPARE(reply.getCommand(), int(IpcCmd::PrintJobDone));
    // Checked while the VM is known to run, as it has just answered a job. Without that answer a
    // missing file would prove nothing.
    QVERIFY2(!QFile::exists(data), qPrintable(data));
    // On Unix this sends SIGTERM, so the worker gets no Close command and no orderly end through
    // it.
    worker.process->terminate();
    QVERIFY(worker.process->waitForFinished(60000));
    QVERIFY2(!QFile::exists(data), qPrintable(data));
}

// The tests need an event loop but no window, so they also run on a machine without a display.
QTEST_GUILESS_MAIN(tst_SetterlyJava)
#include "tst_setterlyjava.moc"
