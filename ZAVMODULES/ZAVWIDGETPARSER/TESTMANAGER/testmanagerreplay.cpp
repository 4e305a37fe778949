// The replay side of the test manager: what the next step of a script is on the shown display,
// the one control that repeats it, the checks and values of the display's fields and tables, the
// trigger of the prepared step, the start of a replay and the hand-over within a sequence.
//
// Nothing here blocks the GUI thread: the trigger's wait for awaited fields, its retry while the
// tables of a display are still replayed and the poll of loading tables are single-shot timers.

#include "testmanager.h"

#include "logmodule.h"
#include "navigationbarinterface.h"
#include "testexecutiondialog.h"
#include "testmanagerrunner.h"
#include "testmanagertoolbar.h"
#include "widgetstorage.h"
#include "zavaction.h"
#include "zavcalendar.h"
#include "zavcheckbox.h"
#include "zavcolorcombobox.h"
#include "zavcommonobject.h"
#include "zavcombobox.h"
#include "zavdataitem.h"
#include "zavdataitemcache.h"
#include "zavdatamodel.h"
#include "zavlineedit.h"
#include "zavpushbutton.h"
#include "zavsubdisplay.h"
#include "zavtableview.h"
#include "zavtabwidget.h"
#include "zavtextbox.h"
#include "zavtreeview.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {

// Markers that executeUserInput hands to performNextAction in place of a recorded action, for a
// refresh while fields are awaited and for the end of the script.
const QString kWaitToken = QStringLiteral("--Wait--");
const QString kExitToken = QStringLiteral("--Exit--");
const QString kExitTarget = QStringLiteral("--EXITSESSION--");
const QString kEnter = QStringLiteral("Enter");
const int kBudgetStep = 5000; // what each refresh takes off a waited field's budget

// The element at path ("/"-separated steps) below base; null when a step is missing.
QDomElement elementAt(QDomElement base, const QString &path)
{
    // Empty steps are dropped, so "/KEY" means KEY directly below base, and an empty path returns
    // base itself.
    const QStringList steps = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &step : steps) {
        if (base.isNull())
            break;
        base = base.firstChildElement(step);
    }
    return base;
}

// A check colour as one rule of the widget's style sheet: an earlier check colour goes, every
// other rule the host gave the widget stays.
void setCheckColour(QWidget *widget, const QString &className, int result)
{
    QString sheet = widget->styleSheet();
    // This has to match, character for character, the rule appended below, such as "QLineEdit
    // {background: #8BFF61; }; ". A further widget class or a colour in lower case would need the
    // pattern changed too, or the old colours would pile up in the sheet.
    static const QRegularExpression earlier(QStringLiteral("Q(ComboBox|CheckBox|LineEdit) \\{background: #[0-9A-F]{6}; \\}; "));
    sheet.remove(earlier);
    // Plain declarations cannot stand beside rules: they become the class's rule.
    if (!sheet.trimmed().isEmpty() && !sheet.contains(QLatin1Char('{')))
        sheet = className + QStringLiteral(" { ") + sheet + QStringLiteral(" } ");
    sheet += className + QStringLiteral(" {background: ") + (result == 1 ? QStringLiteral("#8BFF61") : QStringLiteral("#FF4400"))
        + QStringLiteral("; }; ");
    widget->setStyleSheet(sheet);
}

// Folds any code but 1 and 2 to 0, so callers can read non-zero as a verdict: 1 is coloured as a
// match, 2 as a mismatch.
int checkResult(int result)
{
    return result == 1 || result == 2 ? result : 0;
}

// Null while no window of the application is active; the message boxes and the start dialog then
// have no parent.
QWidget *activeParent()
{
    return QApplication::activeWindow();
}

} // namespace

// State of a running replay, created on first use by replay() and owned by the manager. The two
// flags fieldWaiting and tablePass hold back the trigger, so whatever stops their timers must
// clear them as well.
struct TestManager::Replay
{
    // Until this is set, checkFieldValues keeps the start action disabled outside step mode,
    // except on window displays, where it leaves that action alone.
    bool sessionReady = false;
    int fieldWaitMs = 5000;
    int retryMs = 300;
    int pollMs = 200;

    QTimer triggerTimer; // the automatic step after a display's wait
    QTimer retryTimer;   // a trigger postponed while the tables are replayed or fields awaited
    QTimer waitTimer;    // the wait for awaited fields before the refresh
    QTimer pollTimer;    // the table pass while tables are still loading
    // Set from the start of waitTimer until continueTrigger runs; a trigger arriving in between is
    // postponed and does not start a second wait.
    bool fieldWaiting = false;

    // Stays set across the polls of one pass, from the first table to the last.
    bool tablePass = false;
    // Guarded, because the display can be deleted between two polls; the pointer then reads null
    // and the pass ends.
    QPointer<QWidget> passDisplay;
    // The pointers are used for identity alone and are not dereferenced, so a table deleted during
    // the pass does no harm here.
    QSet<QObject *> passTablesDone;

    // Created at the first start dialog and lent to it; the dialog changes the path, so the next
    // one opens from there.
    QDir *scriptDir = nullptr;

    ~Replay() { delete scriptDir; }
};

// The deletion needs the complete type, which is defined in this file, so it cannot be left to
// code that sees just the declaration.
void TestManager::ReplayDeleter::operator()(Replay *replay) const
{
    delete replay;
}

