#include "zavtimetableitem.h"

#include "timetablemapping.h"
#include "zavtimetablescale.h"
#include "zavtimetablescene.h"
#include "zavtimetabletextitem.h"

#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>

#include <cmath>

class ZAVTimeTableItemPrivate
{
public:
    QPointer<ZAVTimeTableScene> scene;
    ZAVTimeTableScale *scale = nullptr;
    // The texts are made when they first have something to show (or are asked for): most bars of a
    // board show one text or none, and each text item costs more to make than the bar itself.
    ZAVTimeTableTextItem *centreText = nullptr;
    ZAVTimeTableTextItem *leftTopText = nullptr;
    ZAVTimeTableTextItem *leftBottomText = nullptr;
    QPersistentModelIndex index;
    QString title;
    QString textCenter;
    QString textLeftTop;
    QString textLeftBottom;
    QString toolTip;
    QColor background;
    QColor foreground;
    int percent = 0;
    QDate startDate;
    QDate endDate;
    QTime startTime;
    QTime endTime;
    double height = 0.0;
    double width = 0.0;
    double x = 0.0;
    double y = 0.0;
    double paddingTop = 0.0;
    double groupItemHeight = 0.0;
    bool selected = false;
    // The texts as last measured in the texts' font, with their device sizes.
    QFont textFont;
    bool fontSet = false;
    struct Measured
    {
        QString text;
        QSizeF size;
        bool valid = false;
    } measured[3];

    // Sets and measures text when it changed since the last measurement.
    QSizeF measure(ZAVTimeTableTextItem *item, int slot, const QString &text)
    {
        Measured &m = measured[slot];
        if (!m.valid || m.text != text) {
            item->setText(text);
            m.text = text;
            m.size = item->boundingRect().size();
            m.valid = true;
        }
        return m.size;
    }

    ZAVTimeTableTextItem *makeText(ZAVTimeTableTextItem *&slot, ZAVTimeTableItem *owner)
    {
        if (!slot) {
            slot = new ZAVTimeTableTextItem(owner);
            if (fontSet)
                slot->setFont(textFont);
            // The texts stack as if made together: centre, left top, left bottom.
            ZAVTimeTableTextItem *const order[] = {centreText, leftTopText, leftBottomText};
            bool later = false;
            for (ZAVTimeTableTextItem *other : order) {
                if (other == slot)
                    later = true;
                else if (later && other) {
                    slot->stackBefore(other);
                    break;
                }
            }
        }
        return slot;
    }
};

ZAVTimeTableItem::ZAVTimeTableItem(ZAVTimeTableScene *scene, const QPersistentModelIndex &index,
                                   ZAVTimeTableScale *scale, QGraphicsItem *parent)
    : QGraphicsObject(parent), d(new ZAVTimeTableItemPrivate)
{
    d->scene = scene;
    d->scale = scale;
    d->index = index;
    // No geometry notifications: the bar tells its scene itself where it lies after each layout.
    setFlags(QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable);
    if (scene) {
        d->height = scene->itemHeight();
        d->paddingTop = scene->rowPaddingTop();
        d->groupItemHeight = scene->groupItemHeight();
    }
}

ZAVTimeTableItem::~ZAVTimeTableItem() = default;

QRectF ZAVTimeTableItem::boundingRect() const
{
    return QRectF(0, 0, d->width, d->height);
}

QPainterPath ZAVTimeTableItem::shape() const
{
    // The first minute is left out, so a bar that starts where another ends does not overlap it.
    QPainterPath path;
    if (d->width > 1)
        path.addRect(QRectF(1, 0, d->width - 1, d->height));
    else if (d->width == 1)
        path.addRect(QRectF(0, 0, 1, d->height));
    return path;
}

void ZAVTimeTableItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(Qt::gray));
    painter->drawRect(QRectF(0, 2, d->width, d->height));

    QPen pen(Qt::black, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    QBrush brush(Qt::NoBrush);
    if (d->selected) {
        // The hatching keeps its device size at every zoom.
        brush = QBrush(Qt::red, Qt::Dense1Pattern);
        brush.setTransform(painter->worldTransform().inverted());
    }

    const int w = static_cast<int>(d->width);
    const int h = static_cast<int>(d->height);
    if (d->foreground.isValid())
        painter->fillRect(QRect(0, 0, w, h), d->foreground);
    if (d->background.isValid()) {
        if (d->title == QLatin1String("SERVICE"))
            painter->fillRect(QRect(0, 0, w, static_cast<int>((100 - d->percent) * d->height / 100)), d->background);
        else
            painter->fillRect(QRect(0, 0, w, h), d->background);
    }
    painter->setPen(pen);
    painter->setBrush(brush);
    painter->drawRect(QRectF(0, 0, d->width, d->height));
}

