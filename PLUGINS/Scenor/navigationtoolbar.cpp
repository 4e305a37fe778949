/*
 * Builds a tool bar with a menu button, a direct-input line and an Enter action, and keeps two
 * window-wide scanner shortcuts beside them. Text typed into the line or picked from the completer
 * ends up upper-cased in the line's MenuNumber property, and a completer pick then fires Enter as
 * well. The shortcuts take their keys from the settings and act on whichever widget has the focus.
 * Function keys of a display are added to the same bar from outside, and several methods take them
 * out again, differing in which actions stay and whether the removed ones are deleted.
 */
#include "navigationtoolbar.h"

#include "abstractinputhandler.h"
#include "duravo.h"
#include "scenor.h"
#include "zavcompleter.h"
#include "zavcompleterlineedit.h"
#include "zavconfig.h"
#include "zavpixmap.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QRegExpValidator>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace {

// Accepts only non-empty text made of the allowed characters; a refused keystroke beeps.
class AllowedCharsValidator : public QRegExpValidator
{
public:
    // The characters become one class that must match the whole text. QRegExp::escape() leaves the
    // minus sign alone, so it is escaped separately; otherwise "A-C" would mean the range A to C.
    // As written, "A-C" gives [A\-C]+, which accepts A, C and the minus sign but refuses B.
    AllowedCharsValidator(const QString &chars, QObject *parent)
        : QRegExpValidator(QRegExp(QStringLiteral("[") + QRegExp::escape(chars).replace(QLatin1Char('-'), QStringLiteral("\\-"))
                                   + QStringLiteral("]+")),
                           parent)
    {
    }

    State validate(QString &input, int &pos) const override
    {
        // Empty text comes back as Intermediate, not Invalid, so clearing the line neither beeps
        // nor is refused.
        const State state = QRegExpValidator::validate(input, pos);
        if (state == Invalid)
            Duravo::beep(Duravo::Default);
        return state;
    }
};

} // namespace

// The plain pointers refer to objects that the tool bar owns through the Qt parent chain, so
// nothing here deletes them. The QPointer members watch objects that can go away earlier and turn
// null when that happens.
class NavigationToolBar::Private
{
public:
    ZAVCompleterLineEdit *directLine = nullptr;
    // The action that addWidget() returned for the container. A widget inside a QToolBar has to be
    // shown and hidden through this action, not through the widget itself.
    QAction *directLineAction = nullptr;
    QAction *enterAction = nullptr;
    QToolButton *menuButton = nullptr;
    QAction *menuButtonAction = nullptr;
    // The last background state set, so that setRedBackground() can skip a call that changes
    // nothing.
    bool red = false;
    ZAVCompleter *completer = nullptr;
    QPointer<QValidator> validator;
    QShortcut *fieldExit = nullptr;
    QShortcut *barcodeStart = nullptr;
    // The widget that had the focus before Alt+D, kept so that a second Alt+D can go back to it.
    QPointer<QWidget> previousFocus;
};

