// The line, scatter and spline series: its kind from "seriesType", the X and Y sections, the
// index companion for an X of texts with its category axis, the value axis over numeric X, row
// orientation, kind changes inside a shown chart and the points after a table edit.
#include "diagreltestsupport.h"

#include "proxyforabstractseries.h"

#include <QXmlAttributes>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QHXYModelMapper>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QSplineSeries>
#include <QtCharts/QVXYModelMapper>
#include <QtCharts/QValueAxis>
#include <QtTest>

#include <memory>
#include "testsupport.h"

// Each test that needs a chart builds a screen with the series "S" in the chart "C", then checks
// three layers: the sections and kind the series reports, the points of its Qt Charts object, and
// what the chart really holds. getChartSeries() is the series with the table's own X values,
// called the kit series here. The companion plots the same Y values over the positions 0, 1, 2
// when X has no usable numbers. getSeries() returns whichever of the two is shown. Edits reach the
// points either through a delayed update that ends in signalCreateAxesAndResize or through a
// direct call of updateSortSeries().
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace QtCharts;
using ChartTest::ChartScreen;
using ChartTest::Column;

namespace {

// KEY (never charted), DAY (texts), NUM (numbers), QTY (numbers).
QString dayTable(const QStringList &days, const QStringList &numbers, const QStringList &quantities)
{
    QList<QStringList> rows;
    // The quantities set the number of rows. value(r) gives an empty text where a list is shorter,
    // so a test may pass {} for the days or numbers it does not use; at(r) is always within range.
    for (int r = 0; r < quantities.size(); ++r)
        rows << QStringList{QStringLiteral("k%1").arg(r), days.value(r), numbers.value(r), quantities.at(r)};
    // As sections these columns are DAY 1, NUM 2 and QTY 3. Section 0 is the row numbers, which is
    // why KEY never appears in a chart.
    return ChartTest::tableXml({{QStringLiteral("KEY"), 8, QStringLiteral("Key")},
                                {QStringLiteral("DAY"), 8, QStringLiteral("Day")},
                                {QStringLiteral("NUM"), 4, QStringLiteral("Number")},
                                {QStringLiteral("QTY"), 4, QStringLiteral("Quantity")}},
                               rows);
}

QString chartXml(const QString &seriesAttributes)
{
    return QStringLiteral("<DIAGREL:Diagrel Name=\"C\" seriesDisplayMode=\"Combobox\"><DIAGREL:XYSeries Name=\"S\" dataModel=\"T\" %1/>"
                          "</DIAGREL:Diagrel>")
        .arg(seriesAttributes);
}

// Builds the attribute list that applyRowAttributes() takes. The name is passed both as qualified
// and as local name, with no namespace, so a lookup by either finds it.
QXmlAttributes attributes(const QList<QPair<QString, QString>> &pairs)
{
    QXmlAttributes list;
    for (const auto &p : pairs)
        list.append(p.first, QString(), p.first, p.second);
    return list;
}

} // namespace

// Slots ending in "_data" supply the rows for the test they are named after. Nothing is kept in
// the class between tests, so each can be run alone.
class TestZAVXYSeries : public QObject
{
    Q_OBJECT

private slots:
    void seriesKinds_data();
    void seriesKinds();
    void valueAxisBounds_data();
    void valueAxisBounds();
    void numericXGivesValueAxis();
    void textXGivesCompanionAndCategories_data();
    void textXGivesCompanionAndCategories();
    void sectionAttributes_data();
    void sectionAttributes();
    void valuesAfterTableEdit();
    void updateReadsAsTheKitMapper_data();
    void updateReadsAsTheKitMapper();
    void kindChangedInsideChart();
    void rowOrientation();
    void fieldsOfMultiFieldCells_data();
    void fieldsOfMultiFieldCells();
};

// The keywords are matched exactly, including case: "Line" is as unknown as "curve" and leaves the
// type at 0.
void TestZAVXYSeries::seriesKinds_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("kitClass");
    QTest::addColumn<int>("type");

    QTest::newRow("line") << "line" << "QtCharts::QLineSeries" << 1;
    QTest::newRow("scatter") << "scatter" << "QtCharts::QScatterSeries" << 2;
    QTest::newRow("spline") << "spline" << "QtCharts::QSplineSeries" << 3;
    QTest::newRow("an unknown word shows nothing") << "curve" << "" << 0;
    QTest::newRow("a keyword in capitals is unknown") << "Line" << "" << 0;
}

