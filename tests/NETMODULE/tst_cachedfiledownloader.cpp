// The cached file downloader: host requests with their variant folders, host copies stored and
// delivered, cache hits without a host request, paths that would leave the cache, host errors,
// the bound on remembered requests, and web requests through the process's web access.

#include "cachedfiledownloader.h"
#include "comipcpath.h"
#include "comuixmldata.h"
#include "comuixmlparam.h"
#include "defaultcominstance.h"
#include "loopbackhttpserver.h"
#include "multicomuixml.h"
#include "objectsettings.h"
#include "testsupport.h"
#include "webaccess.h"
#include "zavcomcontrol.h"
#include "zavcommonobject.h"
#include "zavconfig.h"
#include "zavdatacontainer.h"
#include "zavsubservice.h"

#include <QBuffer>
#include <QDomDocument>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Sees what would go to the host instead of sending it; the answer comes back through the real
// queue's answer signal, as a conversation would deliver it.
class RecordingDownloader : public CachedFileDownloader
{
public:
    using CachedFileDownloader::CachedFileDownloader;
    QList<COMUIXMLData> requests;
    // Off, a request ends here and nothing reaches the queue; requestGoesToTheDefaultQueue() turns
    // it on to see the real path.
    bool passToQueue = false;

protected:
    // Takes the place of the sending step. The request's own id is returned as if it had been
    // sent, so the downloader goes on waiting for an answer with that id.
    QUuid sendHostRequest(COMUIXMLData request) override
    {
        requests << request;
        return passToQueue ? CachedFileDownloader::sendHostRequest(request) : request.getUuid();
    }
};

// One row of the host's answer. The flags are texts, not booleans, because the spelling the host
// uses is itself under test; data is base64.
struct HostRow
{
    QString path;
    QString exists;
    QString isNewer;
    QString data;
};

// One colour and a lossless format: after storing and decoding, pixel (0, 0) can be compared
// exactly, and red or blue tells which copy was delivered.
QByteArray pngBytes(const QColor &color)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The request as the conversation writes it below DataIn.
QString requestXml(const COMUIXMLData &request, ObjectSettings *settings)
{
    QDomDocument doc;
    QDomElement dataIn = doc.createElement(QStringLiteral("DataIn"));
    doc.appendChild(dataIn);
    // A request with another object gives an empty text, so the caller's searches fail with a
    // message instead of a crash.
    auto *common = dynamic_cast<ZAVCommonObject *>(request.getObject());
    if (!common)
        return QString();
    QStringList errors;
    common->appendObjectData(dataIn, false, errors, settings, QStringLiteral("TEST"), nullptr);
    // An indent of -1 writes no white space between the elements; the tests search for several
    // adjacent elements as one string.
    return doc.toString(-1);
}

} // namespace

// Settings, web server, configuration and queue are made once and shared by all tests; the
// downloader and its cache folder are new for each one. A test therefore must not rely on an empty
// queue. Answers reach the downloader through mQueue, linked by the request's id.
class tst_CachedFileDownloader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hostRequestNamesTheVariants_data();
    void hostRequestNamesTheVariants();
    void everyVariantFolderIsStoredAndServedFromTheCache();
    void cachedCopyComesAtOnceAndTheNewerOneLater();
    void secondRequestWhileRunningSendsNothing();
    void hostSaysGoneDeletesTheLocalCopy();
    void hostFlagsAreSetUnlessEmptyZeroOrFalse_data();
    void hostFlagsAreSetUnlessEmptyZeroOrFalse();
    void requestWithoutTypeUsesTheCacheFolderItself_data();
    void requestWithoutTypeUsesTheCacheFolderItself();
    void pathsLeavingTheCacheAreRefused_data();
    void pathsLeavingTheCacheAreRefused();
    void hostErrorEndsTheRequest();
    void rememberedRequestsAreBounded();
    void requestGoesToTheDefaultQueue();
    void processHasOneDownloader();
    void webRequests();

private:
    void answer(const QUuid &id, const QList<HostRow> &rows);
    void answerControl(const QUuid &id, ZAVCOMControl::ResponseType type);
    QString cached(const QString &relative) const { return mDownloader->getCacheDirectory() + "/" + relative; }

    QTemporaryDir mDir;
    // mSettings is given a pointer to this hash, so the hash is declared first and destroyed last
    // of the two.
    QHash<QString, QVariant> mGlobalParams;
    std::unique_ptr<ObjectSettings> mSettings;
    std::unique_ptr<RecordingDownloader> mDownloader;
    std::unique_ptr<LoopbackHttpServer> mServer;
    std::unique_ptr<ZAVConfig> mConfig;
    MultiCOMUIXML *mQueue = nullptr;
};

