/*
 * Keeps the scanner values in the widgets themselves: the getters read them from the check box,
 * the line edits and the table model, and the setters write them there. Row order in the model is
 * rule order, and getRuleConfiguration() writes the rows out from top to bottom. The slots that
 * add, remove or move a rule select the row to work on next through selectRow(), and the resulting
 * selection change lets slotItemSelectionChanged() set the remove and move actions. The check box
 * and the two line edits decide which parts of the panel are enabled.
 */
#include "barcodeconfigwdg.h"

#include "duravo.h"
#include "snakelineeffect.h"
#include "ui_barcodeconfigwdg.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>

BarcodeConfigWdg::BarcodeConfigWdg(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::BarcodeConfigWdg)
{
    // Has to come first: it creates the widgets behind ui and connects
    // on_SuffixPrefixCheckBox_toggled() to the check box by the slot's name, so renaming the slot
    // would cut the link without a build error.
    ui->setupUi(this);

    Duravo *duravo = GetDuravo();
    actionAdd = new QAction(duravo->createIcon(QStringLiteral("action_add.png"), QString()), tr("PGM2766"), this);
    actionRemove = new QAction(duravo->createIcon(QStringLiteral("action_remove.png"), QString()), tr("PGM2767"), this);
    actionPrioUp = new QAction(duravo->createIcon(QStringLiteral("action_arrowup.png"), QString()), tr("PGM4089"), this);
    actionPrioDown =
        new QAction(duravo->createIcon(QStringLiteral("action_arrowdown.png"), QString()), tr("PGM4090"), this);
    // The table starts empty, so there is nothing to move or remove yet.
    actionPrioDown->setEnabled(false);
    actionPrioUp->setEnabled(false);
    actionRemove->setEnabled(false);
    connect(actionAdd, &QAction::triggered, this, &BarcodeConfigWdg::slotAddActionTriggered);
    connect(actionRemove, &QAction::triggered, this, &BarcodeConfigWdg::slotRemoveActionTriggered);
    connect(actionPrioUp, &QAction::triggered, this, &BarcodeConfigWdg::slotPrioUpActionTriggered);
    connect(actionPrioDown, &QAction::triggered, this, &BarcodeConfigWdg::slotPrioDownActionTriggered);

    // Marks the suffix as missing while recognition is on without one.
    auto *marker = new SnakeLineEffect(ui->suffixLineEdit);
    marker->setColor(Qt::red);
    marker->setEnabled(false);
    ui->suffixLineEdit->setGraphicsEffect(marker);

    connect(ui->prefixLineEdit, &QLineEdit::textChanged, this, &BarcodeConfigWdg::slotOnPrefixSuffixChanged);
    connect(ui->suffixLineEdit, &QLineEdit::textChanged, this, &BarcodeConfigWdg::slotOnPrefixSuffixChanged);

    // Each button takes its icon, text and enabled state from its action, so the slots switch only
    // the actions.
    ui->btnPrioUp->setDefaultAction(actionPrioUp);
    ui->btnPrioDown->setDefaultAction(actionPrioDown);
    ui->btnAddRule->setDefaultAction(actionAdd);
    ui->btnRemoveRule->setDefaultAction(actionRemove);

    // The view does not take ownership of its model and this one has no parent, so the destructor
    // has to release it.
    model = new QStandardItemModel(0, 2);
    ui->tableViewSearchReplace->setModel(model);
    model->setHorizontalHeaderItem(0, new QStandardItem(tr("PGM2859")));
    model->setHorizontalHeaderItem(1, new QStandardItem(tr("PGM4088")));
    ui->tableViewSearchReplace->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableViewSearchReplace->horizontalHeader()->setStretchLastSection(true);

    // Nothing has called the slot yet, so the state for a switched-off panel is set by hand; the
    // marker must already be installed for the slot to reach it.
    on_SuffixPrefixCheckBox_toggled(false);

    // Must follow setModel(), which gives the view a new selection model; an earlier connection
    // would stay with the old one.
    connectSelectionHandler(true);
    ui->tableViewSearchReplace->verticalHeader()->setDefaultSectionSize(
        ui->tableViewSearchReplace->horizontalHeader()->height());
}

