/*
 * Implements a form line edit that takes its text, limits and behaviour from XML attributes,
 * checks what the user types and puts changed values into the return data. The modified flag ties
 * these parts together: code that fills the field for the user sets it after setText(), and
 * appendObjectData() writes values of modified fields. The validation state steers the tool tip,
 * the red wave under the text and the automatic advance or send. applyXMLAttributes() has to run
 * before finishElement(), which relies on the final read-only state. During test recording the
 * context menu also sends commands to the test manager.
 */
#include "zavlineedit.h"

#include "testmanager.h"
#include "zavdatavalidator.h"
#include "zavpushbutton.h"

#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "zavxml.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDomComment>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QRegExp>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QXmlAttributes>

// Deprecated Qt calls such as QApplication::globalStrut() are used below; the matching
// QT_WARNING_POP at the end restores the warnings for whatever follows.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kLineEditModule = QStringLiteral("Scenor");
// Bit in the field type settings. When it is set, slotTextEdited() leaves typed letters as they
// are instead of turning them into capitals, and adoptQuestionMarkButton() treats the field as a
// text field.
constexpr int kLowerCaseSetting = 0x200;

QString lineEditText(const char *id)
{
    // The ids are looked up in the translation context "ZAVLineEdit". Without a matching
    // translation Qt returns the id itself, so the user would see the bare id.
    return QCoreApplication::translate("ZAVLineEdit", id);
}

ZAVLineEdit::QuestionHandler &questionHandler()
{
    // One handler shared by all line edits of the process, created on first use. It starts out
    // empty, which askText() takes as the order to open the real input dialog.
    static ZAVLineEdit::QuestionHandler handler;
    return handler;
}

ZAVLineEdit::MessageHandler &messageHandler()
{
    static ZAVLineEdit::MessageHandler handler;
    return handler;
}

bool hasType(ZAVDataFormater::FieldTypes types, int bit)
{
    return (int(types) & bit) != 0;
}

// Removes the first occurrence of part from text (case-sensitive).
QString without(QString text, const QString &part)
{
    if (!part.isEmpty()) {
        const int at = text.indexOf(part);
        if (at >= 0)
            text.remove(at, part.size());
    }
    return text;
}

} // namespace

// State of one line edit. The image and region members are derived data that updateIcons()
// rebuilds from the two mark flags, so change the flags through setMarks() once the field is set
// up.
class ZAVLineEditPrivate
{
public:
    int findPosition = 0;
    QString lastSearchText;
    QString clickFunction;
    bool questionMark = false;
    bool asterisk = false;
    // Starts as acceptable, so a field without a validator can still advance or send by itself
    // when it is full.
    int validationState = QValidator::Acceptable;
    // Exact text that applyValidation() last appended to the tool tip. It is needed to cut that
    // text out again without touching the rest of the tip.
    QString lastValidationMessage;
    int savedSelectionStart = 0;
    // Zero means that no selection is stored; focusInEvent() tests this length, not the start,
    // because a selection may well start at 0.
    int savedSelectionLength = 0;
    QImage questionMarkImage;
    QImage asteriskImage;
    QRegion questionMarkArea;
    QRegion asteriskArea;
    double factor = 1.0;
    bool filterUnprintable = true;
    // Guarded pointers: they read as null once the object is destroyed, so the tests before each
    // use also cover a test manager that was deleted earlier than the field.
    QPointer<TestManager> testManager;
    QPointer<ZAVDataValidator> validator;
};

ZAVLineEdit::ZAVLineEdit(ZAVDataFormater::FieldTypes fieldTypes, QWidget *parent)
    : QLineEdit(parent), d(new ZAVLineEditPrivate)
{
    setFieldTypes(fieldTypes);
    setFieldTypeBehaviors(getFieldBehaviors() | FieldBehaviors(AutoAdvanceBehavior) | FieldBehaviors(TabStopBehavior));
    setProperty("searchAllowed", true);
    if (hasType(fieldTypes, NumericField) && QApplication::layoutDirection() != Qt::RightToLeft)
        QLineEdit::setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else
        QLineEdit::setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QLineEdit::setReadOnly(!hasType(fieldTypes, InputField));
    // With this policy a right click emits customContextMenuRequested instead of opening Qt's own
    // menu, so createContextMenu() can build one with the changed paste entry.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ZAVLineEdit::createContextMenu);
    // textEdited is emitted for user edits but not for setText(). That is why slotTextEdited() can
    // rewrite the text with setText() without calling itself again.
    connect(this, &QLineEdit::textEdited, this, &ZAVLineEdit::slotTextEdited);
    home(false);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
}

ZAVLineEdit::~ZAVLineEdit() = default;

bool ZAVLineEdit::isInputField() const
{
    return hasType(getFieldTypes(), InputField);
}

// --- attributes ---------------------------------------------------------------------------------

