// Time tables: the time axis, the range the scene takes from its tasks, filling from a tree model
// and from a data container through the mapping rules, the view's model signals, overlap markers,
// bars, texts and the ruler by their pixels, zoom steps and limits, the element's attributes, and
// the overview map with its frame, clicks, drags and rubber band.

#include "widgettestsupport.h"

#include "zavtimetable.h"
#include "zavtimetablegroupitem.h"
#include "zavtimetableheader.h"
#include "zavtimetableitem.h"
#include "zavtimetablepixmapitem.h"
#include "zavtimetablescale.h"
#include "zavtimetablescene.h"
#include "zavtimetabletextitem.h"
#include "zavtimetableview.h"
#include "zavtimetableviewportmap.h"
#include "zavtimetableviewportrect.h"
#include "zavtreecontainer.h"

#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QtMath>
#include "testsupport.h"

using namespace WidgetTest;

namespace {

// Columns of the tree model of the scene tests.
enum Column { Title, StartDate, StartTime, EndDate, EndTime, Percent, Centre, Tip, Background, Foreground, Columns };

// Ties the mapping to the Column enum used by row(). Text columns not named here, such as
// ItemTextLeftTop, keep the defaults of TimeTableMapping; a case that needs them sets them on its
// own copy.
TimeTableMapping plainMapping()
{
    TimeTableMapping m;
    m.itemColumns[TimeTableMapping::ItemTitle] = Title;
    m.itemColumns[TimeTableMapping::ItemStartDate] = StartDate;
    m.itemColumns[TimeTableMapping::ItemStartTime] = StartTime;
    m.itemColumns[TimeTableMapping::ItemEndDate] = EndDate;
    m.itemColumns[TimeTableMapping::ItemEndTime] = EndTime;
    m.itemColumns[TimeTableMapping::ItemPercent] = Percent;
    m.itemColumns[TimeTableMapping::ItemTextCenter] = Centre;
    m.itemColumns[TimeTableMapping::ItemToolTip] = Tip;
    m.itemColumns[TimeTableMapping::ItemBackground] = Background;
    m.itemColumns[TimeTableMapping::ItemForeground] = Foreground;
    // Groups read the same columns as tasks because row() builds lanes, groups and tasks with one
    // cell layout.
    m.groupColumns[TimeTableMapping::GroupTitle] = Title;
    m.groupColumns[TimeTableMapping::GroupStartDate] = StartDate;
    m.groupColumns[TimeTableMapping::GroupStartTime] = StartTime;
    m.groupColumns[TimeTableMapping::GroupEndDate] = EndDate;
    m.groupColumns[TimeTableMapping::GroupEndTime] = EndTime;
    m.rootColumn = Title;
    return m;
}

// Describes one bar for fillModel(). An invalid colour, date or percent means that the cell is
// left without data, so a case can check what a bar does when the model has nothing to offer.
struct Task
{
    Task() = default;
    Task(const QDateTime &s, const QDateTime &e, const QString &t = QStringLiteral("T"), const QString &tt = {})
        : start(s), end(e), title(t), tip(tt)
    {
    }
    QDateTime start;
    QDateTime end;
    QString title = QStringLiteral("T");
    QString tip;
    QColor background;
    QColor foreground;
    QVariant percent;
};

} // namespace

using Lanes = QList<QList<Task>>;
// The macro specialises a Qt template and has to stand at global scope, so the unnamed namespace
// is closed before it and opened again after it. QTest::addColumn() and QFETCH need the
// registration to carry Lanes in a data table.
Q_DECLARE_METATYPE(Lanes)

namespace {


// Makes one row of ten cells, one for each column of the enum. The caller passes the cells on to
// an item or model, which then owns them. Invalid date-times leave their cells empty, which is how
// lanes get a title but no range.
QList<QStandardItem *> row(const QString &title, const QDateTime &start, const QDateTime &end)
{
    QList<QStandardItem *> cells;
    for (int c = 0; c < Columns; ++c)
        cells.append(new QStandardItem);
    cells[Title]->setData(title, Qt::EditRole);
    if (start.isValid()) {
        // Date and time go into separate cells as QDate and QTime, matching the separate date and
        // time columns of the mapping.
        cells[StartDate]->setData(start.date(), Qt::EditRole);
        cells[StartTime]->setData(start.time(), Qt::EditRole);
    }
    if (end.isValid()) {
        cells[EndDate]->setData(end.date(), Qt::EditRole);
        cells[EndTime]->setData(end.time(), Qt::EditRole);
    }
    return cells;
}

// One lane per list, one group per lane, the tasks in the group.
void fillModel(QStandardItemModel &model, const Lanes &lanes)
{
    model.clear();
    // clear() also drops the columns, so the count has to be set again on each refill.
    model.setColumnCount(Columns);
    int n = 0;
    for (const QList<Task> &tasks : lanes) {
        QList<QStandardItem *> lane = row(QStringLiteral("Lane %1").arg(++n), {}, {});
        QDateTime first, last;
        for (const Task &t : tasks) {
            // The group spans its tasks from the earliest start to the latest end. Tasks from
            // 10:37 to 11:00 and from 14:00 to 14:30 give a group from 10:37 to 14:30.
            if (!first.isValid() || t.start < first)
                first = t.start;
            if (!last.isValid() || t.end > last)
                last = t.end;
        }
        QList<QStandardItem *> group = row(QStringLiteral("Group %1").arg(n), first, last);
        for (const Task &t : tasks) {
            QList<QStandardItem *> cells = row(t.title, t.start, t.end);
            // The tip is stored under the tool tip role only. A case that shows this column as a
            // text on the bar has to set the display role as well.
            cells[Tip]->setData(t.tip, Qt::ToolTipRole);
            if (t.background.isValid())
                cells[Background]->setData(t.background, Qt::BackgroundRole);
            if (t.foreground.isValid())
                cells[Foreground]->setData(t.foreground, Qt::ForegroundRole);
            if (t.percent.isValid())
                cells[Percent]->setData(t.percent, Qt::EditRole);
            // Child rows hang on the first cell of their parent row, where views and proxies look
            // for them.
            group.first()->appendRow(cells);
        }
        lane.first()->appendRow(group);
        // The lane enters the model last, with its group and tasks already attached. A listener
        // therefore gets one insertion per lane and none for the rows below it.
        model.appendRow(lane);
    }
}

// Gives a local date-time in March 2024, so cases need to state only the day and the time of day.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

// A scene with its scale over a tree model, as the time table sets it up.
struct Board
{
    // With the top padding of 10 and headings 20 high, a bar in lane n lies at y = n * rowHeight +
    // 30. The position checks of the cases build on these numbers.
    Board(int rowHeight = 100, int itemHeight = 40)
    {
        scene.setMapping(plainMapping());
        scene.setRowGeometry(100, rowHeight, 10, 0);
        scene.setItemHeight(itemHeight);
        scene.setGroupItemHeight(20);
    }
    // Handing the model over makes the scene fill itself, so the rows must be complete before
    // that. Calling it again with other lanes replaces the board's content.
    void show(const Lanes &lanes)
    {
        fillModel(model, lanes);
        scene.setModel(&model);
    }
    // The scene also holds headings, markers and texts, so the type is checked before the cast.
    // Sorting is by row within the parent: with several lanes, bars of different lanes can share a
    // row number, and their order among themselves is then not defined.
    QList<ZAVTimeTableItem *> items() const
    {
        QList<ZAVTimeTableItem *> result;
        const auto all = scene.items(Qt::AscendingOrder);
        for (QGraphicsItem *item : all)
            if (item->type() == ZAVTimeTableItem::Type)
                result.append(static_cast<ZAVTimeTableItem *>(item));
        std::sort(result.begin(), result.end(), [](ZAVTimeTableItem *a, ZAVTimeTableItem *b) {
            return a->modelIndex().row() < b->modelIndex().row();
        });
        return result;
    }
    int count(int type) const
    {
        int n = 0;
        const auto all = scene.items();
        for (QGraphicsItem *item : all)
            n += item->type() == type ? 1 : 0;
        return n;
    }
    // The order of the members matters. The scene receives the address of the scale, so the scale
    // is built before it; on destruction the model goes first, then the scene, then the scale.
    ZAVTimeTableScale scale;
    ZAVTimeTableScene scene{&scale};
    QStandardItemModel model;
};

// grab() renders at once and needs no visible window. The fixed format without alpha makes images
// and single colours comparable by value.
QImage grabViewport(QGraphicsView *view)
{
    return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor pixelAt(const QImage &image, const QPoint &p)
{
    return image.pixelColor(p);
}

// Counts exact matches only, so blended edge pixels do not count. The area is clipped to the image
// first; QRect's right and bottom are the last pixels inside, hence the <= in both loops.
int countColour(const QImage &image, const QRect &area, const QColor &colour)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

// Looks one pixel to either side, because rounding may move a thin line by one. A gray value below
// 100 counts as dark; positions outside the image do not.
bool darkAround(const QImage &image, int x, int y)
{
    for (int dx = -1; dx <= 1; ++dx)
        if (image.rect().contains(x + dx, y) && qGray(image.pixel(x + dx, y)) < 100)
            return true;
    return false;
}

QXmlAttributes attrs(const QList<QPair<QString, QString>> &pairs)
{
    return ScreenTest::attributes(pairs);
}

// The model reaches the time table as a data container would: through its proxy.
void attach(ZAVTimeTable *table, QStandardItemModel &model, int rowHeight = 100)
{
    // Mapping and row geometry are set before the scene gets its model, because the scene fills
    // itself from them at that moment. The lane table and the scene rectangle depend on the result
    // and are updated last.
    table->proxy()->setSourceModel(&model);
    table->scene()->setMapping(plainMapping());
    table->scene()->setRowGeometry(100, rowHeight, 0, 0);
    table->scene()->setModel(table->proxy());
    table->updateRowTable();
    table->view()->updateSceneRect();
}

// A move with buttons held, as a drag delivers it.
void moveTo(QWidget *widget, const QPoint &pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The event names no button as its cause but lists the left one as held, which is what tells a
    // drag from a hover. sendEvent() delivers it directly, so a caller can check the result in its
    // next statement.
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, mods);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which QtTest then runs
// once per row. Cases about positions and texts use a Board without a window; those about focus,
// scrolling or the mouse show real widgets.
class TestZAVTimeTable : public QObject
{
    Q_OBJECT

private slots:
    void scaleArithmetic_data();
    void scaleArithmetic();
    void rangeRules_data();
    void rangeRules();
    void fillFromTreeModel();
    void fillFromDataContainer();
    void viewFollowsModelSignals();
    void widthDoesNotFollowTheDay();
    void overlapMarkers();
    void itemFields_data();
    void itemFields();
    void barPixels();
    void textHiding_data();
    void textHiding();
    void textFollowsModel();
    void barTextsPaintAsTextItems_data();
    void barTextsPaintAsTextItems();
    void headerThresholds();
    void headerTicks();
    void zoomSteps_data();
    void zoomSteps();
    void zoomResetAndSelection();
    void hideAndShowKeepScrollPositions();
    void elementAttributes();
    void requestDates_data();
    void requestDates();
    void overviewMap();
    void overviewMapWithoutViewName();
    void overviewMapWiredByScreen();
    void gridWithoutLaneHeight();
};

void TestZAVTimeTable::scaleArithmetic_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("t");
    QTest::addColumn<double>("minutes");
    QTest::newRow("same") << at(5, 9) << at(5, 9) << 0.0;
    // 10:30:59 less 09:00 counts as 90 minutes, not 91: the scale works in whole minutes and cuts
    // the seconds off.
    QTest::newRow("seconds dropped") << at(5, 9) << at(5, 10, 30).addSecs(59) << 90.0;
    QTest::newRow("next day") << at(5, 23) << at(6, 1) << 120.0;
    QTest::newRow("earlier") << at(5, 9) << at(5, 8, 15) << -45.0;
    // From 01:00 back to 23:00 of the day before is -120 minutes; the sign has to survive the
    // change of date.
    QTest::newRow("day before") << at(5, 1) << at(4, 23) << -120.0;
}

void TestZAVTimeTable::scaleArithmetic()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, t);
    QFETCH(double, minutes);
    ZAVTimeTableScale scale;
    QCOMPARE(scale.zoomX(), 1.0);
    scale.setStart(start);
    // The end may lie before the start here. The scale takes it as given, and totalMinutes() turns
    // negative.
    scale.setEnd(t);
    QCOMPARE(scale.minutesFrom(t), minutes);
    QCOMPARE(scale.totalMinutes(), minutes);
    // Back from scene x to the date-time: whole minutes, also before the start.
    const QDateTime back = scale.dateTimeAt(minutes);
    QCOMPARE(back, QDateTime(t.date(), QTime(t.time().hour(), t.time().minute())));
    // Fractions are cut towards 0 on both sides of the start: 90.9 reads as minute 90 and -45.9 as
    // minute -45. Rounding down instead would give -46 and put times before the start one minute
    // off.
    QCOMPARE(scale.dateTimeAt(minutes < 0 ? minutes - 0.9 : minutes + 0.9), back);
}

