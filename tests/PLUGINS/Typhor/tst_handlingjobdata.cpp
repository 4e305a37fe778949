// Reading a print-job document into a job: every way a settings value is read, the results per
// connection kind, the validation, the dumps, the data sections, saved copies and the images.
#include "handlingjobdata.h"
#include "imagewriterclaim.h"
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "prtjob.h"
#include "saximghandler.h"
#include "servicereplyextremes.h"
#include "testsupport.h"
#include "typhorctrl.h"
#include "zavconfig.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QMap>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <dirent.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#ifndef __NR_cachestat
#define __NR_cachestat 451
#endif

namespace {

class Reader : public HandlingJobData
{
public:
    void handlingJobDataHook() override {}
};

// A literal's bytes, NUL bytes among them.
template <int N>
QByteArray bytesOf(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

template <int N>
QString textOf(const char (&text)[N])
{
    return QString::fromUtf8(text, N - 1);
}

const QByteArray kBase = "<OUTQ>Q1</OUTQ><PRINTER>P1</PRINTER><LFDN>7</LFDN><LAYOUT>LAY</LAYOUT>";

QByteArray document(const QByteArray &settings, const QByteArray &after = QByteArray(),
                    const QByteArray &output = "<OUTPUT>PDF</OUTPUT>")
{
    return "<PRTJOB><SETTINGS>" + settings + kBase + output + "</SETTINGS>" + after +
           "<XSL>xsl</XSL><XML>xml</XML></PRTJOB>";
}

} // namespace

class tst_HandlingJobData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readings_data();
    void readings();
    void results_data();
    void results();
    void validation_data();
    void validation();
    void settingsErrorDump();
    void settingsWithRunsOfLessThanSigns();
    void loading_data();
    void loading();
    void sectionsFramedByTheirTags_data();
    void sectionsFramedByTheirTags();
    void aStrayByteChangesNothing_data();
    void aStrayByteChangesNothing();
    void demoJobs_data();
    void demoJobs();
    void copiesWarning_data();
    void copiesWarning();
    void printServerData();
    void printServerLayoutRefused_data();
    void printServerLayoutRefused();
    void savedCopies();
    void images();
    void malformedImages();
    void imagesBeyondTheReadersBoundsAreRefused_data();
    void imagesBeyondTheReadersBoundsAreRefused();
    void plainImagesWrittenAsParsed_data();
    void plainImagesWrittenAsParsed();
    void imagesInCommentsAndCdataAreNone_data();
    void imagesInCommentsAndCdataAreNone();
    void refusedImageNames_data();
    void refusedImageNames();
    void imagesNeverReplaceWhatThePluginFolderHolds_data();
    void imagesNeverReplaceWhatThePluginFolderHolds();
    void nulBytesStayInSettingsValues();
    void passwordsMaskedInOnePass();
    void passwordMaskedInEveryFormAndToTheEnd_data();
    void passwordMaskedInEveryFormAndToTheEnd();
    void receivedBytesLoggedAsOneBoundedLine();
    void manyImagesWrittenInLinearTime_data();
    void manyImagesWrittenInLinearTime();
    void imagesWaitForTheirOwnDataOnly();
    void fewImagesNeverSyncTheWholeDisk_data();
    void fewImagesNeverSyncTheWholeDisk();
    void imagesWrittenWhereNoThreadStarts();
    void everyImagePlacedWithFewDescriptorsFree_data();
    void everyImagePlacedWithFewDescriptorsFree();
    void aJobsStatusWaitsForItsOwnFoldersOnly();
    void leftoversOfKilledWritersRemovedByTheNextJob_data();
    void leftoversOfKilledWritersRemovedByTheNextJob();

private:
    QString logText();
    HandlingJobData::JobDataResult parse(const QByteArray &payload, int kind = 0);
    void setSetting(const QString &key, const QVariant &value) { mInstance->setDefaultValue(key, value); }

    QTemporaryDir mDir;
    ZavTest::LogFolder mLogs;
    QString mPlugin;
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    std::unique_ptr<PrtJob> mJob;
    Reader mReader;
};

void tst_HandlingJobData::initTestCase()
{
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
}

void tst_HandlingJobData::init()
{
    static int number = 0;
    ++number;
    mPlugin = mDir.filePath(QStringLiteral("plugin%1").arg(number));
    QVERIFY(QDir().mkpath(mPlugin));
    TyphorCTRL plugin;
    plugin.setPluginPath(mPlugin);
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global%1.xml").arg(number)));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance%1.xml").arg(number)));
    mInstance->setDefaultGroupPrefix(QStringLiteral("Instances/PRT1"));
    plugin.setConfig(mGlobal.get(), mInstance.get());
    mJob = std::make_unique<PrtJob>();
    mJob->setJobNumber(quint64(number));
    mReader.setPrtJob(mJob.get());
    mReader.setConfig(mInstance.get());
    mReader.setHandlingKind(0);
}

void tst_HandlingJobData::cleanup()
{
    mReader.setPrtJob(nullptr);
    mJob.reset();
    TyphorCTRL plugin;
    plugin.setConfig(nullptr, nullptr);
    mInstance.reset();
    mGlobal.reset();
}

QString tst_HandlingJobData::logText()
{
    if (!LogFileThread::getInstance()->waitForFlushed())
        return QString();
    QString all;
    QDirIterator it(mLogs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // All of the bytes: a value with a NUL byte reaches the log as it is.
        const QByteArray bytes = ZavTest::readFile(it.next());
        all += QString::fromUtf8(bytes.constData(), bytes.size());
    }
    return all;
}

HandlingJobData::JobDataResult tst_HandlingJobData::parse(const QByteArray &payload, int kind)
{
    mReader.setHandlingKind(kind);
    return mReader.parseSettings(COMData(payload, false));
}

void tst_HandlingJobData::readings_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    auto row = [](const char *name, const QByteArray &settings, const char *field, const char *expected, int kind = 0,
                  const QByteArray &after = QByteArray()) {
        QTest::newRow(name) << kind << settings << after << QString::fromLatin1(field)
                            << QString::fromUtf8(expected);
    };
    row("output queue with blanks", "<OUTQ> Q2 \t</OUTQ>", "outq", "Q2");
    row("printer port with a trailing blank", "<PRINTERPORT>9100 </PRINTERPORT>", "printerport", "0");
    row("printer port with a plus", "<PRINTERPORT> +9100</PRINTERPORT>", "printerport", "9100");
    row("mail port with blanks", "<MAIL>ENABLED</MAIL><MAILSERVERPORT> 25 </MAILSERVERPORT>", "mailport", "25");
    row("mail port not a number", "<MAIL>ENABLED</MAIL><MAILSERVERPORT>x</MAILSERVERPORT>", "mailport", "0");
    row("mail port without the mail flag", "<MAILSERVERPORT>25</MAILSERVERPORT>", "mailport", "-1");
    row("copies not a number", "<COPIES>two</COPIES>", "copies", "1");
    row("copies 0", "<COPIES>0</COPIES>", "copies", "1");
    row("copies 3", "<COPIES>3</COPIES>", "copies", "3");
    row("generation 3", "<FOPGEN>3</FOPGEN>", "fopgen", "1");
    row("generation missing", "", "fopgen", "1");
    row("generation 2", "<FOPGEN>2</FOPGEN>", "fopgen", "2");
    row("output in lower case", "<OUTPUT>p-lang</OUTPUT>", "output", "1");
    row("output in mixed case", "<OUTPUT>ExtPdf</OUTPUT>", "output", "2");
    row("output unknown", "<OUTPUT>zpl</OUTPUT>", "output", "-1");
    row("print disabled", "<PRINT>DISABLED</PRINT>", "flags", "4");
    row("print, mail and copy-to", "<PRINT>ENABLED</PRINT><MAIL>enabled</MAIL><CPYTO>ENABLED</CPYTO>", "flags", "11");
    row("entity decoded once", "<MAIL>ENABLED</MAIL><MAILSUBJECT>a &amp;lt; b &lt; c</MAILSUBJECT>", "subject",
        "a &lt; b < c");
    row("attachments around an empty one",
        "<ATTACHMENT>a.pdf</ATTACHMENT><ATTACHMENT></ATTACHMENT><ATTACHMENT>b.pdf</ATTACHMENT>", "attachments",
        "a.pdf,b.pdf");
    row("keys after the settings are not seen", "", "user", "", 0, "<USER>late</USER>");
    row("mail recipient without the mail flag", "<MAILTO>x@y</MAILTO>", "mailto", "");
    row("mail recipient with the mail flag", "<MAIL>ENABLED</MAIL><MAILTO>x@y</MAILTO>", "mailto", "x@y");
    row("merge attached PDFs 1", "<MERGEATTACHEDPDFS> 1 </MERGEATTACHEDPDFS>", "merge", "1");
    row("merge attached PDFs 2", "<MERGEATTACHEDPDFS>2</MERGEATTACHEDPDFS>", "merge", "0");
    row("print server queue from the printer", "<PRINTER>\\\\srv\\q</PRINTER>", "outq", "srv_q", 3);
    row("orientation also the default", "<ORIENTATION>3</ORIENTATION>", "orientation", "3/3");
    row("fit page", "<FITPAGE>TRUE</FITPAGE>", "fitpage", "1");
    row("user as trimmed bytes", "<USER> bob </USER>", "user", "bob");
    row("the first of two elements counts", "<USER>a</USER><USER>b</USER>", "user", "a");
    row("an element with attributes is another", "<USER id=\"1\">a</USER><USER>b</USER>", "user", "b");
    row("a longer name is another", "<USERS>a</USERS><USER>b</USER>", "user", "b");
    row("a key inside the text of another", "<LAYOUT>x<USER>u</USER></LAYOUT>", "user", "u");
    row("a key never closed reads empty", "<USER>bob", "user", "");
    row("a key right after a run of '<'", "<<<USER>u</USER>", "user", "u");
    row("a name longer than any key is none", "<" + QByteArray(100, 'U') + "><USER>u</USER>", "user", "u");
    row("print session ignores the printer", "<PRINTER>HOSTPRN</PRINTER>", "printer", "CFGPRN", 2);
    // A value is all of its bytes, a NUL byte among them.
    QTest::newRow("Latin-1 text with a NUL byte") << 0 << bytesOf("<PRINTER>P1 \0x</PRINTER>") << QByteArray()
                                                  << QStringLiteral("printer") << textOf("P1 \0x");
    QTest::newRow("text with a NUL byte") << 0 << bytesOf("<MAIL>ENABLED</MAIL><MAILTO>a@b\0,c@d</MAILTO>")
                                          << QByteArray() << QStringLiteral("mailto")
                                          << textOf("a@b\0,c@d");
}

void tst_HandlingJobData::readings()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, after);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    setSetting(QStringLiteral("PRTSESSPrinterName"), QStringLiteral("CFGPRN"));
    QCOMPARE(parse(document(settings, after), kind), HandlingJobData::Complete);
    const PrtJob &j = *mJob;
    QStringList attachments;
    for (const QByteArray &a : j.getAttachedFiles())
        attachments << QString::fromLatin1(a);
    const QHash<QString, QString> values{
        {"outq", QString::fromLatin1(j.getOutq())},
        {"printerport", QString::number(j.getPrinterPort())},
        {"mailport", QString::number(j.getMailServerPort())},
        {"copies", QString::number(j.getCopies())},
        {"fopgen", QString::number(j.getFopGeneration())},
        {"output", QString::number(j.getOutputFormat())},
        {"flags", QString::number(j.getOutputFlags())},
        {"subject", j.getMailSubject()},
        {"attachments", attachments.join(QLatin1Char(','))},
        {"user", QString::fromLatin1(j.getUser())},
        {"mailto", j.getMailTo()},
        {"merge", QString::number(j.getMergeAttachedPdfs())},
        {"orientation", QStringLiteral("%1/%2").arg(j.getOrientation()).arg(j.getDefaultOrientation())},
        {"fitpage", QString::number(j.getFitPage())},
        {"printer", j.getPrinter()}};
    QVERIFY(values.contains(field));
    QCOMPARE(values.value(field), expected);
}