void ZAVLineEdit::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                     ObjectSettings *settings, const QString &sessionId)
{
    // The call may come for another node; its attributes must not change this field.
    if (nodeName != getNodeName())
        return;
    // Running count of the attributes already dealt with. It is compared with the total further
    // down so that lookups can stop early. An attribute that is read but not counted, such as
    // "factor", merely costs extra lookups, while counting one twice could end them before a later
    // attribute is read.
    int used = applyFormatAttribute(attributes, settings, sessionId);
    int total = attributes.count();
    if (!isInputField())
        ZAVObject::setReadOnly(true);
    const bool numeric = hasType(getFieldTypes(), NumericField);
    // Goes by the widget's own layout direction, whereas the constructor goes by that of the
    // application. Numbers stand on the right unless the layout runs from right to left.
    QLineEdit::setAlignment((numeric && layoutDirection() != Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft)
                            | Qt::AlignVCenter);
    used += ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);

    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, text)) {
        // Uses the base class setter, which leaves the modified flag off. A field the user never
        // touches is therefore not sent back, unless "MDT" turns the flag on below.
        QLineEdit::setText(formatText(text, true, false, QLocale(QLocale::C)));
        ++used;
    }
    // 32767 is Qt's own default length and serves as "no limit" when no positive size is known.
    // Setting the limit after the text also cuts a text that is too long: with a size of 5, seven
    // characters shrink to five.
    setMaxLength(getMaxSize() > 0 ? getMaxSize() : 32767);

    bool flag = false;
    if (ZAVXml::getAttribute(QStringList{QStringLiteral("s"), QStringLiteral("sel")}, attributes, flag)) {
        setProperty("setFocus", flag);
        ++used;
    }

    // Read-only adds up from three sources: the object's own flag, a field that takes no input,
    // and "ro". A false "ro" cannot make a locked field editable again.
    bool readOnly = ZAVObject::isReadOnly() || !isInputField();
    bool ro = false;
    if (ZAVXml::getAttribute(QStringLiteral("ro"), attributes, ro)) {
        readOnly = readOnly || ro;
        ++used;
    }
    QLineEdit::setReadOnly(readOnly);
    setProperty("readonly", readOnly);
    if (readOnly)
        ZAVObject::setReadOnly(true);

    // Validator: only an editable field checks its input.
    if (!readOnly && !d->validator) {
        // The settings may be null; the allowed characters are then empty and the validation
        // attributes alone decide whether a validator is made.
        const QString allowed = settings ? settings->getAllowedChars() : QString();
        if (ZAVDataValidator::readValidationAttributes(attributes, getFieldTypes(), !allowed.isEmpty())) {
            // Created once and kept if the attributes are applied again. The field is its parent
            // and deletes it, so the guarded pointer in the private data does not own it.
            d->validator = new ZAVDataValidator(attributes, getFieldTypes(), getMaxSize(), getOriginalSize(),
                                                getDecimalDigitNumber(), getEditCode(), allowed, this);
            QLineEdit::setValidator(d->validator);
        }
    }

    // A factor of 0 is ignored and the old one stays, 1.0 at first. Otherwise setValueFactorized()
    // would turn each value into 0.
    double factor = 0.0;
    if (ZAVXml::getAttribute(QStringLiteral("factor"), attributes, factor) && factor != 0.0)
        d->factor = factor;

    // A password field never shows its text, whatever the attribute count says.
    bool password = false;
    if (ZAVXml::getAttribute(QStringLiteral("pwd"), attributes, password) && password) {
        setEchoMode(QLineEdit::Password);
        if (d->validator)
            d->validator->setHidesInput(true);
    }

    // Reads the remaining flags in order and returns false as soon as the count says that no
    // attribute is left. The result true means there may be more, and the caller then looks for
    // the last two attributes.
    auto readCounted = [&]() -> bool {
        if (used >= total)
            return false;
        // The password flag was already applied above; it is looked up again here just to count
        // it.
        if (ZAVXml::getAttribute(QStringLiteral("pwd"), attributes, flag) && ZAVXml::countUsedAttributes(total, used))
            return false;
        if (ZAVXml::getAttribute(QStringLiteral("qm"), attributes, flag)) {
            setProperty("qm", flag);
            // The property keeps what the attribute said even for a numeric field, but the icon
            // flag is set for non-numeric fields alone. The same goes for "ast" below.
            if (flag && !numeric)
                d->questionMark = true;
            if (ZAVXml::countUsedAttributes(total, used))
                return false;
        }
        if (ZAVXml::getAttribute(QStringLiteral("ast"), attributes, flag)) {
            setProperty("ast", flag);
            if (flag && !numeric)
                d->asterisk = true;
            if (ZAVXml::countUsedAttributes(total, used))
                return false;
        }
        if (ZAVXml::getAttribute(QStringLiteral("MDT"), attributes, flag)) {
            setModified(flag);
            if (ZAVXml::countUsedAttributes(total, used))
                return false;
        }
        if (ZAVXml::getAttribute(QStringLiteral("auto"), attributes, flag)) {
            // Sending replaces advancing. The advance bit has to go, because slotTextEdited() and
            // inputStopped() test it first and would never reach the send branch while it is set.
            if (flag)
                setFieldTypeBehaviors((getFieldBehaviors() | FieldBehaviors(AutoSendBehavior))
                                      & ~FieldBehaviors(AutoAdvanceBehavior));
            if (ZAVXml::countUsedAttributes(total, used))
                return false;
        }
        return true;
    };
    const bool readOn = readCounted();
    // Must come before the early return: the reading may have stopped right after "qm" or "ast",
    // and the icons are still needed then.
    if (d->questionMark || d->asterisk)
        updateIcons();
    if (!readOn)
        return;

    QString clickFunction;
    if (ZAVXml::getAttribute(QStringLiteral("clickFunction"), attributes, clickFunction) && !clickFunction.isEmpty())
        d->clickFunction = clickFunction;
    ZAVXml::getAttribute(QStringLiteral("filterUnprintableChars"), attributes, d->filterUnprintable);
}

void ZAVLineEdit::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

void ZAVLineEdit::finishElement(const QString &, ObjectSettings *, const QString &)
{
    // The search sees just the buttons that exist under the parent at this moment. It also copies
    // the read-only state to the button, so the attributes must have been applied by now.
    adoptQuestionMarkButton();
    if (!isInputField() || isReadOnly()) {
        // Fields that cannot be edited drop out of the tab order but still take the focus on a
        // click, so their text can be selected and copied.
        setFocusPolicy(Qt::ClickFocus);
        setFieldTypeBehaviors(getFieldBehaviors() & ~FieldBehaviors(TabStopBehavior));
    }
}

// The first "unconnected..." push button beside a text field becomes its question-mark button.
void ZAVLineEdit::adoptQuestionMarkButton()
{
    const bool textField = hasType(getFieldTypes(), TextField) || (int(getFieldTypeSettings()) & kLowerCaseSetting);
    QWidget *parent = parentWidget();
    if (!textField || !isInputField() || !parent)
        return;
    // findChildren() searches recursively, so buttons nested deeper in the parent are candidates
    // too, not just direct siblings.
    const QList<ZAVPushButton *> buttons = parent->findChildren<ZAVPushButton *>();
    const QRegExp pattern(QStringLiteral("unconnected*"), Qt::CaseSensitive, QRegExp::Wildcard);
    for (ZAVPushButton *button : buttons) {
        if (pattern.indexIn(button->objectName()) < 0)
            continue;
        // The button's own request has to be cut off first. Otherwise one click would send its
        // request and, through triggerQuestionMark(), a second one from the field.
        disconnect(button, &QAbstractButton::clicked, button, qOverload<>(&ZAVPushButton::triggerDisplayRequest));
        connect(button, &QAbstractButton::clicked, this, &ZAVLineEdit::triggerQuestionMark);
        // Dropping the prefix marks the button as taken: "unconnectedHelp" becomes "Help", and the
        // next line edit that searches the same parent passes it over.
        button->setObjectName(button->objectName().remove(QStringLiteral("unconnected")));
        button->setButtonType(1);
        button->setFocusPolicy(Qt::ClickFocus);
        button->setEnabled(!isReadOnly());
        return;
    }
}

