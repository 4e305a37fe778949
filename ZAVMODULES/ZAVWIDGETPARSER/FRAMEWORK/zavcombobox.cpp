/*
 * Shows the host's list of values with their texts and returns the chosen value. The box's own
 * element sets the field types and flags, each "VE" child then adds an entry whose raw value is
 * kept as user data, and finishElement translates the texts, selects the preset and connects the
 * change slot. Lookup and return data work on the raw value, while the shown text is only for the
 * user. The modified flag links selection and return: appendObjectData writes the field for a
 * modified box, and otherwise at most a comment for the test recorder.
 */
#include "zavcombobox.h"

#include "testmanagerinterface.h"

#include "logmodule.h"
#include "objectsettings.h"
#include "zavconfig.h"
#include "zavfiledownloaderinterface.h"
#include "zavxml.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDomComment>
#include <QFocusEvent>
#include <QMenu>
#include <QMultiHash>
#include <QPointer>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// Translates a message id such as "PGM3018"; with no translation loaded, the id itself is
// returned.
QString T(const char *id)
{
    return QCoreApplication::translate("ZAVComboBox", id);
}

// Field-type bits the box reads besides the formatter's own.
constexpr int kProtectedType = 0x1;
// Outweighs the protected bit: a box with both stays enabled, one with only the protected bit is
// disabled.
constexpr int kInputType = 0x2;
// Makes the box add ZeroShown to the field settings.
constexpr int kNumericType = 0x4;
// A blank value is shown as underscores, and setCurrentValue retries a failed lookup with the
// value filled up with spaces.
constexpr int kPaddedType = 0x8;

constexpr Qt::MatchFlags kExact = Qt::MatchExactly | Qt::MatchCaseSensitive;

// The recorder reads the comment back as an element: its value is written as attribute text,
// and no "--" may appear inside an XML comment.
QString escapeForComment(const QString &value)
{
    // Works character by character, so the "&" of an entity just written is not escaped again. A
    // hyphen is replaced only next to another one: "a-b" stays, "a--b" becomes "a&#45;&#45;b".
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("&quot;");
        else if (c == QLatin1Char('-')
                 && ((i + 1 < value.size() && value.at(i + 1) == QLatin1Char('-'))
                     || (i > 0 && value.at(i - 1) == QLatin1Char('-'))))
            out += QLatin1String("&#45;");
        else
            out += c;
    }
    return out;
}

} // namespace

class ZAVComboBoxPrivate
{
public:
    bool popupShown = false;
    // Set by "MDT", setModified or a selection; decides whether the value goes back to the host.
    bool modified = false;
    bool autoSend = false;
    // The heading and the list of entries; selectionToolTip adds the current selection to it.
    QString toolTipHead;
    // The "T" value as read; finishElement selects it once the entries exist.
    QString presetValue;
    // Created on first use and without a parent, so the destructor has to delete it.
    QMenu *testMenu = nullptr;
    // Download request id to the raw value of the entry waiting for it. A multi-hash, so several
    // entries can wait for the same id.
    QMultiHash<QUuid, QString> pendingPictures;
    // Not owned: the box never deletes it, so it must outlive the box or be reset through
    // setTestManager.
    TestManagerInterface *testManager = nullptr;
    bool changeConnected = false;
};

ZAVComboBox::ZAVComboBox(QWidget *parent) : QComboBox(parent), d(new ZAVComboBoxPrivate)
{
    setEditable(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ZAVComboBox::createContextMenu, Qt::UniqueConnection);
    // Without a process downloader the entries simply stay without pictures.
    if (ZAVFileDownloaderInterface *downloader = ZAVFileDownloaderInterface::getProcessDownloader())
        connect(downloader, &ZAVFileDownloaderInterface::signalReceivedPixmap, this, &ZAVComboBox::slotReceivedPixmap);
}

ZAVComboBox::~ZAVComboBox()
{
    if (d->testMenu)
        d->testMenu->deleteLater();
}

