/*
 * Edits one live Waypoint rather than a copy. setWaypoint takes a snapshot and fills the form; the
 * type, transport means, racks and intersection point then change the waypoint straight away,
 * while key, description and position are written by accept after its checks. reject removes the
 * entries still marked New and puts the snapshot back. The delete buttons go to the data saver at
 * once, so Cancel does not bring those entries back. The tables are rebuilt from the waypoint
 * after each change, and the rack table is also read back when a cell is edited.
 */
#include "waypointdialog.h"

#include "addstockplacedialog.h"
#include "addtransportmdialog.h"
#include "company.h"
#include "copytabledialog.h"
#include "intersectionpointdialog.h"
#include "logmodule.h"
#include "quadrant.h"
#include "route.h"
#include "stockplace.h"
#include "stocktableitemdelegate.h"
#include "tlsdatasaver.h"
#include "tlsdatastore.h"
#include "trafolenhooks.h"
#include "transportmean.h"
#include "waypoint.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#define TLSLOG(level) ZAVLOG(level, QStringLiteral("Trafolen"))

namespace {

QLabel *boldLabel(QWidget *parent, const char *name, int pointSize = 0)
{
    // The object name is set on each widget of the form, so it can be found or styled by that
    // name. A pointSize of 0 keeps the size of the default font.
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setBold(true);
    if (pointSize > 0)
        font.setPointSize(pointSize);
    label->setFont(font);
    return label;
}

QLabel *plainLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton *button(QWidget *parent, const char *name)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QTableWidget *table(QWidget *parent, const char *name, int columns)
{
    auto *t = new QTableWidget(0, columns, parent);
    t->setObjectName(QLatin1String(name));
    return t;
}

// A decimal integer from a cell or field, group separators of the locale removed; 0 when the
// text is no number.
int readNumber(QString text, const QLocale &locale)
{
    // In a locale grouping with a dot, "1.234" gives 1234, while "12a" and an empty text give 0. A
    // result of 0 can therefore mean either a typed zero or unreadable text.
    text.remove(locale.groupSeparator());
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

Quadrant *quadrantOf(const Waypoint *waypoint)
{
    // Null for a waypoint that has no parent yet or whose parent is no quadrant, so callers must
    // test the result.
    return waypoint ? dynamic_cast<Quadrant *>(waypoint->parent()) : nullptr;
}

} // namespace

WaypointDialog::WaypointDialog(QWidget *parent)
    : TLSVerwDlg(parent)
{
    setObjectName(QStringLiteral("WaypointDialog"));
    // Creates the widgets that the rest of the constructor uses, so it has to come first.
    buildForm();
    mKey->setMaxLength(10);
    mDescription->setMaxLength(25);
    mX->setValidator(new QIntValidator(0, 99999, this));
    mY->setValidator(new QIntValidator(0, 99999, this));
    retranslate();
    styleTables();
    // Must stay off: each Shelf remembers its row number in this table, and a sort would tie a row
    // to the wrong rack.
    mStockPlaces->setSortingEnabled(false);
    mExtendedWidget->hide();
    // Existing waypoints open with a locked key; setNewWaypoint lifts the lock for the length of
    // its call.
    mKeyLocked = true;

    mAddTransportMDialog = new AddTransportMDialog(this);
    mAddTransportMDialog->routeWidget()->hide();
    mAddStockPlaceDialog = new AddStockPlaceDialog(this);
    mIntersectionPointDialog = new IntersectionPointDialog(this);
    mCopyTableDialog = new CopyTableDialog(this);
    mCopyTableDialog->setMode(CopyTableDialog::WaypointMode);
    mStockPlaces->setItemDelegate(new StockTableItemDelegate(mStockPlaces));

    // clicked comes from the user's clicks and not from setChecked, so filling the form does not
    // trigger these handlers.
    for (QRadioButton *radio : {mStock, mBuffer, mGraphics})
        connect(radio, &QRadioButton::clicked, this, &WaypointDialog::waypointTypeChange);
    connect(mSpkz, &QCheckBox::clicked, this, &WaypointDialog::intersectionPointClicked);
    connect(mImageButton, &QPushButton::clicked, this, &WaypointDialog::chooseImage);
    connect(mCopy, &QPushButton::clicked, this, &WaypointDialog::copyWaypoint);
    connect(mAddStockPlace, &QPushButton::clicked, this, &WaypointDialog::addStockPlace);
    connect(mDelStockPlace, &QPushButton::clicked, this, &WaypointDialog::delStockPlace);
    connect(mEditMean, &QPushButton::clicked, this, &WaypointDialog::editTransportM);
    connect(mAddMean, &QPushButton::clicked, this, &WaypointDialog::addTransportM);
    connect(mDelMean, &QPushButton::clicked, this, &WaypointDialog::delTransportM);
    connect(mMeans, &QTableWidget::doubleClicked, this, &WaypointDialog::editTransportM);
    // itemChanged also fires when the program sets a cell, which is why fillStockPlaceTable blocks
    // the table's signals while it works.
    connect(mStockPlaces, &QTableWidget::itemChanged, this, &WaypointDialog::stockPlaceDataChanged);
    connect(mExtended, &QPushButton::clicked, mExtendedWidget, &QWidget::setVisible);
}

WaypointDialog::~WaypointDialog() = default;

void WaypointDialog::buildForm()
{
    setWindowModality(Qt::ApplicationModal);
    resize(932, 739);
    setMaximumWidth(948);
    setSizeGripEnabled(false);
    auto *outer = new QVBoxLayout(this);
    // Ties the dialog's smallest and largest size to the layout, so the window can follow when the
    // extended part is shown or hidden.
    outer->setSizeConstraint(QLayout::SetMinAndMaxSize);

    auto *top = new QHBoxLayout;
    auto *keyColumn = new QGridLayout;
    mKeyLabel = plainLabel(this, "label");
    mQuadrantLabel = plainLabel(this, "labelQuadrant");
    mQuadrantLabel->setMinimumWidth(46);
    mKey = lineEdit(this, "lineKey");
    mKey->setFocusPolicy(Qt::StrongFocus);
    mDescriptionLabel = plainLabel(this, "label_2");
    mDescription = lineEdit(this, "lineDescription");
    mSpkz = new QCheckBox(this);
    mSpkz->setObjectName(QStringLiteral("checkSpkz"));
    mIntersectionLabel = plainLabel(this, "schnittpunktIDLabel");
    mIntersectionKey = lineEdit(this, "lineIntersectionPointKey");
    mIntersectionKey->setReadOnly(true);
    mIntersectionKey->setMaximumWidth(80);
    keyColumn->addWidget(mKeyLabel, 0, 0);
    keyColumn->addWidget(mQuadrantLabel, 0, 1);
    keyColumn->addWidget(mKey, 0, 2);
    keyColumn->addWidget(mDescriptionLabel, 1, 0);
    keyColumn->addWidget(mDescription, 1, 1, 1, 2);
    keyColumn->addWidget(mSpkz, 2, 0, 1, 3);
    keyColumn->addWidget(mIntersectionLabel, 3, 0);
    keyColumn->addWidget(mIntersectionKey, 3, 1, 1, 2);
    top->addLayout(keyColumn);

    mTypeBox = new QGroupBox(this);
    mTypeBox->setObjectName(QStringLiteral("waypointTypeBox"));
    auto *typeColumn = new QVBoxLayout(mTypeBox);
    mTypeLabel = boldLabel(mTypeBox, "boldLabel1", 9);
    // The three radio buttons share mTypeBox as parent, which makes them exclude one another. With
    // stock checked at the start, one of them is checked from then on.
    mStock = new QRadioButton(mTypeBox);
    mStock->setObjectName(QStringLiteral("radioStock"));
    mStock->setChecked(true);
    mBuffer = new QRadioButton(mTypeBox);
    mBuffer->setObjectName(QStringLiteral("radioPuffer"));
    mGraphics = new QRadioButton(mTypeBox);
    mGraphics->setObjectName(QStringLiteral("radioGraphics"));
    typeColumn->addWidget(mTypeLabel);
    typeColumn->addWidget(mStock);
    typeColumn->addWidget(mBuffer);
    typeColumn->addWidget(mGraphics);
    top->addWidget(mTypeBox);

    mPositionBox = new QGroupBox(this);
    mPositionBox->setObjectName(QStringLiteral("groupBox_4"));
    auto *positionGrid = new QGridLayout(mPositionBox);
    mPositionLabel = boldLabel(mPositionBox, "boldLabel2_3");
    mPositionLabel2 = boldLabel(mPositionBox, "boldLabel2");
    mXLabel = plainLabel(mPositionBox, "label_18");
    mYLabel = plainLabel(mPositionBox, "label_19");
    mX = lineEdit(mPositionBox, "lineXcoordinate");
    mY = lineEdit(mPositionBox, "lineYcoodrinate");
    positionGrid->addWidget(mPositionLabel, 0, 0);
    positionGrid->addWidget(mPositionLabel2, 0, 1);
    positionGrid->addWidget(mXLabel, 1, 0);
    positionGrid->addWidget(mX, 1, 1);
    positionGrid->addWidget(mYLabel, 2, 0);
    positionGrid->addWidget(mY, 2, 1);
    top->addWidget(mPositionBox);

    mImageButton = button(this, "imageButton");
    mImageButton->setMinimumSize(150, 120);
    mImageButton->setMaximumSize(300, 300);
    top->addWidget(mImageButton);
    outer->addLayout(top);

    auto *middle = new QHBoxLayout;
    auto *stockColumn = new QVBoxLayout;
    mStockLabel = boldLabel(this, "boldLabel3");
    mStockPlaces = table(this, "tableStockPlaces", 4);
    mAddStockPlace = button(this, "addStockPlaceB");
    mDelStockPlace = button(this, "delStockPlaceB");
    auto *stockButtons = new QHBoxLayout;
    stockButtons->addWidget(mAddStockPlace);
    stockButtons->addWidget(mDelStockPlace);
    stockColumn->addWidget(mStockLabel);
    stockColumn->addWidget(mStockPlaces);
    stockColumn->addLayout(stockButtons);
    auto *meanColumn = new QVBoxLayout;
    mMeansLabel = boldLabel(this, "boldLabel4");
    mMeans = table(this, "tableTransportmeans", 3);
    mMeans->setSelectionMode(QAbstractItemView::SingleSelection);
    mEditMean = button(this, "editTransportmeanB");
    mAddMean = button(this, "addTransportmeanB");
    mDelMean = button(this, "delTransportmeanB");
    auto *meanButtons = new QHBoxLayout;
    meanButtons->addWidget(mEditMean);
    meanButtons->addWidget(mAddMean);
    meanButtons->addWidget(mDelMean);
    meanColumn->addWidget(mMeansLabel);
    meanColumn->addWidget(mMeans);
    meanColumn->addLayout(meanButtons);
    middle->addLayout(stockColumn);
    middle->addLayout(meanColumn);
    outer->addLayout(middle);

    auto *bottom = new QHBoxLayout;
    mExtended = button(this, "extendedButton");
    // clicked passes the checked state just because the button is checkable; the constructor feeds
    // it to setVisible of the extended part.
    mExtended->setCheckable(true);
    mCopy = button(this, "copyButton");
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &WaypointDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &WaypointDialog::reject);
    bottom->addWidget(mExtended);
    bottom->addWidget(mCopy);
    bottom->addStretch();
    bottom->addWidget(buttons);
    outer->addLayout(bottom);

