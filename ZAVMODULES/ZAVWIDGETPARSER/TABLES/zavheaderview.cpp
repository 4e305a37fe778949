/*
 * Paints table header sections with their menu, filter, search and sort marks, and turns clicks on
 * those marks into menus and searches. Painting records the rectangle of each mark per section,
 * and mouse presses and tooltips are later tested against these records, so a mark reacts only
 * once it has been painted. The menus and slots share mCurrentColumn: it is set from the click
 * position before a menu is built, and the actions read it when they fire. Sorting is changed
 * directly on the ZAVProxyModel, while filter and search changes leave as signals carrying the
 * whole new column map.
 */
#include "zavheaderview.h"

#include "duravo.h"
#include "widgetactiontools.h"
#include "zavdataitem.h"
#include "zavproxymodel.h"
#include "zavtableview.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalMapper>
#include <QStyle>
#include <QToolTip>
#include <QWidgetAction>

#include <functional>

namespace {

// One runner serves all headers of the process. It starts empty, and runMenu then falls back to
// QMenu::exec.
ZAVHeaderView::MenuRunner &headerMenuRunner()
{
    static ZAVHeaderView::MenuRunner runner;
    return runner;
}

QIcon headerImageIcon(const QString &name)
{
    return QIcon(QPixmap(GetDuravo()->checkImagePath(name, QString())));
}

// The filter and search icons, scaled once to the size of the first mark painted.
const QPixmap &headerMarkIcon(const QString &name, const QSize &size)
{
    // Kept until the process ends, never destroyed after the application object.
    static auto *icons = new QMap<QString, QPixmap>;
    auto it = icons->find(name);
    if (it == icons->end()) {
        QPixmap image(GetDuravo()->checkImagePath(name, QString()));
        // An empty size or a missing image is stored unscaled, so the file is looked up once per
        // name either way. The key is the name alone: a later call with another size gets the
        // pixmap of the first size.
        if (!image.isNull() && size.width() > 0 && size.height() > 0)
            image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        it = icons->insert(name, image);
    }
    return it.value();
}

// Lines of a header item: a line takes part only when its top left corner lies within bounds;
// the last line of each row (lines with one top) reaches the right side of bounds.
void placeHeaderPart(QList<HeaderSectionPart> &parts, HeaderSectionPart part, bool text, const QRect &bounds)
{
    // Only the last part is compared, so lines must arrive row by row. With bounds ending at 99
    // and lines at tops 0, 0 and 20, adding the third stretches the second to 99; the third waits
    // for closeHeaderRow.
    const QRect rect = text ? part.textRect : part.areaRect;
    if (!bounds.contains(rect.topLeft()))
        return;
    if (!parts.isEmpty()) {
        HeaderSectionPart &last = parts.last();
        QRect &lastRect = text ? last.textRect : last.areaRect;
        if (lastRect.top() != rect.top())
            lastRect.setRight(bounds.right());
    }
    parts.append(part);
}

void closeHeaderRow(QList<HeaderSectionPart> &parts, bool text, const QRect &bounds)
{
    if (parts.isEmpty())
        return;
    // placeHeaderPart closes a row when the next one begins, so the final row is still open here.
    HeaderSectionPart &last = parts.last();
    (text ? last.textRect : last.areaRect).setRight(bounds.right());
}

bool headerRectValid(const QRect &rect)
{
    // A rectangle turns inside out when the marks leave no room for the label; painting skips such
    // parts.
    return !rect.isNull() && rect.left() <= rect.right() && rect.top() <= rect.bottom();
}

} // namespace

ZAVHeaderView::ZAVHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
    // Qt emits this signal only while the context menu policy is CustomContextMenu, which the
    // constructor leaves as it is. A click on the menu mark calls createContextMenu directly and
    // does not depend on it.
    connect(this, &QWidget::customContextMenuRequested, this, &ZAVHeaderView::createContextMenu,
            Qt::UniqueConnection);
}

ZAVHeaderView::~ZAVHeaderView() = default;

void ZAVHeaderView::setMenuRunner(MenuRunner runner)
{
    // Replaces the runner for every header at once; an empty one brings back QMenu::exec.
    headerMenuRunner() = std::move(runner);
}

void ZAVHeaderView::runMenu(QMenu *menu, const QPoint &globalPos)
{
    if (headerMenuRunner())
        headerMenuRunner()(menu, globalPos);
    else
        menu->exec(globalPos);
}

ZAVProxyModel *ZAVHeaderView::proxyModel() const
{
    // Null while another kind of model is set, so callers check the result before they use it.
    return qobject_cast<ZAVProxyModel *>(model());
}

ZAVTableView *ZAVHeaderView::tableView() const
{
    return qobject_cast<ZAVTableView *>(parentWidget());
}

