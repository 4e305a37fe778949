/*
 * Builds a settings column beside a chart and gives edits two effects: a change of the live chart
 * or series, and a signal that carries the same setting to the display's description. The
 * constructor makes the fields once; finishElement finds the chart, and createFields lays out the
 * fields that fit the class of the chosen series. Values are loaded while the change slots are
 * disconnected, so that showing a series writes nothing back. Adding or replacing a series makes
 * the display build again, so series are found afterwards by object name and not by pointer.
 */
#include "diagreleditor.h"

#include "diagreldialogs.h"
#include "duravo.h"
#include "objectsettings.h"
#include "zavdiagrel.h"
#include "proxyforabstractseries.h"
#include "zavareaseries.h"
#include "zavbarseries.h"
#include "zavdynamicpanel.h"
#include "zavitemroles.h"
#include "zavpieseries.h"
#include "zavxml.h"
#include "zavxyseries.h"
#include "zoomchart.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlAttributes>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>

using namespace QtCharts;

namespace {

// Used when the editor's element has no dataModel attribute; addNewSeries then writes this name
// into the series it inserts.
const char *const kDefaultDataModel = "Table001";
const int kColumnWidth = 300;
const int kChooserWidth = 239;
const int kPopupRows = 10;
const int kDescriptionLabelWidth = 115;
// Field-type flags of a table cell.
const int kTextFlag = 0x08;
// Besides choosing the icon, this flag decides in fillSectionLists whether a column can supply
// values.
const int kNumericFlag = 0x04;
const int kUnicodeFlag = 0x40;

// The save box's category buttons, in their order: text id and the word the display saves under.
struct Category
{
    const char *textId;
    const char *word;
};
// The order counts twice: it is the order of the buttons, and runSaveBox takes the first word
// found in the category label as the default.
const Category kCategories[] = {{"PGM2987", "DEFAULT"}, {"SFT0052", "USER"}, {"PGM2379", "DEVICE"}};

void addItems(QComboBox *box, const QList<QPair<QString, QString>> &items)
{
    // The second text of a pair becomes the item's data. The change slots write that data to the
    // description, so the visible text can be translated without changing what is stored.
    for (const auto &item : items)
        box->addItem(item.first, item.second);
}

// Row 0 of the two check lists: the text the field shows, taking no room in the pop-up.
QStandardItem *summaryItem()
{
    // Being row 0, this item pushes the check rows down to start at 1. In the value-section list
    // that makes the row number equal to the column number.
    auto *item = new QStandardItem;
    item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    item->setSizeHint(QSize(0, 0));
    return item;
}

QStandardItem *checkItem(const QIcon &icon, const QString &text)
{
    auto *item = new QStandardItem(icon, text);
    // Leaving out Qt::ItemIsSelectable keeps a click from choosing the row and closing the pop-up,
    // so several rows can be ticked in one go.
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Unchecked);
    return item;
}

// A row of a section list that cannot be chosen but keeps its place, so that rows and column
// numbers stay aligned.
void hideRow(QComboBox *field, int row)
{
    // A combo box that was given no other model has a QStandardItemModel, so the cast works for
    // the section fields. With another model, or a row that does not exist, nothing is hidden.
    auto *model = qobject_cast<QStandardItemModel *>(field->model());
    if (QStandardItem *item = model ? model->item(row) : nullptr) {
        item->setSizeHint(QSize(0, 0));
        item->setFlags(Qt::NoItemFlags);
    }
}

// The pop-up of a section field shows at most ten rows at a time.
void fixPopupHeight(QComboBox *field, const QList<int> &rows)
{
    auto *view = qobject_cast<QListView *>(field->view());
    if (!view)
        return;
    int tallest = 0;
    for (int row : rows)
        tallest = qMax(tallest, view->sizeHintForRow(row));
    const QMargins margins = view->contentsMargins();
    // The caller passes the rows that remain visible. With 25 rows, a tallest row of 20, no
    // spacing and margins of 1 and 1, the height is 20 * 10 + 2 = 202; with 4 rows it is 82. An
    // empty list leaves just the margins.
    const int height =
        (tallest + 2 * view->spacing()) * qMin(int(rows.size()), kPopupRows) + margins.top() + margins.bottom();
    view->setMinimumHeight(height);
    view->setMaximumHeight(height);
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Indexed by the slice display mode, so the order must match the mode numbers 0 to 2;
// changedSliceDisplayMode checks that range before it reads here.
const char *const kSliceDisplayWords[] = {"Hidden", "Selected", "Displayed"};

} // namespace

class DiagrelEditorPrivate
{
public:
    // Stays null until finishElement has found a chart, and the slots can run before that, so they
    // test it or go through currentSeries, which does.
    ZAVDiagrel *chart = nullptr;
    QFormLayout *seriesFormLayout = nullptr;
    QComboBox *seriesChooser = nullptr;
    // The row finishElement opens on. It is read from the description, where createFields and
    // addNewSeries store the row for the next build.
    int startIndex = 0;
    QString dataModelName;
    QToolButton *closeButton = nullptr;
    QToolButton *saveButton = nullptr;
    QAction *addAction = nullptr;
    QAction *removeAction = nullptr;
    QAction *barAction = nullptr;
    QAction *pieAction = nullptr;
    QAction *scatterAction = nullptr;
    QAction *lineAction = nullptr;
    QAction *splineAction = nullptr;
    QLabel *categoryLabel = nullptr;
    QLineEdit *titleField = nullptr;
    QComboBox *legendField = nullptr;
    QComboBox *displayModeField = nullptr;
    QComboBox *animationField = nullptr;
    QString language;
    QHBoxLayout *row = nullptr;

    // The series settings block.
    QLabel *dataCaption = nullptr;
    QLabel *viewCaption = nullptr;
    QLineEdit *descriptionField = nullptr;
    QComboBox *ySectionField = nullptr;
    QComboBox *xSectionField = nullptr;
    QComboBox *lowerSectionField = nullptr;
    QComboBox *valueSectionsField = nullptr;
    // Row 0 is the summary that the closed field shows, and row i stands for table column i.
    // changedMultiYSection relies on this when it uses row numbers as column numbers.
    QStandardItemModel *valueSectionList = nullptr;
    QCheckBox *horizontalBox = nullptr;
    QCheckBox *stackedBox = nullptr;
    QCheckBox *percentBox = nullptr;
    QCheckBox *calloutsBox = nullptr;
    QCheckBox *groupingBox = nullptr;
    QCheckBox *labelsBox = nullptr;
    QComboBox *sliceDisplayField = nullptr;
    QComboBox *sliceLabelsField = nullptr;
    // Row 0 is the summary; rows 1 to 3 stand for label, value and percentage, in the order of the
    // bits arrays in refreshSliceLabels and changedSliceLabelMode.
    QStandardItemModel *sliceLabelList = nullptr;
    QComboBox *seriesTypeField = nullptr;
    QComboBox *orientationField = nullptr;

    // The fields of the series block that can stand in a row.
    QList<QWidget *> rowFields() const
    {
        // The constructor and clearFields hide the fields of this list. A field that createFields
        // can put into a row must stand here too, or it would stay on show after a change to
        // another class of series.
        return {descriptionField, seriesTypeField,   orientationField, ySectionField,  lowerSectionField,
                xSectionField,    horizontalBox,     stackedBox,       percentBox,     calloutsBox,
                groupingBox,      labelsBox,         valueSectionsField, sliceDisplayField, sliceLabelsField};
    }
};