void tst_HandlingJobData::results_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("result");
    const QByteArray plain = "<SETTINGS>" + kBase + "</SETTINGS><XML>x</XML>";
    for (int kind : {0, 1, 2}) {
        QTest::newRow(qPrintable(QStringLiteral("kind %1 without PRTJOB").arg(kind)))
            << kind << plain << int(HandlingJobData::NoPrtJob);
        QTest::newRow(qPrintable(QStringLiteral("kind %1 settings not closed").arg(kind)))
            << kind << QByteArray("<PRTJOB><SETTINGS><OUTQ>Q1</OUTQ>") << int(HandlingJobData::Incomplete);
        QTest::newRow(qPrintable(QStringLiteral("kind %1 complete").arg(kind)))
            << kind << document(QByteArray()) << int(HandlingJobData::Complete);
        QTest::newRow(qPrintable(QStringLiteral("kind %1 invalid").arg(kind)))
            << kind << QByteArray("<PRTJOB><SETTINGS><OUTQ>Q1</OUTQ><PRINTER>P</PRINTER></SETTINGS></PRTJOB>")
            << int(HandlingJobData::InvalidSettings);
    }
    QTest::newRow("print server without PRTJOB") << 3 << plain << int(HandlingJobData::Complete);
    QTest::newRow("print server settings not closed")
        << 3 << QByteArray("<SETTINGS><OUTQ>Q1</OUTQ>") << int(HandlingJobData::Incomplete);
}

void tst_HandlingJobData::results()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, payload);
    QFETCH(int, result);
    setSetting(QStringLiteral("PRTSESSPrinterName"), QStringLiteral("CFGPRN"));
    QCOMPARE(int(parse(payload, kind)), result);
    if (result == HandlingJobData::NoPrtJob || result == HandlingJobData::Incomplete)
        QVERIFY(mJob->getOutq().isEmpty());
    QCOMPARE(mJob->getErrorTypes() == PrtJob::SettingsError, result == HandlingJobData::InvalidSettings);
}

void tst_HandlingJobData::validation_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QVariantList>("printPdfRawName"); // empty: defaults
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error");
    const QByteArray rest = "<OUTQ>Q1</OUTQ><LFDN>1</LFDN>";
    QTest::newRow("address and port 65535") << 0 << rest + "<PRINTERIP>10.0.0.1</PRINTERIP><PRINTERPORT>65535</PRINTERPORT>"
                                            << QVariantList() << int(HandlingJobData::Complete) << "";
    QTest::newRow("address and port 65536")
        << 0 << rest + "<PRINTERIP>10.0.0.1</PRINTERIP><PRINTERPORT>65536</PRINTERPORT>" << QVariantList()
        << int(HandlingJobData::InvalidSettings) << "Printer port is wrong, port has to be in range of 1 - 65535.";
    QTest::newRow("address and port 0") << 0 << rest + "<PRINTERIP>10.0.0.1</PRINTERIP><PRINTERPORT>0</PRINTERPORT>"
                                        << QVariantList() << int(HandlingJobData::InvalidSettings)
                                        << "Printer port is wrong, port has to be in range of 1 - 65535.";
    QTest::newRow("no printer, printing on") << 1 << rest << QVariantList() << int(HandlingJobData::InvalidSettings)
                                             << "Printer name or ip is empty.";
    QTest::newRow("no printer, PDF printing only") << 1 << rest << QVariantList{true, false, ""}
                                                   << int(HandlingJobData::InvalidSettings)
                                                   << "Printer name or ip is empty.";
    QTest::newRow("no printer, printing off") << 0 << rest << QVariantList{false, false, ""}
                                              << int(HandlingJobData::Complete) << "";
    QTest::newRow("print session without configured printer")
        << 2 << rest << QVariantList{true, true, ""} << int(HandlingJobData::Complete) << "";
    QTest::newRow("print session printer from the configuration")
        << 2 << rest + "<PRINTER>HOST</PRINTER>" << QVariantList{true, true, "SESSPRN"} << int(HandlingJobData::Complete)
        << "";
    QTest::newRow("sequence number 0") << 0 << QByteArray("<OUTQ>Q1</OUTQ><PRINTER>P</PRINTER><LFDN>0</LFDN>")
                                       << QVariantList() << int(HandlingJobData::InvalidSettings)
                                       << "Sequence number is wrong. Zero not allowed.";
}

void tst_HandlingJobData::validation()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, settings);
    QFETCH(QVariantList, printPdfRawName);
    QFETCH(int, result);
    QFETCH(QString, error);
    if (!printPdfRawName.isEmpty()) {
        setSetting(QStringLiteral("PrintPdf"), printPdfRawName.at(0));
        setSetting(QStringLiteral("PrintRaw"), printPdfRawName.at(1));
        setSetting(QStringLiteral("PRTSESSPrinterName"), printPdfRawName.at(2));
        mInstance->sync();
    }
    QCOMPARE(int(parse("<PRTJOB><SETTINGS>" + settings + "</SETTINGS></PRTJOB>", kind)), result);
    QCOMPARE(mJob->getLastError(), error);
    if (kind == 2)
        QCOMPARE(mJob->getPrinter(), printPdfRawName.value(2).toString());
    // A print session without a printer goes on, and says so in the job's log.
    const QString noPrinter = QStringLiteral("Printer in Vovevovivaru configuration not set, result will not be printed out.");
    const bool sessionWithoutPrinter = kind == 2 && printPdfRawName.value(0).toBool()
                                       && printPdfRawName.value(2).toString().isEmpty();
    QCOMPARE(mJob->getLogMessages().contains(noPrinter), sessionWithoutPrinter);
    if (sessionWithoutPrinter)
        QVERIFY(ZavTest::readFile(mJob->getLogFileName()).contains(noPrinter.toUtf8()));
}

void tst_HandlingJobData::settingsErrorDump()
{
    const QByteArray payload = "<PRTJOB><SETTINGS><OUTQ></OUTQ><LAYOUT>DUMPX</LAYOUT><PRINTER>P</PRINTER><LFDN>0</LFDN>"
                               "<MAIL>ENABLED</MAIL><MAILAUTHPWD>s3cret&amp;x</MAILAUTHPWD></SETTINGS></PRTJOB>";
    QCOMPARE(parse(payload), HandlingJobData::InvalidSettings);
    QCOMPARE(mJob->getMailAuthPwd(), QStringLiteral("s3cret&x"));
    const QByteArray file = ZavTest::readFile(mJob->getLogFileName());
    const QByteArray start = "### Log Message #####################################################################\n";
    const int from = file.indexOf(start) + start.size();
    const QByteArray section = file.mid(from, file.indexOf("Total ", from) - from);
    QCOMPARE(section, QByteArray("### ERROR : Setting Error detected \n"
                                 "OUTQ is empty! Print job canceled.\n"
                                 "Sequence number is wrong. Zero not allowed.\n"
                                 "### DATA START\n"
                                 "<PRTJOB><SETTINGS><OUTQ></OUTQ><LAYOUT>DUMPX</LAYOUT><PRINTER>P</PRINTER><LFDN>0</LFDN>"
                                 "<MAIL>ENABLED</MAIL><MAILAUTHPWD>********</MAILAUTHPWD></SETTINGS></PRTJOB>\n"
                                 "### DATA  END\n"));
    QVERIFY(!file.contains("s3cret"));
    const QString log = logText();
    QVERIFY(!log.contains(QStringLiteral("s3cret")));
    QCOMPARE(log.count(QStringLiteral("DUMPX--ID0 ERROR : Setting Error detected")), 1);
}

// A settings value of nothing but '<' (a CDATA section, say) costs time in proportion to its
// length: every '<' used to be read up to the next '>', so 160 KB took seconds.
void tst_HandlingJobData::settingsWithRunsOfLessThanSigns()
{
    const auto timed = [this](int size, qint64 *nanoseconds) {
        const QByteArray value = "<![CDATA[" + QByteArray(size, '<') + "]]>";
        const QByteArray payload = document("<MAIL>ENABLED</MAIL><MAILMESSAGE>" + value + "</MAILMESSAGE><USER>u</USER>");
        *nanoseconds = std::numeric_limits<qint64>::max();
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer clock;
            clock.start();
            const HandlingJobData::JobDataResult result = parse(payload);
            *nanoseconds = qMin(*nanoseconds, clock.nsecsElapsed());
            if (result != HandlingJobData::Complete || mJob->getUser() != "u"
                || mJob->getMailMessage().toUtf8() != value)
                return false;
        }
        return true;
    };
    qint64 small = 0;
    qint64 large = 0;
    QVERIFY(timed(32 * 1024, &small));
    QVERIFY(timed(128 * 1024, &large));
    // Four times the bytes: at most eight times the time (and 50 ms for the noise of short
    // runs), far from the sixteen times of a square law.
    QVERIFY2(large <= 8 * small + 50000000,
             qPrintable(QStringLiteral("32 KB %1 ms, 128 KB %2 ms").arg(small / 1e6).arg(large / 1e6)));
}

void tst_HandlingJobData::loading_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("sections");
    QTest::addColumn<int>("chain");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("xsl");
    QTest::addColumn<QStringList>("lines"); // lines the job's messages must contain
    QTest::newRow("pdf") << QByteArray("PDF") << QByteArray("<XSL>s</XSL><XML>d</XML>") << 0
                         << int(HandlingJobData::Complete) << QByteArray("d") << QByteArray("s") << QStringList();
    // A P-LANG job takes no stylesheet and no images, also when the document carries them.
    QTest::newRow("p-lang") << QByteArray("P-LANG")
                            << QByteArray("<XSL>s</XSL><XML>^XA</XML><IMAGES><IMAGE name=\"p.png\">QUJD</IMAGE></IMAGES>")
                            << 0 << int(HandlingJobData::Complete) << QByteArray("^XA") << QByteArray() << QStringList();
    QTest::newRow("external pdf") << QByteArray("EXTPDF") << QByteArray("<XML><PDF>JVBERi0=</PDF></XML>") << 0
                                  << int(HandlingJobData::Complete) << QByteArray("<PDF>JVBERi0=</PDF>")
                                  << QByteArray() << QStringList();
    QTest::newRow("no output format") << QByteArray("ZPL") << QByteArray("<XML>d</XML>") << 0
                                      << int(HandlingJobData::Complete) << QByteArray() << QByteArray()
                                      << QStringList{"Could not identify a valid output format"};
    QTest::newRow("print chain without sections") << QByteArray("PDF") << QByteArray() << 2
                                                  << int(HandlingJobData::Complete) << QByteArray() << QByteArray()
                                                  << QStringList();
    QTest::newRow("stylesheet missing") << QByteArray("PDF") << QByteArray("<XML>d</XML>") << 0
                                        << int(HandlingJobData::InvalidData) << QByteArray("d") << QByteArray()
                                        << QStringList{"### ERROR : Data download error detected ",
                                                       "Valid <XSL> not found <-1>"};
    QTest::newRow("an empty-element stylesheet is none")
        << QByteArray("PDF") << QByteArray("<XSL/><XML>d</XML>") << 0 << int(HandlingJobData::InvalidData)
        << QByteArray("d") << QByteArray() << QStringList{"Valid <XSL> not found <-1>"};
    QTest::newRow("an empty-element images section is none")
        << QByteArray("PDF") << QByteArray("<XSL>s</XSL><XML>d</XML><IMAGES/>") << 0 << int(HandlingJobData::Complete)
        << QByteArray("d") << QByteArray("s") << QStringList();
    QTest::newRow("stylesheet not closed") << QByteArray("PDF") << QByteArray("<XML>d</XML><XSL>s") << 0
                                           << int(HandlingJobData::InvalidData) << QByteArray("d") << QByteArray()
                                           << QStringList{"Valid <XSL> not found <-2>"};
    QTest::newRow("empty data section: the end tag's index")
        << QByteArray("PDF") << QByteArray("<XSL>s</XSL><XML></XML>") << 0 << int(HandlingJobData::InvalidData)
        << QByteArray() << QByteArray("s") << QStringList{"Valid <XML> data not found. <@>"};
    QTest::newRow("both missing, one dump") << QByteArray("PDF") << QByteArray() << 0
                                            << int(HandlingJobData::InvalidData) << QByteArray() << QByteArray()
                                            << QStringList{"Valid <XSL> not found <-1>",
                                                           "Valid <XML> data not found. <-1>"};
    QTest::newRow("raw data missing") << QByteArray("P-LANG") << QByteArray() << 0
                                      << int(HandlingJobData::InvalidData) << QByteArray() << QByteArray()
                                      << QStringList{"### ERROR : Data download error detected with raw print ",
                                                     "Valid <XML> with rawprint data not found. <-1>"};
}

