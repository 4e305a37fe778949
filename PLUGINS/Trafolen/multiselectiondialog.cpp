/*
 * Applies one set of values to several routes and to the waypoints at their ends. routesSelected()
 * stores the routes, collects their end waypoints and shows the dialog; fillFromModel() draws the
 * tables from these two lists and from the current company. The two update slots work on the
 * lists, not on table rows, treat a route together with its reverse route and hand the changed
 * objects to the data saver. The lists hold bare pointers to objects the dialog does not own, so
 * the data store's deletion signals have to take entries out in time.
 */
#include "multiselectiondialog.h"

#include "company.h"
#include "route.h"
#include "tlsdatasaver.h"
#include "tlsdatastore.h"
#include "transportmean.h"
#include "waypoint.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A decimal integer; 0 when the text is empty or no number.
int readInt(const QLineEdit *edit)
{
    // A number too large for int gives 0 as well, so a caller cannot tell any of these cases from
    // a typed 0.
    return edit->text().trimmed().toInt();
}

} // namespace

// Builds the widgets without their words: labels and buttons are noted in mTexts with their text
// ids, and retranslate() fills them in once everything exists.
MultiSelectionDialog::MultiSelectionDialog(QWidget *parent)
    : TLSVerwDlg(parent)
{
    setObjectName(QStringLiteral("MultiSelectionDialog"));
    resize(901, 696);
    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    // Makes a label and notes it in mTexts. Only the pointer to the id is kept, so the id must
    // outlive the dialog, as a string literal does.
    auto label = [this](QWidget *parent, const char *name, const char *id, bool bold = false) {
        auto *l = new QLabel(parent);
        l->setObjectName(QLatin1String(name));
        if (bold) {
            QFont font = l->font();
            font.setBold(true);
            l->setFont(font);
        }
        mTexts.append({l, id});
        return l;
    };
    auto line = [](QWidget *parent, const char *name) {
        auto *edit = new QLineEdit(parent);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };

    auto *left = new QVBoxLayout;
    left->addWidget(label(this, "boldLabel2", "PGM2771:", true));
    mWaypointTable = new QTableWidget(0, 1, this);
    mWaypointTable->setObjectName(QStringLiteral("tableWaypoints"));
    mWaypointTable->setMinimumHeight(300);
    mWaypointTable->setAlternatingRowColors(true);
    mWaypointTable->setTabKeyNavigation(false);
    mWaypointTable->setDropIndicatorShown(false);
    left->addWidget(mWaypointTable);

    auto *middle = new QVBoxLayout;
    middle->addWidget(label(this, "label", "PGM2772:"));
    mRouteTable = new QTableWidget(0, 2, this);
    mRouteTable->setObjectName(QStringLiteral("tableRoutes"));
    mRouteTable->setMinimumHeight(300);
    mRouteTable->setAlternatingRowColors(true);
    middle->addWidget(mRouteTable);
    mRouteBox = new QGroupBox(this);
    mRouteBox->setObjectName(QStringLiteral("groupBox"));
    auto *routeForm = new QFormLayout(mRouteBox);
    auto *key = new QLabel(mRouteBox);
    key->setObjectName(QStringLiteral("labelKey"));
    key->setTextFormat(Qt::RichText);
    routeForm->addRow(new QLabel(mRouteBox), key);
    mRating = line(mRouteBox, "lineRating");
    // The validator restricts typing only. An empty field or a 0 counts as unfinished input and
    // can stay there, so the slots that read the field still have to deal with 0.
    mRating->setValidator(new QIntValidator(1, 99999, this));
    routeForm->addRow(label(mRouteBox, "label_3", "PGM2761:"), mRating);
    mOffset = line(mRouteBox, "lineOffset");
    mOffset->setMaxLength(3);
    mOffset->setValidator(new QIntValidator(1, 99999, this));
    routeForm->addRow(label(mRouteBox, "label_4", "PGM2762:"), mOffset);
    mLength = line(mRouteBox, "lineLength");
    auto *lengthRow = new QHBoxLayout;
    lengthRow->addWidget(mLength);
    lengthRow->addWidget(label(mRouteBox, "label_13", "PGM2764"));
    routeForm->addRow(label(mRouteBox, "label_5", "PGM2763:"), lengthRow);
    auto *routeButton = new QPushButton(mRouteBox);
    routeButton->setObjectName(QStringLiteral("routeUpdateButton"));
    mTexts.append({routeButton, "PGM2530"});
    routeForm->addRow(routeButton);
    middle->addWidget(mRouteBox);

    auto *right = new QVBoxLayout;
    right->addWidget(label(this, "boldLabel", "PGM2751", true));
    mMeans = new QTableWidget(0, 2, this);
    mMeans->setObjectName(QStringLiteral("tableTransportMeans"));
    right->addWidget(mMeans);
    auto *meanForm = new QFormLayout;
    mTransshipConstant = line(this, "lineTransshipConstant");
    mTransshipConstant->setValidator(new QIntValidator(0, 9999999, this));
    meanForm->addRow(label(this, "label_6", "PGM2749:"), mTransshipConstant);
    mGroupBox = new QGroupBox(this);
    mGroupBox->setObjectName(QStringLiteral("groupBox_3"));
    mGroupBox->setMinimumSize(280, 50);
    auto *radios = new QHBoxLayout(mGroupBox);
    mGroupLimit = new QRadioButton(mGroupBox);
    mGroupLimit->setObjectName(QStringLiteral("radioGroupLimit"));
    mNoGroupLimit = new QRadioButton(mGroupBox);
    mNoGroupLimit->setObjectName(QStringLiteral("radioNoGroupLimit"));
    // Both buttons have the group box as parent and so exclude each other; reading mGroupLimit
    // alone tells the choice.
    mNoGroupLimit->setChecked(true);
    mTexts.append({mGroupLimit, "PGM0164"});
    mTexts.append({mNoGroupLimit, "PGM0165"});
    radios->addWidget(mGroupLimit);
    radios->addWidget(mNoGroupLimit);
    meanForm->addRow(mGroupBox);
    // The entries' rating and offset take what the transport-mean choice takes.
    mRatingMean = line(this, "lineRatingMean");
    mRatingMean->setMaximumWidth(100);
    mRatingMean->setValidator(new QIntValidator(1, 99999, this));
    auto *ratingRow = new QHBoxLayout;
    ratingRow->addWidget(mRatingMean);
    ratingRow->addWidget(new QLabel(QStringLiteral("%"), this));
    meanForm->addRow(label(this, "label_7", "PGM2746:"), ratingRow);
    mOffsetMean = line(this, "lineOffsetMean");
    mOffsetMean->setMaximumWidth(100);
    mOffsetMean->setValidator(new QIntValidator(1, 99999, this));
    auto *offsetRow = new QHBoxLayout;
    offsetRow->addWidget(mOffsetMean);
    offsetRow->addWidget(new QLabel(QStringLiteral("%"), this));
    meanForm->addRow(label(this, "label_8", "PGM2747:"), offsetRow);
    mComment = line(this, "lineComment");
    meanForm->addRow(label(this, "label_9", "PGM2748:"), mComment);
    right->addLayout(meanForm);
    auto *meanButton = new QPushButton(this);
    meanButton->setObjectName(QStringLiteral("addUpdateTransportMeanButton"));
    mTexts.append({meanButton, "PGM2530"});
    right->addWidget(meanButton);

    // Only the left column has a stretch factor, so spare width goes to the waypoint table.
    row->addLayout(left, 2);
    row->addLayout(middle, 0);
    row->addLayout(right, 0);
    outer->addLayout(row);
    auto *buttons = createOkCancel(this);
    outer->addWidget(buttons);

    // Has to follow the creation of the tables, the boxes and all entries of mTexts, because it
    // uses them without a check.
    retranslate();
    styleTables();
    // Set after styleTables(), so that these selection modes are the ones that stand. The first
    // two tables only display; in the means table a click switches a whole row on or off.
    mWaypointTable->setSelectionMode(QAbstractItemView::NoSelection);
    mRouteTable->setSelectionMode(QAbstractItemView::NoSelection);
    mMeans->setSelectionMode(QAbstractItemView::MultiSelection);
    mMeans->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(routeButton, &QPushButton::clicked, this, &MultiSelectionDialog::updateRouteParameters);
    connect(meanButton, &QPushButton::clicked, this, &MultiSelectionDialog::setRouteWaypointTransportMeans);
    // Tested once, here: if there is no store when the dialog is made, it is not told of later
    // deletions.
    if (dataStore()) {
        connect(dataStore(), &TLSDataStore::companiesAboutToBeCleared, this, &MultiSelectionDialog::forgetAll);
        connect(dataStore(), &TLSDataStore::routeAboutToBeDeleted, this, &MultiSelectionDialog::forgetRoute);
        connect(dataStore(), &TLSDataStore::waypointAboutToBeDeleted, this, &MultiSelectionDialog::forgetWaypoint);
    }
}

