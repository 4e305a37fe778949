/*
 * Shows the master record of one transport mean of the current company, read-only, with a list to
 * pick its key. While the form is built, each label, field and disabled list is recorded in
 * Private beside its text id or master column, so translating and filling are plain loops over
 * those records. On every show the base calls fillFromModel, which refills the key list; the
 * list's index change then runs through transportMeanChanged to showTransportMean, which writes
 * the widgets. Nothing goes back to the model.
 */
#include "transportmeandialog.h"

#include "company.h"
#include "tlsdatastore.h"
#include "transportmean.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

const char *const kContext = "TransportMeanDialog";

QString text(const char *id)
{
    return QCoreApplication::translate(kContext, id);
}

} // namespace

// The widgets belong to their Qt parents; the pointers here only refer to them. Text ids and
// column names are kept as bare pointers, so callers must pass string literals or other text that
// outlives the dialog.
struct TransportMeanDialog::Private
{
    // A label whose text id is applied again on a language change.
    std::vector<std::pair<QLabel *, const char *>> labels;
    // A read-only field and the master column it shows.
    std::vector<std::pair<QLineEdit *, const char *>> fields;
    // A disabled list, its master column and its two entries.
    struct Choice {
        QComboBox *combo;
        const char *column;
        // The order of the two entries carries meaning: this one has index 0 and is shown for the
        // column value 0, the second one for 1.
        const char *first;
        const char *second;
    };
    std::vector<Choice> choices;
    QComboBox *transporter = nullptr;
    QLineEdit *description = nullptr;
    QGroupBox *groupBox = nullptr;
    QTableWidget *table = nullptr;
    QPushButton *button = nullptr;

    // The label stays blank until retranslate runs over the list; a label made without this helper
    // would miss every language change.
    QLabel *addLabel(QWidget *parent, const char *id)
    {
        auto *label = new QLabel(parent);
        labels.emplace_back(label, id);
        return label;
    }
    // Recording the field with its column is all that is needed to have it filled:
    // showTransportMean goes through the list and needs no change for a new field.
    QLineEdit *addField(QWidget *parent, const char *name, const char *column)
    {
        auto *edit = new QLineEdit(parent);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        fields.emplace_back(edit, column);
        return edit;
    }
};

TransportMeanDialog::TransportMeanDialog(QWidget *parent)
    : TLSVerwDlg(parent)
    , d(new Private)
{
    setObjectName(QStringLiteral("TransportMeanDialog"));
    // The fixed blocks of buildForm are measured for this size: they end at 320 + 363 = 683 across
    // and 120 + 245 = 365 down, which leaves a margin of 10. They do not grow with the dialog.
    resize(693, 375);
    buildForm();
    // Must follow buildForm, whose widgets it writes to, and also gives the disabled lists their
    // entries, without which no index could be selected in them.
    retranslate();
    // Clearing the list reports index -1, for which itemText gives an empty text;
    // transportMeanChanged takes that as no transport mean.
    connect(d->transporter, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { transportMeanChanged(d->transporter->itemText(index)); });
    connect(d->button, &QPushButton::clicked, this, &QWidget::close);
    // Finds the tables among the dialog's children, so it has to come after buildForm. It also
    // switches sorting on, for which the indicator set below names column and direction.
    styleTables();
    // Packing items in ascending key order until the user sorts otherwise (Qt's own default
    // indicator is descending, which showed 03, 02, 01 for items delivered as 01, 02, 03).
    d->table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
}

TransportMeanDialog::~TransportMeanDialog() = default;