void tst_HandlingJobData::loading()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, sections);
    QFETCH(int, chain);
    QFETCH(int, result);
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, xsl);
    QFETCH(QStringList, lines);
    setSetting(QStringLiteral("SaveXML"), true);
    setSetting(QStringLiteral("SaveXSL"), true);
    const QByteArray payload = "<PRTJOB><SETTINGS>" + kBase + "<OUTPUT>" + output + "</OUTPUT><PRINTCHAIN>" +
                               QByteArray::number(chain) + "</PRINTCHAIN></SETTINGS>" + sections + "</PRTJOB>";
    QCOMPARE(parse(payload), HandlingJobData::Complete);
    QCOMPARE(int(mReader.loadData(COMData(payload, false))), result);
    QCOMPARE(mJob->getXmlData().data(), xml);
    QCOMPARE(mJob->getXslData().data(), xsl);
    const QString endIndex = QString::number(payload.indexOf("</XML>"));
    const QStringList messages = mJob->getLogMessages();
    for (QString line : lines) {
        line.replace(QLatin1Char('@'), endIndex);
        QVERIFY2(messages.contains(line), qPrintable(line + QStringLiteral(" in ") + messages.join('|')));
    }
    if (result == HandlingJobData::InvalidData)
        QVERIFY(ZavTest::readFile(mJob->getLogFileName()).contains("### DATA  END"));
    if (output != "PDF") {
        QVERIFY(!QFileInfo::exists(mPlugin + QStringLiteral("/XSL")));
        QVERIFY(!QFileInfo::exists(mPlugin + QStringLiteral("/images")));
    }
    if (chain > 0) {
        QVERIFY(!mJob->hasLogFile());
        QVERIFY(!QFileInfo::exists(mPlugin + QStringLiteral("/XML")));
    }
}

// The document is searched as bytes, never read as XML: an element is its first start tag and the
// first end tag after it, wherever they stand (in a comment, a CDATA section, another section), and
// what lies between them is handed on as the host wrote it, whatever the document's encoding.
void tst_HandlingJobData::sectionsFramedByTheirTags_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("field"); // "result": what parseSettings returns
    QTest::addColumn<QByteArray>("expected");
    const QByteArray settings = "<SETTINGS>" + kBase + "<OUTPUT>PDF</OUTPUT></SETTINGS>";
    auto job = [&](const QByteArray &inside) { return "<PRTJOB>" + settings + inside + "</PRTJOB>"; };
    QTest::newRow("the data's end tag inside its CDATA ends it")
        << job("<XSL>s</XSL><XML><d><![CDATA[a</XML>b]]></d></XML>") << "xml" << QByteArray("<d><![CDATA[a");
    QTest::newRow("the stylesheet's end tag in its comment ends it")
        << job("<XSL><a/><!-- </XSL> --><b/></XSL><XML>d</XML>") << "xsl" << QByteArray("<a/><!-- ");
    // The search takes the first data element, also one inside the stylesheet.
    QTest::newRow("a data element inside the stylesheet is the data")
        << job("<XSL><t><XML>literal</XML></t></XSL><XML>real</XML>") << "xml" << QByteArray("literal");
    QTest::newRow("a printer in a comment before the real one is the printer")
        << document("<!-- <PRINTER>OLD</PRINTER> -->") << "printer" << QByteArray("OLD");
    QTest::newRow("a key in the CDATA of another is the key")
        << document("<MAIL>ENABLED</MAIL><MAILMESSAGE><![CDATA[<USER>x</USER>]]></MAILMESSAGE><USER>u</USER>")
        << "user" << QByteArray("x");
    QTest::newRow("the settings end at their end tag in a comment")
        << document("<!-- </SETTINGS> --><USER>u</USER>") << "result"
        << QByteArray::number(HandlingJobData::InvalidSettings);
    QTest::newRow("a job tag in a comment is the job's")
        << QByteArray("<!-- <PRTJOB> --><JOB>" + settings + "<XSL>s</XSL><XML>d</XML></JOB>") << "result"
        << QByteArray::number(HandlingJobData::Complete);
    QTest::newRow("an empty settings element is no end of the settings")
        << QByteArray("<PRTJOB><SETTINGS/>" + kBase + "</PRTJOB>") << "result"
        << QByteArray::number(HandlingJobData::Incomplete);
    // Line ends of every kind, multi-byte and Latin-1 characters, references to control
    // characters and markup of every kind before and inside the sections: the bytes as written.
    const QByteArray data = "<d a='>' b=\"&#27;\">\r\n\t<e></e><!-- c --><![CDATA[<XML>]]><?pi x?>\r"
                            "\xc3\xbc\xe2\x82\xac\xf0\x9d\x84\x9e &#27;&#x1b;&amp;</d>";
    const QByteArray styles = "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                              "  <xsl:template match='/'>&#x1F;</xsl:template>\n</xsl:stylesheet>";
    const QByteArray written = "<PRTJOB>\r\n<SETTINGS><USER>a&#27;b\xc3\xa4</USER>\n" + kBase +
                               "<OUTPUT>PDF</OUTPUT></SETTINGS>\r\n<XSL>" + styles + "</XSL>\n<XML>" + data +
                               "</XML></PRTJOB>";
    QTest::newRow("the data as written") << written << "xml" << data;
    QTest::newRow("the stylesheet as written") << written << "xsl" << styles;
    QTest::newRow("a value as written") << written << "user" << QByteArray("a&#27;b\xc3\xa4");
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<PRTJOB><SETTINGS>"
                              "<USER>M\xfcller &amp; Co</USER>" + kBase + "<OUTPUT>PDF</OUTPUT></SETTINGS>"
                              "<XSL>s</XSL><XML><n>B\xfcro &amp; Lager, Stra\xdf" "e \xc3\xa4</n></XML></PRTJOB>";
    QTest::newRow("Latin-1 data holding '&' as written")
        << latin1 << "xml" << QByteArray("<n>B\xfcro &amp; Lager, Stra\xdf" "e \xc3\xa4</n>");
    QTest::newRow("a Latin-1 value holding '&'") << latin1 << "user" << QByteArray("M\xfcller & Co");
    // A document in UTF-16 holds none of the tags, which are searched as UTF-8 bytes.
    const QString wide = QStringLiteral("<PRTJOB><SETTINGS><USER>\u00fc</USER>") + QString::fromLatin1(kBase)
                         + QStringLiteral("<OUTPUT>PDF</OUTPUT></SETTINGS><XSL>s</XSL><XML><d a=\"1\">\u20ac</d></XML>"
                                          "</PRTJOB>");
    QByteArray utf16("\xff\xfe", 2);
    utf16.append(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
    QTest::newRow("a UTF-16 document holds no print job") << utf16 << "result"
                                                          << QByteArray::number(HandlingJobData::NoPrtJob);
    // Sections holding what a reading of the whole document would refuse.
    QByteArray namespaces;
    for (int i = 0; i < 17; ++i)
        namespaces += " xmlns:n" + QByteArray::number(i) + "=\"urn:n" + QByteArray::number(i) + "\"";
    const QByteArray manyNamespaces = "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"" + namespaces
                                      + "><xsl:template match=\"/\"><n16:a/></xsl:template></xsl:stylesheet>";
    QTest::newRow("a stylesheet declaring 17 namespaces")
        << job("<XSL>" + manyNamespaces + "</XSL><XML>d</XML>") << "xsl" << manyNamespaces;
    const QByteArray declared = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<note>d</note>";
    QTest::newRow("a section that begins with a declaration")
        << job("<XSL>s</XSL><XML>" + declared + "</XML>") << "xml" << declared;
    const QByteArray deep = QByteArray("<e>").repeated(2000) + QByteArray("</e>").repeated(2000);
    QTest::newRow("data nested 2,000 levels deep") << job("<XSL>s</XSL><XML>" + deep + "</XML>") << "xml" << deep;
    QTest::newRow("data that is not XML") << job("<XSL>s</XSL><XML>a < b & c</XML>") << "xml"
                                          << QByteArray("a < b & c");
}

void tst_HandlingJobData::sectionsFramedByTheirTags()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, field);
    QFETCH(QByteArray, expected);
    const HandlingJobData::JobDataResult settings = parse(payload);
    if (field == QLatin1String("result")) {
        QCOMPARE(QByteArray::number(settings), expected);
        return;
    }
    QCOMPARE(settings, HandlingJobData::Complete);
    QCOMPARE(mReader.loadData(COMData(payload, false)), HandlingJobData::Complete);
    const QHash<QString, QByteArray> values{{"xml", mJob->getXmlData().data()},
                                            {"xsl", mJob->getXslData().data()},
                                            {"printer", mJob->getPrinter().toLatin1()},
                                            {"user", mJob->getUser()}};
    QVERIFY(values.contains(field));
    QCOMPARE(values.value(field), expected);
}

// One byte that belongs to no tag, wherever it stands outside the values: the job is the same
// as without it.
void tst_HandlingJobData::aStrayByteChangesNothing_data()
{
    QTest::addColumn<QByteArray>("byte");
    QTest::addColumn<int>("place"); // 0: before the job, 1: between two keys, 2: between the sections
    const QList<QPair<const char *, QByteArray>> bytes{{"a control character", QByteArray("\x01")},
                                                       {"a NUL", QByteArray(1, '\0')},
                                                       {"an ampersand", QByteArray("&")},
                                                       {"a less-than sign", QByteArray("<")},
                                                       {"a byte of no character", QByteArray("\xff")}};
    const char *const places[] = {"before the job", "between two keys", "between the sections"};
    for (const auto &byte : bytes) {
        for (int place = 0; place < 3; ++place)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(byte.first), QLatin1String(places[place]))))
                << byte.second << place;
    }
}

