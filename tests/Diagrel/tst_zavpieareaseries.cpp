// Pie and area series: the slice display modes (hover explodes, "Displayed" with the label flags),
// composed labels in the pie that is shown and after a table edit; the upper and lower lines of
// an area from "Y"/"YL" and from section numbers.
#include "diagreltestsupport.h"

#include "zavareaseries.h"
#include "zavpieseries.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtTest>
#include "testsupport.h"

// Every test builds a small screen from a table and chart markup, looks the series up by name and
// compares what the Qt Charts objects hold with what the attributes asked for. table() gives them
// all the same three rows, so each expected number can be worked out from there, and chartXml()
// puts one series into the chart "C". The pie tests read labels and visibility off the series that
// getSeries() returns, the area test reads the points of both lines. Section numbers follow the
// table's columns, except that 0 stands for the row numbers and not for KEY.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace QtCharts;
using ChartTest::ChartScreen;
using ChartTest::Column;

namespace {

// NAME (text), QTY, MAX, MIN (numbers)
QString table()
{
    // The quantities add up to 200, which gives shares of 12.5, 37.5 and 50 percent. MAX falls
    // from row to row while MIN rises, so swapped upper and lower lines would not compare equal.
    return ChartTest::tableXml({{QStringLiteral("KEY"), 8, QStringLiteral("Key")},
                                {QStringLiteral("NAME"), 8, QStringLiteral("Region")},
                                {QStringLiteral("QTY"), 4, QStringLiteral("Quantity")},
                                {QStringLiteral("MAX"), 4, QStringLiteral("Max")},
                                {QStringLiteral("MIN"), 4, QStringLiteral("Min")}},
                               {{"k", "North", "25", "9", "1"},
                                {"k", "South", "75", "8", "2"},
                                {"k", "East", "100", "7", "3"}});
}

// Callers fill the markers of their own series markup first, so the %1 here is the only one left
// to replace.
QString chartXml(const QString &series)
{
    return QStringLiteral("<DIAGREL:Diagrel Name=\"C\" seriesDisplayMode=\"Overlay\">%1</DIAGREL:Diagrel>").arg(series);
}

// The labels come in slice order, which the tests take to be the row order of the table: the first
// is North, the second South.
QStringList labelsOf(QPieSeries *pie)
{
    QStringList labels;
    for (QPieSlice *slice : pie->slices())
        labels << slice->label();
    return labels;
}

QList<bool> visibilityOf(QPieSeries *pie)
{
    QList<bool> visible;
    for (QPieSlice *slice : pie->slices())
        visible << slice->isLabelVisible();
    return visible;
}

} // namespace

// Qt Test runs the slots in the order they are declared and feeds each test from the slot of the
// same name with "_data". The tests share no state, as each one builds its own ChartScreen.
class TestZAVPieAreaSeries : public QObject
{
    Q_OBJECT

private slots:
    void sliceLabels_data();
    void sliceLabels();
    void sliceDisplayModes_data();
    void sliceDisplayModes();
    void hoverExplodes();
    void labelsAfterTableEdit();
    void pieSections_data();
    void pieSections();
    void areaLines_data();
    void areaLines();
};

// The flags add up: 1 is the slice's name, 2 its value, 4 its share with two decimals, and the
// chosen parts are joined by " : " in that order. North has 25 of 200, hence 12.50%, and 6 = 2 + 4
// gives "25 : 12.50%".
void TestZAVPieAreaSeries::sliceLabels_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("first");

    QTest::newRow("label") << 1 << "North";
    QTest::newRow("raw value") << 2 << "25";
    QTest::newRow("percentage") << 4 << "12.50%";
    QTest::newRow("value and percentage") << 6 << "25 : 12.50%";
    QTest::newRow("everything") << 7 << "North : 25 : 12.50%";
}

void TestZAVPieAreaSeries::sliceLabels()
{
    QFETCH(int, flags);
    QFETCH(QString, first);
    ChartScreen screen;
    QVERIFY(screen.build(table(), chartXml(QStringLiteral("<DIAGREL:PieSeries Name=\"P\" dataModel=\"T\" X=\"NAME\" "
                                                          "Y=\"QTY\" sliceDisplayMode=\"displayed\" sliceLabelMode=\"%1\"/>")
                                               .arg(flags))));
    auto *series = screen.find<ZAVPieSeries>(QStringLiteral("P"));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    auto *shown = qobject_cast<QPieSeries *>(series->getSeries());
    // Stops the test here if there is no series or it is not a pie, before the pointer is used
    // below.
    QVERIFY(shown);
    // The chart shows the pie with the composed labels.
    QCOMPARE(chart->getChart()->series(), QList<QAbstractSeries *>{shown});
    QCOMPARE(shown->count(), 3);
    QCOMPARE(labelsOf(shown).first(), first);
    QCOMPARE(visibilityOf(shown), (QList<bool>{true, true, true}));
    // The legend names the slices by their own labels.
    QCOMPARE(series->getSectionTexts(), (QStringList{"North", "South", "East"}));
}

