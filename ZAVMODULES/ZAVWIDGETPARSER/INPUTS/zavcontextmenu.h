#pragma once
// A menu that is also a screen object. From a "ContextMenu" element its "Item" children become
// entries sorted by text (then name), each a ZAVAction of the option-button type carrying the
// item's name as its button name; secret items exist but stay hidden. Views and the session
// also build one in code and fill it with the actions of a button area. The menu writes no
// return data: the view that shows it reports the chosen action's button name.

#include "zavwidgetparser_export.h"

#include "zavcommonobject.h"

#include <QMenu>
#include <QStringList>

class ZAVWIDGETPARSER_EXPORT ZAVContextMenu : public QMenu, public ZAVCommonObject
{
    Q_OBJECT

public:
    explicit ZAVContextMenu(QWidget *parent = nullptr);
    ~ZAVContextMenu() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;

    // The "Item" children read so far: text, "#SEP#", name and, for a secret one, "#SEP#SECRET".
    QStringList getItemEntries() const;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    // Removes every connection of every signal of the menu's actions (their display requests
    // included; a button area's actions in the menu are the area's own objects).
    void disconnectSlots();

private:
    QStringList mItems;
};
