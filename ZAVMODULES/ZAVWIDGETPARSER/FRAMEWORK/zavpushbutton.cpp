/*
 * Builds a button in two steps and keeps it usable while its size, icon or blink phase changes.
 * applyXMLAttributes stores caption, icon and elide setting; finishElement has to follow, because
 * it translates those texts and adds the shortcut to them. With eliding on, the private fullText
 * holds the whole caption and the visible text is cut from it anew on each resize. A downloaded
 * icon arrives later through slotReceivedPixmap, and until then the button reports itself as not
 * ready.
 */
#include "zavpushbutton.h"

#include "duravo.h"
#include "objectsettings.h"
#include "zavconfig.h"
#include "zavfiledownloaderinterface.h"
#include "zavxml.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// Tool tips and status tips show an ampersand literally, so "&Save" has to become "Save" there.
QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Returns the short-text setting and reports the symbolic-icon setting through the reference.
// Without settings or configuration both are false.
bool readShortText(ObjectSettings *settings, bool &symbolicIcons)
{
    symbolicIcons = false;
    if (!settings || !settings->getInstanceConfig())
        return false;
    ZAVConfig *config = settings->getInstanceConfig();
    symbolicIcons = config->valueDefault(QStringLiteral("ShowSymbolicIcons"), false).toBool();
    return config->valueDefault(QStringLiteral("Styles/Objects/Control/ShortText"), false).toBool();
}

} // namespace

class ZAVPushButtonPrivate
{
public:
    bool elide = false;
    // The uncut caption, filled only while eliding is on.
    QString fullText;
    // Null while no answer is awaited.
    QUuid pixmapRequest;
    // Guards a connection made in applyXMLAttributes, which may run more than once for one button.
    bool clickValueConnected = false;
    // The icon size before the resize first fitted the icon to the button's height; invalid
    // while the icon keeps its size.
    QSize unfittedIconSize;
};

ZAVPushButton::ZAVPushButton(QWidget *parent) : QPushButton(parent), d(new ZAVPushButtonPrivate)
{
    auto *helper = static_cast<ZAVPushButtonHelp_Helper *>(getHelper());
    // Qt calls slots in the order of connection, so the click is marked before the display request
    // goes out and the return data can contain it.
    connect(this, &QAbstractButton::clicked, helper, &ZAVPushButtonHelp_Helper::slotClientClick);
    connect(this, &QAbstractButton::clicked, this, qOverload<>(&ZAVPushButton::triggerDisplayRequest));
    // Repeats each plain request as a typed one. finishElement cuts only the link from the click
    // to the plain signal, so this one remains.
    connect(this, qOverload<>(&ZAVPushButton::triggerDisplayRequest), this,
            [this]() { emit triggerDisplayRequest(ZAVCommonObject::NormalRequest); });
    setProperty("searchAllowed", true);
}

ZAVPushButton::~ZAVPushButton()
{
    // QPushButton does not own its menu, so it is released here; deleteLater leaves a menu that is
    // still handling an event intact until control returns to the event loop.
    if (QMenu *attached = menu())
        attached->deleteLater();
}

