// Output steps of a transformation thread: placeholders and element cut-outs, raw and external
// PDF data, PDF merges counted with qpdf, the print roads through a recording printer, stored
// results with the viewer seam, and raw data over TCP to a loopback listener.
#include "duravo.h"
#include "logfolder.h"
#include "logmodule.h"
#include "printtoprinter.h"
#include "prtjob.h"
#include "reservedport.h"
#include "trnsfrmoutputsteps.h"
#include "typhorconfigfixture.h"
#include "typhorctrl.h"
#include "typhorsettings.h"
#include "zavconfig.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include "testsupport.h"

// The version texts state the build's word size.
#if QT_POINTER_SIZE == 8
#define ZAV_TEST_WORD_SIZE "64-bit"
#else
// As a string literal the macro joins with its neighbours in the version rows, so the expected
// text follows the pointer size of the build.
#define ZAV_TEST_WORD_SIZE "32-bit"
#endif

namespace {

// Records every call; fails the calls whose document names are listed.
class RecordingPrinter : public PrintToPrinter
{
public:
    // One text per call in call order, starting with pdf, raw or tcp for the road taken.
    // printRoads compares the whole list, so a missing, extra or reordered call fails the row.
    QStringList calls;
    // Holds document names for printPdf and printPLang, but hosts for sendPLang, which gets no
    // document name.
    QStringList failing;
    // The result data as it stood at each call. It shows what was printed even after the job's
    // data has changed again.
    QList<QByteArray> data;
    // Orientation, paper size, rotation, fit page and duplex mode, in this order. Only printPdf
    // fills it, so its indexes match those of calls only while no raw or tcp call is recorded.
    QList<QList<int>> settings;

    // Records first and decides the result afterwards, so a call that is made to fail still
    // appears in the lists.
    bool printPdf(PrtJob &job, const QString &printerName, const QString &documentName, bool fromMemory) override
    {
        // The two names fill their places in one pass, then the bool goes in as a number. A call
        // from memory therefore ends in 1, as in pdf|P1|doc.pdf|1.
        calls << QStringLiteral("pdf|%1|%2|%3").arg(printerName, documentName).arg(fromMemory);
        data << job.getResultData().data();
        settings << QList<int>{job.getOrientation(), job.getPaperSize(), job.getRotate(), int(job.getFitPage()), job.getDuplex()};
        return !failing.contains(documentName);
    }
    bool printPLang(PrtJob &job, const QString &printerName, const QString &documentName) override
    {
        calls << QStringLiteral("raw|%1|%2").arg(printerName, documentName);
        data << job.getResultData().data();
        return !failing.contains(documentName);
    }
    bool sendPLang(PrtJob &job, const QString &host, quint32 port) override
    {
        calls << QStringLiteral("tcp|%1|%2").arg(host).arg(port);
        data << job.getResultData().data();
        // There is no document name here, so the host is what a row would list to make this road
        // fail.
        return !failing.contains(host);
    }
};

// Counts the status reports, so that printRoads can check for exactly one per printed or refused
// job.
class Steps : public TrnsfrmOutputSteps
{
public:
    int statusReports = 0;

protected:
    void statusChanged(const PrtJob &) override { ++statusReports; }
};

// A PDF of the given pages; each page size in points marks where the page came from.
QByteArray makePdf(int pages, const QSizeF &pointSize)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block matters: the PDF is finished only when the painter ends. Leaving the
        // block destroys the painter first, then the writer, and only then are the bytes returned.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(pointSize, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (int i = 0; i < pages; ++i) {
            // A new writer already stands on its first page, so three pages need two calls of
            // newPage. One more would add a blank page and break the expected widths.
            if (i > 0)
                writer.newPage();
            painter.drawText(100, 100, QStringLiteral("page %1").arg(i + 1));
        }
    }
    return bytes;
}

// The page widths in points, read with qpdf.
QList<int> pageWidths(const QByteArray &pdf)
{
    QList<int> widths;
    QPDF doc;
    doc.setSuppressWarnings(true);
    // qpdf reads from the caller's memory without copying it, so the byte array has to outlive the
    // document. The reference parameter sees to that.
    doc.processMemoryFile("test", pdf.constData(), size_t(pdf.size()));
    // Item 2 of the media box is the right edge, which equals the width as the box starts at 0.
    // Adding 0.5 before the cut to int rounds, so 199.6 gives 200 and not 199.
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(doc).getAllPages())
        widths << int(page.getMediaBox().getArrayItem(2).getNumericValue() + 0.5);
    return widths;
}

} // namespace

// Each _data function supplies the rows for the test of the same name. Qt Test runs init and
// cleanup around each row, so no row sees the settings folder of the one before.
class tst_TrnsfrmOutputSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void placeholders_data();
    void placeholders();
    void elementData_data();
    void elementData();
    void tagData_data();
    void tagData();
    void readFile();
    void rawData_data();
    void rawData();
    void extPdf_data();
    void extPdf();
    void merge_data();
    void merge();
    void printRoads_data();
    void printRoads();
    void printSettingsFromJobOrSettings_data();
    void printSettingsFromJobOrSettings();
    void saveResult_data();
    void saveResult();
    void saveOpensViewer();
    void sendPLangEveryByte();
    void sendPLangFailures_data();
    void sendPLangFailures();

