/*
 * Writes changes of quadrants, waypoints and routes to the host tables as insert, update and
 * delete requests, and moves the objects' states on according to the replies. A public operation
 * first resets the error state, finds the company by way of the parents (object, quadrant,
 * company) and builds field maps that become request documents. write() sends a document once or
 * with retries and lets checkReturnXML judge the reply. Failures found there gather in mError and
 * mErrorMessage; the inner helpers do not reset these, so one operation can run many of them, and
 * the caller reads the result before it starts the next operation.
 */
#include "tlsdatasaver.h"

#include "company.h"
#include "quadrant.h"
#include "route.h"
#include "stockplace.h"
#include "transportmean.h"
#include "waypoint.h"
#include "comservicerequest.h"
#include "comtelegramdump.h"
#include "krttlsses.h"
#include "logmodule.h"
#include "tlsdataloader.h"
#include "tlsdatastore.h"
#include "tlsxmlevents.h"
#include "zavconfig.h"

#include <QCoreApplication>

#include <algorithm>

#define TLSLOG(level) ZAVLOG(level, QStringLiteral("Trafolen"))

namespace {

// Time-out of one attempt in milliseconds. Together with the two values below, a request that
// times out on every attempt takes 11 x 10 s plus 10 pauses of 0.5 s, about 115 s.
constexpr int kWriteTimeout = 10000;
// Repeats after the first attempt, so a request is sent up to eleven times.
constexpr int kRetries = 10;
constexpr int kRetryPauseMs = 500;

// Language for the request header; empty when there is no general configuration.
QString configuredLanguage()
{
    const ZAVConfig *general = KRTTLSSes::generalConfig();
    return general ? general->value(QStringLiteral("General/Language")).toString() : QString();
}

} // namespace

TLSDataSaver::TLSDataSaver(TLSDataStore *store)
    : mStore(store)
{
    // Per table, the fields that buildUpdateRequest names in UPDFLD-REC beside the full row. Key
    // fields such as QUKONZ and QUQU are sent in the row but are not listed here.
    mUpdatable.insert(QStringLiteral("PQUSTAM"), {"QUBEZ", "QUBILD"});
    mUpdatable.insert(QStringLiteral("PQUSUB1"), {"QUXKOO", "QUYKOO", "QUSPKZ", "QUSPID", "QUARWP"});
    mUpdatable.insert(QStringLiteral("PWPSTAM"), {"WPBILD"});
    mUpdatable.insert(QStringLiteral("PWPSUB1"), {"WPUMKO", "WPGGNF"});
    mUpdatable.insert(QStringLiteral("PSCHLUE"), {"SLTXT2"});
    mUpdatable.insert(QStringLiteral("PTLSTRE"), {"TSSID2", "TSIAKZ", "TSWSTR", "TSTPMI", "TSBEM", "TSOFFS", "TSBEWE"});
    mUpdatable.insert(QStringLiteral("PTLSUB1"), {"TSSID2"});
}

TLSDataSaver::~TLSDataSaver() = default;

// The quadrant's company, or null when the quadrant hangs in no company.
static Company *companyOf(const Quadrant *quadrant)
{
    // The cast gives null for a quadrant without a parent as well as for a parent of another type.
    return quadrant ? dynamic_cast<Company *>(quadrant->parent()) : nullptr;
}

// Works for waypoints and routes alike. A null result may go straight into companyOf, which then
// answers null too; that is why callers test only the company: a company that is not null implies
// a quadrant that is not null.
static Quadrant *quadrantOf(const TLSObject *object)
{
    return object ? dynamic_cast<Quadrant *>(object->parent()) : nullptr;
}

// The letter stored in QUARWP; a type without a letter gives an empty text.
static QString typeCode(int type)
{
    switch (type) {
    case int(WaypointType::Graphics):
        return QStringLiteral("G");
    case int(WaypointType::Stock):
        return QStringLiteral("N");
    case int(WaypointType::Buffer):
        return QStringLiteral("P");
    default:
        return QString();
    }
}

template<typename T>
static QList<T *> sortedByKey(QList<T *> objects)
{
    // The list was taken by value, so sorting leaves the caller's order alone. Requests and error
    // texts thereby follow the keys, whatever order the model holds the objects in.
    std::sort(objects.begin(), objects.end(), [](const T *a, const T *b) { return a->key() < b->key(); });
    return objects;
}

// The waypoint's rows on its quadrant in the waypoint tables.
static TLSDataSaver::FieldMap waypointKeys(const Waypoint *waypoint, const Quadrant *quadrant, const Company *company)
{
    // Shared by saving and deleting, so that both address the same rows. Neither pointer may be
    // null here; the callers have checked the company before.
    return {{QStringLiteral("WPKONZ"), TLSDataSaver::konzValue(company, QStringLiteral("LT"))},
            {QStringLiteral("WPFIRM"), TLSDataSaver::firmValue(company, QStringLiteral("LT"))},
            {QStringLiteral("WPWP"), waypoint->key()},
            {QStringLiteral("WPWPID1"), quadrant->key()}};
}

// The key of a route's rows in the route tables: company, first and last point. Saving and
// deleting both build on it, so a delete always names the rows a save wrote.
static TLSDataSaver::FieldMap routeKeys(const QList<Waypoint *> &points, const Company *company)
{
    // Needs at least one point, because first() and last() are not allowed on an empty list; the
    // callers turn away routes with fewer than two. The reverse direction has rows of its own,
    // since its first and last point change places.
    return {{QStringLiteral("TSKONZ"), TLSDataSaver::konzValue(company, QStringLiteral("LT"))},
            {QStringLiteral("TSFIRM"), TLSDataSaver::firmValue(company, QStringLiteral("LT"))},
            {QStringLiteral("TSVWP"), points.first()->key()},
            {QStringLiteral("TSNWP"), points.last()->key()}};
}

