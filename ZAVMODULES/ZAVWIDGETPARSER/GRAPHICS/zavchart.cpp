/*
 * Builds a chart element from a button bar, a value table and a stack with two painted views, one
 * for pies and one for bars, lines and dots. One standard item model and one selection model feed
 * the table and both views, so an entry added once appears in all of them. The chart node's
 * attributes set headers, chart type and display switches; each entry node then appends a row.
 * Buttons and attributes lead to the same show and set methods. The form must be built first, as
 * nearly everything else uses the widgets it creates.
 */
#include "zavchart.h"

#include "duravo.h"
#include "zavdataitemroles.h"
#include "zavolddiagrel.h"
#include "zavpieview.h"
#include "zavxml.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// Node name of one chart entry, used both to announce the node and to recognise it.
const QString kEntry = QStringLiteral("Entry");

// Pairs two accepted spellings of an attribute for a single lookup.
QStringList spellings(const char *first, const char *second)
{
    return {QLatin1String(first), QLatin1String(second)};
}

} // namespace

// Holds the widgets, the shared models and the display settings. The settings are written from
// attributes; the public setters and the buttons change the views without storing anything here,
// so applying the chart attributes again puts the stored settings back in force.
class ZAVChartPrivate
{
public:
    QStandardItemModel *model = nullptr;
    QItemSelectionModel *selection = nullptr;
    QFrame *buttonFrame = nullptr;
    // Indexed by the Button enumerators.
    QPushButton *buttons[8] = {};
    QButtonGroup *typeGroup = nullptr;
    QSplitter *splitter = nullptr;
    QTableView *table = nullptr;
    QStackedWidget *stack = nullptr;
    ZAVPieView *pie = nullptr;
    ZAVOldDiagrel *bar = nullptr;

    // The display settings the element's attributes set.
    bool showValues = true;
    bool brightValues = false;
    bool showGrid = true;
    bool threeD = true;
    bool frameTransparent = false;
    bool noBackground = true;
    bool showButtons = true;
    bool yOnlyInteger = true;
    int minEntryWidth = 25;
};

ZAVChart::ZAVChart(QWidget *parent) : QFrame(parent), d(new ZAVChartPrivate)
{
    createForm();
    // setType() changes the page but relies on the buttons and views existing, so it follows
    // createForm().
    setType(QStringLiteral("Bar"));
    d->buttons[BarButton]->setChecked(true);
    set3DMode(true);
}

// The views are also children of the stacked widget. Deleting them here, before the base class
// destroys the remaining children, takes them out of their parent, so they are not deleted twice.
ZAVChart::~ZAVChart()
{
    delete d->pie;
    delete d->bar;
}

