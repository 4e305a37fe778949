// The printer access on a recording print kit: the local-printer test, the forms of PDF
// printing, data type, renderer options, a print session's stored block, the failure table,
// raw printing through the spooler road, and raw data to a loopback listener that never reads.
#include "cupspdfprintkit.h"
#include "fakepdfprintkit.h"
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "printtoprinter.h"
#include "prtjob.h"
#include "typhorconfigfixture.h"
#include "typhorctrl.h"
#include "typhorsettings.h"
#include "zavconfig.h"

#include <QDirIterator>
#include <QHostInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <cups/cups.h>

// Most tests run PrintToPrinter against a fake kit that records each call as text, then compare
// that list, the job's last error and its error types. This checks both the order of calls and
// that everything opened is closed again after a failure. The tests of the raw network road use a
// real loopback socket instead, and the last one uses the real CUPS kit against a port where
// nobody answers. Settings are written through set() on a configuration that init() sets up before
// each run and cleanup() takes down.
class tst_PrintToPrinter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void localPrinter_data();
    void localPrinter();
    void printPdfForms_data();
    void printPdfForms();
    void rendererOptions_data();
    void rendererOptions();
    void sessionBlock_data();
    void sessionBlock();
    void zeroPages();
    void failures_data();
    void failures();
    void unknownErrorCode();
    void printPLangCopies_data();
    void printPLangCopies();
    void printPLangFailures_data();
    void printPLangFailures();
    void sendPLangListenerNeverReads();
    void sendPLangFailureLinesKeepTheirBlanks();
    void noPrinterSaysSo();

private:
    // Writes under the fixed name "A", so the tests that change a setting all use the same place.
    // It has to be called before the print call whose behaviour it should change.
    void set(TyphorSettings::Key key, const QVariant &value) { TyphorSettings::setValue(QStringLiteral("A"), key, value); }
    std::unique_ptr<PrtJob> newJob();

    // Lives as long as the test object, so every init() builds the configuration on the same
    // folder.
    QTemporaryDir mDir;
    ZavTest::LogFolder mLogs;
    TyphorConfigFixture mConfig;
};

void tst_PrintToPrinter::initTestCase()
{
    // Done once for all tests: log files go to the folder of mLogs, where
    // sendPLangFailureLinesKeepTheirBlanks() later searches for them.
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
}

void tst_PrintToPrinter::init()
{
    // Qt Test calls this before each data row, not just once per test function, so each row begins
    // with a new setUp().
    mConfig.setUp(mDir.path(), mDir.path());
}

void tst_PrintToPrinter::cleanup()
{
    mConfig.tearDown();
}

std::unique_ptr<PrtJob> tst_PrintToPrinter::newJob()
{
    // The values come back in the expected calls: two copies give "setCopies(2)" and the data
    // gives "openMem(%PDF)". Tests that need other data or copies overwrite them afterwards.
    auto job = std::make_unique<PrtJob>(true);
    job->setLayout("LAY");
    job->setOutq("OUTQ1");
    job->setSequenceNumber(3);
    job->setCopies(2);
    job->getResultData().setData("%PDF");
    return job;
}

void tst_PrintToPrinter::localPrinter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("local");
    const QString host = QHostInfo::localHostName();
    QTest::newRow("plain name") << "HP LaserJet" << true;
    QTest::newRow("own host") << QStringLiteral("\\\\%1\\share").arg(host) << true;
    // Host names are compared without regard to case.
    QTest::newRow("own host upper case") << QStringLiteral("\\\\%1\\share").arg(host.toUpper()) << true;
    QTest::newRow("LOCALHOST") << "\\\\LOCALHOST\\share" << true;
    QTest::newRow("127.0.0.1") << "\\\\127.0.0.1\\share" << true;
    QTest::newRow("other computer") << "\\\\zz-other-pc\\share" << false;
    QTest::newRow("own name as prefix (PC1 against PC12)") << QStringLiteral("\\\\%12\\share").arg(host) << true;
}

