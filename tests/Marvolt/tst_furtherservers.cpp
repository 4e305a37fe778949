// The further servers of a profile: the migration of older keys, and the request to the host
// through the process's screen-request pool against the host simulator on loopback, with the
// merge of its list into the paths the user did not enter by hand.

#include "startcentretestsupport.h"

#include "defaultcominstance.h"
#include "demohost.h"
#include "multicomuixml.h"
#include "screenhost.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QtTest>
#include "testsupport.h"

using StartCentreTest::Installation;
using namespace ZavHostSim;

namespace {

// Builds a host reply whose rows are pairs of server id and path. The default container name is
// the one the profile merges; merge_data() passes another to get a reply that is ignored.
QByteArray serverList(const QList<QStringList> &rows, const QString &name = QStringLiteral("EXTSRV_SFL"))
{
    return ScreenHost::document(ScreenHost::subServiceXml(
        QStringLiteral("LGPGM2753"),
        ScreenHost::dataContainerXml(name, {QStringLiteral("SERVER"), QStringLiteral("PATH")}, rows)));
}

// "path|custom" of each further server; "-" when neither key is there.
QStringList entries(Profile &profile)
{
    // The list follows the order of getFurtherServerIds(), on which the expected lists of all the
    // tests rely: KRTWIKI, QANHUB, LOGCOLAPP, LOGCOLDTA.
    QStringList list;
    ZAVConfig *config = Marvolt::getGlobalConfig();
    for (const QString &id : Profile::getFurtherServerIds()) {
        const QString key = profile.getProfileKey() + QStringLiteral("Server/") + id;
        // Tells "never written" from "written but empty": a server without keys gives "-", one
        // with an empty path and the mark false gives "|false".
        if (!config->contains(key + QStringLiteral("/Path")) && !config->contains(key + QStringLiteral("/CustomEntry")))
            list << QStringLiteral("-");
        else
            list << profile.getServerPath(id) + QLatin1Char('|') + profile.getServerCustomEntry(id);
    }
    return list;
}

} // namespace

// Qt Test runs the slots in the order of their declaration. That order matters, because the first
// request makes a pool that lasts until cleanupTestCase(), while the installation is new for each
// test and data row.
class TestFurtherServers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void migration_data();
    void migration();
    // Runs first: the process has no pool yet.
    void withoutHostNoPoolNoRequest();
    void firstRequestMakesThePoolAndMerges();
    void merge_data();
    void merge();
    void eachProfileAsksItsOwnHost();
    void olderReplyIgnored();
    void demoHostAnswers();

private:
    std::unique_ptr<Profile> makeProfile(const QString &id, quint16 port);
    bool runRequest(Profile &profile);

    std::unique_ptr<Installation> mInstallation;
    ScreenHost mHost;
    // Counts the LGPGM2753 requests since init(); the value before each increment is the number
    // passed to mAnswer.
    QAtomicInt mAnswered;
    // Left empty, the host replies with a server list without rows.
    std::function<QByteArray(int number)> mAnswer;
};

void TestFurtherServers::initTestCase()
{
    QVERIFY(mHost.start(0, true));
    mHost.setResponder([this](const ScreenRequest &request) {
        // A request for another program gets an error and does not advance the counter, so it
        // cannot shift the numbering of the replies.
        if (request.program != QLatin1String("LGPGM2753"))
            return ScreenAnswer::control(QStringLiteral("Error"), QStringLiteral("unknown program"));
        const int number = mAnswered.fetchAndAddOrdered(1);
        return ScreenAnswer::screen(mAnswer ? mAnswer(number) : serverList({}));
    });
}

void TestFurtherServers::cleanupTestCase()
{
    // There is no pool when the selected tests made no request, for example when only migration()
    // was run.
    if (QPointer<MultiCOMUIXML> pool = GetDefaultComInstance()->getMultiCOMUIXML()) {
        // The spy is set up before the shutdown starts, since the signal may come during the call
        // itself. In that case wait() would wait for a second signal, so the count is checked
        // first.
        QSignalSpy finished(pool.data(), &MultiCOMUIXML::shutdownFinished);
        GetDefaultComInstance()->shutdownMultiCOMUIXML();
        QVERIFY(finished.count() > 0 || finished.wait(20000));
        delete pool.data();
    }
    mHost.stop();
}

