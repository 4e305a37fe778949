// The demonstration host's own parts: the one port that passes each connection to the host of
// its dialogue, the HTTP answers (map tiles, the monitor's navigation and pages), the print jobs
// after the print manager's logon, the transport logon and tables, and the demo's screens and
// menu read from the files of tools/hostsim/demo.
#include "demofront.h"
#include "demohost.h"
#include "demoservices.h"
#include "hostsimcodec.h"
#include "outqhost.h"
#include "screenhost.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace ZavHostSim;

namespace {

// Sends bytes to the port and collects what comes back until the peer closes or the predicate
// holds.
QByteArray exchange(quint16 port, const QByteArray &bytes, const std::function<bool(const QByteArray &)> &done)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "<no connection>";
    socket.write(bytes);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000 && !done(answer)) {
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    return answer;
}

QByteArray httpGet(quint16 port, const QByteArray &path)
{
    return exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", [](const QByteArray &) { return false; });
}

QByteArray httpBody(const QByteArray &answer)
{
    const int end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

// A copy of the demo files below folder, for a test that changes some of them.
bool copyDemoFiles(const QString &folder)
{
    const QDir source(QStringLiteral(DEMO_SCREENS_DIR));
    QDirIterator files(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString to = QDir(folder).filePath(source.relativeFilePath(from));
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to))
            return false;
    }
    return true;
}

} // namespace

class tst_DemoHost : public QObject
{
    Q_OBJECT

private slots:
    void frontRoutesByFirstBytes_data();
    void frontRoutesByFirstBytes();
    void demoFilesLoad();
    void httpTilesAndMonitor_data();
    void httpTilesAndMonitor();
    void traceHoldsTheAskedRows_data();
    void traceHoldsTheAskedRows();
    void connectionTestIsAnswered();
    void printJobsFollowThePrintManagersLogonOnce();
    void transportLogonAndTables();
    void menuEntriesOpenTheirScreens();
    void rotaryTableTurns();
    void changedDemoFilesShowAtTheNextRequest();
};

// Each kind of connection reaches its backend with every byte, in both directions.
void tst_DemoHost::frontRoutesByFirstBytes_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<int>("route");
    const QByteArray outq = Codec::initial(OutqHost::expectedHeader(), "<KRTSRVRQS><REQUEST><LOGIN/></REQUEST></KRTSRVRQS>");
    QTest::newRow("output-queue header") << outq << int(DemoFront::Route::OutputQueue);
    QTest::newRow("envelope") << QByteArray("<KRTSRVRQS jobtype=\"CLD\"><X/></KRTSRVRQS>") << int(DemoFront::Route::Tables);
    QTest::newRow("envelope behind a length")
        << QByteArray("0000000040<KRTSRVRQS jobtype=\"CLD\"><X/></KRTSRVRQS>") << int(DemoFront::Route::Tables);
    QTest::newRow("session header") << Codec::initial(Codec::header("KRTUI", "VK", "V01R01M01", "UIXML"), "x")
                                    << int(DemoFront::Route::Session);
    QTest::newRow("screen request length") << QByteArray("\0\0\0\x05<ROOT", 9) << int(DemoFront::Route::Session);
    QTest::newRow("HTTP") << QByteArray("GET /navigation HTTP/1.1\r\n\r\n") << int(DemoFront::Route::Session);
    QTest::newRow("long text without envelope") << QByteArray(300, '<') << int(DemoFront::Route::Session);
}

