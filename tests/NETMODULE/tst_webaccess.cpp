// Web access against an HTTP server and a proxy on loopback: blocking fetches of both kinds,
// asynchronous fetches, errors, slow and silent servers, proxy exceptions and a proxy that wants
// credentials.

#include "loopbackhttpserver.h"
#include "webaccess.h"
#include "zavconfig.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include "testsupport.h"

// Checks WebAccess by running it against servers held in this process and comparing the bytes,
// success flags, error codes and signals with fixed expectations. initTestCase() loads one shared
// server with canned answers and delays, and most tests fetch from it through a fresh object made
// by makeAccess(). The time-out, the notice callback and the application proxy are process-wide,
// so init() and cleanup() set and reset them around every data row. Fetches ask for AlwaysNetwork
// because the objects share one cache path, so a stored copy can't stand in for the server's
// answer. The metatype declaration lets the block kind travel through test data columns.
Q_DECLARE_METATYPE(WebAccess::BlockState)

class tst_WebAccess : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these three by name: initTestCase() runs once before everything, init() and
    // cleanup() around each test function and each of its data rows. A slot ending in _data fills
    // the table for the slot of the same name without the suffix, so both must be renamed
    // together.
    void initTestCase();
    void init();
    void cleanup();

    void blockingFetchEndsWithinItsTimeout_data();
    void blockingFetchEndsWithinItsTimeout();
    void asynchronousAnswersCarryTheirOwnIds();
    void blockingFetchWaitsForTheRunningRequestFirst();
    void answerFinishingDuringABlockingFetchReachesItsRequester_data();
    void answerFinishingDuringABlockingFetchReachesItsRequester();
    void sslFlagTurnsBlockingFetchesToHttps();
    void relativeUrlsResolveAgainstTheDefaultUrl_data();
    void relativeUrlsResolveAgainstTheDefaultUrl();
    void proxyExceptionsGoDirect_data();
    void proxyExceptionsGoDirect();
    void proxyAskingForCredentialsIsSwitchedOff_data();
    void proxyAskingForCredentialsIsSwitchedOff();
    void cacheSizeComesFromTheSettings();
    void sharedWebAccessEndsWithTheApplication();

private:
    std::unique_ptr<WebAccess> makeAccess(bool useSSL = false);
    QUrl url(const QString &path) const { return QUrl(mServer->baseUrl() + path); }

    std::unique_ptr<LoopbackHttpServer> mServer;
    QTemporaryDir mDir;
    // Written by the callback that init() installs and read by the proxy credentials test.
    int mNotices = 0;
    QString mNoticeTitle;
    QString mNoticeText;
    // Kept only to compare with the current thread; it is not owned and not dereferenced.
    QThread *mNoticeThread = nullptr;
};

// Milliseconds allowed to a blocking fetch. It has to stay clearly above the longest finite delay
// set in initTestCase(), 400 for /slower, or fetches meant to succeed would be cut off.
static const int kTimeout = 800;

void tst_WebAccess::initTestCase()
{
    // Sends Qt's standard per-user locations to test directories, so a run doesn't touch the
    // user's real files. It has to come before anything looks up such a path.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    mServer.reset(new LoopbackHttpServer);
    mServer->setAnswer(QStringLiteral("/hello"), 200, "hello world");
    mServer->setAnswer(QStringLiteral("/other"), 200, "other file");
    // The tests depend on how these delays relate: /slow (150) must finish well before /slower
    // (400), and both within kTimeout (800).
    mServer->setAnswer(QStringLiteral("/slow"), 200, "slow but in time", 150);
    mServer->setAnswer(QStringLiteral("/slower"), 200, "slower answer", 400);
    mServer->setAnswer(QStringLiteral("/never"), 200, QByteArray(), -1);
    // A failure here ends the run before any test function starts, which is clearer than every
    // fetch failing by itself.
    QVERIFY(mServer->port() != 0);
}

void tst_WebAccess::init()
{
    WebAccess::setBlockingTimeout(kTimeout);
    // Title and text aren't reset, as they are read only once this count has reached 1.
    mNotices = 0;
    mNoticeThread = nullptr;
    // The callback captures this fixture and is stored beyond the test, so cleanup() replaces it
    // with an empty one.
    WebAccess::setProxyAuthenticationNotice([this](const QString &title, const QString &text) {
        ++mNotices;
        mNoticeTitle = title;
        mNoticeText = text;
        mNoticeThread = QThread::currentThread();
    });
}

