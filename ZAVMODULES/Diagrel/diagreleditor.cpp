#include "diagreleditor.h"

#include "diagreldialogs.h"
#include "duravo.h"
#include "objectsettings.h"
#include "zavdiagrel.h"
#include "zavdynamicpanel.h"
#include "zavxml.h"
#include "zoomchart.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlAttributes>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>

using namespace QtCharts;

namespace {

const char *const kDefaultDataModel = "Table001";
const int kColumnWidth = 300;
const int kChooserWidth = 239;

// The save box's category buttons, in their order: text id and the word the display saves under.
struct Category
{
    const char *textId;
    const char *word;
};
const Category kCategories[] = {{"PGM2987", "DEFAULT"}, {"SFT0052", "USER"}, {"PGM2379", "DEVICE"}};

void addItems(QComboBox *box, const QList<QPair<QString, QString>> &items)
{
    for (const auto &item : items)
        box->addItem(item.first, item.second);
}

} // namespace

class DiagrelEditorPrivate
{
public:
    ZAVDiagrel *chart = nullptr;
    QFormLayout *seriesFormLayout = nullptr;
    QComboBox *seriesChooser = nullptr;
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
        button->setFocusPolicy(Qt::NoFocus);
        headerLayout->addWidget(button);
        return button;
    };
    d->saveButton = makeButton(tr("PGM3037"), "filesave.png");
    d->saveButton->setEnabled(true);
    d->closeButton = makeButton(tr("PGM2773"), "window_close.png");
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
    d->displayModeField = new QComboBox(chartBlock);
    d->displayModeField->hide();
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
    for (QAction *kind : {d->barAction, d->pieAction, d->scatterAction, d->lineAction, d->splineAction})
        connect(kind, &QAction::triggered, this, qOverload<>(&DiagrelEditor::addNewSeries));
    connect(d->removeAction, &QAction::triggered, this, [this] { removeSeries(QString(), true); });
    blocks->addWidget(tools);

    // Series settings: filled by the settings forms.
    auto *seriesBlock = new QWidget(column);
    d->seriesFormLayout = new QFormLayout(seriesBlock);
    blocks->addWidget(seriesBlock);
    blocks->addStretch();

    setTabOrder(d->titleField, d->legendField);
    setTabOrder(d->legendField, d->animationField);
    setTabOrder(d->animationField, d->seriesChooser);

    // The panel relays the edits to the dynamic display, and tells the editor to close and what
    // category the display has.
    if (auto *panel = qobject_cast<ZAVDynamicPanel *>(parent)) {
        connect(this, &DiagrelEditor::signalChangeToModel, panel, &ZAVDynamicPanel::signalChangeToModel);
        connect(this, &DiagrelEditor::signalRemoveAttribute, panel, &ZAVDynamicPanel::signalRemoveAttribute);
        connect(this, &DiagrelEditor::signalInsertItem, panel, &ZAVDynamicPanel::signalInsertItem);
        connect(this, &DiagrelEditor::signalMoveItem, panel, &ZAVDynamicPanel::signalMoveItem);
        connect(this, &DiagrelEditor::signalRemoveItem, panel, &ZAVDynamicPanel::signalRemoveItem);
        connect(this, &DiagrelEditor::signalGetNewItemName, panel, &ZAVDynamicPanel::signalGetNewItemName,
                Qt::DirectConnection);
        connect(this, &DiagrelEditor::signalGetModelModified, panel, &ZAVDynamicPanel::signalGetModelModified,
                Qt::DirectConnection);
        connect(this, &DiagrelEditor::signalRefresh, panel, &ZAVDynamicPanel::signalRefreshDynDSP,
                Qt::DirectConnection);
        connect(this, &DiagrelEditor::signalSaveDynDSP, panel, &ZAVDynamicPanel::signalSaveDynDSP);
        connect(this, &DiagrelEditor::signalClearDynDSP, panel, &ZAVDynamicPanel::signalClearDynDSP);
        connect(this, &DiagrelEditor::signalReload, panel, &ZAVDynamicPanel::signalReload);
        connect(this, &DiagrelEditor::signalCloseEditor, panel, &ZAVDynamicPanel::closeEditor);

        connect(panel, &ZAVDynamicPanel::signalCloseEditor, this, &DiagrelEditor::closeEditor);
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
    if (d->row->indexOf(chart) < 0)
        d->row->addWidget(chart);
    const QString mode = chart->isComboboxMode() ? QStringLiteral("COMBOBOX")
                         : chart->isOverlayMode() ? QStringLiteral("OVERLAY")
                                                  : QString();
    if (!mode.isEmpty())
        d->displayModeField->setCurrentIndex(d->displayModeField->findData(mode));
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

bool DiagrelEditor::isOverlayField() const
{
    return d->displayModeField->currentData().toString().contains(QLatin1String("overlay"), Qt::CaseInsensitive);
}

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
    int index = d->seriesChooser->currentIndex();
    if (isOverlayField())
        --index;
    return list.value(qMax(0, index), nullptr);
}

