// The CUPS print kit against a cupsd that the test starts on a loopback port with its own
// configuration folder: the printer list, a PDF job with its options in the job's attributes,
// raw data with copies byte for byte in the kept spool file, and an unknown printer.
#include "cupspdfprintkit.h"
#include "logmodule.h"
#include "printtoprinter.h"
#include "prtjob.h"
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
    void unknownPrinter();

private:
    QMap<QString, QString> jobAttributes(int jobId);
    int lastJobId();

    QTemporaryDir mDir;
    QTemporaryDir mLogs;
    std::unique_ptr<QProcess> mCupsd;
    QString mServer;
    QString mSkip;
    TyphorConfigFixture mConfig;
};

void tst_CupsPdfPrintKit::initTestCase()
{
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
    if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd"))) {
        mSkip = QStringLiteral("cupsd is not installed (cups-daemon)");
        return;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    const QString d = mDir.path();
    for (const char *sub : {"root", "spool", "cache", "state", "log", "tmp", "out"})
        QDir().mkpath(d + QLatin1Char('/') + QLatin1String(sub));
    QFile conf(d + QStringLiteral("/cupsd.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("Listen 127.0.0.1:%1\nLogLevel warn\nWebInterface No\nBrowsing No\nPreserveJobFiles Yes\n"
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
    mCupsd->start(QStringLiteral("/usr/sbin/cupsd"), {"-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"});
    if (!mCupsd->waitForStarted(10000)) {
        mSkip = QStringLiteral("cupsd could not start");
        return;
    }
    mServer = QStringLiteral("127.0.0.1:%1").arg(port);
    // Wait until the scheduler answers, then add a queue on a file device.
    bool added = false;
    for (int attempt = 0; attempt < 100 && !added && mCupsd->state() == QProcess::Running; ++attempt) {
        QProcess lpadmin;
        lpadmin.start(QStringLiteral("lpadmin"), {"-h", mServer, "-p", "RAWQ", "-E", "-v", "file:" + d + "/out/raw.out"});
        lpadmin.waitForFinished(10000);
        added = lpadmin.exitStatus() == QProcess::NormalExit && lpadmin.exitCode() == 0;
        if (!added)
            mCupsd->waitForReadyRead(100);
    }
    if (!added) {
        mSkip = QStringLiteral("cupsd did not take a queue: ") + QString::fromLocal8Bit(mCupsd->readAll());
        return;
    }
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

int tst_CupsPdfPrintKit::lastJobId()
{
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "RAWQ", 0, CUPS_WHICHJOBS_ALL);
    int id = 0;
    for (int i = 0; i < count; ++i)
        id = qMax(id, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return id;
}

QMap<QString, QString> tst_CupsPdfPrintKit::jobAttributes(int jobId)
{
    QMap<QString, QString> values;
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = QStringLiteral("ipp://%1/printers/RAWQ").arg(mServer).toUtf8();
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
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("one"));
        writer.newPage();
        painter.drawText(100, 100, QStringLiteral("two"));
    }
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
    QVERIFY2(access.printPLang(job, QStringLiteral("RAWQ"), QStringLiteral("raw doc")), qPrintable(job.getLastError()));
    const int id = lastJobId();
    QFile spooled(mDir.filePath(QStringLiteral("spool/d%1-001").arg(id, 5, 10, QLatin1Char('0'))));
    QTRY_VERIFY(spooled.exists());
    QVERIFY(spooled.open(QIODevice::ReadOnly));
    QCOMPARE(spooled.readAll(), data + data + data);
    QCOMPARE(jobAttributes(id).value(QStringLiteral("document-format-supplied")), QStringLiteral("application/vnd.cups-raw"));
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

QTEST_MAIN(tst_CupsPdfPrintKit)
#include "tst_cupspdfprintkit.moc"