// --- attributes and entries ------------------------------------------------------------------

void ZAVComboBox::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                     ObjectSettings *settings, const QString &sessionId)
{
    // The box's own element must be handled before its "VE" children, because applyEntry relies on
    // the field types and format set here.
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (nodeName == getNodeName()) {
        ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
        applyFormatAttribute(attributes, settings, sessionId);
        // No field type at all means 0x1 | 0x2 | 0x8 = 0xB: protected, input and padded. Since the
        // input bit is included, the box stays enabled.
        int types = int(getFieldTypes());
        if (types == 0) {
            types = kProtectedType | kInputType | kPaddedType;
            setFieldTypes(FieldTypes(types));
        }
        if ((types & kProtectedType) && !(types & kInputType))
            setEnabled(false);
        if (types & kNumericType)
            setFieldTypeSettings(getFieldTypeSettings() | ZeroShown);
        if (ZAVObject::isReadOnly())
            setEnabled(false);

        bool flag = false;
        if (ZAVXml::getAttribute(QStringList{QStringLiteral("sel"), QStringLiteral("s")}, attributes, flag))
            setProperty("setFocus", flag);
        if (ZAVXml::getAttribute(QStringLiteral("ro"), attributes, flag) && flag)
            setEnabled(false);
        // Lets the host have the preset returned although the user changes nothing.
        if (ZAVXml::getAttribute(QStringLiteral("MDT"), attributes, flag))
            d->modified = flag;
        if (ZAVXml::getAttribute(QStringLiteral("auto"), attributes, flag))
            d->autoSend = flag;
        ZAVXml::getAttribute(QStringLiteral("T"), attributes, d->presetValue);
    } else if (nodeName == QLatin1String("VE")) {
        applyEntry(attributes, settings, sessionId);
    }
}

// Adds one entry: normalises the value, builds the shown text, extends the tooltip and asks for a
// picture if one is named.
void ZAVComboBox::applyEntry(const QXmlAttributes &attributes, ObjectSettings *settings, const QString &sessionId)
{
    QString value;
    QString text;
    int enabled = 1;
    ZAVXml::getAttribute(QStringLiteral("value"), attributes, value);
    ZAVXml::getAttribute(QStringLiteral("T"), attributes, text);
    ZAVXml::getAttribute(QStringLiteral("en"), attributes, enabled);
    // An entry with "en" 0 is left out entirely, not shown greyed, so a preset with its value
    // selects nothing through it.
    if (enabled == 0)
        return;

    // The raw value is derived with the system locale, and the shown form is then built from it
    // with the C locale.
    value = unFormatText(value, QLocale::system());
    // A value of nothing but blanks keeps them; they are its content, and the padded lookup of
    // setCurrentValue can match them.
    if (!value.trimmed().isEmpty())
        removeTrailingWhiteSpace(value);
    const QString formatted = formatText(value, false, false, QLocale(QLocale::C));

    // Values are shown unless the instance configuration turns them off.
    bool showValue = true;
    if (settings && settings->getInstanceConfig())
        showValue = settings->getInstanceConfig()
                        ->valueDefault(QStringLiteral("Misc/ComboBox/ShowValue"), true)
                        .toBool();

    // The first matching case wins. If formatting leaves value "01" unchanged, text "Open" gives
    // "01 = Open", or just "Open" with values hidden. On a padded field of size 3, a blank value
    // gives "___ = Open", and an empty line if it has no text either.
    QString shown;
    if (!showValue && !text.isEmpty())
        shown = text;
    else if ((int(getFieldTypes()) & kPaddedType) && value.simplified().isEmpty())
        shown = text.isEmpty() ? QString()
                               : QStringLiteral("%1 = %2").arg(QString(getOriginalSize(), QLatin1Char('_')), text);
    else if (text.isEmpty())
        shown = formatted;
    else
        shown = QStringLiteral("%1 = %2").arg(formatted, text);
    // The raw value goes in as user data; setCurrentValue, the picture slot and appendObjectData
    // use it and not the shown text.
    addItem(QIcon(), shown, value);

    // An interim tip that grows with the entries; setCurrentValue replaces it when the element is
    // finished.
    QString tip = toolTip();
    if (tip.isEmpty())
        tip = QStringLiteral("<b>") + T("PGM3018") + QStringLiteral("</b><br>");
    tip += text + QStringLiteral("<br>");
    QComboBox::setToolTip(tip);

    QString picture;
    if (ZAVXml::getAttribute(QStringLiteral("fd"), attributes, picture)) {
        if (ZAVFileDownloaderInterface *downloader = ZAVFileDownloaderInterface::getProcessDownloader()) {
            // The picture arrives later through slotReceivedPixmap. The value is remembered and
            // not the row, so the entry can still be found if rows have moved by then. A null id
            // means there is nothing to wait for.
            const QUuid id =
                downloader->requestFileWithFileDownloader(ZAVFileDownloaderInterface::Pixmap, picture, sessionId);
            if (!id.isNull())
                d->pendingPictures.insert(id, value);
        }
    }
}

