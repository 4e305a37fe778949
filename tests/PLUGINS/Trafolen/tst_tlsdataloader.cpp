// Loading the transport network from the host: the request documents, the retry cycle against
// the host simulator's transport programs, the streaming record reader, and every table loader
// on a small fixture, up to a whole load that stops at a failing table.
#include "comservicerequest.h"
#include "hostsimulator.h"
#include "jovalgorithmus.h"
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "servicereplyextremes.h"
#include "tlsdataloader.h"
#include "tlsdatastore.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"
#include "transporthost.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <QMessageBox>
#include <QtTest>

#include "testsupport.h"
#include <QPen>

using namespace TrafolenTest;
using ZavHostSim::TransportHost;
using Row = TransportHost::Row;

namespace {

// Writes the direct children one after another with indent -1, for which QDom adds no white space,
// so the result can be compared byte for byte. The element's own tag and attributes are left out,
// and an element without children gives an empty array.
QByteArray childrenText(const QDomElement &element)
{
    QByteArray out;
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        QString text;
        QTextStream stream(&text);
        n.save(stream, -1);
        out += text.toUtf8();
    }
    return out;
}

// The row carries three pairs of codes: the company's own from the arguments, S1/S2 and L1/L2.
// Loaders ask for their tables under different pairs, so the fixture rows need the matching one:
// lt() sets L1/L2, sl() sets S1/S2. The name for "1" and "20" becomes "Lager 120".
Row companyRow(const QString &group, const QString &firm)
{
    return Row{{"FSKONZ", group}, {"FSFIRM", firm},   {"FSBEZ", "Lager " + group + firm},
               {"FSKOSL", "S1"},  {"FSFISL", "S2"},   {"FSKOLT", "L1"},
               {"FSFILT", "L2"}};
}

// Rows of the network tables carry the company's "LT" (or "SL") codes.
Row lt(const QString &prefix, Row row)
{
    // The prefix is that of the table's field names: "QU" gives QUKONZ and QUFIRM. A row without
    // these two codes belongs to no company here and would not come back for the loaded one.
    row.insert(prefix + QStringLiteral("KONZ"), QStringLiteral("L1"));
    row.insert(prefix + QStringLiteral("FIRM"), QStringLiteral("L2"));
    return row;
}

// Rows of a host table kept as a file: "#" lines are comments, the first other line names the
// fields, each further line is one row with its values separated by tabs.
QList<Row> tableFile(const QString &path)
{
    // A file that cannot be opened gives an empty list rather than an error, so the callers
    // compare the number of rows before they load them. Text mode turns a carriage return and line
    // feed into a single line feed, which keeps the last value of a line clean.
    QList<Row> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    QStringList fields;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList values = line.split(QLatin1Char('\t'));
        if (fields.isEmpty()) {
            fields = values;
            continue;
        }
        Row row;
        // The shorter of the two lists ends the loop: a line with missing values at its end leaves
        // those fields out of the row, and surplus values are dropped.
        for (int i = 0; i < fields.size() && i < values.size(); ++i)
            row.insert(fields.at(i), values.at(i));
        // The files leave out the company codes, which are added here with the prefix TS, so this
        // reader suits tables whose fields begin with TS.
        rows << lt(QStringLiteral("TS"), row);
    }
    return rows;
}

// Counterpart of lt() for tables that are asked for under the codes S1/S2, such as the packing
// items in PTMSUB1.
Row sl(const QString &prefix, Row row)
{
    row.insert(prefix + QStringLiteral("KONZ"), QStringLiteral("S1"));
    row.insert(prefix + QStringLiteral("FIRM"), QStringLiteral("S2"));
    return row;
}

} // namespace

// QtTest runs init() and cleanup() around every test function, and around each row of a
// data-driven one, so store, host and settings start fresh each time. The log folder and the pause
// function are set up once and shared: log lines of earlier tests are still there, so a text
// looked up in the log should be specific to its test.
class tst_TLSDataLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tableRequestDocument();
    void sqlRequestDocument();
    void refusedCompanyCode_data();
    void refusedCompanyCode();
    void retryCycle_data();
    void retryCycle();
    void recordReader();
    void recordReaderBeyondTheBounds_data();
    void recordReaderBeyondTheBounds();
    void brokenReplyStopsTheLoader();
    void companies();
    void quadrantsAndWaypoints();
    void keyTexts();
    void transportMeansAndPackingItems();
    void routes();
    void viaPoints();
    void routesKeyedByTheirPair();
    void outOfRangeNumbersAreRefused();
    void waypointStockPlacesAndMeans();
    void wholeLoadStopsAtAFailingTable();

private:
    QString logText();
    void startHost();
    bool loadCompany();
    void fillNetwork();
    // Asks the store each time instead of keeping the pointer, because clearCompanies() and a
    // repeated load replace the company objects.
    Company *company() const { return mStore->currentCompany(); }

    ZavTest::LogFolder mLogs;
    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
    std::unique_ptr<TransportHost> mHost;
    std::unique_ptr<ZavHostSim::HostSimulator> mSim;
    // Number of waits between two tries since the last reset, counted by the pause function that
    // initTestCase() installs.
    int mPauses = 0;
};

void tst_TLSDataLoader::initTestCase()
{
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
    LogModule::setCurrentLevel(DEBUG);
    // The loader's wait between two tries becomes a counter, so a row with eleven sends does not
    // sit through ten waits of 500 ms, five seconds in all. A QCOMPARE that fails in here leaves
    // just the lambda, before the count goes up, but the test is still marked as failed.
    TLSDataLoader::setPause([this](int ms) {
        QCOMPARE(ms, 500);
        ++mPauses;
    });
}

void tst_TLSDataLoader::init()
{
    // The settings are created ahead of the store and released after it in cleanup(), so they
    // exist for the whole life of the store.
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
    mHost = std::make_unique<TransportHost>();
    mPauses = 0;
    TrafolenHooks::setSplashObserver([](TrafolenHooks::SplashEvent, const QString &) {});
    // Answers a message box with Ok at once; a real one would hold up the test run until someone
    // clicks it.
    TrafolenHooks::setBoxRunner([](QMessageBox &) { return int(QMessageBox::Ok); });
}

void tst_TLSDataLoader::cleanup()
{
    // The time-out override and the hooks are static and outlive the objects of a test. Without
    // these two calls the 150 ms of one test would still be in force in the next.
    TLSDataLoader::setTimeoutOverride(0);
    TrafolenHooks::reset();
    // Taken down against the direction of use: first the store, which may be connected to the
    // simulator, then the simulator, whose responder comes from mHost, then mHost itself. Tests
    // that do not call startHost() have no simulator, hence the null check.
    mStore.reset();
    if (mSim)
        mSim->stop();
    mSim.reset();
    mHost.reset();
    mConfigs.reset();
}

QString tst_TLSDataLoader::logText()
{
    // Log lines are written by a thread of their own, so a test has to wait for them before it
    // reads the files. If the wait fails, the empty string makes the caller's contains() check
    // fail too.
    if (!LogFileThread::getInstance()->waitForFlushed())
        return QString();
    QString all;
    // The files are joined in the order the iterator finds them, which is not specified, so
    // callers may search for a text but not rely on the order of lines from different files.
    QDirIterator it(mLogs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += QString::fromUtf8(ZavTest::readFile(it.next()));
    return all;
}

void tst_TLSDataLoader::startHost()
{
    // Needs to run before a test loads through the real channel. The order matters: the responder
    // is in place before the simulator accepts requests, and host and port are in the settings
    // before the store connects.
    ZavHostSim::Options options;
    options.family = ZavHostSim::Family::Envelope;
    options.envelope.jobType = QStringLiteral("CLD");
    mSim = std::make_unique<ZavHostSim::HostSimulator>(options);
    mSim->setReplyResponder(mHost->replyResponder());
    // Port 0 lets the system choose a free port, so parallel test runs do not collide; the number
    // can be asked for once the start has succeeded.
    QVERIFY(mSim->start(0, true));
    mConfigs->general->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mConfigs->general->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mSim->port()));
    mStore->connectToServer();
}

