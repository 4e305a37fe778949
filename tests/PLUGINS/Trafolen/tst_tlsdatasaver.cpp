// The host write layer: insert, update and delete documents, and the check of the host's reply
// with the error state the callers read; then the save and delete operations against the host
// simulator's transport tables, each read back with a fresh load.
#include "comservicerequest.h"
#include "hostsimulator.h"
#include "servicereplyextremes.h"
#include "tlsdataloader.h"
#include "tlsdatasaver.h"
#include "tlsdatastore.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"
#include "transporthost.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTextStream>
#include <QtTest>

using namespace TrafolenTest;
using ZavHostSim::TransportHost;
using Row = TransportHost::Row;

namespace {

// Writes the children one after the other into a single byte string, without the element's own tag
// and attributes. The builders test compares this string with the expected body, so order and
// blanks count.
QByteArray childrenText(const QDomElement &element)
{
    QByteArray out;
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        QString text;
        QTextStream stream(&text);
        // An indent of -1 adds no line breaks or blanks between the tags, which would otherwise
        // break the exact comparison.
        n.save(stream, -1);
        out += text.toUtf8();
    }
    return out;
}

// Makes a reply without any channel. With transportError it carries the error states and a
// message, as a request that ran into a timeout would, whatever data holds.
COMSRVData reply(const QByteArray &data, bool transportError = false)
{
    COMSRVData r{COMData(data)};
    if (transportError) {
        r.setDataStates(COMDataContainer::DataError | COMDataContainer::DataTimeout);
        r.setMessage(QStringLiteral("Timeout after 10000 ms"));
    }
    return r;
}

// Adds the two company columns to a row, under the field prefix of its table. lt("QU", {{"QUQU",
// "Q1"}}) gives QUQU Q1, QUKONZ L1 and QUFIRM L2. L1 and L2 are the values startHost() puts into
// FSKOLT and FSFILT, so a change there has to be made here as well.
Row lt(const QString &prefix, Row row)
{
    row.insert(prefix + QStringLiteral("KONZ"), QStringLiteral("L1"));
    row.insert(prefix + QStringLiteral("FIRM"), QStringLiteral("L2"));
    return row;
}

// Keeps the order of the points, unlike column(), because the route tests check exactly that
// order.
QStringList keys(const QList<Waypoint *> &points)
{
    QStringList out;
    for (const Waypoint *p : points)
        out << p->key();
    return out;
}

// The values of one field over the rows that hold all of match, sorted.
QStringList column(const QList<Row> &rows, const QString &field, const Row &match = Row())
{
    QStringList out;
    for (const Row &row : rows) {
        // An empty match leaves this true and takes all rows. A field the row doesn't have reads
        // as an empty string, so a match on "" also accepts rows without that field.
        bool all = true;
        for (auto it = match.constBegin(); it != match.constEnd(); ++it)
            all = all && row.value(it.key()) == it.value();
        if (all)
            out << row.value(field);
    }
    // Sorting makes the comparison independent of the order in which the host keeps its rows.
    // Duplicates stay in the list, so its length still counts the matching rows.
    out.sort();
    return out;
}

// The caller owns the new entry. One value fills several fields, with the offset one higher:
// mean("STAP", 12) has constant 12, rating 12, offset 13 and the comment "stap".
TransportMean *mean(const QString &key, int value)
{
    auto *entry = new TransportMean;
    entry->setKey(key);
    entry->setTransshipConstant(value);
    entry->setRating(value);
    entry->setOffset(value + 1);
    entry->setComment(key.toLower());
    return entry;
}

} // namespace

// Runs the saver against a simulated host and checks both sides of each operation. init() gives
// each test a fresh configuration and store; a test that needs a host calls startHost(), fills the
// tables through mHost and loads the model with reload(). It then saves or deletes through saver()
// and compares the host's rows, the states of the model objects and the error text. The states
// matter as much as the rows, since they decide what the next save sends.
class tst_TLSDataSaver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void builders_data();
    void builders();
    void checkReturnXML_data();
    void checkReturnXML();
    void takeErrorMessageTwice();
    void quadrantInsertAndUpdate();
    void waypointInsertAndUpdate();
    void failedPlacementInsert_data();
    void failedPlacementInsert();
    void failedRackInsert();
    void droppedConnection();
    void routeInsertAndNewPointOrder();
    void routeDelete();
    void routeSaveThenDelete();
    void quadrantDelete();

private:
    void startHost();
    // The reply to a delete as the channel hands it over when the host answers with payload.
    COMSRVData hostReply(const QByteArray &payload);
    // Clears the model and loads the current company again from the host.
    Quadrant *reload(const QString &quadrant = QStringLiteral("Q1"));
    // Belongs to the current store, so it can be used between init() and cleanup() and must not be
    // kept beyond them.
    TLSDataSaver *saver() const { return mStore->dataSaver(); }

    // Declared so that destruction in reverse order takes the simulator before the host tables its
    // responder comes from, and the configuration last.
    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
    std::unique_ptr<TransportHost> mHost;
    std::unique_ptr<ZavHostSim::HostSimulator> mSim;
};

// Qt Test calls this before each test function and again before each of its data rows, so no row
// sees the model or error state of the one before.
void tst_TLSDataSaver::init()
{
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
    // The loader's pause does nothing here, so waits that go through it take no time.
    TLSDataLoader::setPause([](int) {});
    TrafolenHooks::setSplashObserver([](TrafolenHooks::SplashEvent, const QString &) {});
    // A real message box would wait for a click and hold up the run. Its text goes to the test
    // output as a warning and the box counts as answered with Ok.
    TrafolenHooks::setBoxRunner([](QMessageBox &box) {
        qWarning("unexpected message box: %s", qPrintable(box.text()));
        return int(QMessageBox::Ok);
    });
}

// Qt Test also calls this after a failed test, so the hooks and overrides below can't leak into
// the next one.
void tst_TLSDataSaver::cleanup()
{
    // Takes back the short timeout of droppedConnection(), which is set on the loader class and
    // would outlive the store.
    TLSDataLoader::setTimeoutOverride(0);
    TLSDataLoader::setPause({});
    TrafolenHooks::reset();
    // The store goes first, while the simulator at the other end of its connection is still
    // running.
    mStore.reset();
    // The builders test and most rows of checkReturnXML never start a simulator.
    if (mSim)
        mSim->stop();
    mSim.reset();
    mHost.reset();
    mConfigs.reset();
}