void tst_CachedFileDownloader::initTestCase()
{
    // Has to come before any cache path is asked for: test mode moves the standard locations away
    // from the user's own folders, and init() deletes the cache folder.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(mDir.isValid());
    mGlobalParams.insert(QStringLiteral("Version"), QStringLiteral("1.6"));
    mGlobalParams.insert(QStringLiteral("ProfileName"), QStringLiteral("TEST"));
    mSettings.reset(new ObjectSettings);
    mSettings->setGlobalParams(&mGlobalParams);

    mServer.reset(new LoopbackHttpServer);
    mServer->setAnswer(QStringLiteral("/pictures/red.png"), 200, pngBytes(Qt::red));
    // Status 200 with a body that is no image: the web test expects an empty picture from it
    // despite the success.
    mServer->setAnswer(QStringLiteral("/pictures/broken.png"), 200, "no picture");
    mServer->setAnswer(QStringLiteral("/files/readme.txt"), 200, "read me");

    // No conversations: nothing reaches a host, answers are handed to the queue by the test.
    COMUIXMLParam param(QUrl(QStringLiteral("tcp://127.0.0.1:1")), false, true, 30);
    mQueue = GetDefaultComInstance()->initMultiCOMUIXML(param, mSettings.get(), nullptr, 0);
    QVERIFY(mQueue);
    mConfig.reset(new ZAVConfig(mDir.filePath(QStringLiteral("Global_CFG.xml"))));
    // These two name the loopback server as the host's web server, so the relative URLs of
    // webRequests() end there. The port is known only once the server runs, hence the order.
    mConfig->setValue(QStringLiteral("MLTSRVHOST1"), QStringLiteral("127.0.0.1"));
    mConfig->setValue(QStringLiteral("MLTSRVPORT1"), mServer->port());
    QVERIFY(GetDefaultComInstance()->initWebAccess(mDir.filePath(QStringLiteral("web/cache")), mConfig.get()));
}