// --- editing ------------------------------------------------------------------------------------

void ZAVLineEdit::applyValidation(const QString &text, QStringList *errors)
{
    QString message;
    // The caller must have made sure that a validator exists. The state stored here is read by
    // paintEvent() for the wave, by slotTextEdited() before it advances and by appendObjectData()
    // before it returns a value.
    d->validationState = d->validator->checkValue(text, message);
    if (d->validationState == QValidator::Acceptable) {
        // A valid value that follows a valid one leaves the tool tip as it is: the return data
        // checks every field again, and each new tip is an event to the widget.
        if (!d->lastValidationMessage.isEmpty()) {
            QLineEdit::setToolTip(without(toolTip(), d->lastValidationMessage));
            d->lastValidationMessage.clear();
        }
        return;
    }
    // The previous message is removed before the new one is added, so messages do not pile up
    // while the user types. With the tip "Amount" and the old message "Too long", "AmountToo long"
    // turns into "AmountNot a number" when the next message is "Not a number".
    const QString tip = without(toolTip(), d->lastValidationMessage);
    QLineEdit::setToolTip(tip + message);
    if (errors) {
        // An empty list means this is the first field that failed while the return data is
        // collected. It gets the focus, and later failures just add their message. While typing no
        // list is passed and the focus stays where it is.
        if (errors->isEmpty())
            setFocus(Qt::OtherFocusReason);
        errors->append(QStringLiteral("<br>") + message);
    }
    d->lastValidationMessage = message;
}

void ZAVLineEdit::slotTextEdited(const QString &xText)
{
    if (hasType(getFieldTypes(), TextField) && !(int(getFieldTypeSettings()) & kLowerCaseSetting)) {
        const QString upper = xText.toUpper();
        // The text is rewritten only when upper-casing changed something, because setText() clears
        // the undo history and the modified flag and moves the cursor to the end. The flag and the
        // cursor are therefore put back right after it.
        if (upper != text()) {
            const int cursor = cursorPosition();
            QLineEdit::setText(upper);
            setModified(true);
            setCursorPosition(cursor);
        }
    }
    // Checks text() and not xText, since the upper-casing above may have replaced what was typed.
    if (d->validator)
        applyValidation(text(), nullptr);
    if (d->filterUnprintable) {
        static const QRegExp unprintable(QStringLiteral("[\\n\\r\\t\\f\\v\\a]"));
        if (unprintable.indexIn(text()) >= 0) {
            const int cursor = cursorPosition();
            QString filtered = text();
            // Each control character becomes exactly one space, so the length stays the same and
            // the saved cursor position still fits: "A", tab, "B" turns into "A B" with the cursor
            // unmoved.
            filtered.replace(unprintable, QStringLiteral(" "));
            QLineEdit::setText(filtered);
            setModified(true);
            setCursorPosition(cursor);
        }
    }
    // The field counts as full when the cursor stands behind the last possible character, for
    // example at 5 with a maximum length of 5. A value that failed the check keeps the focus here
    // so that the user can correct it.
    if (cursorPosition() == maxLength() && d->validationState == QValidator::Acceptable) {
        if (int(getFieldBehaviors()) & AutoAdvanceBehavior)
            focusNextChild();
        else if (int(getFieldBehaviors()) & AutoSendBehavior)
            emit triggerDisplayRequest(NormalRequest);
    }
}