// Called once at the start of each public operation. Calling it in a helper would wipe out
// failures already noted in the same operation, for example those of earlier waypoints in
// deleteQuadrant.
void TLSDataSaver::startOperation()
{
    mError = false;
    mErrorMessage.clear();
}

void TLSDataSaver::saveQuadrant(Quadrant *quadrant)
{
    startOperation();
    Company *company = companyOf(quadrant);
    if (!company)
        return;
    // The same row serves insert and update; the update additionally names QUBEZ and QUBILD as its
    // changeable fields.
    const FieldMap row{{QStringLiteral("QUKONZ"), konzValue(company, QStringLiteral("LT"))},
                       {QStringLiteral("QUFIRM"), firmValue(company, QStringLiteral("LT"))},
                       {QStringLiteral("QUQU"), quadrant->key()},
                       {QStringLiteral("QUBEZ"), quadrant->description()},
                       {QStringLiteral("QUBILD"), quadrant->image()}};
    bool written = false;
    if (quadrant->state() == TLSObject::New) {
        TLSLOG(DEBUG) << "Insert quadrant " << quadrant->key();
        written = write(buildWriteRequest(QStringLiteral("PQUSTAM"), company->key(), row));
    } else if (quadrant->state() == TLSObject::Modified) {
        TLSLOG(DEBUG) << "Update quadrant " << quadrant->key();
        written = write(buildUpdateRequest(QStringLiteral("PQUSTAM"), company->key(), row));
    } else {
        return;
    }
    // A quadrant the host did not take keeps its state, so the next save tries again.
    if (written)
        quadrant->setState(TLSObject::Unchanged);
}

void TLSDataSaver::saveWaypoint(Waypoint *waypoint)
{
    startOperation();
    if (!waypoint)
        return;
    Quadrant *quadrant = quadrantOf(waypoint);
    Company *company = companyOf(quadrant);
    if (!company)
        return;
    saveWaypointRows(waypoint, quadrant, company);
}

// Cuts the text of the latest failure out of mErrorMessage and puts the message back as it was, so
// that the caller can store the text behind a heading of its own. With "A" before and "A\nB" now
// it returns "B" and leaves "A"; the + 1 skips the line break that setError and checkReturnXML put
// between two texts. mError stays set.
QString TLSDataSaver::takeNewText(const QString &before, bool flagBefore)
{
    QString added = mErrorMessage;
    if (flagBefore && added.startsWith(before))
        added = added.mid(before.size() + 1);
    // Without an earlier error the new text had replaced the message rather than extended it, so
    // there is nothing to put back.
    mErrorMessage = flagBefore ? before : QString();
    return added;
}