void TestZAVTimeTable::rangeRules_data()
{
    QTest::addColumn<Lanes>("lanes");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    // The axis begins at the full hour of the earliest start, less one hour: 10:37 gives 10:00 and
    // then 09:00. It ends at the later of two times, the latest start plus one hour, here 15:00,
    // and the latest end, here 14:30.
    QTest::newRow("earliest 10:37") << Lanes{{{at(5, 10, 37), at(5, 11)}, {at(5, 14), at(5, 14, 30)}}}
                                    << at(5, 9) << at(5, 15);
    // The hour of margin crosses midnight: 00:20 is cut to 00:00, and one hour less is 23:00 on
    // the 4th. The end is 00:20 plus one hour.
    QTest::newRow("00:20 gives 23:00 the day before")
        << Lanes{{{at(5, 0, 20), at(5, 0, 40)}}} << at(4, 23) << at(5, 1, 20);
    QTest::newRow("latest start 23:30") << Lanes{{{at(5, 23, 30), at(5, 23, 45)}}} << at(5, 22)
                                        << at(6, 0, 30);
    // The latest start plus one hour would be 11:00 on the 5th, but the second lane's bar runs
    // until 06:00 on the 6th, so the latest end decides.
    QTest::newRow("latest end covered")
        << Lanes{{{at(5, 8), at(5, 9)}}, {{at(5, 10), at(6, 6)}}} << at(5, 7) << at(6, 6);
    // The window set below starts at 08:45, which goes through the same rule as a task: 08:00,
    // then 07:00. Its end, 12:30, is taken over unchanged.
    QTest::newRow("no valid start: request window") << Lanes{{{QDateTime(), QDateTime()}}}
                                                    << at(1, 7) << at(2, 12, 30);
}

void TestZAVTimeTable::rangeRules()
{
    QFETCH(Lanes, lanes);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    Board board;
    board.scene.setRequestWindow(at(1, 8, 45), at(2, 12, 30));
    // A least width of 10 is below the range of every row, the shortest being 140 minutes, so the
    // scene width equals the minutes of the axis.
    board.scene.setMinimumWidth(10);
    board.show(lanes);
    QCOMPARE(board.scale.start(), start);
    QCOMPARE(board.scale.end(), end);
    QCOMPARE(board.scene.sceneRect(), QRectF(0, 0, board.scale.totalMinutes(), lanes.size() * 100.0));
    // Every bar lies inside the scene.
    for (ZAVTimeTableItem *item : board.items())
        QVERIFY(item->x() + item->barWidth() <= board.scene.sceneRect().right());

    // A range shorter than the least width gives the least width.
    board.scene.setMinimumWidth(100000);
    // The model is the same as before; filling again works out the scene rectangle with the new
    // least width, which is far above the longest range of 1770 minutes.
    board.scene.fill();
    QCOMPARE(board.scene.sceneRect().width(), 100000.0);
}

void TestZAVTimeTable::fillFromTreeModel()
{
    Board board;
    board.show({{{at(5, 10), at(5, 11)}, {at(5, 12), at(5, 13)}}, {{at(5, 11), at(5, 12, 30)}}});
    QCOMPARE(board.count(ZAVTimeTableGroupItem::Type), 2);
    QCOMPARE(board.count(ZAVTimeTableItem::Type), 3);
    QCOMPARE(board.scale.start(), at(5, 9));
    // Lane 2's task: x in minutes from 09:00, y = lane × rowHeight + padding + group height.
    ZAVTimeTableItem *task = nullptr;
    for (ZAVTimeTableItem *item : board.items())
        if (item->laneRow() == 1)
            task = item;
    QVERIFY(task);
    // Lanes count from 0, so lane 2 has row 1. Its task starts at 11:00, 120 minutes after the
    // axis, and at zoom 1 one minute is one scene unit.
    QCOMPARE(task->pos(), QPointF(120, 100 + 10 + 20));
    QCOMPARE(task->barWidth(), 90.0);
    QCOMPARE(task->barHeight(), 40.0);
    // Group headings sit at the lane's top padding, from the group's start to its end.
    const auto all = board.scene.items();
    for (QGraphicsItem *item : all) {
        if (item->type() != ZAVTimeTableGroupItem::Type)
            continue;
        auto *group = static_cast<ZAVTimeTableGroupItem *>(item);
        // With lanes 100 high, the headings lie at y = 10 and y = 110, and the bars follow
        // directly below their height of 20.
        QCOMPARE(group->y(), group->laneRow() * 100.0 + 10);
        QCOMPARE(group->barHeight(), 20.0);
        QCOMPARE(group->title(), QStringLiteral("Group %1").arg(group->laneRow() + 1));
        QVERIFY(!(group->flags() & QGraphicsItem::ItemIsSelectable));
    }
    // A refill replaces everything.
    board.scene.fill();
    QCOMPARE(board.count(ZAVTimeTableItem::Type), 3);
}

