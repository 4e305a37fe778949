// The chart widget: its attributes, the series selector in Combobox mode, Overlay and Layout,
// the selection kept per user, the zoom actions through a real dynamic panel, removing series,
// the balloons when a bar series is shown; and its axes: the value axis over all series, the
// horizontal kinds, fitting after a zoom.
#include "diagreltestsupport.h"

#include "abstractdynamicobject.h"
#include "duravo.h"
#include "chartgraphicsview.h"
#include "zavbarseries.h"
#include "zavdynamicpanel.h"
#include "zavproxymodel.h"
#include "zavsplitterlayout.h"
#include "zoomchart.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QValueAxis>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include "testsupport.h"

// Exercises the chart widget as a whole: a test builds a screen from a table and a chart
// description, acts on the selector, the zoom or the sort order, and then reads the result from
// the chart kit's series, axes and drawn texts. Small helpers write the XML for the table, the
// series and the chart, and others pick an axis by orientation and kind. Tests of labels show the
// window, since texts are laid out and shortened only then; the others work on a chart that is not
// shown. Axes can be replaced when the chart rebuilds them, so tests fetch them again after a
// change.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace QtCharts;
using ChartTest::ChartScreen;
using ChartTest::Column;

namespace {

// The leading "k" fills KEY, which is section 0, so a row given as category, A, B lands in
// sections 1 to 3. In this table B has a header as well.
QString table(const QList<QStringList> &rows)
{
    QList<QStringList> values;
    for (const QStringList &row : rows)
        values << (QStringList{QStringLiteral("k")} + row);
    return ChartTest::tableXml({{QStringLiteral("KEY"), 8, QStringLiteral("Key")},
                                {QStringLiteral("CAT"), 8, QStringLiteral("Category")},
                                {QStringLiteral("A"), 4, QStringLiteral("Apples")},
                                {QStringLiteral("B"), 4, QStringLiteral("Pears")}},
                               values);
}

// Both number columns rise from row to row and stay above 0. A runs from 5 to 9 and B from 1 to 3,
// so B can serve as a numeric X for a line over A.
const QList<QStringList> kRows{{"x", "5", "1"}, {"y", "7", "2"}, {"z", "9", "3"}};

QString lineXml(const QString &name, const QString &extra = QString(), const QString &x = QStringLiteral("#NUMERIC#"),
                const QString &y = QStringLiteral("A"))
{
    // The texts go in with one call of arg, which replaces the places in a single pass, so a "%1"
    // inside a given text is not replaced again. Places are numbered by argument and not by
    // position: the extra attributes are %2 but stand last.
    return QStringLiteral("<DIAGREL:XYSeries Name=\"%1\" dataModel=\"T\" seriesType=\"line\" X=\"%3\" Y=\"%4\" %2/>")
        .arg(name, extra, x, y);
}

QString barXml(const QString &name, const QString &kind, const QString &values = QStringLiteral("A"))
{
    // The categories come from CAT in each case; the values parameter takes field names separated
    // by commas, such as "A,B".
    return QStringLiteral("<DIAGREL:BarSeries Name=\"%1\" dataModel=\"T\" seriesType=\"%2\" X=\"CAT\" YY=\"%3\"/>")
        .arg(name, kind, values);
}

QString chartXml(const QString &attributes, const QString &series)
{
    return QStringLiteral("<DIAGREL:Diagrel Name=\"C\" %1>%2</DIAGREL:Diagrel>").arg(attributes, series);
}

QValueAxis *valueAxisOf(QAbstractSeries *series, Qt::Orientation orientation)
{
    // Stops at the first axis of the given orientation. Null therefore means either no axis there
    // or an axis of another kind, for example categories where values were expected.
    for (QAbstractAxis *axis : series->attachedAxes()) {
        if (axis->orientation() == orientation)
            return qobject_cast<QValueAxis *>(axis);
    }
    return nullptr;
}

QBarCategoryAxis *categoryAxisOf(QAbstractSeries *series, Qt::Orientation orientation)
{
    // The counterpart for categories. Tests use the result as a check in itself: a pointer that is
    // not null proves that the categories lie along this orientation.
    for (QAbstractAxis *axis : series->attachedAxes()) {
        if (axis->orientation() == orientation)
            return qobject_cast<QBarCategoryAxis *>(axis);
    }
    return nullptr;
}

// A series that tells how often its axis request is connected.
class CountedSeries : public ZAVXYSeries
{
public:
    using ZAVXYSeries::ZAVXYSeries;
    // QObject keeps receivers() protected, so counting needs a subclass. It counts connections and
    // not distinct receivers, so the same slot connected twice gives 2.
    int axisRebuildReceivers() const { return receivers(SIGNAL(signalCreateAxesAndResize(ZAVAbstractSeries *))); }
};

} // namespace

class TestZAVDiagrel : public QObject
{
    Q_OBJECT

private slots:
    void attributes_data();
    void attributes();
    void displayModes_data();
    void displayModes();
    void selectorChoosesSeries();
    void seriesPictures_data();
    void seriesPictures();
    void selectionKeptPerUser();
    void zoomActionsInDynamicPanel();
    void removeSeries();
    void calloutsDroppedForBars();
    void oneConnectionPerSeries();
    void valueAxis_data();
    void valueAxis();
    void horizontalKindsOnOtherAxis();
    void fittingClampsToRecordedRange();
    void categoryAxisUnchangedByZooms();
    void categoryLabelsWholeAtThePreferredWidth_data();
    void categoryLabelsWholeAtThePreferredWidth();
    void categoryLabelsWholeAfterASort_data();
    void categoryLabelsWholeAfterASort();
    void wholeTicksForWholeNumbers_data();
    void wholeTicksForWholeNumbers();
};

