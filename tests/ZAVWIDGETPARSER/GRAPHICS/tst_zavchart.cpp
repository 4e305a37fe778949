// Charts from screen XML: the chart without attributes, every chart attribute with its
// spellings, entry captions and cells, the type slots and tool buttons, the pie refused after a
// negative value, and the table pane that every entry sets back.

#include "widgettestsupport.h"

#include "zavchart.h"
#include "zavdataitemroles.h"
#include "zavolddiagrel.h"
#include "zavpieview.h"

#include <QDomDocument>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QHeaderView>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Turns one property of the chart, picked by key, into a QVariant, so that the data-driven tests
// can hold a property name and an expected value as plain row data. Settings that should move
// together are joined by spaces into one string, and a single comparison then covers them all;
// bools appear there as 1 or 0. An unknown key gives an invalid QVariant, which reads as an empty
// string and would therefore match an expected empty string, so a mistyped key can go unnoticed in
// such a row.
QVariant chartState(ZAVChart *chart, const QString &key)
{
    ZAVOldDiagrel *bar = chart->getBarView();
    ZAVPieView *pie = chart->getPieView();
    if (key == QLatin1String("barShowValues"))
        return bar->isShowValues();
    if (key == QLatin1String("pieShowValues"))
        return pie->isShowValues();
    if (key == QLatin1String("brightValues"))
        return bar->isBrightValues();
    if (key == QLatin1String("grid"))
        return bar->isGridShown();
    // isHidden() reports only an explicit hide. isVisible() would be false for as long as the
    // window is not shown, and several tests read this key without showing it.
    if (key == QLatin1String("buttons"))
        return !chart->getButtonFrame()->isHidden();
    if (key == QLatin1String("frameTransparent"))
        return bar->is3DFrameTransparent();
    // Both views and the bar's left margin in one string: "1 1 51" is 3-D in both views, "0 0 33"
    // is 2-D in both with the narrower margin.
    if (key == QLatin1String("threeD"))
        return QStringLiteral("%1 %2 %3").arg(bar->is3DMode()).arg(pie->is3DMode()).arg(bar->getMarginLeft());
    // The third part is found by searching the style sheet for the exact rule text. A rule that
    // differs in as little as a blank reads as "none" and fails the comparison.
    if (key == QLatin1String("noBackground"))
        return QStringLiteral("%1 %2 %3")
            .arg(bar->isNoBackground())
            .arg(pie->isNoBackground())
            .arg(chart->styleSheet().contains(QLatin1String("ZAVChart QFrame{background-color: transparent; }"))
                     ? QStringLiteral("transparent")
                     : chart->styleSheet().contains(QLatin1String("ZAVChart QFrame{background-color: white; }"))
                     ? QStringLiteral("white")
                     : QStringLiteral("none"));
    if (key == QLatin1String("yOnlyInteger"))
        return bar->isShowYOnlyInteger();
    if (key == QLatin1String("minEntryWidth"))
        return bar->getMinEntryWidth();
    // Limits that are not set are left out, and the fixed order of the keys makes the text
    // independent of the order in a QHash. A minValue is stored under key 0 and a maxValue under
    // key 1, so maxValue="200.5" alone gives "1=200.5" and no limit at all gives an empty string.
    if (key == QLatin1String("limits")) {
        const QHash<int, double> limits = bar->getScaleLimits();
        QStringList out;
        for (int k : {0, 1}) {
            if (limits.contains(k))
                out << QStringLiteral("%1=%2").arg(k).arg(limits.value(k));
        }
        return out.join(QLatin1Char(' '));
    }
    if (key == QLatin1String("scaling"))
        return bar->getScaling();
    if (key == QLatin1String("valueAlign"))
        return bar->getBarValueAlign();
    // The margins are part of this state because the side on which the captions stand decides
    // which margin is the wide one.
    if (key == QLatin1String("descriptionAlign"))
        return QStringLiteral("%1 %2 %3")
            .arg(bar->getBarDescriptionAlign())
            .arg(bar->getMarginTop())
            .arg(bar->getMarginBottom());
    // Pane and button are read together, so a pane that closes while its button stays checked
    // shows up as "0 1".
    if (key == QLatin1String("table"))
        return QStringLiteral("%1 %2")
            .arg(!chart->getTableView()->isHidden())
            .arg(chart->getButton(ZAVChart::TableButton)->isChecked());
    if (key == QLatin1String("headers")) {
        QStringList out;
        for (int c = 0; c < chart->getModel()->columnCount(); ++c) {
            // A column whose header was never set has no item, and the null check skips it. A
            // chart without headers thus gives an empty list although its model has two columns.
            if (QStandardItem *item = chart->getModel()->horizontalHeaderItem(c))
                out << item->text();
        }
        return out;
    }
    if (key == QLatin1String("type")) {
        QWidget *page = chart->getStackedWidget()->currentWidget();
        QString checked;
        // The numbers of all checked type buttons are strung together, so two buttons checked at
        // once give a longer text than the single number the tests expect.
        for (auto b : {ZAVChart::BarButton, ZAVChart::LineButton, ZAVChart::DotButton, ZAVChart::PieButton}) {
            if (chart->getButton(b)->isChecked())
                checked += QString::number(b);
        }
        return QStringLiteral("%1 %2 %3")
            .arg(page == pie ? QStringLiteral("pie") : QStringLiteral("bar"))
            .arg(page == pie ? pie->getChartType() : bar->getChartType())
            .arg(checked);
    }
    return QVariant();
}