// Follows the path of real data: the container hangs below the object that arrives, the mapping
// rules name fields, and the time table turns those names into model columns before it fills the
// scene.
void TestZAVTimeTable::fillFromDataContainer()
{
    Screen screen;
    // The dates in the data are written in this format. It is set on both screens, the one with
    // the time table and the one that parses the container.
    screen.settings.setRunTimeDateFormatLong(QStringLiteral("dd.MM.yyyy"));
    QVERIFY(screen.parse(QStringLiteral(
        "<SubDisplay Name=\"D\">"
        "<TimeTable Name=\"TT\" vHeaderWidth=\"100\">"
        "<MappingRuleROOT fmt=\"LANE\" rowHeight=\"60\" rowPaddingTop=\"4\" rootFldToShow=\"LNAME\"/>"
        "<MappingRuleGROUP fmt=\"GRP\" groupItemHeight=\"12\" groupFldTitle=\"GTITLE\"/>"
        "<MappingRuleITEM fmt=\"TSK\" itemHeight=\"30\" fldTitle=\"TTITLE\" fldStartDate=\"TSD\" fldStartTime=\"TST\""
        " fldEndDate=\"TED\" fldEndTime=\"TET\" fldToolTip=\"NOSUCHFIELD\"/>"
        "</TimeTable></SubDisplay>")));
    auto *table = screen.find<ZAVTimeTable>(QStringLiteral("TT"));
    QVERIFY(table);
    QSignalSpy filled(table, &ZAVTimeTable::signalTimeTableFilled);

    // No container, or an empty one: nothing changes.
    QObject empty;
    table->slotIncomingObject(&empty);
    // This container has three columns but no rows. It is a child of the local object, which
    // deletes it at the end of the case.
    auto *nothing = new ZAVTreeContainer(3, &empty);
    Q_UNUSED(nothing)
    table->slotIncomingObject(&empty);
    QCOMPARE(filled.count(), 0);
    QVERIFY(!table->model());

    Screen data;
    data.settings.setRunTimeDateFormatLong(QStringLiteral("dd.MM.yyyy"));
    // P refers to the ID of the parent cell, which builds the levels lane, group and task. The
    // second task and the second lane leave out fmt and fld; only the first row of their level
    // names them.
    QVERIFY(data.parse(QStringLiteral(
        "<TreeContainer Name=\"TC\" cols=\"5\">"
        "<I R=\"1\" C=\"1\" ID=\"1\" T=\"Lane A\" type=\"8\" fmt=\"LANE\" fld=\"LNAME\"/>"
        "<I R=\"1\" P=\"1\" C=\"1\" ID=\"10\" T=\"Group A\" type=\"8\" fmt=\"GRP\" fld=\"GTITLE\"/>"
        "<I R=\"1\" P=\"10\" C=\"1\" ID=\"100\" T=\"Task 1\" type=\"8\" fmt=\"TSK\" fld=\"TTITLE\"/>"
        "<I R=\"1\" P=\"10\" C=\"2\" ID=\"101\" T=\"05.03.2024\" type=\"16\" size=\"10\" fld=\"TSD\"/>"
        "<I R=\"1\" P=\"10\" C=\"3\" ID=\"102\" T=\"10:37:00\" fld=\"TST\"/>"
        "<I R=\"1\" P=\"10\" C=\"4\" ID=\"103\" T=\"05.03.2024\" type=\"16\" size=\"10\" fld=\"TED\"/>"
        "<I R=\"1\" P=\"10\" C=\"5\" ID=\"104\" T=\"12:00:00\" fld=\"TET\"/>"
        "<I R=\"2\" P=\"10\" C=\"1\" ID=\"110\" T=\"Task 2\" type=\"8\"/>"
        "<I R=\"2\" P=\"10\" C=\"2\" ID=\"111\" T=\"05.03.2024\" type=\"16\" size=\"10\"/>"
        "<I R=\"2\" P=\"10\" C=\"3\" ID=\"112\" T=\"13:00:00\"/>"
        "<I R=\"2\" P=\"10\" C=\"4\" ID=\"113\" T=\"05.03.2024\" type=\"16\" size=\"10\"/>"
        "<I R=\"2\" P=\"10\" C=\"5\" ID=\"114\" T=\"14:00:00\"/>"
        "<I R=\"2\" C=\"1\" ID=\"2\" T=\"Lane B\" type=\"8\"/>"
        "</TreeContainer>")));
    auto *container = qobject_cast<ZAVTreeContainer *>(data.root.data());
    QVERIFY(container);
    QObject source;
    // The slot gets the parent and not the container itself, so the container has to be a child of
    // the object passed in.
    container->setParent(&source);

    table->slotIncomingObject(&source);
    QCOMPARE(filled.count(), 1);
    QCOMPARE(table->model(), container);
    const TimeTableMapping m = table->mapping();
    // C counts from 1 in the XML and columns count from 0 in the model, so the field in C="5" is
    // column 4.
    QCOMPARE(m.itemColumns[TimeTableMapping::ItemTitle], 0);
    QCOMPARE(m.itemColumns[TimeTableMapping::ItemStartDate], 1);
    QCOMPARE(m.itemColumns[TimeTableMapping::ItemEndTime], 4);
    // A field name that the data does not have and a rule that was not given both end as -1, which
    // means that there is no such column.
    QCOMPARE(m.itemColumns[TimeTableMapping::ItemToolTip], -1);
    QCOMPARE(m.itemColumns[TimeTableMapping::ItemPercent], -1);
    QCOMPARE(m.groupColumns[TimeTableMapping::GroupTitle], 0);
    QCOMPARE(m.rootColumn, 0);

    ZAVTimeTableScene *scene = table->scene();
    QCOMPARE(table->scale()->start(), at(5, 9));
    QList<ZAVTimeTableItem *> tasks;
    const auto all = scene->items();
    for (QGraphicsItem *item : all)
        if (item->type() == ZAVTimeTableItem::Type)
            tasks.append(static_cast<ZAVTimeTableItem *>(item));
    QCOMPARE(tasks.size(), 2);
    for (ZAVTimeTableItem *task : qAsConst(tasks)) {
        // The unknown tool-tip field reads as nothing.
        QVERIFY(task->toolTipText().isEmpty());
        if (task->title() == QLatin1String("Task 1")) {
            // 10:37 is 97 minutes after the axis start at 09:00. The y value is the padding of 4
            // plus the heading height of 12, and the width is the 83 minutes until 12:00.
            QCOMPARE(task->pos(), QPointF(97, 4 + 12));
            QCOMPARE(task->barWidth(), 83.0);
            QCOMPARE(task->barHeight(), 30.0);
        }
    }
    // The lane table shows the lanes' field only, one row per lane, lanes "rowHeight" high.
    QTableView *lanes = table->rowTable();
    QCOMPARE(lanes->model()->rowCount(), 2);
    QVERIFY(!lanes->isColumnHidden(0));
    // The tree has five columns because the tasks need them. For lanes only the field named by
    // rootFldToShow is of use, so the other four stay hidden.
    for (int c = 1; c < 5; ++c)
        QVERIFY(lanes->isColumnHidden(c));
    QCOMPARE(lanes->rowHeight(1), 60);
    QVERIFY(lanes->isSortingEnabled());
    QCOMPARE(lanes->model()->index(0, 0).data().toString(), QStringLiteral("Lane A"));
    // Sorting the lanes moves the bars with them.
    lanes->sortByColumn(0, Qt::DescendingOrder);
    // In descending order Lane B comes first and Lane A moves to row 1, so its bars go down by one
    // lane height to 60 + 4 + 12 = 76. The pointers were taken before the sort, so sorting must
    // move the bars and not make new ones.
    for (ZAVTimeTableItem *task : qAsConst(tasks))
        QCOMPARE(task->y(), 60 + 4 + 12.0);

    // A second arrival replaces the model and fills again.
    table->slotIncomingObject(&source);
    QCOMPARE(filled.count(), 2);
}

// A board of a long day scrolls: the time table needs the width of a readable board, not of
// the whole day (nor of most of the screen), so that its screen fits a window beside others.
void TestZAVTimeTable::widthDoesNotFollowTheDay()
{
    ZAVTimeTable table;
    QStandardItemModel model;
    fillModel(model, {{{at(5, 6), at(5, 22)}}, {{at(5, 8), at(6, 18)}}});
    attach(&table, model);
    // The axis runs from 05:00 on the 5th to 18:00 on the 6th, 2220 minutes. Checking that the
    // scene is really wide keeps the bound below from passing on a small board.
    QVERIFY(table.scene()->sceneRect().width() > 1000);
    // The limit is counted in average characters, so it grows with the font of the platform and
    // does not rest on a fixed number of pixels.
    const int bound = table.fontMetrics().averageCharWidth() * 60;
    QVERIFY2(table.minimumSizeHint().width() <= bound,
             qPrintable(QStringLiteral("%1 wide, %2 allowed").arg(table.minimumSizeHint().width()).arg(bound)));
}

void TestZAVTimeTable::viewFollowsModelSignals()
{
    Board board;
    ZAVTimeTableView view(&board.scene, &board.scale);
    view.setScene(&board.scene);
    board.show({{{at(5, 10), at(5, 11)}}});
    // The view gets the model after the board is filled; from then on the case changes only the
    // model and expects the scene to follow.
    view.setModel(&board.model);
    QCOMPARE(board.count(ZAVTimeTableItem::Type), 1);

    // Top-level rows never make bars; rows under a group make one each; rows under a lane are groups.
    board.model.appendRow(row(QStringLiteral("Lane 2"), {}, {}));
    QCOMPARE(board.count(ZAVTimeTableItem::Type), 1);
    QCOMPARE(board.count(ZAVTimeTableGroupItem::Type), 1);
    QStandardItem *group = board.model.item(0)->child(0);
    group->appendRow(row(QStringLiteral("new"), at(5, 14), at(5, 15)));
    QCOMPARE(board.count(ZAVTimeTableItem::Type), 2);
    // The same kind of row becomes a heading here because its parent is a lane. The level in the
    // tree decides what is made, not the content of the cells.
    board.model.item(1)->appendRow(row(QStringLiteral("G2"), at(5, 8), at(5, 9)));
    QCOMPARE(board.count(ZAVTimeTableGroupItem::Type), 2);

    // A changed cell refreshes its bar and widens the range; a change over several cells does nothing.
    QStandardItem *title = group->child(1, Title);
    title->setData(QStringLiteral("renamed"), Qt::EditRole);
    QList<ZAVTimeTableItem *> items = board.items();
    QCOMPARE(items.last()->title(), QStringLiteral("renamed"));
    group->child(1, StartDate)->setData(QDate(2024, 3, 4), Qt::EditRole);
    // The second bar now starts at 14:00 on the 4th, which moves the axis start to 13:00 that day
    // by the same rule that a fill uses.
    QCOMPARE(board.scale.start(), at(4, 13));
    QCOMPARE(board.items().last()->start(), at(4, 14));
    // With its signals blocked the model changes unseen. The signal sent by hand then covers the
    // cells from title to end time, and the bar keeps its old title because a change over several
    // cells is not taken up.
    board.model.blockSignals(true);
    group->child(1, Title)->setData(QStringLiteral("silent"), Qt::EditRole);
    board.model.blockSignals(false);
    emit board.model.dataChanged(board.model.index(1, Title, group->index()),
                                 board.model.index(1, EndTime, group->index()));
    QCOMPARE(board.items().last()->title(), QStringLiteral("renamed"));

    // Removing rows removes their bars; removing one without a bar logs and changes nothing.
    group->removeRow(1);
    QCOMPARE(board.count(ZAVTimeTableItem::Type), 1);
    board.model.item(1)->removeRow(0);
    QCOMPARE(board.count(ZAVTimeTableGroupItem::Type), 1);
    // The expected message has to be announced before the call that logs it. QtTest also fails the
    // case if the message does not come.
    QTest::ignoreMessage(QtDebugMsg, "Error: Item doesn't exist");
    // The index is that of a lane, for which the scene holds no bar, so the removal has to return
    // false.
    QVERIFY(!board.scene.removeItemByIndex(QPersistentModelIndex(board.model.index(0, 0))));
}