// Creates the state and connects its timers once. Being const, it can serve const callers, but the
// slots change the manager, hence the cast.
TestManager::Replay &TestManager::replay() const
{
    if (!r) {
        r.reset(new Replay);
        auto *self = const_cast<TestManager *>(this);
        for (QTimer *timer : {&r->triggerTimer, &r->retryTimer, &r->waitTimer, &r->pollTimer})
            timer->setSingleShot(true);
        connect(&r->triggerTimer, &QTimer::timeout, self, &TestManager::triggerTestNextAction);
        connect(&r->retryTimer, &QTimer::timeout, self, &TestManager::triggerTestNextAction);
        connect(&r->waitTimer, &QTimer::timeout, self, [self] { self->continueTrigger(); });
        connect(&r->pollTimer, &QTimer::timeout, self, &TestManager::checkLoadingFinished);
    }
    return *r;
}

// Takes effect at the next checkFieldValues, which is where the start action is switched.
void TestManager::setSessionReady(bool ready)
{
    replay().sessionReady = ready;
}

// Negative times become 0, which still goes through the event loop. A timer already running keeps
// the interval it was started with.
void TestManager::setReplayTimings(int fieldWaitMs, int retryMs, int pollMs)
{
    Replay &p = replay();
    p.fieldWaitMs = std::max(0, fieldWaitMs);
    p.retryMs = std::max(0, retryMs);
    p.pollMs = std::max(0, pollMs);
}

// Asks r directly, so that a mere query does not create the replay state.
bool TestManager::isTablePassRunning() const
{
    return r && r->tablePass;
}

// The poll timer is not counted: loading tables are reported by isTablePassRunning, so a caller
// waiting for quiet has to ask both.
bool TestManager::isTriggerPending() const
{
    return r && (r->triggerTimer.isActive() || r->retryTimer.isActive() || r->waitTimer.isActive());
}

// Waits as long as the record's DisplayWait says: "250" gives 250 ms, while a missing, unreadable
// or negative value keeps 100. Starting again restarts the timer, so repeated calls lead to one
// trigger.
void TestManager::scheduleTrigger()
{
    QString wait;
    bool ok = false;
    int delay = 100;
    if (getUserInputValue(QStringLiteral("DisplayWait"), &wait)) {
        const int recorded = wait.trimmed().toInt(&ok);
        if (ok && recorded >= 0)
            delay = recorded;
    }
    replay().triggerTimer.start(delay);
}

// --- The next step of the script ------------------------------------------------------------------

QString TestManager::executeUserInput(QString &action)
{
    // Finds the next step by fixed precedence: awaited fields, end of script, Control, function
    // keys, tab pages, record buttons, then Enter. The target is returned and its kind goes into
    // action. Awaited fields come first, so the script cannot move on before they are settled;
    // IN05 becomes the key F5 in performNextAction.
    if (!getFieldWaitTable().isEmpty()) {
        action = kWaitToken;
        return QStringLiteral("IN05");
    }
    const QDomElement root = getScriptRoot();
    QDomElement record = root.firstChildElement(userInputName(getCurrentInputNumber()));
    QDomElement data = record.firstChildElement(QStringLiteral("DataIn"));
    QDomElement control = record.firstChildElement(QStringLiteral("Control"));
    // A record with neither part marks the end of the script. With a Restart element the replay
    // goes back to record 1, and if that has neither part as well, the exit markers are returned,
    // so an empty script cannot loop here.
    if (data.isNull() && control.isNull()) {
        if (!root.firstChildElement(QStringLiteral("Restart")).isNull()) {
            setCurrentInputNumber(1);
            record = root.firstChildElement(userInputName(1));
            data = record.firstChildElement(QStringLiteral("DataIn"));
            control = record.firstChildElement(QStringLiteral("Control"));
        }
        if (data.isNull() && control.isNull()) {
            action = kExitToken;
            return kExitTarget;
        }
    }
    // A Stop in the record turns AutoMessageMode into StepMode, while plain AutoMode runs through
    // it.
    if (!record.firstChildElement(QStringLiteral("Stop")).isNull() && getState() == AutoMessageMode)
        setState(StepMode);

    // A function call or a menu number decides the step at once. A Control with neither falls
    // through to the data, or to Enter if there is none.
    if (!control.isNull()) {
        if (control.attribute(QStringLiteral("type")) == QLatin1String("FunctionCall")) {
            action = QStringLiteral("Selection");
            return control.attribute(QStringLiteral("fld"));
        }
        const QString menu = control.attribute(QStringLiteral("mnu"));
        if (!menu.isEmpty()) {
            action = QStringLiteral("Menu");
            return menu;
        }
    }
    if (data.isNull()) {
        action = kEnter;
        return kEnter;
    }
    // Takes the part after the last bar: "DSP01|FMT1" gives "FMT1", and a name without a bar is
    // used whole.
    const QString format = record.attribute(QStringLiteral("display")).split(QLatin1Char('|')).last();

    for (const QString &key : getFunctionKeys()) {
        const QDomElement marked = elementAt(data, format + QLatin1Char('/') + key);
        if (!marked.isNull() && marked.text() == QLatin1String("1")) {
            action = QStringLiteral("Selection");
            return key;
        }
    }

    QWidget *display = getCurrentDisplay();
    if (display) {
        // A recorded page differing from the shown one is a step of its own. Recorded pages count
        // from 1 and currentIndex from 0, so "3" is compared as 2; if page 3 is already shown, the
        // search goes on to the buttons.
        for (ZAVTabWidget *tabs : display->findChildren<ZAVTabWidget *>()) {
            const QDomElement page = elementAt(data, tabs->getReturnFormatName() + QLatin1Char('/') + tabs->getReturnFieldName());
            if (page.isNull() || tabs->getReturnFieldName().isEmpty())
                continue;
            const QString recorded = page.text();
            bool ok = false;
            int index = recorded.toInt(&ok, 10);
            if (!ok)
                index = 0;
            if (index - 1 != tabs->currentIndex()) {
                action = QStringLiteral("Tab");
                return QStringLiteral("Tab:") + tabs->objectName() + QLatin1Char(':') + recorded;
            }
        }

        const QList<ZAVAction *> actions = display->findChildren<ZAVAction *>();
        QHash<QString, QString> selections;
        if (!display->findChildren<ZAVTreeView *>().isEmpty() && getRecordSelections(&selections)) {
            // A hash has no dependable order, so the keys are sorted to make the same selection
            // decide the button in each run.
            QStringList keys = selections.keys();
            std::sort(keys.begin(), keys.end());
            const QString code = selections.value(keys.first());
            for (ZAVAction *button : actions) {
                if (button->getButtonType() == ZAVPushButtonHelp::OB && button->getButtonValue() == code) {
                    action = QStringLiteral("Button-Record");
                    return button->objectName();
                }
            }
        }

        // Without a match from a tree, a record button is taken if its return field holds its
        // value in some row of its format. The first button that fits wins.
        for (ZAVAction *button : actions) {
            const QString field = button->getReturnFieldName();
            const QString buttonFormat = button->getReturnFormatName();
            if (button->getButtonType() != ZAVPushButtonHelp::OB || field.isEmpty() || buttonFormat.isEmpty())
                continue;
            const QDomElement rows = data.firstChildElement(buttonFormat);
            for (QDomElement row = rows.firstChildElement(); !row.isNull(); row = row.nextSiblingElement()) {
                const QDomElement value = row.firstChildElement(field);
                if (!value.isNull() && value.text() == button->getButtonValue()) {
                    action = QStringLiteral("Button-Record");
                    return button->objectName();
                }
            }
        }
    }
    // Nothing in the record points to a particular control, so Enter sends the display.
    action = kEnter;
    return kEnter;
}

