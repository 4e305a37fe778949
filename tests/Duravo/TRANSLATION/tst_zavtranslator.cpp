/*
 * Runs one shared ZAVTranslator through the three ways a text meets its phrase: direct calls with
 * #TR# markup, lookups that come in through QCoreApplication::translate, and phrases that a host
 * delivers while the program runs. The language files lie in a temporary LANG folder, and
 * setupLanguage decides which of them answers. The translator outlives the single test, so the
 * language and the phrase source that one test leaves behind are what the next one starts with.
 * The lookup tests count on the German phrases written during set-up. Where the host is needed, a
 * fake source records the requests and the test itself emits the answers.
 */
#include "logmodule.h"
#include "phrasesource.h"
#include "testsupport.h"
#include "zavconfig.h"
#include "zavtranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stands in for the screen-request queue: records the requests, and the test plays the host.
class FakePhraseSource : public Translation::PhraseSource
{
public:
    // The id is built from the list size after the append, so the first request of a fresh source
    // is "request-1". The tests emit their answers under exactly that id.
    QString requestPhrases(const Translation::PhraseRequest &request) override
    {
        requests.append(request);
        return QStringLiteral("request-%1").arg(requests.size());
    }

    QList<Translation::PhraseRequest> requests;
};

// Counts LanguageChange events that reach the application object. A filter on the application also
// sees the events of other objects, hence the check on watched; without it one change could count
// several times.
class LanguageChangeCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance())
            ++count;
        // False passes the event on, so counting does not keep it from its receiver.
        return false;
    }
};

} // namespace

// Qt Test runs the slots in the order of their declaration, and that order matters here:
// refusesRepeatedOrUnsafeLanguage needs DEU to be active already, and asksForChangesSinceLastWrite
// leaves ITA active, which works because the test after it sets up its own languages.
class TestZAVTranslator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void resolvesMarkup_data();
    void resolvesMarkup();
    void answersQtLookups_data();
    void answersQtLookups();
    void keepsQtSourceTextsInEnglish();
    void refusesRepeatedOrUnsafeLanguage();
    void storesPhrasesFromHost();
    void asksForChangesSinceLastWrite();
    void fuzzedLanguageFileIsSetUpWithoutTheBrokenValue();

private:
    void writeLanguageFile(const QString &language, const QList<QPair<QString, QString>> &phrases);
    QString languageFile(const QString &language) const;

    // Removed from disk with its contents when the test object is destroyed.
    QTemporaryDir mDir;
    // Points to the shared instance that GetZAVTranslator returns; the test does not delete it.
    ZAVTranslator *mTranslator = nullptr;
};

// Goes through ZAVConfig, so keys and values are stored in the format of the language files. A
// failed check marks the running test as failed but returns only from this helper.
void TestZAVTranslator::writeLanguageFile(const QString &language, const QList<QPair<QString, QString>> &phrases)
{
    ZAVConfig file(languageFile(language));
    for (const auto &phrase : phrases)
        file.setValue(phrase.first, phrase.second);
    // Writes the pending values out first, so that the status below covers the writing as well.
    file.sync();
    QCOMPARE(file.status(), QSettings::NoError);
}

// The language is lower-cased for the file name: DEU gives LANG/zav_deu.xml. On a case-sensitive
// file system a different spelling would be a different file.
QString TestZAVTranslator::languageFile(const QString &language) const
{
    return mDir.filePath(QStringLiteral("LANG/zav_%1.xml").arg(language.toLower()));
}

