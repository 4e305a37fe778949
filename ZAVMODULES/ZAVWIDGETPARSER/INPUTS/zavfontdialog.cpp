/*
 * Builds a font chooser from plain Qt widgets and turns what is selected in them into one text.
 * The constructor lays out the form, lists the font families, fills the sizes and only then
 * connects the two radio buttons, whose toggles refill the size list. The families come from one
 * replaceable function shared by all dialogs and read once per dialog, so a replacement has to be
 * set before the dialog is constructed. generateFont() reads the widgets at the moment of the call
 * and stores the text for result(), which is empty until then.
 */
#include "zavfontdialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSpacerItem>

namespace {

// The function-local static is created on first use, so a source can be set without depending on
// the order in which other static objects are initialised. It is returned by reference because the
// setter assigns through it.
ZAVFontDialog::FamilySource &familySource()
{
    static ZAVFontDialog::FamilySource source;
    return source;
}

} // namespace

// An empty function brings the system's font database back, since the constructor tests the source
// before calling it. Dialogs that already exist keep their list.
void ZAVFontDialog::setFamilySource(FamilySource source)
{
    familySource() = std::move(source);
}

ZAVFontDialog::ZAVFontDialog(QWidget *parent, bool disableEffects)
    : QWidget(parent)
    , mForm(new Form)
{
    createForm();
    // Disabling the group box also disables the three check boxes in it. They stay unchecked, so
    // generateFont() then reports -1 for each effect unless code checks them.
    if (disableEffects)
        mForm->effectBox->setEnabled(false);
    // Set before the connections below exist, so this toggle refills nothing; the direct call of
    // fillFixedSizes() makes the first list.
    mForm->radioStandard->setChecked(true);

    // Selecting the entry does not make it the current item. Until the user picks something,
    // generateFont() therefore uses its own "default", which is the same text.
    auto *defaultEntry = new QListWidgetItem(QStringLiteral("default"), mForm->fontWidget);
    defaultEntry->setSelected(true);
    const QStringList families = familySource() ? familySource()() : QFontDatabase().families();
    for (const QString &family : families) {
        if (family == QLatin1String("Arial") || family == QLatin1String("Courier New"))
            mForm->fontWidget->addItem(QStringLiteral("%1 (recommended)").arg(family));
        else
            mForm->fontWidget->addItem(family);
    }
    fillFixedSizes();
    // Changing from one radio button to the other toggles both, so the slot runs twice. That does
    // no harm, because it rebuilds the list from the button states.
    connect(mForm->radioStandard, &QRadioButton::toggled, this, &ZAVFontDialog::changeSizeBehaviour);
    connect(mForm->radioRelative, &QRadioButton::toggled, this, &ZAVFontDialog::changeSizeBehaviour);
}

ZAVFontDialog::~ZAVFontDialog()
{
    // Form holds bare pointers only; the widgets are children of the dialog and are deleted by Qt.
    delete mForm;
}

void ZAVFontDialog::createForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ZAVFontDialog"));
    resize(259, 333);
    QFont boldFont;
    boldFont.setWeight(75);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_3"));
    mForm->gridLayout3 = grid;

    mForm->labelFont = new QLabel(this);
    mForm->labelFont->setObjectName(QStringLiteral("labelFont"));
    mForm->labelFont->setFont(boldFont);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(mForm->labelFont->sizePolicy().hasHeightForWidth());
    mForm->labelFont->setSizePolicy(policy);
    grid->addWidget(mForm->labelFont, 0, 0, 1, 1);

    mForm->labelSize = new QLabel(this);
    mForm->labelSize->setObjectName(QStringLiteral("labelSize"));
    mForm->labelSize->setFont(boldFont);
    grid->addWidget(mForm->labelSize, 0, 1, 1, 1);

    mForm->labelNotice = new QLabel(this);
    mForm->labelNotice->setObjectName(QStringLiteral("labelNotice"));
    mForm->labelNotice->setWordWrap(true);
    // The notice spans rows 1 to 3 of the first column, so that the radio buttons in rows 2 and 3
    // stand beside it.
    grid->addWidget(mForm->labelNotice, 1, 0, 3, 1);

    mForm->radioStandard = new QRadioButton(this);
    mForm->radioStandard->setObjectName(QStringLiteral("mRadioStandard"));
    grid->addWidget(mForm->radioStandard, 2, 1, 1, 1);
    mForm->radioRelative = new QRadioButton(this);
    mForm->radioRelative->setObjectName(QStringLiteral("mRadioRelative"));
    grid->addWidget(mForm->radioRelative, 3, 1, 1, 1);

    mForm->fontWidget = new QListWidget(this);
    mForm->fontWidget->setObjectName(QStringLiteral("mFontWidget"));
    grid->addWidget(mForm->fontWidget, 4, 0, 1, 1);
    mForm->sizeWidget = new QListWidget(this);
    mForm->sizeWidget->setObjectName(QStringLiteral("mSizeWidget"));
    grid->addWidget(mForm->sizeWidget, 4, 1, 1, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 4, 3, 1, 1);

    mForm->effectBox = new QGroupBox(this);
    mForm->effectBox->setObjectName(QStringLiteral("mEffectBox"));
    auto *boxGrid = new QGridLayout(mForm->effectBox);
    boxGrid->setObjectName(QStringLiteral("gridLayout_2"));
    auto *checks = new QGridLayout();
    checks->setObjectName(QStringLiteral("gridLayout"));
    mForm->bold = new QCheckBox(mForm->effectBox);
    mForm->bold->setObjectName(QStringLiteral("mBold"));
    checks->addWidget(mForm->bold, 0, 0, 1, 1);
    mForm->strikeout = new QCheckBox(mForm->effectBox);
    mForm->strikeout->setObjectName(QStringLiteral("mStrikeout"));
    checks->addWidget(mForm->strikeout, 0, 1, 1, 1);
    mForm->underline = new QCheckBox(mForm->effectBox);
    mForm->underline->setObjectName(QStringLiteral("mUnderline"));
    checks->addWidget(mForm->underline, 0, 2, 1, 1);
    boxGrid->addLayout(checks, 0, 0, 1, 1);
    grid->addWidget(mForm->effectBox, 5, 0, 1, 3);

    retranslateTexts();
}

