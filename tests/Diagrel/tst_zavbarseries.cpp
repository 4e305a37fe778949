// Bar series and the bar model mapper: the bar kinds from "seriesType", value sections from
// "YY" and "valueSections", the axis section, categories in row order or sorted, grouping,
// "No Data" in percent charts, default names, bar width and colours.
#include "diagreltestsupport.h"

#include "barmodelmapper.h"
#include "proxyforabstractseries.h"
#include "zavbarseries.h"

#include <QTranslator>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtTest>

#include <memory>
#include "testsupport.h"

// Checks that a bar series built from a screen description reads its attributes correctly and
// fills the Qt Charts bar series behind it. A test puts a table from barTable and a chart from
// barXml into a ChartScreen, finds the series by name and compares what it reports with the bar
// sets, labels and axes of the chart kit. Slots ending in _data list rows, and Qt Test runs the
// slot of the same name once per row. A screen is local to its test, so the translator installed
// by initTestCase is the one thing kept between tests.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace QtCharts;
using ChartTest::ChartScreen;
using ChartTest::Column;

namespace {

// CAT (text), A (number), B (number), DAY (date)
QString barTable(const QList<QStringList> &rows, int categoryType = 8)
{
    QList<QStringList> values;
    // The constant "k" fills the KEY column, so callers give the other cells only. KEY takes
    // section 0, which makes CAT section 1, A section 2 and B section 3, the numbers the tests
    // expect.
    for (const QStringList &row : rows)
        values << (QStringList{QStringLiteral("k")} + row);
    // B has an empty header on purpose: defaultNames needs a column without a name of its own.
    return ChartTest::tableXml({{QStringLiteral("KEY"), 8, QStringLiteral("Key")},
                                {QStringLiteral("CAT"), categoryType, QStringLiteral("Category")},
                                {QStringLiteral("A"), 4, QStringLiteral("Apples")},
                                {QStringLiteral("B"), 4, QString()}},
                               values);
}

QString barXml(const QString &attributes)
{
    // The attributes land inside the series element. The tests find the series as "S" and the
    // chart as "C", and Combobox mode puts a single series into the chart at once.
    return QStringLiteral("<DIAGREL:Diagrel Name=\"C\" seriesDisplayMode=\"Combobox\"><DIAGREL:BarSeries Name=\"S\" "
                          "dataModel=\"T\" %1/></DIAGREL:Diagrel>")
        .arg(attributes);
}

QList<qreal> valuesOf(QBarSet *set)
{
    QList<qreal> values;
    // Values come in the order of the categories, so a whole set compares with a plain list in one
    // check.
    for (int i = 0; i < set->count(); ++i)
        values << set->at(i);
    return values;
}

// Translates one message id and returns a null string for the others, upon which Qt falls back to
// the source text. Hence defaultNames can expect "PGM3012" unchanged but "Column 3" for an unnamed
// column.
class IdTranslator : public QTranslator
{
public:
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(sourceText, "PGM4179") == 0)
            return QStringLiteral("Column %1");
        return QString();
    }
    // No translation file is loaded, so the base class would report itself empty, which
    // installTranslator takes for a failed install.
    bool isEmpty() const override { return false; }
};

} // namespace

class TestZAVBarSeries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::installTranslator(&mTranslator); }
    void kinds_data();
    void kinds();
    void stackedInPlace();
    void valueSections_data();
    void valueSections();
    void axisSection_data();
    void axisSection();
    void categoriesAndValues_data();
    void categoriesAndValues();
    void groupCapped();
    void noDataInPercentKinds();
    void defaultNames();
    void barWidthAndColours();

private:
    // Has to live as long as the tests run, since the application keeps just a pointer to it.
    // QTEST_MAIN destroys the test object before the application, and the translator then takes
    // itself out.
    IdTranslator mTranslator;
};

void TestZAVBarSeries::kinds_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("type");
    // -1 stands for "no chart kit series expected"; the other values are Qt's own series types.
    QTest::addColumn<int>("kitType");

    QTest::newRow("bar") << "bar" << 5 << int(QAbstractSeries::SeriesTypeBar);
    QTest::newRow("percent") << "percent" << 6 << int(QAbstractSeries::SeriesTypePercentBar);
    QTest::newRow("stacked, as the editor writes it") << "stacked" << 7 << int(QAbstractSeries::SeriesTypeStackedBar);
    QTest::newRow("horizontalbar") << "horizontalbar" << 8 << int(QAbstractSeries::SeriesTypeHorizontalBar);
    QTest::newRow("horizontalpercent") << "horizontalpercent" << 9
                                       << int(QAbstractSeries::SeriesTypeHorizontalPercentBar);
    QTest::newRow("horizontalstacked") << "horizontalstacked" << 10
                                       << int(QAbstractSeries::SeriesTypeHorizontalStackedBar);
    // A keyword that is no bar kind leaves the type at 0 instead of falling back to plain bars.
    QTest::newRow("an XY keyword makes no bar") << "line" << 0 << -1;
    QTest::newRow("an unknown word makes no bar") << "column" << 0 << -1;
    QTest::newRow("no keyword makes no bar") << "" << 0 << -1;
}