void TestZAVDiagrel::attributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("legendAlignment");
    QTest::addColumn<bool>("legendVisible");
    QTest::addColumn<int>("animation");
    QTest::addColumn<QString>("title");

    const int bottom = int(Qt::AlignTop);
    QTest::newRow("nothing set") << "" << "" << bottom << true << 0 << "";
    // The mode is matched without regard to case and reported in its standard spelling, so later
    // comparisons need no case handling.
    QTest::newRow("mode in any case") << "seriesDisplayMode=\"COMBOBOX\"" << "Combobox" << bottom << true << 0 << "";
    QTest::newRow("overlay") << "seriesDisplayMode=\"overlay\"" << "Overlay" << bottom << true << 0 << "";
    // An unknown word ends like a missing attribute, with an empty mode; displayModes shows that
    // such a chart displays no series.
    QTest::newRow("an unknown mode") << "seriesDisplayMode=\"Tabs\"" << "" << bottom << true << 0 << "";
    QTest::newRow("legend left") << "legendAlignment=\"LEFT\"" << "" << int(Qt::AlignLeft) << true << 0 << "";
    QTest::newRow("legend at an unknown side") << "legendAlignment=\"middle\"" << "" << bottom << true << 0 << "";
    QTest::newRow("legend hidden") << "showLegend=\"0\"" << "" << bottom << false << 0 << "";
    QTest::newRow("legend shown by true") << "showLegend=\"true\"" << "" << bottom << true << 0 << "";
    QTest::newRow("no found first") << "animation=\"NoAnimation\"" << "" << bottom << true << 0 << "";
    // The numbers are Qt's animation flags: 1 for grid and axes, 2 for series, and 3 for both
    // together.
    QTest::newRow("grid") << "animation=\"GridAxisAnimations\"" << "" << bottom << true << 1 << "";
    QTest::newRow("series") << "animation=\"SeriesAnimations\"" << "" << bottom << true << 2 << "";
    QTest::newRow("all") << "animation=\"All\"" << "" << bottom << true << 3 << "";
    // An unknown word switches animation off and leaves no earlier or partial setting.
    QTest::newRow("an unknown animation word") << "animation=\"fast\"" << "" << bottom << true << 0 << "";
    QTest::newRow("a title") << "T=\"Stock\"" << "" << bottom << true << 0 << "Stock";
    QTest::newRow("an empty title") << "T=\"\"" << "" << bottom << true << 0 << "";
}

void TestZAVDiagrel::attributes()
{
    QFETCH(QString, attributes);
    QFETCH(QString, mode);
    QFETCH(int, legendAlignment);
    QFETCH(bool, legendVisible);
    QFETCH(int, animation);
    QFETCH(QString, title);
    ChartScreen screen;
    // The chart has no series here, so the attributes must take effect without any data to draw.
    QVERIFY(screen.build(table(kRows), chartXml(attributes, QString())));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    QVERIFY(chart);
    QCOMPARE(chart->getSeriesDisplayMode(), mode);
    QCOMPARE(int(chart->getChart()->legend()->alignment()), legendAlignment);
    QCOMPARE(chart->getChart()->legend()->isVisible(), legendVisible);
    QCOMPARE(chart->getAnimationOptions(), animation);
    // Compared in two places: what the widget remembers and what it passed on to the chart kit.
    // The two could drift apart if the setter updated just one.
    QCOMPARE(int(chart->getChart()->animationOptions()), animation);
    QCOMPARE(chart->getChart()->title(), title);

    // The display's title stands in for a missing one only.
    chart->setPlaceholderTitle(QStringLiteral("Display"));
    // A title of "Stock" stays in place; an empty title attribute counts as missing and gives way
    // to "Display".
    QCOMPARE(chart->getChart()->title(), title.isEmpty() ? QStringLiteral("Display") : title);
    QCOMPARE(chart->getPlaceholderTitle(), QStringLiteral("Display"));
}

void TestZAVDiagrel::displayModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("seriesCount");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("selectorVisible");
    QTest::addColumn<bool>("labelsVisible");

    // With a single series there is nothing to choose, so its name and picture take the place of
    // the selector. With two the selector shows and the labels hide, and with none both stay
    // hidden.
    QTest::newRow("combobox with one series") << "Combobox" << 1 << 1 << false << true;
    QTest::newRow("combobox with two series") << "Combobox" << 2 << 1 << true << false;
    QTest::newRow("combobox without series") << "Combobox" << 0 << 0 << false << false;
    QTest::newRow("overlay shows all") << "Overlay" << 2 << 2 << false << false;
    // In this mode the series exist but none of them is put into this widget's own chart.
    QTest::newRow("layout shows none") << "Layout" << 2 << 0 << false << false;
    QTest::newRow("no mode shows none") << "" << 2 << 0 << false << false;
}

void TestZAVDiagrel::displayModes()
{
    QFETCH(QString, mode);
    QFETCH(int, seriesCount);
    QFETCH(int, shown);
    QFETCH(bool, selectorVisible);
    QFETCH(bool, labelsVisible);
    QString series;
    for (int i = 0; i < seriesCount; ++i)
        series += lineXml(QStringLiteral("S%1").arg(i), QStringLiteral("T=\"Line %1\"").arg(i));
    ChartScreen screen;
    const QString attribute = mode.isEmpty() ? QString() : QStringLiteral("seriesDisplayMode=\"%1\"").arg(mode);
    QVERIFY(screen.build(table(kRows), chartXml(attribute, series)));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    QCOMPARE(chart->getChart()->series().size(), shown);
    // isVisibleTo tells whether the widget would show if the chart did. isVisible would be false
    // for all of them here, because the window is not shown.
    QCOMPARE(chart->getSeriesComboBox()->isVisibleTo(chart), selectorVisible);
    QCOMPARE(chart->getSeriesNameLabel()->isVisibleTo(chart), labelsVisible);
    QCOMPARE(chart->getSeriesIconLabel()->isVisibleTo(chart), labelsVisible);
    if (labelsVisible)
        QCOMPARE(chart->getSeriesNameLabel()->text(), QStringLiteral("Line 0"));
    if (selectorVisible) {
        QCOMPARE(chart->getSeriesComboBox()->count(), seriesCount);
        // An entry carries the title of its series as item data as well.
        QCOMPARE(chart->getSeriesComboBox()->itemData(1).toString(), QStringLiteral("Line 1"));
    }
}