void ZAVPushButton::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                       ObjectSettings *settings, const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    // The translation base has seen the node by now, whatever its name; the button itself reads
    // just its own element and "Data".
    if (nodeName != QLatin1String("Data") && nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    applyButtonAttributes(nodeName, attributes, settings, sessionId);

    QString caption;
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, caption)) {
        setText(caption);
        // A tool tip that is already set wins over the caption, while the status tip takes the
        // caption each time.
        if (toolTip().isEmpty())
            QPushButton::setToolTip(withoutMnemonic(caption));
        setStatusTip(withoutMnemonic(caption));
    }
    // A second connection would emit signalClickedActiveValue twice per click.
    if (!d->clickValueConnected) {
        connect(this, &QAbstractButton::clicked, this, &ZAVPushButton::slotClickedActiveValue);
        d->clickValueConnected = true;
    }
    if (ZAVObject::isReadOnly())
        setEnabled(false);

    bool symbolicIcons = false;
    const bool shortText = readShortText(settings, symbolicIcons);
    QString picture;
    // The attribute takes precedence over the generated icons. Even "None" does, so it also
    // suppresses the option and function-key icons below.
    if (ZAVXml::getAttribute(QStringLiteral("ic"), attributes, picture)) {
        if (picture != QLatin1String("None")) {
            if (ZAVFileDownloaderInterface *downloader = ZAVFileDownloaderInterface::getProcessDownloader()) {
                // Queued: an answer the downloader gives at once still finds the request id kept.
                connect(downloader, &ZAVFileDownloaderInterface::signalReceivedPixmap, this,
                        &ZAVPushButton::slotReceivedPixmap,
                        Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
                d->pixmapRequest = downloader->requestFileWithWebAccess(
                    ZAVFileDownloaderInterface::Pixmap, picture.trimmed(), getSessionID(), QNetworkRequest::PreferCache);
                // Only a request that was really started holds up the display; slotReceivedPixmap
                // releases it again.
                if (!d->pixmapRequest.isNull())
                    setReadyToUse(this, false);
            }
        }
    } else if (getButtonType() == OB) {
        if (symbolicIcons)
            setIcon(GetDuravo()->createIcon(QStringLiteral("ZAVPushButton_BA") + getButtonValue()
                                                + QStringLiteral(".png"),
                                            QString()));
        else
            setIcon(GetDuravo()->createOptionButtonIcon(getButtonValue(), font()));
    } else if ((getButtonType() == CA || getButtonType() == CF) && !shortText && !getShortcut().isEmpty()) {
        // The key is drawn in the icon, so finishElement must not add it to the caption as well.
        setIcon(GetDuravo()->createFunctionKeyIcon(getShortcut().simplified(), font()));
        setShowShortcut(false);
    }
    if (!icon().isNull())
        markIconStyle();

    QString field;
    if (ZAVXml::getAttribute(QStringLiteral("fld"), attributes, field))
        setProperty("fld", field);
    bool elide = false;
    if (ZAVXml::getAttribute(QStringLiteral("elide"), attributes, elide)) {
        d->elide = elide;
        // The caption was set above while eliding may still have been off. Setting it again stores
        // it as the full text and cuts it.
        setText(text());
    }
}

void ZAVPushButton::markIconStyle()
{
    // The fixed key makes repeated calls replace the rule instead of piling it up.
    replaceOwnStyleSheet(QStringLiteral("icon"), QStringLiteral(" ZAVPushButton{ text-align:left; }"));
}

void ZAVPushButton::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                       const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

bool ZAVPushButton::appendObjectData(QDomNode node, bool flag, QStringList &, ObjectSettings *, QString,
                                     QObject *)
{
    return appendButtonData(node, flag, getRecordNumber(), getReturnFormatName(), getReturnFieldName());
}