// Saves in a fixed order: the placement, the key entry of a buffer, the transport means, then the
// racks. A refused placement ends the save; a refused mean or rack does not keep the others from
// being sent.
void TLSDataSaver::saveWaypointRows(Waypoint *waypoint, Quadrant *quadrant, Company *company)
{
    const QString options = company->key();
    const QString konz = konzValue(company, QStringLiteral("LT"));
    const QString firm = firmValue(company, QStringLiteral("LT"));
    const bool buffer = waypoint->waypointType() == int(WaypointType::Buffer);
    const QString id = waypoint->intersectionPointId();
    // Row for PQUSUB1, used by insert and update. The casts cut the coordinates to whole numbers
    // toward zero, so 12.9 becomes 12 and -3.7 becomes -3. QUSPKZ is "1" exactly when QUSPID holds
    // an id.
    const FieldMap placement{{QStringLiteral("QUKONZ"), konz},
                             {QStringLiteral("QUFIRM"), firm},
                             {QStringLiteral("QUQU"), quadrant->key()},
                             {QStringLiteral("QUWP"), waypoint->key()},
                             {QStringLiteral("QUXKOO"), QString::number(static_cast<qint64>(waypoint->pos().x()))},
                             {QStringLiteral("QUYKOO"), QString::number(static_cast<qint64>(waypoint->pos().y()))},
                             {QStringLiteral("QUSPID"), id},
                             {QStringLiteral("QUSPKZ"), id.isEmpty() ? QStringLiteral("0") : QStringLiteral("1")},
                             {QStringLiteral("QUARWP"), typeCode(waypoint->waypointType())}};
    // Key text of a buffer under SLID E120. It takes the company values with suffix SL, unlike the
    // other rows of the waypoint, which take LT.
    const FieldMap keyEntry{{QStringLiteral("SLKONZ"), konzValue(company, QStringLiteral("SL"))},
                            {QStringLiteral("SLKGRP"), firmValue(company, QStringLiteral("SL"))},
                            {QStringLiteral("SLID"), QStringLiteral("E120")},
                            {QStringLiteral("SLKEY"), waypoint->key()},
                            {QStringLiteral("SLSTYP"), QStringLiteral("0")},
                            {QStringLiteral("SLFLD1"), QStringLiteral("0")},
                            {QStringLiteral("SLFLD4"), QStringLiteral("0")},
                            {QStringLiteral("SLTXT1"), QStringLiteral("Puffer TLS")},
                            {QStringLiteral("SLTXT2"), waypoint->description()},
                            {QStringLiteral("SLGWLO"), QStringLiteral("2")},
                            {QStringLiteral("SLGWLU"), QStringLiteral("1")}};
    FieldMap keys = waypointKeys(waypoint, quadrant, company);
    // Only the rack rows carry WPTTLS; the transport means below are built on the plain keys.
    FieldMap rackKeys = keys;
    rackKeys.insert(QStringLiteral("WPTTLS"), QStringLiteral("1"));

    // An Unchanged waypoint takes neither branch but still goes on to its means and racks, so that
    // entries with a New or Modified state of their own are sent.
    if (waypoint->state() == TLSObject::New) {
        TLSLOG(DEBUG) << "Insert waypoint " << waypoint->key();
        COMSRVData request = buildWriteRequest(QStringLiteral("PQUSUB1"), options, placement);
        COMSRVData reply = sendCycle(request);
        // toString(1) turns the whole document into text, so it is called only when the debug line
        // will be written.
        if (LogModule::getCurrentLevel() >= DEBUG)
            TLSLOG(DEBUG) << "WP Save Request: " << request.getDocument().toString(1);
        if (!checkReturnXML(reply)) {
            // Undo what the host may hold of the waypoint; the waypoint stays in the model as New,
            // so that the caller keeps a valid object and the next save tries again.
            const QString text = mErrorMessage;
            deleteWaypointRows(waypoint, quadrant, company);
            // The deletes report into the same mError and mErrorMessage, so the text of the
            // refused insert was set aside and now replaces whatever they added.
            mError = true;
            mErrorMessage = text;
            return;
        }
        // The key entry of a buffer may still be on the host from an earlier waypoint of this key.
        if (buffer)
            sendCycle(buildWriteRequest(QStringLiteral("PSCHLUE"), options, keyEntry));
    } else if (waypoint->state() == TLSObject::Modified) {
        TLSLOG(DEBUG) << "Update waypoint " << waypoint->key();
        // After a refused update the waypoint stays Modified and its means and racks are not sent;
        // the next save starts again with the placement.
        if (!write(buildUpdateRequest(QStringLiteral("PQUSUB1"), options, placement)))
            return;
        if (buffer)
            write(buildUpdateRequest(QStringLiteral("PSCHLUE"), options, keyEntry));
    }

    // Entries and racks that the host refused stay in the model as New and are named here, each
    // followed by the host's text; the next save writes them again.
    QString collected;
    for (TransportMean *entry : sortedByKey(waypoint->transportMeans())) {
        // A fresh copy of the keys for each mean, so no field of the previous entry can remain in
        // the row.
        FieldMap row = keys;
        row.insert(QStringLiteral("WPTPMI"), entry->key());
        row.insert(QStringLiteral("WPUMKO"), QString::number(entry->transshipConstant()));
        row.insert(QStringLiteral("WPGGNF"), entry->groupLimit() ? QStringLiteral("1") : QStringLiteral("0"));
        // Both values are needed by takeNewText: the flag tells whether a failure extends the
        // message or replaces it, and the old text tells where the new part begins.
        const QString before = mErrorMessage;
        const bool flagBefore = mError;
        if (entry->state() == TLSObject::New) {
            TLSLOG(DEBUG) << "Insert transportmean for waypoint " << waypoint->key() << " " << entry->key();
            COMSRVData request = buildWriteRequest(QStringLiteral("PWPSUB1"), options, row);
            COMSRVData reply = sendCycle(request);
            if (LogModule::getCurrentLevel() >= DEBUG)
                TLSLOG(DEBUG) << "TM saved?" << request.getDocument().toString(1);
            if (checkReturnXML(reply)) {
                entry->setState(TLSObject::Unchanged);
            } else {
                // Gives a block of a line break, the translated label, ": ", the key of the mean
                // and a line break, followed by the host's text. Moving that text out of
                // mErrorMessage keeps it from appearing twice when collected is appended at the
                // end.
                collected += QStringLiteral("\n%1: %2\n")
                                 .arg(QCoreApplication::translate("TLSDataStore", "PGM2678"), entry->key())
                             + takeNewText(before, flagBefore);
            }
        } else if (entry->state() == TLSObject::Modified) {
            // A refused update keeps the entry Modified, and its text stays directly in
            // mErrorMessage instead of going into collected.
            TLSLOG(DEBUG) << "Update transportmean for waypoint " << waypoint->key() << " " << entry->key();
            if (write(buildUpdateRequest(QStringLiteral("PWPSUB1"), options, row)))
                entry->setState(TLSObject::Unchanged);
        }
    }

    // Every rack is written on every save: the old rows of this waypoint go first.
    sendCycle(buildDeleteRequest(QStringLiteral("PWPSTAML4"), rackKeys));
    // One map serves all racks of the waypoint: inserting a name that is already there replaces
    // its value, so the loops overwrite only the fields of the place and of the rack.
    FieldMap rack = rackKeys;
    rack.insert(QStringLiteral("WPTRES"), QStringLiteral("0"));
    rack.insert(QStringLiteral("WPTCON"), QStringLiteral("0"));
    rack.insert(QStringLiteral("WPTYM"), QStringLiteral("0"));
    rack.insert(QStringLiteral("WPBILD"), waypoint->image());
    for (StockPlace *place : sortedByKey(waypoint->stockPlaces())) {
        rack.insert(QStringLiteral("WPORT"), place->location());
        rack.insert(QStringLiteral("WPBER"), place->area());
        // Each rack is a row of its own with its number and its first and last position; a place
        // without racks therefore leaves no row.
        for (Shelf *shelf : place->racks()) {
            rack.insert(QStringLiteral("WPREG"), QString::number(shelf->rack()));
            rack.insert(QStringLiteral("WPVHOR"), QString::number(shelf->fromPosition()));
            rack.insert(QStringLiteral("WPNHOR"), QString::number(shelf->toPosition()));
            const QString before = mErrorMessage;
            const bool flagBefore = mError;
            if (write(buildWriteRequest(QStringLiteral("PWPSTAM"), options, rack))) {
                shelf->setState(TLSObject::Unchanged);
            } else {
                // The old row was covered by the delete before the loops, so a refused rack counts
                // as New whatever its state was.
                shelf->setState(TLSObject::New);
                // The numbers in the pattern follow the argument list, not the reading order: the
                // label %7 comes first, then the place as %1. For place A, rack 3 and positions 1
                // to 5 it reads label: A / label: 3 / label: 1 - 5. All seven are filled in by one
                // call, so a percent sign in a key is not taken for a placeholder.
                collected += QStringLiteral("\n%7: %1 / %5: %2 / %6: %3 - %4\n")
                                 .arg(place->key(), QString::number(shelf->rack()),
                                      QString::number(shelf->fromPosition()), QString::number(shelf->toPosition()),
                                      QCoreApplication::translate("TLSDataStore", "PGM2797"),
                                      QCoreApplication::translate("TLSDataStore", "PGM2866"),
                                      QCoreApplication::translate("TLSDataStore", "PGM0749"))
                             + takeNewText(before, flagBefore);
            }
            place->setState(TLSObject::Unchanged);
        }
    }
    if (!collected.isEmpty()) {
        // Appended rather than assigned, because mErrorMessage may still hold the texts of refused
        // updates, which were not collected.
        mErrorMessage += collected;
        mError = true;
    }
    // Reached even when entries or racks were refused; those keep their own New state, and the
    // waypoint itself is not inserted a second time.
    waypoint->setState(TLSObject::Unchanged);
}

