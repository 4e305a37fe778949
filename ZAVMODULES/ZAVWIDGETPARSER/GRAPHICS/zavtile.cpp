/*
 * Turns a click anywhere on a host-described button into a display request and a signal that
 * carries the button value. Attributes come first, and may come again with a "Data" element;
 * finishElement then puts the mouse filter on the inner widgets present by then, completes tip and
 * shortcut, and may take the display request off the click. Painting draws the layout grid on top
 * when the stored flag asks for it.
 */
#include "zavtile.h"

#include "objectsettings.h"
#include "zavstructureobject.h"
#include "zavxml.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class ZAVTilePrivate
{
public:
    QString tileType = QStringLiteral("standard");
    bool gridShown = false;
    // A later "Data" element reads the attributes again; the click stays connected once.
    bool clickValueConnected = false;
};

ZAVTile::ZAVTile(QWidget *parent) : QPushButton(parent), d(new ZAVTilePrivate)
{
    // Qt runs slots in the order of their connection, so the helper sees the click before the
    // display request goes out.
    auto *helper = static_cast<ZAVPushButtonHelp_Helper *>(getHelper());
    connect(this, &QAbstractButton::clicked, helper, &ZAVPushButtonHelp_Helper::slotClientClick);
    connect(this, &QAbstractButton::clicked, this, qOverload<>(&ZAVTile::triggerDisplayRequest));
    setContentsMargins(0, 0, 0, 0);
}

ZAVTile::~ZAVTile() = default;

void ZAVTile::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                                 const QString &sessionId)
{
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (nodeName != getNodeName() && nodeName != QLatin1String("Data"))
        return;
    // The translation part has seen every element by now; button settings come from the tile's own
    // element and from "Data" alone.
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    applyButtonAttributes(nodeName, attributes, settings, sessionId);
    bool grid = false;
    if (ZAVXml::getAttribute(QStringLiteral("showGrid"), attributes, grid))
        d->gridShown = grid;
    if (!d->clickValueConnected) {
        connect(this, &QAbstractButton::clicked, this, &ZAVTile::slotClickedActiveValue);
        d->clickValueConnected = true;
    }
    QString type;
    if (ZAVXml::getAttribute(QStringLiteral("tiletype"), attributes, type))
        d->tileType = type;
}

void ZAVTile::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                 const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

bool ZAVTile::appendObjectData(QDomNode node, bool flag, QStringList &, ObjectSettings *, QString, QObject *)
{
    return appendButtonData(node, flag, getRecordNumber(), getReturnFormatName(), getReturnFieldName());
}

void ZAVTile::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    const QString language = settings ? settings->getLanguage() : QString();
    QPushButton::setToolTip(resolveTranslation(toolTip(), language));

    // The search is recursive, so nested widgets get the filter too, but widgets added later do
    // not. Installing it again does no harm, as Qt keeps one entry per filter object.
    const QList<QWidget *> inner = findChildren<QWidget *>();
    for (QWidget *child : inner)
        child->installEventFilter(this);

    const QString shortcutText = getShortcut();
    if (!shortcutText.isEmpty()) {
        // With the tip "Save" and the shortcut "F5" the button shows "Save (F5)"; without a tip
        // its caption takes that place.
        if (getShowShortcut()) {
            const QString tip = toolTip().isEmpty() ? text() : toolTip();
            QPushButton::setToolTip(tip + QStringLiteral(" (") + shortcutText + QLatin1Char(')'));
        }
        const QList<QKeySequence> keys = getShortcutList(shortcutText);
        if (!keys.isEmpty())
            setShortcut(keys.first());
    }

    // Must wait until the attributes are read, since the constructor has already made this
    // connection. The helper and the value signal stay connected.
    if (getDoNotSendReturnData())
        disconnect(this, &QAbstractButton::clicked, this, qOverload<>(&ZAVTile::triggerDisplayRequest));
}

QString ZAVTile::getTileType() const
{
    return d->tileType;
}

void ZAVTile::setTileType(const QString &type)
{
    d->tileType = type;
}

bool ZAVTile::isGridShown() const
{
    return d->gridShown;
}

void ZAVTile::setGridShown(bool shown)
{
    d->gridShown = shown;
    update();
}

void ZAVTile::slotSetEnabled()
{
    setEnabled(true);
}

void ZAVTile::slotSetDisabled()
{
    setEnabled(false);
}

void ZAVTile::slotClickedActiveValue()
{
    emit signalClickedActiveValue(getButtonValue());
}

// Hides the non-virtual QWidget::setEnabled, so a call through a QWidget pointer changes the state
// without the signal.
void ZAVTile::setEnabled(bool enabled)
{
    QPushButton::setEnabled(enabled);
    emit signalEnabledChanged(enabled);
}

bool ZAVTile::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // Not accepted: the inner widget passes the mouse on to the tile.
        event->ignore();
        // Returning false still delivers the event, so an inner widget that handles the mouse
        // itself can accept and keep it.
        return false;
    default:
        return QPushButton::eventFilter(watched, event);
    }
}

void ZAVTile::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!d->gridShown)
        return;
    // Null for a tile without a layout or with an ordinary one; then no grid is drawn.
    if (auto *grid = dynamic_cast<ZAVStructureObject *>(layout())) {
        QPainter painter(this);
        grid->paintGrid(&painter);
    }
}

QT_WARNING_POP
