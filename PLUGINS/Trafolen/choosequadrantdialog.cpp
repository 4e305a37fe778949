/*
 * Lists the quadrants of the current company and makes the picked one current. fillFromModel
 * writes key and description, and accept takes the key back from the text in column 0. The choice
 * goes to a static method of Company, so the company object itself is only checked for being
 * there.
 */
#include "choosequadrantdialog.h"

#include "company.h"
#include "quadrant.h"
#include "tlsdatastore.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QTableWidget>
#include <QVBoxLayout>

ChooseQuadrantDialog::ChooseQuadrantDialog(QWidget *parent)
    : TLSVerwDlg(parent)
{
    setObjectName(QStringLiteral("ChooseQuadrantDialog"));
    resize(465, 341);
    auto *layout = new QVBoxLayout(this);
    mTable = createChoiceTable(this, QStringLiteral("tableQuadrants"), 2);
    layout->addWidget(mTable);
    layout->addWidget(createOkCancel(this));
    retranslate();
    styleTables();
}

void ChooseQuadrantDialog::retranslate()
{
    setWindowTitle(tr("PGM2811"));
    setHeaderIds(mTable, "ChooseQuadrantDialog", {"PGM2752", "PGM2744"});
}

void ChooseQuadrantDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TLSVerwDlg::changeEvent(event);
}

void ChooseQuadrantDialog::fillFromModel()
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company)
        return;
    const QList<Quadrant *> quadrants = company->quadrants();
    mTable->setRowCount(quadrants.size());
    // Sorting a half-filled row would move it and part its description from its key.
    mTable->setSortingEnabled(false);
    for (int row = 0; row < quadrants.size(); ++row) {
        mTable->setItem(row, 0, new QTableWidgetItem(quadrants.at(row)->key()));
        mTable->setItem(row, 1, new QTableWidgetItem(quadrants.at(row)->description()));
    }
    mTable->setSortingEnabled(true);
    // Keys compare as text, so "10" comes before "2".
    mTable->sortItems(0, Qt::AscendingOrder);
}

void ChooseQuadrantDialog::accept()
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    const int row = mTable->currentRow();
    // Without a row or a company this ends as a cancel, and the current quadrant stays as it was.
    if (row < 0 || !company || !mTable->item(row, 0)) {
        reject();
        return;
    }
    Company::setCurrentQuadrant(mTable->item(row, 0)->text());
    QDialog::accept();
}