void tst_CachedFileDownloader::init()
{
    // A new object has no remembered answers; the same request texts recur across tests and would
    // otherwise be answered from an earlier test's state.
    mDownloader.reset(new RecordingDownloader(mSettings.get()));
    // Version and ProfileName from initTestCase() show up here as 1.6@TEST. A failed check
    // returns, so the recursive removal below runs only on a folder of the expected name under the
    // cache location.
    QVERIFY(mDownloader->getCacheDirectory().endsWith(
        QStringLiteral("/Vodeveverer/%1/1.6@TEST/DOWNLOAD").arg(ComInternal::installationKey())));
    QVERIFY(mDownloader->getCacheDirectory().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    QDir(mDownloader->getCacheDirectory()).removeRecursively();
    QVERIFY(QDir().mkpath(mDownloader->getCacheDirectory()));
}

void tst_CachedFileDownloader::cleanup()
{
    mDownloader.reset();
    // The bound is static and outlives the downloader; a test that lowers it to 2 would limit all
    // later ones.
    CachedFileDownloader::setMaxPendingRequests(10000);
}

// Builds the list the host would send, one row for each HostRow, and hands it in under the id of
// the request. The slot is called directly and delivers before it returns, so callers check
// signals right after without waiting. An answer without rows is valid too.
void tst_CachedFileDownloader::answer(const QUuid &id, const QList<HostRow> &rows)
{
    auto *root = new ZAVSubService;
    auto *list = new ZAVDataContainer(rows.size(), 4, root);
    list->setObjectName(QStringLiteral("FILDWN_SFL"));
    list->setFormat(QStringLiteral("FILDWN_SFL"));
    const QFlags<ZAVDataFormater::FieldType> types(ZAVDataFormater::TextField);
    for (int row = 0; row < rows.size(); ++row) {
        list->setColumnData(row, 0, QStringLiteral("PATH"), rows.at(row).path, 255, false, types);
        list->setColumnData(row, 1, QStringLiteral("EXISTS"), rows.at(row).exists, 1, false, types);
        list->setColumnData(row, 2, QStringLiteral("ISNEWER"), rows.at(row).isNewer, 1, false, types);
        list->setColumnData(row, 3, QStringLiteral("B64_DATA"), rows.at(row).data, 0, false, types);
    }
    COMUIXMLData response;
    response.setUuid(id);
    response.setObject(root);
    mQueue->slotResponseCOMUIXML(response);
}

// The host's other kind of reply: a control object in place of the list, used here with
// ErrorSignalisation and Exit.
void tst_CachedFileDownloader::answerControl(const QUuid &id, ZAVCOMControl::ResponseType type)
{
    COMUIXMLData response;
    response.setUuid(id);
    auto *control = new ZAVCOMControl(type, nullptr);
    control->setMessage(QStringLiteral("file store offline"));
    response.setObject(control);
    mQueue->slotResponseCOMUIXML(response);
}

void tst_CachedFileDownloader::hostRequestNamesTheVariants_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("kinds");

    // The order matters: it is that of the records in the request, each group variant before its
    // general one. The second row has cmp but no hld and gets only the plain pair.
    const QStringList all{"CUSTOMGRP", "CUSTOM", "DEFAULTGRP", "DEFAULT"};
    const QStringList plain{"CUSTOM", "DEFAULT"};
    // The request text is a list of key#=#value pairs joined by #SEP#. The file name is put
    // together from prf, file, a dot and ext: P_, logo and pdf give P_logo.pdf.
    QTest::newRow("company and group give all four variants")
        << int(CachedFileDownloader::File)
        << "cat#=#LOGO#SEP#cmp#=#001#SEP#hld#=#H1#SEP#prf#=#P_#SEP#file#=#logo#SEP#ext#=#pdf#SEP#type#=#DOCS"
        << "P_logo.pdf" << all;
    QTest::newRow("without a group only custom and default are asked for")
        << int(CachedFileDownloader::File) << "cat#=#LOGO#SEP#cmp#=#001#SEP#file#=#logo#SEP#ext#=#pdf#SEP#type#=#DOCS"
        << "logo.pdf" << plain;
    QTest::newRow("a picture without extension is a png")
        << int(CachedFileDownloader::Pixmap) << "cat#=#ICON#SEP#file#=#truck#SEP#type#=#IMAGES" << "truck.png" << plain;
    // prf X, file truck and no ext give Xtruck with the dot kept at the end; only a picture gets
    // png filled in.
    QTest::newRow("a file without extension ends in a dot")
        << int(CachedFileDownloader::File) << "cat#=#ICON#SEP#prf#=#X#SEP#file#=#truck#SEP#type#=#IMAGES" << "Xtruck."
        << plain;
}

void tst_CachedFileDownloader::hostRequestNamesTheVariants()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, fileName);
    QFETCH(QStringList, kinds);

    const QUuid id = mDownloader->requestFileWithFileDownloader(CachedFileDownloader::RequestType(type), text,
                                                                QStringLiteral("SES1"));
    QVERIFY(mDownloader->requests.isEmpty()); // the work runs from the event loop
    ZAV_TRY_COMPARE(mDownloader->requests.size(), 1);
    const COMUIXMLData request = mDownloader->requests.first();
    QCOMPARE(request.getUuid(), id);
    QCOMPARE(request.getProgramName(), QStringLiteral("LGPGM2747"));
    QCOMPARE(request.getControlFormat(), QStringLiteral("FILDWN_CTL"));
    QCOMPARE(request.getSessionID(), QStringLiteral("SESB"));
    QVERIFY(request.getUserName().isEmpty());

    const QString xml = requestXml(request, mSettings.get());
    QVERIFY2(xml.contains(QStringLiteral("<FILENAME>%1</FILENAME>").arg(fileName)), qPrintable(xml));
    QVERIFY2(xml.contains(QStringLiteral("<FILDWN_CTL>")), qPrintable(xml));
    // Searched without the closing bracket, so an element that is empty and closes itself counts
    // as well.
    for (const char *field : {"CAT", "FIRM", "KONZ", "PRFX", "FILECAT", "EXT", "FLDNAME"})
        QVERIFY2(xml.contains(QStringLiteral("<%1").arg(QLatin1String(field))), qPrintable(xml));
    // The cache is empty, so each MODDATE is empty too. Records are numbered from 1, which makes
    // CUSTOMGRP the one with R="1" in the four-variant row.
    QString expected;
    for (int i = 0; i < kinds.size(); ++i)
        expected += QStringLiteral("<Record R=\"%1\"><PATHCAT>%2</PATHCAT><MODDATE></MODDATE></Record>").arg(i + 1).arg(kinds.at(i));
    QVERIFY2(xml.contains(QStringLiteral("<FILDWN_SFL>%1</FILDWN_SFL>").arg(expected)), qPrintable(xml));
}