void TestZAVTimeTable::overlapMarkers()
{
    Board board;
    ZAVTimeTableView view(&board.scene, &board.scale);
    view.setScene(&board.scene);
    // Touching bars do not overlap.
    Task a{at(5, 10), at(5, 11), QStringLiteral("A"), QStringLiteral("tip A")};
    Task b{at(5, 11), at(5, 12), QStringLiteral("B"), QStringLiteral("tip B")};
    board.show({{a, b}});
    view.setModel(&board.model);
    QCOMPARE(board.count(ZAVTimeTablePixmapItem::Type), 0);

    // Ten minutes of overlap: the second bar gets one marker naming itself, then the first.
    b.start = at(5, 10, 50);
    board.show({{a, b}});
    view.setModel(&board.model);
    QCOMPARE(board.count(ZAVTimeTablePixmapItem::Type), 1);
    QList<ZAVTimeTableItem *> items = board.items();
    ZAVTimeTablePixmapItem *marker = board.scene.overlapMarker(items[1]);
    QVERIFY(marker);
    QCOMPARE(marker->pos(), items[1]->pos());
    // The marker is placed high so that it is drawn above the bars it belongs to.
    QCOMPARE(marker->zValue(), 99.0);
    QCOMPARE(marker->mapHeight(), 20.0);
    const QString tip = marker->toolTip();
    QVERIFY(tip.startsWith(QStringLiteral("--- ")));
    QVERIFY(tip.indexOf(QStringLiteral("tip B")) >= 0);
    QVERIFY(tip.indexOf(QStringLiteral("tip B")) < tip.indexOf(QStringLiteral("tip A")));

    // Checked again: still one marker, which follows its bar to a new start of the axis.
    board.scene.checkCollisions(items[1]);
    board.scene.checkCollisions(items[1]);
    QCOMPARE(board.count(ZAVTimeTablePixmapItem::Type), 1);
    // The axis start moves from 09:00 to 06:00, so the second bar goes from x = 110 to x = 290.
    // The marker has to make the same move of 180.
    board.scene.setStartDateTime(at(5, 6));
    QCOMPARE(board.scene.overlapMarker(items[1])->pos(), items[1]->pos());

    // The overlap ends: the marker goes, whichever bar moved.
    QStandardItem *group = board.model.item(0)->child(0);
    // The first bar moves, but the marker belongs to the second, so the check has to reach the
    // other partner of the pair. After the new start alone the bars still overlap; the new end at
    // 09:30 separates them.
    group->child(0, StartTime)->setData(QTime(9, 0), Qt::EditRole);
    group->child(0, EndTime)->setData(QTime(9, 30), Qt::EditRole);
    QCOMPARE(board.count(ZAVTimeTablePixmapItem::Type), 0);
    QVERIFY(!board.scene.overlapMarker(items[1]));

    // Overlapping again, then the marked bar's row goes: so does its marker.
    group->child(0, EndTime)->setData(QTime(12, 0), Qt::EditRole);
    QCOMPARE(board.count(ZAVTimeTablePixmapItem::Type), 1);
    group->removeRow(0);
    QCOMPARE(board.count(ZAVTimeTablePixmapItem::Type), 0);
}

void TestZAVTimeTable::itemFields_data()
{
    QTest::addColumn<QVariant>("fraction");
    QTest::addColumn<int>("percent");
    QTest::newRow("0.25") << QVariant(0.25) << 25;
    // As a double, 0.29 * 100 is slightly less than 29, and cutting the fraction gives 28.
    // Rounding would give 29, so this row pins the truncation.
    QTest::newRow("0.29 truncated") << QVariant(0.29) << 28;
    QTest::newRow("1.7 limited") << QVariant(1.7) << 100;
    QTest::newRow("-0.3 limited") << QVariant(-0.3) << 0;
    QTest::newRow("none") << QVariant() << 0;
}

void TestZAVTimeTable::itemFields()
{
    QFETCH(QVariant, fraction);
    QFETCH(int, percent);
    Board board;
    // Two minutes are the shortest bar with something left once the first minute is taken off: x
    // from 1 to 2. The other two tasks are the edge cases of no length and one minute.
    Task t{at(5, 10), at(5, 10, 2)};
    t.percent = fraction;
    Task zero{at(5, 12), at(5, 12)};
    Task one{at(5, 13), at(5, 13, 1)};
    board.show({{t, zero, one}});
    const QList<ZAVTimeTableItem *> items = board.items();
    QCOMPARE(items[0]->percent(), percent);
    // Shapes leave out the first minute; a one-minute bar keeps its whole rectangle; a bar
    // without length has none.
    QCOMPARE(items[0]->shape().boundingRect(), QRectF(1, 0, 1, 40));
    QVERIFY(items[1]->shape().isEmpty());
    QCOMPARE(items[2]->shape().boundingRect(), QRectF(0, 0, 1, 40));
}

// Reads colours at chosen points of the rendered view. Points are given as fractions of a bar, so
// the checks do not depend on where the view places the scene.
void TestZAVTimeTable::barPixels()
{
    Board board(100, 40);
    ZAVTimeTableView view(&board.scene, &board.scale);
    view.setScene(&board.scene);
    view.resize(700, 300);
    Task plain{at(5, 10), at(5, 12), QStringLiteral("PLAIN")};
    plain.background = QColor(0, 0, 255);
    Task service{at(5, 13), at(5, 15), QStringLiteral("SERVICE")};
    service.background = QColor(0, 200, 0);
    service.foreground = QColor(255, 0, 255);
    service.percent = 0.25;
    board.show({{plain, service}});
    view.setModel(&board.model);
    view.updateSceneRect();
    const QList<ZAVTimeTableItem *> items = board.items();

    // Maps a fraction of the bar to a viewport pixel. A negative fraction lies before the bar:
    // -0.05 of 120 minutes is 6 units to the left of its start.
    auto point = [&](ZAVTimeTableItem *item, double fx, double fy) {
        return view.mapFromScene(item->pos() + QPointF(item->barWidth() * fx, item->barHeight() * fy));
    };
    QImage image = grabViewport(&view);
    // The plain bar: its colour over the whole bar, nothing of it before its start.
    QCOMPARE(pixelAt(image, point(items[0], 0.5, 0.5)), QColor(0, 0, 255));
    QCOMPARE(pixelAt(image, point(items[0], 0.5, 0.9)), QColor(0, 0, 255));
    QVERIFY(pixelAt(image, point(items[0], -0.05, 0.5)) != QColor(0, 0, 255));
    // The service bar: background above, foreground in the lower quarter only.
    QCOMPARE(pixelAt(image, point(items[1], 0.5, 0.3)), QColor(0, 200, 0));
    QCOMPARE(pixelAt(image, point(items[1], 0.5, 0.7)), QColor(0, 200, 0));
    // A percent of 0.25 fills the lowest 10 of 40 units, from y = 30 down. The point at 0.7 is y =
    // 28 and still background; the one at 0.9 is y = 36 and inside the filled part.
    QCOMPARE(pixelAt(image, point(items[1], 0.5, 0.9)), QColor(255, 0, 255));

    // Selected, the bar shows red hatching over its colour.
    const QRect area(point(items[0], 0.1, 0.1), point(items[0], 0.9, 0.9));
    QCOMPARE(countColour(image, area, Qt::red), 0);
    items[0]->setSelected(true);
    image = grabViewport(&view);
    QVERIFY(countColour(image, area, Qt::red) > area.width() * area.height() / 2);
    QVERIFY(items[0]->isMarkedSelected());
}

// extraPixels is what the bar has in device pixels beyond the text and its margin of 2. A value of
// -1 must hide the text and a value of 1 must show it, whatever the zoom. The last row is wide
// enough but not high enough.
void TestZAVTimeTable::textHiding_data()
{
    QTest::addColumn<double>("zoomX");
    QTest::addColumn<double>("zoomY");
    QTest::addColumn<int>("extraPixels");
    QTest::addColumn<bool>("centreShown");
    QTest::newRow("zoom 0.1, one pixel short") << 0.1 << 1.0 << -1 << false;
    QTest::newRow("zoom 0.1, fits") << 0.1 << 1.0 << 1 << true;
    QTest::newRow("zoom 1, one pixel short") << 1.0 << 1.0 << -1 << false;
    QTest::newRow("zoom 2, fits") << 2.0 << 1.0 << 1 << true;
    QTest::newRow("fits, too low") << 1.0 << 0.3 << 10 << false;
}

void TestZAVTimeTable::textHiding()
{
    QFETCH(double, zoomX);
    QFETCH(double, zoomY);
    QFETCH(int, extraPixels);
    QFETCH(bool, centreShown);
    Board board(100, 50);
    // A separate text item with the scene's font measures the text, so the case holds for the font
    // of any machine.
    ZAVTimeTableTextItem probe;
    probe.setFont(board.scene.font());
    probe.setText(QStringLiteral("Centre"));
    const double textWidth = probe.boundingRect().width();
    // The bar is as wide (in device pixels) as the text needs, give or take extraPixels.
    const int minutes = qRound((textWidth + 2.0 + extraPixels) / zoomX);
    QStandardItemModel &model = board.model;
    board.show({{{at(5, 10), at(5, 10).addSecs(minutes * 60)}}});
    QStandardItem *task = model.item(0)->child(0)->child(0, Centre);
    task->setData(QStringLiteral("Centre"), Qt::DisplayRole);
    board.scale.multiplyZoomX(zoomX);
    board.scale.multiplyZoomY(zoomY);
    ZAVTimeTableItem *item = board.items().first();
    // The text and the zoom changed after the bar was made; refresh() makes it read the model and
    // decide again whether the text fits.
    item->refresh();
    const bool fits = zoomX * item->barWidth() >= textWidth + 2.0;
    // Guards the case itself: minutes are whole numbers, so this checks that the rounding left the
    // bar on the intended side of the limit.
    QCOMPARE(fits, extraPixels >= 0);
    QCOMPARE(!item->centreTextItem()->text().isEmpty(), centreShown);
    // Texts keep their device size at every zoom.
    if (centreShown)
        QVERIFY(qAbs(item->centreTextItem()->sceneBoundingRect().width() * zoomX - textWidth) < 0.01);
}

