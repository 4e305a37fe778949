/*
 * Builds the bars and group headings of a time table from an item model and keeps overlap markers
 * on the bars. fill sets the time range first, because bar positions are measured from the scale's
 * start, then walks lanes, groups and tasks, checking each new bar against those already there.
 * Graphics belong to the scene, while the band index, the marker table and its reverse table hold
 * plain pointers to them, so an item leaves these records before it is deleted. Mapping, row
 * geometry and heights are only stored by their setters, so they have to be set before setModel.
 */
#include "zavtimetablescene.h"

#include "zavtimetablegroupitem.h"
#include "zavtimetableitem.h"
#include "zavtimetablepixmapitem.h"
#include "zavtimetablescale.h"
#include "zavtimetabletextitem.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QLineF>
#include <QPainter>
#include <QSet>
#include <QVarLengthArray>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {

struct OverlapMarker
{
    ZAVTimeTablePixmapItem *pixmap = nullptr;
    QList<ZAVTimeTableItem *> partners;
};

// Where the bars lie, in horizontal bands of the scene. The scene's own item index would do,
// but it adds every text of every bar to each query (texts keep their size at every zoom), which
// makes the overlap checks of a fill quadratic.
class BarIndex
{
public:
    void setBandHeight(double height)
    {
        // Heights of 0 or less, such as the initial row height of -1, fall back to 100 so that
        // bandOf never divides by 0.
        const double band = height > 0 ? height : 100.0;
        if (band == mBand)
            return;
        mBand = band;
        const QHash<ZAVTimeTableItem *, Entry> entries = mEntries;
        clear();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            insert(it.key(), it->rect, it->sequence);
    }

    void insert(ZAVTimeTableItem *item, const QRectF &rect, quint64 sequence)
    {
        // With bands of 50, a bar from y 30 to 70 lies in bands 0 and 1; one from 10 to 50 does
        // too, because the bottom edge counts.
        Entry entry{rect, sequence, bandOf(rect.top()), bandOf(rect.bottom())};
        // A bar that stays in its bands (a zoom, a new length) only has its rectangle updated.
        const auto known = mEntries.find(item);
        if (known != mEntries.end() && known->first == entry.first && known->last == entry.last) {
            *known = entry;
            for (qint64 b = entry.first; b <= entry.last; ++b) {
                QVector<Slot> &band = mBands[b];
                for (Slot &slot : band) {
                    if (slot.item == item) {
                        slot.rect = rect;
                        break;
                    }
                }
            }
            return;
        }
        remove(item);
        for (qint64 b = entry.first; b <= entry.last; ++b)
            mBands[b].append(Slot{item, rect});
        mEntries.insert(item, entry);
    }

    void remove(ZAVTimeTableItem *item)
    {
        const auto it = mEntries.constFind(item);
        if (it == mEntries.cend())
            return;
        for (qint64 b = it->first; b <= it->last; ++b) {
            auto band = mBands.find(b);
            if (band == mBands.end())
                continue;
            for (int i = 0; i < band->size(); ++i) {
                if (band->at(i).item == item) {
                    band->remove(i);
                    break;
                }
            }
            if (band->isEmpty())
                mBands.erase(band);
        }
        mEntries.erase(it);
    }

    bool contains(ZAVTimeTableItem *item) const { return mEntries.contains(item); }
    QList<ZAVTimeTableItem *> items() const { return mEntries.keys(); }
    // A bar that is not in the index gives 0, the same as the first bar made, so ask contains
    // first.
    quint64 sequence(ZAVTimeTableItem *item) const { return mEntries.value(item).sequence; }

    // Bars whose rectangle meets rect (edges included), each once.
    QVector<ZAVTimeTableItem *> candidates(const QRectF &rect) const
    {
        QVector<ZAVTimeTableItem *> result;
        const qint64 first = bandOf(rect.top());
        const qint64 last = bandOf(rect.bottom());
        for (qint64 b = first; b <= last; ++b) {
            const auto band = mBands.constFind(b);
            if (band == mBands.cend())
                continue;
            // One band holds a bar at most once, so the search for duplicates is needed only from
            // the second band on.
            for (const Slot &slot : *band) {
                const QRectF &r = slot.rect;
                // A bar of several bands is met in each of them.
                if (r.left() <= rect.right() && rect.left() <= r.right() && r.top() <= rect.bottom()
                    && rect.top() <= r.bottom() && (b == first || !result.contains(slot.item)))
                    result.append(slot.item);
            }
        }
        return result;
    }

