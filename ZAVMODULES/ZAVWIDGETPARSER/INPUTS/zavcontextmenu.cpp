/*
 * Collects the items of a menu as joined strings and turns them into actions once the element is
 * complete. Each "Item" node adds one string to mItems; finishElement sorts a copy, splits each
 * string again and creates the actions. It has to run once per menu, after the last item, because
 * each call adds an action for every stored item.
 */
#include "zavcontextmenu.h"

#include "zavaction.h"
#include "zavpushbuttonhelp.h"
#include "zavxml.h"

#include <QXmlAttributes>

#include <algorithm>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {
const QString kItemSeparator = QStringLiteral("#SEP#");
}

ZAVContextMenu::ZAVContextMenu(QWidget *parent) : QMenu(parent) {}

ZAVContextMenu::~ZAVContextMenu() = default;

void ZAVContextMenu::applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *,
                                        const QString &)
{
    if (nodeName != QLatin1String("Item"))
        return;
    QString name;
    QString text;
    bool secret = false;
    ZAVXml::getAttribute(QStringLiteral("Name"), attributes, name);
    ZAVXml::getAttribute(QStringLiteral("Text"), attributes, text);
    ZAVXml::getAttribute(QStringLiteral("Secret"), attributes, secret);
    // A secret item with text "Open" and name "OPN" becomes "Open#SEP#OPN#SEP#SECRET"; without the
    // secret flag the last part is missing.
    QString entry = text + kItemSeparator + name;
    if (secret)
        entry += kItemSeparator + QStringLiteral("SECRET");
    mItems << entry;
}

void ZAVContextMenu::applyXMLCharacters(const QString &, const QString &, ObjectSettings *, const QString &) {}

bool ZAVContextMenu::appendObjectData(QDomNode, bool, QStringList &, ObjectSettings *, QString, QObject *)
{
    return true;
}

void ZAVContextMenu::finishElement(const QString &, ObjectSettings *, const QString &)
{
    // The parser shows every widget it builds; a menu pops up only when its view asks.
    hide();
    // Sorting a copy keeps mItems in reading order for getItemEntries. The comparison is
    // case-sensitive, so "Zoom" comes before "add".
    QStringList entries = mItems;
    // Plain comparison of the whole entry strings: by text, then by name.
    std::sort(entries.begin(), entries.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    for (const QString &entry : qAsConst(entries)) {
        const QStringList parts = entry.split(kItemSeparator);
        auto *action = new ZAVAction(parts.value(0), this);
        action->setButtonName(parts.value(1));
        action->setButtonType(ZAVPushButtonHelp::OB);
        // The third part exists only for secret items, hence the size test before at().
        if (parts.size() > 2 && parts.at(2) == QLatin1String("SECRET"))
            action->setVisible(false);
        addAction(action);
    }
}

QSet<QString> ZAVContextMenu::getObjectNodeNames()
{
    return {QStringLiteral("Item")};
}

QStringList ZAVContextMenu::getItemEntries() const
{
    return mItems;
}

void ZAVContextMenu::disconnectSlots()
{
    // The actions stay in the menu, and connections that lead from other objects to them are kept;
    // only those where the action is the sender go.
    const QList<QAction *> entries = actions();
    for (QAction *action : entries)
        QObject::disconnect(action, nullptr, nullptr, nullptr);
}

QT_WARNING_POP
