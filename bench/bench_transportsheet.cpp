// The sheet of a quadrant with 5,000 waypoints and 10,000 routes: items into the scene and one
// frame rendered, beside the same numbers of plain ellipse and path items (and the same with a
// plain text item per circle for its key). The management
// dialog for 50 quadrants of 200 waypoints and 20,000 routes: filled and one quadrant
// selected (with its colouring), beside three bare tables filled and coloured alike, and the same
// three tables also sorted by their first column as the dialog shows them.
#include "pairratios.h"

#include "company.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "quadrant.h"
#include "route.h"
#include "sheet.h"
#include "tlsdatastore.h"
#include "tlsmanagementdialog.h"
#include "waypoint.h"
#include "zavconfig.h"

#include <QApplication>
#include <QBrush>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsTextItem>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A company of `quadrants` quadrants, each with `points` waypoints on a grid and `routes`
// routes between neighbours; the first quadrant is the current one.
struct Network
{
    // The configurations are installed before the store is made, and the company is filled
    // completely before it is added to the store. The arguments are counts per level: 50, 200 and
    // 400 ask for 10,000 waypoints and 20,000 routes.
    Network(int quadrants, int points, int routes)
    {
        general = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("general.xml")));
        plugin = std::make_unique<ZAVConfig>(dir.filePath(QStringLiteral("plugin.xml")));
        KRTTLSSes::setConfigs(general.get(), plugin.get());
        store = std::make_unique<TLSDataStore>();
        auto *company = new Company;
        company->setKey(QStringLiteral("K"));
        for (int qi = 0; qi < quadrants; ++qi) {
            auto *quadrant = new Quadrant;
            quadrant->setKey(QStringLiteral("Q%1").arg(qi, 3, 10, QLatin1Char('0')));
            company->addQuadrant(quadrant);
            QList<Waypoint *> grid;
            // Grid width, rounded up: 71 for 5,000 points, 15 for 200.
            const int side = int(std::ceil(std::sqrt(double(points))));
            for (int i = 0; i < points; ++i) {
                auto *w = new Waypoint;
                w->setKey(QStringLiteral("W%1").arg(i, 5, 10, QLatin1Char('0')));
                // Every seventh waypoint, starting with the first, gets type 0. Of 200 these are
                // 29, which leaves 171 of type 1; the bare tables further down rely on that
                // number.
                w->setType(i % 7 == 0 ? 0 : 1);
                w->updateLabel();
                // Column and row times 40: with a width of 71, waypoint 72 lies at (40, 40).
                w->moveTo(QPointF((i % side) * 40, (i / side) * 40));
                quadrant->addWaypoint(w);
                grid << w;
            }
            for (int r = 0; r < routes; ++r) {
                Waypoint *from = grid.at(r % points);
                // The integer division r / points tells the round. In the first round each point
                // is joined to the next one; in the second the target is one row further down as
                // well. With 5,000 points, route 0 goes from 0 to 1 and route 5000 from 0 to 72.
                // The final modulo wraps the last points back to the start.
                Waypoint *to = grid.at((r % points + 1 + r / points * side) % points);
                // A guard for other sizes. With those used here the offsets are 1 and 72, or 1 and
                // 16, so the ends always differ.
                if (from == to)
                    to = grid.at((r + 2) % points);
                auto *route = new Route(quadrant);
                route->setKey(QStringLiteral("R%1").arg(r, 6, 10, QLatin1Char('0')));
                route->setWaypoints({from, to});
                route->reverseRoute()->setKey(QStringLiteral("B%1").arg(r, 6, 10, QLatin1Char('0')));
                route->reverseRoute()->setWaypoints({to, from});
                route->updatePen();
                // When the quadrant does not accept the route, it is detached from the parent
                // given to its constructor and deleted here. The network can therefore hold fewer
                // routes than were asked for.
                if (!quadrant->addRoute(route)) {
                    route->removeFromParent();
                    delete route;
                }
            }
        }
        store->addCompany(company);
        store->setCurrentCompany(company->key());
        // Q000 is the padded key of the first quadrant, so this must change together with the key
        // format above.
        Company::setCurrentQuadrant(QStringLiteral("Q000"));
    }
    // The store goes first, while the configurations are still installed. The global pointers are
    // then cleared before the members they refer to are destroyed, so that they are not left
    // dangling.
    ~Network()
    {
        store.reset();
        KRTTLSSes::setConfigs(nullptr, nullptr);
    }

    // Declared first and so destroyed last: the directory is removed only after the configurations
    // with files in it are gone.
    QTemporaryDir dir;
    std::unique_ptr<ZAVConfig> general;
    std::unique_ptr<ZAVConfig> plugin;
    std::unique_ptr<TLSDataStore> store;
};

