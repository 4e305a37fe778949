// The file download helper against the host simulator: names and variant folders, the request
// the host program reads, cached copies, files sent in base64 pieces, obsolete variants, and
// host paths that would leave the download folder.

#include "widgettestsupport.h"

#include "defaultcominstance.h"
#include "filedownloadhlp.h"
#include "multicomuixml.h"
#include "screenrequesttestsupport.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using ZavHostSim::ScreenAnswer;
using ZavHostSim::ScreenHost;
using ZavHostSim::ScreenRequest;

namespace {

// Name under which run() registers the simulated answer; namesAndVariants checks that the request
// asks for this same program.
const QString kProgram = QStringLiteral("LGPGM2746");

// One record of the host's answer.
struct Row
{
    // A record with an empty path carries the next piece of the file named by the record before
    // it.
    QString path;
    QString exist;
    QString changed;
    QByteArray piece; // plain bytes; coded here
    // Added to the true length of the base64 text, so a row can announce a wrong size. "first-"
    // has 6 bytes and 8 coded characters; a delta of -1 announces 7.
    int codedSizeDelta = 0;
    // The same for the decoded length: "second-" has 7 bytes, and a delta of 1 announces 8.
    int plainSizeDelta = 0;
};

} // namespace

// The metatype lets QList<Row> travel through a QTest data column. The macro specialises a Qt
// template and so must stand at global scope, which is why the unnamed namespace is closed and
// opened again around it.
Q_DECLARE_METATYPE(Row)

namespace {

// Turns the rows into the XML of a host answer, one record for each row and in the same order. An
// empty list gives an answer without records, which is enough for tests that look only at the
// request.
QByteArray answerXml(const QList<Row> &rows, bool workChange = false)
{
    QList<QStringList> values;
    for (const Row &r : rows) {
        const QString coded = QString::fromLatin1(r.piece.toBase64());
        // The order must match the column list in the return statement, because values are paired
        // with column names by position.
        values << QStringList{r.path,
                              r.exist,
                              r.changed,
                              coded,
                              QString::number(coded.size() + r.codedSizeDelta),
                              QString::number(r.piece.size() + r.plainSizeDelta)};
    }
    // The answer carries one change column, and the flag decides under which of the two names it
    // is sent.
    const QString change = workChange ? QStringLiteral("WRKCHANGE") : QStringLiteral("CHANGED");
    return ScreenHost::document(ScreenHost::subServiceXml(
        QStringLiteral("FILDWN"),
        ScreenHost::dataContainerXml(QStringLiteral("FILDWN_SFL"),
                                     {"PATH", "EXIST", change, "B64_DATA", "B64_SIZE", "REG_SIZE"}, values)));
}

} // namespace

// All tests share one simulated host, one connection queue and one profile folder. QTest calls the
// private slots by itself; a slot ending in _data fills the rows for the slot of the same name,
// and init() runs before each row, not only before each test.
class TestFileDownloadHlp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void namesAndVariants_data();
    void namesAndVariants();
    void withoutFileNothingHappens();
    void cachedVariantIsReportedAtOnce();
    void pieces_data();
    void pieces();
    void hostHasNothing();
    void unchangedCachedCopySignalsNothingAndObsoleteVariantGoes();
    void hostPathsStayInsideTheDownloadFolder_data();
    void hostPathsStayInsideTheDownloadFolder();

private:
    // An empty argument gives the download folder itself, with a slash at the end.
    QString cache(const QString &relative) const { return mProfile.path() + QStringLiteral("/DOWNLOAD/") + relative; }
    // Runs one helper against the host's answer; returns after the queue's answers came.
    void run(FileDownloadHlp &helper, const QString &parameters, const QByteArray &answer);

    // Created in initTestCase and released in cleanupTestCase, so that it goes only after the
    // queue is shut down.
    std::unique_ptr<ScreenHost> mHost;
    // The profile lies in a folder of the test's own: a path that leads out of it ends there.
    QTemporaryDir mOuter;
    // Must stay declared after mOuter, since its initializer reads mOuter.path(). Members are
    // destroyed in reverse order, so the inner folder is removed before the outer one.
    QTemporaryDir mProfile{mOuter.path() + QStringLiteral("/profile-XXXXXX")};
    // Handed to mSettings by address; declared before it, so it is also destroyed after it.
    QHash<QString, QVariant> mGlobalParams;
    ObjectSettings mSettings;
    ObjectSettings mQueueSettings;
};