bool TestManager::recordedFieldValue(const QString &fieldName, QString &value) const
{
    // The recorded value with the clipboard's entries put in (substrings, system values, check digits).
    return getReplayFieldValue(fieldName, value);
}

// --- The prepared control ---------------------------------------------------------------------------

QString TestManager::performNextAction(bool initial)
{
    // With initial set, no step is looked up and the controls are handed back to the user.
    // Otherwise the step's control is searched in the docks, the display and the navigation bars,
    // the rest is mostly disabled, and the find is stored for continueTrigger. A later match
    // replaces an earlier one, so a control in the display goes before a dock action.
    setNextActionObject(nullptr);
    QObject *next = nullptr;
    QString target;
    QString token;
    if (!initial)
        target = executeUserInput(token);

    QString keyName;
    // "IN05" becomes "F5" and "IN12" becomes "F12". The replacement of "IN0" has to come first, or
    // the leading zero would survive as "F05".
    if (target.left(2) == QLatin1String("IN"))
        keyName = QString(target).replace(QStringLiteral("IN0"), QStringLiteral("F")).replace(QStringLiteral("IN"), QStringLiteral("F"));

    QWidget *display = getCurrentDisplay();
    WidgetStorage *window = getCurrentWindow();

    if (token == QLatin1String("Tab") && display) {
        // A target such as "Tab:pages:3" is taken apart into the widget's name and the page, which
        // is kept on the widget, still counted from 1, until the trigger switches to it.
        const QStringList parts = target.split(QLatin1Char(':'));
        for (ZAVTabWidget *tabs : display->findChildren<ZAVTabWidget *>()) {
            if (tabs->objectName() == parts.value(1)) {
                tabs->setProperty("TestManager_NextTab", parts.value(2).toInt());
                next = tabs;
            }
        }
    }

    if (window) {
        for (const QPointer<QDockWidget> &dock : *window->getPtrDockWidgets()) {
            // The window keeps guarded pointers, so a dock deleted meanwhile shows up as null.
            if (!dock)
                continue;
            for (ZAVAction *action : dock->findChildren<ZAVAction *>()) {
                action->setEnabled(initial);
                if (!initial && action->objectName() == target) {
                    action->setEnabled(true);
                    next = action;
                }
            }
        }
    }

    if (display) {
        for (ZAVAction *action : display->findChildren<ZAVAction *>()) {
            action->setEnabled(initial);
            if (initial)
                continue;
            const QString name = action->objectName();
            // A menu number is sent through the Enter action, so an action that happens to bear
            // the same name must not be taken for it.
            if ((!keyName.isEmpty() && keyName == name) || (name == target && token != QLatin1String("Menu"))) {
                action->setEnabled(true);
                next = action;
            }
        }
        for (ZAVPushButton *button : display->findChildren<ZAVPushButton *>()) {
            if (initial) {
                // A reset hands the display back to the user: every button can be pressed.
                button->setEnabled(true);
                continue;
            }
            // A push button is recognised by its name or by its field: if the value recorded for
            // the field in "fld" equals the button's own value, that button was the one pressed.
            const QString name = button->objectName();
            QString recorded;
            if (name == keyName || name == target) {
                next = button;
            } else if (recordedFieldValue(button->property("fld").toString(), recorded)
                       && button->getButtonValue() == recorded) {
                next = button;
            } else {
                button->setEnabled(false);
            }
        }
    }

    NavigationBarInterface *lastBar = nullptr;
    if (window) {
        for (const QPointer<QToolBar> &bar : *window->getPtrToolBars()) {
            auto *navigation = dynamic_cast<NavigationBarInterface *>(bar.data());
            if (!navigation)
                continue;
            lastBar = navigation;
            if (initial) {
                navigation->setDirectLineText(QString());
                navigation->setDirectLineReadOnly(false);
                navigation->setEnterActionDisabled(false);
                continue;
            }
            // The line shows the user what comes next, for instance "IN05 - Wait" during a
            // refresh, and is read-only so that typing cannot change the step.
            navigation->setDirectLineText(token == kWaitToken ? target + QStringLiteral(" - Wait") : target);
            navigation->setDirectLineReadOnly(true);
            navigation->setEnterActionDisabled(false);
            QAction *enter = navigation->getEnterAction();
            // Enter stands in when no control was found, but just for these kinds of step. A wait,
            // an exit or a tab without its control leaves next null, and the trigger then does
            // nothing.
            if (!next && enter
                && (token == QLatin1String("Menu") || token == kEnter || token == QLatin1String("Selection"))) {
                next = enter;
                // The action itself cannot tell which menu is meant, so the number travels with it
                // as a property.
                if (token == QLatin1String("Menu"))
                    enter->setProperty("MenuNumber", target);
            }
            // If another control repeats the step, Enter is blocked, so the user cannot send the
            // display past it.
            if (next && token != QLatin1String("Menu") && next->objectName() != QLatin1String("enterAction"))
                navigation->setEnterActionDisabled(true);
        }
    }
    setNextActionObject(next);

    // The focus goes to the step's widget if it is one. An action is no widget, so the direct line
    // of a main menu started as "KRT" or else the display takes it. The focus is not set here but
    // noted in the window's storage, with the flag that marks it as changed.
    if (window) {
        QWidget *focus = nullptr;
        auto *sub = qobject_cast<ZAVSubDisplay *>(display);
        if (next && next->isWidgetType())
            focus = static_cast<QWidget *>(next);
        else if (sub && sub->testHeaderFlag(ZAVSubDisplay::MainMenuFlag) && getStartType() == QLatin1String("KRT") && lastBar)
            focus = lastBar->getDirectLineWidget();
        if (!focus)
            focus = display;
        window->setFocusWidget(focus);
        window->setFocusReason(Qt::MouseFocusReason);
        window->getChangedStates() |= WidgetStorage::FocusWidget;
    }
    return token;
}