bool tst_TLSDataLoader::loadCompany()
{
    // The company is selected before the load because loadPFISTAM() reports a failure when the
    // selected key is not among the rows it read. The return value is the loader's own, for the
    // caller to verify.
    mHost->setRows(QStringLiteral("PFISTAM"), {companyRow("1", "20")});
    mStore->setCurrentCompany(QStringLiteral("1  20 "));
    return mStore->dataLoader()->loadPFISTAM();
}

void tst_TLSDataLoader::tableRequestDocument()
{
    // One setting ends up in two forms: "de" becomes the attribute "DE" and the element text
    // "DEU". The conditions are passed as QUKONZ, QUQU, QUFIRM and come out sorted by name, while
    // the requested fields keep the order of the list.
    mConfigs->general->setValue(QStringLiteral("General/Language"), QStringLiteral("de"));
    TLSDataLoader loader(mStore.get());
    COMSRVData request = loader.requestTable(QStringLiteral("PQUSTAM"),
                                             {{"QUKONZ", "L1"}, {"QUQU", "*"}, {"QUFIRM", "L2"}},
                                             {"QUQU", "QUBEZ", "QUBILD"});
    const QDomElement element = request.getRequestElement();
    const QList<QPair<QString, QString>> header{
        {"pgm", "LGPGM2711"}, {"func", "GETTABDATA"}, {"version", "V01R01M01"}, {"language", "DE"}, {"actID", ""}};
    // The number of attributes together with the loop below pins the exact set: an extra attribute
    // fails here, a missing or different one fails there.
    QCOMPARE(element.attributes().count(), header.size());
    // The default "(missing)" tells an absent attribute from an empty one, which matters for
    // actID, where an empty value is expected.
    for (const auto &attribute : header)
        QCOMPARE(element.attribute(attribute.first, QStringLiteral("(missing)")), attribute.second);
    const QDomElement filter = element.firstChildElement(QStringLiteral("ResponseFilter"));
    QCOMPARE(filter.attributes().count(), 2);
    QCOMPARE(filter.attribute(QStringLiteral("struct")), QStringLiteral("OUTPUT-RECORD"));
    QCOMPARE(filter.attribute(QStringLiteral("table")), QStringLiteral("PQUSTAM"));
    // The attributes of ResponseFilter are compared above; its place and content byte for byte.
    QByteArray children = childrenText(element);
    // indexOf() gives -1 when the element is absent, and 0 would mean that nothing stands before
    // it; both fail the check, as OPTIONS has to come first.
    const int at = children.indexOf("<ResponseFilter");
    QVERIFY(at > 0);
    // Cuts the attributes out of the start tag, from its beginning up to the closing bracket,
    // because QDom does not promise an order for them. What is left is the plain tag that the
    // expected text contains.
    children.replace(at, children.indexOf('>', at) - at, "<ResponseFilter");
    QCOMPARE(children, QByteArray("<OPTIONS>1</OPTIONS><FREETEXT></FREETEXT><DBFILE>PQUSTAM</DBFILE>"
                                  "<LANGUAGE>DEU</LANGUAGE><INPUT-REC><QUFIRM>L2</QUFIRM><QUKONZ>L1</QUKONZ>"
                                  "<QUQU>*</QUQU></INPUT-REC><ResponseFilter><QUQU></QUQU><QUBEZ></QUBEZ>"
                                  "<QUBILD></QUBILD></ResponseFilter>"));
}

void tst_TLSDataLoader::sqlRequestDocument()
{
    mConfigs->general->setValue(QStringLiteral("General/Language"), QStringLiteral("enu"));
    TLSDataLoader loader(mStore.get());
    QString error;
    // The codes hold a blank and an umlaut to show that both are accepted and reach the statement
    // unchanged; just the characters tried in refusedCompanyCode() lead to a refusal.
    const QString statement = TLSDataLoader::transportMeanStatement(QStringLiteral("S 1"), QStringLiteral("Ä2"), &error);
    QVERIFY(error.isEmpty());
    COMSRVData request = loader.requestSql(statement);
    const QDomElement element = request.getRequestElement();
    QCOMPARE(element.attribute(QStringLiteral("pgm")), QStringLiteral("LGPGM8206"));
    QCOMPARE(element.attribute(QStringLiteral("func")), QStringLiteral("SQLREQUEST"));
    QCOMPARE(element.attribute(QStringLiteral("language")), QStringLiteral("ENU"));
    // The comparison is exact down to the blanks: the list has none after TMSW2G, and after
    // TMFOER, and the expected text has to keep it so. The condition TMTPMI=TMTYP is what later
    // leaves out rows whose two fields differ.
    QCOMPARE(childrenText(element),
             QString("<SQLSTMT>SELECT TMTPMI, TMBEZ, TMSW1V, TMSW1B, TMSW1G, TMSW2V, TMSW2B, TMSW2G,TMSW3V, TMSW3B, "
                     "TMSW3G, TMMSTH, TMMTGW, TMAGBP, TMRFTI, TMFOER,TMIAE, TMIAA, TMIAU, TMIAS FROM PTMSTAM WHERE "
                     "TMTPMI=TMTYP AND TMKONZ='S 1' AND TMFIRM='Ä2'</SQLSTMT><HASRESULT>1</HASRESULT>"
                     "<MAXRESULT>9999</MAXRESULT>")
                 .toUtf8());
}

void tst_TLSDataLoader::refusedCompanyCode_data()
{
    // In each row one code is acceptable and the other is not, so the test notices if just one of
    // the two is checked.
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("firm");
    QTest::newRow("a quote in the group code") << "S1' OR '1'='1" << "S2";
    QTest::newRow("a semicolon in the firm code") << "S1" << "S2;DROP";
}

void tst_TLSDataLoader::refusedCompanyCode()
{
    QFETCH(QString, group);
    QFETCH(QString, firm);
    // The company is built by hand instead of being loaded, so no host is needed. The fields
    // FSKOSL and FSFISL are set because the statement for the transport means is built from this
    // pair of codes.
    auto *c = new Company;
    c->setKey(QStringLiteral("AAABBB"));
    c->setValue(QStringLiteral("FSKOSL"), group);
    c->setValue(QStringLiteral("FSFISL"), firm);
    mStore->addCompany(c);
    mStore->setCurrentCompany(c->key());
    int sends = 0;
    // Stands in for the channel and counts the calls. A count of 0 below proves that the codes are
    // refused before a request leaves the loader, not after a failed answer.
    mStore->dataLoader()->setSender([&sends](COMSRVData, int) {
        ++sends;
        return COMSRVData();
    });
    QVERIFY(!mStore->dataLoader()->loadTransportMeans());
    QCOMPARE(sends, 0);
    QVERIFY(logText().contains(QStringLiteral("PTMSTAM not read: company code")));
}