void TestFurtherServers::init()
{
    mInstallation = std::make_unique<Installation>();
    // The request counts checked in the tests start from here; the responder from initTestCase()
    // stays in force.
    mHost.clear();
    mAnswered = 0;
    mAnswer = nullptr;
}

void TestFurtherServers::cleanup()
{
    // Must happen here and not be left to the next init(): make_unique would build the new
    // installation before the assignment destroyed the old one, whose destructor would then clear
    // the global settings just made.
    mInstallation.reset();
}

std::unique_ptr<Profile> TestFurtherServers::makeProfile(const QString &id, quint16 port)
{
    auto profile = std::make_unique<Profile>(id, nullptr);
    // Port 0 stands for a profile without a host: neither host nor port is set.
    if (port) {
        profile->setServerHost(QStringLiteral("127.0.0.1"));
        profile->setServerPort(QString::number(port));
    }
    return profile;
}

// Waits for the pool's first reply to that request (the host's hang-up may follow as a control).
bool waitForReply(const QUuid &id)
{
    MultiCOMUIXML *pool = GetDefaultComInstance()->getMultiCOMUIXML();
    // A null id means that the profile sent nothing, so the wait ends at once instead of running
    // into the deadline.
    if (!pool || id.isNull())
        return false;
    bool seen = false;
    QObject guard;
    // Call this before the event loop runs again after the request, or the reply could pass
    // unseen. Tests read the merged paths right afterwards, which relies on the profile having
    // been connected earlier: Qt calls direct slots in the order of connection. The guard ends the
    // connection on return, so the lambda cannot touch "seen" after its life.
    QObject::connect(pool, &MultiCOMUIXML::responseCOMUIXML, &guard, [&seen, id](COMUIXMLData response) {
        if (response.getUuid() == id)
            seen = true;
    });
    QDeadlineTimer deadline(20000);
    while (!seen && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    return seen;
}

// False means either that no request went out or that no reply came within 20 seconds.
bool TestFurtherServers::runRequest(Profile &profile)
{
    profile.requestExternalServers();
    return waitForReply(profile.getPendingServerRequest());
}

void TestFurtherServers::migration_data()
{
    QTest::addColumn<QVariantMap>("old");
    QTest::addColumn<QStringList>("expected"); // KRTWIKI, QANHUB, LOGCOLAPP, LOGCOLDTA
    QTest::addColumn<bool>("oldKeysGone");

    // The HTTP server keys have no successor among the four servers: they vanish although their
    // values were the user's own, and all four entries read "|false".
    QTest::newRow("the wiki template and an empty port are an old default")
        << QVariantMap{{"Server/WikiSrvHost", "http://<server>/krtwiki/"}, {"Server/WikiSrvPort", ""},
                       {"Server/HTTPSrvHost", "http://old/"}, {"Server/HTTPSrvPort", "80"}}
        << QStringList{"|false", "|false", "|false", "|false"} << true;
    QTest::newRow("an own wiki address with port 8080 is the user's")
        << QVariantMap{{"Server/WikiSrvHost", "http://wiki.hall/krtwiki/"}, {"Server/WikiSrvPort", "8080"}}
        << QStringList{"http://wiki.hall:8080/krtwiki/|true", "|false", "|false", "|false"} << true;
    QTest::newRow("a port of 0 adds no port")
        << QVariantMap{{"Server/WikiSrvHost", "http://wiki.hall/"}, {"Server/WikiSrvPort", "0"}}
        << QStringList{"http://wiki.hall/|true", "|false", "|false", "|false"} << true;
    // The wiki key is present though empty because its presence is what sets the migration going,
    // as the last row shows from the other side.
    QTest::newRow("an own portal with its port is the user's")
        << QVariantMap{{"Server/WikiSrvHost", ""}, {"Server/QANSrvHost", "qvp://portal/"}, {"Server/QANSrvPort", "4747"}}
        << QStringList{"|false", "qvp://portal:4747/|true", "|false", "|false"} << true;
    QTest::newRow("the portal template alone is an old default")
        << QVariantMap{{"Server/WikiSrvHost", ""}, {"Server/QANSrvHost", "qvp://<server>/"}}
        << QStringList{"|false", "|false", "|false", "|false"} << true;
    QTest::newRow("log collector servers have no template")
        << QVariantMap{{"Server/WikiSrvHost", ""}, {"Server/LogCollectAppSrvHost", "http://app/"},
                       {"Server/LogCollectDBSrvHost", "http://db/"}, {"Server/LogCollectDBSrvPort", "1521"}}
        << QStringList{"|false", "|false", "http://app/|true", "http://db:1521/|true"} << true;
    // The counterpart to the other rows: the portal keys stay where they are and no new key is
    // written, hence "-" four times.
    QTest::newRow("without the old wiki key nothing moves")
        << QVariantMap{{"Server/QANSrvHost", "qvp://portal/"}, {"Server/QANSrvPort", "1"}}
        << QStringList{"-", "-", "-", "-"} << false;
}

void TestFurtherServers::migration()
{
    QFETCH(QVariantMap, old);
    QFETCH(QStringList, expected);
    QFETCH(bool, oldKeysGone);

    std::unique_ptr<Profile> profile = makeProfile(QStringLiteral("MIG1"), 0);
    ZAVConfig *config = Marvolt::getGlobalConfig();
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        config->setValue(profile->getProfileKey() + it.key(), it.value());
    profile->migrateServerKeys();
    QCOMPARE(entries(*profile), expected);
    // Each old key must be gone, or in the last row still be there, whatever its value was.
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        QCOMPARE(config->contains(profile->getProfileKey() + it.key()), !oldKeysGone);
    // A second run changes nothing.
    profile->setServerPath(QStringLiteral("KRTWIKI"), QStringLiteral("http://kept/"));
    // The old wiki key no longer exists in the rows that moved, so this run has nothing to start
    // from and must leave the path just set.
    profile->migrateServerKeys();
    if (oldKeysGone)
        QCOMPARE(profile->getServerPath(QStringLiteral("KRTWIKI")), QStringLiteral("http://kept/"));
}

void TestFurtherServers::withoutHostNoPoolNoRequest()
{
    // Holds only as long as no earlier slot has sent a request; migration() before it sends none.
    QVERIFY(!GetDefaultComInstance()->getMultiCOMUIXML());
    std::unique_ptr<Profile> profile = makeProfile(QStringLiteral("NOHOST1"), 0);
    Marvolt::getGlobalConfig()->setValue(profile->getProfileKey() + QStringLiteral("Server/WikiSrvHost"),
                                         QStringLiteral("http://wiki.hall/"));
    // The old wiki key shows that the migration is part of this call and takes place even when
    // there is no host to ask.
    profile->requestExternalServers();
    // The migration ran; nothing was asked, no pool was made.
    QCOMPARE(profile->getServerPath(QStringLiteral("KRTWIKI")), QStringLiteral("http://wiki.hall/"));
    QVERIFY(!GetDefaultComInstance()->getMultiCOMUIXML());
    QVERIFY(profile->getPendingServerRequest().isNull());
    QCOMPARE(mHost.requestCount(), 0);
}

void TestFurtherServers::firstRequestMakesThePoolAndMerges()
{
    std::unique_ptr<Profile> profile = makeProfile(QStringLiteral("FIRST1"), mHost.port());
    mAnswer = [](int) { return serverList({{"KRTWIKI", "http://wiki/krtwiki/"}, {"QANHUB", "qvp://portal/"}}); };
    QVERIFY(runRequest(*profile));
    QVERIFY(GetDefaultComInstance()->getMultiCOMUIXML());
    QCOMPARE(mHost.requestCount(), 1);
    const ScreenRequest request = mHost.requests().first();
    QCOMPARE(request.program, QStringLiteral("LGPGM2753"));
    QCOMPARE(request.format, QStringLiteral("EXTSRV_CTL"));
    QCOMPARE(request.session, QStringLiteral("COMUIXML"));
    QCOMPARE(request.user, QStringLiteral("QUSER"));
    QCOMPARE(request.fields.value(QStringLiteral("EXTSRV")), QStringLiteral("ALL"));
    // The merge writes a path but no custom mark, so nothing follows the bar. The two servers
    // missing from the reply get no keys at all.
    QCOMPARE(entries(*profile), (QStringList{"http://wiki/krtwiki/|", "qvp://portal/|", "-", "-"}));
}

void TestFurtherServers::merge_data()
{
    QTest::addColumn<QVariantMap>("own");  // "<id>/Path" and "<id>/CustomEntry" before
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("expected");

    const QByteArray wikiAndLog = serverList({{"KRTWIKI", "http://wiki/"}, {"LOGCOLAPP", "http://logapp/"}});
    QTest::newRow("both written when neither is the user's")
        << QVariantMap{} << wikiAndLog << QStringList{"http://wiki/|", "-", "http://logapp/|", "-"};
    QTest::newRow("the user's entry keeps its path")
        << QVariantMap{{"LOGCOLAPP/Path", "http://mine/"}, {"LOGCOLAPP/CustomEntry", "true"}} << wikiAndLog
        << QStringList{"http://wiki/|", "-", "http://mine/|true", "-"};
    QTest::newRow("a custom mark of FALSE or 0 counts as none")
        << QVariantMap{{"KRTWIKI/Path", "http://a/"}, {"KRTWIKI/CustomEntry", "FALSE"},
                       {"LOGCOLAPP/Path", "http://b/"}, {"LOGCOLAPP/CustomEntry", "0"}}
        << wikiAndLog << QStringList{"http://wiki/|FALSE", "-", "http://logapp/|0", "-"};
    QTest::newRow("ids in other case and unknown ids change nothing")
        << QVariantMap{{"KRTWIKI/Path", "http://a/"}}
        << serverList({{"krtwiki", "http://lower/"}, {"PORTAL", "http://other/"}, {"QanHub", "qvp://x/"}})
        << QStringList{"http://a/|", "-", "-", "-"};
    QTest::newRow("an empty path clears a path that is not the user's")
        << QVariantMap{{"LOGCOLDTA/Path", "http://db/"}, {"LOGCOLDTA/CustomEntry", "false"}}
        << serverList({{"LOGCOLDTA", ""}}) << QStringList{"-", "-", "-", "|false"};
    QTest::newRow("a reply without the server list is ignored")
        << QVariantMap{{"KRTWIKI/Path", "http://a/"}}
        << serverList({{"KRTWIKI", "http://wiki/"}}, QStringLiteral("OTHER_SFL")) << QStringList{"http://a/|", "-", "-", "-"};
}

void TestFurtherServers::merge()
{
    QFETCH(QVariantMap, own);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, expected);

    std::unique_ptr<Profile> profile = makeProfile(QStringLiteral("MERGE1"), mHost.port());
    // The user's values have to be stored before the request, since the merge decides by the marks
    // it finds.
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        Marvolt::getGlobalConfig()->setValue(profile->getProfileKey() + QStringLiteral("Server/") + it.key(), it.value());
    // The reply is captured by value because mAnswer outlives this function and is emptied only by
    // the next init().
    mAnswer = [reply](int) { return reply; };
    QVERIFY(runRequest(*profile));
    QCOMPARE(entries(*profile), expected);
}