void tst_WebAccess::cleanup()
{
    // Drops any proxy factory a test installed.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    WebAccess::setProxyAuthenticationNotice({});
    WebAccess::setBlockingTimeout(5000);
}

std::unique_ptr<WebAccess> tst_WebAccess::makeAccess(bool useSSL)
{
    // All instances use the same cache directory inside the temporary folder, which disappears
    // with the fixture. Each test holds just one instance at a time.
    return std::unique_ptr<WebAccess>(new WebAccess(useSSL, mDir.filePath(QStringLiteral("cache/webaccess"))));
}

void tst_WebAccess::blockingFetchEndsWithinItsTimeout_data()
{
    QTest::addColumn<WebAccess::BlockState>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("error");

    // Both kinds get the same four rows, eight in all, so they are held to identical results.
    for (auto kind : {WebAccess::ThreadBlock, WebAccess::EventBlock}) {
        const char *name = kind == WebAccess::ThreadBlock ? "thread" : "event";
        QTest::addRow("%s kind: a file is returned", name)
            << kind << "/hello" << QByteArray("hello world") << true << int(QNetworkReply::NoError);
        // No answer was set for this path. The expected body is empty, so content sent along with
        // the 404 must not be handed to the caller.
        QTest::addRow("%s kind: a missing file gives nothing and 404", name)
            << kind << "/missing" << QByteArray() << false << int(QNetworkReply::ContentNotFoundError);
        QTest::addRow("%s kind: a slow answer within the time-out is returned", name)
            << kind << "/slow" << QByteArray("slow but in time") << true << int(QNetworkReply::NoError);
        // OperationCanceledError is what Qt reports for a reply that was aborted, as opposed to
        // one that failed by itself.
        QTest::addRow("%s kind: a silent server is cut off at the time-out", name)
            << kind << "/never" << QByteArray() << false << int(QNetworkReply::OperationCanceledError);
    }
}

void tst_WebAccess::blockingFetchEndsWithinItsTimeout()
{
    QFETCH(WebAccess::BlockState, kind);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(int, error);

    auto access = makeAccess();
    // Starts as the opposite of the expected value, so the comparison below fails if getFile()
    // leaves the flag unwritten.
    bool fetched = !ok;
    QElapsedTimer clock;
    clock.start();
    const QByteArray data = access->getFile(url(path), QNetworkRequest::AlwaysNetwork, &fetched, kind);
    // The margin leaves room for a busy machine: 800 + 1500 gives a limit of 2300 ms, still low
    // enough to expose a fetch that hangs on /never.
    QVERIFY2(clock.elapsed() < kTimeout + 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(data, body);
    QCOMPARE(fetched, ok);
    QCOMPARE(int(access->getNetworkError()), error);

    // The object is usable again afterwards, in either kind.
    QCOMPARE(access->getFile(url(QStringLiteral("/other")), QNetworkRequest::AlwaysNetwork, &fetched,
                             WebAccess::EventBlock),
             QByteArray("other file"));
    QVERIFY(fetched);
    QCOMPARE(access->getFile(url(QStringLiteral("/hello")), QNetworkRequest::AlwaysNetwork, &fetched,
                             WebAccess::ThreadBlock),
             QByteArray("hello world"));
    QVERIFY(fetched);
}

void tst_WebAccess::asynchronousAnswersCarryTheirOwnIds()
{
    auto access = makeAccess();
    QSignalSpy received(access.get(), &WebAccess::signalDataReceived);
    QSignalSpy failed(access.get(), &WebAccess::signalError);
    const QUuid slowId = QUuid::createUuid();
    const QUuid fastId = QUuid::createUuid();
    const QUuid missingId = QUuid::createUuid();
    // The slowest request goes out first, so the order of finishing differs from the order of
    // asking and an answer paired with the wrong id shows up.
    access->requestFile(url(QStringLiteral("/slower")), slowId, QNetworkRequest::AlwaysNetwork);
    access->requestFile(url(QStringLiteral("/hello")), fastId, QNetworkRequest::AlwaysNetwork);
    access->requestFile(url(QStringLiteral("/missing")), missingId, QNetworkRequest::AlwaysNetwork);

    // The second answer is /slower, after 400 ms. By then the immediate 404 has long been
    // reported, which is why the failure count below is checked without a wait of its own.
    ZAV_TRY_COMPARE(received.count(), 2);
    // In the order the replies finished.
    QCOMPARE(received.at(0).at(0).toUuid(), fastId);
    QCOMPARE(received.at(0).at(1).toUrl(), url(QStringLiteral("/hello")));
    QCOMPARE(received.at(0).at(2).toByteArray(), QByteArray("hello world"));
    QCOMPARE(received.at(1).at(0).toUuid(), slowId);
    QCOMPARE(received.at(1).at(2).toByteArray(), QByteArray("slower answer"));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toUuid(), missingId);
    QCOMPARE(failed.at(0).at(1).toUrl(), url(QStringLiteral("/missing")));
    QCOMPARE(failed.at(0).at(2).value<QNetworkReply::NetworkError>(), QNetworkReply::ContentNotFoundError);
}