void ZAVHeaderView::setCurrentColumn(int column) { mCurrentColumn = column; }
int ZAVHeaderView::getCurrentColumn() const { return mCurrentColumn; }
void ZAVHeaderView::setUserFunctionsEnabled(bool enabled) { mUserFunctionsEnabled = enabled; }
bool ZAVHeaderView::isUserFunctionsEnabled() const { return mUserFunctionsEnabled; }
bool ZAVHeaderView::isSortFunctionEnabled() const { return mSortFunctionEnabled; }
QMenu *ZAVHeaderView::getContextMenu() const { return mContextMenu; }

void ZAVHeaderView::setSortFunctionEnabled(bool enabled)
{
    mSortFunctionEnabled = enabled;
    setSortIndicatorShown(true);
    // Style sheet rules that test widget properties are not evaluated again by themselves;
    // unpolish and polish make the style look at the header anew.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void ZAVHeaderView::showSortIndicator(bool shown)
{
    setSortIndicatorShown(shown);
    // Section -1 also takes the base class's own indicator off the section that had it.
    if (!shown)
        setSortIndicator(-1, Qt::AscendingOrder);
    style()->unpolish(this);
    style()->polish(this);
    update();
}

QRect ZAVHeaderView::getMarkRect(Mark mark, int section) const
{
    // The rectangles come from the last painting. A section without the mark, or one not painted
    // yet, gives a null rectangle.
    switch (mark) {
    case MenuMark:
        return mMenuMarks.value(section);
    case FilterMark:
        return mFilterMarks.value(section);
    case SearchMark:
        return mSearchMarks.value(section);
    case SortMark:
        return mSortMarks.value(section);
    }
    return QRect();
}

// --- filter and search -------------------------------------------------------------------------

void ZAVHeaderView::setFilter(int column, QString text, bool set)
{
    ZAVProxyModel *proxy = proxyModel();
    ZAVTableView *table = tableView();
    if (!proxy || !table)
        return;
    // The map is a copy: the proxy is not changed here, the receivers of the signal get the full
    // new map. The flag set decides, not the text, so an empty text with set true keeps its entry
    // and with it the filter mark.
    QMap<int, QString> map = proxy->getFilterColumnMap();
    if (set)
        map.insert(column, text);
    else
        map.remove(column);
    emit filterColumnMapChanged(map);
    // Runs after the signal, so that directly connected receivers have applied the filter before
    // the rows are measured.
    table->resizeRowsToContents();
}

void ZAVHeaderView::setFilter(QString text)
{
    // An empty text removes the entry, and the mark goes with it.
    setFilter(mCurrentColumn, text, !text.isEmpty());
}

void ZAVHeaderView::setSearchWord(QString word, int column)
{
    ZAVProxyModel *proxy = proxyModel();
    if (!proxy)
        return;
    // -1 stands for the column of the last click or menu.
    if (column == -1)
        column = mCurrentColumn;
    QMap<int, QString> map = proxy->getSearchColumnMap();
    if (word.isEmpty())
        map.remove(column);
    else
        map.insert(column, word);
    emit searchColumnMapChanged(map);
}

void ZAVHeaderView::startSearch(bool forward)
{
    ZAVProxyModel *proxy = proxyModel();
    if (!proxy)
        return;
    // The word is read back from the proxy, so a search finds what setSearchWord sent only after a
    // receiver of its signal has stored it there.
    const QString word = proxy->getSearchColumnMap().value(mCurrentColumn);
    if (!word.isEmpty())
        emit searchInColumn(mCurrentColumn, word, forward);
    // Moves the highlight to the invisible action, so that no visible entry of the menu is the
    // active one. The check matters because the stored action has to belong to the menu that is
    // kept now.
    if (mContextMenu && mHiddenDefaultAction && mContextMenu->actions().contains(mHiddenDefaultAction))
        mContextMenu->setActiveAction(mHiddenDefaultAction);
}

void ZAVHeaderView::startSearch()
{
    // Shift reverses the direction, for a click on the search mark as well.
    startSearch(!(QApplication::keyboardModifiers() & Qt::ShiftModifier));
}

void ZAVHeaderView::slotOnFilterEditorChanged(QString text)
{
    // sender() is set only during a signal call, so calling this slot directly does nothing. The
    // clear action is found through the property that createFilterEditor puts on the editor.
    QObject *editor = sender();
    if (!editor)
        return;
    if (auto *clear = qobject_cast<QAction *>(editor->property("FilterEditorAction").value<QObject *>()))
        clear->setEnabled(!text.isEmpty());
}

// --- sorting -----------------------------------------------------------------------------------

void ZAVHeaderView::removeAllSorting()
{
    ZAVProxyModel *proxy = proxyModel();
    if (!proxy)
        return;
    // Column -1 is Qt's value for the order of the source model.
    proxy->sort(-1, Qt::AscendingOrder);
    proxy->invalidate();
}

void ZAVHeaderView::removeSortColumn()
{
    if (ZAVProxyModel *proxy = proxyModel())
        proxy->removeSortColumn(mCurrentColumn);
}

void ZAVHeaderView::addSortColumn()
{
    // The third argument is true whether or not the column is already sorted, unlike in sort().
    if (ZAVProxyModel *proxy = proxyModel())
        proxy->sort(mCurrentColumn, Qt::AscendingOrder, true);
}

void ZAVHeaderView::sort(int order)
{
    ZAVProxyModel *proxy = proxyModel();
    if (!proxy)
        return;
    // A priority of -1 means that the column takes no part in the sorting, and the last argument
    // is then false. The order comes from the menu's mapper as 0 or 1, the values of
    // Qt::AscendingOrder and Qt::DescendingOrder.
    proxy->sort(mCurrentColumn, Qt::SortOrder(order), proxy->getSortPriority(mCurrentColumn) != -1);
}

void ZAVHeaderView::changeSortPriority(int up)
{
    // The direction is an int because QSignalMapper delivers it: 1 for up, 0 for down.
    if (ZAVProxyModel *proxy = proxyModel())
        proxy->changeSortPriority(mCurrentColumn, up != 0);
}

void ZAVHeaderView::setEmptyAsLast(bool on)
{
    ZAVProxyModel *proxy = proxyModel();
    if (!proxy)
        return;
    proxy->setEmptyAsLast(on);
    // The changed rule affects rows that are already sorted, so the proxy has to sort and filter
    // again.
    proxy->invalidate();
}

// --- menus -------------------------------------------------------------------------------------

bool ZAVHeaderView::hasUserSettings() const
{
    ZAVProxyModel *proxy = proxyModel();
    ZAVTableView *table = tableView();
    if (!proxy || !table)
        return false;
    // Stored profile settings are enough; otherwise a hidden column has to prove that the user hid
    // it.
    if (table->hasProfileSettings())
        return true;
    const QList<int> selectionColumns = table->getSelectionColumns();
    for (int column = 0; column < proxy->columnCount(); ++column) {
        // Selection columns do not count, whatever their state.
        if (selectionColumns.contains(column))
            continue;
        ZAVDataItem *item = proxy->getHeaderItem(column, Qt::Horizontal);
        if (!item)
            continue;
        // A column hidden through its header item, or one whose item is disabled, is no choice of
        // the user. What remains is a section hidden in this view although its item is enabled and
        // not marked hidden.
        if (item->itemData(0, ZAVDataItem::HiddenRole).toBool() || !(item->itemFlags(0) & Qt::ItemIsEnabled))
            continue;
        if (isSectionHidden(column))
            return true;
    }
    return false;
}

void ZAVHeaderView::createRemoveUserSettingsAction(QPointer<QMenu> menu)
{
    if (!menu)
        return;
    auto *action = new QAction(headerImageIcon(QStringLiteral("delete_user.png")), tr("PGM3025"), menu);
    // The mapper turns the argument of triggered into the int 0 that removeUserSettings gets. As a
    // child of the menu it goes away together with the action.
    auto *mapper = new QSignalMapper(menu);
    mapper->setMapping(action, 0);
    connect(mapper, &QSignalMapper::mappedInt, this, &ZAVHeaderView::removeUserSettings);
    connect(action, &QAction::triggered, mapper, static_cast<void (QSignalMapper::*)()>(&QSignalMapper::map));
    menu->addAction(action);
    menu->addSeparator();
    action->setEnabled(hasUserSettings());
}

void ZAVHeaderView::createFilterEditor(QPointer<QMenu> menu, int column)
{
    ZAVProxyModel *proxy = proxyModel();
    if (!menu || !proxy)
        return;
    // -1 keeps the column set before. The filter slots read mCurrentColumn at each keystroke, so
    // it must stay the same while the menu is open.
    if (column > -1)
        mCurrentColumn = column;
    auto *editor = new QLineEdit(menu);
    editor->setObjectName(QStringLiteral("FilterEditor"));
    editor->setText(proxy->getFilterColumnMap().value(mCurrentColumn));

    Duravo *duravo = GetDuravo();
    const QPixmap base(duravo->checkImagePath(QStringLiteral("filter.png"), QString()));
    const QPixmap overlay(duravo->checkImagePath(QStringLiteral("checkbox_checked.png"), QString()));
    // Puts the check mark into the lower right corner, 2 pixels from the edges: a base 16 pixels
    // wide and an overlay of 8 give x = 16 - 8 - 2 = 6.
    const QPixmap clearPixmap =
        duravo->createOverlayPixmap(base, overlay, base.width() - overlay.width() - 2,
                                    base.height() - overlay.height() - 2, 1.0);
    auto *clear = new QAction(QIcon(clearPixmap), tr("PGM4244"), menu);
    // Stored as a QObject pointer, the same type slotOnFilterEditorChanged asks for; another type
    // here would make its lookup give null.
    editor->setProperty("FilterEditorAction", QVariant::fromValue<QObject *>(clear));
    clear->setEnabled(!editor->text().isEmpty());

    // textEdited reports typing only, not setText. Each keystroke goes to two slots: one updates
    // the clear action, the other filters at once, so Return has nothing left to apply and just
    // closes the menu.
    connect(editor, &QLineEdit::textEdited, this, &ZAVHeaderView::slotOnFilterEditorChanged);
    connect(clear, &QAction::triggered, this, [this]() { setFilter(QString()); });
    connect(editor, &QLineEdit::returnPressed, menu.data(), &QWidget::close);
    connect(editor, &QLineEdit::textEdited, this, static_cast<void (ZAVHeaderView::*)(QString)>(&ZAVHeaderView::setFilter));

    QStyleOption option;
    option.initFrom(this);
    const int s = style()->pixelMetric(QStyle::PM_SmallIconSize, &option, this);
    auto *label = new QLabel(menu);
    label->setPixmap(duravo->createPixmap(QStringLiteral("filter.png"), QSize(s, s), QString()));
    label->setMargin(2);
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label);
    layout->addWidget(editor);
    auto *container = new QWidget(menu);
    container->setLayout(layout);
    // Focus given to the container lands in the editor.
    container->setFocusProxy(editor);
    editor->installEventFilter(new WidgetActionTools(menu));

    auto *widgetAction = new QWidgetAction(menu);
    // The action takes ownership of the container, and with it of the label and editor in its
    // layout.
    widgetAction->setDefaultWidget(container);
    menu->addAction(widgetAction);
    menu->addAction(clear);
    editor->setFocus(Qt::OtherFocusReason);
}