void tst_PrintToPrinter::localPrinter()
{
    QFETCH(QString, name);
    QFETCH(bool, local);
    QCOMPARE(PrintToPrinter::isLocalPrinter(name), local);
}

void tst_PrintToPrinter::printPdfForms_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("useLocalEmf");
    QTest::addColumn<QStringList>("head");
    // The number in "form" selects the call in printPdfForms(): 4 and 0 pass four arguments, from
    // memory or from a file, while 3 and 2 pass that many. This row also has blanks around both
    // names: "  P1 " must reach the kit as P1 and " doc " as doc.
    QTest::newRow("from memory, trimmed, raw") << 4 << "  P1 " << false
        << QStringList{"createObject", "openPrinter(P1)", "setDataType(raw)", "openMem(%PDF)", "beginDocument(doc)"};
    // With a file, the path given as document name serves twice, for opening the file and as the
    // title of the print job.
    QTest::newRow("from a file") << 0 << "P1" << false
        << QStringList{"createObject", "openPrinter(P1)", "setDataType(raw)", "openFile(/tmp/in.pdf)", "beginDocument(/tmp/in.pdf)"};
    // P1 is a local printer, and the setting turns its data type from raw to emf.
    QTest::newRow("three arguments") << 3 << "P1" << true
        << QStringList{"createObject", "openPrinter(P1)", "setDataType(emf)", "openMem(%PDF)", "beginDocument(doc)"};
    // A printer on another computer gets emf even with the setting off, so raw needs both a local
    // printer and the setting off. Without a document name the title is "PDF".
    QTest::newRow("two arguments, remote") << 2 << "\\\\zz-other-pc\\P1" << false
        << QStringList{"createObject", "openPrinter(\\\\zz-other-pc\\P1)", "setDataType(emf)", "openMem(%PDF)", "beginDocument(PDF)"};
}

void tst_PrintToPrinter::printPdfForms()
{
    QFETCH(int, form);
    QFETCH(QString, printer);
    QFETCH(bool, useLocalEmf);
    QFETCH(QStringList, head);
    set(TyphorSettings::PDFToolsUseLocalEMF, useLocalEmf);
    FakePdfPrintKit kit;
    PrintToPrinter access(nullptr, &kit);
    auto job = newJob();
    bool ok = false;
    if (form == 4)
        ok = access.printPdf(*job, printer, QStringLiteral(" doc "), true);
    else if (form == 0)
        ok = access.printPdf(*job, printer, QStringLiteral("/tmp/in.pdf"), false);
    else if (form == 3)
        ok = access.printPdf(*job, printer, QStringLiteral("doc"));
    else
        ok = access.printPdf(*job, printer);
    QVERIFY(ok);
    // The recorded calls are cut in two: the first head.size() entries depend on the form, the
    // rest must be the same for all forms.
    QCOMPARE(kit.calls.mid(0, head.size()), head);
    // Copies are left to the kit: with two copies and two pages, each page is still printed once,
    // not four times. The job settings come after beginDocument and before the first page.
    QCOMPARE(kit.calls.mid(head.size()),
             (QStringList{"setCopies(2)", "setDuplex(-1)", "setOrientation(-2)", "setRotateMode(0)", "setFitPage(0)",
                          "setPaperSize(-1)", "pageCount", "printPage(1)", "printPage(2)", "endDocument",
                          "closeDocument", "closePrinter", "destroyObject"}));
    QCOMPARE(job->getErrorTypes(), 0);
}

void tst_PrintToPrinter::rendererOptions_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("warning");
    // -1 means that setOptions is not called at all, whereas 0 is a real value that is passed on
    // and reported.
    QTest::newRow("-1 keeps the kit's") << -1 << "" << QByteArray();
    QTest::newRow("0") << 0 << "setOptions(0)" << QByteArray("Warning: PDF RendererOptions are modified! New value: 0x0.");
    QTest::newRow("255") << 255 << "setOptions(255)" << QByteArray("Warning: PDF RendererOptions are modified! New value: 0xff.");
}

