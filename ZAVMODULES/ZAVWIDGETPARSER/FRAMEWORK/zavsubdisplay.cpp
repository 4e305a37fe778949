/*
 * Holds one host screen: it keeps the header values, passes return data, clean-up and settings on
 * to its children, chooses the widget that gets the focus and paints the background and grid.
 * applyXMLAttributes fills the private record; finishElement then settles the title and announces
 * the display, so it has to run after the attributes and translations are in. The calls to
 * children go one level deep, so a container among them must pass them on itself.
 */
#include "zavsubdisplay.h"

#include "objectsettings.h"
#include "zavstructureobject.h"
#include "zavxml.h"

#include <QAbstractItemView>
#include <QAction>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QXmlAttributes>
#include <QLayout>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kSubDisplay = QStringLiteral("SubDisplay");
// The prefixes let three kinds of check share one list: the header attribute LVLCHK with value "5"
// is stored as "LVLCHK|5", while LVLCHK-SFL with the same value becomes "LVLCHK-SFL|5".
const QString kLevelCheck = QStringLiteral("LVLCHK|");
const QString kLevelCheckSubfileControl = QStringLiteral("LVLCHK-SFLCTL|");
const QString kLevelCheckSubfile = QStringLiteral("LVLCHK-SFL|");

// Only the presence of the attribute counts, not its value: Confirm="0" is present just like
// Confirm="1".
bool present(const QXmlAttributes &attributes, const QString &name)
{
    return attributes.index(name) >= 0;
}

// Leaves value untouched and returns false when no attribute is found, so callers can pass a
// stored field directly and keep its old content.
bool readTrimmed(const QXmlAttributes &attributes, const QStringList &names, QString &value)
{
    QString text;
    if (!ZAVXml::getAttribute(names, attributes, text))
        return false;
    value = text.trimmed();
    return true;
}

// Every widget below root in walk order: a child, then its own descendants, then the next child.
void collectWidgets(const QObject *parent, QList<QWidget *> &out)
{
    for (QObject *child : parent->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            out << widget;
        collectWidgets(child, out);
    }
}

} // namespace

// The state behind the display. The initial values are what the getters return when the header
// lacks the attribute: version 1, cancel field "IN03", keyboard modes 0 and telegram number -1.
class ZAVSubDisplayPrivate
{
public:
    QString displayFileName;
    QString formatName;
    int version = 1;
    QString serverDate;
    QString serverTime;
    QString host;
    QString user;
    QString title;
    QString firm;
    QString firmName;
    QString holding;
    QString holdingName;
    QString language;
    QString helpPath;
    QString buildTimeText;
    int buildTime = 0;
    QStringList levelChecks;
    QString cancelField = QStringLiteral("IN03");
    QString selectionField;
    ZAVSubDisplay::HeaderFlags flags;
    // Only stored and handed back; the display neither creates nor deletes it.
    WidgetStorage *window = nullptr;
    int keyboardAlpha = 0;
    int keyboardNumeric = 0;
    bool gridShown = false;
    int telegramNumber = -1;
};

ZAVSubDisplay::ZAVSubDisplay(QWidget *parent) : QWidget(parent), d(new ZAVSubDisplayPrivate)
{
    setObjectName(kSubDisplay);
    setContentsMargins(0, 0, 0, 0);
}

ZAVSubDisplay::~ZAVSubDisplay() = default;

