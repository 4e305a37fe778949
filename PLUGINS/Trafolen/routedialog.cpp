/*
 * Shows a route on the left and its reverse on the right through one set of helpers that take a
 * Side, the struct of one direction's widgets. setRoute() fills both sides from the model, and
 * accept() checks both before writing either back. The transport-mean slots set mCurrentRoute
 * first, because the shared helpers work on it. Numbers are shown and read in the dialog's locale.
 * Entry changes bypass accept(), so Cancel does not take them back.
 */
#include "routedialog.h"

#include "addtransportmdialog.h"
#include "copytabledialog.h"
#include "route.h"
#include "tlsdatasaver.h"
#include "tlsdatastore.h"
#include "trafolenhooks.h"
#include "transportmean.h"
#include "waypoint.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QEvent>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QLabel *label(QWidget *parent, const QString &name, bool bold)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    if (bold) {
        QFont font = l->font();
        font.setWeight(75);
        l->setFont(font);
    }
    return l;
}

// The two sides are built by the same code, so each widget has a pair of names that keeps the
// object names distinct, such as "lineRating" and "lineRating2".
QString named(const char *name, bool right, const char *rightName)
{
    return QLatin1String(right ? rightName : name);
}

} // namespace

// buildSide() has to run for both sides first: it sets the widget pointers that the validators,
// retranslate() and the connections below use, and the header gives them no initial value.
RouteDialog::RouteDialog(QWidget *parent)
    : TLSVerwDlg(parent)
{
    setObjectName(QStringLiteral("RouteDialog"));
    setWindowModality(Qt::ApplicationModal);
    resize(1046, 575);
    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(buildSide(mLeft, false));
    auto *arrows = new QVBoxLayout;
    arrows->setObjectName(QStringLiteral("verticalLayout_3"));
    arrows->setSpacing(0);
    arrows->setContentsMargins(5, 200, 0, 200);
    mCopyTo = new QPushButton(this);
    mCopyTo->setObjectName(QStringLiteral("copyTo"));
    mCopyTo->setIcon(QIcon(QStringLiteral(":/IMAGES/go-next.png")));
    mCopyFrom = new QPushButton(this);
    mCopyFrom->setObjectName(QStringLiteral("copyFrom"));
    mCopyFrom->setIcon(QIcon(QStringLiteral(":/IMAGES/go-previous.png")));
    mCopyFrom->setAutoDefault(false);
    for (QPushButton *arrow : {mCopyTo, mCopyFrom}) {
        arrow->setMaximumSize(40, 40);
        arrow->setIconSize(QSize(48, 48));
        arrows->addWidget(arrow);
    }
    row->addLayout(arrows);
    row->addWidget(buildSide(mRight, true));
    outer->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->setFixedWidth(1028);
    outer->addWidget(buttons);

    // Both offsets take up to five digits, as their validators do.
    for (const Side *side : {&mLeft, &mRight}) {
        side->description->setMaxLength(25);
        // Validators limit what is typed, not what setText() puts in, so fillFromModel() can still
        // show 0; accept() tests the rating itself.
        side->rating->setValidator(new QIntValidator(1, 99999, this));
        side->offset->setValidator(new QIntValidator(1, 99999, this));
        auto *length = new QDoubleValidator(0.001, 9999999.999, 3, this);
        side->length->setValidator(length);
    }
    retranslate();
    styleTables();

    connect(buttons, &QDialogButtonBox::accepted, this, &RouteDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RouteDialog::reject);
    connect(mLeft.add, &QPushButton::clicked, this, &RouteDialog::addTransportM);
    connect(mLeft.edit, &QPushButton::clicked, this, &RouteDialog::editTransportM);
    connect(mLeft.del, &QPushButton::clicked, this, &RouteDialog::delTransportM);
    connect(mRight.add, &QPushButton::clicked, this, &RouteDialog::addTransportM2);
    connect(mRight.edit, &QPushButton::clicked, this, &RouteDialog::editTransportM2);
    connect(mRight.del, &QPushButton::clicked, this, &RouteDialog::delTransportM2);
    // The names cross: the arrow pointing right, copyTo, runs copyFromRoute(), which copies left
    // to right; copyFrom runs copyToRoute() for the other way.
    connect(mCopyTo, &QPushButton::clicked, this, &RouteDialog::copyFromRoute);
    connect(mCopyFrom, &QPushButton::clicked, this, &RouteDialog::copyToRoute);
    connect(mLeft.copy, &QPushButton::clicked, this, &RouteDialog::copyRoute);
    connect(mRight.copy, &QPushButton::clicked, this, &RouteDialog::copyRoute2);
    connect(mLeft.means, &QTableWidget::doubleClicked, this, &RouteDialog::editTransportM);
    connect(mRight.means, &QTableWidget::doubleClicked, this, &RouteDialog::editTransportM2);

    // Both sub-dialogs are made once and reused; as children they are deleted with this dialog.
    // The waypoint part is hidden because the entries here belong to a route.
    mAddTransportMDialog = new AddTransportMDialog(this);
    mAddTransportMDialog->waypointWidget()->hide();
    mCopyTableDialog = new CopyTableDialog(this);
    mCopyTableDialog->setMode(CopyTableDialog::RouteMode);
}

