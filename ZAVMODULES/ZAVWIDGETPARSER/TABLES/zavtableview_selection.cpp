// The table's selection: recorded in the table profile while it changes, re-applied when the
// same list is displayed again, exclusive with the input row's own view, reported by ID.

#include "zavtableview.h"

#include "tableprofile.h"
#include "zavdatadelegate.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavfrozentableview.h"
#include "zavproxymodel.h"

#include <QAbstractProxyModel>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>

namespace {

const QString kIdSeparator = QStringLiteral("#SEP#");

// Sends one signal per ID stored in each cell. An item's text "A7#SEP#B2" gives two signals, A7
// and then B2; a cell without an item or ID still gives one signal with an empty ID.
void reportIds(ZAVTableView *table, const QModelIndexList &indexes, bool selected)
{
    for (const QModelIndex &index : indexes) {
        ZAVDataItem *item = table->getProxyModel()->getItem(index);
        const QString ids = item ? item->itemData(0, ZAVDataItem::IdRole).toString() : QString();
        const QStringList parts = ids.split(kIdSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
        for (const QString &part : parts)
            emit table->signalSelectionItem(part, selected);
    }
}

// Blocking the selection model keeps this clear from being reported as a change of the input row,
// whose handler would clear the list's selection in turn. A missing view or selection model is
// tolerated.
void clearFrozenSelection(ZAVFrozenTableView *frozen)
{
    if (!frozen || !frozen->selectionModel())
        return;
    const QSignalBlocker blocker(frozen->selectionModel());
    frozen->closeEditorAndClearSelection();
}

} // namespace

// Records a change in the list as view kind 1, clears the input row so that one view holds the
// selection, then reports the IDs.
void ZAVTableView::slotSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    TableProfile *profile = getTableProfile();
    // While updateSelection() re-applies the stored state the profile must stay as it is, or
    // half-restored selections would replace it.
    if (profile && !profile->isRestoring()) {
        profile->setRows(selectionModel()->selectedIndexes());
        profile->setCurrentIndex(selectionModel()->currentIndex());
        profile->setViewKind(1);
    }
    clearFrozenSelection(getFrozenTableView());
    if (isSignalSelectedItems()) {
        // Deselected IDs go out first, so an ID that appears in both sets ends up reported as
        // selected.
        reportIds(this, deselected.indexes(), false);
        reportIds(this, selected.indexes(), true);
    }
    // A change that merely deselects cells does not announce a new selection.
    if (!selected.isEmpty())
        emit signalSelectionChanged();
}

// The counterpart for the input row: clears the list and records view kind 2 with the input row's
// current index. The stored rows of the list are dropped.
void ZAVTableView::slotFrozenTableSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    Q_UNUSED(selected)
    Q_UNUSED(deselected)
    // The list's own report of this change would clear the input row's new selection again.
    if (selectionModel() && selectionModel()->hasSelection()) {
        const QSignalBlocker blocker(selectionModel());
        selectionModel()->clearSelection();
        // With its signals blocked the selection model tells the view nothing, so the repaint has
        // to be requested here.
        viewport()->update();
    }
    TableProfile *profile = getTableProfile();
    ZAVFrozenTableView *frozen = getFrozenTableView();
    if (profile && !profile->isRestoring()) {
        profile->clearRows();
        profile->setCurrentIndex(frozen ? frozen->currentIndex() : QModelIndex());
        profile->setViewKind(2);
        profile->setHadFocus(true);
    }
}