private:
    // The format is an index: 0 is PDF, 1 is P-LANG, 2 is EXTPDF, and a negative number leaves the
    // output format unset. Nothing checks the upper end, so a new kind needs its entry in the
    // array first.
    std::unique_ptr<PrtJob> newJob(int format);
    void set(TyphorSettings::Key key, const QVariant &value) { TyphorSettings::setValue(QStringLiteral("A"), key, value); }

    QTemporaryDir mDir;
    ZavTest::LogFolder mLogs;
    // Plug-in folder of the current row, set in init. saveResult builds its expected paths from
    // it.
    QString mPlugin;
    TyphorConfigFixture mConfig;
    // Filled by the opener from initTestCase and emptied in init. saveOpensViewer also empties it
    // between its own steps.
    QList<QUrl> mOpened;
};

void tst_TrnsfrmOutputSteps::initTestCase()
{
    QVERIFY(mDir.isValid());
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
    // The opener is installed once and captures this object for the whole run. It notes the
    // address before it answers, so a refused one, with "missing" in its path, is in the list too.
    Duravo::setUrlOpener([this](const QUrl &url) {
        mOpened << url;
        return !url.toLocalFile().contains(QLatin1String("missing"));
    });
}

void tst_TrnsfrmOutputSteps::init()
{
    // The number goes into the name to give the row its own folder, which is made before the
    // fixture gets its path.
    mPlugin = mDir.filePath(QStringLiteral("plugin%1").arg(mConfig.number() + 1));
    QVERIFY(QDir().mkpath(mPlugin));
    mConfig.setUp(mDir.path(), mPlugin);
    mOpened.clear();
    // The check is static. Without this reset the one set at the end of saveOpensViewer would stay
    // in force for the tests after it.
    TrnsfrmOutputSteps::setDesktopCheck(TrnsfrmOutputSteps::DesktopCheck());
}

void tst_TrnsfrmOutputSteps::cleanup()
{
    mConfig.tearDown();
}

std::unique_ptr<PrtJob> tst_TrnsfrmOutputSteps::newJob(int format)
{
    auto job = std::make_unique<PrtJob>(true);
    // Layout, output queue and sequence number form the short info LAY-OUTQ1-ID42, which the
    // placeholder rows expect. Changing one of them here changes those rows.
    job->setLayout("LAY");
    job->setOutq("OUTQ1");
    job->setSequenceNumber(42);
    job->setUser("anna");
    const char *kinds[] = {"PDF", "P-LANG", "EXTPDF"};
    // With -1 the job keeps no output format, which is what the "invalid kind" row of printRoads
    // needs.
    if (format >= 0)
        job->setOutputFormat(QString::fromLatin1(kinds[format]));
    return job;
}

void tst_TrnsfrmOutputSteps::placeholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("cpyToFile");
    QTest::addColumn<QString>("profil");
    QTest::addColumn<QString>("expected");
    // The doubled backslashes put a backslash and a letter into the text. The expected value has
    // the real control characters.
    QTest::newRow("line break") << "a\\nb\\tc\\rd" << 0 << "" << "" << "a\nb\tc\rd";
    QTest::newRow("job values") << "%USER%/%LAYOUT%/%OUTQNAME%/%PRINTERNAME%/%PRINTERIP%/%PRINTERPORT%/%COPIES%"
                                << 0 << "" << "" << "anna/LAY/OUTQ1/P1/10.0.0.1/9100/3";
    // V7 comes from the job's version, while PROD comes from the Profilname entry in the global
    // settings.
    QTest::newRow("system name") << "%KRTVERSION%@%SYSNAME%" << 0 << "" << "PROD" << "V7@PROD";
    // A placeholder without a value is cut out, not left standing: the x and the y close up.
    QTest::newRow("system name missing") << "x%SYSNAME%y" << 0 << "" << "" << "xy";
    QTest::newRow("short info and no print time") << "[%SHORTINFO%][%PRINTTIME%]" << 0 << "" << "" << "[LAY-OUTQ1-ID42][]";
    // The version number is written out here, so this row and the next have to change together
    // with it.
    QTest::newRow("version") << "%VERSION%" << 0 << "" << "" << "1.6.10.24 F " ZAV_TEST_WORD_SIZE " (Rev. 15603)";
    // qVersion gives the Qt version at run time, so the row holds with whatever Qt the test is
    // started with.
    QTest::newRow("long version") << "%LONGVERSION%" << 0 << "" << ""
                                  << QStringLiteral("1.6.10.24 F " ZAV_TEST_WORD_SIZE " (Rev. 15603) using Qt %1").arg(qVersion());
    // Without a file name in the job the short info serves as the name. The format picks the
    // ending: .txt for P-LANG, .pdf for PDF and EXTPDF.
    QTest::newRow("file name raw from id") << "%FILENAME%" << 1 << "" << "" << "LAY-OUTQ1-ID42.txt";
    // A given name loses the blanks around it before the ending is added.
    QTest::newRow("file name pdf trimmed") << "%FILENAME%" << 0 << " report " << "" << "report.pdf";
    QTest::newRow("file name ext pdf") << "%FILENAME%" << 2 << "" << "" << "LAY-OUTQ1-ID42.pdf";
    QTest::newRow("value with a later placeholder") << "%USER%" << 0 << "" << "" << "anna";
}