void ZAVSubDisplay::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                       ObjectSettings *settings, const QString &sessionId)
{
    // Both base classes get the attributes of every element, before the node name is looked at.
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);

    if (nodeName == QLatin1String("LGDSP") || nodeName == kSubDisplay) {
        if (present(attributes, QStringLiteral("Confirm")))
            d->flags |= ConfirmFlag;
        // NoData beats Confirm: with both present only NoDataFlag remains, and a ConfirmFlag set
        // by an earlier call is cleared too.
        if (present(attributes, QStringLiteral("NoData"))) {
            d->flags |= NoDataFlag;
            d->flags &= ~HeaderFlags(ConfirmFlag);
        }
        // Unlike the flags tested by presence, this one needs a value that reads as true. A false
        // value does not clear a flag that is already set.
        bool incremental = false;
        if (ZAVXml::getAttribute(QStringList{QStringLiteral("incData"), QStringLiteral("incDisplay")}, attributes,
                                 incremental)
            && incremental)
            d->flags |= IncrementalFlag;
        if (present(attributes, QStringLiteral("disableInc")))
            d->flags |= DisableIncFlag;
    }

    if (nodeName == getNodeName()) {
        applyHeaderAttributes(attributes, settings);
    } else if (nodeName == QLatin1String("dispId")) {
        // One dispId element can add up to three checks, and repeated elements append to the same
        // list. With value="A" and sfl="B" it gains "LVLCHK|A" and then "LVLCHK-SFL|B".
        QString value;
        if (ZAVXml::getAttribute(QStringLiteral("value"), attributes, value))
            d->levelChecks << kLevelCheck + value;
        if (ZAVXml::getAttribute(QStringLiteral("sfl"), attributes, value))
            d->levelChecks << kLevelCheckSubfile + value;
        if (ZAVXml::getAttribute(QStringLiteral("kopf"), attributes, value))
            d->levelChecks << kLevelCheckSubfileControl + value;
    }
}

// Names the child element that applyXMLAttributes has a branch for; change the two together.
QSet<QString> ZAVSubDisplay::getObjectNodeNames()
{
    return {QStringLiteral("dispId")};
}

// Copies the header into d and passes the display name, format, version, language and the FIRM and
// KONZ globals on to the settings. settings may be null; then only the display itself keeps the
// values.
void ZAVSubDisplay::applyHeaderAttributes(const QXmlAttributes &attributes, ObjectSettings *settings)
{
    QString text;
    int number = 0;
    bool flag = false;

    if (readTrimmed(attributes, {QStringLiteral("dds")}, text)) {
        d->displayFileName = text;
        if (settings)
            settings->setCurrentDisplayName(text);
    }
    if (ZAVXml::getAttribute(QStringLiteral("fmt"), attributes, text)) {
        d->formatName = text;
        if (settings)
            settings->setCurrentCtrlFormat(text);
    }
    if (present(attributes, QStringLiteral("main")) || present(attributes, QStringLiteral("mainMenu")))
        d->flags |= MainMenuFlag;
    if (present(attributes, QStringLiteral("LMENUIsUnicode")))
        d->flags |= UnicodeMenuFlag;
    // The value counts here, so a false one takes back a window flag set earlier.
    if (ZAVXml::getAttribute(QStringLiteral("window"), attributes, flag))
        setWindowFlag(flag);
    if (ZAVXml::getAttribute(QStringLiteral("version"), attributes, number)) {
        // Versions start at 1: a header with 0 or -3 gives 1, and the settings receive the
        // corrected number, not the raw one.
        d->version = number <= 0 ? 1 : number;
        if (settings)
            settings->setDisplayVersionNumber(d->version);
    }
    readTrimmed(attributes, {QStringLiteral("host")}, d->host);
    readTrimmed(attributes, {QStringLiteral("user")}, d->user);
    ZAVXml::getAttribute(QStringLiteral("helpPath"), attributes, d->helpPath);
    // This is still the untranslated title; finishElement replaces it once the translations have
    // been read.
    if (readTrimmed(attributes, {QStringLiteral("T"), QStringLiteral("titel"), QStringLiteral("title")}, text)) {
        d->title = text;
        setWindowTitle(text);
    }
    // Stays null without settings, so both inserts below test it first.
    QHash<QString, QVariant> *globals = settings ? settings->getGlobalParams() : nullptr;
    if (readTrimmed(attributes, {QStringLiteral("firmNr")}, text)) {
        d->firm = text;
        if (globals)
            globals->insert(QStringLiteral("FIRM"), text);
    }
    readTrimmed(attributes, {QStringLiteral("firm")}, d->firmName);
    if (readTrimmed(attributes, {QStringLiteral("konzNr")}, text)) {
        d->holding = text;
        if (globals)
            globals->insert(QStringLiteral("KONZ"), text);
    }
    ZAVXml::getAttribute(QStringLiteral("cancelFld"), attributes, d->cancelField);
    // simplified() also shrinks inner runs of blanks, so "  CUST   NO " becomes "CUST NO".
    // findFocusWidget offers this name to the screen objects.
    if (ZAVXml::getAttribute(QStringLiteral("selFld"), attributes, text))
        d->selectionField = text.simplified();
    readTrimmed(attributes, {QStringLiteral("konz"), QStringLiteral("holding")}, d->holdingName);
    ZAVXml::getAttribute(QStringLiteral("ServerDate"), attributes, d->serverDate);
    ZAVXml::getAttribute(QStringLiteral("ServerTime"), attributes, d->serverTime);
    // A blank language is ignored, so the previous one stays in force here and in the settings.
    if (ZAVXml::getAttribute(QStringLiteral("language"), attributes, text) && !text.simplified().isEmpty()) {
        d->language = text;
        if (settings)
            settings->setLanguage(text);
    }
    // Negative sizes are no sizes; the widget would only complain.
    if (ZAVXml::getAttribute(QStringLiteral("width"), attributes, number) && number >= 0)
        QWidget::setMinimumWidth(number);
    if (ZAVXml::getAttribute(QStringLiteral("heigth"), attributes, number) && number >= 0)
        QWidget::setMinimumHeight(number);
    if (ZAVXml::getAttribute(QStringLiteral("LVLCHK"), attributes, text))
        d->levelChecks << kLevelCheck + text;
    if (ZAVXml::getAttribute(QStringLiteral("LVLCHK-SFLCTL"), attributes, text))
        d->levelChecks << kLevelCheckSubfileControl + text;
    if (ZAVXml::getAttribute(QStringLiteral("LVLCHK-SFL"), attributes, text))
        d->levelChecks << kLevelCheckSubfile + text;
    int x = 0;
    int y = 0;
    // The display moves only when both coordinates are given; posX alone changes nothing.
    if (ZAVXml::getAttribute(QStringLiteral("posX"), attributes, x)
        && ZAVXml::getAttribute(QStringLiteral("posY"), attributes, y))
        move(x, y);
    // Modes run from 0 to 2. Other numbers are ignored rather than clamped: a 3 leaves the
    // previous mode in place.
    if (ZAVXml::getAttribute(QStringLiteral("keyboardAlpha"), attributes, number) && number >= 0 && number <= 2)
        d->keyboardAlpha = number;
    if (ZAVXml::getAttribute(QStringLiteral("keyboardNumeric"), attributes, number) && number >= 0 && number <= 2)
        d->keyboardNumeric = number;
    if (ZAVXml::getAttribute(QStringLiteral("TNr"), attributes, number))
        d->telegramNumber = number;
}