void tst_HandlingJobData::aStrayByteChangesNothing()
{
    QFETCH(QByteArray, byte);
    QFETCH(int, place);
    auto payloadWith = [&](const QByteArray &stray) {
        return QByteArray(place == 0 ? stray : QByteArray()) + "<PRTJOB><SETTINGS><USER>u</USER>"
               + (place == 1 ? stray : QByteArray()) + kBase + "<OUTPUT>PDF</OUTPUT><COPIES>2</COPIES></SETTINGS>"
               + "<XSL><s/></XSL>" + (place == 2 ? stray : QByteArray()) + "<XML><d>1</d></XML>"
               + "<IMAGES><IMAGE name=\"a.png\">QUJD</IMAGE></IMAGES></PRTJOB>";
    };
    auto fields = [this](const QByteArray &payload) {
        PrtJob job;
        mReader.setPrtJob(&job);
        const int settings = parse(payload);
        const int data = mReader.loadData(COMData(payload, false));
        mReader.setPrtJob(mJob.get());
        QDir(mPlugin + QStringLiteral("/images")).removeRecursively();
        return QList<QByteArray>{QByteArray::number(settings), QByteArray::number(data), job.getUser(), job.getOutq(),
                                 job.getLayout(), QByteArray::number(job.getCopies()),
                                 QByteArray::number(job.getSequenceNumber()), job.getXslData().data(),
                                 job.getXmlData().data()};
    };
    const QList<QByteArray> without = fields(payloadWith(QByteArray()));
    QCOMPARE(without.at(0), QByteArray::number(HandlingJobData::Complete));
    QCOMPARE(without.at(1), QByteArray::number(HandlingJobData::Complete));
    QCOMPARE(fields(payloadWith(byte)), without);
}

// The demo host's print jobs, as it sends them (from <PRTJOB> on) and as whole files (whose
// opening comment names <PRTJOB> too): the stylesheet and the data are whole documents with their
// declarations, taken as written.
void tst_HandlingJobData::demoJobs_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("output");
    for (const bool whole : {false, true}) {
        const char *const how = whole ? "the whole file" : "as sent";
        QTest::newRow(qPrintable(QStringLiteral("delivery note, %1").arg(QLatin1String(how))))
            << "1-delivery-note.xml" << whole << int(PrtJob::Pdf);
        QTest::newRow(qPrintable(QStringLiteral("shipping label, %1").arg(QLatin1String(how))))
            << "2-shipping-label.xml" << whole << int(PrtJob::Raw);
    }
}

void tst_HandlingJobData::demoJobs()
{
    QFETCH(QString, file);
    QFETCH(bool, whole);
    QFETCH(int, output);
    const QByteArray bytes = ZavTest::readFile(QStringLiteral(PROJECT_DIR "/tools/hostsim/demo/print/") + file);
    QVERIFY(bytes.contains("<PRTJOB>"));
    const QByteArray payload = whole ? bytes : bytes.mid(bytes.lastIndexOf("<PRTJOB><SETTINGS>"));
    QCOMPARE(parse(payload), HandlingJobData::Complete);
    QCOMPARE(mReader.loadData(COMData(payload, false)), HandlingJobData::Complete);
    QCOMPARE(mJob->getOutputFormat(), output);
    QCOMPARE(mJob->getOutq(), QByteArray("DEMOQ"));
    QCOMPARE(mJob->getErrorTypes(), 0);
    const QByteArray xml = mJob->getXmlData().data();
    const QByteArray xsl = mJob->getXslData().data();
    if (output == PrtJob::Pdf) {
        QVERIFY2(xsl.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xsl:stylesheet "), xsl.left(80).constData());
        QVERIFY(xsl.endsWith("</fo:root>\n  </xsl:template>\n</xsl:stylesheet>"));
        QVERIFY2(xml.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<note number=\"DN-2026-0815\""),
                 xml.left(80).constData());
        QVERIFY(xml.endsWith("<line article=\"A-1007\" quantity=\"2\">Stretch film</line>\n</note>"));
        QVERIFY(ZavTest::readFile(mPlugin + QStringLiteral("/images/demo-logo.png")).startsWith("\x89PNG\r\n\x1a\n"));
    } else {
        QVERIFY(xsl.isEmpty());
        QVERIFY(xml.startsWith("<P-LANG>^XA\n"));
        QVERIFY(xml.endsWith("^XZ</P-LANG>"));
    }
}

// A number of copies that is not one gives one copy and a warning; 0 gives one copy silently.
void tst_HandlingJobData::copiesWarning_data()
{
    QTest::addColumn<QByteArray>("copies");
    QTest::addColumn<uint>("expected");
    QTest::addColumn<bool>("warned");
    QTest::newRow("not a number") << QByteArray("<COPIES>two</COPIES>") << 1u << true;
    QTest::newRow("missing") << QByteArray() << 1u << true;
    QTest::newRow("0") << QByteArray("<COPIES>0</COPIES>") << 1u << false;
    QTest::newRow("2") << QByteArray("<COPIES>2</COPIES>") << 2u << false;
}

void tst_HandlingJobData::copiesWarning()
{
    QFETCH(QByteArray, copies);
    QFETCH(uint, expected);
    QFETCH(bool, warned);
    const QString warning = QStringLiteral("Warning: Copies node not valid, set copies to 1");
    const int before = logText().count(warning);
    QCOMPARE(parse(document(copies)), HandlingJobData::Complete);
    QCOMPARE(mJob->getCopies(), quint32(expected));
    QCOMPARE(logText().count(warning) - before, warned ? 1 : 0);
}

void tst_HandlingJobData::printServerData()
{
    QVERIFY(ZavTest::writeFile(mPlugin + QStringLiteral("/xsl/LAY.xsl"), "<xsl:stylesheet/>\r\n<!-- x -->\n"));
    const QByteArray payload = "<SETTINGS>" + kBase + "<OUTPUT>PDF</OUTPUT></SETTINGS>some data";
    QCOMPARE(parse(payload, 3), HandlingJobData::Complete);
    QCOMPARE(mReader.loadData(COMData(payload, false)), HandlingJobData::Complete);
    QCOMPARE(mJob->getXmlData().data(), payload);
    QCOMPARE(mJob->getXslData().data(), QByteArray("<xsl:stylesheet/>\n<!-- x -->\n"));
    QCOMPARE(mJob->getOutq(), QByteArray("P1"));
}

void tst_HandlingJobData::printServerLayoutRefused_data()
{
    QTest::addColumn<QByteArray>("layout");
    QTest::newRow("dots") << QByteArray("../LAY");
    QTest::newRow("separator") << QByteArray("sub/LAY");
    QTest::newRow("backslash") << QByteArray("sub\\LAY");
    QTest::newRow("link out") << QByteArray("OUT");
}

void tst_HandlingJobData::printServerLayoutRefused()
{
    QFETCH(QByteArray, layout);
    QVERIFY(ZavTest::writeFile(mPlugin + QStringLiteral("/LAY.xsl"), "<outside/>"));
    QVERIFY(ZavTest::writeFile(mPlugin + QStringLiteral("/xsl/sub/LAY.xsl"), "<inside/>"));
    QVERIFY(ZavTest::writeFile(mDir.filePath(QStringLiteral("elsewhere.xsl")), "<linked/>"));
    QVERIFY(QFile::link(mDir.filePath(QStringLiteral("elsewhere.xsl")), mPlugin + QStringLiteral("/xsl/OUT.xsl")));
    const QByteArray payload = "<SETTINGS><LAYOUT>" + layout + "</LAYOUT>" + kBase + "<OUTPUT>PDF</OUTPUT></SETTINGS>";
    QCOMPARE(parse(payload, 3), HandlingJobData::Complete);
    QCOMPARE(mReader.loadData(COMData(payload, false)), HandlingJobData::InvalidData);
    QVERIFY(mJob->getXslData().isEmpty());
    QCOMPARE(mJob->getLastError(), QStringLiteral("Valid <XSL> data node not found."));
    QVERIFY(logText().contains(QStringLiteral("': refused, ")));
}

void tst_HandlingJobData::savedCopies()
{
    setSetting(QStringLiteral("SaveXML"), true);
    setSetting(QStringLiteral("SaveXSL"), true);
    setSetting(QStringLiteral("SaveXSLOutputPath"), QStringLiteral("styles"));
    for (const QByteArray &data : {QByteArray("first"), QByteArray("second")}) {
        PrtJob job;
        mReader.setPrtJob(&job);
        const QByteArray payload = "<PRTJOB><SETTINGS>" + kBase + "<OUTPUT>PDF</OUTPUT></SETTINGS><XSL>s-" + data +
                                   "</XSL><XML>" + data + "</XML></PRTJOB>";
        QCOMPARE(parse(payload), HandlingJobData::Complete);
        QCOMPARE(mReader.loadData(COMData(payload, false)), HandlingJobData::Complete);
        mReader.setPrtJob(mJob.get());
    }
    QCOMPARE(ZavTest::readFile(mPlugin + QStringLiteral("/XML/LAY-Q1-ID7.xml")), QByteArray("second"));
    QCOMPARE(ZavTest::readFile(mPlugin + QStringLiteral("/styles/LAY-Q1-ID7.xsl")), QByteArray("s-second"));
    // A print-server job keeps no stylesheet copy.
    QCOMPARE(QDir(mPlugin + QStringLiteral("/styles")).entryList(QDir::Files).size(), 1);
}

void tst_HandlingJobData::images()
{
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n-image-bytes", 21);
    const QByteArray b64 = png.toBase64();
    QByteArray spread;
    for (int i = 0; i < b64.size(); i += 8)
        spread += b64.mid(i, 8) + "\n  ";
    const QByteArray payload = "<PRTJOB><SETTINGS>" + kBase + "<OUTPUT>PDF</OUTPUT></SETTINGS><XSL>s</XSL><XML>d</XML>"
                               "<IMAGES><IMAGE name=\"img/sub/a.png\">" + b64 + "</IMAGE><IMAGE>" + b64 +
                               "</IMAGE><IMAGE name=\"b.png\">" + spread + "</IMAGE></IMAGES></PRTJOB>";
    QCOMPARE(parse(payload), HandlingJobData::Complete);
    QCOMPARE(mReader.loadData(COMData(payload, false)), HandlingJobData::Complete);
    QCOMPARE(ZavTest::readFile(mPlugin + QStringLiteral("/images/img/sub/a.png")), png);
    QCOMPARE(ZavTest::readFile(mPlugin + QStringLiteral("/images/b.png")), png);
    QCOMPARE(QDir(mPlugin + QStringLiteral("/images")).entryList(QDir::Files).size(), 1);
    QCOMPARE(QDir(mPlugin).entryList(QDir::Files).size(), 0);
}

