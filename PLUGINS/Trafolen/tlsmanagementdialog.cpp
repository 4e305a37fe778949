/*
 * Shows the current company's quadrants, waypoints and routes in three tables and lets the user
 * add, edit and delete them. A selected row or a call from the data store sets the current object
 * that editing and deleting act on. Adding and editing run a dialog first; after that the model
 * and the host are updated through the store's saver, saveCheck reports errors and the affected
 * tables are refilled. The tables hold text copies, so a selection finds its object again by the
 * keys in the cells.
 */
#include "tlsmanagementdialog.h"

#include "choosewaypointsdialog.h"
#include "company.h"
#include "editquadrantdialog.h"
#include "quadrant.h"
#include "route.h"
#include "routedialog.h"
#include "tlsdatasaver.h"
#include "tlsdatastore.h"
#include "trafolenhooks.h"
#include "waypoint.h"
#include "waypointdialog.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The forward route of a route picked on the sheet, which may be the reverse side; the dialogs
// and the host keep both sides under the forward route.
Route *forwardOf(Route *route)
{
    // A forward route and null are returned unchanged, so callers can pass the current route
    // without testing it first.
    if (!route || !route->isReverse())
        return route;
    auto *quadrant = dynamic_cast<Quadrant *>(route->parent());
    if (!quadrant)
        return nullptr;
    // The reverse side is matched by identity against the partner of each route in the quadrant.
    // If none fits, the result is null and the caller reports that no route is selected.
    for (Route *forward : quadrant->routes())
        if (forward->reverseRoute() == route)
            return forward;
    return nullptr;
}

} // namespace

TLSManagementDialog::TLSManagementDialog(QWidget *parent)
    : TLSVerwDlg(parent)
{
    setObjectName(QStringLiteral("TLSManagementDialog"));
    setWindowModality(Qt::ApplicationModal);
    resize(932, 449);
    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    static const char *const quadrantNames[3] = {"addButton_3", "editButton_3", "delButton"};
    static const char *const waypointNames[3] = {"addButton_2", "editButton_2", "delButton_2"};
    static const char *const routeNames[3] = {"addButton", "editButton", "deleteButton"};
    // The last argument is the stretch: the quadrant column keeps its width, and extra width goes
    // to waypoints and routes in the ratio 2 to 3.
    row->addWidget(buildColumn(mQuadrantCaption, "boldLabel1", mQuadrants, "tableQuadrants", 2, mQuadrantButtons,
                               quadrantNames), 0);
    row->addWidget(buildColumn(mWaypointCaption, "boldLabel2", mWaypoints, "tableWaypoints", 4, mWaypointButtons,
                               waypointNames), 2);
    row->addWidget(buildColumn(mRouteCaption, "label", mRoutes, "tableRoutes", 5, mRouteButtons, routeNames), 3);
    for (QPushButton *button : mQuadrantButtons)
        button->setMaximumWidth(70);
    mWaypoints->setMinimumHeight(300);
    mWaypoints->setTabKeyNavigation(false);
    mWaypoints->setDropIndicatorShown(false);
    mRoutes->setMinimumHeight(300);
    outer->addLayout(row);
    auto *closeRow = new QHBoxLayout;
    closeRow->setDirection(QBoxLayout::RightToLeft);
    mClose = new QPushButton(this);
    mClose->setObjectName(QStringLiteral("pushButton"));
    mClose->setMaximumWidth(150);
    closeRow->addWidget(mClose);
    closeRow->addStretch();
    outer->addLayout(closeRow);

    // Beside this dialog under the same parent; without one, this dialog keeps them.
    QWidget *owner = parent ? parent : this;
    mQuadrantDialog = new EditQuadrantDialog(owner);
    mWaypointDialog = new WaypointDialog(owner);
    mRouteDialog = new RouteDialog(owner);
    // Needs the widgets and tables made above, since it writes the captions, headers and button
    // texts into them.
    retranslate();
    styleTables();

    connect(mQuadrantButtons[0], &QPushButton::clicked, this, &TLSManagementDialog::addQuadrant);
    connect(mQuadrantButtons[1], &QPushButton::clicked, this, &TLSManagementDialog::editQuadrant);
    connect(mQuadrantButtons[2], &QPushButton::clicked, this, &TLSManagementDialog::delQuadrant);
    // clicked carries a bool, so a lambda supplies the argument wanted. A waypoint added by button
    // starts at the origin, while the sheet passes a point through the store.
    connect(mWaypointButtons[0], &QPushButton::clicked, this, [this] { addWaypoint(QPoint(0, 0)); });
    connect(mWaypointButtons[1], &QPushButton::clicked, this, &TLSManagementDialog::editWaypoint);
    connect(mWaypointButtons[2], &QPushButton::clicked, this, &TLSManagementDialog::delWaypoint);
    // The empty list makes addRoute open the chooser for start and end.
    connect(mRouteButtons[0], &QPushButton::clicked, this, [this] { addRoute(QList<Waypoint *>()); });
    connect(mRouteButtons[1], &QPushButton::clicked, this, &TLSManagementDialog::editRoute);
    connect(mRouteButtons[2], &QPushButton::clicked, this, &TLSManagementDialog::delRoute);
    connect(mClose, &QPushButton::clicked, this, &QWidget::close);
    connect(mQuadrants, &QTableWidget::itemSelectionChanged, this, &TLSManagementDialog::quadrantSelectionChanged);
    connect(mWaypoints, &QTableWidget::itemSelectionChanged, this, &TLSManagementDialog::waypointSelectionChanged);
    connect(mRoutes, &QTableWidget::itemSelectionChanged, this, &TLSManagementDialog::routeSelectionChanged);
    connect(mQuadrants, &QTableWidget::doubleClicked, this, &TLSManagementDialog::editQuadrant);
    connect(mWaypoints, &QTableWidget::doubleClicked, this, &TLSManagementDialog::editWaypoint);
    connect(mRoutes, &QTableWidget::doubleClicked, this, &TLSManagementDialog::editRoute);
    // The signal arrives while the companies still exist, so the current pointers are dropped
    // before they could dangle.
    if (dataStore())
        connect(dataStore(), &TLSDataStore::companiesAboutToBeCleared, this,
                &TLSManagementDialog::forgetCurrentObjects);
}