void tst_TrnsfrmOutputSteps::placeholders()
{
    QFETCH(QString, text);
    QFETCH(int, format);
    QFETCH(QString, cpyToFile);
    QFETCH(QString, profil);
    QFETCH(QString, expected);
    // The entry is written only when the row has a name, so the row without one tests an absent
    // entry and not an empty one.
    if (!profil.isEmpty())
        mConfig.global()->setValue(QStringLiteral("Profilname"), profil);
    auto job = newJob(format);
    job->setPrinter(QStringLiteral("P1"));
    job->setPrinterIp(QStringLiteral("10.0.0.1"));
    job->setPrinterPort(9100);
    job->setCopies(3);
    job->setVersion(QStringLiteral("V7"));
    job->setCpyToFile(cpyToFile);
    QCOMPARE(TrnsfrmOutputSteps::replacePlaceholders(text, *job), expected);
}

void tst_TrnsfrmOutputSteps::elementData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QByteArray>("content");
    // Where the end tag starts, or a negative code: -1 for no such tag, -2 for an element without
    // an end tag, -3 for an attribute that no element carries.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("value");
    // The end tags start at byte 13 and byte 27, which are the positions the rows below expect.
    const QByteArray two = "<R><A k=\"1\">x</A><A k=\"2\">y</A></R>";
    QTest::newRow("first") << two << "A" << 0 << "" << QByteArray("x") << int(two.indexOf("</A>")) << "-";
    // The search goes on from 13, the position the first call hands back. It passes the end tag
    // standing there and finds y, so a caller can loop with the same variable.
    QTest::newRow("second from first's end") << two << "A" << int(two.indexOf("</A>")) << "" << QByteArray("y")
                                             << int(two.lastIndexOf("</A>")) << "-";
    QTest::newRow("attribute") << two << "A" << 0 << "k" << QByteArray("x") << int(two.indexOf("</A>")) << "1";
    QTest::newRow("absent tag") << two << "B" << 0 << "" << QByteArray() << -1 << "-";
    QTest::newRow("unclosed") << QByteArray("<A>x") << "A" << 0 << "" << QByteArray() << -2 << "-";
    // The element itself is there, yet the missing attribute makes the whole call fail: the
    // content comes back empty too.
    QTest::newRow("attribute nowhere") << two << "A" << 0 << "z" << QByteArray() << -3 << "-";
    const QByteArray later = "<A>x</A><A z=\"7\">y</A>";
    // Content and attribute may come from different elements. The x is taken from the first one,
    // the 7 from the second, and the position 4 belongs to the first.
    QTest::newRow("attribute of a later element") << later << "A" << 0 << "z" << QByteArray("x")
                                                   << int(later.indexOf("</A>")) << "7";
    // The start tag is compared as a prefix only, so P-LANGX opens a P-LANG element. Its tag takes
    // 9 bytes and q one, which puts the end tag at 10.
    QTest::newRow("longer tag name matches") << QByteArray("<P-LANGX>q</P-LANG>") << "P-LANG" << 0 << ""
                                             << QByteArray("q") << 10 << "-";
    // Decoding is a single pass: the text &amp;lt; becomes &lt; and is not decoded again, and an
    // unknown entity stays. The position counts undecoded bytes, 3 for the start tag and 40 for
    // the content.
    QTest::newRow("entities once") << QByteArray("<A>&amp;lt;&lt;&quot;&apos;&gt;&amp;&bogus;</A>") << "A" << 0 << ""
                                   << QByteArray("&lt;<\"'>&&bogus;") << 43 << "-";
    // An attribute value is all of its bytes, a NUL byte among them.
    const QByteArray nul("<A k=\"5\0x\">y</A>", 16);
    // The lengths 16 and 3 are given because a literal without a length would end at its first NUL
    // byte. The end tag starts at byte 12.
    QTest::newRow("attribute value with a NUL byte") << nul << "A" << 0 << "k" << QByteArray("y")
                                                     << int(nul.indexOf("</A>")) << QString::fromUtf8("5\0x", 3);
}

void tst_TrnsfrmOutputSteps::elementData()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, tag);
    QFETCH(int, start);
    QFETCH(QString, attribute);
    QFETCH(QByteArray, content);
    QFETCH(int, position);
    QFETCH(QString, value);
    // The dash marks a value that was not written. It has to survive when no attribute is asked
    // for and when none is found.
    QString attributeValue = QStringLiteral("-");
    // The position goes in as the start of the search and comes out as the result, so the call
    // gets a copy of the row's value.
    int pos = start;
    QCOMPARE(TrnsfrmOutputSteps::getXmlElementData(data, tag, pos, attribute, attributeValue, true), content);
    QCOMPARE(pos, position);
    QCOMPARE(attributeValue, value);
}