// A bar that showed no text gains one when the model gives it one, and loses it again.
void TestZAVTimeTable::textFollowsModel()
{
    Board board(100, 50);
    // Each bar is six hours wide, 360 units at zoom 1, so the short texts fit and only the content
    // of the model decides what is shown.
    board.show({{{at(5, 10), at(5, 16)}, {at(6, 10), at(6, 16)}}});
    const QList<ZAVTimeTableItem *> bars = board.items();
    QCOMPARE(bars.size(), 2);
    QStandardItem *centre = board.model.item(0)->child(0)->child(0, Centre);
    ZAVTimeTableItem *bar = bars.at(0);
    ZAVTimeTableItem *other = bars.at(1);

    centre->setData(QStringLiteral("Dock 4"), Qt::DisplayRole);
    bar->refresh();
    QCOMPARE(bar->centreTextItem()->text(), QStringLiteral("Dock 4"));
    QCOMPARE(bar->centreTextItem()->parentItem(), bar);

    // An empty text must not leave the old one on the bar, and the bar has to take a new text
    // afterwards.
    centre->setData(QString(), Qt::DisplayRole);
    bar->refresh();
    QCOMPARE(bar->centreTextItem()->text(), QString());

    centre->setData(QStringLiteral("Dock 5"), Qt::DisplayRole);
    bar->refresh();
    QCOMPARE(bar->centreTextItem()->text(), QStringLiteral("Dock 5"));

    // Asked for, the texts of a bar without any exist, empty, placed like any other.
    QCOMPARE(other->leftTopTextItem()->text(), QString());
    QCOMPARE(other->leftTopTextItem()->parentItem(), other);
    QCOMPARE(other->leftBottomTextItem()->text(), QString());
    QCOMPARE(other->centreTextItem()->text(), QString());
}

// The sign of zoomSteps gives the direction, 0 leaves the zoom alone. A fontPixels value of 0
// keeps the scene's own font. The last column tells whether the first bar is expected to have text
// items before anyone asks for them.
void TestZAVTimeTable::barTextsPaintAsTextItems_data()
{
    QTest::addColumn<int>("zoomSteps");
    QTest::addColumn<QString>("centre");
    QTest::addColumn<bool>("centreShown");
    QTest::addColumn<int>("itemHeight");
    QTest::addColumn<int>("fontPixels");
    QTest::addColumn<bool>("textItemsMade");
    QTest::newRow("zoom 1") << 0 << QStringLiteral("Dock 4") << true << 60 << 0 << false;
    QTest::newRow("zoomed in") << 3 << QStringLiteral("Dock 4") << true << 60 << 0 << false;
    QTest::newRow("zoomed out, hidden") << -6 << QStringLiteral("Dock 4 and the yard") << false << 60 << 0 << false;
    QTest::newRow("two lines") << 2 << QStringLiteral("Dock\n4") << true << 60 << 0 << false;
    // The left-bottom text starts above a low bar: text items show it.
    QTest::newRow("tiny font, low bar") << 0 << QStringLiteral("D") << true << 18 << 4 << true;
}

// Bars draw their texts themselves until their text items are asked for; both show the same pixels.
void TestZAVTimeTable::barTextsPaintAsTextItems()
{
    QFETCH(int, zoomSteps);
    QFETCH(QString, centre);
    QFETCH(bool, centreShown);
    QFETCH(int, itemHeight);
    QFETCH(int, fontPixels);
    QFETCH(bool, textItemsMade);
    Board board(100, itemHeight);
    if (fontPixels > 0) {
        QFont font = board.scene.font();
        font.setPixelSize(fontPixels);
        board.scene.setFont(font);
    }
    TimeTableMapping mapping = plainMapping();
    // The title column doubles as the upper left text and the tip column as the lower left one, so
    // a bar with a title has three texts to draw.
    mapping.itemColumns[TimeTableMapping::ItemTextLeftTop] = Title;
    mapping.itemColumns[TimeTableMapping::ItemTextLeftBottom] = Tip;
    board.scene.setMapping(mapping);
    ZAVTimeTableView view(&board.scene, &board.scale);
    view.setScene(&board.scene);
    view.resize(700, 300);
    board.show({{{at(5, 10), at(5, 14), QStringLiteral("Left top")}, {at(5, 14, 30), at(5, 15)}},
                {{at(5, 11), at(5, 16), QStringLiteral("Second lane")}}});
    for (int lane = 0; lane < 2; ++lane) {
        QStandardItem *group = board.model.item(lane)->child(0);
        for (int task = 0; task < group->rowCount(); ++task) {
            group->child(task, Centre)->setData(centre, Qt::DisplayRole);
            // The display role is set here because fillModel() stores the tip for the tool tip
            // role only.
            group->child(task, Tip)->setData(QStringLiteral("Bottom %1").arg(task), Qt::DisplayRole);
        }
    }
    view.setModel(&board.model);
    view.updateSceneRect();
    // Brings the new texts into the bars before zooming, as the cells were changed after the scene
    // was filled.
    for (ZAVTimeTableItem *bar : board.items())
        bar->refresh();
    for (int step = 0; step < qAbs(zoomSteps); ++step) {
        if (zoomSteps > 0)
            view.slotZoomIn();
        else
            view.slotZoomOut();
    }
    view.centerOn(board.items().first());
    // This image must be taken before any text item is asked for, because asking creates the items
    // and ends the drawing by the bar itself.
    const QImage drawnByBars = grabViewport(&view);

    const QList<ZAVTimeTableItem *> bars = board.items();
    // The three children are the upper left, lower left and centre texts. With 0 children the
    // image above can only come from the bars' own painting.
    QCOMPARE(bars.first()->childItems().size(), textItemsMade ? 3 : 0);
    // The check also does the switch: centreTextItem() brings the text items of every bar into
    // being, so the second image is painted by them and has to match the first pixel for pixel.
    for (ZAVTimeTableItem *bar : bars)
        QCOMPARE(bar->centreTextItem()->parentItem(), bar);
    QCOMPARE(!bars.first()->centreTextItem()->text().isEmpty(), centreShown);
    QCOMPARE(!bars.first()->leftBottomTextItem()->text().isEmpty(), centreShown);
    QCOMPARE(grabViewport(&view), drawnByBars);
}

// The labels are read as text from the header and not from pixels, one zoom factor after another,
// to find where each kind of label appears.
void TestZAVTimeTable::headerThresholds()
{
    Board board;
    board.show({{{at(5, 22, 30), at(6, 23)}}});
    QCOMPARE(board.scale.start(), at(5, 21));
    ZAVTimeTableHeader header(&board.scale, &board.scene);
    // The header is far wider than the 26 hours of the axis at these factors, so no label is
    // missing for lack of room at the right edge.
    header.resize(100000, 60);
    const QRect all(0, 0, 100000, 60);
    // Dates contain a dot and hours do not, which is enough to separate the two kinds in the one
    // list the header returns.
    auto dates = [&]() {
        QStringList out;
        const QStringList labels = header.labels(all);
        for (const QString &l : labels)
            if (l.contains(QLatin1Char('.')))
                out << l;
        return out;
    };
    auto hours = [&]() {
        QStringList out;
        const QStringList labels = header.labels(all);
        for (const QString &l : labels)
            if (!l.contains(QLatin1Char('.')))
                out << l;
        return out;
    };
    board.scale.multiplyZoomX(0.04);
    QCOMPARE(dates().first(), QStringLiteral("05.03."));
    QVERIFY(hours().isEmpty());
    // multiplyZoomX() works on the current factor, so the zoom is reset first; 0.06 would
    // otherwise be applied on top of 0.04.
    board.scale.resetZoom();
    board.scale.multiplyZoomX(0.06);
    QCOMPARE(dates().first(), QStringLiteral("05.03.24"));
    QCOMPARE(dates().at(1), QStringLiteral("06.03.24"));
    board.scale.resetZoom();
    board.scale.multiplyZoomX(0.02);
    QVERIFY(dates().isEmpty());

    // Every second hour at 0.5, every hour at 0.7; never at midnight.
    board.scale.resetZoom();
    board.scale.multiplyZoomX(0.5);
    QStringList h = hours();
    // Counting starts at the axis start of 21:00, so every second hour gives 21, 23 and 1.
    QCOMPARE(h.mid(0, 3), (QStringList{QStringLiteral("21"), QStringLiteral("23"), QStringLiteral("1")}));
    QVERIFY(!h.contains(QStringLiteral("0")));
    board.scale.resetZoom();
    board.scale.multiplyZoomX(0.7);
    h = hours();
    // Hourly labels go from 23 straight to 1, since midnight has no hour label.
    QCOMPARE(h.mid(0, 4), (QStringList{QStringLiteral("21"), QStringLiteral("22"), QStringLiteral("23"),
                                       QStringLiteral("1")}));
    board.scale.resetZoom();
    board.scale.multiplyZoomX(0.6);
    // Between the two steps checked here there is a gap: the two-hour labels of 0.5 are gone at
    // 0.6, and the hourly ones are there at 0.7.
    QVERIFY(hours().isEmpty());
    board.scale.resetZoom();
    board.scale.multiplyZoomX(0.7);

    // A paint of one part draws only the labels of that part.
    const QStringList part = header.labels(QRect(0, 0, 100, 60));
    QVERIFY(part.size() < header.labels(all).size());
    QVERIFY(part.contains(QStringLiteral("22")));
}