TLSManagementDialog::~TLSManagementDialog() = default;

// Builds one column of caption, table and three buttons and returns its widget for the caller's
// layout. The created widgets are written to the caller's members through the reference
// parameters; the column is their parent and deletes them. names must hold three entries, in the
// order add, edit, delete.
QWidget *TLSManagementDialog::buildColumn(QLabel *&caption, const char *captionName, QTableWidget *&table,
                                          const char *tableName, int columns, QPushButton *(&buttons)[3],
                                          const char *const names[3])
{
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    caption = new QLabel(column);
    caption->setObjectName(QLatin1String(captionName));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    table = new QTableWidget(0, columns, column);
    table->setObjectName(QLatin1String(tableName));
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new QPushButton(column);
        buttons[i]->setObjectName(QLatin1String(names[i]));
        row->addWidget(buttons[i]);
    }
    layout->addWidget(caption);
    layout->addWidget(table);
    layout->addLayout(row);
    return column;
}

// Sets the fixed texts of the dialog. It runs from the constructor and again on each language
// change, so a text set elsewhere just once would stay in the old language.
void TLSManagementDialog::retranslate()
{
    setWindowTitle(tr("PGM2808"));
    mQuadrantCaption->setText(tr("PGM2770:"));
    mWaypointCaption->setText(tr("PGM2771:"));
    mRouteCaption->setText(tr("PGM2772:"));
    setHeaderIds(mQuadrants, "TLSManagementDialog", {"PGM2752", "PGM2744"});
    setHeaderIds(mWaypoints, "TLSManagementDialog", {"PGM2752", "PGM2756", "PGM2744", "PGM2769"});
    setHeaderIds(mRoutes, "TLSManagementDialog", {"PGM2752", "PGM2757", "PGM2745", "PGM2754", "PGM2755"});
    // An initializer list cannot hold arrays, so std::ref wraps them and each wrapper converts
    // back to a reference to the member array.
    for (QPushButton *(&buttons)[3] : {std::ref(mQuadrantButtons), std::ref(mWaypointButtons), std::ref(mRouteButtons)}) {
        buttons[0]->setText(tr("PGM2766"));
        buttons[1]->setText(tr("PGM2706"));
        buttons[2]->setText(tr("PGM2767"));
    }
    mClose->setText(tr("PGM2773"));
}

