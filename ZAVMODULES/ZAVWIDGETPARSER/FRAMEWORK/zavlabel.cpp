/*
 * Shows a host text and carries an optional link. applyXMLAttributes fills text, frame and link
 * from a hash of attributes that shrinks as they are read, and finishElement then swaps the text
 * for its translation. Text changes go through setText, which shortens an elided text and hides an
 * empty label if asked to; resizeEvent repeats the shortening from the full text kept in the
 * private object. A mouse press leads to openLink, which tests the address with isOpenableLink
 * before passing it to the desktop.
 */
#include "zavlabel.h"

#include "duravo.h"
#include "logmodule.h"
#include "objectsettings.h"
#include "zavxml.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class ZAVLabelPrivate
{
public:
    bool autoHide = false;
    QString link;
    bool linkAutoOpen = false;
    // Holds the whole text while elided is true, because QLabel then has only the shortened one;
    // setElided empties it when eliding ends.
    QString fullText;
    bool elided = false;
    Qt::TextElideMode elideMode = Qt::ElideRight;
    int searchPosition = 0;
    QString searchText;
};

ZAVLabel::ZAVLabel(QWidget *parent) : QLabel(parent), d(new ZAVLabelPrivate)
{
    setProperty("searchAllowed", true);
    QLabel::setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With this policy Qt emits customContextMenuRequested instead of showing QLabel's own menu,
    // and the connection below answers it with createContextMenuLabel.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QLabel::customContextMenuRequested, this, &ZAVLabel::createContextMenuLabel);
}

// Defined here because the unique_ptr needs the complete ZAVLabelPrivate to delete it, and the
// header only declares that class.
ZAVLabel::~ZAVLabel() = default;