void tst_CachedFileDownloader::everyVariantFolderIsStoredAndServedFromTheCache()
{
    const QString text = "cat#=#LOGO#SEP#cmp#=#001#SEP#hld#=#H1#SEP#file#=#logo#SEP#ext#=#txt#SEP#type#=#DOCS";
    QSignalSpy files(mDownloader.get(), &CachedFileDownloader::signalReceivedFile);
    const QUuid id = mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, text, "S");
    ZAV_TRY_COMPARE(mDownloader->requests.size(), 1);
    QCOMPARE(files.count(), 0);

    // Pieces coded one by one, each with its padding, broken into lines.
    const QString pieces = QString::fromLatin1(QByteArray("gr").toBase64() + "\n" + QByteArray("oup ").toBase64()
                                               + "\r\n  " + QByteArray("custom").toBase64());
    // The folder name is cat, the variant and, for the group ones, hld and cmp run together: LOGO,
    // CUSTOM, H1 and 001 give LOGO_CUSTOM_H1001. The last row comes with backslashes and must
    // still land in DOCS/LOGO_DEF. In the first row the padding of "gr", coded as Z3I=, stands in
    // the middle of the text, so decoding may not stop there.
    answer(id, {{"DOCS/LOGO_CUSTOM_H1001/logo.txt", "1", "1", pieces},
                {"DOCS/LOGO_CUSTOM/logo.txt", "1", "1", QString::fromLatin1(QByteArray("custom").toBase64())},
                {"DOCS/LOGO_DEF_H1001/logo.txt", "true", "true", QString::fromLatin1(QByteArray("group default").toBase64())},
                {"DOCS\\LOGO_DEF\\logo.txt", "1", "1", QString::fromLatin1(QByteArray("default").toBase64())}});
    const QList<QByteArray> expected{"group custom", "custom", "group default", "default"};
    QCOMPARE(files.count(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(files.at(i).at(0).toUuid(), id);
        QCOMPARE(files.at(i).at(1).toByteArray(), expected.at(i));
    }
    QCOMPARE(ZavTest::readFile(cached("DOCS/LOGO_CUSTOM_H1001/logo.txt")), QByteArray("group custom"));
    QCOMPARE(ZavTest::readFile(cached("DOCS/LOGO_DEF/logo.txt")), QByteArray("default"));

    // Asked again: every cached variant in order, same id, no host request.
    files.clear();
    // The same request gets the same id even after its first run is over, so a caller can
    // recognise answers across repeats.
    QCOMPARE(mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, text, "S"), id);
    ZAV_TRY_COMPARE(files.count(), 4);
    QCOMPARE(mDownloader->requests.size(), 1);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(files.at(i).at(1).toByteArray(), expected.at(i));
}

void tst_CachedFileDownloader::cachedCopyComesAtOnceAndTheNewerOneLater()
{
    const QString text = "cat#=#ICON#SEP#file#=#truck#SEP#type#=#IMAGES";
    QVERIFY(QDir().mkpath(cached("IMAGES/ICON_DEF")));
    QVERIFY(ZavTest::writeFile(cached("IMAGES/ICON_DEF/truck.png"), pngBytes(Qt::red)));
    // The time is set after writing, because writing would renew it. It is expected back in the
    // request as the MODDATE of the default variant.
    QVERIFY(ZavTest::setModified(cached("IMAGES/ICON_DEF/truck.png"), QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7))));

    QSignalSpy pictures(mDownloader.get(), &CachedFileDownloader::signalReceivedPixmap);
    const QUuid id = mDownloader->requestFileWithFileDownloader(CachedFileDownloader::Pixmap, text, "S");
    ZAV_TRY_COMPARE(mDownloader->requests.size(), 1);
    // One picture has come before any answer: the cached red one. The blue one follows from the
    // host under the same id.
    QCOMPARE(pictures.count(), 1);
    QCOMPARE(pictures.at(0).at(1).value<QPixmap>().toImage().pixelColor(0, 0), QColor(Qt::red));
    const QString xml = requestXml(mDownloader->requests.first(), mSettings.get());
    QVERIFY2(xml.contains(QStringLiteral("<PATHCAT>DEFAULT</PATHCAT><MODDATE>2025-03-04T05:06:07</MODDATE>")),
             qPrintable(xml));

    // The first row says the file does not exist, so it adds no picture: the count goes to 2, not
    // 3.
    answer(id, {{"IMAGES/ICON_CUSTOM/truck.png", "0", "0", ""},
                {"IMAGES/ICON_DEF/truck.png", "1", "1", QString::fromLatin1(pngBytes(Qt::blue).toBase64())}});
    QCOMPARE(pictures.count(), 2);
    QCOMPARE(pictures.at(1).at(0).toUuid(), id);
    QCOMPARE(pictures.at(1).at(1).value<QPixmap>().toImage().pixelColor(0, 0), QColor(Qt::blue));
}