void ZAVLineEdit::keyPressEvent(QKeyEvent *event)
{
    // Caught before the base class sees it, because QLineEdit would insert the clipboard untrimmed
    // with its own paste.
    if (event->matches(QKeySequence::Paste)) {
        paste();
        event->accept();
        return;
    }
    // Inside a cell the arrow keys leave the text at its edges. An ignored event goes on to the
    // parent widget. With "ABC" and the cursor at 3, Right is passed on, and so is Left if the
    // whole text is selected; with the cursor at 1 both keys just move the cursor.
    if (int(getInternalTypes()) & CellEditorType) {
        if (event->matches(QKeySequence::MoveToPreviousChar)
            && (cursorPosition() == 0 || (selectionStart() == 0 && cursorPosition() == text().size()))) {
            event->ignore();
            return;
        }
        if (event->matches(QKeySequence::MoveToNextChar) && cursorPosition() == text().size()) {
            event->ignore();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void ZAVLineEdit::paste()
{
    // Needed because insert() is a programmatic change that also works on a read-only QLineEdit.
    if (isReadOnly())
        return;
    QClipboard *clipboard = QApplication::clipboard();
    if (!clipboard) {
        QLineEdit::paste();
        return;
    }
    // insert() replaces the selection and respects the maximum length and the validator. Trimming
    // first keeps blanks around a copied value from using up the length: " 4711 " goes in as
    // "4711".
    insert(clipboard->text().trimmed());
}

void ZAVLineEdit::setText(const QString &text)
{
    // sender() is set while a slot runs for a signal, so a completer connected to this slot cannot
    // replace the text. Direct calls from outside a slot have no sender and pass.
    if (qobject_cast<QCompleter *>(sender()))
        return;
    QLineEdit::setText(text);
}

void ZAVLineEdit::focusOutEvent(QFocusEvent *event)
{
    // Has to happen before the base class handler, which clears the selection for most focus
    // reasons.
    if (hasSelectedText()) {
        d->savedSelectionStart = selectionStart();
        d->savedSelectionLength = selectedText().size();
    }
    const Qt::FocusReason reason = event->reason();
    QLineEdit::focusOutEvent(event);
    emit signalLostFocus(reason);
}

void ZAVLineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Runs after the base class handler, which may change the selection itself. The stored
    // selection returns just for focus set by code (OtherFocusReason), and it is dropped in any
    // case so that an outdated range cannot show up at a later focus change.
    if (d->savedSelectionLength > 0) {
        if (event->reason() == Qt::OtherFocusReason)
            setSelection(d->savedSelectionStart, d->savedSelectionLength);
        d->savedSelectionStart = 0;
        d->savedSelectionLength = 0;
    }
}

void ZAVLineEdit::inputStarted() {}

void ZAVLineEdit::inputStopped()
{
    // Leaving an unchanged field alone avoids a jump or a request when nothing was entered.
    if (!isModified())
        return;
    if (int(getFieldBehaviors()) & AutoAdvanceBehavior)
        focusNextChild();
    else if (int(getFieldBehaviors()) & AutoSendBehavior)
        emit triggerDisplayRequest(NormalRequest);
}

// --- value setters ------------------------------------------------------------------------------

void ZAVLineEdit::setValue(double xValue)
{
    QString formatted;
    // If the number cannot be formatted for this field, the old text and the modified flag stay as
    // they are and no request is sent.
    if (!setFormatedValue(xValue, formatted))
        return;
    QLineEdit::setText(formatted);
    setModified(true);
    if (int(getFieldBehaviors()) & AutoSendBehavior)
        emit triggerDisplayRequest(NormalRequest);
}

void ZAVLineEdit::setValue(const QString &xValue)
{
    const QString formatted = formatText(xValue, true, false, QLocale(QLocale::C));
    // Compares the formatted texts, so setting the value already shown neither marks the field as
    // changed nor sends a request.
    if (formatted == text())
        return;
    QLineEdit::setText(formatted);
    setModified(true);
    if (int(getFieldBehaviors()) & AutoSendBehavior)
        emit triggerDisplayRequest(NormalRequest);
}

void ZAVLineEdit::setValueFactorized(double xValue)
{
    // With a factor of 0.01 an xValue of 250 is stored as 2.5. Formatting, the modified flag and
    // the automatic send are left to setValue().
    setValue(xValue * d->factor);
}

void ZAVLineEdit::clearValue()
{
    clear();
    // Without the flag appendObjectData() would not return the emptied value.
    setModified(true);
}

// --- return data ----------------------------------------------------------------------------------

bool ZAVLineEdit::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *, QString,
                                   QObject *)
{
    const QString field = getReturnFieldName();
    // True means that nothing stands in the way of sending, also when this field has nothing to
    // add. False is returned for a changed value that fails its check.
    if (!flag || !isInputField() || field.isEmpty())
        return true;
    // An unchanged value is not checked again, so a value that arrived with the form cannot block
    // the return data.
    if (d->validator && isModified()) {
        applyValidation(text(), &errors);
        // Repaints so that the red wave appears or vanishes with the new state.
        update();
        if (d->validationState != QValidator::Acceptable)
            return false;
    }
    const QString value = unFormatText(text(), QLocale::system());
    if (isModified()) {
        ZAVXml::appendValue(ZAVXml::createElementOnce(node, getReturnFormatName()), field, value);
        return true;
    }
    // While a test is recorded an unchanged field shows its value as a comment; a password
    // field leaves nothing.
    if (d->testManager && d->testManager->isRecording() && echoMode() == QLineEdit::Normal) {
        QDomElement format = ZAVXml::createElementOnce(node, getReturnFormatName());
        QString shown = value;
        shown.replace(QStringLiteral("--"), QStringLiteral("- -"));
        format.appendChild(node.ownerDocument().createComment(
            QStringLiteral(" <%1>%2</%1> ").arg(field, shown.toHtmlEscaped())));
    }
    return true;
}

// --- find text ----------------------------------------------------------------------------------

void ZAVLineEdit::initializeFindText(bool) {}

bool ZAVLineEdit::findText(const QString &text, bool forward, bool &xIsGraphicsEffect)
{
    Q_UNUSED(xIsGraphicsEffect)
    if (text != d->lastSearchText) {
        d->findPosition = 0;
        d->lastSearchText = text;
    }
    const QString content = QLineEdit::text();
    const int position = forward ? content.indexOf(text, d->findPosition, Qt::CaseInsensitive)
                                 : content.lastIndexOf(text, -d->findPosition, Qt::CaseInsensitive);
    d->findPosition = position;
    if (position >= 0)
        return true;
    d->findPosition = 0;
    return false;
}

// --- context menu and test recorder ---------------------------------------------------------------

void ZAVLineEdit::setTestManager(TestManager *manager)
{
    d->testManager = manager;
}

TestManager *ZAVLineEdit::getTestManager() const
{
    return d->testManager;
}

QMenu *ZAVLineEdit::createStandardMenu()
{
    QMenu *menu = createStandardContextMenu();
    // The paste entry inserts the clipboard trimmed, as the paste key does.
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste")
            || action->text().startsWith(QLatin1String("&Paste"))) {
            // All receivers of the entry are cut off first. If the built-in paste stayed
            // connected, one click would insert the text twice, once untrimmed.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, &ZAVLineEdit::paste);
        }
    }
    return menu;
}

void ZAVLineEdit::createContextMenu(const QPoint &pos)
{
    // exec() blocks until the menu closes, and the chosen command has run by then, so the menu can
    // be deleted at the end of this method.
    std::unique_ptr<QMenu> menu(buildContextMenu());
    auto *source = qobject_cast<QWidget *>(sender());
    // The position is relative to the widget that sent the signal, which need not be this field.
    // Without a sender it is taken as a position in the field itself.
    menu->exec((source ? source : this)->mapToGlobal(pos));
}

QMenu *ZAVLineEdit::buildContextMenu()
{
    // The caller owns the returned menu. The test entries are added just while a recording runs,
    // which also ensures that addTestMenu() finds a test manager.
    QMenu *menu = createStandardMenu();
    if (d->testManager && d->testManager->isRecording())
        addTestMenu(menu);
    return menu;
}