// Scales the bounding rectangle of all items into the picture, so every item is painted whatever
// the size of the grid. Finding that rectangle and allocating the image count towards the render
// time. The pixels are not read, so the image is not cleared first.
void renderFrame(QGraphicsScene &scene)
{
    QImage frame(1024, 768, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    scene.render(&painter, QRectF(frame.rect()), scene.itemsBoundingRect());
}

void BM_SheetFillAndRender(benchmark::State &state)
{
    Network network(1, 5000, 10000);
    // Declared after the network, so it is destroyed while the store still exists.
    Sheet sheet;
    double fillMs = 0;
    double renderMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        sheet.updateGraphics();
        fillMs += timer.nsecsElapsed() / 1e6;
        timer.restart();
        renderFrame(sheet);
        renderMs += timer.nsecsElapsed() / 1e6;
        // The sheet is emptied outside the timing, so each pass fills an empty scene again.
        state.PauseTiming();
        sheet.clearItems();
        state.ResumeTiming();
    }
    // Where the time goes: putting the items into the scene, and painting them.
    state.counters["fill_ms"] = fillMs / double(state.iterations());
    // The sums run over all passes, so dividing by the iterations gives the mean per frame in
    // milliseconds.
    state.counters["render_ms"] = renderMs / double(state.iterations());
}

// labelled: each circle also has its key written beside it in a plain text item, as the sheet
// must show it; without, the floor leaves that visible work out.
void plainItemsFillAndRender(benchmark::State &state, bool labelled)
{
    // The same width that Network works out for 5,000 points, so both scenes cover the same area.
    const int side = 71;
    double fillMs = 0;
    double renderMs = 0;
    for (auto _ : state) {
        // The items are created outside the timing. The fill time here is only that of addItem().
        state.PauseTiming();
        QGraphicsScene scene;
        QList<QGraphicsItem *> items;
        for (int i = 0; i < 5000; ++i) {
            auto *circle = new QGraphicsEllipseItem(-8, -8, 16, 16);
            circle->setBrush(QBrush(Qt::blue));
            circle->setPos((i % side) * 40, (i / side) * 40);
            items << circle;
            if (labelled) {
                auto *label = new QGraphicsTextItem(QStringLiteral("W%1").arg(i, 5, 10, QLatin1Char('0')));
                label->setDefaultTextColor(Qt::red);
                // The label is an item of its own and not a child of the circle, which makes
                // 20,000 items instead of 15,000.
                label->setPos(circle->pos());
                items << label;
            }
        }
        // The same pairs of ends as in Network: route 5000 again goes from 0 to 72.
        for (int r = 0; r < 10000; ++r) {
            const int from = r % 5000;
            const int to = (from + 1 + r / 5000 * side) % 5000;
            QPainterPath path(QPointF((from % side) * 40, (from / side) * 40));
            path.lineTo((to % side) * 40, (to / side) * 40);
            items << new QGraphicsPathItem(path);
        }
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        // From here on the scene owns the items, so scene.clear() below deletes them and the list
        // must not be used after that.
        for (QGraphicsItem *item : items)
            scene.addItem(item);
        fillMs += timer.nsecsElapsed() / 1e6;
        timer.restart();
        renderFrame(scene);
        renderMs += timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        scene.clear();
        state.ResumeTiming();
    }
    state.counters["fill_ms"] = fillMs / double(state.iterations());
    state.counters["render_ms"] = renderMs / double(state.iterations());
}

void BM_PlainItemsFillAndRender(benchmark::State &state)
{
    plainItemsFillAndRender(state, false);
}

void BM_PlainItemsLabelledFillAndRender(benchmark::State &state)
{
    plainItemsFillAndRender(state, true);
}