void TestFileDownloadHlp::initTestCase()
{
    // A failed check here makes QTest skip the test functions, which could not work without a
    // profile folder.
    QVERIFY(mProfile.isValid());
    mGlobalParams.insert(QStringLiteral("ProfilePath"), mProfile.path());
    mSettings.setGlobalParams(&mGlobalParams);
    mHost.reset(new ScreenHost);
    // Start the host before building the connection parameters: they contain its port, which is
    // read back from the running host.
    QVERIFY(mHost->start(0, true));
    COMUIXMLParam param(ScreenRequestTest::hostUrl(mHost->port()), false, false, 10);
    QVERIFY(GetDefaultComInstance()->initMultiCOMUIXML(param, &mQueueSettings, WidgetTest::creator(), 2));
}

void TestFileDownloadHlp::cleanupTestCase()
{
    // The queue goes first, while the host it is connected to still exists.
    GetDefaultComInstance()->shutdownMultiCOMUIXML();
    mHost.reset();
}

void TestFileDownloadHlp::init()
{
    // Forgets the requests of the previous row. Tests count the requests or read the first one, so
    // leftovers would make them check the wrong request.
    mHost->clear();
    // A file left by an earlier row would be taken for a cached copy, and it would break the
    // checks that nothing was written. The pieces rows, for example, share one file name.
    QDir(mProfile.path() + QStringLiteral("/DOWNLOAD")).removeRecursively();
}

// The answer is registered before the request can ask for it, and the answer log is set up before
// createRequestData so that no answer is missed. A cached copy is already reported during
// buildFileName, so spies must exist before run() is called. A failing QVERIFY in here leaves only
// run(); the calling test goes on with its own checks.
void TestFileDownloadHlp::run(FileDownloadHlp &helper, const QString &parameters, const QByteArray &answer)
{
    mHost->setAnswer(kProgram, ScreenAnswer::screen(answer));
    helper.buildFileName(parameters);
    ScreenRequestTest::AnswerLog answers(GetDefaultComInstance()->getMultiCOMUIXML());
    QVERIFY(helper.createRequestData());
    QVERIFY(!helper.getRequestId().isNull());
    // The answer and the Exit at the end of the connection.
    ZAV_TRY_COMPARE(answers.of(helper.getRequestId()).size(), 2);
}

void TestFileDownloadHlp::namesAndVariants_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QString>("firm");
    QTest::addColumn<QString>("holding");

    // Without ext the file name gets ".png", and without cmp and hld there are just two variants,
    // custom before default.
    QTest::newRow("cat and file only: png, custom and default")
        << "cat#=#LOGO#SEP#file#=#A1" << "A1.png" << QStringList{"LOGO_CUSTOM", "LOGO_DEF"}
        << QStringList{"CUSTOM", "DEFAULT"} << "" << "";
    // The hld part is present but empty, so the group folders end in the company alone:
    // LOGO_CUSTOM_001. Each group variant comes before its general one.
    QTest::newRow("an empty hld selects the four group variants")
        << "cat#=#LOGO#SEP#file#=#A1#SEP#hld#=##SEP#cmp#=#001" << "A1.png"
        << QStringList{"LOGO_CUSTOM_001", "LOGO_CUSTOM", "LOGO_DEF_001", "LOGO_DEF"}
        << QStringList{"CUSTOMGRP", "CUSTOM", "DEFAULTGRP", "DEFAULT"} << "001" << "";
    // The group suffix is the holding followed by the company, H9 and 002 giving _H9002. The type
    // does not show up in the variant folder names.
    QTest::newRow("prefix, extension, company and holding")
        << "cat#=#DOC#SEP#prf#=#P_#SEP#file#=#manual#SEP#ext#=#pdf#SEP#type#=#HELP#SEP#cmp#=#002#SEP#hld#=#H9"
        << "P_manual.pdf" << QStringList{"DOC_CUSTOM_H9002", "DOC_CUSTOM", "DOC_DEF_H9002", "DOC_DEF"}
        << QStringList{"CUSTOMGRP", "CUSTOM", "DEFAULTGRP", "DEFAULT"} << "002" << "H9";
}