int ZAVTimeTableItem::type() const
{
    return Type;
}

QVariant ZAVTimeTableItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemSelectedChange)
        d->selected = value.toBool();
    return QGraphicsObject::itemChange(change, value);
}

QPersistentModelIndex ZAVTimeTableItem::modelIndex() const
{
    return d->index;
}

QVariant ZAVTimeTableItem::modelData(const QModelIndex &index, int role, int field) const
{
    if (!d->scene)
        return {};
    return d->scene->itemField(index, role, field);
}

void ZAVTimeTableItem::refresh()
{
    if (!scene())
        return;
    using M = TimeTableMapping;
    d->toolTip.clear();
    d->title = modelData(d->index, Qt::EditRole, M::ItemTitle).toString();
    d->startDate = modelData(d->index, Qt::EditRole, M::ItemStartDate).toDate();
    d->startTime = modelData(d->index, Qt::EditRole, M::ItemStartTime).toTime();
    d->endDate = modelData(d->index, Qt::EditRole, M::ItemEndDate).toDate();
    d->endTime = modelData(d->index, Qt::EditRole, M::ItemEndTime).toTime();
    d->percent = qBound(0, static_cast<int>(modelData(d->index, Qt::EditRole, M::ItemPercent).toDouble() * 100.0),
                        100);
    d->textCenter = modelData(d->index, Qt::DisplayRole, M::ItemTextCenter).toString();
    d->textLeftTop = modelData(d->index, Qt::DisplayRole, M::ItemTextLeftTop).toString();
    d->textLeftBottom = modelData(d->index, Qt::DisplayRole, M::ItemTextLeftBottom).toString();
    d->toolTip += modelData(d->index, Qt::ToolTipRole, M::ItemToolTip).toString();
    const QColor background = modelData(d->index, Qt::BackgroundRole, M::ItemBackground).value<QColor>();
    if (background.isValid())
        d->background = background;
    const QColor foreground = modelData(d->index, Qt::ForegroundRole, M::ItemForeground).value<QColor>();
    if (foreground.isValid())
        d->foreground = foreground;
    relayout();
}

void ZAVTimeTableItem::relayout()
{
    const QRectF before = boundingRect();
    d->x = d->scale->minutesFrom(d->startDate, d->startTime);
    d->width = d->scale->minutesFrom(d->endDate, d->endTime) - d->x;
    if (d->scene) {
        d->paddingTop = d->scene->rowPaddingTop();
        d->height = d->scene->itemHeight();
        d->groupItemHeight = d->scene->groupItemHeight();
        d->y = static_cast<double>(laneRow()) * d->scene->rowGeometry().second + d->paddingTop + d->groupItemHeight;
    }
    // The scene's index is told only when the size changed; a zoom leaves it alone.
    if (boundingRect() != before) {
        const double width = d->width;
        const double height = d->height;
        d->width = before.width();
        d->height = before.height();
        prepareGeometryChange();
        d->width = width;
        d->height = height;
    }
    setPos(d->x, d->y);
    layoutTexts();
    if (d->scene)
        d->scene->barMoved(this);
}