void ZAVComboBox::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                     const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

QSet<QString> ZAVComboBox::getObjectNodeNames()
{
    return {QStringLiteral("VE")};
}

// Runs after all entries are in: translates them, rebuilds the tooltip list, selects the preset
// and settles focus and prompt button.
void ZAVComboBox::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    const QString language = settings ? settings->getLanguage() : QString();
    d->toolTipHead = QStringLiteral("<b>") + T("PGM3018") + QStringLiteral("</b><br>");
    for (int i = 0; i < count(); ++i) {
        const QString text = itemText(i);
        const QString value = itemData(i).toString();
        // The entry shows just its value, so there is nothing to translate. In the tooltip it is
        // right-aligned to the field size: "AB" with size 4 becomes two spaces and "AB".
        if (text.simplified() == value.simplified()) {
            d->toolTipHead += QStringLiteral("%1").arg(value, getOriginalSize(), QLatin1Char(' '))
                              + QStringLiteral("<br>");
        } else if (!text.isEmpty()) {
            const QString translated = resolveTranslation(text, language);
            setItemText(i, translated);
            d->toolTipHead += translated + QStringLiteral("<br>");
        }
    }
    // Comes before the connect, so on the first run the preset does not count as a user's change.
    // The same holds for the first entry, which QComboBox selects by itself when it is added to an
    // empty box.
    setCurrentValue(d->presetValue);
    if (!d->changeConnected) {
        connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ZAVComboBox::slotCurrentIndexChanged);
        d->changeConnected = true;
    }
    // A box that takes no input is left out of the Tab order but can still be clicked, and bit 0x4
    // of its field behaviours is cleared.
    if (!(int(getFieldTypes()) & kInputType) || !isEnabled()) {
        setFocusPolicy(Qt::ClickFocus);
        setFieldTypeBehaviors(getFieldBehaviors() & ~FieldBehaviors(0x4));
    }
    // Comes last, because it needs the entries and passes the box's final enabled state on to the
    // button.
    bindQuestionMarkButton();
}

