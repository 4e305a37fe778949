/*
 * Draws and edits the cells of an item view whose model holds ZAVDataItem objects; a cell is
 * either one plain value or a record of several lines kept as child items. For editing,
 * createEditor builds one line edit or combo box, or a container with an editor for each visible
 * editable line; setEditorData fills them, updateEditorGeometry places them and setModelData
 * writes back. For drawing, paint copies the cell's state into delegate members, which drawDisplay
 * reads when QItemDelegate::paint calls it. Since a line has no index, the cell's index stands for
 * it while the cell's current line is set.
 */
#include "zavdatadelegate.h"

#include "duravo.h"
#include "logmodule.h"
#include "zavcombobox.h"
#include "zavdataitem.h"
#include "zavdataitemcache.h"
#include "zavdataitemcacheinterface.h"
#include "zavdatavalidator.h"
#include "zavobject.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMap>
#include <QMimeData>
#include <QPainter>
#include <QSortFilterProxyModel>

#include <cmath>

namespace {

// Item data may hold a colour as a brush or as a plain colour. A value of another type, or none,
// gives an invalid QColor, which applyEditorColors takes to mean that no colour is set.
QColor brushColor(const QVariant &value)
{
    if (value.userType() == QMetaType::QBrush)
        return value.value<QBrush>().color();
    if (value.userType() == QMetaType::QColor)
        return value.value<QColor>();
    return QColor();
}

// Unwraps one QSortFilterProxyModel; an index of another model comes back unchanged.
QModelIndex sourceIndex(const QModelIndex &index)
{
    if (auto *proxy = qobject_cast<const QSortFilterProxyModel *>(index.model()))
        return proxy->mapToSource(index);
    return index;
}

// The flags are asked for column 0, whatever column the item itself stands in. A null item counts
// as not editable.
bool isEditable(ZAVDataItem *item)
{
    return item && item->itemFlags(0).testFlag(Qt::ItemIsEditable);
}

// The lines of a record cell are the cell item's children: the table's model is flat and gives
// them no index of their own. Reads and paints reach a line through its cell's current line.
ZAVDataItem *lineOf(ZAVDataItem *cell, int row)
{
    // The row may come from a line count or from an editor's "SI" property, so it is checked
    // against the present children: with three children, rows 0 to 2 are valid and the rest give
    // null.
    if (!cell || row < 0 || row >= cell->childCount())
        return nullptr;
    return dynamic_cast<ZAVDataItem *>(cell->child(row));
}

// A missing line reads as an invalid QVariant, which converts to false, 0 or an empty string, so
// callers can read a role without a null check.
QVariant lineData(ZAVDataItem *line, int role)
{
    return line ? line->itemData(line->getColumn(), role) : QVariant();
}

// Runs work with the cell's index standing for one of its lines.
template<typename Work>
void onLine(ZAVDataItem *cell, int row, Work work)
{
    const int column = cell->getColumn();
    // The line that was current before is put back afterwards, or -1 if none was set. The role is
    // set on the item itself here, not through the model as in setModelData.
    const QVariant before = cell->itemData(column, ZAVDataItem::CurrentLineRole);
    cell->setData(column, ZAVDataItem::CurrentLineRole, row);
    work();
    cell->setData(column, ZAVDataItem::CurrentLineRole, before.isValid() ? before.toInt() : -1);
}

// paint has already drawn the selected background for the whole cell. With the flag left in,
// QItemDelegate::drawDisplay would fill the text area with the highlight colour once more.
QStyleOptionViewItem withoutSelection(const QStyleOptionViewItem &option)
{
    QStyleOptionViewItem copy(option);
    copy.state &= ~QStyle::State_Selected;
    return copy;
}

} // namespace

// --- the cell line editor ------------------------------------------------------------------

ZAVCellLineEdit::ZAVCellLineEdit(ZAVDataFormater::FieldTypes types, QWidget *parent) : ZAVLineEdit(types, parent)
{
    setFrame(false);
}

bool ZAVCellLineEdit::isQuestionMarkVisible() const { return hasQuestionMark(); }
// setMarks takes both marks at once, so each setter passes the present value of the other; without
// that, switching one mark would overwrite the other.
void ZAVCellLineEdit::setQuestionMarkVisible(bool visible) { setMarks(visible, hasAsterisk()); }
bool ZAVCellLineEdit::isAsteriskVisible() const { return hasAsterisk(); }
void ZAVCellLineEdit::setAsteriskVisible(bool visible) { setMarks(hasQuestionMark(), visible); }

int ZAVCellLineEdit::getEditorType() const
{
    return int(getInternalTypes());
}

// --- the record-cell container -------------------------------------------------------------

ZAVWidgetContainer::ZAVWidgetContainer(QWidget *parent) : QWidget(parent)
{
}

// Runs while the object is still a container; by the time it emits destroyed() it is only a QWidget.
ZAVWidgetContainer::~ZAVWidgetContainer()
{
    slotCleanUpProxy();
}

// Drops the link to the line editor that setEditorData or focusSubItem made the container's focus
// proxy.
void ZAVWidgetContainer::slotCleanUpProxy()
{
    setFocusProxy(nullptr);
}

// --- the paste filter ----------------------------------------------------------------------

LineEditEventFilter::LineEditEventFilter(QAbstractItemView *view, QObject *parent)
    : QObject(parent)
    , tableView(view)
{
}

// Qt gives native Windows clipboard formats that have no MIME type of their own a name of this
// form. Where the clipboard offers no such format, eventFilter leaves the paste to the line edit.
QString LineEditEventFilter::spreadsheetMimeType()
{
    return QStringLiteral("application/x-qt-windows-mime;value=\"XML Spreadsheet\"");
}