void TestZAVBarSeries::kinds()
{
    QFETCH(QString, keyword);
    QFETCH(int, type);
    QFETCH(int, kitType);
    ChartScreen screen;
    // An empty keyword leaves the attribute out altogether, so that row covers a missing
    // seriesType and not an empty one.
    const QString attribute = keyword.isEmpty() ? QString() : QStringLiteral("seriesType=\"%1\"").arg(keyword);
    QVERIFY(screen.build(barTable({{"x", "1", "2"}}), barXml(attribute + QStringLiteral(" X=\"CAT\" YY=\"A\""))));
    auto *series = screen.find<ZAVBarSeries>(QStringLiteral("S"));
    QVERIFY(series);
    QCOMPARE(series->getSeriesType(), type);
    // The series object exists even without a valid kind, but it has no chart kit series, so the
    // type check below would dereference null.
    if (kitType < 0) {
        QVERIFY(!series->getSeries());
        return;
    }
    QCOMPARE(int(series->getSeries()->type()), kitType);
    // Reading and writing are not symmetric: "stacked" is accepted as a keyword above, yet the
    // lookup from type to keyword gives a null string for stacked bars.
    QVERIFY(ZAVAbstractSeries::getTypeKeyword(ZAVAbstractSeries::StackedBarSeries).isNull());
}

void TestZAVBarSeries::stackedInPlace()
{
    ChartScreen screen;
    QVERIFY(screen.build(barTable({{"x", "1", "2"}, {"y", "3", "4"}}),
                         barXml(QStringLiteral("seriesType=\"bar\" X=\"CAT\" YY=\"A,B\""))));
    auto *series = screen.find<ZAVBarSeries>(QStringLiteral("S"));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    // Changing the kind replaces the chart kit series. The QPointer turns null when the old one is
    // deleted, which a raw pointer could not show.
    QPointer<QAbstractSeries> old = series->getSeries();
    series->setSeriesType(ZAVAbstractSeries::StackedBarSeries);
    QAbstractSeries *stacked = series->getSeries();
    QCOMPARE(int(stacked->type()), int(QAbstractSeries::SeriesTypeStackedBar));
    // Comparing the whole list catches both a new series that was not added and an old one left
    // behind.
    QCOMPARE(chart->getChart()->series(), QList<QAbstractSeries *>{stacked});
    QCOMPARE(qobject_cast<QAbstractBarSeries *>(stacked)->count(), 2);
    // Taking the old series out of the chart is not enough, it must be deleted too. The deletion
    // may come after the call that caused it.
    ZAV_TRY_VERIFY(old.isNull());
}

void TestZAVBarSeries::valueSections_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QList<int>>("sections");

    QTest::newRow("YY by field names") << "YY=\"A,B\"" << QList<int>{2, 3};
    QTest::newRow("YY with an empty part") << "YY=\"A,,B\"" << QList<int>{2, 3};
    // An unknown name keeps its place as -1, while the empty part in the row above is dropped and
    // moves the later sections up.
    QTest::newRow("YY with an unknown name") << "YY=\"A,NONE\"" << QList<int>{2, -1};
    QTest::newRow("YY in small letters") << "YY=\"b\"" << QList<int>{3};
    QTest::newRow("valueSections by number") << "valueSections=\"3,2\"" << QList<int>{3, 2};
    // A word among the numbers becomes 0, which is also the section of KEY; it is neither skipped
    // nor marked as -1.
    QTest::newRow("valueSections with a word") << "valueSections=\"1,x,3\"" << QList<int>{1, 0, 3};
    QTest::newRow("YY wins over valueSections") << "YY=\"B\" valueSections=\"2\"" << QList<int>{3};
    QTest::newRow("an empty YY leaves none") << "YY=\"\"" << QList<int>{};
}