void tst_TrnsfrmOutputSteps::tagData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("decode");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("position");
    // Unlike getXmlElementData, this search wants the start tag without attributes. The first
    // element is passed over, and 19 bytes for it, 5 for the next start tag and 3 for yes give 27.
    QTest::newRow("exact tag") << QByteArray("<PDF x=\"1\">no</PDF><PDF>yes</PDF>") << true << QByteArray("yes") << 27;
    // Without decoding the five bytes of the entity stay as they are. The position is 10 here and
    // 13 in the next row because it counts the source bytes either way.
    QTest::newRow("raw entities") << QByteArray("<PDF>&amp;</PDF>") << false << QByteArray("&amp;") << 10;
    QTest::newRow("decoded") << QByteArray("<PDF>&amp;lt;</PDF>") << true << QByteArray("&lt;") << 13;
    QTest::newRow("absent") << QByteArray("<PDFX>a</PDFX>") << true << QByteArray() << -1;
    QTest::newRow("unclosed") << QByteArray("<PDF>abc") << true << QByteArray() << -2;
    // The text is all of the content's bytes: "5", NUL, "x" is no number 5.
    QTest::newRow("a NUL byte stays in the text") << QByteArray("<PDF>5\0x</PDF>", 14) << true
                                                  << QByteArray("5\0x", 3) << 8;
}

void tst_TrnsfrmOutputSteps::tagData()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, decode);
    QFETCH(QByteArray, content);
    QFETCH(int, position);
    int pos = 0;
    QCOMPARE(TrnsfrmOutputSteps::getXmlTagData(data, QStringLiteral("PDF"), pos, decode), content);
    QCOMPARE(pos, position);
    // getXmlTagText is called without a decode flag and gives decoded text, so rows with raw
    // entities cannot be compared with it. The explicit size keeps a NUL byte in the expected
    // text.
    if (decode)
        QCOMPARE(TrnsfrmOutputSteps::getXmlTagText(data, QStringLiteral("PDF")),
                 QString::fromUtf8(content.constData(), content.size()));
}

void tst_TrnsfrmOutputSteps::readFile()
{
    // A failed read must leave the caller's bytes alone, and this text would show a change.
    QByteArray data("untouched");
    QVERIFY(!TrnsfrmOutputSteps::readFile(mDir.filePath(QStringLiteral("missing.pdf")), data));
    QCOMPARE(data, QByteArray("untouched"));
    const QString path = mDir.filePath(QStringLiteral("attached.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The length 7 is needed for the NUL byte in the middle, without which only abc would be
    // written.
    file.write(QByteArray("abc\0def", 7));
    // Closing flushes the buffered bytes, so the read below finds the whole file.
    file.close();
    QVERIFY(TrnsfrmOutputSteps::readFile(path, data));
    // The old text is gone: a successful read replaces the data and does not append to it.
    QCOMPARE(data, QByteArray("abc\0def", 7));
    // A folder exists but cannot be read as a file.
    QVERIFY(!TrnsfrmOutputSteps::readFile(mDir.path(), data));
}

void tst_TrnsfrmOutputSteps::rawData_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("result");
    // Each element is followed by a line feed, and one more ends the whole: A, feed, B, feed,
    // feed. A start tag with attributes counts as well.
    QTest::newRow("two elements") << QByteArray("<J><P-LANG>A</P-LANG><P-LANG a=\"1\">B</P-LANG></J>") << QByteArray()
                                  << true << QByteArray("A\nB\n\n");
    // An empty element still counts as raw data, so the call succeeds with just the two line
    // feeds. Only a job without any element fails, as in the next row.
    QTest::newRow("one empty element") << QByteArray("<J><P-LANG></P-LANG></J>") << QByteArray() << true
                                       << QByteArray("\n\n");
    QTest::newRow("none") << QByteArray("<J><DATA>x</DATA></J>") << QByteArray() << false << QByteArray();
    QTest::newRow("entities") << QByteArray("<P-LANG>&amp;lt;x&gt;</P-LANG>") << QByteArray() << true
                              << QByteArray("&lt;x>\n\n");
    // The four UTF-8 bytes are two characters, and each becomes one byte in the job's charset.
    QTest::newRow("latin-1") << QByteArray("<P-LANG>\xc3\xa4\xc3\xb6</P-LANG>") << QByteArray("ISO 8859-1") << true
                             << QByteArray("\xe4\xf6\n\n");
    // A charset that is not known does not fail the job: the UTF-8 bytes go out unchanged.
    QTest::newRow("unknown charset") << QByteArray("<P-LANG>\xc3\xa4</P-LANG>") << QByteArray("NO-SUCH-SET") << true
                                     << QByteArray("\xc3\xa4\n\n");
    // The elements are found as bytes, not read as XML: one in a comment counts, the first end tag
    // ends one, and each is handed on as written with the five entities decoded.
    QTest::newRow("an element in a comment counts")
        << QByteArray("<J><!-- <P-LANG>X</P-LANG> --><P-LANG>A</P-LANG></J>") << QByteArray() << true
        << QByteArray("X\nA\n\n");
    // What follows the first end tag is lost, here the b and the closing brackets, while the
    // opening CDATA mark is printed as text.
    QTest::newRow("its end tag inside its CDATA ends it")
        << QByteArray("<J><P-LANG><![CDATA[a</P-LANG>b]]></P-LANG></J>") << QByteArray() << true
        << QByteArray("<![CDATA[a\n\n");
    // The numeric reference &#27; is not among the five entities and stays as written, inside the
    // element as well as outside it, where it is skipped with the rest.
    QTest::newRow("control characters as written")
        << QByteArray("<J>&#27;\r\n<P-LANG>\x1b(s1P&#27;E\r\n&amp;</P-LANG></J>") << QByteArray() << true
        << QByteArray("\x1b(s1P&#27;E\r\n&\n\n");
    // With no charset set there is no conversion, so bytes that are not valid UTF-8 come through
    // unharmed.
    QTest::newRow("bytes of no character as written")
        << QByteArray("<J>\xff<P-LANG>\xfe\xff</P-LANG></J>") << QByteArray() << true << QByteArray("\xfe\xff\n\n");
}

void tst_TrnsfrmOutputSteps::rawData()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, charset);
    QFETCH(bool, ok);
    QFETCH(QByteArray, result);
    auto job = newJob(1);
    job->setCharset(charset);
    job->getXmlData().setData(xml);
    Steps steps;
    QCOMPARE(steps.extractRawPrintData(*job), ok);
    // This is checked for the failing row too, where the result has to stay empty.
    QCOMPARE(job->getResultData().data(), result);
    if (ok) {
        QCOMPARE(job->getErrorTypes(), 0);
        job->addFeedbackEntry(0, QStringLiteral("done"));
        QVERIFY(job->getStatusFeedbackData().contains("Successfully extracted raw print data from print job."));
    } else {
        QCOMPARE(job->getErrorTypes(), int(PrtJob::HandlingError));
        QCOMPARE(job->getLastError(), QStringLiteral("Could not find valid raw print data."));
    }
}