void TLSDataSaver::deleteWaypoint(Waypoint *waypoint)
{
    startOperation();
    if (!waypoint)
        return;
    Quadrant *quadrant = quadrantOf(waypoint);
    Company *company = companyOf(quadrant);
    if (!company)
        return;
    deleteWaypointRows(waypoint, quadrant, company);
}

// Also serves as the undo of a refused insert and as a step of deleteQuadrant, so it neither
// resets the error state nor changes the model. A refused delete is noted and the following ones
// are still sent.
void TLSDataSaver::deleteWaypointRows(Waypoint *waypoint, Quadrant *quadrant, Company *company)
{
    const QString konz = konzValue(company, QStringLiteral("LT"));
    const QString firm = firmValue(company, QStringLiteral("LT"));
    // Sent once, without the retry cycle, like the rack delete below.
    write(buildDeleteRequest(QStringLiteral("PQUSUB1"), {{QStringLiteral("QUKONZ"), konz},
                                                         {QStringLiteral("QUFIRM"), firm},
                                                         {QStringLiteral("QUQU"), quadrant->key()},
                                                         {QStringLiteral("QUWP"), waypoint->key()}}),
          true);
    FieldMap rackKeys = waypointKeys(waypoint, quadrant, company);
    rackKeys.insert(QStringLiteral("WPTTLS"), QStringLiteral("1"));
    write(buildDeleteRequest(QStringLiteral("PWPSTAML4"), rackKeys), true);
    // The transport-mean rows are held per waypoint key for the whole company: they go only with
    // the last waypoint of that key.
    for (Quadrant *other : company->quadrants()) {
        // The waypoint may itself still be in its quadrant and be found here, so only a different
        // object with the same key counts as a twin.
        Waypoint *twin = other->waypoint(waypoint->key());
        if (twin && twin != waypoint) {
            TLSLOG(DEBUG) << "Transport means of waypoint " << waypoint->key() << " kept for quadrant "
                          << other->key();
            return;
        }
    }
    // WPWPID1 is left out and WPTPMI is "*", so the request is tied neither to one quadrant nor to
    // one transport mean.
    write(buildDeleteRequest(QStringLiteral("PWPSUB1"), {{QStringLiteral("WPKONZ"), konz},
                                                         {QStringLiteral("WPFIRM"), firm},
                                                         {QStringLiteral("WPWP"), waypoint->key()},
                                                         {QStringLiteral("WPTPMI"), QStringLiteral("*")}}));
}

// Deletes the row of one mean at this waypoint. In contrast to the removal of a whole waypoint,
// the key names the quadrant as well.
void TLSDataSaver::deleteWaypointTransportMean(Waypoint *waypoint, TransportMean *mean)
{
    startOperation();
    if (!waypoint || !mean)
        return;
    Quadrant *quadrant = quadrantOf(waypoint);
    Company *company = companyOf(quadrant);
    if (!company)
        return;
    FieldMap row = waypointKeys(waypoint, quadrant, company);
    row.insert(QStringLiteral("WPTPMI"), mean->key());
    write(buildDeleteRequest(QStringLiteral("PWPSUB1"), row));
}