    void clear()
    {
        mBands.clear();
        mEntries.clear();
    }

private:
    // What insert last recorded for a bar: its rectangle, its creation number and the bands that
    // hold a slot for it. The bands must match the slots exactly, or remove would leave a stale
    // pointer behind.
    struct Entry
    {
        QRectF rect;
        quint64 sequence = 0;
        qint64 first = 0;
        qint64 last = 0;
    };
    // A bar in one band, with its rectangle at hand for the queries.
    struct Slot
    {
        ZAVTimeTableItem *item;
        QRectF rect;
    };

    // floor rather than a plain cast, which would put y -10 in band 0 instead of -1.
    qint64 bandOf(double y) const { return static_cast<qint64>(std::floor(y / mBand)); }

    double mBand = 100.0;
    QHash<qint64, QVector<Slot>> mBands;
    QHash<ZAVTimeTableItem *, Entry> mEntries;
};

} // namespace

class ZAVTimeTableScenePrivate
{
public:
    ZAVTimeTableScale *scale = nullptr;
    QAbstractItemModel *model = nullptr;
    TimeTableMapping mapping;
    int vHeaderWidth = 0;
    int rowHeight = -1;
    int rowPaddingTop = 0;
    int rowPaddingBottom = 0;
    int itemHeight = 0;
    int groupItemHeight = 0;
    int minimumWidth = 0;
    QDateTime requestStart;
    QDateTime requestEnd;

    // Bars with an overlap marker, and for each bar the marked bars whose marker names it.
    QHash<ZAVTimeTableItem *, OverlapMarker> markers;
    // The reverse of the partners lists: citedBy[p] holds m while markers[m] lists p. Change
    // partners through setPartners, which keeps the two in step.
    QHash<ZAVTimeTableItem *, QSet<ZAVTimeTableItem *>> citedBy;
    BarIndex bars;
    // Only grows, even across fills, since just the order of the numbers matters.
    quint64 nextSequence = 0;
    // The group headings, so that layouts and look-ups need not sort every item of the scene.
    QVector<ZAVTimeTableGroupItem *> groups;
    // Sizes of bar texts in textFont: a board shows the same few texts on many bars.
    QFont textFont;
    // Valid for textFont only; textSize empties it when the scene's font changes.
    QHash<QString, QSizeF> textSizes;

    QModelIndex firstChild(const QModelIndex &index) const
    {
        if (!model || !index.isValid())
            return {};
        return model->index(0, 0, index);
    }

    // From index down through first children until the level is reached; invalid when the tree
    // ends before it.
    QModelIndex descendTo(QModelIndex index, int level, const ZAVTimeTableScene *scene) const
    {
        // A start already deeper than the level never matches, so the walk runs down to a leaf and
        // ends invalid.
        while (index.isValid() && scene->indexLevel(index) != level)
            index = firstChild(index);
        return index;
    }

    // Calls visit for every task row reached from the lanes as the range scan walks them.
    template<typename Visit>
    void forEachRangeNode(const ZAVTimeTableScene *scene, Visit visit) const
    {
        if (!model)
            return;
        const int lanes = model->rowCount();
        for (int r = 0; r < lanes; ++r) {
            const QModelIndex lane = model->index(r, 0);
            const int children = model->rowCount(lane);
            for (int c = 0; c < children; ++c) {
                // With item level 3 this is the first task of a group. With level 2 the child is a
                // task itself and its siblings are visited more than once, which does not change a
                // minimum or maximum.
                QModelIndex node = descendTo(model->index(c, 0, lane), mapping.itemLevel, scene);
                for (int row = 0; node.isValid(); node = node.sibling(++row, 0))
                    visit(node);
            }
        }
    }