// Creates the widgets in dependency order: model, buttons with their connections, splitter with
// table and stack, then the views, and last the models set on them.
void ZAVChart::createForm()
{
    setFocusPolicy(Qt::NoFocus);
    d->model = new QStandardItemModel(0, 2, this);

    auto *chartLayout = new QHBoxLayout(this);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->setSpacing(0);

    d->buttonFrame = new QFrame(this);
    auto *buttonLayout = new QVBoxLayout(d->buttonFrame);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(0);

    struct ButtonInfo
    {
        const char *icon;
        const char *toolTip;
    };
    // The order must match the Button enumerators, because the loop stores by position and the
    // rest of the class reads by enumerator. The tool tips are message ids, marked for translation
    // here and translated by tr() in the loop.
    const ButtonInfo infos[8] = {
        {":/ICONS/tableview.png", QT_TR_NOOP("PGM3008")}, {":/ICONS/valueButton.png", QT_TR_NOOP("PGM3009")},
        {":/ICONS/gridButton.png", QT_TR_NOOP("PGM3010")}, {":/ICONS/3DButton.png", QT_TR_NOOP("PGM3011")},
        {":/ICONS/barchart.png", QT_TR_NOOP("PGM3012")},   {":/ICONS/linechart.png", QT_TR_NOOP("PGM3013")},
        {":/ICONS/dotchart.png", QT_TR_NOOP("PGM3014")},   {":/ICONS/piechart.png", QT_TR_NOOP("PGM3015")}};
    for (int i = 0; i < 8; ++i) {
        auto *button = new QPushButton(d->buttonFrame);
        button->setIcon(QIcon(GetDuravo()->checkImagePath(QLatin1String(infos[i].icon), QString())));
        const QString tip = tr(infos[i].toolTip);
        button->setToolTip(tip);
        button->setStatusTip(tip);
        button->setCheckable(true);
        d->buttons[i] = button;
    }
    buttonLayout->addWidget(d->buttons[TableButton]);
    buttonLayout->addSpacing(5);
    buttonLayout->addWidget(d->buttons[ValuesButton]);
    buttonLayout->addWidget(d->buttons[GridButton]);
    buttonLayout->addSpacing(5);
    buttonLayout->addWidget(d->buttons[ThreeDButton]);
    buttonLayout->addSpacing(5);
    buttonLayout->addWidget(d->buttons[BarButton]);
    buttonLayout->addWidget(d->buttons[LineButton]);
    buttonLayout->addWidget(d->buttons[DotButton]);
    buttonLayout->addWidget(d->buttons[PieButton]);
    buttonLayout->addStretch();

    d->typeGroup = new QButtonGroup(this);
    // The four chart types exclude one another; the table, values, grid and 3D buttons stay
    // outside the group and switch independently.
    d->typeGroup->setExclusive(true);
    for (Button type : {BarButton, LineButton, DotButton, PieButton})
        d->typeGroup->addButton(d->buttons[type]);
    // Done before the connections below: a toggled signal at this point would reach setters that
    // use the views, which do not exist yet.
    for (Button checked : {TableButton, ValuesButton, GridButton, ThreeDButton})
        d->buttons[checked]->setChecked(true);

    // The table and type buttons use clicked, which setChecked() does not emit, so code can check
    // them without running their slots. The three switches use toggled, which also fires when code
    // changes their state.
    connect(d->buttons[TableButton], &QPushButton::clicked, this, &ZAVChart::showTableView);
    connect(d->buttons[ValuesButton], &QPushButton::toggled, this, &ZAVChart::setShowValues);
    connect(d->buttons[GridButton], &QPushButton::toggled, this, &ZAVChart::setShowGrid);
    connect(d->buttons[ThreeDButton], &QPushButton::toggled, this, &ZAVChart::set3DMode);
    connect(d->buttons[BarButton], &QPushButton::clicked, this, &ZAVChart::showBarChart);
    connect(d->buttons[LineButton], &QPushButton::clicked, this, &ZAVChart::showLineChart);
    connect(d->buttons[DotButton], &QPushButton::clicked, this, &ZAVChart::showDotChart);
    connect(d->buttons[PieButton], &QPushButton::clicked, this, &ZAVChart::showPieChart);

    d->splitter = new QSplitter(Qt::Horizontal, this);
    chartLayout->addWidget(d->buttonFrame);
    chartLayout->addWidget(d->splitter);

    d->table = new QTableView(d->splitter);
    d->table->verticalHeader()->hide();
    d->table->setShowGrid(false);
    d->table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->stack = new QStackedWidget(d->splitter);
    d->splitter->addWidget(d->table);
    d->splitter->addWidget(d->stack);
    // Extra width goes to the chart; the table keeps its own.
    d->splitter->setStretchFactor(0, 0);
    d->splitter->setStretchFactor(1, 1);

    // Both views start without parent; the stacked widget takes them as its pages.
    d->pie = new ZAVPieView;
    d->bar = new ZAVOldDiagrel;
    QFont smaller = d->bar->font();
    // A font sized in pixels reports a point size of -1, and a point size must stay above 0, so
    // only larger point sizes are reduced.
    if (smaller.pointSizeF() > 1.0)
        smaller.setPointSizeF(smaller.pointSizeF() - 1.0);
    d->bar->setFont(smaller);
    d->stack->addWidget(d->pie);
    d->stack->addWidget(d->bar);

    // Sharing one selection model makes a row selected in the table the selected row of both
    // charts.
    d->selection = new QItemSelectionModel(d->model, this);
    d->table->setModel(d->model);
    // Must follow setModel(), which gives the view a new selection model of its own and would
    // replace this one.
    d->table->setSelectionModel(d->selection);
    d->pie->setModel(d->model);
    d->pie->setSelectionModel(d->selection);
    d->bar->setModel(d->model);
    d->bar->setSelectionModel(d->selection);
    d->table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

// Chart settings and entries come through the same call and are told apart by node name; other
// names are ignored.
void ZAVChart::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                  ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName == getNodeName())
        applyChartAttributes(attributes, settings, sessionId);
    else if (nodeName == kEntry)
        applyEntryAttributes(attributes);
}