void ZAVTimeTableItem::layoutTexts()
{
    // Setting a tool tip notifies the item twice; a layout mostly leaves it as it was.
    if (toolTip() != d->toolTip)
        setToolTip(d->toolTip);
    const QFont font = d->scene ? d->scene->font() : QFont();
    const double zoomX = d->scale->zoomX();
    const double zoomY = d->scale->zoomY();
    const double deviceWidth = zoomX * d->width;
    const double deviceHeight = zoomY * d->height;

    // A font change lays every text out again; the same font costs nothing.
    if (!d->fontSet || font != d->textFont) {
        d->textFont = font;
        d->fontSet = true;
        for (ZAVTimeTableTextItem *text : {d->centreText, d->leftTopText, d->leftBottomText})
            if (text)
                text->setFont(font);
        for (auto &m : d->measured)
            m.valid = false;
    }

    // Each text is shown only while the zoomed bar has room for it.
    if (d->centreText || !d->textCenter.isEmpty()) {
        ZAVTimeTableTextItem *text = d->makeText(d->centreText, this);
        text->setViewZoom(zoomX, zoomY);
        const QSizeF box = d->measure(text, 0, d->textCenter);
        text->setPos(d->width / 2 - (box.width() / 2) / zoomX, d->height / 2);
        const bool fits = !(deviceWidth < box.width() + 2.0 || deviceHeight < 2 * box.height());
        text->setText(fits ? d->textCenter : QString());
    }

    if (d->leftTopText || !d->textLeftTop.isEmpty()) {
        ZAVTimeTableTextItem *text = d->makeText(d->leftTopText, this);
        text->setViewZoom(zoomX, zoomY);
        const QSizeF box = d->measure(text, 1, d->textLeftTop);
        text->setPos(3.0 / zoomX, 0);
        const bool fits = !(deviceWidth < box.width() + 3.0 || deviceHeight < box.height());
        text->setText(fits ? d->textLeftTop : QString());
    }

    if (d->leftBottomText || !d->textLeftBottom.isEmpty()) {
        ZAVTimeTableTextItem *text = d->makeText(d->leftBottomText, this);
        text->setViewZoom(zoomX, zoomY);
        const QSizeF box = d->measure(text, 2, d->textLeftBottom);
        text->setPos(3.0 / zoomX, d->height / 2 - 10.0 / zoomY);
        const bool fits = !(deviceWidth < box.width() + 3.0 || deviceHeight < 3 * box.height());
        text->setText(fits ? d->textLeftBottom : QString());
    }
}

int ZAVTimeTableItem::laneRow() const
{
    QModelIndex index = d->index;
    const int level = d->scene ? d->scene->itemLevel() : 1;
    for (int step = 1; step < level && index.isValid(); ++step)
        index = index.parent();
    return index.row();
}

QString ZAVTimeTableItem::title() const
{
    return d->title;
}

QString ZAVTimeTableItem::textCenter() const
{
    return d->textCenter;
}

QString ZAVTimeTableItem::textLeftTop() const
{
    return d->textLeftTop;
}

QString ZAVTimeTableItem::textLeftBottom() const
{
    return d->textLeftBottom;
}

QString ZAVTimeTableItem::toolTipText() const
{
    return d->toolTip;
}

QColor ZAVTimeTableItem::background() const
{
    return d->background;
}

QColor ZAVTimeTableItem::foreground() const
{
    return d->foreground;
}

int ZAVTimeTableItem::percent() const
{
    return d->percent;
}

QDateTime ZAVTimeTableItem::start() const
{
    return QDateTime(d->startDate, d->startTime);
}

QDateTime ZAVTimeTableItem::end() const
{
    return QDateTime(d->endDate, d->endTime);
}

double ZAVTimeTableItem::barWidth() const
{
    return d->width;
}

double ZAVTimeTableItem::barHeight() const
{
    return d->height;
}

bool ZAVTimeTableItem::isMarkedSelected() const
{
    return d->selected;
}

ZAVTimeTableTextItem *ZAVTimeTableItem::centreTextItem() const
{
    if (!d->centreText) {
        d->makeText(d->centreText, const_cast<ZAVTimeTableItem *>(this));
        const_cast<ZAVTimeTableItem *>(this)->layoutTexts();
    }
    return d->centreText;
}

ZAVTimeTableTextItem *ZAVTimeTableItem::leftTopTextItem() const
{
    if (!d->leftTopText) {
        d->makeText(d->leftTopText, const_cast<ZAVTimeTableItem *>(this));
        const_cast<ZAVTimeTableItem *>(this)->layoutTexts();
    }
    return d->leftTopText;
}

ZAVTimeTableTextItem *ZAVTimeTableItem::leftBottomTextItem() const
{
    if (!d->leftBottomText) {
        d->makeText(d->leftBottomText, const_cast<ZAVTimeTableItem *>(this));
        const_cast<ZAVTimeTableItem *>(this)->layoutTexts();
    }
    return d->leftBottomText;
}