    mExtendedWidget = new QWidget(this);
    mExtendedWidget->setObjectName(QStringLiteral("extendedWidget"));
    mExtendedWidget->setFixedSize(911, 250);
    auto *extended = new QGridLayout(mExtendedWidget);
    mRoutesLabel = boldLabel(mExtendedWidget, "label_22");
    mRoutes = table(mExtendedWidget, "tableRoutes", 2);
    mRoutes->setSelectionMode(QAbstractItemView::SingleSelection);
    mQuadrantsLabel = boldLabel(mExtendedWidget, "label_23");
    mQuadrants = table(mExtendedWidget, "tableQuadrants", 2);
    mQuadrants->setSelectionMode(QAbstractItemView::SingleSelection);
    extended->addWidget(mRoutesLabel, 0, 0);
    extended->addWidget(mQuadrantsLabel, 0, 1);
    extended->addWidget(mRoutes, 1, 0);
    extended->addWidget(mQuadrants, 1, 1);
    outer->addWidget(mExtendedWidget);

    // The tab order follows this array, each widget linked to the one before it. A new input field
    // is placed by inserting it here; the loop takes its length from the array.
    QWidget *order[] = {mKey, mDescription, mSpkz, mIntersectionKey, mStock, mBuffer, mGraphics, mStockPlaces,
                        mAddStockPlace, mDelStockPlace, mMeans, mEditMean, mAddMean, mDelMean, mExtended, mCopy,
                        buttons, mRoutes, mQuadrants, mX, mY, mImageButton};
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void WaypointDialog::retranslate()
{
    // buildForm leaves the texts out, so a new label or button needs its text here. The
    // constructor calls this once, and changeEvent calls it again for each change of language.
    mKeyLabel->setText(tr("PGM0859:"));
    mDescriptionLabel->setText(tr("PGM2744:"));
    mSpkz->setText(tr("PGM2769"));
    mIntersectionLabel->setText(tr("PGM2793:"));
    mTypeLabel->setText(tr("PGM2790:"));
    mStock->setText(tr("PGM0749"));
    mBuffer->setText(tr("PGM2791"));
    mGraphics->setText(tr("PGM2792"));
    mPositionLabel->setText(QStringLiteral("X/Y "));
    mPositionLabel2->setText(tr("PGM2789:"));
    mXLabel->setText(QStringLiteral("X:"));
    mYLabel->setText(QStringLiteral("Y:"));
    mStockLabel->setText(tr("PGM2795:"));
    setHeaderIds(mStockPlaces, "WaypointDialog", {"PGM0749", "PGM2797", "PGM2798", "PGM2799"});
    mAddStockPlace->setText(tr("PGM2766"));
    mDelStockPlace->setText(tr("PGM2767"));
    mMeansLabel->setText(tr("PGM2796:"));
    setHeaderIds(mMeans, "WaypointDialog", {"PGM2678", "PGM2749", "PGM2750"});
    mEditMean->setText(tr("PGM2706"));
    mAddMean->setText(tr("PGM2766"));
    mDelMean->setText(tr("PGM2767"));
    mExtended->setText(tr("PGM2804"));
    mCopy->setText(tr("PGM2794"));
    mRoutesLabel->setText(tr("PGM2800:"));
    setHeaderIds(mRoutes, "WaypointDialog", {"PGM2757", "PGM2748"});
    mQuadrantsLabel->setText(tr("PGM2801:"));
    setHeaderIds(mQuadrants, "WaypointDialog", {"PGM2752", "PGM2748"});
}

void WaypointDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TLSVerwDlg::changeEvent(event);
}

