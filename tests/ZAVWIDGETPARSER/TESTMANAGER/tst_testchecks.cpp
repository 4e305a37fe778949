// What a replay finds out and how it says so: the HTML report (head, header tables, stamped
// entries, finishing and renaming), the continuation decision, the display check, missed checks,
// recorded selections, the field check with its clipboard comparisons and waits, and the pop-up
// check. Everything runs against a loaded script and a fixed report clock.

#include "testmanager.h"
#include "testmanagerrunner.h"
#include "zavconfig.h"
#include "zavsubdisplay.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlAttributes>

#include <memory>

namespace {

using Parameters = QHash<QString, QVariant>;

// kStamp is the time part of kNow as report entries show it. The two must change together, along
// with the report name ending 2026-03-04-050607 that is spelled out in the header test.
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7));
const QString kStamp = QStringLiteral("05:06:07");

// The extra elements go in front of the records. Both texts are put in by one arg call, so a
// percent sign and digit inside the first are not taken for a placeholder. Empty records give a
// valid script without input records.
QString script(const QString &records, const QString &extra = QString())
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>"
                          "<SessionID>S1</SessionID><Description>Goods in &amp; out</Description>"
                          "<StartType>KRT</StartType>%1%2</Root>")
        .arg(extra, records);
}

// An existing file is replaced. The file closes when the function returns, so the text is on disk
// before a manager opens it.
bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    return true;
}

// A file that cannot be opened gives a null string, so a missing report shows up as a failed text
// comparison in the calling test.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A stamped entry of record number (six digits) as the report holds it.
QString stamped(const QString &opening, const QString &tail, const QString &number = QStringLiteral("000001"))
{
    // The tail brings its own leading bar: opening O and tail "| x" give O000001|05:06:07| x.
    return opening + number + QLatin1Char('|') + kStamp + tail;
}

} // namespace

// Most tests follow one pattern: open a script, keep the report text so far, make one call, then
// compare just the text added since. The header, finishing and digit tests look at whole results
// instead. State shared between the helpers is the folder, the configuration, the manager and the
// report path, renewed around each test.
class TestTestChecks : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the first and last of these four once for the class, and init and cleanup around
    // each test function and again around each data row. A row therefore starts with a new folder
    // and no manager.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void reportHeadAndHeaderTables();
    void headerRows_data();
    void headerRows();
    void stampedEntriesCarryNumberPrefixAndEscapedText();
    void finishing_data();
    void finishing();
    void failedRenameKeepsTheName();
    void secondOpenFinishesTheFirst();
    void continueTestCase_data();
    void continueTestCase();

    void displayCheck_data();
    void displayCheck();
    void missedChecks();
    void recordSelections();

    void fieldCheck_data();
    void fieldCheck();
    void fieldWaitRunsOutAndPasses();
    void popUpCheck_data();
    void popUpCheck();
    void checkDigits_data();
    void checkDigits();

private:
    // A manager in replay mode 1 on a script of these records (the report opened with it).
    std::unique_ptr<TestManager> open(const QString &records, const QString &extra = QString(),
                                      const QString &name = QStringLiteral("goods.xml"));
    // Reads the whole report as it stands, so a caller can take a copy before a call and cut it
    // off afterwards by its length.
    QString report();
    QString path(const QString &name) const { return mDir->filePath(name); }

    // The order of these members matters on destruction, which runs from the last to the first:
    // the manager goes before the configuration it was given as a plain pointer, and the
    // configuration before the folder it writes into.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<ZAVConfig> mConfig;
    std::unique_ptr<TestManager> mManager;
    // Full path of the report while it is being written, without the suffix that finishing adds.
    // It is set by open() alone, so a test that opens another script directly on the manager still
    // finds the first report's path here.
    QString mReport;
};

// Test mode sends the standard writable locations to separate test folders, so a run does not
// touch the user's own settings. The clock is fixed before the first script is opened, because
// report names and entry stamps both come from it.
void TestTestChecks::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    TestManagerInternal::setClock([] { return kNow; });
}

void TestTestChecks::cleanupTestCase()
{
    // An empty function replaces the lambda, so the fixed time does not stay set after the last
    // test.
    TestManagerInternal::setClock({});
}

void TestTestChecks::init()
{
    // The last test's settings are written back on destruction: before their folder goes.
    mConfig.reset();
    // The assignment deletes the previous QTemporaryDir, and with it the scripts and reports of
    // the test before.
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    // The settings file lies in the new folder, so a value such as TestManager/Cancel that one row
    // stores is not in the file the next row starts from.
    mConfig = std::make_unique<ZAVConfig>(path(QStringLiteral("instance.xml")));
    mConfig->setValue(QStringLiteral("TestManager/TestScriptPath"), mDir->path());
}

void TestTestChecks::cleanup()
{
    // QtTest calls cleanup after a failed test too. Dropping the manager here means it is gone
    // before init() destroys the configuration it points to.
    mManager.reset();
    // The default locale belongs to the whole process and the field check rows change it; without
    // this a later test would run under the last row's locale.
    QLocale::setDefault(QLocale::c());
}

// Writes the script, then lets a new manager open it, which also starts the report. The session
// and start type passed in are the ones script() writes. If writing or opening fails the result is
// null and mReport keeps its former value, so each caller checks the pointer before using it.
std::unique_ptr<TestManager> TestTestChecks::open(const QString &records, const QString &extra, const QString &name)
{
    Parameters parameters{{QStringLiteral("Testmodus"), QStringLiteral("1")},
                          {QStringLiteral("SessionID"), QStringLiteral("S1")},
                          {QStringLiteral("StartType"), QStringLiteral("KRT")}};
    auto manager = std::make_unique<TestManager>(parameters, mConfig.get());
    const QString file = path(name);
    if (!writeFile(file, script(records, extra)))
        return nullptr;
    if (!manager->openTestScript(file, TestManager::AutoMode, false))
        return nullptr;
    // The report name exists only once the script has been opened, so it cannot be fetched
    // earlier.
    mReport = manager->getReportFileName();
    return manager;
}

