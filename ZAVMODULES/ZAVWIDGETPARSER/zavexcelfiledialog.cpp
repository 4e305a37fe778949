/*
 * Edits a list of spreadsheet export targets in a three-column table, one row per list entry at
 * the same index. Data flows both ways: fillTable rebuilds the table from the list, and storeRow,
 * run by the table's cellChanged signal, writes an edited row back. The mFilling flag keeps the
 * first from triggering the second. Adding and removing change the list first and then refill the
 * table, which keeps row numbers and list indexes equal.
 */
#include "zavexcelfiledialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The pointer is kept, not the list, so the caller's list must outlive the dialog. A null pointer
// is allowed and gives an empty table whose buttons do nothing.
ZAVExcelFileDialog::ZAVExcelFileDialog(QList<ExcelWorkbookInfo> *workbooks)
    : QDialog(nullptr)
    , mWorkbooks(workbooks)
{
    setWindowTitle(tr("PGM3059"));
    setWindowIcon(QApplication::windowIcon());
    setModal(true);

    mTable = new QTableWidget(0, 3, this);
    mTable->setHorizontalHeaderLabels({tr("Workbook"), tr("File"), tr("Worksheet")});
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mTable->horizontalHeader()->setStretchLastSection(true);
    auto *add = new QPushButton(tr("Add"), this);
    add->setObjectName(QStringLiteral("addWorkbook"));
    auto *remove = new QPushButton(tr("Remove"), this);
    remove->setObjectName(QStringLiteral("removeWorkbook"));
    mFooter = new QCheckBox(tr("Footer row"), this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto *row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    layout->addLayout(row);
    layout->addWidget(mFooter);
    layout->addWidget(buttons);

    connect(add, &QPushButton::clicked, this, &ZAVExcelFileDialog::addWorkbook);
    connect(remove, &QPushButton::clicked, this, &ZAVExcelFileDialog::removeWorkbook);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Cancel changes the result of the dialog alone; edits are already in the list by then and are
    // not undone.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mTable, &QTableWidget::cellChanged, this, [this](int r, int) { storeRow(r); });
    fillTable();
}

ZAVExcelFileDialog::~ZAVExcelFileDialog() = default;

void ZAVExcelFileDialog::fillTable()
{
    // setItem emits cellChanged. Without the flag, setting column 0 of a new row would run
    // storeRow while columns 1 and 2 are still empty, and the entry's file and worksheet would be
    // overwritten with empty texts before they were shown.
    mFilling = true;
    const int count = mWorkbooks ? mWorkbooks->size() : 0;
    mTable->setRowCount(count);
    for (int r = 0; r < count; ++r) {
        const ExcelWorkbookInfo &info = mWorkbooks->at(r);
        mTable->setItem(r, 0, new QTableWidgetItem(info.workbook));
        mTable->setItem(r, 1, new QTableWidgetItem(info.fileName));
        mTable->setItem(r, 2, new QTableWidgetItem(info.worksheet));
    }
    mFilling = false;
}

void ZAVExcelFileDialog::storeRow(int row)
{
    if (mFilling || !mWorkbooks || row < 0 || row >= mWorkbooks->size())
        return;
    // A cell without an item reads as empty text. The record is replaced as a whole, and the
    // worksheet (column 2) is passed before the file (column 1), unlike the order of the columns.
    auto text = [this, row](int column) {
        const QTableWidgetItem *item = mTable->item(row, column);
        return item ? item->text() : QString();
    };
    (*mWorkbooks)[row] = ExcelWorkbookInfo(text(0), text(2), text(1));
}

ExcelWorkbookInfo ZAVExcelFileDialog::getSelectedWorkbookInfo() const
{
    // currentRow is -1 when no cell is current, which the range test turns into a default record.
    const int row = mTable->currentRow();
    if (!mWorkbooks || row < 0 || row >= mWorkbooks->size())
        return ExcelWorkbookInfo();
    return mWorkbooks->at(row);
}

bool ZAVExcelFileDialog::isFooterTextChecked() const
{
    return mFooter->isChecked();
}

void ZAVExcelFileDialog::setCurrentRow(int row)
{
    mTable->setCurrentCell(row, 0);
}

void ZAVExcelFileDialog::setFooterTextChecked(bool checked)
{
    mFooter->setChecked(checked);
}

void ZAVExcelFileDialog::addWorkbook()
{
    if (!mWorkbooks)
        return;
    mWorkbooks->append(ExcelWorkbookInfo(QString(), QString(), QString()));
    fillTable();
    // The new entry is the last one: with two targets before, the size is now 3 and row 2 becomes
    // current.
    mTable->setCurrentCell(mWorkbooks->size() - 1, 0);
}

void ZAVExcelFileDialog::removeWorkbook()
{
    const int row = mTable->currentRow();
    if (!mWorkbooks || row < 0 || row >= mWorkbooks->size())
        return;
    // Without the refill that follows, the later rows would store their edits one index too far.
    mWorkbooks->removeAt(row);
    fillTable();
}