void tst_TLSDataLoader::retryCycle_data()
{
    // The script is used up first, one answer per request; after it the standing answer applies to
    // whatever is still asked. An empty script means that the standing answer holds from the first
    // request on.
    QTest::addColumn<QList<int>>("script"); // TransportHost::Answer values, then the standing answer
    QTest::addColumn<int>("standing");
    QTest::addColumn<int>("sends");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("quadrants");
    // When not empty, the payload of every answer instead of the host's, and a text of the log.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("logged");
    const int normal = int(TransportHost::Answer::Normal);
    const int error = int(TransportHost::Answer::Error);
    // Traced: the first and second request meet an error, the third gets the rows Q001 and Q002.
    // That makes three sends, two pauses and two quadrants.
    QTest::newRow("error, error, data: three sends, the data is loaded")
        << QList<int>{error, error} << normal << 3 << true << 2 << QByteArray() << QString();
    // An empty answer is retried like an error, up to the first send plus ten repeats. The
    // difference lies in the end: after the eleventh empty answer the table counts as read, with
    // no rows, whereas eleven errors make the load fail.
    QTest::newRow("always empty: eleven sends, success, nothing loaded")
        << QList<int>() << int(TransportHost::Answer::Empty) << 11 << true << 0 << QByteArray() << QString();
    QTest::newRow("always an error: eleven sends, failure")
        << QList<int>() << error << 11 << false << 0 << QByteArray() << QString();
    QTest::newRow("never an answer within the time-out") << QList<int>() << int(TransportHost::Answer::Silent) << 11
                                                         << false << 0 << QByteArray() << QString();
    QTest::newRow("a document that breaks off") << QList<int>() << int(TransportHost::Answer::Broken) << 11 << false
                                                << 0 << QByteArray() << QString();
    // Replies beyond the bounds of the system's XML reader, with a quadrant behind the extreme
    // part: each refused at once like an error, nothing of them loaded.
    const QString refusals[] = {QStringLiteral("elements nested deeper than 256 levels"),
                                QStringLiteral("a start tag carries more than 1024 attributes")};
    // The index i picks from both lists, so refusals needs an entry for each extreme, in the order
    // in which the helper delivers them. Adding an extreme there means adding its log text here
    // and in recordReaderBeyondTheBounds_data().
    const QVector<ZavTest::ServiceReplyExtreme> extremes =
        ZavTest::serviceReplyExtremes("Response", "<OUTPUT-RECORD><QUQU>Q001</QUQU></OUTPUT-RECORD>");
    for (int i = 0; i < extremes.size(); ++i)
        QTest::newRow(extremes.at(i).name) << QList<int>() << normal << 11 << false << 0 << extremes.at(i).payload
                                           << refusals[i];
}

void tst_TLSDataLoader::retryCycle()
{
    QFETCH(QList<int>, script);
    QFETCH(int, standing);
    QFETCH(int, sends);
    QFETCH(bool, result);
    QFETCH(int, quadrants);
    QFETCH(QByteArray, reply);
    QFETCH(QString, logged);
    startHost();
    QVERIFY(loadCompany());
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q001"}}), lt("QU", {{"QUQU", "Q002"}})});
    QList<TransportHost::Answer> answers;
    for (int a : script)
        answers << TransportHost::Answer(a);
    // loadCompany() has already sent a request. It is cleared here so that it does not count among
    // the sends, and the script is set after it so that it does not use up the first scripted
    // answer.
    mHost->clearRequests();
    mHost->setScript(answers);
    mHost->setAnswer(TransportHost::Answer(standing));
    if (!reply.isEmpty()) {
        // The host's own responder is wrapped: it still sees each telegram and counts it, but its
        // answer is thrown away and the payload of the data row is sent instead.
        const ZavHostSim::ReplyResponder host = mHost->replyResponder();
        mSim->setReplyResponder([host, reply](const ZavHostSim::Telegram &telegram) {
            host(telegram); // counts the request
            return ZavHostSim::Reply{{reply}, false};
        });
    }
    // Short, for the rows that wait out the time-out; a reply of its own is long and needs its
    // time to arrive on a busy machine: one that came late would be a time-out, not the refusal
    // the row is about.
    TLSDataLoader::setTimeoutOverride(reply.isEmpty() ? 150 : 10000);
    mPauses = 0;
    ZavTest::AtOnceTimer timer;
    QCOMPARE(mStore->dataLoader()->loadPQUSTAM(), result);
    // Time and verdict are taken straight after the load, before the comparisons and the reading
    // of the log, which would otherwise be measured as well. They are judged just for the rows
    // with a log text, whose replies have to be refused without waiting.
    const bool atOnce = timer.within(sends);
    const QString took = timer.said();
    QCOMPARE(mHost->requestCount(), sends);
    // A pause lies between two tries and none follows the last one: three sends give two pauses,
    // eleven give ten.
    QCOMPARE(mPauses, sends - 1);
    QCOMPARE(company()->quadrants().size(), quadrants);
    if (!logged.isEmpty()) {
        QVERIFY2(atOnce, qPrintable(QStringLiteral("%1 for %2 replies").arg(took).arg(sends)));
        QVERIFY2(logText().contains(logged), qPrintable(logged));
    }
}

void tst_TLSDataLoader::recordReader()
{
    // The handler writes each call into one list, so the comparisons check the order of the calls
    // as well as their content.
    QStringList seen;
    TLSDataLoader::RecordHandler handler;
    handler.start = [&] { seen << "start"; };
    handler.field = [&](const QString &name, const QString &text) {
        seen << name + "=" + text;
        // Returning false ends the current record early: the fields after STOP are skipped, but
        // end is still called and the reader goes on to what follows.
        return name != QLatin1String("STOP");
    };
    handler.end = [&] { seen << "end"; };
    // One document covers four cases: white space inside a text is reduced to single blanks, an
    // element named like the record but nested in it counts as a field, a field after STOP is
    // skipped, and elements outside a record are passed over.
    const QByteArray data = "<Response><OUTPUT-RECORD><A>  one \n  two  </A><OUTPUT-RECORD><X>inner</X></OUTPUT-RECORD>"
                            "<B>b</B></OUTPUT-RECORD>"
                            "<OUTPUT-RECORD><STOP>now</STOP><C>skipped</C></OUTPUT-RECORD>"
                            "<OTHER><D>outside</D></OTHER></Response>";
    QVERIFY(TLSDataLoader::readRecords(data, QStringLiteral("OUTPUT-RECORD"), handler, QStringLiteral("T")));
    QCOMPARE(seen, (QStringList{"start", "A=one two", "OUTPUT-RECORD=inner", "B=b", "end", "start", "STOP=now", "end"}));
    seen.clear();
    // An empty reply is a success without a single call, not a document that breaks off.
    QVERIFY(TLSDataLoader::readRecords(QByteArray(), QStringLiteral("OUTPUT-RECORD"), handler, QStringLiteral("T")));
    QVERIFY(seen.isEmpty());
    // The second record ends in a closing tag that does not match the open one. The first record
    // has been handed on completely by then; of the second the caller has seen the start but gets
    // neither field nor end, so a handler must cope with a start that is not followed by an end.
    QVERIFY(!TLSDataLoader::readRecords("<Response><OUTPUT-RECORD><A>1</A></OUTPUT-RECORD><OUTPUT-RECORD><A>2</B>",
                                        QStringLiteral("OUTPUT-RECORD"), handler, QStringLiteral("PQUSTAM")));
    // The field cut by the error is not handed on.
    QCOMPARE(seen, (QStringList{"start", "A=1", "end", "start"}));
    QVERIFY(logText().contains(QStringLiteral("Reply of PQUSTAM breaks off at line 1")));
}

void tst_TLSDataLoader::recordReaderBeyondTheBounds_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("refusal");
    // The depth bound here is 1024 levels, not the 256 that the real channel reports in
    // retryCycle_data(); the attribute bound is the same in both. The texts have to stay in the
    // order of the extremes.
    const QString refusals[] = {QStringLiteral("elements nested deeper than 1024 levels"),
                                QStringLiteral("a start tag carries more than 1024 attributes")};
    const QVector<ZavTest::ServiceReplyExtreme> extremes =
        ZavTest::serviceReplyExtremes("Response", "<OUTPUT-RECORD><A>1</A></OUTPUT-RECORD>");
    for (int i = 0; i < extremes.size(); ++i)
        QTest::newRow(extremes.at(i).name) << extremes.at(i).payload << refusals[i];
}

