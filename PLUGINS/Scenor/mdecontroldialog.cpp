/*
 * Shows actions as a scrollable column of large buttons in an application-modal window, for those
 * that do not stay on the tool bar. Each enabled action added gets a button here and, given a
 * shortcut parent, a key on that widget that triggers it while this window is hidden. Buttons,
 * actions and shortcuts are tracked in guarded lists, as their objects can be deleted elsewhere.
 * To refill the window, call clearButtons(), then addActions(), and updateLayout() last, so that
 * the spacer ends up below the buttons.
 */
#include "mdecontroldialog.h"

#include "duravo.h"
#include "zavaction.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QScrollArea>
#include <QShortcut>
#include <QSpacerItem>
#include <QToolButton>

namespace {

// True for four fixed object names or for an action whose dynamic property ShowInToolBar is true;
// a property that was never set reads as false.
bool staysOnToolBar(const QAction *action)
{
    static const QStringList names{QStringLiteral("showDisplayControlDialog"), QStringLiteral("F1"),
                                   QStringLiteral("F3"), QStringLiteral("F6")};
    return names.contains(action->objectName()) || action->property("ShowInToolBar").toBool();
}

void shapeButton(QToolButton *button)
{
    button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // Equal minimum and maximum fix the height at 40, so the expanding policy acts on the width
    // alone.
    button->setMinimumHeight(40);
    button->setMaximumHeight(40);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(32, 32));
}

} // namespace

// CustomizeWindowHint turns off the default title bar buttons and WindowTitleHint brings back the
// bare title bar, so the window is left through its own close button or an action.
MDEControlDialog::MDEControlDialog(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("MDEControlDialog"));
    setWindowTitle(QStringLiteral(" "));
    setWindowModality(Qt::ApplicationModal);

    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scrollArea = new QScrollArea(this);
    scrollArea->setWidgetResizable(true);
    outer->addWidget(scrollArea, 0, 0);
    mContent = new QWidget();
    mButtonGrid = new QGridLayout(mContent);
    mButtonGrid->setContentsMargins(5, 5, 5, 5);
    mButtonGrid->setSpacing(5);
    // The scroll area takes ownership of mContent, which was created without a parent.
    scrollArea->setWidget(mContent);

    mSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);

    mCloseButton = new QToolButton(mContent);
    mCloseButton->setObjectName(QStringLiteral("closeButton"));
    mCloseButton->setText(tr("PGM0612"));
    // Must follow setText(), which replaces a button's shortcut with the mnemonic of the text. A
    // plain QWidget does not close on Escape by itself.
    mCloseButton->setShortcut(Qt::Key_Escape);
    mCloseButton->setIcon(GetDuravo()->createIcon(QStringLiteral("ZAVAction_F6.png"), QString()));
    shapeButton(mCloseButton);
    mButtonGrid->addWidget(mCloseButton, 0, 0);
    connect(mCloseButton, &QToolButton::clicked, this, &QWidget::hide);
}

MDEControlDialog::~MDEControlDialog()
{
    close();
    clearActionButtons();
    // A layout deletes the items it still holds, so the spacer has to be out of the grid before it
    // is deleted here.
    mButtonGrid->removeItem(mSpacer);
    delete mSpacer;
    mCloseButton->deleteLater();
}

// Hides QWidget::show(), which is not virtual: a call through a QWidget pointer skips the placing.
// With the active window at (100, 50) this one opens at (250, 100).
void MDEControlDialog::show()
{
    // The window opens beside the active window; without one there is nothing to place it by.
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return;
    resize(240, 320);
    move(active->geometry().topLeft() + QPoint(150, 50));
    QWidget::show();
}

