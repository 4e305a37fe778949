#pragma once
// Helpers shared by the containers and layouts of host screens: handing the display's object
// operations on to child screen objects, and the "margins" attribute of the layouts.

#include "zavcommonobject.h"
#include "zavxml.h"

#include <QDomNode>
#include <QMargins>
#include <QObject>
#include <QStringList>
#include <QXmlAttributes>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace ZAVWidgetParserInternal {

// The direct children of parent that are screen objects, in their order as Qt children.
inline QList<ZAVCommonObject *> screenChildren(const QObject *parent)
{
    QList<ZAVCommonObject *> out;
    if (!parent)
        return out;
    const QObjectList kids = parent->children();
    for (QObject *child : kids) {
        if (auto *object = dynamic_cast<ZAVCommonObject *>(child))
            out << object;
    }
    return out;
}

// Every child is asked, also after a refusal; true only when none refused.
inline bool handOnData(const QObject *parent, QDomNode node, bool flag, QStringList &errors,
                       ObjectSettings *settings, const QString &sessionId, QObject *requester)
{
    bool ok = true;
    const QList<ZAVCommonObject *> kids = screenChildren(parent);
    for (ZAVCommonObject *child : kids) {
        if (!child->appendObjectData(node, flag, errors, settings, sessionId, requester))
            ok = false;
    }
    return ok;
}

inline void handOnCleanup(const QObject *parent)
{
    const QList<ZAVCommonObject *> kids = screenChildren(parent);
    for (ZAVCommonObject *child : kids)
        child->cleanupObject();
}

inline void handOnSave(const QObject *parent, ObjectSettings *settings, const QString &displayName,
                       const QString &formatName)
{
    const QList<ZAVCommonObject *> kids = screenChildren(parent);
    for (ZAVCommonObject *child : kids)
        child->saveObjectSettings(settings, displayName, formatName);
}

inline void handOnRestore(const QObject *parent, ObjectSettings *settings, const QString &displayName,
                          const QString &formatName)
{
    const QList<ZAVCommonObject *> kids = screenChildren(parent);
    for (ZAVCommonObject *child : kids)
        child->restoreObjectSettings(settings, displayName, formatName);
}

// "margins": one number for all four sides, or left, top, right and bottom joined by "#SEP#"
// (empty items dropped). Any other count, or a item that is no number, leaves margins as they
// are and answers false.
inline bool readLayoutMargins(const QXmlAttributes &attributes, QMargins &margins)
{
    QString text;
    if (!ZAVXml::getAttribute(QStringLiteral("margins"), attributes, text))
        return false;
    const QStringList items = text.split(QStringLiteral("#SEP#"), Qt::SkipEmptyParts);
    if (items.size() != 1 && items.size() != 4)
        return false;
    int values[4] = {0, 0, 0, 0};
    for (int i = 0; i < items.size(); ++i) {
        bool ok = false;
        values[i] = items.at(i).trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    if (items.size() == 1)
        margins = QMargins(values[0], values[0], values[0], values[0]);
    else
        margins = QMargins(values[0], values[1], values[2], values[3]);
    return true;
}

} // namespace ZAVWidgetParserInternal

QT_WARNING_POP