// The order matters: the port is known once the simulator runs, the settings need the port, and
// connectToServer() comes after the settings and the company row are in place.
void tst_TLSDataSaver::startHost()
{
    mHost = std::make_unique<TransportHost>();
    ZavHostSim::Options options;
    options.family = ZavHostSim::Family::Envelope;
    options.envelope.jobType = QStringLiteral("CLD");
    mSim = std::make_unique<ZavHostSim::HostSimulator>(options);
    mSim->setReplyResponder(mHost->replyResponder());
    // Port 0 leaves the choice of a free port to the system; mSim->port() gives the chosen one for
    // the settings below.
    QVERIFY(mSim->start(0, true));
    mConfigs->general->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mConfigs->general->setValue(QStringLiteral("MLTSRVPORT1"), QString::number(mSim->port()));
    // Holds the same 1 and 20 as FSKONZ and FSFIRM in the row below, each padded with blanks to
    // three characters.
    mConfigs->plugin->setValue(QStringLiteral("konzern"), QStringLiteral("1  20 "));
    // This row ties company 1/20 to the pairs S1/S2 and L1/L2. The tests find the key texts in
    // PSCHLUE under S1/S2 and the quadrants under L1/L2.
    mHost->setRows(QStringLiteral("PFISTAM"), {Row{{"FSKONZ", "1"}, {"FSFIRM", "20"}, {"FSKOSL", "S1"},
                                                   {"FSFISL", "S2"}, {"FSKOLT", "L1"}, {"FSFILT", "L2"}}});
    mStore->connectToServer();
}

// Sends a real request and has the simulator answer it with payload. From then on the host tables
// no longer answer, so a test can't mix this with normal saves.
COMSRVData tst_TLSDataSaver::hostReply(const QByteArray &payload)
{
    // Several replies of one data row share the simulator started for the first of them.
    if (!mSim)
        startHost();
    mSim->setReplyResponder([payload](const ZavHostSim::Telegram &) { return ZavHostSim::Reply{{payload}, false}; });
    // The content of the request doesn't matter, as the responder above ignores the telegram it
    // gets.
    const COMSRVData request = saver()->buildDeleteRequest(QStringLiteral("PQUSTAM"), {{"QUQU", "Q001"}});
    return mStore->serviceRequest()->sendData(request, 10000);
}

// Gives nullptr when the load fails or leaves no current company. Pointers into the model from
// before the call must not be used afterwards; callers take q anew from the result and look up
// their waypoints and routes again. What they then see has come from the host's tables.
Quadrant *tst_TLSDataSaver::reload(const QString &quadrant)
{
    if (!mStore->loadCompanies() || !mStore->currentCompany())
        return nullptr;
    return mStore->currentCompany()->quadrant(quadrant);
}

void tst_TLSDataSaver::builders_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("body");
    // 19 blanks and the six characters of "001002" make an option field of 25 characters. A delete
    // has a shorter one of 14.
    const QByteArray options = QByteArray(19, ' ') + "001002";
    QTest::newRow("an insert holds its row inside INPUT-TAB")
        << "insert" << "PQUSTAM" << "LGPGM2715" << "WRITEPGM" << "de"
        << QByteArray("<OPTIONS>" + options + "</OPTIONS><DBFILE>PQUSTAM</DBFILE><LANGUAGE>DEU</LANGUAGE>"
                      "<INPUT-TAB><INPUT-REC><QUBEZ>Nord</QUBEZ><QUQU>Q001</QUQU></INPUT-REC></INPUT-TAB>");
    // Each field name is padded to ten characters, so seven names give 70. The list follows from
    // the table and not from the row: the row passed in holds QUQU and QUBEZ, and neither is
    // listed.
    QTest::newRow("an update of a route lists its seven fields in 70 characters")
        << "update" << "PTLSTRE" << "LGPGM2712" << "UPDPGM" << "de"
        << QByteArray("<OPTIONS>" + options + "</OPTIONS><DBFILE>PTLSTRE</DBFILE><LANGUAGE>DEU</LANGUAGE>"
                      "<INPUT-REC><QUBEZ>Nord</QUBEZ><QUQU>Q001</QUQU></INPUT-REC><UPDFLD-REC>TSSID2    TSIAKZ    "
                      "TSWSTR    TSTPMI    TSBEM     TSOFFS    TSBEWE    </UPDFLD-REC>");
    // QUBILD is listed although the row has no such field, again because the table decides.
    QTest::newRow("an update of a quadrant lists two fields in 20 characters")
        << "update" << "PQUSTAM" << "LGPGM2712" << "UPDPGM" << "de"
        << QByteArray("<OPTIONS>" + options + "</OPTIONS><DBFILE>PQUSTAM</DBFILE><LANGUAGE>DEU</LANGUAGE>"
                      "<INPUT-REC><QUBEZ>Nord</QUBEZ><QUQU>Q001</QUQU></INPUT-REC>"
                      "<UPDFLD-REC>QUBEZ     QUBILD    </UPDFLD-REC>");
    // A delete has no INPUT-TAB and no update list; its row stands directly in INPUT-REC.
    QTest::newRow("a delete has 13 blanks and 2, no LANGUAGE, the language upper-cased")
        << "delete" << "PQUSTAM" << "LGPGM2716" << "DELPGM" << "DE"
        << QByteArray("<OPTIONS>             2</OPTIONS><DBFILE>PQUSTAM</DBFILE>"
                      "<INPUT-REC><QUBEZ>Nord</QUBEZ><QUQU>Q001</QUQU></INPUT-REC>");
}

void tst_TLSDataSaver::builders()
{
    QFETCH(QString, kind);
    QFETCH(QString, table);
    QFETCH(QString, program);
    QFETCH(QString, function);
    QFETCH(QString, language);
    QFETCH(QByteArray, body);
    // One setting shows up in two forms: "de" as the language attribute and DEU in the LANGUAGE
    // element of inserts and updates.
    mConfigs->general->setValue(QStringLiteral("General/Language"), QStringLiteral("de"));
    TLSDataSaver *saver = mStore->dataSaver();
    // QUQU is given first, but the expected bodies have QUBEZ first: the fields go out ordered by
    // name.
    const TLSDataSaver::FieldMap row{{"QUQU", "Q001"}, {"QUBEZ", "Nord"}};
    // A kind other than "insert" or "update" builds a delete.
    COMSRVData request = kind == QLatin1String("insert")   ? saver->buildWriteRequest(table, "001002", row)
                         : kind == QLatin1String("update") ? saver->buildUpdateRequest(table, "001002", row)
                                                           : saver->buildDeleteRequest(table, row);
    const QDomElement element = request.getRequestElement();
    QCOMPARE(element.attribute(QStringLiteral("pgm")), program);
    QCOMPARE(element.attribute(QStringLiteral("func")), function);
    QCOMPARE(element.attribute(QStringLiteral("version")), QStringLiteral("V01R01M01"));
    // Insert and update send the language as stored.
    QCOMPARE(element.attribute(QStringLiteral("language")), language);
    // Compares the exact text, so a missing blank in OPTIONS or UPDFLD-REC fails as well as a
    // wrong element order.
    QCOMPARE(childrenText(element), body);
}