void tst_PrintToPrinter::rendererOptions()
{
    QFETCH(int, options);
    QFETCH(QString, call);
    QFETCH(QByteArray, warning);
    set(TyphorSettings::PDFToolsRendererOptions, options);
    FakePdfPrintKit kit;
    PrintToPrinter access(nullptr, &kit);
    auto job = newJob();
    QVERIFY(access.printPdf(*job, QStringLiteral("P1")));
    // An empty "call" expects an empty list, so the row for -1 fails if setOptions is called with
    // any value.
    QCOMPARE(kit.calls.filter(QStringLiteral("setOptions")), call.isEmpty() ? QStringList() : QStringList{call});
    job->addFeedbackEntry(0, QStringLiteral("done"));
    const QByteArray feedback = job->getStatusFeedbackData();
    // Without a warning the word must be missing from the whole feedback, not merely the exact
    // sentence.
    QCOMPARE(feedback.contains("RendererOptions"), !warning.isEmpty());
    if (!warning.isEmpty())
        QVERIFY(feedback.contains(warning));
}

void tst_PrintToPrinter::sessionBlock_data()
{
    QTest::addColumn<QString>("startType");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("applied");
    // The block is used only when the start type is PRTSESSION and the stored block is usable
    // text; each further row breaks one of these conditions.
    QTest::newRow("session with block") << "PRTSESSION" << QByteArray("media=A4") << true;
    QTest::newRow("session without block") << "PRTSESSION" << QByteArray() << false;
    QTest::newRow("other start type") << "Typhor" << QByteArray("media=A4") << false;
    // The length is passed explicitly because the data contains zero bytes, and a plain C string
    // would end at the first of them.
    QTest::newRow("stored driver data ignored") << "PRTSESSION" << QByteArray("\x01\x04\0\0media=A4", 10) << false;
}

void tst_PrintToPrinter::sessionBlock()
{
    QFETCH(QString, startType);
    QFETCH(QByteArray, block);
    QFETCH(bool, applied);
    set(TyphorSettings::StartType, startType);
    set(TyphorSettings::PRTSESSDevModeSettings, block);
    FakePdfPrintKit kit;
    PrintToPrinter access(nullptr, &kit);
    auto job = newJob();
    QVERIFY(access.printPdf(*job, QStringLiteral("P1")));
    QCOMPARE(kit.calls.contains(QStringLiteral("setDevMode(media=A4)")), applied);
    // The block and the job's own copies exclude each other: once setDevMode is called, setCopies
    // must not follow, and without a usable block it must.
    QCOMPARE(kit.calls.contains(QStringLiteral("setCopies(2)")), !applied);
}

void tst_PrintToPrinter::zeroPages()
{
    FakePdfPrintKit kit;
    kit.pages = 0;
    PrintToPrinter access(nullptr, &kit);
    auto job = newJob();
    // A document without pages counts as success, not as an error; it is still ended and closed in
    // the normal order.
    QVERIFY(access.printPdf(*job, QStringLiteral("P1")));
    QVERIFY(kit.calls.filter(QStringLiteral("printPage")).isEmpty());
    QCOMPARE(kit.calls.mid(kit.calls.size() - 4),
             (QStringList{"endDocument", "closeDocument", "closePrinter", "destroyObject"}));
}