// Takes the paste key from a cell's line edit when the clipboard holds spreadsheet cells.
// Returning true ends the event, so the same content is not pasted into the editor as text too;
// each other path returns false and the editor handles the key.
bool LineEditEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched)
    if (event->type() != QEvent::KeyPress || !tableView)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!key->matches(QKeySequence::Paste))
        return false;
    const QMimeData *mime = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime || !mime->hasFormat(spreadsheetMimeType()))
        return false;
    // The table's paste takes spreadsheet cells; without it the line edit pastes the text.
    if (tableView->metaObject()->indexOfSlot("slotPasteFormatedText()") < 0)
        return false;
    // Called by name, so the filter needs no knowledge of the table's class. The lookup above
    // guards the call: if the key were swallowed for a view without the slot, the paste would be
    // lost.
    QMetaObject::invokeMethod(tableView, "slotPasteFormatedText");
    return true;
}

// --- the delegate ----------------------------------------------------------------------------

ZAVDataDelegate::ZAVDataDelegate(QObject *viewObject, QObject *parent)
    : QItemDelegate(parent)
    , view(qobject_cast<QAbstractItemView *>(viewObject))
{
    // The object need not be an item view, in which case view is null, and it need not have this
    // signal. A connect by string to a missing signal fails at run time with a warning, hence the
    // lookup first. Signal is joined to signal, so a request is passed straight on.
    if (viewObject && viewObject->metaObject()->indexOfSignal(
                          "triggerDisplayRequest(ZAVCommonObject::RequestType)") >= 0)
        connect(this, SIGNAL(triggerDisplayRequest(ZAVCommonObject::RequestType)), viewObject,
                SIGNAL(triggerDisplayRequest(ZAVCommonObject::RequestType)));
}

ZAVDataDelegate::~ZAVDataDelegate() = default;

// The source model must keep a ZAVDataItem pointer as the internal pointer of its indexes, as the
// cast is not checked at run time. An invalid index, or one that the proxy cannot map, gives null.
ZAVDataItem *ZAVDataDelegate::itemFromIndex(const QModelIndex &index)
{
    if (!index.isValid())
        return nullptr;
    const QModelIndex source = sourceIndex(index);
    if (!source.isValid())
        return nullptr;
    return static_cast<ZAVDataItem *>(source.internalPointer());
}

// Just stores the pair. createItemEditor reads it when it builds a line edit, so an editor that is
// already open does not change.
void ZAVDataDelegate::setKeyboardBufferFilter(QObject *filter, const QRegExp &fieldNames)
{
    keyboardBufferFilter = filter;
    keyboardBufferPattern = fieldNames;
}

QObject *ZAVDataDelegate::getKeyboardBufferFilter() const { return keyboardBufferFilter; }
QRegExp ZAVDataDelegate::getKeyboardBufferPattern() const { return keyboardBufferPattern; }
QWidget *ZAVDataDelegate::getCurrentEditor() const { return currentEditor; }
void ZAVDataDelegate::setClickPosition(const QPoint &globalPosition) { clickPosition = globalPosition; }
QPoint ZAVDataDelegate::getClickPosition() const { return clickPosition; }
bool ZAVDataDelegate::getBlinkPhase() const { return blinkPhase; }

// The revert hint asks the view to close the editor without committing it, so what was typed is
// dropped.
void ZAVDataDelegate::closeCurrentEditor()
{
    if (currentEditor)
        emit closeEditor(currentEditor, QAbstractItemDelegate::RevertModelCache);
}

ZAVCellLineEdit *ZAVDataDelegate::newLineEdit(ZAVDataFormater::FieldTypes types, QWidget *parent)
{
    return new ZAVCellLineEdit(types, parent);
}

QWidget *ZAVDataDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    Q_UNUSED(option)
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return nullptr;
    ZAVDataItem *item = itemFromIndex(index);
    if (!item)
        return nullptr;
    // A count of 0 or less means a plain cell, whose single editor gets the sub-row -1. Otherwise
    // the container is returned even if none of its lines qualifies for an editor.
    const int lines = index.data(ZAVDataItem::LineCountRole).toInt();
    if (lines <= 0) {
        QWidget *editor = createItemEditor(item, index.column(), -1, parent);
        currentEditor = editor;
        return editor;
    }

    auto *container = new ZAVWidgetContainer(parent);
    container->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < lines; ++i) {
        ZAVDataItem *sub = lineOf(item, i);
        if (!sub || lineData(sub, ZAVDataItem::HiddenRole).toBool() || !isEditable(sub))
            continue;
        QWidget *editor = createItemEditor(sub, index.column(), i, container);
        editor->setProperty("SI", i);
        container->subEditors.insert(sub, editor);
    }
    currentEditor = container;
    return container;
}

QWidget *ZAVDataDelegate::createItemEditor(ZAVDataItem *item, int column, int subRow, QWidget *parent) const
{
    // A value list calls for a combo box unless the item is flagged as a selection column. Combo
    // boxes get neither the paste filter nor the keyboard buffer filter.
    const QStringList values = item->itemData(0, ZAVDataItem::ValueListRole).toStringList();
    if (!values.isEmpty() && !item->itemData(0, ZAVDataItem::SelectionColumnRole).toBool())
        return createComboBoxEditor(item, parent);
    ZAVCellLineEdit *editor = createLineEditEditor(item, parent);
    installKeyboardBufferFilter(editor, item->itemData(item->getColumn(), ZAVDataItem::ItemTypesRole).toInt(), column,
                                subRow);
    return editor;
}