QString TestTestChecks::report()
{
    // The report is read through a second file handle, so what the manager still holds in its
    // buffer has to reach the disk first. Once the manager is gone the file is read as it is.
    if (mManager)
        mManager->flushReport();
    return readFile(mReport);
}

void TestTestChecks::reportHeadAndHeaderTables()
{
    // Two dots in the name show where it is cut: goods.in.xml becomes goods.in followed by date
    // and time, not goods.
    mManager = open(QString(), QString(), QStringLiteral("goods.in.xml"));
    QVERIFY(mManager);
    // The name keeps everything before the last dot; date and time come from the clock.
    QCOMPARE(QFileInfo(mReport).fileName(), QStringLiteral("goods.in_2026-03-04-050607"));
    QCOMPARE(QFileInfo(mReport).absolutePath(), QDir(mManager->getReportDirectory()).absolutePath());
    // The arguments are host, user, language, holding, company, session, plugin and version. Host
    // and session end up together in the System row as HOST1/S1, plugin and version in the Plugin
    // row as Scenor 1.6.
    mManager->writeReportHeader(QStringLiteral("HOST1"), QStringLiteral("anna"), QStringLiteral("ENU"),
                                QStringLiteral("01|Holding <A>"), QStringLiteral("100|Lager"), QStringLiteral("S1"),
                                QStringLiteral("Scenor"), QStringLiteral("1.6"));
    // A second display writes no second header.
    mManager->writeReportHeader(QStringLiteral("HOST2"), QString(), QString(), QString(), QString(), QString(),
                                QString(), QString());
    // The second call is not without effect: its values replace the stored ones, although no table
    // is written for them.
    QCOMPARE(mManager->getReportHeaderValues().first(), QStringLiteral("HOST2"));
    // The comparison covers the report from its first character to its last, so a second header
    // would show up as extra text at the end. The first table comes from the script and the second
    // from the header call. The description is unescaped when the script is parsed and escaped
    // again on output, so it looks the same in both.
    const QString expected =
        QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                       "\"http://www.w3.org/TR/html4/loose.dtd\">\n"
                       "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
                       "<style type=\"text/css\">*{font-family:'courier new';} \nh1{font-size:20px;} \nh2{font-size:16px;} "
                       "div.ok span {color:#005311; background-color:#FFFFFF;} \n"
                       "div.error span{ color:#cc181f; background-color:#FDD;}\n"
                       "div.okfield span {color:#0761b3; background-color:#C3E4FF;} </style>\n"
                       "<title>goods.in_2026-03-04-050607</title></head><body><h1>Testscript XML: ")
        + path(QStringLiteral("goods.in.xml"))
        + QStringLiteral("</h1>\n<hr/><table>\n<tr><td><b>Timestamp:</b></td><td>") + kNow.toString(Qt::TextDate)
        + QStringLiteral("</td></tr>\n<tr><td><b>SessionID:</b></td><td>S1</td></tr>\n"
                         "<tr><td><b>StartType:</b></td><td>KRT</td></tr>\n"
                         "<tr><td><b>Description:</b></td><td>Goods in &amp; out</td></tr>\n"
                         "</table><hr/><table>\n<tr><td><b>Plugin:</b></td><td>Scenor 1.6</td></tr>\n"
                         "<tr><td><b>System:</b></td><td>HOST1/S1</td></tr>\n"
                         "<tr><td><b>User:</b></td><td>anna</td></tr>\n"
                         "<tr><td><b>Language:</b></td><td>ENU</td></tr>\n"
                         "<tr><td><b>Holding:</b></td><td>01|Holding &lt;A&gt;</td></tr>\n"
                         "<tr><td><b>Company:</b></td><td>100|Lager</td></tr>\n</table><hr/>");
    QCOMPARE(report(), expected);
}

void TestTestChecks::headerRows_data()
{
    QTest::addColumn<QStringList>("values"); // host, user, language, holding, company, session
    QTest::addColumn<QStringList>("rows");
    // The holding "1|" has two characters, a number and a bar with no name behind it, and is
    // dropped. The company "2|B" has three and stays.
    QTest::newRow("a holding of two characters and empty user and language are left out")
        << QStringList{"H", "", "", "1|", "2|B", "S"} << QStringList{"Plugin", "System", "Company"};
    // Host and session are both empty here, yet the System row is still written, unlike the empty
    // company.
    QTest::newRow("the system row stands with a lone slash")
        << QStringList{"", "u", "DEU", "1|A", "", ""} << QStringList{"Plugin", "System", "User", "Language", "Holding"};
}

void TestTestChecks::headerRows()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, rows);
    mManager = open(QString());
    QVERIFY(mManager);
    mManager->writeReportHeader(values[0], values[1], values[2], values[3], values[4], values[5], QStringLiteral("P"),
                                QStringLiteral("1"));
    const QString text = report();
    // Takes everything behind the first place where one table ends and the next begins, which
    // leaves out the rows that come from the script.
    const QString second = text.section(QStringLiteral("</table><hr/><table>\n"), 1);
    QStringList shown;
    // Cutting at the row starts leaves pieces that begin with the label, so the part before the
    // first colon is the row's name, such as Plugin. The comparison is on names and their order,
    // not on the cell contents.
    for (const QString &row : second.split(QStringLiteral("<tr><td><b>"), Qt::SkipEmptyParts)) {
        if (row.contains(QLatin1String(":</b>")))
            shown << row.section(QLatin1Char(':'), 0, 0);
    }
    QCOMPARE(shown, rows);
    // Applies to the row without a host: an empty host, the slash and an empty session leave the
    // slash alone in the cell.
    if (values[0].isEmpty())
        QVERIFY(text.contains(QStringLiteral("<b>System:</b></td><td>/</td>")));
}