DiagrelEditor::DiagrelEditor(QWidget *parent) : QWidget(parent), d(new DiagrelEditorPrivate)
{
    Duravo *duravo = GetDuravo();

    d->row = new QHBoxLayout(this);
    d->row->setContentsMargins(4, 4, 4, 4);
    d->row->setSizeConstraint(QLayout::SetNoConstraint);
    QWidget::setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setContextMenuPolicy(Qt::CustomContextMenu);

    auto *column = new QWidget(this);
    // Equal minimum and maximum fix the settings column at 300 pixels, so extra width in the row
    // goes to the chart that finishElement adds.
    column->setMinimumWidth(kColumnWidth);
    column->setMaximumWidth(kColumnWidth);
    auto *blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(0, 4, 0, 4);
    d->row->addWidget(column);

    // Header: the display's category, save and close.
    auto *header = new QWidget(column);
    header->setObjectName(QStringLiteral("MainLabelWidget"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setObjectName(QStringLiteral("MainLabelLayout"));
    headerLayout->setSpacing(0);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    duravo->setCSSAttribute(header, QStringLiteral("color: "), QStringLiteral("white"), QString());
    duravo->setCSSAttribute(header, QStringLiteral("font-weight: "), QStringLiteral("bold"), QString());
    // A %1 in the heading is blanked because the category has a label of its own, which
    // setDynDSPCategory can change without touching the heading.
    headerLayout->addWidget(new QLabel(tr("PGM4061").replace(QLatin1String("%1"), QString()), header));
    d->categoryLabel = new QLabel(header);
    headerLayout->addWidget(d->categoryLabel);
    headerLayout->addItem(new QSpacerItem(10, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto makeButton = [&](const QString &tip, const char *icon) {
        auto *button = new QToolButton(header);
        // Style sheets address both header buttons by this name.
        button->setObjectName(QStringLiteral("WindowCloseButton"));
        button->setToolTip(tip);
        button->setIcon(QIcon(duravo->checkImagePath(QLatin1String(icon), QString())));
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        // A click on these buttons leaves the keyboard focus in the field being edited.
        button->setFocusPolicy(Qt::NoFocus);
        headerLayout->addWidget(button);
        return button;
    };
    d->saveButton = makeButton(tr("PGM3037"), "filesave.png");
    d->saveButton->setEnabled(true);
    d->closeButton = makeButton(tr("PGM2773"), "window_close.png");
    // false means a save on request: the box comes up even when nothing was modified, and it has
    // no Discard button.
    connect(d->saveButton, &QToolButton::clicked, this, [this] { saveFile(false); });
    connect(d->closeButton, &QToolButton::clicked, this, &DiagrelEditor::closeEditor);
    blocks->addWidget(header);

    // Chart settings: title, legend, animation; the display mode field is kept but not shown.
    auto *chartBlock = new QWidget(column);
    auto *chartForm = new QFormLayout(chartBlock);
    chartForm->setContentsMargins(3, 3, 3, 3);
    chartForm->setRowWrapPolicy(QFormLayout::DontWrapRows);
    d->titleField = new QLineEdit(chartBlock);
    d->legendField = new QComboBox(chartBlock);
    d->animationField = new QComboBox(chartBlock);
    // Although hidden, this field matters: isOverlayField reads it to decide whether chooser rows
    // are shifted by one against the chart's series.
    d->displayModeField = new QComboBox(chartBlock);
    d->displayModeField->hide();
    // loadChartFields selects these items by number and changedLegend takes row 0 as hidden, so
    // the order none, bottom, top, left, right must stay.
    addItems(d->legendField, {{tr("PGM4043"), QStringLiteral("none")},
                              {tr("PGM4047"), QStringLiteral("bottom")},
                              {tr("PGM4048"), QStringLiteral("top")},
                              {tr("PGM4049"), QStringLiteral("left")},
                              {tr("PGM4050"), QStringLiteral("right")}});
    addItems(d->animationField, {{tr("PGM4043"), QStringLiteral("no")},
                                 {tr("PGM4051"), QStringLiteral("grid")},
                                 {tr("PGM4040"), QStringLiteral("series")},
                                 {tr("PGM3887"), QStringLiteral("all")}});
    addItems(d->displayModeField,
             {{tr("PGM4045"), QStringLiteral("COMBOBOX")}, {tr("PGM4046"), QStringLiteral("OVERLAY")}});
    auto *titleLabel = new QLabel(tr("PGM4042:"), chartBlock);
    titleLabel->setMinimumWidth(115);
    chartForm->addRow(titleLabel, d->titleField);
    chartForm->addRow(tr("PGM4041:"), d->legendField);
    chartForm->addRow(tr("PGM4053:"), d->animationField);
    blocks->addWidget(chartBlock);

    // Series tool bar: chooser, add (with the menu of kinds), remove.
    auto *tools = new QToolBar(column);
    tools->setObjectName(QStringLiteral("DiagrelWidget"));
    d->seriesChooser = new QComboBox(tools);
    d->seriesChooser->setObjectName(QStringLiteral("DiagrelComboBox"));
    d->seriesChooser->setFixedWidth(kChooserWidth);
    tools->addWidget(d->seriesChooser);
    d->addAction = new QAction(duravo->createIcon(QStringLiteral("action_add.png"), QString()), QString(), this);
    d->addAction->setToolTip(tr("PGM2766"));
    auto *kinds = new QMenu(tr("PGM2766"), this);
    auto makeKind = [&](const char *icon, const QString &text) {
        QAction *action = kinds->addAction(duravo->createIcon(QLatin1String(icon), QString()), text);
        return action;
    };
    d->barAction = makeKind("bar.png", tr("PGM3012"));
    d->pieAction = makeKind("pie.png", tr("PGM3015"));
    d->scatterAction = makeKind("scatter.png", tr("PGM3014"));
    d->lineAction = makeKind("line.png", tr("PGM3013"));
    d->splineAction = makeKind("spline.png", tr("PGM4038"));
    d->addAction->setMenu(kinds);
    tools->addAction(d->addAction);
    d->removeAction = new QAction(duravo->createIcon(QStringLiteral("action_remove.png"), QString()), QString(), this);
    d->removeAction->setToolTip(tr("PGM2767"));
    tools->addAction(d->removeAction);
    // addNewSeries finds the chosen kind through sender(), so the actions are connected to the
    // slot directly; a call through a lambda would not identify the action in the same way.
    for (QAction *kind : {d->barAction, d->pieAction, d->scatterAction, d->lineAction, d->splineAction})
        connect(kind, &QAction::triggered, this, qOverload<>(&DiagrelEditor::addNewSeries));
    // An empty name stands for the current series, and true asks the user first.
    connect(d->removeAction, &QAction::triggered, this, [this] { removeSeries(QString(), true); });
    blocks->addWidget(tools);

    // Series settings: every field is made here; createFields puts those of the current
    // series' class into rows.
    auto *seriesBlock = new QWidget(column);
    d->seriesFormLayout = new QFormLayout(seriesBlock);
    d->seriesFormLayout->setContentsMargins(3, 3, 3, 3);
    d->seriesFormLayout->setRowWrapPolicy(QFormLayout::DontWrapRows);
    d->dataCaption = new QLabel(tr("PGM4052"), seriesBlock);
    d->dataCaption->setObjectName(QStringLiteral("DiagrelEditorLabelData"));
    d->viewCaption = new QLabel(tr("PGM2814"), seriesBlock);
    d->viewCaption->setObjectName(QStringLiteral("DiagrelEditorLabelView"));
    d->descriptionField = new QLineEdit(seriesBlock);
    d->ySectionField = new QComboBox(seriesBlock);
    d->xSectionField = new QComboBox(seriesBlock);
    d->lowerSectionField = new QComboBox(seriesBlock);
    d->valueSectionsField = new QComboBox(seriesBlock);
    d->valueSectionList = new QStandardItemModel(this);
    d->valueSectionsField->setModel(d->valueSectionList);
    d->horizontalBox = new QCheckBox(seriesBlock);
    d->stackedBox = new QCheckBox(seriesBlock);
    d->percentBox = new QCheckBox(seriesBlock);
    d->calloutsBox = new QCheckBox(seriesBlock);
    d->groupingBox = new QCheckBox(seriesBlock);
    d->labelsBox = new QCheckBox(seriesBlock);
    d->sliceDisplayField = new QComboBox(seriesBlock);
    // The mode number is stored as data, so createFields can find the row with findData and
    // changedSliceDisplayMode can read the mode back without relying on row order.
    d->sliceDisplayField->addItem(tr("PGM4043"), int(ZAVPieSeries::HiddenSlices));
    d->sliceDisplayField->addItem(tr("PGM4044"), int(ZAVPieSeries::SelectedSlices));
    d->sliceDisplayField->addItem(tr("PGM3887"), int(ZAVPieSeries::DisplayedSlices));
    d->sliceLabelsField = new QComboBox(seriesBlock);
    d->sliceLabelList = new QStandardItemModel(this);
    d->sliceLabelList->appendRow(summaryItem());
    for (const char *text : {"PGM0859", "PGM4035", "PGM4034"})
        d->sliceLabelList->appendRow(checkItem(QIcon(), tr(text)));
    d->sliceLabelsField->setModel(d->sliceLabelList);
    d->seriesTypeField = new QComboBox(seriesBlock);
    // The horizontal, stacked and percent bar kinds are absent here. They count as the plain bar
    // in this field and are told apart by the three check boxes.
    const QList<QPair<ZAVAbstractSeries::SeriesType, const char *>> kindTexts{
        {ZAVAbstractSeries::BarSeries, "PGM3012"},     {ZAVAbstractSeries::PieSeries, "PGM3015"},
        {ZAVAbstractSeries::ScatterSeries, "PGM3014"}, {ZAVAbstractSeries::LineSeries, "PGM3013"},
        {ZAVAbstractSeries::SplineSeries, "PGM4038"}};
    for (const auto &kind : kindTexts)
        d->seriesTypeField->addItem(duravo->createIcon(ZAVDiagrel::iconName(kind.first), QString()), tr(kind.second),
                                    int(kind.first));
    d->orientationField = new QComboBox(seriesBlock);
    d->orientationField->addItem(duravo->createIcon(QStringLiteral("horizontal_table.png"), QString()), tr("PGM2786"),
                                 QStringLiteral("H"));
    d->orientationField->addItem(duravo->createIcon(QStringLiteral("vertical_table.png"), QString()), tr("PGM2785"),
                                 QStringLiteral("V"));
    d->orientationField->setEnabled(false);
    d->dataCaption->hide();
    d->viewCaption->hide();
    // Hidden until createFields places them. Without this the fields would lie unplaced on the
    // block, since they are its children but not yet in its layout.
    for (QWidget *field : d->rowFields())
        if (field != d->descriptionField)
            field->hide();
    blocks->addWidget(seriesBlock);
    blocks->addStretch();

    setTabOrder(d->titleField, d->legendField);
    setTabOrder(d->legendField, d->animationField);
    setTabOrder(d->animationField, d->seriesChooser);
    // One chain covers the fields of the different series classes. Tabbing passes over hidden
    // widgets, so the same order serves whichever rows are on show.
    QWidget *previous = d->seriesChooser;
    for (QWidget *field : {static_cast<QWidget *>(d->descriptionField), static_cast<QWidget *>(d->seriesTypeField),
                           static_cast<QWidget *>(d->horizontalBox), static_cast<QWidget *>(d->stackedBox),
                           static_cast<QWidget *>(d->percentBox), static_cast<QWidget *>(d->xSectionField),
                           static_cast<QWidget *>(d->valueSectionsField), static_cast<QWidget *>(d->ySectionField),
                           static_cast<QWidget *>(d->lowerSectionField), static_cast<QWidget *>(d->orientationField),
                           static_cast<QWidget *>(d->groupingBox), static_cast<QWidget *>(d->labelsBox),
                           static_cast<QWidget *>(d->calloutsBox), static_cast<QWidget *>(d->sliceDisplayField),
                           static_cast<QWidget *>(d->sliceLabelsField)}) {
        setTabOrder(previous, field);
        previous = field;
    }

    // The panel relays the edits to the dynamic display, and tells the editor to close and what
    // category the display has.
    if (auto *panel = qobject_cast<ZAVDynamicPanel *>(parent)) {
        connect(this, &DiagrelEditor::signalChangeToModel, panel, &ZAVDynamicPanel::signalChangeToModel);
        connect(this, &DiagrelEditor::signalRemoveAttribute, panel, &ZAVDynamicPanel::signalRemoveAttribute);
        connect(this, &DiagrelEditor::signalInsertItem, panel, &ZAVDynamicPanel::signalInsertItem);
        connect(this, &DiagrelEditor::signalMoveItem, panel, &ZAVDynamicPanel::signalMoveItem);
        connect(this, &DiagrelEditor::signalRemoveItem, panel, &ZAVDynamicPanel::signalRemoveItem);
        // This signal and signalGetModelModified return a value through the emit. The panel must
        // therefore answer before the emit returns, which a queued connection could not do.
        connect(this, &DiagrelEditor::signalGetNewItemName, panel, &ZAVDynamicPanel::signalGetNewItemName,
                Qt::DirectConnection);
        connect(this, &DiagrelEditor::signalGetModelModified, panel, &ZAVDynamicPanel::signalGetModelModified,
                Qt::DirectConnection);
        // replaceSeries selects the new series by name as soon as addNewSeries returns, so the
        // refresh request has to be passed on during the emit and not later from the event loop.
        connect(this, &DiagrelEditor::signalRefresh, panel, &ZAVDynamicPanel::signalRefreshDynDSP,
                Qt::DirectConnection);
        connect(this, &DiagrelEditor::signalSaveDynDSP, panel, &ZAVDynamicPanel::signalSaveDynDSP);
        connect(this, &DiagrelEditor::signalClearDynDSP, panel, &ZAVDynamicPanel::signalClearDynDSP);
        connect(this, &DiagrelEditor::signalReload, panel, &ZAVDynamicPanel::signalReload);
        connect(this, &DiagrelEditor::signalCloseEditor, panel, &ZAVDynamicPanel::closeEditor);

        connect(panel, &ZAVDynamicPanel::signalCloseEditor, this, &DiagrelEditor::closeEditor);
        // A save made in this editor goes out to the panel and comes back through its signal, so
        // the category label follows the word chosen in the save box.
        connect(panel, &ZAVDynamicPanel::signalSaveDynDSP, this, &DiagrelEditor::setDynDSPCategory);
        connect(panel, &ZAVDynamicPanel::signalDynDSPCategory, this, &DiagrelEditor::setDynDSPCategory);
        connect(panel, &ZAVDynamicPanel::signalModifiedStatus, this, &DiagrelEditor::setModifiedStatus);
    }
}

DiagrelEditor::~DiagrelEditor() = default;

void DiagrelEditor::applyXMLAttributes(const QString &, const QXmlAttributes &attributes, ObjectSettings *settings,
                                       const QString &sessionId)
{
    d->language = settings ? settings->getLanguage() : QString();
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    int index = 0;
    // A missing startIndex leaves the earlier value alone, whereas a missing dataModel goes back
    // to the default name.
    if (ZAVXml::getAttribute(QStringLiteral("startIndex"), attributes, index))
        d->startIndex = index;
    QString name;
    if (ZAVXml::getAttribute(QStringLiteral("dataModel"), attributes, name))
        d->dataModelName = name;
    else
        d->dataModelName = QLatin1String(kDefaultDataModel);
}

void DiagrelEditor::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool DiagrelEditor::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

// Takes over a chart found among the editor's descendants. The chart's own chooser and context
// menu are switched off because the editor's chooser and fields do that work. Without a chart,
// d->chart keeps its value and the fields are not loaded.
void DiagrelEditor::finishElement(const QString &, ObjectSettings *, const QString &)
{
    if (!layout())
        return;
    auto *chart = findChild<ZAVDiagrel *>();
    if (!chart)
        return;
    d->chart = chart;
    chart->getSeriesComboBox()->hide();
    chart->getSeriesNameLabel()->show();
    chart->getSeriesIconLabel()->show();
    chart->setContextMenuPolicy(Qt::NoContextMenu);
    // Another call finds the chart already in the row and does not add it again.
    if (d->row->indexOf(chart) < 0)
        d->row->addWidget(chart);
    const QString mode = chart->isComboboxMode() ? QStringLiteral("COMBOBOX")
                         : chart->isOverlayMode() ? QStringLiteral("OVERLAY")
                                                  : QString();
    // The field must have the chart's mode before createFields runs, since the conversion from
    // chooser row to series index reads this field. A mode that is neither of the two leaves the
    // field as it is.
    if (!mode.isEmpty())
        d->displayModeField->setCurrentIndex(d->displayModeField->findData(mode));
    // The chooser has to be filled first, because createFields selects a row in it.
    updateComboBoxSeries();
    createFields(d->startIndex);
}

ZAVDiagrel *DiagrelEditor::getChart() const
{
    return d->chart;
}

int DiagrelEditor::getStartIndex() const
{
    return d->startIndex;
}

QString DiagrelEditor::getDataModelName() const
{
    return d->dataModelName;
}

QString DiagrelEditor::getLanguage() const
{
    return d->language;
}

QLabel *DiagrelEditor::getCategoryLabel() const
{
    return d->categoryLabel;
}

QLineEdit *DiagrelEditor::getTitleField() const
{
    return d->titleField;
}

QComboBox *DiagrelEditor::getLegendField() const
{
    return d->legendField;
}

QComboBox *DiagrelEditor::getDisplayModeField() const
{
    return d->displayModeField;
}

QComboBox *DiagrelEditor::getAnimationField() const
{
    return d->animationField;
}

QComboBox *DiagrelEditor::getSeriesChooser() const
{
    return d->seriesChooser;
}

QToolButton *DiagrelEditor::getSaveButton() const
{
    return d->saveButton;
}

QToolButton *DiagrelEditor::getCloseButton() const
{
    return d->closeButton;
}

QAction *DiagrelEditor::getAddAction() const
{
    return d->addAction;
}

QAction *DiagrelEditor::getRemoveAction() const
{
    return d->removeAction;
}

QList<QAction *> DiagrelEditor::getAddKindActions() const
{
    return {d->barAction, d->pieAction, d->scatterAction, d->lineAction, d->splineAction};
}

QFormLayout *DiagrelEditor::getSeriesFormLayout() const
{
    return d->seriesFormLayout;
}

QLabel *DiagrelEditor::getDataCaption() const
{
    return d->dataCaption;
}

QLabel *DiagrelEditor::getViewCaption() const
{
    return d->viewCaption;
}

QLineEdit *DiagrelEditor::getDescriptionField() const
{
    return d->descriptionField;
}

QComboBox *DiagrelEditor::getSeriesTypeField() const
{
    return d->seriesTypeField;
}

QComboBox *DiagrelEditor::getOrientationField() const
{
    return d->orientationField;
}

QComboBox *DiagrelEditor::getXSectionField() const
{
    return d->xSectionField;
}

QComboBox *DiagrelEditor::getYSectionField() const
{
    return d->ySectionField;
}

QComboBox *DiagrelEditor::getLowerSectionField() const
{
    return d->lowerSectionField;
}

QComboBox *DiagrelEditor::getValueSectionsField() const
{
    return d->valueSectionsField;
}

QStandardItemModel *DiagrelEditor::getValueSectionList() const
{
    return d->valueSectionList;
}

QComboBox *DiagrelEditor::getSliceDisplayField() const
{
    return d->sliceDisplayField;
}

QComboBox *DiagrelEditor::getSliceLabelsField() const
{
    return d->sliceLabelsField;
}

QStandardItemModel *DiagrelEditor::getSliceLabelList() const
{
    return d->sliceLabelList;
}

QCheckBox *DiagrelEditor::getHorizontalBox() const
{
    return d->horizontalBox;
}

QCheckBox *DiagrelEditor::getStackedBox() const
{
    return d->stackedBox;
}

QCheckBox *DiagrelEditor::getPercentBox() const
{
    return d->percentBox;
}

QCheckBox *DiagrelEditor::getCalloutsBox() const
{
    return d->calloutsBox;
}

QCheckBox *DiagrelEditor::getGroupingBox() const
{
    return d->groupingBox;
}

QCheckBox *DiagrelEditor::getLabelsBox() const
{
    return d->labelsBox;
}

bool DiagrelEditor::isOverlayField() const
{
    // Asks the field and not the chart. The test ignores case and looks for the word inside the
    // data, so the stored OVERLAY matches.
    return d->displayModeField->currentData().toString().contains(QLatin1String("overlay"), Qt::CaseInsensitive);
}

// Code that moves the chooser itself switches this off first, or the move would call createFields
// from within. It is a plain switch and does not count: a nested on ends an outer off. The unique
// connection makes a repeated on harmless.
void DiagrelEditor::connectChooser(bool on)
{
    if (on)
        connect(d->seriesChooser, qOverload<int>(&QComboBox::currentIndexChanged), this, &DiagrelEditor::createFields,
                Qt::UniqueConnection);
    else
        disconnect(d->seriesChooser, qOverload<int>(&QComboBox::currentIndexChanged), this,
                   &DiagrelEditor::createFields);
}

ZAVAbstractSeries *DiagrelEditor::currentSeries() const
{
    if (!d->chart)
        return nullptr;
    const QMap<int, ZAVAbstractSeries *> list = d->chart->indexSeries();
    if (list.isEmpty())
        return nullptr;
    // In overlay mode row 0 is the overlay entry, so row 2 gives series 1. Row 0 gives -1, which
    // qMax lifts to 0: the fields then show the first series. An empty chooser, at -1, ends at 0
    // as well.
    int index = d->seriesChooser->currentIndex();
    if (isOverlayField())
        --index;
    return list.value(qMax(0, index), nullptr);
}

// Converts a chooser row to the index the chart expects. In overlay mode row 2 becomes 1 and row 0
// becomes -1. Some slots pass -2 before they change a series; that number is shifted too and
// arrives as -3.
void DiagrelEditor::showSeriesInChart(int row)
{
    if (!d->chart)
        return;
    if (d->displayModeField->currentIndex() >= 0 && isOverlayField())
        --row;
    d->chart->setCurrentSeries(row);
}

// Returns the key in the chart's series map, not a chooser row, so the overlay entry is not
// counted. An unknown name or a missing chart gives -1.
int DiagrelEditor::seriesIndexByName(const QString &name) const
{
    if (!d->chart)
        return -1;
    const QMap<int, ZAVAbstractSeries *> list = d->chart->indexSeries();
    for (auto it = list.constBegin(); it != list.constEnd(); ++it) {
        if (it.value()->objectName() == name)
            return it.key();
    }
    return -1;
}

void DiagrelEditor::selectSeriesByName(const QString &name)
{
    showSeriesInChart(seriesIndexByName(name));
}

// Rebuilds the chooser from the chart's series and brings the chart's own selector and name label
// into line. The chooser is detached meanwhile, because clearing and refilling it changes the
// current row and would start createFields halfway through.
void DiagrelEditor::updateComboBoxSeries()
{
    connectChooser(false);
    const int row = d->seriesChooser->currentIndex();
    d->seriesChooser->clear();
    if (d->chart) {
        Duravo *duravo = GetDuravo();
        // This extra first row is the reason for the shift by one in currentSeries and
        // showSeriesInChart.
        if (d->chart->isOverlayMode())
            d->seriesChooser->addItem(duravo->createIcon(QStringLiteral("overlay.png"), QString()), tr("PGM4046"),
                                      QStringLiteral("Overlay"));
        const QMap<int, ZAVAbstractSeries *> list = d->chart->indexSeries();
        for (ZAVAbstractSeries *series : list) {
            const QString title = series->getTitle();
            d->seriesChooser->addItem(duravo->createIcon(ZAVDiagrel::iconName(series->getSeriesType()), QString()),
                                      title, title);
        }
    }
    // The row number is restored and not the title, so a series that was just renamed stays
    // chosen.
    if (row >= 0)
        d->seriesChooser->setCurrentIndex(row);
    connectChooser(true);
    if (!d->chart)
        return;
    QComboBox *selector = d->chart->getSeriesComboBox();
    {
        // The chart's selector follows silently; its change signal would make the chart react to a
        // row that was merely copied. Its text is then replaced by the current title.
        const QSignalBlocker blocker(selector);
        selector->setCurrentIndex(d->seriesChooser->currentIndex());
        if (selector->currentIndex() >= 0)
            selector->setItemText(selector->currentIndex(), d->seriesChooser->currentText());
    }
    d->chart->getSeriesNameLabel()->setText(d->seriesChooser->currentText());
    d->chart->getSeriesNameLabel()->adjustSize();
}

// The common way to redo the series block, run by the chooser and by code that changes the list of
// series. It empties the rows, moves chooser and chart to xIndex, then lays out and loads the
// fields for the class of the series found there. When there is no series it returns early and the
// block stays empty.
void DiagrelEditor::createFields(int xIndex)
{
    clearFields();
    connectChooser(false);
    // The slot may also be called with a row the chooser is not on; a negative index leaves the
    // chooser where it is.
    if (xIndex >= 0 && xIndex != d->seriesChooser->currentIndex())
        d->seriesChooser->setCurrentIndex(xIndex);
    connectChooser(true);
    showSeriesInChart(xIndex);
    // The row to open on after the next rebuild of the display.
    emit signalChangeToModel(objectName(), QStringLiteral("startIndex"), QString::number(xIndex));

    // One series has to remain. In overlay mode two series make three rows, and row 0 is no
    // series, so removal needs three rows and a row from 1 up. Otherwise two rows are enough.
    const int rows = d->seriesChooser->count();
    if (d->chart && d->chart->isOverlayMode())
        d->removeAction->setEnabled(rows >= 3 && xIndex >= 1);
    else
        d->removeAction->setEnabled(rows > 1);

    ZAVAbstractSeries *series = currentSeries();
    if (!series)
        return;
    auto *bar = qobject_cast<ZAVBarSeries *>(series);
    auto *pie = qobject_cast<ZAVPieSeries *>(series);
    auto *xy = qobject_cast<ZAVXYSeries *>(series);
    auto *area = qobject_cast<ZAVAreaSeries *>(series);

    // Loading the fields writes nothing.
    connectChartFields(false);
    connectSeriesFields(false);
    loadChartFields();

    addSeriesRow(tr("PGM4042:"), d->descriptionField);
    // The label exists from the addRow call above. Its minimum of 115 equals that of the title
    // label in the chart block, which keeps the two forms in line.
    if (QWidget *label = d->seriesFormLayout->labelForField(d->descriptionField))
        label->setMinimumWidth(kDescriptionLabelWidth);
    addSeriesRow(tr("PGM4040:"), d->seriesTypeField);
    if (bar) {
        addSeriesRow(tr("PGM2786:"), d->horizontalBox);
        addSeriesRow(tr("PGM4066:"), d->stackedBox);
        addSeriesRow(tr("PGM4067:"), d->percentBox);
        addCaptionRow(d->dataCaption);
        addSeriesRow(tr("PGM4056:"), d->xSectionField);
        addSeriesRow(tr("PGM4057:"), d->valueSectionsField);
        addCaptionRow(d->viewCaption);
        addSeriesRow(tr("PGM2707:"), d->groupingBox);
        addSeriesRow(tr("PGM4054:"), d->labelsBox);
    } else if (pie) {
        addCaptionRow(d->dataCaption);
        addSeriesRow(tr("PGM4054:"), d->xSectionField);
        addSeriesRow(tr("PGM3018"), d->ySectionField);
        addCaptionRow(d->viewCaption);
        // The pie's display mode and labels are loaded here and not in fillSeriesFields. The slots
        // are still disconnected, so selecting the row does not change the pie.
        d->sliceDisplayField->setCurrentIndex(d->sliceDisplayField->findData(pie->getSliceDisplayMode()));
        addSeriesRow(tr("PGM4054:"), d->sliceDisplayField);
        refreshSliceLabels();
        addSeriesRow(tr("PGM4055:"), d->sliceLabelsField);
    } else if (xy) {
        addCaptionRow(d->dataCaption);
        addSeriesRow(tr("PGM4056:"), d->xSectionField);
        addSeriesRow(tr("PGM4057:"), d->ySectionField);
        addCaptionRow(d->viewCaption);
        addSeriesRow(tr("PGM4058:"), d->calloutsBox);
    } else if (area) {
        addCaptionRow(d->dataCaption);
        addSeriesRow(tr("PGM4056:"), d->xSectionField);
        addSeriesRow(tr("PGM4059:"), d->ySectionField);
        addSeriesRow(tr("PGM4060:"), d->lowerSectionField);
    }
    // Comes after the rows are in place and before the slots are connected again, so the loaded
    // values do not count as edits.
    fillSeriesFields();

    // The return for a missing series lies above the disconnects, so the slots are connected again
    // on the path that disconnected them.
    connectChartFields(true);
    connectSeriesFields(true);
}

void DiagrelEditor::addSeriesRow(const QString &label, QWidget *field)
{
    field->show();
    // addRow makes a new label for the text on each call; clearFields deletes it, while the field
    // itself is used again.
    d->seriesFormLayout->addRow(label, field);
}

void DiagrelEditor::addCaptionRow(QLabel *caption)
{
    caption->show();
    d->seriesFormLayout->addRow(caption);
}

// Empties the form but keeps the fields and captions for the next series. The row labels are
// deleted, because addSeriesRow makes new ones.
void DiagrelEditor::clearFields()
{
    const QList<QWidget *> fields = d->rowFields();
    for (QWidget *field : fields) {
        // Must run before the rows are taken out, since labelForField finds the label through the
        // field's row.
        if (QWidget *label = d->seriesFormLayout->labelForField(field)) {
            label->hide();
            label->deleteLater();
        }
    }
    for (QWidget *field : fields)
        field->hide();
    d->dataCaption->hide();
    d->viewCaption->hide();
    // The fields stay, hidden, as children of the block.
    while (d->seriesFormLayout->rowCount() > 0) {
        // takeRow hands back the layout items without deleting their widgets. removeRow would
        // delete the fields as well, and the pointers in d would dangle.
        const QFormLayout::TakeRowResult row = d->seriesFormLayout->takeRow(0);
        delete row.labelItem;
        delete row.fieldItem;
    }
}

// Connects or disconnects the slots of the series block. The two branches must name the same
// pairs: a slot left out of the second one would treat loaded values as edits and write them to
// the description.
void DiagrelEditor::connectSeriesFields(bool on)
{
    using Combo = QComboBox;
    const auto unique = Qt::UniqueConnection;
    if (on) {
        connect(d->descriptionField, &QLineEdit::textChanged, this, &DiagrelEditor::changedDescription, unique);
        connect(d->ySectionField, qOverload<int>(&Combo::currentIndexChanged), this, &DiagrelEditor::changedYSection,
                unique);
        connect(d->xSectionField, qOverload<int>(&Combo::currentIndexChanged), this, &DiagrelEditor::changedXSection,
                unique);
        connect(d->lowerSectionField, qOverload<int>(&Combo::currentIndexChanged), this,
                &DiagrelEditor::changedLowerSection, unique);
        // Ticking a row does not change the field's current row, so the list model's dataChanged
        // is used. A new summary text in row 0 raises the same signal, which is why slots that set
        // it disconnect first.
        connect(d->valueSectionList, &QAbstractItemModel::dataChanged, this, &DiagrelEditor::changedMultiYSection,
                unique);
        // The three boxes share one slot because the bar kind follows from their combination and
        // not from a single box.
        for (QCheckBox *box : {d->horizontalBox, d->stackedBox, d->percentBox})
            connect(box, &QCheckBox::stateChanged, this, &DiagrelEditor::changedBarType, unique);
        connect(d->calloutsBox, &QCheckBox::stateChanged, this, &DiagrelEditor::changedCallouts, unique);
        connect(d->groupingBox, &QCheckBox::stateChanged, this, &DiagrelEditor::changedGrouping, unique);
        connect(d->labelsBox, &QCheckBox::stateChanged, this, &DiagrelEditor::changedLabels, unique);
        connect(d->sliceDisplayField, qOverload<int>(&Combo::currentIndexChanged), this,
                &DiagrelEditor::changedSliceDisplayMode, unique);
        connect(d->sliceLabelList, &QAbstractItemModel::dataChanged, this, &DiagrelEditor::changedSliceLabelMode,
                unique);
        connect(d->seriesTypeField, qOverload<int>(&Combo::currentIndexChanged), this,
                &DiagrelEditor::changedSeriesType, unique);
    } else {
        disconnect(d->descriptionField, &QLineEdit::textChanged, this, &DiagrelEditor::changedDescription);
        disconnect(d->ySectionField, qOverload<int>(&Combo::currentIndexChanged), this,
                   &DiagrelEditor::changedYSection);
        disconnect(d->xSectionField, qOverload<int>(&Combo::currentIndexChanged), this,
                   &DiagrelEditor::changedXSection);
        disconnect(d->lowerSectionField, qOverload<int>(&Combo::currentIndexChanged), this,
                   &DiagrelEditor::changedLowerSection);
        disconnect(d->valueSectionList, &QAbstractItemModel::dataChanged, this, &DiagrelEditor::changedMultiYSection);
        for (QCheckBox *box : {d->horizontalBox, d->stackedBox, d->percentBox})
            disconnect(box, &QCheckBox::stateChanged, this, &DiagrelEditor::changedBarType);
        disconnect(d->calloutsBox, &QCheckBox::stateChanged, this, &DiagrelEditor::changedCallouts);
        disconnect(d->groupingBox, &QCheckBox::stateChanged, this, &DiagrelEditor::changedGrouping);
        disconnect(d->labelsBox, &QCheckBox::stateChanged, this, &DiagrelEditor::changedLabels);
        disconnect(d->sliceDisplayField, qOverload<int>(&Combo::currentIndexChanged), this,
                   &DiagrelEditor::changedSliceDisplayMode);
        disconnect(d->sliceLabelList, &QAbstractItemModel::dataChanged, this, &DiagrelEditor::changedSliceLabelMode);
        disconnect(d->seriesTypeField, qOverload<int>(&Combo::currentIndexChanged), this,
                   &DiagrelEditor::changedSeriesType);
    }
}

// Loads the fields from the current series. The callers' disconnected slots are a precondition.
// Without a proxy model there are no columns to offer, so the fields keep their former content.
void DiagrelEditor::fillSeriesFields()
{
    ZAVAbstractSeries *series = currentSeries();
    if (!series || !series->getProxyModel())
        return;
    int kind = series->getSeriesType();
    // The type field lists one bar entry, so the other bar kinds are folded into it. The range
    // test needs these kinds to be consecutive in the enumeration.
    if (kind >= ZAVAbstractSeries::PercentBarSeries && kind <= ZAVAbstractSeries::HorizontalStackedBarSeries)
        kind = ZAVAbstractSeries::BarSeries;
    d->seriesTypeField->setCurrentIndex(d->seriesTypeField->findData(kind));
    d->orientationField->setCurrentIndex(series->getDataOrientation() == QLatin1String("H") ? 0 : 1);
    // The lists have to exist before a section is selected in them, otherwise findData finds
    // nothing and the field stays without a row.
    fillSectionLists();
    refreshValueSections();
    // The X list starts at column 0: row and column coincide.
    d->xSectionField->setCurrentIndex(series->getXSection());
    // This list begins at column 1, so column 3 stands in row 2. The lookup by data avoids relying
    // on that shift.
    d->ySectionField->setCurrentIndex(d->ySectionField->findData(series->getYSection()));

    d->descriptionField->clear();
    const QString defaultName = series->getDefaultName();
    // The default name appears as a placeholder, and text is set just for a series with a title of
    // its own. An empty field therefore means that the default name applies.
    d->descriptionField->setPlaceholderText(defaultName.isEmpty() ? d->seriesTypeField->currentText() : defaultName);
    if (series->hasTitle())
        d->descriptionField->setText(series->getTitle());

    if (auto *bar = qobject_cast<ZAVBarSeries *>(series)) {
        d->groupingBox->setChecked(bar->isGrouping());
        d->labelsBox->setChecked(bar->isLabelsVisible());
        loadBarKind(bar->getSeriesType());
    } else if (auto *xy = qobject_cast<ZAVXYSeries *>(series)) {
        d->calloutsBox->setChecked(xy->isCallout());
    } else if (auto *area = qobject_cast<ZAVAreaSeries *>(series)) {
        d->lowerSectionField->setCurrentIndex(d->lowerSectionField->findData(area->getLowerSection()));
    }
}

// Splits a bar kind into the three boxes, the reverse of changedBarType.
// HorizontalStackedBarSeries ticks horizontal and stacked; BarSeries clears the three. The
// horizontal test is a range, so the horizontal kinds must stay next to each other in the
// enumeration.
void DiagrelEditor::loadBarKind(int kind)
{
    d->horizontalBox->setChecked(kind >= ZAVAbstractSeries::HorizontalBarSeries
                                 && kind <= ZAVAbstractSeries::HorizontalStackedBarSeries);
    d->stackedBox->setChecked(kind == ZAVAbstractSeries::StackedBarSeries
                              || kind == ZAVAbstractSeries::HorizontalStackedBarSeries);
    d->percentBox->setChecked(kind == ZAVAbstractSeries::PercentBarSeries
                              || kind == ZAVAbstractSeries::HorizontalPercentBarSeries);
}

// Offers the proxy's columns in four lists. In the X list and the value list the row equals the
// column; in the Y and lower lists it is the column less one. Columns that do not fit a list are
// hidden and not left out, because removing them would break this numbering.
void DiagrelEditor::fillSectionLists()
{
    ZAVAbstractSeries *series = currentSeries();
    ProxyForAbstractSeries *proxy = series ? series->getProxyModel() : nullptr;
    // Built once per editor.
    if (!proxy || !d->valueSectionList || d->valueSectionList->rowCount() > 0)
        return;
    d->ySectionField->clear();
    d->xSectionField->clear();
    d->lowerSectionField->clear();
    d->valueSectionList->clear();
    d->valueSectionList->appendRow(summaryItem());

    Duravo *duravo = GetDuravo();
    const QMap<int, QPair<int, int>> sections = proxy->getSectionMap();
    QList<int> valueRows;
    QList<int> xRows;
    for (int i = 0; i < proxy->columnCount(); ++i) {
        QString text = proxy->headerData(i, Qt::Horizontal, ZAVDataItemRoleNames::JoinedTextRole).toString();
        // A column missing from the map gets (0, -1) and so no suffix. A source of (4, 0) without
        // header text puts 4 in place of %1 and appends " : 1", since the second number is counted
        // from zero.
        const QPair<int, int> source = sections.value(i, qMakePair(0, -1));
        if (text.isEmpty())
            text = tr("PGM4179").replace(QLatin1String("%1"), QString::number(source.first));
        if (source.second >= 0)
            text += QStringLiteral(" : %1").arg(source.second + 1);

        // The cell in the first row speaks for its whole column. An invalid cell reads as 0 in its
        // type roles, so the column counts as no data column and is hidden.
        const QModelIndex cell = proxy->index(0, i);
        const int fieldTypes = cell.data(ZAVDataItemRoleNames::FieldTypesRole).toInt();
        // The flags can be combined and the first match wins: a cell with 0x08 and 0x04 set gets
        // the text icon.
        const char *iconName = (fieldTypes & kTextFlag)      ? "record_alpha.png"
                               : (fieldTypes & kNumericFlag) ? "record_num.png"
                               : (fieldTypes & kUnicodeFlag) ? "record_unicode.png"
                                                             : "editclear.png";
        const QIcon icon(duravo->createPixmap(QLatin1String(iconName), QString()));
        d->xSectionField->addItem(icon, text, i);
        // Column 0 is offered for X alone. This is where the shift by one in the Y and lower lists
        // comes from; in the value list the summary takes its place.
        if (i < 1) {
            xRows << i;
            continue;
        }
        d->ySectionField->addItem(icon, text, i);
        d->lowerSectionField->addItem(icon, text, i);
        QStandardItem *item = checkItem(icon, text);

        bool excludedFromX = cell.data(ZAVDataItemRoleNames::HiddenRole).toBool()
                             || cell.data(ZAVDataItemRoleNames::SelectionColumnRole).toBool()
                             || cell.data(ZAVDataItemRoleNames::NoTextRole).toBool();
        const int itemTypes = cell.data(ZAVDataItemRoleNames::ItemTypesRole).toInt();
        const bool dataCell = itemTypes & (ZAVDataItemRoleNames::CellItem | ZAVDataItemRoleNames::SubItem);
        // A value column needs a data cell, the numeric flag and none of the three exclusions. A
        // visible data column with just 0x08 is hidden in the value, Y and lower lists but stays
        // in the X list; one with 0x04 can be chosen in the four lists.
        const bool valueColumn = dataCell && (fieldTypes & kNumericFlag) && !excludedFromX;
        // Set after valueColumn has been worked out, which tests dataCell by itself.
        if (!dataCell)
            excludedFromX = true;
        if (valueColumn) {
            valueRows << i;
        } else {
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
            item->setSizeHint(QSize(0, 0));
            hideRow(d->ySectionField, i - 1);
            hideRow(d->lowerSectionField, i - 1);
        }
        if (excludedFromX)
            hideRow(d->xSectionField, i);
        else
            xRows << i;
        // Hidden items are inserted too, so that the item of column i lands in row i below the
        // summary.
        d->valueSectionList->insertRow(i, item);
    }
    if (d->valueSectionsField->model() != d->valueSectionList)
        d->valueSectionsField->setModel(d->valueSectionList);
    d->valueSectionsField->setCurrentIndex(0);

    QList<int> yRows;
    // valueRows holds column numbers; the Y and lower lists need them less one.
    for (int column : qAsConst(valueRows))
        yRows << column - 1;
    fixPopupHeight(d->valueSectionsField, valueRows);
    fixPopupHeight(d->ySectionField, yRows);
    fixPopupHeight(d->lowerSectionField, yRows);
    fixPopupHeight(d->xSectionField, xRows);
}

// Sets the ticks and the summary from the bar's sections. Rows with a tick and column numbers
// agree, so sections 1 and 3 tick rows 1 and 3 and join their two texts.
void DiagrelEditor::refreshValueSections()
{
    auto *bar = qobject_cast<ZAVBarSeries *>(currentSeries());
    if (!bar || d->valueSectionList->rowCount() == 0)
        return;
    // disconnect reports whether there was a connection. It is restored just in that case, so a
    // call made while createFields is loading does not connect the slot too early.
    const bool wasConnected =
        disconnect(d->valueSectionList, &QAbstractItemModel::dataChanged, this, &DiagrelEditor::changedMultiYSection);
    const QList<int> sections = bar->getValueSections();
    QStringList texts;
    for (int i = 1; i < d->valueSectionList->rowCount(); ++i) {
        QStandardItem *item = d->valueSectionList->item(i);
        const bool checked = sections.contains(i);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        if (checked)
            texts << item->text();
    }
    setSummary(d->valueSectionList, d->valueSectionsField, texts.join(QLatin1String(", ")));
    if (wasConnected)
        connect(d->valueSectionList, &QAbstractItemModel::dataChanged, this, &DiagrelEditor::changedMultiYSection,
                Qt::UniqueConnection);
}

void DiagrelEditor::refreshSliceLabels()
{
    auto *pie = qobject_cast<ZAVPieSeries *>(currentSeries());
    if (!pie)
        return;
    const bool wasConnected =
        disconnect(d->sliceLabelList, &QAbstractItemModel::dataChanged, this, &DiagrelEditor::changedSliceLabelMode);
    const int mode = pie->getSliceLabelMode();
    QStringList texts;
    // The leading 0 belongs to the summary row, so that row numbers index the array directly. A
    // mode made of SliceLabel and SlicePercentage ticks rows 1 and 3.
    const int bits[] = {0, ZAVPieSeries::SliceLabel, ZAVPieSeries::SliceValue, ZAVPieSeries::SlicePercentage};
    for (int row = 1; row <= 3; ++row) {
        QStandardItem *item = d->sliceLabelList->item(row);
        const bool checked = mode & bits[row];
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        if (checked)
            texts << item->text();
    }
    setSummary(d->sliceLabelList, d->sliceLabelsField, texts.join(QLatin1String(" : ")));
    if (wasConnected)
        connect(d->sliceLabelList, &QAbstractItemModel::dataChanged, this, &DiagrelEditor::changedSliceLabelMode,
                Qt::UniqueConnection);
}

// Puts the text into row 0 and shows that row, so the closed field lists what is ticked. Changing
// the item raises dataChanged, so callers must have the list's slot disconnected.
void DiagrelEditor::setSummary(QStandardItemModel *list, QComboBox *field, const QString &text)
{
    if (QStandardItem *summary = list->item(0))
        summary->setText(text);
    field->setCurrentIndex(0);
    field->setToolTip(text);
}

// Works like connectSeriesFields, for the settings of the chart as a whole. The two branches must
// again name the same pairs.
void DiagrelEditor::connectChartFields(bool on)
{
    if (on) {
        connect(d->titleField, &QLineEdit::textChanged, this, &DiagrelEditor::changedTitle, Qt::UniqueConnection);
        connect(d->displayModeField, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &DiagrelEditor::changedDisplayMode, Qt::UniqueConnection);
        connect(d->animationField, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &DiagrelEditor::changedAnimation, Qt::UniqueConnection);
        connect(d->legendField, qOverload<int>(&QComboBox::currentIndexChanged), this, &DiagrelEditor::changedLegend,
                Qt::UniqueConnection);
    } else {
        disconnect(d->titleField, &QLineEdit::textChanged, this, &DiagrelEditor::changedTitle);
        disconnect(d->displayModeField, qOverload<int>(&QComboBox::currentIndexChanged), this,
                   &DiagrelEditor::changedDisplayMode);
        disconnect(d->animationField, qOverload<int>(&QComboBox::currentIndexChanged), this,
                   &DiagrelEditor::changedAnimation);
        disconnect(d->legendField, qOverload<int>(&QComboBox::currentIndexChanged), this,
                   &DiagrelEditor::changedLegend);
    }
}

// Needs a chart; createFields calls it after currentSeries has returned a series, which proves
// there is one. The title is not loaded here but in setPlaceholderTitle.
void DiagrelEditor::loadChartFields()
{
    if (d->chart->isComboboxMode())
        d->displayModeField->setCurrentIndex(d->displayModeField->findData(QStringLiteral("COMBOBOX")));
    else if (d->chart->isOverlayMode())
        d->displayModeField->setCurrentIndex(d->displayModeField->findData(QStringLiteral("OVERLAY")));

    const QChart::AnimationOptions options = d->chart->getChart()->animationOptions();
    const bool grid = options.testFlag(QChart::GridAxisAnimations);
    const bool series = options.testFlag(QChart::SeriesAnimations);
    // The two animation flags are independent, so the case with both set has to be tested first or
    // it would be shown as grid.
    const QString animation = grid && series ? QStringLiteral("all")
                              : grid         ? QStringLiteral("grid")
                              : series       ? QStringLiteral("series")
                                             : QStringLiteral("no");
    d->animationField->setCurrentIndex(d->animationField->findData(animation));

    QLegend *legend = d->chart->getChart()->legend();
    if (!legend->isVisible()) {
        d->legendField->setCurrentIndex(0);
    } else {
        const Qt::Alignment side = legend->alignment();
        if (side & Qt::AlignBottom)
            d->legendField->setCurrentIndex(1);
        else if (side & Qt::AlignTop)
            d->legendField->setCurrentIndex(2);
        else if (side & Qt::AlignLeft)
            d->legendField->setCurrentIndex(3);
        else if (side & Qt::AlignRight)
            d->legendField->setCurrentIndex(4);
    }
}

// Serves the field's signal and direct calls. A text that differs from the field is put into the
// field first; an empty argument means that the field's present text is to be applied.
void DiagrelEditor::changedTitle(const QString &xText)
{
    if (!d->chart)
        return;
    if (!xText.isEmpty() && xText != d->titleField->text()) {
        // The field's change signal comes back here with the same text.
        d->titleField->setText(xText);
        return;
    }
    const QString text = d->titleField->text();
    // With the field empty the chart shows the placeholder, while the description receives the
    // empty text. A placeholder "Sales" is thus drawn but not stored as a title.
    d->chart->getChart()->setTitle(text.isEmpty() ? d->titleField->placeholderText() : text);
    emit signalChangeToModel(d->chart->objectName(), QStringLiteral("T"), text);
}

void DiagrelEditor::changedAnimation(int)
{
    if (!d->chart)
        return;
    const QString word = d->animationField->currentData().toString();
    QChart::AnimationOptions options = QChart::NoAnimation;
    if (word.contains(QLatin1String("grid")))
        options = QChart::GridAxisAnimations;
    if (word.contains(QLatin1String("series")))
        options = QChart::SeriesAnimations;
    if (word.contains(QLatin1String("all")))
        options = QChart::AllAnimations;
    // Choosing what the chart already does writes nothing, so the display is not marked by an edit
    // that changes nothing.
    if (options == d->chart->getChart()->animationOptions())
        return;
    d->chart->getChart()->setAnimationOptions(options);
    emit signalChangeToModel(d->chart->objectName(), QStringLiteral("animation"), word);
}

void DiagrelEditor::changedLegend(int)
{
    if (!d->chart)
        return;
    QLegend *legend = d->chart->getChart()->legend();
    const bool show = d->legendField->currentIndex() >= 1;
    // Visibility and side are separate attributes. Going from none to left with the legend at the
    // bottom writes showLegend and then legendAlignment. Going to none writes showLegend alone and
    // leaves the stored side for the next time.
    if (show != legend->isVisible()) {
        legend->setVisible(show);
        emit signalChangeToModel(d->chart->objectName(), QStringLiteral("showLegend"),
                                 show ? QStringLiteral("true") : QStringLiteral("false"));
        if (!show)
            return;
    }
    if (!legend->isVisible())
        return;
    const Qt::Alignment alignment = legend->alignment();
    const QString side = (alignment & Qt::AlignBottom) ? QStringLiteral("bottom")
                         : (alignment & Qt::AlignTop)  ? QStringLiteral("top")
                         : (alignment & Qt::AlignLeft) ? QStringLiteral("left")
                         : (alignment & Qt::AlignRight) ? QStringLiteral("right")
                                                        : QString();
    const QString wanted = d->legendField->currentData().toString();
    if (side != wanted) {
        d->chart->setLegendAlignment(wanted);
        emit signalChangeToModel(d->chart->objectName(), QStringLiteral("legendAlignment"), wanted);
    }
}

void DiagrelEditor::changedDisplayMode(int)
{
    if (!d->chart)
        return;
    // Read before the rebuild: the overlay entry comes or goes with the mode, which moves the
    // series by one row, so the row number would point at another series.
    const QString remembered = d->seriesChooser->currentText();
    const QString word = d->displayModeField->currentData().toString();
    if (word.compare(d->chart->getSeriesDisplayMode(), Qt::CaseInsensitive) == 0)
        return;
    d->chart->setSeriesDisplayMode(word);
    emit signalChangeToModel(d->chart->objectName(), QStringLiteral("seriesDisplayMode"), word);
    updateComboBoxSeries();
    const int found = d->seriesChooser->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A text that is not found gives -1, which becomes row 0. A series in row 0 moves to row 1
    // when overlay is switched on, and its text finds it there.
    const int row = found >= 1 ? found : 0;
    connectChooser(false);
    d->seriesChooser->setCurrentIndex(row);
    connectChooser(true);
    // Called directly because the chooser was detached while its row was set.
    createFields(row);
}

// Within the same class a series takes the new kind in place, for instance from line to scatter. A
// change of class, such as line to bar, needs a different object and goes through replaceSeries,
// which also rebuilds the fields' series from the description.
void DiagrelEditor::changedSeriesType(int)
{
    ZAVAbstractSeries *series = currentSeries();
    if (!series)
        return;
    const int kind = d->seriesTypeField->currentData().toInt();
    // For a stacked or horizontal bar the field shows the plain bar entry, so the two numbers
    // differ and choosing that entry turns the series into a plain bar.
    if (kind == series->getSeriesType())
        return;
    const int row = d->seriesChooser->currentIndex();
    switch (kind) {
    case ZAVAbstractSeries::LineSeries:
    case ZAVAbstractSeries::ScatterSeries:
    case ZAVAbstractSeries::SplineSeries:
        if (!qobject_cast<ZAVXYSeries *>(series)) {
            replaceSeries(kind);
            return;
        }
        break;
    case ZAVAbstractSeries::BarSeries:
        if (!qobject_cast<ZAVBarSeries *>(series)) {
            replaceSeries(kind);
            return;
        }
        break;
    case ZAVAbstractSeries::PieSeries:
        replaceSeries(kind);
        return;
    default:
        return;
    }
    // The same class of series takes the new kind in place.
    d->chart->removeSeriesFromChart(series);
    series->setSeriesType(kind);
    emit signalChangeToModel(series->objectName(), QStringLiteral("seriesType"),
                             ZAVAbstractSeries::getTypeKeyword(ZAVAbstractSeries::SeriesType(kind)));
    if (qobject_cast<ZAVBarSeries *>(series)) {
        // A bar of another bar kind became a plain bar: the bar check boxes follow.
        const QSignalBlocker horizontal(d->horizontalBox);
        const QSignalBlocker stacked(d->stackedBox);
        const QSignalBlocker percent(d->percentBox);
        loadBarKind(kind);
    }
    updateComboBoxSeries();
    // The series was taken out of the chart before its kind changed; this call asks the chart to
    // show its row again.
    showSeriesInChart(row);
}

void DiagrelEditor::changedBarType(int)
{
    auto *bar = qobject_cast<ZAVBarSeries *>(currentSeries());
    if (!bar)
        return;
    const int row = d->seriesChooser->currentIndex();
    const bool horizontal = d->horizontalBox->isChecked();
    const bool stacked = d->stackedBox->isChecked();
    const bool percent = d->percentBox->isChecked();
    ZAVAbstractSeries::SeriesType kind = ZAVAbstractSeries::BarSeries;
    // Percent is tested before stacked and so wins when both are ticked: horizontal, stacked and
    // percent together give HorizontalPercentBarSeries.
    if (percent && horizontal)
        kind = ZAVAbstractSeries::HorizontalPercentBarSeries;
    else if (percent)
        kind = ZAVAbstractSeries::PercentBarSeries;
    else if (stacked && horizontal)
        kind = ZAVAbstractSeries::HorizontalStackedBarSeries;
    else if (stacked)
        kind = ZAVAbstractSeries::StackedBarSeries;
    else if (horizontal)
        kind = ZAVAbstractSeries::HorizontalBarSeries;
    d->chart->removeSeriesFromChart(bar);
    bar->setSeriesType(kind);
    // The stacked kind has no keyword of its own; the bar series reads "stacked" back.
    const QString keyword = kind == ZAVAbstractSeries::StackedBarSeries ? QStringLiteral("stacked")
                                                                        : ZAVAbstractSeries::getTypeKeyword(kind);
    emit signalChangeToModel(bar->objectName(), QStringLiteral("seriesType"), keyword);
    updateComboBoxSeries();
    showSeriesInChart(row);
}

// Exchanges a series for one of another class. It inserts the new one before the old one, carries
// over title and sections through the change slots, so that the description gets them too, and
// removes the old one last.
void DiagrelEditor::replaceSeries(int xKind)
{
    ZAVAbstractSeries *series = currentSeries();
    if (!series)
        return;
    // These values are copied now because addNewSeries hands the chart's present series to
    // deleteLater; the series pointer must not be used after it.
    const QString oldName = series->objectName();
    const QString title = series->getTitle();
    const int ySection = series->getYSection();
    const int xSection = series->getXSection();
    // The rebuild puts the new series in the old one's row; the old one follows it.
    const QString newName = addNewSeries(ZAVAbstractSeries::SeriesType(xKind), oldName);
    if (newName.isEmpty())
        return;
    selectSeriesByName(newName);
    changedDescription(title);
    // The slot takes a row of the Y list, which is the column less one: column 3 is passed as 2. A
    // section of 0 or below becomes negative and is ignored.
    changedYSection(ySection - 1);
    changedXSection(xSection);
    // The user chose another type and not a removal, so no question is asked.
    removeSeries(oldName, false);
    selectSeriesByName(newName);
}

// Applies the title of the current series. The section slots call it with an empty text after
// changing a column, which refreshes the placeholder and the chooser from the series and applies
// the field's present text again.
void DiagrelEditor::changedDescription(const QString &xText)
{
    ZAVAbstractSeries *series = currentSeries();
    if (!series)
        return;
    if (!xText.isEmpty() && xText != d->descriptionField->text()) {
        // The field's change signal comes back here with the same text.
        d->descriptionField->setText(xText);
        return;
    }
    d->descriptionField->setPlaceholderText(series->getDefaultName());
    const QString text = d->descriptionField->text();
    series->setTitle(text);
    updateComboBoxSeries();
    // An empty title removes the attribute instead of storing an empty text, so the next build
    // finds no title of its own for the series.
    if (text.isEmpty())
        emit signalRemoveAttribute(series->objectName(), QStringLiteral("T"));
    else
        emit signalChangeToModel(series->objectName(), QStringLiteral("T"), text);
}

void DiagrelEditor::changedXSection(int xIndex)
{
    ZAVAbstractSeries *series = currentSeries();
    // No row: the list is being rebuilt.
    if (!series || xIndex < 0)
        return;
    if (d->xSectionField->currentIndex() != xIndex) {
        // The field's change signal comes back here.
        d->xSectionField->setCurrentIndex(xIndex);
        return;
    }
    // Also ends the call that comes from loading or echoing a row the series already uses.
    if (xIndex == series->getXSection())
        return;
    auto *bar = qobject_cast<ZAVBarSeries *>(series);
    auto *pie = qobject_cast<ZAVPieSeries *>(series);
    auto *xy = qobject_cast<ZAVXYSeries *>(series);
    // The chart is moved off the series while its column changes and back to the chooser's row
    // afterwards, so the change is not made on the series being shown.
    showSeriesInChart(-2);
    series->setXSection(xIndex);
    showSeriesInChart(d->seriesChooser->currentIndex());

    const QString name = series->objectName();
    const QString field = series->getSectionName(xIndex);
    // A column is stored by field name where it has one, otherwise by number. Just one form may
    // remain, so the other is removed. Column 2 without a name on a bar writes axisXSection as 2
    // and removes X.
    if (!field.isEmpty()) {
        emit signalChangeToModel(name, QStringLiteral("X"), field);
        // The number goes by a different attribute name in bars, pies and other series, so the
        // three names are cleared without asking for the class.
        for (const char *attribute : {"axisXSection", "labelSection", "xSection"})
            emit signalRemoveAttribute(name, QLatin1String(attribute));
    } else {
        emit signalRemoveAttribute(name, QStringLiteral("X"));
        const QString attribute = bar ? QStringLiteral("axisXSection")
                                  : pie ? QStringLiteral("labelSection")
                                        : QStringLiteral("xSection");
        emit signalChangeToModel(name, attribute, QString::number(xIndex));
    }
    // The axis depends on the X column for bars and XY series; a pie has no axes, and its legend
    // needs the update instead.
    if (bar || xy)
        d->chart->createAxesAndResize(series);
    else if (pie)
        d->chart->updateLegendMarkers(series);
}

// xIndex is a row of the Y list, not a column, so row 2 means column 3. The column itself is read
// from the item's data further down.
void DiagrelEditor::changedYSection(int xIndex)
{
    ZAVAbstractSeries *series = currentSeries();
    if (!series || xIndex < 0)
        return;
    // For a bar, row 2 ticks item 3 of the value list, which is the same column. While the list's
    // slot is connected, the tick reaches changedMultiYSection, which updates the bar and the
    // description.
    if (qobject_cast<ZAVBarSeries *>(series)) {
        // A bar takes its values from the value-section list.
        if (QStandardItem *item = d->valueSectionList->item(xIndex + 1))
            item->setCheckState(Qt::Checked);
        return;
    }
    if (d->ySectionField->currentIndex() != xIndex) {
        d->ySectionField->setCurrentIndex(xIndex);
        return;
    }
    // ok stays false when the field has no current row, so a missing choice is not taken for
    // column 0.
    bool ok = false;
    const int column = d->ySectionField->currentData().toInt(&ok);
    if (!ok || column == series->getYSection())
        return;
    auto *pie = qobject_cast<ZAVPieSeries *>(series);
    auto *xy = qobject_cast<ZAVXYSeries *>(series);
    showSeriesInChart(-2);
    series->setYSection(column);
    showSeriesInChart(d->seriesChooser->currentIndex());
    // The empty argument makes the slot take the field's text; the call is needed for the new
    // default name and the chooser entry.
    changedDescription(QString());

    const QString name = series->objectName();
    const QString field = series->getSectionName(column);
    if (!field.isEmpty()) {
        emit signalChangeToModel(name, QStringLiteral("Y"), field);
        emit signalRemoveAttribute(name, QStringLiteral("valueSection"));
        emit signalRemoveAttribute(name, QStringLiteral("ySection"));
    } else {
        emit signalChangeToModel(name, pie ? QStringLiteral("valueSection") : QStringLiteral("ySection"),
                                 QString::number(column));
        // A field name left in place would win over the number when the display is built again.
        emit signalRemoveAttribute(name, QStringLiteral("Y"));
    }
    if (xy)
        d->chart->createAxesAndResize(series);
    else if (pie)
        d->chart->updateLegendMarkers(series);
}

void DiagrelEditor::changedLowerSection(int)
{
    auto *area = qobject_cast<ZAVAreaSeries *>(currentSeries());
    if (!area)
        return;
    // The column comes from the item's data, because this list begins at column 1 and its row
    // number would be one too low.
    bool ok = false;
    const int column = d->lowerSectionField->currentData().toInt(&ok);
    if (!ok || column == area->getLowerSection())
        return;
    area->setLowerSection(column);
    changedDescription(QString());
    const QString field = area->getSectionName(column);
    if (!field.isEmpty())
        emit signalChangeToModel(area->objectName(), QStringLiteral("YL"), field);
    else {
        emit signalChangeToModel(area->objectName(), QStringLiteral("lowerSection"), QString::number(column));
        // As for Y: a field name left in place would win over the number.
        emit signalRemoveAttribute(area->objectName(), QStringLiteral("YL"));
    }
}

// Collects the ticked rows anew on each change instead of working out the difference. Rows 1 and 3
// give the columns 1 and 3 and the text "1,3".
void DiagrelEditor::changedMultiYSection(const QModelIndex &, const QModelIndex &)
{
    auto *bar = qobject_cast<ZAVBarSeries *>(currentSeries());
    if (!bar)
        return;
    QList<int> columns;
    QStringList numbers;
    QStringList fields;
    QStringList texts;
    bool allNamed = true;
    for (int i = 0; i < d->valueSectionList->rowCount(); ++i) {
        QStandardItem *item = d->valueSectionList->item(i);
        // The summary in row 0 has no check state and reads as unchecked, so it does not enter the
        // list as column 0.
        if (!item || item->checkState() != Qt::Checked)
            continue;
        columns << i;
        numbers << QString::number(i);
        const QString field = bar->getSectionName(i);
        allNamed = allNamed && !field.isEmpty();
        fields << field;
        texts << item->text();
    }
    bar->setValueSections(columns);

    // Both the summary and the rebuilding that follows must not bring the list's signal back into
    // this slot.
    disconnect(d->valueSectionList, &QAbstractItemModel::dataChanged, this, &DiagrelEditor::changedMultiYSection);
    setSummary(d->valueSectionList, d->valueSectionsField, texts.join(QLatin1String(", ")));
    changedDescription(QString());
    connect(d->valueSectionList, &QAbstractItemModel::dataChanged, this, &DiagrelEditor::changedMultiYSection,
            Qt::UniqueConnection);

    const QString name = bar->objectName();
    // Names are written just when each ticked column has one. A single nameless column switches
    // the whole list to numbers, so the two forms are not mixed. With nothing ticked allNamed is
    // still true, and YY is written empty.
    if (allNamed) {
        emit signalChangeToModel(name, QStringLiteral("YY"), fields.join(QLatin1Char(',')));
        emit signalRemoveAttribute(name, QStringLiteral("valueSections"));
    } else {
        emit signalChangeToModel(name, QStringLiteral("valueSections"), numbers.join(QLatin1Char(',')));
        emit signalRemoveAttribute(name, QStringLiteral("YY"));
    }
    // With no value section there is nothing to scale axes to, so the axes are left as they are.
    if (!columns.isEmpty())
        d->chart->createAxesAndResize(bar);
}

void DiagrelEditor::changedSliceDisplayMode(int)
{
    auto *pie = qobject_cast<ZAVPieSeries *>(currentSeries());
    if (!pie)
        return;
    bool ok = false;
    const int mode = d->sliceDisplayField->currentData().toInt(&ok);
    // The range check protects the read from kSliceDisplayWords, which has three entries. An
    // unchanged mode ends here as well.
    if (!ok || mode < 0 || mode > 2 || mode == pie->getSliceDisplayMode())
        return;
    showSeriesInChart(-2);
    pie->setSliceDisplayMode(mode);
    emit signalChangeToModel(pie->objectName(), QStringLiteral("sliceDisplayMode"),
                             QLatin1String(kSliceDisplayWords[mode]));
    d->chart->updateLegendMarkers(pie);
    showSeriesInChart(d->seriesChooser->currentIndex());
}

void DiagrelEditor::changedSliceLabelMode(const QModelIndex &, const QModelIndex &)
{
    auto *pie = qobject_cast<ZAVPieSeries *>(currentSeries());
    if (!pie)
        return;
    const int bits[] = {0, ZAVPieSeries::SliceLabel, ZAVPieSeries::SliceValue, ZAVPieSeries::SlicePercentage};
    // The bits of the ticked rows are combined into one number, and that number is stored. With
    // nothing ticked the mode is 0 and the summary is empty.
    int mode = 0;
    QStringList texts;
    for (int row = 1; row <= 3; ++row) {
        QStandardItem *item = d->sliceLabelList->item(row);
        if (item && item->checkState() == Qt::Checked) {
            mode |= bits[row];
            texts << item->text();
        }
    }
    // The summary is a row of the same list: its change must not come back here.
    disconnect(d->sliceLabelList, &QAbstractItemModel::dataChanged, this, &DiagrelEditor::changedSliceLabelMode);
    setSummary(d->sliceLabelList, d->sliceLabelsField, texts.join(QLatin1String(" : ")));
    connect(d->sliceLabelList, &QAbstractItemModel::dataChanged, this, &DiagrelEditor::changedSliceLabelMode,
            Qt::UniqueConnection);

    showSeriesInChart(-2);
    pie->setSliceLabelMode(mode);
    emit signalChangeToModel(pie->objectName(), QStringLiteral("sliceLabelMode"), QString::number(mode));
    // The display copy is rebuilt after the new mode is set and before the legend markers are
    // updated, so the markers are made from the new copy.
    pie->rebuildDisplayCopy();
    d->chart->updateLegendMarkers(pie);
    showSeriesInChart(d->seriesChooser->currentIndex());
}

void DiagrelEditor::changedCallouts(int)
{
    auto *xy = qobject_cast<ZAVXYSeries *>(currentSeries());
    // The comparison with the series ends calls that change nothing, such as a box set to the
    // value the series already has.
    if (!xy || d->calloutsBox->isChecked() == xy->isCallout())
        return;
    xy->setCallout(d->calloutsBox->isChecked());
    showSeriesInChart(d->seriesChooser->currentIndex());
    emit signalChangeToModel(xy->objectName(), QStringLiteral("callout"),
                             d->calloutsBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void DiagrelEditor::changedGrouping(int)
{
    auto *bar = qobject_cast<ZAVBarSeries *>(currentSeries());
    if (!bar || d->groupingBox->isChecked() == bar->isGrouping())
        return;
    bar->setGrouping(d->groupingBox->isChecked());
    // The series has its new grouping before the chart is asked to show the row again; the other
    // order would show the old state.
    showSeriesInChart(d->seriesChooser->currentIndex());
    emit signalChangeToModel(bar->objectName(), QStringLiteral("group"),
                             d->groupingBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void DiagrelEditor::changedLabels(int)
{
    auto *bar = qobject_cast<ZAVBarSeries *>(currentSeries());
    if (!bar || d->labelsBox->isChecked() == bar->isLabelsVisible())
        return;
    bar->setLabelsVisible(d->labelsBox->isChecked());
    showSeriesInChart(d->seriesChooser->currentIndex());
    emit signalChangeToModel(bar->objectName(), QStringLiteral("labels"),
                             d->labelsBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void DiagrelEditor::addNewSeries()
{
    // The count of rows is the number of the row to come: with rows 0 to 2 the new series gets row
    // 3. It is written before the insertion, because the refresh at the end of the other overload
    // rebuilds the display from it.
    emit signalChangeToModel(objectName(), QStringLiteral("startIndex"), QString::number(d->seriesChooser->count()));
    const QObject *action = sender();
    ZAVAbstractSeries::SeriesType type = ZAVAbstractSeries::NoSeries;
    if (action == d->barAction)
        type = ZAVAbstractSeries::BarSeries;
    else if (action == d->pieAction)
        type = ZAVAbstractSeries::PieSeries;
    else if (action == d->scatterAction)
        type = ZAVAbstractSeries::ScatterSeries;
    else if (action == d->lineAction)
        type = ZAVAbstractSeries::LineSeries;
    else if (action == d->splineAction)
        type = ZAVAbstractSeries::SplineSeries;
    // Run by anything but the five actions, the type stays NoSeries and no series is inserted.
    if (type != ZAVAbstractSeries::NoSeries)
        addNewSeries(type, QString());
}

// Inserts a series into the description and asks for a rebuild, which creates the object. xBefore
// names the series to stand in front of; when empty, no position is given. The result is the new
// name, or an empty text when nothing was inserted.
QString DiagrelEditor::addNewSeries(ZAVAbstractSeries::SeriesType xType, const QString &xBefore)
{
    if (!d->chart)
        return QString();
    const QString name = emit signalGetNewItemName(tr("Series"));
    // Nothing answered (no display behind the panel): no element without a name.
    if (name.isEmpty())
        return QString();
    // The element comes first, since the attributes that follow address it by name, and the
    // refresh comes last, so that the rebuild sees it complete.
    emit signalInsertItem(ZAVAbstractSeries::getTypeElementName(xType), name, d->chart->objectName(), xBefore);
    emit signalChangeToModel(name, QStringLiteral("modelMapperType"), QStringLiteral("V"));
    emit signalChangeToModel(name, QStringLiteral("dataModel"), d->dataModelName);
    if (xType == ZAVAbstractSeries::PieSeries)
        emit signalChangeToModel(name, QStringLiteral("sliceDisplayMode"), QStringLiteral("selected"));
    else
        emit signalChangeToModel(name, QStringLiteral("seriesType"), ZAVAbstractSeries::getTypeKeyword(xType));
    if (!xBefore.isEmpty()) {
        // The rebuild creates the chart's series again in the order of the description.
        const QMap<int, ZAVAbstractSeries *> list = d->chart->indexSeries();
        for (ZAVAbstractSeries *series : list) {
            // Clearing the parent takes the series away from the chart at once, while deleteLater
            // keeps the object alive until the event loop runs again, as callers may still be
            // working with it.
            d->chart->removeSeriesFromChart(series);
            series->setParent(nullptr);
            series->deleteLater();
        }
    }
    emit signalRefresh();
    return name;
}

// Removes the named series, or the current one when the name is empty, from both the chart and the
// description, and then moves the chooser to a remaining row.
void DiagrelEditor::removeSeries(const QString &xSeriesName, bool xConfirm)
{
    QString name = xSeriesName;
    ZAVAbstractSeries *current = currentSeries();
    if (name.isEmpty() && current)
        name = current->objectName();
    if (name.isEmpty())
        return;
    // This and the index are read before the removal, since afterwards the series can no longer be
    // looked up by its name.
    const bool wasCurrent = current && current->objectName() == name;
    const int index = seriesIndexByName(name);
    if (xConfirm) {
        QMessageBox box(QMessageBox::Question, tr("PGM2054"), tr("PGM4062"), QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(static_cast<QPushButton *>(nullptr));
        DiagrelInternal::runBox(box);
        // Anything but Yes keeps the series, including a box closed without a clicked button.
        if (box.standardButton(box.clickedButton()) != QMessageBox::Yes)
            return;
    }
    connectChooser(false);
    // An unknown name has index -1, for which the map gives null; the chooser is then connected
    // again and nothing is removed.
    ZAVAbstractSeries *series = d->chart ? d->chart->indexSeries().value(index, nullptr) : nullptr;
    if (!series) {
        connectChooser(true);
        return;
    }
    d->chart->removeSeries(series);
    // The chart lets the series go later; it is no longer one of the chart's series.
    updateComboBoxSeries();
    // updateComboBoxSeries has connected the chooser again at its end, so it is detached once more
    // before the row is set below.
    connectChooser(false);
    emit signalRemoveItem(name);
    if (wasCurrent) {
        const int left = d->chart->indexSeries().size();
        // Goes by the number of series left: with 2 left it is row 1, and with none it stays at 0.
        const int row = qMax(0, left - 1);
        d->seriesChooser->setCurrentIndex(row);
        createFields(row);
    } else if (d->seriesChooser->currentIndex() >= index) {
        const int row = qMax(0, index - 1);
        d->seriesChooser->setCurrentIndex(row);
        createFields(row);
        // The series now current may have its kit series outside the chart. The test with contains
        // keeps one that is already there from being added twice.
        if (ZAVAbstractSeries *now = currentSeries())
            if (QtCharts::QAbstractSeries *kit = now->getSeries())
                if (!d->chart->getChart()->series().contains(kit))
                    d->chart->getChart()->addSeries(kit);
    }
    connectChooser(true);
}

void DiagrelEditor::setDynDSPCategory(const QString &xCategory)
{
    d->categoryLabel->setText(xCategory);
}

// Sets the default title and loads the real one. A chart title that equals the default leaves the
// field empty, so the default shows as a placeholder and is not taken for a title the user typed.
void DiagrelEditor::setPlaceholderTitle(const QString &xTitle)
{
    if (xTitle.isEmpty())
        return;
    d->titleField->setPlaceholderText(xTitle);
    if (d->chart && d->chart->getChart()->title() != xTitle)
        d->titleField->setText(d->chart->getChart()->title());
    if (d->titleField->text() == xTitle)
        d->titleField->clear();
}

void DiagrelEditor::setModifiedStatus(bool) {}

// Gives the chart its own series chooser back, hands the chart over and then offers to save.
// Without modifications it ends silently.
void DiagrelEditor::closeEditor()
{
    if (d->chart)
        d->chart->buildSeriesComboBox();
    // The panel takes the chart back and deletes this editor later; the question below still
    // runs on a living editor.
    emit signalCloseEditor(d->chart);
    if (!emit signalGetModelModified())
        return;
    runSaveBox(true);
}

void DiagrelEditor::saveFile(bool xShowDiscard)
{
    // The box is skipped just when both hold: nothing is modified and xShowDiscard is true. With
    // false an unmodified display can still be saved, for instance under another category.
    if (!emit signalGetModelModified() && xShowDiscard)
        return;
    runSaveBox(xShowDiscard);
}

void DiagrelEditor::runSaveBox(bool withDiscard)
{
    QMessageBox box;
    box.setWindowTitle(tr("PGM3037"));
    // The pairs link a button to its category word, since the box later reports just the button
    // that was clicked.
    QList<QPair<QAbstractButton *, QString>> categoryButtons;
    for (const Category &category : kCategories)
        categoryButtons.append({box.addButton(tr(category.textId), QMessageBox::AcceptRole),
                                QLatin1String(category.word)});
    box.setStandardButtons(withDiscard ? (QMessageBox::Discard | QMessageBox::Cancel) : QMessageBox::Cancel);

    const QString label = d->categoryLabel->text();
    if (label.isEmpty()) {
        box.setDefaultButton(QMessageBox::Cancel);
    } else {
        // The button of the present category becomes the default, so Enter saves to where the
        // display came from. The first word contained in the label wins; a label with none of them
        // sets no default here.
        for (const auto &button : qAsConst(categoryButtons)) {
            if (label.contains(button.second)) {
                box.setDefaultButton(qobject_cast<QPushButton *>(button.first));
                break;
            }
        }
    }

    DiagrelInternal::runBox(box);
    QAbstractButton *clicked = box.clickedButton();
    // A box that ends without a clicked button counts as Cancel: nothing is saved or thrown away.
    if (!clicked)
        return;
    for (const auto &button : qAsConst(categoryButtons)) {
        if (button.first == clicked) {
            emit signalSaveDynDSP(button.second);
            return;
        }
    }
    // Discard clears the edited display before the reload is requested; Cancel passes through
    // without a signal.
    if (box.standardButton(clicked) == QMessageBox::Discard) {
        emit signalClearDynDSP();
        emit signalReload();
    }
}
