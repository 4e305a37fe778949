// The screen request queue and the process's default communication instance against the host
// simulator on loopback.

#include "cachedfiledownloader.h"
#include "comuixml.h"
#include "defaultcominstance.h"
#include "multicomuixml.h"
#include "objectsettings.h"
#include "objectparser.h"
#include "screenrequesttestsupport.h"
#include "screentestsupport.h"
#include "webaccess.h"
#include "zavscreenrequestsink.h"
#include "zavtokenhandler.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>
#include "testsupport.h"

using namespace ScreenRequestTest;
using ZavHostSim::ScreenAnswer;
using ZavHostSim::ScreenHost;
using ZavHostSim::ScreenRequest;

// Each test gets its own host from init(), while the log reader serves the whole run. The default
// instance outlives a single test, so those that fill it also delete what they put there;
// otherwise the next init call would return the old object instead of making one.
class TestMultiCOMUIXML : public QObject
{
    Q_OBJECT

private slots:
    // One product log for the whole run: the log writer keeps a module's file once it has one.
    void initTestCase() { mLogs = std::make_unique<ScreenTest::LogReader>(); }
    void cleanupTestCase() { mLogs.reset(); }
    void init();
    void cleanup();

    void poolServesOneRequestPerFreeConversation();
    void everyListenerGetsEveryAnswer();
    void shutdownDrainsTheQueueThenRefuses();
    void withdrawnRequestsGetNoAnswer();
    void tokenAndUserReachEveryConversation();
    void defaultInstanceHoldsOneQueue();
    void defaultInstanceServesTheTokenHandler();
    void defaultInstanceWebAccessWithoutSettings();
    void defaultInstanceHasOneDownloader();

private:
    // The user name is left empty, which lets the queue's own user name apply in
    // tokenAndUserReachEveryConversation.
    COMUIXMLData request(const QString &program) const
    {
        return COMUIXMLData(program, QStringLiteral("F"), requestContainer(QStringLiteral("F"), {{"A", "1"}}),
                            QStringLiteral("GUI"), QString());
    }
    // Needs the host from init(), since the port is read from it. The flags mean no SSL and client
    // transformation on; the 10 is in seconds and is stored as 10000 ms.
    COMUIXMLParam param() const { return COMUIXMLParam(hostUrl(mHost->port()), false, true, 10); }

    std::unique_ptr<ScreenHost> mHost;
    std::unique_ptr<ScreenTest::LogReader> mLogs;
};

void TestMultiCOMUIXML::init()
{
    mHost = std::make_unique<ScreenHost>();
    QVERIFY(mHost->start(0, true));
    // One request to MSGPGM comes back as two answers, MessageInfo and then Exit, so the answer
    // counts in the tests are twice the request counts.
    mHost->setAnswer(QStringLiteral("MSGPGM"), ScreenAnswer::control(QStringLiteral("Info"), QStringLiteral("ok")));
}

// Runs after the test function has returned, so queues on its stack are gone before the host they
// talk to.
void TestMultiCOMUIXML::cleanup()
{
    mHost.reset();
}