void tst_TrnsfrmOutputSteps::extPdf_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("result");
    const QByteArray pdf = makePdf(1, QSizeF(300, 400));
    QTest::newRow("pdf") << "<J><PDF>" + pdf.toBase64() + "</PDF></J>" << pdf;
    QTest::newRow("no element") << QByteArray("<J></J>") << QByteArray();
    QTest::newRow("empty element") << QByteArray("<J><PDF></PDF></J>") << QByteArray();
    // Base64 decoding skips characters outside its alphabet, so the three marks leave no bytes.
    // That counts as an empty PDF although the element has text.
    QTest::newRow("nothing after decoding") << QByteArray("<J><PDF>!!!</PDF></J>") << QByteArray();
    // The element is found as bytes: the first start tag "<PDF>" and the first end tag after it.
    QTest::newRow("an element in a comment counts")
        << "<J><!-- <PDF>eA==</PDF> --><PDF>" + pdf.toBase64() + "</PDF></J>" << QByteArray("x");
    QTest::newRow("a start tag with attributes is none")
        << "<J><PDF x=\"1\">" + pdf.toBase64() + "</PDF></J>" << QByteArray();
    // The text eA== decodes to x. A search that accepted the tag with attributes would give x here
    // and not the PDF.
    QTest::newRow("one with attributes before one without")
        << "<J><PDF x=\"1\">eA==</PDF><PDF>" + pdf.toBase64() + "</PDF></J>" << pdf;
    QTest::newRow("a longer name is another") << QByteArray("<J><PDFS>eA==</PDFS></J>") << QByteArray();
}

void tst_TrnsfrmOutputSteps::extPdf()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, result);
    auto job = newJob(2);
    job->getXmlData().setData(xml);
    Steps steps;
    // An empty expected result stands for failure, so the table needs no column of its own for it.
    QCOMPARE(steps.extractExtPdfData(*job), !result.isEmpty());
    QCOMPARE(job->getResultData().data(), result);
    if (result.isEmpty()) {
        QCOMPARE(job->getErrorTypes(), int(PrtJob::HandlingError));
        QCOMPARE(job->getLastError(), QStringLiteral("Printing external PDF failed. The PDF content is empty."));
    }
}

