// A planning board of 5,000 and 20,000 tasks in 200 lanes: filling the scene from a tree model
// (bars, headings, texts and the overlap checks), one repaint of the whole view into a
// 1920 x 1080 image, and one zoom step; beside the same rectangles added as plain
// QGraphicsRectItems to a QGraphicsScene and rendered the same way. The counter "KiB" is the
// growth of the resident set while the scene is filled the first time.

#include "pairratios.h"

#include "logmodule.h"
#include "timetablemapping.h"
#include "zavtimetablescale.h"
#include "zavtimetablescene.h"
#include "zavtimetableview.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include <memory>
#include <unistd.h>

namespace {

// The task counts registered below are multiples of these 200 lanes: 5,000 tasks give 25 per lane
// and 20,000 give 100. makeModel and addPlainRects divide as integers, so a count that is no
// multiple would lose its remainder.
constexpr int kLanes = 200;
constexpr int kRowHeight = 60;
constexpr int kItemHeight = 30;
constexpr int kGroupHeight = 12;

// Lane, group and task rows share this column layout, and mapping() passes the same numbers to the
// scene. Columns stands last because it serves as the count; a new column goes before it.
enum Column { Title, StartDate, StartTime, EndDate, EndTime, Centre, Tip, Columns };

const QDateTime kOrigin(QDate(2024, 3, 5), QTime(6, 0));

// Start and length in minutes of task i of a lane: 30-minute tasks every 35 minutes, every tenth
// starting 10 minutes before the previous one ends.
int taskStart(int i)
{
    // Task 8 runs from minute 280 to 310. Task 9 would start at 315 but is moved back to 300, so
    // the two overlap; it ends at 330, before task 10 starts at 350.
    return i * 35 - (i % 10 == 9 ? 15 : 0);
}

// The tree has three levels: a lane, one group in it, and the tasks in that group. Children are
// appended to the first item of their parent's row, the column where Qt's tree models keep
// children by convention.
std::unique_ptr<QStandardItemModel> makeModel(int tasks)
{
    auto model = std::make_unique<QStandardItemModel>();
    model->setColumnCount(Columns);
    const int perLane = tasks / kLanes;
    auto cells = [](const QString &title, const QDateTime &start, const QDateTime &end) {
        QList<QStandardItem *> row;
        // Every column gets an item, even Centre and Tip, which are filled for tasks alone, so
        // indexing the row by column stays in range. The list holds bare pointers; appendRow
        // passes ownership to the parent item or the model.
        for (int c = 0; c < Columns; ++c)
            row.append(new QStandardItem);
        row[Title]->setData(title, Qt::EditRole);
        row[StartDate]->setData(start.date(), Qt::EditRole);
        row[StartTime]->setData(start.time(), Qt::EditRole);
        row[EndDate]->setData(end.date(), Qt::EditRole);
        row[EndTime]->setData(end.time(), Qt::EditRole);
        return row;
    };
    for (int lane = 0; lane < kLanes; ++lane) {
        QList<QStandardItem *> laneRow = cells(QStringLiteral("Lane %1").arg(lane), kOrigin, kOrigin);
        // The group ends where one more task would end, so it spans the whole lane: with 25 tasks
        // that is 875 + 30 = 905 minutes, while the last task ends at 870.
        QList<QStandardItem *> group = cells(QStringLiteral("Group"), kOrigin,
                                             kOrigin.addSecs(60LL * (taskStart(perLane) + 30)));
        for (int i = 0; i < perLane; ++i) {
            // With 100 tasks per lane the last one starts 3,450 minutes after the origin, more
            // than two days on, so the date and time columns are both needed to place a task.
            const QDateTime start = kOrigin.addSecs(60LL * taskStart(i));
            QList<QStandardItem *> task = cells(QStringLiteral("T%1").arg(i), start, start.addSecs(30 * 60));
            task[Centre]->setData(QStringLiteral("%1").arg(i), Qt::DisplayRole);
            task[Tip]->setData(QStringLiteral("Task %1 of lane %2").arg(i).arg(lane), Qt::ToolTipRole);
            group.first()->appendRow(task);
        }
        laneRow.first()->appendRow(group);
        model->appendRow(laneRow);
    }
    return model;
}

TimeTableMapping mapping()
{
    TimeTableMapping m;
    m.itemColumns[TimeTableMapping::ItemTitle] = Title;
    m.itemColumns[TimeTableMapping::ItemStartDate] = StartDate;
    m.itemColumns[TimeTableMapping::ItemStartTime] = StartTime;
    m.itemColumns[TimeTableMapping::ItemEndDate] = EndDate;
    m.itemColumns[TimeTableMapping::ItemEndTime] = EndTime;
    m.itemColumns[TimeTableMapping::ItemTextCenter] = Centre;
    m.itemColumns[TimeTableMapping::ItemToolTip] = Tip;
    m.groupColumns[TimeTableMapping::GroupTitle] = Title;
    m.groupColumns[TimeTableMapping::GroupStartDate] = StartDate;
    m.groupColumns[TimeTableMapping::GroupStartTime] = StartTime;
    m.groupColumns[TimeTableMapping::GroupEndDate] = EndDate;
    m.groupColumns[TimeTableMapping::GroupEndTime] = EndTime;
    return m;
}

double residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field is the resident set in pages: 25,600 pages of 4,096 bytes give 102,400 KiB.
    return fields.size() > 1 ? fields[1].toDouble() * sysconf(_SC_PAGESIZE) / 1024.0 : 0;
}