// Holds the host's answers back with a semaphore, so that the three conversations stay busy and
// the length of the queue can be checked step by step.
void TestMultiCOMUIXML::poolServesOneRequestPerFreeConversation()
{
    ScreenTest::LogReader &logs = *mLogs;
    QSemaphore gate;
    // The host thread must not stay blocked when a check fails.
    struct Opener
    {
        QSemaphore &gate;
        // 100 permits are more than the six requests can use up. The opener is declared after the
        // gate and so is destroyed before it, while its reference is still valid.
        ~Opener() { gate.release(100); }
    } opener{gate};
    // Each request consumes one permit, so nothing is answered until the test releases some.
    mHost->setResponder([&gate](const ScreenRequest &) {
        gate.acquire();
        return ScreenAnswer::control(QStringLiteral("Info"), QStringLiteral("ok"));
    });
    MultiCOMUIXML queue(param(), nullptr, nullptr, 3);
    QCOMPARE(queue.getConversations().size(), 3);
    QCOMPARE(queue.getConversations().at(0)->objectName(), QStringLiteral("COMUIXML0"));
    QCOMPARE(queue.getConversations().at(2)->objectName(), QStringLiteral("COMUIXML2"));
    // All three must be free before the first request, or the first pass would hand out fewer and
    // the expected length of 2 would not hold.
    for (COMUIXML *conversation : queue.getConversations())
        ZAV_TRY_COMPARE(conversation->getUsedState(), COMUIXML::Free);
    AnswerLog log(&queue);

    QList<QUuid> ids;
    for (int i = 0; i < 5; ++i)
        ids << queue.requestCOMUIXML(request(QStringLiteral("MSGPGM")));
    // Requests are only queued here; the pass that hands them out needs the event loop, so all
    // five are still counted.
    QCOMPARE(queue.getQueueLength(), 5);
    // The first pass hands out three; two wait while the host holds every conversation.
    ZAV_TRY_COMPARE(queue.getQueueLength(), 2);
    for (COMUIXML *conversation : queue.getConversations())
        QCOMPARE(conversation->getUsedState(), COMUIXML::Busy);
    // A pass that found free conversations does not come back by itself; the next request
    // finds them all busy, and from then on the queue looks again every 200 ms.
    QTest::qWait(250);
    // The wait is longer than one 200 ms round, so a pass repeating by itself would already have
    // logged the message.
    QCOMPARE(logs.count(QStringLiteral("COMUIXML"), QStringLiteral("All COMUIXML objects are busy")), 0);
    ids << queue.requestCOMUIXML(request(QStringLiteral("MSGPGM")));
    // Two rounds of 200 ms fit into 450 ms, hence at least two log entries. The length they report
    // is 5 - 3 + 1 = 3, and it stays there because no conversation gets free.
    QTest::qWait(450);
    QCOMPARE(queue.getQueueLength(), 3);
    QCOMPARE(log.count(), 0);
    QVERIFY(logs.count(QStringLiteral("COMUIXML"), QStringLiteral("All COMUIXML objects are busy, restart queue "
                                                                   "processing. Queue: 3"))
            >= 2);

    // One permit for each of the six requests: three already with conversations and three still
    // queued.
    gate.release(ids.size());
    for (const QUuid &id : ids)
        ZAV_TRY_COMPARE(log.typesOf(id), QVector<int>({ZAVCOMControl::MessageInfo, ZAVCOMControl::Exit}));
    QCOMPARE(queue.getQueueLength(), 0);
    // Six requests over three conversations make six connections: a conversation opens a new one
    // for each request it serves.
    QCOMPARE(mHost->connectionCount(), 6);
    // The responder refers to the local gate, so it is removed before the gate goes out of scope.
    mHost->setResponder({});
}

// Answers are broadcast: the queue does not sort them by requester, so a listener has to compare
// the id with the one its own request returned.
void TestMultiCOMUIXML::everyListenerGetsEveryAnswer()
{
    MultiCOMUIXML queue(param(), nullptr, nullptr, 2);
    QUuid mine;
    QUuid yours;
    QStringList seenByMe;
    QStringList seenByYou;
    int keptByMe = 0;
    connect(&queue, &MultiCOMUIXML::responseCOMUIXML, this, [&](COMUIXMLData answer) {
        seenByMe << answer.getUuid().toString();
        if (answer.getUuid() == mine)
            ++keptByMe;
    });
    connect(&queue, &MultiCOMUIXML::responseCOMUIXML, this, [&](COMUIXMLData answer) {
        seenByYou << answer.getUuid().toString();
    });
    // The first listener reads this variable by reference and sees the id by the time answers
    // arrive in the waits below.
    mine = queue.requestCOMUIXML(request(QStringLiteral("MSGPGM")));
    yours = queue.requestCOMUIXML(request(QStringLiteral("MSGPGM")));
    QVERIFY(!mine.isNull() && mine != yours);
    // Two requests with two answers each make four for either listener, in the same order; two of
    // the four carry the id the first listener looks for.
    ZAV_TRY_COMPARE(seenByMe.size(), 4);
    ZAV_TRY_COMPARE(seenByYou.size(), 4);
    QCOMPARE(seenByMe, seenByYou);
    QCOMPARE(seenByMe.count(yours.toString()), 2);
    QCOMPARE(keptByMe, 2);
}

