// The table's columns: hiding, sizing, the user's moves, widths and hides stored in the table
// profile and reset to the host's layout, the header menu's column entries and the corner button.

#include "zavtableview.h"

#include "tableprofile.h"
#include "zavdataitem.h"
#include "zavdatamodel.h"
#include "zavfrozentableview.h"
#include "zavheaderview.h"
#include "zavproxymodel.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QSignalMapper>

namespace {

// Holds the profile's restoring mark for a scope and gives back the mark it found, so that a reset
// inside a larger reset does not end the outer one.
class ColumnRestoreMark
{
public:
    // A null profile is accepted: constructor and destructor then do nothing, and mWas is not
    // read.
    explicit ColumnRestoreMark(TableProfile *profile) : mProfile(profile)
    {
        if (mProfile) {
            mWas = mProfile->isRestoring();
            mProfile->setRestoring(true);
        }
    }
    ~ColumnRestoreMark()
    {
        if (mProfile)
            mProfile->setRestoring(mWas);
    }
    // A copy would write the mark back a second time when it is destroyed, perhaps in the middle
    // of another reset.
    ColumnRestoreMark(const ColumnRestoreMark &) = delete;
    ColumnRestoreMark &operator=(const ColumnRestoreMark &) = delete;

private:
    // Not owned: the profile has to outlive the scope that holds the mark.
    TableProfile *mProfile;
    bool mWas = false;
};

} // namespace

bool ZAVTableView::hasProfileSettings() const
{
    TableProfile *profile = getTableProfile();
    return profile && profile->hasSettings();
}

bool ZAVTableView::hasUserSettings() const
{
    return hasProfileSettings();
}

// Puts one saved header state on the table's header and on the headers that must line up with it.
// False means that the state was empty or not accepted by the table's header; the frozen table and
// the footer are then left as they were.
bool ZAVTableView::applyHeaderState(const QByteArray &state)
{
    QHeaderView *header = horizontalHeader();
    if (state.isEmpty() || !header->restoreState(state))
        return false;
    // The state brings a minimum of its own.
    if (ZAVHeaderView *own = getHeaderView())
        header->setMinimumSectionSize(own->getMinimumSectionSize());
    // The same bytes go to the frozen table, so order, widths and hidden sections agree with the
    // main header.
    if (ZAVFrozenTableView *frozen = getFrozenTableView())
        frozen->horizontalHeader()->restoreState(state);
    if (QHeaderView *footer = getFooterView()) {
        footer->restoreState(state);
        // A header state also carries resize modes and the movable flag, so the footer's own
        // settings have to be made again after restoreState.
        footer->setSectionResizeMode(QHeaderView::Fixed);
        footer->setSectionsMovable(false);
    }
    return true;
}

// Stores the whole header state, not the single move, so the indexes are not needed.
void ZAVTableView::storeMoveColumn(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    Q_UNUSED(logicalIndex)
    Q_UNUSED(oldVisualIndex)
    Q_UNUSED(newVisualIndex)
    TableProfile *profile = getTableProfile();
    // Changes made under the restoring mark are the program's own; stored here, they would count
    // as the user's layout.
    if (!profile || profile->isRestoring())
        return;
    profile->setHeaderState(horizontalHeader()->saveState());
    if (!(getTableFunctions() & NoSettingsToHostFunction))
        profile->sendSettings();
}

// Hides a column in the table, the frozen table and the proxy's record, and drops the column's
// filter. It writes nothing to the profile: hideSection does that for a hide the user asks for.
void ZAVTableView::hideColumn(int column)
{
    if (column < 0)
        return;
    QTableView::hideColumn(column);
    if (ZAVFrozenTableView *frozen = getFrozenTableView())
        frozen->setColumnHidden(column, true);
    if (ZAVHeaderView *header = getHeaderView()) {
        // setFilter names no column, so the column must be made the current one before its filter
        // is emptied.
        header->setCurrentColumn(column);
        // Only a column that has a filter changes the rows (and their heights).
        if (getProxyModel()->getFilterColumnMap().contains(column))
            header->setFilter(QString());
    }
    getProxyModel()->addHiddenColumn(column);
}