void tst_DemoHost::frontRoutesByFirstBytes()
{
    QFETCH(QByteArray, first);
    QFETCH(int, route);
    // Three echo servers that prefix what they got with their name.
    struct Backend
    {
        QTcpServer server;
        QByteArray name;
        QByteArray received;
    };
    Backend backends[3];
    const QByteArray names[3] = {"session", "outq", "tables"};
    DemoFront front;
    for (int i = 0; i < 3; ++i) {
        Backend &b = backends[i];
        b.name = names[i];
        QVERIFY(b.server.listen(QHostAddress::LocalHost, 0));
        connect(&b.server, &QTcpServer::newConnection, this, [&b] {
            QTcpSocket *socket = b.server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&b, socket] {
                const QByteArray bytes = socket->readAll();
                b.received += bytes;
                socket->write(b.name + ':' + QByteArray::number(bytes.size()) + ';');
            });
        });
        front.setBackend(DemoFront::Route(i), b.server.serverPort());
    }
    QVERIFY(front.start(0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, front.port());
    QVERIFY(client.waitForConnected(5000));
    // In two pieces: the route may be clear only with the second.
    client.write(first.left(3));
    client.flush();
    QTest::qWait(20);
    client.write(first.mid(3));
    QByteArray answer;
    ZAV_TRY_VERIFY((answer += client.readAll(), answer.contains(names[route])));
    ZAV_TRY_COMPARE(backends[route].received, first);
    for (int i = 0; i < 3; ++i)
        if (i != route)
            QVERIFY2(backends[i].received.isEmpty(), names[i].constData());
    // Later bytes of the connection go the same way.
    client.write("more");
    ZAV_TRY_COMPARE(backends[route].received, first + "more");
}

void tst_DemoHost::demoFilesLoad()
{
    DemoServices services(QStringLiteral(DEMO_SCREENS_DIR));
    QString error;
    QVERIFY2(services.load(&error), qPrintable(error));
    // The tables of transport/network.xml: one company, two quadrants, routes of two means.
    TransportHost *tables = services.transportHost();
    QCOMPARE(tables->rows(QStringLiteral("PFISTAM")).size(), 1);
    QCOMPARE(tables->rows(QStringLiteral("PQUSTAM")).size(), 2);
    QSet<QString> means;
    for (const TransportHost::Row &row : tables->rows(QStringLiteral("PTLSTRE")))
        means.insert(row.value(QStringLiteral("TSTPMI")));
    QCOMPARE(means, QSet<QString>({QString(), QStringLiteral("STAP"), QStringLiteral("FORK")}));
    QVERIFY(tables->rows(QStringLiteral("PTPSTRE")).isEmpty());
    // The print jobs: a formatting-objects job and a raw one, each a whole job document.
    const QList<QByteArray> jobs = services.printJobs();
    QCOMPARE(jobs.size(), 2);
    QVERIFY(jobs.at(0).startsWith("<PRTJOB>") && jobs.at(0).endsWith("</PRTJOB>"));
    QVERIFY(jobs.at(0).contains("<OUTPUT>PDF</OUTPUT>") && jobs.at(0).contains("<fo:root>"));
    QVERIFY(jobs.at(1).contains("<OUTPUT>P-LANG</OUTPUT>") && jobs.at(1).contains("<P-LANG>"));

    // A broken table file is refused with its name and line, not read in part.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("network.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<Tables>\n<Table name=\"PQUSTAM\"><Row QUQU=\"Q1\"/></Table>\n<Table><Row/>\n</Tables>");
    file.close();
    TransportHost broken;
    QVERIFY(!DemoServices::readTables(file.fileName(), &broken, &error));
    QVERIFY2(error.contains(QStringLiteral("network.xml")) && error.contains(QStringLiteral("line")), qPrintable(error));
}

void tst_DemoHost::httpTilesAndMonitor_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("contains");
    QTest::newRow("tile") << QByteArray("/tiles/13/4292/2765.png") << QByteArray("200") << QByteArray("\x89PNG");
    QTest::newRow("tile outside its zoom") << QByteArray("/tiles/2/4/0.png") << QByteArray("404") << QByteArray();
    QTest::newRow("navigation") << QByteArray("/navigation") << QByteArray("200") << QByteArray("<Root>");
    QTest::newRow("page") << QByteArray("/monitor/overview.html") << QByteArray("200") << QByteArray("host overview");
    QTest::newRow("trace table") << QByteArray("/monitor/trace.html") << QByteArray("200") << QByteArray("<table");
    QTest::newRow("outside the monitor folder") << QByteArray("/monitor/../print/1-delivery-note.xml")
                                                << QByteArray("404") << QByteArray();
    QTest::newRow("file of the file folder") << QByteArray("/icon.png") << QByteArray("200") << QByteArray("icon");
}