// The replies of a row go to one saver in order, as the parts of a single operation. results has
// one entry per reply, while flag and text describe the saver after the last one.
void tst_TLSDataSaver::checkReturnXML_data()
{
    QTest::addColumn<QList<QByteArray>>("replies"); // "!" in front: a transport failure
    QTest::addColumn<QList<bool>>("results");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("text"); // "..." at its end: the message begins with the text before
    const QByteArray a = "<Response><ERROR><TXT-USER>Satz gesperrt</TXT-USER></ERROR></Response>";
    const QByteArray b = "<Response><ERROR><TXT-USER>Feld falsch</TXT-USER></ERROR></Response>";
    QTest::newRow("an error with its text sets flag and text") << QList<QByteArray>{a} << QList<bool>{false} << true
                                                               << "Satz gesperrt";
    // Texts of separate replies are joined with a line break. Within one reply a later text
    // replaces the earlier one, as the next row shows.
    QTest::newRow("two replies of one operation append line by line")
        << QList<QByteArray>{a, b} << QList<bool>{false, false} << true << "Satz gesperrt\nFeld falsch";
    QTest::newRow("two texts after one error: the second replaces the first")
        << QList<QByteArray>{"<Response><ERROR><TXT-USER>eins</TXT-USER><TXT-USER>zwei</TXT-USER></ERROR></Response>"}
        << QList<bool>{false} << true << "zwei";
    // The host sends this count inside an ERROR element, so the text decides here and not the
    // element. hasError() stays false, yet takeErrorMessage() returns the count.
    QTest::newRow("a records report is a success and stays readable")
        << QList<QByteArray>{"<Response><ERROR><TXT-USER>3 RECORDS ALTOGETHER</TXT-USER></ERROR></Response>"}
        << QList<bool>{true} << false << "3 RECORDS ALTOGETHER";
    QTest::newRow("an error without text sets only the flag")
        << QList<QByteArray>{"<Response><ERROR/></Response>"} << QList<bool>{false} << true << "";
    // Without an ERROR element the text isn't kept either.
    QTest::newRow("a text without error is no error")
        << QList<QByteArray>{"<Response><TXT-USER>fine</TXT-USER></Response>"} << QList<bool>{true} << false << "";
    // The envelope arrives but holds nothing, and the saver supplies its own message.
    QTest::newRow("an empty reply after the last attempt is a failure")
        << QList<QByteArray>{"<KRTSRVRQS jobtype=\"CLD\"></KRTSRVRQS>"} << QList<bool>{false} << true
        << "No answer from the host server.";
    QTest::newRow("a transport failure carries the channel's text")
        << QList<QByteArray>{"!"} << QList<bool>{false} << true << "Timeout after 10000 ms";
    // The count from the first reply is dropped once a real error follows, instead of standing in
    // front of its text.
    QTest::newRow("an error after a records report is still an error")
        << QList<QByteArray>{"<Response><ERROR><TXT-USER>1 RECORDS ALTOGETHER</TXT-USER></ERROR></Response>", a}
        << QList<bool>{true, false} << true << "Satz gesperrt";
    // The middle reply returns true by itself but neither clears the flag nor leaves its count
    // between the two error texts.
    QTest::newRow("a records report after an error keeps the error and its text")
        << QList<QByteArray>{a, "<Response><ERROR><TXT-USER>1 RECORDS ALTOGETHER</TXT-USER></ERROR></Response>", b}
        << QList<bool>{false, true, false} << true << "Satz gesperrt\nFeld falsch";
    QTest::newRow("a plain success") << QList<QByteArray>{"<Response><RETCODE/></Response>"} << QList<bool>{true}
                                     << false << "";
    // Replies beyond the bounds of the system's XML reader, each with an error behind the extreme
    // part: read as they came from a fake channel, and through the real channel from the host
    // simulator ("@" in front). Each is a failure with the reader's reason, nothing of the reply
    // taken.
    const QString refusals[] = {QStringLiteral("elements nested deeper than 1024 levels"),
                                QStringLiteral("a start tag carries more than 1024 attributes")};
    // The channel refuses nesting at 256 levels, before the saver's own limit of 1024 is reached,
    // and its message comes without the saver's introduction. The position after "1/" is left
    // open.
    const QString channelRefusals[] = {
        QStringLiteral("elements nested deeper than 256 levels Line/Column: 1/..."),
        QStringLiteral("a start tag carries more than 1024 attributes Line/Column: 1/...")};
    const QVector<ZavTest::ServiceReplyExtreme> extremes =
        ZavTest::serviceReplyExtremes("Response", "<ERROR><TXT-USER>hidden</TXT-USER></ERROR>");
    // Entry i of extremes belongs to entry i of both text arrays, so the helper has to deliver the
    // deep nesting first and the attributes second, and no more than these two.
    for (int i = 0; i < extremes.size(); ++i) {
        const QByteArray name = extremes.at(i).name;
        QTest::newRow(name + ", from a fake channel")
            << QList<QByteArray>{extremes.at(i).payload} << QList<bool>{false} << true
            << "The reply of the host server cannot be read: " + refusals[i];
        // The "@" is a mark for the test function, which cuts it off before the payload is sent.
        QTest::newRow(name + ", through the channel")
            << QList<QByteArray>{'@' + extremes.at(i).payload} << QList<bool>{false} << true << channelRefusals[i];
    }
}

