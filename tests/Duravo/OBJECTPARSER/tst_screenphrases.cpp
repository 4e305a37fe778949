// The translator's phrase update through the process's real screen request queue, against the
// host simulator playing the phrase program.

#include "defaultcominstance.h"
#include "logmodule.h"
#include "multicomuixml.h"
#include "queuephrasesource.h"
#include "screenrequesttestsupport.h"
#include "testsupport.h"
#include "zavconfig.h"
#include "zavtranslator.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ScreenRequestTest;
using ZavHostSim::ScreenAnswer;
using ZavHostSim::ScreenHost;
using ZavHostSim::ScreenRequest;

namespace {

// Builds a complete host document with one GETGUI_SFL container. Each inner list of rows is one
// phrase, in column order PHR-ID then PHR-TXT, so {"PGM7002", "Quantité"} is a phrase id followed
// by its text.
QByteArray phraseAnswer(const QList<QStringList> &rows)
{
    return ScreenHost::document(ScreenHost::subServiceXml(
        QStringLiteral("LGPGM2743"),
        ScreenHost::dataContainerXml(QStringLiteral("GETGUI_SFL"), {QStringLiteral("PHR-ID"), QStringLiteral("PHR-TXT")},
                                     rows)));
}

} // namespace

// The tests share one translator, one queue and one simulated host, and Qt Test runs the slots in
// the order they are declared. That order matters: unreachableHostFailsTheRequest() stops the host
// for good, and queueWithoutAHostAsksNobody() replaces the queue. A new test that needs a working
// host belongs before those two.
class TestScreenPhrases : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void updatesPhrasesThroughTheQueue();
    void answerWithoutPhrasesOnlyEndsTheRequest();
    void unreachableHostFailsTheRequest();
    void queueWithoutAHostAsksNobody();

private:
    // Lower-cases the language code, so "FRA" gives LANG/zav_fra.xml below the temporary
    // directory.
    QString languageFile(const QString &language) const
    {
        return mDir.filePath(QStringLiteral("LANG/zav_%1.xml").arg(language.toLower()));
    }

    QTemporaryDir mDir;
    std::unique_ptr<ScreenHost> mHost;
    // QPointer turns null when the queue is deleted, so the member can be tested and refilled
    // without dangling.
    QPointer<MultiCOMUIXML> mQueue;
    ZAVTranslator *mTranslator = nullptr;
};

void TestScreenPhrases::initTestCase()
{
    QVERIFY(mDir.isValid());
    QVERIFY(QDir(mDir.path()).mkpath(QStringLiteral("LANG")));
    ZAVTranslator::setLanguageChangeEventTime(0);
    mTranslator = GetZAVTranslator();
    // Sends the translator's language files to the temporary directory; the LANG folder made above
    // is where languageFile() looks for them.
    mTranslator->setBasePath(mDir.path());

    mHost = std::make_unique<ScreenHost>();
    QVERIFY(mHost->start(0, true));
    // The port is read only after start() has succeeded, as 0 was passed there.
    COMUIXMLParam param(hostUrl(mHost->port()), false, true, 10);
    mQueue = GetDefaultComInstance()->initMultiCOMUIXML(param, nullptr, nullptr, 3);
    QVERIFY(mQueue);
}

void TestScreenPhrases::cleanupTestCase()
{
    // Stays null when initTestCase() failed before it made the queue.
    if (mQueue) {
        // The spy is there before the shutdown begins: the queue may finish it at once.
        QSignalSpy finished(mQueue.data(), &MultiCOMUIXML::shutdownFinished);
        GetDefaultComInstance()->shutdownMultiCOMUIXML();
        // wait() counts only emissions that arrive after it is called, so a shutdown that has
        // already finished must be recognised by the non-empty spy.
        QVERIFY(!finished.isEmpty() || finished.wait(ZavTest::kHangBoundMs));
        delete mQueue;
    }
    Translation::setPhraseSourceProvider({});
    mHost.reset();
    LogModule::deInit(true);
}