// A push button placed for the box's prompt entry: its "Name" begins with "?" (or, from the
// list form of the common attributes, with "unconnected"). The first such button inside the
// box's parent sends the prompt instead of the display.
void ZAVComboBox::bindQuestionMarkButton()
{
    // Without an entry whose value begins with "?" there is no prompt to send, and the buttons are
    // left alone.
    if (findData(QStringLiteral("?"), Qt::UserRole, Qt::MatchStartsWith | Qt::MatchCaseSensitive) < 0)
        return;
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    // The search covers all levels below the parent, not just the box's direct siblings.
    const QList<QAbstractButton *> buttons = parent->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        // The class is checked by name, and the calls below go through the meta-object, so this
        // file does not need the button's header.
        if (!button->inherits("ZAVPushButton"))
            continue;
        // The marker is cut off: "?HELP" and "unconnectedHELP" both become "HELP". Other names are
        // passed over. The shortened name is written back below, so another search does not take
        // this button for an unbound one.
        QString name = button->objectName();
        if (name.startsWith(QLatin1String("unconnected")))
            name.remove(0, int(qstrlen("unconnected")));
        else if (name.startsWith(QLatin1Char('?')))
            name.remove(0, 1);
        else
            continue;
        // Removes the connections from the button's click to the button itself, so that a click
        // runs triggerQuestionMark in place of its own action.
        disconnect(button, &QAbstractButton::clicked, button, nullptr);
        connect(button, &QAbstractButton::clicked, this, &ZAVComboBox::triggerQuestionMark);
        button->setObjectName(name);
        QMetaObject::invokeMethod(button, "setButtonType", Qt::DirectConnection, Q_ARG(int, 1));
        button->setFocusPolicy(Qt::ClickFocus);
        QMetaObject::invokeMethod(button, "setEnabled", Qt::DirectConnection, Q_ARG(bool, isEnabled()));
        // Further marked buttons stay as they are and are free for another box's search.
        return;
    }
}

// --- selection -------------------------------------------------------------------------------

QString ZAVComboBox::selectionToolTip(bool found) const
{
    QString tip = d->toolTipHead + QStringLiteral("<b><br>") + T("PGM3019") + QLatin1Char(' ') + currentText();
    if (!found)
        tip += QStringLiteral("<br>") + T("KRT2057");
    return tip + QStringLiteral("</b>");
}

void ZAVComboBox::setCurrentValue(QString value)
{
    // The value is tried as given first. On a padded field it is then filled or cut to the field
    // size: with size 4, "AB" is looked up as "AB" plus two spaces and "ABCDE" as "ABCD". If both
    // fail, the index is -1 and the selection is cleared.
    int index = findData(value, Qt::UserRole, kExact);
    if (index < 0 && (int(getFieldTypes()) & kPaddedType))
        index = findData(value.leftJustified(getOriginalSize(), QLatin1Char(' '), true), Qt::UserRole, kExact);
    setCurrentIndex(index);
    // Set here as well as in the change slot, which does not run before it is connected or when
    // the index stays the same.
    QComboBox::setToolTip(selectionToolTip(index >= 0));
}

void ZAVComboBox::slotCurrentIndexChanged(int index)
{
    // Losing the selection updates the tooltip but does not mark the box as modified.
    if (index < 0) {
        QComboBox::setToolTip(selectionToolTip(false));
        return;
    }
    // Set before any signal goes out, so that a receiver collecting the return data at once gets
    // the new value.
    d->modified = true;
    QComboBox::setToolTip(selectionToolTip(true));
    // A box that sends by itself requests the next display and does not emit
    // signalValueHasChanged.
    if (d->autoSend) {
        emit triggerDisplayRequest(NormalRequest);
        return;
    }
    QString value = itemData(index).toString();
    // A host number carries its minus sign at the end.
    if (!value.isEmpty() && value.lastIndexOf(QLatin1Char('-')) == value.size() - 1) {
        // Moves the sign to the front so that toInt can read it: "12-" becomes "-12".
        value.remove(QLatin1Char('-'));
        value.prepend(QLatin1Char('-'));
    }
    bool ok = false;
    const int number = value.toInt(&ok);
    // A value that is not an integer is reported as 0, so receivers cannot tell it from a real 0.
    emit signalValueHasChanged(ok ? number : 0);
}

void ZAVComboBox::triggerQuestionMark()
{
    if (!isEnabled())
        return;
    // Moving to the prompt entry runs slotCurrentIndexChanged, which marks the box as modified;
    // the request that follows can therefore carry the "?" value.
    setCurrentIndex(findData(QStringLiteral("?"), Qt::UserRole, Qt::MatchStartsWith | Qt::MatchCaseSensitive));
    emit triggerDisplayRequest(NormalRequest);
}