void WaypointDialog::setWaypoint(Waypoint *waypoint)
{
    // Set before the fill, which can enable some of these widgets again depending on the
    // waypoint's state and type.
    mKey->setEnabled(!mKeyLocked);
    mTypeBox->setEnabled(!mKeyLocked);
    mSpkz->setEnabled(!mKeyLocked);
    mWaypoint = waypoint;
    // What Cancel goes back to, taken before the fill applies the form to the waypoint.
    if (waypoint)
        mShown = {waypoint->key(), waypoint->description(), waypoint->waypointType(),
                  waypoint->intersectionPointId(), waypoint->pos()};
    // Applies the form's type to the waypoint through waypointTypeChange, so opening the dialog
    // already writes to the waypoint.
    fillFromModel();
}

void WaypointDialog::setNewWaypoint(Waypoint *waypoint)
{
    // setWaypoint reads the flag when it enables the key field, so it must be cleared before that
    // call and set again after it; otherwise the next existing waypoint would open with an
    // editable key.
    mKeyLocked = false;
    mSpkz->setChecked(false);
    setWaypoint(waypoint);
    mKey->setFocus(Qt::OtherFocusReason);
    mKeyLocked = true;
}

void WaypointDialog::setEntryButtonsEnabled(bool on)
{
    for (QWidget *widget : std::initializer_list<QWidget *>{mAddStockPlace, mDelStockPlace, mEditMean, mAddMean,
                                                           mDelMean, mCopy, mTypeBox})
        widget->setEnabled(on);
}