void tst_PrintToPrinter::failures_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("fromMemory");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tail"); // the calls after the failing one
    // The fake kit's message and code in the form that getErrorText() gives them.
    const QString e = QStringLiteral("kit says no (error code 7)");
    // Each row's tail undoes just what had succeeded before the failure. No printer was opened
    // here, so closePrinter must not appear.
    QTest::newRow("open printer") << "openPrinter" << true << "Error opening printer: P1 " + e << QStringList{"destroyObject"};
    QTest::newRow("open memory") << "openMem" << true << "Error opening memory: " + e
                                 << QStringList{"closePrinter", "destroyObject"};
    // The two blanks after the colon are intended: one belongs to the message, the other is the
    // leading blank of " in.pdf", which failures() passes and the error text keeps.
    QTest::newRow("open file") << "openFile" << false << "Error opening pdf file:  in.pdf " + e
                               << QStringList{"closePrinter", "destroyObject"};
    // The job never began, so endDocument is left out, but the opened document is still closed.
    QTest::newRow("begin document") << "beginDocument" << true << "Error starting print job: " + e
                                    << QStringList{"closeDocument", "closePrinter", "destroyObject"};
    // The first failing page ends the loop: printPage(2) is not tried, yet the begun job is still
    // ended.
    QTest::newRow("print page") << "printPage" << true << "Error printing page: 1 : " + e
                                << QStringList{"endDocument", "closeDocument", "closePrinter", "destroyObject"};
    // From here on the failing call is itself part of the clean-up. The remaining steps must still
    // run, and printPdf() must still return false.
    QTest::newRow("end document") << "endDocument" << true << "Error ending print job: " + e
                                  << QStringList{"closeDocument", "closePrinter", "destroyObject"};
    QTest::newRow("close document") << "closeDocument" << true << "Error closing print job: " + e
                                    << QStringList{"closePrinter", "destroyObject"};
    QTest::newRow("close printer") << "closePrinter" << true << "Error closing printer: " + e << QStringList{"destroyObject"};
}

void tst_PrintToPrinter::failures()
{
    QFETCH(QString, failing);
    QFETCH(bool, fromMemory);
    QFETCH(QString, text);
    QFETCH(QStringList, tail);
    FakePdfPrintKit kit;
    // Names the one call that the kit is to fail; the others go on succeeding.
    kit.failing << failing;
    PrintToPrinter access(nullptr, &kit);
    auto job = newJob();
    QVERIFY(!access.printPdf(*job, QStringLiteral("P1"), QStringLiteral(" in.pdf"), fromMemory));
    QCOMPARE(job->getErrorTypes(), int(PrtJob::PrintError));
    // Compared in full, so a later clean-up step may not replace or extend the first error.
    QCOMPARE(job->getLastError(), text);
    int at = -1;
    for (int i = 0; i < kit.calls.size(); ++i) {
        // Recorded calls carry their arguments, such as "openPrinter(P1)", so only the beginning
        // is compared. The first match counts.
        if (kit.calls[i].startsWith(failing)) {
            at = i;
            break;
        }
    }
    // Without this check a missing call would leave -1, and mid(0) would then compare the whole
    // list.
    QVERIFY(at >= 0);
    QCOMPARE(kit.calls.mid(at + 1), tail);
    QVERIFY(job->hasLogFile());
}

void tst_PrintToPrinter::unknownErrorCode()
{
    FakePdfPrintKit kit;
    kit.text.clear();
    kit.code = 12;
    PrintToPrinter access(nullptr, &kit);
    // An empty kit text is replaced by fixed words, but the code is kept so that the error can
    // still be looked up.
    QCOMPARE(access.getErrorText(), QStringLiteral("Unknown error code. (error code 12)"));
    kit.text = "  two\n lines  ";
    // Line breaks and repeated blanks shrink to single blanks and the ends are trimmed, which
    // keeps the error on one line.
    QCOMPARE(access.getErrorText(), QStringLiteral("two lines (error code 12)"));
}

void tst_PrintToPrinter::printPLangCopies_data()
{
    QTest::addColumn<int>("copies");
    // With no copies the spooler document is still opened and closed, without a page in between,
    // and the call succeeds.
    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
    QTest::newRow("3") << 3;
}