// Writes through the pointers in mForm, so it may run only after createForm() has made all the
// widgets.
void ZAVFontDialog::retranslateTexts()
{
    setWindowTitle(tr("Please choose a font"));
    mForm->labelFont->setText(tr("Font"));
    mForm->labelSize->setText(tr("Font size"));
    mForm->labelNotice->setText(tr("Please note that the default font is given by the Viskor."));
    mForm->radioStandard->setText(tr("Fixed"));
    mForm->radioRelative->setText(tr("Relative"));
    mForm->effectBox->setTitle(tr("Effects"));
    mForm->bold->setText(tr("Bold"));
    mForm->strikeout->setText(tr("Strikeout"));
    mForm->underline->setText(tr("Underline"));
}

// Clearing the list drops the selected size too; until a new one is picked, generateFont() falls
// back to 7.
void ZAVFontDialog::fillFixedSizes()
{
    mForm->sizeWidget->clear();
    for (int size = 1; size <= 20; ++size)
        mForm->sizeWidget->addItem(QStringLiteral("%1").arg(size));
}

void ZAVFontDialog::changeSizeBehaviour()
{
    if (mForm->radioStandard->isChecked()) {
        fillFixedSizes();
    } else if (mForm->radioRelative->isChecked()) {
        // Gives eleven entries, from -1 down to -5, then 0, then +1 up to +5. The written sign is
        // what tells a relative "+3" from a fixed "3" in the result.
        mForm->sizeWidget->clear();
        for (int size = 1; size <= 5; ++size)
            mForm->sizeWidget->addItem(QStringLiteral("-%1").arg(size));
        mForm->sizeWidget->addItem(QStringLiteral("0"));
        for (int size = 1; size <= 5; ++size)
            mForm->sizeWidget->addItem(QStringLiteral("+%1").arg(size));
    }
}

QString ZAVFontDialog::generateFont()
{
    QString family = QStringLiteral("default");
    // Both tests are needed: an item can be selected without being current, and the current item
    // can be unselected.
    if (!mForm->fontWidget->selectedItems().isEmpty() && mForm->fontWidget->currentItem())
        family = mForm->fontWidget->currentItem()->text();
    QString size = QStringLiteral("7");
    if (!mForm->sizeWidget->selectedItems().isEmpty() && mForm->sizeWidget->currentItem())
        size = mForm->sizeWidget->currentItem()->text();
    const int bold = mForm->bold->isChecked() ? 1 : -1;
    const int underline = mForm->underline->isChecked() ? 1 : -1;
    const int strikeout = mForm->strikeout->isChecked() ? 1 : -1;
    // Underline comes before strikeout here, although the form shows them the other way round.
    // With nothing chosen and only underline checked, the text is
    // "default#SEP#7#SEP#-1#SEP#1#SEP#-1".
    mResult = QStringLiteral("%1#SEP#%2#SEP#%3#SEP#%4#SEP#%5").arg(family, size).arg(bold).arg(underline).arg(strikeout);
    return mResult;
}