// Parses the chart markup inside a SubDisplay and looks the chart up by its name, so the markup
// must carry Name="C". A failed parse gives a null pointer, which the callers check before they
// use the chart. Each caller also keeps its Screen in scope for as long as it works with the
// chart.
ZAVChart *parseChart(Screen &screen, const QString &chart)
{
    if (!screen.parse(QStringLiteral("<SubDisplay>%1</SubDisplay>").arg(chart)))
        return nullptr;
    return screen.find<ZAVChart>(QStringLiteral("C"));
}

// Attributes for calling applyXMLAttributes directly, which lets a test add an entry to a chart
// that is already parsed, shown or resized.
QXmlAttributes entryAttributes(const QList<QPair<QString, QString>> &pairs)
{
    return ScreenTest::attributes(pairs);
}

} // namespace

// Every slot builds its own Screen and chart, so no state passes from one test or data row to the
// next. A slot ending in _data supplies the rows for the slot of the same name without that
// ending.
class TestZAVChart : public QObject
{
    Q_OBJECT

private slots:
    void chartWithoutAttributes();
    void createdWithSessionAndBaseFont();
    void attributes_data();
    void attributes();
    void captions_data();
    void captions();
    void entryCells_data();
    void entryCells();
    void typeSlots_data();
    void typeSlots();
    void toolButtons();
    void pieRefusedAfterNegativeValue();
    void pieShownBeforeTheNegativeValueStays();
    void everyEntryResizesTheTablePane();
    void returnsNothing();
};