void TestTestChecks::stampedEntriesCarryNumberPrefixAndEscapedText()
{
    // The second record of an external procedure: "#" and its number in the procedure.
    QVERIFY(writeFile(path(QStringLiteral("proc.xml")),
                      script(QStringLiteral("<UserInput_000001 display=\"P|F\"/><UserInput_000002 display=\"P|F\"/>"))));
    // The record of the main script has no fields of its own but names the procedure file by its
    // full path, so that file must be written before the script is opened.
    mManager = open(QStringLiteral("<UserInput_000001 display=\"D|F\"><ExternalProcedure>%1</ExternalProcedure>"
                                   "</UserInput_000001>")
                        .arg(path(QStringLiteral("proc.xml"))));
    QVERIFY(mManager);
    mManager->setCurrentInputNumber(1);
    mManager->applyUserInputAttributes();
    // The text is handed over raw, with angle brackets, an ampersand and quotes; escaping is the
    // report's task. A caller that escaped it beforehand would get it escaped twice. On failure
    // the last 200 characters of the report are printed.
    mManager->reportError(QStringLiteral("User <b> & \"x\""));
    QVERIFY2(report().endsWith(QStringLiteral("<div class=\"error\">#000002|05:06:07| <b>Info: </b><span>User &lt;b&gt; "
                                             "&amp; &quot;x&quot;</span></div>\n")), qPrintable(report().right(200)));
}

void TestTestChecks::finishing_data()
{
    // code is the failure set before finishing, and resultCode the one the whole run must show
    // afterwards. The suffix follows the latter.
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("continued");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("resultCode");
    QTest::newRow("a run without failures is OK") << 0 << false << "_OK.html" << 0;
    QTest::newRow("a failed field check fails the run") << -2002 << false << "_FAILED.html" << -2002;
    // This row holds the difference between the two codes: the continuation sets the current one
    // back to 0, while the run keeps -2002 and the file still ends in _FAILED.html.
    QTest::newRow("a failure continued over fails the run, later checks passing")
        << -2002 << true << "_FAILED.html" << -2002;
}

void TestTestChecks::finishing()
{
    QFETCH(int, code);
    QFETCH(bool, continued);
    QFETCH(QString, suffix);
    QFETCH(int, resultCode);
    // Two records and a continuation at 2 give the third row a place ahead to jump to. The first
    // two rows carry the same script but do not use it.
    mManager = open(QStringLiteral("<UserInput_000001 display=\"D|F\"/><UserInput_000002 display=\"D|F\"/>"),
                    QStringLiteral("<TestCaseContinue>2</TestCaseContinue>"));
    QVERIFY(mManager);
    mManager->setResultCode(code);
    if (continued) {
        QVERIFY(mManager->reportContinueTestCase());
        QCOMPARE(mManager->getCurrentResultCode(), 0);
    }
    QCOMPARE(mManager->getResultCode(), resultCode);
    QString ipc;
    // Finishing writes the last entry and the closing tag, renames the file and returns the new
    // path behind a fixed prefix. That is why the text is read from the path with the suffix and
    // the plain path must no longer exist.
    QVERIFY(mManager->finishReport(&ipc));
    QCOMPARE(ipc, QStringLiteral("WRITE=STDOUT=") + mReport + suffix);
    const QString text = readFile(mReport + suffix);
    QVERIFY(text.endsWith(stamped(QStringLiteral("<div class=\"ok\">"), QStringLiteral("| <b>Testscript finished</b></div>\n"))
                          + QStringLiteral("</body>")));
    QVERIFY(!QFile::exists(mReport));
    // Nothing reaches the file afterwards, and a second finish says so.
    mManager->reportError(QStringLiteral("late"));
    // The preset word shows that a refused finish leaves the caller's string alone instead of
    // clearing it.
    QString again = QStringLiteral("unchanged");
    QVERIFY(!mManager->finishReport(&again));
    QCOMPARE(again, QStringLiteral("unchanged"));
    QCOMPARE(readFile(mReport + suffix), text);
}

void TestTestChecks::failedRenameKeepsTheName()
{
    mManager = open(QString());
    QVERIFY(mManager);
    // A folder with the target name, and with something in it, stands in the way of the rename, so
    // the rename fails without any need for special file rights.
    QVERIFY(QDir().mkpath(mReport + QStringLiteral("_OK.html/inside")));
    QString ipc;
    // Finishing still counts as done when only the rename fails: the closing tag is written, and
    // the path given back is the one where the report really is.
    QVERIFY(mManager->finishReport(&ipc));
    QCOMPARE(ipc, QStringLiteral("WRITE=STDOUT=") + mReport);
    QVERIFY(readFile(mReport).endsWith(QStringLiteral("</body>")));
}

void TestTestChecks::secondOpenFinishesTheFirst()
{
    mManager = open(QString());
    QVERIFY(mManager);
    // Copied before the second script is opened, to name the first report whatever the manager
    // does next.
    const QString first = mReport;
    // The second script needs another name: with the clock fixed, two reports of the same script
    // would get the same file name.
    QVERIFY(writeFile(path(QStringLiteral("next.xml")), script(QString())));
    QVERIFY(mManager->openTestScript(path(QStringLiteral("next.xml")), TestManager::AutoMode, false));
    // No failure was set, so the first report is closed as a good run and carries the _OK suffix
    // without a call to finishReport.
    QVERIFY(readFile(first + QStringLiteral("_OK.html")).endsWith(QStringLiteral("</body>")));
    QVERIFY(mManager->isReportOpen());
}

