#pragma once
// The dock that shows a session's menu. This form is the empty dock with its pages; the menu
// and tree pages come with the menu views.

#include <QDockWidget>
#include <QList>
#include <QPointer>
#include <QString>

class DockMenu : public QDockWidget
{
    Q_OBJECT

public:
    DockMenu(QString sessionId, QWidget *parent);
    ~DockMenu() override;

    QString getSessionId() const;
    void clearPages();
    bool hasPages() const;
    void addPage(QWidget *page);

private:
    QString mSessionId;
    QList<QPointer<QWidget>> mPages;
};