// Pins the state of a chart that gets nothing but a name. The rows in attributes_data are read
// against these values: an ignored attribute has to leave its default standing, such as type "bar
// 0" or margin 51.
void TestZAVChart::chartWithoutAttributes()
{
    Screen screen;
    ZAVChart *chart = parseChart(screen, QStringLiteral(R"(<Chart Name="C"/>)"));
    QVERIFY(chart);
    QCOMPARE(chart->getModel()->rowCount(), 0);
    // The columns for caption and value exist before the first entry arrives.
    QCOMPARE(chart->getModel()->columnCount(), 2);
    QCOMPARE(chartState(chart, "headers").toStringList(), QStringList());
    QCOMPARE(chartState(chart, "type").toString(), QStringLiteral("bar 0 %1").arg(ZAVChart::BarButton));
    QCOMPARE(chartState(chart, "table").toString(), QStringLiteral("1 1"));
    QCOMPARE(chartState(chart, "buttons").toBool(), true);
    QCOMPARE(chartState(chart, "threeD").toString(), QStringLiteral("1 1 51"));
    QCOMPARE(chartState(chart, "noBackground").toString(), QStringLiteral("1 1 transparent"));
    QCOMPARE(chartState(chart, "barShowValues").toBool(), true);
    QCOMPARE(chartState(chart, "pieShowValues").toBool(), true);
    QCOMPARE(chartState(chart, "grid").toBool(), true);
    QCOMPARE(chart->focusPolicy(), Qt::NoFocus);
    QCOMPARE(chart->getObjectNodeNames(), QSet<QString>{QStringLiteral("Entry")});

    // Indexed by the number of the button, so the order has to follow ZAVChart::Button from
    // TableButton on. A further button before PieButton needs its own text here, or at() runs past
    // the end.
    const QStringList tips{"PGM3008", "PGM3009", "PGM3010", "PGM3011",
                           "PGM3012", "PGM3013", "PGM3014", "PGM3015"};
    for (int b = ZAVChart::TableButton; b <= ZAVChart::PieButton; ++b) {
        QPushButton *button = chart->getButton(ZAVChart::Button(b));
        QVERIFY(button->isCheckable());
        QVERIFY(button->text().isEmpty());
        // The text names the button in question, since a failure inside the loop would otherwise
        // give only the line.
        QVERIFY2(!button->icon().isNull(), qPrintable(tips.at(b)));
        QCOMPARE(button->toolTip(), tips.at(b));
        QCOMPARE(button->statusTip(), tips.at(b));
        // The buttons up to ThreeDButton are independent switches and all start on. Of the type
        // buttons after them only one can be on, and that is the bar button.
        const bool checked = b <= ZAVChart::ThreeDButton || b == ZAVChart::BarButton;
        QCOMPARE(button->isChecked(), checked);
    }
    QVERIFY(chart->getButton(ZAVChart::GridButton)->isEnabled());
    QVERIFY(chart->getButton(ZAVChart::PieButton)->isEnabled());

    // The views share the chart's model and one selection model with the table.
    QCOMPARE(chart->getPieView()->model(), chart->getModel());
    QCOMPARE(chart->getBarView()->model(), chart->getModel());
    QCOMPARE(chart->getPieView()->selectionModel(), chart->getTableView()->selectionModel());
    QCOMPARE(chart->getBarView()->selectionModel(), chart->getTableView()->selectionModel());
    // Pins the page order of the stack: the pie is page 0 and the bar view page 1, although the
    // bar view is the one shown at the start.
    QCOMPARE(chart->getStackedWidget()->indexOf(chart->getPieView()), 0);
    QCOMPARE(chart->getStackedWidget()->indexOf(chart->getBarView()), 1);
    QCOMPARE(chart->getTableView()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(chart->getTableView()->verticalHeader()->isHidden());
    QVERIFY(!chart->getTableView()->showGrid());
}

// The base font has to be in the settings before the parse, because the chart is created during it
// and is expected to come out with size 13 already.
void TestZAVChart::createdWithSessionAndBaseFont()
{
    Screen screen;
    screen.settings.setBaseFont(QFont(QStringLiteral("DejaVu Sans Mono"), 13));
    ZAVChart *chart = parseChart(screen, QStringLiteral(R"(<Chart Name="C"/>)"));
    QVERIFY(chart);
    QCOMPARE(chart->getSessionID(), QStringLiteral("TESTSESSION"));
    QCOMPARE(chart->font().pointSize(), 13);
    QCOMPARE(chart->getNodeName(), QStringLiteral("Chart"));
}

// Each row holds the attribute text, the chartState key to read and the value expected there. The
// expected column is a QVariant because the keys give bools, ints, strings and a string list.
void TestZAVChart::attributes_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("showValues 0") << R"(showValues="0")" << "barShowValues" << QVariant(false);
    // The attribute reaches the bar view only. This differs from the values button, which switches
    // both views in toolButtons.
    QTest::newRow("showValues 0 leaves the pie labels on") << R"(showValues="0")" << "pieShowValues"
                                                          << QVariant(true);
    QTest::newRow("showvalues 0") << R"(showvalues="0")" << "barShowValues" << QVariant(false);
    // XML names are case-sensitive, so both spellings can stand in one element as two attributes.
    // The mixed-case one decides, whichever comes first: here it is second, in the brightValues
    // row it is first.
    QTest::newRow("showValues wins over showvalues") << R"(showvalues="0" showValues="true")" << "barShowValues"
                                                     << QVariant(true);
    // Only "1" and "true" appear in these rows as switching something on; "yes" is not an error
    // but counts as false.
    QTest::newRow("showValues yes is false") << R"(showValues="yes")" << "barShowValues" << QVariant(false);
    QTest::newRow("brightValues true") << R"(brightValues="true")" << "brightValues" << QVariant(true);
    QTest::newRow("brightvalues 1") << R"(brightvalues="1")" << "brightValues" << QVariant(true);
    QTest::newRow("brightValues wins over brightvalues") << R"(brightValues="0" brightvalues="1")"
                                                         << "brightValues" << QVariant(false);
    QTest::newRow("showGrid 0") << R"(showGrid="0")" << "grid" << QVariant(false);
    QTest::newRow("showgrid false") << R"(showgrid="false")" << "grid" << QVariant(false);
    // The grid button also switches the pie labels, the attribute does not.
    QTest::newRow("showGrid 0 leaves the pie labels on") << R"(showGrid="0")" << "pieShowValues" << QVariant(true);
    QTest::newRow("showButtons 0") << R"(showButtons="0")" << "buttons" << QVariant(false);
    QTest::newRow("showbuttons 0") << R"(showbuttons="0")" << "buttons" << QVariant(false);
    QTest::newRow("showButtons wins over showbuttons") << R"(showButtons="1" showbuttons="0")" << "buttons"
                                                       << QVariant(true);
    QTest::newRow("showFrameTransparent 1") << R"(showFrameTransparent="1")" << "frameTransparent"
                                            << QVariant(true);
    QTest::newRow("show3D 0") << R"(show3D="0")" << "threeD" << QVariant(QStringLiteral("0 0 33"));
    QTest::newRow("show3D true") << R"(show3D="true")" << "threeD" << QVariant(QStringLiteral("1 1 51"));
    QTest::newRow("showNoBG 0") << R"(showNoBG="0")" << "noBackground" << QVariant(QStringLiteral("0 0 white"));
    QTest::newRow("showYOnlyInteger 0") << R"(showYOnlyInteger="0")" << "yOnlyInteger" << QVariant(false);
    QTest::newRow("minEntryWidth 40") << R"(minEntryWidth="40")" << "minEntryWidth" << QVariant(40);
    // The fraction is dropped and not rounded, which would give 13.
    QTest::newRow("minEntryWidth 12.7 is cut") << R"(minEntryWidth="12.7")" << "minEntryWidth" << QVariant(12);
    // Name2 only fills the column with an attribute that has no bearing on the width, so the row
    // reads the default of 25.
    QTest::newRow("minEntryWidth absent") << R"(Name2="x")" << "minEntryWidth" << QVariant(25);
    QTest::newRow("maxValue") << R"(maxValue="200.5")" << "limits" << QVariant(QStringLiteral("1=200.5"));
    // An empty limit sets nothing, whereas the text "-2,5" two rows below is no number and still
    // sets a limit, with the value 0. The two cases must stay apart, because a limit of 0 is an
    // entry in the limits and no limit is not.
    QTest::newRow("maxValue empty") << R"(maxValue="")" << "limits" << QVariant(QString());
    QTest::newRow("minValue") << R"(minValue="-50")" << "limits" << QVariant(QStringLiteral("0=-50"));
    QTest::newRow("minValue with a comma is no number") << R"(minValue="-2,5")" << "limits"
                                                        << QVariant(QStringLiteral("0=0"));
    QTest::newRow("scaling 1") << R"(scaling="1")" << "scaling" << QVariant(1);
    // Only 1 selects the other scaling; 2 ends up as 0.
    QTest::newRow("scaling 2") << R"(scaling="2")" << "scaling" << QVariant(0);
    QTest::newRow("barValueAlign 0") << R"(barValueAlign="0")" << "valueAlign" << QVariant(0);
    QTest::newRow("barValueAlign 2") << R"(barValueAlign="2")" << "valueAlign" << QVariant(2);
    // Values outside 0 to 2 leave the default of 1 standing and are not pulled to the nearest end,
    // which would give 2 here and 0 in the next row.
    QTest::newRow("barValueAlign 3 ignored") << R"(barValueAlign="3")" << "valueAlign" << QVariant(1);
    QTest::newRow("barValueAlign -1 ignored") << R"(barValueAlign="-1")" << "valueAlign" << QVariant(1);
    // The text is alignment, top margin and bottom margin. Value 1 widens both margins to 57, 0
    // only the top one, and the default 2 only the bottom one, so the ignored values below have to
    // give "2 24 57".
    QTest::newRow("barDescriptionAlign 1") << R"(barDescriptionAlign="1")" << "descriptionAlign"
                                           << QVariant(QStringLiteral("1 57 57"));
    QTest::newRow("barDescriptionAlign 0") << R"(barDescriptionAlign="0")" << "descriptionAlign"
                                           << QVariant(QStringLiteral("0 57 24"));
    QTest::newRow("barDescriptionAlign 5 ignored") << R"(barDescriptionAlign="5")" << "descriptionAlign"
                                                   << QVariant(QStringLiteral("2 24 57"));
    QTest::newRow("barDescriptionAlign -1 ignored") << R"(barDescriptionAlign="-1")" << "descriptionAlign"
                                                    << QVariant(QStringLiteral("2 24 57"));
    QTest::newRow("table 0") << R"(table="0")" << "table" << QVariant(QStringLiteral("0 0"));
    QTest::newRow("table true") << R"(table="true")" << "table" << QVariant(QStringLiteral("1 1"));
    // Blanks around the header texts are trimmed.
    QTest::newRow("headers") << R"(textheader=" Name " valueheader="Qty ")" << "headers"
                             << QVariant(QStringList{"Name", "Qty"});
    QTest::newRow("value header alone is the first") << R"(valueheader="Qty")" << "headers"
                                                     << QVariant(QStringList{"Qty"});
    QTest::newRow("type Line") << R"(type="Line")" << "type"
                               << QVariant(QStringLiteral("bar 2 %1").arg(ZAVChart::LineButton));
    QTest::newRow("type Dot") << R"(type="Dot")" << "type"
                              << QVariant(QStringLiteral("bar 3 %1").arg(ZAVChart::DotButton));
    QTest::newRow("type Pie") << R"(type="Pie")" << "type"
                              << QVariant(QStringLiteral("pie 1 %1").arg(ZAVChart::PieButton));
    // The type names are compared with their case, so "pie" is as unknown as "Area" and the chart
    // stays a bar chart.
    QTest::newRow("type pie in lower case") << R"(type="pie")" << "type"
                                            << QVariant(QStringLiteral("bar 0 %1").arg(ZAVChart::BarButton));
    QTest::newRow("type Area unknown") << R"(type="Area")" << "type"
                                       << QVariant(QStringLiteral("bar 0 %1").arg(ZAVChart::BarButton));
}

