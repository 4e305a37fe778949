/*
 * Assembles the wizard for one of four tasks and drives what happens as the user moves between its
 * pages. Each mode method creates its pages, registers them under their PageId values and calls
 * exec; from then on currentIdChanged leads to pageIdChanged, which sets the buttons and starts
 * the page's entry work. A new profile is created on entry to the plug-in page, removed on the way
 * back and handed to the confirm page. The handlers tell the modes apart by which pages exist.
 */
#include "vodevevererwizard.h"

#include "marvolt.h"

#include "addpluginspage.h"
#include "confirmpluginspage.h"
#include "duravo.h"
#include "newprofilepage.h"
#include "profile.h"
#include "welcomepage.h"

#include <QPixmap>

VodevEvererWizard::VodevEvererWizard(QWidget *parent, Qt::WindowFlags flags)
    : QWizard(parent, flags)
{
    resize(650, 500);
    setWindowTitle(QStringLiteral("Zavira Vodev Everer") + tr(" Wizard"));
    const QPixmap banner(GetDuravo()->checkImagePath(QStringLiteral("logon_banner.png"), QString()));
    // A banner that cannot be loaded is a null pixmap and leaves the wizard without a logo.
    // Scaling keeps the proportions, so 200 x 50 becomes 100 x 25.
    if (!banner.isNull())
        setPixmap(QWizard::LogoPixmap, banner.scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    connect(this, &QWizard::currentIdChanged, this, &VodevEvererWizard::pageIdChanged);
}

VodevEvererWizard::~VodevEvererWizard() = default;

int VodevEvererWizard::exec()
{
    if (Marvolt::hasDialogAnswer())
        return Marvolt::answerDialog(*this);
    return QWizard::exec();
}

// QWizard starts at the lowest id and by default moves to the next higher one. Use a fresh wizard
// for each run: QWizard ignores a page whose id is taken, and the members would then point to
// pages that are not shown.
int VodevEvererWizard::execfirstStart()
{
    mWelcomePage = new WelcomePage(this);
    mProfilePage = new NewProfilePage(false, this);
    mAddPluginsPage = new AddPluginsPage(this);
    mConfirmPage = new ConfirmPluginsPage(this);
    setPage(WelcomePageId, mWelcomePage);
    setPage(ProfilePageId, mProfilePage);
    setPage(AddPluginsPageId, mAddPluginsPage);
    setPage(ConfirmPageId, mConfirmPage);
    return exec();
}

int VodevEvererWizard::execNewProfile()
{
    mProfilePage = new NewProfilePage(false, this);
    mAddPluginsPage = new AddPluginsPage(this);
    mConfirmPage = new ConfirmPluginsPage(this);
    setPage(ProfilePageId, mProfilePage);
    setPage(AddPluginsPageId, mAddPluginsPage);
    setPage(ConfirmPageId, mConfirmPage);
    return exec();
}

// Registers only the profile page, which is why pageIdChanged offers Finish here and no Next. The
// profile is written back only after acceptance; with a null profile nothing is loaded or saved.
int VodevEvererWizard::execEditProfile(Profile *profile)
{
    mProfilePage = new NewProfilePage(true, this);
    if (profile)
        profile->requestExternalServers();
    setPage(ProfilePageId, mProfilePage);
    mProfilePage->setTitle(tr("PGM2706"));
    if (profile) {
        mProfilePage->normalSubTitle = profile->getDisplayName();
        mProfilePage->loadProfile(profile);
    }
    const int result = exec();
    if (result == QDialog::Accepted && profile)
        mProfilePage->saveProfile(profile);
    return result;
}

// The confirm page gets its profile here because mProfilePage stays null, which makes
// addPluginsPageEntered return early.
int VodevEvererWizard::execAddPlugins(Profile *profile)
{
    mAddPluginsPage = new AddPluginsPage(this);
    mConfirmPage = new ConfirmPluginsPage(this);
    mConfirmPage->setProfile(profile);
    setPage(AddPluginsPageId, mAddPluginsPage);
    setPage(ConfirmPageId, mConfirmPage);
    return exec();
}

void VodevEvererWizard::pageIdChanged(int id)
{
    QList<QWizard::WizardButton> buttons{QWizard::Stretch};
    switch (id) {
    case WelcomePageId:
        buttons << QWizard::NextButton << QWizard::CancelButton;
        break;
    case ProfilePageId:
        if (page(AddPluginsPageId))
            buttons << QWizard::NextButton << QWizard::CancelButton;
        else
            buttons << QWizard::FinishButton;
        profilePageEntered();
        break;
    case AddPluginsPageId:
        buttons << QWizard::BackButton << QWizard::NextButton << QWizard::CancelButton;
        addPluginsPageEntered();
        break;
    case ConfirmPageId:
        confirmPageEntered();
        buttons << QWizard::FinishButton;
        break;
    default:
        break;
    }
    setButtonLayout(buttons);
    // Stored last, since the entry handlers above still need the page that was just left.
    mPreviousPageId = id;
}

void VodevEvererWizard::profilePageEntered()
{
    if (!mProfilePage)
        return;
    // Entering the plug-in page creates a profile each time, so going 2, 3, 2, 3 must remove the
    // first one before the second is made.
    if (mPreviousPageId == AddPluginsPageId)
        mProfilePage->removeCreatedProfile();
    if (mProfilePage->lineProfilVersion->isEnabled())
        mProfilePage->lineProfilVersion->setFocus(Qt::OtherFocusReason);
    else
        mProfilePage->radioAS400->setFocus(Qt::OtherFocusReason);
}

void VodevEvererWizard::addPluginsPageEntered()
{
    if (!mProfilePage || !mConfirmPage)
        return;
    // Only on the way forward from the profile page: a step back to page 3 cannot happen.
    Profile *profile = mProfilePage->createProfile();
    mConfirmPage->setProfile(profile);
    if (profile)
        profile->requestExternalServers();
}

void VodevEvererWizard::confirmPageEntered()
{
    // Takes the buttons away while the plug-ins are performed; pageIdChanged adds Finish
    // afterwards.
    setButtonLayout({QWizard::Stretch});
    if (!mConfirmPage)
        return;
    const QStringList chosen = mAddPluginsPage ? mAddPluginsPage->getSelectedPlugins() : QStringList();
    if (chosen.isEmpty()) {
        mConfirmPage->setInfoVisible(false);
        mConfirmPage->setSubTitle(tr("KRT2108"));
        return;
    }
    const bool ok = mConfirmPage->performPlugins(QStringList(chosen));
    mConfirmPage->setInfoVisible(ok);
    mConfirmPage->setSubTitle(ok ? tr("PGM3124") : tr("PGM3125"));
}