void tst_DemoHost::httpTilesAndMonitor()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, contains);
    QTemporaryDir files;
    QVERIFY(files.isValid());
    QFile icon(files.filePath(QStringLiteral("icon.png")));
    QVERIFY(icon.open(QIODevice::WriteOnly));
    icon.write("icon");
    icon.close();
    DemoServices services(QStringLiteral(DEMO_SCREENS_DIR));
    QString error;
    QVERIFY2(services.load(&error), qPrintable(error));
    services.setFileFolder(files.path());
    QVERIFY(services.start(0));
    const QByteArray answer = httpGet(services.port(), path);
    QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.left(80).constData());
    const QByteArray body = httpBody(answer);
    QVERIFY2(body.contains(contains), body.left(200).constData());
    if (path.startsWith("/tiles/") && status == "200") {
        QImage tile;
        QVERIFY(tile.loadFromData(body, "PNG"));
        QCOMPARE(tile.size(), QSize(256, 256));
    }
    if (path == "/navigation") {
        // The navigation names the host's own address where the file says "@DEMO_HTTP@", and
        // is a document the monitor can read.
        QVERIFY(!body.contains("@DEMO_HTTP@"));
        QDomDocument document;
        QVERIFY(document.setContent(body));
        QVERIFY(body.contains("link=\"/monitor/overview.html\""));
    }
}

// The trace page, as a monitoring server hands it out, holds the rows of the asked time window,
// levels and text in the asked order, each with the date and time cells the monitor reads.
void tst_DemoHost::traceHoldsTheAskedRows_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("programs");
    auto at = [](int minutes) {
        return QDateTime::currentDateTime().addSecs(60LL * minutes).toString(QStringLiteral("yyyyMMdd_hhmmss"));
    };
    QTest::newRow("no filter: every row, oldest first") << QString() << QStringList{"A", "B", "C", "D"};
    QTest::newRow("the last twenty minutes, newest first")
        << QStringLiteral("from=%1&to=%2&sort=desc").arg(at(-20), at(1)) << QStringList{"D", "C"};
    QTest::newRow("from an hour ago on: yesterday is left out")
        << QStringLiteral("from=%1&sort=asc").arg(at(-60)) << QStringList{"B", "C", "D"};
    QTest::newRow("a window that ended before the rows") << QStringLiteral("to=%1").arg(at(-2000)) << QStringList{};
    QTest::newRow("errors and warnings") << QStringLiteral("loglevel=12") << QStringList{"B", "C"};
    QTest::newRow("a level that is no number means all") << QStringLiteral("loglevel=INFO")
                                                          << QStringList{"A", "B", "C", "D"};
    QTest::newRow("text in any case") << QStringLiteral("filtertext=MINUTES") << QStringList{"C", "D"};
}

void tst_DemoHost::traceHoldsTheAskedRows()
{
    QFETCH(QString, query);
    QFETCH(QStringList, programs);
    QTemporaryDir copy;
    QVERIFY(copy.isValid());
    QVERIFY(copyDemoFiles(copy.path()));
    QFile trace(copy.filePath(QStringLiteral("monitor/trace.txt")));
    QVERIFY(trace.open(QIODevice::WriteOnly | QIODevice::Truncate));
    trace.write("# minutes before the start|level|program|text\n"
                "1500|INFO|A|yesterday\n"
                "30|WARNING|B|half an hour ago\n"
                "2|INFO|D|two minutes ago & <b>\n"
                "not a row\n"
                "10|ERROR|C|ten minutes ago\n");
    trace.close();
    DemoServices services(copy.path());
    QString error;
    QVERIFY2(services.load(&error), qPrintable(error));
    QVERIFY(services.start(0));
    const QByteArray answer = httpGet(services.port(), "/monitor/trace.html" + (query.isEmpty() ? QByteArray()
                                                                                                 : "?" + query.toUtf8()));
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(80).constData());
    const QString body = QString::fromUtf8(httpBody(answer));
    QVERIFY(body.contains(QLatin1String("<tbody>")) && body.contains(QLatin1String("</th>")));
    // Date and time side by side, as the monitor reads a row's time.
    static const QRegularExpression row(QStringLiteral("<tr><td>(\\d\\d\\.\\d\\d\\.\\d\\d\\d\\d)</td><td>"
                                                       "(\\d\\d\\:\\d\\d\\:\\d\\d)</td><td>[A-Z]+</td><td>(\\w)</td>"));
    QStringList seen;
    QRegularExpressionMatchIterator rows = row.globalMatch(body);
    while (rows.hasNext()) {
        const QRegularExpressionMatch match = rows.next();
        QVERIFY(QDateTime::fromString(match.captured(1) + QLatin1Char(' ') + match.captured(2),
                                      QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                    .isValid());
        seen << match.captured(3);
    }
    QCOMPARE(seen, programs);
    QCOMPARE(body.count(QLatin1String("<tr><td>")), programs.size());
    if (programs.contains(QStringLiteral("D")))
        QVERIFY(body.contains(QLatin1String("two minutes ago &amp; &lt;b&gt;")));
}