void MDEControlDialog::addActionButton(QAction *action, QWidget *shortcutParent)
{
    if (!action || staysOnToolBar(action))
        return;
    if (!action->isEnabled()) {
        // The keys of a disabled action stay with the display. A hidden action's keys are
        // shortcuts on its parent widget, which it hands out itself.
        auto *zavAction = qobject_cast<ZAVAction *>(action);
        if (zavAction && shortcutParent) {
            const QList<QShortcut *> shortcuts = zavAction->getShortcuts();
            // The new parent also becomes the owner. These shortcuts are not entered in
            // mShortcuts, so clearActionButtons() leaves them in place.
            for (QShortcut *shortcut : shortcuts)
                shortcut->setParent(shortcutParent);
        }
        return;
    }
    // A second entry would also mean a second QShortcut for the same key, and Qt then reports the
    // key as ambiguous instead of activating either.
    for (const QPointer<QAction> &known : qAsConst(mActions)) {
        if (known == action)
            return;
    }
    auto *button = new QToolButton(mContent);
    button->setDefaultAction(action);
    shapeButton(button);
    // The close button holds row 0, so the first action goes to row 1 and the next to row 2. The
    // row count does not shrink when buttons are removed.
    mButtonGrid->addWidget(button, mButtonGrid->rowCount(), 0);
    // The window blocks the rest of the program while it is open, so it goes away once an action
    // is chosen.
    connect(action, &QAction::triggered, this, &QWidget::hide);
    mButtons.append(button);
    mActions.append(action);
    if (shortcutParent) {
        auto *shortcut = new QShortcut(action->shortcut(), shortcutParent);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, action, &QAction::trigger);
        mShortcuts.append(shortcut);
    }
}

void MDEControlDialog::addActionButtons(const QList<QAction *> &actions, QWidget *shortcutParent)
{
    for (QAction *action : actions) {
        if (action)
            addActionButton(action, shortcutParent);
    }
}

void MDEControlDialog::clearActionButtons()
{
    while (!mButtons.isEmpty()) {
        QPointer<QToolButton> button = mButtons.takeFirst();
        if (!button)
            continue;
        QAction *action = button->defaultAction();
        // Runs backwards so that a removal does not shift entries still to be visited; entries
        // whose action has been deleted go as well.
        for (int i = mActions.size() - 1; i >= 0; --i) {
            if (mActions.at(i) == action || !mActions.at(i))
                mActions.removeAt(i);
        }
        // Without this, an action no longer listed would still hide the window whenever it is
        // triggered.
        if (action)
            disconnect(action, &QAction::triggered, this, &QWidget::hide);
        mButtonGrid->removeWidget(button);
        button->hide();
        // Deletion waits for the event loop, so a clear started from this button's own click does
        // not destroy it while its signal is being delivered.
        button->deleteLater();
    }
    mActions.clear();
    // A shortcut already deleted with its parent widget reads as null here, and deleting null does
    // nothing.
    while (!mShortcuts.isEmpty())
        delete mShortcuts.takeFirst().data();
    mButtonGrid->removeItem(mSpacer);
}

// Taking the spacer out first keeps it from being in the grid twice. With the close button and two
// actions in rows 0 to 2 it goes to row 3; a button added later would land below it.
void MDEControlDialog::moveSpacerToEnd()
{
    mButtonGrid->removeItem(mSpacer);
    mButtonGrid->addItem(mSpacer, mButtonGrid->rowCount(), 0, 1, 1);
}

bool MDEControlDialog::hasActions() const
{
    return !mActions.isEmpty();
}

QList<QToolButton *> MDEControlDialog::getButtons() const
{
    QList<QToolButton *> list;
    for (const QPointer<QToolButton> &button : mButtons) {
        if (button)
            list << button.data();
    }
    return list;
}

QToolButton *MDEControlDialog::getCloseButton() const
{
    return mCloseButton;
}

QList<QShortcut *> MDEControlDialog::getShortcuts() const
{
    QList<QShortcut *> list;
    for (const QPointer<QShortcut> &shortcut : mShortcuts) {
        if (shortcut)
            list << shortcut.data();
    }
    return list;
}

// The keys go to the parent widget; without a parent the buttons are made but no shortcuts.
void MDEControlDialog::addActions(const QList<QAction *> &actions)
{
    addActionButtons(actions, parentWidget());
}

void MDEControlDialog::clearButtons()
{
    clearActionButtons();
}

void MDEControlDialog::updateLayout()
{
    moveSpacerToEnd();
}