void TLSManagementDialog::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed. The base class receives the
    // event in every case.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TLSVerwDlg::changeEvent(event);
}

// Connected to the store's announcement that the companies will be cleared. Afterwards the edit
// and delete methods find no current object and show their message instead of using a deleted one.
void TLSManagementDialog::forgetCurrentObjects()
{
    mCurrentQuadrant = nullptr;
    mCurrentWaypoint = nullptr;
    mCurrentRoute = nullptr;
}

void TLSManagementDialog::fillFromModel()
{
    refreshTables(AllTables);
}

// Refills one table or all of them from the current company, depending on mode; the others keep
// their rows. Without a company the chosen tables stay empty. The current quadrant, waypoint and
// route are not touched here.
void TLSManagementDialog::refreshTables(int mode)
{
    const bool waypoints = mode == AllTables || mode == WaypointTable;
    const bool routes = mode == AllTables || mode == RouteTable;
    const bool quadrants = mode == AllTables || mode == QuadrantTable;
    for (QTableWidget *table : {mQuadrants, mWaypoints, mRoutes}) {
        if ((table == mWaypoints && !waypoints) || (table == mRoutes && !routes) || (table == mQuadrants && !quadrants))
            continue;
        // With sorting on, setting a cell of the sort column moves its row at once, and the
        // remaining cells of that row would land in another one.
        table->setSortingEnabled(false);
        table->setRowCount(0);
    }
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (company) {
        // The rows are collected first and the tables sized once: growing a table row by row
        // costs a model reset of its views per row on large companies.
        QList<QStringList> waypointRows, routeRows, quadrantRows;
        for (const Quadrant *quadrant : company->quadrants()) {
            if (waypoints) {
                // Graphics points are left out of the table, so they cannot be selected there.
                for (const Waypoint *waypoint : quadrant->waypoints())
                    if (waypoint->waypointType() != int(WaypointType::Graphics))
                        waypointRows << QStringList{quadrant->key(), waypoint->key(), waypoint->description(),
                                                    waypoint->isIntersectionPoint() ? tr("PGM0164") : tr("PGM0165")};
            }
            if (routes) {
                for (const Route *route : quadrant->routes()) {
                    const QList<Waypoint *> points = route->waypoints();
                    // The row shows the keys of both ends. first and last need a list that is not
                    // empty, so that is tested before the two pointers.
                    if (points.isEmpty() || !points.first() || !points.last())
                        continue;
                    // The selection handlers read these columns back: 0 is the quadrant, 1 the
                    // object's own key, and for routes 3 and 4 are the two ends. A change of order
                    // must be made there as well.
                    routeRows << QStringList{quadrant->key(), route->key(), route->description(),
                                             points.first()->key(), points.last()->key()};
                }
            }
            if (quadrants)
                quadrantRows << QStringList{quadrant->key(), quadrant->description()};
        }
        auto fill = [](QTableWidget *table, const QList<QStringList> &rows) {
            table->setRowCount(rows.size());
            for (int row = 0; row < rows.size(); ++row)
                for (int column = 0; column < rows.at(row).size(); ++column) {
                    auto *item = new QTableWidgetItem(rows.at(row).at(column));
                    // The cells serve as keys for finding the object again, so the user must not
                    // change them in place.
                    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                    table->setItem(row, column, item);
                }
        };
        if (waypoints)
            fill(mWaypoints, waypointRows);
        if (routes)
            fill(mRoutes, routeRows);
        if (quadrants)
            fill(mQuadrants, quadrantRows);
    }
    // Switched on after filling, which sorts the finished rows once. Tables that were not refilled
    // already had it on, or get it now on their first refresh.
    for (QTableWidget *table : {mQuadrants, mWaypoints, mRoutes})
        table->setSortingEnabled(true);
}

// Called after each save or deletion. It reports an error and no more: the callers carry on with
// updating model and tables whatever it finds.
void TLSManagementDialog::saveCheck()
{
    TLSDataSaver *saver = dataStore() ? dataStore()->dataSaver() : nullptr;
    if (saver && saver->hasError())
        showCritical(saver->takeErrorMessage());
}

