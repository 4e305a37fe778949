#include "tlsverwdlg.h"

#include "tlsdatastore.h"
#include "trafolenhooks.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QColor>
#include <QGroupBox>
#include <QHeaderView>
#include <QHideEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPoint>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableWidget>

namespace {

// A sorting table re-checks an item's place on every change of it in its sort column, and
// sorting switched on again re-sorts the whole table. A colour never moves a row: while the
// cells are coloured the table's sort column is parked (no column sorts), with the header's
// signals held so that nothing re-sorts, and restored after. Sorting stays on throughout.
class SortColumnParked
{
public:
    explicit SortColumnParked(QTableWidget *table)
        : mHeader(table->isSortingEnabled() ? table->horizontalHeader() : nullptr)
    {
        if (!mHeader)
            return;
        mColumn = mHeader->sortIndicatorSection();
        mOrder = mHeader->sortIndicatorOrder();
        const QSignalBlocker blocker(mHeader);
        mHeader->setSortIndicator(-1, mOrder);
    }
    ~SortColumnParked()
    {
        if (!mHeader)
            return;
        const QSignalBlocker blocker(mHeader);
        mHeader->setSortIndicator(mColumn, mOrder);
    }
    SortColumnParked(const SortColumnParked &) = delete;
    SortColumnParked &operator=(const SortColumnParked &) = delete;

private:
    QHeaderView *mHeader;
    int mColumn = -1;
    Qt::SortOrder mOrder = Qt::AscendingOrder;
};

} // namespace

TLSVerwDlg::TLSVerwDlg(QWidget *parent)
    : QDialog(parent)
    , mDataStore(TLSDataStore::instance())
{
}

TLSVerwDlg::~TLSVerwDlg() = default;

void TLSVerwDlg::showEvent(QShowEvent *)
{
    fillFromModel();
}

void TLSVerwDlg::hideEvent(QHideEvent *)
{
    if (mResetOnHide)
        resetInputs();
}

void TLSVerwDlg::resetInputs()
{
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        edit->setText(QString());
        edit->setEnabled(true);
    }
    for (QTableWidget *table : findChildren<QTableWidget *>()) {
        table->clearContents();
        table->setRowCount(0);
    }
    for (QGroupBox *box : findChildren<QGroupBox *>())
        box->setEnabled(true);
}

void TLSVerwDlg::styleTables()
{
    for (QTableWidget *table : findChildren<QTableWidget *>()) {
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSortingEnabled(true);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setStyleSheet(QStringLiteral("selection-background-color: blue; selection-color: white"));
        table->setRowCount(0);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
    }
}

void TLSVerwDlg::showCritical(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, tr("KRT2053"), text, QMessageBox::Ok, this);
    box.setDefaultButton(QMessageBox::NoButton);
    TrafolenHooks::runBox(box);
}

void TLSVerwDlg::clearTableColours()
{
    // Every item directly: the same colours as a wildcard search, without searching each cell.
    const QBrush white{QColor(Qt::white)};
    for (QTableWidget *table : findChildren<QTableWidget *>()) {
        // Only this dialog's own tables: a dialog it keeps as a child has tables of its own,
        // some of which act on every change of a cell.
        if (table->window() != this)
            continue;
        QList<QPoint> changed;
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column) {
                const QTableWidgetItem *item = table->item(row, column);
                if (item && item->background() != white)
                    changed.append(QPoint(column, row));
            }
        paint(table, changed, white);
    }
}

void TLSVerwDlg::markItems(const QString &text, QTableWidget *table)
{
    if (!table)
        return;
    QList<QPoint> matches;
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem *item = table->item(row, column);
            if (item && item->text() == text)
                matches.append(QPoint(column, row));
        }
    paint(table, matches, QBrush(QColor(Qt::green)));
}

void TLSVerwDlg::paint(QTableWidget *table, const QList<QPoint> &cells, const QBrush &brush)
{
    if (cells.isEmpty())
        return;
    const SortColumnParked parked(table);
    {
        // Each item is taken out, coloured and put back at its cell. A sorted table has moved its
        // items away from where they were set, and a change of an item in place then searches the
        // whole table for it; putting it back records its cell again. A colour is no change of
        // the table's data: the model stays quiet meanwhile (two notices per cell cost more than
        // the colouring on large tables) and the view repaints once after.
        const QSignalBlocker quiet(table->model());
        for (const QPoint &cell : cells) {
            QTableWidgetItem *item = table->takeItem(cell.y(), cell.x());
            if (!item)
                continue;
            item->setBackground(brush);
            table->setItem(cell.y(), cell.x(), item);
        }
    }
    table->viewport()->update();
}

QDialogButtonBox *TLSVerwDlg::createOkCancel(QDialog *dialog)
{
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    box->setObjectName(QStringLiteral("buttonBox"));
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

QTableWidget *TLSVerwDlg::createChoiceTable(QDialog *dialog, const QString &name, int columns)
{
    auto *table = new QTableWidget(0, columns, dialog);
    table->setObjectName(name);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    QObject::connect(table, &QTableWidget::doubleClicked, dialog, &QDialog::accept);
    return table;
}

void TLSVerwDlg::setHeaderIds(QTableWidget *table, const char *context, const QList<const char *> &ids)
{
    QStringList labels;
    for (const char *id : ids)
        labels << QCoreApplication::translate(context, id);
    table->setHorizontalHeaderLabels(labels);
}