// Appends entries from code. Values must be empty or match the texts in number, otherwise the
// error is logged and nothing is added.
void ZAVComboBox::setItems(const QStringList &texts, QStringList values)
{
    if (!values.isEmpty() && values.size() != texts.size()) {
        ZAVLOG(ERROR, getSessionID()) << "ComboBox Error! The count of entries and corresponding data are not equal!";
        return;
    }
    d->toolTipHead = QStringLiteral("<b>") + T("PGM3018") + QStringLiteral("</b><br>");
    if (values.isEmpty()) {
        // Without values each text serves as its own, filled or cut to the field size: "AB" with
        // size 4 is stored with two trailing spaces.
        for (const QString &text : texts)
            values << text.leftJustified(getOriginalSize(), QLatin1Char(' '), true);
    }
    for (int i = 0; i < texts.size(); ++i) {
        addItem(texts.at(i), values.at(i));
        d->toolTipHead += texts.at(i) + QStringLiteral("<br>");
    }
}

// --- return data -------------------------------------------------------------------------------

bool ZAVComboBox::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *, QString,
                                   QObject *)
{
    // Writes the value into node, inside an element named after the return format if there is one.
    // False is returned in a single case: an enabled, modified box without a selection.
    if (!flag)
        return true;
    const int index = currentIndex();
    if (index < 0 && d->modified && isEnabled()) {
        // Focus is taken only for the first error of the collection, so the user lands on the
        // first faulty field and not on the last.
        if (errors.isEmpty())
            setFocus(Qt::OtherFocusReason);
        errors << QStringLiteral("<br>") + T("PGM2417");
        return false;
    }
    const QString format = getReturnFormatName();
    const QString field = getReturnFieldName();
    const bool recording = d->testManager && d->testManager->isRecording();
    // An unmodified box adds nothing, not even the format element, unless a test is being
    // recorded.
    if (!(index >= 0 && d->modified) && !recording)
        return true;
    // Missing a field name is logged but not treated as an error, so the remaining fields can
    // still be sent.
    if (field.isEmpty()) {
        ZAVLOG(WARNING, getSessionID()) << "ComboBox without field name returns nothing";
        return true;
    }
    QDomNode parent = format.isEmpty() ? node : QDomNode(ZAVXml::createElementOnce(node, format));
    if (index >= 0 && d->modified) {
        ZAVXml::appendValue(parent, field, itemData(index).toString());
        return true;
    }
    // While recording, a field that is not returned is noted as a comment, which leaves the data
    // itself unchanged. Field F1 with value "A&B" gives <F1 T="A&amp;B"/> inside the comment;
    // without a selection T is empty.
    QDomComment comment = node.ownerDocument().createComment(QStringLiteral("NewFieldComment"));
    const QString value = index >= 0 ? itemData(index).toString() : QString();
    comment.setData(QStringLiteral(" <%1 T=\"%2\"/> ").arg(field, escapeForComment(value)));
    parent.appendChild(comment);
    return true;
}

// --- test recorder -----------------------------------------------------------------------------

void ZAVComboBox::setTestManager(TestManagerInterface *manager)
{
    d->testManager = manager;
}

TestManagerInterface *ZAVComboBox::getTestManager() const
{
    return d->testManager;
}

