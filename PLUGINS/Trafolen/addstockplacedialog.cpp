/*
 * Lists the stock places of the current company in a table and turns the selected rows into new
 * StockPlace objects. fillFromModel writes location, area and description as plain text, and
 * accept finds its way back by joining the first two columns into the key it looks up in the
 * company. The link lies in the text and not in row numbers, so sorting the table does not disturb
 * it. mChosen carries the result to the caller.
 */
#include "addstockplacedialog.h"

#include "company.h"
#include "stockplace.h"
#include "tlsdatastore.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QTableWidget>
#include <QVBoxLayout>

AddStockPlaceDialog::AddStockPlaceDialog(QWidget *parent)
    : TLSVerwDlg(parent)
{
    setObjectName(QStringLiteral("AddStockPlaceDialog"));
    resize(416, 357);
    auto *layout = new QVBoxLayout(this);
    mTable = new QTableWidget(0, 3, this);
    mTable->setObjectName(QStringLiteral("tableStockPlaces"));
    connect(mTable, &QTableWidget::doubleClicked, this, &AddStockPlaceDialog::accept);
    layout->addWidget(mTable);
    layout->addWidget(createOkCancel(this));
    // Needs mTable to exist already, since it writes the column headers as well as the window
    // title.
    retranslate();
    styleTables();
}

void AddStockPlaceDialog::retranslate()
{
    setWindowTitle(tr("PGM2811"));
    setHeaderIds(mTable, "AddStockPlaceDialog", {"PGM2742", "PGM2743", "PGM2744"});
}

void AddStockPlaceDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TLSVerwDlg::changeEvent(event);
}

void AddStockPlaceDialog::fillFromModel()
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company) {
        QDialog::reject();
        return;
    }
    const QList<StockPlace *> places = company->stockPlaces();
    mTable->setRowCount(places.size());
    // Sorting stays off while the cells are set. With it on, a row could move once its location is
    // in, and its area and description would land in another row.
    mTable->setSortingEnabled(false);
    for (int row = 0; row < places.size(); ++row) {
        mTable->setItem(row, 0, new QTableWidgetItem(places.at(row)->location()));
        mTable->setItem(row, 1, new QTableWidgetItem(places.at(row)->area()));
        mTable->setItem(row, 2, new QTableWidgetItem(places.at(row)->description()));
    }
    mTable->setSortingEnabled(true);
    mTable->sortItems(0, Qt::AscendingOrder);
}

void AddStockPlaceDialog::accept()
{
    // Drops the pointers only: the objects of an earlier acceptance belong to the caller.
    mChosen.clear();
    const QList<QTableWidgetSelectionRange> ranges = mTable->selectedRanges();
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (ranges.isEmpty() || !company) {
        QDialog::reject();
        return;
    }
    for (const QTableWidgetSelectionRange &range : ranges) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
            QTableWidgetItem *location = mTable->item(row, 0);
            QTableWidgetItem *area = mTable->item(row, 1);
            if (!location || !area)
                continue;
            // Location "L1" and area "A2" give the key "L1 A2".
            const QString key = location->text() + QLatin1Char(' ') + area->text();
            const StockPlace *source = company->stockPlace(key);
            // A row whose key finds no place is passed over, so an accepted dialog can still
            // return an empty list.
            if (!source)
                continue;
            auto *place = new StockPlace;
            place->setKey(key);
            place->setDescription(source->description());
            place->setLocation(source->location());
            place->setArea(source->area());
            // The default rack: its key is the text of its number.
            auto *shelf = new Shelf;
            shelf->setKey(QStringLiteral("0"));
            shelf->setParent(place);
            shelf->setRack(0);
            shelf->setFromPosition(1);
            shelf->setToPosition(1);
            place->addShelf(shelf);
            mChosen.append(place);
        }
    }
    QDialog::accept();
}

void AddStockPlaceDialog::reject()
{
    mChosen.clear();
    QDialog::reject();
}