struct Board
{
    explicit Board(int tasks) : model(makeModel(tasks))
    {
        scene.setMapping(mapping());
        scene.setRowGeometry(100, kRowHeight, 4, 0);
        scene.setItemHeight(kItemHeight);
        scene.setGroupItemHeight(kGroupHeight);
        view.setScene(&scene);
        view.resize(1920, 1080);
    }
    // The declaration order matters. The scene takes the address of the scale and the view takes
    // both, and members are destroyed in reverse, so the model and the view go before the scene,
    // and the scale goes last.
    ZAVTimeTableScale scale;
    ZAVTimeTableScene scene{&scale};
    ZAVTimeTableView view{&scene, &scale};
    std::unique_ptr<QStandardItemModel> model;
};

// The same rectangles as the bars of a board: lane, start and length of every task.
void addPlainRects(QGraphicsScene &scene, int tasks)
{
    const int perLane = tasks / kLanes;
    for (int lane = 0; lane < kLanes; ++lane) {
        for (int i = 0; i < perLane; ++i) {
            auto *rect = new QGraphicsRectItem(0, 0, 30, kItemHeight);
            // One unit is one minute, hence the width of 30. Task 9 of lane 2 lands at x = 60 +
            // 300 = 360 and y = 120 + 4 + 12 = 136; the row height, the 4 and the group height
            // repeat what Board sets on its scene.
            rect->setPos(60 + taskStart(i), lane * kRowHeight + 4 + kGroupHeight);
            rect->setBrush(Qt::gray);
            scene.addItem(rect);
        }
    }
}

void renderView(QGraphicsView &view, QImage &image)
{
    QPainter painter(&image);
    // Rendering the viewport widget paints straight into the image, so the view need not be shown
    // and no event loop has to run.
    view.viewport()->render(&painter);
}

void BM_TimeTableFill(benchmark::State &state)
{
    const int tasks = static_cast<int>(state.range(0));
    Board board(tasks);
    const double before = residentKiB();
    board.scene.setModel(board.model.get());
    state.counters["KiB"] = residentKiB() - before;
    for (auto _ : state)
        board.scene.fill();
}

void BM_PlainRectsFill(benchmark::State &state)
{
    const int tasks = static_cast<int>(state.range(0));
    QGraphicsScene scene;
    const double before = residentKiB();
    addPlainRects(scene, tasks);
    state.counters["KiB"] = residentKiB() - before;
    for (auto _ : state) {
        // The scene owns its rectangles, so deleting the previous set is part of the measured
        // time.
        scene.clear();
        addPlainRects(scene, tasks);
        // The index is built when the scene is first asked, as the board's overlap checks do.
        benchmark::DoNotOptimize(scene.items(QRectF(0, 0, 1, 1)).size());
    }
}

void BM_TimeTableRender(benchmark::State &state)
{
    Board board(static_cast<int>(state.range(0)));
    board.scene.setModel(board.model.get());
    board.view.updateSceneRect();
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state)
        renderView(board.view, image);
}

void BM_PlainRectsRender(benchmark::State &state)
{
    QGraphicsScene scene;
    addPlainRects(scene, static_cast<int>(state.range(0)));
    QGraphicsView view(&scene);
    view.resize(1920, 1080);
    // With 25 tasks per lane the rectangles are about 870 units wide, narrower than the view,
    // which would centre them by default.
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state)
        renderView(view, image);
}

void BM_TimeTableZoomStep(benchmark::State &state)
{
    Board board(static_cast<int>(state.range(0)));
    board.scene.setModel(board.model.get());
    board.view.updateSceneRect();
    // Steps alternate in and out, so the zoom stays between two levels however many iterations the
    // library chooses.
    bool in = true;
    for (auto _ : state) {
        if (in)
            board.view.slotZoomIn();
        else
            board.view.slotZoomOut();
        in = !in;
    }
}

void BM_PlainRectsZoomStep(benchmark::State &state)
{
    QGraphicsScene scene;
    addPlainRects(scene, static_cast<int>(state.range(0)));
    QGraphicsView view(&scene);
    view.resize(1920, 1080);
    bool in = true;
    for (auto _ : state) {
        view.scale(in ? 1.5 : 1 / 1.5, in ? 1.5 : 1 / 1.5);
        in = !in;
    }
}

} // namespace

BENCHMARK(BM_TimeTableFill)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRectsFill)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeTableRender)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRectsRender)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeTableZoomStep)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRectsZoomStep)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Qt reads this variable while QApplication is constructed, so it has to be set first.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // Each entry names the board's benchmark and then its plain counterpart. The compiler does not
    // check these strings, so a renamed function or counter must be changed here too.
    return BenchPairs::run(argc, argv,
                           {{"BM_TimeTableFill", "BM_PlainRectsFill", ""},
                            {"BM_TimeTableFill", "BM_PlainRectsFill", "KiB"},
                            {"BM_TimeTableRender", "BM_PlainRectsRender", ""},
                            {"BM_TimeTableZoomStep", "BM_PlainRectsZoomStep", ""}});
}