void tst_CachedFileDownloader::secondRequestWhileRunningSendsNothing()
{
    const QString text = "cat#=#A#SEP#file#=#b#SEP#ext#=#c#SEP#type#=#D";
    const QUuid first = mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, text, "S");
    // This repeat comes before the event loop has run, while the first request is only queued; the
    // one after the wait meets a request already sent. Both get the same id and join it.
    QCOMPARE(mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, text, "S"), first);
    ZAV_TRY_COMPARE(mDownloader->requests.size(), 1);
    QCOMPARE(mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, text, "S"), first);
    // Gives a wrongly queued second send the chance to happen; without it the count would be 1
    // even if one were still waiting.
    QCoreApplication::processEvents();
    QCOMPARE(mDownloader->requests.size(), 1);
}

void tst_CachedFileDownloader::hostSaysGoneDeletesTheLocalCopy()
{
    const QString text = "cat#=#A#SEP#file#=#b#SEP#ext#=#txt#SEP#type#=#D";
    QVERIFY(QDir().mkpath(cached("D/A_DEF")));
    QVERIFY(ZavTest::writeFile(cached("D/A_DEF/b.txt"), "stale"));
    QSignalSpy files(mDownloader.get(), &CachedFileDownloader::signalReceivedFile);
    const QUuid id = mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, text, "S");
    ZAV_TRY_COMPARE(mDownloader->requests.size(), 1);
    QCOMPARE(files.count(), 1);

    answer(id, {{"D/A_CUSTOM/b.txt", "0", "0", ""}, {"D/A_DEF/b.txt", "0", "0", ""}});
    QVERIFY(!QFileInfo::exists(cached("D/A_DEF/b.txt")));
    // Nothing exists any more: the empty answer replaces the stale copy.
    QCOMPARE(files.count(), 2);
    QVERIFY(files.at(1).at(1).toByteArray().isEmpty());

    // The host knows none: the next request is answered empty without asking it.
    QCOMPARE(mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, text, "S"), id);
    ZAV_TRY_COMPARE(files.count(), 3);
    // Contrast with hostErrorEndsTheRequest(): a list saying that nothing exists is remembered, a
    // failure is not.
    QCOMPARE(mDownloader->requests.size(), 1);
}

void tst_CachedFileDownloader::hostFlagsAreSetUnlessEmptyZeroOrFalse_data()
{
    QTest::addColumn<QString>("exists");
    QTest::addColumn<QString>("isNewer");
    QTest::addColumn<QByteArray>("onDisk"); // empty: the cached copy is gone

    // EXISTS is judged first: when it is unset the copy goes even with ISNEWER set to 1, as the
    // last four rows show. Only with both set is the sent data stored.
    QTest::newRow("1 keeps the copy, 0 leaves it as it is") << "1" << "0" << QByteArray("cached");
    QTest::newRow("any other text is set: X keeps the copy") << "X" << "false" << QByteArray("cached");
    QTest::newRow("J for yes keeps the copy and Y takes the newer one") << "J" << "Y" << QByteArray("newer");
    QTest::newRow("TRUE in capitals is set") << "TRUE" << "TRUE" << QByteArray("newer");
    QTest::newRow("blanks around a 1 do not count") << " 1 " << " 1" << QByteArray("newer");
    QTest::newRow("0 deletes the copy") << "0" << "1" << QByteArray();
    QTest::newRow("false in any case deletes the copy") << "False" << "1" << QByteArray();
    QTest::newRow("an empty text deletes the copy") << "" << "1" << QByteArray();
    QTest::newRow("blanks only delete the copy") << " " << "1" << QByteArray();
}