void TestZAVBarSeries::valueSections()
{
    QFETCH(QString, attributes);
    QFETCH(QList<int>, sections);
    ChartScreen screen;
    QVERIFY(screen.build(barTable({{"x", "1", "2"}}), barXml(QStringLiteral("seriesType=\"bar\" X=\"CAT\" ") + attributes)));
    auto *series = screen.find<ZAVBarSeries>(QStringLiteral("S"));
    QCOMPARE(series->getValueSections(), sections);
    // The Y section is the first value section: 3 for "3,2", and 0 when the list is empty, as for
    // an empty YY.
    QCOMPARE(series->getYSection(), sections.value(0, 0));
}

void TestZAVBarSeries::axisSection_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("axisSection");

    QTest::newRow("axisXSection by number") << "axisXSection=\"1\"" << 1;
    QTest::newRow("X wins over axisXSection") << "X=\"A\" axisXSection=\"1\"" << 2;
    QTest::newRow("the last section") << "axisXSection=\"3\"" << 3;
    // The table has four columns, so 0 to 3 are the valid sections; 4 and negative numbers both
    // end as -1.
    QTest::newRow("the column count is beyond") << "axisXSection=\"4\"" << -1;
    QTest::newRow("a negative section") << "axisXSection=\"-1\"" << -1;
}

void TestZAVBarSeries::axisSection()
{
    QFETCH(QString, attributes);
    QFETCH(int, axisSection);
    ChartScreen screen;
    QVERIFY(screen.build(barTable({{"x", "1", "2"}}),
                         barXml(QStringLiteral("seriesType=\"bar\" YY=\"B\" ") + attributes)));
    auto *series = screen.find<ZAVBarSeries>(QStringLiteral("S"));
    QCOMPARE(series->getXSection(), axisSection);
}

void TestZAVBarSeries::categoriesAndValues_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<int>("categoryType");
    QTest::addColumn<bool>("grouping");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QList<QList<qreal>>>("sets");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("rows in their order") << QList<QStringList>{{"B", "7"}, {"A", "5"}} << 8 << false
                                         << QStringList{"B", "A"} << QList<QList<qreal>>{{7, 5}}
                                         << QStringList{"Apples"};
    QTest::newRow("a repeated label takes the latest value")
        << QList<QStringList>{{"A", "5"}, {"A", "9"}} << 8 << false << QStringList{"A"}
        << QList<QList<qreal>>{{9}} << QStringList{"Apples"};
    // A has the values 5 and 9, B has just 7. The first set takes the latest value of each label,
    // 9 and 7; the second takes the older 5 and fills the gap at B with 0. Its empty label keeps
    // the name from appearing twice.
    QTest::newRow("grouping sorts and groups repeats")
        << QList<QStringList>{{"A", "5"}, {"B", "7"}, {"A", "9"}} << 8 << true << QStringList{"A", "B"}
        << QList<QList<qreal>>{{9, 7}, {5, 0}} << QStringList{"Apples", ""};
    // Sorted as text the order would be 100, 15, 2. The values move along with their categories,
    // so 1, 2, 3 turn into 3, 1, 2.
    QTest::newRow("numbers sorted as numbers")
        << QList<QStringList>{{"15", "1"}, {"100", "2"}, {"2", "3"}} << 4 << true << QStringList{"2", "15", "100"}
        << QList<QList<qreal>>{{3, 1, 2}} << QStringList{"Apples"};
}

void TestZAVBarSeries::categoriesAndValues()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(int, categoryType);
    QFETCH(bool, grouping);
    QFETCH(QStringList, categories);
    QFETCH(QList<QList<qreal>>, sets);
    QFETCH(QStringList, names);
    ChartScreen screen;
    QVERIFY(screen.build(barTable(rows, categoryType),
                         barXml(QStringLiteral("seriesType=\"bar\" X=\"CAT\" YY=\"A\" group=\"%1\"").arg(grouping ? 1 : 0))));
    auto *series = screen.find<ZAVBarSeries>(QStringLiteral("S"));
    // This axis is not attached to a chart, so the test owns it and has to delete it.
    std::unique_ptr<QAbstractAxis> axis(series->createAxisX());
    QCOMPARE(qobject_cast<QBarCategoryAxis *>(axis.get())->categories(), categories);
    auto *bars = qobject_cast<QAbstractBarSeries *>(series->getSeries());
    // Checked before the loop, so that the access by index below stays in range.
    QCOMPARE(bars->count(), sets.size());
    for (int i = 0; i < sets.size(); ++i) {
        QCOMPARE(valuesOf(bars->barSets().at(i)), sets.at(i));
        QCOMPARE(bars->barSets().at(i)->label(), names.at(i));
    }
}