void TestTestChecks::continueTestCase_data()
{
    QTest::addColumn<QString>("cancel");       // "TestManager/Cancel", empty: not set
    QTest::addColumn<QString>("continuation"); // text of "TestCaseContinue", empty: no element
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("continued");       // the run jumped once already
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<int>("number");           // record number afterwards
    QTest::addColumn<bool>("entry");           // the continue entry was written

    // The rows can be read as a list of rules. After a jump, a display mismatch (-2004) ends the
    // run and other failures go on. Before a jump, Cancel 1 lets a field failure (-2002) pass.
    // Otherwise the continuation number decides, and it has to lie ahead of the current record.
    QTest::newRow("after the jump a display mismatch ends the run") << "" << "5" << 2 << -2004 << true << false << 5 << false;
    QTest::newRow("after the jump other failures go on") << "" << "5" << 2 << -2002 << true << true << 5 << false;
    QTest::newRow("Cancel 1 goes on over a field failure") << "1" << "" << 2 << -2002 << false << true << 2 << false;
    QTest::newRow("Cancel 1 does not cover a display mismatch") << "1" << "" << 2 << -2004 << false << false << 2 << false;
    QTest::newRow("no continuation number ends the run") << "" << "" << 2 << -2002 << false << false << 2 << false;
    QTest::newRow("a continuation already passed ends the run") << "" << "1" << 2 << -2002 << false << false << 2 << false;
    // Traced: record 2 fails with -2004 and the script names 5. As 5 is ahead of 2, the number
    // becomes 5, the entry names 000005, the current code returns to 0 and the run's code stays
    // -2004.
    QTest::newRow("a continuation ahead jumps there") << "" << "5" << 2 << -2004 << false << true << 5 << true;
    QTest::newRow("another Cancel value skips both Cancel rules") << "7" << "5" << 2 << -2002 << false << true << 5 << true;
}

void TestTestChecks::continueTestCase()
{
    QFETCH(QString, cancel);
    QFETCH(QString, continuation);
    QFETCH(int, current);
    QFETCH(int, code);
    QFETCH(bool, continued);
    QFETCH(bool, goesOn);
    QFETCH(int, number);
    QFETCH(bool, entry);
    // Set before open(), because the manager receives the configuration in its constructor and the
    // value must be there whenever it is read.
    if (!cancel.isEmpty())
        mConfig->setValue(QStringLiteral("TestManager/Cancel"), cancel);
    QString records;
    // Six records make the continuation at 5 an existing record with one more behind it.
    for (int n = 1; n <= 6; ++n)
        records += QStringLiteral("<%1 display=\"D|F\"/>").arg(TestManager::userInputName(n));
    mManager = open(records, continuation.isEmpty() ? QString()
                                                    : QStringLiteral("<TestCaseContinue>%1</TestCaseContinue>").arg(continuation));
    QVERIFY(mManager);
    // Brings the manager into the state after a jump: a field failure at record 1 moves it on to
    // the continuation at 5. The check proper then starts from there, which is why the current
    // column plays no part in these rows.
    if (continued) {
        mManager->setResultCode(-2002);
        mManager->setCurrentInputNumber(1);
        QVERIFY(mManager->reportContinueTestCase());
    }
    // Taken after the preparing jump, so that the entry written by that jump is not counted as one
    // of the call under test.
    const QString before = report();
    mManager->setCurrentInputNumber(continued ? number : current);
    mManager->setResultCode(code);
    QCOMPARE(mManager->reportContinueTestCase(), goesOn);
    QCOMPARE(mManager->getCurrentInputNumber(), number);
    const QString written = report().mid(before.size());
    // Going on and writing an entry are separate things: several rows go on without a jump and
    // must leave the report as it was.
    QCOMPARE(!written.isEmpty(), entry);
    if (entry) {
        QVERIFY(written.contains(QStringLiteral("<div class=\"okfield\">")));
        QVERIFY(written.endsWith(QStringLiteral("| <b>Display: </b><span>Continue Test Case at Sequenz: 000005</span></div>\n")));
        QCOMPARE(mManager->getCurrentResultCode(), 0);
        QCOMPARE(mManager->getResultCode(), code);
    }
}

void TestTestChecks::displayCheck_data()
{
    QTest::addColumn<QString>("record");
    // True means that the displays differ, since checkDisplay() returns true on a mismatch.
    // checkPopUp() works the other way round and returns true on a match.
    QTest::addColumn<bool>("differs");
    QTest::addColumn<QStringList>("entries"); // the tails written, in order

    const QString ok = QStringLiteral("| <b>Display: </b><span>ABC|FMT1 Stock &amp; more</span></div>\n");
    QTest::newRow("file name, bar and format match")
        << "<UserInput_000001 display=\"ABC|FMT1\"/>" << false << QStringList{ok};
    // AB|CFMT1 and ABC|FMT1 both become ABCFMT1 once the bar is taken out, so they count as equal.
    // The entry still shows the received display with its own bar.
    QTest::newRow("only the joined names count")
        << "<UserInput_000001 display=\"AB|CFMT1\"/>" << false << QStringList{ok};
    // The expected name is F<2 after parsing and is escaped again on output. It stands outside the
    // span, with a blank before the label, and the comparison is exact to the character.
    QTest::newRow("another display fails with both names")
        << "<UserInput_000001 display=\"XYZ|F&lt;2\"/>" << true
        << QStringList{"| <b>Received Display: </b><span>ABC|FMT1 Stock &amp; more</span></div>\n",
                       "| <b> Expected Display: </b>XYZ|F&lt;2</div>\n"};
    QTest::newRow("a record without display never matches")
        << "<UserInput_000001/>" << true
        << QStringList{"| <b>Received Display: </b><span>ABC|FMT1 Stock &amp; more</span></div>\n",
                       "| <b> Expected Display: </b></div>\n"};
    // Text in an XML comment is not parsed for entities, so the brackets around 1 arrive raw and
    // are escaped on output. The PRINT: prefix is cut off, and the second comment is ignored.
    QTest::newRow("a first PRINT comment is printed")
        << "<UserInput_000001 display=\"ABC|FMT1\"><!--PRINT:Pallet <1>--><!--PRINT:second--></UserInput_000001>"
        << false << QStringList{ok, "| <span>Pallet &lt;1&gt;</span></div>\n"};
    QTest::newRow("a PRINT comment after another comment is not")
        << "<UserInput_000001 display=\"ABC|FMT1\"><!--note--><!--PRINT:x--></UserInput_000001>" << false
        << QStringList{ok};
    QTest::newRow("a lower-case print comment is not")
        << "<UserInput_000001 display=\"ABC|FMT1\"><!--print:x--></UserInput_000001>" << false << QStringList{ok};
}

