// The analytics element: the control behind its interface, document paths, the element from
// screen XML through the object parser, and the plug-in's descriptor.

#include "fakeanalyticscontrol.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "tivanel.h"
#include "tivanelobjectinterface.h"
#include "zavconfig.h"

#include <QLabel>
#include <QPluginLoader>
#include <QXmlAttributes>
#include <QXmlInputSource>
#include <QXmlSimpleReader>
#include <QtTest>
#include "testsupport.h"

// Runs the analytics element against a recording fake control and checks which document path
// reaches it, what is refused and logged, and that an open document is closed at the end. A test
// that wants a control calls installFake() before it builds a Tivanel, because the control is
// created along with the element. It then reads calls() in order: entry 0 is the create, entry 1
// the first open. The configuration comes from configWithBase(), which replaces the previous one,
// so an earlier pointer from it is dead after the next call.
QT_WARNING_DISABLE_DEPRECATED

using namespace AnalyticsTest;

class TestTivanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void withoutControl();
    void screenPaths_data();
    void screenPaths();
    void portalPathSkipsTheFolderCheck();
    void nullDocument();
    void destructionClosesTheDocument();
    void resizeReachesTheControl();
    void elementFromScreen();
    void creator();

private:
    ZAVConfig *configWithBase(const QString &base);

    QString mLogRoot;
    // Declared before mConfig and mCreator, so it is destroyed after them and the configuration
    // never outlives its folder.
    QTemporaryDir mDir;
    std::unique_ptr<ZAVConfig> mConfig;
    // Registered with ObjectParser for the whole run but owned here.
    std::unique_ptr<TivanelObjectInterface> mCreator;
};

void TestTivanel::initTestCase()
{
    // The log must run before the first LogReader is made, since a reader measures the existing
    // text to know where its own part begins.
    mLogRoot = LogReader::startLogging();
    QVERIFY(mDir.isValid());
    mCreator.reset(new TivanelObjectInterface);
    // The name is the prefix that elementFromScreen() uses in its XML.
    ObjectParser::addObjectCreateInterface(mCreator.get(), QStringLiteral("Tivanel"));
}

void TestTivanel::cleanup()
{
    // Without a factory an element gets no control, which is the state withoutControl() relies on.
    AnalyticsControl::setFactory({});
}

// Gives a fresh configuration holding just the base path. The old object goes first, then its
// file, so no value of an earlier row is carried over.
ZAVConfig *TestTivanel::configWithBase(const QString &base)
{
    mConfig.reset();
    QFile::remove(mDir.filePath(QStringLiteral("global.xml")));
    mConfig = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    // A null base leaves the key unset, while an empty one is stored as an empty path. The rows
    // with "" are of the second kind.
    if (!base.isNull())
        mConfig->setValue(QStringLiteral("Server/QANDOCS/Path"), base);
    return mConfig.get();
}

void TestTivanel::withoutControl()
{
    // This platform has no analytics control: the element says so once and opens nothing.
    LogReader log(mLogRoot, QStringLiteral("Tivanel"));
    Tivanel view;
    QVERIFY(!view.control());
    QVERIFY(view.errorLabel());
    QCOMPARE(view.errorLabel()->text(), Tivanel::tr("PGM3238").replace(QLatin1String("%1"), QLatin1String("9.0")));
    QCOMPARE(view.errorLabel()->font().family(), QStringLiteral("Arial"));
    QCOMPARE(view.errorLabel()->font().pointSize(), 16);
    // a known state of this platform, for the operator to see, not an error of the run
    QCOMPARE(log.count(QStringLiteral("ERROR")), 0);
    // One warning from the construction, carrying the same text as the label.
    QCOMPARE(log.count(QStringLiteral("WARNING")), 1);
    QCOMPARE(log.count(view.errorLabel()->text()), 1);
    QVERIFY(!view.createOCXComponent());
    QString path = QStringLiteral("a.qvw");
    // Without a control this still counts as success: the path is resolved and remembered, though
    // nothing opens.
    QCOMPARE(view.setQlikViewPath(path, configWithBase(QStringLiteral("http://srv/docs/"))), 0);
    QCOMPARE(view.qlikViewPath(), QStringLiteral("http://srv/docs/a.qvw"));
    // Still one: neither the repeated creation nor the path set above warned again.
    QCOMPARE(log.count(QStringLiteral("WARNING")), 1);
}