void TestZAVDiagrel::seriesPictures_data()
{
    QTest::addColumn<QString>("series");
    QTest::newRow("line") << lineXml(QStringLiteral("S0"));
    // The quotes are part of the replaced text, so it hits the value of seriesType and nothing
    // else in the element.
    QTest::newRow("scatter") << lineXml(QStringLiteral("S0")).replace(QStringLiteral("\"line\""), QStringLiteral("\"scatter\""));
    QTest::newRow("spline") << lineXml(QStringLiteral("S0")).replace(QStringLiteral("\"line\""), QStringLiteral("\"spline\""));
    for (const char *kind : {"bar", "percent", "horizontalbar", "horizontalpercent", "horizontalstacked"})
        QTest::newRow(kind) << barXml(QStringLiteral("S0"), QLatin1String(kind));
}

// The picture of each kind of series shows beside its name and in the selector.
void TestZAVDiagrel::seriesPictures()
{
    QFETCH(QString, series);
    ChartScreen screen;
    // The second line series makes the selector hold two entries; the series under test comes
    // first and is therefore entry 0 and the one shown.
    QVERIFY(screen.build(table(kRows), chartXml(QStringLiteral("seriesDisplayMode=\"Combobox\""),
                                                series + lineXml(QStringLiteral("S1")))));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    QVERIFY(chart);
    QCOMPARE(chart->getSeriesComboBox()->count(), 2);
    QVERIFY(!chart->getSeriesComboBox()->itemIcon(0).isNull());
    // The label must have its picture even though it is hidden while the selector shows. In Qt 5
    // pixmap() returns a pointer that is null when no picture is set, hence the two checks.
    QVERIFY(chart->getSeriesIconLabel()->pixmap() && !chart->getSeriesIconLabel()->pixmap()->isNull());
    // Every picture the chart and its editor name is there.
    for (const char *name : {"line.png", "scatter.png", "spline.png", "pie.png", "bar.png", "bar_percent.png",
                             "bar_stacked.png", "bar_horizontal.png", "bar_percent_horizontal.png",
                             "bar_stacked_horizontal.png", "area.png"})
        QVERIFY2(!GetDuravo()->createPixmap(QLatin1String(name), QString()).isNull(), name);
}

void TestZAVDiagrel::selectorChoosesSeries()
{
    ChartScreen screen;
    QVERIFY(screen.build(table(kRows), chartXml(QStringLiteral("seriesDisplayMode=\"Combobox\""),
                                                lineXml(QStringLiteral("S0")) + barXml(QStringLiteral("S1"), QStringLiteral("bar")))));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    auto *bars = screen.find<ZAVBarSeries>(QStringLiteral("S1"));
    // Choosing an entry swaps the series in the chart and does not add one: the list holds just
    // the bars afterwards. The axes follow, so the bars must have their category axis along the
    // bottom.
    chart->getSeriesComboBox()->setCurrentIndex(1);
    QCOMPARE(chart->getChart()->series(), QList<QAbstractSeries *>{bars->getSeries()});
    QVERIFY(categoryAxisOf(bars->getSeries(), Qt::Horizontal));
    // An index out of range shows nothing.
    chart->getSeriesComboBox()->setCurrentIndex(5);
    // QComboBox turns an index beyond its entries into -1, and the chart must follow by taking out
    // the series shown before.
    QCOMPARE(chart->getSeriesComboBox()->currentIndex(), -1);
    QVERIFY(chart->getChart()->series().isEmpty());
}

void TestZAVDiagrel::selectionKeptPerUser()
{
    // The two series draw different columns, so the series shown can be told apart by more than
    // its name.
    const QString series = lineXml(QStringLiteral("S0")) + lineXml(QStringLiteral("S1"), QString(), QStringLiteral("#NUMERIC#"), QStringLiteral("B"));
    ChartScreen first;
    QVERIFY(first.build(table(kRows), chartXml(QStringLiteral("seriesDisplayMode=\"Combobox\""), series)));
    auto *chart = first.find<ZAVDiagrel>(QStringLiteral("C"));
    chart->getSeriesComboBox()->setCurrentIndex(1);
    // The value is filed under display, format, object name and key; the check below reads it back
    // with the same four parts and expects the index as text.
    chart->saveObjectSettings(&first.screen.settings, QStringLiteral("DSP"), QStringLiteral("FMT"));
    QCOMPARE(first.screen.settings.restore(QStringLiteral("DSP"), QStringLiteral("FMT"), QStringLiteral("C"),
                                          QStringLiteral("SeriesBoxSelectedIndex"))
                 .toString(),
             QStringLiteral("1"));

    ChartScreen second;
    QVERIFY(second.build(table(kRows), chartXml(QStringLiteral("seriesDisplayMode=\"Combobox\""), series)));
    auto *again = second.find<ZAVDiagrel>(QStringLiteral("C"));
    // This screen has settings of its own and sees nothing of what the first one saved, so the
    // value is put in by hand before restoring.
    second.screen.settings.save(QStringLiteral("DSP"), QStringLiteral("FMT"), QStringLiteral("C"),
                                QStringLiteral("SeriesBoxSelectedIndex"), QStringLiteral("1"));
    again->restoreObjectSettings(&second.screen.settings, QStringLiteral("DSP"), QStringLiteral("FMT"));
    QCOMPARE(again->getSeriesComboBox()->currentIndex(), 1);
    auto *s1 = second.find<ZAVXYSeries>(QStringLiteral("S1"));
    // Setting the selector is not enough; the restored choice must also reach the chart.
    QCOMPARE(again->getChart()->series(), QList<QAbstractSeries *>{s1->getSeries()});

    // A stored index beyond the selector shows no series.
    second.screen.settings.save(QStringLiteral("DSP"), QStringLiteral("FMT"), QStringLiteral("C"),
                                QStringLiteral("SeriesBoxSelectedIndex"), QStringLiteral("7"));
    again->restoreObjectSettings(&second.screen.settings, QStringLiteral("DSP"), QStringLiteral("FMT"));
    // The selector has two entries, 0 and 1, so a stored 7 ends as -1. This can happen when a
    // chart has fewer series than at the time of saving.
    QCOMPARE(again->getSeriesComboBox()->currentIndex(), -1);
    QVERIFY(again->getChart()->series().isEmpty());
}