void WaypointDialog::fillFromModel()
{
    if (!mWaypoint)
        return;
    const Quadrant *quadrant = quadrantOf(mWaypoint);
    mQuadrantLabel->setText(quadrant ? quadrant->key() : QString());
    // A field that already holds text is left alone, so a second fill keeps what the user has
    // typed. Code that wants the waypoint's own key or description shown sets the field itself, as
    // copyWaypoint does with the key.
    if (mKey->text().isEmpty())
        mKey->setText(mWaypoint->key());
    if (mDescription->text().isEmpty())
        mDescription->setText(mWaypoint->description());
    // Shown as whole numbers, the form that accept reads back with toInt. A waypoint at 120.6
    // shows 121, and Ok then moves it to 121.
    mX->setText(QString::number(mWaypoint->pos().x(), 'f', 0));
    mY->setText(QString::number(mWaypoint->pos().y(), 'f', 0));
    mImageButton->setIcon(QIcon(QPixmap(mWaypoint->image())));
    mSpkz->setChecked(mWaypoint->isIntersectionPoint());
    mIntersectionKey->setText(mWaypoint->intersectionPointId());
    // The numbers are the WaypointType values: 1 stock, 2 buffer, 0 graphics. Any other value
    // leaves the radio buttons as they are, and waypointTypeChange below then gives the waypoint
    // the checked type.
    switch (mWaypoint->waypointType()) {
    case 1:
        mStock->setChecked(true);
        break;
    case 2:
        mBuffer->setChecked(true);
        break;
    case 0:
        mGraphics->setChecked(true);
        break;
    default:
        break;
    }
    if (mWaypoint->state() != TLSObject::Unchanged) {
        setEntryButtonsEnabled(true);
        mSpkz->setEnabled(true);
    } else {
        if (mWaypoint->isIntersectionPoint())
            setEntryButtonsEnabled(false);
        else
            mCopy->setEnabled(true);
        mSpkz->setEnabled(false);
    }
    // Reads the type from the radio buttons, so it has to follow the switch above.
    waypointTypeChange();

    // With sorting on, setting a cell in the sort column could move the row, and the next cells
    // would land in another one. The rack table is missing here because it is not sorted at all.
    for (QTableWidget *t : {mRoutes, mQuadrants, mMeans})
        t->setSortingEnabled(false);
    fillRouteTable();
    fillQuadrantTable();
    fillStockPlaceTable();
    fillTransportMeanTable();
    for (QTableWidget *t : {mRoutes, mQuadrants, mMeans})
        t->setSortingEnabled(true);
    for (QTableWidget *t : {mRoutes, mQuadrants, mStockPlaces, mMeans})
        t->resizeColumnsToContents();
    // With rack rows present the intersection box is locked. This has to come after
    // waypointTypeChange, which enables the box for stock waypoints.
    if (mStockPlaces->rowCount() > 0)
        mSpkz->setEnabled(false);
}