RouteDialog::~RouteDialog() = default;

// Creates one direction's widgets and stores them in side. No caption is set here: each goes with
// its id into side.texts, from which retranslate() sets it.
QWidget *RouteDialog::buildSide(Side &side, bool right)
{
    auto *box = new QGroupBox(this);
    box->setObjectName(right ? QStringLiteral("groupBox_2") : QStringLiteral("groupBox"));
    box->setFixedWidth(480);
    auto *column = new QVBoxLayout(box);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    // Only the pointer to the id is kept, so it must be a string literal or live as long as the
    // dialog.
    auto text = [&side](QWidget *widget, const char *id) { side.texts.append({widget, id}); };

    QLabel *keyCaption = label(box, named("boldLabel", right, "boldLabel3"), true);
    keyCaption->setMinimumHeight(20);
    text(keyCaption, "PGM0859:");
    side.key = label(box, named("labelKey", right, "labelKey2"), true);
    form->addRow(keyCaption, side.key);
    QLabel *descriptionCaption = label(box, named("boldLabel2", right, "boldLabel4"), true);
    text(descriptionCaption, "PGM2744:");
    side.description = new QLineEdit(box);
    side.description->setObjectName(named("lineDescription", right, "lineDescription2"));
    form->addRow(descriptionCaption, side.description);
    side.active = new QCheckBox(box);
    side.active->setObjectName(named("checkActive", right, "checkActive2"));
    text(side.active, "PGM2760");
    form->addRow(side.active);
    QLabel *ratingCaption = label(box, named("label_3", right, "label_8"), false);
    text(ratingCaption, "PGM2761:");
    side.rating = new QLineEdit(box);
    side.rating->setObjectName(named("lineRating", right, "lineRating2"));
    form->addRow(ratingCaption, side.rating);
    QLabel *offsetCaption = label(box, named("label_4", right, "label_9"), false);
    text(offsetCaption, "PGM2762:");
    side.offset = new QLineEdit(box);
    side.offset->setObjectName(named("lineOffset", right, "lineOffset2"));
    form->addRow(offsetCaption, side.offset);
    QLabel *lengthCaption = label(box, named("label_5", right, "label_10"), false);
    text(lengthCaption, "PGM2763:");
    side.length = new QLineEdit(box);
    side.length->setObjectName(named("lineLength", right, "lineLength2"));
    QLabel *unit = label(box, named("label_13", right, "label_14"), false);
    text(unit, "PGM2764");
    auto *lengthRow = new QHBoxLayout;
    lengthRow->addWidget(side.length);
    lengthRow->addWidget(unit);
    form->addRow(lengthCaption, lengthRow);
    QLabel *meansCaption = label(box, named("boldLabel5", right, "boldLabel6"), true);
    text(meansCaption, "PGM2678:");
    form->addRow(meansCaption, new QWidget(box));
    column->addLayout(form);

    side.means = new QTableWidget(0, 4, box);
    side.means->setObjectName(named("tableTransportmeans", right, "tableTransportmeans2"));
    side.means->setSelectionMode(QAbstractItemView::SingleSelection);
    side.means->setSelectionBehavior(QAbstractItemView::SelectRows);
    column->addWidget(side.means);
    auto *buttons = new QHBoxLayout;
    side.add = new QPushButton(box);
    side.add->setObjectName(named("tmAddButton", right, "tmAddButton2"));
    text(side.add, "PGM2766");
    side.edit = new QPushButton(box);
    side.edit->setObjectName(named("tmEditButton", right, "tmEditButton2"));
    text(side.edit, "PGM2706");
    side.del = new QPushButton(box);
    side.del->setObjectName(named("tmDelButton", right, "tmDelButton2"));
    text(side.del, "PGM2767");
    buttons->addWidget(side.add);
    buttons->addWidget(side.edit);
    buttons->addWidget(side.del);
    column->addLayout(buttons);
    side.copy = new QPushButton(box);
    side.copy->setObjectName(named("copyButton", right, "copyButton2"));
    text(side.copy, "PGM2768");
    column->addWidget(side.copy);
    return box;
}

