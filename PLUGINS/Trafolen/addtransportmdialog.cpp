/*
 * Runs one form in three shapes: the table of transport means with value fields for adding, the
 * name with the value fields for editing one entry, and the table alone for a bare choice.
 * mEditMode decides between the first two: fillFromModel shows or hides the parts by it and accept
 * branches on it. A finished or cancelled edit sets it back to false, so it has to be set again
 * before each edit run. writeInputs is the one way from the fields into a TransportMean, for new
 * and edited entries alike.
 */
#include "addtransportmdialog.h"

#include "company.h"
#include "tlsdatastore.h"
#include "transportmean.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QLabel *label(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

AddTransportMDialog::AddTransportMDialog(QWidget *parent)
    : TLSVerwDlg(parent)
{
    setObjectName(QStringLiteral("AddTransportMDialog"));
    resize(323, 474);
    setMaximumSize(323, 580);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(1);
    column->setContentsMargins(1, 1, 1, 1);

    mChooseWidget = new QWidget(this);
    mChooseWidget->setObjectName(QStringLiteral("chooseWidget"));
    auto *chooseLayout = new QVBoxLayout(mChooseWidget);
    mBoldLabel = label(mChooseWidget, "boldLabel");
    QFont bold = mBoldLabel->font();
    bold.setBold(true);
    mBoldLabel->setFont(bold);
    mTable = new QTableWidget(0, 2, mChooseWidget);
    mTable->setObjectName(QStringLiteral("tableTransportMeans"));
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click switches a row on or off without touching the others, so several means can be added
    // in one run with the same values. prepareMeanSelection replaces this mode.
    mTable->setSelectionMode(QAbstractItemView::MultiSelection);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->horizontalHeader()->setStretchLastSection(true);
    connect(mTable, &QTableWidget::doubleClicked, this, &AddTransportMDialog::accept);
    chooseLayout->addWidget(mBoldLabel);
    chooseLayout->addWidget(mTable);
    column->addWidget(mChooseWidget);

    mEditWidget = new QWidget(this);
    mEditWidget->setObjectName(QStringLiteral("editWidget"));
    auto *editLayout = new QHBoxLayout(mEditWidget);
    mNameLabel = label(mEditWidget, "transportmittelLabel");
    mName = lineEdit(mEditWidget, "lineName");
    mName->setReadOnly(true);
    editLayout->addWidget(mNameLabel);
    editLayout->addWidget(mName);
    column->addWidget(mEditWidget);

    mRouteWidget = new QWidget(this);
    mRouteWidget->setObjectName(QStringLiteral("routeWidget"));
    auto *routeLayout = new QGridLayout(mRouteWidget);
    mRatingLabel = label(mRouteWidget, "labelRating");
    mRating = lineEdit(mRouteWidget, "lineRating");
    mRating->setMaximumWidth(100);
    // The validator only limits what can be typed. The field can still be left empty, which accept
    // then reads as 0 and turns down.
    mRating->setValidator(new QIntValidator(1, 99999, this));
    mOffsetLabel = label(mRouteWidget, "labelOffset");
    mOffset = lineEdit(mRouteWidget, "lineOffset");
    mOffset->setMaximumWidth(100);
    mOffset->setValidator(new QIntValidator(1, 99999, this));
    mCommentLabel = label(mRouteWidget, "labelComment");
    mComment = lineEdit(mRouteWidget, "lineComment");
    mComment->setMaxLength(25);
    routeLayout->addWidget(mRatingLabel, 0, 0);
    routeLayout->addWidget(mRating, 0, 1);
    routeLayout->addWidget(new QLabel(QStringLiteral("%"), mRouteWidget), 0, 2);
    routeLayout->addWidget(mOffsetLabel, 1, 0);
    routeLayout->addWidget(mOffset, 1, 1);
    routeLayout->addWidget(new QLabel(QStringLiteral("%"), mRouteWidget), 1, 2);
    routeLayout->addWidget(mCommentLabel, 2, 0);
    routeLayout->addWidget(mComment, 2, 1, 1, 2);
    column->addWidget(mRouteWidget);

    mWaypointWidget = new QWidget(this);
    mWaypointWidget->setObjectName(QStringLiteral("waypointWidget"));
    auto *waypointLayout = new QGridLayout(mWaypointWidget);
    mTransshipLabel = label(mWaypointWidget, "labelTransshipConstant");
    mTransshipConstant = lineEdit(mWaypointWidget, "lineTransshipConstant");
    // Starts at 0, unlike rating and offset: accept does not check this field, and an empty one is
    // written as 0.
    mTransshipConstant->setValidator(new QIntValidator(0, 9999999, this));
    mGroupBox = new QGroupBox(mWaypointWidget);
    mGroupBox->setObjectName(QStringLiteral("groupBox"));
    mGroupBox->setMinimumSize(280, 50);
    auto *groupLayout = new QHBoxLayout(mGroupBox);
    mGroupLimit = new QRadioButton(mGroupBox);
    mGroupLimit->setObjectName(QStringLiteral("radioGroupLimit"));
    mNoGroupLimit = new QRadioButton(mGroupBox);
    mNoGroupLimit->setObjectName(QStringLiteral("radioNoGroupLimit"));
    // Both buttons have mGroupBox as their parent, which makes them exclude each other. That is
    // why writeInputs need only look at mGroupLimit.
    mNoGroupLimit->setChecked(true);
    groupLayout->addWidget(mGroupLimit);
    groupLayout->addWidget(mNoGroupLimit);
    waypointLayout->addWidget(mTransshipLabel, 0, 0);
    waypointLayout->addWidget(mTransshipConstant, 0, 1);
    waypointLayout->addWidget(mGroupBox, 1, 0, 1, 2);
    column->addWidget(mWaypointWidget);
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &AddTransportMDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AddTransportMDialog::reject);
    column->addWidget(buttons);

    // Each call puts its second widget right after its first, so the calls form a chain and have
    // to stay in the order the focus is to travel.
    setTabOrder(mTable, mName);
    setTabOrder(mName, mRating);
    setTabOrder(mRating, mOffset);
    setTabOrder(mOffset, mComment);
    setTabOrder(mComment, mTransshipConstant);
    setTabOrder(mTransshipConstant, mGroupLimit);
    setTabOrder(mGroupLimit, mNoGroupLimit);
    setTabOrder(mNoGroupLimit, buttons);

    // Comes after all widgets are made, because it writes to the labels, the table header and the
    // buttons, and puts the starting 100 into rating and offset.
    retranslate();
    styleTables();
    mEditWidget->hide();
}