void tst_CachedFileDownloader::hostFlagsAreSetUnlessEmptyZeroOrFalse()
{
    QFETCH(QString, exists);
    QFETCH(QString, isNewer);
    QFETCH(QByteArray, onDisk);

    const QString text = "cat#=#A#SEP#file#=#b#SEP#ext#=#txt#SEP#type#=#D";
    QVERIFY(QDir().mkpath(cached("D/A_DEF")));
    QVERIFY(ZavTest::writeFile(cached("D/A_DEF/b.txt"), "cached"));
    QSignalSpy files(mDownloader.get(), &CachedFileDownloader::signalReceivedFile);
    const QUuid id = mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, text, "S");
    ZAV_TRY_COMPARE(mDownloader->requests.size(), 1);
    QCOMPARE(files.count(), 1);

    // All rows send the same data, so the bytes left on disk tell how the flags were read.
    answer(id, {{"D/A_DEF/b.txt", exists, isNewer, QString::fromLatin1(QByteArray("newer").toBase64())}});
    QCOMPARE(QFileInfo::exists(cached("D/A_DEF/b.txt")), !onDisk.isEmpty());
    if (!onDisk.isEmpty()) {
        QCOMPARE(ZavTest::readFile(cached("D/A_DEF/b.txt")), onDisk);
        // A kept copy is delivered again even when the host has nothing newer, so the count is 2
        // in either case.
        QCOMPARE(files.count(), 2);
        QCOMPARE(files.at(1).at(1).toByteArray(), onDisk);
    }
}

void tst_CachedFileDownloader::requestWithoutTypeUsesTheCacheFolderItself_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no type key") << "cat#=#A#SEP#file#=#b#SEP#ext#=#txt";
    QTest::newRow("an empty type") << "cat#=#A#SEP#file#=#b#SEP#ext#=#txt#SEP#type#=#";
}

void tst_CachedFileDownloader::requestWithoutTypeUsesTheCacheFolderItself()
{
    QFETCH(QString, text);

    // Without a type the variant folder lies directly under the cache folder: A_DEF/b.txt instead
    // of D/A_DEF/b.txt.
    QVERIFY(QDir().mkpath(cached("A_DEF")));
    QVERIFY(ZavTest::writeFile(cached("A_DEF/b.txt"), "cached"));
    QVERIFY(ZavTest::setModified(cached("A_DEF/b.txt"), QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7))));
    QSignalSpy files(mDownloader.get(), &CachedFileDownloader::signalReceivedFile);
    const QUuid id = mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, text, "S");
    ZAV_TRY_COMPARE(mDownloader->requests.size(), 1);
    // The cached copy is found and reported to the host.
    QCOMPARE(files.count(), 1);
    QCOMPARE(files.at(0).at(1).toByteArray(), QByteArray("cached"));
    const QString xml = requestXml(mDownloader->requests.first(), mSettings.get());
    QVERIFY2(xml.contains(QStringLiteral("<PATHCAT>DEFAULT</PATHCAT><MODDATE>2025-03-04T05:06:07</MODDATE>")),
             qPrintable(xml));

    // The host's newer copy is stored there and is what a later request finds.
    answer(id, {{"A_CUSTOM/b.txt", "1", "1", QString::fromLatin1(QByteArray("custom").toBase64())},
                {"A_DEF/b.txt", "1", "0", ""}});
    // A_DEF was sent with ISNEWER 0 and no data; that must not empty the stored copy, which the
    // second request proves by still delivering it.
    QCOMPARE(ZavTest::readFile(cached("A_CUSTOM/b.txt")), QByteArray("custom"));
    files.clear();
    QCOMPARE(mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, text, "S"), id);
    // Two now, as the custom copy has joined the default one; custom comes first.
    ZAV_TRY_COMPARE(files.count(), 2);
    QCOMPARE(files.at(0).at(1).toByteArray(), QByteArray("custom"));
    QCOMPARE(files.at(1).at(1).toByteArray(), QByteArray("cached"));
    QCOMPARE(mDownloader->requests.size(), 1);
}

void tst_CachedFileDownloader::pathsLeavingTheCacheAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("a path climbing out with ../") << "../outside.txt";
    // The first two .. lead from D/A_DEF back to the cache folder, the third leaves it.
    QTest::newRow("a path climbing out from a sub-folder") << "D/A_DEF/../../../outside.txt";
    QTest::newRow("a path climbing out with backslashes") << "..\\outside.txt";
    QTest::newRow("an absolute path") << "ABSOLUTE";
    QTest::newRow("a folder link that leads out") << "link/outside.txt";
    QTest::newRow("a file link that leads out") << "D/A_DEF/b.txt";
}