void WaypointDialog::waypointTypeChange()
{
    if (!mWaypoint)
        return;
    int type;
    if (mStock->isChecked())
        type = int(WaypointType::Stock);
    else if (mBuffer->isChecked())
        type = int(WaypointType::Buffer);
    else if (mGraphics->isChecked())
        type = int(WaypointType::Graphics);
    else
        return;
    // Takes effect at once, without waiting for Ok; restoreSnapshot sets the old type again on
    // Cancel.
    mWaypoint->setType(type);
    const bool stock = type == int(WaypointType::Stock);
    const bool graphics = type == int(WaypointType::Graphics);
    // Only a buffer has an editable description, and validateInput demands one for that type.
    mDescription->setEnabled(type == int(WaypointType::Buffer));
    for (QWidget *widget : std::initializer_list<QWidget *>{mStockPlaces, mAddStockPlace, mDelStockPlace})
        widget->setEnabled(stock);
    mSpkz->setEnabled(!graphics);
    for (QWidget *widget : std::initializer_list<QWidget *>{mMeans, mEditMean, mAddMean, mDelMean})
        widget->setEnabled(!graphics);
}

void WaypointDialog::fillRouteTable()
{
    // Needs a waypoint and a table with sorting off; fillFromModel sees to both.
    const QList<Route *> routes = mWaypoint->routes();
    mRoutes->clearContents();
    mRoutes->setRowCount(routes.size());
    for (int row = 0; row < routes.size(); ++row) {
        mRoutes->setItem(row, 0, new QTableWidgetItem(routes.at(row)->key()));
        mRoutes->setItem(row, 1, new QTableWidgetItem(routes.at(row)->description()));
    }
}

void WaypointDialog::fillQuadrantTable()
{
    mQuadrants->clearContents();
    mQuadrants->setRowCount(0);
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company)
        return;
    for (const Quadrant *quadrant : company->quadrants()) {
        // Looks for the key, not for this object, so each quadrant of the current company with a
        // waypoint of that key is listed. With no company the table stays empty.
        if (!quadrant->waypoint(mWaypoint->key()))
            continue;
        const int row = mQuadrants->rowCount();
        mQuadrants->setRowCount(row + 1);
        mQuadrants->setItem(row, 0, new QTableWidgetItem(quadrant->key()));
        mQuadrants->setItem(row, 1, new QTableWidgetItem(quadrant->description()));
    }
}

void WaypointDialog::fillTransportMeanTable()
{
    if (!mWaypoint)
        return;
    // The old setting is put back at the end, so this works inside fillFromModel, where sorting is
    // already off, and after the add, edit and delete buttons, where it is on.
    const bool sorting = mMeans->isSortingEnabled();
    mMeans->setSortingEnabled(false);
    mMeans->clearContents();
    const QList<TransportMean *> entries = mWaypoint->transportMeans();
    mMeans->setRowCount(entries.size());
    for (int row = 0; row < entries.size(); ++row) {
        const TransportMean *entry = entries.at(row);
        mMeans->setItem(row, 0, new QTableWidgetItem(entry->key()));
        mMeans->setItem(row, 1, new QTableWidgetItem(locale().toString(entry->transshipConstant())));
        auto *flag = new QTableWidgetItem;
        flag->setCheckState(entry->groupLimit() ? Qt::Checked : Qt::Unchecked);
        // Neither enabled nor checkable by the user: the tick just shows the group limit, which is
        // changed through the edit dialog.
        flag->setFlags(Qt::ItemIsSelectable);
        mMeans->setItem(row, 2, flag);
    }
    mMeans->setSortingEnabled(sorting);
}

void WaypointDialog::fillStockPlaceTable()
{
    mStockPlaces->clearContents();
    mStockPlaces->setRowCount(0);
    mStockPlaces->setEditTriggers(QAbstractItemView::AllEditTriggers);
    mStockPlaces->setSelectionMode(QAbstractItemView::SingleSelection);
    mStockPlaces->setSelectionBehavior(QAbstractItemView::SelectItems);
    if (!mWaypoint)
        return;
    // Each setItem below would otherwise emit itemChanged and run stockPlaceDataChanged on a
    // half-built row. The former state is restored at the end, not simply switched on.
    const bool blocked = mStockPlaces->blockSignals(true);
    for (StockPlace *place : mWaypoint->stockPlaces()) {
        // One row for each rack. A stock place without racks gets no row, so it does not count in
        // validateInput either.
        for (Shelf *rack : place->racks()) {
            const int row = mStockPlaces->rowCount();
            mStockPlaces->setRowCount(row + 1);
            // This number is the link from a table row back to its Shelf; stockPlaceDataChanged
            // finds the edited rack by it. It holds until the next fill.
            rack->setRow(row);
            auto *key = new QTableWidgetItem(place->key());
            // The key identifies the stock place when a cell is edited, so it must not be changed
            // in the table.
            key->setFlags(key->flags() & ~Qt::ItemIsEditable);
            auto *number = new QTableWidgetItem(QString::number(rack->rack()));
            number->setData(StockTableRoles::MaxLengthRole, 4);
            // The rack cell may hold a list such as "5, 7-9", which stockPlaceDataChanged splits
            // into single racks.
            number->setData(StockTableRoles::NumberListRole, true);
            auto *from = new QTableWidgetItem(QString::number(rack->fromPosition()));
            from->setData(StockTableRoles::MaxLengthRole, 3);
            auto *to = new QTableWidgetItem(QString::number(rack->toPosition()));
            to->setData(StockTableRoles::MaxLengthRole, 3);
            mStockPlaces->setItem(row, 0, key);
            mStockPlaces->setItem(row, 1, number);
            mStockPlaces->setItem(row, 2, from);
            mStockPlaces->setItem(row, 3, to);
        }
    }
    mStockPlaces->blockSignals(blocked);
}