void RouteDialog::retranslate()
{
    setWindowTitle(tr("PGM2807"));
    for (const Side *side : {&mLeft, &mRight}) {
        // The stored ids are looked up anew on each call, so this also serves a language change at
        // run time. The active check box is no QLabel and takes the QAbstractButton branch, like
        // the push buttons.
        for (const auto &entry : side->texts) {
            const QString text = tr(entry.second);
            if (auto *l = qobject_cast<QLabel *>(entry.first))
                l->setText(text);
            else if (auto *b = qobject_cast<QAbstractButton *>(entry.first))
                b->setText(text);
        }
        setHeaderIds(side->means, "RouteDialog", {"PGM2745", "PGM2746", "PGM2747", "PGM2748"});
    }
}

void RouteDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TLSVerwDlg::changeEvent(event);
}

void RouteDialog::showEvent(QShowEvent *)
{
}

// Refuses a route without points, since the captions need a first and a last one; the route shown
// before then stays in place. The given route becomes the left side and its reverseRoute() the
// right one.
void RouteDialog::setRoute(Route *route)
{
    if (!route || route->waypoints().isEmpty()) {
        showCritical(tr("Error - transport path not connected to any marker point"));
        return;
    }
    mRoute = route;
    mCurrentRoute = route;
    fillFromModel();
}

const RouteDialog::Side &RouteDialog::sideOf(Route *route) const
{
    return route == mRoute ? mLeft : mRight;
}

void RouteDialog::fillFromModel()
{
    if (!mRoute)
        return;
    const QList<Waypoint *> points = mRoute->waypoints();
    Waypoint *first = points.isEmpty() ? nullptr : points.first();
    Waypoint *last = points.isEmpty() ? nullptr : points.last();
    if (!first || !last) {
        showCritical(tr("KRT2006"));
        return;
    }
    const QString towards = QLatin1Char(' ') + tr("PGM2784") + QLatin1Char(' ');
    mLeft.key->setText(first->key() + towards + last->key());
    mRight.key->setText(last->key() + towards + first->key());
    Route *reverse = mRoute->reverseRoute();
    fillSide(mLeft, mRoute);
    fillSide(mRight, reverse);
    // A Route starts with rating and offset 100. For a pair that is new in both directions the
    // fields show 0 instead, and accept() refuses an active side until another rating is entered.
    if (mRoute->state() == TLSObject::New && reverse->state() == TLSObject::New) {
        for (QLineEdit *edit : {mLeft.rating, mRight.rating, mLeft.offset, mRight.offset, mLeft.length, mRight.length})
            edit->setText(QStringLiteral("0"));
    }
}

void RouteDialog::fillSide(const Side &side, Route *route)
{
    // A description already in the field is kept, so a refill after a copy does not overwrite
    // typed text.
    if (side.description->text().isEmpty())
        side.description->setText(route->description());
    side.active->setChecked(route->isActive());
    side.rating->setText(locale().toString(route->rating()));
    side.offset->setText(locale().toString(route->offset()));
    // Three decimals, as in the validator: 12.5 shows as "12,500" in a German locale, and
    // readLength() reads it back in the same locale.
    side.length->setText(locale().toString(route->length(), 'f', 3));
    fillTransportMeanTable(side.means, route);
}