// Feeds the replies to a single saver, because flag and text build up over them, and compares the
// return values as a list at the end.
void tst_TLSDataSaver::checkReturnXML()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QList<bool>, results);
    QFETCH(bool, flag);
    QFETCH(QString, text);
    TLSDataSaver saver(mStore.get());
    QList<bool> got;
    ZavTest::AtOnceTimer timer;
    for (const QByteArray &data : replies) {
        // "!" has to be the whole entry, while "@" is a prefix with the payload behind it.
        // Anything else is handed to the saver as it stands.
        COMSRVData r = data == "!"               ? reply(QByteArray(), true)
                       : data.startsWith('@') ? hostReply(data.mid(1))
                                              : reply(data);
        got << saver.checkReturnXML(r);
    }
    // The allowance grows with the number of replies.
    QVERIFY2(timer.within(replies.size()), qPrintable(timer.said()));
    QCOMPARE(got, results);
    QCOMPARE(saver.hasError(), flag);
    // A text ending in "..." is the beginning of the message (the channel adds the position).
    const QString message = saver.takeErrorMessage();
    // chopped(3) takes the dots off again: "... Line/Column: 1/..." is compared up to and
    // including "1/".
    if (text.endsWith(QLatin1String("...")))
        QVERIFY2(message.startsWith(text.chopped(3)), qPrintable(message));
    else
        QCOMPARE(message, text);
}

// Taking the message empties the text but leaves the flag, so a caller can show the text once and
// still ask hasError() later.
void tst_TLSDataSaver::takeErrorMessageTwice()
{
    TLSDataSaver saver(mStore.get());
    COMSRVData r = reply("<Response><ERROR><TXT-USER>nein</TXT-USER></ERROR></Response>");
    QVERIFY(!saver.checkReturnXML(r));
    QCOMPARE(saver.takeErrorMessage(), QStringLiteral("nein"));
    QCOMPARE(saver.takeErrorMessage(), QString());
    QVERIFY(saver.hasError());
    // The next operation starts clean.
    saver.saveWaypoint(nullptr);
    // The flag is reset even though there is no waypoint to save, and a null waypoint is no error
    // of its own.
    QVERIFY(!saver.hasError());
}

// Takes one quadrant through its states: new is inserted, unchanged is skipped, modified is
// updated, and a refused update stays modified.
void tst_TLSDataSaver::quadrantInsertAndUpdate()
{
    startHost();
    QVERIFY(mStore->loadCompanies());
    Company *c = mStore->currentCompany();
    auto *q = new Quadrant;
    q->setKey(QStringLiteral("Q1"));
    q->setDescription(QStringLiteral("Nord"));
    q->setImage(QStringLiteral("n.png"));
    QVERIFY(c->addQuadrant(q));
    saver()->saveQuadrant(q);
    QVERIFY2(!saver()->hasError(), qPrintable(saver()->takeErrorMessage()));
    QCOMPARE(q->state(), int(TLSObject::Unchanged));
    QCOMPARE(column(mHost->rows("PQUSTAM"), "QUBEZ", {{"QUKONZ", "L1"}, {"QUFIRM", "L2"}, {"QUQU", "Q1"}}),
             QStringList{"Nord"});
    // An unchanged quadrant sends nothing.
    const int sent = mHost->requestCount();
    saver()->saveQuadrant(q);
    QCOMPARE(mHost->requestCount(), sent);

    q->setDescription(QStringLiteral("Süd"));
    // The save goes by the state, as the skipped save above shows, so the test marks its change
    // itself.
    q->setState(TLSObject::Modified);
    saver()->saveQuadrant(q);
    QVERIFY(!saver()->hasError());
    // The old q must not be used after this; the description below comes from the host.
    q = reload();
    QVERIFY(q);
    QCOMPARE(q->description(), QStringLiteral("Süd"));
    QCOMPARE(q->image(), QStringLiteral("n.png"));
    // Still one row, so the second save changed the row and didn't add another.
    QCOMPARE(mHost->rows("PQUSTAM").size(), 1);

    // A refused update keeps the state, so that the next save tries again.
    mHost->refuseWrites(QStringLiteral("PQUSTAM"), {{"QUQU", "Q1"}}, QStringLiteral("Quadrant gesperrt"));
    q->setDescription(QStringLiteral("West"));
    q->setState(TLSObject::Modified);
    saver()->saveQuadrant(q);
    QVERIFY(saver()->hasError());
    QCOMPARE(saver()->takeErrorMessage(), QStringLiteral("Quadrant gesperrt"));
    QCOMPARE(q->state(), int(TLSObject::Modified));
    // The host still has the text of the last accepted update, while the model already says West.
    QCOMPARE(column(mHost->rows("PQUSTAM"), "QUBEZ"), QStringList{"Süd"});
}