void TransportMeanDialog::buildForm()
{
    // Four blocks at fixed places, each laid out inside.
    auto *topLeft = new QWidget(this);
    topLeft->setGeometry(10, 10, 300, 60);
    auto *topForm = new QFormLayout(topLeft);
    topForm->setContentsMargins(0, 0, 0, 0);
    d->transporter = new QComboBox(topLeft);
    d->transporter->setObjectName(QStringLiteral("comboTransporter"));
    d->transporter->setEditable(false);
    d->description = new QLineEdit(topLeft);
    d->description->setObjectName(QStringLiteral("lineDescription"));
    d->description->setReadOnly(true);
    topForm->addRow(d->addLabel(topLeft, "PGM2678:"), d->transporter);
    topForm->addRow(d->addLabel(topLeft, "PGM2744:"), d->description);

    d->groupBox = new QGroupBox(this);
    d->groupBox->setObjectName(QStringLiteral("groupBox"));
    d->groupBox->setGeometry(320, 5, 363, 110);
    auto *groupGrid = new QGridLayout(d->groupBox);
    // The two arrays run in parallel: the field named rows[r][c] shows the master column
    // columns[r][c]. For example lineSw2b shows TMSW2B and sits in grid row 1, column 2, since
    // labels take the grid columns between the fields.
    const char *const rows[3][3] = {{"lineSw1v", "lineSw1b", "lineSw1g"},
                                    {"lineSw2v", "lineSw2b", "lineSw2g"},
                                    {"lineSw3v", "lineSw3b", "lineSw3g"}};
    const char *const columns[3][3] = {{"TMSW1V", "TMSW1B", "TMSW1G"},
                                       {"TMSW2V", "TMSW2B", "TMSW2G"},
                                       {"TMSW3V", "TMSW3B", "TMSW3G"}};
    for (int row = 0; row < 3; ++row) {
        groupGrid->addWidget(d->addField(d->groupBox, rows[row][0], columns[row][0]), row, 0);
        groupGrid->addWidget(d->addLabel(d->groupBox, "PGM2784"), row, 1);
        groupGrid->addWidget(d->addField(d->groupBox, rows[row][1], columns[row][1]), row, 2);
        groupGrid->addWidget(d->addLabel(d->groupBox, "PGM0693"), row, 3);
        // The expanding spacer takes up the spare width and so pushes the third field and its
        // label to the right edge.
        groupGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 4);
        groupGrid->addWidget(d->addLabel(d->groupBox, "PGM2746:"), row, 5);
        groupGrid->addWidget(d->addField(d->groupBox, rows[row][2], columns[row][2]), row, 6);
    }

    auto *lowerLeft = new QWidget(this);
    lowerLeft->setGeometry(10, 120, 300, 245);
    auto *lowerForm = new QFormLayout(lowerLeft);
    lowerForm->setContentsMargins(0, 0, 0, 0);
    // Each line makes one disabled list, its last two ids being the entries for 0 and 1. So TMFOER
    // with 0 shows PGM2785, and TMIAE with 1 shows PGM0164.
    const struct {
        const char *label;
        const char *name;
        const char *column;
        const char *first;
        const char *second;
    } lists[] = {{"PGM2774:", "comboPrimaer", "TMFOER", "PGM2785", "PGM2786"},
                 {"PGM2775:", "comboIaeinl", "TMIAE", "PGM0165", "PGM0164"},
                 {"PGM2776:", "comboIaausl", "TMIAA", "PGM0165", "PGM0164"},
                 {"PGM2777:", "comboIauml", "TMIAU", "PGM0165", "PGM0164"},
                 {"PGM2778:", "comboIasonder", "TMIAS", "PGM0165", "PGM0164"}};
    for (const auto &list : lists) {
        auto *combo = new QComboBox(lowerLeft);
        combo->setObjectName(QLatin1String(list.name));
        combo->setEnabled(false);
        d->choices.push_back({combo, list.column, list.first, list.second});
        lowerForm->addRow(d->addLabel(lowerLeft, list.label), combo);
    }
    lowerForm->addRow(d->addLabel(lowerLeft, "PGM2799:"), d->addField(lowerLeft, "lineAgp", "TMAGBP"));
    lowerForm->addRow(d->addLabel(lowerLeft, "PGM2780:"), d->addField(lowerLeft, "lineRfti", "TMRFTI"));
    const struct {
        const char *label;
        const char *name;
        const char *column;
        const char *unit;
    } limits[] = {{"PGM2781:", "lineMaxSth", "TMMSTH", "PGM0693"}, {"PGM2782:", "lineMaxTgw", "TMMTGW", "PGM0659"}};
    for (const auto &limit : limits) {
        // A form row has room for one widget beside its label, so field and unit are put together
        // in a small widget of their own.
        auto *line = new QWidget(lowerLeft);
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        QLineEdit *field = d->addField(line, limit.name, limit.column);
        field->setMaximumWidth(100);
        lineLayout->addWidget(field);
        lineLayout->addWidget(d->addLabel(line, limit.unit));
        lineLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        lowerForm->addRow(d->addLabel(lowerLeft, limit.label), line);
    }

    auto *lowerRight = new QWidget(this);
    lowerRight->setGeometry(320, 120, 363, 245);
    auto *rightColumn = new QVBoxLayout(lowerRight);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    QLabel *caption = d->addLabel(lowerRight, "PGM2802:");
    caption->setObjectName(QStringLiteral("boldLabel"));
    QFont bold = caption->font();
    bold.setPointSize(9);
    bold.setBold(true);
    caption->setFont(bold);
    // The four columns are key, quantity, offset and offset constant; the header ids in
    // retranslate and the cells set in showTransportMean must keep this order.
    d->table = new QTableWidget(0, 4, lowerRight);
    d->table->setObjectName(QStringLiteral("tableLm"));
    d->table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->table->setSelectionMode(QAbstractItemView::SingleSelection);
    d->table->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    d->button = new QPushButton(lowerRight);
    d->button->setObjectName(QStringLiteral("pushButton"));
    rightColumn->addWidget(caption);
    rightColumn->addWidget(d->table);
    // Created without a parent; addLayout below hands it over to the column.
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(d->button);
    rightColumn->addLayout(buttonRow);
}