void TestZAVDiagrel::zoomActionsInDynamicPanel()
{
    // Panel, splitter, table and the real chart, as the dynamic display builds them.
    QWidget window;
    // The widgets are created with a parent below the window, which lives on the stack and deletes
    // them at the end of the test.
    auto *panel = new ZAVDynamicPanel(&window);
    panel->setObjectName(QStringLiteral("DP"));
    auto *splitter = new ZAVSplitterLayout(QXmlAttributes(), Qt::Horizontal, panel);
    auto *tableView = new ZAVTableView(panel);
    tableView->setObjectName(QStringLiteral("T"));
    // The finished widget goes in as the last argument. Table and chart both have their object
    // names before they are added.
    splitter->analyzeChildObject(QString(), QXmlAttributes(), nullptr, QString(), tableView);
    auto *chart = new ZAVDiagrel(panel);
    chart->setObjectName(QStringLiteral("C"));
    splitter->analyzeChildObject(QString(), QXmlAttributes(), nullptr, QString(), chart);
    ObjectSettings settings;
    // The parameters are passed by pointer, so the hash must exist for as long as the settings
    // look into it. It is filled before finishElement, which sets up the panel from these
    // settings.
    QHash<QString, QVariant> params{{QStringLiteral("IsSuperUser"), true}};
    settings.setGlobalParams(&params);
    panel->finishElement(QStringLiteral("DynamicPanel"), &settings, QStringLiteral("S"));

    // The cast goes through Qt's meta object system, so it also proves that the chart can be
    // recognised at run time as an object that brings its own actions.
    auto *dynamic = qobject_cast<AbstractDynamicObject *>(chart);
    QVERIFY(dynamic);
    QStringList names;
    for (QAction *action : dynamic->getActionWidget()->actions())
        names << action->objectName();
    // The order matters as well as the names: fittingClampsToRecordedRange picks the reset action
    // by its index, 2.
    QCOMPARE(names, (QStringList{"ZoomIn", "ZoomOut", "ZoomReset"}));

    QSignalSpy zoomed(chart->getChart(), &ZoomChart::signalChartZoomed);
    QAction *zoomIn = nullptr;
    QAction *editor = nullptr;
    // The panel creates the strips itself, so the actions are looked up by object name in whatever
    // tool bars lie below the chart.
    for (QToolBar *strip : chart->findChildren<QToolBar *>()) {
        for (QAction *action : strip->actions()) {
            if (action->objectName() == QLatin1String("ZoomIn"))
                zoomIn = action;
            if (action->objectName() == QLatin1String("FChart"))
                editor = action;
        }
    }
    QVERIFY2(zoomIn, "the panel put the chart's zoom actions into its tool strip");
    QVERIFY2(editor, "the panel offers the editor for the chart");
    // Triggers the action found in the strip, the one a user would click. Exactly one signal must
    // follow: none would mean a dead button, and two a doubled connection.
    zoomIn->trigger();
    QCOMPARE(zoomed.count(), 1);
}

void TestZAVDiagrel::removeSeries()
{
    ChartScreen screen;
    QVERIFY(screen.build(table(kRows), chartXml(QStringLiteral("seriesDisplayMode=\"Combobox\""),
                                                lineXml(QStringLiteral("S0")) + lineXml(QStringLiteral("S1"))
                                                    + lineXml(QStringLiteral("S2")))));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    // Held in a QPointer because removeSeries is expected to delete the object, and the test has
    // to see that.
    QPointer<ZAVXYSeries> s1 = screen.find<ZAVXYSeries>(QStringLiteral("S1"));
    auto *s2 = screen.find<ZAVXYSeries>(QStringLiteral("S2"));
    // Takes out the middle one of three. S2 must move from index 2 to index 1, so that selector
    // and index list stay in step.
    chart->removeSeries(s1);
    QCOMPARE(chart->getSeriesComboBox()->count(), 2);
    QCOMPARE(chart->indexSeries().value(1), s2);
    ZAV_TRY_VERIFY(s1.isNull());

    // A series that is not listed removes nothing.
    ZAVXYSeries stranger;
    // This series lives on the stack. Deleting it would crash, so the call must leave a series it
    // does not know alone.
    chart->removeSeries(&stranger);
    QCOMPARE(chart->getSeriesComboBox()->count(), 2);
    QCOMPARE(chart->indexSeries().size(), 2);
}