void DiagrelEditor::showSeriesInChart(int row)
{
    if (!d->chart)
        return;
    if (d->displayModeField->currentIndex() >= 0 && isOverlayField())
        --row;
    d->chart->setCurrentSeries(row);
}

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

void DiagrelEditor::updateComboBoxSeries()
{
    connectChooser(false);
    const int row = d->seriesChooser->currentIndex();
    d->seriesChooser->clear();
    if (d->chart) {
        Duravo *duravo = GetDuravo();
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
    if (row >= 0)
        d->seriesChooser->setCurrentIndex(row);
    connectChooser(true);
    if (!d->chart)
        return;
    QComboBox *selector = d->chart->getSeriesComboBox();
    {
        const QSignalBlocker blocker(selector);
        selector->setCurrentIndex(d->seriesChooser->currentIndex());
        if (selector->currentIndex() >= 0)
            selector->setItemText(selector->currentIndex(), d->seriesChooser->currentText());
    }
    d->chart->getSeriesNameLabel()->setText(d->seriesChooser->currentText());
    d->chart->getSeriesNameLabel()->adjustSize();
}

void DiagrelEditor::createFields(int xIndex)
{
    connectChooser(false);
    if (xIndex >= 0 && xIndex != d->seriesChooser->currentIndex())
        d->seriesChooser->setCurrentIndex(xIndex);
    connectChooser(true);
    showSeriesInChart(xIndex);
    // The row to open on after the next rebuild of the display.
    emit signalChangeToModel(objectName(), QStringLiteral("startIndex"), QString::number(xIndex));

    const int rows = d->seriesChooser->count();
    if (d->chart && d->chart->isOverlayMode())
        d->removeAction->setEnabled(rows >= 3 && xIndex >= 1);
    else
        d->removeAction->setEnabled(rows > 1);

    if (!currentSeries())
        return;
    connectChartFields(false);
    loadChartFields();
    connectChartFields(true);
}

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

void DiagrelEditor::loadChartFields()
{
    if (d->chart->isComboboxMode())
        d->displayModeField->setCurrentIndex(d->displayModeField->findData(QStringLiteral("COMBOBOX")));
    else if (d->chart->isOverlayMode())
        d->displayModeField->setCurrentIndex(d->displayModeField->findData(QStringLiteral("OVERLAY")));

    const QChart::AnimationOptions options = d->chart->getChart()->animationOptions();
    const bool grid = options.testFlag(QChart::GridAxisAnimations);
    const bool series = options.testFlag(QChart::SeriesAnimations);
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
    const QString remembered = d->seriesChooser->currentText();
    const QString word = d->displayModeField->currentData().toString();
    if (word.compare(d->chart->getSeriesDisplayMode(), Qt::CaseInsensitive) == 0)
        return;
    d->chart->setSeriesDisplayMode(word);
    emit signalChangeToModel(d->chart->objectName(), QStringLiteral("seriesDisplayMode"), word);
    updateComboBoxSeries();
    const int found = d->seriesChooser->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const int row = found >= 1 ? found : 0;
    connectChooser(false);
    d->seriesChooser->setCurrentIndex(row);
    connectChooser(true);
    createFields(row);
}

void DiagrelEditor::addNewSeries()
{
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
    if (type != ZAVAbstractSeries::NoSeries)
        addNewSeries(type, QString());
}

QString DiagrelEditor::addNewSeries(ZAVAbstractSeries::SeriesType xType, const QString &xBefore)
{
    if (!d->chart)
        return QString();
    const QString name = emit signalGetNewItemName(tr("Series"));
    // Nothing answered (no display behind the panel): no element without a name.
    if (name.isEmpty())
        return QString();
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
            d->chart->removeSeriesFromChart(series);
            series->setParent(nullptr);
            series->deleteLater();
        }
    }
    emit signalRefresh();
    return name;
}

