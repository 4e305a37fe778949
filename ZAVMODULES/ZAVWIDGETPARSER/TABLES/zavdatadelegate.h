#pragma once
// The item delegate of the host lists: it chooses the editor of a cell (a line edit, a drop-down
// list for cells with value entries, or one editor per line for a cell that holds a record laid
// out in lines), moves values between the model and the editors, places the editors inside the
// cell, moves the focus among the line editors of a record cell, hands the session's keyboard
// buffer to the editors of chosen fields, and paints the cells: selection, question-mark and
// asterisk marks, fill bars, the record underline, blinking, input frames, host frame lines and
// overlay texts.
//
// Cell line editors come from createLineEditEditor, the one place that decides their class.

#include "zavwidgetparser_export.h"

#include "zavcommonobject.h"
#include "zavdataformater.h"
#include "zavlineedit.h"

#include <QHash>
#include <QItemDelegate>
#include <QLineEdit>
#include <QPointer>
#include <QRegExp>
#include <QVariant>

class QAbstractItemView;
class ZAVComboBox;
class ZAVDataItem;

// The line editor of a table cell: the host input field in its cell-editor form, carrying the
// field format of its cell. Its question-mark and asterisk areas answer a press like the field's
// (the delegate paints the pictures in the cell); a press that opened the editor on one of them
// triggers it.
class ZAVWIDGETPARSER_EXPORT ZAVCellLineEdit : public ZAVLineEdit
{
    Q_OBJECT
    Q_PROPERTY(bool questionMarkVisible READ isQuestionMarkVisible WRITE setQuestionMarkVisible)
    Q_PROPERTY(bool asteriskVisible READ isAsteriskVisible WRITE setAsteriskVisible)

public:
    // Internal type of a line edit that edits a table cell.
    static constexpr int CellEditorType = ZAVLineEdit::CellEditorType;

    explicit ZAVCellLineEdit(ZAVDataFormater::FieldTypes types, QWidget *parent = nullptr);

    bool isQuestionMarkVisible() const;
    void setQuestionMarkVisible(bool visible);
    bool isAsteriskVisible() const;
    void setAsteriskVisible(bool visible);
    int getEditorType() const;
};

// The editor of a cell with line children: one editor per visible, editable line.
class ZAVWIDGETPARSER_EXPORT ZAVWidgetContainer : public QWidget
{
    Q_OBJECT

public:
    explicit ZAVWidgetContainer(QWidget *parent = nullptr);
    ~ZAVWidgetContainer() override;

    QHash<ZAVDataItem *, QWidget *> subEditors;

public slots:
    void slotCleanUpProxy();
};

// Sends a spreadsheet paste typed into a cell editor to the table.
class ZAVWIDGETPARSER_EXPORT LineEditEventFilter : public QObject
{
    Q_OBJECT

public:
    LineEditEventFilter(QAbstractItemView *tableView, QObject *parent = nullptr);
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The clipboard format name of spreadsheet cells.
    static QString spreadsheetMimeType();

private:
    QPointer<QAbstractItemView> tableView;
};

class ZAVWIDGETPARSER_EXPORT ZAVDataDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    enum SubItemFocus { FirstSubItem = 0, NextSubItem = 1, PreviousSubItem = 2, LastSubItem = 3 };
    enum MarkIcon { QuestionMarkIcon = 0, AsteriskIcon = 1 };

    ZAVDataDelegate(QObject *view, QObject *parent = nullptr);
    ~ZAVDataDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    void setKeyboardBufferFilter(QObject *filter, const QRegExp &fieldNames);
    QObject *getKeyboardBufferFilter() const;
    QRegExp getKeyboardBufferPattern() const;
    QWidget *getCurrentEditor() const;
    void closeCurrentEditor();
    bool focusSubItem(SubItemFocus direction);
    void setFocusToSubItem(int position);
    int getFocusedSubItem() const;
    // The mouse press (global position) that is opening an editor; (0, 0) for none.
    void setClickPosition(const QPoint &globalPosition);
    QPoint getClickPosition() const;
    bool getBlinkPhase() const;

    static ZAVDataItem *itemFromIndex(const QModelIndex &index);
    // The part of rect a fill bar of percent covers (percent kept within 0 and 100).
    QRect calculateFillRect(int percent, int orientation, const QRect &rect) const;
    void drawMarkIcon(MarkIcon icon, ZAVDataItem *item, QPainter *painter, QRect &rect, bool left) const;

    // Where the line editor of a cell comes from.
    static ZAVCellLineEdit *newLineEdit(ZAVDataFormater::FieldTypes types, QWidget *parent);

signals:
    void signalLostFocus(Qt::FocusReason reason);
    void triggerDisplayRequest(ZAVCommonObject::RequestType type = ZAVCommonObject::NormalRequest);

public slots:
    void setFocusToLastSubItem();
    void slotInvertBlinkProperty();

protected:
    void drawDisplay(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                     const QString &text) const override;
    void drawFocus(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect) const override;

private:
    QWidget *createItemEditor(ZAVDataItem *item, int column, int subRow, QWidget *parent) const;
    ZAVCellLineEdit *createLineEditEditor(ZAVDataItem *item, QWidget *parent) const;
    ZAVComboBox *createComboBoxEditor(ZAVDataItem *item, QWidget *parent) const;
    void applyEditorColors(ZAVDataItem *item, QWidget *editor) const;
    bool installKeyboardBufferFilter(QWidget *editor, int itemTypes, int column, int subRow) const;
    void paintPlainCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                        ZAVDataItem *item, int state, int fillPercent, int fillOrientation) const;
    void paintRecordCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                         int lineCount) const;
    void drawUnderline(QPainter *painter, const QRect &rect) const;

    // Per painting: carried from paint into drawDisplay.
    mutable bool paintFlagLine = false;
    mutable bool editableFrame = false;
    mutable bool frameActive = false;
    mutable bool overlayActive = false;
    bool blinkPhase = false;
    mutable QHash<QString, QVariant> frame;
    mutable QHash<QString, QVariant> overlay;
    mutable bool underlineRecord = false;
    mutable QPointer<QWidget> currentEditor;
    mutable QPoint clickPosition;
    QAbstractItemView *view = nullptr;
    QPointer<QObject> keyboardBufferFilter;
    QRegExp keyboardBufferPattern;
};
