#pragma once
// The button tree of host screens ("ButtonTree"): a menu in the form of a tree. Every entry ("I",
// nested by its "level") is a button with a text and a hidden value; a click on an entry, or on
// the optional title ("H") shown as the tree's header, asks for a display with that value in the
// return data. "expandTypes" adds hover behaviour: 1 works like an accordion (the top-level entry
// under the mouse opens, the others close, leaving the tree closes all), 2 opens any entry under
// the mouse, 4 opens every entry once the tree is built.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QHeaderView>
#include <QTreeWidget>

class ZAVWIDGETPARSER_EXPORT ZAVButtonTreeHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit ZAVButtonTreeHeader(Qt::Orientation orientation, QWidget *parent = nullptr);

signals:
    void signalHeaderEntered();
    void signalHeaderLeaved();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

class ZAVWIDGETPARSER_EXPORT ZAVButtonTree : public QTreeWidget, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QTreeWidget)

    enum ExpandType { Accordion = 1, OpenOnHover = 2, OpenAll = 4 };

    explicit ZAVButtonTree(QWidget *parent = nullptr);
    ~ZAVButtonTree() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;

    int getExpandTypes() const;
    // The entry the user chose last (the header item for a click on the title); null before.
    QTreeWidgetItem *getCurrentEntry() const;

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();

public slots:
    void slotInvertBlinkProperty();
    void slotItemClicked(QTreeWidgetItem *item, int column);
    void slotHeaderClicked(int section);
    void slotItemEntered(QTreeWidgetItem *item, int column);
    void slotHeaderEntered();

protected:
    void leaveEvent(QEvent *event) override;

private:
    void applyEntryAttributes(QTreeWidgetItem *entry, const QXmlAttributes &attributes);
    void placeItem(const QXmlAttributes &attributes);

    int mCurrentDepth = 0;
    int mBaseLevel = -1;
    QTreeWidgetItem *mCurrentItem = nullptr;
    int mExpandTypes = 0;
    bool mBuilt = false;
};