// Each row resolves a path from a screen against the configured base. An allowed path must end up
// in the base's folder, apart from the qvp: row and a relative path under an empty base.
void TestTivanel::screenPaths_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("opened"); // empty: refused
    QTest::newRow("qvp: stays unchanged") << "http://srv/docs/" << "qvp://qv/Sales.qvw" << "qvp://qv/Sales.qvw";
    QTest::newRow("a leading slash stays inside the base folder")
        << "http://srv/docs/" << "/sales/q1.qvw" << "http://srv/docs/sales/q1.qvw";
    // The last segment of the base is dropped as in URLs: docs/index.htm and q1.qvw give
    // docs/q1.qvw.
    QTest::newRow("relative to a base naming a file") << "http://srv/docs/index.htm" << "q1.qvw" << "http://srv/docs/q1.qvw";
    // Leaving a/ again stays in docs/, so .. alone is no ground for refusal.
    QTest::newRow("climbing inside the folder") << "http://srv/docs/" << "a/../b/q1.qvw" << "http://srv/docs/b/q1.qvw";
    QTest::newRow("empty base keeps a relative path") << "" << "sales/q1.qvw" << "sales/q1.qvw";
    // The folder /docs/ matches, but the host does not.
    QTest::newRow("absolute URL to another host") << "http://srv/docs/" << "http://elsewhere/docs/q1.qvw" << "";
    QTest::newRow("another scheme") << "http://srv/docs/" << "file:///etc/passwd" << "";
    // Differs from the base in the port alone.
    QTest::newRow("another port") << "http://srv/docs/" << "http://srv:8080/docs/q1.qvw" << "";
    QTest::newRow("climbing out of the folder") << "http://srv/docs/" << "../../etc/q1.qvw" << "";
    QTest::newRow("climbing with an empty base") << "" << "../q1.qvw" << "";
    QTest::newRow("absolute URL with an empty base") << "" << "http://elsewhere/q1.qvw" << "";
    // Decided on the decoded path: encoded climbs, backslashes and NUL are refused.
    const QString start = QStringLiteral("http://srv/docs/start.qvw");
    QTest::newRow("encoded slash after ..") << start << "..%2Fsecret.qvw" << "";
    QTest::newRow("encoded dots and slash") << start << "%2E%2E%2Fsecret.qvw" << "";
    QTest::newRow("backslash after ..") << start << "..\\secret.qvw" << "";
    QTest::newRow("encoded backslash after ..") << start << "..%5Csecret.qvw" << "";
    QTest::newRow("a share in backslashes") << start << "\\\\evil\\share\\x.qvw" << "";
    QTest::newRow("NUL before ..") << start << "%00../secret" << "";
    QTest::newRow("encoded backslash below a file base")
        << "file:///srv/docs/start.qvw" << "..%5Csecret.qvw" << "";
    // Decoding once turns %252F into %2F, and only a second decoding gives the slash, so one pass
    // would miss the climb.
    QTest::newRow("doubly encoded slash after ..") << start << "..%252Fsecret.qvw" << "";
    QTest::newRow("encoded climb with an empty base") << "" << "..%2Fsecret.qvw" << "";
    // The control gets the decoded name: %20 has become a space.
    QTest::newRow("an encoded name below the base stays")
        << start << "sales%20q1.qvw" << "http://srv/docs/sales q1.qvw";
    // A base without scheme is a plain folder.
    QTest::newRow("below a plain folder") << "/srv/qlik/docs/" << "sales/q1.qvw" << "/srv/qlik/docs/sales/q1.qvw";
    QTest::newRow("a leading slash below a plain folder")
        << "/srv/qlik/docs/start.qvw" << "/q1.qvw" << "/srv/qlik/docs/q1.qvw";
    QTest::newRow("below a relative plain folder") << "qlik/docs/" << "q1.qvw" << "qlik/docs/q1.qvw";
    QTest::newRow("climbing out of a plain folder") << "/srv/qlik/docs/" << "../../etc/q1.qvw" << "";
    QTest::newRow("encoded climb out of a plain folder") << "/srv/qlik/docs/" << "..%2F..%2Fetc/q1.qvw" << "";
    QTest::newRow("a URL with a plain folder") << "/srv/qlik/docs/" << "http://elsewhere/q1.qvw" << "";
    // In URL syntax two leading slashes name a host, so this is not a path below the folder.
    QTest::newRow("a host with a plain folder") << "/srv/qlik/docs/" << "//elsewhere/q1.qvw" << "";
}