void tst_WebAccess::blockingFetchWaitsForTheRunningRequestFirst()
{
    auto access = makeAccess();
    QSignalSpy received(access.get(), &WebAccess::signalDataReceived);
    const QUuid id = QUuid::createUuid();
    access->requestFile(url(QStringLiteral("/slow")), id, QNetworkRequest::AlwaysNetwork);
    bool ok = false;
    QCOMPARE(access->getFile(url(QStringLiteral("/hello")), QNetworkRequest::AlwaysNetwork, &ok), QByteArray("hello world"));
    QVERIFY(ok);
    // Checked without waiting: the signal for /slow must have been delivered before getFile()
    // returned. Had the fetch not waited for it, /hello would have come back at once and the count
    // would still be 0.
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toUuid(), id);
}

void tst_WebAccess::answerFinishingDuringABlockingFetchReachesItsRequester_data()
{
    QTest::addColumn<WebAccess::BlockState>("kind");
    QTest::newRow("thread kind") << WebAccess::ThreadBlock;
    QTest::newRow("event kind") << WebAccess::EventBlock;
}

void tst_WebAccess::answerFinishingDuringABlockingFetchReachesItsRequester()
{
    QFETCH(WebAccess::BlockState, kind);

    auto access = makeAccess();
    QSignalSpy received(access.get(), &WebAccess::signalDataReceived);
    const QUuid slowId = QUuid::createUuid();
    const QUuid fastId = QUuid::createUuid();
    // The blocking fetch waits for the most recent request only; the slow one is still running
    // when the blocking request starts and finishes before it.
    access->requestFile(url(QStringLiteral("/slow")), slowId, QNetworkRequest::AlwaysNetwork);
    access->requestFile(url(QStringLiteral("/other")), fastId, QNetworkRequest::AlwaysNetwork);
    bool ok = false;
    QCOMPARE(access->getFile(url(QStringLiteral("/slower")), QNetworkRequest::AlwaysNetwork, &ok, kind),
             QByteArray("slower answer"));
    QVERIFY(ok);
    // Waits because the signals need not all have arrived when getFile() returns. Their order
    // isn't fixed either, so the answers are looked up by id.
    ZAV_TRY_COMPARE(received.count(), 2);
    QList<QUuid> ids{received.at(0).at(0).toUuid(), received.at(1).at(0).toUuid()};
    QVERIFY(ids.contains(slowId));
    QVERIFY(ids.contains(fastId));
    // The list was built in the order of the spy's entries, so an index into one is valid for the
    // other.
    const int slow = ids.indexOf(slowId);
    QCOMPARE(received.at(slow).at(2).toByteArray(), QByteArray("slow but in time"));
}

void tst_WebAccess::sslFlagTurnsBlockingFetchesToHttps()
{
    auto access = makeAccess(true);
    // The server is shared and may already hold connections from earlier tests; this count is also
    // the index of the first new one.
    const int connectionsBefore = mServer->firstBytes().size();
    bool ok = true;
    // The server speaks plain HTTP, so the TLS handshake can't complete and the fetch has to fail
    // although the path exists.
    QVERIFY(access->getFile(url(QStringLiteral("/hello")), QNetworkRequest::AlwaysNetwork, &ok).isEmpty());
    QVERIFY(!ok);
    ZAV_TRY_VERIFY(mServer->firstBytes().size() > connectionsBefore);
    // A TLS connection opens with a handshake record, whose first byte is 0x16, while plain HTTP
    // would begin with the letters of a method name.
    QVERIFY(mServer->firstBytes().at(connectionsBefore).startsWith('\x16'));

    // Asynchronous requests keep the scheme they were given.
    QSignalSpy received(access.get(), &WebAccess::signalDataReceived);
    access->requestFile(url(QStringLiteral("/hello")), QUuid::createUuid(), QNetworkRequest::AlwaysNetwork);
    ZAV_TRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(2).toByteArray(), QByteArray("hello world"));
}