// Deletes one rack of a stock place; the other racks of the place keep their rows.
void TLSDataSaver::deleteWaypointStockPlace(Waypoint *waypoint, StockPlace *place, int rack)
{
    startOperation();
    if (!waypoint || !place)
        return;
    Quadrant *quadrant = quadrantOf(waypoint);
    Company *company = companyOf(quadrant);
    // value() gives null when the place has no entry for rack, and the operation then ends without
    // a request and without an error.
    const Shelf *shelf = place->racks().value(rack);
    if (!company || !shelf)
        return;
    // Names the fields saveWaypointRows writes for a rack except WPBILD, so a field added to the
    // rack row there may be needed here too.
    FieldMap row = waypointKeys(waypoint, quadrant, company);
    row.insert(QStringLiteral("WPTTLS"), QStringLiteral("1"));
    row.insert(QStringLiteral("WPTRES"), QStringLiteral("0"));
    row.insert(QStringLiteral("WPTCON"), QStringLiteral("0"));
    row.insert(QStringLiteral("WPTYM"), QStringLiteral("0"));
    row.insert(QStringLiteral("WPORT"), place->location());
    row.insert(QStringLiteral("WPBER"), place->area());
    row.insert(QStringLiteral("WPREG"), QString::number(shelf->rack()));
    row.insert(QStringLiteral("WPVHOR"), QString::number(shelf->fromPosition()));
    row.insert(QStringLiteral("WPNHOR"), QString::number(shelf->toPosition()));
    write(buildDeleteRequest(QStringLiteral("PWPSTAM"), row));
}

void TLSDataSaver::saveRoute(Route *route)
{
    startOperation();
    saveRouteRows(route);
}

// Saves the route's own row, its transport means, its via points and then the reverse route. Kept
// apart from saveRoute because it calls itself, and a reset in the second pass would lose the
// failures of the first.
void TLSDataSaver::saveRouteRows(Route *route)
{
    if (!route)
        return;
    Quadrant *quadrant = quadrantOf(route);
    Company *company = companyOf(quadrant);
    // Needs a start and an end; with fewer than two points nothing is sent, and the reverse route
    // is not reached either.
    const QList<Waypoint *> points = route->waypoints();
    if (!company || points.size() < 2)
        return;
    const QString options = company->key();
    const FieldMap keys = routeKeys(points, company);
    FieldMap row = keys;
    // Empty for an active route and "1" for an inactive one.
    row.insert(QStringLiteral("TSIAKZ"), route->isActive() ? QString() : QStringLiteral("1"));
    row.insert(QStringLiteral("TSSID1"), quadrant->key());
    row.insert(QStringLiteral("TSBEM"), route->description());
    // Fixed notation with three decimals, so 12.5 is sent as "12.500".
    row.insert(QStringLiteral("TSWSTR"), QString::number(route->length(), 'f', 3));
    // An empty TSTPMI marks the route's own row. The rows of its transport means lie in the same
    // table under the same points and differ by their key in this field.
    row.insert(QStringLiteral("TSTPMI"), QString());
    row.insert(QStringLiteral("TSOFFS"), QString::number(route->offset()));
    row.insert(QStringLiteral("TSBEWE"), QString::number(route->rating()));
    // Kept from the start, because the steps for the via points and the final state depend on what
    // the route was before this save.
    const int state = route->state();
    // Stays true for an Unchanged route, whose row the host already holds.
    bool rowWritten = true;
    if (state == TLSObject::New) {
        TLSLOG(DEBUG) << "Insert route " << route->key();
        rowWritten = write(buildWriteRequest(QStringLiteral("PTLSTRE"), options, row));
    } else if (state == TLSObject::Modified) {
        TLSLOG(DEBUG) << "Update route " << route->key();
        rowWritten = write(buildUpdateRequest(QStringLiteral("PTLSTRE"), options, row));
    }

    // The row map is reused: key, offset, rating and comment come from the mean, the remaining
    // fields from the route. Each entry follows its own state, so changed means are also sent for
    // an Unchanged route.
    for (TransportMean *entry : sortedByKey(route->transportMeans())) {
        row.insert(QStringLiteral("TSTPMI"), entry->key());
        row.insert(QStringLiteral("TSOFFS"), QString::number(entry->offset()));
        row.insert(QStringLiteral("TSBEWE"), QString::number(entry->rating()));
        row.insert(QStringLiteral("TSBEM"), entry->comment());
        if (entry->state() == TLSObject::New) {
            TLSLOG(DEBUG) << "Insert transport mean for route " << route->key() << " " << entry->key();
            if (write(buildWriteRequest(QStringLiteral("PTLSTRE"), options, row)))
                entry->setState(TLSObject::Unchanged);
        } else if (entry->state() == TLSObject::Modified) {
            TLSLOG(DEBUG) << "Update transport mean for route " << route->key() << " " << entry->key();
            if (write(buildUpdateRequest(QStringLiteral("PTLSTRE"), options, row)))
                entry->setState(TLSObject::Unchanged);
        }
    }

    // Via points go only with a route row the host holds. A modified route's points are written
    // anew, numbered 1...n, so that a changed point list is stored in its new order.
    bool viasWritten = rowWritten;
    // The points of an Unchanged route are left as they are on the host.
    if (rowWritten && state != TLSObject::Unchanged) {
        // These four fields belong to the PTLSTRE rows and are taken out before the map is reused
        // for PTLSUB1.
        row.remove(QStringLiteral("TSWSTR"));
        row.remove(QStringLiteral("TSTPMI"));
        row.remove(QStringLiteral("TSOFFS"));
        row.remove(QStringLiteral("TSBEWE"));
        if (state == TLSObject::Modified) {
            TLSLOG(DEBUG) << "Update graphics data for route " << route->key();
            // "*" in TSTSNR covers all numbers. Without this delete, a route cut from five points
            // to three would keep its old via rows 2 and 3.
            FieldMap all = keys;
            all.insert(QStringLiteral("TSTSNR"), QStringLiteral("*"));
            viasWritten = write(buildDeleteRequest(QStringLiteral("PTLSUB1"), all));
        } else {
            TLSLOG(DEBUG) << "Insert graphics data for route " << route->key();
        }
        // The first and the last point are already in the key, so only those between are written:
        // five points give rows 1, 2 and 3, two points give none. The first refusal ends the loop,
        // also one of the delete before it.
        for (int i = 1; viasWritten && i < points.size() - 1; ++i) {
            row.insert(QStringLiteral("TSVIAP"), points.at(i)->key());
            row.insert(QStringLiteral("TSTSNR"), QString::number(i));
            viasWritten = write(buildWriteRequest(QStringLiteral("PTLSUB1"), options, row));
        }
        if (viasWritten && points.size() > 2)
            route->setViaNumber(QString::number(points.size() - 2));
    }
    // A route whose row is stored but whose points are not is rewritten as modified next time.
    if (rowWritten)
        route->setState(viasWritten ? TLSObject::Unchanged : TLSObject::Modified);

    // The test keeps the reverse route from saving its own counterpart in turn; a missing reverse
    // route ends at the null check at the top.
    if (!route->isReverse())
        saveRouteRows(route->reverseRoute());
    route->updatePen();
}

