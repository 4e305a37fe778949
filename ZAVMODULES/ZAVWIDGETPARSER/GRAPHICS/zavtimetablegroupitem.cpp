/*
 * Turns one group's model fields into a rectangle on the board and lays out its title inside it.
 * refresh() copies the fields and calls relayout(), which computes place and size and ends in
 * layoutText(). After a zoom or a row height change relayout() is enough, because the copied dates
 * and title still hold.
 */
#include "zavtimetablegroupitem.h"

#include "timetablemapping.h"
#include "zavtimetablescale.h"
#include "zavtimetablescene.h"
#include "zavtimetabletextitem.h"

#include <QPointer>

class ZAVTimeTableGroupItemPrivate
{
public:
    // Becomes null when the scene is destroyed, so its uses are guarded; scale is used unchecked
    // and must outlive the item's layouts.
    QPointer<ZAVTimeTableScene> scene;
    ZAVTimeTableScale *scale = nullptr;
    ZAVTimeTableTextItem *titleText = nullptr;
    QPersistentModelIndex index;
    QString title;
    QString toolTip;
    QDate startDate;
    QDate endDate;
    QTime startTime;
    QTime endTime;
    double height = 0.0;
    double width = 0.0;
    double x = 0.0;
    double y = 0.0;
};

ZAVTimeTableGroupItem::ZAVTimeTableGroupItem(ZAVTimeTableScene *scene, const QPersistentModelIndex &index,
                                             ZAVTimeTableScale *scale, QGraphicsItem *parent)
    : QGraphicsWidget(parent), d(new ZAVTimeTableGroupItemPrivate)
{
    d->scene = scene;
    d->scale = scale;
    d->index = index;
    setFlags(QGraphicsItem::ItemSendsGeometryChanges | QGraphicsItem::ItemIsFocusable
             | QGraphicsItem::ItemStacksBehindParent);
    d->titleText = new ZAVTimeTableTextItem(this);
}

ZAVTimeTableGroupItem::~ZAVTimeTableGroupItem() = default;

QRectF ZAVTimeTableGroupItem::boundingRect() const
{
    return QRectF(0, 0, d->width, d->height);
}

QPainterPath ZAVTimeTableGroupItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void ZAVTimeTableGroupItem::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *)
{
}

int ZAVTimeTableGroupItem::type() const
{
    return Type;
}

QPersistentModelIndex ZAVTimeTableGroupItem::modelIndex() const
{
    return d->index;
}

QVariant ZAVTimeTableGroupItem::modelData(const QModelIndex &index, int role, int field) const
{
    if (!d->scene)
        return {};
    return d->scene->groupField(index, role, field);
}

void ZAVTimeTableGroupItem::refresh()
{
    // Asks for the scene the item was added to, not the constructor's pointer: before addItem()
    // nothing is read.
    if (!scene())
        return;
    using M = TimeTableMapping;
    d->title = modelData(d->index, Qt::EditRole, M::GroupTitle).toString();
    d->startDate = modelData(d->index, Qt::EditRole, M::GroupStartDate).toDate();
    d->startTime = modelData(d->index, Qt::EditRole, M::GroupStartTime).toTime();
    d->endDate = modelData(d->index, Qt::EditRole, M::GroupEndDate).toDate();
    d->endTime = modelData(d->index, Qt::EditRole, M::GroupEndTime).toTime();
    d->toolTip = modelData(d->index, Qt::ToolTipRole, M::GroupToolTip).toString();
    relayout();
}

void ZAVTimeTableGroupItem::relayout()
{
    const QRectF before = boundingRect();
    // One unit is one minute: on a scale starting at midnight, 08:00 to 09:30 gives x = 480 and
    // width = 570 - 480 = 90.
    d->x = d->scale->minutesFrom(d->startDate, d->startTime);
    d->width = d->scale->minutesFrom(d->endDate, d->endTime) - d->x;
    if (d->scene) {
        d->y = static_cast<double>(laneRow()) * d->scene->rowGeometry().second + d->scene->rowPaddingTop();
        d->height = d->scene->groupItemHeight();
    }
    // The scene's index is told only when the size changed; a zoom leaves it alone.
    if (boundingRect() != before) {
        // prepareGeometryChange() must run while boundingRect() still returns the old size, by
        // which the index finds the item; hence the old size is put back for the call.
        const double width = d->width;
        const double height = d->height;
        d->width = before.width();
        d->height = before.height();
        prepareGeometryChange();
        d->width = width;
        d->height = height;
    }
    setPos(d->x, d->y);
    layoutText();
}

void ZAVTimeTableGroupItem::layoutText()
{
    const QFont textFont = d->scene ? d->scene->font() : QFont();
    if (d->titleText->font() != textFont)
        d->titleText->setFont(textFont);
    d->titleText->setViewZoom(d->scale->zoomX(), d->scale->zoomY());
    // The full title is set again at each layout, so one blanked below at a small zoom can return,
    // and the height test measures the real text.
    d->titleText->setText(d->title);
    const double pointSize = qMax(0.0, font().pointSizeF());
    // Dividing by the zoom keeps the distances constant on screen: 9 points at zoomY 2 put the
    // title (9 + 4) / 2 = 6.5 units above the lower edge. A font sized in pixels reports -1,
    // raised to 0 here.
    d->titleText->setPos(3.0 / d->scale->zoomX(), d->height - (pointSize + 4.0) / d->scale->zoomY());
    d->titleText->setToolTip(d->toolTip);
    const double padding = d->scene ? d->scene->rowPaddingTop() : 0;
    if (d->scale->zoomY() * (d->height + padding) < d->titleText->boundingRect().height())
        d->titleText->setText(QString());
}

int ZAVTimeTableGroupItem::laneRow() const
{
    // Climbs to the lane's own row: a group on level 3 takes two parent steps, one on level 1
    // none.
    QModelIndex index = d->index;
    const int level = d->scene ? d->scene->groupLevel() : 1;
    for (int step = 1; step < level && index.isValid(); ++step)
        index = index.parent();
    return index.row();
}

QString ZAVTimeTableGroupItem::title() const
{
    return d->title;
}

QString ZAVTimeTableGroupItem::toolTipText() const
{
    return d->toolTip;
}

QDateTime ZAVTimeTableGroupItem::start() const
{
    return QDateTime(d->startDate, d->startTime);
}

QDateTime ZAVTimeTableGroupItem::end() const
{
    return QDateTime(d->endDate, d->endTime);
}

double ZAVTimeTableGroupItem::barWidth() const
{
    return d->width;
}

double ZAVTimeTableGroupItem::barHeight() const
{
    return d->height;
}

ZAVTimeTableTextItem *ZAVTimeTableGroupItem::titleTextItem() const
{
    return d->titleText;
}