// The test-recording submenu: how the replay checks the field, how long it waits for it, and the
// test clipboard.
void ZAVLineEdit::addTestMenu(QMenu *menu)
{
    TestManager *manager = d->testManager;
    const QString field = objectName();
    QString value;
    int check = 0;
    int wait = 0;
    const bool recorded = manager->getTestValue(field, value, check, wait);
    menu->setStyleSheet(QStringLiteral("QMenu::item:enabled, QMenu::item:hover, QMenu::item:unchecked {color: "
                                       "#000000; }; QMenu::item:disabled  {color: #CCCCFF; }; "));
    menu->addSeparator();
    QMenu *test = menu->addMenu(lineEditText("PGM3320"));
    auto add = [this](QMenu *into, const QString &text, const QString &name, const char *shortcut) {
        QAction *action = into->addAction(text);
        // The object name is the command: testManagerMenuAction() reads it back from the sender. A
        // name changed here must be changed in the comparisons there as well.
        action->setObjectName(name);
        if (shortcut)
            action->setShortcut(QKeySequence(QLatin1String(shortcut)));
        // The field is the context object of the connection, so sender() still returns the action
        // inside the method the lambda calls.
        connect(action, &QAction::triggered, this, [this]() { testManagerMenuAction(); });
        return action;
    };
    auto *group = new QActionGroup(test);
    group->setExclusive(true);
    const struct
    {
        const char *text;
        const char *name;
        const char *shortcut;
        bool checked;
    } checks[] = {{"PGM3321", "TestValueNotRequired", "Ctrl+Alt+N", !recorded},
                  {"PGM3322", "TestValueTheSame", "Ctrl+Alt+I", recorded && check == 2},
                  {"PGM3323", "TestValueFilled", "Ctrl+Alt+G", recorded && check == 1}};
    for (const auto &entry : checks) {
        QAction *action = add(test, lineEditText(entry.text), QLatin1String(entry.name), entry.shortcut);
        action->setCheckable(true);
        action->setChecked(entry.checked);
        group->addAction(action);
    }
    // A password field offers the checks alone: its value never reaches a test script.
    if (echoMode() != QLineEdit::Normal)
        return;
    test->addSeparator();

    if (recorded && manager->getF5Display()) {
        QMenu *waiting = test->addMenu(lineEditText("PGM0180"));
        // The waiting time is in milliseconds and shown in seconds: the 60000 set by
        // "TestAddToWaiting" appears as 60. A field that already waits is offered the removal, the
        // others the adding.
        if (wait > 0)
            add(waiting,
                lineEditText("PGM2767") + QStringLiteral(" (") + QString::number(wait / 1000) + lineEditText("PGM2877")
                    + QStringLiteral(".)"),
                QStringLiteral("TestRemoveWaiting"), "Ctrl+Alt+E");
        else
            add(waiting, lineEditText("PGM2766"), QStringLiteral("TestAddToWaiting"), "Ctrl+Alt+W");
    }

    QMenu *clipboard = test->addMenu(lineEditText("PGM3325"));
    const bool readOnly = isReadOnly();
    if (!text().isEmpty()) {
        add(clipboard, lineEditText("PGM2766"), QStringLiteral("TestAddToClipboard"), "Ctrl+Alt+H");
        add(clipboard, lineEditText("PGM2766") + QStringLiteral(" (0-9)"), QStringLiteral("TestAddToClipboard(0-9)"),
            "Ctrl+Alt+F");
    }
    if (!readOnly) {
        add(clipboard, lineEditText("PGM2767"), QStringLiteral("TestDoNotUseClipboard"), nullptr);
        clipboard->addSeparator();
        add(clipboard, lineEditText("PGM3334"), QStringLiteral("TestClipboardParameter"), "Ctrl+Alt+P");
    }
    clipboard->addSeparator();

    const QMap<QString, QString> &entries = manager->getClipboard();
    int n = 0;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it, ++n) {
        QMenu *entry = clipboard->addMenu(QStringLiteral("%1: %2").arg(it.key(), it.value()));
        // The first entry gets the digit 1, the second 2, with Ctrl+Alt to insert and Ctrl alone
        // for the check digit. The map is sorted by key, so a new entry can shift the shortcuts of
        // those behind it.
        const int key = Qt::Key_1 + n;
        if (!readOnly) {
            QAction *put = add(entry, lineEditText("PGM2902"), QStringLiteral("TestPutInFromClipboard"), nullptr);
            put->setShortcut(QKeySequence(int(Qt::CTRL | Qt::ALT) | key));
            // The clipboard id travels in a property that has the same name as the command, which
            // is how testManagerMenuAction() finds it.
            put->setProperty("TestPutInFromClipboard", it.key());
            // Offered only for what the recorder can complete with a check digit.
            int checkDigit = 0;
            int checkNumber = 0;
            if (TestManager::computeCheckDigits(it.value(), checkDigit, checkNumber)) {
                QAction *digit = add(entry, QStringLiteral("Prüfziffer 1-St."),
                                     QStringLiteral("TestPutInFromClipboard_add_checkdigit"), nullptr);
                digit->setShortcut(QKeySequence(int(Qt::CTRL) | key));
                digit->setProperty("TestPutInFromClipboard_add_checkdigit", it.key());
                QAction *digit2 = add(entry, QStringLiteral("Prüfziffer 2-St."),
                                      QStringLiteral("TestPutInFromClipboard_add_checkdigit2"), nullptr);
                digit2->setProperty("TestPutInFromClipboard_add_checkdigit2", it.key());
            }
            entry->addSeparator();
        }
        QAction *same = add(entry, lineEditText("PGM0579") + QStringLiteral(" ="), QStringLiteral("TestClipboardCompare"),
                            nullptr);
        same->setProperty("TestClipboardCompare", it.key());
        QAction *near = add(entry, lineEditText("PGM0579") + QStringLiteral(" +/-"),
                            QStringLiteral("TestClipboardCompare"), nullptr);
        // Both compare entries share one object name. The property that is set tells them apart:
        // this one leads to the question for a tolerance, the other compares for equality.
        near->setProperty("TestClipboardComparePlusMinus", it.key());
    }

    if (!readOnly) {
        QMenu *system = clipboard->addMenu(lineEditText("PGM2510"));
        const char *const names[] = {"UserName", "SessionID", "HoldingNumber", "CompanyNumber"};
        for (const char *name : names) {
            const QString command = QStringLiteral("TestClipboardSystem") + QLatin1String(name);
            QAction *action = add(system, lineEditText("SFT0461") + QLatin1Char(' ') + QLatin1String(name), command,
                                  nullptr);
            // For "UserName" the command and the property are both called
            // "TestClipboardSystemUserName" and the value is "SYS_UserName".
            action->setProperty(command.toLatin1().constData(), QStringLiteral("SYS_") + QLatin1String(name));
        }
    }
}