void TLSDataSaver::deleteRoute(Route *route)
{
    startOperation();
    deleteRouteRows(route);
}

// Deletes the route's own row, all its via points, the rows of its means and then the same for the
// reverse route. The replies only feed the error state, so a refusal does not stop the remaining
// deletes.
void TLSDataSaver::deleteRouteRows(Route *route)
{
    if (!route)
        return;
    Quadrant *quadrant = quadrantOf(route);
    Company *company = companyOf(quadrant);
    const QList<Waypoint *> points = route->waypoints();
    if (!company || points.size() < 2)
        return;
    FieldMap keys = routeKeys(points, company);
    // The empty value names the route's own row only; the means' rows follow one by one below.
    keys.insert(QStringLiteral("TSTPMI"), QString());
    write(buildDeleteRequest(QStringLiteral("PTLSTRE"), keys));
    // The via rows are written without TSTPMI, so it must not be part of their key.
    keys.remove(QStringLiteral("TSTPMI"));
    keys.insert(QStringLiteral("TSTSNR"), QStringLiteral("*"));
    write(buildDeleteRequest(QStringLiteral("PTLSUB1"), keys));
    for (TransportMean *entry : sortedByKey(route->transportMeans()))
        deleteRouteMeanRow(route, entry);
    if (!route->isReverse())
        deleteRouteRows(route->reverseRoute());
}

void TLSDataSaver::deleteRouteTransportMean(Route *route, TransportMean *mean)
{
    startOperation();
    deleteRouteMeanRow(route, mean);
}

// Shared by the single delete and by deleteRouteRows. It repeats the checks because the public
// call hands over its arguments unchecked.
void TLSDataSaver::deleteRouteMeanRow(Route *route, TransportMean *mean)
{
    if (!route || !mean)
        return;
    Quadrant *quadrant = quadrantOf(route);
    Company *company = companyOf(quadrant);
    const QList<Waypoint *> points = route->waypoints();
    if (!company || points.size() < 2)
        return;
    FieldMap keys = routeKeys(points, company);
    keys.insert(QStringLiteral("TSTPMI"), mean->key());
    write(buildDeleteRequest(QStringLiteral("PTLSTRE"), keys));
}

void TLSDataSaver::deleteQuadrant(Quadrant *quadrant)
{
    startOperation();
    Company *company = companyOf(quadrant);
    if (!company)
        return;
    // Waypoints and routes go before the quadrant's own row. All of them report into one error
    // state, and the last request is sent even if earlier ones were refused.
    for (Waypoint *waypoint : sortedByKey(quadrant->waypoints()))
        deleteWaypointRows(waypoint, quadrant, company);
    for (Route *route : sortedByKey(quadrant->routes()))
        deleteRouteRows(route);
    write(buildDeleteRequest(QStringLiteral("PQUSTAM"), {{QStringLiteral("QUKONZ"), konzValue(company, QStringLiteral("LT"))},
                                                         {QStringLiteral("QUFIRM"), firmValue(company, QStringLiteral("LT"))},
                                                         {QStringLiteral("QUQU"), quadrant->key()}}));
}

// Hands over the text and leaves the member empty. mError is not touched, so whoever wants to know
// whether the operation failed can still ask afterwards.
QString TLSDataSaver::takeErrorMessage()
{
    QString text;
    text.swap(mErrorMessage);
    return text;
}

// Resets the flag only; a text not yet taken stays until the next failure replaces it.
void TLSDataSaver::clearError()
{
    mError = false;
}

// The first failure replaces whatever text is there, such as a records report left by a successful
// reply; later ones are added on a new line. "A" and then "B" give "A\nB", and takeNewText relies
// on that single separating character.
void TLSDataSaver::setError(const QString &text)
{
    if (mError)
        mErrorMessage += QLatin1Char('\n') + text;
    else
        mErrorMessage = text;
    mError = true;
}