void TestZAVDiagrel::calloutsDroppedForBars()
{
    ChartScreen screen;
    QVERIFY(screen.build(table(kRows), chartXml(QStringLiteral("seriesDisplayMode=\"Combobox\""),
                                                lineXml(QStringLiteral("S0"), QStringLiteral("callout=\"1\""))
                                                    + barXml(QStringLiteral("S1"), QStringLiteral("bar")))));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    auto *line = screen.find<ZAVXYSeries>(QStringLiteral("S0"));
    QVERIFY(line->isCallout());
    // Emits the chart kit's own signal by hand in place of moving a mouse; true means that the
    // pointer came onto the point.
    emit qobject_cast<QXYSeries *>(line->getSeries())->hovered(QPointF(1, 5), true);
    // Confirms that a balloon is open first; without it the check after the switch would pass even
    // if nothing were cleared.
    QCOMPARE(chart->getChartView()->callouts().size(), 1);
    chart->getSeriesComboBox()->setCurrentIndex(1);
    QVERIFY(chart->getChartView()->callouts().isEmpty());
}

void TestZAVDiagrel::oneConnectionPerSeries()
{
    ZAVDiagrel chart;
    chart.setSeriesDisplayMode(QStringLiteral("Combobox"));
    // The series gets the chart as its parent and is tied to it by nothing else in this test, so
    // the chart owns it and has to find it among its children.
    auto *series = new CountedSeries(&chart);
    // Runs the calls that go over the series list three times, then once more in the other mode.
    // If a pass connected again without looking for an existing connection, the count would grow,
    // and one request would rebuild the axes several times.
    for (int i = 0; i < 3; ++i) {
        chart.buildSeriesComboBox();
        chart.indexSeries();
        chart.slotCreateAxesAndResize();
    }
    chart.setSeriesDisplayMode(QStringLiteral("Overlay"));
    chart.showAllSeries();
    QCOMPARE(series->axisRebuildReceivers(), 1);
}

void TestZAVDiagrel::valueAxis_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("values");
    // atMost bounds the lower end of the axis and atLeast the upper end. The axis may reach
    // further out on both sides, since the chart kit prefers round limits.
    QTest::addColumn<double>("atMost");
    QTest::addColumn<double>("atLeast");

    QTest::newRow("positive bars start at 0") << "bar" << QList<QStringList>{{"a", "5", "0"}, {"b", "7", "0"}, {"c", "9", "0"}}
                                              << "A" << 0.0 << 9.0;
    // The mirror case of the first row: -8 must fit in below, and the bars hang down from 0.
    QTest::newRow("negative bars end at 0") << "bar" << QList<QStringList>{{"a", "-3", "0"}, {"b", "-8", "0"}} << "A"
                                            << -8.0 << 0.0;
    QTest::newRow("percent bars span 0 to 100") << "percent" << QList<QStringList>{{"a", "1", "2"}} << "A,B" << 0.0 << 100.0;
    // The upper limit follows the sum per category: a gives 1 + 3 = 4 and b gives 2 + 0 = 2. The
    // largest single value is 3, so an axis that ignored stacking would cut off the bar of a.
    QTest::newRow("stacked bars sum up") << "stacked" << QList<QStringList>{{"a", "1", "3"}, {"b", "2", "0"}} << "A,B"
                                         << 0.0 << 4.0;
    // Equal values give a range without height; the axis must still exist and contain the 10.
    QTest::newRow("a line of equal values") << "line" << QList<QStringList>{{"a", "10", "0"}, {"b", "10", "0"}} << "A"
                                            << 10.0 << 10.0;
}

void TestZAVDiagrel::valueAxis()
{
    QFETCH(QString, kind);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, values);
    QFETCH(double, atMost);
    QFETCH(double, atLeast);
    ChartScreen screen;
    const QString series = kind == QLatin1String("line") ? lineXml(QStringLiteral("S0"))
                                                          : barXml(QStringLiteral("S0"), kind, values);
    QVERIFY(screen.build(table(rows), chartXml(QStringLiteral("seriesDisplayMode=\"Combobox\""), series)));
    auto *one = screen.find<ZAVAbstractSeries>(QStringLiteral("S0"));
    QValueAxis *axis = valueAxisOf(one->getSeries(), Qt::Vertical);
    QVERIFY(axis);
    QVERIFY2(axis->min() <= atMost, qPrintable(QString::number(axis->min())));
    QVERIFY2(axis->max() >= atLeast, qPrintable(QString::number(axis->max())));
    if (kind != QLatin1String("line")) {
        // The axis may not run far below the data either: at most 20 below the lower bound, which
        // is -28 for the negative bars.
        QVERIFY(axis->min() >= qMin(atMost, 0.0) - 20);
        QVERIFY(categoryAxisOf(one->getSeries(), Qt::Horizontal));
    }
    // Where bars start at 0 the limit must be exact, so that they stand on the edge and show no
    // gap below. The last check asks the same of the upper end for negative bars.
    if (atMost == 0.0 && kind != QLatin1String("line"))
        QCOMPARE(axis->min(), 0.0);
    if (atLeast == 0.0)
        QCOMPARE(axis->max(), 0.0);
}

void TestZAVDiagrel::horizontalKindsOnOtherAxis()
{
    ChartScreen screen;
    QVERIFY(screen.build(table(kRows), chartXml(QStringLiteral("seriesDisplayMode=\"Combobox\""),
                                                barXml(QStringLiteral("S0"), QStringLiteral("horizontalbar")))));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    auto *bars = screen.find<ZAVBarSeries>(QStringLiteral("S0"));
    // Horizontal bars swap the two axes: categories run up the side and values along the bottom.
    QVERIFY(categoryAxisOf(bars->getSeries(), Qt::Vertical));
    QValueAxis *values = valueAxisOf(bars->getSeries(), Qt::Horizontal);
    QVERIFY(values);
    // Recorded ranges hold the maximum first and the minimum second. The vertical axis has
    // categories and no numbers, and its pair is -1 and 0, a maximum below its minimum.
    QCOMPARE(chart->getRecordedYRange(), qMakePair(-1.0, 0.0));
    QCOMPARE(chart->getRecordedXRange(), qMakePair(values->max(), values->min()));

    // Zoomed out beyond the data, the value axis comes back into the recorded range.
    chart->getChart()->zoomOut();
    QValueAxis *fitted = valueAxisOf(bars->getSeries(), Qt::Horizontal);
    // The second part of the pair is the lower limit and the first the upper one, so these two
    // lines say that the visible range lies inside the recorded one.
    QVERIFY(fitted->min() >= chart->getRecordedXRange().second);
    QVERIFY(fitted->max() <= chart->getRecordedXRange().first);
}