void tst_CachedFileDownloader::pathsLeavingTheCacheAreRefused()
{
    QFETCH(QString, path);

    // The victim lives beside the cache folder.
    const QString outsideFolder = QFileInfo(mDownloader->getCacheDirectory()).path();
    const QString victim = outsideFolder + "/outside.txt";
    QVERIFY(ZavTest::writeFile(victim, "precious"));
    // The link points to the parent of the cache folder, so link/outside.txt looks like a path
    // inside while it reaches the victim.
    QVERIFY(QFile::link(outsideFolder, cached("link")));
    QVERIFY(QDir().mkpath(cached("D/A_DEF")));
    QVERIFY(QFile::link(victim, cached("D/A_DEF/b.txt")));
    // The rows are made before init() has created a downloader, so the absolute path can be found
    // only here.
    if (path == QLatin1String("ABSOLUTE"))
        path = victim;

    const QString text = "cat#=#A#SEP#file#=#b#SEP#ext#=#txt#SEP#type#=#D";
    QSignalSpy files(mDownloader.get(), &CachedFileDownloader::signalReceivedFile);
    const QUuid id = mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, text, "S");
    ZAV_TRY_COMPARE(mDownloader->requests.size(), 1);
    // The linked candidate is not read either.
    QCOMPARE(files.count(), 0);

    answer(id, {{path, "1", "1", QString::fromLatin1(QByteArray("overwritten").toBase64())}});
    QCOMPARE(ZavTest::readFile(victim), QByteArray("precious"));
    // Refusing the row still ends the request: the requester gets one empty answer and is not left
    // waiting.
    QCOMPARE(files.count(), 1);
    QVERIFY(files.at(0).at(1).toByteArray().isEmpty());

    // Nor may the host delete through such a path.
    mDownloader->requests.clear();
    // A new downloader has not yet heard that nothing exists and so asks the host again; the old
    // one would answer from memory. The spy belongs to the old object and is not used from here
    // on.
    mDownloader.reset(new RecordingDownloader(mSettings.get()));
    const QUuid again = mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, text, "S");
    ZAV_TRY_COMPARE(mDownloader->requests.size(), 1);
    answer(again, {{path, "0", "0", ""}});
    QVERIFY(QFileInfo::exists(victim));
    // The victim lies outside the folder that init() clears, so it must be removed here.
    QFile::remove(victim);
}

void tst_CachedFileDownloader::hostErrorEndsTheRequest()
{
    const QString text = "cat#=#A#SEP#file#=#b#SEP#type#=#D";
    QSignalSpy pictures(mDownloader.get(), &CachedFileDownloader::signalReceivedPixmap);
    const QUuid id = mDownloader->requestFileWithFileDownloader(CachedFileDownloader::Pixmap, text, "S");
    ZAV_TRY_COMPARE(mDownloader->requests.size(), 1);

    answerControl(id, ZAVCOMControl::ErrorSignalisation);
    QCOMPARE(pictures.count(), 1);
    QCOMPARE(pictures.at(0).at(0).toUuid(), id);
    // The failure is delivered as an empty picture under the request's id, so the requester is not
    // left waiting.
    QVERIFY(pictures.at(0).at(1).value<QPixmap>().isNull());

    // Asked again, the host is asked again.
    QCOMPARE(mDownloader->requestFileWithFileDownloader(CachedFileDownloader::Pixmap, text, "S"), id);
    ZAV_TRY_COMPARE(mDownloader->requests.size(), 2);
    // Exit ends the request just as the error does: a second answer comes, and the next call
    // reaches the host a third time.
    answerControl(id, ZAVCOMControl::Exit);
    QCOMPARE(pictures.count(), 2);
    QCOMPARE(mDownloader->requestFileWithFileDownloader(CachedFileDownloader::Pixmap, text, "S"), id);
    ZAV_TRY_COMPARE(mDownloader->requests.size(), 3);
}

void tst_CachedFileDownloader::rememberedRequestsAreBounded()
{
    // With a bound of 2 the texts 1 and 2 are taken and 3 is refused: it is answered from the
    // event loop without a host request. The refused call still returns an id, by which its answer
    // is known.
    CachedFileDownloader::setMaxPendingRequests(2);
    QSignalSpy files(mDownloader.get(), &CachedFileDownloader::signalReceivedFile);
    const QUuid first = mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, "file#=#1", "S");
    mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, "file#=#2", "S");
    const QUuid refused = mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, "file#=#3", "S");
    ZAV_TRY_COMPARE(files.count(), 1);
    QCOMPARE(files.at(0).at(0).toUuid(), refused);
    QCOMPARE(mDownloader->requests.size(), 2);

    // A text that is no longer running makes room.
    answer(first, {});
    // An answer without rows ends text 1, which gives the second signal and frees its place, so
    // text 4 goes to the host as the third request.
    QCOMPARE(files.count(), 2);
    mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, "file#=#4", "S");
    ZAV_TRY_COMPARE(mDownloader->requests.size(), 3);
}

