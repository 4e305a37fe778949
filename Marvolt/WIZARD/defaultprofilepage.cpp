/*
 * Shows one radio button per profile and makes the picked profile the default. The constructor
 * links buttons and profiles in mProfileByButton, a click runs slotSetProfile, which stores the
 * match in mSelectedProfile, and selectDefaultProfile reads that field once the dialog has ended.
 */
#include "defaultprofilepage.h"

#include "marvolt.h"
#include "profile.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

void Ui_DefaultProfilePage::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("DefaultProfilePage"));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    verticalLayout->addWidget(label);
    lstWdgDefaultProfile = new QListWidget(dialog);
    lstWdgDefaultProfile->setObjectName(QStringLiteral("lstWdgDefaultProfile"));
    verticalLayout->addWidget(lstWdgDefaultProfile);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    buttonBox->setCenterButtons(true);
    verticalLayout->addWidget(buttonBox);
    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

void Ui_DefaultProfilePage::retranslateUi(QDialog *)
{
    label->setText(DefaultProfilePage::tr("PGM3421"));
}

DefaultProfilePage::DefaultProfilePage(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_DefaultProfilePage)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const QList<Profile *> profiles = Profile::getProfiles();
    for (Profile *profile : profiles) {
        if (!profile)
            continue;
        auto *item = new QListWidgetItem(ui->lstWdgDefaultProfile);
        // One parent for all buttons: they exclude each other.
        auto *button = new QRadioButton(profile->getVersion() + QLatin1Char('@') + profile->getProfileName(),
                                        ui->lstWdgDefaultProfile);
        // Map entry and connection must exist before click() below, because the click runs
        // slotSetProfile at once and looks the button up.
        mProfileByButton.insert(button, profile);
        connect(button, &QRadioButton::clicked, this, &DefaultProfilePage::slotSetProfile);
        // The item constructor has already added its row, so the count is 1 for the first non-null
        // profile and 2 for the next. The click both ticks the first button and fills
        // mSelectedProfile.
        if (ui->lstWdgDefaultProfile->count() == 1)
            button->click();
        ui->lstWdgDefaultProfile->setItemWidget(item, button);
    }
    setWindowTitle(tr("PGM3207") + QLatin1Char('-') + tr("PGM3073"));
}

DefaultProfilePage::~DefaultProfilePage()
{
    // The struct holds bare pointers; the widgets belong to the dialog and are deleted by its base
    // class.
    delete ui;
}

QList<QRadioButton *> DefaultProfilePage::getButtons() const
{
    QList<QRadioButton *> buttons;
    for (int row = 0; row < ui->lstWdgDefaultProfile->count(); ++row) {
        if (auto *button = qobject_cast<QRadioButton *>(
                ui->lstWdgDefaultProfile->itemWidget(ui->lstWdgDefaultProfile->item(row))))
            buttons.append(button);
    }
    return buttons;
}

void DefaultProfilePage::slotSetProfile()
{
    // Outside a signal sender() is null, and then the selection stays as it was.
    if (auto *button = qobject_cast<QRadioButton *>(sender()))
        mSelectedProfile = mProfileByButton.value(button);
}

void DefaultProfilePage::selectDefaultProfile()
{
    auto *page = new DefaultProfilePage(nullptr);
    // Without a prepared answer in a headless run nothing is shown, and the first profile,
    // preselected by the constructor, becomes the default.
    if (Marvolt::hasDialogAnswer())
        Marvolt::answerDialog(*page);
    else if (!Marvolt::isHeadless())
        page->exec();
    // The result does not matter: closing the dialog in any way applies the choice shown.
    if (page->mSelectedProfile)
        Profile::setDefaultProfile(page->mSelectedProfile);
    page->deleteLater();
}