void TestZAVChart::attributes()
{
    QFETCH(QString, attrs);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    Screen screen;
    ZAVChart *chart = parseChart(screen, QStringLiteral(R"(<Chart Name="C" %1/>)").arg(attrs));
    QVERIFY(chart);
    const QVariant actual = chartState(chart, key);
    QCOMPARE(actual.toString(), expected.toString());
    // A list of two headers has no string form, so the comparison above sees two empty strings for
    // it. This one compares the elements and makes the headers row count.
    QCOMPARE(actual.toStringList(), expected.toStringList());
}

// Each row gives the attributes of one entry, the number of rows it should add and the caption
// after cleaning. Where no row is expected, the caption column is unused.
void TestZAVChart::captions_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("caption");

    QTest::newRow("> removed") << R"(T="A>B>" value="1")" << 1 << "AB";
    // Every lower-case g and the > are taken out and the blank left at the end is trimmed: "gauge
    // >" becomes "aue ", then "aue".
    QTest::newRow("gauge > gives aue") << R"(T="gauge >" value="1")" << 1 << "aue";
    QTest::newRow("allowLowerG keeps gauge") << R"(T="gauge >" allowLowerG="1" value="1")" << 1 << "gauge";
    QTest::newRow("allowLowerG 0 removes") << R"(T="gauge" allowLowerG="0")" << 1 << "aue";
    // Taking out the g gives "  Bi   Gap  ", and collapsing the white space then gives "Bi Gap".
    // The capital G is not touched.
    QTest::newRow("upper-case G stays, white space collapses") << R"(T="  Big   Gap  " value="2")" << 1
                                                              << "Bi Gap";
    QTest::newRow("noEntryIfEmpty without T") << R"(noEntryIfEmpty="1" value="3")" << 0 << "";
    QTest::newRow("noEntryIfEmpty with blank T") << R"(T="   " noEntryIfEmpty="1")" << 0 << "";
    // The caption is not empty as written but only after the removal, so this row holds the order:
    // clean first, then test for empty.
    QTest::newRow("noEntryIfEmpty after removing g") << R"(T="gg>g" noEntryIfEmpty="1")" << 0 << "";
    // Only the value 1 suppresses the row; 2 acts as if the attribute were absent.
    QTest::newRow("noEntryIfEmpty 2 adds the row") << R"(T="" noEntryIfEmpty="2")" << 1 << "";
    QTest::newRow("noEntryIfEmpty with a caption") << R"(T="x" noEntryIfEmpty="1")" << 1 << "x";
    QTest::newRow("without noEntryIfEmpty an empty caption is added") << R"(T="g" allowLowerG="0")" << 1 << "";
}