void TestMultiCOMUIXML::shutdownDrainsTheQueueThenRefuses()
{
    ScreenTest::LogReader &logs = *mLogs;
    // With a single conversation the second request has to wait behind the first, so the shutdown
    // meets work that is still queued.
    auto *queue = new MultiCOMUIXML(param(), nullptr, nullptr, 1);
    QSignalSpy finished(queue, &MultiCOMUIXML::shutdownFinished);
    AnswerLog log(queue);
    const QUuid first = queue->requestCOMUIXML(request(QStringLiteral("MSGPGM")));
    const QUuid second = queue->requestCOMUIXML(request(QStringLiteral("MSGPGM")));
    queue->shutdown();
    QVERIFY(queue->isShuttingDown());

    COMUIXMLData late = request(QStringLiteral("LATEPGM"));
    // A refused request is told by the null id; no answer follows for it, so a caller must check
    // the id instead of waiting.
    QVERIFY(queue->requestCOMUIXML(late).isNull());
    COMUIXMLData lateRaw;
    lateRaw.setInputDataType(COMUIXMLDataContainer::ByteRawData);
    QVERIFY(queue->requestRawTelegram(lateRaw).isNull());

    // What was queued before still goes out; the end comes after the last answer.
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(log.typesOf(first), QVector<int>({ZAVCOMControl::MessageInfo, ZAVCOMControl::Exit}));
    QCOMPARE(log.typesOf(second), QVector<int>({ZAVCOMControl::MessageInfo, ZAVCOMControl::Exit}));
    QVERIFY(queue->getConversations().isEmpty());
    // Gives a second shutdownFinished time to show up; the signal must come once only.
    QTest::qWait(300);
    QCOMPARE(finished.count(), 1);
    // Only the two requests queued before the shutdown reached the host.
    QCOMPARE(mHost->requestCount(), 2);
    QVERIFY(log.of(late.getUuid()).isEmpty());

    // The refused screen request is looked up in the log for GUI, the session id request() sets;
    // the refused raw telegram appears in the COMUIXML log.
    const QString text = logs.text(QStringLiteral("GUI"));
    QVERIFY(text.contains(QLatin1String("Shutdown in progress, unable to request: LATEPGM")));
    QVERIFY(logs.text(QStringLiteral("COMUIXML")).contains(QLatin1String("Shutdown in progress, unable to request: raw telegram.")));
    QVERIFY(logs.text(QStringLiteral("COMUIXML")).contains(QLatin1String("Shutdown COMUIXML objects")));
    // The shutdown ends the conversations but leaves the queue object to its owner.
    delete queue;
}

// A requester that no longer waits takes its request back: from the queue before it goes out,
// or from the conversation that serves it, whose connection is closed even when the channel
// has not yet taken the send up. None of them is answered; the next request gets the pool.
void TestMultiCOMUIXML::withdrawnRequestsGetNoAnswer()
{
    // The host takes this request and stays silent, so it occupies the conversation until it is
    // withdrawn.
    mHost->setAnswer(QStringLiteral("SLOWPGM"), ScreenAnswer::silent());
    MultiCOMUIXML queue(param(), nullptr, nullptr, 1);
    ZAV_TRY_COMPARE(queue.getConversations().first()->getUsedState(), COMUIXML::Free);
    COMUIXML *conversation = queue.getConversations().first();
    AnswerLog log(&queue);
    auto hostConnections = [this] { return mHost->simulator()->openConnections().size(); };

    const QUuid queued = queue.requestCOMUIXML(request(QStringLiteral("SLOWPGM")));
    // No event loop has run since the request was made, so it is still in the queue and is simply
    // removed from there.
    QVERIFY(queue.withdrawRequest(queued));
    QCOMPARE(queue.getQueueLength(), 0);

    const QUuid served = queue.requestCOMUIXML(request(QStringLiteral("SLOWPGM")));
    // Once the host has counted the request, it is with the conversation and no longer in the
    // queue, so the next withdrawal takes the other path.
    ZAV_TRY_COMPARE(mHost->requestCount(), 1);
    // Has to wait, since the only conversation is held by the silent program; its answers further
    // down prove that the withdrawal freed the pool.
    const QUuid next = queue.requestCOMUIXML(request(QStringLiteral("MSGPGM")));
    QVERIFY(queue.withdrawRequest(served));
    // A request can be withdrawn once; an id that is no longer known, or a null one, gives false.
    QVERIFY(!queue.withdrawRequest(served));
    QVERIFY(!queue.withdrawRequest(QUuid()));
    ZAV_TRY_COMPARE(log.typesOf(next), QVector<int>({ZAVCOMControl::MessageInfo, ZAVCOMControl::Exit}));
    ZAV_TRY_COMPARE(conversation->getUsedState(), COMUIXML::Free);

    // Handed to the channel and taken back at once, whether or not its thread took the send up.
    COMUIXMLData early = request(QStringLiteral("SLOWPGM"));
    // Goes straight to the conversation, past the queue, so that no event loop turn lies between
    // the send and the withdrawal.
    conversation->slotSendRequest(early);
    QVERIFY(conversation->withdraw(early.getUuid()));
    ZAV_TRY_COMPARE(conversation->getUsedState(), COMUIXML::Free);
    // The host's view counts too: a conversation that reports Free must not leave its connection
    // open.
    ZAV_TRY_COMPARE(hostConnections(), 0);

    QVERIFY(log.of(queued).isEmpty());
    QVERIFY(log.of(served).isEmpty());
    QVERIFY(log.of(early.getUuid()).isEmpty());
}