// The order of the addWidget() and addAction() calls is the order in the bar: menu button, direct
// line, Enter. Display actions added later follow behind these three.
NavigationToolBar::NavigationToolBar(const QString &startType, QWidget *parent)
    : QToolBar(parent)
    , d(std::make_unique<Private>())
{
    setWindowTitle(tr("PGM2893"));
    toggleViewAction()->setText(tr("PGM2893"));
    setObjectName(QStringLiteral("navigationToolBar"));

    auto *container = new QWidget(this);
    d->directLine = new ZAVCompleterLineEdit(container);
    d->directLine->setObjectName(QStringLiteral("mDirectLine"));
    connect(d->directLine, &QLineEdit::textChanged, this, &NavigationToolBar::directLineChanged);

    auto *altD = new QShortcut(QKeySequence(QStringLiteral("ALT+D")), this);
    // With the window context the shortcut works wherever the focus is in the window, not just
    // inside the tool bar.
    altD->setContext(Qt::WindowShortcut);
    connect(altD, &QShortcut::activated, this, &NavigationToolBar::directLineShortcutActivated);

    // The parent is the tool bar and not the line edit, because QLineEdit deletes a replaced
    // completer that is its own child, and setCompleterModel() detaches this one for a while.
    d->completer = new ZAVCompleter(this);
    // This connection has to come before the one that fires Enter further down. Slots run in the
    // order they were connected, so MenuNumber already holds the picked number when Enter is
    // triggered.
    connect(d->completer, &ZAVCompleter::menuNrActivated, this, &NavigationToolBar::directLineChanged);

    auto *layout = new QHBoxLayout();
    auto *pixmap = new ZAVPixmap(container);
    pixmap->setObjectName(QStringLiteral("mDirectPixmap"));
    pixmap->setMaximumWidth(50);
    pixmap->setScaled(false);
    // The folder picture is the installation's own: shown at once, never asked of the host.
    pixmap->slotSetPixmap(GetDuravo()->createPixmap(QStringLiteral("MenuIcon_Folder.png"), QString()));
    pixmap->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    pixmap->setAlignment(Qt::AlignCenter);
    layout->addWidget(pixmap, 0);
    layout->addWidget(d->directLine, 0);

    // Minimum and maximum get the same value, which fixes the width: 200 pixels for "KRT", where
    // the placeholder is longer, and 90 for the other start types.
    const int width = startType == QLatin1String("KRT") ? 200 : 90;
    container->setMinimumWidth(width);
    container->setMaximumWidth(width);
    d->directLine->setPlaceholderText(startType == QLatin1String("KRT") ? tr("PGM3792") + QStringLiteral(": Alt+D")
                                                                         : QStringLiteral("Alt+D"));
    setFloatable(false);

    d->menuButton = new QToolButton(this);
    d->menuButton->setText(tr("SFT0058"));
    d->menuButton->setIcon(GetDuravo()->createIcon(QStringLiteral("showmenu.png"), QString()));
    d->menuButton->setPopupMode(QToolButton::InstantPopup);
    d->menuButtonAction = addWidget(d->menuButton);
    // The button stays hidden until setApplicationMenu() supplies a menu, since it would have
    // nothing to open.
    d->menuButtonAction->setVisible(false);

    layout->setContentsMargins(5, 5, 5, 5);
    container->setLayout(layout);
    d->directLineAction = addWidget(container);
    d->directLineAction->setVisible(true);
    container->show();

    d->enterAction = new QAction(QIcon(GetDuravo()->checkImagePath(QStringLiteral("ZAVAction_Enter.png"), QString())),
                                 tr("PGM2894"), nullptr);
    d->enterAction->setParent(this);
    d->enterAction->setObjectName(QStringLiteral("enterAction"));
    // Return is the key of the main block and Enter the one of the number pad; Qt treats them as
    // two keys, so both are listed.
    d->enterAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    d->enterAction->setProperty("buttonType", 1);
    addAction(d->enterAction);
    QAction *enter = d->enterAction;
    // The action itself is the context object, so the connection ends when the action is
    // destroyed.
    connect(d->completer, &ZAVCompleter::menuNrActivated, enter, [enter]() { emit enter->triggered(false); });

    d->barcodeStart = new QShortcut(this);
    d->barcodeStart->setObjectName(QStringLiteral("mBarcodeStartShortCut"));
    connect(d->barcodeStart, &QShortcut::activated, this, &NavigationToolBar::barcodeStartTriggered);
    d->fieldExit = new QShortcut(this);
    d->fieldExit->setObjectName(QStringLiteral("mFieldExitShortCut"));
    connect(d->fieldExit, &QShortcut::activated, this, &NavigationToolBar::fieldExitTriggered);

    // Both shortcuts must exist by now, because this call sets their keys.
    readScannerShortcuts();

    // The toggle action is disabled and hidden so that the user can't switch the bar off from a
    // context menu.
    toggleViewAction()->setEnabled(false);
    toggleViewAction()->setVisible(false);
}

NavigationToolBar::~NavigationToolBar() = default;

// Hexadecimal text is first offered to convertHexToCrtlNotation(); if that declines, the digits
// after "0x" are used as a Qt key code. For "0x41" that fallback parses "41" to 65, which is
// Qt::Key_A. Digits that don't parse give an empty sequence, and thus a shortcut that never fires.
QKeySequence NavigationToolBar::keyFromText(const QString &text)
{
    if (text.startsWith(QLatin1String("0x"))) {
        QString notation;
        if (GetDuravo()->convertHexToCrtlNotation(text, notation))
            return QKeySequence::fromString(notation, QKeySequence::PortableText);
        bool ok = false;
        const int code = text.mid(2).toInt(&ok, 16);
        return ok ? QKeySequence(code) : QKeySequence();
    }
    return QKeySequence::fromString(text, QKeySequence::NativeText);
}

void NavigationToolBar::readScannerShortcuts()
{
    readScannerShortcuts(Scenor::instanceConfig());
}