// Reads the company's field for the suffix: "LT" gives FSKOLT, "SL" gives FSKOSL. Without a
// company the result is empty.
QString TLSDataSaver::konzValue(const Company *company, const QString &suffix)
{
    return company ? company->value(QStringLiteral("FSKO") + suffix).toString() : QString();
}

QString TLSDataSaver::firmValue(const Company *company, const QString &suffix)
{
    return company ? company->value(QStringLiteral("FSFI") + suffix).toString() : QString();
}

// The element is passed by value, but a QDomElement is a handle to its node, so the fields still
// land in the caller's document.
static void appendFields(COMSRVData &request, QDomElement parent, const TLSDataSaver::FieldMap &fields)
{
    // Sorted by name, so that one row gives the same bytes every time (the host reads by name).
    QStringList names = fields.keys();
    names.sort();
    for (const QString &name : names)
        request.appendValue(parent, name, fields.value(name));
}

// Builds the insert request. OPTIONS is the company key filled up with blanks on the left to 25
// characters, so "01" is preceded by 23 blanks; a longer key would not be cut.
COMSRVData TLSDataSaver::buildWriteRequest(const QString &table, const QString &options, const FieldMap &fields) const
{
    COMSRVData request;
    QDomElement element = request.createRequest(QStringLiteral("LGPGM2715"), QStringLiteral("WRITEPGM"),
                                                 QStringLiteral("V01R01M01"), configuredLanguage(), QString(),
                                                 QString(), QString(), QString(), QString(), QStringLiteral("utf-8"));
    request.appendValue(element, QStringLiteral("OPTIONS"), options.rightJustified(25, QLatin1Char(' ')));
    request.appendValue(element, QStringLiteral("DBFILE"), table);
    request.appendValue(element, QStringLiteral("LANGUAGE"), QStringLiteral("DEU"));
    // Here the record sits inside INPUT-TAB, while update and delete place INPUT-REC directly
    // under the request element.
    QDomElement tab = request.createStruct(element, QStringLiteral("INPUT-TAB"));
    appendFields(request, request.createStruct(tab, QStringLiteral("INPUT-REC")), fields);
    if (LogModule::getCurrentLevel() >= DEBUG)
        TLSLOG(DEBUG) << request.getDocument().toString(1);
    return request;
}

COMSRVData TLSDataSaver::buildUpdateRequest(const QString &table, const QString &options, const FieldMap &fields) const
{
    COMSRVData request;
    QDomElement element = request.createRequest(QStringLiteral("LGPGM2712"), QStringLiteral("UPDPGM"),
                                                 QStringLiteral("V01R01M01"), configuredLanguage(), QString(),
                                                 QString(), QString(), QString(), QString(), QStringLiteral("utf-8"));
    request.appendValue(element, QStringLiteral("OPTIONS"), options.rightJustified(25, QLatin1Char(' ')));
    request.appendValue(element, QStringLiteral("DBFILE"), table);
    request.appendValue(element, QStringLiteral("LANGUAGE"), QStringLiteral("DEU"));
    appendFields(request, request.createStruct(element, QStringLiteral("INPUT-REC")), fields);
    // Names joined without a separator, each filled up to 10 characters: PQUSTAM gives QUBEZ and 5
    // blanks, then QUBILD and 4 blanks, 20 characters in all. A name longer than 10 would shift
    // those behind it, and a table missing from mUpdatable gives an empty text.
    QString updatable;
    for (const QString &name : mUpdatable.value(table))
        updatable += name.leftJustified(10, QLatin1Char(' '));
    request.appendValue(element, QStringLiteral("UPDFLD-REC"), updatable);
    if (LogModule::getCurrentLevel() >= DEBUG)
        TLSLOG(DEBUG) << request.getDocument().toString(1);
    return request;
}

// Builds the delete request; the fields in keys select the rows. Its OPTIONS do not hold the
// company but a "2" behind 13 blanks, and the language is sent in capitals.
COMSRVData TLSDataSaver::buildDeleteRequest(const QString &table, const FieldMap &keys) const
{
    COMSRVData request;
    QDomElement element = request.createRequest(QStringLiteral("LGPGM2716"), QStringLiteral("DELPGM"),
                                                 QStringLiteral("V01R01M01"), configuredLanguage().toUpper(),
                                                 QString(), QString(), QString(), QString(), QString(),
                                                 QStringLiteral("utf-8"));
    request.appendValue(element, QStringLiteral("OPTIONS"), QStringLiteral("2").rightJustified(14, QLatin1Char(' ')));
    request.appendValue(element, QStringLiteral("DBFILE"), table);
    appendFields(request, request.createStruct(element, QStringLiteral("INPUT-REC")), keys);
    return request;
}

// Called for each attempt of sendCycle; a request sent once is logged only by checkReturnXML.
void TLSDataSaver::logResult(COMSRVData &reply) const
{
    TLSLOG(DEBUG) << "TLSDataLoader RESULT" << ComInternal::receivedForLog(reply.getData());
    TLSLOG(DEBUG) << "TLSDataLoader timeout? " << reply.testDataState(COMDataContainer::DataTimeout);
    TLSLOG(DEBUG) << "TLSDataLoader error? " << reply.testDataState(COMDataContainer::DataError);
    TLSLOG(DEBUG) << "TLSDataLoader receipt error? " << reply.testDataState(COMDataContainer::DataReceiptError);
    TLSLOG(DEBUG) << "TLSDataLoader no data error? " << reply.testDataState(COMDataContainer::DataNoData);
    TLSLOG(DEBUG) << "TLSDataLoader message: " << reply.getMessage();
}

