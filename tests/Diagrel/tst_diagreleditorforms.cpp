// The chart editor on a real display: the series settings block (rows per series class, the
// column lists of a table), every field change written back as edits of the screen description,
// and the series kind changes that rebuild the display. A description recorder stands for the
// dynamic display: it applies the edits to its DOM and rebuilds the screen from it on a refresh;
// after each change the DOM, parsed again on its own, must give the same chart.
#include "diagreltestsupport.h"

#include "descriptionrecorder.h"
#include "diagreldialogs.h"
#include "diagreleditor.h"
#include "proxyforabstractseries.h"
#include "zavareaseries.h"
#include "zavbarseries.h"
#include "zavdynamicpanel.h"
#include "zavpieseries.h"
#include "zavxyseries.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTranslator>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtTest>

using namespace QtCharts;
using ChartTest::Column;

namespace {

// Keeps the labels independent of installed languages. A null QString from a translator tells Qt
// to ask the next one and finally to use the source text, so an id such as PGM4042 shows up
// unchanged on the form and the tests can compare it.
class IdTranslator : public QTranslator
{
public:
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        // This id needs a real text because the code fills a number into it: for source column 3,
        // which has no header, "Column %1" becomes "Column 3". The bare id has no place marker for
        // the number.
        if (qstrcmp(sourceText, "PGM4179") == 0)
            return QStringLiteral("Column %1");
        return QString();
    }
    // A QTranslator with no loaded file counts as empty, and installTranslator() then returns
    // false and sends no language change event. The override makes this one count as filled.
    bool isEmpty() const override { return false; }
};

// Sections of the table's proxy (the key column gives none): 0 row number, 1 CAT (text), 2 A,
// 3 B (no header, source column 3), 4 the whole cell of P and Q, 5 P, 6 Q.
QString table()
{
    // The last cell of a row holds two fields, split by the same bar as the P|Q field name: "2|3"
    // gives P = 2 and Q = 3. This one source column therefore yields the three sections 4, 5 and
    // 6.
    const QList<QStringList> rows{{"k1", "x", "5", "1", "2|3"}, {"k2", "y", "7", "2", "4|5"}, {"k3", "z", "9", "3", "6|7"}};
    return ChartTest::tableXml({{QStringLiteral("KEY"), 8, QStringLiteral("Key")},
                                {QStringLiteral("CAT"), 8, QStringLiteral("Category")},
                                {QStringLiteral("A"), 4, QStringLiteral("Apples")},
                                {QStringLiteral("B"), 4, QString()},
                                {QStringLiteral("P|Q"), 4, QStringLiteral("Pair")}},
                               rows);
}