// --- The trigger ------------------------------------------------------------------------------------

void TestManager::triggerTestNextAction()
{
    // Entry point for the timers and for direct calls. It either postpones itself, starts the wait
    // for awaited fields or goes straight on to continueTrigger.
    Replay &p = replay();
    // A direct call may come before the scheduled one; without this stop the step would be
    // triggered a second time.
    p.triggerTimer.stop();
    // The tables of the display are still replayed, or the fields are still waited for.
    if (p.tablePass || p.fieldWaiting) {
        p.retryTimer.start(p.retryMs);
        return;
    }
    p.retryTimer.stop();
    const int mode = getState();
    const bool automatic = mode == AutoMode || mode == AutoMessageMode;
    QHash<QString, int> &waits = getFieldWaitTable();
    // Awaited fields hold up the automatic modes alone; in step mode the prepared control is
    // triggered at once.
    if (automatic && !waits.isEmpty()) {
        // The budget falls by the constant and not by fieldWaitMs, so a shortened wait costs as
        // much as a full one: 12000 goes to 7000, 2000 and then -3000.
        for (auto it = waits.begin(); it != waits.end(); ++it)
            it.value() -= kBudgetStep;
        p.fieldWaiting = true;
        p.waitTimer.start(p.fieldWaitMs);
        return;
    }
    continueTrigger();
}

void TestManager::continueTrigger()
{
    // Reached directly from the trigger or, with fieldWaiting set, when waitTimer has run out. The
    // mode is read afresh, because it may have changed during the wait.
    Replay &p = replay();
    const int mode = getState();
    const bool automatic = mode == AutoMode || mode == AutoMessageMode;
    if (p.fieldWaiting) {
        p.fieldWaiting = false;
        // Ended while waiting (aborted, shut down): nothing more to trigger.
        if (!automatic)
            return;
        // The step is looked up again after the wait: while fields are still awaited it is the
        // refresh key, otherwise the record's own step.
        performNextAction(false);
        // The refresh is sent for the same record once more.
        setCurrentInputNumber(getCurrentInputNumber() - 1);
    }
    // The control may have been missing when the step was prepared, so the automatic modes look
    // once more before giving up.
    if (automatic && !getNextActionObject())
        performNextAction(false);

    QObject *next = getNextActionObject();
    if (!next)
        return;
    // Copied before the trigger, as the step may replace the display and delete the control; the
    // log line below then uses the copy.
    QString name = next->objectName();
    if (auto *action = qobject_cast<QAction *>(next)) {
        action->activate(QAction::Trigger);
    } else if (auto *button = qobject_cast<QAbstractButton *>(next)) {
        button->click();
    } else if (auto *tabs = qobject_cast<ZAVTabWidget *>(next)) {
        // The page was stored counting from 1, and the widget counts from 0.
        tabs->setCurrentIndex(tabs->property("TestManager_NextTab").toInt() - 1);
        name += QStringLiteral(" Tab:");
    } else {
        return;
    }
    ZAVLOG(DEBUG, getSessionId().isEmpty() ? QStringLiteral("Scenor") : getSessionId())
        << "TestManager Trigger: " << name;
}