void TestZAVTranslator::initTestCase()
{
    QVERIFY(mDir.isValid());
    QVERIFY(QDir(mDir.path()).mkpath(QStringLiteral("LANG")));
    // Set before the instance is fetched. storesPhrasesFromHost reads its event count right after
    // setupLanguage, with no event loop running in between.
    ZAVTranslator::setLanguageChangeEventTime(0);
    mTranslator = GetZAVTranslator();
    QCOMPARE(mTranslator, ZAVTranslator::getInstance());
    // Has to come before the first look for a language file, since those are searched below this
    // folder.
    mTranslator->setBasePath(mDir.path());

    // The doubled backslashes put a backslash and a letter into the file, not a control character;
    // turning them into one is the translator's work. &1 to &6 are the places for arguments.
    writeLanguageFile(QStringLiteral("DEU"), {
                                                 {QStringLiteral("PGM1234"), QStringLiteral("Artikel")},
                                                 {QStringLiteral("PGM5678"), QStringLiteral("Menge")},
                                                 {QStringLiteral("PGM0001"), QStringLiteral("&1 von &2")},
                                                 {QStringLiteral("PGM0002"), QStringLiteral("Zeile\\nZwei\\tTab\\r")},
                                                 {QStringLiteral("PGM0003"), QStringLiteral("100& sicher")},
                                                 {QStringLiteral("PGM0006"), QStringLiteral("&1&2&3&4&5&6")},
                                                 {QStringLiteral("Name"), QStringLiteral("Bezeichnung")},
                                             });
    QVERIFY(mTranslator->existLanguageFile(QStringLiteral("DEU")));
    QVERIFY(!mTranslator->existLanguageFile(QStringLiteral("XYZ")));
    mTranslator->setupLanguage(QStringLiteral("DEU"), QStringLiteral("TESTMOD"));
    QCOMPARE(mTranslator->getLanguage(), QStringLiteral("DEU"));
}

void TestZAVTranslator::cleanupTestCase()
{
    // A failed check leaves a test before its own reset, so the provider is cleared here once
    // more; its lambda refers to a source that belongs to that test.
    Translation::setPhraseSourceProvider({});
    LogModule::deInit(true);
}

void TestZAVTranslator::resolvesMarkup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("id closed by ##") << "#TR#PGM1234##" << "Artikel";
    QTest::newRow("id without closing ##") << "#TR#PGM1234" << "Artikel";
    QTest::newRow("missing id shows itself") << "#TR#PGM9999##" << "PGM9999";
    // Each marker starts a new id, and what follows its ## is kept: "Artikel" and " (", then
    // "Menge" and ")".
    QTest::newRow("ids with suffixes in one text") << "#TR#PGM1234## (#TR#PGM5678##)" << "Artikel (Menge)";
    QTest::newRow("text before the first marker is looked up too") << "PGM1234#TR#PGM5678##" << "ArtikelMenge";
    // The phrase is "&1 von &2"; 7 goes to &1 and x to &2, in the order of the #ARG# parts.
    QTest::newRow("arguments fill the placeholders") << "#TR#PGM0001#ARG#7#ARG#x" << "7 von x";
    // Arguments have to go in after the phrase has been unescaped. The other way round, a&b would
    // come out as a%b and \n as a line break.
    QTest::newRow("arguments stay as they are") << "#TR#PGM0001#ARG#a&b#ARG#\\n" << "a&b von \\n";
    // The placeholders stay in the text, and the usual change from & to % then turns &1 into %1.
    QTest::newRow("six arguments replace nothing")
        << "#TR#PGM0006#ARG#1#ARG#2#ARG#3#ARG#4#ARG#5#ARG#6" << "%1%2%3%4%5%6";
    QTest::newRow("backslash escapes become control characters") << "#TR#PGM0002##" << "Zeile\nZwei\tTab\r";
    QTest::newRow("ampersand stands for percent") << "#TR#PGM0003##" << "100% sicher";
    QTest::newRow("escapes apply to suffixes as well") << "#TR#PGM9999##\\t&" << "PGM9999\t%";
    // This is the marker #TR# followed directly by the closing ##, so the id between them is
    // empty.
    QTest::newRow("markers alone yield nothing") << "#TR###" << "";
    QTest::newRow("text without markers is one id") << "PGM1234" << "Artikel";
    QTest::newRow("unmarked text without a phrase shows itself") << "Width" << "Width";
    QTest::newRow("unmarked text resolves escapes too") << "50&\\tx" << "50%\tx";
    QTest::newRow("empty text") << "" << "";
}