// Replaces the rack of the edited row by one new rack for each number in its rack cell. Say rack 5
// is changed to "5, 7-9" while the place also has rack 8: 5 is taken out, 8 is reported as present
// and left as it was, and 5, 7 and 9 are created with the row's from and to values. Editing only
// from or to takes the same path, with a single number in the list.
void WaypointDialog::stockPlaceDataChanged(QTableWidgetItem *item)
{
    if (!item || !item->tableWidget() || !mWaypoint)
        return;
    QTableWidget *table = item->tableWidget();
    // Copied now, because the refill at the end deletes the item that was passed in.
    const int row = item->row();
    const int column = item->column();
    if (row < 0 || column < 0)
        return;
    QTableWidgetItem *cells[4];
    for (int i = 0; i < 4; ++i) {
        cells[i] = table->item(row, i);
        if (!cells[i])
            return;
    }
    StockPlace *place = mWaypoint->stockPlace(cells[0]->text());
    if (!place)
        return;
    Shelf *edited = nullptr;
    for (Shelf *rack : place->racks())
        if (rack->row() == row)
            edited = rack;
    if (!edited) {
        showCritical(tr("Internal error - Rack assignment failed!"));
        return;
    }
    // Taken out before the comparison with the other racks, or its own number would be reported as
    // a duplicate. From here on the shelf belongs to this method, which deletes it on both ways
    // out.
    place->takeShelf(edited->rack());

    // Items are separated by commas and blanks; a blank left at the end names no rack.
    const QStringList parts = cells[1]->text().split(QRegularExpression(QStringLiteral("[,\\s]+")),
                                                     Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        delete edited;
        return;
    }
    const QLocale locale = table->locale();
    // A set, so a number typed twice or covered by two ranges gives one rack.
    QSet<int> numbers;
    for (const QString &part : parts) {
        const QStringList pieces = part.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        if (pieces.size() == 2) {
            const int first = readNumber(pieces.first(), locale);
            const int last = readNumber(pieces.last(), locale);
            // Both ends are included: "7-9" gives 7, 8 and 9. A range written backwards, such as
            // "9-7", adds nothing.
            for (int number = first; number <= last; ++number)
                numbers.insert(number);
        } else {
            numbers.insert(readNumber(part, locale));
        }
    }

    QList<QPair<int, int>> runs;
    for (const Shelf *rack : place->racks()) {
        // remove() tells whether the number was asked for and drops it in the same step, so
        // numbers ends up with just the racks still to be created.
        if (!numbers.remove(rack->rack()))
            continue;
        // Neighbouring numbers are joined for the message: racks 1, 2, 3 and 7 become the runs 1-3
        // and 7. This relies on the racks coming in ascending order.
        if (!runs.isEmpty() && runs.last().second + 1 == rack->rack())
            runs.last().second = rack->rack();
        else
            runs.append({rack->rack(), rack->rack()});
    }
    if (!runs.isEmpty()) {
        QStringList texts;
        for (const auto &run : runs)
            texts << (run.first == run.second ? QString::number(run.first)
                                              : QStringLiteral("%1-%2").arg(run.first).arg(run.second));
        // A notice, not a stop: the numbers that are still free are created below.
        showCritical(tr("KRT0504") + QLatin1Char('\n')
                     + QStringLiteral("%1: %2 / %3: ").arg(tr("PGM0749"), place->key(), tr("PGM2797"))
                     + texts.join(QStringLiteral(", ")));
    }

    // The same range goes to every rack made from this row; text that is no number counts as 0.
    const int from = readNumber(cells[2]->text(), locale);
    const int to = readNumber(cells[3]->text(), locale);
    QList<int> sorted = numbers.values();
    std::sort(sorted.begin(), sorted.end());
    for (int number : sorted) {
        auto *shelf = new Shelf;
        shelf->setState(TLSObject::New);
        shelf->setParent(place);
        shelf->setKey(QString::number(number));
        shelf->setRack(number);
        shelf->setFromPosition(from);
        shelf->setToPosition(to);
        place->addShelf(shelf);
    }
    delete edited;
    fillStockPlaceTable();
    // The cursor returns to the same cell position, though another rack may stand in that row
    // after the refill.
    if (row < mStockPlaces->rowCount())
        mStockPlaces->setCurrentCell(row, column);
}

