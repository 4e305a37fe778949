/*
 * Shows the companies of the data store and makes the picked one current. fillFromModel splits
 * each key into two code columns for display and stores the whole key in every item, and accept
 * hands the stored key of the current row to setCurrentCompany. Without a data store the table
 * stays empty and accept ends as a cancel.
 */
#include "choosecompanydialog.h"

#include "company.h"
#include "tlsdatastore.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QTableWidget>
#include <QVBoxLayout>

ChooseCompanyDialog::ChooseCompanyDialog(QWidget *parent)
    : TLSVerwDlg(parent)
{
    setObjectName(QStringLiteral("ChooseCompanyDialog"));
    resize(416, 343);
    auto *layout = new QVBoxLayout(this);
    mTable = createChoiceTable(this, QStringLiteral("tableCompanies"), 3);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(mTable);
    layout->addWidget(createOkCancel(this));
    retranslate();
    styleTables();
}

void ChooseCompanyDialog::retranslate()
{
    setWindowTitle(tr("PGM2811"));
    setHeaderIds(mTable, "ChooseCompanyDialog", {"PGM2289", "PGM2288", "PGM2744"});
}

void ChooseCompanyDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TLSVerwDlg::changeEvent(event);
}

void ChooseCompanyDialog::fillFromModel()
{
    const QList<Company *> companies = dataStore() ? dataStore()->companies() : QList<Company *>();
    mTable->setRowCount(companies.size());
    // Off until all three cells of every row are set, so that no row moves while it is half
    // filled.
    mTable->setSortingEnabled(false);
    for (int row = 0; row < companies.size(); ++row) {
        const QString key = companies.at(row)->key();
        // Each item keeps the key the loader gave the company: joining the shown codes would name
        // another company (or none) when a code is longer than three characters.
        auto *group = new QTableWidgetItem(key.left(3));
        group->setData(Qt::UserRole, key);
        // The key "001002" shows as "001" and "002"; one of three characters or fewer leaves this
        // column empty.
        auto *firm = new QTableWidgetItem(key.size() > 3 ? key.right(3) : QString());
        firm->setData(Qt::UserRole, key);
        auto *description = new QTableWidgetItem(companies.at(row)->description());
        description->setData(Qt::UserRole, key);
        mTable->setItem(row, 0, group);
        mTable->setItem(row, 1, firm);
        mTable->setItem(row, 2, description);
    }
    mTable->setSortingEnabled(true);
}

void ChooseCompanyDialog::accept()
{
    const int row = mTable->currentRow();
    // Column 0 is enough, as all items of a row carry the same key.
    QTableWidgetItem *item = row >= 0 ? mTable->item(row, 0) : nullptr;
    if (!item || !dataStore()) {
        reject();
        return;
    }
    dataStore()->setCurrentCompany(item->data(Qt::UserRole).toString());
    QDialog::accept();
}