// Can be called again at any time after construction to take over changed settings. With null
// settings each lookup yields its fallback, so FieldExit is 0 and both shortcuts end up without a
// key.
void NavigationToolBar::readScannerShortcuts(ZAVConfig *settings)
{
    auto value = [settings](const QString &key, const QVariant &fallback) {
        return settings ? settings->valueDefault(key, fallback) : fallback;
    };
    // The shortcuts are active only when FieldExit is -1. Any other value, including the default
    // 0, clears both keys and skips the character settings.
    if (value(QStringLiteral("Misc/LineEdit/FieldExit"), 0).toInt() != -1) {
        d->fieldExit->setKey(QKeySequence());
        d->barcodeStart->setKey(QKeySequence());
        return;
    }
    QString fieldExit = value(QStringLiteral("Misc/LineEdit/FieldExitChar"), QString()).toString();
    // The German key name is accepted in any letter case: "STRG+M" becomes "Ctrl+M" before it is
    // parsed.
    fieldExit.replace(QStringLiteral("strg"), QStringLiteral("Ctrl"), Qt::CaseInsensitive);
    if (!fieldExit.isEmpty())
        d->fieldExit->setKey(keyFromText(fieldExit));
    QString barcodeStart = value(QStringLiteral("Misc/LineEdit/BarcodeStart"), QString()).toString();
    barcodeStart.replace(QStringLiteral("strg"), QStringLiteral("Ctrl"), Qt::CaseInsensitive);
    d->barcodeStart->setKey(barcodeStart.isEmpty() ? QKeySequence() : keyFromText(barcodeStart));
}

// Works as a toggle: the first press remembers the focused widget and moves to the line, the next
// one goes back. If the user clicked into the line, nothing is remembered and the focus stays
// there.
void NavigationToolBar::directLineShortcutActivated()
{
    QWidget *focus = QApplication::focusWidget();
    // The remembered widget may have been deleted in the meantime; the QPointer is then null and
    // the jump back is skipped.
    if (d->previousFocus && focus == d->directLine) {
        d->previousFocus->setFocus(Qt::OtherFocusReason);
        d->previousFocus.clear();
        return;
    }
    if (focus != d->directLine)
        d->previousFocus = focus;
    else
        d->previousFocus.clear();
    d->directLine->setFocus(Qt::OtherFocusReason);
}

// The shortcut catches the key for the whole window, so it is passed on to the focused widget by
// hand. A widget that isn't an AbstractInputHandler, or no focus at all, makes the cast null and
// nothing happens.
void NavigationToolBar::fieldExitTriggered()
{
    if (auto *handler = dynamic_cast<AbstractInputHandler *>(QApplication::focusWidget()))
        handler->inputStopped();
}

void NavigationToolBar::barcodeStartTriggered()
{
    if (auto *handler = dynamic_cast<AbstractInputHandler *>(QApplication::focusWidget()))
        handler->inputStarted();
}

// Only the property is upper-cased, the visible text stays as typed: "ab12" is shown while
// MenuNumber holds "AB12".
void NavigationToolBar::directLineChanged(QString text)
{
    d->directLine->setProperty("MenuNumber", text.toUpper());
}

void NavigationToolBar::applyAllowedCharsToDirectLineEdit(QString allowedChars)
{
    // The line must let go of the old validator before that one is scheduled for deletion.
    d->directLine->setValidator(nullptr);
    if (d->validator)
        d->validator->deleteLater();
    d->validator.clear();
    // Empty means no restriction. It can't go through the validator, because an empty character
    // class is not a usable pattern.
    if (allowedChars.isEmpty())
        return;
    d->validator = new AllowedCharsValidator(allowedChars, this);
    d->directLine->setValidator(d->validator);
}

// The completer is detached while its source model changes and comes back 500 ms later, so typing
// in between offers no completions. The timer is bound to the tool bar and does not fire once the
// bar is gone.
void NavigationToolBar::setCompleterModel(QAbstractItemModel *model)
{
    d->directLine->setCompleter(nullptr);
    d->completer->setSourceModel(model);
    QTimer::singleShot(500, this, &NavigationToolBar::setDirectLineCompleter);
}

void NavigationToolBar::setDirectLineCompleter()
{
    d->directLine->setCompleter(d->completer);
}

// A null menu hides the button again. The AddMenusToApplicationMenu property always mirrors
// whether a menu is set.
void NavigationToolBar::setApplicationMenu(QMenu *menu)
{
    d->menuButton->setMenu(menu);
    d->menuButtonAction->setVisible(menu != nullptr);
    setProperty("AddMenusToApplicationMenu", menu != nullptr);
}

void NavigationToolBar::setDirectLineVisible(bool visible)
{
    d->directLineAction->setVisible(visible);
}

