// The CUPS print kit against a cupsd that the test starts on a loopback port with its own
// configuration folder: the printer list, a PDF job with its options in the job's attributes,
// raw data with copies byte for byte in the file of a file-device queue, a PDF through a
// cups-pdf queue that writes into the test's folder, and an unknown printer.
//
// Two things about the scheduler shape the queues. A file device is written by the last filter
// of a job, and a raw queue runs none, so raw jobs on a raw file queue end "completed" without
// a byte written; the file queue therefore has a small PPD whose only filter is CUPS's
// pass-through copy for raw documents. The cups-pdf backend takes its folders from its own
// settings, which a queue's PPD may override, but PPD defaults cannot hold a "/": the folders
// are relative ones, resolved against the scheduler's working folder, which is the test's.
#include "cupspdfprintkit.h"
#include "logfolder.h"
#include "logmodule.h"
#include "printtoprinter.h"
#include "prtjob.h"
#include "reservedport.h"
#include "typhorconfigfixture.h"
#include "typhorctrl.h"
#include "zavconfig.h"

#include <cups/cups.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

class tst_CupsPdfPrintKit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void printerList();
    void pdfJobWithOptions();
    void rawCopiesByteForByte();
    void pdfThroughCupsPdf();
    void unknownPrinter();
    void noPrinterNamed();
    void rotateModeTurnsTheOrientation_data();
    void rotateModeTurnsTheOrientation();

private:
    QMap<QString, QString> jobAttributes(int jobId, const char *queue = "RAWQ");
    int lastJobId(const char *queue = "RAWQ");
    bool waitForCompletion(const char *queue, int jobId, int ms);
    bool addQueue(const QStringList &arguments);

    QTemporaryDir mDir;
    ZavTest::LogFolder mLogs;
    std::unique_ptr<QProcess> mCupsd;
    QString mServer;
    QString mSkip;
    QString mPdfSkip;
    TyphorConfigFixture mConfig;
};

namespace {
// The whole PPD of the file queue: raw documents pass through CUPS's copying filter, so that the
// scheduler opens the device file for it.
const char kPassThroughPpd[] = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                               "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"PASSTHRU.PPD\"\n"
                               "*Manufacturer: \"Test\"\n*Product: \"(Pass-through)\"\n*ModelName: \"Pass-through\"\n"
                               "*ShortNickName: \"Pass-through\"\n*NickName: \"Pass-through\"\n"
                               "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
                               "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
                               "*TTRasterizer: Type42\n*cupsVersion: 2.4\n"
                               "*cupsFilter: \"application/vnd.cups-raw 0 gziptoany\"\n"
                               "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4/A4: \"\"\n"
                               "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n"
                               "*DefaultPaperDimension: A4\n*PaperDimension A4: \"595 842\"\n";
const char kCupsPdfBackend[] = "/usr/lib/cups/backend/cups-pdf";
const char kCupsPdfPpd[] = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray twoPagePdf()
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.drawText(100, 100, QStringLiteral("one"));
    writer.newPage();
    painter.drawText(100, 100, QStringLiteral("two"));
    painter.end();
    return pdf;
}
} // namespace