// Takes one row through openScreenDocument(), the way that checks the folder. A refused path must
// give -1, never reach the control, and leave one error in the log that names the path as written.
void TestTivanel::screenPaths()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, opened);
    installFake();
    // Made before the element, so that only lines from this row are counted.
    LogReader log(mLogRoot, QStringLiteral("Tivanel"));
    Tivanel view;
    QVERIFY(view.control());
    QCOMPARE(calls(), QStringList{QStringLiteral("create {ec8a1d2c-c4f4-4947-a280-759e06f53972}")});
    const int result = view.openScreenDocument(path, configWithBase(base));
    if (opened.isEmpty()) {
        QCOMPARE(result, -1);
        // Only the create call: the refusal comes before openDocument().
        QCOMPARE(calls().size(), 1);
        QCOMPARE(log.count(QStringLiteral("ERROR")), 1);
        QVERIFY(log.text().contains(path));
    } else {
        QCOMPARE(result, 0);
        // The two bars at the end stand for an empty user and password. value(1) gives an empty
        // string if no open was recorded, so the comparison fails instead of the index.
        QCOMPARE(calls().value(1), QStringLiteral("open %1||").arg(opened));
        QCOMPARE(log.count(QStringLiteral("ERROR")), 0);
        QCOMPARE(log.count(QStringLiteral("QlikView path: ") + opened), 1);
    }
}

// setQlikViewPath() accepts another host than the base's, which openScreenDocument() refuses.
void TestTivanel::portalPathSkipsTheFolderCheck()
{
    // The portal's own configured document is opened as it resolves.
    installFake();
    Tivanel view;
    QString path = QStringLiteral("http://elsewhere/q1.qvw");
    QCOMPARE(view.setQlikViewPath(path, configWithBase(QStringLiteral("http://srv/docs/"))), 0);
    QCOMPARE(calls().value(1), QStringLiteral("open http://elsewhere/q1.qvw||"));
}

// The fake records the open but returns no document. Both ways of opening must report that as -1.
void TestTivanel::nullDocument()
{
    installFake(false);
    Tivanel view;
    QString path = QStringLiteral("q1.qvw");
    QCOMPARE(view.setQlikViewPath(path, configWithBase(QStringLiteral("http://srv/docs/"))), -1);
    // Uses the configuration made one line above; configWithBase() would build a new one.
    QCOMPARE(view.openScreenDocument(QStringLiteral("q2.qvw"), mConfig.get()), -1);
    // One create and two opens: the first failure does not keep the second path from being tried.
    QCOMPARE(calls().size(), 3);
}

// The inner blocks end the element's life, so the calls can be read after its destructor has run.
void TestTivanel::destructionClosesTheDocument()
{
    installFake();
    {
        Tivanel view;
        QString path = QStringLiteral("qvp://qv/a.qvw");
        // A qvp: path is complete in itself and passes without a configuration.
        QCOMPARE(view.setQlikViewPath(path, nullptr), 0);
    }
    QCOMPARE(calls().last(), QStringLiteral("close qvp://qv/a.qvw"));
    calls().clear();
    {
        // Nothing open: nothing to close.
        Tivanel view;
    }
    // Just the create of the second element, and no close.
    QCOMPARE(calls().size(), 1);
}

void TestTivanel::resizeReachesTheControl()
{
    installFake();
    Tivanel view;
    // A widget resized while hidden gets its resize event when it is shown, so the size can reach
    // the control only after show().
    view.resize(320, 210);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, ZavTest::hangBoundMs()));
    ZAV_TRY_COMPARE(view.control()->size(), QSize(320, 210));
}

