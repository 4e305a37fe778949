// The chart plug-in as the object parser meets it: the library file in a plug-in folder, its
// plug-in object found by interface id, its descriptor, its creator's element names, and a
// display with a chart and an XY series parsed end to end over a real table.
#include "diagreltestsupport.h"

#include "objectsettings.h"
#include "zavobjectcreateinterface.h"
#include "zavobjectplugininterface.h"

#include <QFile>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QXmlAttributes>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtTest>

// Tests a plug-in library as loaded from disk, not as linked code. The first step copies the built
// library into a temporary folder, and the loading and element-name tests reach its root object
// through one shared loader. That root is then questioned through two interfaces, one describing
// the plug-in and one creating objects by element name. The last test leaves the loader aside and
// gives the folder to the display parser, which has to find the library there itself. Everything
// depends on the copy, which Qt Test guarantees by running initTestCase() before the other slots.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace QtCharts;

class TestDiagrelPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadedFromPluginFolder();
    void elementNames_data();
    void elementNames();
    void screenParsedEndToEnd();

private:
    QObject *pluginRoot();

    // Owns the folder on disk and deletes it with the test object, so mFile names an existing file
    // only while this member lives.
    QTemporaryDir mFolder;
    QString mFile;
    // Stays null until pluginRoot() is first called; code that reads it directly has to call
    // pluginRoot() before.
    QPluginLoader *mLoader = nullptr;
};

void TestDiagrelPlugin::initTestCase()
{
    QVERIFY(mFolder.isValid());
    mFile = mFolder.filePath(QStringLiteral("libDIAGREL.so"));
    // QFile::copy() never overwrites and returns false if the target exists, which cannot happen
    // in a fresh folder.
    QVERIFY(QFile::copy(QStringLiteral(DIAGREL_PLUGIN_FILE), mFile));
}

QObject *TestDiagrelPlugin::pluginRoot()
{
    // The loader is kept even when loading fails, so that the caller can still read its
    // errorString() after getting a null root.
    if (!mLoader)
        mLoader = new QPluginLoader(mFile, this);
    return mLoader->instance();
}

void TestDiagrelPlugin::loadedFromPluginFolder()
{
    QObject *root = pluginRoot();
    QVERIFY2(root, qPrintable(mLoader->errorString()));
    QCOMPARE(mLoader->metaData().value(QStringLiteral("IID")).toString(),
             QStringLiteral("com.zavhaus.plugins.ZAVObjectPluginInterface/1.1"));
    // qt_metacast() answers to the interface id only if the root's class declares that interface
    // to Qt, which the qobject_cast below needs too.
    QVERIFY(root->qt_metacast("com.zavhaus.plugins.ZAVObjectPluginInterface/1.1"));
    auto *plugin = qobject_cast<ZAVObjectPluginInterface *>(root);
    QVERIFY(plugin);
    // The creator interface is reached by a C++ cross-cast from QObject, so the root's class has
    // to inherit both interfaces.
    QVERIFY(dynamic_cast<ZAVObjectCreateInterface *>(root));

    QCOMPARE(plugin->getPluginName(), QStringLiteral("Diagrel Plugin"));
    QCOMPARE(plugin->getModuleName(), QStringLiteral("DIAGREL"));
    // The pointer size fills in the word size: 8 bytes times 8 gives "64-bit", 4 bytes gives
    // "32-bit".
    QCOMPARE(plugin->getVersion(), QStringLiteral("1.6.10.24 F %1-bit (Rev. 15603)").arg(sizeof(void *) * 8));
    QCOMPARE(plugin->getFileVersion(), QStringLiteral("01.06.10.24"));
    QCOMPARE(plugin->getDescription(), QStringLiteral("Diagrel Plugin"));
    // Its icon and logo come with the library.
    QCOMPARE(plugin->getIcon().size(), QSize(32, 32));
    QCOMPARE(plugin->getLogo().size(), QSize(64, 64));
    QVERIFY(plugin->init());
    // The same object however often the library is asked.
    QCOMPARE(QPluginLoader(mFile).instance(), root);
}

void TestDiagrelPlugin::elementNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("handled");
    // The two expectations differ on purpose. checkObjectCreation() accepts only the exact
    // spelling, while createObject() ignores case: "DIAGREL" is not handled, yet still creates a
    // ZAVDiagrel. An empty class name means that no object may be created.
    QTest::addColumn<QString>("createdClass");

    QTest::newRow("Diagrel as written") << "Diagrel" << true << "ZAVDiagrel";
    QTest::newRow("Diagrel in capitals") << "DIAGREL" << false << "ZAVDiagrel";
    QTest::newRow("XYSeries as written") << "XYSeries" << true << "ZAVXYSeries";
    QTest::newRow("xyseries in small letters") << "xyseries" << false << "ZAVXYSeries";
    QTest::newRow("XYSERIES in capitals") << "XYSERIES" << false << "ZAVXYSeries";
    QTest::newRow("DiagrelEditor as written") << "DiagrelEditor" << true << "DiagrelEditor";
    QTest::newRow("diagreleditor in small letters") << "diagreleditor" << false << "DiagrelEditor";
    QTest::newRow("BarSeries as written") << "BarSeries" << true << "ZAVBarSeries";
    QTest::newRow("barseries in small letters") << "barseries" << false << "ZAVBarSeries";
    QTest::newRow("PieSeries as written") << "PieSeries" << true << "ZAVPieSeries";
    QTest::newRow("PIESERIES in capitals") << "PIESERIES" << false << "ZAVPieSeries";
    QTest::newRow("AreaSeries as written") << "AreaSeries" << true << "ZAVAreaSeries";
    QTest::newRow("areaseries in small letters") << "areaseries" << false << "ZAVAreaSeries";
    QTest::newRow("an unknown name gives nothing") << "Chart" << false << "";
    QTest::newRow("an empty name gives nothing") << "" << false << "";
}