ZAVCellLineEdit *ZAVDataDelegate::createLineEditEditor(ZAVDataItem *item, QWidget *parent) const
{
    ZAVCellLineEdit *editor = newLineEdit(item->getFieldTypes(), parent);
    // The editor is the filter's parent, so both are deleted together. Qt asks the filter
    // installed last first; the keyboard buffer filter, which createItemEditor adds later,
    // therefore sees a key before this one does.
    auto *filter = new LineEditEventFilter(view, editor);
    editor->installEventFilter(filter);
    const int state = item->getState(0);
    editor->setQuestionMarkVisible(state & ZAVDataItem::QuestionMarkTrigger);
    editor->setAsteriskVisible(state & ZAVDataItem::AsteriskTrigger);
    editor->setObjectName(QStringLiteral("ZAVDataItemDelegator"));
    editor->setFocusPolicy(Qt::StrongFocus);

    editor->setDecimalDigitNumber(item->getDecimalDigitNumber());
    editor->setMaxSize(item->getMaxSize());
    // QLineEdit takes a maximum length of 0 literally and would accept no text, so a size of 0
    // leaves the default length in place.
    if (item->getMaxSize() > 0)
        editor->setMaxLength(item->getMaxSize());
    editor->setOriginalSize(item->getOriginalSize());
    editor->setFieldTypes(item->getFieldTypes());
    editor->setFieldTypeBehaviors(item->getFieldBehaviors());
    editor->setFieldTypeSettings(item->getFieldTypeSettings());
    editor->setEditCode(item->getEditCode());
    editor->setInternalType(ZAVDataFormater::InternalTypes(ZAVCellLineEdit::CellEditorType));

    const int column = item->getColumn();
    editor->setAlignment(Qt::Alignment(item->itemData(column, Qt::TextAlignmentRole).toInt()));
    if (ZAVDataValidator *validator = item->getValidator())
        editor->setValidator(validator);
    // An item without this value reads as 0, which is QLineEdit::Normal, so the text shows as
    // typed.
    editor->setEchoMode(QLineEdit::EchoMode(item->itemData(column, ZAVDataItem::SpareIntRole).toInt()));
    editor->setReadOnly(item->isReadOnly(0));

    applyEditorColors(item, editor);
    connect(editor, &ZAVCellLineEdit::signalLostFocus, this, &ZAVDataDelegate::signalLostFocus);
    if (view)
        connect(editor, SIGNAL(triggerDisplayRequest(ZAVCommonObject::RequestType)), view,
                SIGNAL(triggerDisplayRequest(ZAVCommonObject::RequestType)));
    return editor;
}

ZAVComboBox *ZAVDataDelegate::createComboBoxEditor(ZAVDataItem *item, QWidget *parent) const
{
    auto *editor = new ZAVComboBox(parent);
    editor->setObjectName(QStringLiteral("ZAVDataItemDelegator"));
    editor->setFocusPolicy(Qt::StrongFocus);
    editor->setDecimalDigitNumber(item->getDecimalDigitNumber());
    editor->setMaxSize(item->getMaxSize());
    editor->setOriginalSize(item->getOriginalSize());
    editor->setFieldTypes(item->getFieldTypes());
    // A combo box has no read-only mode for choosing an entry, so it is disabled instead.
    if (item->isReadOnly(0))
        editor->setEnabled(false);
    editor->setItems(item->itemData(0, ZAVDataItem::ValueListRole).toStringList(), QStringList());
    // Carries the item's mark into the editor. setModelData writes a combo box that reports itself
    // modified even if its value is the same as the cell's.
    editor->setModified(item->isMarked(0));
    applyEditorColors(item, editor);
    connect(editor, &ZAVComboBox::signalLostFocus, this, &ZAVDataDelegate::signalLostFocus);
    if (view)
        connect(editor, SIGNAL(triggerDisplayRequest(ZAVCommonObject::RequestType)), view,
                SIGNAL(triggerDisplayRequest(ZAVCommonObject::RequestType)));
    return editor;
}

void ZAVDataDelegate::applyEditorColors(ZAVDataItem *item, QWidget *editor) const
{
    const int column = item->getColumn();
    const QColor foreground = brushColor(item->itemData(column, Qt::ForegroundRole));
    const QColor background = brushColor(item->itemData(column, Qt::BackgroundRole));
    // With neither colour set, the editor keeps the style sheet it has.
    if (!foreground.isValid() && !background.isValid())
        return;
    QString sheet = editor->styleSheet();
    const QString before = sheet;
    if (auto *object = dynamic_cast<ZAVObject *>(editor)) {
        object->buildColorStyleSheet(foreground, background, sheet, 1, 1, 0, 0, 255, 255, 255, 255, 0);
    } else {
        // The line editor is no widget-base object: its rules name its class.
        const QString name = QString::fromLatin1(editor->metaObject()->className());
        // The leading dot limits the rule to widgets of exactly this class; children and
        // subclasses are not matched. One colour may be missing, so each has a rule of its own.
        if (foreground.isValid())
            sheet += QStringLiteral(".%1{color: %2;} ").arg(name, foreground.name(QColor::HexArgb));
        if (background.isValid())
            sheet += QStringLiteral(".%1{background: %2; selection-background-color: %3; } ")
                         .arg(name, background.name(QColor::HexArgb), background.lighter(140).name(QColor::HexArgb));
    }
    // Setting a style sheet makes Qt restyle the widget, so it is skipped when nothing was added.
    if (!sheet.isEmpty() && sheet != before)
        editor->setStyleSheet(sheet);
}