void ZAVChart::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &)
{
}

// A chart has no input to return, so it reports success and adds nothing.
bool ZAVChart::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVChart::finishElement(const QString &, ObjectSettings *, const QString &)
{
}

QSet<QString> ZAVChart::getObjectNodeNames()
{
    return {kEntry};
}

// Reads the attributes into the stored settings first and then pushes them to the views, so a
// setting without an attribute is still applied.
void ZAVChart::applyChartAttributes(const QXmlAttributes &attributes, ObjectSettings *settings,
                                    const QString &sessionId)
{
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);

    QStringList headers;
    QString header;
    if (ZAVXml::getAttribute(QStringLiteral("textheader"), attributes, header))
        headers << header.trimmed();
    header.clear();
    if (ZAVXml::getAttribute(QStringLiteral("valueheader"), attributes, header))
        headers << header.trimmed();
    if (!headers.isEmpty())
        d->model->setHorizontalHeaderLabels(headers);

    QString type;
    // Without a type attribute the current chart type stays; the constructor starts with bars.
    if (ZAVXml::getAttribute(QStringLiteral("type"), attributes, type)) {
        resizeTablePane();
        setType(type);
    }
    bool table = true;
    if (ZAVXml::getAttribute(QStringLiteral("table"), attributes, table))
        showTableView(table);

    ZAVXml::getAttribute(spellings("showValues", "showvalues"), attributes, d->showValues);
    ZAVXml::getAttribute(spellings("brightValues", "brightvalues"), attributes, d->brightValues);
    ZAVXml::getAttribute(spellings("showGrid", "showgrid"), attributes, d->showGrid);
    ZAVXml::getAttribute(spellings("showButtons", "showbuttons"), attributes, d->showButtons);
    ZAVXml::getAttribute(QStringLiteral("showFrameTransparent"), attributes, d->frameTransparent);
    ZAVXml::getAttribute(QStringLiteral("show3D"), attributes, d->threeD);
    ZAVXml::getAttribute(QStringLiteral("showNoBG"), attributes, d->noBackground);
    ZAVXml::getAttribute(QStringLiteral("showYOnlyInteger"), attributes, d->yOnlyInteger);
    ZAVXml::getAttribute(QStringLiteral("minEntryWidth"), attributes, d->minEntryWidth);

    QString limit;
    // Read as text so that an empty attribute can be told from a limit of 0; an empty one sets no
    // limit.
    if (ZAVXml::getAttribute(QStringLiteral("maxValue"), attributes, limit) && !limit.isEmpty())
        d->bar->setScaleLimit(ZAVOldDiagrel::MaximumLimit, limit.toDouble());
    limit.clear();
    if (ZAVXml::getAttribute(QStringLiteral("minValue"), attributes, limit) && !limit.isEmpty())
        d->bar->setScaleLimit(ZAVOldDiagrel::MinimumLimit, limit.toDouble());
    int scaling = 0;
    ZAVXml::getAttribute(QStringLiteral("scaling"), attributes, scaling);
    // Applied on each pass: only 1 selects scaling mode 1, and any other number or a missing
    // attribute gives 0.
    d->bar->setScaling(scaling == 1 ? 1 : 0);
    int align = -1;
    // Alignments other than 0, 1 and 2 are ignored and the view keeps the one it has.
    if (ZAVXml::getAttribute(QStringLiteral("barValueAlign"), attributes, align) && align >= 0 && align <= 2)
        d->bar->setBarValueAlign(align);
    align = -1;
    if (ZAVXml::getAttribute(QStringLiteral("barDescriptionAlign"), attributes, align) && align >= 0 && align <= 2)
        d->bar->setBarDescriptionAlign(align);

    d->bar->setShowValues(d->showValues);
    d->pie->setShowValues(d->showValues);
    d->bar->setBrightValues(d->brightValues);
    d->pie->setShowValues(d->showGrid);
    d->bar->setShowGrid(d->showGrid);
    d->buttonFrame->setVisible(d->showButtons);
    d->bar->set3DFrameTransparent(d->frameTransparent);
    set3DMode(d->threeD);
    setShowNoBackground(d->noBackground);
    d->bar->setShowYOnlyInteger(d->yOnlyInteger);
    d->bar->setMinEntryWidth(d->minEntryWidth);

    resizeTablePane();
}

