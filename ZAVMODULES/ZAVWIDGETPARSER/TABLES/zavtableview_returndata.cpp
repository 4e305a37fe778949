// The table's return data, its default action and the resets of the user's table settings.

#include "zavtableview.h"

#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "tableprofile.h"
#include "testmanager.h"
#include "zavaction.h"
#include "zavbuttonarea.h"
#include "zavdataformater.h"
#include "zavdataitem.h"
#include "zavdataitemcache.h"
#include "zavdatamodel.h"
#include "zavdatavalidator.h"
#include "zavdatavariable.h"
#include "zavfrozentableview.h"
#include "zavproxymodel.h"
#include "zavpushbutton.h"
#include "zavxml.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalMapper>
#include <QStyle>

#include <map>
#include <vector>

namespace ZAVWidgetParserInternal {

// What the table keeps between a user's input and the request it leads to.
class TableRequestState : public QObject
{
    Q_OBJECT

public:
    explicit TableRequestState(QObject *parent) : QObject(parent) {}

    // Finds the state among the table's direct children and creates it on first use. The
    // const_cast is needed because const getters may be the first callers. The table is the
    // parent, so it deletes the state. findChild matches by meta object, which is why the class
    // needs Q_OBJECT and the moc include at the end.
    static TableRequestState *of(const ZAVTableView *table)
    {
        auto *state = table->findChild<TableRequestState *>(QString(), Qt::FindDirectChildrenOnly);
        if (!state)
            state = new TableRequestState(const_cast<ZAVTableView *>(table));
        return state;
    }

    // The action usually belongs to the button area, which may delete it. The QPointer then turns
    // null, so users have to expect a null default action.
    QPointer<ZAVAction> defaultAction;
    // Set by doubleClick and spent by appendObjectData, either when the data is complete or when a
    // check failed.
    bool doubleClicked = false;
    // An option typed by the user. While it is not empty, appendObjectData looks for the action
    // with this option, provided that neither an action nor a button made the request and no
    // double click is pending.
    QString quickEntryText;
    QPointer<TestManager> testManager;
};

} // namespace ZAVWidgetParserInternal

using ZAVWidgetParserInternal::TableRequestState;

namespace {

// The object name that tells the Enter key's action from ordinary button actions. appendObjectData
// may replace an action of this name with the default action.
const QString kEnterActionName = QStringLiteral("enterAction");

// The option of a button: its name without every "OB".
QString optionOf(const QObject *button)
{
    // "OB5" gives "5" and a bare "OB" gives an empty string, as do a null button and an object
    // without the property.
    return button ? button->property("buttonName").toString().remove(QStringLiteral("OB")) : QString();
}

// The cast goes across to ZAVPushButtonHelp, so it serves any object that also derives from it.
// Everything else, null included, gives -1, which appendObjectData treats as not transmitting.
int buttonTypeOf(QObject *object)
{
    if (auto *help = dynamic_cast<ZAVPushButtonHelp *>(object))
        return help->getButtonType();
    return -1;
}

// A missing area gives an empty list, so callers can loop without testing for null.
QList<QAction *> areaActions(QWidget *area)
{
    return area ? area->actions() : QList<QAction *>();
}

QVariant itemValue(ZAVDataItem *item, int role)
{
    return item->itemData(item->getColumn(), role);
}

// Holds back the profile's sending while the table changes several settings at once.
class ProfileSendBlock
{
public:
    // Remembers the earlier flag instead of assuming false, which lets blocks nest: in mode 0 of
    // removeUserSettings the block inside resetDefaultSelection ends first and leaves the outer
    // one in force. A null profile is accepted.
    explicit ProfileSendBlock(TableProfile *profile) : mProfile(profile)
    {
        if (mProfile) {
            mWas = mProfile->isRestoring();
            mProfile->setRestoring(true);
        }
    }
    ~ProfileSendBlock()
    {
        if (mProfile)
            mProfile->setRestoring(mWas);
    }
    // A copy would restore the flag a second time, possibly while the original still needs it set.
    ProfileSendBlock(const ProfileSendBlock &) = delete;
    ProfileSendBlock &operator=(const ProfileSendBlock &) = delete;

private:
    TableProfile *mProfile;
    bool mWas = false;
};

// One value for the host with the field and format it belongs to.
struct ReturnEntry
{
    QString field;
    QString format;
    QString value;
    // The one-based record number. -1 marks an entry of the input row, whose values go directly
    // under the format without a Record element.
    int record = -1;
};

} // namespace

