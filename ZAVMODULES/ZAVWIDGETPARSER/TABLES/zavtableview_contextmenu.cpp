// The table's context menu: the button area's actions, the session's menu and, while the test
// manager records, the recorder's sub-menu for the current cell.

#include "zavtableview.h"

#include "testmanager.h"
#include "zavproxymodel.h"
#include "zavsubdisplay.h"

#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

#include <memory>

namespace ZAVWidgetParserInternal {

// The session's menu bound to a table.
class TableContextMenuState : public QObject
{
    Q_OBJECT

public:
    explicit TableContextMenuState(QObject *parent) : QObject(parent) {}

    // Finds the table's state object by its type and makes it on first use. As a child of the
    // table it is deleted with it, so no member in the table class is needed.
    static TableContextMenuState *of(const ZAVTableView *table)
    {
        // Only direct children are searched, so a table nested inside this one does not lend its
        // state.
        auto *state = table->findChild<TableContextMenuState *>(QString(), Qt::FindDirectChildrenOnly);
        // The const_cast lets the const getter create the state too: giving the table a child
        // needs a non-const parent.
        if (!state)
            state = new TableContextMenuState(const_cast<ZAVTableView *>(table));
        return state;
    }

    // The menu belongs to others; the pointer turns null when they delete it, and the table then
    // simply has no session menu.
    QPointer<QMenu> contextMenu;
};

} // namespace ZAVWidgetParserInternal

using ZAVWidgetParserInternal::TableContextMenuState;

namespace {

QString menuText(const char *id)
{
    // Looked up in the table class's translation context, which a free function does not have by
    // itself.
    return ZAVTableView::tr(id);
}

// One recording entry: its object name is the command the table executes.
QAction *addRecordingEntry(ZAVTableView *table, QMenu *menu, const QString &text, const QString &command,
                           const char *shortcut)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(command);
    if (shortcut)
        action->setShortcut(QKeySequence(QLatin1String(shortcut)));
    // The handler is called without arguments, so the command and its parameter travel on the
    // action, as object name and property. With the table as context the connection ends when the
    // table goes.
    QObject::connect(action, &QAction::triggered, table, [table]() { table->testManagerMenuAction(); });
    return action;
}

// One entry per clipboard parameter, carrying the parameter's name in the property command.
void addParameterEntries(ZAVTableView *table, QMenu *menu, const QMap<QString, QString> &parameters,
                         const QString &command)
{
    if (parameters.isEmpty())
        return;
    QMenu *sub = menu->addMenu(menuText("PGM3325"));
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        // Both texts are put in by one arg call, so a "%1" inside a parameter's name or value
        // stays as it is.
        QAction *action = addRecordingEntry(table, sub, QStringLiteral("%1: %2").arg(it.key(), it.value()), command,
                                            nullptr);
        // The property is named after the command and holds the parameter's name: a parameter
        // CUSTNO with the value 4711 shows as "CUSTNO: 4711", and its property TestSelectClipboard
        // is CUSTNO.
        action->setProperty(qPrintable(command), it.key());
    }
}

