#pragma once
// State of the widget base, shared by its attribute and its colour code.

#include "zavobject.h"

#include <QHash>
#include <QRectF>
#include <QString>

class QObject;
class QTreeWidgetItem;
class QWidget;

class ZAVObjectPrivate
{
public:
    int positionUnit = ZAVObject::GridUnit;
    QRectF geometry{0.0, 0.0, 0.0, 0.0};
    // Reserved by the base; no operation reads them.
    int reserved1 = -1;
    int reserved2 = -1;
    QTreeWidgetItem *dataItem = nullptr;
    int dataItemColumn = 0;
    QWidget *widget = nullptr;
    QObject *object = nullptr;
    bool reservedFlag = false;
    ZAVObject::StateFlags states;
    // Style-sheet texts this base added to the widget, by purpose ("font", "append", ...), so
    // that applying attributes again replaces them instead of adding more.
    QHash<QString, QString> ownStyleSheets;
};