void ZAVPushButton::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    if (property("qm").toBool())
        setEnabled(false);

    const QString language = settings ? settings->getLanguage() : QString();
    // The full caption is translated, not the visible one, which may already be cut. The base
    // class's setText is used because the button's own would cut the stored text again.
    if (d->elide && !d->fullText.isEmpty()) {
        d->fullText = resolveTranslation(d->fullText, language);
        QPushButton::setText(elideText(d->fullText));
    } else {
        setText(resolveTranslation(text(), language));
    }
    QPushButton::setToolTip(resolveTranslation(toolTip(), language));
    setStatusTip(resolveTranslation(statusTip(), language));

    // The click is still marked and still emits its active value; it just no longer asks for a
    // display.
    if (getDoNotSendReturnData())
        disconnect(this, &QAbstractButton::clicked, this, qOverload<>(&ZAVPushButton::triggerDisplayRequest));

    const QString caption = d->elide ? d->fullText : text();
    if (caption.simplified().isEmpty() && getErrorState() == 1) {
        hide();
        setErrorState(0);
    }

    const QString shortcutText = getShortcut();
    if (!shortcutText.isEmpty()) {
        const QString suffix = QStringLiteral(" (") + shortcutText + QLatin1Char(')');
        // The tip falls back to the caption: "Save" with the shortcut F2 gives "Save (F2)".
        const QString tip = toolTip().isEmpty() ? caption : toolTip();
        QPushButton::setToolTip(tip + suffix);
        if (getShowShortcut()) {
            if (d->elide) {
                // The suffix joins the stored text, so that later resizes cut caption and suffix
                // together.
                d->fullText += suffix;
                QPushButton::setText(elideText(d->fullText));
            } else {
                setText(text() + suffix);
            }
        }
        // Comes after the last setText, because Qt replaces a button's shortcut with the mnemonic
        // of each new text. When several keys are listed, the first is used.
        const QList<QKeySequence> keys = getShortcutList(shortcutText);
        if (!keys.isEmpty())
            setShortcut(keys.first());
    }
}

bool ZAVPushButton::isElided() const
{
    return d->elide;
}

QString ZAVPushButton::getFullText() const
{
    return d->fullText;
}

// Hides the base method without overriding it: a call through a QPushButton pointer bypasses the
// eliding.
void ZAVPushButton::setText(const QString &text)
{
    if (!d->elide) {
        QPushButton::setText(text);
        return;
    }
    // The first text is kept, so passing text() back in, as applyXMLAttributes does, cannot
    // replace the whole caption with its shortened form.
    if (d->fullText.isEmpty())
        d->fullText = text;
    QPushButton::setText(elideText(d->fullText));
}

QString ZAVPushButton::elideText(const QString &text)
{
    const int available = width();
    if (available < 1)
        return text;
    QString out = text.trimmed();
    const QFontMetrics metrics(font());
    bool dropped = false;
    // Drops characters from the end until the text fits with 5 pixels to spare.
    while (!out.isEmpty() && metrics.boundingRect(out).width() + 5 > available) {
        out.chop(1);
        dropped = true;
    }
    if (dropped) {
        // Makes room for the dots: if "Customer" is what fits of "Customer list", the result is
        // "Custo...". With three characters or fewer left, only the dots remain.
        out.chop(qMin(3, out.size()));
        out += QStringLiteral("...");
    }
    return out;
}

void ZAVPushButton::initializeFindText(bool) {}

bool ZAVPushButton::findText(const QString &searched, bool, bool &)
{
    return text().contains(searched, Qt::CaseInsensitive);
}

void ZAVPushButton::slotSetEnabled()
{
    setEnabled(true);
}

void ZAVPushButton::slotSetDisabled()
{
    setEnabled(false);
}

// Hides QWidget::setEnabled, so the signal is sent only for calls made through this class, and
// also when the state does not change.
void ZAVPushButton::setEnabled(bool enabled)
{
    QPushButton::setEnabled(enabled);
    emit signalEnabledChanged(enabled);
}

void ZAVPushButton::slotClickedActiveValue()
{
    emit signalClickedActiveValue(getButtonValue());
}

void ZAVPushButton::slotReceivedPixmap(const QUuid &requestId, const QPixmap &pixmap)
{
    // Accepts only the answer to the latest request; a later request replaces the kept id, so the
    // answer to an earlier one is ignored.
    if (d->pixmapRequest.isNull() || requestId != d->pixmapRequest)
        return;
    d->pixmapRequest = QUuid();
    // A failed download answers with no picture: the button stays without icon, but the display
    // must not wait for it.
    if (!pixmap.isNull()) {
        const QIcon picture(pixmap);
        setIcon(picture);
        markIconStyle();
        // The property exists once blink rules were built. Both icons are prepared here, so that
        // each timer tick merely swaps them.
        if (property("blink").isValid()) {
            setProperty("defaultIcon", picture);
            const QPixmap source = picture.pixmap(QSize(256, 256));
            QPixmap faded(source.size());
            faded.fill(Qt::transparent);
            QPainter painter(&faded);
            // Drawn on a transparent pixmap, the picture keeps 60 percent of its opacity.
            painter.setOpacity(0.6);
            painter.drawPixmap(0, 0, source);
            // Painting must be finished before the pixmap is copied into an icon.
            painter.end();
            setProperty("blinkIcon", QIcon(faded));
        }
    }
    setReadyToUse(this, true);
}

