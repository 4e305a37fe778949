#pragma once
// The scene of a time table: one lane per top-level row of the model, in each lane a heading per
// group and a bar per task on a time axis of one scene unit per minute (x) and one pixel per
// unit at zoom 1 (y). It takes its time range from the tasks (or the request window when none has
// a start), draws the lane and two-hour grid, keeps its bars in step with the model, marks bars
// that overlap others and mirrors the lane table's selection.
//
// The range starts on the full hour before the earliest task start and ends no earlier than the
// latest task end (and at least an hour after the latest start), so every bar lies inside it.
// A bar carries at most one overlap marker; it follows the bar and goes when the overlap ends.

#include "zavwidgetparser_export.h"

#include "timetablemapping.h"

#include <QDateTime>
#include <QGraphicsScene>
#include <QModelIndexList>
#include <QPair>
#include <QPersistentModelIndex>

#include <memory>

class QAbstractItemModel;
class ZAVTimeTableGroupItem;
class ZAVTimeTableItem;
class ZAVTimeTablePixmapItem;
class ZAVTimeTableScale;
class ZAVTimeTableScenePrivate;

class ZAVWIDGETPARSER_EXPORT ZAVTimeTableScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit ZAVTimeTableScene(ZAVTimeTableScale *scale);
    ~ZAVTimeTableScene() override;

    ZAVTimeTableScale *scale() const;

    void setMapping(const TimeTableMapping &mapping);
    TimeTableMapping mapping() const;
    void setMinimumWidth(int minutes);
    int minimumWidth() const;
    void setRequestWindow(const QDateTime &start, const QDateTime &end);
    QDateTime requestStart() const;
    QDateTime requestEnd() const;

    void setItemHeight(int height);
    int itemHeight() const;
    void setGroupItemHeight(int height);
    int groupItemHeight() const;
    void setRowGeometry(int vHeaderWidth, int rowHeight, int paddingTop, int paddingBottom);
    // (vHeaderWidth, rowHeight)
    QPair<int, int> rowGeometry() const;
    int rowPaddingTop() const;
    int rowPaddingBottom() const;

    int itemLevel() const;
    int groupLevel() const;
    int rootLevel() const;
    // 1 for a top-level row, one more per parent step; -1 for an invalid index.
    int indexLevel(const QModelIndex &index) const;
    // The model's data of one task or group field of index's row; invalid for an unmapped field.
    QVariant itemField(const QModelIndex &index, int role, int field) const;
    QVariant groupField(const QModelIndex &index, int role, int field) const;

    // Stores the model and rebuilds every graphic from it.
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const;
    void fill();

    ZAVTimeTableItem *createItem(const QPersistentModelIndex &index);
    ZAVTimeTableGroupItem *createGroupItem(const QPersistentModelIndex &index);
    bool removeItemByIndex(const QPersistentModelIndex &index);
    bool removeGroupItemByIndex(const QPersistentModelIndex &index);
    void updateItemByIndex(const QPersistentModelIndex &index);
    void updateGroupItemByIndex(const QPersistentModelIndex &index);
    // Widens the time range to cover the task of index.
    void extendRange(const QPersistentModelIndex &index);
    QGraphicsItem *findItemByIndex(const QPersistentModelIndex &index) const;
    bool hasItemForIndex(const QPersistentModelIndex &index) const;
    // Whether two indexes denote the same row of the same model.
    static bool sameRow(const QModelIndex &a, const QModelIndex &b);

    // Every bar and heading recomputes geometry and texts (after zooming or a new start).
    void updateItems();
    void selectItems(const QModelIndexList &selected, const QModelIndexList &deselected);
    // The bar re-reads the model; its overlap marker is set, moved or removed to match.
    void checkCollisions(ZAVTimeTableItem *item);
    // The overlap marker of a bar; null when it has none.
    ZAVTimeTablePixmapItem *overlapMarker(ZAVTimeTableItem *item) const;
    // A bar tells its scene where it now lies (after every layout).
    void barMoved(ZAVTimeTableItem *item);

    void setStartDateTime(const QDateTime &t);
    void setEndDateTime(const QDateTime &t);
    QDateTime rangeStart() const;
    QDateTime rangeEnd() const;
    // Removes and deletes every graphic of the scene.
    void clearItems();
    // The size in device pixels of text in the scene's font, as a simple text item lays it out;
    // remembered per text while the font stays.
    QSizeF textSize(const QString &text) const;

public slots:
    void slotNoItemSelected();

signals:
    void signalSceneDateTimeChanged();

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    void updateSceneRectFromRange();
    void removeMarker(ZAVTimeTableItem *item);
    void forgetItem(ZAVTimeTableItem *item);
    // Sets, moves or removes the marker of item from its current overlaps, without re-reading it.
    void updateMarker(ZAVTimeTableItem *item);
    void updateMarker(ZAVTimeTableItem *item, const QList<ZAVTimeTableItem *> &overlaps);
    QList<ZAVTimeTableItem *> overlappingItems(ZAVTimeTableItem *item) const;

    const std::unique_ptr<ZAVTimeTableScenePrivate> d;
};