void ZAVLabel::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                  ObjectSettings *settings, const QString &sessionId)
{
    // Must run before the name check, so that the translation part also sees elements that are not
    // the label's own.
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (nodeName != getNodeName())
        return;

    QHash<QString, QString> hash;
    createAttributeHash(attributes, hash);
    applyFormatAttribute(hash, settings, sessionId, getReturnFieldName());
    // This default is set before interpretXMLAttributes runs, so an alignment attribute of the
    // screen can still replace it.
    if (getFieldTypes().testFlag(NumericField) && ZAVObject::getLayoutDirection() != Qt::RightToLeft)
        QLabel::setAlignment(Qt::AlignRight);
    ZAVObject::interpretXMLAttributes(hash, settings, sessionId);
    if (hash.isEmpty())
        return;

    // The value is a pair of bits: 1 trims the left side, 2 the right, 3 both. With 2 the text "
    // AB  " becomes "  AB". Trimming comes before formatText, which thus gets the trimmed text.
    int trim = 0;
    ZAVXml::getAttribute(QStringLiteral("trim"), hash, trim, true);
    QString text;
    if (ZAVXml::getAttribute(QStringLiteral("T"), hash, text, true)) {
        const bool left = trim & 1;
        const bool right = trim & 2;
        if (left && right)
            text = text.trimmed();
        else if (left)
            text = GetDuravo()->leftTrim(text);
        else if (right)
            text = GetDuravo()->rightTrim(text);
        if (getFieldTypes() != NoFieldType)
            text = formatText(text, true, false, QLocale(QLocale::C));
        setText(text);
    }
    if (hash.isEmpty())
        return;

    int number = 0;
    if (ZAVXml::getAttribute(QStringLiteral("buddy"), hash, number, true))
        setProperty("buddy", number);
    bool flag = false;
    // The defaults draw a solid black line of one pixel on all four sides. With "FrBorder" "tb",
    // "FrSize" 2 and "FrCol" red the rule gets "border-top: 2px solid red;" and the same for
    // border-bottom. The format places the style (%3) before the colour (%2), so the order of the
    // arguments matters.
    if (ZAVXml::getAttribute(QStringLiteral("Frame"), hash, flag, true) && flag) {
        QString sides = QStringLiteral("rlbt");
        QString size = QStringLiteral("1");
        QString color = QStringLiteral("black");
        QString style = QStringLiteral("solid");
        ZAVXml::getAttribute(QStringLiteral("FrBorder"), hash, sides, true);
        ZAVXml::getAttribute(QStringLiteral("FrSize"), hash, size, true);
        ZAVXml::getAttribute(QStringLiteral("FrCol"), hash, color, true);
        ZAVXml::getAttribute(QStringLiteral("FrStyle"), hash, style, true);
        QString rule = QStringLiteral("* {");
        const struct
        {
            QChar letter;
            const char *format;
        } borders[] = {{QLatin1Char('t'), "border-top: %1px %3 %2; "},
                       {QLatin1Char('b'), "border-bottom: %1px %3 %2; "},
                       {QLatin1Char('r'), "border-right: %1px %3 %2; "},
                       {QLatin1Char('l'), "border-left: %1px %3 %2; "}};
        for (const auto &border : borders) {
            if (sides.contains(border.letter))
                rule += QString::fromLatin1(border.format).arg(size, color, style);
        }
        rule += QStringLiteral(" }");
        // The rule is stored under its own key, so a later frame replaces this one and leaves the
        // font rule, which ZAVObject keeps under "font", alone.
        replaceOwnStyleSheet(QStringLiteral("frame"), rule);
    }
    if (ZAVXml::getAttribute(QStringLiteral("frameShape"), hash, number, true))
        setFrameShape(static_cast<QFrame::Shape>(number));
    if (ZAVXml::getAttribute(QStringLiteral("frameShadow"), hash, number, true))
        setFrameShadow(static_cast<QFrame::Shadow>(number));
    if (ZAVXml::getAttribute(QStringLiteral("lineWidth"), hash, number, true))
        setLineWidth(number);
    if (ZAVXml::getAttribute(QStringLiteral("link"), hash, text, true)) {
        d->link = text.trimmed();
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                | Qt::LinksAccessibleByMouse);
        setCursor(Qt::PointingHandCursor);
    }
    if (ZAVXml::getAttribute(QStringLiteral("linkAutoOpen"), hash, flag, true))
        d->linkAutoOpen = flag;
    if (ZAVXml::getAttribute(QStringLiteral("wordwrap"), hash, flag, true))
        setWordWrap(flag);
}

void ZAVLabel::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                  const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

bool ZAVLabel::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVLabel::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    const QString language = settings ? settings->getLanguage() : QString();
    // An elided label must translate its full text: the shortened string from text() would not
    // match what the screen sent. Going through setText shortens the translation again.
    setText(resolveTranslation(d->elided ? d->fullText : text(), language));
    // A screen may ask to open its link at once; it waits for the user's click instead, so that
    // no host screen opens programs on the workstation by itself.
    if (!d->link.isEmpty() && d->linkAutoOpen)
        ZAVLOG(INFO, getSessionID()) << "Link of label " << objectName() << " opens on the user's click: " << d->link;
}

// --- text --------------------------------------------------------------------------------------

void ZAVLabel::setText(const QString &text)
{
    // QLabel::setText is not virtual, so a call through a QLabel pointer bypasses this method, and
    // with it the eliding and the automatic hiding.
    if (d->elided) {
        d->fullText = text;
        QLabel::setText(fontMetrics().elidedText(d->fullText, d->elideMode, contentsRect().width()));
    } else {
        QLabel::setText(text);
    }
    // The text passed in decides, not the shortened one on display.
    if (d->autoHide)
        setVisible(!text.isEmpty());
}

void ZAVLabel::setAutoHide(bool on)
{
    if (d->autoHide == on)
        return;
    d->autoHide = on;
    setVisible(!text().isEmpty());
}

bool ZAVLabel::isAutoHide() const
{
    return d->autoHide;
}

void ZAVLabel::setElided(bool on)
{
    if (d->elided == on)
        return;
    d->elided = on;
    if (on) {
        // The text is saved while QLabel still holds all of it; the shortening itself happens at
        // the next setText or resize. Switching off puts the saved text back.
        d->fullText = text();
    } else {
        QLabel::setText(d->fullText);
        d->fullText.clear();
    }
}

