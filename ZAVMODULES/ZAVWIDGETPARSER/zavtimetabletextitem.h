#pragma once
// A text on a time-table bar. It keeps its size in device pixels at every zoom and paints only in
// the time table's own view, never in the overview map.

#include "zavwidgetparser_export.h"

#include <QGraphicsSimpleTextItem>

class ZAVWIDGETPARSER_EXPORT ZAVTimeTableTextItem : public QGraphicsSimpleTextItem
{
public:
    enum { Type = QGraphicsItem::UserType + 3 };

    explicit ZAVTimeTableTextItem(QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override;
};