// Rebuilds the table from side, or from mCurrentRoute when side is null. The entries come from a
// hash, so their order means nothing: column 0 holds the key by which edit and delete find the
// entry again.
void RouteDialog::fillTransportMeanTable(QTableWidget *table, Route *side)
{
    Route *route = side ? side : mCurrentRoute;
    if (!route)
        return;
    // With sorting on, setItem() could move a row while it is being filled, and its other cells
    // would land in another row. Switching it back on sorts the finished rows.
    table->setSortingEnabled(false);
    table->clearContents();
    const QList<TransportMean *> entries = route->transportMeans();
    table->setRowCount(entries.size());
    for (int row = 0; row < entries.size(); ++row) {
        const TransportMean *entry = entries.at(row);
        table->setItem(row, 0, new QTableWidgetItem(entry->key()));
        table->setItem(row, 1, new QTableWidgetItem(locale().toString(entry->rating())));
        table->setItem(row, 2, new QTableWidgetItem(locale().toString(entry->offset())));
        table->setItem(row, 3, new QTableWidgetItem(entry->comment()));
    }
    table->setSortingEnabled(true);
}

// True for an inactive side whatever its rating; an active side needs a readable rating other than
// 0. So "0" fails while the box is checked and passes while it is not.
bool RouteDialog::activeSideRated(const Side &side) const
{
    // Read in the notation the field shows; an empty or unreadable rating counts as 0.
    bool ok = false;
    const int rating = locale().toInt(side.rating->text(), &ok);
    return !side.active->isChecked() || (ok && rating != 0);
}

double RouteDialog::readLength(const QLineEdit *edit) const
{
    // The dialog shows lengths in its locale ("1.500,000" in German), so that is read first;
    // C notation only when the locale cannot read the text.
    bool ok = false;
    const double value = locale().toDouble(edit->text(), &ok);
    if (ok)
        return value;
    return QLocale::c().toDouble(edit->text());
}

void RouteDialog::writeSide(const Side &side, Route *route) const
{
    route->setDescription(side.description->text());
    route->setActive(side.active->isChecked());
    // toInt() gives 0 for unreadable text, so an inactive side with an empty rating is stored with
    // 0.
    route->setRating(locale().toInt(side.rating->text()));
    route->setOffset(locale().toInt(side.offset->text()));
    route->setLength(readLength(side.length));
}

void RouteDialog::accept()
{
    if (!mRoute)
        return;
    // Both sides are checked before either is written, so a refusal leaves the dialog open and
    // neither route half changed.
    if (!activeSideRated(mLeft) || !activeSideRated(mRight)) {
        showCritical(tr("KRT2036"));
        return;
    }
    writeSide(mLeft, mRoute);
    writeSide(mRight, mRoute->reverseRoute());
    QDialog::accept();
}

void RouteDialog::addTransportMeans()
{
    if (!mCurrentRoute)
        return;
    mAddTransportMDialog->setEditMode(false);
    if (TrafolenHooks::runDialog(*mAddTransportMDialog) != QDialog::Accepted)
        return;
    const QList<TransportMean *> chosen = mAddTransportMDialog->chosenTransportMeans();
    // The chosen objects pass to this method: the sub-dialog's list is cleared, the route stores
    // copies, and only then are the originals deleted. The false lets addTransportMean() mark a
    // replaced entry Modified unless it was New.
    mAddTransportMDialog->clearChosenTransportMeans();
    for (TransportMean *mean : chosen)
        mCurrentRoute->addTransportMean(mean, false);
    qDeleteAll(chosen);
    fillTransportMeanTable(sideOf(mCurrentRoute).means, mCurrentRoute);
}