void TestZAVDiagrel::fittingClampsToRecordedRange()
{
    ChartScreen screen;
    // X is taken from column B, so the line has numbers on both axes and both can be checked
    // against their range.
    QVERIFY(screen.build(table(kRows), chartXml(QStringLiteral("seriesDisplayMode=\"Combobox\""),
                                                lineXml(QStringLiteral("S0"), QString(), QStringLiteral("B")))));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    auto *line = screen.find<ZAVXYSeries>(QStringLiteral("S0"));
    const QPair<double, double> recordedX = chart->getRecordedXRange();
    const QPair<double, double> recordedY = chart->getRecordedYRange();
    // The maximum comes first, so this proves a range with some width. An empty one such as -1 and
    // 0 would make the checks below meaningless.
    QVERIFY(recordedX.second < recordedX.first);
    // Repeated, because a limit that holds for one step could still let the view creep outwards
    // over several.
    for (int i = 0; i < 3; ++i)
        chart->getChart()->zoomOut();
    QValueAxis *x = valueAxisOf(line->getSeries(), Qt::Horizontal);
    QValueAxis *y = valueAxisOf(line->getSeries(), Qt::Vertical);
    // Clamped on both axes and at both ends: after zooming out three times the view shows no more
    // than the range recorded when the axes were built.
    QVERIFY(x->min() >= recordedX.second && x->max() <= recordedX.first);
    QVERIFY(y->min() >= recordedY.second && y->max() <= recordedY.first);

    // Zoom reset builds the axes again.
    chart->getActionWidget()->actions().at(2)->trigger();
    // Index 2 is the reset action, in the order that zoomActionsInDynamicPanel checks. The rebuilt
    // axes must record the same range as at the start, so nothing of the earlier zooms may have
    // gone into it.
    QCOMPARE(chart->getRecordedXRange(), recordedX);
}

void TestZAVDiagrel::categoryAxisUnchangedByZooms()
{
    ChartScreen screen;
    QVERIFY(screen.build(table(kRows), chartXml(QStringLiteral("seriesDisplayMode=\"Combobox\""),
                                                barXml(QStringLiteral("S0"), QStringLiteral("bar")))));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    auto *bars = screen.find<ZAVBarSeries>(QStringLiteral("S0"));
    QBarCategoryAxis *before = categoryAxisOf(bars->getSeries(), Qt::Horizontal);
    // The values are copied out before the zooms, since the axis object may be replaced and is not
    // to be read afterwards.
    const QStringList categories = before->categories();
    const QString min = before->min();
    const QString max = before->max();
    // Emitting the signal runs the chart's reaction to a zoom without zooming anything, so a
    // change in the categories would come from that reaction. Ten rounds bring out a small shift
    // that adds up.
    for (int i = 0; i < 10; ++i)
        emit chart->getChart()->signalChartZoomed();
    QBarCategoryAxis *after = categoryAxisOf(bars->getSeries(), Qt::Horizontal);
    QCOMPARE(after->categories(), categories);
    QCOMPARE(after->min(), min);
    QCOMPARE(after->max(), max);
}

// The test functions below may follow the main, because it needs just the class, which is declared
// above.
QTEST_MAIN(TestZAVDiagrel)
void TestZAVDiagrel::categoryLabelsWholeAtThePreferredWidth_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QStringList>("labels");
    QStringList dozen;
    // Gives "1" to "12", the labels of the numbered axis for twelve categories.
    for (int i = 1; i <= 12; ++i)
        dozen << QString::number(i);
    // Twelve names of four characters need more room than the numbers 1 to 12, so the preferred
    // width has to allow for the texts that are really shown.
    const QStringList places{"Hall", "Yard", "Dock", "Gate", "Ramp", "Shed", "Bay1", "Bay2", "Bay3", "Bay4", "Rack", "Bulk"};
    // All series at once get the chart kit's default axes, which number the categories.
    QTest::newRow("all series, three") << "Overlay" << QStringList{"x", "y", "z"} << QStringList{"1", "2", "3"};
    // The names go in, but numbers are expected on the axis; in the next row, with one series
    // chosen, the same names are expected as they are.
    QTest::newRow("all series, a dozen") << "Overlay" << places << dozen;
    QTest::newRow("one series, a dozen of four characters") << "Combobox" << places << places;
}