// A reply beyond the bounds of the system's XML reader that reached the reader (a fake channel:
// the real one refuses it before) breaks off where it leaves them, at once, with the record
// behind the extreme part never handed on.
void tst_TLSDataLoader::recordReaderBeyondTheBounds()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, refusal);
    QStringList seen;
    TLSDataLoader::RecordHandler handler;
    handler.start = [&] { seen << "start"; };
    // Returns true throughout, so a record missing from the list cannot be due to the handler
    // asking to skip.
    handler.field = [&](const QString &name, const QString &text) {
        seen << name + "=" + text;
        return true;
    };
    handler.end = [&] { seen << "end"; };
    ZavTest::AtOnceTimer timer;
    QVERIFY(!TLSDataLoader::readRecords(data, QStringLiteral("OUTPUT-RECORD"), handler, QStringLiteral("PQUSTAM")));
    QVERIFY2(timer.within(), qPrintable(timer.said()));
    // Not even a start is recorded, which shows that the reader gave up in the extreme part,
    // before it came to the record behind it.
    QCOMPARE(seen, QStringList());
    // The column depends on the payload and is matched as a number of any length, while the
    // refusal is escaped so that its characters are taken literally.
    const QRegularExpression line(QStringLiteral("Reply of PQUSTAM breaks off at line 1, column \\d+: ")
                                  + QRegularExpression::escape(refusal));
    QVERIFY2(logText().contains(line), qPrintable(line.pattern()));
}

void tst_TLSDataLoader::brokenReplyStopsTheLoader()
{
    // A reply that reached the loader and then breaks off (a fake channel: the real one refuses
    // such a document) ends the load with a failure, after the rows before the break.
    auto *c = new Company;
    c->setKey(QStringLiteral("AAABBB"));
    mStore->addCompany(c);
    mStore->setCurrentCompany(c->key());
    // The text stops inside the closing tag of the second QUQU. The first record is complete, the
    // second has an open field.
    mStore->dataLoader()->setSender([](COMSRVData, int) {
        return COMSRVData(COMData(QByteArray("<Response><OUTPUT-RECORD><QUQU>Q1</QUQU></OUTPUT-RECORD>"
                                             "<OUTPUT-RECORD><QUQU>Q2</QU"))); 
    });
    QVERIFY(!mStore->dataLoader()->loadPQUSTAM());
    // Q1 had been added when the break was met and is not taken back. Q2 was cut inside its key
    // field, which the reader does not hand on, so no quadrant comes of it.
    QCOMPARE(c->quadrants().size(), 1);
}

void tst_TLSDataLoader::companies()
{
    startHost();
    // Besides the plain row there is one with an empty firm code, which yields no company, one
    // with a group code longer than three characters, and a repeat of the first. The row added
    // below has the same codes again with another name.
    mHost->setRows(QStringLiteral("PFISTAM"),
                   {companyRow("1", "20"), companyRow("1", ""), companyRow("LONGER", "2"), companyRow("1", "20")});
    mHost->addRow(QStringLiteral("PFISTAM"), Row{{"FSKONZ", "1"}, {"FSFIRM", "20"}, {"FSBEZ", "second"}});
    // The stored company is not among them: the load fails, what it read stays.
    mStore->setCurrentCompany(QStringLiteral("9  9  "));
    QVERIFY(!mStore->dataLoader()->loadPFISTAM());
    QStringList keys;
    for (Company *c : mStore->companies())
        keys << c->key();
    // Sorted because the test makes no assumption about the order in which the store returns its
    // companies.
    keys.sort();
    // A key is made of both codes, each filled up with blanks to three characters but not cut: "1"
    // and "20" give "1  20 ", "LONGER" and "2" give "LONGER2  ". Settings and setCurrentCompany()
    // have to use this padded form.
    QCOMPARE(keys, (QStringList{"1  20 ", "LONGER2  "}));
    mStore->setCurrentCompany(QStringLiteral("1  20 "));
    Company *c = company();
    QVERIFY(c);
    // The second row of the same codes replaced the first.
    QCOMPARE(c->description(), QStringLiteral("second"));
    // Starts the second part from an empty store. The pointer c belongs to the part before and is
    // fetched again after the load.
    mStore->clearCompanies();
    mHost->setRows(QStringLiteral("PFISTAM"), {companyRow("1", "20")});
    QVERIFY(mStore->dataLoader()->loadPFISTAM());
    c = company();
    // The fields keep the codes as the host sent them, without the blanks that the key has.
    QCOMPARE(c->value(QStringLiteral("FSKONZ")).toString(), QStringLiteral("1"));
    QCOMPARE(c->value(QStringLiteral("FSKOLT")).toString(), QStringLiteral("L1"));
    QCOMPARE(c->value(QStringLiteral("FSFISL")).toString(), QStringLiteral("S2"));
    QCOMPARE(c->description(), QStringLiteral("Lager 120"));
    // A loaded company stays in the state New, unlike quadrants, waypoints and routes, which are
    // Unchanged after loading.
    QCOMPARE(c->state(), int(TLSObject::New));
    // The request asked for every company.
    QVERIFY(mHost->requests().last().contains("<INPUT-REC><FSFIRM>*</FSFIRM><FSKONZ>*</FSKONZ></INPUT-REC>"));
}

void tst_TLSDataLoader::quadrantsAndWaypoints()
{
    startHost();
    QVERIFY(loadCompany());
    // The second row has the codes X and Y of another company and must not turn up among the stock
    // places.
    mHost->setRows(QStringLiteral("PLOSTAM"), {lt("LO", {{"LOORT", "L1"}, {"LOBER", "B1"}, {"LOLTXT", "Halle"}}),
                                               Row{{"LOKONZ", "X"}, {"LOFIRM", "Y"}, {"LOORT", "other"}}});
    mHost->setRows(QStringLiteral("PQUSTAM"),
                   {lt("QU", {{"QUQU", "Q001"}, {"QUBEZ", "Nord"}, {"QUBILD", "nord.png"}}),
                    lt("QU", {{"QUQU", "Q001"}, {"QUBEZ", "twice"}}), lt("QU", {{"QUQU", ""}}),
                    lt("QU", {{"QUQU", "Q002"}})});
    // Covers a repeated waypoint, the same key in two quadrants, a quadrant that does not exist
    // (Q009) and an empty key. The last two are dropped without failing the load.
    mHost->setRows(QStringLiteral("PQUSUB1"),
                   {lt("QU", {{"QUQU", "Q001"}, {"QUWP", "W1"}, {"QUXKOO", "150"}, {"QUYKOO", "80"}, {"QUARWP", "N"}}),
                    lt("QU", {{"QUQU", "Q001"}, {"QUWP", "W1"}, {"QUXKOO", "1"}, {"QUARWP", "G"}}),
                    lt("QU", {{"QUQU", "Q001"}, {"QUWP", "G1"}, {"QUXKOO", "12.5"}, {"QUARWP", "G"}}),
                    lt("QU", {{"QUQU", "Q002"}, {"QUWP", "W1"}, {"QUARWP", "P"}, {"QUSPID", "S001"}}),
                    lt("QU", {{"QUQU", "Q009"}, {"QUWP", "LOST"}}), lt("QU", {{"QUQU", "Q002"}, {"QUWP", ""}})});
    // Quadrants have to be loaded before PQUSUB1, because a placement row is attached to the
    // quadrant it names and is lost if that one is not there.
    QVERIFY(mStore->dataLoader()->loadPLOSTAM());
    QVERIFY(mStore->dataLoader()->loadPQUSTAM());
    QVERIFY(mStore->dataLoader()->loadPQUSUB1());
    Company *c = company();
    QCOMPARE(c->stockPlaces().size(), 1);
    // The key of a stock place joins LOORT and LOBER with a blank: "L1" and "B1" give "L1 B1".
    QCOMPARE(c->stockPlace(QStringLiteral("L1 B1"))->description(), QStringLiteral("Halle"));
    // Four rows leave two quadrants: the repeat of Q001 and the row with the empty key are
    // dropped. Here the first row of a key wins, so the name is "Nord" and not "twice"; for
    // companies the last one wins.
    QCOMPARE(c->quadrants().size(), 2);
    Quadrant *q1 = c->quadrant(QStringLiteral("Q001"));
    QCOMPARE(q1->description(), QStringLiteral("Nord"));
    QCOMPARE(q1->image(), QStringLiteral("nord.png"));
    QCOMPARE(q1->state(), int(TLSObject::Unchanged));
    QCOMPARE(q1->waypoints().size(), 2);
    Waypoint *w1 = q1->waypoint(QStringLiteral("W1"));
    QCOMPARE(w1->pos(), QPointF(150, 80));
    QCOMPARE(w1->type(), int(WaypointType::Stock)); // the first row stays
    QCOMPARE(w1->label()->toPlainText(), QStringLiteral("W1"));
    QCOMPARE(w1->state(), int(TLSObject::Unchanged));
    // A coordinate has to be a whole number: "12.5" is not taken or rounded to 12 but leaves 0.
    // The missing QUYKOO gives 0 as well.
    QCOMPARE(q1->waypoint(QStringLiteral("G1"))->pos(), QPointF(0, 0));
    // Waypoint keys are unique within a quadrant, not within the company. W1 in Q002 is an object
    // of its own, with type P read as Buffer, while W1 in Q001 has type N, read as Stock.
    Waypoint *twin = c->quadrant(QStringLiteral("Q002"))->waypoint(QStringLiteral("W1"));
    QCOMPARE(twin->type(), int(WaypointType::Buffer));
    QVERIFY(twin->isIntersectionPoint());
    QCOMPARE(c->quadrant(QStringLiteral("Q002"))->waypoints().size(), 1);
    // The network tables were asked with the company's network codes.
    QVERIFY(mHost->requests().last().contains("<QUFIRM>L2</QUFIRM><QUKONZ>L1</QUKONZ>"));
}