// One waypoint is spread over several tables: the placement in PQUSUB1, its description in PSCHLUE
// and its racks in PWPSTAM. The test saves them all together, reads them back and then changes
// some of them.
void tst_TLSDataSaver::waypointInsertAndUpdate()
{
    startHost();
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q1"}})});
    Quadrant *q = reload();
    QVERIFY(q);
    // The fractions tell cutting from the other ways: rounding would give 13 and -4, and rounding
    // down would give -4 for the second value.
    Waypoint *w = waypoint(q, QStringLiteral("P1"), int(WaypointType::Buffer), QPointF(12.9, -3.7));
    w->setDescription(QStringLiteral("Tor 1"));
    w->setIntersectionPointId(QStringLiteral("K7"));
    w->setImage(QStringLiteral("p.png"));
    std::unique_ptr<TransportMean> stap(mean(QStringLiteral("STAP"), 12));
    stap->setGroupLimit(true);
    w->addTransportMean(stap.get());
    // The three numbers are the rack and its first and last position, so {5, 2, 4} is rack 5 with
    // positions 2 to 4.
    std::unique_ptr<StockPlace> first(stockPlace("L1", "B1", {{3, 1, 5}, {5, 2, 4}}));
    std::unique_ptr<StockPlace> second(stockPlace("L2", "B2", {{1, 0, 9}}));
    w->addStockPlace(first.get());
    w->addStockPlace(second.get());
    saver()->saveWaypoint(w);
    QVERIFY2(!saver()->hasError(), qPrintable(saver()->takeErrorMessage()));
    QCOMPARE(w->state(), int(TLSObject::Unchanged));
    QCOMPARE(w->transportMean(QStringLiteral("STAP"))->state(), int(TLSObject::Unchanged));
    // value(0) gives an empty row when nothing was stored, so the comparisons below fail instead
    // of reading past the list.
    const Row placement = mHost->rows("PQUSUB1").value(0);
    // Positions are cut toward zero.
    QCOMPARE(placement.value("QUXKOO"), QStringLiteral("12"));
    QCOMPARE(placement.value("QUYKOO"), QStringLiteral("-3"));
    QCOMPARE(placement.value("QUARWP"), QStringLiteral("P"));
    QCOMPARE(placement.value("QUSPKZ"), QStringLiteral("1"));
    QCOMPARE(column(mHost->rows("PSCHLUE"), "SLTXT2", {{"SLKONZ", "S1"}, {"SLKGRP", "S2"}, {"SLKEY", "P1"}}),
             QStringList{"Tor 1"});
    // One row per rack: 3 and 5 from the first stock place, 1 from the second.
    QCOMPARE(column(mHost->rows("PWPSTAM"), "WPREG", {{"WPWP", "P1"}, {"WPWPID1", "Q1"}}),
             (QStringList{"1", "3", "5"}));

    q = reload();
    w = q->waypoint(QStringLiteral("P1"));
    QVERIFY(w);
    QCOMPARE(w->pos(), QPointF(12, -3));
    QCOMPARE(w->waypointType(), int(WaypointType::Buffer));
    QCOMPARE(w->description(), QStringLiteral("Tor 1"));
    QCOMPARE(w->stockPlaces().size(), 2);
    // A stock place is found by its two names joined with a blank.
    QCOMPARE(w->stockPlace(QStringLiteral("L1 B1"))->racks().keys(), (QList<int>{3, 5}));
    QCOMPARE(w->stockPlace(QStringLiteral("L1 B1"))->racks().value(5)->toPosition(), 4);
    QCOMPARE(w->transportMean(QStringLiteral("STAP"))->transshipConstant(), 12);
    QVERIFY(w->transportMean(QStringLiteral("STAP"))->groupLimit());

    // Update of the placement, the key text and one entry; the racks are written again.
    w->moveTo(QPointF(40, 50));
    w->setDescription(QStringLiteral("Tor 2"));
    // The waypoint and its transport mean have states of their own, so both are marked.
    w->setState(TLSObject::Modified);
    w->transportMean(QStringLiteral("STAP"))->setTransshipConstant(20);
    w->transportMean(QStringLiteral("STAP"))->setState(TLSObject::Modified);
    saver()->saveWaypoint(w);
    QVERIFY2(!saver()->hasError(), qPrintable(saver()->takeErrorMessage()));
    // Three rows as before: the old rack rows went before the racks were written again, or there
    // would be six.
    QCOMPARE(mHost->rows("PWPSTAM").size(), 3);
    QCOMPARE(mHost->rows("PQUSUB1").size(), 1);
    q = reload();
    w = q->waypoint(QStringLiteral("P1"));
    QCOMPARE(w->pos(), QPointF(40, 50));
    QCOMPARE(w->description(), QStringLiteral("Tor 2"));
    QCOMPARE(w->transportMean(QStringLiteral("STAP"))->transshipConstant(), 20);
}

// A twin is a waypoint with the same key on another quadrant. It decides whether the transport
// means stored for that key may be removed.
void tst_TLSDataSaver::failedPlacementInsert_data()
{
    QTest::addColumn<bool>("twin");
    QTest::newRow("a twin on another quadrant keeps the shared rows") << true;
    QTest::newRow("without a twin the waypoint's rows go") << false;
}

// The host refuses the placement of A on Q1, and the saver then clears what is stored for A. Racks
// go by quadrant, so rack 1 on Q1 goes and rack 2 on Q2 stays in both rows. Transport means go by
// waypoint key and stay as long as Q2 still has an A.
void tst_TLSDataSaver::failedPlacementInsert()
{
    QFETCH(bool, twin);
    startHost();
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q1"}}), lt("QU", {{"QUQU", "Q2"}})});
    if (twin)
        mHost->setRows(QStringLiteral("PQUSUB1"), {lt("QU", {{"QUQU", "Q2"}, {"QUWP", "A"}, {"QUARWP", "N"}})});
    mHost->setRows(QStringLiteral("PWPSUB1"), {lt("WP", {{"WPWP", "A"}, {"WPWPID1", "Q2"}, {"WPTPMI", "STAP"}})});
    // A stale rack row of A on Q1 (the host undo removes it) and the twin's rack on Q2.
    mHost->setRows(QStringLiteral("PWPSTAM"),
                   {lt("WP", {{"WPWP", "A"}, {"WPWPID1", "Q1"}, {"WPTTLS", "1"}, {"WPREG", "1"}}),
                    lt("WP", {{"WPWP", "A"}, {"WPWPID1", "Q2"}, {"WPTTLS", "1"}, {"WPREG", "2"}})});
    Quadrant *q = reload();
    QVERIFY(q);
    Waypoint *w = waypoint(q, QStringLiteral("A"), int(WaypointType::Stock), QPointF(5, 5));
    // The match names Q1, so the refusal doesn't touch the twin's placement on Q2.
    mHost->refuseWrites(QStringLiteral("PQUSUB1"), {{"QUQU", "Q1"}, {"QUWP", "A"}, {"QUARWP", "N"}},
                        QStringLiteral("Platz gesperrt"));
    saver()->saveWaypoint(w);
    QVERIFY(saver()->hasError());
    QCOMPARE(saver()->takeErrorMessage(), QStringLiteral("Platz gesperrt"));
    // The caller's waypoint is still there, to be saved again.
    QCOMPARE(q->waypoint(QStringLiteral("A")), w);
    // Still new, so a later save tries the insert again.
    QCOMPARE(w->state(), int(TLSObject::New));
    QCOMPARE(column(mHost->rows("PWPSTAM"), "WPREG"), QStringList{"2"});
    // The row carries Q2 in WPWPID1 and is removed all the same when no placement of A is left.
    QCOMPARE(column(mHost->rows("PWPSUB1"), "WPTPMI"), twin ? QStringList{"STAP"} : QStringList());
    QCOMPARE(mHost->rows("PQUSUB1").size(), twin ? 1 : 0);
}