void tst_HandlingJobData::malformedImages()
{
    const QByteArray payload = "<PRTJOB><SETTINGS>" + kBase + "<OUTPUT>PDF</OUTPUT></SETTINGS><XSL>s</XSL><XML>d</XML>"
                               "<IMAGES><IMAGE name=\"ok.png\">QUJD</IMAGE><IMAGE name=\"bad.png\" TOKEN='geheim9'>QUJD\n</IMAG>"
                               "<IMAGE name=\"late.png\">QUJD</IMAGE></IMAGES></PRTJOB>";
    QCOMPARE(parse(payload), HandlingJobData::Complete);
    QCOMPARE(mReader.loadData(COMData(payload, false)), HandlingJobData::Complete);
    QCOMPARE(ZavTest::readFile(mPlugin + QStringLiteral("/images/ok.png")), QByteArray("ABC"));
    QVERIFY(!QFileInfo::exists(mPlugin + QStringLiteral("/images/late.png")));
    const QString log = logText();
    QVERIFY(log.contains(QStringLiteral("SaxImgHandler::fatalError: ")));
    QVERIFY(log.contains(QStringLiteral("ERROR : Parsing image data error detected: ")));
    // The section as it came, through the one path of received bytes: masked, on one line.
    QVERIFY2(log.contains(QStringLiteral("Parsed data was: <?xml version=\"1.0\" encoding=\"UTF-8\"?><IMAGES>"
                                         "<IMAGE name=\"ok.png\">QUJD</IMAGE><IMAGE name=\"bad.png\" TOKEN='********'>QUJD\\n</IMAG>")),
             qPrintable(log.right(1500)));
    QVERIFY(!log.contains(QStringLiteral("geheim9")));
}

void tst_HandlingJobData::imagesBeyondTheReadersBoundsAreRefused_data()
{
    QTest::addColumn<QByteArray>("images");
    const QByteArray first = "<IMAGE name=\"first.png\">QUJD</IMAGE>";
    QTest::newRow("elements nested 30,000 levels deep")
        << first + QByteArray("<x>").repeated(30000) + QByteArray("</x>").repeated(30000);
    QByteArray declarations;
    for (int i = 0; i < 2000; ++i)
        declarations += " xmlns:p" + QByteArray::number(i) + "=\"u\"";
    QTest::newRow("an image with 2,000 namespace declarations and as many children")
        << first + "<IMAGE name=\"b.png\"" + declarations + ">" + QByteArray("<e/>").repeated(2000) + "</IMAGE>";
    // The service reply whose row carries 80,000 attributes as the section after the first image,
    // another image behind the row (the nesting is the first row's).
    const ZavTest::ServiceReplyExtreme attributes =
        ZavTest::serviceReplyExtremes("IMAGE", "<IMAGE name=\"late.png\">QUJD</IMAGE>").at(1);
    QTest::newRow(attributes.name) << first + attributes.payload;
}

// Such a section would overflow the reader's stack or hold the connection's thread for half a
// minute: it is refused before the reader sees it, like a malformed one, and nothing of it is
// written.
void tst_HandlingJobData::imagesBeyondTheReadersBoundsAreRefused()
{
    QFETCH(QByteArray, images);
    const QByteArray payload = "<PRTJOB><SETTINGS>" + kBase + "<OUTPUT>PDF</OUTPUT></SETTINGS><XSL>s</XSL><XML>d</XML>"
                               "<IMAGES>" + images + "</IMAGES></PRTJOB>";
    QCOMPARE(parse(payload), HandlingJobData::Complete);
    ZavTest::AtOnceTimer timer;
    QCOMPARE(mReader.loadData(COMData(payload, false)), HandlingJobData::Complete);
    // The reading stops at once; the rest is the job's own handling and its debug dump of the
    // section.
    QVERIFY2(timer.within(), qPrintable(timer.said()));
    QVERIFY(!QFileInfo::exists(mPlugin + QStringLiteral("/images/first.png")));
    QVERIFY(!QFileInfo::exists(mPlugin + QStringLiteral("/images/late.png")));
    QVERIFY(logText().contains(QStringLiteral("ERROR : Parsing image data error detected: ")));
}

void tst_HandlingJobData::plainImagesWrittenAsParsed_data()
{
    // Sections that need no XML reader, and a few that look alike but do.
    const QByteArray b64 = QByteArray("\x89PNG\r\n\x1a\n-bytes", 15).toBase64();
    QTest::addColumn<QByteArray>("images");
    QTest::newRow("two, blanks between") << "\n <IMAGE name=\"a.png\">" + b64 + "</IMAGE>\r\n\t<IMAGE name=\"b.png\">QUJD</IMAGE> \n";
    QTest::newRow("text over lines") << "<IMAGE name=\"a.png\">" + b64.left(8) + "\r\n  " + b64.mid(8) + "\n</IMAGE>";
    QTest::newRow("sub-folder, blank and '>' in the name") << QByteArray("<IMAGE name=\"img/s b/x>.png\">QUJD</IMAGE>");
    QTest::newRow("back slashes in the name") << QByteArray("<IMAGE name=\"img\\w\\y.png\">QUJD</IMAGE>");
    QTest::newRow("empty name, empty text, blank text")
        << QByteArray("<IMAGE name=\"\">QUJD</IMAGE><IMAGE name=\"e.png\"></IMAGE><IMAGE name=\"w.png\"> \n</IMAGE>");
    QTest::newRow("the same name twice") << QByteArray("<IMAGE name=\"a.png\">QUJD</IMAGE><IMAGE name=\"a.png\">REVG</IMAGE>");
    QTest::newRow("characters outside the alphabet") << QByteArray("<IMAGE name=\"a.png\">QU*JD</IMAGE>");
    QTest::newRow("entity in the name") << QByteArray("<IMAGE name=\"a&amp;b.png\">QUJD</IMAGE>");
    QTest::newRow("tab in the name") << QByteArray("<IMAGE name=\"a\tb.png\">QUJD</IMAGE>");
    QTest::newRow("quoted with apostrophes") << QByteArray("<IMAGE name='q.png'>QUJD</IMAGE>");
    QTest::newRow("text between the images") << QByteArray("<IMAGE name=\"a.png\">QUJD</IMAGE>x<IMAGE name=\"b.png\">REVG</IMAGE>");
    QTest::newRow("not well-formed") << QByteArray("<IMAGE name=\"a.png\">QUJD</IMAGE><IMAGE name=\"b.png\">REVG</IMAG>");
}

void tst_HandlingJobData::plainImagesWrittenAsParsed()
{
    // The same section once as it is and once behind a comment, which only the XML reader can
    // take: both must leave the same files with the same bytes.
    QFETCH(QByteArray, images);
    const QString folder = mPlugin + QStringLiteral("/images");
    auto written = [&folder] {
        QMap<QString, QByteArray> files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path.mid(folder.size()), ZavTest::readFile(path));
        }
        QDir(folder).removeRecursively();
        return files;
    };
    HandlingJobData::parseImages(images);
    const QMap<QString, QByteArray> direct = written();
    HandlingJobData::parseImages("<!-- -->" + images);
    const QMap<QString, QByteArray> parsed = written();
    QCOMPARE(direct, parsed);
}

// An IMAGE element written in a comment or a CDATA section is no image: the section is not of
// the plain form then, and the reader passes it over.
void tst_HandlingJobData::imagesInCommentsAndCdataAreNone_data()
{
    QTest::addColumn<QByteArray>("images");
    const QByteArray fake = "<IMAGE name=\"fake.png\">QUJD</IMAGE>";
    const QByteArray real = "<IMAGE name=\"real.png\">REVG</IMAGE>";
    QTest::newRow("in a comment before the real one") << "<!--" + fake + "-->" + real;
    QTest::newRow("in a comment behind the real one") << real + "<!--" + fake + "-->";
    QTest::newRow("in a CDATA section of another element") << "<NOTE><![CDATA[" + fake + "]]></NOTE>" + real;
    QTest::newRow("as the real one's text, in a CDATA section")
        << QByteArray("<IMAGE name=\"real.png\"><![CDATA[REVG]]></IMAGE><!--" + fake + "-->");
}

void tst_HandlingJobData::imagesInCommentsAndCdataAreNone()
{
    QFETCH(QByteArray, images);
    const QString folder = mPlugin + QStringLiteral("/images");
    HandlingJobData::parseImages(images);
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/fake.png")));
    QCOMPARE(ZavTest::readFile(folder + QStringLiteral("/real.png")), QByteArray("DEF"));
    QDir(folder).removeRecursively();
}

void tst_HandlingJobData::refusedImageNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("dots") << "../escape.png";
    QTest::newRow("absolute") << "@dir/abs.png";
    QTest::newRow("drive letter") << "C:\\abs.png";
    QTest::newRow("formatter libraries") << "FOPLIBS/gen2/x.png";
    QTest::newRow("shared library") << "libTyphor.so";
    QTest::newRow("java archive") << "lib/fop.jar";
    QTest::newRow("java class") << "A.CLASS";
    QTest::newRow("link out") << "out/x.png";
    QTest::newRow("a writer's mark") << ".image-lock-Ab12Cd";
    QTest::newRow("a writer's temporary") << "d/.image-Ab12Cd-Ef34Gh";
}

void tst_HandlingJobData::refusedImageNames()
{
    QFETCH(QString, name);
    name.replace(QLatin1String("@dir"), mDir.path());
    const QString outside = mDir.filePath(QStringLiteral("outside%1").arg(QTest::currentDataTag()).remove(' '));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(mPlugin + QStringLiteral("/images")));
    QVERIFY(QFile::link(outside, mPlugin + QStringLiteral("/images/out")));
    const QByteArray images = "<IMAGE name=\"" + name.toUtf8() + "\">QUJD</IMAGE><IMAGE name=\"kept.png\">QUJD</IMAGE>";
    HandlingJobData::parseImages(images);
    QCOMPARE(ZavTest::readFile(mPlugin + QStringLiteral("/images/kept.png")), QByteArray("ABC"));
    QDirIterator it(mPlugin, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    QCOMPARE(files, QStringList{mPlugin + QStringLiteral("/images/kept.png")});
    QCOMPARE(QDir(outside).entryList(QDir::Files).size(), 0);
    QVERIFY(!QFileInfo::exists(mDir.filePath(QStringLiteral("abs.png"))));
    QVERIFY(!QFileInfo::exists(mDir.filePath(QStringLiteral("escape.png"))));
    QVERIFY(logText().contains(QStringLiteral("Image refused: ")));
}

void tst_HandlingJobData::imagesNeverReplaceWhatThePluginFolderHolds_data()
{
    QTest::addColumn<QString>("fixture"); // byte 0: the connection kind, then the job document
    QTest::addColumn<QString>("image");
    QTest::newRow("found job: an image named like the formatting worker")
        << "image-replaces-worker.bin" << "Setterly";
    QTest::newRow("found job: an image named like the settings file")
        << "image-replaces-settings.bin" << "Typhor_CFG.xml";
}

void tst_HandlingJobData::imagesNeverReplaceWhatThePluginFolderHolds()
{
    QFETCH(QString, fixture);
    QFETCH(QString, image);
    const QString worker = mPlugin + QStringLiteral("/Setterly");
    const QString settings = mPlugin + QStringLiteral("/Typhor_CFG.xml");
    QVERIFY(ZavTest::writeFile(worker, "#!/bin/sh\nexit 0\n"));
    QVERIFY(QFile::setPermissions(worker, QFile::permissions(worker) | QFile::ExeOwner | QFile::ExeUser));
    QVERIFY(ZavTest::writeFile(settings, "<ROOT/>"));
    // An image of that name from an earlier job, left executable: replaced, and no longer executable.
    const QString imagePath = mPlugin + QStringLiteral("/images/") + image;
    QVERIFY(ZavTest::writeFile(imagePath, "old"));
    QVERIFY(QFile::setPermissions(imagePath, QFile::permissions(imagePath) | QFile::ExeOwner | QFile::ExeOther));

    const QByteArray bytes = ZavTest::readFile(QStringLiteral(FIXTURE_DIR "/") + fixture);
    QVERIFY(bytes.size() > 1);
    const QByteArray payload = bytes.mid(1);
    QCOMPARE(parse(payload, int(bytes.at(0))), HandlingJobData::Complete);
    mReader.loadData(COMData(payload, false));

    QCOMPARE(ZavTest::readFile(worker), QByteArray("#!/bin/sh\nexit 0\n"));
    QCOMPARE(ZavTest::readFile(settings), QByteArray("<ROOT/>"));
    QVERIFY(ZavTest::readFile(imagePath) != QByteArray("old"));
    QVERIFY(!ZavTest::readFile(imagePath).isEmpty());
    const QFile::Permissions mode = QFile::permissions(imagePath);
    QVERIFY(!(mode & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::WriteOther)));
}