void ZAVLineEdit::setQuestionHandler(QuestionHandler handler)
{
    // Applies to all line edits at once. Setting an empty handler brings back the input dialog.
    questionHandler() = std::move(handler);
}

void ZAVLineEdit::setMessageHandler(MessageHandler handler)
{
    messageHandler() = std::move(handler);
}

QString ZAVLineEdit::askText(const QString &title, const QString &label, const QString &text, bool *ok)
{
    // The handler has to set ok to true to have its answer accepted. The callers here start with
    // false, so a handler that leaves it alone counts as a cancel.
    if (questionHandler())
        return questionHandler()(title, label, text, ok);
    return QInputDialog::getText(QApplication::activeWindow(), title, label, QLineEdit::Normal, text, ok);
}

void ZAVLineEdit::showMessage(const QString &title, const QString &text)
{
    if (messageHandler()) {
        messageHandler()(title, text);
        return;
    }
    QMessageBox::information(QApplication::activeWindow(), title, text);
}

void ZAVLineEdit::testManagerMenuAction(const QString &xAction, const QString &xModifier)
{
    QString command = xAction;
    auto *action = qobject_cast<QAction *>(sender());
    // A caller may pass the command directly; a menu action passes none and is identified by its
    // object name. xModifier likewise takes the place of the action's property, so the insert
    // commands also work without a menu.
    if (command.isEmpty() && action)
        command = action->objectName();
    TestManager *manager = d->testManager;
    if (!manager || command.isEmpty())
        return;
    const QString field = objectName();
    const bool secret = echoMode() != QLineEdit::Normal;
    const QString raw = unFormatText(text(), QLocale::system());
    const QString title = lineEditText("PGM3317");
    auto actionProperty = [action](const QString &name) {
        return action ? action->property(name.toLatin1().constData()) : QVariant();
    };

    if (command == QLatin1String("TestValueNotRequired") || command == QLatin1String("TestValueTheSame")
        || command == QLatin1String("TestValueFilled")) {
        const int check = command == QLatin1String("TestValueNotRequired") ? TestManagerInterface::ValueNotRequired
                          : command == QLatin1String("TestValueTheSame") ? TestManagerInterface::ValueTheSame
                                                                          : TestManagerInterface::ValueFilled;
        // A password field records how it is checked but an empty value. The waiting time is
        // passed as 0, so a choice made here does not carry over an earlier wait.
        manager->setTestValue(field, secret ? QString() : raw, check, 0, QString());
        return;
    }
    // The commands below handle the value or the clipboard, so they end here for a password field
    // even if called without the menu.
    if (secret)
        return;
    if (command == QLatin1String("TestAddToClipboard") || command == QLatin1String("TestAddToClipboard(0-9)")) {
        for (;;) {
            bool ok = false;
            const QString id = askText(title, lineEditText("PGM2745"), field, &ok);
            // Cancel or an empty id ends the command.
            if (!ok || id.isEmpty())
                return;
            // A refused id leads to a message and the question again; the loop ends when the id is
            // accepted or the user cancels.
            if (manager->addClipboardInputField(field, id, raw, command.endsWith(QLatin1String("(0-9)"))))
                return;
            showMessage(title, lineEditText("KRT0504"));
        }
    }
    if (command == QLatin1String("TestDoNotUseClipboard")) {
        manager->removeTestValue(QStringLiteral("ClipboardOutput"), field);
        return;
    }
    if (command == QLatin1String("TestClipboardParameter")) {
        for (;;) {
            bool ok = false;
            const QString name = askText(title, lineEditText("PGM3334"), field, &ok);
            if (!ok)
                return;
            // An empty name is asked for again without a message, so cancelling is the way out. An
            // empty result from addClipboardOutput() counts as success here, unlike in the insert
            // commands below, where the result becomes the new text.
            if (name.isEmpty())
                continue;
            if (manager->addClipboardOutput(command, field, name, QString(), QString()).isEmpty()) {
                setModified(true);
                return;
            }
            showMessage(title, lineEditText("KRT0504"));
        }
    }
    if (command == QLatin1String("TestPutInFromClipboard")
        || command == QLatin1String("TestPutInFromClipboard_add_checkdigit")
        || command == QLatin1String("TestPutInFromClipboard_add_checkdigit2")) {
        const QString id = xModifier.isEmpty() ? actionProperty(command).toString() : xModifier;
        // Without a parameter there is nothing to put in.
        if (id.isEmpty())
            return;
        // The manager expects shorter names for the check digit variants:
        // "TestPutInFromClipboard_add_checkdigit2" is passed on as "add_checkdigit2".
        const QString kind = command == QLatin1String("TestPutInFromClipboard") ? command
                             : command.endsWith(QLatin1String("2")) ? QStringLiteral("add_checkdigit2")
                                                                    : QStringLiteral("add_checkdigit");
        setText(manager->addClipboardOutput(kind, field, id, text(), QString()));
        // setText() has just cleared the flag; without setting it again the inserted value would
        // be missing from the return data.
        setModified(true);
        return;
    }
    // The first 19 characters are exactly "TestClipboardSystem", so one branch serves all system
    // values. Which one is meant comes from the key, such as "SYS_UserName".
    if (command.left(19) == QLatin1String("TestClipboardSystem")) {
        const QString key = xModifier.isEmpty() ? actionProperty(command).toString() : xModifier;
        if (key.isEmpty())
            return;
        setText(manager->addClipboardOutput(QStringLiteral("TestClipboardSystem"), field, key, text(), QString()));
        setModified(true);
        return;
    }
    if (command == QLatin1String("TestClipboardCompare")) {
        const QVariant same = actionProperty(QStringLiteral("TestClipboardCompare"));
        if (same.isValid()) {
            manager->addClipboardOutput(command, field, same.toString(), QString(), QStringLiteral("="));
            return;
        }
        const QVariant near = actionProperty(QStringLiteral("TestClipboardComparePlusMinus"));
        if (!near.isValid())
            return;
        const QString id = near.toString();
        const QString current = manager->getClipboard().value(id);
        for (;;) {
            bool ok = false;
            const QString answer = askText(
                title, lineEditText("PGM0579") + QLatin1Char(' ') + id + QStringLiteral(": ") + current,
                QStringLiteral("+0"), &ok);
            if (!ok)
                return;
            // A tolerance is a signed number; anything else is explained and asked again.
            bool number = false;
            // The sign is required and the rest must be a number in C notation. "+0.5" is
            // accepted, while "5", "+" and "+0,5" bring the message and the question again.
            if (!answer.isEmpty() && (answer.at(0) == QLatin1Char('+') || answer.at(0) == QLatin1Char('-')))
                answer.mid(1).toDouble(&number);
            if (!number) {
                showMessage(title, lineEditText("KRT0772"));
                continue;
            }
            manager->addClipboardOutput(QStringLiteral("TestClipboardComparePlusMinus"), field, id, QString(), answer);
            return;
        }
    }
    if (command == QLatin1String("TestAddToWaiting") || command == QLatin1String("TestRemoveWaiting")) {
        QString value;
        int check = 0;
        int wait = 0;
        const bool found = manager->getTestValue(field, value, check, wait);
        if (command == QLatin1String("TestAddToWaiting")) {
            // A recorded field keeps its value and check and just gets the new time. A field not
            // yet recorded is recorded now with its present value, to be compared for equality.
            if (found)
                manager->setTestValue(field, value, check, 60000, QString());
            else
                manager->setTestValue(field, raw, TestManagerInterface::ValueTheSame, 60000, QString());
        } else if (found) {
            manager->setTestValue(field, value, check, 0, QString());
        }
    }
}