void tst_TLSDataLoader::fillNetwork()
{
    // Needs startHost() and loadCompany() first. Q1 gets six waypoints, among them the graphics
    // points V1 and V2 that serve as via points. A lies in Q1 and in Q2, so that tests can see
    // whether a row that is matched by waypoint key reaches both.
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q1"}}), lt("QU", {{"QUQU", "Q2"}})});
    QList<Row> placements;
    for (const auto &w : QList<QPair<QString, QString>>{{"A", "N"}, {"B", "N"}, {"V1", "G"}, {"V2", "G"}, {"N", "N"},
                                                        {"C", "P"}})
        placements << lt("QU", {{"QUQU", "Q1"}, {"QUWP", w.first}, {"QUARWP", w.second}});
    placements << lt("QU", {{"QUQU", "Q2"}, {"QUWP", "A"}, {"QUARWP", "N"}});
    mHost->setRows(QStringLiteral("PQUSUB1"), placements);
    QVERIFY(mStore->dataLoader()->loadPQUSTAM());
    QVERIFY(mStore->dataLoader()->loadPQUSUB1());
}

void tst_TLSDataLoader::keyTexts()
{
    startHost();
    QVERIFY(loadCompany());
    fillNetwork();
    // Of the four rows the first gives the text for waypoint A. NOPE matches no waypoint, OTHER is
    // a foreign group, and the last one, under the company's own codes 1 and 20, carries a
    // parameter instead of a text.
    mHost->setRows(QStringLiteral("PSCHLUE"),
                   {Row{{"SLKONZ", "S1"}, {"SLKGRP", "S2"}, {"SLID", "E120"}, {"SLKEY", "A"}, {"SLTXT2", "  Tor   1 "},
                        {"SLSTYP", "2"}},
                    Row{{"SLKONZ", "S1"}, {"SLKGRP", "S2"}, {"SLID", "E120"}, {"SLKEY", "NOPE"}, {"SLTXT2", "nothing"}},
                    Row{{"SLKONZ", "S1"}, {"SLKGRP", "OTHER"}, {"SLID", "E120"}, {"SLKEY", "A"}, {"SLTXT2", "wrong"}},
                    Row{{"SLKONZ", "1"}, {"SLKGRP", "20"}, {"SLID", "TLS-1"}, {"SLKEY", "X"}, {"SLFLD6", "4"}}});
    QVERIFY(mStore->dataLoader()->loadPSCHLUE());
    Company *c = company();
    // The loop takes in both quadrants, since the key table knows no quadrant and its text belongs
    // to each waypoint with the key A. The blanks of "  Tor   1 " are reduced to "Tor 1".
    for (Quadrant *q : c->quadrants()) {
        Waypoint *a = q->waypoint(QStringLiteral("A"));
        QCOMPARE(a->description(), QStringLiteral("Tor 1"));
        QCOMPARE(a->value(QStringLiteral("SLSTYP")).toString(), QStringLiteral("2"));
    }
    // The parameter comes from field SLFLD6 of the TLS-1 row and is stored at the company under
    // the name Bytesggnf.
    QCOMPARE(c->value(QStringLiteral("Bytesggnf")).toString(), QStringLiteral("4"));
    QVERIFY(logText().contains(QStringLiteral("loadPSCHLUE Bytesggnf :4")));
    // The parameters come under the company's own codes, the texts under the key-table codes.
    QVERIFY(mHost->requests().last().contains("<SLKGRP>20</SLKGRP><SLKONZ>1</SLKONZ>"));
}

void tst_TLSDataLoader::transportMeansAndPackingItems()
{
    startHost();
    QVERIFY(loadCompany());
    // One of the three rows remains: SUB differs from its TMTYP and fails the condition of the
    // statement, and ELSE belongs to the group S9.
    mHost->setRows(QStringLiteral("PTMSTAM"),
                   {Row{{"TMKONZ", "S1"}, {"TMFIRM", "S2"}, {"TMTPMI", "STAP"}, {"TMTYP", "STAP"}, {"TMBEZ", "Stapler"},
                        {"TMSW1V", "7"}, {"TMIAS", "x"}},
                    Row{{"TMKONZ", "S1"}, {"TMFIRM", "S2"}, {"TMTPMI", "SUB"}, {"TMTYP", "OTHER"}},
                    Row{{"TMKONZ", "S9"}, {"TMFIRM", "S2"}, {"TMTPMI", "ELSE"}, {"TMTYP", "ELSE"}}});
    mHost->setRows(QStringLiteral("PTMSUB1"),
                   {sl("TM", {{"TMTPMI", "STAP"}, {"TMLM", "EP"}, {"TMANLM", "1"}, {"TMOFFS", "2"}, {"TMOFFK", "3"}}),
                    sl("TM", {{"TMTPMI", "NONE"}, {"TMLM", "XX"}, {"TMANLM", "9"}}),
                    sl("TM", {{"TMTPMI", "STAP"}, {"TMLM", "GB"}, {"TMANLM", "4"}})});
    // The means come first, because a packing item is added to a mean that is already there. The
    // item for NONE finds none and is dropped.
    QVERIFY(mStore->dataLoader()->loadTransportMeans());
    QVERIFY(mStore->dataLoader()->loadPTMSUB1());
    Company *c = company();
    QCOMPARE(c->transportMeans().size(), 1);
    TransportMean *stap = c->transportMean(QStringLiteral("STAP"));
    QCOMPARE(stap->description(), QStringLiteral("Stapler"));
    QCOMPARE(stap->masterValue(QStringLiteral("TMSW1V")), QStringLiteral("7"));
    QCOMPARE(stap->masterValue(QStringLiteral("TMIAS")), QStringLiteral("x"));
    // The key column is asked for in the statement but not kept among the master values, so
    // looking it up gives an empty string.
    QCOMPARE(stap->masterValue(QStringLiteral("TMTPMI")), QString());
    QCOMPARE(stap->state(), int(TLSObject::New));
    const QList<PackingItem> items = stap->packingItems();
    // The items keep the order of the rows, EP before GB, although a row for another mean stands
    // between them.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).key(), QStringLiteral("EP"));
    QCOMPARE(items.at(0).quantity(), QStringLiteral("1"));
    QCOMPARE(items.at(0).offset(), QStringLiteral("2"));
    QCOMPARE(items.at(0).offsetConstant(), QStringLiteral("3"));
    QCOMPARE(items.at(1).key(), QStringLiteral("GB"));
}

