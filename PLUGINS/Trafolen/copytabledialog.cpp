/*
 * Lists the waypoints or routes of all quadrants of the current company and copies the values of
 * the picked one into a target object. The mode decides which table is visible, which one
 * fillFromModel() fills and which one accept() reads, so setMode() has to come before
 * fillFromModel(). The tables hold only texts; accept() passes the keys of the picked row to
 * copyWaypointValues() or copyRouteValues(), which find the source in the model again. The target
 * must be set before Ok, otherwise the dialog closes without copying.
 */
#include "copytabledialog.h"

#include "company.h"
#include "quadrant.h"
#include "route.h"
#include "tlsdatastore.h"
#include "transportmean.h"
#include "waypoint.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QTableWidget>

CopyTableDialog::CopyTableDialog(QWidget *parent)
    : TLSVerwDlg(parent)
{
    setObjectName(QStringLiteral("CopyTableDialog"));
    resize(629, 434);
    auto *tables = new QWidget(this);
    tables->setObjectName(QStringLiteral("horizontalLayoutWidget"));
    tables->setGeometry(10, 10, 610, 380);
    auto *row = new QHBoxLayout(tables);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(0, 0, 0, 0);
    mWaypoints = new QTableWidget(0, 3, tables);
    mWaypoints->setObjectName(QStringLiteral("tableWaypoints"));
    mRoutes = new QTableWidget(0, 5, tables);
    mRoutes->setObjectName(QStringLiteral("tableRoutes"));
    row->addWidget(mWaypoints);
    row->addWidget(mRoutes);
    QDialogButtonBox *buttons = createOkCancel(this);
    buttons->setGeometry(280, 400, 341, 32);
    retranslate();
    styleTables();
}

CopyTableDialog::~CopyTableDialog() = default;

// The order of the headings is the column order that fillFromModel() writes and accept() reads:
// quadrant key, then object key, and for routes the two end points in columns 3 and 4.
void CopyTableDialog::retranslate()
{
    setWindowTitle(tr("PGM2811"));
    setHeaderIds(mWaypoints, "CopyTableDialog", {"PGM2752", "PGM2756", "PGM2744"});
    setHeaderIds(mRoutes, "CopyTableDialog", {"PGM2752", "PGM2757", "PGM2744", "PGM2754", "PGM2755"});
}

void CopyTableDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TLSVerwDlg::changeEvent(event);
}

// Only hides a table and never shows one again, so switching modes later would leave both hidden.
void CopyTableDialog::setMode(int mode)
{
    mMode = mode;
    if (mode == WaypointMode)
        mRoutes->hide();
    else
        mWaypoints->hide();
}

void CopyTableDialog::fillFromModel()
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company)
        return;
    // Rows are written cell by cell; with sorting on, a row could move after its first cell and
    // the rest would go to another row.
    mWaypoints->setSortingEnabled(false);
    mRoutes->setSortingEnabled(false);
    auto addRow = [](QTableWidget *table, const QStringList &texts) {
        const int row = table->rowCount();
        table->setRowCount(row + 1);
        for (int column = 0; column < texts.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(texts.at(column)));
    };
    for (const Quadrant *quadrant : company->quadrants()) {
        if (mMode == WaypointMode) {
            for (const Waypoint *waypoint : quadrant->waypoints())
                if (waypoint->waypointType() != int(WaypointType::Graphics))
                    addRow(mWaypoints, {quadrant->key(), waypoint->key(), waypoint->description()});
        } else if (mMode == RouteMode) {
            for (const Route *route : quadrant->routes()) {
                // Only the two ends are shown, so a route A-B-C appears with A and C. A route
                // without points, or with a null end, has no keys to show and is left out.
                const QList<Waypoint *> points = route->waypoints();
                if (points.isEmpty() || !points.first() || !points.last())
                    continue;
                addRow(mRoutes, {quadrant->key(), route->key(), route->description(), points.first()->key(),
                                 points.last()->key()});
            }
        }
    }
    mWaypoints->setSortingEnabled(true);
    mRoutes->setSortingEnabled(true);
}