bool ZAVDataDelegate::installKeyboardBufferFilter(QWidget *editor, int itemTypes, int column, int subRow) const
{
    if (!keyboardBufferFilter || !editor)
        return false;
    // The view must also implement the cache interface. If it does not, or view is null, the cast
    // gives null and the editor goes without the filter.
    auto *cacheOwner = dynamic_cast<ZAVDataItemCacheInterface *>(view);
    if (!cacheOwner || !cacheOwner->getDataItemCache())
        return false;
    const QStringList names = cacheOwner->getDataItemCache()->getFieldNamesByItemTypes(
        ZAVDataItemCache::ItemTypes(itemTypes), column);
    const int k = subRow == -1 ? 0 : subRow;
    // A field list shorter than the line's row names no field: no filter then.
    if (names.isEmpty() || k < 0 || k >= names.size())
        return false;
    // The pattern has to cover the whole name: "AB" does not match a field called "ABC".
    if (!keyboardBufferPattern.exactMatch(names.at(k)))
        return false;
    editor->installEventFilter(keyboardBufferFilter);
    return true;
}

void ZAVDataDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QModelIndex source = sourceIndex(index);
    // Used for a plain editor and for the editors of a record alike. The text is set as the
    // display role gives it; a widget of another class is left alone.
    auto fillWith = [](QWidget *target, const QString &text, const QFont &font) {
        if (auto *line = qobject_cast<ZAVCellLineEdit *>(target)) {
            line->setText(text);
            line->setFont(font);
        } else if (auto *combo = qobject_cast<ZAVComboBox *>(target)) {
            combo->setCurrentValue(text);
            combo->setFont(font);
        }
    };
    auto fill = [&fillWith](QWidget *target, const QModelIndex &from) {
        fillWith(target, from.data(Qt::DisplayRole).toString(), from.data(Qt::FontRole).value<QFont>());
    };

    if (auto *line = qobject_cast<ZAVCellLineEdit *>(editor)) {
        fill(line, source);
        // A null point means that no mouse press is waiting. Otherwise the press that opened the
        // editor is handed on in the editor's own coordinates. Each branch then clears the point,
        // so that an editor opened later by keyboard does not act on an old press.
        if (!clickPosition.isNull())
            line->triggerFunctionAtPosition(line->mapFromGlobal(clickPosition));
        clickPosition = QPoint();
        return;
    }
    if (qobject_cast<ZAVComboBox *>(editor)) {
        fill(editor, source);
        clickPosition = QPoint();
        return;
    }
    if (auto *container = qobject_cast<ZAVWidgetContainer *>(editor)) {
        // The press is mapped into the container because the geometry of its children is relative
        // to it. A press that hits none of them leaves the focus proxy as it was.
        const QPoint p = clickPosition.isNull() ? QPoint() : container->mapFromGlobal(clickPosition);
        bool first = true;
        for (QObject *child : container->children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            if (!widget)
                continue;
            // Opened by keyboard: the first line; by a press: the line under it.
            if (p.isNull() ? first : widget->geometry().contains(p))
                container->setFocusProxy(widget);
            first = false;
            // The line's text and font are read from the child item, as the index would give the
            // values of the cell.
            ZAVDataItem *line = lineOf(itemFromIndex(index), widget->property("SI").toInt());
            fillWith(widget, lineData(line, Qt::DisplayRole).toString(), lineData(line, Qt::FontRole).value<QFont>());
        }
        clickPosition = QPoint();
    }
}

void ZAVDataDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto valueOf = [](QWidget *target, bool &ok) -> QString {
        ok = true;
        if (auto *line = qobject_cast<ZAVCellLineEdit *>(target))
            return line->formatText(line->text(), true, false, QLocale::system());
        if (auto *combo = qobject_cast<ZAVComboBox *>(target)) {
            // A combo value is brought to exactly the original size when there is one: with size
            // 5, "AB" becomes "AB" plus three spaces and "ABCDEFG" becomes "ABCDE". Without a size
            // it stays as it is.
            const int size = combo->getOriginalSize();
            QString value = combo->currentData(Qt::UserRole).toString();
            return size > 0 ? value.leftJustified(size, QLatin1Char(' '), true) : value;
        }
        ok = false;
        return QString();
    };
    // The value and the mark go through the model given by the view. The target may be the cell's
    // index standing for one of its lines.
    auto write = [model](const QModelIndex &target, const QString &value) {
        model->setData(target, value, Qt::DisplayRole);
        model->setData(target, true, ZAVDataItem::MarkedRole);
    };

    bool ok = false;
    if (qobject_cast<ZAVCellLineEdit *>(editor) || qobject_cast<ZAVComboBox *>(editor)) {
        const QString value = valueOf(editor, ok);
        bool modified = false;
        if (auto *line = qobject_cast<ZAVCellLineEdit *>(editor))
            modified = line->isModified();
        else if (auto *combo = qobject_cast<ZAVComboBox *>(editor))
            modified = combo->isModified();
        // A plain cell is also written, and so marked, when the text is unchanged but the editor
        // reports itself modified.
        if (value != index.data(Qt::DisplayRole).toString() || modified)
            write(index, value);
        return;
    }
    if (auto *container = qobject_cast<ZAVWidgetContainer *>(editor)) {
        ZAVDataItem *cell = itemFromIndex(index);
        for (QObject *child : container->children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            if (!widget)
                continue;
            const int row = widget->property("SI").toInt();
            ZAVDataItem *line = lineOf(cell, row);
            const QString value = valueOf(widget, ok);
            if (!ok || !line)
                continue;
            // For a record's lines the text alone decides; the modified state is not asked. Lines
            // that were not changed are thus neither rewritten nor marked along with a changed
            // neighbour.
            if (value == lineData(line, Qt::DisplayRole).toString())
                continue;
            // Written through the model, so that the views hear of it: the cell's index stands
            // for the line while its current line is set.
            model->setData(index, row, ZAVDataItem::CurrentLineRole);
            write(index, value);
            // Until this reset, reads through the cell's index would go on standing for the line
            // just written.
            model->setData(index, -1, ZAVDataItem::CurrentLineRole);
        }
    }
}

void ZAVDataDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    // An input row keeps room for the underline. For a plain cell at 100,50 of 80 by 20 pixels the
    // editor spans x 102 to 178 and y 52 to 69; in an input row it spans y 53 to 67.
    underlineRecord = index.data(ZAVDataItem::ItemTypesRole).toInt() & ZAVDataItem::InputRowItem;
    const int u = underlineRecord ? 1 : 0;
    const QRect r = option.rect;
    if (auto *container = qobject_cast<ZAVWidgetContainer *>(editor)) {
        container->setGeometry(QRect(QPoint(r.left() + 2, r.top() + 2), QPoint(r.right() - 1, r.bottom())));
        for (auto it = container->subEditors.cbegin(); it != container->subEditors.cend(); ++it) {
            // A line's rectangle is relative to its cell and is used here within the container.
            // One at 0,0 of 60 by 20 pixels gives an editor of 57 by 17, and in an input row its
            // top moves down by one more pixel.
            QRect rect = it.key()->itemData(it.key()->getColumn(), ZAVDataItem::RectRole).toRect();
            rect.setTop(rect.top() + u);
            rect.setRight(rect.right() - 3);
            rect.setBottom(rect.bottom() - 3);
            it.value()->setGeometry(rect);
        }
        return;
    }
    editor->setGeometry(QRect(QPoint(r.left() + 2, r.top() + 2 + u), QPoint(r.right() - 1, r.bottom() - 2 * u)));
}

// Moves the focus between the line editors of the open record cell. False means that no record
// editor is open or that there is no further line in that direction; a container without editors
// answers true.
bool ZAVDataDelegate::focusSubItem(SubItemFocus direction)
{
    auto *container = qobject_cast<ZAVWidgetContainer *>(currentEditor.data());
    if (!container) {
        ZAVLOG(WARNING, QString()) << "Can't Focus Subitem. Current Editor is not an ZAVWidgetContainer.";
        return false;
    }
    // Sorted by the line's row, so first, last, next and previous do not depend on the order of
    // the container's children.
    QMap<int, QWidget *> editors;
    int focused = -1;
    for (QObject *child : container->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || !widget->property("SI").isValid())
            continue;
        const int row = widget->property("SI").toInt();
        editors.insert(row, widget);
        if (widget->hasFocus())
            focused = row;
    }
    if (editors.isEmpty())
        return true;
    QWidget *target = nullptr;
    switch (direction) {
    case FirstSubItem:
        target = editors.first();
        break;
    case LastSubItem:
        target = editors.last();
        break;
    case NextSubItem:
        if (focused == -1) {
            target = editors.first();
        } else {
            // Gaps between rows do no harm. With editors for rows 0, 2 and 5 and the focus on 2,
            // upperBound gives 5 for the next one; for the previous one, lowerBound gives 2 itself
            // and the step back gives 0.
            auto it = editors.upperBound(focused);
            if (it == editors.end())
                return false;
            target = it.value();
        }
        break;
    case PreviousSubItem:
        if (focused == -1) {
            target = editors.last();
        } else {
            auto it = editors.lowerBound(focused);
            if (it == editors.begin())
                return false;
            --it;
            target = it.value();
        }
        break;
    }
    target->setFocus(Qt::TabFocusReason);
    // The proxy follows the move, so focus given to the container later goes to the same line.
    container->setFocusProxy(target);
    return true;
}

void ZAVDataDelegate::setFocusToLastSubItem()
{
    focusSubItem(LastSubItem);
}

void ZAVDataDelegate::setFocusToSubItem(int position)
{
    auto *container = qobject_cast<ZAVWidgetContainer *>(currentEditor.data());
    if (!container)
        return;
    const QObjectList children = container->children();
    if (position < 0 || position >= children.size())
        return;
    if (auto *widget = qobject_cast<QWidget *>(children.at(position)))
        widget->setFocus(Qt::TabFocusReason);
}

// Gives the row stored in "SI" of the editor that has the focus, or -1 if no record editor is open
// or none of its editors has the focus.
int ZAVDataDelegate::getFocusedSubItem() const
{
    auto *container = qobject_cast<ZAVWidgetContainer *>(currentEditor.data());
    if (!container)
        return -1;
    for (QObject *child : container->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && widget->hasFocus()) {
            const QVariant row = widget->property("SI");
            return row.isValid() ? row.toInt() : -1;
        }
    }
    return -1;
}

// Just flips the phase and asks for no repaint. The new phase shows when cells with the UserFlag
// state are painted next.
void ZAVDataDelegate::slotInvertBlinkProperty()
{
    blinkPhase = !blinkPhase;
}

// --- painting ------------------------------------------------------------------------------

QRect ZAVDataDelegate::calculateFillRect(int percent, int orientation, const QRect &rect) const
{
    // The value comes from item data and may lie outside 0 to 100; clamping keeps the bar inside
    // the rectangle.
    percent = qBound(0, percent, 100);
    // In a right-to-left view the bars that grow from the left and from the right change sides.
    // Orientations 5 and 6 use the same two sides but are not swapped, so they stay put in either
    // direction.
    if (view && view->layoutDirection() == Qt::RightToLeft) {
        if (orientation == 2)
            orientation = 4;
        else if (orientation == 4)
            orientation = 2;
    }
    if (percent == 100)
        return rect;
    const int w = rect.width();
    const int h = rect.height();
    QRect result = rect;
    // QRect edges are inclusive, hence the -1 and +1. At 25 percent of a width of 200, orientation
    // 2 ends at left + 49, which is 50 pixels; at 0 percent the right edge falls before the left
    // and the rectangle is empty. Orientation 3 fills from the top, 4 and 6 from the right, and
    // values not listed from the bottom.
    switch (orientation) {
    case 2:
    case 5:
        result.setRight(rect.left() + w * percent / 100 - 1);
        break;
    case 3:
        result.setBottom(rect.top() + h * percent / 100 - 1);
        break;
    case 4:
    case 6:
        result.setLeft(rect.right() - w * percent / 100 + 1);
        break;
    default:
        result.setTop(rect.bottom() - h * percent / 100 + 1);
        break;
    }
    return result;
}

