/*
 * Builds an action from the attributes of a screen element and turns its trigger into a display
 * request. applyXMLAttributes() collects texts, flags and the icon, then finishElement()
 * translates the texts, adds the key's name and binds the key, so it has to run last. Pictures
 * arrive later through slotReceivedPixmap(), and the action is reported as not ready until then.
 * In tool bars createWidget() makes a ZAVToolButton, which blinks by swapping two icons kept in
 * its dynamic properties.
 */
#include "zavaction.h"

#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "picturenamecheck.h"
#include "zavconfig.h"
#include "zavfiledownloaderinterface.h"
#include "zavlabel.h"
#include "zavxml.h"

#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QXmlAttributes>

// The XML attribute class in the signatures below is marked deprecated in Qt; the warnings stay
// off until the pop at the end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kActionModule = QStringLiteral("Scenor");

// Tips show an "&" as it is, unlike captions: "&Save" has to become "Save".
QString actionWithoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// The icon a blinking tool button shows in its "on" phase: the icon at 60 % opacity.
QIcon fadedIcon(const QIcon &icon)
{
    const QPixmap source = icon.pixmap(256, QIcon::Normal, QIcon::Off);
    // An empty icon gives an empty pixmap, on which no painter could work, so a transparent square
    // of 256 takes its place.
    QPixmap faded(source.size().isEmpty() ? QSize(256, 256) : source.size());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setBackground(QBrush(Qt::transparent));
    painter.eraseRect(faded.rect());
    painter.setOpacity(0.6);
    painter.drawPixmap(0, 0, source);
    // The painter has to release the pixmap before QIcon copies it.
    painter.end();
    return QIcon(faded);
}

} // namespace

class ZAVActionPrivate
{
public:
    bool isDefault = false;
    // The shortcuts are children of the parent widget, which may delete them before the action
    // goes; the guarded pointers then turn null.
    QList<QPointer<QShortcut>> shortcuts;
    // Null while no picture is awaited. A newer request overwrites it, so the answer to an older
    // one is ignored.
    QUuid pendingIcon;
    // "tT" or an earlier "T" gave the tool tip; QAction itself answers its text when none is set.
    bool toolTipSet = false;
};

// --- ZAVToolButton -------------------------------------------------------------------------------

ZAVToolButton::ZAVToolButton(QWidget *parent) : QToolButton(parent) {}

ZAVToolButton::~ZAVToolButton() = default;

// Only buttons that were given a "blink" property take part. The property holds the present phase
// and is flipped on each call.
void ZAVToolButton::slotInvertBlinkProperty()
{
    const QVariant blink = property("blink");
    if (!blink.isValid())
        return;
    const bool on = !blink.toBool();
    setProperty("blink", on);
    // A missing or null icon leaves the present one in place, so a button without a picture blinks
    // through its style sheet alone.
    const QVariant shown = property(on ? "blinkIcon" : "defaultIcon");
    if (shown.canConvert<QIcon>() && !shown.value<QIcon>().isNull())
        setIcon(shown.value<QIcon>());
    // Style sheet rules that select on "blink" are not evaluated again when the property changes;
    // setting the sheet anew and polishing forces it.
    setStyleSheet(styleSheet());
    style()->unpolish(this);
    style()->polish(this);
}

// --- ZAVAction -----------------------------------------------------------------------------------

ZAVAction::ZAVAction(QObject *parent) : QWidgetAction(parent), d(new ZAVActionPrivate)
{
    setUp(QString(), QIcon());
}

ZAVAction::ZAVAction(const QString &text, QObject *parent) : QWidgetAction(parent), d(new ZAVActionPrivate)
{
    setUp(text, QIcon());
}

ZAVAction::ZAVAction(const QIcon &icon, const QString &text, QObject *parent)
    : QWidgetAction(parent), d(new ZAVActionPrivate)
{
    setUp(text, icon);
}

// Deletes the shortcuts the parent widget still holds, as they would otherwise outlive their
// action; for those already gone the pointer is null and nothing happens.
ZAVAction::~ZAVAction()
{
    for (const QPointer<QShortcut> &shortcut : qAsConst(d->shortcuts))
        delete shortcut.data();
}

