#pragma once
// The input row of a host list: a one-row view laid over the list right under its header, showing
// the list's first row (the cells the user fills in while the data rows scroll). It keeps the
// list's column widths and order, scrolls sideways with it and never vertically, and does the
// keyboard work of an input line: Tab, Backtab, Left and Right walk through the editable cells and
// the line editors of record cells, leaving the row at its ends into the list's first editable
// cell or to the widget before the list; Down jumps into the first data row.

#include "zavwidgetparser_export.h"

#include <QTableView>

class ZAVDataDelegate;
class ZAVDataItem;
class ZAVTableView;

class ZAVWIDGETPARSER_EXPORT ZAVFrozenTableView : public QTableView
{
    Q_OBJECT

public:
    explicit ZAVFrozenTableView(ZAVTableView *table);
    ~ZAVFrozenTableView() override;

    ZAVDataDelegate *getDataDelegate() const;
    void closeEditorAndClearSelection();
    void commitCurrentEditor();
    bool hasEditableCell() const;
    bool isEditing() const { return state() == EditingState; }
    void focusEditableCell(bool first);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void enterEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    ZAVDataItem *itemAt(const QModelIndex &index) const;
    bool stepSubItem(bool forward);

    ZAVTableView *table;
    ZAVDataDelegate *delegate;
};