// Draws the icon at one end of rect and cuts that end off, so the caller goes on with the space
// that is left.
void ZAVDataDelegate::drawMarkIcon(MarkIcon icon, ZAVDataItem *item, QPainter *painter, QRect &rect, bool left) const
{
    const QFont font = item->itemData(item->getColumn(), Qt::FontRole).value<QFont>();
    const QSizeF raster = GetDuravo()->calculateRasterSize(font, false);
    const QPixmap pixmap = GetDuravo()->createPixmap(
        icon == QuestionMarkIcon ? QStringLiteral("questionmark.png") : QStringLiteral("asterisk.png"), QString());
    QImage image;
    const QSize size(int(std::trunc(raster.width())), int(std::trunc(raster.height() - 4.0)));
    if (!pixmap.isNull() && size.width() > 0 && size.height() > 0)
        image = pixmap.toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (left) {
        if (!image.isNull())
            painter->drawImage(QPoint(rect.left() + 1, rect.top() + 2), image);
        // The space is taken even if there is no image to draw, so the text starts at the same
        // place either way. With a raster width of 12.5 and a left edge of 10, the new left edge
        // is 23.
        rect.setLeft(int(std::trunc(rect.left() + raster.width() + 1.0)));
    } else {
        const int x = int(std::trunc(rect.right() - raster.width() - 1.0));
        if (!image.isNull())
            painter->drawImage(QPoint(x, rect.top() + 2), image);
        rect.setRight(x);
    }
}

void ZAVDataDelegate::drawUnderline(QPainter *painter, const QRect &rect) const
{
    painter->save();
    painter->setPen(QPen(QBrush(Qt::darkGreen, Qt::SolidPattern), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawLine(QPoint(rect.left(), rect.bottom()), QPoint(rect.right(), rect.bottom()));
    painter->restore();
}

void ZAVDataDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    ZAVDataItem *item = itemFromIndex(index);
    if (!item)
        return;
    // These members are valid for the cell being painted now. drawDisplay receives just an option,
    // a rectangle and a text, so what else it needs travels through them; they have to be set
    // before QItemDelegate::paint is called.
    editableFrame = isEditable(item);
    const int types = index.data(ZAVDataItem::ItemTypesRole).toInt();
    underlineRecord = types & ZAVDataItem::InputRowItem;
    const int lines = index.data(ZAVDataItem::LineCountRole).toInt();
    const int state = index.data(ZAVDataItem::StateRole).toInt();
    paintFlagLine = state & ZAVDataItem::PaintFlag;
    frameActive = state & ZAVDataItem::Framed;
    overlayActive = state & ZAVDataItem::HasOverlay;
    if (state & (ZAVDataItem::Framed | ZAVDataItem::HasOverlay)) {
        // The two hashes are refreshed only for cells that use them. For other cells they keep old
        // contents, so they may be read only when frameActive or overlayActive is set.
        frame = item->itemData(item->getColumn(), ZAVDataItem::FrameRole).toHash();
        overlay = item->itemData(item->getColumn(), ZAVDataItem::OverlayRole).toHash();
    }
    // -1 stands for a value that is not set; a bar is drawn only if both percentage and
    // orientation are known.
    const int fillPercent = (state & ZAVDataItem::HasFillState) ? item->itemData(0, ZAVDataItem::FillStateRole).toInt() : -1;
    const int fillOrientation =
        (state & ZAVDataItem::HasFillOrientation) ? item->itemData(0, ZAVDataItem::FillOrientationRole).toInt() : -1;

    // The selected background goes down first and covers the whole cell, so that marks, bars and
    // text come on top. A cell whose only item type is InputRowItem is drawn here without the
    // selection highlight.
    if (option.state & QStyle::State_Selected) {
        QStyleOptionViewItem copy(option);
        if (types == ZAVDataItem::InputRowItem)
            copy.state &= ~QStyle::State_Selected;
        QItemDelegate::drawBackground(painter, copy, index);
    }
    if (lines <= 0)
        paintPlainCell(painter, option, index, item, state, fillPercent, fillOrientation);
    else
        paintRecordCell(painter, option, index, lines);
}

void ZAVDataDelegate::paintPlainCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                     ZAVDataItem *item, int state, int fillPercent, int fillOrientation) const
{
    // A hidden cell shows no content, but in an input row it keeps its underline so that the line
    // is not broken.
    if (state & ZAVDataItem::Hidden) {
        if (underlineRecord)
            drawUnderline(painter, option.rect);
        return;
    }
    QStyleOptionViewItem opt = withoutSelection(option);
    QRect r = option.rect;
    const int mirrored = item->itemData(item->getColumn(), ZAVDataItem::MirroredRole).toInt();
    // Each icon shortens r, so the text gets what remains. With a mirrored value of 0 the question
    // mark is at the left and the asterisk at the right; with 1 they change places.
    if (state & ZAVDataItem::QuestionMarkTrigger)
        drawMarkIcon(QuestionMarkIcon, item, painter, r, mirrored == 0);
    if (state & ZAVDataItem::AsteriskTrigger)
        drawMarkIcon(AsteriskIcon, item, painter, r, mirrored == 1);
    const int u = underlineRecord ? 1 : 0;
    // An input row leaves one pixel free at the top and two at the bottom, where the underline
    // with its pen of width 2 is drawn.
    opt.rect = QRect(QPoint(r.left(), r.top() + u), QPoint(r.right(), r.bottom() - 2 * u));

    // Asked of the original option, because opt has already lost the selected flag.
    if (option.state & QStyle::State_Selected)
        item->setCellData(ZAVDataItem::BackgroundModeRole, 2);
    if (state & ZAVDataItem::UserFlag)
        item->setCellData(ZAVDataItem::DimmedRole, blinkPhase);
    if (fillPercent != -1 && fillOrientation != -1) {
        QStyleOptionViewItem fill(opt);
        // The bar is the item's background drawn on part of the cell. QItemDelegate::paint draws a
        // background again for the full rectangle, so the mode has to change to 1 after the bar
        // and before that call.
        fill.rect = calculateFillRect(fillPercent, fillOrientation, opt.rect);
        QItemDelegate::drawBackground(painter, fill, index);
        item->setCellData(ZAVDataItem::BackgroundModeRole, 1);
    }
    QItemDelegate::paint(painter, opt, index);
    if (underlineRecord)
        drawUnderline(painter, option.rect);
    // The mode and the dimming are meant for this one paint. The item outlives it, so both are put
    // back for whoever reads the item next.
    item->setCellData(ZAVDataItem::BackgroundModeRole, 0);
    item->setCellData(ZAVDataItem::DimmedRole, false);
}