// Compares the pointer only and does not read the route, which is already being destroyed.
void MultiSelectionDialog::forgetRoute(Route *route)
{
    if (mRoutes.removeAll(route) > 0)
        refillLater();
}

// Drops the waypoint and the listed routes that run through it, also where it is an inner point.
// The remaining routes are read here, so they must still be alive when the signal arrives.
void MultiSelectionDialog::forgetWaypoint(Waypoint *waypoint)
{
    bool changed = mWaypoints.removeAll(waypoint) > 0;
    // A route that runs through a deleted point is on its way out too.
    for (int i = mRoutes.size() - 1; i >= 0; --i) {
        if (mRoutes.at(i)->waypoints().contains(waypoint)) {
            // The loop runs from the back, so a removal shifts only entries that were already
            // checked.
            mRoutes.removeAt(i);
            changed = true;
        }
    }
    if (changed)
        refillLater();
}

void MultiSelectionDialog::forgetAll()
{
    // The pointers are dropped without touching their objects, and no refill is needed for a
    // dialog that hides.
    mRoutes.clear();
    mWaypoints.clear();
    // The network is loaded anew: the selection it was opened with is gone.
    hide();
}

// While the dialog is hidden only the lists change. Several deletions in a row queue several
// refills; each one draws from the lists as they are by then, so the last leaves the tables right.
void MultiSelectionDialog::refillLater()
{
    // Not from inside the destructor that reported the deletion.
    if (isVisible())
        QMetaObject::invokeMethod(this, &MultiSelectionDialog::fillFromModel, Qt::QueuedConnection);
}