void TestZAVTranslator::resolvesMarkup()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(mTranslator->translate(text), expected);
}

void TestZAVTranslator::answersQtLookups_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    QTest::newRow("stored text") << "Name" << "Bezeichnung";
    // The file has no entry "Name:". The colon is taken off, "Name" is found, and the colon is put
    // back behind "Bezeichnung".
    QTest::newRow("colon kept behind the phrase") << "Name:" << "Bezeichnung:";
    // Qt returns the source text when a translator answers with a null string, so the answer here
    // has to be empty but not null.
    QTest::newRow("lone colon gives an empty text") << ":" << "";
    QTest::newRow("unknown text stays") << "Unknown text" << "Unknown text";
    QTest::newRow("text ids behind #TR#") << "#TR#PGM1234## x" << "Artikel x";
    QTest::newRow("escapes of a stored phrase") << "PGM0003" << "100% sicher";
}

// QCoreApplication::translate asks installed translators only, so these rows also show that the
// translator has been installed in the application.
void TestZAVTranslator::answersQtLookups()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);
    // Kept in a variable because constData() points into it and both lookups use it.
    const QByteArray utf8 = source.toUtf8();
    QCOMPARE(QCoreApplication::translate("OrderDialog", utf8.constData()), expected);
    // Qt's own classes are looked up too when the language is not English.
    QCOMPARE(QCoreApplication::translate("QFileDialog", utf8.constData()), expected);
}