namespace {

qint64 threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kCpuScale = 10;
#else
constexpr qint64 kCpuScale = 1;
#endif

} // namespace

// Values holding a NUL byte, as a host sent them: each value is all of its bytes. "5", NUL, "x"
// is no print-chain count, so the job without stylesheet and data is no chain part and fails;
// its dump holds the whole document.
void tst_HandlingJobData::nulBytesStayInSettingsValues()
{
    const QByteArray payload = ZavTest::readFile(QStringLiteral(FIXTURE_DIR "/job-settings-values-with-a-nul-byte.xml"));
    QVERIFY(payload.contains(bytesOf("<PRINTCHAIN>5\0x</PRINTCHAIN>")));
    QCOMPARE(parse(payload), HandlingJobData::Complete);
    QCOMPARE(mJob->getPrintChain(), 0);
    QCOMPARE(mJob->getMailTo(), textOf("a@b\0,c@d"));
    QCOMPARE(mJob->getCpyToDir(), textOf("/a\0/b"));
    QCOMPARE(mReader.loadData(COMData(payload, false)), HandlingJobData::InvalidData);
    QVERIFY(mJob->getErrorTypes() & PrtJob::DownloadError);
    const QByteArray log = ZavTest::readFile(mJob->getLogFileName());
    QVERIFY(log.contains(bytesOf("<CPYTODIR>/a\0/b</CPYTODIR></SETTINGS></PRTJOB>\n### DATA  END")));
}

// The dump of a failing job with 150,000 passwords (4 MB): each password masked in one pass over
// the document, not by moving the rest of it once per password.
void tst_HandlingJobData::passwordsMaskedInOnePass()
{
    const int count = 150000;
    const QByteArray payload = "<PRTJOB><SETTINGS>" + kBase + "<OUTPUT>PDF</OUTPUT><MAIL>ENABLED</MAIL>" +
                               QByteArray("<MAILAUTHPWD>x</MAILAUTHPWD>").repeated(count) +
                               "</SETTINGS><XML>d</XML></PRTJOB>";
    const qint64 start = threadCpuMs();
    QCOMPARE(parse(payload), HandlingJobData::Complete);
    QCOMPARE(mReader.loadData(COMData(payload, false)), HandlingJobData::InvalidData);
    const qint64 spent = threadCpuMs() - start;
    // A few hundred milliseconds; once per password it took 17 s.
    QVERIFY2(spent < 3000 * kCpuScale, qPrintable(QStringLiteral("%1 ms of processor time").arg(spent)));
    const QByteArray log = ZavTest::readFile(mJob->getLogFileName());
    QCOMPARE(log.count("<MAILAUTHPWD>********</MAILAUTHPWD>"), count);
    QVERIFY(!log.contains("<MAILAUTHPWD>x<"));
}

// The mail password as XML may write it, and cut off wherever a read of the socket ended: its
// value never shown, every other byte as it came.
void tst_HandlingJobData::passwordMaskedInEveryFormAndToTheEnd_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("a job cut off inside the password")
        << QByteArray("00000000x1<PRTJOB><SETTINGS><MAILAUTHPWD>mailpw")
        << QByteArray("00000000x1<PRTJOB><SETTINGS><MAILAUTHPWD>********");
    QTest::newRow("cut off in the end tag") << QByteArray("<MAILAUTHPWD>mailpw</MAILAUTH")
                                            << QByteArray("<MAILAUTHPWD>********");
    QTest::newRow("spaces before the '>' of both tags")
        << QByteArray("<MAILAUTHPWD >mailpw</MAILAUTHPWD ><MAILTO>a@b</MAILTO>")
        << QByteArray("<MAILAUTHPWD >********</MAILAUTHPWD ><MAILTO>a@b</MAILTO>");
    QTest::newRow("behind a comment, in CDATA with an end tag in it")
        << QByteArray("<MAILAUTHPWD><!-- pw -->mail</MAILAUTHPWD><MAILAUTHPWD><![CDATA[ma</MAILAUTHPWD>ilpw]]></MAILAUTHPWD>x")
        << QByteArray("<MAILAUTHPWD>********</MAILAUTHPWD><MAILAUTHPWD>********</MAILAUTHPWD>x");
    QTest::newRow("as an attribute, in either quotes, one cut off")
        << QByteArray("<S MAILAUTHPWD=\"mailpw\"/><S MAILAUTHPWD='mailpw'/><S MAILAUTHPWD=\"mai")
        << QByteArray("<S MAILAUTHPWD=\"********\"/><S MAILAUTHPWD='********'/><S MAILAUTHPWD=\"********");
    QTest::newRow("an empty password stays empty")
        << QByteArray("<MAILAUTHPWD></MAILAUTHPWD><MAILAUTHPWD/>") << QByteArray("<MAILAUTHPWD></MAILAUTHPWD><MAILAUTHPWD/>");
    QTest::newRow("NUL bytes and bytes of no character set stay")
        << QByteArray("\0\xff<MAILAUTHPWD>\xe4pw</MAILAUTHPWD>\0\xfe", 34)
        << QByteArray("\0\xff<MAILAUTHPWD>********</MAILAUTHPWD>\0\xfe", 39);
}

void tst_HandlingJobData::passwordMaskedInEveryFormAndToTheEnd()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, shown);
    QCOMPARE(HandlingJobData::maskPassword(payload), shown);
    QVERIFY(!HandlingJobData::receivedForLog(payload).contains(QStringLiteral("pw")));
}

// 300 KB of a broken container as a log line: one line whatever came (the host's line ends, NUL
// bytes, control characters), bounded, the password masked before the line is cut.
void tst_HandlingJobData::receivedBytesLoggedAsOneBoundedLine()
{
    const QByteArray payload = QByteArray("<PRTJOB>\r\n\0\x01<MAILAUTHPWD>mailpw</MAILAUTHPWD>\\n", 47)
                               + QByteArray("<XML>line\r\n\0</XML>", 18).repeated(15000);
    const QString line = HandlingJobData::receivedForLog(payload);
    QVERIFY2(line.startsWith(QStringLiteral("<PRTJOB>\\r\\n\\x00\\x01<MAILAUTHPWD>********</MAILAUTHPWD>\\\\n<XML>")),
             qPrintable(line.left(200)));
    // 1,000 characters of what came, none wider than its escape "\x00".
    QVERIFY2(line.size() <= 4 * 1000 + 40, qPrintable(QString::number(line.size())));
    QVERIFY(line.endsWith(QStringLiteral(" more characters)")));
    for (const QChar c : line)
        QVERIFY2(c.unicode() >= 0x20, qPrintable(QStringLiteral("control character U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
}

void tst_HandlingJobData::manyImagesWrittenInLinearTime_data()
{
    QTest::addColumn<int>("names");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<QByteArray>("before");
    // Few files, each synchronised by itself; as the host writes the section, and behind a
    // comment, through the XML reader.
    QTest::newRow("30,000 images of 60 names") << 60 << 500 << QByteArray();
    QTest::newRow("30,000 images of 60 names, read as XML") << 60 << 500 << QByteArray("<!-- -->");
    // More files than are synchronised one by one: one sync of their file system. Its wall time
    // is the disk's, as is that of every file made and removed where another program keeps the
    // disk busy (seconds for a few thousand), so one job of a few hundred only.
    QTest::newRow("300 names") << 300 << 1 << QByteArray();
}

// Many small images: every file as the last image of its name left it, in a time that grows with
// the images, not with a write to disk for each (30,000 took 39 s of processor time).
void tst_HandlingJobData::manyImagesWrittenInLinearTime()
{
    QFETCH(int, names);
    QFETCH(int, rounds);
    QFETCH(QByteArray, before);
    QByteArray images = before;
    images.reserve(names * rounds * 48);
    for (int round = 0; round < rounds; ++round)
        for (int n = 0; n < names; ++n)
            images += "<IMAGE name=\"i/" + QByteArray::number(n) + ".png\">" +
                      (QByteArray::number(n) + '-' + QByteArray::number(round)).toBase64() + "</IMAGE>\n";
    const QString folder = mPlugin + QStringLiteral("/images/i");
    const qint64 start = threadCpuMs();
    HandlingJobData::parseImages(images);
    const qint64 spent = threadCpuMs() - start;
    // About 0.1 s on an idle machine; a file written for every image, not only for the last of
    // its name, took 3.3-4.6 s for the 30,000.
    QVERIFY2(spent < 2000 * kCpuScale, qPrintable(QStringLiteral("%1 ms of processor time").arg(spent)));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), names);
    for (int n : {0, 1, names / 2, names - 1})
        QCOMPARE(ZavTest::readFile(folder + QStringLiteral("/%1.png").arg(n)),
                 QByteArray::number(n) + '-' + QByteArray::number(rounds - 1));
}

namespace {

// The pages of a file the page cache holds that have not reached the disk yet: dirty ones and
// those on their way. False when the kernel cannot tell (no cachestat).
bool unwrittenPages(const QString &path, quint64 *dirty, quint64 *writeback)
{
    struct
    {
        quint64 offset, length;
    } range{0, 0};
    struct
    {
        quint64 cache, dirty, writeback, evicted, recentlyEvicted;
    } stat{};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const long result = ::syscall(__NR_cachestat, fd, &range, &stat, 0);
    ::close(fd);
    *dirty = stat.dirty;
    *writeback = stat.writeback;
    return result == 0;
}

bool writeUnsynced(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// A job's images wait for their own data only: every image is on the disk before it takes its
// place, while a file another program wrote to the same disk and left to the system stays
// unwritten (a sync of the whole file system waited for it too, for as long as that took).
void tst_HandlingJobData::imagesWaitForTheirOwnDataOnly()
{
    // Only a file system that keeps written data in the page cache until it writes it shows it.
    const QString probe = mPlugin + QStringLiteral("/probe");
    quint64 dirty = 0;
    quint64 writeback = 0;
    QVERIFY(writeUnsynced(probe, QByteArray(64 * 1024, 'p')));
    if (!unwrittenPages(probe, &dirty, &writeback))
        QSKIP("the kernel does not tell a file's unwritten pages (cachestat)");
    if (dirty == 0)
        QSKIP("the file system writes data at once");
    {
        const int fd = ::open(QFile::encodeName(probe).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::fdatasync(fd), 0);
        ::close(fd);
    }
    QVERIFY(unwrittenPages(probe, &dirty, &writeback));
    if (dirty != 0 || writeback != 0)
        QSKIP("the file system keeps synchronised data unwritten (a file system in memory)");

    const QByteArray image(20000, 'i');
    const QByteArray section = "<IMAGE name=\"a.png\">" + image.toBase64() + "</IMAGE><IMAGE name=\"sub/b.png\">" +
                               image.toBase64() + "</IMAGE>";
    const QStringList images{mPlugin + QStringLiteral("/images/a.png"), mPlugin + QStringLiteral("/images/sub/b.png")};
    // The system may write the other file by itself meanwhile (its dirty limits, a sync of
    // another program): a round in which that happened tells nothing, and another follows.
    int rounds = 0;
    bool othersLeftUnwritten = false;
    for (int attempt = 0; attempt < 20 && rounds < 3 && !othersLeftUnwritten; ++attempt) {
        const QString other = mPlugin + QStringLiteral("/other%1").arg(attempt);
        QVERIFY(writeUnsynced(other, QByteArray(1024 * 1024, 'o')));
        QVERIFY(unwrittenPages(other, &dirty, &writeback));
        if (dirty == 0)
            continue;
        ++rounds;
        HandlingJobData::parseImages(section);
        for (const QString &path : images) {
            QCOMPARE(ZavTest::readFile(path), image);
            QVERIFY(unwrittenPages(path, &dirty, &writeback));
            QVERIFY2(dirty == 0 && writeback == 0,
                     qPrintable(QStringLiteral("%1: %2 dirty pages, %3 on their way").arg(path).arg(dirty).arg(writeback)));
        }
        QVERIFY(unwrittenPages(other, &dirty, &writeback));
        othersLeftUnwritten = dirty != 0;
        QVERIFY(QFile::remove(other));
    }
    if (rounds == 0)
        QSKIP("the system wrote every other file at once");
    QVERIFY2(othersLeftUnwritten, "the other program's file was written with the images, every round");
}

namespace {

// What the job's process asks of the disk, counted by a filter on its system calls that stops
// each call to synchronise (sync, syncfs, fsync, fdatasync) and answers it as done.
struct SyncCalls
{
    std::atomic<int> wholeFileSystem{0};
    std::atomic<int> files{0};
    std::atomic<int> foldersInTheJobsThread{0};
    std::atomic<int> foldersBeside{0};
};
SyncCalls gSyncCalls;
std::atomic<long> gJobThread{0};

// A folder whose writing the test holds until it lets go, and one whose writings it counts.
struct FolderIdentity
{
    std::atomic<unsigned long long> device{0};
    std::atomic<unsigned long long> inode{0};

    bool set(const QString &path)
    {
        struct stat status;
        if (::stat(QFile::encodeName(path).constData(), &status) != 0)
            return false;
        device = status.st_dev;
        inode = status.st_ino;
        return true;
    }
    bool is(const struct stat &status) const { return inode != 0 && status.st_ino == inode && status.st_dev == device; }
};
FolderIdentity gHeldFolder;
std::atomic<bool> gHolding{false};
std::atomic<bool> gHeldInside{false};
FolderIdentity gCountedFolder;
std::atomic<int> gCountedFolderWrites{0};

#if defined(__x86_64__)
void countSyncCall(int, siginfo_t *info, void *context)
{
    auto *machine = static_cast<ucontext_t *>(context);
    const long call = info->si_syscall;
    if (call == SYS_sync || call == SYS_syncfs) {
        ++gSyncCalls.wholeFileSystem;
    } else {
        struct stat status;
        const int fd = int(machine->uc_mcontext.gregs[REG_RDI]);
        if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
            ++(::syscall(SYS_gettid) == gJobThread ? gSyncCalls.foldersInTheJobsThread : gSyncCalls.foldersBeside);
            if (gCountedFolder.is(status))
                ++gCountedFolderWrites;
            if (gHeldFolder.is(status)) {
                gHeldInside = true;
                const timespec pause{0, 1000000};
                while (gHolding)
                    ::nanosleep(&pause, nullptr);
                gHeldInside = false;
            }
        } else {
            ++gSyncCalls.files;
        }
    }
    machine->uc_mcontext.gregs[REG_RAX] = 0;
}

// For the rest of the process, in every thread: irreversible, so only in a process of its own.
bool countSyncCalls(QString *why)
{
    struct sigaction action = {};
    action.sa_sigaction = countSyncCall;
    action.sa_flags = SA_SIGINFO;
    if (::sigaction(SIGSYS, &action, nullptr) != 0) {
        *why = QStringLiteral("sigaction: %1").arg(errno);
        return false;
    }
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_sync, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_syncfs, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsync, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fdatasync, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        *why = QStringLiteral("no_new_privs: %1").arg(errno);
        return false;
    }
    const long result = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program);
    if (result != 0) {
        *why = QStringLiteral("seccomp: %1 (%2)").arg(result).arg(errno);
        return false;
    }
    return true;
}
#endif

} // namespace

