#pragma once
// The box layout of host screens ("layout" "v"/"vertical" or "h"/"horizontal"): the container's
// children one after another, top to bottom or left to right. A child element may ask for an
// expanding spacer before or after it ("spacer" 1 and 2), an alignment in its cell ("gridAlign"),
// and a place right after or before a sibling ("insertAfter", "insertBefore" with the sibling's
// object name; a child whose sibling does not exist stays out of the layout).

#include "zavwidgetparser_export.h"

#include "zavstructureobject.h"

#include <QBoxLayout>

class ZAVWIDGETPARSER_EXPORT ZAVBoxLayout : public QBoxLayout, public ZAVStructureObject
{
    Q_OBJECT

public:
    // Installs itself as container's layout; margins and spacing 0 unless "margins"/"spacing".
    ZAVBoxLayout(const QXmlAttributes &attributes, QBoxLayout::Direction direction, QWidget *container);
    ~ZAVBoxLayout() override;

    void analyzeChildObject(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId, QObject *child) override;
    // Dotted gray frames of every item and of the contents.
    void paintGrid(QPainter *painter) override;

private:
    QSpacerItem *makeSpacer() const;
    // The first sibling of child (in its parent widget's child order) with that object name.
    static QWidget *findSibling(QWidget *child, const QString &name);

    QWidget *mContainer = nullptr;
};