void tst_CachedFileDownloader::requestGoesToTheDefaultQueue()
{
    mDownloader->passToQueue = true;
    // The queue is shared, so only the growth by one is checked. With no conversations nothing
    // takes the request out again.
    const int before = mQueue->getQueueLength();
    const QUuid id =
        mDownloader->requestFileWithFileDownloader(CachedFileDownloader::File, "file#=#queued#SEP#type#=#Q", "S");
    ZAV_TRY_COMPARE(mQueue->getQueueLength(), before + 1);
    QCOMPARE(mDownloader->requests.first().getUuid(), id);
}

void tst_CachedFileDownloader::processHasOneDownloader()
{
    CachedFileDownloader *first = GetDefaultComInstance()->initCachedFileDownloader(mSettings.get());
    QVERIFY(first);
    QCOMPARE(GetDefaultComInstance()->initCachedFileDownloader(mSettings.get()), first);
    QCOMPARE(GetDefaultComInstance()->getCachedFileDownloader(), first);
}

void tst_CachedFileDownloader::webRequests()
{
    QSignalSpy pictures(mDownloader.get(), &CachedFileDownloader::signalReceivedPixmap);
    QSignalSpy files(mDownloader.get(), &CachedFileDownloader::signalReceivedFile);

    // A picture field of only W stands for none: no request, no answer.
    mDownloader->requestFileWithWebAccess(CachedFileDownloader::Pixmap, " WWW ", "S", QNetworkRequest::PreferNetwork);
    // A local picture is answered at once.
    const QString local = mDir.filePath(QStringLiteral("local.png"));
    QVERIFY(ZavTest::writeFile(local, pngBytes(Qt::green)));
    const QUuid localId =
        mDownloader->requestFileWithWebAccess(CachedFileDownloader::Pixmap, local, "S", QNetworkRequest::PreferNetwork);
    // The first picture is that of the local file. Had the W text been answered, it would have
    // been counted too, here or in the total of 4 below.
    ZAV_TRY_COMPARE(pictures.count(), 1);
    QCOMPARE(pictures.at(0).at(0).toUuid(), localId);
    QCOMPARE(pictures.at(0).at(1).value<QPixmap>().toImage().pixelColor(0, 0), QColor(Qt::green));

    // Relative URLs go to the host's web server.
    const QUuid red = mDownloader->requestFileWithWebAccess(CachedFileDownloader::Pixmap, "pictures/red.png", "S",
                                                            QNetworkRequest::PreferNetwork);
    const QUuid broken = mDownloader->requestFileWithWebAccess(CachedFileDownloader::Pixmap, "pictures/broken.png",
                                                               "S", QNetworkRequest::AlwaysNetwork);
    // none.png is not in the server's table, so the reply is a 404. AlwaysNetwork keeps a cached
    // reply from taking the server's place.
    const QUuid missing = mDownloader->requestFileWithWebAccess(CachedFileDownloader::Pixmap, "pictures/none.png", "S",
                                                                QNetworkRequest::AlwaysNetwork);
    const QUuid readme = mDownloader->requestFileWithWebAccess(
        CachedFileDownloader::File, mServer->baseUrl() + "/files/readme.txt", "S", QNetworkRequest::AlwaysNetwork);
    ZAV_TRY_COMPARE(pictures.count(), 4);
    ZAV_TRY_COMPARE(files.count(), 1);
    // Replies may come in any order, so they are looked up by id, not by position.
    QHash<QUuid, QPixmap> answers;
    for (const auto &arguments : pictures)
        answers.insert(arguments.at(0).toUuid(), arguments.at(1).value<QPixmap>());
    QCOMPARE(answers.size(), 4);
    QCOMPARE(answers.value(red).toImage().pixelColor(0, 0), QColor(Qt::red));
    // value() gives a null picture for an unknown id as well; contains() is what proves that an
    // answer came.
    QVERIFY(answers.contains(broken) && answers.value(broken).isNull());
    QVERIFY(answers.contains(missing) && answers.value(missing).isNull());
    QCOMPARE(files.at(0).at(0).toUuid(), readme);
    QCOMPARE(files.at(0).at(1).toByteArray(), QByteArray("read me"));
}

QTEST_MAIN(tst_CachedFileDownloader)
#include "tst_cachedfiledownloader.moc"
