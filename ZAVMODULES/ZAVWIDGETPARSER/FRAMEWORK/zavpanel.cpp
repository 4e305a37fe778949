/*
 * Implements a container widget that delegates nearly all screen work. Attributes are accepted
 * only from an element with the panel's own node name, while data, clean-up and settings calls go
 * straight to the shared handOn functions, with the panel passed as the container. Painting draws
 * the styled background first and then, if switched on, the grid supplied by the layout. Blinking
 * is left to the colour code of the base.
 */
#include "zavpanel.h"

#include "zavcontainer_p.h"

#include "zavstructureobject.h"
#include "zavxml.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QXmlAttributes>
#include <QLayout>

// QXmlAttributes belongs to Qt's deprecated SAX classes; the warning stays off until the matching
// pop at the end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace ZAVWidgetParserInternal;

ZAVPanel::ZAVPanel(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setContentsMargins(0, 0, 0, 0);
    // Repeats the plain signal as the typed one, so a receiver connected to the typed overload
    // hears both forms.
    connect(this, qOverload<>(&ZAVPanel::triggerDisplayRequest), this,
            [this]() { emit triggerDisplayRequest(ZAVCommonObject::NormalRequest); });
}

ZAVPanel::~ZAVPanel() = default;

void ZAVPanel::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                  ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    bool grid = false;
    // Without the attribute the grid keeps its present setting.
    if (ZAVXml::getAttribute(QStringLiteral("showGrid"), attributes, grid))
        setGridShown(grid);
}

void ZAVPanel::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVPanel::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                QString sessionId, QObject *requester)
{
    return handOnData(this, node, flag, errors, settings, sessionId, requester);
}

void ZAVPanel::cleanupObject()
{
    handOnCleanup(this);
}

void ZAVPanel::saveObjectSettings(ObjectSettings *settings, const QString &displayName, const QString &formatName)
{
    handOnSave(this, settings, displayName, formatName);
}

void ZAVPanel::restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                                     const QString &formatName)
{
    handOnRestore(this, settings, displayName, formatName);
}

bool ZAVPanel::isGridShown() const
{
    return mGridShown;
}

void ZAVPanel::setGridShown(bool shown)
{
    mGridShown = shown;
    // Only schedules a repaint; paintEvent reads the flag when it runs.
    update();
}

void ZAVPanel::slotSetDisabled()
{
    setEnabled(false);
}

void ZAVPanel::slotSetEnabled()
{
    setEnabled(true);
}

void ZAVPanel::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

void ZAVPanel::paintEvent(QPaintEvent *)
{
    // The style's plain-widget primitive, so that style sheets reach the panel.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (!mGridShown)
        return;
    // The cast also gives null when the panel has no layout or one that is not a
    // ZAVStructureObject; then no grid is drawn.
    if (auto *grid = dynamic_cast<ZAVStructureObject *>(layout()))
        grid->paintGrid(&painter);
}

QT_WARNING_POP