void ZAVSubDisplay::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                       const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

void ZAVSubDisplay::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    // Without settings the display's own header language stands in.
    const QString language = settings ? settings->getLanguage() : d->language;
    // The translated title overwrites the stored one before any signal goes out, so getTitle and
    // displayTitle agree. displayReady comes last because its receivers, such as ZAVSound, expect
    // a finished display.
    d->title = resolveTranslation(d->title, language);
    setWindowTitle(d->title);
    emit displayTitle(d->title);
    emit displayReady();
}

bool ZAVSubDisplay::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                     QString sessionId, QObject *requester)
{
    // A display without input fields still returns its format element.
    const QString format = getReturnFormatName();
    if (!format.isEmpty())
        ZAVXml::createElementOnce(node, format);
    bool ok = true;
    // The loop runs over a copy of the child list, so children added meanwhile do not disturb it.
    // A called child must not delete a sibling still to come, since the copy would keep its
    // pointer.
    const QObjectList kids = children();
    for (QObject *child : kids) {
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child)) {
            // A failure is remembered but does not stop the loop, so errors collects the messages
            // of all children in one pass.
            if (!object->appendObjectData(node, flag, errors, settings, sessionId, requester))
                ok = false;
        }
    }
    return ok;
}

void ZAVSubDisplay::cleanupObject()
{
    const QObjectList kids = children();
    for (QObject *child : kids) {
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child))
            object->cleanupObject();
    }
}