void TestZAVXYSeries::seriesKinds()
{
    QFETCH(QString, keyword);
    QFETCH(QString, kitClass);
    QFETCH(int, type);
    ChartScreen screen;
    QVERIFY(screen.build(dayTable({}, {QStringLiteral("1"), QStringLiteral("2")}, {QStringLiteral("3"), QStringLiteral("4")}),
                         chartXml(QStringLiteral("seriesType=\"%1\" X=\"NUM\" Y=\"QTY\"").arg(keyword))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    QVERIFY(series);
    QCOMPARE(series->getSeriesType(), type);
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    // Without a known kind there is no series object at all, so the comparisons below would go
    // through a null pointer; the chart must be empty as well.
    if (kitClass.isEmpty()) {
        QVERIFY(!series->getSeries());
        QVERIFY(chart->getChart()->series().isEmpty());
        return;
    }
    // The class name is compared because a cast would not tell the kinds apart: QSplineSeries
    // derives from QLineSeries, so a spline would pass as a line.
    QCOMPARE(QString::fromLatin1(series->getSeries()->metaObject()->className()), kitClass);
    QCOMPARE(ChartTest::pointsOf(series->getSeries()), (QList<QPointF>{{1, 3}, {2, 4}}));
    QCOMPARE(chart->getChart()->series(), (QList<QAbstractSeries *>{series->getSeries()}));
}

// The margin is 5 percent of the span on each side, and a bound never crosses 0. For 10 to 30 the
// span is 20 and the margin 1, giving 9 and 31. For 1 and 100 the margin is 4.95: the top becomes
// 104.95, while the bottom would be -3.95 and is held at 0. For -10 and -2 it is 0.4. A single
// value has no span and so no margin.
void TestZAVXYSeries::valueAxisBounds_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");

    QTest::newRow("10 to 30 with a margin of 1") << QVector<double>{10, 20, 30} << 9.0 << 31.0;
    QTest::newRow("a minimum of 0 stays 0") << QVector<double>{0, 5, 10} << 0.0 << 10.5;
    QTest::newRow("negative values only") << QVector<double>{-10, -2} << -10.4 << -1.6;
    QTest::newRow("a maximum of 0 stays 0") << QVector<double>{-10, 0} << -10.5 << 0.0;
    QTest::newRow("small positives never go below 0") << QVector<double>{1, 100} << 0.0 << 104.95;
    QTest::newRow("one value") << QVector<double>{5} << 5.0 << 5.0;
    QTest::newRow("no values give 0 to 1") << QVector<double>{} << 0.0 << 1.0;
}

void TestZAVXYSeries::valueAxisBounds()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, lower);
    QFETCH(double, upper);
    // Called on the class itself, so the rule is tested without a screen or a series.
    const QPair<double, double> bounds = ZAVXYSeries::valueAxisBounds(values);
    QCOMPARE(bounds.first, lower);
    QCOMPARE(bounds.second, upper);
}