void tst_TLSDataLoader::routes()
{
    startHost();
    QVERIFY(loadCompany());
    fillNetwork();
    // Takes the row by value and adds quadrant Q1 and the two end points. A row with TSTPMI
    // describes a transport mean on the route, one without it describes the route itself.
    auto route = [](const QString &from, const QString &to, Row extra) {
        extra.insert(QStringLiteral("TSSID1"), QStringLiteral("Q1"));
        extra.insert(QStringLiteral("TSVWP"), from);
        extra.insert(QStringLiteral("TSNWP"), to);
        return lt("TS", extra);
    };
    // The order of the rows is part of the test. A to B comes before B to A, so the latter becomes
    // its reverse route. A to C has a mean row but no route row. LOST is an unknown waypoint and
    // Q9 an unknown quadrant.
    mHost->setRows(QStringLiteral("PTLSTRE"),
                   {route("A", "C", {{"TSTPMI", "STAP"}, {"TSBEWE", "5"}}), // a mean row before its route row
                    route("A", "B", {{"TSBEWE", "80"}, {"TSOFFS", "7"}, {"TSWSTR", "12.5"}, {"TSBEM", "hin"}}),
                    route("A", "B", {{"TSTPMI", "STAP"}, {"TSBEWE", "150"}, {"TSOFFS", "3"}, {"TSBEM", "schnell"},
                                     {"TSIAKZ", "1"}}),
                    route("B", "A", {{"TSTPMI", "FORK"}, {"TSBEWE", "60"}}), // reaches the reverse before its row
                    route("B", "A", {{"TSBEWE", "90"}, {"TSIAKZ", "1"}, {"TSWSTR", "3"}, {"TSBEM", "zurück"}}),
                    route("B", "A", {{"TSTPMI", "STAP"}, {"TSBEWE", "40"}}),
                    route("A", "N", {{"TSIAKZ", "0"}}), route("N", "C", {{"TSIAKZ", "X"}}),
                    route("A", "LOST", {}), lt("TS", {{"TSSID1", "Q9"}, {"TSVWP", "A"}, {"TSNWP", "B"}})});
    QVERIFY(mStore->dataLoader()->loadPTLSTRE());
    Quadrant *q = company()->quadrant(QStringLiteral("Q1"));
    QStringList keys;
    for (Route *r : q->routes())
        keys << r->key();
    keys.sort();
    // There is no "BA", because the opposite direction lives inside AB, and no "AC", because a
    // mean row alone does not create a route. The two rows with unknown ends are dropped and the
    // load still succeeds.
    QCOMPARE(keys, (QStringList{"AB", "AN", "NC"}));
    Route *ab = q->route(QStringLiteral("AB"));
    // Rating, offset and description are those of the route row; the values 150, 3 and "schnell"
    // of the row for STAP are found at the mean below and have not overwritten these.
    QCOMPARE(ab->rating(), 80);
    QCOMPARE(ab->offset(), 7);
    QCOMPARE(ab->length(), 12.5);
    QCOMPARE(ab->description(), QStringLiteral("hin"));
    QVERIFY(ab->isActive()); // the mean row's inactive flag has no effect
    QCOMPARE(ab->state(), int(TLSObject::Unchanged));
    QCOMPARE(ab->waypoints().size(), 2);
    QCOMPARE(ab->transportMeans().size(), 1);
    TransportMean *stap = ab->transportMean(QStringLiteral("STAP"));
    QCOMPARE(stap->rating(), 150);
    QCOMPARE(stap->offset(), 3);
    QCOMPARE(stap->comment(), QStringLiteral("schnell"));
    QCOMPARE(stap->state(), int(TLSObject::Unchanged));
    Route *ba = ab->existingReverseRoute();
    QVERIFY(ba);
    QCOMPARE(ba->key(), QStringLiteral("BA"));
    QCOMPARE(ba->rating(), 90);
    QVERIFY(!ba->isActive());
    QCOMPARE(ba->length(), 3.0);
    QCOMPARE(ba->description(), QStringLiteral("zurück"));
    QCOMPARE(ba->state(), int(TLSObject::Unchanged));
    // A reverse route holds its points in its own direction of travel, so it begins with B, the
    // end of AB.
    QCOMPARE(ba->waypoints().first()->key(), QStringLiteral("B"));
    // The entry that reached the reverse route before its own row was kept.
    QCOMPARE(ba->transportMeans().size(), 2);
    QCOMPARE(ba->transportMean(QStringLiteral("FORK"))->rating(), 60);
    QCOMPARE(ba->transportMean(QStringLiteral("STAP"))->rating(), 40);
    QCOMPARE(ab->pen().color(), QColor(255, 140, 0)); // one direction active
    // The value of TSIAKZ decides: "0" leaves the route active, as does a missing field in the row
    // of AB, while "1" and also "X" make it inactive.
    QVERIFY(q->route(QStringLiteral("AN"))->isActive());
    QVERIFY(!q->route(QStringLiteral("NC"))->isActive());
    // Points list their routes; the discarded row objects left nothing behind.
    Waypoint *a = q->waypoint(QStringLiteral("A"));
    // AB and AN; the reverse route made from a row gets its key after its points and is not listed.
    QCOMPARE(a->routes().size(), 2);
    QVERIFY(a->routes().contains(ab) && a->routes().contains(q->route(QStringLiteral("AN"))));
}

void tst_TLSDataLoader::viaPoints()
{
    startHost();
    QVERIFY(loadCompany());
    fillNetwork();
    // C to N stands before N to C here, so CN is the stored route and NC its reverse. In routes()
    // just N to C exists and is therefore stored as NC: the first row of a pair sets the
    // direction.
    mHost->setRows(QStringLiteral("PTLSTRE"),
                   {lt("TS", {{"TSSID1", "Q1"}, {"TSVWP", "A"}, {"TSNWP", "B"}}),
                    lt("TS", {{"TSSID1", "Q1"}, {"TSVWP", "C"}, {"TSNWP", "N"}}),
                    lt("TS", {{"TSSID1", "Q1"}, {"TSVWP", "N"}, {"TSNWP", "C"}})});
    QVERIFY(mStore->dataLoader()->loadPTLSTRE());
    auto via = [](const QString &from, const QString &to, const QString &point, const QString &number) {
        return lt("TS", {{"TSSID1", "Q1"}, {"TSVWP", from}, {"TSNWP", to}, {"TSVIAP", point}, {"TSTSNR", number}});
    };
    // Needs the routes loaded before. Two rows lead nowhere: LOST is no waypoint of the quadrant,
    // and for A to N no route was loaded.
    mHost->setRows(QStringLiteral("PTLSUB1"),
                   {via("A", "B", "V1", "1"), via("A", "B", "V2", "2"), via("N", "C", "V2", "7"),
                    via("N", "C", "B", "8"), via("A", "B", "LOST", "9"), via("A", "N", "V1", "5")});
    QVERIFY(mStore->dataLoader()->loadPTLSUB1());
    Quadrant *q = company()->quadrant(QStringLiteral("Q1"));
    auto keys = [](const QList<Waypoint *> &points) {
        QStringList out;
        for (Waypoint *p : points)
            out << p->key();
        return out;
    };
    Route *ab = q->route(QStringLiteral("AB"));
    // Each via point is put in ahead of the end point, in the order of the rows: A, B becomes A,
    // V1, B and then A, V1, V2, B.
    QCOMPARE(keys(ab->waypoints()), (QStringList{"A", "V1", "V2", "B"}));
    // The number of the last row that was taken remains, so 2 replaces 1. The row for LOST does
    // not change it to 9.
    QCOMPARE(ab->viaNumber(), QStringLiteral("2"));
    // Rows for the other direction of a stored route go into its reverse route, the number onto
    // the stored route; a point that is no graphics point is kept (with a warning).
    Route *cn = q->route(QStringLiteral("CN"));
    QCOMPARE(keys(cn->waypoints()), (QStringList{"C", "N"}));
    QCOMPARE(keys(cn->reverseRoute()->waypoints()), (QStringList{"N", "V2", "B", "C"}));
    QCOMPARE(cn->viaNumber(), QStringLiteral("8"));
    QVERIFY(logText().contains(QStringLiteral("Via point B of the route NC is no graphics point")));
    // A failed request still counts as read.
    mHost->setAnswer(TransportHost::Answer::Error);
    TLSDataLoader::setTimeoutOverride(150);
    QVERIFY(mStore->dataLoader()->loadPTLSUB1());
}