ZAVAction *ZAVTableView::getDefaultAction() const
{
    return TableRequestState::of(this)->defaultAction.data();
}

QString ZAVTableView::getQuickEntryText() const
{
    return TableRequestState::of(this)->quickEntryText;
}

void ZAVTableView::setQuickEntryText(const QString &text)
{
    TableRequestState::of(this)->quickEntryText = text;
}

bool ZAVTableView::isDoubleClicked() const
{
    return TableRequestState::of(this)->doubleClicked;
}

void ZAVTableView::setTestManager(TestManager *manager)
{
    TableRequestState::of(this)->testManager = manager;
}

TestManager *ZAVTableView::getTestManager() const
{
    return TableRequestState::of(this)->testManager.data();
}

// Maps a clicked column to the selection column in charge of it: an exact hit, else the nearest
// one to its left. With columns 2, 6 and 9, column 7 gives 6, column 12 gives 9 and column 1 gives
// -1. A sole selection column serves the whole row, even to its left. The list has to be in
// ascending order.
int ZAVTableView::nearestSelectionColumn(int column) const
{
    const QList<int> columns = getSelectionColumns();
    if (columns.isEmpty())
        return -1;
    if (columns.size() == 1)
        return columns.first();
    if (columns.contains(column))
        return column;
    if (column > columns.last())
        return columns.last();
    for (int n = 0; n + 1 < columns.size(); ++n) {
        if (column > columns.at(n) && column < columns.at(n + 1))
            return columns.at(n);
    }
    return -1;
}

// Turns a column number into the one that counts when the selection columns are not shown. With
// hidden columns 0 and 3, column 5 becomes 3 and column 2 becomes 1. While they are shown the
// number stays as it is.
int ZAVTableView::columnWithoutSelectionColumns(int column) const
{
    if (isShowSelectionColumns())
        return column;
    int smaller = 0;
    for (int entry : getSelectionColumns()) {
        if (entry < column)
            ++smaller;
    }
    return column - smaller;
}

void ZAVTableView::doubleClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The flag and the current cell must be in place before the signal, because directly connected
    // receivers run inside the emit and may already collect the return data.
    TableRequestState::of(this)->doubleClicked = true;
    setCurrentIndex(index);
    emit triggerDisplayRequest(ZAVCommonObject::NormalRequest);
}

// --- default action ----------------------------------------------------------------------------

void ZAVTableView::collectButtonAreaActions()
{
    QWidget *area = getButtonArea();
    if (!area)
        return;
    // Three sources are tried in rising priority for an existing action: none, the area's own
    // default, then the user's choice from the profile. An action is made from the value list only
    // if these leave nothing.
    TableRequestState *state = TableRequestState::of(this);
    state->defaultAction = nullptr;
    const QList<QAction *> actions = areaActions(area);
    // There is no break, so the last action flagged as default wins.
    for (QAction *action : actions) {
        auto *candidate = qobject_cast<ZAVAction *>(action);
        if (candidate && candidate->isDefault())
            state->defaultAction = candidate;
    }
    TableProfile *profile = getTableProfile();
    // The user's choice replaces the area's default only if an action with that option exists.
    // Without a match the default found above stays.
    if (profile && profile->isOverrideDefaultSelection()) {
        for (QAction *action : actions) {
            if (optionOf(action) == profile->getDefaultSelection()) {
                state->defaultAction = qobject_cast<ZAVAction *>(action);
                break;
            }
        }
    }
    if (state->defaultAction || getSelectionColumns().isEmpty())
        return;
    const int column = getSelectionColumns().first();
    if (column < 0 || !model())
        return;
    // The first row's cell in the first selection column stands for the whole list. An empty list
    // has no such cell, and then there is no default action.
    const QModelIndex cell = model()->index(0, column);
    ZAVDataItem *item = cell.isValid() ? getProxyModel()->getItem(cell) : nullptr;
    if (!item)
        return;
    const QStringList allowed = itemValue(item, ZAVDataItem::ValueListRole).toStringList();
    if (allowed.isEmpty())
        return;
    // Takes the first allowed value that is not blank, so " " followed by "5 " gives "5".
    QString option;
    for (const QString &value : allowed) {
        option = value.trimmed();
        if (!option.isEmpty())
            break;
    }
    // Option 4 is never made the default this way, even if it is the first allowed value.
    if (option == QLatin1String("4"))
        return;
    // This action belongs to the table and is not added to the button area, so loops over the
    // area's actions do not meet it.
    auto *own = new ZAVAction(this);
    own->setDefault(true);
    own->setButtonType(ZAVPushButtonHelp::OB);
    own->setButtonName(QStringLiteral("OB") + option);
    state->defaultAction = own;
}

