// The server connection test dialog against the host simulator: the "TESTMODE" exchange and the
// lines it lists, offscreen.

#include "defaultcominstance.h"
#include "multicomuixml.h"
#include "multiservercomtestdlg.h"
#include "screenrequesttestsupport.h"

#include <QApplication>
#include <QListWidget>
#include <QTranslator>
#include <QtTest>
#include "testsupport.h"

using namespace ScreenRequestTest;
using ZavHostSim::ScreenAnswer;
using ZavHostSim::ScreenHost;
using ZavHostSim::ScreenRequest;

namespace {

// Knows one translation, the id PGM4125 in the dialog's own context. For other text it returns a
// null QString, which makes Qt ask the next translator and in the end show the source text itself.
class DialogTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (QByteArray(context) == "MultiserverComTestDlg" && QByteArray(sourceText) == "PGM4125")
            return QStringLiteral("Server antwortet");
        return QString();
    }
    // The base class counts as empty while no catalogue is loaded, and Qt then does not announce a
    // new language on installation. The answer here comes from translate(), so the translator has
    // to say that it holds something.
    bool isEmpty() const override { return false; }
};

QStringList lines(MultiserverComTestDlg &dialog)
{
    QStringList out;
    for (int i = 0; i < dialog.getList()->count(); ++i)
        out << dialog.getList()->item(i)->text();
    return out;
}

} // namespace

// Fixture with a simulated host per test function and data row: init() starts a new one and
// cleanup() drops it, so requestCount() begins at zero each time.
class TestMultiserverComTestDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runsTheTestModeExchange();
    void listsTheHostsMessagesByKind();
    void sendsNothingWithoutHostOrPort_data();
    void sendsNothingWithoutHostOrPort();
    void portThatIsNoNumberStillTests();

private:
    std::unique_ptr<ScreenHost> mHost;
};

void TestMultiserverComTestDlg::init()
{
    mHost = std::make_unique<ScreenHost>();
    // When the host does not start, the failed check in init() keeps the test function from
    // running. The tests ask mHost->port() for the port in use.
    QVERIFY(mHost->start(0, true));
}

void TestMultiserverComTestDlg::cleanup()
{
    mHost.reset();
}

void TestMultiserverComTestDlg::runsTheTestModeExchange()
{
    const QString port = QString::number(mHost->port());
    MultiserverComTestDlg dialog(QStringLiteral("127.0.0.1"), port, false);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("PGM4124"));
    QCOMPARE(dialog.size(), QSize(501, 353));
    dialog.open();
    QVERIFY(dialog.isVisible());
    // QDialog::open() would make the dialog window modal; this dialog has to stay non-modal.
    QVERIFY(!dialog.isModal());
    // Compared before any waiting: the reply needs the event loop, so just the line written by
    // open() itself can be there.
    QCOMPARE(lines(dialog), QStringList({"Connecting to 127.0.0.1:" + port + "..."}));

    ZAV_TRY_COMPARE(lines(dialog).size(), 3);
    QCOMPARE(lines(dialog).mid(1), QStringList({"Host reachable", "Test telegram V01R01M01"}));
    QCOMPARE(mHost->requestCount(), 1);
    const ScreenRequest sent = mHost->requests().at(0);
    QVERIFY(sent.rawTelegram);
    // Names are padded with blanks to ten characters and the version takes nine, which gives 10 +
    // 10 + 9 + 10 = 39 bytes.
    QCOMPARE(sent.header, QByteArray("TESTMODE  TESTMODE  V01R01M01TESTMODE  "));

    // Its own queue: the process's default one is neither used nor made.
    QVERIFY(dialog.getQueue());
    QVERIFY(!GetDefaultComInstance()->getMultiCOMUIXML());
    QCOMPARE(dialog.getQueue()->getConversations().size(), 1);

    // The end of the connection adds no line.
    ZAV_TRY_COMPARE(dialog.getQueue()->getConversations().at(0)->getUsedState(), COMUIXML::Free);
    // Counted again only after the conversation is free, since a line added on disconnecting would
    // come later than the first three.
    QCOMPARE(lines(dialog).size(), 3);
}