    // A date and time of a task as one number of milliseconds (wall clock), or -1 without a
    // valid date; an invalid time counts as midnight, as for a date-time.
    qint64 taskKey(const ZAVTimeTableScene *scene, const QModelIndex &node, int dateField, int timeField) const
    {
        const QDate date = scene->itemField(node, Qt::EditRole, dateField).toDate();
        if (!date.isValid())
            return -1;
        const QTime time = scene->itemField(node, Qt::EditRole, timeField).toTime();
        // Milliseconds since Julian day 0, so keys compare as plain numbers and no time zone is
        // asked: day 10 at 01:00 is 864000000 + 3600000 = 867600000.
        return date.toJulianDay() * 86400000LL + (time.isValid() ? time.msecsSinceStartOfDay() : 0);
    }

    // Undoes taskKey by quotient and remainder, so the key must not be negative; range checks that
    // first.
    static QDateTime fromKey(qint64 key)
    {
        return QDateTime(QDate::fromJulianDay(key / 86400000LL),
                         QTime::fromMSecsSinceStartOfDay(static_cast<int>(key % 86400000LL)));
    }

    // The range of the tasks, from one walk over them: the earliest start, and the latest end but
    // an hour after the latest start at least; the request window's ends where no task gives one.
    QPair<QDateTime, QDateTime> range(const ZAVTimeTableScene *scene) const
    {
        qint64 first = -1;
        qint64 last = -1;
        forEachRangeNode(scene, [&](const QModelIndex &node) {
            const qint64 start = taskKey(scene, node, TimeTableMapping::ItemStartDate, TimeTableMapping::ItemStartTime);
            if (start >= 0) {
                if (first < 0 || start < first)
                    first = start;
                // Tasks from 10:00 to 11:00 and from 15:00 to 15:20 give a range of 10:00 to
                // 16:00, as the hour after the last start outlasts the last end.
                last = qMax(last, start + 3600000LL);
            }
            const qint64 end = taskKey(scene, node, TimeTableMapping::ItemEndDate, TimeTableMapping::ItemEndTime);
            if (end >= 0)
                last = qMax(last, end);
        });
        return qMakePair(first >= 0 ? fromKey(first) : requestStart, last >= 0 ? fromKey(last) : requestEnd);
    }

    QDateTime taskDateTime(const ZAVTimeTableScene *scene, const QModelIndex &node, int dateField, int timeField) const
    {
        const QDate date = scene->itemField(node, Qt::EditRole, dateField).toDate();
        const QTime time = scene->itemField(node, Qt::EditRole, timeField).toTime();
        return QDateTime(date, time);
    }

    // Takes item out of the sets of its old partners before entering it in those of the new ones.
    // An empty list withdraws the marker from citedBy altogether.
    void setPartners(ZAVTimeTableItem *item, OverlapMarker &marker, const QList<ZAVTimeTableItem *> &partners)
    {
        for (ZAVTimeTableItem *old : qAsConst(marker.partners)) {
            auto it = citedBy.find(old);
            // The set is already gone when forgetItem has taken it for a bar being removed.
            if (it != citedBy.end()) {
                it->remove(item);
                if (it->isEmpty())
                    citedBy.erase(it);
            }
        }
        marker.partners = partners;
        for (ZAVTimeTableItem *partner : partners)
            citedBy[partner].insert(item);
    }
};

ZAVTimeTableScene::ZAVTimeTableScene(ZAVTimeTableScale *scale) : d(new ZAVTimeTableScenePrivate)
{
    d->scale = scale;
    // A two-day range, 2880 minutes wide, stands until fill sets another.
    d->scale->setStart(QDateTime(QDate(2014, 1, 1), QTime(0, 0)));
    d->scale->setEnd(QDateTime(QDate(2014, 1, 3), QTime(0, 0)));
    setSceneRect(0, 0, d->scale->totalMinutes(), 50.0);
    setBackgroundBrush(QBrush(Qt::lightGray));
}

ZAVTimeTableScene::~ZAVTimeTableScene()
{
    // The graphics go before the private record their destructors may reach.
    d->markers.clear();
    d->citedBy.clear();
    d->bars.clear();
    d->groups.clear();
    clear();
}