// One attempt: an injected sender comes first, then the store's channel. Without either, the reply
// is made up here with the error state, so callers handle a missing connection like any other
// transport error, retries included.
COMSRVData TLSDataSaver::sendOnce(const COMSRVData &request)
{
    const int timeout = TLSDataLoader::effectiveTimeout(kWriteTimeout);
    if (mSender)
        return mSender(request, timeout);
    if (COMServiceRequest *channel = mStore ? mStore->serviceRequest() : nullptr)
        return channel->sendData(request, static_cast<unsigned long>(timeout));
    COMSRVData reply;
    reply.setDataStates(COMDataContainer::DataError);
    reply.setMessage(QStringLiteral("No connection to the host server."));
    return reply;
}

// True when the reply counts as a success; otherwise the reason is already in the error state.
// Callers that want to log the request or ignore the reply use sendCycle directly.
bool TLSDataSaver::write(const COMSRVData &request, bool once)
{
    COMSRVData reply = once ? sendOnce(request) : sendCycle(request);
    return checkReturnXML(reply);
}

// Repeats while the transport fails or the reply is empty. An error the host reports inside a
// filled reply is not repeated; checkReturnXML deals with it afterwards.
COMSRVData TLSDataSaver::sendCycle(const COMSRVData &request)
{
    COMSRVData reply;
    for (int attempt = 0;; ++attempt) {
        reply = sendOnce(request);
        logResult(reply);
        const bool retry = reply.testDataState(COMDataContainer::DataError) || TLSDataLoader::isEmptyReply(reply);
        // The count is tested before the pause, so there is no waiting after the last attempt.
        if (!retry || attempt >= kRetries)
            break;
        // The default pause processes events, so timers and queued slots may run in the middle of
        // a save.
        TLSDataLoader::pauseBetweenAttempts(kRetryPauseMs);
    }
    if (reply.testDataState(COMDataContainer::DataError))
        TLSLOG(DEBUG) << reply.getMessage();
    // The last reply is returned even if it failed; judging it is left to the caller.
    return reply;
}

// Decides in three steps: a transport error or an empty reply fails, a reply without an ERROR
// element succeeds, and with one the TXT-USER texts decide. It adds to the operation's error text
// but never resets mError, so one failure marks the whole operation.
bool TLSDataSaver::checkReturnXML(COMSRVData &reply)
{
    TLSLOG(DEBUG) << "bool TLSDataSaver::checkReturnXML(COMSRVData&) " << ComInternal::receivedForLog(reply.getData());
    // A write that failed in transport did not happen: it is a failure with the channel's text.
    if (reply.testDataState(COMDataContainer::DataError) || TLSDataLoader::isEmptyReply(reply)) {
        QString message = reply.getMessage();
        if (message.isEmpty())
            message = QStringLiteral("No answer from the host server.");
        setError(message);
        return false;
    }
    // The texts of this reply alone decide: a records report of an earlier reply in the error
    // text must not turn a later error into a success.
    TrafolenInternal::TLSXmlEvents events;
    // Stays set once an ERROR element has begun, so a TXT-USER counts anywhere after that point,
    // not only inside ERROR.
    bool errorSeen = false;
    QStringList texts;
    // The TXT-USER being read: its text with that of the elements inside it, and how many of its
    // elements are open (0: none is being read).
    QString text;
    int textDepth = 0;
    events.start = [&](const QString &name, const QString &) {
        if (textDepth > 0) {
            // Elements inside TXT-USER are only counted. With "ab" followed by an inner element
            // holding "c", the depth runs 1, 2, 1, 0 and the text collected is "abc".
            ++textDepth;
        } else if (name == QLatin1String("ERROR")) {
            errorSeen = true;
        } else if (errorSeen && name == QLatin1String("TXT-USER")) {
            text.clear();
            textDepth = 1;
        }
        return true;
    };
    events.text = [&](const QString &piece) {
        // Text may arrive in several pieces, so it is joined here and stored only when TXT-USER
        // closes.
        if (textDepth > 0)
            text += piece;
        return true;
    };
    events.end = [&](const QString &, const QString &) {
        if (textDepth > 0 && --textDepth == 0)
            texts << text;
        return true;
    };
    const ZAVXmlReader::Result read = events.read(reply.getData());
    if (read.refused) {
        // Nothing of a reply beyond the reader's bounds counts, neither an error nor a success.
        TLSLOG(ERROR) << "Reply not readable: " << read.errorString;
        setError(QStringLiteral("The reply of the host server cannot be read: ") + read.errorString);
        return false;
    }
    if (!errorSeen)
        return true;
    // A text containing RECORDS ALTOGETHER makes the reply a records report, which counts as a
    // success although it comes with an ERROR element.
    const bool report = std::any_of(texts.cbegin(), texts.cend(),
                                    [](const QString &text) { return text.contains(QLatin1String("RECORDS ALTOGETHER")); });
    if (report && mError)
        return true; // the error text keeps the failures of the operation
    // With an earlier failure the texts are added below it; otherwise they take the place of the
    // old message.
    for (const QString &text : texts) {
        if (mError)
            mErrorMessage += QLatin1Char('\n') + text;
        else
            mErrorMessage = text;
    }
    // The report's text is now in mErrorMessage while mError is still false, so a text alone does
    // not mean that the operation failed.
    if (report)
        return true;
    // Also reached when ERROR came without any TXT-USER: the write then counts as failed, but no
    // text is added.
    mError = true;
    return false;
}