void TestZAVChart::captions()
{
    QFETCH(QString, entry);
    QFETCH(int, rows);
    QFETCH(QString, caption);

    Screen screen;
    ZAVChart *chart = parseChart(screen, QStringLiteral(R"(<Chart Name="C"><Entry %1/></Chart>)").arg(entry));
    QVERIFY(chart);
    QCOMPARE(chart->getModel()->rowCount(), rows);
    // Without a row there is no cell to read, and the row count above has said all there is.
    if (rows)
        QCOMPARE(chart->getModel()->index(0, 0).data().toString(), caption);
}

// The display, value and toolTip columns all belong to the value cell; the colour is read from the
// caption cell. The history value is expected as the tool tip, which is also where addRow in the
// view tests puts it.
void TestZAVChart::entryCells_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QColor>("color");

    QTest::newRow("all attributes") << R"(T="A" value="12.5" displayValue="12,5 kg" histValue="11" color="#ff8000")"
                                    << "12,5 kg" << "12.5" << "11" << QColor(255, 128, 0);
    QTest::newRow("display value defaults to the value") << R"(T="A" value="7" color="steelblue")" << "7" << "7"
                                                         << "" << QColor(70, 130, 180);
    // An empty displayValue counts as a missing one, so the value itself is shown. Without a color
    // attribute the colour is invalid.
    QTest::newRow("empty display value") << R"(T="A" value="7" displayValue="")" << "7" << "7" << "" << QColor();
    // The value "x" is no number, yet it is kept as text in both roles; making sense of it is left
    // to the views.
    QTest::newRow("unknown colour stays invalid") << R"(T="A" value="x" color="nocolour")" << "x" << "x" << ""
                                                  << QColor();
}