void ZAVAction::setUp(const QString &text, const QIcon &icon)
{
    setButtonType(CA);
    if (!text.isEmpty())
        setText(text);
    if (!icon.isNull())
        setIcon(icon);
    // The mark first: the session reads the clicked flag while it handles the request.
    auto *helper = static_cast<ZAVPushButtonHelp_Helper *>(getHelper());
    connect(this, &QAction::triggered, helper, &ZAVPushButtonHelp_Helper::slotClientClick);
    connect(this, &QAction::triggered, this, qOverload<>(&ZAVAction::triggerDisplayRequest));
    // Passes the signal without argument on to the overload with a request kind, so receivers of
    // either one hear a trigger.
    connect(this, qOverload<>(&ZAVAction::triggerDisplayRequest), this,
            [this]() { emit triggerDisplayRequest(ZAVCommonObject::NormalRequest); });
}

void ZAVAction::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                   ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (nodeName != getNodeName())
        return;

    QString explicitTip;
    // A tool tip of blanks only does not count, so the caption may still supply one.
    if (ZAVXml::getAttribute(QStringLiteral("tT"), attributes, explicitTip) && !explicitTip.simplified().isEmpty())
        d->toolTipSet = true;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    applyButtonAttributes(nodeName, attributes, settings, sessionId);

    // Both stay false without settings or configuration.
    bool shortText = false;
    bool symbolicIcons = false;
    if (settings && settings->getInstanceConfig()) {
        ZAVConfig *config = settings->getInstanceConfig();
        shortText = config->valueDefault(QStringLiteral("Styles/Objects/Control/ShortText"), false).toBool();
        symbolicIcons = config->valueDefault(QStringLiteral("ShowSymbolicIcons"), false).toBool();
    }

    QString caption;
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, caption)) {
        setText(caption);
        // The caption serves as tool tip only while none was given. Once it has, the flag keeps a
        // later "T" from replacing it.
        if (!d->toolTipSet) {
            QAction::setToolTip(actionWithoutMnemonic(caption));
            d->toolTipSet = !caption.isEmpty();
        }
        setStatusTip(actionWithoutMnemonic(caption));
    }

    if (ZAVObject::isReadOnly())
        setEnabled(false);

    bool flag = false;
    if (ZAVXml::getAttribute(QStringLiteral("def"), attributes, flag))
        d->isDefault = flag;
    if (ZAVXml::getAttribute(QStringLiteral("sitb"), attributes, flag))
        setProperty("ShowInToolBar", flag);
    if (ZAVXml::getAttribute(QStringLiteral("httb"), attributes, flag))
        setProperty("HideTextInToolBar", flag);
    else
        setPriority(QAction::HighPriority);

    QString picture;
    if (ZAVXml::getAttribute(QStringLiteral("ic"), attributes, picture)) {
        // "None" gives no picture and also keeps chooseButtonIcon() from picking one, since the
        // attribute is present.
        if (picture != QLatin1String("None"))
            requestIcon(picture);
    } else {
        chooseButtonIcon(shortText, symbolicIcons);
    }
}

// The order of the cases matters: the button type OB or AB wins whatever getNoFixedBtn() answers,
// and the key cap is drawn only when that answer is not 0. In the key cap case the shortcut is
// taken out of the text even if its name is empty and no icon is made.
void ZAVAction::chooseButtonIcon(bool shortText, bool symbolicIcons)
{
    const QString name = getShortcut().simplified();
    const int type = getButtonType();
    if (type == OB || type == AB) {
        if (symbolicIcons)
            setIcon(GetDuravo()->createIcon(QStringLiteral("ZAVPushButton_BA") + getButtonValue() + QStringLiteral(".png"),
                                            QString()));
        else
            setIcon(GetDuravo()->createOptionButtonIcon(getButtonValue(), font()));
    } else if (getNoFixedBtn() == 0) {
        // The file name is built from the shortcut: "F3" gives "ZAVAction_F3.png".
        setIcon(GetDuravo()->createIcon(QStringLiteral("ZAVAction_") + name + QStringLiteral(".png"), QString()));
    } else if ((type == CA || type == CF) && !shortText) {
        if (!name.isEmpty())
            setIcon(GetDuravo()->createFunctionKeyIcon(name, font()));
        // The key cap stands for the key: the text does not repeat it.
        setShowShortcut(false);
    }
}