void ZAVComboBox::createContextMenu(const QPoint &pos)
{
    // The menu belongs to the test recorder; outside a recording a right click shows nothing.
    if (!d->testManager || !d->testManager->isRecording())
        return;
    // Built on the first request and then reused, so the checked choice is still there the next
    // time.
    if (!d->testMenu) {
        d->testMenu = new QMenu;
        QMenu *sub = d->testMenu->addMenu(T("PGM3320"));
        auto *group = new QActionGroup(this);
        group->setExclusive(true);
        const struct
        {
            const char *text;
            const char *name;
            const char *shortcut;
        } choices[] = {{"PGM3321", "TestValueNotRequired", "Ctrl+Alt+N"},
                       {"PGM3322", "TestValueTheSame", "Ctrl+Alt+I"},
                       {"PGM3323", "TestValueFilled", "Ctrl+Alt+G"}};
        for (const auto &choice : choices) {
            QAction *action = sub->addAction(T(choice.text));
            action->setObjectName(QLatin1String(choice.name));
            action->setShortcut(QKeySequence(QLatin1String(choice.shortcut)));
            action->setCheckable(true);
            // Starts with the same choice for every box; the exclusive group then keeps a single
            // action checked.
            action->setChecked(qstrcmp(choice.name, "TestValueNotRequired") == 0);
            group->addAction(action);
            // With this as context object, sender() inside testManagerMenuAction is the triggered
            // action, whose object name tells the choice.
            connect(action, &QAction::triggered, this, [this]() { testManagerMenuAction(); });
        }
    }
    // The position is relative to the widget that emitted the signal, so it is mapped from there;
    // on a direct call there is no sender and the box itself is used.
    auto *source = qobject_cast<QWidget *>(sender());
    d->testMenu->popup((source ? source : this)->mapToGlobal(pos));
}

void ZAVComboBox::testManagerMenuAction(QString action)
{
    if (action.isEmpty()) {
        if (auto *sent = qobject_cast<QAction *>(sender()))
            action = sent->objectName();
    }
    // Stays -1 for an unknown action name, and the call then has no effect.
    int check = -1;
    if (action == QLatin1String("TestValueNotRequired"))
        check = TestManagerInterface::ValueNotRequired;
    else if (action == QLatin1String("TestValueTheSame"))
        check = TestManagerInterface::ValueTheSame;
    else if (action == QLatin1String("TestValueFilled"))
        check = TestManagerInterface::ValueFilled;
    if (check < 0 || !d->testManager)
        return;
    d->testManager->setTestValue(objectName(), currentText(), check, 0, QString());
}

// --- pictures, popup, focus --------------------------------------------------------------------

void ZAVComboBox::slotReceivedPixmap(const QUuid &requestId, const QPixmap &pixmap)
{
    // The downloader serves the whole process, so ids this box did not ask for arrive here too and
    // are ignored.
    if (pixmap.isNull() || !d->pendingPictures.contains(requestId))
        return;
    // The values are copied out before the id is removed, since they are still needed in the loop.
    const QList<QString> values = d->pendingPictures.values(requestId);
    d->pendingPictures.remove(requestId);
    const int h = height();
    for (const QString &value : values) {
        const int index = findData(value, Qt::UserRole, kExact);
        // The entry may be gone by the time its picture arrives.
        if (index < 0)
            continue;
        setIconSize(QSize(h * (pixmap.width() / pixmap.height()), h));
        setItemIcon(index, QIcon(pixmap));
    }
    update();
}

void ZAVComboBox::showPopup()
{
    // Set before the base call, so code that runs while the list opens already sees it as shown.
    d->popupShown = true;
    QComboBox::showPopup();
}

void ZAVComboBox::hidePopup()
{
    d->popupShown = false;
    QComboBox::hidePopup();
}

bool ZAVComboBox::isPopupShown() const
{
    return d->popupShown;
}

void ZAVComboBox::setModified(bool modified)
{
    d->modified = modified;
}

bool ZAVComboBox::isModified() const
{
    return d->modified;
}

QString ZAVComboBox::getPresetValue() const
{
    return d->presetValue;
}

bool ZAVComboBox::isAutoSend() const
{
    return d->autoSend;
}

void ZAVComboBox::focusOutEvent(QFocusEvent *event)
{
    // The base class finishes its own handling before receivers are told why the focus left.
    QComboBox::focusOutEvent(event);
    emit signalLostFocus(event->reason());
}

void ZAVComboBox::slotInvertBlinkProperty()
{
    // Wraps the inherited call in a slot so that a signal can be connected to it.
    invertBlinkProperty();
}

QT_WARNING_POP