void tst_PrintToPrinter::printPLangCopies()
{
    QFETCH(int, copies);
    FakePdfPrintKit kit;
    PrintToPrinter access(nullptr, &kit);
    auto job = newJob();
    job->setCopies(quint32(copies));
    // The zero byte in the middle shows that raw data is written by its length and not as a C
    // string.
    job->getResultData().setData(QByteArray("A\0B", 3));
    // The printer name is trimmed here too, and without a document name the title becomes
    // RAWPRINT.
    QVERIFY(access.printPLang(*job, QStringLiteral(" P1 ")));
    QStringList expected{"rawOpenPrinter(P1)", "rawStartDocument(RAWPRINT)"};
    // Unlike PDF printing, copies are made by sending the whole data again, each time as a page of
    // its own. Three copies give 2 + 3 * 3 + 2 = 13 calls.
    for (int i = 0; i < copies; ++i)
        expected << "rawStartPage" << "rawWrite" << "rawEndPage";
    expected << "rawEndDocument" << "rawClosePrinter";
    QCOMPARE(kit.calls, expected);
    // qAsConst keeps the loop from detaching the shared container.
    for (const QByteArray &w : qAsConst(kit.written))
        QCOMPARE(w, QByteArray("A\0B", 3));
    QCOMPARE(kit.written.size(), copies);
}

void tst_PrintToPrinter::printPLangFailures_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tail");
    // The raw road has its own error text, with "ID:" before the number, apart from the one that
    // the PDF calls use.
    const QString e = QStringLiteral("spooler says no ID: 5");
    // Nothing was opened, so no call at all may follow.
    QTest::newRow("open") << "rawOpenPrinter" << "Cannot open the printer: P1 Error: " + e << QStringList();
    QTest::newRow("start document") << "rawStartDocument" << "Failed to call StartDocPrinter for PrtJob: " + e
                                    << QStringList{"rawClosePrinter"};
    // The page did not start, so rawEndPage is missing while the document and the printer are
    // still closed.
    QTest::newRow("start page") << "rawStartPage" << "Calling StartPagePrinter failed for printer: P1 Error: " + e
                                << QStringList{"rawEndDocument", "rawClosePrinter"};
    // Here the page had started, so all three levels are closed, from the inside out: page,
    // document, printer.
    QTest::newRow("write") << "rawWrite" << "Cannot write data to printer: P1 Error: " + e
                           << QStringList{"rawEndPage", "rawEndDocument", "rawClosePrinter"};
    // A failure at the end of the document is reported in the same words as a failed write, since
    // the job may not have been printed completely.
    QTest::newRow("end document") << "rawEndDocument" << "Cannot write data to printer: P1 Error: " + e
                                  << QStringList{"rawClosePrinter"};
}

void tst_PrintToPrinter::printPLangFailures()
{
    QFETCH(QString, failing);
    QFETCH(QString, text);
    QFETCH(QStringList, tail);
    FakePdfPrintKit kit;
    kit.failing << failing;
    PrintToPrinter access(nullptr, &kit);
    auto job = newJob();
    // One copy instead of the two from newJob(), so that the calls of a second copy can't appear
    // in the lists compared below.
    job->setCopies(1);
    QVERIFY(!access.printPLang(*job, QStringLiteral("P1"), QStringLiteral("doc")));
    QCOMPARE(job->getLastError(), text);
    QCOMPARE(job->getErrorTypes(), int(PrtJob::PrintError));
    // This form of indexOf matches the whole entry, so the optional group is needed to find both
    // "rawWrite" and "rawOpenPrinter(P1)".
    const int at = kit.calls.indexOf(QRegularExpression(failing + QStringLiteral("(\\(.*\\))?")));
    QVERIFY(at >= 0);
    QCOMPARE(kit.calls.mid(at + 1), tail);
}