void TLSManagementDialog::quadrantSelectionChanged()
{
    const int row = mQuadrants->currentRow();
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    // Emptying a table can lead here without a current row or cell; the quadrant chosen before
    // then stays current.
    if (row < 0 || !mQuadrants->item(row, 0))
        return;
    // The object is found by the key in the cell, because sorting makes the row number meaningless
    // for the model.
    const QString key = mQuadrants->item(row, 0)->text();
    // A key the company no longer knows leaves no current quadrant, so editing and deleting will
    // ask for a selection.
    mCurrentQuadrant = company ? company->quadrant(key) : nullptr;
    clearTableColours();
    markItems(key, mWaypoints);
    markItems(key, mRoutes);
}

// Makes the selected waypoint current and marks its quadrant and the routes that use it in the
// other two tables. The quadrant is looked up first, since the waypoint is searched within it.
void TLSManagementDialog::waypointSelectionChanged()
{
    const int row = mWaypoints->currentRow();
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (row < 0 || !mWaypoints->item(row, 0) || !mWaypoints->item(row, 1))
        return;
    Quadrant *quadrant = company ? company->quadrant(mWaypoints->item(row, 0)->text()) : nullptr;
    mCurrentWaypoint = quadrant ? quadrant->waypoint(mWaypoints->item(row, 1)->text()) : nullptr;
    // A current waypoint implies that quadrant was found, so quadrant is used below without a
    // further test.
    if (!mCurrentWaypoint)
        return;
    clearTableColours();
    markItems(quadrant->key(), mQuadrants);
    for (const Route *route : mCurrentWaypoint->routes())
        markItems(route->key(), mRoutes);
}

// Makes the selected route current and marks its quadrant and the waypoints it passes in the other
// tables.
void TLSManagementDialog::routeSelectionChanged()
{
    const int row = mRoutes->currentRow();
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (row < 0 || !mRoutes->item(row, 0) || !mRoutes->item(row, 1))
        return;
    Quadrant *quadrant = company ? company->quadrant(mRoutes->item(row, 0)->text()) : nullptr;
    // By its two waypoints: two routes may share the joined key shown.
    if (quadrant && mRoutes->item(row, 3) && mRoutes->item(row, 4))
        mCurrentRoute = quadrant->route(mRoutes->item(row, 3)->text(), mRoutes->item(row, 4)->text());
    else
        mCurrentRoute = quadrant ? quadrant->route(mRoutes->item(row, 1)->text()) : nullptr;
    if (!mCurrentRoute)
        return;
    clearTableColours();
    markItems(quadrant->key(), mQuadrants);
    for (const Waypoint *point : mCurrentRoute->waypoints())
        if (point)
            markItems(point->key(), mWaypoints);
}

void TLSManagementDialog::addQuadrant()
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company) {
        showCritical(tr("KRT2040"));
        return;
    }
    // The company creates the quadrant before the dialog is shown, so a cancelled dialog has to
    // take it out again. A null result ends the method without a message here.
    Quadrant *quadrant = company->createQuadrant();
    if (!quadrant)
        return;
    mQuadrantDialog->setQuadrant(quadrant);
    if (TrafolenHooks::runDialog(*mQuadrantDialog) != QDialog::Accepted) {
        quadrant->removeFromParent();
        return;
    }
    // dataStore() needs no test here: without a store there is no company, and the method has
    // already returned.
    if (dataStore()->dataSaver())
        dataStore()->dataSaver()->saveQuadrant(quadrant);
    saveCheck();
    refreshTables(QuadrantTable);
}

// Lets the dialog edit the current quadrant itself. If the user cancels, it is neither marked as
// modified nor saved.
void TLSManagementDialog::editQuadrant()
{
    if (!mCurrentQuadrant) {
        showCritical(tr("KRT2041"));
        return;
    }
    mQuadrantDialog->setQuadrant(mCurrentQuadrant);
    if (TrafolenHooks::runDialog(*mQuadrantDialog) != QDialog::Accepted)
        return;
    // Set before the save, so that the saver receives the quadrant already marked as modified.
    mCurrentQuadrant->setState(TLSObject::Modified);
    if (dataStore() && dataStore()->dataSaver())
        dataStore()->dataSaver()->saveQuadrant(mCurrentQuadrant);
    saveCheck();
    refreshTables(QuadrantTable);
}