// Runs once from the constructor and again on every language change, so each step has to bear
// repeating.
void TransportMeanDialog::retranslate()
{
    setWindowTitle(text("PGM2806"));
    for (const auto &label : d->labels)
        label.first->setText(text(label.second));
    d->groupBox->setTitle(text("PGM2783"));
    setHeaderIds(d->table, kContext, {"PGM2745", "PGM2803", "PGM2787", "PGM2788"});
    d->button->setText(text("PGM2773"));
    for (const Private::Choice &choice : d->choices) {
        // Without this a second run would leave four entries in the list instead of two.
        choice.combo->clear();
        choice.combo->addItems({text(choice.first), text(choice.second)});
    }
}

void TransportMeanDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TLSVerwDlg::changeEvent(event);
}

void TransportMeanDialog::fillFromModel()
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company)
        return;
    // Clearing shows nothing; the first key added becomes current and is shown at once.
    d->transporter->clear();
    for (const TransportMean *mean : company->transportMeans())
        d->transporter->addItem(mean->key());
}

void TransportMeanDialog::transportMeanChanged(const QString &key)
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company)
        return;
    // The key is looked up in the company anew on each change, so no pointer to a transport mean
    // is kept between calls.
    showTransportMean(key.isEmpty() ? nullptr : company->transportMean(key));
}

void TransportMeanDialog::showTransportMean(const TransportMean *mean)
{
    if (!mean)
        return;
    d->description->setText(mean->description());
    // A column the record does not hold reads as an empty text, which also wipes what the previous
    // transport mean left in the field.
    for (const auto &field : d->fields)
        field.first->setText(mean->masterValue(QLatin1String(field.second)));
    for (const Private::Choice &choice : d->choices) {
        // Text that is no number counts as 0; a number without an entry leaves the list blank.
        const int index = mean->masterValue(QLatin1String(choice.column)).toInt();
        // So "0", an empty text and "abc" select the first entry, "1" the second, and "2" gives
        // -1, which selects none.
        choice.combo->setCurrentIndex(index == 0 || index == 1 ? index : -1);
    }
    const QList<PackingItem> items = mean->packingItems();
    // With sorting on, a cell set in the sort column can move its row at once, and the remaining
    // cells for that row number would land beside another key.
    d->table->setSortingEnabled(false);
    d->table->clearContents();
    d->table->setRowCount(items.size());
    for (int row = 0; row < items.size(); ++row) {
        const PackingItem &item = items.at(row);
        // The table takes ownership of the items. Keys are set as text and sort as text, so "10"
        // comes before "2", while "02" comes before "10".
        d->table->setItem(row, 0, new QTableWidgetItem(item.key()));
        d->table->setItem(row, 1, new QTableWidgetItem(item.quantity()));
        d->table->setItem(row, 2, new QTableWidgetItem(item.offset()));
        d->table->setItem(row, 3, new QTableWidgetItem(item.offsetConstant()));
    }
    // Switching sorting on again sorts the new rows by the header's present indicator, so a column
    // the user chose stays in force for the next transport mean.
    d->table->setSortingEnabled(true);
}
