#include "zavtimetableitem.h"

#include "timetablemapping.h"
#include "zavtimetablescale.h"
#include "zavtimetablescene.h"
#include "zavtimetabletextitem.h"

#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <iterator>

class ZAVTimeTableItemPrivate
{
public:
    QPointer<ZAVTimeTableScene> scene;
    ZAVTimeTableScale *scale = nullptr;
    // A board holds thousands of bars, and a text item costs more to make and lay out than the
    // bar itself: the bar draws its texts itself, as text items would. Text items exist only once
    // asked for; from then on they show the bar's texts and the bar draws none.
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
    // The texts' font as last laid out.
    QFont textFont;
    bool fontSet = false;
    // Each text as laid out last: what it shows (empty while the bar has no room for it), where
    // (bar coordinates) and the zoom its size undoes.
    struct Shown
    {
        QString text;
        QPointF pos;
        double zoomX = 1.0;
        double zoomY = 1.0;
    } shown[3];

    bool hasTextItems() const { return centreText != nullptr; }

    // The three text items, made together (stacked centre, left top, left bottom) and laid out.
    void makeTextItems(ZAVTimeTableItem *owner)
    {
        if (hasTextItems())
            return;
        centreText = new ZAVTimeTableTextItem(owner);
        leftTopText = new ZAVTimeTableTextItem(owner);
        leftBottomText = new ZAVTimeTableTextItem(owner);
        if (fontSet) {
            for (ZAVTimeTableTextItem *text : {centreText, leftTopText, leftBottomText})
                text->setFont(textFont);
        }
        owner->layoutTexts();
        owner->update();
    }

    // The size of text in the texts' font, as a text item measures it; the scene remembers it.
    QSizeF measure(const QString &text) const
    {
        if (text.isEmpty())
            return QSizeF(0, 0);
        return scene ? scene->textSize(text) : ZAVTimeTableTextItem::textSize(text, textFont);
    }

    // Draws a shown text as its text item would paint it.
    void drawText(QPainter *painter, const Shown &s) const
    {
        painter->save();
        painter->translate(s.pos);
        painter->scale(1.0 / s.zoomX, 1.0 / s.zoomY);
        ZAVTimeTableTextItem::drawText(painter, s.text, textFont);
        painter->restore();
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

void ZAVTimeTableItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *widget)
{
    // The same shadow and outline on every bar of a board: made once.
    static const QBrush shadow(Qt::gray);
    static const QPen outline = [] {
        QPen pen(Qt::black, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        pen.setCosmetic(true);
        return pen;
    }();
    painter->setPen(Qt::NoPen);
    painter->setBrush(shadow);
    painter->drawRect(QRectF(0, 2, d->width, d->height));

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
    painter->setPen(outline);
    if (d->selected) {
        // The hatching keeps its device size at every zoom.
        QBrush hatching(Qt::red, Qt::Dense1Pattern);
        hatching.setTransform(painter->worldTransform().inverted());
        painter->setBrush(hatching);
    } else {
        painter->setBrush(Qt::NoBrush);
    }
    painter->drawRect(QRectF(0, 0, d->width, d->height));

    if (d->hasTextItems() || !widget)
        return;
    const auto shows = [](const ZAVTimeTableItemPrivate::Shown &shown) { return !shown.text.isEmpty(); };
    if (std::none_of(std::begin(d->shown), std::end(d->shown), shows))
        return;
    // The texts show in the time table's view only, never in the overview map.
    if (widget->property("objectType").toString() != QLatin1String("TimeTableView"))
        return;
    for (const auto &shown : d->shown)
        if (shows(shown))
            d->drawText(painter, shown);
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

    // A font change reaches the text items; the same font costs nothing.
    if (!d->fontSet || font != d->textFont) {
        d->textFont = font;
        d->fontSet = true;
        if (d->hasTextItems())
            for (ZAVTimeTableTextItem *text : {d->centreText, d->leftTopText, d->leftBottomText})
                text->setFont(font);
    }

    // Each text is shown only while the zoomed bar has room for it.
    const QSizeF centre = d->measure(d->textCenter);
    const QSizeF leftTop = d->measure(d->textLeftTop);
    const QSizeF leftBottom = d->measure(d->textLeftBottom);
    const bool centreFits = !(deviceWidth < centre.width() + 2.0 || deviceHeight < 2 * centre.height());
    const bool leftTopFits = !(deviceWidth < leftTop.width() + 3.0 || deviceHeight < leftTop.height());
    const bool leftBottomFits = !(deviceWidth < leftBottom.width() + 3.0 || deviceHeight < 3 * leftBottom.height());
    const ZAVTimeTableItemPrivate::Shown shown[3] = {
        {centreFits ? d->textCenter : QString(), QPointF(d->width / 2 - (centre.width() / 2) / zoomX, d->height / 2),
         zoomX, zoomY},
        {leftTopFits ? d->textLeftTop : QString(), QPointF(3.0 / zoomX, 0), zoomX, zoomY},
        {leftBottomFits ? d->textLeftBottom : QString(), QPointF(3.0 / zoomX, d->height / 2 - 10.0 / zoomY), zoomX,
         zoomY}};

    // The bar draws only what lies inside it (what it repaints); a text that reaches beyond it,
    // in a very small font, goes to text items.
    if (!d->hasTextItems()) {
        const QSizeF sizes[3] = {centre, leftTop, leftBottom};
        const QRectF bar = boundingRect().adjusted(-0.01 / zoomX, -0.01 / zoomY, 0.01 / zoomX, 0.01 / zoomY);
        for (int i = 0; i < 3; ++i) {
            const QRectF text(shown[i].pos, QSizeF(sizes[i].width() / zoomX, sizes[i].height() / zoomY));
            if (!shown[i].text.isEmpty() && !bar.contains(text)) {
                d->makeTextItems(this);
                return;
            }
        }
    }

    if (d->hasTextItems()) {
        ZAVTimeTableTextItem *const items[3] = {d->centreText, d->leftTopText, d->leftBottomText};
        for (int i = 0; i < 3; ++i) {
            items[i]->setViewZoom(zoomX, zoomY);
            items[i]->setPos(shown[i].pos);
            items[i]->setText(shown[i].text);
        }
    }
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        ZAVTimeTableItemPrivate::Shown &last = d->shown[i];
        // Where a text shows nothing, its place and zoom change nothing either.
        if (last.text != shown[i].text
            || (!shown[i].text.isEmpty()
                && (last.pos != shown[i].pos || last.zoomX != zoomX || last.zoomY != zoomY))) {
            last = shown[i];
            changed = true;
        }
    }
    if (changed && !d->hasTextItems())
        update();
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
    d->makeTextItems(const_cast<ZAVTimeTableItem *>(this));
    return d->centreText;
}

ZAVTimeTableTextItem *ZAVTimeTableItem::leftTopTextItem() const
{
    d->makeTextItems(const_cast<ZAVTimeTableItem *>(this));
    return d->leftTopText;
}

ZAVTimeTableTextItem *ZAVTimeTableItem::leftBottomTextItem() const
{
    d->makeTextItems(const_cast<ZAVTimeTableItem *>(this));
    return d->leftBottomText;
}