void tst_WebAccess::relativeUrlsResolveAgainstTheDefaultUrl_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("a relative path goes below the default folder")
        << "img/a.png" << "http://host:81/base/dir/img/a.png";
    QTest::newRow("a path from the root keeps host and port") << "/abs/b.png" << "http://host:81/abs/b.png";
    QTest::newRow("dot segments are resolved") << "../c.png" << "http://host:81/base/c.png";
    QTest::newRow("an absolute URL stays as it is") << "https://other:9/x.png" << "https://other:9/x.png";
}

void tst_WebAccess::relativeUrlsResolveAgainstTheDefaultUrl()
{
    QFETCH(QString, given);
    QFETCH(QString, resolved);
    auto access = makeAccess();
    // The last segment, "page", counts as a file and is dropped when resolving. "img/a.png"
    // therefore lands in /base/dir/, and "../c.png" climbs one level from there to /base/c.png.
    // Nothing is fetched, so the host need not exist.
    access->setDefaultUrl(QUrl(QStringLiteral("http://host:81/base/dir/page")));
    QCOMPARE(access->resolveUrl(QUrl(given)).toString(), resolved);
}

void tst_WebAccess::proxyExceptionsGoDirect_data()
{
    QTest::addColumn<QStringList>("exceptions");
    QTest::addColumn<bool>("viaProxy");
    // The target host is files.example.invalid: it doesn't end in ".intern" and isn't "srv" plus
    // one character, so neither pattern applies.
    QTest::newRow("a host matching no exception goes through the proxy")
        << QStringList{QStringLiteral("*.intern"), QStringLiteral("srv?")} << true;
    QTest::newRow("a wildcard exception goes direct") << QStringList{QStringLiteral("*.example.*")} << false;
    // Without wildcards the entry matches anywhere in the host name: "example.inv" is found inside
    // "files.example.invalid".
    QTest::newRow("a substring exception goes direct") << QStringList{QStringLiteral("example.inv")} << false;
    QTest::newRow("a substring exception ignores case") << QStringList{QStringLiteral("FILES.EXAMPLE")} << false;
}

void tst_WebAccess::proxyExceptionsGoDirect()
{
    QFETCH(QStringList, exceptions);
    QFETCH(bool, viaProxy);

    // Declared before the web access object, so it is destroyed after it and outlives any
    // connection that object holds.
    LoopbackHttpServer proxy(LoopbackHttpServer::Mode::Proxy);
    WebAccess::setApplicationProxy(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port())),
                                   QNetworkProxy::HttpProxy, exceptions, true);
    auto access = makeAccess();
    // Qt never proxies loopback names, so the target is a name that no resolver knows: only the
    // proxy can answer it.
    const QUrl target(QStringLiteral("http://files.example.invalid/pictures/a.png"));
    bool ok = false;
    const QByteArray data = access->getFile(target, QNetworkRequest::AlwaysNetwork, &ok);
    if (viaProxy) {
        QVERIFY(ok);
        QCOMPARE(data, QByteArray("via proxy http://files.example.invalid/pictures/a.png"));
        // Exactly one request line shows that the fetch reached the proxy and was not repeated.
        QCOMPARE(proxy.requestLines().size(), 1);
    } else {
        QVERIFY(!ok);
        QVERIFY(data.isEmpty());
        // A failed fetch alone wouldn't prove a direct connection; the proxy must not have been
        // asked at all.
        QVERIFY(proxy.requestLines().isEmpty());
    }
}

void tst_WebAccess::proxyAskingForCredentialsIsSwitchedOff_data()
{
    QTest::addColumn<WebAccess::BlockState>("kind");
    QTest::newRow("thread kind") << WebAccess::ThreadBlock;
    QTest::newRow("event kind") << WebAccess::EventBlock;
}