ZAVTimeTableScale *ZAVTimeTableScene::scale() const
{
    return d->scale;
}

void ZAVTimeTableScene::setMapping(const TimeTableMapping &mapping)
{
    // Nothing is rebuilt here, yet itemField reads through the new columns at once, so set the
    // mapping before the model.
    d->mapping = mapping;
}

TimeTableMapping ZAVTimeTableScene::mapping() const
{
    return d->mapping;
}

void ZAVTimeTableScene::setMinimumWidth(int minutes)
{
    d->minimumWidth = minutes;
}

int ZAVTimeTableScene::minimumWidth() const
{
    return d->minimumWidth;
}

void ZAVTimeTableScene::setRequestWindow(const QDateTime &start, const QDateTime &end)
{
    // The window stands in for the tasks' range where no task has a valid date, so it has to be
    // set before the fill that needs it.
    d->requestStart = start;
    d->requestEnd = end;
}

QDateTime ZAVTimeTableScene::requestStart() const
{
    return d->requestStart;
}

QDateTime ZAVTimeTableScene::requestEnd() const
{
    return d->requestEnd;
}

void ZAVTimeTableScene::setItemHeight(int height)
{
    d->itemHeight = height;
}

int ZAVTimeTableScene::itemHeight() const
{
    return d->itemHeight;
}

void ZAVTimeTableScene::setGroupItemHeight(int height)
{
    d->groupItemHeight = height;
}

int ZAVTimeTableScene::groupItemHeight() const
{
    return d->groupItemHeight;
}

void ZAVTimeTableScene::setRowGeometry(int vHeaderWidth, int rowHeight, int paddingTop, int paddingBottom)
{
    d->vHeaderWidth = vHeaderWidth;
    d->rowHeight = rowHeight;
    d->rowPaddingTop = paddingTop;
    d->rowPaddingBottom = paddingBottom;
}

QPair<int, int> ZAVTimeTableScene::rowGeometry() const
{
    return qMakePair(d->vHeaderWidth, d->rowHeight);
}

int ZAVTimeTableScene::rowPaddingTop() const
{
    return d->rowPaddingTop;
}

int ZAVTimeTableScene::rowPaddingBottom() const
{
    return d->rowPaddingBottom;
}

int ZAVTimeTableScene::itemLevel() const
{
    return d->mapping.itemLevel;
}

int ZAVTimeTableScene::groupLevel() const
{
    return d->mapping.groupLevel;
}

int ZAVTimeTableScene::rootLevel() const
{
    return d->mapping.rootLevel;
}

int ZAVTimeTableScene::indexLevel(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    // Top-level rows are level 1, so a task below a group below a lane is level 3.
    int level = 1;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        ++level;
    return level;
}

QVariant ZAVTimeTableScene::itemField(const QModelIndex &index, int role, int field) const
{
    // The fields from ItemNewStartDate to ItemNewEndTime are refused even if a column is mapped to
    // them. A negative column means not mapped. The index may lie in any column, since sibling
    // stays in its row.
    if (field < 0 || field >= TimeTableMapping::ItemFieldCount
        || (field >= TimeTableMapping::ItemNewStartDate && field <= TimeTableMapping::ItemNewEndTime))
        return {};
    const int column = d->mapping.itemColumns[field];
    if (column < 0 || !index.isValid())
        return {};
    return index.sibling(index.row(), column).data(role);
}

QVariant ZAVTimeTableScene::groupField(const QModelIndex &index, int role, int field) const
{
    if (field < 0 || field >= TimeTableMapping::GroupFieldCount)
        return {};
    const int column = d->mapping.groupColumns[field];
    if (column < 0 || !index.isValid())
        return {};
    return index.sibling(index.row(), column).data(role);
}

void ZAVTimeTableScene::setModel(QAbstractItemModel *model)
{
    // The model is not owned, and none of its signals is connected here: a null model empties the
    // scene, and later changes arrive through the methods that take an index.
    d->model = model;
    fill();
}

QAbstractItemModel *ZAVTimeTableScene::model() const
{
    return d->model;
}