void ZAVDataDelegate::paintRecordCell(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index, int lineCount) const
{
    ZAVDataItem *cell = itemFromIndex(index);
    // Collected beforehand because the loop has to know the next visible line and which one is
    // last; hidden lines must not count for either.
    QList<int> visible;
    for (int i = 0; i < lineCount; ++i) {
        ZAVDataItem *line = lineOf(cell, i);
        if (line && !lineData(line, ZAVDataItem::HiddenRole).toBool())
            visible.append(i);
    }
    if (visible.isEmpty())
        return;
    painter->save();
    const QRect R = option.rect;
    const int u = underlineRecord ? 1 : 0;
    const bool selected = option.state & QStyle::State_Selected;
    for (int n = 0; n < visible.size(); ++n) {
        const int row = visible.at(n);
        ZAVDataItem *sub = lineOf(cell, row);
        const int st = sub->getState(0);
        const int fillPercent = (st & ZAVDataItem::HasFillState) ? lineData(sub, ZAVDataItem::FillStateRole).toInt() : -1;
        const int fillOrientation =
            (st & ZAVDataItem::HasFillOrientation) ? lineData(sub, ZAVDataItem::FillOrientationRole).toInt() : -1;
        const bool editable = isEditable(sub);
        editableFrame = editable;

        const QRect r = lineData(sub, ZAVDataItem::RectRole).toRect();
        int x1 = R.left() + r.left();
        const int y1 = R.top() + r.top();
        int x2 = x1 + r.width() - 1;
        const int h = r.height();
        // A line that ends its row (the last visible one, one with BreakAfter, or one whose
        // successor has BreakBefore) is stretched to the cell's right edge, unless it is editable.
        // In a cell from x 0 to 199, a line at 120 with a width of 50 ends at 199 instead of 169.
        // Lines reaching past the cell are cut there. With a fill state the width is kept, as the
        // percentage refers to it.
        if (!(st & ZAVDataItem::HasFillState)) {
            bool endsLine = n == visible.size() - 1 || (st & ZAVDataItem::BreakAfter);
            if (!endsLine)
                endsLine = lineOf(cell, visible.at(n + 1))->getState(0) & ZAVDataItem::BreakBefore;
            if (endsLine && x2 < R.right() && !editable)
                x2 = R.right();
            else if (x2 > R.right())
                x2 = R.right();
        }
        // A line that starts beyond the cell's right edge ends up with a width of 0 rather than a
        // negative one.
        if (x2 < x1)
            x2 = x1 - 1;

        QRect lineRect(QPoint(x1, y1), QPoint(x2, y1 + h - 1));
        const int mirrored = lineData(sub, ZAVDataItem::MirroredRole).toInt();
        if (st & ZAVDataItem::QuestionMarkTrigger)
            drawMarkIcon(QuestionMarkIcon, sub, painter, lineRect, mirrored == 0);
        if (st & ZAVDataItem::AsteriskTrigger)
            drawMarkIcon(AsteriskIcon, sub, painter, lineRect, mirrored == 1);
        x1 = lineRect.left();
        x2 = lineRect.right();

        QStyleOptionViewItem optS = withoutSelection(option);
        // The bottom row of pixels is left free: a line of height 20 is painted 19 pixels high, or
        // 18 in an input row.
        optS.rect = QRect(QPoint(x1, y1 + u), QPoint(x2, y1 + h - 2));
        // While this runs, the data that QItemDelegate::paint reads through the cell's index is
        // that of the line.
        onLine(cell, row, [&]() {
            if (fillPercent != -1 && fillOrientation != -1) {
                // The mode is set in either case, since an unselected line with a bar still holds
                // mode 1 from its last paint.
                sub->setCellData(ZAVDataItem::BackgroundModeRole, selected ? 2 : 0);
                QStyleOptionViewItem fill(optS);
                // The bar uses the width of the line but the height of the whole cell.
                fill.rect =
                    calculateFillRect(fillPercent, fillOrientation, QRect(QPoint(x1, R.top()), QPoint(x2, R.bottom())));
                QItemDelegate::drawBackground(painter, fill, index);
                sub->setCellData(ZAVDataItem::BackgroundModeRole, 1);
            } else if (selected) {
                sub->setCellData(ZAVDataItem::BackgroundModeRole, 2);
            }
            if (st & ZAVDataItem::UserFlag)
                sub->setCellData(ZAVDataItem::DimmedRole, blinkPhase);
            QItemDelegate::paint(painter, optS, index);
        });
        if (selected)
            sub->setCellData(ZAVDataItem::BackgroundModeRole, 0);
        sub->setCellData(ZAVDataItem::DimmedRole, false);
        if (underlineRecord)
            drawUnderline(painter, option.rect);
    }
    painter->restore();
}