void CopyTableDialog::accept()
{
    // Any other mode has no table to read; Ok then just closes the dialog.
    QTableWidget *table = mMode == WaypointMode ? mWaypoints : mMode == RouteMode ? mRoutes : nullptr;
    if (!table) {
        QDialog::accept();
        return;
    }
    const int row = table->currentRow();
    // Ok without a picked row counts as a cancel: the dialog closes and the target is untouched.
    if (row < 0 || !table->item(row, 0) || !table->item(row, 1)) {
        reject();
        return;
    }
    const QString quadrantKey = table->item(row, 0)->text();
    const QString key = table->item(row, 1)->text();
    if (mMode == WaypointMode) {
        // A key the target cannot take leaves everything as it was, and the choice open.
        if (!copyWaypointValues(quadrantKey, key))
            return;
    } else {
        // By its two waypoints: two routes may share the joined key shown.
        const QTableWidgetItem *from = table->item(row, 3);
        const QTableWidgetItem *to = table->item(row, 4);
        copyRouteValues(quadrantKey, key, from ? from->text() : QString(), to ? to->text() : QString());
    }
    QDialog::accept();
}

// Returns false only when the target's quadrant refuses the new key. A missing source or target
// returns true, so accept() closes the dialog with nothing copied.
bool CopyTableDialog::copyWaypointValues(const QString &quadrantKey, const QString &waypointKey)
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    Quadrant *quadrant = company ? company->quadrant(quadrantKey) : nullptr;
    Waypoint *source = quadrant ? quadrant->waypoint(waypointKey) : nullptr;
    if (!source || !mTargetWaypoint)
        return true;
    // An intersection point carries the key of its twins: the target takes it in its own
    // quadrant, and only when no other waypoint there holds it.
    if (!source->intersectionPointId().isEmpty() && source->key() != mTargetWaypoint->key()) {
        // The key comes first, before any other value is written, so a refusal leaves the target
        // unchanged. The quadrant does the renaming because it finds its waypoints by key.
        auto *own = dynamic_cast<Quadrant *>(mTargetWaypoint->parent());
        if (own && !own->renameWaypointTo(mTargetWaypoint, source->key())) {
            showCritical(own->takeErrorMessage());
            return false;
        }
        // Without a quadrant as parent there are no other waypoints to check against, so the key
        // is set directly.
        if (!own)
            mTargetWaypoint->setKey(source->key());
    }
    // Copied even when empty: a source that is no intersection point clears the target's id, while
    // the target keeps its own key.
    mTargetWaypoint->setIntersectionPointId(source->intersectionPointId());
    mTargetWaypoint->setImage(source->image());
    for (const TransportMean *entry : source->transportMeans()) {
        // This object ends with each pass, so the loop relies on addTransportMean() taking the
        // values and not keeping the pointer. Entries already at the target are not removed here.
        TransportMean copy;
        copy.setKey(entry->key());
        copy.setDescription(entry->description());
        copy.setGroupLimit(entry->groupLimit());
        copy.setTransshipConstant(entry->transshipConstant());
        mTargetWaypoint->addTransportMean(&copy);
    }
    return true;
}

// Copies the values but not the key or the waypoints, so the target keeps its identity and its
// course.
void CopyTableDialog::copyRouteValues(const QString &quadrantKey, const QString &routeKey, const QString &fromKey,
                                      const QString &toKey)
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    Quadrant *quadrant = company ? company->quadrant(quadrantKey) : nullptr;
    Route *source = nullptr;
    if (quadrant)
        source = fromKey.isEmpty() && toKey.isEmpty() ? quadrant->route(routeKey) : quadrant->route(fromKey, toKey);
    if (!source || !mTargetRoute)
        return;
    mTargetRoute->setDescription(source->description());
    mTargetRoute->setActive(source->isActive());
    mTargetRoute->setOffset(source->offset());
    mTargetRoute->setRating(source->rating());
    mTargetRoute->setLength(source->length());
    for (const TransportMean *entry : source->transportMeans()) {
        // Route entries carry comment, rating and offset, where waypoint entries carry group limit
        // and transship constant. As there, the object lives for one pass only.
        TransportMean copy;
        copy.setKey(entry->key());
        copy.setDescription(entry->description());
        copy.setComment(entry->comment());
        copy.setRating(entry->rating());
        copy.setOffset(entry->offset());
        mTargetRoute->addTransportMean(&copy, false);
    }
}