void tst_WebAccess::proxyAskingForCredentialsIsSwitchedOff()
{
    QFETCH(WebAccess::BlockState, kind);

    LoopbackHttpServer proxy(LoopbackHttpServer::Mode::ProxyAuthRequired);
    WebAccess::setApplicationProxy(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port())),
                                   QNetworkProxy::HttpProxy, {}, true);
    auto access = makeAccess();
    bool ok = true;
    QElapsedTimer clock;
    clock.start();
    const QByteArray data = access->getFile(QUrl(QStringLiteral("http://files.example.invalid/a.png")),
                                            QNetworkRequest::AlwaysNetwork, &ok, kind);
    QVERIFY(clock.elapsed() < kTimeout + 1500);
    QVERIFY(!ok);
    QVERIFY(data.isEmpty());
    QCOMPARE(access->getNetworkError(), QNetworkReply::ProxyAuthenticationRequiredError);
    // One request only: after being asked for credentials, the fetch gives up and does not try the
    // proxy again.
    QCOMPARE(proxy.requestLines().size(), 1);

    // The user is told once, by the GUI thread, after the fetch has returned.
    QCOMPARE(mNotices, 0);
    // The notice arrives only once events are processed here. The zero count above must therefore
    // be checked before this wait, and it also covers the event kind, whose fetch must not deliver
    // the notice while it is still running.
    ZAV_TRY_COMPARE(mNotices, 1);
    QCOMPARE(mNoticeThread, QThread::currentThread());
    QCOMPARE(mNoticeTitle, QStringLiteral("PGM2703"));
    QCOMPARE(mNoticeText, QStringLiteral("PGM3144\nPGM2978\nPGM3145"));
    // From now on the process connects direct.
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    access->getFile(QUrl(QStringLiteral("http://files.example.invalid/b.png")), QNetworkRequest::AlwaysNetwork, &ok, kind);
    QVERIFY(!ok);
    // Still the one request from the first fetch, so the second one bypassed the proxy.
    QCOMPARE(proxy.requestLines().size(), 1);
}

void tst_WebAccess::cacheSizeComesFromTheSettings()
{
    auto access = makeAccess();
    QCOMPARE(access->getMaximumCacheSize(), WebAccess::defaultMaximumCacheSize());

    ZAVConfig config(mDir.filePath(QStringLiteral("Web_CFG.xml")));
    config.setValue(WebAccess::cacheSizeSettingsKey(), 7);
    access->applyCacheSizeSetting(&config);
    // The setting is in mebibytes and the cache size in bytes: 7 becomes 7340032. The
    // multiplication is done in 64 bits, since larger settings would overflow an int.
    QCOMPARE(access->getMaximumCacheSize(), qint64(7) * 1024 * 1024);

    // Text that isn't a number must bring back the default, not leave the 7 MiB applied just
    // before.
    config.setValue(WebAccess::cacheSizeSettingsKey(), QStringLiteral("lots"));
    access->applyCacheSizeSetting(&config);
    QCOMPARE(access->getMaximumCacheSize(), WebAccess::defaultMaximumCacheSize());
}

// The process's shared web access is deleted with the application object, a request to a
// server that never answers still running, and the program ends normally.
void tst_WebAccess::sharedWebAccessEndsWithTheApplication()
{
    // Runs as a separate program because the end of an application object can't be observed from
    // inside a test that still needs its own.
    QProcess probe;
    // Keeps standard output free of diagnostics, as it is compared byte for byte below; standard
    // error supplies the failure messages.
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(QStringLiteral(WEBACCESSEXITPROBE_BINARY), QStringList());
    QVERIFY2(probe.waitForStarted(), qPrintable(probe.errorString()));
    // Two minutes is only a ceiling that turns a hang at exit into a failure.
    QVERIFY2(probe.waitForFinished(120000), "the probe did not end");
    const QByteArray errors = probe.readAllStandardError();
    // Comes before the exit code, which means nothing after a crash.
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(probe.exitCode() == 0, errors.constData());
    // The order matters as much as the text: the deletion must be reported after main has been
    // left.
    QCOMPARE(probe.readAllStandardOutput(), QByteArray("leaving main\nweb access deleted\n"));
}

// Creates the application object that networking and the waiting checks rely on, then runs the
// test slots in the order they are declared.
QTEST_MAIN(tst_WebAccess)
#include "tst_webaccess.moc"