void TestZAVXYSeries::numericXGivesValueAxis()
{
    ChartScreen screen;
    QVERIFY(screen.build(dayTable({}, {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")},
                                  {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}),
                         chartXml(QStringLiteral("seriesType=\"line\" X=\"NUM\" Y=\"QTY\""))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    QVERIFY(!series->getCompanionSeries());
    // With numbers as X there is no companion, so the shown series and the kit series are one
    // object.
    QCOMPARE(series->getSeries(), series->getChartSeries());
    // The test takes ownership of this axis and deletes it at the end; the axis the chart uses is
    // checked separately below.
    std::unique_ptr<QAbstractAxis> axis(series->createAxisX());
    auto *valueAxis = qobject_cast<QValueAxis *>(axis.get());
    QVERIFY(valueAxis);
    QCOMPARE(valueAxis->min(), 9.0);
    QCOMPARE(valueAxis->max(), 31.0);

    // The chart shows it on that axis, the value axis over the Y values beside it.
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    // The recorded ranges hold the upper bound first and the lower bound second, the reverse of
    // what valueAxisBounds() returns.
    QCOMPARE(chart->getRecordedXRange(), qMakePair(31.0, 9.0));
    // The Y values run from 1 to 3. Only their being covered is checked, so the chart is free to
    // widen the range.
    QVERIFY(chart->getRecordedYRange().second <= 1.0);
    QVERIFY(chart->getRecordedYRange().first >= 3.0);
}

// Category i has to name the point at position i, so the list must keep one distinct entry per
// row. An empty cell therefore becomes a blank, and a repeated text gets an invisible zero-width
// space (0x200B) to make it differ. Row numbers as X are treated as categories too, not as numbers
// on a value axis.
void TestZAVXYSeries::textXGivesCompanionAndCategories_data()
{
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QStringList>("categories");

    QTest::newRow("weekday texts") << QStringList{"Mon", "Tue", "Wed"} << "DAY" << QStringList{"Mon", "Tue", "Wed"};
    QTest::newRow("an empty cell is one blank") << QStringList{"Mon", "", "Wed"} << "DAY"
                                                << QStringList{"Mon", " ", "Wed"};
    QTest::newRow("the row numbers as section 0") << QStringList{"Mon", "Tue", "Wed"} << "#NUMERIC#"
                                                  << QStringList{"1", "2", "3"};
    // The axis would drop the second Mon and shift Wed onto the second point.
    QTest::newRow("a repeated text keeps its place")
        << QStringList{"Mon", "Mon", "Wed"} << "DAY" << QStringList{"Mon", QStringLiteral("Mon") + QChar(0x200B), "Wed"};
}

void TestZAVXYSeries::textXGivesCompanionAndCategories()
{
    QFETCH(QStringList, days);
    QFETCH(QString, x);
    QFETCH(QStringList, categories);
    ChartScreen screen;
    QVERIFY(screen.build(dayTable(days, {}, {QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("6")}),
                         chartXml(QStringLiteral("seriesType=\"spline\" X=\"%1\" Y=\"QTY\"").arg(x))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    // Field names are turned into section numbers: DAY is 1, the row numbers are 0.
    QCOMPARE(series->getXSection(), x.isEmpty() ? -1 : (x == QLatin1String("DAY") ? 1 : 0));

    auto *companion = qobject_cast<QSplineSeries *>(series->getCompanionSeries());
    QVERIFY(companion);
    QCOMPARE(series->getSeries(), companion);
    // X is the position counted from 0, whatever the cells say; this also holds for the row
    // numbers, whose categories start at 1.
    QCOMPARE(companion->points(), (QList<QPointF>{{0, 5}, {1, 7}, {2, 6}}));

    std::unique_ptr<QAbstractAxis> axis(series->createAxisX());
    auto *categoryAxis = qobject_cast<QBarCategoryAxis *>(axis.get());
    QVERIFY(categoryAxis);
    QCOMPARE(categoryAxis->categories(), categories);

    // The chart shows the companion, not the kit series.
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    QCOMPARE(chart->getChart()->series(), (QList<QAbstractSeries *>{companion}));
}

// -1 means that no section is set. X may be the row numbers but Y may not, whether given by name
// or as 0. The table has four columns, so 3 is the highest valid section and 4 is already ignored.
// The section texts hold the title of Y only when Y was given by field name; a section number
// alone leaves the list empty.
void TestZAVXYSeries::sectionAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("xSection");
    QTest::addColumn<int>("ySection");
    QTest::addColumn<QStringList>("sectionTexts");

    QTest::newRow("X and Y by field name") << "X=\"NUM\" Y=\"QTY\"" << 2 << 3 << QStringList{"Quantity"};
    QTest::newRow("sections by number") << "xSection=\"2\" ySection=\"3\"" << 2 << 3 << QStringList{};
    QTest::newRow("names win over numbers") << "X=\"DAY\" xSection=\"2\" Y=\"NUM\" ySection=\"3\"" << 1 << 2
                                            << QStringList{"Number"};
    QTest::newRow("Y naming the row numbers is ignored") << "X=\"NUM\" Y=\"#NUMERIC#\"" << 2 << -1 << QStringList{};
    QTest::newRow("ySection 0 is ignored") << "xSection=\"2\" ySection=\"0\"" << 2 << -1 << QStringList{};
    QTest::newRow("sections beyond the table are ignored") << "xSection=\"4\" ySection=\"9\"" << -1 << -1
                                                           << QStringList{};
    QTest::newRow("an unknown field is ignored") << "X=\"NONE\" Y=\"QTY\"" << -1 << 3 << QStringList{"Quantity"};
}

void TestZAVXYSeries::sectionAttributes()
{
    // This local variable hides the helper function of the same name for the rest of the test.
    QFETCH(QString, attributes);
    QFETCH(int, xSection);
    QFETCH(int, ySection);
    QFETCH(QStringList, sectionTexts);
    ChartScreen screen;
    QVERIFY(screen.build(dayTable({QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("1"), QStringLiteral("2")},
                                  {QStringLiteral("3"), QStringLiteral("4")}),
                         chartXml(QStringLiteral("seriesType=\"line\" ") + attributes)));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    QCOMPARE(series->getXSection(), xSection);
    QCOMPARE(series->getYSection(), ySection);
    QCOMPARE(series->getSectionTexts(), sectionTexts);
    // No orientation was given, so the series reads along columns.
    QCOMPARE(series->getDataOrientation(), QStringLiteral("V"));
}

void TestZAVXYSeries::valuesAfterTableEdit()
{
    ChartScreen screen;
    QVERIFY(screen.build(dayTable({}, {QStringLiteral("1"), QStringLiteral("2")}, {QStringLiteral("3"), QStringLiteral("4")}),
                         chartXml(QStringLiteral("seriesType=\"line\" X=\"NUM\" Y=\"QTY\""))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    // The delay is cut short and the spy connected before the edit, so that the wait ends soon and
    // misses no update.
    series->setUpdateDelay(1);
    QSignalSpy updates(series, &ZAVAbstractSeries::signalCreateAxesAndResize);
    // Row 1, column 3 is the second quantity: 4 becomes 40, and the first point must stay as it
    // was.
    screen.setCellText(1, 3, QStringLiteral("40"));
    QVERIFY(updates.wait(ZavTest::hangBoundMs()));
    QCOMPARE(ChartTest::pointsOf(series->getSeries()), (QList<QPointF>{{1, 3}, {2, 40}}));
    // The axes were built again over the new values.
    QVERIFY(chart->getRecordedYRange().first >= 40);
    // An update reads the whole table again, also what changed unannounced.
    ZAVDataModel *model = screen.table->getDataModel();
    // With its signals blocked the model announces nothing, so no delayed update follows and only
    // the direct call of updateSortSeries() can bring in the 30. The block has to be lifted again,
    // or later edits would go unnoticed as well.
    model->blockSignals(true);
    screen.setCellText(0, 3, QStringLiteral("30"));
    model->blockSignals(false);
    series->updateSortSeries();
    QCOMPARE(ChartTest::pointsOf(series->getSeries()), (QList<QPointF>{{1, 30}, {2, 40}}));
    // Puts the 3 back in the same silent way, because the last comparison of this test expects it.
    model->blockSignals(true);
    screen.setCellText(0, 3, QStringLiteral("3"));
    model->blockSignals(false);
    series->updateSortSeries();

    // X turning into texts brings the companion into the chart in place of the kit series.
    screen.setCellText(0, 2, QStringLiteral("0"));
    // With 0 in both NUM cells the series no longer treats X as numbers. The companion spreads the
    // points over positions 0 and 1 instead of stacking both at X 0.
    screen.setCellText(1, 2, QStringLiteral("0"));
    // wait() counts only signals that arrive after it is called, so those recorded earlier in the
    // test cannot satisfy it.
    QVERIFY(updates.wait(ZavTest::hangBoundMs()));
    QVERIFY(series->getCompanionSeries());
    QCOMPARE(chart->getChart()->series(), (QList<QAbstractSeries *>{series->getSeries()}));
    QCOMPARE(ChartTest::pointsOf(series->getSeries()), (QList<QPointF>{{0, 3}, {1, 40}}));
}

// "first" and "count" choose the part of the table that is read: rows when reading along columns,
// sections when reading along rows. A count of -1 reads to the end.
void TestZAVXYSeries::updateReadsAsTheKitMapper_data()
{
    QTest::addColumn<bool>("alongRows");
    QTest::addColumn<int>("xSection");
    QTest::addColumn<int>("ySection");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");

    // Sections: 0 row numbers, 1 DAY (texts), 2 NUM, 3 QTY.
    QTest::newRow("numbers") << false << 2 << 3 << 0 << -1;
    QTest::newRow("texts as X: numbers, blanks, none, not finite") << false << 1 << 3 << 0 << -1;
    QTest::newRow("texts as Y") << false << 2 << 1 << 0 << -1;
    QTest::newRow("row numbers as X") << false << 0 << 3 << 0 << -1;
    QTest::newRow("two rows from the second") << false << 2 << 3 << 1 << 2;
    // The table has seven rows, so starting at row 4 leaves three to read although ten are asked
    // for.
    QTest::newRow("a count beyond the table") << false << 2 << 3 << 4 << 10;
    // Nothing is left to read from row 9 on, so both sides must come out empty.
    QTest::newRow("a first row beyond the table") << false << 2 << 3 << 9 << -1;
    QTest::newRow("along rows") << true << 0 << 1 << 0 << -1;
    // Rows 2 and 5 are read from section 2 on: NUM gives the point (3, 6), QTY the point (30, 60).
    QTest::newRow("along rows from the third section") << true << 2 << 5 << 2 << -1;
}

// The series reads the table itself on an update: the points are those the chart kit's own
// mapper reads from the same proxy, also for texts, blanks, non-finite values and a part of the
// table.
void TestZAVXYSeries::updateReadsAsTheKitMapper()
{
    QFETCH(bool, alongRows);
    QFETCH(int, xSection);
    QFETCH(int, ySection);
    QFETCH(int, first);
    QFETCH(int, count);
    ChartScreen screen;
    // The texts cover the ways a cell can fail to be a plain number: spaces around it, letters,
    // nothing, and the words for infinity and not-a-number. What each becomes is not written down
    // here; the mapper decides.
    const QStringList days{QStringLiteral("7.5"), QStringLiteral(" 12 "), QStringLiteral("abc"), QString(),
                           QStringLiteral("inf"), QStringLiteral("-3"), QStringLiteral("nan")};
    const QStringList numbers{"1", "2", "3", "4", "5", "6", "7"};
    const QStringList quantities{"10", "-20", "30", "0", "50", "60", "70"};
    QVERIFY(screen.build(dayTable(days, numbers, quantities),
                         chartXml(QStringLiteral("seriesType=\"line\" X=\"NUM\" Y=\"QTY\""))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    QVERIFY(series && series->getSeries());
    ProxyForAbstractSeries *proxy = series->getProxyModel();

    QLineSeries expected;
    // Declared after the series it fills and after the screen, so the mapper is destroyed before
    // both. Holding it as a QObject lets one variable own either kind of mapper.
    std::unique_ptr<QObject> oracle;
    if (alongRows) {
        // applyRowAttributes() also turns the series to rows, so the horizontal mapper is the one
        // whose range counts here.
        series->applyRowAttributes(attributes({{QStringLiteral("xSection"), QString::number(xSection)},
                                               {QStringLiteral("ySection"), QString::number(ySection)}}));
        series->getHorizontalMapper()->setFirstColumn(first);
        series->getHorizontalMapper()->setColumnCount(count);
    } else {
        // Replaces the sections from the markup; for the rows with texts or row numbers as X this
        // also brings the companion into play.
        series->setXSection(xSection);
        series->setYSection(ySection);
        series->getVerticalMapper()->setFirstRow(first);
        series->getVerticalMapper()->setRowCount(count);
    }
    // A change the series was not told of: only a reading of the whole table finds it.
    ZAVDataModel *model = screen.table->getDataModel();
    model->blockSignals(true);
    screen.setCellText(0, 3, QStringLiteral("15"));
    screen.setCellText(2, 1, QStringLiteral("4.25"));
    model->blockSignals(false);
    series->updateSortSeries();

    if (alongRows) {
        // The mapper is created only after the silent edits, so it reads the current cells and
        // does not need their signals.
        auto *mapper = new QHXYModelMapper;
        oracle.reset(mapper);
        mapper->setXRow(xSection);
        mapper->setYRow(ySection);
        mapper->setFirstColumn(first);
        mapper->setColumnCount(count);
        mapper->setSeries(&expected);
        mapper->setModel(proxy);
    } else {
        auto *mapper = new QVXYModelMapper;
        oracle.reset(mapper);
        mapper->setXColumn(xSection);
        mapper->setYColumn(ySection);
        mapper->setFirstRow(first);
        mapper->setRowCount(count);
        mapper->setSeries(&expected);
        mapper->setModel(proxy);
    }
    // The kit series is compared, not getSeries(): with texts as X the latter would be the
    // companion, whose X values are positions and not what a mapper reads.
    const QList<QPointF> points = ChartTest::pointsOf(series->getChartSeries());
    QCOMPARE(points, expected.points());
    // Both sides read the same proxy, so they would also agree if an edit had never reached it.
    // The fixed values prove that it did: 15 in the first quantity, and 4.25 in place of "abc" in
    // the third text. The conditions pick the cases that read those cells.
    if (!alongRows && first == 0 && ySection == 3)
        QCOMPARE(points.first().y(), 15.0);
    if (!alongRows && first == 0 && xSection == 1)
        QCOMPARE(points.at(2).x(), 4.25);
}

// A new kind means a new Qt Charts object, so the name from T, the points and the place in the
// chart all have to carry over to it.
void TestZAVXYSeries::kindChangedInsideChart()
{
    ChartScreen screen;
    QVERIFY(screen.build(dayTable({QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("1"), QStringLiteral("2")},
                                  {QStringLiteral("3"), QStringLiteral("4")}),
                         chartXml(QStringLiteral("seriesType=\"line\" X=\"NUM\" Y=\"QTY\" T=\"Q\""))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    // QPointer turns null when its object is deleted, which lets the test see the old line series
    // go.
    QPointer<QAbstractSeries> old = series->getSeries();

    series->setSeriesType(ZAVAbstractSeries::ScatterSeries);
    auto *scatter = qobject_cast<QScatterSeries *>(series->getSeries());
    QVERIFY(scatter);
    QCOMPARE(scatter->name(), QStringLiteral("Q"));
    QCOMPARE(scatter->points(), (QList<QPointF>{{1, 3}, {2, 4}}));
    QCOMPARE(chart->getChart()->series(), (QList<QAbstractSeries *>{scatter}));
    // The check is repeated for a while because the old series need not be deleted at once.
    ZAV_TRY_VERIFY(old.isNull());

    // A kind outside the XY kinds keeps the kit series.
    series->setSeriesType(ZAVAbstractSeries::PieSeries);
    // The very same object must still be there, not just another scatter series.
    QCOMPARE(series->getSeries(), scatter);

    // With X texts the companion follows the kind.
    QVERIFY(series->getXSection() == 2);
    // DAY holds "a" and "b", so moving X from section 2 to section 1 switches the shown series to
    // a companion, first as a scatter, then as a spline after the next change of kind.
    series->setXSection(1);
    QVERIFY(qobject_cast<QScatterSeries *>(series->getCompanionSeries()));
    series->setSeriesType(ZAVAbstractSeries::SplineSeries);
    QVERIFY(qobject_cast<QSplineSeries *>(series->getCompanionSeries()));
    // The companion of the former kind must have left the chart, so exactly one series remains.
    QCOMPARE(chart->getChart()->series(), (QList<QAbstractSeries *>{series->getSeries()}));
}

void TestZAVXYSeries::rowOrientation()
{
    // A series along rows: row 1 of the proxy gives X, row 2 gives Y, one point per section.
    ChartScreen screen;
    QVERIFY(screen.build(dayTable({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                  {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")},
                                  {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}),
                         chartXml(QStringLiteral("seriesType=\"line\" X=\"NUM\" Y=\"QTY\""))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    QVERIFY(series->getSeries());

    // From here on the section numbers mean rows of the proxy. With its sections side by side, row
    // 0 reads 1, "a", 10, 1 and row 1 reads 2, "b", 20, 2.
    series->applyRowAttributes(attributes({{QStringLiteral("xSection"), QStringLiteral("0")},
                                           {QStringLiteral("ySection"), QStringLiteral("1")}}));
    QCOMPARE(series->getDataOrientation(), QStringLiteral("H"));
    QCOMPARE(series->getXSection(), 0);
    QCOMPARE(series->getYSection(), 1);
    // Only one of the two mappers may hold the series at a time; otherwise both would write points
    // into it.
    QCOMPARE(series->getHorizontalMapper()->series(), qobject_cast<QXYSeries *>(series->getChartSeries()));
    QVERIFY(!series->getVerticalMapper()->series());
    // Row 0 and row 1 across the sections from 0: row numbers 1, then 2; NUM 10, then 20 ...
    const QList<QPointF> points = ChartTest::pointsOf(series->getChartSeries());
    // At least three points are needed because index 2 is read below.
    QVERIFY(points.size() >= 3);
    QCOMPARE(points.at(0), QPointF(1, 2));
    // Index 2 is the NUM section, where rows 0 and 1 hold 10 and 20.
    QCOMPARE(points.at(2), QPointF(10, 20));
    // An update reads the table again along rows too, also what changed unannounced.
    ZAVDataModel *model = screen.table->getDataModel();
    model->blockSignals(true);
    // Row 1 now supplies Y, so the edit from 20 to 25 changes the Y of the point at section 2 and
    // leaves its X at 10.
    screen.setCellText(1, 2, QStringLiteral("25"));
    model->blockSignals(false);
    series->updateSortSeries();
    QCOMPARE(ChartTest::pointsOf(series->getChartSeries()).at(2), QPointF(10, 25));

    // Back to columns: the vertical mapper takes the series with X section 1 and Y section 2; the
    // horizontal one lets go of it and no longer writes into it.
    series->setDataOrientation(QStringLiteral("V"));
    QCOMPARE(series->getDataOrientation(), QStringLiteral("V"));
    // The sections are reset to 1 and 2, not restored to the 2 and 3 that the markup had set. X is
    // therefore DAY and Y is NUM.
    QCOMPARE(series->getXSection(), 1);
    QCOMPARE(series->getYSection(), 2);
    QVERIFY(!series->getHorizontalMapper()->series());
    QCOMPARE(series->getVerticalMapper()->series(), qobject_cast<QXYSeries *>(series->getChartSeries()));
    // Along columns there is again one point per table row, so three.
    QCOMPARE(ChartTest::pointsOf(series->getChartSeries()).size(), 3);

    // Any other letter is stored as given, and the X section is then unset.
    series->setDataOrientation(QStringLiteral("X"));
    QCOMPARE(series->getDataOrientation(), QStringLiteral("X"));
    QCOMPARE(series->getXSection(), -1);
}

// X is NUM in each case, so the points stand at 1 and 2. The cells "7|8" and "9|10" split into 7
// and 9 for A, 8 and 10 for B.
void TestZAVXYSeries::fieldsOfMultiFieldCells_data()
{
    QTest::addColumn<QString>("y");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::newRow("first field") << "A" << QList<QPointF>{{1, 7}, {2, 9}};
    QTest::newRow("second field") << "B" << QList<QPointF>{{1, 8}, {2, 10}};
    QTest::newRow("a field of one alone") << "QTY" << QList<QPointF>{{1, 30}, {2, 40}};
}

// A column that carries the fields A and B in each cell, as the table shows them: each field
// plots its own values.
void TestZAVXYSeries::fieldsOfMultiFieldCells()
{
    QFETCH(QString, y);
    QFETCH(QList<QPointF>, points);
    ChartScreen screen;
    // The column named "A|B" carries two fields, with the values in each cell separated in the
    // same way as the names.
    const QString table = ChartTest::tableXml({{QStringLiteral("KEY"), 8, QStringLiteral("Key")},
                                               {QStringLiteral("NUM"), 4, QStringLiteral("Number")},
                                               {QStringLiteral("A|B"), 4, QStringLiteral("Pair")},
                                               {QStringLiteral("QTY"), 4, QStringLiteral("Quantity")}},
                                              {{QStringLiteral("k1"), QStringLiteral("1"), QStringLiteral("7|8"),
                                                QStringLiteral("30")},
                                               {QStringLiteral("k2"), QStringLiteral("2"), QStringLiteral("9|10"),
                                                QStringLiteral("40")}});
    // Y names a single field, not the whole column, so the series has to find the section the
    // proxy sets up for that field.
    QVERIFY(screen.build(table, chartXml(QStringLiteral("seriesType=\"line\" X=\"NUM\" Y=\"%1\"").arg(y))));
    auto *series = screen.find<ZAVXYSeries>(QStringLiteral("S"));
    QVERIFY(series && series->getSeries());
    QCOMPARE(ChartTest::pointsOf(series->getSeries()), points);
    ProxyForAbstractSeries *proxy = series->getProxyModel();
    // The shared column keeps section 2, without a name of its own, and its fields follow as
    // sections 3 and 4. Section numbers therefore no longer match the table's columns from there
    // on: 3 is A here, not QTY.
    QCOMPARE(proxy->getSectionNames().mid(2, 3), (QStringList{QString(), QStringLiteral("A"), QStringLiteral("B")}));
    // Row 1, section 3 is the A part of "9|10".
    QCOMPARE(proxy->index(1, 3).data().toDouble(), 9.0);
    // The section of B carries the same 4 that the table above gives to the whole column.
    QCOMPARE(proxy->index(1, 4).data(ZAVDataItemRoleNames::FieldTypesRole).toInt() & 4, 4);
}

QTEST_MAIN(TestZAVXYSeries)
#include "tst_zavxyseries.moc"