// The same key is asked for under two contexts. With ENU the Qt class keeps its source text
// although the file has a phrase for it, while the program's own context gets that phrase.
void TestZAVTranslator::keepsQtSourceTextsInEnglish()
{
    writeLanguageFile(QStringLiteral("ENU"), {{QStringLiteral("Name"), QStringLiteral("Article name")}});
    mTranslator->setupLanguage(QStringLiteral("ENU"), QStringLiteral("TESTMOD"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Name"), QStringLiteral("Name"));
    QCOMPARE(QCoreApplication::translate("OrderDialog", "Name"), QStringLiteral("Article name"));
    // The next test needs DEU as the active language, or its first call would not be a repetition.
    mTranslator->setupLanguage(QStringLiteral("DEU"), QStringLiteral("TESTMOD"));
}

void TestZAVTranslator::refusesRepeatedOrUnsafeLanguage()
{
    FakePhraseSource source;
    Translation::setPhraseSourceProvider([&source] { return &source; });

    mTranslator->setupLanguage(QStringLiteral("DEU"), QStringLiteral("TESTMOD"));
    mTranslator->setupLanguage(QString(), QStringLiteral("TESTMOD"));
    // The code from a peer becomes a file name: it may not leave the LANG folder.
    mTranslator->setupLanguage(QStringLiteral("../../etc/x"), QStringLiteral("TESTMOD"));
    QVERIFY(!mTranslator->existLanguageFile(QStringLiteral("../DEU")));

    QCOMPARE(mTranslator->getLanguage(), QStringLiteral("DEU"));
    // An accepted language sends a request, as storesPhrasesFromHost shows, so an empty list means
    // that all three calls were turned down before that point.
    QVERIFY(source.requests.isEmpty());
    QCOMPARE(mTranslator->translate(QStringLiteral("#TR#PGM1234##")), QStringLiteral("Artikel"));
    // The lambda holds the address of a local object and has to go before that object does.
    Translation::setPhraseSourceProvider({});
}

// Follows one request from setupLanguage through the host's phrases to its end, with answers under
// a foreign id in between.
void TestZAVTranslator::storesPhrasesFromHost()
{
    // Held by pointer so that the source can be destroyed before the last setupLanguage.
    auto source = std::make_unique<FakePhraseSource>();
    FakePhraseSource *fake = source.get();
    Translation::setPhraseSourceProvider([fake] { return fake; });
    LanguageChangeCounter changes;
    QCoreApplication::instance()->installEventFilter(&changes);
    QSignalSpy finished(mTranslator, &ZAVTranslator::finishRequestForLanguage);

    // No file yet: every phrase is asked for.
    QVERIFY(!QFile::exists(languageFile(QStringLiteral("FRA"))));
    mTranslator->setupLanguage(QStringLiteral("FRA"), QStringLiteral("TESTMOD"), QStringLiteral("user1"));
    QVERIFY(changes.count > 0);
    const int changesAfterSetup = changes.count;
    QCOMPARE(fake->requests.size(), 1);
    QCOMPARE(fake->requests.at(0).language, QStringLiteral("FRA"));
    // Eight zeros stand for "no earlier state" when there is no file to take a date from.
    QCOMPARE(fake->requests.at(0).refDate, QStringLiteral("00000000"));
    QCOMPARE(fake->requests.at(0).sessionId, QStringLiteral("TESTMOD"));
    QCOMPARE(fake->requests.at(0).userName, QStringLiteral("user1"));
    // Until the host answers, a phrase shows its id.
    QCOMPARE(mTranslator->translate(QStringLiteral("#TR#PGM7001##")), QStringLiteral("PGM7001"));

    // The entry with the empty id has to be dropped; the two others make up the two keys counted
    // in the file below.
    emit fake->signalPhrases(QStringLiteral("request-1"), {{QStringLiteral("PGM7001"), QStringLiteral("Nouveau &1\\n")},
                                                           {QString(), QStringLiteral("no id, not stored")},
                                                           {QStringLiteral("PGM7002"), QStringLiteral("Quantité")}});
    // Stored as sent, unescaped when read; on disk at once.
    QCOMPARE(mTranslator->translate(QStringLiteral("#TR#PGM7001#ARG#x")), QStringLiteral("Nouveau x\n"));
    {
        ZAVConfig onDisk(languageFile(QStringLiteral("FRA")));
        QCOMPARE(onDisk.value(QStringLiteral("PGM7001")).toString(), QStringLiteral("Nouveau &1\\n"));
        QCOMPARE(onDisk.value(QStringLiteral("PGM7002")).toString(), QStringLiteral("Quantité"));
        QCOMPARE(onDisk.childKeys().size(), 2); // Info is a group, not a phrase
    }

    // An answer to another request changes nothing.
    emit fake->signalPhrases(QStringLiteral("request-0"), {{QStringLiteral("PGM7001"), QStringLiteral("stale")}});
    emit fake->signalRequestFinished(QStringLiteral("request-0"), false);
    // Without arguments the placeholder stays and its & becomes %, so the expected text is
    // "Nouveau %1" and a line break. "stale" would mean the foreign answer had been taken.
    QCOMPARE(mTranslator->translate(QStringLiteral("#TR#PGM7001##")), QStringLiteral("Nouveau &1\n").replace('&', '%'));
    QCOMPARE(finished.count(), 0);

    emit fake->signalRequestFinished(QStringLiteral("request-1"), false);
    QCOMPARE(finished.count(), 1);
    // The signal carries the language first, then the flag with which the source ended the
    // request.
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("FRA"));
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QVERIFY(changes.count > changesAfterSetup); // the new phrases reach the widgets
    const int changesAfterFinish = changes.count;

    // Ending the same request again passes the new flag on, but must not send another
    // LanguageChange event.
    emit fake->signalRequestFinished(QStringLiteral("request-1"), true);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished.at(1).at(1).toBool(), true);
    QCOMPARE(changes.count, changesAfterFinish);

    QCoreApplication::instance()->removeEventFilter(&changes);
    Translation::setPhraseSourceProvider({});
    // The provider is already cleared, so the translator cannot be handed the destroyed source by
    // the setup that follows.
    source.reset();
    mTranslator->setupLanguage(QStringLiteral("DEU"), QStringLiteral("TESTMOD"));
}