void ZAVTableView::addDefaultActionMenu(QPointer<QMenu> menu)
{
    QWidget *area = getButtonArea();
    if (!menu || !area || !(getTableFunctions() & ChangeDefaultActionFunction))
        return;
    QMenu *sub = menu->addMenu(tr("PGM3261"));
    // The mappers and entries have the passed menu as their parent and go when it goes. The mapper
    // turns a click into the entry's option string for defaultActionTriggered.
    auto *mapper = new QSignalMapper(menu);
    connect(mapper, &QSignalMapper::mappedString, this, &ZAVTableView::defaultActionTriggered);
    for (QAction *action : areaActions(area)) {
        auto *candidate = qobject_cast<ZAVAction *>(action);
        if (!candidate || candidate->getButtonType() != ZAVPushButtonHelp::OB)
            continue;
        // A name of just "OB" is the choice of no option. It is offered even when its action is
        // invisible, under a text of its own, and maps to an empty option.
        const bool noOption = candidate->getButtonName().trimmed() == QLatin1String("OB");
        if (!candidate->isVisible() && !noOption)
            continue;
        const QString option = optionOf(candidate);
        auto *entry = new QAction(candidate->icon(), noOption ? tr("PGM3262") : candidate->text(), menu);
        entry->setProperty("buttonName", option);
        mapper->setMapping(entry, option);
        // QSignalMapper::map is overloaded; the cast picks the form without an argument, which
        // identifies the entry by the sender.
        connect(entry, &QAction::triggered, mapper, static_cast<void (QSignalMapper::*)()>(&QSignalMapper::map));
        // The check mark shows the default in force now, whether it came from the host or from the
        // user.
        if (candidate == getDefaultAction()) {
            entry->setCheckable(true);
            entry->setChecked(true);
        }
        sub->addAction(entry);
    }
    sub->addSeparator();
    auto *reset = new QAction(tr("PGM3263"), menu);
    auto *resetMapper = new QSignalMapper(menu);
    // The 2 arrives as the mode of removeUserSettings and resets the default action alone.
    resetMapper->setMapping(reset, 2);
    connect(reset, &QAction::triggered, resetMapper, static_cast<void (QSignalMapper::*)()>(&QSignalMapper::map));
    connect(resetMapper, &QSignalMapper::mappedInt, this,
            static_cast<void (ZAVTableView::*)(int)>(&ZAVTableView::removeUserSettings));
    sub->addAction(reset);
}

void ZAVTableView::defaultActionTriggered(QString option)
{
    TableProfile *profile = getTableProfile();
    if (!profile)
        return;
    // Both values are needed: the option itself and the flag that makes collectButtonAreaActions
    // prefer it when the actions are collected again. They are stored before sending so that the
    // settings sent include them.
    profile->setDefaultSelection(option);
    profile->setOverrideDefaultSelection(true);
    if (!(getTableFunctions() & NoSettingsToHostFunction))
        profile->sendSettings();
    TableRequestState *state = TableRequestState::of(this);
    // The choice also takes effect at once, without waiting for the next collection. If no action
    // has the option, the table is left without a default action.
    state->defaultAction = nullptr;
    for (QAction *action : areaActions(getButtonArea())) {
        if (optionOf(action) == option) {
            state->defaultAction = qobject_cast<ZAVAction *>(action);
            break;
        }
    }
}

void ZAVTableView::resetDefaultSelection()
{
    // Without a profile the user cannot have overridden anything, so the present default stays
    // untouched.
    TableProfile *profile = getTableProfile();
    if (!profile)
        return;
    ProfileSendBlock block(profile);
    TableRequestState *state = TableRequestState::of(this);
    // Goes back to the last action flagged as default in the area. The option stored in the
    // profile is left alone; mode 2 of removeUserSettings clears it separately.
    state->defaultAction = nullptr;
    for (QAction *action : areaActions(getButtonArea())) {
        auto *candidate = qobject_cast<ZAVAction *>(action);
        if (candidate && candidate->isDefault())
            state->defaultAction = candidate;
    }
}

