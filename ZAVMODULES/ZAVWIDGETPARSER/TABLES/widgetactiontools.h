#pragma once
// Keeps a line edit usable that sits inside a menu through a widget action: a mouse move over the
// editor would otherwise let the menu take the keyboard back. Installed as event filter on the
// editor; the menu is its parent.

#include "zavwidgetparser_export.h"

#include <QObject>

class QMenu;

class ZAVWIDGETPARSER_EXPORT WidgetActionTools : public QObject
{
    Q_OBJECT

public:
    explicit WidgetActionTools(QMenu *menu);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenu *mMenu = nullptr;
};
