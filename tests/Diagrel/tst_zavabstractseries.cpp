// What every chart series shares: binding to a table of the display by name, the sections of the
// table's fields, the proxy through which the series and the chart kit read the table, the title,
// the series-type words, and one update after a burst of table changes.
#include "diagreltestsupport.h"

#include "objectsettings.h"
#include "proxyforabstractseries.h"
#include "zavdatacontainer.h"
#include "zavitemroles.h"
#include "zavsubdisplay.h"

#include <QTranslator>
#include <QXmlAttributes>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSeries>
#include <QtCharts/QHorizontalPercentBarSeries>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QPercentBarSeries>
#include <QtCharts/QStackedBarSeries>
#include <QtTest>
#include "testsupport.h"

// Follows table data through the layers under a chart: the display's table model, a proxy that
// cuts its columns into sections, the series that reads those sections, and the Qt Charts series
// shown in the chart. An XY series stands in for the shared base class, and tests that need a
// display build their own from table and series XML. Later table changes take the same path, but
// are held back by the series' update delay and end in one signalCreateAxesAndResize. The only
// state shared between tests is a translator, installed for the whole run, that supplies the
// header texts.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace QtCharts;
using ChartTest::ChartScreen;
using ChartTest::Column;

namespace {

// The texts of the ids the series build, with their placeholders, as a language file gives them.
class IdTranslator : public QTranslator
{
public:
    // The source text itself is the id, so context and plural count are ignored. A null string for
    // any other id tells Qt that there is no translation here, and it goes on to other translators
    // or the source text.
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        const QString id = QString::fromLatin1(sourceText);
        if (id == QLatin1String("PGM4179"))
            return QStringLiteral("Column %1");
        if (id == QLatin1String("PGM4176"))
            return QStringLiteral("Row number");
        if (id == QLatin1String("PGM4177"))
            return QStringLiteral("Row");
        return QString();
    }
    // A QTranslator that has loaded no file reports itself empty, and installTranslator() then
    // returns false without announcing a language change. This one has texts without a file, so it
    // must say otherwise.
    bool isEmpty() const override { return false; }
};

// Column 1 of every table is a key that never becomes a section; K, nothing, A and B follow.
const QList<Column> kMixedColumns{{QStringLiteral("KEY"), 8, QStringLiteral("Key")},
                                  {QStringLiteral("K"), 4, QStringLiteral("Kilos")},
                                  {QString(), 8, QStringLiteral("Note")},
                                  {QStringLiteral("A|B"), 4, QString()},
                                  {QStringLiteral("low"), 4, QStringLiteral("Lower")}};

// Two rows, one value for each column. Under the header "A|B" a cell holds both fields in the same
// order, so "7|8" means 7 for A and 8 for B.
QString mixedTable()
{
    return ChartTest::tableXml(kMixedColumns, {{QStringLiteral("r1"), QStringLiteral("15"), QStringLiteral("x"),
                                                QStringLiteral("7|8"), QStringLiteral("1")},
                                               {QStringLiteral("r2"), QStringLiteral("25"), QStringLiteral("y"),
                                                QStringLiteral("9|10"), QStringLiteral("2")}});
}

// The chart is always named C and its series S; the tests look them up by these names. Only the
// attributes of the series vary.
QString seriesXml(const QString &attributes)
{
    return QStringLiteral("<DIAGREL:Diagrel Name=\"C\" seriesDisplayMode=\"Combobox\"><DIAGREL:XYSeries Name=\"S\" %1/></DIAGREL:Diagrel>")
        .arg(attributes);
}

} // namespace

class TestZAVAbstractSeries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sectionMapOfMultiFieldCells();
    void sectionsLookedUpByName_data();
    void sectionsLookedUpByName();
    void proxyColumnsAndHeaders_data();
    void proxyColumnsAndHeaders();
    void rawTextThroughDisplayRole();
    void binding_data();
    void binding();
    void titleAndPlaceholderTitle();
    void typeKeywords();
    void kitTypeNumbers();
    void burstOfChangesGivesOneUpdate();
    void rowsAndColumnsChanged_data();
    void rowsAndColumnsChanged();
    void destroyedWithPendingUpdate();

private:
    // Must outlive its installation, because the application keeps only a pointer to it;
    // cleanupTestCase() therefore removes it before the test object goes.
    IdTranslator mTranslator;
};