void TestFurtherServers::eachProfileAsksItsOwnHost()
{
    // A second host: the pool, made for the first, sends this profile's request to its own.
    ScreenHost other;
    QVERIFY(other.start(0, true));
    other.setAnswer(QStringLiteral("LGPGM2753"), ScreenAnswer::screen(serverList({{"KRTWIKI", "http://other/"}})));
    mAnswer = [](int) { return serverList({{"KRTWIKI", "http://first/"}}); };
    std::unique_ptr<Profile> first = makeProfile(QStringLiteral("OWN1"), mHost.port());
    std::unique_ptr<Profile> second = makeProfile(QStringLiteral("OWN2"), other.port());
    // Sent without waiting, so both requests are under way when runRequest() waits for the second
    // reply.
    first->requestExternalServers();
    QVERIFY(runRequest(*second));
    // One conversation: the first profile's reply came before.
    QCOMPARE(mHost.requestCount(), 1);
    QCOMPARE(other.requestCount(), 1);
    // Both replies reached both profiles; each merged only its own.
    QCOMPARE(first->getServerPath(QStringLiteral("KRTWIKI")), QStringLiteral("http://first/"));
    // Equal paths here would mean that a profile had merged a reply meant for the other, as both
    // listen to the same pool.
    QCOMPARE(second->getServerPath(QStringLiteral("KRTWIKI")), QStringLiteral("http://other/"));
    other.stop();
}