void ZAVTimeTableScene::fill()
{
    clearItems();
    const QPair<QDateTime, QDateTime> range = d->range(this);
    // Set while the scene is empty: setStartDateTime lays out every bar it finds, and new bars
    // need the final start for their x.
    setStartDateTime(range.first);
    setEndDateTime(range.second);
    updateSceneRectFromRange();
    if (!d->model)
        return;

    // Between levels only first children are followed, so a lane's groups are found under its
    // first branch alone when the levels lie more than one apart.
    const QModelIndex root = d->descendTo(d->model->index(0, 0), d->mapping.rootLevel, this);
    int laneRow = root.row();
    for (QModelIndex lane = root; lane.isValid(); lane = lane.sibling(++laneRow, 0)) {
        const QModelIndex firstGroup = d->descendTo(d->firstChild(lane), d->mapping.groupLevel, this);
        int groupRow = firstGroup.row();
        for (QModelIndex group = firstGroup; group.isValid(); group = group.sibling(++groupRow, 0)) {
            createGroupItem(group)->refresh();
            const QModelIndex firstTask = d->descendTo(d->firstChild(group), d->mapping.itemLevel, this);
            int taskRow = firstTask.row();
            // Each task is compared with the bars made so far. If A and B overlap and A comes
            // first, B gets the marker that names A and A gets none.
            for (QModelIndex task = firstTask; task.isValid(); task = task.sibling(++taskRow, 0))
                checkCollisions(createItem(task));
        }
    }
}

ZAVTimeTableItem *ZAVTimeTableScene::createItem(const QPersistentModelIndex &index)
{
    auto *item = new ZAVTimeTableItem(this, index, d->scale);
    // Added to the scene before the index reads its position; barMoved ignores the bar until it is
    // in the index.
    addItem(item);
    d->bars.insert(item, QRectF(item->pos(), QSizeF(item->barWidth(), item->barHeight())), d->nextSequence++);
    return item;
}

ZAVTimeTableGroupItem *ZAVTimeTableScene::createGroupItem(const QPersistentModelIndex &index)
{
    auto *group = new ZAVTimeTableGroupItem(this, index, d->scale);
    addItem(group);
    d->groups.append(group);
    return group;
}

bool ZAVTimeTableScene::removeItemByIndex(const QPersistentModelIndex &index)
{
    auto *found = findItemByIndex(index);
    auto *item = found && found->type() == ZAVTimeTableItem::Type ? static_cast<ZAVTimeTableItem *>(found) : nullptr;
    if (!item) {
        qDebug() << "Error: Item doesn't exist";
        return false;
    }
    // removeItem hands ownership back to this method. forgetItem then clears the bar from the
    // records and rebuilds the markers naming it, before delete leaves the pointer dangling.
    removeItem(item);
    forgetItem(item);
    delete item;
    return true;
}

bool ZAVTimeTableScene::removeGroupItemByIndex(const QPersistentModelIndex &index)
{
    for (int i = 0; i < d->groups.size(); ++i) {
        ZAVTimeTableGroupItem *group = d->groups.at(i);
        if (sameRow(group->modelIndex(), index)) {
            d->groups.remove(i);
            removeItem(group);
            delete group;
            return true;
        }
    }
    qDebug() << "Error: Item doesn't exist";
    return false;
}

void ZAVTimeTableScene::updateItemByIndex(const QPersistentModelIndex &index)
{
    // checkCollisions re-reads the task as well. The range stays as it is; extendRange has to
    // widen it if the task moved out of it.
    QGraphicsItem *found = findItemByIndex(index);
    if (found && found->type() == ZAVTimeTableItem::Type)
        checkCollisions(static_cast<ZAVTimeTableItem *>(found));
}

void ZAVTimeTableScene::updateGroupItemByIndex(const QPersistentModelIndex &index)
{
    for (ZAVTimeTableGroupItem *group : qAsConst(d->groups)) {
        if (sameRow(group->modelIndex(), index)) {
            group->refresh();
            return;
        }
    }
}