void TestDiagrelPlugin::elementNames()
{
    QFETCH(QString, name);
    QFETCH(bool, handled);
    QFETCH(QString, createdClass);

    auto *creator = dynamic_cast<ZAVObjectCreateInterface *>(pluginRoot());
    QVERIFY(creator);
    QCOMPARE(creator->checkObjectCreation(name), handled);
    // Six is the number of distinct elements in the rows above, whatever their spelling, and does
    // not depend on the current row.
    QCOMPARE(creator->getObjectNames().size(), 6);

    // The created object becomes a child of this widget and is deleted with it when the function
    // ends.
    QWidget parent;
    ObjectSettings settings;
    ZAVCommonObject *object = creator->createObject(name, QXmlAttributes(), &settings, QStringLiteral("S1"), &parent);
    if (createdClass.isEmpty()) {
        QVERIFY(!object);
        return;
    }
    QVERIFY(object);
    auto *qobject = dynamic_cast<QObject *>(object);
    QVERIFY(qobject);
    // className() gives the most derived class that has a meta-object, so this sees the real type
    // behind the interface pointer.
    QCOMPARE(QString::fromLatin1(qobject->metaObject()->className()), createdClass);
    QCOMPARE(qobject->parent(), &parent);
    QCOMPARE(object->getSessionID(), QStringLiteral("S1"));
    QVERIFY(creator->createStructureObject(name, QXmlAttributes(), &settings, QString(), &parent).isEmpty());
}

void TestDiagrelPlugin::screenParsedEndToEnd()
{
    // Declared before the screen, which receives its address, so the hash still exists while the
    // screen is torn down.
    QHash<QString, QVariant> params{{QStringLiteral("ObjectPluginPath"), mFolder.path()}};
    WidgetTest::Screen screen;
    screen.settings.setGlobalParams(&params);
    const QString table = ChartTest::tableXml({{QStringLiteral("KEY"), 8, QStringLiteral("Key")},
                                               {QStringLiteral("DAY"), 4, QStringLiteral("Day")},
                                               {QStringLiteral("QTY"), 4, QStringLiteral("Quantity")}},
                                              {{QStringLiteral("a"), QStringLiteral("10"), QStringLiteral("3")},
                                               {QStringLiteral("b"), QStringLiteral("20"), QStringLiteral("5")},
                                               {QStringLiteral("c"), QStringLiteral("30"), QStringLiteral("4")}});
    // The table is put in before the chart because a series binds to its table while being parsed.
    // X is written "day" although the field is DAY, which also takes the case-insensitive field
    // lookup through the whole path.
    QVERIFY(screen.parse(QStringLiteral("<SubDisplay xmlns:DIAGREL=\"urn:diagrel\">%1"
                                        "<DIAGREL:Diagrel Name=\"C\" T=\"Stock\" seriesDisplayMode=\"Combobox\">"
                                        "<DIAGREL:XYSeries Name=\"S\" dataModel=\"T\" seriesType=\"line\" X=\"day\""
                                        " Y=\"QTY\"/></DIAGREL:Diagrel></SubDisplay>")
                             .arg(table)));
    QObject *chartWidget = screen.root->findChild<QObject *>(QStringLiteral("C"));
    QVERIFY(chartWidget);
    QCOMPARE(chartWidget->metaObject()->className(), "ZAVDiagrel");
    QObject *series = chartWidget->findChild<QObject *>(QStringLiteral("S"));
    QVERIFY(series);
    QCOMPARE(series->metaObject()->className(), "ZAVXYSeries");

    auto *view = chartWidget->findChild<QChartView *>();
    QVERIFY(view);
    QCOMPARE(view->chart()->title(), QStringLiteral("Stock"));
    QCOMPARE(view->chart()->series().size(), 1);
    auto *line = qobject_cast<QLineSeries *>(view->chart()->series().first());
    QVERIFY(line);
    // Each table row gives one point, DAY across and QTY up: row "a" with 10 and 3 becomes (10,
    // 3).
    QCOMPARE(line->points(), (QList<QPointF>{{10, 3}, {20, 5}, {30, 4}}));
    // The series has no T attribute, so its name comes from the header of its Y column.
    QCOMPARE(line->name(), QStringLiteral("Quantity"));
    QCOMPARE(line->attachedAxes().size(), 2);
}

QTEST_MAIN(TestDiagrelPlugin)
#include "tst_diagrelplugin.moc"