void TLSManagementDialog::delQuadrant()
{
    if (!mCurrentQuadrant) {
        showCritical(tr("KRT2041"));
        return;
    }
    Quadrant *quadrant = mCurrentQuadrant;
    // The host deletion comes first, while the quadrant and its contents still exist for the saver
    // to read.
    if (dataStore() && dataStore()->dataSaver())
        dataStore()->dataSaver()->deleteQuadrant(quadrant);
    saveCheck();
    // A current waypoint or route inside the quadrant must be forgotten before the quadrant goes;
    // afterwards even asking for its parent would be unsafe.
    if (mCurrentWaypoint && mCurrentWaypoint->parent() == quadrant)
        mCurrentWaypoint = nullptr;
    if (mCurrentRoute && mCurrentRoute->parent() == quadrant)
        mCurrentRoute = nullptr;
    mCurrentQuadrant = nullptr;
    quadrant->removeFromParent();
    // All three tables are refilled, since the rows of the quadrant's waypoints and routes
    // disappear with it.
    fillFromModel();
}

// Creates a waypoint at the given point, has the user complete it and registers it in the quadrant
// before it is saved. The sheet is told last, when model and tables are up to date.
void TLSManagementDialog::addWaypoint(QPoint point)
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company) {
        showCritical(tr("KRT2040"));
        return;
    }
    // The target is the company's current quadrant, which need not be the one selected in the
    // table and held in mCurrentQuadrant.
    Quadrant *quadrant = company->currentQuadrant();
    if (!quadrant) {
        showCritical(tr("KRT2041"));
        return;
    }
    // It has the quadrant as parent but is registered there later by addWaypoint. Until that
    // succeeds this method owns it, so both early exits delete it.
    auto *waypoint = new Waypoint(quadrant);
    waypoint->moveTo(QPointF(point));
    mWaypointDialog->setNewWaypoint(waypoint);
    if (TrafolenHooks::runDialog(*mWaypointDialog) != QDialog::Accepted) {
        delete waypoint;
        return;
    }
    // A key the quadrant refuses is not saved: the new waypoint goes with the quadrant's text.
    if (!quadrant->addWaypoint(waypoint)) {
        showCritical(quadrant->takeErrorMessage());
        delete waypoint;
        return;
    }
    // The key was entered in the dialog, after the object was built, so the label is brought up to
    // date here.
    waypoint->updateLabel();
    if (dataStore()->dataSaver())
        dataStore()->dataSaver()->saveWaypoint(waypoint);
    saveCheck();
    refreshTables(WaypointTable);
    emit graphicsUpdateSignal();
}

// Edits the waypoint chosen in the table or on the sheet. The state is set and the saver called
// after the dialog is accepted, so a cancelled one leads to no host request.
void TLSManagementDialog::editWaypoint()
{
    if (!mCurrentWaypoint) {
        showCritical(tr("KRT2042"));
        return;
    }
    mWaypointDialog->setWaypoint(mCurrentWaypoint);
    if (TrafolenHooks::runDialog(*mWaypointDialog) != QDialog::Accepted)
        return;
    mCurrentWaypoint->setState(TLSObject::Modified);
    if (dataStore() && dataStore()->dataSaver())
        dataStore()->dataSaver()->saveWaypoint(mCurrentWaypoint);
    saveCheck();
    refreshTables(WaypointTable);
    emit graphicsUpdateSignal();
}

void TLSManagementDialog::delWaypoint()
{
    if (!mCurrentWaypoint) {
        showCritical(tr("KRT2042"));
        return;
    }
    // Routes refer to their waypoints by pointer, so a waypoint still in use is refused; its
    // routes have to be deleted first.
    if (!mCurrentWaypoint->routes().isEmpty()) {
        showCritical(tr("KRT2043"));
        return;
    }
    Waypoint *waypoint = mCurrentWaypoint;
    // The member is reset first and the local pointer used from here on, so nothing that runs
    // during the deletion can act on this waypoint as the current one.
    mCurrentWaypoint = nullptr;
    if (dataStore() && dataStore()->dataSaver())
        dataStore()->dataSaver()->deleteWaypoint(waypoint);
    saveCheck();
    // A false result means that no parent took charge of the waypoint, so it is deleted here. The
    // pointer must not be used after this line in either case.
    if (!waypoint->removeFromParent())
        delete waypoint;
    refreshTables(WaypointTable);
}