void NavigationToolBar::installDirectLineEventFilter(QObject *filter)
{
    if (!filter)
        return;
    // Removing first keeps the filter installed once however often this is called. As the last one
    // installed, it sees events before the older filters.
    d->directLine->removeEventFilter(filter);
    d->directLine->installEventFilter(filter);
}

QAction *NavigationToolBar::getEnterAction() const
{
    return d->enterAction;
}

void NavigationToolBar::setRedBackground(bool red)
{
    if (red == d->red)
        return;
    d->red = red;
    // The rule has no selector, so it colours the child widgets as well; an empty style sheet
    // removes it again.
    setStyleSheet(red ? QStringLiteral("background-color:red;") : QString());
}

bool NavigationToolBar::isRedBackground() const
{
    return d->red;
}

// A changed text emits textChanged, so directLineChanged() updates MenuNumber here too.
void NavigationToolBar::setDirectLineText(const QString &text)
{
    if (d->directLine)
        d->directLine->setText(text);
}

// Read-only stops the user's typing, while setDirectLineText() still works.
void NavigationToolBar::setDirectLineReadOnly(bool readOnly)
{
    if (d->directLine)
        d->directLine->setReadOnly(readOnly);
}

// A disabled action also ignores its Return and Enter shortcuts.
void NavigationToolBar::setEnterActionDisabled(bool disabled)
{
    d->enterAction->setEnabled(!disabled);
}

// Takes out the actions that have no place of their own in the bar and leaves them alive for the
// caller. "F3" stays because of its name, while "F5" is taken unless its ShowInToolBar property is
// true.
QList<QAction *> NavigationToolBar::takeNonToolBarActions()
{
    static const QStringList kept{QStringLiteral("showDisplayControlDialog"), QStringLiteral("F1"), QStringLiteral("F3"),
                                  QStringLiteral("F6")};
    QList<QAction *> taken;
    const QList<QAction *> all = actions();
    for (QAction *action : all) {
        if (action == d->directLineAction || action == d->menuButtonAction || action == d->enterAction
            || kept.contains(action->objectName()) || action->property("ShowInToolBar").toBool())
            continue;
        removeAction(action);
        taken << action;
    }
    return taken;
}

// Stricter than takeNonToolBarActions(): F1, F3, F6 and actions marked ShowInToolBar go as well.
// Deletion is deferred, so an action whose triggered() signal is still being handled survives
// until control returns to the event loop.
void NavigationToolBar::clearDisplayActions()
{
    const QList<QAction *> all = actions();
    for (QAction *action : all) {
        if (action == d->directLineAction || action == d->enterAction || action == d->menuButtonAction
            || action->objectName() == QLatin1String("showDisplayControlDialog"))
            continue;
        removeAction(action);
        action->deleteLater();
    }
}

// Chooses the same actions as clearDisplayActions() but hands them over alive instead of deleting
// them.
QList<QAction *> NavigationToolBar::removeFunctionKeyActions()
{
    QList<QAction *> removed;
    const QList<QAction *> all = actions();
    for (QAction *action : all) {
        if (action == d->directLineAction || action == d->enterAction || action == d->menuButtonAction
            || action->objectName() == QLatin1String("showDisplayControlDialog"))
            continue;
        removeAction(action);
        removed << action;
    }
    return removed;
}

// Unlike removeFunctionKeyActions(), this leaves F1, F3, F6 and the ShowInToolBar actions in the
// bar.
QList<QAction *> NavigationToolBar::takeFunctionKeyActions()
{
    return takeNonToolBarActions();
}

void NavigationToolBar::setErrorHighlight(bool on)
{
    setRedBackground(on);
}

ZAVCompleterLineEdit *NavigationToolBar::getDirectLine() const { return d->directLine; }

QWidget *NavigationToolBar::getDirectLineWidget() const
{
    return getDirectLine();
}
QShortcut *NavigationToolBar::getFieldExitShortcut() const { return d->fieldExit; }
QShortcut *NavigationToolBar::getBarcodeStartShortcut() const { return d->barcodeStart; }
QAction *NavigationToolBar::getDirectLineAction() const { return d->directLineAction; }
QAction *NavigationToolBar::getMenuButtonAction() const { return d->menuButtonAction; }

void NavigationToolBar::changeEvent(QEvent *event)
{
    QToolBar::changeEvent(event);
    // Texts fetched with tr() don't follow a language change by themselves, so they are set again
    // here.
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("PGM2893"));
        toggleViewAction()->setText(tr("PGM2893"));
        d->enterAction->setText(tr("PGM2894"));
    }
}

