// The context menus of the tree views of a shown display: the actions of the tree's button area,
// a separator and the session's copy action.

#include "zavguiinstance.h"
#include "zavguiinstance_p.h"

#include "widgetstorage.h"
#include "zavbuttonarea.h"
#include "zavcontextmenu.h"
#include "zavsubdisplay.h"
#include "zavtreeview.h"

#include <QAction>

void ZAVGUIInstance::updateTreeContextMenus(ZAVSubDisplay *display, WidgetStorage *window)
{
    if (!window && !d->windows.isEmpty())
        window = d->windows.last();
    if (!display && window)
        display = qobject_cast<ZAVSubDisplay *>(window->getWidget());
    if (!display)
        return;
    QAction *copy = nullptr;
    for (const QPointer<QAction> &action : qAsConst(d->actions)) {
        if (action && action->objectName() == QLatin1String("editCopyAction")) {
            copy = action.data();
            break;
        }
    }
    for (ZAVTreeView *tree : display->findChildren<ZAVTreeView *>()) {
        // Every display change builds the menu anew; the former one goes.
        ZAVContextMenu *former = tree->getContextMenu();
        auto *menu = new ZAVContextMenu(tree);
        const QString areaName = tree->getButtonAreaName();
        if (!areaName.isEmpty()) {
            if (auto *area = display->findChild<ZAVButtonArea *>(areaName))
                menu->addActions(area->actions());
        }
        menu->addSeparator();
        if (copy)
            menu->addAction(copy);
        tree->setContextMenu(menu);
        if (former && former != menu)
            former->deleteLater();
    }
}