// Runs the current test function (its current row) again in a process of its own in which the
// calls to synchronise are counted, and passes, fails or skips as it did there.
static ZavTest::ChildTest runWithSyncCallsCounted()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZAV_TEST_COUNT_SYNC_CALLS"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        function += QLatin1Char(':') + QString::fromUtf8(QTest::currentDataTag());
    child.start(QCoreApplication::applicationFilePath(), {function});
    // The child's own waits end a hang after the shared bound; its process ends after that.
    return ZavTest::awaitChildTest(child, 2 * ZavTest::hangBoundMs() + 30000);
}

#define RUN_WITH_SYNC_CALLS_COUNTED()                                                                              \
    do {                                                                                                           \
        const ZavTest::ChildTest run = runWithSyncCallsCounted();                                                 \
        const QByteArray said = QByteArray("tst_HandlingJobData::") + QTest::currentTestFunction() + '(';         \
        QVERIFY2(run.exitedCleanly, qPrintable(run.said.join(QLatin1Char('\n'))));                                \
        if (run.output.contains("SKIP   : " + said))                                                              \
            QSKIP(qPrintable(run.said.join(QLatin1Char('\n'))));                                                  \
        QVERIFY2(run.output.contains("PASS   : " + said), run.output.constData());                               \
    } while (false)

void tst_HandlingJobData::fewImagesNeverSyncTheWholeDisk_data()
{
    QTest::addColumn<int>("images");
    QTest::addColumn<int>("folders");
    QTest::newRow("one image") << 1 << 1;
    QTest::newRow("two images in two folders") << 2 << 2;
    QTest::newRow("64 images in four folders") << 64 << 4;
}

// A job of a few images waits for their own data only, file by file, never for a sync of the
// whole disk (which waits for whatever other programs left unwritten on it), nor for its
// folders: their new names reach the disk beside the job. Told by the calls the job's process
// makes, in a process of its own whose calls to synchronise are stopped and counted; the
// kernel's page-cache figures (imagesWaitForTheirOwnDataOnly) show the same where they exist.
void tst_HandlingJobData::fewImagesNeverSyncTheWholeDisk()
{
    QFETCH(int, images);
    QFETCH(int, folders);
#if !defined(__x86_64__)
    QSKIP("the calls are told apart by the registers of x86-64");
#else
    if (!qEnvironmentVariableIsSet("ZAV_TEST_COUNT_SYNC_CALLS")) {
        RUN_WITH_SYNC_CALLS_COUNTED();
        return;
    }
    QString why;
    // Where the system lets no process filter its own calls (a container's rules), nothing tells.
    if (!countSyncCalls(&why))
        QSKIP(qPrintable(QStringLiteral("the calls cannot be counted here: ") + why));
    gJobThread = ::syscall(SYS_gettid);
    // The count sees a sync of the whole disk where there is one.
    {
        const int folder = ::open(QFile::encodeName(mPlugin).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        QCOMPARE(::syncfs(folder), 0);
        ::close(folder);
    }
    QCOMPARE(gSyncCalls.wholeFileSystem.load(), 1);
    gSyncCalls.wholeFileSystem = 0;
    const int filesBefore = gSyncCalls.files;

    QByteArray section;
    for (int n = 0; n < images; ++n)
        section += "<IMAGE name=\"f" + QByteArray::number(n % folders) + "/" + QByteArray::number(n) + ".png\">" +
                   ("image " + QByteArray::number(n)).toBase64() + "</IMAGE>";
    HandlingJobData::parseImages(section);
    for (int n = 0; n < images; ++n)
        QCOMPARE(ZavTest::readFile(mPlugin + QStringLiteral("/images/f%1/%2.png").arg(n % folders).arg(n)),
                 "image " + QByteArray::number(n));
    QCOMPARE(gSyncCalls.wholeFileSystem.load(), 0);
    QVERIFY2(gSyncCalls.files - filesBefore >= images,
             qPrintable(QStringLiteral("%1 files synchronised").arg(gSyncCalls.files - filesBefore)));
    QCOMPARE(gSyncCalls.foldersInTheJobsThread.load(), 0);
    // Beside the job, each folder renamed into reaches the disk.
    ZAV_TRY_VERIFY(gSyncCalls.foldersBeside >= folders);
    QCOMPARE(gSyncCalls.foldersInTheJobsThread.load(), 0);
#endif
}

// A process at its limits starts no new thread: the job's own thread waits for every image
// itself, and the job's images are all written.
void tst_HandlingJobData::imagesWrittenWhereNoThreadStarts()
{
    QByteArray section;
    for (int n = 0; n < 40; ++n)
        section += "<IMAGE name=\"t/" + QByteArray::number(n) + ".png\">" + QByteArray::number(n).toBase64() + "</IMAGE>";
    pthread_attr_t defaults;
    QVERIFY(pthread_getattr_default_np(&defaults) == 0);
    auto restore = qScopeGuard([&defaults] {
        pthread_setattr_default_np(&defaults);
        pthread_attr_destroy(&defaults);
    });
    {
        // Every new thread asks for a stack larger than any address space.
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t(1) << 62);
        const bool set = pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
        QVERIFY(set);
    }
    HandlingJobData::parseImages(section);
    restore.dismiss();
    pthread_setattr_default_np(&defaults);
    pthread_attr_destroy(&defaults);
    const QString folder = mPlugin + QStringLiteral("/images/t");
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 40);
    for (int n : {0, 17, 39})
        QCOMPARE(ZavTest::readFile(folder + QStringLiteral("/%1.png").arg(n)), QByteArray::number(n));
}

// A job's status waits for the folders its own images were renamed into, and for no other job's:
// while the writing of another job's folder is held (by the test, in the process of its own whose
// calls to synchronise are stopped), the job's status is told, its folder written.
void tst_HandlingJobData::aJobsStatusWaitsForItsOwnFoldersOnly()
{
#if !defined(__x86_64__)
    QSKIP("the calls are told apart by the registers of x86-64");
#else
    if (!qEnvironmentVariableIsSet("ZAV_TEST_COUNT_SYNC_CALLS")) {
        RUN_WITH_SYNC_CALLS_COUNTED();
        return;
    }
    QString why;
    if (!countSyncCalls(&why))
        QSKIP(qPrintable(QStringLiteral("the calls cannot be counted here: ") + why));
    gJobThread = ::syscall(SYS_gettid);
    const QString images = mPlugin + QStringLiteral("/images");
    QVERIFY(QDir().mkpath(images + QStringLiteral("/held")));
    QVERIFY(QDir().mkpath(images + QStringLiteral("/own")));
    QVERIFY(gHeldFolder.set(images + QStringLiteral("/held")));
    QVERIFY(gCountedFolder.set(images + QStringLiteral("/own")));
    auto job = [](const QByteArray &image) {
        return "<PRTJOB><SETTINGS>" + kBase + "<OUTPUT>PDF</OUTPUT></SETTINGS><XSL>s</XSL><XML>d</XML><IMAGES>"
               "<IMAGE name=\"" + image + "\">" + image.toBase64() + "</IMAGE></IMAGES></PRTJOB>";
    };
    gHolding = true;
    std::thread statusThread;
    std::atomic<bool> told{false};
    auto release = qScopeGuard([&statusThread] {
        gHolding = false;
        if (statusThread.joinable())
            statusThread.join();
    });

    // Another job, whose folder's writing beside it is held.
    const QByteArray other = job("held/other.png");
    QCOMPARE(parse(other), HandlingJobData::Complete);
    QCOMPARE(mReader.loadData(COMData(other, false)), HandlingJobData::Complete);
    ZAV_TRY_VERIFY(gHeldInside);

    PrtJob own(true);
    own.setJobNumber(1000);
    Reader reader;
    reader.setPrtJob(&own);
    reader.setConfig(mInstance.get());
    const QByteArray ownJob = job("own/own.png");
    QCOMPARE(reader.parseSettings(COMData(ownJob, false)), HandlingJobData::Complete);
    QCOMPARE(reader.loadData(COMData(ownJob, false)), HandlingJobData::Complete);
    QCOMPARE(ZavTest::readFile(images + QStringLiteral("/own/own.png")), QByteArray("own/own.png"));
    statusThread = std::thread([&own, &told] {
        own.triggerStatusFeedback();
        told = true;
    });
    ZAV_TRY_VERIFY(told);
    QVERIFY2(gHeldInside, "the other job's folder was written before the status was told");
    QVERIFY(gCountedFolderWrites >= 1);

    // Let go, the other job's folder reaches the disk too.
    release.dismiss();
    gHolding = false;
    statusThread.join();
    ZAV_TRY_VERIFY(!gHeldInside);
#endif
}