void ZAVHeaderView::createSortMenu(QPointer<QMenu> menu, int column)
{
    ZAVProxyModel *proxy = proxyModel();
    if (!menu || !proxy)
        return;
    // The column is stored because the actions below carry none: their slots read mCurrentColumn
    // when triggered.
    if (column > -1)
        mCurrentColumn = column;

    auto *removeAll = new QAction(tr("PGM3026"), menu);
    auto *ascending = new QAction(headerImageIcon(QStringLiteral("table_arrowup.png")), tr("PGM4238"), menu);
    auto *descending = new QAction(headerImageIcon(QStringLiteral("table_arrowdown.png")), tr("PGM4239"), menu);
    auto *add = new QAction(headerImageIcon(QStringLiteral("action_add.png")), tr("PGM4240"), menu);
    auto *remove = new QAction(headerImageIcon(QStringLiteral("action_remove.png")), tr("PGM4241"), menu);
    auto *up = new QAction(headerImageIcon(QStringLiteral("uparrow.png")), tr("PGM4242"), menu);
    auto *down = new QAction(headerImageIcon(QStringLiteral("downarrow.png")), tr("PGM4243"), menu);
    auto *emptyLast = new QAction(tr("PGM3027"), menu);
    emptyLast->setCheckable(true);
    emptyLast->setChecked(proxy->isEmptyAsLast());

    auto *orderMapper = new QSignalMapper(menu);
    // The numbers are what sort() casts to Qt::SortOrder; the priority mapper below uses 1 for up
    // and 0 for down.
    orderMapper->setMapping(ascending, 0);
    orderMapper->setMapping(descending, 1);
    auto *priorityMapper = new QSignalMapper(menu);
    priorityMapper->setMapping(up, 1);
    priorityMapper->setMapping(down, 0);
    auto map = static_cast<void (QSignalMapper::*)()>(&QSignalMapper::map);
    connect(orderMapper, &QSignalMapper::mappedInt, this, &ZAVHeaderView::sort);
    connect(priorityMapper, &QSignalMapper::mappedInt, this, &ZAVHeaderView::changeSortPriority);
    connect(removeAll, &QAction::triggered, this, &ZAVHeaderView::removeAllSorting);
    connect(ascending, &QAction::triggered, orderMapper, map);
    connect(descending, &QAction::triggered, orderMapper, map);
    connect(add, &QAction::triggered, this, &ZAVHeaderView::addSortColumn);
    connect(remove, &QAction::triggered, this, &ZAVHeaderView::removeSortColumn);
    connect(up, &QAction::triggered, priorityMapper, map);
    connect(down, &QAction::triggered, priorityMapper, map);
    connect(emptyLast, &QAction::triggered, this, &ZAVHeaderView::setEmptyAsLast);

    // Nothing is sorted in this case, so there is nothing to remove or to move; both orders and
    // adding the column stay available.
    if (!proxy->isSortColumn(-1)) {
        // The second case, below, is a sorting that leaves this column out: removing everything
        // stays possible, but this column has no place to change.
        for (QAction *action : {removeAll, remove, up, down})
            action->setEnabled(false);
    } else if (proxy->getSortPriority(mCurrentColumn) == -1) {
        for (QAction *action : {remove, up, down})
            action->setEnabled(false);
    } else {
        // Priorities count from 1. With 3 sort columns, priority 1 disables up and priority 3
        // disables down; a single sort column has priority 1 of 1 and loses both. The order
        // already in use is disabled as well.
        const int priority = proxy->getSortPriority(mCurrentColumn);
        (proxy->getSortOrder(mCurrentColumn) == Qt::AscendingOrder ? ascending : descending)->setEnabled(false);
        add->setEnabled(false);
        if (priority == 1)
            up->setEnabled(false);
        if (priority == proxy->getSortColumns().size())
            down->setEnabled(false);
    }
    for (QAction *action : {removeAll, ascending, descending, add, remove, up, down, emptyLast})
        menu->addAction(action);
}