void TestZAVTranslator::asksForChangesSinceLastWrite()
{
    // As another process (the start centre, an earlier session) left it.
    QVERIFY(ZavTest::writeFile(languageFile(QStringLiteral("ITA")),
                               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZAV_Config_File>\n<ROOT>\n"
                               "  <PGM1234>Articolo</PGM1234>\n"
                               "  <Info>\n    <Created>2025-10-01T07:00:00</Created>\n"
                               "    <Saved>2025-11-03T08:30:00</Saved>\n  </Info>\n</ROOT>\n"));
    FakePhraseSource fake;
    Translation::setPhraseSourceProvider([&fake] { return &fake; });

    mTranslator->setupLanguage(QStringLiteral("ITA"), QStringLiteral("TESTMOD"));
    QCOMPARE(fake.requests.size(), 1);
    // The day comes from the Saved entry, written as eight digits without dashes or time. Created
    // holds a different day, so mixing up the two would show.
    QCOMPARE(fake.requests.at(0).refDate, QStringLiteral("20251103"));

    // An empty answer leaves the file as it was.
    const QByteArray before = ZavTest::readFile(languageFile(QStringLiteral("ITA")));
    emit fake.signalPhrases(QStringLiteral("request-1"), {});
    // Comparing the bytes also catches a file rewritten with the same phrases but a new Saved
    // time.
    QCOMPARE(ZavTest::readFile(languageFile(QStringLiteral("ITA"))), before);
    QCOMPARE(mTranslator->translate(QStringLiteral("#TR#PGM1234##")), QStringLiteral("Articolo"));

    Translation::setPhraseSourceProvider({});
}

void TestZAVTranslator::fuzzedLanguageFileIsSetUpWithoutTheBrokenValue()
{
    // The input holds the language file, a NUL and a text that is translated with it.
    QFile fixture(QStringLiteral(":/fixtures/language-file-base64-variantlist.xml"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray input = fixture.readAll();
    const int nul = input.indexOf('\0');
    // indexOf gives -1 without a NUL and 0 when nothing precedes it; in both cases there would be
    // no language file to write.
    QVERIFY(nul > 0);
    QVERIFY(ZavTest::writeFile(languageFile(QStringLiteral("NLD")), input.left(nul)));
    const QString text = QString::fromUtf8(input.mid(nul + 1));

    // A broken value among the phrases reads like a missing one.
    QVERIFY(ZavTest::writeFile(languageFile(QStringLiteral("SPA")),
                               "<ROOT><PGM1234>Articulo</PGM1234><PGM5678>@BASE64(AAAACQAP////)</PGM5678></ROOT>"));

    FakePhraseSource source;
    Translation::setPhraseSourceProvider([&source] { return &source; });
    mTranslator->setupLanguage(QStringLiteral("NLD"), QStringLiteral("TESTMOD"));
    QCOMPARE(mTranslator->getLanguage(), QStringLiteral("NLD"));
    QCOMPARE(mTranslator->translate(text), QStringLiteral("K"));

    mTranslator->setupLanguage(QStringLiteral("SPA"), QStringLiteral("TESTMOD"));
    QCOMPARE(mTranslator->getLanguage(), QStringLiteral("SPA"));
    // The intact phrase beside the broken value still has to be found.
    QCOMPARE(mTranslator->translate(QStringLiteral("#TR#PGM1234##")), QStringLiteral("Articulo"));
    // Same result as for an id that is not in the file: the id itself.
    QCOMPARE(mTranslator->translate(QStringLiteral("#TR#PGM5678##")), QStringLiteral("PGM5678"));

    // Back to German to show that neither file has left anything behind in the translator.
    mTranslator->setupLanguage(QStringLiteral("DEU"), QStringLiteral("TESTMOD"));
    Translation::setPhraseSourceProvider({});
    QCOMPARE(mTranslator->translate(QStringLiteral("#TR#PGM1234##")), QStringLiteral("Artikel"));
}

// A QCoreApplication is enough, as no test here creates a widget. The moc file is included because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestZAVTranslator)
#include "tst_zavtranslator.moc"