void TestManager::slotOnlManualCheckAbort()
{
    // Timers and table pass are stopped before anything else, so no postponed trigger acts on the
    // display being handed back. Without replay state there is nothing to stop.
    if (r) {
        r->triggerTimer.stop();
        r->retryTimer.stop();
        r->waitTimer.stop();
        // The stopped waitTimer would no longer clear this flag, and a flag left set would
        // postpone later triggers again and again.
        r->fieldWaiting = false;
        endTablePass();
    }
    // A shutdown in progress must not be turned back into idle.
    if (getState() != ShutdownState)
        setState(IdleState);
    if (TestManagerToolBar *bar = getToolBar())
        bar->removeAction(bar->getInformationAction());
    QString text;
    finishReport(&text);
    // Drops the prepared control and unlocks the actions and buttons; the call after it does the
    // same for the fields.
    performNextAction(true);
    checkFieldValues(true);
}

// --- Fields ------------------------------------------------------------------------------------------

void TestManager::checkFieldValues(bool enabled)
{
    // Called with false, it locks the fields, checks them and fills in the recorded values; with
    // true it unlocks them again. Tables are only started here, because they may still be loading,
    // and go on in checkLoadingFinished.
    QWidget *display = getCurrentDisplay();
    if (!display)
        return;
    auto *sub = qobject_cast<ZAVSubDisplay *>(display);
    if (!(sub && sub->testHeaderFlag(ZAVSubDisplay::WindowFlag))) {
        setStartActionDisabled(false);
        if (!replay().sessionReady && getState() != StepMode)
            setStartActionDisabled(true);
    }
    const bool checking = !enabled;
    QString value;
    // A field's recorded value: under its name (checks and clipboard entries are kept so), else in
    // the return data under the field name the host gave it, which may differ from its name.
    auto recorded = [this](QObject *widget, QString &found) {
        if (recordedFieldValue(widget->objectName(), found))
            return true;
        auto *common = dynamic_cast<ZAVCommonObject *>(widget);
        const QString field = common ? common->getReturnFieldName() : QString();
        return !field.isEmpty() && field != widget->objectName() && recordedFieldValue(field, found);
    };

    for (ZAVComboBox *combo : display->findChildren<ZAVComboBox *>()) {
        combo->setEnabled(enabled);
        if (!checking)
            continue;
        // The check comes before the recorded value is put in; the other way round the field would
        // be compared with what the replay itself had just written.
        const int result = checkResult(checkField(combo->objectName(), combo->currentText()));
        if (result)
            setCheckColour(combo, QStringLiteral("QComboBox"), result);
        // After a mismatch the field keeps its value, so the user sees what was wrong; after a
        // match or no check the recorded value goes in.
        if (result == 2)
            continue;
        value.clear();
        if (recorded(combo, value)) {
            combo->setCurrentValue(value);
            combo->setModified(true);
        }
    }

    for (ZAVCheckBox *check : display->findChildren<ZAVCheckBox *>()) {
        check->setEnabled(enabled);
        if (!checking)
            continue;
        const int result = checkResult(checkField(check->objectName(), check->getCheckValue()));
        if (result)
            setCheckColour(check, QStringLiteral("QCheckBox"), result);
        if (result == 2)
            continue;
        value.clear();
        if (recorded(check, value)) {
            check->setCheckValue(value);
            check->setModified(true);
        }
    }

    for (ZAVLineEdit *edit : display->findChildren<ZAVLineEdit *>()) {
        if (edit->objectName() != QLatin1String("mDirectLine"))
            edit->setEnabled(enabled);
        if (!checking)
            continue;
        // Compared without its display format, so separators or padding added for the user do not
        // count as a difference.
        const QString current = edit->unFormatText(edit->text(), QLocale::system());
        const int result = checkResult(checkField(edit->objectName(), current));
        // Unlike the boxes above, an edit with any verdict, a match included, is not filled.
        if (result) {
            setCheckColour(edit, QStringLiteral("QLineEdit"), result);
            continue;
        }
        value.clear();
        if (edit->isReadOnly() || !recorded(edit, value))
            continue;
        // Written only if it differs, so an edit already holding the recorded value is not marked
        // as modified.
        if (edit->unFormatText(edit->text(), QLocale::system()) != value) {
            edit->setText(edit->formatText(value, true, false, QLocale::c()));
            edit->setModified(true);
        }
    }

    // Text boxes, like the colour boxes after them, get no check and no check colour here.
    for (ZAVTextBox *box : display->findChildren<ZAVTextBox *>()) {
        box->setEnabled(enabled);
        value.clear();
        if (recorded(box, value)) {
            box->setPlainText(value);
            box->document()->setModified(false);
        }
    }

    for (ZAVColorComboBox *colours : display->findChildren<ZAVColorComboBox *>()) {
        colours->setEnabled(enabled);
        value.clear();
        if (recorded(colours, value))
            colours->setCurrentColor(value);
    }

    if (checking) {
        // The tree is collapsed and its selection emptied first, so nothing the user chose mixes
        // with the recorded selection.
        for (ZAVTreeView *tree : display->findChildren<ZAVTreeView *>()) {
            tree->collapseAll();
            QHash<QString, QString> selections;
            if (getRecordSelections(&selections)) {
                tree->clearSelection();
                tree->selectItemsByValue(QModelIndex(), selections, true, false);
            }
        }
    }

    const QList<ZAVTableView *> tables = display->findChildren<ZAVTableView *>();
    // Tables are locked with the rest; during a check, checkLoadingFinished unlocks each one as
    // its turn comes.
    for (ZAVTableView *table : tables)
        table->setEnabled(enabled);
    if (checking && !tables.isEmpty()) {
        Replay &p = replay();
        if (p.tablePass && p.passDisplay != display)
            endTablePass(); // the display of that pass was replaced: its pass ends unreported
        // A second call for the same display joins the running pass, so tables already replayed
        // are not replayed again. The flag must be set before the call below, which returns at
        // once without it.
        if (!p.tablePass) {
            p.tablePass = true;
            p.passDisplay = display;
            p.passTablesDone.clear();
            checkLoadingFinished();
        }
    }

    for (ZAVCalendar *calendar : display->findChildren<ZAVCalendar *>())
        calendar->setEnabled(enabled);
}