void ZAVTimeTableScene::extendRange(const QPersistentModelIndex &index)
{
    const QDateTime start = d->taskDateTime(this, index, TimeTableMapping::ItemStartDate,
                                            TimeTableMapping::ItemStartTime);
    // setStartDateTime leaves an hour's margin, so with a start of 09:00 a task at 09:30 changes
    // nothing, while one at 08:10 moves the start to 07:00.
    if (start.isValid() && start < d->scale->start())
        setStartDateTime(start);
    // The range also covers the task's end, so the bar stays inside the scene.
    QDateTime last = d->taskDateTime(this, index, TimeTableMapping::ItemStartDate, TimeTableMapping::ItemStartTime);
    const QDateTime end = d->taskDateTime(this, index, TimeTableMapping::ItemEndDate, TimeTableMapping::ItemEndTime);
    // An end that is missing or before the start is ignored, leaving the start as the latest time.
    // The range is widened here, never narrowed.
    if (end.isValid() && (!last.isValid() || end > last))
        last = end;
    if (last.isValid() && d->scale->end() < last)
        setEndDateTime(last);
}

bool ZAVTimeTableScene::sameRow(const QModelIndex &a, const QModelIndex &b)
{
    // The columns of a and b are not compared, so another cell of a row finds its bar if the model
    // gives the whole row one internal pointer. Two invalid indexes count as equal.
    if (a.row() != b.row() || a.internalPointer() != b.internalPointer())
        return false;
    const QModelIndex pa = a.parent();
    const QModelIndex pb = b.parent();
    return pa.row() == pb.row() && pa.column() == pb.column() && pa.internalPointer() == pb.internalPointer()
        && pa.model() == pb.model();
}

QGraphicsItem *ZAVTimeTableScene::findItemByIndex(const QPersistentModelIndex &index) const
{
    const QList<ZAVTimeTableItem *> bars = d->bars.items();
    for (ZAVTimeTableItem *bar : bars)
        if (sameRow(bar->modelIndex(), index))
            return bar;
    for (ZAVTimeTableGroupItem *group : qAsConst(d->groups))
        if (sameRow(group->modelIndex(), index))
            return group;
    return nullptr;
}

bool ZAVTimeTableScene::hasItemForIndex(const QPersistentModelIndex &index) const
{
    const QList<ZAVTimeTableItem *> bars = d->bars.items();
    for (ZAVTimeTableItem *bar : bars)
        if (sameRow(bar->modelIndex(), index))
            return true;
    return false;
}

void ZAVTimeTableScene::updateItems()
{
    // items() returns a separate list, so the index may change while the bars are laid out.
    const QList<ZAVTimeTableItem *> bars = d->bars.items();
    for (ZAVTimeTableItem *bar : bars)
        bar->relayout();
    for (ZAVTimeTableGroupItem *group : qAsConst(d->groups))
        group->relayout();
    // Last, because a marker copies the position its bar has just been given. Overlaps are not
    // computed again.
    for (auto it = d->markers.cbegin(); it != d->markers.cend(); ++it)
        it->pixmap->setPos(it.key()->pos());
}

void ZAVTimeTableScene::selectItems(const QModelIndexList &selected, const QModelIndexList &deselected)
{
    auto mark = [this](const QModelIndexList &indexes, bool on) {
        for (const QModelIndex &index : indexes) {
            if (indexLevel(index) != d->mapping.itemLevel)
                continue;
            if (QGraphicsItem *item = findItemByIndex(index))
                if (item->type() == ZAVTimeTableItem::Type)
                    item->setSelected(on);
        }
    };
    // The order matters: a row listed in both ends up deselected.
    mark(selected, true);
    mark(deselected, false);
    update();
}

QList<ZAVTimeTableItem *> ZAVTimeTableScene::overlappingItems(ZAVTimeTableItem *item) const
{
    // As the scene's collision test of item shapes would find them, newest bar first.
    QList<ZAVTimeTableItem *> result;
    if (!d->bars.contains(item))
        return result;
    // Bands as high as a lane keep a query near its own lane; the index rebuilds itself only when
    // the row height has changed.
    d->bars.setBandHeight(d->rowHeight);
    const QRectF rect(item->pos(), QSizeF(item->barWidth(), item->barHeight()));
    const QVector<ZAVTimeTableItem *> candidates = d->bars.candidates(rect);
    // The rectangle test is the cheap filter and the shapes decide, so bars that merely share an
    // edge in the index still face the exact test.
    for (ZAVTimeTableItem *other : candidates)
        if (other != item && item->collidesWithItem(other, Qt::IntersectsItemShape))
            result.append(other);
    std::sort(result.begin(), result.end(), [this](ZAVTimeTableItem *a, ZAVTimeTableItem *b) {
        return d->bars.sequence(a) > d->bars.sequence(b);
    });
    return result;
}