void WaypointDialog::intersectionPointClicked()
{
    if (!mWaypoint)
        return;
    if (mSpkz->isChecked()) {
        mIntersectionPointDialog->setWaypoint(mWaypoint);
        if (TrafolenHooks::runDialog(*mIntersectionPointDialog) != QDialog::Accepted) {
            // setChecked does not emit clicked, so this does not start the handler a second time.
            mSpkz->setChecked(false);
            return;
        }
        // The join may have renamed the waypoint and given it the point's description: the
        // fields show what the waypoint now holds, so that Ok writes that.
        mKey->setText(mWaypoint->key());
        mDescription->setText(mWaypoint->description());
        fillFromModel();
        // When an existing intersection point was joined, the entry buttons and the box are
        // locked. This must follow fillFromModel, which can enable them again.
        if (!mIntersectionPointDialog->isNewIntersectionPoint()) {
            setEntryButtonsEnabled(false);
            mSpkz->setEnabled(false);
        }
        return;
    }
    // Unticking takes the waypoint out of its intersection point and frees the buttons again,
    // those for stock places just for the stock type. Cancel brings the old id back from the
    // snapshot.
    mWaypoint->setIntersectionPointId(QString());
    mIntersectionKey->clear();
    if (mStock->isChecked()) {
        mAddStockPlace->setEnabled(true);
        mDelStockPlace->setEnabled(true);
    }
    for (QWidget *widget : std::initializer_list<QWidget *>{mEditMean, mAddMean, mDelMean, mCopy, mTypeBox})
        widget->setEnabled(true);
}

bool WaypointDialog::validateInput()
{
    // Shows the first problem found and stops there. The type is read from the waypoint, which
    // waypointTypeChange keeps in step with the radio buttons.
    if (mKey->text().isEmpty()) {
        showCritical(tr("KRT2037"));
        return false;
    }
    // Counts rack rows, so a stock waypoint needs at least one rack and not merely a stock place.
    if (mWaypoint->waypointType() == int(WaypointType::Stock) && mStockPlaces->rowCount() == 0) {
        showCritical(tr("KRT2039"));
        return false;
    }
    if (mWaypoint->waypointType() == int(WaypointType::Buffer) && mDescription->text().isEmpty()) {
        showCritical(tr("KRT0302"));
        return false;
    }
    return true;
}

void WaypointDialog::accept()
{
    if (!mWaypoint || !validateInput())
        return;
    // Set before the duplicate check, because that check is given the waypoint and not a key. If a
    // check fails, the dialog stays open with the new key on the waypoint, and Cancel restores the
    // old one.
    mWaypoint->setKey(mKey->text().toUpper());
    // A waypoint belonging to an intersection point may share its key with another.
    if (dataStore() && dataStore()->findDuplicateWaypoint(mWaypoint) && !mWaypoint->isIntersectionPoint()) {
        showCritical(tr("KRT2003"));
        return;
    }
    QString error;
    if (mWaypoint->waypointType() == int(WaypointType::Stock) && dataStore())
        error = dataStore()->checkStockPlaceAssignment(mWaypoint);
    fillStockPlaceTable();
    if (!error.isEmpty()) {
        showCritical(error);
        fillStockPlaceTable();
        return;
    }
    // Reached once all checks have passed, so a refused Ok leaves description and position as they
    // were.
    mWaypoint->setDescription(mDescription->text());
    // Also recomputes the paths of the attached routes. An empty coordinate field is read as 0.
    mWaypoint->moveToXY(mX->text().toInt(), mY->text().toInt());
    waypointTypeChange();
    QDialog::accept();
}

void WaypointDialog::restoreSnapshot()
{
    // The caller must make sure that there is a waypoint. The rename is skipped if the key did not
    // change.
    if (mWaypoint->key() != mShown.key) {
        // Back under its old key in the quadrant's map (or only the key of a waypoint not yet
        // added); should another waypoint hold that key by now, the map stays as it is.
        Quadrant *quadrant = quadrantOf(mWaypoint);
        if (!quadrant)
            mWaypoint->setKey(mShown.key);
        else if (!quadrant->renameWaypointTo(mWaypoint, mShown.key))
            TLSLOG(ERROR) << "Waypoint " << mWaypoint->key() << " keeps its key: " << mShown.key << " is taken";
    }
    mWaypoint->setDescription(mShown.description);
    // The id comes before the type, since setType draws the intersection outline according to the
    // id.
    mWaypoint->setIntersectionPointId(mShown.intersectionPointId);
    mWaypoint->setType(mShown.type);
    // A move recomputes every attached route, so it is done only if the position really differs.
    if (mWaypoint->pos() != mShown.position)
        mWaypoint->moveToXY(mShown.position.x(), mShown.position.y());
}

void WaypointDialog::reject()
{
    if (mWaypoint) {
        // transportMeans() returns a list of its own, so entries can be removed from the waypoint
        // while the loop runs. The stock places below work the same way.
        for (TransportMean *entry : mWaypoint->transportMeans())
            if (entry->state() == TLSObject::New)
                mWaypoint->removeTransportMean(entry->key());
        for (StockPlace *place : mWaypoint->stockPlaces())
            if (place->state() == TLSObject::New)
                mWaypoint->removeStockPlace(place->key(), -1);
        restoreSnapshot();
    }
    QDialog::reject();
}