void ZAVSubDisplay::saveObjectSettings(ObjectSettings *settings, const QString &displayName,
                                       const QString &formatName)
{
    // The display saves nothing of its own. Panes taken over by a ZAVSplitterLayout are that
    // splitter's children, so they are reached once, through it.
    const QObjectList kids = children();
    for (QObject *child : kids) {
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child))
            object->saveObjectSettings(settings, displayName, formatName);
    }
}

void ZAVSubDisplay::restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                                          const QString &formatName)
{
    const QObjectList kids = children();
    for (QObject *child : kids) {
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child))
            object->restoreObjectSettings(settings, displayName, formatName);
    }
}

// --- header ----------------------------------------------------------------------------------

QString ZAVSubDisplay::getDisplayName() const
{
    // Joined without a separator: file "CUST" and format "F01" give "CUSTF01".
    return d->displayFileName + d->formatName;
}

QString ZAVSubDisplay::getDisplayFileName() const
{
    return d->displayFileName;
}

QString ZAVSubDisplay::getFormatName() const
{
    return d->formatName;
}

int ZAVSubDisplay::getVersion() const
{
    return d->version;
}

QString ZAVSubDisplay::getServerDate() const
{
    return d->serverDate;
}

QString ZAVSubDisplay::getServerTime() const
{
    return d->serverTime;
}

QString ZAVSubDisplay::getHost() const
{
    return d->host;
}

QString ZAVSubDisplay::getUser() const
{
    return d->user;
}

QString ZAVSubDisplay::getTitle() const
{
    return d->title;
}

QString ZAVSubDisplay::getFirm() const
{
    return d->firm;
}

QString ZAVSubDisplay::getFirmName() const
{
    return d->firmName;
}

QString ZAVSubDisplay::getHolding() const
{
    return d->holding;
}

QString ZAVSubDisplay::getHoldingName() const
{
    return d->holdingName;
}

QString ZAVSubDisplay::getLanguage() const
{
    return d->language;
}

QString ZAVSubDisplay::getHelpPath() const
{
    return d->helpPath;
}

QString ZAVSubDisplay::getCancelField() const
{
    return d->cancelField;
}

QString ZAVSubDisplay::getSelectionField() const
{
    return d->selectionField;
}

QStringList ZAVSubDisplay::getLevelChecks() const
{
    return d->levelChecks;
}

ZAVSubDisplay::HeaderFlags ZAVSubDisplay::getHeaderFlags() const
{
    return d->flags;
}

bool ZAVSubDisplay::testHeaderFlag(HeaderFlag flag) const
{
    return d->flags.testFlag(flag);
}

// Changes only the header flag. Despite sharing its name with a QWidget method, it leaves the
// widget's Qt window flags alone.
void ZAVSubDisplay::setWindowFlag(bool on)
{
    if (on)
        d->flags |= WindowFlag;
    else
        d->flags &= ~HeaderFlags(WindowFlag);
}

int ZAVSubDisplay::getKeyboardAlphaMode() const
{
    return d->keyboardAlpha;
}

int ZAVSubDisplay::getKeyboardNumericMode() const
{
    return d->keyboardNumeric;
}

int ZAVSubDisplay::getTelegramNumber() const
{
    return d->telegramNumber;
}

QString ZAVSubDisplay::getBuildTimeText() const
{
    return d->buildTimeText;
}

void ZAVSubDisplay::setBuildTimeText(const QString &text)
{
    d->buildTimeText = text;
}

int ZAVSubDisplay::getBuildTime() const
{
    return d->buildTime;
}

void ZAVSubDisplay::setBuildTime(int milliseconds)
{
    d->buildTime = milliseconds;
}

WidgetStorage *ZAVSubDisplay::getWindow() const
{
    return d->window;
}

void ZAVSubDisplay::setWindow(WidgetStorage *window)
{
    d->window = window;
}

void ZAVSubDisplay::setSessionColor(const QColor &color)
{
    // QColor::name() gives "#rrggbb", so the alpha part is lost: half-transparent red is kept as
    // "#ff0000".
    setProperty("SessionColor", color.name());
}

// --- focus and actions -------------------------------------------------------------------------