// Given its preferred width, a bar chart shows every label of its category axis whole: the chart
// kit shortens a label that lacks room to "...".
void TestZAVDiagrel::categoryLabelsWholeAtThePreferredWidth()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, categories);
    QFETCH(QStringList, labels);
    QList<QStringList> rows;
    // The values rise in steps of 100, up to 1200 for a dozen rows, so the labels of the value
    // axis take room beside the bars too.
    for (int i = 0; i < categories.size(); ++i)
        rows << QStringList{categories.at(i), QString::number(100 * (i + 1)), QStringLiteral("1")};
    ChartScreen screen;
    QVERIFY(screen.build(table(rows), chartXml(QStringLiteral("seriesDisplayMode=\"%1\"").arg(mode),
                                               barXml(QStringLiteral("S0"), QStringLiteral("bar")))));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    QVERIFY(chart);
    QBarCategoryAxis *axis = nullptr;
    // Keeps the first category axis found and passes over other kinds of axes, for which the cast
    // gives null.
    for (QAbstractAxis *each : chart->getChart()->axes(Qt::Horizontal))
        axis = axis ? axis : qobject_cast<QBarCategoryAxis *>(each);
    QVERIFY(axis);
    QCOMPARE(axis->categories(), labels);
    // Holds the chart at exactly its preferred size. The window is made at least 40 pixels larger
    // each way, so that it does not squeeze the chart.
    chart->setFixedSize(chart->sizeHint());
    QWidget *window = chart->window();
    window->resize(window->sizeHint().expandedTo(chart->sizeHint() + QSize(40, 40)));
    window->show();
    // Labels get their final text when the shown chart is laid out; before that there would be
    // nothing shortened to find.
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    // Collects the texts anew on each call, because the scene's items change with the layout. The
    // dynamic_cast is needed since a plain QGraphicsItem is not a QObject.
    auto shortened = [chart] {
        QStringList texts;
        for (QGraphicsItem *item : chart->getChartView()->scene()->items()) {
            auto *text = dynamic_cast<QGraphicsTextItem *>(item);
            if (text && text->isVisible() && text->toPlainText().contains(QLatin1String("...")))
                texts << text->toPlainText();
        }
        return texts;
    };
    // Waits for the layout to settle. The width is part of the condition because the preferred
    // width can change with the labels, and whole labels at another width would prove nothing. On
    // failure the message gives the width and the shortened texts.
    ZAV_TRY_VERIFY2(chart->width() == chart->sizeHint().width() && shortened().isEmpty(),
                 qPrintable(QStringLiteral("%1 wide: ").arg(chart->width()) + shortened().join(QLatin1Char(' '))));
}

namespace {

// The visible texts of the chart's scene that the chart kit shortened ("...").
QStringList shortenedTexts(ZAVDiagrel *chart)
{
    QStringList texts;
    // Searches the scene itself, since the axis object keeps the full category texts and does not
    // tell what was drawn.
    for (QGraphicsItem *item : chart->getChartView()->scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (text && text->isVisible() && text->toPlainText().contains(QLatin1String("...")))
            texts << text->toPlainText();
    }
    return texts;
}

QBarCategoryAxis *bottomCategories(ZAVDiagrel *chart)
{
    // Returns null when the chart has no category axis along the bottom, which can be so for a
    // moment during a rebuild; the waiting check after the sort tests for it first.
    for (QAbstractAxis *each : chart->getChart()->axes(Qt::Horizontal)) {
        if (auto *axis = qobject_cast<QBarCategoryAxis *>(each))
            return axis;
    }
    return nullptr;
}

} // namespace

void TestZAVDiagrel::categoryLabelsWholeAfterASort_data()
{
    // Decides whether the chart keeps the width it had before the sort or gets a wider one
    // afterwards.
    QTest::addColumn<bool>("roomForTheTexts");
    QTest::addColumn<int>("angle");
    // The width that the numbered labels of the start need: the article numbers of the sorted list
    // do not fit across it and stand upright; where they fit, they read across.
    QTest::newRow("width for the numbers") << false << -90;
    QTest::newRow("width for the article numbers") << true << 0;
}

// All series at once start with numbered categories; sorting the list rebuilds the axis with the
// rows' texts, which must read whole in the width the chart has (not "..." twelve times).
void TestZAVDiagrel::categoryLabelsWholeAfterASort()
{
    QFETCH(bool, roomForTheTexts);
    QFETCH(int, angle);
    QList<QStringList> rows;
    QStringList articles;
    for (int i = 1; i <= 12; ++i) {
        // Gives A-1001 to A-1012. The same length for all makes the order as text equal to the
        // order by number, so a descending sort gives exactly the reversed list.
        articles << QStringLiteral("A-%1").arg(1000 + i);
        rows << QStringList{articles.last(), QString::number(100 * i), QStringLiteral("1")};
    }
    ChartScreen screen;
    QVERIFY(screen.build(table(rows), chartXml(QStringLiteral("seriesDisplayMode=\"Overlay\""),
                                               barXml(QStringLiteral("S0"), QStringLiteral("bar")))));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    QVERIFY(chart);
    QVERIFY(bottomCategories(chart));
    // Twelve numbered categories are the starting point; the count alone is checked, as the
    // numbering has its own test above.
    QCOMPARE(bottomCategories(chart)->count(), 12);
    QWidget *window = chart->window();
    // The preferred width is taken while the labels are still the short numbers. Being fixed, it
    // does not grow when the longer article numbers arrive, which is the tight case of the first
    // row.
    chart->setFixedSize(chart->sizeHint());
    window->resize(window->sizeHint().expandedTo(chart->sizeHint() + QSize(40, 40)));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    // Makes sure that the labels are whole before the sort, so that a shortened one later can be
    // put down to the rebuilt axis.
    ZAV_TRY_VERIFY2(shortenedTexts(chart).isEmpty(), qPrintable(shortenedTexts(chart).join(QLatin1Char(' '))));

    // Section 1 is CAT, so the rows are sorted by their article numbers.
    screen.table->getProxyModel()->sort(1, Qt::DescendingOrder);
    QStringList descending = articles;
    std::reverse(descending.begin(), descending.end());
    // The axis is rebuilt after the sort, possibly not at once, so this waits until the texts of
    // the rows stand there in the new order.
    ZAV_TRY_VERIFY(bottomCategories(chart) && bottomCategories(chart)->categories() == descending);
    if (roomForTheTexts) {
        // Room for a dozen article numbers across, beside the value axis.
        const QFontMetrics metrics(bottomCategories(chart)->labelsFont());
        // Reserves thirteen places for twelve labels, each 20 pixels wider than the text, plus 300
        // for the value axis and the margins. With a text 50 pixels wide this gives 13 * 70 + 300
        // = 1210. Measuring with the font of the axis keeps it right on machines with other fonts.
        chart->setFixedSize(13 * (metrics.horizontalAdvance(QStringLiteral("A-1012")) + 20) + 300, chart->height());
        window->resize(chart->size() + QSize(40, 40));
    }
    // Both must hold together: upright labels that are whole would be wrong where there is room,
    // and level ones that are shortened would be wrong where there is none.
    ZAV_TRY_VERIFY2(bottomCategories(chart)->labelsAngle() == angle && shortenedTexts(chart).isEmpty(),
                 qPrintable(QStringLiteral("%1 wide, angle %2: ").arg(chart->width()).arg(bottomCategories(chart)->labelsAngle())
                            + shortenedTexts(chart).join(QLatin1Char(' '))));
}

