/*
 * Wraps one screen object in a scrolling viewport and passes the screen's calls on to it. While
 * the element is being read, the content is an ordinary child; finishElement() moves it into the
 * viewport with setWidget(). From then on the methods reach it through widget(), because a walk
 * over the direct children no longer finds it. Saving and restoring handle the area's own two
 * scroll bars first, then the content, then the remaining children.
 */
#include "zavscrollarea.h"

#include "zavcontainer_p.h"

#include "objectsettings.h"
#include "zavxml.h"

#include <QScrollBar>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace ZAVWidgetParserInternal;

namespace {

const char *const kTransparentProperty = "VOG:DontSetTransparentForMouseEvents";

// Zero and negative values leave the bar where it is, which covers the -1 that
// restoreObjectSettings() passes along; a value that is not a number converts to 0 and is ignored
// as well.
void restoreScrollBar(QScrollBar *bar, const QVariant &value)
{
    const int position = value.toInt();
    if (position > 0 && position < bar->maximum())
        bar->setValue(position);
}

} // namespace

ZAVScrollArea::ZAVScrollArea(QWidget *parent) : QScrollArea(parent)
{
    // Keeps the area itself out of the tab order, so focus goes to the widgets inside it.
    setFocusPolicy(Qt::NoFocus);
    setContentsMargins(0, 0, 0, 0);
}

ZAVScrollArea::~ZAVScrollArea() = default;

void ZAVScrollArea::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes,
                                       ObjectSettings *settings, const QString &sessionId)
{
    // Attributes of other elements are ignored.
    if (nodeName != getNodeName())
        return;
    ZAVObject::interpretXMLAttributes(attributes, settings, sessionId);
    // Shared by both switches; each setter runs only if its attribute is present, so a missing one
    // keeps the widget's current setting.
    bool flag = false;
    if (ZAVXml::getAttribute(QStringLiteral("autoFillBG"), attributes, flag))
        setAutoFillBackground(flag);
    if (ZAVXml::getAttribute(QStringLiteral("resizeContent"), attributes, flag))
        setWidgetResizable(flag);
}

void ZAVScrollArea::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVScrollArea::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                     QString sessionId, QObject *requester)
{
    // A cross-cast from QWidget to the screen object interface; it gives null both for an area
    // without content and for a plain widget.
    auto *content = dynamic_cast<ZAVCommonObject *>(widget());
    if (!content)
        return true;
    return content->appendObjectData(node, flag, errors, settings, sessionId, requester);
}

void ZAVScrollArea::finishElement(const QString &, ObjectSettings *, const QString &)
{
    viewport()->setProperty(kTransparentProperty, true);
    verticalScrollBar()->setProperty(kTransparentProperty, true);
    horizontalScrollBar()->setProperty(kTransparentProperty, true);
    // These are the names Qt gives its own scroll bar containers. The search stays with direct
    // children so that a scroll area nested in the content is not touched, and a container that is
    // not found is skipped.
    for (const char *name : {"qt_scrollarea_hcontainer", "qt_scrollarea_vcontainer"}) {
        if (QObject *container = findChild<QObject *>(QLatin1String(name), Qt::FindDirectChildrenOnly))
            container->setProperty(kTransparentProperty, true);
    }

    const QObjectList kids = children();
    for (QObject *child : kids) {
        // Viewport and scroll bar containers are widgets too; the second cast leaves only screen
        // widgets.
        auto *candidate = qobject_cast<QWidget *>(child);
        if (candidate && dynamic_cast<ZAVObject *>(candidate)) {
            setWidget(candidate);
            // Stopping at the first match matters: setWidget() deletes the widget set before, so a
            // second call would destroy the first content.
            break;
        }
    }
}

void ZAVScrollArea::cleanupObject()
{
    // The content lives in the viewport, no longer among the direct children.
    if (auto *content = dynamic_cast<ZAVCommonObject *>(widget()))
        content->cleanupObject();
    handOnCleanup(this);
}

void ZAVScrollArea::saveObjectSettings(ObjectSettings *settings, const QString &displayName,
                                       const QString &formatName)
{
    // Without settings only the area's own positions are skipped; content and children are still
    // called with the null pointer.
    if (settings) {
        // The position names must stay the same as those read in restoreObjectSettings(), or saved
        // positions are no longer found.
        settings->save(displayName, formatName, objectName(), QStringLiteral("vScrollBarPosition"),
                       verticalScrollBar()->value());
        settings->save(displayName, formatName, objectName(), QStringLiteral("hScrollBarPosition"),
                       horizontalScrollBar()->value());
    }
    if (auto *content = dynamic_cast<ZAVCommonObject *>(widget()))
        content->saveObjectSettings(settings, displayName, formatName);
    handOnSave(this, settings, displayName, formatName);
}

void ZAVScrollArea::restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                                          const QString &formatName)
{
    if (settings) {
        restoreScrollBar(verticalScrollBar(), settings->restore(displayName, formatName, objectName(),
                                                                QStringLiteral("vScrollBarPosition"), false, -1));
        restoreScrollBar(horizontalScrollBar(), settings->restore(displayName, formatName, objectName(),
                                                                  QStringLiteral("hScrollBarPosition"), false, -1));
    }
    if (auto *content = dynamic_cast<ZAVCommonObject *>(widget()))
        content->restoreObjectSettings(settings, displayName, formatName);
    handOnRestore(this, settings, displayName, formatName);
}

// Makes the inherited function reachable as a slot for signal connections.
void ZAVScrollArea::slotInvertBlinkProperty()
{
    invertBlinkProperty();
}

QT_WARNING_POP