void tst_TrnsfrmOutputSteps::merge_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("attachments"); // 0: not a PDF, 1 or 2: PDFs
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QString>("error");
    // The width tells the origin: 300 is the job's own page, 200 the first attachment and 250 the
    // second. The list therefore checks order as well as number.
    QTest::newRow("3 + 2 pages") << 0 << true << 1 << QList<int>{300, 300, 300, 200, 200} << "";
    QTest::newRow("two attachments in order") << 0 << true << 2 << QList<int>{300, 300, 300, 200, 200, 250} << "";
    QTest::newRow("not a pdf") << 0 << true << 0 << QList<int>{300, 300, 300}
                               << "Error merging PDF file: Input attachment PDF cannot be opened.";
    // The test writes the setting only when it is to be on, so this row relies on it being off by
    // default.
    QTest::newRow("setting off") << 0 << false << 1 << QList<int>{300, 300, 300}
                                 << "Error merging PDF file: 3-Heights PDF Merge Split API is not activated in settings.";
    // The setting is on and the attachment is good, so the refusal comes from the job's format
    // alone.
    QTest::newRow("ext pdf") << 2 << true << 1 << QList<int>{300, 300, 300}
                             << "Error merging PDF file: Print job is not of type PDF. Therefore merging PDF is not supported.";
}

void tst_TrnsfrmOutputSteps::merge()
{
    QFETCH(int, format);
    QFETCH(bool, enabled);
    QFETCH(int, attachments);
    QFETCH(QList<int>, widths);
    QFETCH(QString, error);
    if (enabled)
        set(TyphorSettings::PDFToolsUsePDFMergeSplitApi, true);
    auto job = newJob(format);
    const QByteArray own = makePdf(3, QSizeF(300, 400));
    job->getResultData().setData(own);
    Steps steps;
    QList<QByteArray> files;
    if (attachments == 0)
        files << QByteArray("this is no PDF at all");
    // The second attachment comes on top of the first: 2 gives both files, 1 gives only this one.
    if (attachments >= 1)
        files << makePdf(2, QSizeF(200, 400));
    if (attachments >= 2)
        files << makePdf(1, QSizeF(250, 400));
    bool ok = true;
    // The merge stands before the && on purpose: in the other order a failed file would keep the
    // next one from being merged at all.
    for (const QByteArray &file : files)
        ok = steps.mergeAttachedPdf(*job, file) && ok;
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(pageWidths(job->getResultData().data()), widths);
    if (!error.isEmpty()) {
        // Equal page widths would not show a rewritten file, so a failed merge is checked byte by
        // byte against the PDF from before.
        QCOMPARE(job->getResultData().data(), own);
        QCOMPARE(job->getErrorTypes(), int(PrtJob::MergePdfError));
        QCOMPARE(job->getLastError(), error);
    }
}

void tst_TrnsfrmOutputSteps::printRoads_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("printPdf");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("error");
    const QStringList none;
    QTest::newRow("pdf") << 0 << "P1" << "" << 0 << true << none << true
                         << QStringList{"pdf|P1|doc.pdf|1", "pdf|P1|a1.pdf|1", "pdf|P1|a2.pdf|1"} << "";
    QTest::newRow("pdf without printer") << 0 << "" << "" << 0 << true << none << false << QStringList()
                                         << "Printer name for pdf printing not set. Skipping print out.";
    // When the document itself fails the attachments are not tried. An empty error text in a row
    // means that the message is not compared.
    QTest::newRow("pdf fails, attachments skipped") << 0 << "P1" << "" << 0 << true << QStringList{"doc.pdf"} << false
                                                    << QStringList{"pdf|P1|doc.pdf|1"} << "";
    // An attachment that fails does not stop the one after it, but the job as a whole still counts
    // as failed.
    QTest::newRow("attachment fails, next still printed") << 2 << "P1" << "" << 0 << true << QStringList{"a1.pdf"} << false
        << QStringList{"pdf|P1|doc.pdf|1", "pdf|P1|a1.pdf|1", "pdf|P1|a2.pdf|1"} << "Error printing attachment file: a1.pdf";
    // The setting governs the attachments only: the document is printed although it is off.
    QTest::newRow("PrintPdf off: no attachments") << 0 << "P1" << "" << 0 << false << none << true
                                                  << QStringList{"pdf|P1|doc.pdf|1"} << "";
    // A printer name wins over host and port, so no tcp call is recorded.
    QTest::newRow("raw by name, host ignored") << 1 << "P1" << "10.0.0.9" << 9100 << false << none << true
                                               << QStringList{"raw|P1|doc.pdf"} << "";
    // Only the raw data goes to the host. The attachments still take the PDF road, with the empty
    // printer name between the bars.
    QTest::newRow("raw over tcp, attachments unnamed") << 1 << "" << "10.0.0.9" << 9100 << true << none << true
        << QStringList{"tcp|10.0.0.9|9100", "pdf||a1.pdf|1", "pdf||a2.pdf|1"} << "";
    // A host alone is not enough. With port 0 the job is refused before any call is made,
    // attachments included.
    QTest::newRow("raw port 0") << 1 << "" << "10.0.0.9" << 0 << true << none << false << QStringList()
                                << "Raw print option printername or printer host and port not set.";
    QTest::newRow("invalid kind") << -1 << "P1" << "" << 0 << false << none << false << QStringList() << "";
}