AddTransportMDialog::~AddTransportMDialog() = default;

void AddTransportMDialog::retranslate()
{
    setWindowTitle(tr("PGM2806"));
    mBoldLabel->setText(tr("PGM2751"));
    setHeaderIds(mTable, "AddTransportMDialog", {"PGM2678", "PGM2745"});
    mNameLabel->setText(tr("PGM2678:"));
    mRatingLabel->setText(tr("PGM2746:"));
    mRating->setText(QStringLiteral("100"));
    mOffsetLabel->setText(tr("PGM2747:"));
    mOffset->setText(QStringLiteral("100"));
    mCommentLabel->setText(tr("PGM2748:"));
    mTransshipLabel->setText(tr("PGM2749:"));
    mGroupBox->setTitle(tr("PGM2750"));
    mGroupLimit->setText(tr("PGM0164"));
    mNoGroupLimit->setText(tr("PGM0165"));
}

void AddTransportMDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TLSVerwDlg::changeEvent(event);
}

// Shapes the dialog for a bare choice. fillFromModel never shows the route and waypoint parts
// again, so they stay hidden for the life of the instance. With the route part hidden, accept also
// skips its check of rating and offset.
void AddTransportMDialog::prepareMeanSelection()
{
    mEditWidget->hide();
    mWaypointWidget->hide();
    mRouteWidget->hide();
    mTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    setResetOnHide(false);
}

// Changes the flag only; the visible parts follow when fillFromModel runs. Switching off also
// takes back a group limit that an edited entry may have left checked.
void AddTransportMDialog::setEditMode(bool on)
{
    mEditMode = on;
    if (!on)
        mNoGroupLimit->setChecked(true);
}

// Keeps the pointer, not a copy: accept writes straight into this object, so it has to live until
// the dialog has closed. With null the fields keep their contents, and accepting an edit then
// writes nothing.
void AddTransportMDialog::setTransportMean(TransportMean *mean)
{
    mEdited = mean;
    if (!mean)
        return;
    mName->setText(mean->key());
    mComment->setText(mean->comment());
    if (mean->groupLimit())
        mGroupLimit->setChecked(true);
    else
        mNoGroupLimit->setChecked(true);
    // Written in the notation readInt reads, so a value confirmed unchanged keeps its value.
    mTransshipConstant->setText(locale().toString(mean->transshipConstant()));
    mRating->setText(locale().toString(mean->rating()));
    mOffset->setText(locale().toString(mean->offset()));
}

// Reads the table as it stands. After a run this works only while the rows and their selection are
// still there, which is what prepareMeanSelection arranges.
QStringList AddTransportMDialog::selectedKeys() const
{
    QStringList keys;
    for (const QTableWidgetSelectionRange &range : mTable->selectedRanges())
        for (int row = range.topRow(); row <= range.bottomRow(); ++row)
            if (const QTableWidgetItem *item = mTable->item(row, 0))
                keys << item->text();
    return keys;
}

void AddTransportMDialog::showEvent(QShowEvent *event)
{
    // The previous run's entries belong to its caller now.
    mChosen.clear();
    TLSVerwDlg::showEvent(event);
}

