/*
 * Builds a modal dialog with one table of quadrants and two tables of the waypoints in the
 * selected quadrant, and turns the two picked rows into waypoint pointers. fillFromModel() loads
 * the quadrants and selects the first one; that selection runs slotSelectionChanged(), which sets
 * mQuadrant and fills both waypoint tables. accept() looks the picked keys up in mQuadrant, so it
 * depends on the slot having run. mFrom and mTo hold a checked pair only once the dialog has been
 * accepted.
 */
#include "choosewaypointsdialog.h"

#include "company.h"
#include "quadrant.h"
#include "route.h"
#include "tlsdatastore.h"
#include "waypoint.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Single selection lets currentRow() stand for the user's one choice; rows are added when the
// model is read.
QTableWidget *pointTable(QWidget *parent, const QString &name)
{
    auto *table = new QTableWidget(0, 2, parent);
    table->setObjectName(name);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    return table;
}

void fillRow(QTableWidget *table, int row, const QString &key, const QString &description)
{
    table->setItem(row, 0, new QTableWidgetItem(key));
    table->setItem(row, 1, new QTableWidgetItem(description));
}

} // namespace

ChooseWaypointsDialog::ChooseWaypointsDialog(QWidget *parent)
    : TLSVerwDlg(parent)
{
    setObjectName(QStringLiteral("ChooseWaypointsDialog"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(565, 424);
    setWindowTitle(tr("PGM2811"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tr("PGM2753") + QLatin1Char(':'), this);
    label->setObjectName(QStringLiteral("label"));
    layout->addWidget(label);
    mQuadrants = pointTable(this, QStringLiteral("tableQuadrants"));
    mQuadrants->setMaximumWidth(300);
    setHeaderIds(mQuadrants, "ChooseWaypointsDialog", {"PGM2752", "PGM2745"});
    layout->addWidget(mQuadrants);
    auto *grid = new QGridLayout;
    auto *fromLabel = new QLabel(tr("PGM2754") + QLatin1Char(':'), this);
    fromLabel->setObjectName(QStringLiteral("label_2"));
    auto *toLabel = new QLabel(tr("PGM2755") + QLatin1Char(':'), this);
    toLabel->setObjectName(QStringLiteral("label_3"));
    mFromTable = pointTable(this, QStringLiteral("tableWaypointFrom"));
    mToTable = pointTable(this, QStringLiteral("tableWaypointTo"));
    for (QTableWidget *table : {mFromTable, mToTable})
        setHeaderIds(table, "ChooseWaypointsDialog", {"PGM2756", "PGM2745"});
    grid->addWidget(fromLabel, 0, 0);
    grid->addWidget(toLabel, 0, 1);
    grid->addWidget(mFromTable, 1, 0);
    grid->addWidget(mToTable, 1, 1);
    layout->addLayout(grid);
    layout->addWidget(createOkCancel(this));
    styleTables();
    // Must be connected before fillFromModel() runs, because the selection made there is what
    // fills the waypoint tables.
    connect(mQuadrants, &QTableWidget::itemSelectionChanged, this, &ChooseWaypointsDialog::slotSelectionChanged);
}

void ChooseWaypointsDialog::fillFromModel()
{
    for (QTableWidget *table : {mQuadrants, mFromTable, mToTable}) {
        table->clearContents();
        table->setRowCount(0);
    }
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company)
        return;
    const QList<Quadrant *> quadrants = company->quadrants();
    mQuadrants->setRowCount(quadrants.size());
    // With sorting on, setItem() can move the row just written, and the description would then
    // land beside another key. Switching it on again sorts the finished rows.
    mQuadrants->setSortingEnabled(false);
    for (int row = 0; row < quadrants.size(); ++row)
        fillRow(mQuadrants, row, quadrants.at(row)->key(), quadrants.at(row)->description());
    mQuadrants->setSortingEnabled(true);
    // Selecting the first cell triggers slotSelectionChanged(); with no quadrants both waypoint
    // tables stay empty.
    if (mQuadrants->rowCount() > 0)
        mQuadrants->setCurrentCell(0, 0);
}

void ChooseWaypointsDialog::slotSelectionChanged()
{
    const int row = mQuadrants->currentRow();
    if (row < 0)
        return;
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    // The key comes from the cell because, after sorting, a row number no longer matches a
    // position in company->quadrants().
    QTableWidgetItem *item = mQuadrants->item(row, 0);
    mQuadrant = company && item ? company->quadrant(item->text()) : nullptr;
    for (QTableWidget *table : {mFromTable, mToTable}) {
        table->clearContents();
        table->setRowCount(0);
    }
    if (!mQuadrant)
        return;
    mFromTable->setSortingEnabled(false);
    mToTable->setSortingEnabled(false);
    for (Waypoint *waypoint : mQuadrant->waypoints()) {
        if (waypoint->waypointType() == int(WaypointType::Graphics))
            continue;
        // Both tables grow in step while sorting is off, so one row number serves both.
        const int at = mFromTable->rowCount();
        mFromTable->setRowCount(at + 1);
        mToTable->setRowCount(at + 1);
        fillRow(mFromTable, at, waypoint->key(), waypoint->description());
        fillRow(mToTable, at, waypoint->key(), waypoint->description());
    }
    mFromTable->setSortingEnabled(true);
    mToTable->setSortingEnabled(true);
}

void ChooseWaypointsDialog::accept()
{
    const int fromRow = mFromTable->currentRow();
    const int toRow = mToTable->currentRow();
    // Until a row is picked in both tables, Ok does nothing and the dialog stays open.
    if (!mQuadrant || fromRow < 0 || toRow < 0 || !mFromTable->item(fromRow, 0) || !mToTable->item(toRow, 0))
        return;
    mFrom = mQuadrant->waypoint(mFromTable->item(fromRow, 0)->text());
    mTo = mQuadrant->waypoint(mToTable->item(toRow, 0)->text());
    if (mFrom == mTo) {
        showCritical(tr("KRT0959"));
        return;
    }
    if (mFrom) {
        // The position in the route does not matter: if the start point A lists a route A-B-C,
        // both B and C are refused as its end point.
        for (Route *route : mFrom->routes()) {
            if (route->waypoints().contains(mTo)) {
                showCritical(tr("KRT0964").arg(route->key()));
                return;
            }
        }
    }
    QDialog::accept();
}