// Mode 0 resets everything and removes the stored settings, mode 1 resets sorting, filters and
// column widths, mode 2 resets the default action. Other modes do nothing.
void ZAVTableView::removeUserSettings(int mode)
{
    TableProfile *profile = getTableProfile();
    ZAVProxyModel *proxy = getProxyModel();
    const bool sendToHost = !(getTableFunctions() & NoSettingsToHostFunction);
    switch (mode) {
    case 0: {
        {
            // The block ends with the inner braces, so the profile is back in its earlier state
            // before removeSettings is called.
            ProfileSendBlock block(profile);
            if (QHeaderView *header = horizontalHeader()) {
                header->setSortIndicatorShown(false);
                // Section -1 means that no column is sorted. Unpolishing and polishing makes the
                // style work out the header's look afresh.
                header->setSortIndicator(-1, Qt::AscendingOrder);
                header->style()->unpolish(header);
                header->style()->polish(header);
                header->update();
            }
            proxy->sort(-1, Qt::AscendingOrder);
            proxy->setFilterColumnMap(QMap<int, QString>());
            proxy->setSearchColumnMap(QMap<int, QString>());
            proxy->invalidate();
            if (profile && !profile->getBaseHeaderState().isEmpty()) {
                // Column layout back to the one the host gave before the profile was applied.
                resetColumnResize();
                resetColumnMove();
                resetColumnHide();
            } else {
                // Column layout back to the host's: every column shown, in its own place, sized anew.
                QHeaderView *header = horizontalHeader();
                for (int column = 0; header && column < header->count(); ++column) {
                    // moveSection takes visual positions. Going upwards keeps the columns already
                    // placed in front: from the order 2, 0, 1, moving column 0 gives 0, 2, 1, and
                    // moving column 1 then gives 0, 1, 2.
                    header->moveSection(header->visualIndex(column), column);
                    setColumnHidden(column, false);
                }
                resizeColumnsToContents();
            }
            resetDefaultSelection();
        }
        if (profile)
            profile->removeSettings();
        break;
    }
    case 1:
        // Leaves before anything changes, so a list with a descending row index keeps its sorting,
        // filter and widths in this mode.
        if (isDescendingRowIndex())
            return;
        {
            // The profile is cleared inside the block, so its setters cannot send one by one. A
            // single sendSettings follows after the block.
            ProfileSendBlock block(profile);
            proxy->sort(-1, Qt::AscendingOrder);
            proxy->setFilterColumnMap(QMap<int, QString>());
            proxy->invalidate();
            if (profile && !profile->getBaseHeaderState().isEmpty())
                resetColumnResize();
            else
                resizeColumnsToContents();
            if (profile) {
                profile->clearSortSettings();
                profile->setFilterColumnMap(QMap<int, QString>());
            }
        }
        if (profile && sendToHost)
            profile->sendSettings();
        break;
    case 2:
        // The running default is reset first, then the stored choice. If other settings remain,
        // the reduced set is sent; if none do, the stored settings are removed altogether,
        // whatever the table function says about sending.
        resetDefaultSelection();
        if (profile) {
            profile->setDefaultSelection(QString());
            profile->setOverrideDefaultSelection(false);
            if (profile->hasSettings()) {
                if (sendToHost)
                    profile->sendSettings();
            } else {
                profile->removeSettings();
            }
        }
        break;
    default:
        break;
    }
}

void ZAVTableView::removeUserSettings()
{
    removeUserSettings(1);
}

// --- return data -------------------------------------------------------------------------------

void ZAVTableView::saveViewState()
{
    // The state lives in the profile for the next display of the list, so without a profile there
    // is nowhere to keep it.
    TableProfile *profile = getTableProfile();
    if (!profile)
        return;
    ZAVFrozenTableView *frozen = getFrozenTableView();
    // During editing the focus sits on the editor widget and hasFocus() is false for the view, so
    // both views are also asked whether they are editing.
    const bool hadFocus = hasFocus() || state() == QAbstractItemView::EditingState
                          || (frozen && (frozen->hasFocus() || frozen->isEditing()));
    profile->setScrollPositions(horizontalScrollBar()->value(), verticalScrollBar()->value());
    profile->setHadFocus(hadFocus);
    const QPoint corner = viewport()->pos() + QPoint(0, viewport()->height());
    const QModelIndex last = indexAt(corner);
    // The last row only grows. An index outside the rows has row -1 and therefore does not lower a
    // value stored before.
    if (profile->getLastRow() < last.row())
        profile->setLastRow(last.row());
    profile->writeFormatData();
}