void TestMultiCOMUIXML::tokenAndUserReachEveryConversation()
{
    MultiCOMUIXML queue(param(), nullptr, nullptr, 2);
    // Both values are set on the queue after its conversations were made, so the queue has to pass
    // them on. The user name is used because the requests carry none.
    queue.setCommunicationToken(QStringLiteral("tok-1"));
    queue.setUserName(QStringLiteral("fallback"));
    AnswerLog log(&queue);
    queue.requestCOMUIXML(request(QStringLiteral("MSGPGM")));
    queue.requestCOMUIXML(request(QStringLiteral("MSGPGM")));
    // Two requests with two answers each; after that the host has recorded both requests.
    ZAV_TRY_COMPARE(log.count(), 4);
    const QList<ScreenRequest> sent = mHost->requests();
    QCOMPARE(sent.size(), 2);
    for (const ScreenRequest &r : sent) {
        QCOMPARE(r.token, QStringLiteral("tok-1"));
        QCOMPARE(r.user, QStringLiteral("fallback"));
    }
}

void TestMultiCOMUIXML::defaultInstanceHoldsOneQueue()
{
    DefaultComInstance *instance = GetDefaultComInstance();
    QCOMPARE(instance, DefaultComInstance::getInstance());
    QVERIFY(!instance->getIsInitialized());
    QVERIFY(!instance->getMultiCOMUIXML());
    instance->shutdownMultiCOMUIXML(); // nothing held: nothing happens

    COMUIXMLParam p = param();
    ScreenTest::TestCreator creator(QStringList{});
    MultiCOMUIXML *queue = instance->initMultiCOMUIXML(p, nullptr, &creator, 2);
    QVERIFY(queue);
    QVERIFY(instance->getIsInitialized());
    QCOMPARE(instance->getDefaultCreateObjectInterface(), &creator);
    QCOMPARE(queue->getDefaultCreateObjectInterface(), &creator);
    COMUIXMLParam other(hostUrl(1), true, false, 1);
    // While a queue is held, init returns it and ignores the new arguments: neither the other host
    // nor the five conversations take effect, and the pool keeps its two.
    QCOMPARE(instance->initMultiCOMUIXML(other, nullptr, nullptr, 5), queue);
    QCOMPARE(queue->getConversations().size(), 2);

    QSignalSpy finished(queue, &MultiCOMUIXML::shutdownFinished);
    // The instance lets go of the queue at once, while the queue itself goes on shutting down.
    // From here the test's pointer is the way to reach it, and the test deletes it after
    // shutdownFinished.
    instance->shutdownMultiCOMUIXML();
    QVERIFY(!instance->getIsInitialized());
    QVERIFY(!instance->getMultiCOMUIXML());
    QVERIFY(queue->isShuttingDown());
    QVERIFY(finished.wait(5000));
    delete queue;

    // A new one can be made after the shutdown.
    MultiCOMUIXML *again = instance->initMultiCOMUIXML(p, nullptr, nullptr, 1);
    QVERIFY(again && instance->getIsInitialized());
    QCOMPARE(instance->getMultiCOMUIXML(), again);
    delete again; // a queue destroyed elsewhere reads as none
    QVERIFY(!instance->getIsInitialized());
    // The conversations registered the creator for every parser of the process.
    ObjectParser::addObjectCreateInterface(nullptr, QString());
}

