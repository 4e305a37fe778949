#pragma once
// The dock that shows a session's host menu beside its windows: a stack of the menu widgets of
// the displays (menu tool bar or menu tree), the page chosen by the user's setting, tool-bar menus
// turned to fit the side the dock sits on, and shown or hidden with the menu trigger.

#include <QDockWidget>
#include <QString>

class QStackedWidget;
class ZAVConfig;

class DockMenu : public QDockWidget
{
    Q_OBJECT

public:
    DockMenu(QString sessionId, QWidget *parent);
    ~DockMenu() override;

    QString getSessionId() const;
    void addMenuWidget(QWidget *menu);
    void clearMenus();
    bool hasMenus() const;
    void restoreVisibility();
    QStackedWidget *getMenuStack() const;

    // Older names of clearMenus, hasMenus and addMenuWidget.
    void clearPages();
    bool hasPages() const;
    void addPage(QWidget *page);

public slots:
    void showTrigger(bool show);
    void slotDockLocationChanged(Qt::DockWidgetArea area);
    void slotVisibilityChanged(bool visible);
    void slotTopLevelChanged(bool floating);
    void slotRaise(bool raise);

private:
    QStackedWidget *mMenuStack = nullptr;
    QString mSessionId;
    ZAVConfig *mSettings = nullptr;
};