// --- Tables ------------------------------------------------------------------------------------------

void TestManager::endTablePass()
{
    if (!r)
        return;
    r->pollTimer.stop();
    r->tablePass = false;
    r->passDisplay.clear();
    r->passTablesDone.clear();
}

void TestManager::checkLoadingFinished()
{
    // Works through the tables of the pass and is called again by pollTimer while one is loading.
    // The first table not yet loaded ends the run; the finished ones are remembered and skipped
    // next time.
    Replay &p = replay();
    if (!p.tablePass)
        return;
    QWidget *display = p.passDisplay.data();
    // If the display was deleted or replaced between two polls, its checks no longer concern what
    // is shown, so the pass ends unreported.
    if (!display || display != getCurrentDisplay()) {
        endTablePass();
        return;
    }
    auto *sub = qobject_cast<ZAVSubDisplay *>(display);
    const QList<ZAVTableView *> tables = display->findChildren<ZAVTableView *>();
    for (ZAVTableView *table : tables) {
        // Each table is replayed once per pass, also when a later one is still loading.
        if (p.passTablesDone.contains(table))
            continue;
        // Displays with this flag have their tables declared loaded instead of being polled.
        if (sub && sub->testHeaderFlag(ZAVSubDisplay::DisableIncFlag))
            table->setLoadingFinished();
        if (!table->isLoadingFinished()) {
            p.pollTimer.start(p.pollMs);
            return;
        }
        table->clearSelection();
        table->setEnabled(true);
        QList<QModelIndex> selection;
        ZAVDataModel *model = table->getDataModel();
        // Fills the cells, runs the checks and collects the recorded selection as indexes of the
        // data model.
        replayTable(table, model, &selection, table->getTableType());
        p.passTablesDone.insert(table);
        // The recorded selection becomes the table's selection, which its return data sends.
        QItemSelectionModel *selector = table->selectionModel();
        auto *proxy = qobject_cast<QAbstractProxyModel *>(table->model());
        for (const QModelIndex &index : qAsConst(selection)) {
            // The view may show the data through a sorting or filtering proxy, while the indexes
            // belong to the source model. A row filtered out maps to an invalid index and is left
            // unselected.
            const QModelIndex shown = proxy ? proxy->mapFromSource(index) : index;
            if (selector && shown.isValid() && shown.model() == table->model())
                selector->select(shown, QItemSelectionModel::Select);
        }
    }
    // Done after the last table, since a check on a later table's cell would otherwise count as
    // missed.
    reportMissedChecks();
    endTablePass();
}