void TestMultiCOMUIXML::defaultInstanceServesTheTokenHandler()
{
    mHost->setAnswer(QStringLiteral("LGPGM2745"), ScreenAnswer::control(QStringLiteral("Error"), QStringLiteral("no")));
    COMUIXMLParam p = param();
    MultiCOMUIXML *queue = GetDefaultComInstance()->initMultiCOMUIXML(p, nullptr, nullptr, 1);
    // The token handler talks to the default queue through the sink the queue got.
    ZAVScreenRequestSink *sink = ZAVScreenRequestSink::getDefault();
    QVERIFY(sink);
    // As a child of the queue the sink lives no longer than the queue does, which the last check
    // of this test relies on.
    QCOMPARE(sink->parent(), queue);

    ZAVTokenHandlerParam handlerParam(QStringLiteral("GUI"), false, QString());
    ZAVTokenHandler *handler = GetDefaultComInstance()->initTokenHandler(handlerParam);
    QVERIFY(handler);
    // As with the queue, a second init returns the handler that is already there.
    QCOMPARE(GetDefaultComInstance()->initTokenHandler(handlerParam), handler);
    QCOMPARE(GetDefaultComInstance()->getTokenHandler(), handler);

    QList<QPair<QUuid, QString>> seen;
    // The sink passes answers as plain QObject pointers; the cast lets only controls into the
    // list, each noted as program and type number.
    connect(sink, &ZAVScreenRequestSink::signalScreenAnswer, this,
            [&seen](const QUuid &id, const QString &program, QObject *answer) {
                if (auto *control = qobject_cast<ZAVCOMControl *>(answer))
                    seen << qMakePair(id, program + QLatin1Char(':') + QString::number(control->getType()));
            });
    const QUuid id = sink->requestScreen(QStringLiteral("LGPGM2745"), QStringLiteral("CRTTKN_CTL"),
                                         requestContainer(QStringLiteral("CRTTKN_CTL"), {{"USER", "anna"}}),
                                         QStringLiteral("GUI"), QStringLiteral("anna"));
    QVERIFY(!id.isNull());
    ZAV_TRY_COMPARE(seen.size(), 2);
    // Both entries carry the id that requestScreen returned, which ties the two answers to the one
    // request.
    QCOMPARE(seen.at(0), qMakePair(id, QStringLiteral("LGPGM2745:6")));
    QCOMPARE(seen.at(1), qMakePair(id, QStringLiteral("LGPGM2745:3")));
    QCOMPARE(mHost->requests().at(0).format, QStringLiteral("CRTTKN_CTL"));

    // A token set on the sink goes through to the queue and is sent with the next request, the
    // second one the host records.
    sink->setCommunicationToken(QStringLiteral("tok-2"));
    sink->requestScreen(QStringLiteral("MSGPGM"), QStringLiteral("F"), requestContainer(QStringLiteral("F"), {{"A", "1"}}),
                        QStringLiteral("GUI"), QString());
    ZAV_TRY_COMPARE(mHost->requestCount(), 2);
    QCOMPARE(mHost->requests().at(1).token, QStringLiteral("tok-2"));

    // The test owns the handler; once deleted, it reads as none in the instance.
    delete handler;
    QVERIFY(!GetDefaultComInstance()->getTokenHandler());
    GetDefaultComInstance()->shutdownMultiCOMUIXML();
    // The spy is attached after the shutdown call, so the test counts on the signal being sent
    // later from the event loop.
    QSignalSpy finished(queue, &MultiCOMUIXML::shutdownFinished);
    QVERIFY(finished.wait(5000));
    delete queue;
    QVERIFY(!ZAVScreenRequestSink::getDefault());
}

void TestMultiCOMUIXML::defaultInstanceWebAccessWithoutSettings()
{
    // Declared before the web access is made, so the directory is still there when the access
    // object is deleted.
    QTemporaryDir dir;
    WebAccess *access = GetDefaultComInstance()->initWebAccess(dir.filePath(QStringLiteral("cache/web")), nullptr);
    QVERIFY(access);
    // The other path is ignored, because web access already exists.
    QCOMPARE(GetDefaultComInstance()->initWebAccess(QStringLiteral("/elsewhere/x"), nullptr), access);
    QCOMPARE(GetDefaultComInstance()->getWebAccess(), access);
    // Without settings there is no host to name. QUrl::port() gives -1 for a port that was not
    // set, so the 0 below is a port set explicitly.
    const QUrl url = access->getDefaultUrl();
    QCOMPARE(url.scheme(), QStringLiteral("http"));
    QCOMPARE(url.host(), QString());
    QCOMPARE(url.port(), 0);
    delete access;
    QVERIFY(!GetDefaultComInstance()->getWebAccess());
}

void TestMultiCOMUIXML::defaultInstanceHasOneDownloader()
{
    // Must come before the downloader is made: in test mode QStandardPaths points to separate test
    // directories, away from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(!GetDefaultComInstance()->getCachedFileDownloader());
    // Lives on the stack and is handed over by pointer; the downloader is deleted before it goes
    // out of scope.
    ObjectSettings settings;
    CachedFileDownloader *downloader = GetDefaultComInstance()->initCachedFileDownloader(&settings);
    QVERIFY(downloader);
    // The null settings do no harm here, as the existing downloader is returned unchanged.
    QCOMPARE(GetDefaultComInstance()->initCachedFileDownloader(nullptr), downloader);
    QCOMPARE(GetDefaultComInstance()->getCachedFileDownloader(), downloader);
    delete downloader;
    QVERIFY(!GetDefaultComInstance()->getCachedFileDownloader());
}

// The class with Q_OBJECT is defined in this source file, so the moc file has to be included after
// it.
QTEST_MAIN(TestMultiCOMUIXML)
#include "tst_multicomuixml.moc"