BarcodeConfigWdg::~BarcodeConfigWdg()
{
    // deleteLater() lets the model outlive the table view, which goes with the child widgets after
    // this body; deleting ui frees only the struct of pointers.
    if (model)
        model->deleteLater();
    delete ui;
}

void BarcodeConfigWdg::connectSelectionHandler(bool connectIt)
{
    QItemSelectionModel *selection = ui->tableViewSearchReplace->selectionModel();
    if (connectIt)
        connect(selection, &QItemSelectionModel::selectionChanged, this, &BarcodeConfigWdg::slotItemSelectionChanged);
    else
        disconnect(selection, &QItemSelectionModel::selectionChanged, this, &BarcodeConfigWdg::slotItemSelectionChanged);
}

bool BarcodeConfigWdg::isBarcodeConfigEnabled() const
{
    return ui->SuffixPrefixCheckBox->isChecked();
}

void BarcodeConfigWdg::setBarcodeConfigEnabled(bool enabled)
{
    // A changed state emits toggled(), which updates the dependent widgets; setting the state the
    // box already has emits nothing.
    ui->SuffixPrefixCheckBox->setChecked(enabled);
}

QString BarcodeConfigWdg::getPrefixConfiguration() const
{
    return ui->prefixLineEdit->text();
}

void BarcodeConfigWdg::setPrefixConfiguration(const QString &prefix)
{
    // setText() emits textChanged() just as typing does, so loading a different text also runs
    // slotOnPrefixSuffixChanged().
    ui->prefixLineEdit->setText(prefix);
}

QString BarcodeConfigWdg::getSuffixConfiguration() const
{
    return ui->suffixLineEdit->text();
}

void BarcodeConfigWdg::setSuffixConfiguration(const QString &suffix)
{
    ui->suffixLineEdit->setText(suffix);
}

QString BarcodeConfigWdg::getRuleConfiguration() const
{
    QString rules;
    for (int row = 0; row < model->rowCount(); ++row) {
        // Both texts go into one arg() call, which fills the places in a single pass; chained
        // calls would also replace a "%2" inside the search text. Rows ("A", "B") and ("C", "")
        // give "A#SEP#B#SEP#C#SEP##SEP#".
        rules += QStringLiteral("%1#SEP#%2#SEP#")
                     .arg(model->index(row, 0).data(Qt::DisplayRole).toString(),
                          model->index(row, 1).data(Qt::DisplayRole).toString());
    }
    return rules;
}

void BarcodeConfigWdg::setRuleConfiguration(const QString &rules)
{
    if (model->rowCount() > 0)
        return;
    const QList<QPair<QString, QString>> pairs = convertToPairList(rules);
    // Rows are appended without being selected, so the remove and move actions stay as they are
    // until a selection is made.
    for (const auto &pair : pairs)
        model->appendRow({new QStandardItem(pair.first), new QStandardItem(pair.second)});
}

QList<QPair<QString, QString>> BarcodeConfigWdg::convertToPairList(const QString &text)
{
    return GetDuravo()->convertToPairList(text);
}