void tst_PrintToPrinter::sendPLangListenerNeverReads()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The server object takes no connections, but the system still completes them for a listening
    // port. Connecting therefore works, and it is the sending that gets stuck.
    server.pauseAccepting();
    auto job = newJob();
    // 64 MiB is meant to be far more than the socket buffers on both sides hold, so the data can't
    // simply vanish into them and look sent.
    job->getResultData().setData(QByteArray(64 * 1024 * 1024, 'x'));
    PrintToPrinter access;
    // Without a short limit the test would wait for the normal timeout, because the other side
    // never reads.
    access.setSendTimeout(1000);
    QVERIFY(!access.sendPLang(*job, QStringLiteral("127.0.0.1"), server.serverPort()));
    QVERIFY(job->getLastError().startsWith(QLatin1String("Send rawprint, unable to")));
}

void tst_PrintToPrinter::sendPLangFailureLinesKeepTheirBlanks()
{
    // Nobody listens on the port any more: the connection is refused.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Has to be read before close(), because a server that no longer listens reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    auto job = newJob();
    job->getResultData().setData("^XA^XZ");
    PrintToPrinter access;
    QVERIFY(!access.sendPLang(*job, QStringLiteral("127.0.0.1"), port));
    // The job's text and the log line below differ on purpose: the job has "connect data to host"
    // and no blanks around the colon before the port, the log has "connect to host" and a blank on
    // each side.
    const QString jobText = QStringLiteral("Send rawprint, unable to connect data to host: 127.0.0.1:%1 error: ").arg(port);
    QVERIFY2(job->getLastError().startsWith(jobText), qPrintable(job->getLastError()));
    // Log lines are written by a separate thread, so the files may be read only after it has
    // flushed them.
    QVERIFY(LogFileThread::getInstance()->waitForFlushed());
    QString log;
    // Searches subfolders too and joins all log files, so the test doesn't depend on the name or
    // place of a file.
    QDirIterator it(mLogs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            log += QString::fromUtf8(file.readAll());
    }
    const QString logText = QStringLiteral("Send rawprint, unable to connect to host: 127.0.0.1 : %1 error: ").arg(port);
    QVERIFY2(log.contains(logText), qPrintable(log.right(600)));
}

// A computer without a printer (here: no scheduler answers, as on a fresh installation without
// CUPS' daemon): the job that was to be printed says so in words, in its error for the host and
// the job log, on both roads.
void tst_PrintToPrinter::noPrinterSaysSo()
{
    quint16 port = 0;
    {
        // The inner block destroys the server before the port is used, which leaves a port number
        // where connections are refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    // Points the CUPS library at that port for the calls that follow, so the result doesn't depend
    // on printers installed on the test computer. The null pointer at the end brings back the
    // default server.
    cupsSetServer(QByteArray("127.0.0.1:" + QByteArray::number(port)).constData());
    CupsPdfPrintKit kit;
    PrintToPrinter access(nullptr, &kit);
    auto job = newJob();
    job->getResultData().setData("%PDF-1.4");
    QVERIFY(!access.printPdf(*job, QStringLiteral("DEMO-PDF")));
    const QString words = QStringLiteral("No printer is set up on this computer: DEMO-PDF");
    QVERIFY2(job->getLastError().startsWith(QStringLiteral("Error opening printer: DEMO-PDF ") + words),
             qPrintable(job->getLastError()));
    // Tests the bit only, so other error types may be set as well.
    QVERIFY(job->getErrorTypes() & PrtJob::PrintError);
    QVERIFY(!access.printPLang(*job, QStringLiteral("DEMO-PDF")));
    // Both roads put their own beginning before the same words about the missing printer; what
    // follows them is left open.
    QVERIFY2(job->getLastError().startsWith(QStringLiteral("Cannot open the printer: DEMO-PDF Error: ") + words),
             qPrintable(job->getLastError()));
    cupsSetServer(nullptr);
}

QTEST_MAIN(tst_PrintToPrinter)
#include "tst_printtoprinter.moc"