// Chooses the selection after the list is displayed, in this order: none at all if the table
// forbids it, the row and column requested by the table, the state stored in the profile, and last
// a default cell. The variable applied tells whether one of the middle two was used.
void ZAVTableView::updateSelection()
{
    // Holds back painting of the intermediate states. Every way out of this method must switch
    // updates on again, which also repaints the view.
    setUpdatesEnabled(false);
    TableProfile *profile = getTableProfile();
    const int storedKind = profile ? profile->getViewKind() : 0;
    ZAVFrozenTableView *frozen = getFrozenTableView();
    ZAVProxyModel *proxy = getProxyModel();
    const int rows = getAnnouncedRows();
    const int columns = getColumns();

    if (isNoSelection()) {
        selectionModel()->clearSelection();
        selectionModel()->clearCurrentIndex();
        if (profile)
            profile->resetTemporaryData();
        setUpdatesEnabled(true);
        return;
    }

    bool applied = false;
    int row = getSelectionRow();
    int column = getSelectionColumn();
    // A request counts when at least one coordinate is above 0; row 0 with column 0 falls through
    // to the stored state or the default.
    if (rows > 0 && columns > 0 && (column > 0 || row > 0)) {
        row = qMax(row, 0);
        column = qMax(column, 0);
        QHeaderView *header = horizontalHeader();
        // Moves right past hidden columns; if none is visible from there on, column 0 is taken.
        while (column < header->count() && header->isSectionHidden(column))
            ++column;
        if (column >= header->count())
            column = 0;
        const QModelIndex cell = getDataModel()->index(row, column);
        // With an input row, row 0 of the data model is shown in the frozen view, so the cell is
        // mapped through that view's own proxy.
        if (hasInputRow() && frozen && row == 0) {
            const QModelIndex target = static_cast<QAbstractProxyModel *>(frozen->model())->mapFromSource(cell);
            if (target.isValid())
                frozen->setCurrentIndex(target);
        } else {
            const QModelIndex target = proxy->mapFromSource(cell);
            if (target.isValid())
                setCurrentIndex(target);
            if (profile) {
                // -1 stands for no stored position, so the next Show event leaves the scroll bars
                // where the new current cell put them.
                profile->setScrollPositions(-1.0, -1.0);
                profile->setStoredSize(rows, columns);
            }
        }
        applied = true;
    } else if (storedKind != 0 && profile) {
        // Dropping the state leaves applied false, and the default cell below is chosen instead.
        if (getTableType() == 2 && profile->getStoredRows() != rows && profile->getStoredColumns() != columns) {
            // The state belongs to another shape of the list.
            profile->resetTemporaryData();
        } else {
            // Must be set before the clear below: its report would otherwise overwrite the stored
            // rows and index before they are read.
            profile->setRestoring(true);
            selectionModel()->clearSelection();
            clearFrozenSelection(frozen);
            const QModelIndex stored = profile->getCurrentIndex();
            const QList<QModelIndex> storedRows = profile->getRows();
            if (storedKind == 1) {
                const QSignalBlocker blocker(selectionModel());
                QModelIndex current;
                // Walks up from the stored row to the nearest one that still exists. With row 9
                // stored and 7 rows left, rows 9, 8 and 7 fail and row 6 is taken.
                for (int r = stored.row(); r >= 0 && !current.isValid(); --r)
                    current = model()->index(r, stored.column());
                setCurrentIndex(current);
                // The stored scroll position belongs to the old row and is discarded when another
                // one had to be used.
                if (current.row() != stored.row())
                    profile->setScrollPositions(-1.0, -1.0);
                QItemSelection selection;
                for (const QModelIndex &index : storedRows) {
                    const QModelIndex cell = model()->index(index.row(), index.column());
                    if (cell.isValid())
                        selection.select(cell, cell);
                }
                // Select without Clear adds the stored cells to whatever setCurrentIndex()
                // selected; cells that no longer exist were left out above.
                selectionModel()->select(selection, QItemSelectionModel::Select);
            } else if (storedKind == 2 && frozen) {
                const QSignalBlocker blocker(frozen->selectionModel());
                frozen->setCurrentIndex(frozen->model()->index(stored.row(), stored.column()));
                QItemSelection selection;
                for (const QModelIndex &index : storedRows) {
                    const QModelIndex cell = frozen->model()->index(index.row(), index.column());
                    if (cell.isValid())
                        selection.select(cell, cell);
                }
                frozen->selectionModel()->select(selection, QItemSelectionModel::Select);
            }
            profile->setStoredSize(rows, columns);
            profile->setRestoring(false);
            applied = true;
        }
    }

    if (!applied) {
        if (frozen) {
            frozen->setCurrentIndex(frozen->model()->index(0, 0));
        } else {
            const int proxyRows = proxy->rowCount();
            // A descending list starts at its last row: 12 rows give row 11. An empty list gives
            // 0, whose index is invalid, so nothing is selected.
            const int first = isDescendingRowIndex() ? qMax(0, proxyRows - 1) : 0;
            int visible = 0;
            QHeaderView *header = horizontalHeader();
            while (visible < header->count() && header->isSectionHidden(visible))
                ++visible;
            if (visible >= header->count())
                visible = 0;
            const QModelIndex target = proxy->index(first, visible);
            if (target.isValid()) {
                setCurrentIndex(target);
                scrollTo(target, EnsureVisible);
            }
        }
        if (profile)
            profile->setStoredSize(rows, columns);
    }

    setUpdatesEnabled(true);
    // A restore runs with the selection model's signals blocked, so currentChanged() is not called
    // for it and the image path is reported here.
    if (isSignalImagePath()) {
        const QString path = currentIndex().data(ZAVDataItem::ImagePathRole).toString();
        if (!path.isEmpty())
            emit signalSelectedImagePath(path);
    }
}