// Turns one entry node into a model row. The caption is cleaned before the empty test, so a
// caption of only ">" and blanks counts as empty and can suppress the entry.
void ZAVChart::applyEntryAttributes(const QXmlAttributes &attributes)
{
    QString value;
    QString history;
    QString displayValue;
    QString caption;
    ZAVXml::getAttribute(QStringLiteral("value"), attributes, value);
    ZAVXml::getAttribute(QStringLiteral("histValue"), attributes, history);
    ZAVXml::getAttribute(QStringLiteral("displayValue"), attributes, displayValue);
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, caption))
        caption.remove(QLatin1Char('>'));

    int allowLowerG = 0;
    ZAVXml::getAttribute(QStringLiteral("allowLowerG"), attributes, allowLowerG);
    // Unless allowLowerG is set, each lower-case "g" is taken out: "> Wages  May" loses its ">"
    // above, becomes " Waes  May" here and "Waes May" once simplified() trims and joins the
    // blanks.
    if (allowLowerG == 0)
        caption.remove(QLatin1Char('g'));
    caption = caption.simplified();

    int noEntryIfEmpty = 0;
    ZAVXml::getAttribute(QStringLiteral("noEntryIfEmpty"), attributes, noEntryIfEmpty);
    if (noEntryIfEmpty == 1 && caption.isEmpty())
        return;

    // The table then shows the raw value; the charts read the raw value in either case.
    if (displayValue.isEmpty())
        displayValue = value;
    QString color;
    ZAVXml::getAttribute(QStringLiteral("color"), attributes, color);

    addEntry(caption, value, displayValue, history, color);
    // Tested after the row is in the model, since the pie view judges the model's contents. Later
    // entries do not enable the button again, and the page being shown is not changed.
    if (d->pie->hasNegativeValues())
        d->buttons[PieButton]->setEnabled(false);
    resizeTablePane();
}

// Writes the row layout that the views read: caption and colour in column 0, display text, raw
// value and history in column 1. The model takes ownership of both items.
void ZAVChart::addEntry(const QString &caption, const QString &value, const QString &displayValue,
                        const QString &historyValue, const QString &colorName)
{
    auto *captionItem = new QStandardItem(caption);
    captionItem->setData(QColor(colorName), Qt::DecorationRole);
    auto *valueItem = new QStandardItem(displayValue);
    // Kept as text under its own role; ZAVAbstractView::toNumber() converts it when a view asks
    // for the number.
    valueItem->setData(value, ZAVDataItemRoles::ChartValueRole);
    valueItem->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    valueItem->setToolTip(historyValue);
    d->model->appendRow({captionItem, valueItem});
}

// Fits rows and columns to their contents and asks for 200 pixels for the table, with the stack at
// its present width. The splitter keeps its total width and shares out any difference, so 200 is a
// request and not a fixed size.
void ZAVChart::resizeTablePane()
{
    d->table->resizeRowsToContents();
    d->table->resizeColumnsToContents();
    QList<int> sizes = d->splitter->sizes();
    if (sizes.size() > 1) {
        sizes[0] = 200;
        sizes[1] = d->stack->width();
        d->splitter->setSizes(sizes);
    }
}

QStandardItemModel *ZAVChart::getModel() const
{
    return d->model;
}

QTableView *ZAVChart::getTableView() const
{
    return d->table;
}

ZAVPieView *ZAVChart::getPieView() const
{
    return d->pie;
}

ZAVOldDiagrel *ZAVChart::getBarView() const
{
    return d->bar;
}

QStackedWidget *ZAVChart::getStackedWidget() const
{
    return d->stack;
}

QSplitter *ZAVChart::getSplitter() const
{
    return d->splitter;
}

QFrame *ZAVChart::getButtonFrame() const
{
    return d->buttonFrame;
}