void TestZAVDiagrel::wholeTicksForWholeNumbers_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QList<int>>("values");
    QTest::newRow("bars up to 1200, all series") << "Overlay" << QList<int>{100, 400, 700, 1000, 1200};
    QTest::newRow("bars up to 1200, one series") << "Combobox" << QList<int>{100, 400, 700, 1000, 1200};
    QTest::newRow("bars of 1 to 5") << "Overlay" << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("bars of 1 to 5, one series") << "Combobox" << QList<int>{1, 2, 3, 4, 5};
    // With values on both sides of 0 the ticks must be whole although the range does not start at
    // 0.
    QTest::newRow("negative and positive") << "Combobox" << QList<int>{-7, 3, 12};
    // A single value gives no spread to derive a step from; the range from 0 to the value has to
    // serve.
    QTest::newRow("one value") << "Combobox" << QList<int>{5};
}

// Whole numbers get whole ticks (not 312.5 and 937.5, or 1.3 and 3.8), over a range that holds
// every value.
void TestZAVDiagrel::wholeTicksForWholeNumbers()
{
    QFETCH(QString, mode);
    QFETCH(QList<int>, values);
    QList<QStringList> rows;
    // The names c0, c1 and so on cannot be mistaken for a number when the drawn texts are searched
    // below.
    for (int i = 0; i < values.size(); ++i)
        rows << QStringList{QStringLiteral("c%1").arg(i), QString::number(values.at(i)), QStringLiteral("1")};
    ChartScreen screen;
    QVERIFY(screen.build(table(rows), chartXml(QStringLiteral("seriesDisplayMode=\"%1\"").arg(mode),
                                               barXml(QStringLiteral("S0"), QStringLiteral("bar")))));
    auto *chart = screen.find<ZAVDiagrel>(QStringLiteral("C"));
    QVERIFY(chart);
    QValueAxis *axis = nullptr;
    for (QAbstractAxis *each : chart->getChart()->axes(Qt::Vertical))
        axis = axis ? axis : qobject_cast<QValueAxis *>(each);
    QVERIFY(axis);
    const int smallest = *std::min_element(values.begin(), values.end());
    const int largest = *std::max_element(values.begin(), values.end());
    // The range must include 0 as well as the values: for -7, 3 and 12 it has to reach from -7 or
    // lower to 12 or higher, and for 5 alone from 0 or lower.
    QVERIFY2(axis->min() <= qMin(0, smallest) && axis->max() >= largest,
             qPrintable(QStringLiteral("%1 to %2").arg(axis->min()).arg(axis->max())));
    // Fewer than two ticks would make the division below one by zero.
    QVERIFY(axis->tickCount() >= 2);
    // There is one step less than there are ticks: 0 to 1200 with 5 ticks gives 300, while 0 to
    // 1250 gives 312.5 and fails the next check.
    const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
    // A whole lower end and a whole step make every tick whole, so the ticks need no check one by
    // one. The lower bound of 1 is needed because a step of 0, from a range without width, would
    // also count as whole.
    QVERIFY2(axis->min() == std::floor(axis->min()) && step == std::floor(step) && step >= 1,
             qPrintable(QStringLiteral("%1 to %2 in %3 ticks").arg(axis->min()).arg(axis->max()).arg(axis->tickCount())));
    // Keeps whole steps from being reached by simply drawing a tick for each number.
    QVERIFY(axis->tickCount() <= 9);

    // The labels drawn read as whole numbers.
    QWidget *window = chart->window();
    // A fixed size gives the labels of the value axis the same room in each row.
    window->resize(640, 480);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window, ZavTest::hangBoundMs()));
    QStringList expected;
    // The positions are worked out in floating point, so they are rounded before they become text;
    // 299.9999 would otherwise not match "300".
    for (int tick = 0; tick < axis->tickCount(); ++tick)
        expected << QString::number(qRound(axis->min() + tick * step));
    // Gathers the visible texts of the whole scene, category names included, so the check asks
    // whether the ticks are among them and does not compare the lists.
    auto drawn = [chart] {
        QStringList texts;
        for (QGraphicsItem *item : chart->getChartView()->scene()->items()) {
            auto *text = dynamic_cast<QGraphicsTextItem *>(item);
            if (text && text->isVisible())
                texts << text->toPlainText();
        }
        return texts;
    };
    // The match is on the full text, so a label drawn as "300.0" does not pass for "300". The
    // texts are collected again for each try, as the labels appear with the layout.
    ZAV_TRY_VERIFY2(std::all_of(expected.begin(), expected.end(), [&](const QString &tick) { return drawn().contains(tick); }),
                 qPrintable(expected.join(QLatin1Char(' ')) + QStringLiteral(" among ") + drawn().join(QLatin1Char(' '))));
}

#include "tst_zavdiagrel.moc"