void AddTransportMDialog::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad arrives with KeypadModifier, which is masked out here so that it
    // counts as plain. Ctrl+Return does not.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // The current row shows its frame to the user: Return on it means that row, as a double
    // click does. Without this the box closed as accepted with nothing chosen.
    if (enter && plain && !mEditMode && mChooseWidget->isVisibleTo(this) && mTable->selectedRanges().isEmpty()
        && mTable->currentRow() >= 0)
        mTable->setRangeSelected(
            QTableWidgetSelectionRange(mTable->currentRow(), 0, mTable->currentRow(), mTable->columnCount() - 1), true);
    // Passed on last, so that an acceptance set off by this key already finds the row selected.
    TLSVerwDlg::keyPressEvent(event);
}

void AddTransportMDialog::fillFromModel()
{
    mChooseWidget->setVisible(!mEditMode);
    mEditWidget->setVisible(mEditMode);
    // An edit must leave before the lines below, which would replace the rating and offset set by
    // setTransportMean with 100.
    if (mEditMode)
        return;
    Company *company = dataStore() ? dataStore()->currentCompany() : nullptr;
    if (!company)
        return;
    // A table kept over a hide (selection mode) is filled anew, not appended to twice.
    mTable->setSortingEnabled(false);
    mTable->setRowCount(0);
    const QList<TransportMean *> means = company->transportMeans();
    mTable->setRowCount(means.size());
    for (int row = 0; row < means.size(); ++row) {
        mTable->setItem(row, 0, new QTableWidgetItem(means.at(row)->key()));
        mTable->setItem(row, 1, new QTableWidgetItem(means.at(row)->description()));
    }
    // Sorted once, by key ascending: the keys are unique, so whatever order the table was
    // sorted in before does not show in the result.
    mTable->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the indicator set above, so no separate sort call is
    // needed. It has to wait until the last cell is set, or a row could move between its key and
    // its description.
    mTable->setSortingEnabled(true);
    mRating->setText(QStringLiteral("100"));
    mOffset->setText(QStringLiteral("100"));
    mTable->resizeColumnToContents(0);
}

// Gives 0 for an empty text, for one that is no number and for one too large for an int, so
// callers cannot tell these from a typed 0. The number is read in the notation of the field's
// locale: under an English one "1,250" gives 1250.
int AddTransportMDialog::readInt(const QLineEdit *edit) const
{
    bool ok = false;
    const int value = edit->locale().toInt(edit->text(), &ok);
    return ok ? value : 0;
}

// Writes all five values whichever parts are shown; a hidden field hands over the text it holds,
// which in an edit is what setTransportMean put there. Key and state are left alone, so an edit
// cannot rename an entry.
void AddTransportMDialog::writeInputs(TransportMean *mean) const
{
    mean->setComment(mComment->text());
    mean->setGroupLimit(mGroupLimit->isChecked());
    mean->setTransshipConstant(readInt(mTransshipConstant));
    mean->setRating(readInt(mRating));
    mean->setOffset(readInt(mOffset));
}

void AddTransportMDialog::accept()
{
    // Adding without a current row ends as a cancel. An edit does not use the table, so the row
    // does not matter there.
    if (mTable->currentRow() < 0 && !mEditMode) {
        QDialog::reject();
        return;
    }
    // Checked against the form rather than the screen, so that a run of a dialog that is not yet
    // painted checks the same fields.
    if (mRating->isVisibleTo(this) && mOffset->isVisibleTo(this)
        && (readInt(mRating) == 0 || readInt(mOffset) == 0)) {
        // Nothing has been written so far and mEditMode still stands, so the user can correct the
        // field and press OK again. A rating of "100" with an empty offset reads as 100 and 0 and
        // ends here.
        showCritical(tr("KRT0948"));
        return;
    }
    if (mEditMode) {
        if (mEdited)
            writeInputs(mEdited);
        // The next run is an add run unless the caller asks for an edit again. mEdited keeps its
        // pointer, but it is read in edit mode only.
        mEditMode = false;
        QDialog::accept();
        return;
    }
    for (const QTableWidgetSelectionRange &range : mTable->selectedRanges()) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
            const QTableWidgetItem *item = mTable->item(row, 0);
            if (!item)
                continue;
            // One new object for each selected row, all with the same typed values: three rows and
            // a rating of 80 give three entries rated 80. Only the key comes from the row, and the
            // company's own means are not touched.
            auto *mean = new TransportMean;
            mean->setState(TLSObject::New);
            mean->setKey(item->text());
            writeInputs(mean);
            mChosen.append(mean);
        }
    }
    QDialog::accept();
}

// Undoes the edit shape as well as the flag, so that a dialog cancelled during an edit shows its
// table again. The edited entry is unchanged, since only accept writes to it.
void AddTransportMDialog::reject()
{
    mEditMode = false;
    mChooseWidget->show();
    mEditWidget->hide();
    QDialog::reject();
}
