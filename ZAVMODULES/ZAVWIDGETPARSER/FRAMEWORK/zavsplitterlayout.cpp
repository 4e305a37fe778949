/*
 * Builds the splitter into its container, places children as panes in the requested order and
 * passes the screen-object calls on to them. The constructor stores the fullscreen name, which
 * analyzeChildObject needs for every child it takes in. Return data, clean-up and settings go
 * through screenPanes, so a pane that is no screen object is left out. Saving and restoring use
 * the same key, taken from the container's name, so that name must not change in between.
 */
#include "zavsplitterlayout.h"

#include "objectsettings.h"
#include "zavxml.h"

#include <QGridLayout>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kSplitterPosition = QStringLiteral("splitterPosition");

} // namespace

ZAVSplitterLayout::ZAVSplitterLayout(const QXmlAttributes &attributes, Qt::Orientation orientation,
                                     QWidget *container)
    : QSplitter(orientation, container)
{
    setLayoutWidget(container);
    // The grid installs itself on the container, which must not have a layout yet. Its single cell
    // makes the splitter follow the container's size.
    if (container) {
        auto *grid = new QGridLayout(container);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        grid->addWidget(this, 0, 0, 1, 1);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QString fullscreen;
    ZAVXml::getAttribute(QStringLiteral("fullscreen"), attributes, fullscreen);
    setFullscreen(fullscreen);
}

ZAVSplitterLayout::~ZAVSplitterLayout() = default;

QWidget *ZAVSplitterLayout::findPane(const QString &name) const
{
    for (int i = 0; i < count(); ++i) {
        if (widget(i)->objectName() == name)
            return widget(i);
    }
    return nullptr;
}

QList<ZAVCommonObject *> ZAVSplitterLayout::screenPanes() const
{
    QList<ZAVCommonObject *> panes;
    for (int i = 0; i < count(); ++i) {
        // ZAVCommonObject is a separate base beside the widget class, so this cast goes across at
        // run time and gives null for a plain widget.
        if (auto *object = dynamic_cast<ZAVCommonObject *>(widget(i)))
            panes << object;
    }
    return panes;
}

void ZAVSplitterLayout::analyzeChildObject(const QString &, const QXmlAttributes &attributes, ObjectSettings *,
                                           const QString &, QObject *child)
{
    auto *widget = qobject_cast<QWidget *>(child);
    // The splitter is itself a child of the container and must not be inserted into itself.
    if (!widget || widget == this)
        return;
    const QString fullscreen = getFullscreen();
    // Hiding comes before the insertion, because QSplitter shows a new pane unless it was hidden
    // explicitly.
    if (!fullscreen.isEmpty() && widget->objectName() != fullscreen)
        widget->hide();

    // insertAfter wins when both are given. With panes A, B, C, insertAfter "B" finds index 1 and
    // inserts at 2, between B and C; insertBefore "B" inserts at 1 and moves B to 2.
    QString after;
    QString before;
    ZAVXml::getAttribute(QStringLiteral("insertAfter"), attributes, after);
    ZAVXml::getAttribute(QStringLiteral("insertBefore"), attributes, before);
    // A child becomes a pane once, beside the first pane of that name.
    if (!after.isEmpty()) {
        if (QWidget *sibling = findPane(after))
            insertWidget(indexOf(sibling) + 1, widget);
    } else if (!before.isEmpty()) {
        if (QWidget *sibling = findPane(before))
            insertWidget(indexOf(sibling), widget);
    } else {
        addWidget(widget);
    }
}

void ZAVSplitterLayout::applyXMLAttributes(const QString &, const QXmlAttributes &, ObjectSettings *,
                                           const QString &)
{
}

void ZAVSplitterLayout::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVSplitterLayout::appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                                         QString sessionId, QObject *requester)
{
    bool ok = true;
    const QList<ZAVCommonObject *> panes = screenPanes();
    for (ZAVCommonObject *pane : panes) {
        // Each pane is asked even after one has failed, so the later ones still add their data and
        // errors.
        if (!pane->appendObjectData(node, flag, errors, settings, sessionId, requester))
            ok = false;
    }
    return ok;
}

void ZAVSplitterLayout::cleanupObject()
{
    const QList<ZAVCommonObject *> panes = screenPanes();
    for (ZAVCommonObject *pane : panes)
        pane->cleanupObject();
}

QString ZAVSplitterLayout::settingsName() const
{
    QWidget *container = parentWidget();
    return container ? container->objectName() : objectName();
}

void ZAVSplitterLayout::saveObjectSettings(ObjectSettings *settings, const QString &displayName,
                                           const QString &formatName)
{
    const QByteArray state = saveState();
    if (settings && !state.isEmpty())
        settings->save(displayName, formatName, settingsName(), kSplitterPosition, state);
    const QList<ZAVCommonObject *> panes = screenPanes();
    for (ZAVCommonObject *pane : panes)
        pane->saveObjectSettings(settings, displayName, formatName);
}

void ZAVSplitterLayout::restoreObjectSettings(ObjectSettings *settings, const QString &displayName,
                                              const QString &formatName)
{
    if (settings) {
        const QByteArray state =
            settings->restore(displayName, formatName, settingsName(), kSplitterPosition, false, QByteArray())
                .toByteArray();
        if (!state.isEmpty()) {
            // The saved state also holds the orientation. If it was saved horizontal and the
            // screen now asks for vertical, restoreState turns the splitter and setOrientation
            // turns it back, while the sizes stay restored.
            const Qt::Orientation kept = orientation();
            restoreState(state);
            setOrientation(kept);
        }
    }
    const QList<ZAVCommonObject *> panes = screenPanes();
    for (ZAVCommonObject *pane : panes)
        pane->restoreObjectSettings(settings, displayName, formatName);
}

QT_WARNING_POP