void TestFileDownloadHlp::namesAndVariants()
{
    QFETCH(QString, parameters);
    QFETCH(QString, fileName);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, categories);
    QFETCH(QString, firm);
    QFETCH(QString, holding);

    FileDownloadHlp helper(&mSettings, QStringLiteral("TESTSESSION"));
    // The cache folder is known from the profile path alone, before a file name has been built.
    QCOMPARE(helper.getCacheFolder(), mProfile.path() + QStringLiteral("/DOWNLOAD"));
    run(helper, parameters, answerXml({}));
    QCOMPARE(helper.getFileName(), fileName);
    QCOMPARE(helper.getVariantFolders(), folders);
    QCOMPARE(helper.getPathCategories(), categories);

    const QList<ScreenRequest> sent = mHost->requests();
    QCOMPARE(sent.size(), 1);
    const ScreenRequest &r = sent.at(0);
    QCOMPARE(r.program, kProgram);
    QCOMPARE(r.format, QStringLiteral("FILDWN_CTL"));
    QCOMPARE(r.fields.value(QStringLiteral("FILENAME")), fileName);
    QCOMPARE(r.fields.value(QStringLiteral("FIRM")), firm);
    QCOMPARE(r.fields.value(QStringLiteral("KONZ")), holding);
    // The text after the last dot: "P_manual.pdf" gives "pdf".
    QCOMPARE(r.fields.value(QStringLiteral("EXT")), fileName.section(QLatin1Char('.'), -1));
    QCOMPARE(r.fields.value(QStringLiteral("PATHCAT")), categories.first());
    // The categories are sent as repeated elements of one name, so their number is checked through
    // the element list and not through the field values.
    QCOMPARE(r.elements.count(QStringLiteral("PATHCAT")), categories.size());
    // A date element accompanies each category, also where no copy is cached.
    QCOMPARE(r.elements.count(QStringLiteral("MODDATE")), categories.size());
}

void TestFileDownloadHlp::withoutFileNothingHappens()
{
    FileDownloadHlp helper(&mSettings, QStringLiteral("TESTSESSION"));
    // fileReady has two overloads, one with a path and one with the bytes, so the spy has to name
    // the one it watches.
    QSignalSpy path(&helper, qOverload<QString, QString>(&FileDownloadHlp::fileReady));
    // Without a file part the call returns false and leaves name and variants empty.
    QVERIFY(!helper.buildFileName(QStringLiteral("cat#=#LOGO#SEP#ext#=#png")));
    QCOMPARE(helper.getFileName(), QString());
    QVERIFY(helper.getVariantFolders().isEmpty());
    QCOMPARE(path.count(), 0);
}

void TestFileDownloadHlp::cachedVariantIsReportedAtOnce()
{
    // Only the default variant is put on disk, so the search has to pass over the custom one,
    // which comes first.
    QVERIFY(QDir().mkpath(cache(QStringLiteral("LOGO_DEF"))));
    QVERIFY(ZavTest::writeFile(cache(QStringLiteral("LOGO_DEF/A1.png")), "cached"));
    FileDownloadHlp helper(&mSettings, QStringLiteral("TESTSESSION"));
    QSignalSpy path(&helper, qOverload<QString, QString>(&FileDownloadHlp::fileReady));
    QVERIFY(helper.buildFileName(QStringLiteral("cat#=#LOGO#SEP#file#=#A1")));
    // The signal comes during buildFileName, before a request exists, so no waiting is needed.
    QCOMPARE(path.count(), 1);
    QCOMPARE(path.at(0).at(0).toString(), QStringLiteral("cat#=#LOGO#SEP#file#=#A1"));
    QCOMPARE(path.at(0).at(1).toString(), QFileInfo(cache(QStringLiteral("LOGO_DEF/A1.png"))).absoluteFilePath());

    // The host learns the cached copy's time; the custom variant has none.
    ScreenRequestTest::AnswerLog answers(GetDefaultComInstance()->getMultiCOMUIXML());
    // run() would call buildFileName a second time, so the answer is set and the request created
    // directly here.
    mHost->setAnswer(kProgram, ScreenAnswer::screen(answerXml({})));
    helper.createRequestData();
    ZAV_TRY_COMPARE(answers.of(helper.getRequestId()).size(), 2);
    const QString payload = QString::fromUtf8(mHost->requests().at(0).payload);
    const QString stamp = QFileInfo(cache(QStringLiteral("LOGO_DEF/A1.png"))).lastModified().toString(Qt::ISODate);
    // A local time in ISO format without milliseconds or zone, like 2026-01-31T12:00:00, has 19
    // characters.
    QCOMPARE(stamp.size(), 19);
    QVERIFY2(payload.contains(QStringLiteral("<MODDATE>%1</MODDATE>").arg(stamp)), qPrintable(payload));
    // An empty element may be written in either form, and both mean the same in XML.
    QVERIFY2(payload.contains(QLatin1String("<MODDATE/>")) || payload.contains(QLatin1String("<MODDATE></MODDATE>")),
             qPrintable(payload));
}