void TestFurtherServers::olderReplyIgnored()
{
    std::unique_ptr<Profile> profile = makeProfile(QStringLiteral("TWICE1"), mHost.port());
    // The host numbers its replies from 0, so the first request is answered with the older path
    // and the second with the newer one.
    mAnswer = [](int number) {
        return serverList({{"KRTWIKI", number == 0 ? QStringLiteral("http://older/") : QStringLiteral("http://newer/")}});
    };
    profile->requestExternalServers();
    const QUuid firstId = profile->getPendingServerRequest();
    // The event loop does not run between the two requests, so the second id has replaced the
    // first before a reply can be merged.
    profile->requestExternalServers();
    const QUuid secondId = profile->getPendingServerRequest();
    QVERIFY(secondId != firstId);
    // The path as it stands after each reply was merged or ignored.
    QStringList after;
    QObject guard;
    QObject::connect(GetDefaultComInstance()->getMultiCOMUIXML(), &MultiCOMUIXML::responseCOMUIXML, &guard,
                     [&](COMUIXMLData response) {
                         // Replies with neither id get a null tag and are passed over.
                         const QString tag = response.getUuid() == firstId ? QStringLiteral("first:")
                                             : response.getUuid() == secondId ? QStringLiteral("second:")
                                                                               : QString();
                         // Each id is recorded once. A later control for the same request would
                         // otherwise add a third entry and upset the comparison.
                         if (!tag.isEmpty() && !after.join(QLatin1Char(' ')).contains(tag))
                             after << tag + profile->getServerPath(QStringLiteral("KRTWIKI"));
                     });
    ZAV_TRY_COMPARE(after.size(), 2);
    // "first:" with nothing behind it shows that the older reply did arrive but left the path
    // empty; only the reply to the pending request was merged.
    QCOMPARE(after, (QStringList{"first:", "second:http://newer/"}));
}

void TestFurtherServers::demoHostAnswers()
{
    // The run script's demonstration host gives a profile its four paths.
    SessionHost host;
    DemoHost demo(QStringLiteral(DEMO_SCREENS_DIR));
    QString error;
    // The text from load() becomes the failure message, so a missing or faulty screen folder can
    // be told from a failed request.
    QVERIFY2(demo.load(&error), qPrintable(error));
    demo.install(&host);
    QVERIFY(host.start(0, true));
    std::unique_ptr<Profile> profile = makeProfile(QStringLiteral("DEMODEMO"), host.port());
    // Marks the portal as the user's without giving it a path. The host's path must then be
    // refused, which leaves "|true" for QANHUB while the other three are filled in.
    profile->setServerCustomEntry(QStringLiteral("QANHUB"), QStringLiteral("true"));
    QVERIFY(runRequest(*profile));
    QCOMPARE(entries(*profile), (QStringList{"http://localhost/krtwiki/|", "|true", "http://localhost:8080/|",
                                             "http://localhost:8081/|"}));
    host.stop();
}

QTEST_MAIN(TestFurtherServers)
#include "tst_furtherservers.moc"