QPushButton *ZAVChart::getButton(Button button) const
{
    return d->buttons[button];
}

void ZAVChart::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

// Selects a chart type by name and keeps page and button in step, as checking a button from code
// does not run its clicked slot. Unknown names change nothing, and neither does "Pie" while the
// pie view reports negative values.
void ZAVChart::setType(const QString &type)
{
    if (type == QLatin1String("Pie")) {
        if (!d->pie->hasNegativeValues()) {
            showPieChart();
            d->buttons[PieButton]->setChecked(true);
        }
    } else if (type == QLatin1String("Bar")) {
        showBarChart();
        d->buttons[BarButton]->setChecked(true);
    } else if (type == QLatin1String("Line")) {
        showLineChart();
        d->buttons[LineButton]->setChecked(true);
    } else if (type == QLatin1String("Dot")) {
        showDotChart();
        d->buttons[DotButton]->setChecked(true);
    }
}

// Bars, lines and dots are drawn by the same view, so only its chart type differs. The grid button
// is enabled again here because the pie page disables it.
void ZAVChart::showBarPage(int type)
{
    d->stack->setCurrentWidget(d->bar);
    d->bar->setChartType(type);
    d->buttons[ValuesButton]->setEnabled(true);
    d->buttons[GridButton]->setEnabled(true);
    d->buttons[ThreeDButton]->setEnabled(true);
}

void ZAVChart::showBarChart()
{
    showBarPage(ZAVAbstractView::BarChart);
}

void ZAVChart::showLineChart()
{
    showBarPage(ZAVAbstractView::LineChart);
}

void ZAVChart::showDotChart()
{
    showBarPage(ZAVAbstractView::DotChart);
}

void ZAVChart::showPieChart()
{
    d->stack->setCurrentWidget(d->pie);
    d->pie->setChartType(ZAVAbstractView::PieChart);
    d->buttons[ValuesButton]->setEnabled(true);
    // The grid switch applies to the bar view only, so its button is off while the pie is shown.
    d->buttons[GridButton]->setEnabled(false);
    d->buttons[ThreeDButton]->setEnabled(true);
}

// Also brings the button into line when an attribute made the change; this does not call back
// here, as the button is connected through clicked.
void ZAVChart::showTableView(bool show)
{
    d->table->setVisible(show);
    d->buttons[TableButton]->setChecked(show);
}

void ZAVChart::setShowValues(bool show)
{
    d->bar->setShowValues(show);
    d->pie->setShowValues(show);
}

void ZAVChart::setBrightValues(bool bright)
{
    d->bar->setBrightValues(bright);
}

void ZAVChart::setShowGrid(bool show)
{
    d->pie->setShowValues(show);
    d->bar->setShowGrid(show);
}

void ZAVChart::showButtonBar(bool show)
{
    d->buttonFrame->setVisible(show);
}

// Passes the mode to both views. The pie's value display is set anew from the check state of the
// values button, whatever was set on it before.
void ZAVChart::set3DMode(bool on)
{
    d->buttons[ValuesButton]->setEnabled(true);
    d->pie->setShowValues(d->buttons[ValuesButton]->isChecked());
    d->pie->set3DMode(on);
    d->bar->set3DMode(on);
}

void ZAVChart::setMinEntryWidth(int width)
{
    d->bar->setMinEntryWidth(width);
}

void ZAVChart::set3DFrameTransparent(bool transparent)
{
    d->bar->set3DFrameTransparent(transparent);
}

// Two layers have to agree: the background the views paint themselves, and the style sheet colour
// of the frames inside the chart.
void ZAVChart::setShowNoBackground(bool noBackground)
{
    d->bar->setNoBackground(noBackground);
    d->pie->setNoBackground(noBackground);
    // Kept beside the colours the common attributes set, instead of replacing them.
    replaceOwnStyleSheet(QStringLiteral("chartBackground"),
                         noBackground ? QStringLiteral("ZAVChart QFrame{background-color: transparent; }")
                                      : QStringLiteral("ZAVChart QFrame{background-color: white; }"));
}

void ZAVChart::setShowYOnlyInteger(bool integerOnly)
{
    d->bar->setShowYOnlyInteger(integerOnly);
}

QT_WARNING_POP
