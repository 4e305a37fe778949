#pragma once
// The grid layout of host screens ("layout" "grid"). A child element names its cell in
// "LayoutInfo" (or "gridPos"): row and column, or row, column, row span and column span, joined by
// "#SEP#"; "gridAlign" is its alignment as Qt alignment flags. A child without a cell stays out
// of the layout; a cell text of another shape takes the next free cell.

#include "zavwidgetparser_export.h"

#include "zavstructureobject.h"

#include <QGridLayout>

class ZAVWIDGETPARSER_EXPORT ZAVGridLayout : public QGridLayout, public ZAVStructureObject
{
    Q_OBJECT

public:
    // Installs itself as container's layout; margins and spacing 0 unless "margins"/"spacing".
    ZAVGridLayout(const QXmlAttributes &attributes, QWidget *container);
    ~ZAVGridLayout() override;

    void analyzeChildObject(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId, QObject *child) override;
};