// Sends a piece of screen XML through the parser: the prefix selects the registered creator, View
// the object, Name becomes the object name, and path is opened below the base folder.
void TestTivanel::elementFromScreen()
{
    installFake();
    ObjectSettings settings;
    QHash<QString, QVariant> params;
    settings.setGlobalParams(&params);
    settings.setGlobalConfig(configWithBase(QStringLiteral("http://srv/docs/")));
    ObjectParser parser(&settings);
    // Set before parsing, because the element is given its session while it is created.
    parser.setSessionID(QStringLiteral("S1"));
    QXmlSimpleReader reader;
    reader.setContentHandler(&parser);
    reader.setErrorHandler(&parser);
    QXmlInputSource source;
    source.setData(QStringLiteral("<Tivanel:View xmlns:Tivanel=\"urn:t\" Name=\"qv\" path=\"/sales/q1.qvw\"/>"));
    QVERIFY(reader.parse(&source, false));
    // The test takes over the parsed element and deletes it at the end.
    std::unique_ptr<QObject> root(parser.getRootObject());
    auto *view = qobject_cast<Tivanel *>(root.get());
    QVERIFY(view);
    QCOMPARE(view->getSessionID(), QStringLiteral("S1"));
    QCOMPARE(view->objectName(), QStringLiteral("qv"));
    QCOMPARE(calls().value(1), QStringLiteral("open http://srv/docs/sales/q1.qvw||"));
    QStringList errors;
    QVERIFY(view->appendObjectData(QDomNode(), true, errors, &settings, QString(), nullptr));
    QVERIFY(errors.isEmpty());
}

// Checks the creator directly and then the built library. View is accepted, while Chart is refused
// by the check and gives a null object from createObject().
void TestTivanel::creator()
{
    QVERIFY(mCreator->checkObjectCreation(QStringLiteral("View")));
    QVERIFY(!mCreator->checkObjectCreation(QStringLiteral("Chart")));
    QVERIFY(!mCreator->createObject(QStringLiteral("Chart"), QXmlAttributes(), nullptr, QStringLiteral("S"), nullptr));
    QVERIFY(mCreator->createStructureObject(QStringLiteral("View"), QXmlAttributes(), nullptr, QString(), nullptr).isEmpty());
    QCOMPARE(mCreator->getPluginName(), QStringLiteral("QlikView Plugin"));
    QCOMPARE(mCreator->getModuleName(), QStringLiteral("Tivanel"));
    // The bit count follows the build: 8-byte pointers give 64.
    QCOMPARE(mCreator->getVersion(), QStringLiteral("1.6.10.24 F %1-bit (Rev. 15603)").arg(sizeof(void *) * 8));
    QCOMPARE(mCreator->getFileVersion(), QStringLiteral("01.06.10.24"));
    QCOMPARE(mCreator->getDescription(), QStringLiteral("QlikView Plugin"));
    QVERIFY(!mCreator->getIcon().isNull());
    QVERIFY(!mCreator->getLogo().isNull());
    // Declared before view, so view is destroyed first and leaves its parent; the other way round
    // both would delete it.
    QWidget parent;
    std::unique_ptr<ZAVCommonObject> view(
        mCreator->createObject(QStringLiteral("View"), QXmlAttributes(), nullptr, QStringLiteral("S7"), &parent));
    QVERIFY(view);
    QCOMPARE(view->getSessionID(), QStringLiteral("S7"));
    QCOMPARE(dynamic_cast<QWidget *>(view.get())->parentWidget(), &parent);

    // The library is an object plug-in of its own: one root object per process.
    QPluginLoader loader(QStringLiteral(TIVANEL_LIBRARY_FILE));
    QObject *root = loader.instance();
    QVERIFY2(root, qPrintable(loader.errorString()));
    QVERIFY(qobject_cast<ZAVObjectPluginInterface *>(root));
    // A second loader for the same file shares the loaded library, so it must return the same root
    // object.
    QPluginLoader again(QStringLiteral(TIVANEL_LIBRARY_FILE));
    QCOMPARE(again.instance(), root);
}

QTEST_MAIN(TestTivanel)
#include "tst_tivanel.moc"