void TestZAVTimeTable::headerTicks()
{
    Board board;
    board.show({{{at(5, 22), at(6, 2)}}});
    ZAVTimeTableHeader header(&board.scale, &board.scene);
    // Both band colours are white so that only lines and labels can come out dark.
    header.setColor1(Qt::white);
    header.setColor2(Qt::white);
    header.resize(600, 80);
    // Resets before it multiplies, so the argument is the absolute zoom whatever the order of the
    // calls.
    auto image = [&](double zoom) {
        board.scale.resetZoom();
        board.scale.multiplyZoomX(zoom);
        return header.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Half-hour ticks in the lower quarter above zoom 1; minute ticks in the lowest 15 % above 4.
    QImage img = image(1.5);
    // The axis starts at 21:00, so the first half-hour tick is at 30 * 1.5 = 45. The header is 80
    // high: y = 76 lies in the lower quarter, which begins at 60, and y = 56 above it.
    QVERIFY(darkAround(img, 45, 76));
    QVERIFY(!darkAround(img, 45, 56));
    img = image(0.9);
    // At 0.9 the same tick would be at 30 * 0.9 = 27, and it must be missing.
    QVERIFY(!darkAround(img, 27, 76));
    img = image(5.0);
    // The first minute tick is at x = 5. The lowest 15 % begin at y = 68, so y = 76 has to be dark
    // and y = 64 light.
    QVERIFY(darkAround(img, 5, 76));
    QVERIFY(!darkAround(img, 5, 64));
    // The first day band is 2 hours of colour 1 wide; a full-height day line at midnight.
    img = image(1.0);
    // Midnight is three hours after 21:00, so x = 180. Being dark at y = 10, near the top, tells
    // the day line from the short ticks.
    QVERIFY(darkAround(img, 180, 10));
}

void TestZAVTimeTable::zoomSteps_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QList<double>>("scales");
    // Each key press multiplies by 1.5. The repeated last value is the limit: a fourth press
    // changes nothing.
    QTest::newRow("keys in") << QStringLiteral("in") << QList<double>{1.5, 2.25, 3.375, 3.375};
    // Each press multiplies by 0.75, and the sixth one has no effect any more.
    QTest::newRow("keys out") << QStringLiteral("out")
                              << QList<double>{0.75, 0.5625, 0.421875, 0.31640625, 0.2373046875, 0.2373046875};
    // One wheel notch multiplies by the square root of 2, so two notches double the scale. With
    // Shift the steps go up to 4 * sqrt(2), about 5.66, beyond the point where the keys stop.
    QTest::newRow("ctrl+wheel in") << QStringLiteral("wheel+") << QList<double>{M_SQRT2, 2.0, 2 * M_SQRT2};
    QTest::newRow("ctrl+shift+wheel in")
        << QStringLiteral("shiftwheel+") << QList<double>{M_SQRT2, 2.0, 2 * M_SQRT2, 4.0, 4 * M_SQRT2};
}