void TestZAVChart::entryCells()
{
    QFETCH(QString, entry);

    Screen screen;
    ZAVChart *chart = parseChart(screen, QStringLiteral(R"(<Chart Name="C"><Entry %1/></Chart>)").arg(entry));
    QVERIFY(chart);
    QStandardItemModel *model = chart->getModel();
    // Checked first, because index(0, 1) of an empty model is invalid and its data would read as
    // empty strings.
    QCOMPARE(model->rowCount(), 1);
    QTEST(model->index(0, 1).data().toString(), "display");
    QTEST(model->index(0, 1).data(ZAVDataItemRoles::ChartValueRole).toString(), "value");
    QTEST(model->index(0, 1).data(Qt::ToolTipRole).toString(), "toolTip");
    QCOMPARE(model->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QTEST(qvariant_cast<QColor>(model->index(0, 0).data(Qt::DecorationRole)), "color");
    // Pins the number of the role, so a role put in front of it does not pass unnoticed.
    QCOMPARE(ZAVDataItemRoles::ChartValueRole, Qt::UserRole + 1);
}

// The types are set one after the other on the same chart, and only the final state is compared.
void TestZAVChart::typeSlots_data()
{
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Line") << QStringList{"Line"} << QStringLiteral("bar 2 %1").arg(ZAVChart::LineButton);
    QTest::newRow("Pie then Bar") << QStringList{"Pie", "Bar"} << QStringLiteral("bar 0 %1").arg(ZAVChart::BarButton);
    // An unknown type given to setType leaves the current one alone: the chart stays on dots and
    // does not fall back to bars.
    QTest::newRow("Dot then LINE") << QStringList{"Dot", "LINE"} << QStringLiteral("bar 3 %1").arg(ZAVChart::DotButton);
    QTest::newRow("Line then Pie") << QStringList{"Line", "Pie"} << QStringLiteral("pie 1 %1").arg(ZAVChart::PieButton);
}

void TestZAVChart::typeSlots()
{
    QFETCH(QStringList, types);
    Screen screen;
    ZAVChart *chart = parseChart(screen, QStringLiteral(R"(<Chart Name="C"><Entry T="A" value="4"/></Chart>)"));
    QVERIFY(chart);
    for (const QString &type : types)
        chart->setType(type);
    QTEST(chartState(chart, "type").toString(), "expected");
}

// One chart goes through a chain of clicks, and each check builds on the state the clicks before
// it left behind. A click added or removed in the middle shifts the meaning of those that follow,
// since a toggle depends on where it starts.
void TestZAVChart::toolButtons()
{
    Screen screen;
    ZAVChart *chart =
        parseChart(screen, QStringLiteral(R"(<Chart Name="C" showValues="0"><Entry T="A" value="4"/></Chart>)"));
    QVERIFY(chart);
    // The clicks need buttons that are laid out and on screen, so the window gets a size and is
    // exposed before the first one.
    chart->window()->resize(800, 500);
    chart->resize(700, 400);
    chart->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(chart->window(), ZavTest::hangBoundMs()));

    QTest::mouseClick(chart->getButton(ZAVChart::LineButton), Qt::LeftButton);
    QCOMPARE(chartState(chart, "type").toString(), QStringLiteral("bar 2 %1").arg(ZAVChart::LineButton));
    QTest::mouseClick(chart->getButton(ZAVChart::PieButton), Qt::LeftButton);
    QCOMPARE(chartState(chart, "type").toString(), QStringLiteral("pie 1 %1").arg(ZAVChart::PieButton));
    // The grid button is off limits while the pie is shown and comes back with the next type of
    // the bar view.
    QVERIFY(!chart->getButton(ZAVChart::GridButton)->isEnabled());
    QTest::mouseClick(chart->getButton(ZAVChart::DotButton), Qt::LeftButton);
    QCOMPARE(chartState(chart, "type").toString(), QStringLiteral("bar 3 %1").arg(ZAVChart::DotButton));
    QVERIFY(chart->getButton(ZAVChart::GridButton)->isEnabled());

    // The grid button switches the bar view's grid and the pie view's labels.
    QTest::mouseClick(chart->getButton(ZAVChart::GridButton), Qt::LeftButton);
    QVERIFY(!chart->getBarView()->isGridShown());
    QVERIFY(!chart->getPieView()->isShowValues());
    QTest::mouseClick(chart->getButton(ZAVChart::GridButton), Qt::LeftButton);
    QVERIFY(chart->getBarView()->isGridShown());
    QVERIFY(chart->getPieView()->isShowValues());

    // The values button: the bar view followed the attribute until now.
    QVERIFY(!chart->getBarView()->isShowValues());
    QTest::mouseClick(chart->getButton(ZAVChart::ValuesButton), Qt::LeftButton);
    // The attribute had switched only the bar labels off, so the two views differed. The first
    // click switches off: the bar stays as it was and the pie follows. The second click then
    // switches both on together.
    QVERIFY(!chart->getBarView()->isShowValues());
    QVERIFY(!chart->getPieView()->isShowValues());
    QTest::mouseClick(chart->getButton(ZAVChart::ValuesButton), Qt::LeftButton);
    QVERIFY(chart->getBarView()->isShowValues());
    QVERIFY(chart->getPieView()->isShowValues());

    // 3-D off and on: the pie labels follow the values button; the bar's margin comes back.
    QTest::mouseClick(chart->getButton(ZAVChart::ValuesButton), Qt::LeftButton);
    // The values button is off at this point. Leaving 3-D must not bring the pie labels back.
    QTest::mouseClick(chart->getButton(ZAVChart::ThreeDButton), Qt::LeftButton);
    QCOMPARE(chartState(chart, "threeD").toString(), QStringLiteral("0 0 33"));
    QVERIFY(!chart->getPieView()->isShowValues());
    QTest::mouseClick(chart->getButton(ZAVChart::ThreeDButton), Qt::LeftButton);
    QCOMPARE(chartState(chart, "threeD").toString(), QStringLiteral("1 1 51"));

    QTest::mouseClick(chart->getButton(ZAVChart::TableButton), Qt::LeftButton);
    QCOMPARE(chartState(chart, "table").toString(), QStringLiteral("0 0"));
    QTest::mouseClick(chart->getButton(ZAVChart::TableButton), Qt::LeftButton);
    QCOMPARE(chartState(chart, "table").toString(), QStringLiteral("1 1"));

    // From here on the methods are called directly, without a button.
    chart->showButtonBar(false);
    QVERIFY(chart->getButtonFrame()->isHidden());
    chart->setShowNoBackground(false);
    QCOMPARE(chartState(chart, "noBackground").toString(), QStringLiteral("0 0 white"));
}