void DiagrelEditor::removeSeries(const QString &xSeriesName, bool xConfirm)
{
    QString name = xSeriesName;
    ZAVAbstractSeries *current = currentSeries();
    if (name.isEmpty() && current)
        name = current->objectName();
    if (name.isEmpty())
        return;
    const bool wasCurrent = current && current->objectName() == name;
    const int index = seriesIndexByName(name);
    if (xConfirm) {
        QMessageBox box(QMessageBox::Question, tr("PGM2054"), tr("PGM4062"), QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(static_cast<QPushButton *>(nullptr));
        DiagrelInternal::runBox(box);
        if (box.standardButton(box.clickedButton()) != QMessageBox::Yes)
            return;
    }
    connectChooser(false);
    ZAVAbstractSeries *series = d->chart ? d->chart->indexSeries().value(index, nullptr) : nullptr;
    if (!series) {
        connectChooser(true);
        return;
    }
    d->chart->removeSeries(series);
    // The chart lets the series go later; it is no longer one of the chart's series.
    updateComboBoxSeries();
    connectChooser(false);
    emit signalRemoveItem(name);
    if (wasCurrent) {
        const int left = d->chart->indexSeries().size();
        const int row = qMax(0, left - 1);
        d->seriesChooser->setCurrentIndex(row);
        createFields(row);
    } else if (d->seriesChooser->currentIndex() >= index) {
        const int row = qMax(0, index - 1);
        d->seriesChooser->setCurrentIndex(row);
        createFields(row);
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
    if (!emit signalGetModelModified() && xShowDiscard)
        return;
    runSaveBox(xShowDiscard);
}

void DiagrelEditor::runSaveBox(bool withDiscard)
{
    QMessageBox box;
    box.setWindowTitle(tr("PGM3037"));
    QList<QPair<QAbstractButton *, QString>> categoryButtons;
    for (const Category &category : kCategories)
        categoryButtons.append({box.addButton(tr(category.textId), QMessageBox::AcceptRole),
                                QLatin1String(category.word)});
    box.setStandardButtons(withDiscard ? (QMessageBox::Discard | QMessageBox::Cancel) : QMessageBox::Cancel);

    const QString label = d->categoryLabel->text();
    if (label.isEmpty()) {
        box.setDefaultButton(QMessageBox::Cancel);
    } else {
        for (const auto &button : qAsConst(categoryButtons)) {
            if (label.contains(button.second)) {
                box.setDefaultButton(qobject_cast<QPushButton *>(button.first));
                break;
            }
        }
    }

    DiagrelInternal::runBox(box);
    QAbstractButton *clicked = box.clickedButton();
    if (!clicked)
        return;
    for (const auto &button : qAsConst(categoryButtons)) {
        if (button.first == clicked) {
            emit signalSaveDynDSP(button.second);
            return;
        }
    }
    if (box.standardButton(clicked) == QMessageBox::Discard) {
        emit signalClearDynDSP();
        emit signalReload();
    }
}