void ZAVTimeTableScene::checkCollisions(ZAVTimeTableItem *item)
{
    if (!item)
        return;
    // Comes first because the test below uses the position and size the refresh brings up to date.
    item->refresh();
    // Marked bars that named this bar, or that it overlaps now, see their marker checked again.
    QSet<ZAVTimeTableItem *> recheck = d->citedBy.value(item);
    const QList<ZAVTimeTableItem *> overlaps = overlappingItems(item);
    for (ZAVTimeTableItem *other : overlaps)
        if (d->markers.contains(other))
            recheck.insert(other);
    // Rewrites citedBy, which is why recheck is a copy taken beforehand.
    updateMarker(item, overlaps);
    recheck.remove(item);
    for (ZAVTimeTableItem *other : qAsConst(recheck))
        updateMarker(other);
}

void ZAVTimeTableScene::updateMarker(ZAVTimeTableItem *item)
{
    updateMarker(item, overlappingItems(item));
}

void ZAVTimeTableScene::updateMarker(ZAVTimeTableItem *item, const QList<ZAVTimeTableItem *> &overlaps)
{
    if (overlaps.isEmpty()) {
        removeMarker(item);
        return;
    }
    QString tip = QStringLiteral("--- ") + tr("PGM3090") + QStringLiteral(" --- <br> <br>") + item->toolTipText();
    for (ZAVTimeTableItem *other : overlaps)
        tip += QStringLiteral("<br> <br>") + other->toolTipText();

    // operator[] creates an empty record for a bar not yet marked. The reference holds because
    // nothing below inserts into markers again.
    OverlapMarker &marker = d->markers[item];
    if (!marker.pixmap) {
        marker.pixmap = new ZAVTimeTablePixmapItem(d->scale);
        // Integer half: an item height of 25 gives 12. Both heights are set only when the marker
        // is made, so a later setItemHeight does not reach it.
        marker.pixmap->setMapHeight(d->itemHeight / 2);
        marker.pixmap->setPixmapHeight(d->itemHeight);
        addItem(marker.pixmap);
    }
    d->setPartners(item, marker, overlaps);
    marker.pixmap->setPos(item->pos());
    marker.pixmap->setToolTip(tip);
    marker.pixmap->setZValue(99.0);
    marker.pixmap->update();
}

ZAVTimeTablePixmapItem *ZAVTimeTableScene::overlapMarker(ZAVTimeTableItem *item) const
{
    return d->markers.value(item).pixmap;
}

void ZAVTimeTableScene::barMoved(ZAVTimeTableItem *item)
{
    if (!d->bars.contains(item))
        return;
    d->bars.setBandHeight(d->rowHeight);
    // Keeps the creation number, so the newest-first order survives a move. Only the index is
    // updated; markers wait for checkCollisions.
    d->bars.insert(item, QRectF(item->pos(), QSizeF(item->barWidth(), item->barHeight())), d->bars.sequence(item));
}

void ZAVTimeTableScene::removeMarker(ZAVTimeTableItem *item)
{
    auto it = d->markers.find(item);
    if (it == d->markers.end())
        return;
    // Has to precede the erase, while the partners are still known; the pixmap pointer is saved
    // for the same reason.
    d->setPartners(item, *it, {});
    ZAVTimeTablePixmapItem *pixmap = it->pixmap;
    d->markers.erase(it);
    removeItem(pixmap);
    delete pixmap;
}

void ZAVTimeTableScene::forgetItem(ZAVTimeTableItem *item)
{
    // Must come first: the updateMarker calls below search the index and would otherwise name the
    // removed bar again.
    d->bars.remove(item);
    removeMarker(item);
    const QSet<ZAVTimeTableItem *> citing = d->citedBy.take(item);
    for (ZAVTimeTableItem *other : citing)
        updateMarker(other);
}