// With a negative entry in the model neither setType nor showPieChart may bring up the pie, and
// the chart keeps the type it had, here the line chart from the markup.
void TestZAVChart::pieRefusedAfterNegativeValue()
{
    Screen screen;
    ZAVChart *chart = parseChart(screen, QStringLiteral(R"(<Chart Name="C" type="Line">)"
                                                        R"(<Entry T="A" value="50"/><Entry T="B" value="-10"/>)"
                                                        R"(<Entry T="C" value="5"/></Chart>)"));
    QVERIFY(chart);
    QCOMPARE(chart->getModel()->rowCount(), 3);
    QVERIFY(chart->getPieView()->hasNegativeValues());
    QVERIFY(!chart->getButton(ZAVChart::PieButton)->isEnabled());
    chart->setType(QStringLiteral("Pie"));
    QCOMPARE(chartState(chart, "type").toString(), QStringLiteral("bar 2 %1").arg(ZAVChart::LineButton));
    // Switching types keeps the pie button disabled.
    chart->setType(QStringLiteral("Bar"));
    chart->showPieChart();
    chart->setType(QStringLiteral("Dot"));
    QVERIFY(!chart->getButton(ZAVChart::PieButton)->isEnabled());
    // Only values above 0 go into the pie: 50 + 5 = 55, with the -10 left out and not subtracted.
    QCOMPARE(chart->getPieView()->getTotal(), 55.0);
}

