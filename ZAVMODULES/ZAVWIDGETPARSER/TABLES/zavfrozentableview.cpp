/*
 * Moves focus and editing along the single row of cells laid over a ZAVTableView. Left, Right, Tab
 * and Backtab first try stepSubItem, which walks the line editors inside the current cell; when it
 * declines, moveCursor looks for the next editable cell and, at an end of the row, hands the focus
 * to the list or to a widget before it. Editing runs through a delegate created here and tied to
 * the list by signals. Focus that arrives by Backtab is passed to the list first when the list has
 * rows.
 */
#include "zavfrozentableview.h"

#include "zavdatadelegate.h"
#include "zavdataitem.h"
#include "zavfrozenitemproxymodel.h"
#include "zavtableview.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace {

// The list takes the focus from its input row without its own focus-in rule, which would hand
// the focus straight back to this row.
void focusListPastInputRow(ZAVTableView *table, Qt::FocusReason reason)
{
    table->setProperty("FocusInDisabled", true);
    table->setFocus(reason);
    // The invalid QVariant removes the property again, so later focus changes follow the list's
    // normal rule.
    table->setProperty("FocusInDisabled", QVariant());
}

} // namespace

ZAVFrozenTableView::ZAVFrozenTableView(ZAVTableView *owner)
    : QTableView(owner)
    , table(owner)
    , delegate(new ZAVDataDelegate(owner, this))
{
    setItemDelegate(delegate);
    connect(delegate, &ZAVDataDelegate::signalLostFocus, table, &ZAVTableView::slotDelegateLostFocus);
    connect(table, &ZAVTableView::signalInvertBlinkProperty, delegate, &ZAVDataDelegate::slotInvertBlinkProperty);
}

ZAVFrozenTableView::~ZAVFrozenTableView() = default;

ZAVDataDelegate *ZAVFrozenTableView::getDataDelegate() const
{
    return delegate;
}

// An index of the frozen proxy must go through that proxy's mapping to reach its item; with any
// other model the delegate class resolves the index directly.
ZAVDataItem *ZAVFrozenTableView::itemAt(const QModelIndex &index) const
{
    auto *proxy = qobject_cast<ZAVFrozenItemProxyModel *>(model());
    if (proxy)
        return index.isValid() ? proxy->getItem(index) : nullptr;
    return ZAVDataDelegate::itemFromIndex(index);
}

void ZAVFrozenTableView::closeEditorAndClearSelection()
{
    delegate->closeCurrentEditor();
    clearSelection();
}

void ZAVFrozenTableView::commitCurrentEditor()
{
    // With the same index as old and new cell, the base class acts as if the cell were left: it
    // commits the open editor and closes it, while the current cell stays.
    currentChanged(currentIndex(), currentIndex());
}

bool ZAVFrozenTableView::hasEditableCell() const
{
    bool end = false;
    const QModelIndex found = nextEditableIndex(QModelIndex(), true, const_cast<ZAVFrozenTableView *>(this), &end);
    // A row of one cell answers that cell whatever it is: it counts only when it is editable.
    return found.isValid() && !end && (found.flags() & Qt::ItemIsEditable);
}

void ZAVFrozenTableView::focusEditableCell(bool first)
{
    if (!model())
        return;
    const int columns = model()->columnCount();
    // c counts visual positions, so the walk follows the columns in the order shown. With 4
    // columns and first false it tries 3, 2, 1, 0 and gives up at -1, leaving the current cell as
    // it was.
    int c = first ? 0 : columns - 1;
    QModelIndex index;
    ZAVDataItem *item = nullptr;
    while (true) {
        if (c < 0 || c >= columns)
            return;
        index = model()->index(0, horizontalHeader()->logicalIndex(c));
        item = itemAt(index);
        if (!item)
            return;
        if (item->itemFlags(0).testFlag(Qt::ItemIsEditable) && !horizontalHeader()->isSectionHidden(index.column()))
            break;
        c += first ? 1 : -1;
    }
    setCurrentIndex(index);
    if (state() != EditingState)
        edit(index);
    if (item->itemData(item->getColumn(), ZAVDataItem::LineCountRole).toInt() > 0) {
        if (first)
            delegate->setFocusToSubItem(0);
        else
            QTimer::singleShot(10, delegate, &ZAVDataDelegate::setFocusToLastSubItem);
    }
}

QModelIndex ZAVFrozenTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers)
    bool end = false;
    // Any action other than MoveNext searches backward, but just MoveNext and MovePrevious leave
    // the row at its ends.
    const bool forward = action == MoveNext;
    const QModelIndex current = currentIndex();
    const QModelIndex next = nextEditableIndex(current, forward, this, &end);
    QModelIndex result = next;
    ZAVDataItem *item = itemAt(next);
    if (!item) {
        item = itemAt(current);
        result = current;
    }
    if (end && action == MoveNext) {
        // Clearing the current cell commits and closes its editor before the list is reset and
        // takes the focus. The invalid index returned below leaves this row without a current
        // cell.
        setCurrentIndex(QModelIndex());
        table->reset();
        focusListPastInputRow(table, Qt::OtherFocusReason);
        table->focusEditableCell(true);
        reset();
        return QModelIndex();
    }
    if (end && action == MovePrevious) {
        clearFocus();
        table->setCurrentIndex(QModelIndex());
        focusListPastInputRow(table, Qt::OtherFocusReason);
        // The widget before the list, not the list's own cells.
        table->setTabKeyNavigation(false);
        QWidget *window = table->window();
        // The focus chain is a ring, so the walk ends at the list at the latest; in that case the
        // focus stays there.
        if (QWidget *before = table->previousInFocusChain()) {
            while (before != table && (before == this || table->isAncestorOf(before)
                                       || !(before->focusPolicy() & Qt::TabFocus) || !before->isVisibleTo(window)))
                before = before->previousInFocusChain();
            if (before != table)
                before->setFocus(Qt::BacktabFocusReason);
        }
        table->setTabKeyNavigation(true);
        reset();
        return QModelIndex();
    }
    if (item && item->itemData(item->getColumn(), ZAVDataItem::LineCountRole).toInt() > 0 && action == MovePrevious)
        QTimer::singleShot(10, delegate, &ZAVDataDelegate::setFocusToLastSubItem);
    return result;
}