void TestTestChecks::displayCheck()
{
    QFETCH(QString, record);
    QFETCH(bool, differs);
    QFETCH(QStringList, entries);
    // The display gets its names the way a received one does, from XML attributes: dds gives the
    // file name, fmt the format and T the title that follows both in the entry.
    ZAVSubDisplay display;
    display.setNodeName(QStringLiteral("SubDisplay"));
    QXmlAttributes attributes;
    attributes.append(QStringLiteral("dds"), QString(), QStringLiteral("dds"), QStringLiteral("ABC"));
    attributes.append(QStringLiteral("fmt"), QString(), QStringLiteral("fmt"), QStringLiteral("FMT1"));
    attributes.append(QStringLiteral("T"), QString(), QStringLiteral("T"), QStringLiteral("Stock & more"));
    display.applyXMLAttributes(QStringLiteral("SubDisplay"), attributes, nullptr, QString());

    // Without a report nothing is confirmed.
    TestManager idle;
    // True stands for a difference here too, so a manager that has no script loaded does not
    // report a match.
    idle.setCurrentDisplay(&display);
    QVERIFY(idle.checkDisplay());

    mManager = open(record);
    QVERIFY(mManager);
    mManager->setCurrentDisplay(&display);
    const QString before = report();
    QCOMPARE(mManager->checkDisplay(), differs);
    QCOMPARE(mManager->getCurrentResultCode(), differs ? int(TestManager::ResultDisplayCheck) : 0);
    QString expected;
    // The div class depends on the outcome: both lines of a mismatch are errors, while the match
    // and the printed comment are written as ok.
    for (const QString &tail : entries) {
        const bool error = tail.contains(QLatin1String("Received")) || tail.contains(QLatin1String("Expected"));
        expected += stamped(error ? QStringLiteral("<div class=\"error\">") : QStringLiteral("<div class=\"ok\">"), tail);
    }
    QCOMPARE(report().mid(before.size()), expected);
}

void TestTestChecks::missedChecks()
{
    // The script mixes the cases. ART, the pop-up, the row count and row_1_col_A already carry the
    // checkflag. DataIn, DisplayWait and ClipboardInput lack it but steer the replay and are not
    // checks. That leaves QTY, row_2_col_A and, until the next call, LOC.
    mManager = open(QStringLiteral(
        "<UserInput_000001 display=\"D|F\"><!--c--><ART checkflag=\"1\">1</ART><LOC check=\"7\">2</LOC>"
        "<QTY check=\"2\">3</QTY><DataIn/><DisplayWait>100</DisplayWait><ClipboardInput><ART>X</ART></ClipboardInput>"
        "<PopUp checkflag=\"1\">p</PopUp>"
        "<TableCheck><SubfileRows checkflag=\"1\" count=\"2\"/><row_1_col_A checkflag=\"1\">a</row_1_col_A>"
        "<row_2_col_A>b</row_2_col_A></TableCheck></UserInput_000001>"));
    QVERIFY(mManager);
    mManager->setCurrentInputNumber(1);
    // A check value of neither 1 nor 2 is still marked by the field check.
    QCOMPARE(mManager->checkField(QStringLiteral("LOC"), QStringLiteral("2")), 0);
    const QString before = report();
    mManager->reportMissedChecks();
    // Plain fields come first and table fields after them, each in an entry of its own and under a
    // different label.
    QCOMPARE(report().mid(before.size()),
             stamped(QStringLiteral("<div class=\"error\">"), QStringLiteral("| <b>Missed Field check: </b><span>QTY</span></div>\n"))
                 + stamped(QStringLiteral("<div class=\"error\">"),
                           QStringLiteral("| <b>Missed Table Field check: </b><span>row_2_col_A</span></div>\n")));
    QCOMPARE(mManager->getCurrentResultCode(), int(TestManager::ResultMissedChecks));
}

void TestTestChecks::recordSelections()
{
    // A key is the list's name, a dash and the record's ID, or its TextID when there is no ID. The
    // value is the last AUSW text, or 1 when there is none. TREE-7 is first 1 and then 2, since
    // the later record replaces the earlier one. The record with neither ID is skipped, and MENU-7
    // stays apart from TREE-7.
    mManager = open(QStringLiteral(
        "<UserInput_000001 display=\"D|F\"><DataIn><TREE><Record ID=\"7\"/><Record TextID=\"T1\"><AUSW>A</AUSW><AUSW>B</AUSW>"
        "</Record><Record/><Record ID=\"7\"><AUSW>2</AUSW></Record></TREE><MENU><Record ID=\"7\"/></MENU></DataIn>"
        "</UserInput_000001><UserInput_000002 display=\"D|F\"/>"));
    QVERIFY(mManager);
    mManager->setCurrentInputNumber(1);
    QHash<QString, QString> selections;
    QVERIFY(mManager->getRecordSelections(&selections));
    const QHash<QString, QString> expected{{"TREE-7", "2"}, {"TREE-T1", "B"}, {"MENU-7", "1"}};
    QCOMPARE(selections, expected);
    // A record without DataIn returns false and adds nothing. The hash is emptied first, so
    // leftovers of record 1 cannot hide an addition.
    mManager->setCurrentInputNumber(2);
    selections.clear();
    QVERIFY(!mManager->getRecordSelections(&selections));
    QVERIFY(selections.isEmpty());
}