// --- icons ----------------------------------------------------------------------------------------

bool ZAVLineEdit::hasQuestionMark() const
{
    return d->questionMark;
}

bool ZAVLineEdit::hasAsterisk() const
{
    return d->asterisk;
}

QRegion ZAVLineEdit::questionMarkArea() const
{
    return d->questionMarkArea;
}

QRegion ZAVLineEdit::asteriskArea() const
{
    return d->asteriskArea;
}

QImage ZAVLineEdit::questionMarkImage() const
{
    return d->questionMarkImage;
}

QImage ZAVLineEdit::asteriskImage() const
{
    return d->asteriskImage;
}

void ZAVLineEdit::setMarks(bool questionMark, bool asterisk)
{
    if (questionMark == d->questionMark && asterisk == d->asterisk)
        return;
    // A mark that is switched off must be cleaned up here, because updateIcons() touches only
    // marks that are on. Otherwise its margin would remain and its old area would still be stored.
    if (!questionMark && d->questionMark) {
        setPaddingLeft(0);
        d->questionMarkImage = QImage();
        d->questionMarkArea = QRegion();
    }
    if (!asterisk && d->asterisk) {
        setPaddingRight(0);
        d->asteriskImage = QImage();
        d->asteriskArea = QRegion();
    }
    d->questionMark = questionMark;
    d->asterisk = asterisk;
    updateIcons();
}

void ZAVLineEdit::updateIcons()
{
    if (!d->questionMark && !d->asterisk)
        return;
    const QVariant given = parentWidget() ? parentWidget()->property("FontRasterSize") : QVariant();
    // A size given by the parent is used if neither side is negative; otherwise the size is
    // computed from the font. The source also decides how much is cut from the icon height below.
    const bool fromParent = given.isValid() && given.toSizeF().isValid();
    const QSizeF raster = fromParent ? given.toSizeF() : GetDuravo()->calculateRasterSize(font(), false);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const int contentsWidth = contentsRect().width();
    auto picture = [&](const QString &name, int heightCut) {
        const QPixmap pixmap = GetDuravo()->createPixmap(name, QString());
        if (pixmap.isNull())
            return QImage();
        // The picture fills the raster width and loses a few pixels in height, ignoring its
        // proportions. For a raster of 10 by 20 from the parent the icon is 10 by 18; with a
        // computed raster the question mark is 16 high and the asterisk 17.
        return pixmap.toImage().scaled(int(raster.width()), int(raster.height() - heightCut), Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
    };
    if (d->questionMark) {
        setPaddingLeft(int(raster.width()));
        d->questionMarkImage = picture(QStringLiteral("questionmark.png"), fromParent ? 2 : 4);
        const QImage &image = d->questionMarkImage;
        // Must use the same position as paintEvent(), or clicks would miss the visible icon. In a
        // contents width of 200 with an icon 10 wide, the question mark starts at 0 and the
        // asterisk at 190; from right to left they change places. A missing picture gives an empty
        // area, so nothing can be clicked.
        d->questionMarkArea = image.isNull()
                                  ? QRegion()
                                  : QRegion(rightToLeft ? contentsWidth - image.width() : 0, 1, image.width(),
                                            image.height());
    }
    if (d->asterisk) {
        setPaddingRight(int(raster.width()));
        d->asteriskImage = picture(QStringLiteral("asterisk.png"), fromParent ? 2 : 3);
        const QImage &image = d->asteriskImage;
        d->asteriskArea = image.isNull()
                              ? QRegion()
                              : QRegion(rightToLeft ? 0 : contentsWidth - image.width(), 1, image.width(),
                                        image.height());
    }
}

// Replaces the rule that begins with head, up to and including its ";}", or appends the rule if
// there is none. The other rules in the style sheet survive, and repeated resizing does not add a
// copy each time. The new rule must begin with the same head, or the next call would not find it.
void ZAVLineEdit::replacePaddingRule(const QString &head, const QString &rule)
{
    QString sheet = styleSheet();
    const int start = sheet.indexOf(head);
    const int end = start >= 0 ? sheet.indexOf(QLatin1String(";}"), start) : -1;
    if (start >= 0 && end >= 0)
        sheet.replace(start, end + 2 - start, rule);
    else
        sheet.append(rule);
    setStyleSheet(sheet);
}

void ZAVLineEdit::setPaddingLeft(int leftPadding)
{
    replacePaddingRule(QStringLiteral("ZAVLineEdit{margin-left:"),
                       QStringLiteral("ZAVLineEdit{margin-left:  %1px;}").arg(leftPadding));
}

void ZAVLineEdit::setPaddingRight(int rightPadding)
{
    replacePaddingRule(QStringLiteral("ZAVLineEdit{margin-right:"),
                       QStringLiteral("ZAVLineEdit{margin-right:  %1px;}").arg(rightPadding));
}

void ZAVLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    // The icon at the far edge depends on the contents width, so images and areas are worked out
    // anew after each resize.
    updateIcons();
}

void ZAVLineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    const bool cellEditor = int(getInternalTypes()) & CellEditorType;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const int contentsWidth = contentsRect().width();
    QPainter painter(this);
    // Drawn after the base class so that the icon lies on top of the frame and background. In a
    // cell editor the icons are left out even when the marks are set.
    if (d->questionMark && !cellEditor && !d->questionMarkImage.isNull())
        painter.drawImage(rightToLeft ? contentsWidth - d->questionMarkImage.width() : 0, 1, d->questionMarkImage);
    if (d->asterisk && !cellEditor && !d->asteriskImage.isNull())
        painter.drawImage(rightToLeft ? 0 : contentsWidth - d->asteriskImage.width(), 1, d->asteriskImage);
    if (d->validationState != QValidator::Acceptable) {
        QPen pen(Qt::red, 1.0, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        int sign = 1;
        // Short arcs every 3 pixels, bent up and down in turn, form the wave. Qt counts angles in
        // sixteenths of a degree, hence the factor 16. At a width of 20 the arcs start at 4, 7 and
        // 10.
        for (int x = 4; x <= width() - 8; x += 3) {
            painter.drawArc(QRectF(x, height() - 6, 3.0, 2.0), sign * 60 * 16, sign * 120 * 16);
            sign = -sign;
        }
    }
}

void ZAVLineEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    // Sent for read-only fields too; unlike the icons, the click function does not depend on the
    // field being editable.
    if (!d->clickFunction.isEmpty())
        emit clicked(d->clickFunction);
}

void ZAVLineEdit::mouseMoveEvent(QMouseEvent *event)
{
    // A read-only field keeps its cursor, matching mouseReleaseEvent(), which ignores the icons
    // there.
    if ((d->questionMark || d->asterisk) && !isReadOnly()) {
        if (d->questionMark && d->questionMarkArea.contains(event->pos()))
            setCursor(Qt::WhatsThisCursor);
        else if (d->asterisk && d->asteriskArea.contains(event->pos()))
            setCursor(Qt::PointingHandCursor);
        else
            setCursor(Qt::IBeamCursor);
    }
    QLineEdit::mouseMoveEvent(event);
}

void ZAVLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isReadOnly()) {
        // The position of the release decides, not that of the press, and at most one of the two
        // icons is triggered.
        if (d->questionMark && d->questionMarkArea.contains(event->pos()))
            triggerQuestionMark();
        else if (d->asterisk && d->asteriskArea.contains(event->pos()))
            triggerAsterisk();
    }
    QLineEdit::mouseReleaseEvent(event);
}

void ZAVLineEdit::triggerFunctionAtPosition(const QPoint &xLocalPos)
{
    // The point waits in a dynamic property until the timer calls the overload without arguments.
    // A second call within the 50 milliseconds overwrites the point; the first timer then uses it
    // up and the second finds nothing.
    setProperty("triggerFunctionAtPosition", xLocalPos);
    QTimer::singleShot(50, this, qOverload<>(&ZAVLineEdit::triggerFunctionAtPosition));
}

void ZAVLineEdit::triggerFunctionAtPosition()
{
    const QVariant stored = property("triggerFunctionAtPosition");
    // Setting an invalid QVariant removes the dynamic property, so each stored point is used once.
    setProperty("triggerFunctionAtPosition", QVariant());
    if (!stored.isValid())
        return;
    const QPoint point = stored.toPoint();
    if (!isReadOnly() && d->questionMark && d->questionMarkArea.contains(point))
        triggerQuestionMark();
    else if (!isReadOnly() && d->asterisk && d->asteriskArea.contains(point))
        triggerAsterisk();
    else
        setFocus(Qt::OtherFocusReason);
}

void ZAVLineEdit::triggerQuestionMark()
{
    if (!isInputField() || isReadOnly())
        return;
    // The question mark replaces the whole text, and the request goes out at once. Marking the
    // field as modified before the signal lets the "?" be part of the return data.
    setText(QStringLiteral("?"));
    setModified(true);
    emit triggerDisplayRequest(NormalRequest);
}

void ZAVLineEdit::triggerAsterisk()
{
    if (!isInputField() || isReadOnly())
        return;
    // Goes in at the cursor or replaces the selection, and no request is sent, so the user can go
    // on typing.
    insert(QStringLiteral("*"));
}

void ZAVLineEdit::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

// --- read back ------------------------------------------------------------------------------------

int ZAVLineEdit::validationState() const
{
    return d->validationState;
}

double ZAVLineEdit::getFactor() const
{
    return d->factor;
}

bool ZAVLineEdit::isFilterUnprintable() const
{
    return d->filterUnprintable;
}

QString ZAVLineEdit::getClickFunction() const
{
    return d->clickFunction;
}

ZAVDataValidator *ZAVLineEdit::dataValidator() const
{
    // Null when the field was not editable or had no validation attributes. The field remains the
    // owner.
    return d->validator;
}

QSize ZAVLineEdit::sizeHintByTextContent() const
{
    const QMargins textMargins = this->textMargins();
    const QMargins contents = contentsMargins();
    // Makes sure style and font are final before the text is measured; a style sheet may change
    // the font.
    ensurePolished();
    const QFontMetrics metrics(font());
    // The text line counts as at least 14 pixels high. Without margins a font height of 12 gives
    // 16 and a text 50 wide gives 54, before the style adds its frame.
    const int h = qMax(metrics.height(), 14) + textMargins.top() + textMargins.bottom() + contents.top()
                  + contents.bottom() + 2;
    const int w = metrics.horizontalAdvance(text()) + textMargins.left() + textMargins.right() + contents.left()
                  + contents.right() + 4;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this)
        .expandedTo(QApplication::globalStrut());
}

QT_WARNING_POP