void TestMultiserverComTestDlg::listsTheHostsMessagesByKind()
{
    DialogTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Nine documents go out and five leave a line: Info, Warning, Fatal, Error and Debug.
    // Confirmation, NoData, the sub-service document and Exit are passed over in silence.
    mHost->setResponder([](const ScreenRequest &) {
        return ScreenAnswer::screens({
            ScreenHost::controlXml(QStringLiteral("Info"), QStringLiteral("reachable"), QStringLiteral("PGM4125")),
            ScreenHost::controlXml(QStringLiteral("Confirmation"), QStringLiteral("confirmed")),
            ScreenHost::controlXml(QStringLiteral("NoData"), QStringLiteral("nothing")),
            ScreenHost::document(ScreenHost::subServiceXml(QStringLiteral("X"), QByteArray())),
            ScreenHost::controlXml(QStringLiteral("Warning"), QStringLiteral("careful"), QStringLiteral("PGM9999")),
            ScreenHost::controlXml(QStringLiteral("Fatal"), QStringLiteral("dead")),
            ScreenHost::controlXml(QStringLiteral("Error"), QStringLiteral("bad")),
            ScreenHost::controlXml(QStringLiteral("Debug"), QStringLiteral("detail")),
            ScreenHost::controlXml(QStringLiteral("Exit"), QStringLiteral("bye")),
        });
    });
    MultiserverComTestDlg dialog(QStringLiteral("127.0.0.1"), QString::number(mHost->port()), false);
    dialog.open();
    // A translated message id shows the translation, an untranslated one the host's text.
    ZAV_TRY_COMPARE(lines(dialog).mid(1), QStringList({"Server antwortet", "careful", "dead", "bad", "detail"}));
    ZAV_TRY_COMPARE(dialog.getQueue()->getConversations().at(0)->getUsedState(), COMUIXML::Free);
    // The "Connecting to" line and the five messages.
    QCOMPARE(lines(dialog).size(), 6);
    QCoreApplication::removeTranslator(&translator);
}

void TestMultiserverComTestDlg::sendsNothingWithoutHostOrPort_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("withPort");
    QTest::newRow("no host") << "" << true;
    QTest::newRow("no port") << "127.0.0.1" << false;
}

void TestMultiserverComTestDlg::sendsNothingWithoutHostOrPort()
{
    QFETCH(QString, host);
    QFETCH(bool, withPort);
    MultiserverComTestDlg dialog(host, withPort ? QString::number(mHost->port()) : QString(), false);
    dialog.open();
    QVERIFY(dialog.isVisible());
    // Runs the event loop for a moment. Without it a request could still be under way, and the
    // zero counts below would prove nothing.
    QTest::qWait(100);
    QCOMPARE(dialog.getList()->count(), 0);
    // The queue is made for a test that really starts, not when the dialog is constructed or
    // shown.
    QVERIFY(!dialog.getQueue());
    QCOMPARE(mHost->requestCount(), 0);

    // With the connection data completed the test runs.
    dialog.setConnectionInfo(QStringLiteral("127.0.0.1"), QString::number(mHost->port()), false);
    // The dialog is still visible from the first open(); calling it again is what starts the test.
    dialog.open();
    ZAV_TRY_COMPARE(mHost->requestCount(), 1);
}

void TestMultiserverComTestDlg::portThatIsNoNumberStillTests()
{
    // The timeout is static and so outlives this dialog; the last line of the test sets it to
    // 30000 for whatever runs next.
    MultiserverComTestDlg::setRequestTimeout(2000);
    MultiserverComTestDlg dialog(QStringLiteral("127.0.0.1"), QStringLiteral("port"), false);
    dialog.open();
    // The port is listed as it was typed, although the text converts to the number 0.
    QCOMPARE(lines(dialog), QStringList({"Connecting to 127.0.0.1:port..."}));
    // Port 0 cannot be reached: the failure is listed.
    ZAV_TRY_COMPARE(lines(dialog).size(), 2);
    QVERIFY(!lines(dialog).at(1).isEmpty());
    MultiserverComTestDlg::setRequestTimeout(30000);
}

QTEST_MAIN(TestMultiserverComTestDlg)
#include "tst_multiservercomtestdlg.moc"
