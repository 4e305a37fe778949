#pragma once
// A text on a time-table bar. It keeps its size in device pixels at every zoom of the time table's
// view and paints only there, never in the overview map. The size is kept by a transform that
// undoes the view's zoom (set by the bar at each layout) rather than by ignoring transformations:
// the scene's item index handles such texts like any other item, where texts that ignore
// transformations would join every query and every removal of a scene with thousands of bars.

#include "zavwidgetparser_export.h"

#include <QGraphicsSimpleTextItem>

class ZAVWIDGETPARSER_EXPORT ZAVTimeTableTextItem : public QGraphicsSimpleTextItem
{
public:
    enum { Type = QGraphicsItem::UserType + 3 };

    explicit ZAVTimeTableTextItem(QGraphicsItem *parent = nullptr);

    // Undo the zoom of the view (zoomX, zoomY), so the text keeps its device size.
    void setViewZoom(double zoomX, double zoomY);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override;

    // The size of the bounding rectangle such a text item has for text in font.
    static QSizeF textSize(const QString &text, const QFont &font);
    // Paints text at the painter's origin as such a text item with font paints itself.
    static void drawText(QPainter *painter, const QString &text, const QFont &font);

private:
    double mZoomX = 1.0;
    double mZoomY = 1.0;
};