void ZAVPushButton::slotInvertBlinkProperty()
{
    invertBlinkProperty();
    // Read after the flip, so the icon matches the new phase: faded for true, normal for false. If
    // no icon was stored for that phase, the current one stays.
    const QVariant blink = property("blink");
    if (!blink.isValid())
        return;
    const QVariant shown = property(blink.toBool() ? "blinkIcon" : "defaultIcon");
    if (shown.canConvert<QIcon>() && !shown.value<QIcon>().isNull())
        setIcon(shown.value<QIcon>());
}

QSize ZAVPushButton::sizeHint() const
{
    // Nothing has been fitted yet, so the base class's measurement is still right.
    if (!d->unfittedIconSize.isValid())
        return QPushButton::sizeHint();
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    // The one departure from the current state: the remembered size replaces the fitted one.
    option.iconSize = d->unfittedIconSize;
    int width = 0;
    int height = 0;
    if (!icon().isNull()) {
        width = option.iconSize.width() + 4;
        height = option.iconSize.height();
    }
    QString caption = text();
    const bool empty = caption.isEmpty();
    // Placeholder that gives a button without caption and icon a usable size. With an icon it is
    // ignored: a 16 by 16 icon alone measures 20 by 16, with a caption of 50 by 14 it measures 70
    // by 16.
    if (empty)
        caption = QStringLiteral("XXXX");
    const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, caption);
    if (!empty || !width)
        width += textSize.width();
    if (!empty || !height)
        height = qMax(height, textSize.height());
    option.rect.setSize(QSize(width, height));
    if (menu())
        width += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(width, height), this)
        .expandedTo(QApplication::globalStrut());
}

void ZAVPushButton::resizeEvent(QResizeEvent *event)
{
    if (d->elide) {
        // Setting the text resets the shortcut to the caption's mnemonic, so the present one is
        // saved first and put back.
        const QKeySequence keys = shortcut();
        QPushButton::setText(elideText(d->fullText));
        if (!keys.isEmpty() && isEnabled())
            setShortcut(keys);
    }

    // Buttons on a display or in a laid-out panel keep the style's icon size; the raster and
    // free placement fit the icon to the button.
    bool keepIconSize = false;
    if (QWidget *parent = parentWidget()) {
        // Compares exact class names, so a container derived from ZAVPanel does not count as one
        // here. A ZAVPanel without layout, or with a ZAVFontBasedLayout, has the icon fitted.
        const QByteArray parentClass = parent->metaObject()->className();
        if (parentClass == "ZAVSubDisplay")
            keepIconSize = true;
        else if (parentClass == "ZAVPanel" && parent->layout()
                 && QByteArray(parent->layout()->metaObject()->className()) != "ZAVFontBasedLayout")
            keepIconSize = true;
    }
    if (!keepIconSize) {
        // Remembered at the first fitting only; later iconSize() returns the fitted size, and
        // sizeHint would grow with it.
        if (!d->unfittedIconSize.isValid())
            d->unfittedIconSize = iconSize();
        // Leaves 4 pixels of the height free: a button 30 high gets a 26 by 26 icon, and one of 4
        // or less gets size 0 instead of a negative one.
        const int side = qMax(0, event->size().height() - 4);
        setIconSize(QSize(side, side));
    }
    QPushButton::resizeEvent(event);
}

QT_WARNING_POP