// Adds the recorder's sub-menu. Its content depends on the current cell and on what the manager
// has recorded for that cell, so it has to be built anew each time the menu opens.
void addRecordingMenu(ZAVTableView *table, QMenu *menu, TestManager *manager)
{
    QMenu *recording = menu->addMenu(menuText("PGM3320"));
    ZAVProxyModel *proxy = table->getProxyModel();
    // Mapped to the source model, so the row in the key below does not depend on how the view is
    // sorted or filtered.
    const QModelIndex current = proxy ? proxy->mapToSource(table->currentIndex()) : QModelIndex();
    // A missing proxy ends here too, as a default index has row -1.
    if (current.row() < 0 || current.column() < 0 || !current.model()) {
        // No cell: only the checks that need none.
        QMenu *checks = recording->addMenu(menuText("PGM0579"));
        addRecordingEntry(table, checks, menuText("PGM2244"), QStringLiteral("TestCheckRecordCount"), "Ctrl+Alt+C");
        addRecordingEntry(table, checks, menuText("PGM2767"), QStringLiteral("TestCheckRemove"), "Ctrl+Alt+V");
        return;
    }

    // Rows count from 1 in the key: source row 4 gives "row_5_col_" followed by the column's field
    // names.
    const QString key = QStringLiteral("row_") + QString::number(current.row() + 1) + QStringLiteral("_col_")
                        + table->getColumnFieldNames(current.row(), current.column());
    QString value;
    int check = 0;
    int wait = 0;
    const bool recorded = manager->getTestValue(key, value, check, wait);
    const QMap<QString, QString> parameters = manager->getClipboard();

    auto *group = new QActionGroup(recording);
    group->setExclusive(true);
    // The three conditions exclude one another, as the exclusive group needs. A recorded cell
    // whose check is neither 1 nor 2 leaves all three unchecked.
    const struct
    {
        const char *text;
        const char *command;
        const char *shortcut;
        bool checked;
    } choices[] = {{"PGM3321", "TestValueNotRequired", "Ctrl+Alt+N", !recorded},
                   {"PGM3322", "TestValueTheSame", "Ctrl+Alt+I", recorded && check == 2},
                   {"PGM3323", "TestValueFilled", "Ctrl+Alt+G", recorded && check == 1}};
    for (const auto &choice : choices) {
        QAction *action = addRecordingEntry(table, recording, menuText(choice.text), QLatin1String(choice.command),
                                            choice.shortcut);
        action->setCheckable(true);
        action->setChecked(choice.checked);
        group->addAction(action);
    }
    recording->addSeparator();

    // Waiting is offered only for a recorded cell, and only when the manager has an F5 display.
    if (recorded && manager->getF5Display()) {
        QMenu *waiting = recording->addMenu(menuText("PGM0180"));
        // Either the removal or the addition is offered, not both. The time is shown divided by
        // 1000 in whole numbers, so 2500 reads as 2.
        if (wait > 0)
            addRecordingEntry(table, waiting,
                              menuText("PGM2767") + QStringLiteral(" (") + QString::number(wait / 1000)
                                  + menuText("PGM2877") + QStringLiteral(".)"),
                              QStringLiteral("TestRemoveWaiting"), "Ctrl+Alt+E");
        else
            addRecordingEntry(table, waiting, menuText("PGM2766"), QStringLiteral("TestAddToWaiting"), "Ctrl+Alt+W");
        recording->addSeparator();
    }

    QMenu *selection = recording->addMenu(menuText("PGM2815"));
    addRecordingEntry(table, selection, menuText("PGM2766") + QStringLiteral(" *ALL"), QStringLiteral("TestSelectAll"),
                      "Ctrl+Alt+A");
    addRecordingEntry(table, selection, menuText("PGM3423"), QStringLiteral("TestSelectCount"), "Ctrl+Alt+S");
    addRecordingEntry(table, selection, menuText("PGM3334"), QStringLiteral("TestClipboardParameter"), "Ctrl+Alt+P");
    addParameterEntries(table, selection, parameters, QStringLiteral("TestSelectClipboard"));
    addRecordingEntry(table, selection, menuText("PGM2767"), QStringLiteral("TestSelectRemove"), "Ctrl+Alt+D");
    recording->addSeparator();

    QMenu *checks = recording->addMenu(menuText("PGM0579"));
    addRecordingEntry(table, checks, menuText("PGM2766"), QStringLiteral("TestCheckAdd"), nullptr);
    addRecordingEntry(table, checks, menuText("PGM3423"), QStringLiteral("TestCheckAddCount"), "Ctrl+Alt+B");
    addParameterEntries(table, checks, parameters, QStringLiteral("TestCheckClipboard"));
    addRecordingEntry(table, checks, menuText("PGM2244"), QStringLiteral("TestCheckRecordCount"), "Ctrl+Alt+C");
    // The cast gives null for no display or one of another type, and the special entry is then
    // left out.
    auto *display = qobject_cast<ZAVSubDisplay *>(manager->getCurrentDisplay());
    if (display && display->getDisplayFileName() == QLatin1String("LGDSP65"))
        addRecordingEntry(table, checks, menuText("PGM3156") + QStringLiteral(" TEBLU5=992"),
                          QStringLiteral("TestCheckTEBLU5specialCheck"), nullptr);
    addRecordingEntry(table, checks, menuText("PGM2767"), QStringLiteral("TestCheckRemove"), "Ctrl+Alt+V");
    recording->addSeparator();

    QMenu *clipboard = recording->addMenu(menuText("PGM3325"));
    addRecordingEntry(table, clipboard, menuText("PGM2766"), QStringLiteral("TestAddToClipboard"), "Ctrl+Alt+H");
    addRecordingEntry(table, clipboard, menuText("PGM3423"), QStringLiteral("TestFilterClipboard"), nullptr);
    clipboard->addSeparator();
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        QMenu *parameter = clipboard->addMenu(QStringLiteral("%1: %2").arg(it.key(), it.value()));
        // Both entries of a parameter run the same command; the name of the property set on the
        // action tells the plain comparison from the one with an offset.
        QAction *same = addRecordingEntry(table, parameter, menuText("PGM0579") + QStringLiteral(" ="),
                                          QStringLiteral("TestClipboardCompare"), nullptr);
        same->setProperty("TestClipboardCompare", it.key());
        QAction *offset = addRecordingEntry(table, parameter, menuText("PGM0579") + QStringLiteral(" +/-"),
                                            QStringLiteral("TestClipboardCompare"), nullptr);
        offset->setProperty("TestClipboardComparePlusMinus", it.key());
    }
}

} // namespace

// Binds the session's menu without taking ownership; null unbinds it. The separator becomes the
// menu's last action and so sets off the recorder's sub-menu, which buildContextMenu adds behind
// the session's entries.
void ZAVTableView::setContextMenu(QMenu *menu)
{
    TableContextMenuState::of(this)->contextMenu = menu;
    if (menu)
        menu->addSeparator();
}

QMenu *ZAVTableView::getContextMenu() const
{
    return TableContextMenuState::of(this)->contextMenu.data();
}

// Collects the entries into a fresh menu and returns null when there are none. The caller must
// delete the result; its parent, the table, would otherwise keep it until the table itself goes.
QMenu *ZAVTableView::buildContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    // The actions are shared, not copied: addActions takes no ownership, so deleting this menu
    // leaves those of the area and the session alive.
    if (QWidget *area = getButtonArea())
        menu->addActions(area->actions());
    // A bound session menu brings at least the separator that setContextMenu added, so it counts
    // as content even without entries.
    if (QMenu *context = getContextMenu())
        menu->addActions(context->actions());
    // Without area and session menu there is no menu, not even while recording.
    if (menu->actions().isEmpty())
        return nullptr;
    TestManager *manager = getTestManager();
    if (manager && manager->getState() == TestManager::RecordingState)
        addRecordingMenu(this, menu.get(), manager);
    return menu.release();
}

void ZAVTableView::showContextMenu(const QPoint &pos)
{
    // exec returns when the menu closes, and the menu is deleted right after. Without that, each
    // right click would leave one more child on the table.
    std::unique_ptr<QMenu> menu(buildContextMenu());
    if (menu)
        menu->exec(mapToGlobal(pos));
}

#include "zavtableview_contextmenu.moc"