void TestScreenPhrases::updatesPhrasesThroughTheQueue()
{
    // A request with another program or language gets an error without phrases, so the
    // translations checked below could not come from it.
    mHost->setResponder([](const ScreenRequest &request) {
        if (request.program != QLatin1String("LGPGM2743") || request.fields.value(QStringLiteral("LANGUAGE")) != "FRA")
            return ScreenAnswer::control(QStringLiteral("Error"), QStringLiteral("unexpected request"));
        return ScreenAnswer::screen(phraseAnswer({{QStringLiteral("PGM7001"), QStringLiteral("Nouveau &1\\n")},
                                                  {QString(), QStringLiteral("no id, not stored")},
                                                  {QStringLiteral("PGM7002"), QStringLiteral("Quantité")}}));
    });
    // The spy is in place before setupLanguage(), so even an immediate end of the request is
    // counted.
    QSignalSpy finished(mTranslator, &ZAVTranslator::finishRequestForLanguage);
    // No file exists beforehand, so the phrases found on disk later must come from this answer.
    QVERIFY(!QFile::exists(languageFile(QStringLiteral("FRA"))));
    mTranslator->setupLanguage(QStringLiteral("FRA"), QStringLiteral("GUI1"), QStringLiteral("anna"));

    ZAV_TRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("FRA"));
    // The second signal argument tells whether the request failed: false here, true when the host
    // is unreachable.
    QCOMPARE(finished.at(0).at(1).toBool(), false);

    QCOMPARE(mHost->requestCount(), 1);
    const ScreenRequest sent = mHost->requests().at(0);
    QCOMPARE(sent.program, QStringLiteral("LGPGM2743"));
    QCOMPARE(sent.format, QStringLiteral("GETGUI_CTL"));
    QCOMPARE(sent.fields.value(QStringLiteral("LANGUAGE")), QStringLiteral("FRA"));
    QCOMPARE(sent.fields.value(QStringLiteral("REF-DATE")), QStringLiteral("00000000"));
    QCOMPARE(sent.session, QStringLiteral("GUIB")); // the host's digit rule
    QCOMPARE(sent.user, QStringLiteral("anna"));

    // The stored text holds &1 and a backslash followed by n. translate() puts the argument x in
    // place of &1 and turns the two characters into a real line break.
    QCOMPARE(mTranslator->translate(QStringLiteral("#TR#PGM7001#ARG#x")), QStringLiteral("Nouveau x\n"));
    QCOMPARE(mTranslator->translate(QStringLiteral("#TR#PGM7002##")), QStringLiteral("Quantité"));
    ZAVConfig onDisk(languageFile(QStringLiteral("FRA")));
    // The file keeps the raw text, with placeholder and escape unresolved; they are replaced only
    // in translate().
    QCOMPARE(onDisk.value(QStringLiteral("PGM7001")).toString(), QStringLiteral("Nouveau &1\\n"));
    // Three rows were answered, but the one with an empty id is dropped, leaving two keys.
    QCOMPARE(onDisk.childKeys().size(), 2);

    auto *source = ScreenProtocolInternal::QueuePhraseSource::forQueue(mQueue);
    QCOMPARE(Translation::currentPhraseSource(), source);
    QCOMPARE(source->pendingRequests(), 0);
}

void TestScreenPhrases::answerWithoutPhrasesOnlyEndsTheRequest()
{
    mHost->clear();
    mHost->setResponder([](const ScreenRequest &) {
        // The program and columns are right, but the container is called OTHER instead of
        // GETGUI_SFL, so its row must not be taken as a phrase.
        return ScreenAnswer::screen(ScreenHost::document(ScreenHost::subServiceXml(
            QStringLiteral("LGPGM2743"), ScreenHost::dataContainerXml(QStringLiteral("OTHER"), {"PHR-ID", "PHR-TXT"},
                                                                     {{"PGM7003", "ignored"}}))));
    });
    QSignalSpy finished(mTranslator, &ZAVTranslator::finishRequestForLanguage);
    mTranslator->setupLanguage(QStringLiteral("DEU"), QStringLiteral("GUI"));
    ZAV_TRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    // An unknown phrase translates to its own id, which shows that "ignored" was not stored.
    QCOMPARE(mTranslator->translate(QStringLiteral("#TR#PGM7003##")), QStringLiteral("PGM7003"));
}

void TestScreenPhrases::unreachableHostFailsTheRequest()
{
    mHost->stop();
    QSignalSpy finished(mTranslator, &ZAVTranslator::finishRequestForLanguage);
    mTranslator->setupLanguage(QStringLiteral("ITA"), QStringLiteral("GUI"));
    ZAV_TRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("ITA"));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    // The end of the connection that follows the error ends nothing more.
    ZAV_TRY_COMPARE(mQueue->getConversations().at(0)->getUsedState(), COMUIXML::Free);
    // The count is already 1, so a retrying compare would pass at once; the pause gives a second
    // signal time to show up.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
}

// A plug-in asked only for its information (the start centre's wizard, before the profile has a
// host) makes its queue without a host: the translator then asks nobody for phrases and goes on
// with its file, as in a process without a queue; no request goes out to fail with an error.
void TestScreenPhrases::queueWithoutAHostAsksNobody()
{
    QSignalSpy shutDown(mQueue.data(), &MultiCOMUIXML::shutdownFinished);
    GetDefaultComInstance()->shutdownMultiCOMUIXML();
    QVERIFY(!shutDown.isEmpty() || shutDown.wait(ZavTest::kHangBoundMs));
    // Deleted only after shutdownFinished. The new queue goes into the same member, so
    // cleanupTestCase() shuts that one down.
    delete mQueue;
    QUrl none;
    // With a port set, QUrl::isEmpty() is false although the URL names no host.
    none.setPort(0);
    COMUIXMLParam param(none, false, true, 10);
    mQueue = GetDefaultComInstance()->initMultiCOMUIXML(param, nullptr, nullptr, 3);
    QVERIFY(mQueue);
    QCOMPARE(Translation::currentPhraseSource(), nullptr);

    QVERIFY(!QFile::exists(languageFile(QStringLiteral("SVE"))));
    mTranslator->setupLanguage(QStringLiteral("SVE"), QStringLiteral("GUI"));
    // Queued at once, had it been sent.
    QCOMPARE(mQueue->getQueueLength(), 0);
    // An empty queue alone would not prove much, since a request could already have moved on to a
    // conversation; hence each one must be free as well.
    for (COMUIXML *conversation : mQueue->getConversations())
        QCOMPARE(conversation->getUsedState(), COMUIXML::Free);
    // PGM7001 has a French text from the first test; getting the id back shows that it does not
    // carry over into SVE.
    QCOMPARE(mTranslator->translate(QStringLiteral("#TR#PGM7001##")), QStringLiteral("PGM7001"));
}

QTEST_MAIN(TestScreenPhrases)
#include "tst_screenphrases.moc"
