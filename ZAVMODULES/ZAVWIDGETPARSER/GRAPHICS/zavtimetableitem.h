#pragma once
// The bar of one task of a time table: placed in its lane by its start and end, filled with the
// host's colours (a "SERVICE" bar shows its percentage as a level of the foreground colour rising
// from the bottom), outlined, hatched in red while selected, with up to three texts that hide
// themselves when the zoomed bar is too small for them. Users can select a bar, never move it.
// A plain graphics object rather than a graphics widget: a board holds thousands of bars and none
// needs a widget's layout, font or palette of its own. For the same reason the bar draws its texts
// itself; text items for them are made only when asked for, and then show the texts instead.

#include "zavwidgetparser_export.h"

#include <QGraphicsObject>
#include <QPersistentModelIndex>

#include <memory>

class ZAVTimeTableItemPrivate;
class ZAVTimeTableScale;
class ZAVTimeTableScene;
class ZAVTimeTableTextItem;

class ZAVWIDGETPARSER_EXPORT ZAVTimeTableItem : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = QGraphicsItem::UserType + 1 };

    ZAVTimeTableItem(ZAVTimeTableScene *scene, const QPersistentModelIndex &index, ZAVTimeTableScale *scale,
                     QGraphicsItem *parent = nullptr);
    ~ZAVTimeTableItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget = nullptr) override;
    int type() const override;

    QPersistentModelIndex modelIndex() const;
    // The scene's reading of one task field of index; invalid without a scene.
    QVariant modelData(const QModelIndex &index, int role, int field) const;

    // Re-reads every field from the model and lays the bar out again (only while in a scene).
    void refresh();
    // Geometry and texts from the stored fields and the current zoom.
    void relayout();
    void layoutTexts();
    // The row of the task's lane (its top-level ancestor).
    int laneRow() const;

    // What the bar shows, as last read.
    QString title() const;
    QString textCenter() const;
    QString textLeftTop() const;
    QString textLeftBottom() const;
    QString toolTipText() const;
    QColor background() const;
    QColor foreground() const;
    int percent() const;
    QDateTime start() const;
    QDateTime end() const;
    double barWidth() const;
    double barHeight() const;
    bool isMarkedSelected() const;
    ZAVTimeTableTextItem *centreTextItem() const;
    ZAVTimeTableTextItem *leftTopTextItem() const;
    ZAVTimeTableTextItem *leftBottomTextItem() const;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    const std::unique_ptr<ZAVTimeTableItemPrivate> d;
};