void RouteDialog::editTransportMean(QTableWidget *table)
{
    const int row = table->currentRow();
    if (!mCurrentRoute || row < 0 || !table->item(row, 0))
        return;
    TransportMean *entry = mCurrentRoute->transportMean(table->item(row, 0)->text());
    if (!entry)
        return;
    mAddTransportMDialog->setEditMode(true);
    // The route's own entry is handed over, not a copy, so it must not be replaced or removed
    // while the sub-dialog runs.
    mAddTransportMDialog->setTransportMean(entry);
    if (TrafolenHooks::runDialog(*mAddTransportMDialog) != QDialog::Accepted)
        return;
    // A New entry stays New; only an Unchanged one turns Modified.
    if (entry->state() == TLSObject::Unchanged)
        entry->setState(TLSObject::Modified);
    fillTransportMeanTable(table, mCurrentRoute);
}

void RouteDialog::deleteTransportMean(QTableWidget *table)
{
    const int row = table->currentRow();
    if (!mCurrentRoute || row < 0 || !table->item(row, 0))
        return;
    const QString key = table->item(row, 0)->text();
    TransportMean *entry = mCurrentRoute->transportMean(key);
    // The saver needs the entry, so it is called before removeTransportMean() frees it. Without a
    // store or saver the entry is removed from the route only.
    if (entry && dataStore() && dataStore()->dataSaver())
        dataStore()->dataSaver()->deleteRouteTransportMean(mCurrentRoute, entry);
    mCurrentRoute->removeTransportMean(key);
    fillTransportMeanTable(table, mCurrentRoute);
}

// mCurrentRoute is set on each click, as a click on the other side may have changed it.
void RouteDialog::addTransportM()
{
    mCurrentRoute = mRoute;
    addTransportMeans();
}

void RouteDialog::editTransportM()
{
    mCurrentRoute = mRoute;
    editTransportMean(mLeft.means);
}

void RouteDialog::delTransportM()
{
    mCurrentRoute = mRoute;
    deleteTransportMean(mLeft.means);
}

void RouteDialog::addTransportM2()
{
    mCurrentRoute = mRoute ? mRoute->reverseRoute() : nullptr;
    addTransportMeans();
}

void RouteDialog::editTransportM2()
{
    mCurrentRoute = mRoute ? mRoute->reverseRoute() : nullptr;
    editTransportMean(mRight.means);
}

void RouteDialog::delTransportM2()
{
    mCurrentRoute = mRoute ? mRoute->reverseRoute() : nullptr;
    deleteTransportMean(mRight.means);
}

// Fields are copied as text and reach the target only through accept(), while entries go into the
// target route at once, marked New. Equal keys are replaced and the target's other entries stay:
// source A, B onto target B, C gives A, B, C with B from the source. The description is not
// copied.
void RouteDialog::copySide(const Side &from, const Side &to, Route *source, Route *target)
{
    to.rating->setText(from.rating->text());
    to.offset->setText(from.offset->text());
    to.length->setText(from.length->text());
    to.active->setChecked(from.active->isChecked());
    for (TransportMean *entry : source->transportMeans())
        target->addTransportMean(entry, true);
    fillTransportMeanTable(to.means, target);
}

void RouteDialog::copyFromRoute()
{
    if (mRoute)
        copySide(mLeft, mRight, mRoute, mRoute->reverseRoute());
}

void RouteDialog::copyToRoute()
{
    if (mRoute)
        copySide(mRight, mLeft, mRoute->reverseRoute(), mRoute);
}

// The target's table is filled again in either case; the fields of both sides are reloaded only
// after Ok, which drops unsaved numbers and active flags on both.
void RouteDialog::copyFromOtherRoute(Route *target)
{
    if (!target)
        return;
    mCurrentRoute = target;
    mCopyTableDialog->setTargetRoute(target);
    if (TrafolenHooks::runDialog(*mCopyTableDialog) == QDialog::Accepted)
        fillFromModel();
    fillTransportMeanTable(sideOf(target).means, target);
}

void RouteDialog::copyRoute()
{
    copyFromOtherRoute(mRoute);
}

void RouteDialog::copyRoute2()
{
    copyFromOtherRoute(mRoute ? mRoute->reverseRoute() : nullptr);
}
