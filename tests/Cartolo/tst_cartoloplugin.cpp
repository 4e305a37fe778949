// The map's object plug-in loaded by the object parser from the plug-in folder.

#include "cartolotestsupport.h"
#include "maptestsupport.h"
#include "zavcommonobject.h"
#include "zavobjectcreateinterface.h"
#include "zavobjectplugininterface.h"

#include <QFile>
#include <QPluginLoader>
#include <QWidget>
#include <QXmlAttributes>
#include <QtTest>

// Checks the built plug-in library from outside: first by loading it with QPluginLoader and
// questioning the root object through its interfaces, then by letting the object parser find a
// copy in a folder and build a map from a parsed screen. QPluginLoader shares one root object per
// library, so the tests leave that object alone, while widgets obtained from createObject() are
// deleted by the test.
QT_WARNING_DISABLE_DEPRECATED

using namespace MapTest;

class TestCartoloPlugin : public QObject
{
    Q_OBJECT
private slots:
    void descriptor();
    void creatorNames();
    void elementFromPluginFolder();
};

void TestCartoloPlugin::descriptor()
{
    QPluginLoader loader(QStringLiteral(CARTOLO_PLUGIN_FILE));
    QObject *root = loader.instance();
    QVERIFY2(root, qPrintable(loader.errorString()));
    auto *plugin = qobject_cast<ZAVObjectPluginInterface *>(root);
    QVERIFY(plugin);
    QCOMPARE(plugin->getPluginName(), QStringLiteral("Cartolo Plugin"));
    QCOMPARE(plugin->getModuleName(), QStringLiteral("Cartolo"));
    // The pointer size in bytes times 8 fills the placeholder, so a build with 8-byte pointers
    // must report "64-bit".
    QCOMPARE(plugin->getVersion(), QStringLiteral("1.6.10.24 F %1-bit (Rev. 15603)").arg(sizeof(void *) * 8));
    QCOMPARE(plugin->getFileVersion(), QStringLiteral("01.06.10.24"));
    QCOMPARE(plugin->getDescription(), QStringLiteral("Cartolo Plugin"));
    QVERIFY(!plugin->getIcon().isNull());
    QVERIFY(!plugin->getLogo().isNull());
    // One plug-in object per process.
    QPluginLoader again(QStringLiteral(CARTOLO_PLUGIN_FILE));
    QCOMPARE(again.instance(), root);
}

void TestCartoloPlugin::creatorNames()
{
    QPluginLoader loader(QStringLiteral(CARTOLO_PLUGIN_FILE));
    // A failed load gives a null instance; dynamic_cast passes null on, and the check below stops
    // the test before the pointer is used.
    auto *creator = dynamic_cast<ZAVObjectCreateInterface *>(loader.instance());
    QVERIFY(creator);
    QVERIFY(creator->checkObjectCreation(QStringLiteral("Cartolo")));
    QVERIFY(!creator->checkObjectCreation(QStringLiteral("MapMarker")));
    QVERIFY(!creator->createObject(QStringLiteral("MapMarker"), QXmlAttributes(), nullptr, QStringLiteral("S"), nullptr));
    QVERIFY(creator->createStructureObject(QStringLiteral("Cartolo"), QXmlAttributes(), nullptr, QString(), nullptr).isEmpty());
    // Without object settings the session id is the module's name.
    ZAVCommonObject *map = creator->createObject(QStringLiteral("Cartolo"), QXmlAttributes(), nullptr, QStringLiteral("S"), nullptr);
    QVERIFY(map);
    auto *widget = dynamic_cast<QWidget *>(map);
    QVERIFY(widget);
    QCOMPARE(widget->metaObject()->className(), "Cartolo");
    QCOMPARE(map->getSessionID(), QStringLiteral("Cartolo"));
    // Null was passed for both pointer arguments, so the test deletes the map itself. QWidget's
    // virtual destructor makes deletion through this pointer destroy the whole object.
    delete widget;
}

void TestCartoloPlugin::elementFromPluginFolder()
{
    LogReader log;
    QTemporaryDir folder;
    QVERIFY(QFile::copy(QStringLiteral(CARTOLO_PLUGIN_FILE), folder.filePath(QStringLiteral("libCartolo.so"))));
    // The settings receive the address of this hash, so it is declared before them and destroyed
    // after them.
    QHash<QString, QVariant> params{{QStringLiteral("ObjectPluginPath"), folder.path()}};
    ObjectSettings settings;
    settings.setGlobalParams(&params);
    std::unique_ptr<QObject> root(parseScreen(
        &settings, QStringLiteral("mapurl=\"\" opcty=\"40\""),
        QStringLiteral("<Cartolo:MapMarker lat=\"50\" lon=\"7\" Name=\"m1\"/><Cartolo:MapMarker lat=\"51\" lon=\"8\" Name=\"m2\"/>"
                       "<Other:MapMarker lat=\"52\" lon=\"9\" Name=\"m3\"/>")));
    QVERIFY(root);
    QCOMPARE(root->metaObject()->className(), "Cartolo");
    auto *creator = dynamic_cast<ZAVCommonObject *>(root.get());
    QVERIFY(creator);
    QCOMPARE(creator->getSessionID(), QStringLiteral("S1"));
    // The markers went to the map, not into objects of their own.
    QCOMPARE(root->findChildren<QObject *>(QStringLiteral("m1")).size(), 0);
    // Three marker elements are parsed, but m3 carries the prefix Other instead of Cartolo, which
    // leaves m1 and m2.
    QCOMPARE(root->property("markerCount").toInt(), 2);
    QCOMPARE(root->property("opacity").toInt(), 40);
    QCOMPARE(log.count(QStringLiteral("Additional plugin loaded: Cartolo"), QStringLiteral("S1")), 1);
}

QTEST_MAIN(TestCartoloPlugin)
#include "tst_cartoloplugin.moc"