// The connection test of a profile sends the raw "TESTMODE" telegram, which names no program: the
// demo host answers it as a host does, with its info line, not with the error of an unknown program.
void tst_DemoHost::connectionTestIsAnswered()
{
    DemoServices services(QStringLiteral(DEMO_SCREENS_DIR));
    QString error;
    QVERIFY2(services.load(&error), qPrintable(error));
    QVERIFY(services.start(0));
    const QByteArray test = Codec::initial(Codec::header(QStringLiteral("TESTMODE"), QStringLiteral("TESTMODE"),
                                                         QStringLiteral("V01R01M01"), QStringLiteral("TESTMODE")),
                                           QByteArray());
    const QByteArray answer = exchange(services.port(), test, [](const QByteArray &) { return false; });
    QVERIFY2(answer.contains("PGM4125"), answer.constData());
    QVERIFY2(!answer.contains("does not know") && !answer.contains("\"Error\""), answer.constData());
}

// The print manager's LOGIN over the one port gets the logon answer and the two jobs; a second
// LOGIN (a reconnect) gets only the answer. The settings' question for the host's print managers,
// asked before, gets the demo's one and leaves the jobs to the logon.
void tst_DemoHost::printJobsFollowThePrintManagersLogonOnce()
{
    DemoServices services(QStringLiteral(DEMO_SCREENS_DIR));
    QString error;
    QVERIFY2(services.load(&error), qPrintable(error));
    QVERIFY(services.start(0));
    const QByteArray lookup = Codec::initial(
        OutqHost::expectedHeader(), "<KRTSRVRQS jobtype=\"USR\" zip=\"0\" user=\"PRT1\" session=\"DEMO\" date=\"2009\">"
                                    "<REQUEST><LOGIN><TYP>0</TYP><PRTMNG></PRTMNG><OUTQID></OUTQID></LOGIN></REQUEST>"
                                    "</KRTSRVRQS>");
    const QByteArray managers = exchange(services.port(), lookup, [](const QByteArray &a) { return a.contains("</RESPONSE>"); });
    QVERIFY2(managers.contains("<NAME>DEMO</NAME>"), managers.constData());
    QVERIFY(!managers.contains("PRTJOB"));
    const QByteArray login = Codec::initial(
        OutqHost::expectedHeader(), "<KRTSRVRQS jobtype=\"USR\" zip=\"0\" user=\"PRT1\" session=\"DEMO\" date=\"2009\">"
                                    "<REQUEST><LOGIN><TYP>0</TYP><PRTMNG>DEMO</PRTMNG><OUTQID></OUTQID></LOGIN></REQUEST>"
                                    "</KRTSRVRQS>");
    const QByteArray first = exchange(services.port(), login, [](const QByteArray &a) { return a.count("</KRTSRVRQS>") >= 3; });
    QCOMPARE(first.count("<LOGINSTATUS><STATUS>4</STATUS></LOGINSTATUS>"), 1);
    QCOMPARE(first.count("&lt;PRTJOB&gt;") + first.count("<PRTJOB>"), 2);
    const QByteArray second = exchange(services.port(), login, [](const QByteArray &a) { return a.contains("</KRTSRVRQS>"); });
    QCOMPARE(second.count("<LOGINSTATUS>"), 1);
    QTest::qWait(200);
    QVERIFY(!second.contains("PRTJOB"));
}