// Refuses one of two transport means and one of two racks. The save goes on after a refusal,
// stores the rest and collects all the messages.
void tst_TLSDataSaver::failedRackInsert()
{
    startHost();
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q1"}})});
    Quadrant *q = reload();
    QVERIFY(q);
    Waypoint *w = waypoint(q, QStringLiteral("S1"), int(WaypointType::Stock), QPointF(1, 1));
    std::unique_ptr<TransportMean> stap(mean(QStringLiteral("STAP"), 1));
    std::unique_ptr<TransportMean> fork(mean(QStringLiteral("FORK"), 2));
    w->addTransportMean(stap.get());
    w->addTransportMean(fork.get());
    std::unique_ptr<StockPlace> place(stockPlace("L1", "B1", {{3, 1, 5}, {5, 2, 4}}));
    w->addStockPlace(place.get());
    mHost->refuseWrites(QStringLiteral("PWPSUB1"), {{"WPTPMI", "FORK"}}, QStringLiteral("Mittel unbekannt"));
    mHost->refuseWrites(QStringLiteral("PWPSTAM"), {{"WPREG", "5"}}, QStringLiteral("Regal voll"));
    saver()->saveWaypoint(w);
    QVERIFY(saver()->hasError());
    // Each refused part adds a line break, a line naming the part and, on the next line, the
    // host's text. The rack's line names the stock place L1 B1, rack 5 and its positions 2 to 4.
    QCOMPARE(saver()->takeErrorMessage(),
             QStringLiteral("\nPGM2678: FORK\nMittel unbekannt\nPGM0749: L1 B1 / PGM2797: 5 / PGM2866: 2 - 4\nRegal voll"));
    // What the host refused stays in the model as new; the rest is stored.
    QCOMPARE(w->state(), int(TLSObject::Unchanged));
    // The waypoint itself is already unchanged, so the second save can find this entry through the
    // entry's own state alone.
    QCOMPARE(w->transportMean(QStringLiteral("FORK"))->state(), int(TLSObject::New));
    QCOMPARE(w->transportMean(QStringLiteral("STAP"))->state(), int(TLSObject::Unchanged));
    // Kept over the second save and read again at the end, as no reload comes in between.
    StockPlace *entry = w->stockPlace(QStringLiteral("L1 B1"));
    QCOMPARE(entry->racks().keys(), (QList<int>{3, 5}));
    QCOMPARE(entry->racks().value(5)->state(), int(TLSObject::New));
    QCOMPARE(entry->racks().value(3)->state(), int(TLSObject::Unchanged));
    QCOMPARE(column(mHost->rows("PWPSTAM"), "WPREG"), QStringList{"3"});
    QCOMPARE(column(mHost->rows("PWPSUB1"), "WPTPMI"), QStringList{"STAP"});
    QVERIFY(mHost->rows("PSCHLUE").isEmpty()); // a stock waypoint has no key entry

    // The next save writes what is left.
    mHost->clearRefusals();
    saver()->saveWaypoint(w);
    QVERIFY2(!saver()->hasError(), qPrintable(saver()->takeErrorMessage()));
    // Rack 3 appears once, so writing rack 5 later didn't double the one already stored.
    QCOMPARE(column(mHost->rows("PWPSTAM"), "WPREG"), (QStringList{"3", "5"}));
    QCOMPARE(column(mHost->rows("PWPSUB1"), "WPTPMI"), (QStringList{"FORK", "STAP"}));
    QCOMPARE(entry->racks().value(5)->state(), int(TLSObject::Unchanged));
}

// Runs three kinds of save while the host answers with errors. None may change a state, as the
// state is what lets the same objects be saved again later.
void tst_TLSDataSaver::droppedConnection()
{
    startHost();
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q1"}})});
    mHost->setRows(QStringLiteral("PQUSUB1"), {lt("QU", {{"QUQU", "Q1"}, {"QUWP", "A"}}),
                                               lt("QU", {{"QUQU", "Q1"}, {"QUWP", "B"}})});
    Quadrant *q = reload();
    QVERIFY(q);
    Waypoint *w = waypoint(q, QStringLiteral("N1"), int(WaypointType::Stock), QPointF(7, 8));
    Route *r = route(q, {q->waypoint(QStringLiteral("A")), q->waypoint(QStringLiteral("B"))});
    // Route, reverse route and quadrant are marked so that their saves have something to send; the
    // waypoint is new anyway.
    r->setState(TLSObject::Modified);
    r->reverseRoute()->setState(TLSObject::Modified);
    q->setState(TLSObject::Modified);
    // Switched after the reload, which needs normal answers.
    mHost->setAnswer(TransportHost::Answer::Error);
    // Shortens the wait for the failing requests; cleanup() sets it back to 0.
    TLSDataLoader::setTimeoutOverride(150);
    for (const std::function<void()> &save : QList<std::function<void()>>{
             [&] { saver()->saveWaypoint(w); }, [&] { saver()->saveRoute(r); }, [&] { saver()->saveQuadrant(q); }}) {
        save();
        QVERIFY(saver()->hasError());
        // Taking the text each time shows that each operation brings a message of its own.
        QVERIFY(!saver()->takeErrorMessage().isEmpty());
    }
    QCOMPARE(q->waypoint(QStringLiteral("N1")), w);
    QCOMPARE(w->state(), int(TLSObject::New));
    QCOMPARE(r->state(), int(TLSObject::Modified));
    QCOMPARE(r->reverseRoute()->state(), int(TLSObject::Modified));
    QCOMPARE(q->state(), int(TLSObject::Modified));

    mHost->setAnswer(TransportHost::Answer::Normal);
    // The same waypoint object is saved again, without a new connectToServer() and without a
    // reload.
    saver()->saveWaypoint(w);
    QVERIFY2(!saver()->hasError(), qPrintable(saver()->takeErrorMessage()));
    QCOMPARE(w->state(), int(TLSObject::Unchanged));
    QCOMPARE(column(mHost->rows("PQUSUB1"), "QUWP"), (QStringList{"A", "B", "N1"}));
}