void tst_CupsPdfPrintKit::initTestCase()
{
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
    if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd"))) {
        mSkip = QStringLiteral("cupsd is not installed (cups-daemon)");
        return;
    }
    // Kept until the scheduler listens on it.
    ZavTest::ReservedPort reserved;
    const quint16 port = reserved.port();
    QVERIFY(port);
    const QString d = mDir.path();
    for (const char *sub : {"root", "spool", "cache", "state", "log", "tmp", "out", "pdfout", "pdfspool", "pdflog",
                            "pdfanon", "pdftmp"})
        QDir().mkpath(d + QLatin1Char('/') + QLatin1String(sub));
    // Filters run as lp and write their temporary files there.
    for (const char *sub : {"tmp", "pdftmp"})
        QFile::setPermissions(d + QLatin1Char('/') + QLatin1String(sub), QFileDevice::Permissions(0x7777));
    QFile conf(d + QStringLiteral("/cupsd.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("Listen 127.0.0.1:%1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                              "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                   .arg(port).toUtf8());
    conf.close();
    QFile files(d + QStringLiteral("/cups-files.conf"));
    files.open(QIODevice::WriteOnly);
    files.write(QStringLiteral("ServerRoot %1/root\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                               "TempDir %1/tmp\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                               "PageLog %1/log/page_log\nFileDevice Yes\nUser lp\nGroup lp\nSystemGroup root\n")
                    .arg(d).toUtf8());
    files.close();
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                 | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    mCupsd = std::make_unique<QProcess>();
    mCupsd->setProcessChannelMode(QProcess::MergedChannels);
    // Backends inherit the working folder: the cups-pdf queue's relative folders lie in it.
    mCupsd->setWorkingDirectory(d);
    mCupsd->start(QStringLiteral("/usr/sbin/cupsd"), {"-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"});
    if (!mCupsd->waitForStarted(10000)) {
        mSkip = QStringLiteral("cupsd could not start");
        return;
    }
    mServer = QStringLiteral("127.0.0.1:%1").arg(port);
    // Wait until the scheduler answers, then add a raw queue on a file device.
    bool added = false;
    for (int attempt = 0; attempt < 100 && !added && mCupsd->state() == QProcess::Running; ++attempt) {
        added = addQueue({"-p", "RAWQ", "-E", "-v", "file:" + d + "/out/raw.out"});
        if (!added)
            mCupsd->waitForReadyRead(100);
    }
    if (!added) {
        mSkip = QStringLiteral("cupsd did not take a queue: ") + QString::fromLocal8Bit(mCupsd->readAll());
        return;
    }
    if (!writeFile(d + QStringLiteral("/passthrough.ppd"), kPassThroughPpd)
        || !addQueue({"-p", "FILEQ", "-E", "-v", "file://" + d + "/out/file.out", "-P", d + "/passthrough.ppd"})) {
        mSkip = QStringLiteral("cupsd did not take the file queue: ") + QString::fromLocal8Bit(mCupsd->readAll());
        return;
    }

    // The cups-pdf queue: the package's PPD with the backend's folders added as defaults.
    QFile cupsPdfPpd(QString::fromLatin1(kCupsPdfPpd));
    if (!QFile::exists(QString::fromLatin1(kCupsPdfBackend)) || !cupsPdfPpd.open(QIODevice::ReadOnly)) {
        mPdfSkip = QStringLiteral("cups-pdf is not installed (printer-driver-cups-pdf)");
        return;
    }
    // The backend may only be run by root, so only a scheduler started by root can use it.
    if (::geteuid() != 0) {
        mPdfSkip = QStringLiteral("cups-pdf needs a cupsd started as root");
        return;
    }
    QByteArray ppd = cupsPdfPpd.readAll();
    const QList<QPair<QByteArray, QByteArray>> folders{
        {"Out", "pdfout"}, {"Spool", "pdfspool"}, {"Log", "pdflog"}, {"AnonDirName", "pdfanon"}, {"GSTmp", "pdftmp"}};
    for (const auto &folder : folders)
        ppd += "\n*OpenUI *" + folder.first + "/" + folder.first + ": PickOne\n*Default" + folder.first + ": "
               + folder.second + "\n*" + folder.first + " " + folder.second + "/" + folder.second
               + ": \"\"\n*CloseUI: *" + folder.first + "\n";
    if (!writeFile(d + QStringLiteral("/cupspdf.ppd"), ppd)
        || !addQueue({"-p", "PDFQ", "-E", "-v", "cups-pdf:/", "-P", d + "/cupspdf.ppd"}))
        mPdfSkip = QStringLiteral("cupsd did not take the cups-pdf queue");
}

bool tst_CupsPdfPrintKit::addQueue(const QStringList &arguments)
{
    QProcess lpadmin;
    lpadmin.start(QStringLiteral("lpadmin"), QStringList{QStringLiteral("-h"), mServer} + arguments);
    lpadmin.waitForFinished(10000);
    // Queues with a PPD draw a deprecation notice; only a failure is worth showing.
    const bool ok = lpadmin.exitStatus() == QProcess::NormalExit && lpadmin.exitCode() == 0;
    if (!ok)
        qWarning() << "lpadmin" << arguments << lpadmin.readAllStandardError();
    return ok;
}

void tst_CupsPdfPrintKit::cleanupTestCase()
{
    if (mCupsd) {
        mCupsd->terminate();
        if (!mCupsd->waitForFinished(10000))
            mCupsd->kill();
    }
}

void tst_CupsPdfPrintKit::init()
{
    if (!mSkip.isEmpty())
        QSKIP(qPrintable(mSkip));
    cupsSetServer(mServer.toUtf8().constData());
    mConfig.setUp(mDir.path(), mDir.path());
}

void tst_CupsPdfPrintKit::cleanup()
{
    mConfig.tearDown();
}

int tst_CupsPdfPrintKit::lastJobId(const char *queue)
{
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    int id = 0;
    for (int i = 0; i < count; ++i)
        id = qMax(id, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return id;
}

// Waits until the scheduler lists the job as completed; false when it ends otherwise or the
// time runs out.
bool tst_CupsPdfPrintKit::waitForCompletion(const char *queue, int jobId, int ms)
{
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    // The outcome is the job's state, checked below.
    (void)QTest::qWaitFor(
        [&]() {
            cups_job_t *jobs = nullptr;
            const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
            for (int i = 0; i < count; ++i)
                if (jobs[i].id == jobId)
                    state = jobs[i].state;
            cupsFreeJobs(count, jobs);
            return state >= IPP_JSTATE_STOPPED;
        },
        ms);
    if (state != IPP_JSTATE_COMPLETED)
        qWarning() << "job" << jobId << "on" << queue << "ended in state" << state;
    return state == IPP_JSTATE_COMPLETED;
}

QMap<QString, QString> tst_CupsPdfPrintKit::jobAttributes(int jobId, const char *queue)
{
    QMap<QString, QString> values;
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = QStringLiteral("ipp://%1/printers/%2").arg(mServer, QLatin1String(queue)).toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        qWarning() << "job attributes:" << cupsLastErrorString();
    for (ipp_attribute_t *a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        if (!ippGetName(a))
            continue;
        char buffer[1024];
        ippAttributeString(a, buffer, sizeof buffer);
        values.insert(QString::fromUtf8(ippGetName(a)), QString::fromUtf8(buffer));
    }
    ippDelete(response);
    return values;
}

void tst_CupsPdfPrintKit::printerList()
{
    CupsPdfPrintKit kit;
    QVERIFY(kit.printers().contains(QStringLiteral("RAWQ")));
    QCOMPARE(kit.kitName(), QStringLiteral("CUPS"));
}

void tst_CupsPdfPrintKit::pdfJobWithOptions()
{
    const QByteArray pdf = twoPagePdf();
    PrtJob job(true);
    job.setCopies(2);
    job.setOrientation(QStringLiteral("2"), false);
    job.setPaperSize(QStringLiteral("9"), false);
    job.setDuplex(QStringLiteral("2"));
    job.getResultData().setData(pdf);
    CupsPdfPrintKit kit;
    PrintToPrinter access(nullptr, &kit);
    const int before = lastJobId();
    QVERIFY2(access.printPdf(job, QStringLiteral("RAWQ"), QStringLiteral("report.pdf"), true), qPrintable(job.getLastError()));
    const int id = lastJobId();
    QVERIFY(id > before);
    const QMap<QString, QString> attributes = jobAttributes(id);
    QCOMPARE(attributes.value(QStringLiteral("job-name")), QStringLiteral("report.pdf"));
    QCOMPARE(attributes.value(QStringLiteral("copies")), QStringLiteral("2"));
    QCOMPARE(attributes.value(QStringLiteral("orientation-requested")), QStringLiteral("landscape"));
    QVERIFY2(attributes.value(QStringLiteral("media")).contains(QLatin1String("a4"), Qt::CaseInsensitive),
             qPrintable(attributes.value(QStringLiteral("media"))));
    QCOMPARE(attributes.value(QStringLiteral("sides")), QStringLiteral("two-sided-long-edge"));
}

void tst_CupsPdfPrintKit::rawCopiesByteForByte()
{
    const QByteArray data("ESC\x1b" "E\0zero\nline", 15);
    PrtJob job(true);
    job.setCopies(3);
    job.getResultData().setData(data);
    CupsPdfPrintKit kit;
    PrintToPrinter access(nullptr, &kit);
    const int before = lastJobId("FILEQ");
    QVERIFY2(access.printPLang(job, QStringLiteral("FILEQ"), QStringLiteral("raw doc")), qPrintable(job.getLastError()));
    const int id = lastJobId("FILEQ");
    QVERIFY(id > before);
    QCOMPARE(jobAttributes(id, "FILEQ").value(QStringLiteral("document-format-supplied")),
             QStringLiteral("application/vnd.cups-raw"));
    QVERIFY(waitForCompletion("FILEQ", id, 30000));
    // What reached the device: the data once per copy, zero bytes included.
    QFile device(mDir.filePath(QStringLiteral("out/file.out")));
    QVERIFY(device.open(QIODevice::ReadOnly));
    QCOMPARE(device.readAll(), data + data + data);
}

void tst_CupsPdfPrintKit::pdfThroughCupsPdf()
{
    if (!mPdfSkip.isEmpty())
        QSKIP(qPrintable(mPdfSkip));
    PrtJob job(true);
    job.getResultData().setData(twoPagePdf());
    CupsPdfPrintKit kit;
    PrintToPrinter access(nullptr, &kit);
    const int before = lastJobId("PDFQ");
    QVERIFY2(access.printPdf(job, QStringLiteral("PDFQ"), QStringLiteral("delivery note"), true),
             qPrintable(job.getLastError()));
    const int id = lastJobId("PDFQ");
    QVERIFY(id > before);
    // cups-pdf runs the document through Ghostscript; on a loaded machine that takes a while.
    QVERIFY(waitForCompletion("PDFQ", id, 120000));
    const QDir out(mDir.filePath(QStringLiteral("pdfout")));
    const QStringList written = out.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    QCOMPARE(written.size(), 1);
    QVERIFY2(written.first().contains(QStringLiteral("job_%1").arg(id)), qPrintable(written.first()));
    QFile file(out.filePath(written.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray produced = file.readAll();
    QVERIFY(produced.startsWith("%PDF-"));
    // A PDF of its own (not the one sent), with both pages.
    QVERIFY(produced != job.getResultData().data());
    CupsPdfPrintKit reader;
    QVERIFY(reader.openMem(produced));
    QCOMPARE(reader.pageCount(), 2);
}

void tst_CupsPdfPrintKit::unknownPrinter()
{
    PrtJob job(true);
    job.getResultData().setData("%PDF-1.4");
    CupsPdfPrintKit kit;
    PrintToPrinter access(nullptr, &kit);
    QVERIFY(!access.printPdf(job, QStringLiteral("NOPE")));
    QCOMPARE(job.getErrorTypes(), int(PrtJob::PrintError));
    QVERIFY2(job.getLastError().startsWith(QLatin1String("Error opening printer: NOPE ")), qPrintable(job.getLastError()));
    QVERIFY(!access.printPLang(job, QStringLiteral("NOPE")));
    QVERIFY(job.getLastError().startsWith(QLatin1String("Cannot open the printer: NOPE Error: ")));
}

void tst_CupsPdfPrintKit::noPrinterNamed()
{
    CupsPdfPrintKit kit;
    // An earlier question left CUPS' last error behind.
    QVERIFY(!kit.openPrinter("NOPE"));
    QVERIFY(kit.errorText(kit.errorCode()).startsWith("The printer or class does not exist: NOPE"));
    // Without a name nothing is asked: the error says so, not the earlier one.
    QVERIFY(!kit.openPrinter(QByteArray()));
    const QByteArray text = kit.errorText(kit.errorCode());
    QVERIFY2(text.startsWith("No printer named"), text.constData());
    PrtJob job(true);
    job.getResultData().setData("%PDF-1.4");
    PrintToPrinter access(nullptr, &kit);
    QVERIFY(!access.printPdf(job, QString()));
    QVERIFY2(job.getLastError().contains(QLatin1String("No printer named")), qPrintable(job.getLastError()));
}

void tst_CupsPdfPrintKit::rotateModeTurnsTheOrientation_data()
{
    QTest::addColumn<int>("orientation"); // the job's code, -2: none
    QTest::addColumn<int>("rotate");
    QTest::addColumn<QString>("expected"); // empty: no orientation option
    QTest::newRow("no rotation keeps the printer's default") << -2 << 0 << QString();
    QTest::newRow("90 degrees of portrait: landscape") << -2 << 90 << "orientation-requested=4";
    QTest::newRow("180 degrees of portrait: reverse portrait") << -2 << 180 << "orientation-requested=6";
    QTest::newRow("270 degrees of portrait: reverse landscape") << -2 << 270 << "orientation-requested=5";
    QTest::newRow("90 degrees of landscape: reverse portrait") << 2 << 90 << "orientation-requested=6";
    QTest::newRow("-90 degrees of landscape: portrait") << 2 << -90 << "orientation-requested=3";
    QTest::newRow("a code with no CUPS form keeps the orientation") << 2 << 45 << "orientation-requested=4";
}

void tst_CupsPdfPrintKit::rotateModeTurnsTheOrientation()
{
    QFETCH(int, orientation);
    QFETCH(int, rotate);
    QFETCH(QString, expected);
    CupsPdfPrintKit kit;
    kit.createObject();
    kit.setOrientation(orientation);
    kit.setRotateMode(rotate);
    const QStringList orientations = kit.options().filter(QStringLiteral("orientation-requested"));
    QCOMPARE(orientations, expected.isEmpty() ? QStringList() : QStringList{expected});
}

QTEST_MAIN(tst_CupsPdfPrintKit)
#include "tst_cupspdfprintkit.moc"