void ZAVDataDelegate::drawDisplay(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                                  const QString &text) const
{
    QItemDelegate::drawDisplay(painter, option, rect, text);

    // Draws a wavy line along the bottom. Angles are in sixteenths of a degree, so each arc starts
    // at 60 degrees and runs for 120; the changing sign bends it up and down in turn. A width of
    // 20 gives arcs at 4, 7 and 10, and a width below 12 gives none.
    if (paintFlagLine) {
        painter->save();
        painter->setPen(QPen(QBrush(Qt::darkGreen, Qt::SolidPattern), 2.0, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
        int sign = 1;
        for (int i = 4; i <= rect.width() - 8; i += 3) {
            painter->drawArc(QRectF(rect.left() + i, rect.bottom() - 3, 3.0, 2.0), 960 * sign, 1920 * sign);
            sign = -sign;
        }
        painter->restore();
    }

    if (editableFrame) {
        painter->save();
        const QRect inner(QPoint(rect.left() + 1, rect.top() + 1), QPoint(rect.right() - 1, rect.bottom() - 1));
        // Dark lines at the top and left and light ones at the bottom and right give the field a
        // sunken look. The right line starts one pixel lower so that the top right corner stays
        // dark.
        painter->setPen(QColor(QStringLiteral("#A0A0A0")));
        painter->drawLine(inner.topLeft(), inner.topRight());
        painter->drawLine(inner.topLeft(), inner.bottomLeft());
        painter->setPen(QColor(QStringLiteral("#E3E3E3")));
        painter->drawLine(inner.bottomLeft(), inner.bottomRight());
        painter->drawLine(QPoint(inner.right(), inner.top() + 1), inner.bottomRight());
        painter->restore();
    }

    if (frameActive) {
        // The position is a set of bits: 1 left, 2 right, 4 top, 8 bottom, so 5 draws the left and
        // top edges. A missing position draws none.
        const int position = frame.value(QStringLiteral("position"), 0).toInt();
        QColor color;
        color.setNamedColor(frame.value(QStringLiteral("color"), QStringLiteral("black")).toString());
        const int width = frame.contains(QStringLiteral("wdt")) ? frame.value(QStringLiteral("wdt")).toInt() : 1;
        const int style = frame.value(QStringLiteral("lp"), 1).toInt();
        painter->save();
        painter->setPen(QPen(QBrush(color, Qt::BrushStyle(style)), width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        const qreal x = option.rect.x();
        const qreal y = option.rect.y();
        const qreal w = option.rect.width();
        const qreal h = option.rect.height();
        // Moves each line inward by half the pen width, so that a thick frame does not spread into
        // the neighbouring cells.
        const int half = width / 2;
        if (position & 1)
            painter->drawLine(QLineF(x + half, y, x + half, y + h));
        if (position & 2)
            painter->drawLine(QLineF(x + w - half, y, x + w - half, y + h));
        if (position & 4)
            painter->drawLine(QLineF(x, y + half, x + w, y + half));
        if (position & 8)
            painter->drawLine(QLineF(x, y + h - half, x + w, y + h - half));
        painter->restore();
        // drawDisplay runs once for each visible line of a record cell. Clearing the flag here
        // lets the first of them draw the frame and keeps the others from repeating it; the
        // overlay has no such reset.
        frameActive = false;
    }

    if (overlayActive) {
        const QString overlayText = overlay.value(QStringLiteral("T")).toString();
        QColor color;
        color.setNamedColor(overlay.value(QStringLiteral("color"), QStringLiteral("black")).toString());
        const int mode = overlay.value(QStringLiteral("cmpM"), -1).toInt();
        const int alpha = overlay.value(QStringLiteral("trsp"), 255).toInt();
        const QRectF area(option.rect.x() - 2.0, option.rect.y() - 2.0, option.rect.width() + 4.0,
                          option.rect.height() + 4.0);
        // Looks for the largest point size at which the text fits the area, which is two pixels
        // larger than the option's rectangle on each side.
        const int size = GetDuravo()->getMaxFontPointSize(overlayText, option.font, int(area.height()),
                                                          int(area.width()), Qt::AlignHCenter | Qt::AlignVCenter,
                                                          nullptr);
        // A text that fits at no size is not drawn.
        if (size >= 1 && !overlayText.isEmpty()) {
            painter->save();
            // -1 keeps the painter's composition mode and 255 keeps the colour's own alpha; both
            // are the defaults for missing entries.
            if (mode != -1)
                painter->setCompositionMode(QPainter::CompositionMode(mode));
            if (alpha != 255)
                color.setAlpha(alpha);
            QFont font = option.font;
            font.setPointSize(size);
            painter->setFont(font);
            painter->setPen(color);
            painter->drawText(area, Qt::AlignHCenter | Qt::AlignVCenter, overlayText);
            painter->restore();
        }
    }
}

// QItemDelegate::paint calls this last. Being empty, it keeps the base class from drawing its
// focus rectangle around the cell or around each line of a record.
void ZAVDataDelegate::drawFocus(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect) const
{
    Q_UNUSED(painter)
    Q_UNUSED(option)
    Q_UNUSED(rect)
}