void ZAVHeaderView::createContextMenu(const QPoint &point)
{
    ZAVTableView *table = tableView();
    if (!table || !mUserFunctionsEnabled)
        return;
    // Only the latest menu is kept; an earlier one has closed.
    if (mContextMenu)
        mContextMenu->deleteLater();
    QPointer<QMenu> menu = new QMenu(this);
    // Unlike the menus of showSortMenu and showFilterMenu, this one is kept after it closes:
    // getContextMenu returns it and startSearch still works on it.
    mContextMenu = menu;
    menu->setObjectName(QStringLiteral("TableHeaderContextMenu"));
    // Set before the menu is filled, since the filter editor, the sort entries and the table's
    // column actions are all built for this column.
    mCurrentColumn = logicalIndexAt(point);

    // The default action is invisible and disabled, so none of the real entries is shown as the
    // default. startSearch uses it as a place to put the highlight.
    mHiddenDefaultAction = new QAction(menu);
    mHiddenDefaultAction->setVisible(false);
    mHiddenDefaultAction->setEnabled(false);
    menu->addAction(mHiddenDefaultAction);
    menu->setDefaultAction(mHiddenDefaultAction);

    createRemoveUserSettingsAction(menu);
    menu->addSection(tr("PGM3423"));
    createFilterEditor(menu, mCurrentColumn);
    menu->addSection(tr("PGM3499"));
    menu->setFocus(Qt::OtherFocusReason);
    // A table of type 1 gets no sort entries even when sorting is enabled.
    if (table->getTableType() != 1 && mSortFunctionEnabled) {
        createSortMenu(menu, mCurrentColumn);
        menu->addSeparator();
    }
    table->addColumnActions(menu, mCurrentColumn);
    table->addTableActions(menu);
    // The guarded pointer is asked once more because the menu has been handed to the table in
    // between.
    if (menu)
        runMenu(menu, mapToGlobal(point));
}