void tst_TrnsfrmOutputSteps::printRoads()
{
    QFETCH(int, format);
    QFETCH(QString, printer);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, printPdf);
    QFETCH(QStringList, failing);
    QFETCH(bool, ok);
    QFETCH(QStringList, calls);
    QFETCH(QString, error);
    set(TyphorSettings::PrintPdf, printPdf);
    auto job = newJob(format);
    job->setPrinter(printer);
    job->setPrinterIp(host);
    job->setPrinterPort(quint32(port));
    job->setFileName(QStringLiteral("doc.pdf"));
    job->getResultData().setData("RESULT");
    RecordingPrinter fake;
    fake.failing = failing;
    Steps steps;
    // The steps get only a pointer, so the fake is declared before them and is destroyed after
    // them.
    steps.setPrinter(&fake);
    const TrnsfrmOutputSteps::AttachmentList attachments{{QStringLiteral("a1.pdf"), "ONE"}, {QStringLiteral("a2.pdf"), "TWO"}};
    QCOMPARE(steps.printPrtJob(*job, attachments), ok);
    QCOMPARE(fake.calls, calls);
    // One report per job, whether it was printed, failed or was refused.
    QCOMPARE(steps.statusReports, 1);
    // The attachments are printed through the job's own result data, as the recorder shows by
    // reading ONE and TWO there. Afterwards the job must have its own data back.
    QCOMPARE(job->getResultData().data(), QByteArray("RESULT"));
    // Three calls mean the document and both attachments. The first entry belongs to the document
    // and is left out.
    if (calls.size() == 3)
        QCOMPARE(fake.data.mid(1), (QList<QByteArray>{"ONE", "TWO"}));
    if (!error.isEmpty()) {
        QCOMPARE(job->getLastError(), error);
        // Only this one bit is tested, so other error bits may be set beside it.
        QVERIFY(job->getErrorTypes() & PrtJob::PrintError);
    }
}

void tst_TrnsfrmOutputSteps::printSettingsFromJobOrSettings_data()
{
    QTest::addColumn<QString>("jobOrientation");
    QTest::addColumn<QList<int>>("settings");
    QTest::newRow("from settings") << "" << QList<int>{1, 9, 90, 1, 2};
    // Once the job brings a value of its own, none of the stored settings are mixed in: paper size
    // and duplex mode are -1, rotation and fit page 0, instead of 9, 2, 90 and 1.
    QTest::newRow("job set orientation only") << "2" << QList<int>{2, -1, 0, 0, -1};
}

void tst_TrnsfrmOutputSteps::printSettingsFromJobOrSettings()
{
    QFETCH(QString, jobOrientation);
    QFETCH(QList<int>, settings);
    set(TyphorSettings::PDFToolsOrientation, 1);
    set(TyphorSettings::PDFToolsPaperSize, 9);
    set(TyphorSettings::PDFToolsRotatePage, 90);
    set(TyphorSettings::PDFToolsFitPage, true);
    set(TyphorSettings::PDFToolsDuplexMode, 2);
    auto job = newJob(0);
    job->setPrinter(QStringLiteral("P1"));
    // An empty orientation does not count as a setting from the job, as the next line checks.
    job->setOrientation(jobOrientation, false);
    QCOMPARE(job->getPrintSettingsFromJob(), !jobOrientation.isEmpty());
    RecordingPrinter fake;
    Steps steps;
    steps.setPrinter(&fake);
    QVERIFY(steps.printPrtJob(*job, {}));
    // value(0) gives an empty list if nothing was recorded, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(fake.settings.value(0), settings);
}

void tst_TrnsfrmOutputSteps::saveResult_data()
{
    QTest::addColumn<QString>("saveDir");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected"); // relative to the plug-in folder; empty: refused
    QTest::newRow("empty folder") << "" << "r.pdf" << "/PDF/r.pdf";
    QTest::newRow("relative folder") << "out" << "r.pdf" << "out/r.pdf";
    QTest::newRow("relative with dots") << "./sub/../out" << "r.pdf" << "./sub/../out/r.pdf";
    // A name may lead into a sub-folder. The test does not create it and still expects the save to
    // succeed.
    QTest::newRow("sub-folder in the name") << "" << "sub/r.pdf" << "/PDF/sub/r.pdf";
    // The name must stay below the target folder: climbing out, an absolute path, an empty name
    // and the bare parent folder are all refused.
    QTest::newRow("leaving the folder") << "" << "../r.pdf" << "";
    QTest::newRow("absolute name") << "" << "/tmp/r.pdf" << "";
    QTest::newRow("empty name") << "" << "" << "";
    QTest::newRow("dot dot") << "" << ".." << "";
}