void WaypointDialog::addTransportM()
{
    if (!mWaypoint)
        return;
    // The same dialog object serves adding and editing, so each use sets the mode first.
    mAddTransportMDialog->setEditMode(false);
    if (TrafolenHooks::runDialog(*mAddTransportMDialog) != QDialog::Accepted)
        return;
    const QList<TransportMean *> chosen = mAddTransportMDialog->chosenTransportMeans();
    // The dialog's list is emptied before the objects are deleted below, so it keeps no pointers
    // to them. The waypoint has stored copies and does not need the originals.
    mAddTransportMDialog->clearChosenTransportMeans();
    for (TransportMean *mean : chosen)
        mWaypoint->addTransportMean(mean);
    qDeleteAll(chosen);
    fillTransportMeanTable();
}

void WaypointDialog::editTransportM()
{
    if (!mWaypoint || mMeans->currentRow() < 0 || !mMeans->item(mMeans->currentRow(), 0))
        return;
    // Found by the key in the first column and not by the row number, because the user can sort
    // this table.
    TransportMean *entry = mWaypoint->transportMean(mMeans->item(mMeans->currentRow(), 0)->text());
    if (!entry)
        return;
    mAddTransportMDialog->setEditMode(true);
    mAddTransportMDialog->setTransportMean(entry);
    // An entry that is New stays New after an edit, so that Cancel still removes it; only an
    // Unchanged one turns Modified.
    if (TrafolenHooks::runDialog(*mAddTransportMDialog) == QDialog::Accepted && entry->state() == TLSObject::Unchanged)
        entry->setState(TLSObject::Modified);
    fillTransportMeanTable();
}

void WaypointDialog::delTransportM()
{
    if (!mWaypoint || mMeans->currentRow() < 0 || !mMeans->item(mMeans->currentRow(), 0))
        return;
    const QString key = mMeans->item(mMeans->currentRow(), 0)->text();
    TransportMean *entry = mWaypoint->transportMean(key);
    // The saver comes first, while the entry still exists: removeTransportMean deletes it.
    if (entry && dataStore() && dataStore()->dataSaver())
        dataStore()->dataSaver()->deleteWaypointTransportMean(mWaypoint, entry);
    mWaypoint->removeTransportMean(key);
    fillTransportMeanTable();
}

void WaypointDialog::addStockPlace()
{
    if (!mWaypoint)
        return;
    if (TrafolenHooks::runDialog(*mAddStockPlaceDialog) != QDialog::Accepted)
        return;
    const QList<StockPlace *> chosen = mAddStockPlaceDialog->chosenStockPlaces();
    for (StockPlace *place : chosen)
        mWaypoint->addStockPlace(place);
    // addStockPlace merged copies into the waypoint, so the chosen objects are no longer needed
    // and are deleted here.
    qDeleteAll(chosen);
    fillStockPlaceTable();
}

void WaypointDialog::delStockPlace()
{
    const int row = mStockPlaces->currentRow();
    if (!mWaypoint || row < 0 || !mStockPlaces->item(row, 0) || !mStockPlaces->item(row, 1))
        return;
    const QString key = mStockPlaces->item(row, 0)->text();
    // The rack number from the row limits the removal to this one rack; the other racks of the
    // same stock place stay.
    const int rack = readNumber(mStockPlaces->item(row, 1)->text(), mStockPlaces->locale());
    StockPlace *place = mWaypoint->stockPlace(key);
    if (!place)
        return;
    // Done before the removal below, which may delete the place that is passed here.
    if (dataStore() && dataStore()->dataSaver())
        dataStore()->dataSaver()->deleteWaypointStockPlace(mWaypoint, place, rack);
    mWaypoint->removeStockPlace(key, rack);
    fillStockPlaceTable();
}

void WaypointDialog::copyWaypoint()
{
    if (!mWaypoint)
        return;
    // The copy dialog is given the live waypoint, so the form has to be filled again after it. The
    // key field is set separately because fillFromModel leaves a filled field alone.
    mCopyTableDialog->setTargetWaypoint(mWaypoint);
    if (TrafolenHooks::runDialog(*mCopyTableDialog) != QDialog::Accepted)
        return;
    // A copied intersection point may have renamed the waypoint: the key field follows.
    mKey->setText(mWaypoint->key());
    fillFromModel();
}

void WaypointDialog::chooseImage()
{
    if (!mWaypoint)
        return;
    const QString name = TrafolenHooks::chooseOpenFile(this, tr("PGM2811"), QDir::currentPath(), tr("PGM2830"));
    // An empty name means that no file was chosen, and the present image stays.
    if (name.isEmpty())
        return;
    mImageButton->setIcon(QIcon(QPixmap(name)));
    // The waypoint keeps the file name, not the picture, and fillFromModel loads it from there
    // each time. The file must therefore stay where it is.
    mWaypoint->setImage(name);
}