// Saves a route with two via points and its reverse, reads both back, then swaps the via points
// and checks that the new order replaces the old one.
void tst_TLSDataSaver::routeInsertAndNewPointOrder()
{
    startHost();
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q1"}})});
    QList<Row> placements;
    // The end points have QUARWP N and the points passed on the way have G.
    for (const auto &p : QList<QPair<QString, QString>>{{"A", "N"}, {"B", "N"}, {"X", "G"}, {"Y", "G"}})
        placements << lt("QU", {{"QUQU", "Q1"}, {"QUWP", p.first}, {"QUARWP", p.second}});
    mHost->setRows(QStringLiteral("PQUSUB1"), placements);
    Quadrant *q = reload();
    QVERIFY(q);
    // Captures q by reference, so after the reload below it finds the waypoints of the new model
    // and not those of the discarded one.
    auto at = [&q](const char *key) { return q->waypoint(QLatin1String(key)); };
    Route *r = route(q, {at("A"), at("X"), at("Y"), at("B")});
    r->setLength(12.5);
    r->setDescription(QStringLiteral("hin"));
    std::unique_ptr<TransportMean> stap(mean(QStringLiteral("STAP"), 150));
    std::unique_ptr<TransportMean> fork(mean(QStringLiteral("FORK"), 60));
    r->addTransportMean(stap.get(), true);
    // The two directions get different transport means, so a mix-up between them shows in the
    // rows.
    r->reverseRoute()->addTransportMean(fork.get(), true);
    r->reverseRoute()->setActive(false);
    saver()->saveRoute(r);
    QVERIFY2(!saver()->hasError(), qPrintable(saver()->takeErrorMessage()));
    for (Route *each : {r, r->reverseRoute()}) {
        QCOMPARE(each->state(), int(TLSObject::Unchanged));
        for (TransportMean *entry : each->transportMeans())
            QCOMPARE(entry->state(), int(TLSObject::Unchanged));
    }
    const QList<Row> routes = mHost->rows("PTLSTRE");
    // Each direction has one row with an empty TSTPMI for the route itself and one more for each
    // transport mean. The route's own fields are therefore read below with TSTPMI "".
    QCOMPARE(column(routes, "TSTPMI", {{"TSVWP", "A"}, {"TSNWP", "B"}, {"TSSID1", "Q1"}}), (QStringList{"", "STAP"}));
    QCOMPARE(column(routes, "TSTPMI", {{"TSVWP", "B"}, {"TSNWP", "A"}}), (QStringList{"", "FORK"}));
    // The length 12.5 is written with three decimals.
    QCOMPARE(column(routes, "TSWSTR", {{"TSVWP", "A"}, {"TSTPMI", ""}}), QStringList{"12.500"});
    QCOMPARE(column(routes, "TSIAKZ", {{"TSVWP", "A"}, {"TSTPMI", ""}}), QStringList{""});
    // "1" marks the inactive direction; the active one has an empty field.
    QCOMPARE(column(routes, "TSIAKZ", {{"TSVWP", "B"}, {"TSTPMI", ""}}), QStringList{"1"});
    const QList<Row> vias = mHost->rows("PTLSUB1");
    // Via points are numbered from 1 in the direction of travel, without the end points. From A to
    // B, X is 1 and Y is 2; from B to A, Y is 1.
    QCOMPARE(column(vias, "TSVIAP", {{"TSVWP", "A"}, {"TSTSNR", "1"}}), QStringList{"X"});
    QCOMPARE(column(vias, "TSVIAP", {{"TSVWP", "A"}, {"TSTSNR", "2"}}), QStringList{"Y"});
    QCOMPARE(column(vias, "TSVIAP", {{"TSVWP", "B"}, {"TSTSNR", "1"}}), QStringList{"Y"});

    q = reload();
    // A route is found by the keys of its start and end point put together.
    Route *ab = q->route(QStringLiteral("AB"));
    QVERIFY(ab);
    QCOMPARE(keys(ab->waypoints()), (QStringList{"A", "X", "Y", "B"}));
    QCOMPARE(keys(ab->reverseRoute()->waypoints()), (QStringList{"B", "Y", "X", "A"}));
    QCOMPARE(ab->transportMean(QStringLiteral("STAP"))->rating(), 150);
    QVERIFY(!ab->reverseRoute()->isActive());

    // A changed point list is stored in its new order.
    ab->setWaypoints({at("A"), at("Y"), at("X"), at("B")});
    // The test sets and marks the reverse itself, in the opposite order.
    ab->reverseRoute()->setWaypoints({at("B"), at("X"), at("Y"), at("A")});
    ab->setState(TLSObject::Modified);
    ab->reverseRoute()->setState(TLSObject::Modified);
    saver()->saveRoute(ab);
    QVERIFY2(!saver()->hasError(), qPrintable(saver()->takeErrorMessage()));
    // Two via points in two directions make four rows, so the old ones were replaced.
    QCOMPARE(mHost->rows("PTLSUB1").size(), 4);
    q = reload();
    ab = q->route(QStringLiteral("AB"));
    QVERIFY(ab);
    QCOMPARE(keys(ab->waypoints()), (QStringList{"A", "Y", "X", "B"}));
    QCOMPARE(keys(ab->reverseRoute()->waypoints()), (QStringList{"B", "X", "Y", "A"}));
}

// Deleting AB has to take its reverse, all transport mean rows and the via points, but nothing of
// AC, which has the same start point and the same via point.
void tst_TLSDataSaver::routeDelete()
{
    startHost();
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q1"}})});
    QList<Row> placements;
    for (const char *p : {"A", "B", "C", "X"})
        placements << lt("QU", {{"QUQU", "Q1"}, {"QUWP", p}, {"QUARWP", QLatin1String(p) == "X" ? "G" : "N"}});
    mHost->setRows(QStringLiteral("PQUSUB1"), placements);
    // An empty mean gives the row of the route itself, a name gives a transport mean on it.
    auto row = [](const QString &from, const QString &to, const QString &mean) {
        return lt("TS", {{"TSSID1", "Q1"}, {"TSVWP", from}, {"TSNWP", to}, {"TSTPMI", mean}});
    };
    mHost->setRows(QStringLiteral("PTLSTRE"), {row("A", "B", ""), row("A", "B", "STAP"), row("B", "A", ""),
                                               row("B", "A", "FORK"), row("A", "C", ""), row("A", "C", "STAP")});
    auto via = [](const QString &from, const QString &to, const QString &number) {
        return lt("TS", {{"TSSID1", "Q1"}, {"TSVWP", from}, {"TSNWP", to}, {"TSVIAP", "X"}, {"TSTSNR", number}});
    };
    mHost->setRows(QStringLiteral("PTLSUB1"), {via("A", "B", "1"), via("B", "A", "1"), via("A", "C", "1")});
    Quadrant *q = reload();
    QVERIFY(q);
    Route *ab = q->route(QStringLiteral("AB"));
    QVERIFY(ab);
    saver()->deleteRoute(ab);
    QVERIFY2(!saver()->hasError(), qPrintable(saver()->takeErrorMessage()));
    // Of six rows the four between A and B are gone. The two left are the AC route and its STAP
    // entry.
    QCOMPARE(column(mHost->rows("PTLSTRE"), "TSNWP"), (QStringList{"C", "C"}));
    QCOMPARE(column(mHost->rows("PTLSUB1"), "TSNWP"), QStringList{"C"});
    // The model is the caller's business.
    QCOMPARE(q->route(QStringLiteral("AB")), ab);
}