// On each early return no request is pending and the ready state is untouched, so a refused name
// does not hold up the screen.
void ZAVAction::requestIcon(const QString &name)
{
    const QString trimmed = name.trimmed();
    // A picture field of only "W" means none; the downloader would never answer it.
    if (PictureNameCheck::isEmptyPictureField(trimmed))
        return;
    if (!PictureNameCheck::checkAndLog(trimmed, objectName(), kActionModule))
        return;
    ZAVFileDownloaderInterface *downloader = ZAVFileDownloaderInterface::getProcessDownloader();
    if (!downloader) {
        ZAVLOG(WARNING, kActionModule) << "Action " << objectName() << ": no file downloader, icon " << trimmed
                                       << " is not shown";
        return;
    }
    // Queued: an answer given at once still finds the request id kept.
    connect(downloader, &ZAVFileDownloaderInterface::signalReceivedPixmap, this, &ZAVAction::slotReceivedPixmap,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    // The connection above is unique, so repeated requests do not make one answer arrive twice.
    d->pendingIcon = downloader->requestFileWithWebAccess(ZAVFileDownloaderInterface::Pixmap, trimmed, getSessionID(),
                                                          QNetworkRequest::PreferNetwork);
    // A null id means that no answer is awaited. Otherwise the action stays not ready until
    // slotReceivedPixmap() has the matching answer.
    if (!d->pendingIcon.isNull())
        setReadyToUse(this, false);
}

void ZAVAction::slotReceivedPixmap(const QUuid &requestId, const QPixmap &pixmap)
{
    // The downloader serves the whole process and its signal reaches every connected action, so
    // the id picks out the own answer.
    if (d->pendingIcon.isNull() || requestId != d->pendingIcon)
        return;
    d->pendingIcon = QUuid();
    // An empty picture clears the icon, yet the action still becomes ready below.
    const QIcon icon = pixmap.isNull() ? QIcon() : QIcon(pixmap);
    setIcon(icon);
    // Buttons made before the answer blink with the new picture.
    const QList<QWidget *> buttons = createdWidgets();
    // Buttons follow the action's icon by themselves; only the two copies used for blinking have
    // to be renewed.
    for (QWidget *button : buttons) {
        if (!button->property("blink").isValid())
            continue;
        button->setProperty("defaultIcon", icon);
        button->setProperty("blinkIcon", icon.isNull() ? QIcon() : fadedIcon(icon));
    }
    setReadyToUse(this, true);
}

void ZAVAction::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                   const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

bool ZAVAction::appendObjectData(QDomNode node, bool flag, QStringList &, ObjectSettings *, QString, QObject *)
{
    return appendButtonData(node, flag, getRecordNumber(), getReturnFormatName(), getReturnFieldName());
}

// Meant to run once for an element: a second run would append the key's name to the tool tip
// again.
void ZAVAction::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    const QString language = settings ? settings->getLanguage() : QString();
    // Translation comes before the key's name is appended, since the lookup needs the bare text.
    setText(resolveTranslation(text(), language));
    // Without a tip of its own QAction answers one made from its text; storing that here would fix
    // it, and it would no longer follow the text.
    if (d->toolTipSet)
        QAction::setToolTip(resolveTranslation(toolTip(), language));
    setStatusTip(resolveTranslation(statusTip(), language));

    // Must precede bindKeys(), which chooses the kind of key binding by visibility.
    if (text().simplified().isEmpty() && getErrorState() != 0) {
        setVisible(false);
        setErrorState(0);
    }

    // Cuts only the link from the trigger to the request. The click is still marked, and a request
    // signal emitted in another way still goes out.
    if (getDoNotSendReturnData())
        disconnect(this, &QAction::triggered, this, qOverload<>(&ZAVAction::triggerDisplayRequest));

    const QString name = getShortcut();
    if (name.isEmpty())
        return;
    const QString tip = toolTip().isEmpty() ? text() : toolTip();
    // With the tip "Save" and the key "F3" this gives "Save (F3)". The tip names the key even when
    // the text does not.
    QAction::setToolTip(tip + QStringLiteral(" (") + name + QLatin1Char(')'));
    d->toolTipSet = true;
    if (getShowShortcut())
        setText(text() + QStringLiteral(" (") + name + QLatin1Char(')'));
    bindKeys();
}

