#pragma once
// The display-control window of mobile sessions (start types "MDE" and "ONT"): the display's
// actions as large buttons, one under the other, with a close button on top. Choosing a button
// fires its action and closes the window; the keys of the actions keep working through
// window-wide shortcuts on the display.

#include <QList>
#include <QPointer>
#include <QWidget>

class QAction;
class QGridLayout;
class QShortcut;
class QSpacerItem;
class QToolButton;

class MDEControlDialog : public QWidget
{
    Q_OBJECT

public:
    explicit MDEControlDialog(QWidget *parent);
    ~MDEControlDialog() override;

    void addActionButton(QAction *action, QWidget *shortcutParent);
    void addActionButtons(const QList<QAction *> &actions, QWidget *shortcutParent);
    void clearActionButtons();
    void moveSpacerToEnd();
    bool hasActions() const;
    QList<QToolButton *> getButtons() const;
    QToolButton *getCloseButton() const;
    QList<QShortcut *> getShortcuts() const;

    // Older names: the actions with the parent widget as shortcut parent, clearActionButtons,
    // moveSpacerToEnd.
    void addActions(const QList<QAction *> &actions);
    void clearButtons();
    void updateLayout();

public slots:
    void show();

private:
    QGridLayout *mButtonGrid = nullptr;
    QWidget *mContent = nullptr;
    QSpacerItem *mSpacer = nullptr;
    QToolButton *mCloseButton = nullptr;
    QList<QPointer<QToolButton>> mButtons;
    QList<QPointer<QAction>> mActions;
    QList<QPointer<QShortcut>> mShortcuts;
};