void TestTestChecks::fieldCheck_data()
{
    QTest::addColumn<QString>("inner");    // the record's children
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("locale");
    // The results are 0 when nothing was compared, 1 for a pass and 2 for a failure. A failure
    // whose wait is still running also gives 2, and only its code of 0 tells it from a final one.
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("entry");    // the tail written ("" none)
    QTest::addColumn<QString>("clipboard"); // "key=value" stored afterwards, "" none

    // The text K is the clipboard key whose value the field is compared with, and the compare
    // attribute says how. The test stores 10 under K before each check.
    const QString cmp = QStringLiteral("<ClipboardOutput><F compare=\"%1\">K</F></ClipboardOutput>");
    // The field name comes with a leading # while the script element is plain F, so the sign must
    // be dropped for the lookup. Of " 12-34 x " the digits 1234 remain and replace the stored 10.
    QTest::newRow("clipboard input keeps only the digits")
        << "<ClipboardInput><F NumericInputOnly=\"1\">K</F></ClipboardInput>" << "#F" << " 12-34 x " << "en_US" << 0 << 0
        << "" << "K=1234";
    QTest::newRow("clipboard input as it stands, trimmed")
        << "<ClipboardInput><F>K</F></ClipboardInput>" << "F" << " ab c " << "en_US" << 0 << 0 << "" << "K=ab c";
    QTest::newRow("equal texts pass") << cmp.arg("=") << "F" << "10" << "de_DE" << 1 << 0
                                      << "| <b>Field check: </b><span>F: 10==10</span></div>\n" << "";
    // With "=" the texts are compared, not the numbers: 10 and 10.0 have equal values but fail.
    QTest::newRow("equal numbers in other texts fail") << cmp.arg("=") << "F" << "10.0" << "en_US" << 2 << -2002
                                                       << "| <b>Field check Error: </b><span>F: 10==10.0</span></div>\n" << "";
    QTest::newRow("plus two passes (en_US)") << cmp.arg("+2") << "F" << "12" << "en_US" << 1 << 0
                                             << "| <b>Field check: </b><span>F: (10+2)==12</span></div>\n" << "";
    // The same sum runs under a locale with a decimal comma and must give the same text: 10 plus 2
    // compares equal to 12, and the entry shows no locale formatting.
    QTest::newRow("plus two passes (de_DE)") << cmp.arg("+2") << "F" << "12" << "de_DE" << 1 << 0
                                             << "| <b>Field check: </b><span>F: (10+2)==12</span></div>\n" << "";
    // 10 minus 2 is 8, so 9 fails. The entry shows the expression rather than its result.
    QTest::newRow("minus two fails on another value") << cmp.arg("-2") << "F" << "9" << "de_DE" << 2 << -2002
                                                       << "| <b>Field check Error: </b><span>F: (10-2)==9</span></div>\n" << "";
    // Without a number behind the sign there is nothing to calculate; the check fails for good and
    // leaves the expression empty.
    QTest::newRow("a sign alone fails with an empty expression") << cmp.arg("+") << "F" << "11" << "en_US" << 2 << -2002
                                                                 << "| <b>Field check Error: </b><span>F: </span></div>\n" << "";
    QTest::newRow("no compare attribute compares nothing") << "<ClipboardOutput><F>K</F></ClipboardOutput>" << "F" << "1"
                                                           << "en_US" << 0 << 0 << "" << "";
    QTest::newRow("check 1 passes with a value") << "<F check=\"1\"/>" << "F" << "x" << "en_US" << 1 << 0
                                                 << "| <b>Field check: </b><span>F is not empty - OK</span></div>\n" << "";
    // Two blanks count as empty because the value is trimmed first. This failure uses the plain
    // "Field check" label, not the "Field check Error" of the clipboard comparison.
    QTest::newRow("check 1 fails when empty") << "<F check=\"1\"/>" << "F" << "  " << "en_US" << 2 << -2002
                                              << "| <b>Field check: </b><span>F not empty - Error it is empty</span></div>\n"
                                              << "";
    QTest::newRow("check 2 passes on the trimmed value") << "<F check=\"2\">A&lt;1</F>" << "F" << " A<1 " << "en_US" << 1
                                                         << 0 << "| <b>Field check: </b><span>F=A&lt;1 - OK</span></div>\n"
                                                         << "";
    QTest::newRow("check 2 fails with both values") << "<F check=\"2\">A1</F>" << "F" << "B2" << "en_US" << 2 << -2002
                                                    << "| <b>Field check: </b><span>F=A1 - Error value: B2</span></div>\n"
                                                    << "";
    // The two numbers are a start counted from 1 and a length. From position 3, two characters of
    // xxABzz and of yyAByy are both AB, and the entry shows that part only.
    QTest::newRow("check 2 on a substring compares only it") << "<F check=\"2\" substr=\"3,2\">xxABzz</F>" << "F"
                                                             << "yyAByy" << "en_US" << 1 << 0
                                                             << "| <b>Field check: </b><span>F=AB - OK</span></div>\n" << "";
    // A start of 0 lies one place before the text, so a length of 3 reaches to position 2. ABx and
    // ABy both give AB and match.
    QTest::newRow("a substring from 0 keeps the same end") << "<F check=\"2\" substr=\"0,3\">ABx</F>" << "F" << "ABy"
                                                           << "en_US" << 1 << 0
                                                           << "| <b>Field check: </b><span>F=AB - OK</span></div>\n" << "";
    QTest::newRow("three substring parts compare the whole") << "<F check=\"2\" substr=\"1,2,3\">ABx</F>" << "F" << "ABy"
                                                             << "en_US" << 2 << -2002
                                                             << "| <b>Field check: </b><span>F=ABx - Error value: ABy</span></div>\n"
                                                             << "";
    QTest::newRow("another check value only marks the element") << "<F check=\"0\">A</F>" << "F" << "B" << "en_US" << 0
                                                                << 0 << "" << "";
    // While the budget lasts, a failure is not yet final: the result is 2, but the code stays 0
    // and the entry names the 10000 ms still available.
    QTest::newRow("a wait still running writes its budget") << "<F check=\"1\" wait=\"10000\"/>" << "F" << "" << "en_US"
                                                            << 2 << 0
                                                            << "| <b>Field wait timer: </b><span>10000 ms</span></div>\n"
                                                            << "";
    QTest::newRow("a field without record elements is not checked") << "<G check=\"1\"/>" << "F" << "" << "en_US" << 0
                                                                     << 0 << "" << "";
}