// The user's hide, reached from the header menu: hides the column, then stores the new header
// state and sends it unless the table's functions forbid that.
void ZAVTableView::hideSection(int column)
{
    TableProfile *profile = getTableProfile();
    if (column < 0 || !profile)
        return;
    {
        // The mark covers only the hiding, so a storeMoveColumn call set off by it returns early
        // and the state is stored and sent once, below.
        ColumnRestoreMark mark(profile);
        hideColumn(column);
    }
    profile->setHeaderState(horizontalHeader()->saveState());
    if (!(getTableFunctions() & NoSettingsToHostFunction))
        profile->sendSettings();
}

void ZAVTableView::hideColumns()
{
    ZAVDataModel *data = getDataModel();
    for (int column = 0; column < data->columnCount(); ++column) {
        ZAVDataItem *item = data->getHeaderItem(column, Qt::Horizontal);
        if (!item)
            continue;
        // The item is asked with its own column number, which need not be the loop's.
        const int own = item->getColumn();
        // Both conditions must hold: a header that is hidden but still enabled does not get its
        // column hidden here.
        if (item->itemData(own, ZAVDataItem::HiddenRole).toBool() && !(item->itemFlags(own) & Qt::ItemIsEnabled))
            hideColumn(column);
    }
    if (isShowSelectionColumns())
        return;
    for (int column : getSelectionColumns())
        hideColumn(column);
}

// Drops the stored state and lays the columns out by the profile's base state. With an empty base
// state applyHeaderState changes nothing, and the present layout stays on the screen.
void ZAVTableView::resetColumnMove()
{
    TableProfile *profile = getTableProfile();
    if (!profile)
        return;
    ColumnRestoreMark mark(profile);
    profile->setHeaderState(QByteArray());
    applyHeaderState(profile->getBaseHeaderState());
}

void ZAVTableView::resetColumnResize()
{
    // Order and widths live in one header state, so resetting the widths also undoes the moves,
    // and the other way round.
    resetColumnMove();
}

void ZAVTableView::resetColumnHide()
{
    TableProfile *profile = getTableProfile();
    if (!profile)
        return;
    getProxyModel()->addHiddenColumn(-1);
    ColumnRestoreMark mark(profile);
    profile->setHeaderState(QByteArray());
    applyHeaderState(profile->getBaseHeaderState());
    // Runs after the base state is applied, since that state brings its own hidden sections and
    // would override what is set here. Whether selection columns show depends on the table's
    // present setting.
    for (int column : getSelectionColumns()) {
        if (isShowSelectionColumns()) {
            showColumn(column);
            if (ZAVFrozenTableView *frozen = getFrozenTableView())
                frozen->setColumnHidden(column, false);
            resizeColumnToContents(column);
        } else {
            hideColumn(column);
        }
    }
}

void ZAVTableView::addColumnActions(QPointer<QMenu> menu, int column)
{
    if (menu)
        addHideColumnAction(menu, column);
}

void ZAVTableView::addTableActions(QPointer<QMenu> menu)
{
    if (!menu)
        return;
    // The table's own actions as its first completion made them: the clipboard configuration and
    // the exports, each enabled as loading allows.
    QList<QAction *> own;
    // The order of the names is the order in the menu. A name without an action is skipped, and
    // without any action no separator is added either.
    for (const char *name : {"clipboardconf", "excelexport", "opencsvfile", "savecsvfile"}) {
        if (QAction *action = getTransferAction(QLatin1String(name)))
            own << action;
    }
    if (!own.isEmpty()) {
        menu->addSeparator();
        menu->addActions(own);
    }
    addDefaultActionMenu(menu);
}

void ZAVTableView::addHideColumnAction(QMenu *menu, int column)
{
    if (!menu)
        return;
    auto *action = new QAction(tr("PGM3028"), menu);
    action->setObjectName(QStringLiteral("hidecolumn"));
    // The triggered signal does not carry a column, so the mapper supplies it. Action and mapper
    // are children of the menu and go with it.
    auto *mapper = new QSignalMapper(menu);
    mapper->setMapping(action, column);
    connect(action, &QAction::triggered, mapper, static_cast<void (QSignalMapper::*)()>(&QSignalMapper::map));
    // Connected to hideSection and not to hideColumn, so that the hide reaches the profile.
    connect(mapper, &QSignalMapper::mappedInt, this, &ZAVTableView::hideSection);
    QHeaderView *header = horizontalHeader();
    // At least two columns must be showing, so the last one cannot be hidden: of 5 sections with 3
    // hidden, 2 show and the entry is enabled; with 4 hidden it is not. A column the list is
    // sorted by cannot be hidden either.
    const bool enabled = header->count() - header->hiddenSectionCount() >= 2 && getTableType() != 1
                         && (getTableFunctions() & HideColumnFunction) && !getProxyModel()->isSortColumn(column);
    action->setEnabled(enabled);
    menu->addAction(action);
}