void BarcodeConfigWdg::selectRow(int row)
{
    ui->tableViewSearchReplace->selectionModel()->setCurrentIndex(
        model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void BarcodeConfigWdg::slotAddActionTriggered()
{
    model->appendRow({new QStandardItem(), new QStandardItem()});
    selectRow(model->rowCount() - 1);
    if (model->rowCount() > 1)
        actionPrioUp->setEnabled(true);
    actionRemove->setEnabled(true);
}

void BarcodeConfigWdg::slotRemoveActionTriggered()
{
    const QModelIndexList selected = ui->tableViewSearchReplace->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    // Taken before the removal, because the row count shrinks below.
    const bool wasLast = row == model->rowCount() - 1;

    // Removing a row changes the selection by itself; with the handler detached, the actions are
    // not set from that passing state.
    connectSelectionHandler(false);
    model->removeRow(row);
    connectSelectionHandler(true);

    const int rows = model->rowCount();
    if (rows == 0) {
        actionRemove->setEnabled(false);
    } else if (rows == 1) {
        // With one rule left, slotItemSelectionChanged() does not touch the arrows, so they are
        // switched off here.
        actionPrioDown->setEnabled(false);
        actionPrioUp->setEnabled(false);
        selectRow(0);
    } else if (wasLast) {
        // Of three rules, removing row 2 selects row 1; removing row 1 selects row 1 again, which
        // now holds the former row 2.
        selectRow(rows - 1);
    } else {
        selectRow(row);
    }
}

void BarcodeConfigWdg::swapWithRow(int neighbour)
{
    const QModelIndexList selected = ui->tableViewSearchReplace->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // A selected row yields one index per column, all with the same row number, so the first is
    // enough.
    const int row = selected.first().row();
    // Moving row 0 up asks for -1 and moving the last of three rows down asks for 3; both leave
    // the table unchanged.
    if (neighbour < 0 || neighbour >= model->rowCount())
        return;
    // Saved first, because the next two writes overwrite this row. Only the texts change places;
    // the items stay where they are.
    const QString search = model->index(row, 0).data().toString();
    const QString replace = model->index(row, 1).data().toString();
    model->setData(model->index(row, 0), model->index(neighbour, 0).data());
    model->setData(model->index(row, 1), model->index(neighbour, 1).data());
    model->setData(model->index(neighbour, 0), search);
    model->setData(model->index(neighbour, 1), replace);
    // The selection follows the moved rule, so a repeated click carries it further and the arrows
    // are set for its new place.
    selectRow(neighbour);
}

void BarcodeConfigWdg::slotPrioUpActionTriggered()
{
    const QModelIndexList selected = ui->tableViewSearchReplace->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        swapWithRow(selected.first().row() - 1);
}

void BarcodeConfigWdg::slotPrioDownActionTriggered()
{
    const QModelIndexList selected = ui->tableViewSearchReplace->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        swapWithRow(selected.first().row() + 1);
}

void BarcodeConfigWdg::slotItemSelectionChanged()
{
    const QModelIndexList selected = ui->tableViewSearchReplace->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        actionPrioUp->setEnabled(false);
        actionPrioDown->setEnabled(false);
        actionRemove->setEnabled(false);
        return;
    }
    const int row = selected.first().row();
    const int rows = model->rowCount();
    if (row == 0) {
        // A single rule is first and last at once; the arrows keep the disabled state they already
        // have.
        if (rows > 1) {
            actionPrioUp->setEnabled(false);
            actionPrioDown->setEnabled(true);
        }
    } else if (row == rows - 1) {
        actionPrioUp->setEnabled(true);
        actionPrioDown->setEnabled(false);
    } else {
        actionPrioUp->setEnabled(true);
        actionPrioDown->setEnabled(true);
    }
    actionRemove->setEnabled(true);
}

void BarcodeConfigWdg::on_SuffixPrefixCheckBox_toggled(bool on)
{
    // Rules need both ends of a scan: with the box on, a prefix and an empty suffix, the rules
    // stay disabled and the marker shows.
    const bool bothSet = !ui->prefixLineEdit->text().isEmpty() && !ui->suffixLineEdit->text().isEmpty();
    ui->RulesWdg->setEnabled(on && bothSet);
    ui->SuffixLabel->setEnabled(on);
    ui->PrefixLabel->setEnabled(on);
    ui->prefixLineEdit->setEnabled(on);
    ui->suffixLineEdit->setEnabled(on);
    if (QGraphicsEffect *marker = ui->suffixLineEdit->graphicsEffect())
        marker->setEnabled(on && ui->suffixLineEdit->text().isEmpty());
}

void BarcodeConfigWdg::slotOnPrefixSuffixChanged()
{
    // Both line edits share this slot and sender() tells them apart, so it is meant to be reached
    // through their signals, not by a direct call.
    if (sender() == ui->prefixLineEdit) {
        ui->RulesWdg->setEnabled(!ui->prefixLineEdit->text().isEmpty());
    } else if (sender() == ui->suffixLineEdit) {
        if (QGraphicsEffect *marker = ui->suffixLineEdit->graphicsEffect())
            marker->setEnabled(ui->suffixLineEdit->text().isEmpty());
    }
}