void TestManager::replayTable(ZAVTableView *table, ZAVDataModel *model, QList<QModelIndex> *selection, int tableType)
{
    // Cleared before the null checks, so the caller never sees entries of an earlier table.
    if (selection)
        selection->clear();
    if (!table || !model)
        return;
    const QDomElement record = getScriptRoot().firstChildElement(userInputName(getCurrentInputNumber()));
    const QDomElement tableSelection = record.firstChildElement(QStringLiteral("TableSelection"));
    const bool noSelection = tableSelection.isNull();
    ZAVDataItemCache *cache = table->getDataItemCache();
    const QMap<QString, int> columnMap = cache ? cache->getDataItemColumnMap(ZAVDataItemCache::ItemTypes())
                                               : QMap<QString, int>();

    // For the other table types each cell is checked under the name of its row and field and then
    // locked. This runs before recorded values are written, so it judges what the application
    // delivered.
    if (tableType != 2) {
        const int rows = model->rowCount();
        const int columns = model->columnCount();
        QStringList names;
        for (int c = 0; c < columns; ++c)
            names << table->getColumnFieldNames(0, c);
        // Fetched once for the whole table and passed to each check, instead of being asked for
        // again per cell.
        const FieldCheckIndex checks = fieldCheckIndex();
        for (int row = 0; row < rows; ++row) {
            // Rows count from 1 in the script: field AMOUNT in the first row is checked as
            // "row_1_col_AMOUNT".
            const QString prefix = QStringLiteral("row_%1_col_").arg(row + 1);
            for (int c = 0; c < columns; ++c) {
                ZAVDataItem *item = model->itemFromIndex(model->index(row, c));
                if (!item)
                    continue;
                const QString value = item->unFormatText(item->childText(true), QLocale::system());
                item->setDisabled(true);
                const int result = checkResult(checkField(prefix + names.at(c), value, checks));
                if (result)
                    markTableItem(item, result);
            }
        }
    }

    const QDomElement data = record.firstChildElement(QStringLiteral("DataIn"));
    // The children of DataIn are walked whatever their names. A Record element names its row in R,
    // counted from 1, so R="4" writes row 3; other elements go to row 0. A Record with an
    // unreadable R is skipped.
    for (QDomElement part = data.firstChildElement(); !part.isNull(); part = part.nextSiblingElement()) {
        for (QDomNode node = part.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (node.isComment() || !node.isElement())
                continue;
            const QDomElement element = node.toElement();
            if (element.tagName() != QLatin1String("Record")) {
                // A tag missing from the column map yields column 0.
                replayTableCell(table, model, element, 0, columnMap.value(element.tagName(), 0), noSelection);
                continue;
            }
            bool ok = false;
            const int number = element.attribute(QStringLiteral("R")).toInt(&ok, 10);
            if (!ok)
                continue;
            for (QDomElement field = element.firstChildElement(); !field.isNull(); field = field.nextSiblingElement())
                replayTableCell(table, model, field, number - 1, columnMap.value(field.tagName(), 0), noSelection);
        }
    }
    // Selection, clipboard input and table check follow the cells, so checkTable sees the table
    // with the recorded values in it.
    if (!noSelection)
        replayTableSelection(table, model, tableSelection, selection);
    const QDomElement clipboardInput = elementAt(record, QStringLiteral("ClipboardInput/TableView"));
    if (!clipboardInput.isNull())
        replayTableClipboardInput(table, model, clipboardInput);
    const QDomElement tableCheck = record.firstChildElement(QStringLiteral("TableCheck"));
    if (!tableCheck.isNull())
        checkTable(table, model, tableCheck);
}

// --- Start and sequence ------------------------------------------------------------------------------