void ZAVTableView::slotRefreshCornerButton()
{
    ZAVProxyModel *proxy = getProxyModel();
    setCornerButtonCustomized(proxy->isSortColumn(-1) || proxy->hasFilter());
}

void ZAVTableView::updateFrozenSectionWidth(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(oldSize)
    if (ZAVFrozenTableView *frozen = getFrozenTableView())
        frozen->setColumnWidth(logicalIndex, newSize);
}

void ZAVTableView::updateFrozenSectionHeight(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(oldSize)
    ZAVFrozenTableView *frozen = getFrozenTableView();
    // Only section 0 has a counterpart in the frozen table, its row 0; other sections are ignored.
    if (frozen && logicalIndex == 0)
        frozen->setRowHeight(0, newSize);
}

// moveSection takes visual positions, so this fits only while both headers have the same order. A
// move that is not passed on would make the later ones hit the wrong sections.
void ZAVTableView::frozenSectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    Q_UNUSED(logicalIndex)
    if (ZAVFrozenTableView *frozen = getFrozenTableView())
        frozen->horizontalHeader()->moveSection(oldVisualIndex, newVisualIndex);
}

// The widest of three needs: the cells, the input row in the frozen table and the footer. Hints of
// 40, 65 and 50 give 65. An invalid size hint does not count.
int ZAVTableView::sizeHintForColumn(int column) const
{
    int hint = QTableView::sizeHintForColumn(column);
    ZAVFrozenTableView *frozen = getFrozenTableView();
    if (hasInputRow() && frozen && frozen->model()) {
        const QVariant size = frozen->model()->index(0, column).data(Qt::SizeHintRole);
        if (size.isValid())
            hint = qMax(hint, size.toSize().width());
    }
    if (hasFooter()) {
        const QVariant size = getProxyModel()->footerData(column, Qt::Horizontal, Qt::SizeHintRole);
        if (size.isValid())
            hint = qMax(hint, size.toSize().width());
    }
    return hint;
}

void ZAVTableView::resizeColumnsToContents()
{
    if (!isUniformSize()) {
        QTableView::resizeColumnsToContents();
        return;
    }
    // With uniform sizes the visible columns all get the widest one's width: needs of 40, 90 and
    // 60 make each 90. Two passes are needed because the maximum is known only after the first;
    // hidden columns neither count nor change.
    QHeaderView *header = horizontalHeader();
    int widest = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (!header->isSectionHidden(column))
            widest = qMax(widest, qMax(sizeHintForColumn(column), header->sectionSizeHint(column)));
    }
    for (int column = 0; column < header->count(); ++column) {
        if (!header->isSectionHidden(column))
            setColumnWidth(column, widest);
    }
}

QString ZAVTableView::columnLetters(int column)
{
    return getExcelColumnName(column);
}

// Completes the columns: hides, then sizes, then takes away what the table's functions do not
// allow the user.
void ZAVTableView::finishColumns()
{
    // Hiding comes before sizing, or a hidden column could set the width that uniform columns
    // share.
    hideColumns();
    ZAVHeaderView *header = getHeaderView();
    if (!isAvoidResize()) {
        if (header && getTableType() != 2)
            header->setMinimumSectionSize(header->getMinimumSectionSize());
        // The rows were sized block by block as they came.
        resizeColumnsToContents();
    }
    if (header && isStretchLastSection())
        header->setStretchLastSection(true);
    // A missing function bit takes the matching ability away; a bit that is set does not switch
    // anything on here, except for sorting in the proxy.
    const int functions = getTableFunctions();
    if (!(functions & ResizeColumnFunction)) {
        // Fixed stops only the user's dragging; setColumnWidth still works on such sections.
        horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        if (QHeaderView *footer = getFooterView())
            footer->setSectionResizeMode(QHeaderView::Fixed);
        if (ZAVFrozenTableView *frozen = getFrozenTableView())
            frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    }
    if (!(functions & MoveColumnFunction))
        horizontalHeader()->setSectionsMovable(false);
    getProxyModel()->setSortFunctionEnabled(functions & SortColumnFunction);
    if (!(functions & SortColumnFunction)) {
        setSortIndicatorVisible(false);
        setSortingEnabled(false);
    }
}