// Disposes of a route whether or not its quadrant already holds it: addRoute uses it for a
// cancelled or refused route, delRoute for an existing one. The caller must not touch the route
// afterwards.
void TLSManagementDialog::withdrawRoute(Route *route)
{
    if (!route->removeFromParent())
        delete route;
}

// Creates a route with its reverse side, either from points clicked on the sheet or, if the list
// is empty, between two waypoints picked in a chooser. It is saved after the dialog was accepted
// and the quadrant took it.
void TLSManagementDialog::addRoute(QList<Waypoint *> points)
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company) {
        showCritical(tr("KRT2040"));
        return;
    }
    Quadrant *quadrant = nullptr;
    if (points.isEmpty()) {
        ChooseWaypointsDialog chooser(this);
        if (TrafolenHooks::runDialog(chooser) != QDialog::Accepted)
            return;
        // An accepted chooser can still lack a quadrant or an end; the keys of both ends are read
        // below without a null test.
        if (!chooser.quadrant() || !chooser.fromWaypoint() || !chooser.toWaypoint()) {
            showCritical(tr("KRT0635"));
            return;
        }
        quadrant = chooser.quadrant();
        points = {chooser.fromWaypoint(), chooser.toWaypoint()};
    } else {
        // The store checked that clicked points share one quadrant; the route is created in the
        // company's current one.
        quadrant = company->currentQuadrant();
        if (!quadrant) {
            showCritical(tr("KRT2041"));
            return;
        }
    }
    auto *route = new Route(quadrant);
    // Both directions are prepared before the dialog opens. Points A, X, B give the forward key
    // AB, and the reverse side gets the key BA with the points B, X, A.
    route->setKey(points.first()->key() + points.last()->key());
    route->reverseRoute()->setKey(points.last()->key() + points.first()->key());
    route->setWaypoints(points);
    QList<Waypoint *> back = points;
    std::reverse(back.begin(), back.end());
    route->reverseRoute()->setWaypoints(back);
    mRouteDialog->setRoute(route);
    if (TrafolenHooks::runDialog(*mRouteDialog) != QDialog::Accepted) {
        withdrawRoute(route);
        return;
    }
    // The quadrant may refuse the route and supplies the reason. Nothing has been sent to the host
    // by then, so withdrawing the local object is enough.
    if (!quadrant->addRoute(route)) {
        showCritical(quadrant->takeErrorMessage());
        withdrawRoute(route);
        return;
    }
    if (dataStore()->dataSaver())
        dataStore()->dataSaver()->saveRoute(route);
    route->updatePen();
    saveCheck();
    refreshTables(RouteTable);
    emit graphicsUpdateSignal();
}

void TLSManagementDialog::editRoute()
{
    // A reverse side picked on the sheet is replaced by its forward route for good, so the
    // following steps and later commands work on the forward one.
    mCurrentRoute = forwardOf(mCurrentRoute);
    if (!mCurrentRoute) {
        showCritical(tr("KRT2044"));
        return;
    }
    mRouteDialog->setRoute(mCurrentRoute);
    if (TrafolenHooks::runDialog(*mRouteDialog) != QDialog::Accepted)
        return;
    mCurrentRoute->setState(TLSObject::Modified);
    // The dialog covers both directions, so both sides are marked before the single save call made
    // with the forward route.
    mCurrentRoute->reverseRoute()->setState(TLSObject::Modified);
    mCurrentRoute->updatePen();
    if (dataStore() && dataStore()->dataSaver())
        dataStore()->dataSaver()->saveRoute(mCurrentRoute);
    saveCheck();
    refreshTables(RouteTable);
    emit graphicsUpdateSignal();
}

void TLSManagementDialog::delRoute()
{
    // Resolved before the deletion because the saver is given the forward route, which stands for
    // both sides.
    mCurrentRoute = forwardOf(mCurrentRoute);
    if (!mCurrentRoute) {
        showCritical(tr("KRT2044"));
        return;
    }
    Route *route = mCurrentRoute;
    mCurrentRoute = nullptr;
    if (dataStore() && dataStore()->dataSaver())
        dataStore()->dataSaver()->deleteRoute(route);
    saveCheck();
    withdrawRoute(route);
    refreshTables(RouteTable);
}
