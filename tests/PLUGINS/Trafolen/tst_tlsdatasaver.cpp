// The host write layer: insert, update and delete documents, and the check of the host's reply
// with the error state the callers read.
#include "tlsdatasaver.h"
#include "tlsdatastore.h"
#include "trafolenfixture.h"

#include <QTextStream>
#include <QtTest>

using namespace TrafolenTest;

namespace {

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

COMSRVData reply(const QByteArray &data, bool transportError = false)
{
    COMSRVData r{COMData(data)};
    if (transportError) {
        r.setDataStates(COMDataContainer::DataError | COMDataContainer::DataTimeout);
        r.setMessage(QStringLiteral("Timeout after 10000 ms"));
    }
    return r;
}

} // namespace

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

private:
    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<TLSDataStore> mStore;
};

void tst_TLSDataSaver::init()
{
    mConfigs = std::make_unique<Configs>();
    mStore = std::make_unique<TLSDataStore>();
}

void tst_TLSDataSaver::cleanup()
{
    mStore.reset();
    mConfigs.reset();
}

void tst_TLSDataSaver::builders_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("body");
    const QByteArray options = QByteArray(19, ' ') + "001002";
    QTest::newRow("an insert holds its row inside INPUT-TAB")
        << "insert" << "PQUSTAM" << "LGPGM2715" << "WRITEPGM" << "de"
        << QByteArray("<OPTIONS>" + options + "</OPTIONS><DBFILE>PQUSTAM</DBFILE><LANGUAGE>DEU</LANGUAGE>"
                      "<INPUT-TAB><INPUT-REC><QUBEZ>Nord</QUBEZ><QUQU>Q001</QUQU></INPUT-REC></INPUT-TAB>");
    QTest::newRow("an update of a route lists its seven fields in 70 characters")
        << "update" << "PTLSTRE" << "LGPGM2712" << "UPDPGM" << "de"
        << QByteArray("<OPTIONS>" + options + "</OPTIONS><DBFILE>PTLSTRE</DBFILE><LANGUAGE>DEU</LANGUAGE>"
                      "<INPUT-REC><QUBEZ>Nord</QUBEZ><QUQU>Q001</QUQU></INPUT-REC><UPDFLD-REC>TSSID2    TSIAKZ    "
                      "TSWSTR    TSTPMI    TSBEM     TSOFFS    TSBEWE    </UPDFLD-REC>");
    QTest::newRow("an update of a quadrant lists two fields in 20 characters")
        << "update" << "PQUSTAM" << "LGPGM2712" << "UPDPGM" << "de"
        << QByteArray("<OPTIONS>" + options + "</OPTIONS><DBFILE>PQUSTAM</DBFILE><LANGUAGE>DEU</LANGUAGE>"
                      "<INPUT-REC><QUBEZ>Nord</QUBEZ><QUQU>Q001</QUQU></INPUT-REC>"
                      "<UPDFLD-REC>QUBEZ     QUBILD    </UPDFLD-REC>");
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
    mConfigs->general->setValue(QStringLiteral("General/Language"), QStringLiteral("de"));
    TLSDataSaver *saver = mStore->dataSaver();
    const TLSDataSaver::FieldMap row{{"QUQU", "Q001"}, {"QUBEZ", "Nord"}};
    COMSRVData request = kind == QLatin1String("insert")   ? saver->buildWriteRequest(table, "001002", row)
                         : kind == QLatin1String("update") ? saver->buildUpdateRequest(table, "001002", row)
                                                           : saver->buildDeleteRequest(table, row);
    const QDomElement element = request.getRequestElement();
    QCOMPARE(element.attribute(QStringLiteral("pgm")), program);
    QCOMPARE(element.attribute(QStringLiteral("func")), function);
    QCOMPARE(element.attribute(QStringLiteral("version")), QStringLiteral("V01R01M01"));
    // Insert and update send the language as stored.
    QCOMPARE(element.attribute(QStringLiteral("language")), language);
    QCOMPARE(childrenText(element), body);
}

void tst_TLSDataSaver::checkReturnXML_data()
{
    QTest::addColumn<QList<QByteArray>>("replies"); // "!" in front: a transport failure
    QTest::addColumn<QList<bool>>("results");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QString>("text");
    const QByteArray a = "<Response><ERROR><TXT-USER>Satz gesperrt</TXT-USER></ERROR></Response>";
    const QByteArray b = "<Response><ERROR><TXT-USER>Feld falsch</TXT-USER></ERROR></Response>";
    QTest::newRow("an error with its text sets flag and text") << QList<QByteArray>{a} << QList<bool>{false} << true
                                                               << "Satz gesperrt";
    QTest::newRow("two replies of one operation append line by line")
        << QList<QByteArray>{a, b} << QList<bool>{false, false} << true << "Satz gesperrt\nFeld falsch";
    QTest::newRow("two texts after one error: the second replaces the first")
        << QList<QByteArray>{"<Response><ERROR><TXT-USER>eins</TXT-USER><TXT-USER>zwei</TXT-USER></ERROR></Response>"}
        << QList<bool>{false} << true << "zwei";
    QTest::newRow("a records report is a success and stays readable")
        << QList<QByteArray>{"<Response><ERROR><TXT-USER>3 RECORDS ALTOGETHER</TXT-USER></ERROR></Response>"}
        << QList<bool>{true} << false << "3 RECORDS ALTOGETHER";
    QTest::newRow("an error without text sets only the flag")
        << QList<QByteArray>{"<Response><ERROR/></Response>"} << QList<bool>{false} << true << "";
    QTest::newRow("a text without error is no error")
        << QList<QByteArray>{"<Response><TXT-USER>fine</TXT-USER></Response>"} << QList<bool>{true} << false << "";
    QTest::newRow("an empty reply after the last attempt is a failure")
        << QList<QByteArray>{"<KRTSRVRQS jobtype=\"CLD\"></KRTSRVRQS>"} << QList<bool>{false} << true
        << "No answer from the host server.";
    QTest::newRow("a transport failure carries the channel's text")
        << QList<QByteArray>{"!"} << QList<bool>{false} << true << "Timeout after 10000 ms";
    QTest::newRow("a plain success") << QList<QByteArray>{"<Response><RETCODE/></Response>"} << QList<bool>{true}
                                     << false << "";
}

void tst_TLSDataSaver::checkReturnXML()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QList<bool>, results);
    QFETCH(bool, flag);
    QFETCH(QString, text);
    TLSDataSaver saver(mStore.get());
    QList<bool> got;
    for (const QByteArray &data : replies) {
        COMSRVData r = data == "!" ? reply(QByteArray(), true) : reply(data);
        got << saver.checkReturnXML(r);
    }
    QCOMPARE(got, results);
    QCOMPARE(saver.hasError(), flag);
    QCOMPARE(saver.takeErrorMessage(), text);
}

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
    QVERIFY(!saver.hasError());
}

QTEST_MAIN(tst_TLSDataSaver)
#include "tst_tlsdatasaver.moc"