void tst_TrnsfrmOutputSteps::saveResult()
{
    QFETCH(QString, saveDir);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    Steps steps;
    // The call replaces the name with the full path of the stored file. It works on a copy, and
    // the second save below sets the name back first.
    QString name = fileName;
    QCOMPARE(steps.saveResultFile(name, saveDir, "DATA", PrtJob::Raw, {}), !expected.isEmpty());
    if (expected.isEmpty())
        return;
    const QString path = QDir::cleanPath(mPlugin + expected);
    QCOMPARE(name, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("DATA"));
    file.close();
    // A second store overwrites the file.
    QVERIFY(steps.saveResultFile(name = fileName, saveDir, "NEW", PrtJob::Raw, {}));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The new text is shorter than the old one. Exactly NEW shows that the file was cut and no
    // rest of DATA stayed behind.
    QCOMPARE(file.readAll(), QByteArray("NEW"));
}

void tst_TrnsfrmOutputSteps::saveOpensViewer()
{
    Steps steps;
    // The second path contains "missing", so the opener refuses it.
    const TrnsfrmOutputSteps::AttachmentList attachments{{mDir.filePath(QStringLiteral("a.pdf")), "A"},
                                                         {mDir.filePath(QStringLiteral("missing.pdf")), "B"}};
    QString name = QStringLiteral("r.pdf");
    // Off by default.
    QVERIFY(steps.saveResultFile(name, QString(), "PDF", PrtJob::Pdf, attachments));
    QVERIFY(mOpened.isEmpty());

    set(TyphorSettings::OpenPdf, true);
    // The name holds a full path after the first save, and an absolute name would be refused.
    name = QStringLiteral("r.pdf");
    // Saving succeeds although the last attachment cannot be opened. The stored file is opened
    // first, then the attachments in their order.
    QVERIFY(steps.saveResultFile(name, QString(), "PDF", PrtJob::ExtPdf, attachments));
    QCOMPARE(mOpened, (QList<QUrl>{QUrl::fromLocalFile(name), QUrl::fromLocalFile(attachments[0].first),
                                   QUrl::fromLocalFile(attachments[1].first)}));

    mOpened.clear();
    name = QStringLiteral("r.txt");
    // The setting is still on here, but a raw result opens neither itself nor its attachments.
    QVERIFY(steps.saveResultFile(name, QString(), "RAW", PrtJob::Raw, attachments));
    QVERIFY(mOpened.isEmpty());

    // Without a desktop nothing is opened, while the file is still saved. init takes this check
    // away again before the next test.
    TrnsfrmOutputSteps::setDesktopCheck([] { return false; });
    name = QStringLiteral("r.pdf");
    QVERIFY(steps.saveResultFile(name, QString(), "PDF", PrtJob::Pdf, attachments));
    QVERIFY(mOpened.isEmpty());
}

void tst_TrnsfrmOutputSteps::sendPLangEveryByte()
{
    QTcpServer server;
    // No port is given, so the system picks a free one, which serverPort reports below.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    bool closed = false;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *peer = server.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, this, [&, peer] { received += peer->readAll(); });
        // Bytes may still wait in the socket when the peer disconnects. They are read before the
        // flag is set, so the data is complete once closed is true.
        connect(peer, &QTcpSocket::disconnected, this, [&, peer] {
            received += peer->readAll();
            closed = true;
        });
    });
    QByteArray data(300000, '\0');
    // As 7 and 256 share no factor, the pattern runs through all 256 byte values before it
    // repeats. NUL, line feeds and bytes above 127 must all arrive unchanged.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    auto job = newJob(1);
    job->getResultData().setData(data);
    PrintToPrinter printer;
    QVERIFY(printer.sendPLang(*job, QStringLiteral("127.0.0.1"), server.serverPort()));
    // The sender can be done before the listener has read everything, so the comparison waits for
    // the end of the connection. This also requires sendPLang to close it.
    ZAV_TRY_VERIFY(closed);
    // Comparing the sizes first reports a loss as two plain numbers.
    QCOMPARE(received.size(), data.size());
    QCOMPARE(received, data);
}

void tst_TrnsfrmOutputSteps::sendPLangFailures_data()
{
    QTest::addColumn<int>("kind"); // 0 refused port, 1 port 70000, 2 port 0
    QTest::newRow("refused port") << 0;
    QTest::newRow("port 70000") << 1;
    QTest::newRow("port 0") << 2;
}

void tst_TrnsfrmOutputSteps::sendPLangFailures()
{
    QFETCH(int, kind);
    // 70000 does not fit into the 16 bits of a TCP port. Cut down it would be 4464, so it has to
    // be refused and not shortened.
    quint32 port = kind == 1 ? 70000u : 0u;
    ZavTest::ReservedPort closed;
    if (kind == 0) {
        // A port of 0 here would quietly turn this row into the "port 0" case.
        QVERIFY(closed.port());
        port = closed.port();
    }
    auto job = newJob(1);
    job->getResultData().setData("DATA");
    PrintToPrinter printer;
    printer.setSendTimeout(5000);
    QVERIFY(!printer.sendPLang(*job, QStringLiteral("127.0.0.1"), port));
    QVERIFY(job->getErrorTypes() & PrtJob::PrintError);
}

// The macro also creates the application object, which the painter needs to draw text with fonts
// in makePdf.
QTEST_MAIN(tst_TrnsfrmOutputSteps)
#include "tst_trnsfrmoutputsteps.moc"

