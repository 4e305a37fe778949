/*
 * Offers the intersection points of the current company in a table and applies the user's choice
 * to the waypoint given by setWaypoint. fillFromModel maps each distinct id to the first waypoint
 * found with it, and that map then serves both outcomes: accept copies the mapped waypoint's data,
 * newIntersectionPoint derives a fresh id from the map's keys. The waypoint must therefore be set
 * and the table filled before the user chooses.
 */
#include "intersectionpointdialog.h"

#include "company.h"
#include "quadrant.h"
#include "stockplace.h"
#include "tlsdatasaver.h"
#include "tlsdatastore.h"
#include "transportmean.h"
#include "waypoint.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

IntersectionPointDialog::IntersectionPointDialog(QWidget *parent)
    : TLSVerwDlg(parent)
{
    setObjectName(QStringLiteral("IntersectionPointDialog"));
    resize(552, 400);
    auto *column = new QVBoxLayout(this);
    mLabel = new QLabel(this);
    mLabel->setObjectName(QStringLiteral("label"));
    mLabel->setStyleSheet(QStringLiteral("font: 85 10pt \"Sans Serif\";"));
    mTable = new QTableWidget(0, 3, this);
    mTable->setObjectName(QStringLiteral("tableIntersectionPoints"));
    connect(mTable, &QTableWidget::doubleClicked, this, &IntersectionPointDialog::accept);
    mNewButton = new QPushButton(this);
    mNewButton->setObjectName(QStringLiteral("pushButton"));
    mNewButton->setMaximumWidth(300);
    connect(mNewButton, &QPushButton::clicked, this, &IntersectionPointDialog::newIntersectionPoint);
    column->addWidget(mLabel);
    column->addWidget(mTable);
    column->addWidget(mNewButton);
    column->addWidget(createOkCancel(this));
    // Runs after the label, table and button exist, because it writes to all three.
    retranslate();
    styleTables();
}

IntersectionPointDialog::~IntersectionPointDialog() = default;

void IntersectionPointDialog::retranslate()
{
    setWindowTitle(tr("PGM2810"));
    mLabel->setText(tr("PGM2758:"));
    // The order must match the columns set in fillFromModel: point id, waypoint key, quadrant key.
    // accept reads the id back from column 0.
    setHeaderIds(mTable, "IntersectionPointDialog", {"PGM2745", "PGM2756", "PGM2752"});
    mNewButton->setText(tr("PGM2759"));
}

void IntersectionPointDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TLSVerwDlg::changeEvent(event);
}

void IntersectionPointDialog::fillFromModel()
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company)
        return;
    mIntersectionPoints.clear();
    // With sorting on, setting an item in the sorted column could move the row at once, and the
    // next setItem would then write into a different row.
    mTable->setSortingEnabled(false);
    for (const Quadrant *quadrant : company->quadrants()) {
        for (Waypoint *waypoint : quadrant->waypoints()) {
            const QString id = waypoint->intersectionPointId();
            // Several waypoints can share one id; the first in quadrant order gets the row and
            // becomes the source that accept copies from.
            if (id.isEmpty() || mIntersectionPoints.contains(id))
                continue;
            mIntersectionPoints.insert(id, waypoint);
            const int row = mTable->rowCount();
            mTable->setRowCount(row + 1);
            mTable->setItem(row, 0, new QTableWidgetItem(id));
            mTable->setItem(row, 1, new QTableWidgetItem(waypoint->key()));
            mTable->setItem(row, 2, new QTableWidgetItem(quadrant->key()));
        }
    }
    mTable->setSortingEnabled(true);
}

QString IntersectionPointDialog::nextIntersectionPointId(QStringList ids)
{
    if (ids.isEmpty())
        return QStringLiteral("S001");
    // Ordered as numbers, not as text: "S1000" is greater than "S999", so ids beyond 999 stay
    // unique.
    int greatest = 0;
    for (QString id : ids) {
        // remove() changes the string itself, hence the loop over copies. Text that is not a
        // number after this counts as 0.
        const int number = id.remove(QLatin1Char('S')).toInt();
        greatest = qMax(greatest, number);
    }
    // Gaps are not filled: S002 and S010 give 10 + 1, padded to "S011". The width of 3 is a
    // minimum, so 999 is followed by "S1000".
    return QStringLiteral("S%1").arg(greatest + 1, 3, 10, QLatin1Char('0'));
}