void TestTestChecks::fieldCheck()
{
    QFETCH(QString, inner);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, locale);
    QFETCH(int, result);
    QFETCH(int, code);
    QFETCH(QString, entry);
    QFETCH(QString, clipboard);
    // Set before the manager exists, so that nothing in opening or checking runs under another
    // locale.
    QLocale::setDefault(QLocale(locale));
    mManager = open(QStringLiteral("<UserInput_000001 display=\"D|F\">%1</UserInput_000001>").arg(inner));
    QVERIFY(mManager);
    mManager->setCurrentInputNumber(1);
    // The insert goes into the manager's own table, which comparisons read and clipboard input
    // writes to.
    mManager->getClipboard().insert(QStringLiteral("K"), QStringLiteral("10"));
    const QString before = report();
    QCOMPARE(mManager->checkField(field, value), result);
    QCOMPARE(mManager->getCurrentResultCode(), code);
    const QString written = report().mid(before.size());
    // An empty entry means that nothing at all may be written. Otherwise the text after the last
    // time stamp is compared, which is the tail of the last entry without its number.
    if (entry.isEmpty())
        QCOMPARE(written, QString());
    else
        QCOMPARE(written.section(kStamp, -1), entry);
    if (!clipboard.isEmpty())
        QCOMPARE(mManager->getClipboard().value(clipboard.section('=', 0, 0)), clipboard.section('=', 1));
    // The sign is removed from the field variable itself, which works here because the check has
    // already used it. The clipboard rows have F one level deeper, so this lookup finds no element
    // and the mark is not tested for them.
    const QDomElement element = mManager->getScriptRoot().firstChildElement(QStringLiteral("UserInput_000001"))
                                    .firstChildElement(field.remove('#'));
    // The mark does not depend on the outcome: it is set after a failure, for a check value that
    // compares nothing, and while a wait is still running.
    if (!element.isNull())
        QCOMPARE(element.attribute(QStringLiteral("checkflag")), QStringLiteral("1"));
}

void TestTestChecks::fieldWaitRunsOutAndPasses()
{
    mManager = open(QStringLiteral("<UserInput_000001 display=\"D|F\"><F check=\"1\" wait=\"10000\"/></UserInput_000001>"
                                   "<UserInput_000002 display=\"D|F\"><F check=\"2\" wait=\"5000\">ok</F></UserInput_000002>"));
    QVERIFY(mManager);
    QObject target;
    mManager->setCurrentInputNumber(1);
    mManager->setNextActionObject(&target);
    // Two retry passes of 5000 ms each use the budget up; the next failure fails for good.
    for (int budget : {10000, 5000, 0}) {
        const QString before = report();
        QCOMPARE(mManager->checkField(QStringLiteral("F"), QString()), 2);
        if (budget > 0) {
            QVERIFY(report().mid(before.size()).endsWith(
                QStringLiteral("| <b>Field wait timer: </b><span>%1 ms</span></div>\n").arg(budget)));
            QCOMPARE(mManager->getCurrentResultCode(), 0);
            QCOMPARE(mManager->getFieldWaitTable().value(QStringLiteral("F")), budget);
            // The test does the timer's part here: it takes one pass of 5000 ms off the stored
            // budget, so no real time has to go by.
            mManager->getFieldWaitTable()[QStringLiteral("F")] -= 5000;
        }
    }
    QCOMPARE(mManager->getCurrentResultCode(), int(TestManager::ResultFieldCheck));
    QVERIFY(mManager->getFieldWaitTable().isEmpty());
    QCOMPARE(mManager->getNextActionObject(), nullptr);

    // A pass ends a running wait and lets the next step come after 2000 ms.
    mManager->setResultCode(0);
    mManager->setCurrentInputNumber(2);
    mManager->setNextActionObject(&target);
    // Puts a running wait in the table directly, as if earlier passes had failed, so that the pass
    // below has something to end.
    mManager->getFieldWaitTable().insert(QStringLiteral("F"), 5000);
    QCOMPARE(mManager->checkField(QStringLiteral("F"), QStringLiteral("ok")), 1);
    QVERIFY(mManager->getFieldWaitTable().isEmpty());
    QCOMPARE(mManager->getNextActionObject(), nullptr);
    QString wait;
    // The second record has no DisplayWait in the script; the 2000 read here was put there by the
    // passing check.
    QVERIFY(mManager->getUserInputValue(QStringLiteral("DisplayWait"), &wait));
    QCOMPARE(wait, QStringLiteral("2000"));
}