QString TestManager::getTestScriptList(const QString &path)
{
    // Turns a folder, or a folder with a name pattern, into a list of script paths joined by
    // semicolons. Anything that is not a folder, such as a single file, is returned as it is.
    QString folder = path;
    QString prefix;
    // "dir/T1*" is split into the folder "dir" and the prefix "T1".
    if (folder.endsWith(QLatin1Char('*'))) {
        const QFileInfo pattern(folder);
        prefix = pattern.fileName().remove(QLatin1Char('*'));
        folder = pattern.absolutePath();
    }
    const QDir directory(folder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return folder;
    const QFileInfoList files =
        directory.entryInfoList(QStringList{QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    QString result;
    for (const QFileInfo &file : files) {
        // The prefix decides where the list starts, not what it holds: with A.xml, T1.xml and
        // U.xml the pattern "T*" gives T1.xml and U.xml. If no name fits, the list is empty.
        if (!prefix.isEmpty() && result.isEmpty() && file.fileName().left(prefix.size()) != prefix)
            continue;
        if (!result.isEmpty())
            result += QLatin1Char(';');
        result += file.canonicalFilePath();
    }
    return result;
}

bool TestManager::isSessionToEnd() const
{
    return isStartedWithSession();
}

void TestManager::startTestSequence()
{
    // Runs when a script is done: takes it off the list and, in a session started for the test,
    // hands the remainder to a new session. Otherwise the result is shown where the mode asks for
    // it, and the display goes back to the user.
    if (TestManagerToolBar *bar = getToolBar())
        bar->removeAction(bar->getInformationAction());
    // The clipboard is saved here, ahead of the request for the next session further down.
    saveClipboardToSession(true);
    // The finished script is the first entry, so "a;b;c" leaves "b;c" as the new list.
    const QStringList entries = getTestXml().split(QLatin1Char(';'));
    QString rest;
    if (entries.size() > 1) {
        for (const QString &entry : entries) {
            if (entry == entries.first())
                continue;
            // An empty entry adds nothing while the rest is still empty.
            if (rest.isEmpty())
                rest = entry;
            else
                rest += QLatin1Char(';') + entry;
        }
    }
    setTestXml(rest);
    // Remembered now, because the state is set to idle below while the next session still needs
    // the mode.
    const int mode = getState();
    // Unattended runs get no box, which would hold them up. A pass needs both the overall result
    // and that of the current script to be good.
    const auto message = [this, mode] {
        if (mode != StepMode && mode != AutoMessageMode)
            return;
        const bool passed = getResultCode() == ResultOk && getCurrentResultCode() == ResultOk;
        QMessageBox box(QMessageBox::Information, tr("PGM3317"), passed ? tr("PGM3318") : tr("PGM3319"),
                        QMessageBox::Ok, activeParent());
        TestManagerInternal::runDialog(&box);
    };
    if (isStartedWithSession()) {
        // The next session inherits the settings and the mode but not TestSequenz, the start
        // number, which belonged to the finished script. The box appears only after the last
        // script.
        if (!rest.isEmpty()) {
            QHash<QString, QVariant> next = sessionSettings();
            next.remove(QStringLiteral("TestXML"));
            next.remove(QStringLiteral("TestSequenz"));
            next.remove(QStringLiteral("Testmodus"));
            next.insert(QStringLiteral("Testmodus"), mode);
            next.insert(QStringLiteral("TestXML"), rest);
            emit createTestSession(next);
        } else {
            message();
        }
        setState(IdleState);
        return;
    }
    message();
    setState(IdleState);
    performNextAction(true);
    checkFieldValues(true);
}

void TestManager::testStartExecution()
{
    Replay &p = replay();
    if (getScriptFileName().isEmpty())
        setScriptFileName(QStringLiteral("<Filename>"));
    const QString scriptDirectory = getScriptDirectory();
    if (!p.scriptDir)
        p.scriptDir = new QDir(scriptDirectory);
    TestExecutionDialog dialog(activeParent(), getScriptFileName(), p.scriptDir, false);
    const auto inform = [](const QString &text) {
        QMessageBox box(QMessageBox::Information, tr("PGM3317"), text, QMessageBox::Ok, activeParent());
        TestManagerInternal::runDialog(&box);
    };
    // One dialog serves all attempts: a refused entry brings it back with the user's input intact,
    // and Cancel ends the loop with nothing started.
    while (TestManagerInternal::runDialog(&dialog) == QDialog::Accepted) {
        const QString name = dialog.getValue(QStringLiteral("objFilename"));
        setScriptFileName(name);
        bool valid = true;
        // Each part must be a file, either below the script directory or by its own path. An empty
        // part fails too, so "a.xml;" is refused. The directory is joined without a separator and
        // has to end in one.
        for (const QString &part : name.split(QLatin1Char(';'))) {
            if (!QFileInfo(scriptDirectory + part).isFile() && !QFileInfo(part).isFile()) {
                valid = false;
                break;
            }
        }
        // A pattern names no file, so it passes here and is resolved by getTestScriptList.
        if (!valid && !name.endsWith(QLatin1Char('*'))) {
            inform(tr("KRT2210").replace(QStringLiteral("%1"), name));
            continue;
        }
        QHash<QString, QVariant> parameters = sessionSettings();
        // A single script is made complete with its directory, while a list such as "a.xml;b.xml"
        // is no file itself and stays as typed.
        const QString testXml = QFileInfo(scriptDirectory + name).isFile() ? scriptDirectory + name : name;
        parameters.remove(QStringLiteral("TestXML"));
        parameters.insert(QStringLiteral("TestXML"), testXml);
        // Only a single file is renumbered, and before the start number is looked up in it.
        if (dialog.getValue(QStringLiteral("objEnumerate")) == QLatin1String("1") && QFileInfo(testXml).isFile())
            renumberTestScript(testXml);
        const QString mode = dialog.getValue(QStringLiteral("objStarttyp"));
        bool numeric = false;
        const int start = dialog.getValue(QStringLiteral("objStart")).toInt(&numeric, 10);
        parameters.remove(QStringLiteral("Testmodus"));
        parameters.insert(QStringLiteral("Testmodus"), mode);
        parameters.remove(QStringLiteral("TestSequenz"));
        parameters.insert(QStringLiteral("TestSequenz"), start);
        // The parameters filled so far are dropped; the next round begins with a fresh copy of the
        // session settings.
        if (!numeric) {
            inform(tr("PGM3060") + QStringLiteral(" - ") + tr("KRT0642"));
            continue;
        }
        // With "0" the test runs in a new session: the parameters go out by signal and nothing is
        // opened here.
        if (dialog.getValue(QStringLiteral("objStartSession")) == QLatin1String("0")) {
            emit createTestSession(parameters);
            return;
        }

        const QString list = getTestScriptList(testXml);
        const QString first = list.split(QLatin1Char(';')).first();
        QString expected;
        // The recorded "DSP01|FMT1" loses its bar and is compared as "DSP01FMT1" with the name of
        // the shown display.
        readTestScriptValue(first, userInputName(start), &expected, QStringLiteral("display"));
        expected.remove(QLatin1Char('|'));
        auto *display = qobject_cast<ZAVSubDisplay *>(getCurrentDisplay());
        // In the running session the shown display must be the one recorded for the start step, or
        // the replay would look for its controls in the wrong place.
        if (!display || display->getDisplayName() != expected) {
            inform(tr("PGM3060") + QStringLiteral(" - ") + tr("KRT0642") + QStringLiteral(" (") + expected
                   + QStringLiteral(" <> ")
                   + (display ? display->getDisplayFileName() + QLatin1Char('|') + display->getFormatName()
                              : QStringLiteral("|"))
                   + QLatin1Char(')'));
            continue;
        }
        if (!openTestScript(first, mode, false)) {
            inform(tr("PGM0729"));
            continue;
        }
        // The list keeps the script just opened as its first entry, which startTestSequence
        // removes when it is done.
        setTestXml(list);
        const int number = mapSequenceToUserInput(start);
        setCurrentInputNumber(number);
        setStartInputNumber(number);
        // A missing element has empty text, so the clipboard is loaded only where the script asks
        // for it. This and the parameters below come before the fields are filled, as recorded
        // values have clipboard entries put in.
        if (getScriptRoot().firstChildElement(QStringLiteral("TransferClipboard")).text() == QLatin1String("1"))
            loadClipboardFromSession(true);
        const QDomElement record = getScriptRoot().firstChildElement(userInputName(number));
        if (!record.isNull())
            applyFixClipboardParameters(record);
        if (TestManagerToolBar *bar = getToolBar())
            bar->addAction(bar->getInformationAction());
        performNextAction(false);
        checkFieldValues(false);
        checkDisplay();
        // Mode "2" sets off the first step right away; if the tables are still being replayed, the
        // trigger postpones itself.
        if (mode == QLatin1String("2"))
            triggerTestNextAction();
        return;
    }
}