void ZAVHeaderView::showSortMenu(const QPoint &point)
{
    // The menu runs its own event loop: the header (and the menu with it) may be gone after it.
    QPointer<QMenu> menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("SortContextMenu"));
    createSortMenu(menu, logicalIndexAt(point));
    runMenu(menu, mapToGlobal(point));
    if (menu)
        menu->deleteLater();
}

void ZAVHeaderView::showFilterMenu(const QPoint &point)
{
    // Taken over even when the point hits no section, whereas createSortMenu keeps the old column
    // for -1.
    mCurrentColumn = logicalIndexAt(point);
    QPointer<QMenu> menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("FilterContextMenu"));
    createFilterEditor(menu, mCurrentColumn);
    runMenu(menu, mapToGlobal(point));
    if (menu)
        menu->deleteLater();
}

// --- input -------------------------------------------------------------------------------------

void ZAVHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QHeaderView::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->pos();
    // Each left press moves the current column, even when it hits no mark, so later calls without
    // a column refer to the section pressed last.
    mCurrentColumn = logicalIndexAt(pos);
    // Looks only at the pressed section's recorded rectangle. Without an entry the mark is not
    // shown and the press cannot hit it.
    auto hit = [this, pos](const QMap<int, QRect> &marks, QRect &rect) {
        auto it = marks.constFind(mCurrentColumn);
        if (it == marks.constEnd() || !it.value().contains(pos))
            return false;
        rect = it.value();
        return true;
    };
    QRect rect;
    // The menu opens at the mark's lower right pixel. That point still belongs to the mark, so the
    // menu code can find the section again with logicalIndexAt.
    if (hit(mMenuMarks, rect))
        createContextMenu(rect.bottomRight());
    else if (hit(mFilterMarks, rect))
        showFilterMenu(rect.bottomRight());
    else if (hit(mSearchMarks, rect))
        startSearch();
    else if (hit(mSortMarks, rect))
        showSortMenu(rect.bottomRight());
    else {
        // Off the marks the base class does its usual work, such as resizing, moving and clicking
        // sections. A press on a mark does not get there, so it cannot start a drag or a resize.
        QHeaderView::mousePressEvent(event);
        return;
    }
    event->accept();
}

void ZAVHeaderView::mouseMoveEvent(QMouseEvent *event)
{
    QHeaderView::mouseMoveEvent(event);
}

void ZAVHeaderView::enterEvent(QEvent *event)
{
    // Keeps a cursor set on the table from showing over the header, which would inherit it.
    if (parentWidget())
        parentWidget()->unsetCursor();
    QWidget::enterEvent(event);
}

