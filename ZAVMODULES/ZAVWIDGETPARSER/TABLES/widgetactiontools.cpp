/*
 * Consumes each mouse move over the watched widget, clears the menu's active action and moves the
 * focus to the widget, so that typing stays there.
 */
#include "widgetactiontools.h"

#include <QEvent>
#include <QMenu>
#include <QWidget>

WidgetActionTools::WidgetActionTools(QMenu *menu)
    : QObject(menu)
    , mMenu(menu)
{
}

bool WidgetActionTools::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseMove)
        return false;
    if (mMenu)
        mMenu->setActiveAction(nullptr);
    if (auto *widget = qobject_cast<QWidget *>(watched))
        widget->setFocus(Qt::MenuBarFocusReason);
    event->accept();
    return true;
}
