#pragma once
// The heading of one group of tasks in a time table's lane: an invisible bar from the group's start
// to its end whose title sits on its lower edge. It cannot be selected.

#include "zavwidgetparser_export.h"

#include <QGraphicsWidget>
#include <QPersistentModelIndex>

#include <memory>

class ZAVTimeTableGroupItemPrivate;
class ZAVTimeTableScale;
class ZAVTimeTableScene;
class ZAVTimeTableTextItem;

class ZAVWIDGETPARSER_EXPORT ZAVTimeTableGroupItem : public QGraphicsWidget
{
    Q_OBJECT

public:
    enum { Type = QGraphicsItem::UserType + 2 };

    ZAVTimeTableGroupItem(ZAVTimeTableScene *scene, const QPersistentModelIndex &index, ZAVTimeTableScale *scale,
                          QGraphicsItem *parent = nullptr);
    ~ZAVTimeTableGroupItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget = nullptr) override;
    int type() const override;

    QPersistentModelIndex modelIndex() const;
    QVariant modelData(const QModelIndex &index, int role, int field) const;

    void refresh();
    void relayout();
    void layoutText();
    int laneRow() const;

    QString title() const;
    QString toolTipText() const;
    QDateTime start() const;
    QDateTime end() const;
    double barWidth() const;
    double barHeight() const;
    ZAVTimeTableTextItem *titleTextItem() const;

private:
    const std::unique_ptr<ZAVTimeTableGroupItemPrivate> d;
};