bool ZAVLabel::isElided() const
{
    return d->elided;
}

QString ZAVLabel::getLink() const
{
    return d->link;
}

bool ZAVLabel::isLinkAutoOpen() const
{
    return d->linkAutoOpen;
}

bool ZAVLabel::isOpenableLink(const QString &link)
{
    // Strict mode rejects a malformed address instead of repairing it. The scheme alone is not
    // enough: http and https need a host, mailto needs a path, and a relative address or a file
    // scheme is refused.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void ZAVLabel::openLink()
{
    if (d->link.isEmpty())
        return;
    // The link text comes from the screen and is stored unchecked, so it is tested here, right
    // before it would be opened.
    if (!isOpenableLink(d->link)) {
        ZAVLOG(WARNING, getSessionID()) << "Label " << objectName()
                                        << ": link refused, only http, https and mailto addresses open: " << d->link;
        return;
    }
    GetDuravo()->openUrlByDesktopService(d->link, getSessionID());
}

// --- events ------------------------------------------------------------------------------------

void ZAVLabel::mousePressEvent(QMouseEvent *)
{
    // Listeners are told on the press, not the release, and before the link opens.
    emit clicked();
    openLink();
}

void ZAVLabel::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}

void ZAVLabel::resizeEvent(QResizeEvent *)
{
    // Starts from the full text each time; shortening the displayed text again would lose
    // characters for good, and they could not return when the label grows. The call goes to QLabel
    // so that the stored full text stays as it is.
    if (d->elided)
        QLabel::setText(fontMetrics().elidedText(d->fullText, d->elideMode, contentsRect().width()));
}

// --- search, menu, pictures --------------------------------------------------------------------

void ZAVLabel::initializeFindText(bool) {}

bool ZAVLabel::findText(QString searchText, bool forward, bool &)
{
    if (searchText != d->searchText) {
        d->searchPosition = 0;
        d->searchText = searchText;
    }
    if (forward)
        d->searchPosition = text().indexOf(searchText, d->searchPosition, Qt::CaseInsensitive);
    else
        d->searchPosition = text().lastIndexOf(searchText, -d->searchPosition, Qt::CaseInsensitive);
    if (d->searchPosition >= 0)
        return true;
    d->searchPosition = 0;
    return false;
}

void ZAVLabel::createContextMenuLabel(const QPoint &pos)
{
    // popup returns at once, so the menu has to outlive this method. It has no parent and is
    // deleted after it hides or when the label is destroyed, whichever is first. deleteLater
    // leaves it alive until control is back in the event loop, so that the copy action can still
    // deliver its signal.
    auto *menu = new QMenu;
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    QAction *copy = menu->addAction(QCoreApplication::translate("ZAVLabel", "PGM0229"));
    QPointer<ZAVLabel> self(this);
    connect(copy, &QAction::triggered, menu, [self]() {
        if (self)
            QApplication::clipboard()->setText(self->text());
    });
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // When called as a slot, pos is relative to the widget that sent the signal; called directly
    // there is no sender, and the label itself is used.
    auto *source = qobject_cast<QWidget *>(sender());
    menu->popup((source ? source : this)->mapToGlobal(pos));
}

void ZAVLabel::slotSetPixmap(QByteArray *data)
{
    if (!data)
        return;
    // Data that does not decode as PNG leaves the present picture in place. The scaling keeps the
    // proportions: a picture of 200 by 100 in a label of 50 by 50 becomes 50 by 25.
    QPixmap pixmap;
    if (!pixmap.loadFromData(*data, "PNG"))
        return;
    setPixmap(pixmap.scaled(size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}

void ZAVLabel::slotSetImage(const QImage &image)
{
    setPixmap(QPixmap::fromImage(image).scaled(size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}

void ZAVLabel::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

QT_WARNING_POP