void IntersectionPointDialog::newIntersectionPoint()
{
    mNewPoint = true;
    if (mWaypoint)
        mWaypoint->setIntersectionPointId(nextIntersectionPointId(mIntersectionPoints.keys()));
    // The base version is called directly, since this class's accept() would join the selected row
    // instead.
    QDialog::accept();
}

void IntersectionPointDialog::accept()
{
    const int row = mTable->currentRow();
    // Looked up by the id text, not by row number, because sorting reorders the rows.
    Waypoint *source = row >= 0 && mTable->item(row, 0) ? mIntersectionPoints.value(mTable->item(row, 0)->text())
                                                        : nullptr;
    // Without a selected row or a waypoint to edit, the dialog closes as rejected and nothing is
    // changed.
    if (!source || !mWaypoint) {
        reject();
        return;
    }
    const QString id = mTable->item(row, 0)->text();
    // A key another waypoint of this quadrant holds stops the join before anything is changed
    // or deleted.
    auto *own = dynamic_cast<Quadrant *>(mWaypoint->parent());
    Waypoint *holder = own ? own->waypoint(source->key()) : nullptr;
    // Finding the edited waypoint itself is no conflict: it already has the source's key.
    if (holder && holder != mWaypoint) {
        showCritical(QCoreApplication::translate("ZAV", "KRT2003"));
        return;
    }
    mNewPoint = false;

    // The waypoint's own racks and means leave the host while it still has the key they are
    // stored under; after the rename they would name the point's rows instead.
    TLSDataSaver *saver = dataStore() ? dataStore()->dataSaver() : nullptr;
    for (StockPlace *place : mWaypoint->stockPlaces()) {
        const QString key = place->key();
        // keys() returns a separate list, so removing racks inside the loop does not disturb the
        // iteration.
        const QList<int> racks = place->racks().keys();
        for (int rack : racks) {
            if (saver)
                saver->deleteWaypointStockPlace(mWaypoint, place, rack);
            mWaypoint->removeStockPlace(key, rack);
        }
    }
    for (TransportMean *entry : mWaypoint->transportMeans()) {
        if (saver)
            saver->deleteWaypointTransportMean(mWaypoint, entry);
        mWaypoint->removeTransportMean(entry->key());
    }

    if (own)
        own->renameWaypointTo(mWaypoint, source->key());
    else
        mWaypoint->setKey(source->key());
    mWaypoint->setDescription(source->description());
    mWaypoint->setIntersectionPointId(id);

    for (const StockPlace *place : source->stockPlaces()) {
        StockPlace copy;
        copy.setKey(place->key());
        copy.setDescription(place->description());
        copy.setLocation(place->location());
        copy.setArea(place->area());
        for (const Shelf *rack : place->racks()) {
            // Each rack is rebuilt as a new object, so the source's own shelves are not handed to
            // a second place.
            auto *shelf = new Shelf;
            shelf->setKey(rack->key());
            shelf->setRack(rack->rack());
            shelf->setFromPosition(rack->fromPosition());
            shelf->setToPosition(rack->toPosition());
            copy.addShelf(shelf);
        }
        // The copy lives on the stack until the end of this iteration, so its address must not be
        // kept beyond the call.
        mWaypoint->addStockPlace(&copy);
    }
    for (const TransportMean *entry : source->transportMeans()) {
        TransportMean copy;
        copy.setKey(entry->key());
        copy.setGroupLimit(entry->groupLimit());
        copy.setTransshipConstant(entry->transshipConstant());
        mWaypoint->addTransportMean(&copy);
    }
    mWaypoint->setType(source->waypointType());
    QDialog::accept();
}