void ZAVSubDisplay::findFocusWidget(QWidget *&widget, Qt::FocusReason &reason)
{
    // Both results are reset first, so a null widget afterwards means that no candidate was found.
    widget = nullptr;
    reason = Qt::NoFocusReason;
    // Rates the pick so far, lower being better: 3 is nothing or the tab fallback, 2 a filled
    // table or tree, 1 a widget that answered 3. Within a rank the first in walk order stays. With
    // an edit field, a filled table and then a widget answering 3, the pick moves from one to the
    // next, and a later table cannot take it back.
    int rank = 3;
    QList<QWidget *> all;
    collectWidgets(this, all);
    for (QWidget *candidate : qAsConst(all)) {
        auto *object = dynamic_cast<ZAVObject *>(candidate);
        // isVisibleTo ignores whether the display itself is shown yet, so the search also works
        // before the first show. Widgets that are no ZAVObject are passed over, but their
        // descendants are in the list as well.
        if (!object || !candidate->isVisibleTo(this))
            continue;
        // The fallback is the first widget that accepts the Tab key; a click-only policy does not
        // qualify. rank stays 3, so any better candidate still replaces it.
        if (!widget) {
            const Qt::FocusPolicy policy = candidate->focusPolicy();
            if (policy == Qt::TabFocus || policy == Qt::StrongFocus || policy == Qt::WheelFocus) {
                widget = candidate;
                reason = Qt::TabFocusReason;
            }
        }
        Qt::FocusReason checkReason = Qt::NoFocusReason;
        const int answer = object->checkFocusTarget(d->selectionField, checkReason);
        // These answers end the search at once and override even a rank 1 pick found earlier.
        if (answer == 1 || answer == 2) {
            widget = candidate;
            reason = checkReason;
            return;
        }
        if (answer == 3) {
            if (rank > 1) {
                widget = candidate;
                reason = checkReason;
                rank = 1;
            }
            // Skips the view test below, so a widget that answered 3 is not rated a second time as
            // a table or tree.
            continue;
        }
        // The class is compared by name, which also accepts derived classes and needs no header of
        // the views here.
        if (rank > 2 && (candidate->inherits("ZAVTableView") || candidate->inherits("ZAVTreeView"))) {
            auto *view = qobject_cast<QAbstractItemView *>(candidate);
            // Rows are counted below the view's root index, not the model's, so a view showing an
            // empty branch counts as empty and does not draw the focus.
            if (view && view->model() && view->model()->rowCount(view->rootIndex()) > 0) {
                widget = candidate;
                reason = Qt::OtherFocusReason;
                rank = 2;
            }
        }
    }
}

// Searches the whole tree below the display by object name. Other actions of that name are skipped
// and only the first ZAVAction fires, so duplicates do not trigger twice; an unknown name does
// nothing.
void ZAVSubDisplay::triggerAction(const QString &name)
{
    const QList<QAction *> actions = findChildren<QAction *>(name);
    for (QAction *action : actions) {
        if (action->inherits("ZAVAction")) {
            action->activate(QAction::Trigger);
            return;
        }
    }
}

bool ZAVSubDisplay::isGridShown() const
{
    return d->gridShown;
}

void ZAVSubDisplay::setGridShown(bool shown)
{
    d->gridShown = shown;
    // Requests the repaint that makes paintEvent draw or drop the grid.
    update();
}

void ZAVSubDisplay::slotTriggerDisplayRequest()
{
    // Gives signals without a request type a slot to connect to; the request goes out as a normal
    // one.
    emit triggerDisplayRequest(NormalRequest);
}

void ZAVSubDisplay::slotEnsureVisibleForWidget(QWidget *widget)
{
    emit signalEnsureVisibleForWidget(widget);
}

void ZAVSubDisplay::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

void ZAVSubDisplay::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass with its own paintEvent has to draw PE_Widget itself, or a style sheet
    // background would not appear.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (d->gridShown) {
        // Drawn after the background, which would otherwise cover it. Without a layout, or with
        // one that is no ZAVStructureObject, the cast gives null and no grid is painted.
        if (auto *grid = dynamic_cast<ZAVStructureObject *>(layout()))
            grid->paintGrid(&painter);
    }
}

void ZAVSubDisplay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Sent after the base class has handled the event; receivers have to ask the display for its
    // new size.
    emit signalResized();
}

QT_WARNING_POP
