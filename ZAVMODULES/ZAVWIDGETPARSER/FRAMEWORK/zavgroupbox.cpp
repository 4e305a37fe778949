/*
 * Applies the attributes of a titled frame and hands the display's calls on to its direct
 * children. Reading runs through applyXMLAttributes, which sets the raw title and the grid flag,
 * and ends with finishElement, which replaces the title by its translation. The forwarding methods
 * walk children() and pick out the screen objects by dynamic_cast; a nested container gets the
 * call like any other child and decides itself how to pass it on.
 */
#include "zavgroupbox.h"

#include "objectsettings.h"
#include "zavstructureobject.h"
#include "zavxml.h"

#include <QPainter>
#include <QXmlAttributes>
#include <QLayout>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

ZAVGroupBox::ZAVGroupBox(QWidget *parent) : QGroupBox(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

ZAVGroupBox::~ZAVGroupBox() = default;

void ZAVGroupBox::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                     ObjectSettings *settings, const QString &sessionId)
{
    // The translation part sees elements of other names too, so it has to run before the name
    // check returns.
    ZAVTranslation::applyXMLAttributes(nodeName, attributes, settings, sessionId);
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    QString title;
    if (ZAVXml::getAttribute(QStringLiteral("T"), attributes, title))
        setTitle(title);
    bool grid = false;
    if (ZAVXml::getAttribute(QStringLiteral("showGrid"), attributes, grid))
        setGridShown(grid);
}

void ZAVGroupBox::applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                                     const QString &sessionId)
{
    ZAVTranslation::applyXMLCharacters(nodeName, characters, settings, sessionId);
}

bool ZAVGroupBox::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                   QString sessionId, QObject *requester)
{
    int refused = 0;
    // The child list also holds layouts and plain Qt objects; the cast to ZAVCommonObject yields
    // null for them, and they neither count nor refuse.
    const QObjectList kids = children();
    for (QObject *child : kids) {
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child)) {
            if (!object->appendObjectData(node, flag, errors, settings, sessionId, requester))
                ++refused;
        }
    }
    return refused == 0;
}

void ZAVGroupBox::finishElement(const QString &, ObjectSettings *settings, const QString &)
{
    // Works on the title stored by applyXMLAttributes, so it must come after it. Without settings
    // the language is empty.
    setTitle(resolveTranslation(title(), settings ? settings->getLanguage() : QString()));
}

void ZAVGroupBox::cleanupObject()
{
    const QObjectList kids = children();
    for (QObject *child : kids) {
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child))
            object->cleanupObject();
    }
}

void ZAVGroupBox::saveObjectSettings(ObjectSettings *settings, const QString &displayName, const QString &formatName)
{
    const QObjectList kids = children();
    for (QObject *child : kids) {
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child))
            object->saveObjectSettings(settings, displayName, formatName);
    }
}

void ZAVGroupBox::restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                                        const QString &formatName)
{
    const QObjectList kids = children();
    for (QObject *child : kids) {
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child))
            object->restoreObjectSettings(settings, displayName, formatName);
    }
}

bool ZAVGroupBox::isGridShown() const
{
    return mGridShown;
}

void ZAVGroupBox::setGridShown(bool shown)
{
    mGridShown = shown;
    // The grid is drawn in paintEvent, so a changed flag needs a repaint to show.
    update();
}

void ZAVGroupBox::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

void ZAVGroupBox::paintEvent(QPaintEvent *event)
{
    // The frame and title are painted first, so that the grid lies on top of them.
    QGroupBox::paintEvent(event);
    if (!mGridShown)
        return;
    // Without a layout, or with one that is no ZAVStructureObject, the cast gives null and no grid
    // is drawn. The painter is opened here, after the base class has finished its own painting on
    // this widget.
    if (auto *grid = dynamic_cast<ZAVStructureObject *>(layout())) {
        QPainter painter(this);
        grid->paintGrid(&painter);
    }
}

QT_WARNING_POP