// A visible action carries its keys itself. Qt does not fire the keys of an invisible action, so a
// hidden one gets separate QShortcut objects that trigger it. The choice is made once; a later
// change of visibility does not move the binding.
void ZAVAction::bindKeys()
{
    const QList<QKeySequence> keys = getShortcutList(getShortcut());
    if (keys.isEmpty()) {
        ZAVLOG(WARNING, kActionModule) << "Action " << objectName() << ": no key for shortcut " << getShortcut();
        return;
    }
    if (isVisible()) {
        setShortcuts(keys);
        setShortcutContext(Qt::WindowShortcut);
        return;
    }
    // A visible read-only action was already disabled in applyXMLAttributes(), so only the hidden
    // one needs this test.
    if (ZAVObject::isReadOnly())
        return;
    QWidget *owner = parentWidget();
    if (!owner) {
        ZAVLOG(WARNING, kActionModule) << "Action " << objectName()
                                       << ": hidden action without parent widget, its key is not bound";
        return;
    }
    for (const QKeySequence &key : keys) {
        // The parent widget owns the shortcut and its window sets where the key works; the list
        // only keeps track of it for getShortcuts() and the destructor.
        auto *shortcut = new QShortcut(key, owner, nullptr, nullptr, Qt::WindowShortcut);
        shortcut->setObjectName(key.toString(QKeySequence::PortableText));
        // Going through trigger() makes the key take the same path as a click, including the click
        // mark and the display request.
        connect(shortcut, &QShortcut::activated, this, &QAction::trigger);
        d->shortcuts << shortcut;
        ZAVLOG(DEBUG, kActionModule) << "Create shortcut. Name: " << shortcut->objectName()
                                     << "| keysequence: " << key.toString(QKeySequence::PortableText)
                                     << "| parent Widget: " << owner->objectName();
    }
}

bool ZAVAction::isDefault() const
{
    return d->isDefault;
}

void ZAVAction::setDefault(bool isDefault)
{
    d->isDefault = isDefault;
}

QList<QShortcut *> ZAVAction::getShortcuts() const
{
    QList<QShortcut *> alive;
    for (const QPointer<QShortcut> &shortcut : qAsConst(d->shortcuts)) {
        if (shortcut)
            alive << shortcut.data();
    }
    return alive;
}

// QAction::setEnabled() is not virtual, so a call through a QAction pointer does not emit this
// signal. Here it is sent on each call, even when the state stays the same.
void ZAVAction::setEnabled(bool enabled)
{
    QAction::setEnabled(enabled);
    emit signalEnabledChanged(enabled);
}

// Relays the beat to the tool buttons made by createWidget(); the phase is kept by each button,
// not by the action.
void ZAVAction::slotInvertBlinkProperty()
{
    emit signalInvertBlinkProperty();
}

// Only tool bars get the special button; other parents get what QWidgetAction makes.
QWidget *ZAVAction::createWidget(QWidget *parent)
{
    if (!qobject_cast<QToolBar *>(parent))
        return QWidgetAction::createWidget(parent);

    auto *button = new ZAVToolButton(parent);
    button->setDefaultAction(this);
    const bool inArea = parent->inherits("ZAVButtonArea");
    if (inArea || parent->inherits("ZAVMenuView"))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    // Read at creation: a "blink" property given to the action later does not make an existing
    // button blink.
    const QVariant blink = property("blink");
    if (blink.isValid()) {
        button->setProperty("blink", blink);
        connect(this, &ZAVAction::signalInvertBlinkProperty, button, &ZAVToolButton::slotInvertBlinkProperty);
        button->setProperty("defaultIcon", icon());
        // The faded icon is prepared once here, so that a beat only has to swap icons.
        button->setProperty("blinkIcon", icon().isNull() ? QIcon() : fadedIcon(icon()));
    }
    button->setProperty("NodeName", getNodeName());
    button->setProperty("Namespace", getNamespace());
    button->setProperty("VOG:DontSetTransparentForMouseEvents", true);
    // Set after the dynamic properties, so that rules selecting on them apply from the first
    // drawing.
    button->setStyleSheet(property("css").toString());
    button->style()->unpolish(button);
    button->style()->polish(button);
    // A tool button normally takes focus by Tab; here it takes it by a click and Tab passes it
    // over.
    if (inArea)
        button->setFocusPolicy(Qt::ClickFocus);
    return button;
}

// Only decides and logs; opening the link is left to the caller.
bool ZAVAction::mayOpenLink(const QString &link) const
{
    if (ZAVLabel::isOpenableLink(link))
        return true;
    ZAVLOG(WARNING, kActionModule) << "Action " << objectName()
                                   << ": link refused, only http, https and mailto addresses open: " << link;
    return false;
}

QT_WARNING_POP