void tst_DemoHost::transportLogonAndTables()
{
    DemoServices services(QStringLiteral(DEMO_SCREENS_DIR));
    QString error;
    QVERIFY2(services.load(&error), qPrintable(error));
    services.setTransportLogon(QStringLiteral("demo"), QStringLiteral("secret"));
    QVERIFY(services.start(0));
    auto logon = [&](const QByteArray &user, const QByteArray &password) {
        const QByteArray request = "<KRTSRVRQS jobtype=\"CLD\"><REQUEST pgm=\"LGPGM2727\" fct=\"CHKULOGIN\"><PARM><USER>" + user +
                                   "</USER><PASS>" + password + "</PASS></PARM></REQUEST></KRTSRVRQS>";
        return exchange(services.port(), request, [](const QByteArray &a) { return a.contains("</KRTSRVRQS>"); });
    };
    QVERIFY(!logon("DEMO", "secret").contains("<ERROR>"));
    QVERIFY(logon("demo", "wrong").contains("<ERROR>"));
    QVERIFY(logon("carl", "secret").contains("<ERROR>"));
    QCOMPARE(services.tableHost()->telegramCount(), 3);
}

// Every entry of the main menu that names a screen file gets that file's display, with the
// host's address and the values of the run put in; Enter on the sign-off ends the session.
void tst_DemoHost::menuEntriesOpenTheirScreens()
{
    DemoHost demo(QStringLiteral(DEMO_SCREENS_DIR));
    QString error;
    QVERIFY2(demo.load(&error), qPrintable(error));
    demo.setHttpBase(QStringLiteral("http://127.0.0.1:4711"));
    demo.setValue(QStringLiteral("SCALE_PORT"), QStringLiteral("/tmp/scale"));
    const QHash<QString, QString> screens = demo.menuScreens();
    const QStringList expected{"form.xml", "stock-list.xml", "picking.xml", "devices.xml", "description.xml", "sign-off.xml"};
    QStringList files = screens.values();
    files.sort();
    QStringList sorted = expected;
    sorted.sort();
    QCOMPARE(files, sorted);
    for (auto it = screens.constBegin(); it != screens.constEnd(); ++it) {
        SessionTelegram request;
        request.controlType = QStringLiteral("MenuRequest");
        request.attributes.insert(QStringLiteral("mnu"), it.key());
        const SessionReply reply = demo.answer(request);
        QCOMPARE(reply.payloads.size(), 1);
        QDomDocument shown;
        QVERIFY2(shown.setContent(reply.payloads.first()), qPrintable(it.value()));
        QDomDocument file;
        QFile source(QDir(QStringLiteral(DEMO_SCREENS_DIR)).filePath(it.value()));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(file.setContent(&source));
        QCOMPARE(shown.documentElement().attribute(QStringLiteral("fmt")), file.documentElement().attribute(QStringLiteral("fmt")));
        QVERIFY2(!reply.payloads.first().contains("@DEMO_"), qPrintable(it.value()));
    }
    const QByteArray picking = demo.display(QStringLiteral("picking.xml"));
    QVERIFY(picking.contains("mapurl=\"http://127.0.0.1:4711/tiles/{z}/{x}/{y}.png\""));
    const QByteArray devices = demo.display(QStringLiteral("devices.xml"));
    QVERIFY(devices.contains("port=\"/tmp/scale\""));
    // A value without setting says so.
    QVERIFY(devices.contains("Rotary table on 127.0.0.1:none"));

    SessionTelegram enter;
    enter.payload = "<DataIn fmt=\"SIGNOFF\"/>";
    SessionTelegram signOff;
    signOff.controlType = QStringLiteral("MenuRequest");
    signOff.attributes.insert(QStringLiteral("mnu"), QStringLiteral("90"));
    demo.answer(signOff);
    const SessionReply bye = demo.answer(enter);
    QCOMPARE(bye.payloads.size(), 1);
    QVERIFY(bye.payloads.first().contains("Exit"));

    // The exit request: the "Exit" telegram, or the connection closed without a word.
    SessionTelegram exit;
    exit.controlType = QStringLiteral("MenuRequest");
    exit.attributes.insert(QStringLiteral("mnu"), QStringLiteral("--EXITSESSION--"));
    const SessionReply answered = demo.answer(exit);
    QVERIFY(!answered.close);
    QCOMPARE(answered.payloads.size(), 1);
    QVERIFY(answered.payloads.first().contains("Exit"));
    demo.setCloseOnExit(true);
    const SessionReply closed = demo.answer(exit);
    QVERIFY(closed.close);
    QVERIFY(closed.payloads.isEmpty());
}