// The mode word is matched without regard to case, and an unknown word ends at 2 like "displayed".
// The labels are visible at once only when the mode is 2 and at least one label flag is set, which
// is why flags 0 expects false.
void TestZAVPieAreaSeries::sliceDisplayModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("modeValue");

    QTest::newRow("hidden") << "Hidden" << 1 << false << 0;
    QTest::newRow("selected shows none at first") << "SELECTED" << 1 << false << 1;
    QTest::newRow("displayed") << "displayed" << 1 << true << 2;
    QTest::newRow("displayed without label parts") << "Displayed" << 0 << false << 2;
    QTest::newRow("an unknown word keeps displayed") << "Sometimes" << 1 << true << 2;
}

void TestZAVPieAreaSeries::sliceDisplayModes()
{
    QFETCH(QString, mode);
    QFETCH(int, flags);
    QFETCH(bool, visible);
    QFETCH(int, modeValue);
    ChartScreen screen;
    // arg() replaces the lowest marker left, so the mode has to be passed before the flags.
    QVERIFY(screen.build(table(), chartXml(QStringLiteral("<DIAGREL:PieSeries Name=\"P\" dataModel=\"T\" X=\"NAME\" "
                                                          "Y=\"QTY\" sliceDisplayMode=\"%1\" sliceLabelMode=\"%2\"/>")
                                               .arg(mode)
                                               .arg(flags))));
    auto *series = screen.find<ZAVPieSeries>(QStringLiteral("P"));
    QCOMPARE(series->getSliceDisplayMode(), modeValue);
    auto *shown = qobject_cast<QPieSeries *>(series->getSeries());
    QCOMPARE(visibilityOf(shown), (QList<bool>{visible, visible, visible}));
}

void TestZAVPieAreaSeries::hoverExplodes()
{
    ChartScreen screen;
    QVERIFY(screen.build(table(), chartXml(QStringLiteral("<DIAGREL:PieSeries Name=\"P\" dataModel=\"T\" X=\"NAME\" "
                                                          "Y=\"QTY\" sliceDisplayMode=\"Selected\" sliceLabelMode=\"4\"/>"))));
    auto *series = screen.find<ZAVPieSeries>(QStringLiteral("P"));
    auto *shown = qobject_cast<QPieSeries *>(series->getSeries());
    QPieSlice *slice = shown->slices().at(1);
    // The slice's own signal is emitted directly, so the test needs no mouse and no position on
    // screen. Slice 1 is South with 75 of 200, hence the 37.50% below.
    emit slice->hovered(true);
    QVERIFY(slice->isExploded());
    QVERIFY(slice->isLabelVisible());
    QCOMPARE(slice->label(), QStringLiteral("37.50%"));
    emit slice->hovered(false);
    QVERIFY(!slice->isExploded());
    QVERIFY(!slice->isLabelVisible());

    // Without label parts it explodes without a label.
    series->setSliceLabelMode(0);
    // The slice pointer from before is used on, so changing the label mode must leave the slices
    // of the shown pie in place.
    emit slice->hovered(true);
    QVERIFY(slice->isExploded());
    QVERIFY(!slice->isLabelVisible());
}

void TestZAVPieAreaSeries::labelsAfterTableEdit()
{
    ChartScreen screen;
    QVERIFY(screen.build(table(), chartXml(QStringLiteral("<DIAGREL:PieSeries Name=\"P\" dataModel=\"T\" X=\"NAME\" "
                                                          "Y=\"QTY\" sliceLabelMode=\"3\"/>"))));
    auto *series = screen.find<ZAVPieSeries>(QStringLiteral("P"));
    // The short delay keeps the wait brief. The spy is set up before the edits so that no update
    // can slip past it.
    series->setUpdateDelay(1);
    QSignalSpy updates(series, &ZAVAbstractSeries::signalCreateAxesAndResize);
    screen.setCellText(0, 1, QStringLiteral("Norden"));
    screen.setCellText(0, 2, QStringLiteral("50"));
    QVERIFY(updates.wait(ZavTest::hangBoundMs()));
    // The pie is asked for only after the update, so the test does not depend on the update
    // keeping the same object. The label needs both edits: the name from column 1 and the value
    // from column 2.
    auto *shown = qobject_cast<QPieSeries *>(series->getSeries());
    QCOMPARE(labelsOf(shown).first(), QStringLiteral("Norden : 50"));
    QCOMPARE(shown->slices().first()->value(), 50.0);
}