void TestTestChecks::popUpCheck_data()
{
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("received");
    // True means a match, the opposite sense of the display check's column.
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QStringList>("entries");

    // The text before the colon is the key. KRT0001 is the same on both sides, so 5 against 7 does
    // not matter, and the entry shows the expected text, not the received one.
    QTest::newRow("the same key, another detail, matches")
        << "<PopUp>KRT0001: stock 5</PopUp>" << "KRT0001: stock 7" << true
        << QStringList{"<div class=\"ok\">|| <b>PopUp: </b><span>KRT0001: stock 5</span></div>\n"};
    QTest::newRow("another key gives both lines")
        << "<PopUp>KRT0001: a</PopUp>" << "KRT0002: a" << false
        << QStringList{"<div class=\"error\">|| <b>Received PopUp: </b><span>KRT0002: a</span></div>\n",
                       "<div class=\"error\">|| <b>Expected PopUp: </b><span>KRT0001: a</span></div>\n"};
    // Without a colon the whole text is the key, and it must be equal: "Stock low" is only the
    // beginning of "Stock lower" and does not match.
    QTest::newRow("texts without a colon compare whole")
        << "<PopUp>Stock low</PopUp>" << "Stock lower" << false
        << QStringList{"<div class=\"error\">|| <b>Received PopUp: </b><span>Stock lower</span></div>\n",
                       "<div class=\"error\">|| <b>Expected PopUp: </b><span>Stock low</span></div>\n"};
    QTest::newRow("empty matches empty") << "<PopUp/>" << "" << true
                                         << QStringList{"<div class=\"ok\">|| <b>PopUp: </b><span></span></div>\n"};
    // The record has no PopUp element, so there is no expected text to show and a single error
    // line takes the place of the usual pair.
    QTest::newRow("an unexpected pop-up is an error, escaped")
        << "" << "Lot <7> & more" << false
        << QStringList{"<div class=\"error\">|| <b>PopUp: </b><span>Lot &lt;7&gt; &amp; more</span></div>\n"};
}

void TestTestChecks::popUpCheck()
{
    QFETCH(QString, inner);
    QFETCH(QString, received);
    QFETCH(bool, matches);
    QFETCH(QStringList, entries);
    mManager = open(QStringLiteral("<UserInput_000001 display=\"D|F\">%1</UserInput_000001>").arg(inner));
    QVERIFY(mManager);
    mManager->setCurrentInputNumber(1);
    const QString before = report();
    QCOMPARE(mManager->checkPopUp(received), matches);
    QCOMPARE(mManager->getCurrentResultCode(), matches ? 0 : int(TestManager::ResultPopUpCheck));
    // Each line: opening, number and time, then the tail; compared without number and time.
    QString written = report().mid(before.size());
    // Number and time become one bar, and the tail brings another, which is why the expected lines
    // have two bars after the opening.
    written.replace(QStringLiteral("000001|") + kStamp, QStringLiteral("|"));
    QCOMPARE(written, entries.join(QString()));
    const QDomElement popUp = mManager->getScriptRoot().firstChildElement(QStringLiteral("UserInput_000001"))
                                  .firstChildElement(QStringLiteral("PopUp"));
    // The element is marked after a mismatch as well. In the row without a PopUp element there is
    // nothing to mark.
    if (!popUp.isNull())
        QCOMPARE(popUp.attribute(QStringLiteral("checkflag")), QStringLiteral("1"));
}

void TestTestChecks::checkDigits_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("digit");
    QTest::addColumn<int>("checkNumber");
    // The digit comes from weights 3 and 1 in turn, starting with 3 at the right. For 12345 that
    // is 15+4+9+2+3 = 33, and 7 is missing to the next ten.
    QTest::newRow("12345") << "12345" << true << 7 << 26;
    QTest::newRow("zero") << "0" << true << 0 << 97;
    QTest::newRow("leading zeros change nothing") << "0012345" << true << 7 << 26;
    QTest::newRow("the largest signed 32-bit number") << "2147483647" << true << 6 << 37;
    // This value and the one before lie on both sides of the signed 32-bit limit, so a calculation
    // in int would break here.
    QTest::newRow("one more") << "2147483648" << true << 3 << 6;
    QTest::newRow("an EAN-13 without its check digit") << "400638133393" << true << 1 << 73;
    QTest::newRow("an SSCC-18 without its check digit") << "10614141123456789" << true << 7 << 57;
    QTest::newRow("twenty digits") << "12345678901234567890" << true << 0 << 38;
    // The limit of twenty digits applies after the leading zeros: this text has 22 characters but
    // is accepted and gives the same results as the row before.
    QTest::newRow("twenty digits behind zeros") << "0012345678901234567890" << true << 0 << 38;
    QTest::newRow("twenty-one digits are refused") << "123456789012345678901" << false << -1 << -1;
    QTest::newRow("a sign is refused") << "-12345" << false << -1 << -1;
    QTest::newRow("blanks are refused") << " 12345" << false << -1 << -1;
    QTest::newRow("letters are refused") << "12A45" << false << -1 << -1;
    // Empty input is not refused but gives the same results as the single zero.
    QTest::newRow("an empty text counts as zero") << "" << true << 0 << 97;
}

void TestTestChecks::checkDigits()
{
    QFETCH(QString, number);
    QFETCH(bool, ok);
    QFETCH(int, digit);
    QFETCH(int, checkNumber);
    // Both start at -1, a value no accepted number gives, so the refused rows also show that the
    // outputs are left untouched.
    int gotDigit = -1;
    int gotNumber = -1;
    QCOMPARE(TestManager::computeCheckDigits(number, gotDigit, gotNumber), ok);
    QCOMPARE(gotDigit, digit);
    QCOMPARE(gotNumber, checkNumber);
}

// Creates the application object and runs the slots of the class. The class is declared in a
// source file, so its generated moc code has to be included at the end of that same file.
QTEST_MAIN(TestTestChecks)
#include "tst_testchecks.moc"