bool ZAVFrozenTableView::stepSubItem(bool forward)
{
    // False tells keyPressEvent to leave the cell. The focused number is compared with the count
    // of editable lines, not of all lines: with 5 lines, 3 of them editable, forward stops at 2
    // and backward at 0 or below.
    ZAVDataItem *item = itemAt(currentIndex());
    if (!item)
        return false;
    const int lines = item->itemData(item->getColumn(), ZAVDataItem::LineCountRole).toInt();
    if (lines <= 0)
        return false;
    int editable = 0;
    for (int i = 0; i < lines && i < item->childCount(); ++i) {
        auto *line = dynamic_cast<ZAVDataItem *>(item->child(i));
        if (line && line->itemFlags(0).testFlag(Qt::ItemIsEditable))
            ++editable;
    }
    if (editable <= 0)
        return false;
    const int focused = delegate->getFocusedSubItem();
    if (forward ? focused == editable - 1 : focused <= 0)
        return false;
    return delegate->focusSubItem(forward ? ZAVDataDelegate::NextSubItem : ZAVDataDelegate::PreviousSubItem);
}

void ZAVFrozenTableView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Right:
        if (!stepSubItem(true)) {
            // The view takes the focus from the cell's editor before the cell changes. The mouse
            // reason keeps focusInEvent out of its Backtab branch, which would jump to another
            // cell.
            setFocus(Qt::MouseFocusReason);
            if (currentIndex().isValid())
                setCurrentIndex(moveCursor(MoveNext, Qt::NoModifier));
        }
        event->accept();
        return;
    case Qt::Key_Backtab:
    case Qt::Key_Left:
        if (!stepSubItem(false)) {
            setFocus(Qt::MouseFocusReason);
            if (currentIndex().isValid())
                setCurrentIndex(moveCursor(MovePrevious, Qt::NoModifier));
        }
        event->accept();
        return;
    case Qt::Key_Return:
        // The editor's content is written to the model but the editor stays open; the ignored
        // event travels on to the parent widget.
        if (QWidget *editor = delegate->getCurrentEditor())
            emit delegate->commitData(editor);
        event->ignore();
        return;
    case Qt::Key_Up:
        event->accept();
        return;
    case Qt::Key_Down: {
        // Without a current cell the column is -1, the index is invalid and the key is swallowed.
        // Otherwise this row commits its editor, and the list gets its current cell before it gets
        // the focus.
        const QModelIndex first = table->model() ? table->model()->index(0, currentIndex().column()) : QModelIndex();
        if (first.isValid()) {
            setCurrentIndex(QModelIndex());
            clearFocus();
            table->setCurrentIndex(first);
            focusListPastInputRow(table, Qt::OtherFocusReason);
            table->verticalScrollBar()->setValue(0);
        }
        event->accept();
        return;
    }
    default:
        event->ignore();
        return;
    }
}

void ZAVFrozenTableView::focusInEvent(QFocusEvent *event)
{
    if (event->reason() == Qt::BacktabFocusReason) {
        if (table->model() && table->model()->rowCount() != 0) {
            focusListPastInputRow(table, Qt::BacktabFocusReason);
            table->focusEditableCell(false);
        } else {
            focusEditableCell(false);
        }
        return;
    }
    QTableView::focusInEvent(event);
}

void ZAVFrozenTableView::mousePressEvent(QMouseEvent *event)
{
    // The delegate gets the position before edit() can open an editor. The current cell is still
    // the one from before this press; the base call then handles the clicked cell.
    delegate->setClickPosition(event->globalPos());
    if (currentIndex().isValid()) {
        setFocus(Qt::OtherFocusReason);
        if (state() != EditingState && (currentIndex().flags() & Qt::ItemIsEditable))
            edit(currentIndex());
    }
    QTableView::mousePressEvent(event);
}

void ZAVFrozenTableView::enterEvent(QEvent *event)
{
    // A widget without a cursor of its own shows its parent's, so a cursor set on the list would
    // appear over this row too.
    if (parentWidget())
        parentWidget()->unsetCursor();
    QTableView::enterEvent(event);
}

void ZAVFrozenTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // Opened after the base call, so the frame lies over the finished cells.
    QPainter painter(viewport());
    QPen pen = painter.pen();
    pen.setColor(Qt::darkBlue);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setWidth(1);
    painter.setPen(pen);
    const int x = columnViewportPosition(current.column());
    const int y = rowViewportPosition(current.row());
    const int w = columnWidth(current.column());
    const int h = rowHeight(current.row());
    // Corners (x, y + 1) and (x + w - 3, y + h - 5), both on the line.
    painter.drawRect(QRect(x, y + 1, w - 3, h - 6));
}