// For a route through A, B and C whose reverse route has fewer than two points, the reverse gets
// C, B, A and the state New. A reverse route that already has its points is returned as it is, so
// a second call does not set it back to New. The route must not be null.
Route *MultiSelectionDialog::reverseOf(Route *route)
{
    Route *reverse = route->reverseRoute();
    const QList<Waypoint *> points = route->waypoints();
    if (reverse->waypoints().size() < 2 && points.size() >= 2) {
        QList<Waypoint *> back = points;
        std::reverse(back.begin(), back.end());
        reverse->setWaypoints(back);
        reverse->setState(TLSObject::New);
    }
    return reverse;
}

MultiSelectionDialog::~MultiSelectionDialog() = default;

// Looks up every text anew, so it serves the constructor and a language change alike. A colon
// belongs to the id: "PGM2771:" is looked up with it.
void MultiSelectionDialog::retranslate()
{
    setWindowTitle(tr("Dialog"));
    for (const auto &text : mTexts) {
        if (auto *l = qobject_cast<QLabel *>(text.first))
            l->setText(tr(text.second));
        else if (auto *b = qobject_cast<QAbstractButton *>(text.first))
            b->setText(tr(text.second));
    }
    mRouteBox->setTitle(tr("PGM2818"));
    mGroupBox->setTitle(tr("PGM2750"));
    setHeaderIds(mWaypointTable, "MultiSelectionDialog", {"PGM2756"});
    setHeaderIds(mRouteTable, "MultiSelectionDialog", {"PGM2754", "PGM2755"});
    setHeaderIds(mMeans, "MultiSelectionDialog", {"PGM2678", "PGM2745"});
}

void MultiSelectionDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TLSVerwDlg::changeEvent(event);
}

void MultiSelectionDialog::showEvent(QShowEvent *event)
{
    TLSVerwDlg::showEvent(event);
}

// Replaces the former selection completely. A route with fewer than two points stays in mRoutes
// but adds no waypoint.
void MultiSelectionDialog::routesSelected(QList<Route *> routes)
{
    mRoutes = routes;
    mWaypoints.clear();
    for (const Route *route : routes) {
        const QList<Waypoint *> points = route->waypoints();
        if (points.size() < 2)
            continue;
        // Routes that meet share an end: A to B and B to C give A, B and C, with B listed once, so
        // it is changed and saved once.
        for (Waypoint *end : {points.first(), points.last()})
            if (end && !mWaypoints.contains(end))
                mWaypoints.append(end);
    }
    show();
}

// Rebuilds all three tables and resets some of the input fields, so a refill after a deletion also
// drops the chosen means and a rating or offset typed for the routes. Without a current company
// everything stays as it was.
void MultiSelectionDialog::fillFromModel()
{
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company)
        return;
    auto fill = [](QTableWidget *table, const QList<QStringList> &rows) {
        // With sorting on, a row could move as soon as its first cell is set, and the next cell
        // would land in another row.
        table->setSortingEnabled(false);
        table->clearContents();
        table->setRowCount(rows.size());
        for (int row = 0; row < rows.size(); ++row)
            for (int column = 0; column < rows.at(row).size(); ++column)
                table->setItem(row, column, new QTableWidgetItem(rows.at(row).at(column)));
        table->setSortingEnabled(true);
    };
    QList<QStringList> rows;
    for (const Waypoint *waypoint : mWaypoints)
        if (waypoint->waypointType() != int(WaypointType::Graphics))
            rows << QStringList{waypoint->key()};
    fill(mWaypointTable, rows);
    rows.clear();
    for (const Route *route : mRoutes) {
        const QList<Waypoint *> points = route->waypoints();
        // A route without points, or with a null end, still gets its row, with an empty cell in
        // place of the missing key.
        rows << QStringList{points.isEmpty() || !points.first() ? QString() : points.first()->key(),
                            points.isEmpty() || !points.last() ? QString() : points.last()->key()};
    }
    fill(mRouteTable, rows);
    rows.clear();
    for (const TransportMean *mean : company->transportMeans())
        rows << QStringList{mean->key(), mean->description()};
    fill(mMeans, rows);
    // These are real values, not hints: pressing the update button with both fields untouched
    // writes 100 to all listed routes. To keep a route's own value the field must be emptied.
    mRating->setText(QStringLiteral("100"));
    mOffset->setText(QStringLiteral("100"));
    mComment->clear();
    mTransshipConstant->clear();
}