// Clears the selection in both cases; with select false that is the whole effect.
void ZAVTableView::slotSelection(QString id, bool select)
{
    selectionModel()->clearSelection();
    if (!select)
        return;
    ZAVProxyModel *proxy = getProxyModel();
    for (int r = 0; r < proxy->rowCount(); ++r) {
        const QModelIndex index = proxy->index(r, 0);
        ZAVDataItem *item = proxy->getItem(index);
        const QString ids = item ? item->itemData(0, ZAVDataItem::IdRole).toString() : QString();
        // Compares the complete ID text of column 0 without splitting it at the separator. The
        // loop runs on after a match, so the current index ends on the last matching row.
        if (!ids.isEmpty() && ids == id)
            setCurrentIndex(index);
    }
}

bool ZAVTableView::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        restoreEditorAfterActivation();
    // The base class handles the Show event first; the stored scroll positions are applied on top
    // of its result.
    const bool handled = QTableView::event(event);
    if (event->type() == QEvent::Show) {
        if (TableProfile *profile = getTableProfile()) {
            const double horizontal = profile->getHorizontalScroll();
            const double vertical = profile->getVerticalScroll();
            if (horizontal > -1.0) {
                horizontalHeader()->setHorizontalScrollMode(horizontalHeader()->horizontalScrollMode());
                horizontalScrollBar()->setValue(int(horizontal));
            }
            if (vertical > -1.0) {
                verticalHeader()->setHorizontalScrollMode(verticalHeader()->horizontalScrollMode());
                verticalScrollBar()->setValue(int(vertical));
            }
            // The positions are used once. Later Show events must not undo the user's scrolling.
            if (horizontal > -1.0 || vertical > -1.0)
                profile->setScrollPositions(-1.0, -1.0);
        }
    }
    return handled;
}

void ZAVTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Repaints both cells with one extra pixel on each side, so that drawing on the cell's edge is
    // refreshed too.
    viewport()->update(visualRect(previous).adjusted(-1, -1, 1, 1));
    viewport()->update(visualRect(current).adjusted(-1, -1, 1, 1));
    QTableView::currentChanged(current, previous);
    if (isSignalImagePath()) {
        const QString path = current.data(ZAVDataItem::ImagePathRole).toString();
        if (!path.isEmpty())
            emit signalSelectedImagePath(path);
    }
    // The dynamic property is a one-time request: its presence counts, not its value, and setting
    // an invalid QVariant removes it.
    if (property("FocusLastSubItem").isValid()) {
        getDataDelegate()->setFocusToLastSubItem();
        setProperty("FocusLastSubItem", QVariant());
    }
}