namespace {

// The highest descriptor open in the process; -1 where the system does not list them.
int highestOpenDescriptor()
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int highest = -1;
    while (const dirent *entry = ::readdir(dir)) {
        bool number = false;
        const int fd = QByteArray(entry->d_name).toInt(&number);
        if (number)
            highest = std::max(highest, fd);
    }
    ::closedir(dir);
    return highest;
}

} // namespace

void tst_HandlingJobData::everyImagePlacedWithFewDescriptorsFree_data()
{
    QTest::addColumn<int>("free");
    QTest::newRow("40 descriptors free") << 40;
    QTest::newRow("20 descriptors free") << 20;
    QTest::newRow("3 descriptors free") << 3;
}

// A job of a few images keeps its files open until they have reached the disk: where the process
// has fewer descriptors left than the job has images, every image still takes its place.
void tst_HandlingJobData::everyImagePlacedWithFewDescriptorsFree()
{
    QFETCH(int, free);
    const int count = 64;
    QByteArray section;
    for (int n = 0; n < count; ++n)
        section += "<IMAGE name=\"d/" + QByteArray::number(n) + ".png\">" +
                   ("image " + QByteArray::number(n)).toBase64() + "</IMAGE>";
    rlimit original{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &original) == 0);
    const int highest = highestOpenDescriptor();
    if (highest < 0)
        QSKIP("the process's descriptors are not listed (/proc/self/fd)");
    rlimit lowered = original;
    lowered.rlim_cur = rlim_t(highest + 1 + free);
    if (original.rlim_cur != RLIM_INFINITY && lowered.rlim_cur > original.rlim_cur)
        QSKIP("the process has fewer descriptors left than the row leaves free");
    QVector<int> fillers;
    {
        auto restore = qScopeGuard([&original, &fillers] {
            ::setrlimit(RLIMIT_NOFILE, &original);
            for (const int fd : qAsConst(fillers))
                ::close(fd);
        });
        // Every descriptor up to the highest open is taken, so that the lowered limit leaves
        // just so many free.
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            if (fd > highest) {
                ::close(fd);
                break;
            }
            fillers.append(fd);
        }
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &lowered) == 0);
        HandlingJobData::parseImages(section);
    }
    const QString folder = mPlugin + QStringLiteral("/images/d");
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), count);
    for (int n = 0; n < count; ++n)
        QCOMPARE(ZavTest::readFile(folder + QStringLiteral("/%1.png").arg(n)), "image " + QByteArray::number(n));
}

namespace {

// The argument that makes this program a writer of image jobs into a folder, one job after the
// other, until it is killed.
const char kWriteImagesUntilKilled[] = "--write-images-until-killed";

int writeImagesUntilKilled(const QString &folder)
{
    const QByteArray image = QByteArray(64 * 1024, 'i').toBase64();
    for (quint64 job = 0;; ++job) {
        SaxImgHandler handler(folder);
        for (int n = 0; n < 32; ++n)
            handler.saveImage(QStringLiteral("w%1-%2.png").arg(QCoreApplication::applicationPid()).arg(n), image);
        SaxImgHandler::waitForRenamedFolders(handler.writeImages());
    }
}

// The writers' hidden files in the folder.
QStringList writersFiles(const QString &folder)
{
    QStringList files = QDir(folder).entryList({QStringLiteral(".image-*")}, QDir::Files | QDir::Hidden | QDir::System);
    files.sort();
    return files;
}

// The writer id a hidden file names (".image-lock-<id>" or ".image-<id>-XXXXXX"); empty for others.
QString writerOf(const QString &name)
{
    if (name.startsWith(QLatin1String(".image-lock-")))
        return name.mid(12);
    if (name.size() == 20 && name.at(13) == QLatin1Char('-'))
        return name.mid(7, 6);
    return QString();
}

char processState(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray line = file.readAll();
    const int close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() ? line.at(close + 2) : '?';
}

// Stops the writer while it has temporaries in the folder (the files of writers not in known
// are its): those files; empty where that did not come about within the hang bound.
QStringList stopMidWrite(QProcess &writer, const QSet<QString> &known, const QString &folder)
{
    const pid_t pid = pid_t(writer.processId());
    if (pid <= 0)
        return QStringList();
    auto its = [&known, &folder] {
        QStringList files;
        for (const QString &name : writersFiles(folder)) {
            if (!writerOf(name).isEmpty() && !known.contains(writerOf(name)))
                files << name;
        }
        return files;
    };
    auto writing = [&its] {
        const QStringList files = its();
        return std::any_of(files.cbegin(), files.cend(), [](const QString &name) { return name.size() == 20; });
    };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ZavTest::hangBoundMs() && writer.state() == QProcess::Running) {
        if (!QTest::qWaitFor(writing, ZavTest::hangBoundMs() - int(clock.elapsed())))
            break;
        ::kill(pid, SIGSTOP);
        if (!QTest::qWaitFor([pid] { return processState(pid) == 'T'; }, ZavTest::hangBoundMs()))
            break;
        // Stopped: what it has in the folder now stays as it is.
        if (writing())
            return its();
        ::kill(pid, SIGCONT);
    }
    return QStringList();
}

} // namespace

void tst_HandlingJobData::leftoversOfKilledWritersRemovedByTheNextJob_data()
{
    QTest::addColumn<int>("killed");
    QTest::addColumn<QString>("liveWriter");
    QTest::newRow("two writers killed") << 2 << QString();
    QTest::newRow("two killed beside a live writer of another process") << 2 << QStringLiteral("process");
    QTest::newRow("one killed beside a live writer of this process") << 1 << QStringLiteral("this process");
}

// Writers of image jobs killed while writing (a watchdog, a crash) leave their temporaries; the
// next job written into the folder removes them, and never the files a live writer (of another
// process, or of this one) still writes.
void tst_HandlingJobData::leftoversOfKilledWritersRemovedByTheNextJob()
{
    QFETCH(int, killed);
    QFETCH(QString, liveWriter);
    const QString folder = mPlugin + QStringLiteral("/images");
    QVERIFY(QDir().mkpath(folder));
    // A temporary without a writer's mark: whose it is cannot be told, so it stays.
    const QString unmarked = QStringLiteral(".image-Ab12Cd");
    QVERIFY(ZavTest::writeFile(folder + QLatin1Char('/') + unmarked, "part of an image"));
    std::vector<std::unique_ptr<QProcess>> writers;
    auto endWriters = qScopeGuard([&writers] {
        for (const auto &writer : writers) {
            if (writer->state() != QProcess::NotRunning) {
                writer->kill();
                writer->waitForFinished();
            }
        }
    });
    auto startWriter = [&writers, &folder] {
        writers.push_back(std::make_unique<QProcess>());
        QProcess &writer = *writers.back();
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        writer.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWriteImagesUntilKilled), folder});
        return writer.waitForStarted();
    };
    QSet<QString> known;
    auto idsOf = [](const QStringList &files) {
        QSet<QString> ids;
        for (const QString &name : files)
            ids.insert(writerOf(name));
        return ids;
    };

    // The live writer first: the killed writers' own jobs find it at work too.
    QStringList liveFiles;
    std::unique_ptr<ImageWriterClaim> ownClaim;
    int ownTemporary = -1;
    if (liveWriter == QLatin1String("process")) {
        QVERIFY(startWriter());
        liveFiles = stopMidWrite(*writers.back(), known, folder);
        QVERIFY2(!liveFiles.isEmpty(), "the live writer was not found writing");
        known.unite(idsOf(liveFiles));
    } else if (liveWriter == QLatin1String("this process")) {
        // A job of this process in the middle of its writing.
        ownClaim = std::make_unique<ImageWriterClaim>(folder);
        QVERIFY(ownClaim->isHeld());
        QByteArray name = ownClaim->temporaryPattern();
        ownTemporary = ::mkostemp(name.data(), O_CLOEXEC);
        QVERIFY(ownTemporary >= 0);
        liveFiles = writersFiles(folder);
        liveFiles.removeAll(unmarked);
        QCOMPARE(liveFiles.size(), 2);
        known.unite(idsOf(liveFiles));
    }
    auto closeOwn = qScopeGuard([&ownTemporary] {
        if (ownTemporary >= 0)
            ::close(ownTemporary);
    });

    QStringList lastKilledFiles;
    for (int k = 0; k < killed; ++k) {
        QVERIFY(startWriter());
        lastKilledFiles = stopMidWrite(*writers.back(), known, folder);
        QVERIFY2(!lastKilledFiles.isEmpty(), "the writer was not found writing");
        known.unite(idsOf(lastKilledFiles));
        writers.back()->kill();
        QVERIFY(writers.back()->waitForFinished(ZavTest::hangBoundMs()));
        QCOMPARE(writers.back()->exitStatus(), QProcess::CrashExit);
    }
    // The last killed writer's files are there; a live writer's too.
    const QStringList before = writersFiles(folder);
    const QStringList expected = lastKilledFiles + liveFiles;
    for (const QString &name : expected)
        QVERIFY2(before.contains(name), qPrintable(name));

    // The next job in the folder.
    QByteArray section;
    for (int n = 0; n < 4; ++n)
        section += "<IMAGE name=\"next" + QByteArray::number(n) + ".png\">" + QByteArray("next").toBase64() + "</IMAGE>";
    HandlingJobData::parseImages(section);
    for (int n = 0; n < 4; ++n)
        QCOMPARE(ZavTest::readFile(folder + QStringLiteral("/next%1.png").arg(n)), QByteArray("next"));
    QStringList kept = liveFiles << unmarked;
    kept.sort();
    QCOMPARE(writersFiles(folder), kept);
}

int main(int argc, char *argv[])
{
    // A writer of image jobs for the test of killed writers, in a process of its own.
    if (argc == 3 && qstrcmp(argv[1], kWriteImagesUntilKilled) == 0) {
        QCoreApplication app(argc, argv);
        return writeImagesUntilKilled(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_HandlingJobData test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_handlingjobdata.moc"