bool ZAVHeaderView::event(QEvent *event)
{
    // Tooltip events can reach the header itself or its viewport, so both handlers divert them.
    // The base class would show the section's own tooltip text instead.
    if (proxyModel() && event->type() == QEvent::ToolTip)
        return markToolTip(event);
    return QHeaderView::event(event);
}

bool ZAVHeaderView::viewportEvent(QEvent *event)
{
    if (proxyModel() && event->type() == QEvent::ToolTip)
        return markToolTip(event);
    return QHeaderView::viewportEvent(event);
}

// Over a filter or search mark its text; anywhere else no tooltip at all.
bool ZAVHeaderView::markToolTip(QEvent *event)
{
    ZAVProxyModel *proxy = proxyModel();
    auto *help = static_cast<QHelpEvent *>(event);
    const int section = logicalIndexAt(help->pos());
    // Being over a mark counts as a hit even when its text is empty: no tooltip appears, but the
    // search for other marks ends.
    auto show = [&](const QMap<int, QRect> &marks, const QMap<int, QString> &texts) {
        auto it = marks.constFind(section);
        if (it == marks.constEnd() || !it.value().contains(help->pos()))
            return false;
        const QString text = texts.value(section);
        if (!text.isEmpty())
            QToolTip::showText(help->globalPos(), text, this);
        event->accept();
        return true;
    };
    if (show(mFilterMarks, proxy->getFilterColumnMap()) || show(mSearchMarks, proxy->getSearchColumnMap()))
        return true;
    // Closes a tooltip left from a mark. True is returned although the event is ignored, which
    // keeps the base class from handling it.
    QToolTip::hideText();
    event->ignore();
    return true;
}

// --- painting and sizing -----------------------------------------------------------------------

void ZAVHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The layers are painted in a fixed order: section frame, backgrounds of the lines, marks,
    // then texts. The marks come before the texts because their width decides how much room the
    // label keeps.
    ZAVProxyModel *proxy = proxyModel();
    const int priority = proxy ? proxy->getSortPriority(logicalIndex) : -1;
    const Qt::SortOrder order = proxy ? proxy->getSortOrder(logicalIndex) : Qt::AscendingOrder;

    QStyleOptionHeader option;
    initStyleOption(&option);
    if (isEnabled())
        option.state |= QStyle::State_Enabled;
    if (window()->isActiveWindow())
        option.state |= QStyle::State_Active;
    // Qt's own header also pairs ascending order with SortDown. The direction set here reaches the
    // arrow through the option passed to paintSectionMarks.
    if (isSortIndicatorShown() && priority > 0)
        option.sortIndicator =
            order == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
    option.rect = rect;
    option.section = logicalIndex;
    option.iconAlignment = Qt::AlignVCenter;
    if (model()) {
        const QVariant decoration = model()->headerData(logicalIndex, orientation(), Qt::DecorationRole);
        // The model may deliver an icon or a pixmap; the pixmap is tried when no icon comes out.
        option.icon = qvariant_cast<QIcon>(decoration);
        if (option.icon.isNull())
            option.icon = QIcon(qvariant_cast<QPixmap>(decoration));
    }
    option.orientation = orientation();
    option.selectedPosition = QStyleOptionHeader::NotAdjacent;
    // The position follows the visual order, so moved columns get the right edges. A lone section
    // is tested first, as its visual index 0 would also match the beginning.
    const int visual = visualIndex(logicalIndex);
    if (count() == 1)
        option.position = QStyleOptionHeader::OnlyOneSection;
    else if (visual == 0)
        option.position = QStyleOptionHeader::Beginning;
    else if (visual == count() - 1)
        option.position = QStyleOptionHeader::End;
    else
        option.position = QStyleOptionHeader::Middle;

    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

    const int m = style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
    // With a margin of 4, a section from 0 to 99 gets a label from 3 to 96.
    QRect label = rect.adjusted(m - 1, 0, -(m - 1), 0);
    // paintSectionMarks places the marks by this rectangle, so it has to be set before that call.
    option.rect = label;
    // One pixel is left free on the right, where the backgrounds would otherwise cover the edge of
    // the frame.
    const QRect area = rect.adjusted(0, 0, -1, 0);

    ZAVDataItem *item = proxy ? proxy->getHeaderItem(logicalIndex, orientation()) : nullptr;
    if (!item)
        return;
    const int own = item->getColumn();
    const int lines = item->itemData(own, ZAVDataItem::LineCountRole).toInt();

    // Reads the section through the model. Inside collectParts this happens while CurrentLineRole
    // is set, which selects the line the data is for.
    auto sectionData = [this, logicalIndex](int role) { return model()->headerData(logicalIndex, orientation(), role); };
    auto takeBackground = [&](HeaderSectionPart &part) {
        const QVariant background = sectionData(Qt::BackgroundRole);
        if (background.isValid() && background.canConvert<QBrush>()) {
            part.background = background.value<QBrush>();
            part.hasBackground = true;
        }
    };

    // The section's parts, one per shown line (or one for the whole section), placed in rows
    // inside the origin rectangle.
    auto collectParts = [&](bool forText, const QRect &origin, const std::function<void(HeaderSectionPart &)> &fill) {
        QList<HeaderSectionPart> parts;
        auto placeAt = [forText](HeaderSectionPart &part, const QRect &rect) {
            (forText ? part.textRect : part.areaRect) = rect;
        };
        // Without lines the whole origin rectangle becomes one part.
        if (lines == 0) {
            item->setData(own, ZAVDataItem::CurrentLineRole, -1);
            HeaderSectionPart part;
            placeAt(part, origin);
            fill(part);
            parts.append(part);
            return parts;
        }
        for (int i = 0; i < lines; ++i) {
            // Selects the line before anything is read: the hidden flag, the rectangle and the
            // data taken by fill all depend on it. Moving one of these reads above this call would
            // return another line's values.
            item->setData(own, ZAVDataItem::CurrentLineRole, i);
            if (item->itemData(own, ZAVDataItem::HiddenRole).toBool())
                continue;
            HeaderSectionPart part;
            // The line's rectangle is relative to the section and is moved to the origin, which
            // differs between backgrounds (area) and texts (label).
            placeAt(part, item->itemData(own, ZAVDataItem::RectRole).toRect().translated(origin.topLeft()));
            fill(part);
            placeHeaderPart(parts, part, forText, origin);
        }
        // Back to -1, the value also used for a section without lines, so that later readers do
        // not get the last line's data.
        item->setData(own, ZAVDataItem::CurrentLineRole, -1);
        closeHeaderRow(parts, forText, origin);
        return parts;
    };

    const QList<HeaderSectionPart> backgrounds = collectParts(false, area, takeBackground);
    for (const HeaderSectionPart &part : qAsConst(backgrounds)) {
        if (!headerRectValid(part.areaRect) || !part.hasBackground)
            continue;
        painter->save();
        // Only the brush's color is used; a pattern or texture is not painted.
        painter->fillRect(part.areaRect, part.background.color());
        painter->restore();
    }

    if (mUserFunctionsEnabled) {
        QRect marks;
        paintSectionMarks(painter, logicalIndex, option, marks);
        // The text now ends before the leftmost mark: with marks starting at 80 and a margin of 4
        // the right side becomes 80 - 3 + 1 = 78.
        if (marks.width() != 0)
            label.setRight(marks.left() - (m - 1) + 1);
    }

    auto fillText = [&](HeaderSectionPart &part) {
        part.text = sectionData(Qt::DisplayRole).toString();
        const QVariant font = sectionData(Qt::FontRole);
        // Missing data falls back to the application's default font and, below, to the header's
        // default alignment.
        part.font = font.canConvert<QFont>() ? font.value<QFont>() : QFont();
        const QVariant alignment = sectionData(Qt::TextAlignmentRole);
        part.alignment = alignment.isValid() ? alignment.toInt() : int(defaultAlignment());
        const QVariant foreground = sectionData(Qt::ForegroundRole);
        if (foreground.isValid() && foreground.canConvert<QBrush>()) {
            part.foreground = foreground.value<QBrush>();
            part.hasForeground = true;
        }
    };
    const QList<HeaderSectionPart> texts = collectParts(true, label, fillText);
    for (const HeaderSectionPart &part : qAsConst(texts)) {
        if (!headerRectValid(part.textRect))
            continue;
        painter->save();
        // Each part works on its own copy, so a text color set for one line does not carry over to
        // the next.
        QStyleOptionHeader textOption(option);
        // Has to match the part's font, since the elided text below is measured with it.
        textOption.fontMetrics = QFontMetrics(part.font);
        painter->setFont(part.font);
        if (part.hasForeground)
            textOption.palette.setBrush(QPalette::ButtonText, part.foreground);
        textOption.text = part.text;
        textOption.rect = part.textRect;
        textOption.textAlignment = Qt::Alignment(part.alignment) | Qt::AlignVCenter;
        // Elided here against the width of this part, which may be one line's share of the
        // section.
        if (textElideMode() != Qt::ElideNone)
            textOption.text = textOption.fontMetrics.elidedText(textOption.text, textElideMode(), part.textRect.width());
        style()->drawControl(QStyle::CE_HeaderLabel, &textOption, painter, this);
        painter->restore();
    }
}

