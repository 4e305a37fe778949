#pragma once
// State of the widget base, shared by its attribute and its colour code.

#include "zavdataitem.h"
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
    // A value of the cell the base stands for: a data item answers with its rules (its state
    // bits are not plain values), any other item with its plain value.
    QVariant cellValue(int column, int role) const
    {
        if (auto *item = dynamic_cast<ZAVDataItem *>(dataItem))
            return item->itemData(column, role);
        return dataItem->data(column, role);
    }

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