// The device screen's rotary table: framed requests in, framed answers out; a move sets the
// position it then reports; a broken frame is dropped.
void tst_DemoHost::rotaryTableTurns()
{
    DemoServices services(QStringLiteral(DEMO_SCREENS_DIR));
    QString error;
    QVERIFY2(services.load(&error), qPrintable(error));
    QVERIFY(services.start(0));
    DemoRotaryTable *table = services.rotaryTable();
    QVERIFY(table);
    QVERIFY(services.demoHost()->display(QStringLiteral("devices.xml"))
                .contains("port=\"" + QByteArray::number(table->port()) + '"'));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, table->port());
    QVERIFY(socket.waitForConnected(5000));
    // Absolute move to 0x00000506 steps (bytes that need escaping), then the position.
    QByteArray broken = DemoRotaryTable::frame(QByteArray(1, char(0x03)));
    broken[broken.size() - 2] = char(broken.at(broken.size() - 2) + 1);
    socket.write(broken + DemoRotaryTable::frame(QByteArray("\x1a\x06\x05\x00\x00", 5))
                 + DemoRotaryTable::frame(QByteArray(1, char(0x03))));
    QByteArray received;
    QList<QByteArray> payloads;
    ZAV_TRY_VERIFY((received += socket.readAll(), payloads += DemoRotaryTable::takePayloads(&received),
                    !payloads.isEmpty()));
    QCOMPARE(payloads, QList<QByteArray>({QByteArray("\x84\x06\x05\x00\x00", 5)}));
    QCOMPARE(table->position(), 0x0506);
}

// A reader who changes a demo file sees the change the next time the screen opens or the scale
// is asked: the host and the scale script read their files at every request.
void tst_DemoHost::changedDemoFilesShowAtTheNextRequest()
{
    QTemporaryDir copy;
    QVERIFY(copy.isValid());
    QVERIFY(copyDemoFiles(copy.path()));
    auto rewrite = [](const QString &path, const QByteArray &from, const QByteArray &to) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray text = file.readAll();
        file.close();
        if (!text.contains(from) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(text.replace(from, to)) > 0;
    };

    DemoHost demo(copy.path());
    QString error;
    QVERIFY2(demo.load(&error), qPrintable(error));
    QVERIFY(demo.display(QStringLiteral("stock-list.xml")).contains("T=\"Pallet wrap\""));
    QVERIFY(rewrite(copy.filePath(QStringLiteral("stock-list.xml")), "T=\"Pallet wrap\"", "T=\"Pallet hood\""));
    const QByteArray changed = demo.display(QStringLiteral("stock-list.xml"));
    QVERIFY(changed.contains("T=\"Pallet hood\"") && !changed.contains("Pallet wrap"));

    // The scale script answers every request line with the weight of its file, right-aligned in
    // nine characters and ended with CR LF.
    QProcess scale;
    scale.start(QStringLiteral("bash"), {copy.filePath(QStringLiteral("devices/scale.sh"))});
    QVERIFY(scale.waitForStarted());
    auto weigh = [&scale] {
        scale.write("W\r\n");
        QByteArray line;
        QElapsedTimer timer;
        timer.start();
        while (!line.endsWith("\r\n") && timer.elapsed() < 15000) {
            scale.waitForReadyRead(100);
            line += scale.readAllStandardOutput();
        }
        return line;
    };
    const QByteArray first = weigh();
    QCOMPARE(first.size(), 11);
    QCOMPARE(first.trimmed(), ZavTest::readFile(copy.filePath(QStringLiteral("devices/weight.txt"))).trimmed());
    QVERIFY(ZavTest::writeFile(copy.filePath(QStringLiteral("devices/weight.txt")), "7.25\n"));
    QCOMPARE(weigh(), QByteArray("     7.25\r\n"));
    scale.closeWriteChannel();
    QVERIFY(scale.waitForFinished(10000));
}

QTEST_MAIN(tst_DemoHost)
#include "tst_demohost.moc"