void ZAVTimeTableScene::setStartDateTime(const QDateTime &t)
{
    QDateTime start = t;
    // Down to the full hour and then one hour further back: 10:25 becomes 10:00, then 09:00.
    start.setTime(QTime(t.time().hour(), 0));
    start = start.addSecs(-3600);
    d->scale->setStart(start);
    updateSceneRectFromRange();
    // Each x counts from the start, so the bars have to be placed again; a new end moves none.
    updateItems();
    emit signalSceneDateTimeChanged();
}

void ZAVTimeTableScene::setEndDateTime(const QDateTime &t)
{
    d->scale->setEnd(t);
    updateSceneRectFromRange();
    emit signalSceneDateTimeChanged();
}

QDateTime ZAVTimeTableScene::rangeStart() const
{
    // Walks the whole model at each call and returns the tasks' own range, without the margin
    // setStartDateTime adds.
    return d->range(this).first;
}

QDateTime ZAVTimeTableScene::rangeEnd() const
{
    return d->range(this).second;
}

void ZAVTimeTableScene::clearItems()
{
    // The records go first, so that a call to barMoved while clear deletes the bars finds nothing
    // to update.
    d->markers.clear();
    d->citedBy.clear();
    d->bars.clear();
    d->groups.clear();
    clear();
}

QSizeF ZAVTimeTableScene::textSize(const QString &text) const
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    const QFont current = font();
    if (current != d->textFont) {
        d->textFont = current;
        d->textSizes.clear();
    }
    const auto known = d->textSizes.constFind(text);
    if (known != d->textSizes.cend())
        return *known;
    const QSizeF size = ZAVTimeTableTextItem::textSize(text, current);
    // A board's texts are few; a scene that is shown ever new ones starts its list again.
    if (d->textSizes.size() >= 4096)
        d->textSizes.clear();
    d->textSizes.insert(text, size);
    return size;
}

void ZAVTimeTableScene::slotNoItemSelected()
{
    // Works on the returned list, as setSelected changes the selection it was taken from.
    const auto selected = selectedItems();
    for (QGraphicsItem *item : selected)
        item->setSelected(false);
}

void ZAVTimeTableScene::updateSceneRectFromRange()
{
    const double total = d->scale->totalMinutes();
    // A range of 2880 minutes with a minimum of 4000 gives a width of 4000; the minimum also
    // covers an end before the start.
    const double width = total >= d->minimumWidth ? total : d->minimumWidth;
    // Top-level rows, each rowHeight high. setRowGeometry has to run first, as the initial -1
    // would make the height negative.
    const int lanes = d->model ? d->model->rowCount() : 0;
    setSceneRect(0, 0, width, static_cast<double>(lanes) * d->rowHeight);
}

void ZAVTimeTableScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    const int l = static_cast<int>(std::floor(rect.x()));
    const int r = static_cast<int>(std::ceil(rect.x() + rect.width()));
    const int t = static_cast<int>(std::floor(rect.y()));
    const int b = static_cast<int>(std::ceil(rect.y() + rect.height()));

    QVarLengthArray<QLineF, 100> lines;
    // A line for every 120 minutes of scene x. Integer division drops toward zero, so l = 250
    // begins at 240 and l = -130 at -120.
    for (int x = (l / 120) * 120; x <= r; x += 120)
        lines.append(QLineF(x, t, x, b));
    // Lanes need a positive height; without one there are no lane lines.
    if (d->rowHeight > 0)
        for (int y = t - (t % d->rowHeight); y <= b; y += d->rowHeight)
            lines.append(QLineF(l, y, r, y));

    QPen pen(QColor(220, 220, 220, 255), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // Cosmetic, so the lines stay one device pixel wide whatever the zoom.
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->drawLines(lines.constData(), lines.size());
    pen.setColor(Qt::lightGray);
    painter->setPen(pen);
    painter->drawLine(QLineF(0, t, 0, b));
    painter->drawLine(QLineF(l, 0, r, 0));
}