void ZAVHeaderView::paintSectionMarks(QPainter *painter, int section, QStyleOptionHeader option,
                                      QRect &marksArea) const
{
    ZAVProxyModel *proxy = proxyModel();
    const int priority = proxy ? proxy->getSortPriority(section) : -1;
    const Qt::SortOrder order = proxy ? proxy->getSortOrder(section) : Qt::AscendingOrder;

    // The style's place for the sort arrow serves as the first slot, and the menu mark takes it.
    // With a null painter nothing is drawn and no record changes; the call then only measures, as
    // sectionMarksSize does.
    QRect r = style()->subElementRect(QStyle::SE_HeaderArrow, &option, this);
    marksArea = r;
    if (painter) {
        const QPixmap menuImage = GetDuravo()->createPixmap(QStringLiteral("tab_down.png"), QString());
        painter->drawPixmap(r, menuImage, menuImage.rect());
        painter->save();
        painter->setPen(QColor(QStringLiteral("gray")));
        painter->drawRoundedRect(r, 3.0, 3.0, Qt::AbsoluteSize);
        painter->restore();
        mMenuMarks.insert(section, r);
    }
    // Moves one slot to the left. With a slot 12 wide at 80, the next are at 65, 50 and 35; a mark
    // that is not shown takes no slot, so the others close up.
    auto next = [&]() {
        r.translate(-(r.width() + 3), 0);
        marksArea = marksArea.united(r);
    };

    if (proxy && proxy->getFilterColumnMap().contains(section)) {
        next();
        if (painter) {
            style()->drawItemPixmap(painter, r, Qt::AlignCenter, headerMarkIcon(QStringLiteral("filter.png"), r.size()));
            mFilterMarks.insert(section, r);
        }
    } else if (painter) {
        // Drops the old record, so that presses and tooltips no longer hit a mark that has gone.
        mFilterMarks.remove(section);
    }
    if (proxy && proxy->getSearchColumnMap().contains(section)) {
        next();
        if (painter) {
            style()->drawItemPixmap(painter, r, Qt::AlignCenter, headerMarkIcon(QStringLiteral("search.png"), r.size()));
            mSearchMarks.insert(section, r);
        }
    } else if (painter) {
        mSearchMarks.remove(section);
    }
    // A positive priority also implies a proxy, which the branch below uses without a check.
    if (priority > 0 && isSortIndicatorShown()) {
        next();
        if (painter) {
            QStyleOptionHeader arrow(option);
            arrow.rect = r;
            style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
            if (proxy->isSortColumn(-1)) {
                const QFont before = painter->font();
                QFont font(before);
                // 70 percent of the slot's height, rounded down: 12 gives 8. A very low slot would
                // give 0, which is not a valid pixel size, so the font then keeps its own.
                const int pixels = int(r.height() * 0.7);
                if (pixels > 0)
                    font.setPixelSize(pixels);
                painter->setFont(font);
                const int align = order == Qt::AscendingOrder ? (Qt::AlignBottom | Qt::AlignHCenter)
                                                               : (Qt::AlignTop | Qt::AlignHCenter);
                style()->drawItemText(painter, r, align, palette(), true, QString::number(priority),
                                      QPalette::BrightText);
                // The font is put back by hand, as this branch does not save the painter.
                painter->setFont(before);
            }
            mSortMarks.insert(section, r);
        }
    } else if (painter) {
        mSortMarks.remove(section);
    }
}

QSize ZAVHeaderView::sectionMarksSize(int section) const
{
    ZAVTableView *table = tableView();
    if (!table || table->getTableType() == 2)
        return QSize(-1, -1);
    QStyleOptionHeader option;
    initStyleOption(&option);
    QRect marks;
    // Only the extent matters, so the option needs no section rectangle. A slot 12 wide gives 12
    // for the menu mark alone and 12 + 3 + 12 = 27 with a filter mark. The result grows and
    // shrinks with the marks the section shows at the moment.
    paintSectionMarks(nullptr, section, option, marks);
    return QSize(marks.width(), marks.height());
}

QSize ZAVHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    ZAVProxyModel *proxy = proxyModel();
    ZAVDataItem *item = proxy ? proxy->getHeaderItem(logicalIndex, orientation()) : nullptr;
    // An item the host never described measures nothing: the base decides.
    const QSize s = item ? item->calculateSizeHint(item->getColumn()) : QSize();
    if (!item || s.width() < 0 || s.height() < 0)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    ZAVTableView *table = tableView();
    // Tables of type 2 get the item's bare size, without marks or margins.
    if (table && table->getTableType() == 2)
        return s;
    const QSize marks = sectionMarksSize(logicalIndex);
    QStyleOptionHeader option;
    initStyleOption(&option);
    const int m = style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
    const int extra = marks.width() != 0 ? marks.width() + m : 0;
    // For a content width of 60, marks of 27 and a margin of 4 the section needs 60 + 31 + 8 = 99.
    // The marks widen the section but do not add to its height.
    return QSize(s.width() + extra + 2 * m, s.height());
}

int ZAVHeaderView::getMinimumSectionSize() const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    const QRect r = style()->subElementRect(QStyle::SE_HeaderArrow, &option, this);
    // right() - left() is one less than the width: an arrow 12 wide gives 3 * 11 + 14 = 47.
    return 3 * (r.right() - r.left()) + 14;
}