void tst_TLSDataLoader::routesKeyedByTheirPair()
{
    // "AB" to "C" and "A" to "BC" join to the same text: both routes and both ways back are kept.
    startHost();
    QVERIFY(loadCompany());
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q1"}})});
    QList<Row> placements;
    // The keys are chosen so that two different pairs run together to "ABC"; a lookup by the
    // joined text could not tell them apart.
    for (const char *key : {"A", "B", "C", "AB", "BC"})
        placements << lt("QU", {{"QUQU", "Q1"}, {"QUWP", key}, {"QUARWP", "N"}});
    mHost->setRows(QStringLiteral("PQUSUB1"), placements);
    QVERIFY(mStore->dataLoader()->loadPQUSTAM());
    QVERIFY(mStore->dataLoader()->loadPQUSUB1());
    const QList<Row> rows = tableFile(QStringLiteral(TRAFOLEN_TEST_DATA "/transport-route-rows-joined-keys.tsv"));
    // Stops here if the file is missing or was changed, rather than further down with a null
    // route.
    QCOMPARE(rows.size(), 4);
    mHost->setRows(QStringLiteral("PTLSTRE"), rows);
    QVERIFY(mStore->dataLoader()->loadPTLSTRE());
    Quadrant *q = company()->quadrant(QStringLiteral("Q1"));
    QCOMPARE(q->routes().size(), 2);
    // Asks with both end points separately, which is the form to use when keys may be of different
    // length. The checks below make sure that two distinct objects come back.
    Route *abC = q->route(QStringLiteral("AB"), QStringLiteral("C"));
    Route *aBc = q->route(QStringLiteral("A"), QStringLiteral("BC"));
    QVERIFY(abC && aBc && abC != aBc);
    QCOMPARE(abC->rating(), 1);
    QCOMPARE(aBc->rating(), 2);
    // The ratings 1 to 4 mark the four rows, so each value shows which row arrived where: 1 and 2
    // at the routes, 3 at the way from C back to AB, 4 at the way from BC back to A.
    QCOMPARE(abC->existingReverseRoute()->rating(), 3);
    QCOMPARE(abC->existingReverseRoute()->waypoints().first()->key(), QStringLiteral("C"));
    QCOMPARE(aBc->existingReverseRoute()->rating(), 4);
    QCOMPARE(aBc->existingReverseRoute()->waypoints().first()->key(), QStringLiteral("BC"));
    // A row that cannot be stored is reported.
    mHost->setRows(QStringLiteral("PTLSTRE"), rows + QList<Row>{lt("TS", {{"TSSID1", "Q1"}, {"TSVWP", "A"},
                                                                          {"TSNWP", "LOST"}, {"TSBEWE", "5"}})});
    // Clearing the companies takes quadrants and routes with it, so the whole chain from company
    // to waypoints is loaded again before the routes. Otherwise the second load would meet the
    // routes of the first.
    mStore->clearCompanies();
    QVERIFY(loadCompany());
    QVERIFY(mStore->dataLoader()->loadPQUSTAM());
    QVERIFY(mStore->dataLoader()->loadPQUSUB1());
    // A row that names an unknown waypoint costs just that row: the load returns true, the log
    // names the row, and the two good routes are there as before.
    QVERIFY(mStore->dataLoader()->loadPTLSTRE());
    QVERIFY(logText().contains(QStringLiteral("the route row A -> LOST in quadrant Q1 is not loaded")));
    QCOMPARE(company()->quadrant(QStringLiteral("Q1"))->routes().size(), 2);
}

void tst_TLSDataLoader::outOfRangeNumbersAreRefused()
{
    // Ratings and offsets beyond the host's five digits and lengths that are NaN, infinite or
    // beyond seven digits are refused when loading; the route matrix then stays in range.
    startHost();
    QVERIFY(loadCompany());
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q1"}})});
    QList<Row> placements;
    for (const char *key : {"A", "B", "C"})
        placements << lt("QU", {{"QUQU", "Q1"}, {"QUWP", key}, {"QUARWP", "N"}});
    mHost->setRows(QStringLiteral("PQUSUB1"), placements);
    // The mean STAP is loaded because the route matrix at the end is calculated for it.
    mHost->setRows(QStringLiteral("PTMSTAM"),
                   {Row{{"TMKONZ", "S1"}, {"TMFIRM", "S2"}, {"TMTPMI", "STAP"}, {"TMTYP", "STAP"}, {"TMBEZ", "Stapler"}}});
    QVERIFY(mStore->dataLoader()->loadTransportMeans());
    QVERIFY(mStore->dataLoader()->loadPQUSTAM());
    QVERIFY(mStore->dataLoader()->loadPQUSUB1());
    const QList<Row> rows = tableFile(QStringLiteral(TRAFOLEN_TEST_DATA "/transport-route-rows-rating-overflow.tsv"));
    // Guards against a missing file, for which tableFile() gives an empty list.
    QCOMPARE(rows.size(), 5);
    mHost->setRows(QStringLiteral("PTLSTRE"), rows);
    QVERIFY(mStore->dataLoader()->loadPTLSTRE());
    Quadrant *q = company()->quadrant(QStringLiteral("Q1"));
    Route *ab = q->route(QStringLiteral("A"), QStringLiteral("B"));
    Route *bc = q->route(QStringLiteral("B"), QStringLiteral("C"));
    Route *ca = q->route(QStringLiteral("C"), QStringLiteral("A"));
    QVERIFY(ab && bc && ca);
    for (Route *r : {ab, bc, ca}) {
        // A refused number is not cut down to the nearest limit: 2147483647 gives neither itself
        // nor 99999, the rating stays at 100. Lengths stay at 0, and offsets, checked below, at
        // 100.
        QCOMPARE(r->rating(), 100);
        QCOMPARE(r->length(), 0.0);
    }
    QCOMPARE(ab->offset(), 100);
    QCOMPARE(bc->offset(), 100);
    // The same limits hold for the numbers of a transport mean, here on reverse routes, which are
    // filled from rows of the opposite direction.
    QCOMPARE(ca->existingReverseRoute()->transportMean(QStringLiteral("STAP"))->rating(), 100);
    QCOMPARE(ca->existingReverseRoute()->transportMean(QStringLiteral("STAP"))->offset(), 100);
    QCOMPARE(bc->existingReverseRoute()->transportMean(QStringLiteral("STAP"))->rating(), 100);
    const QString log = logText();
    // The values sit at the edges of their types: 2147483647 and -2147483648 are the limits of a
    // 32-bit integer, where one more step overflows. The texts "nan", "inf" and "1e308" all
    // convert to a double without an error, so a check of the conversion alone would let them
    // through.
    QVERIFY(log.contains(QStringLiteral("TSBEWE \"2147483647\" of the route row A -> B in quadrant Q1 is outside 0 to 99999")));
    QVERIFY(log.contains(QStringLiteral("TSBEWE \"-2147483648\" of the route row B -> C in quadrant Q1")));
    QVERIFY(log.contains(QStringLiteral("TSWSTR \"nan\" of the route row B -> C")));
    QVERIFY(log.contains(QStringLiteral("TSWSTR \"inf\" of the route row C -> A")));
    QVERIFY(log.contains(QStringLiteral("TSWSTR \"1e308\" of the route row A -> B")));

    // Runs the loaded network through the calculation, where ratings and offsets are combined and
    // a single huge or non-finite value would spread to other cells.
    JOVAlgorithmus algorithm;
    algorithm.setTransportMeanKey(QStringLiteral("STAP"));
    algorithm.calculate();
    const int n = algorithm.waypointCount();
    QCOMPARE(n, 3);
    // Goes over all nine pairs of the three waypoints, including a point with itself. The bound of
    // 1e9 is far above sums of a few numbers near 100 and far below a leftover 1e308.
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            const RouteMatrixCell &cell = algorithm.cell(a, b);
            for (double value : {cell.rating, cell.meanRating, cell.offset, cell.meanOffset, cell.length})
                QVERIFY2(std::isfinite(value) && std::fabs(value) < 1e9, qPrintable(QString::number(value)));
        }
    }
}