// -1 means that no section is set. Section 0 is accepted for labels but not for values, and a
// number must stay below the column count of 5. A field name beats a number: Y="MIN" gives 4
// although valueSection says 2.
void TestZAVPieAreaSeries::pieSections_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("labels");
    QTest::addColumn<int>("values");

    QTest::newRow("sections by number") << "labelSection=\"1\" valueSection=\"2\"" << 1 << 2;
    QTest::newRow("row numbers as labels") << "labelSection=\"0\" valueSection=\"3\"" << 0 << 3;
    QTest::newRow("valueSection 0 is ignored") << "labelSection=\"1\" valueSection=\"0\"" << 1 << -1;
    QTest::newRow("valueSection at the column count is ignored") << "valueSection=\"5\"" << -1 << -1;
    QTest::newRow("names win over numbers") << "X=\"NAME\" labelSection=\"0\" Y=\"MIN\" valueSection=\"2\"" << 1 << 4;
}

void TestZAVPieAreaSeries::pieSections()
{
    QFETCH(QString, attributes);
    QFETCH(int, labels);
    QFETCH(int, values);
    ChartScreen screen;
    QVERIFY(screen.build(table(), chartXml(QStringLiteral("<DIAGREL:PieSeries Name=\"P\" dataModel=\"T\" %1/>").arg(attributes))));
    auto *series = screen.find<ZAVPieSeries>(QStringLiteral("P"));
    QCOMPARE(series->getXSection(), labels);
    QCOMPARE(series->getYSection(), values);
    // Turning the orientation sets both sections back to 1 and 2 whatever they were before, for
    // example 1 and 4 in the last data row.
    series->setDataOrientation(QStringLiteral("H"));
    QCOMPARE(series->getXSection(), 1);
    QCOMPARE(series->getYSection(), 2);
}

// The name is made of the column titles, "upper - lower", or the upper title alone without a lower
// line. YL decides as soon as it is present: even when empty it keeps lowerSection="4" from being
// used, so the lower section stays -1.
void TestZAVPieAreaSeries::areaLines_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("lower");
    QTest::addColumn<QString>("name");

    QTest::newRow("Y and YL by field name") << "X=\"#NUMERIC#\" Y=\"MAX\" YL=\"MIN\"" << 3 << 4 << "Max - Min";
    QTest::newRow("sections by number") << "xSection=\"0\" ySection=\"3\" lowerSection=\"4\"" << 3 << 4 << "Max - Min";
    QTest::newRow("YL wins over lowerSection") << "xSection=\"0\" ySection=\"3\" YL=\"QTY\" lowerSection=\"4\"" << 3 << 2
                                               << "Max - Quantity";
    QTest::newRow("an empty YL sets no lower line") << "xSection=\"0\" ySection=\"3\" YL=\"\" lowerSection=\"4\"" << 3
                                                    << -1 << "Max";
    QTest::newRow("neither YL nor lowerSection") << "xSection=\"0\" ySection=\"3\"" << 3 << -1 << "Max";
}

void TestZAVPieAreaSeries::areaLines()
{
    QFETCH(QString, attributes);
    QFETCH(int, upper);
    QFETCH(int, lower);
    QFETCH(QString, name);
    ChartScreen screen;
    QVERIFY(screen.build(table(), chartXml(QStringLiteral("<DIAGREL:AreaSeries Name=\"A\" dataModel=\"T\" %1/>").arg(attributes))));
    auto *series = screen.find<ZAVAreaSeries>(QStringLiteral("A"));
    QCOMPARE(series->getYSection(), upper);
    QCOMPARE(series->getLowerSection(), lower);
    QCOMPARE(series->getTitle(), name);
    auto *area = qobject_cast<QAreaSeries *>(series->getSeries());
    QVERIFY(area);
    // Each data row has MAX as its upper line and the row numbers as X, so these points hold for
    // all of them.
    QCOMPARE(area->upperSeries()->points(), (QList<QPointF>{{1, 9}, {2, 8}, {3, 7}}));
    // Without a lower line the area still has a lower series, only an empty one, so it can be
    // asked for its points. For QTY as the lower line, the section and the title above are what is
    // compared.
    if (lower == 4)
        QCOMPARE(area->lowerSeries()->points(), (QList<QPointF>{{1, 1}, {2, 2}, {3, 3}}));
    else if (lower < 0)
        QVERIFY(area->lowerSeries()->points().isEmpty());
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    QCOMPARE(chart->getChart()->series(), QList<QAbstractSeries *>{area});
}

// The class is declared in a source file, so its meta-object code has to be included after it;
// without that include the program would not link.
QTEST_MAIN(TestZAVPieAreaSeries)
#include "tst_zavpieareaseries.moc"