void TestFileDownloadHlp::pieces_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<bool>("workChange");
    QTest::addColumn<QByteArray>("expected"); // empty: nothing written or signalled

    const QString path = QStringLiteral("/IMG/LOGO_CUSTOM/A1.png");
    QTest::newRow("one piece") << QList<Row>{{path, "1", "1", "whole file"}} << false << QByteArray("whole file");
    // Only the first record's path and flags count; the empty or zero flags of the later ones do
    // not stop their pieces from being added.
    QTest::newRow("three pieces joined in record order")
        << QList<Row>{{path, "1", "true", "first-"}, {QString(), "0", "0", "second-"}, {QString(), "", "", "third"}}
        << false << QByteArray("first-second-third");
    // The middle record announces 8 bytes for 7, and the correct pieces around it are dropped as
    // well: a file arrives whole or not at all.
    QTest::newRow("a wrong decoded size suppresses the whole file")
        << QList<Row>{{path, "1", "1", "first-"}, {QString(), "0", "0", "second-", 0, 1}, {QString(), "0", "0", "third"}}
        << false << QByteArray();
    // The piece has 8 coded characters and the record announces 7.
    QTest::newRow("a wrong coded size suppresses the whole file")
        << QList<Row>{{path, "1", "1", "first-", -1, 0}} << false << QByteArray();
    QTest::newRow("WRKCHANGE wins over CHANGED") << QList<Row>{{path, "1", "1", "work copy"}} << true
                                                 << QByteArray("work copy");
    // With EXIST at 1 and the change flag false there is nothing new to deliver, although the
    // record contains data.
    QTest::newRow("FALSE in capitals is false") << QList<Row>{{path, "1", "FALSE", "not changed"}} << false
                                                << QByteArray();
}

void TestFileDownloadHlp::pieces()
{
    QFETCH(QList<Row>, rows);
    QFETCH(bool, workChange);
    QFETCH(QByteArray, expected);

    FileDownloadHlp helper(&mSettings, QStringLiteral("TESTSESSION"));
    QSignalSpy bytes(&helper, qOverload<QString, QByteArray>(&FileDownloadHlp::fileReady));
    QSignalSpy path(&helper, qOverload<QString, QString>(&FileDownloadHlp::fileReady));
    // The type becomes the folder above the variant folder, here IMG/LOGO_CUSTOM.
    run(helper, QStringLiteral("cat#=#LOGO#SEP#file#=#A1#SEP#type#=#IMG"), answerXml(rows, workChange));

    const QString file = cache(QStringLiteral("IMG/LOGO_CUSTOM/A1.png"));
    if (expected.isEmpty()) {
        // The absence can be checked at once, because run() has already waited for the answer and
        // the end of the connection.
        QCOMPARE(bytes.count(), 0);
        QVERIFY(!QFileInfo::exists(file));
    } else {
        QCOMPARE(bytes.count(), 1);
        QCOMPARE(bytes.at(0).at(1).toByteArray(), expected);
        QCOMPARE(ZavTest::readFile(file), expected);
        // New content is delivered through the overload with the bytes only; the one with the path
        // stays silent.
        QCOMPARE(path.count(), 0);
    }
}