void TestZAVBarSeries::groupCapped()
{
    QList<QStringList> rows;
    // One label repeated 25 times would need 25 sets when grouped; the series stops at 20.
    for (int i = 0; i < 25; ++i)
        rows << QStringList{QStringLiteral("A"), QString::number(i + 1)};
    ChartScreen screen;
    QVERIFY(screen.build(barTable(rows), barXml(QStringLiteral("seriesType=\"bar\" X=\"CAT\" YY=\"A\" group=\"1\""))));
    auto *series = screen.find<ZAVBarSeries>(QStringLiteral("S"));
    auto *bars = qobject_cast<QAbstractBarSeries *>(series->getSeries());
    QCOMPARE(bars->count(), 20);
    // The latest value first.
    QCOMPARE(bars->barSets().first()->at(0), 25.0);
}

void TestZAVBarSeries::noDataInPercentKinds()
{
    ChartScreen screen;
    QVERIFY(screen.build(barTable({{"x", "1", "2"}, {"y", "0", "0"}, {"z", "3", "0"}}),
                         barXml(QStringLiteral("seriesType=\"percent\" X=\"CAT\" YY=\"A,B\""))));
    auto *series = screen.find<ZAVBarSeries>(QStringLiteral("S"));
    auto *bars = qobject_cast<QAbstractBarSeries *>(series->getSeries());
    // The values of y add up to 0, so no share can be worked out for it. An extra third set holds
    // 1 there and 0 elsewhere and fills that bar. In z only B is 0, the sum is 3, and the category
    // counts as having data.
    QCOMPARE(bars->count(), 3);
    QCOMPARE(bars->barSets().last()->label(), QStringLiteral("No Data"));
    QCOMPARE(valuesOf(bars->barSets().last()), (QList<qreal>{0, 1, 0}));

    // A plain bar chart has none.
    series->setSeriesType(ZAVAbstractSeries::BarSeries);
    // Fetched again because the change of kind replaced the chart kit series; the earlier pointer
    // must not be used any more.
    bars = qobject_cast<QAbstractBarSeries *>(series->getSeries());
    QCOMPARE(bars->count(), 2);
}

void TestZAVBarSeries::defaultNames()
{
    ChartScreen screen;
    QVERIFY(screen.build(barTable({{"x", "1", "2"}}), barXml(QStringLiteral("seriesType=\"bar\" X=\"CAT\""))));
    auto *series = screen.find<ZAVBarSeries>(QStringLiteral("S"));
    QCOMPARE(series->getTitle(), QStringLiteral("PGM3012"));
    // A gives its header, B has none and falls back to the translated "Column %1". The 3 is the
    // section number, whereas the 2 in "Bar2" below is the place among the sets, counted from 1.
    series->setValueSections({2, 3});
    QCOMPARE(series->getTitle(), QStringLiteral("Apples, Column 3"));
    // An empty header names the bar set by its place.
    auto *bars = qobject_cast<QAbstractBarSeries *>(series->getSeries());
    QCOMPARE(bars->barSets().at(1)->label(), QStringLiteral("Bar2"));
}

void TestZAVBarSeries::barWidthAndColours()
{
    ChartScreen screen;
    QVERIFY(screen.build(barTable({{"x", "1", "2"}, {"x", "3", "4"}}),
                         barXml(QStringLiteral("seriesType=\"bar\" X=\"CAT\" YY=\"A\" labels=\"1\""))));
    auto *series = screen.find<ZAVBarSeries>(QStringLiteral("S"));
    auto *bars = qobject_cast<QAbstractBarSeries *>(series->getSeries());
    QCOMPARE(bars->barWidth(), 0.5);
    QVERIFY(bars->isLabelsVisible());
    // Section 2 appears twice, and the repeat counts: three sections widen the bars from 0.5 to
    // 0.75. The chart kit series stays the same object here, unlike after a change of kind.
    series->setValueSections({2, 3, 2});
    QCOMPARE(bars->barWidth(), 0.75);

    // Groups share one colour per value section, the sets of a section alike.
    series->setValueSections({2, 3});
    series->setGrouping(true);
    // Both rows have the label x, so grouping gives two sets per section and four in all. Sets 0
    // and 1 belong to A, sets 2 and 3 to B, which is why the brushes are compared in these pairs.
    QCOMPARE(bars->count(), 4);
    const QList<QBarSet *> sets = bars->barSets();
    QCOMPARE(sets.at(1)->brush(), sets.at(0)->brush());
    QCOMPARE(sets.at(3)->brush(), sets.at(2)->brush());
    QVERIFY(sets.at(0)->brush() != sets.at(2)->brush());
    QCOMPARE(sets.at(0)->labelColor(), QColor(Qt::black));
}

// Provides a main with a QApplication, which the chart widgets need. The moc output is included
// below because the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestZAVBarSeries)
#include "tst_zavbarseries.moc"