void TestZAVTimeTable::zoomSteps()
{
    QFETCH(QString, input);
    QFETCH(QList<double>, scales);
    QWidget window;
    auto *table = new ZAVTimeTable(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(table);
    QStandardItemModel model;
    fillModel(model, {{{at(5, 10), at(6, 10)}}, {{at(5, 12), at(5, 14)}}});
    attach(table, model);
    window.resize(800, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    window.activateWindow();
    // The keys are handled by the view, so its window has to be active before the view takes the
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(&window, ZavTest::hangBoundMs()));
    table->view()->setFocus();
    ZAVTimeTableView *view = table->view();
    QSignalSpy zoomX(view, &ZAVTimeTableView::signalZoomXChanged);

    // An angle of 120 is one notch of a usual wheel. The event goes to the viewport, which is
    // where a scroll area receives wheel events.
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        const QPoint pos = view->viewport()->rect().center();
        QWheelEvent event(pos, view->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };
    for (double expected : qAsConst(scales)) {
        if (input == QLatin1String("in"))
            QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
        else if (input == QLatin1String("out"))
            QTest::keyClick(view, Qt::Key_M, Qt::ControlModifier);
        else if (input == QLatin1String("wheel+"))
            wheel(120, Qt::ControlModifier);
        else
            wheel(120, Qt::ControlModifier | Qt::ShiftModifier);
        // The expected values are products of irrational steps, so they are compared with a small
        // tolerance.
        QVERIFY2(qAbs(view->horizontalScale() - expected) < 1e-6,
                 qPrintable(QStringLiteral("%1 != %2").arg(view->horizontalScale()).arg(expected)));
        // The factor of the shared scale has to match the view's own transform, because the header
        // and the bars' texts are laid out by the scale.
        QVERIFY(qAbs(table->scale()->zoomX() - expected) < 1e-6);
        if (input == QLatin1String("shiftwheel+"))
            QCOMPARE(view->verticalScale(), 1.0);
        else
            QVERIFY(qAbs(view->verticalScale() - expected) < 1e-6);
    }
    QVERIFY(zoomX.count() >= 1);
    // Lanes in the lane table follow the vertical zoom.
    QCOMPARE(table->rowTable()->rowHeight(0), qRound(100 * view->verticalScale()));
}

void TestZAVTimeTable::zoomResetAndSelection()
{
    QWidget window;
    auto *table = new ZAVTimeTable(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(table);
    ObjectSettings settings;
    // The lane height is given to the element here and to the scene in attach(). Both have to be
    // 80, so that the lane table and the board line up.
    table->applyXMLAttributes(QStringLiteral("MappingRuleROOT"), attrs({{"rowHeight", "80"}}), &settings, QString());
    table->applyXMLAttributes(QStringLiteral("MappingRuleITEM"), attrs({{"itemHeight", "40"}}), &settings, QString());
    QStandardItemModel model;
    // A short range: two hours of tasks in a wide board.
    fillModel(model, {{{at(5, 10), at(5, 10, 30)}, {at(5, 10, 30), at(5, 11)}}});
    attach(table, model, 80);
    window.resize(900, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    ZAVTimeTableView *view = table->view();
    view->updateSceneRect();

    // Zooming out in time fits the short range to the board instead of shrinking it further.
    const QPointF centre = view->mapToScene(view->viewportCentre());
    view->zoomXAt(0.5, centre);
    const double fitted = view->horizontalScale();
    // The whole scene at the new scale has to fill the viewport to within 8 pixels, although the
    // factor asked for was 0.5.
    QVERIFY2(qAbs(fitted * table->scene()->sceneRect().width() - view->viewport()->width()) < 8,
             qPrintable(QString::number(fitted)));
    view->zoomXAt(0.5, centre);
    // A second request to zoom out finds the board already fitted and must leave the scale where
    // it is.
    QVERIFY(qAbs(view->horizontalScale() - fitted) < 0.05);
    // In time, zooming in stops above 32.
    for (int i = 0; i < 40; ++i)
        view->zoomXAt(2.0, centre);
    // Forty doublings would go far beyond any use. The scale has to end above 16 and at most at
    // 32, because one more doubling from there would pass the limit.
    QVERIFY(view->horizontalScale() <= 32.0);
    QVERIFY(view->horizontalScale() > 16.0);
    view->zoomYAt(1.5, centre);
    // 80 * 1.5 = 120: a zoom by code reaches the lane table just as one by key or wheel does.
    QCOMPARE(table->rowTable()->rowHeight(0), 120);

    // Reset: both factors 1, lanes at "rowHeight" again.
    QSignalSpy reset(view, &ZAVTimeTableView::signalZoomReset);
    view->slotZoomReset();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(view->horizontalScale(), 1.0);
    QCOMPARE(table->scale()->zoomX(), 1.0);
    QCOMPARE(table->rowTable()->rowHeight(0), 80);

    // The lane table's selection reaches the bars; a press on the empty board clears it.
    QAbstractItemModel *proxy = table->proxy();
    // Read from the inside out, this is the first lane, its first group and that group's first
    // task. The index belongs to the proxy, since that is the model the scene was given.
    const QModelIndex task = proxy->index(0, 0, proxy->index(0, 0, proxy->index(0, 0)));
    view->selectionChanged(QItemSelection(task, task), QItemSelection());
    // The cast is valid because the index is that of a task; the index of a group would find a
    // heading of another class.
    auto *bar = static_cast<ZAVTimeTableItem *>(table->scene()->findItemByIndex(task));
    QVERIFY(bar->isSelected());
    // One lane of 80 units fills only the top of the view, so a point 5 pixels above the lower
    // edge lies on empty board.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, view->viewport()->height() - 5));
    QVERIFY(!bar->isSelected());
    // A press on a bar selects it; group headings cannot be selected.
    const QPoint onBar = view->mapFromScene(bar->pos() + QPointF(bar->barWidth() / 2, bar->barHeight() - 2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, onBar);
    QVERIFY(bar->isSelected());
}

void TestZAVTimeTable::hideAndShowKeepScrollPositions()
{
    QWidget window;
    auto *table = new ZAVTimeTable(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(table);
    QStandardItemModel model;
    Lanes lanes;
    // Twenty lanes of 100 and an axis of 73 hours are much larger than the window in both
    // directions, so the positions 300 and 250 used below can be reached.
    for (int i = 0; i < 20; ++i)
        lanes.append({{at(5, 10), at(8, 10)}});
    fillModel(model, lanes);
    attach(table, model);
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    table->updateHeader();
    QScrollBar *horizontal = table->headerArea()->horizontalScrollBar();
    QScrollBar *vertical = table->view()->verticalScrollBar();
    QVERIFY(horizontal->maximum() > 300);
    QVERIFY(vertical->maximum() > 300);
    horizontal->setValue(300);
    vertical->setValue(250);
    table->hide();
    // Both bars are moved while the table is hidden. Finding 300 and 250 again after show() means
    // that the positions were stored on hiding and put back.
    horizontal->setValue(0);
    vertical->setValue(0);
    table->show();
    QCOMPARE(horizontal->value(), 300);
    QCOMPARE(vertical->value(), 250);
    // Board and ruler scroll sideways on one bar.
    QCOMPARE(table->view()->horizontalScrollBar(), horizontal);
}

void TestZAVTimeTable::elementAttributes()
{
    Screen screen;
    // The base font has a fixed point size because the header font is checked against it.
    QFont font = QApplication::font();
    font.setPointSize(9);
    screen.settings.setBaseFont(font);
    QVERIFY(screen.parse(QStringLiteral(
        "<SubDisplay Name=\"D\">"
        "<TimeTable Name=\"A\" vHeaderWidth=\"100\" headerHeight=\"50\" headerColor1=\"#102030\""
        " headerColor2=\"nocolour\" showVHeader=\"1\"/>"
        "<TimeTable Name=\"B\" showVHeader=\"0\"/>"
        "<TimeTable Name=\"C\"><MappingRuleROOT rowHeight=\"70\" rootFldToShow=\"NOTHERE\"/>"
        "<MappingRuleITEM itemHeight=\"33\" itemLevel=\"4\"/><MappingRuleGROUP groupItemHeight=\"9\"/></TimeTable>"
        "</SubDisplay>")));
    auto *a = screen.find<ZAVTimeTable>(QStringLiteral("A"));
    auto *b = screen.find<ZAVTimeTable>(QStringLiteral("B"));
    auto *c = screen.find<ZAVTimeTable>(QStringLiteral("C"));
    QVERIFY(a && b && c);
    // The sizes come out 18 larger than the attributes: a width of 100 gives 118, a height of 50
    // gives 68. The header of the lane table is 2 higher still, at 70.
    QCOMPARE(a->rowTable()->width(), 118);
    QCOMPARE(a->headerHeight(), 68);
    QCOMPARE(a->headerArea()->height(), 68);
    QCOMPARE(a->rowTable()->horizontalHeader()->height(), 70);
    QCOMPARE(a->header()->color1(), QColor(0x10, 0x20, 0x30));
    // The text for the second colour cannot be read as a colour, so the header has to show this
    // default and not an invalid colour.
    QCOMPARE(a->header()->color2(), QColor(154, 192, 205));
    QCOMPARE(a->header()->headerFont().pointSize(), 9);
    QVERIFY(!a->rowTable()->isHidden());
    QVERIFY(b->rowTable()->isHidden());
    // The height set by the ROOT rule has to arrive in two places, in the element and in its
    // scene, where it is the second value of the row geometry.
    QCOMPARE(c->rowHeight(), 70.0);
    QCOMPARE(c->scene()->rowGeometry().second, 70);
    QCOMPARE(c->scene()->itemHeight(), 33);
    QCOMPARE(c->scene()->groupItemHeight(), 9);
    QCOMPARE(c->mapping().itemLevel, 4);
    QCOMPARE(c->getObjectNodeNames(),
             (QSet<QString>{QStringLiteral("MappingRuleROOT"), QStringLiteral("MappingRuleGROUP"),
                            QStringLiteral("MappingRuleITEM")}));
    // A display-only element: nothing to return.
    QDomDocument doc;
    QDomElement top = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    // Collecting has to succeed although nothing is written: a false here would look like an input
    // error of the screen.
    QVERIFY(a->appendObjectData(top, false, errors, &screen.settings, QString(), nullptr));
    QVERIFY(!top.hasChildNodes());
    // Default request window: from now until the same time tomorrow.
    QCOMPARE(b->requestEnd().date(), QDate::currentDate().addDays(1));
}

void TestZAVTimeTable::requestDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    // Two-digit years are split between 59 and 60: 59 is read as 2059 and 60 as 1960. The two rows
    // stand on either side of that limit.
    QTest::newRow("31.12.59") << QStringLiteral("31.12.59") << QDate(2059, 12, 31);
    QTest::newRow("01.01.60") << QStringLiteral("01.01.60") << QDate(1960, 1, 1);
    // A year of four digits does not fit the expected form and gives an invalid date, the same as
    // text that is no date.
    QTest::newRow("01.01.2024") << QStringLiteral("01.01.2024") << QDate();
    QTest::newRow("last century") << QStringLiteral("05.03.99") << QDate(1999, 3, 5);
    QTest::newRow("garbage") << QStringLiteral("tomorrow") << QDate();
}

void TestZAVTimeTable::requestDates()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(ZAVTimeTable::readDate(text), date);
    ZAVTimeTable table;
    ObjectSettings settings;
    // No parser makes this table, so its node name is set by hand before the attributes of that
    // node are applied.
    table.setNodeName(QStringLiteral("TimeTable"));
    // The time has a blank on each side, which the element has to remove before reading it.
    table.applyXMLAttributes(QStringLiteral("TimeTable"),
                             attrs({{"requestStartDate", text}, {"requestStartTime", " 07:30:00 "}}), &settings,
                             QString());
    QCOMPARE(table.requestStart().date(), date);
    // The time is checked only together with a valid date; the other rows are about the date being
    // refused.
    if (date.isValid())
        QCOMPARE(table.requestStart().time(), QTime(7, 30));
}

// Runs through the life of the map on one board: without a view, with a frame, scrolled, clicked,
// dragged, with a rubber band, and after a refill. The steps build on each other, so their order
// has to stay.
void TestZAVTimeTable::overviewMap()
{
    QWidget top;
    // Map and time table sit in two holders below one parent, because the map looks for its time
    // table from its grandparent downwards.
    auto *boardHolder = new QWidget(&top);
    auto *mapHolder = new QWidget(&top);
    boardHolder->setGeometry(0, 0, 600, 300);
    mapHolder->setGeometry(0, 300, 300, 150);
    auto *table = new ZAVTimeTable(boardHolder);
    // The "view" attribute of the map is matched against this object name.
    table->setObjectName(QStringLiteral("TT"));
    table->resize(600, 300);
    auto *map = new ZAVTimeTableViewportMap(mapHolder);
    ObjectSettings mapSettings;
    map->setNodeName(QStringLiteral("ViewportMap"));
    map->applyXMLAttributes(QStringLiteral("ViewportMap"),
                            attrs({{"view", "TT"}, {"RectColor", "#ff0000"}, {"SceneBC", "0"}, {"BC", "#00ff00"}}),
                            &mapSettings, QString());
    map->resize(300, 150);
    QCOMPARE(map->backgroundBrush().color(), QColor(0, 255, 0));
    // The four connections make a loop: the map asks the table to move or fit its viewport, and
    // the table reports its viewport and its fills back to the map.
    connect(map, &ZAVTimeTableViewportMap::signalGoToPoint, table, &ZAVTimeTable::slotSetViewport);
    connect(map, &ZAVTimeTableViewportMap::signalFitInRubberBand, table, &ZAVTimeTable::slotFitInViewport);
    connect(table, &ZAVTimeTable::signalViewportRectChanged, map, &ZAVTimeTableViewportMap::slotViewportRectChanged);
    connect(table, &ZAVTimeTable::signalTimeTableFilled, map, &ZAVTimeTableViewportMap::slotIncomingView);

    // Presses before a scene is shown are ignored.
    QSignalSpy goTo(map, &ZAVTimeTableViewportMap::signalGoToPoint);
    QTest::mouseClick(map->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(goTo.count(), 0);

    QStandardItemModel model;
    fillModel(model, {{{at(5, 10), at(7, 10)}}});
    table->scene()->setMapping(plainMapping());
    table->scene()->setRowGeometry(100, 100, 0, 0);
    table->scene()->setModel(&model);
    table->view()->updateSceneRect();
    top.resize(1000, 500);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top, ZavTest::hangBoundMs()));
    map->slotIncomingView();
    QCOMPARE(map->shownView(), static_cast<QGraphicsView *>(table->view()));
    ZAVTimeTableViewportRect *frame = map->frame();
    QVERIFY(frame);
    QCOMPARE(frame->pen().color(), QColor(255, 0, 0));
    const QRectF sceneRect = table->scene()->sceneRect();
    // A view taller than the scene: the frame is only as high as the scene.
    QCOMPARE(frame->frameHeight(), sceneRect.height());
    QVERIFY(frame->frameWidth() > 0 && frame->frameWidth() < sceneRect.width());
    // Called again (a second fill): one frame, the scroll bars wired once.
    map->slotIncomingView();
    QVERIFY(map->frame());
    int frames = 0;
    for (QGraphicsItem *item : table->scene()->items())
        frames += item->type() == ZAVTimeTableViewportRect::Type ? 1 : 0;
    QCOMPARE(frames, 1);
    // The pointer is fetched again because the call above may have replaced the frame.
    frame = map->frame();

    // The frame follows the board's scrolling.
    table->view()->horizontalScrollBar()->setValue(200);
    QCOMPARE(frame->pos().x(), table->view()->mapToScene(table->view()->viewport()->pos()).x());

    // A click outside the frame asks to centre on the clicked scene point.
    const QPoint outside = map->mapFromScene(QPointF(sceneRect.width() * 0.9, sceneRect.height() * 0.5));
    QTest::mouseClick(map->viewport(), Qt::LeftButton, Qt::NoModifier, outside);
    QCOMPARE(goTo.count(), 1);
    // The axis has 2940 minutes and the map is only 300 pixels wide, so one pixel stands for about
    // 10 minutes. One hundredth of the width, about 29, allows for that coarse step.
    QVERIFY(qAbs(goTo.last().first().toPointF().x() - sceneRect.width() * 0.9) < sceneRect.width() / 100);

    // Dragging the frame past the left edge puts it back at 0 on the next move.
    table->view()->horizontalScrollBar()->setValue(0);
    // Puts the frame at the left edge of the scene, so that the next drag to the left must run
    // against the limit at once.
    map->slotViewportRectChanged(QPointF(0, 0), QPointF(600, 200));
    frame = map->frame();
    const QPoint onFrame = map->mapFromScene(frame->pos() + QPointF(frame->frameWidth() / 2, 20));
    QTest::mousePress(map->viewport(), Qt::LeftButton, Qt::NoModifier, onFrame);
    // The count is taken after the press, so only the move that follows is measured.
    const int beforeDrag = goTo.count();
    moveTo(map->viewport(), onFrame - QPoint(100, 0));
    QCOMPARE(frame->pos().x(), 0.0);
    QCOMPARE(goTo.count(), beforeDrag + 1);
    // The signal carries the centre of the frame and not its corner; with the frame at 0 that is
    // half its width.
    QCOMPARE(goTo.last().first().toPointF().x(), frame->frameWidth() / 2);
    moveTo(map->viewport(), map->mapFromScene(QPointF(sceneRect.width() + 500, 20)));
    moveTo(map->viewport(), map->mapFromScene(QPointF(sceneRect.width() + 600, 20)));
    // The right edge of the frame stops at the end of the scene, so its position is the scene
    // width less its own width.
    QCOMPARE(frame->pos().x() + frame->frameWidth(), sceneRect.width());
    // Taken just before the release, so that the signals of the moves do not count.
    const int beforeRelease = goTo.count();
    QTest::mouseRelease(map->viewport(), Qt::LeftButton, Qt::NoModifier,
                        map->mapFromScene(QPointF(sceneRect.width() + 600, 20)));
    QCOMPARE(goTo.count(), beforeRelease); // a drag's release is no click

    // Ctrl draws a rubber band; its area reaches the time table's fit.
    QSignalSpy fit(map, &ZAVTimeTableViewportMap::signalFitInRubberBand);
    const QPoint bandStart = map->mapFromScene(QPointF(sceneRect.width() * 0.5, 50));
    const QPoint bandEnd = map->mapFromScene(QPointF(sceneRect.width() * 0.6, 150));
    QTest::mousePress(map->viewport(), Qt::LeftButton, Qt::ControlModifier, bandStart);
    moveTo(map->viewport(), bandEnd, Qt::ControlModifier);
    QTest::mouseRelease(map->viewport(), Qt::LeftButton, Qt::ControlModifier, bandEnd);
    QCOMPARE(fit.count(), 1);
    const QRectF area = fit.first().first().value<QPolygonF>().boundingRect();
    QVERIFY(qAbs(area.left() - sceneRect.width() * 0.5) < sceneRect.width() / 50);
    // The band covers a tenth of the axis, 294 minutes, in a board about 600 pixels wide, so
    // fitting it has to enlarge the time scale beyond 1.
    QVERIFY(table->view()->horizontalScale() > 1.0);

    // A refill deletes the frame; the map leaves it alone until the next call makes a new one.
    table->scene()->fill();
    // The fill has deleted every item of the scene, the frame among them. The map has to report
    // null here and not hand out the old pointer.
    QVERIFY(!map->frame());
    // Each of the next calls would use the frame if there were one. They must all pass without
    // touching the deleted item.
    QTest::mousePress(map->viewport(), Qt::LeftButton, Qt::NoModifier, onFrame);
    moveTo(map->viewport(), onFrame - QPoint(40, 0));
    QTest::mouseRelease(map->viewport(), Qt::LeftButton, Qt::NoModifier, onFrame - QPoint(40, 0));
    map->slotViewportRectChanged(QPointF(0, 0), QPointF(10, 10));
    table->view()->horizontalScrollBar()->setValue(100);
    map->slotIncomingView();
    QVERIFY(map->frame());
}

void TestZAVTimeTable::overviewMapWithoutViewName()
{
    // Without "view" every name matches: the first widget below the grandparent and the first
    // graphics view inside it. The scene's grid shows unless SceneBC is 0.
    QWidget top;
    // This holder is created before the map's own, which makes it the first child of the top
    // widget and so the first match.
    auto *first = new QWidget(&top);
    auto *table = new ZAVTimeTable(first);
    auto *mapHolder = new QWidget(&top);
    auto *map = new ZAVTimeTableViewportMap(mapHolder);
    map->setNodeName(QStringLiteral("ViewportMap"));
    ObjectSettings settings;
    // An attribute without meaning for this check is given, so that the map is set up with neither
    // "view" nor SceneBC. No background brush then covers the grid.
    map->applyXMLAttributes(QStringLiteral("ViewportMap"), attrs({{"x", "0"}}), &settings, QString());
    QCOMPARE(map->backgroundBrush().style(), Qt::NoBrush);
    map->slotIncomingView();
    QCOMPARE(map->shownView(), static_cast<QGraphicsView *>(table->view()));
    map->applyXMLAttributes(QStringLiteral("ViewportMap"), attrs({{"SceneBC", "0"}, {"BC", "notacolour"}}), &settings,
                            QString());
    // BC cannot be read as a colour, so the map falls back to the base colour of its palette.
    QCOMPARE(map->backgroundBrush().color(), map->palette().color(QPalette::Base));

    // No such time table: nothing happens.
    auto *other = new ZAVTimeTableViewportMap(mapHolder);
    other->setNodeName(QStringLiteral("ViewportMap"));
    other->applyXMLAttributes(QStringLiteral("ViewportMap"), attrs({{"view", "NONE"}}), &settings, QString());
    other->slotIncomingView();
    // A name without a match must leave the map without view and frame, even though a time table
    // stands next to it.
    QVERIFY(!other->shownView());
    QVERIFY(!other->frame());
}

void TestZAVTimeTable::overviewMapWiredByScreen()
{
    // The screen's own connections tie map and time table together.
    Screen screen;
    screen.settings.setRunTimeDateFormatLong(QStringLiteral("dd.MM.yyyy"));
    // The two panels give the map and the table the same layout of parents as in the case built by
    // hand: the map finds the table through the common root.
    QVERIFY(screen.parse(QStringLiteral(
        "<SubDisplay Name=\"ROOT\"><Panel Name=\"P1\"><TimeTable Name=\"TT\" w=\"600\" h=\"300\">"
        "<MappingRuleROOT fmt=\"LANE\" rowHeight=\"60\"/>"
        "<MappingRuleITEM fmt=\"TSK\" itemHeight=\"30\" fldStartDate=\"TSD\" fldStartTime=\"TST\""
        " fldEndDate=\"TED\" fldEndTime=\"TET\"/></TimeTable></Panel>"
        "<Panel Name=\"P2\"><ViewportMap Name=\"MAP\" view=\"TT\" w=\"300\" h=\"100\"/></Panel>"
        "<SignalMapper>"
        "<Connection send=\"TT\" rcvr=\"MAP\" sig=\"signalTimeTableFilled()\" slot=\"slotIncomingView()\"/>"
        "<Connection send=\"MAP\" rcvr=\"TT\" sig=\"signalGoToPoint(QPointF)\" slot=\"slotSetViewport(QPointF)\"/>"
        "<Connection send=\"TT\" rcvr=\"MAP\" sig=\"signalViewportRectChanged(QPointF,QPointF)\""
        " slot=\"slotViewportRectChanged(QPointF,QPointF)\"/>"
        "</SignalMapper></SubDisplay>")));
    auto *table = screen.find<ZAVTimeTable>(QStringLiteral("TT"));
    auto *map = screen.find<ZAVTimeTableViewportMap>(QStringLiteral("MAP"));
    QVERIFY(table && map);
    table->resize(600, 300);
    map->resize(300, 100);

    Screen data;
    data.settings.setRunTimeDateFormatLong(QStringLiteral("dd.MM.yyyy"));
    QVERIFY(data.parse(QStringLiteral(
        "<TreeContainer cols=\"5\">"
        "<I R=\"1\" C=\"1\" ID=\"1\" T=\"Lane\" type=\"8\" fmt=\"LANE\"/>"
        "<I R=\"1\" P=\"1\" C=\"1\" ID=\"10\" T=\"Group\" type=\"8\"/>"
        "<I R=\"1\" P=\"10\" C=\"1\" ID=\"100\" T=\"Task\" type=\"8\" fmt=\"TSK\"/>"
        "<I R=\"1\" P=\"10\" C=\"2\" ID=\"101\" T=\"05.03.2024\" type=\"16\" size=\"10\" fld=\"TSD\"/>"
        "<I R=\"1\" P=\"10\" C=\"3\" ID=\"102\" T=\"10:00:00\" fld=\"TST\"/>"
        "<I R=\"1\" P=\"10\" C=\"4\" ID=\"103\" T=\"07.03.2024\" type=\"16\" size=\"10\" fld=\"TED\"/>"
        "<I R=\"1\" P=\"10\" C=\"5\" ID=\"104\" T=\"12:00:00\" fld=\"TET\"/>"
        "</TreeContainer>")));
    QObject source;
    // The parsed container becomes a child of a plain object, since the slot searches the object
    // it is given for a container.
    data.root->setParent(&source);
    // This is the only call made here. The map gets its view and frame through the mapped signal
    // that the table sends after filling.
    table->slotIncomingObject(&source);
    QCOMPARE(map->shownView(), static_cast<QGraphicsView *>(table->view()));
    QVERIFY(map->frame());

    // A click into the map centres the board there; the frame follows.
    const QRectF sceneRect = table->scene()->sceneRect();
    // The lane is 60 high, so y = 30 is its middle, and 0.8 of the width lies to the right of what
    // the board shows at first.
    const QPoint target = map->mapFromScene(QPointF(sceneRect.width() * 0.8, 30));
    QTest::mouseClick(map->viewport(), Qt::LeftButton, Qt::NoModifier, target);
    QVERIFY(table->view()->horizontalScrollBar()->value() > 0);
    QVERIFY(map->frame()->pos().x() > 0);
}

void TestZAVTimeTable::gridWithoutLaneHeight()
{
    // Lanes without height draw no lane lines and do not hang; the grid starts at 0 from the left.
    for (int rowHeight : {0, -1, 100}) {
        ZAVTimeTableScale scale;
        ZAVTimeTableScene scene(&scale);
        // A height of 0 or -1 would never bring a loop over the lanes to its end, so returning
        // from render() at all is part of the check.
        scene.setRowGeometry(100, rowHeight, 0, 0);
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The shift by 50 and the rectangles starting at -50 cancel out: scene x = 0 lands on
        // pixel 50, with a strip of scene to its left in view.
        painter.translate(50, 0);
        scene.render(&painter, QRectF(-50, 0, 400, 300), QRectF(-50, 0, 400, 300));
        // The painter has to be finished before the pixels of its image are read.
        painter.end();
        // The vertical line at x = 0 of the scene and the one two hours on.
        QVERIFY(image.pixelColor(50, 150) != QColor(Qt::white));
        // Two hours are 120 units, so the next line is at pixel 50 + 120 = 170. Pixel 110, halfway
        // between, has to stay white.
        QVERIFY(image.pixelColor(170, 150) != QColor(Qt::white));
        QCOMPARE(image.pixelColor(110, 150), QColor(Qt::white));
        // Taken at the column without a vertical line, so a dark pixel at y = 100 can only be the
        // border between two lanes of height 100.
        const bool laneLine = image.pixelColor(110, 100) != QColor(Qt::white);
        QCOMPARE(laneLine, rowHeight > 0);
    }
}

QTEST_MAIN(TestZAVTimeTable)
#include "tst_zavtimetable.moc"