void TestFileDownloadHlp::hostHasNothing()
{
    FileDownloadHlp helper(&mSettings, QStringLiteral("TESTSESSION"));
    QSignalSpy path(&helper, qOverload<QString, QString>(&FileDownloadHlp::fileReady));
    run(helper, QStringLiteral("cat#=#LOGO#SEP#file#=#A1"),
        answerXml({{QStringLiteral("/LOGO_CUSTOM/A1.png"), "0", "0", {}},
                   {QStringLiteral("/LOGO_DEF/A1.png"), "0", "0", {}}}));
    // Two records without a file lead to one signal with an empty path, which tells the owner that
    // no variant exists.
    QCOMPARE(path.count(), 1);
    QCOMPARE(path.at(0).at(1).toString(), QString());
}

void TestFileDownloadHlp::unchangedCachedCopySignalsNothingAndObsoleteVariantGoes()
{
    QVERIFY(QDir().mkpath(cache(QStringLiteral("LOGO_CUSTOM"))));
    QVERIFY(QDir().mkpath(cache(QStringLiteral("LOGO_DEF"))));
    QVERIFY(ZavTest::writeFile(cache(QStringLiteral("LOGO_CUSTOM/A1.png")), "custom"));
    QVERIFY(ZavTest::writeFile(cache(QStringLiteral("LOGO_DEF/A1.png")), "default"));
    FileDownloadHlp helper(&mSettings, QStringLiteral("TESTSESSION"));
    QSignalSpy bytes(&helper, qOverload<QString, QByteArray>(&FileDownloadHlp::fileReady));
    QSignalSpy path(&helper, qOverload<QString, QString>(&FileDownloadHlp::fileReady));
    // The custom copy is gone on the host; the default one is unchanged.
    run(helper, QStringLiteral("cat#=#LOGO#SEP#file#=#A1"),
        answerXml({{QStringLiteral("/LOGO_CUSTOM/A1.png"), "0", "0", {}},
                   {QStringLiteral("/LOGO_DEF/A1.png"), "1", "0", {}}}));
    QCOMPARE(path.count(), 1); // the cached copy reported by buildFileName
    QCOMPARE(bytes.count(), 0);
    // EXIST 0 removes the cached copy of that variant, even though buildFileName has just searched
    // the same folders.
    QVERIFY(!QFileInfo::exists(cache(QStringLiteral("LOGO_CUSTOM/A1.png"))));
    QCOMPARE(ZavTest::readFile(cache(QStringLiteral("LOGO_DEF/A1.png"))), QByteArray("default"));
}

void TestFileDownloadHlp::hostPathsStayInsideTheDownloadFolder_data()
{
    QTest::addColumn<QString>("hostPath");
    // From DOWNLOAD, the first step up reaches the profile and the second mOuter, so the file
    // would be mOuter/outside.png.
    QTest::newRow("dot-dot") << "../../outside.png";
    // The first step up only cancels LOGO_DEF; the other two lead to mOuter as in the row before.
    QTest::newRow("dot-dot after a folder") << "LOGO_DEF/../../../outside.png";
    QTest::newRow("a drive path") << "C:/outside.png";
    // This path has no dots and no drive; only following the link shows that it ends outside.
    QTest::newRow("a folder link that leads out") << "link/outside.png";
}

void TestFileDownloadHlp::hostPathsStayInsideTheDownloadFolder()
{
    QFETCH(QString, hostPath);
    QTemporaryDir outside;
    // init() has removed the download folder, and the link needs it as its parent.
    QVERIFY(QDir().mkpath(cache(QString())));
    QVERIFY(QFile::link(outside.path(), cache(QStringLiteral("link"))));

    FileDownloadHlp helper(&mSettings, QStringLiteral("TESTSESSION"));
    QSignalSpy bytes(&helper, qOverload<QString, QByteArray>(&FileDownloadHlp::fileReady));
    run(helper, QStringLiteral("cat#=#LOGO#SEP#file#=#A1"), answerXml({{hostPath, "1", "1", "evil"}}));
    // The owner still gets the bytes; nothing is written outside.
    QCOMPARE(bytes.count(), 1);
    // Each check covers one way out: the link target, the profile one level up, and mOuter two
    // levels up.
    QVERIFY(!QFileInfo::exists(outside.filePath(QStringLiteral("outside.png"))));
    QVERIFY(!QFileInfo::exists(mProfile.path() + QStringLiteral("/outside.png")));
    QVERIFY(!QFileInfo::exists(mOuter.path() + QStringLiteral("/outside.png")));
}


QTEST_MAIN(TestFileDownloadHlp)
#include "tst_filedownloadhlp.moc"
