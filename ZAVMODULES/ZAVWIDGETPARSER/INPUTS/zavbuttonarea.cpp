/*
 * Turns the children of one tool bar into its visible buttons and passes the display's calls on to
 * them. The attributes first set the area's type and orientation; finishElement then puts the
 * named actions into the bar and settles which one is the default. It reads the children once, so
 * their names, values and default marks must be in place before it runs. Return data, cleanup and
 * saved settings take another path: they go through childObjects to the direct children, whether
 * or not these have a button in the bar.
 */
#include "zavbuttonarea.h"

#include "zavaction.h"
#include "zavxml.h"

#include <QToolButton>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

ZAVButtonArea::ZAVButtonArea(QWidget *parent) : QToolBar(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QToolBar::orientationChanged, this, &ZAVButtonArea::setExtendIcon);
    // The signal comes only when the orientation changes, so the starting one needs this direct
    // call.
    setExtendIcon(orientation());
}

ZAVButtonArea::~ZAVButtonArea() = default;

void ZAVButtonArea::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                       ObjectSettings *settings, const QString &sessionId)
{
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    int value = 0;
    if (ZAVXml::getAttribute(QStringLiteral("type"), attributes, value))
        mType = static_cast<ButtonAreaType>(value);
    if (ZAVXml::getAttribute(QStringLiteral("orientation"), attributes, value)) {
        // Only 1 (horizontal) and 2 (vertical) are accepted; with 0 or 3 the bar keeps the
        // orientation it has.
        if (value == Qt::Horizontal || value == Qt::Vertical)
            setOrientation(static_cast<Qt::Orientation>(value));
    }
}

void ZAVButtonArea::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

QList<ZAVCommonObject *> ZAVButtonArea::childObjects() const
{
    QList<ZAVCommonObject *> objects;
    const QObjectList kids = children();
    for (QObject *kid : kids) {
        // The cast drops Qt's own children, such as the layout, the extension button and the tool
        // buttons made for the actions.
        if (auto *object = dynamic_cast<ZAVCommonObject *>(kid))
            objects << object;
    }
    return objects;
}

bool ZAVButtonArea::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                     QString sessionId, QObject *requester)
{
    bool ok = true;
    const QList<ZAVCommonObject *> objects = childObjects();
    for (ZAVCommonObject *object : objects) {
        // A refusal does not end the loop, so later children still add their data and errors.
        if (!object->appendObjectData(node, flag, errors, settings, sessionId, requester))
            ok = false;
    }
    return ok;
}

void ZAVButtonArea::finishElement(const QString &, ObjectSettings *, const QString &)
{
    bool hasDefault = false;
    ZAVAction *candidate = nullptr;
    // addAction creates buttons as new children of the bar, so the loop runs over a copy of the
    // list.
    const QObjectList kids = children();
    for (QObject *kid : kids) {
        auto *action = qobject_cast<ZAVAction *>(kid);
        if (!action || action->objectName().isEmpty())
            continue;
        addAction(action);
        if (QWidget *button = widgetForAction(action)) {
            button->setObjectName(action->objectName());
            button->setProperty("SignalMapperNoConnection", true);
        }
        // The first named action without the default mark becomes the candidate, except an OB
        // button with the value "4". With an OB "4", then B and C, none marked, B becomes the
        // default; if C is marked, B stays a mere candidate.
        if (action->isDefault())
            hasDefault = true;
        else if (!candidate
                 && !(action->getButtonValue() == QLatin1String("4") && action->getButtonType() == ZAVPushButtonHelp::OB))
            candidate = action;
    }
    if (!hasDefault && candidate)
        candidate->setDefault(true);
}

void ZAVButtonArea::cleanupObject()
{
    const QList<ZAVCommonObject *> objects = childObjects();
    for (ZAVCommonObject *object : objects)
        object->cleanupObject();
}

void ZAVButtonArea::saveObjectSettings(ObjectSettings *settings, const QString &displayName,
                                       const QString &formatName)
{
    const QList<ZAVCommonObject *> objects = childObjects();
    for (ZAVCommonObject *object : objects)
        object->saveObjectSettings(settings, displayName, formatName);
}

void ZAVButtonArea::restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                                          const QString &formatName)
{
    const QList<ZAVCommonObject *> objects = childObjects();
    for (ZAVCommonObject *object : objects)
        object->restoreObjectSettings(settings, displayName, formatName);
}

ZAVButtonArea::ButtonAreaType ZAVButtonArea::getButtonAreaType() const
{
    return mType;
}

void ZAVButtonArea::setButtonAreaType(ButtonAreaType type)
{
    mType = type;
}

void ZAVButtonArea::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

QToolButton *ZAVButtonArea::getExtendButton()
{
    // This is the object name Qt itself gives the extension button. The lookup depends on it, and
    // callers must expect null.
    return findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
}

void ZAVButtonArea::setExtendIcon(Qt::Orientation orientation)
{
    QToolButton *button = getExtendButton();
    if (button && orientation == Qt::Horizontal)
        button->setIcon(QIcon());
}

void ZAVButtonArea::slotSetDisabled()
{
    // Qt disables the child buttons along with the bar; enabling it again leaves those that were
    // disabled on their own as they are.
    QWidget::setEnabled(false);
}

void ZAVButtonArea::slotSetEnabled()
{
    QWidget::setEnabled(true);
}

QT_WARNING_POP