// The other order of events: the pie is already on screen when the negative value comes in. Its
// button is disabled, but the page is not switched, so a checked and disabled button is a valid
// state.
void TestZAVChart::pieShownBeforeTheNegativeValueStays()
{
    Screen screen;
    ZAVChart *chart =
        parseChart(screen, QStringLiteral(R"(<Chart Name="C" type="Pie"><Entry T="A" value="50"/></Chart>)"));
    QVERIFY(chart);
    QVERIFY(chart->getButton(ZAVChart::PieButton)->isEnabled());
    chart->applyXMLAttributes(QStringLiteral("Entry"), entryAttributes({{"T", "B"}, {"value", "-1"}}), nullptr, QString());
    QVERIFY(!chart->getButton(ZAVChart::PieButton)->isEnabled());
    QCOMPARE(chartState(chart, "type").toString(), QStringLiteral("pie 1 %1").arg(ZAVChart::PieButton));
}

// Sets the splitter by hand and watches the table pane, which is its first widget. An entry that
// adds a row moves the pane back; a suppressed entry and a foreign element do not add rows, and
// the suppressed one leaves the splitter alone.
void TestZAVChart::everyEntryResizesTheTablePane()
{
    Screen screen;
    ZAVChart *chart = parseChart(screen, QStringLiteral(R"(<Chart Name="C"><Entry T="A" value="1"/></Chart>)"));
    QVERIFY(chart);
    chart->window()->resize(1100, 500);
    chart->resize(1000, 400);
    chart->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(chart->window(), ZavTest::hangBoundMs()));
    QSplitter *splitter = chart->getSplitter();
    // Summed from the splitter itself, because its handle takes part of the chart's width.
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    splitter->setSizes({80, total - 80});
    // Read back and not taken as 80, since a splitter may adjust the sizes it is given. The later
    // check for an untouched pane compares with this value.
    const int dragged = splitter->sizes().value(0);
    QVERIFY(dragged < 100);

    chart->applyXMLAttributes(QStringLiteral("Entry"), entryAttributes({{"T", "B"}, {"value", "2"}}), nullptr, QString());
    QCOMPARE(chart->getModel()->rowCount(), 2);
    // The bounds of under 100 before and over 150 after keep the two positions apart without
    // fixing the exact width.
    QVERIFY2(splitter->sizes().value(0) > 150, qPrintable(QString::number(splitter->sizes().value(0))));
    // An entry that is not added leaves the pane where the user put it.
    splitter->setSizes({80, total - 80});
    // Without a T the caption is empty, and noEntryIfEmpty then suppresses the row.
    chart->applyXMLAttributes(QStringLiteral("Entry"), entryAttributes({{"noEntryIfEmpty", "1"}}), nullptr, QString());
    QCOMPARE(splitter->sizes().value(0), dragged);
    // Other child elements are not the chart's.
    chart->applyXMLAttributes(QStringLiteral("Item"), entryAttributes({{"T", "X"}, {"value", "3"}}), nullptr, QString());
    QCOMPARE(chart->getModel()->rowCount(), 2);
}

// A chart only displays data. Asked for its share of the outgoing data it reports success, but
// adds no child node and no error, even with an entry in the model.
void TestZAVChart::returnsNothing()
{
    Screen screen;
    ZAVChart *chart = parseChart(screen, QStringLiteral(R"(<Chart Name="C"><Entry T="A" value="1"/></Chart>)"));
    QVERIFY(chart);
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    QVERIFY(chart->appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QVERIFY(node.firstChild().isNull());
    QVERIFY(errors.isEmpty());
}

QTEST_MAIN(TestZAVChart)
#include "tst_zavchart.moc"
