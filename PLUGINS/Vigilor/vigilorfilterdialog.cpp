/*
 * Lets the user pick log levels, a time range and a search text, and writes them into a caller's
 * VigilorFilterConf. The constructor builds the widgets, fills in their texts through
 * retranslate(), sets a range from midnight to now and then connects the signals. The filter
 * button leads to checkConf(), which checks the range, stores the result and accepts the dialog;
 * cancelling leaves the configuration as it was. execFilterDialog() wraps all this in one blocking
 * call.
 */
#include "vigilorfilterdialog.h"

#include "duravo.h"
#include "vigilordialogs.h"
#include "vigilorfilterconf.h"
#include "zavclock.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes one checkable level button, initially off. It gets no text here, because retranslate()
// sets the texts again on each language change.
QToolButton *levelButton(QWidget *parent, const char *name, const char *icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    button->setChecked(false);
    button->setIcon(GetDuravo()->createIcon(QLatin1String(icon), QString()));
    button->setIconSize(QSize(32, 32));
    button->setMinimumSize(81, 61);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return button;
}

} // namespace

// The configuration is borrowed, not owned: it must outlive the dialog and must not be null, since
// checkConf() dereferences it without a test. The constructor only keeps the pointer; the widgets
// start from fixed values.
VigilorFilterDialog::VigilorFilterDialog(VigilorFilterConf *conf, QWidget *parent)
    : QDialog(parent)
    , mConf(conf)
{
    setObjectName(QStringLiteral("VigilorFilterDialog"));
    resize(499, 285);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    mLevelGroup = new QGroupBox(this);
    mLevelGroup->setObjectName(QStringLiteral("groupBox"));
    mLevelGroup->setMinimumSize(481, 101);
    auto *levelLayout = new QHBoxLayout(mLevelGroup);
    levelLayout->setObjectName(QStringLiteral("horizontalLayout"));
    mFatal = levelButton(mLevelGroup, "tbtnFatal", "log_fatal.png");
    mError = levelButton(mLevelGroup, "tbtnError", "log_error.png");
    mWarning = levelButton(mLevelGroup, "tbtnWarning", "log_warning.png");
    mInformation = levelButton(mLevelGroup, "tbtnInformation", "log_info.png");
    mDebug = levelButton(mLevelGroup, "tbtnDebug", "log_debug.png");
    for (QToolButton *button : {mFatal, mError, mWarning, mInformation, mDebug})
        levelLayout->addWidget(button);
    verticalLayout->addWidget(mLevelGroup);

    mRangeGroup = new QGroupBox(this);
    mRangeGroup->setObjectName(QStringLiteral("groupBox_2"));
    mRangeGroup->setMinimumSize(481, 101);
    auto *grid = new QGridLayout(mRangeGroup);
    grid->setObjectName(QStringLiteral("gridLayout"));
    mFromLabel = new QLabel(mRangeGroup);
    mFromLabel->setObjectName(QStringLiteral("label"));
    mFrom = new QDateTimeEdit(mRangeGroup);
    mFrom->setObjectName(QStringLiteral("dteFrom"));
    mRbtnTo = new QRadioButton(mRangeGroup);
    mRbtnTo->setObjectName(QStringLiteral("rbtnTo"));
    mTo = new QDateTimeEdit(mRangeGroup);
    mTo->setObjectName(QStringLiteral("dteTo"));
    mRbtnCurrent = new QRadioButton(mRangeGroup);
    mRbtnCurrent->setObjectName(QStringLiteral("rbtnCurrent"));
    for (QDateTimeEdit *edit : {mFrom, mTo}) {
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy - HH:mm:ss"));
        edit->setCalendarPopup(false);
    }
    grid->addWidget(mFromLabel, 0, 0);
    grid->addWidget(mFrom, 0, 1);
    grid->addWidget(mRbtnTo, 0, 2);
    grid->addWidget(mTo, 0, 3);
    grid->addWidget(mRbtnCurrent, 1, 2, 1, 2);
    mButtonGroup = new QButtonGroup(this);
    mButtonGroup->setObjectName(QStringLiteral("buttonGroup"));
    // Checking one end option clears the other, so once the constructor has checked one, exactly
    // one of "fixed end" and "up to now" holds.
    mButtonGroup->setExclusive(true);
    mButtonGroup->addButton(mRbtnTo);
    mButtonGroup->addButton(mRbtnCurrent);
    verticalLayout->addWidget(mRangeGroup);

    auto *textLayout = new QHBoxLayout();
    textLayout->setObjectName(QStringLiteral("horizontalLayout_5"));
    mFilterTextCheck = new QCheckBox(this);
    mFilterTextCheck->setObjectName(QStringLiteral("cbtnFilterText"));
    mFilterText = new QLineEdit(this);
    mFilterText->setObjectName(QStringLiteral("leFilterText"));
    // Matches the unchecked box beside it; a click on the box enables the field.
    mFilterText->setEnabled(false);
    textLayout->addWidget(mFilterTextCheck);
    textLayout->addWidget(mFilterText);
    verticalLayout->addLayout(textLayout);

    auto *buttonLayout = new QHBoxLayout();
    buttonLayout->setObjectName(QStringLiteral("horizontalLayout_4"));
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mFilterButton = new QPushButton(this);
    mFilterButton->setObjectName(QStringLiteral("pbtnFilter"));
    buttonLayout->addWidget(mFilterButton);
    buttonLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    mCancelButton = new QPushButton(this);
    mCancelButton->setObjectName(QStringLiteral("pbtnCancel"));
    buttonLayout->addWidget(mCancelButton);
    verticalLayout->addLayout(buttonLayout);

    // Each call links one widget to the next, so the chain depends on the widgets existing
    // already. A widget inserted in the middle needs the pair around it split into two.
    QWidget::setTabOrder(mFatal, mError);
    QWidget::setTabOrder(mError, mWarning);
    QWidget::setTabOrder(mWarning, mInformation);
    QWidget::setTabOrder(mInformation, mDebug);
    QWidget::setTabOrder(mDebug, mFrom);
    QWidget::setTabOrder(mFrom, mRbtnTo);
    QWidget::setTabOrder(mRbtnTo, mTo);
    QWidget::setTabOrder(mTo, mRbtnCurrent);
    QWidget::setTabOrder(mRbtnCurrent, mFilterTextCheck);
    QWidget::setTabOrder(mFilterTextCheck, mFilterText);
    QWidget::setTabOrder(mFilterText, mFilterButton);
    QWidget::setTabOrder(mFilterButton, mCancelButton);
    // Needs every labelled widget to exist, so it comes after the last one is created.
    retranslate();

    const QDateTime now = ZAVClock::currentDateTime();
    // The start is midnight of the current day, built with the same time specification and offset
    // as the clock's value so that both ends are on one time base. Opened at 14:30:00, the dialog
    // offers 00:00:00 to 14:30:00.
    mFrom->setDateTime(QDateTime(now.date(), QTime(0, 0, 0), now.timeSpec(), now.offsetFromUtc()));
    mTo->setDateTime(now);

    connect(mRbtnCurrent, &QRadioButton::toggled, mTo, &QWidget::setDisabled);
    // clicked is emitted for a user's click or click(), but not for setChecked(); code that checks
    // the box with setChecked() has to enable the field itself.
    connect(mFilterTextCheck, &QCheckBox::clicked, mFilterText, &QWidget::setEnabled);
    connect(mFilterButton, &QPushButton::clicked, this, &VigilorFilterDialog::checkConf);
    connect(mCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Must follow the connections: the change from unchecked to checked emits toggled, which
    // disables the end field. Done earlier, the field would stay editable while "up to now" is
    // selected.
    mRbtnCurrent->setChecked(true);
}

VigilorFilterDialog::~VigilorFilterDialog() = default;

// Touches texts only, so a language change while the dialog is open keeps the user's levels, dates
// and search text.
void VigilorFilterDialog::retranslate()
{
    setWindowTitle(tr("PGM3423"));
    mLevelGroup->setTitle(tr("PGM3426"));
    mFatal->setText(tr("Fatal"));
    mError->setText(tr("Error"));
    mWarning->setText(tr("Warning"));
    mInformation->setText(tr("Information"));
    mDebug->setText(tr("Debug"));
    mRangeGroup->setTitle(tr("PGM3425"));
    mFromLabel->setText(tr("PGM0362"));
    mRbtnTo->setText(tr("PGM2203"));
    mRbtnCurrent->setText(tr("PGM3417"));
    mFilterTextCheck->setText(tr("PGM3424"));
    mFilterButton->setText(tr("PGM3188"));
    mCancelButton->setText(tr("PGM0612"));
}

void VigilorFilterDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// Gives 1 when the dialog was accepted and 0 when it was cancelled or no configuration was passed.
// The configuration is filled by checkConf() alone, so an installed dialog runner that just
// returns Accepted yields 1 with the configuration unchanged.
int VigilorFilterDialog::execFilterDialog(VigilorFilterConf *conf)
{
    if (!conf)
        return 0;
    VigilorFilterDialog dialog(conf, nullptr);
    return VigilorDialogs::runDialog(dialog) == QDialog::Accepted ? 1 : 0;
}

void VigilorFilterDialog::checkConf()
{
    // All changes go into a copy, so a rejected time range leaves the caller's configuration
    // untouched.
    VigilorFilterConf work = *mConf;
    // Notice has no button and is set every time. The checked buttons are added as bits to the
    // levels in the copy: starting from 0 with Error and Warning checked, the result is 1 + 4 + 8
    // = 13.
    int levels = work.getLogLevels() | VigilorFilterConf::Notice;
    if (mFatal->isChecked())
        levels |= VigilorFilterConf::Fatal;
    if (mError->isChecked())
        levels |= VigilorFilterConf::Error;
    if (mWarning->isChecked())
        levels |= VigilorFilterConf::Warning;
    if (mInformation->isChecked())
        levels |= VigilorFilterConf::Information;
    if (mDebug->isChecked())
        levels |= VigilorFilterConf::Debug;
    work.setLogLevels(levels);

    const QDateTime from = mFrom->dateTime();
    const QDateTime to = mTo->dateTime();
    // Read once, so the moment the start is checked against is the same one stored as the end
    // below.
    const QDateTime now = ZAVClock::currentDateTime();
    const bool fixedEnd = mRbtnTo->isChecked();
    // The start must lie strictly before the end that applies: 10:00:00 to 10:00:00 is refused for
    // a fixed end, and a start of 14:00:00 is refused at 13:59:00 for "up to now". The disabled
    // end field plays no part in the second case.
    if ((fixedEnd && !(from < to)) || (!fixedEnd && mRbtnCurrent->isChecked() && !(from < now))) {
        VigilorDialogs::showCritical(this, tr("KRT2053"), tr("KRT2023"));
        // Returns without accepting, so the dialog stays open with the entries in place for
        // correction.
        return;
    }
    work.setFrom(from);
    if (fixedEnd) {
        work.setTo(to);
    } else {
        // An open end still gets a concrete date, so the stored range is complete; the flag tells
        // readers that it was meant as the present.
        work.setTo(now);
        work.setNow(true);
    }
    // Text typed into the field counts only while the box is checked.
    if (mFilterTextCheck->isChecked())
        work.setFilterText(mFilterText->text());
    *mConf = work;
    // Comes last, so whoever reacts to the acceptance finds the configuration already complete.
    accept();
}