void TestZAVAbstractSeries::initTestCase()
{
    QCoreApplication::installTranslator(&mTranslator);
}

void TestZAVAbstractSeries::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&mTranslator);
}

void TestZAVAbstractSeries::sectionMapOfMultiFieldCells()
{
    ChartScreen screen;
    QVERIFY(screen.build(mixedTable(), seriesXml(QStringLiteral("dataModel=\"T\" seriesType=\"line\""))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    QVERIFY(series);
    ProxyForAbstractSeries *proxy = series->getProxyModel();

    // Each key is a proxy section, each value the source column and the field within its cell,
    // with -1 for the whole cell. Source column 3 (A|B) appears three times: whole as section 2, A
    // as section 3 and B as section 4. The nameless source column 2 gets no section, so from there
    // on section and column numbers differ.
    const QMap<int, QPair<int, int>> expected{{0, {0, -1}}, {1, {1, -1}}, {2, {3, -1}},
                                              {3, {3, 0}},  {4, {3, 1}},  {5, {4, -1}}};
    QCOMPARE(proxy->getSectionMap(), expected);
    // Section 0 carries the row numbers in place of the key column. The whole A|B cell has an
    // empty name, so only its single fields can be asked for by name.
    QCOMPARE(proxy->getSectionNames(), (QStringList{QStringLiteral("#NUMERIC#"), QStringLiteral("K"), QString(),
                                                    QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("low")}));
    // Five source columns, less the nameless one, plus the two fields of A|B, make six.
    QCOMPARE(proxy->columnCount(), 6);
    QCOMPARE(proxy->rowCount(), 2);
    QCOMPARE(proxy->index(0, 1).data().toString(), QStringLiteral("15"));
    // Sections run from 0 to 5 and rows from 0 to 1; one step outside on either side must give an
    // invalid index, not a wrapped or clamped one.
    QVERIFY(proxy->index(1, 4).isValid());
    QVERIFY(!proxy->index(0, 6).isValid());
    QVERIFY(!proxy->index(2, 1).isValid());
    QVERIFY(!proxy->index(-1, 1).isValid());
    QVERIFY(!proxy->index(0, -1).isValid());
}

void TestZAVAbstractSeries::sectionsLookedUpByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("section");

    // The asked name is matched as if put into capitals, while the stored name is taken as it is.
    // So "k" finds K and "b" finds B, but "low" is looked for as LOW and misses the stored "low".
    // A miss gives -1.
    QTest::newRow("a field in its own spelling") << "K" << 1;
    QTest::newRow("a field asked in small letters") << "k" << 1;
    QTest::newRow("a field of a multi-field cell") << "b" << 4;
    QTest::newRow("the row numbers") << "#NUMERIC#" << 0;
    QTest::newRow("a field stored in small letters is never found") << "low" << -1;
    QTest::newRow("an unknown field") << "NONE" << -1;
}

void TestZAVAbstractSeries::sectionsLookedUpByName()
{
    QFETCH(QString, name);
    QFETCH(int, section);
    ChartScreen screen;
    QVERIFY(screen.build(mixedTable(), seriesXml(QStringLiteral("dataModel=\"T\" seriesType=\"line\""))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    QCOMPARE(series->getSectionByName(name), section);
}

void TestZAVAbstractSeries::proxyColumnsAndHeaders_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("header");

    QTest::newRow("row-number column across") << 0 << int(Qt::Horizontal) << "Row number";
    QTest::newRow("row-number column down") << 0 << int(Qt::Vertical) << "Row";
    QTest::newRow("a field's column header") << 1 << int(Qt::Horizontal) << "Kilos";
    QTest::newRow("a lower-case field keeps its header") << 5 << int(Qt::Horizontal) << "Lower";
    // The number in the replacement text is the proxy section, not the source column. Sections 2
    // and 3 both come from source column 3, whose header is empty, yet they read "Column 2" and
    // "Column 3".
    QTest::newRow("an empty header gives the numbered text") << 3 << int(Qt::Horizontal) << "Column 3";
    QTest::newRow("the whole cell of two fields") << 2 << int(Qt::Horizontal) << "Column 2";
    QTest::newRow("a negative section has none") << -1 << int(Qt::Horizontal) << "";
}

void TestZAVAbstractSeries::proxyColumnsAndHeaders()
{
    QFETCH(int, section);
    QFETCH(int, orientation);
    QFETCH(QString, header);
    ChartScreen screen;
    QVERIFY(screen.build(mixedTable(), seriesXml(QStringLiteral("dataModel=\"T\" seriesType=\"line\""))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    ProxyForAbstractSeries *proxy = series->getProxyModel();

    // getSectionHeaderText() takes no orientation and gives the horizontal text, so the vertical
    // header is read from the proxy directly.
    if (orientation == Qt::Horizontal)
        QCOMPARE(series->getSectionHeaderText(section), header);
    else
        QCOMPARE(proxy->headerData(section, Qt::Vertical).toString(), header);

    // The row-number column counts from 1 and says it is numeric.
    for (int row = 0; row < proxy->rowCount(); ++row) {
        QCOMPARE(proxy->index(row, 0).data().toInt(), row + 1);
        QCOMPARE(proxy->index(row, 0).data(ZAVDataItemRoleNames::FieldTypesRole).toInt(), 4);
    }
}

void TestZAVAbstractSeries::rawTextThroughDisplayRole()
{
    ChartScreen screen;
    const QString table = ChartTest::tableXml({{QStringLiteral("KEY"), 8, QStringLiteral("Key")},
                                               {QStringLiteral("QTY"), 4, QStringLiteral("Qty")}},
                                              {{QStringLiteral("a"), QStringLiteral("1234.5")}});
    // Adds two decimals to the numeric column by replacing text in the finished XML. This depends
    // on the exact order and spacing of the attributes that tableXml() writes: if they change,
    // nothing is replaced and the check of the joined text below fails.
    QVERIFY(screen.build(QString(table).replace(QStringLiteral("type=\"4\" sz=\"12\""),
                                                QStringLiteral("type=\"4\" sz=\"12\" d=\"2\"")), seriesXml(QStringLiteral("dataModel=\"T\" seriesType=\"line\""))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    const QModelIndex cell = series->getProxyModel()->index(0, 1);
    // The host's text carries its decimals implied; the chart reads the number.
    QCOMPARE(cell.data(ZAVDataItemRoleNames::JoinedTextRole).toString(), QStringLiteral("123450"));
    // With two implied decimals the host text 123450 stands for 1234.50, which is the value a
    // series has to plot.
    QCOMPARE(cell.data(Qt::DisplayRole).toDouble(), 1234.5);
    // Tested as a bit, so other flags may be set beside the numeric one.
    QCOMPARE(cell.data(ZAVDataItemRoleNames::FieldTypesRole).toInt() & 4, 4);
}

void TestZAVAbstractSeries::binding_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<int>("sections");

    const QString table = mixedTable();
    const QString series = seriesXml(QStringLiteral("dataModel=\"T\" seriesType=\"line\" T=\"Kept\""));
    QTest::newRow("a table view by name") << table << series << true << 6;
    // The container becomes the proxy's source and the chart gets its series, but no section is
    // formed, so being bound does not mean having columns.
    QTest::newRow("a data container binds without sections")
        << "<DataContainer Name=\"T\" fmt=\"F\" rows=\"2\" cols=\"2\"><I R=\"1\" C=\"1\" fld=\"A\" T=\"1\"/></DataContainer>"
        << series << true << 0;
    QTest::newRow("a name that no table has") << table
                                              << seriesXml(QStringLiteral("dataModel=\"NOPE\" seriesType=\"line\" T=\"Kept\""))
                                              << false << 0;
    // Table names must match exactly, unlike field names, where small letters in the request are
    // accepted.
    QTest::newRow("a name matching case only loosely") << table
                                                       << seriesXml(QStringLiteral("dataModel=\"t\" seriesType=\"line\" T=\"Kept\""))
                                                       << false << 0;
    // Here the table follows the series in the same XML. Binding happens only while the series is
    // parsed and is not tried again when a table of that name appears later.
    QTest::newRow("a series before its table stays empty") << QString() << series + table << false << 0;
}

void TestZAVAbstractSeries::binding()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, bound);
    QFETCH(int, sections);
    ChartScreen screen;
    QVERIFY(screen.build(before, after));
    // An unbound series never reads its name: it is found by its class.
    auto *series = screen.screen.root->findChild<ZAVXYSeries *>();
    QVERIFY(series);
    // The chart-kit series, the proxy's source model and the entry in the chart exist together or
    // not at all; an unbound series leaves its chart empty.
    QCOMPARE(series->getChartSeries() != nullptr, bound);
    QCOMPARE(series->getProxyModel()->sourceModel() != nullptr, bound);
    QCOMPARE(series->getProxyModel()->columnCount(), sections);
    // The title is kept in every case.
    QCOMPARE(series->getTitle(), QStringLiteral("Kept"));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    QCOMPARE(chart->getChart()->series().size(), bound ? 1 : 0);
}

void TestZAVAbstractSeries::titleAndPlaceholderTitle()
{
    ChartScreen screen;
    QVERIFY(screen.build(mixedTable(), seriesXml(QStringLiteral("dataModel=\"T\" seriesType=\"line\" Y=\"K\""))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    // Without a title the value section's header names the series.
    QVERIFY(!series->hasTitle());
    QCOMPARE(series->getTitle(), QStringLiteral("Kilos"));
    QCOMPARE(series->getSeries()->name(), QStringLiteral("Kilos"));
    // A title set later reaches the chart-kit series at once; the test waits for no update between
    // the two lines.
    series->setTitle(QStringLiteral("Weight"));
    QCOMPARE(series->getSeries()->name(), QStringLiteral("Weight"));

    // The display's title reaches a chart that has none.
    auto *display = qobject_cast<ZAVSubDisplay *>(screen.screen.root.data());
    QVERIFY(display);
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    // The signal is raised by hand in place of a real title change. The chart was written without
    // a T attribute, so the display's title is stored as its placeholder and also shown; a chart
    // with its own title is not covered here.
    emit display->displayTitle(QStringLiteral("Stock"));
    QCOMPARE(chart->getPlaceholderTitle(), QStringLiteral("Stock"));
    QCOMPARE(chart->getChart()->title(), QStringLiteral("Stock"));
}

void TestZAVAbstractSeries::typeKeywords()
{
    QCOMPARE(ZAVAbstractSeries::getTypeFromKeyword(QStringLiteral("line")), ZAVAbstractSeries::LineSeries);
    QCOMPARE(ZAVAbstractSeries::getTypeFromKeyword(QStringLiteral("horizontalstacked")),
             ZAVAbstractSeries::HorizontalStackedBarSeries);
    QCOMPARE(ZAVAbstractSeries::getTypeFromKeyword(QStringLiteral("area")), ZAVAbstractSeries::AreaSeries);
    // Keywords are compared exactly.
    QCOMPARE(ZAVAbstractSeries::getTypeFromKeyword(QStringLiteral("Bar")), ZAVAbstractSeries::NoSeries);
    QCOMPARE(ZAVAbstractSeries::getTypeFromKeyword(QString()), ZAVAbstractSeries::NoSeries);
    QVERIFY(ZAVAbstractSeries::getTypeKeyword(ZAVAbstractSeries::StackedBarSeries).isNull());
    QVERIFY(ZAVAbstractSeries::getTypeElementName(ZAVAbstractSeries::StackedBarSeries).isNull());
    // One element can stand for several series types, the exact type being given by its seriesType
    // attribute. A spline is therefore written as an XYSeries and a percent bar as a BarSeries.
    QCOMPARE(ZAVAbstractSeries::getTypeElementName(ZAVAbstractSeries::SplineSeries), QStringLiteral("DIAGREL:XYSeries"));
    QCOMPARE(ZAVAbstractSeries::getTypeElementName(ZAVAbstractSeries::PercentBarSeries),
             QStringLiteral("DIAGREL:BarSeries"));
    QVERIFY(ZAVAbstractSeries::getTypeKeyword(ZAVAbstractSeries::NoSeries).isNull());
}

void TestZAVAbstractSeries::kitTypeNumbers()
{
    // The axis code tells the bar kinds apart by these numbers of the chart kit.
    QCOMPARE(int(QStackedBarSeries().type()), 3);
    QCOMPARE(int(QPercentBarSeries().type()), 4);
    QCOMPARE(int(QHorizontalStackedBarSeries().type()), 9);
    QCOMPARE(int(QHorizontalPercentBarSeries().type()), 10);
}

void TestZAVAbstractSeries::burstOfChangesGivesOneUpdate()
{
    ChartScreen screen;
    QVERIFY(screen.build(mixedTable(),
                         seriesXml(QStringLiteral("dataModel=\"T\" seriesType=\"line\" X=\"#NUMERIC#\" Y=\"K\""))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    // The default delay is checked first and then shortened, so that the test does not have to sit
    // through it.
    QCOMPARE(series->getUpdateDelay(), 200);
    series->setUpdateDelay(10);
    // The spy has to be in place before the first cell changes, or an early signal would be
    // missed.
    QSignalSpy updates(series, &ZAVAbstractSeries::signalCreateAxesAndResize);
    // The writes alternate between the two rows without returning to the event loop, so no timer
    // can fire in between. Row 0 ends with 998 and row 1 with 999.
    for (int i = 0; i < 1000; ++i)
        screen.setCellText(i % 2, 1, QString::number(i));
    QVERIFY(updates.wait(ZavTest::hangBoundMs()));
    QCOMPARE(updates.count(), 1);
    QCOMPARE(updates.first().first().value<ZAVAbstractSeries *>(), series);
    // wait() returns at the first signal, so the events still queued are run before counting
    // again; an update queued twice would show up here.
    QCoreApplication::processEvents();
    QCOMPARE(updates.count(), 1);
    // The last values of the burst are read.
    QCOMPARE(ChartTest::pointsOf(series->getChartSeries()), (QList<QPointF>{{1, 998}, {2, 999}}));
}

void TestZAVAbstractSeries::rowsAndColumnsChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("rows");

    // The table starts with two rows: inserting two gives 4, removing one gives 1, and a new
    // column leaves the 2 rows as they are.
    QTest::newRow("rows inserted") << "insertRows" << 4;
    QTest::newRow("rows removed") << "removeRows" << 1;
    QTest::newRow("columns inserted") << "insertColumns" << 2;
}

void TestZAVAbstractSeries::rowsAndColumnsChanged()
{
    QFETCH(QString, change);
    QFETCH(int, rows);
    ChartScreen screen;
    QVERIFY(screen.build(mixedTable(), seriesXml(QStringLiteral("dataModel=\"T\" seriesType=\"line\" Y=\"K\""))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    series->setUpdateDelay(5);
    QSignalSpy updates(series, &ZAVAbstractSeries::signalCreateAxesAndResize);
    // The change is made in the table's own model, beneath the proxy, so the row count checked at
    // the end shows that the proxy followed it.
    ZAVDataModel *model = screen.table->getDataModel();
    if (change == QLatin1String("insertRows"))
        QVERIFY(model->insertRows(2, 2));
    else if (change == QLatin1String("removeRows"))
        QVERIFY(model->removeRows(0, 1));
    else if (change == QLatin1String("insertColumns"))
        QVERIFY(model->insertColumns(model->columnCount(), 1));
    else
        QVERIFY(model->removeColumns(model->columnCount() - 1, 1));
    QVERIFY(updates.wait(ZavTest::hangBoundMs()));
    // Whatever signals the model sends around one structural change, they have to fold into a
    // single update, as the burst of cell changes does.
    QCOMPARE(updates.count(), 1);
    QCOMPARE(series->getProxyModel()->rowCount(), rows);
}

void TestZAVAbstractSeries::destroyedWithPendingUpdate()
{
    ChartScreen screen;
    QVERIFY(screen.build(mixedTable(), seriesXml(QStringLiteral("dataModel=\"T\" seriesType=\"line\" Y=\"K\""))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    QCOMPARE(chart->getChart()->series().size(), 1);
    // Even with no delay the update waits for the event loop, so it is still pending when the
    // series is deleted a few lines below.
    series->setUpdateDelay(0);
    // A QPointer turns null when its object is destroyed, so it can tell that the chart-kit series
    // went with the series that made it, without touching freed memory.
    QPointer<QAbstractSeries> kit = series->getSeries();
    screen.setCellText(0, 1, QStringLiteral("4"));
    delete series;
    // The chart no longer shows it, and the pending update never runs.
    QCOMPARE(chart->getChart()->series().size(), 0);
    ZAV_TRY_VERIFY(kit.isNull());
    // A second change after the deletion, followed by a run of the event loop, would call into the
    // dead series if a connection or timer had been left behind. Getting through these lines
    // without a crash is the check.
    screen.setCellText(0, 1, QStringLiteral("5"));
    QCoreApplication::processEvents();
}

QTEST_MAIN(TestZAVAbstractSeries)
#include "tst_zavabstractseries.moc"