bool ZAVTableView::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                    QString sessionId, QObject *requester)
{
    // Collects what this table contributes to a request. The result is false if a child object
    // fails or a checked value is not acceptable, and true otherwise, also when the request is not
    // meant for this table. The steps depend on each other: step 3 commits open input, step 7
    // marks cells, and step 8 gathers the marked ones.
    TableRequestState *state = TableRequestState::of(this);
    auto *action = qobject_cast<ZAVAction *>(requester);
    auto *button = qobject_cast<ZAVPushButton *>(requester);
    QWidget *area = getButtonArea();

    // 1. An option button of another list's area is not meant for this one.
    if (action && action->objectName() != kEnterActionName && !state->doubleClicked
        && state->quickEntryText.isEmpty() && action->getButtonType() == ZAVPushButtonHelp::OB && area
        && !area->actions().contains(action))
        return true;

    // 2. Child objects.
    for (QObject *child : children()) {
        // The first child that fails ends the collection, before this table has committed or
        // written anything of its own.
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child)) {
            if (!object->appendObjectData(node, flag, errors, settings, sessionId, requester))
                return false;
        }
    }

    // The focus as the user left it: committing the current cell below may open its editor.
    QWidget *focus = QApplication::focusWidget();
    const bool tableHasFocus = focus && (focus == this || isAncestorOf(focus));

    // 3. and 4.
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    // Calling this with the same index twice commits the current cell without moving. The
    // selection was copied before, so the later steps work on what the user had selected even if
    // the commit changes it.
    currentChanged(currentIndex(), currentIndex());
    ZAVFrozenTableView *frozen = getFrozenTableView();
    if (hasInputRow() && frozen && frozen->selectionModel()) {
        const QModelIndex frozenCurrent = frozen->currentIndex();
        // currentChanged is a protected slot in QAbstractItemView, so it is called by name. The
        // direct connection makes it finish before the data is read below.
        QMetaObject::invokeMethod(frozen, "currentChanged", Qt::DirectConnection, Q_ARG(QModelIndex, frozenCurrent),
                                  Q_ARG(QModelIndex, frozenCurrent));
    }

    // 5. The trigger.
    QObject *trigger = action;
    // Only a request without an action or button needs a search. A double click stands for the
    // default action; otherwise the quick entry text picks an action by its option, so "5" finds
    // "OB5". An empty text must not match, or it would pick the action without an option.
    if (!action && !button) {
        if (state->doubleClicked) {
            trigger = state->defaultAction.data();
        } else if (area) {
            for (QAction *candidate : area->actions()) {
                if (optionOf(candidate) == state->quickEntryText && !state->quickEntryText.isEmpty()) {
                    trigger = candidate;
                    break;
                }
            }
        }
    }
    // With the focus in the table or its editor, Enter runs the default action. If there is none,
    // the trigger becomes null and the request counts as not transmitting.
    if (trigger && trigger->objectName() == kEnterActionName && tableHasFocus && isDefaultActionOnEnter() && area)
        trigger = state->defaultAction.data();
    int triggerType = -1;
    if (trigger)
        triggerType = buttonTypeOf(trigger);
    else if (button)
        triggerType = button->getButtonType();
    const bool optionTrigger = triggerType == ZAVPushButtonHelp::OB;
    // Validators and session starts below apply to transmitting requests only; with any other
    // trigger the values are collected unchecked.
    const bool transmitting = triggerType > 0;

    ZAVDataModel *data = getDataModel();
    ZAVProxyModel *proxy = getProxyModel();

    // This branch returns by itself: a matrix list does not take part in cell collection, position
    // variables or row selection.
    if (getTableType() == 2) {
        // 6. A matrix list: the selected cells take the option button's value.
        if (optionTrigger) {
            // The trigger is a QObject, while names and values come from other base classes, hence
            // the casts across. A failed cast leaves the texts empty.
            auto *common = dynamic_cast<ZAVCommonObject *>(trigger ? trigger : button);
            auto *help = dynamic_cast<ZAVPushButtonHelp *>(trigger ? trigger : button);
            const QString field = common ? common->getReturnFieldName() : QString();
            const QString format = common ? common->getReturnFormatName() : QString();
            const QString value = help ? help->getButtonValue() : QString();
            const QString xField = getSubfileXFieldName().isEmpty() ? QStringLiteral("LPHOR") : getSubfileXFieldName();
            const QString yField = getSubfileYFieldName().isEmpty() ? QStringLiteral("LPVER") : getSubfileYFieldName();
            const int viewRows = model()->rowCount();
            TestManager *manager = state->testManager.data();
            for (const QModelIndex &cell : selected) {
                ZAVDataItem *item = proxy->getItem(cell);
                // A positive number means the host already knows a record for this cell, and the
                // value alone is enough. Otherwise a new record is made that also has to say where
                // the cell lies.
                const int record = item ? itemValue(item, ZAVDataItem::DisplayRowRole).toInt() : -1;
                QDomElement formatElement = ZAVXml::createElementOnce(node, format);
                QDomElement recordElement = ZAVXml::createElement(formatElement, QStringLiteral("Record"));
                if (record > 0) {
                    ZAVXml::appendAttribute(recordElement, QStringLiteral("R"), record);
                    ZAVXml::appendValue(recordElement, field, value);
                } else {
                    // The new number comes from the table's counter, so several new cells in one
                    // request get numbers of their own.
                    const int next = bumpLargestRecordNumber();
                    ZAVXml::appendAttribute(recordElement, QStringLiteral("R"), next);
                    ZAVXml::appendValue(recordElement, field, value);
                    ZAVXml::appendValue(recordElement, xField, cell.column() + 1);
                    // Positions count from 1, and a descending list counts from the bottom: with
                    // 10 rows, view row 0 is sent as 10 and view row 9 as 1.
                    ZAVXml::appendValue(recordElement, yField,
                                        isDescendingRowIndex() ? viewRows - cell.row() : cell.row() + 1);
                }
                // The recorder counts from 0 instead, so in the same descending list of 10 rows,
                // view row 0 is recorded as 9.
                if (manager && manager->getState() == TestManager::RecordingState)
                    manager->addTableSelection(isDescendingRowIndex() ? viewRows - cell.row() - 1 : cell.row(),
                                               cell.column());
            }
        }
        saveViewState();
        state->doubleClicked = false;
        return true;
    }

    // 7. An option button writes its option into the unmarked selection cells.
    if (optionTrigger) {
        const QString option = optionOf(trigger ? trigger : button);
        for (const QModelIndex &index : selected) {
            // A selected cell need not be a selection cell itself: its source column leads to the
            // selection column in charge, and that cell of the same row gets the option.
            const int column = nearestSelectionColumn(proxy->mapToSource(index).column());
            if (column < 0)
                continue;
            const QModelIndex target = proxy->index(index.row(), column);
            ZAVDataItem *item = target.isValid() ? proxy->getItem(target) : nullptr;
            // A marked cell keeps the user's own entry. This also keeps a fully selected row from
            // being written again for each of its selected cells.
            if (!item || itemValue(item, ZAVDataItem::MarkedRole).toBool())
                continue;
            item->setCellText(option);
            // Without the mark, step 8 would not take the option for a change of the user.
            item->setMarked(true, item->getColumn());
            viewport()->update(visualRect(index));
        }
    }

    bool failed = false;
    QList<QModelIndex> rowsToSelect;
    int highestRowToSelect = -1;
    if (getHighestEditableColumn() != -1) {
        // 8. The changed cells, keyed by their row in the view (the input row first).
        std::map<int, QList<ReturnEntry>> records;
        // The input row is data row 0 when present, which shifts the record numbers below. Table
        // and model both have to agree that there is one.
        const bool inputRow = hasInputRow() && data->hasInputRow();
        const int rows = data->rowCount();
        const int columns = qMin(data->columnCount(), getHighestEditableColumn() + 1);
        const QList<int> selectionColumns = getSelectionColumns();
        // The columns whose unmarked cells count too: the hidden option columns.
        std::vector<char> unmarkedCount(size_t(qMax(0, columns)), 0);
        if (!isShowSelectionColumns()) {
            for (int c : selectionColumns) {
                if (c >= 0 && c < columns)
                    unmarkedCount[size_t(c)] = 1;
            }
        }
        const QLocale locale = QLocale::system();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                ZAVDataItem *cellItem = data->getItem(r, c);
                if (!cellItem)
                    continue;
                const int lines = cellItem->lineCount();
                // A line count of 0 means a plain cell, and the loop then runs once with the cell
                // item itself. Otherwise each child is a line with its own mark, validator and
                // field.
                for (int k = 0; k < qMax(1, lines); ++k) {
                    ZAVDataItem *item = cellItem;
                    if (lines > 0)
                        item = k < cellItem->childCount() ? dynamic_cast<ZAVDataItem *>(cellItem->child(k)) : nullptr;
                    if (!item)
                        continue;
                    // The mark first: most cells of a long list are neither changed nor options,
                    // and the mark sits beside the item's other state, where its flags do not.
                    const bool marked = item->isMarked(item->getColumn());
                    if (!marked && !unmarkedCount[size_t(c)])
                        continue;
                    if (item->isReadOnly(item->getColumn()))
                        continue;
                    QString text = itemValue(item, Qt::DisplayRole).toString();
                    // Only cells of hidden option columns get here unmarked. A blank one needs no
                    // answer; one showing "5" with a maximum size of 2 is returned as two blanks.
                    if (!marked) {
                        if (text.trimmed().isEmpty())
                            continue;
                        // A hidden option column clears the option the host showed.
                        text = QString(item->getMaxSize(), QLatin1Char(' '));
                    }
                    ZAVDataValidator *validator = item->getValidator();
                    // The loop goes on after a failure so that every bad cell is shown reversed,
                    // while only the first message is kept. A value that is now acceptable loses
                    // the reverse display of an earlier attempt.
                    if (transmitting && validator) {
                        QString message;
                        if (validator->checkValue(text, message) == QValidator::Acceptable) {
                            item->setData(item->getColumn(), ZAVDataItem::ReverseRole, false);
                        } else {
                            item->setData(item->getColumn(), ZAVDataItem::ReverseRole, true);
                            if (errors.isEmpty())
                                errors << message;
                            failed = true;
                        }
                    }
                    QString format;
                    QString field;
                    getDataItemCache()->getItemData(
                        ZAVDataItemCache::ItemTypes(itemValue(item, ZAVDataItem::ItemTypesRole).toInt()), c, k, format,
                        field);
                    ReturnEntry entry;
                    entry.field = field;
                    entry.format = format;
                    entry.value = item->unFormatText(text, locale);
                    int key = -1;
                    // With an input row, data row 1 is record 1; without one, data row 0 is. The
                    // input row itself has no number and keeps the key -1, which sorts before all
                    // view rows.
                    if (inputRow && r == 0) {
                        entry.record = -1;
                    } else {
                        entry.record = inputRow ? r : r + 1;
                        // The key is the row in the view and sets the order of output, while the
                        // record number comes from the data row and so does not change with
                        // sorting.
                        key = proxy->mapFromSource(data->index(r, c)).row();
                    }
                    // Prepending turns the order round: changes in columns 1 and 3 are sent as 3,
                    // then 1.
                    records[key].prepend(entry);
                    // Remembers rows where the user typed an option by hand, so that step 12 can
                    // select them again. Rows filtered out of the view have no view row and are
                    // left out.
                    if (isShowSelectionColumns() && !optionTrigger && selectionColumns.contains(c)) {
                        const int viewRow = proxy->mapFromSource(data->index(r, c)).row();
                        if (viewRow >= 0) {
                            const int last = selectionBehavior() == SelectRows ? model()->columnCount() : 1;
                            for (int column = 0; column < last; ++column)
                                rowsToSelect << model()->index(viewRow, column);
                            highestRowToSelect = qMax(highestRowToSelect, viewRow);
                        }
                    }
                    // The entry is already stored at this point, so the typed value still goes to
                    // the host although starting the session empties the cell.
                    const QVariantHash starts = itemValue(item, ZAVDataItem::ActionsRole).toHash();
                    if (transmitting && starts.contains(text))
                        startSessionFromCell(item, starts.value(text).toString(), settings);
                }
            }
        }
        // 9. One element per format, one record per row.
        for (const auto &pair : records) {
            const QList<ReturnEntry> &entries = pair.second;
            if (entries.isEmpty())
                continue;
            // The row's format is that of its first entry, which is the one added last because of
            // the prepending.
            QDomElement formatElement = ZAVXml::createElementOnce(node, entries.first().format);
            QDomElement target = formatElement;
            if (entries.first().record != -1) {
                target = ZAVXml::createElement(formatElement, QStringLiteral("Record"));
                ZAVXml::appendAttribute(target, QStringLiteral("R"), entries.first().record);
            }
            for (const ReturnEntry &entry : entries)
                ZAVXml::appendValue(target, entry.field, entry.value);
        }
        // 10. The double click is spent even when a check failed: the corrected values go with
        // the user's next request, not as a double click.
        if (failed) {
            // Returning here skips the variables and the saving of the view state.
            state->doubleClicked = false;
            return false;
        }
    }

    // 11. Position variables.
    const QModelIndex current = proxy->mapToSource(currentIndex());
    // The position counts from 1 in source coordinates, so sorting and filtering do not change it:
    // source column 4 is sent as 5. Without a current cell it is 0. Each variable writes itself
    // through its own appendObjectData, so its value must be set first.
    if (ZAVDataVariable *variable = getSelectionColumnVariable()) {
        variable->setValue(QString::number(current.isValid() ? current.column() + 1 : 0));
        variable->appendObjectData(node, flag, errors, settings, sessionId, requester);
    }
    if (ZAVDataVariable *variable = getSelectionRowVariable()) {
        variable->setValue(QString::number(current.isValid() ? current.row() + 1 : 0));
        variable->appendObjectData(node, flag, errors, settings, sessionId, requester);
    }
    if (state->doubleClicked) {
        if (ZAVDataVariable *variable = getDCVariable()) {
            variable->setValue(QStringLiteral("1"));
            variable->appendObjectData(node, flag, errors, settings, sessionId, requester);
        }
    }

    // 12. What the next display of the list selects.
    if (TableProfile *profile = getTableProfile()) {
        // Nothing is overwritten when no option was typed, so what the profile held before stays
        // valid.
        if (!rowsToSelect.isEmpty())
            profile->setRows(rowsToSelect);
        if (highestRowToSelect != -1)
            profile->setCurrentIndex(model()->index(highestRowToSelect, 0));
    }

    // 13.
    saveViewState();
    state->doubleClicked = false;
    return true;
}