void tst_TLSDataLoader::waypointStockPlacesAndMeans()
{
    startHost();
    QVERIFY(loadCompany());
    fillNetwork();
    // Builds a row for stock place L1 B1. The three flags are set to 0 unless the caller gave
    // them, so a test can set a single one, and WPTTLS is 1 throughout.
    auto rack = [](const QString &quadrant, const QString &waypoint, const QString &number, Row extra = Row()) {
        extra.insert(QStringLiteral("WPWPID1"), quadrant);
        extra.insert(QStringLiteral("WPWP"), waypoint);
        extra.insert(QStringLiteral("WPORT"), QStringLiteral("L1"));
        extra.insert(QStringLiteral("WPBER"), QStringLiteral("B1"));
        extra.insert(QStringLiteral("WPREG"), number);
        for (const char *flag : {"WPTRES", "WPTCON", "WPTYM"})
            if (!extra.contains(QLatin1String(flag)))
                extra.insert(QLatin1String(flag), QStringLiteral("0"));
        extra.insert(QStringLiteral("WPTTLS"), QStringLiteral("1"));
        return lt("WP", extra);
    };
    // The first two rows name the same stock place with the racks 3 and 5 and are joined there. Of
    // the others, Q9 and GONE do not exist, and the last row for B has WPTRES set to 1.
    mHost->setRows(QStringLiteral("PWPSTAM"),
                   {rack("Q1", "A", "3", {{"WPVHOR", "1"}, {"WPNHOR", "5"}, {"WPBILD", "a.png"}}),
                    rack("Q1", "A", "5", {{"WPVHOR", "2"}, {"WPNHOR", "4"}, {"WPBILD", "a.png"}}), rack("Q9", "B", "1"),
                    rack("Q1", "GONE", "1"), rack("Q1", "B", "2", {{"WPTRES", "1"}})});
    // These rows have no quadrant field and are matched by waypoint key alone. The row for B has
    // an empty mean and the one for GONE no waypoint, so neither adds anything.
    mHost->setRows(QStringLiteral("PWPSUB1"),
                   {lt("WP", {{"WPWP", "A"}, {"WPTPMI", "STAP"}, {"WPUMKO", "12"}, {"WPGGNF", "1"}}),
                    lt("WP", {{"WPWP", "B"}, {"WPTPMI", ""}}), lt("WP", {{"WPWP", "N"}, {"WPTPMI", "FORK"}, {"WPGGNF", "0"}}),
                    lt("WP", {{"WPWP", "GONE"}, {"WPTPMI", "FORK"}})});
    QVERIFY(mStore->dataLoader()->loadPWPSTAM());
    QVERIFY(mStore->dataLoader()->loadPWPSUB1());
    Company *c = company();
    // Both waypoints A (in Q1 and Q2) receive the rows of key A.
    for (Quadrant *q : c->quadrants()) {
        Waypoint *a = q->waypoint(QStringLiteral("A"));
        QCOMPARE(a->image(), QStringLiteral("a.png"));
        // Two rows but one stock place: the second row finds L1 B1 at the waypoint and adds its
        // rack to it.
        QCOMPARE(a->stockPlaces().size(), 1);
        StockPlace *place = a->stockPlace(QStringLiteral("L1 B1"));
        QCOMPARE(place->location(), QStringLiteral("L1"));
        QCOMPARE(place->area(), QStringLiteral("B1"));
        // The racks are kept in a map by their number, so keys() returns them in ascending order.
        // WPVHOR and WPNHOR become the first and last position of the rack, 1 and 5 for rack 3.
        QCOMPARE(place->racks().keys(), (QList<int>{3, 5}));
        QCOMPARE(place->racks().value(3)->fromPosition(), 1);
        QCOMPARE(place->racks().value(3)->toPosition(), 5);
        QCOMPARE(place->racks().value(5)->key(), QStringLiteral("5"));
        // The stock place is left as Modified after the load, whereas the transport mean of the
        // same waypoint, checked below, is Unchanged.
        QCOMPARE(place->state(), int(TLSObject::Modified));
        TransportMean *stap = a->transportMean(QStringLiteral("STAP"));
        QVERIFY(stap);
        QCOMPARE(stap->transshipConstant(), 12);
        QVERIFY(stap->groupLimit());
        QCOMPARE(stap->state(), int(TLSObject::Unchanged));
    }
    Quadrant *q1 = c->quadrant(QStringLiteral("Q1"));
    // Two rows named B, one in the unknown quadrant Q9 and one with WPTRES set to 1. Neither gives
    // B a stock place, although B does exist in Q1.
    QVERIFY(q1->waypoint(QStringLiteral("B"))->stockPlaces().isEmpty());
    QVERIFY(q1->waypoint(QStringLiteral("B"))->transportMeans().isEmpty());
    // WPGGNF decides the group limit: "0" for FORK at N means none, "1" for STAP at A means there
    // is one.
    QVERIFY(!q1->waypoint(QStringLiteral("N"))->transportMean(QStringLiteral("FORK"))->groupLimit());
    QVERIFY(!q1->waypoint(QStringLiteral("A"))->hasTransportMean(QStringLiteral("FORK")));
}

void tst_TLSDataLoader::wholeLoadStopsAtAFailingTable()
{
    startHost();
    // The company to select comes from this setting, in the padded form of the key. The test makes
    // no call to setCurrentCompany(), so the load depends on it.
    mConfigs->plugin->setValue(QStringLiteral("konzern"), QStringLiteral("1  20 "));
    mHost->setRows(QStringLiteral("PFISTAM"), {companyRow("1", "20")});
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q1"}})});
    mHost->setRows(QStringLiteral("PQUSUB1"), {lt("QU", {{"QUQU", "Q1"}, {"QUWP", "A"}})});
    // The key table fails every time: routes and later tables are not asked for.
    mHost->setScript({TransportHost::Answer::Normal, TransportHost::Answer::Normal, TransportHost::Answer::Normal,
                      TransportHost::Answer::Normal, TransportHost::Answer::Normal, TransportHost::Answer::Normal});
    // Takes effect once the script is used up. Its six normal answers serve one request each for
    // the six tables ahead of PSCHLUE, so a table added before it in the loading order needs one
    // more entry.
    mHost->setAnswer(TransportHost::Answer::Error);
    TLSDataLoader::setTimeoutOverride(150);
    // The overall result is still true: a table that fails after the companies were read ends the
    // loading of further tables but is not reported as a failure here.
    QVERIFY(mStore->loadCompanies());
    QStringList tables;
    for (const QByteArray &request : mHost->requests()) {
        const int at = request.indexOf("<DBFILE>");
        // The tag is eight characters long and the table names have seven, so the name is cut out
        // by position. A request without the tag is the SQL statement for the transport means.
        tables << (at < 0 ? QStringLiteral("SQL") : QString::fromUtf8(request.mid(at + 8, 7)));
    }
    // The failing table is asked for again on each retry. Removing the repeats keeps the first
    // occurrence of a name, so the list still shows the loading order.
    tables.removeDuplicates();
    QCOMPARE(tables, (QStringList{"PFISTAM", "SQL", "PTMSUB1", "PLOSTAM", "PQUSTAM", "PQUSUB1", "PSCHLUE"}));
    Company *c = company();
    // What was loaded before the failing table is kept, so quadrant Q1 and its waypoint A are in
    // the store.
    QCOMPARE(c->quadrants().size(), 1);
    QVERIFY(c->quadrant(QStringLiteral("Q1"))->waypoint(QStringLiteral("A")));
}

QTEST_MAIN(tst_TLSDataLoader)
#include "tst_tlsdataloader.moc"