void tst_TLSDataSaver::routeSaveThenDelete()
{
    // What a save writes, the deletes find again: one entry, then the route with its reverse and
    // via points, while a neighbouring route of the same start point stays.
    startHost();
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q1"}})});
    QList<Row> placements;
    for (const auto &p : QList<QPair<QString, QString>>{{"A", "N"}, {"B", "N"}, {"C", "N"}, {"X", "G"}})
        placements << lt("QU", {{"QUQU", "Q1"}, {"QUWP", p.first}, {"QUARWP", p.second}});
    mHost->setRows(QStringLiteral("PQUSUB1"), placements);
    // The neighbour AC is stored in both directions, as two rows without transport means or via
    // points.
    mHost->setRows(QStringLiteral("PTLSTRE"), {lt("TS", {{"TSSID1", "Q1"}, {"TSVWP", "A"}, {"TSNWP", "C"}, {"TSTPMI", ""}}),
                                               lt("TS", {{"TSSID1", "Q1"}, {"TSVWP", "C"}, {"TSNWP", "A"}, {"TSTPMI", ""}})});
    Quadrant *q = reload();
    QVERIFY(q);
    auto at = [&q](const char *key) { return q->waypoint(QLatin1String(key)); };
    Route *r = route(q, {at("A"), at("X"), at("B")});
    std::unique_ptr<TransportMean> stap(mean(QStringLiteral("STAP"), 150));
    std::unique_ptr<TransportMean> fork(mean(QStringLiteral("FORK"), 60));
    // A second FORK for the reverse, so that deleting the one from A to B can be told from
    // deleting both.
    std::unique_ptr<TransportMean> back(mean(QStringLiteral("FORK"), 70));
    r->addTransportMean(stap.get(), true);
    r->addTransportMean(fork.get(), true);
    r->reverseRoute()->addTransportMean(back.get(), true);
    saver()->saveRoute(r);
    QVERIFY2(!saver()->hasError(), qPrintable(saver()->takeErrorMessage()));
    // Two rows of the neighbour, then two for the new route and its reverse and three for their
    // transport means.
    QCOMPARE(mHost->rows("PTLSTRE").size(), 2 + 5);
    // X is stored once per direction.
    QCOMPARE(mHost->rows("PTLSUB1").size(), 2);

    saver()->deleteRouteTransportMean(r, fork.get());
    QVERIFY2(!saver()->hasError(), qPrintable(saver()->takeErrorMessage()));
    QCOMPARE(column(mHost->rows("PTLSTRE"), "TSTPMI", {{"TSVWP", "A"}, {"TSNWP", "B"}}), (QStringList{"", "STAP"}));
    // The reverse keeps its FORK, so removing an entry affects one direction, while deleteRoute()
    // below takes both.
    QCOMPARE(column(mHost->rows("PTLSTRE"), "TSTPMI", {{"TSVWP", "B"}, {"TSNWP", "A"}}), (QStringList{"", "FORK"}));

    saver()->deleteRoute(r);
    QVERIFY2(!saver()->hasError(), qPrintable(saver()->takeErrorMessage()));
    // What remains are the neighbour's two rows, one starting at A and one at C.
    QCOMPARE(column(mHost->rows("PTLSTRE"), "TSVWP"), (QStringList{"A", "C"}));
    QVERIFY(mHost->rows("PTLSUB1").isEmpty());
}

// Deletes Q1 with its placements, racks and routes. A also stands on Q2 and B doesn't, so the two
// show which rows belong to a quadrant and which are shared through the waypoint key.
void tst_TLSDataSaver::quadrantDelete()
{
    startHost();
    mHost->setRows(QStringLiteral("PQUSTAM"), {lt("QU", {{"QUQU", "Q1"}}), lt("QU", {{"QUQU", "Q2"}})});
    mHost->setRows(QStringLiteral("PQUSUB1"), {lt("QU", {{"QUQU", "Q1"}, {"QUWP", "A"}}),
                                               lt("QU", {{"QUQU", "Q1"}, {"QUWP", "B"}}),
                                               lt("QU", {{"QUQU", "Q2"}, {"QUWP", "A"}})});
    // Both rows carry Q1, yet just B's may go, because A is still placed on Q2.
    mHost->setRows(QStringLiteral("PWPSUB1"), {lt("WP", {{"WPWP", "A"}, {"WPWPID1", "Q1"}, {"WPTPMI", "STAP"}}),
                                               lt("WP", {{"WPWP", "B"}, {"WPWPID1", "Q1"}, {"WPTPMI", "STAP"}})});
    auto rack = [](const QString &waypoint, const QString &quadrant, const QString &number) {
        return lt("WP", {{"WPWP", waypoint}, {"WPWPID1", quadrant}, {"WPTTLS", "1"}, {"WPREG", number},
                         {"WPORT", "L1"}, {"WPBER", "B1"}});
    };
    // Racks belong to one quadrant: 1 and 3 go with Q1, and rack 2 of the same waypoint A stays
    // with Q2.
    mHost->setRows(QStringLiteral("PWPSTAM"), {rack("A", "Q1", "1"), rack("A", "Q2", "2"), rack("B", "Q1", "3")});
    mHost->setRows(QStringLiteral("PTLSTRE"),
                   {lt("TS", {{"TSSID1", "Q1"}, {"TSVWP", "A"}, {"TSNWP", "B"}, {"TSTPMI", ""}}),
                    lt("TS", {{"TSSID1", "Q1"}, {"TSVWP", "B"}, {"TSNWP", "A"}, {"TSTPMI", ""}})});
    Quadrant *q = reload();
    QVERIFY(q);
    // The two rows of opposite direction make one route with its reverse.
    QCOMPARE(q->routes().size(), 1);
    saver()->deleteQuadrant(q);
    QVERIFY2(!saver()->hasError(), qPrintable(saver()->takeErrorMessage()));
    QCOMPARE(column(mHost->rows("PQUSTAM"), "QUQU"), QStringList{"Q2"});
    QCOMPARE(column(mHost->rows("PQUSUB1"), "QUQU"), QStringList{"Q2"});
    QCOMPARE(column(mHost->rows("PWPSTAM"), "WPREG"), QStringList{"2"});
    // A's transport means stay for its twin on Q2.
    QCOMPARE(column(mHost->rows("PWPSUB1"), "WPWP"), QStringList{"A"});
    QVERIFY(mHost->rows("PTLSTRE").isEmpty());
}

QTEST_MAIN(tst_TLSDataSaver)
#include "tst_tlsdatasaver.moc"