void ZAVTableView::startSessionFromCell(ZAVDataItem *item, const QString &argument, ObjectSettings *settings)
{
    // A refused start returns before the cell is touched, so the typed value and its mark remain.
    if (argument.contains(QLatin1String("#CMD#"))) {
        ZAVLOG(WARNING, getSessionID()) << "Table " << objectName()
                                        << ": session start refused, its argument holds more than one command";
        return;
    }
    // Without settings or parameters the user name, password and key are empty strings, and the
    // start still goes ahead.
    QHash<QString, QVariant> *params = settings ? settings->getGlobalParams() : nullptr;
    const QString user = params ? params->value(QStringLiteral("UserName")).toString() : QString();
    const QString password = params ? params->value(QStringLiteral("Password")).toString() : QString();
    const QString key =
        params ? params->value(QStringLiteral("VodevEvererID")).toString().remove(QLatin1Char('-')) : QString();
    // The password is encrypted with the id, stripped of its dashes, as the key, and Base64 then
    // turns the result into plain ASCII for the argument text.
    const QString scrambled =
        QString::fromLatin1(GetDuravo()->encryptString(password, key).toLatin1().toBase64());
    QString text = argument;
    // Each further argument is appended behind an #ARG# separator, so the cell's own text stays at
    // the front.
    text += QStringLiteral("#ARG#AuthUserName=%1").arg(user);
    text += QStringLiteral("#ARG#AuthUserPassword=%1").arg(scrambled);
    text += QStringLiteral("#ARG#Caller=%1").arg(QStringLiteral("Scenor"));
    emit triggerAction(text);
    // Emptying the cell keeps the same text from starting another session with the next request.
    // The mark makes that request report the cell as changed to empty.
    item->setData(item->getColumn(), Qt::EditRole, QString());
    item->setMarked(true, item->getColumn());
}

#include "zavtableview_returndata.moc"