// The starting series of the tests. In all four the main value column is A, section 2 of table();
// X is the row number (section 0) or CAT (section 1). None has a T attribute, so they start
// without a title of their own.
const QString kLine = QStringLiteral(R"(<DIAGREL:XYSeries Name="S1" dataModel="T" seriesType="line" X="#NUMERIC#" Y="A"/>)");
const QString kBar = QStringLiteral(R"(<DIAGREL:BarSeries Name="S2" dataModel="T" seriesType="bar" X="CAT" YY="A"/>)");
const QString kPie = QStringLiteral(R"(<DIAGREL:PieSeries Name="S3" dataModel="T" X="CAT" Y="A"/>)");
const QString kArea = QStringLiteral(R"(<DIAGREL:AreaSeries Name="S4" dataModel="T" X="#NUMERIC#" Y="A" YL="B"/>)");

QString elementText(const QDomElement &element)
{
    QString text;
    QTextStream stream(&text);
    // An indent of -1 makes QDomElement::save() add no whitespace of its own, so the text can be
    // put into another display as it is.
    element.save(stream, -1);
    return text;
}

// What a chart shows, in one text: the chart's settings and per series its kind, title and
// sections and the settings of its class.
QString signature(ZAVDiagrel *chart)
{
    if (!chart)
        return QStringLiteral("<no chart>");
    QStringList parts;
    QChart *kit = chart->getChart();
    parts << QStringLiteral("title=") + kit->title()
          << QStringLiteral("legend=%1/%2").arg(kit->legend()->isVisible()).arg(int(kit->legend()->alignment()))
          << QStringLiteral("animation=%1").arg(int(kit->animationOptions()))
          << QStringLiteral("mode=") + chart->getSeriesDisplayMode();
    for (ZAVAbstractSeries *series : chart->indexSeries()) {
        // The title is read only if the series has one of its own, and "-" stands for none. A
        // description that has wrongly stored the default name as T therefore gives a different
        // text than one without T.
        QString text = QStringLiteral("%1 kind=%2 title=%3 x=%4 y=%5")
                           .arg(series->objectName())
                           .arg(series->getSeriesType())
                           .arg(series->hasTitle() ? series->getTitle() : QStringLiteral("-"))
                           .arg(series->getXSection())
                           .arg(series->getYSection());
        // Adds the settings that only one class has. A bar lists its value sections in their
        // order, so kBar gives "values=2" and a bar with YY="A,B" gives "values=2,3".
        if (auto *bar = qobject_cast<ZAVBarSeries *>(series)) {
            QStringList values;
            for (int value : bar->getValueSections())
                values << QString::number(value);
            text += QStringLiteral(" values=%1 group=%2 labels=%3")
                        .arg(values.join(QLatin1Char(',')))
                        .arg(bar->isGrouping())
                        .arg(bar->isLabelsVisible());
        } else if (auto *pie = qobject_cast<ZAVPieSeries *>(series)) {
            text += QStringLiteral(" slices=%1 labels=%2").arg(pie->getSliceDisplayMode()).arg(pie->getSliceLabelMode());
        } else if (auto *xy = qobject_cast<ZAVXYSeries *>(series)) {
            text += QStringLiteral(" callout=%1").arg(xy->isCallout());
        } else if (auto *area = qobject_cast<ZAVAreaSeries *>(series)) {
            text += QStringLiteral(" lower=%1").arg(area->getLowerSection());
        }
        parts << text;
    }
    return parts.join(QLatin1String("; "));
}

// The table and a dynamic panel holding the editor of chart "C" with the given series; the
// recorder keeps the panel's part of the display as its description.
struct EditorScreen
{
    explicit EditorScreen(const QString &series,
                          const QString &chartAttributes = QStringLiteral("seriesDisplayMode=\"Combobox\""),
                          const QString &moreTables = QString())
        : tables(table() + moreTables)
    {
        const QString panelXml = QStringLiteral("<DynamicPanel Name=\"DP\"><DIAGREL:DiagrelEditor Name=\"E\" "
                                                "dataModel=\"T\"><DIAGREL:Diagrel Name=\"C\" %1>%2</DIAGREL:Diagrel>"
                                                "</DIAGREL:DiagrelEditor></DynamicPanel>")
                                     .arg(chartAttributes, series);
        // The arg() call with two strings fills both places in one pass, so a percent sign
        // followed by a digit inside the table text is not taken for a place marker.
        built = screen.screen.parse(
            QStringLiteral("<SubDisplay Name=\"D\" xmlns:DIAGREL=\"urn:diagrel\">%1%2</SubDisplay>").arg(tables, panelXml));
        panel = screen.find<ZAVDynamicPanel>(QStringLiteral("DP"));
        editor = screen.find<DiagrelEditor>(QStringLiteral("E"));
        if (!panel || !editor)
            return;
        recorder.reset(new ZavTest::DescriptionRecorder(panel));
        // The description has no tables in it; reparsedSignature() puts them back in front of the
        // panel.
        recorder->setDescription(
            QStringLiteral("<SubDisplay Name=\"D\" xmlns:DIAGREL=\"urn:diagrel\">%1</SubDisplay>").arg(panelXml));
        // The recorder gets the parser of the shown screen, so that a refresh works on the objects
        // that are already there instead of on a second display.
        recorder->setParser(&screen.screen.parser);
    }

    // Null if the editor was not built or has been deleted, which signature() turns into "<no
    // chart>". Ask again after a rebuild rather than keeping the pointer.
    ZAVDiagrel *chart() const { return editor ? editor->getChart() : nullptr; }

    // The recorder's description parsed on its own, with the same table.
    QString reparsedSignature() const
    {
        // A second screen with its own parser and objects: nothing the running editor keeps in
        // memory can reach it, so a setting that was changed on the chart but not written to the
        // DOM shows up as a difference.
        ChartTest::ChartScreen again;
        const QDomElement panelElement =
            recorder->document.documentElement().firstChildElement(QStringLiteral("DynamicPanel"));
        // The saved element is just the panel, so it is wrapped again in a display with the tables
        // its series bind to. The text returned on a failed parse equals no signature, so the
        // comparison fails with a readable reason.
        if (!again.screen.parse(
                QStringLiteral("<SubDisplay Name=\"D\" xmlns:DIAGREL=\"urn:diagrel\">%1%2</SubDisplay>")
                    .arg(tables, elementText(panelElement))))
            return QStringLiteral("<no parse>");
        return signature(again.find<ZAVDiagrel>(QStringLiteral("C")));
    }

    // Declared before the other members and built first; the constructor body already needs it,
    // and reparsedSignature() uses the same text later.
    const QString tables;
    ChartTest::ChartScreen screen;
    bool built = false;
    ZAVDynamicPanel *panel = nullptr;
    // A QPointer, so that it turns null if a rebuild deletes the editor, instead of pointing to
    // freed memory.
    QPointer<DiagrelEditor> editor;
    // Declared after screen and therefore destroyed before it, as the recorder was given the panel
    // and the parser that belong to that screen.
    std::unique_ptr<ZavTest::DescriptionRecorder> recorder;
};

// The entries in row order. Hidden rows are included, because they stay in the model; see
// rowHidden().
QStringList texts(QComboBox *field)
{
    QStringList out;
    for (int i = 0; i < field->count(); ++i)
        out << field->itemText(i);
    return out;
}

// The rows of the series block: a row's label text, or the caption's object name.
QStringList rowsOf(DiagrelEditor *editor)
{
    QFormLayout *form = editor->getSeriesFormLayout();
    QStringList rows;
    for (int row = 0; row < form->rowCount(); ++row) {
        // A caption spans both columns of the form and has no label item. It is listed by object
        // name, which tells it apart from the label texts of the ordinary rows.
        if (QLayoutItem *span = form->itemAt(row, QFormLayout::SpanningRole)) {
            rows << span->widget()->objectName();
            continue;
        }
        QLayoutItem *label = form->itemAt(row, QFormLayout::LabelRole);
        // A row without a label gives an empty string instead of being skipped, so that the list
        // keeps one entry per form row.
        rows << (label ? qobject_cast<QLabel *>(label->widget())->text() : QString());
    }
    return rows;
}

// A row is hidden by giving its item no flags, so it cannot be chosen, and a size hint of 0 x 0,
// so it takes no room in the popup. Both must hold. The row itself stays, which keeps the indexes
// of the rows after it.
bool rowHidden(QComboBox *field, int row)
{
    auto *model = qobject_cast<QStandardItemModel *>(field->model());
    QStandardItem *item = model ? model->item(row) : nullptr;
    return item && item->flags() == Qt::NoItemFlags && item->sizeHint() == QSize(0, 0);
}

// Ticks a row the way a click does: the item reports the change through the model's itemChanged()
// signal. Setting the state it already has sends no signal, so a step has to change the tick
// really. The row must exist.
void setChecked(QStandardItemModel *list, int row, bool checked)
{
    list->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace

// Each test builds its own screen, so an edit made in one is not seen by the next; what they share
// is the translator. A slot ending in _data fills the table from which the slot of the same name
// is run, once per row.
class TestDiagrelEditorForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsPerClass_data();
    void rowsPerClass();
    void columnLists();
    void columnListsBuiltOnce();
    void popupShowsTenRows();
    void fieldsLoaded();
    void legendBottomLeftShownAsBottom();
    void writeBack_data();
    void writeBack();
    void rebuildKeepsTheEditor();
    void addSeriesRebuilds();
    void lineToSplineInPlace();
    void lineToPieReplaces();
    void barKinds_data();
    void barKinds();

private:
    // A member because installTranslator() does not take ownership: the translator has to live as
    // long as the tests create editors.
    IdTranslator mTranslator;
};

void TestDiagrelEditorForms::initTestCase()
{
    ChartTest::plugin();
    // Installed before the first editor is built, since labels take their text when they are
    // created or filled.
    QCoreApplication::installTranslator(&mTranslator);
}

void TestDiagrelEditorForms::rowsPerClass_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<QStringList>("rows");

    // The two rows that open the block for each series class; the rows of the class follow.
    const QStringList head{"PGM4042:", "PGM4040:"};
    const QString data = QStringLiteral("DiagrelEditorLabelData");
    const QString view = QStringLiteral("DiagrelEditorLabelView");
    QTest::newRow("bar") << kBar
                         << head + QStringList{"PGM2786:", "PGM4066:", "PGM4067:", data, "PGM4056:", "PGM4057:", view,
                                               "PGM2707:", "PGM4054:"};
    // The pie uses PGM4054: for the X section and again for the slice display.
    QTest::newRow("pie") << kPie
                         << head + QStringList{data, "PGM4054:", "PGM3018", view, "PGM4054:", "PGM4055:"};
    QTest::newRow("xy") << kLine << head + QStringList{data, "PGM4056:", "PGM4057:", view, "PGM4058:"};
    QTest::newRow("area without view caption") << kArea
                                               << head + QStringList{data, "PGM4056:", "PGM4059:", "PGM4060:"};
}

void TestDiagrelEditorForms::rowsPerClass()
{
    QFETCH(QString, series);
    QFETCH(QStringList, rows);
    EditorScreen s(series);
    QVERIFY(s.built && s.editor);
    QCOMPARE(rowsOf(s.editor), rows);
    // Only the fields in rows are shown.
    QFormLayout *form = s.editor->getSeriesFormLayout();
    // Counts the widgets themselves, since a field left over from another class could lie on the
    // form's parent without having a row in the layout.
    int shown = 0;
    // Direct children only: the inner parts of a combo box are widgets too and would spoil the
    // count.
    for (QWidget *field : s.editor->getSeriesFormLayout()->parentWidget()->findChildren<QWidget *>(
             QString(), Qt::FindDirectChildrenOnly)) {
        // Asks whether the field would show if its parent were shown, so the result does not
        // depend on the window being open.
        if (field->isVisibleTo(form->parentWidget()))
            ++shown;
    }
    // An ordinary row has two widgets, label and field, and a caption has one. The bar has 11 rows
    // with 2 captions, so 2 * 11 - 2 = 20 widgets; the area has 6 rows with one caption, so 11.
    QCOMPARE(shown, 2 * rows.size() - rows.count(QStringLiteral("DiagrelEditorLabelData"))
                        - rows.count(QStringLiteral("DiagrelEditorLabelView")));
    // Opening the form again rebuilds the rows, never adds to them.
    s.editor->createFields(0);
    QCOMPARE(rowsOf(s.editor), rows);
}

void TestDiagrelEditorForms::columnLists()
{
    EditorScreen s(kBar);
    QVERIFY(s.editor);
    QComboBox *x = s.editor->getXSectionField();
    // The position in this list is the section number: 0 the row number, 1 Category, up to 6 for
    // the second field of Pair. "Column 3" is the column without a header.
    const QStringList all{"PGM4176", "Category", "Apples", "Column 3", "Pair", "Pair : 1", "Pair : 2"};
    QCOMPARE(texts(x), all);
    // The row number can be an X but not a value, so the Y and lower lists start one section
    // later: their row r is section r + 1. The test steps elsewhere count on this, "y 1" being
    // section 2.
    QCOMPARE(texts(s.editor->getYSectionField()), all.mid(1));
    QCOMPARE(texts(s.editor->getLowerSectionField()), all.mid(1));
    QStandardItemModel *values = s.editor->getValueSectionList();
    // The value list keeps an entry for the row number, so unlike in the Y list its row equals the
    // section number.
    QCOMPARE(values->rowCount(), all.size());
    // Text columns cannot be values but keep their rows, so that rows and columns stay aligned.
    for (int column = 1; column <= 4; ++column) {
        const bool text = column == 1;
        QCOMPARE(rowHidden(s.editor->getYSectionField(), column - 1), text);
        QCOMPARE(rowHidden(s.editor->getLowerSectionField(), column - 1), text);
        QCOMPARE(values->item(column)->isEnabled(), !text);
        QCOMPARE(values->item(column)->text(), all.at(column));
        QVERIFY(!rowHidden(x, column));
        // The section is stored with the entry, so code that reads the choice takes it from the
        // item data and not from the row: row 1 of the Y list holds 2.
        QCOMPARE(s.editor->getYSectionField()->itemData(column - 1).toInt(), column);
    }
    // The value list shows the bar's value column in its summary.
    QCOMPARE(values->item(2)->checkState(), Qt::Checked);
    QCOMPARE(s.editor->getValueSectionsField()->currentText(), QStringLiteral("Apples"));
    QCOMPARE(s.editor->getValueSectionsField()->toolTip(), QStringLiteral("Apples"));
}

void TestDiagrelEditorForms::columnListsBuiltOnce()
{
    // A second series bound to another table still shows the first one's columns.
    const QString other = ChartTest::tableXml(
        {{QStringLiteral("K"), 8, QStringLiteral("Key")}, {QStringLiteral("Z"), 4, QStringLiteral("Zeta")}},
        {{"a", "1"}, {"b", "2"}})
                              .replace(QLatin1String("Name=\"T\""), QLatin1String("Name=\"T2\""));
    // The second table goes in through moreTables, renamed to T2 above because tableXml() calls it
    // T. It stands before the panel and is kept for parsing the description again.
    EditorScreen s(kLine + QStringLiteral(R"(<DIAGREL:XYSeries Name="S5" dataModel="T2" X="#NUMERIC#" Y="Z"/>)"),
                   QStringLiteral("seriesDisplayMode=\"Combobox\""), other);
    QVERIFY(s.editor);
    const QStringList before = texts(s.editor->getXSectionField());
    QCOMPARE(before.size(), 7);
    s.editor->getSeriesChooser()->setCurrentIndex(1);
    QCOMPARE(s.editor->currentSeries()->objectName(), QStringLiteral("S5"));
    QCOMPARE(texts(s.editor->getXSectionField()), before);
    // The proxy of S5 has just two sections, the row number and Zeta, while the lists still show
    // seven entries. This proves that the lists really were not filled from the second table.
    QCOMPARE(s.editor->currentSeries()->getProxyModel()->columnCount(), 2);
}

void TestDiagrelEditorForms::popupShowsTenRows()
{
    QList<Column> columns;
    QStringList row;
    // The first column is the key, which gives no section.
    for (int i = 0; i <= 15; ++i) {
        columns << Column{QStringLiteral("V%1").arg(i), 4, QStringLiteral("Value %1").arg(i)};
        row << QString::number(i);
    }
    ChartTest::ChartScreen screen;
    QVERIFY(screen.screen.parse(
        QStringLiteral("<SubDisplay xmlns:DIAGREL=\"urn:diagrel\">%1<DynamicPanel Name=\"DP\"><DIAGREL:DiagrelEditor "
                       "Name=\"E\"><DIAGREL:Diagrel Name=\"C\" seriesDisplayMode=\"Combobox\"><DIAGREL:XYSeries "
                       "Name=\"S\" dataModel=\"T\" X=\"#NUMERIC#\" Y=\"V1\"/></DIAGREL:Diagrel></DIAGREL:DiagrelEditor>"
                       "</DynamicPanel></SubDisplay>")
            .arg(ChartTest::tableXml(columns, {row, row}))));
    auto *editor = screen.find<DiagrelEditor>(QStringLiteral("E"));
    QVERIFY(editor);
    QComboBox *y = editor->getYSectionField();
    QCOMPARE(y->count(), 15);
    auto *view = qobject_cast<QListView *>(y->view());
    QVERIFY(view);
    // Row 0 stands for all rows. It must not be a hidden one, whose size hint is 0 x 0; with
    // table() the first Y row would be the hidden CAT.
    const int rowHeight = view->sizeHintForRow(0) + 2 * view->spacing();
    QVERIFY(rowHeight > 0);
    const QMargins margins = view->contentsMargins();
    QCOMPARE(view->maximumHeight(), 10 * rowHeight + margins.top() + margins.bottom());
    // Equal minimum and maximum fix the height, so the popup neither shrinks nor grows.
    QCOMPARE(view->minimumHeight(), view->maximumHeight());
}

void TestDiagrelEditorForms::fieldsLoaded()
{
    EditorScreen s(kPie + QStringLiteral(R"(<DIAGREL:BarSeries Name="S6" dataModel="T" seriesType="horizontalpercent" )"
                                         R"(X="CAT" YY="A,B" group="1" labels="1" T="Mine"/>)"),
                   QStringLiteral(R"(seriesDisplayMode="Combobox" animation="all")"));
    QVERIFY(s.editor);
    QCOMPARE(s.editor->getAnimationField()->currentData().toString(), QStringLiteral("all"));
    // The pie: no title of its own, the default name as placeholder.
    QCOMPARE(s.editor->getSeriesTypeField()->currentData().toInt(), int(ZAVAbstractSeries::PieSeries));
    QCOMPARE(s.editor->getDescriptionField()->text(), QString());
    // "Apples" is the header of the pie's Y column. It may appear as placeholder only: as text it
    // would look like a title of the series' own.
    QCOMPARE(s.editor->getDescriptionField()->placeholderText(), QStringLiteral("Apples"));
    // The X list starts at section 0, so CAT is at index 1; the Y list starts at section 1, so for
    // A the item data is checked, which is 2.
    QCOMPARE(s.editor->getXSectionField()->currentIndex(), 1);
    QCOMPARE(s.editor->getYSectionField()->currentData().toInt(), 2);
    QCOMPARE(s.editor->getOrientationField()->currentData().toString(), QStringLiteral("V"));
    QVERIFY(!s.editor->getOrientationField()->isEnabled());

    // Drops what building the screen has recorded, so that the next comparison sees the chooser's
    // effect alone. Filling the fields changes them and sends their signals, which must not be
    // taken for edits by the user.
    s.recorder->changes.clear();
    s.editor->getSeriesChooser()->setCurrentIndex(1);
    // Loading the bar's form wrote only the start index.
    QCOMPARE(s.recorder->changes, QStringList{"E:startIndex=1"});
    QCOMPARE(s.editor->getSeriesTypeField()->currentData().toInt(), int(ZAVAbstractSeries::BarSeries));
    QCOMPARE(s.editor->getDescriptionField()->text(), QStringLiteral("Mine"));
    QVERIFY(s.editor->getHorizontalBox()->isChecked());
    // "horizontalpercent" is split over two boxes. Percent and stacked exclude each other on
    // loading, so the stacked box stays empty.
    QVERIFY(s.editor->getPercentBox()->isChecked());
    QVERIFY(!s.editor->getStackedBox()->isChecked());
    QVERIFY(s.editor->getGroupingBox()->isChecked());
    QVERIFY(s.editor->getLabelsBox()->isChecked());
    QCOMPARE(s.editor->getValueSectionsField()->currentText(), QStringLiteral("Apples, Column 3"));
}

void TestDiagrelEditorForms::legendBottomLeftShownAsBottom()
{
    EditorScreen s(kLine);
    QVERIFY(s.editor);
    s.chart()->getChart()->legend()->setVisible(true);
    // Two flags at once equal neither plain bottom nor plain left, so a search for the exact value
    // would find no entry. Reloading the form must still settle on one.
    s.chart()->getChart()->legend()->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    s.editor->createFields(0);
    QCOMPARE(s.editor->getLegendField()->currentData().toString(), QStringLiteral("bottom"));
}

void TestDiagrelEditorForms::writeBack_data()
{
    QTest::addColumn<QString>("series");
    // Steps are separated by "|" and carried out in turn; a step is a field, a value and, for the
    // check lists, 1 or 0 for the tick. "value 3 1" ticks row 3 of the value list. The recorded
    // edits have to match in number and order.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("changes");

    // When X is written as a field name, the attributes that give it as a number have to go, or
    // the description would hold two answers. The %1 is the series name, filled in by withName().
    const QStringList dropX{"unset %1:axisXSection", "unset %1:labelSection", "unset %1:xSection"};
    auto withName = [](const QStringList &lines, const QString &name) {
        QStringList out;
        for (const QString &line : lines)
            out << line.arg(name);
        return out;
    };

    // The second step ends in a space, so its value is the empty string. Clearing the chart's
    // title writes an empty T, while clearing a series description removes T.
    QTest::newRow("title cleared") << kLine << "title Stock|title " << QStringList{"C:T=Stock", "C:T="};
    QTest::newRow("legend none") << kLine << "legend 0" << QStringList{"C:showLegend=false"};
    QTest::newRow("legend left") << kLine << "legend 3" << QStringList{"C:legendAlignment=left"};
    QTest::newRow("animation series") << kLine << "animation 2" << QStringList{"C:animation=series"};
    QTest::newRow("overlay") << kLine << "mode 1" << QStringList{"C:seriesDisplayMode=OVERLAY", "E:startIndex=1"};

    QTest::newRow("description typed") << kLine << "description Stock" << QStringList{"S1:T=Stock"};
    QTest::newRow("description cleared")
        << kLine << "description Stock|description " << QStringList{"S1:T=Stock", "unset S1:T"};
    QTest::newRow("X by field name") << kLine << "x 1" << QStringList{"S1:X=CAT"} + withName(dropX, "S1");
    // The whole cell of P and Q has no single field name, so the section number is stored and X
    // removed. The attribute depends on the class: xSection for line and area, axisXSection for
    // the bar, labelSection for the pie.
    QTest::newRow("X of a whole multi-field cell") << kLine << "x 4" << QStringList{"unset S1:X", "S1:xSection=4"};
    // The line already starts with the row number, and choosing the current entry again would send
    // no signal. The test therefore goes to CAT first and then back.
    QTest::newRow("X row number") << kLine << "x 1|x 0"
                                  << QStringList{"S1:X=CAT"} + withName(dropX, "S1") + QStringList{"S1:X=#NUMERIC#"}
                                         + withName(dropX, "S1");
    // Row 2 of the Y list is section 3, field B. A change of Y also writes the title again; this
    // series has none of its own, so T is unset first.
    QTest::newRow("Y by field name") << kLine << "y 2"
                                     << QStringList{"unset S1:T", "S1:Y=B", "unset S1:valueSection",
                                                    "unset S1:ySection"};
    // The field name would win over the number when the display is built again.
    QTest::newRow("Y of a whole cell") << kLine << "y 3" << QStringList{"unset S1:T", "S1:ySection=4", "unset S1:Y"};
    QTest::newRow("same Y column again writes nothing") << kLine << "y 1" << QStringList{};
    QTest::newRow("callouts") << kLine << "callouts 1" << QStringList{"S1:callout=1"};

    QTest::newRow("bar: X by field name") << kBar << "x 2" << QStringList{"S2:X=A"} + withName(dropX, "S2");
    QTest::newRow("bar: X of a whole cell") << kBar << "x 4" << QStringList{"unset S2:X", "S2:axisXSection=4"};
    // A is ticked from the start. Ticking row 3 adds B, and as both columns have field names the
    // list is stored as names.
    QTest::newRow("bar: two value columns with field names")
        << kBar << "value 3 1" << QStringList{"unset S2:T", "S2:YY=A,B", "unset S2:valueSections"};
    // Row 4 is the whole cell, which has no field name. One such column is enough to store the
    // entire list as numbers, "2,4", and to remove YY.
    QTest::newRow("bar: a value column without field name")
        << kBar << "value 4 1" << QStringList{"unset S2:T", "S2:valueSections=2,4", "unset S2:YY"};
    // With nothing ticked an empty YY is written, not removed, so that the description states the
    // empty choice.
    QTest::newRow("bar: all value columns unchecked")
        << kBar << "value 2 0" << QStringList{"unset S2:T", "S2:YY=", "unset S2:valueSections"};
    QTest::newRow("bar: grouping") << kBar << "grouping 1" << QStringList{"S2:group=1"};
    QTest::newRow("bar: labels") << kBar << "labels 1" << QStringList{"S2:labels=1"};

    QTest::newRow("pie: X of a whole cell") << kPie << "x 4" << QStringList{"unset S3:X", "S3:labelSection=4"};
    QTest::newRow("pie: Y of a whole cell")
        << kPie << "y 3" << QStringList{"unset S3:T", "S3:valueSection=4", "unset S3:Y"};
    QTest::newRow("pie: slices hidden") << kPie << "slices 0" << QStringList{"S3:sliceDisplayMode=Hidden"};
    // Row 2 stands for 2 and row 3 for 4, and the ticked rows are added up. Unticking row 1 leaves
    // 0, ticking row 2 gives 2, and row 3 makes it 2 + 4 = 6. Each tick is written at once.
    QTest::newRow("pie: slice label rows 2 and 3 give 6")
        << kPie << "label 1 0|label 2 1|label 3 1"
        << QStringList{"S3:sliceLabelMode=0", "S3:sliceLabelMode=2", "S3:sliceLabelMode=6"};

    QTest::newRow("area: lower by field name") << kArea << "lower 1" << QStringList{"unset S4:T", "S4:YL=A"};
    QTest::newRow("area: lower of a whole cell")
        << kArea << "lower 3" << QStringList{"unset S4:T", "S4:lowerSection=4", "unset S4:YL"};
    QTest::newRow("area: X of a whole cell") << kArea << "x 4" << QStringList{"unset S4:X", "S4:xSection=4"};
}

void TestDiagrelEditorForms::writeBack()
{
    QFETCH(QString, series);
    QFETCH(QString, change);
    QFETCH(QStringList, changes);
    EditorScreen s(series);
    QVERIFY(s.built && s.editor);
    // Edits recorded while the screen was built do not belong to the change under test.
    s.recorder->changes.clear();
    for (const QString &step : change.split(QLatin1Char('|'))) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString field = words.at(0);
        // A missing or non-numeric word becomes 0, so this line does no harm for the text fields,
        // which use the word itself. Since steps are split at spaces, a title in the table has to
        // be a single word.
        const int value = words.value(1).toInt();
        if (field == QLatin1String("title"))
            s.editor->getTitleField()->setText(words.value(1));
        else if (field == QLatin1String("description"))
            s.editor->getDescriptionField()->setText(words.value(1));
        else if (field == QLatin1String("legend"))
            s.editor->getLegendField()->setCurrentIndex(value);
        else if (field == QLatin1String("animation"))
            s.editor->getAnimationField()->setCurrentIndex(value);
        else if (field == QLatin1String("mode"))
            s.editor->getDisplayModeField()->setCurrentIndex(value);
        else if (field == QLatin1String("x"))
            s.editor->getXSectionField()->setCurrentIndex(value);
        else if (field == QLatin1String("y"))
            s.editor->getYSectionField()->setCurrentIndex(value);
        else if (field == QLatin1String("lower"))
            s.editor->getLowerSectionField()->setCurrentIndex(value);
        else if (field == QLatin1String("slices"))
            s.editor->getSliceDisplayField()->setCurrentIndex(value);
        else if (field == QLatin1String("value"))
            setChecked(s.editor->getValueSectionList(), value, words.value(2) == QLatin1String("1"));
        else if (field == QLatin1String("label"))
            setChecked(s.editor->getSliceLabelList(), value, words.value(2) == QLatin1String("1"));
        else if (field == QLatin1String("callouts"))
            s.editor->getCalloutsBox()->setChecked(value);
        else if (field == QLatin1String("grouping"))
            s.editor->getGroupingBox()->setChecked(value);
        else if (field == QLatin1String("labels"))
            s.editor->getLabelsBox()->setChecked(value);
        else
            QFAIL(qPrintable(step));
    }
    // First the exact edits, then their effect: the running chart was changed directly, and the
    // edited description read afresh must lead to the same chart. The second check finds
    // attributes that contradict each other, such as a field name left beside a new number.
    QCOMPARE(s.recorder->changes, changes);
    QCOMPARE(s.reparsedSignature(), signature(s.chart()));
}

void TestDiagrelEditorForms::rebuildKeepsTheEditor()
{
    // A refresh updates the shown display in place: the same editor, chart and series.
    EditorScreen s(kLine + kBar);
    QVERIFY(s.editor);
    // Writes startIndex=1 into the description, which is what lets the rebuilt editor open the bar
    // again.
    s.editor->getSeriesChooser()->setCurrentIndex(1);
    ZAVDiagrel *chart = s.chart();
    emit s.panel->signalRefreshDynDSP();
    QCOMPARE(s.recorder->rebuilds, 1);
    // Compared by address. A failed comparison leaves the test, so the lines below use the old
    // pointer only when it is still the editor's chart.
    QCOMPARE(s.editor->getChart(), chart);
    QCOMPARE(chart->indexSeries().size(), 2);
    // The editor opened the row written last.
    QCOMPARE(s.editor->getSeriesChooser()->currentIndex(), 1);
    QCOMPARE(s.editor->currentSeries()->objectName(), QStringLiteral("S2"));
}

void TestDiagrelEditorForms::addSeriesRebuilds()
{
    EditorScreen s(kLine + kBar);
    QVERIFY(s.editor);
    s.recorder->changes.clear();
    // The second action adds a pie. The start index 2 is written before the refresh because the
    // rebuilt editor reads it: with series at 0 and 1, the new one gets index 2. The insert line
    // ends in an empty name, as there is no series to stand before.
    s.editor->getAddKindActions().at(1)->trigger();
    QCOMPARE(s.recorder->changes,
             (QStringList{"E:startIndex=2", "insert DIAGREL:PieSeries Series001 C ", "Series001:modelMapperType=V",
                          "Series001:dataModel=T", "Series001:sliceDisplayMode=selected", "refresh",
                          "E:startIndex=2"}));
    QCOMPARE(s.editor->getSeriesChooser()->count(), 3);
    QCOMPARE(s.editor->currentSeries()->objectName(), QStringLiteral("Series001"));
    QVERIFY(qobject_cast<ZAVPieSeries *>(s.editor->currentSeries()));
    QCOMPARE(s.reparsedSignature(), signature(s.chart()));
}

void TestDiagrelEditorForms::lineToSplineInPlace()
{
    EditorScreen s(kLine);
    QVERIFY(s.editor);
    // A QPointer turns null if the series is deleted, so the comparison below fails on a replaced
    // series even if a new one got the same address.
    QPointer<ZAVAbstractSeries> before = s.editor->currentSeries();
    s.recorder->changes.clear();
    QComboBox *kind = s.editor->getSeriesTypeField();
    // The entry is found by the kind stored with it, so the test does not depend on the order of
    // the list.
    kind->setCurrentIndex(kind->findData(int(ZAVAbstractSeries::SplineSeries)));
    // Line and spline are kinds of the same element, so one attribute is enough: no insert, no
    // refresh, and the series object stays.
    QCOMPARE(s.recorder->changes, QStringList{"S1:seriesType=spline"});
    QCOMPARE(s.editor->currentSeries(), before.data());
    QCOMPARE(before->getSeriesType(), int(ZAVAbstractSeries::SplineSeries));
    QCOMPARE(s.reparsedSignature(), signature(s.chart()));
}

void TestDiagrelEditorForms::lineToPieReplaces()
{
    EditorScreen s(kLine + kBar);
    QVERIFY(s.editor);
    // The line's own X and Y, then a title of its own.
    s.editor->getXSectionField()->setCurrentIndex(1);
    s.editor->getDescriptionField()->setText(QStringLiteral("Stock"));
    // Replaces the code that runs message boxes, so that an unexpected question fails the test
    // instead of waiting for an answer. QFAIL returns from the lambda only; the change of kind
    // still runs to its end.
    DiagrelInternal::setBoxRunner([](QMessageBox &) { QFAIL("no question expected"); });
    s.recorder->changes.clear();
    QComboBox *kind = s.editor->getSeriesTypeField();
    kind->setCurrentIndex(kind->findData(int(ZAVAbstractSeries::PieSeries)));
    // Put back before the comparisons, because a failed one leaves the function and would leave
    // the replacement in place for the later tests.
    DiagrelInternal::setBoxRunner(nullptr);
    // A pie is another element, so a new one is inserted before S1 and the screen is refreshed to
    // create it. Then title and sections are carried over, and S1 goes last, once its settings are
    // no longer needed.
    QCOMPARE(s.recorder->changes,
             (QStringList{"insert DIAGREL:PieSeries Series001 C S1", "Series001:modelMapperType=V",
                          "Series001:dataModel=T", "Series001:sliceDisplayMode=selected", "refresh", "E:startIndex=0",
                          // The title, again with the Y section; sections by field name.
                          "Series001:T=Stock", "Series001:T=Stock", "Series001:Y=A", "unset Series001:valueSection",
                          "unset Series001:ySection", "Series001:X=CAT", "unset Series001:axisXSection",
                          "unset Series001:labelSection", "unset Series001:xSection", "remove S1"}));
    QMap<int, ZAVAbstractSeries *> list = s.chart()->indexSeries();
    QCOMPARE(list.size(), 2);
    // The pie has taken over the line's index 0, and the bar keeps index 1. Sections 1 and 2 are
    // the line's CAT and A.
    auto *pie = qobject_cast<ZAVPieSeries *>(list.value(0));
    QVERIFY(pie);
    QCOMPARE(pie->objectName(), QStringLiteral("Series001"));
    QCOMPARE(pie->getTitle(), QStringLiteral("Stock"));
    QCOMPARE(pie->getXSection(), 1);
    QCOMPARE(pie->getYSection(), 2);
    QCOMPARE(s.editor->currentSeries(), pie);
    QCOMPARE(list.value(1)->objectName(), QStringLiteral("S2"));
    QVERIFY(s.recorder->findElement(QStringLiteral("S1")).isNull());
    QCOMPARE(s.reparsedSignature(), signature(s.chart()));
}

void TestDiagrelEditorForms::barKinds_data()
{
    // The letters of the boxes to tick, in this order: h horizontal, s stacked, p percent.
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("keyword");

    QTest::newRow("horizontal") << "h" << int(ZAVAbstractSeries::HorizontalBarSeries) << "horizontalbar";
    QTest::newRow("stacked") << "s" << int(ZAVAbstractSeries::StackedBarSeries) << "stacked";
    QTest::newRow("percent") << "p" << int(ZAVAbstractSeries::PercentBarSeries) << "percent";
    QTest::newRow("stacked horizontal") << "hs" << int(ZAVAbstractSeries::HorizontalStackedBarSeries)
                                        << "horizontalstacked";
    // The stacked box is ticked first here, so percent has to win although stacked is still set.
    QTest::newRow("percent wins over stacked") << "sp" << int(ZAVAbstractSeries::PercentBarSeries) << "percent";
    QTest::newRow("horizontal percent") << "hsp" << int(ZAVAbstractSeries::HorizontalPercentBarSeries)
                                        << "horizontalpercent";
}

void TestDiagrelEditorForms::barKinds()
{
    QFETCH(QString, boxes);
    QFETCH(int, kind);
    QFETCH(QString, keyword);
    EditorScreen s(kBar);
    QVERIFY(s.editor);
    const QMap<QChar, QCheckBox *> byLetter{{QLatin1Char('h'), s.editor->getHorizontalBox()},
                                            {QLatin1Char('s'), s.editor->getStackedBox()},
                                            {QLatin1Char('p'), s.editor->getPercentBox()}};
    for (const QChar letter : boxes) {
        // Cleared before each box, so just the edit of the last one is compared. For "hsp" the
        // last box turns the horizontal stacked bar into "horizontalpercent".
        s.recorder->changes.clear();
        byLetter.value(letter)->setChecked(true);
    }
    // Each box writes the kind of all boxes together.
    QCOMPARE(s.recorder->changes, QStringList{QStringLiteral("S2:seriesType=") + keyword});
    auto *bar = qobject_cast<ZAVBarSeries *>(s.editor->currentSeries());
    QVERIFY(bar);
    QCOMPARE(bar->getSeriesType(), kind);
    // Read back after a refresh, and from the description alone.
    emit s.panel->signalRefreshDynDSP();
    QCOMPARE(s.editor->currentSeries()->getSeriesType(), kind);
    QCOMPARE(s.reparsedSignature(), signature(s.chart()));
    // The refresh loads the boxes from the kind. For "sp" the kind is percent, so the stacked box
    // that was ticked by hand must now be empty.
    QCOMPARE(s.editor->getStackedBox()->isChecked(),
             kind == ZAVAbstractSeries::StackedBarSeries || kind == ZAVAbstractSeries::HorizontalStackedBarSeries);
}

// The class with Q_OBJECT is declared in this source file, so its generated meta-object code has
// to be included below; without it the test does not link.
QTEST_MAIN(TestDiagrelEditorForms)
#include "tst_diagreleditorforms.moc"