void BM_ManagementFillAndSelect(benchmark::State &state)
{
    Network network(50, 200, 400);
    TLSManagementDialog dialog;
    // Found by object name. If the table is renamed in the dialog, this is null and the loop below
    // crashes.
    auto *quadrants = dialog.findChild<QTableWidget *>(QStringLiteral("tableQuadrants"));
    for (auto _ : state) {
        // The dialog is built once, and each pass shows it again after the previous pass has
        // hidden it. What the constructor does is therefore not in the time.
        dialog.show();
        // Row 25 lies in the middle of the 50 quadrants; the bare tables colour the same number,
        // Q25.
        quadrants->setCurrentCell(25, 0);
        quadrants->selectRow(25);
        state.PauseTiming();
        dialog.hide();
        state.ResumeTiming();
    }
    state.counters["waypointRows"] = dialog.findChild<QTableWidget *>(QStringLiteral("tableWaypoints"))->rowCount();
}

// sorted: each table is also sorted by its first column, as the dialog shows its tables.
void bareTablesFillAndColour(benchmark::State &state, bool sorted)
{
    // 200 waypoints per quadrant less the 29 of type 0 leave 171, or 8,550 rows for 50 quadrants.
    // The waypointRows counter of the dialog case shows whether this still matches.
    const int waypointRows = 50 * 171;
    const int routeRows = 20000;
    for (auto _ : state) {
        // The tables are built anew in each pass, inside the timing, so creating and filling them
        // is part of the floor.
        QTableWidget quadrants(50, 2);
        QTableWidget waypoints(waypointRows, 4);
        QTableWidget routes(routeRows, 5);
        for (int row = 0; row < 50; ++row)
            for (int c = 0; c < 2; ++c)
                quadrants.setItem(row, c, new QTableWidgetItem(QStringLiteral("Q%1").arg(row)));
        // Dividing by 171 gives the quadrant of the row: rows 4275 to 4445 carry Q25.
        for (int row = 0; row < waypointRows; ++row)
            for (int c = 0; c < 4; ++c)
                waypoints.setItem(row, c, new QTableWidgetItem(QStringLiteral("Q%1").arg(row / 171)));
        // 400 routes per quadrant, so rows 10000 to 10399 carry Q25.
        for (int row = 0; row < routeRows; ++row)
            for (int c = 0; c < 5; ++c)
                routes.setItem(row, c, new QTableWidgetItem(QStringLiteral("Q%1").arg(row / 400)));
        const QString key = QStringLiteral("Q25");
        for (QTableWidget *table : {&quadrants, &waypoints, &routes})
            for (int row = 0; row < table->rowCount(); ++row)
                for (int c = 0; c < table->columnCount(); ++c) {
                    QTableWidgetItem *item = table->item(row, c);
                    // Every cell gets a brush, not just the matching ones, so the cost does not
                    // depend on how many rows match.
                    item->setBackground(QBrush(item->text() == key ? Qt::green : Qt::white));
                }
        // After the colours: a colour set in place after a sort makes the table search for the item.
        if (sorted)
            for (QTableWidget *table : {&quadrants, &waypoints, &routes})
                table->sortItems(0, Qt::AscendingOrder);
        state.PauseTiming();
        // Deleting the items is kept out of the time. The tables themselves are destroyed at the
        // end of the pass, when timing has resumed, but by then they are empty.
        quadrants.setRowCount(0);
        waypoints.setRowCount(0);
        routes.setRowCount(0);
        state.ResumeTiming();
    }
}

void BM_BareTablesFillAndColour(benchmark::State &state)
{
    bareTablesFillAndColour(state, false);
}

void BM_BareTablesSortedFillAndColour(benchmark::State &state)
{
    bareTablesFillAndColour(state, true);
}

} // namespace

// A fixed count means that the function runs once per case, so the costly network is built only
// once for three passes.
BENCHMARK(BM_SheetFillAndRender)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainItemsFillAndRender)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainItemsLabelledFillAndRender)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ManagementFillAndSelect)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BareTablesFillAndColour)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BareTablesSortedFillAndColour)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    // Must be set before the QApplication is constructed, since the platform plugin is chosen
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogModule::setCurrentLevel(FATAL);
    // Each measured case appears twice, against a lighter and a heavier reference. The second
    // ratio leaves out the cost of the labels or of the sorting, which the dialog or sheet has to
    // bear in any case.
    return BenchPairs::run(argc, argv,
                           {{"BM_SheetFillAndRender", "BM_PlainItemsFillAndRender", ""},
                            {"BM_SheetFillAndRender", "BM_PlainItemsLabelledFillAndRender", ""},
                            {"BM_ManagementFillAndSelect", "BM_BareTablesFillAndColour", ""},
                            {"BM_ManagementFillAndSelect", "BM_BareTablesSortedFillAndColour", ""}});
}