// Writes the filled-in fields to each listed route and its reverse route, then saves route by
// route. An error is shown at once and the loop goes on with the next route.
void MultiSelectionDialog::updateRouteParameters()
{
    // An empty field changes nothing: no rating taken from the length, no offset 0 written.
    const int rating = readInt(mRating);
    const int offset = readInt(mOffset);
    // Decimals are cut off: "12.7" gives 12, while "0.5" gives 0 and so leaves the length alone. A
    // decimal comma is not read as a number and gives 0 too.
    const int length = int(mLength->text().trimmed().toDouble());
    TLSDataSaver *saver = dataStore() ? dataStore()->dataSaver() : nullptr;
    for (Route *route : mRoutes) {
        for (Route *side : {route, reverseOf(route)}) {
            if (rating != 0)
                side->setRating(rating);
            if (offset != 0)
                side->setOffset(offset);
            if (length != 0)
                side->setLength(length);
            // A route the host does not hold yet stays new: it is inserted, not updated.
            if (side->state() != TLSObject::New)
                side->setState(TLSObject::Modified);
        }
        // Without a saver the changes stay in the objects in memory.
        if (!saver)
            continue;
        saver->saveRoute(route);
        if (saver->hasError())
            showCritical(saver->takeErrorMessage());
    }
}

// Takes the keys from the first column of the selected rows. The cell text is used, not the row
// number, because sorting puts the rows in another order than the company's list.
QStringList MultiSelectionDialog::chosenKeys() const
{
    QStringList keys;
    for (const QTableWidgetSelectionRange &range : mMeans->selectedRanges())
        for (int row = range.topRow(); row <= range.bottomRow(); ++row)
            if (const QTableWidgetItem *item = mMeans->item(row, 0))
                keys << item->text();
    return keys;
}

// Puts an entry for each chosen mean on both directions of the routes, then on the end waypoints.
// Route entries carry comment, rating and offset; waypoint entries carry the group limit and the
// transship constant.
void MultiSelectionDialog::setRouteWaypointTransportMeans()
{
    const QString comment = mComment->text();
    const bool groupLimit = mGroupLimit->isChecked();
    const int transship = readInt(mTransshipConstant);
    const int rating = readInt(mRatingMean);
    const int offset = readInt(mOffsetMean);
    const QStringList keys = chosenKeys();
    // Checked before anything is changed, so a missing rating or offset leaves all objects
    // untouched. With no mean chosen the check does not apply: no entry is made, but the objects
    // are still saved.
    if (!keys.isEmpty() && (rating == 0 || offset == 0)) {
        showCritical(tr("KRT0948"));
        return;
    }
    TLSDataSaver *saver = dataStore() ? dataStore()->dataSaver() : nullptr;
    QString error;
    for (Route *route : mRoutes) {
        for (const QString &key : keys) {
            // Each direction by its own entry: a key new on the reverse side is inserted there
            // even when the forward side already holds it.
            for (Route *side : {route, reverseOf(route)}) {
                TransportMean entry;
                entry.setKey(key);
                // An entry for a key already held takes over its state, so that known entries are
                // not marked like fresh ones.
                if (const TransportMean *existing = side->transportMean(key))
                    entry.setState(existing->state());
                entry.setComment(comment);
                entry.setRating(rating);
                entry.setOffset(offset);
                side->addTransportMean(&entry, false);
            }
        }
        if (saver) {
            saver->saveRoute(route);
            // Only the last error is kept, so many failing routes lead to one message after the
            // loop.
            if (saver->hasError())
                error = saver->takeErrorMessage();
        }
    }
    if (!error.isEmpty())
        showCritical(error);
    // Otherwise an error from the routes would be shown a second time after the waypoints.
    error.clear();
    for (Waypoint *waypoint : mWaypoints) {
        for (const QString &key : keys) {
            TransportMean entry;
            entry.setKey(key);
            if (const TransportMean *existing = waypoint->transportMean(key))
                entry.setState(existing->state());
            entry.setGroupLimit(groupLimit);
            // Here 0 is a valid value, so an empty field simply writes 0.
            entry.setTransshipConstant(transship);
            waypoint->addTransportMean(&entry);
        }
        if (saver) {
            saver->saveWaypoint(waypoint);
            if (saver->hasError())
                error = saver->takeErrorMessage();
        }
    }
    if (!error.isEmpty())
        showCritical(error);
}
